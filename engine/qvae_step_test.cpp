// The frame step on a recording GL layer: the dirty word, the render list build (depth groups,
// folding, culling, growth), the three render units in both modes, drawing with the hooks, frame
// pacing under the test clock, the hit test, the screen rotation and the EGL commands.
#include <gtest/gtest.h>

#include <vector>

#include "engine/qvae_renderloop.h"
#include "engine/qvae_step_testutil.h"
#include "qvui/qvstream.h"
#include "counting_sync.h"

using namespace qvaetest;
using namespace steptest;

namespace {

class StepTest : public ::testing::Test {
 protected:
  void Start(bool async = false) {
    pkg_ = WritePackage(&scene_.model, 1);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(480, 800);
    if (async) p.pSyncProcs = qvtest::CountingSync();
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
    InstallRecorder(f_.e);
    clock_.Install();
  }
  void TearDown() override {
    clock_.Uninstall();
    if (f_.e) f_.e->hGL = nullptr;  // the recorder's context is not the layer's to release
    f_.Destroy();
    if (stream_) MStreamClose(stream_);
    stream_ = nullptr;
    qvtest::g_sync = qvtest::SyncCounts{};
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, id, &o), 0u) << id;
    return o;
  }
  MRESULT Step() { return f_.vt->DoStep(f_.e); }
  std::vector<QVAE_ObjectRec *> Drawn() { return Rec().drawn; }
  Scene scene_;
  EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  Clock clock_;
};

TEST_F(StepTest, AnUnchangedSceneCostsNothing) {
  Start();
  QVAE_Object a = Make(10), b = Make(11);
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn(), (std::vector<QVAE_ObjectRec *>{a, b}));
  EXPECT_EQ(Rec().presents, 1);
  ResetRecorder();
  // Nothing changed: no build, no GL call at all.
  const QVAE_RenderUnit before = f_.e->units[0];
  EXPECT_EQ(Step(), QVAE_STEP_NOTHING);
  EXPECT_EQ(Rec().makeCurrent + Rec().clears + Rec().cameras + Rec().presents, 0);
  EXPECT_EQ(f_.e->lNextUnit, 1);
  EXPECT_EQ(f_.e->units[0].dwSequence, before.dwSequence);
  // A forced refresh draws again; clearing the word cancels it.
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  EXPECT_EQ(Step(), 0u);
  f_.e->dwDirty = QVAE_DIRTY_REFRESH;
  f_.e->dwDirty = 0;
  EXPECT_EQ(Step(), QVAE_STEP_NOTHING);
}

