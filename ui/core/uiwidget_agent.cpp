// The widget operations that forward to the widget's animation agent: rendering, shaders, engine
// objects and cameras, animation matrices and states, and animation bindings.
#include <stdint.h>

#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiwidget.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// Three of the eight fields are pointers, so the size is 32 bytes only where a pointer takes four;
// the check is therefore limited to 32-bit builds.
static_assert(sizeof(UIWT_AnimBindParam) == 32, "the bind description is eight words");
#endif

namespace {

// Reads the widget's block without testing the handle, so each caller must reject a null widget
// first.
inline UIAnimAgent *Agent(MHandle w) {
  return UIWT_Block(w)->hAgent;
}

}  // namespace

MRESULT UIWT_RenderToBuffer(MHandle w, const UIAA_RenderBufferRequest *request, MBITMAP *bitmap) {
  if (!w || !request || !bitmap) return MERR_INVALID_PARAM;
  return UIAA_RenderToBuffer(Agent(w), request, bitmap);
}

MRESULT UIWT_RenderToTexture(MHandle w, const UIAA_RenderTextureRequest *request,
                             QVAE_TextureKey *key) {
  if (!w || !request || !key) return MERR_INVALID_PARAM;
  return UIAA_RenderToTexture(Agent(w), request, key);
}

// Only the widget is checked here; a null name or record is passed on, and the agent decides what
// to do with it.
MRESULT UIWT_SendGLSLVariable(MHandle w, MDWord elementId, MInt32 kind, const MChar *name,
                              const MVoid *record) {
  if (!w) return MERR_INVALID_PARAM;
  return UIAA_SendGLSLVariable(Agent(w), elementId, kind, name, record);
}

// A null program also reaches the agent and is not refused here.
MRESULT UIWT_SetAttachGLSL(MHandle w, MDWord elementId, const MInt32 *program) {
  if (!w) return MERR_INVALID_PARAM;
  return UIAA_SetAttachGLSL(Agent(w), elementId, program);
}

// The result is a handle and not a status code, so a null widget gives MNull.
QVAE_Object UIWT_GetObjectHandle(MHandle w, MDWord elementId) {
  return w ? UIAA_GetObjHandle(Agent(w), elementId) : MNull;
}

MRESULT UIWT_GetAnimationMatrix(MHandle w, const UIAA_AnimMatrixRequest *request, MFloat *matrix) {
  if (!w || !request || !matrix) return MERR_INVALID_PARAM;
  return UIAA_GetAnimMatrix(Agent(w), request, matrix);
}

MRESULT UIWT_GetAnimationStatus(MHandle w, MDWord animId, MDWord *status) {
  if (!w || !status) return MERR_INVALID_PARAM;
  return UIAA_GetAnimationStatus(Agent(w), animId, status);
}

MRESULT UIWT_SetElemntUseType(MHandle w, MDWord elementId, MInt32 useType) {
  if (!w) return MERR_INVALID_PARAM;
  return UIAA_SetObjUseType(Agent(w), elementId, useType);
}

MRESULT UIWT_GetObjCamera(MHandle w, MDWord elementId, MVoid *camera) {
  if (!w || !camera) return MERR_INVALID_PARAM;
  return UIAA_GetObjCamera(Agent(w), elementId, camera);
}

MRESULT UIWT_OffsetCamera(MHandle w, MDWord elementId, const MVoid *offset) {
  if (!w || !offset) return MERR_INVALID_PARAM;
  return UIAA_OffsetObjCamera(Agent(w), elementId, offset);
}

MRESULT UIWT_OffsetElemMatrix(MHandle w, MDWord elementId, const QVUW_OBJMatrix *offset) {
  if (!w || !offset) return MERR_INVALID_PARAM;
  return UIAA_OffsetObjMatrix(Agent(w), elementId, offset);
}

// Works on the widget's own agent. A binding made through another widget's agent has that agent in
// its pAgent and goes through UIWT_UnbindAnimation instead.
MRESULT UIWT_UnbindAnimationByID(MHandle w, MDWord animId, MDWord elementId, MInt32 track,
                                 MDWord group) {
  if (!w) return MERR_INVALID_PARAM;
  return UIAA_UnbindAnimationByID(Agent(w), animId, elementId, track, group);
}

// The widget is only tested for null. The call goes to the agent stored in the binding, because
// UIWT_BindAnimation may have used another widget's agent.
MRESULT UIWT_UnbindAnimation(MHandle w, UIAA_BindItem *binding) {
  if (!w || !binding) return MERR_INVALID_PARAM;
  return UIAA_UnbindAnimation(binding->pAgent, binding);
}

// Two agents can take part: the element's object is looked up through w, while the animation
// belongs to param->hWidget if one is named. Null means failure, as there is no status code to
// return.
UIAA_BindItem *UIWT_BindAnimation(MHandle w, MDWord elementId, const UIWT_AnimBindParam *param) {
  if (!w || !param) return MNull;
  const QVAE_Object object = UIAA_FindObjInWidget(Agent(w), elementId, 1);
  // With hWidget null the animation is taken from w itself; otherwise dwAnimID is an ID within the
  // named widget.
  UIAnimAgent *binder = param->hWidget ? UIAA_GetWidgetAgent(param->hWidget) : Agent(w);
  return UIAA_BindAnimation(binder, param->dwAnimID, object, param->lTrack, param->lArgument,
                            param->lDirect, param->pStart, param->pEnd, param->lRelative);
}
