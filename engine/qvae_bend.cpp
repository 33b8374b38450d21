// Bend deformers: binding objects to a deformer (and an animation's transform and amount lists to
// it), the override properties, the fold of the animated values each step, and the bent
// vertices, which the bend generator (class 0xFE1006) computes for each bound object every step.
#include "engine/qvae_bend.h"

#include <string.h>

#include "animgen/animgen_base.h"
#include "engine/qvae_object.h"
#include "qvui/qvanimgen.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

#include "engine/qvae_anim.h"
#include "engine/qvae_util.h"

using namespace qvae;

namespace {

// Manages the engine's list of bend deformers and the buffers that receive bent vertices. A
// deformer is made from a bend record, and binding records the link at both ends: the object's
// serial in the deformer's list, and pBend in the object. QVAE_BendFold merges base, animated and
// override values into the current ones, and QVAE_BendVertices hands those to the generator, so
// the fold has to come first for a step's values to show. Unbinding frees the deformer once its
// list is empty.
bool RecordNames(const MAnimBend *rec, MInt32 objectID) {
  if (!rec || !rec->plObjectIDs) return false;
  for (MInt32 i = 0; i < rec->lObjectCount; ++i)
    if (rec->plObjectIDs[i] == objectID) return true;
  return false;
}

// Returns -1 for a serial that is not bound. RemoveAt does no check of its own, so that value must
// not reach it.
MInt32 FindSerial(const QVAE_BendDeformer *b, MInt32 serial) {
  for (MInt32 i = 0; i < b->lBoundCount; ++i)
    if (b->plBoundSerials[i] == serial) return i;
  return -1;
}

// Closes the gap and keeps the order: removing index 1 from serials 4, 7, 9 leaves 4, 9 and a
// count of 2. The array keeps its size, so the freed slot can take a later binding.
void RemoveAt(QVAE_BendDeformer *b, MInt32 i) {
  for (MInt32 k = i + 1; k < b->lBoundCount; ++k) b->plBoundSerials[k - 1] = b->plBoundSerials[k];
  --b->lBoundCount;
}

// Header and data are separate allocations, and the data goes first because its pointer is stored
// in the header. Clearing pBent lets a later binding see that a new buffer is needed.
void FreeBent(QVAE_ObjectRec *o) {
  if (!o->pBent) return;
  MMemFree(nullptr, o->pBent->pData);
  MMemFree(nullptr, o->pBent);
  o->pBent = nullptr;
}

// The object's bent vertex buffer, sized from its mesh's positions.
MRESULT MakeBent(QVAE_ObjectRec *o) {
  // Expects pBent to be null, since an existing buffer would be lost. The new one is attached only
  // at the end, so a failure leaves the object as it was.
  const MAnimMesh *mesh = o->pMesh;
  if (!mesh) return MERR_INVALID_PARAM;
  const MInt32 comps = mesh->positions.lComponentCount;
  if (comps < 1 || comps > 4) return MERR_INVALID_PARAM;
  auto *b = static_cast<QVAE_VertexBuffer *>(MMemAlloc(nullptr, sizeof(QVAE_VertexBuffer)));
  if (!b) return MERR_NO_MEMORY;
  MMemSet(b, 0, sizeof(*b));
  b->wComponentType = mesh->positions.wComponentType;
  b->lComponents = comps;
  // Four bytes per component, whatever the component type: three components give a stride of 12,
  // two give 8.
  b->lStride = comps * 4;
  const MInt32 count = QVAE_MeshVertexCount(mesh);
  // A mesh without vertices still gets a header, with null data; QVAE_BendVertices checks for that
  // before it copies.
  if (count > 0) {
    const MDWord bytes = static_cast<MDWord>(count) * static_cast<MDWord>(b->lStride);
    b->pData = MMemAlloc(nullptr, bytes);
    if (!b->pData) {
      MMemFree(nullptr, b);
      return MERR_NO_MEMORY;
    }
    MMemSet(b->pData, 0, bytes);
  }
  o->pBent = b;
  return MERR_NONE;
}

void UnlinkAndFree(QVAE_Engine *e, QVAE_BendDeformer *b) {
  // pp holds the address of the link that leads to the current node, so removing the head needs no
  // special case.
  for (QVAE_BendDeformer **pp = &e->pBends; *pp; pp = &(*pp)->pNext) {
    if (*pp == b) {
      *pp = b->pNext;
      break;
    }
  }
  if (b->hBendAnimation && e->pVTable->DestroyAnimation)
    e->pVTable->DestroyAnimation(e, b->hBendAnimation);
  // Track animations may still bind their kind-6 and kind-7 lists to this deformer.
  QVAE_AnimForgetTarget(e, b);
  MMemFree(nullptr, b->plBoundSerials);
  MMemFree(nullptr, b);
}

// The generator behind the deformer's bend animation.
AnimGenerator **BendGenerator(QVAE_BendDeformer *b) {
  // Null until QVAE_BendVertices has created the animation. The generator is a pointer to its
  // method table, hence the calls of the form (*gen)->Method(gen, ...).
  return b->hBendAnimation ? static_cast<AnimGenerator **>(QVAE_AnimGenerator(b->hBendAnimation))
                           : nullptr;
}

// Binds the animation's transform (kind 6) and amount (kind 7) lists to the deformer.
MRESULT BindLists(QVAE_Engine *e, QVAE_Animation anim, QVAE_BendDeformer *b, MInt32 tList,
                  MInt32 aList) {
  return QVAE_AnimBindBendLists(e, anim, b, tList, aList);
}

void UnbindAnimation(QVAE_Engine *e, QVAE_Animation anim, QVAE_BendDeformer *b) {
  QVAE_AnimUnbindBend(e, anim, b);
}

}  // namespace

