// The binding's conversion helpers and registration. Each helper deletes the local class
// reference it obtained before it returns.
#include "jni/natives/comdef.h"

#include <atomic>

#include "qvui/qverror.h"

#if QVUI_HOST_STANDINS
#include "host/jni/android_runtime.h"
#endif

namespace {

// Counts only references that pass through QVJNI_NewGlobalRef and QVJNI_DeleteGlobalRef. It is
// atomic because natives may run on several threads; relaxed order is enough, since no other data
// depends on the count.
std::atomic<MInt32> s_globalRefs{0};

// A field of the object's class, or null (no exception left pending).
jfieldID FieldOf(JNIEnv *env, jobject obj, const char *field, const char *sig, jclass *cls) {
  *cls = env->GetObjectClass(obj);
  if (*cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  // GetFieldID matches the type as well as the name, so a float field asked for as "I" is not
  // found. The error it throws has to be cleared before the next ordinary JNI call.
  jfieldID id = env->GetFieldID(*cls, field, sig);
  if (id == nullptr) QVJNI_ClearException(env);
  return id;
}

// Follows the contract of FieldOf: *cls is set even when the method is missing, so the caller
// deletes it whenever it is not null, whatever the returned id.
jmethodID MethodOf(JNIEnv *env, jobject obj, const char *method, const char *sig, jclass *cls) {
  *cls = env->GetObjectClass(obj);
  if (*cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jmethodID id = env->GetMethodID(*cls, method, sig);
  if (id == nullptr) QVJNI_ClearException(env);
  return id;
}

// Backs the field getters: the lookup is shared, and `get` makes the one typed JNI read, running
// only with a found id. A failed lookup and a field that holds zero give the same answer.
template <typename T, typename Get>
T GetField(JNIEnv *env, jobject obj, const char *field, const char *sig, Get get) {
  if (env == nullptr || obj == nullptr || field == nullptr) return T(0);
  jclass cls = nullptr;
  jfieldID id = FieldOf(env, obj, field, sig, &cls);
  T value = id != nullptr ? static_cast<T>(get(id)) : T(0);
  if (cls != nullptr) env->DeleteLocalRef(cls);
  return value;
}

template <typename Set>
MRESULT SetField(JNIEnv *env, jobject obj, const char *field, const char *sig, Set set) {
  if (env == nullptr || obj == nullptr || field == nullptr) return MERR_INVALID_PARAM;
  jclass cls = env->GetObjectClass(obj);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return MERR_INVALID_PARAM;
  }
  jfieldID id = env->GetFieldID(cls, field, sig);
  // The id outlives this reference: it stays valid while the class is loaded, and `obj` keeps it
  // loaded. Deleting here, which JNI allows with an exception pending, covers both outcomes below.
  env->DeleteLocalRef(cls);
  if (id == nullptr) {
    QVJNI_ClearException(env);
    return MERR_COMPONENT_NOT_EXIST;
  }
  set(id);
  return MERR_NONE;
}

// Calls a method looked up on the boxing class; `missingClass` and `missingMethod` answer the
// lookups that fail.
template <typename T, typename Call>
T Unbox(JNIEnv *env, jobject obj, const char *cls, const char *method, const char *sig,
        T missingClass, T missingMethod, Call call) {
  if (env == nullptr || obj == nullptr) return T(0);
  jclass c = env->FindClass(cls);
  if (c == nullptr) {
    QVJNI_ClearException(env);
    return missingClass;
  }
  jmethodID id = env->GetMethodID(c, method, sig);
  if (id == nullptr) {
    QVJNI_ClearException(env);
    env->DeleteLocalRef(c);
    return missingMethod;
  }
  // An object of another class is not unboxed through this class's method.
  const bool instance = env->IsInstanceOf(obj, c);
  // One delete serves both paths below, and `id` stays usable because the class stays loaded. For
  // a Float passed to GetObjectValueInt, `instance` is false and the answer is 0; calling intValue
  // on it would be undefined.
  env->DeleteLocalRef(c);
  if (!instance) return T(0);
  T value = static_cast<T>(call(id));
  return QVJNI_ClearException(env) ? T(0) : value;
}

}  // namespace

// Doubles as the test for a failed call: callers drop their result when it returns true, because a
// value returned by a call that threw has no meaning.
bool QVJNI_ClearException(JNIEnv *env) {
  if (env == nullptr || !env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

MInt32 GetObjectMemberValueInt(JNIEnv *env, jobject obj, const char *field) {
  return GetField<MInt32>(env, obj, field, "I",
                          [&](jfieldID id) { return env->GetIntField(obj, id); });
}

MByte GetObjectMemberValueBoolean(JNIEnv *env, jobject obj, const char *field) {
  return GetField<MByte>(env, obj, field, "Z",
                         [&](jfieldID id) { return env->GetBooleanField(obj, id) ? 1 : 0; });
}

MFloat GetObjectMemberValueFloat(JNIEnv *env, jobject obj, const char *field) {
  return GetField<MFloat>(env, obj, field, "F",
                          [&](jfieldID id) { return env->GetFloatField(obj, id); });
}

MRESULT SetObjectMemberValueInt(JNIEnv *env, jobject obj, const char *field, MInt32 value) {
  return SetField(env, obj, field, "I", [&](jfieldID id) { env->SetIntField(obj, id, value); });
}

MRESULT SetObjectMemberValueFloat(JNIEnv *env, jobject obj, const char *field, MFloat value) {
  return SetField(env, obj, field, "F", [&](jfieldID id) { env->SetFloatField(obj, id, value); });
}

MRESULT SetObjectMemberValueIntArray(JNIEnv *env, jobject obj, const char *field, jintArray array) {
  // The Java object then holds the array itself, so dropping the local reference does not free it,
  // but the caller must not use `array` again. A null array sets the field to null.
  const MRESULT res =
      SetField(env, obj, field, "[I", [&](jfieldID id) { env->SetObjectField(obj, id, array); });
  // The caller's reference is consumed whatever the result, so that it never leaks.
  if (env != nullptr && array != nullptr) env->DeleteLocalRef(array);
  return res;
}

jobject GetObjectMemberValueObjectByField(JNIEnv *env, jobject obj, const char *field,
                                          const char *signature) {
  if (signature == nullptr) return nullptr;
  return GetField<jobject>(env, obj, field, signature,
                           [&](jfieldID id) { return env->GetObjectField(obj, id); });
}

jobject GetObjectMemberValueObject(JNIEnv *env, jobject obj, const char *method,
                                   const char *signature) {
  if (env == nullptr || obj == nullptr || method == nullptr || signature == nullptr) return nullptr;
  jclass cls = nullptr;
  jmethodID id = MethodOf(env, obj, method, signature, &cls);
  // A failed lookup was already cleared in MethodOf, so the next check sees only what the method
  // itself threw. No arguments are passed, so the signature must take none.
  jobject result = id != nullptr ? env->CallObjectMethod(obj, id) : nullptr;
  if (QVJNI_ClearException(env)) result = nullptr;
  if (cls != nullptr) env->DeleteLocalRef(cls);
  return result;
}

MInt32 GetObjectIntValueByFnc(JNIEnv *env, jobject obj, const char *method, const char *signature) {
  if (env == nullptr || obj == nullptr || method == nullptr || signature == nullptr) return 0;
  jclass cls = nullptr;
  jmethodID id = MethodOf(env, obj, method, signature, &cls);
  MInt32 result = id != nullptr ? env->CallIntMethod(obj, id) : 0;
  if (QVJNI_ClearException(env)) result = 0;
  if (cls != nullptr) env->DeleteLocalRef(cls);
  return result;
}

MByte GetObjectBoolValueByFnc(JNIEnv *env, jobject obj, const char *method, const char *signature) {
  if (env == nullptr || obj == nullptr || method == nullptr || signature == nullptr) return 0;
  jclass cls = nullptr;
  jmethodID id = MethodOf(env, obj, method, signature, &cls);
  MByte result = id != nullptr && env->CallBooleanMethod(obj, id) ? 1 : 0;
  if (QVJNI_ClearException(env)) result = 0;
  if (cls != nullptr) env->DeleteLocalRef(cls);
  return result;
}

jobject CreateIntegerObject(JNIEnv *env, MInt32 value) {
  if (env == nullptr) return nullptr;
  jclass cls = env->FindClass("java/lang/Integer");
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  // valueOf may hand out a cached Integer, as it does for -128 to 127, so equal values can be one
  // object. A failed lookup leaves its exception pending until the check below, which also covers
  // a throw from valueOf.
  jmethodID id = env->GetStaticMethodID(cls, "valueOf", "(I)Ljava/lang/Integer;");
  jobject result = id != nullptr ? env->CallStaticObjectMethod(cls, id, value) : nullptr;
  if (QVJNI_ClearException(env)) result = nullptr;
  env->DeleteLocalRef(cls);
  return result;
}

jobject CreateBoolenObject(JNIEnv *env, MByte value) {
  if (env == nullptr) return nullptr;
  jclass cls = env->FindClass("java/lang/Boolean");
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return nullptr;
  }
  jmethodID id = env->GetMethodID(cls, "<init>", "(Z)V");
  // Folds the byte to a proper jboolean: 2 becomes 1, hence true.
  jobject result =
      id != nullptr ? env->NewObject(cls, id, static_cast<jboolean>(value ? 1 : 0)) : nullptr;
  if (QVJNI_ClearException(env)) result = nullptr;
  env->DeleteLocalRef(cls);
  return result;
}

MInt32 GetObjectValueInt(JNIEnv *env, jobject obj) {
  return Unbox<MInt32>(env, obj, "java/lang/Integer", "intValue", "()I", 0, 0,
                       [&](jmethodID id) { return env->CallIntMethod(obj, id); });
}

// Only 1 means true: 2 and 12 report a missing class or method, and 0 stands for false, a null, an
// object of another class or a throw.
MByte GetObjectValueBoolen(JNIEnv *env, jobject obj) {
  return Unbox<MByte>(env, obj, "java/lang/Boolean", "booleanValue", "()Z", 2, 12,
                      [&](jmethodID id) { return env->CallBooleanMethod(obj, id) ? 1 : 0; });
}

MFloat GetObjectValueFloat(JNIEnv *env, jobject obj) {
  return Unbox<MFloat>(env, obj, "java/lang/Float", "floatValue", "()F", 2.0f, 12.0f,
                       [&](jmethodID id) { return env->CallFloatMethod(obj, id); });
}

JNIEnv *GetJNIEnv(JavaVM *, MVoid *) {
#if QVUI_HOST_STANDINS
  return android::AndroidRuntime::getJNIEnv();
#else
  return nullptr;
#endif
}

jobject QVJNI_NewGlobalRef(JNIEnv *env, jobject obj) {
  if (env == nullptr || obj == nullptr) return nullptr;
  jobject ref = env->NewGlobalRef(obj);
  // Counted only on success, since NewGlobalRef returns null when memory runs out and no delete
  // will follow.
  if (ref != nullptr) s_globalRefs.fetch_add(1, std::memory_order_relaxed);
  return ref;
}

// Takes references made by QVJNI_NewGlobalRef, once each; one made directly through JNI would push
// the count too low. Null leaves the count alone.
MVoid QVJNI_DeleteGlobalRef(JNIEnv *env, jobject ref) {
  if (env == nullptr || ref == nullptr) return;
  env->DeleteGlobalRef(ref);
  s_globalRefs.fetch_sub(1, std::memory_order_relaxed);
}

MInt32 QVJNI_GlobalRefCount(void) {
  return s_globalRefs.load(std::memory_order_relaxed);
}

jint QVJNI_RegisterClass(JNIEnv *env, const char *classPath, const QVJNI_Native *table,
                         MInt32 count) {
  jclass cls = env->FindClass(classPath);
  if (cls == nullptr) {
    QVJNI_ClearException(env);
    return -1;
  }
  // Only the natives with a function are registered; the others stay declared in Java.
  constexpr MInt32 kMaxNatives = 32;
  // The limit applies to rows kept, not rows read: with 40 rows of which 10 have no function, `n`
  // ends at 30 and the loop reads the whole table.
  JNINativeMethod methods[kMaxNatives];
  MInt32 n = 0;
  for (MInt32 i = 0; i < count && n < kMaxNatives; ++i) {
    if (table[i].function == nullptr) continue;
    methods[n].name = const_cast<char *>(table[i].name);
    methods[n].signature = const_cast<char *>(table[i].signature);
    methods[n].fnPtr = table[i].function;
    ++n;
  }
  jint res = 0;
  // A table without functions skips the call and returns 0, yet the class must still be found. A
  // refusal only sets `res`, so the class reference below is deleted either way.
  if (n > 0 && env->RegisterNatives(cls, methods, n) != JNI_OK) {
    QVJNI_ClearException(env);
    res = -1;
  }
  env->DeleteLocalRef(cls);
  return res;
}
