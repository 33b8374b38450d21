// The natives of MWidget: creating the native widget of a peer (a top panel, or a widget under a
// parent by its ID path), and the widget's state, crop, elements, rendering and messages.
//
// Every native object is named by its handle (jni/qvjni_handle.h): the widget by the peer's
// mHandle, the instance and a parent by their arguments. A peer without a widget gives 5, an int
// that names no live object 2 (or 0, false, null, nothing where the native returns no code).
#include "jni/natives/MWidget.h"
#include "jni/natives/MWidget_words.h"

#include <string.h>

#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiwidget.h"
#include "ui/resources/xul_format.h"

namespace {

// The filter a widget's texture is rendered with (GL_LINEAR).
constexpr MUInt16 kRenderFilter = 0x2601;
// Option bytes read from a render call's array.
constexpr jsize kRenderOptions = 4;

// The widget of the peer, and whether the peer names one at all.
struct PeerWidget {
  MInt32 handle;
  MHandle widget;
  // 5 without a widget, 2 for a handle that is not live, 0 with a widget.
  MRESULT Status() const {
    if (handle == 0) return MERR_BAD_STATE;
    return widget != nullptr ? MERR_NONE : MERR_INVALID_PARAM;
  }
};

PeerWidget WidgetOf(JNIEnv *env, jobject thiz) {
  PeerWidget p;
  p.handle = GetObjectMemberValueInt(env, thiz, "mHandle");
  p.widget = QVJNI_HandleObject<MVoid>(p.handle, kQvjniKindWidget);
  return p;
}

// Stores the new widget's handle (made by the creation) in mHandle: the store's result.
MRESULT StoreHandle(JNIEnv *env, jobject thiz, MHandle widget) {
  const MInt32 handle = widget != nullptr ? QVJNI_HandleFind(widget, kQvjniKindWidget) : 0;
  return SetObjectMemberValueInt(env, thiz, "mHandle", handle);
}

// A path that names an array makes several copies under the parent, each given the peer's
// binding; the peer names one widget. The others are let go of the binding (their user data
// cleared), so that none of them reaches the peer, ends its binding when it goes, or keeps its
// token after the binding went. Only a creation that added more sub-widgets than it kept is
// looked through.
MVoid ReleaseCopies(MHandle parent, MInt32 subsBefore, MHandle token, MHandle keep) {
  const QVJNI_CoreCalls *core = QVJNI_Core();
  if (core->GetSubCount(parent) - subsBefore <= (keep != nullptr ? 1 : 0)) return;
  MHandle sub = nullptr;
  for (MInt32 i = 0; (sub = core->GetSubByIndex(parent, i)) != nullptr; ++i)
    if (sub != keep && core->WidgetGetUserData(sub) == token) core->WidgetSetUserData(sub, nullptr);
}

// Creates the widget of a peer, binds it and gives it a handle. With a parent the widget at the
// path is loaded under it; without one a top panel `panelId` is loaded in the creation mode in
// which each child is reported to the Java side. A failed creation (or one that made nothing)
// deletes the peer's binding once, unless the widget's own destruction took it already; a widget
// that can get no handle is destroyed again and gives 4, so nothing of the creation stays behind.
MRESULT CreateFor(JNIEnv *env, jobject thiz, MHandle app, MHandle parent, const QVUI_UID *uid,
                  const MDWord *ids, MDWord count, MDWord panelId, MHandle *widget) {
  *widget = nullptr;
  const MHandle token = QVJNI_BindPeer(env, thiz);
  if (token == nullptr) return MERR_NO_MEMORY;
  const QVJNI_CoreCalls *core = QVJNI_Core();
  MRESULT res;
  const MInt32 subsBefore = parent != nullptr ? core->GetSubCount(parent) : 0;
  const MInt32 parentHandle = QVJNI_HandleFind(parent, kQvjniKindWidget);
  if (parent != nullptr) {
    res =
        core->WidgetCreateSceneNode(app, uid, ids, count, parent, s_MWidget_MsgProc, token, widget);
  } else {
    core->SetVersion(app, UIWT_VERSION_PEER);
    res = core->WidgetCreate(app, uid, panelId, s_MWidget_MsgProc, token, widget);
    core->SetVersion(app, 0);
  }
  if (res != MERR_NONE) *widget = nullptr;
  // The parent may have gone during the creation (its handle ended with it).
  if (parent != nullptr && parentHandle != 0 &&
      QVJNI_HandleFind(parent, kQvjniKindWidget) == parentHandle)
    ReleaseCopies(parent, subsBefore, token, *widget);
  if (*widget == nullptr) {
    QVJNI_UnbindPeer(env, token);
    return res;
  }
  QVJNI_SetPeerWidget(token, *widget);
  if (QVJNI_HandleIntern(*widget, kQvjniKindWidget) == 0) {
    // Its destruction tells the peer (0x1001 ends the binding); the binding goes in any case.
    core->WidgetDestroy(*widget);
    QVJNI_UnbindPeer(env, token);
    *widget = nullptr;
    return MERR_NO_MEMORY;
  }
  return MERR_NONE;
}

jint JNICALL CreateTopWidget(JNIEnv *env, jobject thiz, jint instance, jobject guid, jint panelId) {
  MHandle app = QVJNI_HandleObject<MVoid>(instance, kQvjniKindInstance);
  if (app == nullptr) return MERR_INVALID_PARAM;
  QVUI_UID uid;
  QVJNI_ReadUid(env, guid, &uid);
  MHandle widget = nullptr;
  const MRESULT res =
      CreateFor(env, thiz, app, nullptr, &uid, nullptr, 0, static_cast<MDWord>(panelId), &widget);
  const MRESULT stored = StoreHandle(env, thiz, widget);
  return static_cast<jint>(res != MERR_NONE ? res : stored);
}

jint JNICALL Create(JNIEnv *env, jobject thiz, jint instance, jint parentHandle, jobject guid,
                    jintArray ids) {
  if (ids == nullptr) return MERR_INVALID_PARAM;
  // A path names 1 to XUL_PATH_MAX IDs; a top panel is the path's last ID.
  const jsize count = env->GetArrayLength(ids);
  if (count <= 0 || count > static_cast<jsize>(XUL_PATH_MAX)) return MERR_INVALID_PARAM;
  MHandle app = QVJNI_HandleObject<MVoid>(instance, kQvjniKindInstance);
  MHandle parent = QVJNI_HandleObject<MVoid>(parentHandle, kQvjniKindWidget);
  if (app == nullptr || (parentHandle != 0 && parent == nullptr)) return MERR_INVALID_PARAM;
  QVUI_UID uid;
  QVJNI_ReadUid(env, guid, &uid);
  MDWord path[XUL_PATH_MAX];
  env->GetIntArrayRegion(ids, 0, count, reinterpret_cast<jint *>(path));
  if (QVJNI_ClearException(env)) return MERR_INVALID_PARAM;
  MHandle widget = nullptr;
  const MRESULT res = CreateFor(env, thiz, app, parent, &uid, path, static_cast<MDWord>(count),
                                path[count - 1], &widget);
  if (res != MERR_NONE) return static_cast<jint>(res);
  return static_cast<jint>(StoreHandle(env, thiz, widget));
}

jint JNICALL GetParent(JNIEnv *, jclass, jint widgetHandle, jint) {
  MHandle widget = QVJNI_HandleObject<MVoid>(widgetHandle, kQvjniKindWidget);
  if (widget == nullptr) return 0;
  MHandle parent = QVJNI_Core()->WidgetGetParent(widget);
  return parent != nullptr ? QVJNI_HandleIntern(parent, kQvjniKindWidget) : 0;
}

jint JNICALL GetLayout(JNIEnv *, jobject, jobject) {
  return 0;
}

jint JNICALL Capture(JNIEnv *env, jobject thiz, MBool capture) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return static_cast<jint>(QVJNI_Core()->WidgetCaptureInput(p.widget, capture));
}

