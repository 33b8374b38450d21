// The screen-plane turn, the transform and the multi-step transform against the
// double-precision models of tests/support/turn_model.h, over the substitute engine of
// animgen_keyframe_testutil.h: both camera types, straight and tilted, a default rectangle unlike
// the render rectangle, two objects at two depths.
#include "animgen/animgen_keyframe_testutil.h"
#include "turn_model.h"

namespace {

using namespace kftest;
using kfmodel::Pose;

// The keys of every list against the model's, and the frames against `frames`.
void ExpectKeys(const AnimGen3DAnimation *a, const std::vector<std::vector<Pose>> &want,
                const std::vector<int> &frames) {
  ASSERT_NE(a, nullptr);
  // There may be more lists than objects, since a fade adds its own list after those of the
  // objects.
  ASSERT_GE(a->lListCount, static_cast<MInt32>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    const AnimGenMatrixList &l = a->pLists[i];
    ASSERT_EQ(l.lKind, ANIMGEN_KIND_OBJECT);
    ASSERT_EQ(l.lKeyCount, static_cast<MInt32>(want[i].size())) << "object " << i;
    ASSERT_EQ(l.lKeyCount, static_cast<MInt32>(frames.size()));
    for (MInt32 k = 0; k < l.lKeyCount; ++k) {
      SCOPED_TRACE(::testing::Message() << "object " << i << " key " << k);
      EXPECT_EQ(l.plKeyFrames[k], frames[k]);
      // A key is nine floats: scale, rotation and translation, three each. Apart from the scales
      // they are differences from the object's own transform.
      ExpectKey(l.pfKeyValues + 9 * k, want[i][k], "");
    }
  }
}

// Spreads n keys from frame 0 to the last frame, rounding down, and needs n of at least 2. For 45
// keys over 60 frames the first are 0, 1, 2 and 4, as 3 * 59 / 44 is 4. A single frame puts the
// keys at 0.
std::vector<int> Spread(int n, int frameCount) {
  std::vector<int> f;
  const int E = std::max(frameCount - 1, 0);
  for (int j = 0; j < n; ++j) f.push_back(j * E / (n - 1));
  return f;
}

// ---------------------------------------------------------------------------------------------
// Second rotate.
TEST_F(Keyframes, ScreenTurnMatchesTheModel) {
  // The expected key counts follow the size of the angle in degrees, limited by the frame count
  // but at least 2: -90 gives 90 keys, 360 over 100 frames gives 100, and 1.5 gives 2.
  struct Case {
    MInt32 frames;
    MFloat angle, x, y;
    int keys;
  } cases[] = {
      {100, 360, 0, 0, 100},  // the defaults
      {100, -90, 0.5f, 0.5f, 90}, {100, 1.5f, 0.25f, 0.75f, 2},
      {1, 360, 0.5f, 0.5f, 2},  // one frame: the start and the end, both at frame 0
      {60, 45, 0.3f, 0.6f, 45},
  };
  for (const Scene &s : kScenes) {
    Build(s);
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << s.name << " angle " << c.angle << " frames " << c.frames
                                        << " at " << c.x << ", " << c.y);
      Make(ANIMGEN_CLASS_ROTATE2, c.frames);
      AddAll();
      // An angle of 360 and a centre of 0, 0 are not set, so the first case checks the defaults of
      // the class itself.
      if (c.angle != 360) {
        ASSERT_EQ(SetFloat(10, c.angle), 0u);
      }
      if (c.x != 0 || c.y != 0) {
        ASSERT_EQ(SetPair(32, c.x, c.y), 0u);
      }
      std::vector<std::vector<Pose>> want;
      for (const kfmodel::Object &o : Models())
        want.push_back(kfmodel::ScreenTurnKeys(o, Screen(), c.angle, c.keys, c.x, c.y));
      ExpectKeys(Anim(), want, Spread(c.keys, c.frames));
    }
  }
}

