// The widget tree and the draw order: sub-widgets and elements, the draw-order list that
// interleaves them, the engine object order kept in step with it, and the walks over the tree.
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"

namespace {

// Does no null check, so callers must test the handle first.
inline UIWidgetBlock *B(MHandle w) {
  return UIWT_Block(w);
}

// A null widget gives a null manager; otherwise the manager is reached through the widget's
// application handle.
UIMessageManager *Mgr(MHandle w) {
  return w ? (UIMessageManager *)UIAPP_GetMsgMgr(B(w)->hApp) : MNull;
}

UIPanelManager *PanelMgr(MHandle w) {
  return w ? (UIPanelManager *)UIAPP_GetPanelMgr(B(w)->hApp) : MNull;
}

// Lets a null node through as a null entry, so the first or last node of an empty list can be
// passed straight in.
UIDrawOrderEntry *Entry(DMLIList *list, DMLINode *n) {
  return n ? (UIDrawOrderEntry *)DMLI_Value(list, n) : MNull;
}

// Draw-order lists hold UIDrawOrderEntry records, so the search compares the record's item and
// returns the node, which the callers need for moving or erasing.
DMLINode *FindEntry(DMLIList *list, MHandle item) {
  for (DMLINode *n = DMLI_Begin(list); n; n = DMLI_Next(list, n)) {
    UIDrawOrderEntry *e = Entry(list, n);
    if (e && e->hItem == item) return n;
  }
  return MNull;
}

// For the sub-widget and element lists, whose values are the handles themselves.
DMLINode *FindValue(DMLIList *list, MHandle value) {
  for (DMLINode *n = DMLI_Begin(list); n; n = DMLI_Next(list, n))
    if (DMLI_Value(list, n) == value) return n;
  return MNull;
}

// Inserts before the first entry whose order is greater than or equal to the new one.
MBool EntryGoesBefore(MVoid *existing, MVoid *added) {
  return ((UIDrawOrderEntry *)existing)->dwOrder >= ((UIDrawOrderEntry *)added)->dwOrder;
}

// The same rule as for entries, which keeps both lists ascending: a new sub-widget goes in front
// of those with an equal order.
MBool SubGoesBefore(MVoid *existing, MVoid *added) {
  return B(existing)->dwDrawOrder >= B(added)->dwDrawOrder;
}

// The caller owns the record until a draw-order list has accepted it, and must free it when the
// insertion fails.
UIDrawOrderEntry *NewEntry(MHandle app, MHandle item, MInt32 isWidget, MDWord order) {
  UIDrawOrderEntry *e = (UIDrawOrderEntry *)UTIL_MMemAlloc(app, sizeof(UIDrawOrderEntry));
  if (!e) return MNull;
  e->hItem = item;
  e->lIsWidget = isWidget;
  e->dwOrder = order;
  return e;
}

// Takes a node out of a list without running the list's destroy callback.
MVoid Unlink(DMLIList *list, DMLINode *node) {
  // Registering a callback returns the previous one, which is put back after the erase so that
  // later erases destroy their values again.
  DMLI_DestroyFnc fn = DMLI_RegCBDestroyFnc(list, MNull);
  DMLI_Erase(list, node);
  DMLI_RegCBDestroyFnc(list, fn);
}

// The smallest and largest engine object that an entry stands for.
QVAE_Object SmallestOf(const UIDrawOrderEntry *e) {
  if (!e) return MNull;
  // For a sub-widget this recurses through the first entry of its own draw-order list until it
  // reaches an element, or null where a list is empty.
  return e->lIsWidget ? UIWT_GetSmallestDrawOrderQVAEObj(e->hItem) : UIET_GetQVAEObject(e->hItem);
}

QVAE_Object LargestOf(const UIDrawOrderEntry *e) {
  if (!e) return MNull;
  return e->lIsWidget ? UIWT_GetLargestDrawOrderQVAEObj(e->hItem) : UIET_GetQVAEObject(e->hItem);
}

// Gives the entry's item the order (a sub-widget's field or the element's draw order).
MVoid SetItemOrder(UIDrawOrderEntry *e, MDWord order) {
  // The order is stored twice, in the entry and in the item. Both must change together, because
  // later insertions compare the entries in one list and the widgets' own fields in the other.
  e->dwOrder = order;
  if (e->lIsWidget)
    B(e->hItem)->dwDrawOrder = order;
  else
    UIET_SetDrawOrder(e->hItem, (MInt32)order);
}

// The neighbours of an item whose entry was given order n: 0 with either or both; 3 when an
// other entry has order n or the item's entry is already the last with every other below n; 5
// when its entry is missing; 2 for a null item.
MRESULT FindNeighbours(DMLIList *list, MHandle item, MDWord n, DMLINode **prev, DMLINode **next) {
  *prev = MNull;
  *next = MNull;
  if (!item) return MERR_INVALID_PARAM;
  DMLINode *own = FindEntry(list, item);
  if (!own) return MERR_BAD_STATE;
  // The other entries are in ascending order, while the item's own entry may hold a new order at
  // its old place and is therefore skipped. With the others at 2, 5 and 9 and n = 7, the walk sets
  // prev to 5 and then returns with next at 9.
  for (DMLINode *k = DMLI_Begin(list); k; k = DMLI_Next(list, k)) {
    if (k == own) continue;
    UIDrawOrderEntry *e = Entry(list, k);
    if (!e || !e->hItem) return MERR_INVALID_PARAM;
    if (e->dwOrder < n) {
      *prev = k;
      continue;
    }
    if (e->dwOrder > n) {
      *next = k;
      return 0;
    }
    return MERR_UNSUPPORTED;
  }
  // Nothing is greater here, so the item belongs at the end. If it is already there, no move is
  // needed; if not, another entry exists and prev is set, so a result of 0 gives the caller at
  // least one neighbour.
  if (DMLI_End(list) == own) return MERR_UNSUPPORTED;
  return 0;
}

MVoid MoveNodeBefore(DMLIList *l, DMLINode *node, DMLINode *before) {
  UIWT_ListMoveBefore(l, node, before);
}

// Moving behind the last node passes a null successor, which means the tail. When the node already
// follows `after`, the successor is the node itself and nothing moves.
MVoid MoveNodeAfter(DMLIList *l, DMLINode *node, DMLINode *after) {
  if (after == node) return;
  UIWT_ListMoveBefore(l, node, DMLI_Next(l, after));
}

// Puts a sub-widget at its place in the sub-widget list after its order changed: before the first
// other sub-widget whose order is greater.
MVoid ResortSub(MHandle parent, MHandle sub) {
  DMLIList *l = B(parent)->subList;
  DMLINode *own = FindValue(l, sub);
  if (!own) return;
  DMLINode *before = MNull;
  // The comparison is strict, so the sub-widget ends up behind others of equal order, unlike on
  // first insertion. If none is greater, before stays null and the node goes to the tail.
  for (DMLINode *k = DMLI_Begin(l); k && !before; k = DMLI_Next(l, k))
    if (k != own && B(DMLI_Value(l, k))->dwDrawOrder > B(sub)->dwDrawOrder) before = k;
  MoveNodeBefore(l, own, before);
}

// Moves an item's objects before the other object (previous) or behind it.
MRESULT MoveItem(MHandle owner, const UIDrawOrderEntry *item, QVAE_Object other, bool before) {
  // A sub-widget moves as a whole through its own agent, while an element is a single object moved
  // through the agent of the widget that owns it.
  if (item->lIsWidget)
    return before ? UIAA_MoveWidgetToPrevious(B(item->hItem)->hAgent, other)
                  : UIAA_MoveWidgetToNext(B(item->hItem)->hAgent, other);
  QVAE_Object obj = UIET_GetQVAEObject(item->hItem);
  return before ? UIAA_MoveObjToPrevious(B(owner)->hAgent, obj, other)
                : UIAA_MoveObjToNext(B(owner)->hAgent, obj, other);
}

// One step down (previous) or up (next) of an item within its container's draw-order list: the
// item and its neighbour swap orders and places, and the item's objects go to the neighbour's
// far side.
MRESULT StepItem(MHandle container, MHandle item, bool down, bool isWidget) {
  DMLIList *l = B(container)->drawOrderList;
  if (!l) return MERR_BAD_STATE;
  DMLINode *own = FindEntry(l, item);
  if (!own) return MERR_BAD_STATE;
  DMLINode *nb = down ? DMLI_Previous(l, own) : DMLI_Next(l, own);
  // Already at the end in that direction, which counts as success.
  if (!nb) return 0;
  UIDrawOrderEntry *ne = Entry(l, nb);
  UIDrawOrderEntry *oe = Entry(l, own);
  if (!ne || !ne->hItem) return MERR_INVALID_PARAM;
  // Both orders are saved before either is written, since each item takes the other's. With X at 2
  // and Y at 5, moving Y down gives Y 2 and X 5.
  const MDWord oldOwn = oe->dwOrder, oldNb = ne->dwOrder;
  // Going down, the item must pass below everything the neighbour contains, hence its smallest
  // object; going up, it must pass its largest.
  const QVAE_Object other = down ? SmallestOf(ne) : LargestOf(ne);
  if (down)
    MoveNodeBefore(l, own, nb);
  else
    MoveNodeAfter(l, own, nb);
  SetItemOrder(ne, oldOwn);
  SetItemOrder(oe, oldNb);
  // The sub-widget list holds no elements, so stepping past an element does not change the order
  // of the sub-widgets among themselves.
  if (isWidget && ne->lIsWidget) {
    ResortSub(container, item);
    ResortSub(container, ne->hItem);
  }
  const MRESULT res = MoveItem(container, oe, other, down);
  return isWidget ? res : 0;
}

// Places an item's entry between its new neighbours after its order became n, and its objects
// with it: before the next neighbour's smallest object, else behind the previous neighbour's
// largest. For a widget, 2 when that neighbour has no engine object, else the move's result; for
// an element 0.
MRESULT Replace(MHandle container, MHandle item, DMLINode *prev, DMLINode *next, bool isWidget) {
  DMLIList *l = B(container)->drawOrderList;
  DMLINode *own = FindEntry(l, item);
  if (!own) return MERR_BAD_STATE;
  UIDrawOrderEntry *oe = Entry(l, own);
  // One of the two neighbours must be set; the next one is preferred when both are.
  UIDrawOrderEntry *ne = next ? Entry(l, next) : Entry(l, prev);
  if (!ne) return MERR_INVALID_PARAM;
  if (next)
    MoveNodeBefore(l, own, next);
  else
    MoveNodeAfter(l, own, prev);
  const QVAE_Object other = next ? SmallestOf(ne) : LargestOf(ne);
  if (isWidget) {
    // The sub-widget list is sorted before the engine object is checked, so both lists agree even
    // when the call then returns 2.
    ResortSub(container, item);
    if (!other) return MERR_INVALID_PARAM;
  }
  const MRESULT res = MoveItem(container, oe, other, next != MNull);
  return isWidget ? res : 0;
}

}  // namespace

