// Point trace.
//
// Samples go into a ring of a fixed capacity; each carries its velocity and acceleration
// derived from the sample before it. The follower's position ("last output") starts at the
// first sample of a recording and moves by every prediction, so the predictions of a recording
// add up to where the follower stands. Mode 3 keeps a time table per axis, mode 4 a history of
// the last five steps per axis. Positions are host input: differences and products are formed
// in 64 bits and saturated back into 32.
#include "ui/controls/ptrace.h"

#include <string.h>

#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "platform/qv_saturate.h"
#include "platform/ui_alloc.h"

namespace {

constexpr int kTableSize = 6;
constexpr int kHistory = 5;
constexpr MLong kLag = 20;               // milliseconds behind the newest sample (modes 1, 3)
constexpr int64_t kMaxNewestStep = 800;  // mode 0 catches up at most this far per call
constexpr MDWord kReplayScale = 5000;    // mode 2 weights
constexpr MFloat kFilterCoefficients[kHistory + 1] = {0.15f, 0.15f, 0.25f, 0.15f, 0.15f, 0.15f};

struct PTRACE_POINT {
  MLong x, y;
  MDWord time;
  MFloat vx, vy;  // units per millisecond, from the previous sample
  MFloat ax, ay;  // units per millisecond squared, from the previous sample's velocity
  MLong valid;
};

struct TimeEntry {
  MDWord time;
  MLong value;
};

struct TimeTable {
  MLong count;
  MFloat slope[kTableSize];  // slope[i]: segment from entry i to entry i + 1
  TimeEntry entry[kTableSize];
};

struct StepFilter {
  MFloat coefficient[kHistory + 1];
  MLong history[kHistory];  // oldest first
};

}  // namespace

struct _tag_PTRACE_TRACE {
  MHandle hApp;
  MLong capacity;
  MLong count;  // samples since the recording began, saturating
  MLong recording;
  MLong mode;
  MLong lastX, lastY;
  MLong lag;
  PTRACE_POINT *ring;
  MDWord ringStart;  // index of the oldest sample, kept below the capacity
  TimeTable table[2];
  StepFilter filter[2];
};

