// The task runner: up to sixteen tasks sorted by priority (a new task goes before the first of
// strictly greater priority), each run once per frame step. Only the paint task's verdicts
// (drawn, idle, busy) reach the step's result.
#ifndef QVUI_UI_CORE_DMTASKRUNNER_H
#define QVUI_UI_CORE_DMTASKRUNNER_H

#include "qvui/qvui.h"

#define DMTR_MAX_TASKS 16
// A frame was drawn: the paint task's verdict, which the runner turns into 0.
#define DMTR_RESULT_DRAWN 0x80000011u

typedef struct _tag_TaskRunnerEntry {
  QVUI_TaskFn fn;
  MVoid *userData;
  MDWord priority;
  MInt32 handle;
} TaskRunnerEntry;

typedef struct _tag_TaskRunner {
  MHandle app;
  TaskRunnerEntry tasks[DMTR_MAX_TASKS];  // sorted, packed at the front, zero after count
  MInt32 count;
  MInt32 lastHandle;
  MDWord registrations;  // counts registrations, so that a pass sees the ones made during it
} TaskRunner;

// A zeroed runner from the application's allocator; null when memory runs out.
TaskRunner *DMTR_Create(MHandle app);
// Frees the runner; registered tasks are dropped. Null is ignored.
MVoid DMTR_Destroy(TaskRunner *runner);
// 0 and the new handle (1, 2, 3 ... never 0, never reused); 2 for a null argument or a full
// table (the out handle is then 0).
MRESULT DMTR_RegisterTask(TaskRunner *runner, MDWord priority, MVoid *userData, QVUI_TaskFn fn,
                          MInt32 *handle);
// 0, or 2 for a null runner or a handle that is not registered.
MRESULT DMTR_UnregisterTask(TaskRunner *runner, MInt32 handle);
// Runs every task once: 0, QVUI_STEP_IDLE or QVUI_STEP_BUSY.
MRESULT DMTR_DoStep(TaskRunner *runner);

#endif