// Uses nothing but moves to the tail, so no node is erased and no destroy callback runs. For A B C
// D, moving A before C gives B C D A, then B D A C, then B A C D. A null `before` leaves the node
// at the tail, and a node already in place is left alone.
MVoid UIWT_ListMoveBefore(DMLIList *l, DMLINode *node, DMLINode *before) {
  if (!l || !node || before == node || DMLI_Next(l, node) == before) return;
  // The node goes to the tail, then every node from `before` up to it follows it.
  DMLI_BringToTail(l, node);
  for (DMLINode *k = before; k && k != node;) {
    // The successor is read first, because after the move k is the last node.
    DMLINode *next = DMLI_Next(l, k);
    DMLI_BringToTail(l, k);
    k = next;
  }
}

// Runs when an element's node is erased, and detaches the element from its owner before destroying
// it. The main element pointer and the panel manager's reference are cleared so that neither is
// left pointing at freed memory.
MVoid UIWT_DestroyElementCB(DMLIList *list, MVoid *element) {
  (void)list;
  if (!element) return;
  MHandle owner = UIET_GetParent(element);
  if (owner) {
    UIWidgetBlock *b = B(owner);
    if (b->hMainElement == element) b->hMainElement = MNull;
    UIPMGR_ForgetElement(PanelMgr(owner), element);
    // The engine object goes with the element: its object property names the element, and a
    // hit test must never hand out a freed element.
    if (b->hAgent) UIAA_RemoveElementObj(b->hAgent, element);
  }
  ((UIElement *)element)->pVTable->Destroy(element);
}

