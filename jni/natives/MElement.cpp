// The natives of MElement: an element's engine object (transform, opacity, camera, material,
// mesh, lighting) and its textures. Each reads the peer's handle (mHandle); a handle that does
// not resolve to an element gives 2 (or 0, null, nothing) and the core is not called. The core's
// results are passed on unchanged.
#include <string.h>

#include "jni/natives/onload.h"
#include "jni/natives/uiobjects.h"
#include "jni/natives/valueobjects.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "ui/core/uielement.h"

namespace {

// Java counts opacity in whole percent, the core in fractions: 0.5 there is 50 here.
constexpr MFloat kPercent = 100.0f;

// The field is read anew on each call, so a handle changed on the Java side takes effect with the
// next native. The result is null when the number names no element, and callers test for that
// before they reach the core.
MHandle ElementOf(JNIEnv *env, jobject thiz) {
  return QVJNI_ElementOf(GetObjectMemberValueInt(env, thiz, "mHandle"));
}

// Calls into the core go through this table of functions; the natives do not name the core's
// functions directly.
const QVJNI_ObjectCalls *Calls() {
  return QVJNI_Objects();
}

jint Result(MRESULT res) {
  return static_cast<jint>(res);
}

// Also the answer to a null camera, so Java cannot tell that case from a stale element handle.
constexpr jint kNoElement = static_cast<jint>(MERR_INVALID_PARAM);
// For an object that is not of the expected class, or a matrix that could not be read.
constexpr jint kWrongClass = static_cast<jint>(MERR_BAD_STATE);

// Static on the Java side: it gets a class instead of a peer, and the widget's handle comes as an
// argument. The element found is interned, so Java receives a number that later natives can
// resolve; 0 means that the widget or the element was not found.
jint JNICALL s_GetElement(JNIEnv *, jclass, jint widget, jint elementId) {
  MHandle w = QVJNI_WidgetOf(widget);
  if (w == nullptr) return 0;
  MHandle element = Calls()->UIWT_GetElementByID(w, static_cast<MDWord>(elementId));
  return element != nullptr ? QVJNI_HandleIntern(element, kQvjniKindElement) : 0;
}

jint JNICALL s_BindTexture(JNIEnv *env, jobject thiz, jint texture, jint slot) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  // The argument order changes here: Java passes texture and slot, the core takes slot and then
  // key.
  return Result(Calls()->UIET_BindTexture(e, slot, static_cast<QVAE_TextureKey>(texture)));
}

jint JNICALL s_SetTexture(JNIEnv *env, jobject thiz, jint texture) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  return Result(Calls()->UIET_SetTexture(e, static_cast<MDWord>(texture)));
}

jint JNICALL s_UnbindTexture(JNIEnv *env, jobject thiz, jint slot) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  return Result(Calls()->UIET_UnbindTexture(e, slot));
}

jint JNICALL s_RemoveTexture(JNIEnv *env, jobject thiz, jint value) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  return Result(Calls()->UIET_RemoveTexture(e, static_cast<MDWord>(value)));
}

// A texture set with one key: the word of the slot (the core's slot order, in which slot 3 and
// slot 4 trade places) holds the texture; a slot outside 0 to 4 gives a set of no keys.
jint JNICALL s_InsertTexture(JNIEnv *env, jobject thiz, jint texture, jint index, jint slot) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  // Zero marks a word without a key, so the words not chosen below add no texture.
  QVAE_TextureKey keys[UIET_SLOT_COUNT] = {0, 0, 0, 0, 0};
  const MInt32 word = UIET_SlotIndex(slot);
  // The range check protects the array write. Slot 3 with texture 9 gives {0, 0, 0, 0, 9}. For a
  // slot out of range the core is still called, with five zeros, and its result goes back to Java.
  if (word >= 0 && word < UIET_SLOT_COUNT) keys[word] = static_cast<QVAE_TextureKey>(texture);
  return Result(Calls()->UIET_InsertTexture(e, static_cast<MDWord>(index), keys));
}

// The Java camera is made after the core has delivered its state, so a failing core costs no
// object. Null covers an unresolved handle, a core failure and a failed construction alike.
jobject JNICALL s_GetCamera(JNIEnv *env, jobject thiz) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return nullptr;
  QVJNI_CameraState state;
  memset(&state, 0, sizeof(state));
  if (Calls()->UIET_GetCamera(e, &state) != MERR_NONE) return nullptr;
  jobject camera = QVJNI_NewDefault(env, QVJNI_CLASS_MCAMERA);
  if (camera != nullptr) setCameraData(env, camera, &state);
  return camera;
}

