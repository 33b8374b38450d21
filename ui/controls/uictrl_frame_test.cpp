// What every control class shares: creation, maps and their dispatch, notification routing,
// the text buffer, and clean failures of every Init.
#include "ui/controls/uictrl_frame.h"

#include "qvui/qvcm.h"
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uiscrollview.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

// One row ties a class ID to the functions that serve it. The entries field is a count written by
// hand, so adding a handler to a class's map means raising its number here as well.
struct ClassRow {
  MDWord classId;
  QVCM_CreateFunc create;
  const UIEventMapEntry *(*entry)(MInt32);
  MInt32 (*count)(void);
  MRESULT (*onEvent)(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam);
  MInt32 entries;
  // The other classes must refuse this message. Where two rows carry the same number, the
  // foreign-message loop skips the pair, since the receiver would rightly handle it.
  MDWord classMessage;  // one of its class messages
};

const ClassRow kClasses[] = {
    {UICTRL_CLASS_BUTTON, UIBT_CreateComponent, UI_ButtonGetEventEntry, UI_ButtonGetEventEntryCount,
     UI_ButtonOnEvent, 19, UIBT_MSG_GET_TEXT_LEN},
    {UICTRL_CLASS_CHECKBOX, UICB_CreateComponent, UI_CheckBoxGetEventEntry,
     UI_CheckBoxGetEventEntryCount, UI_CheckBoxOnEvent, 7, UICB_MSG_GET_CHECK},
    {UICTRL_CLASS_RADIOBOX, UIRB_CreateComponent, UI_RadioBoxGetEventEntry,
     UI_RadioBoxGetEventEntryCount, UI_RadioBoxOnEvent, 5, UIRB_MSG_GET_CHECK},
    {UICTRL_CLASS_STATICTEXT, UIST_CreateComponent, UI_StaticTextGetEventEntry,
     UI_StaticTextGetEventEntryCount, UI_StaticTextOnEvent, 5, UIST_MSG_GET_FONT},
    {UICTRL_CLASS_SCROLLBAR, UISB_CreateComponent, UI_ScrollbarGetEventEntry,
     UI_ScrollbarGetEventEntryCount, UI_ScrollbarOnEvent, 7, UISB_MSG_SET_DISPLAY_LENGTH},
    {UICTRL_CLASS_SLIDERBAR, UISLB_CreateComponent, UI_SliderbarGetEventEntry,
     UI_SliderbarGetEventEntryCount, UI_SliderbarOnEvent, 17, UISLB_MSG_GET_POS},
    {UICTRL_CLASS_SCROLLVIEW, UISV_CreateComponent, UI_ScrollViewGetEventEntry,
     UI_ScrollViewGetEventEntryCount, UI_ScrollViewOnEvent, 6, UISV_MSG_GET_RANGE},
    {UICTRL_CLASS_PROGRESSBAR, UIPS_CreateComponent, UI_ProgressbarGetEventEntry,
     UI_ProgressbarGetEventEntryCount, UI_ProgressbarOnEvent, 1, UIPS_MSG_SET_COMPLETION},
};

TEST(ControlFrameTest, ClassesAreInstalledRegisteredAndShaped) {
  Fixture f;
  for (const ClassRow &r : kClasses) {
    SCOPED_TRACE(r.classId);
    // The instance registered the class: the component manager makes it.
    MVoid *obj = nullptr;
    // The object is made but never given its init parameters, so the checks below see only what
    // creation itself sets up.
    ASSERT_EQ(QVCM_CreateComponent(f.world.in.cm, r.classId, &obj), 0u);
    // Word 0 is the base block inside the object, word 1 the component manager.
    MByte *o = (MByte *)obj;
    MByte *block = (MByte *)UIWT_Block(obj);
    // Two pointer-sized words come before the block, so with 8-byte pointers it starts at offset
    // 16.
    EXPECT_EQ(block, o + 2 * sizeof(MVoid *));
    EXPECT_EQ(((MHandle *)obj)[1], f.world.in.cm);
    EXPECT_EQ(UIWT_Block(obj)->vt.OnEvent, r.onEvent);
    UIWT_Block(obj)->vt.Destroy(obj);  // never initialised: the base's destroy copes
    // Count without the end entry; entries in range, IDs unique and never 0.
    EXPECT_EQ(r.count(), r.entries);
    // Both ends just outside the range must give null: for the button's 19 entries, 0 to 18 are
    // valid while -1 and 19 are not.
    EXPECT_EQ(r.entry(-1), nullptr);
    EXPECT_EQ(r.entry(r.entries), nullptr);
    for (MInt32 i = 0; i < r.entries; i++) {
      ASSERT_NE(r.entry(i), nullptr);
      EXPECT_NE(r.entry(i)->dwMsgID, 0u);
      EXPECT_NE(r.entry(i)->fnHandler, nullptr);
      // Comparing with the earlier entries only still covers each pair once; two equal IDs would
      // leave one handler unreachable or ambiguous.
      for (MInt32 j = 0; j < i; j++) EXPECT_NE(r.entry(j)->dwMsgID, r.entry(i)->dwMsgID);
    }
    // The pointer still holds the destroyed object here. It serves only as a non-null out
    // parameter and must not be dereferenced.
    EXPECT_EQ(r.create(nullptr, &obj), 2u);
    EXPECT_EQ(r.create(f.world.in.cm, nullptr), 2u);
  }
  EXPECT_EQ(g_UIControlCalls.UIBT_CreateComponent, UIBT_CreateComponent);
  EXPECT_EQ(g_UIControlCalls.UISLB_CreateComponent, UISLB_CreateComponent);
}

