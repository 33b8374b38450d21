// Transforms, 4x4 matrices, vectors and the fixed-point helpers of the 3D engine.
//
// The transform (`S3DMOTIONDATA`) and the 4x4 matrix (`Matrix_16`) are in animgen_types.h.
// Fixed-point values have 24 fraction bits (1.0 = 0x1000000).
#ifndef QVUI_ENGINE_GL_QVAE_MATH_H
#define QVUI_ENGINE_GL_QVAE_MATH_H

#include "animgen/animgen_types.h"
#include "qvui/qvtypes.h"

// The engine's transform record has the same nine-float layout.
typedef S3DMOTIONDATA QVAEMatrix;

// Nine 16.16 words; only `Matrix_9_ResetX` uses it.
typedef struct _tag_S3DMOTIONDATAX {
  MInt32 v[9];
} S3DMOTIONDATAX;

// Fixed-point matrices, same column-major order.
typedef struct _tag_Matrix_16x {
  MInt32 m[16];
} Matrix_16x;

typedef struct _tag_Matrix_16X64 {
  MInt64 m[16];
} Matrix_16X64;

typedef struct _tag_Vector3 {
  MFloat x;
  MFloat y;
  MFloat z;
} Vector3;

typedef struct _tag_Vector4 {
  MFloat x;
  MFloat y;
  MFloat z;
  MFloat w;
} Vector4;

typedef struct _tag_Vector3x {
  MInt32 x;
  MInt32 y;
  MInt32 z;
} Vector3x;

// pi as the engine uses it for degree-to-radian conversion.
#define QVAE_PI_F 3.1415927f
// 1.0 and 2*pi in 24-bit fixed point.
#define QVAE_FX_ONE 0x1000000
#define QVAE_FX_TWO_PI 105414360

// ---- transforms --------------------------------------------------------------------------
void Matrix_9_Reset(S3DMOTIONDATA *t);
void Matrix_9_ResetX(S3DMOTIONDATAX *t);
// out = a (+) b: scales multiply, rotations and translations add. out may alias a or b.
void Matrix_9_Add(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out);
// The inverse of Matrix_9_Add: scales divided, rotations and translations subtracted.
void Matrix_9_Minus(const S3DMOTIONDATA *a, const S3DMOTIONDATA *b, S3DMOTIONDATA *out);
// As Matrix_9_Add; returns 0.
MRESULT MAnimMatrixAdd(S3DMOTIONDATA *out, const S3DMOTIONDATA *a, const S3DMOTIONDATA *b);
// As Matrix_9_Minus; 2 (out untouched) when any scale of b is below 1e-5.
MRESULT MAnimMatrixSub(S3DMOTIONDATA *out, const S3DMOTIONDATA *a, const S3DMOTIONDATA *b);
void S3DMOTIONDATA_to_Matrix9(const S3DMOTIONDATA *src, S3DMOTIONDATA *dst);
void QVAEMatrix_to_Matrix9(const QVAEMatrix *src, S3DMOTIONDATA *dst);
// M = T * Rz * Ry * Rx * S.
void Matrix_9_16(const S3DMOTIONDATA *t, Matrix_16 *out);
void S3DMOTIONDATA_to_Matrix16(const S3DMOTIONDATA *t, Matrix_16 *out);
// Decomposes a matrix made by Matrix_9_16 back into a transform.
void Matrix_16_9(const Matrix_16 *m, S3DMOTIONDATA *out);
// A camera looks along the negative y axis of its transform with its negative z axis up.
void Matrix_16_CameraFactor(const Matrix_16 *m, Vector3 *eye, Vector3 *target, Vector3 *up);

// ---- vectors (no zero checks) ------------------------------------------------------------
MFloat VectorDotVector(const Vector3 *a, const Vector3 *b);
void VectorMultiplyFactor(const Vector3 *a, MFloat k, Vector3 *out);
void VectorAddVector(const Vector3 *a, const Vector3 *b, Vector3 *out);
void VectorMinusVector(const Vector3 *a, const Vector3 *b, Vector3 *out);
void Vector3CrossVector3(const Vector3 *a, const Vector3 *b, Vector3 *out);
void Vector3Normalize(Vector3 *a);
MFloat GetEuclidDistance(const Vector3 *a, const Vector3 *b);
// v := xyz of M * (v, 1), without the division by w.
void Matrix16MultiplyVector3(const Matrix_16 *m, Vector3 *v);
void Matrix16MultiplyVector4(const Matrix_16 *m, const Vector4 *v, Vector4 *out);
// out = A * B; out may be a or b.
void matmul(Matrix_16 *out, const Matrix_16 *a, const Matrix_16 *b);
// The same product on 64-bit fixed-point matrices, each product shifted right by 24.
void matmulX(Matrix_16X64 *out, const Matrix_16X64 *a, const Matrix_16X64 *b);

// ---- GL matrix helpers -------------------------------------------------------------------
void QVGLU_LoadIdentityf(Matrix_16 *m);
void QVGLU_LoadIdentityx(Matrix_16x *m);
// m := M * T(x, y, z)
void QVGLU_Translate(Matrix_16 *m, MFloat x, MFloat y, MFloat z);
// m := M * S(x, y, z)
void QVGLU_Scale(Matrix_16 *m, MFloat x, MFloat y, MFloat z);
// Perspective frustum; writes nothing for a degenerate volume or a null out.
void QVGLU_Frustum(MFloat l, MFloat r, MFloat b, MFloat t, MFloat n, MFloat f, Matrix_16 *out);
void QVGLU_LookAtf(const Vector3 *eye, const Vector3 *center, const Vector3 *up, Matrix_16 *out);
void QVGLU_Perspectivef(MFloat fovyDegrees, MFloat aspect, MFloat n, MFloat f, Matrix_16 *out);
// out = B * A.
void QVGLU_MatrixMultiply(Matrix_16 *out, const Matrix_16 *a, const Matrix_16 *b);
void QVGLU_Crossf(const Vector3 *a, const Vector3 *b, Vector3 *out);
// a := a / |a|; a zero vector is left unchanged.
void QVGLU_Normalizef(Vector3 *a);

// ---- fixed point -------------------------------------------------------------------------
void QVGLU_Crossx(const Vector3x *a, const Vector3x *b, Vector3x *out);
MInt32 QVGLU_Sqrtx(MInt32 x);
void QVGLU_Normalizex(Vector3x *v);
// Sine and cosine of a fixed-point angle in radians, from the quarter-wave table;
// 1.0 comes out as about 0xFFFF00.
MInt32 QVGLU_Sinx(MInt32 a);
MInt32 QVGLU_Cosx(MInt32 a);

// 1024 entries over a quarter turn: floor(65535 * sin(i * pi / 2046)), the last one 65534.
extern const MUInt16 __gl_sin_tab[1024];

#endif
