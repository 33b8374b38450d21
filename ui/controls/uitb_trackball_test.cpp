#include "ui/controls/uitb_trackball.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "test_clock.h"

namespace {

// Maximum speed 8000, minimum speed 1000 (becomes 333), deceleration 2000.
UITB_PARAM Param(MLong start, MLong outerMin, MLong outerMax, MLong innerMin, MLong innerMax,
                 MLong step = 0, MLong snap = 0) {
  return UITB_PARAM{nullptr, start, outerMin, outerMax, innerMin, innerMax,
                    8000,    1000,  2000,     {0, 0},   step,     snap};
}

class TrackballTest : public ::testing::Test {
 protected:
  void Make(const UITB_PARAM &p) {
    if (tb_) UITB_Destroy(tb_);
    ASSERT_EQ(UITB_Create(&p, &tb_), MERR_NONE);
  }
  void TearDown() override { EXPECT_EQ(UITB_Destroy(tb_), MERR_NONE); }

  // One frame: 16 or 17 ms later, a step; the position never leaves the outer range.
  void Frame() {
    clock_.Advance((frames_++ % 2) ? 17 : 16);
    UITB_DoStep(tb_);
    MLong omin, omax;
    UITB_GetLimit(tb_, &omin, &omax, nullptr, nullptr);
    EXPECT_GE(UITB_GetPos(tb_), omin);
    EXPECT_LE(UITB_GetPos(tb_), omax);
    const MLong s = UITB_GetState(tb_);
    if (states_.empty() || states_.back() != s) {
      states_.push_back(s);
      entered_.push_back(clock_.Now());
    }
  }
  // Frames until the trackball is static; the time it took.
  MDWord Settle(int maxFrames = 2000) {
    const MDWord start = clock_.Now();
    for (int i = 0; i < maxFrames && !UITB_IsStatic(tb_); i++) Frame();
    EXPECT_TRUE(UITB_IsStatic(tb_)) << "still moving, state " << UITB_GetState(tb_);
    return clock_.Now() - start;
  }
  // The states passed since the last call, in order.
  std::vector<MLong> States() {
    std::vector<MLong> s = states_;
    states_.clear();
    entered_.clear();
    return s;
  }
  void Drag(MLong finger) {
    EXPECT_EQ(UITB_Drag(tb_, finger), MERR_NONE);
    Frame();
  }

  TestClock clock_{0xFFFFFC00u};  // the clock wraps a second into every test
  UITB_TRACKBALL *tb_ = nullptr;
  int frames_ = 0;
  std::vector<MLong> states_;
  std::vector<MDWord> entered_;
};

using V = std::vector<MLong>;

TEST_F(TrackballTest, ASlowReleaseStopsAndTheNextFrameSettles) {
  // At rest inside the range.
  Make(Param(500, 0, 1000, 0, 1000));
  UITB_DragBegin(tb_);
  EXPECT_EQ(UITB_TouchDrop(tb_, 100), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STOPPED);
  Frame();
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STILL);
  // Off a step with snapping on: a snap.
  Make(Param(230, 0, 1000, 0, 1000, 100, 1));
  UITB_DragBegin(tb_);
  EXPECT_EQ(UITB_Flick(tb_, -100), MERR_NONE);
  Frame();
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_SNAPPING);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 200);
  // Past the inner range: a bounce.
  Make(Param(1000, 0, 1200, 0, 1000));
  UITB_DragBegin(tb_);
  Drag(0);
  Drag(100);
  EXPECT_EQ(UITB_GetPos(tb_), 1100);
  EXPECT_EQ(UITB_TouchDrop(tb_, 5000), MERR_NONE);  // outside: stops whatever the speed
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STOPPED);
  Frame();
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_BOUNCE);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 1000);
  // Faster than 100 units per second: a motion.
  Make(Param(500, 0, 1000, 0, 1000));
  EXPECT_EQ(UITB_TouchDrop(tb_, -101), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_COASTING);
}

