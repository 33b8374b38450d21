// Turn-page tests on the recording engine: the set-up for portrait and landscape controls, touch
// and flip turns with their notifications, the engine calls that bend and seek the page, and
// clean destruction.
#include "ui/controls/uiturnpage.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/core/uinotifymgr.h"

namespace {

constexpr MInt32 kPortraitRes = 41, kLandscapeRes = 42;
constexpr MDWord kEnd = 0x10001u;

MRESULT LoadP(MHandle, MInt32 *h) {
  *h = kPortraitRes;
  return 0;
}
MRESULT LoadL(MHandle, MInt32 *h) {
  *h = kLandscapeRes;
  return 0;
}

struct Rig {
  ctest::Fixture fix;
  MHandle tp = nullptr;
  decltype(g_UIResourceCalls.UIUL_LoadP) savedP = g_UIResourceCalls.UIUL_LoadP;
  decltype(g_UIResourceCalls.UIUL_LoadL) savedL = g_UIResourceCalls.UIUL_LoadL;

  explicit Rig(bool landscape, bool build = true) {
    g_UIResourceCalls.UIUL_LoadP = LoadP;
    g_UIResourceCalls.UIUL_LoadL = LoadL;
    fix.world.engine->keepPlayRanges = true;
    if (build) Build(landscape);
  }
  ~Rig() {
    g_UIResourceCalls.UIUL_LoadP = savedP;
    g_UIResourceCalls.UIUL_LoadL = savedL;
  }
  MHandle Build(bool landscape) {
    ctest::Ctrl c;
    c.name = "TP";
    c.classId = UICTRL_CLASS_TURNPAGE;
    c.panel = true;
    c.version = UIWT_VERSION_PEER;
    c.rect = landscape ? MRECT{0, 0, 400, 300} : MRECT{0, 0, 300, 400};
    c.elements = {{1, c.rect, {}, true}};
    tp = fix.Make(c);
    if (tp) {
      EXPECT_EQ(ctest::Msg(tp, UIMSG_ID_INIT), 0u);
    }
    return tp;
  }
  qvtest::RecordingEngine *E() const { return fix.world.engine; }
  UITP_TURNPAGE *T() const { return UITP_Fields(tp); }
  MRESULT Send(MDWord id, QVUI_MsgParam p1 = 0, QVUI_MsgParam p2 = 0) {
    return ctest::Msg(tp, id, p1, p2);
  }
  MRESULT At(MDWord id, MInt32 x, MInt32 y) { return Send(id, 0, ctest::Pack(x, y)); }
  std::vector<MDWord> Notes() const { return fix.GotIds("TP"); }
  MVoid Clear() {
    fix.world.log.clear();
    E()->calls.clear();
    E()->playRanges.clear();
  }
  // The animation reports the end of its range.
  MVoid Ended() { EXPECT_EQ(Send(UIMSG_ID_ANIM_STATE, kEnd, UITP_ANIM_ID), 0u); }
  // The last range played {from, to}, or {-1, -1}.
  std::vector<MInt32> LastPlay() const {
    return E()->playRanges.empty() ? std::vector<MInt32>{-1, -1} : E()->playRanges.back();
  }
  MFloat LastCurl() const {
    std::vector<qvtest::EngineCall> v = E()->Calls(46);
    if (v.empty()) return 0;
    MFloat f;
    memcpy(&f, v.back().value.data() + 8, 4);
    return f;
  }
};

TEST(TurnPageTest, SetUpByOrientation) {
  for (bool landscape : {false, true}) {
    Rig r(landscape);
    ASSERT_NE(r.tp, nullptr);
    const UITP_TURNPAGE *t = r.T();
    EXPECT_EQ(t->landscape, landscape ? 1 : 0);
    EXPECT_EQ(t->resource, landscape ? kLandscapeRes : kPortraitRes);
    EXPECT_EQ(t->dragFactor[0], landscape ? 2.0f : 4.0f);
    EXPECT_EQ(t->end, 2000.0f);
    EXPECT_EQ(t->idle, 1);
    ASSERT_EQ(r.E()->Calls(11).size(), 1u);
    EXPECT_EQ(r.E()->Calls(11)[0].value, qvtest::Words({t->resource, 1, 1}));
    // The page object comes after the elements' objects.
    EXPECT_EQ(r.E()->Calls(9).back().value, qvtest::Words({t->resource, 1, 1}));
    EXPECT_EQ(r.E()->Calls(44)[0].value, qvtest::Words({1, 1, 0}));
    const std::vector<qvtest::EngineCall> speed = r.E()->Calls(25);
    ASSERT_FALSE(speed.empty());
    EXPECT_EQ(speed.back().prop, UITP_ANIMPROP_SPEED);
    EXPECT_EQ(speed.back().value, qvtest::BytesOf(5.0f));
  }
  EXPECT_EQ(UI_TurnpageGetEventEntryCount(), 23);
  EXPECT_EQ(UI_TurnpageGetEventEntry(23), nullptr);
}

TEST(TurnPageTest, DragTurnsFollowTheirTarget) {
  struct Case {
    bool landscape;
    MInt32 dx;  // the one move of the drag
    MDWord begin, end;
    MInt32 to;
  };
  for (const Case &c : {Case{false, -10, UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END, 2000},
                        Case{true, -300, UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END, 2000},
                        Case{false, 30, UITP_NTF_BACK_BEGIN, UITP_NTF_BACK_END, 0},
                        Case{true, 5, UITP_NTF_BACK_BEGIN, UITP_NTF_BACK_END, 0}}) {
    Rig r(c.landscape);
    r.Clear();
    ASSERT_EQ(r.At(0x1305u, 200, 100), 0u);
    ASSERT_EQ(r.At(0x1306u, 200 + c.dx, 100), 0u);
    EXPECT_EQ(r.Notes(), std::vector<MDWord>{c.begin}) << c.dx;
    const MFloat factor = c.landscape ? 2.0f : 4.0f;
    const MFloat want = c.dx < 0 ? -c.dx * factor : 2000.0f - c.dx * factor;
    EXPECT_EQ(r.T()->position, want);
    ASSERT_EQ(r.Send(0x1308u), 0u);
    EXPECT_EQ(r.LastPlay(), (std::vector<MInt32>{(MInt32)want, c.to}));
    // A touch while the page turns changes nothing.
    ASSERT_EQ(r.At(0x1300u, 10, 10), 0u);
    EXPECT_EQ(r.T()->tracking, 0);
    r.Ended();
    EXPECT_EQ(r.Notes(), (std::vector<MDWord>{c.begin, c.end}));
    EXPECT_EQ(r.T()->idle, 1);
    EXPECT_EQ(r.T()->target, 0);
  }
}

TEST(TurnPageTest, FlipThresholdAndImmediateEnds) {
  // Flip moves in mode 0 ending with a move to the right: the threshold decides (landscape 1200).
  for (MInt32 left : {700, 600}) {
    Rig r(true);
    r.Clear();
    ASSERT_EQ(r.Send(UITP_MSG_FLIP_START, 0, ctest::Pack(300, 100)), 0u);
    ASSERT_EQ(r.Send(UITP_MSG_FLIP_MOVE, 0, ctest::Pack(300 - left, 100)), 0u);
    ASSERT_EQ(r.Send(UITP_MSG_FLIP_MOVE, 0, ctest::Pack(350 - left, 100)), 0u);
    EXPECT_EQ(r.T()->position, 2.0f * left - 100.0f);
    ASSERT_EQ(r.Send(UITP_MSG_FLIP_RELEASE), 0u);
    const bool forward = left == 700;
    EXPECT_EQ(r.LastPlay()[1], forward ? 2000 : 0);
    r.Ended();
    EXPECT_EQ(r.Notes(), (std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN,
                                              forward ? UITP_NTF_FORWARD_END : UITP_NTF_BACK_END}));
    // A touch turn after the flip follows its target: the flip's direction went with the flip.
    r.Clear();
    ASSERT_EQ(r.At(0x1305u, 200, 100), 0u);
    ASSERT_EQ(r.At(0x1306u, 190, 100), 0u);
    ASSERT_EQ(r.Send(0x1308u), 0u);
    EXPECT_EQ(r.LastPlay(), (std::vector<MInt32>{20, 2000}));
    r.Ended();
    EXPECT_EQ(r.Notes(), (std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END}));
  }
  // A release at exactly 0 with target 2 ends at once.
  Rig r(false);
  r.Clear();
  ASSERT_EQ(r.At(0x1305u, 0, 100), 0u);
  ASSERT_EQ(r.At(0x1306u, 500, 100), 0u);
  EXPECT_EQ(r.T()->position, 0.0f);
  ASSERT_EQ(r.Send(0x1308u), 0u);
  EXPECT_EQ(r.Notes(), (std::vector<MDWord>{UITP_NTF_BACK_BEGIN, UITP_NTF_BACK_END}));
  EXPECT_EQ(r.T()->idle, 1);
}

