// Point trace: the recent history of a moving point as time-stamped samples with velocity and
// acceleration, answering how far the point moved between its last two samples and how far a
// follower should move now to keep up with it (five predict modes).
#ifndef QVUI_UI_CONTROLS_PTRACE_H
#define QVUI_UI_CONTROLS_PTRACE_H

#include "qvui/qvtypes.h"

typedef struct _tag_PTRACE_TRACE PTRACE_TRACE;

// Predict modes.
#define PTRACE_MODE_NEWEST 0    // the newest point, at most 800 units per call
#define PTRACE_MODE_LAGGED 1    // 20 ms behind, between the oldest and the newest sample
#define PTRACE_MODE_REPLAY 2    // the recorded span replayed, delayed by the span
#define PTRACE_MODE_TABLE 3     // interpolation over per-axis time tables, 20 ms behind
#define PTRACE_MODE_SMOOTHED 4  // steps smoothed over the last five

typedef struct _tag_PTRACE_PARAM {
  MHandle hApp;     // owner of the memory
  MLong lCapacity;  // ring slots, at least 1
  MLong lMode;      // predict mode
} PTRACE_PARAM;

QV_BEGIN_DECLS

// 0; 2 for a null argument or a capacity below 1; 4 when memory is short.
MRESULT PTRACE_Create(const PTRACE_PARAM *pParam, PTRACE_TRACE **ppTrace);
MVoid PTRACE_Destroy(PTRACE_TRACE *pTrace);
MRESULT PTRACE_BeginRecord(PTRACE_TRACE *pTrace);
MVoid PTRACE_EndRecord(PTRACE_TRACE *pTrace);
// 0 when recorded or ignored (not recording); 3 for a time before the newest sample's; 5 when
// the sample it derives from is not valid or has the same time.
MRESULT PTRACE_RecordPoint(PTRACE_TRACE *pTrace, MLong x, MLong y, MDWord dwTime);
// Newest minus previous sample; 0 with fewer than two samples. Out pointers may be null.
MRESULT PTRACE_GetLastDistance(PTRACE_TRACE *pTrace, MLong *pdx, MLong *pdy);
// The newest sample's velocity, units per millisecond; 0 with fewer than two samples.
MRESULT PTRACE_GetLastSpeed(PTRACE_TRACE *pTrace, MFloat *pvx, MFloat *pvy);
// The follower's move for now; the last output moves by it. 3 when not recording or for an
// unknown mode.
MRESULT PTRACE_PredictDistance(PTRACE_TRACE *pTrace, MDWord dwTime, MLong *pdx, MLong *pdy);

QV_END_DECLS

#endif