TEST_F(StepTest, RefusesWithoutEngineOrLayer) {
  Start();
  EXPECT_EQ(f_.vt->DoStep(nullptr), 2u);
  EXPECT_EQ(f_.vt->DoStep_C(nullptr), 2u);
  EXPECT_EQ(f_.vt->DoStep_R(nullptr), 2u);
  f_.e->hGL = nullptr;
  Make(10);
  EXPECT_EQ(Step(), 2u);
  EXPECT_EQ(f_.vt->DoStep_C(f_.e), 2u);
  EXPECT_EQ(f_.vt->DoStep_R(f_.e), 2u);
  // The change is still to be drawn once there is a layer.
  InstallRecorder(f_.e);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(StepTest, RenderItemsCarryTheObjectsState) {
  Start();
  QVAE_Object a = Make(10), b = Make(11), s = Make(12), c = Make(13), hidden = Make(14);
  hidden->lVisible = 0;
  a->fOffset2DX = 2.5f;
  a->fOffset2DY = -2.5f;
  a->texOffset[0] = 0.25f;
  a->colorOffset[0] = -0.25f;
  a->colorOneShot[1] = 0.5f;
  a->lColorDirty = 1;
  a->oneShot.fTransX = 30.0f;
  a->persistent.fScaleX = 2.0f;
  a->lTransformDirty = 1;
  ASSERT_EQ(Step(), 0u);
  ASSERT_EQ(Rec().items.size(), 4u);
  EXPECT_EQ(f_.e->lRenderItemCount, 4);
  // Depth groups count the changes of projection mode between visible objects.
  const MInt32 groups[4] = {1, 1, 2, 3};
  const QVAE_ObjectRec *order[4] = {a, b, s, c};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Rec().items[i].pObject, order[i]);
    EXPECT_EQ(Rec().items[i].lDepthGroup, groups[i]) << i;
  }
  const QVAE_RenderItem &it = Rec().items[0];
  EXPECT_EQ(it.lOffsetX, 3);
  EXPECT_EQ(it.lOffsetY, -3);
  EXPECT_FLOAT_EQ(it.texOffset[0], 0.25f);
  EXPECT_FLOAT_EQ(a->texOffset[0], 0.0f);  // reset after the copy
  EXPECT_FLOAT_EQ(it.color[0], 0.75f);
  EXPECT_FLOAT_EQ(it.color[1], 0.5f);
  EXPECT_FLOAT_EQ(a->colorOneShot[1], 0.0f);
  // World: base (+) persistent (+) one-shot; the one-shot is consumed.
  EXPECT_FLOAT_EQ(it.model.m[0], 2.0f);
  EXPECT_FLOAT_EQ(it.model.m[12], 30.0f);
  EXPECT_FLOAT_EQ(a->oneShot.fTransX, 0.0f);
  // The bounding radius follows the world scales: farthest offset (100, 50, 0) scaled by 2 in x.
  EXPECT_NEAR(it.fBoundRadius, sqrtf(200.0f * 200.0f + 50.0f * 50.0f), 1e-3f);
  // Camera from the camera node's world matrix: eye (0, 0, 1000) looking at the origin.
  EXPECT_NEAR(it.eye.z, 1000.0f, 1e-3f);
  EXPECT_NEAR(it.target.z, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(it.fFieldOfView, 2.0f * atanf(0.5f));
}

TEST_F(StepTest, CulledItemsAreNotDrawnButCounted) {
  Start();
  QVAE_Object in = Make(10), out = Make(11);
  out->base.fTransX = 1000.0f;  // centre at x 1000, radius about 112
  out->lTransformDirty = 1;
  Rec().cullX = 500.0f;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn(), (std::vector<QVAE_ObjectRec *>{in}));
  EXPECT_EQ(f_.e->lRenderItemCount, 2);
  EXPECT_EQ(Rec().cameras, 2);
  // A sphere that only touches the plane is kept; culling off draws everything.
  out->base.fTransX = 500.0f + 100.0f;
  out->lTransformDirty = 1;
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ResetRecorder();
  Rec().cullX = 500.0f;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 2u);
  out->base.fTransX = 1000.0f;
  out->lTransformDirty = 1;
  f_.e->lCulling = 0;
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ResetRecorder();
  Rec().cullX = 500.0f;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(StepTest, ItemsOfUseTypeTwoAreNeitherDrawnNorGivenACamera) {
  Start();
  Make(10);
  QVAE_Object b = Make(11);
  b->byUseType = 2;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 1u);
  EXPECT_EQ(Rec().cameras, 1);
}

TEST_F(StepTest, ItemArraysGrowByFiftyAndAreReused) {
  Start();
  for (int i = 0; i < 51; ++i) Make(10);
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 51u);
  EXPECT_EQ(f_.e->units[0].lCapacity, 100);
  EXPECT_EQ(f_.e->units[0].lItemCount, 51);
  // Each unit's array is reused: after a round of all three units no array grows again.
  for (int k = 0; k < 3; ++k) {
    f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
    ASSERT_EQ(Step(), 0u);
  }
  QvTestFailAllocation(1);
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  EXPECT_EQ(Step(), 0u);
  QvTestFailAllocation(0);
}