jint JNICALL s_SetCamera(JNIEnv *env, jobject thiz, jobject camera) {
  MHandle e = ElementOf(env, thiz);
  // Null is sorted out before the class check, so it gives kNoElement while an object of another
  // class gives kWrongClass.
  if (e == nullptr || camera == nullptr) return kNoElement;
  if (!QVJNI_IsInstance(env, camera, QVJNI_CLASS_MCAMERA)) return kWrongClass;
  QVJNI_CameraState state;
  memset(&state, 0, sizeof(state));
  getCameraData(env, camera, &state);
  return Result(Calls()->UIET_SetCamera(e, &state));
}

jobject JNICALL s_GetMaterial(JNIEnv *env, jobject thiz) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return nullptr;
  QVAE_MaterialValue record;
  memset(&record, 0, sizeof(record));
  if (Calls()->UIET_GetMaterial(e, &record) != MERR_NONE) return nullptr;
  jobject material = QVJNI_NewDefault(env, QVJNI_CLASS_MMATERIAL);
  if (material != nullptr) SetMaterialData(env, material, &record);
  return material;
}

// Nothing is returned, so a refused material goes unnoticed in Java. When the fields cannot be
// read the core is not called and the element keeps what it had.
void JNICALL s_SetMaterial(JNIEnv *env, jobject thiz, jobject material) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr || !QVJNI_IsInstance(env, material, QVJNI_CLASS_MMATERIAL)) return;
  QVAE_MaterialValue record;
  memset(&record, 0, sizeof(record));
  if (getMaterialData(env, material, &record)) Calls()->UIET_SetMaterial(e, &record);
}

jobject JNICALL s_GetMesh(JNIEnv *env, jobject thiz) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return nullptr;
  QVAE_MeshValue record;
  memset(&record, 0, sizeof(record));
  if (Calls()->UIET_GetMesh(e, &record) != MERR_NONE) return nullptr;
  jobject mesh = QVJNI_NewDefault(env, QVJNI_CLASS_MMESH);
  if (mesh != nullptr)
    SetObjectMemberValueInt(env, mesh, "meshData", QVJNI_MeshHandle(record.pMesh));
  return mesh;
}

void JNICALL s_SetMesh(JNIEnv *env, jobject thiz, jobject mesh) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr || !QVJNI_IsInstance(env, mesh, QVJNI_CLASS_MMESH)) return;
  QVAE_MeshValue record;
  memset(&record, 0, sizeof(record));
  record.pMesh = QVJNI_MeshOf(GetObjectMemberValueInt(env, mesh, "meshData"));
  record.lWord = kQvjniMeshWord;
  // A handle that no longer resolves gives a null mesh. The call is then skipped, so a null
  // pointer does not replace the element's mesh.
  if (record.pMesh != nullptr) Calls()->UIET_SetMesh(e, &record);
}

void JNICALL s_SetAlpha(JNIEnv *env, jobject thiz, jint percent) {
  MHandle e = ElementOf(env, thiz);
  // Dividing by 100.0 keeps the fraction: 50 gives 0.5, where integer division would give 0. No
  // range is applied here, so 150 reaches the core as 1.5.
  if (e != nullptr) Calls()->UIET_SetAlpha(e, static_cast<MFloat>(percent / 100.0));
}

// The opacity as a percentage, rounded half up (0.335 reads as 34).
jint JNICALL s_GetAlpha(JNIEnv *env, jobject thiz) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return 0;
  MFloat alpha = 0.0f;
  // A failure reads as 0, the same as a fully transparent element.
  if (Calls()->UIET_GetAlpha(e, &alpha) != MERR_NONE) return 0;
  return QvFloatToInt32(alpha * kPercent + 0.5f);
}

jobject JNICALL s_GetCurrentMatrix(JNIEnv *env, jobject thiz) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return nullptr;
  QVUW_OBJMatrix matrix;
  memset(&matrix, 0, sizeof(matrix));
  if (Calls()->UIET_GetMatrix(e, &matrix) != MERR_NONE) return nullptr;
  return QVJNI_NewMatrix(env, &matrix);
}

