// getJNIEnv over the saved virtual machine. A thread that this code attached is detached by a
// thread-specific destructor when the thread ends.
#include "host/jni/android_runtime.h"

#include <pthread.h>

#include <atomic>

#include "jni/natives/comdef.h"

namespace {

std::atomic<JavaVM *> s_vm{nullptr};
pthread_key_t s_detachKey;
pthread_once_t s_keyOnce = PTHREAD_ONCE_INIT;

void DetachThread(void *vm) {
  static_cast<JavaVM *>(vm)->DetachCurrentThread();
}

void MakeKey() {
  pthread_key_create(&s_detachKey, DetachThread);
}

}  // namespace

void QVJNI_HostSetJavaVM(JavaVM *vm) {
  s_vm.store(vm);
}

JavaVM *QVJNI_HostJavaVM(void) {
  return s_vm.load();
}

JNIEnv *android::AndroidRuntime::getJNIEnv() {
  JavaVM *vm = s_vm.load();
  if (vm == nullptr) return nullptr;
  JNIEnv *env = nullptr;
  const jint res = vm->GetEnv(reinterpret_cast<void **>(&env), kQvjniVersion);
  if (res == JNI_OK) return env;
  if (res != JNI_EDETACHED) return nullptr;
  if (vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) != JNI_OK) return nullptr;
  pthread_once(&s_keyOnce, MakeKey);
  pthread_setspecific(s_detachKey, vm);
  return env;
}
