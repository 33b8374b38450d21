// The instance functions that the property, input, binding and resource natives call, through
// one table, so that a test can record what a native hands the core (records, sizes, messages)
// without a display. The table starts out as the real functions.
#ifndef QVUI_JNI_NATIVES_CORECALLS_H
#define QVUI_JNI_NATIVES_CORECALLS_H

#include "qvui/qvui.h"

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
};

// The table in use; never null.
const QVJNI_CoreCalls *QVJNI_Core(void);
// Replaces the table (null restores the real functions); for tests.
MVoid QVJNI_SetCoreCalls(const QVJNI_CoreCalls *calls);
// The real functions.
const QVJNI_CoreCalls *QVJNI_RealCoreCalls(void);

#endif
