// Doubly linked list over the UI allocator.
#include "platform/dmli.h"

#include "platform/ui_alloc.h"

namespace {

// Returns a node that belongs to no chain yet, with both links null. The size and the links of the
// list stay untouched, so a caller that gets null can simply report failure and the list is as it
// was.
DMLINode *NewNode(DMLIList *list, MVoid *value) {
  DMLINode *node = (DMLINode *)UTIL_MMemAlloc(list->app, sizeof(DMLINode));
  if (!node) return MNull;
  node->value = value;
  node->next = MNull;
  node->prev = MNull;
  return node;
}

// Takes the node out of the chain without freeing it.
void Unlink(DMLIList *list, DMLINode *node) {
  // A node without a predecessor is the head, so the head pointer moves on instead of a
  // neighbour's link; the tail is handled the same way below. For a single node both branches run
  // and leave head and tail null.
  if (node->prev)
    node->prev->next = node->next;
  else
    list->head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->tail = node->prev;
  node->next = MNull;
  node->prev = MNull;
  list->size--;
  // The removed node may be the cursor itself, or may lie before it and shift its index, so the
  // next indexed read has to start again from the head.
  list->cursorInvalid = 1;
}

// Puts an unlinked node into the chain right after prev, or at the front when prev is null.
void LinkAfter(DMLIList *list, DMLINode *prev, DMLINode *node) {
  node->prev = prev;
  // The successor has to be read before prev->next is overwritten below, or the rest of the chain
  // would be lost. On an empty list prev and head are both null, so next is null and the node
  // becomes head and tail at once.
  node->next = prev ? prev->next : list->head;
  if (node->next)
    node->next->prev = node;
  else
    list->tail = node;
  if (prev)
    prev->next = node;
  else
    list->head = node;
  list->size++;
  list->cursorInvalid = 1;
}

void EraseNode(DMLIList *list, DMLINode *node) {
  // Unlinking comes first so that the destroy callback sees a list that no longer holds the node
  // and whose size is already lowered. Unlink leaves node->value alone, so it can still be passed
  // on here.
  Unlink(list, node);
  if (list->destroy) list->destroy(list, node->value);
  UTIL_MMemFree(list->app, node);
}

}  // namespace

DMLIList *DMLI_Create(MHandle app) {
  DMLIList *list = (DMLIList *)UTIL_MMemAlloc(app, sizeof(DMLIList));
  if (!list) return MNull;
  list->head = MNull;
  list->tail = MNull;
  list->size = 0;
  list->destroy = MNull;
  list->cursor = MNull;
  list->cursorIndex = 0;
  list->cursorInvalid = 1;
  // The handle is kept because nodes and the list record itself are later allocated and freed
  // through it.
  list->app = app;
  return list;
}

MVoid DMLI_Destroy(DMLIList *list) {
  if (!list) return;
  DMLI_Clear(list);
  UTIL_MMemFree(list->app, list);
}

// Empties the list from head to tail but keeps the destroy callback registered, so the list can be
// filled again.
MVoid DMLI_Clear(DMLIList *list) {
  if (!list) return;
  while (list->head) {
    DMLINode *node = list->head;
    // The head moves past the node before the callback runs and the node is freed. Tail, size and
    // cursor are reset after the loop, so the callback must not rely on them.
    list->head = node->next;
    if (list->head) list->head->prev = MNull;
    if (list->destroy) list->destroy(list, node->value);
    UTIL_MMemFree(list->app, node);
  }
  list->tail = MNull;
  list->size = 0;
  list->cursor = MNull;
  list->cursorIndex = 0;
  // The flag may be cleared here because the cursor is null, and an indexed read treats a null
  // cursor like an invalid one.
  list->cursorInvalid = 0;
}

// Hands back the previous callback so that a caller can restore it later. A null fn turns the
// notification off; values removed after that are dropped silently.
DMLI_DestroyFnc DMLI_RegCBDestroyFnc(DMLIList *list, DMLI_DestroyFnc fn) {
  if (!list) return MNull;
  DMLI_DestroyFnc old = list->destroy;
  list->destroy = fn;
  return old;
}

MHandle DMLI_GetApp(const DMLIList *list) {
  return list ? list->app : MNull;
}

MDWord DMLI_Size(const DMLIList *list) {
  return list ? list->size : 0;
}
DMLINode *DMLI_Begin(const DMLIList *list) {
  return list ? list->head : MNull;
}
// This is the last node itself, not a position past it, so a backward walk starts here and stops
// at null.
DMLINode *DMLI_End(const DMLIList *list) {
  return list ? list->tail : MNull;
}

DMLINode *DMLI_Next(const DMLIList *list, const DMLINode *node) {
  return (list && node) ? node->next : MNull;
}

DMLINode *DMLI_Previous(const DMLIList *list, const DMLINode *node) {
  return (list && node) ? node->prev : MNull;
}

MVoid *DMLI_Value(const DMLIList *list, const DMLINode *node) {
  return (list && node) ? node->value : DMLI_INVALID_VALUE;
}

// Null means an empty list or a stored null value; check the size where null values are possible.
MVoid *DMLI_Front(const DMLIList *list) {
  return (list && list->head) ? list->head->value : MNull;
}
MVoid *DMLI_Back(const DMLIList *list) {
  return (list && list->tail) ? list->tail->value : MNull;
}