// Callers have to check both the result and the pointer. With an empty list *pp is not written at
// all, so it should start out null. If several deformers share a record ID, the first in the list
// wins.
MRESULT QVAE_GetBendDeformerByResBendID(QVAE_Engine *e, MInt32 lBendID, QVAE_BendDeformer **pp) {
  if (!e || !pp || !e->pBends) return MERR_INVALID_PARAM;
  *pp = nullptr;
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext) {
    if (b->pRecord && b->pRecord->lBendID == lBendID) {
      *pp = b;
      break;
    }
  }
  return MERR_NONE;
}

// Searches by the number QVAE_CreateBendDeformer assigned, which is independent of the ID in the
// bend record.
MRESULT QVAE_GetBendDeformerByID(QVAE_Engine *e, MUInt32 dwID, QVAE_BendDeformer **pp) {
  if (!e || !pp || !e->pBends) return MERR_INVALID_PARAM;
  *pp = nullptr;
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext) {
    if (b->dwID == dwID) {
      *pp = b;
      break;
    }
  }
  return MERR_NONE;
}

void QVAE_BendFold(QVAE_Engine *e) {
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext) {
    Matrix_9_Add(&b->base, &b->animated, &b->current);
    // The nine floats of the transform are addressed as one array starting at fScaleX, so override
    // index 1 is fScaleY and index 6 is fTransX.
    MFloat *cur = &b->current.fScaleX;
    // Overrides are applied after the addition and replace the component, so animation cannot
    // shift an overridden value.
    for (int i = 0; i < 9; ++i)
      if (b->alOverrideFlag[i] == 1) cur[i] = b->afOverride[i];
    // The animated part is used up by the fold. Without this reset it would pile up from step to
    // step; with it, a fold without new animation falls back to the base.
    Matrix_9_Reset(&b->animated);
    // A fixed amount replaces the sum instead of adding to it: with base 0.25, animated 0.5 and a
    // fixed 1.5 the result is 1.5, and 0.75 without the override.
    b->fCurrentAmount = b->lAmountOverride ? b->fFixedAmount : b->fBaseAmount + b->fAnimatedAmount;
    b->fAnimatedAmount = 0.0f;
  }
}

