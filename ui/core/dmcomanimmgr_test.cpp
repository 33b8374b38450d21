// The compound-animation manager under the test clock: the operation table, the worked examples
// of the task, random sequences of operations and clock steps against an independent model of
// the table, the task and the engine's animation states, the removal of a destroyed widget, and
// the manager's refusals and allocation failures.
#include "ui/core/dmcomanimmgr.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "recording_engine.h"
#include "test_clock.h"
#include "ui/core/dmtaskrunner.h"
#include "ui/core/uianimagent_testutil.h"

namespace {

using animtest::Scene;
using animtest::Track;

// One step operation as the engine saw it: widget index, animation ID, operation, seek position
// (0 for the others).
using Op = std::tuple<int, MDWord, MInt32, MInt32>;

// Two widgets with four animations each (IDs 1 to 4, durations by track), and the compound
// manager of the application.
struct Fixture {
  // The clock is declared before the scene, so it is constructed first and destroyed last, and the
  // scene never lives without it.
  TestClock clock{1000};
  Scene s;
  UIWidget *w[2];
  DMCompoundAnimMgr *m;
  std::map<MHandle, std::pair<int, MDWord>> animOf;  // engine animation -> widget, ID
  explicit Fixture(const std::vector<MInt32> &durations = {300, 500, 800, 1200}) {
    for (int i = 0; i < 2; i++) {
      w[i] = s.Widget(1 + i);
      std::vector<UIAnimInfo> anims;
      for (MDWord id = 1; id <= durations.size(); id++) {
        // Both widgets use the same IDs, so the track number tells them apart: widget 0 gets
        // tracks 1 to 4, widget 1 gets 11 to 14. The engine looks up the duration by track, so
        // both get the same durations.
        s.eng->trackDurations[(MInt32)(10 * i + id)] = durations[id - 1];
        anims.push_back(Track(id, 10 * i + id));
      }
      EXPECT_EQ(s.MakeAgent(w[i], anims), 0u);
      for (MDWord id = 1; id <= durations.size(); id++)
        animOf[UIAA_GetAnimHandle(Scene::Agent(w[i]), id)] = {i, id};
    }
    m = (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(s.app());
    // The calls made while building the agents are dropped, so a test sees only what it causes
    // itself.
    s.eng->calls.clear();
  }
  // The owner is the widget under which the compound is found again by its ID; the steps may name
  // the other widget too.
  DMCAM_ComAnim *Make(MDWord id, MInt32 mode, MInt32 duration,
                      const std::vector<DMCAM_ComAnimStep> &steps, int owner = 0) {
    const DMCAM_ComAnimParam p = {
        w[owner], id, mode, duration, (MDWord)steps.size(), steps.empty() ? nullptr : steps.data()};
    DMCAM_ComAnim *c = nullptr;
    EXPECT_EQ(DMCAM_CreateComAnim(m, &p, &c), 0u);
    return c;
  }
  // Runs the task once and gives the step operations it made.
  std::vector<Op> Run() {
    // The record is cleared first, so the result covers this one pass and not earlier ones. The
    // clock is not moved here; each test advances it itself.
    s.eng->calls.clear();
    EXPECT_EQ(DMCAM_TaskRun(m), 0u);
    std::vector<Op> out;
    for (const qvtest::EngineCall &c : s.eng->Calls(15)) {
      // The words start at 0 and only as many bytes as the call carried are copied, so an
      // operation without a position yields 0, as Op promises.
      MInt32 v[2] = {0, 0};
      memcpy(v, c.value.data(), c.value.size() < sizeof(v) ? c.value.size() : sizeof(v));
      const auto it = animOf.find(animtest::First(c));
      EXPECT_NE(it, animOf.end());
      out.emplace_back(it->second.first, it->second.second, v[0], v[1]);
    }
    return out;
  }
  MDWord Status(int widget, MDWord id) {
    // Starts at a value that is no status, so a query that writes nothing cannot pass for state 0.
    MDWord st = 99;
    UIAA_GetAnimationStatus(Scene::Agent(w[widget]), id, &st);
    return st;
  }
};

DMCAM_ComAnimStep Step(UIWidget *w, MDWord id, MInt32 offset) {
  return DMCAM_ComAnimStep{w, id, offset};
}

// Drives each operation from each requested state by writing the state directly and without
// running the task, so only the effect of the operation on the compound's record is measured.
TEST(ComAnim, OperationTable) {
  // Rows: operation; columns: the requested state 0 to 3 -> result and new requested state.
  struct Row {
    MDWord op;
    MRESULT result[4];
    int next[4];
  };
  // The play row, for example, is accepted from 0 and 3 and leads to 1, while from 1 and 2 it
  // gives 5 and the state stays. The last two rows are numbers that name no operation: 3 from
  // every state, with nothing changed.
  const Row rows[] = {
      {DMCAM_OP_PLAY, {0, 5, 5, 0}, {1, 1, 2, 1}},
      {DMCAM_OP_PAUSE, {5, 0, 5, 5}, {0, 2, 2, 3}},
      {DMCAM_OP_STOP, {5, 0, 0, 5}, {0, 3, 3, 3}},
      {DMCAM_OP_RESUME, {5, 5, 0, 5}, {0, 1, 1, 3}},
      {DMCAM_OP_RESET, {5, 0, 0, 0}, {0, 0, 0, 0}},
      {DMCAM_OP_SEEK, {0, 0, 5, 0}, {2, 1, 2, 2}},
      {2, {3, 3, 3, 3}, {0, 1, 2, 3}},
      {8, {3, 3, 3, 3}, {0, 1, 2, 3}},
  };
  Fixture f;
  DMCAM_ComAnim *c = f.Make(1, 0, 1000, {});
  const MInt32 pos[2] = {600, 9};
  for (const Row &r : rows)
    for (int st = 0; st < 4; st++) {
      c->reqState = (MUInt8)st;
      // 7 is outside the states 0 to 3, so a refused operation that still wrote prevState would
      // show.
      c->prevState = 7;
      c->lChanged = 0;
      EXPECT_EQ(DMCAM_ComAnimOperate(f.m, c, r.op, pos), r.result[st]) << r.op << " from " << st;
      EXPECT_EQ(c->reqState, r.next[st]) << r.op << " from " << st;
      if (r.result[st] == 0) {
        EXPECT_EQ(c->prevState, st);
        EXPECT_EQ(c->lChanged, 1);
      } else {
        EXPECT_EQ(c->prevState, 7);
      }
    }
  // Parameters: play stores both words (0 without), seek the first.
  c->reqState = 0;
  ASSERT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_PLAY, pos), 0u);
  EXPECT_EQ(c->alParam[0], 600);
  EXPECT_EQ(c->alParam[1], 9);
  c->reqState = 0;
  ASSERT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_PLAY, nullptr), 0u);
  EXPECT_EQ(c->alParam[0], 0);
  c->reqState = 3;
  const MInt32 seek = 450;
  ASSERT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_SEEK, &seek), 0u);
  EXPECT_EQ(c->alParam[0], 450);
  // A seek without position: 2 while playing (the change made), 0 otherwise (the old kept).
  c->reqState = 1;
  EXPECT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_SEEK, nullptr), 2u);
  EXPECT_EQ(c->reqState, 1);
  c->reqState = 0;
  EXPECT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_SEEK, nullptr), 0u);
  EXPECT_EQ(c->alParam[0], 450);
  // A compound that is not in the manager's list is refused.
  DMCAM_ComAnim stray = *c;
  // The copy has the same widget, ID and contents as the listed compound, so its refusal shows
  // that membership goes by address.
  EXPECT_EQ(DMCAM_ComAnimOperate(f.m, &stray, DMCAM_OP_RESET, nullptr), 2u);
  EXPECT_EQ(DMCAM_ComAnimOperate(nullptr, c, DMCAM_OP_RESET, nullptr), 2u);
  EXPECT_EQ(DMCAM_ComAnimOperate(f.m, nullptr, DMCAM_OP_RESET, nullptr), 2u);
  EXPECT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 9, DMCAM_OP_PLAY, nullptr), 5u);
  EXPECT_EQ(DMCAM_ComAnimOperate2(nullptr, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 2u);
}

