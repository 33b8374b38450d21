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
// The range of gestures: a widget that is not effectively enabled ignores all of it.
#define UIMSG_ID_GESTURE_FIRST 0x1300u
#define UIMSG_ID_GESTURE_LAST 0x131Fu

// Framework messages.
#define UIMSG_ID_UPDATE_UI 0x0100u         // queued for the application
#define UIMSG_ID_REFRESH_UI 0x0101u        // queued for the application
#define UIMSG_ID_ERASE_BACKGROUND 0x0102u  // wParam a rectangle
#define UIMSG_ID_PRE_DESTROY 0x0103u       // posted down the tree
#define UIMSG_ID_RUN_EVENTS 0x0104u        // prepare every pending event
#define UIMSG_ID_END_COMMIT 0x0105u        // prepare and flush the pending events
#define UIMSG_ID_RESET 0x0106u             // to the poster of each event dropped by a reset
#define UIMSG_ID_EVENT_HANDLED 0x0107u     // lParam an allocated UIWT_EventHandledRecord
#define UIMSG_ID_RESTORE_UI 0x0109u        // wParam the widget that takes this one's state
#define UIMSG_ID_OPENGL_MODE 0x010Au      // wParam a loaded panel's OpenGL mode; to the application
#define UIMSG_ID_EVENT 0x010Bu            // wParam the event data, lParam its size
#define UIMSG_ID_ATTACH_SCROLL 0x010Cu    // wParam a scroll view's widget ID, lParam 1 or 0
#define UIMSG_ID_SET_ELEM_OFFSET 0x010Du  // wParam an element index, lParam an offset {dx, dy}

// Widget messages.
#define UIMSG_ID_INIT 0x1000u
#define UIMSG_ID_DESTROY 0x1001u
#define UIMSG_ID_CREATE_CHILD 0x1002u  // wParam the parent, lParam the child's create record
#define UIMSG_ID_SET_FOCUS 0x1004u
#define UIMSG_ID_KILL_FOCUS 0x1005u
#define UIMSG_ID_CAPTURE 0x1006u
#define UIMSG_ID_CAPTURE_LOST 0x1007u  // wParam 0 or the losing widget, lParam the new holder
#define UIMSG_ID_PANEL_ACTIVE 0x100Du  // wParam 1 activated, 0 deactivated
#define UIMSG_ID_COMMAND 0x100Eu
#define UIMSG_ID_TEXT 0x100Fu        // wParam the text
#define UIMSG_ID_ANIM_STATE 0x1010u  // wParam UIMSG_ANIM_STEP, an engine code, ...
#define UIMSG_ID_TRACK_GOTO_INDEX 0x1011u
#define UIMSG_ID_TRACK_IS_STATIC 0x1012u
#define UIMSG_ID_TRACK_SLOW_STOP 0x1013u
#define UIMSG_ID_TRACK_STOP 0x1014u
#define UIMSG_ID_TRACK_AUTO 0x1015u
#define UIMSG_ID_TRACK_SET_LIMIT 0x1016u
#define UIMSG_ID_TRACK_GET_POS 0x1017u
#define UIMSG_ID_TRACK_MOVE 0x1018u
#define UIMSG_ID_TRACK_SET_POS 0x1019u
#define UIMSG_ID_TRACK_SET_MODE 0x101Au
#define UIMSG_ID_TRACK_SET_LOCUS 0x101Bu
#define UIMSG_ID_FETCH_ELEM_RECT 0x1020u  // wParam an element ID, lParam the out rectangle
#define UIMSG_ID_SET_FONT 0x1021u         // wParam an element ID, lParam the font
#define UIMSG_ID_SET_DRAW_ORDER 0x1040u   // wParam an element ID or 0, lParam the order
#define UIMSG_ID_MOVE_TOP 0x1041u         // wParam an element ID or 0, lParam the out order
#define UIMSG_ID_GET_ANIM_MATRIX 0x1050u
#define UIMSG_ID_GEOMETRY_CHANGED 0x1060u

// wParam of UIMSG_ID_ANIM_STATE: the per-frame step, and the engine's codes that widgets handle.
#define UIMSG_ANIM_STEP 5
#define UIMSG_ANIM_REACHED_END 0x10001
#define UIMSG_ANIM_RESUMED 0x10006

// Host key input.
#define UIMSG_ID_KEY_DOWN 0x1108u
#define UIMSG_ID_KEY_UP 0x1109u

// Requests of the control classes that the core sends or handles.
#define UIMSG_ID_CTRL_GET_LENGTH 0x2010u
#define UIMSG_ID_CTRL_SET_RANGE 0x2012u
#define UIMSG_ID_LAYOUT_OFFSET 0x2043u
#define UIMSG_ID_LAYOUT_UNIFORM 0x2044u
#define UIMSG_ID_LAYOUT_STOP 0x2045u
// A trackball crossed a clip step (posted to the owner widget by its conjoin).
#define UIMSG_ID_CLIP_STEP 0xB005u

// A handler's answer that stops a chain delivery (route 0) before the widgets below it.
#define UIMSG_RESULT_BREAK 0x80020003u

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIMSG_Message) == 32, "the message record is eight words");
static_assert(sizeof(QVUI_GestureInfo) == 20, "the gesture settings are five words");
#endif

#endif