MRESULT QVAE_BendVertices(QVAE_Engine *e, QVAE_ObjectRec *obj) {
  QVAE_BendDeformer *b = obj->pBend;
  QVAE_VertexBuffer *dst = obj->pBent;
  if (!b || !dst) return MERR_INVALID_PARAM;
  QVAE_BendParam param;
  param.transform = b->current;
  param.fAmount = b->fCurrentAmount;
  param.alParams[0] = b->alParams[0];
  param.alParams[1] = b->alParams[1];

  AnimGenerator **gen = BendGenerator(b);
  if (gen) {
    // The generator is shared by the deformer's objects and kept between steps, so the current
    // values are sent again on each call. On first use they go in through the creation call below.
    const MRESULT r = (*gen)->SetProp(gen, QVAE_BEND_PARAM_PROP, &param, sizeof(param));
    if (r != MERR_NONE) return r;
  } else {
    if (!e->pVTable->CreatePreSetAnimation) return MERR_UNSUPPORTED;
    QVAE_Animation anim = nullptr;
    const MRESULT r = e->pVTable->CreatePreSetAnimation(
        e, QVAE_BEND_CLASS, &anim, QVAE_BEND_FRAMES_AND_RATE,
        reinterpret_cast<const struct _tag_QVAE_PresetParam *>(&param));
    if (r != MERR_NONE) return r;
    // Stored before the lookup because BendGenerator reads this field. The animation belongs to
    // the deformer from here on, even if no generator is found.
    b->hBendAnimation = anim;
    gen = BendGenerator(b);
    if (!gen) return MERR_UNSUPPORTED;
  }
  // The object is registered for this one computation and taken out again below.
  MRESULT r = (*gen)->AddObj(gen, obj, 0);
  if (r != MERR_NONE) return r;
  AnimGenVertexResult *res = nullptr;
  r = (*gen)->GetNewVertex(gen, obj, &res);
  // A successful call without a result or data leaves the buffer's previous contents and still
  // counts as success.
  if (r == MERR_NONE && res && res->pData && dst->pData) {
    // Both sides hold vertex count x stride bytes; a result with another stride is copied
    // vertex by vertex, never beyond either buffer.
    const MInt32 count = QVAE_MeshVertexCount(obj->pMesh);
    if (res->lStride == dst->lStride) {
      memcpy(dst->pData, res->pData,
             static_cast<size_t>(count) * static_cast<size_t>(dst->lStride));
    } else if (res->lStride > 0) {
      // Only the smaller stride is copied per vertex, while each side advances by its own. From
      // stride 16 into stride 12, vertex 2 is read at byte 32, written at byte 24, and 12 bytes
      // are copied.
      const size_t n =
          static_cast<size_t>(res->lStride < dst->lStride ? res->lStride : dst->lStride);
      for (MInt32 i = 0; i < count; ++i)
        memcpy(static_cast<MByte *>(dst->pData) + static_cast<size_t>(i) * dst->lStride,
               static_cast<const MByte *>(res->pData) + static_cast<size_t>(i) * res->lStride, n);
    }
  }
  // Runs even when fetching the vertices failed, or the object would stay registered. The fetch
  // error takes precedence over one from the removal.
  const MRESULT d = (*gen)->DeleteObj(gen, obj);
  return r != MERR_NONE ? r : d;
}

// ---------------------------------------------------------------------------------------------
// The slots.

static MRESULT s_QVAE_BendDeformerBindObj(MHandle hEngine, QVAE_Animation hAnim, MInt32 lBendID,
                                          QVAE_Object hObject, MInt32 lTransformList,
                                          MInt32 lAmountList) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hObject || !ObjectInEngine(e, hObject)) return MERR_INVALID_PARAM;
  QVAE_BendDeformer *b = nullptr;
  if (QVAE_GetBendDeformerByResBendID(e, lBendID, &b) != MERR_NONE || !b) return MERR_INVALID_PARAM;
  QVAE_ObjectRec *o = hObject;
  if (!RecordNames(b->pRecord, o->lObjectID)) return MERR_INVALID_PARAM;

  // Binding an object again is accepted: it adds no second entry and skips the capacity check, but
  // can still bind animation lists.
  const bool added = FindSerial(b, o->lSerial) < 0;
  if (added) {
    // The array was allocated with lObjectCount slots, so this keeps the append below within
    // bounds. It runs before anything changes, so a refused object keeps its former deformer.
    if (b->lBoundCount >= b->pRecord->lObjectCount || !b->plBoundSerials) return MERR_INVALID_PARAM;
    // An object bends with one deformer: a previous one lets go of it.
    if (o->pBend && o->pBend != b) {
      // Unlike in the unbind slot, the previous deformer is not freed when its list becomes empty.
      const MInt32 i = FindSerial(o->pBend, o->lSerial);
      if (i >= 0) RemoveAt(o->pBend, i);
    }
    b->plBoundSerials[b->lBoundCount++] = o->lSerial;
  }
  // The buffer depends on the object's mesh, not on the deformer, so one from an earlier binding
  // is used again.
  const bool hadBuffer = o->pBent != nullptr;
  o->pBend = b;
  MRESULT r = hadBuffer ? MERR_NONE : MakeBent(o);
  // One non-zero list number is enough to bind the animation; with both at 0 only the object is
  // bound.
  if (r == MERR_NONE && hAnim && (lTransformList != 0 || lAmountList != 0))
    r = BindLists(e, hAnim, b, lTransformList, lAmountList);
  if (r != MERR_NONE) {
    if (added) RemoveAt(b, FindSerial(b, o->lSerial));
    o->pBend = nullptr;
    FreeBent(o);
    return r;
  }
  e->dwDirty |= QVAE_DIRTY_BEND_BIND;
  return MERR_NONE;
}

