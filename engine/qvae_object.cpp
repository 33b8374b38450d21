// Scene objects, camera and light nodes and model resources of the engine: attaching and
// detaching model packages, creating and destroying objects, their draw order, the lookup by
// element, camera nodes, the object properties and the two geometric routines behind them (the
// screen rectangle of an object and the 3D offset of a pixel offset).
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_object.h"
#include "engine/qvae_step.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;

namespace {

bool IsScreenAligned(MUInt8 mode) {
  return mode == 1 || mode == 3;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Mesh vertices.

MInt32 QVAE_MeshVertexCount(const MAnimMesh *mesh) {
  if (!mesh || mesh->lVertexCount <= 0) return 0;
  const MInt32 stride = mesh->positions.lStride & ~3;
  if (stride < 12) return 0;
  if (mesh->pInterleaved) {
    if (mesh->positions.uOffset > static_cast<uintptr_t>(stride - 12)) return 0;
  } else if (!mesh->positions.pData) {
    return 0;
  }
  return mesh->lVertexCount;
}

Vector3 QVAE_MeshVertex(const MAnimMesh *mesh, MInt32 i) {
  const size_t stride = static_cast<size_t>(mesh->positions.lStride & ~3);
  const MByte *base = mesh->pInterleaved
                          ? static_cast<const MByte *>(mesh->pInterleaved) + mesh->positions.uOffset
                          : static_cast<const MByte *>(mesh->positions.pData);
  MFloat f[3];
  memcpy(f, base + stride * static_cast<size_t>(i), sizeof(f));
  return Vector3{f[0], f[1], f[2]};
}

// ---------------------------------------------------------------------------------------------
// Resources.

static QVAE_Resource *s_FindResource(QVAE_Engine *e, MInt32 id) {
  for (QVAE_Resource *r = e->pResources; r; r = r->pNext)
    if (r->lResID == id) return r;
  return nullptr;
}

static MRESULT s_QVAE_AttachRes(MHandle hEngine, MStream stream, MInt32 *plResID) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !stream || !plResID) return MERR_INVALID_PARAM;
  bool madeParser = false;
  if (!e->pParser) {
    const MRESULT r = MAnimCreateParser(&e->pParser, nullptr);
    if (r != MERR_NONE) {
      e->pParser = nullptr;
      return r;
    }
    madeParser = true;
  }
  QVAE_Resource *res = AllocZeroed<QVAE_Resource>();
  if (!res) {
    if (madeParser) {
      MAnimReleaseParser(e->pParser);
      e->pParser = nullptr;
    }
    return MERR_NO_MEMORY;
  }
  res->lResID = ++e->lLastResID;
  res->stream = stream;
  QVAE_Resource **tail = &e->pResources;
  while (*tail) tail = &(*tail)->pNext;
  *tail = res;
  *plResID = res->lResID;
  return MERR_NONE;
}

MRESULT QVAE_ReadRes(QVAE_Engine *e, MInt32 lResID, MInt32 lModelID, MAnim3DModel **ppModel) {
  *ppModel = nullptr;
  QVAE_Resource *res = s_FindResource(e, lResID);
  if (!res || !e->pParser) return MERR_INVALID_PARAM;
  QVAE_ModelNode **tail = &res->pModels;
  for (QVAE_ModelNode *n = res->pModels; n; n = n->pNext) {
    if (n->lModelID == lModelID) {
      // A model whose read failed stays empty.
      *ppModel = n->pModel;
      return n->pModel ? MERR_NONE : MERR_INVALID_PARAM;
    }
    tail = &n->pNext;
  }
  QVAE_ModelNode *node = AllocZeroed<QVAE_ModelNode>();
  if (!node) return MERR_NO_MEMORY;
  node->lModelID = lModelID;
  *tail = node;
  MAnimSetParser(e->pParser, res->stream, &res->dwParserState);
  const MRESULT r = MAnimRead3DData(e->pParser, static_cast<MDWord>(lModelID), &node->pModel);
  if (r != MERR_NONE) {
    node->pModel = nullptr;
    return r;
  }
  *ppModel = node->pModel;
  return MERR_NONE;
}

// True when the pointer lies inside an array of count records starting at base.
template <typename T>
static bool s_Inside(const T *p, const T *base, MInt32 count) {
  return p && base && count > 0 && p >= base && p < base + count;
}

static bool s_BendOfResource(const QVAE_Resource *res, const MAnimBend *bend) {
  for (const QVAE_ModelNode *n = res->pModels; n; n = n->pNext)
    if (n->pModel && s_Inside(bend, n->pModel->pBends, n->pModel->lBendCount)) return true;
  return false;
}

// Whether anything still points into the resource's models: objects (their model object, mesh,
// material), camera nodes made by CreateCamera from its cameras, or bend deformers with bound
// objects.
static bool s_ResourceInUse(const QVAE_Engine *e, const QVAE_Resource *res) {
  for (const QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext)
    if (o->lResID == res->lResID) return true;
  for (const QVAE_CameraNode *c = e->pCameras; c; c = c->pNext)
    if (c->lResID == res->lResID && c->pRecord) return true;
  for (const QVAE_BendDeformer *b = e->pBends; b; b = b->pNext)
    if (b->lBoundCount > 0 && s_BendOfResource(res, b->pRecord)) return true;
  // Animations made from the resource's tracks are checked here once the engine makes them.
  return false;
}

static void s_DestroyBendDeformer(QVAE_Engine *e, QVAE_BendDeformer *b) {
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

static MRESULT s_DetachResource(QVAE_Engine *e, QVAE_Resource *res) {
  MRESULT result = MERR_NONE;
  // Items point into the resource's models (meshes, materials, lights) and its light nodes.
  QVAE_InvalidateAllUnits(e);
  // Light nodes and idle bend deformers of the resource point into its models: they go with it.
  for (QVAE_Node **pp = &e->pLights; *pp;) {
    QVAE_Node *n = *pp;
    if (n->lResID == res->lResID) {
      *pp = n->pNext;
      QVAE_AnimForgetTarget(e, n);
      MMemFree(nullptr, n);
    } else {
      pp = &n->pNext;
    }
  }
  for (QVAE_BendDeformer *b = e->pBends; b;) {
    QVAE_BendDeformer *next = b->pNext;
    if (s_BendOfResource(res, b->pRecord)) s_DestroyBendDeformer(e, b);
    b = next;
  }
  for (QVAE_Resource **pp = &e->pResources; *pp; pp = &(*pp)->pNext) {
    if (*pp == res) {
      *pp = res->pNext;
      break;
    }
  }
  for (QVAE_ModelNode *n = res->pModels; n;) {
    QVAE_ModelNode *next = n->pNext;
    const MRESULT r = MAnimDestroy3DModel(nullptr, n->pModel);
    if (r != MERR_NONE && result == MERR_NONE) result = r;
    MMemFree(nullptr, n);
    n = next;
  }
  MMemFree(nullptr, res);
  if (!e->pResources && e->pParser) {
    MAnimReleaseParser(e->pParser);
    e->pParser = nullptr;
  }
  return result;
}

static MRESULT s_QVAE_DetachRes(MHandle hEngine, MInt32 lResID) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !e->pParser) return MERR_INVALID_PARAM;
  QVAE_Resource *res = s_FindResource(e, lResID);
  if (!res) return MERR_INVALID_PARAM;
  if (s_ResourceInUse(e, res)) return MERR_BAD_STATE;
  return s_DetachResource(e, res);
}

