// The natives of the host's window surface class, and the counts that Java tests read to find
// leaks: live handles and the binding's global references.
#include "host/jni/host_binding.h"
#include "jni/natives/comdef.h"
#include "jni/qvjni_handle.h"

namespace {

jint JNICALL s_LiveHandles(JNIEnv *, jclass) {
  return QVJNI_HandleLiveCount();
}

jint JNICALL s_GlobalRefs(JNIEnv *, jclass) {
  return QVJNI_GlobalRefCount();
}

const QVJNI_Native kNatives[] = {
    {"liveHandles", "()I", reinterpret_cast<MVoid *>(s_LiveHandles)},
    {"globalRefs", "()I", reinterpret_cast<MVoid *>(s_GlobalRefs)},
    {"nativeCreate", "(III)I", nullptr},
    {"nativeDestroy", "(I)V", nullptr},
    {"nativeReadFrame", "(I[I)I", nullptr},
};

}  // namespace

jint QVJNI_RegisterHostSurface(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "android/view/Surface", kNatives,
                             static_cast<MInt32>(sizeof(kNatives) / sizeof(kNatives[0])));
}
