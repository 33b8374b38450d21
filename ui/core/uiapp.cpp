// The application object: creation, Init, Destroy, the application message procedure, the frame
// step, state control and the display side it reaches through the UI system.
#include "ui/core/uiapp.h"

#include <stdio.h>
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "ui/core/dmanimmgr.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/dmshadingmgr.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uitextelemmgr.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uipaint.h"
#include "ui/core/uisystem.h"
#include "ui/core/uiutils.h"
#include "ui/core/uiwidget.h"

namespace {

// Engine properties of state control: restore the surface, release it.
constexpr MDWord kPropRestoreSurface = 0x1029u;
constexpr MDWord kPropReleaseSurface = 0x1028u;

// Plain cast without a null check: the handle is the context's own address, so entry points test
// app before they use it.
inline UIAPP_Context *A(MHandle app) {
  return (UIAPP_Context *)app;
}

// An engine handle points at an object whose first field is the pointer to its interface table,
// hence the double indirection. The handle must not be null.
const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// Hands the allocator this application's pool and its buffer. The answer is MFALSE while pool is
// null, which holds during Init until the pool is made and in Destroy once it has been cleared;
// both outputs are written either way.
MBool s_UIAPP_PoolAccessor(MHandle app, MHandle *pool, const MVoid **buffer) {
  *pool = A(app)->pool;
  *buffer = A(app)->poolBuffer;
  return A(app)->pool ? MTRUE : MFALSE;
}

// Destroy callback of the uiFolders list. The application is taken from the list itself, so a path
// is released under the same application the list was created with.
MVoid s_UIAPP_FreeFolder(DMLIList *list, MVoid *path) {
  UTIL_MMemFree(DMLI_GetApp(list), path);
}

// The logger an application starts with: its line goes to the trace, which writes nothing.
MInt32 s_UIAPP_DefaultLogger(MHandle user, const MChar *line) {
  (void)user;
  UI_Trace(line, 0);
  return 0;
}

MRESULT s_UIAPP_Reserved(MHandle app) {
  (void)app;
  return MERR_UNSUPPORTED;
}

// Each output is optional. The text is cut to fit and stays terminated, because the buffer is
// zeroed and at most size - 1 characters are copied: a size of 5 gives "QVUI" and the closing
// zero.
MRESULT s_UIAPP_GetVersionInfo(MHandle app, MDWord *major, MDWord *minor, MDWord *build,
                               MChar *text, MDWord size) {
  (void)app;
  if (major) *major = 1;
  if (minor) *minor = 2;
  if (build) *build = 0;
  if (text && size > 0) {
    memset(text, 0, size);
    strncpy(text, "QVUI 2.0", size - 1);
  }
  return 0;
}

// The display: the UI system's, or the one a test gave an application without a UI system.
UISystem *Sys(MHandle app) {
  // Null for a null application as well as for one without a UI system; the accessors below then
  // turn to the test display.
  return app ? (UISystem *)A(app)->uiSystem : MNull;
}

const UIAPP_TestDisplay *Display(MHandle app) {
  if (!app) return MNull;
  return A(app)->testDisplay;
}

}  // namespace

// Makes only the bare object: heap memory, zeroed, with its function table filled. The pool and
// the managers come with VUIAPP_Init. The zeroing matters, since Init and Destroy tell by null
// fields what does not exist. On failure *object is left unwritten.
MRESULT UIAPP_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  UIAPP_Context *app = (UIAPP_Context *)MMemAlloc(MNull, sizeof(UIAPP_Context));
  if (!app) return MERR_NO_MEMORY;
  memset(app, 0, sizeof(*app));
  VUIAPP_InitInterface(app, hQvcm);
  *object = app;
  return 0;
}

MVoid VUIAPP_InitInterface(UIAPP_Context *app, MHandle hQvcm) {
  if (!app) return;
  // The table lies inside the context itself, so a byte copy of the context would still point at
  // the table of the first one.
  app->pVTable = &app->vt;
  app->hQvcm = hQvcm;
  app->qvcm = hQvcm;
  app->vt.Init = VUIAPP_Init;
  app->vt.Destroy = VUIAPP_Destroy;
  app->vt.Reserved2 = s_UIAPP_Reserved;
  app->vt.GetVersionInfo = s_UIAPP_GetVersionInfo;
  app->vt.MsgProc = VUIAPP_MsgProc;
}

