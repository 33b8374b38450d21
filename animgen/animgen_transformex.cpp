// Multi-step transform generator (0xFE1008): a chain of scale-and-turn steps, one key a frame
// for every bound object. Each step ends at a key of its own choosing with its own scale factors
// and turn angle; within a step the keys blend linearly from the previous step's end state to
// this step's. Scale and turn centres are point references (as in the transform generator), the
// scale follows its screen-plane rule and the turn is about the step's camera axis through the
// turn centre at the object's depth in each key's pose.
#include "animgen/animgen_pose.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPropFade = 7;
constexpr MDWord kPropAxis = 8;
constexpr MDWord kPropScaleCentre = 35;
constexpr MDWord kPropTurnCentre = 36;
constexpr MDWord kPropStepCount = 38;
constexpr MDWord kPropStep = 39;
constexpr MDWord kPointRefSize = 12;
constexpr MDWord kStepSize = 20;  // {u32 step from 1, i32 end, f32 fx, f32 fy, f32 angle}
constexpr MDWord kMaxBytes = 0x7FFFFFFFu;

static_assert(sizeof(AnimGenScaleStep) == 20 && sizeof(AnimGenRotateStep) == 20,
              "steps are five words");

const S3DMOTIONDATA kNeutral = {1, 1, 1, 0, 0, 0, 0, 0, 0};

void FreeSteps(AnimGenRecord *rec) {
  AnimGenClassArea &a = rec->cls;
  MMemFree(nullptr, a.plStepEnds);
  MMemFree(nullptr, a.pScaleSteps);
  MMemFree(nullptr, a.pRotateSteps);
  a.plStepEnds = nullptr;
  a.pScaleSteps = nullptr;
  a.pRotateSteps = nullptr;
  a.lStepCount = 0;
}

// A zeroed heap array of count elements, or null.
MVoid *Zeroed(MInt32 count, size_t size) {
  const MUInt64 bytes = static_cast<MUInt64>(count) * size;
  if (bytes > kMaxBytes) return nullptr;
  MVoid *p = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
  if (p) MMemSet(p, 0, static_cast<MDWord>(bytes));
  return p;
}

// Property 38. A count that cannot be held leaves no steps: the count is lowered to 0 in the
// caller's value too, which the engine reads back.
MRESULT SetStepCount(AnimGenRecord *rec, MVoid *value, MDWord size) {
  MInt32 n;
  if (!KfReadInt(value, size, &n) || n < 0) return MERR_INVALID_PARAM;
  AnimGenClassArea &a = rec->cls;
  if (n == a.lStepCount) return MERR_NONE;
  rec->lGenerated = 0;
  FreeSteps(rec);
  if (n == 0) return MERR_NONE;
  a.plStepEnds = static_cast<MInt32 *>(Zeroed(n, sizeof(MInt32)));
  a.pScaleSteps = static_cast<AnimGenScaleStep *>(Zeroed(n, sizeof(AnimGenScaleStep)));
  a.pRotateSteps = static_cast<AnimGenRotateStep *>(Zeroed(n, sizeof(AnimGenRotateStep)));
  if (!a.plStepEnds || !a.pScaleSteps || !a.pRotateSteps) {
    FreeSteps(rec);
    const MInt32 none = 0;
    std::memcpy(value, &none, sizeof(none));
    return MERR_NO_MEMORY;
  }
  a.lStepCount = n;
  return MERR_NONE;
}

MRESULT SetStep(AnimGenRecord *rec, const MVoid *value, MDWord size) {
  if (!value || size != kStepSize) return MERR_INVALID_PARAM;
  MDWord number;
  MInt32 end;
  MFloat f[3];
  std::memcpy(&number, value, 4);
  std::memcpy(&end, static_cast<const MByte *>(value) + 4, 4);
  std::memcpy(f, static_cast<const MByte *>(value) + 8, 12);
  AnimGenClassArea &a = rec->cls;
  if (number == 0 || number > static_cast<MDWord>(a.lStepCount)) return MERR_INVALID_PARAM;
  const MDWord s = number - 1;
  a.plStepEnds[s] = end;
  a.pScaleSteps[s].fFx = f[0];
  a.pScaleSteps[s].fFy = f[1];
  a.pRotateSteps[s].fAngle = f[2];
  rec->lGenerated = 0;
  return MERR_NONE;
}