TEST_F(TrackballTest, DragsPastTheInnerRangeMoveAtHalfTheFingersSpeed) {
  Make(Param(1000, -200, 1200, 0, 1000));
  ASSERT_EQ(UITB_DragBegin(tb_), MERR_NONE);
  // The finger's move: at most 800 units a frame as the trace catches up, halved outside.
  const struct {
    MLong finger, position;
  } steps[] = {{500, 1000},  {600, 1100}, {700, 1150}, {690, 1145},   {1000, 1200},
               {1300, 1200}, {-900, 800}, {-900, 0},   {-1700, -200}, {-1750, -200}};
  for (const auto &s : steps) {
    Drag(s.finger);
    EXPECT_EQ(UITB_GetPos(tb_), s.position) << s.finger;
  }
  // The drag end follows the finger once more, then the trackball bounces back.
  EXPECT_EQ(UITB_Drag(tb_, -1500), MERR_NONE);
  EXPECT_EQ(UITB_DragEnd(tb_), MERR_NONE);
  EXPECT_EQ(UITB_GetPos(tb_), -75);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STOPPED);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 0);
}

TEST_F(TrackballTest, AFlickPastTheEdgeOvershootsThenBouncesExactlyOntoIt) {
  Make(Param(900, -300, 1300, 0, 1000));
  ASSERT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_COASTING);
  Frame();
  const MDWord start = clock_.Now();
  const MDWord took = Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 1000);
  const std::vector<MDWord> at = entered_;
  const V s = States();
  ASSERT_EQ(s, (V{UITB_STATE_COASTING, UITB_STATE_OVERSHOOT, UITB_STATE_STOPPED, UITB_STATE_BOUNCE,
                  UITB_STATE_STOPPED, UITB_STATE_STILL}));
  EXPECT_GE(at[2] - at[1], 100u);  // the overshoot runs 100 ms
  EXPECT_LE(at[2] - at[1], 117u);
  EXPECT_GE(at[4] - at[3], 400u);  // the bounce 400 ms
  EXPECT_LE(at[4] - at[3], 417u);
  EXPECT_LT(took, 700u);
  (void)start;
}

TEST_F(TrackballTest, ASlowerSecondFlickKeepsTheMotionAndAddsAnEighthOfTheMaximum) {
  Make(Param(0, -100000, 100000, -100000, 100000));
  const MLong locus[2] = {0, 0};
  ASSERT_EQ(UITB_SetLocus(tb_, UITB_LOCUS_FTF, locus), MERR_NONE);
  const struct {
    MLong flick, speed;
  } flicks[] = {
      {4000, 4000},                  // a first flick
      {1000, 5000},                  // slower, same direction: 4000 + 8000 / 8
      {6000, 6000},                  // faster: its own speed
      {-1000, -1000},                // the other way: its own speed
      {-500, -2000},                 // slower the same way again
      {7900, 7900},   {7500, 8000},  // clamped to the maximum
  };
  for (const auto &f : flicks) {
    ASSERT_EQ(UITB_Flick(tb_, f.flick), MERR_NONE);
    Frame();
    EXPECT_EQ(UITB_GetSpeed(tb_), f.speed) << f.flick;
  }
}

TEST_F(TrackballTest, SnapsToTheNearestStepTiesTowardZero) {
  const struct {
    MLong from, to;
  } cases[] = {{230, 200},   {250, 200}, {-250, -200}, {-230, -200}, {270, 300},
               {-270, -300}, {299, 300}, {-1, 0},      {40, 0}};
  for (const auto &c : cases) {
    Make(Param(c.from, -1000, 1000, -1000, 1000, 100, 1));
    // A drag that ends without moving leaves the trackball to settle.
    UITB_DragBegin(tb_);
    UITB_DragEnd(tb_);
    Frame();
    EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_SNAPPING) << c.from;
    const MDWord took = Settle();
    EXPECT_EQ(UITB_GetPos(tb_), c.to) << c.from;
    EXPECT_LE(took, 200u) << c.from;  // at the minimum speed of 333 units per second at most
  }
  // On a step already: nothing to do.
  Make(Param(300, -1000, 1000, -1000, 1000, 100, 1));
  UITB_DragBegin(tb_);
  UITB_DragEnd(tb_);
  Frame();
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STILL);
  // UITB_Auto snaps from rest, at the minimum speed toward the nearer step.
  Make(Param(250, -1000, 1000, -1000, 1000, 100, 1));
  EXPECT_EQ(UITB_Auto(tb_), MERR_NONE);
  EXPECT_EQ(UITB_GetSpeed(tb_), -333);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 200);
}