void QVAE_DetachAllResources(QVAE_Engine *e) {
  while (e->pResources) s_DetachResource(e, e->pResources);
  if (e->pParser) {
    MAnimReleaseParser(e->pParser);
    e->pParser = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Camera and light nodes.

static bool s_CameraInList(const QVAE_Engine *e, const QVAE_CameraNode *c) {
  for (const QVAE_CameraNode *n = e->pCameras; n; n = n->pNext)
    if (n == c) return true;
  return false;
}

static void s_AppendCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  c->pNext = nullptr;
  c->pPrev = nullptr;
  if (!e->pCameras) {
    e->pCameras = c;
    return;
  }
  QVAE_CameraNode *t = e->pCameras;
  while (t->pNext) t = t->pNext;
  t->pNext = c;
  c->pPrev = t;
}

static void s_UnlinkCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  if (c->pPrev)
    c->pPrev->pNext = c->pNext;
  else if (e->pCameras == c)
    e->pCameras = c->pNext;
  if (c->pNext) c->pNext->pPrev = c->pPrev;
  c->pNext = c->pPrev = nullptr;
}

// Drops an object's hold on its camera node; a model camera's node goes with its last object.
static void s_ReleaseCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  if (!c || c->lRefCount == -1) return;
  if (--c->lRefCount <= 0) {
    QVAE_AnimForgetTarget(e, c);
    s_UnlinkCamera(e, c);
    MMemFree(nullptr, c);
  }
}

static void s_HoldCamera(QVAE_CameraNode *c) {
  if (c && c->lRefCount != -1) ++c->lRefCount;
}

static MRESULT s_GetCameraNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimCamera *cam,
                               QVAE_CameraNode **out) {
  for (QVAE_CameraNode *n = e->pCameras; n; n = n->pNext) {
    if (n->lCameraID == cam->lCameraID && n->lModelID == modelID && n->lResID == resID) {
      *out = n;
      return MERR_NONE;
    }
  }
  QVAE_CameraNode *n = AllocZeroed<QVAE_CameraNode>();
  if (!n) return MERR_NO_MEMORY;
  n->lSerial = ++e->lCameraSerial;
  n->lCameraID = cam->lCameraID;
  n->lResID = resID;
  n->lModelID = modelID;
  n->pRecord = cam;
  n->lProjectionType = cam->lProjectionType;
  n->fFieldOfView = cam->fFieldOfView;
  n->fFar = cam->fFar;
  n->fNear = cam->fNear;
  n->base = cam->transform;
  Matrix_9_Reset(&n->animated);
  Matrix_9_Reset(&n->oneShot);
  n->world = n->base;
  Matrix_9_16(&n->world, &n->worldMatrix);
  n->lDirty = 1;
  n->lRefCount = 0;
  s_AppendCamera(e, n);
  *out = n;
  return MERR_NONE;
}

static MRESULT s_GetLightNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimLight *light,
                              QVAE_Node **out) {
  for (QVAE_Node *n = e->pLights; n; n = n->pNext) {
    if (n->lLightID == light->lLightID && n->lModelID == modelID && n->lResID == resID) {
      *out = n;
      return MERR_NONE;
    }
  }
  QVAE_Node *n = AllocZeroed<QVAE_Node>();
  if (!n) return MERR_NO_MEMORY;
  n->lLightID = light->lLightID;
  n->lResID = resID;
  n->lModelID = modelID;
  n->pLight = light;
  n->base = light->transform;
  Matrix_9_Reset(&n->animated);
  Matrix_9_Reset(&n->oneShot);
  Matrix_9_Add(&n->animated, &n->base, &n->world);
  Matrix_9_16(&n->world, &n->worldMatrix);
  n->lDirty = 1;
  n->pNext = e->pLights;
  e->pLights = n;
  *out = n;
  return MERR_NONE;
}

void QVAE_FreeAllCameras(QVAE_Engine *e) {
  while (e->pCameras) {
    QVAE_CameraNode *c = e->pCameras;
    e->pCameras = c->pNext;
    MMemFree(nullptr, c);
  }
}

void QVAE_FreeAllLights(QVAE_Engine *e) {
  while (e->pLights) {
    QVAE_Node *n = e->pLights;
    e->pLights = n->pNext;
    MMemFree(nullptr, n);
  }
}

static MRESULT s_QVAE_CreateCamera(MHandle hEngine, const QVAE_CameraNode *tmpl,
                                   QVAE_Camera *phCamera) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !tmpl || !phCamera || !e->pCameras) return MERR_INVALID_PARAM;
  QVAE_CameraNode *n = AllocZeroed<QVAE_CameraNode>();
  if (!n) return MERR_NO_MEMORY;
  *n = *tmpl;
  n->lSerial = ++e->lCameraSerial;
  n->lRefCount = -1;
  s_AppendCamera(e, n);
  *phCamera = n;
  return MERR_NONE;
}

static MRESULT s_QVAE_DestroyCamera(MHandle hEngine, QVAE_Camera hCamera) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hCamera || !e->pCameras) return MERR_INVALID_PARAM;
  if (!s_CameraInList(e, hCamera)) return MERR_INVALID_PARAM;
  if (hCamera->lRefCount != -1) return MERR_UNSUPPORTED;
  // Objects may have been moved onto the node (property 0x2005): it stays while they use it.
  for (const QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext)
    if (o->pCamera == hCamera) return MERR_UNSUPPORTED;
  QVAE_InvalidateUnitsOfCamera(e, hCamera);
  QVAE_AnimForgetTarget(e, hCamera);
  s_UnlinkCamera(e, hCamera);
  MMemFree(nullptr, hCamera);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Bend deformers (the part that object creation and destruction need).

