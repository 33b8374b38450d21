// Animations under the test clock: creation, binding and its refusals, the player's state
// machine and notification order, ranges, speed, events, easing, loop modes, blend poses,
// capture, unbinding, reset, prediction, templates and user animations, and the mended divisions
// and single-key lists.
#include <gtest/gtest.h>

#include "engine/qvae_anim_testutil.h"

using namespace animtest;

namespace {

// Drives the engine through its interface table with a clock the tests set themselves, then
// compares poses, states and notifications with values worked out from the fixture's small model.
// Most cases create an animation from a numbered track, bind a list to o10_ or o11_, operate it
// and step it to chosen times. The first step after a start only sets the time base, so elapsed
// time counts from there. Operations are reported by a later step, which is why notifications are
// checked after stepping. Result codes are compared as plain numbers, with 0 for success.
class AnimTest : public AnimFixture {};

MFloat TransX(QVAE_Object o) {
  return o->oneShot.fTransX;
}

TEST_F(AnimTest, CreateGivesIDsDurationsAndRefusesUnknownTracks) {
  QVAE_Animation a = Track(1), b = Track(3), c = Track(5);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->dwID, 1u);
  EXPECT_EQ(b->dwID, 2u);
  EXPECT_EQ(c->dwID, 3u);
  MInt32 d = 0;
  // Track 1 has 20 frames at 10 per second, hence 2000 ms. The last argument is the size of the
  // value and must fit the property.
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_DURATION, &d, 4), 0u);
  EXPECT_EQ(d, 2000);
  EXPECT_EQ(b->lDuration, 1440);  // rate 0
  EXPECT_EQ(c->lFrameCount, 100);
  QVAE_Animation x = nullptr;
  // An unknown track and an unknown resource are refused alike, and the output pointer stays
  // untouched.
  EXPECT_EQ(f_.vt->CreateAnimation(f_.e, res_, 1, 99, &x), 2u);
  EXPECT_EQ(f_.vt->CreateAnimation(f_.e, res_ + 5, 1, 1, &x), 2u);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, b), 0u);
  EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, b), 2u);  // no longer in the engine
  EXPECT_EQ(Track(6)->dwID, 4u);                    // highest + 1
}

// A track added to the fixture model: created from the first track of its ID, with its frame
// count and duration computed in 64 bits; a model whose track the engine cannot play does not
// read, so no animation is made from it (2).
TEST(AnimTrackTiming, FirstTrackOfTheIdAndLengthsThatFit) {
  // The frame count is end minus start, and the duration is frames * 1000 / rate, or 1440 at rate
  // 0. The first row passes through 2e12 on its way to 2e9; 3e6 frames at 1 per second would need
  // 3e9 ms, which does not fit 32 bits.
  struct Case {
    const char *what;
    MInt32 id, start, end, fps;
    MRESULT want;
    MInt32 frames, duration;
  } cases[] = {
      {"2e9 frames at 1000 per second", 20, 0, 2000000000, 1000, 0, 2000000000, 2000000000},
      {"2^31 - 1 frames at rate 0", 20, -5, INT32_MAX - 5, 0, 0, INT32_MAX, 1440},
      {"3e6 frames at 1 per second", 20, 0, 3000000, 1, 2, 0, 0},
      {"span above 2^31 - 1", 20, INT32_MIN, 0, 0, 2, 0, 0},
      {"end frame before start frame", 20, 10, 5, 10, 2, 0, 0},
      {"a second track 1", 1, 0, 5, 10, 0, 20, 2000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    // Copies the first track with its lists, so only the ID and the timing differ from a track
    // known to play.
    AnimGen3DAnimation t = m.tracks[0];
    t.lID = c.id;
    t.lStartFrame = c.start;
    t.lEndFrame = c.end;
    t.lFramesPerSecond = c.fps;
    m.tracks.push_back(t);
    m.model.lTrackCount = static_cast<MInt32>(m.tracks.size());
    // Adding the track may have moved the vector's storage, so the model must be pointed at it
    // again before it is written.
    m.model.pTracks = m.tracks.data();
    std::vector<MByte> pkg = qvaetest::WritePackage(&m.model, 1);
    ASSERT_FALSE(pkg.empty());
    qvaetest::EngineFixture f;
    ASSERT_TRUE(f.Create(true, 480, 800, 1.0f));
    MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
    MInt32 res = 0;
    // Attaching succeeds even for the rows whose track is refused; the error only appears when an
    // animation is created.
    ASSERT_EQ(f.vt->AttachRes(f.e, s, &res), 0u);
    QVAE_Animation a = nullptr;
    // For the second track 1 the lookup stops at the original, giving 20 frames and 2000 ms
    // instead of the 5 frames and 500 ms of the added one.
    EXPECT_EQ(f.vt->CreateAnimation(f.e, res, 1, c.id, &a), c.want);
    if (c.want == 0) {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->lFrameCount, c.frames);
      EXPECT_EQ(a->lDuration, c.duration);
      EXPECT_EQ(a->lRangeEnd, c.duration);
    } else {
      EXPECT_EQ(a, nullptr);
    }
    // The engine goes before the stream it was given, so the stream stays open for as long as the
    // engine can read it.
    f.Destroy();
    MStreamClose(s);
  }
}