TEST_F(TrackballTest, TheLocusPicksTheDropModel) {
  // Speed after one 16 ms frame of a 3000 units-per-second flick, by locus.
  MFloat half = 0.5f;
  MLong unidec[2] = {4000, 0};
  memcpy(&unidec[1], &half, sizeof(half));
  const MLong none[2] = {0, 0};
  Make(Param(0, -100000, 100000, -100000, 100000));
  ASSERT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
  Frame();
  EXPECT_EQ(UITB_GetSpeed(tb_), 2999);  // FPF: the cosine has begun to fall
  ASSERT_EQ(UITB_SetLocus(tb_, UITB_LOCUS_FTF, none), MERR_NONE);
  EXPECT_EQ(UITB_SetLocus(tb_, 4, none), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_SetLocus(tb_, 0, none), MERR_INVALID_PARAM);
  ASSERT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
  Frame();
  EXPECT_EQ(UITB_GetSpeed(tb_), 3000);  // FTF: still its start speed
  ASSERT_EQ(UITB_SetLocus(tb_, UITB_LOCUS_UNIDEC, unidec), MERR_NONE);
  ASSERT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
  Frame();
  EXPECT_NEAR(UITB_GetSpeed(tb_), 1500 - 64, 1);  // half the speed, 4000 units/s^2 for 16 ms
  EXPECT_EQ(UITB_SetLocus(tb_, UITB_LOCUS_UNIDEC, nullptr), MERR_INVALID_PARAM);
}

TEST_F(TrackballTest, StepModeMovesByWholeSteps) {
  Make(Param(200, -1000, 1000, -1000, 1000, 100, 1));
  ASSERT_EQ(UITB_SetMode(tb_, UITB_MODE_STEP), MERR_NONE);
  // A flick with no pending steps: from a boundary, one whole step within 450 ms.
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_SNAPPING);
  EXPECT_LE(Settle(), 450u + 34u);
  EXPECT_EQ(UITB_GetPos(tb_), 300);
  // Off a boundary: to the next one in the flick's direction.
  UITB_SetPos(tb_, 230);
  ASSERT_EQ(UITB_Flick(tb_, -500), MERR_NONE);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 200);
  // A second flick the same way during the snap: a step move, then a snap onto a step.
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);
  Frame();
  Frame();
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STEP_MOVE);
  States();
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_) % 100, 0);
  EXPECT_GE(UITB_GetPos(tb_), 400);
  EXPECT_EQ(States(),
            (V{UITB_STATE_STEP_MOVE, UITB_STATE_SNAPPING, UITB_STATE_STOPPED, UITB_STATE_STILL}));
  // A release with a speed snaps the same way; at speed 0 toward the nearer step.
  UITB_SetPos(tb_, 460);
  ASSERT_EQ(UITB_TouchDrop(tb_, 0), MERR_NONE);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 500);
}

TEST_F(TrackballTest, StepModeDragsAcrossABoundaryUsePendingSteps) {
  Make(Param(200, -1000, 1000, -1000, 1000, 100, 1));
  UITB_SetMode(tb_, UITB_MODE_STEP);
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);  // one step pending
  Frame();
  ASSERT_EQ(UITB_DragBegin(tb_), MERR_NONE);
  Drag(0);
  Drag(150);  // crosses 300
  EXPECT_GT(UITB_GetPos(tb_), 300);
  UITB_DragEnd(tb_);
  // No step pending any more: the flick snaps instead of moving a further step.
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_SNAPPING);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 400);
}

TEST_F(TrackballTest, StepModeOvershootsAndBouncesOutsideTheRange) {
  Make(Param(1000, -1300, 1300, -1000, 1000, 100, 1));
  UITB_SetMode(tb_, UITB_MODE_STEP);
  UITB_DragBegin(tb_);
  Drag(0);
  Drag(100);
  EXPECT_EQ(UITB_GetPos(tb_), 1100);
  UITB_DragEnd(tb_);
  ASSERT_EQ(UITB_TouchDrop(tb_, 2000), MERR_NONE);  // outward: the overshoot
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_OVERSHOOT);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 1000);
  // Inward, or with no speed: the bounce.
  UITB_DragBegin(tb_);
  Drag(0);
  Drag(100);
  UITB_DragEnd(tb_);
  ASSERT_EQ(UITB_TouchDrop(tb_, -2000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_BOUNCE);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 1000);
}