static QVAE_BendDeformer *s_FindBendByRecordID(QVAE_Engine *e, MInt32 id) {
  for (QVAE_BendDeformer *b = e->pBends; b; b = b->pNext)
    if (b->pRecord && b->pRecord->lBendID == id) return b;
  return nullptr;
}

static MRESULT s_CreateBendDeformer(QVAE_Engine *e, MAnimBend *rec) {
  QVAE_BendDeformer *b = AllocZeroed<QVAE_BendDeformer>();
  if (!b) return MERR_NO_MEMORY;
  if (rec->lObjectCount > 0) {
    b->plBoundSerials = static_cast<MInt32 *>(
        MMemAlloc(nullptr, static_cast<MDWord>(rec->lObjectCount) * sizeof(MInt32)));
    if (!b->plBoundSerials) {
      MMemFree(nullptr, b);
      return MERR_NO_MEMORY;
    }
  }
  MUInt32 highest = 0;
  for (const QVAE_BendDeformer *o = e->pBends; o; o = o->pNext)
    if (o->dwID > highest) highest = o->dwID;
  b->dwID = highest + 1;
  size_t len = strnlen(rec->szName, sizeof(rec->szName));
  if (len > sizeof(b->szName) - 1) len = sizeof(b->szName) - 1;
  memcpy(b->szName, rec->szName, len);
  b->szName[len] = 0;
  for (int i = 0; i < 3; ++i) b->alParams[i] = rec->alParams[i];
  b->pRecord = rec;
  b->base = rec->transform;
  Matrix_9_Reset(&b->animated);
  b->current = rec->transform;
  b->fBaseAmount = rec->fAmount;
  b->fCurrentAmount = rec->fAmount;
  QVAE_BendDeformer **tail = &e->pBends;
  while (*tail) tail = &(*tail)->pNext;
  *tail = b;
  return MERR_NONE;
}

void QVAE_DestroyAllBendDeformers(QVAE_Engine *e) {
  while (e->pBends) s_DestroyBendDeformer(e, e->pBends);
}

// ---------------------------------------------------------------------------------------------
// Objects.

static void s_AppendObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
  o->pNext = nullptr;
  o->pPrev = e->pObjectTail;
  if (e->pObjectTail)
    e->pObjectTail->pNext = o;
  else
    e->pObjectHead = o;
  e->pObjectTail = o;
}

static void s_UnlinkObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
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
  o->pNext = ref;
  o->pPrev = ref->pPrev;
  if (ref->pPrev)
    ref->pPrev->pNext = o;
  else
    e->pObjectHead = o;
  ref->pPrev = o;
}

static void s_InsertAfter(QVAE_Engine *e, QVAE_ObjectRec *o, QVAE_ObjectRec *ref) {
  o->pPrev = ref;
  o->pNext = ref->pNext;
  if (ref->pNext)
    ref->pNext->pPrev = o;
  else
    e->pObjectTail = o;
  ref->pNext = o;
}

static bool s_ObjectInList(const QVAE_Engine *e, const QVAE_ObjectRec *o) {
  for (const QVAE_ObjectRec *p = e->pObjectHead; p; p = p->pNext)
    if (p == o) return true;
  return false;
}

static void s_ComputeBounds(QVAE_ObjectRec *o) {
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  MFloat c[3] = {0, 0, 0};
  if (n > 0) {
    double sum[3] = {0, 0, 0};
    for (MInt32 i = 0; i < n; ++i) {
      const Vector3 v = QVAE_MeshVertex(o->pMesh, i);
      sum[0] += v.x;
      sum[1] += v.y;
      sum[2] += v.z;
    }
    for (int k = 0; k < 3; ++k) c[k] = static_cast<MFloat>(sum[k] / n);
  }
  MFloat best = -1.0f;
  MFloat far[3] = {0, 0, 0};
  for (MInt32 i = 0; i < n; ++i) {
    const Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    const MFloat d[3] = {v.x - c[0], v.y - c[1], v.z - c[2]};
    const MFloat len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (len > best) {
      best = len;
      memcpy(far, d, sizeof(far));
    }
  }
  memcpy(o->boundCentre, c, sizeof(c));
  memcpy(o->farthest, far, sizeof(far));
  o->fBoundRadius = sqrtf(far[0] * far[0] + far[1] * far[1] + far[2] * far[2]);
}