// Key frames far apart (as a file may give them) are interpolated without overflow: with keys at
// -2^31 and 20, every time of the 20 frames lies just before the last key.
TEST(AnimTrackTiming, KeyFramesFarApart) {
  Model m;
  // The distance between the two keys becomes 2^31 + 20, one that a signed 32-bit subtraction
  // cannot hold.
  m.defs[0].lists[0].frames[0] = INT32_MIN;
  std::vector<MByte> pkg = qvaetest::WritePackage(&m.model, 1);
  ASSERT_FALSE(pkg.empty());
  qvaetest::EngineFixture f;
  ASSERT_TRUE(f.Create(true, 480, 800, 1.0f));
  MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
  MInt32 res = 0;
  ASSERT_EQ(f.vt->AttachRes(f.e, s, &res), 0u);
  QVAE_Animation a = nullptr;
  QVAE_Object o = nullptr;
  ASSERT_EQ(f.vt->CreateAnimation(f.e, res, 1, 1, &a), 0u);
  ASSERT_EQ(f.vt->CreateObject(f.e, res, 1, 10, &o), 0u);
  ASSERT_EQ(f.vt->AnimationBindObj(f.e, a, o, 1, 0, nullptr), 0u);
  ASSERT_EQ(f.vt->AnimationOperate(f.e, a, QVAE_ANIMOP_PLAY, nullptr), 0u);
  // The first step sets the time base and the second reaches 1000 ms, which is frame 10 of 20. Its
  // fraction, (2^31 + 10) / (2^31 + 20), is almost 1, so x comes out near 200 and not at the usual
  // 100.
  for (MDWord now : {1000u, 2000u}) {
    // Clears the one-shot pose before each step, so the value checked below comes from the last
    // step alone.
    Matrix_9_Reset(&o->oneShot);
    ASSERT_EQ(s_Anim_Step(f.e, now), 0u);
  }
  EXPECT_NEAR(o->oneShot.fTransX, 200.0f, 0.5f);
  f.Destroy();
  MStreamClose(s);
}

// A time offset must lie from 0 to duration - 1, so 1999 passes and 2000 does not. List 9 does not
// exist; lists 4 and 8 exist but give 3, as this call does not bind their kinds. List 6 drives a
// light and is taken for o10_ but refused for o11_.
TEST_F(AnimTest, BindRefusals) {
  QVAE_Animation a = Track(1);
  struct Row {
    QVAE_Object obj;
    MInt32 list, offset;
    MRESULT want;
  } rows[] = {
      {o10_, 1, 0, 0}, {o10_, 1, 1999, 0}, {o10_, 1, 2000, 2}, {o10_, 1, -1, 2},
      {o10_, 9, 0, 2}, {o10_, 4, 0, 3},    {o11_, 6, 0, 2},    {o10_, 6, 0, 0},
      {o10_, 3, 0, 0}, {o10_, 8, 0, 3},    {nullptr, 1, 0, 2},
  };
  for (const Row &r : rows)
    EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, a, r.obj, r.list, r.offset, nullptr), r.want)
        << "list " << r.list << " offset " << r.offset;
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_BIND_OBJECT, 0u);
  // Binding again reuses the binding.
  EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 5, nullptr), 0u);
  // List numbers start at 1 and the chains at 0, so list 1 is chain 0. One entry with the new
  // offset shows an update in place, not a second binding.
  ASSERT_NE(a->ppBindings[0], nullptr);
  EXPECT_EQ(a->ppBindings[0]->pNext, nullptr);
  EXPECT_EQ(a->ppBindings[0]->lTimeOffset, 5);
  EXPECT_EQ(f_.vt->ObjectBindAnimTexUV(f_.e, a, o10_, 1), 2u);  // not a texture list
  EXPECT_EQ(f_.vt->ObjectBindAnimTexUV(f_.e, a, o10_, 5), 0u);
}

TEST_F(AnimTest, PlaysForwardAndReportsStartThenEnd) {
  QVAE_Animation a = Track(1);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_ANIM_OPERATE, 0u);
  StepAt(1000);  // the first step of a run measures nothing
  EXPECT_EQ(Eased(a), 0);
  EXPECT_EQ(f_.e->lActiveAnimations, 1);
  StepAt(1500);
  EXPECT_EQ(Eased(a), 500);
  // 500 ms is a quarter of the track, and list 1 moves x from 0 to 200.
  EXPECT_FLOAT_EQ(TransX(o10_), 50.0f);
  f_.e->dwDirty = 0;
  StepAt(1750);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_ANIM_STEP, 0u);
  // 2100 ms have passed by now, so the position is held at the end, 2000.
  StepAt(3100);
  EXPECT_EQ(Eased(a), 2000);
  EXPECT_EQ(State(a), QVAE_ANIM_STOPPED);
  EXPECT_FLOAT_EQ(TransX(o10_), 200.0f);
  StepAt(3200);  // a stopped animation keeps its pose
  EXPECT_FLOAT_EQ(TransX(o10_), 200.0f);
  // Keeping the pose has to be done again in each step, so a stopped animation still counts as
  // active.
  EXPECT_EQ(f_.e->lActiveAnimations, 1);
  const std::vector<Note> want = {{a, QVAE_NOTIFY_STARTED, 0, 0},
                                  {a, QVAE_NOTIFY_STOPPED, 2000, 0}};
  EXPECT_EQ(notes_, want);
}

