// Generator maths against independent computations: Euler matrices built from elementary
// rotations in double, Rodrigues' rotation of points, and a pinhole projection through the
// camera's own basis.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animgen/animgen_base.h"
#include "animgen/animgen_types.h"

namespace {

// ---- independent references (double, row-major 4x4) --------------------------------------------
struct M4 {
  // Indexed as a[row][column] and applied to column vectors, so translation sits in a[0..2][3].
  double a[4][4];
};

M4 Identity() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m.a[i][i] = 1;
  return m;
}

M4 Mul(const M4 &x, const M4 &y) {
  // The zero initialisation matters, because the loops below accumulate into r with +=.
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
  return r;
}

M4 Rot(int axis, double deg) {
  const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  M4 m = Identity();
  // The two axes being turned follow the rotation axis cyclically: axis 1 (y) gives i = 2 and j =
  // 0, which puts +sin at [0][2] and -sin at [2][0]. That keeps all three rotations right-handed
  // without a special case for y.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m.a[i][i] = c;
  m.a[i][j] = -s;
  m.a[j][i] = s;
  m.a[j][j] = c;
  return m;
}

M4 Reference(const S3DMOTIONDATA &t) {
  M4 s = Identity(), tr = Identity();
  s.a[0][0] = t.fScaleX;
  s.a[1][1] = t.fScaleY;
  s.a[2][2] = t.fScaleZ;
  tr.a[0][3] = t.fTransX;
  tr.a[1][3] = t.fTransY;
  tr.a[2][3] = t.fTransZ;
  // The rightmost factor acts first, so a point is scaled, turned about x, then y, then z, and
  // finally translated. The angles are in degrees. Changing this order would change what every
  // test that uses Reference expects.
  return Mul(tr, Mul(Rot(2, t.fRotateZ), Mul(Rot(1, t.fRotateY), Mul(Rot(0, t.fRotateX), s))));
}

void ExpectSameMatrix(const Matrix_16 &m, const M4 &ref, double tol) {
  // Matrix_16 is column-major while M4 is row-major, hence 4 * c + r against [r][c]. Translation
  // is therefore read from m.m[12..14].
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(m.m[4 * c + r], ref.a[r][c], tol) << "row " << r << " col " << c;
}

S3DMOTIONDATA Motion(float sx, float sy, float sz, float rx, float ry, float rz, float tx, float ty,
                     float tz) {
  return S3DMOTIONDATA{sx, sy, sz, rx, ry, rz, tx, ty, tz};
}

// MatrixProductMayOverwriteAnOperand picks entries 4 and 5 by index as its two operands, so new
// rows belong at the end. The angles include negative ones and ones past 180 degrees.
const S3DMOTIONDATA kAngleTable[] = {
    Motion(1, 1, 1, 0, 0, 0, 0, 0, 0),           Motion(2, 1, 1, 0, 0, 90, 5, 0, 0),
    Motion(1, 1, 1, 30, 0, 0, 0, 0, 0),          Motion(1, 1, 1, 0, 45, 0, 1, 2, 3),
    Motion(1.5f, 0.5f, 2, 10, 20, 30, -4, 7, 1), Motion(1, 1, 1, -75, 60, -150, 0, 0, 0),
    Motion(3, 3, 3, 170, -35, 255, 0, 0, 9),     Motion(1, 2, 1, 359, 1, 181, 0, 0, 0),
};

TEST(AnimGenMath, ConvertMatrixMatchesElementaryRotations) {
  for (const S3DMOTIONDATA &t : kAngleTable) {
    Matrix_16 m;
    ConvertMatrix(&m, &t);
    SCOPED_TRACE(::testing::Message() << t.fRotateX << " " << t.fRotateY << " " << t.fRotateZ);
    ExpectSameMatrix(m, Reference(t), 2e-5 * 3);
  }
  // The identity is exact, and so is a rotation below the threshold.
  const S3DMOTIONDATA id = Motion(1, 1, 1, 0.000005f, 0, 0, 0, 0, 0);
  Matrix_16 m;
  ConvertMatrix(&m, &id);
  // In a flat 4x4 array the diagonal is at 0, 5, 10 and 15, the multiples of 5. Equality is exact
  // because the sine of the tiny angle, about 9e-8, would otherwise show up as a non-zero element.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(m.m[k], (k % 5 == 0) ? 1.0f : 0.0f) << k;
  // A rotation just above it is not.
  const S3DMOTIONDATA small = Motion(1, 1, 1, 0.01f, 0, 0, 0, 0, 0);
  ConvertMatrix(&m, &small);
  // m[6] is column 1, row 2, which holds sin(rx). For 0.01 degrees that is about 1.7e-4.
  EXPECT_NE(m.m[6], 0.0f);
}

