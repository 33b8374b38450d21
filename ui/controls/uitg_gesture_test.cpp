/*
 * Feeds scripts of host records and clock ticks to the gesture recogniser one step at a time and
 * compares each rewritten record with the expected one. For a script, Feed sets the test clock and
 * builds the record, then Run checks its id, packed parameters, coordinates and dispatch result.
 * Script times are offsets, so one table serves both an ordinary base time and a clock that wraps
 * midway. The recogniser keeps its state from step to step, so the order and spacing of steps
 * matter. Further tests drive it directly for pending state, drag directions, settings and refused
 * arguments.
 */
#include "ui/controls/uitg_gesture.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "test_clock.h"

namespace {

constexpr MDWord kDown = UIMSG_ID_HOST_TOUCH_DOWN, kMove = UIMSG_ID_HOST_TOUCH_MOVE,
                 kUp = UIMSG_ID_HOST_TOUCH_UP, kCancel = UIMSG_ID_HOST_TOUCH_CANCEL;

// The packed pair as the host reads it: y in the high half, x in the low half.
MInt32 P(int64_t x, int64_t y) {
  // Each half keeps its low 16 bits: P(-2100, 0) is 0xF7CC, and INT32_MIN packs as 0. Without the
  // masks a negative x would fill the high half with ones and destroy y.
  return (MInt32)(MDWord)((((uint64_t)y & 0xFFFFu) << 16) | ((uint64_t)x & 0xFFFFu));
}

// The record expected after translation, with the return value. x and y are checked apart from p2
// because the packed point loses the upper 16 bits of each coordinate.
struct Want {
  MDWord id;
  MInt32 p1, p2;
  MLong x, y;
  MBool result;
};

enum Kind {
  kRaw,       // a host record at time t (the clock reads t too)
  kTick,      // the message task's check at time t
  kCheckRaw,  // a host record right after UITG_NeedCheckLongPress
};

// Run alone compares want; tests that call Feed directly leave it empty.
struct Step {
  Kind kind;
  MDWord id;
  MLong x, y;
  MDWord t;  // offset from the scenario's base time
  Want want;
};

// A gesture that keeps the received words (param 2 the packed point).
Want As(MDWord id, MLong x, MLong y) {
  return Want{id, 0, P(x, y), x, y, 1};
}
// A gesture with param 1 (packed speed or offset).
Want With(MDWord id, MInt32 p1, MLong x, MLong y) {
  // For a drag begin p1 is the offset from the down point, so a move from 0 to 20 gives P(20, 0);
  // for a flick or drop it is the speed.
  return Want{id, p1, P(x, y), x, y, 1};
}
// A timed gesture at the down point, out of a tick.
Want AtDown(MDWord id, MLong x, MLong y) {
  // Builds the same fields as As, but marks records whose point comes from the earlier down. A
  // tick carries 0, 0, yet a hold at 10, 10 must report 10, 10.
  return Want{id, 0, P(x, y), x, y, 1};
}
// A record left as it came, with the given result.
Want Raw(MDWord id, MLong x, MLong y, MBool result) {
  // A dropped record must keep its host id and point, so this also catches a rewrite made before
  // the decision to drop.
  return Want{id, 0, P(x, y), x, y, result};
}
const Want kEmpty0 = {0, 0, 0, 0, 0, 0};  // an empty tick, dropped
// An empty tick is still dispatched while a finger is down or a tap waits: a tap released at 80 is
// exactly 300 ms old at 380, which is not yet enough for the single tap.
const Want kEmpty1 = {0, 0, 0, 0, 0, 1};  // an empty tick, dispatched

Step R(MDWord id, MLong x, MLong y, MDWord t, Want w) {
  return Step{kRaw, id, x, y, t, w};
}
Step T(MDWord t, Want w) {
  return Step{kTick, 0, 0, 0, t, w};
}
// Puts a host record where the armed check would otherwise meet a tick; a cancel fed this way must
// still come out as a cancel.
Step C(MDWord id, MLong x, MLong y, MDWord t, Want w) {
  return Step{kCheckRaw, id, x, y, t, w};
}

struct Scenario {
  const char *name;
  std::vector<Step> steps;
};

constexpr MDWord TD = UIMSG_ID_GESTURE_TOUCH_DOWN, REL = UIMSG_ID_GESTURE_RELEASE,
                 DBL = UIMSG_ID_GESTURE_DOUBLE_TOUCH, LP = UIMSG_ID_GESTURE_LONG_PRESS,
                 LPR = UIMSG_ID_GESTURE_LONG_PRESS_RELEASE, DB = UIMSG_ID_GESTURE_DRAG_BEGIN,
                 DR = UIMSG_ID_GESTURE_DRAG, FL = UIMSG_ID_GESTURE_FLICK,
                 DROP = UIMSG_ID_GESTURE_DROP, ST = UIMSG_ID_GESTURE_SINGLE_TAP,
                 CAN = UIMSG_ID_GESTURE_CANCEL, TT = UIMSG_ID_TOUCH_TAP;
// The distance between these two is 4294967295, which wraps to -1 in 32 bits and would look like
// no movement at all.
constexpr MLong kMin = INT32_MIN, kMax = INT32_MAX;

// Speeds are in units per second. A tap released 21 units left after 10 ms gives -2100. In the
// slow drag scripts the speed sample is still the down point at 300 ms: 200 units give 666, while
// 10 units give 33, which is under 300 and becomes 0. The first is a drop because 200 does not
// exceed 300; the next script covers 400 units and flicks. When no time has passed since the down,
// a flick reports 16000, and an offset of 0 counts as negative.
std::vector<Scenario> Scenarios() {
  return {
      {"double touch 20 units away, second release within 300 ms: no single tap",
       {R(kDown, 100, 100, 0, As(TD, 100, 100)), R(kUp, 100, 100, 50, As(REL, 100, 100)),
        R(kDown, 120, 100, 150, As(DBL, 120, 100)), R(kUp, 120, 100, 200, As(REL, 120, 100)),
        T(600, kEmpty0)}},
      {"second down 30 units away is a plain touch down",
       {R(kDown, 100, 100, 0, As(TD, 100, 100)), R(kUp, 100, 100, 50, As(REL, 100, 100)),
        R(kDown, 130, 100, 150, As(TD, 130, 100)), R(kUp, 130, 100, 200, As(REL, 130, 100))}},
      {"single tap on the first idle tick more than 300 ms after the release",
       {R(kDown, 50, 60, 0, As(TD, 50, 60)), R(kUp, 50, 60, 80, As(REL, 50, 60)), T(300, kEmpty1),
        T(380, kEmpty1), T(381, Want{ST, 0, 0, 50, 60, 1}), T(500, kEmpty0)}},
      {"held still: touch taps from 100 ms, a long press every 300 ms",
       {R(kDown, 10, 10, 0, As(TD, 10, 10)), T(50, kEmpty1), T(100, AtDown(TT, 10, 10)),
        T(200, AtDown(TT, 10, 10)), T(300, AtDown(LP, 10, 10)), T(350, kEmpty1),
        T(400, AtDown(TT, 10, 10)), T(600, AtDown(LP, 10, 10)), T(650, kEmpty1),
        R(kUp, 10, 10, 660, As(LPR, 10, 10)), T(1000, kEmpty0)}},
      {"a move of exactly 20 units begins a drag",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 20, 0, 10, With(DB, P(20, 0), 20, 0)),
        R(kMove, 25, 3, 20, As(DR, 25, 3))}},
      {"an up exactly 20 units from the down is a tap, 21 a flick",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kUp, 0, 20, 10, As(REL, 0, 20)),
        R(kDown, 500, 0, 500, As(TD, 500, 0)), R(kUp, 479, 0, 510, With(FL, P(-2100, 0), 479, 0))}},
      {"a move within the radius is a drag message in the pressed state",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 19, -19, 10, As(DR, 19, -19)),
        R(kUp, 20, 0, 20, As(REL, 20, 0))}},
      {"flick at d = 0 reports 16000 by the sign of each offset",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kUp, 50, -50, 0, With(FL, P(16000, -16000), 50, -50)),
        R(kDown, 0, 0, 400, As(TD, 0, 0)),
        R(kUp, -50, 0, 400, With(FL, P(-16000, -16000), -50, 0))}},
      {"a drag resting 500 ms before the release drops with speed 0",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 30, 0, 10, With(DB, P(30, 0), 30, 0)),
        R(kMove, 60, 0, 100, As(DR, 60, 0)), R(kMove, 100, 0, 250, As(DR, 100, 0)),
        R(kUp, 100, 0, 800, With(DROP, 0, 100, 0))}},
      {"release speeds under 300 units per second are 0 on that axis",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 25, 0, 50, With(DB, P(25, 0), 25, 0)),
        R(kMove, 40, 5, 200, As(DR, 40, 5)), R(kUp, 200, 10, 300, With(DROP, P(666, 0), 200, 10))}},
      {"a slow release still flicks when it covered more units than ms since the sample",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 25, 0, 50, With(DB, P(25, 0), 25, 0)),
        R(kMove, 40, 5, 200, As(DR, 40, 5)),
        R(kUp, 400, -200, 300, With(FL, P(1333, -666), 400, -200))}},
      {"a drag released within 100 ms beyond the radius is a flick",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 30, 0, 20, With(DB, P(30, 0), 30, 0)),
        R(kUp, 60, 0, 50, With(FL, P(1200, 0), 60, 0))}},
      {"a drag released within the radius before 300 ms is a tap; at the same ms too",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, 0, 20, 20, With(DB, P(0, 20), 0, 20)),
        R(kUp, 0, 10, 100, As(REL, 0, 10)), R(kDown, 0, 0, 1000, As(TD, 0, 0)),
        R(kMove, 0, 40, 1000, With(DB, P(0, 40), 0, 40)), R(kUp, 0, 40, 1000, As(REL, 0, 40))}},
      {"speeds clamp to 16000",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kMove, -300, 0, 10, With(DB, P(-300, 0), -300, 0)),
        R(kUp, -3000, 0, 20, With(FL, P(-16000, 0), -3000, 0))}},
      {"cancel while pressed, dragging, long-pressed and with the check armed",
       {R(kCancel, 0, 0, 0, Raw(kCancel, 0, 0, 0)), R(kDown, 0, 0, 0, As(TD, 0, 0)),
        R(kCancel, 1, 1, 10, As(CAN, 1, 1)), R(kDown, 0, 0, 100, As(TD, 0, 0)),
        R(kMove, 30, 0, 110, With(DB, P(30, 0), 30, 0)), R(kCancel, 30, 0, 120, As(CAN, 30, 0)),
        R(kDown, 0, 0, 200, As(TD, 0, 0)), T(500, AtDown(LP, 0, 0)),
        R(kCancel, 0, 0, 510, As(CAN, 0, 0)), R(kDown, 0, 0, 600, As(TD, 0, 0)),
        C(kCancel, 0, 0, 610, As(CAN, 0, 0)), R(kUp, 0, 0, 620, Raw(kUp, 0, 0, 0))}},
      {"a second down within 100 ms is dropped, later it is a touch tap",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), R(kDown, 5, 5, 50, Raw(kDown, 5, 5, 0)),
        R(kDown, 5, 5, 100, AtDown(TT, 0, 0))}},
      {"moves and ups while idle are dropped",
       {R(kMove, 5, 5, 0, Raw(kMove, 5, 5, 0)), R(kUp, 5, 5, 10, Raw(kUp, 5, 5, 0))}},
      {"a long press becomes a drag beyond the radius",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), T(300, AtDown(LP, 0, 0)),
        R(kMove, 5, 0, 310, As(DR, 5, 0)), R(kMove, 0, -20, 320, With(DB, P(0, -20), 0, -20)),
        R(kUp, 0, -20, 330, As(REL, 0, -20))}},
      {"a press right after a long-press release within one frame still taps",
       {R(kDown, 0, 0, 0, As(TD, 0, 0)), T(300, AtDown(LP, 0, 0)), T(320, kEmpty1),
        R(kUp, 0, 0, 330, As(LPR, 0, 0)), R(kDown, 0, 0, 335, As(TD, 0, 0)),
        R(kUp, 0, 0, 340, As(REL, 0, 0))}},
      {"extreme coordinates: radius tests and speeds in 64 bits",
       {R(kDown, kMin, 0, 0, As(TD, kMin, 0)), R(kUp, kMax, 0, 10, With(FL, P(16000, 0), kMax, 0)),
        R(kDown, kMax, kMax, 500, As(TD, kMax, kMax)),
        R(kMove, kMax - 100, kMax, 510, With(DB, P(-100, 0), kMax - 100, kMax)),
        R(kUp, kMin, kMax, 520, With(FL, P(-16000, 0), kMin, kMax))}},
  };
}

class GestureTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh recogniser, so no tap or press leaks from one script into the
  // next.
  void SetUp() override { ASSERT_EQ(UITG_Create(nullptr, &g_), MERR_NONE); }
  void TearDown() override { EXPECT_EQ(UITG_Destroy(g_), MERR_NONE); }

  // Feeds one step at time t (the clock is set to t).
  MBool Feed(TestClock &clock, const Step &st, MDWord t, UIMSG_Message *m) {
    // The clock is set first because a tick record leaves dwTime at 0, so the recogniser has to
    // take the time of a tick from the clock.
    clock.Set(t);
    *m = UIMSG_Message{};
    if (st.kind == kTick) {
      // The returned flag is not looked at, so a tick is fed while idle too and must come back
      // dropped.
      UITG_NeedCheckLongPress(g_);
    } else {
      if (st.kind == kCheckRaw) UITG_NeedCheckLongPress(g_);
      m->dwMsgID = st.id;
      // The point goes in twice, packed here and at full width in x and y below, where the extreme
      // coordinates survive.
      m->lParam = P(st.x, st.y);
      m->dwTime = t;
      m->x = st.x;
      m->y = st.y;
    }
    return UITG_TranslateMouseMsg(g_, m);
  }

  // Runs the scenario from the base time and checks every record. Whenever the recogniser says
  // nothing is pending, a tick long after yields nothing (the frame loop may stop ticking).
  void Run(const Scenario &s, MDWord base) {
    TestClock clock(base);
    for (size_t i = 0; i < s.steps.size(); i++) {
      const Step &st = s.steps[i];
      // The unsigned sum may wrap: from a base 150 ms before the wrap, offset 200 gives time 50.
      const MDWord t = base + st.t;
      UIMSG_Message m;
      const MBool result = Feed(clock, st, t, &m);
      SCOPED_TRACE(testing::Message() << s.name << ", step " << i << ", base " << base);
      EXPECT_EQ(m.dwMsgID, st.want.id);
      EXPECT_EQ((MInt32)m.wParam, st.want.p1);
      EXPECT_EQ((MInt32)m.lParam, st.want.p2);
      EXPECT_EQ(m.x, st.want.x);
      EXPECT_EQ(m.y, st.want.y);
      EXPECT_EQ(result, st.want.result);
      if (UITG_NothingPending(g_)) {
        UIMSG_Message later;
        // Only the kind of this step counts, since Feed takes the time from its third argument.
        // The next step sets the clock back again, so this probe must leave no trace in the
        // recogniser.
        EXPECT_EQ(Feed(clock, T(0, kEmpty0), t + 5000, &later), 0);
        EXPECT_EQ(later.dwMsgID, 0u);
      }
    }
  }

  UITG_GESTURE *g_ = nullptr;
};

