// What the UI-object and element natives share: the widget and element functions they call,
// through one table that tests can replace to record what a native hands the core, and the
// resolution of the handles that Java holds for widgets and elements.
#ifndef QVUI_JNI_NATIVES_UIOBJECTS_H
#define QVUI_JNI_NATIVES_UIOBJECTS_H

#include "qvui/qvae.h"
#include "qvui/qvui.h"

struct QVJNI_ObjectCalls {
  // Widgets.
  MRESULT (*QVUW_Destroy)(MHandle widget);
  MRESULT (*UIWT_GetScreenRect)(MHandle widget, MRECT *rect);
  MRESULT (*QVUW_SetClientRect)(MHandle widget, const MRECT *rect);
  MRESULT (*UIWT_OffsetPos)(MHandle widget, MInt32 dx, MInt32 dy);
  MRESULT (*UIWT_offsetViewport)(MHandle widget, MInt32 dx, MInt32 dy);
  MRESULT (*QVUW_ScreenToClient)(MHandle widget, MPOINT *point);
  MRESULT (*QVUW_ClientToScreen)(MHandle widget, MPOINT *point);
  MRESULT (*QVUW_SetVisible)(MHandle widget, MDWord elementId, MBool visible);
  MBool (*QVUW_IsVisible)(MHandle widget, MDWord elementId);
  MDWord (*QVUW_GetID)(MHandle widget);
  MHandle (*UIWT_GetMainElement)(MHandle widget);
  MDWord (*UIWT_GetDrawOrder)(MHandle widget);
  MRESULT (*UIWT_MoveDepthOrderDown)(MHandle widget);
  MRESULT (*UIWT_MoveDepthOrderUp)(MHandle widget);
  MRESULT (*UIWT_SetDrawOrder)(MHandle widget, MDWord order);
  MRESULT (*UIWT_SetElemDrawOrder)(MHandle widget, MHandle element, MDWord order);
  MRESULT (*QVUW_SendMessage)(MHandle widget, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MHandle (*UIWT_GetElementByID)(MHandle widget, MDWord elementId);
  // Elements.
  MRESULT (*UIET_GetAbsRect)(MHandle element, MRECT *rect);
  MRESULT (*UIET_SetRect)(MHandle element, const MRECT *rect);
  MRESULT (*UIET_OffsetPos)(MHandle element, MInt32 dx, MInt32 dy);
  MRESULT (*UIET_OffsetViewport)(MHandle element, MInt32 dx, MInt32 dy);
  MRESULT (*UIET_ScreenToClient)(MHandle element, MPOINT *point);
  MRESULT (*UIET_ClientToScreen)(MHandle element, MPOINT *point);
  MRESULT (*UIET_SetVisible)(MHandle element, MInt32 visible);
  MInt32 (*UIET_IsVisible)(MHandle element);
  MDWord (*UIET_GetID)(MHandle element);
  MInt32 (*UIET_GetStyle)(MHandle element);
  MInt32 (*UIET_GetDrawOrder)(MHandle element);
  MRESULT (*UIET_MoveDepthOrderDown)(MHandle element);
  MRESULT (*UIET_MoveDepthOrderUp)(MHandle element);
  MHandle (*UIET_GetParent)(MHandle element);
  MRESULT (*UIET_BindTexture)(MHandle element, MInt32 slotType, QVAE_TextureKey key);
  MRESULT (*UIET_SetTexture)(MHandle element, MDWord textureId);
  MRESULT (*UIET_UnbindTexture)(MHandle element, MInt32 slotType);
  MRESULT (*UIET_RemoveTexture)(MHandle element, MDWord textureId);
  MRESULT (*UIET_InsertTexture)(MHandle element, MDWord textureId, const QVAE_TextureKey keys[5]);
  MRESULT (*UIET_GetCamera)(MHandle element, MVoid *camera);
  MRESULT (*UIET_SetCamera)(MHandle element, const MVoid *camera);
  MRESULT (*UIET_GetMaterial)(MHandle element, MVoid *material);
  MRESULT (*UIET_SetMaterial)(MHandle element, const MVoid *material);
  MRESULT (*UIET_GetMesh)(MHandle element, MVoid *mesh);
  MRESULT (*UIET_SetMesh)(MHandle element, const MVoid *mesh);
  MRESULT (*UIET_SetAlpha)(MHandle element, MFloat alpha);
  MRESULT (*UIET_GetAlpha)(MHandle element, MFloat *alpha);
  MRESULT (*UIET_GetMatrix)(MHandle element, QVUW_OBJMatrix *matrix);
  MRESULT (*UIET_OffsetMatrix)(MHandle element, const QVUW_OBJMatrix *matrix);
  MRESULT (*UIET_SetWrapType)(MHandle element, MInt32 mode);
  MRESULT (*UIET_SetLighting)(MHandle element, MInt32 flag);
  MRESULT (*UIET_SetTwoSideLighting)(MHandle element, MInt32 flag);
};

// The real functions (QVJNI_CoreCalls::objects starts out pointing here).
extern const QVJNI_ObjectCalls kQvjniRealObjectCalls;
// The table in use: the one the core-call table names.
const QVJNI_ObjectCalls *QVJNI_Objects(MVoid);

// Java names widgets and elements by handle; each handle carries its object's kind.
// The element of a live handle; null for 0, a handle that is not live or another kind of object.
MHandle QVJNI_ElementOf(MInt32 handle);
// The widget of a live handle; null for 0, a handle that is not live or another kind of object.
MHandle QVJNI_WidgetOf(MInt32 handle);

#endif
