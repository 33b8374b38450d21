// Generator base: the class switch, the factory pattern, the keyframe record operations
// (defaults, common properties, object list, generated data) and the shared slots.
#include "animgen/animgen_base.h"

#include "qvui/qvcm.h"
#include "qvui/qvmem.h"

namespace {

// The generator classes built so far, by class ID. A class that is not built yet has no entry,
// so ANIMGEN_CreateComponent answers for it as for an unknown ID.
struct AnimGenClassEntry {
  // Class ID compared for equality with the requested one. The end entry also holds 0 here, so the
  // lookup relies on create to tell a usable entry from the end.
  MDWord dwClassID;
  QVCM_CreateFunc create;
};

// ANIMGEN_CreateComponent scans the whole array, so the last entry does not stop the loop. Its
// null create keeps a request for class ID 0 from matching and calling through a null pointer.
const AnimGenClassEntry kAnimGenClasses[] = {
    {ANIMGEN_CLASS_MOVE_OUT, ANIMGEN_CreateMO},
    {ANIMGEN_CLASS_MOVE_IN, ANIMGEN_CreateMI},
    {ANIMGEN_CLASS_ZOOM_OUT, ANIMGEN_CreateZO},
    {ANIMGEN_CLASS_ZOOM_IN, ANIMGEN_CreateZI},
    {ANIMGEN_CLASS_ROTATE, ANIMGEN_CreateRT},
    {ANIMGEN_CLASS_FLY_OUT, ANIMGEN_CreateZO_EX},
    {ANIMGEN_CLASS_FLY_IN, ANIMGEN_CreateZI_EX},
    {ANIMGEN_CLASS_HIT, ANIMGEN_CreateHT},
    {ANIMGEN_CLASS_SHAKE, ANIMGEN_CreateSK},
    {ANIMGEN_CLASS_PARTICLE, ANIMGEN_CreateParticle},
    {ANIMGEN_CLASS_ZOOM, ANIMGEN_CreateZOOM},
    {ANIMGEN_CLASS_ROTATE2, ANIMGEN_CreateROTATE},
    {ANIMGEN_CLASS_ZOOMEX, ANIMGEN_CreateZOOMEX},
    {ANIMGEN_CLASS_ZOOMQVPV, ANIMGEN_CreateZoomQVPV},
    {ANIMGEN_CLASS_DEFORMER_BEND, ANIMGEN_CreateDeformerBend},
    {ANIMGEN_CLASS_TRANSFORM, ANIMGEN_CreateTransform},
    {ANIMGEN_CLASS_TRANSFORM_EX, ANIMGEN_CreateTransformEx},
    {ANIMGEN_CLASS_IMAGE_TENSILE, ANIMGEN_CreateImageTensile},
    {ANIMGEN_CLASS_IMAGE_TURNPAGE, ANIMGEN_CreateImageTurnpage},
    {ANIMGEN_CLASS_IMAGE_CUBE, ANIMGEN_CreateImageCube},
    {ANIMGEN_CLASS_IMAGE_MOVE, ANIMGEN_CreateImageMove},
    {0, nullptr},  // end of the table
};

// Frees the nodes only. The bound objects belong to the engine side and are not touched, and
// lGenerated is left to the caller.
MVoid FreeObjList(AnimGenRecord *rec) {
  AnimGenObjNode *node = rec->pObjList;
  while (node) {
    // The link is read before the node is freed, because the node's memory may not be read
    // afterwards.
    AnimGenObjNode *next = node->pNext;
    MMemFree(nullptr, node);
    node = next;
  }
  rec->pObjList = nullptr;
}

// Compares handles by value and returns a writable node even from a const record, which lets
// QVAG_SetObjBind change the bind value in place.
AnimGenObjNode *FindObj(const AnimGenRecord *rec, MHandle hObject) {
  for (AnimGenObjNode *n = rec->pObjList; n; n = n->pNext)
    if (n->hObject == hObject) return n;
  return nullptr;
}

// Appends a node {object, bind}; false when it cannot be allocated.
bool AppendObj(AnimGenRecord *rec, MHandle hObject, MInt32 lBind) {
  // Nothing here looks for duplicates. QVAG_AddObj and QVAG_AddObjOld call FindObj first, and that
  // keeps each object in the list at most once.
  AnimGenObjNode *node = static_cast<AnimGenObjNode *>(MMemAlloc(nullptr, sizeof(AnimGenObjNode)));
  if (!node) return false;
  node->hObject = hObject;
  node->lBind = lBind;
  node->pNext = nullptr;
  // tail points at a link rather than at a node, so an empty list needs no special case: the loop
  // ends at once and the new node goes into pObjList itself.
  AnimGenObjNode **tail = &rec->pObjList;
  while (*tail) tail = &(*tail)->pNext;
  *tail = node;
  return true;
}

// Walking off the end gives null. With two nodes and index 2, n advances twice and ends as null,
// so both lookups by index share one range check.
const AnimGenObjNode *NodeAt(const AnimGenRecord *rec, MInt32 lIndex) {
  if (!rec || lIndex < 0) return nullptr;
  const AnimGenObjNode *n = rec->pObjList;
  for (MInt32 i = 0; n && i < lIndex; ++i) n = n->pNext;
  return n;
}

// Byte size of count elements of elemSize, or 0 when it does not fit an allocation size.
MDWord ArrayBytes(MInt32 count, size_t elemSize) {
  // The product is formed in 64 bits so that it cannot wrap at 32. For example 0x20000000 elements
  // of 4 bytes make 0x80000000, which is above the limit and gives 0.
  const MUInt64 bytes = static_cast<MUInt64>(count) * elemSize;
  return bytes > 0x7FFFFFFFu ? 0 : static_cast<MDWord>(bytes);
}

// A zeroed heap array; a count of 0 gives null (and success).
bool AllocZeroed(MInt32 count, size_t elemSize, MVoid **out) {
  *out = nullptr;
  // Callers must judge success by the return value and not by the pointer, since an empty array is
  // a valid result with a null pointer.
  if (count <= 0) return true;
  const MDWord bytes = ArrayBytes(count, elemSize);
  // count is positive here, so 0 bytes can only mean that the size did not fit.
  if (bytes == 0) return false;
  *out = MMemAlloc(nullptr, bytes);
  if (!*out) return false;
  MMemSet(*out, 0, bytes);
  return true;
}

}  // namespace