TEST(AnimGenMath, GetMotionDataRecoversTheTransform) {
  struct Case {
    S3DMOTIONDATA in;
    float rx, ry, rz;  // the angles expected back
  } cases[] = {
      {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), 0, 0, 0},
      {Motion(1, 1, 1, 0, 0, 30, 0, 0, 0), 0, 0, 30},
      {Motion(1, 1, 1, 0, 0, -30, 0, 0, 0), 0, 0, 330},
      {Motion(2, 3, 4, 20, 0, 0, 1, 2, 3), 20, 0, 0},      // first case
      {Motion(1, 1, 1, 25, 0, 90, 0, 0, 0), 25, 0, 90},    // second
      {Motion(1, 1, 1, 90, 0, 40, 0, 0, 0), 90, 0, 40},    // third
      {Motion(1, 1, 1, 15, 90, 0, 0, 0, 0), 15, 90, 0},    // fourth
      {Motion(1, 1, 1, 15, -90, 0, 0, 0, 0), 15, 270, 0},  // fifth
      {Motion(1, 1, 1, 10, 20, 30, 0, 0, 0), 10, 20, 30},  // general
      {Motion(1, 1, 1, -40, -20, 200, 0, 0, 0), 320, 340, 200},
  };
  // Each case goes from motion to matrix and back. Expected angles are stated separately from the
  // input because the result is wrapped into [0, 360): an input of -30 has to come back as 330.
  for (const Case &c : cases) {
    Matrix_16 m;
    ConvertMatrix(&m, &c.in);
    S3DMOTIONDATA out;
    getMotionData(&m, &out);
    SCOPED_TRACE(::testing::Message() << c.rx << " " << c.ry << " " << c.rz);
    EXPECT_NEAR(out.fScaleX, c.in.fScaleX, 1e-4);
    EXPECT_NEAR(out.fScaleY, c.in.fScaleY, 1e-4);
    EXPECT_NEAR(out.fScaleZ, c.in.fScaleZ, 1e-4);
    EXPECT_NEAR(out.fTransX, c.in.fTransX, 1e-5);
    EXPECT_NEAR(out.fTransY, c.in.fTransY, 1e-5);
    EXPECT_NEAR(out.fTransZ, c.in.fTransZ, 1e-5);
    EXPECT_NEAR(out.fRotateX, c.rx, 0.05);
    EXPECT_NEAR(out.fRotateY, c.ry, 0.05);
    EXPECT_NEAR(out.fRotateZ, c.rz, 0.05);
    for (float a : {out.fRotateX, out.fRotateY, out.fRotateZ}) {
      EXPECT_GE(a, 0.0f);
      EXPECT_LT(a, 360.0f);
    }
    // Whatever angles come back, they describe the same matrix.
    ExpectSameMatrix(m, Reference(out), 1e-3);
  }
}

TEST(AnimGenMath, NormalizeMotionDataKeepsTheRotation) {
  struct Case {
    S3DMOTIONDATA m, ref;
  } cases[] = {
      {Motion(1, 1, 1, 0, 0, 350, 0, 0, 0), Motion(1, 1, 1, 0, 0, 10, 0, 0, 0)},
      {Motion(1, 1, 1, 100, 0, 0, 0, 0, 0), Motion(1, 1, 1, 0, 0, 0, 0, 0, 0)},
      {Motion(1, 1, 1, -130, 20, 40, 0, 0, 0), Motion(1, 1, 1, 10, 0, 0, 0, 0, 0)},
      {Motion(1, 1, 1, 300, 300, 300, 0, 0, 0), Motion(1, 1, 1, 0, 0, 0, 0, 0, 0)},
      {Motion(1, 1, 1, 45, 10, 725, 0, 0, 0), Motion(1, 1, 1, 50, 5, -20, 0, 0, 0)},
      {Motion(1, 1, 1, 1000, -500, 20, 0, 0, 0), Motion(1, 1, 1, 0, 0, 0, 0, 0, 0)},
  };
  // Besides whole turns, (x, y, z) and (x + 180, 180 - y, z + 180) describe the same rotation.
  // That second form is what makes the tighter limit of 90 degrees on x reachable: x = 100 against
  // a reference of 0 can become -80 if y and z change with it.
  for (const Case &c : cases) {
    S3DMOTIONDATA m = c.m;
    NormalizeMotionData(&m, &c.ref);
    SCOPED_TRACE(::testing::Message() << m.fRotateX << " " << m.fRotateY << " " << m.fRotateZ);
    // The small slack admits a difference of exactly a quarter or half turn, which is a valid
    // result. In the second case y and z end up a half turn from their references.
    EXPECT_LT(std::fabs(m.fRotateX - c.ref.fRotateX), 90.0f + 1e-3f);
    EXPECT_LT(std::fabs(m.fRotateY - c.ref.fRotateY), 180.0f + 1e-3f);
    EXPECT_LT(std::fabs(m.fRotateZ - c.ref.fRotateZ), 180.0f + 1e-3f);
    // Taken from the untouched c.m, since m has already been rewritten in place.
    const M4 before = Reference(c.m);
    Matrix_16 after;
    ConvertMatrix(&after, &m);
    ExpectSameMatrix(after, before, 1e-4);
  }
  S3DMOTIONDATA m = Motion(1, 1, 1, 0, 0, 350, 0, 0, 0);
  const S3DMOTIONDATA ref = Motion(1, 1, 1, 0, 0, 10, 0, 0, 0);
  NormalizeMotionData(&m, &ref);
  EXPECT_EQ(m.fRotateX, 0.0f);
  EXPECT_EQ(m.fRotateY, 0.0f);
  // 350 is 340 away from the reference 10, while -10 is the same angle only 20 away. The
  // comparison is exact because 350 - 360 has no rounding in float.
  EXPECT_EQ(m.fRotateZ, -10.0f);

  // Angles that stepping could never bring near the reference end at once.
  S3DMOTIONDATA wild = Motion(1, 1, 1, INFINITY, 1e30f, NAN, 0, 0, 0);
  NormalizeMotionData(&wild, &ref);
  EXPECT_TRUE(std::isinf(wild.fRotateX));
  // A null motion has to be tolerated. There is no result to compare, so returning is the whole
  // test.
  NormalizeMotionData(nullptr, &ref);

  // Far from zero a half turn is below the float's resolution (2^33 steps by 1024): angles a
  // few turns from such a reference end too.
  for (float big : {8589934592.0f, -8589934592.0f}) {
    // At 2^33 + 1024 neighbouring floats are 1024 apart, so subtracting 360 rounds back to the
    // same number and a loop that waits for the difference to shrink would not end.
    S3DMOTIONDATA far = Motion(1, 1, 1, big + 1024.0f, big - 2048.0f, big + 3072.0f, 0, 0, 0);
    const S3DMOTIONDATA farRef = Motion(1, 1, 1, big, big, big, 0, 0, 0);
    NormalizeMotionData(&far, &farRef);
    EXPECT_TRUE(std::isfinite(far.fRotateX) && std::isfinite(far.fRotateZ));
  }
}

// Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos), about a pivot.
void Rodrigues(const double axis[3], double deg, const double pivot[3], const double p[3],
               double out[3]) {
  // The axis must have unit length, because the formula does not normalise it; the slanted axes in
  // the test, such as (0.6, 0.8, 0), are chosen for that. The offset from the pivot is turned and
  // the pivot added back at the end.
  const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  const double v[3] = {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
  const double kv = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
  const double kxv[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                         axis[0] * v[1] - axis[1] * v[0]};
  for (int i = 0; i < 3; ++i) out[i] = pivot[i] + v[i] * c + kxv[i] * s + axis[i] * kv * (1 - c);
}

TEST(AnimGenMath, AxisRotationAboutAPivot) {
  struct Case {
    float angle, ax, ay, az, px, py, pz;
  } cases[] = {
      {90, 0, 0, 1, 1, 0, 0},         {30, 1, 0, 0, 0, 2, 0},          {-60, 0, 1, 0, 3, 3, 3},
      {135, 0.6f, 0.8f, 0, -1, 2, 5}, {200, 0, 0.28f, 0.96f, 0, 0, 0},
  };
  const double points[][3] = {{2, 0, 0}, {0, 0, 0}, {1, -2, 3.5}};
  for (const Case &c : cases) {
    // The seven values are the angle in degrees, the axis and then the pivot point.
    const MFloat arg[7] = {c.angle, c.ax, c.ay, c.az, c.px, c.py, c.pz};
    Matrix_16 m;
    getMatrixDirectly4R(&m, arg);
    const double axis[3] = {c.ax, c.ay, c.az}, pivot[3] = {c.px, c.py, c.pz};
    for (const auto &p : points) {
      MFloat q[3] = {static_cast<MFloat>(p[0]), static_cast<MFloat>(p[1]),
                     static_cast<MFloat>(p[2])};
      // TransformMatrix rewrites q in place and returns its new first component. EXPECT_EQ takes
      // q[0] by reference, so the value compared is the one after the call.
      EXPECT_EQ(TransformMatrix(&m, q), q[0]);
      double ref[3];
      Rodrigues(axis, c.angle, pivot, p, ref);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], ref[i], 1e-4) << c.angle << " " << i;
    }
  }
  const MFloat arg[7] = {90, 0, 0, 1, 1, 0, 0};
  Matrix_16 m;
  getMatrixDirectly4R(&m, arg);
  MFloat p[3] = {2, 0, 0};
  TransformMatrix(&m, p);
  // Relative to the pivot (1, 0, 0) the point is (1, 0, 0). A quarter turn about z makes that (0,
  // 1, 0), and adding the pivot gives (1, 1, 0).
  EXPECT_NEAR(p[0], 1.0f, 1e-6);
  EXPECT_NEAR(p[1], 1.0f, 1e-6);
  EXPECT_NEAR(p[2], 0.0f, 1e-6);
}

TEST(AnimGenMath, MatrixProductMayOverwriteAnOperand) {
  const S3DMOTIONDATA a = kAngleTable[4], b = kAngleTable[5];
  Matrix_16 ma, mb;
  ConvertMatrix(&ma, &a);
  ConvertMatrix(&mb, &b);
  const M4 ref = Mul(Reference(a), Reference(b));
  // The destination is first the left operand and then the right one. A product that wrote
  // elements before it had finished reading them would miss the reference in one of the two runs.
  Matrix_16 out = ma;
  Matrix_Multiply(&out, &out, &mb);
  ExpectSameMatrix(out, ref, 1e-4);
  out = mb;
  Matrix_Multiply(&out, &ma, &out);
  ExpectSameMatrix(out, ref, 1e-4);
}