TEST(ComAnim, ResumeContinuesFromThePausePosition) {
  Fixture f;
  f.Make(1, 0, 5000, {Step(f.w[0], 4, 0), Step(f.w[0], 2, 450)});
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
  // Position 0 lies in the window of animation 4 (0 to 1200) but before that of animation 2 (450
  // to 950), so only the first gets a play.
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 4, 1, 0}}));
  f.clock.Advance(300);
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PAUSE, nullptr), 0u);
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 4, 3, 0}}));
  // The time spent paused must not count. If it did, the position at the resume would be 1300,
  // beyond both steps, and no resume would be sent.
  f.clock.Advance(1000);
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_RESUME, nullptr), 0u);
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 4, 5, 0}}));
  // Position 300 + 149: the second step has not begun; at 450 it plays.
  f.clock.Advance(149);
  EXPECT_EQ(f.Run(), (std::vector<Op>{}));
  f.clock.Advance(1);
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 2, 1, 0}}));
}

TEST(ComAnim, AOnceOnlyCompoundStopsItsStepsAtTheEnd) {
  // Both modes share the timeline up to 1000 ms and differ only in what happens there.
  for (MInt32 mode : {0, DMCAM_MODE_LOOP}) {
    SCOPED_TRACE(mode);
    Fixture f;
    // Step A: offset 0, 300 ms; step B: offset 800, 500 ms (past the end).
    f.Make(1, mode, 1000, {Step(f.w[0], 1, 0), Step(f.w[0], 2, 800)});
    ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
    EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 1, 1, 0}}));
    f.clock.Advance(800);
    EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 2, 1, 0}}));
    f.clock.Advance(200);
    DMCAM_ComAnim *c = DMCAM_GetComAnim(f.m, f.w[0], 1);
    if (mode == 0) {
      // B runs past the end: paused; the compound turns to stopped.
      EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 2, 3, 0}}));
      // The task itself asked for the stop here, without an operation from the test; the work of
      // stopping follows in the next frame.
      EXPECT_EQ(c->reqState, DMCAM_STATE_STOPPED);
      // Next frame: every step that is not paused is sent to its end.
      EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 1, 1, 0}, {0, 1, 4, 0}}));
      EXPECT_EQ(c->prevState, DMCAM_STATE_STOPPED);
      EXPECT_EQ(c->lChanged, 0);
      EXPECT_EQ(f.Status(0, 2), UIAA_STATUS_PAUSED);
      // With lChanged at 0 a stopped compound has no work left, so further frames send nothing.
      EXPECT_EQ(f.Run(), (std::vector<Op>{}));
    } else {
      // Mode 2: every step is reset and the clock starts again; A plays at 0.
      EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 1, 6, 0}, {0, 2, 6, 0}, {0, 1, 1, 0}}));
      EXPECT_EQ(c->reqState, DMCAM_STATE_PLAYING);
      // The second pass counts from the frame that restarted it, so B is due again 800 ms after
      // that frame.
      f.clock.Advance(800);
      EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 2, 1, 0}}));
    }
  }
}

