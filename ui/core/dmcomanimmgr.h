// The compound-animation manager: timelines that start, pause, seek and stop several widgets'
// animations at offsets from one clock. Operations only set the requested state; the manager's
// task (registered with the task runner at DMCAM_TASK_PRIORITY, once per frame) acts on each
// compound's previous and requested state and reads the time from MGetCurTimeStamp. Steps reach
// their animations through the widgets' animation agents.
//
// A compound names widgets: DMCAM_RemoveWidget, which a widget's Destroy calls, deletes the
// compounds the widget owns and drops the steps of other compounds that name it, so that no
// destroyed widget is ever touched again.
#ifndef QVUI_UI_CORE_DMCOMANIMMGR_H
#define QVUI_UI_CORE_DMCOMANIMMGR_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvtypes.h"

// The task's priority in the task runner.
#define DMCAM_TASK_PRIORITY 2u
// States.
#define DMCAM_STATE_RESET 0
#define DMCAM_STATE_PLAYING 1
#define DMCAM_STATE_PAUSED 2
#define DMCAM_STATE_STOPPED 3
// Operations (the animation operations they mirror).
#define DMCAM_OP_PLAY 1u
#define DMCAM_OP_PAUSE 3u
#define DMCAM_OP_STOP 4u
#define DMCAM_OP_RESUME 5u
#define DMCAM_OP_RESET 6u
#define DMCAM_OP_SEEK 7u
// The mode that loops.
#define DMCAM_MODE_LOOP 2

// One step: an animation of a widget, started at an offset (ms; may be negative).
typedef struct _tag_DMCAM_ComAnimStep {
  MHandle widget;
  MDWord dwAnimID;
  MInt32 lOffset;
} DMCAM_ComAnimStep;

typedef struct _tag_DMCAM_ComAnim {
  MUInt8 prevState;     // DMCAM_STATE_...: what the task last carried out
  MUInt8 reqState;      // what the last accepted operation asked for
  MInt32 lChanged;      // set by every accepted operation; cleared once a reset or stop is done
  MInt32 alParam[2];    // the first is the seek position (ms)
  MInt32 lStartStamp;   // ms of MGetCurTimeStamp
  MInt32 lElapsedBase;  // ms: position = min(duration, elapsed base + now - start stamp)
  MInt32 lPauseStamp;
  MInt32 lPausePos;
  MHandle widget;  // with the ID, names the compound
  MDWord dwID;
  MInt32 lMode;  // DMCAM_MODE_LOOP loops, anything else plays once
  MInt32 lDuration;
  MInt32 alUnused[2];
  MDWord dwStepCount;
  DMCAM_ComAnimStep *pSteps;  // owned
} DMCAM_ComAnim;

typedef struct _tag_DMCompoundAnimMgr {
  MHandle app;
  DMLIList *comAnims;  // DMCAM_ComAnim
} DMCompoundAnimMgr;

// The creation record of a compound animation; the steps are copied.
typedef struct _tag_DMCAM_ComAnimParam {
  MHandle widget;
  MDWord dwID;
  MInt32 lMode;
  MInt32 lDuration;
  MDWord dwStepCount;
  const DMCAM_ComAnimStep *pSteps;
} DMCAM_ComAnimParam;

// The creation record of the manager: the application.
typedef struct _tag_DMCAM_CreateParam {
  MHandle app;
} DMCAM_CreateParam;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMCAM_ComAnimStep) == 12, "a step is three words");
static_assert(sizeof(DMCAM_ComAnim) == 64, "a compound animation is sixteen words");
static_assert(sizeof(DMCAM_ComAnimParam) == 24, "the creation record is six words");
#endif

// 2 for null, 4 no memory.
MRESULT DMCAM_Create(const DMCAM_CreateParam *param, DMCompoundAnimMgr **manager);
// Destroys every compound animation and frees the manager; 2 for null.
MRESULT DMCAM_Destroy(DMCompoundAnimMgr *manager);
// A compound in state reset/reset, appended. 2 for null arguments or a step count without
// steps, 4 no memory.
MRESULT DMCAM_CreateComAnim(DMCompoundAnimMgr *manager, const DMCAM_ComAnimParam *param,
                            DMCAM_ComAnim **comAnim);
// The first compound with that widget and ID, or null.
DMCAM_ComAnim *DMCAM_GetComAnim(DMCompoundAnimMgr *manager, MHandle widget, MDWord id);
// 0 and the compound; 2 for a null manager or out pointer, 5 when absent.
MRESULT DMCAM_GetComAnimHandle(DMCompoundAnimMgr *manager, MHandle widget, MDWord id,
                               DMCAM_ComAnim **comAnim);
// Removes the compound and frees it with its steps. 2 for a null manager, 5 when absent.
MRESULT DMCAM_DeleteComAnim(DMCompoundAnimMgr *manager, MHandle widget, MDWord id);
// Deletes every compound of the widget and drops every step that names it. 2 for null.
MRESULT DMCAM_RemoveWidget(DMCompoundAnimMgr *manager, MHandle widget);
// Requests a state change (DMCAM_OP_...). 2 for a null manager or compound, or a compound that
// is not in the manager's list; 3 another operation; 5 refused in the current state.
MRESULT DMCAM_ComAnimOperate(DMCompoundAnimMgr *manager, DMCAM_ComAnim *comAnim, MDWord operation,
                             const MVoid *param);
// The same by widget and ID: 2 for a null manager, 5 when absent.
MRESULT DMCAM_ComAnimOperate2(DMCompoundAnimMgr *manager, MHandle widget, MDWord id,
                              MDWord operation, const MVoid *param);
// The per-frame task; 2 for null, else 0. Its user data is the manager.
MRESULT DMCAM_TaskRun(MVoid *manager);

#endif