// Children come before their parent: for A with subs B and D, where B holds C, the result is C, B,
// D, A. A failed push returns false and leaves a partial list in out.
bool UIWT_CollectPostOrder(MHandle root, UIWT_Handles *out) {
  if (!root) return true;
  DMLIList *l = B(root)->subList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    if (!UIWT_CollectPostOrder(DMLI_Value(l, n), out)) return false;
  return out->Push(root);
}

// The output array doubles as the queue: the loop runs on while pushes extend it, so each level is
// appended behind the one above. With visibleOnly, a hidden widget is left out together with its
// whole subtree, and a hidden root adds nothing yet still succeeds.
bool UIWT_CollectBreadthFirst(MHandle root, bool visibleOnly, UIWT_Handles *out) {
  if (!root) return true;
  if (visibleOnly && !B(root)->lVisible) return true;
  // The walk starts at this index, so handles already in the array are not expanded again.
  const MInt32 first = out->Size();
  if (!out->Push(root)) return false;
  for (MInt32 i = first; i < out->Size(); i++) {
    DMLIList *l = B((*out)[i])->subList;
    for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
      MHandle s = DMLI_Value(l, n);
      if (!s || (visibleOnly && !B(s)->lVisible)) continue;
      if (!out->Push(s)) return false;
    }
  }
  return true;
}

