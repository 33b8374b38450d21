// The animation manager. Records are found by their engine handle; the engine's errors are
// passed on unchanged.
#include "ui/core/dmanimmgr.h"

#include <string.h>

#include "engine/qvae_anim.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiapp.h"

namespace {

// The callback receives no manager, so the app needed for the free comes from the list itself.
MVoid FreeRecord(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

MVoid s_DMAM_CBDestroyTransitionTemplateItem(DMLIList *list, MVoid *value) {
  FreeRecord(list, value);
}

MVoid s_DMAM_CBDestroyAnimItem(DMLIList *list, MVoid *value) {
  FreeRecord(list, value);
}

// Compares the key as a plain pointer and never follows it, so a record can still be found after
// the engine has destroyed the object.
MBool SameHandle(MVoid *value, MVoid *key) {
  return value && ((DMAM_AnimRecord *)value)->handle == key;
}

MBool s_DMAM_CBSearchTransitionTemplateByID(MVoid *value, MVoid *key) {
  return SameHandle(value, key);
}

MBool s_DMAM_CBSearchUserAnimByID(MVoid *value, MVoid *key) {
  return SameHandle(value, key);
}

// Asked for on every call and not kept in the manager. The result can be null, and callers must
// test it before they pass it to Vt.
MHandle Engine(const DMAnimMgr *m) {
  return UIAPP_GetCurQVAE(m->app);
}

// The first pointer-sized field of the engine object is the address of its function table. This
// reads through the handle at once, so null is not allowed.
const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface *const *)engine;
}

// Appends a record; 4 when it cannot be made.
MRESULT Append(DMAnimMgr *m, DMLIList *list, MHandle handle, MUInt8 kind, MInt32 w1, MInt32 w2) {
  DMAM_AnimRecord *r = (DMAM_AnimRecord *)UTIL_MMemAlloc(m->app, sizeof(DMAM_AnimRecord));
  if (!r) return MERR_NO_MEMORY;
  memset(r, 0, sizeof(*r));
  r->handle = handle;
  r->kind = kind;
  r->lWord1 = w1;
  r->lWord2 = w2;
  // On success the list holds the record and its destroy callback frees it later. On failure
  // nothing else refers to the record, so it is freed here.
  if (DMLI_PushBack(list, r)) return 0;
  UTIL_MMemFree(m->app, r);
  return MERR_NO_MEMORY;
}

// The engine object of the widget's element.
QVAE_Object ObjectOf(MHandle widget, MDWord elementId) {
  return UIAA_GetObjHandle(UIAA_GetWidgetAgent(widget), elementId);
}

}  // namespace

MRESULT DMAM_Create(const DMAM_CreateParam *param, DMAnimMgr **manager) {
  if (!param || !manager) return MERR_INVALID_PARAM;
  *manager = MNull;
  DMAnimMgr *m = (DMAnimMgr *)UTIL_MMemAlloc(param->app, sizeof(DMAnimMgr));
  if (!m) return MERR_NO_MEMORY;
  memset(m, 0, sizeof(*m));
  m->app = param->app;
  m->templates = DMLI_Create(param->app);
  m->userAnims = DMLI_Create(param->app);
  // If only one list was made, the other pointer is null, and DMAM_Destroy hands both to
  // DMLI_Destroy as they are.
  if (!m->templates || !m->userAnims) {
    DMAM_Destroy(m);
    return MERR_NO_MEMORY;
  }
  // Both lists are still empty here, so no record can be added before its destroy callback is in
  // place.
  DMLI_RegCBDestroyFnc(m->templates, s_DMAM_CBDestroyTransitionTemplateItem);
  DMLI_RegCBDestroyFnc(m->userAnims, s_DMAM_CBDestroyAnimItem);
  *manager = m;
  return 0;
}

// The lists go first because their pointers and the app are read from the manager. The engine is
// not called: its animations and templates are not destroyed along with the records.
MRESULT DMAM_Destroy(DMAnimMgr *manager) {
  if (!manager) return MERR_INVALID_PARAM;
  DMLI_Destroy(manager->templates);
  DMLI_Destroy(manager->userAnims);
  UTIL_MMemFree(manager->app, manager);
  return 0;
}

MRESULT DMAM_CreateAnimationByID(DMAnimMgr *manager, MHandle widget, MInt32 resId,
                                 QVAE_Animation *anim) {
  if (!manager || !anim) return MERR_INVALID_PARAM;
  *anim = MNull;
  // The widget's agent supplies the bin and scene IDs that resId is looked up with, so a widget
  // without an agent cannot be served.
  const UIAnimAgent *agent = UIAA_GetWidgetAgent(widget);
  if (!agent) return MERR_BAD_STATE;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  const MRESULT r = Vt(e)->CreateAnimation(e, (MInt32)UIAA_GetBinID(agent),
                                           (MInt32)UIAA_GetSceneID(agent), resId, anim);
  if (r != 0) return r;
  // There is no frame or key count to store for this kind, so both words are -1.
  return Append(manager, manager->userAnims, *anim, DMAM_KIND_BY_ID, -1, -1);
}

