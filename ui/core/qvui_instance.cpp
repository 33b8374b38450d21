// The native interface of a library instance: life cycle and stepping.
#include <string.h>

#include "engine/qvae_renderloop.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVUI_AppInitParam) == 28, "the init parameter is seven words");
static_assert(sizeof(QVUI_SyncProcs) == 32, "the synchronisation functions are eight words");
#endif

namespace {

// The instance created last; cleared when that instance goes.
MHandle s_hApp = MNull;

// Engine property: with no value read, 0 when the GL side is ready.
constexpr MDWord kPropGLReady = 0x1040u;

const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// The classes of the instance, in the order they are registered.
struct ClassRow {
  MDWord classId;
  QVCM_CreateFunc create;
};

// Registers the instance's classes. 0, or the code of a registration that failed; an ID that
// is registered already is no failure (its first registration wins).
MRESULT RegisterClasses(MHandle hQvcm) {
  const ClassRow core[] = {
      {UIAPP_CLASS, UIAPP_CreateComponent},
      {UIDISP_CLASS_CORE, UIDISPCORE_CreateComponent},
      {UIDISP_CLASS_DRIVER, UIDISPDRI_CreateComponent},
      {UIDISP_CLASS_FRAME, UIDISPFRA_CreateComponent},
      {UIDISP_CLASS_SURFACE_GL, QVDispSurfaceOpenGL_CreateComponent},
      {UIP_CLASS, UIP_CreateDefault},
      {UIWT_CLASS, UIWT_CreateDefault},
      {UIET_CLASS, UIET_CreateComponent},
  };
  const UIControlCalls &c = g_UIControlCalls;
  const ClassRow controls[] = {
      {0x7FFF0022u, c.UILayout_CreateComponent},   {0x7FFFE001u, c.UIBT_CreateComponent},
      {0x7FFFE002u, c.UICB_CreateComponent},       {0x7FFFE003u, c.UIRB_CreateComponent},
      {0x7FFFE004u, c.UIST_CreateComponent},       {0x7FFFE005u, c.UISB_CreateComponent},
      {0x7FFFE006u, c.UISLB_CreateComponent},      {0x7FFFE00Au, c.UILV_CreateComponent},
      {0x7FFFE00Cu, c.UIGridView_CreateComponent}, {0x7FFFE008u, c.UISV_CreateComponent},
      {0x7FFFE00Du, c.UIPS_CreateComponent},       {0x7FFFE012u, c.UITP_CreateComponent},
  };
  auto add = [hQvcm](const ClassRow &r) -> MRESULT {
    if (!r.create) return 0;
    const MRESULT res = QVCM_RegisterEx(hQvcm, r.classId, 0, 0, 3, r.create);
    return res == MERR_BAD_STATE ? 0 : res;
  };
  for (const ClassRow &r : core)
    if (const MRESULT res = add(r)) return res;
  for (const ClassRow &r : controls)
    if (const MRESULT res = add(r)) return res;
  return 0;
}

// Destroys a half-made or failed instance and forgets it.
MVoid Discard(MHandle app) {
  ((UIAPP_Context *)app)->pVTable->Destroy(app);
  if (s_hApp == app) s_hApp = MNull;
}

}  // namespace

MRESULT QVUI_Create(MHandle hQvcm, MHandle *phApp, const QVUI_AppInitParam *pParam) {
  if (!hQvcm || !phApp || !pParam) return MERR_INVALID_PARAM;
  // A registration that fails (no memory for its entry) fails the creation: an instance without
  // one of its classes would fail later, far from the cause.
  MRESULT res = RegisterClasses(hQvcm);
  MVoid *obj = MNull;
  if (res == 0) res = QVCM_CreateComponent(hQvcm, UIAPP_CLASS, &obj);
  if (res != 0 || !obj) {
    *phApp = MNull;
    return res != 0 ? res : MERR_BAD_STATE;
  }
  MHandle app = obj;
  s_hApp = app;
  res = ((UIAPP_Context *)app)->pVTable->Init(app, pParam);
  if (res == 0) res = QVCM_SetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  if (res != 0) {
    Discard(app);
    *phApp = MNull;
    return res;
  }
  *phApp = app;
  return 0;
}

