// What the element reaches of its owner widget and of the widget's animation agent, through one
// internal call table that the widget layer and the animation agent fill when they are linked
// in. An empty entry answers as for a missing owner or agent: visible, no viewport offset, the
// application's frame type, ID 0, and 5 for the agent's operations.
#ifndef QVUI_UI_CORE_UIELEMENT_PEERS_H
#define QVUI_UI_CORE_UIELEMENT_PEERS_H

#include "qvui/qvae.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"
#include "ui/core/uianimagent.h"

typedef struct _tag_UIElementPeerCalls {
  // The owner widget.
  MBool (*UIWT_RepresentIsVisible)(MHandle widget);
  MRESULT (*UIWT_GetScreenViewPort)(MHandle widget, MPOINT *origin);
  MInt32 (*UIWT_GetDefaultFrameType)(MHandle widget);
  MDWord (*UIWT_GetID)(MHandle widget);
  MRESULT(*UIWT_PostEvent)
  (MHandle widget, MHandle target, MDWord ignored, const MVoid *data, MInt32 size);
  MRESULT (*UIWT_MoveElemDepthOrderUp)(MHandle widget, MHandle element);
  MRESULT (*UIWT_MoveElemDepthOrderDown)(MHandle widget, MHandle element);
  UIAnimAgent *(*UIWT_GetAnimAgent)(MHandle widget);
  // The widget's animation agent, by element ID.
  MRESULT (*UIAA_BindTexture)(UIAnimAgent *agent, MDWord elemID, const UIAA_TextureBind *bind);
  MRESULT (*UIAA_UnbindTexture)(UIAnimAgent *agent, MDWord elemID, const UIAA_TextureBind *bind);
  MRESULT (*UIAA_SetObjMatrix)(UIAnimAgent *agent, MDWord elemID, const QVUW_OBJMatrix *matrix);
  MRESULT (*UIAA_GetObjMatrix)(UIAnimAgent *agent, MDWord elemID, QVUW_OBJMatrix *matrix);
  MRESULT (*UIAA_OffsetObjMatrix)(UIAnimAgent *agent, MDWord elemID, const QVUW_OBJMatrix *matrix);
  MRESULT (*UIAA_GetObjInitMatrix)(UIAnimAgent *agent, MDWord elemID, QVUW_OBJMatrix *matrix);
  MRESULT (*UIAA_SetObjMesh)(UIAnimAgent *agent, MDWord elemID, const MVoid *mesh);
  MRESULT (*UIAA_GetObjMesh)(UIAnimAgent *agent, MDWord elemID, MVoid *mesh);
  MRESULT (*UIAA_SetObjMaterial)(UIAnimAgent *agent, MDWord elemID, const MVoid *material);
  MRESULT (*UIAA_GetObjMaterial)(UIAnimAgent *agent, MDWord elemID, MVoid *material);
  MRESULT (*UIAA_SetObjCameraLite)(UIAnimAgent *agent, MDWord elemID, const MVoid *camera);
  MRESULT (*UIAA_GetObjCameraLite)(UIAnimAgent *agent, MDWord elemID, MVoid *camera);
  MRESULT (*UIAA_ScaleObject)(UIAnimAgent *agent, MDWord elemID, MFloat x, MFloat y);
  MRESULT (*UIAA_OffsetObjCamera)(UIAnimAgent *agent, MDWord elemID, const MVoid *offset);
} UIElementPeerCalls;

extern UIElementPeerCalls g_UIElementPeerCalls;

#endif
