// Trackball conjoin: ties a widget's touch gestures to its trackballs. It holds bind items, each
// coupling one trackball to one receiver along one axis; gestures fan out to the active items
// with the coordinate or speed of their axis, and once per frame every trackball is stepped and
// its receiver given the new position. While any of its trackballs moves the conjoin stands in
// the application's list of active conjoins, so the main loop does not report idle.
//
// Walks over the items survive a receiver's message handler that destroys items, or the whole
// conjoin: removal is deferred until the outermost walk returns.
#ifndef QVUI_UI_CONTROLS_UITBC_CONJOIN_H
#define QVUI_UI_CONTROLS_UITBC_CONJOIN_H

#include <stdint.h>

#include "platform/dmli.h"
#include "qvui/qvtypes.h"
#include "ui/controls/uitb_trackball.h"
#include "ui/controls/uitbr_receiver.h"
#include "ui/core/ui_calls.h"

// Item states.
#define UITBC_STATE_ACTIVE 1
#define UITBC_STATE_BLOCKED 2
// Step-crossing notices kept by a conjoin for messages not yet delivered.
#define UITBC_NOTICE_RING 64

// The step-crossing notice that message 0xB005 points to.
typedef struct _tag_UITBC_NOTICE {
  MInt32 lStepIndex;
  intptr_t lReceiverID;
  MInt32 lStepSpan;
} UITBC_NOTICE;

typedef struct _tag_UITBC_BINDITEM {
  UITB_TRACKBALL *pTrack;  // first word: the trackball
  UITBR_RECEIVER *pReceiver;
  MInt32 lAxis;   // UITBC_AXIS_X or UITBC_AXIS_Y
  MInt32 lState;  // UITBC_STATE_...
  DMLINode *pNode;
  UITBC_NOTICE notice;  // the last crossing
  MInt32 lRemoved;      // destroyed during a walk; unlinked when the walk ends
} UITBC_BINDITEM;

typedef struct _tag_UITBC_CONJOIN {
  MHandle hApp;
  MHandle hOwner;
  DMLIList *items;         // UITBC_BINDITEM, destroyed with their trackball and receiver
  MInt32 lWalks;           // walks in progress
  MInt32 lRemovals;        // items removed during a walk
  MInt32 lDestroyed;       // destroyed during a walk; freed when the walk ends
  UITBC_NOTICE *pNotices;  // UITBC_NOTICE_RING copies posted with 0xB005, made on first use
  MInt32 lNextNotice;
} UITBC_CONJOIN;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UITBC_BINDPARAM) == 68, "the bind parameter is seventeen words");
static_assert(sizeof(UITBC_NOTICE) == 12, "the step-crossing notice is three words");
#endif

QV_BEGIN_DECLS

// 0; 2 for a null argument; 4 when memory is short.
MRESULT UITBC_Create(MHandle *owner, UITBC_CONJOIN **conjoin);
MVoid UITBC_Destroy(UITBC_CONJOIN *c);
// The new bind, or null for a duplicate (type, ID) or a failure. On failure the receiver target
// stays with the caller.
MHandle UITBC_CreateBind(UITBC_CONJOIN *c, UITBC_BINDPARAM *param);
// 0; 2 for null; 5 for an item that is not this conjoin's.
MRESULT UITBC_DestroyBind(UITBC_CONJOIN *c, MHandle item);
MHandle UITBC_GetBindHandle(UITBC_CONJOIN *c, MInt32 receiverType, intptr_t receiverId);
UITB_TRACKBALL *UITBC_GetTrack(MHandle item);
MInt32 UITBC_GetCount(UITBC_CONJOIN *c);
MRESULT UITBC_Block(UITBC_CONJOIN *c, MHandle item, MInt32 flag);
MRESULT UITBC_SetLimit(UITBC_CONJOIN *c, MHandle item, MInt32 outerMin, MInt32 outerMax,
                       MInt32 innerMin, MInt32 innerMax);

// Per-item forwards to the trackball.
MInt32 UITBC_GetPos(UITBC_CONJOIN *c, MHandle item);    // 0 for a null conjoin
MInt32 UITBC_GetState(UITBC_CONJOIN *c, MHandle item);  // 0 for a null conjoin
MBool UITBC_IsStatic(UITBC_CONJOIN *c, MHandle item);   // 1 for a null conjoin
MInt32 UITBC_GetSpeed(UITBC_CONJOIN *c, MHandle item);  // 0 when null
// The value pair of the item's axis goes to the trackball; 3 for another axis.
MRESULT UITBC_Offset(UITBC_CONJOIN *c, MHandle item, MInt32 xDistance, MInt32 yDistance,
                     MInt32 duration);
MRESULT UITBC_UniformOffset(UITBC_CONJOIN *c, MHandle item, MInt32 xDistance, MInt32 xSpeed,
                            MInt32 yDistance, MInt32 ySpeed);
MRESULT UITBC_Uniform(UITBC_CONJOIN *c, MHandle item, MInt32 xSpeed, MInt32 ySpeed);

// Touch fan-out over the active items in list order.
MRESULT UITBC_DragBegin(UITBC_CONJOIN *c, MInt32 xOffset, MInt32 yOffset);
MRESULT UITBC_Drag(UITBC_CONJOIN *c, MInt32 x, MInt32 y);
MRESULT UITBC_DragEnd(UITBC_CONJOIN *c);
MRESULT UITBC_Flick(UITBC_CONJOIN *c, MInt32 xSpeed, MInt32 ySpeed);
MRESULT UITBC_TouchDrop(UITBC_CONJOIN *c, MInt32 xSpeed, MInt32 ySpeed);
// One frame for every item, blocked ones included; 0; 2 for null.
MRESULT UITBC_DoStep(UITBC_CONJOIN *c);

QV_END_DECLS

#endif