TEST_F(AnimTest, ReversedRangeRunsBackwardsAndStops) {
  QVAE_Animation a = Track(4);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  // A start above the end is what makes the run go backwards; no separate flag is passed.
  MInt32 range[2] = {3000, 1000};
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY, range), 0u);
  MUInt8 rev = 0;
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_REVERSE, &rev, 1), 0u);
  EXPECT_EQ(rev, 1);
  StepAt(1000);
  EXPECT_EQ(Eased(a), 3000);
  StepAt(1500);
  EXPECT_EQ(Eased(a), 2500);
  // Another 2500 ms would lead from 2500 to 0, but the run ends at the range's lower bound.
  StepAt(4000);
  EXPECT_EQ(Eased(a), 1000);
  EXPECT_EQ(State(a), QVAE_ANIM_STOPPED);
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[1], (Note{a, QVAE_NOTIFY_STOPPED, 1000, 0}));
  // The range belonged to that one run; after the stop the full length is in force again.
  EXPECT_EQ(a->lRangeStart, 0);
  EXPECT_EQ(a->lRangeEnd, 4000);
}

TEST_F(AnimTest, SpeedScalesElapsedTime) {
  QVAE_Animation a = Track(4);
  MFloat s = 2.0f;
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_SPEED, &s, 4), 0u);
  // Zero speed is refused and the 2 set before stays, so 40 ms of clock time move the animation by
  // 80.
  s = 0.0f;
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_SPEED, &s, 4), 2u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);
  StepAt(1040);
  EXPECT_EQ(Eased(a), 80);
}

TEST_F(AnimTest, StateMachineRefusalsAndNotificationOrder) {
  QVAE_Animation a = Track(4);
  // Nothing has been played yet. Each refused operation has its own state error, while numbers
  // that are no operation, 0 and 10, give 0x1005.
  struct {
    MInt32 op;
    MRESULT want;
  } idle[] = {{QVAE_ANIMOP_PAUSE, 0x1002},
              {QVAE_ANIMOP_STOP, 0x1001},
              {QVAE_ANIMOP_RESUME, 0x1003},
              {QVAE_ANIMOP_REVERSE, 0x1002},
              {QVAE_ANIMOP_CAPTURE, 0x1001},
              {10, 0x1005},
              {0, 0x1005}};
  for (const auto &r : idle) EXPECT_EQ(Op(a, r.op), r.want) << r.op;
  // A range needs two different ends, and neither may lie past the duration of 4000.
  MInt32 same[2] = {100, 100}, beyond[2] = {0, 4001};
  EXPECT_EQ(Op(a, QVAE_ANIMOP_PLAY, same), 2u);
  EXPECT_EQ(Op(a, QVAE_ANIMOP_PLAY, beyond), 2u);

  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);
  StepAt(1100);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PAUSE), 0u);
  StepAt(1200);
  EXPECT_EQ(Eased(a), 100);  // paused: time does not advance
  // The clock must move before the resume, which takes its new time base from it. The 3800 ms
  // spent paused are then not counted: 100 + 50 = 150.
  g_now = 5000;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_RESUME), 0u);
  StepAt(5050);
  EXPECT_EQ(Eased(a), 150);
  MInt32 t = 3000;
  // The next step lands on exactly 3000; the 10 ms since the step before are not added.
  ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &t), 0u);
  StepAt(5060);
  EXPECT_EQ(Eased(a), 3000);
  // Stopping jumps to the end of the range rather than holding the current position.
  ASSERT_EQ(Op(a, QVAE_ANIMOP_STOP), 0u);
  StepAt(5070);
  EXPECT_EQ(Eased(a), 4000);
  // Resumed carries 150 although the resume was asked for at 100, because the notification is sent
  // by the step with the position it has reached.
  const std::vector<Note> want = {
      {a, QVAE_NOTIFY_STARTED, 0, 0},    {a, QVAE_NOTIFY_PAUSED, 100, 0},
      {a, QVAE_NOTIFY_RESUMED, 150, 0},  {a, QVAE_NOTIFY_SEEKED, 3000, 0},
      {a, QVAE_NOTIFY_STOPPED, 4000, 0},
  };
  EXPECT_EQ(notes_, want);
  // A seek needs a time, and not a negative one.
  MInt32 neg = -5;
  EXPECT_EQ(Op(a, QVAE_ANIMOP_SEEK, &neg), 2u);
  EXPECT_EQ(Op(a, QVAE_ANIMOP_SEEK, nullptr), 2u);
}

TEST_F(AnimTest, SeekingAnIdleAnimationPausesItThere) {
  QVAE_Animation a = Track(4);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  MInt32 t = 1000;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &t), 0u);
  // The state changes with the call itself, before any step.
  EXPECT_EQ(State(a), QVAE_ANIM_PAUSED);
  StepAt(2000);
  EXPECT_EQ(Eased(a), 1000);
  EXPECT_FLOAT_EQ(TransX(o10_), 100.0f);
  // Only the seek is reported; neither a start nor a pause accompanies it.
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0], (Note{a, QVAE_NOTIFY_SEEKED, 1000, 0}));
}

