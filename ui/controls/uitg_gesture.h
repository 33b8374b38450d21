// Touch gesture recogniser: turns the host's pointer records and the message task's clock ticks
// into gesture records (touch down, tap, double touch, single tap, touch tap, long press and its
// release, drag begin, drag, flick, drop, cancel), rewriting each record in place.
#ifndef QVUI_UI_CONTROLS_UITG_GESTURE_H
#define QVUI_UI_CONTROLS_UITG_GESTURE_H

#include "qvui/qvtypes.h"
#include "ui/core/ui_message.h"

typedef struct _tag_UITG_GESTURE UITG_GESTURE;

// Defaults of the settings.
#define UITG_DEFAULT_FLICK_INTERVAL 100
#define UITG_DEFAULT_DOUBLE_TOUCH_RADIUS 25
#define UITG_DEFAULT_DRAG_RADIUS 20
#define UITG_DEFAULT_SPEED_COEFFICIENT 1

// Drag directions.
#define UITG_DIRECTION_NONE 0
#define UITG_DIRECTION_INCREASING 1
#define UITG_DIRECTION_DECREASING 2

QV_BEGIN_DECLS

// Creates a recogniser owned by *phApp's allocator (a null phApp means the heap). 0; 2 for a
// null out pointer; 4 when memory is short.
MRESULT UITG_Create(MHandle *phApp, UITG_GESTURE **ppGesture);
MRESULT UITG_Destroy(UITG_GESTURE *pGesture);
// Applies the masked fields; a speed coefficient below 1 refuses the whole call with 2.
MRESULT UITG_SetGestureinfo(UITG_GESTURE *pGesture, const QVUI_GestureInfo *pInfo);
// Arms the long-press check of the next tick while a press is held; returns the flag.
MBool UITG_NeedCheckLongPress(UITG_GESTURE *pGesture);
// Rewrites the record; 1 when it is to be dispatched, 0 when dropped.
MBool UITG_TranslateMouseMsg(UITG_GESTURE *pGesture, UIMSG_Message *pMsg);
// 1 when no gesture is under way or waits for a later tick (no finger down, no single tap
// waiting out its delay), so that ticks until the next input would produce nothing; 1 for null.
MBool UITG_NothingPending(const UITG_GESTURE *pGesture);
// Either out pointer may be null.
MRESULT UITG_GetDragDirection(UITG_GESTURE *pGesture, MLong *plHorizontal, MLong *plVertical);

QV_END_DECLS

#endif
