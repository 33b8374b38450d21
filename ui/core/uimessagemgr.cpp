// The message manager: input injection, the pooled queues, dispatch and the message task.
#include "ui/core/uimessagemgr.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

namespace {

using Manager = UIMessageManager;
using Node = UIMSG_Node;
using Queue = UIMSG_Queue;

// ---- The node pool.

// A node from the free list, refilled with a block of ten when it is empty; null when the block
// cannot be had.
Node *TakeNode(UIMSG_Pool *pool) {
  if (!pool->freeList) {
    Node *block = (Node *)UTIL_MMemAlloc(pool->memContext, sizeof(Node) * UIMSG_NODES_PER_BLOCK);
    if (!block) return MNull;
    memset(block, 0, sizeof(Node) * UIMSG_NODES_PER_BLOCK);
    block[0].nextBlock = pool->blocks;
    pool->blocks = block;
    for (int i = 0; i < UIMSG_NODES_PER_BLOCK; i++) {
      block[i].next = pool->freeList;
      pool->freeList = &block[i];
    }
  }
  Node *n = pool->freeList;
  pool->freeList = n->next;
  n->next = MNull;
  return n;
}

MVoid GiveNode(UIMSG_Pool *pool, Node *n) {
  memset(&n->rec, 0, sizeof(n->rec));
  n->next = pool->freeList;
  pool->freeList = n;
}

MVoid FreeBlocks(UIMSG_Pool *pool) {
  Node *b = pool->blocks;
  while (b) {
    Node *next = b->nextBlock;
    UTIL_MMemFree(pool->memContext, b);
    b = next;
  }
  pool->blocks = MNull;
  pool->freeList = MNull;
}

// ---- Queues.

MRESULT Append(Queue *q, const UIMSG_Message &rec) {
  Node *n = TakeNode(q->pool);
  if (!n) return MERR_NO_MEMORY;
  n->rec = rec;
  if (q->tail)
    q->tail->next = n;
  else
    q->head = n;
  q->tail = n;
  q->count++;
  return 0;
}

MRESULT Prepend(Queue *q, const UIMSG_Message &rec) {
  Node *n = TakeNode(q->pool);
  if (!n) return MERR_NO_MEMORY;
  n->rec = rec;
  n->next = q->head;
  q->head = n;
  if (!q->tail) q->tail = n;
  q->count++;
  return 0;
}

// Takes the head record off; false when the queue is empty.
bool PopHead(Queue *q, UIMSG_Message *out) {
  Node *n = q->head;
  if (!n) return false;
  q->head = n->next;
  if (!q->head) q->tail = MNull;
  q->count--;
  *out = n->rec;
  GiveNode(q->pool, n);
  return true;
}

MVoid Clear(Queue *q) {
  UIMSG_Message rec;
  while (PopHead(q, &rec)) {
  }
}

// Drops every record whose target or sender is the widget.
MVoid RemoveWidget(Queue *q, MHandle widget) {
  Node *prev = MNull;
  Node *n = q->head;
  while (n) {
    Node *next = n->next;
    if (n->rec.hTarget == widget || n->rec.hSender == widget) {
      if (prev)
        prev->next = next;
      else
        q->head = next;
      if (q->tail == n) q->tail = prev;
      q->count--;
      GiveNode(q->pool, n);
    } else {
      prev = n;
    }
    n = next;
  }
}

UIMSG_Message Record(MHandle target, MHandle sender, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l,
                     MDWord time) {
  UIMSG_Message r;
  memset(&r, 0, sizeof(r));
  r.hTarget = target;
  r.hSender = sender;
  r.dwMsgID = id;
  r.wParam = w;
  r.lParam = l;
  r.dwTime = time;
  return r;
}

// ---- Delivery.

MRESULT AppMsgProc(Manager *m, MDWord id, QVUI_MsgParam w, QVUI_MsgParam l) {
  const UIAPP_Context *a = (const UIAPP_Context *)m->app;
  if (!a || !a->pVTable || !a->pVTable->MsgProc) return MERR_UNSUPPORTED;
  return a->pVTable->MsgProc(m->app, id, w, l);
}

// A queued record to its target (with bubbling) or, without target, to the application.
MVoid Deliver(Manager *m, const UIMSG_Message &rec) {
  if (rec.hTarget)
    UIWT_SendMessage(rec.hTarget, rec.dwMsgID, rec.wParam, rec.lParam);
  else
    AppMsgProc(m, rec.dwMsgID, rec.wParam, rec.lParam);
}

// Delivers the queue's records, including those queued meanwhile, up to a bound.
MVoid Drain(Manager *m, Queue *q) {
  MDWord budget = q->count + UIMSG_RUN_ALLOWANCE;
  UIMSG_Message rec;
  while (budget-- > 0 && PopHead(q, &rec)) Deliver(m, rec);
}

UIPanelManager *Pm(Manager *m) {
  return (UIPanelManager *)m->panelMgr;
}

// The message to a widget as to the capture: with bubbling (route 1), or down the chain of its
// nearest ancestors from the outermost, stopping at a widget that answers UIMSG_RESULT_BREAK.
MVoid DeliverTo(Manager *m, MHandle widget, const UIMSG_Message &rec) {
  if (m->route != 0) {
    UIWT_SendMessage(widget, rec.dwMsgID, rec.wParam, rec.lParam);
    return;
  }
  MHandle chain[UIMSG_CHAIN_DEPTH];
  MInt32 n = 0;
  for (MHandle w = widget; w && n < UIMSG_CHAIN_DEPTH; w = UIWT_Block(w)->hParent) chain[n++] = w;
  UIMSG_WatchGuard watch(m, chain, n);
  for (MInt32 i = n - 1; i >= 0; i--) {
    if (!chain[i]) continue;  // gone meanwhile
    if (UIWT_SendMessage(chain[i], rec.dwMsgID, rec.wParam, rec.lParam) == UIMSG_RESULT_BREAK)
      break;
  }
}

// Delivers to the capture holder of the active panel; false when there is none.
bool ToCapture(Manager *m, const UIMSG_Message &rec) {
  MHandle captured = UIPMGR_GetCapturedPanel(Pm(m));
  if (!captured) return false;
  DeliverTo(m, captured, rec);
  return true;
}

MVoid EndTouch(Manager *m) {
  UIPMGR_ReleaseCapture(Pm(m));
  UIAPP_SetTouchActive(m->app, 0);
}

// A touch ends whose capture went meanwhile (released by a widget, or its holder destroyed):
// nobody hears the end, but the touch is over.
MBool NoCaptureAtTheEnd(Manager *m) {
  UIAPP_SetTouchActive(m->app, 0);
  return MFALSE;
}

MBool TouchDown(Manager *m, UIMSG_Message *rec) {
  if (UIPMGR_OnTouchDown(Pm(m), rec->x, rec->y) != 0) return MFALSE;
  if (!UIPMGR_GetCapturedPanel(Pm(m))) return MFALSE;
  UIAPP_SetTouchActive(m->app, 1);
  return ToCapture(m, *rec) ? MTRUE : MFALSE;
}

// The pending events, in queue order, to their targets' PrepareEvent slots. A slot may destroy
// widgets and with them queued records, so each record is marked (its x word, 0 in queued
// records) before its call, and the walk goes on from the head past the marked ones.
MVoid PrepareEvents(Manager *m) {
  for (MDWord budget = m->events.count + UIMSG_RUN_ALLOWANCE; budget > 0; budget--) {
    Node *n = m->events.head;
    while (n && n->rec.x) n = n->next;
    if (!n) break;
    n->rec.x = 1;
    const UIMSG_Message rec = n->rec;
    if (!rec.hTarget) continue;
    UIWidgetBlock *b = UIWT_Block(rec.hTarget);
    if (b->vt.PrepareEvent)
      b->vt.PrepareEvent(rec.hTarget, rec.dwMsgID, (const UIEventRule *)rec.wParam, m->painter);
  }
  for (Node *n = m->events.head; n; n = n->next) n->rec.x = 0;
}

// Asks the recogniser whether a gesture is under way or waits for a later tick. Host input may
// start or end one, and a pending gesture's tick may end it; a tick while nothing is pending
// changes nothing, so the idle frame does not ask.
__attribute__((noinline)) MVoid AskGesture(Manager *m) {
  const auto nothing = g_UIControlCalls.UITG_NothingPending;
  m->gestureWait = m->gesture && nothing && !nothing(m->gesture) ? 1 : 0;
}

// The queue stages of the message task: the posted records, then the events moved behind the
// update requests, then those. Out of line, so that an idle task needs no room for a record.
__attribute__((noinline)) MVoid RunQueues(Manager *m) {
  if (m->posted.head) Drain(m, &m->posted);
  UIMSG_Message rec;
  while (PopHead(&m->events, &rec)) Append(&m->update, rec);
  m->flags &= ~UIMSG_FLAG_EVENT_PENDING;
  if (m->update.head) Drain(m, &m->update);
}

}  // namespace