static void s_SetUISize(const QVAE_Engine *e, QVAE_ObjectRec *o) {
  if (IsScreenAligned(o->byProjectionMode)) {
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
  ++e->lObjectSerial;
  if (read != MERR_NONE) return read;
  if (!model) return MERR_INVALID_PARAM;

  MAnimObject *mo = nullptr;
  for (MInt32 i = 0; i < model->lObjectCount; ++i) {
    MAnimObject *c = &model->pObjects[i];
    if (c->lObjectID == lObjectID && c->lProjectionMode != MANIM_PROJECTION_NOT_INSTANTIABLE) {
      mo = c;
      break;
    }
  }
  if (!mo) return MERR_INVALID_PARAM;
  if (mo->lMeshIndex < 0 || mo->lMeshIndex >= model->lMeshCount) return MERR_INVALID_PARAM;

  QVAE_ObjectRec *o = AllocZeroed<QVAE_ObjectRec>();
  if (!o) return MERR_NO_MEMORY;
  o->pModelObject = mo;

  // Camera node, shared by the objects of one model camera.
  if (mo->lCameraIndex >= 0 && mo->lCameraIndex < model->lCameraCount) {
    QVAE_CameraNode *node = nullptr;
    const MRESULT r =
        s_GetCameraNode(e, lResID, lModelID, &model->pCameras[mo->lCameraIndex], &node);
    if (r != MERR_NONE) {
      s_FreeObjectRecord(o);
      return r;
    }
    o->pCamera = node;
    s_HoldCamera(node);
  }

  // Colour from the material.
  if (mo->lMaterialIndex >= 0 && mo->lMaterialIndex < model->lMaterialCount) {
    MAnimMaterial *mat = &model->pMaterials[mo->lMaterialIndex];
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
        s_GetLightNode(e, lResID, lModelID, &model->pLights[mo->plLightIndices[0]], &ln);
    if (r != MERR_NONE) {
      s_ReleaseCamera(e, o->pCamera);
      s_FreeObjectRecord(o);
      return r;
    }
    o->lLightCount = 1;
    o->pLight = ln;
  }

  Matrix_9_Reset(&o->persistent);
  Matrix_9_Reset(&o->oneShot);
  o->base = mo->transform;
  o->world = mo->transform;
  o->pMesh = &model->pMeshes[mo->lMeshIndex];
  s_ComputeBounds(o);
  o->byProjectionMode = static_cast<MUInt8>(mo->lProjectionMode);
  s_SetUISize(e, o);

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
    if (rec->lBendID == 0)
      r = MERR_INVALID_PARAM;
    else if (!s_FindBendByRecordID(e, rec->lBendID))
      r = s_CreateBendDeformer(e, rec);
    if (r != MERR_NONE) {
      // Undo what this call did: the list entry and the camera reference.
      s_UnlinkObject(e, o);
      s_ReleaseCamera(e, o->pCamera);
      s_FreeObjectRecord(o);
      return r;
    }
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
  if (e->pLookupCache == obj) e->pLookupCache = nullptr;
}

static void s_DestroyObject(QVAE_Engine *e, QVAE_ObjectRec *o) {
  s_UnlinkObject(e, o);
  QVAE_ForgetObject(e, o);
  for (QVAE_TextureSlot &s : o->textures) QVAE_ReleaseTextureSlot(&s);
  s_ReleaseCamera(e, o->pCamera);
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

void QVAE_DestroyAllObjects(QVAE_Engine *e) {
  while (e->pObjectHead) s_DestroyObject(e, e->pObjectHead);
}

// ---------------------------------------------------------------------------------------------
// Draw order and lookup.

static MRESULT s_QVAE_MoveObject(MHandle hEngine, QVAE_Object o, MInt32 op) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o) return MERR_INVALID_PARAM;
  switch (op) {
    case 0:
      if (o->pPrev) {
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
  if (!o || !ref || o == ref) return MERR_INVALID_PARAM;
  if (where != 0 && where != 1) return MERR_UNSUPPORTED;
  s_UnlinkObject(e, o);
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
  return info->lSize > 11 && o->elemInfo.lSize > 11 && info->hWidget == o->elemInfo.hWidget &&
         info->lElemID == o->elemInfo.lElemID;
}

static MRESULT s_QVAE_GetObjectByExtraInfo(MHandle hEngine, const QVUI_ElemInfo *info,
                                           QVAE_Object *phObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !info || !phObject) return MERR_INVALID_PARAM;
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
  return QVAE_ERR_NO_OBJECT;
}

static MRESULT s_QVAE_MoveObjectToElem(MHandle hEngine, QVAE_Object o, const QVUI_ElemInfo *info,
                                       MInt32 where) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  QVAE_Object ref = nullptr;
  const MRESULT r = s_QVAE_GetObjectByExtraInfo(hEngine, info, &ref);
  if (r != MERR_NONE) return r;
  const MRESULT m = s_MoveObjectTo(e, o, ref, where);
  if (m == MERR_NONE) e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT_TO_ELEM;
  return m;
}

// ---------------------------------------------------------------------------------------------
// Geometry.

// Half extents of the view at the target for a camera and an object's UI size; false for an
// object without a UI size.
static bool s_HalfExtents(const QVAE_ObjectRec *o, MInt32 projType, MFloat fov, MFloat distance,
                          MFloat *hw, MFloat *hh) {
  if (o->lUIWidth <= 0 || o->lUIHeight <= 0) return false;
  if (projType != 0) {
    *hw = distance * static_cast<MFloat>(o->lUIWidth) / 1000.0f;
    *hh = distance * static_cast<MFloat>(o->lUIHeight) / 1000.0f;
    return true;
  }
  const MFloat w = distance * tanf(fov / 2.0f);
  const MFloat a = static_cast<MFloat>(o->lUIWidth) / static_cast<MFloat>(o->lUIHeight);
  if (a >= 1.5f) {
    *hw = w;
    *hh = w / a;
  } else {
    *hh = w / 1.5f;
    *hw = (w / 1.5f) * a;
  }
  return true;
}

MRESULT QVAE_GetCircumRect(const QVAE_Engine *e, const QVAE_ObjectRec *o,
                           const S3DMOTIONDATA *transform, MFloat rect[4]) {
  const QVAE_CameraNode *c = o->pCamera;
  if (!c) return MERR_INVALID_PARAM;
  const MInt32 L = e->viewport[0], T = e->viewport[1], R = e->viewport[2], B = e->viewport[3];
  if (R == L || B == T) return MERR_INVALID_PARAM;
  Vector3 eye, target, up;
  Matrix_16_CameraFactor(&c->worldMatrix, &eye, &target, &up);
  Vector3 fwd;
  VectorMinusVector(&target, &eye, &fwd);
  const MFloat distance = sqrtf(VectorDotVector(&fwd, &fwd));
  if (!(distance > 0.0f)) return MERR_INVALID_PARAM;
  Vector3Normalize(&fwd);
  QVGLU_Normalizef(&up);
  Vector3 right;
  Vector3CrossVector3(&fwd, &up, &right);
  MFloat hw = 0, hh = 0;
  if (!s_HalfExtents(o, c->lProjectionType, c->fFieldOfView, distance, &hw, &hh))
    return MERR_INVALID_PARAM;

  Matrix_16 m;
  Matrix_9_16(transform, &m);
  MFloat minH = 10000000.0f, maxH = -100000000.0f, minV = 10000000.0f, maxV = -100000000.0f;
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  for (MInt32 i = 0; i < n; ++i) {
    Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    Matrix16MultiplyVector3(&m, &v);
    Vector3 d;
    VectorMinusVector(&v, &eye, &d);
    const MFloat depth = VectorDotVector(&d, &fwd);
    if (depth == 0.0f) continue;
    Vector3 p;
    VectorMultiplyFactor(&d, distance / depth, &p);
    VectorAddVector(&eye, &p, &p);
    Vector3 r;
    VectorMinusVector(&p, &target, &r);
    const MFloat h = (hw + VectorDotVector(&r, &right)) / (2.0f * hw);
    const MFloat vv = (hh - VectorDotVector(&r, &up)) / (2.0f * hh);
    if (h < minH) minH = h;
    if (h > maxH) maxH = h;
    if (vv < minV) minV = vv;
    if (vv > maxV) maxV = vv;
  }
  const MFloat fR = static_cast<MFloat>(R), fB = static_cast<MFloat>(B);
  const MFloat lx = static_cast<MFloat>(L) / static_cast<MFloat>(R - L);
  const MFloat ty = static_cast<MFloat>(T) / static_cast<MFloat>(B - T);
  rect[0] = fR * (minH + lx);
  rect[1] = fB * (minV + ty);
  rect[2] = fR * (maxH + lx);
  rect[3] = fB * (maxV + ty);
  return MERR_NONE;
}

