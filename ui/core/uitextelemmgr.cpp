// The text-element manager: a list of the elements that show text, redrawn when the language
// changes.
#include "ui/core/uitextelemmgr.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uielement.h"

namespace {

// Matches by handle identity: the element behind the handle is not read, so it is found just by
// the same value it was added with.
MBool s_UITEMGR_fnSearchByElemHandle(MVoid *value, MVoid *key) {
  return value == key ? MTRUE : MFALSE;
}

}  // namespace

MRESULT UITEMGR_Create(const MHandle *app, UITextElemMgr **out) {
  if (!out) return MERR_INVALID_PARAM;
  const MHandle a = app ? *app : MNull;
  UITextElemMgr *m = (UITextElemMgr *)UTIL_MMemAlloc(a, sizeof(UITextElemMgr));
  if (!m) return MERR_NO_MEMORY;
  m->app = a;
  m->elements = DMLI_Create(a);
  if (!m->elements) {
    // Without a list the manager is of no use, so its record goes back through the handle it was
    // allocated with, and *out stays untouched.
    UTIL_MMemFree(a, m);
    return MERR_NO_MEMORY;
  }
  *out = m;
  return 0;
}

MRESULT UITEMGR_Destroy(UITextElemMgr *mgr) {
  if (!mgr) return MERR_INVALID_PARAM;
  // The list goes first because the record holds the pointer to it.
  DMLI_Destroy(mgr->elements);
  UTIL_MMemFree(mgr->app, mgr);
  return 0;
}

MRESULT UITEMGR_AddTextElem(UITextElemMgr *mgr, MHandle element) {
  if (!mgr || !element) return MERR_INVALID_PARAM;
  // Searching before adding keeps a handle in the list at most once, so one removal unlists it and
  // a refresh redraws it once.
  if (DMLI_Search(mgr->elements, element, s_UITEMGR_fnSearchByElemHandle)) return 0;
  return DMLI_PushBack(mgr->elements, element) ? 0 : MERR_BAD_STATE;
}

MRESULT UITEMGR_RemoveTextElem(UITextElemMgr *mgr, MHandle element) {
  if (!mgr || !element) return MERR_INVALID_PARAM;
  DMLINode *n = DMLI_Search(mgr->elements, element, s_UITEMGR_fnSearchByElemHandle);
  if (!n) return UITEMGR_ERR_NOT_LISTED;
  DMLI_Erase(mgr->elements, n);
  return 0;
}

MRESULT UITEMGR_RefreshTextElem(UITextElemMgr *mgr) {
  if (!mgr) return MERR_INVALID_PARAM;
  const MDWord n = DMLI_Size(mgr->elements);
  DMLINode *node = DMLI_Begin(mgr->elements);
  for (MDWord i = 0; i < n; i++) {
    if (!node) return MERR_BAD_STATE;
    // The successor is read before the redraw, so the walk does not touch the current node again
    // once the element's own code has run.
    DMLINode *next = DMLI_Next(mgr->elements, node);
    UIET_RefreshTexture(DMLI_Value(mgr->elements, node));
    node = next;
  }
  return 0;
}