// Walks from the cached cursor in whichever direction the index lies, then leaves the cursor on
// the result. With the cursor at 2, asking for 3 takes one step and asking for 0 takes two steps
// back. The list is not const because the cache changes even on a read.
DMLINode *DMLI_GetElementByIndex(DMLIList *list, MDWord index) {
  if (!list || list->size == 0 || index >= list->size) return MNull;
  if (list->cursorInvalid || !list->cursor) {
    list->cursor = list->head;
    list->cursorIndex = 0;
    list->cursorInvalid = 0;
  }
  DMLINode *node = list->cursor;
  MDWord at = list->cursorIndex;
  while (at < index && node) {
    node = node->next;
    at++;
  }
  while (at > index && node) {
    node = node->prev;
    at--;
  }
  list->cursor = node;
  list->cursorIndex = at;
  return node;
}

DMLINode *DMLI_Search(const DMLIList *list, MVoid *key, DMLI_MatchFnc match) {
  if (!list || !match) return MNull;
  for (DMLINode *n = list->head; n; n = n->next)
    if (match(n->value, key)) return n;
  return MNull;
}

MVoid DMLI_Traverse(const DMLIList *list, DMLI_VisitFnc visit, MVoid *user) {
  if (!list || !visit) return;
  for (DMLINode *n = list->head; n;) {
    // The successor is saved first so that the visitor may erase the current node; it must not
    // erase the following one.
    DMLINode *next = n->next;
    visit(n->value, user);
    n = next;
  }
}

MBool DMLI_PushFront(DMLIList *list, MVoid *value) {
  if (!list) return MFALSE;
  DMLINode *node = NewNode(list, value);
  if (!node) return MFALSE;
  LinkAfter(list, MNull, node);
  return MTRUE;
}

MBool DMLI_PushBack(DMLIList *list, MVoid *value) {
  if (!list) return MFALSE;
  DMLINode *node = NewNode(list, value);
  if (!node) return MFALSE;
  LinkAfter(list, list->tail, node);
  return MTRUE;
}

// A null node is accepted and means the front of the list, because LinkAfter reads a null
// predecessor that way.
MBool DMLI_InsertAfter(DMLIList *list, DMLINode *node, MVoid *value) {
  if (!list) return MFALSE;
  DMLINode *fresh = NewNode(list, value);
  if (!fresh) return MFALSE;
  LinkAfter(list, node, fresh);
  return MTRUE;
}

// Inserts before the first element that passes the test, or appends when none passes or there is
// no test. With 3, 7 and a "new is smaller" test, 5 stops at 7 and goes after its predecessor 3.
// Passing at the head gives a null predecessor, which puts the value in front.
MBool DMLI_InsertByCondition(DMLIList *list, MVoid *value, DMLI_InsertTestFnc test) {
  if (!list) return MFALSE;
  if (test) {
    for (DMLINode *n = list->head; n; n = n->next)
      if (test(n->value, value)) return DMLI_InsertAfter(list, n->prev, value);
  }
  return DMLI_PushBack(list, value);
}

MVoid DMLI_PopFront(DMLIList *list) {
  if (!list) return;
  if (list->head)
    EraseNode(list, list->head);
  else
    list->cursorInvalid = 1;
}

MVoid DMLI_PopBack(DMLIList *list) {
  if (!list) return;
  if (list->tail)
    EraseNode(list, list->tail);
  else
    list->cursorInvalid = 1;
}

// The node must belong to this list; that is not checked, and the head, tail and size of the given
// list are what get adjusted.
MBool DMLI_Erase(DMLIList *list, DMLINode *node) {
  if (!list || !node) return MFALSE;
  EraseNode(list, node);
  return MTRUE;
}

MBool DMLI_DeleteOne(DMLIList *list, MVoid *value) {
  if (!list) return MFALSE;
  for (DMLINode *n = list->head; n; n = n->next) {
    if (n->value == value) {
      EraseNode(list, n);
      return MTRUE;
    }
  }
  return MFALSE;
}

MBool DMLI_DeleteItems(DMLIList *list, MVoid *value) {
  if (!list) return MFALSE;
  MBool removed = MFALSE;
  for (DMLINode *n = list->head; n;) {
    // Taken before EraseNode frees n. The destroy callback must therefore leave the following node
    // in place.
    DMLINode *next = n->next;
    if (n->value == value) {
      EraseNode(list, n);
      removed = MTRUE;
    }
    n = next;
  }
  return removed;
}

MBool DMLI_DeleteByCondition(DMLIList *list, MVoid *key, DMLI_MatchFnc match) {
  if (!list || !match) return MFALSE;
  MBool removed = MFALSE;
  for (DMLINode *n = list->head; n;) {
    DMLINode *next = n->next;
    if (match(n->value, key)) {
      EraseNode(list, n);
      removed = MTRUE;
    }
    n = next;
  }
  return removed;
}

MBool DMLI_BringToHead(DMLIList *list, DMLINode *node) {
  if (!list || !node) return MFALSE;
  // Returning early leaves the order and the cached cursor untouched. Otherwise the same node is
  // relinked, so pointers to it stay valid, nothing is allocated and the destroy callback is not
  // called.
  if (node == list->head) return MTRUE;
  Unlink(list, node);
  LinkAfter(list, MNull, node);
  return MTRUE;
}

MBool DMLI_BringToTail(DMLIList *list, DMLINode *node) {
  if (!list || !node) return MFALSE;
  if (node == list->tail) return MTRUE;
  Unlink(list, node);
  LinkAfter(list, list->tail, node);
  return MTRUE;
}