// Builds the application in dependency order and returns at the first failure without undoing
// anything. What was made by then stays in the context's fields, where VUIAPP_Destroy releases it.
MRESULT VUIAPP_Init(MHandle app, const QVUI_AppInitParam *param) {
  if (!app || !param) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  a->fnLogger = s_UIAPP_DefaultLogger;
  a->fnMsgProc = param->fnMsgProc;
  a->fnDrawText = param->fnDrawText;
  a->fnMeasureText = param->fnMeasureText;
  a->fnLoadString = param->fnLoadString;
  a->hUserData = param->hUserData;
  a->logFlag = -11;
  memset(a->eglAttribs, 0, sizeof(a->eglAttribs));
  a->eglAttribLength = 0;
  a->eglAttribSet = 0;
  a->specialPlatform = 0;
  a->aaType = 0;
  a->language = UIAPP_DEFAULT_LANGUAGE;
  a->eglEnable = 1;
  a->quality = 1;
  a->cfType = 0;
  a->eglFormat = 1;

  // The pool serves the instance's small blocks from here on.
  UTIL_SetAppPoolAccessor(s_UIAPP_PoolAccessor);
  // Allocated with a null application, so it comes from the heap: the pool that will live in this
  // buffer does not exist yet.
  a->poolBuffer = MMemAlloc(MNull, UIAPP_POOL_SIZE);
  if (!a->poolBuffer) return MERR_NO_MEMORY;
  a->pool = QVUI_MMemMgrCreate(a->poolBuffer, UIAPP_POOL_SIZE);
  if (!a->pool) return MERR_NO_MEMORY;

  // The procedures are copied, so the caller's record need not outlive Init. Their presence alone
  // decides whether async is set.
  if (param->pSyncProcs) {
    a->syncProcs = *param->pSyncProcs;
    a->async = 1;
  } else {
    a->async = 0;
  }

  // A class registered already keeps its first registration (the display surface is, by
  // QVUI_Create); any other refusal, no memory for the entry, is a failure.
  const struct {
    MDWord id;
    MDWord priority;
    QVCM_CreateFunc create;
  } classes[] = {{UIPT_CLASS, 3, UIPT_CreateComponent},
                 {QVAE_CLASS_ENGINE, 0, QVAE_CreateComponent},
                 {UIDISP_CLASS_MEMFRAME, 3, UIDISPFM_CreateComponent},
                 {UIDISP_CLASS_SURFACE_GL, 3, QVDispSurfaceOpenGL_CreateComponent}};
  for (const auto &c : classes) {
    const MRESULT res = QVCM_RegisterEx(a->qvcm, c.id, 0, 0, c.priority, c.create);
    if (res != 0 && res != MERR_BAD_STATE) return res;
  }

  a->taskRunner = DMTR_Create(app);
  if (!a->taskRunner) return MERR_NO_MEMORY;
  a->uiFolders = DMLI_Create(app);
  if (!a->uiFolders) return MERR_NO_MEMORY;
  // The list owns its path strings from here on, which is why Destroy drops the list without
  // walking it.
  DMLI_RegCBDestroyFnc(a->uiFolders, s_UIAPP_FreeFolder);
  a->activeTBC = DMLI_Create(app);
  if (!a->activeTBC) return MERR_NO_MEMORY;
  MRESULT res = UIMSG_Create(&app, (UIMessageManager **)&a->msgMgr);
  if (res != 0) return res;
  const UIPMGR_CreateParam pp = {(UIMessageManager *)a->msgMgr, app};
  res = UIPMGR_Create(&pp, (UIPanelManager **)&a->panelMgr);
  if (res != 0) return res;
  // The two managers refer to each other: the panel manager needs the message manager at creation,
  // so the opposite link can only be set afterwards.
  UIMSG_SetPanelMgr((UIMessageManager *)a->msgMgr, a->panelMgr);
  // The text-element, shading, animation and compound-animation managers of the core come after
  // the resource manager, in this order.
  if (g_UIResourceCalls.UIRLMGR_Create) {
    // The resource manager is reached through a table of calls. Where its create entry is not
    // filled in, resMgr stays null and Init goes on without it.
    const UIRLMGR_CreateParam rp = {app, 0};
    res = g_UIResourceCalls.UIRLMGR_Create(&rp, &a->resMgr);
    if (res != 0) return res;
  }
  UITextElemMgr *text = MNull;
  res = UITEMGR_Create(&app, &text);
  // Stored before the result is looked at, so that anything a failed creation hands back is still
  // in the context for Destroy. The managers below follow the same pattern.
  a->textElemMgr = text;
  if (res != 0) return res;
  DMShadingMgr *shading = MNull;
  res = DMShading_Create(app, &shading);
  a->shadingMgr = shading;
  if (res != 0) return res;
  // The animation manager, then the compound-animation manager, whose result is Init's.
  const DMAM_CreateParam amp = {app};
  DMAnimMgr *animMgr = MNull;
  res = DMAM_Create(&amp, &animMgr);
  a->animMgr = animMgr;
  if (res != 0) return res;
  const DMCAM_CreateParam cap = {app};
  DMCompoundAnimMgr *comAnimMgr = MNull;
  res = DMCAM_Create(&cap, &comAnimMgr);
  a->comAnimMgr = comAnimMgr;
  return res;
}

