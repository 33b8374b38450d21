// The engine component (class 0xFE0001): creation, the operation table, Init, Destroy, the
// default synchronisation functions, the callbacks and the installation of the GL layer.
#include "engine/qvae_engine.h"

#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_offscreen.h"
#include "engine/qvae_offscreen_internal.h"
#include "engine/qvae_prop.h"
#include "engine/qvae_step.h"

#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// The handle the default create functions hand out.
MHandle const kDefaultHandle = reinterpret_cast<MHandle>(static_cast<uintptr_t>(2));

}  // namespace

// ---------------------------------------------------------------------------------------------
// Default synchronisation functions: the synchronous mode needs none, so they do nothing.

static MRESULT QVAE_SemCreat(MHandle *phSem, MInt32, MInt32) {
  // Init judges a create by whether the handle came back non-null, so the default must hand out
  // something. The same value serves for each object because the other default functions ignore
  // their handle.
  if (phSem) *phSem = kDefaultHandle;
  return MERR_NONE;
}
static MRESULT QVAE_SemWait(MHandle, MInt32, MInt32 *pOutcome) {
  // An outcome of 0 means signalled. QVAE_WaitSemaphore passes it on, so a wait in the synchronous
  // mode succeeds at once instead of blocking.
  if (pOutcome) *pOutcome = 0;
  return MERR_NONE;
}
static MRESULT QVAE_SemRelease(MHandle) {
  return MERR_NONE;
}
static MRESULT QVAE_SemDestroy(MHandle) {
  return MERR_NONE;
}
static MRESULT QVAE_MutexCreat(MHandle *phMutex) {
  // As with the semaphore, a null handle here would make Init report failure.
  if (phMutex) *phMutex = kDefaultHandle;
  return MERR_NONE;
}
static MRESULT QVAE_MutexLock(MHandle) {
  return MERR_NONE;
}
static MRESULT QVAE_MutexUnLock(MHandle) {
  return MERR_NONE;
}
static MRESULT QVAE_MutexDestroy(MHandle) {
  return MERR_NONE;
}

static void s_SetDefaultSync(QVAE_Engine *e) {
  // The set is replaced as a whole, so default and host functions are never mixed. It is installed
  // at creation, by an Init without host functions, and again after an Init that could not create
  // its objects.
  e->fnSemCreate = QVAE_SemCreat;
  e->fnSemWait = QVAE_SemWait;
  e->fnSemRelease = QVAE_SemRelease;
  e->fnSemDestroy = QVAE_SemDestroy;
  e->fnMutexCreate = QVAE_MutexCreat;
  e->fnMutexLock = QVAE_MutexLock;
  e->fnMutexUnlock = QVAE_MutexUnLock;
  e->fnMutexDestroy = QVAE_MutexDestroy;
}

void QVAE_LockState(QVAE_Engine *e) {
  // Before Init there is no mutex, and the call does nothing. That lets Destroy take this path on
  // an engine that was never initialised. The result of the lock call is not reported to the
  // caller.
  if (e->hMutexGLState && e->fnMutexLock) e->fnMutexLock(e->hMutexGLState);
}

void QVAE_UnlockState(QVAE_Engine *e) {
  if (e->hMutexGLState && e->fnMutexUnlock) e->fnMutexUnlock(e->hMutexGLState);
}

void QVAE_ReleaseFrameReady(QVAE_Engine *e) {
  // Each release adds one wake-up for whoever waits on the frame-ready semaphore. Without the
  // semaphore, as before Init, nothing is signalled.
  if (e->hSemFrameReady && e->fnSemRelease) e->fnSemRelease(e->hSemFrameReady);
}

