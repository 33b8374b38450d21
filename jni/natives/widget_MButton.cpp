// The natives of MButton: its text, its state and whether it is pushed.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uibutton.h"

namespace {

jstring JNICALL s_GetText(JNIEnv *env, jobject thiz) {
  // The peer is looked up together with the button class; with no such control Java gets null and
  // the core is not called.
  MHandle button = QVJNI_PeerControl(env, thiz, UICTRL_CLASS_BUTTON);
  return button != nullptr ? QVJNI_StringFromUtf8(env, QVJNI_Core()->ButtonText(button)) : nullptr;
}

void JNICALL s_SetText(JNIEnv *env, jobject thiz, jint elementId, jstring text) {
  // Owns the converted text until the function returns, so the pointer sent below is valid for the
  // whole call but must not be kept after it.
  QVJNI_Utf8 chars(env, text);
  // The ID passes through the unsigned word first, so a negative one is not sign-extended if the
  // parameter type is wider than 32 bits.
  QVJNI_PeerSend(env, thiz, UIBT_MSG_SET_TEXT, reinterpret_cast<QVUI_MsgParam>(chars.get()),
                 static_cast<QVUI_MsgParam>(static_cast<MDWord>(elementId)));
}

void JNICALL s_SetState(JNIEnv *env, jobject thiz, jint state) {
  QVJNI_PeerSend(env, thiz, UIBT_MSG_SET_STATE, static_cast<QVUI_MsgParam>(state), 0);
}

void JNICALL s_SetPushState(JNIEnv *env, jobject thiz, jboolean pushed) {
  // Uses the same message as s_SetState but narrows the choice to two states, so clearing the push
  // always puts the button in the normal state.
  QVJNI_PeerSend(env, thiz, UIBT_MSG_SET_STATE, pushed ? UIBT_STATE_PUSHED : UIBT_STATE_NORMAL, 0);
}

jboolean JNICALL s_IsPushed(JNIEnv *env, jobject thiz) {
  // The message writes its answer through this variable's address; the normal state is the
  // starting value.
  MInt32 state = UIBT_STATE_NORMAL;
  const MRESULT res =
      QVJNI_PeerSend(env, thiz, UIBT_MSG_GET_STATE, reinterpret_cast<QVUI_MsgParam>(&state), 0);
  // A failed send counts as not pushed, as does any state other than the pushed one.
  return res == 0 && state == UIBT_STATE_PUSHED ? JNI_TRUE : JNI_FALSE;
}

// Each name and signature must match the native method declared in the Java class, or registration
// fails for it.
const QVJNI_Native kNatives[] = {
    {"getText", "()Ljava/lang/String;", reinterpret_cast<MVoid *>(s_GetText)},
    {"setText", "(ILjava/lang/String;)V", reinterpret_cast<MVoid *>(s_SetText)},
    {"setState", "(I)V", reinterpret_cast<MVoid *>(s_SetState)},
    {"setPushState", "(Z)V", reinterpret_cast<MVoid *>(s_SetPushState)},
    {"isPushed", "()Z", reinterpret_cast<MVoid *>(s_IsPushed)},
};

}  // namespace

jint register_tarnwick_MButton(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MButton", kNatives,
                             QVJNI_CountOf(kNatives));
}

// Hands out the same static table that registration uses, so the caller must not free it.
const QVJNI_Native *QVJNI_Natives_MButton(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
