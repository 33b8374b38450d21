// The natives of MUIObject: geometry, visibility, depth and draw order, coordinate conversion
// and destruction of a widget or an element peer. Each reads the peer's kind (mType) and its
// handle (mHandle); a handle that does not resolve to an object of that kind counts as none, and
// the core is not called.
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/natives/uiobjects.h"
#include "jni/natives/valueobjects.h"
#include "jni/natives/widget_controls.h"
#include "qvui/qverror.h"
#include "ui/core/ui_message.h"
#include "ui/core/uielement.h"

namespace {

constexpr jint kTypeElement = 1;
constexpr jint kTypeWidget = 2;

// The peer's native object: its kind is Element or Widget only when the handle resolves to an
// object of that kind; None for a kind that is neither, Missing for a handle that resolves to
// nothing.
enum class Kind { None, Missing, Element, Widget };
struct Peer {
  Kind kind;
  MHandle object;
};

Peer PeerOf(JNIEnv *env, jobject thiz) {
  const jint type = GetObjectMemberValueInt(env, thiz, "mType");
  if (type != kTypeElement && type != kTypeWidget) return {Kind::None, nullptr};
  const MInt32 handle = GetObjectMemberValueInt(env, thiz, "mHandle");
  MHandle object = type == kTypeElement ? QVJNI_ElementOf(handle) : QVJNI_WidgetOf(handle);
  if (object == nullptr) return {Kind::Missing, nullptr};
  return {type == kTypeElement ? Kind::Element : Kind::Widget, object};
}

const QVJNI_ObjectCalls *Calls() {
  return QVJNI_Objects();
}

// The result of a native that returns the core's code: 2 without an object, 0 for a kind that is
// neither.
jint NoObject(const Peer &p) {
  return p.kind == Kind::Missing ? static_cast<jint>(MERR_INVALID_PARAM) : 0;
}

void JNICALL s_Destroy(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Widget) Calls()->QVUW_Destroy(p.object);
}

jobject JNICALL s_GetRect(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Missing) return nullptr;
  MRECT rect = {0, 0, 0, 0};
  if (p.kind == Kind::Widget) Calls()->UIWT_GetScreenRect(p.object, &rect);
  if (p.kind == Kind::Element) Calls()->UIET_GetAbsRect(p.object, &rect);
  return QVJNI_NewRect(env, &rect);
}

void JNICALL s_SetRect(JNIEnv *env, jobject thiz, jobject jrect) {
  const Peer p = PeerOf(env, thiz);
  MRECT rect;
  if (p.object == nullptr || !QVJNI_IsInstance(env, jrect, QVJNI_CLASS_MRECT)) return;
  QVJNI_ReadRect(env, jrect, &rect);
  if (p.kind == Kind::Widget)
    Calls()->QVUW_SetClientRect(p.object, &rect);
  else
    Calls()->UIET_SetRect(p.object, &rect);
}

jint JNICALL s_OffSetPosition(JNIEnv *env, jobject thiz, jint dx, jint dy) {
  const Peer p = PeerOf(env, thiz);
  if (p.object == nullptr) return NoObject(p);
  if (p.kind == Kind::Widget) return static_cast<jint>(Calls()->UIWT_OffsetPos(p.object, dx, dy));
  return static_cast<jint>(Calls()->UIET_OffsetPos(p.object, dx, dy));
}

jint JNICALL s_OffSetViewPort(JNIEnv *env, jobject thiz, jint dx, jint dy) {
  const Peer p = PeerOf(env, thiz);
  if (p.object == nullptr) return NoObject(p);
  if (p.kind == Kind::Widget)
    return static_cast<jint>(Calls()->UIWT_offsetViewport(p.object, dx, dy));
  return static_cast<jint>(Calls()->UIET_OffsetViewport(p.object, dx, dy));
}

// Converts the point in place with the widget's or the element's function; a new MPoint, or
// null when there is no object or point or the conversion fails.
jobject Convert(JNIEnv *env, jobject thiz, jobject jpoint, bool toClient) {
  const Peer p = PeerOf(env, thiz);
  MPOINT point;
  if (p.object == nullptr || !QVJNI_ReadPoint(env, jpoint, &point)) return nullptr;
  const QVJNI_ObjectCalls *c = Calls();
  MRESULT res;
  if (p.kind == Kind::Widget)
    res = toClient ? c->QVUW_ScreenToClient(p.object, &point)
                   : c->QVUW_ClientToScreen(p.object, &point);
  else
    res = toClient ? c->UIET_ScreenToClient(p.object, &point)
                   : c->UIET_ClientToScreen(p.object, &point);
  return res == MERR_NONE ? QVJNI_NewPoint(env, &point) : nullptr;
}

jobject JNICALL s_ScreenToClient(JNIEnv *env, jobject thiz, jobject point) {
  return Convert(env, thiz, point, true);
}

jobject JNICALL s_ClientToScreen(JNIEnv *env, jobject thiz, jobject point) {
  return Convert(env, thiz, point, false);
}

void JNICALL s_SetVisible(JNIEnv *env, jobject thiz, jboolean visible) {
  const Peer p = PeerOf(env, thiz);
  const MInt32 flag = visible ? 1 : 0;
  if (p.kind == Kind::Widget) Calls()->QVUW_SetVisible(p.object, 0, flag);
  if (p.kind == Kind::Element) Calls()->UIET_SetVisible(p.object, flag);
}

