// Transform generator (0xFE1007): one animation that scales the bound objects about a screen
// point, moves them by or to a screen position and turns them about a camera axis through a
// screen point, with an optional fade-out. Screen points are fractions of the render screen,
// given directly or as fractions of the objects' projected bounds (point references), and are
// carried to each object's depth through its camera.
//
// Without a turn each object gets two keys, neutral and the end pose; with one, a key a frame,
// the scale and translation blended linearly and the turn taken about its centre at the
// object's depth in that frame's pose.
#include "animgen/animgen_pose.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPropFade = 7;
constexpr MDWord kPropAxis = 8;
constexpr MDWord kPropAngle = 10;
constexpr MDWord kPropFactors = 31;
constexpr MDWord kPropMoveTarget = 34;
constexpr MDWord kPropScaleCentre = 35;
constexpr MDWord kPropTurnCentre = 36;
constexpr MDWord kPropMove = 37;
constexpr MDWord kPropTilt = 45;

constexpr MDWord kPointRefSize = 12;
constexpr MDWord kPointRefFloats = 0x6;  // {i32 type, f32 x, f32 y}
constexpr MDWord kMoveSize = 16;
constexpr MDWord kMoveFloats = 0xC;  // {i32 mode x, i32 mode y, f32 x, f32 y}
constexpr MInt32 kModeBy = 1;
constexpr MInt32 kModeTo = 2;
constexpr MFloat kFarthestStart = 100000.0f;

static_assert(sizeof(AnimGenPointRef) == kPointRefSize, "point reference is three words");

// Frees a heap block when the generation run ends.
struct HeapBlock {
  MVoid *p = nullptr;
  ~HeapBlock() { MMemFree(nullptr, p); }
};

const S3DMOTIONDATA kNeutral = {1, 1, 1, 0, 0, 0, 0, 0, 0};

// The working data of one run: the objects and, per object, the scale and move transforms, the
// previous key's decomposed transform and the current key's delta.
struct Run {
  AnimGenRecord *rec;
  KfObject *objs = nullptr;
  MInt32 count = 0;
  S3DMOTIONDATA *scale = nullptr, *move = nullptr, *prev = nullptr, *delta = nullptr;
  MFloat px = 0.0f, py = 0.0f;  // the running point of the point references
};

// The matrix of the object's own transform with a delta applied (scales multiplied, the rest
// added).
void Posed(const KfObject &o, const S3DMOTIONDATA &delta, S3DMOTIONDATA *pose, Matrix_16 *m) {
  MotionAdd(pose, &delta, &o.worldMotion);
  ConvertMatrix(m, pose);
}

// The projected bound of object i with the given world matrix.
MRESULT Bound(const Run &run, MInt32 i, const Matrix_16 &world, AnimGenProjRect *out) {
  const KfObject &o = run.objs[i];
  return QVAG_GetObjCameraProj_Ex(run.rec, o.mesh, &world, &o.cam, out);
}

// The combined bound of every object, each posed by deltas[i] (its own transform without).
MRESULT GroupBound(const Run &run, const S3DMOTIONDATA *deltas, AnimGenProjRect *out) {
  *out = kKfNoBound;
  for (MInt32 i = 0; i < run.count; ++i) {
    Matrix_16 m = run.objs[i].world;
    if (deltas) {
      S3DMOTIONDATA pose;
      Posed(run.objs[i], deltas[i], &pose, &m);
    }
    AnimGenProjRect b;
    const MRESULT r = Bound(run, i, m, &b);
    if (r != MERR_NONE) return r;
    KfUnite(out, b);
  }
  return MERR_NONE;
}

