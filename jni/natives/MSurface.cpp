// The natives of MSurface: binding a context's display to a window surface, re-creating the GL
// surface, the clear state and the screen's place. Each takes the instance handle first.
#include <stdint.h>
#include <string.h>

#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/natives/surfacewindow.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"

#if QVUI_HOST_STANDINS
#include "host/jni/host_binding.h"
#endif

namespace {

constexpr const char *kSurfaceClass = "android/view/Surface";
constexpr MInt32 kDisplayOpenGLv2 = QVUI_DISPLAY_GLES2;
constexpr MInt32 kDisplayOpenGLv1 = QVUI_DISPLAY_GLES1;
constexpr MInt32 kDisplayNoWindow = QVUI_DISPLAY_NONE;
#if !QVUI_HOST_STANDINS
// The window inside the native surface object.
constexpr uintptr_t kWindowOffset = 8;
#endif

// Gives null for a handle that is not a live instance, which Bind and s_Reset test before they use
// it.
MHandle App(jint handle) {
  return QVJNI_HandleObject<MVoid>(handle, kQvjniKindInstance);
}

// Common part of the two OpenGL binds, which differ only in the display type. The viewport and the
// GUID are optional: when one is null, the core gets a null pointer instead of a zeroed record.
// The instance and the window are required.
jint Bind(JNIEnv *env, jint context, jobject guid, jobject viewport, jobject surface,
          MInt32 displayType) {
  MRECT rect;
  QVUI_UID uid;
  const bool hasRect = QVJNI_ReadRect(env, viewport, &rect);
  const bool hasUid = QVJNI_ReadUid(env, guid, &uid);
  MHandle window = QVJNI_WindowOfSurface(env, surface);
  MHandle app = App(context);
  // Nothing can be bound without an instance or a window: that is no success.
  if (app == nullptr || window == nullptr) return MERR_INVALID_PARAM;
  // The pointers refer to locals of this function, so they are valid only while the call runs.
  return static_cast<jint>(QVJNI_Core()->InitDisplayParam(
      app, hasUid ? &uid : nullptr, displayType, window, nullptr, hasRect ? &rect : nullptr));
}

// The integer after the GUID, the integer after the surface and the bitmap are part of the Java
// signature but have no effect here.
jint JNICALL s_BindV2(JNIEnv *env, jobject, jint context, jobject guid, jint, jobject viewport,
                      jobject surface, jint, jobject) {
  return Bind(env, context, guid, viewport, surface, kDisplayOpenGLv2);
}

jint JNICALL s_BindV1(JNIEnv *env, jobject, jint context, jobject guid, jint, jobject viewport,
                      jobject surface, jint, jobject) {
  return Bind(env, context, guid, viewport, surface, kDisplayOpenGLv1);
}

// Sets the display parameters without a window, surface or viewport; the GUID is the only optional
// input it reads.
jint JNICALL s_BindSurface(JNIEnv *env, jobject, jint context, jobject guid, jint) {
  QVUI_UID uid;
  const bool hasUid = QVJNI_ReadUid(env, guid, &uid);
  return static_cast<jint>(QVJNI_Core()->InitDisplayParam(
      App(context), hasUid ? &uid : nullptr, kDisplayNoWindow, nullptr, nullptr, nullptr));
}

void JNICALL s_UnbindSurface(JNIEnv *, jobject, jint, jobject, jint) {}

jint JNICALL s_SetGLCleanState(JNIEnv *, jobject, jint context, jint state, jint value, jint) {
  // The property takes both words as one record, state first and value second. The last Java
  // argument is not used.
  MInt32 rec[2] = {state, value};
  return static_cast<jint>(
      QVJNI_Core()->SetProp(App(context), QVUI_PROP_CLEAN_STATE, rec, sizeof(rec)));
}

jint JNICALL s_Reset(JNIEnv *env, jobject, jint context, jobject surface) {
  MHandle window = QVJNI_WindowOfSurface(env, surface);
  MHandle app = App(context);
  // Without both a window and an instance the property is left alone. The method returns 0 on
  // either path.
  if (window != nullptr && app != nullptr) {
    QVUI_ReInitEGL rec{};
    rec.hNativeWindow = window;
    rec.hDeviceContext = nullptr;
    rec.lFlag = 1;
    QVJNI_Core()->SetProp(app, QVUI_PROP_REINIT_EGL, &rec, sizeof(rec));
  }
  return 0;
}

jint JNICALL s_ChangeScreen(JNIEnv *env, jobject, jint context, jobject rect, jfloat ratioX,
                            jfloat ratioY) {
  QVUI_ChangeScreen rec{};
  // Unlike in Bind, the rectangle is required here, and a null one returns before the core is
  // called.
  if (!QVJNI_ReadRect(env, rect, &rec.viewport)) return MERR_INVALID_PARAM;
  rec.fRatioX = ratioX;
  rec.fRatioY = ratioY;
  return static_cast<jint>(
      QVJNI_Core()->SetProp(App(context), QVUI_PROP_CHANGE_SCREEN, &rec, sizeof(rec)));
}

// Shared by both OpenGL binds. The surface is declared as a plain Object, so its class has to be
// checked at run time.
constexpr const char *kBindSig =
    "(ILtarnwick/glintkit/MComDef$GUID;ILtarnwick/utils/MRect;Ljava/lang/Object;ILtarnwick/utils/"
    "MBitmap;)I";

// JNI matches each row to a Java method by name and signature, so a changed parameter must be
// changed in the Java class, the signature and the function together.
const QVJNI_Native kNatives[] = {
    {"_bindSurfaceOpenGLv2", kBindSig, reinterpret_cast<MVoid *>(s_BindV2)},
    {"_bindSurfaceOpenGLv1", kBindSig, reinterpret_cast<MVoid *>(s_BindV1)},
    {"_bindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)I",
     reinterpret_cast<MVoid *>(s_BindSurface)},
    {"_unbindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)V",
     reinterpret_cast<MVoid *>(s_UnbindSurface)},
    {"_setGLCleanState", "(IIII)I", reinterpret_cast<MVoid *>(s_SetGLCleanState)},
    {"_reset", "(ILjava/lang/Object;)I", reinterpret_cast<MVoid *>(s_Reset)},
    {"_changeScreen", "(ILtarnwick/utils/MRect;FF)I", reinterpret_cast<MVoid *>(s_ChangeScreen)},
};

}  // namespace

