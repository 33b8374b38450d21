// The message record that the message manager queues and the gesture recogniser rewrites, the
// gesture settings the host gives, and the IDs of the host's touch input and of the gestures.
//
// wParam and lParam may carry pointers and handles, so they are pointer-sized in memory; the
// record is eight 32-bit words on 32-bit targets.
#ifndef QVUI_UI_CORE_UI_MESSAGE_H
#define QVUI_UI_CORE_UI_MESSAGE_H

#include "qvui/qvtypes.h"

typedef struct _tag_UIMSG_Message {
  MHandle hTarget;  // target widget; 0: the application's message procedure
  MHandle hSender;  // the posting widget of an event; 0 for other records
  MDWord dwMsgID;   // message ID
  intptr_t wParam;  // param 1
  intptr_t lParam;  // param 2
  MDWord dwTime;    // time stamp in milliseconds
  MLong x;          // touch point of a touch record, tap point of a timed single tap
  MLong y;
} UIMSG_Message;

// Gesture settings: each field applies only when its bit is set in the mask.
typedef struct _tag_QVUI_GestureInfo {
  MLong lMask;
  MLong lFlickInterval;      // milliseconds
  MLong lDoubleTouchRadius;  // UI units
  MLong lDragRadius;         // UI units
  MLong lSpeedCoefficient;   // milliseconds per unit, above 0
} QVUI_GestureInfo;

#define QVUI_GESTURE_MASK_FLICK_INTERVAL 0x1
#define QVUI_GESTURE_MASK_DOUBLE_TOUCH_RADIUS 0x2
#define QVUI_GESTURE_MASK_DRAG_RADIUS 0x4
#define QVUI_GESTURE_MASK_SPEED_COEFFICIENT 0x8

// Timed check of the message task: an empty record.
#define UIMSG_ID_NONE 0x0000u
// Press held: sent while the finger rests (lParam the packed down point).
#define UIMSG_ID_TOUCH_TAP 0x0114u

// Host touch input (x and y in UI units, lParam the packed point).
#define UIMSG_ID_HOST_TOUCH_DOWN 0x110Au
#define UIMSG_ID_HOST_TOUCH_MOVE 0x110Bu
#define UIMSG_ID_HOST_TOUCH_UP 0x110Cu
#define UIMSG_ID_HOST_TOUCH_CANCEL 0x110Fu

// Gestures. Points and speeds are packed as (y << 16) | (x & 0xFFFF), each half signed 16-bit.
#define UIMSG_ID_GESTURE_TOUCH_DOWN 0x1300u
#define UIMSG_ID_GESTURE_RELEASE 0x1301u
#define UIMSG_ID_GESTURE_DOUBLE_TOUCH 0x1302u
#define UIMSG_ID_GESTURE_LONG_PRESS 0x1303u
#define UIMSG_ID_GESTURE_LONG_PRESS_RELEASE 0x1304u
#define UIMSG_ID_GESTURE_DRAG_BEGIN 0x1305u
#define UIMSG_ID_GESTURE_DRAG 0x1306u
#define UIMSG_ID_GESTURE_FLICK 0x1307u
#define UIMSG_ID_GESTURE_DROP 0x1308u
#define UIMSG_ID_GESTURE_SINGLE_TAP 0x1309u
#define UIMSG_ID_GESTURE_CANCEL 0x131Fu

#endif
