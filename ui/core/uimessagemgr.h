// The message manager: the application's message hub. It turns the host's touches into gestures
// and delivers them at once to the widget that holds the capture; it queues posted messages,
// events and UI update requests in pooled nodes and delivers them from the message task, which
// the task runner runs first in every frame.
//
// Widgets can be destroyed by any handler a delivery reaches. The manager therefore keeps a list
// of watches: stack records naming the widgets a delivery still has to reach. A widget that goes
// (UIMSG_RemoveMsgsByTarget, called by the widget's Destroy) is cleared from every watch, so no
// delivery touches it afterwards.
#ifndef QVUI_UI_CORE_UIMESSAGEMGR_H
#define QVUI_UI_CORE_UIMESSAGEMGR_H

#include "qvui/qvui.h"
#include "ui/core/ui_message.h"

// Nodes per pool block.
#define UIMSG_NODES_PER_BLOCK 10
// Bytes of the text buffer (255 characters and the terminator).
#define UIMSG_TEXT_SIZE 256
// Flags.
#define UIMSG_FLAG_EVENT_PENDING 0x1u
#define UIMSG_FLAG_TEXT_PENDING 0x2u
// Widgets a chain delivery (route 0) reaches: the captured widget and its nearest ancestors.
#define UIMSG_CHAIN_DEPTH 20
// Records a queue delivers in one task run beyond those queued when the run began, so that a
// receiver that keeps posting cannot hold the frame.
#define UIMSG_RUN_ALLOWANCE 256u

// A queue node: the next node, a word that chains pool blocks (first node of a block), the record.
typedef struct _tag_UIMSG_Node {
  struct _tag_UIMSG_Node *next;
  struct _tag_UIMSG_Node *nextBlock;
  UIMSG_Message rec;
} UIMSG_Node;

typedef struct _tag_UIMSG_Pool {
  MHandle memContext;  // the application
  UIMSG_Node *freeList;
  UIMSG_Node *blocks;  // first nodes of the blocks, chained through nextBlock
} UIMSG_Pool;

typedef struct _tag_UIMSG_Queue {
  UIMSG_Node *head;
  UIMSG_Node *tail;
  UIMSG_Pool *pool;
  MDWord count;
} UIMSG_Queue;

// A delivery's weak references: slots that a widget's destruction clears.
typedef struct _tag_UIMSG_Watch {
  MHandle *slots;
  MInt32 count;
  struct _tag_UIMSG_Watch *next;
} UIMSG_Watch;

struct _tag_UITG_GESTURE;

typedef struct _tag_UIMessageManager {
  UIMSG_Queue update;  // update and refresh requests; events moved here by the task
  UIMSG_Queue posted;  // messages posted by widgets and the host
  UIMSG_Queue events;  // event records (UIMSG_ID_EVENT)
  UIMSG_Pool pool;
  MDWord flags;
  MHandle painter;
  MHandle panelMgr;
  struct _tag_UITG_GESTURE *gesture;
  MHandle app;
  MInt32 canIdle;
  MChar text[UIMSG_TEXT_SIZE];
  MInt32 route;
  MInt32 match;
  // Beyond the fields of the record: the watches, the depth of widget deliveries in progress,
  // and a panel whose unload an event rule asked for, run when the deliveries have returned.
  UIMSG_Watch *watches;
  MInt32 depth;
  MHandle pendingUnload;
  // A gesture that bubbles from an effectively enabled widget meets only enabled ancestors: the
  // bubbling names the widget it knows to be enabled, so that its message procedure need not
  // walk the ancestors again. The epoch counts enable changes, which void what was known.
  MHandle knownEnabled;
  MDWord enableEpoch;
  // 1 while the recogniser has a gesture under way or waiting for a later tick (a single tap
  // waits out its delay after the finger has gone): the frame loop must go on ticking.
  MInt32 gestureWait;
} UIMessageManager;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UIMSG_Node) == 40, "a queue node is ten words");
static_assert(sizeof(UIMSG_Node) * UIMSG_NODES_PER_BLOCK == 400, "a pool block is 400 bytes");
#endif