TEST(AnimGenMath, Vectors) {
  MFloat a[3] = {1, 2, 3}, b[3] = {-4, 0.5f, 2};
  MFloat out[3];
  EXPECT_EQ(V3DMinusV3D(out, a, b), out);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(V3DAddV3D(out, a, b), out);
  EXPECT_EQ(out[1], 2.5f);
  EXPECT_EQ(V3DMultik(out, 2, a), out);
  EXPECT_EQ(out[2], 6.0f);
  EXPECT_EQ(V3DDotV3D(a, b), -4.0f + 1.0f + 6.0f);
  // The component differences are 5, 1.5 and 1.
  EXPECT_FLOAT_EQ(GetDisFrom2Point(a, b), std::sqrt(25.0f + 2.25f + 1.0f));
  // Cross product into one of its operands.
  MFloat c[3] = {1, 2, 3};
  V3DForkV3D(c, c, b);
  // Expected result is (2.5, -14, 8.5). If c[0] were stored before the other components were
  // computed, c[1] would come out as 3 * -4 - 2.5 * 2 = -17.
  EXPECT_EQ(c[0], 2 * 2 - 3 * 0.5f);
  EXPECT_EQ(c[1], 3 * -4 - 1 * 2);
  EXPECT_EQ(c[2], 1 * 0.5f - 2 * -4);
  MFloat v[3] = {3, 0, 4};
  // The return value is the normalised third component, 4 / 5, and not the length 5.
  EXPECT_FLOAT_EQ(V3DNormalize(v), 0.8f);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  MFloat zero[3] = {0, 0, 0};
  // A zero vector has no direction: it stays zero and 0 is returned, with no division by the
  // length.
  EXPECT_EQ(V3DNormalize(zero), 0.0f);
  EXPECT_EQ(zero[0], 0.0f);
  // The threshold is inclusive and symmetric: 1e-5 itself still counts as zero, 1.1e-5 does not.
  for (auto [x, z] : {std::pair<float, int>{0, 1},
                      {9e-6f, 1},
                      {-9e-6f, 1},
                      {1e-5f, 1},
                      {1.1e-5f, 0},
                      {-2e-5f, 0},
                      {1, 0}})
    EXPECT_EQ(IsFloatZero(x), z) << x;
}

TEST(AnimGenMath, MotionAddAndCameraVectors) {
  S3DMOTIONDATA a = Motion(2, 3, 4, 10, 20, 30, 1, 2, 3),
                b = Motion(0.5f, 2, 1, 5, 5, 5, -1, -1, -1);
  // The output is also the first operand. Scales are multiplied (2 * 0.5 = 1, 3 * 2 = 6), while
  // angles and translations are added (30 + 5 = 35).
  MotionAdd(&a, &a, &b);
  EXPECT_EQ(a.fScaleX, 1.0f);
  EXPECT_EQ(a.fScaleY, 6.0f);
  EXPECT_EQ(a.fRotateZ, 35.0f);
  EXPECT_EQ(a.fTransX, 0.0f);

  // A camera turned by 90 degrees about z, its second axis scaled to 4.
  const S3DMOTIONDATA cam = Motion(1, 4, 1, 0, 0, 90, 1, 2, 3);
  Matrix_16 c;
  ConvertMatrix(&c, &cam);
  MFloat eye[3], second[3], third[3];
  // The second output is a point, the eye minus the second column, so it depends on that column's
  // scale. The third is a direction, the negated third column: its z is -1, not 3 - 1.
  GetCameraInfo(&c, eye, second, third);
  EXPECT_EQ(eye[0], 1.0f);
  EXPECT_NEAR(second[0], 1.0f + 4.0f, 1e-5);  // eye minus the second column (-4, 0, 0)
  EXPECT_NEAR(second[1], 2.0f, 1e-5);
  EXPECT_NEAR(third[2], -1.0f, 1e-6);
  MFloat view[3], up[3], right[3];
  // All three outputs are unit vectors, so the scale of 4 disappears from view. Right is view x
  // up, in that order; swapping the operands would flip its sign.
  GetCameraNormal(&c, view, up, right);
  EXPECT_NEAR(view[0], 1.0f, 1e-6);
  EXPECT_NEAR(up[2], -1.0f, 1e-6);
  EXPECT_NEAR(right[1], 1.0f, 1e-6);  // (1, 0, 0) x (0, 0, -1)
}

// ---- generator functions over a fake engine ----------------------------------------------------
struct FakeObj {
  // A handle to an object is simply the address of its FakeObj, and the accessors below return
  // pointers into it. A test can therefore change a field and have the next call see it.
  S3DMOTIONDATA world;
  S3DMOTIONDATA camera;
  MAnimCamera *cam;
  MAnimMesh *mesh;
  MRECT rect;
};

MRECT g_screen = {0, 0, 480, 320};

FakeObj *Obj(MHandle engine, MHandle object) {
  // Either handle being null gives null, which the accessors turn into error 2.
  return engine && object ? static_cast<FakeObj *>(object) : nullptr;
}
// The node is the object's own address, so a node passed back to another accessor still casts to
// the same FakeObj.
MRESULT GetNode(MHandle e, MHandle o, MVoid **out) {
  if (!Obj(e, o)) return 2;
  *out = o;
  return 0;
}
// Kind 0 selects the world transform and kind 1 the camera's. Both are handed out as motion data,
// scales, angles and translation, not as a finished matrix.
MRESULT GetMatrix(MHandle e, MHandle o, MInt32 kind, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (kind == 0)
    *out = &f->world;
  else if (kind == 1)
    *out = &f->camera;
  else
    return 3;
  return 0;
}
MRESULT GetMesh(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  *out = f->mesh;
  return 0;
}
MRESULT GetCamera(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  // A missing camera is reported as an error here. The tests set cam to null to provoke a failing
  // accessor on an otherwise valid object.
  if (!f || !f->cam) return 2;
  *out = f->cam;
  return 0;
}
MRESULT GetRender(MHandle e, MRECT *r) {
  if (!e) return 2;
  *r = g_screen;
  return 0;
}
MRESULT GetDefault(MHandle e, MHandle o, MRECT *r) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  *r = f->rect;
  return 0;
}