// The parameter is an index into Scenarios(), and each test builds the table anew.
class GestureScenario : public GestureTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GestureScenario, YieldsTheExpectedRecords) {
  const Scenario s = Scenarios()[GetParam()];
  Run(s, 1000);
}

// The same scripts with the clock wrapping 150 ms into each one.
TEST_P(GestureScenario, YieldsTheSameRecordsAcrossTheClockWrap) {
  const Scenario s = Scenarios()[GetParam()];
  // Steps before offset 150 get times near the top of the range and later ones times near 0, so
  // the records match only if elapsed times are taken by unsigned subtraction.
  Run(s, 0u - 150u);
}

// The range follows the table's size, so a script added to Scenarios() runs under both base times
// without a change here.
INSTANTIATE_TEST_SUITE_P(Table, GestureScenario, ::testing::Range<size_t>(0, Scenarios().size()));

// Something is pending while a finger is down and while a tap waits to become a single tap.
TEST_F(GestureTest, PendingWhileAFingerIsDownOrASingleTapWaits) {
  TestClock clock(1000);
  EXPECT_TRUE(UITG_NothingPending(g_));
  // Each entry gives a step and the answer expected right after it. The first tap is released at
  // 50: at 300 it has waited 250 ms and is pending, at 351 it has waited 301 ms and is delivered.
  // The second release of a double tap leaves nothing to wait for, so the answer is 1 at once.
  const struct {
    Step step;
    MBool nothing;
  } seq[] = {
      // A tap: the single tap waits out its delay, then comes.
      {R(kDown, 5, 5, 0, {}), 0},
      {R(kUp, 5, 5, 50, {}), 0},
      {T(300, {}), 0},
      {T(351, {}), 1},
      // A double tap: no single tap follows.
      {R(kDown, 5, 5, 1000, {}), 0},
      {R(kUp, 5, 5, 1050, {}), 0},
      {R(kDown, 5, 5, 1150, {}), 0},
      {R(kUp, 5, 5, 1200, {}), 1},
      // A long press, a flick, a cancel.
      {R(kDown, 5, 5, 2000, {}), 0},
      {T(2300, {}), 0},
      {R(kUp, 5, 5, 2310, {}), 1},
      {R(kDown, 0, 0, 3000, {}), 0},
      {R(kMove, 30, 0, 3010, {}), 0},
      {R(kUp, 60, 0, 3050, {}), 1},
      {R(kDown, 0, 0, 4000, {}), 0},
      {R(kCancel, 0, 0, 4010, {}), 1},
  };
  for (size_t i = 0; i < sizeof(seq) / sizeof(seq[0]); i++) {
    UIMSG_Message m;
    Feed(clock, seq[i].step, 1000 + seq[i].step.t, &m);
    EXPECT_EQ(UITG_NothingPending(g_), seq[i].nothing) << i;
  }
  EXPECT_TRUE(UITG_NothingPending(nullptr));
}

