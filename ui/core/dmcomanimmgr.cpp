// The compound-animation manager. Positions are computed in 64 bits from the platform clock (a
// fresh reading for each use); steps reach their animations through the widgets' agents, which
// answer for a widget without agent or an animation it lacks.
#include "ui/core/dmcomanimmgr.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "ui/core/uianimagent.h"

namespace {

// Runs timelines that drive the animations of several widgets from one clock. An operation only
// checks and stores a request; the per-frame task later walks the list, and RunReset, RunPlay,
// RunPause or RunStop acts on the pair of previous and requested state. The position follows from
// a start stamp and an elapsed base, so resuming and seeking rewrite those two instead of counting
// frames. The list owns each compound with its step array, and this callback frees both when an
// entry is destroyed.
MVoid s_DMCAM_CBDestroyCompoundAnimItem(DMLIList *list, MVoid *value) {
  DMCAM_ComAnim *c = (DMCAM_ComAnim *)value;
  if (!c) return;
  MHandle app = DMLI_GetApp(list);
  UTIL_MMemFree(app, c->pSteps);
  UTIL_MMemFree(app, c);
}

struct Key {
  MHandle widget;
  MDWord id;
};

MBool s_DMCAM_CBSearchComAnimByIDAndWTHandle(MVoid *value, MVoid *key) {
  const DMCAM_ComAnim *c = (const DMCAM_ComAnim *)value;
  const Key *k = (const Key *)key;
  return c && c->widget == k->widget && c->dwID == k->id;
}

MBool OwnedBy(MVoid *value, MVoid *widget) {
  return value && ((const DMCAM_ComAnim *)value)->widget == widget;
}

// Compares addresses only and never reads through c, so nothing is read from a compound that may
// already be deleted.
bool InList(const DMCompoundAnimMgr *m, const DMCAM_ComAnim *c) {
  for (DMLINode *n = m->comAnims->head; n; n = n->next)
    if (n->value == c) return true;
  return false;
}

// The clock in milliseconds since the start stamp.
MInt64 Since(MInt32 stamp) {
  // The unsigned subtraction stays right when the clock wraps: with stamp 0xFFFFFFF0 and clock
  // 0x10 it gives 32 ms.
  return (MInt64)(MDWord)(MGetCurTimeStamp() - (MDWord)stamp);
}

// The compound position: min(duration, elapsed base + now - start stamp).
MInt64 Position(const DMCAM_ComAnim *c) {
  // With a base of 300 and a duration of 1000, 200 ms after the stamp gives 500 and 900 ms after
  // it gives 1000. Only the upper end is limited.
  const MInt64 p = (MInt64)c->lElapsedBase + Since(c->lStartStamp);
  return p < c->lDuration ? p : c->lDuration;
}

MInt32 Now() {
  return (MInt32)MGetCurTimeStamp();
}

MRESULT Operate(const DMCAM_ComAnimStep &s, MDWord op, MInt32 *param = MNull) {
  if (!s.widget || !s.dwAnimID) return MERR_INVALID_PARAM;
  return UIAA_DoAnimation(UIAA_GetWidgetAgent(s.widget), s.dwAnimID, op, param);
}

// The step animation's duration; 0 when it cannot be read.
MInt64 Duration(const DMCAM_ComAnimStep &s) {
  MInt32 start = 0, end = 0;
  if (!s.widget || !s.dwAnimID ||
      UIAA_GetAnimationTime(UIAA_GetWidgetAgent(s.widget), s.dwAnimID, &start, &end) != 0)
    return 0;
  return (MInt64)end - start;
}

MDWord Status(const DMCAM_ComAnimStep &s) {
  MDWord status = UIAA_STATUS_IDLE;
  if (s.widget && s.dwAnimID)
    UIAA_GetAnimationStatus(UIAA_GetWidgetAgent(s.widget), s.dwAnimID, &status);
  return status;
}

bool Active(const DMCAM_ComAnim *c, const DMCAM_ComAnimStep &s) {
  const MInt64 p = Position(c), start = s.lOffset;
  // Both ends of the step's own span count, the compound's end does not: a step at 200 that lasts
  // 300 is active from 200 to 500, but not at 500 when the compound lasts 500.
  return start <= p && p <= start + Duration(s) && p < c->lDuration;
}

// Requested reset: every step is reset once; false when a reset failed (tried again next frame).
bool RunReset(DMCAM_ComAnim *c) {
  if (!c->lChanged) return true;
  if (c->prevState != DMCAM_STATE_RESET) {
    // A failure leaves prevState and lChanged as they are, so the next frame starts again with the
    // first step.
    for (MDWord i = 0; i < c->dwStepCount; i++)
      if (Operate(c->pSteps[i], UIAA_OP_RESET) != 0) return false;
    c->lStartStamp = 0;
    c->lElapsedBase = 0;
    c->lChanged = 0;
  }
  c->prevState = DMCAM_STATE_RESET;
  return true;
}

MVoid RunPlay(DMCAM_ComAnim *c) {
  switch (c->prevState) {
    case DMCAM_STATE_RESET:
    case DMCAM_STATE_STOPPED:
      c->lStartStamp = Now();
      c->lElapsedBase = 0;
      for (MDWord i = 0; i < c->dwStepCount; i++) {
        const DMCAM_ComAnimStep &s = c->pSteps[i];
        if (Active(c, s)) Operate(s, UIAA_OP_PLAY);
        if (s.lOffset < 0) {
          // A step at -200 is already 200 ms into its animation when the compound starts, so it
          // seeks to 200. INT32_MIN has no positive counterpart in 32 bits and becomes INT32_MAX.
          MInt32 to = s.lOffset == INT32_MIN ? INT32_MAX : -s.lOffset;
          Operate(s, UIAA_OP_SEEK, &to);
        }
      }
      break;
    case DMCAM_STATE_PLAYING:
      if (Position(c) >= c->lDuration) {
        if (c->lMode == DMCAM_MODE_LOOP) {
          for (MDWord i = 0; i < c->dwStepCount; i++) Operate(c->pSteps[i], UIAA_OP_RESET);
          // The new round counts from now, so the time by which the frame overshot the end is
          // dropped. The loop below still runs in this frame and starts the steps active at the
          // new position.
          c->lStartStamp = Now();
          c->lElapsedBase = 0;
        } else {
          // Steps that run past the end stop where they are; the stop of every other step
          // follows on the next frame (the changed flag of the play is still set).
          for (MDWord i = 0; i < c->dwStepCount; i++) {
            const DMCAM_ComAnimStep &s = c->pSteps[i];
            // A step at 800 that lasts 400 ends at 1200, so it is paused in a compound of 1000.
            // RunStop passes over paused steps, which is what keeps it there.
            if ((MDWord)c->lDuration < (MDWord)((MInt64)s.lOffset + Duration(s)))
              Operate(s, UIAA_OP_PAUSE);
          }
          c->prevState = DMCAM_STATE_PLAYING;
          // The compound ends without an operation from the host. From here on a new play is
          // accepted and a pause refused, since operations are judged by reqState.
          c->reqState = DMCAM_STATE_STOPPED;
          return;
        }
      }
      for (MDWord i = 0; i < c->dwStepCount; i++) {
        const DMCAM_ComAnimStep &s = c->pSteps[i];
        if (!Active(c, s)) continue;
        const MDWord st = Status(s);
        if (st != UIAA_STATUS_PLAYING && st != UIAA_STATUS_PAUSED) Operate(s, UIAA_OP_PLAY);
      }
      break;
    case DMCAM_STATE_PAUSED:
      // The time spent paused does not count: paused at 400, the compound goes on from 400 however
      // late the resume comes.
      c->lElapsedBase = c->lPausePos;
      c->lStartStamp = Now();
      for (MDWord i = 0; i < c->dwStepCount; i++)
        if (Active(c, c->pSteps[i])) Operate(c->pSteps[i], UIAA_OP_RESUME);
      break;
    default:
      break;
  }
  c->prevState = DMCAM_STATE_PLAYING;
}

MVoid RunPause(DMCAM_ComAnim *c) {
  switch (c->prevState) {
    case DMCAM_STATE_PLAYING:
      // The position must be kept now, since the stamp is not moved and Position goes on growing
      // during the pause. Later frames find prevState paused and do nothing.
      c->lPausePos = (MInt32)Position(c);
      c->lPauseStamp = Now();
      for (MDWord i = 0; i < c->dwStepCount; i++)
        if (Active(c, c->pSteps[i])) Operate(c->pSteps[i], UIAA_OP_PAUSE);
      break;
    case DMCAM_STATE_RESET:
    case DMCAM_STATE_STOPPED: {
      // A seek while idle or stopped: every step is put where the seek position leaves it.
      const MInt32 seek = c->alParam[0];
      c->lStartStamp = Now();
      c->lElapsedBase = seek;
      c->lPausePos = seek;
      c->lPauseStamp = Now();
      for (MDWord i = 0; i < c->dwStepCount; i++) {
        const DMCAM_ComAnimStep &s = c->pSteps[i];
        const MInt64 p = Position(c);
        // For a seek to 500: a step from 0 to 300 is over and gets play and stop, a step at 600 is
        // reset, and a step at 200 that lasts 600 seeks to 300. At or past the compound's end
        // every step counts as over.
        if (p > (MInt64)s.lOffset + Duration(s) || p >= c->lDuration) {
          Operate(s, UIAA_OP_PLAY);
          Operate(s, UIAA_OP_STOP);
        } else if (p < s.lOffset) {
          Operate(s, UIAA_OP_RESET);
        } else {
          // Taken from the seek value and not from p, so the milliseconds that pass during the
          // loop do not shift the steps against each other.
          MInt32 to = (MInt32)((MInt64)seek - s.lOffset);
          Operate(s, UIAA_OP_SEEK, &to);
        }
      }
      break;
    }
    default:
      break;
  }
  c->prevState = DMCAM_STATE_PAUSED;
}

// Requested stop: every step that is not paused runs to its end once; false when a stop failed.
bool RunStop(DMCAM_ComAnim *c) {
  if (!c->lChanged) return true;
  if (c->prevState != DMCAM_STATE_STOPPED) {
    c->lStartStamp = Now();
    c->lElapsedBase = c->lDuration;
    for (MDWord i = 0; i < c->dwStepCount; i++) {
      const DMCAM_ComAnimStep &s = c->pSteps[i];
      // This leaves the steps that RunPlay paused at the end of the compound where they are, and
      // also the paused steps of a compound stopped during a pause.
      if (Status(s) == UIAA_STATUS_PAUSED) continue;
      Operate(s, UIAA_OP_PLAY);
      if (Operate(s, UIAA_OP_STOP) != 0) return false;
    }
    c->lStartStamp = 0;
    c->lChanged = 0;
    c->lElapsedBase = 0;
  }
  c->prevState = DMCAM_STATE_STOPPED;
  return true;
}

}  // namespace

