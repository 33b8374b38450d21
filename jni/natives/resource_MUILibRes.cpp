// The natives of MUILibRes: a UI library's cameras are not handed to Java.
#include "jni/natives/onload.h"

namespace {

jobject JNICALL s_LoadCamera(JNIEnv *, jobject, jint, jobject, jint) {
  return nullptr;
}

const QVJNI_Native kNatives[] = {
    {"_loadCamera", "(ILtarnwick/glintkit/MComDef$GUID;I)Ltarnwick/glintkit/MCamera;",
     reinterpret_cast<MVoid *>(s_LoadCamera)},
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
