// The natives of MSurface; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_bindSurfaceOpenGLv2",
     "(ILtarnwick/glintkit/MComDef$GUID;ILtarnwick/utils/MRect;Ljava/lang/Object;ILtarnwick/utils/"
     "MBitmap;)I",
     nullptr},
    {"_bindSurfaceOpenGLv1",
     "(ILtarnwick/glintkit/MComDef$GUID;ILtarnwick/utils/MRect;Ljava/lang/Object;ILtarnwick/utils/"
     "MBitmap;)I",
     nullptr},
    {"_bindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)I", nullptr},
    {"_unbindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)V", nullptr},
    {"_setGLCleanState", "(IIII)I", nullptr},
    {"_reset", "(ILjava/lang/Object;)I", nullptr},
    {"_changeScreen", "(ILtarnwick/utils/MRect;FF)I", nullptr},
};

}  // namespace

jint register_tarnwick_MSurface(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MSurface", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MSurface(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
