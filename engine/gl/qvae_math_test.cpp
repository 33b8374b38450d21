/*
 * Checks the engine's float and fixed-point math with hand-computed cases, round trips and libm as
 * a reference. Transforms are turned into matrices and applied to points or decomposed again,
 * which exposes a wrong multiplication order or a wrong angle branch. Functions that must refuse
 * bad input get an output prefilled with a marker value, so a partial write shows up. The
 * fixed-point tests compare table values and results with double-precision sine and cosine. The
 * tests share no state; each builds its own inputs.
 */
#include "engine/gl/qvae_math.h"

#include <gtest/gtest.h>
#include <math.h>

namespace {

// EXPECT_NEAR includes its bound, so a tolerance of 0.0f demands numerically equal elements.
void ExpectMatrixNear(const Matrix_16 &a, const Matrix_16 &b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Angles compared modulo a full turn.
float AngleDiff(float a, float b) {
  // For 179 and -179 the difference is 358, which folds to 2; a plain subtraction would report
  // nearly a full turn.
  const float d = fmodf(fabsf(a - b), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

Matrix_16 Identity() {
  Matrix_16 m;
  QVGLU_LoadIdentityf(&m);
  return m;
}

TEST(Transform, IdentityAndQuarterTurnAboutZ) {
  S3DMOTIONDATA t;
  Matrix_9_Reset(&t);
  Matrix_16 m;
  Matrix_9_16(&t, &m);
  ExpectMatrixNear(m, Identity(), 0.0f);

  // The record's order is scales, rotations, translations. With column-major storage a quarter
  // turn about z sends the x axis to +y (m[1] = 1) and the y axis to -x (m[4] = -1).
  const S3DMOTIONDATA z90{1, 1, 1, 0, 0, 90, 0, 0, 0};
  Matrix_9_16(&z90, &m);
  EXPECT_NEAR(m.m[0], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[1], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2], 0.0f, 1e-6f);
  EXPECT_NEAR(m.m[4], -1.0f, 1e-6f);
  EXPECT_NEAR(m.m[5], 0.0f, 1e-6f);
  EXPECT_EQ(m.m[10], 1.0f);
  EXPECT_EQ(m.m[15], 1.0f);
}

// Pins the cut-off below which an angle is treated as zero between 0.00009 and 0.0002 degrees.
TEST(Transform, TinyAnglesCountAsZero) {
  const S3DMOTIONDATA t{1, 1, 1, 0.00005f, -0.00005f, 0.00009f, 0, 0, 0};
  Matrix_16 m;
  Matrix_9_16(&t, &m);
  ExpectMatrixNear(m, Identity(), 0.0f);  // exactly, no trigonometry rounding
  const S3DMOTIONDATA u{1, 1, 1, 0.0002f, 0, 0, 0, 0, 0};
  Matrix_9_16(&u, &m);
  // Element 6 holds the sine of the x angle, about 3.5e-6 here, so it shows that the angle was not
  // dropped.
  EXPECT_NE(m.m[6], 0.0f);
}

TEST(Transform, ComposesTranslationRotationScaleInOrder) {
  // M = T * Rz * Ry * Rx * S applied to a point: scale first, then x, y, z rotations, then move.
  const S3DMOTIONDATA t{2, 3, 4, 90, 0, 90, 10, 20, 30};
  Matrix_16 m;
  Matrix_9_16(&t, &m);
  Vector3 p{0, 1, 0};  // scaled to (0,3,0); Rx90 -> (0,0,3); Rz90 leaves z -> (0,0,3)
  Matrix16MultiplyVector3(&m, &p);
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 20.0f, 1e-5f);
  EXPECT_NEAR(p.z, 33.0f, 1e-5f);
  Vector3 q{1, 0, 0};  // (2,0,0); Rx keeps; Rz90 -> (0,2,0)
  Matrix16MultiplyVector3(&m, &q);
  EXPECT_NEAR(q.x, 10.0f, 1e-5f);
  EXPECT_NEAR(q.y, 22.0f, 1e-5f);
  EXPECT_NEAR(q.z, 30.0f, 1e-5f);
  S3DMOTIONDATA_to_Matrix16(&t, &m);
  Matrix_16 m2;
  Matrix_9_16(&t, &m2);
  ExpectMatrixNear(m, m2, 0.0f);
}

TEST(Transform, DecomposesTheDocumentedExample) {
  const S3DMOTIONDATA t{2, 2, 2, 30, 0, 0, 5, 6, 7};
  Matrix_16 m;
  Matrix_9_16(&t, &m);
  S3DMOTIONDATA back;
  Matrix_16_9(&m, &back);
  EXPECT_NEAR(back.fScaleX, 2.0f, 1e-5f);
  EXPECT_NEAR(back.fScaleY, 2.0f, 1e-5f);
  EXPECT_NEAR(back.fScaleZ, 2.0f, 1e-5f);
  EXPECT_NEAR(back.fRotateX, 30.0f, 1e-3f);
  EXPECT_NEAR(back.fRotateY, 0.0f, 1e-3f);
  EXPECT_NEAR(back.fRotateZ, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(back.fTransX, 5.0f);
  EXPECT_FLOAT_EQ(back.fTransY, 6.0f);
  EXPECT_FLOAT_EQ(back.fTransZ, 7.0f);
}

// Matrix -> transform -> matrix must give the same matrix for every angle, including the
// gimbal-lock poses (y = +-90) where the angles themselves are not unique, and the special
// branches (pure x rotation, z = 90, x = 90).
TEST(Transform, RoundTripsAcrossAnglesAndGimbalCases) {
  struct Angles {
    float x, y, z;
  };
  const Angles table[] = {
      {0, 0, 0},     {30, 0, 0},    {-120, 0, 0},  {0, 0, 90},     {45, 0, 90},   {90, 0, 0},
      {90, 0, 35},   {90, 0, -150}, {10, 20, 30},  {-40, 60, -70}, {170, -80, 5}, {0, 45, 0},
      {0, -45, 0},   {0, 0, -90},   {0, 0, 180},   {25, 89, 0},    {0, 90, 0},    {30, 90, 40},
      {-60, 90, 10}, {0, -90, 0},   {50, -90, 20}, {120, 30, -45}, {179, 1, 2},   {-5, -5, -5},
  };
  // The uneven second set makes a decomposition that mixes up the axes, or applies the scale on
  // the wrong side, fail; equal scales would hide it.
  const float scales[][3] = {{1, 1, 1}, {2, 0.5f, 3}};
  for (const auto &s : scales) {
    for (const Angles &a : table) {
      SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z << " scale " << s[0]);
      const S3DMOTIONDATA t{s[0], s[1], s[2], a.x, a.y, a.z, -3, 4, 9};
      Matrix_16 m, m2;
      Matrix_9_16(&t, &m);
      S3DMOTIONDATA back;
      Matrix_16_9(&m, &back);
      EXPECT_NEAR(back.fScaleX, s[0], 1e-4f);
      EXPECT_NEAR(back.fScaleY, s[1], 1e-4f);
      EXPECT_NEAR(back.fScaleZ, s[2], 1e-4f);
      Matrix_9_16(&back, &m2);
      // The bound grows with the z scale because errors in the angles are multiplied by it: 3e-4
      // for scale 1 and 7e-4 for scale 3.
      ExpectMatrixNear(m, m2, 2e-4f * s[2] + 1e-4f);
      // Away from gimbal lock the angles come back themselves.
      if (fabsf(fabsf(a.y) - 90.0f) > 1.0f && fabsf(a.x) < 179.0f) {
        // The guard also leaves out the rows with y = 89 and x = 179, since both comparisons are
        // strict; those rows are still covered by the matrix comparison above.
        EXPECT_LT(AngleDiff(back.fRotateX, a.x), 2e-2f);
        EXPECT_LT(AngleDiff(back.fRotateY, a.y), 2e-2f);
        EXPECT_LT(AngleDiff(back.fRotateZ, a.z), 2e-2f);
      }
    }
  }
}

TEST(Transform, AddAndSubAreInverse) {
  const S3DMOTIONDATA a{2, 3, 4, 10, 20, 30, 1, 2, 3};
  const S3DMOTIONDATA b{0.5f, 2, 4, -5, 5, 15, 10, 20, 30};
  S3DMOTIONDATA sum, back;
  ASSERT_EQ(MAnimMatrixAdd(&sum, &a, &b), 0u);
  // Scales multiply, so 2 * 0.5 = 1 and 4 * 4 = 16, while rotations and translations add: 30 + 15
  // = 45 and 2 + 20 = 22. Subtracting b must then give a back.
  EXPECT_FLOAT_EQ(sum.fScaleX, 1.0f);
  EXPECT_FLOAT_EQ(sum.fScaleZ, 16.0f);
  EXPECT_FLOAT_EQ(sum.fRotateZ, 45.0f);
  EXPECT_FLOAT_EQ(sum.fTransY, 22.0f);
  ASSERT_EQ(MAnimMatrixSub(&back, &sum, &b), 0u);
  EXPECT_FLOAT_EQ(back.fScaleX, a.fScaleX);
  EXPECT_FLOAT_EQ(back.fScaleY, a.fScaleY);
  EXPECT_FLOAT_EQ(back.fRotateY, a.fRotateY);
  EXPECT_FLOAT_EQ(back.fTransZ, a.fTransZ);

  // Aliasing the output with an input is allowed.
  S3DMOTIONDATA c = a;
  // Both inputs and the output are one record, so a field must be read before it is overwritten: 3
  // * 3 = 9 and 1 + 1 = 2.
  Matrix_9_Add(&c, &c, &c);
  EXPECT_FLOAT_EQ(c.fScaleY, 9.0f);
  EXPECT_FLOAT_EQ(c.fTransX, 2.0f);
}

TEST(Transform, SubRefusesTinyScales) {
  const S3DMOTIONDATA a{2, 3, 4, 10, 20, 30, 1, 2, 3};
  // The limit is compared with the sign kept, so -1 is refused just like a scale near zero.
  const float bad[] = {0.0f, 9e-6f, -1.0f};
  for (int axis = 0; axis < 3; ++axis) {
    for (float v : bad) {
      // The axis index steps from fScaleX through the next two floats, which relies on the three
      // scales being adjacent in the record.
      S3DMOTIONDATA b{1, 1, 1, 0, 0, 0, 0, 0, 0};
      (&b.fScaleX)[axis] = v;
      // The sevens prove that a refused call writes nothing, at both ends of the record.
      S3DMOTIONDATA out{7, 7, 7, 7, 7, 7, 7, 7, 7};
      EXPECT_EQ(MAnimMatrixSub(&out, &a, &b), 2u);
      EXPECT_EQ(out.fScaleX, 7.0f);
      EXPECT_EQ(out.fTransZ, 7.0f);
    }
  }
}

TEST(Camera, FactorOfIdentityLooksDownNegativeY) {
  const Matrix_16 m = Identity();
  Vector3 eye, target, up;
  Matrix_16_CameraFactor(&m, &eye, &target, &up);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_EQ(eye.y, 0.0f);
  EXPECT_EQ(eye.z, 0.0f);
  EXPECT_EQ(target.x, 0.0f);
  EXPECT_EQ(target.y, -1.0f);
  EXPECT_EQ(target.z, 0.0f);
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 0.0f);
  EXPECT_EQ(up.z, -1.0f);
}

TEST(Vectors, Basics) {
  const Vector3 a{1, 2, 3}, b{4, 5, 6};
  // 1*4 + 2*5 + 3*6 = 32, and the cross product is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6,
  // -3).
  EXPECT_FLOAT_EQ(VectorDotVector(&a, &b), 32.0f);
  Vector3 r;
  Vector3CrossVector3(&a, &b, &r);
  EXPECT_FLOAT_EQ(r.x, -3.0f);
  EXPECT_FLOAT_EQ(r.y, 6.0f);
  EXPECT_FLOAT_EQ(r.z, -3.0f);
  VectorMinusVector(&b, &a, &r);
  EXPECT_FLOAT_EQ(GetEuclidDistance(&a, &b), sqrtf(27.0f));
  VectorAddVector(&a, &b, &r);
  EXPECT_FLOAT_EQ(r.z, 9.0f);
  VectorMultiplyFactor(&a, -2.0f, &r);
  EXPECT_FLOAT_EQ(r.y, -4.0f);
  Vector3 n{3, 0, 4};
  Vector3Normalize(&n);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  Vector3 zero{0, 0, 0};
  QVGLU_Normalizef(&zero);  // left unchanged, no NaN
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
}

TEST(Matrices, MultiplyOrderAndAliasing) {
  Matrix_16 t = Identity(), s = Identity();
  QVGLU_Translate(&t, 1, 2, 3);
  QVGLU_Scale(&s, 2, 2, 2);
  Matrix_16 ts;
  // The point (1, 1, 1) is doubled and then moved by (1, 2, 3), giving (3, 4, 5). The swapped
  // product further down moves first, so x = (1 + 1) * 2 = 4 and z = (1 + 3) * 2 = 8.
  matmul(&ts, &t, &s);  // T * S: scale then move
  Vector4 p{1, 1, 1, 1}, o;
  Matrix16MultiplyVector4(&ts, &p, &o);
  EXPECT_FLOAT_EQ(o.x, 3.0f);
  EXPECT_FLOAT_EQ(o.y, 4.0f);
  EXPECT_FLOAT_EQ(o.z, 5.0f);
  EXPECT_FLOAT_EQ(o.w, 1.0f);
  Matrix_16 st;
  QVGLU_MatrixMultiply(&st, &t, &s);  // B * A = S * T
  Matrix16MultiplyVector4(&st, &p, &o);
  EXPECT_FLOAT_EQ(o.x, 4.0f);
  EXPECT_FLOAT_EQ(o.z, 8.0f);
  Matrix_16 alias = t;
  matmul(&alias, &alias, &s);
  ExpectMatrixNear(alias, ts, 0.0f);

  // Translate and Scale post-multiply: M * T moves in M's frame.
  Matrix_16 m = s;
  // The unit step is taken in the scaled frame, so it arrives as 2 in the translation column.
  QVGLU_Translate(&m, 1, 0, 0);
  EXPECT_FLOAT_EQ(m.m[12], 2.0f);
}

TEST(Matrices, FrustumValuesAndDegenerateInputs) {
  Matrix_16 m;
  QVGLU_Frustum(-1, 1, -2, 2, 1, 11, &m);
  // With width 2, height 4, near 1 and far 11: 2*1/2 = 1, 2*1/4 = 0.5, -(11 + 1)/10 = -1.2 and
  // -2*11*1/10 = -2.2.
  EXPECT_FLOAT_EQ(m.m[0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[5], 0.5f);
  EXPECT_FLOAT_EQ(m.m[8], 0.0f);
  EXPECT_FLOAT_EQ(m.m[10], -1.2f);
  EXPECT_FLOAT_EQ(m.m[11], -1.0f);
  EXPECT_FLOAT_EQ(m.m[14], -2.2f);
  EXPECT_EQ(m.m[15], 0.0f);

  struct Bad {
    float l, r, b, t, n, f;
  };
  // In order: near is zero, far is zero, no width, top below bottom, far in front of near, near
  // negative.
  const Bad bad[] = {{-1, 1, -1, 1, 0, 10}, {-1, 1, -1, 1, 1, 0},  {1, 1, -1, 1, 1, 10},
                     {-1, 1, 1, -1, 1, 10}, {-1, 1, -1, 1, 10, 5}, {-1, 1, -1, 1, -1, 10}};
  for (const Bad &c : bad) {
    Matrix_16 keep;
    for (float &v : keep.m) v = 42.0f;
    QVGLU_Frustum(c.l, c.r, c.b, c.t, c.n, c.f, &keep);
    for (float v : keep.m) EXPECT_EQ(v, 42.0f);
  }
  QVGLU_Frustum(-1, 1, -1, 1, 1, 10, nullptr);  // no crash
}

TEST(Matrices, LookAtMapsEyeToOriginAndTargetDownNegativeZ) {
  const Vector3 eye{0, 0, 5}, center{0, 0, 0}, up{0, 1, 0};
  Matrix_16 m;
  QVGLU_LookAtf(&eye, &center, &up, &m);
  Vector3 p = eye;
  Matrix16MultiplyVector3(&m, &p);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);
  Vector3 c = center;
  Matrix16MultiplyVector3(&m, &c);
  // The target lies 5 units in front of the eye, and the view looks along -z.
  EXPECT_NEAR(c.z, -5.0f, 1e-6f);
  Vector3 u{0, 1, 5};
  Matrix16MultiplyVector3(&m, &u);
  EXPECT_NEAR(u.y, 1.0f, 1e-6f);
  QVGLU_LookAtf(&eye, &center, &up, nullptr);
}

TEST(Matrices, Perspective) {
  Matrix_16 m;
  QVGLU_Perspectivef(90.0f, 2.0f, 1.0f, 3.0f, &m);
  // At 90 degrees the half height at the near plane is tan(45) = 1, and aspect 2 makes the half
  // width 2, hence 1 and 0.5. Depth gives -(3 + 1)/2 = -2 and -2*3*1/2 = -3.
  EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
  EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.m[10], -2.0f);
  EXPECT_FLOAT_EQ(m.m[11], -1.0f);
  EXPECT_FLOAT_EQ(m.m[14], -3.0f);
  EXPECT_EQ(m.m[15], 0.0f);
  Matrix_16 keep;
  for (float &v : keep.m) v = 42.0f;
  // No aspect and no opening angle each collapse the volume, and near equal to far leaves it
  // without depth; the three calls share one marked matrix.
  QVGLU_Perspectivef(90.0f, 0.0f, 1.0f, 3.0f, &keep);
  QVGLU_Perspectivef(0.0f, 1.0f, 1.0f, 3.0f, &keep);
  QVGLU_Perspectivef(90.0f, 1.0f, 3.0f, 3.0f, &keep);
  for (float v : keep.m) EXPECT_EQ(v, 42.0f);
}

