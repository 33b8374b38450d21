// Transforms, matrices, vectors and fixed-point helpers of the 3D engine.
#include "engine/gl/qvae_math.h"
#include "platform/qv_saturate.h"

#include <math.h>

#include <limits>

namespace {

// Angles this close to 0 (in degrees) count as exactly 0 and skip the trigonometry.
constexpr MFloat kZeroAngle = 1e-4f;

inline MFloat DegToRad(MFloat deg) {
  return deg * QVAE_PI_F / 180.0f;
}
inline MFloat RadToDeg(MFloat rad) {
  return rad * 180.0f / QVAE_PI_F;
}

// Because near-zero angles give exactly 1 and 0, a transform without rotation turns into a matrix
// with exact zeros in Matrix_9_16. Only angles near 0 take the shortcut; 360 goes through cosf and
// sinf and may be off by rounding.
void CosSin(MFloat deg, MFloat *c, MFloat *s) {
  if (fabsf(deg) < kZeroAngle) {
    *c = 1.0f;
    *s = 0.0f;
    return;
  }
  const MFloat r = DegToRad(deg);
  *c = cosf(r);
  *s = sinf(r);
}

// (a * b) >> 24 on 64-bit fixed point. Wraps on overflow instead of being undefined.
inline MInt64 FxMul64(MInt64 a, MInt64 b) {
  // The product is formed unsigned because signed overflow would be undefined behaviour; the low
  // 64 bits are the same either way.
  const MUInt64 p = static_cast<MUInt64>(a) * static_cast<MUInt64>(b);
  return static_cast<MInt64>(p) >> 24;
}

// Keeps the low 32 bits and drops the rest, so an out-of-range value wraps around instead of
// saturating.
inline MInt32 Wrap32(MInt64 v) {
  return static_cast<MInt32>(static_cast<MUInt32>(v));
}

}  // namespace

// ---- transforms ----------------------------------------------------------------------------