namespace {

using kinetics::Elapsed;
using kinetics::Sat32;

MLong Held(const PTRACE_TRACE *t) {
  return t->count < t->capacity ? t->count : t->capacity;
}

// The k-th held sample, oldest first.
PTRACE_POINT &At(PTRACE_TRACE *t, MLong k) {
  return t->ring[((uint64_t)t->ringStart + (uint64_t)k) % (uint64_t)t->capacity];
}

PTRACE_POINT &Newest(PTRACE_TRACE *t) {
  MLong n = Held(t);
  return At(t, n == 0 ? 0 : n - 1);
}

void CountSample(PTRACE_TRACE *t) {
  if (t->count < INT32_MAX) t->count++;
}

// Velocity and acceleration of (x, y, time) from a valid earlier sample p.
void Derive(PTRACE_POINT *s, MLong x, MLong y, MDWord time, const PTRACE_POINT &p) {
  const MFloat dt = (MFloat)(MDWord)(time - p.time);
  const MFloat vx = (MFloat)((int64_t)x - p.x) / dt;
  const MFloat vy = (MFloat)((int64_t)y - p.y) / dt;
  const MFloat ax = (vx - p.vx) / dt;
  const MFloat ay = (vy - p.vy) / dt;
  *s = PTRACE_POINT{x, y, time, vx, vy, ax, ay, 1};
}

void TableAdd(TimeTable *tab, MDWord time, MLong value) {
  MLong k = tab->count;
  if (k == 0) {
    tab->entry[0] = TimeEntry{time, value};
    tab->count = 1;
    return;
  }
  const MDWord lastTime = tab->entry[k - 1].time;
  if (Elapsed(lastTime, time) > 0) {
    if (k == kTableSize) {
      memmove(&tab->entry[0], &tab->entry[1], sizeof(TimeEntry) * (kTableSize - 1));
      memmove(&tab->slope[0], &tab->slope[1], sizeof(MFloat) * (kTableSize - 1));
      k--;
    }
    tab->entry[k++] = TimeEntry{time, value};
  } else if (time == lastTime) {
    tab->entry[k - 1].value = value;
  } else {
    return;
  }
  tab->count = k;
  if (k >= 2) {
    const TimeEntry &prev = tab->entry[k - 2];
    tab->slope[k - 2] = (MFloat)((int64_t)value - prev.value) / (MFloat)(MDWord)(time - prev.time);
  }
}

MLong TableValue(const TimeTable &tab, MDWord target) {
  const MLong k = tab.count;
  if (k == 0) return 0;
  if (Elapsed(tab.entry[0].time, target) <= 0) return tab.entry[0].value;
  if (Elapsed(tab.entry[k - 1].time, target) >= 0) return tab.entry[k - 1].value;
  MLong i = 0;
  while (i + 1 < k - 1 && Elapsed(tab.entry[i + 1].time, target) >= 0) i++;
  const MFloat since = (MFloat)(MDWord)(target - tab.entry[i].time);
  return QvFloatToInt32((MFloat)tab.entry[i].value + since * tab.slope[i]);
}

// Mode 1 and 2 interpolation on one axis: n - (n - o) * num / den.
int64_t Between(MLong n, MLong o, uint64_t num, uint64_t den) {
  return (int64_t)n - ((int64_t)n - o) * (int64_t)num / (int64_t)den;
}

void Push(StepFilter *f, MLong step) {
  memmove(&f->history[0], &f->history[1], sizeof(MLong) * (kHistory - 1));
  f->history[kHistory - 1] = step;
}

// Mode 4 on one axis: the filtered step, never larger than the raw one. The residual is spread
// over the history one unit per entry in turn from the oldest, here in closed form.
MLong Smooth(StepFilter *f, MLong raw) {
  const MFloat *c = f->coefficient;
  const MLong *h = f->history;
  const MFloat sum = (MFloat)h[0] * c[0] + (MFloat)h[1] * c[1] + (MFloat)h[2] * c[2] +
                     (MFloat)h[3] * c[3] + (MFloat)h[4] * c[4] + (MFloat)raw * c[5];
  const MLong filtered = QvFloatToInt32(sum);
  Push(f, raw);
  const int64_t residual = (int64_t)raw - filtered;
  const int64_t units = kinetics::Abs64(residual), sign = residual < 0 ? -1 : 1;
  for (int j = 0; j < kHistory; j++) {
    const int64_t add = units / kHistory + (j < units % kHistory ? 1 : 0);
    f->history[j] = Sat32(f->history[j] + sign * add);
  }
  return kinetics::Abs64(filtered) < kinetics::Abs64(raw) ? filtered : raw;
}

}  // namespace

MRESULT PTRACE_Create(const PTRACE_PARAM *pParam, PTRACE_TRACE **ppTrace) {
  if (!pParam || !ppTrace || pParam->lCapacity < 1) return MERR_INVALID_PARAM;
  if ((uint64_t)pParam->lCapacity * sizeof(PTRACE_POINT) > 0xFFFFFFFFu) return MERR_NO_MEMORY;
  PTRACE_TRACE *t = (PTRACE_TRACE *)UTIL_MMemAlloc(pParam->hApp, sizeof(PTRACE_TRACE));
  if (!t) return MERR_NO_MEMORY;
  memset(t, 0, sizeof(*t));
  const MDWord ringBytes = (MDWord)(pParam->lCapacity * sizeof(PTRACE_POINT));
  t->ring = (PTRACE_POINT *)UTIL_MMemAlloc(pParam->hApp, ringBytes);
  if (!t->ring) {
    UTIL_MMemFree(pParam->hApp, t);
    return MERR_NO_MEMORY;
  }
  memset(t->ring, 0, ringBytes);
  t->hApp = pParam->hApp;
  t->capacity = pParam->lCapacity;
  t->mode = pParam->lMode;
  t->lag = kLag;
  for (StepFilter &f : t->filter) memcpy(f.coefficient, kFilterCoefficients, sizeof(f.coefficient));
  *ppTrace = t;
  return MERR_NONE;
}