// Copies the direct sub-widgets, so that a caller can send messages without walking a list that a
// handler may change. A null widget adds nothing and succeeds.
bool UIWT_CollectSubs(MHandle w, UIWT_Handles *out) {
  DMLIList *l = w ? B(w)->subList : MNull;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    if (!out->Push(DMLI_Value(l, n))) return false;
  return true;
}

// Inserts the sub-widget in both lists by its draw order, moves its engine objects to the matching
// place and posts the init message. After the first insertion a failure does not give the
// sub-widget back, so the caller must not destroy it.
MRESULT UIWT_AddSub(MHandle w, MHandle sub) {
  if (!w || !sub) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (!b->subList || !b->drawOrderList) return MERR_BAD_STATE;
  // From here on the widget owns the sub-widget.
  if (!DMLI_InsertByCondition(b->subList, sub, SubGoesBefore)) return MERR_NO_MEMORY;
  UIDrawOrderEntry *e = NewEntry(b->hApp, sub, 1, B(sub)->dwDrawOrder);
  if (!e) return MERR_NO_MEMORY;
  if (!DMLI_InsertByCondition(b->drawOrderList, e, EntryGoesBefore)) {
    UTIL_MMemFree(b->hApp, e);
    return MERR_NO_MEMORY;
  }
  DMLINode *n = FindEntry(b->drawOrderList, sub);
  if (!n) return MERR_BAD_STATE;
  DMLINode *next = DMLI_Next(b->drawOrderList, n);
  DMLINode *prev = DMLI_Previous(b->drawOrderList, n);
  // One neighbour is enough to fix the place. Without any, the sub-widget is the only entry and
  // its objects stay where they are.
  if (next)
    UIAA_MoveWidgetToPrevious(B(sub)->hAgent, SmallestOf(Entry(b->drawOrderList, next)));
  else if (prev)
    UIAA_MoveWidgetToNext(B(sub)->hAgent, LargestOf(Entry(b->drawOrderList, prev)));
  UIWT_PostMessage(sub, UIMSG_ID_INIT, 0, 0);
  return 0;
}

MVoid UIWT_CastDestroy(MHandle w) {
  MHandle watched[1] = {w};
  if (!w) return;
  {
    // A handler may destroy the widget during the cast, in which case the guard nulls the slot.
    // The inner scope ends the watch before the widget is destroyed below.
    UIMSG_WatchGuard watch(Mgr(w), watched, 1);
    UIWT_TreeCastMsg(w, 0, 0, UIMSG_ID_DESTROY, 0, 0);
  }
  if (watched[0]) B(w)->vt.Destroy(w);
}

