// Shared base of the animation generators: the keyframe generator record, the generator
// object, the create pattern of the factories, the shared slots and lazy generation.
//
// A class adds one factory and its slots: it fills the shared keyframe slots with
// VQVAG_InitInterface<classID, build, classSetProp>(table), overrides what it does differently,
// and creates its object with AnimGenCreateKeyframe. Its entry in the class table of
// ANIMGEN_CreateComponent (animgen_base.cpp) makes it reachable by class ID.
#ifndef QVUI_ANIMGEN_ANIMGEN_BASE_H
#define QVUI_ANIMGEN_ANIMGEN_BASE_H

#include <stddef.h>
#include <stdint.h>

#include "animgen/animgen_types.h"
#include "qvui/qvanimgen.h"
#include "qvui/qverror.h"
#include "qvui/qvtypes.h"

// One bound object; the list keeps the order of addition and each object at most once.
typedef struct _tag_AnimGenObjNode {
  MHandle hObject;
  MInt32 lBind;  // per-object direction of the move generators; 0 for the others
  struct _tag_AnimGenObjNode *pNext;
} AnimGenObjNode;

// The bend deformer's result of GetNewVertex.
typedef struct _tag_AnimGenVertexResult {
  MUInt16 wDataType;       // 0x1406, 32-bit floats
  MInt32 lComponentCount;  // position components per vertex
  MInt32 lStride;          // bytes per vertex
  MVoid *pData;            // vertex count x stride bytes, heap, owned by the generator
} AnimGenVertexResult;

// A point reference of the transform generators {type, x, y}: type 1 the screen point (x, y),
// 2 the fractions (x, y) of the bound objects' combined projected bounds, 3 the same of each
// object's own bounds; any other type keeps the point as it stands.
typedef struct _tag_AnimGenPointRef {
  MInt32 lType;
  MFloat fX;
  MFloat fY;
} AnimGenPointRef;

// One step of the multi-step transform: its scale centre and factors, its rotation centre,
// angle and axis.
typedef struct _tag_AnimGenScaleStep {
  AnimGenPointRef centre;
  MFloat fFx;
  MFloat fFy;
} AnimGenScaleStep;
typedef struct _tag_AnimGenRotateStep {
  AnimGenPointRef centre;
  MFloat fAngle;
  MInt32 lAxis;
} AnimGenRotateStep;

// Per-class values of the keyframe generators. QVAG_Init zeroes it except for the zoom
// classes' centre and factors (kept across Init) and sets the transform scale factors to 1.0.
// The multi-step steps and the shake's rest positions are heap blocks that their classes free
// before Init and on Destroy.
typedef struct _tag_AnimGenClassArea {
  MFloat afZoomCentre[2];            // property 30 of 0xFE1001, 0xFE1003, 0xFE1005
  MFloat afZoomFactor[2];            // property 31 of the same classes
  MFloat afScaleFactor[2];           // property 31 of the transform generators, 1.0 after Init
  AnimGenVertexResult vertexResult;  // bend deformer
  MByte abBendParam[48];             // bend deformer, property 33
  MInt32 alParticle[3];              // particles: properties 21, 22 and 23
  MInt32 lRefPointType;              // rotate, property 36: stored, not read
  MFloat afRefPoint[2];
  MFloat afTurnCentre[2];       // second rotate, property 32
  AnimGenPointRef scaleCentre;  // transform, property 35
  AnimGenPointRef moveTarget;   // transform, property 34
  AnimGenPointRef turnCentre;   // transform, property 36
  MInt32 alMoveMode[2];         // transform, property 37: per direction 1 by, 2 to
  MFloat afMove[2];
  MFloat fTurnAngle;  // transform, property 10
  MInt32 lTurnAxis;   // transform, property 8
  MFloat fTurnTilt;   // transform, property 45
  MInt32 lStepCount;  // multi-step, property 38
  MInt32 *plStepEnds;
  AnimGenScaleStep *pScaleSteps;
  AnimGenRotateStep *pRotateSteps;
  MHandle hRestObject;  // shake: the object and mesh whose positions were saved
  const MVoid *pRestMesh;
  MInt32 lRestCount;        // saved vertices
  MFloat *pfRestPositions;  // three floats per vertex
} AnimGenClassArea;

