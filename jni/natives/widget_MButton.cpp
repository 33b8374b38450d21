// The natives of MButton; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"getText", "()Ljava/lang/String;", nullptr},
    {"setText", "(ILjava/lang/String;)V", nullptr},
    {"setState", "(I)V", nullptr},
    {"setPushState", "(Z)V", nullptr},
    {"isPushed", "()Z", nullptr},
};

}  // namespace

jint register_tarnwick_MButton(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MButton", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MButton(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