MRESULT UIMSG_Create(MHandle *app, UIMessageManager **manager) {
  if (!app || !*app || !manager) return MERR_INVALID_PARAM;
  Manager *m = (Manager *)UTIL_MMemAlloc(*app, sizeof(Manager));
  if (!m) return MERR_NO_MEMORY;
  memset(m, 0, sizeof(*m));
  m->app = *app;
  m->route = 1;
  m->match = 0;
  m->canIdle = 1;
  m->pool.memContext = *app;
  m->update.pool = &m->pool;
  m->posted.pool = &m->pool;
  m->events.pool = &m->pool;
  if (g_UIControlCalls.UITG_Create) {
    const MRESULT res = g_UIControlCalls.UITG_Create(app, &m->gesture);
    if (res != 0) {
      UTIL_MMemFree(*app, m);
      return res;
    }
  }
  *manager = m;
  return 0;
}

MVoid UIMSG_Destroy(UIMessageManager *m) {
  if (!m) return;
  if (m->gesture && g_UIControlCalls.UITG_Destroy) g_UIControlCalls.UITG_Destroy(m->gesture);
  m->gesture = MNull;
  FreeBlocks(&m->pool);
  UTIL_MMemFree(m->app, m);
}

MRESULT UIMSG_SetPainter(UIMessageManager *m, MHandle painter) {
  if (!m) return MERR_INVALID_PARAM;
  m->painter = painter;
  return 0;
}

