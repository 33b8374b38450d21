/*
 * Compares each motion type with a double-precision recomputation of its motion, then pins start,
 * stop, rounding and refusal rules with fixed numbers. A table row pairs six parameter words with
 * a factory for its reference; the parameterised test builds both, feeds them the same uneven
 * frame times until the model reports a stop, and allows one unit of difference per frame.
 * References keep state between calls, so each run needs a fresh one and times that do not go
 * back. The later tests drive the handle functions and the direct friction and elastic entries,
 * including forced allocation failures that must be switched off again afterwards.
 */
#include "ui/controls/dmpm_model.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"

namespace {

// ---- independent models of the nine types, in double precision ------------------------------
//
// Each takes the time since the start in milliseconds (non-decreasing) and returns the
// displacement since its previous call; End() is when the motion is over.

struct Ref {
  // References are deleted through a Ref pointer held by a unique_ptr, so the destructor has to be
  // virtual.
  virtual ~Ref() {}
  virtual long Step(double t) = 0;
  virtual double End() const = 0;
  // Takes an absolute position and returns the change since the last report. Truncating positions
  // rather than differences loses no fractions: positions 1.6 and 3.2 become 1 and 3, reported as
  // 1 and 2, and the reports add up to the last position.
  long Report(long position) {
    const long d = position - reported;
    reported = position;
    return d;
  }
  long reported = 0;
};

double Sign(double v) {
  return v < 0 ? -1 : 1;
}

// The end of a travel of natural distance i from p with steps of e, found by walking the grid;
// the direction is the speed's.
long SnapRef(long i, long p, long e, long speed) {
  if (e < 1) return i;
  const long d = p + i;
  long m = 0;
  // Leaves m on the first grid line strictly beyond d, on the side away from zero, so a d already
  // on a line still moves one step out: with e = 10, d = 20 gives m = 30 and d = -3 gives m = -10.
  if (d >= 0) {
    while (m <= d) m += e;
  } else {
    while (m >= d) m -= e;
  }
  // Adds one more step in the direction of the speed and makes the result relative to p. For i =
  // 0, p = 5, e = 10 and a forward speed, m is 10 and the travel is 10 - 5 + 10 = 15.
  return speed >= 0 ? m - p + e : m - p - e;
}

// Constant deceleration in units per millisecond. The limit clamps the position on both sides by
// its magnitude, so the direction comes from the speed and the sign of the limit word does not
// matter.
struct FrictionRef : Ref {
  double v, a, T, L;
  bool limitOn, timed;
  FrictionRef(long limit, long on, long duration, long given, long speed, long decel) {
    v = speed / 1000.0;
    L = labs(limit);
    limitOn = on != 0;
    timed = on && given;
    if (timed) {
      T = duration;
      // Solves v*T - a*T*T/2 = L for a, so that the travel at T is the limit. For 2000 units per
      // second, 500 ms and a limit of 300: a = (1000 - 300) * 2 / 250000 = 0.0056, and 1000 - 700
      // = 300.
      a = (fabs(v) * T - L) * 2 / (T * T);
    } else {
      a = decel == 0 ? 0.002 : labs(decel) / 1e6;
      T = trunc(fabs(v) / a);
    }
  }
  long Step(double t) override {
    // Holding the time at T freezes the position; past it the quadratic term would carry the
    // motion backward.
    const double tc = t < T ? t : T;
    double s = v > 0 ? v * tc - a * tc * tc / 2 : v * tc + a * tc * tc / 2;
    if (limitOn) s = s > L ? L : s < -L ? -L : s;
    // The tiny push away from zero keeps a result such as 299.9999999999 from being truncated to
    // 299.
    return Report((long)trunc(s + Sign(s) * 1e-9));
  }
  double End() const override { return T; }
};

// Runs at full speed for the first fifth of the duration, then slows along a circular arc. A start
// speed of 400 units per second or less counts as 0, so the first query ends the motion without
// any travel.
struct FtfRef : Ref {
  double v0, T, pos = 0, last = 0;
  bool moving = true;
  FtfRef(long duration, long speed) {
    T = duration == 0 ? 2000 : duration;
    v0 = labs(speed) > 400 ? speed / 1000.0 : 0;
  }
  long Step(double t) override {
    if (moving) {
      if (t >= T) {
        moving = false;
      } else {
        const double fifth = floor(T / 5);
        double v = v0;
        if (t >= fifth) {
          const double e = (t - fifth) / (T - fifth);
          // With e running from 0 to 1 the factor falls from 1 to 0; at e = 0.5 it is 1 -
          // sqrt(0.75), about 0.134.
          v = v0 * (1 - sqrt(1 - (1 - e) * (1 - e)));
        }
        // Adds the current speed times the gap since the last query, so the total depends on how
        // the frames fall. The gap in which T is reached adds nothing, because the motion is
        // stopped before this point.
        if (fabs(v) < 0.0001)
          moving = false;
        else
          pos += v * (t - last);
      }
    }
    last = t;
    return Report((long)trunc(pos));
  }
  double End() const override { return T; }
};

// Moves against the sign of the displacement word and gains 60 units per second with each query,
// so its length depends on the number of queries and not on a duration. End() is therefore just a
// very large number.
struct ElasticRef : Ref {
  long speed, remaining, word;
  double last = 0;
  bool moving;
  ElasticRef(long s, long w) : speed(s), remaining(labs(w)), word(w), moving(w != 0) {}
  long Step(double t) override {
    if (!moving) return 0;
    const long b = (long)(speed * (t - last) / 1000);
    // Once the remainder is used up, one last query hands back the overshoot, so the total is
    // exactly the word with its sign turned. A remainder of -6 under a positive word reports +6.
    if (remaining < 1) {
      moving = false;
      return word > 0 ? -remaining : remaining;
    }
    last = t;
    remaining -= b;
    speed += 60;
    return word > 0 ? -b : b;
  }
  double End() const override { return 1e9; }
};

// Position follows a quarter circle: fast at first, flat at the end. Halfway through, sqrt(0.75)
// of the distance is covered, so 120 units stand at 103 after truncation.
struct Elas2Ref : Ref {
  double T, D;
  Elas2Ref(long duration, long distance) : T(duration), D(distance) {}
  long Step(double t) override {
    if (t >= T) return Report((long)D);
    const double e = t / T;
    return Report((long)trunc(D * sqrt(e * (2 - e))));
  }
  double End() const override { return T; }
};

struct UniformRef : Ref {
  double speed, limit;
  UniformRef(long s, long l) : speed(s), limit(labs(l)) {}
  long Step(double t) override {
    double s = trunc(t * speed / 1000);
    s = s > limit ? limit : s < -limit ? -limit : s;
    return Report((long)s);
  }
  // Time to cover the limit, rounded up: 123 units at 700 per second take 175.7 ms, so 176. A
  // speed of 0 gives 0, which also avoids the division.
  double End() const override { return speed == 0 ? 0 : ceil(limit * 1000 / fabs(speed)); }
};

struct Ftf2Ref : Ref {
  double v0, T, last = 0;
  bool moving;
  Ftf2Ref(long duration, long speed) : moving(speed != 0) {
    T = duration == 0 ? 200 : duration;
    v0 = speed / 1000.0;
  }
  long Step(double t) override {
    long d = 0;
    if (moving && t < T) {
      const double e = t / T, v = v0 * sqrt(1 - e * e);
      if (fabs(v) >= 0.0001)
        d = (long)trunc(v * (t - last));
      else
        moving = false;
    } else {
      moving = false;
    }
    last = t;
    return d;
  }
  double End() const override { return T; }
};

// Holds the start speed for H ms, then eases to a stop over T ms on a cosine speed curve. The
// easing alone covers the natural distance, half of speed times T; the hold covers the rest up to
// the target K.
struct FpfRef : Ref {
  double v0, T, w, H;
  long K;
  FpfRef(long duration, long speed, long p, long e) {
    T = duration == 0 ? 2000 : duration;
    v0 = labs(speed) > 400 ? speed / 1000.0 : 0;
    const long i = (long)trunc(speed * 0.5 * T * 0.001);
    K = SnapRef(i, p, e, speed);
    // For 450 units per second over 1000 ms from 230 in steps of 100, the natural distance is 225
    // and K is 370, so the remaining 145 units need 322.2 ms. Adding 0.99 before truncation gives
    // a hold of 323.
    H = speed == 0 ? 0 : trunc(fabs((K - i) * 1000.0 / speed) + 0.99);
    w = 3.1415926 / T;
  }
  long Step(double t) override {
    if (v0 == 0) return 0;
    if (t - H > T) return Report(K);
    double pos;
    if (t < H) {
      pos = v0 * t;
    } else {
      const double x = t - H;
      pos = v0 * H + 0.5 * v0 * (sin(w * x) / w + x);
    }
    // Adding 0.9 toward the target rounds nearly every fraction outward, so a position of 369.2
    // already counts as 370. The next line stops it from passing K.
    const long whole = (long)trunc(pos + (K > 0 ? 0.9 : -0.9));
    return Report(labs(whole) >= labs(K) ? K : whole);
  }
  double End() const override { return v0 == 0 ? 0 : H + T; }
};

// Fluid curve over eight time units: exponential run-up for the first, exponential settling for
// the other seven. Both branches give exp(-1) at x = 1, so the position does not jump there.
struct ViscousRef : Ref {
  double T, D, norm;
  ViscousRef(long duration, long distance) : D(distance) {
    T = duration == 0 ? 250 : duration;
    // The reciprocal of the curve's value at x = 8, which scales the curve to end at exactly 1
    // when t reaches T.
    norm = 1 / (exp(-1.0) + (1 - exp(-7.0)) * (1 - exp(-1.0)));
  }
  long Step(double t) override {
    if (t >= T) return Report((long)D);
    const double x = 8 * t / T;
    const double f = x < 1 ? x - (1 - exp(-x)) : exp(-1.0) + (1 - exp(1 - x)) * (1 - exp(-1.0));
    return Report((long)trunc(f * norm * D));
  }
  double End() const override { return T; }
};

// Holds the start speed for H ms, then slows evenly for S ms. With the default deceleration, 3100
// units per second from 230 in steps of 100 gives S = 1550, a natural distance of 2402, K = 2570
// and H = 55.
struct UniDecRef : Ref {
  double a, v0, S, H;
  long K;
  UniDecRef(long decel, long speed, long p, long e) {
    a = decel == 0 ? 0.002 : labs(decel) / 1e6;
    v0 = speed / 1000.0;
    S = trunc(fabs(v0) / a + 0.5);
    long j = (long)trunc(v0 * v0 / (2 * a));
    if (speed < 0) j = -j;
    K = SnapRef(j, p, e, speed);
    H = speed == 0 ? 0 : trunc(fabs((K - j) / v0) + 0.9);
  }
  long Step(double t) override {
    if (v0 == 0) return 0;
    const double e = t < H + S ? t : H + S;
    double pos;
    if (e <= H) {
      pos = v0 * e;
    } else {
      const double x = e - H;
      pos = v0 * H + v0 * x - Sign(v0) * a * x * x / 2;
    }
    const long whole = (long)trunc(pos + (K > 0 ? 0.9 : -0.9));
    // Ends on K either when the rounded position reaches it or when the time is up, so a hold cut
    // short by truncation cannot leave the travel off its target.
    return Report((labs(whole) >= labs(K) || e >= H + S) ? K : whole);
  }
  double End() const override { return v0 == 0 ? 0 : H + S; }
};

// ---- the table ------------------------------------------------------------------------------

struct Case {
  const char *name;
  MLong type;
  MLong w[6];
  // Each call allocates a new reference, and the caller owns it.
  std::function<Ref *()> ref;
  bool exactTotal;  // the displacements add up to the reference's total exactly
};

// Lets a word list containing commas pass as one braced initialiser. Words left out at the end
// become 0.
#define W(...) \
  { __VA_ARGS__ }

std::vector<Case> Cases() {
  return {
      {"friction, timed, limited", 1, W(300, 1, 500, 1, 2000, 0),
       [] { return new FrictionRef(300, 1, 500, 1, 2000, 0); }, true},
      {"friction, timed, backward", 1, W(-250, 1, 700, 1, -900, 0),
       [] { return new FrictionRef(-250, 1, 700, 1, -900, 0); }, true},
      {"friction, default deceleration", 1, W(0, 0, 0, 0, -1500, 0),
       [] { return new FrictionRef(0, 0, 0, 0, -1500, 0); }, false},
      {"friction, deceleration word, limit reached", 1, W(100, 1, 0, 0, 3000, 5000),
       [] { return new FrictionRef(100, 1, 0, 0, 3000, 5000); }, true},
      {"FTF, default duration", 2, W(0, 3000), [] { return new FtfRef(0, 3000); }, false},
      {"FTF, backward", 2, W(800, -5000), [] { return new FtfRef(800, -5000); }, false},
      {"FTF, slow start holds still", 2, W(600, 350), [] { return new FtfRef(600, 350); }, true},
      {"elastic, positive word", 3, W(500, 300), [] { return new ElasticRef(500, 300); }, true},
      {"elastic, negative word", 3, W(1000, -251), [] { return new ElasticRef(1000, -251); }, true},
      {"Elas2, forward", 4, W(450, 120), [] { return new Elas2Ref(450, 120); }, true},
      {"Elas2, backward", 4, W(450, -77), [] { return new Elas2Ref(450, -77); }, true},
      {"uniform motion, forward", 5, W(1000, 0, 250), [] { return new UniformRef(1000, 250); },
       true},
      {"uniform motion, backward", 5, W(-700, 0, -123), [] { return new UniformRef(-700, -123); },
       true},
      {"FTF2, forward", 6, W(100, 4000), [] { return new Ftf2Ref(100, 4000); }, false},
      {"FTF2, default duration, backward", 6, W(0, -2500), [] { return new Ftf2Ref(0, -2500); },
       false},
      {"FPF, slow, to a step", 7, W(1000, 450, 230, 100),
       [] { return new FpfRef(1000, 450, 230, 100); }, true},
      {"FPF, backward, odd step", 7, W(2000, -3000, -37, 64),
       [] { return new FpfRef(2000, -3000, -37, 64); }, true},
      {"FPF, no steps", 7, W(2000, 8000, 0, 0), [] { return new FpfRef(2000, 8000, 0, 0); }, true},
      {"FPF, hold speed 0 never moves", 7, W(1000, 400, 5, 10),
       [] { return new FpfRef(1000, 400, 5, 10); }, true},
      {"viscous fluid, forward", 8, W(400, 0, 150), [] { return new ViscousRef(400, 150); }, true},
      {"viscous fluid, backward", 8, W(400, 0, -220), [] { return new ViscousRef(400, -220); },
       true},
      {"viscous fluid, default duration", 8, W(0, 0, 33), [] { return new ViscousRef(0, 33); },
       true},
      {"uniform deceleration, default, to a step", 9, W(0, 3100, 230, 100),
       [] { return new UniDecRef(0, 3100, 230, 100); }, true},
      {"uniform deceleration, backward", 9, W(4000, -2500, 15, 50),
       [] { return new UniDecRef(4000, -2500, 15, 50); }, true},
      {"uniform deceleration, no steps", 9, W(3000, 1210, 0, 0),
       [] { return new UniDecRef(3000, 1210, 0, 0); }, true},
  };
}

// Frame times: 16 and 17 ms in turn, with one 100 ms stall.
MDWord FrameGap(int frame) {
  // Frames 0 to 19 take 330 ms and frame 20 lands at 430, so a motion must last longer than 330 ms
  // to meet the stall.
  return frame == 20 ? 100 : (frame % 2 ? 17 : 16);
}

constexpr MDWord kStart = 0xFFFFFB00u;  // the clock wraps 1280 ms into every motion

// Expects six readable words at w. The caller owns the returned model and must destroy it; a
// failed creation is recorded without ending the test, so the result may be null.
DMPM_MODEL *Create(MLong type, const MLong *w, MDWord start = kStart) {
  DMPM_PARAM p = {};
  p.hApp = nullptr;
  p.lType = type;
  p.model.dwStartTime = start;
  for (int i = 0; i < 6; i++) p.model.w[i] = w[i];
  DMPM_MODEL *m = nullptr;
  EXPECT_EQ(DMPM_Create(&p, &m), MERR_NONE);
  return m;
}

class ModelCase : public ::testing::TestWithParam<size_t> {};

TEST_P(ModelCase, MatchesItsFormulasAtIrregularFrameTimes) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  std::unique_ptr<Ref> ref(c.ref());
  DMPM_MODEL *m = Create(c.type, c.w);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DMPM_GetModelType(m), c.type);
  long total = 0, refTotal = 0;
  MDWord t = kStart;
  int frame = 0;
  double stoppedAt = -1;
  for (; frame < 5000; frame++) {
    t += FrameGap(frame);
    // The unsigned difference stays right across the clock's wrap: a time of 0x10 minus the start
    // 0xFFFFFB00 gives 1296 ms.
    const double since = (double)(MDWord)(t - kStart);
    // Asked after the time has advanced, so a stop is seen one frame later than the query that
    // caused it. That is why the limit below allows two of the longest frames.
    if (!DMPM_IsMoving(m, nullptr)) {
      stoppedAt = since;
      break;
    }
    // A value no row would report, so a query that leaves its output unwritten shows up as a large
    // difference.
    MLong d = 12345;
    ASSERT_EQ(DMPM_GetPosition(m, t, &d), MERR_NONE);
    const long r = ref->Step(since);
    EXPECT_LE(labs(d - r), 1) << "frame " << frame << " at " << since << " ms";
    total += d;
    refTotal += r;
  }
  ASSERT_GE(stoppedAt, 0) << "never stopped";
  // The motion ends within its time plus a frame (the stall is the longest frame).
  EXPECT_LE(stoppedAt, ref->End() + 2 * 100) << "stopped late";
  if (c.exactTotal) {
    EXPECT_EQ(total, refTotal);
  }
  // A stopped model stays where it is.
  for (int i = 0; i < 3; i++) {
    t += 16;
    MLong d = 12345;
    ASSERT_EQ(DMPM_GetPosition(m, t, &d), MERR_NONE);
    EXPECT_EQ(d, 0);
  }
  DMPM_Destroy(m);
}

