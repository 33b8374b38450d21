// The rotate generator against the double-precision models of tests/support/turn_model.h, over
// the substitute engine of animgen_keyframe_testutil.h: single mode about each screen axis
// through each point of a reference rectangle, group mode about the objects' common centre with a
// tilted axis, and its properties.
#include "animgen/animgen_keyframe_testutil.h"
#include "turn_model.h"

namespace {

using namespace kftest;
using kfmodel::Pose;
using kfmodel::V3;

// The object's transform with a key applied: scales multiplied (or, for absolute keys, taken),
// angles and translations added.
kfmodel::M4 Applied(const Pose &t0, const MFloat *key, bool absoluteScale) {
  Pose p;
  for (int i = 0; i < 9; ++i)
    p[i] = i < 3 ? (absoluteScale ? key[i] : t0[i] * key[i]) : t0[i] + key[i];
  return kfmodel::Matrix(p);
}

// The keys come from decomposing a matrix into angles, which treats a cosine within 1e-5 of 1
// as exactly 1 (so a rotation up to sqrt(2e-5) off a right angle snaps onto it): the rotation
// part agrees within that, the rest within 1e-4.
void ExpectSameMatrix(const kfmodel::M4 &got, const kfmodel::M4 &want) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(got.a[i][j], want.a[i][j],
                  (j < 3 ? 5e-3 : 1e-4) * std::max(1.0, std::fabs(want.a[i][j])))
          << i << "," << j;
}

TEST_F(Keyframes, RotateSingleModeMatchesTheModel) {
  struct Case {
    MInt32 frames;
    MFloat angle, angle2;
    MInt32 axis, centre;
    MInt32 keys;
  } cases[] = {
      {100, 360, 0, 1, 1, 100}, {100, -90, 0, 3, 2, 90},     {100, 1.5f, 0, 2, 5, 2},
      {1, 360, 0, 3, 1, 2},     {60, 45, 0.0005f, 2, 3, 45}, {30, 200, 0, 1, 4, 30},
      {30, 100, 0, 7, 9, 30},  // no axis: nothing turns
  };
  for (const Scene &s : kScenes) {
    Build(s);
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << s.name << " angle " << c.angle << " axis " << c.axis
                                        << " centre " << c.centre << " frames " << c.frames);
      Make(ANIMGEN_CLASS_ROTATE, c.frames);
      AddAll();
      ASSERT_EQ(SetInt(8, c.axis), 0u);
      ASSERT_EQ(SetInt(9, c.centre), 0u);
      ASSERT_EQ(Table(gen_)->SetProp(gen_, 10, const_cast<MFloat *>(&c.angle), 4), 0u);
      ASSERT_EQ(Table(gen_)->SetProp(gen_, 45, const_cast<MFloat *>(&c.angle2), 4), 0u);
      if (ref_) {
        ASSERT_EQ(SetRef(ref_.get()), 0u);
      }
      const AnimGen3DAnimation *a = Anim();
      ASSERT_NE(a, nullptr);
      ASSERT_EQ(a->lListCount, 2);
      const kfmodel::Rect R =
          ref_ ? kfmodel::Bound(ref_->model, Screen()) : kfmodel::Rect{0, 0, 1, 1};
      for (int i = 0; i < 2; ++i) {
        const kfmodel::Object &o = objs_[i]->model;
        const kfmodel::Camera cam = kfmodel::CameraOf(o, Screen());
        const AnimGenMatrixList &l = a->pLists[i];
        ASSERT_EQ(l.lKeyCount, c.keys);
        const double E = c.frames - 1;
        const V3 axis = c.axis == 1 ? cam.right : c.axis == 2 ? cam.up : cam.view;
        const double px[6] = {0, (R.left + R.right) / 2, R.left, R.right, R.left, R.right};
        const double py[6] = {0, (R.top + R.bottom) / 2, R.top, R.top, R.bottom, R.bottom};
        const V3 pivot = c.centre >= 1 && c.centre <= 5
                             ? kfmodel::AtDepth(o, cam, px[c.centre], py[c.centre])
                             : V3{0, 0, 0};
        for (MInt32 j = 0; j < c.keys; ++j) {
          EXPECT_EQ(l.plKeyFrames[j],
                    static_cast<MInt32>(j * static_cast<MInt32>(E) / (c.keys - 1)));
          const double deg = c.axis >= 1 && c.axis <= 3 ? j * double(c.angle) / (c.keys - 1) : 0;
          const kfmodel::M4 want =
              kfmodel::Mul(kfmodel::AxisRotation(deg, axis, pivot), kfmodel::Matrix(o.world));
          ExpectSameMatrix(Applied(o.world, l.pfKeyValues + 9 * j, false), want);
          // Each key's angles lie near the one before.
          if (j > 0) {
            for (int k = 3; k < 6; ++k)
              EXPECT_LT(std::fabs(l.pfKeyValues[9 * j + k] - l.pfKeyValues[9 * (j - 1) + k]),
                        180.0f);
          }
        }
      }
    }
  }
}