MRESULT UIMSG_SetPanelMgr(UIMessageManager *m, MHandle panelMgr) {
  if (!m) return MERR_INVALID_PARAM;
  m->panelMgr = panelMgr;
  return 0;
}

MRESULT UIMSG_SetRoute(UIMessageManager *m, MInt32 route) {
  if (!m) return MERR_INVALID_PARAM;
  m->route = route;
  return 0;
}

MRESULT UIMSG_SetMatch(UIMessageManager *m, MInt32 match) {
  if (!m) return MERR_INVALID_PARAM;
  m->match = match;
  return 0;
}

MInt32 UIMSG_GetRoute(UIMessageManager *m) {
  return m ? m->route : -1;
}

MInt32 UIMSG_GetMatch(UIMessageManager *m) {
  return m ? m->match : 0;
}

struct _tag_UITG_GESTURE *UIMSG_GetTouchGesture(UIMessageManager *m) {
  return m ? m->gesture : MNull;
}

MRESULT UIMSG_SetGestureinfo(UIMessageManager *m, const QVUI_GestureInfo *info) {
  if (!m) return MERR_INVALID_PARAM;
  if (!g_UIControlCalls.UITG_SetGestureinfo) return MERR_INVALID_PARAM;
  return g_UIControlCalls.UITG_SetGestureinfo(m->gesture, info);
}

MBool UIMSG_CanIdle(UIMessageManager *m) {
  return !m || (m->canIdle && !m->gestureWait) ? MTRUE : MFALSE;
}

MRESULT UIMSG_InjectMessage(UIMessageManager *m, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!m) return MERR_INVALID_PARAM;
  switch (id) {
    case UIMSG_ID_KEY_DOWN:
    case UIMSG_ID_KEY_UP: {
      UIMSG_Message rec = Record(MNull, MNull, id, p1, p2, 0);
      UIMSG_DispatchMessage(m, &rec);
      return 0;
    }
    case UIMSG_ID_HOST_TOUCH_DOWN:
    case UIMSG_ID_HOST_TOUCH_MOVE:
    case UIMSG_ID_HOST_TOUCH_UP:
    case UIMSG_ID_HOST_TOUCH_CANCEL: {
      const MDWord packed = ((MDWord)p1 & 0xFFFFu) | (((MDWord)p2 & 0xFFFFu) << 16);
      UIMSG_Message rec =
          Record(MNull, MNull, id, 0, (QVUI_MsgParam)(MInt32)packed, MGetCurTimeStamp());
      rec.x = (MLong)p1;
      rec.y = (MLong)p2;
      const MBool deliver = UIMSG_TranslateMessage(m, &rec);
      AskGesture(m);
      if (deliver) UIMSG_DispatchMessage(m, &rec);
      if (id == UIMSG_ID_HOST_TOUCH_DOWN) m->canIdle = 0;
      if (id == UIMSG_ID_HOST_TOUCH_UP || id == UIMSG_ID_HOST_TOUCH_CANCEL) m->canIdle = 1;
      return 0;
    }
    case UIMSG_ID_REFRESH_UI:
      return UIMSG_RefreshUI(m);
    case UIMSG_ID_TEXT: {
      const MChar *text = (const MChar *)p1;
      if (!text) return MERR_INVALID_PARAM;
      // Cut to the buffer: the text message carries no length, and a part of the text is what a
      // host typing into a short field expects.
      const size_t len = strnlen(text, UIMSG_TEXT_SIZE - 1);
      memcpy(m->text, text, len);
      m->text[len] = 0;
      m->flags |= UIMSG_FLAG_TEXT_PENDING;
      return 0;
    }
    default:
      return Append(&m->posted, Record(MNull, MNull, id, p1, p2, MGetCurTimeStamp()));
  }
}

