// The application's animation pass-throughs: each checks its pointer arguments, fetches the
// animation or compound-animation manager and returns that manager's result.
#include "qvui/qverror.h"
#include "ui/core/dmanimmgr.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uiapp.h"

namespace {

// The application returns its managers as untyped handles, so the cast must name the type that the
// getter's manager really has; the compiler can't catch a mismatch. A null result passes through,
// and each caller has to test it before use.
DMAnimMgr *AnimMgr(MHandle app) {
  return (DMAnimMgr *)UIAPP_GetAnimMgr(app);
}

// Kept apart from AnimMgr because DMCAM_ functions take this manager and DMAM_ functions the
// other.
DMCompoundAnimMgr *ComAnimMgr(MHandle app) {
  return (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(app);
}

}  // namespace

MRESULT UIAPP_CreateComAnim(MHandle app, const DMCAM_ComAnimParam *desc, DMCAM_ComAnim **comAnim) {
  // Arguments are tested before the manager is fetched, so a null desc on an application without a
  // manager gives MERR_INVALID_PARAM, not MERR_BAD_STATE. On both early returns *comAnim keeps its
  // old value, so callers should rely on it only after success.
  if (!app || !desc || !comAnim) return MERR_INVALID_PARAM;
  DMCompoundAnimMgr *m = ComAnimMgr(app);
  return m ? DMCAM_CreateComAnim(m, desc, comAnim) : MERR_BAD_STATE;
}

MRESULT UIAPP_GetComAnimHandle(MHandle app, MHandle widget, MDWord id, DMCAM_ComAnim **comAnim) {
  // The widget isn't tested here: a null one reaches DMCAM_GetComAnimHandle, whose result then
  // decides.
  if (!app || !comAnim) return MERR_INVALID_PARAM;
  DMCompoundAnimMgr *m = ComAnimMgr(app);
  return m ? DMCAM_GetComAnimHandle(m, widget, id, comAnim) : MERR_BAD_STATE;
}

MRESULT UIAPP_ComAnimOperate(MHandle app, DMCAM_ComAnim *comAnim, MDWord operation,
                             const MVoid *param) {
  // A null param is let through, since its meaning depends on the operation.
  if (!app || !comAnim) return MERR_INVALID_PARAM;
  DMCompoundAnimMgr *m = ComAnimMgr(app);
  return m ? DMCAM_ComAnimOperate(m, comAnim, operation, param) : MERR_BAD_STATE;
}

MRESULT UIAPP_CreateAnimationByID(MHandle app, MHandle widget, MInt32 resId, QVAE_Animation *anim) {
  if (!app || !widget || !anim) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_CreateAnimationByID(m, widget, resId, anim) : MERR_BAD_STATE;
}

// Unlike the compound and template descriptions, desc is not const, so the manager is free to
// write to the caller's record.
MRESULT UIAPP_CreateUserAnimation(MHandle app, DMAM_UserAnimDesc *desc, QVAE_Animation *anim) {
  if (!app || !desc || !anim) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_CreateUserAnimation(m, desc, anim) : MERR_BAD_STATE;
}

MRESULT UIAPP_DeleteUserAnimation(MHandle app, QVAE_Animation anim, MInt32 flag) {
  if (!app || !anim) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_DeleteUserAnimation(m, anim, flag) : MERR_BAD_STATE;
}

MRESULT UIAPP_BindUserAnimation(MHandle app, QVAE_Animation anim, MInt32 track, MInt32 argument,
                                MHandle widget, MDWord elementId) {
  // Only the handles are tested; track, argument and elementId go on unchanged, whatever their
  // range.
  if (!app || !anim || !widget) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_BindUserAnimation(m, anim, track, argument, widget, elementId) : MERR_BAD_STATE;
}

// Names a binding by animation, track, widget and element; the argument given when binding is not
// needed.
MRESULT UIAPP_UnbindUserAnimation(MHandle app, QVAE_Animation anim, MInt32 track, MHandle widget,
                                  MDWord elementId) {
  if (!app || !anim || !widget) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_UnbindUserAnimation(m, anim, track, widget, elementId) : MERR_BAD_STATE;
}

MRESULT UIAPP_UsrAnimOperate(MHandle app, QVAE_Animation anim, MDWord operation, MVoid *param) {
  // As with the compound version, param may be null here.
  if (!app || !anim) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_UserAnimOperate(m, anim, operation, param) : MERR_BAD_STATE;
}

MRESULT UIAPP_CreateTransitionTemplate(MHandle app, const DMAM_TemplateDesc *desc,
                                       QVAE_TransitionTemplate *tmpl) {
  if (!app || !desc || !tmpl) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_CreateTransitionTemplate(m, desc, tmpl) : MERR_BAD_STATE;
}

MRESULT UIAPP_DeleteTransitionTemplate(MHandle app, QVAE_TransitionTemplate tmpl, MInt32 flag) {
  // The handle comes by value, so the caller's own copy is not cleared by a successful delete.
  if (!app || !tmpl) return MERR_INVALID_PARAM;
  DMAnimMgr *m = AnimMgr(app);
  return m ? DMAM_DeleteTransitionTemplate(m, tmpl, flag) : MERR_BAD_STATE;
}