TEST_F(TrackballTest, AMinimumSpeedOf0StillSnapsOntoAStep) {
  for (MLong mode : {UITB_MODE_NORMAL, UITB_MODE_STEP}) {
    UITB_PARAM p = Param(230, -1000, 1000, -1000, 1000, 100, 1);
    p.lMinSpeed = 0;
    Make(p);
    UITB_SetMode(tb_, mode);
    UITB_DragBegin(tb_);
    UITB_DragEnd(tb_);
    const MDWord took = Settle(100);
    EXPECT_EQ(UITB_GetPos(tb_), 200) << mode;
    EXPECT_LE(took, 450u + 50u) << mode;
  }
  // The same after UITB_SetMinSpeed(0), from UITB_Auto.
  Make(Param(-260, -1000, 1000, -1000, 1000, 100, 1));
  UITB_SetMinSpeed(tb_, 0);
  UITB_Auto(tb_);
  Settle(100);
  EXPECT_EQ(UITB_GetPos(tb_), -300);
}

TEST_F(TrackballTest, WithoutStepsASnapSettlesAtRest) {
  for (MLong step : {0, 1, -1}) {
    // State 8 with snapping on.
    Make(Param(237, -1000, 1000, -1000, 1000, step, 1));
    EXPECT_EQ(UITB_GetStepIndex(tb_), 0);
    UITB_DragBegin(tb_);
    UITB_DragEnd(tb_);
    Frame();
    EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STILL) << step;
    // UITB_Auto.
    EXPECT_EQ(UITB_Auto(tb_), MERR_NONE);
    Settle(3);
    EXPECT_EQ(UITB_GetPos(tb_), 237);
    // UITB_SlowStop in flight.
    ASSERT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
    Frame();
    EXPECT_EQ(UITB_SlowStop(tb_), MERR_NONE);
    Settle(3);
    // Step mode.
    UITB_SetMode(tb_, UITB_MODE_STEP);
    EXPECT_EQ(UITB_Flick(tb_, 3000), MERR_NONE);
    EXPECT_EQ(UITB_TouchDrop(tb_, -3000), MERR_NONE);
    Settle(3);
  }
  // A step move whose step was taken away meanwhile.
  Make(Param(200, -1000, 1000, -1000, 1000, 100, 1));
  UITB_SetMode(tb_, UITB_MODE_STEP);
  UITB_Flick(tb_, 2000);
  Frame();
  UITB_SetClip(tb_, 1, 0);
  ASSERT_EQ(UITB_Flick(tb_, 2000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STEP_MOVE);
  Settle(5);
}

TEST_F(TrackballTest, OffsetsCoverTheirDistanceExactly) {
  const struct {
    MLong distance, duration;
  } cases[] = {{100, 300}, {1, 3000}, {3, 2500}, {-250, 500}, {-7, 16}, {999, 1000}};
  for (const auto &c : cases) {
    Make(Param(0, -5000, 5000, -5000, 5000));
    ASSERT_EQ(UITB_Offset(tb_, c.distance, c.duration), MERR_NONE);
    EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_COASTING);
    const MDWord took = Settle();
    EXPECT_EQ(UITB_GetPos(tb_), c.distance) << c.distance << " in " << c.duration;
    EXPECT_LE(took, (MDWord)c.duration + 34u);
  }
  // Without a duration: at once, clamped into the inner range.
  Make(Param(0, -5000, 5000, -100, 100));
  EXPECT_EQ(UITB_Offset(tb_, 60, 0), MERR_NONE);
  EXPECT_EQ(UITB_GetPos(tb_), 60);
  EXPECT_EQ(UITB_Offset(tb_, 60, 0), MERR_NONE);
  EXPECT_EQ(UITB_GetPos(tb_), 100);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STILL);
}

TEST_F(TrackballTest, UniformMotions) {
  Make(Param(0, -5000, 5000, -5000, 5000));
  ASSERT_EQ(UITB_UniformOffset(tb_, 50, 1000), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_UNIFORM);
  EXPECT_EQ(UITB_GetSpeed(tb_), 1000);
  const MDWord took = Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 50);
  EXPECT_LE(took, 50u + 34u);
  // Without a distance it ends at its first frame.
  ASSERT_EQ(UITB_Uniform(tb_, 500), MERR_NONE);
  Frame();
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STOPPED);
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), 50);
  // Not while dragging.
  UITB_DragBegin(tb_);
  EXPECT_EQ(UITB_UniformOffset(tb_, 50, 1000), MERR_BAD_STATE);
  EXPECT_EQ(UITB_Uniform(tb_, 500), MERR_BAD_STATE);
  EXPECT_EQ(UITB_Offset(tb_, 50, 100), MERR_BAD_STATE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_DRAGGING);
}

