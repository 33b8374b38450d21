// The host stand-ins' part of loading the library: the saved virtual machine, and the natives of
// the host-only classes (the window surface and the clock), registered apart from the library's
// own classes.
#ifndef QVUI_HOST_JNI_HOST_BINDING_H
#define QVUI_HOST_JNI_HOST_BINDING_H

#include <jni.h>

// Saves the virtual machine and registers the host classes that are present (a missing one is
// skipped). 0, or -1 when a present class refused its natives.
jint QVJNI_HostOnLoad(JavaVM *vm, JNIEnv *env);

jint QVJNI_RegisterHostSurface(JNIEnv *env);
jint QVJNI_RegisterHostClock(JNIEnv *env);

// The native window a Surface object names, or null (no object, no window, a stale handle).
void *QVJNI_SurfaceWindow(JNIEnv *env, jobject surface);

#endif
