// Rotate generator (0xFE0005): turns every bound object about an axis fixed to the camera by a
// total angle spread over the animation. In single mode (second angle within 0.001 of 0) each
// object turns about the screen's right, up or view axis through the centre or a corner of a
// reference rectangle; in group mode all objects turn about the centre of their combined screen
// bound, the axis tilted by the second angle. Every key is relative to the object's own
// transform: scale ratios (group mode: the absolute scale), angle and translation differences.
#include "animgen/animgen_pose.h"

namespace {

constexpr MDWord kPropRefObject = 4;
constexpr MDWord kPropAxis = 8;
constexpr MDWord kPropCentre = 9;
constexpr MDWord kPropAngle = 10;
constexpr MDWord kPropRefPoint = 36;
constexpr MDWord kPropAngle2 = 45;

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
  MInt32 keys = 0;
  if ((r = KfAngleKeys(rec, &keys)) != MERR_NONE) return r;
  const MUInt32 n = static_cast<MUInt32>(keys);
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    if ((r = KfSpreadList(rec, i, o->hObject, static_cast<MInt32>(n))) != MERR_NONE) return r;
    S3DMOTIONDATA t0, cm;
    if ((r = GetMotion(rec, o->hObject, 0, &t0)) != MERR_NONE) return r;
    if ((r = GetMotion(rec, o->hObject, 1, &cm)) != MERR_NONE) return r;
    Matrix_16 M0, C;
    ConvertMatrix(&M0, &t0);
    ConvertMatrix(&C, &cm);
    AnimGenCameraInfo frame{};
    GetCameraNormal(&C, frame.afView, frame.afUp, frame.afRight);
    MFloat pts[15];
    if ((r = QVAG_GetObjProjInfo(rec, o->hObject, &ref, pts)) != MERR_NONE) return r;
    MFloat axis[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    const bool hasAxis = KfAxis(rec->lAxis, frame, axis);
    static const int kPoint[6] = {-1, 4, 0, 2, 1, 3};  // centre, TL, TR, BL, BR
    if (rec->lCentre >= 1 && rec->lCentre <= 5)
      std::memcpy(centre, pts + 3 * kPoint[rec->lCentre], sizeof(centre));
    S3DMOTIONDATA prev = t0;
    for (MUInt32 j = 0; j < n; ++j) {
      const MFloat a = static_cast<MFloat>(j) * angle / static_cast<MFloat>(n - 1);
      Matrix_16 R, M;
      KfTurn(hasAxis, a, axis, centre, &R);
      Matrix_Multiply(&M, &R, &M0);
      KfTurnKey(M, t0, false, &prev, KfKey(rec, i, static_cast<MInt32>(j)));
    }
  }
  return MERR_NONE;
}

MRESULT GroupMode(AnimGenRecord *rec) {
  // The centre of the objects' combined screen bound.
  AnimGenProjRect all = kKfNoBound;
  MRESULT r;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext) {
    KfObject obj;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    AnimGenProjRect b;
    if ((r = QVAG_GetObjCameraProj_Ex(rec, obj.mesh, &obj.world, &obj.cam, &b)) != MERR_NONE)
      return r;
    KfUnite(&all, b);
  }
  const MFloat ch = all.fLeft + (all.fRight - all.fLeft) * 0.5f;
  const MFloat cv = all.fTop + (all.fBottom - all.fTop) * 0.5f;
  // One key per frame; a single frame still gets the start and the end, both at frame 0.
  const MInt32 L = KfFrameKeys(rec);
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    if ((r = KfSpreadList(rec, i, o->hObject, L)) != MERR_NONE) return r;
    KfObject obj;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    if (!obj.node) return MERR_INVALID_PARAM;
    const AnimGenCameraInfo &c = obj.cam;
    // The common centre at the object's mean depth (the target distance without vertices).
    MFloat Pc[3];
    KfPointAtDepth(c, KfMeanDepth(obj, obj.world), ch, cv, Pc);
    // The axis, tilted by the second angle.
    MFloat axis[3] = {0, 0, 0};
    const bool hasAxis = KfTiltedAxis(rec->lAxis, rec->fAngle2, c, axis);
    Matrix_16 N0;
    KfUnitScaleMatrix(obj.worldMotion, &N0);
    S3DMOTIONDATA prev = obj.node->transform;
    for (MInt32 P = 0; P < L; ++P) {
      const MFloat a = static_cast<MFloat>(P) * rec->fAngle / static_cast<MFloat>(L - 1);
      Matrix_16 R, M;
      KfTurn(hasAxis, a, axis, Pc, &R);
      Matrix_Multiply(&M, &R, &N0);
      KfTurnKey(M, obj.worldMotion, true, &prev, KfKey(rec, i, P));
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

MRESULT s_RT_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropRefObject:
      return KfSetRefObject(rec, value, size);
    case kPropAxis:
      return KfSetInt(rec, &rec->lAxis, value, size);
    case kPropCentre:
      return KfSetInt(rec, &rec->lCentre, value, size);
    case kPropAngle:
      return KfSetFloat(rec, &rec->fAngle, value, size);
    case kPropAngle2:
      return KfSetFloat(rec, &rec->fAngle2, value, size);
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
