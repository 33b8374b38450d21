// Rotate generator (0xFE0005): turns every bound object about an axis fixed to the camera by a
// total angle spread over the animation. In single mode (second angle within 0.001 of 0) each
// object turns about the screen's right, up or view axis through the centre or a corner of a
// reference rectangle; in group mode all objects turn about the centre of their combined screen
// bound, the axis tilted by the second angle. Every key is relative to the object's own
// transform: scale ratios (group mode: the absolute scale), angle and translation differences.
#include "animgen/animgen_keyframe.h"
#include "platform/qv_saturate.h"

namespace {

constexpr MDWord kPropRefObject = 4;
constexpr MDWord kPropAxis = 8;
constexpr MDWord kPropCentre = 9;
constexpr MDWord kPropAngle = 10;
constexpr MDWord kPropRefPoint = 36;
constexpr MDWord kPropAngle2 = 45;

// The axis the choice names (1 right, 2 up, 3 view); false for any other choice, which turns
// nothing.
bool Axis(MInt32 choice, const MFloat *view, const MFloat *up, const MFloat *right, MFloat *axis) {
  const MFloat *src = choice == 1 ? right : choice == 2 ? up : choice == 3 ? view : nullptr;
  if (!src) return false;
  std::memcpy(axis, src, 3 * sizeof(MFloat));
  return true;
}

// The rotation by `deg` about `axis` through `pivot`; the identity without an axis.
void Rotation(bool hasAxis, MFloat deg, const MFloat *axis, const MFloat *pivot, Matrix_16 *out) {
  const MFloat r[7] = {
      hasAxis ? deg : 0.0f, axis[0], axis[1], axis[2], pivot[0], pivot[1], pivot[2]};
  if (hasAxis) {
    getMatrixDirectly4R(out, r);
    return;
  }
  *out = Matrix_16{};
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// The key of M relative to the object's own transform t0, with its angles brought next to prev;
// prev becomes the decomposed transform. `absoluteScale` keeps the decomposed scale as it is.
void Key(const Matrix_16 &M, const S3DMOTIONDATA &t0, bool absoluteScale, S3DMOTIONDATA *prev,
         MFloat *key) {
  S3DMOTIONDATA m;
  getMotionData(&M, &m);
  NormalizeMotionData(&m, prev);
  *prev = m;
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

// Frames j x E / (n - 1) for n >= 2 keys.
MRESULT AllocKeys(AnimGenRecord *rec, MInt32 index, MHandle target, MInt32 n) {
  AnimGenMatrixList *l = &rec->anim.pLists[index];
  const MRESULT r = AnimGenAllocList(l, index + 1, ANIMGEN_KIND_OBJECT, 1, n, kKfFloats);
  if (r != MERR_NONE) return r;
  AnimGenListTargets(l)[0] = target;
  const MUInt64 E = static_cast<MUInt64>(KfLastFrame(rec));
  for (MInt32 j = 0; j < n; ++j)
    l->plKeyFrames[j] =
        static_cast<MInt32>(static_cast<MUInt64>(j) * E / static_cast<MUInt64>(n - 1));
  return MERR_NONE;
}

MRESULT GetMotion(const AnimGenRecord *rec, MHandle obj, MInt32 kind, S3DMOTIONDATA *out) {
  const AnimGenInitInfo &in = rec->info;
  if (!in.fnGetMatrix) return MERR_INVALID_PARAM;
  MVoid *p = nullptr;
  const MRESULT r = in.fnGetMatrix(in.hEngine, obj, kind, &p);
  if (r != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  std::memcpy(out, p, sizeof(*out));
  return MERR_NONE;
}

MRESULT SingleMode(AnimGenRecord *rec) {
  AnimGenProjRect ref;
  MRESULT r = QVAG_GetObjCameraProj(rec, rec->hRefObject, &ref);
  if (r != MERR_NONE) return r;
  const MFloat angle = rec->fAngle;
  MUInt32 n = QvFloatToUInt32(std::fabs(angle));
  const MUInt32 frames = static_cast<MUInt32>(rec->lFrameCount);
  if (frames < n) n = frames;
  if (n < 2) n = 2;
  if (n > 0x7FFFFFFu) return MERR_NO_MEMORY;
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    if ((r = AllocKeys(rec, i, o->hObject, static_cast<MInt32>(n))) != MERR_NONE) return r;
    S3DMOTIONDATA t0, cm;
    if ((r = GetMotion(rec, o->hObject, 0, &t0)) != MERR_NONE) return r;
    if ((r = GetMotion(rec, o->hObject, 1, &cm)) != MERR_NONE) return r;
    Matrix_16 M0, C;
    ConvertMatrix(&M0, &t0);
    ConvertMatrix(&C, &cm);
    MFloat view[3], up[3], right[3], pts[15];
    GetCameraNormal(&C, view, up, right);
    if ((r = QVAG_GetObjProjInfo(rec, o->hObject, &ref, pts)) != MERR_NONE) return r;
    MFloat axis[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    const bool hasAxis = Axis(rec->lAxis, view, up, right, axis);
    static const int kPoint[6] = {-1, 4, 0, 2, 1, 3};  // centre, TL, TR, BL, BR
    if (rec->lCentre >= 1 && rec->lCentre <= 5)
      std::memcpy(centre, pts + 3 * kPoint[rec->lCentre], sizeof(centre));
    S3DMOTIONDATA prev = t0;
    for (MUInt32 j = 0; j < n; ++j) {
      const MFloat a = static_cast<MFloat>(j) * angle / static_cast<MFloat>(n - 1);
      Matrix_16 R, M;
      Rotation(hasAxis, a, axis, centre, &R);
      Matrix_Multiply(&M, &R, &M0);
      Key(M, t0, false, &prev, KfKey(rec, i, static_cast<MInt32>(j)));
    }
  }
  return MERR_NONE;
}

MRESULT GroupMode(AnimGenRecord *rec) {
  const AnimGenInitInfo &in = rec->info;
  if (!in.fnGetMesh || !in.fnGetNode) return MERR_INVALID_PARAM;
  // The centre of the objects' combined screen bound.
  AnimGenProjRect all{1000.0f, -1000.0f, -1000.0f, 1000.0f};
  MRESULT r;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext) {
    KfObject obj;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    AnimGenProjRect b;
    if ((r = QVAG_GetObjCameraProj_Ex(rec, obj.mesh, &obj.world, &obj.cam, &b)) != MERR_NONE)
      return r;
    if (b.fTop < all.fTop) all.fTop = b.fTop;
    if (b.fLeft < all.fLeft) all.fLeft = b.fLeft;
    if (b.fBottom > all.fBottom) all.fBottom = b.fBottom;
    if (b.fRight > all.fRight) all.fRight = b.fRight;
  }
  const MFloat ch = all.fLeft + (all.fRight - all.fLeft) * 0.5f;
  const MFloat cv = all.fTop + (all.fBottom - all.fTop) * 0.5f;
  // One key per frame; a single frame still gets the start and the end, both at frame 0.
  const MInt32 L = rec->lFrameCount > 1 ? rec->lFrameCount : 2;
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    if ((r = AllocKeys(rec, i, o->hObject, L)) != MERR_NONE) return r;
    KfObject obj;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    MVoid *node = nullptr;
    if ((r = in.fnGetNode(in.hEngine, o->hObject, &node)) != MERR_NONE) return r;
    if (!node) return MERR_INVALID_PARAM;
    const AnimGenCameraInfo &c = obj.cam;
    // The object's centre on the view axis at its mean depth (the target distance without
    // vertices).
    MFloat Q[3];
    if ((r = QVAG_GetObjCenter(rec, o->hObject, Q)) != MERR_NONE) return r;
    const MFloat rho = c.fTargetDis / GetDisFrom2Point(Q, c.afEye);
    MFloat Pc[3];
    for (int a = 0; a < 3; ++a)
      Pc[a] = Q[a] - (cv - c.fCy) * (2.0f * c.fScreenY / rho) * c.afUp[a] +
              (ch - c.fCx) * (2.0f * c.fScreenX / rho) * c.afRight[a];
    // The axis, tilted by the second angle.
    MFloat axis[3] = {0, 0, 0};
    const bool hasAxis = Axis(rec->lAxis, c.afView, c.afUp, c.afRight, axis);
    if (hasAxis) {
      const MFloat *about = rec->lAxis == 3 ? c.afUp : c.afView;
      const MFloat tilt[7] = {rec->fAngle2, about[0], about[1], about[2], 0, 0, 0};
      Matrix_16 T;
      getMatrixDirectly4R(&T, tilt);
      TransformMatrix(&T, axis);
    }
    S3DMOTIONDATA unit = obj.worldMotion;
    unit.fScaleX = unit.fScaleY = unit.fScaleZ = 1.0f;
    Matrix_16 N0;
    ConvertMatrix(&N0, &unit);
    S3DMOTIONDATA prev;
    std::memcpy(&prev, &static_cast<const MAnimObject *>(node)->transform, sizeof(prev));
    for (MInt32 P = 0; P < L; ++P) {
      const MFloat a = static_cast<MFloat>(P) * rec->fAngle / static_cast<MFloat>(L - 1);
      Matrix_16 R, M;
      Rotation(hasAxis, a, axis, Pc, &R);
      Matrix_Multiply(&M, &R, &N0);
      Key(M, obj.worldMotion, true, &prev, KfKey(rec, i, P));
    }
  }
  return MERR_NONE;
}

MRESULT s_RT_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_ROTATE, n);
  if (r != MERR_NONE) return r;
  const bool single = std::fabs(static_cast<double>(rec->fAngle2)) <= 0.001;
  return single ? SingleMode(rec) : GroupMode(rec);
}