TEST_F(AnimTest, EventsFireStrictlyBetweenPreviousAndCurrent) {
  QVAE_Animation a = Track(5);                          // 100 frames, 2000 ms
  // Kind 2 gives the time in frames and kind 1 in milliseconds. At 20 ms a frame, frame 50 is 1000
  // ms.
  ASSERT_EQ(f_.vt->SetEvent(f_.e, a, 50, 77, 2), 0u);   // frame 50: 1000 ms
  ASSERT_EQ(f_.vt->SetEvent(f_.e, a, 500, 78, 1), 0u);  // 500 ms
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);
  StepAt(1500);  // eased 500: the kind-1 event at exactly 500
  StepAt(1999);  // 999: nothing
  StepAt(2001);  // 1001: passes 1000
  StepAt(2002);
  std::vector<Note> events;
  // Event notifications carry the caller's ID as their code, whereas started and stopped use codes
  // from 0x10000 up.
  for (const Note &n : notes_)
    if (n.code < 0x10000) events.push_back(n);
  // Each event is reported once, with its time in its own unit: 50 for the frame event and not
  // 1000.
  const std::vector<Note> want = {{a, 78, 500, 1}, {a, 77, 50, 2}};
  EXPECT_EQ(events, want);
  // The same ID updates; the table holds 64.
  EXPECT_EQ(f_.vt->SetEvent(f_.e, a, 60, 77, 2), 0u);
  EXPECT_EQ(a->lEventCount, 2);
  // Two events exist already, so 62 new IDs fill the table of 64 and the next new one is refused.
  for (MInt32 i = 0; i < 62; ++i) EXPECT_EQ(f_.vt->SetEvent(f_.e, a, i, 1000 + i, 1), 0u);
  EXPECT_EQ(f_.vt->SetEvent(f_.e, a, 0, 5000, 1), 2u);
}

TEST_F(AnimTest, EasingCurve) {
  QVAE_Animation a = Track(5);
  // Segments are cubic and share their end points, so a curve of n segments has 3n + 1 points.
  // Four and seven fit, five does not.
  const QVAE_EasingPoint five[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  QVAE_EasingCurve c = {5, five};
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &c, sizeof(c)), 2u);
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &c, 4), 2u);
  // Slow start to x 500 (y 125 at its middle), then a straight line to 1000.
  const QVAE_EasingPoint seven[7] = {{0, 0},     {0, 0},     {500, 0},    {500, 500},
                                     {666, 666}, {833, 833}, {1000, 1000}};
  c = {7, seven};
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &c, sizeof(c)), 0u);
  // Curve coordinates run to 1000 and are scaled to the 2000 ms duration: 1000 ms is x 500, y 500
  // and so 1000 ms again. Times past the end are held at 2000.
  struct {
    MInt32 t, want;
  } rows[] = {{0, 0}, {500, 250}, {1000, 1000}, {2000, 2000}, {3000, 2000}};
  // 500 ms of 2000 is x 250: m = 0.5 on the first segment, y = 3 * 0 + 500 * 0.125 = 62.5
  rows[1].want = 125;
  for (const auto &r : rows) EXPECT_EQ(QVAE_AnimEase(a, r.t), r.want) << r.t;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  // The curve may not be swapped while the animation plays, even for an identical one.
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &c, sizeof(c)), 2u);  // busy
  StepAt(1000);
  StepAt(1500);
  EXPECT_EQ(Eased(a), 125);
  // The position keeps linear time. Only the eased value follows the curve, so easing does not
  // build up from step to step.
  EXPECT_EQ(a->lPosition, 500);
}

TEST_F(AnimTest, LoopModesAndTimeOffsets) {
  QVAE_Animation a = Track(6);  // 1000 ms, 0 -> 100
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 500, nullptr), 0u);
  MInt32 t = 800;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &t), 0u);
  StepAt(2000);
  // 300 of 1000 ms lies at 30 on the way from 0 to 100.
  EXPECT_FLOAT_EQ(TransX(o10_), 30.0f);  // (500 + 800) mod 1000
  MUInt8 clamp = 1;
  // With this mode the sum of 1300 is held at the end, 1000, instead of wrapping round.
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_LOOP_MODE, &clamp, 1), 0u);
  StepAt(2010);
  EXPECT_FLOAT_EQ(TransX(o10_), 100.0f);
}

TEST_F(AnimTest, ASingleKeyAlwaysYieldsThatKey) {
  QVAE_Animation a = Track(1);  // list 2: one opacity key at frame 5
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 2, 0, nullptr), 0u);
  // Frame 5 is at 500 ms, so these times lie before, on and after the only key. There is no second
  // key to interpolate with.
  for (MInt32 t : {0, 250, 500, 1999}) {
    ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &t), 0u);
    StepAt(g_now + 10);
    EXPECT_FLOAT_EQ(o10_->colorOneShot[3], 0.5f) << t;
  }
}