TEST_F(Keyframes, ScreenTurnProperties) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_ROTATE2);
  AddAll();
  // Generating sets lGenerated to 1, and a change that needs a rebuild sets it back to 0. The
  // checks below read this flag to tell whether a setting was taken as a change.
  ASSERT_NE(Anim(), nullptr);
  EXPECT_EQ(SetFloat(10, 360), 0u);  // the angle it has
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(SetPair(32, 0, 0), 0u);  // the centre rebuilds even when unchanged
  EXPECT_EQ(Rec()->lGenerated, 0);
  ASSERT_NE(Anim(), nullptr);
  MFloat v[2] = {0.5f, 0.5f};
  // A size too small, a size too large and a null value are each refused with 2, and the generated
  // track is kept.
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 32, v, 4), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 10, v, 8), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 32, nullptr, 8), 2u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(SetInt(8, 2), 0u);  // not one of its properties
  EXPECT_EQ(Rec()->lGenerated, 1);
  // Without objects the generator still hands out an animation, only one with no lists.
  ASSERT_EQ(Table(gen_)->RemoveAllObj(gen_), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);
}

// ---------------------------------------------------------------------------------------------
// Transform.
struct TransformCase {
  const char *name;
  kfmodel::TransformDesc t;
  MInt32 frames;
};

// Sets only what differs from a default description, so whatever a case leaves out is checked
// against the generator's own default. The model works in doubles and the values are narrowed to
// MFloat here.
void SetTransform(Keyframes *f, const kfmodel::TransformDesc &t) {
  const kfmodel::TransformDesc none;
  if (t.fx != none.fx || t.fy != none.fy) f->SetPair(31, MFloat(t.fx), MFloat(t.fy));
  // Type 0 counts as not given. The ids are 35 for the scale centre, 34 for the move target and 36
  // for the turn centre.
  auto point = [&](MDWord id, const kfmodel::PointRef &p) {
    if (p.type != 0) {
      ASSERT_EQ(f->SetPoint(id, p.type, MFloat(p.x), MFloat(p.y)), 0u);
    }
  };
  point(35, t.scaleCentre);
  point(34, t.moveTarget);
  point(36, t.turnCentre);
  if (t.modeX || t.modeY) {
    ASSERT_EQ(f->SetMove(t.modeX, t.modeY, MFloat(t.moveX), MFloat(t.moveY)), 0u);
  }
  if (t.angle != 0) {
    ASSERT_EQ(f->SetFloat(10, MFloat(t.angle)), 0u);
  }
  if (t.tilt != 0) {
    ASSERT_EQ(f->SetFloat(45, MFloat(t.tilt)), 0u);
  }
  if (t.axis != 0) {
    ASSERT_EQ(f->SetInt(8, t.axis), 0u);
  }
}

// The description t carries over from case to case unless it is reset with t = {}, so reordering
// the cases changes what the later ones test.
std::vector<TransformCase> TransformCases() {
  std::vector<TransformCase> c;
  c.push_back({"defaults", {}, 100});
  kfmodel::TransformDesc t;
  t.fx = t.fy = 2;
  t.scaleCentre = {1, 0.5, 0.5};
  c.push_back({"twice about the middle", t, 100});
  t = {};
  t.modeX = 1;
  t.moveX = 0.25;
  c.push_back({"a quarter of the width to the right", t, 100});
  t = {};
  t.fx = 0.5, t.fy = 1.5;
  // Type 1 is a point of the screen, type 2 a fraction of the bounds of the whole group, and type
  // 3 a fraction of each object's own bounds.
  t.scaleCentre = {2, 0.25, 0.75};
  t.moveTarget = {3, 0.5, 0.5};
  // Mode 2 moves the reference point to the given position, while mode 1 moves by the given
  // amount. With a move target of type 3 each object brings its own centre to 0.5, 0.25.
  t.modeX = t.modeY = 2;
  t.moveX = 0.5, t.moveY = 0.25;
  c.push_back({"scaled about the group, each centre moved to a point", t, 100});
  t = {};
  t.fx = 1.5, t.fy = 1.5;
  t.scaleCentre = {3, 0.5, 0.5};
  t.moveTarget = {2, 0, 0};
  t.modeY = 1, t.moveY = -0.2;
  t.angle = 90, t.axis = 3;
  t.turnCentre = {1, 0.5, 0.5};
  c.push_back({"grow, move and a quarter turn about the middle", t, 100});
  // Scale and move stay as in the case before. The tilt of 20 takes the generator through its
  // tilted axis, used above 0.001.
  t.angle = -60, t.axis = 1, t.tilt = 20;
  t.turnCentre = {2, 0.5, 0.5};
  c.push_back({"tilted turn about the group", t, 30});
  t.angle = 40, t.axis = 2, t.tilt = 0;
  t.turnCentre = {3, 0, 1};
  c.push_back({"turn about each object's corner", t, 1});  // one frame
  t.axis = 7;                                              // no axis: the blend without a turn
  // Type 9 is neither of the two types that need projected bounds, so none are taken for the turn
  // centre.
  t.turnCentre = {9, 0, 0};
  c.push_back({"no axis", t, 20});
  return c;
}