MRESULT ScaleGroup(Run &run) {
  const AnimGenClassArea &a = run.rec->cls;
  const MFloat fx = a.afScaleFactor[0], fy = a.afScaleFactor[1];
  if (IsFloatZero(fx - 1.0f) && IsFloatZero(fy - 1.0f)) return MERR_NONE;
  MRESULT r;
  AnimGenProjRect group;
  if (a.scaleCentre.lType == 2 && (r = GroupBound(run, nullptr, &group)) != MERR_NONE) return r;
  KfResolvePoint(a.scaleCentre, &group, nullptr, &run.px, &run.py);
  for (MInt32 i = 0; i < run.count; ++i) {
    const KfObject &o = run.objs[i];
    AnimGenProjRect b;
    if ((r = Bound(run, i, o.world, &b)) != MERR_NONE) return r;
    if (a.scaleCentre.lType == 3) KfResolvePoint(a.scaleCentre, nullptr, &b, &run.px, &run.py);
    const MFloat inter = o.cam.fTargetDis / KfMeanDepth(o, o.world);
    KfScaleTransform(o.cam, inter, (b.fLeft + b.fRight) / 2.0f, (b.fTop + b.fBottom) / 2.0f, run.px,
                     run.py, fx, fy, &run.scale[i]);
  }
  return MERR_NONE;
}

MRESULT MoveGroup(Run &run) {
  const AnimGenClassArea &a = run.rec->cls;
  const AnimGenPointRef &ref = a.moveTarget;
  MRESULT r;
  AnimGenProjRect group;
  if (ref.lType == 2 && (r = GroupBound(run, run.scale, &group)) != MERR_NONE) return r;
  KfResolvePoint(ref, &group, nullptr, &run.px, &run.py);
  for (MInt32 i = 0; i < run.count; ++i) {
    const KfObject &o = run.objs[i];
    const AnimGenCameraInfo &c = o.cam;
    S3DMOTIONDATA pose;
    Matrix_16 m;
    Posed(o, run.scale[i], &pose, &m);
    if (ref.lType == 3) {
      AnimGenProjRect b;
      if ((r = Bound(run, i, m, &b)) != MERR_NONE) return r;
      KfResolvePoint(ref, nullptr, &b, &run.px, &run.py);
    }
    const MFloat u = a.alMoveMode[0] == kModeBy   ? 2.0f * c.fScreenX * a.afMove[0]
                     : a.alMoveMode[0] == kModeTo ? 2.0f * c.fScreenX * (a.afMove[0] - run.px)
                                                  : 0.0f;
    const MFloat v = a.alMoveMode[1] == kModeBy   ? 2.0f * c.fScreenY * a.afMove[1]
                     : a.alMoveMode[1] == kModeTo ? 2.0f * c.fScreenY * (a.afMove[1] - run.py)
                                                  : 0.0f;
    // The distance is taken at the farthest vertex's depth.
    MFloat p = kFarthestStart;
    KfForEachVertex(o.mesh, m, [&](const MFloat *q) {
      const MFloat rel[3] = {q[0] - c.afEye[0], q[1] - c.afEye[1], q[2] - c.afEye[2]};
      const MFloat depth = V3DDotV3D(rel, c.afView);
      if (!(std::fabs(static_cast<double>(depth)) >= 1e-6)) return;
      const MFloat k = c.fTargetDis / depth;
      if (k < p) p = k;
    });
    S3DMOTIONDATA &t = run.move[i];
    t = kNeutral;
    t.fTransX = (u / p) * c.afRight[0] - (v / p) * c.afUp[0];
    t.fTransY = (u / p) * c.afRight[1] - (v / p) * c.afUp[1];
    t.fTransZ = (u / p) * c.afRight[2] - (v / p) * c.afUp[2];
  }
  return MERR_NONE;
}

