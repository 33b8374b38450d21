// The geometry behind the object properties and animation prediction: mesh vertices, the screen
// rectangle of an object and the 3D offset of a pixel offset.
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_object.h"
#include "engine/qvae_step.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;

// ---------------------------------------------------------------------------------------------
// Mesh vertices.

MInt32 QVAE_MeshVertexCount(const MAnimMesh *mesh) {
  // A null mesh or a count of zero or less gives 0, so the vertex loops below never run and
  // QVAE_MeshVertex is not reached with a null mesh.
  if (!mesh || mesh->lVertexCount <= 0) return 0;
  // The stride is rounded down to a multiple of 4, so 14 becomes 12. QVAE_MeshVertex must round
  // the same way, or the checks here would not cover its reads.
  const MInt32 stride = mesh->positions.lStride & ~3;
  // A position is three floats, 12 bytes. A negative stride fails here too.
  if (stride < 12) return 0;
  if (mesh->pInterleaved) {
    // The position has to end inside one stride: with stride 32 the offset may be at most 20.
    if (mesh->positions.uOffset > static_cast<uintptr_t>(stride - 12)) return 0;
  } else if (!mesh->positions.pData) {
    return 0;
  }
  return mesh->lVertexCount;
}

// The index is not checked here. Callers must keep i in 0 to QVAE_MeshVertexCount - 1, which also
// vouches for the stride and the data pointer.
Vector3 QVAE_MeshVertex(const MAnimMesh *mesh, MInt32 i) {
  const size_t stride = static_cast<size_t>(mesh->positions.lStride & ~3);
  const MByte *base = mesh->pInterleaved
                          ? static_cast<const MByte *>(mesh->pInterleaved) + mesh->positions.uOffset
                          : static_cast<const MByte *>(mesh->positions.pData);
  MFloat f[3];
  // Copying bytes avoids a float read through a pointer that may not be aligned for it.
  memcpy(f, base + stride * static_cast<size_t>(i), sizeof(f));
  return Vector3{f[0], f[1], f[2]};
}

// ---------------------------------------------------------------------------------------------
// Geometry.

// Half extents of the view at the target for a camera and an object's UI size; false for an
// object without a UI size.
static bool s_HalfExtents(const QVAE_ObjectRec *o, MInt32 projType, MFloat fov, MFloat distance,
                          MFloat *hw, MFloat *hh) {
  // The height is a divisor below, and callers divide by both sizes afterwards.
  if (o->lUIWidth <= 0 || o->lUIHeight <= 0) return false;
  // A non-zero projection type ignores the field of view. With distance 2 and a UI width of 500
  // the half width is 2 * 500 / 1000 = 1.
  if (projType != 0) {
    *hw = distance * static_cast<MFloat>(o->lUIWidth) / 1000.0f;
    *hh = distance * static_cast<MFloat>(o->lUIHeight) / 1000.0f;
    return true;
  }
  // The field of view is in radians here, and tanf of its half gives the half extent at the
  // target.
  const MFloat w = distance * tanf(fov / 2.0f);
  const MFloat a = static_cast<MFloat>(o->lUIWidth) / static_cast<MFloat>(o->lUIHeight);
  // From an aspect of 1.5 up, the field of view spans the width; below that the height is fixed at
  // w / 1.5 and the width shrinks. With w = 3, aspect 2 gives 3 by 1.5 and aspect 1 gives 2 by 2.
  // Both branches agree at exactly 1.5.
  if (a >= 1.5f) {
    *hw = w;
    *hh = w / a;
  } else {
    *hh = w / 1.5f;
    *hw = (w / 1.5f) * a;
  }
  return true;
}