MRESULT QVUI_Destroy(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  MHandle hQvcm = UIAPP_GetQVCM(hApp);
  MHandle stored = MNull;
  const bool named =
      QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &stored, QVCM_GLOBAL_PTR_SIZE) == 0 &&
      stored == hApp;
  // The global data still names this instance while it goes, so that its components return
  // their blocks to its pool.
  const MRESULT res = ((UIAPP_Context *)hApp)->pVTable->Destroy(hApp);
  if (named) QVCM_RemoveGlobalData(hQvcm, QVCM_GLOBAL_APP);
  if (s_hApp == hApp) s_hApp = MNull;
  return res;
}

MHandle QVUI_GetApp(void) {
  return s_hApp;
}

MRESULT QVUI_GetVersionInfo(MHandle hApp, MDWord *pdwMajor, MDWord *pdwMinor, MDWord *pdwBuild,
                            MChar *pszText, MDWord dwTextSize) {
  if (!hApp) return MERR_INVALID_PARAM;
  return ((UIAPP_Context *)hApp)
      ->pVTable->GetVersionInfo(hApp, pdwMajor, pdwMinor, pdwBuild, pszText, dwTextSize);
}

MRESULT QVUI_RegisterLogger(MHandle hApp, QVUI_FnLogger fnLogger) {
  if (!hApp || !fnLogger) return MERR_INVALID_PARAM;
  return UIAPP_RegisterLogger(hApp, fnLogger);
}

MRESULT QVUI_RegisterUIFolder(MHandle hApp, const MChar *pszPath) {
  if (!hApp || !pszPath) return MERR_INVALID_PARAM;
  return UIAPP_RegisterUIFolder(hApp, pszPath);
}

MRESULT QVUI_Suspend(MHandle hApp, MBool bDeep) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_StateControl(hApp, bDeep ? UIAPP_STATE_DEEP_SUSPENDED : UIAPP_STATE_SUSPENDED);
}

MRESULT QVUI_Resume(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_StateControl(hApp, UIAPP_STATE_RUNNING);
}

MRESULT QVUI_RecoverOpenGL(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_RecoverOpenGL(hApp);
}

MRESULT QVUI_DoStep(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_DoStep(hApp);
}

MRESULT QVUI_DoCalculate(MHandle hApp, MVoid *pParam) {
  (void)pParam;
  if (!hApp) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(hApp);
  if (!engine) return MERR_BAD_STATE;
  return Engine(engine)->DoStep_C(engine);
}

MRESULT QVUI_Run(MHandle hApp, MVoid *pArg1, MVoid *pArg2) {
  (void)pArg1;
  (void)pArg2;
  if (!hApp) return MERR_INVALID_PARAM;
  if (UIAPP_IsAsync(hApp) != 1) return MERR_UNSUPPORTED;
  return QVGL_QVAE_Run(UIAPP_GetCurQVAE(hApp));
}

MBool QVUI_Initialized(MHandle hApp) {
  if (!hApp) return MFALSE;
  if (UIAPP_IsAsync(hApp) != 1) return MTRUE;
  MHandle engine = UIAPP_GetCurQVAE(hApp);
  if (!engine) return MFALSE;
  MByte placeholder[2] = {0, 0};
  return Engine(engine)->GetProp(engine, kPropGLReady, placeholder, sizeof(placeholder)) == 0;
}

MRESULT QVUI_RegisterTask(MHandle hApp, MDWord dwPriority, MVoid *pUserData, QVUI_TaskFn fnTask,
                          MInt32 *plHandle) {
  return UIAPP_RegisterTask(hApp, dwPriority, pUserData, fnTask, plHandle);
}

MRESULT QVUI_UnregisterTask(MHandle hApp, MInt32 lHandle) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_UnregisterTask(hApp, lHandle);
}

MRESULT QVUI_RefreshUI(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIAPP_RefreshUI(hApp);
}
