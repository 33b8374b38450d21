// The natives of MAnimation; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_operate", "(IIILjava/lang/Object;)I", nullptr},
    {"_start", "(IIIII)I", nullptr},
    {"_setProperty", "(IIILjava/lang/Object;)Z", nullptr},
    {"_getProperty", "(III)Ljava/lang/Object;", nullptr},
    {"_bind", "(IIIIZ)I", nullptr},
    {"_unbind", "(IIIZI)I", nullptr},
    {"_unbindAll", "()I", nullptr},
    {"getStatus", "()I", nullptr},
    {"_bindElement", "(IIIILtarnwick/glintkit/MMatrix;Ltarnwick/glintkit/MMatrix;Z)I", nullptr},
    {"_bindTrack", "(IILjava/lang/Object;)I", nullptr},
    {"_unbindTrack", "(II)I", nullptr},
    {"_blockTrack", "(II)I", nullptr},
    {"_unblockTrack", "(II)I", nullptr},
    {"_stopTrack", "(II)I", nullptr},
    {"_autoFitTrack", "(II)I", nullptr},
    {"_setTrackPhase", "(III)I", nullptr},
    {"_setTrackPos", "(III)I", nullptr},
    {"_getTrackPos", "(II)I", nullptr},
    {"_setTrackLimit", "(IIIIII)I", nullptr},
    {"_trackPhaseMove", "(IIII)I", nullptr},
};

}  // namespace

jint register_tarnwick_MAnimation(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MAnimation", kNatives,
                             QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MAnimation(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
