/*
 * Copies camera, material and point values between Java objects and the engine's native records,
 * one field at a time and by field name. Readers fill a record the caller owns, writers change an
 * object that already exists, and only the New functions create one. Arrays are not replaced: the
 * helpers fetch the array the Java object holds and write into it, so its length limits how many
 * components cross. Engine pointers cross as integer handles tagged with a kind, and
 * getMaterialData resolves its handle first, so a wrong one stops the copy before the record
 * changes.
 */
#include "jni/natives/valueobjects.h"

#include <string.h>

#include "jni/natives/comdef.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "platform/qv_saturate.h"

namespace {

// The field of view crosses as radians in Java and degrees in the engine.
constexpr double kPi = 3.1415926;
// Opacity crosses as a percentage, colour components as 0 to 255.
constexpr MFloat kPercent = 100.0f;
// Divisor on the way in and factor on the way out: 255 becomes 1.0 and 51 becomes 0.2.
constexpr MFloat kComponent = 255.0f;
constexpr jsize kComponents = 3;

// A new object of the class through the constructor of the signature.
template <typename... Args>
jobject NewOf(JNIEnv *env, const char *classPath, const char *signature, Args... args) {
  jclass cls = env->FindClass(classPath);
  if (cls == nullptr) {
    // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed until it
    // is cleared.
    QVJNI_ClearException(env);
    return nullptr;
  }
  jobject obj = nullptr;
  jmethodID ctor = env->GetMethodID(cls, "<init>", signature);
  // Both branches fall through to DeleteLocalRef, so the class reference is released on failure
  // too.
  if (ctor == nullptr) {
    QVJNI_ClearException(env);
  } else {
    obj = env->NewObject(cls, ctor, args...);
    // A constructor that throws counts as a failure; the exception is cleared here and the caller
    // sees only null.
    if (QVJNI_ClearException(env)) obj = nullptr;
  }
  env->DeleteLocalRef(cls);
  return obj;
}

// Sets an object field to null.
MVoid SetNull(JNIEnv *env, jobject obj, const char *field, const char *signature) {
  jclass cls = env->GetObjectClass(obj);
  jfieldID id = env->GetFieldID(cls, field, signature);
  // A missing field raises NoSuchFieldError, which is cleared so that the caller can go on making
  // JNI calls.
  if (id == nullptr)
    QVJNI_ClearException(env);
  else
    env->SetObjectField(obj, id, nullptr);
  env->DeleteLocalRef(cls);
}

// Up to three colour components of an "[I" field, / 255; a missing or short array leaves the
// rest as they are.
MVoid ReadComponents(JNIEnv *env, jobject material, const char *field, MFloat out[3]) {
  jobject array = GetObjectMemberValueObjectByField(env, material, field, "[I");
  if (array == nullptr) return;
  jintArray ints = static_cast<jintArray>(array);
  jsize n = env->GetArrayLength(ints);
  // The buffer holds three entries, so a longer array is cut: with length 4, only entries 0 to 2
  // are copied.
  if (n > kComponents) n = kComponents;
  jint v[kComponents] = {0, 0, 0};
  env->GetIntArrayRegion(ints, 0, n, v);
  // Only the n entries present are stored, so an array of two leaves out[2] with the caller's
  // value. An entry of 128 gives about 0.502.
  for (jsize i = 0; i < n; i++) out[i] = static_cast<MFloat>(v[i]) / kComponent;
  env->DeleteLocalRef(array);
}

MVoid WriteComponents(JNIEnv *env, jobject material, const char *field, const MFloat in[3]) {
  jobject array = GetObjectMemberValueObjectByField(env, material, field, "[I");
  if (array == nullptr) return;
  jintArray ints = static_cast<jintArray>(array);
  jsize n = env->GetArrayLength(ints);
  if (n > kComponents) n = kComponents;
  jint v[kComponents];
  // The added half turns the conversion into rounding for positive values: 0.5 gives 127.5 + 0.5 =
  // 128.
  for (jsize i = 0; i < n; i++) v[i] = QvFloatToInt32(in[i] * kComponent + 0.5f);
  // n never exceeds the array's length, so the region is always in bounds; an empty array gets
  // nothing.
  env->SetIntArrayRegion(ints, 0, n, v);
  env->DeleteLocalRef(array);
}

MVoid WriteFloats(JNIEnv *env, jobject obj, const char *field, const MFloat in[3]) {
  jobject array = GetObjectMemberValueObjectByField(env, obj, field, "[F");
  if (array == nullptr) return;
  jfloatArray floats = static_cast<jfloatArray>(array);
  jsize n = env->GetArrayLength(floats);
  if (n > kComponents) n = kComponents;
  // Unlike the colour components, these floats go over unscaled, straight from the record.
  env->SetFloatArrayRegion(floats, 0, n, in);
  env->DeleteLocalRef(array);
}

jobject MatrixOf(JNIEnv *env, jobject camera) {
  // The literals join into the field descriptor, "L", the class path and ";". The caller must
  // delete the returned local reference.
  return GetObjectMemberValueObjectByField(env, camera, "matrix", "L" QVJNI_CLASS_MMATRIX ";");
}

}  // namespace

