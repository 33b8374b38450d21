// Scene objects: creating and destroying them (with their nodes and bend deformers), their draw
// order and the lookup by element.
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_node.h"
#include "engine/qvae_object.h"
#include "engine/qvae_step.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;

// ---------------------------------------------------------------------------------------------
// Objects.

static void s_AppendObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
  o->pNext = nullptr;
  // A new object goes to the tail, after the objects already in the list.
  o->pPrev = e->pObjectTail;
  if (e->pObjectTail)
    e->pObjectTail->pNext = o;
  else
    e->pObjectHead = o;
  e->pObjectTail = o;
}

static void s_UnlinkObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
  // The object must be in the list. One with both links null is taken for the sole entry, and head
  // and tail both become null.
  if (o->pPrev)
    o->pPrev->pNext = o->pNext;
  else
    e->pObjectHead = o->pNext;
  if (o->pNext)
    o->pNext->pPrev = o->pPrev;
  else
    e->pObjectTail = o->pPrev;
  o->pNext = o->pPrev = nullptr;
}

static void s_InsertBefore(QVAE_Engine *e, QVAE_ObjectRec *o, QVAE_ObjectRec *ref) {
  // The object must have been unlinked first. The tail cannot change, because ref still comes
  // after the object.
  o->pNext = ref;
  o->pPrev = ref->pPrev;
  if (ref->pPrev)
    ref->pPrev->pNext = o;
  else
    e->pObjectHead = o;
  ref->pPrev = o;
}

static void s_InsertAfter(QVAE_Engine *e, QVAE_ObjectRec *o, QVAE_ObjectRec *ref) {
  // Mirror of s_InsertBefore: here the head cannot change, and the tail moves only when ref was
  // last.
  o->pPrev = ref;
  o->pNext = ref->pNext;
  if (ref->pNext)
    ref->pNext->pPrev = o;
  else
    e->pObjectTail = o;
  ref->pNext = o;
}

static bool s_ObjectInList(const QVAE_Engine *e, const QVAE_ObjectRec *o) {
  // Compares addresses without reading through o, so a handle to an object that is already freed
  // can be tested.
  for (const QVAE_ObjectRec *p = e->pObjectHead; p; p = p->pNext)
    if (p == o) return true;
  return false;
}

static void s_ComputeBounds(QVAE_ObjectRec *o) {
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  MFloat c[3] = {0, 0, 0};
  if (n > 0) {
    // The sums are kept in double so that a mesh with many vertices does not lose precision in its
    // average.
    double sum[3] = {0, 0, 0};
    for (MInt32 i = 0; i < n; ++i) {
      const Vector3 v = QVAE_MeshVertex(o->pMesh, i);
      sum[0] += v.x;
      sum[1] += v.y;
      sum[2] += v.z;
    }
    for (int k = 0; k < 3; ++k) c[k] = static_cast<MFloat>(sum[k] / n);
  }
  // Starting below 0 lets the first vertex win even at distance 0. With no vertices the centre,
  // the offset and the radius all stay 0.
  MFloat best = -1.0f;
  MFloat far[3] = {0, 0, 0};
  for (MInt32 i = 0; i < n; ++i) {
    const Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    const MFloat d[3] = {v.x - c[0], v.y - c[1], v.z - c[2]};
    // Squared lengths are enough for comparing; the root is taken once at the end. Vertices at x =
    // 0, 0 and 3 have their centre at 1 and offsets -1, -1 and 2, so the radius is 2.
    const MFloat len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (len > best) {
      best = len;
      memcpy(far, d, sizeof(far));
    }
  }
  // farthest holds an offset from the centre, not a position in the mesh.
  memcpy(o->boundCentre, c, sizeof(c));
  memcpy(o->farthest, far, sizeof(far));
  o->fBoundRadius = sqrtf(far[0] * far[0] + far[1] * far[1] + far[2] * far[2]);
}

static void s_SetUISize(const QVAE_Engine *e, QVAE_ObjectRec *o) {
  if (IsScreenAligned(o->byProjectionMode)) {
    // A ratio of 0 counts as 1 to avoid a division by zero. A viewport from 0 to 1080 with ratio
    // 1.5 gives a width of 720.
    const MFloat xr = e->fXRatio != 0.0f ? e->fXRatio : 1.0f;
    const MFloat yr = e->fYRatio != 0.0f ? e->fYRatio : 1.0f;
    o->lUIWidth = QvFloatToInt32(static_cast<MFloat>(e->viewport[2] - e->viewport[0]) / xr);
    o->lUIHeight = QvFloatToInt32(static_cast<MFloat>(e->viewport[3] - e->viewport[1]) / yr);
  } else {
    o->lUIWidth = o->pModelObject->lDesignWidth;
    o->lUIHeight = o->pModelObject->lDesignHeight;
  }
}

