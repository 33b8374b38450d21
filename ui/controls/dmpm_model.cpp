// Physical motion models.
//
// A handle dispatches through four slots filled at creation by type; each type keeps its own
// record. Inside the models speeds are floats in units per millisecond and the arithmetic is
// single precision, with libm called on widened floats so that both targets agree. Every model
// but FTF2 keeps the integer position it has reported, so the displacements add up without
// drift. Times are 32-bit wrapping stamps; a query earlier than the previous one counts as no
// time passed.
//
// Contents: shared helpers and the snapped target; types 1 friction, 2 FTF, 3 elastic, 4 Elas2,
// 5 uniform motion, 6 FTF2, 7 FPF, 8 viscous fluid, 9 uniform deceleration; the slot table;
// the handle functions.
#include "ui/controls/dmpm_model.h"

#include <math.h>
#include <string.h>

#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMPM_PARAM) == 40, "the model parameter is ten words");
#endif

namespace {

using kinetics::Abs64;
using kinetics::Sat32;

constexpr MFloat kStopSpeed = 0.0001f;        // units per ms: slower counts as stopped
constexpr MFloat kDefaultDecel = 0.002f;      // units per ms squared
constexpr int64_t kHoldSpeedThreshold = 400;  // FTF and FPF start speeds up to this hold still
constexpr MLong kFtfDuration = 2000;
constexpr MLong kFtf2Duration = 200;
constexpr MLong kFpfDuration = 2000;
constexpr MLong kViscousDuration = 250;
constexpr MLong kElasticGrowth = 60;  // units per second added at every elastic query
constexpr MFloat kViscousScale = 8.0f;
constexpr MFloat kViscousStart = 0.36787945f;  // e^-1
constexpr MFloat kViscousSpan = 0.63212055f;   // 1 - e^-1

MFloat Sqrt(MFloat x) {
  return (MFloat)sqrt((double)x);
}
MFloat Sin(MFloat x) {
  return (MFloat)sin((double)x);
}
MFloat Cos(MFloat x) {
  return (MFloat)cos((double)x);
}
MFloat Exp(MFloat x) {
  return (MFloat)exp((double)x);
}

// Milliseconds from a to b, 0 when b is earlier.
MLong Since(MDWord a, MDWord b) {
  MLong d = kinetics::Elapsed(a, b);
  return d < 0 ? 0 : d;
}

// Speed word (units per second) to units per millisecond.
MFloat PerMs(MLong speed) {
  return (MFloat)speed / 1000.0f;
}

template <class R>
R *NewRecord(const DMPM_MODELPARAM *p) {
  R *r = (R *)UTIL_MMemAlloc(p->hApp, sizeof(R));
  if (r) {
    memset(r, 0, sizeof(R));
    r->app = p->hApp;
  }
  return r;
}

template <class R>
void FreeRecord(MHandle h) {
  if (h) UTIL_MMemFree(((R *)h)->app, h);
}

// The displacement to a new integer position, which becomes the one reported.
MLong Report(int64_t *reported, int64_t position) {
  const MLong d = Sat32(position - *reported);
  *reported += d;
  return d;
}

// Where a travel of natural distance i from position p ends with steps of e: one step past the
// first multiple of e beyond p + i (away from zero), in the direction of the motion, so that
// the target - i has the sign of the motion. The direction is the speed's: judged by the sign of
// i, a slow backward travel whose natural distance truncated to 0 would aim forward.
int64_t SnappedTarget(int64_t i, MLong p, MLong e, MLong speed) {
  if (e < 1) return i;
  const int64_t d = (int64_t)p + i;
  const int64_t m = d >= 0 ? (kinetics::FloorDiv(d, e) + 1) * e : (kinetics::CeilDiv(d, e) - 1) * e;
  const bool forward = speed > 0 || (speed == 0 && i >= 0);
  return Sat32(forward ? m - p + e : m - p - e);
}

// Integer position of a travel to k: the float position rounded 0.9 toward k.
int64_t RoundToward(MFloat position, int64_t k) {
  return k > 0 ? QvFloatToInt32(position + 0.9f) : QvFloatToInt32(position - 0.9f);
}

// ---- type 1: friction -----------------------------------------------------------------------

struct Friction {
  MHandle app;
  MDWord start;
  MFloat v0;     // start speed
  MFloat decel;  // units per ms squared
  MLong duration;
  int64_t limit;
  MLong limitOn;
  MLong timed;  // duration given: the travel ends on the limit when the time is up
  MFloat speed;
  int64_t reported;
  MLong moving;
};

// ---- type 2: FTF ----------------------------------------------------------------------------

struct Ftf {
  MHandle app;
  MDWord start, last;
  MLong duration;
  MFloat v0;
  MFloat speed;
  MFloat position;
  int64_t reported;
  MLong moving;
};

// ---- type 3: elastic ------------------------------------------------------------------------

struct Elastic {
  MHandle app;
  MDWord last;
  int64_t remaining;
  int64_t speed;  // units per second
  MLong undoPositive;
  MLong moving;
};

// ---- type 4: Elas2 --------------------------------------------------------------------------

struct Elas2 {
  MHandle app;
  MDWord start, last;
  MLong duration;
  MLong distance;
  int64_t previous;
  MLong speed;
  MLong moving;
};

// ---- type 5: uniform motion -----------------------------------------------------------------

struct Uniform {
  MHandle app;
  MDWord start;
  MLong speed;
  int64_t limit;
  int64_t previous;
  MLong moving;
};

// ---- type 6: FTF2 ---------------------------------------------------------------------------

struct Ftf2 {
  MHandle app;
  MDWord start, last;
  MLong duration;
  MFloat v0;
  MFloat speed;
  MLong moving;
};

// ---- type 7: FPF ----------------------------------------------------------------------------

struct Fpf {
  MHandle app;
  MDWord start, last;
  MLong duration;
  MFloat v0;
  MFloat omega;
  int64_t target;
  int64_t hold;
  MFloat speed;
  MFloat position;
  int64_t reported;
  MLong moving;
};

// ---- type 8: viscous fluid ------------------------------------------------------------------

struct Viscous {
  MHandle app;
  MDWord start, last;
  MLong duration;
  MLong distance;
  MFloat normaliser;
  int64_t previous;
  MLong speed;
  MLong moving;
};

// ---- type 9: uniform deceleration -----------------------------------------------------------

struct UniDec {
  MHandle app;
  MDWord start, last;
  MFloat decel;
  MFloat v0;
  MFloat speed;
  int64_t stopTime;
  int64_t hold;
  int64_t target;
  MFloat position;
  int64_t reported;
  MLong moving;
};

}  // namespace