MRESULT QVAE_ObjectOffsetByPixel(const QVAE_Engine *e, const QVAE_ObjectRec *o, MFloat px,
                                 MFloat py, const S3DMOTIONDATA *transform, Vector3 *out) {
  (void)e;
  if (!o->pCamera || !o->pCamera->pRecord) return MERR_INVALID_PARAM;
  const MAnimCamera *cam = o->pCamera->pRecord;
  Matrix_16 cm, om;
  Matrix_9_16(&cam->transform, &cm);
  Matrix_9_16(transform, &om);
  const Vector3 eye{cm.m[12], cm.m[13], cm.m[14]};
  Vector3 fwd{-cm.m[4], -cm.m[5], -cm.m[6]};
  Vector3 up{-cm.m[8], -cm.m[9], -cm.m[10]};
  const MFloat distance = sqrtf(VectorDotVector(&fwd, &fwd));
  QVGLU_Normalizef(&fwd);
  QVGLU_Normalizef(&up);
  Vector3 right;
  Vector3CrossVector3(&fwd, &up, &right);
  MFloat hw = 0, hh = 0;
  if (!s_HalfExtents(o, cam->lProjectionType, cam->fFieldOfView, distance, &hw, &hh))
    return MERR_INVALID_PARAM;
  const MInt32 n = QVAE_MeshVertexCount(o->pMesh);
  double sum = 0.0;
  MInt32 used = 0;
  for (MInt32 i = 0; i < n; ++i) {
    Vector3 v = QVAE_MeshVertex(o->pMesh, i);
    Matrix16MultiplyVector3(&om, &v);
    Vector3 d;
    VectorMinusVector(&v, &eye, &d);
    const MFloat depth = VectorDotVector(&d, &fwd);
    if (depth == 0.0f) continue;
    sum += distance / depth;
    ++used;
  }
  if (used == 0 || sum == 0.0) return MERR_INVALID_PARAM;
  const MFloat m = static_cast<MFloat>(sum / used);
  Vector3 a, b;
  VectorMultiplyFactor(&up, -(hh * 2.0f * py / static_cast<MFloat>(o->lUIHeight)) / m, &a);
  VectorMultiplyFactor(&right, hw * 2.0f * px / static_cast<MFloat>(o->lUIWidth) / m, &b);
  VectorAddVector(&a, &b, out);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Object properties.

// The 3D offset of a pixel offset, in UI units for screen-aligned objects.
static MRESULT s_PixelOffset(const QVAE_Engine *e, const QVAE_ObjectRec *o, MFloat x, MFloat y,
                             const S3DMOTIONDATA *t, Vector3 *out) {
  const MRESULT r = QVAE_ObjectOffsetByPixel(e, o, x, y, t, out);
  if (r != MERR_NONE) return r;
  if (IsScreenAligned(o->byProjectionMode)) {
    if (e->fXRatio != 0.0f) out->x /= e->fXRatio;
    if (e->fYRatio != 0.0f) out->y /= e->fYRatio;
  }
  return MERR_NONE;
}

// Properties QVAE_OBJPROP_PIXEL_MOVE, _PIXEL_MOVE_WORLD and _PIXEL_MOVE_WORLD_INT: accumulate a
// pixel move and turn it into a 3D offset.
static MRESULT s_ApplyPixelMove(QVAE_Engine *e, QVAE_ObjectRec *o, MFloat x, MFloat y,
                                bool fromWorld) {
  S3DMOTIONDATA t;
  if (fromWorld)
    t = o->world;
  else
    Matrix_9_Add(&o->base, &o->persistent, &t);
  const MFloat ax = o->fPixelOffsetX + x, ay = o->fPixelOffsetY + y;
  Vector3 off;
  const MRESULT r = s_PixelOffset(e, o, ax, ay, &t, &off);
  if (r != MERR_NONE) return r;
  o->fPixelOffsetX = ax;
  o->fPixelOffsetY = ay;
  o->persistent.fTransX = off.x;
  o->persistent.fTransY = off.y;
  o->persistent.fTransZ = off.z;
  o->world.fTransX = o->base.fTransX + off.x;
  o->world.fTransY = o->base.fTransY + off.y;
  o->world.fTransZ = o->base.fTransZ + off.z;
  o->lTransformDirty = 1;
  return MERR_NONE;
}

static bool s_InUnit(MFloat v) {
  return v >= 0.0f && v <= 1.0f;
}

// Euler angles (degrees) whose Matrix_9_16 rotation has column 1 = y and column 2 = z (unit,
// orthogonal); false when no candidate reproduces both within 0.01.
static bool s_EulerFromAxes(const Vector3 &y, const Vector3 &z, MFloat out[3]) {
  Vector3 x;
  Vector3CrossVector3(&y, &z, &x);
  MFloat sy = -x.z;
  if (sy > 1.0f) sy = 1.0f;
  if (sy < -1.0f) sy = -1.0f;
  const MFloat ry0 = asinf(sy);
  const MFloat candidatesY[2] = {ry0, QVAE_PI_F - ry0};
  for (int k = 0; k < 3; ++k) {
    MFloat rx, ry, rz;
    if (k < 2) {
      ry = candidatesY[k];
      const MFloat cy = cosf(ry);
      if (fabsf(cy) < 1e-6f) continue;
      rx = atan2f(y.z / cy, z.z / cy);
      rz = atan2f(x.y / cy, x.x / cy);
    } else {
      // Looking straight along the z axis: the rotations about x and z coincide.
      ry = sy > 0.0f ? QVAE_PI_F / 2.0f : -QVAE_PI_F / 2.0f;
      rz = 0.0f;
      rx = sy > 0.0f ? atan2f(y.x, y.y) : atan2f(-y.x, y.y);
    }
    S3DMOTIONDATA t{1, 1, 1, rx * kRadToDeg, ry * kRadToDeg, rz * kRadToDeg, 0, 0, 0};
    Matrix_16 m;
    Matrix_9_16(&t, &m);
    const MFloat d[6] = {m.m[4] - y.x, m.m[5] - y.y, m.m[6] - y.z,
                         m.m[8] - z.x, m.m[9] - z.y, m.m[10] - z.z};
    bool ok = true;
    for (MFloat v : d)
      if (fabsf(v) > 0.01f) ok = false;
    if (ok) {
      out[0] = t.fRotateX;
      out[1] = t.fRotateY;
      out[2] = t.fRotateZ;
      return true;
    }
  }
  return false;
}

static MRESULT s_SetLookAt(QVAE_ObjectRec *o, const QVAE_CameraLookAt &v) {
  if (!v.pRecord) return MERR_INVALID_PARAM;
  QVAE_CameraNode *c = o->pCamera;
  if (!c || !c->pRecord) return MERR_UNKNOWN;
  if (!(v.fFieldOfView > 0.0f && v.fFieldOfView < 180.0f)) return MERR_INVALID_PARAM;
  const Vector3 eye{v.eye[0], v.eye[1], v.eye[2]};
  const Vector3 target{v.target[0], v.target[1], v.target[2]};
  Vector3 up{v.up[0], v.up[1], v.up[2]};
  Vector3 fwd;
  VectorMinusVector(&target, &eye, &fwd);
  if (GetEuclidDistance(&eye, &target) < 1e-6f) return MERR_INVALID_PARAM;
  if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f) return MERR_INVALID_PARAM;
  if (fabsf(VectorDotVector(&fwd, &up)) > 1e-6f) return MERR_INVALID_PARAM;
  Vector3Normalize(&fwd);
  Vector3Normalize(&up);
  // The camera looks along its negative y axis with its negative z axis up.
  const Vector3 yAxis{-fwd.x, -fwd.y, -fwd.z};
  const Vector3 zAxis{-up.x, -up.y, -up.z};
  MFloat rot[3];
  if (!s_EulerFromAxes(yAxis, zAxis, rot)) return MERR_INVALID_PARAM;

  c->fFieldOfView = v.fFieldOfView * kDegToRad;
  c->fFar = v.fFar;
  c->fNear = v.fNear;
  c->pRecord = v.pRecord;
  S3DMOTIONDATA rest;
  Matrix_9_Minus(&c->world, &c->base, &rest);
  Matrix_9_Minus(&rest, &c->animated, &rest);
  c->world = S3DMOTIONDATA{1, 1, 1, rot[0], rot[1], rot[2], eye.x, eye.y, eye.z};
  c->base = v.pRecord->transform;
  S3DMOTIONDATA anim;
  Matrix_9_Minus(&c->world, &c->base, &anim);
  Matrix_9_Minus(&anim, &rest, &c->animated);
  Matrix_9_Reset(&c->oneShot);
  Matrix_9_16(&c->world, &c->worldMatrix);
  c->lDirty = 1;
  return MERR_NONE;
}

