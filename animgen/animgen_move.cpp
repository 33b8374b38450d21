// Move in and move out (0xFE0002, 0xFE0001): objects slide into view from beyond an edge or
// corner of a reference area, or out of view past it. Fly in and fly out (0xFE0008, 0xFE0007):
// objects travel along the ray from the eye through the middle of their common screen area,
// between their place and the near clipping plane.
//
// Each pair is one implementation; the "in" class puts the computed offset into key 0 (it starts
// away and ends in place), the "out" class into key 1.
#include "animgen/animgen_keyframe.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kPropRefObject = 4;
constexpr MDWord kPropDirection = 5;
constexpr MDWord kPropFade = 7;
constexpr MDWord kPropObjDirection = 11;

enum Direction : MInt32 {
  kRight = 1,
  kLeft = 2,
  kUp = 3,
  kDown = 4,
  kUpLeft = 5,
  kUpRight = 6,
  kDownLeft = 7,
  kDownRight = 8,
  kAuto = 9,
};

// a / k, or 0 when the factor is 0 (a mesh without vertices has no gaps to travel).
MFloat Over(MFloat a, MFloat k) {
  return k != 0.0f ? a / k : 0.0f;
}

// The automatic choice: the side or corner nearest to the object, from twice the offset of its
// bound's centre from the reference's centre (y grows downward).
MInt32 ChooseDirection(const AnimGenProjRect &o, const AnimGenProjRect &r) {
  const MFloat dx = (o.fRight + o.fLeft) - (r.fRight + r.fLeft);
  const MFloat dy = (o.fTop + o.fBottom) - (r.fTop + r.fBottom);
  MFloat t;
  MInt32 pos, neg, mid;
  if (dx >= 0 && dy >= 0) {
    t = dy - dx, pos = kDown, neg = kRight, mid = kDownRight;
  } else if (dx >= 0) {
    t = -dy - dx, pos = kUp, neg = kRight, mid = kUpRight;
  } else if (dy >= 0) {
    t = dy + dx, pos = kDown, neg = kLeft, mid = kDownLeft;
  } else {
    t = dx - dy, pos = kUp, neg = kLeft, mid = kUpLeft;
  }
  const double td = static_cast<double>(t);
  return td > 0.2 ? pos : td < -0.2 ? neg : mid;
}

// The gaps a corner direction uses: vertical (a) and horizontal (b), each with its factor.
struct Gap {
  MFloat dist, factor;
};
void CornerGaps(MInt32 d, const AnimGenMoveInfo &m, Gap *a, Gap *b) {
  const bool top = d == kUpLeft || d == kUpRight;
  const bool left = d == kUpLeft || d == kDownLeft;
  *a = top ? Gap{m.fTopGap * m.fTopFactor, m.fTopFactor}
           : Gap{m.fBottomGap * m.fBottomFactor, m.fBottomFactor};
  *b = left ? Gap{m.fLeftGap * m.fLeftFactor, m.fLeftFactor}
            : Gap{m.fRightGap * m.fRightFactor, m.fRightFactor};
}

MInt32 Effective(MInt32 d) {
  return d >= kRight && d <= kAuto ? d : kRight;
}

