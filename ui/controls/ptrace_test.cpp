/*
 * Checks the point trace by driving it through its public calls and comparing its answers with
 * reference code or worked numbers. A parameterised test feeds each sample of a path to both the
 * trace and a double-precision model, predicts at the same moment on both, and compares the moves.
 * The smoothing filter has its own small reference, run in step with the trace in the same way.
 * The remaining tests record short fixed sequences and check distances, speeds, limits, restarts
 * and error codes. The follower's position is shared state: each prediction moves it, so the order
 * of calls decides the results.
 */
#include "ui/controls/ptrace.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"

namespace {

// Returns a trace that is already recording, or null when creation fails; the caller destroys it.
// The checks are EXPECT, since ASSERT can't be used in a function that returns a value.
PTRACE_TRACE *Make(MLong capacity, MLong mode) {
  const PTRACE_PARAM p = {nullptr, capacity, mode};
  PTRACE_TRACE *t = nullptr;
  EXPECT_EQ(PTRACE_Create(&p, &t), MERR_NONE);
  if (t) {
    EXPECT_EQ(PTRACE_BeginRecord(t), MERR_NONE);
  }
  return t;
}

struct Sample {
  MLong x, y;
  MDWord t;
};

// An irregular drag: 16/17 ms frames with a 100 ms stall, samples sharing a time stamp, speed
// changes and reversals, negative positions.
std::vector<Sample> Drag() {
  std::vector<Sample> s;
  // 256 ms before the 32-bit wrap. The first ten steps add 248 ms and the eleventh 17, so the
  // sample at i = 10 has time 9.
  MDWord t = 0xFFFFFF00u;  // the clock wraps during the drag
  MLong x = -40, y = 300;
  const MLong dx[] = {7, 13, 29, 31, -5, 0, 44, 61, -17, -80, 3, 120, 9, -2, 55};
  for (int i = 0; i < 45; i++) {
    t += (i % 7 == 6) ? 100 : (i % 2 ? 16 : 17);
    x += dx[i % 15];
    y -= dx[(i * 4) % 15] / 2;
    s.push_back({x, y, t});
    // Only the pushed copy is shifted; x and y stay, so the next sample continues from the
    // unshifted point. This happens at i = 4, 13, 22, 31 and 40, which makes 50 samples in all.
    if (i % 9 == 4) s.push_back({x + 3, y - 1, t});  // same time: replaces the newest
  }
  return s;
}

// ---- an independent model of the ring and of modes 1 to 3, in double precision --------------

struct Model {
  Model(size_t c, int m) : capacity(c), mode(m) {}
  size_t capacity;
  int mode;
  std::deque<Sample> held;                       // oldest first, at most capacity
  std::deque<std::pair<double, double>> tx, ty;  // mode 3: (time, value), at most six
  double lastX = 0, lastY = 0;
  MDWord base = 0;  // times are taken relative to this, so the wrap disappears

  // The unsigned difference wraps correctly and the signed cast keeps times before the base
  // negative. It holds for times within 2^31 ms of the base.
  double Rel(MDWord t) const { return (double)(int32_t)(t - base); }

  // Equal times overwrite the last value instead of adding an entry, so neighbouring times differ
  // and Lookup never divides by zero.
  static void Table(std::deque<std::pair<double, double>> &tab, double t, double v) {
    if (!tab.empty() && tab.back().first == t) {
      tab.back().second = v;
      return;
    }
    tab.push_back({t, v});
    if (tab.size() > 6) tab.pop_front();
  }

  // The first sample fixes the time base and puts the follower on itself, so a prediction made
  // right after it starts from a zero distance. Ring and tables both replace on an equal time, but
  // drop old entries separately: the tables keep six whatever the capacity.
  void Add(const Sample &s) {
    if (held.empty()) {
      base = s.t - 1000;
      lastX = s.x;
      lastY = s.y;
    }
    if (!held.empty() && held.back().t == s.t)
      held.back() = s;
    else
      held.push_back(s);
    if (held.size() > capacity) held.pop_front();
    Table(tx, Rel(s.t), s.x);
    Table(ty, Rel(s.t), s.y);
  }

  // Needs a non-empty table. Targets outside the table stand on its first or last value, and
  // inside it the interpolated position itself is truncated towards zero. With (1000, 10) and
  // (1017, 17), target 1008 gives 10 + 8 * 7/17 = 13.29, so 13.
  static double Lookup(const std::deque<std::pair<double, double>> &tab, double target) {
    if (target <= tab.front().first) return tab.front().second;
    if (target >= tab.back().first) return tab.back().second;
    for (size_t i = 0; i + 1 < tab.size(); i++) {
      const double t0 = tab[i].first, t1 = tab[i + 1].first;
      if (t0 <= target && target < t1) {
        const double slope = (tab[i + 1].second - tab[i].second) / (t1 - t0);
        return trunc(tab[i].second + (target - t0) * slope);
      }
    }
    return 0;
  }