static MRESULT s_QVAE_SetObjectProp(MHandle hEngine, QVAE_Object o, MDWord id, MVoid *p,
                                    MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || !p) return MERR_INVALID_PARAM;
  e->dwDirty |= QVAE_DIRTY_OBJECT_PROP;
  switch (id) {
    case QVAE_OBJPROP_VISIBLE:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lVisible = ReadValue<MInt32>(p) != 0 ? 1 : 0;
      return MERR_NONE;
    case QVAE_OBJPROP_OPACITY: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MFloat v = ReadValue<MFloat>(p);
      if (!s_InUnit(v)) return MERR_INVALID_PARAM;
      o->colorOffset[3] += v - o->colorCurrent[3];
      o->colorCurrent[3] = v;
      o->lColorDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CROP: {
      if (size != 16) return MERR_INVALID_PARAM;
      MInt32 r[4];
      memcpy(r, p, sizeof(r));
      if (r[1] < r[3]) {
        r[1] = e->viewport[3] - r[1];
        r[3] = e->viewport[3] - r[3];
      }
      memcpy(o->cropRect, r, sizeof(r));
      o->lCropEnabled = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OFFSET_2D_ADD_INT: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2];
      memcpy(v, p, sizeof(v));
      o->fOffset2DX += static_cast<MFloat>(v[0]);
      o->fOffset2DY -= static_cast<MFloat>(v[1]);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CROP_OFF:
      o->lCropEnabled = 0;
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D_RESET:
      o->fOffset2DX = o->fOffset2DY = 0.0f;
      return MERR_NONE;
    case QVAE_OBJPROP_ELEM_INFO:
      // The record's real size hands over the whole record; 4 (the size of its first word, as
      // older callers pass) copies that word only: never more than the caller's buffer holds.
      if (size != 4 && size != static_cast<MInt32>(sizeof(QVUI_ElemInfo)))
        return MERR_INVALID_PARAM;
      memcpy(&o->elemInfo, p, static_cast<size_t>(size));
      return MERR_NONE;
    case QVAE_OBJPROP_OWNER_ELEMENT:
      if (size != static_cast<MInt32>(sizeof(MHandle))) return MERR_INVALID_PARAM;
      o->hOwnerElement = ReadValue<MHandle>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D: {
      if (size != 8) return MERR_INVALID_PARAM;
      MFloat v[2];
      memcpy(v, p, sizeof(v));
      o->fOffset2DX += v[0];
      o->fOffset2DY -= v[1];
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PIXEL_MOVE:
    case QVAE_OBJPROP_PIXEL_MOVE_WORLD: {
      if (size != 8) return MERR_INVALID_PARAM;
      MFloat v[2];
      memcpy(v, p, sizeof(v));
      return s_ApplyPixelMove(e, o, v[0], v[1], id == QVAE_OBJPROP_PIXEL_MOVE_WORLD);
    }
    case QVAE_OBJPROP_PIXEL_MOVE_WORLD_INT: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2];
      memcpy(v, p, sizeof(v));
      return s_ApplyPixelMove(e, o, static_cast<MFloat>(v[0]), static_cast<MFloat>(v[1]), true);
    }
    case QVAE_OBJPROP_PERSISTENT_RESET:
      Matrix_9_Reset(&o->persistent);
      o->fPixelOffsetX = o->fPixelOffsetY = 0.0f;
      o->lTransformDirty = 1;
      return MERR_NONE;
    case QVAE_OBJPROP_TRANSFORM: {
      if (size != 36) return MERR_INVALID_PARAM;
      const S3DMOTIONDATA v = ReadValue<S3DMOTIONDATA>(p);
      Matrix_9_Minus(&v, &o->base, &o->persistent);
      o->world = v;
      o->lTransformDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_TRANSFORM_ADD: {
      if (size != 36) return MERR_INVALID_PARAM;
      const S3DMOTIONDATA v = ReadValue<S3DMOTIONDATA>(p);
      Matrix_9_Add(&o->persistent, &v, &o->persistent);
      Matrix_9_Add(&o->world, &v, &o->world);
      o->lTransformDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PROJECTION_MODE:
      if (size != 4) return MERR_INVALID_PARAM;
      o->byProjectionMode = static_cast<MUInt8>(ReadValue<MInt32>(p) & 0xFF);
      return MERR_NONE;
    case QVAE_OBJPROP_TEXTURE_FILTER: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MInt32 v = ReadValue<MInt32>(p);
      if (v != 0 && v != 1) return MERR_INVALID_PARAM;
      o->lFilter = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_ANGLES: {
      if (size != 28) return MERR_INVALID_PARAM;
      MFloat v[7];
      memcpy(v, p, sizeof(v));
      QVAE_CameraNode *c = o->pCamera;
      if (IsScreenAligned(o->byProjectionMode) || !c) return MERR_INVALID_PARAM;
      if (!(v[6] > 0.0f && v[6] < 180.0f)) return MERR_INVALID_PARAM;
      c->fFieldOfView = v[6] * kDegToRad;
      MFloat *anim = &c->animated.fRotateX;
      MFloat *world = &c->world.fRotateX;
      const MFloat *base = &c->base.fRotateX;
      for (int k = 0; k < 6; ++k) {
        anim[k] = v[k] - base[k];
        world[k] = v[k];
      }
      Matrix_9_16(&c->world, &c->worldMatrix);
      c->lDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PROGRAM_KEY:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lProgramKey = ReadValue<MInt32>(p);
      // Built render units point at the variable table: drop them before it goes.
      QVAE_InvalidateUnitsOfObject(e, o);
      MMemFree(nullptr, o->pGLSLVars);
      o->pGLSLVars = nullptr;
      o->lGLSLVarCount = 0;
      return MERR_NONE;
    case QVAE_OBJPROP_TEXTURE_WRAP: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MInt32 v = ReadValue<MInt32>(p);
      if (v < 0 || v > 2) return MERR_INVALID_PARAM;
      o->lWrap = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_USE_TYPE: {
      if (size != 1) return MERR_INVALID_PARAM;
      const MUInt8 v = ReadValue<MUInt8>(p);
      if (v >= 3) return MERR_INVALID_PARAM;
      o->byUseType = v;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_ALPHA_TEST: {
      if (size != 4) return MERR_INVALID_PARAM;
      const MFloat v = ReadValue<MFloat>(p);
      o->fAlphaTest = (v > 0.0f && v < 1.0f) ? v : -1.0f;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_BENT_DRAW:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lBentDraw = ReadValue<MInt32>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_MESH: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MeshValue))) return MERR_INVALID_PARAM;
      const QVAE_MeshValue v = ReadValue<QVAE_MeshValue>(p);
      if (!v.pMesh) return MERR_INVALID_PARAM;
      o->pMesh = v.pMesh;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_LOOK_AT:
      if (size != static_cast<MInt32>(sizeof(QVAE_CameraLookAt))) return MERR_INVALID_PARAM;
      return s_SetLookAt(o, ReadValue<QVAE_CameraLookAt>(p));
    case QVAE_OBJPROP_CAMERA_NODE: {
      if (size != static_cast<MInt32>(sizeof(QVAE_Camera))) return MERR_INVALID_PARAM;
      QVAE_CameraNode *c = ReadValue<QVAE_Camera>(p);
      if (!c || !s_CameraInList(e, c)) return MERR_INVALID_PARAM;
      if (c == o->pCamera) return MERR_NONE;
      s_HoldCamera(c);
      s_ReleaseCamera(e, o->pCamera);
      o->pCamera = c;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_MATERIAL: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MaterialValue))) return MERR_INVALID_PARAM;
      const QVAE_MaterialValue v = ReadValue<QVAE_MaterialValue>(p);
      if (!v.pRecord || !s_InUnit(v.fOpacity)) return MERR_INVALID_PARAM;
      for (int k = 0; k < 3; ++k)
        if (!s_InUnit(v.ambient[k]) || !s_InUnit(v.diffuse[k]) || !s_InUnit(v.specular[k]))
          return MERR_INVALID_PARAM;
      for (int k = 0; k < 3; ++k) {
        o->colorBase[k] = v.pRecord->afDiffuse[k];
        o->colorCurrent[k] = v.diffuse[k];
        o->ambient[k] = v.ambient[k];
        o->specular[k] = v.specular[k];
      }
      o->colorBase[3] = v.pRecord->fOpacity;
      o->colorCurrent[3] = v.fOpacity;
      for (int k = 0; k < 4; ++k) {
        o->colorOffset[k] = o->colorCurrent[k] - o->colorBase[k];
        o->colorOneShot[k] = 0.0f;
      }
      o->pMaterial = v.pRecord;
      o->lColorDirty = 1;
      return MERR_NONE;
    }
    case QVAE_OBJPROP_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lLighting = ReadValue<MInt32>(p);
      return MERR_NONE;
    case QVAE_OBJPROP_TWO_SIDED_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      o->lTwoSidedLighting = ReadValue<MInt32>(p);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

