// The screen-space keyframe generators against the double-precision models of
// tests/support/keyframe_model.h, over substitute engine accessors: perspective and
// orthographic cameras, axis-aligned and tilted, a default rectangle unlike the render
// rectangle, objects at two depths, with and without a reference object.
#include "animgen/animgen_keyframe_testutil.h"

namespace {

using namespace kftest;
using kfmodel::Pose;
using kfmodel::V3;

// ---- move ---------------------------------------------------------------------------------------

TEST_F(Keyframes, MoveMatchesTheModel) {
  for (const Scene &s : kScenes) {
    Build(s);
    // 9 asks for the automatic choice. 12 lies outside the run 0 to 9 and has to stay in the
    // binding as it was given.
    for (MInt32 dir : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
      for (MDWord cls : {ANIMGEN_CLASS_MOVE_IN, ANIMGEN_CLASS_MOVE_OUT}) {
        SCOPED_TRACE(::testing::Message()
                     << s.name << " direction " << dir << " class " << std::hex << cls);
        Make(cls, 30);
        AddAll(dir);
        if (ref_) {
          ASSERT_EQ(SetRef(ref_.get()), 0u);
        }
        const AnimGen3DAnimation *a = Anim();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->lListCount, 2);
        EXPECT_EQ(a->lID, static_cast<MInt32>(cls));
        // MoveOffsets works on this vector: for direction 9 it has to hold the direction chosen
        // for each object afterwards, and the last check of the loop compares that with the
        // generator's own choice.
        std::vector<int> dirs(2, dir);
        const std::vector<V3> off =
            kfmodel::MoveOffsets(Models(), dirs, Screen(), ref_ ? &ref_->model : nullptr);
        // A move-in starts displaced and ends in place, so its offset is in key 0; a move-out has
        // it in key 1. A key is nine floats, hence the steps of 9 * moved below.
        const int moved = cls == ANIMGEN_CLASS_MOVE_IN ? 0 : 1;
        for (int i = 0; i < 2; ++i) {
          const AnimGenMatrixList &l = a->pLists[i];
          EXPECT_EQ(l.lListNo, i + 1);
          EXPECT_EQ(l.lKind, ANIMGEN_KIND_OBJECT);
          ASSERT_EQ(l.lKeyCount, 2);
          EXPECT_EQ(l.plKeyFrames[0], 0);
          EXPECT_EQ(l.plKeyFrames[1], 29);
          EXPECT_EQ(AnimGenListTargets(&l)[0], objs_[i].get());
          ExpectKey(l.pfKeyValues + 9 * moved, Translation(off[i]), "moved key");
          ExpectKey(l.pfKeyValues + 9 * (1 - moved), kfmodel::kIdentity, "still key");
          // The automatic choice is written back.
          EXPECT_EQ(QVAG_GetObjBindID(Rec(), i), dir == 9 ? dirs[i] : dir);
        }
      }
    }
  }
}

// One generator is used throughout, so each step depends on the flag the step before left: a
// changed property sets lGenerated to 0 and the next Anim() builds again and sets it to 1.
TEST_F(Keyframes, MoveAutomaticDirections) {
  // One quad at the screen's centre and one offset right; without a reference the centre one
  // goes down and right (dx = dy = 0), the right one right.
  Build(kScenes[0]);
  objs_[0] = MakeObj(kStraight, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 2, 2, kFull);
  objs_[1] = MakeObj(kStraight, {1, 1, 1, 0, 0, 0, 3, 0, 0}, 2, 2, kFull);
  Make(ANIMGEN_CLASS_MOVE_OUT);
  AddAll(9);
  ASSERT_NE(Anim(), nullptr);
  EXPECT_EQ(QVAG_GetObjBindID(Rec(), 0), 8);
  EXPECT_EQ(QVAG_GetObjBindID(Rec(), 1), 1);
  // Property 5 sets every object; the same value again keeps the result.
  ASSERT_EQ(SetInt(5, 2), 0u);
  EXPECT_EQ(Rec()->lGenerated, 0);
  ASSERT_NE(Anim(), nullptr);
  ASSERT_EQ(SetInt(5, 2), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  // Property 11 sets one; an object that is not bound is ignored.
  AnimGenObjDirection od = {objs_[1].get(), 3};
  // The flag drops because the direction of one bound object changes from 2, set through property
  // 5 above, to 3.
  ASSERT_EQ(Table(gen_)->SetProp(gen_, 11, &od, sizeof(od)), 0u);
  EXPECT_EQ(QVAG_GetObjBindID(Rec(), 1), 3);
  EXPECT_EQ(Rec()->lGenerated, 0);
  ASSERT_NE(Anim(), nullptr);
  // The pair now carries a handle that was not added. The call still returns 0, and the flag stays
  // 1 because no binding changed.
  od.hObject = ref_.get();
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 11, &od, sizeof(od)), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  // Sizes: 4 and 5 a handle or a word, 11 the pair.
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 11, &od, 4), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 5, &od, 2), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 4, nullptr, sizeof(MHandle)), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 4, &od, 3), 2u);
  // An ID the class does not know is accepted with 0, unlike a known ID with a wrong size, which
  // gives 2.
  EXPECT_EQ(SetInt(77, 1), 0u);
  // No objects: an empty result.
  ASSERT_EQ(Table(gen_)->RemoveAllObj(gen_), 0u);
  // Having no objects is no error. The pointer is still returned, with list count and ID back at
  // 0, so the two lists built earlier are no longer reported.
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);
  EXPECT_EQ(a->lID, 0);
}

// ---- fly ----------------------------------------------------------------------------------------

