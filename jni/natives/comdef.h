// What every native of the binding shares: reading and writing Java fields by name, calling
// no-argument getters, boxing and unboxing, the calling thread's environment, global references
// that are counted, and the registration of a class's natives.
//
// Every class, field and method is looked up by name at each use. A lookup that fails leaves
// no exception pending: the helpers clear it and return their failure value.
#ifndef QVUI_JNI_NATIVES_COMDEF_H
#define QVUI_JNI_NATIVES_COMDEF_H

#include <jni.h>

#include "qvui/qvtypes.h"

// The JNI version the binding asks for.
constexpr jint kQvjniVersion = JNI_VERSION_1_4;

// Field getters: the field's value; 0 (false, 0.0) for a null environment or object, a class or
// field that cannot be found.
MInt32 GetObjectMemberValueInt(JNIEnv *env, jobject obj, const char *field);
MByte GetObjectMemberValueBoolean(JNIEnv *env, jobject obj, const char *field);
MFloat GetObjectMemberValueFloat(JNIEnv *env, jobject obj, const char *field);
// Field setters: 0; 2 for a null environment or object or no class; 12 when the field is missing.
MRESULT SetObjectMemberValueInt(JNIEnv *env, jobject obj, const char *field, MInt32 value);
MRESULT SetObjectMemberValueFloat(JNIEnv *env, jobject obj, const char *field, MFloat value);
// Stores the array in an "[I" field and deletes the caller's local reference to it.
MRESULT SetObjectMemberValueIntArray(JNIEnv *env, jobject obj, const char *field, jintArray array);
// An object field as a new local reference; null when the class or field is not found.
jobject GetObjectMemberValueObjectByField(JNIEnv *env, jobject obj, const char *field,
                                          const char *signature);
// Calls a no-argument method of the object; its result, or null / 0 when the class or method is
// missing or the call throws (the exception is cleared).
jobject GetObjectMemberValueObject(JNIEnv *env, jobject obj, const char *method,
                                   const char *signature);
MInt32 GetObjectIntValueByFnc(JNIEnv *env, jobject obj, const char *method, const char *signature);
MByte GetObjectBoolValueByFnc(JNIEnv *env, jobject obj, const char *method, const char *signature);
// Boxing: a new local reference, null on failure.
jobject CreateIntegerObject(JNIEnv *env, MInt32 value);
jobject CreateBoolenObject(JNIEnv *env, MByte value);
// Unboxing through the boxing class's own method: 0 for a null object or environment and when
// the class or method is missing; for Boolean and Float 2 when the class and 12 when the method
// is missing.
MInt32 GetObjectValueInt(JNIEnv *env, jobject obj);
MByte GetObjectValueBoolen(JNIEnv *env, jobject obj);
MFloat GetObjectValueFloat(JNIEnv *env, jobject obj);
// The calling thread's environment (attached when it was not).
JNIEnv *GetJNIEnv(JavaVM *vm, MVoid *unused);

// Clears a pending exception; true when there was one.
bool QVJNI_ClearException(JNIEnv *env);
// Global references made and deleted by the binding, counted so that leaks show.
jobject QVJNI_NewGlobalRef(JNIEnv *env, jobject obj);
MVoid QVJNI_DeleteGlobalRef(JNIEnv *env, jobject ref);
MInt32 QVJNI_GlobalRefCount(void);

// One native of a registration table; a null function is declared in Java but not registered.
struct QVJNI_Native {
  const char *name;
  const char *signature;
  MVoid *function;
};
// Registers the table's functions on the class: 0; -1 when the class is not found or the
// runtime refuses the table (the exception is cleared, so the next class still registers).
jint QVJNI_RegisterClass(JNIEnv *env, const char *classPath, const QVJNI_Native *table,
                         MInt32 count);

#endif