// ---- type 1: friction -----------------------------------------------------------------------

MRESULT DMPM_CreateFrictionModel(DMPM_MODELPARAM *pParam, MHandle *phRecord) {
  if (!pParam || !phRecord) return MERR_INVALID_PARAM;
  const MLong *w = pParam->w;
  const bool timed = w[3] != 0 && w[1] != 0;
  if (timed && w[2] <= 0) return MERR_INVALID_PARAM;
  Friction *r = NewRecord<Friction>(pParam);
  if (!r) return MERR_NO_MEMORY;
  r->start = pParam->dwStartTime;
  r->v0 = PerMs(w[4]);
  r->limit = Abs64(w[0]);
  r->limitOn = w[1];
  r->timed = timed;
  if (timed) {
    const MFloat t = (MFloat)w[2];
    r->duration = w[2];
    r->decel = (fabsf(r->v0) * t - (MFloat)r->limit) * 2.0f / (t * t);
  } else {
    r->decel = w[5] == 0 ? kDefaultDecel : fabsf((MFloat)w[5]) / 1000000.0f;
    r->duration = QvFloatToInt32(fabsf(r->v0) / r->decel);
  }
  r->speed = r->v0;
  r->moving = w[4] != 0;
  *phRecord = r;
  return MERR_NONE;
}

MVoid DMPM_DestroyFrictionModel(MHandle hRecord) {
  FreeRecord<Friction>(hRecord);
}