// ---- class switch and factories -------------------------------------------------------------

MRESULT ANIMGEN_CreateComponent(MHandle hQvcm, MDWord dwClassID, MVoid **ppGen) {
  if (!hQvcm || !ppGen) return MERR_INVALID_PARAM;
  // An ID without an entry falls through to MERR_NONE and *ppGen is not written. A caller has to
  // set its pointer to null beforehand and test it afterwards, because the code alone does not
  // tell whether an object was made.
  for (const AnimGenClassEntry &e : kAnimGenClasses) {
    if (e.create && e.dwClassID == dwClassID) return e.create(hQvcm, ppGen);
  }
  return MERR_NONE;
}

MMemContext AnimGenMemContext(MHandle hQvcm) {
  // Starts as null so that a lookup that stores nothing yields the null context, the one used in
  // this code for plain heap blocks.
  MMemContext ctx = nullptr;
  if (hQvcm) QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_MEMCONTEXT, &ctx, QVCM_GLOBAL_PTR_SIZE);
  return ctx;
}

// The size must cover at least the component header, because the manager handle is written into it
// below.
MRESULT AnimGenAllocObject(MHandle hQvcm, MDWord size, MVoid **ppObj) {
  if (!hQvcm || !ppObj || size < sizeof(QVCMComponent)) return MERR_INVALID_PARAM;
  MVoid *obj = MMemAlloc(AnimGenMemContext(hQvcm), size);
  if (!obj) return MERR_NO_MEMORY;
  MMemSet(obj, 0, size);
  // AnimGenFreeObject has nothing but the object to work from, so the manager must be kept in it
  // to find the memory context again.
  static_cast<QVCMComponent *>(obj)->hQvcm = hQvcm;
  *ppObj = obj;
  return MERR_NONE;
}

MVoid AnimGenFreeObject(MVoid *obj) {
  if (!obj) return;
  // The context is looked up again at this point, not remembered from creation. The manager must
  // therefore still exist, and its memory context must be the one the object was allocated from.
  MMemFree(AnimGenMemContext(static_cast<QVCMComponent *>(obj)->hQvcm), obj);
}