// The range follows the size of the table, so a row added to Cases() runs without a change here.
INSTANTIATE_TEST_SUITE_P(Table, ModelCase, ::testing::Range<size_t>(0, Cases().size()));

// Sum of the displacements until the model stops, in 16 ms frames.
long RunToEnd(DMPM_MODEL *m, MDWord start, int maxFrames = 100000) {
  // The start passed in must be the model's own start time. The frame cap turns a model that never
  // stops into a failed expectation instead of an endless loop.
  long total = 0;
  MDWord t = start;
  for (int i = 0; i < maxFrames && DMPM_IsMoving(m, nullptr); i++) {
    t += 16;
    MLong d = 0;
    DMPM_GetPosition(m, t, &d);
    total += d;
  }
  EXPECT_FALSE(DMPM_IsMoving(m, nullptr));
  return total;
}

TEST(MotionModel, SnappedTargets) {
  // FPF over 1 ms: the natural distance is speed / 2000 truncated, the hold does the rest.
  const struct {
    // The end value is relative to the position: 15 from position 5 means stopping at 20.
    MLong speed, position, step, end;
  } cases[] = {
      {1000, 5, 10, 15},     // natural 0 from 5: to 20
      {-3000, 5, 10, -5},    // natural -1 from 5: to 0
      {1000, -3, 10, 3},     // natural 0 from -3: to 0
      {-3000, -3, 10, -17},  // natural -1 from -3: to -20
      {1000, 20, 10, 20},    // on a boundary: one step past the next
      {-1000, 25, 10, -5},   // natural 0 backward: to the boundary behind
      {-1000, 20, 10, 0},    // ... already on it
      {3000, 0, 0, 1},       // no steps: the natural distance
  };
  for (const auto &c : cases) {
    const MLong w[6] = {1, c.speed, c.position, c.step, 0, 0};
    DMPM_MODEL *m = Create(DMPM_TYPE_FPF, w, 1000);
    EXPECT_EQ(RunToEnd(m, 1000), c.end) << c.speed << " from " << c.position;
    DMPM_Destroy(m);
  }
  // With step 0 the natural distance itself: 8000 units per second over 2 s travel 8000.
  const MLong w[6] = {2000, 8000, 3, 0, 0, 0};
  // The mean speed of the easing is half the start speed, hence 8000 and not 16000. With step 0
  // the position 3 plays no part.
  DMPM_MODEL *m = Create(DMPM_TYPE_FPF, w, 1000);
  EXPECT_EQ(RunToEnd(m, 1000), 8000);
  DMPM_Destroy(m);
}