// Its address serves as a non-null engine handle; the value is not used.
int g_engine;

// Fixture with a generator record bound to the fake engine, and one object seen by a camera ten
// units away. Copies of obj_ share cam_ and mesh_, so a test that needs a different mesh or camera
// swaps the pointer in the copy.
class AnimGenProjection : public ::testing::Test {
 protected:
  void SetUp() override {
    AnimGenInitInfo info{};
    info.hEngine = &g_engine;
    info.fnGetNode = GetNode;
    info.fnGetMatrix = GetMatrix;
    info.fnGetMesh = GetMesh;
    info.fnGetCamera = GetCamera;
    info.fnGetRenderScreenSize = GetRender;
    info.fnGetDefaultScreenSize = GetDefault;
    ASSERT_EQ(QVAG_Init(&rec_, &info), 0u);
    // A field of view of 90 degrees, in radians, has a half-angle tangent of 1. At aspect 1.5 or
    // wider the visible half width then equals the depth, which keeps expected values easy to work
    // out.
    cam_.fFieldOfView = static_cast<MFloat>(M_PI / 2);
    cam_.fNear = 1.0f;
    // A square in the plane z = 0, two units wide, centred on the origin.
    const MFloat square[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Filled before data() is taken below. Resizing positions_ afterwards could move the buffer
    // and leave pData dangling.
    positions_.assign(square, square + 12);
    mesh_.lVertexCount = 4;
    mesh_.positions.lComponentCount = 3;
    mesh_.positions.lStride = 12;
    mesh_.positions.pData = positions_.data();
    obj_ =
        FakeObj{Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), CameraLookingDownZ(10), &cam_, &mesh_, g_screen};
  }
  void TearDown() override {
    // Objects bound by a test are released before the record's own data is cleared.
    QVAG_RemoveAllObj(&rec_);
    QVAG_ClearGenInfo(&rec_);
  }
  // A camera at (0, 0, d) looking at the origin: rotated so that its negative second axis points
  // along -z, with the second axis scaled to d so that the target is the origin.
  static S3DMOTIONDATA CameraLookingDownZ(float d, float roll = 0) {
    // Turning x by 90 takes the second axis to +z, so its negative, the viewing direction, is -z.
    // The third axis goes to -y, which makes +y up. Eye (0, 0, d) minus the scaled axis (0, 0, d)
    // gives the origin. Roll turns about z, so it does not move the target.
    return Motion(1, d, 1, 90, 0, roll, 0, 0, d);
  }

  // Independent pinhole projection of a world point through the camera's basis, in
  // normalized screen coordinates.
  void Pinhole(const FakeObj &o, const double p[3], double *x, double *y) {
    // The point must lie in front of the eye, since its depth zc is a divisor and nothing is
    // clipped.
    const M4 c = Reference(o.camera);
    double eye[3], fwd[3], up[3], right[3];
    for (int i = 0; i < 3; ++i) {
      eye[i] = c.a[i][3];
      fwd[i] = -c.a[i][1];
      up[i] = -c.a[i][2];
    }
    auto norm = [](double *v) {
      const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (int i = 0; i < 3; ++i) v[i] /= l;
    };
    // Dividing by the length removes the camera's scale. Without it the depth would be multiplied
    // by the target distance held in the second axis.
    norm(fwd);
    norm(up);
    right[0] = fwd[1] * up[2] - fwd[2] * up[1];
    right[1] = fwd[2] * up[0] - fwd[0] * up[2];
    right[2] = fwd[0] * up[1] - fwd[1] * up[0];
    double rel[3], zc = 0, xc = 0, yc = 0;
    for (int i = 0; i < 3; ++i) rel[i] = p[i] - eye[i];
    for (int i = 0; i < 3; ++i) {
      zc += rel[i] * fwd[i];
      xc += rel[i] * right[i];
      yc += rel[i] * up[i];
    }
    const double w = o.rect.right - o.rect.left, h = o.rect.bottom - o.rect.top;
    const double aspect = w / h, t = std::tan(o.cam->fFieldOfView / 2.0);
    // From aspect 1.5 upwards the field of view fixes the width and the height follows; below it
    // the height is held at t / 1.5 and the width shrinks. Both forms agree at 1.5. With t = 1, an
    // area of 320 x 480 gives hx = 0.4444 and hy = 0.6667.
    const double hx = aspect >= 1.5 ? t : t / 1.5 * aspect;  // half extents per unit depth
    const double hy = aspect >= 1.5 ? t / aspect : t / 1.5;
    // Offsets are divided by the full extent, 2 * hx or 2 * hy, and measured from the centre. Y is
    // subtracted because screen y grows downwards. The lines below move the result from the
    // object's area to fractions of the whole screen.
    const double ox = 0.5 + xc / zc / (2 * hx), oy = 0.5 - yc / zc / (2 * hy);
    const double sw = g_screen.right - g_screen.left, sh = g_screen.bottom - g_screen.top;
    *x = (o.rect.left + ox * w) / sw;
    *y = (o.rect.top + oy * h) / sh;
  }