TEST_F(Keyframes, TransformMatchesTheModel) {
  for (const Scene &s : kScenes) {
    Build(s);
    for (const TransformCase &c : TransformCases()) {
      SCOPED_TRACE(::testing::Message() << s.name << ": " << c.name);
      Make(ANIMGEN_CLASS_TRANSFORM, c.frames);
      AddAll();
      SetTransform(this, c.t);
      std::vector<int> frames;
      // The model also fills in the frames, so it has to run before they are compared.
      const auto want = kfmodel::TransformKeys(Models(), Screen(), c.t, c.frames, frames);
      const AnimGen3DAnimation *a = Anim();
      ExpectKeys(a, want, frames);
      // One list for each of the two objects and no fade list.
      ASSERT_EQ(a->lListCount, 2);
      EXPECT_EQ(a->lEndFrame, c.frames - 1);
    }
  }
}

TEST_F(Keyframes, TransformDoublesAboutTheMiddleAndMovesAQuarter) {
  // An object centred on the view axis doubles in place; a move by 0.25 carries it a quarter
  // of the render screen's width, measured at its farthest vertex.
  Build(kScenes[0]);
  // Done before AddAll, so that the generator is given only the centred object.
  objs_.resize(1);
  objs_[0] = MakeObj(kStraight, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 2, 1, kFull);
  Make(ANIMGEN_CLASS_TRANSFORM);
  AddAll();
  ASSERT_EQ(SetPair(31, 2, 2), 0u);
  ASSERT_EQ(SetPoint(35, 1, 0.5f, 0.5f), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  // Nine floats in is the second key, the end pose. The scale point coincides with the object's
  // centre, so no translation is left over, and the depth scale stays 1.
  ExpectKey(a->pLists[0].pfKeyValues + 9, {2, 2, 1, 0, 0, 0, 0, 0, 0}, "doubled");
  // The factors go back to 1 so that the next key holds the move alone.
  ASSERT_EQ(SetPair(31, 1, 1), 0u);
  ASSERT_EQ(SetMove(1, 0, 0.25f, 0), 0u);
  // The settings above make the animation out of date, so it is asked for again and not read
  // through the earlier pointer.
  a = Anim();
  ASSERT_NE(a, nullptr);
  const kfmodel::Camera c = kfmodel::CameraOf(objs_[0]->model, Screen());
  // A quarter of the full width 2 * X. The generator divides the move by the target distance over
  // the farthest vertex's depth, so this plain value holds only with that vertex at the target
  // distance.
  ExpectKey(a->pLists[0].pfKeyValues + 9, {1, 1, 1, 0, 0, 0, 2 * c.X / 4, 0, 0}, "moved");
}

TEST_F(Keyframes, TransformPropertiesAndFade) {
  Build(kScenes[1]);
  Make(ANIMGEN_CLASS_TRANSFORM);
  AddAll();
  ASSERT_EQ(SetInt(7, 1), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->lListCount, 3);
  // The fade list follows the two object lists, numbered from 1, and targets both objects. Its
  // values run from 0 to -1 because they are changes to the opacity, and its last key is on the
  // last of 100 frames.
  const AnimGenMatrixList &fade = a->pLists[2];
  EXPECT_EQ(fade.lKind, ANIMGEN_KIND_OPACITY);
  EXPECT_EQ(fade.lListNo, 3);
  EXPECT_EQ(fade.lTargetCount, 2);
  EXPECT_EQ(fade.pfKeyValues[0], 0.0f);
  EXPECT_EQ(fade.pfKeyValues[1], -1.0f);
  EXPECT_EQ(fade.plKeyFrames[1], 99);
  // The values it has, word by word, keep the track; each of its properties checks its size.
  EXPECT_EQ(SetPair(31, 1, 1), 0u);
  EXPECT_EQ(SetPoint(34, 0, 0, 0), 0u);
  // Negative zero counts as the zero already stored: the coordinates of a point are compared as
  // numbers, not by their bits.
  EXPECT_EQ(SetPoint(36, 0, -0.0f, 0), 0u);
  EXPECT_EQ(SetMove(0, 0, 0, 0), 0u);
  EXPECT_EQ(SetFloat(10, 0), 0u);
  EXPECT_EQ(SetFloat(45, 0), 0u);
  EXPECT_EQ(SetInt(8, 0), 0u);
  EXPECT_EQ(SetInt(7, 1), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  MInt32 v[4] = {};
  // Each size is wrong for its property: 8 is neither one word nor a 12-byte point, and 12 is
  // neither the 8-byte factors nor the 16-byte move.
  for (MDWord id : {7u, 8u, 10u, 45u, 31u, 34u, 35u, 36u, 37u})
    EXPECT_EQ(Table(gen_)->SetProp(gen_, id, v, id == 31 || id == 37 ? 12 : 8), 2u) << id;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 35, nullptr, 12), 2u);
  // An unknown id answers 0 and changes nothing, so success alone does not show that a property
  // exists.
  EXPECT_EQ(SetInt(99, 1), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  // A changed word of a point reference rebuilds.
  EXPECT_EQ(SetPoint(35, 0, 0, 0.5f), 0u);
  EXPECT_EQ(Rec()->lGenerated, 0);
}

TEST_F(Keyframes, TransformSlotsReportWhatFails) {
  // A failed allocation, in generation or in adding an object, is reported, not played as an
  // empty animation.
  Build(kScenes[0]);
  for (MDWord cls : {ANIMGEN_CLASS_TRANSFORM, ANIMGEN_CLASS_TRANSFORM_EX}) {
    SCOPED_TRACE(::testing::Message() << std::hex << cls);
    Make(cls);
    // The argument picks which of the coming allocations fails, counted from 1, and 0 turns the
    // failing off.
    QvTestFailAllocation(1);
    EXPECT_EQ(Table(gen_)->AddObj(gen_, objs_[0].get(), 0), 4u);
    QvTestFailAllocation(0);
    AddAll();
    QvTestFailAllocation(1);
    AnimGen3DAnimation *a = nullptr;
    MInt32 n = -1;
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 4u);
    QvTestFailAllocation(1);
    EXPECT_EQ(Table(gen_)->Get3DMatrixListCount(gen_, &n), 4u);
    // On failure the count is not written, so the -1 put there beforehand is still found.
    EXPECT_EQ(n, -1);
    QvTestFailAllocation(0);
    // The failure is not remembered: once memory is available, the same generator builds its two
    // lists.
    EXPECT_EQ(Table(gen_)->Get3DMatrixListCount(gen_, &n), 0u);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Table(gen_)->Get3DMatrixList(gen_, nullptr, 0), 2u);
    AnimGenMatrixList *l = nullptr;
    // With two lists the valid indices are 0 and 1.
    EXPECT_EQ(Table(gen_)->Get3DMatrixList(gen_, &l, 2), 2u);
    EXPECT_EQ(Table(gen_)->DeleteObj(gen_, nullptr), 2u);
    EXPECT_EQ(Table(gen_)->DeleteObj(nullptr, objs_[0].get()), 2u);
    EXPECT_EQ(Table(gen_)->RemoveAllObj(nullptr), 2u);
    EXPECT_EQ(Table(gen_)->Get3DAnimation(nullptr, &a), 2u);
  }
}