TEST(ControlFrameTest, UnknownAndForeignMessagesReachTheWidgetMap) {
  Fixture f;
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  for (const ClassRow &r : kClasses) {
    Ctrl c;
    // The decimal class ID doubles as the widget's name, which is how the second loop finds each
    // control again.
    c.name = std::to_string(r.classId);
    c.classId = r.classId;
    c.id = r.classId & 0xFFu;
    // Elements 1 to 3 meet the slider's needs, the largest in the table. Element 2 must start with
    // an image item, because the slider and the progress bar refuse a fill without one. The radio
    // box is built as a panel and gets no elements.
    if (r.classId != UICTRL_CLASS_RADIOBOX)
      c.elements = {Elem{1, {0, 0, 10, 10}, ctest::Looks(4, 4, ctest::ImageItem(9))},
                    Elem{2, {0, 0, 10, 10}, ctest::Looks(4, 4, ctest::ImageItem(9))},
                    Elem{3, {0, 0, 4, 10}, ctest::Looks(4, 4, ctest::ImageItem(9))}};
    p.children.push_back(c);
  }
  f.Image(9, 10, 10);
  ASSERT_NE(f.Make(p), nullptr);
  for (const ClassRow &r : kClasses) {
    SCOPED_TRACE(r.classId);
    MHandle w = f.W(std::to_string(r.classId));
    // ID 0 and an ID in no map go to the base, which does not handle them.
    EXPECT_EQ(r.onEvent(w, 0, 0, 0), 3u);
    EXPECT_EQ(r.onEvent(w, 0x2FFFu, 0, 0), 3u);
    // Another class's message is not handled either.
    for (const ClassRow &o : kClasses)
      if (o.classId != r.classId && o.classMessage != r.classMessage) {
        // This goes through the control's own message procedure, while the two checks above call
        // the class's event procedure directly; both must answer 3.
        EXPECT_EQ(ctest::Msg(w, o.classMessage, 0, 0), 3u) << o.classMessage;
      }
    MDWord type = 0;
    UIWT_Block(w)->vt.GetTypeID(w, &type);
    EXPECT_EQ(type, r.classId);
  }
}

TEST(ControlFrameTest, NotificationsStartAtTheHostPeerOrTheParent) {
  for (MInt32 version : {0, UIWT_VERSION_PEER}) {
    SCOPED_TRACE(version);
    Fixture f;
    Ctrl g, p, c;
    g.name = "G";
    g.classId = UIP_CLASS;
    p.name = "P";
    p.classId = UIWT_CLASS;
    c.name = "C";
    c.classId = UICTRL_CLASS_CHECKBOX;
    c.id = 3;
    c.version = version;
    c.elements = {Elem{1, {0, 0, 10, 10}, ctest::Looks(4, 4)}};
    // Children are copied by value, so C must be complete before it goes into P, and P before it
    // goes into G.
    p.children = {c};
    g.children = {p};
    ASSERT_NE(f.Make(g), nullptr);
    ctest::Msg(f.W("C"), UIMSG_ID_GESTURE_RELEASE);  // the send's result: the last handler's
    // A bubbling notification goes on up; a peer's sees it first.
    EXPECT_EQ(
        f.world.Receivers(UICTRL_NTF_CHECK_TOGGLED),
        version ? (std::vector<std::string>{"C", "P", "G"}) : (std::vector<std::string>{"P", "G"}));
    // A notification outside the bubbling set stops at its first target.
    f.world.log.clear();
    // Sent directly, without a gesture. The first target is P for version 0 and C itself for the
    // peer version; G must not see it in either case.
    UICTRL_Notify(f.W("C"), UICTRL_NTF_GOT_FOCUS, 0, 0);
    EXPECT_EQ(f.world.Receivers(UICTRL_NTF_GOT_FOCUS),
              version ? std::vector<std::string>{"C"} : std::vector<std::string>{"P"});
  }
}