static void s_FreeObjectRecord(QVAE_ObjectRec *o) {
  // The bent mesh data and its holder belong to the record. Camera hold, textures and list links
  // are not handled here and must be let go by the caller.
  if (o->pBent) {
    MMemFree(nullptr, o->pBent->pData);
    MMemFree(nullptr, o->pBent);
  }
  MMemFree(nullptr, o->pGLSLVars);
  MMemFree(nullptr, o);
}

static MRESULT s_QVAE_CreateObject(MHandle hEngine, MInt32 lResID, MInt32 lModelID,
                                   MInt32 lObjectID, QVAE_Object *phObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !phObject) return MERR_INVALID_PARAM;
  *phObject = nullptr;
  MAnim3DModel *model = nullptr;
  const MRESULT read = QVAE_ReadRes(e, lResID, lModelID, &model);
  // The serial goes up even when the read fails, so numbers can be skipped. The object takes this
  // value further down.
  ++e->lObjectSerial;
  if (read != MERR_NONE) return read;
  if (!model) return MERR_INVALID_PARAM;

  MAnimObject *mo = nullptr;
  for (MInt32 i = 0; i < model->lObjectCount; ++i) {
    MAnimObject *c = &model->pObjects[i];
    // An entry with the right ID that may not be instantiated is passed over, and the search goes
    // on for a later one with the same ID.
    if (c->lObjectID == lObjectID && c->lProjectionMode != MANIM_PROJECTION_NOT_INSTANTIABLE) {
      mo = c;
      break;
    }
  }
  if (!mo) return MERR_INVALID_PARAM;
  // Checked before anything is allocated, so a refusal needs no undoing. The index is used without
  // a further test when pMesh is set.
  if (mo->lMeshIndex < 0 || mo->lMeshIndex >= model->lMeshCount) return MERR_INVALID_PARAM;

  QVAE_ObjectRec *o = AllocZeroed<QVAE_ObjectRec>();
  if (!o) return MERR_NO_MEMORY;
  o->pModelObject = mo;

  // Camera node, shared by the objects of one model camera.
  if (mo->lCameraIndex >= 0 && mo->lCameraIndex < model->lCameraCount) {
    // A camera is optional: with an index out of range the object is still created, without a
    // camera node.
    QVAE_CameraNode *node = nullptr;
    const MRESULT r =
        QVAE_GetCameraNode(e, lResID, lModelID, &model->pCameras[mo->lCameraIndex], &node);
    if (r != MERR_NONE) {
      s_FreeObjectRecord(o);
      return r;
    }
    o->pCamera = node;
    // The hold is taken right away, so each later failure path has to release it.
    QVAE_HoldCamera(node);
  }

  // Colour from the material.
  if (mo->lMaterialIndex >= 0 && mo->lMaterialIndex < model->lMaterialCount) {
    MAnimMaterial *mat = &model->pMaterials[mo->lMaterialIndex];
    // The record points into the model for its material, mesh and object entry, so the model must
    // outlive the object.
    o->pMaterial = mat;
    for (int k = 0; k < 3; ++k) o->colorBase[k] = mat->afDiffuse[k];
    o->colorBase[3] = mat->fOpacity;
    for (int k = 0; k < 3; ++k) {
      o->ambient[k] = mat->afAmbient[k];
      o->specular[k] = mat->afSpecular[k];
    }
  }
  memcpy(o->colorCurrent, o->colorBase, sizeof(o->colorCurrent));
  o->lColorDirty = 1;

  // Light: the first light the object names.
  if (mo->lLightCount > 0 && mo->plLightIndices && mo->plLightIndices[0] >= 0 &&
      mo->plLightIndices[0] < model->lLightCount) {
    QVAE_Node *ln = nullptr;
    const MRESULT r =
        QVAE_GetLightNode(e, lResID, lModelID, &model->pLights[mo->plLightIndices[0]], &ln);
    if (r != MERR_NONE) {
      // The object is not in the list yet, so only the camera hold and the record need undoing.
      // The camera may be null here, which the release accepts.
      QVAE_ReleaseCamera(e, o->pCamera);
      s_FreeObjectRecord(o);
      return r;
    }
    // The count is 0 or 1 however many lights the model names for the object.
    o->lLightCount = 1;
    o->pLight = ln;
  }

  Matrix_9_Reset(&o->persistent);
  Matrix_9_Reset(&o->oneShot);
  o->base = mo->transform;
  o->world = mo->transform;
  o->pMesh = &model->pMeshes[mo->lMeshIndex];
  // Needs pMesh, just as s_SetUISize below needs byProjectionMode, so the assignments must stay
  // ahead of the calls.
  s_ComputeBounds(o);
  o->byProjectionMode = static_cast<MUInt8>(mo->lProjectionMode);
  s_SetUISize(e, o);

  // From here on a failure must also take the object out of the list.
  s_AppendObject(e, o);
  o->lSerial = e->lObjectSerial;
  o->lObjectID = lObjectID;
  o->lResID = lResID;
  o->fAlphaTest = -1.0f;
  o->lDepthGroup = -1;
  o->lFilter = 1;
  o->lVisible = 1;
  o->lTransformDirty = 1;
  o->lWrap = 0;

  // Bend deformer of the first bend record that names the object.
  for (MInt32 b = 0; b < model->lBendCount; ++b) {
    MAnimBend *rec = &model->pBends[b];
    bool named = false;
    for (MInt32 k = 0; k < rec->lObjectCount && rec->plObjectIDs; ++k)
      if (rec->plObjectIDs[k] == lObjectID) named = true;
    if (!named) continue;
    MRESULT r = MERR_NONE;
    // A record ID of 0 is refused. An existing deformer with the same ID is kept and no second one
    // is made, so objects named by one record can share it.
    if (rec->lBendID == 0)
      r = MERR_INVALID_PARAM;
    else if (!QVAE_FindBendByRecordID(e, rec->lBendID))
      r = QVAE_CreateBendDeformer(e, rec);
    if (r != MERR_NONE) {
      // Undo what this call did: the list entry and the camera reference.
      s_UnlinkObject(e, o);
      // A light node made by this call stays in the engine's list, since lights are not counted,
      // and the next object that names it will find it.
      QVAE_ReleaseCamera(e, o->pCamera);
      s_FreeObjectRecord(o);
      return r;
    }
    // Later records that name the same object are ignored.
    break;
  }

  e->dwDirty |= QVAE_DIRTY_CREATE_OBJECT;
  *phObject = o;
  return MERR_NONE;
}

