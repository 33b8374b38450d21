// Trackball.
//
// The finger phase comes from a point trace in mode 0 (at most 800 units per frame); every phase
// after the finger leaves runs one motion model at a time: the drop model of the locus (FPF, FTF
// or uniform deceleration), the snap (uniform motion, a short friction or Elas2), the step move
// (uniform motion), the overshoot past the inner range (FTF2, 100 ms) and the bounce back
// (viscous fluid, 400 ms). A model that ends returns the trackball to state 8, where it settles:
// a bounce when outside the inner range, a snap when off a step, else rest. Positions are
// formed in 64 bits and clamped, so no host value overflows.
#include "ui/controls/uitb_trackball.h"

#include <math.h>
#include <string.h>

#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "ui/controls/dmpm_model.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/ptrace.h"
#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UITB_PARAM) == 52, "the trackball parameter is thirteen words");
#endif

struct _tag_UITB_TRACKBALL {
  MHandle hApp;
  MLong outerMin, outerMax, innerMin, innerMax;
  MLong maxSpeed;
  MLong minSpeed;
  MLong position;
  MLong decel;
  MLong state;
  PTRACE_TRACE *trace;
  DMPM_MODEL *model;
  MLong step;
  MLong snap;
  MLong mode;
  MLong stepCount;
  MLong stepTarget;
  MLong locus;
  MFloat locusScale;
};