MRESULT AnimGenCreateKeyframe(MHandle hQvcm, MVoid **ppGen, MVoid (*fillSlots)(AnimGenerator *)) {
  if (!hQvcm || !ppGen || !fillSlots) return MERR_INVALID_PARAM;
  MVoid *p = nullptr;
  const MRESULT r = AnimGenAllocObject(hQvcm, sizeof(AnimGenKeyframeObject), &p);
  if (r != MERR_NONE) return r;
  AnimGenKeyframeObject *obj = static_cast<AnimGenKeyframeObject *>(p);
  // Slots that fillSlots does not write stay null, because the whole block was zeroed on
  // allocation.
  fillSlots(&obj->vtable);
  // The object points into itself, so it must not be moved or copied as raw bytes: the copy would
  // still use the table of the first object.
  obj->pVTable = &obj->vtable;
  *ppGen = obj;
  return MERR_NONE;
}

// ---- record operations ----------------------------------------------------------------------

MRESULT QVAG_Init(AnimGenRecord *pRec, const AnimGenInitInfo *pInfo) {
  if (!pRec || !pInfo) return MERR_INVALID_PARAM;
  // A record that is initialised again releases what it holds instead of dropping it.
  QVAG_ClearGenInfo(pRec);
  // The flag is not cleared by this call; the assignment to lGenerated below does that for the
  // lists and the objects together.
  FreeObjList(pRec);

  pRec->lFrameCount = 100;
  pRec->lKeySetting = 20;
  pRec->lGenerated = 0;
  pRec->fAspect = 1.5f;
  pRec->hRefObject = nullptr;
  pRec->lDirection = 1;
  pRec->lFade = 0;
  pRec->lZoomSetting = 1;
  pRec->lAxis = 1;
  pRec->lCentre = 1;
  pRec->fAngle = 360.0f;
  pRec->fAngle2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    pRec->alLatticeSize[i] = 5;
    pRec->alSplineOrder[i] = 4;
  }
  // The structure is copied, so pInfo itself may go away after the call. The engine handle and
  // functions it names are still used during generation.
  pRec->info = *pInfo;
  pRec->anim = AnimGen3DAnimation{};

  // The zoom classes' centre and factors survive Init; everything else of the class area
  // starts over.
  AnimGenClassArea cls{};
  for (int i = 0; i < 2; ++i) {
    cls.afZoomCentre[i] = pRec->cls.afZoomCentre[i];
    cls.afZoomFactor[i] = pRec->cls.afZoomFactor[i];
    cls.afScaleFactor[i] = 1.0f;
  }
  // This also overwrites the pointers to the step arrays and the rest positions. QVAG_ClearGenInfo
  // frees only the vertex result, so a class that owns those blocks has to free them before it
  // calls Init.
  pRec->cls = cls;
  return MERR_NONE;
}

MRESULT QVAG_SetProp(AnimGenRecord *pRec, MDWord dwPropID, MVoid *pValue, MDWord dwSize) {
  if (!pRec) return MERR_INVALID_PARAM;
  // The ID is tested before size and value, so an ID that is not common gives MERR_UNSUPPORTED
  // whatever else was passed. The shared SetProp slot hands a property to the class on exactly
  // this code.
  if (dwPropID != 1 && dwPropID != 2 && dwPropID != 3 && dwPropID != 6) return MERR_UNSUPPORTED;
  if (dwSize != 4) return MERR_INVALID_PARAM;
  if (!pValue) return MERR_INVALID_PARAM;
  if (dwPropID == 1) {
    // The engine passes its handle in place of a pointer to a value.
    pRec->info.hEngine = pValue;
    // Cleared without comparing, so setting the same engine handle again also forces a new build.
    pRec->lGenerated = 0;
    return MERR_NONE;
  }
  if (dwPropID == 2) {
    MFloat f;
    MMemCpy(&f, pValue, sizeof(f));
    // An equal value keeps the generated data. A NaN compares unequal to everything, so passing
    // one stores it and clears the flag on each call.
    if (f != pRec->fAspect) {
      pRec->fAspect = f;
      pRec->lGenerated = 0;
    }
    return MERR_NONE;
  }
  MInt32 v;
  MMemCpy(&v, pValue, sizeof(v));
  MInt32 *field = dwPropID == 3 ? &pRec->lFrameCount : &pRec->lKeySetting;
  if (v != *field) {
    *field = v;
    pRec->lGenerated = 0;
  }
  return MERR_NONE;
}

