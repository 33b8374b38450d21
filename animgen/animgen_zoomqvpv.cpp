// Third zoom (0xFE1005): zooms a group of objects the way a picture viewer zooms a picture. The
// key plan gives the frames at which the fixed point changes and the fixed point of each
// stretch; every object gets one list with a key per plan key, each holding the absolute scale
// at that frame and the translation summed over the stretches so far.
#include "animgen/animgen_keyframe.h"
#include "platform/qv_saturate.h"

namespace {

// Works in two passes over the object list: the first gives every object a list with the plan's
// frames, the second fills the keys after key 0. An empty group succeeds with nothing allocated,
// and the first failing call ends the run with its code, leaving later lists unfilled.
MRESULT s_QVPV_Process(AnimGenRecord *rec) {
  const MInt32 n = QVAG_GetObjCount(rec);
  if (n <= 0) return MERR_NONE;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_ZOOMQVPV, n);
  if (r != MERR_NONE) return r;
  AnimGenProjRect group;
  if ((r = KfGroupBound(rec, &group)) != MERR_NONE) return r;
  const MFloat gx = (group.fLeft + group.fRight) / 2.0f, gy = (group.fTop + group.fBottom) / 2.0f;
  const MFloat zx = rec->cls.afZoomCentre[0], zy = rec->cls.afZoomCentre[1];
  const MFloat fx = rec->cls.afZoomFactor[0], fy = rec->cls.afZoomFactor[1];
  ZoomPlan plan;
  AnimGenBuildZoomPlan(group, zx, zy, fx, fy, rec->lFrameCount, &plan);
  // The lists store whole frames, but the scales below are worked out from the plan's unconverted
  // frame values.
  MInt32 frames[kZoomPlanMaxKeys];
  for (MInt32 k = 0; k < plan.count; ++k) frames[k] = QvFloatToInt32(plan.keys[k].frame);

  MInt32 i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    r = KfObjectList(rec, i, i + 1, ANIMGEN_KIND_OBJECT, o->hObject, plan.count, frames);
    if (r != MERR_NONE) return r;
  }

  const MFloat L = static_cast<MFloat>(static_cast<MDWord>(rec->lFrameCount - 1));
  i = 0;
  for (const AnimGenObjNode *o = rec->pObjList; o; o = o->pNext, ++i) {
    KfObject obj;
    AnimGenProjRect own;
    if ((r = KfLoadObject(rec, o->hObject, &obj)) != MERR_NONE) return r;
    if ((r = QVAG_GetObjCameraProj(rec, o->hObject, &own)) != MERR_NONE) return r;
    MFloat ox = (own.fLeft + own.fRight) / 2.0f, oy = (own.fTop + own.fBottom) / 2.0f;
    // The group's centre is carried along with each object, because a stretch with a negative
    // pivot measures from where the group has got to by then.
    MFloat qx = gx, qy = gy;
    MFloat prevFx = 1.0f, prevFy = 1.0f;
    for (MInt32 k = 1; k < plan.count; ++k) {
      const ZoomPlanKey &pk = plan.keys[k];
      MFloat Fx = fx, Fy = fy;
      // A single frame makes L zero, so the full factor is used instead of dividing by it.
      // Otherwise the factor runs linearly from 1: with fx 2 and L 10, frame 5 gives 1.5.
      if (rec->lFrameCount != 1) {
        Fx = 1.0f + (fx - 1.0f) * pk.frame / L;
        Fy = 1.0f + (fy - 1.0f) * pk.frame / L;
      }
      // The scale of this stretch alone, since ox and qx already include the earlier ones: going
      // from 1.5 to 2 gives about 1.33.
      const MFloat rx = k == 1 ? Fx : Fx / prevFx, ry = k == 1 ? Fy : Fy / prevFy;
      prevFx = Fx;
      prevFy = Fy;
      MFloat sx, sy;
      // Scales about the pivot: with px 0, ox 0.4 and rx 1.5 the centre lands on 0.6, so sx is
      // 0.2.
      if (pk.px >= 0.0f && pk.py >= 0.0f) {
        sx = (pk.px + (ox - pk.px) * rx) - ox;
        sy = (pk.py + (oy - pk.py) * ry) - oy;
        qx = pk.px + (qx - pk.px) * rx;
        qy = pk.py + (qy - pk.py) * ry;
      } else {
        // One negative coordinate is enough to bring both axes here. The group's centre moves to
        // the negated pivot while the object scales about that centre: px -0.5, qx 0.3, ox 0.4 and
        // rx 2 give sx 0.3, putting the object at 0.7.
        sx = (-pk.px - qx) + (((ox - qx) * rx + qx) - ox);
        sy = (-pk.py - qy) + (((oy - qy) * ry + qy) - oy);
        qx = -pk.px;
        qy = -pk.py;
      }
      ox += sx;
      oy += sy;
      MFloat *key = KfKey(rec, i, k);
      const MFloat *prev = KfKey(rec, i, k - 1);
      KfScreenShift(rec, o->hObject, obj.cam, sx, sy, key + 6);
      // Adding the previous key's sum needs the keys filled in ascending order.
      for (int a = 0; a < 3; ++a) key[6 + a] += prev[6 + a];
      KfScreenScale(obj.cam.afRight, obj.cam.afUp, Fx, Fy, key);
    }
  }
  return MERR_NONE;
}