TEST_F(StepTest, AFailedBuildKeepsTheChangesForTheNextStep) {
  Start();
  Make(10);
  QvTestFailAllocation(1);  // the working array's first growth
  EXPECT_EQ(Step(), 4u);
  QvTestFailAllocation(0);
  EXPECT_NE(f_.e->dwDirty, 0u);
  EXPECT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(StepTest, UnitsGoRoundRobinAndTheNewestReadyOneIsDrawn) {
  Start();
  Make(10);
  for (int k = 0; k < 4; ++k) {
    clock_.now += 16;
    f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
    ASSERT_EQ(Step(), 0u);
    const QVAE_RenderUnit &u = f_.e->units[k % 3];
    EXPECT_EQ(u.byState, QVAE_UNIT_DRAWN);
    EXPECT_EQ(f_.e->lNextUnit, (k + 1) % 3);
  }
  EXPECT_EQ(f_.e->lFramesDrawn, 4);
}

TEST_F(StepTest, ComputeAndDrawSplitTheStep) {
  Start();
  QVAE_Object a = Make(10);
  ASSERT_EQ(f_.vt->DoStep_C(f_.e), 0u);
  EXPECT_EQ(Rec().presents, 0);
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_READY);
  EXPECT_EQ(f_.vt->DoStep_C(f_.e), QVAE_STEP_NOTHING);
  ASSERT_EQ(f_.vt->DoStep_R(f_.e), 0u);
  EXPECT_EQ(Drawn(), (std::vector<QVAE_ObjectRec *>{a}));
  // Nothing ready: the newest drawn unit again.
  ASSERT_EQ(f_.vt->DoStep_R(f_.e), 0u);
  EXPECT_EQ(Rec().presents, 2);
  // DoStep_C ignores a pending surface release; DoStep does not build then.
  f_.e->byEGLCommand = QVAE_EGL_RELEASE_SURFACE;
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  EXPECT_EQ(Step(), QVAE_STEP_NOTHING);
  EXPECT_EQ(f_.vt->DoStep_C(f_.e), 0u);
  f_.e->byEGLCommand = 0;
}

TEST_F(StepTest, DrawingWithNoUnitDoesNothing) {
  Start();
  EXPECT_EQ(f_.vt->DoStep_R(f_.e), 0u);
  EXPECT_EQ(Rec().presents, 0);
}

MInt32 g_postDraw[3];
MRESULT PostDraw(MVoid *user, MInt32 a, MInt32 b) {
  g_postDraw[0] = *static_cast<MInt32 *>(user);
  g_postDraw[1] = a;
  g_postDraw[2] = b;
  return 0;
}
MUInt32 g_timed = 0;
MFloat g_timedF = 0;
MRESULT Timed(MVoid *, MUInt32 elapsed, MFloat f) {
  g_timed = elapsed;
  g_timedF = f;
  return 0;
}

TEST_F(StepTest, HooksRunAfterTheItemsBeforeThePresent) {
  Start();
  Make(10);
  MInt32 user = 42;
  f_.e->pPostDrawUser = &user;
  f_.e->fnPostDraw = PostDraw;
  f_.e->fnTimedHook = Timed;
  f_.e->lTimedHookEnabled = 1;
  f_.e->dwTimedHookStart = clock_.now - 250;
  g_postDraw[0] = g_postDraw[1] = g_postDraw[2] = -1;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(g_postDraw[0], 42);
  EXPECT_EQ(g_postDraw[1], 0);
  EXPECT_EQ(g_postDraw[2], 0);
  EXPECT_EQ(g_timed, 250u);
  EXPECT_FLOAT_EQ(g_timedF, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Asynchronous mode without a render loop thread: the units, the dirty word and the locks.

TEST_F(StepTest, AsyncStepWaitsForTheReadyUnitAndKeepsTheChange) {
  Start(true);
  QVAE_Object a = Make(10);
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Rec().presents, 0);  // the render loop draws
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_READY);
  // A change while the frame still waits: 0x10002, and the change is not lost.
  ASSERT_EQ(f_.vt->MoveObject(f_.e, a, 1), 0u);
  a->base.fTransX = 77.0f;
  a->lTransformDirty = 1;
  const MDWord dirty = f_.e->dwDirty;
  EXPECT_EQ(Step(), QVAE_STEP_NOT_DRAWN);
  EXPECT_EQ(f_.e->dwDirty, dirty);
  EXPECT_EQ(f_.e->lNextUnit, 1);
  // The loop takes the unit; the next step builds the change.
  f_.e->units[0].byState = QVAE_UNIT_DRAWN;
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(f_.e->units[1].byState, QVAE_UNIT_READY);
  EXPECT_FLOAT_EQ(f_.e->units[1].pItems[0].model.m[12], 77.0f);
  EXPECT_EQ(f_.vt->DoStep_R(f_.e), 5u);
  EXPECT_EQ(qvtest::g_sync.locks, qvtest::g_sync.unlocks);
}

