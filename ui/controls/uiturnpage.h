// The turn-page control (class 0x7FFFE012, a panel): a page of the 3D engine that the user turns
// like a book page. A drag or flip seeks the page's turn animation between flat (0) and turned
// (the end) and bends the page with the engine's bend deformer by the finger's vertical movement;
// on release the page plays on to the end or back to 0.
#ifndef QVUI_UI_CONTROLS_UITURNPAGE_H
#define QVUI_UI_CONTROLS_UITURNPAGE_H

#include "qvui/qvae.h"
#include "ui/controls/uictrl_frame.h"

#define UICTRL_CLASS_TURNPAGE 0x7FFFE012u

// Class messages.
#define UITP_MSG_BIND_TEXTURE 0x20F0u  // p2: {front, back} texture keys
#define UITP_MSG_TURN_ON 0x20F1u       // p1: 0 starts from the flat page
#define UITP_MSG_TURN_OFF 0x20F2u      // p1: 0 starts from the turned page
#define UITP_MSG_HIDE 0x20F3u          // p2: the visibility value
#define UITP_MSG_SET_RECT 0x20F4u      // p2: a rectangle
#define UITP_MSG_SET_TRIGGER_MODE 0x20F5u
#define UITP_MSG_FLIP_START 0x20F6u  // p1: flip mode, p2: point
#define UITP_MSG_FLIP_RELEASE 0x20F7u
#define UITP_MSG_FLIP_MOVE 0x20F8u           // p2: point
#define UITP_MSG_GET_FLIP_MATRIX 0x20F9u     // p2: nine floats
#define UITP_MSG_OFFSET_FLIP_MATRIX 0x20FAu  // p2: nine floats
#define UITP_MSG_GET_FLIP_RECT 0x20FBu       // p2: a rectangle
#define UITP_MSG_FLIP_CANCEL 0x20FCu
#define UITP_MSG_COMPANION 0x20FDu  // p1: widget, p2: animation ID

// Notifications.
#define UITP_NTF_FORWARD_END 0xA090u
#define UITP_NTF_BACK_END 0xA091u
#define UITP_NTF_FORWARD_BEGIN 0xA092u
#define UITP_NTF_BACK_BEGIN 0xA093u

// The page animation's ID with the notification manager.
#define UITP_ANIM_ID 999
// Turn positions.
#define UITP_END 2000.0f
#define UITP_THRESHOLD_LANDSCAPE 1200.0f
#define UITP_THRESHOLD_PORTRAIT 800.0f
#define UITP_CURL_LIMIT 22.0f

// Engine properties the control sets and reads.
#define UITP_OBJPROP_VISIBILITY 0x1009u
#define UITP_OBJPROP_RECT 0x100Bu
#define UITP_OBJPROP_TRANSFORM 0x102Du
#define UITP_OBJPROP_OFFSET_SCALE 0x102Eu
#define UITP_OBJPROP_USE_TYPE 0x103Du
#define UITP_OBJPROP_TOUCHED 0x104Bu
#define UITP_OBJPROP_PIXEL_OFFSET 0x2001u
#define UITP_ANIMPROP_PLAY_TIME 0x1043u
#define UITP_ANIMPROP_SPEED 0x104Au
#define UITP_BENDPROP_CURL 0x200Au
#define UITP_BEND_ID 1

// One side of the page: the texture bound to the page object's slot.
typedef struct _tag_UITP_PAGE {
  QVAE_TextureKey texture;
  QVAE_Object object;
  MInt32 slot;
} UITP_PAGE;

typedef struct _tag_UITP_COMPANION {
  MInt32 on;
  MHandle widget;
  MDWord animId;
  MDWord length;
  MFloat time;
  MFloat ratio;
} UITP_COMPANION;

typedef struct _tag_UITP_TURNPAGE {
  MHandle hApp;
  QVAE_Object object;
  QVAE_Animation anim;
  MHandle engine;
  MInt32 resource;
  MInt32 tracking, idle, dragMode, landscape;
  MInt32 visibility;
  MInt32 target;   // 0 none, 1 forward, 2 back
  MInt32 flipDir;  // 0 none, 1 x increased, 2 x decreased
  MFloat position;
  MInt32 verticalStep;
  MFloat curl;
  MFloat end;
  MFloat dragFactor[2];
  MInt32 triggerMode;
  MInt32 flipMode;
  MInt32 startX, startY, lastX, lastY, curX, curY;
  UITP_PAGE pages[2];
  QVAE_TextureKey pending[2];
  UITP_COMPANION companion;
  MInt32 registered;  // the animation is known to the notification manager
} UITP_TURNPAGE;

#ifdef __cplusplus
extern "C" {
#endif

MRESULT UITP_CreateComponent(MHandle hQvcm, MVoid **object);
const UIEventMapEntry *UI_TurnpageGetEventEntry(MInt32 index);
MInt32 UI_TurnpageGetEventEntryCount(void);
MRESULT UI_TurnpageOnEvent(MHandle tp, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
MRESULT UITP_DispatchMessage(MHandle tp, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
// The control's own fields (null for null).
UITP_TURNPAGE *UITP_Fields(MHandle tp);

#ifdef __cplusplus
}
#endif

#endif