TEST_F(Keyframes, FlyMatchesTheModel) {
  for (const Scene &s : kScenes) {
    Build(s);
    for (MDWord cls : {ANIMGEN_CLASS_FLY_IN, ANIMGEN_CLASS_FLY_OUT}) {
      for (MInt32 fade : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << s.name << " fade " << fade << std::hex << cls);
        Make(cls, 40);
        AddAll();
        ASSERT_EQ(SetInt(7, fade), 0u);
        const AnimGen3DAnimation *a = Anim();
        ASSERT_NE(a, nullptr);
        // The fade flag adds one list behind the object lists, so it sits at index 2 here.
        ASSERT_EQ(a->lListCount, 2 + fade);
        const std::vector<V3> off = kfmodel::FlyOffsets(Models(), Screen());
        const int moved = cls == ANIMGEN_CLASS_FLY_IN ? 0 : 1;
        for (int i = 0; i < 2; ++i) {
          // Both object lists carry the number 1, where the move classes number theirs 1 and 2 by
          // position.
          EXPECT_EQ(a->pLists[i].lListNo, 1);
          ExpectKey(a->pLists[i].pfKeyValues + 9 * moved, Translation(off[i]), "moved key");
          ExpectKey(a->pLists[i].pfKeyValues + 9 * (1 - moved), kfmodel::kIdentity, "still");
        }
        if (fade) {
          const AnimGenMatrixList &f = a->pLists[2];
          EXPECT_EQ(f.lListNo, 3);
          EXPECT_EQ(f.lKind, ANIMGEN_KIND_OPACITY);
          EXPECT_EQ(f.lFloatsPerKey, 1);
          EXPECT_EQ(f.lTargetCount, 2);
          // Opacity is 0 at the end where the objects are in place and -1 at the displaced end: a
          // fly-in runs from -1 to 0 and a fly-out from 0 to -1.
          EXPECT_EQ(f.pfKeyValues[0], moved ? 0.0f : -1.0f);
          EXPECT_EQ(f.pfKeyValues[1], moved ? -1.0f : 0.0f);
        }
      }
    }
  }
}

TEST_F(Keyframes, FlyComesNineUnitsFromTheNearPlane) {
  // Centred, nearest vertex 10 units in front of the eye, near distance 1.
  Build(kScenes[0]);
  // Cut down to one object so that the expected distance depends on a single mesh.
  objs_.resize(1);
  objs_[0] = MakeObj(kStraight, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 2, 2, kFull);
  Make(ANIMGEN_CLASS_FLY_IN);
  AddAll();
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  // The nearest vertex is 10 units from the eye and the near plane 1 unit, which leaves 10 - 1 = 9
  // for the z translation.
  ExpectKey(a->pLists[0].pfKeyValues, {1, 1, 1, 0, 0, 0, 0, 0, 9}, "key 0");
}

// ---- zoom in / out ------------------------------------------------------------------------------

TEST_F(Keyframes, ZoomInOutMatchesTheModel) {
  for (const Scene &s : kScenes) {
    Build(s);
    // 1 to 9 are followed by 0 and -1, which lie outside that run and have to match the model too.
    for (MInt32 setting : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, -1}) {
      for (MDWord cls : {ANIMGEN_CLASS_ZOOM_IN, ANIMGEN_CLASS_ZOOM_OUT}) {
        SCOPED_TRACE(::testing::Message()
                     << s.name << " setting " << setting << " " << std::hex << cls);
        Make(cls, 50);
        AddAll();
        ASSERT_EQ(SetInt(14, setting), 0u);
        if (ref_) {
          ASSERT_EQ(SetRef(ref_.get()), 0u);
        }
        const AnimGen3DAnimation *a = Anim();
        ASSERT_NE(a, nullptr);
        // Two object lists and one more for opacity. That third list exists although property 7 is
        // not set here, which differs from the fly classes.
        ASSERT_EQ(a->lListCount, 3);
        const std::vector<Pose> poses =
            kfmodel::ShrunkPoses(Models(), setting, Screen(), ref_ ? &ref_->model : nullptr);
        const int moved = cls == ANIMGEN_CLASS_ZOOM_IN ? 0 : 1;
        for (int i = 0; i < 2; ++i) {
          ExpectKey(a->pLists[i].pfKeyValues + 9 * moved, poses[i], "shrunk key");
          ExpectKey(a->pLists[i].pfKeyValues + 9 * (1 - moved), kfmodel::kIdentity, "own key");
        }
      }
    }
  }
}

