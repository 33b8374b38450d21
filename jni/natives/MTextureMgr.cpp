// The natives of MTextureMgr; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_load", "(ILtarnwick/utils/MBitmap;Z)I", nullptr},
    {"_unload", "(II)I", nullptr},
    {"_setSizeLimit", "(II)I", nullptr},
    {"_getSize", "(I)I", nullptr},
    {"_isUsedTexture", "(II)Z", nullptr},
    {"_getTextureCount", "(I)I", nullptr},
};

}  // namespace

jint register_tarnwick_MTextureMgr(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MTextureMgr", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MTextureMgr(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
