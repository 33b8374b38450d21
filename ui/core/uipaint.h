// The paint component: the paint task of the frame loop. Once per frame it tells the host, lets
// the engine step and draw, measures the frame rate and decides whether the host may idle.
#ifndef QVUI_UI_CORE_UIPAINT_H
#define QVUI_UI_CORE_UIPAINT_H

#include "qvui/qvtypes.h"

#define UIPT_CLASS 0x7FFF0002u

// Init's parameter: the application and the engine (null until the UI system sets it).
typedef struct _tag_UIPT_InitParam {
  MHandle app;
  MHandle engine;
} UIPT_InitParam;

typedef struct _tag_UIPaintInterface {
  MRESULT (*Init)(MHandle paint, const UIPT_InitParam *param);
  MRESULT (*Destroy)(MHandle paint);
} UIPaintInterface;

typedef struct _tag_UIPaint {
  const UIPaintInterface *pVTable;
  MHandle hQvcm;
  MHandle app;
  MHandle engine;
  MInt32 stepCount;      // paint steps that reached the engine or found none
  MInt32 idleStepCount;  // engine steps that drew nothing
  MDWord lastTime;       // milliseconds
  MDWord frameRate;      // frames per second
  MInt32 unused;
  MInt32 engineIdle;  // 1 when the last engine step drew nothing
  UIPaintInterface vt;
} UIPaint;

// Create function of UIPT_CLASS: an object from the allocator of the application in global
// data 0xA000. 2 null argument, 4 no memory.
MRESULT UIPT_CreateComponent(MHandle hQvcm, MVoid **object);
// Creates the component and runs its Init. 2 for null arguments or when no object comes.
MRESULT UIPT_Create(MHandle hQvcm, const UIPT_InitParam *param, UIPaint **paint);
MRESULT UIPT_SetQVAE(UIPaint *paint, MHandle engine);
MHandle UIPT_GetQVAE(const UIPaint *paint);
MDWord UIPT_GetFrameRate(const UIPaint *paint);
MInt32 UIPT_GetQVAEIdle(const UIPaint *paint);
// The paint step: DMTR_RESULT_DRAWN, QVUI_STEP_IDLE, QVUI_STEP_BUSY, or another code that the
// task runner ignores.
MRESULT UIPT_Paint(UIPaint *paint);
// Makes the engine draw on its next step. 2 for null or without an engine.
MRESULT UIPT_RefreshUI(UIPaint *paint);
// 1 when an asynchronous instance's engine still has a built frame waiting, else 0.
MBool UIPT_IsRenderBusy(const UIPaint *paint);

#endif