TEST_F(AnimTest, ZeroDurationEndsAtOnce) {
  QVAE_Animation a = Track(2);  // one frame: 0 ms
  ASSERT_EQ(a->lDuration, 0);
  EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 2u);  // no valid offset
  // The event in frames and the easing curve are both set so that the step also converts times
  // against a duration of 0.
  ASSERT_EQ(f_.vt->SetEvent(f_.e, a, 3, 1, 2), 0u);
  const QVAE_EasingPoint lin[4] = {{0, 0}, {333, 333}, {666, 666}, {1000, 1000}};
  QVAE_EasingCurve c = {4, lin};
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &c, sizeof(c)), 0u);
  // The ends are equal, so the range is refused even though it covers the whole animation. Playing
  // without a range works.
  MInt32 range[2] = {0, 0};
  EXPECT_EQ(Op(a, QVAE_ANIMOP_PLAY, range), 2u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);  // the first step already reaches the end
  EXPECT_EQ(State(a), QVAE_ANIM_STOPPED);
  ASSERT_GE(notes_.size(), 1u);
  // The stop is the first notification, so no start comes before it.
  EXPECT_EQ(notes_[0].code, QVAE_NOTIFY_STOPPED);
  StepAt(1010);
  // Time 0 equals the duration and is still allowed. The object has no binding here, and the
  // rectangle may be left out.
  QVAE_PredictRequest req = {a, o10_, 0};
  MFloat tr[9];
  EXPECT_EQ(f_.vt->AnimationPredict(f_.e, &req, tr, nullptr), 0u);
}

TEST_F(AnimTest, BindsCameraLightColourTexcoordAndDeformer) {
  QVAE_Animation a = Track(1);
  // List 3 moves the object's camera, 6 its light and 7 its colour. Texture lists go through a
  // call of their own.
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 3, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 6, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 7, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->ObjectBindAnimTexUV(f_.e, a, o10_, 5), 0u);
  QVAE_BendDeformer bend = {};
  // Scale 1 with everything else 0 is the neutral pose, so the value checked later is the
  // animation's alone.
  bend.animated = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(QVAE_AnimBindBendLists(f_.e, a, &bend, 1, 0), 2u);  // list 1 is not a bend list
  ASSERT_EQ(QVAE_AnimBindBendLists(f_.e, a, &bend, 8, 0), 0u);
  // 1000 ms is frame 10 of 20, the middle of each list.
  MInt32 t = 1000;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &t), 0u);
  StepAt(2000);
  EXPECT_FLOAT_EQ(o10_->pCamera->oneShot.fTransY, 50.0f);
  EXPECT_EQ(o10_->pCamera->lDirty, 1);
  EXPECT_FLOAT_EQ(o10_->pLight->oneShot.fTransX, 100.0f);
  EXPECT_FLOAT_EQ(o10_->colorOneShot[0], 0.2f);
  EXPECT_FLOAT_EQ(o10_->colorOneShot[2], 0.05f);
  EXPECT_FLOAT_EQ(o10_->texOffset[1], 1.0f);
  EXPECT_FLOAT_EQ(bend.animated.fTransX, 100.0f);
  // The step writes through the deformer's address, and this one lives on the stack, so it must be
  // unbound before it goes out of scope.
  QVAE_AnimUnbindBend(f_.e, a, &bend);
  EXPECT_EQ(a->ppBindings[7], nullptr);
  // Camera by handle and by ID; unbinding the camera.
  QVAE_Animation b = Track(1);
  // List 1 holds object keys and cannot drive a camera.
  EXPECT_EQ(f_.vt->AnimationBindCameraByHandle(f_.e, b, o10_->pCamera, 1, 0, nullptr), 2u);
  const MInt32 camID = 1;
  EXPECT_EQ(f_.vt->AnimationBindCamera(f_.e, b, &camID, 3, 0, nullptr), 0u);
  EXPECT_NE(b->ppBindings[2], nullptr);
  EXPECT_EQ(f_.vt->AnimationUnbindCamera(f_.e, b, &camID, 3), 0u);
  EXPECT_EQ(b->ppBindings[2], nullptr);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_UNBIND_CAMERA, 0u);
  // Unbinding by ID and by handle mark different dirty bits, and so far only the ID call has been
  // used.
  EXPECT_EQ(f_.e->dwDirty & QVAE_DIRTY_UNBIND_CAMERA_HANDLE, 0u);
  // The list exists but nothing is bound to it any more, which gives 5 and not 2.
  EXPECT_EQ(f_.vt->AnimationUnbindCameraByHandle(f_.e, b, o10_->pCamera, 3), 5u);
}

TEST_F(AnimTest, BlendPosesFromAGivenPose) {
  QVAE_Animation a = Track(1);
  const S3DMOTIONDATA start = {2, 2, 2, 0, 0, 10, 50, 0, 0};
  // The low half of the mode chooses the start pose and the high half the end pose. Mode 2 takes
  // the start pose from the pointer and sets only the start flag.
  QVAE_BlendPoses p = {2, &start, nullptr, 0};
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, &p), 0u);
  EXPECT_EQ(a->ppBindings[0]->dwBlendFlags, QVAE_BLEND_START);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  // At time 0 the keys add nothing yet, so the object shows the given start pose in full.
  StepAt(1000);
  EXPECT_FLOAT_EQ(o10_->oneShot.fScaleX, 2.0f);
  EXPECT_FLOAT_EQ(o10_->oneShot.fRotateZ, 10.0f);
  EXPECT_FLOAT_EQ(TransX(o10_), 50.0f);
  StepAt(3000);  // the end: the start pose has blended out, the unset end pose adds nothing
  EXPECT_FLOAT_EQ(o10_->oneShot.fScaleX, 1.0f);
  EXPECT_FLOAT_EQ(TransX(o10_), 200.0f);

  // Refusals remove a new binding.
  struct {
    MUInt32 mode;
    MInt32 list;
  } bad[] = {{2, 2}, {3, 1}, {0x30000, 1}, {0x20000, 1}};
  QVAE_Animation b = Track(1);
  for (const auto &r : bad) {
    QVAE_BlendPoses q = {r.mode, nullptr, nullptr, 0};
    EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, b, o10_, r.list, 0, &q), 2u) << r.mode;
  }
  // Each refused bind created its binding before the blend poses were checked, so this proves that
  // it was taken out again.
  for (MInt32 i = 0; i < b->lListCount; ++i) EXPECT_EQ(b->ppBindings[i], nullptr);
  QVAE_BlendPoses keys = {0x10001, nullptr, nullptr, 1};
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, b, o10_, 1, 0, &keys), 0u);
  EXPECT_EQ(b->ppBindings[0]->dwBlendFlags, QVAE_BLEND_START | QVAE_BLEND_END);
  EXPECT_FLOAT_EQ(b->ppBindings[0]->endPose.fTransX, 200.0f);  // last key - current
}