// Two keys per object: neutral, then the scale with both translations.
MRESULT StillKeys(Run &run) {
  const MInt32 frames[2] = {0, KfLastFrame(run.rec)};
  for (MInt32 i = 0; i < run.count; ++i) {
    const MRESULT r =
        KfObjectList(run.rec, i, i + 1, ANIMGEN_KIND_OBJECT, QVAG_GetObjID(run.rec, i), 2, frames);
    if (r != MERR_NONE) return r;
    MFloat *key = KfKey(run.rec, i, 1);
    const S3DMOTIONDATA &s = run.scale[i], &m = run.move[i];
    key[0] = s.fScaleX;
    key[1] = s.fScaleY;
    key[2] = s.fScaleZ;
    key[6] = s.fTransX + m.fTransX;
    key[7] = s.fTransY + m.fTransY;
    key[8] = s.fTransZ + m.fTransZ;
  }
  return MERR_NONE;
}

// A key a frame: the blend of the end pose at k / (L - 1), turned about the turn centre at the
// object's depth in that pose.
MRESULT TurnKeys(Run &run) {
  AnimGenRecord *rec = run.rec;
  const AnimGenClassArea &a = rec->cls;
  const AnimGenPointRef &ref = a.turnCentre;
  const MInt32 L = KfFrameKeys(rec);
  MRESULT r;
  for (MInt32 i = 0; i < run.count; ++i) {
    if ((r = KfSpreadList(rec, i, QVAG_GetObjID(rec, i), L)) != MERR_NONE) return r;
    if (!run.objs[i].node) return MERR_INVALID_PARAM;
    run.prev[i] = run.objs[i].node->transform;
  }
  const bool tilted = std::fabs(static_cast<double>(a.fTurnTilt)) > 0.001;
  const MFloat span = static_cast<MFloat>(L - 1);
  for (MInt32 k = 0; k < L; ++k) {
    const double w = static_cast<double>(k) / static_cast<double>(L - 1);
    const MFloat kf = static_cast<MFloat>(k);
    for (MInt32 i = 0; i < run.count; ++i) {
      const S3DMOTIONDATA &s = run.scale[i], &m = run.move[i];
      S3DMOTIONDATA &d = run.delta[i];
      d = kNeutral;
      d.fScaleX = static_cast<MFloat>(1.0 + (static_cast<double>(s.fScaleX) - 1.0) * w);
      d.fScaleY = static_cast<MFloat>(1.0 + (static_cast<double>(s.fScaleY) - 1.0) * w);
      d.fScaleZ = static_cast<MFloat>(1.0 + (static_cast<double>(s.fScaleZ) - 1.0) * w);
      d.fTransX = kf * s.fTransX / span + kf * m.fTransX / span;
      d.fTransY = kf * s.fTransY / span + kf * m.fTransY / span;
      d.fTransZ = kf * s.fTransZ / span + kf * m.fTransZ / span;
    }
    AnimGenProjRect group;
    if (ref.lType == 2 && (r = GroupBound(run, run.delta, &group)) != MERR_NONE) return r;
    KfResolvePoint(ref, &group, nullptr, &run.px, &run.py);
    const MFloat angle = kf * a.fTurnAngle / span;
    for (MInt32 i = 0; i < run.count; ++i) {
      const KfObject &o = run.objs[i];
      const S3DMOTIONDATA &d = run.delta[i];
      S3DMOTIONDATA pose;
      Matrix_16 posed;
      Posed(o, d, &pose, &posed);
      if (ref.lType == 3) {
        AnimGenProjRect b;
        if ((r = Bound(run, i, posed, &b)) != MERR_NONE) return r;
        KfResolvePoint(ref, nullptr, &b, &run.px, &run.py);
      }
      MFloat pivot[3], axis[3] = {0, 0, 0};
      KfPointAtDepth(o.cam, KfMeanDepth(o, posed), run.px, run.py, pivot);
      const bool hasAxis = tilted ? KfTiltedAxis(a.lTurnAxis, a.fTurnTilt, o.cam, axis)
                                  : KfAxis(a.lTurnAxis, o.cam, axis);
      Matrix_16 R, N, M;
      KfTurn(hasAxis, angle, axis, pivot, &R);
      KfUnitScaleMatrix(pose, &N);
      Matrix_Multiply(&M, &R, &N);
      KfDecompose(M, &run.prev[i]);
      const S3DMOTIONDATA &t0 = o.worldMotion, &p = run.prev[i];
      MFloat *key = KfKey(rec, i, k);
      key[0] = d.fScaleX;
      key[1] = d.fScaleY;
      key[2] = d.fScaleZ;
      key[3] = p.fRotateX - t0.fRotateX;
      key[4] = p.fRotateY - t0.fRotateY;
      key[5] = p.fRotateZ - t0.fRotateZ;
      key[6] = p.fTransX - t0.fTransX;
      key[7] = p.fTransY - t0.fTransY;
      key[8] = p.fTransZ - t0.fTransZ;
    }
  }
  return MERR_NONE;
}

