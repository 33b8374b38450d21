/*
 * Saves the virtual machine, then attempts both registrations even if the first one fails.
 */
#include "host/jni/host_binding.h"

#include "host/jni/android_runtime.h"

jint QVJNI_HostOnLoad(JavaVM *vm, JNIEnv *env) {
  QVJNI_HostSetJavaVM(vm);
  const jint surface = QVJNI_RegisterHostSurface(env);
  const jint clock = QVJNI_RegisterHostClock(env);
  return surface == 0 && clock == 0 ? 0 : -1;
}