void QVAE_ForgetObject(QVAE_Engine *e, QVAE_ObjectRec *obj) {
  // Render units whose items point at the object are never drawn again.
  QVAE_InvalidateUnitsOfObject(e, obj);
  // The bend deformer's bound objects.
  if (obj->pBend) {
    // The serial is removed by moving the later ones down a place: taking 7 out of 5, 7, 9 leaves
    // 5, 9 and a count of 2.
    QVAE_BendDeformer *b = obj->pBend;
    for (MInt32 i = 0; i < b->lBoundCount; ++i) {
      if (b->plBoundSerials[i] == obj->lSerial) {
        for (MInt32 k = i + 1; k < b->lBoundCount; ++k)
          b->plBoundSerials[k - 1] = b->plBoundSerials[k];
        --b->lBoundCount;
        break;
      }
    }
    obj->pBend = nullptr;
  }
  // Animation bindings and preset generators let go of the object.
  QVAE_AnimForgetObject(e, obj);
  // Without this the next lookup would read a freed object.
  if (e->pLookupCache == obj) e->pLookupCache = nullptr;
}

static void s_DestroyObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
  s_UnlinkObject(e, o);
  // Runs while the record is still whole, because it needs the object's serial and its bend
  // pointer.
  QVAE_ForgetObject(e, o);
  // s_FreeObjectRecord does not touch the texture slots, so they are released before it.
  for (QVAE_TextureSlot &s : o->textures) QVAE_ReleaseTextureSlot(&s);
  QVAE_ReleaseCamera(e, o->pCamera);
  o->pCamera = nullptr;
  e->pLookupCache = nullptr;
  s_FreeObjectRecord(o);
  e->dwDirty |= QVAE_DIRTY_DESTROY_OBJECT;
}

static MRESULT s_QVAE_DestroyObject(MHandle hEngine, QVAE_Object hObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hObject || !e->pObjectHead) return MERR_INVALID_PARAM;
  // A handle that is not (or no longer) an object of this engine is refused, not freed.
  if (!s_ObjectInList(e, hObject)) return MERR_INVALID_PARAM;
  s_DestroyObject(e, hObject);
  return MERR_NONE;
}

// The loop ends because each pass unlinks the current head.
void QVAE_DestroyAllObjects(QVAE_Engine *e) {
  while (e->pObjectHead) s_DestroyObject(e, e->pObjectHead);
}

// ---------------------------------------------------------------------------------------------
// Draw order and lookup.

