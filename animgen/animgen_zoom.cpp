// Zoom generators that scale a group of objects in the screen plane as one picture.
//
// Zoom in and zoom out (0xFE0004, 0xFE0003) shrink the group to a tiny copy of itself, at its
// own centre or just outside an edge or corner of a reference area, with a fade list; zoom in
// plays from the tiny copy (key 0), zoom out towards it (key 1).
// Zoom to a point (0xFE1001) scales every object about a fixed screen point; the second zoom
// (0xFE1003) scales about the group's centre and carries that centre to a screen point. Both
// play from the object's own pose (key 0) to the zoomed pose (key 1).
#include "animgen/animgen_keyframe.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPropRefObject = 4;
constexpr MDWord kPropFade = 7;
constexpr MDWord kPropZoomSetting = 14;
constexpr MDWord kPropZoomCentre = 30;
constexpr MDWord kPropZoomFactor = 31;
constexpr MFloat kTiny = 0.01f;  // how far the shrunk copy is scaled

// Zoom settings: where the shrunk group sits.
enum ZoomSetting : MInt32 {
  kAtCentre = 1,
  kTopLeft = 2,
  kTopRight = 3,
  kBottomLeft = 4,
  kBottomRight = 5,
  kAbove = 6,
  kBelow = 7,
  kLeftOf = 8,
  kRightOf = 9,
};

// One object's gaps at its shrunk pose: each a target-plane distance over the depth factor of
// the vertex that gave it. `valid` is false for a mesh without vertices.
struct Gaps {
  MFloat right, rightK, left, leftK, bottom, bottomK, top, topK;
  MFloat R[3], U[3];
  bool valid;
};

MFloat Over(MFloat a, MFloat k) {
  return k != 0.0f ? a / k : 0.0f;
}

// The gaps of the object's vertices, transformed by the shrunk pose, against the reference.
void ShrunkGaps(const KfObject &o, const S3DMOTIONDATA &pose, const AnimGenProjRect &ref, Gaps *g) {
  S3DMOTIONDATA own, sum;
  getMotionData(&o.world, &own);
  MotionAdd(&sum, &pose, &own);
  Matrix_16 m;
  ConvertMatrix(&m, &sum);
  const AnimGenCameraInfo &c = o.cam;
  g->right = -1e6f, g->left = 1e6f, g->bottom = -1e6f, g->top = 1e6f;
  g->rightK = g->leftK = g->bottomK = g->topK = 0.0f;
  g->valid = false;
  const MFloat ex = 2.0f * c.fScreenX, ey = 2.0f * c.fScreenY;
  // The vertex positions are transformed by the pose's own matrix, not the object's.
  const MAnimMesh *mesh = o.mesh;
  Matrix_16 identity{};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
  KfForEachVertex(mesh, identity, [&](const MFloat *raw) {
    MFloat p[3] = {raw[0], raw[1], raw[2]};
    TransformMatrix(&m, p);
    KfProjected q;
    if (!KfProject(c, p, &q)) return;
    g->valid = true;
    const MFloat rc = ((ref.fRight - c.fCx) * ex - q.h) / q.k;
    if (rc > g->right) g->right = rc, g->rightK = q.k;
    const MFloat lc = ((ref.fLeft - c.fCx) * ex - q.h) / q.k;
    if (lc < g->left) g->left = lc, g->leftK = q.k;
    const MFloat bc = (q.v + (ref.fBottom - c.fCy) * ey) / q.k;
    if (bc > g->bottom) g->bottom = bc, g->bottomK = q.k;
    const MFloat tc = (q.v + (ref.fTop - c.fCy) * ey) / q.k;
    if (tc < g->top) g->top = tc, g->topK = q.k;
  });
}