TEST(MotionModel, StartAndStopRules) {
  // FTF with a slow start speed is flagged moving until its first query.
  const MLong ftf[6] = {600, 350};
  DMPM_MODEL *m = Create(DMPM_TYPE_FTF, ftf, 0);
  EXPECT_TRUE(DMPM_IsMoving(m, nullptr));
  EXPECT_EQ(DMPM_GetSpeed(m), 0);
  MLong d = 1;
  EXPECT_EQ(DMPM_GetPosition(m, 16, &d), MERR_NONE);
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(DMPM_IsMoving(m, nullptr));
  DMPM_Destroy(m);

  // Uniform motion writes its speed while moving and ends exactly on its limit.
  const MLong um[6] = {-700, 0, 100};
  m = Create(DMPM_TYPE_UM, um, 0);
  MLong speed = 0;
  EXPECT_TRUE(DMPM_IsMoving(m, &speed));
  EXPECT_EQ(speed, -700);
  EXPECT_EQ(DMPM_GetSpeed(m), -700);
  EXPECT_EQ(DMPM_GetPosition(m, 100, &d), MERR_NONE);
  EXPECT_EQ(d, -70);
  EXPECT_EQ(DMPM_GetPosition(m, 1000, &d), MERR_NONE);
  // At 1000 ms the free position would be -700; it is clamped to -100, and -70 of that was already
  // reported.
  EXPECT_EQ(d, -30);
  // A stopped model must leave the caller's speed untouched, which a preset of 99 makes visible.
  speed = 99;
  EXPECT_FALSE(DMPM_IsMoving(m, &speed));
  EXPECT_EQ(speed, 99);
  DMPM_Destroy(m);

  // Queries before the start: Elas2 and uniform motion refuse them, FPF stops.
  const MLong elas2[6] = {450, 50};
  m = Create(DMPM_TYPE_ELAS2, elas2, 1000);
  EXPECT_EQ(DMPM_GetPosition(m, 900, &d), MERR_NONE);
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(DMPM_IsMoving(m, nullptr));
  DMPM_Destroy(m);
  const MLong fpf[6] = {1000, 3000, 0, 0};
  m = Create(DMPM_TYPE_FPF, fpf, 1000);
  EXPECT_EQ(DMPM_GetPosition(m, 900, &d), MERR_NONE);
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(DMPM_IsMoving(m, nullptr));
  DMPM_Destroy(m);

  // The elastic model has no speed function and refuses queries once stopped.
  const MLong elastic[6] = {500, 10};
  m = Create(DMPM_TYPE_ELASTIC, elastic, 0);
  // The error code comes back through the speed itself, so a caller cannot tell it from a real
  // speed of the same value.
  EXPECT_EQ(DMPM_GetSpeed(m), (MLong)MERR_BAD_STATE);
  // In 16 ms frames, 500 units per second gives -8 and 560 gives -8 again; the third query returns
  // the overshoot of 6, for a total of -10.
  EXPECT_EQ(RunToEnd(m, 0), -10);
  EXPECT_EQ(DMPM_ElasticGetPosition(m->hRecord, 5000, &d), MERR_BAD_STATE);
  DMPM_Destroy(m);
}

