// Host touch through the message manager and the real recogniser on a self-tracking widget, and
// a trackball command, stepped frame by frame through QVUI_DoStep with the message, panel and
// paint tasks under the test clock.
#include <gtest/gtest.h>

#include <vector>

#include "qvui/qvui.h"
#include "test_clock.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/core/uipaint.h"

namespace {

using ltest::Scene;

MRESULT MessageTask(MVoid *mm) {
  return UIMSG_MsgTaskRun((UIMessageManager *)mm);
}
MRESULT PanelTask(MVoid *pm) {
  return UIPMGR_TaskRun((UIPanelManager *)pm);
}
MRESULT PaintTask(MVoid *paint) {
  return UIPT_Paint((UIPaint *)paint);
}

// C0 over (100, 100)-(200, 200) in a panel over the screen; an engine with nothing to draw.
struct Loop {
  TestClock clock{20000};
  Scene s{{{100, 100, 200, 200}}};
  UIPaint *paint = nullptr;
  MHandle w = s.kids[0];
  Loop() {
    s.w.engine->stepResults = {0x10001};
    const UIPT_InitParam ip = {s.app(), s.w.engine};
    EXPECT_EQ(UIPT_Create(s.w.in.cm, &ip, &paint), 0u);
    MInt32 h;
    EXPECT_EQ(QVUI_RegisterTask(s.app(), 1, s.w.mm(), MessageTask, &h), 0u);
    EXPECT_EQ(QVUI_RegisterTask(s.app(), 2, s.w.pm(), PanelTask, &h), 0u);
    EXPECT_EQ(QVUI_RegisterTask(s.app(), 4, paint, PaintTask, &h), 0u);
  }
  ~Loop() { paint->pVTable->Destroy(paint); }
  UITBC_CONJOIN *Conj() const { return (UITBC_CONJOIN *)UIWT_Block(w)->hConjoin; }
  MInt32 Top() const { return Scene::Rel(w).top; }
  MVoid Host(MDWord id, MInt32 x, MInt32 y) { EXPECT_EQ(UIAPP_InjectMsg(s.app(), id, x, y), 0u); }
  MRESULT Step(MDWord ms = 16) {
    clock.Advance(ms);
    return QVUI_DoStep(s.app());
  }
};

TEST(TouchLoopTest, ASelfTrackingWidgetFollowsCoastsAndRests) {
  Loop l;
  ASSERT_EQ(UIWT_TrackSelf(l.w, UIWT_DRAG_Y), 0u);
  MHandle bind = UITBC_GetBindHandle(l.Conj(), UITBR_TYPE_WIDGET, UITBC_AXIS_Y);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(l.Step(), QVUI_STEP_IDLE);
  // The finger goes down and drags 90 units down over four frames.
  l.Host(0x110A, 150, 150);
  for (MInt32 y = 180; y <= 240; y += 30) {
    EXPECT_NE(l.Step(), QVUI_STEP_IDLE);
    l.Host(0x110B, 150, y);
  }
  EXPECT_NE(l.Step(), QVUI_STEP_IDLE);
  const MInt32 dragged = l.Top() - 100;
  EXPECT_GE(dragged, 60);
  EXPECT_LE(dragged, 90);
  l.clock.Advance(10);
  l.Host(0x110C, 150, 250);
  // It coasts on after the release, then comes to rest; idle comes with the frame it stops in.
  std::vector<MInt32> tops;
  bool idle = false;
  for (int f = 0; f < 400 && !idle; f++) {
    const MRESULT r = l.Step();
    const bool still = UITBC_IsStatic(l.Conj(), bind);
    EXPECT_EQ(r == QVUI_STEP_IDLE, still) << f;
    tops.push_back(l.Top());
    idle = r == QVUI_STEP_IDLE;
  }
  ASSERT_TRUE(idle);
  ASSERT_GE(tops.size(), 5u);
  EXPECT_GT(tops[3], tops[0]);
  EXPECT_GT(tops.back(), 100 + dragged + 20);
  for (size_t i = 1; i < tops.size(); i++) EXPECT_GE(tops[i], tops[i - 1]) << i;
  EXPECT_EQ(tops.back() - 100, UITBC_GetPos(l.Conj(), bind));
  EXPECT_EQ(l.Step(), QVUI_STEP_IDLE);
}

// A tap becomes a single tap only on a frame after its delay: the loop stays awake until that
// frame delivers it, and idles from there.
TEST(TouchLoopTest, AWaitingSingleTapKeepsTheLoopAwake) {
  Loop l;
  EXPECT_EQ(l.Step(), QVUI_STEP_IDLE);
  l.Host(0x110A, 150, 150);
  EXPECT_NE(l.Step(), QVUI_STEP_IDLE);
  l.clock.Advance(10);
  l.Host(0x110C, 150, 150);
  ASSERT_EQ(l.s.Count("C0", UIMSG_ID_GESTURE_RELEASE), 1);
  int frames = 0;
  while (frames < 40 && l.Step() != QVUI_STEP_IDLE) {
    frames++;
    EXPECT_EQ(l.s.Count("C0", UIMSG_ID_GESTURE_SINGLE_TAP), 0) << frames;
  }
  // The first frame more than 300 ms after the release, in 16 ms frames: the 19th.
  EXPECT_EQ(frames, 18);
  EXPECT_EQ(l.s.Count("C0", UIMSG_ID_GESTURE_SINGLE_TAP), 1);
  EXPECT_EQ(l.Step(), QVUI_STEP_IDLE);
}

// A command moves a trackball with no drag: the loop stays awake until it stops.
TEST(TouchLoopTest, NeverIdleDuringAProgrammaticMove) {
  Loop l;
  QVUW_TouchBindParam t = {};
  t.dwAnimID = UIWT_NO_ANIMATION;
  t.lProportion = 100;
  t.lPhaseCount = 1;
  t.lUseClip = 1;
  t.lDragMin = -2000;
  t.lDragMax = 2000;
  t.lBoundMin = -1000;
  t.lBoundMax = 1000;
  t.lMaxSpeed = 5000;
  t.lTrackType = UITBC_AXIS_Y;
  ASSERT_EQ(UIWT_BindTouch(l.w, &t), 0u);
  MHandle bind = UITBC_GetBindHandle(l.Conj(), UITBR_TYPE_ANIMBIND, (intptr_t)UIWT_NO_ANIMATION);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(l.Step(), QVUI_STEP_IDLE);
  const MInt32 move[2] = {500, 2};  // to index 2 (position -200) in 500 ms
  EXPECT_EQ(UIWT_SendMessage(l.w, UIMSG_ID_TRACK_MOVE, (QVUI_MsgParam)UIWT_NO_ANIMATION,
                             (QVUI_MsgParam)move),
            0u);
  int frames = 0;
  MRESULT r = 0;
  for (; frames < 100; frames++) {
    r = l.Step();
    if (UITBC_IsStatic(l.Conj(), bind)) break;
    EXPECT_NE(r, QVUI_STEP_IDLE) << frames;
  }
  EXPECT_EQ(r, QVUI_STEP_IDLE);
  EXPECT_GT(frames, 25);
  EXPECT_EQ(UITBC_GetPos(l.Conj(), bind), -200);
}

}  // namespace