TEST(ComAnim, NegativeOffsetsSeekAtTheStart) {
  Fixture f;
  f.Make(1, 0, 1000, {Step(f.w[0], 2, -200), Step(f.w[1], 1, 100)});
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
  // A step at -200 counts as begun 200 ms before the compound, so it is played and then sought to
  // 0 - (-200) = 200.
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 2, 1, 0}, {0, 2, 7, 200}}));
  f.clock.Advance(100);
  // The second widget's step begins at its offset.
  EXPECT_EQ(f.Run(), (std::vector<Op>{{1, 1, 1, 0}}));
}

TEST(ComAnim, SeekWhileStoppedPlacesEveryStep) {
  Fixture f({300, 500, 800, 1200});
  // Ends before 600; begins after it; from 500 (sought to 100).
  f.Make(1, 0, 2000, {Step(f.w[0], 1, 0), Step(f.w[0], 2, 700), Step(f.w[0], 3, 500)});
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
  f.Run();
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_STOP, nullptr), 0u);
  f.Run();
  const MInt32 seek = 600;
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_SEEK, &seek), 0u);
  // At 600, step 1 (0 to 300) is over and gets play and stop, step 2 (700 to 1200) is still ahead
  // and is reset, and step 3 (500 to 1300) is under way and is sought to 600 - 500 = 100.
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 1, 1, 0}, {0, 1, 4, 0}, {0, 2, 6, 0}, {0, 3, 7, 100}}));
  DMCAM_ComAnim *c = DMCAM_GetComAnim(f.m, f.w[0], 1);
  // A seek from stopped leaves the compound paused at the sought position, not stopped, so a later
  // resume would go on from 600.
  EXPECT_EQ(c->prevState, DMCAM_STATE_PAUSED);
  EXPECT_EQ(c->reqState, DMCAM_STATE_PAUSED);
  EXPECT_EQ(c->lPausePos, 600);
  // Stop while paused: the paused step stays, the others go to their end.
  ASSERT_EQ(DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_STOP, nullptr), 0u);
  // Animation 3 is missing from the list because the seek left it paused.
  EXPECT_EQ(f.Run(), (std::vector<Op>{{0, 1, 1, 0}, {0, 1, 4, 0}, {0, 2, 1, 0}, {0, 2, 4, 0}}));
}