TEST_F(GestureTest, TimedGesturesReportTheClockTime) {
  TestClock clock(5000);
  UIMSG_Message m = {0, 0, kDown, 0, P(7, 8), 5000, 7, 8};
  ASSERT_EQ(UITG_TranslateMouseMsg(g_, &m), 1);
  clock.Set(5300);
  // The time field stays 0 here, so the 5300 checked below can come only from the clock.
  UIMSG_Message tick = {};
  UITG_NeedCheckLongPress(g_);
  ASSERT_EQ(UITG_TranslateMouseMsg(g_, &tick), 1);
  EXPECT_EQ(tick.dwMsgID, UIMSG_ID_GESTURE_LONG_PRESS);
  EXPECT_EQ(tick.dwTime, 5300u);
}

TEST_F(GestureTest, DragDirectionsFollowTheMoves) {
  TestClock clock(0);
  // The move to 30 begins the drag and sets no direction yet. After that each axis changes only
  // when it moves: from 40, 0 to 40, -5 the horizontal stays increasing while the vertical becomes
  // decreasing.
  const struct {
    MLong x, y;
    MLong h, v;
  } moves[] = {{0, 0, 0, 0},   {30, 0, 0, 0},  {40, 0, 1, 0},
               {40, -5, 1, 2}, {35, -5, 2, 2}, {35, 9, 2, 1}};
  for (size_t i = 0; i < sizeof(moves) / sizeof(moves[0]); i++) {
    UIMSG_Message m = {0,
                       0,
                       i == 0 ? kDown : kMove,
                       0,
                       P(moves[i].x, moves[i].y),
                       (MDWord)(10 * i),
                       moves[i].x,
                       moves[i].y};
    clock.Set(m.dwTime);
    UITG_TranslateMouseMsg(g_, &m);
    // Neither value is a direction, so an out parameter left unwritten fails the comparison.
    MLong h = -1, v = -1;
    ASSERT_EQ(UITG_GetDragDirection(g_, &h, &v), MERR_NONE);
    EXPECT_EQ(h, moves[i].h) << i;
    EXPECT_EQ(v, moves[i].v) << i;
  }
  EXPECT_EQ(UITG_GetDragDirection(g_, nullptr, nullptr), MERR_NONE);
}