void Matrix_9_Reset(S3DMOTIONDATA *t) {
  if (!t) return;
  *t = S3DMOTIONDATA{1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
}

void Matrix_9_ResetX(S3DMOTIONDATAX *t) {
  if (!t) return;
  // The first three values are the scales, matching the field order in Matrix_9_Reset; the six
  // rotation and translation values become 0.
  for (int i = 0; i < 9; ++i) t->v[i] = i < 3 ? 0x10000 : 0;
}

// Combines two transforms field by field: scales multiply, angles and translations add. This is
// not a matrix product, since b's offset is neither rotated nor scaled by a. Angles are not
// wrapped, so 350 plus 20 stays 370 degrees.
void Matrix_9_Add(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out) {
  if (!a || !b || !out) return;
  // The result is completed in r before out is written, so out may be the same object as a or b.
  const S3DMOTIONDATA r{
      a->fScaleX * b->fScaleX,   a->fScaleY * b->fScaleY,   a->fScaleZ * b->fScaleZ,
      a->fRotateX + b->fRotateX, a->fRotateY + b->fRotateY, a->fRotateZ + b->fRotateZ,
      a->fTransX + b->fTransX,   a->fTransY + b->fTransY,   a->fTransZ + b->fTransZ};
  *out = r;
}

// Undoes Matrix_9_Add: subtracting b from the sum of a and b gives a back, apart from rounding.
// The scales of b must be non-zero because they are divisors; MAnimMatrixSub checks them before it
// calls here.
void Matrix_9_Minus(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out) {
  if (!a || !b || !out) return;
  const S3DMOTIONDATA r{
      a->fScaleX / b->fScaleX,   a->fScaleY / b->fScaleY,   a->fScaleZ / b->fScaleZ,
      a->fRotateX - b->fRotateX, a->fRotateY - b->fRotateY, a->fRotateZ - b->fRotateZ,
      a->fTransX - b->fTransX,   a->fTransY - b->fTransY,   a->fTransZ - b->fTransZ};
  *out = r;
}

// Puts the output first, unlike Matrix_9_Add, and reports null pointers as 2 where the inner
// function would just return. Success is 0.
MRESULT MAnimMatrixAdd(S3DMOTIONDATA *out, const S3DMOTIONDATA *a, const S3DMOTIONDATA *b) {
  if (!out || !a || !b) return 2;
  Matrix_9_Add(a, b, out);
  return 0;
}

MRESULT MAnimMatrixSub(S3DMOTIONDATA *out, const S3DMOTIONDATA *a, const S3DMOTIONDATA *b) {
  if (!out || !a || !b) return 2;
  // Rejects divisors that are zero or too small, and also negative ones, so a mirrored b is
  // refused. On this return out has not been touched.
  if (b->fScaleX < 1e-5f || b->fScaleY < 1e-5f || b->fScaleZ < 1e-5f) return 2;
  Matrix_9_Minus(a, b, out);
  return 0;
}

void S3DMOTIONDATA_to_Matrix9(const S3DMOTIONDATA *src, S3DMOTIONDATA *dst) {
  if (src && dst) *dst = *src;
}

void QVAEMatrix_to_Matrix9(const QVAEMatrix *src, S3DMOTIONDATA *dst) {
  if (src && dst) *dst = *src;
}

// Builds a column-major matrix that scales a point first, then rotates it about X, Y and Z in that
// order, then translates it. Each of the first three columns is the image of one axis, multiplied
// by that axis's scale. With fScaleX 2 and fRotateZ 90, m[1] is 2 and m[0] about 0, so the point
// (1, 0, 0) lands on (0, 2, 0) before translation.
void Matrix_9_16(const S3DMOTIONDATA *t, Matrix_16 *out) {
  if (!t || !out) return;
  MFloat cx, sx, cy, sy, cz, sz;
  CosSin(t->fRotateX, &cx, &sx);
  CosSin(t->fRotateY, &cy, &sy);
  CosSin(t->fRotateZ, &cz, &sz);
  MFloat *m = out->m;
  m[0] = t->fScaleX * (cy * cz);
  m[1] = t->fScaleX * (cy * sz);
  m[2] = t->fScaleX * (-sy);
  m[3] = 0.0f;
  m[4] = t->fScaleY * (sx * sy * cz - cx * sz);
  m[5] = t->fScaleY * (sx * sy * sz + cx * cz);
  m[6] = t->fScaleY * (sx * cy);
  m[7] = 0.0f;
  m[8] = t->fScaleZ * (cx * sy * cz + sx * sz);
  m[9] = t->fScaleZ * (cx * sy * sz - sx * cz);
  m[10] = t->fScaleZ * (cx * cy);
  m[11] = 0.0f;
  m[12] = t->fTransX;
  m[13] = t->fTransY;
  m[14] = t->fTransZ;
  m[15] = 1.0f;
}

void S3DMOTIONDATA_to_Matrix16(const S3DMOTIONDATA *t, Matrix_16 *out) {
  Matrix_9_16(t, out);
}

// Inverts Matrix_9_16 by reading scales from column lengths and angles from the normalised
// entries. The lengths are never negative, so the sign of a mirrored scale is not recovered. Y
// comes back within -90 to 90 degrees, so other inputs return as a different set of angles. m[15]
// must be non-zero, as it divides the translation.
void Matrix_16_9(const Matrix_16 *mat, S3DMOTIONDATA *out) {
  if (!mat || !out) return;
  const MFloat *m = mat->m;
  // For a matrix from Matrix_9_16, m[3] is 0 and m[15] is 1, so the divisor is 1 and the scale is
  // simply the column length.
  const MFloat sx = sqrtf(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) / fabsf(m[3] + m[15]);
  const MFloat sy = sqrtf(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]) / fabsf(m[7] + m[15]);
  const MFloat sz = sqrtf(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]) / fabsf(m[11] + m[15]);
  // With the scale removed, a is cosY * cosZ, b is cosY * sinZ, c is -sinY, d is sinX * cosY and e
  // is cosX * cosY. The angle formulas below follow from these products.
  const MFloat a = m[0] / sx;
  const MFloat b = m[1] / sx;
  const MFloat c = m[2] / sx;
  const MFloat d = m[6] / sy;
  const MFloat e = m[10] / sz;
  MFloat rx, ry, rz;
  // The X axis is almost unmoved, so Y and Z are both near 0 and are set to exactly 0. The cutoff
  // corresponds to about 0.81 degrees: a lone Z rotation of 0.5 has a cosine of 0.99996 and is
  // returned as 0.
  if (a > 0.9999f) {
    rx = atan2f(d, e);
    ry = 0.0f;
    rz = 0.0f;
  } else if (b > 0.9999f) {
    // The X axis points along Y here, which means Z is about 90 degrees and Y about 0; only X
    // still has to be computed.
    rx = atan2f(d, e);
    ry = 0.0f;
    rz = QVAE_PI_F / 2.0f;
  } else if (d > 0.9999f) {
    // sinX * cosY near 1 forces X to about 90 degrees and Y to about 0, leaving Z to be read from
    // the first column.
    rx = QVAE_PI_F / 2.0f;
    ry = 0.0f;
    rz = atan2f(m[1], m[0]);
  } else {
    // asin is only defined on [-1, 1]; rounding may push c a hair outside.
    const MFloat cc = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    // The common factor cosY cancels inside both atan2f calls as long as it is positive, which the
    // range of asinf implies for Y.
    rx = atan2f(d, e);
    ry = -asinf(cc);
    rz = atan2f(m[1], m[0]);
  }
  out->fScaleX = sx;
  out->fScaleY = sy;
  out->fScaleZ = sz;
  out->fRotateX = RadToDeg(rx);
  out->fRotateY = RadToDeg(ry);
  out->fRotateZ = RadToDeg(rz);
  out->fTransX = m[12] / m[15];
  out->fTransY = m[13] / m[15];
  out->fTransZ = m[14] / m[15];
}