MInt32 QVAE_WaitSemaphore(QVAE_Engine *e, MHandle sem) {
  // A missing semaphore counts as "not signalled", so callers can't mistake it for a completed
  // job.
  if (!sem || !e->fnSemWait) return 1;
  // Preset to failure: a wait function that returns MERR_NONE but leaves the outcome unwritten
  // still yields 1. Only an outcome of 0 from a successful call reads as signalled.
  MInt32 outcome = 1;
  if (e->fnSemWait(sem, -1, &outcome) != MERR_NONE) return 1;
  return outcome;
}

// Destroys the semaphores and mutexes that exist and forgets their handles.
static void s_DestroySync(QVAE_Engine *e) {
  // Null handles are skipped below, so this also cleans up after an Init that stopped halfway. It
  // must run while the functions that created the handles are still installed, since only they can
  // destroy them.
  MHandle *sems[] = {&e->hSemFrameReady, &e->hSemJobDone, &e->hSemEGLDone, &e->hSemGLCreated};
  for (MHandle *h : sems) {
    if (*h && e->fnSemDestroy) e->fnSemDestroy(*h);
    *h = nullptr;
  }
  MHandle *mutexes[] = {&e->hMutexGLLoop, &e->hMutexGLState};
  for (MHandle *h : mutexes) {
    if (*h && e->fnMutexDestroy) e->fnMutexDestroy(*h);
    *h = nullptr;
  }
}