TEST_F(StepTest, DestroyingAnObjectFreesTheUnitsThatHoldIt) {
  Start();
  QVAE_Object a = Make(10), b = Make(11);
  ASSERT_EQ(Step(), 0u);  // unit 0 drawn, holds a and b
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ASSERT_EQ(f_.vt->DoStep_C(f_.e), 0u);  // unit 1 ready, holds a and b
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, a), 0u);
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_FREE);
  EXPECT_EQ(f_.e->units[1].byState, QVAE_UNIT_FREE);
  ResetRecorder();
  // Nothing that pointed at the object can be drawn again; the next step draws b alone.
  EXPECT_EQ(f_.vt->DoStep_R(f_.e), 0u);
  EXPECT_TRUE(Drawn().empty());
  ASSERT_EQ(Step(), 0u);
  EXPECT_EQ(Drawn(), (std::vector<QVAE_ObjectRec *>{b}));
}

TEST_F(StepTest, ChangingAnObjectsProgramFreesTheUnitsThatHoldItsVariables) {
  Start();
  QVAE_Object a = Make(10);
  ASSERT_EQ(Step(), 0u);  // unit 0 drawn, its item points at a's variable table
  MInt32 key = 9;
  ASSERT_EQ(f_.vt->SetObjectProp(f_.e, a, 0x1035, &key, sizeof(key)), 0u);
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_FREE);
}

TEST_F(StepTest, DetachingAResourceFreesEveryUnit) {
  Start();
  QVAE_Object a = Make(10);
  ASSERT_EQ(Step(), 0u);
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, a), 0u);
  ASSERT_EQ(Step(), 0u);  // an empty frame, drawn
  ASSERT_EQ(f_.vt->DetachRes(f_.e, res_), 0u);
  for (const QVAE_RenderUnit &u : f_.e->units) EXPECT_EQ(u.byState, QVAE_UNIT_FREE);
}

// ---------------------------------------------------------------------------------------------
// Frame pacing.

class PacingTest : public StepTest {
 protected:
  // One frame that took ms milliseconds; returns the sleep.
  MUInt32 Frame(MUInt32 ms) {
    const MUInt32 start = clock_.now;
    clock_.now += ms;
    QVAE_MaxFPSLimit(f_.e, start);
    return f_.e->pacing.dwLastSleep;
  }
};

TEST_F(PacingTest, AdaptiveModeMeasuresTwentyFiveFramesFirst) {
  Start();
  for (int i = 0; i < 24; ++i) EXPECT_EQ(Frame(10), 0u) << i;
  EXPECT_TRUE(clock_.sleeps.empty());
  EXPECT_EQ(f_.e->pacing.dwSum, 0xFFFFFFFFu);
  // The 25th: mean 10, target 11.5 -> clamped to 15; sleeps 5.
  EXPECT_EQ(Frame(10), 5u);
  EXPECT_EQ(f_.e->pacing.dwSum, 250u);
  EXPECT_EQ(f_.e->pacing.dwTarget, 15u);
  EXPECT_EQ(clock_.sleeps, (std::vector<MUInt32>{5}));
}

