// Trackball receiver: what a trackball's position drives. A conjoin's bind item owns one; every
// frame the conjoin hands it the new position (SetValue), lets it act (DoStep, PostDoStep) and,
// at the begin and end of a touch motion, has it tell its owner widget. Four kinds: an animation
// binding sought to the time the position maps to, a layout scrolled along its variable side, a
// light layout left to its owner, and a widget offset by the change of position.
#ifndef QVUI_UI_CONTROLS_UITBR_RECEIVER_H
#define QVUI_UI_CONTROLS_UITBR_RECEIVER_H

#include <stdint.h>

#include "qvui/qvtypes.h"

// Receiver types.
#define UITBR_TYPE_ANIMBIND 1
#define UITBR_TYPE_LAYOUT 2
#define UITBR_TYPE_LIGHT_LAYOUT 3
#define UITBR_TYPE_WIDGET 4
// The widget receiver's ID that moves along x; every other ID moves along y.
#define UITBR_WIDGET_AXIS_X 1

// Messages to the owner widget (param 1 is 0).
#define UITBR_MSG_PHASE 0xB000u        // param 2: {new phase, old phase, animation ID}
#define UITBR_MSG_STOP 0xB002u         // param 2: 0, or {phase, 0, animation ID} for type 1
#define UITBR_MSG_BEGIN 0xB003u        // param 2: (y << 16) | (x & 0xFFFF)
#define UITBR_MSG_PLAIN_PHASE 0xB008u  // param 2: {new index, old index, animation ID}

typedef struct _tag_UITBR_PARAM {
  MHandle hOwner;  // the widget that receives the messages
  MInt32 lType;    // UITBR_TYPE_...
  intptr_t lID;    // chosen by the binder (a layout's address for views)
  MHandle hTarget;
} UITBR_PARAM;

typedef struct _tag_UITBR_RECEIVER UITBR_RECEIVER;

// The six slots, in this order; an empty slot is skipped.
typedef struct _tag_UITBR_SLOTS {
  MRESULT (*SetValue)(UITBR_RECEIVER *r, MInt32 position);
  MRESULT (*DoStep)(UITBR_RECEIVER *r);
  MVoid (*Destroy)(UITBR_RECEIVER *r);
  MRESULT (*PostDoStep)(UITBR_RECEIVER *r);
  MRESULT (*SendStop)(UITBR_RECEIVER *r);
  MRESULT (*SendBegin)(UITBR_RECEIVER *r, MInt32 x, MInt32 y);
} UITBR_SLOTS;

struct _tag_UITBR_RECEIVER {
  MHandle hApp;
  MInt32 lType;
  intptr_t lID;
  MHandle hTarget;
  MHandle hOwner;
  MInt32 lPhaseIndex;       // type 1: the nearest phase before the last SetValue
  MInt32 lPlainPhaseIndex;  // type 1: the plain phase before the last SetValue
  MInt32 lLastValue;        // type 4
  UITBR_SLOTS slots;
};

QV_BEGIN_DECLS

// 0; 2 for a null argument; 3 for an unknown type; 4 when memory is short.
MRESULT UITBR_Create(const UITBR_PARAM *param, UITBR_RECEIVER **receiver);
// Runs the Destroy slot (the receiver's target goes with it), frees the record; null is ignored.
MVoid UITBR_Destroy(UITBR_RECEIVER *r);
// Frees the record alone, leaving the target to whoever made it.
MVoid UITBR_Release(UITBR_RECEIVER *r);
MRESULT UITBR_SetValue(UITBR_RECEIVER *r, MInt32 position);  // 0 for an empty slot
MRESULT UITBR_DoStep(UITBR_RECEIVER *r);                     // 2 for an empty slot
MRESULT UITBR_PostDoStep(UITBR_RECEIVER *r);
MRESULT UITBR_SendStopMsg(UITBR_RECEIVER *r);
MRESULT UITBR_SendBeginMsg(UITBR_RECEIVER *r, MInt32 x, MInt32 y);
intptr_t UITBR_GetID(const UITBR_RECEIVER *r);  // 0 for null
MInt32 UITBR_GetType(const UITBR_RECEIVER *r);  // 2 for null
MHandle UITBR_GetRecvHandle(const UITBR_RECEIVER *r);

QV_END_DECLS

#endif