// Takes the application apart and ends with the object itself, so the handle is dead on return.
// The panel manager goes while the UI system and the message manager still exist, and the pool
// outlasts every manager because their small blocks may lie in it. Each field is cleared after its
// release, so a later step that asks the application for it gets null instead of a stale pointer.
MRESULT VUIAPP_Destroy(MHandle app) {
  if (!app) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  DMLI_Destroy(a->uiFolders);
  a->uiFolders = MNull;
  DMLI_Destroy(a->activeTBC);
  a->activeTBC = MNull;
  UIPMGR_Destroy((UIPanelManager *)a->panelMgr);
  a->panelMgr = MNull;
  DMTM_Destroy((DMTextureMgr *)a->textureMgr);
  a->textureMgr = MNull;
  QVUISystemDestroy((UISystem *)a->uiSystem);
  // From here the display accessors no longer see a UI system and answer from the test display,
  // which is kept until the managers below are gone.
  a->uiSystem = MNull;
  UIMSG_Destroy((UIMessageManager *)a->msgMgr);
  a->msgMgr = MNull;
  if (a->resMgr && g_UIResourceCalls.UIRLMGR_Destroy) g_UIResourceCalls.UIRLMGR_Destroy(a->resMgr);
  a->resMgr = MNull;
  UITEMGR_Destroy((UITextElemMgr *)a->textElemMgr);
  a->textElemMgr = MNull;
  DMTR_Destroy(a->taskRunner);
  a->taskRunner = MNull;
  DMShading_Destroy((DMShadingMgr *)a->shadingMgr);
  a->shadingMgr = MNull;
  if (a->animMgr) DMAM_Destroy((DMAnimMgr *)a->animMgr);
  a->animMgr = MNull;
  if (a->comAnimMgr) DMCAM_Destroy((DMCompoundAnimMgr *)a->comAnimMgr);
  a->comAnimMgr = MNull;
  UIAPP_TestSetDisplay(app, MNull);
  // Everything still in the pool goes with its buffer.
  if (a->pool) QVUI_MMemMgrDestroy(a->pool);
  a->pool = MNull;
  // The buffer came from the heap under a null application and goes back the same way, after the
  // pool built inside it.
  MMemFree(MNull, a->poolBuffer);
  a->poolBuffer = MNull;
  // Must be last: hQvcm is read from the very object being released.
  __UTIL_OBJ_Free(a->hQvcm, app);
  return 0;
}

// Forwards every message to the host's procedure, including the display switch, which is carried
// out first so that the host hears of it afterwards. The host's answer is dropped and the result
// is MERR_UNSUPPORTED on each path, so a caller cannot tell from it whether the message was used.
MRESULT VUIAPP_MsgProc(MHandle app, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!app) return MERR_UNSUPPORTED;
  UIAPP_Context *a = A(app);
  // A loaded panel's OpenGL flag switches the display mode.
  if (msgId == UIAPP_MSG_SWITCH_DISPLAY && a->uiSystem)
    QVUISystemSwitchDisplay((UISystem *)a->uiSystem, (MInt32)p1);
  if (a->fnMsgProc) a->fnMsgProc(a->hUserData, msgId, p1, p2);
  return MERR_UNSUPPORTED;
}