TEST_F(AnimTest, CaptureUnbindAndReset) {
  QVAE_Animation a = Track(1);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);
  StepAt(2000);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_CAPTURE), 0u);
  // The second step reached 1000 ms, where x is 100; capturing makes that part of the lasting
  // pose.
  EXPECT_FLOAT_EQ(o10_->persistent.fTransX, 100.0f);
  // Unbinding while not idle bakes the last output in.
  ASSERT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, o10_, 1), 0u);
  // The output of 100 is added to the 100 captured before.
  EXPECT_FLOAT_EQ(o10_->persistent.fTransX, 200.0f);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_UNBIND_OBJECT, 0u);
  EXPECT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, o10_, 1), 5u);  // nothing left
  // A list that does not exist gives 2, unlike an existing one with no binding.
  EXPECT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, o10_, 42), 2u);

  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 1, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 7, 0, nullptr), 0u);
  StepAt(2500);
  // Set by hand so that the 0 after the reset is the work of the reset and not a field that was
  // never written.
  o11_->world.fTransX = 150.0f;
  ASSERT_EQ(Op(a, QVAE_ANIMOP_RESET), 0u);
  EXPECT_EQ(State(a), QVAE_ANIM_IDLE);
  EXPECT_FLOAT_EQ(o11_->world.fTransX, 0.0f);
  EXPECT_EQ(o11_->lColorDirty, 0);
  // Resetting clears the output but leaves the binding in place, as the next lines rely on.
  EXPECT_FLOAT_EQ(a->ppBindings[0]->output.fTransX, 0.0f);
  // A null object with list 0 names no single binding, and the one on list 1 goes.
  EXPECT_EQ(f_.vt->AnimationUnbindObj(f_.e, a, nullptr, 0), 0u);
  EXPECT_EQ(a->ppBindings[0], nullptr);
}

TEST_F(AnimTest, Predict) {
  QVAE_Animation a = Track(1);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  o10_->persistent.fTransX = 5.0f;
  // Works on an animation that was never played: the 100 that list 1 gives at 1000 ms is added to
  // the persistent 5.
  QVAE_PredictRequest req = {a, o10_, 1000};
  MFloat tr[9], rect[4];
  ASSERT_EQ(f_.vt->AnimationPredict(f_.e, &req, tr, rect), 0u);
  // Translation starts at index 6 of the nine values and scale at index 0.
  EXPECT_FLOAT_EQ(tr[6], 105.0f);
  EXPECT_FLOAT_EQ(tr[0], 1.0f);
  EXPECT_LT(rect[0], rect[2]);
  EXPECT_FLOAT_EQ(o10_->oneShot.fTransX, 0.0f);  // one-shot deltas are reset
  // One past the duration is refused, while the duration itself is still a valid time.
  req.lTime = 2001;
  EXPECT_EQ(f_.vt->AnimationPredict(f_.e, &req, tr, rect), 2u);
  req.lTime = 0;
  // With neither a transform nor a rectangle to fill there is nothing to predict.
  EXPECT_EQ(f_.vt->AnimationPredict(f_.e, &req, nullptr, nullptr), 2u);
}

TEST_F(AnimTest, PropertiesTable) {
  QVAE_Animation a = Track(1);
  MInt32 w = 0;
  MUInt8 b = 0;
  // The size must match the property exactly in both directions: 2 is too small for the duration
  // and 4 too large for the one-byte state. An unknown property gives 3 instead.
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_DURATION, &w, 2), 2u);
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_STATE, &b, 4), 2u);
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, 0x9999, &w, 4), 3u);
  f_.e->dwDirty = 0;
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, 0x9999, &w, 4), 3u);
  // The dirty bit is set even though the property was refused.
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_ANIM_PROP, 0u);
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_LOOP_MODE, &b, 4), 2u);
  b = 1;
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_LOOP_MODE, &b, 1), 0u);
  b = 0;
  EXPECT_EQ(f_.vt->GetAnimationProp(f_.e, a, QVAE_ANIMPROP_LOOP_MODE, &b, 1), 0u);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_REF_OBJECT, o10_, sizeof(MHandle)),
            2u);  // no generator
  MInt32 rot[6] = {};
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_ROTATION, rot, 24), 2u);
  // Removing the easing curve is not a change to draw.
  QVAE_EasingCurve none = {0, nullptr};
  f_.e->dwDirty = 0;
  EXPECT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_EASING, &none, sizeof(none)), 0u);
  EXPECT_EQ(f_.e->dwDirty, 0u);
}