jint JNICALL CaptureInput(JNIEnv *env, jobject thiz) {
  return Capture(env, thiz, 1);
}

jint JNICALL ReleaseInputCapture(JNIEnv *env, jobject thiz) {
  return Capture(env, thiz, 0);
}

jint JNICALL SetEnable(JNIEnv *env, jobject thiz, jboolean enable) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return static_cast<jint>(QVJNI_Core()->WidgetSetEnable(p.widget, enable ? 1 : 0));
}

jboolean JNICALL IsEnable(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return JNI_FALSE;
  return QVJNI_Core()->WidgetIsEnable(p.widget) != 0 ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL SetActive(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return static_cast<jint>(QVJNI_Core()->WidgetSetActive(p.widget));
}

jint JNICALL GetIndex(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return static_cast<jint>(QVJNI_Core()->WidgetGetIndex(p.widget));
}

// A 4-byte widget property.
jint SetWordProp(JNIEnv *env, jobject thiz, MDWord id, MInt32 value) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return static_cast<jint>(QVJNI_Core()->WidgetSetProp(p.widget, id, &value, sizeof(value)));
}

jint JNICALL BlockMessage(JNIEnv *env, jobject thiz, jint msg) {
  return SetWordProp(env, thiz, QVUW_PROP_BLOCK_MSG, msg);
}