// Sends the destroy message through the sub-widget's tree first, while both widgets are still
// linked, and only then erases the nodes.
MRESULT UIWT_EraseSub(MHandle w, MHandle sub) {
  if (!w || !sub) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (!FindValue(b->subList, sub)) return MERR_UNKNOWN;
  if (!FindEntry(b->drawOrderList, sub)) return MERR_UNKNOWN;
  MHandle watched[2] = {w, sub};
  {
    UIMSG_WatchGuard watch(Mgr(w), watched, 2);
    UIWT_TreeCastMsg(sub, 0, 0, UIMSG_ID_DESTROY, 0, 0);
  }
  // A handler of the cast may have removed it already.
  if (!watched[0] || !watched[1]) return 0;
  // The parent control forgets the sub-widget before it is freed.
  if (g_UIControlCalls.UICTRL_SubLeaving) g_UIControlCalls.UICTRL_SubLeaving(w, sub);
  // The nodes are looked up again, because handlers may have changed both lists since the checks
  // at the top. The entry goes first, so no entry refers to the sub-widget when its own node is
  // erased.
  DMLINode *e = FindEntry(b->drawOrderList, sub);
  if (e) DMLI_Erase(b->drawOrderList, e);
  DMLINode *n = FindValue(b->subList, sub);
  if (n) DMLI_Erase(b->subList, n);
  return 0;
}

// Adds the element at the back of the element list and by its order in the draw-order list. On any
// failure both lists are as before and the element still belongs to the caller.
MRESULT UIWT_AddElement(MHandle w, MHandle element) {
  if (!w || !element) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (!b->elemList || !b->drawOrderList) return MERR_BAD_STATE;
  UIDrawOrderEntry *e = NewEntry(b->hApp, element, 0, (MDWord)UIET_GetDrawOrder(element));
  if (!e) return MERR_NO_MEMORY;
  if (!DMLI_PushBack(b->elemList, element)) {
    UTIL_MMemFree(b->hApp, e);
    return MERR_NO_MEMORY;
  }
  if (!DMLI_InsertByCondition(b->drawOrderList, e, EntryGoesBefore)) {
    UTIL_MMemFree(b->hApp, e);
    // Unlinked rather than erased, since an ordinary erase would run the destroy callback on an
    // element the caller keeps. The node just pushed is the last one.
    Unlink(b->elemList, DMLI_End(b->elemList));
    return MERR_NO_MEMORY;
  }
  return 0;
}

MRESULT UIWT_RemoveElement(MHandle w, MHandle element) {
  if (!w || !element) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  DMLINode *n = FindValue(b->elemList, element);
  DMLINode *e = FindEntry(b->drawOrderList, element);
  if (!n || !e) return MERR_UNKNOWN;
  // The entry is removed before the element's own node, whose erase runs that list's destroy
  // callback, so no entry outlives its element.
  DMLI_Erase(b->drawOrderList, e);
  DMLI_Erase(b->elemList, n);
  return 0;
}

MRESULT UIWT_ClearAllElement(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  DMLIList *d = b->drawOrderList;
  // Only element entries are erased; those of sub-widgets keep their places. The next node is read
  // before the current one can go.
  for (DMLINode *n = DMLI_Begin(d); n;) {
    DMLINode *next = DMLI_Next(d, n);
    UIDrawOrderEntry *e = Entry(d, n);
    if (e && !e->lIsWidget) DMLI_Erase(d, n);
    n = next;
  }
  DMLI_Clear(b->elemList);
  return 0;
}

MRESULT UIWT_BringElementTop(MHandle w, MHandle element) {
  if (!w || !element) return MERR_INVALID_PARAM;
  DMLINode *n = FindValue(B(w)->elemList, element);
  if (!n) return MERR_UNKNOWN;
  DMLI_BringToHead(B(w)->elemList, n);
  return 0;
}