// ---------------------------------------------------------------------------------------------
// The model: the operation table, the task and the engine's animation states, from their
// descriptions.

struct ModelEngine {
  // The states are 0 reset or never started, 1 playing, 2 paused and 3 stopped. A key without an
  // entry counts as 0.
  std::map<std::pair<int, MDWord>, int> state;
  std::map<std::pair<int, MDWord>, MInt32> duration;
  std::vector<Op> ops;
  // An operation on a step's animation: 5 for an animation the widget lacks.
  MRESULT Operate(int w, MDWord id, MInt32 op, MInt32 pos = 0) {
    auto key = std::make_pair(w, id);
    if (!duration.count(key)) return 5;
    // Logged before the state is examined, because the engine sees a call that it then refuses. An
    // animation the widget lacks has already returned 5 above and leaves no entry.
    ops.emplace_back(w, id, op, op == 7 ? pos : 0);
    int &s = state[key];
    switch (op) {
      case 1:
        s = 1;
        return 0;
      case 3:
        // A refusal leaves the state alone. The task below tests these results only for zero or
        // not, so the exact code does not affect its course.
        if (s != 1) return 0x1002;
        s = 2;
        return 0;
      case 4:
        if (s == 0) return 0x1001;
        s = 3;
        return 0;
      case 5:
        if (s != 2) return 0x1003;
        s = 1;
        return 0;
      case 6:
        s = 0;
        return 0;
      case 7:
        // A seek makes a reset or stopped animation paused but leaves a playing one playing. The
        // order of play and seek at the start of a compound depends on this.
        if (s == 0 || s == 3) s = 2;
        return 0;
    }
    return 0x1005;
  }
  // An unknown animation counts as 0 ms long, so its step is active only when the position equals
  // its offset.
  MInt64 D(int w, MDWord id) const {
    auto it = duration.find({w, id});
    return it == duration.end() ? 0 : it->second;
  }
  int Status(int w, MDWord id) const {
    auto it = state.find({w, id});
    return it == state.end() ? 0 : it->second;
  }
};

// A step by widget index, animation ID and offset. The offset is 64 bits wide, so adding a
// duration to it cannot overflow.
struct ModelStep {
  int w;
  MDWord id;
  MInt64 s;
};

// Works in two stages: Operate only records a request, and Task carries it out at the next frame,
// choosing its work by the pair of prev and req. The position on the timeline is not stored but
// derived from base, start and the current time.
struct ModelCompound {
  int prev = 0, req = 0;
  bool changed = false;
  MInt64 seek = 0, start = 0, base = 0, pausePos = 0;
  MInt64 mode, dur;
  std::vector<ModelStep> steps;