jint JNICALL SetAutoCrop(JNIEnv *env, jobject thiz, jboolean flag) {
  return SetWordProp(env, thiz, QVUW_PROP_AUTO_CROP, flag ? 1 : 0);
}

jint JNICALL SetFocus(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  return MERR_UNSUPPORTED;
}

jint JNICALL GetFocus(JNIEnv *, jobject, jint widgetHandle) {
  if (widgetHandle == 0) return MERR_BAD_STATE;
  if (QVJNI_HandleObject<MVoid>(widgetHandle, kQvjniKindWidget) == nullptr)
    return MERR_INVALID_PARAM;
  return MERR_UNSUPPORTED;
}

jobject JNICALL GetDisplayCrop(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return nullptr;
  MRECT crop;
  memset(&crop, 0, sizeof(crop));
  QVJNI_Core()->WidgetGetCrop(p.widget, &crop);
  return QVJNI_NewRect(env, &crop);
}

MVoid JNICALL SetDisplayCrop(JNIEnv *env, jobject thiz, jobject rect) {
  const PeerWidget p = WidgetOf(env, thiz);
  MRECT crop;
  if (p.widget == nullptr || !QVJNI_ReadRect(env, rect, &crop)) return;
  QVJNI_Core()->WidgetSetCrop(p.widget, &crop);
}

jint JNICALL GetElementCount(JNIEnv *env, jobject thiz) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return 0;
  return static_cast<jint>(QVJNI_Core()->WidgetGetElementCount(p.widget));
}

jint JNICALL GetElementHandle(JNIEnv *env, jobject thiz, jint index) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return 0;
  MHandle element = QVJNI_Core()->WidgetGetElementByIndex(p.widget, index);
  return element != nullptr ? QVJNI_HandleIntern(element, kQvjniKindElement) : 0;
}

// The low bytes of the first four entries of `options` (the rest 0); false when the array's
// elements cannot be had.
bool ReadOptions(JNIEnv *env, jintArray options, MByte out[kRenderOptions]) {
  memset(out, 0, kRenderOptions);
  if (options == nullptr) return false;
  jint values[kRenderOptions] = {0, 0, 0, 0};
  jsize n = env->GetArrayLength(options);
  if (n > kRenderOptions) n = kRenderOptions;
  env->GetIntArrayRegion(options, 0, n, values);
  if (QVJNI_ClearException(env)) return false;
  for (jsize i = 0; i < n; ++i) out[i] = static_cast<MByte>(values[i] & 0xFF);
  return true;
}

jint JNICALL RenderToTexture(JNIEnv *env, jobject thiz, jobject rect, jint filter,
                             jintArray options) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return 0;
  UIAA_RenderTextureRequest request;
  memset(&request, 0, sizeof(request));
  if (!ReadOptions(env, options, request.clearColor)) return 0;
  MRECT area;
  QVJNI_ReadRect(env, rect, &area);
  request.hWidget = p.widget;
  request.pRect = &area;
  request.flag = static_cast<MByte>(filter & 0xFF);
  request.zero = 0;
  request.value = kRenderFilter;
  QVAE_TextureKey key = 0;
  if (QVJNI_Core()->WidgetRenderToTexture(p.widget, &request, &key) != MERR_NONE) return 0;
  return static_cast<jint>(key);
}

