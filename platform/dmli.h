// Doubly linked list of pointer-sized values, allocated through the UI allocator of an
// application, with a destroy callback for removed values and a cached cursor that makes
// sequential indexed access one step per call.
#ifndef QVUI_PLATFORM_DMLI_H
#define QVUI_PLATFORM_DMLI_H

#include "qvui/qvtypes.h"

typedef struct _tag_DMLINode DMLINode;
typedef struct _tag_DMLIList DMLIList;

// What DMLI_Value gives for a null list or node.
#define DMLI_INVALID_VALUE ((MVoid *)(intptr_t)-1)

// Called for every value the list removes, after the node is unlinked and before it is freed.
typedef MVoid (*DMLI_DestroyFnc)(DMLIList *list, MVoid *value);
// Nonzero when the value matches the key.
typedef MBool (*DMLI_MatchFnc)(MVoid *value, MVoid *key);
// Nonzero when the new value goes before the existing one.
typedef MBool (*DMLI_InsertTestFnc)(MVoid *existing, MVoid *newValue);
typedef MVoid (*DMLI_VisitFnc)(MVoid *value, MVoid *user);

struct _tag_DMLINode {
  MVoid *value;
  DMLINode *next;
  DMLINode *prev;
};

struct _tag_DMLIList {
  DMLINode *head;
  DMLINode *tail;
  MDWord size;
  DMLI_DestroyFnc destroy;
  DMLINode *cursor;
  MDWord cursorIndex;
  MDWord cursorInvalid;
  MHandle app;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DMLINode) == 12, "a list node is three words");
static_assert(sizeof(DMLIList) == 32, "the list record is eight words");
#endif

DMLIList *DMLI_Create(MHandle app);
MVoid DMLI_Destroy(DMLIList *list);
MVoid DMLI_Clear(DMLIList *list);
DMLI_DestroyFnc DMLI_RegCBDestroyFnc(DMLIList *list, DMLI_DestroyFnc fn);
MHandle DMLI_GetApp(const DMLIList *list);

MDWord DMLI_Size(const DMLIList *list);
DMLINode *DMLI_Begin(const DMLIList *list);
DMLINode *DMLI_End(const DMLIList *list);
DMLINode *DMLI_Next(const DMLIList *list, const DMLINode *node);
DMLINode *DMLI_Previous(const DMLIList *list, const DMLINode *node);
MVoid *DMLI_Value(const DMLIList *list, const DMLINode *node);
MVoid *DMLI_Front(const DMLIList *list);
MVoid *DMLI_Back(const DMLIList *list);
DMLINode *DMLI_GetElementByIndex(DMLIList *list, MDWord index);
DMLINode *DMLI_Search(const DMLIList *list, MVoid *key, DMLI_MatchFnc match);
MVoid DMLI_Traverse(const DMLIList *list, DMLI_VisitFnc visit, MVoid *user);

MBool DMLI_PushFront(DMLIList *list, MVoid *value);
MBool DMLI_PushBack(DMLIList *list, MVoid *value);
MBool DMLI_InsertAfter(DMLIList *list, DMLINode *node, MVoid *value);
MBool DMLI_InsertByCondition(DMLIList *list, MVoid *value, DMLI_InsertTestFnc test);

MVoid DMLI_PopFront(DMLIList *list);
MVoid DMLI_PopBack(DMLIList *list);
MBool DMLI_Erase(DMLIList *list, DMLINode *node);
MBool DMLI_DeleteOne(DMLIList *list, MVoid *value);
MBool DMLI_DeleteItems(DMLIList *list, MVoid *value);
MBool DMLI_DeleteByCondition(DMLIList *list, MVoid *key, DMLI_MatchFnc match);

MBool DMLI_BringToHead(DMLIList *list, DMLINode *node);
MBool DMLI_BringToTail(DMLIList *list, DMLINode *node);

#endif