// A turn that ends while the finger that began tracking is still down takes the tracking with
// it: the finger's later moves and release start nothing while the control is idle, and the
// next touch down tracks afresh.
TEST(TurnPageTest, ATurnEndingUnderAFingerEndsItsTracking) {
  constexpr MDWord kAnimEnd = 0;  // the animation reports the end of its range
  struct Step {
    MDWord id;
    MInt32 p1, x;
  };
  struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<MDWord> notes;
  };
  const std::vector<Case> cases = {
      {"touch, driven turn on",
       {{0x1300u, 0, 150}, {UITP_MSG_TURN_ON, 0, 0}, {kAnimEnd, 0, 0}},
       {UITP_NTF_FORWARD_END}},
      {"drag, driven turn on from the position",
       {{0x1305u, 0, 150}, {0x1306u, 0, 140}, {UITP_MSG_TURN_ON, 1, 0}, {kAnimEnd, 0, 0}},
       {UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END}},
      {"flip, driven turn off",
       {{UITP_MSG_FLIP_START, 0, 150}, {UITP_MSG_TURN_OFF, 0, 0}, {kAnimEnd, 0, 0}},
       {UITP_NTF_BACK_END}},
      {"touch, driven turn off ending at once",
       {{0x1300u, 0, 150}, {UITP_MSG_TURN_OFF, 1, 0}},
       {UITP_NTF_BACK_END}},
      {"flip moves, cancel",
       {{UITP_MSG_FLIP_START, 0, 150}, {UITP_MSG_FLIP_MOVE, 0, 120}, {UITP_MSG_FLIP_CANCEL, 0, 0}},
       {UITP_NTF_FORWARD_BEGIN}},
  };
  for (const Case &c : cases) {
    Rig r(false);
    r.Clear();
    for (const Step &s : c.steps) {
      if (s.id == kAnimEnd)
        r.Ended();
      else
        ASSERT_EQ(r.Send(s.id, s.p1, ctest::Pack(s.x, 100)), 0u) << c.name << std::hex << s.id;
    }
    ASSERT_EQ(r.Notes(), c.notes) << c.name;
    EXPECT_EQ(r.T()->idle, 1) << c.name;
    EXPECT_EQ(r.T()->tracking, 0) << c.name;
    // The finger goes on, lifts with or without a flick; the host releases its flip.
    r.Clear();
    r.At(0x1306u, 60, 100);
    for (MDWord id : {0x1308u, 0x1307u, 0x1301u, UITP_MSG_FLIP_RELEASE}) r.At(id, 60, 100);
    EXPECT_TRUE(r.Notes().empty()) << c.name;
    EXPECT_TRUE(r.E()->Calls(15).empty()) << c.name;
    EXPECT_EQ(r.T()->idle, 1) << c.name;
    // A new touch turns the page as from rest.
    ASSERT_EQ(r.At(0x1305u, 200, 100), 0u);
    ASSERT_EQ(r.At(0x1306u, 190, 100), 0u);
    ASSERT_EQ(r.Send(0x1308u), 0u);
    EXPECT_EQ(r.LastPlay(), (std::vector<MInt32>{40, 2000})) << c.name;
    r.Ended();
    EXPECT_EQ(r.Notes(), (std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN, UITP_NTF_FORWARD_END}))
        << c.name;
  }
}