static MRESULT s_QVAE_BendDeformerUnbindObj(MHandle hEngine, QVAE_Animation hAnim, MInt32 lBendID,
                                            QVAE_Object hObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hObject) return MERR_INVALID_PARAM;
  QVAE_BendDeformer *b = nullptr;
  if (QVAE_GetBendDeformerByResBendID(e, lBendID, &b) != MERR_NONE || !b) return MERR_INVALID_PARAM;
  const MInt32 i = FindSerial(b, hObject->lSerial);
  if (i >= 0 && ObjectInEngine(e, hObject)) {
    RemoveAt(b, i);
    if (hObject->pBend == b) {
      hObject->pBend = nullptr;
      FreeBent(hObject);
    }
  }
  // The animation must let go while b still exists, since the next line may free it.
  if (hAnim) UnbindAnimation(e, hAnim, b);
  // The count decides, not whether this call removed an entry, so a deformer that had no objects
  // is freed as well.
  if (b->lBoundCount == 0) UnlinkAndFree(e, b);
  return MERR_NONE;
}

static MRESULT s_QVAE_SetBendDeformerProp(MHandle hEngine, MInt32 lBendID, MDWord propID,
                                          MVoid *pValue, MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pValue) return MERR_INVALID_PARAM;
  QVAE_BendDeformer *b = nullptr;
  if (QVAE_GetBendDeformerByResBendID(e, lBendID, &b) != MERR_NONE || !b) return MERR_INVALID_PARAM;
  switch (propID) {
    case QVAE_BENDPROP_OVERRIDE: {
      // The division drops a remainder: 24 bytes are two records, 30 are also two, 11 are none and
      // therefore refused.
      const MInt32 n = size > 0 ? size / 12 : 0;
      if (n < 1 || n > 9) return MERR_INVALID_PARAM;
      const MByte *p = static_cast<const MByte *>(pValue);
      for (MInt32 k = 0; k < n; ++k) {
        QVAE_BendOverride rec;
        // Copied out because the caller's bytes need not be aligned for the record type.
        memcpy(&rec, p + 12 * k, sizeof(rec));
        // Records take effect as they are read, so those before a bad index stay applied although
        // the call fails.
        if (rec.lIndex < 0 || rec.lIndex > 8) return MERR_INVALID_PARAM;
        // Any non-zero value is stored as exactly 1, because QVAE_BendFold compares the flag with
        // 1.
        b->alOverrideFlag[rec.lIndex] = rec.lEnable != 0 ? 1 : 0;
        b->afOverride[rec.lIndex] = rec.fValue;
      }
      return MERR_NONE;
    }
    case QVAE_BENDPROP_AMOUNT: {
      if (size != 12) return MERR_INVALID_PARAM;
      // Twelve bytes are required, but only the first float is used. Zero switches the override
      // off, so an amount cannot be fixed at 0.
      MFloat f;
      memcpy(&f, pValue, sizeof(f));
      if (f != 0.0f) {
        b->lAmountOverride = 1;
        b->fFixedAmount = f;
      } else {
        b->lAmountOverride = 0;
      }
      return MERR_NONE;
    }
    default:
      return MERR_UNSUPPORTED;
  }
}

