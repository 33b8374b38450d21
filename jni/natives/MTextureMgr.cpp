// The natives of MTextureMgr: user textures of an instance uploaded from host bitmaps, and the
// texture cache's limit, use and count.
#include "jni/natives/corecalls.h"
#include "jni/natives/onload.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"

namespace {

// Null for a handle of 0 or one that is no longer live; each native tests this before it calls the
// core.
MHandle AppOf(jint instance) {
  return QVJNI_HandleObject<MVoid>(instance, kQvjniKindInstance);
}

// An instance property of one word; `fallback` when it cannot be read.
MInt32 Word(MHandle app, MDWord id, MInt32 fallback) {
  // On failure the fallback wins over whatever was written here.
  MInt32 v = 0;
  return QVJNI_Core()->GetProp(app, id, &v, sizeof(v)) == MERR_NONE ? v : fallback;
}

// Returns 0 for each failure, whether of the instance, the bitmap or the upload, so the Java side
// gets no error code.
jint JNICALL s_Load(JNIEnv *env, jobject, jint instance, jobject bitmap, jboolean flag) {
  MHandle app = AppOf(instance);
  if (app == nullptr || bitmap == nullptr) return 0;
  // The Java object carries a handle, which is looked up as a bitmap; a released one gives null
  // and ends the load.
  MBITMAP *record = QVJNI_HandleObject<MBITMAP>(
      GetObjectMemberValueInt(env, bitmap, "mNativeBitmap"), kQvjniKindBitmap);
  if (record == nullptr) return 0;
  MDWord texture = 0;
  if (QVJNI_Core()->LoadTexture(app, record, flag ? 1u : 0u, &texture) != MERR_NONE) return 0;
  return static_cast<jint>(texture);
}

jint JNICALL s_Unload(JNIEnv *, jobject, jint instance, jint texture) {
  MHandle app = AppOf(instance);
  if (app == nullptr) return MERR_INVALID_PARAM;
  return static_cast<jint>(QVJNI_Core()->UnloadTexture(app, static_cast<MDWord>(texture)));
}

jint JNICALL s_SetSizeLimit(JNIEnv *, jobject, jint instance, jint limit) {
  MHandle app = AppOf(instance);
  // A limit of 0 or below is refused here, so the core keeps the limit it has.
  if (app == nullptr || limit <= 0) return MERR_INVALID_PARAM;
  MInt32 bytes = limit;
  return static_cast<jint>(
      QVJNI_Core()->SetProp(app, QVUI_PROP_TEXTURE_CACHE, &bytes, sizeof(bytes)));
}

jint JNICALL s_GetSize(JNIEnv *, jobject, jint instance) {
  MHandle app = AppOf(instance);
  // Two failures look different to the caller: a missing instance gives 0, a failed read gives -1.
  return app != nullptr ? Word(app, QVUI_PROP_TEXTURE_BYTES, -1) : 0;
}

jboolean JNICALL s_IsUsedTexture(JNIEnv *, jobject, jint instance, jint texture) {
  MHandle app = AppOf(instance);
  if (app == nullptr) return JNI_FALSE;
  return QVJNI_Core()->IsUsedTexture(app, static_cast<MDWord>(texture)) ? JNI_TRUE : JNI_FALSE;
}

jint JNICALL s_GetTextureCount(JNIEnv *, jobject, jint instance) {
  MHandle app = AppOf(instance);
  // Here both failures give 0, the same answer as for an empty cache.
  return app != nullptr ? Word(app, QVUI_PROP_TEXTURE_COUNT, 0) : 0;
}

// Name and signature must match the Java declarations, and each signature must match its
// function's parameters after the first two.
const QVJNI_Native kNatives[] = {
    {"_load", "(ILtarnwick/utils/MBitmap;Z)I", reinterpret_cast<MVoid *>(s_Load)},
    {"_unload", "(II)I", reinterpret_cast<MVoid *>(s_Unload)},
    {"_setSizeLimit", "(II)I", reinterpret_cast<MVoid *>(s_SetSizeLimit)},
    {"_getSize", "(I)I", reinterpret_cast<MVoid *>(s_GetSize)},
    {"_isUsedTexture", "(II)Z", reinterpret_cast<MVoid *>(s_IsUsedTexture)},
    {"_getTextureCount", "(I)I", reinterpret_cast<MVoid *>(s_GetTextureCount)},
};

}  // namespace

jint register_tarnwick_MTextureMgr(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MTextureMgr", kNatives,
                             QVJNI_CountOf(kNatives));
}

// The table is static and read-only, so the pointer stays valid and the caller does not own it.
const QVJNI_Native *QVJNI_Natives_MTextureMgr(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
