// The natives of MTurnPage; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_bindTexture", "(II)V", nullptr},
    {"_turnPageOn", "(Z)V", nullptr},
    {"_turnPageOff", "(Z)V", nullptr},
    {"turnPageHide", "(Z)V", nullptr},
    {"setRect", "(Ltarnwick/utils/MRect;)V", nullptr},
    {"setTriggerMode", "(Z)V", nullptr},
    {"flipStart", "(III)V", nullptr},
    {"flipRelease", "()V", nullptr},
    {"flipMove", "(II)V", nullptr},
    {"getFlipMatrix", "()Ltarnwick/glintkit/MMatrix;", nullptr},
    {"offsetFlipMatrix", "(Ltarnwick/glintkit/MMatrix;)Z", nullptr},
    {"getFlipRect", "()Ltarnwick/utils/MRect;", nullptr},
    {"flipCancel", "()V", nullptr},
    {"_companionAnimation", "(II)V", nullptr},
};

}  // namespace

jint register_tarnwick_MTurnpage(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MTurnPage", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MTurnpage(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