namespace {

using kinetics::Abs64;
using kinetics::Sat32;

constexpr MLong kTraceCapacity = 5;
constexpr MLong kMinSpeedCap = 333;           // a start minimum speed beyond +-332 becomes this
constexpr int64_t kStopDropSpeed = 100;       // a release this slow or slower just stops
constexpr MLong kFpfShortSpeed = 500;         // FPF drops slower than this take the short time
constexpr MLong kFpfShortDuration = 1000;     // ms
constexpr MLong kFpfLongDuration = 2000;      // ms
constexpr MLong kFtfDuration = 2000;          // ms
constexpr MLong kOvershootDuration = 100;     // ms
constexpr MLong kBounceDuration = 400;        // ms
constexpr MLong kStepSnapDuration = 450;      // ms
constexpr MLong kSnapFrictionDuration = 100;  // ms
constexpr MLong kStepMovesPerSecond = 4;      // a step move takes a quarter of a second
constexpr MFloat kMinScale = 0.0001f;

MLong Clamp(int64_t v, MLong lo, MLong hi) {
  return v < lo ? lo : v > hi ? hi : (MLong)v;
}
MLong AbsSat(int64_t v) {
  return Sat32(Abs64(v));
}

bool Outside(const UITB_TRACKBALL *tb) {
  return tb->position < tb->innerMin || tb->position > tb->innerMax;
}

// Outside the inner range, strictly inside the outer one, and moving away from the inner range.
bool GoesOutward(const UITB_TRACKBALL *tb, int64_t speed) {
  if (speed == 0 || !Outside(tb)) return false;
  if (tb->position <= tb->outerMin || tb->position >= tb->outerMax) return false;
  return !(speed > 0 && tb->position < tb->innerMin) && !(speed < 0 && tb->position > tb->innerMax);
}

MLong ModelSpeed(UITB_TRACKBALL *tb) {
  return tb->model ? DMPM_GetSpeed(tb->model) : 0;
}

void DropModel(UITB_TRACKBALL *tb) {
  DMPM_Destroy(tb->model);
  tb->model = MNull;
}

void Halt(UITB_TRACKBALL *tb) {
  DropModel(tb);
  PTRACE_EndRecord(tb->trace);
  if (tb->state != UITB_STATE_STILL) tb->state = UITB_STATE_STOPPED;
}

// Starts a model of the type now with words 4 to 9; the previous model must be gone.
MRESULT StartModel(UITB_TRACKBALL *tb, MLong type, MLong w0, MLong w1 = 0, MLong w2 = 0,
                   MLong w3 = 0, MLong w4 = 0, MLong w5 = 0) {
  DMPM_PARAM p;
  memset(&p, 0, sizeof(p));
  p.hApp = tb->hApp;
  p.lType = type;
  p.model.dwStartTime = MGetCurTimeStamp();
  const MLong w[6] = {w0, w1, w2, w3, w4, w5};
  memcpy(p.model.w, w, sizeof(w));
  return DMPM_Create(&p, &tb->model);
}

MRESULT StartOvershoot(UITB_TRACKBALL *tb, MLong speed) {
  Halt(tb);
  MRESULT r = StartModel(tb, DMPM_TYPE_FTF2, kOvershootDuration, speed);
  if (r == MERR_NONE) tb->state = UITB_STATE_OVERSHOOT;
  return r;
}

// Back into the inner range, to the nearer limit.
MRESULT StartBounce(UITB_TRACKBALL *tb) {
  Halt(tb);
  const MLong limit = tb->position < tb->innerMin ? tb->innerMin : tb->innerMax;
  const MLong distance = Sat32((int64_t)limit - tb->position);
  MRESULT r = StartModel(tb, DMPM_TYPE_VISCOUS, kBounceDuration, distance, distance);
  if (r == MERR_NONE) tb->state = UITB_STATE_BOUNCE;
  return r;
}

// True when the move crossed a step boundary: the floor changed moving up, the ceiling moving
// down.
bool Crossed(MLong step, MLong from, MLong to) {
  if (to > from) return kinetics::FloorDiv(to, step) != kinetics::FloorDiv(from, step);
  if (to < from) return kinetics::CeilDiv(to, step) != kinetics::CeilDiv(from, step);
  return false;
}

void CountCrossing(UITB_TRACKBALL *tb, MLong from, MLong to) {
  if (tb->step <= 1 || !Crossed(tb->step, from, to)) return;
  if (tb->stepCount > 0) tb->stepCount--;
  if (tb->stepCount < 0) tb->stepCount++;
}

// Snap to a step boundary: the next one in the direction of the speed, or the nearer one (ties
// toward zero) at speed 0, which then moves at the minimum speed.
MRESULT Snap(UITB_TRACKBALL *tb, int64_t v) {
  const int64_t e = tb->step;
  if (e <= 1) {
    // Without steps there is nothing to snap to: settle where it stands.
    Halt(tb);
    return MERR_NONE;
  }
  const int64_t p = tb->position, r = p % e;
  int64_t b;
  if (p >= 0) {
    if (v > 0) {
      b = e - r;
    } else if (v < 0) {
      b = r == 0 ? -e : -r;
    } else if (r <= e - r) {
      b = -r;
      v = -(int64_t)tb->minSpeed;
    } else {
      b = e - r;
      v = tb->minSpeed;
    }
  } else {
    if (v > 0) {
      b = r == 0 ? e : -r;
    } else if (v < 0) {
      b = -(r + e);
      if (b == 0) b = -e;
    } else if (-r <= e + r) {
      b = -r;
      v = tb->minSpeed;
    } else {
      b = -r - e;
      v = -(int64_t)tb->minSpeed;
    }
  }
  Halt(tb);
  MRESULT res;
  if (tb->mode == UITB_MODE_STEP || (v == 0 && b != 0)) {
    // At speed 0 (a minimum speed of 0) a uniform motion would never move: ease over instead.
    res = StartModel(tb, DMPM_TYPE_ELAS2, kStepSnapDuration, (MLong)b);
  } else if (Abs64(b) > Abs64(v) / 10) {
    res = StartModel(tb, DMPM_TYPE_UM, (MLong)v, 0, (MLong)Abs64(b));
  } else {
    res =
        StartModel(tb, DMPM_TYPE_FRICTION, (MLong)Abs64(b), 1, kSnapFrictionDuration, 1, (MLong)v);
  }
  if (res != MERR_NONE) return res;
  tb->state = UITB_STATE_SNAPPING;
  if (tb->mode == UITB_MODE_STEP) tb->stepCount = v > 0 ? 1 : v < 0 ? -1 : 0;
  return MERR_NONE;
}

// The end of a touch in normal mode.
MRESULT Drop(UITB_TRACKBALL *tb, int64_t v) {
  if (Abs64(v) <= kStopDropSpeed || Outside(tb)) {
    Halt(tb);
    return MERR_NONE;
  }
  if (tb->model && (tb->state == UITB_STATE_COASTING || tb->state == UITB_STATE_SNAPPING)) {
    // A slower flick in the direction of the running motion keeps that motion and adds to it.
    const int64_t g = ModelSpeed(tb);
    if (((v > 0 && g > 0) || (v < 0 && g < 0)) && Abs64(v) < Abs64(g))
      v = g > 0 ? g + (tb->maxSpeed >> 3) : g - (tb->maxSpeed >> 3);
  }
  if (v > tb->maxSpeed) v = tb->maxSpeed;
  if (v < -(int64_t)tb->maxSpeed) v = -(int64_t)tb->maxSpeed;
  Halt(tb);
  MLong speed = (MLong)v;
  MRESULT r;
  switch (tb->locus) {
    case UITB_LOCUS_FPF: {
      const MLong duration = (speed > -kFpfShortSpeed && speed < kFpfShortSpeed) ? kFpfShortDuration
                                                                                 : kFpfLongDuration;
      r = StartModel(tb, DMPM_TYPE_FPF, duration, speed, tb->position, tb->step);
      break;
    }
    case UITB_LOCUS_FTF:
      r = StartModel(tb, DMPM_TYPE_FTF, kFtfDuration, speed);
      break;
    case UITB_LOCUS_UNIDEC:
      if (fabsf(tb->locusScale) >= kMinScale)
        speed = QvFloatToInt32((MFloat)speed * tb->locusScale);
      r = StartModel(tb, DMPM_TYPE_UNIDEC, tb->decel, speed, tb->position, tb->step);
      break;
    default:
      return MERR_BAD_STATE;
  }
  if (r != MERR_NONE) return r;
  tb->state = UITB_STATE_COASTING;
  return MERR_NONE;
}

// The finger's displacement since the last frame, halved outside the inner range.
void Follow(UITB_TRACKBALL *tb) {
  MLong dx = 0;
  if (PTRACE_PredictDistance(tb->trace, MGetCurTimeStamp(), &dx, MNull) != MERR_NONE) return;
  if (Outside(tb)) dx /= 2;
  const MLong from = tb->position;
  tb->position = Clamp((int64_t)tb->position + dx, tb->outerMin, tb->outerMax);
  if (tb->mode == UITB_MODE_STEP) CountCrossing(tb, from, tb->position);
}

// One frame of the running model, kept within the outer range.
MRESULT ModelStep(UITB_TRACKBALL *tb) {
  if (!tb->model) return MERR_BAD_STATE;
  if (DMPM_IsMoving(tb->model, MNull)) {
    MLong d = 0;
    DMPM_GetPosition(tb->model, MGetCurTimeStamp(), &d);
    tb->position = Sat32((int64_t)tb->position + d);
  }
  if (!DMPM_IsMoving(tb->model, MNull)) Halt(tb);
  if (tb->position > tb->outerMax) {
    tb->position = tb->outerMax;
    Halt(tb);
  } else if (tb->position < tb->outerMin) {
    tb->position = tb->outerMin;
    Halt(tb);
  }
  return MERR_NONE;
}

MRESULT Settle(UITB_TRACKBALL *tb) {
  if (ModelSpeed(tb) == 0 && Outside(tb)) return StartBounce(tb);
  const MLong p = tb->position;
  if (tb->snap && tb->step > 1 && p > tb->innerMin && p < tb->innerMax && p % tb->step != 0)
    return Snap(tb, 0);
  tb->state = UITB_STATE_STILL;
  return MERR_NONE;
}

MRESULT StepMove(UITB_TRACKBALL *tb, MLong v) {
  const MLong n = tb->stepCount;
  Halt(tb);
  if (n == 1 || n == -1) tb->stepTarget = tb->position;
  if (v < 0) {
    tb->stepCount = n - 1;
    tb->stepTarget = Sat32((int64_t)tb->stepTarget - tb->step);
  } else if (v > 0) {
    tb->stepCount = n + 1;
    tb->stepTarget = Sat32((int64_t)tb->stepTarget + tb->step);
  }
  const int64_t distance = (int64_t)tb->stepTarget - tb->position;
  MRESULT r =
      StartModel(tb, DMPM_TYPE_UM, Sat32(kStepMovesPerSecond * distance), 0, AbsSat(distance));
  if (r == MERR_NONE) tb->state = UITB_STATE_STEP_MOVE;
  return r;
}

}  // namespace

