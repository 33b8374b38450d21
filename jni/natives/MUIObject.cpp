// The natives of MUIObject; the functions are filled in as the natives are built.
#include "jni/natives/onload.h"

namespace {

const QVJNI_Native kNatives[] = {
    {"_destroy", "()V", nullptr},
    {"getRect", "()Ltarnwick/utils/MRect;", nullptr},
    {"setRect", "(Ltarnwick/utils/MRect;)V", nullptr},
    {"_offSetPosition", "(II)I", nullptr},
    {"_offSetViewPort", "(II)I", nullptr},
    {"screenToClient", "(Ltarnwick/utils/MPoint;)Ltarnwick/utils/MPoint;", nullptr},
    {"clientToScreen", "(Ltarnwick/utils/MPoint;)Ltarnwick/utils/MPoint;", nullptr},
    {"setVisible", "(Z)V", nullptr},
    {"isVisible", "()Z", nullptr},
    {"getResID", "()I", nullptr},
    {"is2D", "()Z", nullptr},
    {"GetDepthOrder", "()I", nullptr},
    {"moveDepthOrderDown", "()V", nullptr},
    {"moveDepthOrderUp", "()V", nullptr},
    {"_setDrawOrder", "(I)I", nullptr},
    {"_moveTop", "()I", nullptr},
};

}  // namespace

jint register_tarnwick_MUIObject(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MUIObject", kNatives, QVJNI_CountOf(kNatives));
}

const QVJNI_Native *QVJNI_Natives_MUIObject(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