TEST(ControlFrameTest, StringResourcesAreStoredWhole) {
  Fixture f;
  // 400 characters of three UTF-8 bytes: 1200 bytes, more than 1024.
  f.strings[1] = std::u16string(400, u'\u4E2D');
  f.strings[2] = u"abc";
  f.strings[3] = std::u16string(2000, u'a');  // cut to what the UTF-16 buffer holds
  UICTRL_Text t = {};
  // The buffer starts zeroed, so this first load has to allocate it.
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 1, &t), 0u);
  EXPECT_EQ(t.lCapacity, 1200);
  ASSERT_EQ(strlen(t.pszText), 1200u);
  // Bytes 1197 to 1199 hold the last character; comparing them shows that it was not cut in the
  // middle.
  EXPECT_EQ(memcmp(t.pszText + 1197, "\xE4\xB8\xAD", 3), 0);
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 2, &t), 0u);
  EXPECT_STREQ(t.pszText, "abc");
  // A load fits the capacity to its own text, so it drops from 1200 to 3, unlike the set-text call
  // further down.
  EXPECT_EQ(t.lCapacity, 3);
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 3, &t), 0u);
  // The fixture's string loader writes at most one unit less than the capacity it is given, plus
  // the terminator. Each 'a' is one UTF-8 byte, so units and bytes agree.
  EXPECT_EQ(t.lCapacity, UICTRL_TEXT_UNITS - 1);
  // A missing string keeps what the buffer had.
  EXPECT_NE(UICTRL_LoadText(f.app(), nullptr, 4, &t), 0u);
  EXPECT_EQ(t.lCapacity, UICTRL_TEXT_UNITS - 1);
  // Set-text grows only when the text does not fit.
  ASSERT_EQ(UICTRL_SetText(f.app(), &t, "x"), 0u);
  EXPECT_EQ(t.lCapacity, UICTRL_TEXT_UNITS - 1);
  EXPECT_TRUE(UICTRL_SameText(&t, "x"));
  EXPECT_FALSE(UICTRL_SameText(&t, "y"));
  UICTRL_FreeText(f.app(), &t);
  EXPECT_EQ(UICTRL_SetText(f.app(), &t, nullptr), 2u);
  // Packed points are signed halves.
  MInt32 x = 0, y = 0;
  // Both halves are negative on purpose: without sign extension they would come back as 65535 and
  // 65236.
  UICTRL_UnpackPoint(ctest::Pack(-1, -300), &x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -300);
}

}  // namespace

namespace {

// One control of each class with what its Init needs.
std::vector<Ctrl> OneOfEach() {
  const auto looks = ctest::Looks(4, 4);
  const auto image = std::vector<ctest::Tex>{{1, 20, 4, {ctest::ImageItem(9)}}};
  // Whoever builds these controls must supply string 5 and image 9 in the fixture first.
  const auto text = ctest::Looks(4, 4, ctest::TextItem(5));
  std::vector<Ctrl> v;
  auto add = [&](MDWord cls, std::vector<Elem> elements) {
    Ctrl c;
    c.name = std::to_string(cls);
    c.classId = cls;
    c.rect = {0, 0, 40, 20};
    c.elements = std::move(elements);
    v.push_back(c);
  };
  add(UICTRL_CLASS_BUTTON, {Elem{1, {0, 0, 20, 4}, text}});
  add(UICTRL_CLASS_CHECKBOX, {Elem{1, {0, 0, 20, 4}, looks}});
  add(UICTRL_CLASS_STATICTEXT, {Elem{1, {0, 0, 20, 4}, text}});
  add(UICTRL_CLASS_SCROLLBAR, {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 10, 4}, looks}});
  add(UICTRL_CLASS_SLIDERBAR,
      {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 20, 4}, image}, Elem{3, {0, 0, 4, 4}, looks}});
  add(UICTRL_CLASS_SCROLLVIEW, {Elem{1, {0, 0, 20, 4}, looks}});
  add(UICTRL_CLASS_PROGRESSBAR, {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 20, 4}, image}});
  Ctrl radio;
  radio.name = "radio";
  radio.classId = UICTRL_CLASS_RADIOBOX;
  // Index 1 is the checkbox, so the order of the add calls above matters.
  radio.children = {v[1]};
  radio.children[0].name = "item";
  v.push_back(radio);
  return v;
}

