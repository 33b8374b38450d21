// The notification manager.
#include "ui/core/uinotifymgr.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/ui_calls.h"

namespace {

// Both ends are inclusive and the span must match kStateOf, which is indexed by code minus
// kNotifyFirst: 0x10004 gives index 3 and so 0x1000A.
constexpr MDWord kNotifyFirst = 0x10001u, kNotifyLast = 0x10006u, kNotifySeekDone = 0x10004u;

// p1 of the state message by engine code 0x10001 to 0x10006.
constexpr MDWord kStateOf[6] = {0x10009u, 0x10001u, 0x10004u, 0x1000Au, 0x10005u, 0x10007u};

// Registered as the list's destroy callback, so the list owns the items and neither
// UINTMG_RemoveAnimation nor UINTMG_Destroy frees one itself.
MVoid FreeItem(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

MBool SameAnim(MVoid *value, MVoid *key) {
  return ((UINotifyItem *)value)->anim == key;
}

UINotifyItem *Find(UINotifyMgr *m, QVAE_Animation anim) {
  DMLINode *n = DMLI_Search(m->items, (MVoid *)anim, SameAnim);
  return n ? (UINotifyItem *)DMLI_Value(m->items, n) : MNull;
}

}  // namespace

MRESULT UINTMG_Create(const UINTMG_CreateParam *param, UINotifyMgr **manager) {
  if (!param || !manager) return MERR_INVALID_PARAM;
  *manager = MNull;
  UINotifyMgr *m = (UINotifyMgr *)UTIL_MMemAlloc(param->app, sizeof(UINotifyMgr));
  if (!m) return MERR_NO_MEMORY;
  m->app = param->app;
  m->items = DMLI_Create(param->app);
  if (!m->items) {
    UTIL_MMemFree(param->app, m);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(m->items, FreeItem);
  *manager = m;
  return 0;
}

MVoid UINTMG_Destroy(UINotifyMgr *manager) {
  if (!manager) return;
  DMLI_Destroy(manager->items);
  UTIL_MMemFree(manager->app, manager);
}

MRESULT UINTMG_AddAnimation(UINotifyMgr *manager, QVAE_Animation anim, MHandle owner,
                            MInt32 animId) {
  if (!manager || !anim || !owner) return MERR_INVALID_PARAM;
  if (Find(manager, anim)) return 0;
  UINotifyItem *item = (UINotifyItem *)UTIL_MMemAlloc(manager->app, sizeof(UINotifyItem));
  if (!item) return MERR_NO_MEMORY;
  item->anim = anim;
  item->owner = owner;
  item->animId = animId;
  // The list takes the item over only when the push succeeds; after a failure it must be freed
  // here.
  if (!DMLI_PushBack(manager->items, item)) {
    UTIL_MMemFree(manager->app, item);
    return MERR_NO_MEMORY;
  }
  return 0;
}

MRESULT UINTMG_RemoveAnimation(UINotifyMgr *manager, QVAE_Animation anim) {
  if (!manager) return MERR_INVALID_PARAM;
  DMLINode *n = DMLI_Search(manager->items, (MVoid *)anim, SameAnim);
  if (!n) return UINTMG_ERR_NOT_FOUND;
  DMLI_Erase(manager->items, n);
  return 0;
}

MRESULT UINTMG_CbNotify(MVoid *manager, QVAE_Animation anim, MDWord code, MInt32 arg,
                        MInt32 unused) {
  (void)unused;
  UINotifyMgr *m = (UINotifyMgr *)manager;
  if (!m) return MERR_INVALID_PARAM;
  // The lookup comes before the code is classified, but its failure is judged in each branch,
  // because a state code answers UINTMG_ERR_NOT_FOUND and an event code MERR_BAD_STATE.
  const UINotifyItem *item = Find(m, anim);
  if (code >= kNotifyFirst && code <= kNotifyLast) {
    if (!item) return UINTMG_ERR_NOT_FOUND;
    if (!item->owner) return 0;
    // A finished seek packs two values: arg 3 with ID 0x50007 gives 0x30007, so only the low 16
    // bits of the ID and of arg survive. The other codes pass the whole ID.
    const MDWord p2 = code == kNotifySeekDone
                          ? ((MDWord)arg << 16) | ((MDWord)item->animId & 0xFFFFu)
                          : (MDWord)item->animId;
    return UI_PostWidgetMessage(item->owner, UINTMG_MSG_ANIM_STATE,
                                (QVUI_MsgParam)kStateOf[code - kNotifyFirst],
                                (QVUI_MsgParam)(MInt32)p2);
  }
  // An event of the animation's event list: the code itself, then the event message.
  if (!item) return MERR_BAD_STATE;
  if (!item->owner) return 0;
  // Copied before the send, because a handler that removes the animation frees the item and leaves
  // the pointer dangling.
  const MHandle owner = item->owner;
  const MInt32 animId = item->animId;
  UI_SendWidgetMessage(owner, code, (QVUI_MsgParam)animId, 0);
  // The first handler may have destroyed the owner (and with it its animations): look again.
  item = Find(m, anim);
  // Comparing the owner also covers a handler that removed the animation and registered it again
  // for another widget, which must not get the second message.
  if (!item || item->owner != owner) return 0;
  return UI_SendWidgetMessage(owner, UINTMG_MSG_ANIM_EVENT, (QVUI_MsgParam)code,
                              (QVUI_MsgParam)animId);
}