MRESULT UIMSG_PostMessage(UIMessageManager *m, MHandle target, MDWord id, QVUI_MsgParam w,
                          QVUI_MsgParam l) {
  if (!m) return MERR_INVALID_PARAM;
  return Append(&m->posted, Record(target, MNull, id, w, l, MGetCurTimeStamp()));
}

MRESULT UIMSG_PostEvent(UIMessageManager *m, MHandle target, MHandle sender, MDWord ignored,
                        const MVoid *data, MDWord size) {
  (void)ignored;
  if (!m) return MERR_INVALID_PARAM;
  m->flags |= UIMSG_FLAG_EVENT_PENDING;
  return Append(&m->events, Record(target, sender, UIMSG_ID_EVENT, (QVUI_MsgParam)data,
                                   (QVUI_MsgParam)size, 0));
}

MRESULT UIMSG_UpdateUI(UIMessageManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  Node *head = m->update.head;
  if (head && head->rec.dwMsgID == UIMSG_ID_UPDATE_UI) return 0;
  if (head && head->rec.dwMsgID == UIMSG_ID_REFRESH_UI) {
    head->rec.dwMsgID = UIMSG_ID_UPDATE_UI;
    return 0;
  }
  return Prepend(&m->update, Record(MNull, MNull, UIMSG_ID_UPDATE_UI, 0, 0, MGetCurTimeStamp()));
}

MRESULT UIMSG_RefreshUI(UIMessageManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  Node *head = m->update.head;
  if (head && (head->rec.dwMsgID == UIMSG_ID_UPDATE_UI || head->rec.dwMsgID == UIMSG_ID_REFRESH_UI))
    return 0;
  return Prepend(&m->update, Record(MNull, MNull, UIMSG_ID_REFRESH_UI, 0, 0, MGetCurTimeStamp()));
}

MRESULT UIMSG_RemoveMsgsByTarget(UIMessageManager *m, MHandle widget) {
  if (!m || !widget) return MERR_INVALID_PARAM;
  RemoveWidget(&m->posted, widget);
  RemoveWidget(&m->events, widget);
  RemoveWidget(&m->update, widget);
  for (UIMSG_Watch *w = m->watches; w; w = w->next)
    for (MInt32 i = 0; i < w->count; i++)
      if (w->slots[i] == widget) w->slots[i] = MNull;
  if (m->pendingUnload == widget) m->pendingUnload = MNull;
  return 0;
}

MRESULT UIMSG_Reset(UIMessageManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  // One record at a time off the head, so that a sender destroyed by an earlier handler has its
  // records removed before they are reached; the events queued meanwhile are not told.
  MDWord budget = m->events.count;
  UIMSG_Message rec;
  while (budget-- > 0 && PopHead(&m->events, &rec))
    if (rec.hSender) UIWT_SendMessage(rec.hSender, UIMSG_ID_RESET, rec.dwMsgID, rec.wParam);
  Clear(&m->events);
  Clear(&m->update);
  m->flags = 0;
  return 0;
}

MRESULT UIMSG_SendMessage(UIMessageManager *m, MHandle widget, MDWord id, QVUI_MsgParam w,
                          QVUI_MsgParam l) {
  if (!m) return MERR_INVALID_PARAM;
  if (!widget) return AppMsgProc(m, id, w, l);
  return UIWT_Block(widget)->vt.MsgProc(widget, id, w, l);
}

