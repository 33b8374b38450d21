// Second rotate generator (0xFE1002): spins every bound object in the screen plane, about the
// camera's view direction, through a point given as fractions of the render screen (property 32)
// and carried to each object's own mean depth. The total angle (property 10) is spread over one
// key a degree, no more than one a frame. Keys are relative to the object's own transform: scale
// ratios, angle and translation differences.
#include "animgen/animgen_pose.h"

namespace {

constexpr MDWord kPropAngle = 10;
constexpr MDWord kPropCentre = 32;
constexpr MInt32 kViewAxis = 3;

MRESULT s_ROTATE_Process(AnimGenRecord *rec) {
  const MInt32 count = QVAG_GetObjCount(rec);
  if (count <= 0) return MERR_NONE;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_ROTATE2, count);
  if (r != MERR_NONE) return r;
  MInt32 n = 0;
  if ((r = KfAngleKeys(rec, &n)) != MERR_NONE) return r;
  const MFloat angle = rec->fAngle;
  const MFloat x = rec->cls.afTurnCentre[0], y = rec->cls.afTurnCentre[1];
  MInt32 i = 0;
  for (const AnimGenObjNode *node = rec->pObjList; node; node = node->pNext, ++i) {
    if ((r = KfSpreadList(rec, i, node->hObject, n)) != MERR_NONE) return r;
    KfObject o;
    if ((r = KfLoadObject(rec, node->hObject, &o)) != MERR_NONE) return r;
    MFloat pivot[3], axis[3];
    KfPointAtDepth(o.cam, KfMeanDepth(o, o.world), x, y, pivot);
    KfAxis(kViewAxis, o.cam, axis);
    S3DMOTIONDATA prev = o.worldMotion;
    for (MInt32 j = 0; j < n; ++j) {
      const MFloat a = static_cast<MFloat>(j) * angle / static_cast<MFloat>(n - 1);
      Matrix_16 R, M;
      KfTurn(true, a, axis, pivot, &R);
      Matrix_Multiply(&M, &R, &o.world);
      KfTurnKey(M, o.worldMotion, false, &prev, KfKey(rec, i, j));
    }
  }
  return MERR_NONE;
}

MRESULT s_ROTATE_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  switch (id) {
    case kPropAngle:
      return KfSetFloat(rec, &rec->fAngle, value, size);
    case kPropCentre:
      // The centre rebuilds the keys even when it is the one stored.
      if (!KfReadFloats(value, size, rec->cls.afTurnCentre, 2)) return MERR_INVALID_PARAM;
      rec->lGenerated = 0;
      return MERR_NONE;
    default:
      return MERR_NONE;
  }
}

MVoid VROTATE_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_ROTATE2, s_ROTATE_Process, s_ROTATE_SetClassProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateROTATE(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VROTATE_InitInterface);
}