  // The follower's move for time t.
  void Predict(MDWord now, double *dx, double *dy) {
    // Needs at least one held sample.
    const Sample &o = held.front(), &n = held.back();
    const double t = Rel(now), ot = Rel(o.t), nt = Rel(n.t);
    double px, py;
    if (mode == 1) {
      // Both ends are tested before the division, so a single sample, where nt equals ot, never
      // reaches it. With 0 at time 1000 and 100 at 1050, a call at 1060 aims at 1040 and gives 100
      // - trunc(100 * 10 / 50) = 80.
      const double target = t - 20;
      if (target >= nt) {
        px = n.x;
        py = n.y;
      } else if (target <= ot) {
        px = o.x;
        py = o.y;
      } else {
        px = n.x - trunc(((double)n.x - o.x) * (nt - target) / (nt - ot));
        py = n.y - trunc(((double)n.y - o.y) * (nt - target) / (nt - ot));
      }
      *dx = px - lastX;
      *dy = py - lastY;
    } else if (mode == 2) {
      const double span = nt - ot, since = t - nt;
      px = n.x;
      py = n.y;
      if (span != 0 && since >= 0 && since < span) {
        // The weight of the oldest sample in steps of 1/5000, from 5000 at the newest sample's
        // time down towards 0 one span later. For a span of 100 and 25 ms since the newest, w is
        // 3750; going from 0 to 80, the point stands at 80 - 60 = 20.
        const double w = 5000 - floor(since * 5000 / span);
        px = n.x - trunc(((double)n.x - o.x) * w / 5000);
        py = n.y - trunc(((double)n.y - o.y) * w / 5000);
      }
      *dx = fabs(px - lastX);
      // The size of the move is the distance to the follower, but its sign comes from the
      // direction between oldest and newest sample.
      if (n.x < o.x) *dx = -*dx;
      if (n.x == o.x) *dx = px - lastX;
      *dy = fabs(py - lastY);
      if (n.y < o.y) *dy = -*dy;
    } else {
      *dx = Lookup(tx, t - 20) - lastX;
      *dy = Lookup(ty, t - 20) - lastY;
    }
    // Moves and the follower are 32-bit words.
    *dx = Clamp32(*dx);
    *dy = Clamp32(*dy);
    // The follower advances by the clamped move, so whatever was cut off remains for later calls.
    // From -2000000000 to 2147483647 the first move is 2147483647 and leaves the follower at
    // 147483647.
    lastX = Clamp32(lastX + *dx);
    lastY = Clamp32(lastY + *dy);
  }
  static double Clamp32(double v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
  }
};

// Jumps of up to 4e9 units over spans of minutes: the interpolations' products need 64 bits.
std::vector<Sample> Leaps() {
  // Five held samples span at most 2003993 ms and differ by less than 4.3e9 units, so the model's
  // products stay below 2^53 and are exact in a double.
  std::vector<Sample> s;
  const MLong xs[] = {-2000000000, 1999999999, -7,         1500000000,
                      -1500000000, 2147483647, -2147483647};
  MDWord t = 1000;
  for (int i = 0; i < 14; i++) {
    t += 997 + 400001 * (i % 3);
    s.push_back({xs[i % 7], xs[(i + 3) % 7] / 3, t});
  }
  return s;
}

// The test parameter is the predict mode. Check holds the comparison loop that both tests share.
class PredictMode : public ::testing::TestWithParam<int> {
 protected:
  void Check(const std::vector<Sample> &drag, const MDWord *offsets, size_t n);
};

// Predictions at irregular times between the samples, before and after the newest one.
TEST_P(PredictMode, MatchesAnIndependentModel) {
  // The offsets are used in turn, one per sample. Those below 20 put the lagged target before the
  // newest sample, the larger ones past it. After 90 the next call may lie earlier than this one,
  // so prediction times also run backwards.
  const MDWord offsets[] = {0, 3, 11, 25, 40, 90};
  Check(Drag(), offsets, 6);
}

TEST_P(PredictMode, MatchesTheModelOverHugeStepsAndSpans) {
  if (GetParam() == 3) return;  // float slopes: covered by the drag above
  const MDWord offsets[] = {0, 300000, 900001, 7, 100000};
  Check(Leaps(), offsets, 5);
}

// Runs trace and model in lockstep: record, predict, compare. The follower is rebuilt here by
// summing the trace's own moves, starting on the first sample.
void PredictMode::Check(const std::vector<Sample> &drag, const MDWord *offsets, size_t n) {
  const int mode = GetParam();
  PTRACE_TRACE *t = Make(5, mode);
  ASSERT_NE(t, nullptr);
  Model m(5, mode);
  double followerX = 0, followerY = 0;
  for (size_t i = 0; i < drag.size(); i++) {
    ASSERT_EQ(PTRACE_RecordPoint(t, drag[i].x, drag[i].y, drag[i].t), MERR_NONE) << i;
    if (i == 0) {
      followerX = drag[0].x;
      followerY = drag[0].y;
    }
    m.Add(drag[i]);
    const MDWord now = drag[i].t + offsets[i % n];
    MLong dx = 0, dy = 0;
    ASSERT_EQ(PTRACE_PredictDistance(t, now, &dx, &dy), MERR_NONE);
    double rx, ry;
    m.Predict(now, &rx, &ry);
    followerX += dx;
    followerY += dy;
    if (mode == 3) {
      // Float slopes against double ones: the follower stands within one unit.
      EXPECT_NEAR(followerX, m.lastX, 1.0) << i;
      EXPECT_NEAR(followerY, m.lastY, 1.0) << i;
      // The model takes over the trace's position, so a one-unit rounding difference can't add up
      // over the drag.
      m.lastX = followerX;
      m.lastY = followerY;
    } else {
      EXPECT_EQ(dx, rx) << i;
      EXPECT_EQ(dy, ry) << i;
    }
  }
  PTRACE_Destroy(t);
}

// Modes 0 and 4 are left out because the model doesn't compute them; they have their own tests
// below.
INSTANTIATE_TEST_SUITE_P(Modes, PredictMode, ::testing::Values(1, 2, 3));

// Six samples in five slots overwrite the first one, x = 10. The last step is 30 units in 10 ms,
// hence speed 3. The prediction at 100 aims at 80, before the oldest held time of 110.
TEST(PointTrace, RingOverwritesTheOldestAndKeepsTheLastDistance) {
  PTRACE_TRACE *t = Make(5, PTRACE_MODE_LAGGED);
  const MLong xs[] = {10, 20, 35, 55, 80, 110};
  for (int i = 0; i < 6; i++) ASSERT_EQ(PTRACE_RecordPoint(t, xs[i], -xs[i], 100 + 10 * i), 0);
  MLong dx = 0, dy = 0;
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 30);
  EXPECT_EQ(dy, -30);
  MFloat vx = 0, vy = 0;
  EXPECT_EQ(PTRACE_GetLastSpeed(t, &vx, &vy), MERR_NONE);
  EXPECT_FLOAT_EQ(vx, 3.0f);
  EXPECT_FLOAT_EQ(vy, -3.0f);
  // A lagged prediction before the oldest sample stands on the oldest: now the second one. The
  // follower started on the first sample.
  EXPECT_EQ(PTRACE_PredictDistance(t, 100, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 10);
  EXPECT_EQ(dy, -10);
  PTRACE_Destroy(t);
}

TEST(PointTrace, SamplesWithTheSameTimeReplaceTheNewest) {
  PTRACE_TRACE *t = Make(5, PTRACE_MODE_NEWEST);
  MLong dx = -1, dy = -1;
  MFloat vx = -1, vy = -1;
  ASSERT_EQ(PTRACE_RecordPoint(t, 10, 0, 100), 0);
  ASSERT_EQ(PTRACE_RecordPoint(t, 14, 2, 100), 0);  // one held: plainly replaced
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 0);  // still one sample
  ASSERT_EQ(PTRACE_RecordPoint(t, 24, 2, 110), 0);
  ASSERT_EQ(PTRACE_RecordPoint(t, 44, 7, 110), 0);  // recomputed from the sample before
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, &dy), MERR_NONE);
  // 44 - 14, measured from the sample at time 100 and not from the replaced 24; over 10 ms this
  // gives the speeds 3 and 0.5.
  EXPECT_EQ(dx, 30);
  EXPECT_EQ(dy, 5);
  EXPECT_EQ(PTRACE_GetLastSpeed(t, &vx, &vy), MERR_NONE);
  EXPECT_FLOAT_EQ(vx, 3.0f);
  EXPECT_FLOAT_EQ(vy, 0.5f);
  EXPECT_EQ(PTRACE_RecordPoint(t, 50, 7, 109), MERR_UNSUPPORTED);  // earlier than the newest
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, nullptr), MERR_NONE);
  EXPECT_EQ(dx, 30);
  PTRACE_Destroy(t);
}