MRESULT s_TF_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  const MInt32 lists = n + (rec->lFade ? 1 : 0);
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_TRANSFORM, lists);
  if (r != MERR_NONE) return r;
  Run run{rec};
  HeapBlock objs, motions;
  if ((r = KfLoadObjects(rec, &run.objs, &run.count)) != MERR_NONE) return r;
  objs.p = run.objs;
  const MUInt64 bytes = static_cast<MUInt64>(run.count) * 4 * sizeof(S3DMOTIONDATA);
  if (bytes > 0x7FFFFFFFu) return MERR_NO_MEMORY;
  motions.p = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
  if (!motions.p) return MERR_NO_MEMORY;
  run.scale = static_cast<S3DMOTIONDATA *>(motions.p);
  run.move = run.scale + run.count;
  run.prev = run.move + run.count;
  run.delta = run.prev + run.count;
  for (MInt32 i = 0; i < run.count; ++i)
    run.scale[i] = run.move[i] = run.prev[i] = run.delta[i] = kNeutral;

  if ((r = ScaleGroup(run)) != MERR_NONE) return r;
  if ((r = MoveGroup(run)) != MERR_NONE) return r;
  r = IsFloatZero(rec->cls.fTurnAngle) ? StillKeys(run) : TurnKeys(run);
  if (r != MERR_NONE) return r;
  if (rec->lFade) {
    const MInt32 frames[2] = {0, KfLastFrame(rec)};
    const MFloat values[2] = {0.0f, -1.0f};
    r = AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, 2, frames, values);
  }
  return r;
}

MRESULT s_TF_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  AnimGenClassArea &a = rec->cls;
  switch (id) {
    case kPropFade:
      return KfSetInt(rec, &rec->lFade, value, size);
    case kPropAxis:
      return KfSetInt(rec, &a.lTurnAxis, value, size);
    case kPropAngle:
      return KfSetFloat(rec, &a.fTurnAngle, value, size);
    case kPropTilt:
      return KfSetFloat(rec, &a.fTurnTilt, value, size);
    case kPropFactors:
      return KfSetWords(rec, a.afScaleFactor, value, size, 8, 0x3);
    case kPropMoveTarget:
      return KfSetWords(rec, &a.moveTarget, value, size, kPointRefSize, kPointRefFloats);
    case kPropScaleCentre:
      return KfSetWords(rec, &a.scaleCentre, value, size, kPointRefSize, kPointRefFloats);
    case kPropTurnCentre:
      return KfSetWords(rec, &a.turnCentre, value, size, kPointRefSize, kPointRefFloats);
    case kPropMove: {
      MByte both[kMoveSize];
      std::memcpy(both, a.alMoveMode, 8);
      std::memcpy(both + 8, a.afMove, 8);
      const MRESULT r = KfSetWords(rec, both, value, size, kMoveSize, kMoveFloats);
      std::memcpy(a.alMoveMode, both, 8);
      std::memcpy(a.afMove, both + 8, 8);
      return r;
    }
    default:
      return MERR_NONE;
  }
}

MVoid VTF_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_TRANSFORM, s_TF_Process, s_TF_SetClassProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateTransform(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VTF_InitInterface);
}