MRESULT SetFloat(AnimGenRecord *rec, MFloat *field, const MVoid *value, MDWord size) {
  MFloat v;
  if (!KfReadFloats(value, size, &v, 1)) return MERR_INVALID_PARAM;
  if (!(v == *field)) {
    *field = v;
    rec->lGenerated = 0;
  }
  return MERR_NONE;
}

MRESULT s_RT_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropRefObject:
      return KfSetRefObject(rec, value, size);
    case kPropAxis:
      return KfSetInt(rec, &rec->lAxis, value, size);
    case kPropCentre:
      return KfSetInt(rec, &rec->lCentre, value, size);
    case kPropAngle:
      return SetFloat(rec, &rec->fAngle, value, size);
    case kPropAngle2:
      return SetFloat(rec, &rec->fAngle2, value, size);
    case kPropRefPoint: {
      if (!value || size != 12) return MERR_INVALID_PARAM;
      MInt32 type;
      MFloat xy[2];
      std::memcpy(&type, value, 4);
      std::memcpy(xy, static_cast<const MByte *>(value) + 4, 8);
      AnimGenClassArea &a = rec->cls;
      if (type != a.lRefPointType || !(xy[0] == a.afRefPoint[0]) || !(xy[1] == a.afRefPoint[1])) {
        a.lRefPointType = type;
        a.afRefPoint[0] = xy[0];
        a.afRefPoint[1] = xy[1];
        rec->lGenerated = 0;
      }
      return MERR_NONE;
    }
    default:
      return MERR_NONE;
  }
}

MVoid VRT_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_ROTATE, s_RT_Process, s_RT_SetClassProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateRT(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VRT_InitInterface);
}