TEST_F(Keyframes, RotateGroupModeTurnsAboutTheCommonCentre) {
  for (const Scene &s : kScenes) {
    Build(s);
    for (const MFloat angle2 : {30.0f, 0.002f})
      for (MInt32 frames : {40, 1}) {
        SCOPED_TRACE(::testing::Message() << s.name << " frames " << frames << " tilt " << angle2);
        Make(ANIMGEN_CLASS_ROTATE, frames);
        AddAll();
        const MFloat angle = 90;
        ASSERT_EQ(SetInt(8, 3), 0u);
        ASSERT_EQ(Table(gen_)->SetProp(gen_, 10, const_cast<MFloat *>(&angle), 4), 0u);
        ASSERT_EQ(Table(gen_)->SetProp(gen_, 45, const_cast<MFloat *>(&angle2), 4), 0u);
        const AnimGen3DAnimation *a = Anim();
        ASSERT_NE(a, nullptr);
        // The combined bound of group mode measures each object against its camera's per-screen
        // extents (X / (Dr - Dl), Y / (Db - Dt)) rather than the half extents.
        kfmodel::Rect g{1e30, 1e30, -1e30, -1e30};
        for (const kfmodel::Object &o : Models()) {
          const kfmodel::Camera cam = kfmodel::CameraOf(o, Screen());
          for (const V3 &p : kfmodel::WorldVertices(o)) {
            const kfmodel::Proj q = kfmodel::Project(cam, p);
            const double x = cam.Dl + (cam.Dr - cam.Dl) * (cam.Xs + q.h) / (2 * cam.Xs);
            const double y = cam.Dt + (cam.Db - cam.Dt) * (cam.Ys - q.v) / (2 * cam.Ys);
            g.left = std::min(g.left, x), g.right = std::max(g.right, x);
            g.top = std::min(g.top, y), g.bottom = std::max(g.bottom, y);
          }
        }
        const MInt32 keys = frames > 1 ? frames : 2;
        for (int i = 0; i < 2; ++i) {
          const kfmodel::Object &o = objs_[i]->model;
          const kfmodel::Camera cam = kfmodel::CameraOf(o, Screen());
          const AnimGenMatrixList &l = a->pLists[i];
          ASSERT_EQ(l.lKeyCount, keys);
          // The view axis tilted about the up axis by the second angle.
          const V3 axis =
              kfmodel::Apply(kfmodel::AxisRotation(angle2, cam.up, {0, 0, 0}), cam.view);
          const V3 pivot = kfmodel::AtDepth(o, cam, (g.left + g.right) / 2, (g.top + g.bottom) / 2);
          Pose unit = o.world;
          unit[0] = unit[1] = unit[2] = 1;
          for (MInt32 P = 0; P < keys; ++P) {
            EXPECT_EQ(l.plKeyFrames[P], frames > 1 ? P * (frames - 1) / (keys - 1) : 0);
            const double deg = P * double(angle) / (keys - 1);
            const kfmodel::M4 want =
                kfmodel::Mul(kfmodel::AxisRotation(deg, axis, pivot), kfmodel::Matrix(unit));
            ExpectSameMatrix(Applied(o.world, l.pfKeyValues + 9 * P, true), want);
          }
        }
      }
  }
}

TEST_F(Keyframes, RotateProperties) {
  Build(kScenes[0]);
  Make(ANIMGEN_CLASS_ROTATE);
  AddAll();
  ASSERT_NE(Anim(), nullptr);
  const MByte point[12] = {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F};
  ASSERT_EQ(Table(gen_)->SetProp(gen_, 36, const_cast<MByte *>(point), 12), 0u);
  EXPECT_EQ(Rec()->lGenerated, 0);
  EXPECT_EQ(Rec()->cls.lRefPointType, 2);
  EXPECT_EQ(Rec()->cls.afRefPoint[0], 1.0f);
  ASSERT_NE(Anim(), nullptr);
  ASSERT_EQ(Table(gen_)->SetProp(gen_, 36, const_cast<MByte *>(point), 12), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 36, const_cast<MByte *>(point), 8), 2u);
  EXPECT_EQ(SetInt(8, 1), 0u);  // the axis it has
  EXPECT_EQ(Rec()->lGenerated, 1);
  MFloat angle = 360;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 10, &angle, 4), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 10, &angle, 8), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 45, nullptr, 4), 2u);
  EXPECT_EQ(SetInt(9, 1, 2), 2u);
  EXPECT_EQ(SetInt(99, 1), 0u);
  ASSERT_EQ(Table(gen_)->RemoveAllObj(gen_), 0u);
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);
}

}  // namespace