  // Each refusal returns before a field is written: 5 when the current request does not allow the
  // operation, 3 for an unknown one.
  MRESULT Operate(MDWord op, const MInt32 *param) {
    int next;
    switch (op) {
      case 1:
        if (req != 0 && req != 3) return 5;
        next = 1;
        break;
      case 3:
        if (req != 1) return 5;
        next = 2;
        break;
      case 4:
        if (req != 1 && req != 2) return 5;
        next = 3;
        break;
      case 5:
        if (req != 2) return 5;
        next = 1;
        break;
      case 6:
        if (req == 0) return 5;
        next = 0;
        break;
      case 7:
        if (req == 2) return 5;
        // A seek during play keeps the compound playing; from reset or stopped it leads to paused.
        next = req == 1 ? 1 : 2;
        break;
      default:
        return 3;
    }
    const int old = req;
    prev = req;
    changed = true;
    req = next;
    // The first parameter word is the seek position: a play stores it too (0 without).
    if (op == 1) seek = param ? param[0] : 0;
    if (op == 7) {
      if (param) seek = param[0];
      // This return comes after the fields were set, so unlike the 5 and the 3 above it does not
      // mean that nothing changed. The old request is needed because req is already overwritten.
      if (!param && old == 1) return 2;
    }
    return 0;
  }
  // The position is capped at the compound's duration: with start 1000, base 0 and a duration of
  // 1000, time 2300 gives 1000 and not 1300.
  MInt64 P(MInt64 now) const { return std::min(dur, base + now - start); }
  bool Active(const ModelEngine &e, const ModelStep &st, MInt64 now) const {
    const MInt64 p = P(now);
    // Both ends of the step's window count, but the compound's own end does not: offset 450 and
    // 500 ms in a compound of 900 ms is active from 450 to 899.
    return st.s <= p && p <= st.s + e.D(st.w, st.id) && p < dur;
  }
  void Task(ModelEngine &e, MInt64 now) {
    switch (req) {
      case 0:
        // Set by an operation and cleared only when a reset or stop has been completed, so a
        // finished compound costs nothing in later frames.
        if (!changed) return;
        if (prev != 0) {
          // A failing step ends the pass with prev and changed untouched, so the next frame starts
          // over from the first step. A step whose animation is missing therefore keeps the reset
          // pending.
          for (const ModelStep &st : steps)
            if (e.Operate(st.w, st.id, 6) != 0) return;
          start = base = 0;
          changed = false;
        }
        prev = 0;
        return;
      case 1:
        if (prev == 0 || prev == 3) {
          // The timeline starts in the frame that sees the request, not at the moment of the
          // operation.
          start = now;
          base = 0;
          for (const ModelStep &st : steps) {
            if (Active(e, st, now)) e.Operate(st.w, st.id, 1);
            // Sent after the play, since a seek from state 0 would leave the animation paused. It
            // does not depend on Active: a step of 300 ms at -400 is over at position 0 and gets
            // no play, yet the seek to 400 is sent.
            if (st.s < 0) e.Operate(st.w, st.id, 7, (MInt32)-st.s);
          }
        } else if (prev == 1) {
          if (P(now) >= dur) {
            if (mode == 2) {
              // The reset brings each status back to 0, without which the test below would not
              // play a step again. The new start makes the position 0, so steps at offset 0 play
              // in this same frame.
              for (const ModelStep &st : steps) e.Operate(st.w, st.id, 6);
              start = now;
              base = 0;
            } else {
              // Pauses the steps that reach past the end. The comparison is unsigned in 32 bits,
              // so an end below zero counts as past it too: -400 plus 300 ms is -100, which wraps
              // to 4294967196.
              for (const ModelStep &st : steps)
                if ((MDWord)dur < (MDWord)(st.s + e.D(st.w, st.id))) e.Operate(st.w, st.id, 3);
              prev = 1;
              // changed is still set from the operation that started the play, so the stop branch
              // does its work in the next frame instead of returning at once.
              req = 3;
              return;
            }
          }
          for (const ModelStep &st : steps) {
            // A playing step must not be played again in each frame of its window, and a paused
            // one keeps its pause.
            const int status = e.Status(st.w, st.id);
            if (Active(e, st, now) && status != 1 && status != 2) e.Operate(st.w, st.id, 1);
          }
        } else if (prev == 2) {
          // The position is restored before Active is asked, so the steps resumed are those whose
          // window holds the paused position.
          base = pausePos;
          start = now;
          for (const ModelStep &st : steps)
            if (Active(e, st, now)) e.Operate(st.w, st.id, 5);
        }
        prev = 1;
        return;
      case 2:
        // When prev is already 2 neither branch applies, so a paused compound sends nothing.
        if (prev == 1) {
          pausePos = P(now);
          for (const ModelStep &st : steps)
            if (Active(e, st, now)) e.Operate(st.w, st.id, 3);
        } else if (prev == 0 || prev == 3) {
          start = now;
          base = seek;
          pausePos = seek;
          for (const ModelStep &st : steps) {
            const MInt64 p = P(now), d = e.D(st.w, st.id);
            // A step that is over needs the play first, because the engine refuses a stop in state
            // 0. A seek at or past the compound's end treats each step this way: 2600 in a
            // compound of 2000 ms gives position 2000.
            if (p > st.s + d || p >= dur) {
              e.Operate(st.w, st.id, 1);
              e.Operate(st.w, st.id, 4);
            } else if (p < st.s) {
              e.Operate(st.w, st.id, 6);
            } else {
              e.Operate(st.w, st.id, 7, (MInt32)(seek - st.s));
            }
          }
        }
        prev = 2;
        return;
      case 3:
        if (!changed) return;
        if (prev != 3) {
          start = now;
          base = dur;
          for (const ModelStep &st : steps) {
            // A paused step keeps its picture where it is; the others are sent to their end.
            if (e.Status(st.w, st.id) == 2) continue;
            e.Operate(st.w, st.id, 1);
            // As with the reset, a failure leaves changed set and the whole pass is repeated in
            // the next frame.
            if (e.Operate(st.w, st.id, 4) != 0) return;
          }
          start = base = 0;
          changed = false;
        }
        prev = 3;
        return;
    }
  }
};