// The release of a drag held 300 ms, 160 units in 300 ms since the speed sample.
MDWord SlowRelease(UITG_GESTURE *g) {
  // This clock starts at 0 on each call, so for a recogniser used several times the time jumps
  // back between calls.
  TestClock clock(0);
  const MDWord ids[] = {kDown, kMove, kUp};
  const MLong xs[] = {0, 30, 160};
  const MDWord ts[] = {0, 10, 300};
  UIMSG_Message m = {};
  for (int i = 0; i < 3; i++) {
    m = UIMSG_Message{0, 0, ids[i], 0, P(xs[i], 0), ts[i], xs[i], 0};
    clock.Set(ts[i]);
    UITG_TranslateMouseMsg(g, &m);
  }
  return m.dwMsgID;
}

TEST_F(GestureTest, SettingsApplyByMaskAndABadCoefficientChangesNothing) {
  EXPECT_EQ(SlowRelease(g_), UIMSG_ID_GESTURE_DROP);  // 160 units <= 300 ms / 1

  // The mask also names the drag radius. Had 500 been applied before the coefficient was refused,
  // the move to 30 in the next run would begin no drag.
  const QVUI_GestureInfo refused = {
      QVUI_GESTURE_MASK_SPEED_COEFFICIENT | QVUI_GESTURE_MASK_DRAG_RADIUS, 0, 0, 500, 0};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &refused), MERR_INVALID_PARAM);
  const QVUI_GestureInfo negative = {QVUI_GESTURE_MASK_SPEED_COEFFICIENT, 0, 0, 0, -3};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &negative), MERR_INVALID_PARAM);
  EXPECT_EQ(SlowRelease(g_), UIMSG_ID_GESTURE_DROP);  // drag radius still 20, divisor still 1

  // The 999 values are outside the mask and must be ignored; only the divisor changes.
  const QVUI_GestureInfo two = {QVUI_GESTURE_MASK_SPEED_COEFFICIENT, 999, 999, 999, 2};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &two), MERR_NONE);
  EXPECT_EQ(SlowRelease(g_), UIMSG_ID_GESTURE_FLICK);  // 160 > 300 / 2

  // A flick interval beyond the release time makes every release a flick; the unmasked radius
  // fields stay.
  const QVUI_GestureInfo interval = {QVUI_GESTURE_MASK_FLICK_INTERVAL, 400, 0, 0, 1000};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &interval), MERR_NONE);
  // With the divisor back at 1 the distance rule gives a drop again, as 160 does not exceed 300,
  // so the flick below comes from the 400 ms interval alone.
  const QVUI_GestureInfo slow = {QVUI_GESTURE_MASK_SPEED_COEFFICIENT, 0, 0, 0, 1};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &slow), MERR_NONE);
  EXPECT_EQ(SlowRelease(g_), UIMSG_ID_GESTURE_FLICK);

  // A wider double-touch radius makes the second tap 30 units away a double touch.
  const QVUI_GestureInfo radius = {QVUI_GESTURE_MASK_DOUBLE_TOUCH_RADIUS, 0, 30, 0, 0};
  EXPECT_EQ(UITG_SetGestureinfo(g_, &radius), MERR_NONE);
  // Created after the last SlowRelease, which runs a clock of its own.
  TestClock clock(10000);
  UIMSG_Message m[4] = {{0, 0, kDown, 0, 0, 10000, 0, 0},
                        {0, 0, kUp, 0, 0, 10010, 0, 0},
                        {0, 0, kDown, 0, 0, 10100, 30, 0},
                        {0, 0, kUp, 0, 0, 10110, 30, 0}};
  // The second down is 90 ms after the first release and exactly 30 units away, so the radius
  // includes its limit; the default of 25 would give a plain touch down.
  for (UIMSG_Message &r : m) {
    clock.Set(r.dwTime);
    UITG_TranslateMouseMsg(g_, &r);
  }
  EXPECT_EQ(m[2].dwMsgID, UIMSG_ID_GESTURE_DOUBLE_TOUCH);
}