static MRESULT s_QVAE_GetBendDeformerProp(MHandle hEngine, MInt32 lBendID, MDWord propID,
                                          MVoid *pValue, MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pValue) return MERR_INVALID_PARAM;
  QVAE_BendDeformer *b = nullptr;
  if (QVAE_GetBendDeformerByResBendID(e, lBendID, &b) != MERR_NONE || !b) return MERR_INVALID_PARAM;
  // Both properties return the folded values, not the stored overrides, so a newly set override
  // shows up only after the next QVAE_BendFold.
  switch (propID) {
    case QVAE_BENDPROP_OVERRIDE:
      if (size != 36) return MERR_INVALID_PARAM;
      memcpy(pValue, &b->current, 36);
      return MERR_NONE;
    case QVAE_BENDPROP_AMOUNT:
      if (size != 4) return MERR_INVALID_PARAM;
      memcpy(pValue, &b->fCurrentAmount, 4);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

void VQVAE_Bend_InitInterface(QVAE_Interface *vt) {
  vt->BendDeformerBindObj = s_QVAE_BendDeformerBindObj;
  vt->BendDeformerUnbindObj = s_QVAE_BendDeformerUnbindObj;
  vt->SetBendDeformerProp = s_QVAE_SetBendDeformerProp;
  vt->GetBendDeformerProp = s_QVAE_GetBendDeformerProp;
}

// ---------------------------------------------------------------------------------------------
// Deformer records: made for the bend records of created objects, destroyed with the last
// resource that holds their record or with the engine.

QVAE_BendDeformer *QVAE_FindBendByRecordID(QVAE_Engine *e, MInt32 id) {
  // An empty list simply gives null here, whereas QVAE_GetBendDeformerByResBendID reports an error
  // for it.
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext)
    if (b->pRecord && b->pRecord->lBendID == id) return b;
  return nullptr;
}

MRESULT QVAE_CreateBendDeformer(QVAE_Engine *e, MAnimBend *rec) {
  QVAE_BendDeformer *b = AllocZeroed<QVAE_BendDeformer>();
  if (!b) return MERR_NO_MEMORY;
  // A record that names no objects gets no array, and the bind slot refuses such a deformer.
  if (rec->lObjectCount > 0) {
    b->plBoundSerials = static_cast<MInt32 *>(
        MMemAlloc(nullptr, static_cast<MDWord>(rec->lObjectCount) * sizeof(MInt32)));
    if (!b->plBoundSerials) {
      MMemFree(nullptr, b);
      return MERR_NO_MEMORY;
    }
  }
  // One above the highest ID in use: 1 and 3 give 4, an empty list gives 1. A gap is not filled,
  // but the highest ID is given out again once its deformer is gone.
  MUInt32 highest = 0;
  for (const QVAE_BendDeformer *o = e->pBends; o; o = o->pNext)
    if (o->dwID > highest) highest = o->dwID;
  b->dwID = highest + 1;
  // strnlen stops at the end of the field if the name has no terminator, and the clamp leaves room
  // for the one written below.
  size_t len = strnlen(rec->szName, sizeof(rec->szName));
  if (len > sizeof(b->szName) - 1) len = sizeof(b->szName) - 1;
  memcpy(b->szName, rec->szName, len);
  b->szName[len] = 0;
  for (int i = 0; i < 3; ++i) b->alParams[i] = rec->alParams[i];
  // The pointer is kept, so the record must stay valid as long as the deformer; binding and the ID
  // searches read it.
  b->pRecord = rec;
  b->base = rec->transform;
  Matrix_9_Reset(&b->animated);
  // Current transform and amount start at the record's values, so they can be used before the
  // first fold.
  b->current = rec->transform;
  b->fBaseAmount = rec->fAmount;
  b->fCurrentAmount = rec->fAmount;
  QVAE_BendDeformer **tail = &e->pBends;
  while (*tail) tail = &(*tail)->pNext;
  *tail = b;
  return MERR_NONE;
}

void QVAE_DestroyBendDeformer(QVAE_Engine *e, QVAE_BendDeformer *b) {
  for (QVAE_BendDeformer **pp = &e->pBends; *pp; pp = &(*pp)->pNext) {
    if (*pp == b) {
      *pp = b->pNext;
      break;
    }
  }
  // Animations bound to the deformer let go of it; its own bend animation goes with it.
  QVAE_AnimForgetTarget(e, b);
  if (b->hBendAnimation && e->pVTable->DestroyAnimation)
    e->pVTable->DestroyAnimation(e, b->hBendAnimation);
  b->hBendAnimation = nullptr;
  MMemFree(nullptr, b->plBoundSerials);
  MMemFree(nullptr, b);
}

// Each call unlinks the head, which is what ends the loop.
void QVAE_DestroyAllBendDeformers(QVAE_Engine *e) {
  while (e->pBends) QVAE_DestroyBendDeformer(e, e->pBends);
}