// ---------------------------------------------------------------------------------------------
// Multi-step transform.
struct StepCase {
  // A step gives its end, the two scale factors and the angle reached there. Both centres and the
  // axis are shared by the steps of a case.
  const char *name;
  std::vector<kfmodel::Step> steps;
  kfmodel::PointRef scaleCentre, turnCentre;
  int axis;
  MInt32 frames;
};

TEST_F(Keyframes, MultiStepMatchesTheModel) {
  // The ends are the difficult part: steps one key long, a last step that stops before the final
  // frame, an end far past it, and ends that fall back or are negative.
  const StepCase cases[] = {
      {"grow and turn, then back",
       {{50, 2, 2, 90}, {100, 1, 1, 0}},
       {1, 0.5, 0.5},
       {3, 0.5, 0.5},
       3,
       100},
      {"one step to 60", {{60, 1.5, 0.5, -45}}, {2, 0.5, 0.5}, {2, 0.25, 0.75}, 1, 100},
      {"one-key steps",
       {{1, 2, 2, 30}, {2, 0.5, 1, -30}, {3, 1, 1, 0}, {10, 1.5, 1.5, 60}},
       {3, 0, 0},
       {1, 0.5, 0.5},
       2,
       40},
      {"ends past the frames",
       {{30, 1.2, 1.2, 20}, {500, 0.8, 0.8, -20}},
       {1, 0.3, 0.3},
       {9, 0, 0},
       3,
       50},
      {"ends out of order",
       {{30, 2, 1, 10}, {10, 1, 2, 20}, {-5, 1, 1, 5}, {45, 1, 1, 0}},
       {2, 1, 0},
       {3, 1, 1},
       3,
       50},
      {"no axis", {{20, 2, 2, 90}}, {1, 0.5, 0.5}, {1, 0.5, 0.5}, 0, 20},
      {"one frame", {{1, 2, 2, 90}}, {1, 0.5, 0.5}, {1, 0.5, 0.5}, 3, 1},
  };
  for (const Scene &s : kScenes) {
    Build(s);
    for (const StepCase &c : cases) {
      SCOPED_TRACE(::testing::Message() << s.name << ": " << c.name);
      Make(ANIMGEN_CLASS_TRANSFORM_EX, c.frames);
      AddAll();
      // The count comes first. It creates the zeroed steps, and the steps, centres and axis set
      // below are all written into them.
      ASSERT_EQ(SetInt(38, static_cast<MInt32>(c.steps.size())), 0u);
      for (size_t i = 0; i < c.steps.size(); ++i) {
        const kfmodel::Step &st = c.steps[i];
        ASSERT_EQ(SetStep(static_cast<MDWord>(i + 1), st.end, MFloat(st.fx), MFloat(st.fy),
                          MFloat(st.angle)),
                  0u);
      }
      ASSERT_EQ(SetPoint(35, c.scaleCentre.type, MFloat(c.scaleCentre.x), MFloat(c.scaleCentre.y)),
                0u);
      ASSERT_EQ(SetPoint(36, c.turnCentre.type, MFloat(c.turnCentre.x), MFloat(c.turnCentre.y)),
                0u);
      ASSERT_EQ(SetInt(8, c.axis), 0u);
      const auto want = kfmodel::StepKeys(Models(), Screen(), c.steps, c.scaleCentre, c.turnCentre,
                                          c.axis, c.frames);
      std::vector<int> frames;
      // There is a key on each frame, and one frame still gives one key, at 0.
      for (int k = 0; k < std::max(c.frames, 1); ++k) frames.push_back(k);
      ExpectKeys(Anim(), want, frames);
    }
  }
}