static MRESULT s_GetRect(const QVAE_Engine *e, const QVAE_ObjectRec *o, const S3DMOTIONDATA *t,
                         MFloat r[4]) {
  const MRESULT res = QVAE_GetCircumRect(e, o, t, r);
  if (res != MERR_NONE) return res;
  r[0] += o->fOffset2DX;
  r[2] += o->fOffset2DX;
  r[1] -= o->fOffset2DY;
  r[3] -= o->fOffset2DY;
  return MERR_NONE;
}

static MRESULT s_QVAE_GetObjectProp(MHandle hEngine, QVAE_Object o, MDWord id, MVoid *p,
                                    MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || !p) return MERR_INVALID_PARAM;
  switch (id) {
    case QVAE_OBJPROP_VERTEX_COUNT:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->pMesh ? o->pMesh->lVertexCount : 0);
      return MERR_NONE;
    case QVAE_OBJPROP_SCREEN_RECT:
    case QVAE_OBJPROP_SCREEN_RECT_ROUNDED:
    case QVAE_OBJPROP_STATIC_RECT: {
      if (size != 16) return MERR_INVALID_PARAM;
      S3DMOTIONDATA t = o->world;
      if (id == QVAE_OBJPROP_STATIC_RECT) Matrix_9_Add(&o->base, &o->persistent, &t);
      MFloat r[4];
      const MRESULT res = s_GetRect(e, o, &t, r);
      if (res != MERR_NONE) return res;
      if (id == QVAE_OBJPROP_SCREEN_RECT_ROUNDED) {
        MInt32 ir[4];
        for (int k = 0; k < 4; ++k) ir[k] = RoundHalfAway(r[k]);
        memcpy(p, ir, sizeof(ir));
      } else {
        memcpy(p, r, sizeof(r));
      }
      return MERR_NONE;
    }
    case QVAE_OBJPROP_VISIBLE:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lVisible);
      return MERR_NONE;
    case QVAE_OBJPROP_DRAW_POSITION: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 v[2] = {0, 0};
      for (const QVAE_ObjectRec *q = e->pObjectHead; q; q = q->pNext) {
        ++v[0];
        if (q == o) v[1] = v[0];
      }
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OPACITY:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MFloat>(p, o->colorCurrent[3]);
      return MERR_NONE;
    case QVAE_OBJPROP_PIXEL_OFFSET_3D: {
      if (size != 8) return MERR_INVALID_PARAM;
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, 1.0f, 1.0f, &o->world, &off);
      if (r != MERR_NONE) return r;
      const MFloat v[2] = {off.x, off.y};
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_OWNER_ELEMENT:
      if (size != static_cast<MInt32>(sizeof(MHandle))) return MERR_INVALID_PARAM;
      WriteValue<MHandle>(p, o->hOwnerElement);
      return MERR_NONE;
    case QVAE_OBJPROP_OFFSET_2D: {
      if (size != 8) return MERR_INVALID_PARAM;
      const MFloat v[2] = {o->fOffset2DX, o->fOffset2DY};
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_TRANSFORM:
      if (size != 36) return MERR_INVALID_PARAM;
      WriteValue<S3DMOTIONDATA>(p, o->world);
      return MERR_NONE;
    case QVAE_OBJPROP_PIXEL_OFFSET_X: {
      // Writes one f32: a smaller buffer is refused.
      if (size < 4) return MERR_INVALID_PARAM;
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, 1.0f, 0.0f, &o->world, &off);
      if (r != MERR_NONE) return r;
      WriteValue<MFloat>(p, off.x);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_ANGLES: {
      if (size != 28) return MERR_INVALID_PARAM;
      const QVAE_CameraNode *c = o->pCamera;
      if (IsScreenAligned(o->byProjectionMode) || !c) return MERR_INVALID_PARAM;
      MFloat v[7];
      memcpy(v, &c->world.fRotateX, 6 * sizeof(MFloat));
      v[6] = c->fFieldOfView * kRadToDeg;
      memcpy(p, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_USE_TYPE:
      if (size != 1) return MERR_INVALID_PARAM;
      WriteValue<MUInt8>(p, o->byUseType);
      return MERR_NONE;
    case QVAE_OBJPROP_MESH: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MeshValue))) return MERR_INVALID_PARAM;
      QVAE_MeshValue v;
      MMemSet(&v, 0, sizeof(v));
      v.pMesh = o->pMesh;
      v.lWord = 4;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_LOOK_AT: {
      if (size != static_cast<MInt32>(sizeof(QVAE_CameraLookAt))) return MERR_INVALID_PARAM;
      const QVAE_CameraNode *c = o->pCamera;
      if (!c) return MERR_UNKNOWN;
      Matrix_16 m;
      Matrix_9_16(&c->world, &m);
      Vector3 eye, target, up;
      Matrix_16_CameraFactor(&m, &eye, &target, &up);
      QVAE_CameraLookAt v;
      MMemSet(&v, 0, sizeof(v));
      v.fFieldOfView = c->fFieldOfView * kRadToDeg;
      v.fFar = c->fFar;
      v.fNear = c->fNear;
      const Vector3 *src[3] = {&eye, &target, &up};
      MFloat *dst[3] = {v.eye, v.target, v.up};
      for (int k = 0; k < 3; ++k) {
        dst[k][0] = src[k]->x;
        dst[k][1] = src[k]->y;
        dst[k][2] = src[k]->z;
      }
      v.pRecord = c->pRecord;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_CAMERA_NODE:
      if (size != static_cast<MInt32>(sizeof(QVAE_Camera))) return MERR_INVALID_PARAM;
      WriteValue<QVAE_Camera>(p, o->pCamera);
      return MERR_NONE;
    case QVAE_OBJPROP_MATERIAL: {
      if (size != static_cast<MInt32>(sizeof(QVAE_MaterialValue))) return MERR_INVALID_PARAM;
      QVAE_MaterialValue v;
      MMemSet(&v, 0, sizeof(v));
      v.fOpacity = o->colorCurrent[3];
      for (int k = 0; k < 3; ++k) {
        v.ambient[k] = o->ambient[k];
        v.diffuse[k] = o->colorCurrent[k];
        v.specular[k] = o->specular[k];
      }
      v.pRecord = o->pMaterial;
      WriteValue(p, v);
      return MERR_NONE;
    }
    case QVAE_OBJPROP_PIXEL_OFFSET_3D_AT: {
      if (size != 20) return MERR_INVALID_PARAM;
      MInt32 in[2];
      memcpy(in, p, sizeof(in));
      Vector3 off;
      const MRESULT r = s_PixelOffset(e, o, static_cast<MFloat>(in[0]), static_cast<MFloat>(in[1]),
                                      &o->world, &off);
      if (r != MERR_NONE) return r;
      const MFloat v[3] = {off.x, off.y, off.z};
      memcpy(static_cast<MByte *>(p) + 8, v, sizeof(v));
      return MERR_NONE;
    }
    case QVAE_OBJPROP_BASE_TRANSFORM:
      if (size != 36) return MERR_INVALID_PARAM;
      WriteValue<S3DMOTIONDATA>(p, o->base);
      return MERR_NONE;
    case QVAE_OBJPROP_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lLighting);
      return MERR_NONE;
    case QVAE_OBJPROP_TWO_SIDED_LIGHTING:
      if (size != 4) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(p, o->lTwoSidedLighting);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

// ---------------------------------------------------------------------------------------------

void VQVAE_Object_InitInterface(QVAE_Interface *vt) {
  vt->AttachRes = s_QVAE_AttachRes;
  vt->DetachRes = s_QVAE_DetachRes;
  vt->CreateObject = s_QVAE_CreateObject;
  vt->DestroyObject = s_QVAE_DestroyObject;
  vt->MoveObject = s_QVAE_MoveObject;
  vt->CreateCamera = s_QVAE_CreateCamera;
  vt->GetObjectByExtraInfo = s_QVAE_GetObjectByExtraInfo;
  vt->MoveObjectTo = s_QVAE_MoveObjectTo;
  vt->MoveObjectToElem = s_QVAE_MoveObjectToElem;
  vt->DestroyCamera = s_QVAE_DestroyCamera;
  vt->SetObjectProp = s_QVAE_SetObjectProp;
  vt->GetObjectProp = s_QVAE_GetObjectProp;
}