template <MDWord kClassID, MInt32 kKey>
MRESULT s_MOVE_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  MRESULT r = KfTwoKeyObjectLists(rec, kClassID, 0, 0);
  if (r != MERR_NONE) return r;
  auto *info = static_cast<AnimGenMoveInfo *>(
      MMemAlloc(nullptr, static_cast<MDWord>(n) * sizeof(AnimGenMoveInfo)));
  if (!info) return MERR_NO_MEMORY;
  AnimGenProjRect ref;
  r = QVAG_GetObjsMoveInfo(rec, info);
  if (r == MERR_NONE) r = QVAG_GetObjCameraProj(rec, rec->hRefObject, &ref);

  // First pass: the screen distance of each direction, the largest that any object needs.
  MFloat dist[5] = {0, 0, 0, 0, 0};      // by direction 1 to 4
  Gap cornerA[4] = {}, cornerB[4] = {};  // by direction 5 to 8
  MFloat cornerBest[4] = {0, 0, 0, 0};
  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; r == MERR_NONE && o; o = o->pNext, ++i) {
    const AnimGenMoveInfo &m = info[i];
    MInt32 d = Effective(o->lBind);
    if (d == kAuto) {
      AnimGenProjRect own;
      if ((r = QVAG_GetObjCameraProj(rec, o->hObject, &own)) != MERR_NONE) break;
      d = ChooseDirection(own, ref);
      QVAG_SetObjBind(rec, o->hObject, d);
    }
    switch (d) {
      case kRight:
        if (m.fRightGap * m.fRightFactor > dist[kRight])
          dist[kRight] = m.fRightGap * m.fRightFactor;
        break;
      case kLeft:
        if (m.fLeftGap * m.fLeftFactor < dist[kLeft]) dist[kLeft] = m.fLeftGap * m.fLeftFactor;
        break;
      case kUp:
        if (m.fTopGap * m.fTopFactor < dist[kUp]) dist[kUp] = m.fTopGap * m.fTopFactor;
        break;
      case kDown:
        if (m.fBottomGap * m.fBottomFactor > dist[kDown])
          dist[kDown] = m.fBottomGap * m.fBottomFactor;
        break;
      default: {
        Gap a, b;
        CornerGaps(d, m, &a, &b);
        const MFloat len = a.dist * a.dist + b.dist * b.dist;
        if (len > cornerBest[d - kUpLeft]) {
          cornerBest[d - kUpLeft] = len;
          cornerA[d - kUpLeft] = a;
          cornerB[d - kUpLeft] = b;
        }
        break;
      }
    }
  }

  // Second pass: each object's offset in world units at its own depth.
  i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; r == MERR_NONE && o; o = o->pNext, ++i) {
    const AnimGenMoveInfo &m = info[i];
    const MInt32 d = Effective(o->lBind);
    MFloat alongRight = 0, alongUp = 0;
    switch (d) {
      case kRight:
        alongRight = Over(dist[kRight] * m.fFullX, m.fRightFactor);
        break;
      case kLeft:
        alongRight = Over(dist[kLeft] * m.fFullX, m.fLeftFactor);
        break;
      case kUp:
        alongUp = Over(-dist[kUp] * m.fFullY, m.fTopFactor);
        break;
      case kDown:
        alongUp = Over(-dist[kDown] * m.fFullY, m.fBottomFactor);
        break;
      default: {
        Gap a, b;
        CornerGaps(d, m, &a, &b);
        alongUp = Over(-cornerA[d - kUpLeft].dist * m.fFullY, a.factor);
        alongRight = Over(cornerB[d - kUpLeft].dist * m.fFullX, b.factor);
        break;
      }
    }
    MFloat *key = KfKey(rec, i, kKey);
    for (int k = 0; k < 3; ++k) key[6 + k] = alongUp * m.afUp[k] + alongRight * m.afRight[k];
  }
  MMemFree(nullptr, info);
  return r;
}

MRESULT s_MOVE_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropRefObject:
      return KfSetRefObject(rec, value, size);
    case kPropDirection: {
      MInt32 d;
      if (!KfReadInt(value, size, &d)) return MERR_INVALID_PARAM;
      rec->lDirection = d;
      if (QVAG_SetAllObjBind(rec, d) == MERR_NONE) rec->lGenerated = 0;
      return MERR_NONE;
    }
    case kPropObjDirection: {
      if (!value || size != sizeof(AnimGenObjDirection)) return MERR_INVALID_PARAM;
      AnimGenObjDirection od;
      std::memcpy(&od, value, sizeof(od));
      if (QVAG_SetObjBind(rec, od.hObject, od.lDirection) == MERR_NONE) rec->lGenerated = 0;
      return MERR_NONE;
    }
    default:
      return MERR_NONE;
  }
}

