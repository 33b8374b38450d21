// Particle generator (0xFE1000): a holder of settings. It takes the common properties and three
// particle words (21 setting, 22 viewport width, 23 viewport height), binds no objects and
// generates nothing. The engine sets 2, 22 and 23 before Init, so Init keeps them.
#include "animgen/animgen_base.h"
#include "qvui/qvmem.h"

namespace {

// Properties 21 (setting), 22 (viewport width) and 23 (viewport height), in this order.
constexpr MDWord kPropSetting = 21;
// s_PARTICLE_SetProp turns a property id into an index by subtracting kPropSetting, so the three
// ids must stay consecutive and match the order of alParticle.
constexpr MDWord kPropViewHeight = 23;

MRESULT s_PARTICLE_Init(MHandle hGen, const AnimGenInitInfo *) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  // Slot 0 is property 21, so a setting stored before Init is dropped here, while slots 1 and 2
  // keep the viewport size.
  rec->cls.alParticle[0] = 0;
  return MERR_NONE;
}

MRESULT s_PARTICLE_Destroy(MHandle hGen) {
  if (!hGen) return MERR_INVALID_PARAM;
  AnimGenFreeObject(hGen);
  return MERR_NONE;
}

MRESULT s_PARTICLE_SetProp(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  // The common handler goes first, and only MERR_UNSUPPORTED lets the id through to the particle
  // words; a success or any other error ends the call.
  const MRESULT r = QVAG_SetProp(rec, dwPropID, pValue, dwSize);
  if (r != MERR_UNSUPPORTED) return r;
  // Other ids are accepted and ignored before the value is checked, so even a null value gives
  // MERR_NONE for them.
  if (dwPropID < kPropSetting || dwPropID > kPropViewHeight) return MERR_NONE;
  if (!pValue || dwSize != sizeof(MInt32)) return MERR_INVALID_PARAM;
  // Property 22, for example, lands in alParticle[22 - 21], which is slot 1.
  MMemCpy(&rec->cls.alParticle[dwPropID - kPropSetting], pValue, sizeof(MInt32));
  return MERR_NONE;
}

// Success leaves the out pointer unwritten, so a caller must set it beforehand if it reads it
// afterwards.
MRESULT s_PARTICLE_Get3DAnimation(MHandle hGen, AnimGen3DAnimation **) {
  return hGen ? MERR_NONE : MERR_INVALID_PARAM;
}

MRESULT s_PARTICLE_AddObj(MHandle, MHandle, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_DeleteObj(MHandle, MHandle) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_RemoveAllObj(MHandle) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_GetListCount(MHandle, MInt32 *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_GetKeyframeCount(MHandle, MInt32 *, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_GetKeyframe(MHandle, MFloat *, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_GetMatrixList(MHandle, AnimGenMatrixList **, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_PARTICLE_NoKeyframes(AnimGenRecord *) {
  return MERR_UNSUPPORTED;
}

MRESULT s_PARTICLE_NoClassProp(AnimGenRecord *, MDWord, MVoid *, MDWord) {
  return MERR_NONE;
}

MVoid VPARTICLE_InitInterface(AnimGenerator *t) {
  // This runs before the assignments below, because they must have the last word on the entries
  // this class replaces.
  VQVAG_InitInterface<ANIMGEN_CLASS_PARTICLE, s_PARTICLE_NoKeyframes, s_PARTICLE_NoClassProp>(t);
  t->Init = s_PARTICLE_Init;
  t->Destroy = s_PARTICLE_Destroy;
  t->AddObj = s_PARTICLE_AddObj;
  t->DeleteObj = s_PARTICLE_DeleteObj;
  t->RemoveAllObj = s_PARTICLE_RemoveAllObj;
  t->SetProp = s_PARTICLE_SetProp;
  t->Get3DMatrixListCount = s_PARTICLE_GetListCount;
  t->Get3DMatrixListKeyframeCount = s_PARTICLE_GetKeyframeCount;
  t->Get3DMatrixListKeyframe = s_PARTICLE_GetKeyframe;
  t->Get3DMatrixList = s_PARTICLE_GetMatrixList;
  t->Get3DAnimation = s_PARTICLE_Get3DAnimation;
}

}  // namespace

MRESULT ANIMGEN_CreateParticle(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VPARTICLE_InitInterface);
}
