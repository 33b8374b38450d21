// The natives of MRadioBox; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"getText", "(I)Ljava/lang/String;", nullptr},
    {"setText", "(Ljava/lang/String;I)V", nullptr},
    {"getCheck", "()I", nullptr},
    {"setCheck", "(I)Z", nullptr},
};

}  // namespace

jint register_tarnwick_MRadioButton(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MRadioBox", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MRadioButton(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