TEST_F(Keyframes, MultiStepGrowsThenReturns) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_TRANSFORM_EX);
  AddAll();
  ASSERT_EQ(SetInt(38, 2), 0u);
  ASSERT_EQ(SetStep(1, 50, 2, 2, 90), 0u);
  ASSERT_EQ(SetStep(2, 100, 1, 1, 0), 0u);
  ASSERT_EQ(SetPoint(36, 3, 0.5f, 0.5f), 0u);
  ASSERT_EQ(SetInt(8, 3), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  const AnimGenMatrixList &l = a->pLists[0];
  ASSERT_EQ(l.lKeyCount, 100);
  for (MInt32 n = 0; n < 100; ++n) {
    // An end of 50 means the 50th key, frame 49, where the first step is complete. The second step
    // starts on frame 50 still at full size, (99 - 50) / 49 = 1, and is back to nothing on frame
    // 99.
    const double up = n < 50 ? n / 49.0 : (99 - n) / 49.0;  // 0 -> 1 -> 0
    EXPECT_EQ(l.plKeyFrames[n], n);
    EXPECT_NEAR(l.pfKeyValues[9 * n], 1 + up, 1e-5) << n;
    EXPECT_NEAR(l.pfKeyValues[9 * n + 1], 1 + up, 1e-5) << n;
    // The straight camera looks down -z: the view axis turns about z.
    EXPECT_NEAR(std::fabs(l.pfKeyValues[9 * n + 5]), 90 * up, 1e-3) << n;
  }
}