MRESULT DMAM_CreateUserAnimation(DMAnimMgr *manager, DMAM_UserAnimDesc *desc,
                                 QVAE_Animation *anim) {
  if (!manager || !desc || !anim || !desc->pKeys) return MERR_INVALID_PARAM;
  *anim = MNull;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  QVAE_UserAnimDesc req;
  // Type 0 selects the object class; any other value selects the camera class.
  req.lClass = (MInt32)(desc->type ? DMAM_CLASS_USER_CAMERA : DMAM_CLASS_USER_OBJECT);
  req.lFrameCount = desc->lFrameCount;
  req.lPartCount = desc->lKeyCount;
  // The request starts out with the caller's own array, so a different pointer after the call
  // shows that the engine substituted its own. That array must then hold at least lKeyCount
  // entries.
  req.pParts = desc->pKeys;
  const MRESULT r = Vt(e)->CreateUserAnimation(e, &req, anim);
  if (r != 0) return r;
  // The list numbers go back into the caller's keys when the engine answered with keys of its
  // own.
  if (req.pParts != desc->pKeys && req.pParts)
    for (MInt32 i = 0; i < desc->lKeyCount; i++) desc->pKeys[i].lListNo = req.pParts[i].lListNo;
  // With 30 frames and 4 keys the record gets lWord1 = 30 and lWord2 = 4.
  return Append(manager, manager->userAnims, *anim, desc->type, desc->lFrameCount, desc->lKeyCount);
}

MRESULT DMAM_DeleteUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 param) {
  (void)param;
  if (!manager) return MERR_INVALID_PARAM;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  const MRESULT r = Vt(e)->DestroyAnimation(e, anim);
  // The record is dropped only once the engine has destroyed the animation. After an error it
  // stays listed, and the engine's code is returned.
  if (r == 0) DMLI_DeleteByCondition(manager->userAnims, anim, s_DMAM_CBSearchUserAnimByID);
  return r;
}

MRESULT DMAM_CreateTransitionTemplate(DMAnimMgr *manager, const DMAM_TemplateDesc *desc,
                                      QVAE_TransitionTemplate *tmpl) {
  if (!manager || !desc || !tmpl || !desc->pKeys) return MERR_INVALID_PARAM;
  *tmpl = MNull;
  MHandle e = Engine(manager);
  // A missing engine is reported as MERR_BAD_STATE here, while the other calls answer
  // MERR_INVALID_PARAM.
  if (!e) return MERR_BAD_STATE;
  QVAE_TemplateDesc req;
  req.lType = desc->type;
  req.lFrameCount = desc->lFrameCount;
  req.lKeyCount = desc->lKeyCount;
  // The keys are reinterpreted, not converted, so the manager's key type and QVAE_TemplateKey must
  // keep the same memory layout.
  req.pKeys = (const QVAE_TemplateKey *)desc->pKeys;
  const MRESULT r = Vt(e)->CreateTransitionTemplate(e, &req, tmpl);
  if (r != 0) return r;
  return Append(manager, manager->templates, *tmpl, desc->type, desc->lFrameCount, desc->lKeyCount);
}

MRESULT DMAM_DeleteTransitionTemplate(DMAnimMgr *manager, QVAE_TransitionTemplate tmpl,
                                      MInt32 param) {
  (void)param;
  if (!manager) return MERR_INVALID_PARAM;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  const MRESULT r = Vt(e)->DestroyTransitionTemplate(e, tmpl);
  if (r == 0)
    DMLI_DeleteByCondition(manager->templates, tmpl, s_DMAM_CBSearchTransitionTemplateByID);
  return r;
}

MRESULT DMAM_BindUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 track,
                               MInt32 argument, MHandle widget, MDWord elementId) {
  if (!manager) return MERR_INVALID_PARAM;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  // The manager's lists are neither consulted nor changed, so a binding leaves no trace in the
  // records.
  return Vt(e)->AnimationBindObj(e, anim, ObjectOf(widget, elementId), track, argument, MNull);
}

MRESULT DMAM_UnbindUserAnimation(DMAnimMgr *manager, QVAE_Animation anim, MInt32 track,
                                 MHandle widget, MDWord elementId) {
  if (!manager) return MERR_INVALID_PARAM;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  // The object is looked up again and not remembered from the bind, so the widget and element must
  // still resolve to the object that was bound.
  return Vt(e)->AnimationUnbindObj(e, anim, ObjectOf(widget, elementId), track);
}

MRESULT DMAM_UserAnimOperate(DMAnimMgr *manager, QVAE_Animation anim, MDWord operation,
                             MVoid *param) {
  if (!manager || !anim) return MERR_INVALID_PARAM;
  MHandle e = Engine(manager);
  if (!e) return MERR_INVALID_PARAM;
  // Only the low byte of the operation reaches the engine: 0x0102 arrives as 2.
  return Vt(e)->AnimationOperate(e, anim, (MInt32)(operation & 0xFFu), param);
}
