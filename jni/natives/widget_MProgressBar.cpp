// The natives of MProgressBar; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"setCompletion", "(I)V", nullptr},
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
