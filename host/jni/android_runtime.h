// The platform runtime's environment lookup on hosts without it: the calling thread's
// environment from the virtual machine saved when the library was loaded, attaching the thread
// when it is not attached yet (it is detached again when it ends).
#ifndef QVUI_HOST_JNI_ANDROID_RUNTIME_H
#define QVUI_HOST_JNI_ANDROID_RUNTIME_H

#include <jni.h>

namespace android {

class AndroidRuntime {
 public:
  // Null before the library was loaded or when attaching fails.
  static JNIEnv *getJNIEnv();
};

}  // namespace android

// Saves the virtual machine that getJNIEnv uses (the library's load does this).
void QVJNI_HostSetJavaVM(JavaVM *vm);
JavaVM *QVJNI_HostJavaVM(void);

#endif