MRESULT UIWT_BringSubTop(MHandle w, MHandle sub) {
  if (!w || !sub) return MERR_INVALID_PARAM;
  DMLINode *n = FindValue(B(w)->subList, sub);
  if (!n) return MERR_UNKNOWN;
  DMLI_BringToHead(B(w)->subList, n);
  return 0;
}

// Works on a post-order copy of the tree, so each widget gets the message after its sub-widgets
// and handlers may change the tree meanwhile. Handler results are dropped; only a null widget or a
// failed copy is an error.
MRESULT UIWT_TreeCastMsg(MHandle w, MInt32 post, MDWord ignored, MDWord msgId, QVUI_MsgParam wParam,
                         QVUI_MsgParam lParam) {
  (void)ignored;
  if (!w) return MERR_INVALID_PARAM;
  UIWT_Handles tree(B(w)->hApp);
  if (!UIWT_CollectPostOrder(w, &tree)) return MERR_NO_MEMORY;
  // Nulls the slot of a widget destroyed during the cast, which the loop then skips. Being
  // declared after tree, the guard ends before the array it watches is freed.
  UIMSG_WatchGuard watch(Mgr(w), tree.Data(), tree.Size());
  for (MInt32 i = 0; i < tree.Size(); i++) {
    MHandle x = tree[i];
    if (!x) continue;
    if (post)
      UIWT_PostMessage(x, msgId, wParam, lParam);
    else
      UIWT_SendMessage(x, msgId, wParam, lParam);
  }
  return 0;
}

MHandle UIWT_GetTopPanel(MHandle w) {
  while (w && B(w)->hParent) w = B(w)->hParent;
  return w;
}

// Follows the last sub-widget at each level down to one that has none, then takes the last entry
// of its element list, not of its draw-order list. Both outputs are optional, and a null widget
// yields nulls with result 0.
MRESULT UIWT_GetTopWidgetInTree(MHandle w, MHandle *deepest, MHandle *element) {
  MHandle x = w;
  while (x && DMLI_Size(B(x)->subList) > 0) x = DMLI_Back(B(x)->subList);
  if (deepest) *deepest = x;
  if (element) *element = x && DMLI_Size(B(x)->elemList) > 0 ? DMLI_Back(B(x)->elemList) : MNull;
  return 0;
}

// Searches direct sub-widgets only, not deeper levels, and returns the first with the ID.
MHandle UIWT_GetSubByID(MHandle w, MDWord id) {
  if (!w) return MNull;
  DMLIList *l = B(w)->subList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    MHandle s = DMLI_Value(l, n);
    if (s && B(s)->dwID == id) return s;
  }
  return MNull;
}

MHandle UIWT_GetWidget(MHandle w, MDWord id) {
  if (!w) return MNull;
  if (B(w)->dwID == id) return w;
  return UIWT_GetSubByID(w, id);
}

MHandle UIWT_GetSubByIndex(MHandle w, MInt32 index) {
  // Negative values are refused before the cast, which would turn them into large unsigned
  // indexes.
  if (!w || index < 0) return MNull;
  DMLINode *n = DMLI_GetElementByIndex(B(w)->subList, (MDWord)index);
  return n ? DMLI_Value(B(w)->subList, n) : MNull;
}

MHandle UIWT_GetElementByID(MHandle w, MDWord elementId) {
  if (!w) return MNull;
  DMLIList *l = B(w)->elemList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    MHandle e = DMLI_Value(l, n);
    if (e && UIET_GetID(e) == elementId) return e;
  }
  return MNull;
}

MHandle UIWT_GetElementByIndex(MHandle w, MInt32 index) {
  if (!w || index < 0) return MNull;
  DMLINode *n = DMLI_GetElementByIndex(B(w)->elemList, (MDWord)index);
  return n ? DMLI_Value(B(w)->elemList, n) : MNull;
}

MInt32 UIWT_GetSubCount(MHandle w) {
  return w ? (MInt32)DMLI_Size(B(w)->subList) : 0;
}

MInt32 UIWT_GetElementCount(MHandle w) {
  return w ? (MInt32)DMLI_Size(B(w)->elemList) : 0;
}

MDWord UIWT_GetDrawOrder(MHandle w) {
  return w ? B(w)->dwDrawOrder : 0;
}

