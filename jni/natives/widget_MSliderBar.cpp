// The natives of MSliderBar: its range and position, by message.
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uislider.h"

namespace {

void JNICALL s_SetRange(JNIEnv *env, jobject thiz, jint range) {
  // Setters pass the number itself in the first message parameter; getters pass the address of a
  // local in the second.
  QVJNI_PeerSend(env, thiz, UISLB_MSG_SET_RANGE, static_cast<QVUI_MsgParam>(range), 0);
}

jint JNICALL s_GetRange(JNIEnv *env, jobject thiz) {
  // Starts at 0, so that is what Java reads when the message leaves it unwritten, for instance
  // because the peer has no control.
  MInt32 range = 0;
  QVJNI_PeerSend(env, thiz, UISLB_MSG_GET_RANGE, 0, reinterpret_cast<QVUI_MsgParam>(&range));
  return range;
}

void JNICALL s_SetPosition(JNIEnv *env, jobject thiz, jint position) {
  // The position is not compared with the range here; it goes to the slider as Java gave it.
  QVJNI_PeerSend(env, thiz, UISLB_MSG_SET_POS, static_cast<QVUI_MsgParam>(position), 0);
}

jint JNICALL s_GetPosition(JNIEnv *env, jobject thiz) {
  MInt32 position = 0;
  // The result code is dropped, so a position of 0 can also mean that nothing answered.
  QVJNI_PeerSend(env, thiz, UISLB_MSG_GET_POS, 0, reinterpret_cast<QVUI_MsgParam>(&position));
  return position;
}

const QVJNI_Native kNatives[] = {
    {"_setRange", "(I)V", reinterpret_cast<MVoid *>(s_SetRange)},
    {"_getRange", "()I", reinterpret_cast<MVoid *>(s_GetRange)},
    {"_setPosition", "(I)V", reinterpret_cast<MVoid *>(s_SetPosition)},
    {"_getPosition", "()I", reinterpret_cast<MVoid *>(s_GetPosition)},
};

}  // namespace

jint register_tarnwick_MSliderBar(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MSliderBar", kNatives,
                             QVJNI_CountOf(kNatives));
}

// Gives access to the table without registering it, so no JNI environment is needed.
const QVJNI_Native *QVJNI_Natives_MSliderBar(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