jboolean JNICALL s_IsVisible(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  bool visible = false;
  if (p.kind == Kind::Widget) visible = Calls()->QVUW_IsVisible(p.object, 0) != 0;
  if (p.kind == Kind::Element) visible = Calls()->UIET_IsVisible(p.object) != 0;
  return visible ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL s_GetResID(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Widget) return static_cast<jint>(Calls()->QVUW_GetID(p.object));
  if (p.kind == Kind::Element) return static_cast<jint>(Calls()->UIET_GetID(p.object));
  return 0;
}

jboolean JNICALL s_Is2D(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.object == nullptr) return JNI_FALSE;
  MHandle element = p.kind == Kind::Widget ? Calls()->UIWT_GetMainElement(p.object) : p.object;
  if (element == nullptr) return JNI_FALSE;
  return Calls()->UIET_GetStyle(element) == UIET_STYLE_2D ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL s_GetDepthOrder(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Widget) return static_cast<jint>(Calls()->UIWT_GetDrawOrder(p.object));
  if (p.kind == Kind::Element) return static_cast<jint>(Calls()->UIET_GetDrawOrder(p.object));
  return 0;
}

void JNICALL s_MoveDepthOrderDown(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Widget) Calls()->UIWT_MoveDepthOrderDown(p.object);
  if (p.kind == Kind::Element) Calls()->UIET_MoveDepthOrderDown(p.object);
}

void JNICALL s_MoveDepthOrderUp(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.kind == Kind::Widget) Calls()->UIWT_MoveDepthOrderUp(p.object);
  if (p.kind == Kind::Element) Calls()->UIET_MoveDepthOrderUp(p.object);
}

jint JNICALL s_SetDrawOrder(JNIEnv *env, jobject thiz, jint order) {
  const Peer p = PeerOf(env, thiz);
  if (p.object == nullptr) return NoObject(p);
  const MDWord o = static_cast<MDWord>(order);
  if (p.kind == Kind::Widget) return static_cast<jint>(Calls()->UIWT_SetDrawOrder(p.object, o));
  MHandle parent = Calls()->UIET_GetParent(p.object);
  return static_cast<jint>(Calls()->UIWT_SetElemDrawOrder(parent, p.object, o));
}

// Brings the widget, or the element within its parent widget, to the top; the result is the
// order the core reports back (0 when it reports nothing).
jint JNICALL s_MoveTop(JNIEnv *env, jobject thiz) {
  const Peer p = PeerOf(env, thiz);
  if (p.object == nullptr) return 0;
  MDWord order = 0;
  const QVUI_MsgParam out = reinterpret_cast<QVUI_MsgParam>(&order);
  if (p.kind == Kind::Widget) {
    Calls()->QVUW_SendMessage(p.object, UIMSG_ID_MOVE_TOP, 0, out);
  } else {
    MHandle parent = Calls()->UIET_GetParent(p.object);
    const QVUI_MsgParam id = static_cast<QVUI_MsgParam>(Calls()->UIET_GetID(p.object));
    if (parent != nullptr) Calls()->QVUW_SendMessage(parent, UIMSG_ID_MOVE_TOP, id, out);
  }
  return static_cast<jint>(order);
}

const QVJNI_Native kNatives[] = {
    {"_destroy", "()V", reinterpret_cast<MVoid *>(s_Destroy)},
    {"getRect", "()Ltarnwick/utils/MRect;", reinterpret_cast<MVoid *>(s_GetRect)},
    {"setRect", "(Ltarnwick/utils/MRect;)V", reinterpret_cast<MVoid *>(s_SetRect)},
    {"_offSetPosition", "(II)I", reinterpret_cast<MVoid *>(s_OffSetPosition)},
    {"_offSetViewPort", "(II)I", reinterpret_cast<MVoid *>(s_OffSetViewPort)},
    {"screenToClient", "(Ltarnwick/utils/MPoint;)Ltarnwick/utils/MPoint;",
     reinterpret_cast<MVoid *>(s_ScreenToClient)},
    {"clientToScreen", "(Ltarnwick/utils/MPoint;)Ltarnwick/utils/MPoint;",
     reinterpret_cast<MVoid *>(s_ClientToScreen)},
    {"setVisible", "(Z)V", reinterpret_cast<MVoid *>(s_SetVisible)},
    {"isVisible", "()Z", reinterpret_cast<MVoid *>(s_IsVisible)},
    {"getResID", "()I", reinterpret_cast<MVoid *>(s_GetResID)},
    {"is2D", "()Z", reinterpret_cast<MVoid *>(s_Is2D)},
    {"GetDepthOrder", "()I", reinterpret_cast<MVoid *>(s_GetDepthOrder)},
    {"moveDepthOrderDown", "()V", reinterpret_cast<MVoid *>(s_MoveDepthOrderDown)},
    {"moveDepthOrderUp", "()V", reinterpret_cast<MVoid *>(s_MoveDepthOrderUp)},
    {"_setDrawOrder", "(I)I", reinterpret_cast<MVoid *>(s_SetDrawOrder)},
    {"_moveTop", "()I", reinterpret_cast<MVoid *>(s_MoveTop)},
};

}  // namespace

jint register_tarnwick_MUIObject(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MUIObject", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MUIObject(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
