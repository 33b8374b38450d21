// The natives of MTurnPage: every request goes to the turn-page control as one of its messages.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "ui/controls/uiturnpage.h"

namespace {

// Slashes and no leading L or closing semicolon: FindClass takes this form, while the signatures
// in kNatives need the full descriptor.
constexpr const char *kRectClass = "tarnwick/utils/MRect";

QVUI_MsgParam Flag(jboolean b) {
  return b ? 1 : 0;
}

// The result is dropped, so a peer without a live widget, or a control that refuses the message,
// looks the same to Java as success.
void Send(JNIEnv *env, jobject peer, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  QVJNI_PeerSend(env, peer, msg, p1, p2);
}

void JNICALL s_BindTexture(JNIEnv *env, jobject thiz, jint front, jint back) {
  // Both keys lie in this stack frame and the control gets their address, which works because the
  // message is sent synchronously; posting it would leave the pointer dangling.
  QVAE_TextureKey keys[2] = {static_cast<QVAE_TextureKey>(front),
                             static_cast<QVAE_TextureKey>(back)};
  Send(env, thiz, UITP_MSG_BIND_TEXTURE, 0, reinterpret_cast<QVUI_MsgParam>(keys));
}

void JNICALL s_TurnPageOn(JNIEnv *env, jobject thiz, jboolean flag) {
  Send(env, thiz, UITP_MSG_TURN_ON, Flag(flag), 0);
}

void JNICALL s_TurnPageOff(JNIEnv *env, jobject thiz, jboolean flag) {
  Send(env, thiz, UITP_MSG_TURN_OFF, Flag(flag), 0);
}

// p2 is the page's visibility: hidden is 0.
void JNICALL s_TurnPageHide(JNIEnv *env, jobject thiz, jboolean hide) {
  Send(env, thiz, UITP_MSG_HIDE, 0, hide ? 0 : 1);
}

void JNICALL s_SetRect(JNIEnv *env, jobject thiz, jobject rect) {
  MRECT r;
  // Null or an object of another class stops here before a field is read, and r has no values
  // until QVJNI_ReadRect succeeds, so nothing is sent after either failure.
  if (!QVJNI_IsInstance(env, rect, kRectClass) || !QVJNI_ReadRect(env, rect, &r)) return;
  Send(env, thiz, UITP_MSG_SET_RECT, 0, reinterpret_cast<QVUI_MsgParam>(&r));
}

void JNICALL s_SetTriggerMode(JNIEnv *env, jobject thiz, jboolean flag) {
  // The flag travels in p2 here, whereas turning on and off carry it in p1.
  Send(env, thiz, UITP_MSG_SET_TRIGGER_MODE, 0, Flag(flag));
}

void JNICALL s_FlipStart(JNIEnv *env, jobject thiz, jint mode, jint x, jint y) {
  // The mode goes unchanged in p1 and the point is packed into p2: x 10 and y -1 arrive as
  // 0xFFFF000A. Coordinates outside 16 bits lose their upper part.
  Send(env, thiz, UITP_MSG_FLIP_START, static_cast<QVUI_MsgParam>(mode), QVJNI_PackPoint(x, y));
}

void JNICALL s_FlipRelease(JNIEnv *env, jobject thiz) {
  Send(env, thiz, UITP_MSG_FLIP_RELEASE, 0, 0);
}

void JNICALL s_FlipMove(JNIEnv *env, jobject thiz, jint x, jint y) {
  Send(env, thiz, UITP_MSG_FLIP_MOVE, 0, QVJNI_PackPoint(x, y));
}

// Null when there is no control or it cannot give its transform.
jobject JNICALL s_GetFlipMatrix(JNIEnv *env, jobject thiz) {
  QVUW_OBJMatrix m{};
  // The result is checked before the transform is used; without that, a refusal would hand Java
  // zeros that look like a real answer.
  if (QVJNI_PeerSend(env, thiz, UITP_MSG_GET_FLIP_MATRIX, 0, reinterpret_cast<QVUI_MsgParam>(&m)) !=
      0)
    return nullptr;
  return QVJNI_NewMatrix(env, &m);
}

// True only when the control took the offset; a null matrix offsets by zeros.
jboolean JNICALL s_OffsetFlipMatrix(JNIEnv *env, jobject thiz, jobject matrix) {
  QVUW_OBJMatrix m;
  if (!QVJNI_ReadMatrix(env, matrix, &m)) return JNI_FALSE;
  return QVJNI_PeerSend(env, thiz, UITP_MSG_OFFSET_FLIP_MATRIX, 0,
                        reinterpret_cast<QVUI_MsgParam>(&m)) == 0
             ? JNI_TRUE
             : JNI_FALSE;
}

jobject JNICALL s_GetFlipRect(JNIEnv *env, jobject thiz) {
  MRECT r{};
  if (QVJNI_PeerSend(env, thiz, UITP_MSG_GET_FLIP_RECT, 0, reinterpret_cast<QVUI_MsgParam>(&r)) !=
      0)
    return nullptr;
  return QVJNI_NewRect(env, &r);
}

void JNICALL s_FlipCancel(JNIEnv *env, jobject thiz) {
  Send(env, thiz, UITP_MSG_FLIP_CANCEL, 0, 0);
}

// (widget, animation ID): the widget whose animation follows the page; 0 unbinds. A widget int
// that is not a live handle binds nothing.
void JNICALL s_CompanionAnimation(JNIEnv *env, jobject thiz, jint widget, jint animId) {
  MHandle companion = nullptr;
  // The early return matters: sending the null that a dead handle resolves to would be taken as a
  // request to unbind. With widget 0 the lookup is skipped and that null is sent on purpose.
  if (widget != 0 && (companion = QVJNI_HandleObject<MVoid>(widget, kQvjniKindWidget)) == nullptr)
    return;
  Send(env, thiz, UITP_MSG_COMPANION, reinterpret_cast<QVUI_MsgParam>(companion),
       static_cast<QVUI_MsgParam>(animId));
}

// JNI binds by name and signature, and the cast to a plain pointer hides the function's parameters
// from the compiler, so a change to a signature string, the C++ function or the Java declaration
// must be made in all three.
const QVJNI_Native kNatives[] = {
    {"_bindTexture", "(II)V", reinterpret_cast<MVoid *>(s_BindTexture)},
    {"_turnPageOn", "(Z)V", reinterpret_cast<MVoid *>(s_TurnPageOn)},
    {"_turnPageOff", "(Z)V", reinterpret_cast<MVoid *>(s_TurnPageOff)},
    {"turnPageHide", "(Z)V", reinterpret_cast<MVoid *>(s_TurnPageHide)},
    {"setRect", "(Ltarnwick/utils/MRect;)V", reinterpret_cast<MVoid *>(s_SetRect)},
    {"setTriggerMode", "(Z)V", reinterpret_cast<MVoid *>(s_SetTriggerMode)},
    {"flipStart", "(III)V", reinterpret_cast<MVoid *>(s_FlipStart)},
    {"flipRelease", "()V", reinterpret_cast<MVoid *>(s_FlipRelease)},
    {"flipMove", "(II)V", reinterpret_cast<MVoid *>(s_FlipMove)},
    {"getFlipMatrix", "()Ltarnwick/glintkit/MMatrix;", reinterpret_cast<MVoid *>(s_GetFlipMatrix)},
    {"offsetFlipMatrix", "(Ltarnwick/glintkit/MMatrix;)Z",
     reinterpret_cast<MVoid *>(s_OffsetFlipMatrix)},
    {"getFlipRect", "()Ltarnwick/utils/MRect;", reinterpret_cast<MVoid *>(s_GetFlipRect)},
    {"flipCancel", "()V", reinterpret_cast<MVoid *>(s_FlipCancel)},
    {"_companionAnimation", "(II)V", reinterpret_cast<MVoid *>(s_CompanionAnimation)},
};

}  // namespace

jint register_tarnwick_MTurnpage(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MTurnPage", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MTurnpage(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
