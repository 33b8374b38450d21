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

struct ClassRow {
  MDWord classId;
  QVCM_CreateFunc create;
  const UIEventMapEntry *(*entry)(MInt32);
  MInt32 (*count)(void);
  MRESULT (*onEvent)(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam);
  MInt32 entries;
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
    ASSERT_EQ(QVCM_CreateComponent(f.world.in.cm, r.classId, &obj), 0u);
    // Word 0 is the base block inside the object, word 1 the component manager.
    MByte *o = (MByte *)obj;
    MByte *block = (MByte *)UIWT_Block(obj);
    EXPECT_EQ(block, o + 2 * sizeof(MVoid *));
    EXPECT_EQ(((MHandle *)obj)[1], f.world.in.cm);
    EXPECT_EQ(UIWT_Block(obj)->vt.OnEvent, r.onEvent);
    UIWT_Block(obj)->vt.Destroy(obj);  // never initialised: the base's destroy copes
    // Count without the end entry; entries in range, IDs unique and never 0.
    EXPECT_EQ(r.count(), r.entries);
    EXPECT_EQ(r.entry(-1), nullptr);
    EXPECT_EQ(r.entry(r.entries), nullptr);
    for (MInt32 i = 0; i < r.entries; i++) {
      ASSERT_NE(r.entry(i), nullptr);
      EXPECT_NE(r.entry(i)->dwMsgID, 0u);
      EXPECT_NE(r.entry(i)->fnHandler, nullptr);
      for (MInt32 j = 0; j < i; j++) EXPECT_NE(r.entry(j)->dwMsgID, r.entry(i)->dwMsgID);
    }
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
    c.name = std::to_string(r.classId);
    c.classId = r.classId;
    c.id = r.classId & 0xFFu;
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
      if (o.classId != r.classId && o.classMessage != r.classMessage)
        EXPECT_EQ(ctest::Msg(w, o.classMessage, 0, 0), 3u) << o.classMessage;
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
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 1, &t), 0u);
  EXPECT_EQ(t.lCapacity, 1200);
  ASSERT_EQ(strlen(t.pszText), 1200u);
  EXPECT_EQ(memcmp(t.pszText + 1197, "\xE4\xB8\xAD", 3), 0);
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 2, &t), 0u);
  EXPECT_STREQ(t.pszText, "abc");
  EXPECT_EQ(t.lCapacity, 3);
  ASSERT_EQ(UICTRL_LoadText(f.app(), nullptr, 3, &t), 0u);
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
  UICTRL_UnpackPoint(ctest::Pack(-1, -300), &x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -300);
}

}  // namespace