MRESULT UITB_Create(const UITB_PARAM *pParam, UITB_TRACKBALL **ppTrackball) {
  if (!pParam || !ppTrackball) return MERR_INVALID_PARAM;
  UITB_TRACKBALL *tb = (UITB_TRACKBALL *)UTIL_MMemAlloc(pParam->hApp, sizeof(UITB_TRACKBALL));
  if (!tb) return MERR_NO_MEMORY;
  memset(tb, 0, sizeof(*tb));
  tb->hApp = pParam->hApp;
  tb->position = pParam->lStartPos;
  tb->outerMin = pParam->lOuterMin;
  tb->outerMax = pParam->lOuterMax;
  tb->innerMin = pParam->lInnerMin;
  tb->innerMax = pParam->lInnerMax;
  tb->maxSpeed = AbsSat(pParam->lMaxSpeed);
  tb->minSpeed = (pParam->lMinSpeed >= -(kMinSpeedCap - 1) && pParam->lMinSpeed <= kMinSpeedCap - 1)
                     ? AbsSat(pParam->lMinSpeed)
                     : kMinSpeedCap;
  tb->decel = pParam->lDeceleration;
  tb->step = AbsSat(pParam->lStep);
  tb->snap = pParam->lSnap;
  tb->mode = UITB_MODE_NORMAL;
  tb->locus = UITB_LOCUS_FPF;
  tb->state = UITB_STATE_STILL;
  const PTRACE_PARAM trace = {pParam->hApp, kTraceCapacity, PTRACE_MODE_NEWEST};
  const MRESULT r = PTRACE_Create(&trace, &tb->trace);
  if (r != MERR_NONE) {
    UTIL_MMemFree(pParam->hApp, tb);
    return r;
  }
  *ppTrackball = tb;
  return MERR_NONE;
}

