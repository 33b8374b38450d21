// Camera and light nodes: the nodes objects share for the cameras and lights of their model,
// their reference counts, and the cameras made by CreateCamera.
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
// Camera and light nodes.

static void s_AppendCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  // The links must be cleared here because a node from CreateCamera starts as a copy and still
  // holds its template's neighbours.
  c->pNext = nullptr;
  c->pPrev = nullptr;
  if (!e->pCameras) {
    e->pCameras = c;
    return;
  }
  // There is no tail pointer, so the walk finds the end; the list stays in order of creation.
  QVAE_CameraNode *t = e->pCameras;
  while (t->pNext) t = t->pNext;
  t->pNext = c;
  c->pPrev = t;
}

static void s_UnlinkCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  // The head moves only if it really is this node, so unlinking a node with no links that is not
  // in the list changes nothing.
  if (c->pPrev)
    c->pPrev->pNext = c->pNext;
  else if (e->pCameras == c)
    e->pCameras = c->pNext;
  if (c->pNext) c->pNext->pPrev = c->pPrev;
  c->pNext = c->pPrev = nullptr;
}

// Drops an object's hold on its camera node; a model camera's node goes with its last object.
void QVAE_ReleaseCamera(QVAE_Engine *e, QVAE_CameraNode *c) {
  // A count of -1 marks a node from CreateCamera, which stays until DestroyCamera or
  // QVAE_FreeAllCameras frees it.
  if (!c || c->lRefCount == -1) return;
  // The test is <= 0 so that a node nobody has held yet, with count 0, is freed as well.
  if (--c->lRefCount <= 0) {
    // Animations must let go of the node while it still exists.
    QVAE_AnimForgetTarget(e, c);
    s_UnlinkCamera(e, c);
    MMemFree(nullptr, c);
  }
}

void QVAE_HoldCamera(QVAE_CameraNode *c) {
  if (c && c->lRefCount != -1) ++c->lRefCount;
}

MRESULT QVAE_GetCameraNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimCamera *cam,
                           QVAE_CameraNode **out) {
  for (QVAE_CameraNode *n = e->pCameras; n; n = n->pNext) {
    // All three IDs must match, since camera IDs can repeat across models and resources. A node
    // that is found keeps its count unchanged.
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
  // The node points into the model's own record, so the model must outlive it.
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
  // Finding or making a node does not hold it; the caller follows with QVAE_HoldCamera.
  n->lRefCount = 0;
  s_AppendCamera(e, n);
  *out = n;
  return MERR_NONE;
}

MRESULT QVAE_GetLightNode(QVAE_Engine *e, MInt32 resID, MInt32 modelID, MAnimLight *light,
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
  // Lights go to the front of the list and carry no count, so they stay until QVAE_FreeAllLights.
  n->pNext = e->pLights;
  e->pLights = n;
  *out = n;
  return MERR_NONE;
}

void QVAE_FreeAllCameras(QVAE_Engine *e) {
  // Frees nodes whatever their count and tells neither objects nor animations, so nothing may use
  // a camera node afterwards.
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
  // An engine that has no camera node yet is refused too.
  if (!e || !tmpl || !phCamera || !e->pCameras) return MERR_INVALID_PARAM;
  QVAE_CameraNode *n = AllocZeroed<QVAE_CameraNode>();
  if (!n) return MERR_NO_MEMORY;
  *n = *tmpl;
  // The copy brought along the template's serial and count, so both are replaced before the node
  // joins the list.
  n->lSerial = ++e->lCameraSerial;
  n->lRefCount = -1;
  s_AppendCamera(e, n);
  *phCamera = n;
  return MERR_NONE;
}

static MRESULT s_QVAE_DestroyCamera(MHandle hEngine, QVAE_Camera hCamera) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !hCamera || !e->pCameras) return MERR_INVALID_PARAM;
  if (!CameraInEngine(e, hCamera)) return MERR_INVALID_PARAM;
  // Only nodes from CreateCamera can be destroyed here; a model camera's node is freed through its
  // count.
  if (hCamera->lRefCount != -1) return MERR_UNSUPPORTED;
  // Objects may have been moved onto the node (property 0x2005): it stays while they use it.
  for (const QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext)
    if (o->pCamera == hCamera) return MERR_UNSUPPORTED;
  // Render units and animations drop the node before its memory goes.
  QVAE_InvalidateUnitsOfCamera(e, hCamera);
  QVAE_AnimForgetTarget(e, hCamera);
  s_UnlinkCamera(e, hCamera);
  MMemFree(nullptr, hCamera);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------

void VQVAE_Node_InitInterface(QVAE_Interface *vt) {
  vt->CreateCamera = s_QVAE_CreateCamera;
  vt->DestroyCamera = s_QVAE_DestroyCamera;
}