MRESULT s_TFEX_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  AnimGenClassArea &a = rec->cls;
  switch (id) {
    case kPropStepCount:
      return SetStepCount(rec, value, size);
    case kPropStep:
      return SetStep(rec, value, size);
    case kPropScaleCentre:
    case kPropTurnCentre: {
      if (!value || size != kPointRefSize) return MERR_INVALID_PARAM;
      AnimGenPointRef ref;
      std::memcpy(&ref, value, sizeof(ref));
      for (MInt32 s = 0; s < a.lStepCount; ++s) {
        if (id == kPropScaleCentre)
          a.pScaleSteps[s].centre = ref;
        else
          a.pRotateSteps[s].centre = ref;
      }
      rec->lGenerated = 0;
      return MERR_NONE;
    }
    case kPropAxis: {
      MInt32 axis;
      if (!KfReadInt(value, size, &axis)) return MERR_INVALID_PARAM;
      // Compared with the first step only; without steps nothing is stored.
      if (a.lStepCount > 0 && axis != a.pRotateSteps[0].lAxis) {
        for (MInt32 s = 0; s < a.lStepCount; ++s) a.pRotateSteps[s].lAxis = axis;
        rec->lGenerated = 0;
      }
      return MERR_NONE;
    }
    case kPropFade:
      return KfSetInt(rec, &rec->lFade, value, size);
    default:
      return MERR_NONE;
  }
}

// The keys of one object. `px`, `py` is the running point of the point references.
MRESULT ObjectKeys(AnimGenRecord *rec, MInt32 index, const KfObject &o,
                   const AnimGenProjRect &group, MInt32 L, MFloat *px, MFloat *py) {
  const AnimGenClassArea &a = rec->cls;
  AnimGenMatrixList *l = &rec->anim.pLists[index];
  MRESULT r = AnimGenAllocList(l, index + 1, ANIMGEN_KIND_OBJECT, 1, L, kKfFloats);
  if (r != MERR_NONE) return r;
  AnimGenListTargets(l)[0] = QVAG_GetObjID(rec, index);
  if (!o.node) return MERR_INVALID_PARAM;
  AnimGenProjRect own;
  if ((r = QVAG_GetObjCameraProj_Ex(rec, o.mesh, &o.world, &o.cam, &own)) != MERR_NONE) return r;
  const MFloat hc = (own.fLeft + own.fRight) / 2.0f, vc = (own.fTop + own.fBottom) / 2.0f;
  const MFloat inter = o.cam.fTargetDis / KfMeanDepth(o, o.world);
  const S3DMOTIONDATA &t0 = o.worldMotion;

  S3DMOTIONDATA before = kNeutral;  // the previous step's end state
  MFloat angleBefore = 0.0f;
  S3DMOTIONDATA prev = o.node->transform;  // the previous key, decomposed
  MInt32 K = 0, covered = 0;
  for (MInt32 s = 0; s < a.lStepCount; ++s) {
    const AnimGenScaleStep &ss = a.pScaleSteps[s];
    const AnimGenRotateStep &rs = a.pRotateSteps[s];
    // Step ends past the keys are taken as the last key's end.
    MInt32 J = a.plStepEnds[s];
    if (J < 0) J = 0;
    if (J > L) J = L;
    KfResolvePoint(ss.centre, &group, &own, px, py);
    S3DMOTIONDATA S;
    KfScaleTransform(o.cam, inter, hc, vc, *px, *py, ss.fFx, ss.fFy, &S);
    const MInt32 m = J - K - 1;
    for (MInt32 n = K; n < J; ++n) {
      // A step of one key takes its end state there.
      const double wa = m > 0 ? static_cast<double>(n - K) / m : 1.0;
      const double wb = m > 0 ? static_cast<double>(J - 1 - n) / m : 0.0;
      KfResolvePoint(rs.centre, &group, &own, px, py);
      MFloat sv[kKfFloats], bv[kKfFloats], dv[kKfFloats];
      std::memcpy(sv, &S, sizeof(sv));
      std::memcpy(bv, &before, sizeof(bv));
      KfIdentity(dv);
      for (int c = 0; c < 3; ++c) {
        dv[c] = static_cast<MFloat>(1.0 + (static_cast<double>(sv[c]) - 1.0) * wa +
                                    (static_cast<double>(bv[c]) - 1.0) * wb);
        dv[6 + c] = static_cast<MFloat>(static_cast<double>(sv[6 + c]) * wa +
                                        static_cast<double>(bv[6 + c]) * wb);
      }
      S3DMOTIONDATA d;
      std::memcpy(&d, dv, sizeof(d));
      S3DMOTIONDATA pose;
      MotionAdd(&pose, &d, &t0);
      Matrix_16 posed, R, N, M;
      ConvertMatrix(&posed, &pose);
      MFloat pivot[3], axis[3] = {0, 0, 0};
      KfPointAtDepth(o.cam, KfMeanDepth(o, posed), *px, *py, pivot);
      const MFloat angle = static_cast<MFloat>(static_cast<double>(rs.fAngle) * wa +
                                               static_cast<double>(angleBefore) * wb);
      KfTurn(KfAxis(rs.lAxis, o.cam, axis), angle, axis, pivot, &R);
      KfUnitScaleMatrix(pose, &N);
      Matrix_Multiply(&M, &R, &N);
      KfDecompose(M, &prev);
      l->plKeyFrames[n] = n;
      MFloat *key = KfKey(rec, index, n);
      key[0] = d.fScaleX;
      key[1] = d.fScaleY;
      key[2] = d.fScaleZ;
      key[3] = prev.fRotateX - t0.fRotateX;
      key[4] = prev.fRotateY - t0.fRotateY;
      key[5] = prev.fRotateZ - t0.fRotateZ;
      key[6] = prev.fTransX - t0.fTransX;
      key[7] = prev.fTransY - t0.fTransY;
      key[8] = prev.fTransZ - t0.fTransZ;
    }
    if (J > covered) covered = J;
    before = S;
    angleBefore = rs.fAngle;
    K = J;
  }
  // Keys past the last step's end hold its state (the object as it stands when no step covers
  // any), each at its own frame, so that the frames ascend.
  for (MInt32 n = covered; n < L; ++n) {
    l->plKeyFrames[n] = n;
    MFloat *key = KfKey(rec, index, n);
    if (covered > 0)
      std::memcpy(key, KfKey(rec, index, covered - 1), kKfFloats * sizeof(MFloat));
    else
      KfIdentity(key);
  }
  return MERR_NONE;
}