// Order 0 is refused, and a widget without a parent is ordered by the panel manager instead. With
// siblings at 5 and 9, a widget going from 2 to 7 lands between them, its objects before the
// smallest object of the one at 9.
MRESULT UIWT_SetDrawOrder(MHandle w, MDWord order) {
  if (!w || order == 0) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (order == b->dwDrawOrder) return 0;
  if (!b->hParent) return UIPMGR_SetDrawOrder(PanelMgr(w), w, order);
  DMLIList *l = B(b->hParent)->drawOrderList;
  DMLINode *own = FindEntry(l, w);
  if (!own) return MERR_BAD_STATE;
  // Both copies of the order are written before the search, so they stand even when no move
  // follows.
  b->dwDrawOrder = order;
  Entry(l, own)->dwOrder = order;
  DMLINode *prev, *next;
  const MRESULT res = FindNeighbours(l, w, order, &prev, &next);
  if (res == MERR_UNSUPPORTED) return 0;  // the order stands, the place does not change
  if (res != 0) return res;
  return Replace(b->hParent, w, prev, next, true);
}

// Swaps places with the next entry of the parent's draw-order list, which may be an element or a
// sub-widget.
MRESULT UIWT_MoveDepthOrderUp(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  if (!B(w)->hParent) return UIPMGR_MoveDepthOrderUp(PanelMgr(w), w);
  return StepItem(B(w)->hParent, w, false, true);
}

MRESULT UIWT_MoveDepthOrderDown(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  if (!B(w)->hParent) return UIPMGR_MoveDepthOrderDown(PanelMgr(w), w);
  return StepItem(B(w)->hParent, w, true, true);
}

// Unlike for a sub-widget, an order that leads to no move is taken back. An element at 5, already
// last behind one at 2, that is given 9 returns to 5, and the caller gets 3.
MRESULT UIWT_SetElemDrawOrder(MHandle w, MHandle element, MDWord order) {
  if (!w || !element || order == 0) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->drawOrderList;
  DMLINode *own = FindEntry(l, element);
  if (!own) return MERR_BAD_STATE;
  UIDrawOrderEntry *oe = Entry(l, own);
  const MDWord old = oe->dwOrder;
  SetItemOrder(oe, order);
  DMLINode *prev, *next;
  const MRESULT res = FindNeighbours(l, element, order, &prev, &next);
  if (res != 0) {
    SetItemOrder(oe, old);
    return res;
  }
  return Replace(w, element, prev, next, false);
}

MRESULT UIWT_MoveElemDepthOrderUp(MHandle w, MHandle element) {
  if (!w || !element) return MERR_INVALID_PARAM;
  return StepItem(w, element, false, false);
}

MRESULT UIWT_MoveElemDepthOrderDown(MHandle w, MHandle element) {
  if (!w || !element) return MERR_INVALID_PARAM;
  return StepItem(w, element, true, false);
}

// Looks at the first entry only: if that is a sub-widget without objects, the result is null even
// when later entries have some.
QVAE_Object UIWT_GetSmallestDrawOrderQVAEObj(MHandle w) {
  if (!w) return MNull;
  DMLIList *l = B(w)->drawOrderList;
  return SmallestOf(Entry(l, DMLI_Begin(l)));
}

QVAE_Object UIWT_GetLargestDrawOrderQVAEObj(MHandle w) {
  if (!w) return MNull;
  DMLIList *l = B(w)->drawOrderList;
  return LargestOf(Entry(l, DMLI_End(l)));
}

// An ID of 0 addresses the widget itself and a positive one its element. Orders -1 and -2 are
// steps up and down, and other values are absolute orders.
MRESULT UIWT_OnSetDrawOrder(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  const MInt32 id = (MInt32)wParam, order = (MInt32)lParam;
  if (id < 0) return MERR_INVALID_PARAM;
  if (id == 0) {
    if (order == -2) return UIWT_MoveDepthOrderDown(w);
    if (order == -1) return UIWT_MoveDepthOrderUp(w);
    return UIWT_SetDrawOrder(w, (MDWord)order);
  }
  MHandle e = UIWT_GetElementByID(w, (MDWord)id);
  if (!e) return MERR_BAD_STATE;
  if (order == -2) return UIWT_MoveElemDepthOrderDown(w, e);
  if (order == -1) return UIWT_MoveElemDepthOrderUp(w, e);
  // The result is dropped, so the message reports success even when the element's order was
  // refused.
  UIWT_SetElemDrawOrder(w, e, (MDWord)order);
  return 0;
}

