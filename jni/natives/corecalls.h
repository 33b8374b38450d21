// The instance functions that the property, input, binding and resource natives call, through
// one table, so that a test can record what a native hands the core (records, sizes, messages)
// without a display. The table starts out as the real functions.
#ifndef QVUI_JNI_NATIVES_CORECALLS_H
#define QVUI_JNI_NATIVES_CORECALLS_H

#include "qvui/qvui.h"
// The controls whose handlers the control natives call.
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uistatictext.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiwidget.h"
// The widget and element functions of the UI-object and element natives.
#include "jni/natives/uiobjects.h"

struct QVJNI_CoreCalls {
  MRESULT (*SetProp)(MHandle app, MDWord id, MVoid *value, MInt32 size);
  MRESULT (*GetProp)(MHandle app, MDWord id, MVoid *value, MInt32 size);
  MRESULT (*InjectSysMessage)(MHandle app, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MRESULT(*InitDisplayParam)
  (MHandle app, const QVUI_UID *uid, MInt32 displayType, MHandle window, MHandle deviceContext,
   const MRECT *viewport);
  MRESULT (*Hittest)(MHandle app, MInt32 x, MInt32 y, MHandle *widget, MDWord *elementId);
  MRESULT (*Snapshot)(MHandle app, const MRECT *rect, MBITMAP *bitmap);
  MRESULT (*CreateBitmap)(MHandle app, const QVUI_UID *uid, MDWord imageId, MBITMAP *bitmap);
  MRESULT (*DestroyBitmap)(MHandle app, MBITMAP *bitmap);
  MRESULT(*LoadString)
  (MHandle app, const QVUI_UID *uid, MDWord textId, MWChar *buffer, MInt32 capacity);
  // Animations, shading and textures (MAnimation, MCompoundAnimation, MShadingLanguage,
  // MTextureMgr).
  MRESULT (*AnimOperate)(MHandle widget, MDWord animId, MDWord operation, MVoid *param);
  MRESULT (*AnimSetParam)(MHandle widget, MDWord animId, MDWord type, MVoid *value, MInt32 size);
  MRESULT (*AnimGetParam)(MHandle widget, MDWord animId, MDWord type, MVoid *value, MInt32 size);
  MHandle (*BindAnimation)(MHandle widget, MDWord elementId, const MVoid *desc);
  MRESULT (*UnbindAnimation)(MHandle widget, MHandle binding);
  // Whether the binding is still one of the owner's animation's: the core frees bindings on its
  // own (unbinding all of an animation, an element that goes).
  MBool (*AnimBindingLive)(MHandle owner, MDWord animId, MHandle binding);
  MRESULT (*AnimStatus)(MHandle widget, MDWord animId, MDWord *status);
  MRESULT (*TrackSetProp)(MHandle widget, MDWord id, MVoid *value, MInt32 size);
  MRESULT (*TrackSendMessage)(MHandle widget, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MHandle (*ComAnimApp)(void);
  MRESULT (*GetComAnimHandle)(MHandle app, MHandle widget, MDWord id, MHandle *comAnim);
  MRESULT (*ComAnimOperate)(MHandle app, MHandle comAnim, MDWord operation, const MVoid *param);
  MRESULT (*BuildOpenGLSL)(MHandle app, const MChar *const *paths, MInt32 *program, MChar *log);
  MRESULT (*SetAttachGLSL)(MHandle widget, MDWord elementId, const MInt32 *program);
  MRESULT(*SendGLSLVariable)
  (MHandle widget, MDWord elementId, MInt32 kind, const MChar *name, const MVoid *record);
  MRESULT (*LoadTexture)(MHandle app, MBITMAP *bitmap, MDWord option, MDWord *texture);
  MRESULT (*UnloadTexture)(MHandle app, MDWord texture);
  MBool (*IsUsedTexture)(MHandle app, MDWord texture);

  // Controls: messages to a widget, the widget accessors the control natives use, and the
  // control handlers they call directly, each (control, p1, p2). They start out as the real
  // functions in every table.
  typedef MRESULT (*ControlHandler)(MHandle control, QVUI_MsgParam p1, QVUI_MsgParam p2);
  typedef MRESULT (*MessageSender)(MHandle widget, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MessageSender SendMessage = QVUW_SendMessage;
  MessageSender PostMessage = QVUW_PostMessage;
  MDWord (*GetClassType)(MHandle widget) = UIWT_GetClassType;
  MHandle (*GetSubByIndex)(MHandle widget, MInt32 index) = UIWT_GetSubByIndex;
  MInt32 (*GetSubCount)(MHandle widget) = QVUW_GetSubCount;
  MDWord (*GetWidgetID)(MHandle widget) = UIWT_GetID;
  const MChar *(*ButtonText)(MHandle button) = UIBT_GetText;
  const MChar *(*CheckBoxText)(MHandle checkBox) = UICB_GetText;
  ControlHandler CheckBoxSetText = UICB_OnSetText;
  ControlHandler CheckBoxSetCheck = UICB_OnSetCheck;
  ControlHandler CheckBoxGetCheck = UICB_OnGetCheck;
  ControlHandler RadioGetCheck = UIRB_OnGetCheck;
  ControlHandler RadioSetCheck = UIRB_OnSetCheck;
  ControlHandler StaticSetText = UIST_OnSetText;
  ControlHandler StaticGetText = UIST_OnGetText;
  ControlHandler StaticGetFont = UIST_OnGetFont;
  ControlHandler StaticSetFont = UIST_OnSetFont;
  ControlHandler ProgressSetCompletion = UIPS_OnSetCompletion;
  ControlHandler ListSetItemCount = UILV_OnSetItemCount;
  ControlHandler ListSetStartIndex = UILV_OnSetStartIndex;
  ControlHandler ListGetStartIndex = UILV_OnGetStartIndex;
  ControlHandler ListFetchItem = UILV_OnFetchItem;
  ControlHandler ListLayoutUniform = UILV_OnLayoutUniform;
  ControlHandler ListLayoutOffset = UILV_OnLayoutOffset;
  ControlHandler ListLayoutStop = UILV_OnLayoutStop;
  ControlHandler GridSetCount = UIGV_OnSetCount;
  ControlHandler GridSetStartIndex = UIGV_OnSetStartIndex;
  ControlHandler GridGetStartIndex = UIGV_OnGetStartIndex;
  ControlHandler GridFetchItem = UIGV_OnFetchItem;
  ControlHandler GridOffset = UIGV_OnOffset;
  ControlHandler GridStop = UIGV_OnStop;

  // Objects and elements: the widget and element functions of the UI-object and element natives
  // (jni/natives/uiobjects.h); null means the real ones too.
  const QVJNI_ObjectCalls *objects = &kQvjniRealObjectCalls;
  // Widgets: creation and the creation mode, the peer's user data, and what the widget natives
  // ask of a widget (messages go through PostMessage above). They start out as the real functions
  // in every table.
  MRESULT (*SetVersion)(MHandle app, MInt32 mode) = UIAPP_SetVersion;
  MRESULT(*WidgetCreate)
  (MHandle app, const QVUI_UID *uid, MDWord panelId, QVUI_FnMsgProc proc, MHandle user,
   MHandle *widget) = QVUW_Create;
  MRESULT(*WidgetCreateSceneNode)
  (MHandle app, const QVUI_UID *uid, const MDWord *ids, MDWord count, MHandle parent,
   QVUI_FnMsgProc proc, MHandle user, MHandle *widget) = QVUW_CreateSceneNode;
  MRESULT (*WidgetDestroy)(MHandle widget) = QVUW_Destroy;
  MHandle (*WidgetGetUserData)(MHandle widget) = QVUW_GetUserData;
  MHandle (*WidgetSetUserData)(MHandle widget, MHandle user) = QVUW_SetUserData;
  MHandle (*WidgetGetParent)(MHandle widget) = QVUW_GetParent;
  MRESULT (*WidgetCaptureInput)(MHandle widget, MBool capture) = QVUW_CaptureInput;
  MRESULT (*WidgetSetEnable)(MHandle widget, MBool enable) = QVUW_SetEnable;
  MBool (*WidgetIsEnable)(MHandle widget) = QVUW_IsEnable;
  MRESULT (*WidgetSetActive)(MHandle widget) = QVUW_SetActive;
  MInt32 (*WidgetGetIndex)(MHandle widget) = UIWT_GetIndex;
  MRESULT (*WidgetSetProp)(MHandle widget, MDWord id, MVoid *value, MInt32 size) = QVUW_SetProp;
  MRESULT (*WidgetGetCrop)(MHandle widget, MRECT *rect) = UIWT_GetCrop;
  MRESULT (*WidgetSetCrop)(MHandle widget, const MRECT *rect) = UIWT_SetCrop;
  MInt32 (*WidgetGetElementCount)(MHandle widget) = UIWT_GetElementCount;
  MHandle (*WidgetGetElementByIndex)(MHandle widget, MInt32 index) = UIWT_GetElementByIndex;
  MRESULT(*WidgetRenderToTexture)
  (MHandle widget, const UIAA_RenderTextureRequest *request,
   QVAE_TextureKey *key) = UIWT_RenderToTexture;
  MRESULT(*WidgetRenderToBuffer)
  (MHandle widget, const UIAA_RenderBufferRequest *request, MBITMAP *bitmap) = UIWT_RenderToBuffer;
};

// The table in use; never null.
const QVJNI_CoreCalls *QVJNI_Core(void);
// Replaces the table (null restores the real functions); for tests.
MVoid QVJNI_SetCoreCalls(const QVJNI_CoreCalls *calls);
// The real functions.
const QVJNI_CoreCalls *QVJNI_RealCoreCalls(void);

#endif