// The keyframe generator's record, item 3 of the generator object.
struct _tag_AnimGenRecord {
  MInt32 lFrameCount;   // property 3
  MInt32 lKeySetting;   // property 6, the last word of the generated animation
  MInt32 lGenerated;    // 1 while the generated data matches the settings
  MFloat fAspect;       // property 2, width over height of the view
  MHandle hRefObject;   // class property 4
  MInt32 lDirection;    // class property 5
  MInt32 lFade;         // class property 7
  MInt32 lZoomSetting;  // class property 14
  MInt32 lAxis;         // class property 8
  MInt32 lCentre;       // class property 9
  MFloat fAngle;        // class property 10
  MFloat fAngle2;       // class property 45
  MInt32 alLatticeSize[3];
  MInt32 alSplineOrder[3];
  AnimGenInitInfo info;  // property 1 replaces the engine handle
  AnimGenObjNode *pObjList;
  AnimGen3DAnimation anim;
  AnimGenClassArea cls;
};

// The keyframe generator object: one block from the component memory context.
typedef struct _tag_AnimGenKeyframeObject {
  const AnimGenerator *pVTable;  // points at vtable below
  MHandle hQvcm;
  AnimGenRecord rec;
  AnimGenerator vtable;
} AnimGenKeyframeObject;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AnimGenInitInfo) == 44, "AnimGenInitInfo is eleven words");
static_assert(sizeof(AnimGenerator) == 26 * 4, "AnimGenerator has 26 slots");
static_assert(sizeof(AnimGenObjNode) == 12, "AnimGenObjNode is three words");
static_assert(sizeof(AnimGen3DAnimation) == 24, "AnimGen3DAnimation is six words");
static_assert(sizeof(AnimGenMatrixList) == 36, "AnimGenMatrixList is nine words");
static_assert(sizeof(AnimGenProjRect) == 16, "AnimGenProjRect is four f32");
static_assert(sizeof(AnimGenCameraInfo) == 27 * 4, "AnimGenCameraInfo is 27 words");
static_assert(sizeof(AnimGenMoveInfo) == 19 * 4, "AnimGenMoveInfo is 19 f32");
static_assert(offsetof(AnimGenRecord, info) == 18 * 4, "engine words follow the settings");
#endif
static_assert(offsetof(AnimGenKeyframeObject, pVTable) == 0, "word 0 is the table");
static_assert(offsetof(AnimGenKeyframeObject, hQvcm) == sizeof(MVoid *), "word 1 the manager");

// The target handles of a generated list. The track record keeps the targets behind a
// pointer to 32-bit words; generated lists hold pointer-sized engine handles there.
inline MHandle *AnimGenListTargets(const AnimGenMatrixList *list) {
  return reinterpret_cast<MHandle *>(list->plTargets);
}

// ---- object creation ------------------------------------------------------------------------
// The memory context components allocate in: global data 0x80000001, the heap when absent.
MMemContext AnimGenMemContext(MHandle hQvcm);
// Allocates a zeroed block of `size` bytes from the component memory context and stores the
// manager in its second word; 2 for a null argument, 4 no memory.
MRESULT AnimGenAllocObject(MHandle hQvcm, MDWord size, MVoid **ppObj);
// Frees an object made by AnimGenAllocObject, in the context read through its manager.
MVoid AnimGenFreeObject(MVoid *obj);
// The factory pattern of a keyframe class: allocates the object, lets fillSlots fill the
// table, points word 0 at it and stores the object through ppGen.
MRESULT AnimGenCreateKeyframe(MHandle hQvcm, MVoid **ppGen, MVoid (*fillSlots)(AnimGenerator *));

inline AnimGenRecord *AnimGenRecordOf(MHandle hGen) {
  return hGen ? &static_cast<AnimGenKeyframeObject *>(hGen)->rec : nullptr;
}