jobject QVJNI_NewDefault(JNIEnv *env, const char *classPath) {
  return NewOf(env, classPath, "()V");
}

jobject QVJNI_NewPoint(JNIEnv *env, const MPOINT *point) {
  // The constructor arguments travel through C varargs, which do no checking, so each must have
  // exactly the type the "(II)V" signature names.
  return NewOf(env, QVJNI_CLASS_MPOINT, "(II)V", static_cast<jint>(point->x),
               static_cast<jint>(point->y));
}

bool QVJNI_ReadPoint(JNIEnv *env, jobject point, MPOINT *out) {
  // The class is checked before any field is read, so on false the output point is untouched.
  if (!QVJNI_IsInstance(env, point, QVJNI_CLASS_MPOINT)) return false;
  out->x = GetObjectMemberValueInt(env, point, "x");
  out->y = GetObjectMemberValueInt(env, point, "y");
  return true;
}

MVoid getCameraData(JNIEnv *env, jobject camera, QVJNI_CameraState *state) {
  jobject matrix = MatrixOf(env, camera);
  // This return comes before the field of view is read as well, so a caller should set up the
  // state before the call.
  if (matrix == nullptr) return;
  state->fRotateX = GetObjectMemberValueFloat(env, matrix, "rx");
  state->fRotateY = GetObjectMemberValueFloat(env, matrix, "ry");
  state->fRotateZ = GetObjectMemberValueFloat(env, matrix, "rz");
  state->fTranslateX = GetObjectMemberValueFloat(env, matrix, "x");
  state->fTranslateY = GetObjectMemberValueFloat(env, matrix, "y");
  state->fTranslateZ = GetObjectMemberValueFloat(env, matrix, "z");
  const double radians = GetObjectMemberValueFloat(env, camera, "mFieldOfView");
  // Worked out in double and narrowed at the end: 0.7853982 radians gives about 45 degrees.
  // setCameraData uses the same kPi, so a round trip cancels its rounding.
  state->fFieldOfView = static_cast<MFloat>(radians * 180.0 / kPi);
  env->DeleteLocalRef(matrix);
}

