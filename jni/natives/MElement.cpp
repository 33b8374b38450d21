// The natives of MElement; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_getElement", "(II)I", nullptr},
    {"_bindTexture", "(II)I", nullptr},
    {"_setTexture", "(I)I", nullptr},
    {"_unbindTexture", "(I)I", nullptr},
    {"_removeTexture", "(I)I", nullptr},
    {"_insertTexture", "(III)I", nullptr},
    {"_getCamera", "()Ltarnwick/glintkit/MCamera;", nullptr},
    {"_setCamera", "(Ltarnwick/glintkit/MCamera;)I", nullptr},
    {"_getMaterial", "()Ltarnwick/glintkit/MMaterial;", nullptr},
    {"_setMaterial", "(Ltarnwick/glintkit/MMaterial;)V", nullptr},
    {"_getMesh", "()Ltarnwick/glintkit/MMesh;", nullptr},
    {"_setMesh", "(Ltarnwick/glintkit/MMesh;)V", nullptr},
    {"_setAlpha", "(I)V", nullptr},
    {"_getAlpha", "()I", nullptr},
    {"_getCurrentMatrix", "()Ltarnwick/glintkit/MMatrix;", nullptr},
    {"_offSetMatrix", "(Ltarnwick/glintkit/MMatrix;)I", nullptr},
    {"_setWrapMode", "(I)I", nullptr},
    {"setLighting", "(Z)I", nullptr},
    {"setTwoSideLighting", "(Z)I", nullptr},
};

}  // namespace

jint register_tarnwick_MElement(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MElement", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MElement(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
