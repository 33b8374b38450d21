// The natives of MShadingLanguage; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_buildOpenGLSL", "(I)I", nullptr},
    {"_setAttachGLSL", "(III)I", nullptr},
    {"_sendGLSLVariable",
     "(IIILjava/lang/String;Ltarnwick/glintkit/MShadingLanguage$GLSLVariable;)I", nullptr},
};

}  // namespace

jint register_tarnwick_MShadingLanguage(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MShadingLanguage", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MShadingLanguage(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