// Takes the camera position from the translation column, looks along the negated second column and
// uses the negated third as up. With no rotation, unit scale and translation (0, 0, 5), the target
// is (0, -1, 5) and up is (0, 0, -1). Each output pointer may be null on its own. Scale remains in
// the directions, which QVGLU_LookAtf normalises away.
void Matrix_16_CameraFactor(const Matrix_16 *mat, Vector3 *eye, Vector3 *target, Vector3 *up) {
  if (!mat) return;
  const MFloat *m = mat->m;
  const Vector3 e{m[12], m[13], m[14]};
  if (eye) *eye = e;
  if (target) *target = Vector3{e.x - m[4], e.y - m[5], e.z - m[6]};
  if (up) *up = Vector3{-m[8], -m[9], -m[10]};
}

// ---- vectors -------------------------------------------------------------------------------

MFloat VectorDotVector(const Vector3 *a, const Vector3 *b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

void VectorMultiplyFactor(const Vector3 *a, MFloat k, Vector3 *out) {
  *out = Vector3{k * a->x, k * a->y, k * a->z};
}

void VectorAddVector(const Vector3 *a, const Vector3 *b, Vector3 *out) {
  *out = Vector3{a->x + b->x, a->y + b->y, a->z + b->z};
}

void VectorMinusVector(const Vector3 *a, const Vector3 *b, Vector3 *out) {
  *out = Vector3{a->x - b->x, a->y - b->y, a->z - b->z};
}

// Right-handed: X cross Y gives Z, and swapping a and b flips the sign. The temporary is complete
// before the assignment, so out may alias either input.
void Vector3CrossVector3(const Vector3 *a, const Vector3 *b, Vector3 *out) {
  *out = Vector3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

// Requires a non-zero length, since a zero vector would divide 0 by 0 and become NaN.
// QVGLU_Normalizef is the variant that accepts zero vectors.
void Vector3Normalize(Vector3 *a) {
  const MFloat l = sqrtf(a->x * a->x + a->y * a->y + a->z * a->z);
  a->x /= l;
  a->y /= l;
  a->z /= l;
}

MFloat GetEuclidDistance(const Vector3 *a, const Vector3 *b) {
  const MFloat dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Transforms v in place as a point with w = 1. The bottom row of the matrix is ignored and there
// is no perspective divide, so this suits affine matrices; use Matrix16MultiplyVector4 for
// projections.
void Matrix16MultiplyVector3(const Matrix_16 *mat, Vector3 *v) {
  const MFloat *m = mat->m;
  // All three results need the original coordinates, so they are copied before v->x is
  // overwritten.
  const Vector3 p = *v;
  v->x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  v->y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  v->z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
}

void Matrix16MultiplyVector4(const Matrix_16 *mat, const Vector4 *v, Vector4 *out) {
  const MFloat *m = mat->m;
  // The copy allows out and v to be the same vector.
  const Vector4 p = *v;
  out->x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w;
  out->y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w;
  out->z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w;
  out->w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w;
}

// Computes a * b for column-major matrices, so transforming a point with the result applies b
// first and then a. The product is built in r, which lets out be a or b.
void matmul(Matrix_16 *out, const Matrix_16 *a, const Matrix_16 *b) {
  Matrix_16 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      MFloat s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a->m[4 * k + row] * b->m[4 * c + k];
      r.m[4 * c + row] = s;
    }
  }
  *out = r;
}

void matmulX(Matrix_16X64 *out, const Matrix_16X64 *a, const Matrix_16X64 *b) {
  Matrix_16X64 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      // The sum is kept unsigned so that overflow wraps, in line with FxMul64. Each product is
      // shifted down before it is added, so its rounding happens per term.
      MUInt64 s = 0;
      for (int k = 0; k < 4; ++k)
        s += static_cast<MUInt64>(FxMul64(a->m[4 * k + row], b->m[4 * c + k]));
      r.m[4 * c + row] = static_cast<MInt64>(s);
    }
  }
  *out = r;
}