// The side shift of every object for the zoom setting, along its own right and up axes.
void SideShifts(MInt32 setting, const Gaps *g, MInt32 n, MFloat *shift) {
  for (MInt32 i = 0; i < 3 * n; ++i) shift[i] = 0.0f;
  if (setting == kAtCentre) return;
  if (setting == kAbove || setting == kBelow || setting == kLeftOf || setting < kAtCentre ||
      setting > kLeftOf) {
    // One edge: the distance the farthest object needs.
    const bool vertical = setting == kAbove || setting == kBelow;
    const bool lowSide = setting == kAbove || setting == kLeftOf;
    MFloat A = 0.0f;
    for (MInt32 i = 0; i < n; ++i) {
      if (!g[i].valid) continue;
      const MFloat d = setting == kAbove    ? g[i].top * g[i].topK
                       : setting == kBelow  ? g[i].bottom * g[i].bottomK
                       : setting == kLeftOf ? g[i].left * g[i].leftK
                                            : g[i].right * g[i].rightK;
      if (lowSide ? d < A : d > A) A = d;
    }
    for (MInt32 i = 0; i < n; ++i) {
      if (!g[i].valid) continue;
      const MFloat k = setting == kAbove    ? g[i].topK
                       : setting == kBelow  ? g[i].bottomK
                       : setting == kLeftOf ? g[i].leftK
                                            : g[i].rightK;
      const MFloat along = Over(A, k);
      for (int a = 0; a < 3; ++a)
        shift[3 * i + a] = vertical ? -along * g[i].U[a] : along * g[i].R[a];
    }
    return;
  }
  // A corner: the object farthest from it gives both distances.
  const bool top = setting == kTopLeft || setting == kTopRight;
  const bool left = setting == kTopLeft || setting == kBottomLeft;
  MFloat best = 0.0f, A = 0.0f, B = 0.0f;
  for (MInt32 i = 0; i < n; ++i) {
    if (!g[i].valid) continue;
    const MFloat a = top ? g[i].top * g[i].topK : g[i].bottom * g[i].bottomK;
    const MFloat b = left ? g[i].left * g[i].leftK : g[i].right * g[i].rightK;
    if (a * a + b * b > best) best = a * a + b * b, A = a, B = b;
  }
  for (MInt32 i = 0; i < n; ++i) {
    if (!g[i].valid) continue;
    const MFloat h = Over(B, left ? g[i].leftK : g[i].rightK);
    const MFloat v = Over(A, top ? g[i].topK : g[i].bottomK);
    for (int a = 0; a < 3; ++a) shift[3 * i + a] = h * g[i].R[a] - v * g[i].U[a];
  }
}

// Zoom in (kKey 0) and zoom out (kKey 1).
template <MDWord kClassID, MInt32 kKey>
MRESULT s_ZOOMIO_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  MRESULT r = KfTwoKeyObjectLists(rec, kClassID, 1, 0);
  if (r != MERR_NONE) return r;
  AnimGenProjRect group, ref;
  if ((r = KfGroupBound(rec, &group)) != MERR_NONE) return r;
  if ((r = QVAG_GetObjCameraProj(rec, rec->hRefObject, &ref)) != MERR_NONE) return r;
  const MFloat gx = (group.fLeft + group.fRight) / 2.0f, gy = (group.fTop + group.fBottom) / 2.0f;

  const size_t bytes =
      static_cast<size_t>(n) * (sizeof(Gaps) + sizeof(S3DMOTIONDATA) + 3 * sizeof(MFloat));
  MByte *work = static_cast<MByte *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!work) return MERR_NO_MEMORY;
  MMemSet(work, 0, static_cast<MDWord>(bytes));
  Gaps *gaps = reinterpret_cast<Gaps *>(work);
  S3DMOTIONDATA *poses = reinterpret_cast<S3DMOTIONDATA *>(gaps + n);
  MFloat *shift = reinterpret_cast<MFloat *>(poses + n);

  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; r == MERR_NONE && o; o = o->pNext, ++i) {
    KfObject obj;
    AnimGenProjRect own;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) break;
    if ((r = QVAG_GetObjCameraProj(rec, o->hObject, &own)) != MERR_NONE) break;
    const AnimGenCameraInfo &c = obj.cam;
    const MFloat ox = (own.fLeft + own.fRight) / 2.0f, oy = (own.fTop + own.fBottom) / 2.0f;
    const MFloat sx = static_cast<MFloat>((gx + (static_cast<double>(ox) - gx) * kTiny) - ox);
    const MFloat sy = static_cast<MFloat>((gy + (static_cast<double>(oy) - gy) * kTiny) - oy);
    S3DMOTIONDATA &pose = poses[i];
    pose = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    KfScreenShift(rec, o->hObject, c, sx, sy, &pose.fTransX);
    KfScreenScale(c.afRight, c.afUp, kTiny, kTiny, &pose.fScaleX);
    std::memcpy(gaps[i].R, c.afRight, sizeof(gaps[i].R));
    std::memcpy(gaps[i].U, c.afUp, sizeof(gaps[i].U));
    ShrunkGaps(obj, pose, ref, &gaps[i]);
  }
  if (r == MERR_NONE) {
    SideShifts(rec->lZoomSetting, gaps, n, shift);
    for (i = 0; i < n; ++i) {
      MFloat *key = KfKey(rec, i, kKey);
      key[0] = poses[i].fScaleX;
      key[1] = poses[i].fScaleY;
      key[2] = poses[i].fScaleZ;
      for (int a = 0; a < 3; ++a) key[6 + a] = shift[3 * i + a] + (&poses[i].fTransX)[a];
    }
    // The fade list: over the whole animation with the fade flag, else within one frame at
    // the far end. Frames stay within 0..last.
    const MInt32 last = KfLastFrame(rec);
    const bool in = kKey == 0;
    MInt32 frames[3];
    MFloat values[3];
    MInt32 keys;
    if (rec->lFade) {
      keys = 2;
      frames[0] = 0, frames[1] = last;
      values[0] = in ? -1.0f : 0.0f, values[1] = in ? 0.0f : -1.0f;
    } else {
      keys = 3;
      frames[0] = 0, frames[1] = in ? (last < 1 ? last : 1) : (last > 0 ? last - 1 : 0);
      frames[2] = last;
      values[0] = in ? -1.0f : 0.0f, values[1] = 0.0f, values[2] = in ? 0.0f : -1.0f;
    }
    r = AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, keys, frames, values);
  }
  MMemFree(nullptr, work);
  return r;
}