TEST(TurnPageTest, CurlTriggerModeAndDrivenTurns) {
  Rig r(false);
  r.Clear();
  ASSERT_EQ(r.At(0x1305u, 200, 100), 0u);
  MInt32 y = 100;
  for (int i = 0; i < 20; i++) {
    y += i % 2 ? -250 : 300;
    ASSERT_EQ(r.At(0x1306u, 190 - i, y), 0u);
    EXPECT_LE(std::abs(r.LastCurl()), 22.0f);
  }
  EXPECT_EQ(std::abs(r.LastCurl()), 22.0f);
  const std::vector<qvtest::EngineCall> bend = r.E()->Calls(46);
  ASSERT_FALSE(bend.empty());
  EXPECT_EQ(bend.back().prop, UITP_BENDPROP_CURL);
  EXPECT_EQ(std::vector<MByte>(bend.back().value.begin(), bend.back().value.begin() + 8),
            qvtest::Words({1, 3}));
  ASSERT_EQ(r.Send(0x1308u), 0u);
  r.Ended();

  // Trigger mode: touch returns 1 and changes nothing, class messages still work.
  ASSERT_EQ(r.Send(UITP_MSG_SET_TRIGGER_MODE, 0, 1), 0u);
  r.Clear();
  for (MDWord id : {0x1300u, 0x1305u, 0x1306u, 0x1301u, 0x1304u, 0x1308u, 0x1307u})
    EXPECT_EQ(r.At(id, 5, 5), 1u) << std::hex << id;
  EXPECT_EQ(r.T()->tracking, 0);
  EXPECT_TRUE(r.Notes().empty());
  ASSERT_EQ(r.Send(UITP_MSG_TURN_ON, 0), 0u);
  EXPECT_EQ(r.LastPlay(), (std::vector<MInt32>{0, 2000}));
  r.Ended();
  ASSERT_EQ(r.Send(UITP_MSG_TURN_OFF, 0), 0u);
  EXPECT_EQ(r.LastPlay(), (std::vector<MInt32>{2000, 0}));
  r.Ended();
  EXPECT_EQ(r.Notes(), (std::vector<MDWord>{UITP_NTF_FORWARD_END, UITP_NTF_BACK_END}));
  // A drag or flip move without drag mode is refused.
  ASSERT_EQ(r.Send(UITP_MSG_SET_TRIGGER_MODE, 0, 0), 0u);
  EXPECT_EQ(r.Send(UITP_MSG_FLIP_MOVE, 0, ctest::Pack(1, 1)), 5u);
}