TEST_F(Keyframes, ZoomInStartsAsASpeckAndFades) {
  Build(kScenes[0]);
  objs_.resize(1);
  // Without the fade, three keys make the opacity jump: over 100 frames a zoom-in is at -1 on
  // frame 0 and at 0 from frame 1 on, and a zoom-out drops to -1 between frames 98 and 99. With
  // the fade, two keys give one ramp over the whole run. In short runs the middle key falls on an
  // end key: frames 0, 1, 1 for two frames and 0, 0, 0 for one.
  struct Case {
    MDWord cls;
    MInt32 fade, frames;
    std::vector<MInt32> keyFrames;
    std::vector<MFloat> values;
  } cases[] = {
      {ANIMGEN_CLASS_ZOOM_IN, 0, 2, {0, 1, 1}, {-1, 0, 0}},
      {ANIMGEN_CLASS_ZOOM_OUT, 0, 2, {0, 0, 1}, {0, 0, -1}},
      {ANIMGEN_CLASS_ZOOM_IN, 0, 100, {0, 1, 99}, {-1, 0, 0}},
      {ANIMGEN_CLASS_ZOOM_OUT, 0, 100, {0, 98, 99}, {0, 0, -1}},
      {ANIMGEN_CLASS_ZOOM_IN, 1, 100, {0, 99}, {-1, 0}},
      {ANIMGEN_CLASS_ZOOM_OUT, 1, 100, {0, 99}, {0, -1}},
      {ANIMGEN_CLASS_ZOOM_IN, 0, 1, {0, 0, 0}, {-1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cls << std::dec << " " << c.frames);
    Make(c.cls, c.frames);
    AddAll();
    ASSERT_EQ(SetInt(7, c.fade), 0u);
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    const int moved = c.cls == ANIMGEN_CLASS_ZOOM_IN ? 0 : 1;
    // An object centred on its own group: the tiny copy stays where it is.
    ExpectKey(a->pLists[0].pfKeyValues + 9 * moved, {0.01, 0.01, 1, 0, 0, 0, 0, 0, 0}, "speck");
    const AnimGenMatrixList &f = a->pLists[1];
    // Asserted and not just expected, because the loop below indexes the list by the case's own
    // key count.
    ASSERT_EQ(f.lKeyCount, static_cast<MInt32>(c.keyFrames.size()));
    for (size_t k = 0; k < c.keyFrames.size(); ++k) {
      EXPECT_EQ(f.plKeyFrames[k], c.keyFrames[k]) << k;
      EXPECT_EQ(f.pfKeyValues[k], c.values[k]) << k;
    }
  }
}

TEST_F(Keyframes, ZoomInOutSkipsAMeshWithoutVertices) {
  Build(kScenes[0]);
  // Just the count is zeroed; the object stays bound and still gets its list.
  objs_[1]->mesh.lVertexCount = 0;
  Make(ANIMGEN_CLASS_ZOOM_IN);
  AddAll();
  ASSERT_EQ(SetInt(14, 9), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  // Reads all 18 floats of both two-key lists. A mean or a bound taken over no vertices would tend
  // to show up here as a NaN or an infinity.
  for (int i = 0; i < 2; ++i)
    for (int v = 0; v < 18; ++v) EXPECT_TRUE(std::isfinite(a->pLists[i].pfKeyValues[v])) << i;
  // The object with vertices shifts as if it were alone.
  const std::vector<Pose> alone = kfmodel::ShrunkPoses({objs_[0]->model}, 9, Screen(), nullptr);
  // Float 6 is the x translation of key 0, the shrunk key of a zoom-in. The tolerance is relative,
  // with 1e-3 added so that a shift near 0 can still pass.
  EXPECT_NEAR(a->pLists[0].pfKeyValues[6], alone[0][6] + 0.0, 1e-3 * std::fabs(alone[0][6]) + 1e-3);
}

// ---- zoom to a point, second zoom ----------------------------------------------------------

TEST_F(Keyframes, ZoomToPointMatchesTheModel) {
  // The rows are a doubling about the screen's centre, factors of 0, factors of 1 about an
  // off-centre point, and factors that shrink one axis while they stretch the other.
  struct Case {
    MFloat zx, zy, fx, fy;
  } cases[] = {{0.5f, 0.5f, 2, 2}, {0, 0, 0, 0}, {0.25f, 0.75f, 1, 1}, {0.3f, 0.6f, 0.5f, 3}};
  for (const Scene &s : kScenes) {
    Build(s);
    for (const Case &c : cases) {
      for (bool group : {false, true}) {
        SCOPED_TRACE(::testing::Message() << s.name << " " << c.zx << "," << c.zy << " x " << c.fx
                                          << "," << c.fy << " group " << group);
        // ZOOMEX is compared with the model's group form and ZOOM with its per-object form. Scenes
        // and properties are the same for both, so that choice is the one difference.
        Make(group ? ANIMGEN_CLASS_ZOOMEX : ANIMGEN_CLASS_ZOOM);
        AddAll();
        ASSERT_EQ(SetPair(30, c.zx, c.zy), 0u);
        ASSERT_EQ(SetPair(31, c.fx, c.fy), 0u);
        const AnimGen3DAnimation *a = Anim();
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->lListCount, 2);
        const std::vector<Pose> want =
            kfmodel::ZoomPoses(Models(), c.zx, c.zy, c.fx, c.fy, group, Screen());
        for (int i = 0; i < 2; ++i) {
          // Neither class has an in or out direction: the objects start in place and the zoom is
          // complete at key 1.
          ExpectKey(a->pLists[i].pfKeyValues, kfmodel::kIdentity, "key 0");
          ExpectKey(a->pLists[i].pfKeyValues + 9, want[i], "key 1");
        }
      }
    }
  }
}

TEST_F(Keyframes, ZoomPointPropertiesRebuildAndSurviveInit) {
  Build(kScenes[0]);
  for (MDWord cls : {ANIMGEN_CLASS_ZOOM, ANIMGEN_CLASS_ZOOMEX, ANIMGEN_CLASS_ZOOMQVPV}) {
    SCOPED_TRACE(::testing::Message() << std::hex << cls);
    Make(cls);
    AddAll();
    ASSERT_EQ(SetPair(30, 0.5f, 0.5f), 0u);
    ASSERT_EQ(SetPair(31, 2, 2), 0u);
    ASSERT_NE(Anim(), nullptr);
    // The same values again still rebuild.
    ASSERT_EQ(SetPair(30, 0.5f, 0.5f), 0u);
    EXPECT_EQ(Rec()->lGenerated, 0);
    ASSERT_NE(Anim(), nullptr);
    ASSERT_EQ(SetPair(31, 2, 2), 0u);
    EXPECT_EQ(Rec()->lGenerated, 0);
    // A null value and a 4-byte value are both refused with 2, since each of these properties is a
    // pair of floats, 8 bytes.
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 30, nullptr, 8), 2u);
    EXPECT_EQ(SetInt(31, 1), 2u);
    // A second Init on the same generator must not reset the zoom settings. One component of each
    // pair is read back from the record.
    const AnimGenInitInfo info = Info();
    ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);
    EXPECT_EQ(Rec()->cls.afZoomCentre[0], 0.5f);
    EXPECT_EQ(Rec()->cls.afZoomFactor[1], 2.0f);
    // The fade flag belongs to the zoom to a point only.
    AddAll();
    ASSERT_EQ(SetInt(7, 1), 0u);
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    // The three classes accept property 7 with 0, but just ZOOM turns it into a list: two object
    // lists plus one for opacity.
    const MInt32 lists = cls == ANIMGEN_CLASS_ZOOM ? 3 : 2;
    ASSERT_EQ(a->lListCount, lists);
    if (cls == ANIMGEN_CLASS_ZOOM) {
      EXPECT_EQ(a->pLists[2].pfKeyValues[0], -1.0f);
      EXPECT_EQ(a->pLists[2].pfKeyValues[1], 0.0f);
    }
  }
}

// ---- third zoom and its key plan -------------------------------------------------------------

std::vector<kfmodel::PlanKey> PlanOf(const ZoomPlan &p) {
  // Takes the first count keys of the fixed array, in the form the model reads.
  std::vector<kfmodel::PlanKey> out;
  for (MInt32 k = 0; k < p.count; ++k) out.push_back({p.keys[k].frame, p.keys[k].px, p.keys[k].py});
  return out;
}