MVoid PTRACE_Destroy(PTRACE_TRACE *pTrace) {
  if (!pTrace) return;
  UTIL_MMemFree(pTrace->hApp, pTrace->ring);
  UTIL_MMemFree(pTrace->hApp, pTrace);
}

MRESULT PTRACE_BeginRecord(PTRACE_TRACE *pTrace) {
  if (!pTrace) return MERR_INVALID_PARAM;
  pTrace->recording = 1;
  return MERR_NONE;
}

MVoid PTRACE_EndRecord(PTRACE_TRACE *pTrace) {
  if (!pTrace) return;
  for (int a = 0; a < 2; a++) {
    memset(&pTrace->table[a], 0, sizeof(TimeTable));
    memset(pTrace->filter[a].history, 0, sizeof(pTrace->filter[a].history));
  }
  pTrace->recording = 0;
  pTrace->count = 0;
}

MRESULT PTRACE_RecordPoint(PTRACE_TRACE *pTrace, MLong x, MLong y, MDWord dwTime) {
  if (!pTrace) return MERR_INVALID_PARAM;
  if (!pTrace->recording) return MERR_NONE;
  PTRACE_TRACE *t = pTrace;
  const MLong n = Held(t);
  if (n == 0) {
    At(t, 0) = PTRACE_POINT{x, y, dwTime, 0.0f, 0.0f, 0.0f, 0.0f, 1};
    t->lastX = x;
    t->lastY = y;
    CountSample(t);
  } else {
    PTRACE_POINT &newest = At(t, n - 1);
    if (Elapsed(newest.time, dwTime) < 0) return MERR_UNSUPPORTED;
    if (dwTime != newest.time) {
      if (!newest.valid) return MERR_BAD_STATE;
      PTRACE_POINT s;
      Derive(&s, x, y, dwTime, newest);
      At(t, n) = s;  // with a full ring this is the oldest slot
      if (t->count >= t->capacity)
        t->ringStart = (MDWord)((t->ringStart + 1u) % (MDWord)t->capacity);
      CountSample(t);
    } else if (n == 1) {
      newest = PTRACE_POINT{x, y, dwTime, 0.0f, 0.0f, 0.0f, 0.0f, 1};
    } else {
      const PTRACE_POINT &before = At(t, n - 2);
      if (!before.valid || before.time == dwTime) return MERR_BAD_STATE;
      Derive(&newest, x, y, dwTime, before);
    }
  }
  if (t->mode == PTRACE_MODE_TABLE) {
    TableAdd(&t->table[0], dwTime, x);
    TableAdd(&t->table[1], dwTime, y);
  }
  return MERR_NONE;
}

MRESULT PTRACE_GetLastDistance(PTRACE_TRACE *pTrace, MLong *pdx, MLong *pdy) {
  if (!pTrace) return MERR_INVALID_PARAM;
  MLong dx = 0, dy = 0;
  const MLong n = Held(pTrace);
  if (n >= 2) {
    const PTRACE_POINT &a = At(pTrace, n - 1), &b = At(pTrace, n - 2);
    dx = Sat32((int64_t)a.x - b.x);
    dy = Sat32((int64_t)a.y - b.y);
  }
  if (pdx) *pdx = dx;
  if (pdy) *pdy = dy;
  return MERR_NONE;
}