TEST_F(PacingTest, TargetsFollowTheMeanWithinTheLimits) {
  struct Row {
    MUInt32 frame;
    MUInt32 target;
  };
  const Row rows[] = {{10, 15}, {20, 23}, {40, 46}, {100, 70}};
  for (const Row &r : rows) {
    Start();
    for (int i = 0; i < 25; ++i) Frame(r.frame);
    EXPECT_EQ(f_.e->pacing.dwTarget, r.target) << r.frame;
    TearDown();
  }
}

TEST_F(PacingTest, TheTargetMovesOnlyOutsideItsBand) {
  Start();
  for (int i = 0; i < 25; ++i) Frame(40);
  ASSERT_EQ(f_.e->pacing.dwTarget, 46u);
  // Mean 41.2: inside [46 / 1.3225, 46]: unchanged.
  Frame(70);
  EXPECT_EQ(f_.e->pacing.dwSum, 1030u);
  EXPECT_EQ(f_.e->pacing.dwTarget, 46u);
  // Means up to the target keep it (46.0 after two frames of 100 ms); above it, it follows
  // (48.4 -> 55).
  Frame(100);
  Frame(100);
  EXPECT_EQ(f_.e->pacing.dwTarget, 46u);
  Frame(100);
  EXPECT_EQ(f_.e->pacing.dwSum, 1210u);
  EXPECT_EQ(f_.e->pacing.dwTarget, 55u);
  // Means below target / 1.15 / 1.15 pull it down step by step while the ring fills with 20 ms
  // frames; it stops at 26, whose band (19.66 .. 26) holds the final mean of 20.
  for (int i = 0; i < 25; ++i) Frame(20);
  EXPECT_EQ(f_.e->pacing.dwTarget, 26u);
}

TEST_F(PacingTest, FixedModeSleepsToTheStoredTarget) {
  Start();
  f_.e->pacing.lMode = 0;
  f_.e->pacing.dwTarget = 33;
  EXPECT_EQ(Frame(10), 23u);
  EXPECT_EQ(Frame(40), 0u);
  f_.e->pacing.dwTarget = 0;
  EXPECT_EQ(Frame(0), 0u);
  EXPECT_EQ(clock_.sleeps, (std::vector<MUInt32>{23}));
}

TEST_F(PacingTest, SynchronousDrawsPaceFromTheStepsTimeStamp) {
  Start();
  f_.e->pacing.lMode = 0;
  f_.e->pacing.dwTarget = 30;
  Make(10);
  ASSERT_EQ(Step(), 0u);
  // Drawing took no time on the test clock: a whole frame of sleep.
  EXPECT_EQ(clock_.sleeps, (std::vector<MUInt32>{30}));
}

// ---------------------------------------------------------------------------------------------
// Hit test and screen rotation.

TEST_F(StepTest, HitTestBuildsWithoutCommitAndFlipsY) {
  Start(true);
  QVAE_Object a = Make(10), b = Make(11), c = Make(12);
  b->byUseType = 1;  // not hit-tested
  a->oneShot.fTransX = 50.0f;
  a->lTransformDirty = 1;
  Rec().hitResult = c;
  const MPOINT pt = {10, 100};
  QVAE_Object hit = nullptr;
  ASSERT_EQ(f_.vt->HitTest(f_.e, &pt, &hit), 0u);
  EXPECT_EQ(hit, c);
  EXPECT_EQ(Rec().hitPoint.x, 10);
  EXPECT_EQ(Rec().hitPoint.y, 700);
  ASSERT_EQ(Rec().hitItems.size(), 2u);
  EXPECT_EQ(Rec().hitItems[0].pObject, a);
  EXPECT_EQ(Rec().hitItems[1].pObject, c);
  EXPECT_FLOAT_EQ(Rec().hitItems[0].fEyeSign, 0.0f);
  // Nothing was folded: the one-shot delta is still there for the next step.
  EXPECT_FLOAT_EQ(a->oneShot.fTransX, 50.0f);
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_DRAWN);
  EXPECT_EQ(qvtest::g_sync.locks, qvtest::g_sync.unlocks);
  // A failing hit pass is returned, with the mutex released.
  Rec().hitProcessResult = 0x8011;
  EXPECT_EQ(f_.vt->HitTest(f_.e, &pt, &hit), 0x8011u);
  EXPECT_EQ(qvtest::g_sync.locks, qvtest::g_sync.unlocks);
  EXPECT_EQ(f_.vt->HitTest(f_.e, nullptr, &hit), 2u);
  EXPECT_EQ(f_.vt->HitTest(f_.e, &pt, nullptr), 2u);
  f_.e->hGL = nullptr;
  EXPECT_EQ(f_.vt->HitTest(f_.e, &pt, &hit), 2u);
  EXPECT_EQ(qvtest::g_sync.locks, qvtest::g_sync.unlocks);
}