TEST(GestureApi, NullArgumentsAndAllocationFailure) {
  UITG_GESTURE *g = nullptr;
  EXPECT_EQ(UITG_Create(nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(UITG_Destroy(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(UITG_SetGestureinfo(nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(UITG_NeedCheckLongPress(nullptr), 0);
  EXPECT_EQ(UITG_GetDragDirection(nullptr, nullptr, nullptr), MERR_INVALID_PARAM);
  UIMSG_Message m = {};
  EXPECT_EQ(UITG_TranslateMouseMsg(nullptr, &m), 0);

  // A non-null pointer to a null handle, unlike the null pointer that the fixture passes.
  MHandle app = nullptr;
  // Makes the creation below run out of memory; the hook is switched off before the creation that
  // has to succeed.
  QvTestFailAllocation(1);
  EXPECT_EQ(UITG_Create(&app, &g), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  // A failed creation must leave the caller's pointer null.
  EXPECT_EQ(g, nullptr);
  ASSERT_EQ(UITG_Create(&app, &g), MERR_NONE);
  EXPECT_EQ(UITG_TranslateMouseMsg(g, nullptr), 0);
  EXPECT_EQ(UITG_NeedCheckLongPress(g), 0);  // idle
  EXPECT_EQ(UITG_Destroy(g), MERR_NONE);
}

}  // namespace