TEST(MotionModel, FaultsOfTheFormulasAreMended) {
  DMPM_PARAM p = {};
  DMPM_MODEL *m = nullptr;
  // A duration of 0 or less where the type divides by it.
  const struct {
    // Friction divides by the square of its duration when words 1 and 3 are both set, which is why
    // both friction rows set them.
    MLong type;
    MLong w[6];
  } refused[] = {{DMPM_TYPE_FRICTION, {100, 1, 0, 1, 500, 0}},
                 {DMPM_TYPE_FRICTION, {100, 1, -20, 1, 500, 0}},
                 {DMPM_TYPE_ELAS2, {0, 50}},
                 {DMPM_TYPE_ELAS2, {-450, 50}}};
  for (const auto &r : refused) {
    p.lType = r.type;
    memcpy(p.model.w, r.w, sizeof(r.w));
    EXPECT_EQ(DMPM_Create(&p, &m), MERR_INVALID_PARAM) << r.type;
  }

  // Elas2's start speed keeps the sign of its distance.
  const MLong back[6] = {450, -77};
  m = Create(DMPM_TYPE_ELAS2, back, 0);
  // The speed is 77 units over 450 ms, or 171.1 per second, truncated toward zero with the sign
  // kept.
  EXPECT_EQ(DMPM_GetSpeed(m), -171);
  DMPM_Destroy(m);

  // Uniform deceleration without a start speed ends at once, whatever its target.
  const MLong still[6] = {0, 0, 5, 10};
  m = Create(DMPM_TYPE_UNIDEC, still, 0);
  EXPECT_FALSE(DMPM_IsMoving(m, nullptr));
  MLong d = 1;
  EXPECT_EQ(DMPM_GetPosition(m, 16, &d), MERR_NONE);
  EXPECT_EQ(d, 0);
  DMPM_Destroy(m);

  // Uniform motion forms time x speed in 64 bits: 3 s at 2,000,000 units per second.
  const MLong fast[6] = {2000000, 0, 10000000};
  m = Create(DMPM_TYPE_UM, fast, 0);
  EXPECT_EQ(DMPM_GetPosition(m, 3000, &d), MERR_NONE);
  // The product is 6,000,000,000, more than 32 bits hold; divided by 1000 it stays under the limit
  // of 10,000,000.
  EXPECT_EQ(d, 6000000);
  DMPM_Destroy(m);
}