MRESULT DMPM_FrictionGetPosition(MHandle hRecord, MDWord dwTime, MLong *plDisplacement) {
  if (!hRecord || !plDisplacement) return MERR_INVALID_PARAM;
  Friction *r = (Friction *)hRecord;
  MLong elapsed = Since(r->start, dwTime);
  const bool over = elapsed > r->duration;
  if (over) {
    r->moving = 0;
    elapsed = r->duration;
  }
  const MFloat t = (MFloat)elapsed;
  MFloat s;
  if (r->v0 > 0.0f) {
    r->speed = r->v0 - r->decel * t;
    s = r->v0 * t - r->decel * t * t / 2.0f;
  } else {
    r->speed = r->v0 + r->decel * t;
    s = r->v0 * t + r->decel * t * t / 2.0f;
  }
  int64_t position = QvFloatToInt32(s);
  if (r->limitOn) {
    // A timed travel covers exactly its limit when its time is up, whatever the rounding.
    const bool ended = r->timed && elapsed >= r->duration;
    if (s > (MFloat)r->limit || (ended && r->v0 > 0.0f)) {
      position = r->limit;
      r->moving = 0;
    } else if (s < -(MFloat)r->limit || (ended && r->v0 <= 0.0f)) {
      position = -r->limit;
      r->moving = 0;
    }
    if (position > r->limit) position = r->limit;
    if (position < -r->limit) position = -r->limit;
  }
  *plDisplacement = Report(&r->reported, position);
  return MERR_NONE;
}

MBool DMPM_FrictionIsMoving(MHandle hRecord, MLong *plSpeed) {
  (void)plSpeed;
  return hRecord ? ((Friction *)hRecord)->moving : 0;
}

MLong DMPM_FrictionGetSpeed(MHandle hRecord) {
  return hRecord ? QvFloatToInt32(1000.0f * ((Friction *)hRecord)->speed) : 0;
}

// ---- type 3: elastic ------------------------------------------------------------------------

MRESULT DMPM_CreateElasticModel(DMPM_MODELPARAM *pParam, MHandle *phRecord) {
  if (!pParam || !phRecord) return MERR_INVALID_PARAM;
  Elastic *r = NewRecord<Elastic>(pParam);
  if (!r) return MERR_NO_MEMORY;
  r->last = pParam->dwStartTime;
  r->remaining = Abs64(pParam->w[1]);
  r->speed = pParam->w[0];
  r->undoPositive = pParam->w[1] > 0;
  r->moving = pParam->w[1] != 0;
  *phRecord = r;
  return MERR_NONE;
}

MVoid DMPM_DestroyElasticModel(MHandle hRecord) {
  FreeRecord<Elastic>(hRecord);
}

MRESULT DMPM_ElasticGetPosition(MHandle hRecord, MDWord dwTime, MLong *plDisplacement) {
  if (!hRecord || !plDisplacement) return MERR_INVALID_PARAM;
  Elastic *r = (Elastic *)hRecord;
  *plDisplacement = 0;
  if (!r->moving) return MERR_BAD_STATE;
  const int64_t b = r->speed * Since(r->last, dwTime) / 1000;
  if (r->remaining < 1) {
    // The correction of the last step: the displacements add up to minus the word.
    r->moving = 0;
    *plDisplacement = Sat32(r->undoPositive ? -r->remaining : r->remaining);
    return MERR_NONE;
  }
  *plDisplacement = Sat32(r->undoPositive ? -b : b);
  r->last = dwTime;
  r->remaining -= b;
  r->speed += kElasticGrowth;
  return MERR_NONE;
}

MBool DMPM_ElasticIsMoving(MHandle hRecord, MLong *plSpeed) {
  (void)plSpeed;
  return hRecord ? ((Elastic *)hRecord)->moving : 0;
}