// Compares the real manager with the model frame by frame: the result of each operation, the exact
// order of engine calls, and both state fields. The fixed seed repeats the same sequences under a
// given standard library.
TEST(ComAnim, RandomSequencesFollowTheModel) {
  std::mt19937 rng(144);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    const std::vector<MInt32> durations = {pick(100, 900), pick(100, 900), pick(200, 1500),
                                           pick(200, 1500)};
    Fixture f(durations);
    ModelEngine e;
    for (int w = 0; w < 2; w++)
      for (MDWord id = 1; id <= 4; id++) e.duration[{w, id}] = durations[id - 1];
    std::vector<ModelCompound> model;
    std::vector<DMCAM_ComAnim *> comps;
    for (int k = 0; k < 2; k++) {
      ModelCompound mc;
      // Five compounds in eight loop on average. The other values include 1 and 3, which the model
      // treats like 0.
      mc.mode = pick(0, 1) ? DMCAM_MODE_LOOP : pick(0, 3);
      mc.dur = pick(300, 2500);
      std::vector<DMCAM_ComAnimStep> steps;
      const int n = pick(0, 5);
      for (int i = 0; i < n; i++) {
        const int w = pick(0, 1);
        // Now and then a step names an animation the widget lacks.
        const MDWord id = round % 8 == 7 && i == 0 ? 9 : (MDWord)pick(1, 4);
        // Against compound durations of 300 to 2500, this range yields steps that begin before
        // zero, inside the compound and past its end.
        const MInt32 off = pick(-400, 1800);
        steps.push_back(Step(f.w[w], id, off));
        mc.steps.push_back({w, id, off});
      }
      comps.push_back(f.Make((MDWord)k + 1, (MInt32)mc.mode, (MInt32)mc.dur, steps, k % 2));
      model.push_back(mc);
    }
    for (int i = 0; i < 60; i++) {
      const int k = pick(0, 1);
      if (pick(0, 2) == 0) {
        static const MDWord ops[] = {1, 3, 4, 5, 6, 7, 2};
        const MDWord op = ops[pick(0, 6)];
        // Seek positions reach below zero and beyond the longest compound.
        MInt32 param[2] = {pick(-100, 2600), pick(0, 9)};
        const bool withParam = pick(0, 3) != 0;
        EXPECT_EQ(DMCAM_ComAnimOperate(f.m, comps[k], op, withParam ? param : nullptr),
                  model[k].Operate(op, withParam ? param : nullptr))
            << "op " << op;
      }
      f.clock.Advance((MDWord)pick(0, 450));
      e.ops.clear();
      // Both compounds work on one model engine in the order of their creation, because they may
      // share an animation: the calls of the first change the status the second finds.
      for (ModelCompound &mc : model) mc.Task(e, f.clock.Now());
      // Ends the test at the first difference, since later frames would only repeat its
      // consequences.
      ASSERT_EQ(f.Run(), e.ops) << "frame " << i;
      for (int c = 0; c < 2; c++) {
        EXPECT_EQ(comps[c]->prevState, model[c].prev);
        EXPECT_EQ(comps[c]->reqState, model[c].req);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lifetime of compounds and steps.

TEST(ComAnim, ADestroyedWidgetIsNeverTouchedAgain) {
  Fixture f;
  // Both widgets own a compound; the first's also has steps on the second.
  f.Make(1, DMCAM_MODE_LOOP, 600, {Step(f.w[0], 1, 0), Step(f.w[1], 2, 0), Step(f.w[1], 3, 100)});
  f.Make(2, DMCAM_MODE_LOOP, 600, {Step(f.w[1], 1, 0)}, 1);
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[1], 2, DMCAM_OP_PLAY, nullptr), 0u);
  f.Run();
  // At 100 ms the third step begins as well, so the removal meets steps of the second widget that
  // are in use.
  f.clock.Advance(100);
  f.Run();
  // The second widget goes, as its Destroy does it: its compounds and its steps go first.
  UIWidget *gone = f.w[1];
  ASSERT_EQ(DMCAM_RemoveWidget(f.m, gone), 0u);
  EXPECT_EQ(DMCAM_GetComAnim(f.m, gone, 2), nullptr);
  DMCAM_ComAnim *c = DMCAM_GetComAnim(f.m, f.w[0], 1);
  ASSERT_NE(c, nullptr);
  // Both steps on the removed widget are taken out of the first widget's compound, which itself
  // stays.
  ASSERT_EQ(c->dwStepCount, 1u);
  EXPECT_EQ(c->pSteps[0].widget, (MHandle)f.w[0]);
  f.s.DestroyAgent(gone);
  f.s.Forget(gone);
  // Frames over the loop's end and every operation: the freed widget is not read (the address
  // checker would tell) and none of its animations is named.
  for (int i = 0; i < 20; i++) {
    // The loop's end is crossed at i = 7 (100 + 8 x 70 = 660), before the stop at i = 8 ends the
    // looping. Each operation is made after that frame's task, so it takes effect one frame later.
    f.clock.Advance(70);
    DMCAM_TaskRun(f.m);
    if (i == 8) DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_STOP, nullptr);
    if (i == 12) {
      const MInt32 seek = 300;
      DMCAM_ComAnimOperate(f.m, c, DMCAM_OP_SEEK, &seek);
    }
  }
  EXPECT_EQ(f.s.eng->staleAnimCalls, 0);
  EXPECT_EQ(DMCAM_RemoveWidget(nullptr, f.w[0]), 2u);
}