MRESULT UITB_Destroy(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  Halt(pTB);
  PTRACE_Destroy(pTB->trace);
  UTIL_MMemFree(pTB->hApp, pTB);
  return MERR_NONE;
}

MLong UITB_GetPos(UITB_TRACKBALL *pTB) {
  return pTB ? pTB->position : MERR_INVALID_PARAM;
}
MLong UITB_GetState(UITB_TRACKBALL *pTB) {
  return pTB ? pTB->state : -1;
}
MBool UITB_IsStatic(UITB_TRACKBALL *pTB) {
  return !pTB || pTB->state == UITB_STATE_STILL;
}
MLong UITB_GetStep(UITB_TRACKBALL *pTB) {
  return pTB ? pTB->step : 0;
}
MLong UITB_GetSpeed(UITB_TRACKBALL *pTB) {
  return pTB ? ModelSpeed(pTB) : 0;
}

MLong UITB_GetStepIndex(UITB_TRACKBALL *pTB) {
  if (!pTB || pTB->step <= 1) return 0;
  const int64_t p = pTB->position, half = pTB->step / 2;
  if (Abs64(p) < half) return 0;
  return Sat32(-((p >= 0 ? p + half : p - half) / pTB->step));
}

MRESULT UITB_GetLimit(UITB_TRACKBALL *pTB, MLong *plOuterMin, MLong *plOuterMax, MLong *plInnerMin,
                      MLong *plInnerMax) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (plOuterMin) *plOuterMin = pTB->outerMin;
  if (plOuterMax) *plOuterMax = pTB->outerMax;
  if (plInnerMin) *plInnerMin = pTB->innerMin;
  if (plInnerMax) *plInnerMax = pTB->innerMax;
  return MERR_NONE;
}

MRESULT UITB_SetMaxSpeed(UITB_TRACKBALL *pTB, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->maxSpeed = AbsSat(lSpeed);
  return MERR_NONE;
}

MRESULT UITB_SetMinSpeed(UITB_TRACKBALL *pTB, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->minSpeed = AbsSat(lSpeed);
  return MERR_NONE;
}

MRESULT UITB_SetFriction(UITB_TRACKBALL *pTB, MLong lDeceleration) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->decel = AbsSat(lDeceleration);
  return MERR_NONE;
}