TEST(ControlFrameTest, EveryInitFailsCleanlyWithEachAllocationFailed) {
  for (const Ctrl &c : OneOfEach()) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.strings[5] = u"text";
    f.Image(9, 20, 4);
    // The lambda returns true only when the whole build went through, and it must release whatever
    // it made on either path.
    wtest::EachAllocationFails([&]() {
      MHandle w = f.Make(c);
      // On failure Make has already destroyed what it created, so nothing is left to release.
      if (!w) return false;
      // For static text the init message must succeed too; the other classes skip it through the
      // short circuit.
      if (c.classId != UICTRL_CLASS_STATICTEXT || ctest::Msg(w, UIMSG_ID_INIT) == 0) {
        // Make listed this root for the fixture's destructor. Without the Drop it would be
        // destroyed a second time there.
        f.Drop(w);
        UIWT_Block(w)->vt.Destroy(w);
        return true;
      }
      f.Drop(w);
      UIWT_Block(w)->vt.Destroy(w);
      return false;
    });
    // Locks count up and unlocks count down, so zero also covers the runs that failed halfway.
    EXPECT_EQ(f.locked, 0) << "every lock given back";
  }
}

TEST(ControlFrameTest, AMissingRequiredElementFailsInitWith5) {
  const auto looks = ctest::Looks(4, 4);
  struct Case {
    MDWord cls;
    std::vector<Elem> elements;
  };
  // The rows leave out a needed element or give the fill a colour where an image is required: the
  // first item of the looks is a colour, so element 2 built from them does not qualify.
  const Case cases[] = {
      {UICTRL_CLASS_BUTTON, {}},
      {UICTRL_CLASS_SCROLLBAR, {Elem{1, {0, 0, 20, 4}, looks}}},
      {UICTRL_CLASS_SCROLLVIEW, {}},
      {UICTRL_CLASS_PROGRESSBAR, {Elem{1, {0, 0, 20, 4}, looks}}},
      {UICTRL_CLASS_PROGRESSBAR, {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 20, 4}, looks}}},
      {UICTRL_CLASS_SLIDERBAR, {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 20, 4}, looks}}},
      {UICTRL_CLASS_SLIDERBAR,
       {Elem{1, {0, 0, 20, 4}, looks}, Elem{2, {0, 0, 20, 4}, looks},
        Elem{3, {0, 0, 4, 4}, looks}}},  // a fill without an image
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    Fixture f;
    UIPanelInitParam pp = {};
    UIWidgetInitParam &d = pp.widget;
    d.hApp = f.app();
    // The fixture's element loader compares this handle with its world and returns null for any
    // other, which would make even the elements present here fail to load.
    d.hLoader = (MHandle)&f.world;
    d.dwClassID = d.dwClassType = c.cls;
    d.lFrameFlag = 1;
    std::vector<UIWT_ElementRef> refs;
    for (const Elem &e : c.elements) refs.push_back({0, &e});
    d.dwElementCount = (MDWord)refs.size();
    d.pElements = refs.empty() ? nullptr : refs.data();
    MHandle w = nullptr;
    // UIWT_Create is called directly because the fixture's Make turns a failure into null, hiding
    // both the code and the handle.
    EXPECT_EQ(UIWT_Create(f.world.in.cm, &d, &w), 5u);
    ASSERT_NE(w, nullptr) << "the create succeeded; the loader destroys";
    // This widget never entered the fixture's root list, so the test has to destroy it.
    UIWT_Block(w)->vt.Destroy(w);
  }
}

}  // namespace