TEST(ComAnim, ManagerRefusalsAndCheckedSizes) {
  Fixture f;
  DMCAM_ComAnim *c = nullptr;
  const DMCAM_ComAnimParam noSteps = {f.w[0], 1, 0, 100, 3, nullptr};
  EXPECT_EQ(DMCAM_CreateComAnim(f.m, &noSteps, &c), 2u);
  const DMCAM_ComAnimStep one = Step(f.w[0], 1, 0);
  // The count times the size of a step does not fit in 32 bits, so this must be refused before
  // anything is allocated or copied; the array holds just one step.
  const DMCAM_ComAnimParam huge = {f.w[0], 1, 0, 100, 0xFFFFFFFFu, &one};
  EXPECT_EQ(DMCAM_CreateComAnim(f.m, &huge, &c), 2u);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(DMCAM_CreateComAnim(nullptr, &noSteps, &c), 2u);
  EXPECT_EQ(DMCAM_CreateComAnim(f.m, nullptr, &c), 2u);
  // The refused calls must not have left an entry in the list.
  EXPECT_EQ(DMLI_Size(f.m->comAnims), 0u);
  // The steps are copied.
  DMCAM_ComAnimStep steps[2] = {Step(f.w[0], 1, 0), Step(f.w[0], 2, 50)};
  const DMCAM_ComAnimParam p = {f.w[0], 4, 2, 900, 2, steps};
  ASSERT_EQ(DMCAM_CreateComAnim(f.m, &p, &c), 0u);
  steps[1].lOffset = 999;
  EXPECT_EQ(c->pSteps[1].lOffset, 50);
  EXPECT_EQ(c->prevState, 0);
  EXPECT_EQ(c->reqState, 0);
  EXPECT_EQ(c->lMode, 2);
  EXPECT_EQ(c->lDuration, 900);
  DMCAM_ComAnim *h = nullptr;
  EXPECT_EQ(DMCAM_GetComAnimHandle(f.m, f.w[0], 4, &h), 0u);
  EXPECT_EQ(h, c);
  EXPECT_EQ(DMCAM_GetComAnimHandle(f.m, f.w[0], 5, &h), 5u);
  EXPECT_EQ(DMCAM_GetComAnimHandle(nullptr, f.w[0], 4, &h), 2u);
  EXPECT_EQ(DMCAM_DeleteComAnim(f.m, f.w[0], 4), 0u);
  EXPECT_EQ(DMCAM_DeleteComAnim(f.m, f.w[0], 4), 5u);
  EXPECT_EQ(DMCAM_TaskRun(nullptr), 2u);
  // Every allocation failed in turn: 4 and nothing kept, or the compound made.
  f.s.HeapOnly(true);
  // Moves the failing allocation one further each time, until the call needs fewer than n and
  // succeeds.
  for (MInt32 n = 1; n < 10; n++) {
    QvTestFailAllocation(n);
    const MRESULT r = DMCAM_CreateComAnim(f.m, &p, &c);
    // Read before the hook is switched off. A success although the nth allocation was reached
    // would mean that its failure went unnoticed.
    const bool reached = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (r == 0) {
      EXPECT_FALSE(reached);
      break;
    }
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(DMLI_Size(f.m->comAnims), 0u);
  }
  // Also fails if the loop ran out without a single success, since the list would then be empty.
  EXPECT_EQ(DMLI_Size(f.m->comAnims), 1u);
  DMCAM_DeleteComAnim(f.m, f.w[0], 4);
  // The manager itself, likewise.
  const DMCAM_CreateParam mp = {f.s.app()};
  for (MInt32 n = 1;; n++) {
    DMCompoundAnimMgr *m = nullptr;
    QvTestFailAllocation(n);
    const MRESULT r = DMCAM_Create(&mp, &m);
    QvTestFailAllocation(0);
    if (r == 0) {
      // Success only from the third try on shows that at least two allocations were really made to
      // fail.
      EXPECT_GT(n, 2);
      DMCAM_Destroy(m);
      break;
    }
    EXPECT_EQ(r, 4u);
    EXPECT_EQ(m, nullptr);
  }
  f.s.HeapOnly(false);
}