// With a frame count of 0 nothing is generated or cleared: the getters answer from what the
// record holds.
template <typename Call>
MRESULT KeepWithoutFrames(MHandle hGen, Call call) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || rec->lFrameCount != 0) return call();
  const MInt32 flag = rec->lGenerated;
  // The flag is raised only for the length of the call and then put back, so a later call with
  // frames sees the true state.
  rec->lGenerated = 1;
  const MRESULT r = call();
  rec->lGenerated = flag;
  return r;
}

MRESULT s_QVPV_GetListCount(MHandle h, MInt32 *p) {
  return KeepWithoutFrames(h, [&] { return animgen_slots::GetListCount<s_QVPV_Process>(h, p); });
}
MRESULT s_QVPV_GetKeyframeCount(MHandle h, MInt32 *p, MInt32 i) {
  return KeepWithoutFrames(
      h, [&] { return animgen_slots::GetKeyframeCount<s_QVPV_Process>(h, p, i); });
}
MRESULT s_QVPV_GetKeyframe(MHandle h, MFloat *p, MInt32 i) {
  return KeepWithoutFrames(h, [&] { return animgen_slots::GetKeyframe<s_QVPV_Process>(h, p, i); });
}
MRESULT s_QVPV_GetMatrixList(MHandle h, AnimGenMatrixList **p, MInt32 i) {
  return KeepWithoutFrames(h,
                           [&] { return animgen_slots::GetMatrixList<s_QVPV_Process>(h, p, i); });
}
MRESULT s_QVPV_Get3DAnimation(MHandle h, AnimGen3DAnimation **p) {
  return KeepWithoutFrames(h, [&] { return animgen_slots::Get3DAnimation<s_QVPV_Process>(h, p); });
}

MVoid VQVPV_InitInterface(AnimGenerator *t) {
  // Runs first, so that the assignments below replace the getters in a table already filled.
  VQVAG_InitInterface<ANIMGEN_CLASS_ZOOMQVPV, s_QVPV_Process, AnimGenSetZoomPointProp>(t);
  t->Get3DMatrixListCount = s_QVPV_GetListCount;
  t->Get3DMatrixListKeyframeCount = s_QVPV_GetKeyframeCount;
  t->Get3DMatrixListKeyframe = s_QVPV_GetKeyframe;
  t->Get3DMatrixList = s_QVPV_GetMatrixList;
  t->Get3DAnimation = s_QVPV_Get3DAnimation;
}

}  // namespace

MRESULT ANIMGEN_CreateZoomQVPV(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VQVPV_InitInterface);
}