// ---- generation helpers ---------------------------------------------------------------------
// Lazy generation: 0 at once while the flag is set; otherwise clears the old result, runs
// build and sets the flag on success. A failed build is cleared and its code returned with the
// flag still clear, so that the next call tries again.
MRESULT AnimGenGenerate(AnimGenRecord *rec, MRESULT (*build)(AnimGenRecord *));
// Fills the generated animation's header (class ID, list count, start 0, end frame count - 1,
// key setting) and allocates its zeroed list array; 4 no memory.
MRESULT AnimGenAllocAnimation(AnimGenRecord *rec, MDWord classID, MInt32 listCount);
// Fills one list and allocates its zeroed arrays from the heap: targetCount handles, keyCount
// frame numbers and keyCount x floatsPerKey values; 2 for negative counts, 4 no memory.
MRESULT AnimGenAllocList(AnimGenMatrixList *list, MInt32 number, MInt32 kind, MInt32 targetCount,
                         MInt32 keyCount, MInt32 floatsPerKey);
// Mean depth of the mesh's vertices (placed by world) along the unit view direction from the
// eye; the target distance when the mesh has none or their mean lies at the eye's plane.
MFloat AnimGenMeanDepth(const MAnimMesh *mesh, const Matrix_16 *world, const MFloat *eye,
                        const MFloat *view, MFloat targetDistance);
// The fade list: number, kind 3, one float per keyframe, the distinct material IDs of the bound
// objects as targets, keyCount keyframes with the given frames and values; 4 no memory.
MRESULT AnimGenBuildFadeList(AnimGenRecord *rec, AnimGenMatrixList *list, MInt32 number,
                             MInt32 keyCount, const MInt32 *frames, const MFloat *values);

// ---- shared slots of the keyframe classes -----------------------------------------------------
MRESULT s_QVAG_Init(MHandle hGen, const AnimGenInitInfo *pInfo);
MRESULT s_QVAG_Destroy(MHandle hGen);
MRESULT s_QVAG_GetVersionInfo(MHandle hGen, MVoid *pInfo);
MRESULT s_QVAG_AddObj(MHandle hGen, MHandle hObject, MInt32 lBind);
MRESULT s_QVAG_DeleteObj(MHandle hGen, MHandle hObject);
MRESULT s_QVAG_RemoveAllObj(MHandle hGen);
MRESULT s_QVAG_GetNewTextureCount(MHandle hGen, MInt32 *plCount);
MRESULT s_QVAG_GetNewTexture(MHandle hGen, MInt32 lIndex, MHandle *phTexture);
MRESULT s_QVAG_GetProp(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
MRESULT s_QVAG_SetCallback(MHandle hGen, MVoid *pfnCallback, MVoid *pUserData);
MRESULT s_QVAG_GetNewObjCount(MHandle hGen, MInt32 *plCount);
MRESULT s_QVAG_GetNewObj(MHandle hGen, MInt32 lIndex, MHandle *phObject);

// A class's own properties, called by the shared SetProp for IDs the common ones do not know.
typedef MRESULT (*AnimGenClassSetProp)(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size);
// A class's generation routine: builds rec->anim from the settings and the bound objects.
typedef MRESULT (*AnimGenBuild)(AnimGenRecord *rec);

namespace animgen_slots {

template <MDWord kClassID>
MRESULT GetTypeID(MHandle hGen, MDWord *pdwClassID) {
  if (!hGen || !pdwClassID) return MERR_INVALID_PARAM;
  *pdwClassID = kClassID;
  return MERR_NONE;
}

// The keyframe SetProp pattern: the common properties first (a wrong size or a null value
// is reported as 2), then the class's own.
template <AnimGenClassSetProp kClassProp>
MRESULT SetProp(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  const MRESULT common = QVAG_SetProp(rec, dwPropID, pValue, dwSize);
  if (common != MERR_UNSUPPORTED) return common;
  return kClassProp(rec, dwPropID, pValue, dwSize);
}

template <AnimGenBuild kBuild>
MRESULT GetListCount(MHandle hGen, MInt32 *plCount) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || !plCount) return MERR_INVALID_PARAM;
  const MRESULT r = AnimGenGenerate(rec, kBuild);
  if (r != MERR_NONE) return r;
  *plCount = rec->anim.lListCount;
  return MERR_NONE;
}