// Travels whose float position ends short of the target (by rounding over a long slowing phase,
// or by a hold rounded down): they still end on it when their time is up.
TEST(MotionModel, TravelsToAStepEndOnTheTargetWhenTheirTimeIsUp) {
  // In the second row the target is 42485 and the hold comes to 24.999 ms, cut to 24. The formula
  // then ends at 42483.75, which rounds to 42484, one unit short.
  const struct {
    MLong type;
    MLong w[6];
  } cases[] = {
      {DMPM_TYPE_FPF, {300000, -732, 0, 0}},
      {DMPM_TYPE_UNIDEC, {0, 12988, 15, 250}},
  };
  for (const auto &c : cases) {
    std::unique_ptr<Ref> ref(c.type == DMPM_TYPE_UNIDEC
                                 ? (Ref *)new UniDecRef(c.w[0], c.w[1], c.w[2], c.w[3])
                                 : (Ref *)new FpfRef(c.w[0], c.w[1], c.w[2], c.w[3]));
    const long target =
        c.type == DMPM_TYPE_UNIDEC ? ((UniDecRef *)ref.get())->K : ((FpfRef *)ref.get())->K;
    DMPM_MODEL *m = Create(c.type, c.w, 0);
    long total = 0;
    MDWord t = 0;
    for (int f = 0; DMPM_IsMoving(m, nullptr) && t < 1000000; f++) {
      t += FrameGap(f);
      MLong d = 0;
      DMPM_GetPosition(m, t, &d);
      total += d;
    }
    EXPECT_FALSE(DMPM_IsMoving(m, nullptr)) << c.type;
    // Here t is the time of the query that stopped the model, so one longest frame of allowance is
    // enough.
    EXPECT_LE(t, ref->End() + 100) << c.type;
    EXPECT_EQ(total, target) << c.type;
    DMPM_Destroy(m);
  }
}

