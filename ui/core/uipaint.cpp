// The paint component.
#include "ui/core/uipaint.h"

#include <string.h>

#include "platform/dmli.h"
#include "platform/ui_alloc.h"
#include "qvui/qvae.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvui.h"
#include "ui/core/dmtaskrunner.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uimessagemgr.h"

namespace {

// Engine properties and results the paint step uses.
constexpr MDWord kPropDirty = 0x100Au;         // 1 makes the next step draw
constexpr MDWord kPropFramePending = 0x1048u;  // 1 while a built frame waits to be drawn
constexpr MRESULT kEngineNothingToDraw = 0x10001u;

const QVAE_Interface *Engine(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

MRESULT s_UIPT_Init(MHandle paint, const UIPT_InitParam *param) {
  if (!paint || !param) return MERR_INVALID_PARAM;
  UIPaint *p = (UIPaint *)paint;
  p->app = param->app;
  p->engine = param->engine;
  return 0;
}

MRESULT s_UIPT_Destroy(MHandle paint) {
  if (!paint) return MERR_INVALID_PARAM;
  // Back to the allocator it came from: the application of the manager's global data.
  __UTIL_OBJ_Free(((UIPaint *)paint)->hQvcm, paint);
  return 0;
}

// The paint step runs every frame, idle ones included: it reads the application's fields
// directly rather than through the accessors (UIAPP_Notify, UIAPP_IsAsync, UIAPP_CanIdle and
// UIAPP_GetActiveTBCCount), which do the same.
const UIAPP_Context *App(const UIPaint *p) {
  return (const UIAPP_Context *)p->app;
}

MVoid NotifyHost(const UIAPP_Context *a, MDWord msgId) {
  if (a && a->fnMsgProc) a->fnMsgProc(a->hUserData, msgId, 0, 0);
}

// The host may idle when no touch is in progress, no gesture waits for a later frame (a tap
// becomes a single tap only after its delay) and no kinetic object moves.
MRESULT IdleVerdict(const UIAPP_Context *a) {
  if (!a) return QVUI_STEP_IDLE;
  const UIMessageManager *m = (const UIMessageManager *)a->msgMgr;
  const bool canIdle =
      (!m || (m->canIdle && !m->gestureWait)) && (!a->activeTBC || a->activeTBC->size == 0);
  return canIdle ? QVUI_STEP_IDLE : DMTR_RESULT_DRAWN;
}

}  // namespace

MRESULT UIPT_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  const MHandle app = UIAPP_GetAppFromQVCM(hQvcm);
  UIPaint *p = (UIPaint *)UTIL_MMemAlloc(app, sizeof(UIPaint));
  if (!p) return MERR_NO_MEMORY;
  memset(p, 0, sizeof(*p));
  p->pVTable = &p->vt;
  p->hQvcm = hQvcm;
  p->app = app;
  p->vt.Init = s_UIPT_Init;
  p->vt.Destroy = s_UIPT_Destroy;
  *object = p;
  return 0;
}

MRESULT UIPT_Create(MHandle hQvcm, const UIPT_InitParam *param, UIPaint **paint) {
  if (!param || !paint) return MERR_INVALID_PARAM;
  *paint = MNull;
  MVoid *obj = MNull;
  MRESULT res = QVCM_CreateComponent(hQvcm, UIPT_CLASS, &obj);
  if (res != 0) return res;
  if (!obj) return MERR_INVALID_PARAM;
  UIPaint *p = (UIPaint *)obj;
  res = p->pVTable->Init(p, param);
  if (res != 0) {
    p->pVTable->Destroy(p);
    return res;
  }
  *paint = p;
  return 0;
}

MRESULT UIPT_SetQVAE(UIPaint *paint, MHandle engine) {
  if (!paint) return MERR_INVALID_PARAM;
  paint->engine = engine;
  return 0;
}

MHandle UIPT_GetQVAE(const UIPaint *paint) {
  return paint ? paint->engine : MNull;
}

MDWord UIPT_GetFrameRate(const UIPaint *paint) {
  return paint ? paint->frameRate : 0;
}

MInt32 UIPT_GetQVAEIdle(const UIPaint *paint) {
  return paint ? paint->engineIdle : 0;
}

MRESULT UIPT_Paint(UIPaint *paint) {
  if (!paint) return MERR_INVALID_PARAM;
  UIPaint *p = paint;
  const UIAPP_Context *a = App(p);
  NotifyHost(a, QVUI_NTF_PAINT_BEGIN);
  const bool async = a && a->async == 1;
  MRESULT res;
  bool pendingRead = false;
  if (async) {
    if (!p->engine) return MERR_INVALID_PARAM;
    MInt32 pending = 0;
    res = Engine(p->engine)->GetProp(p->engine, kPropFramePending, &pending, sizeof(pending));
    if (res == 0 && pending) return QVUI_STEP_BUSY;
    pendingRead = res != 0;
  }
  if (pendingRead) {
    // The read's failure stands for the engine's step result.
  } else if (p->engine) {
    res = Engine(p->engine)->DoStep(p->engine);
    p->stepCount++;
    if (res == kEngineNothingToDraw) p->idleStepCount++;
    p->engineIdle = res == kEngineNothingToDraw ? 1 : 0;
  } else {
    p->stepCount++;
    p->engineIdle = 0;
    res = MERR_INVALID_PARAM;
  }
  const MDWord now = MGetCurTimeStamp();
  if (now != p->lastTime) p->frameRate = 1000u / (now - p->lastTime);
  if (!async || res == 0 || res == kEngineNothingToDraw) p->lastTime = now;

  if (res == 0 || res == DMTR_RESULT_DRAWN) {
    NotifyHost(a, QVUI_NTF_PAINT_DONE);
    return DMTR_RESULT_DRAWN;
  }
  if (res == kEngineNothingToDraw || res == QVUI_STEP_IDLE) return IdleVerdict(a);
  return res;
}

MRESULT UIPT_RefreshUI(UIPaint *paint) {
  if (!paint || !paint->engine) return MERR_INVALID_PARAM;
  MInt32 one = 1;
  return Engine(paint->engine)->SetProp(paint->engine, kPropDirty, &one, sizeof(one));
}

MBool UIPT_IsRenderBusy(const UIPaint *paint) {
  if (!paint || UIAPP_IsAsync(paint->app) != 1 || !paint->engine) return MFALSE;
  MInt32 pending = 0;
  if (Engine(paint->engine)->GetProp(paint->engine, kPropFramePending, &pending, sizeof(pending)) !=
      0)
    return MFALSE;
  return pending == 1 ? MTRUE : MFALSE;
}
