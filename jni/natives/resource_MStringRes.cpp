// The natives of MStringRes; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_loadStringResource", "(ILtarnwick/glintkit/MComDef$GUID;I)Ljava/lang/String;", nullptr},
};

}  // namespace

jint register_tarnwick_MStringRes(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/resource/MStringRes", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MStringRes(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
