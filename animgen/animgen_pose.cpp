// Shared pieces of the rotate and transform generators.
#include "animgen/animgen_pose.h"

#include <new>

#include "platform/qv_saturate.h"
#include "qvui/qvmem.h"

// On false the output is left unwritten, so a caller that goes on to use the axis must fill it
// first.
bool KfAxis(MInt32 choice, const AnimGenCameraInfo &c, MFloat *axis) {
  const MFloat *src = choice == 1   ? c.afRight
                      : choice == 2 ? c.afUp
                      : choice == 3 ? c.afView
                                    : nullptr;
  if (!src) return false;
  std::memcpy(axis, src, 3 * sizeof(MFloat));
  return true;
}

bool KfTiltedAxis(MInt32 choice, MFloat tilt, const AnimGenCameraInfo &c, MFloat *axis) {
  if (!KfAxis(choice, c, axis)) return false;
  // Turning the view direction about itself would change nothing, so choice 3 tilts about the up
  // vector instead.
  const MFloat *about = choice == 3 ? c.afUp : c.afView;
  // The pivot stays at the origin because the axis is a direction and must not pick up a
  // translation.
  const MFloat r[7] = {tilt, about[0], about[1], about[2], 0, 0, 0};
  Matrix_16 T;
  getMatrixDirectly4R(&T, r);
  TransformMatrix(&T, axis);
  return true;
}

