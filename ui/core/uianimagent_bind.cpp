// The animation agent's bindings: objects bound to the tracks of its animations, recorded per
// animation (newest first) with the group each binding was made in, and unbound by record, by
// element, by group or all at once. Bindings of a description carry the group
// UIAA_GROUP_DESCRIPTION; every other binding operation takes a new group (the first is 1).
#include <string.h>

#include "engine/qvae_anim.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimagent_priv.h"
#include "ui/core/uiwidget.h"

namespace {

// Records a binding at the front of the animation's list; null when memory runs out.
UIAA_BindItem *Record(UIAnimAgent *a, UIAA_AnimItem *item, QVAE_Object obj, MInt32 track,
                      MDWord group) {
  UIAA_BindItem *bi = (UIAA_BindItem *)UTIL_MMemAlloc(a->app, sizeof(UIAA_BindItem));
  if (!bi) return MNull;
  memset(bi, 0, sizeof(*bi));
  bi->pAgent = a;
  // UIAA_UnbindAnimation finds the animation again through this resource ID, so the record must
  // carry the ID of the animation whose list it joins.
  bi->dwResID = item->dwResID;
  bi->hObject = obj;
  bi->lTrack = track;
  bi->dwGroup = group;
  if (DMLI_PushFront(item->binds, bi)) return bi;
  // Nothing else refers to a record that the list refused, so it is freed here.
  UTIL_MMemFree(a->app, bi);
  return MNull;
}

// Binds without options and records; the engine's result, or 4 (the binding is undone).
MRESULT BindAndRecord(UIAnimAgent *a, UIAA_AnimItem *item, QVAE_Object obj, MInt32 track,
                      MInt32 argument, MDWord group) {
  if (!a->engine || !item->hAnim) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = UIAA_Vt(a);
  // The engine binds first, so a refusal leaves no record behind. When the record fails instead,
  // the same object and track are unbound again, and the engine and the list stay in step.
  const MRESULT r = vt->AnimationBindObj(a->engine, item->hAnim, obj, track, argument, MNull);
  if (r != 0) return r;
  if (Record(a, item, obj, track, group)) return 0;
  vt->AnimationUnbindObj(a->engine, item->hAnim, obj, track);
  return MERR_NO_MEMORY;
}

// Binds every object of the widget and of its sub-widgets, depth first, stopping at the first
// error; 5 for a widget without agent.
MRESULT s_UIAA_BindOneMatrix(UIAnimAgent *a, UIAA_AnimItem *item, MHandle widget, MInt32 track,
                             MInt32 argument, MDWord group) {
  // The objects come from the widget's own agent t, but the bindings are recorded in the animation
  // of agent a. An agent's list can therefore name objects of widgets below it, which is why
  // UIAA_ForgetObject also searches the ancestors.
  const UIAnimAgent *t = UIAA_GetWidgetAgent(widget);
  if (!t) return MERR_BAD_STATE;
  MRESULT r = 0;
  for (DMLINode *n = DMLI_Begin(t->objs); n; n = DMLI_Next(t->objs, n)) {
    const UIAA_ObjItem *o = (const UIAA_ObjItem *)DMLI_Value(t->objs, n);
    if (!o->hObject) continue;
    r = BindAndRecord(a, item, o->hObject, track, argument, group);
    // Objects bound before the error stay bound and recorded under the group, so the caller can
    // still undo them by group.
    if (r != 0) return r;
  }
  DMLIList *subs = UIWT_Block(widget)->subList;
  for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n)) {
    // A sub-widget without an agent ends the whole walk with MERR_BAD_STATE, even when its
    // parent's objects were all bound.
    r = s_UIAA_BindOneMatrix(a, item, DMLI_Value(subs, n), track, argument, group);
    if (r != 0) return r;
  }
  return r;
}

// Removes every bind item of the list that matches; the number removed.
template <typename Match>
MDWord RemoveBinds(DMLIList *list, Match match) {
  MDWord removed = 0;
  for (DMLINode *n = DMLI_Begin(list); n;) {
    // The successor is read before the erase, because the erased node can no longer lead to it.
    DMLINode *next = DMLI_Next(list, n);
    if (match((const UIAA_BindItem *)DMLI_Value(list, n))) {
      DMLI_Erase(list, n);
      removed++;
    }
    n = next;
  }
  return removed;
}