TEST(PointTrace, NewestModeCatchesUpAtMost800PerCall) {
  PTRACE_TRACE *t = Make(5, PTRACE_MODE_NEWEST);
  ASSERT_EQ(PTRACE_RecordPoint(t, 0, 0, 10), 0);
  ASSERT_EQ(PTRACE_RecordPoint(t, 2000, -2000, 20), 0);
  // The distance of 2000 goes out as 800 + 800 + 400. The time stays at 30 throughout, so the
  // limit counts calls and not elapsed time.
  const MLong want[] = {800, 800, 400, 0};
  for (MLong w : want) {
    MLong dx = 0, dy = 0;
    ASSERT_EQ(PTRACE_PredictDistance(t, 30, &dx, &dy), MERR_NONE);
    EXPECT_EQ(dx, w);
    EXPECT_EQ(dy, -w);
  }
  PTRACE_Destroy(t);
}

// The residual spread one unit at a time over the history, oldest first, as a reference.
struct LoopFilter {
  MLong h[5] = {0, 0, 0, 0, 0};
  // Returns the weighted mean of five past steps and the new one, truncated towards zero, or the
  // raw step when the mean isn't smaller in size. The weights add up to 1. What the mean left out
  // of the raw step is added to the history, so later steps make up for it. With an empty history
  // and raw 100, f is 15, the residual 85 adds 17 to each slot, the history becomes 17, 17, 17,
  // 17, 117, and 15 is returned.
  MLong Step(MLong raw) {
    const float c[6] = {0.15f, 0.15f, 0.25f, 0.15f, 0.15f, 0.15f};
    const float sum = (float)h[0] * c[0] + (float)h[1] * c[1] + (float)h[2] * c[2] +
                      (float)h[3] * c[3] + (float)h[4] * c[4] + (float)raw * c[5];
    const MLong f = (MLong)sum;
    for (int i = 0; i < 4; i++) h[i] = h[i + 1];
    h[4] = raw;
    for (long r = (long)raw - f, j = 0; r != 0; r += r > 0 ? -1 : 1, j = (j + 1) % 5)
      h[j] += r > 0 ? 1 : -1;
    return labs(f) < labs(raw) ? f : raw;
  }
};