MRESULT s_TFEX_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_TRANSFORM_EX, n + (rec->lFade ? 1 : 0));
  if (r != MERR_NONE) return r;
  KfObject *objs = nullptr;
  MInt32 count = 0;
  if ((r = KfLoadObjects(rec, &objs, &count)) != MERR_NONE) return r;
  // The combined bound of every object at its own transform, for the point references of type 2.
  AnimGenProjRect group = kKfNoBound;
  for (MInt32 i = 0; i < count && r == MERR_NONE; ++i) {
    AnimGenProjRect b;
    r = QVAG_GetObjCameraProj_Ex(rec, objs[i].mesh, &objs[i].world, &objs[i].cam, &b);
    KfUnite(&group, b);
  }
  const MInt32 L = rec->lFrameCount > 0 ? rec->lFrameCount : 1;
  MFloat px = 0.0f, py = 0.0f;
  for (MInt32 i = 0; i < count && r == MERR_NONE; ++i)
    r = ObjectKeys(rec, i, objs[i], group, L, &px, &py);
  MMemFree(nullptr, objs);
  if (r != MERR_NONE || !rec->lFade) return r;
  const MInt32 frames[2] = {0, KfLastFrame(rec)};
  const MFloat values[2] = {0.0f, -1.0f};
  return AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, 2, frames, values);
}

// Init starts the class area over and Destroy frees the object: both free the steps first.
MRESULT s_TFEX_Init(MHandle hGen, const AnimGenInitInfo *pInfo) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || !pInfo) return MERR_INVALID_PARAM;
  FreeSteps(rec);
  return s_QVAG_Init(hGen, pInfo);
}

MRESULT s_TFEX_Destroy(MHandle hGen) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  FreeSteps(rec);
  return s_QVAG_Destroy(hGen);
}

MVoid VTFEX_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_TRANSFORM_EX, s_TFEX_Process, s_TFEX_SetClassProp>(t);
  t->Init = s_TFEX_Init;
  t->Destroy = s_TFEX_Destroy;
}

}  // namespace

MRESULT ANIMGEN_CreateTransformEx(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VTFEX_InitInterface);
}
