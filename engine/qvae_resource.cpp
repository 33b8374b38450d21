// Model resources of the engine: attaching a model package stream, reading a model on first
// use, and detaching a resource once nothing points into its models any more.
#include <math.h>
#include <string.h>

#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_engine.h"
#include "engine/qvae_object.h"
#include "engine/qvae_step.h"
#include "engine/qvae_util.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

using namespace qvae;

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
    if (s_BendOfResource(res, b->pRecord)) QVAE_DestroyBendDeformer(e, b);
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

void VQVAE_Resource_InitInterface(QVAE_Interface *vt) {
  vt->AttachRes = s_QVAE_AttachRes;
  vt->DetachRes = s_QVAE_DetachRes;
}