jboolean JNICALL RenderToBuffer(JNIEnv *env, jobject thiz, jobject rect, jintArray options,
                                jobject bitmap) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.widget == nullptr) return JNI_FALSE;
  UIAA_RenderBufferRequest request;
  memset(&request, 0, sizeof(request));
  if (!ReadOptions(env, options, request.clearColor)) return JNI_FALSE;
  MBITMAP *target = bitmap != nullptr ? QVJNI_HandleObject<MBITMAP>(
                                            GetObjectMemberValueInt(env, bitmap, "mNativeBitmap"),
                                            kQvjniKindBitmap)
                                      : nullptr;
  if (target == nullptr) return JNI_FALSE;
  MRECT area;
  QVJNI_ReadRect(env, rect, &area);
  request.hWidget = p.widget;
  request.rect[0] = area.left;
  request.rect[1] = area.top;
  request.rect[2] = area.right;
  request.rect[3] = area.bottom;
  return QVJNI_Core()->WidgetRenderToBuffer(p.widget, &request, target) == MERR_NONE ? JNI_TRUE
                                                                                     : JNI_FALSE;
}

// The word the core receives for a Java int of a message: an integer as it is; a widget's handle
// as that widget (0 as none, which the core itself posts where a word names no widget). False for
// a handle that names no live widget, and for a record or buffer, which Java cannot supply: its
// int would be read as an address.
bool CoreWord(QVJNI_MsgWord kind, jint value, QVUI_MsgParam *word) {
  *word = static_cast<QVUI_MsgParam>(value);
  if (kind == QVJNI_MsgWord::kInt) return true;
  if (kind == QVJNI_MsgWord::kRecord) return false;
  if (value == 0) return true;
  MHandle widget = QVJNI_HandleObject<MVoid>(value, kQvjniKindWidget);
  *word = reinterpret_cast<QVUI_MsgParam>(widget);
  return widget != nullptr;
}

jint JNICALL PostMessage(JNIEnv *env, jobject thiz, jint msg, jint p1, jint p2) {
  const PeerWidget p = WidgetOf(env, thiz);
  if (p.Status() != MERR_NONE) return static_cast<jint>(p.Status());
  const QVJNI_MsgWords kinds = QVJNI_MessageWords(static_cast<MDWord>(msg));
  QVUI_MsgParam w1 = 0, w2 = 0;
  if (!CoreWord(kinds.p1, p1, &w1) || !CoreWord(kinds.p2, p2, &w2)) return MERR_INVALID_PARAM;
  return static_cast<jint>(QVJNI_Core()->PostMessage(p.widget, static_cast<MDWord>(msg), w1, w2));
}

template <typename F>
MVoid *Fn(F f) {
  return reinterpret_cast<MVoid *>(f);
}

const QVJNI_Native kNatives[] = {
    {"_createTopWidget", "(ILtarnwick/glintkit/MComDef$GUID;I)I", Fn(CreateTopWidget)},
    {"_create", "(IILtarnwick/glintkit/MComDef$GUID;[I)I", Fn(Create)},
    {"_getParent", "(II)I", Fn(GetParent)},
    {"_getLayout", "(Ljava/lang/Integer;)I", Fn(GetLayout)},
    {"captureInput", "()I", Fn(CaptureInput)},
    {"releaseInputCapture", "()I", Fn(ReleaseInputCapture)},
    {"setEnable", "(Z)I", Fn(SetEnable)},
    {"isEnable", "()Z", Fn(IsEnable)},
    {"setActive", "()I", Fn(SetActive)},
    {"getIndex", "()I", Fn(GetIndex)},
    {"blockMessage", "(I)I", Fn(BlockMessage)},
    {"setAutoCrop", "(Z)I", Fn(SetAutoCrop)},
    {"setFocus", "()I", Fn(SetFocus)},
    {"_getFocus", "(I)I", Fn(GetFocus)},
    {"getDisplayCrop", "()Ltarnwick/utils/MRect;", Fn(GetDisplayCrop)},
    {"setDisplayCrop", "(Ltarnwick/utils/MRect;)V", Fn(SetDisplayCrop)},
    {"_getElementCount", "()I", Fn(GetElementCount)},
    {"_getElementHandle", "(I)I", Fn(GetElementHandle)},
    {"renderToTexture", "(Ltarnwick/utils/MRect;I[I)I", Fn(RenderToTexture)},
    {"renderToBuffer", "(Ltarnwick/utils/MRect;[ILtarnwick/utils/MBitmap;)Z", Fn(RenderToBuffer)},
    {"postMessage", "(III)I", Fn(PostMessage)},
};

}  // namespace

jint register_tarnwick_MWidget(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MWidget", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MWidget(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