MRESULT QVAG_AddObj(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind) {
  if (!pRec || !hObject) return MERR_INVALID_PARAM;
  // Cleared before the duplicate check and the allocation, so adding a bound object again, or
  // running out of memory, also leads to a new build. QVAG_AddObjOld differs in keeping the flag
  // for a bound object.
  pRec->lGenerated = 0;
  // The stored bind value stays as it was; changing it takes QVAG_SetObjBind.
  if (FindObj(pRec, hObject)) return MERR_NONE;
  return AppendObj(pRec, hObject, lBind) ? MERR_NONE : MERR_NO_MEMORY;
}

MRESULT QVAG_AddObjOld(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind) {
  if (!pRec || !hObject) return MERR_INVALID_PARAM;
  if (FindObj(pRec, hObject)) return MERR_NONE;
  pRec->lGenerated = 0;
  return AppendObj(pRec, hObject, lBind) ? MERR_NONE : MERR_NO_MEMORY;
}

MRESULT QVAG_DeleteObj(AnimGenRecord *pRec, MHandle hObject) {
  if (!pRec) return MERR_INVALID_PARAM;
  if (!pRec->pObjList) return MERR_NONE;
  pRec->lGenerated = 0;
  // Holding the address of the link lets the first node and a middle node be unlinked in the same
  // way. One match is enough, since an object is listed at most once.
  for (AnimGenObjNode **link = &pRec->pObjList; *link; link = &(*link)->pNext) {
    if ((*link)->hObject == hObject) {
      AnimGenObjNode *node = *link;
      *link = node->pNext;
      MMemFree(nullptr, node);
      break;
    }
  }
  return MERR_NONE;
}

MRESULT QVAG_RemoveAllObj(AnimGenRecord *pRec) {
  if (!pRec) return MERR_NONE;
  FreeObjList(pRec);
  pRec->lGenerated = 0;
  return MERR_NONE;
}

// A null record gives -1 and an empty list 0, and callers that test for a count of 0 or less treat
// both alike.
MInt32 QVAG_GetObjCount(const AnimGenRecord *pRec) {
  if (!pRec) return -1;
  MInt32 n = 0;
  for (const AnimGenObjNode *node = pRec->pObjList; node; node = node->pNext) ++n;
  return n;
}

MHandle QVAG_GetObjID(const AnimGenRecord *pRec, MInt32 lIndex) {
  const AnimGenObjNode *n = NodeAt(pRec, lIndex);
  return n ? n->hObject : nullptr;
}

MInt32 QVAG_GetObjBindID(const AnimGenRecord *pRec, MInt32 lIndex) {
  const AnimGenObjNode *n = NodeAt(pRec, lIndex);
  return n ? n->lBind : 0;
}

// Returns 1 when nothing changed and 0 when the value was replaced. lGenerated is not touched, so
// this call alone does not cause a new build.
MRESULT QVAG_SetObjBind(AnimGenRecord *pRec, MHandle hObject, MInt32 lBind) {
  if (!pRec) return 1;
  AnimGenObjNode *n = FindObj(pRec, hObject);
  if (!n || n->lBind == lBind) return 1;
  n->lBind = lBind;
  return MERR_NONE;
}

MRESULT QVAG_SetAllObjBind(AnimGenRecord *pRec, MInt32 lBind) {
  if (!pRec) return 1;
  MRESULT r = 1;
  for (AnimGenObjNode *n = pRec->pObjList; n; n = n->pNext) {
    if (n->lBind != lBind) {
      n->lBind = lBind;
      r = MERR_NONE;
    }
  }
  return r;
}

// Works on a half-built result too: the list array was zeroed when allocated, so lists that a
// failed build did not reach hold null pointers. lGenerated keeps its value, and callers that drop
// the result for good must clear it themselves.
MRESULT QVAG_ClearGenInfo(AnimGenRecord *pRec) {
  if (!pRec) return MERR_INVALID_PARAM;
  AnimGen3DAnimation &a = pRec->anim;
  if (a.pLists) {
    for (MInt32 i = 0; i < a.lListCount; ++i) {
      AnimGenMatrixList &l = a.pLists[i];
      MMemFree(nullptr, l.plKeyFrames);
      MMemFree(nullptr, l.plTargets);
      MMemFree(nullptr, l.pfKeyValues);
    }
    MMemFree(nullptr, a.pLists);
  }
  // Resetting pointers and count together makes a second call harmless, which matters because
  // AnimGenGenerate clears both before a build and after a failed one.
  a = AnimGen3DAnimation{};
  MMemFree(nullptr, pRec->cls.vertexResult.pData);
  pRec->cls.vertexResult = AnimGenVertexResult{};
  return MERR_NONE;
}

