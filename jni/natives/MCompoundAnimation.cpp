// The natives of MCompoundAnimation; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_start", "(IIIII)I", nullptr},
    {"_operate", "(IIILjava/lang/Object;)I", nullptr},
};

}  // namespace

jint register_tarnwick_MCompoundAnimation(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MCompoundAnimation", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MCompoundAnimation(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
