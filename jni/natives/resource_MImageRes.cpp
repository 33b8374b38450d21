// The natives of MImageRes; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_loadBitmapResource", "(ILtarnwick/glintkit/MComDef$GUID;II)I", nullptr},
    {"_unloadBitmapResource", "(ILtarnwick/utils/MBitmap;)I", nullptr},
};

}  // namespace

jint register_tarnwick_MImageRes(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/resource/MImageRes", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MImageRes(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
