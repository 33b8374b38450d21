// The UI system: display start-up and tear-down, the accessors the application reaches the
// display through, engine requests and the switching of the display mode.
//
// Sections: start-up helpers; creation; destruction; accessors; engine requests; display mode.
#include "ui/core/uisystem.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/gl/qvgl.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvdir.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipaint.h"
#include "ui/core/uipanelmgr.h"

// SameUID compares these records byte by byte, which works only while the four words have no
// padding between them.
static_assert(sizeof(QVUI_UID) == 16, "a UID is four words");
// A rectangle of four words and two ratios. QVUISystemChangeScreen copies it into the record
// below, which has one word more.
static_assert(sizeof(UISYS_ChangeScreen) == 24, "the change-screen record is six words");
// The record is handed to the engine through a pointer cast, so the compiler would not notice a
// changed layout. This check on the size is what catches it.
static_assert(sizeof(UISYS_ScreenRotate) == 28, "the ScreenRotate record is seven words");

namespace {

// Task priorities of the core's four frame tasks.
constexpr MDWord kMsgTaskPriority = 2;
constexpr MDWord kPanelTaskPriority = 2;
constexpr MDWord kPaintTaskPriority = 3;
constexpr MDWord kComAnimTaskPriority = 2;
// Engine properties set at start-up: the version text (read), 0x1038 and the blend mode.
constexpr MDWord kPropVersion = 0x4000u;
constexpr MDWord kPropStartup1038 = 0x1038u;
constexpr MDWord kPropBlendMode = 0x1037u;
constexpr MInt32 kVersionBuffer = 256;
// Engine properties of the engine requests: the off-screen target and the EGL re-creation.
constexpr MDWord kPropReadTarget = 0x102Au;
constexpr MDWord kPropRecreateEGL = 0x1029u;
// The GL layer's warning that the configuration granted differs from the one asked for.
constexpr MRESULT kWarnConfigDiffers = 0x8888u;
// EGL attribute names of the built-in lists.
constexpr MInt32 kEglRenderableType = 0x3040, kEglDepthSize = 0x3025, kEglNone = 0x3038;
constexpr MInt32 kEglOpenGLESBit = 1, kEglOpenGLES2Bit = 4;
// Attribute lists are pairs of name and value closed by kEglNone. FillInitParam passes their size
// in bytes, 20 for five words, so the closing word is counted too.
constexpr MInt32 kEglList0[5] = {kEglRenderableType, kEglOpenGLESBit, kEglDepthSize, 16, kEglNone};
constexpr MInt32 kEglList2[5] = {kEglDepthSize, 16, kEglRenderableType, kEglOpenGLES2Bit, kEglNone};
// Display types 1 and 3 draw into a pixmap surface; 4 is the highest.
constexpr MInt32 kDisplayTypeLast = 4;
// Anti-aliasing types and EGL formats the engine takes.
constexpr MInt32 kAATypeLast = 2;
constexpr MInt32 kEGLFormatLast = 4;

// Null stands for the real QVGL_QVAE_RegisterES. The pointer is shared by all UI systems of the
// process, so a test that sets it has to set it back to null.
UISYS_RegisterESFn s_registerES = MNull;

// An engine handle points to an object whose first word is the pointer to its interface table.
// Every engine call in this code goes through here.
const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// Frees the list's record only, not the library it points to. QVUISystemDestroy therefore destroys
// the libraries before it destroys the list.
MVoid s_UISYS_FreeEntry(DMLIList *list, MVoid *entry) {
  UTIL_MMemFree(DMLI_GetApp(list), entry);
}

// The task runner passes an untyped pointer, the one given to UIAPP_RegisterTask. These small
// functions cast it back, so the object registered with each of them must be of the matching type.
MRESULT s_UIQVAE_DoStepTask(MVoid *paint) {
  return UIPT_Paint((UIPaint *)paint);
}

// The message, panel and compound-animation tasks: one step of their managers.
MRESULT s_UISYS_MsgTaskRun(MVoid *msgMgr) {
  return UIMSG_MsgTaskRun((UIMessageManager *)msgMgr);
}
MRESULT s_UISYS_PanelTaskRun(MVoid *panelMgr) {
  return UIPMGR_TaskRun((UIPanelManager *)panelMgr);
}

// ---------------------------------------------------------------------------------------------
// Start-up helpers.

// The XUL path and page-turn base path of the first library.
MRESULT FirstLibraryPaths(MHandle app, const QVUI_UID *uid, MChar xul[UISUB_PATH_SIZE],
                          MChar turnPage[UISUB_PATH_SIZE]) {
  MChar folder[UISUB_PATH_SIZE];
  // With a null UID this gives the first registered UI folder itself, which may also be the path
  // of a file.
  MRESULT res = s_GetUIDPath(app, uid, folder);
  if (res != 0) return res;
  // Emptied first, so that a library named by its XUL file ends up without a page-turn base path.
  turnPage[0] = 0;
  // Without a UID the first UI folder names the library's folder, or else its XUL file.
  if (!uid && !MIsDirectoryS(folder)) {
    // Both buffers have the same size, so the path is never cut here.
    snprintf(xul, UISUB_PATH_SIZE, "%s", folder);
    return 0;
  }
  // Joining fails when the result does not fit. The library is then refused rather than opened
  // under a shortened path.
  if (!UISUB_JoinPath(xul, UISUB_PATH_SIZE, folder, "/", UISUB_XUL_FILE) ||
      !UISUB_JoinPath(turnPage, UISUB_PATH_SIZE, folder, "/", UISUB_TURNPAGE_BASE))
    return MERR_INVALID_PARAM;
  return 0;
}

// Frames go before the core, since the core's driver made them. Each slot is cleared, so a second
// call does nothing: after a failed start, ReadDisplay and then QVUISystemDestroy both come
// through here.
MVoid DestroyFrames(UISystem *sys) {
  for (MHandle &frame : sys->frames) {
    if (frame) UIDISPFRA_Vt(frame)->Destroy(frame);
    frame = MNull;
  }
}

MVoid DestroyPipeline(UISystem *sys) {
  DestroyFrames(sys);
  if (sys->dispCore) ((DisplayCore *)sys->dispCore)->vtp->Destroy(sys->dispCore);
  sys->dispCore = MNull;
}

// The core, its driver and one frame per surface of the profile.
MRESULT BuildPipeline(UISystem *sys, DisplayProfile *profile) {
  if (!profile) return MERR_INVALID_PARAM;
  // The core reads the application and its user data from the profile, so both are filled in
  // before Init.
  profile->app = sys->app;
  profile->userData = UIAPP_GetUserData(sys->app);
  MVoid *obj = MNull;
  MRESULT res = QVCM_CreateComponent(UIAPP_GetQVCM(sys->app), UIDISP_CLASS_CORE, &obj);
  if (res != 0) return res;
  if (!obj) return MERR_INVALID_PARAM;
  // Stored before Init, so that DestroyPipeline can release the core when a later step fails.
  sys->dispCore = obj;
  res = ((DisplayCore *)obj)->vtp->Init(obj, profile);
  if (res != 0) return res;
  // The driver is required only once there is a surface to make a frame for. A profile without
  // surfaces passes without one.
  MHandle driver = UIDISPCORE_GetDriver(obj);
  for (MInt32 i = 0; i < profile->surfaceCount; i++) {
    if (!driver) return MERR_INVALID_PARAM;
    // The surface's type is also its slot in the frame table. It must lie inside the table and may
    // occur only once: a second surface of type 0 fails the whole start-up.
    const DisplaySurfaceEntry &e = profile->surfaces[i];
    // The frame table holds eight frames, one per ID.
    if (e.type < 0 || e.type >= UISYS_FRAME_COUNT || sys->frames[e.type]) return MERR_INVALID_PARAM;
    const DisplayFrameParam fp = {e.type, 0, 0, 0, e.width, e.height, UIDISP_CLASS_FRAME, 1, 0};
    MHandle frame = MNull;
    res = UIDISPDRI_Vt(driver)->CreateFrame(driver, &fp, &frame);
    if (res != 0) return res;
    sys->frames[e.type] = frame;
  }
  // The profile decides the mode the display starts in. QVUISystemSwitchDisplay relies on it to
  // know whether the surfaces have to be hidden or shown.
  sys->displayMode = profile->reserved ? UISYS_MODE_OPENGL : UISYS_MODE_SURFACES;
  sys->defaultFrameType = 0;
  return 0;
}

// Reads the display description of the first library and builds the pipeline from it.
MRESULT ReadDisplay(UISystem *sys) {
  // A XUL file that cannot be opened has its own error code, which tells it apart from a broken
  // description.
  MStream stream = MStreamOpenFromFileS(sys->xulPath, MSTREAM_MODE_READ);
  if (!stream) return QVUI_ERR_XBL_NOT_EXIST;
  const UIResourceCalls &c = g_UIResourceCalls;
  const XulLoaderParam xp = {sys->app, stream, 0, MNull};
  MHandle loader = MNull;
  // The resource calls are reached through a table of function pointers. An entry that is not set
  // counts as a failed step and does not crash the start-up.
  MRESULT res = c.QVUI_XulLDCreate ? c.QVUI_XulLDCreate(&xp, &loader) : MERR_INVALID_PARAM;
  DisplayProfile *profile = MNull;
  if (res == 0)
    res = c.QVUI_XulLDLockDisplay ? c.QVUI_XulLDLockDisplay(loader, &profile) : MERR_INVALID_PARAM;
  if (res == 0) res = BuildPipeline(sys, profile);
  // A half-built pipeline is taken down while the profile it was initialised from is still locked.
  if (res != 0) DestroyPipeline(sys);
  // From here on the clean-up runs on success as well as on failure. The profile is unlocked
  // before its loader is destroyed, because the loader is needed to unlock it.
  if (profile && c.QVUI_XulLDUnlockDisplay) c.QVUI_XulLDUnlockDisplay(loader, &profile);
  MStreamClose(stream);
  if (loader && c.QVUI_XulLDDestroy) c.QVUI_XulLDDestroy(loader);
  return res;
}

// Screen pixels per UI unit from the viewport and frame 0 (1.0 without an extent).
MVoid DeriveRatio(UISystem *sys) {
  MHandle frame0 = sys->frames[0];
  const MInt32 w = UIDISPFRA_GetWidth(frame0), h = UIDISPFRA_GetHeight(frame0);
  MFloat rx = 1.0f, ry = 1.0f;
  // A frame without width or height would mean a division by zero, so both ratios then stay at
  // 1.0.
  if (w != 0 && h != 0) {
    const MRECT &v = sys->viewport;
    // A viewport 640 pixels wide over a frame of 320 units gives 2.0. The absolute values keep the
    // ratio positive even when the rectangle's sides are swapped.
    rx = fabsf((MFloat)v.right - (MFloat)v.left) / fabsf((MFloat)w);
    ry = fabsf((MFloat)v.bottom - (MFloat)v.top) / fabsf((MFloat)h);
  }
  // The application holds the ratio, and FillInitParam reads it back from there. This must
  // therefore run before the init record is filled.
  UIAPP_SetRatio(sys->app, rx, ry);
}

// The engine's init record. 3 for an anti-aliasing type, EGL format or display type it cannot
// take.
MRESULT FillInitParam(UISystem *sys, QVAE_INIT_PARAM *p, QVAE_SYNC_PROCS *sync) {
  MHandle app = sys->app;
  // Whatever is not set below reaches the engine as zero, such as the null pSyncProcs of a
  // synchronous engine.
  memset(p, 0, sizeof(*p));
  p->hNativeWindow = sys->nativeWindow;
  p->hNativeDisplay = sys->deviceContext;
  p->viewport[0] = sys->viewport.left;
  p->viewport[1] = sys->viewport.top;
  p->viewport[2] = sys->viewport.right;
  p->viewport[3] = sys->viewport.bottom;
  if (UIAPP_IsAsync(app) == 1) {
    // The host gives semaphore create, destroy, wait, release, then the mutex's four in the
    // same order; the engine's record is create, wait, release, destroy.
    QVUI_SyncProcs h;
    UIAPP_GetSyncProc(app, &h);
    sync->fnSemCreate = h.fnSemCreate;
    sync->fnSemWait = h.fnSemWait;
    sync->fnSemRelease = h.fnSemRelease;
    sync->fnSemDestroy = h.fnSemDestroy;
    sync->fnMutexCreate = h.fnMutexCreate;
    sync->fnMutexLock = h.fnMutexLock;
    sync->fnMutexUnlock = h.fnMutexUnlock;
    sync->fnMutexDestroy = h.fnMutexDestroy;
    // The record only points to the caller's sync structure, which has to live until the engine's
    // Init has returned.
    p->pSyncProcs = sync;
  }
  // Display types other than these two get no built-in attribute list and depend on the
  // application's own, if it has one.
  if (sys->displayType == UISYS_DISPLAY_GLES1) {
    p->pAttribList = kEglList0;
    p->lAttribBytes = sizeof(kEglList0);
  } else if (sys->displayType == UISYS_DISPLAY_GLES2) {
    p->pAttribList = kEglList2;
    p->lAttribBytes = sizeof(kEglList2);
  }
  const MInt32 aa = UIAPP_GetAAType(app);
  if (aa < 0 || aa > kAATypeLast) return MERR_UNSUPPORTED;
  // Types 0, 1 and 2 become 0, 2 and 4 samples. The range check above must come first, or any
  // other type would count as 4.
  p->samples = (MUInt8)(aa == 0 ? 0 : aa == 1 ? 2 : 4);
  const MInt32 format = UIAPP_GetEGLFormat(app);
  if (format < 0 || format > kEGLFormatLast) return MERR_UNSUPPORTED;
  p->pixelFormat = (MUInt8)format;
  p->quality = (MUInt8)UIAPP_GetQuality(app);
  p->lEGLEnable = UIAPP_GetEnableEGL(app);
  if (sys->displayType < 0 || sys->displayType > kDisplayTypeLast) return MERR_UNSUPPORTED;
  p->pixmapSurface = (MUInt8)(sys->displayType == 1 || sys->displayType == 3 ? 1 : 0);
  const MInt32 *list = MNull;
  // The application's own list replaces the built-in one chosen above, so this has to stay after
  // that choice.
  if (UIAPP_GetOpenGLConfig(app, &list) == 1) {
    p->pAttribList = list;
    p->lAttribBytes = UIAPP_GetOpenGLConfigLen(app);
  }
  MFloat rx = 1.0f, ry = 1.0f;
  UIAPP_GetRatio(app, &rx, &ry);
  p->fXRatio = rx;
  p->fYRatio = ry;
  return 0;
}

// Creates the engine, initialises it and plugs the GL layer into a synchronous one.
MRESULT StartEngine(UISystem *sys) {
  MVoid *obj = MNull;
  MRESULT res = QVCM_CreateComponent(UIAPP_GetQVCM(sys->app), QVAE_CLASS_ENGINE, &obj);
  if (res != 0) return res;
  if (!obj) return MERR_INVALID_PARAM;
  // Stored at once: if any later step fails, QVUISystemDestroy finds the engine here and destroys
  // it.
  sys->engine = obj;
  const QVAE_Interface *vt = Engine(obj);
  MChar version[kVersionBuffer];
  memset(version, 0, sizeof(version));
  if (vt->GetProp(obj, kPropVersion, version, sizeof(version)) == 0) {
    // The buffer is closed by hand in case the engine filled all 256 bytes. The version goes to
    // the log only, and failing to read it does not stop the start.
    version[kVersionBuffer - 1] = 0;
    UIAPP_OutputLog(sys->app, 0, version);
  }
  // Needs frame 0, so the display description must have been read before the engine starts.
  DeriveRatio(sys);
  QVAE_INIT_PARAM p;
  QVAE_SYNC_PROCS sync;
  res = FillInitParam(sys, &p, &sync);
  if (res != 0) return res;
  res = vt->Init(obj, &p);
  if (res != 0) return res;
  // The log callback and the two properties are set after Init, and their results are not checked:
  // start-up goes on without them.
  vt->SetCallback(obj, 0, QVAE_CALLBACK_LOG, (QVAE_CallbackProc)QVUI_PrintQvaeLog, sys);
  MInt32 v = -1;
  vt->SetProp(obj, kPropStartup1038, &v, sizeof(v));
  v = 1;
  vt->SetProp(obj, kPropBlendMode, &v, sizeof(v));
  // Only a synchronous engine gets its GL layer here; for an asynchronous one the step is left
  // out. A granted configuration that differs from the request is accepted, while any other error
  // ends the start-up.
  if (UIAPP_IsAsync(sys->app) != 1) {
    res = (s_registerES ? s_registerES : QVGL_QVAE_RegisterES)(obj);
    if (res != 0 && res != kWarnConfigDiffers) return res;
  }
  return 0;
}

// Registers the four tasks and stops at the first failure. The IDs obtained by then stay in the
// system, where a nonzero ID tells QVUISystemDestroy to unregister the task. The paint object must
// exist before this is called.
MRESULT RegisterTasks(UISystem *sys) {
  MHandle app = sys->app;
  MRESULT res = UIAPP_RegisterTask(app, kMsgTaskPriority, UIAPP_GetMsgMgr(app), s_UISYS_MsgTaskRun,
                                   &sys->msgTask);
  if (res == 0)
    res = UIAPP_RegisterTask(app, kPanelTaskPriority, UIAPP_GetPanelMgr(app), s_UISYS_PanelTaskRun,
                             &sys->panelTask);
  if (res == 0)
    res = UIAPP_RegisterTask(app, kPaintTaskPriority, sys->paint, s_UIQVAE_DoStepTask,
                             &sys->paintTask);
  if (res == 0)
    res = UIAPP_RegisterTask(app, kComAnimTaskPriority, UIAPP_GetComAnimMgr(app), DMCAM_TaskRun,
                             &sys->comAnimTask);
  return res;
}

// Opens the first library and appends it to the list.
MRESULT OpenFirstLibrary(UISystem *sys, const QVUI_UID *uid, const MChar *turnPage) {
  UISubSystemParam sp;
  memset(&sp, 0, sizeof(sp));
  sp.app = sys->app;
  sp.uiSystem = sys;
  sp.nativeWindow = sys->nativeWindow;
  sp.deviceContext = sys->deviceContext;
  sp.viewport = sys->viewport;
  sp.displayType = sys->displayType;
  // The library gets the very path the display was read from, so both work from the same XUL file.
  snprintf(sp.xulPath, sizeof(sp.xulPath), "%s", sys->xulPath);
  snprintf(sp.turnPagePath, sizeof(sp.turnPagePath), "%s", turnPage);
  sp.engine = sys->engine;
  sp.uid = uid;
  UISubSystem *sub = MNull;
  MRESULT res = QVUISubSystemCreate(&sp, &sub);
  if (res != 0) return res;
  // Until the entry is in the list, the new library belongs to this function, so both failures
  // below destroy it.
  UISubSystemEntry *entry = (UISubSystemEntry *)UTIL_MMemAlloc(sys->app, sizeof(*entry));
  if (!entry) {
    QVUISubSystemDestroy(sub);
    return MERR_NO_MEMORY;
  }
  memset(entry, 0, sizeof(*entry));
  // Without a UID the entry keeps the zeros from the memset. Such a library is normally reached
  // with a null UID, as the front of the list.
  if (uid) entry->uid = *uid;
  entry->sub = sub;
  if (!DMLI_PushBack(sys->subsystems, entry)) {
    QVUISubSystemDestroy(sub);
    UTIL_MMemFree(sys->app, entry);
    return MERR_NO_MEMORY;
  }
  sys->firstSubsystem = 0;
  return 0;
}

// Comparing the raw bytes is enough, as the record is four words without padding.
MBool SameUID(const QVUI_UID &a, const QVUI_UID &b) {
  return memcmp(&a, &b, sizeof(QVUI_UID)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation.

MRESULT QVUISystemCreate(const UISystemParam *param, UISystem **out) {
  if (!param || !out || !param->app) return MERR_INVALID_PARAM;
  *out = MNull;
  MHandle app = param->app;
  UISystem *sys = (UISystem *)UTIL_MMemAlloc(app, sizeof(UISystem));
  if (!sys) return MERR_NO_MEMORY;
  // The zeros matter on failure: QVUISystemDestroy skips parts that are still null and tasks whose
  // ID is still 0, so it can take down a system left at any stage.
  memset(sys, 0, sizeof(*sys));
  sys->app = app;
  sys->firstSubsystem = -1;
  sys->defaultFrameType = -1;
  // Each step below runs only while res is 0. The first failure skips the rest and leads to the
  // single clean-up at the end.
  MRESULT res = 0;
  sys->subsystems = DMLI_Create(app);
  if (!sys->subsystems) res = MERR_NO_MEMORY;
  if (res == 0) {
    // Set right after creation, so that the list frees its entries itself whenever it is
    // destroyed.
    DMLI_RegCBDestroyFnc(sys->subsystems, s_UISYS_FreeEntry);
    const UIPT_InitParam pp = {app, MNull};
    res = UIPT_Create(UIAPP_GetQVCM(app), &pp, &sys->paint);
  }
  // The tasks are registered before the engine exists. The paint object is given the engine only
  // in the last step.
  if (res == 0) res = RegisterTasks(sys);
  MChar turnPage[UISUB_PATH_SIZE] = {0};
  if (res == 0) {
    // These values have to be in place before the next steps: ReadDisplay opens xulPath, and
    // StartEngine passes the window, viewport and display type to the engine.
    sys->nativeWindow = param->nativeWindow;
    sys->deviceContext = param->deviceContext;
    sys->viewport = param->viewport;
    sys->displayType = param->displayType;
    sys->displayMode = UISYS_MODE_NONE;
    res = FirstLibraryPaths(app, param->uid, sys->xulPath, turnPage);
  }
  // The order is fixed: the display gives frame 0, from which StartEngine derives the ratio, and
  // the first library needs the engine that StartEngine creates.
  if (res == 0) res = ReadDisplay(sys);
  if (res == 0) res = StartEngine(sys);
  if (res == 0) {
    // The notification manager is created before the callback is set, because the engine hands it
    // back as the callback's user pointer.
    const UINTMG_CreateParam np = {app};
    res = UINTMG_Create(&np, &sys->notifyMgr);
  }
  if (res == 0)
    Engine(sys->engine)
        ->SetCallback(sys->engine, 0, QVAE_CALLBACK_NOTIFY, (QVAE_CallbackProc)UINTMG_CbNotify,
                      sys->notifyMgr);
  if (res == 0) res = OpenFirstLibrary(sys, param->uid, turnPage);
  if (res == 0) res = UIPT_SetQVAE(sys->paint, sys->engine);
  // The half-built system is destroyed here. The caller's pointer is still null, so there is
  // nothing left for the caller to release.
  if (res != 0) {
    QVUISystemDestroy(sys);
    return res;
  }
  *out = sys;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Destruction.

MVoid QVUISystemDestroy(UISystem *sys) {
  if (!sys) return;
  MHandle app = sys->app;
  // The tasks go first, so that no frame step is started on parts that are about to disappear. A
  // zero ID means the task was never registered.
  MInt32 *tasks[] = {&sys->msgTask, &sys->panelTask, &sys->paintTask, &sys->comAnimTask};
  for (MInt32 *task : tasks) {
    if (*task) UIAPP_UnregisterTask(app, *task);
    *task = 0;
  }
  if (sys->subsystems) {
    // The libraries are destroyed by hand, since the list's callback frees only the entries. They
    // go while the engine they were opened with still exists.
    for (DMLINode *n = DMLI_Begin(sys->subsystems); n; n = DMLI_Next(sys->subsystems, n)) {
      UISubSystemEntry *e = (UISubSystemEntry *)DMLI_Value(sys->subsystems, n);
      if (e) QVUISubSystemDestroy(e->sub);
    }
    DMLI_Destroy(sys->subsystems);
    sys->subsystems = MNull;
  }
  if (sys->paint) sys->paint->pVTable->Destroy(sys->paint);
  sys->paint = MNull;
  UINTMG_Destroy(sys->notifyMgr);
  sys->notifyMgr = MNull;
  DestroyPipeline(sys);
  // The engine releases GL and waits for a running render loop to leave.
  if (sys->engine) Engine(sys->engine)->Destroy(sys->engine);
  sys->engine = MNull;
  // The application was read into a local at the top because sys itself is freed here with the
  // application's allocator.
  UTIL_MMemFree(app, sys);
}

// ---------------------------------------------------------------------------------------------
// Accessors.

MHandle QVUISystemGetQVAE(const UISystem *sys) {
  return sys ? sys->engine : MNull;
}

UINotifyMgr *QVUISystemGetNotifyMgr(const UISystem *sys) {
  return sys ? sys->notifyMgr : MNull;
}

UIPaint *QVUISystemGetPaint(const UISystem *sys) {
  return sys ? sys->paint : MNull;
}

MHandle QVUISystemGetApp(const UISystem *sys) {
  return sys ? sys->app : MNull;
}

MHandle QVUISystemGetQVCM(const UISystem *sys) {
  return sys ? UIAPP_GetQVCM(sys->app) : MNull;
}

MHandle QVUISystemGetNativeWnd(const UISystem *sys) {
  return sys ? sys->nativeWindow : MNull;
}

MHandle QVUISystemGetDeviceContext(const UISystem *sys) {
  return sys ? sys->deviceContext : MNull;
}

// Only stores the handle. The engine learns of a new window when QVUISystemReInitializeGLES is
// called, and libraries opened later get it too.
MRESULT QVUISystemSetNativeWnd(UISystem *sys, MHandle window) {
  if (!sys) return MERR_INVALID_PARAM;
  sys->nativeWindow = window;
  return 0;
}

// Stored in the same way as the window, and passed on together with it.
MRESULT QVUISystemSetDeviceContext(UISystem *sys, MHandle dc) {
  if (!sys) return MERR_INVALID_PARAM;
  sys->deviceContext = dc;
  return 0;
}

// A valid index can still give null, because a slot is filled only if the profile has a surface of
// that type. The out index is written for a valid index only.
MHandle QVUISystemGetFrame(const UISystem *sys, MInt32 index, MInt32 *outIndex) {
  if (!sys || index < 0 || index >= UISYS_FRAME_COUNT) return MNull;
  if (outIndex) *outIndex = index;
  return sys->frames[index];
}

// The value is -1 until the pipeline has been built and 0 from then on.
MInt32 QVUISystemGetDefaultFrameType(const UISystem *sys) {
  return sys ? sys->defaultFrameType : -1;
}

// What comes back is the display type given at creation, the same value QVUISystemGetDisplayInfo
// reports.
MInt32 QVUISystemGetSurfaceID(const UISystem *sys) {
  return sys ? sys->displayType : -1;
}

// The active library is the front of the list. New ones are appended at the back, so it remains
// the one opened at start-up. The list can also answer with its own marker for an invalid value,
// which must not be used as a pointer.
UISubSystem *QVUISystemGetActiveSubSystem(const UISystem *sys) {
  if (!sys) return MNull;
  UISubSystemEntry *e = (UISubSystemEntry *)DMLI_Front(sys->subsystems);
  return e && e != DMLI_INVALID_VALUE ? e->sub : MNull;
}

MInt32 QVUISystemGetWTType(const UISystem *sys) {
  return sys ? QVUISubSystemGetWTType(QVUISystemGetActiveSubSystem(sys)) : -1;
}

MRESULT QVUISystemSetWTType(UISystem *sys, MInt32 type) {
  if (!sys) return (MRESULT)-1;
  return QVUISubSystemSetWTType(QVUISystemGetActiveSubSystem(sys), type);
}

// This changes state: it puts the system into OpenGL mode before it answers 1. Unlike
// QVUISystemSwitchDisplay, it leaves the visibility of the surfaces alone.
MInt32 QVUISystemIsOpenGLMode(UISystem *sys) {
  if (!sys) return 0;
  sys->displayMode = UISYS_MODE_OPENGL;
  return 1;
}

MHandle QVUISystemGetDisplayMgr(const UISystem *sys) {
  return sys ? sys->dispCore : MNull;
}

MHandle QVUISystemGetMsgMgr(const UISystem *sys) {
  (void)sys;
  // The answer is null for every system. The message manager that the message task runs comes from
  // the application.
  return MNull;
}

MRESULT QVUISystemGetDisplayInfo(const UISystem *sys, MInt32 surface, QVUI_DisplayInfo *info) {
  if (!sys || !info || !sys->dispCore) return MERR_INVALID_PARAM;
  // The same record carries the question and the answer: the surface's type goes in, and the core
  // fills in its rectangle, order and colour.
  DisplaySurfaceQuery q;
  memset(&q, 0, sizeof(q));
  q.type = surface;
  const DisplayCore *core = (const DisplayCore *)sys->dispCore;
  const MRESULT res = core->vtp->GetProp(sys->dispCore, UIDISPCORE_PROP_SURFACE, &q, sizeof(q), 0);
  // The values are copied even when the query fails, so the result has to be checked. Whatever the
  // core did not fill in is then zero.
  info->lLeft = q.left;
  info->lTop = q.top;
  info->lRight = q.right;
  info->lBottom = q.bottom;
  info->lZOrder = q.z;
  info->lColorID = (MInt32)q.colorId;
  info->lDisplayType = sys->displayType;
  return res;
}

// ---------------------------------------------------------------------------------------------
// Engine requests.

MRESULT QVUISystemChangeScreen(UISystem *sys, const UISYS_ChangeScreen *screen) {
  if (!sys || !screen || !sys->engine) return MERR_INVALID_PARAM;
  // The engine's record starts with the same six words and has a seventh, which is sent as 0.
  UISYS_ScreenRotate rec = {screen->viewport, screen->ratioX, screen->ratioY, 0};
  return Engine(sys->engine)->ScreenRotate(sys->engine, (const struct _tag_QVAE_ScreenInfo *)&rec);
}

MRESULT QVUISystemSetOffScreenBuffer(UISystem *sys, MBITMAP *bitmap) {
  if (!sys || !sys->engine) return MERR_INVALID_PARAM;
  // The engine takes the flag and the pointer as one block, with the size that the compiler gives
  // this structure, including padding on 64-bit platforms.
  struct {
    MInt32 flag;
    MBITMAP *bitmap;
  } rec = {1, bitmap};
  return Engine(sys->engine)->SetProp(sys->engine, kPropReadTarget, &rec, sizeof(rec));
}

MRESULT QVUISystemReInitializeGLES(UISystem *sys) {
  if (!sys || !sys->engine) return MERR_INVALID_PARAM;
  // Window first, then device context: the two handles the engine also gets at start-up. New ones
  // must be stored with the two setters before this call.
  MHandle pair[2] = {sys->nativeWindow, sys->deviceContext};
  return Engine(sys->engine)->SetProp(sys->engine, kPropRecreateEGL, pair, sizeof(pair));
}

// Valid arguments are told that the request is not supported, and the rectangle is left as it was.
MRESULT QVUISystemGetUpdateRect(const UISystem *sys, MRECT *rect) {
  if (!sys || !rect) return MERR_INVALID_PARAM;
  return MERR_UNSUPPORTED;
}

// Sets the same callback and user pointer as QVUISystemCreate, for use after something else has
// taken the engine's notifications. Without an engine there is nothing to restore, and that counts
// as success.
MRESULT QVUISystemRestoreAnimaitonCallback(UISystem *sys) {
  if (!sys) return MERR_INVALID_PARAM;
  if (!sys->engine) return 0;
  Engine(sys->engine)
      ->SetCallback(sys->engine, 0, QVAE_CALLBACK_NOTIFY, (QVAE_CallbackProc)UINTMG_CbNotify,
                    sys->notifyMgr);
  return 0;
}

// Takes the engine's log messages and drops them. StartEngine installs it as the log callback.
MRESULT QVUI_PrintQvaeLog(MVoid *user, const MChar *text) {
  (void)user;
  (void)text;
  return 0;
}

// Must be called before the system is created, as the pointer is read while the engine starts.
// Null brings back the real function.
MVoid UISYS_TestSetRegisterES(UISYS_RegisterESFn fn) {
  s_registerES = fn;
}

// ---------------------------------------------------------------------------------------------
// Display mode.

namespace {

// Tells every surface of the core the flag (1 visible, 0 not). 2 without a core; the last
// driver result.
MRESULT SetSurfacesVisible(UISystem *sys, MInt32 visible) {
  if (!sys->dispCore) return MERR_INVALID_PARAM;
  DisplayDeviceParam dp;
  memset(&dp, 0, sizeof(dp));
  const DisplayCore *core = (const DisplayCore *)sys->dispCore;
  MRESULT res = core->vtp->GetProp(sys->dispCore, UIDISPCORE_PROP_DEVICE, &dp, sizeof(dp), 0);
  MHandle driver = UIDISPCORE_GetDriver(sys->dispCore);
  if (res != 0 || !driver) return res != 0 ? res : MERR_INVALID_PARAM;
  // At most four surface types are read, whatever the core reports: a count of 6 is treated as 4.
  const MInt32 count = dp.count < 4 ? dp.count : 4;
  for (MInt32 i = 0; i < count; i++) {
    MHandle surface = MNull;
    res = UIDISPDRI_Vt(driver)->GetSurface(driver, dp.types[i], &surface);
    // A surface the driver cannot give is skipped and the loop goes on, so an error in the middle
    // is overwritten by the next result.
    if (res == 0 && surface) UIDISPSUR_Vt(surface)->SetVisible(surface, visible);
  }
  return res;
}

}  // namespace

// The surfaces are touched only when the mode really changes between the two: leaving surface mode
// hides them, leaving OpenGL mode shows them again. Repeating a call changes nothing. A failure to
// hide or show them is not reported, and the mode is switched anyway.
MRESULT QVUISystemSwitchDisplay(UISystem *sys, MInt32 openGL) {
  if (!sys) return 0;
  if (openGL) {
    if (sys->displayMode == UISYS_MODE_SURFACES) SetSurfacesVisible(sys, 0);
    sys->displayMode = UISYS_MODE_OPENGL;
  } else {
    if (sys->displayMode == UISYS_MODE_OPENGL) SetSurfacesVisible(sys, 1);
    sys->displayMode = UISYS_MODE_SURFACES;
  }
  return 0;
}

// Describes frame 0 in its own units and not the viewport given at creation. An origin of (10, 20)
// with a size of 320 by 240 gives the rectangle 10, 20, 330, 260.
MRESULT QVUISystemGetViewPort(const UISystem *sys, MRECT *rect) {
  if (!sys || !rect) return MERR_INVALID_PARAM;
  MHandle frame0 = sys->frames[0];
  MPOINT origin = {0, 0};
  UIDISPFRA_GetViewPort(frame0, &origin);
  rect->left = origin.x;
  rect->top = origin.y;
  rect->right = origin.x + UIDISPFRA_GetWidth(frame0);
  rect->bottom = origin.y + UIDISPFRA_GetHeight(frame0);
  return 0;
}

MRESULT QVUISystemRefreshDisplay(UISystem *sys) {
  if (!sys) return MERR_INVALID_PARAM;
  MHandle frame0 = sys->frames[0];
  // In OpenGL mode, or without a frame 0, there is nothing to update and the call still succeeds.
  if (sys->displayMode == UISYS_MODE_SURFACES && frame0) {
    MRECT r;
    QVUISystemGetViewPort(sys, &r);
    UIDISPFRA_Vt(frame0)->Update(frame0, &r, 1);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// UI libraries.

UISubSystem *QVUISystemGetSubsystemByUID(UISystem *sys, const QVUI_UID *uid) {
  // Looks through the open libraries first and opens the requested one only if it is not there.
  // Every request by UID in this section comes through here, so even a plain question about a size
  // can open a library.
  if (!sys) return MNull;
  if (!uid) return QVUISystemGetActiveSubSystem(sys);
  for (DMLINode *n = DMLI_Begin(sys->subsystems); n; n = DMLI_Next(sys->subsystems, n)) {
    UISubSystemEntry *e = (UISubSystemEntry *)DMLI_Value(sys->subsystems, n);
    if (e && SameUID(e->uid, *uid)) return e->sub;
  }
  MChar folder[UISUB_PATH_SIZE];
  UISubSystemParam sp;
  memset(&sp, 0, sizeof(sp));
  // The UID's folder may be under any registered UI folder. On a failure here nothing has been
  // stored yet, so the next request for the same UID tries again.
  if (s_GetUIDPath(sys->app, uid, folder) != 0 ||
      !UISUB_JoinPath(sp.xulPath, sizeof(sp.xulPath), folder, "/", UISUB_XUL_FILE) ||
      !UISUB_JoinPath(sp.turnPagePath, sizeof(sp.turnPagePath), folder, "/", UISUB_TURNPAGE_BASE))
    return MNull;
  // The new library shares the engine and display of the first one. The window and device context
  // are the current ones, which may have been replaced since start-up.
  sp.app = sys->app;
  sp.uiSystem = sys;
  sp.nativeWindow = sys->nativeWindow;
  sp.deviceContext = sys->deviceContext;
  sp.viewport = sys->viewport;
  sp.displayType = sys->displayType;
  sp.engine = sys->engine;
  sp.uid = uid;
  UISubSystem *sub = MNull;
  if (QVUISubSystemCreate(&sp, &sub) != 0) return MNull;
  UISubSystemEntry *entry = (UISubSystemEntry *)UTIL_MMemAlloc(sys->app, sizeof(*entry));
  if (!entry) {
    QVUISubSystemDestroy(sub);
    return MNull;
  }
  // The UID is copied because the caller's record may be gone by the next search.
  entry->uid = *uid;
  entry->sub = sub;
  // Appended at the back, so the active library at the front does not change. If the list refuses
  // the entry, both the library and the entry are released here.
  if (!DMLI_PushBack(sys->subsystems, entry)) {
    QVUISubSystemDestroy(sub);
    UTIL_MMemFree(sys->app, entry);
    return MNull;
  }
  return sub;
}

MHandle QVUISystemGetXulLoaderByUID(UISystem *sys, const QVUI_UID *uid) {
  return QVUISubSystemGetXulloader(QVUISystemGetSubsystemByUID(sys, uid));
}

MRESULT QVUISystemGetSurfaceSize(UISystem *sys, const QVUI_UID *uid, MInt32 *width,
                                 MInt32 *height) {
  // A null system and a library that cannot be opened both end as a null library, so the caller
  // sees one error code for either.
  UISubSystem *sub = QVUISystemGetSubsystemByUID(sys, uid);
  if (!sub) return MERR_INVALID_PARAM;
  return QVUISubSystemGetSurfaceSize(sub, width, height);
}

MInt32 QVUISystemGetBinID(UISystem *sys, const QVUI_UID *uid) {
  // Errors come back through the same integer as the ID, so a caller has to compare the result
  // with the error codes.
  if (!sys) return MERR_INVALID_PARAM;
  UISubSystem *sub = QVUISystemGetSubsystemByUID(sys, uid);
  if (!sub) return MERR_BAD_STATE;
  return QVUISubSystemGetBinID(sub);
}

// Libraries opened later are not reached by this call. What a single library answers is ignored,
// so the result is 0 even if one of them refuses the language.
MRESULT QVUISystemSetLanguage(UISystem *sys, MInt32 language) {
  if (!sys) return MERR_INVALID_PARAM;
  const MDWord count = DMLI_Size(sys->subsystems);
  DMLINode *n = DMLI_Begin(sys->subsystems);
  for (MDWord i = 0; i < count && n; i++, n = DMLI_Next(sys->subsystems, n)) {
    UISubSystemEntry *e = (UISubSystemEntry *)DMLI_Value(sys->subsystems, n);
    // An entry without a library ends the loop: the libraries before it have already switched, and
    // those after it keep their old language.
    if (!e || !e->sub) return MERR_BAD_STATE;
    QVUISubSystemSetLanguage(e->sub, language);
  }
  return 0;
}