// Life and settings. Create takes the address of the application.
MRESULT UIMSG_Create(MHandle *app, UIMessageManager **manager);
MVoid UIMSG_Destroy(UIMessageManager *manager);
MRESULT UIMSG_SetPainter(UIMessageManager *manager, MHandle painter);
MRESULT UIMSG_SetPanelMgr(UIMessageManager *manager, MHandle panelMgr);
MRESULT UIMSG_SetRoute(UIMessageManager *manager, MInt32 route);
MRESULT UIMSG_SetMatch(UIMessageManager *manager, MInt32 match);
MInt32 UIMSG_GetRoute(UIMessageManager *manager);  // -1 for null
MInt32 UIMSG_GetMatch(UIMessageManager *manager);
struct _tag_UITG_GESTURE *UIMSG_GetTouchGesture(UIMessageManager *manager);
MRESULT UIMSG_SetGestureinfo(UIMessageManager *manager, const QVUI_GestureInfo *info);
// 1 when no touch is in progress and no gesture is pending; 1 for null.
MBool UIMSG_CanIdle(UIMessageManager *manager);

// Input and queues.
MRESULT UIMSG_InjectMessage(UIMessageManager *manager, MDWord msgId, QVUI_MsgParam p1,
                            QVUI_MsgParam p2);
MRESULT UIMSG_PostMessage(UIMessageManager *manager, MHandle target, MDWord msgId,
                          QVUI_MsgParam wParam, QVUI_MsgParam lParam);
MRESULT UIMSG_PostEvent(UIMessageManager *manager, MHandle target, MHandle sender, MDWord ignored,
                        const MVoid *data, MDWord size);
MRESULT UIMSG_UpdateUI(UIMessageManager *manager);
MRESULT UIMSG_RefreshUI(UIMessageManager *manager);
// Drops every record addressed to the widget or sent by it, and clears it from every watch and
// from a pending unload: called when the widget goes.
MRESULT UIMSG_RemoveMsgsByTarget(UIMessageManager *manager, MHandle widget);
MRESULT UIMSG_Reset(UIMessageManager *manager);
MRESULT UIMSG_SendMessage(UIMessageManager *manager, MHandle widget, MDWord msgId,
                          QVUI_MsgParam wParam, QVUI_MsgParam lParam);

// Delivery.
MBool UIMSG_IfSendToParent(UIMessageManager *manager, MDWord msgId);
MBool UIMSG_TranslateMessage(UIMessageManager *manager, UIMSG_Message *msg);
MBool UIMSG_GetMessage(UIMessageManager *manager, UIMSG_Message *msg);
MBool UIMSG_DispatchMessage(UIMessageManager *manager, UIMSG_Message *msg);
MRESULT UIMSG_MsgTaskRun(UIMessageManager *manager);

// Watches (all null-safe). A watch lives on the caller's stack between push and pop.
MVoid UIMSG_PushWatch(UIMessageManager *manager, UIMSG_Watch *watch, MHandle *slots, MInt32 count);
MVoid UIMSG_PopWatch(UIMessageManager *manager, UIMSG_Watch *watch);
// A delivery to widgets begins and ends; when the outermost one ends, a pending unload runs.
MVoid UIMSG_EnterDelivery(UIMessageManager *manager);
MVoid UIMSG_LeaveDelivery(UIMessageManager *manager);
// Asks for the panel to be unloaded once the deliveries in progress have returned.
MRESULT UIMSG_DeferUnloadPanel(UIMessageManager *manager, MHandle panel);

#ifdef __cplusplus
// Watches slots for the lifetime of the object.
class UIMSG_WatchGuard {
 public:
  UIMSG_WatchGuard(UIMessageManager *m, MHandle *slots, MInt32 count) : m_(m) {
    UIMSG_PushWatch(m, &w_, slots, count);
  }
  ~UIMSG_WatchGuard() { UIMSG_PopWatch(m_, &w_); }
  UIMSG_WatchGuard(const UIMSG_WatchGuard &) = delete;
  UIMSG_WatchGuard &operator=(const UIMSG_WatchGuard &) = delete;

 private:
  UIMessageManager *m_;
  UIMSG_Watch w_;
};

// A delivery to widgets for the lifetime of the object.
class UIMSG_DeliveryGuard {
 public:
  explicit UIMSG_DeliveryGuard(UIMessageManager *m) : m_(m) { UIMSG_EnterDelivery(m); }
  ~UIMSG_DeliveryGuard() { UIMSG_LeaveDelivery(m_); }
  UIMSG_DeliveryGuard(const UIMSG_DeliveryGuard &) = delete;
  UIMSG_DeliveryGuard &operator=(const UIMSG_DeliveryGuard &) = delete;

 private:
  UIMessageManager *m_;
};
#endif

#endif