static MRESULT s_QVAE_MoveObject(MHandle hEngine, QVAE_Object o, MInt32 op) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o) return MERR_INVALID_PARAM;
  // 0 moves one place towards the head, 1 one place towards the tail, 2 to the head and 3 to the
  // tail. An object already at that end stays put, yet the call succeeds and sets the dirty flag.
  switch (op) {
    case 0:
      if (o->pPrev) {
        // The neighbour is saved first because unlinking clears the object's links. Moving B in A,
        // B, C gives A, C and then B, A, C.
        QVAE_ObjectRec *p = o->pPrev;
        s_UnlinkObject(e, o);
        s_InsertBefore(e, o, p);
      }
      break;
    case 1:
      if (o->pNext) {
        QVAE_ObjectRec *n = o->pNext;
        s_UnlinkObject(e, o);
        s_InsertAfter(e, o, n);
      }
      break;
    case 2:
      if (e->pObjectHead != o) {
        QVAE_ObjectRec *h = e->pObjectHead;
        s_UnlinkObject(e, o);
        s_InsertBefore(e, o, h);
      }
      break;
    case 3:
      if (e->pObjectTail != o) {
        QVAE_ObjectRec *t = e->pObjectTail;
        s_UnlinkObject(e, o);
        s_InsertAfter(e, o, t);
      }
      break;
    default:
      return MERR_INVALID_PARAM;
  }
  e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT;
  return MERR_NONE;
}

static MRESULT s_MoveObjectTo(QVAE_Engine *e, QVAE_ObjectRec *o, QVAE_ObjectRec *ref,
                              MInt32 where) {
  // An object cannot be placed next to itself: once unlinked it would be linked to its own address
  // and the list would loop. Both checks come before the unlink, so a refused call leaves the
  // order alone.
  if (!o || !ref || o == ref) return MERR_INVALID_PARAM;
  if (where != 0 && where != 1) return MERR_UNSUPPORTED;
  s_UnlinkObject(e, o);
  // 0 places the object just before ref, 1 just after it.
  if (where == 0)
    s_InsertBefore(e, o, ref);
  else
    s_InsertAfter(e, o, ref);
  e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT_TO;
  return MERR_NONE;
}

static MRESULT s_QVAE_MoveObjectTo(MHandle hEngine, QVAE_Object o, QVAE_Object ref, MInt32 where) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  return s_MoveObjectTo(e, o, ref, where);
}

static bool s_MatchesElem(const QVAE_ObjectRec *o, const QVUI_ElemInfo *info) {
  // Both sizes must be at least 12 before the fields are compared, so an object whose element info
  // has size 0 never matches.
  return info->lSize > 11 && o->elemInfo.lSize > 11 && info->hWidget == o->elemInfo.hWidget &&
         info->lElemID == o->elemInfo.lElemID;
}

static MRESULT s_QVAE_GetObjectByExtraInfo(MHandle hEngine, const QVUI_ElemInfo *info,
                                           QVAE_Object *phObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !info || !phObject) return MERR_INVALID_PARAM;
  // The cached object is matched again each time, so it is passed over if its element info has
  // changed since.
  if (e->pLookupCache && s_MatchesElem(e->pLookupCache, info)) {
    *phObject = e->pLookupCache;
    return MERR_NONE;
  }
  for (QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext) {
    if (s_MatchesElem(o, info)) {
      e->pLookupCache = o;
      *phObject = o;
      return MERR_NONE;
    }
  }
  *phObject = nullptr;
  // A miss leaves the cache as it was, still pointing at the last object found.
  return QVAE_ERR_NO_OBJECT;
}

static MRESULT s_QVAE_MoveObjectToElem(MHandle hEngine, QVAE_Object o, const QVUI_ElemInfo *info,
                                       MInt32 where) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  QVAE_Object ref = nullptr;
  // The element's object becomes the reference for the move. If the element belongs to o itself,
  // s_MoveObjectTo refuses the call.
  const MRESULT r = s_QVAE_GetObjectByExtraInfo(hEngine, info, &ref);
  if (r != MERR_NONE) return r;
  const MRESULT m = s_MoveObjectTo(e, o, ref, where);
  // Added to the flag that s_MoveObjectTo has already set, so both are on after a successful move.
  if (m == MERR_NONE) e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT_TO_ELEM;
  return m;
}

// ---------------------------------------------------------------------------------------------

void VQVAE_Object_InitInterface(QVAE_Interface *vt) {
  // Sets only the object entries of the table and leaves the others as they are.
  vt->CreateObject = s_QVAE_CreateObject;
  vt->DestroyObject = s_QVAE_DestroyObject;
  vt->MoveObject = s_QVAE_MoveObject;
  vt->GetObjectByExtraInfo = s_QVAE_GetObjectByExtraInfo;
  vt->MoveObjectTo = s_QVAE_MoveObjectTo;
  vt->MoveObjectToElem = s_QVAE_MoveObjectToElem;
}