// The expected frames come from the factor growing linearly, F = 1 + (f - 1) * t with t = frame /
// L. A key falls where the group's size or place meets the screen, and the pivot changes there.
TEST_F(Keyframes, KeyPlanExamples) {
  // A plan for 100 frames runs from frame 0 to frame 99, so the expected keys are written as parts
  // of 99.
  const MFloat L = 99;
  // "inside, in x4": the group is 0.5 wide and fills the screen at F = 2, so 1 + 3t = 2 and t =
  // 1/3; the pivot then becomes the zoom centre (0.2, 0.3). "wide, out": a width of 2 shrinks to 1
  // at F = 0.5, so 1 - 0.75t = 0.5 and t = 2/3. Both side edges arrive together there, which gives
  // two keys on one frame and a stretch of no length between them.
  struct Case {
    const char *name;
    AnimGenProjRect g;  // top, bottom, right, left
    MFloat zx, zy, fx, fy;
    std::vector<kfmodel::PlanKey> want;
  } cases[] = {
      {"inside, out",
       {0.25f, 0.75f, 0.75f, 0.25f},
       0.2f,
       0.2f,
       0.5f,
       0.5f,
       {{0, 0, 0}, {L, 0.5, 0.5}}},
      {"inside, in x4",
       {0.25f, 0.75f, 0.75f, 0.25f},
       0.2f,
       0.3f,
       4,
       4,
       {{0, 0, 0}, {L / 3, 0.5, 0.5}, {L, 0.2, 0.3}}},
      {"wide, out",
       {0.25f, 0.75f, 1.5f, -0.5f},
       0.5f,
       0.5f,
       0.25f,
       0.25f,
       {{0, 0, 0}, {2 * L / 3, 0.5, 0.5}, {2 * L / 3, 0, 0.5}, {L, 0.5, 0.5}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZoomPlan p;
    AnimGenBuildZoomPlan(c.g, c.zx, c.zy, c.fx, c.fy, 100, &p);
    ASSERT_EQ(p.count, static_cast<MInt32>(c.want.size()));
    for (MInt32 k = 0; k < p.count; ++k) {
      EXPECT_NEAR(p.keys[k].frame, c.want[k].frame, 1e-3) << k;
      // Key 0 ends no stretch, so its pivot has no effect and is not compared.
      if (k == 0) continue;
      EXPECT_NEAR(p.keys[k].px, c.want[k].px, 1e-6) << k;
      EXPECT_NEAR(p.keys[k].py, c.want[k].py, 1e-6) << k;
    }
  }
  // One frame: two keys, both at 0, the last pivot.
  ZoomPlan p;
  // This is the "wide, out" group again, which gave four keys over 100 frames. With one frame
  // there is no time between events, so they fold into the start and end keys.
  AnimGenBuildZoomPlan({0.25f, 0.75f, 1.5f, -0.5f}, 0.5f, 0.5f, 0.25f, 0.25f, 1, &p);
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.keys[1].frame, 0.0f);
  EXPECT_EQ(p.keys[1].px, 0.5f);
}

// Plays a plan on the group rectangle in double: every stretch scales about its pivot (or
// carries the centre), the factors running linearly from 1 to f.
kfmodel::Rect PlayPlan(const ZoomPlan &p, MInt32 upTo, AnimGenProjRect g, double fx, double fy,
                       double L) {
  // The rectangle is carried from stretch to stretch, and pFx and pFy hold the factors it already
  // contains.
  double l = g.fLeft, r = g.fRight, t = g.fTop, b = g.fBottom, pFx = 1, pFy = 1;
  for (MInt32 k = 1; k <= upTo; ++k) {
    // Key frames give total factors, so each stretch applies just the ratio to the one before.
    // With f = 0.3 and L = 100, a key at frame 50 has 1 - 0.7 * 0.5 = 0.65, and the stretch from
    // there to the end scales by 0.3 / 0.65.
    const double Fx = 1 + (fx - 1) * p.keys[k].frame / L, Fy = 1 + (fy - 1) * p.keys[k].frame / L;
    const double rx = Fx / pFx, ry = Fy / pFy, px = p.keys[k].px, py = p.keys[k].py;
    pFx = Fx, pFy = Fy;
    if (px >= 0 && py >= 0) {
      // An edge keeps its scaled distance from the pivot: l = -0.5 about px = 0.5 with rx = 0.5
      // becomes 0.5 - 0.5 = 0, just on the screen's left edge.
      l = px + (l - px) * rx, r = px + (r - px) * rx;
      t = py + (t - py) * ry, b = py + (b - py) * ry;
    } else {
      // The centre is taken before any edge changes; read after l was replaced, it would put r in
      // the wrong place. A pivot of -0.3 leaves the centre at 0.3.
      const double cx = (l + r) / 2, cy = (t + b) / 2;
      l = -px + (l - cx) * rx, r = -px + (r - cx) * rx;
      t = -py + (t - cy) * ry, b = -py + (b - cy) * ry;
    }
  }
  return {l, t, r, b};
}

TEST_F(Keyframes, KeyPlanEventsPutTheNamedEdgeOnTheScreenEdge) {
  // Zooming out from groups that overlap the screen or are wider than it makes edges arrive at
  // different times, so the plans get keys between the first and the last.
  struct Case {
    AnimGenProjRect g;
    MFloat zx, zy, fx, fy;
  } cases[] = {
      {{-0.6f, 1.3f, 1.8f, -0.4f}, 0.3f, 0.6f, 0.3f, 0.3f},  // both axes
      {{-0.2f, 1.9f, 1.2f, -0.9f}, 0.6f, 0.4f, 0.3f, 0.3f},  // both axes, other edges
      {{0.3f, 1.6f, 1.4f, -0.5f}, 0.4f, 0.5f, 0.3f, 0.3f},   // wide and low
      {{0.2f, 0.8f, 1.6f, -0.3f}, 0.45f, 0.5f, 0.3f, 0.3f},  // wide, level
      {{-0.7f, 1.3f, 1.4f, 0.3f}, 0.5f, 0.3f, 0.3f, 0.3f},   // tall and right
      {{-0.4f, 1.1f, 0.7f, 0.2f}, 0.5f, 0.5f, 0.4f, 0.4f},   // tall, centred
      {{0.1f, 0.6f, 1.7f, 0.2f}, 0.5f, 0.5f, 0.4f, 0.4f},    // inside, wider than the screen
  };
  // 101 frames make L exactly 100, the same divisor the plan is played back with.
  const MInt32 frames = 101;
  const double L = frames - 1;
  for (const Case &c : cases) {
    ZoomPlan p;
    AnimGenBuildZoomPlan(c.g, c.zx, c.zy, c.fx, c.fy, frames, &p);
    SCOPED_TRACE(::testing::Message()
                 << "group " << c.g.fLeft << " " << c.g.fTop << " keys " << p.count);
    // Stops one short of the last key, which ends the run and has no following pivot to name an
    // edge.
    for (MInt32 k = 1; k + 1 < p.count; ++k) {
      // Key k ends the stretch of pivot k; the next pivot names the edge reached at key k.
      const kfmodel::Rect at = PlayPlan(p, k, c.g, c.fx, c.fy, L);
      const ZoomPlanKey &was = p.keys[k], &now = p.keys[k + 1];
      // An event is read from a coordinate that changes. If px stays the same, the key was caused
      // by the vertical axis and says nothing about the left and right edges.
      if (now.px != was.px) {
        if (now.px == 0.0f) {
          EXPECT_NEAR(at.left, 0, 1e-4) << k;
        }
        if (now.px == 1.0f) {
          EXPECT_NEAR(at.right, 1, 1e-4) << k;
        }
        // A pivot of 0.5 can follow from two events: the group has become exactly as wide as the
        // screen, or its centre has reached the screen's centre. Either one is accepted.
        if (now.px == 0.5f) {
          EXPECT_TRUE(std::fabs(at.right - at.left - 1) < 1e-4 ||
                      std::fabs((at.left + at.right) / 2 - 0.5) < 1e-4)
              << k;
        }
      }
      if (now.py != was.py) {
        if (now.py == 0.0f) {
          EXPECT_NEAR(at.top, 0, 1e-4) << k;
        }
        if (now.py == 1.0f) {
          EXPECT_NEAR(at.bottom, 1, 1e-4) << k;
        }
        if (now.py == 0.5f) {
          EXPECT_TRUE(std::fabs(at.bottom - at.top - 1) < 1e-4 ||
                      std::fabs((at.top + at.bottom) / 2 - 0.5) < 1e-4)
              << k;
        }
      }
    }
    // At least one key has to lie between the ends. With two keys the loop above would have
    // nothing to check and the case would pass unseen.
    EXPECT_GE(p.count, 3);
  }
}

TEST_F(Keyframes, KeyPlanFramesAscendForAnyInput) {
  // Eleven values in three nested loops give 1331 plans, with NaN, both infinities and sizes of
  // 1e30 among them.
  const MFloat odd[] = {0, 1, -1, 0.5f, 2, 1e-7f, 1e30f, -1e30f, NAN, INFINITY, -INFINITY};
  for (MFloat a : odd)
    for (MFloat b : odd)
      for (MFloat f : odd) {
        ZoomPlan p;
        // The same few values feed the edges, the zoom centre and the factors, so inverted and
        // empty rectangles come up too: a = b = 0 gives top and bottom both 0.
        AnimGenBuildZoomPlan({a, b, 1 - a, -b}, b, a, f, a, 50, &p);
        // The count is asserted from both sides first, because the checks below index the fixed
        // array with it.
        ASSERT_GE(p.count, 2);
        ASSERT_LE(p.count, kZoomPlanMaxKeys);
        EXPECT_EQ(p.keys[0].frame, 0.0f);
        EXPECT_EQ(p.keys[p.count - 1].frame, 49.0f);
        // >= is false for a NaN, so this also proves that no bad input reaches a frame number.
        for (MInt32 k = 1; k < p.count; ++k) EXPECT_GE(p.keys[k].frame, p.keys[k - 1].frame);
      }
}

TEST_F(Keyframes, ThirdZoomMatchesTheModel) {
  // The third row has a negative zoom centre, the form that carries the group's centre to (0.5,
  // 0.5) and does not scale about a fixed point.
  struct Case {
    MFloat zx, zy, fx, fy;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f}, {0.3f, 0.6f, 4, 4}, {-0.5f, -0.5f, 3, 3}, {0.2f, 0.7f, 0.3f, 0.4f}};
  for (const Scene &s : kScenes) {
    Build(s);
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << s.name << " " << c.zx << " " << c.fx);
      Make(ANIMGEN_CLASS_ZOOMQVPV, 61);
      AddAll();
      ASSERT_EQ(SetPair(30, c.zx, c.zy), 0u);
      ASSERT_EQ(SetPair(31, c.fx, c.fy), 0u);
      const AnimGen3DAnimation *a = Anim();
      ASSERT_NE(a, nullptr);
      AnimGenProjRect g;
      // The plan is made again from the bounds the generator works with, so this test covers the
      // step from plan to keys. The plans themselves are tested above.
      ASSERT_EQ(KfGroupBound(Rec(), &g), 0u);
      ZoomPlan plan;
      AnimGenBuildZoomPlan(g, c.zx, c.zy, c.fx, c.fy, 61, &plan);
      const auto want = kfmodel::PlanPoses(Models(), PlanOf(plan), c.fx, c.fy, 61, Screen());
      for (int i = 0; i < 2; ++i) {
        const AnimGenMatrixList &l = a->pLists[i];
        ASSERT_EQ(l.lKeyCount, plan.count);
        for (MInt32 k = 0; k < plan.count; ++k) {
          // Plan frames can be fractional and the list keeps the whole part: an event at frame
          // 34.3 gets the key frame 34.
          EXPECT_EQ(l.plKeyFrames[k], static_cast<MInt32>(plan.keys[k].frame));
          ExpectKey(l.pfKeyValues + 9 * k, want[i][k], "key");
        }
      }
    }
  }
}

