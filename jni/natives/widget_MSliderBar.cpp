// The natives of MSliderBar; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_setRange", "(I)V", nullptr},
    {"_getRange", "()I", nullptr},
    {"_setPosition", "(I)V", nullptr},
    {"_getPosition", "()I", nullptr},
};

}  // namespace

jint register_tarnwick_MSliderBar(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MSliderBar", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MSliderBar(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