TEST(FixedPoint, SineTableMatchesLibm) {
  // The last entry is checked apart because the formula would give 65535 there, while the table
  // holds 65534.
  for (int i = 0; i < 1023; ++i) {
    const double exact = 65535.0 * sin(i * M_PI / 2046.0);
    EXPECT_EQ(__gl_sin_tab[i], static_cast<int>(floor(exact))) << i;
  }
  EXPECT_EQ(__gl_sin_tab[1023], 65534);
}

TEST(FixedPoint, SineAndCosineEdgeValues) {
  // 0x1921FB5 is pi/2 in 24-bit fixed point. The peak is the last table entry scaled by 256: 65534
  // * 256 = 0xFFFE00, slightly under 1.0.
  EXPECT_EQ(QVGLU_Sinx(0x1921FB5), 0xFFFE00);
  EXPECT_EQ(QVGLU_Cosx(0), 0xFFFE00);
  EXPECT_EQ(QVGLU_Sinx(0), 0);
  EXPECT_EQ(QVGLU_Sinx(-0x1921FB5), -0xFFFE00);
  // Extreme inputs stay defined.
  EXPECT_LE(abs(QVGLU_Sinx(INT32_MIN)), 0xFFFF00);
  EXPECT_LE(abs(QVGLU_Cosx(INT32_MAX)), 0xFFFF00);
}