TEST_F(Keyframes, ThirdZoomWithoutFramesKeepsItsLists) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_ZOOMQVPV);
  AddAll();
  ASSERT_EQ(SetPair(31, 0.5f, 0.5f), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->lListCount, 2);
  // Remembered so that a rebuild can be told from lists that were left alone.
  const AnimGenMatrixList *lists = a->pLists;
  // With a frame count of 0 the call succeeds and hands back the old lists, but the flag stays 0,
  // so generation is still due once a frame count is set.
  ASSERT_EQ(SetInt(3, 0), 0u);
  a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pLists, lists);
  EXPECT_EQ(Rec()->lGenerated, 0);
  // One object, factors 1/2 about the screen's centre: its centre moves halfway there.
  ASSERT_EQ(SetInt(3, 100), 0u);
  objs_.resize(1);
  // Has to come before the next Anim(): the generator's list still names the object that the
  // resize dropped.
  ASSERT_EQ(Table(gen_)->RemoveAllObj(gen_), 0u);
  AddAll();
  a = Anim();
  ASSERT_NE(a, nullptr);
  // The object reaches no event on the way, so the plan has its two end keys and the result equals
  // a plain zoom about (0.5, 0.5).
  ASSERT_EQ(a->pLists[0].lKeyCount, 2);
  ExpectKey(a->pLists[0].pfKeyValues + 9,
            kfmodel::ZoomPoses(Models(), 0.5, 0.5, 0.5, 0.5, false, Screen())[0], "key 1");
}