TEST_F(AnimTest, TemplatesAndUserAnimations) {
  // The nine values are three scales, three rotations and three translations. In the stored list
  // the second key starts at index 9 and its x translation is at 15.
  const QVAE_TemplateKey keys[2] = {{0, {2, 2, 2, 0, 0, 0, 10, 0, 0}},
                                    {9, {4, 4, 4, 0, 0, 0, 30, 0, 0}}};
  QVAE_TemplateDesc d = {0, 10, 2, keys};
  QVAE_TransitionTemplate t = nullptr, t2 = nullptr;
  ASSERT_EQ(f_.vt->CreateTransitionTemplate(f_.e, &d, &t), 0u);
  EXPECT_EQ(t->dwID, 1u);
  // 4 / 2 = 2, measured against the first key.
  EXPECT_FLOAT_EQ(t->pList->pfKeyValues[9], 2.0f);    // scale as a ratio
  EXPECT_FLOAT_EQ(t->pList->pfKeyValues[15], 20.0f);  // translation as a difference
  const QVAE_TemplateKey opacity[1] = {{0, {0.25f}}};
  QVAE_TemplateDesc d1 = {1, 10, 1, opacity};
  ASSERT_EQ(f_.vt->CreateTransitionTemplate(f_.e, &d1, &t2), 0u);
  EXPECT_EQ(t2->dwID, 2u);
  EXPECT_EQ(t2->pList->lKind, ANIMGEN_KIND_OPACITY);

  const QVAE_TemplateKey zero[1] = {{0, {0, 1, 1}}};
  const QVAE_TemplateKey late[1] = {{10, {1, 1, 1}}};
  const QVAE_TemplateKey over[1] = {{0, {1.5f}}};
  // In turn: a single frame, no keys, an unknown type, a zero scale, a key at frame 10 of 10, and
  // an opacity above 1.
  struct {
    QVAE_TemplateDesc d;
    MRESULT want;
  } bad[] = {{{0, 1, 2, keys}, 2},  {{0, 10, 0, keys}, 2}, {{3, 10, 2, keys}, 3},
             {{0, 10, 1, zero}, 2}, {{0, 10, 1, late}, 2}, {{1, 10, 1, over}, 2}};
  for (const auto &r : bad) {
    QVAE_TransitionTemplate x = nullptr;
    EXPECT_EQ(f_.vt->CreateTransitionTemplate(f_.e, &r.d, &x), r.want);
    EXPECT_EQ(x, nullptr);
  }
  EXPECT_EQ(f_.e->hTemplates->pNext->pNext, nullptr);  // the failures left nothing

  QVAE_UserAnimPart parts[2] = {{t, 0, 50, 0}, {t2, 20, 40, 0}};
  QVAE_UserAnimDesc u = {0xFF0000, 100, 2, parts};
  QVAE_Animation a = nullptr;
  // Takes the first animation ID. Templates are numbered separately, so their two IDs do not
  // count.
  Track(1);  // ID 1
  ASSERT_EQ(f_.vt->CreateUserAnimation(f_.e, &u, &a), 0u);
  EXPECT_EQ(a->dwID, 2u);
  // The numbers were 0 in the caller's parts and are filled in by the call.
  EXPECT_EQ(parts[0].lListNo, 1);
  EXPECT_EQ(parts[1].lListNo, 2);
  // User animations measure time in frames, so 100 frames last 100 units.
  EXPECT_EQ(a->lDuration, 100);
  EXPECT_EQ(a->pTrack->lEndFrame, 99);
  EXPECT_EQ(a->pTrack->pLists[0].lKind, ANIMGEN_KIND_OBJECT);
  EXPECT_EQ(a->pTrack->pLists[0].plKeyFrames[1], 45);  // 9 / 10 x 50 + 0.5
  EXPECT_EQ(a->pTrack->pLists[1].plKeyFrames[0], 20);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  MInt32 s = 46;  // frame 99 x 46 / 100 = 45.5: the last key
  ASSERT_EQ(Op(a, QVAE_ANIMOP_SEEK, &s), 0u);
  StepAt(2000);
  // The template keeps the move relative to its first key, so the object moves by 20 and not to
  // 30.
  EXPECT_NEAR(TransX(o10_), 20.0f, 1e-3f);

  // The next class turns the same object template into a camera list.
  u.lClass = 0xFF0001;
  QVAE_Animation cam = nullptr;
  ASSERT_EQ(f_.vt->CreateUserAnimation(f_.e, &u, &cam), 0u);
  EXPECT_EQ(cam->pTrack->pLists[0].lKind, ANIMGEN_KIND_CAMERA);
  // Bad descriptions and parts leave no animation behind.
  QVAE_UserAnimPart badPart[1] = {{t, 30, 30, 0}};
  // The first two are refused before a record exists, the third only after its record was linked,
  // so that one also checks the clean-up.
  QVAE_UserAnimDesc bads[] = {
      {0xFEFFFF, 100, 2, parts}, {0xFF0000, 1, 2, parts}, {0xFF0000, 100, 1, badPart}};
  for (QVAE_UserAnimDesc &b : bads) {
    QVAE_Animation x = nullptr;
    EXPECT_EQ(f_.vt->CreateUserAnimation(f_.e, &b, &x), 2u);
    EXPECT_EQ(x, nullptr);
  }
  MInt32 n = 0;
  for (QVAE_Animation p = f_.e->hAnimations; p; p = p->pNext) ++n;
  // These are the one from the track, the object animation and the camera animation.
  EXPECT_EQ(n, 3);
  // A part spanning nearly all frames a caller can give is scaled without overflow.
  QVAE_UserAnimPart wide[1] = {{t, INT32_MIN, INT32_MAX, 0}};
  QVAE_UserAnimDesc w = {0xFF0000, 100, 1, wide};
  QVAE_Animation wa = nullptr;
  ASSERT_EQ(f_.vt->CreateUserAnimation(f_.e, &w, &wa), 0u);
  EXPECT_EQ(wa->pTrack->pLists[0].plKeyFrames[0], INT32_MIN);
  // The span is 2^32 - 1. Floats of this size are hundreds of frames apart, hence the wide
  // tolerance.
  EXPECT_NEAR(wa->pTrack->pLists[0].plKeyFrames[1], 0.9 * 4294967295.0 + INT32_MIN, 1024.0);
  // Three animations made from this template still exist; they hold copies of its keys.
  EXPECT_EQ(f_.vt->DestroyTransitionTemplate(f_.e, t), 0u);
  EXPECT_EQ(f_.vt->DestroyTransitionTemplate(f_.e, t), 0u);  // not in the engine any more
  EXPECT_EQ(f_.vt->DestroyTransitionTemplate(f_.e, nullptr), 2u);
}