TEST_F(StepTest, ScreenRotateReplacesBothViewports) {
  Start(true);
  const QVAE_ScreenInfo flat = {{0, 100, 800, 100}, 2.0f, 2.0f};
  f_.e->dwDirty = 0;
  EXPECT_EQ(f_.vt->ScreenRotate(f_.e, &flat), QVAE_ERR_SCREEN_RECT);
  EXPECT_EQ(f_.e->viewport[3], 800);
  EXPECT_EQ(f_.e->dwDirty, 0u);
  const QVAE_ScreenInfo land = {{0, 0, 800, 480}, 0.5f, 0.75f};
  ASSERT_EQ(f_.vt->ScreenRotate(f_.e, &land), 0u);
  EXPECT_EQ(f_.e->viewport[2], 800);
  EXPECT_EQ(f_.e->viewport[3], 480);
  const MInt32 glv[4] = {0, 480, 800, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f_.e->hGL->viewport[i], glv[i]);
  EXPECT_FLOAT_EQ(f_.e->fXRatio, 0.5f);
  EXPECT_FLOAT_EQ(f_.e->fYRatio, 0.75f);
  EXPECT_EQ(f_.e->dwDirty, QVAE_DIRTY_SCREEN_ROTATE);
  EXPECT_EQ(f_.vt->ScreenRotate(f_.e, nullptr), 2u);
  EXPECT_EQ(f_.vt->ScreenRotate(nullptr, &land), 2u);
  f_.e->hGL = nullptr;
  EXPECT_EQ(f_.vt->ScreenRotate(f_.e, &land), 5u);
  EXPECT_EQ(qvtest::g_sync.locks, qvtest::g_sync.unlocks);
}

// ---------------------------------------------------------------------------------------------
// EGL commands in the synchronous mode.

TEST_F(StepTest, EGLCommandsFreeUnitsAsTheyShould) {
  Start();
  Make(10);
  ASSERT_EQ(Step(), 0u);  // unit 0 drawn
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ASSERT_EQ(f_.vt->DoStep_C(f_.e), 0u);  // unit 1 ready
  ASSERT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE), 0u);
  EXPECT_EQ(Rec().states, (std::vector<MInt32>{QVGL_CMD_RELEASE_SURFACE}));
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_DRAWN);
  EXPECT_EQ(f_.e->units[1].byState, QVAE_UNIT_FREE);
  EXPECT_EQ(f_.e->byEGLCommand, 0);
  ASSERT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RESTORE_SURFACE), 0u);
  ASSERT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RECREATE), 0u);
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_FREE);
  EXPECT_EQ(Rec().states, (std::vector<MInt32>{0, 1, 14}));
  // A failing command stays set; later posts are refused.
  Rec().stateResult = 0x8009;
  EXPECT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RESTORE_SURFACE), 0x8009u);
  EXPECT_EQ(f_.e->byEGLCommand, QVAE_EGL_RESTORE_SURFACE);
  EXPECT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE), 5u);
  f_.e->byEGLCommand = 0;
  f_.e->hGL = nullptr;
  EXPECT_EQ(QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE), 5u);
  EXPECT_EQ(QVGL_QVAE_Run(f_.e), 2u);  // the synchronous mode has no render loop
  EXPECT_EQ(QVGL_QVAE_Run(nullptr), 2u);
}

}  // namespace