MRESULT UITB_SetClip(UITB_TRACKBALL *pTB, MLong lSnap, MLong lStep) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->step = AbsSat(lStep);
  pTB->snap = lSnap;
  return MERR_NONE;
}

MRESULT UITB_SetMode(UITB_TRACKBALL *pTB, MLong lMode) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->mode = lMode;
  return MERR_NONE;
}

MRESULT UITB_SetLocus(UITB_TRACKBALL *pTB, MLong lLocus, const MLong *plParam) {
  if (!pTB || lLocus < UITB_LOCUS_FPF || lLocus > UITB_LOCUS_UNIDEC) return MERR_INVALID_PARAM;
  if (lLocus == UITB_LOCUS_UNIDEC) {
    if (!plParam) return MERR_INVALID_PARAM;
    MFloat scale;
    memcpy(&scale, &plParam[1], sizeof(scale));
    pTB->decel = AbsSat(plParam[0]);
    pTB->locusScale = fabsf(scale);
  }
  pTB->locus = lLocus;
  return MERR_NONE;
}

MRESULT UITB_SetLimit(UITB_TRACKBALL *pTB, MLong lOuterMin, MLong lOuterMax, MLong lInnerMin,
                      MLong lInnerMax) {
  if (!pTB || lOuterMin > lInnerMin || lInnerMin > lInnerMax || lInnerMax > lOuterMax)
    return MERR_INVALID_PARAM;
  pTB->outerMin = lOuterMin;
  pTB->outerMax = lOuterMax;
  pTB->innerMin = lInnerMin;
  pTB->innerMax = lInnerMax;
  pTB->position = Clamp(pTB->position, lInnerMin, lInnerMax);
  return MERR_NONE;
}

MRESULT UITB_SetPos(UITB_TRACKBALL *pTB, MLong lPos) {
  if (!pTB) return MERR_INVALID_PARAM;
  pTB->position = Clamp(lPos, pTB->innerMin, pTB->innerMax);
  return MERR_NONE;
}

MRESULT UITB_Stop(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  Halt(pTB);
  return MERR_NONE;
}

MRESULT UITB_DragBegin(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  const MRESULT r = PTRACE_BeginRecord(pTB->trace);
  pTB->state = UITB_STATE_DRAGGING;
  return r;
}

MRESULT UITB_Drag(UITB_TRACKBALL *pTB, MLong lCoord) {
  if (!pTB) return MERR_INVALID_PARAM;
  return PTRACE_RecordPoint(pTB->trace, lCoord, 0, MGetCurTimeStamp());
}

MRESULT UITB_DragEnd(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->state == UITB_STATE_DRAGGING) Follow(pTB);
  PTRACE_EndRecord(pTB->trace);
  if (pTB->state == UITB_STATE_DRAGGING) pTB->state = UITB_STATE_STOPPED;
  return MERR_NONE;
}

MRESULT UITB_Flick(UITB_TRACKBALL *pTB, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->mode != UITB_MODE_STEP) return Drop(pTB, lSpeed);
  if (GoesOutward(pTB, lSpeed)) return StartOvershoot(pTB, lSpeed);
  const MLong n = pTB->stepCount;
  if (n == 0 || (lSpeed < 0 && n > 0) || (lSpeed > 0 && n < 0)) return Snap(pTB, lSpeed);
  return StepMove(pTB, lSpeed);
}

MRESULT UITB_TouchDrop(UITB_TRACKBALL *pTB, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->mode != UITB_MODE_STEP) return Drop(pTB, lSpeed);
  if (GoesOutward(pTB, lSpeed)) return StartOvershoot(pTB, lSpeed);
  if (ModelSpeed(pTB) == 0 && Outside(pTB)) return StartBounce(pTB);
  return Snap(pTB, lSpeed);
}

MRESULT UITB_SlowStop(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (!pTB->snap || pTB->state != UITB_STATE_COASTING) return MERR_BAD_STATE;
  return Snap(pTB, ModelSpeed(pTB));
}

MRESULT UITB_Auto(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->model) return MERR_NONE;
  if (Outside(pTB))
    StartBounce(pTB);
  else
    Snap(pTB, 0);
  return MERR_NONE;
}