MRESULT DMCAM_Create(const DMCAM_CreateParam *param, DMCompoundAnimMgr **manager) {
  if (!param || !manager) return MERR_INVALID_PARAM;
  *manager = MNull;
  DMCompoundAnimMgr *m = (DMCompoundAnimMgr *)UTIL_MMemAlloc(param->app, sizeof(DMCompoundAnimMgr));
  if (!m) return MERR_NO_MEMORY;
  m->app = param->app;
  m->comAnims = DMLI_Create(param->app);
  if (!m->comAnims) {
    UTIL_MMemFree(param->app, m);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(m->comAnims, s_DMCAM_CBDestroyCompoundAnimItem);
  *manager = m;
  return 0;
}

MRESULT DMCAM_Destroy(DMCompoundAnimMgr *manager) {
  if (!manager) return MERR_INVALID_PARAM;
  DMLI_Destroy(manager->comAnims);
  UTIL_MMemFree(manager->app, manager);
  return 0;
}

MRESULT DMCAM_CreateComAnim(DMCompoundAnimMgr *manager, const DMCAM_ComAnimParam *param,
                            DMCAM_ComAnim **comAnim) {
  if (!manager || !param || !comAnim) return MERR_INVALID_PARAM;
  *comAnim = MNull;
  if (param->dwStepCount && !param->pSteps) return MERR_INVALID_PARAM;
  // The copy's size must fit the allocator's 32-bit size.
  if (param->dwStepCount > 0xFFFFFFFFu / sizeof(DMCAM_ComAnimStep)) return MERR_INVALID_PARAM;
  // The limit above keeps this product from wrapping: with 12-byte steps, 357913942 of them would
  // need 4294967304 bytes, which is 8 in 32 bits, and the copy would run past the block.
  const MDWord bytes = param->dwStepCount * (MDWord)sizeof(DMCAM_ComAnimStep);
  DMCAM_ComAnim *c = (DMCAM_ComAnim *)UTIL_MMemAlloc(manager->app, sizeof(DMCAM_ComAnim));
  if (!c) return MERR_NO_MEMORY;
  memset(c, 0, sizeof(*c));
  if (bytes) {
    c->pSteps = (DMCAM_ComAnimStep *)UTIL_MMemAlloc(manager->app, bytes);
    if (!c->pSteps) {
      UTIL_MMemFree(manager->app, c);
      return MERR_NO_MEMORY;
    }
    memcpy(c->pSteps, param->pSteps, bytes);
  }
  c->dwStepCount = param->dwStepCount;
  c->widget = param->widget;
  c->dwID = param->dwID;
  c->lMode = param->lMode;
  c->lDuration = param->lDuration;
  // lChanged is still 0, so RunReset leaves a new compound alone until its first operation.
  c->prevState = c->reqState = DMCAM_STATE_RESET;
  if (!DMLI_PushBack(manager->comAnims, c)) {
    UTIL_MMemFree(manager->app, c->pSteps);
    UTIL_MMemFree(manager->app, c);
    return MERR_NO_MEMORY;
  }
  *comAnim = c;
  return 0;
}

// Creation does not refuse a widget and ID already in use; while the earlier compound exists, the
// later one is reached only by its handle.
DMCAM_ComAnim *DMCAM_GetComAnim(DMCompoundAnimMgr *manager, MHandle widget, MDWord id) {
  if (!manager) return MNull;
  Key k = {widget, id};
  DMLINode *n = DMLI_Search(manager->comAnims, &k, s_DMCAM_CBSearchComAnimByIDAndWTHandle);
  return n ? (DMCAM_ComAnim *)DMLI_Value(manager->comAnims, n) : MNull;
}

MRESULT DMCAM_GetComAnimHandle(DMCompoundAnimMgr *manager, MHandle widget, MDWord id,
                               DMCAM_ComAnim **comAnim) {
  if (!manager || !comAnim) return MERR_INVALID_PARAM;
  *comAnim = DMCAM_GetComAnim(manager, widget, id);
  return *comAnim ? 0 : MERR_BAD_STATE;
}

MRESULT DMCAM_DeleteComAnim(DMCompoundAnimMgr *manager, MHandle widget, MDWord id) {
  if (!manager) return MERR_INVALID_PARAM;
  Key k = {widget, id};
  DMLINode *n = DMLI_Search(manager->comAnims, &k, s_DMCAM_CBSearchComAnimByIDAndWTHandle);
  if (!n) return MERR_BAD_STATE;
  DMLI_Erase(manager->comAnims, n);
  return 0;
}

MRESULT DMCAM_RemoveWidget(DMCompoundAnimMgr *manager, MHandle widget) {
  if (!manager || !widget) return MERR_INVALID_PARAM;
  DMLI_DeleteByCondition(manager->comAnims, widget, OwnedBy);
  for (DMLINode *n = DMLI_Begin(manager->comAnims); n; n = DMLI_Next(manager->comAnims, n)) {
    DMCAM_ComAnim *c = (DMCAM_ComAnim *)DMLI_Value(manager->comAnims, n);
    if (!c) continue;
    // Closes the gaps in place and keeps the order: steps of widgets A, B, A become B when A is
    // removed. A compound left with no steps stays in the list and still runs its time.
    MDWord kept = 0;
    for (MDWord i = 0; i < c->dwStepCount; i++)
      if (c->pSteps[i].widget != widget) c->pSteps[kept++] = c->pSteps[i];
    c->dwStepCount = kept;
  }
  return 0;
}

MRESULT DMCAM_ComAnimOperate(DMCompoundAnimMgr *manager, DMCAM_ComAnim *comAnim, MDWord operation,
                             const MVoid *param) {
  if (!manager || !comAnim || !InList(manager, comAnim)) return MERR_INVALID_PARAM;
  // Judged by the last request, not by what the task has done, so a pause right after a play is
  // accepted before any frame has run.
  const MUInt8 req = comAnim->reqState;
  MUInt8 next;
  switch (operation) {
    case DMCAM_OP_PLAY:
      if (req != DMCAM_STATE_RESET && req != DMCAM_STATE_STOPPED) return MERR_BAD_STATE;
      next = DMCAM_STATE_PLAYING;
      break;
    case DMCAM_OP_PAUSE:
      if (req != DMCAM_STATE_PLAYING) return MERR_BAD_STATE;
      next = DMCAM_STATE_PAUSED;
      break;
    case DMCAM_OP_STOP:
      if (req != DMCAM_STATE_PLAYING && req != DMCAM_STATE_PAUSED) return MERR_BAD_STATE;
      next = DMCAM_STATE_STOPPED;
      break;
    case DMCAM_OP_RESUME:
      if (req != DMCAM_STATE_PAUSED) return MERR_BAD_STATE;
      next = DMCAM_STATE_PLAYING;
      break;
    case DMCAM_OP_RESET:
      if (req == DMCAM_STATE_RESET || req > DMCAM_STATE_STOPPED) return MERR_BAD_STATE;
      next = DMCAM_STATE_RESET;
      break;
    case DMCAM_OP_SEEK:
      if (req == DMCAM_STATE_PAUSED || req > DMCAM_STATE_STOPPED) return MERR_BAD_STATE;
      // A seek from reset or stopped asks for paused, since RunPause places the steps at the
      // position; resume then plays on from there, while play is refused.
      next = req == DMCAM_STATE_PLAYING ? DMCAM_STATE_PLAYING : DMCAM_STATE_PAUSED;
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  // prevState moves on even when the task has not yet acted on the earlier request; of several
  // requests between two frames the task sees only the last pair.
  comAnim->prevState = req;
  comAnim->lChanged = 1;
  comAnim->reqState = next;
  if (operation == DMCAM_OP_PLAY) {
    MInt32 w[2] = {0, 0};
    if (param) memcpy(w, param, sizeof(w));
    comAnim->alParam[0] = w[0];
    comAnim->alParam[1] = w[1];
  } else if (operation == DMCAM_OP_SEEK) {
    if (!param) return req == DMCAM_STATE_PLAYING ? MERR_INVALID_PARAM : 0;
    memcpy(&comAnim->alParam[0], param, sizeof(MInt32));
  }
  return 0;
}

MRESULT DMCAM_ComAnimOperate2(DMCompoundAnimMgr *manager, MHandle widget, MDWord id,
                              MDWord operation, const MVoid *param) {
  if (!manager) return MERR_INVALID_PARAM;
  DMCAM_ComAnim *c = DMCAM_GetComAnim(manager, widget, id);
  if (!c) return MERR_BAD_STATE;
  return DMCAM_ComAnimOperate(manager, c, operation, param);
}

// The walk of the compound task, kept out of line so that the task's test for an empty list
// needs no stack frame.
__attribute__((noinline)) static MVoid StepCompounds(DMCompoundAnimMgr *m) {
  for (DMLINode *n = DMLI_Begin(m->comAnims); n; n = DMLI_Next(m->comAnims, n)) {
    DMCAM_ComAnim *c = (DMCAM_ComAnim *)DMLI_Value(m->comAnims, n);
    if (!c) break;
    switch (c->reqState) {
      case DMCAM_STATE_RESET:
        RunReset(c);
        break;
      case DMCAM_STATE_PLAYING:
        RunPlay(c);
        break;
      case DMCAM_STATE_PAUSED:
        RunPause(c);
        break;
      case DMCAM_STATE_STOPPED:
        RunStop(c);
        break;
      default:
        break;
    }
  }
}

MRESULT DMCAM_TaskRun(MVoid *manager) {
  DMCompoundAnimMgr *m = (DMCompoundAnimMgr *)manager;
  if (!m) return MERR_INVALID_PARAM;
  // Most frames play no compound.
  if (m->comAnims && m->comAnims->head) StepCompounds(m);
  return 0;
}