TEST_F(Keyframes, MultiStepProperties) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_TRANSFORM_EX);
  AddAll();
  // The axis without steps is not stored.
  EXPECT_EQ(SetInt(8, 3), 0u);
  ASSERT_EQ(SetInt(38, 3), 0u);
  // A reference into the record, so the checks below see each later change, including step arrays
  // that have been replaced.
  AnimGenClassArea &c = Rec()->cls;
  ASSERT_EQ(c.lStepCount, 3);
  // New steps start zeroed.
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(c.plStepEnds[s], 0);
    EXPECT_EQ(c.pScaleSteps[s].centre.lType, 0);
    EXPECT_EQ(c.pScaleSteps[s].fFx, 0.0f);
    EXPECT_EQ(c.pRotateSteps[s].lAxis, 0);
    EXPECT_EQ(c.pRotateSteps[s].fAngle, 0.0f);
  }
  // Steps are numbered from 1 when set, so step 2 is index 1 in the arrays.
  EXPECT_EQ(SetStep(2, 70, 1.5f, 2.5f, -10), 0u);
  EXPECT_EQ(c.plStepEnds[1], 70);
  EXPECT_EQ(c.pScaleSteps[1].fFy, 2.5f);
  EXPECT_EQ(c.pRotateSteps[1].fAngle, -10.0f);
  // With three steps, numbers 0 and 4 lie just outside on either side.
  EXPECT_EQ(SetStep(0, 1, 1, 1, 0), 2u);
  EXPECT_EQ(SetStep(4, 1, 1, 1, 0), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 39, &c, 16), 2u);
  // A centre is not kept per step by the caller: one setting copies it into each of the three
  // steps.
  EXPECT_EQ(SetPoint(35, 2, 0.25f, 0.5f), 0u);
  EXPECT_EQ(SetPoint(36, 3, 1, 0), 0u);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(c.pScaleSteps[s].centre.lType, 2);
    EXPECT_EQ(c.pRotateSteps[s].centre.fX, 1.0f);
  }
  // Generates once, so that lGenerated is 1 and the following checks can see it drop or stay.
  ASSERT_NE(Anim(), nullptr);
  // The count it has keeps the steps; the axis is compared with the first step's only.
  EXPECT_EQ(SetInt(38, 3), 0u);
  EXPECT_EQ(c.plStepEnds[1], 70);
  // The first step still has axis 0, so 2 is a change and the track must be rebuilt.
  EXPECT_EQ(SetInt(8, 2), 0u);
  EXPECT_EQ(Rec()->lGenerated, 0);
  ASSERT_NE(Anim(), nullptr);
  // Written straight into the third step to show the comparison: the first step already has axis
  // 2, so setting 2 again rewrites nothing and the 5 survives.
  c.pRotateSteps[2].lAxis = 5;
  EXPECT_EQ(SetInt(8, 2), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(c.pRotateSteps[2].lAxis, 5);
  EXPECT_EQ(SetInt(7, 0), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  // A negative count is refused and keeps the steps; another count starts them over.
  EXPECT_EQ(SetInt(38, -1), 2u);
  EXPECT_EQ(c.lStepCount, 3);
  EXPECT_EQ(SetInt(38, 2), 0u);
  // This end was 70. A different count does not carry the old steps over, even those that would
  // still fit.
  EXPECT_EQ(c.plStepEnds[1], 0);
  EXPECT_EQ(SetInt(38, 0), 0u);
  EXPECT_EQ(c.plStepEnds, nullptr);
  // Init starts over without leaking the steps.
  ASSERT_EQ(SetInt(38, 4), 0u);
  // Four steps are held at this point, so Init has arrays to release and must also bring the count
  // back to 0.
  const AnimGenInitInfo info = Info();
  ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);
  EXPECT_EQ(c.lStepCount, 0);
  ASSERT_EQ(SetInt(38, 4), 0u);  // and Destroy frees them (LeakSanitizer)
}

TEST_F(Keyframes, MultiStepCountWithoutMemory) {
  // Each of the three step arrays failing in turn: 4, no steps, and the count lowered to 0 in
  // the caller's value, which the engine reads back.
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_TRANSFORM_EX);
  AddAll();
  ASSERT_EQ(SetInt(38, 2), 0u);
  for (MInt32 n = 1; n <= 3; ++n) {
    // Set anew in each round, because a failed call writes 0 into it.
    MInt32 count = 5;
    QvTestFailAllocation(n);
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 38, &count, 4), 4u) << n;
    QvTestFailAllocation(0);
    EXPECT_EQ(count, 0);
    // The two steps held before the call are gone as well: a failed change of count does not fall
    // back to the old ones.
    EXPECT_EQ(Rec()->cls.lStepCount, 0);
    EXPECT_EQ(Rec()->cls.plStepEnds, nullptr);
    EXPECT_EQ(Rec()->cls.pRotateSteps, nullptr);
    // With no steps left, even step 1 is out of range.
    EXPECT_EQ(SetStep(1, 1, 1, 1, 0), 2u);
    // Restores two steps, so the next round again starts with arrays to give up.
    ASSERT_EQ(SetInt(38, 2), 0u);
  }
  // A count no allocation can hold.
  MInt32 count = 0x7FFFFFFF;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 38, &count, 4), 4u);
  EXPECT_EQ(count, 0);
  // Without steps every key is the object as it stands.
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  for (MInt32 k = 0; k < a->pLists[0].lKeyCount; ++k) {
    EXPECT_EQ(a->pLists[0].plKeyFrames[k], k);
    ExpectKey(a->pLists[0].pfKeyValues + 9 * k, kfmodel::kIdentity, "still");
  }
}

