// The notification manager: turns the engine's animation notifications into messages to the
// widget that owns the animation.
#ifndef QVUI_UI_CORE_UINOTIFYMGR_H
#define QVUI_UI_CORE_UINOTIFYMGR_H

#include "platform/dmli.h"
#include "qvui/qvae.h"

// Not registered (0x80000, as the notification manager reports it).
#define UINTMG_ERR_NOT_FOUND 0x80000u
// The widget message of an animation's state.
#define UINTMG_MSG_ANIM_STATE 0x1010u
// The widget message that follows an event of an animation's event list.
#define UINTMG_MSG_ANIM_EVENT 0x1030u

typedef struct _tag_UINotifyItem {
  QVAE_Animation anim;
  MHandle owner;
  MInt32 animId;  // the ID the owner gave the animation
} UINotifyItem;

typedef struct _tag_UINotifyMgr {
  MHandle app;
  DMLIList *items;
} UINotifyMgr;

typedef struct _tag_UINTMG_CreateParam {
  MHandle app;
} UINTMG_CreateParam;

// 0; 2 for a null output or parameter; 4 no memory.
MRESULT UINTMG_Create(const UINTMG_CreateParam *param, UINotifyMgr **manager);
MVoid UINTMG_Destroy(UINotifyMgr *manager);
// 0 (also when the animation is registered already: the first owner stays); 2 for null; 4.
MRESULT UINTMG_AddAnimation(UINotifyMgr *manager, QVAE_Animation anim, MHandle owner,
                            MInt32 animId);
// 0; 2 for null; UINTMG_ERR_NOT_FOUND.
MRESULT UINTMG_RemoveAnimation(UINotifyMgr *manager, QVAE_Animation anim);
// The engine's notification callback (SetCallback index 0, kind 1, user data the manager).
MRESULT UINTMG_CbNotify(MVoid *manager, QVAE_Animation anim, MDWord code, MInt32 arg,
                        MInt32 unused);

#endif