  void ReferenceBound(const FakeObj &o, AnimGenProjRect *r) {
    const M4 w = Reference(o.world);
    // The bound starts inside out, so the first vertex replaces all four sides.
    r->fLeft = r->fTop = 1e9f;
    r->fRight = r->fBottom = -1e9f;
    for (int v = 0; v < o.mesh->lVertexCount; ++v) {
      // Reads the packed positions_ array directly, ignoring the mesh's stride and pointers, so it
      // suits objects that use mesh_ unchanged.
      const float *q = positions_.data() + 3 * v;
      double p[3];
      for (int i = 0; i < 3; ++i)
        p[i] = w.a[i][0] * q[0] + w.a[i][1] * q[1] + w.a[i][2] * q[2] + w.a[i][3];
      double x, y;
      Pinhole(o, p, &x, &y);
      r->fLeft = std::min<float>(r->fLeft, x);
      r->fRight = std::max<float>(r->fRight, x);
      r->fTop = std::min<float>(r->fTop, y);
      r->fBottom = std::max<float>(r->fBottom, y);
    }
  }

  AnimGenRecord rec_{};
  MAnimCamera cam_{};
  MAnimMesh mesh_{};
  std::vector<MFloat> positions_;
  FakeObj obj_;
};

TEST_F(AnimGenProjection, ViewExtent) {
  struct Case {
    MInt32 projection;
    MRECT rect;
    float X, Y;
  } cases[] = {
      {0, {0, 0, 480, 320}, 10.0f, 6.6667f},
      {0, {0, 0, 320, 480}, 4.4444f, 6.6667f},
      {0, {0, 0, 600, 300}, 10.0f, 5.0f},
      {1, {0, 0, 480, 320}, 4.8f, 3.2f},  // orthographic: d x size / 1000
  };
  for (const Case &c : cases) {
    cam_.lProjectionType = c.projection;
    obj_.rect = c.rect;
    AnimGenCameraInfo info;
    ASSERT_EQ(QVAG_GetObjCameraInfo(&rec_, &obj_, &info), 0u);
    // Half extents at the target distance of 10. For 600 x 300 the aspect is 2, giving 10 across
    // and 10 / 2 = 5 down.
    EXPECT_NEAR(info.fViewX, c.X, 1e-3);
    EXPECT_NEAR(info.fViewY, c.Y, 1e-3);
    EXPECT_NEAR(info.fTargetDis, 10.0f, 1e-5);
    EXPECT_EQ(info.fNear, 1.0f);
    EXPECT_NEAR(info.afView[2], -1.0f, 1e-6);
    EXPECT_NEAR(info.afEye[2], 10.0f, 1e-6);
    EXPECT_NEAR(info.afTarget[2], 0.0f, 1e-5);
    EXPECT_NEAR(info.afUp[1], 1.0f, 1e-6);
    EXPECT_NEAR(info.afRight[0], 1.0f, 1e-6);
    const float w = 480.0f, h = 320.0f;
    // The area's edges are fractions of the render screen and may exceed 1: 600 / 480 is 1.25.
    EXPECT_FLOAT_EQ(info.fDl, c.rect.left / w);
    EXPECT_FLOAT_EQ(info.fDr, c.rect.right / w);
    EXPECT_FLOAT_EQ(info.fDb, c.rect.bottom / h);
    // The extent scaled up from the object's area to the whole screen. For the 320 x 480 area that
    // is 4.4444 / (320 / 480) = 6.6667.
    EXPECT_FLOAT_EQ(info.fScreenX, info.fViewX / (info.fDr - info.fDl));
    EXPECT_FLOAT_EQ(info.fCy, (info.fDt + info.fDb) / 2);
  }
}