MRESULT UITB_Offset(UITB_TRACKBALL *pTB, MLong lDistance, MLong lDuration) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->state == UITB_STATE_DRAGGING) return MERR_BAD_STATE;
  if (lDuration <= 0) {
    pTB->position = Clamp((int64_t)pTB->position + lDistance, pTB->innerMin, pTB->innerMax);
    return MERR_NONE;
  }
  // Decelerating friction over exactly the distance and the duration: a timed friction model
  // ends on its limit when its time is up, where a deceleration word truncated to whole units
  // would fall short (or, truncated to 0, take the default and stop at once).
  const MFloat t = (MFloat)lDuration;
  const MFloat a = 2.0f * (MFloat)lDistance / (t * t);
  MLong speed = QvFloatToInt32(a * t * 1000.0f);
  if (speed == 0 && lDistance != 0) speed = lDistance > 0 ? 1 : -1;
  Halt(pTB);
  const MRESULT r = StartModel(pTB, DMPM_TYPE_FRICTION, AbsSat(lDistance), 1, lDuration, 1, speed);
  if (r == MERR_NONE) pTB->state = UITB_STATE_COASTING;
  return r;
}

MRESULT UITB_UniformOffset(UITB_TRACKBALL *pTB, MLong lDistance, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->state == UITB_STATE_DRAGGING) return MERR_BAD_STATE;
  Halt(pTB);
  const MRESULT r = StartModel(pTB, DMPM_TYPE_UM, lSpeed, 0, AbsSat(lDistance));
  if (r == MERR_NONE) pTB->state = UITB_STATE_UNIFORM;
  return r;
}

MRESULT UITB_Uniform(UITB_TRACKBALL *pTB, MLong lSpeed) {
  if (!pTB) return MERR_INVALID_PARAM;
  if (pTB->state == UITB_STATE_DRAGGING) return MERR_BAD_STATE;
  Halt(pTB);
  const MRESULT r = StartModel(pTB, DMPM_TYPE_UM, lSpeed, 0, 0);
  if (r == MERR_NONE) pTB->state = UITB_STATE_UNIFORM;
  return r;
}

MRESULT UITB_DoStep(UITB_TRACKBALL *pTB) {
  if (!pTB) return MERR_INVALID_PARAM;
  UITB_TRACKBALL *tb = pTB;
  switch (tb->state) {
    case UITB_STATE_STILL:
      tb->stepCount = 0;
      return MERR_NONE;
    case UITB_STATE_DRAGGING:
      Follow(tb);
      return MERR_NONE;
    case UITB_STATE_COASTING:
    case UITB_STATE_UNIFORM: {
      if (!tb->model) return MERR_BAD_STATE;
      const MLong s = ModelSpeed(tb);
      if (GoesOutward(tb, s)) return StartOvershoot(tb, s);
      return ModelStep(tb);
    }
    case UITB_STATE_STEP_MOVE: {
      if (!tb->model) return MERR_BAD_STATE;
      const MLong s = ModelSpeed(tb);
      if (GoesOutward(tb, s)) return StartOvershoot(tb, s);
      const MLong from = tb->position;
      MRESULT r = ModelStep(tb);
      if (tb->state == UITB_STATE_STOPPED) r = Snap(tb, s);
      CountCrossing(tb, from, tb->position);
      return r;
    }
    case UITB_STATE_STOPPED:
      return Settle(tb);
    default:
      return ModelStep(tb);
  }
}

MBool UITB_SpanClipIdx(UITB_TRACKBALL *pTB, MLong lOld, MLong lNew, MLong *plIndex, MLong *plSpan) {
  MLong index = 0, span = 0;
  MBool crossed = 0;
  if (pTB && pTB->step > 1) {
    const MLong e = pTB->step;
    int64_t a, b;
    if (lNew >= lOld) {
      a = kinetics::FloorDiv(lOld, e);
      b = kinetics::FloorDiv(lNew, e);
    } else {
      a = kinetics::CeilDiv(lOld, e);
      b = kinetics::CeilDiv(lNew, e);
    }
    index = Sat32(-b);
    span = Sat32(-(b - a));
    crossed = a != b;
  }
  if (plIndex) *plIndex = index;
  if (plSpan) *plSpan = span;
  return crossed;
}
