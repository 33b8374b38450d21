// The natives of MWidget; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_createTopWidget", "(ILtarnwick/glintkit/MComDef$GUID;I)I", nullptr},
    {"_create", "(IILtarnwick/glintkit/MComDef$GUID;[I)I", nullptr},
    {"_getParent", "(II)I", nullptr},
    {"_getLayout", "(Ljava/lang/Integer;)I", nullptr},
    {"captureInput", "()I", nullptr},
    {"releaseInputCapture", "()I", nullptr},
    {"setEnable", "(Z)I", nullptr},
    {"isEnable", "()Z", nullptr},
    {"setActive", "()I", nullptr},
    {"getIndex", "()I", nullptr},
    {"blockMessage", "(I)I", nullptr},
    {"setAutoCrop", "(Z)I", nullptr},
    {"setFocus", "()I", nullptr},
    {"_getFocus", "(I)I", nullptr},
    {"getDisplayCrop", "()Ltarnwick/utils/MRect;", nullptr},
    {"setDisplayCrop", "(Ltarnwick/utils/MRect;)V", nullptr},
    {"_getElementCount", "()I", nullptr},
    {"_getElementHandle", "(I)I", nullptr},
    {"renderToTexture", "(Ltarnwick/utils/MRect;I[I)I", nullptr},
    {"renderToBuffer", "(Ltarnwick/utils/MRect;[ILtarnwick/utils/MBitmap;)Z", nullptr},
    {"postMessage", "(III)I", nullptr},
};

}  // namespace

jint register_tarnwick_MWidget(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MWidget", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MWidget(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