TEST(MotionModel, HandleArgumentsAndAllocationFailures) {
  DMPM_PARAM p = {};
  DMPM_MODEL *m = nullptr;
  MLong d = 0;
  EXPECT_EQ(DMPM_Create(nullptr, &m), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_Create(&p, nullptr), MERR_INVALID_PARAM);
  for (MLong type : {0, 10, -1}) {
    p.lType = type;
    EXPECT_EQ(DMPM_Create(&p, &m), MERR_UNSUPPORTED);
  }
  EXPECT_EQ(DMPM_GetPosition(nullptr, 0, &d), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_IsMoving(nullptr, nullptr), (MBool)MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_GetSpeed(nullptr), 0);
  EXPECT_EQ(DMPM_GetModelType(nullptr), 0);
  EXPECT_EQ(DMPM_Superpose(nullptr, 1), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_Superpose(m, 0), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_SuperposeFriction(), MERR_NONE);
  DMPM_Destroy(nullptr);

  // Word 2 is overwritten with the application handle; the handle dispatches to its type.
  int app = 0;
  p.hApp = &app;
  p.lType = DMPM_TYPE_UM;
  p.model.hApp = nullptr;
  p.model.w[0] = 100;
  ASSERT_EQ(DMPM_Create(&p, &m), MERR_NONE);
  EXPECT_EQ(p.model.hApp, (MHandle)&app);
  EXPECT_EQ(DMPM_Superpose(m, 1), MERR_UNSUPPORTED);
  EXPECT_EQ(DMPM_GetPosition(m, 0, nullptr), MERR_INVALID_PARAM);
  DMPM_GetPositionFn saved = m->fnGetPosition;
  m->fnGetPosition = nullptr;
  EXPECT_EQ(DMPM_GetPosition(m, 0, &d), MERR_BAD_STATE);
  // The slot is put back so that the model is whole again when it is destroyed.
  m->fnGetPosition = saved;
  DMPM_Destroy(m);

  // Every type's creation with each of its two allocations failed in turn.
  for (MLong type = DMPM_TYPE_FRICTION; type <= DMPM_TYPE_UNIDEC; type++) {
    // These words suit all nine types: the durations that friction and Elas2 divide by are 100, so
    // only the forced allocation failure can refuse a creation.
    const MLong w[6] = {100, 1, 100, 1, 500, 0};
    p.lType = type;
    p.hApp = nullptr;
    memcpy(p.model.w, w, sizeof(w));
    for (int n = 1; n <= 2; n++) {
      QvTestFailAllocation(n);
      EXPECT_EQ(DMPM_Create(&p, &m), MERR_NO_MEMORY) << type << " " << n;
    }
    // Switches the forced failure off; the creation that follows has to succeed.
    QvTestFailAllocation(0);
    ASSERT_EQ(DMPM_Create(&p, &m), MERR_NONE);
    DMPM_Destroy(m);
  }

  // The direct friction and elastic entries.
  MHandle rec = nullptr;
  DMPM_MODELPARAM mp = {nullptr, 0, {100, 1, 200, 1, 1000, 0}};
  ASSERT_EQ(DMPM_CreateFrictionModel(&mp, &rec), MERR_NONE);
  EXPECT_TRUE(DMPM_FrictionIsMoving(rec, nullptr));
  EXPECT_EQ(DMPM_FrictionGetSpeed(rec), 1000);
  EXPECT_EQ(DMPM_FrictionGetPosition(rec, 200, &d), MERR_NONE);
  // Speed 1 unit per ms over 200 ms would cover 200; the deceleration worked out from the limit is
  // 0.005, which takes off 100.
  EXPECT_EQ(d, 100);
  EXPECT_FALSE(DMPM_FrictionIsMoving(rec, nullptr));
  DMPM_DestroyFrictionModel(rec);
  EXPECT_EQ(DMPM_CreateFrictionModel(nullptr, &rec), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_FrictionGetPosition(nullptr, 0, &d), MERR_INVALID_PARAM);
  mp.w[0] = 7;
  mp.w[1] = -20;
  ASSERT_EQ(DMPM_CreateElasticModel(&mp, &rec), MERR_NONE);
  EXPECT_TRUE(DMPM_ElasticIsMoving(rec, nullptr));
  DMPM_DestroyElasticModel(rec);
  EXPECT_EQ(DMPM_CreateElasticModel(&mp, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(DMPM_ElasticGetPosition(nullptr, 0, &d), MERR_INVALID_PARAM);
}

}  // namespace
