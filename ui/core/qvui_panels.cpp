// The native interface of a library instance: panels, focus and hit testing, rendering widgets
// into a buffer or a texture, and the animation and compound-animation calls. Each checks its
// arguments and hands the call to the panel manager, the widget or the animation managers.
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmanimmgr.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uiapp.h"
#include "ui/core/uielement.h"
#include "ui/core/uipanelmgr.h"
#include "ui/core/uiwidget.h"

namespace {

// Asks the application for its manager on each call and keeps no copy here, so a caller always
// works with the manager of the moment. The answer can be null, which QVUI_SetFocus tests for.
UIPanelManager *Panels(MHandle app) {
  return (UIPanelManager *)UIAPP_GetPanelMgr(app);
}

}  // namespace

// Asks the panel manager for the element at the point, then derives the widget from the element's
// parent. The manager's result is returned whether or not an element was found.
MRESULT QVUI_Hittest(MHandle hApp, MInt32 x, MInt32 y, MHandle *phWidget, MDWord *pdwElementID) {
  if (!hApp || !phWidget || !pdwElementID) return MERR_INVALID_PARAM;
  // Starting from null means a failed or empty hit test that leaves the element unset still gives
  // the caller a null widget and ID 0, not stale values. Both outputs are written on every path
  // past the argument check.
  MHandle element = MNull;
  const MRESULT res = UIPMGR_HitElement(Panels(hApp), x, y, &element);
  *phWidget = element ? UIET_GetParent(element) : MNull;
  *pdwElementID = element ? UIET_GetID(element) : 0;
  return res;
}

// The return value has no room for an error code, so a null instance answers MNull.
MHandle QVUI_GetFocus(MHandle hApp) {
  return hApp ? UIPMGR_GetFocus(Panels(hApp)) : MNull;
}

// The widget handle is not checked here, so null reaches the manager too. A return of 0 says only
// that there was a manager to ask, not that the focus moved.
MRESULT QVUI_SetFocus(MHandle hApp, MHandle hWidget) {
  if (!hApp) return MERR_INVALID_PARAM;
  // Keeps two failures apart: a null instance is a bad argument, while an instance without a panel
  // manager is in the wrong state.
  if (!Panels(hApp)) return MERR_BAD_STATE;
  UIPMGR_SetFocus(Panels(hApp), hWidget);
  return 0;
}

MHandle QVUI_GetActivePanel(MHandle hApp) {
  return hApp ? UIPMGR_GetActivePanel(Panels(hApp)) : MNull;
}

MRESULT QVUI_LoadPanelTexture(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIPMGR_LoadTexture(Panels(hApp));
}

MRESULT QVUI_UnloadPanelTexture(MHandle hApp) {
  if (!hApp) return MERR_INVALID_PARAM;
  return UIPMGR_UnloadTexture(Panels(hApp));
}

// The request is untyped in the interface, so the caller must pass a UIAA_RenderBufferRequest;
// nothing here can verify that. The widget comes from the request itself, and hApp is only tested
// for null.
MRESULT QVUI_RenderToBuffer(MHandle hApp, const MVoid *pRequest, MBITMAP *pBitmap) {
  if (!hApp || !pRequest || !pBitmap) return MERR_INVALID_PARAM;
  const UIAA_RenderBufferRequest *req = (const UIAA_RenderBufferRequest *)pRequest;
  return UIWT_RenderToBuffer(req->hWidget, req, pBitmap);
}

// Works like QVUI_RenderToBuffer but reads the record as a UIAA_RenderTextureRequest, so the two
// calls' requests must not be swapped.
MRESULT QVUI_RenderToTexture(MHandle hApp, const MVoid *pRequest, QVAE_TextureKey *pTexture) {
  if (!hApp || !pRequest || !pTexture) return MERR_INVALID_PARAM;
  const UIAA_RenderTextureRequest *req = (const UIAA_RenderTextureRequest *)pRequest;
  return UIWT_RenderToTexture(req->hWidget, req, pTexture);
}

// No argument is tested here; UIAPP_CreateComAnim's answer is returned as it is. The handle the
// caller receives is the DMCAM_ComAnim pointer itself, which QVUI_ComAnimOperate casts back.
MRESULT QVUI_CreateComAnim(MHandle hApp, const MVoid *pDesc, MHandle *phComAnim) {
  return UIAPP_CreateComAnim(hApp, (const DMCAM_ComAnimParam *)pDesc, (DMCAM_ComAnim **)phComAnim);
}

MRESULT QVUI_GetComAnimHandle(MHandle hApp, MHandle hWidget, MDWord dwID, MHandle *phComAnim) {
  return UIAPP_GetComAnimHandle(hApp, hWidget, dwID, (DMCAM_ComAnim **)phComAnim);
}

MRESULT QVUI_ComAnimOperate(MHandle hApp, MHandle hComAnim, MDWord dwOperation,
                            const MVoid *pParam) {
  return UIAPP_ComAnimOperate(hApp, (DMCAM_ComAnim *)hComAnim, dwOperation, pParam);
}

MRESULT QVUI_CreateAnimationByID(MHandle hApp, MHandle hWidget, MInt32 lAnimID,
                                 QVAE_Animation *phAnim) {
  return UIAPP_CreateAnimationByID(hApp, hWidget, lAnimID, phAnim);
}

// The descriptor must be a DMAM_UserAnimDesc and is passed without const, so it should be writable
// memory.
MRESULT QVUI_CreateUserAnimation(MHandle hApp, MVoid *pDesc, QVAE_Animation *phAnim) {
  return UIAPP_CreateUserAnimation(hApp, (DMAM_UserAnimDesc *)pDesc, phAnim);
}

MRESULT QVUI_DeleteUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lFlag) {
  return UIAPP_DeleteUserAnimation(hApp, hAnim, lFlag);
}

MRESULT QVUI_BindUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lTrack, MInt32 lArgument,
                               MHandle hWidget, MDWord dwElementID) {
  return UIAPP_BindUserAnimation(hApp, hAnim, lTrack, lArgument, hWidget, dwElementID);
}

// Names the binding by track, widget and element ID, as in QVUI_BindUserAnimation, but takes no
// argument index.
MRESULT QVUI_UnbindUserAnimation(MHandle hApp, QVAE_Animation hAnim, MInt32 lTrack, MHandle hWidget,
                                 MDWord dwElementID) {
  return UIAPP_UnbindUserAnimation(hApp, hAnim, lTrack, hWidget, dwElementID);
}

MRESULT QVUI_UsrAnimOperate(MHandle hApp, QVAE_Animation hAnim, MDWord dwOperation, MVoid *pParam) {
  return UIAPP_UsrAnimOperate(hApp, hAnim, dwOperation, pParam);
}

MRESULT QVUI_CreateTransitionTemplate(MHandle hApp, const MVoid *pDesc,
                                      QVAE_TransitionTemplate *phTemplate) {
  return UIAPP_CreateTransitionTemplate(hApp, (const DMAM_TemplateDesc *)pDesc, phTemplate);
}

MRESULT QVUI_DeleteTransitionTemplate(MHandle hApp, QVAE_TransitionTemplate hTemplate,
                                      MInt32 lFlag) {
  return UIAPP_DeleteTransitionTemplate(hApp, hTemplate, lFlag);
}