// Runs one step of the task runner, only in the running state. Otherwise, or before Init has made
// the runner, the caller gets QVUI_STEP_SUSPENDED and no task advances.
MRESULT UIAPP_DoStep(MHandle app) {
  if (!app) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  if (!a->taskRunner || a->runState != UIAPP_STATE_RUNNING) return QVUI_STEP_SUSPENDED;
  return DMTR_DoStep(a->taskRunner);
}

// Moves between running, suspended and deep suspended; any value other than the first two is
// handled as deep suspend. The engine is checked first, so without one even an unchanged state
// gives MERR_BAD_STATE.
MRESULT UIAPP_StateControl(MHandle app, MInt32 state) {
  if (!app) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  MHandle engine = UIAPP_GetCurQVAE(app);
  if (!engine) return MERR_BAD_STATE;
  if (state == a->runState) return 0;
  const MInt32 previous = a->runState;
  // Recorded before the engine is asked and kept whatever it answers, so a second call with the
  // same state returns 0 without another engine call.
  a->runState = (MUInt8)state;
  UIPanelManager *pm = (UIPanelManager *)a->panelMgr;
  MHandle pair[2] = {UIAPP_GetNativeWnd(app), UIAPP_GetDeviceContext(app)};
  const QVAE_Interface *vt = Engine(engine);
  if (state == UIAPP_STATE_RUNNING) {
    // The surface comes back before textures are loaded and the panel is woken. A refusal does not
    // stop those steps; it is only returned at the end.
    const MRESULT res = vt->SetProp(engine, kPropRestoreSurface, pair, (MInt32)sizeof(pair));
    // Only deep suspend unloads the panels' textures, so a return from plain suspend has nothing
    // to reload.
    if (previous == UIAPP_STATE_DEEP_SUSPENDED) UIPMGR_LoadTexture(pm);
    MHandle active = UIPMGR_GetActivePanel(pm);
    if (active) UIWT_SendMessage(active, UIAPP_MSG_PANEL_ACTIVE, 1, 0);
    return res;
  }
  if (state == UIAPP_STATE_SUSPENDED) {
    MHandle active = UIPMGR_GetActivePanel(pm);
    // The panel hears of the suspend while the surface still exists. The second parameter is 0
    // here and 1 for deep suspend, which lets the receiver tell them apart.
    if (active) UIWT_SendMessage(active, UIAPP_MSG_PANEL_ACTIVE, 0, 0);
    // Plain suspend passes two zero bytes, while deep suspend sends the same property with the
    // window and device-context pair.
    MByte placeholder[2] = {0, 0};
    return vt->SetProp(engine, kPropReleaseSurface, placeholder, (MInt32)sizeof(placeholder));
  }
  // Deep suspend: the panels' textures and the texture cache go before the surface.
  MHandle active = UIPMGR_GetActivePanel(pm);
  if (active) UIWT_SendMessage(active, UIAPP_MSG_PANEL_ACTIVE, 0, 1);
  UIPMGR_UnloadTexture(pm);
  DMTM_ClearCache((DMTextureMgr *)a->textureMgr);
  return vt->SetProp(engine, kPropReleaseSurface, pair, (MInt32)sizeof(pair));
}

MRESULT UIAPP_SetLanguage(MHandle app, MInt32 language) {
  if (!app) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  if (language == a->language) return 0;
  // Stored unchecked; every UI library switches its string file (a language the table does not
  // hold leaves each as it was).
  a->language = language;
  // The string files switch before the text elements are refreshed, so that the refresh meets the
  // new language.
  if (a->uiSystem) QVUISystemSetLanguage((UISystem *)a->uiSystem, language);
  UITEMGR_RefreshTextElem((UITextElemMgr *)a->textElemMgr);
  return 0;
}

