// The clock class of the host: its natives install a controlled clock behind the platform's time
// stamps and move it, so that Java tests and the demo time gestures exactly.
#include <atomic>

#include "host/jni/host_binding.h"
#include "jni/natives/comdef.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvkernel.h"

namespace {

std::atomic<MDWord> s_now{0};

MDWord ReadClock(MVoid *) {
  return s_now.load(std::memory_order_relaxed);
}

void JNICALL s_Install(JNIEnv *, jclass, jint now) {
  s_now.store(static_cast<MDWord>(now), std::memory_order_relaxed);
  QvTestSetClock(ReadClock, nullptr);
}

void JNICALL s_Uninstall(JNIEnv *, jclass) {
  QvTestSetClock(nullptr, nullptr);
}

void JNICALL s_Set(JNIEnv *, jclass, jint now) {
  s_now.store(static_cast<MDWord>(now), std::memory_order_relaxed);
}

void JNICALL s_Advance(JNIEnv *, jclass, jint ms) {
  s_now.fetch_add(static_cast<MDWord>(ms), std::memory_order_relaxed);
}

jint JNICALL s_Now(JNIEnv *, jclass) {
  return static_cast<jint>(MGetCurTimeStamp());
}

const QVJNI_Native kNatives[] = {
    {"install", "(I)V", reinterpret_cast<MVoid *>(s_Install)},
    {"uninstall", "()V", reinterpret_cast<MVoid *>(s_Uninstall)},
    {"set", "(I)V", reinterpret_cast<MVoid *>(s_Set)},
    {"advance", "(I)V", reinterpret_cast<MVoid *>(s_Advance)},
    {"now", "()I", reinterpret_cast<MVoid *>(s_Now)},
};

}  // namespace

jint QVJNI_RegisterHostClock(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "qvui/host/HostClock", kNatives,
                             static_cast<MInt32>(sizeof(kNatives) / sizeof(kNatives[0])));
}