// Generates, then looks the list up; null when the index is not below the list count.
template <AnimGenBuild kBuild>
MRESULT GeneratedList(MHandle hGen, MInt32 lIndex, AnimGenMatrixList **ppList) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  const MRESULT r = AnimGenGenerate(rec, kBuild);
  if (r != MERR_NONE) return r;
  if (lIndex < 0 || lIndex >= rec->anim.lListCount || !rec->anim.pLists) return MERR_INVALID_PARAM;
  *ppList = &rec->anim.pLists[lIndex];
  return MERR_NONE;
}

template <AnimGenBuild kBuild>
MRESULT GetKeyframeCount(MHandle hGen, MInt32 *plCount, MInt32 lIndex) {
  if (!hGen || !plCount) return MERR_INVALID_PARAM;
  AnimGenMatrixList *list = nullptr;
  const MRESULT r = GeneratedList<kBuild>(hGen, lIndex, &list);
  if (r != MERR_NONE) return r;
  *plCount = list->lKeyCount;
  return MERR_NONE;
}

template <AnimGenBuild kBuild>
MRESULT GetKeyframe(MHandle hGen, MFloat *pfValues, MInt32 lIndex) {
  if (!hGen || !pfValues) return MERR_INVALID_PARAM;
  AnimGenMatrixList *list = nullptr;
  const MRESULT r = GeneratedList<kBuild>(hGen, lIndex, &list);
  if (r != MERR_NONE) return r;
  if (list->pfKeyValues && list->lKeyCount > 0 && list->lFloatsPerKey > 0) {
    const size_t n =
        static_cast<size_t>(list->lKeyCount) * static_cast<size_t>(list->lFloatsPerKey);
    for (size_t i = 0; i < n; ++i) pfValues[i] = list->pfKeyValues[i];
  }
  return MERR_NONE;
}

template <AnimGenBuild kBuild>
MRESULT GetMatrixList(MHandle hGen, AnimGenMatrixList **ppList, MInt32 lIndex) {
  if (!hGen || !ppList) return MERR_INVALID_PARAM;
  return GeneratedList<kBuild>(hGen, lIndex, ppList);
}

template <AnimGenBuild kBuild>
MRESULT Get3DAnimation(MHandle hGen, AnimGen3DAnimation **ppAnimation) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || !ppAnimation) return MERR_INVALID_PARAM;
  const MRESULT r = AnimGenGenerate(rec, kBuild);
  if (r != MERR_NONE) return r;
  *ppAnimation = &rec->anim;
  return MERR_NONE;
}

}  // namespace animgen_slots

// Fills the slots every keyframe class shares (0 to 18); 19 to 25 stay as they are (null).
template <MDWord kClassID, AnimGenBuild kBuild, AnimGenClassSetProp kClassProp>
MVoid VQVAG_InitInterface(AnimGenerator *t) {
  t->Init = s_QVAG_Init;
  t->Destroy = s_QVAG_Destroy;
  t->GetTypeID = animgen_slots::GetTypeID<kClassID>;
  t->GetVersionInfo = s_QVAG_GetVersionInfo;
  t->AddObj = s_QVAG_AddObj;
  t->DeleteObj = s_QVAG_DeleteObj;
  t->RemoveAllObj = s_QVAG_RemoveAllObj;
  t->GetNewTextureCount = s_QVAG_GetNewTextureCount;
  t->GetNewTexture = s_QVAG_GetNewTexture;
  t->SetProp = animgen_slots::SetProp<kClassProp>;
  t->GetProp = s_QVAG_GetProp;
  t->SetCallback = s_QVAG_SetCallback;
  t->GetNewObjCount = s_QVAG_GetNewObjCount;
  t->Get3DMatrixListCount = animgen_slots::GetListCount<kBuild>;
  t->Get3DMatrixListKeyframeCount = animgen_slots::GetKeyframeCount<kBuild>;
  t->Get3DMatrixListKeyframe = animgen_slots::GetKeyframe<kBuild>;
  t->Get3DMatrixList = animgen_slots::GetMatrixList<kBuild>;
  t->Get3DAnimation = animgen_slots::Get3DAnimation<kBuild>;
  t->GetNewObj = s_QVAG_GetNewObj;
}

#endif