// Collects distinct IDs in order of first appearance: materials A, B, A give {A, B} and 2. pIDs,
// when given, needs room for as many handles as there are objects. The result is 0 without objects
// and -1 when the work array cannot be allocated.
MInt32 QVAG_GetMatCount(const AnimGenRecord *pRec, MHandle *pIDs) {
  const MInt32 objects = QVAG_GetObjCount(pRec);
  if (objects <= 0) return 0;
  MVoid *work = nullptr;
  if (!AllocZeroed(objects, sizeof(MHandle), &work)) return -1;
  MHandle *ids = static_cast<MHandle *>(work);
  MInt32 count = 0;
  const FN_QVAE_Pre_GetMaterialID fn = pRec->info.fnGetMaterialID;
  for (const AnimGenObjNode *n = pRec->pObjList; n && fn; n = n->pNext) {
    MHandle id = nullptr;
    // An object whose material the engine cannot name contributes no ID.
    if (fn(pRec->info.hEngine, n->hObject, &id) != MERR_NONE) continue;
    bool seen = false;
    for (MInt32 i = 0; i < count && !seen; ++i) seen = ids[i] == id;
    if (!seen && count < objects) ids[count++] = id;
  }
  if (pIDs)
    for (MInt32 i = 0; i < count; ++i) pIDs[i] = ids[i];
  MMemFree(nullptr, ids);
  return count;
}

// ---- generation helpers ---------------------------------------------------------------------

MRESULT AnimGenGenerate(AnimGenRecord *rec, MRESULT (*build)(AnimGenRecord *)) {
  if (!rec || !build) return MERR_INVALID_PARAM;
  if (rec->lGenerated) return MERR_NONE;
  // List pointers handed out earlier end here, since their memory is freed. The address of
  // rec->anim itself stays the same across builds.
  QVAG_ClearGenInfo(rec);
  const MRESULT r = build(rec);
  if (r != MERR_NONE) {
    QVAG_ClearGenInfo(rec);
    return r;
  }
  rec->lGenerated = 1;
  return MERR_NONE;
}

// Expects the old result to be cleared already, as AnimGenGenerate does, because pLists is
// overwritten without being freed.
MRESULT AnimGenAllocAnimation(AnimGenRecord *rec, MDWord classID, MInt32 listCount) {
  if (!rec || listCount < 0) return MERR_INVALID_PARAM;
  MVoid *lists = nullptr;
  if (!AllocZeroed(listCount, sizeof(AnimGenMatrixList), &lists)) return MERR_NO_MEMORY;
  AnimGen3DAnimation &a = rec->anim;
  a.lID = static_cast<MInt32>(classID);
  a.lListCount = listCount;
  a.pLists = static_cast<AnimGenMatrixList *>(lists);
  a.lStartFrame = 0;
  // Frames count from 0, so the default count of 100 ends at frame 99.
  a.lEndFrame = rec->lFrameCount - 1;
  a.lFramesPerSecond = rec->lKeySetting;
  return MERR_NONE;
}

MRESULT AnimGenAllocList(AnimGenMatrixList *list, MInt32 number, MInt32 kind, MInt32 targetCount,
                         MInt32 keyCount, MInt32 floatsPerKey) {
  if (!list || targetCount < 0 || keyCount < 0 || floatsPerKey < 0) return MERR_INVALID_PARAM;
  list->lListNo = number;
  list->lKind = kind;
  list->lFloatsPerKey = floatsPerKey;
  list->pExtra = nullptr;
  const MUInt64 values = static_cast<MUInt64>(keyCount) * static_cast<MUInt64>(floatsPerKey);
  // Keeps the later cast to MInt32 in range. The limit on bytes is checked separately in
  // ArrayBytes.
  if (values > 0x7FFFFFFFu) return MERR_NO_MEMORY;
  MVoid *targets = nullptr, *frames = nullptr, *vals = nullptr;
  // Each array is stored as soon as it exists, so that QVAG_ClearGenInfo frees it on failure.
  if (!AllocZeroed(targetCount, sizeof(MHandle), &targets)) return MERR_NO_MEMORY;
  // The elements are handles although the field is a pointer to MInt32. Read them through
  // AnimGenListTargets; indexing the field directly would step by 4 bytes and split handles where
  // pointers are 8 bytes wide.
  list->plTargets = static_cast<MInt32 *>(targets);
  list->lTargetCount = targetCount;
  if (!AllocZeroed(keyCount, sizeof(MInt32), &frames)) return MERR_NO_MEMORY;
  list->plKeyFrames = static_cast<MInt32 *>(frames);
  list->lKeyCount = keyCount;
  if (!AllocZeroed(static_cast<MInt32>(values), sizeof(MFloat), &vals)) return MERR_NO_MEMORY;
  list->pfKeyValues = static_cast<MFloat *>(vals);
  return MERR_NONE;
}