TEST_F(AnimGenProjection, ProjectedBoundMatchesPinhole) {
  const S3DMOTIONDATA worlds[] = {
      Motion(1, 1, 1, 0, 0, 0, 0, 0, 0),
      Motion(2, 1, 1, 0, 0, 30, 1.5f, -0.5f, 0),
      Motion(1, 1, 1, 40, 0, 0, 0, 0, -3),
      Motion(0.5f, 3, 1, 10, 20, 30, -2, 1, 2),
  };
  const S3DMOTIONDATA cameras[] = {CameraLookingDownZ(10), CameraLookingDownZ(12, 20),
                                   Motion(1, 15, 1, 110, 0, 10, 2, -14, 6)};
  // The second area is off centre and narrower than 1.5, so it exercises both the shift and the
  // other branch of the aspect rule.
  const MRECT rects[] = {{0, 0, 480, 320}, {40, 20, 280, 300}};
  for (const MRECT &rect : rects)
    for (const S3DMOTIONDATA &camera : cameras)
      for (const S3DMOTIONDATA &world : worlds) {
        obj_.rect = rect;
        obj_.camera = camera;
        obj_.world = world;
        AnimGenProjRect got, want;
        ASSERT_EQ(QVAG_GetObjCameraProj(&rec_, &obj_, &got), 0u);
        ReferenceBound(obj_, &want);
        EXPECT_NEAR(got.fLeft, want.fLeft, 1e-4);
        EXPECT_NEAR(got.fRight, want.fRight, 1e-4);
        EXPECT_NEAR(got.fTop, want.fTop, 1e-4);
        EXPECT_NEAR(got.fBottom, want.fBottom, 1e-4);

        // The same from a given camera record and world matrix.
        AnimGenCameraInfo info;
        ASSERT_EQ(QVAG_GetObjCameraInfo(&rec_, &obj_, &info), 0u);
        Matrix_16 w;
        ConvertMatrix(&w, &world);
        AnimGenProjRect ex;
        ASSERT_EQ(QVAG_GetObjCameraProj_Ex(&rec_, &mesh_, &w, &info, &ex), 0u);
        // It measures with the per-screen extents, which scales offsets from the centre of
        // the object's area by the area's size.
        auto scaled = [](float v, float lo, float hi) {
          // For the area from 0.0833 to 0.5833 the width is 0.5. A value of 0.4583 is 0.75 of the
          // way across; its offset 0.25 is halved, giving 0.625 of the area, or 0.3958. An area
          // covering the full screen leaves values unchanged.
          const float w = hi - lo;
          return lo + w * (0.5f + w * ((v - lo) / w - 0.5f));
        };
        EXPECT_NEAR(ex.fLeft, scaled(want.fLeft, info.fDl, info.fDr), 1e-4);
        EXPECT_NEAR(ex.fRight, scaled(want.fRight, info.fDl, info.fDr), 1e-4);
        EXPECT_NEAR(ex.fTop, scaled(want.fTop, info.fDt, info.fDb), 1e-4);
        EXPECT_NEAR(ex.fBottom, scaled(want.fBottom, info.fDt, info.fDb), 1e-4);
      }
}

TEST_F(AnimGenProjection, InterleavedVerticesAndEdgeCases) {
  // The same square inside interleaved vertices of 20 bytes, positions at byte 8.
  std::vector<MFloat> inter(5 * 4, 99.0f);
  // Slot 2 of each five-float vertex is byte 8. The other slots hold 99, which would push the
  // bound far out if it were read as a position.
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 3; ++i) inter[5 * v + 2 + i] = positions_[3 * v + i];
  MAnimMesh im = mesh_;
  im.pInterleaved = inter.data();
  im.positions.uOffset = 8;
  im.positions.lStride = 22;  // rounded down to 20
  AnimGenProjRect plain, inter_bound;
  ASSERT_EQ(QVAG_GetObjCameraProj(&rec_, &obj_, &plain), 0u);
  obj_.mesh = &im;
  ASSERT_EQ(QVAG_GetObjCameraProj(&rec_, &obj_, &inter_bound), 0u);
  // Exact equality is expected, as the same coordinates go through the same arithmetic.
  EXPECT_EQ(plain.fLeft, inter_bound.fLeft);
  EXPECT_EQ(plain.fBottom, inter_bound.fBottom);

  // Starting from 5 shows that all four sides are written. A null object is not an error: it
  // stands for the whole screen, 0 to 1 each way.
  AnimGenProjRect r{5, 5, 5, 5};
  EXPECT_EQ(QVAG_GetObjCameraProj(&rec_, nullptr, &r), 0u);
  EXPECT_EQ(r.fTop, 0.0f);
  EXPECT_EQ(r.fBottom, 1.0f);
  EXPECT_EQ(r.fRight, 1.0f);
  EXPECT_EQ(r.fLeft, 0.0f);
  EXPECT_EQ(QVAG_GetObjCameraProj(nullptr, &obj_, &r), 2u);
  EXPECT_EQ(QVAG_GetObjCameraProj(&rec_, &obj_, nullptr), 2u);
  // An object without a camera node: the accessor's error, the whole screen, nothing read.
  FakeObj lone = obj_;
  lone.cam = nullptr;
  EXPECT_EQ(QVAG_GetObjCameraProj(&rec_, &lone, &r), 2u);
  EXPECT_EQ(r.fBottom, 1.0f);
  AnimGenCameraInfo info;
  EXPECT_EQ(QVAG_GetObjCameraInfo(&rec_, &lone, &info), 2u);
  // 1e8 is the distance reported when no depth can be measured, here for want of a camera and
  // below for want of vertices.
  EXPECT_EQ(QVAG_GetNearDis(&rec_, &lone), 1e8f);
  MFloat centre[3];
  EXPECT_EQ(QVAG_GetObjCenter(&rec_, &lone, centre), 2u);
  // A record without accessors.
  AnimGenRecord bare{};
  EXPECT_EQ(QVAG_GetObjCameraProj(&bare, &obj_, &r), 2u);
  EXPECT_EQ(QVAG_GetObjsMoveInfo(nullptr, nullptr), 2u);
  // A mesh whose stride cannot hold a position has no vertices.
  MAnimMesh thin = mesh_;
  // Three floats need 12 bytes.
  thin.positions.lStride = 8;
  obj_.mesh = &thin;
  EXPECT_EQ(QVAG_GetNearDis(&rec_, &obj_), 1e8f);
  EXPECT_EQ(QVAG_GetInterValue(&rec_, &obj_), 1.0f);
}