// ---- the shared behaviour of every class --------------------------------------------------------

const MDWord kKeyframeClasses[] = {
    ANIMGEN_CLASS_MOVE_OUT,  ANIMGEN_CLASS_MOVE_IN,      ANIMGEN_CLASS_ZOOM_OUT,
    ANIMGEN_CLASS_ZOOM_IN,   ANIMGEN_CLASS_FLY_OUT,      ANIMGEN_CLASS_FLY_IN,
    ANIMGEN_CLASS_HIT,       ANIMGEN_CLASS_ZOOM,         ANIMGEN_CLASS_ZOOMEX,
    ANIMGEN_CLASS_ZOOMQVPV,  ANIMGEN_CLASS_ROTATE,       ANIMGEN_CLASS_ROTATE2,
    ANIMGEN_CLASS_TRANSFORM, ANIMGEN_CLASS_TRANSFORM_EX, ANIMGEN_CLASS_SHAKE};

// Call it after the objects are bound: the SHAKE branch generates once and uses objs_[0]. The
// move, hit and ROTATE classes match no branch and keep their defaults.
void SetUpClass(Keyframes *t, MDWord cls) {
  if (cls == ANIMGEN_CLASS_ROTATE2) t->SetPair(32, 0.25f, 0.75f);
  if (cls == ANIMGEN_CLASS_TRANSFORM || cls == ANIMGEN_CLASS_TRANSFORM_EX) {
    // Scale, move and turn, the centres from the bounds, and a fade-out.
    if (cls == ANIMGEN_CLASS_TRANSFORM_EX) {
      t->SetInt(38, 2);
      t->SetStep(1, 40, 2, 1.5f, 90);
      t->SetStep(2, 100, 1, 1, 0);
    } else {
      t->SetPair(31, 1.5f, 0.5f);
      t->SetPoint(34, 3, 0, 1);
      t->SetMove(1, 2, 0.25f, 0.5f);
      t->SetFloat(10, 30);
    }
    t->SetPoint(35, 2, 0.5f, 0.5f);
    t->SetPoint(36, 3, 0, 1);
    t->SetInt(8, 3);
    t->SetInt(7, 1);
  }
  if (cls == ANIMGEN_CLASS_SHAKE) {
    // The first generation saves the mesh's positions; the counts below are of the later ones.
    t->Anim();
    Table(t->gen_)->AddObj(t->gen_, t->objs_[0].get(), 0);  // bound already: only regenerates
  }
  if (cls == ANIMGEN_CLASS_ZOOM || cls == ANIMGEN_CLASS_ZOOMEX || cls == ANIMGEN_CLASS_ZOOMQVPV) {
    t->SetPair(30, 0.4f, 0.6f);
    t->SetPair(31, 0.5f, 0.5f);
  }
  // ZOOMEX and ZOOMQVPV are left out because the flag adds no opacity list to them.
  if (cls == ANIMGEN_CLASS_ZOOM_IN || cls == ANIMGEN_CLASS_ZOOM_OUT || cls == ANIMGEN_CLASS_ZOOM ||
      cls == ANIMGEN_CLASS_FLY_IN || cls == ANIMGEN_CLASS_FLY_OUT)
    t->SetInt(7, 1);
}

TEST_F(Keyframes, UnchangedPropertiesKeepTheTrackAndAllocateNothing) {
  Build(kScenes[1]);
  for (MDWord cls : kKeyframeClasses) {
    SCOPED_TRACE(::testing::Message() << std::hex << cls);
    Make(cls);
    AddAll();
    // HIT works on a single object and gives an empty result for two, so one is removed to have
    // something to build.
    if (cls == ANIMGEN_CLASS_HIT) {
      ASSERT_EQ(Table(gen_)->DeleteObj(gen_, objs_[1].get()), 0u);
    }
    SetUpClass(this, cls);
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    const AnimGenMatrixList *lists = a->pLists;
    // From here on no allocation is made to fail, and the count read at the end of the loop covers
    // just the calls in between.
    QvTestFailAllocation(0);
    ASSERT_EQ(SetInt(3, 100), 0u);
    // Read back from the record, so the value handed in is the stored one to the last bit and the
    // float comparison finds it equal.
    MFloat aspect = Rec()->fAspect;
    ASSERT_EQ(Table(gen_)->SetProp(gen_, 2, &aspect, 4), 0u);
    ASSERT_EQ(SetInt(6, Rec()->lKeySetting), 0u);
    if (cls != ANIMGEN_CLASS_HIT && cls != ANIMGEN_CLASS_ZOOMEX && cls != ANIMGEN_CLASS_ZOOMQVPV) {
      ASSERT_EQ(SetInt(7, Rec()->lFade), 0u);
    }
    // The same animation pointer, the same lists and an allocation count of 0 together show that
    // nothing was rebuilt; an equal pointer alone could be reused memory.
    EXPECT_EQ(Anim(), a);
    EXPECT_EQ(a->pLists, lists);
    EXPECT_EQ(QvTestAllocationCount(), 0);
  }
}

