// The natives of MStaticText; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"setText", "(Ljava/lang/String;)V", nullptr},
    {"getText", "()Ljava/lang/String;", nullptr},
    {"getFont", "()Ltarnwick/glintkit/MComDef$MFont;", nullptr},
    {"SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V", nullptr},
};

}  // namespace

jint register_tarnwick_MStaticText(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MStaticText", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MStaticText(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
