// The natives of the host's window surface class: a Surface names a host window (a pbuffer of
// its size that keeps its last frame) through the handle in mNativeSurface. Also the counts that
// Java tests read to find leaks: live handles and the binding's global references.
#include "host/gl/qvgl_window_host.h"
#include "host/jni/host_binding.h"
#include "jni/natives/comdef.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

jint JNICALL s_LiveHandles(JNIEnv *, jclass) {
  return QVJNI_HandleLiveCount();
}

jint JNICALL s_GlobalRefs(JNIEnv *, jclass) {
  return QVJNI_GlobalRefCount();
}

jint JNICALL s_Create(JNIEnv *, jclass, jint width, jint height, jint format) {
  QVGL_HostWindow *window = QVGLW_CreateHostWindow(width, height, static_cast<MUInt32>(format));
  if (window == nullptr) return 0;
  const MInt32 handle = QVJNI_HandleIntern(window, kQvjniKindWindow);
  if (handle == 0) QVGLW_DestroyHostWindow(window);
  return handle;
}

void JNICALL s_Destroy(JNIEnv *, jclass, jint surface) {
  QVGL_HostWindow *window = QVJNI_HandleObject<QVGL_HostWindow>(surface, kQvjniKindWindow);
  if (window == nullptr) return;
  QVJNI_HandleRelease(window);
  QVGLW_DestroyHostWindow(window);
}

jint JNICALL s_ReadFrame(JNIEnv *env, jclass, jint surface, jintArray pixels) {
  const QVGL_HostWindow *window = QVJNI_HandleObject<QVGL_HostWindow>(surface, kQvjniKindWindow);
  if (window == nullptr || pixels == nullptr) return MERR_INVALID_PARAM;
  const MInt64 count = static_cast<MInt64>(window->width) * window->height;
  if (env->GetArrayLength(pixels) < count) return MERR_INVALID_PARAM;
  MBITMAP bmp{};
  bmp.colorId = QVCOLOR_ARGB8888;
  bmp.width = window->width;
  bmp.height = window->height;
  bmp.pitch[0] = window->width * 4;
  bmp.plane[0] = static_cast<MByte *>(MMemAlloc(nullptr, static_cast<MDWord>(count * 4)));
  if (bmp.plane[0] == nullptr) return MERR_NO_MEMORY;
  const MRESULT res = QVGLW_ReadHostFrame(window, &bmp);
  // The window keeps its frame as GL reads it back, bytes red, green, blue, alpha; each pixel
  // becomes one 0xAARRGGBB int: Java's ARGB pixels.
  if (res == MERR_NONE) {
    jint *argb = reinterpret_cast<jint *>(bmp.plane[0]);
    for (MInt64 i = 0; i < count; ++i) {
      const MByte *p = bmp.plane[0] + i * 4;
      const MUInt32 v = static_cast<MUInt32>(p[3]) << 24 | static_cast<MUInt32>(p[0]) << 16 |
                        static_cast<MUInt32>(p[1]) << 8 | p[2];
      argb[i] = static_cast<jint>(v);
    }
    env->SetIntArrayRegion(pixels, 0, static_cast<jsize>(count), argb);
  }
  MMemFree(nullptr, bmp.plane[0]);
  return static_cast<jint>(res);
}

const QVJNI_Native kNatives[] = {
    {"liveHandles", "()I", reinterpret_cast<MVoid *>(s_LiveHandles)},
    {"globalRefs", "()I", reinterpret_cast<MVoid *>(s_GlobalRefs)},
    {"nativeCreate", "(III)I", reinterpret_cast<MVoid *>(s_Create)},
    {"nativeDestroy", "(I)V", reinterpret_cast<MVoid *>(s_Destroy)},
    {"nativeReadFrame", "(I[I)I", reinterpret_cast<MVoid *>(s_ReadFrame)},
};

}  // namespace

MVoid *QVJNI_SurfaceWindow(JNIEnv *env, jobject surface) {
  return QVJNI_HandleObject<QVGL_HostWindow>(
      GetObjectMemberValueInt(env, surface, "mNativeSurface"), kQvjniKindWindow);
}

jint QVJNI_RegisterHostSurface(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "android/view/Surface", kNatives,
                             static_cast<MInt32>(sizeof(kNatives) / sizeof(kNatives[0])));
}