TEST(PointTrace, SmoothedModePassesFourStepsThenNeverExceedsTheRawStep) {
  PTRACE_TRACE *t = Make(5, PTRACE_MODE_SMOOTHED);
  LoopFilter fx, fy;
  MLong followerX = 0, followerY = 0;
  const std::vector<Sample> drag = Drag();
  int smaller = 0;
  for (size_t i = 0; i < 30; i++) {
    const Sample s = {drag[i].x * 997, drag[i].y * 13, drag[i].t};  // steps into the 10^5
    ASSERT_EQ(PTRACE_RecordPoint(t, s.x, s.y, s.t), MERR_NONE);
    if (i == 0) {
      followerX = s.x;
      followerY = s.y;
    }
    // The raw step is measured from where the smoothed follower stands, so distance held back
    // earlier is part of it.
    const MLong rawX = s.x - followerX, rawY = s.y - followerY;
    MLong dx = 12345, dy = 12345;
    ASSERT_EQ(PTRACE_PredictDistance(t, s.t, &dx, &dy), MERR_NONE);
    if (rawX == 0 && rawY == 0) {
      EXPECT_EQ(dx, 12345) << i;  // nothing written
      continue;
    }
    // Sample 0 has a zero step and was skipped above, so samples 1 to 3 come here. Their raw steps
    // must still enter the reference history, which is 0, 0, raw1, raw2, raw3 when filtering
    // starts.
    if (i < 4) {
      EXPECT_EQ(dx, rawX) << i;
      EXPECT_EQ(dy, rawY) << i;
      for (LoopFilter *f : {&fx, &fy}) {
        for (int k = 0; k < 4; k++) f->h[k] = f->h[k + 1];
      }
      fx.h[4] = rawX;
      fy.h[4] = rawY;
    } else {
      EXPECT_EQ(dx, fx.Step(rawX)) << i;
      EXPECT_EQ(dy, fy.Step(rawY)) << i;
      EXPECT_LE(labs(dx), labs(rawX)) << i;
      EXPECT_LE(labs(dy), labs(rawY)) << i;
      smaller += labs(dx) < labs(rawX);
    }
    followerX += dx;
    followerY += dy;
  }
  // Without this the test would also pass if each step came back raw.
  EXPECT_GT(smaller, 5);
  // A step of billions of units is smoothed at once.
  ASSERT_EQ(PTRACE_RecordPoint(t, INT32_MAX, INT32_MIN, drag[30].t), MERR_NONE);
  MLong dx = 0, dy = 0;
  ASSERT_EQ(PTRACE_PredictDistance(t, drag[30].t, &dx, &dy), MERR_NONE);
  EXPECT_GT(dx, 0);
  EXPECT_LT(dy, 0);
  PTRACE_Destroy(t);
}

