// Shared pieces of the screen-space keyframe generators.
#include "animgen/animgen_keyframe.h"

// The six accessors are tested before the first call, so a missing one leaves *out untouched; a
// later failure leaves it partly filled. Camera, mesh and node stay the engine's pointers, while
// the two transforms are copied.
MRESULT KfLoadObject(const AnimGenRecord *rec, MHandle hObject, KfObject *out) {
  if (!rec || !out) return MERR_INVALID_PARAM;
  const AnimGenInitInfo &in = rec->info;
  if (!in.fnGetCamera || !in.fnGetMesh || !in.fnGetNode || !in.fnGetDefaultScreenSize ||
      !in.fnGetRenderScreenSize || !in.fnGetMatrix)
    return MERR_INVALID_PARAM;
  const MHandle eng = in.hEngine;
  MVoid *p = nullptr;
  MRESULT r;
  if ((r = in.fnGetCamera(eng, hObject, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  out->camera = static_cast<const MAnimCamera *>(p);
  // Reset before the next call, so that an accessor which reports success without storing a
  // pointer is caught as null and not mistaken for the previous record.
  p = nullptr;
  if ((r = in.fnGetMesh(eng, hObject, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  out->mesh = static_cast<const MAnimMesh *>(p);
  p = nullptr;
  if ((r = in.fnGetNode(eng, hObject, &p)) != MERR_NONE) return r;
  out->node = static_cast<const MAnimObject *>(p);
  if ((r = in.fnGetDefaultScreenSize(eng, hObject, &out->defaultRect)) != MERR_NONE) return r;
  if ((r = in.fnGetRenderScreenSize(eng, &out->renderRect)) != MERR_NONE) return r;
  p = nullptr;
  if ((r = in.fnGetMatrix(eng, hObject, 0, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  std::memcpy(&out->worldMotion, p, sizeof(out->worldMotion));
  p = nullptr;
  if ((r = in.fnGetMatrix(eng, hObject, 1, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  std::memcpy(&out->cameraMotion, p, sizeof(out->cameraMotion));
  ConvertMatrix(&out->world, &out->worldMotion);
  ConvertMatrix(&out->cameraMatrix, &out->cameraMotion);
  return QVAG_GetObjCameraInfo(rec, hObject, &out->cam);
}

// Counts by running the shared walk, so it agrees with KfForEachVertex where lVertexCount alone
// would not: a positive count with an lStride of 8 gives 0. The points are ignored, so the
// matrix's values do not matter.
MInt32 KfVertexCount(const MAnimMesh *mesh) {
  MInt32 n = 0;
  KfForEachVertex(mesh, Matrix_16{}, [&](const MFloat *) { ++n; });
  return n;
}

// Stretches the ray from the eye through p to the target plane. With the eye at (0, 0, 10) looking
// along -z, target distance 10 and p = (1, 0, 5), depth is 5, k is 2 and the hit is (2, 0, 0), so
// h = 2 for a right axis of +x.
bool KfProject(const AnimGenCameraInfo &c, const MFloat *p, KfProjected *out) {
  const MFloat rel[3] = {p[0] - c.afEye[0], p[1] - c.afEye[1], p[2] - c.afEye[2]};
  const MFloat depth = V3DDotV3D(rel, c.afView);
  // Written as a negated >= so that a NaN depth is refused as well. A negative depth passes and
  // gives a negative k.
  if (!(std::fabs(static_cast<double>(depth)) >= 1e-6)) return false;
  out->k = c.fTargetDis / depth;
  MFloat g[3];
  for (int i = 0; i < 3; ++i) g[i] = c.afEye[i] + out->k * rel[i] - c.afTarget[i];
  out->h = V3DDotV3D(g, c.afRight);
  out->v = V3DDotV3D(g, c.afUp);
  return true;
}

void KfIdentity(MFloat *key) {
  static const MFloat kIdentity[kKfFloats] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(key, kIdentity, sizeof(kIdentity));
}

MRESULT KfAllocAnimation(AnimGenRecord *rec, MDWord classID, MInt32 listCount) {
  return AnimGenAllocAnimation(rec, classID, listCount);
}

MRESULT KfObjectList(AnimGenRecord *rec, MInt32 index, MInt32 number, MInt32 kind, MHandle target,
                     MInt32 keyCount, const MInt32 *frames) {
  AnimGenMatrixList *l = &rec->anim.pLists[index];
  const MRESULT r = AnimGenAllocList(l, number, kind, 1, keyCount, kKfFloats);
  if (r != MERR_NONE) return r;
  AnimGenListTargets(l)[0] = target;
  for (MInt32 k = 0; k < keyCount; ++k) {
    l->plKeyFrames[k] = frames[k];
    KfIdentity(l->pfKeyValues + static_cast<size_t>(k) * kKfFloats);
  }
  return MERR_NONE;
}

// The extra lists are allocated but not filled; the caller has to do that. A failure part way
// returns with the lists made so far still in rec->anim.
MRESULT KfTwoKeyObjectLists(AnimGenRecord *rec, MDWord classID, MInt32 extraLists, MInt32 number) {
  const MInt32 n = QVAG_GetObjCount(rec);
  MRESULT r = AnimGenAllocAnimation(rec, classID, n + extraLists);
  if (r != MERR_NONE) return r;
  const MInt32 frames[2] = {0, KfLastFrame(rec)};
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    r = KfObjectList(rec, i, number ? number : i + 1, ANIMGEN_KIND_OBJECT, o->hObject, 2, frames);
    if (r != MERR_NONE) return r;
  }
  return MERR_NONE;
}

// An axis with a share in both right and up gets the product: with fx = fy = 2, components 0.6 and
// 0.8 give 1.2 * 1.6 = 1.92. The 1 stored for a zero right component lets the second loop
// multiply.
void KfScreenScale(const MFloat *right, const MFloat *up, MFloat fx, MFloat fy, MFloat *scale) {
  for (int a = 0; a < 3; ++a) scale[a] = IsFloatZero(right[a]) ? 1.0f : right[a] * fx;
  for (int a = 0; a < 3; ++a)
    if (!IsFloatZero(up[a])) scale[a] = scale[a] * (fy * up[a]);
}

// *out is written on success alone. With no bound objects it receives the start values, left 1000
// and right -1000, which is an inverted rectangle and not an empty one.
MRESULT KfGroupBound(const AnimGenRecord *rec, AnimGenProjRect *out) {
  AnimGenProjRect g{1000.0f, -1000.0f, -1000.0f, 1000.0f};
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext) {
    AnimGenProjRect b;
    const MRESULT r = QVAG_GetObjCameraProj(rec, o->hObject, &b);
    if (r != MERR_NONE) return r;
    if (b.fLeft < g.fLeft) g.fLeft = b.fLeft;
    if (b.fRight > g.fRight) g.fRight = b.fRight;
    if (b.fTop < g.fTop) g.fTop = b.fTop;
    if (b.fBottom > g.fBottom) g.fBottom = b.fBottom;
  }
  *out = g;
  return MERR_NONE;
}

// b is negative because screen y grows downwards while afUp points up. An object twice as far as
// the target has inter 0.5, so dividing by it doubles the shift.
void KfScreenShift(const AnimGenRecord *rec, MHandle hObject, const AnimGenCameraInfo &c, MFloat sx,
                   MFloat sy, MFloat *out) {
  const MFloat a = 2.0f * sx * c.fScreenX, b = -2.0f * sy * c.fScreenY;
  const MFloat inter = QVAG_GetInterValue(rec, hObject);
  for (int i = 0; i < 3; ++i) out[i] = (a * c.afRight[i] + b * c.afUp[i]) / inter;
}

bool KfReadFloats(const MVoid *value, MDWord size, MFloat *out, int count) {
  if (!value || size != static_cast<MDWord>(count) * sizeof(MFloat)) return false;
  std::memcpy(out, value, size);
  return true;
}

bool KfReadInt(const MVoid *value, MDWord size, MInt32 *out) {
  if (!value || size != sizeof(MInt32)) return false;
  std::memcpy(out, value, sizeof(MInt32));
  return true;
}

MRESULT KfSetRefObject(AnimGenRecord *rec, const MVoid *value, MDWord size) {
  if (!value || size != sizeof(MHandle)) return MERR_INVALID_PARAM;
  MHandle h;
  std::memcpy(&h, value, sizeof(h));
  if (h != rec->hRefObject) {
    rec->hRefObject = h;
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}

MRESULT KfSetInt(AnimGenRecord *rec, MInt32 *field, const MVoid *value, MDWord size) {
  MInt32 v;
  if (!KfReadInt(value, size, &v)) return MERR_INVALID_PARAM;
  if (v != *field) {
    *field = v;
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}

MRESULT KfSetFloat(AnimGenRecord *rec, MFloat *field, const MVoid *value, MDWord size) {
  MFloat v;
  if (!KfReadFloats(value, size, &v, 1)) return MERR_INVALID_PARAM;
  // A NaN compares unequal, so it counts as a change each time; 0 and -0 compare equal and the old
  // one stays.
  if (!(v == *field)) {
    *field = v;
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}

// Bit w of floatMask describes word w: a mask of 6 with a 12-byte value reads word 0 as an integer
// and words 1 and 2 as floats.
MRESULT KfSetWords(AnimGenRecord *rec, MVoid *field, const MVoid *value, MDWord size,
                   MDWord wantSize, MDWord floatMask) {
  if (!value || size != wantSize || size % 4 != 0) return MERR_INVALID_PARAM;
  const MByte *src = static_cast<const MByte *>(value);
  MByte *dst = static_cast<MByte *>(field);
  bool same = true;
  for (MDWord w = 0; w < size / 4 && same; ++w) {
    if (floatMask & (1u << w)) {
      MFloat a, b;
      std::memcpy(&a, src + 4 * w, 4);
      std::memcpy(&b, dst + 4 * w, 4);
      same = a == b;
    } else {
      MInt32 a, b;
      std::memcpy(&a, src + 4 * w, 4);
      std::memcpy(&b, dst + 4 * w, 4);
      same = a == b;
    }
  }
  if (!same) {
    std::memcpy(dst, src, size);
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}