namespace {

// ---- type 2: FTF ----------------------------------------------------------------------------

MRESULT s_DMPM_FtfCreate(DMPM_MODELPARAM *p, MHandle *out) {
  Ftf *r = NewRecord<Ftf>(p);
  if (!r) return MERR_NO_MEMORY;
  r->start = r->last = p->dwStartTime;
  r->duration = p->w[0] == 0 ? kFtfDuration : p->w[0];
  r->v0 = Abs64(p->w[1]) > kHoldSpeedThreshold ? PerMs(p->w[1]) : 0.0f;
  r->speed = r->v0;
  r->moving = p->w[1] != 0;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_FtfGetPosition(MHandle h, MDWord now, MLong *disp) {
  Ftf *r = (Ftf *)h;
  const MLong t = Since(r->start, now);
  if (t >= r->duration) {
    r->speed = 0.0f;
    r->moving = 0;
  } else {
    // Speed v0 for the first fifth, then down a quarter circle to 0 at the end.
    const MLong fifth = r->duration / 5;
    MFloat v = r->v0;
    if (t >= fifth) {
      const MFloat e = (MFloat)(t - fifth) / (MFloat)(r->duration - fifth);
      v = r->v0 * (1.0f - Sqrt(e * (2.0f - e)));
    }
    r->speed = v;
    if (fabsf(v) < kStopSpeed)
      r->moving = 0;
    else
      r->position += v * (MFloat)Since(r->last, now);
  }
  *disp = Report(&r->reported, QvFloatToInt32(r->position));
  r->last = now;
  return MERR_NONE;
}

MBool s_DMPM_FtfIsMoving(MHandle h, MLong *) {
  return ((Ftf *)h)->moving;
}
MLong s_DMPM_FtfGetSpeed(MHandle h) {
  return QvFloatToInt32(1000.0f * ((Ftf *)h)->speed);
}

// ---- type 4: Elas2 --------------------------------------------------------------------------

MRESULT s_DMPM_Elas2Create(DMPM_MODELPARAM *p, MHandle *out) {
  if (p->w[0] <= 0) return MERR_INVALID_PARAM;  // the ease divides by the duration
  Elas2 *r = NewRecord<Elas2>(p);
  if (!r) return MERR_NO_MEMORY;
  r->start = r->last = p->dwStartTime;
  r->duration = p->w[0];
  r->distance = p->w[1];
  r->speed = Sat32((int64_t)p->w[1] * 1000 / p->w[0]);
  r->moving = 1;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_Elas2GetPosition(MHandle h, MDWord now, MLong *disp) {
  Elas2 *r = (Elas2 *)h;
  *disp = 0;
  const MLong t = kinetics::Elapsed(r->start, now);
  if (t < 0) return MERR_BAD_STATE;
  int64_t d;
  if (t < r->duration) {
    const MFloat e = (MFloat)t / (MFloat)r->duration;
    d = QvFloatToInt32((MFloat)r->distance * Sqrt(e * (2.0f - e)));
  } else {
    d = r->distance;
    r->moving = 0;
  }
  const int64_t step = d - r->previous;
  *disp = Sat32(step);
  const MLong dt = kinetics::Elapsed(r->last, now);
  if (dt > 0) r->speed = Sat32(step * 1000 / dt);
  r->previous = d;
  r->last = now;
  return MERR_NONE;
}

MBool s_DMPM_Elas2IsMoving(MHandle h, MLong *) {
  return ((Elas2 *)h)->moving;
}
MLong s_DMPM_Elas2GetSpeed(MHandle h) {
  return ((Elas2 *)h)->speed;
}

// ---- type 5: uniform motion -----------------------------------------------------------------

MRESULT s_DMPM_UmCreate(DMPM_MODELPARAM *p, MHandle *out) {
  Uniform *r = NewRecord<Uniform>(p);
  if (!r) return MERR_NO_MEMORY;
  r->start = p->dwStartTime;
  r->speed = p->w[0];
  r->limit = Abs64(p->w[2]);
  r->moving = p->w[0] != 0;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_UmGetPosition(MHandle h, MDWord now, MLong *disp) {
  Uniform *r = (Uniform *)h;
  *disp = 0;
  if (!r->moving) return MERR_NONE;
  const MLong t = kinetics::Elapsed(r->start, now);
  if (t < 0) return MERR_BAD_STATE;
  int64_t s = (int64_t)t * r->speed / 1000;
  if (s < -r->limit) {
    s = -r->limit;
    r->moving = 0;
  }
  if (s > r->limit) {
    s = r->limit;
    r->moving = 0;
  }
  *disp = Report(&r->previous, s);
  return MERR_NONE;
}

MBool s_DMPM_UmIsMoving(MHandle h, MLong *speed) {
  Uniform *r = (Uniform *)h;
  if (r->moving && speed) *speed = r->speed;
  return r->moving;
}

MLong s_DMPM_UmGetSpeed(MHandle h) {
  return ((Uniform *)h)->speed;
}

// ---- type 6: FTF2 ---------------------------------------------------------------------------

MRESULT s_DMPM_Ftf2Create(DMPM_MODELPARAM *p, MHandle *out) {
  Ftf2 *r = NewRecord<Ftf2>(p);
  if (!r) return MERR_NO_MEMORY;
  r->start = r->last = p->dwStartTime;
  r->duration = p->w[0] == 0 ? kFtf2Duration : p->w[0];
  r->v0 = PerMs(p->w[1]);
  r->speed = r->v0;
  r->moving = p->w[1] != 0;
  *out = r;
  return MERR_NONE;
}

// Each step is truncated on its own: fractions are not carried to the next query.
MRESULT s_DMPM_Ftf2GetPosition(MHandle h, MDWord now, MLong *disp) {
  Ftf2 *r = (Ftf2 *)h;
  *disp = 0;
  const MLong t = Since(r->start, now);
  if (t < r->duration) {
    const MFloat e = (MFloat)t / (MFloat)r->duration;
    const MFloat v = r->v0 * Sqrt(1.0f - e * e);
    r->speed = v;
    if (fabsf(v) >= kStopSpeed) {
      *disp = QvFloatToInt32(v * (MFloat)Since(r->last, now));
      r->last = now;
      return MERR_NONE;
    }
  } else {
    r->speed = 0.0f;
  }
  r->moving = 0;
  r->last = now;
  return MERR_NONE;
}

MBool s_DMPM_Ftf2IsMoving(MHandle h, MLong *) {
  return ((Ftf2 *)h)->moving;
}
MLong s_DMPM_Ftf2GetSpeed(MHandle h) {
  return QvFloatToInt32(1000.0f * ((Ftf2 *)h)->speed);
}

// ---- type 7: FPF ----------------------------------------------------------------------------

MRESULT s_DMPM_FpfCreate(DMPM_MODELPARAM *p, MHandle *out) {
  Fpf *r = NewRecord<Fpf>(p);
  if (!r) return MERR_NO_MEMORY;
  const MLong speed = p->w[1];
  r->start = r->last = p->dwStartTime;
  r->duration = p->w[0] == 0 ? kFpfDuration : p->w[0];
  r->v0 = Abs64(speed) > kHoldSpeedThreshold ? PerMs(speed) : 0.0f;
  r->speed = r->v0;
  r->moving = speed != 0;
  // The slowing phase covers i; the hold at v0 before it makes up the rest to the target.
  const int64_t i = Sat32(QvFloatToInt32((MFloat)speed * 0.5f * (MFloat)r->duration * 0.001f));
  r->target = SnappedTarget(i, p->w[2], p->w[3], speed);
  r->hold = speed == 0
                ? 0
                : QvFloatToInt32(fabsf((MFloat)(r->target - i) * 1000.0f / (MFloat)speed) + 0.99f);
  r->omega = 3.1415926f / (MFloat)r->duration;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_FpfGetPosition(MHandle h, MDWord now, MLong *disp) {
  Fpf *r = (Fpf *)h;
  *disp = 0;
  const MLong t = kinetics::Elapsed(r->start, now);
  MFloat step = 0.0f;
  bool arrived = false;
  if (t < 0) {
    r->speed = 0.0f;
    r->moving = 0;
  } else if (t < r->hold) {
    r->speed = r->v0;
    step = r->v0 * (MFloat)Since(r->last, now);
  } else if ((int64_t)t - r->hold > r->duration) {
    r->speed = 0.0f;
    r->moving = 0;
    arrived = true;
  } else {
    const MFloat v0 = r->v0, w = r->omega;
    const MFloat x = (MFloat)((int64_t)t - r->hold);
    const MFloat xl = (MFloat)((int64_t)Since(r->start, r->last) - r->hold);
    r->speed = 0.5f * v0 * (Cos(w * x) + 1.0f);
    // The exact integral of the speed since the previous query.
    if (xl < 0.0f)
      step = v0 * -xl + 0.5f * v0 * (Sin(w * x) / w + x);
    else
      step = 0.5f * v0 * ((Sin(w * x) - Sin(w * xl)) / w + x - xl);
  }
  if (t >= 0 && !arrived && fabsf(r->speed) < kStopSpeed) {
    r->moving = 0;
    step = 0.0f;
    arrived = true;
  }
  r->position += step;
  int64_t position = RoundToward(r->position, r->target);
  // A travel ends on its target: when the position reaches it, and when its time is up (a hold
  // speed of 0 never travels).
  if (Abs64(position) >= Abs64(r->target) || (arrived && r->v0 != 0.0f)) {
    position = r->target;
    r->moving = 0;
  } else if (arrived) {
    position = r->reported;
  }
  *disp = Report(&r->reported, position);
  r->last = now;
  return MERR_NONE;
}

MBool s_DMPM_FpfIsMoving(MHandle h, MLong *) {
  return ((Fpf *)h)->moving;
}
MLong s_DMPM_FpfGetSpeed(MHandle h) {
  return QvFloatToInt32(1000.0f * ((Fpf *)h)->speed);
}

// ---- type 8: viscous fluid ------------------------------------------------------------------

MRESULT s_DMPM_ViscousCreate(DMPM_MODELPARAM *p, MHandle *out) {
  Viscous *r = NewRecord<Viscous>(p);
  if (!r) return MERR_NO_MEMORY;
  r->start = r->last = p->dwStartTime;
  r->duration = p->w[0] == 0 ? kViscousDuration : p->w[0];
  r->distance = p->w[2];
  r->speed = QvFloatToInt32((MFloat)p->w[1] * 1000.0f / (MFloat)r->duration);
  r->normaliser = 1.0f / (kViscousStart + (1.0f - Exp(-7.0f)) * kViscousSpan);
  r->moving = 1;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_ViscousGetPosition(MHandle h, MDWord now, MLong *disp) {
  Viscous *r = (Viscous *)h;
  const MLong t = Since(r->start, now);
  MFloat position;
  int64_t whole;
  if (t < r->duration) {
    const MFloat x = kViscousScale * (MFloat)t / (MFloat)r->duration;
    const MFloat f =
        x < 1.0f ? x - (1.0f - Exp(-x)) : kViscousStart + (1.0f - Exp(1.0f - x)) * kViscousSpan;
    position = f * r->normaliser * (MFloat)r->distance;
    whole = QvFloatToInt32(position);
  } else {
    position = (MFloat)r->distance;
    whole = r->distance;
    r->moving = 0;
  }
  const MLong dt = kinetics::Elapsed(r->last, now);
  if (dt > 0) r->speed = QvFloatToInt32((position - (MFloat)r->previous) * 1000.0f / (MFloat)dt);
  *disp = Report(&r->previous, whole);
  r->last = now;
  return MERR_NONE;
}

MBool s_DMPM_ViscousIsMoving(MHandle h, MLong *) {
  return ((Viscous *)h)->moving;
}
MLong s_DMPM_ViscousGetSpeed(MHandle h) {
  return ((Viscous *)h)->speed;
}

// ---- type 9: uniform deceleration -----------------------------------------------------------

MRESULT s_DMPM_UniDecCreate(DMPM_MODELPARAM *p, MHandle *out) {
  UniDec *r = NewRecord<UniDec>(p);
  if (!r) return MERR_NO_MEMORY;
  const MLong speed = p->w[1];
  r->start = r->last = p->dwStartTime;
  r->decel = p->w[0] == 0 ? kDefaultDecel : fabsf((MFloat)p->w[0]) / 1000000.0f;
  r->v0 = PerMs(speed);
  r->speed = r->v0;
  r->stopTime = QvFloatToInt32(fabsf(r->v0) / r->decel + 0.5f);
  int64_t j = Sat32(QvFloatToInt32(r->v0 * r->v0 / (2.0f * r->decel)));
  if (speed < 0) j = -j;
  r->target = SnappedTarget(j, p->w[2], p->w[3], speed);
  r->hold = speed == 0 ? 0 : QvFloatToInt32(fabsf((MFloat)(r->target - j) / r->v0) + 0.9f);
  // Without a start speed there is nothing to travel: the model ends at once.
  r->moving = speed != 0;
  *out = r;
  return MERR_NONE;
}

MRESULT s_DMPM_UniDecGetPosition(MHandle h, MDWord now, MLong *disp) {
  UniDec *r = (UniDec *)h;
  *disp = 0;
  if (!r->moving) return MERR_NONE;
  const int64_t total = r->hold + r->stopTime;
  int64_t e = Since(r->start, now);
  if (e > total) e = total;  // the clock stops at the end
  const int64_t lastRel = Since(r->start, r->last);
  const MFloat a = r->v0 >= 0.0f ? r->decel : -r->decel;
  MFloat step;
  if (e <= r->hold) {
    r->speed = r->v0;
    step = r->v0 * (MFloat)(e - lastRel);
  } else if (lastRel <= r->hold) {
    const MFloat x = (MFloat)(e - r->hold);
    step = r->v0 * (MFloat)(r->hold - lastRel) + r->v0 * x - a * x * x / 2.0f;
    r->speed = r->v0 - a * x;
  } else {
    const MFloat dt = (MFloat)(e - lastRel);
    step = r->speed * dt - a * dt * dt / 2.0f;
    r->speed -= a * dt;
  }
  r->position += step;
  int64_t position = RoundToward(r->position, r->target);
  if (Abs64(position) >= Abs64(r->target) || e >= total) {
    position = r->target;
    r->moving = 0;
  }
  *disp = Report(&r->reported, position);
  r->last = r->start + (MDWord)e;
  return MERR_NONE;
}

MBool s_DMPM_UniDecIsMoving(MHandle h, MLong *) {
  return ((UniDec *)h)->moving;
}
MLong s_DMPM_UniDecGetSpeed(MHandle h) {
  return QvFloatToInt32(1000.0f * ((UniDec *)h)->speed);
}

// ---- slot table -----------------------------------------------------------------------------

struct ModelOps {
  MRESULT (*create)(DMPM_MODELPARAM *, MHandle *);
  DMPM_DestroyFn destroy;
  DMPM_GetPositionFn getPosition;
  DMPM_IsMovingFn isMoving;
  DMPM_GetSpeedFn getSpeed;
};

MRESULT s_DMPM_FrictionCreate(DMPM_MODELPARAM *p, MHandle *out) {
  return DMPM_CreateFrictionModel(p, out);
}

constexpr ModelOps kModels[] = {
    {s_DMPM_FrictionCreate, DMPM_DestroyFrictionModel, DMPM_FrictionGetPosition,
     DMPM_FrictionIsMoving, DMPM_FrictionGetSpeed},
    {s_DMPM_FtfCreate, FreeRecord<Ftf>, s_DMPM_FtfGetPosition, s_DMPM_FtfIsMoving,
     s_DMPM_FtfGetSpeed},
    {DMPM_CreateElasticModel, DMPM_DestroyElasticModel, DMPM_ElasticGetPosition,
     DMPM_ElasticIsMoving, nullptr},
    {s_DMPM_Elas2Create, FreeRecord<Elas2>, s_DMPM_Elas2GetPosition, s_DMPM_Elas2IsMoving,
     s_DMPM_Elas2GetSpeed},
    {s_DMPM_UmCreate, FreeRecord<Uniform>, s_DMPM_UmGetPosition, s_DMPM_UmIsMoving,
     s_DMPM_UmGetSpeed},
    {s_DMPM_Ftf2Create, FreeRecord<Ftf2>, s_DMPM_Ftf2GetPosition, s_DMPM_Ftf2IsMoving,
     s_DMPM_Ftf2GetSpeed},
    {s_DMPM_FpfCreate, FreeRecord<Fpf>, s_DMPM_FpfGetPosition, s_DMPM_FpfIsMoving,
     s_DMPM_FpfGetSpeed},
    {s_DMPM_ViscousCreate, FreeRecord<Viscous>, s_DMPM_ViscousGetPosition, s_DMPM_ViscousIsMoving,
     s_DMPM_ViscousGetSpeed},
    {s_DMPM_UniDecCreate, FreeRecord<UniDec>, s_DMPM_UniDecGetPosition, s_DMPM_UniDecIsMoving,
     s_DMPM_UniDecGetSpeed},
};

}  // namespace

// ---- handle ---------------------------------------------------------------------------------

MRESULT DMPM_Create(DMPM_PARAM *pParam, DMPM_MODEL **ppModel) {
  if (!pParam || !ppModel) return MERR_INVALID_PARAM;
  if (pParam->lType < DMPM_TYPE_FRICTION || pParam->lType > DMPM_TYPE_UNIDEC)
    return MERR_UNSUPPORTED;
  const ModelOps &ops = kModels[pParam->lType - 1];
  DMPM_MODEL *m = (DMPM_MODEL *)UTIL_MMemAlloc(pParam->hApp, sizeof(DMPM_MODEL));
  if (!m) return MERR_NO_MEMORY;
  memset(m, 0, sizeof(*m));
  m->hApp = pParam->hApp;
  m->lType = pParam->lType;
  pParam->model.hApp = pParam->hApp;
  MHandle record = MNull;
  const MRESULT res = ops.create(&pParam->model, &record);
  if (res != MERR_NONE) {
    UTIL_MMemFree(m->hApp, m);
    return res;
  }
  m->fnDestroy = ops.destroy;
  m->fnGetPosition = ops.getPosition;
  m->fnIsMoving = ops.isMoving;
  m->fnGetSpeed = ops.getSpeed;
  m->hRecord = record;
  *ppModel = m;
  return MERR_NONE;
}

MVoid DMPM_Destroy(DMPM_MODEL *pModel) {
  if (!pModel) return;
  if (pModel->fnDestroy) pModel->fnDestroy(pModel->hRecord);
  UTIL_MMemFree(pModel->hApp, pModel);
}

MRESULT DMPM_GetPosition(DMPM_MODEL *pModel, MDWord dwTime, MLong *plDisplacement) {
  if (!pModel || !plDisplacement) return MERR_INVALID_PARAM;
  if (!pModel->fnGetPosition) return MERR_BAD_STATE;
  *plDisplacement = 0;
  pModel->fnGetPosition(pModel->hRecord, dwTime, plDisplacement);
  return MERR_NONE;
}

MBool DMPM_IsMoving(DMPM_MODEL *pModel, MLong *plSpeed) {
  if (!pModel) return MERR_INVALID_PARAM;
  if (!pModel->fnIsMoving) return MERR_BAD_STATE;
  return pModel->fnIsMoving(pModel->hRecord, plSpeed);
}

MLong DMPM_GetSpeed(DMPM_MODEL *pModel) {
  if (!pModel) return 0;
  if (!pModel->fnGetSpeed) return MERR_BAD_STATE;
  return pModel->fnGetSpeed(pModel->hRecord);
}

MLong DMPM_GetModelType(DMPM_MODEL *pModel) {
  return pModel ? pModel->lType : 0;
}

MRESULT DMPM_Superpose(DMPM_MODEL *pModel, MLong lFlag) {
  return (pModel && lFlag) ? MERR_UNSUPPORTED : MERR_INVALID_PARAM;
}

MRESULT DMPM_SuperposeFriction(void) {
  return MERR_NONE;
}