MRESULT AnimGenBuildFadeList(AnimGenRecord *rec, AnimGenMatrixList *list, MInt32 number,
                             MInt32 keyCount, const MInt32 *frames, const MFloat *values) {
  if (!rec || !list || keyCount < 0 || (keyCount > 0 && (!frames || !values)))
    return MERR_INVALID_PARAM;
  const MInt32 objects = QVAG_GetObjCount(rec);
  MVoid *work = nullptr;
  if (!AllocZeroed(objects, sizeof(MHandle), &work)) return MERR_NO_MEMORY;
  MHandle *ids = static_cast<MHandle *>(work);
  // ids holds one place per object, which is the most distinct materials there can be.
  const MInt32 materials = objects > 0 ? QVAG_GetMatCount(rec, ids) : 0;
  MRESULT r = materials < 0
                  ? MERR_NO_MEMORY
                  : AnimGenAllocList(list, number, ANIMGEN_KIND_OPACITY, materials, keyCount, 1);
  if (r == MERR_NONE) {
    MHandle *targets = AnimGenListTargets(list);
    for (MInt32 i = 0; i < materials; ++i) targets[i] = ids[i];
    for (MInt32 k = 0; k < keyCount; ++k) {
      list->plKeyFrames[k] = frames[k];
      list->pfKeyValues[k] = values[k];
    }
  }
  // Reached on success and on failure alike. Arrays already stored in the list are not freed here;
  // they stay with the record for QVAG_ClearGenInfo.
  MMemFree(nullptr, ids);
  return r;
}

// ---- shared slots -------------------------------------------------------------------------------

MRESULT s_QVAG_Init(MHandle hGen, const AnimGenInitInfo *pInfo) {
  if (!hGen || !pInfo) return MERR_INVALID_PARAM;
  return QVAG_Init(AnimGenRecordOf(hGen), pInfo);
}

MRESULT s_QVAG_Destroy(MHandle hGen) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  // The record lies inside the object, so what it owns must be released before the block is freed.
  // Heap blocks of the class area other than the vertex result are not covered and need a Destroy
  // slot of their own class.
  QVAG_ClearGenInfo(rec);
  QVAG_RemoveAllObj(rec);
  AnimGenFreeObject(hGen);
  return MERR_NONE;
}

MRESULT s_QVAG_GetVersionInfo(MHandle, MVoid *) {
  return MERR_NONE;
}

MRESULT s_QVAG_AddObj(MHandle hGen, MHandle hObject, MInt32 lBind) {
  if (!hGen || !hObject) return MERR_INVALID_PARAM;
  return QVAG_AddObj(AnimGenRecordOf(hGen), hObject, lBind);
}

MRESULT s_QVAG_DeleteObj(MHandle hGen, MHandle hObject) {
  if (!hGen || !hObject) return MERR_INVALID_PARAM;
  return QVAG_DeleteObj(AnimGenRecordOf(hGen), hObject);
}

MRESULT s_QVAG_RemoveAllObj(MHandle hGen) {
  // Needed here because QVAG_RemoveAllObj answers a null record with success.
  if (!hGen) return MERR_INVALID_PARAM;
  return QVAG_RemoveAllObj(AnimGenRecordOf(hGen));
}

// The slots from here on refuse without writing to their output arguments, so the caller's
// variables keep their old contents.
MRESULT s_QVAG_GetNewTextureCount(MHandle, MInt32 *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_QVAG_GetNewTexture(MHandle, MInt32, MHandle *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_QVAG_GetProp(MHandle, MDWord, MVoid *, MDWord) {
  return MERR_UNSUPPORTED;
}
MRESULT s_QVAG_SetCallback(MHandle, MVoid *, MVoid *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_QVAG_GetNewObjCount(MHandle, MInt32 *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_QVAG_GetNewObj(MHandle, MInt32, MHandle *) {
  return MERR_UNSUPPORTED;
}