// ---- GL matrix helpers ---------------------------------------------------------------------

void QVGLU_LoadIdentityf(Matrix_16 *m) {
  if (!m) return;
  // Multiples of 5 (0, 5, 10 and 15) are the diagonal of a 4x4 matrix stored in 16 consecutive
  // values.
  for (int i = 0; i < 16; ++i) m->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void QVGLU_LoadIdentityx(Matrix_16x *m) {
  if (!m) return;
  for (int i = 0; i < 16; ++i) m->m[i] = (i % 5 == 0) ? QVAE_FX_ONE : 0;
}

// Multiplies a translation onto the right of mat, so points are moved before the existing
// transform acts on them. Only the last column changes, and it is read from the first three, so
// the update can be done in place. Including the fourth row keeps it correct for projection
// matrices too.
void QVGLU_Translate(Matrix_16 *mat, MFloat x, MFloat y, MFloat z) {
  MFloat *m = mat->m;
  for (int r = 0; r < 4; ++r) m[12 + r] += x * m[r] + y * m[4 + r] + z * m[8 + r];
}

// Right-multiplies by a scale, which amounts to scaling the first three columns. The translation
// column stays as it was because the scale acts before it.
void QVGLU_Scale(Matrix_16 *mat, MFloat x, MFloat y, MFloat z) {
  MFloat *m = mat->m;
  for (int r = 0; r < 4; ++r) {
    m[r] *= x;
    m[4 + r] *= y;
    m[8 + r] *= z;
  }
}

void QVGLU_Frustum(MFloat l, MFloat r, MFloat b, MFloat t, MFloat n, MFloat f, Matrix_16 *out) {
  // Needs 0 < n < f, l < r and b < t. Otherwise it returns with out unchanged, so the caller keeps
  // whatever matrix was there.
  if (!out || n <= 0.0f || f <= 0.0f || r - l <= 0.0f || t - b <= 0.0f || f - n <= 0.0f) return;
  MFloat *m = out->m;
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 2.0f * n / (r - l);
  m[5] = 2.0f * n / (t - b);
  // These two terms shift an off-centre view volume; they are 0 when l = -r and b = -t.
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  // Together with m[14] this maps the near plane to -1 and the far plane to 1 after the divide by
  // w. With n = 1 and f = 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 over w = 1, and z = -3
  // gives 3 over w = 3.
  m[10] = -(f + n) / (f - n);
  // Copies -z into w, so the later divide shrinks distant points.
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
}

// Builds a view matrix from an orthonormal side, up and forward basis. up need not be
// perpendicular to the view direction, but must not be parallel to it, and eye must differ from
// center; otherwise a cross product or the forward vector has no direction.
void QVGLU_LookAtf(const Vector3 *eye, const Vector3 *center, const Vector3 *up, Matrix_16 *out) {
  if (!out || !eye || !center || !up) return;
  Vector3 f{center->x - eye->x, center->y - eye->y, center->z - eye->z};
  QVGLU_Normalizef(&f);
  Vector3 s;
  QVGLU_Crossf(&f, up, &s);
  QVGLU_Normalizef(&s);
  Vector3 u;
  // s and f are already perpendicular unit vectors, so u has unit length without another
  // normalisation.
  QVGLU_Crossf(&s, &f, &u);
  MFloat *m = out->m;
  // The basis vectors go into the rows, giving the inverse of the camera's rotation. Forward is
  // negated so that the camera looks down negative Z.
  m[0] = s.x;
  m[4] = s.y;
  m[8] = s.z;
  m[1] = u.x;
  m[5] = u.y;
  m[9] = u.z;
  m[2] = -f.x;
  m[6] = -f.y;
  m[10] = -f.z;
  m[3] = m[7] = m[11] = 0.0f;
  m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  // Must come after the rotation is filled in, because QVGLU_Translate mixes the first three
  // columns into the last. For an eye at (0, 0, 5) looking at the origin with Y up, the rotation
  // is the identity and m[14] becomes -5.
  QVGLU_Translate(out, -eye->x, -eye->y, -eye->z);
}

// Symmetric perspective matrix from the full vertical field of view. The focal factor is the
// cotangent of half the angle: 90 degrees gives m[5] = 1, and an aspect of 2 then gives m[0] =
// 0.5.
void QVGLU_Perspectivef(MFloat fovyDegrees, MFloat aspect, MFloat n, MFloat f, Matrix_16 *out) {
  if (!out) return;
  const MFloat half = DegToRad(fovyDegrees) / 2.0f;
  const MFloat s = sinf(half);
  // Each of these would be a zero divisor below. Returning before QVGLU_LoadIdentityf leaves out
  // unchanged.
  if (f - n == 0.0f || s == 0.0f || aspect == 0.0f) return;
  const MFloat c = cosf(half) / s;
  QVGLU_LoadIdentityf(out);
  MFloat *m = out->m;
  m[0] = c / aspect;
  m[5] = c;
  m[10] = -(f + n) / (f - n);
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
  // The identity set this to 1, but w must be -z alone in a perspective projection.
  m[15] = 0.0f;
}

// Swaps the operands, so the result is b * a: a is applied to a point first, then b. This is the
// reverse of calling matmul with the same arguments.
void QVGLU_MatrixMultiply(Matrix_16 *out, const Matrix_16 *a, const Matrix_16 *b) {
  matmul(out, b, a);
}

void QVGLU_Crossf(const Vector3 *a, const Vector3 *b, Vector3 *out) {
  Vector3CrossVector3(a, b, out);
}

// Leaves a zero vector as it is instead of producing NaN, which QVGLU_LookAtf relies on for
// degenerate input.
void QVGLU_Normalizef(Vector3 *a) {
  const MFloat l = sqrtf(a->x * a->x + a->y * a->y + a->z * a->z);
  if (l == 0.0f) return;
  a->x /= l;
  a->y /= l;
  a->z /= l;
}

// ---- fixed point ---------------------------------------------------------------------------

void QVGLU_Crossx(const Vector3x *a, const Vector3x *b, Vector3x *out) {
  const Vector3x r{Wrap32(FxMul64(a->y, b->z) - FxMul64(a->z, b->y)),
                   Wrap32(FxMul64(a->z, b->x) - FxMul64(a->x, b->z)),
                   Wrap32(FxMul64(a->x, b->y) - FxMul64(a->y, b->x))};
  *out = r;
}

MInt32 QVGLU_Sqrtx(MInt32 x) {
  // Newton's iteration needs a positive start; the root of 0 or a negative value is 0.
  if (x <= 0) return 0;
  MInt64 r = (static_cast<MInt64>(x) + QVAE_FX_ONE) / 2;
  // Each step averages r with x / r. Shifting x up by 24 first keeps the fraction bits in the
  // quotient and needs 64 bits. For x = 4.0, an estimate of 2.5 becomes 2.05 and then about
  // 2.0006.
  for (int i = 0; i < 6; ++i) r = (r + (static_cast<MInt64>(x) << 24) / r) / 2;
  return static_cast<MInt32>(r);
}

void QVGLU_Normalizex(Vector3x *v) {
  const MInt64 sum = FxMul64(v->x, v->x) + FxMul64(v->y, v->y) + FxMul64(v->z, v->z);
  // The clamp keeps the sum within 32 bits, just under 128.0. A unit result therefore requires an
  // input length below about 11.3, the square root of 128.
  const MInt32 l = QVGLU_Sqrtx(sum > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<MInt32>(sum));
  // Zero length means there is no direction to keep; v stays unchanged and the division below is
  // avoided.
  if (l == 0) return;
  const MFloat k = 16777216.0f / static_cast<MFloat>(l);
  v->x = QvFloatToInt32(static_cast<MFloat>(v->x) * k);
  v->y = QvFloatToInt32(static_cast<MFloat>(v->y) * k);
  v->z = QvFloatToInt32(static_cast<MFloat>(v->z) * k);
}

// Covers only the rising quarter of the sine wave; SinTable derives the other three quarters by
// mirroring and negating. Entries go beyond 32767, hence the unsigned type.
const MUInt16 __gl_sin_tab[1024] = {
    0,     100,   201,   301,   402,   503,   603,   704,   805,   905,   1006,  1106,  1207,
    1308,  1408,  1509,  1609,  1710,  1811,  1911,  2012,  2112,  2213,  2313,  2414,  2515,
    2615,  2716,  2816,  2917,  3017,  3118,  3218,  3319,  3419,  3520,  3620,  3721,  3821,
    3922,  4022,  4123,  4223,  4323,  4424,  4524,  4625,  4725,  4825,  4926,  5026,  5126,
    5227,  5327,  5427,  5527,  5628,  5728,  5828,  5928,  6029,  6129,  6229,  6329,  6429,
    6529,  6630,  6730,  6830,  6930,  7030,  7130,  7230,  7330,  7430,  7530,  7630,  7730,
    7830,  7930,  8029,  8129,  8229,  8329,  8429,  8529,  8628,  8728,  8828,  8928,  9027,
    9127,  9226,  9326,  9426,  9525,  9625,  9724,  9824,  9923,  10023, 10122, 10222, 10321,
    10420, 10520, 10619, 10718, 10818, 10917, 11016, 11115, 11214, 11313, 11413, 11512, 11611,
    11710, 11809, 11908, 12007, 12106, 12204, 12303, 12402, 12501, 12600, 12698, 12797, 12896,
    12994, 13093, 13192, 13290, 13389, 13487, 13586, 13684, 13782, 13881, 13979, 14077, 14176,
    14274, 14372, 14470, 14568, 14666, 14765, 14863, 14961, 15059, 15156, 15254, 15352, 15450,
    15548, 15645, 15743, 15841, 15938, 16036, 16134, 16231, 16329, 16426, 16523, 16621, 16718,
    16815, 16913, 17010, 17107, 17204, 17301, 17398, 17495, 17592, 17689, 17786, 17883, 17980,
    18076, 18173, 18270, 18366, 18463, 18559, 18656, 18752, 18849, 18945, 19041, 19138, 19234,
    19330, 19426, 19522, 19618, 19714, 19810, 19906, 20002, 20098, 20193, 20289, 20385, 20480,
    20576, 20672, 20767, 20862, 20958, 21053, 21148, 21244, 21339, 21434, 21529, 21624, 21719,
    21814, 21909, 22004, 22098, 22193, 22288, 22382, 22477, 22571, 22666, 22760, 22854, 22949,
    23043, 23137, 23231, 23325, 23419, 23513, 23607, 23701, 23795, 23889, 23982, 24076, 24169,
    24263, 24356, 24450, 24543, 24636, 24730, 24823, 24916, 25009, 25102, 25195, 25288, 25380,
    25473, 25566, 25659, 25751, 25844, 25936, 26028, 26121, 26213, 26305, 26397, 26489, 26581,
    26673, 26765, 26857, 26949, 27041, 27132, 27224, 27315, 27407, 27498, 27589, 27681, 27772,
    27863, 27954, 28045, 28136, 28227, 28317, 28408, 28499, 28589, 28680, 28770, 28861, 28951,
    29041, 29131, 29222, 29312, 29402, 29491, 29581, 29671, 29761, 29850, 29940, 30029, 30119,
    30208, 30297, 30387, 30476, 30565, 30654, 30743, 30831, 30920, 31009, 31098, 31186, 31275,
    31363, 31451, 31539, 31628, 31716, 31804, 31892, 31980, 32067, 32155, 32243, 32330, 32418,
    32505, 32593, 32680, 32767, 32854, 32941, 33028, 33115, 33202, 33288, 33375, 33462, 33548,
    33635, 33721, 33807, 33893, 33979, 34065, 34151, 34237, 34323, 34409, 34494, 34580, 34665,
    34751, 34836, 34921, 35006, 35091, 35176, 35261, 35346, 35430, 35515, 35600, 35684, 35768,
    35853, 35937, 36021, 36105, 36189, 36273, 36356, 36440, 36524, 36607, 36691, 36774, 36857,
    36940, 37024, 37106, 37189, 37272, 37355, 37438, 37520, 37603, 37685, 37767, 37849, 37932,
    38014, 38095, 38177, 38259, 38341, 38422, 38504, 38585, 38666, 38748, 38829, 38910, 38991,
    39071, 39152, 39233, 39313, 39394, 39474, 39555, 39635, 39715, 39795, 39875, 39955, 40034,
    40114, 40193, 40273, 40352, 40431, 40511, 40590, 40669, 40747, 40826, 40905, 40983, 41062,
    41140, 41219, 41297, 41375, 41453, 41531, 41608, 41686, 41764, 41841, 41919, 41996, 42073,
    42150, 42227, 42304, 42381, 42458, 42534, 42611, 42687, 42763, 42840, 42916, 42992, 43068,
    43143, 43219, 43295, 43370, 43446, 43521, 43596, 43671, 43746, 43821, 43896, 43970, 44045,
    44120, 44194, 44268, 44342, 44416, 44490, 44564, 44638, 44711, 44785, 44858, 44932, 45005,
    45078, 45151, 45224, 45297, 45369, 45442, 45514, 45587, 45659, 45731, 45803, 45875, 45947,
    46018, 46090, 46162, 46233, 46304, 46375, 46446, 46517, 46588, 46659, 46729, 46800, 46870,
    46941, 47011, 47081, 47151, 47221, 47290, 47360, 47429, 47499, 47568, 47637, 47706, 47775,
    47844, 47913, 47981, 48050, 48118, 48186, 48255, 48323, 48391, 48458, 48526, 48594, 48661,
    48728, 48796, 48863, 48930, 48997, 49063, 49130, 49197, 49263, 49329, 49396, 49462, 49528,
    49593, 49659, 49725, 49790, 49856, 49921, 49986, 50051, 50116, 50181, 50245, 50310, 50374,
    50439, 50503, 50567, 50631, 50695, 50758, 50822, 50885, 50949, 51012, 51075, 51138, 51201,
    51264, 51326, 51389, 51451, 51513, 51576, 51638, 51700, 51761, 51823, 51885, 51946, 52007,
    52068, 52129, 52190, 52251, 52312, 52372, 52433, 52493, 52553, 52613, 52673, 52733, 52793,
    52852, 52912, 52971, 53030, 53089, 53148, 53207, 53266, 53324, 53383, 53441, 53499, 53557,
    53615, 53673, 53731, 53788, 53846, 53903, 53960, 54017, 54074, 54131, 54188, 54244, 54300,
    54357, 54413, 54469, 54525, 54581, 54636, 54692, 54747, 54802, 54857, 54912, 54967, 55022,
    55077, 55131, 55185, 55240, 55294, 55348, 55401, 55455, 55509, 55562, 55615, 55669, 55722,
    55774, 55827, 55880, 55932, 55985, 56037, 56089, 56141, 56193, 56245, 56296, 56348, 56399,
    56450, 56501, 56552, 56603, 56654, 56704, 56754, 56805, 56855, 56905, 56955, 57004, 57054,
    57103, 57153, 57202, 57251, 57300, 57349, 57397, 57446, 57494, 57542, 57590, 57638, 57686,
    57734, 57781, 57829, 57876, 57923, 57970, 58017, 58064, 58110, 58157, 58203, 58249, 58295,
    58341, 58387, 58433, 58478, 58524, 58569, 58614, 58659, 58704, 58748, 58793, 58837, 58881,
    58925, 58969, 59013, 59057, 59101, 59144, 59187, 59230, 59273, 59316, 59359, 59401, 59444,
    59486, 59528, 59570, 59612, 59654, 59696, 59737, 59778, 59819, 59861, 59901, 59942, 59983,
    60023, 60064, 60104, 60144, 60184, 60223, 60263, 60302, 60342, 60381, 60420, 60459, 60498,
    60536, 60575, 60613, 60651, 60689, 60727, 60765, 60803, 60840, 60877, 60915, 60952, 60989,
    61025, 61062, 61098, 61135, 61171, 61207, 61243, 61279, 61314, 61350, 61385, 61420, 61455,
    61490, 61525, 61559, 61594, 61628, 61662, 61696, 61730, 61764, 61797, 61831, 61864, 61897,
    61930, 61963, 61996, 62028, 62061, 62093, 62125, 62157, 62189, 62220, 62252, 62283, 62315,
    62346, 62377, 62407, 62438, 62468, 62499, 62529, 62559, 62589, 62619, 62648, 62678, 62707,
    62736, 62765, 62794, 62823, 62851, 62880, 62908, 62936, 62964, 62992, 63020, 63047, 63075,
    63102, 63129, 63156, 63183, 63209, 63236, 63262, 63288, 63314, 63340, 63366, 63392, 63417,
    63442, 63468, 63493, 63517, 63542, 63567, 63591, 63615, 63639, 63663, 63687, 63711, 63734,
    63758, 63781, 63804, 63827, 63850, 63872, 63895, 63917, 63939, 63961, 63983, 64005, 64026,
    64047, 64069, 64090, 64111, 64132, 64152, 64173, 64193, 64213, 64233, 64253, 64273, 64292,
    64312, 64331, 64350, 64369, 64388, 64407, 64425, 64444, 64462, 64480, 64498, 64515, 64533,
    64550, 64568, 64585, 64602, 64619, 64635, 64652, 64668, 64685, 64701, 64717, 64732, 64748,
    64763, 64779, 64794, 64809, 64824, 64839, 64853, 64867, 64882, 64896, 64910, 64924, 64937,
    64951, 64964, 64977, 64990, 65003, 65016, 65028, 65041, 65053, 65065, 65077, 65089, 65100,
    65112, 65123, 65134, 65145, 65156, 65167, 65178, 65188, 65198, 65208, 65218, 65228, 65238,
    65247, 65257, 65266, 65275, 65284, 65292, 65301, 65309, 65318, 65326, 65334, 65341, 65349,
    65357, 65364, 65371, 65378, 65385, 65392, 65398, 65405, 65411, 65417, 65423, 65429, 65434,
    65440, 65445, 65450, 65455, 65460, 65465, 65470, 65474, 65478, 65482, 65486, 65490, 65494,
    65497, 65500, 65504, 65507, 65509, 65512, 65515, 65517, 65519, 65521, 65523, 65525, 65527,
    65528, 65530, 65531, 65532, 65533, 65533, 65534, 65534, 65534, 65534,
};

// Looks up a sine without interpolation for an angle in radians with 24 fraction bits. phaseShift
// is in units of 1/65536 turn and is added after the conversion, so it cannot overflow the angle.
static MInt32 SinTable(MInt32 a, MUInt32 phaseShift) {
  // Widened to 64 bits so that adding turns and multiplying by the phase factor both fit.
  MInt64 v = a;
  while (v < 0) v += QVAE_FX_TWO_PI;
  // 16-bit phase: 65536 is a full turn (2670176 = 2^24 / (2 pi) in 32.32).
  const MUInt32 p = static_cast<MUInt32>((v * 2670176) >> 32);
  // Dropping 4 bits leaves 4096 steps per turn: ten bits of index, 0x400 for the falling quarters
  // and 0x800 for the negative half. Higher bits are ignored, which discards whole turns.
  const MUInt32 q = (p + phaseShift) >> 4;
  // Falling quarters read the table backwards. At three quarters of a turn q is 0xC00, so the
  // index is 0x3FF and the value is negated below.
  const MUInt32 idx = (q & 0x400) ? 0x3FF - (q & 0x3FF) : (q & 0x3FF);
  // Moves the table's 16 fraction bits up to 24. The largest result is 65534 * 256 = 16776704,
  // slightly less than 1.0 (16777216).
  const MInt32 value = static_cast<MInt32>(__gl_sin_tab[idx]) << 8;
  return (q & 0x800) ? -value : value;
}

MInt32 QVGLU_Sinx(MInt32 a) {
  return SinTable(a, 0);
}

// Cosine is sine a quarter turn ahead, and 0x4000 is a quarter of 65536. For a = 0 this selects
// the last table entry, so the result is 16776704 rather than exactly 1.0.
MInt32 QVGLU_Cosx(MInt32 a) {
  return SinTable(a, 0x4000);
}