// ---------------------------------------------------------------------------------------------
// What every turning class shares.
TEST_F(Keyframes, MeshesWithoutVerticesGiveFiniteKeys) {
  // The mean depth of a mesh without vertices is the target distance, never 0 / 0.
  struct Set {
    MDWord cls;
    const char *name;
  } sets[] = {{ANIMGEN_CLASS_ROTATE, "group"},
              {ANIMGEN_CLASS_ROTATE2, ""},
              {ANIMGEN_CLASS_TRANSFORM, ""},
              {ANIMGEN_CLASS_TRANSFORM_EX, ""}};
  for (const Scene &s : kScenes) {
    Build(s);
    // Only the second object is emptied, so group bounds still have the first one to work with.
    objs_[1]->mesh.lVertexCount = 0;
    for (const Set &c : sets) {
      SCOPED_TRACE(::testing::Message() << s.name << " " << std::hex << c.cls);
      Make(c.cls, 30);
      AddAll();
      // The value is just over the 0.001 at which the transform switches to its tilted axis.
      ASSERT_EQ(SetFloat(45, 0.002f), 0u);  // group mode of the rotate, a tilt elsewhere
      ASSERT_EQ(SetFloat(10, 50), 0u);
      ASSERT_EQ(SetInt(8, 3), 0u);
      // From here on the settings are the same for the four classes. One that a class does not
      // have answers 0 and is ignored, so a single list of them serves.
      ASSERT_EQ(SetPair(31, 1.5f, 1.5f), 0u);
      ASSERT_EQ(SetPoint(35, 2, 0.5f, 0.5f), 0u);
      ASSERT_EQ(SetPoint(36, 3, 0.5f, 0.5f), 0u);
      // The step can be set only after the count has made room for it.
      ASSERT_EQ(SetInt(38, 1), 0u);
      ASSERT_EQ(SetStep(1, 30, 2, 2, 50), 0u);
      const AnimGen3DAnimation *a = Anim();
      ASSERT_NE(a, nullptr);
      for (MInt32 i = 0; i < a->lListCount; ++i) {
        const AnimGenMatrixList &l = a->pLists[i];
        ASSERT_GT(l.lKeyCount, 1);
        // Takes the number of floats per key from the list itself, so the loop fits lists of other
        // kinds as well.
        for (MInt32 v = 0; v < l.lKeyCount * l.lFloatsPerKey; ++v)
          ASSERT_TRUE(std::isfinite(l.pfKeyValues[v])) << i << " " << v;
      }
    }
  }
}

TEST_F(Keyframes, GroupRotateEndsOnAFailingAccessor) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_ROTATE);
  AddAll();
  ASSERT_EQ(SetFloat(45, 20), 0u);
  // Makes each of the six accessors fail in turn and expects its code to come back unchanged from
  // the generation.
  for (int accessor = 0; accessor <= 5; ++accessor) {
    SCOPED_TRACE(::testing::Message() << "accessor " << accessor);
    g_failAccessor = accessor;
    g_failCode = 0x66;
    // The value differs from round to round, as an unchanged one could leave the generated track
    // in place and no accessor would be called.
    ASSERT_EQ(SetInt(3, 50 + accessor), 0u);
    Anim(0x66);
    // After a failure no lists are left behind, not even those already finished.
    EXPECT_EQ(Rec()->anim.pLists, nullptr);
    g_failAccessor = -1;
  }
  // With the failures switched off, the same generator must build its animation again.
  ASSERT_NE(Anim(), nullptr);
}

}  // namespace
