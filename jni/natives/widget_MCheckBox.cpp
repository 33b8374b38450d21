// The natives of MCheckBox; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_getText", "()Ljava/lang/String;", nullptr},
    {"_setText", "(Ljava/lang/String;II)V", nullptr},
    {"_setCheck", "(Z)V", nullptr},
    {"_isCheck", "()Z", nullptr},
};

}  // namespace

jint register_tarnwick_MCheckBox(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MCheckBox", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MCheckBox(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