static void s_FreeCreateInfo(QVAE_Engine *e) {
  // Init uses this to undo itself and Destroy uses it at the end. Clearing the pointer makes a
  // second call harmless and lets a later Init pass its "already initialised" test.
  if (!e->pCreateInfo) return;
  // The attribute copy goes first because its address is read from the record freed next.
  MMemFree(nullptr, e->pCreateInfo->pAttribList);
  MMemFree(nullptr, e->pCreateInfo);
  e->pCreateInfo = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Init.

static MRESULT s_QVAE_Init(MHandle hEngine, const QVAE_INIT_PARAM *p) {
  // The arguments are checked and the creation record is fully built before the engine is touched,
  // so an early failure leaves it as it was. Later failures undo the record and the
  // synchronisation objects, after which Init may be called again.
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !p) return MERR_INVALID_PARAM;
  // A second Init would orphan the first one's creation record and synchronisation objects.
  if (e->pCreateInfo || e->hGL || e->hSemFrameReady || e->hMutexGLState) return MERR_BAD_STATE;
  // The viewport comes in as left, top, right, bottom, with y growing downwards. The bottom must
  // lie strictly below the top: top 100 with bottom 100 is refused.
  if (p->viewport[3] <= p->viewport[1]) return MERR_INVALID_PARAM;
  if (p->pAttribList == nullptr && p->lAttribBytes != 0) return MERR_INVALID_PARAM;
  // The length is cast to an unsigned type for the allocation and the copy, where a negative value
  // would turn into a huge one. A list with length 0 is accepted and treated as no list.
  if (p->lAttribBytes < 0) return MERR_INVALID_PARAM;

  QVAE_GLCreateInfo *info =
      static_cast<QVAE_GLCreateInfo *>(MMemAlloc(nullptr, sizeof(QVAE_GLCreateInfo)));
  if (!info) return MERR_NO_MEMORY;
  // Fields not assigned below rely on this, among them offScreen, which stays 0, and pAttribList,
  // which stays null when the caller gave no list.
  MMemSet(info, 0, sizeof(*info));
  info->hNativeWindow = p->hNativeWindow;
  info->hNativeDisplay = p->hNativeDisplay;
  info->quality = p->quality;
  info->pixelFormat = p->pixelFormat;
  info->pixmapSurface = p->pixmapSurface;
  info->samples = p->samples;
  info->eglEnable = p->lEGLEnable;
  info->hMemPool = nullptr;
  if (p->pAttribList && p->lAttribBytes > 0) {
    // The engine keeps its own copy, so the caller's list need not outlive Init.
    info->pAttribList =
        static_cast<MInt32 *>(MMemAlloc(nullptr, static_cast<MDWord>(p->lAttribBytes)));
    if (!info->pAttribList) {
      // The engine does not yet point at the record, so it is freed directly here and not through
      // s_FreeCreateInfo.
      MMemFree(nullptr, info);
      return MERR_NO_MEMORY;
    }
    MMemCpy(info->pAttribList, p->pAttribList, static_cast<MDWord>(p->lAttribBytes));
    info->lAttribBytes = p->lAttribBytes;
  }
  static const MByte kOpaqueBlack[4] = {0, 0, 0, 0xFF};
  MMemCpy(info->clearColor, p->pClearColor ? p->pClearColor : kOpaqueBlack, 4);
  // The GL layer takes the viewport as left, bottom, right, top.
  info->viewport[0] = p->viewport[0];
  // Top and bottom change places: an input of {10, 20, 480, 800} is stored as {10, 800, 480, 20}.
  // The engine's own copy further down keeps the caller's order, so the two arrays must not be
  // exchanged.
  info->viewport[1] = p->viewport[3];
  info->viewport[2] = p->viewport[2];
  info->viewport[3] = p->viewport[1];
  // From here the engine owns the record, and the failure paths below release it with
  // s_FreeCreateInfo.
  e->pCreateInfo = info;

  e->fXRatio = p->fXRatio;
  e->fYRatio = p->fYRatio;
  for (int i = 0; i < 4; ++i) e->viewport[i] = p->viewport[i];
  e->lProp1038 = 0;
  e->lCulling = 1;
  e->pacing.lMode = 1;
  for (MUInt32 &t : e->pacing.adwRing) t = 0xFFFFFFFFu;
  e->pacing.dwSum = 0xFFFFFFFFu;
  e->pacing.lIndex = 0;
  e->pacing.dwTarget = 0;

  if (p->pSyncProcs) {
    const QVAE_SYNC_PROCS *s = p->pSyncProcs;
    // The host must supply the full set. One missing function refuses the whole Init, because the
    // functions share handles and a default could not work on a host's semaphore or mutex.
    if (!s->fnSemCreate || !s->fnSemWait || !s->fnSemRelease || !s->fnSemDestroy ||
        !s->fnMutexCreate || !s->fnMutexLock || !s->fnMutexUnlock || !s->fnMutexDestroy) {
      s_FreeCreateInfo(e);
      return MERR_INVALID_PARAM;
    }
    e->fnSemCreate = s->fnSemCreate;
    e->fnSemWait = s->fnSemWait;
    e->fnSemRelease = s->fnSemRelease;
    e->fnSemDestroy = s->fnSemDestroy;
    e->fnMutexCreate = s->fnMutexCreate;
    e->fnMutexLock = s->fnMutexLock;
    e->fnMutexUnlock = s->fnMutexUnlock;
    e->fnMutexDestroy = s->fnMutexDestroy;
    // The presence of host functions is what selects the asynchronous mode. Destroy reads this
    // flag to decide whether it may make GL calls itself or must leave them to the render loop.
    e->lSynchronous = 0;
  } else {
    s_SetDefaultSync(e);
    e->lSynchronous = 1;
  }

  MHandle *sems[] = {&e->hSemFrameReady, &e->hSemJobDone, &e->hSemEGLDone, &e->hSemGLCreated};
  bool failed = false;
  for (MHandle *h : sems) {
    *h = nullptr;
    // The semaphore starts at 0, so the first wait blocks until a release, and it counts up to
    // 100. The return value is not used: the handle was cleared just before, so a null handle
    // afterwards is the sign of failure.
    e->fnSemCreate(h, 0, 100);
    if (!*h) failed = true;
    // Stopping at the first failure leaves the remaining handles null, which s_DestroySync skips.
    if (failed) break;
  }
  if (!failed) {
    e->fnMutexCreate(&e->hMutexGLLoop);
    if (!e->hMutexGLLoop) failed = true;
  }
  if (!failed) {
    e->fnMutexCreate(&e->hMutexGLState);
    if (!e->hMutexGLState) failed = true;
  }
  if (failed) {
    // The order matters: the handles made so far must go back through the host's destroy functions
    // before the defaults replace them. The other way round, the do-nothing functions would be
    // called and the host's objects lost.
    s_DestroySync(e);
    s_FreeCreateInfo(e);
    s_SetDefaultSync(e);
    return MERR_UNKNOWN;
  }

  for (QVAE_RenderUnit &u : e->units) {
    // Zero is also QVAE_UNIT_FREE, so each unit starts out free, with no item array and a capacity
    // of 0.
    MMemSet(&u, 0, sizeof(u));
  }
  e->byStereoMode = 0;
  e->fStereoSeparation = 1.0f;
  e->fStereoShift = 1.0f;
  e->fStereoDepthBias = 0.0f;
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Destroy.

static void s_DeleteFBO(QVAE_Engine *e, QVGL_FBO **ppFBO) {
  // This takes the address of the engine's pointer so that it can clear it. Destroy frees the same
  // pointers again further down, and would free a record twice if this one stayed set.
  if (!*ppFBO) return;
  // The result is ignored on purpose: the record is memory of its own and must be freed even when
  // GL refuses the deletion.
  if (e->hGL && e->gl.QVGLDeleteFBO) e->gl.QVGLDeleteFBO(e->hGL, *ppFBO);
  MMemFree(nullptr, *ppFBO);
  *ppFBO = nullptr;
}

static void s_FreeRenderItems(QVAE_RenderItem *items, MInt32 capacity) {
  if (!items) return;
  // The walk covers the capacity and not the number of items in use, because an item beyond the
  // current count may still hold a bent vertex buffer. Each slot up to the capacity must therefore
  // have a valid or null pBent.
  for (MInt32 i = 0; i < capacity; ++i) {
    QVAE_VertexBuffer *b = items[i].pBent;
    if (b) {
      MMemFree(nullptr, b->pData);
      MMemFree(nullptr, b);
    }
  }
  MMemFree(nullptr, items);
}

static MRESULT s_QVAE_Destroy(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;

  // 1. Tell a running render loop to release GL and leave.
  QVAE_LockState(e);
  // The command is stored under the GL-state mutex before the semaphore is released, so a loop
  // that wakes up finds it already there.
  e->byEGLCommand = QVAE_EGL_DESTROY;
  QVAE_UnlockState(e);
  QVAE_ReleaseFrameReady(e);

  // 2. Stereo framebuffers. In the asynchronous mode the GL layer belongs to the render loop's
  // thread, which may still be drawing: their records are freed once the loop has left (step 4),
  // and their GL objects go with the layer the loop releases.
  if (e->lSynchronous) {
    s_DeleteFBO(e, &e->pLeftEyeFBO);
    s_DeleteFBO(e, &e->pRightEyeFBO);
  }

  // 3. Synchronous mode: GL goes here. A failing GL call does not stop the release of the rest.
  if (e->lSynchronous && e->hGL) {
    // GL calls act on the context current on the calling thread, so it has to be made current
    // before the textures and framebuffers are deleted.
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    // The GL textures must go while the context exists. The holders that list them are plain
    // memory and are freed with the scene.
    QVAE_TextureDestruction(e, MTRUE);
    s_DeleteFBO(e, &e->pBitmapFBO);
    if (e->pCompositeFBOs) {
      for (int i = 0; i < 3; ++i)
        if (e->gl.QVGLDeleteFBO) e->gl.QVGLDeleteFBO(e->hGL, &e->pCompositeFBOs[i]);
    }
    if (e->gl.QVGLRelease) e->gl.QVGLRelease(e->hGL);
    // With the context gone, clearing the pointer keeps later code from making GL calls on it.
    e->hGL = nullptr;
  }

  // 4. Wait for a running render loop to leave.
  if (e->hMutexGLLoop) {
    // The lock blocks for as long as a render loop holds this mutex, and nothing needs protecting
    // afterwards, hence the immediate unlock. In the synchronous mode both calls are the defaults
    // and return at once.
    e->fnMutexLock(e->hMutexGLLoop);
    e->fnMutexUnlock(e->hMutexGLLoop);
  }

  // The framebuffer records, which a render loop uses until it has left.
  MMemFree(nullptr, e->pBitmapFBO);
  e->pBitmapFBO = nullptr;
  MMemFree(nullptr, e->pCompositeFBOs);
  e->pCompositeFBOs = nullptr;
  MMemFree(nullptr, e->pLeftEyeFBO);
  e->pLeftEyeFBO = nullptr;
  MMemFree(nullptr, e->pRightEyeFBO);
  e->pRightEyeFBO = nullptr;

  // 5, 6. Synchronisation objects and the creation record.
  s_DestroySync(e);
  s_FreeCreateInfo(e);

  // 7. Render item arrays.
  s_FreeRenderItems(e->pItems, e->lItemCapacity);
  e->pItems = nullptr;
  for (QVAE_RenderUnit &u : e->units) {
    s_FreeRenderItems(u.pItems, u.lCapacity);
    u.pItems = nullptr;
  }

  // 8. The scene.
  QVAE_DestroyAllObjects(e);
  QVAE_FreeAllCameras(e);
  QVAE_FreeAllLights(e);
  QVAE_FreeTextureHolders(e);
  QVAE_DestroyAllBendDeformers(e);
  QVAE_DestroyAllAnimations(e);
  QVAE_DetachAllResources(e);

  // 9. The object itself.
  MMemFree(e->hMemContext, e);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// SetCallback.

static MRESULT s_QVAE_SetCallback(MHandle hEngine, MInt32 index, MInt32 kind, QVAE_CallbackProc fn,
                                  MVoid *pUser) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  // Passing a null function removes a callback, and its user pointer is dropped with it so that no
  // stale pointer stays behind.
  if (!e) return MERR_INVALID_PARAM;
  switch (kind) {
    case QVAE_CALLBACK_NOTIFY: {
      if (index < 0 || index >= QVAE_NOTIFY_SLOTS) return MERR_INVALID_PARAM;
      // All kinds arrive as one generic function type and are stored under their real type. The
      // caller must have passed a function of the type that belongs to the kind.
      e->notify[index].fn = reinterpret_cast<QVAE_NotifyProc>(fn);
      e->notify[index].pUser = fn ? pUser : nullptr;
      // The count is taken afresh instead of being stepped up or down, so replacing a callback or
      // clearing an empty slot can't upset it. With slots 1 and 3 set it is 2; clearing slot 3
      // gives 1.
      MInt32 n = 0;
      for (const QVAE_NotifySlot &s : e->notify)
        if (s.fn) ++n;
      e->lNotifyCount = n;
      return MERR_NONE;
    }
    case QVAE_CALLBACK_LOG:
      // There is a single log callback, so the index is not looked at; the texture event below
      // works the same way.
      e->fnLog = reinterpret_cast<QVAE_LogProc>(fn);
      e->pLogUser = fn ? pUser : nullptr;
      return MERR_NONE;
    case QVAE_CALLBACK_TEXTURE_EVENT:
      e->fnTextureEvent = reinterpret_cast<QVAE_TextureEventProc>(fn);
      e->pTextureEventUser = fn ? pUser : nullptr;
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

// ---------------------------------------------------------------------------------------------
// The operation table.

static void VQVAE_InitInterface(QVAE_Interface *vt) {
  // Slots that none of the groups below fills stay null, so a caller can tell an absent operation
  // from a present one.
  MMemSet(vt, 0, sizeof(*vt));
  vt->Init = s_QVAE_Init;
  vt->Destroy = s_QVAE_Destroy;
  vt->SetCallback = s_QVAE_SetCallback;
  VQVAE_Resource_InitInterface(vt);
  VQVAE_Node_InitInterface(vt);
  VQVAE_Object_InitInterface(vt);
  VQVAE_ObjectProp_InitInterface(vt);
  VQVAE_Texture_InitInterface(vt);
  VQVAE_Step_InitInterface(vt);
  VQVAE_Bend_InitInterface(vt);
  VQVAE_Prop_InitInterface(vt);
  VQVAE_Offscreen_InitInterface(vt);
  VQVAE_Glsl_InitInterface(vt);
  VQVAE_Anim_InitInterface(vt);
}

// ---------------------------------------------------------------------------------------------
// The animation generator classes. Each generator class registers here under its class ID with
// main type, sub type and priority 0, in the order 0xFE0001..0xFE0005, 0xFE0007, 0xFE0008,
// 0xFE0009, 0xFE0006, 0xFE1000..0xFE1003, 0xFE1005..0xFE1008, 0xFD0001..0xFD0004. The
// registration of 0xFE0001 is refused when the application registered the engine first.
struct GeneratorClass {
  MDWord classID;
  QVCM_CreateFunc create;
};

static void s_RegisterGenerators(MHandle hQvcm) {
  static const GeneratorClass kClasses[] = {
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
      {0, nullptr},
  };
  for (const GeneratorClass &c : kClasses) {
    // The closing entry has no create function and is passed over.
    if (!c.create) continue;
    QVCM_RegisterEx(hQvcm, c.classID, 0, 0, 0, c.create);  // results are not checked
  }
}

// ---------------------------------------------------------------------------------------------
// Creation.

MRESULT QVAE_CreateComponent(MHandle hQvcm, MVoid **ppEngine) {
  if (!hQvcm || !ppEngine) return MERR_INVALID_PARAM;
  MMemContext ctx = nullptr;
  // Without a memory context in the component manager's global data, the engine is allocated from
  // the null context.
  if (QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_MEMCONTEXT, &ctx, QVCM_GLOBAL_PTR_SIZE) != MERR_NONE)
    ctx = nullptr;
  QVAE_Engine *e = static_cast<QVAE_Engine *>(MMemAlloc(ctx, sizeof(QVAE_Engine)));
  if (!e) return MERR_NO_MEMORY;
  // Destroy depends on this: with all lists, handles and GL pointers null, it can run on an engine
  // that never saw Init.
  MMemSet(e, 0, sizeof(*e));
  e->hMemContext = ctx;
  e->hQvcm = hQvcm;
  // Each engine carries its own copy of the table inside the object, so the table pointer is valid
  // exactly as long as the engine is.
  VQVAE_InitInterface(&e->vtable);
  e->pVTable = &e->vtable;
  // Until Init names the mode, Destroy may run with the do-nothing functions.
  s_SetDefaultSync(e);
  e->lSynchronous = 1;
  s_RegisterGenerators(hQvcm);
  *ppEngine = e;
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Installing the GL layer.

MRESULT QVGL_QVAE_RegisterES(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  QVGL_EngineBinding b;
  // The binding holds the addresses of the engine's fields, not their values, so what is written
  // through them lands directly in the engine.
  b.ppCreateInfo = &e->pCreateInfo;
  b.ppContext = &e->hGL;
  b.pProcs = &e->gl;
  // A function is handed over only together with its object. Before Init the handles are null, and
  // so are the functions paired with them here.
  b.fnMutexLock = e->hMutexGLState ? e->fnMutexLock : nullptr;
  b.fnMutexUnlock = e->hMutexGLState ? e->fnMutexUnlock : nullptr;
  b.hGLStateMutex = e->hMutexGLState;
  b.fnSemRelease = e->hSemGLCreated ? e->fnSemRelease : nullptr;
  b.hGLCreatedSem = e->hSemGLCreated;
  return QVGL_RegisterLayer(&b);
}
