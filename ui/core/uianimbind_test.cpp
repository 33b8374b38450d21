// The animation binding against an independent model of its mapping and phases (random ranges,
// negative values, reverse), the worked examples, the seeks it sends through the agent, and its
// refusals.
#include "ui/core/uianimbind.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "ui/core/uianimagent_testutil.h"

namespace {

using animtest::Scene;
using animtest::Track;

// The mapping and the phase functions, written from their description in long double
// arithmetic: the remainder keeps the dividend's sign, quotients truncate toward zero, the plain
// phase index is minus the floor.
// Results beyond the 32-bit range saturate.
MInt32 Sat(long double v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

struct Model {
  long double begin, end, range, phases, length, duration;
  bool reverse;
  long double value = 0, time = 0;
  bool dirty = true;
  Model(MInt32 b, MInt32 e, MInt32 p, MInt32 rev, MInt32 d)
      : begin(b), end(e), range((long double)e - b), duration(d), reverse(rev != 0) {
    phases = p > 0 ? p : 1;
    length = truncl(range / phases);
    if (length <= 0) length = 1;
  }
  void Set(MInt32 v) {
    long double d = fmodl((long double)v - begin, range);
    if (d < 0) d += range;
    if (reverse) d = range - d;
    const long double t = truncl(d * duration / range);
    value = v;
    if (t != time) {
      time = t;
      dirty = true;
    }
  }
  long double Phase() const { return -floorl(value / length); }
  long double PhaseEx() const {
    const long double h = truncl(length / 2);
    if (fabsl(value) < h) return 0;
    if (value >= 0) return -truncl((value + h - begin) / length);
    return -truncl((value - begin - h) / length);
  }
  long double Offset(MInt32 index) const { return index * length - value; }
};

struct Bound {
  Scene s;
  UIWidget *w;
  UIAnimBind *b = nullptr;
  Bound(MInt32 begin, MInt32 end, MInt32 phases, MInt32 reverse, MInt32 duration) {
    w = s.Widget(1);
    s.eng->trackDurations[3] = duration;
    EXPECT_EQ(s.MakeAgent(w, {Track(10, 3)}), 0u);
    const UIAnimBindParam p = {w, 10, begin, end, phases, reverse};
    EXPECT_EQ(UIAB_Create(&p, &b), 0u);
    s.eng->calls.clear();
  }
  ~Bound() { UIAB_Destroy(b); }
  // The position the next step seeks to, or -1 when it seeks nothing.
  long long Step() {
    s.eng->calls.clear();
    EXPECT_EQ(UIAB_DoStep(b), 0u);
    const std::vector<qvtest::EngineCall> c = s.eng->Calls(15);
    if (c.empty()) return -1;
    EXPECT_EQ(c.size(), 1u);
    MInt32 w2[2];
    memcpy(w2, c[0].value.data(), sizeof(w2));
    EXPECT_EQ(w2[0], 7);
    return w2[1];
  }
};

TEST(AnimBind, WorkedExamples) {
  Bound f(0, 1000, 4, 0, 2000);
  EXPECT_EQ(f.b->lPhaseLength, 250);
  struct Map {
    MInt32 value, time;
  };
  for (const Map &m : {Map{250, 500}, Map{1250, 500}, Map{-250, 1500}, Map{0, 0}}) {
    UIAB_SetValue(f.b, m.value);
    EXPECT_EQ(f.b->lCurTime, m.time) << m.value;
  }
  Bound r(0, 1000, 4, 1, 2000);
  UIAB_SetValue(r.b, 250);
  EXPECT_EQ(r.b->lCurTime, 1500);
  UIAB_SetValue(r.b, 0);
  EXPECT_EQ(r.b->lCurTime, 2000);
  struct Phase {
    MInt32 value, index, nearest;
  };
  const Phase phases[] = {{0, 0, 0},     {249, 0, -1},  {250, -1, -1}, {-1, 1, 0},
                          {-250, 1, 1},  {-251, 2, 1},  {124, 0, 0},   {125, 0, -1},
                          {374, -1, -1}, {375, -1, -2}, {-125, 1, 1}};
  for (const Phase &p : phases) {
    UIAB_SetValue(f.b, p.value);
    EXPECT_EQ(UIAB_GetAbsPhaseIndex(f.b), p.index) << p.value;
    EXPECT_EQ(UIAB_GetAbsPhaseIndexEx(f.b), p.nearest) << p.value;
  }
  UIAB_SetValue(f.b, 300);
  EXPECT_EQ(UIAB_GetOffsetByIndex(f.b, 0), -300);
  EXPECT_EQ(UIAB_GetOffsetByIndex(f.b, 2), 200);
  // A phase count of 0 is 1; a range below the count gives length 1.
  Bound z(0, 1000, 0, 0, 100);
  EXPECT_EQ(UIAB_GetPhaseCount(z.b), 1);
  EXPECT_EQ(z.b->lPhaseLength, 1000);
  Bound t(0, 3, 8, 0, 100);
  EXPECT_EQ(t.b->lPhaseLength, 1);
}

TEST(AnimBind, EqualsTheModelOnRandomValues) {
  std::mt19937 rng(27);
  auto pick = [&](MInt32 lo, MInt32 hi) {
    return (MInt32)std::uniform_int_distribution<long long>(lo, hi)(rng);
  };
  for (int round = 0; round < 60; round++) {
    MInt32 begin = pick(-100000, 100000), end = pick(-100000, 100000);
    if (round % 10 == 0) begin = pick(INT32_MIN / 2, 0), end = pick(0, INT32_MAX / 2);
    if (begin == end) end = begin + 1;
    const MInt32 phases = pick(-2, 12), reverse = pick(0, 1), duration = pick(1, 50000);
    SCOPED_TRACE(testing::Message()
                 << begin << ".." << end << " p" << phases << " r" << reverse << " d" << duration);
    Bound f(begin, end, phases, reverse, duration);
    Model m(begin, end, phases, reverse, duration);
    EXPECT_EQ(UIAB_GetPhaseCount(f.b), Sat(m.phases));
    // A new binding seeks to 0 on its first step.
    EXPECT_EQ(f.Step(), 0);
    m.dirty = false;
    for (int i = 0; i < 40; i++) {
      MInt32 v = pick(-3000000, 3000000);
      if (i % 13 == 0) v = i % 2 ? INT32_MAX : INT32_MIN;
      if (i % 7 == 0) v = (MInt32)m.value;  // the same value again
      ASSERT_EQ(UIAB_SetValue(f.b, v), 0u);
      m.Set(v);
      EXPECT_EQ(UIAB_GetValue(f.b), v);
      EXPECT_EQ(f.Step(), m.dirty ? (long long)m.time : -1) << v;
      m.dirty = false;
      EXPECT_EQ(UIAB_GetAbsPhaseIndex(f.b), Sat(m.Phase())) << v;
      EXPECT_EQ(UIAB_GetAbsPhaseIndexEx(f.b), Sat(m.PhaseEx())) << v;
      const MInt32 idx = pick(-50, 50);
      EXPECT_EQ(UIAB_GetOffsetByIndex(f.b, idx), Sat(m.Offset(idx))) << v;
    }
  }
}

TEST(AnimBind, StepsSeekOnlyAChangedTime) {
  Bound f(0, 1000, 4, 0, 2000);
  EXPECT_EQ(f.Step(), 0);    // new: dirty
  EXPECT_EQ(f.Step(), -1);   // nothing changed
  UIAB_SetValue(f.b, 1000);  // maps to 0 again: not dirty
  EXPECT_EQ(f.Step(), -1);
  UIAB_SetValue(f.b, 500);
  // A refused seek is returned and clears the flag all the same.
  f.s.eng->slotResults[15] = 0x1005;
  EXPECT_EQ(UIAB_DoStep(f.b), 0x1005u);
  f.s.eng->slotResults[15] = 0;
  EXPECT_EQ(f.Step(), -1);
  UIAB_SetValue(f.b, 750);
  EXPECT_EQ(f.Step(), 1500);
  // Destroying resets the animation.
  f.s.eng->calls.clear();
  UIAB_Destroy(f.b);
  f.b = nullptr;
  ASSERT_EQ(f.s.eng->Calls(15).size(), 1u);
  EXPECT_EQ(f.s.eng->Calls(15)[0].value, qvtest::Words({6}));
  EXPECT_EQ(UIAB_DoStep(nullptr), 2u);
  EXPECT_EQ(UIAB_SetValue(nullptr, 1), 2u);
  EXPECT_EQ(UIAB_GetValue(nullptr), 0);
  EXPECT_EQ(UIAB_GetAnimID(nullptr), 0u);
  EXPECT_EQ(UIAB_GetAbsPhaseIndex(nullptr), 0);
}

TEST(AnimBind, CreationRefusals) {
  Scene s;
  UIWidget *w = s.Widget(1);
  ASSERT_EQ(s.MakeAgent(w, {Track(10, 3)}), 0u);
  const MDWord pool = animtest::PoolFreeUnits(s.app());
  struct Case {
    const char *what;
    UIAnimBindParam p;
    MRESULT want;
  };
  const Case cases[] = {
      {"empty range", {w, 10, 5, 5, 1, 0}, 2},
      {"range beyond 32 bits", {w, 10, INT32_MIN, INT32_MAX, 1, 0}, 2},
      {"unknown animation", {w, 11, 0, 100, 1, 0}, 5},
      {"widget without agent", {nullptr, 10, 0, 100, 1, 0}, 2},
  };
  for (const Case &c : cases) {
    UIAnimBind *b = (UIAnimBind *)&s;
    EXPECT_EQ(UIAB_Create(&c.p, &b), c.want) << c.what;
    EXPECT_EQ(b, nullptr) << c.what;
  }
  EXPECT_EQ(animtest::PoolFreeUnits(s.app()), pool);
  UIAnimBind *b = nullptr;
  EXPECT_EQ(UIAB_Create(nullptr, &b), 2u);
  EXPECT_EQ(UIAB_Create(&cases[0].p, nullptr), 2u);
  // Memory running out gives 4 and leaves nothing.
  s.HeapOnly(true);
  const UIAnimBindParam ok = {w, 10, 0, 100, 1, 0};
  QvTestFailAllocation(1);
  EXPECT_EQ(UIAB_Create(&ok, &b), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(b, nullptr);
  s.HeapOnly(false);
  UIAB_Destroy(nullptr);
}

}  // namespace