MRESULT QVAE_GetCircumRect(const QVAE_Engine *e, const QVAE_ObjectRec *o,
                           const S3DMOTIONDATA *transform, MFloat rect[4]) {
  const QVAE_CameraNode *c = o->pCamera;
  if (!c) return MERR_INVALID_PARAM;
  const MInt32 L = e->viewport[0], T = e->viewport[1], R = e->viewport[2], B = e->viewport[3];
  // Either difference is a divisor at the end of the function.
  if (R == L || B == T) return MERR_INVALID_PARAM;
  Vector3 eye, target, up;
  Matrix_16_CameraFactor(&c->worldMatrix, &eye, &target, &up);
  Vector3 fwd;
  VectorMinusVector(&target, &eye, &fwd);
  const MFloat distance = sqrtf(VectorDotVector(&fwd, &fwd));
  // Written as a negation so that a NaN distance is refused as well as zero.
  if (!(distance > 0.0f)) return MERR_INVALID_PARAM;
  Vector3Normalize(&fwd);
  QVGLU_Normalizef(&up);
  Vector3 right;
  Vector3CrossVector3(&fwd, &up, &right);
  MFloat hw = 0, hh = 0;
  if (!s_HalfExtents(o, c->lProjectionType, c->fFieldOfView, distance, &hw, &hh))
    return MERR_INVALID_PARAM;

  Matrix_16 m;
  Matrix_9_16(transform, &m);
  MFloat minH = 10000000.0f, maxH = -100000000.0f, minV = 10000000.0f, maxV = -100000000.0f;
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  for (MInt32 i = 0; i < n; ++i) {
    Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    Matrix16MultiplyVector3(&m, &v);
    Vector3 d;
    VectorMinusVector(&v, &eye, &d);
    const MFloat depth = VectorDotVector(&d, &fwd);
    // A vertex level with the eye has no projection, and the next step would divide by zero.
    if (depth == 0.0f) continue;
    Vector3 p;
    // Stretching the eye-to-vertex ray by distance / depth lands it on the plane through the
    // target. At distance 10, a vertex at depth 5 is stretched by 2.
    VectorMultiplyFactor(&d, distance / depth, &p);
    VectorAddVector(&eye, &p, &p);
    Vector3 r;
    VectorMinusVector(&p, &target, &r);
    // Fraction of the view width: -hw along right gives 0, the centre 0.5, +hw gives 1. The
    // vertical fraction below subtracts instead, so that 0 is the top edge.
    const MFloat h = (hw + VectorDotVector(&r, &right)) / (2.0f * hw);
    const MFloat vv = (hh - VectorDotVector(&r, &up)) / (2.0f * hh);
    if (h < minH) minH = h;
    if (h > maxH) maxH = h;
    if (vv < minV) minV = vv;
    if (vv > maxV) maxV = vv;
  }
  const MFloat fR = static_cast<MFloat>(R), fB = static_cast<MFloat>(B);
  // For a viewport that starts at 0 both shifts vanish: a fraction of 0.25 with R = 800 becomes
  // pixel 200.
  const MFloat lx = static_cast<MFloat>(L) / static_cast<MFloat>(R - L);
  const MFloat ty = static_cast<MFloat>(T) / static_cast<MFloat>(B - T);
  rect[0] = fR * (minH + lx);
  rect[1] = fB * (minV + ty);
  rect[2] = fR * (maxH + lx);
  rect[3] = fB * (maxV + ty);
  return MERR_NONE;
}

MRESULT QVAE_ObjectOffsetByPixel(const QVAE_Engine *e, const QVAE_ObjectRec *o, MFloat px,
                                 MFloat py, const S3DMOTIONDATA *transform, Vector3 *out) {
  (void)e;
  // This routine works from the camera record's transform, whereas QVAE_GetCircumRect uses the
  // node's current world matrix.
  if (!o->pCamera || !o->pCamera->pRecord) return MERR_INVALID_PARAM;
  const MAnimCamera *cam = o->pCamera->pRecord;
  Matrix_16 cm, om;
  Matrix_9_16(&cam->transform, &cm);
  Matrix_9_16(transform, &om);
  const Vector3 eye{cm.m[12], cm.m[13], cm.m[14]};
  Vector3 fwd{-cm.m[4], -cm.m[5], -cm.m[6]};
  Vector3 up{-cm.m[8], -cm.m[9], -cm.m[10]};
  // The target distance is the length of the camera's y axis, so it must be measured before the
  // normalisation below reduces that axis to length 1.
  const MFloat distance = sqrtf(VectorDotVector(&fwd, &fwd));
  QVGLU_Normalizef(&fwd);
  QVGLU_Normalizef(&up);
  Vector3 right;
  Vector3CrossVector3(&fwd, &up, &right);
  MFloat hw = 0, hh = 0;
  if (!s_HalfExtents(o, cam->lProjectionType, cam->fFieldOfView, distance, &hw, &hh))
    return MERR_INVALID_PARAM;
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  double sum = 0.0;
  MInt32 used = 0;
  for (MInt32 i = 0; i < n; ++i) {
    Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    Matrix16MultiplyVector3(&om, &v);
    Vector3 d;
    VectorMinusVector(&v, &eye, &d);
    const MFloat depth = VectorDotVector(&d, &fwd);
    if (depth == 0.0f) continue;
    // Each vertex adds its magnification relative to the target plane: twice the size at half the
    // distance.
    sum += distance / depth;
    ++used;
  }
  // Without a usable average there is nothing to divide by below.
  if (used == 0 || sum == 0.0) return MERR_INVALID_PARAM;
  const MFloat m = static_cast<MFloat>(sum / used);
  Vector3 a, b;
  // One pixel is 2 * hh / UI height on the target plane, and dividing by the mean magnification
  // moves that to the object's depth. With hh = 1, height 500, m = 2 and py = 10 the step is 0.02,
  // against up because positive py points down.
  VectorMultiplyFactor(&up, -(hh * 2.0f * py / static_cast<MFloat>(o->lUIHeight)) / m, &a);
  VectorMultiplyFactor(&right, hw * 2.0f * px / static_cast<MFloat>(o->lUIWidth) / m, &b);
  VectorAddVector(&a, &b, out);
  return MERR_NONE;
}