TEST_F(TrackballTest, SlowStopSnapsInTheDirectionOfTheMotion) {
  Make(Param(0, -100000, 100000, -100000, 100000, 100, 1));
  const MLong none[2] = {0, 0};
  UITB_SetLocus(tb_, UITB_LOCUS_FTF, none);
  ASSERT_EQ(UITB_Flick(tb_, -3000), MERR_NONE);
  for (int i = 0; i < 5; i++) Frame();
  const MLong at = UITB_GetPos(tb_);
  ASSERT_EQ(UITB_SlowStop(tb_), MERR_NONE);
  EXPECT_EQ(UITB_SlowStop(tb_), MERR_BAD_STATE);  // snapping now, not in flight
  Settle();
  EXPECT_EQ(UITB_GetPos(tb_), (at / 100 - 1) * 100);
  EXPECT_EQ(UITB_SlowStop(tb_), MERR_BAD_STATE);
  UITB_SetClip(tb_, 0, 100);
  UITB_Flick(tb_, 3000);
  EXPECT_EQ(UITB_SlowStop(tb_), MERR_BAD_STATE);  // snapping off
}

TEST_F(TrackballTest, StepBoundariesAndIndices) {
  Make(Param(0, -100000, 100000, -100000, 100000, 100, 1));
  const struct {
    MLong from, to;
    MBool crossed;
    MLong index, span;
  } spans[] = {{150, 250, 1, -2, -1}, {150, 350, 1, -3, -2}, {250, 150, 1, -2, 1},
               {-50, 50, 1, 0, -1},   {120, 180, 0, -1, 0},  {100, 200, 1, -2, -1},
               {200, 100, 1, -1, 1},  {-150, -350, 1, 3, 2}, {40, 40, 0, 0, 0}};
  for (const auto &s : spans) {
    MLong index = 99, span = 99;
    EXPECT_EQ(UITB_SpanClipIdx(tb_, s.from, s.to, &index, &span), s.crossed) << s.from;
    EXPECT_EQ(index, s.index) << s.from << " -> " << s.to;
    EXPECT_EQ(span, s.span) << s.from << " -> " << s.to;
  }
  const struct {
    MLong position, index;
  } indices[] = {{0, 0}, {49, 0}, {50, -1}, {149, -1}, {150, -2}, {-50, 1}, {-149, 1}, {-151, 2}};
  for (const auto &i : indices) {
    UITB_SetPos(tb_, i.position);
    EXPECT_EQ(UITB_GetStepIndex(tb_), i.index) << i.position;
  }
  UITB_SetClip(tb_, 1, -1);
  MLong index = 99, span = 99;
  EXPECT_EQ(UITB_SpanClipIdx(tb_, 0, 500, &index, &span), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(span, 0);
  EXPECT_EQ(UITB_GetStep(tb_), 1);
}

TEST_F(TrackballTest, SettersAndLimits) {
  UITB_PARAM p = Param(50, -100, 300, 0, 200);
  const struct {
    MLong param, speed;
  } minSpeeds[] = {{200, 200}, {-200, 200}, {332, 332}, {333, 333}, {-400, 333}, {5000, 333}};
  for (const auto &m : minSpeeds) {
    p.lMinSpeed = m.param;
    p.lStep = -100;
    p.lSnap = 1;
    p.lStartPos = 250;
    Make(p);
    EXPECT_EQ(UITB_GetStep(tb_), 100);
    UITB_SetLimit(tb_, -1000, 1000, -1000, 1000);
    UITB_Auto(tb_);  // 250: toward 200 at the minimum speed
    EXPECT_EQ(UITB_GetSpeed(tb_), -m.speed) << m.param;
  }
  Make(Param(50, -100, 300, 0, 200));
  MLong omin, omax, imin, imax;
  EXPECT_EQ(UITB_SetLimit(tb_, 0, 100, 50, 40), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_SetLimit(tb_, 10, 100, 0, 40), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_SetLimit(tb_, 0, 30, 0, 40), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_GetLimit(tb_, &omin, &omax, &imin, &imax), MERR_NONE);
  EXPECT_EQ(V({omin, omax, imin, imax}), V({-100, 300, 0, 200}));
  EXPECT_EQ(UITB_SetLimit(tb_, 0, 100, 10, 40), MERR_NONE);
  EXPECT_EQ(UITB_GetPos(tb_), 40);
  EXPECT_EQ(UITB_SetPos(tb_, -5), MERR_NONE);
  EXPECT_EQ(UITB_GetPos(tb_), 10);
  EXPECT_EQ(UITB_GetLimit(tb_, nullptr, nullptr, nullptr, nullptr), MERR_NONE);
  // Maximum speed by its magnitude.
  UITB_SetLimit(tb_, -100000, 100000, -100000, 100000);
  EXPECT_EQ(UITB_SetMaxSpeed(tb_, -2000), MERR_NONE);
  const MLong none[2] = {0, 0};
  UITB_SetLocus(tb_, UITB_LOCUS_FTF, none);
  UITB_Flick(tb_, 5000);
  Frame();
  EXPECT_EQ(UITB_GetSpeed(tb_), 2000);
  // Stop: still stays still, anything else is stopped.
  EXPECT_EQ(UITB_Stop(tb_), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STOPPED);
  EXPECT_EQ(UITB_GetSpeed(tb_), 0);
  Frame();
  EXPECT_EQ(UITB_Stop(tb_), MERR_NONE);
  EXPECT_EQ(UITB_GetState(tb_), UITB_STATE_STILL);
  EXPECT_EQ(UITB_SetFriction(tb_, -3000), MERR_NONE);
}

TEST(TrackballApi, NullArgumentsAndAllocationFailures) {
  UITB_TRACKBALL *tb = nullptr;
  const UITB_PARAM p = Param(0, -10, 10, -5, 5);
  EXPECT_EQ(UITB_Create(nullptr, &tb), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_Create(&p, nullptr), MERR_INVALID_PARAM);
  for (int n = 1; n <= 3; n++) {
    QvTestFailAllocation(n);
    EXPECT_EQ(UITB_Create(&p, &tb), MERR_NO_MEMORY) << n;
  }
  QvTestFailAllocation(0);
  EXPECT_EQ(tb, nullptr);

  EXPECT_EQ(UITB_Destroy(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_GetPos(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(UITB_GetState(nullptr), -1);
  EXPECT_EQ(UITB_IsStatic(nullptr), 1);
  EXPECT_EQ(UITB_GetStep(nullptr), 0);
  EXPECT_EQ(UITB_GetSpeed(nullptr), 0);
  EXPECT_EQ(UITB_GetStepIndex(nullptr), 0);
  EXPECT_EQ(UITB_SpanClipIdx(nullptr, 0, 1000, nullptr, nullptr), 0);
  const MLong none[2] = {0, 0};
  for (MRESULT r : {UITB_GetLimit(nullptr, nullptr, nullptr, nullptr, nullptr),
                    UITB_SetMaxSpeed(nullptr, 1),
                    UITB_SetMinSpeed(nullptr, 1),
                    UITB_SetFriction(nullptr, 1),
                    UITB_SetClip(nullptr, 1, 1),
                    UITB_SetMode(nullptr, 1),
                    UITB_SetLocus(nullptr, 1, none),
                    UITB_SetLimit(nullptr, 0, 0, 0, 0),
                    UITB_SetPos(nullptr, 0),
                    UITB_Stop(nullptr),
                    UITB_DragBegin(nullptr),
                    UITB_Drag(nullptr, 0),
                    UITB_DragEnd(nullptr),
                    UITB_Flick(nullptr, 0),
                    UITB_TouchDrop(nullptr, 0),
                    UITB_SlowStop(nullptr),
                    UITB_Auto(nullptr),
                    UITB_Offset(nullptr, 0, 0),
                    UITB_UniformOffset(nullptr, 0, 0),
                    UITB_Uniform(nullptr, 0),
                    UITB_DoStep(nullptr)})
    EXPECT_EQ(r, MERR_INVALID_PARAM);

  // A motion whose model cannot be made leaves the trackball stopped.
  ASSERT_EQ(UITB_Create(&p, &tb), MERR_NONE);
  QvTestFailAllocation(1);
  EXPECT_EQ(UITB_Flick(tb, 3000), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  EXPECT_EQ(UITB_GetSpeed(tb), 0);
  EXPECT_EQ(UITB_Destroy(tb), MERR_NONE);
}

}  // namespace
