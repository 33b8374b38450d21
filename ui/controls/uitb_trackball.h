// Trackball: a one-dimensional kinetic position. It follows a finger while dragged (through a
// point trace), coasts after a flick, snaps to a grid of steps, overshoots the inner range into
// the outer one and bounces back (through motion models). The owner calls UITB_DoStep once per
// frame while the trackball is not static and reads the position with UITB_GetPos.
#ifndef QVUI_UI_CONTROLS_UITB_TRACKBALL_H
#define QVUI_UI_CONTROLS_UITB_TRACKBALL_H

#include "qvui/qvtypes.h"

typedef struct _tag_UITB_TRACKBALL UITB_TRACKBALL;

// States.
#define UITB_STATE_STILL 0
#define UITB_STATE_DRAGGING 1
#define UITB_STATE_COASTING 2
#define UITB_STATE_UNIFORM 4
#define UITB_STATE_SNAPPING 6
#define UITB_STATE_STEP_MOVE 7
#define UITB_STATE_STOPPED 8
#define UITB_STATE_OVERSHOOT 9
#define UITB_STATE_BOUNCE 10

// Modes.
#define UITB_MODE_NORMAL 0
#define UITB_MODE_STEP 1

// Loci: the motion model of a drop.
#define UITB_LOCUS_FPF 1     // travel to a step, cosine deceleration
#define UITB_LOCUS_FTF 2     // fixed time, friction shaped
#define UITB_LOCUS_UNIDEC 3  // uniform deceleration to a step

typedef struct _tag_UITB_PARAM {
  MHandle hApp;
  MLong lStartPos;
  MLong lOuterMin, lOuterMax;
  MLong lInnerMin, lInnerMax;
  MLong lMaxSpeed;      // units per second
  MLong lMinSpeed;      // units per second
  MLong lDeceleration;  // units per second squared (locus 3)
  MLong lReserved[2];   // not read
  MLong lStep;          // 0 or 1: no steps
  MLong lSnap;          // step snapping on
} UITB_PARAM;

QV_BEGIN_DECLS

// 0; 2 for a null argument; 4 when memory is short.
MRESULT UITB_Create(const UITB_PARAM *pParam, UITB_TRACKBALL **ppTrackball);
MRESULT UITB_Destroy(UITB_TRACKBALL *pTB);

MLong UITB_GetPos(UITB_TRACKBALL *pTB);        // 2 for null
MLong UITB_GetState(UITB_TRACKBALL *pTB);      // -1 for null
MBool UITB_IsStatic(UITB_TRACKBALL *pTB);      // 1 when still or null
MLong UITB_GetStep(UITB_TRACKBALL *pTB);       // 0 for null
MLong UITB_GetSpeed(UITB_TRACKBALL *pTB);      // the model's speed; 0 without one or for null
MLong UITB_GetStepIndex(UITB_TRACKBALL *pTB);  // minus the nearest step index; 0 without steps
MRESULT UITB_GetLimit(UITB_TRACKBALL *pTB, MLong *plOuterMin, MLong *plOuterMax, MLong *plInnerMin,
                      MLong *plInnerMax);

MRESULT UITB_SetMaxSpeed(UITB_TRACKBALL *pTB, MLong lSpeed);
MRESULT UITB_SetMinSpeed(UITB_TRACKBALL *pTB, MLong lSpeed);
MRESULT UITB_SetFriction(UITB_TRACKBALL *pTB, MLong lDeceleration);
MRESULT UITB_SetClip(UITB_TRACKBALL *pTB, MLong lSnap, MLong lStep);
MRESULT UITB_SetMode(UITB_TRACKBALL *pTB, MLong lMode);
// Locus 1, 2 or 3 (else 2); locus 3 also takes the deceleration from plParam[0] and a speed
// scale from plParam[1], read as a float.
MRESULT UITB_SetLocus(UITB_TRACKBALL *pTB, MLong lLocus, const MLong *plParam);
// 2 unless outer min <= inner min <= inner max <= outer max.
MRESULT UITB_SetLimit(UITB_TRACKBALL *pTB, MLong lOuterMin, MLong lOuterMax, MLong lInnerMin,
                      MLong lInnerMax);
MRESULT UITB_SetPos(UITB_TRACKBALL *pTB, MLong lPos);

MRESULT UITB_Stop(UITB_TRACKBALL *pTB);
MRESULT UITB_DragBegin(UITB_TRACKBALL *pTB);
MRESULT UITB_Drag(UITB_TRACKBALL *pTB, MLong lCoord);
MRESULT UITB_DragEnd(UITB_TRACKBALL *pTB);
MRESULT UITB_Flick(UITB_TRACKBALL *pTB, MLong lSpeed);
MRESULT UITB_TouchDrop(UITB_TRACKBALL *pTB, MLong lSpeed);
MRESULT UITB_SlowStop(UITB_TRACKBALL *pTB);
MRESULT UITB_Auto(UITB_TRACKBALL *pTB);
// 5 while dragging. With a duration (ms, above 0) the distance is covered in that time,
// otherwise at once.
MRESULT UITB_Offset(UITB_TRACKBALL *pTB, MLong lDistance, MLong lDuration);
MRESULT UITB_UniformOffset(UITB_TRACKBALL *pTB, MLong lDistance, MLong lSpeed);
MRESULT UITB_Uniform(UITB_TRACKBALL *pTB, MLong lSpeed);
MRESULT UITB_DoStep(UITB_TRACKBALL *pTB);
// 1 when the move from lOld to lNew crossed a step boundary, else 0.
MBool UITB_SpanClipIdx(UITB_TRACKBALL *pTB, MLong lOld, MLong lNew, MLong *plIndex, MLong *plSpan);

QV_END_DECLS

#endif
