// The natives of MUILibRes; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_loadCamera", "(ILtarnwick/glintkit/MComDef$GUID;I)Ltarnwick/glintkit/MCamera;", nullptr},
};

}  // namespace

jint register_tarnwick_MUILibRes(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/resource/MUILibRes", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MUILibRes(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