TEST(ComAnim, TheTaskRunsBeforeThePaintTask) {
  Fixture f;
  // Probes at priorities 1 and 3 (the paint task's) log the step operations made before them.
  struct Probe {
    Fixture *f;
    std::vector<size_t> seen;
  } early = {&f, {}}, paint = {&f, {}};
  // Captures nothing, so it converts to the plain function pointer a task needs; its data comes in
  // through the argument.
  auto probe = [](MVoid *u) -> MRESULT {
    Probe *p = (Probe *)u;
    p->seen.push_back(p->f->s.eng->Calls(15).size());
    return 0;
  };
  TaskRunner *tr = UIAPP_GetTaskMgr(f.s.app());
  MInt32 h[3];
  // Registered in an order other than that of the priorities, so the expected counts can come only
  // from the priorities.
  ASSERT_EQ(DMTR_RegisterTask(tr, 3, &paint, probe, &h[0]), 0u);
  ASSERT_EQ(DMTR_RegisterTask(tr, DMCAM_TASK_PRIORITY, f.m, DMCAM_TaskRun, &h[1]), 0u);
  ASSERT_EQ(DMTR_RegisterTask(tr, 1, &early, probe, &h[2]), 0u);
  f.Make(1, 0, 1000, {Step(f.w[0], 1, 0)});
  ASSERT_EQ(DMCAM_ComAnimOperate2(f.m, f.w[0], 1, DMCAM_OP_PLAY, nullptr), 0u);
  f.s.eng->calls.clear();
  DMTR_DoStep(tr);
  EXPECT_EQ(early.seen, (std::vector<size_t>{0}));
  EXPECT_EQ(paint.seen, (std::vector<size_t>{1}));
  // The probes are locals of this test, so their tasks must be gone from the runner before it
  // returns.
  for (MInt32 x : h) DMTR_UnregisterTask(tr, x);
}

}  // namespace
