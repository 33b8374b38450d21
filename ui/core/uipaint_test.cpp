// The paint step and the notification manager over the recording engine.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/qv_testhooks.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipaint.h"

using uiapptest::Instance;

namespace {

// Shared by the tests and not reset between them, so a test that checks times sets it first.
MDWord s_now = 1000;
MDWord TestClock(MVoid *) {
  return s_now;
}

// Declared before the Instance in each test, so it is destroyed after it and the instance is still
// torn down under the test clock.
struct Clock {
  Clock() { QvTestSetClock(TestClock, nullptr); }
  ~Clock() { QvTestSetClock(nullptr, nullptr); }
};

// The caller releases the result through pVTable->Destroy. The expectation does not stop the test,
// so a failed creation returns null.
UIPaint *NewPaint(Instance &in, MHandle engine) {
  UIPaint *p = nullptr;
  const UIPT_InitParam ip = {in.app, engine};
  EXPECT_EQ(UIPT_Create(in.cm, &ip, &p), 0u);
  return p;
}

// Each row scripts one engine result and paints once in a new Instance, so counters, host messages
// and active kinetic objects do not carry over between rows.
TEST(PaintTest, VerdictsOfTheEngineStep) {
  Clock clock;
  struct {
    MRESULT engine;
    bool kinetic;
    MRESULT verdict;
    bool done;  // 0xB006 sent
    // The expected engineIdle, which is 1 only for 0x10001. QVUI_STEP_IDLE from the engine leads
    // to the same idle decision but leaves this at 0.
    MInt32 idle;
  } cases[] = {
      {0, false, DMTR_RESULT_DRAWN, true, 0},
      {0x10001, false, QVUI_STEP_IDLE, false, 1},
      {0x10001, true, DMTR_RESULT_DRAWN, false, 1},  // a moving trackball keeps the host stepping
      {DMTR_RESULT_DRAWN, false, DMTR_RESULT_DRAWN, true, 0},
      {QVUI_STEP_IDLE, false, QVUI_STEP_IDLE, false, 0},
      {QVUI_STEP_IDLE, true, DMTR_RESULT_DRAWN, false, 0},
      {0x10002, false, 0x10002, false, 0},  // other results pass (the runner ignores them)
  };
  for (const auto &c : cases) {
    Instance in;
    qvtest::RecordingEngine *e = in.WithEngine();
    e->stepResults = {c.engine};
    UIPaint *p = NewPaint(in, e);
    int ball;
    // The paint step looks only at the size of the active list, so the address of an unset int is
    // enough to stand for a moving object.
    if (c.kinetic) UIAPP_ActiveTBC(in.app, &ball, 1);
    EXPECT_EQ(UIPT_Paint(p), c.verdict) << std::hex << c.engine;
    // 0xB007 goes out before the engine steps, whatever the result. 0xB006 follows only a step
    // that returned 0 or DMTR_RESULT_DRAWN; the same verdict reached through the idle decision
    // does not send it.
    const std::vector<MDWord> want =
        c.done ? std::vector<MDWord>{0xB007, 0xB006} : std::vector<MDWord>{0xB007};
    EXPECT_EQ(in.host.Messages(), want);
    EXPECT_EQ(UIPT_GetQVAEIdle(p), c.idle);
    EXPECT_EQ(p->stepCount, 1);
    p->pVTable->Destroy(p);
  }
}

// The rate is 1000 divided by the milliseconds since the last stamp, in whole numbers. The first
// paint measures from 0, so 1000 / 2000 gives 0; the second gives 1000 / 40 = 25, and the one at
// 2050 gives 1000 / 10 = 100.
TEST(PaintTest, FrameRateAndCounters) {
  Clock clock;
  Instance in;
  qvtest::RecordingEngine *e = in.WithEngine();
  UIPaint *p = NewPaint(in, e);
  s_now = 2000;
  UIPT_Paint(p);
  s_now = 2040;
  UIPT_Paint(p);
  EXPECT_EQ(UIPT_GetFrameRate(p), 25u);
  // With no time elapsed the division is skipped, which avoids dividing by zero and keeps the old
  // rate.
  UIPT_Paint(p);  // the same millisecond: unchanged
  EXPECT_EQ(UIPT_GetFrameRate(p), 25u);
  s_now = 2050;
  // The list and its index are set together, so the next step reads the new script from its first
  // entry.
  e->stepResults = {0x10001};
  e->stepIndex = 0;
  UIPT_Paint(p);
  EXPECT_EQ(UIPT_GetFrameRate(p), 100u);
  EXPECT_EQ(p->stepCount, 4);
  EXPECT_EQ(p->idleStepCount, 1);
  EXPECT_EQ(UIAPP_GetFrameRate(in.app), 0u);  // the instance's display has no paint component

  // Without an engine: 2, yet the step counts.
  EXPECT_EQ(UIPT_SetQVAE(p, nullptr), 0u);
  // Only a synchronous instance gets as far as counting here; an asynchronous one returns 2 before
  // the counter.
  EXPECT_EQ(UIPT_Paint(p), 2u);
  EXPECT_EQ(p->stepCount, 5);
  EXPECT_EQ(UIPT_RefreshUI(p), 2u);
  EXPECT_EQ(UIPT_Paint(nullptr), 2u);
  p->pVTable->Destroy(p);
}

// Handing its address to Instance is what the next test relies on for an asynchronous application,
// the only kind whose paint step reads property 0x1048.
QVUI_SyncProcs s_sync = {};

// Walks one paint component through a waiting frame, a failed step, a good step, a failed property
// read and a missing engine. The order matters, because lastTime has to be still 0 until the good
// step.
TEST(PaintTest, AsynchronousStepWaitsForTheRenderer) {
  Clock clock;
  Instance in(&s_sync);
  qvtest::RecordingEngine *e = in.WithEngine();
  UIPaint *p = NewPaint(in, e);
  s_now = 3000;
  // The bytes of an MInt32 holding 1, lowest byte first, as the paint step reads them into its
  // pending variable.
  e->getValues[0x1048] = {1, 0, 0, 0};  // a frame waits to be drawn
  // The busy answer returns before the step, the counters and the time stamp, so only the opening
  // 0xB007 has been sent.
  EXPECT_EQ(UIPT_Paint(p), QVUI_STEP_BUSY);
  EXPECT_EQ(p->stepCount, 0);
  EXPECT_EQ(p->lastTime, 0u);
  EXPECT_EQ(in.host.Messages(), std::vector<MDWord>{0xB007});
  EXPECT_TRUE(UIPT_IsRenderBusy(p));
  e->getValues[0x1048] = {0, 0, 0, 0};
  EXPECT_FALSE(UIPT_IsRenderBusy(p));
  e->stepResults = {5};
  EXPECT_EQ(UIPT_Paint(p), 5u);  // the time stamp stays after a failed step
  // The stamp moves only for 0 or 0x10001 in an asynchronous instance, so the next good frame is
  // measured from the last good one.
  EXPECT_EQ(p->lastTime, 0u);
  e->stepResults = {0};
  e->stepIndex = 0;
  EXPECT_EQ(UIPT_Paint(p), DMTR_RESULT_DRAWN);
  EXPECT_EQ(p->lastTime, 3000u);
  // A failed read of the pending flag stands for the step's result, without stepping.
  e->getResults[0x1048] = 7;
  // Earlier paints are already recorded, so the count is taken now and must be the same after the
  // failing read.
  const size_t steps = e->Calls(6).size();
  EXPECT_EQ(UIPT_Paint(p), 7u);
  EXPECT_EQ(e->Calls(6).size(), steps);
  UIPT_SetQVAE(p, nullptr);
  EXPECT_EQ(UIPT_Paint(p), 2u);
  p->pVTable->Destroy(p);
}

TEST(PaintTest, RefreshAndCreate) {
  Instance in;
  qvtest::RecordingEngine *e = in.WithEngine();
  UIPaint *p = NewPaint(in, e);
  EXPECT_EQ(UIPT_RefreshUI(p), 0u);
  ASSERT_EQ(e->SetProps().size(), 1u);
  EXPECT_EQ(e->SetProps()[0].prop, 0x100Au);
  EXPECT_EQ(e->SetProps()[0].value, (std::vector<MByte>{1, 0, 0, 0}));
  EXPECT_EQ(UIPT_GetQVAE(p), (MHandle)e);
  p->pVTable->Destroy(p);
  // Starts as a non-null address so that the null check in the loop shows that UIPT_Create cleared
  // the output. The call with a null parameter returns before it touches the output.
  UIPaint *none = (UIPaint *)&in;
  const UIPT_InitParam ip = {in.app, nullptr};
  EXPECT_EQ(UIPT_Create(in.cm, nullptr, &none), 2u);
  // Fails the first allocation, then the second and so on, until n is beyond the last one and
  // creation succeeds. Each failure before that must answer 4 and leave no object.
  for (MInt32 n = 1;; n++) {
    QvTestFailAllocation(n);
    const MRESULT res = UIPT_Create(in.cm, &ip, &none);
    QvTestFailAllocation(0);
    if (res == 0) {
      none->pVTable->Destroy(none);
      break;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(none, nullptr);
  }
}

// A recording widget layer: every sent and posted message, and an optional reaction.
struct Delivery {
  bool posted;
  MHandle widget;
  MDWord id;
  QVUI_MsgParam p1, p2;
};
// The widget call table holds plain function pointers, which cannot capture anything, so the
// recorders keep their state at file level.
std::vector<Delivery> s_delivered;
std::function<void(MHandle, MDWord)> s_onSend;
MRESULT RecordSend(MHandle w, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  s_delivered.push_back({false, w, id, p1, p2});
  // Runs after the record is stored, so a reaction that removes the animation still leaves its
  // message in the list.
  if (s_onSend) s_onSend(w, id);
  return 0;
}
MRESULT RecordPost(MHandle w, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  s_delivered.push_back({true, w, id, p1, p2});
  return 0;
}

// Swaps the global call table for the recorders and puts it back on scope exit, including an early
// return from a failed ASSERT. The reaction is cleared too, since it may refer to locals of the
// test.
struct WidgetLayer {
  UIWidgetCalls saved = g_UIWidgetCalls;
  WidgetLayer() {
    g_UIWidgetCalls.SendMessage = RecordSend;
    g_UIWidgetCalls.PostMessage = RecordPost;
    s_delivered.clear();
  }
  ~WidgetLayer() {
    g_UIWidgetCalls = saved;
    s_onSend = nullptr;
  }
};

TEST(NotifyMgrTest, EngineCodesReachTheOwner) {
  Instance in;
  UINotifyMgr *m = nullptr;
  const UINTMG_CreateParam cp = {in.app};
  ASSERT_EQ(UINTMG_Create(&cp, &m), 0u);
  WidgetLayer layer;
  int widget, other, anim;
  QVAE_Animation a = (QVAE_Animation)&anim;
  ASSERT_EQ(UINTMG_AddAnimation(m, a, &widget, 0x50007), 0u);
  EXPECT_EQ(UINTMG_AddAnimation(m, a, &other, 1), 0u);  // the first owner stays
  // The ID 0x50007 needs more than 16 bits, so the rows tell the two forms of p2 apart: 0x10004
  // with arg 3 keeps only 0x0007 below the 3, while the others ignore arg and carry the whole ID.
  struct {
    MDWord code;
    MInt32 arg;
    QVUI_MsgParam p1, p2;
  } table[] = {{0x10001, 9, 0x10009, 0x50007}, {0x10002, 9, 0x10001, 0x50007},
               {0x10003, 9, 0x10004, 0x50007}, {0x10004, 3, 0x1000A, 0x30007},
               {0x10005, 9, 0x10005, 0x50007}, {0x10006, 9, 0x10007, 0x50007}};
  for (const auto &t : table) {
    s_delivered.clear();
    EXPECT_EQ(UINTMG_CbNotify(m, a, t.code, t.arg, 0), 0u);
    ASSERT_EQ(s_delivered.size(), 1u);
    const Delivery &d = s_delivered[0];
    EXPECT_TRUE(d.posted);
    EXPECT_EQ(d.widget, (MHandle)&widget);
    EXPECT_EQ(d.id, 0x1010u);
    EXPECT_EQ(d.p1, t.p1) << std::hex << t.code;
    EXPECT_EQ(d.p2, t.p2) << std::hex << t.code;
  }
  // An event of the animation's event list: the code, then 0x1030, both sent at once.
  s_delivered.clear();
  EXPECT_EQ(UINTMG_CbNotify(m, a, 0x2345, 0, 0), 0u);
  ASSERT_EQ(s_delivered.size(), 2u);
  EXPECT_FALSE(s_delivered[0].posted);
  EXPECT_EQ(s_delivered[0].id, 0x2345u);
  EXPECT_EQ(s_delivered[0].p1, 0x50007);
  EXPECT_EQ(s_delivered[1].id, 0x1030u);
  EXPECT_EQ(s_delivered[1].p1, 0x2345);
  EXPECT_EQ(s_delivered[1].p2, 0x50007);
  // An owner that goes with its animations in the first handler gets no second message.
  s_onSend = [&](MHandle, MDWord) { UINTMG_RemoveAnimation(m, a); };
  s_delivered.clear();
  EXPECT_EQ(UINTMG_CbNotify(m, a, 0x2345, 0, 0), 0u);
  EXPECT_EQ(s_delivered.size(), 1u);
  s_onSend = nullptr;

  int unknown;
  // The same unknown animation gives two different errors, depending on whether the code is a
  // state code or an event code.
  EXPECT_EQ(UINTMG_CbNotify(m, (QVAE_Animation)&unknown, 0x10002, 0, 0), UINTMG_ERR_NOT_FOUND);
  EXPECT_EQ(UINTMG_CbNotify(m, (QVAE_Animation)&unknown, 0x2345, 0, 0), 5u);
  EXPECT_EQ(UINTMG_RemoveAnimation(m, (QVAE_Animation)&unknown), UINTMG_ERR_NOT_FOUND);
  EXPECT_EQ(UINTMG_AddAnimation(m, a, nullptr, 1), 2u);
  EXPECT_EQ(UINTMG_CbNotify(nullptr, a, 0x10002, 0, 0), 2u);
  // An item whose owner is null answers 0 and delivers nothing.
  ASSERT_EQ(UINTMG_AddAnimation(m, a, &widget, 4), 0u);
  ((UINotifyItem *)DMLI_Front(m->items))->owner = nullptr;
  s_delivered.clear();
  EXPECT_EQ(UINTMG_CbNotify(m, a, 0x10002, 0, 0), 0u);
  EXPECT_TRUE(s_delivered.empty());
  UINTMG_Destroy(m);
}

TEST(NotifyMgrTest, WithoutWidgetLayerAndOnFailedAllocations) {
  // On the heap (no instance), where every allocation that fails is a failure.
  UINotifyMgr *m = nullptr;
  const UINTMG_CreateParam cp = {nullptr};
  ASSERT_EQ(UINTMG_Create(&cp, &m), 0u);
  int widget, anim;
  ASSERT_EQ(UINTMG_AddAnimation(m, (QVAE_Animation)&anim, &widget, 1), 0u);
  const UIWidgetCalls saved = g_UIWidgetCalls;
  // With an empty table the item is still found, so the 5 below comes from the posting call and
  // not from the lookup, which would answer UINTMG_ERR_NOT_FOUND for this code.
  g_UIWidgetCalls = {};
  EXPECT_EQ(UINTMG_CbNotify(m, (QVAE_Animation)&anim, 0x10002, 0, 0), 5u);  // nothing to post to
  g_UIWidgetCalls = saved;
  // The first allocation is the item and the second belongs to the list's push. In both cases the
  // list must still hold just the one animation registered above.
  for (MInt32 n = 1; n <= 2; n++) {
    int more;
    QvTestFailAllocation(n);
    EXPECT_EQ(UINTMG_AddAnimation(m, (QVAE_Animation)&more, &widget, 2), 4u);
    QvTestFailAllocation(0);
    EXPECT_EQ(DMLI_Size(m->items), 1u);
  }
  UINTMG_Destroy(m);
  UINTMG_Destroy(nullptr);
  for (MInt32 n = 1;; n++) {
    QvTestFailAllocation(n);
    // Set to a non-null address in each round, so the null check proves that UINTMG_Create cleared
    // the output before it failed.
    m = (UINotifyMgr *)&cp;
    const MRESULT res = UINTMG_Create(&cp, &m);
    QvTestFailAllocation(0);
    if (res == 0) {
      UINTMG_Destroy(m);
      break;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(m, nullptr);
  }
  EXPECT_EQ(UINTMG_Create(&cp, nullptr), 2u);
}

}  // namespace