TEST(FixedPoint, SineAndCosineAgreeWithLibm) {
  // The phase is quantised to 4096 steps per turn: at most 2*pi/4096 of error in the angle.
  const double tol = 2.0 * M_PI / 4096.0 * 1.05 + 1.0 / 65535.0;
  for (int k = -2000; k <= 2000; ++k) {
    // The range of about 24.6 radians each way covers almost four turns in both directions, and
    // the scaled value still fits a signed 32-bit word.
    const double angle = k * 0.0123;
    const MInt32 fx = static_cast<MInt32>(lrint(angle * 16777216.0));
    EXPECT_NEAR(QVGLU_Sinx(fx) / 16777216.0, sin(angle), tol) << angle;
    EXPECT_NEAR(QVGLU_Cosx(fx) / 16777216.0, cos(angle), tol) << angle;
  }
}

TEST(FixedPoint, SqrtNormalizeCross) {
  EXPECT_NEAR(QVGLU_Sqrtx(4 * QVAE_FX_ONE), 2 * QVAE_FX_ONE, 4);
  EXPECT_NEAR(QVGLU_Sqrtx(QVAE_FX_ONE / 4), QVAE_FX_ONE / 2, 4);
  EXPECT_EQ(QVGLU_Sqrtx(0), 0);
  EXPECT_EQ(QVGLU_Sqrtx(-QVAE_FX_ONE), 0);  // no division by zero
  // A 3-4-5 triangle, so the length is 5 and the result 0.6 and 0.8; the tolerances are in units
  // of 2^-24.
  Vector3x v{3 * QVAE_FX_ONE, 0, 4 * QVAE_FX_ONE};
  QVGLU_Normalizex(&v);
  EXPECT_NEAR(v.x, 0.6 * QVAE_FX_ONE, 64);
  EXPECT_NEAR(v.z, 0.8 * QVAE_FX_ONE, 64);
  Vector3x z{0, 0, 0};
  QVGLU_Normalizex(&z);
  EXPECT_EQ(z.x, 0);
  Vector3x huge{INT32_MAX, INT32_MAX, INT32_MAX};
  QVGLU_Normalizex(&huge);  // saturates, stays defined
  const Vector3x a{QVAE_FX_ONE, 0, 0}, b{0, QVAE_FX_ONE, 0};
  Vector3x c;
  QVGLU_Crossx(&a, &b, &c);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, QVAE_FX_ONE);
  Matrix_16x ix;
  QVGLU_LoadIdentityx(&ix);
  EXPECT_EQ(ix.m[0], QVAE_FX_ONE);
  EXPECT_EQ(ix.m[1], 0);
  EXPECT_EQ(ix.m[15], QVAE_FX_ONE);
  Matrix_16X64 ia, ib, ic;
  for (int i = 0; i < 16; ++i) {
    ia.m[i] = ix.m[i];
    // Sixteen different values let a transposed or misplaced element show; the identity on the
    // left must return them exactly.
    ib.m[i] = (i + 1) * static_cast<MInt64>(QVAE_FX_ONE);
  }
  matmulX(&ic, &ia, &ib);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ic.m[i], ib.m[i]);
  S3DMOTIONDATAX rx;
  Matrix_9_ResetX(&rx);
  // This record uses 16 fraction bits, so its 1.0 is 0x10000 and not QVAE_FX_ONE; index 2 is the
  // last scale and index 3 the first rotation.
  EXPECT_EQ(rx.v[2], 0x10000);
  EXPECT_EQ(rx.v[3], 0);
}

}  // namespace
