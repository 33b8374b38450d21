// The natives of MGrid; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"setCount", "(I)V", nullptr},
    {"getCount", "()I", nullptr},
    {"setStartIndex", "(I)V", nullptr},
    {"getStartIndex", "()I", nullptr},
    {"fetch", "(I)I", nullptr},
    {"uniformMove", "(II)V", nullptr},
    {"offset", "(I)V", nullptr},
    {"stop", "()V", nullptr},
    {"setPage", "(II)V", nullptr},
    {"_setLocus", "(IIF)V", nullptr},
    {"_setElasticInterval", "(I)V", nullptr},
};

}  // namespace

jint register_tarnwick_MGrid(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/widget/MGrid", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MGrid(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