MRESULT s_ZOOMIO_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropRefObject:
      return KfSetRefObject(rec, value, size);
    case kPropFade:
      return KfSetInt(rec, &rec->lFade, value, size);
    case kPropZoomSetting:
      return KfSetInt(rec, &rec->lZoomSetting, value, size);
    default:
      return MERR_NONE;
  }
}

// ---- zoom to a point, second zoom ------------------------------------------------------------

// Zoom to a point (about the zoom centre) when kAboutGroup is false; the second zoom (about the
// group's centre, which moves to the zoom centre) when it is true.
template <MDWord kClassID, bool kAboutGroup>
MRESULT s_ZOOMPT_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  const bool fade = !kAboutGroup && rec->lFade;
  MRESULT r = KfTwoKeyObjectLists(rec, kClassID, fade ? 1 : 0, 0);
  if (r != MERR_NONE) return r;
  const MFloat zx = rec->cls.afZoomCentre[0], zy = rec->cls.afZoomCentre[1];
  const MFloat fx = rec->cls.afZoomFactor[0], fy = rec->cls.afZoomFactor[1];
  MFloat gx = 0, gy = 0;
  if (kAboutGroup) {
    AnimGenProjRect group;
    if ((r = KfGroupBound(rec, &group)) != MERR_NONE) return r;
    gx = (group.fLeft + group.fRight) / 2.0f;
    gy = (group.fTop + group.fBottom) / 2.0f;
  }
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    KfObject obj;
    AnimGenProjRect own;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    if ((r = QVAG_GetObjCameraProj(rec, o->hObject, &own)) != MERR_NONE) return r;
    const MFloat ox = (own.fLeft + own.fRight) / 2.0f, oy = (own.fTop + own.fBottom) / 2.0f;
    MFloat sx, sy;
    if (kAboutGroup) {
      const MFloat hx = ((ox - gx) * fx + gx) - ox, hy = (gy + (oy - gy) * fy) - oy;
      sx = (zx - gx) + hx;
      sy = (zy - gy) + hy;
    } else {
      sx = ((ox - zx) * fx + zx) - ox;
      sy = ((oy - zy) * fy + zy) - oy;
    }
    MFloat *key = KfKey(rec, i, 1);
    KfScreenShift(rec, o->hObject, obj.cam, sx, sy, key + 6);
    KfScreenScale(obj.cam.afRight, obj.cam.afUp, fx, fy, key);
  }
  if (fade) {
    const MInt32 frames[2] = {0, KfLastFrame(rec)};
    const MFloat values[2] = {-1.0f, 0.0f};
    r = AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, 2, frames, values);
  }
  return r;
}

}  // namespace

// Properties 30 and 31 of the zoom-to-point classes: stored, and the keyframes rebuilt, even
// when the values are unchanged. Shared with the third zoom.
MRESULT AnimGenSetZoomPointProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id != kPropZoomCentre && id != kPropZoomFactor) return MERR_NONE;
  MFloat v[2];
  if (!KfReadFloats(value, size, v, 2)) return MERR_INVALID_PARAM;
  MFloat *dst = id == kPropZoomCentre ? rec->cls.afZoomCentre : rec->cls.afZoomFactor;
  dst[0] = v[0];
  dst[1] = v[1];
  rec->lGenerated = 0;
  return MERR_NONE;
}

namespace {

MRESULT s_ZOOM_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id == kPropFade) return KfSetInt(rec, &rec->lFade, value, size);
  return AnimGenSetZoomPointProp(rec, id, value, size);
}

template <MDWord kClassID, MInt32 kKey>
MVoid VZOOMIO_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<kClassID, s_ZOOMIO_Process<kClassID, kKey>, s_ZOOMIO_SetClassProp>(t);
}

MVoid VZOOM_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_ZOOM, s_ZOOMPT_Process<ANIMGEN_CLASS_ZOOM, false>,
                      s_ZOOM_SetClassProp>(t);
}

MVoid VZOOMEX_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_ZOOMEX, s_ZOOMPT_Process<ANIMGEN_CLASS_ZOOMEX, true>,
                      AnimGenSetZoomPointProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateZO(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VZOOMIO_InitInterface<ANIMGEN_CLASS_ZOOM_OUT, 1>);
}

MRESULT ANIMGEN_CreateZI(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VZOOMIO_InitInterface<ANIMGEN_CLASS_ZOOM_IN, 0>);
}

MRESULT ANIMGEN_CreateZOOM(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VZOOM_InitInterface);
}

MRESULT ANIMGEN_CreateZOOMEX(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VZOOMEX_InitInterface);
}