TEST(PointTrace, ANewRecordingStartsTheFollowerOnItsFirstSample) {
  PTRACE_TRACE *t = Make(3, PTRACE_MODE_NEWEST);
  MLong dx = 0, dy = 0;
  for (int i = 0; i < 7; i++) ASSERT_EQ(PTRACE_RecordPoint(t, 100 * i, i, 10 * i), 0);
  PTRACE_EndRecord(t);
  EXPECT_EQ(PTRACE_PredictDistance(t, 100, &dx, &dy), MERR_UNSUPPORTED);
  EXPECT_EQ(PTRACE_RecordPoint(t, 5, 5, 200), MERR_NONE);  // ignored while not recording
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 0);  // the count was reset
  ASSERT_EQ(PTRACE_BeginRecord(t), MERR_NONE);
  ASSERT_EQ(PTRACE_RecordPoint(t, -50, 9, 300), MERR_NONE);
  EXPECT_EQ(PTRACE_PredictDistance(t, 300, &dx, &dy), MERR_NONE);
  // The follower still stood on 0 from the first recording; had it stayed there, this move would
  // be -50.
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  ASSERT_EQ(PTRACE_RecordPoint(t, -20, 9, 310), MERR_NONE);
  EXPECT_EQ(PTRACE_PredictDistance(t, 310, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 30);
  PTRACE_Destroy(t);
}

TEST(PointTrace, CapacityOneFollowsTheNewestSample) {
  PTRACE_TRACE *t = Make(1, PTRACE_MODE_NEWEST);
  MLong dx = 0, dy = 0;
  for (int i = 0; i < 4; i++) ASSERT_EQ(PTRACE_RecordPoint(t, 7 * i, 0, 10 * i), 0);
  EXPECT_EQ(PTRACE_GetLastDistance(t, &dx, &dy), MERR_NONE);
  EXPECT_EQ(dx, 0);  // one sample held
  EXPECT_EQ(PTRACE_PredictDistance(t, 40, &dx, &dy), MERR_NONE);
  // The follower started on the first sample at 0, which the single slot no longer holds, and
  // moves to 7 * 3.
  EXPECT_EQ(dx, 21);
  PTRACE_Destroy(t);
}

TEST(PointTrace, BadArgumentsAndAllocationFailures) {
  PTRACE_TRACE *t = nullptr;
  const PTRACE_PARAM zero = {nullptr, 0, 0}, negative = {nullptr, -5, 0},
                     huge = {nullptr, INT32_MAX, 0};
  EXPECT_EQ(PTRACE_Create(&zero, &t), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_Create(&negative, &t), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_Create(&huge, &t), MERR_NO_MEMORY);
  EXPECT_EQ(PTRACE_Create(nullptr, &t), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_Create(&zero, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_BeginRecord(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_RecordPoint(nullptr, 0, 0, 0), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_GetLastDistance(nullptr, nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_GetLastSpeed(nullptr, nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(PTRACE_PredictDistance(nullptr, 0, nullptr, nullptr), MERR_INVALID_PARAM);
  PTRACE_EndRecord(nullptr);
  PTRACE_Destroy(nullptr);

  // Creating and recording accept an unknown mode; only the prediction rejects it.
  PTRACE_TRACE *unknown = Make(5, 7);
  ASSERT_EQ(PTRACE_RecordPoint(unknown, 1, 1, 1), 0);
  EXPECT_EQ(PTRACE_PredictDistance(unknown, 2, nullptr, nullptr), MERR_UNSUPPORTED);
  PTRACE_Destroy(unknown);

  const PTRACE_PARAM p = {nullptr, 5, 0};
  // Creation must report the shortage with the hook set to 1 and to 2. Setting it back to 0 lets
  // the final creation succeed.
  for (int n = 1; n <= 2; n++) {
    QvTestFailAllocation(n);
    EXPECT_EQ(PTRACE_Create(&p, &t), MERR_NO_MEMORY) << n;
  }
  QvTestFailAllocation(0);
  ASSERT_EQ(PTRACE_Create(&p, &t), MERR_NONE);
  PTRACE_Destroy(t);
}

}  // namespace