// s_Bind_SearchByObjMatrix: the first bind item with the object, track and group.
UIAA_BindItem *s_Bind_SearchByObjMatrix(DMLIList *list, QVAE_Object obj, MInt32 track,
                                        MDWord group) {
  // New records go to the front, so among duplicates the newest is found.
  for (DMLINode *n = DMLI_Begin(list); n; n = DMLI_Next(list, n)) {
    UIAA_BindItem *bi = (UIAA_BindItem *)DMLI_Value(list, n);
    if (bi && bi->hObject == obj && bi->lTrack == track && bi->dwGroup == group) return bi;
  }
  return MNull;
}

// Forgets the object's bind items in one agent.
MVoid ForgetIn(UIAnimAgent *a, QVAE_Object obj) {
  for (DMLINode *n = DMLI_Begin(a->anims); n; n = DMLI_Next(a->anims, n)) {
    UIAA_AnimItem *it = (UIAA_AnimItem *)DMLI_Value(a->anims, n);
    RemoveBinds(it->binds, [obj](const UIAA_BindItem *bi) { return bi && bi->hObject == obj; });
    // The animation's description keeps object handles of its own, apart from the bind list. They
    // are nulled rather than removed, so the count and the order of the other entries stand.
    for (MDWord k = 0; k < it->info.dwBindCount; k++)
      if (it->info.pBinds[k].hObject == obj) it->info.pBinds[k].hObject = MNull;
  }
}

}  // namespace

// Clears only the handles kept on this side and makes no engine call. It starts with the given
// agent and climbs the parent chain; an ancestor without an agent is passed over and the climb
// goes on.
MVoid UIAA_ForgetObject(UIAnimAgent *agent, QVAE_Object object) {
  if (!agent || !object) return;
  ForgetIn(agent, object);
  for (UIWidgetBlock *b = UIWT_Block(agent->widget); b && b->hParent;) {
    UIAnimAgent *up = UIAA_GetWidgetAgent(b->hParent);
    if (up) ForgetIn(up, object);
    b = UIWT_Block(b->hParent);
  }
}

UIAA_BindItem *UIAA_BindAnimation(UIAnimAgent *agent, MDWord animId, QVAE_Object object,
                                  MInt32 track, MInt32 argument, MInt32 direct, const MVoid *a,
                                  const MVoid *b, MInt32 c) {
  if (!agent) return MNull;
  UIAA_AnimItem *item = UIAA_FindAnimItem(agent, animId);
  if (!item || !item->hAnim || !agent->engine) return MNull;
  // The number is taken before the engine is asked, so a refused binding uses one up and group
  // numbers can have gaps.
  const MDWord group = UIAA_GetNewGroupID(agent);
  QVAE_BlendPoses poses;
  memset(&poses, 0, sizeof(poses));
  // Start and end poses: given (mode 2) or from the keys (mode 1).
  poses.dwMode = (a ? 2u : 1u) | (b ? 0x20000u : 0x10000u);
  poses.pStartPose = (const S3DMOTIONDATA *)a;
  poses.pEndPose = (const S3DMOTIONDATA *)b;
  poses.lRelative = c;
  // With direct set the engine gets no poses at all, and a, b and c have no effect.
  const QVAE_Interface *vt = UIAA_Vt(agent);
  if (vt->AnimationBindObj(agent->engine, item->hAnim, object, track, argument,
                           direct ? MNull : &poses) != 0)
    return MNull;
  if (!object) return MNull;
  UIAA_BindItem *bi = Record(agent, item, object, track, group);
  // Without a record no caller could undo this binding, so it is taken back and null is returned.
  if (!bi) vt->AnimationUnbindObj(agent->engine, item->hAnim, object, track);
  return bi;
}

// A nonzero elementId binds that one element, looked up in the target's agent, or in this agent
// when target is null. An elementId of 0 binds the whole target widget with its sub-widgets, and
// then a null target is an error.
MRESULT UIAA_BindOneMatrix(UIAnimAgent *agent, MDWord animId, MHandle target, MDWord elementId,
                           MInt32 track, MInt32 argument, MDWord *group) {
  if (!agent) return MERR_INVALID_PARAM;
  UIAA_AnimItem *item = UIAA_FindAnimItem(agent, animId);
  if (!item) return MERR_BAD_STATE;
  const MDWord g = UIAA_GetNewGroupID(agent);
  MRESULT r;
  if (elementId) {
    const UIAnimAgent *t = target ? UIAA_GetWidgetAgent(target) : agent;
    QVAE_Object obj = t ? UIAA_FindObjInWidget(t, elementId, 1) : MNull;
    r = obj ? BindAndRecord(agent, item, obj, track, argument, g) : MERR_INVALID_PARAM;
  } else {
    r = target ? s_UIAA_BindOneMatrix(agent, item, target, track, argument, g) : MERR_INVALID_PARAM;
  }
  // The group is handed out on failure too, since a walk that stopped halfway leaves bindings
  // under it. It stays unwritten only when the agent or the animation was not found.
  if (group) *group = g;
  return r;
}