MBool UIMSG_IfSendToParent(UIMessageManager *m, MDWord id) {
  if (!m) return MFALSE;
  switch (id) {
    case 0x100Eu:
    case 0xA000u:
    case 0xA001u:
    case 0xA004u:
    case 0xA010u:
    case 0xA020u:
    case 0xA030u:
    case 0xA031u:
    case 0xA032u:
    case 0xA033u:
    case 0xA034u:
    case 0xA070u:
    case 0xA072u:
    case 0xA073u:
    case 0xA080u:
    case 0xA081u:
    case 0xA082u:
    case 0xB000u:
    case 0xB002u:
    case 0xB003u:
      return MTRUE;
    case UIMSG_ID_TOUCH_TAP:
    case UIMSG_ID_GESTURE_SINGLE_TAP:
    case UIMSG_ID_GESTURE_CANCEL:
      return m->route == 1 ? MTRUE : MFALSE;
    default:
      return m->route == 1 && id >= UIMSG_ID_GESTURE_TOUCH_DOWN && id <= UIMSG_ID_GESTURE_DROP
                 ? MTRUE
                 : MFALSE;
  }
}

MBool UIMSG_TranslateMessage(UIMessageManager *m, UIMSG_Message *msg) {
  if (!m || !msg || !m->gesture || !g_UIControlCalls.UITG_TranslateMouseMsg) return MFALSE;
  return g_UIControlCalls.UITG_TranslateMouseMsg(m->gesture, msg) ? MTRUE : MFALSE;
}

MBool UIMSG_GetMessage(UIMessageManager *m, UIMSG_Message *msg) {
  if (!m || !msg) return MFALSE;
  if (m->flags & UIMSG_FLAG_TEXT_PENDING) {
    msg->hTarget = MNull;
    msg->dwMsgID = UIMSG_ID_TEXT;
    msg->wParam = (QVUI_MsgParam)m->text;
    msg->lParam = 0;
    m->flags &= ~UIMSG_FLAG_TEXT_PENDING;
  } else if (m->gesture && g_UIControlCalls.UITG_NeedCheckLongPress) {
    g_UIControlCalls.UITG_NeedCheckLongPress(m->gesture);
  }
  return MTRUE;
}

MBool UIMSG_DispatchMessage(UIMessageManager *m, UIMSG_Message *rec) {
  if (!m || !rec) return MFALSE;
  switch (rec->dwMsgID) {
    case UIMSG_ID_NONE:
    case UIMSG_ID_TEXT:
      return MFALSE;
    case UIMSG_ID_RUN_EVENTS:
      PrepareEvents(m);
      return MTRUE;
    case UIMSG_ID_END_COMMIT: {
      PrepareEvents(m);
      MDWord budget = m->events.count;
      UIMSG_Message ev;
      while (budget-- > 0 && PopHead(&m->events, &ev))
        if (ev.hSender) UIWT_SendMessage(ev.hSender, UIMSG_ID_END_COMMIT, ev.dwMsgID, ev.wParam);
      Clear(&m->events);
      return MTRUE;
    }
    default:
      break;
  }
  if (rec->dwMsgID != UIMSG_ID_KEY_DOWN && rec->dwMsgID != UIMSG_ID_KEY_UP &&
      (rec->dwMsgID < UIMSG_ID_GESTURE_FIRST || rec->dwMsgID > UIMSG_ID_GESTURE_LAST) &&
      rec->dwMsgID != UIMSG_ID_TOUCH_TAP) {
    return AppMsgProc(m, rec->dwMsgID, rec->wParam, rec->lParam) == 0 ? MTRUE : MFALSE;
  }
  UIPanelManager *pm = Pm(m);
  if (!pm) return MFALSE;
  switch (rec->dwMsgID) {
    case UIMSG_ID_KEY_DOWN:
    case UIMSG_ID_KEY_UP: {
      MHandle active = UIPMGR_GetActivePanel(pm);
      if (!active) return MFALSE;
      MHandle focus = UIPMGR_GetFocus(pm);
      MHandle receiver = focus ? focus : active;
      return UIWT_SendMessage(receiver, rec->dwMsgID, rec->wParam, rec->lParam) == 0 ? MTRUE
                                                                                     : MFALSE;
    }
    case UIMSG_ID_GESTURE_TOUCH_DOWN:
      return TouchDown(m, rec);
    case UIMSG_ID_GESTURE_DOUBLE_TOUCH: {
      if (!TouchDown(m, rec)) return MFALSE;
      if (m->match) {
        rec->dwMsgID = UIMSG_ID_GESTURE_TOUCH_DOWN;
        ToCapture(m, *rec);
      }
      return MTRUE;
    }
    case UIMSG_ID_GESTURE_RELEASE:
    case UIMSG_ID_GESTURE_CANCEL:
      if (!ToCapture(m, *rec)) return NoCaptureAtTheEnd(m);
      EndTouch(m);
      return MTRUE;
    case UIMSG_ID_GESTURE_LONG_PRESS_RELEASE:
    case UIMSG_ID_GESTURE_FLICK:
    case UIMSG_ID_GESTURE_DROP:
      if (!ToCapture(m, *rec)) return NoCaptureAtTheEnd(m);
      if (m->match) {
        rec->dwMsgID = UIMSG_ID_GESTURE_RELEASE;
        ToCapture(m, *rec);
      }
      EndTouch(m);
      return MTRUE;
    case UIMSG_ID_GESTURE_DRAG_BEGIN:
      if (!ToCapture(m, *rec)) return MFALSE;
      rec->dwMsgID = UIMSG_ID_GESTURE_DRAG;
      ToCapture(m, *rec);
      return MTRUE;
    case UIMSG_ID_TOUCH_TAP:
    case UIMSG_ID_GESTURE_LONG_PRESS:
    case UIMSG_ID_GESTURE_DRAG:
      return ToCapture(m, *rec) ? MTRUE : MFALSE;
    case UIMSG_ID_GESTURE_SINGLE_TAP: {
      MHandle element = MNull;
      if (UIPMGR_HitElement(pm, rec->x, rec->y, &element) != 0 || !element) return MFALSE;
      MHandle owner = UIET_GetParent(element);
      if (!owner) return MFALSE;
      DeliverTo(m, owner, *rec);
      return MTRUE;
    }
    default:
      return AppMsgProc(m, rec->dwMsgID, rec->wParam, rec->lParam) == 0 ? MTRUE : MFALSE;
  }
}