TEST_F(Keyframes, FailingEachAllocationGivesFourAndLeaksNothing) {
  Build(kScenes[2]);
  for (MDWord cls : kKeyframeClasses) {
    SCOPED_TRACE(::testing::Message() << std::hex << cls);
    Make(cls);
    // Binding with 9 sends the move classes through their automatic choice of direction as well.
    AddAll(9);
    if (cls == ANIMGEN_CLASS_HIT) {
      ASSERT_EQ(Table(gen_)->DeleteObj(gen_, objs_[1].get()), 0u);
    }
    SetUpClass(this, cls);
    // A run without failures counts the allocations of one generation, and the loop below then
    // fails each of them in turn.
    QvTestFailAllocation(0);
    ASSERT_NE(Anim(), nullptr);
    const MInt32 allocations = QvTestAllocationCount();
    ASSERT_GT(allocations, 0);
    for (MInt32 n = 1; n <= allocations; ++n) {
      // A frame count not used before clears the flag. Without it Get3DAnimation would return the
      // finished result and never reach the failing allocation.
      ASSERT_EQ(SetInt(3, 200 + n), 0u);
      QvTestFailAllocation(n);
      AnimGen3DAnimation *a = nullptr;
      EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 4u) << n;
      EXPECT_EQ(Rec()->lGenerated, 0);
      // Lists made before the failing allocation must be gone, and the flag above has to stay 0 so
      // that the next call tries again.
      EXPECT_EQ(Rec()->anim.pLists, nullptr);
      QvTestFailAllocation(0);
      // The same generator has to work again after each failure, which also puts it in a finished
      // state for the next n.
      ASSERT_NE(Anim(), nullptr) << n;
    }
  }
  // Creating fails cleanly too.
  for (MDWord cls : kKeyframeClasses) {
    // Starts as null and must still be null after the failure, so a caller is not left with a
    // half-made generator.
    MVoid *g = nullptr;
    QvTestFailAllocation(1);
    EXPECT_EQ(ANIMGEN_CreateComponent(cm_, cls, &g), 4u);
    EXPECT_EQ(g, nullptr);
  }
}

TEST_F(Keyframes, AFailingAccessorEndsGeneration) {
  Build(kScenes[0]);
  for (MDWord cls : kKeyframeClasses) {
    if (cls == ANIMGEN_CLASS_SHAKE) continue;  // reads the mesh only: its own test
    Make(cls);
    AddAll();
    if (cls == ANIMGEN_CLASS_HIT) {
      ASSERT_EQ(Table(gen_)->DeleteObj(gen_, objs_[1].get()), 0u);
    }
    SetUpClass(this, cls);
    // Six numbers, as many as the accessors KfLoadObject requires.
    for (int accessor = 0; accessor <= 5; ++accessor) {
      SCOPED_TRACE(::testing::Message() << std::hex << cls << " accessor " << accessor);
      g_failAccessor = accessor;
      // A code unlike the 2, 3 and 4 expected elsewhere in these tests, so finding it in the
      // result shows that the accessor's own error was passed on.
      g_failCode = 0x55;
      ASSERT_EQ(SetInt(3, 50 + accessor), 0u);
      AnimGen3DAnimation *a = nullptr;
      EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 0x55u);
      EXPECT_EQ(Rec()->anim.pLists, nullptr);
      // Switched off inside the loop, since the Anim() after it has to succeed on the same
      // generator.
      g_failAccessor = -1;
    }
    ASSERT_NE(Anim(), nullptr);
  }
}

TEST_F(Keyframes, EveryClassReportsItsIDAndTheCommonSizeErrors) {
  for (MDWord cls : kKeyframeClasses) {
    Make(cls);
    MDWord id = 0;
    EXPECT_EQ(Table(gen_)->GetTypeID(gen_, &id), 0u);
    EXPECT_EQ(id, cls);
    // A short size, a null value and a null generator are each refused with 2. The frame count is
    // read afterwards to show that the refused calls left it at 100.
    MInt32 v = 5;
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 3, &v, 2), 2u) << std::hex << cls;
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 6, nullptr, 4), 2u) << std::hex << cls;
    EXPECT_EQ(Table(gen_)->SetProp(nullptr, 3, &v, 4), 2u);
    EXPECT_EQ(Rec()->lFrameCount, 100);
    EXPECT_EQ(Table(gen_)->GetNewVertex, nullptr);
  }
}

// ---- hit
// ------------------------------------------------------------------------------------------

TEST_F(Keyframes, HitFacesTheQuadAndFillsTheScreenHeight) {
  // A tilted square seen by a straight camera: after the change the camera looks squarely at it
  // and the square's height spans the screen's height.
  for (const Pose &world : {Pose{1, 1, 1, 0, 0, 0, 0, 0, 0}, Pose{1, 1, 1, 0, 25, 0, 1, 0.5, -2}}) {
    Build(kScenes[0]);
    objs_.resize(1);
    // The first pose already faces the camera; the second is turned by 25 about y and moved off
    // centre, so the camera has to turn and shift as well as change its distance.
    objs_[0] = MakeObj(kStraight, world, 2, 2, kFull);
    Make(ANIMGEN_CLASS_HIT);
    AddAll();
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->lListCount, 1);
    const AnimGenMatrixList &l = a->pLists[0];
    EXPECT_EQ(l.lKind, ANIMGEN_KIND_CAMERA);
    ExpectKey(l.pfKeyValues, kfmodel::kIdentity, "key 0");
    // The new camera: the old one's transform with the change applied.
    Pose cam = objs_[0]->model.camera;
    // The key holds a change and not a transform: the three scales multiply and the six rotation
    // and translation values add, which is why the identity key leaves the camera as it was.
    for (int i = 0; i < 9; ++i)
      cam[i] = i < 3 ? cam[i] * l.pfKeyValues[9 + i] : cam[i] + l.pfKeyValues[9 + i];
    kfmodel::Object moved = objs_[0]->model;
    moved.camera = cam;
    const kfmodel::Camera c = kfmodel::CameraOf(moved, Screen());
    const std::vector<V3> w = kfmodel::WorldVertices(moved);
    // Vertices 1 and 3 are the neighbours of corner 0, so the cross product of those two edges is
    // the square's normal.
    const V3 normal =
        kfmodel::Unit(kfmodel::Cross(kfmodel::Sub(w[1], w[0]), kfmodel::Sub(w[3], w[0])));
    // The absolute value is used because the normal may point towards the camera or away from it,
    // depending on the order of the corners.
    EXPECT_NEAR(std::fabs(kfmodel::Dot(normal, c.view)), 1.0, 1e-4);
    const kfmodel::Rect b = kfmodel::Bound(moved, Screen());
    EXPECT_NEAR(b.top, 0.0, 1e-3);
    EXPECT_NEAR(b.bottom, 1.0, 1e-3);
    EXPECT_NEAR((b.left + b.right) / 2, 0.5, 1e-3);
    // The screen is 480 by 320. A square that fills the height is 320 pixels wide, which is 320 /
    // 480 or about 0.667 of the width.
    EXPECT_NEAR((b.right - b.left) * 480, 320.0, 0.5);  // square
  }
}