MRESULT PTRACE_GetLastSpeed(PTRACE_TRACE *pTrace, MFloat *pvx, MFloat *pvy) {
  if (!pTrace) return MERR_INVALID_PARAM;
  MFloat vx = 0.0f, vy = 0.0f;
  if (Held(pTrace) >= 2) {
    vx = Newest(pTrace).vx;
    vy = Newest(pTrace).vy;
  }
  if (pvx) *pvx = vx;
  if (pvy) *pvy = vy;
  return MERR_NONE;
}

MRESULT PTRACE_PredictDistance(PTRACE_TRACE *pTrace, MDWord dwTime, MLong *pdx, MLong *pdy) {
  if (!pTrace) return MERR_INVALID_PARAM;
  PTRACE_TRACE *t = pTrace;
  if (!t->recording || t->mode < PTRACE_MODE_NEWEST || t->mode > PTRACE_MODE_SMOOTHED)
    return MERR_UNSUPPORTED;
  const PTRACE_POINT &n = Newest(t);
  const PTRACE_POINT &o = At(t, 0);
  int64_t dx = 0, dy = 0;
  switch (t->mode) {
    case PTRACE_MODE_NEWEST:
      dx = (int64_t)n.x - t->lastX;
      dy = (int64_t)n.y - t->lastY;
      if (dx > kMaxNewestStep) dx = kMaxNewestStep;
      if (dx < -kMaxNewestStep) dx = -kMaxNewestStep;
      if (dy > kMaxNewestStep) dy = kMaxNewestStep;
      if (dy < -kMaxNewestStep) dy = -kMaxNewestStep;
      break;
    case PTRACE_MODE_LAGGED: {
      const MDWord target = dwTime - (MDWord)kLag;
      int64_t px, py;
      if (Elapsed(n.time, target) >= 0) {
        px = n.x;
        py = n.y;
      } else if (Elapsed(o.time, target) <= 0) {
        px = o.x;
        py = o.y;
      } else {
        const MDWord back = n.time - target, span = n.time - o.time;
        px = Between(n.x, o.x, back, span);
        py = Between(n.y, o.y, back, span);
      }
      dx = px - t->lastX;
      dy = py - t->lastY;
      break;
    }
    case PTRACE_MODE_REPLAY: {
      const MDWord span = n.time - o.time, since = dwTime - n.time;
      int64_t px = n.x, py = n.y;
      if (span != 0 && since < span) {
        const MDWord w = kReplayScale - (MDWord)((uint64_t)since * kReplayScale / span);
        px = Between(n.x, o.x, w, kReplayScale);
        py = Between(n.y, o.y, w, kReplayScale);
      }
      dx = kinetics::Abs64(px - t->lastX);
      if (n.x < o.x) dx = -dx;
      if (n.x == o.x) dx = px - t->lastX;
      dy = kinetics::Abs64(py - t->lastY);
      if (n.y < o.y) dy = -dy;
      break;
    }
    case PTRACE_MODE_TABLE: {
      const MDWord target = dwTime - (MDWord)t->lag;
      dx = (int64_t)TableValue(t->table[0], target) - t->lastX;
      dy = (int64_t)TableValue(t->table[1], target) - t->lastY;
      break;
    }
    default: {
      const MLong g = Sat32((int64_t)n.x - t->lastX), f = Sat32((int64_t)n.y - t->lastY);
      if (g == 0 && f == 0) return MERR_NONE;
      if (t->count < kHistory) {
        Push(&t->filter[0], g);
        Push(&t->filter[1], f);
        dx = g;
        dy = f;
      } else {
        dx = Smooth(&t->filter[0], g);
        dy = Smooth(&t->filter[1], f);
      }
      break;
    }
  }
  const MLong sx = Sat32(dx), sy = Sat32(dy);
  t->lastX = Sat32((int64_t)t->lastX + sx);
  t->lastY = Sat32((int64_t)t->lastY + sy);
  if (pdx) *pdx = sx;
  if (pdy) *pdy = sy;
  return MERR_NONE;
}