MRESULT UIMSG_MsgTaskRun(UIMessageManager *m) {
  if (!m) return MERR_INVALID_PARAM;
  // An idle frame finds every queue empty: the queues then cost a test.
  if (m->posted.head || m->events.head || m->update.head)
    RunQueues(m);
  else
    m->flags &= ~UIMSG_FLAG_EVENT_PENDING;
  UIMSG_Message timed;
  memset(&timed, 0, sizeof(timed));
  UIMSG_GetMessage(m, &timed);
  UIMSG_TranslateMessage(m, &timed);
  if (m->gestureWait) AskGesture(m);
  // A record the recogniser left empty reaches no receiver.
  if (timed.dwMsgID != UIMSG_ID_NONE) UIMSG_DispatchMessage(m, &timed);
  return 0;
}

MVoid UIMSG_PushWatch(UIMessageManager *m, UIMSG_Watch *watch, MHandle *slots, MInt32 count) {
  if (!watch) return;
  watch->slots = slots;
  watch->count = count;
  watch->next = MNull;
  if (!m) return;
  watch->next = m->watches;
  m->watches = watch;
}

MVoid UIMSG_PopWatch(UIMessageManager *m, UIMSG_Watch *watch) {
  if (!m || !watch) return;
  for (UIMSG_Watch **p = &m->watches; *p; p = &(*p)->next) {
    if (*p == watch) {
      *p = watch->next;
      return;
    }
  }
}

MVoid UIMSG_EnterDelivery(UIMessageManager *m) {
  if (m) m->depth++;
}

MVoid UIMSG_LeaveDelivery(UIMessageManager *m) {
  if (!m) return;
  if (m->depth > 0) m->depth--;
  while (m->depth == 0 && m->pendingUnload) {
    MHandle panel = m->pendingUnload;
    m->pendingUnload = MNull;
    // The unload's own deliveries must not start it again.
    m->depth++;
    UIPMGR_UnloadPanel(Pm(m), panel);
    m->depth--;
  }
}

MRESULT UIMSG_DeferUnloadPanel(UIMessageManager *m, MHandle panel) {
  if (!m || !panel) return MERR_INVALID_PARAM;
  if (m->depth == 0) return UIPMGR_UnloadPanel(Pm(m), panel);
  if (!m->pendingUnload) m->pendingUnload = panel;
  return 0;
}