MRESULT UIAA_UnbindAnimation(UIAnimAgent *agent, UIAA_BindItem *item) {
  if (!agent || !item || !item->pAgent) return MERR_INVALID_PARAM;
  // The record's own agent does the work; the agent passed in is only checked for null.
  UIAnimAgent *owner = item->pAgent;
  UIAA_AnimItem *anim = UIAA_FindAnimItemByResID(owner, item->dwResID);
  if (!anim) return MERR_INVALID_PARAM;
  if (!owner->engine || !anim->hAnim) return 0;
  // The record goes with its match: keep what it names.
  const QVAE_Object obj = item->hObject;
  const MInt32 track = item->lTrack;
  const MDWord group = item->dwGroup;
  if (UIAA_Vt(owner)->AnimationUnbindObj(owner->engine, anim->hAnim, obj, track) != 0) return 0;
  // The match is by value, not by address, so duplicates with the same object, track and group go
  // together. After this the caller's item pointer is no longer usable.
  const MDWord removed = RemoveBinds(anim->binds, [&](const UIAA_BindItem *bi) {
    return bi && bi->hObject == obj && bi->lTrack == track && bi->dwGroup == group;
  });
  return removed ? 0 : MERR_BAD_STATE;
}

MRESULT UIAA_UnbindAnimationByID(UIAnimAgent *agent, MDWord animId, MDWord elementId, MInt32 track,
                                 MDWord group) {
  if (!agent) return MERR_INVALID_PARAM;
  UIAA_AnimItem *item = UIAA_FindAnimItem(agent, animId);
  if (!item) return MERR_INVALID_PARAM;
  // The object is looked up from this agent. An unknown element ends here, before the bind list is
  // searched.
  QVAE_Object obj = UIAA_FindObjInWidget(agent, elementId, 1);
  if (!obj || !item->binds) return MERR_INVALID_PARAM;
  UIAA_BindItem *bi = s_Bind_SearchByObjMatrix(item->binds, obj, track, group);
  if (!bi) return MERR_INVALID_PARAM;
  // The record found names this agent as its owner, so the engine call and the removal are left to
  // the common path.
  return UIAA_UnbindAnimation(agent, bi);
}

MRESULT UIAA_UnBindAllAnimation(UIAnimAgent *agent, MDWord animId) {
  if (!agent) return MERR_INVALID_PARAM;
  UIAA_AnimItem *item = UIAA_FindAnimItem(agent, animId);
  if (!item) return MERR_INVALID_PARAM;
  const bool engine = agent->engine && item->hAnim;
  for (DMLINode *n = DMLI_Begin(item->binds); n; n = DMLI_Next(item->binds, n)) {
    const UIAA_BindItem *bi = (const UIAA_BindItem *)DMLI_Value(item->binds, n);
    // A null entry stops the loop before the list is cleared, so the records remain although
    // earlier ones are already unbound in the engine.
    if (!bi) return MERR_BAD_STATE;
    if (engine)
      UIAA_Vt(agent)->AnimationUnbindObj(agent->engine, item->hAnim, bi->hObject, bi->lTrack);
  }
  // The engine's results are not looked at, and without an engine or animation handle the records
  // are dropped all the same. An empty list also gives 0.
  DMLI_Clear(item->binds);
  return 0;
}

MRESULT UIAA_UnBindOneMatrix(UIAnimAgent *agent, MDWord animId, MHandle widget, MInt32 track,
                             MDWord group) {
  (void)widget;
  if (!agent) return MERR_INVALID_PARAM;
  UIAA_AnimItem *item = UIAA_FindAnimItem(agent, animId);
  if (!item) return MERR_BAD_STATE;
  const bool engine = agent->engine && item->hAnim;
  // The engine pass must come first, because the records removed below are what name the objects
  // to unbind. It passes on the caller's track, while records are chosen by group alone.
  for (DMLINode *n = DMLI_Begin(item->binds); n; n = DMLI_Next(item->binds, n)) {
    const UIAA_BindItem *bi = (const UIAA_BindItem *)DMLI_Value(item->binds, n);
    if (bi && bi->dwGroup == group && engine)
      UIAA_Vt(agent)->AnimationUnbindObj(agent->engine, item->hAnim, bi->hObject, track);
  }
  const MDWord removed = RemoveBinds(
      item->binds, [group](const UIAA_BindItem *bi) { return bi && bi->dwGroup == group; });
  // No record with this group, as on a second call with the same number, gives MERR_BAD_STATE.
  return removed ? 0 : MERR_BAD_STATE;
}