// ---- fly ----------------------------------------------------------------------------------------

template <MDWord kClassID, MInt32 kKey>
MRESULT s_FLY_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  const MInt32 fade = rec->lFade ? 1 : 0;
  MRESULT r = KfTwoKeyObjectLists(rec, kClassID, fade, 1);
  if (r != MERR_NONE) return r;

  // The middle of the objects' common screen area.
  MFloat sumX = 0, sumY = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext) {
    AnimGenProjRect b;
    if ((r = QVAG_GetObjCameraProj(rec, o->hObject, &b)) != MERR_NONE) return r;
    sumX += b.fLeft + b.fRight;
    sumY += b.fTop + b.fBottom;
  }
  const MFloat mx = sumX / static_cast<MFloat>(2 * n), my = sumY / static_cast<MFloat>(2 * n);

  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    KfObject obj;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    // An object without vertices has no nearest point to bring to the near plane.
    if (KfVertexCount(obj.mesh) == 0) continue;
    const MFloat m = QVAG_GetNearDis(rec, o->hObject);
    const AnimGenCameraInfo &c = obj.cam;
    const MFloat fx = static_cast<MFloat>(2.0 * (static_cast<double>(mx) - 0.5) * c.fScreenX);
    const MFloat fy = static_cast<MFloat>(-2.0 * (static_cast<double>(my) - 0.5) * c.fScreenY);
    MFloat P[3], toP[3], ray[3];
    for (int k = 0; k < 3; ++k) {
      P[k] = c.afTarget[k] + c.afRight[k] * fx + c.afUp[k] * fy;
      toP[k] = P[k] - c.afTarget[k];
      ray[k] = P[k] - c.afEye[k];
    }
    const MFloat a = std::sqrt(V3DDotV3D(toP, toP));
    const MFloat b = GetDisFrom2Point(c.afTarget, c.afEye);
    const MFloat g = static_cast<MFloat>(std::atan(static_cast<double>(a / b)));
    const MFloat s =
        static_cast<MFloat>(static_cast<double>(m - c.fNear) / std::cos(static_cast<double>(g)));
    V3DNormalize(ray);
    MFloat *key = KfKey(rec, i, kKey);
    for (int k = 0; k < 3; ++k) key[6 + k] = -s * ray[k];
  }
  if (fade) {
    const MInt32 frames[2] = {0, KfLastFrame(rec)};
    const MFloat values[2] = {kKey == 0 ? -1.0f : 0.0f, kKey == 0 ? 0.0f : -1.0f};
    r = AnimGenBuildFadeList(rec, &rec->anim.pLists[n], n + 1, 2, frames, values);
  }
  return r;
}

MRESULT s_FLY_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id == kPropFade) return KfSetInt(rec, &rec->lFade, value, size);
  return MERR_NONE;
}

template <MDWord kClassID, MInt32 kKey>
MVoid VMOVE_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<kClassID, s_MOVE_Process<kClassID, kKey>, s_MOVE_SetClassProp>(t);
}

template <MDWord kClassID, MInt32 kKey>
MVoid VFLY_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<kClassID, s_FLY_Process<kClassID, kKey>, s_FLY_SetClassProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateMO(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VMOVE_InitInterface<ANIMGEN_CLASS_MOVE_OUT, 1>);
}

MRESULT ANIMGEN_CreateMI(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VMOVE_InitInterface<ANIMGEN_CLASS_MOVE_IN, 0>);
}

MRESULT ANIMGEN_CreateZO_EX(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VFLY_InitInterface<ANIMGEN_CLASS_FLY_OUT, 1>);
}

MRESULT ANIMGEN_CreateZI_EX(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VFLY_InitInterface<ANIMGEN_CLASS_FLY_IN, 0>);
}
