// The text-element manager: the list of elements that show text, redrawn when the language
// changes.
#ifndef QVUI_UI_CORE_UITEXTELEMMGR_H
#define QVUI_UI_CORE_UITEXTELEMMGR_H

#include "platform/dmli.h"
#include "qvui/qvtypes.h"

// The element is not listed.
#define UITEMGR_ERR_NOT_LISTED 0x80000u

typedef struct _tag_UITextElemMgr {
  MHandle app;
  DMLIList *elements;  // element handles, not owned
} UITextElemMgr;

// The parameter is the address of the application. 0; 2 null argument; 4 no memory.
MRESULT UITEMGR_Create(const MHandle *app, UITextElemMgr **out);
MRESULT UITEMGR_Destroy(UITextElemMgr *mgr);
// 0 also when the element is listed already; 5 when the list refuses.
MRESULT UITEMGR_AddTextElem(UITextElemMgr *mgr, MHandle element);
// UITEMGR_ERR_NOT_LISTED when the element is not listed.
MRESULT UITEMGR_RemoveTextElem(UITextElemMgr *mgr, MHandle element);
// Redraws every listed element with its current texture. 2 null; 5 the list ended early.
MRESULT UITEMGR_RefreshTextElem(UITextElemMgr *mgr);

#endif