TEST(TurnPageTest, RectangleMatrixAndBadParams) {
  Rig r(false);
  qvtest::RecordedObject *o = (qvtest::RecordedObject *)r.T()->object;
  const MInt32 current[4] = {10, 20, 110, 220};
  o->props[UITP_OBJPROP_RECT].assign((const MByte *)current, (const MByte *)current + 16);
  const MRECT same = {0, 0, 100, 200};
  ASSERT_EQ(r.Send(UITP_MSG_SET_RECT, 0, (QVUI_MsgParam)&same), 0u);
  const MFloat scale[9] = {1.0f, 1.0f, 1.0f, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(o->props[UITP_OBJPROP_OFFSET_SCALE],
            std::vector<MByte>((const MByte *)scale, (const MByte *)scale + 36));
  EXPECT_EQ(o->props[UITP_OBJPROP_PIXEL_OFFSET], qvtest::Words({10, 20}));
  MRECT got = {};
  ASSERT_EQ(r.Send(UITP_MSG_GET_FLIP_RECT, 0, (QVUI_MsgParam)&got), 0u);
  EXPECT_EQ(got.right, 110);

  // An object of zero width: refused before dividing.
  const MInt32 flat[4] = {10, 20, 10, 220};
  o->props[UITP_OBJPROP_RECT].assign((const MByte *)flat, (const MByte *)flat + 16);
  EXPECT_EQ(r.Send(UITP_MSG_SET_RECT, 0, (QVUI_MsgParam)&same), 5u);
  // Null pointers.
  for (MDWord id : {UITP_MSG_BIND_TEXTURE, UITP_MSG_SET_RECT, UITP_MSG_GET_FLIP_MATRIX,
                    UITP_MSG_OFFSET_FLIP_MATRIX, UITP_MSG_GET_FLIP_RECT})
    EXPECT_EQ(r.Send(id, 0, 0), 2u) << std::hex << id;
  // A point left of the screen edge reads as a negative x: a move to the left.
  r.Clear();
  ASSERT_EQ(r.At(0x1305u, 3, 100), 0u);
  ASSERT_EQ(r.At(0x1306u, -5, 100), 0u);
  EXPECT_EQ(r.Notes(), std::vector<MDWord>{UITP_NTF_FORWARD_BEGIN});
  EXPECT_EQ(r.T()->position, 32.0f);
}

TEST(TurnPageTest, DestroyReleasesOnlyWhatExistsAndUnregisters) {
  {  // The object cannot be made: Init fails, the loader destroys.
    Rig r(false, false);
    r.fix.world.engine->createObjectResults[1] = 7;
    EXPECT_EQ(r.Build(false), nullptr);
    for (const qvtest::EngineCall &c : r.E()->Calls(10)) EXPECT_NE(c.handles[0], nullptr);
    EXPECT_EQ(r.E()->Calls(45).size(), 0u);
    EXPECT_EQ(r.E()->Calls(12).size(), 1u);
  }
  Rig r(false);
  QVAE_Animation anim = r.T()->anim;
  const MHandle page = (MHandle)r.T()->object;
  r.fix.Drop(r.tp);
  UIWT_Block(r.tp)->vt.Destroy(r.tp);
  EXPECT_EQ(r.E()->Calls(45).size(), 1u);
  int pageDestroys = 0;
  for (const qvtest::EngineCall &c : r.E()->Calls(10)) pageDestroys += c.handles[0] == page;
  EXPECT_EQ(pageDestroys, 1);
  EXPECT_EQ(r.E()->Calls(12).size(), 1u);
  // A later notification of the animation reaches nobody.
  EXPECT_EQ(UINTMG_CbNotify(r.fix.world.notify, anim, 0x10002u, 0, 0), UINTMG_ERR_NOT_FOUND);
}

TEST(TurnPageTest, CreateAndInitFailCleanlyWithEachAllocationFailed) {
  bool whole = false;
  for (MInt32 n = 1; n < 200 && !whole; n++) {
    Rig r(false, false);
    ltest::HeapOnly heap;
    QvTestFailAllocation(n);
    ctest::Ctrl c;
    c.name = "TP";
    c.classId = UICTRL_CLASS_TURNPAGE;
    c.panel = true;
    c.rect = {0, 0, 300, 400};
    c.elements = {{1, c.rect, {}, true}};
    MHandle tp = r.fix.Make(c);
    whole = QvTestAllocationCount() < n;
    QvTestFailAllocation(0);
    if (whole) {
      EXPECT_NE(tp, nullptr);
    }
  }
  EXPECT_TRUE(whole);
}

}  // namespace