TEST_F(AnimGenProjection, DepthsAndCentre) {
  // The square tilted so that its depths are 10 - 1 .. 10 + 1, moved 2 units towards the eye.
  obj_.world = Motion(1, 1, 1, 90, 0, 0, 0, 0, 2);
  // The tilt turns y into z, so z runs from 1 to 3 and the depths from the eye at 10 run from 7 to
  // 9.
  EXPECT_NEAR(QVAG_GetNearDis(&rec_, &obj_), 7.0f, 1e-5);
  // The target distance over the object's mean depth, 8. Values above 1 mean the object is nearer
  // than the target.
  EXPECT_NEAR(QVAG_GetInterValue(&rec_, &obj_), 10.0f / 8.0f, 1e-5);
  AnimGenCameraInfo info;
  ASSERT_EQ(QVAG_GetObjCameraInfo(&rec_, &obj_, &info), 0u);
  EXPECT_NEAR(QVAG_GetInterValueEx(&rec_, &obj_, &info), 10.0f / 8.0f, 1e-5);
  MFloat c[3];
  ASSERT_EQ(QVAG_GetObjCenter(&rec_, &obj_, c), 0u);
  EXPECT_NEAR(c[0], 0.0f, 1e-5);
  EXPECT_NEAR(c[2], 2.0f, 1e-5);
}

TEST_F(AnimGenProjection, ProjInfoPointsProjectBackToTheBound) {
  obj_.world = Motion(1, 1, 1, 0, 0, 0, 0.5f, 0.3f, -4);
  obj_.rect = {40, 20, 280, 300};
  // The fields are in the order top, bottom, right, left, as xs and ys below show.
  const AnimGenProjRect bound{0.2f, 0.7f, 0.9f, 0.1f};
  MFloat pts[15];
  ASSERT_EQ(QVAG_GetObjProjInfo(&rec_, &obj_, &bound, pts), 0u);
  // The points are left top, left bottom, right top, right bottom and the centre, whose y is (0.2
  // + 0.7) / 2 = 0.45.
  const float xs[5] = {0.1f, 0.1f, 0.9f, 0.9f, 0.5f}, ys[5] = {0.2f, 0.7f, 0.2f, 0.7f, 0.45f};
  for (int i = 0; i < 5; ++i) {
    const double p[3] = {pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]};
    EXPECT_NEAR(p[2], -4.0, 1e-4);  // on the plane of the object's mean depth
    double x, y;
    Pinhole(obj_, p, &x, &y);
    EXPECT_NEAR(x, xs[i], 1e-4) << i;
    EXPECT_NEAR(y, ys[i], 1e-4) << i;
  }
  EXPECT_EQ(QVAG_GetObjProjInfo(&rec_, &obj_, nullptr, pts), 2u);
}

TEST_F(AnimGenProjection, MoveGapsBringTheObjectToTheEdges) {
  FakeObj ref = obj_;
  ref.world = Motion(1.5f, 1, 1, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(QVAG_AddObj(&rec_, &obj_, 0), 0u);
  // The null reference measures the gaps to the edges of the whole screen, the other one to a
  // square 1.5 times as wide.
  for (MHandle reference : {static_cast<MHandle>(nullptr), static_cast<MHandle>(&ref)}) {
    rec_.hRefObject = reference;
    AnimGenProjRect R;
    ASSERT_EQ(QVAG_GetObjCameraProj(&rec_, reference, &R), 0u);
    AnimGenMoveInfo mi;
    ASSERT_EQ(QVAG_GetObjsMoveInfo(&rec_, &mi), 0u);
    EXPECT_NEAR(mi.afRight[0], 1.0f, 1e-6);
    EXPECT_NEAR(mi.afUp[1], 1.0f, 1e-6);
    EXPECT_NEAR(mi.fRightFactor, 1.0f, 1e-6);  // the square lies on the target plane
    // Moving by gap x extent along right (or up) puts the far side on the reference's edge.
    struct Move {
      float dx, dy;
      float AnimGenProjRect::*side;
      float edge;
    } moves[] = {
        {mi.fRightGap * mi.fFullX, 0, &AnimGenProjRect::fLeft, R.fRight},
        {mi.fLeftGap * mi.fFullX, 0, &AnimGenProjRect::fRight, R.fLeft},
        {0, -mi.fBottomGap * mi.fFullY, &AnimGenProjRect::fTop, R.fBottom},
        {0, -mi.fTopGap * mi.fFullY, &AnimGenProjRect::fBottom, R.fTop},
    };
    for (const Move &m : moves) {
      // The copy is measured through the record without being bound to it, so mi stays valid for
      // the remaining moves.
      FakeObj moved = obj_;
      moved.world.fTransX += m.dx;
      moved.world.fTransY += m.dy;
      AnimGenProjRect b;
      ASSERT_EQ(QVAG_GetObjCameraProj(&rec_, &moved, &b), 0u);
      EXPECT_NEAR(b.*m.side, m.edge, 1e-4);
    }
  }
  // An accessor error of a bound object is returned.
  FakeObj lone = obj_;
  lone.cam = nullptr;
  ASSERT_EQ(QVAG_AddObj(&rec_, &lone, 0), 0u);
  // One entry for each bound object: obj_ is still bound, and lone is now the second.
  AnimGenMoveInfo two[2];
  EXPECT_EQ(QVAG_GetObjsMoveInfo(&rec_, two), 2u);
}

}  // namespace