TEST_F(AnimTest, DestroyedTargetsLeaveTheBindings) {
  QVAE_Animation a = Track(1);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 1, 0, nullptr), 0u);
  // Both objects share one camera node, so this binding belongs to the node and not to o11_ alone.
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o11_, 3, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  StepAt(1000);
  // The camera node is shared with object 10 and stays; object 11 goes.
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o11_), 0u);
  o11_ = nullptr;
  StepAt(1500);
  EXPECT_FLOAT_EQ(TransX(o10_), 50.0f);
  // The chain of list 1 held both objects and now holds only o10_.
  ASSERT_EQ(a->ppBindings[0]->pNext, nullptr);
  // The last object of the camera node goes: the camera binding goes with the node.
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 3, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o10_), 0u);
  o10_ = nullptr;
  StepAt(1600);
  // The step in between must cope with a binding whose target has gone, and list 3 ends up empty.
  EXPECT_EQ(a->ppBindings[2], nullptr);
}

TEST_F(AnimTest, StepAllocatesNothing) {
  QVAE_Animation a = Track(1);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 1, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o10_, 7, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->SetEvent(f_.e, a, 10, 1, 2), 0u);
  ASSERT_EQ(Op(a, QVAE_ANIMOP_PLAY), 0u);
  // Makes no allocation fail, and starts the count that is checked at the end.
  QvTestFailAllocation(0);
  // Steps of 16 ms run from the start past the event at 1000 ms and the stop at 2000 ms, and on
  // into the time after it, so each of these paths is covered.
  for (MDWord t = 1000; t < 3500; t += 16) StepAt(t);
  EXPECT_EQ(QvTestAllocationCount(), 0);
}

TEST_F(AnimTest, CreationFailuresLeaveNothing) {
  const QVAE_TemplateKey keys[2] = {{0, {1, 1, 1}}, {5, {2, 2, 2}}};
  QVAE_TemplateDesc d = {0, 10, 2, keys};
  QVAE_TransitionTemplate t = nullptr;
  ASSERT_EQ(f_.vt->CreateTransitionTemplate(f_.e, &d, &t), 0u);
  QVAE_UserAnimPart parts[1] = {{t, 0, 9, 0}};
  QVAE_UserAnimDesc u = {0xFF0000, 100, 1, parts};
  // The nth allocation fails. A template needs four: the record, its list and two key arrays, so
  // it succeeds from 5 on. A user animation needs more, and the range reaches beyond the arrays of
  // its single part.
  for (MInt32 n = 1; n < 12; ++n) {
    QvTestFailAllocation(n);
    QVAE_Animation a = nullptr;
    QVAE_TransitionTemplate t2 = nullptr;
    const MRESULT r1 = f_.vt->CreateUserAnimation(f_.e, &u, &a);
    // Armed again because the first call has used up part or all of the count.
    QvTestFailAllocation(n);
    const MRESULT r2 = f_.vt->CreateTransitionTemplate(f_.e, &d, &t2);
    // Switched off before the results are cleaned up, so that no failure is left armed for later
    // calls.
    QvTestFailAllocation(0);
    if (r1 == 0)
      EXPECT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
    else
      EXPECT_EQ(a, nullptr);
    if (r2 == 0)
      EXPECT_EQ(f_.vt->DestroyTransitionTemplate(f_.e, t2), 0u);
    else
      EXPECT_EQ(t2, nullptr);
  }
  // Successful animations were destroyed in the loop, so anything still listed would come from a
  // failed creation.
  EXPECT_EQ(f_.e->hAnimations, nullptr);
}

}  // namespace