MVoid setCameraData(JNIEnv *env, jobject camera, const QVJNI_CameraState *state) {
  const double degrees = state->fFieldOfView;
  // Written before the matrix is looked up, so a camera without one still gets its field of view;
  // 90 degrees becomes about 1.5708.
  SetObjectMemberValueFloat(env, camera, "mFieldOfView",
                            static_cast<MFloat>(degrees * kPi / 180.0));
  jobject matrix = MatrixOf(env, camera);
  if (matrix == nullptr) return;
  SetObjectMemberValueFloat(env, matrix, "x", state->fTranslateX);
  SetObjectMemberValueFloat(env, matrix, "y", state->fTranslateY);
  SetObjectMemberValueFloat(env, matrix, "z", state->fTranslateZ);
  SetObjectMemberValueFloat(env, matrix, "rx", state->fRotateX);
  SetObjectMemberValueFloat(env, matrix, "ry", state->fRotateY);
  SetObjectMemberValueFloat(env, matrix, "rz", state->fRotateZ);
  env->DeleteLocalRef(matrix);
}

MVoid setObjCameraData(JNIEnv *env, jobject camera, const QVAE_CameraLookAt *record) {
  SetObjectMemberValueFloat(env, camera, "mFieldOfView", record->fFieldOfView);
  SetObjectMemberValueFloat(env, camera, "mNearClipPlan", record->fNear);
  SetObjectMemberValueFloat(env, camera, "mFarClipPlan", record->fFar);
  // The record's pointer is interned under the camera kind, so Java holds an integer and not an
  // address.
  SetObjectMemberValueInt(env, camera, "cameraRes",
                          QVJNI_HandleIntern(record->pRecord, kQvjniKindCamera));
  WriteFloats(env, camera, "mPosition", record->eye);
  WriteFloats(env, camera, "mFront", record->target);
  WriteFloats(env, camera, "mUp", record->up);
}

bool getMaterialData(JNIEnv *env, jobject material, QVAE_MaterialValue *record) {
  // Resolved before anything is written, which is what keeps the record unchanged on false.
  MAnimMaterial *resource = QVJNI_MaterialOf(GetObjectMemberValueInt(env, material, "materialRes"));
  if (resource == nullptr) return false;
  // A percentage of 75 becomes 0.75; no range check is made here.
  record->fOpacity = GetObjectMemberValueFloat(env, material, "mOpacityInitial") / kPercent;
  // Components that no array entry covers keep what the record already held, so a caller that
  // wants zeros there must clear the record first.
  ReadComponents(env, material, "mAmbient", record->ambient);
  ReadComponents(env, material, "mDiffuse", record->diffuse);
  ReadComponents(env, material, "mSpecular", record->specular);
  record->pRecord = resource;
  return true;
}

MVoid SetMaterialData(JNIEnv *env, jobject material, const QVAE_MaterialValue *record) {
  SetObjectMemberValueFloat(env, material, "mOpacityInitial", kPercent * record->fOpacity);
  // A fixed value, not taken from the record; getMaterialData does not read this field back.
  SetObjectMemberValueFloat(env, material, "mShininess", 1.0f);
  SetObjectMemberValueInt(env, material, "materialRes", QVJNI_MaterialHandle(record->pRecord));
  WriteComponents(env, material, "mAmbient", record->ambient);
  WriteComponents(env, material, "mDiffuse", record->diffuse);
  WriteComponents(env, material, "mSpecular", record->specular);
  SetNull(env, material, "mName", "Ljava/lang/String;");
}

MInt32 QVJNI_MeshHandle(const MAnimMesh *mesh) {
  // The kind must match the one QVJNI_MeshOf asks for, or handles given out here would not
  // resolve.
  return QVJNI_HandleIntern(mesh, kQvjniKindMesh);
}

MAnimMesh *QVJNI_MeshOf(MInt32 handle) {
  return QVJNI_HandleObject<MAnimMesh>(handle, kQvjniKindMesh);
}

MInt32 QVJNI_MaterialHandle(const MAnimMaterial *material) {
  return QVJNI_HandleIntern(material, kQvjniKindMaterial);
}

MAnimMaterial *QVJNI_MaterialOf(MInt32 handle) {
  // The template argument and the kind have to name the same type, since the kind is what
  // justifies the typed pointer.
  return QVJNI_HandleObject<MAnimMaterial>(handle, kQvjniKindMaterial);
}