// Returns null for a null object, for an object of another class and for a surface that has no
// window, so callers need only one test.
MHandle QVJNI_WindowOfSurface(JNIEnv *env, jobject surface) {
  if (env == nullptr || surface == nullptr) return nullptr;
  jclass cls = env->FindClass(kSurfaceClass);
  if (cls == nullptr) {
    // A failed FindClass leaves an exception pending, and most JNI calls are not allowed until it
    // is cleared.
    QVJNI_ClearException(env);
    return nullptr;
  }
  const bool isSurface = env->IsInstanceOf(surface, cls);
  env->DeleteLocalRef(cls);
  if (!isSurface) return nullptr;
#if QVUI_HOST_STANDINS
  return QVJNI_SurfaceWindow(env, surface);
#else
  // Going through an unsigned type keeps a high address from being sign-extended: 0x80000000 stays
  // as it is when widened to 64 bits.
  const MUInt32 address =
      static_cast<MUInt32>(GetObjectMemberValueInt(env, surface, "mNativeSurface"));
  // Must come before the offset is added, or a surface without a native object would give the
  // address 8 instead of null.
  if (address == 0) return nullptr;
  return reinterpret_cast<MHandle>(static_cast<uintptr_t>(address) + kWindowOffset);
#endif
}

// The output is zeroed first, so it is defined even when the result is false. It must not be null
// itself.
bool QVJNI_ReadRect(JNIEnv *env, jobject rect, MRECT *out) {
  memset(out, 0, sizeof(*out));
  if (env == nullptr || rect == nullptr) return false;
  out->left = GetObjectMemberValueInt(env, rect, "left");
  out->top = GetObjectMemberValueInt(env, rect, "top");
  out->right = GetObjectMemberValueInt(env, rect, "right");
  out->bottom = GetObjectMemberValueInt(env, rect, "bottom");
  return true;
}

// Follows the same rule as QVJNI_ReadRect: zeroed output and false for a null object. The cast
// keeps the bits, so a Java -1 becomes 0xFFFFFFFF.
bool QVJNI_ReadUid(JNIEnv *env, jobject guid, QVUI_UID *out) {
  memset(out, 0, sizeof(*out));
  if (env == nullptr || guid == nullptr) return false;
  const char *fields[] = {"mData1", "mData2", "mData3", "mData4"};
  for (int i = 0; i < 4; ++i)
    out->dwUID[i] = static_cast<MDWord>(GetObjectMemberValueInt(env, guid, fields[i]));
  return true;
}

jint register_tarnwick_MSurface(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MSurface", kNatives, QVJNI_CountOf(kNatives));
}

// Hands out the same table that registration uses; it is static, so the caller must not free it.
const QVJNI_Native *QVJNI_Natives_MSurface(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