namespace {

// The one-pass coverage redraw equals the copy, the two fills and the grey-into-alpha merge.
TEST(ControlFrameTest, TheCoverageRedrawEqualsItsSteps) {
  const MInt32 w = 37, h = 5;
  struct Case {
    bool source;
    MRECT r1, r2;
  };
  // Besides plain splits, the rows try an empty and an inverted r1, rectangles reaching past the
  // bitmap, and an r2 that starts at column 40, wholly outside the 37 columns.
  const Case cases[] = {
      {false, {0, 0, 10, 5}, {10, 0, 37, 5}},  {false, {0, 0, 37, 2}, {0, 2, 37, 5}},
      {true, {0, 0, 0, 0}, {20, 0, 37, 5}},    {true, {-5, -1, 3, 9}, {30, 2, 99, 4}},
      {false, {0, 0, 50, 50}, {40, 0, 50, 5}}, {true, {5, 1, 2, 3}, {0, 0, 37, 5}}};
  for (const Case &c : cases) {
    // The trace number differs for each row: the fourth gives -5 * 1000 + 30 = -4970.
    SCOPED_TRACE(c.r1.left * 1000 + c.r2.left);
    MBITMAP *src = UTIL_MBitmapCreate(w, h, QVCOLOR_GRAY8);
    // Index 0 takes the single pass and index 1 the separate steps, both from identical contents.
    MBITMAP *cov[2], *img[2];
    for (int k = 0; k < 2; k++) {
      cov[k] = UTIL_MBitmapCreate(w, h, QVCOLOR_GRAY8);
      img[k] = UTIL_MBitmapCreate(w, h, QVCOLOR_ARGB8888);
      for (MInt32 y = 0; y < h; y++)
        for (MInt32 x = 0; x < w; x++) {
          // The cast wraps: x = 36, y = 4 gives 256, stored as 0.
          cov[k]->plane[0][y * cov[k]->pitch[0] + x] = (MByte)(x * 7 + y);
          src->plane[0][y * src->pitch[0] + x] = (MByte)(x * 3 + 11 * y);
          memset(img[k]->plane[0] + y * img[k]->pitch[0] + 4 * x, 0x5A, 4);
        }
    }
    ASSERT_EQ(UICTRL_CoverAlpha(cov[0], c.source ? src : nullptr, &c.r1, 0, &c.r2, 255, img[0]),
              0u);
    if (c.source) {
      ASSERT_EQ(UTIL_MBitmapCopy(src, cov[1]), 0u);
    }
    // Black goes first, so white wins wherever the two rectangles overlap.
    UTIL_MBitmapFillBlackColor(cov[1], &c.r1);
    UTIL_MBitmapFillWhiteColor(cov[1], &c.r2);
    ASSERT_EQ(UITL_MBitmapMergeGray8Into32(cov[1], img[1]), 0u);
    for (MInt32 y = 0; y < h; y++) {
      // Rows are compared by width, not pitch, because padding bytes are not part of the result.
      EXPECT_EQ(memcmp(cov[0]->plane[0] + y * cov[0]->pitch[0],
                       cov[1]->plane[0] + y * cov[1]->pitch[0], w),
                0)
          << y;
      EXPECT_EQ(memcmp(img[0]->plane[0] + y * img[0]->pitch[0],
                       img[1]->plane[0] + y * img[1]->pitch[0], 4 * w),
                0)
          << y;
    }
    for (int k = 0; k < 2; k++) {
      UTIL_MBitmapFree(cov[k]);
      UTIL_MBitmapFree(img[k]);
    }
    UTIL_MBitmapFree(src);
  }
  // Bitmaps that do not fit: the merge's code, the image untouched.
  MBITMAP *cov = UTIL_MBitmapCreate(4, 4, QVCOLOR_GRAY8),
          *img = UTIL_MBitmapCreate(5, 4, QVCOLOR_ARGB8888);
  memset(img->plane[0], 7, img->pitch[0] * 4);
  EXPECT_EQ(UICTRL_CoverAlpha(cov, nullptr, nullptr, 0, nullptr, 255, img), 2u);
  // Byte 3 is the first pixel's alpha, the byte a merge would have overwritten.
  EXPECT_EQ(img->plane[0][3], 7);
  EXPECT_EQ(UICTRL_CoverAlpha(cov, nullptr, nullptr, 0, nullptr, 255, nullptr), 2u);
  UTIL_MBitmapFree(cov);
  UTIL_MBitmapFree(img);
}

}  // namespace
