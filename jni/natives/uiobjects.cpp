/*
 * Holds the table of real widget and element functions and decides which table the natives call
 * through. QVJNI_Objects looks the table up at each call, so a replacement takes effect at once.
 * The two lookups turn a Java handle into an object only if the handle is live and of the right
 * kind.
 */
#include "jni/natives/uiobjects.h"

#include "jni/natives/corecalls.h"
#include "jni/qvjni_handle.h"
#include "ui/core/uielement.h"
#include "ui/core/uiwidget.h"

// Filled by position, so the order must match QVJNI_ObjectCalls. Swapping two neighbours of the
// same type, such as UIWT_OffsetPos and UIWT_offsetViewport, would still compile.
const QVJNI_ObjectCalls kQvjniRealObjectCalls = {
    QVUW_Destroy,
    UIWT_GetScreenRect,
    QVUW_SetClientRect,
    UIWT_OffsetPos,
    UIWT_offsetViewport,
    QVUW_ScreenToClient,
    QVUW_ClientToScreen,
    QVUW_SetVisible,
    QVUW_IsVisible,
    QVUW_GetID,
    UIWT_GetMainElement,
    UIWT_GetDrawOrder,
    UIWT_MoveDepthOrderDown,
    UIWT_MoveDepthOrderUp,
    UIWT_SetDrawOrder,
    UIWT_SetElemDrawOrder,
    QVUW_SendMessage,
    UIWT_GetElementByID,
    UIET_GetAbsRect,
    UIET_SetRect,
    UIET_OffsetPos,
    UIET_OffsetViewport,
    UIET_ScreenToClient,
    UIET_ClientToScreen,
    UIET_SetVisible,
    UIET_IsVisible,
    UIET_GetID,
    UIET_GetStyle,
    UIET_GetDrawOrder,
    UIET_MoveDepthOrderDown,
    UIET_MoveDepthOrderUp,
    UIET_GetParent,
    UIET_BindTexture,
    UIET_SetTexture,
    UIET_UnbindTexture,
    UIET_RemoveTexture,
    UIET_InsertTexture,
    UIET_GetCamera,
    UIET_SetCamera,
    UIET_GetMaterial,
    UIET_SetMaterial,
    UIET_GetMesh,
    UIET_SetMesh,
    UIET_SetAlpha,
    UIET_GetAlpha,
    UIET_GetMatrix,
    UIET_OffsetMatrix,
    UIET_SetWrapType,
    UIET_SetLighting,
    UIET_SetTwoSideLighting,
};

const QVJNI_ObjectCalls *QVJNI_Objects(MVoid) {
  const QVJNI_ObjectCalls *calls = QVJNI_Core()->objects;
  // A core-call table that names no object table falls back to the real functions.
  return calls != nullptr ? calls : &kQvjniRealObjectCalls;
}

MHandle QVJNI_ElementOf(MInt32 handle) {
  return QVJNI_HandleObject<MVoid>(handle, kQvjniKindElement);
}

MHandle QVJNI_WidgetOf(MInt32 handle) {
  return QVJNI_HandleObject<MVoid>(handle, kQvjniKindWidget);
}