jint JNICALL s_OffSetMatrix(JNIEnv *env, jobject thiz, jobject jmatrix) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  QVUW_OBJMatrix matrix;
  // The matrix is not cleared first, so it may be used only after the read has succeeded.
  if (!QVJNI_ReadMatrix(env, jmatrix, &matrix)) return kWrongClass;
  return Result(Calls()->UIET_OffsetMatrix(e, &matrix));
}

jint JNICALL s_SetWrapMode(JNIEnv *env, jobject thiz, jint mode) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  // The mode goes to the core as given; accepting or refusing it is left to the core.
  return Result(Calls()->UIET_SetWrapType(e, mode));
}

jint JNICALL s_SetLighting(JNIEnv *env, jobject thiz, jboolean on) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  // Whatever nonzero value the jboolean holds, the core gets exactly 1 or 0.
  return Result(Calls()->UIET_SetLighting(e, on ? 1 : 0));
}

jint JNICALL s_SetTwoSideLighting(JNIEnv *env, jobject thiz, jboolean on) {
  MHandle e = ElementOf(env, thiz);
  if (e == nullptr) return kNoElement;
  return Result(Calls()->UIET_SetTwoSideLighting(e, on ? 1 : 0));
}

// Name and signature have to match the Java declaration, or registration fails. The casts remove
// the compiler's type check, so a changed parameter list has to be changed here too: "(III)I"
// stands for three jint after the environment and the object. The two lighting names carry no
// leading underscore.
const QVJNI_Native kNatives[] = {
    {"_getElement", "(II)I", reinterpret_cast<MVoid *>(s_GetElement)},
    {"_bindTexture", "(II)I", reinterpret_cast<MVoid *>(s_BindTexture)},
    {"_setTexture", "(I)I", reinterpret_cast<MVoid *>(s_SetTexture)},
    {"_unbindTexture", "(I)I", reinterpret_cast<MVoid *>(s_UnbindTexture)},
    {"_removeTexture", "(I)I", reinterpret_cast<MVoid *>(s_RemoveTexture)},
    {"_insertTexture", "(III)I", reinterpret_cast<MVoid *>(s_InsertTexture)},
    {"_getCamera", "()Ltarnwick/glintkit/MCamera;", reinterpret_cast<MVoid *>(s_GetCamera)},
    {"_setCamera", "(Ltarnwick/glintkit/MCamera;)I", reinterpret_cast<MVoid *>(s_SetCamera)},
    {"_getMaterial", "()Ltarnwick/glintkit/MMaterial;", reinterpret_cast<MVoid *>(s_GetMaterial)},
    {"_setMaterial", "(Ltarnwick/glintkit/MMaterial;)V", reinterpret_cast<MVoid *>(s_SetMaterial)},
    {"_getMesh", "()Ltarnwick/glintkit/MMesh;", reinterpret_cast<MVoid *>(s_GetMesh)},
    {"_setMesh", "(Ltarnwick/glintkit/MMesh;)V", reinterpret_cast<MVoid *>(s_SetMesh)},
    {"_setAlpha", "(I)V", reinterpret_cast<MVoid *>(s_SetAlpha)},
    {"_getAlpha", "()I", reinterpret_cast<MVoid *>(s_GetAlpha)},
    {"_getCurrentMatrix", "()Ltarnwick/glintkit/MMatrix;",
     reinterpret_cast<MVoid *>(s_GetCurrentMatrix)},
    {"_offSetMatrix", "(Ltarnwick/glintkit/MMatrix;)I", reinterpret_cast<MVoid *>(s_OffSetMatrix)},
    {"_setWrapMode", "(I)I", reinterpret_cast<MVoid *>(s_SetWrapMode)},
    {"setLighting", "(Z)I", reinterpret_cast<MVoid *>(s_SetLighting)},
    {"setTwoSideLighting", "(Z)I", reinterpret_cast<MVoid *>(s_SetTwoSideLighting)},
};

}  // namespace

jint register_tarnwick_MElement(JNIEnv *env) {
  return QVJNI_RegisterClass(env, "tarnwick/glintkit/MElement", kNatives, QVJNI_CountOf(kNatives));
}

// Hands out the same table that is registered above. It has static storage, so the pointer stays
// valid and is not to be freed; count is written without a check and must not be null.
const QVJNI_Native *QVJNI_Natives_MElement(MInt32 *count) {
  *count = QVJNI_CountOf(kNatives);
  return kNatives;
}
