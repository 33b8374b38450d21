// The task runner of the frame step.
#include "ui/core/dmtaskrunner.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"

TaskRunner *DMTR_Create(MHandle app) {
  TaskRunner *r = (TaskRunner *)UTIL_MMemAlloc(app, sizeof(TaskRunner));
  if (!r) return MNull;
  memset(r, 0, sizeof(*r));
  r->app = app;
  return r;
}

MVoid DMTR_Destroy(TaskRunner *runner) {
  if (runner) UTIL_MMemFree(runner->app, runner);
}

MRESULT DMTR_RegisterTask(TaskRunner *runner, MDWord priority, MVoid *userData, QVUI_TaskFn fn,
                          MInt32 *handle) {
  if (!runner || !handle || !fn) return MERR_INVALID_PARAM;
  *handle = 0;
  if (runner->count >= DMTR_MAX_TASKS) return MERR_INVALID_PARAM;
  MInt32 at = 0;
  while (at < runner->count && runner->tasks[at].priority <= priority) at++;
  memmove(&runner->tasks[at + 1], &runner->tasks[at],
          (size_t)(runner->count - at) * sizeof(TaskRunnerEntry));
  // Handles count up and wrap to 1 after the largest, never giving 0 nor one still registered.
  MInt32 h = runner->lastHandle;
  for (bool taken = true; taken;) {
    h = h >= INT32_MAX || h < 0 ? 1 : h + 1;
    taken = false;
    for (MInt32 i = 0; i < runner->count && !taken; i++) taken = runner->tasks[i].handle == h;
  }
  runner->lastHandle = h;
  TaskRunnerEntry *e = &runner->tasks[at];
  e->fn = fn;
  e->userData = userData;
  e->priority = priority;
  e->handle = h;
  runner->count++;
  runner->registrations++;
  *handle = h;
  return 0;
}

MRESULT DMTR_UnregisterTask(TaskRunner *runner, MInt32 handle) {
  if (!runner || handle == 0) return MERR_INVALID_PARAM;
  for (MInt32 i = 0; i < runner->count; i++) {
    if (runner->tasks[i].handle != handle) continue;
    memmove(&runner->tasks[i], &runner->tasks[i + 1],
            (size_t)(runner->count - i - 1) * sizeof(TaskRunnerEntry));
    runner->count--;
    memset(&runner->tasks[runner->count], 0, sizeof(TaskRunnerEntry));
    return 0;
  }
  return MERR_INVALID_PARAM;
}

MRESULT DMTR_DoStep(TaskRunner *runner) {
  if (!runner || runner->count == 0) return 0;
  MRESULT verdict = 0;
  MDWord registrations = runner->registrations;
  // The count is read again after every task, so a task that removes tasks shortens the pass
  // (and the task that moves into a removed task's slot waits for the next step).
  for (MInt32 i = 0; i < runner->count; i++) {
    const TaskRunnerEntry e = runner->tasks[i];
    const MRESULT res = e.fn(e.userData);
    if (__builtin_expect(runner->registrations != registrations, 0)) {
      // A task registered before the one that ran moved it up a slot: go on after it, so that
      // no task runs twice in one pass.
      registrations = runner->registrations;
      for (MInt32 k = i; k < runner->count; k++)
        if (runner->tasks[k].handle == e.handle) i = k;
    }
    // One test in the common case: only the paint task answers a verdict.
    if (__builtin_expect(res >= QVUI_STEP_IDLE && res <= DMTR_RESULT_DRAWN, 0)) {
      if (res == DMTR_RESULT_DRAWN || res == QVUI_STEP_IDLE || res == QVUI_STEP_BUSY) verdict = res;
    }
  }
  return verdict == DMTR_RESULT_DRAWN ? 0 : verdict;
}
