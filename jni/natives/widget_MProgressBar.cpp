// The native of MProgressBar: its completion in percent (the bar refuses values above 100).
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/widget_controls.h"
#include "ui/controls/uibars.h"

namespace {

void JNICALL s_SetCompletion(JNIEnv *env, jobject thiz, jint percent) {
  MHandle bar = QVJNI_PeerControl(env, thiz, UICTRL_CLASS_PROGRESSBAR);
  // The percentage is passed on without clamping and the handler's result is dropped, so Java gets
  // no sign when a value is refused.
  if (bar != nullptr)
    QVJNI_Core()->ProgressSetCompletion(bar, 0, static_cast<QVUI_MsgParam>(percent));
}

// The "(I)V" signature has to agree with s_SetCompletion's parameters, because the cast to a plain
// pointer hides any mismatch from the compiler.
const QVJNI_Native kNatives[] = {
    {"setCompletion", "(I)V", reinterpret_cast<MVoid *>(s_SetCompletion)},
};

}  // namespace

jint register_tarnwick_MProgressBar(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MProgressBar", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MProgressBar(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