// Gives the item an order one above the last entry's, so with entries at 2, 5 and 9 it becomes 10.
// An ID of 0 or below means the widget itself, which needs a parent.
MRESULT UIWT_OnMoveTop(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  MDWord *previous = (MDWord *)lParam;
  const MInt32 id = (MInt32)wParam;
  if (id <= 0) {
    MHandle parent = B(w)->hParent;
    if (!parent) return MERR_UNSUPPORTED;
    DMLIList *l = B(parent)->drawOrderList;
    const UIDrawOrderEntry *last = Entry(l, DMLI_End(l));
    // Read before the change, and handed to the caller only on success and when lParam is not
    // null.
    const MDWord old = B(w)->dwDrawOrder;
    const MRESULT res = UIWT_SetDrawOrder(w, last ? last->dwOrder + 1 : 6);
    if (res == 0 && previous) *previous = old;
    return res;
  }
  MHandle e = UIWT_GetElementByID(w, (MDWord)id);
  if (!e) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->drawOrderList;
  const UIDrawOrderEntry *last = Entry(l, DMLI_End(l));
  const MDWord old = (MDWord)UIET_GetDrawOrder(e);
  // An element that is already last gets 3 from this call, keeps its order, and *previous is not
  // written.
  const MRESULT res = UIWT_SetElemDrawOrder(w, e, last ? last->dwOrder + 1 : 6);
  if (res == 0 && previous) *previous = old;
  return res;
}

MRESULT UIWT_OnPanelActive(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!w) return MERR_INVALID_PARAM;
  UIWT_Handles subs(B(w)->hApp);
  if (!UIWT_CollectSubs(w, &subs)) return MERR_NO_MEMORY;
  UIMSG_WatchGuard watch(Mgr(w), subs.Data(), subs.Size());
  const MInt32 n = subs.Size();
  for (MInt32 k = 0; k < n; k++) {
    // A nonzero wParam visits the sub-widgets in list order and zero visits them in reverse: with
    // three of them, 2, 1, 0.
    const MInt32 i = wParam ? k : n - 1 - k;
    if (subs[i]) UIWT_SendMessage(subs[i], UIMSG_ID_PANEL_ACTIVE, wParam ? wParam : 0, lParam);
  }
  return 0;
}

// Carries state over to another widget given in wParam: first the visible and enabled flags, then
// each sub-widget is sent the message with its counterpart of the same ID as the parameter.
// Sub-widgets without a counterpart are skipped.
MRESULT UIWT_OnRestoreUI(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  (void)lParam;
  MHandle other = (MHandle)wParam;
  if (!w || !other) return MERR_INVALID_PARAM;
  B(other)->vt.SetVisible(other, B(w)->lVisible);
  B(other)->vt.SetEnable(other, B(w)->lEnable);
  UIWT_Handles subs(B(w)->hApp);
  if (!UIWT_CollectSubs(w, &subs)) return MERR_NO_MEMORY;
  MHandle watched[2] = {w, other};
  // Handlers may destroy either widget or any of the sub-widgets. One guard covers the pair and
  // ends the loop, and the other covers the copied list and skips single slots.
  UIMSG_WatchGuard watchPair(Mgr(w), watched, 2);
  UIMSG_WatchGuard watch(Mgr(w), subs.Data(), subs.Size());
  for (MInt32 i = 0; i < subs.Size() && watched[0] && watched[1]; i++) {
    if (!subs[i]) continue;
    // Looked up anew in each round, because an earlier handler may have changed the other widget's
    // sub-widgets.
    MHandle match = UIWT_GetSubByID(other, B(subs[i])->dwID);
    if (match) UIWT_SendMessage(subs[i], UIMSG_ID_RESTORE_UI, (QVUI_MsgParam)match, 0);
  }
  return 0;
}