// The UI system takes precedence and the test display is only a fallback; with neither the answer
// is null. The other display accessors follow the same order.
MHandle UIAPP_GetQVAE(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetQVAE(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->engine : MNull;
}

MHandle UIAPP_GetCurQVAE(MHandle app) {
  return UIAPP_GetQVAE(app);
}

UINotifyMgr *UIAPP_GetNotifyMgr(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetNotifyMgr(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->notifyMgr : MNull;
}

UIPaint *UIAPP_GetPaintMgr(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetPaint(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->paint : MNull;
}

// On the test display only indexes 0 to 7 exist: 3 writes 3 to outIndex and returns frames[3],
// while 8 returns null and leaves outIndex untouched.
MHandle UIAPP_GetFrame(MHandle app, MInt32 index, MInt32 *outIndex) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetFrame(s, index, outIndex);
  const UIAPP_TestDisplay *d = Display(app);
  if (!d || index < 0 || index > 7) return MNull;
  if (outIndex) *outIndex = index;
  return d->frames[index];
}

MHandle UIAPP_GetDispManager(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetDisplayMgr(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->dispCore : MNull;
}

MRESULT UIAPP_GetDisplayInfo(MHandle app, QVUI_DisplayInfo *info) {
  if (!app || !info) return MERR_INVALID_PARAM;
  if (const UISystem *s = Sys(app)) return QVUISystemGetDisplayInfo(s, 0, info);
  const UIAPP_TestDisplay *d = Display(app);
  if (!d) return MERR_BAD_STATE;
  if (!d->dispCore) return MERR_INVALID_PARAM;
  DisplaySurfaceQuery q;
  // Zeroed because the fields are copied to info whatever GetProp answers; a refusal that writes
  // nothing then yields zeros rather than stack contents.
  memset(&q, 0, sizeof(q));
  q.type = 0;
  const DisplayCore *core = (const DisplayCore *)d->dispCore;
  const MRESULT res = core->vtp->GetProp(d->dispCore, UIDISPCORE_PROP_SURFACE, &q, sizeof(q), 0);
  info->lLeft = q.left;
  info->lTop = q.top;
  info->lRight = q.right;
  info->lBottom = q.bottom;
  info->lZOrder = q.z;
  info->lColorID = (MInt32)q.colorId;
  info->lDisplayType = d->displayType;
  return res;
}

MInt32 UIAPP_GetDefaultFrameType(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetDefaultFrameType(s);
  const UIAPP_TestDisplay *d = Display(app);
  // Without any display the answer is -1, not 0, as in UIAPP_GetSurfaceID.
  return d ? d->defaultFrameType : -1;
}

MInt32 UIAPP_GetSurfaceID(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetSurfaceID(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->displayType : -1;
}

MHandle UIAPP_GetNativeWnd(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetNativeWnd(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->nativeWindow : MNull;
}

MHandle UIAPP_GetDeviceContext(MHandle app) {
  if (const UISystem *s = Sys(app)) return QVUISystemGetDeviceContext(s);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->deviceContext : MNull;
}

// The identifier matters only to the UI system; a test display returns its single loader for any
// uid.
MHandle UIAPP_GetXulloader(MHandle app, const MVoid *uid) {
  if (UISystem *s = Sys(app)) return QVUISystemGetXulLoaderByUID(s, (const QVUI_UID *)uid);
  const UIAPP_TestDisplay *d = Display(app);
  return d ? d->xulLoader : MNull;
}

MRESULT UIAPP_RestoreAnimaitonCallback(MHandle app) {
  if (!app) return MERR_INVALID_PARAM;
  if (UISystem *s = Sys(app)) return QVUISystemRestoreAnimaitonCallback(s);
  MHandle engine = UIAPP_GetCurQVAE(app);
  // No engine means there is no callback to put back, which counts as success.
  if (!engine) return 0;
  return Engine(engine)->SetCallback(engine, 0, QVAE_CALLBACK_NOTIFY,
                                     (QVAE_CallbackProc)UINTMG_CbNotify, UIAPP_GetNotifyMgr(app));
}

// Replaces the test display, or removes it when display is null. The record is copied, but the
// handles in it stay the caller's: only the copy is freed here. If memory runs out, the
// application is left with no test display and no painter.
MRESULT UIAPP_TestSetDisplay(MHandle app, const UIAPP_TestDisplay *display) {
  if (!app) return MERR_INVALID_PARAM;
  UIAPP_Context *a = A(app);
  if (a->testDisplay) MMemFree(MNull, a->testDisplay);
  a->testDisplay = MNull;
  // The message manager holds the painter separately, so it is detached along with the old display
  // before a new one is set.
  UIMSG_SetPainter((UIMessageManager *)a->msgMgr, MNull);
  if (!display) return 0;
  a->testDisplay = (UIAPP_TestDisplay *)MMemAlloc(MNull, sizeof(UIAPP_TestDisplay));
  if (!a->testDisplay) return MERR_NO_MEMORY;
  *a->testDisplay = *display;
  UIMSG_SetPainter((UIMessageManager *)a->msgMgr, (MHandle)display->paint);
  return 0;
}