void KfTurn(bool hasAxis, MFloat deg, const MFloat *axis, const MFloat *pivot, Matrix_16 *out) {
  if (hasAxis) {
    const MFloat r[7] = {deg, axis[0], axis[1], axis[2], pivot[0], pivot[1], pivot[2]};
    getMatrixDirectly4R(out, r);
    return;
  }
  *out = Matrix_16{};
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void KfDecompose(const Matrix_16 &M, S3DMOTIONDATA *prev) {
  S3DMOTIONDATA m;
  getMotionData(&M, &m);
  // Angles that differ by a full turn describe the same pose, so a steady turn could otherwise
  // jump from 179 to -179 degrees between keys and play backwards. This needs the old *prev, hence
  // the store comes after it.
  NormalizeMotionData(&m, prev);
  *prev = m;
}

// Call it in key order with the same prev, since each key's angles are matched to those of the key
// before.
void KfTurnKey(const Matrix_16 &M, const S3DMOTIONDATA &t0, bool absoluteScale, S3DMOTIONDATA *prev,
               MFloat *key) {
  KfDecompose(M, prev);
  const S3DMOTIONDATA &m = *prev;
  // A scale of 3 over an own scale of 2 gives 1.5, so the ratio form needs non-zero scales in t0.
  // Group rotation passes a matrix whose scale was already set to 1, and dividing that again would
  // bring in the inverse of the object's scale.
  key[0] = absoluteScale ? m.fScaleX : m.fScaleX / t0.fScaleX;
  key[1] = absoluteScale ? m.fScaleY : m.fScaleY / t0.fScaleY;
  key[2] = absoluteScale ? m.fScaleZ : m.fScaleZ / t0.fScaleZ;
  key[3] = m.fRotateX - t0.fRotateX;
  key[4] = m.fRotateY - t0.fRotateY;
  key[5] = m.fRotateZ - t0.fRotateZ;
  key[6] = m.fTransX - t0.fTransX;
  key[7] = m.fTransY - t0.fTransY;
  key[8] = m.fTransZ - t0.fTransZ;
}

MRESULT KfSpreadList(AnimGenRecord *rec, MInt32 index, MHandle target, MInt32 n) {
  AnimGenMatrixList *l = &rec->anim.pLists[index];
  const MRESULT r = AnimGenAllocList(l, index + 1, ANIMGEN_KIND_OBJECT, 1, n, kKfFloats);
  if (r != MERR_NONE) return r;
  AnimGenListTargets(l)[0] = target;
  // The product is formed in 64 bits and before the division, so it cannot wrap and the last key
  // falls exactly on E. With E = 10 and n = 4 the frames are 0, 3, 6 and 10.
  const MUInt64 E = static_cast<MUInt64>(KfLastFrame(rec));
  for (MInt32 j = 0; j < n; ++j)
    l->plKeyFrames[j] =
        static_cast<MInt32>(static_cast<MUInt64>(j) * E / static_cast<MUInt64>(n - 1));
  return MERR_NONE;
}

MRESULT KfAngleKeys(const AnimGenRecord *rec, MInt32 *n) {
  // The sign of the angle does not affect the count: -90.7 degrees asks for 90 keys, which 60
  // frames cut to 60, while 0.5 degrees asks for 0 and is raised to 2.
  MUInt32 keys = QvFloatToUInt32(std::fabs(rec->fAngle));
  const MUInt32 frames = static_cast<MUInt32>(rec->lFrameCount);
  if (frames < keys) keys = frames;
  if (keys < 2) keys = 2;
  if (keys > 0x7FFFFFFu) return MERR_NO_MEMORY;
  *n = static_cast<MInt32>(keys);
  return MERR_NONE;
}

void KfPointAtDepth(const AnimGenCameraInfo &c, MFloat depth, MFloat x, MFloat y, MFloat *out) {
  MFloat Q[3];
  for (int a = 0; a < 3; ++a) Q[a] = c.afEye[a] + depth * c.afView[a];
  // At twice the target distance rho is 0.5, which doubles the offsets below, as the visible area
  // grows with depth. A depth of 0 would put Q on the eye and leave no distance to divide by.
  const MFloat rho = c.fTargetDis / GetDisFrom2Point(Q, c.afEye);
  const MFloat sv = (y - c.fCy) * (2.0f * c.fScreenY / rho);
  const MFloat sh = (x - c.fCx) * (2.0f * c.fScreenX / rho);
  // The vertical offset is subtracted because screen y grows downward while afUp points up.
  for (int a = 0; a < 3; ++a) out[a] = Q[a] - sv * c.afUp[a] + sh * c.afRight[a];
}

MFloat KfMeanDepth(const KfObject &o, const Matrix_16 &world) {
  return AnimGenMeanDepth(o.mesh, &world, o.cam.afEye, o.cam.afView, o.cam.fTargetDis);
}

void KfUnitScaleMatrix(const S3DMOTIONDATA &t, Matrix_16 *out) {
  S3DMOTIONDATA unit = t;
  unit.fScaleX = unit.fScaleY = unit.fScaleZ = 1.0f;
  ConvertMatrix(out, &unit);
}

// The outputs double as the default, so they must hold a usable point before the call. With a
// bound from 0.2 to 0.6, a fraction of 0.5 resolves to 0.4.
void KfResolvePoint(const AnimGenPointRef &ref, const AnimGenProjRect *group,
                    const AnimGenProjRect *own, MFloat *px, MFloat *py) {
  const AnimGenProjRect *b = ref.lType == 2 ? group : ref.lType == 3 ? own : nullptr;
  if (ref.lType == 1) {
    *px = ref.fX;
    *py = ref.fY;
  } else if (b) {
    *px = b->fLeft + (b->fRight - b->fLeft) * ref.fX;
    *py = b->fTop + (b->fBottom - b->fTop) * ref.fY;
  }
}

void KfUnite(AnimGenProjRect *all, const AnimGenProjRect &b) {
  // The four sides are tested independently, without else, because the first bound has to replace
  // both the low and the high starting values.
  if (b.fTop < all->fTop) all->fTop = b.fTop;
  if (b.fLeft < all->fLeft) all->fLeft = b.fLeft;
  if (b.fBottom > all->fBottom) all->fBottom = b.fBottom;
  if (b.fRight > all->fRight) all->fRight = b.fRight;
}

void KfScaleTransform(const AnimGenCameraInfo &c, MFloat inter, MFloat hc, MFloat vc, MFloat px,
                      MFloat py, MFloat fx, MFloat fy, S3DMOTIONDATA *out) {
  // This is how far scaling about px moves the bound's centre: hc = 0.7, px = 0.5 and fx = 2 move
  // it to 0.9, a shift of 0.2 that is then converted to world units.
  const MFloat h = ((hc - px) * fx + px - hc) * 2.0f * c.fScreenX;
  const MFloat v = ((vc - py) * fy + py - vc) * -2.0f * c.fScreenY;
  MFloat scale[3];
  KfScreenScale(c.afRight, c.afUp, fx, fy, scale);
  *out = S3DMOTIONDATA{scale[0],
                       scale[1],
                       scale[2],
                       0.0f,
                       0.0f,
                       0.0f,
                       (h * c.afRight[0] + v * c.afUp[0]) / inter,
                       (h * c.afRight[1] + v * c.afUp[1]) / inter,
                       (h * c.afRight[2] + v * c.afUp[2]) / inter};
}

MRESULT KfLoadObjects(const AnimGenRecord *rec, KfObject **out, MInt32 *count) {
  *out = nullptr;
  *count = 0;
  const MInt32 n = QVAG_GetObjCount(rec);
  // An empty list is a success with a null array and a count of 0.
  if (n <= 0) return MERR_NONE;
  // The size is worked out in 64 bits and checked before it is narrowed for MMemAlloc.
  const MUInt64 bytes = static_cast<MUInt64>(n) * sizeof(KfObject);
  if (bytes > 0x7FFFFFFFu) return MERR_NO_MEMORY;
  KfObject *objs = static_cast<KfObject *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!objs) return MERR_NO_MEMORY;
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    // MMemAlloc returns raw memory, so each element is constructed before KfLoadObject fills it.
    new (&objs[i]) KfObject();
    const MRESULT r = KfLoadObject(rec, o->hObject, &objs[i]);
    if (r != MERR_NONE) {
      // No destructors run here, so KfObject must not own anything that needs one. The outputs
      // still hold null and 0 at this point.
      MMemFree(nullptr, objs);
      return r;
    }
  }
  *out = objs;
  *count = n;
  return MERR_NONE;
}