TEST_F(Keyframes, HitRefusesWhatSpansNoQuad) {
  Build(kScenes[0]);
  objs_.resize(1);
  Make(ANIMGEN_CLASS_HIT);
  AddAll();
  ASSERT_NE(Anim(), nullptr);
  // Two objects: the stale result is cleared.
  ASSERT_EQ(Table(gen_)->AddObj(gen_, objs_[0].get() + 0, 0), 0u);
  // A separate object, since adding the one already bound does not make a second entry.
  auto other = MakeObj(kStraight, {1, 1, 1, 0, 0, 0, 0, 0, 0}, 1, 1, kFull);
  ASSERT_EQ(Table(gen_)->AddObj(gen_, other.get(), 0), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);
  // Back to one object, so that the errors below come from the mesh and not from the object count.
  ASSERT_EQ(Table(gen_)->DeleteObj(gen_, other.get()), 0u);
  // No vertices: 2; all vertices at one point: 3.
  objs_[0]->mesh.lVertexCount = 0;
  // 60, 61 and 62 are new frame counts, one for each case. Changing the mesh behind the
  // generator's back does not clear the flag, so without them the earlier result would be
  // returned.
  ASSERT_EQ(SetInt(3, 60), 0u);
  Anim(2);
  EXPECT_EQ(Rec()->anim.pLists, nullptr);
  objs_[0]->mesh.lVertexCount = 4;
  // Edges of zero length have no direction, so no plane and no size can be taken from them.
  for (MFloat &p : objs_[0]->positions) p = 0.25f;
  ASSERT_EQ(SetInt(3, 61), 0u);
  Anim(3);
  objs_[0]->mesh.lVertexCount = 3;  // three vertices have no fourth corner
  ASSERT_EQ(SetInt(3, 62), 0u);
  Anim(3);
}

// ---- particles
// ------------------------------------------------------------------------------------

TEST_F(Keyframes, ParticlesHoldTheirSettings) {
  MVoid *g = nullptr;
  ASSERT_EQ(ANIMGEN_CreateComponent(cm_, ANIMGEN_CLASS_PARTICLE, &g), 0u);
  ASSERT_NE(g, nullptr);
  const AnimGenerator *t = Table(g);
  MInt32 v = 21;
  // IDs 21, 22 and 23 fill slots 0, 1 and 2 of alParticle. Storing 210, 220 and 230 makes a
  // mixed-up slot visible.
  for (MDWord id : {21u, 22u, 23u}) {
    v = static_cast<MInt32>(id) * 10;
    EXPECT_EQ(t->SetProp(g, id, &v, 4), 0u);
  }
  EXPECT_EQ(t->SetProp(g, 22, &v, 8), 2u);
  EXPECT_EQ(t->SetProp(g, 40, &v, 4), 0u);
  const AnimGenInitInfo info = Info();
  // Init sets the first slot back to 0 and keeps the other two, as the three reads below show.
  EXPECT_EQ(t->Init(g, &info), 0u);
  const AnimGenRecord *r = AnimGenRecordOf(g);
  EXPECT_EQ(r->cls.alParticle[0], 0);
  EXPECT_EQ(r->cls.alParticle[1], 220);
  EXPECT_EQ(r->cls.alParticle[2], 230);
  EXPECT_EQ(r->lFrameCount, 0);  // no record defaults
  // A marker that is not null and is not dereferenced. Finding it unchanged after the call shows
  // that the particle class returns 0 without writing a result.
  AnimGen3DAnimation *a = reinterpret_cast<AnimGen3DAnimation *>(&v);
  EXPECT_EQ(t->Get3DAnimation(g, &a), 0u);
  EXPECT_EQ(a, reinterpret_cast<AnimGen3DAnimation *>(&v));
  MInt32 n = 0;
  // The object and list calls all answer 3 here. &v merely serves as a handle that is not null.
  EXPECT_EQ(t->AddObj(g, &v, 0), 3u);
  EXPECT_EQ(t->DeleteObj(g, &v), 3u);
  EXPECT_EQ(t->RemoveAllObj(g), 3u);
  EXPECT_EQ(t->Get3DMatrixListCount(g, &n), 3u);
  EXPECT_EQ(t->Get3DMatrixListKeyframeCount(g, &n, 0), 3u);
  EXPECT_EQ(t->Get3DMatrixListKeyframe(g, nullptr, 0), 3u);
  EXPECT_EQ(t->Get3DMatrixList(g, nullptr, 0), 3u);
  EXPECT_EQ(t->GetNewVertex, nullptr);
  MDWord id = 0;
  EXPECT_EQ(t->GetTypeID(g, &id), 0u);
  EXPECT_EQ(id, ANIMGEN_CLASS_PARTICLE);
  // Destroyed by hand because this generator was created directly and not through Make.
  EXPECT_EQ(t->Destroy(g), 0u);
}

}  // namespace
