// One Java virtual machine for the natives' tests: started on the classpath that
// QVUI_JAVA_CLASSPATH names, with the JNI checks on, and the library's natives registered through
// JNI_OnLoad once.
#ifndef QVUI_JNI_NATIVES_JVM_TESTUTIL_H
#define QVUI_JNI_NATIVES_JVM_TESTUTIL_H

#include <gtest/gtest.h>
#include <jni.h>
#include <stdlib.h>

#include <string>
#include <vector>

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved);

struct TestJvm {
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  jint onLoad = 0;

  static TestJvm &Get() {
    static TestJvm jvm;
    return jvm;
  }

 private:
  TestJvm() {
    const char *cp = getenv("QVUI_JAVA_CLASSPATH");
    std::string classpath = std::string("-Djava.class.path=") + (cp != nullptr ? cp : "");
    std::vector<JavaVMOption> options(2);
    options[0].optionString = const_cast<char *>(classpath.c_str());
    options[1].optionString = const_cast<char *>("-Xcheck:jni");
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    void *penv = nullptr;
    if (JNI_CreateJavaVM(&vm, &penv, &args) != JNI_OK) return;
    env = static_cast<JNIEnv *>(penv);
    onLoad = JNI_OnLoad(vm, nullptr);
  }
};

inline JNIEnv *Env() {
  return TestJvm::Get().env;
}

// After a call that may throw: reports and clears an exception (the JNI checks want each such
// call followed by a check).
inline void Checked(JNIEnv *env) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  env->ExceptionClear();
  ADD_FAILURE() << "a Java exception was thrown";
}

// A new object of the class through its no-argument constructor (a local reference).
inline jobject NewJava(JNIEnv *env, const char *cls) {
  jclass c = env->FindClass(cls);
  if (c == nullptr) return nullptr;
  jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
  Checked(env);
  env->DeleteLocalRef(c);
  return o;
}

inline jint IntField(JNIEnv *env, jobject obj, const char *name) {
  jclass c = env->GetObjectClass(obj);
  jint v = env->GetIntField(obj, env->GetFieldID(c, name, "I"));
  env->DeleteLocalRef(c);
  return v;
}

inline void SetIntField(JNIEnv *env, jobject obj, const char *name, jint v) {
  jclass c = env->GetObjectClass(obj);
  env->SetIntField(obj, env->GetFieldID(c, name, "I"), v);
  env->DeleteLocalRef(c);
}

inline void SetField(JNIEnv *env, jobject obj, const char *name, const char *sig, jobject v) {
  jclass c = env->GetObjectClass(obj);
  env->SetObjectField(obj, env->GetFieldID(c, name, sig), v);
  env->DeleteLocalRef(c);
}

inline jobject ObjectField(JNIEnv *env, jobject obj, const char *name, const char *sig) {
  jclass c = env->GetObjectClass(obj);
  jobject v = env->GetObjectField(obj, env->GetFieldID(c, name, sig));
  env->DeleteLocalRef(c);
  return v;
}

inline std::string JavaString(JNIEnv *env, jstring s) {
  if (s == nullptr) return "<null>";
  const char *c = env->GetStringUTFChars(s, nullptr);
  std::string out(c);
  env->ReleaseStringUTFChars(s, c);
  return out;
}

// Calls an int method of no arguments (natives included).
inline jint CallInt(JNIEnv *env, jobject obj, const char *name) {
  jclass c = env->GetObjectClass(obj);
  jint v = env->CallIntMethod(obj, env->GetMethodID(c, name, "()I"));
  Checked(env);
  env->DeleteLocalRef(c);
  return v;
}

inline void CallVoid(JNIEnv *env, jobject obj, const char *name) {
  jclass c = env->GetObjectClass(obj);
  env->CallVoidMethod(obj, env->GetMethodID(c, name, "()V"));
  Checked(env);
  env->DeleteLocalRef(c);
}

// A fixture whose tests run with the JVM up and leave no exception pending.
class JvmTest : public ::testing::Test {
 protected:
  JNIEnv *env_ = nullptr;
  void SetUp() override {
    env_ = Env();
    ASSERT_NE(env_, nullptr) << "no JVM (QVUI_JAVA_CLASSPATH?)";
    env_->PushLocalFrame(256);
  }
  void TearDown() override {
    if (env_ == nullptr) return;
    EXPECT_FALSE(env_->ExceptionCheck()) << "an exception was left pending";
    if (env_->ExceptionCheck()) {
      env_->ExceptionDescribe();
      env_->ExceptionClear();
    }
    env_->PopLocalFrame(nullptr);
  }
};

// A fixture whose calls into Java check for an exception afterwards, as the JNI checks want.
class CheckedJvmTest : public JvmTest {
 protected:
  template <typename... A>
  jboolean Z(jobject o, jmethodID m, A... a) {
    const jboolean v = env_->CallBooleanMethod(o, m, a...);
    Checked(env_);
    return v;
  }
  template <typename... A>
  jint I(jobject o, jmethodID m, A... a) {
    const jint v = env_->CallIntMethod(o, m, a...);
    Checked(env_);
    return v;
  }
  template <typename... A>
  jobject O(jobject o, jmethodID m, A... a) {
    jobject v = env_->CallObjectMethod(o, m, a...);
    Checked(env_);
    return v;
  }
  template <typename... A>
  void V(jobject o, jmethodID m, A... a) {
    env_->CallVoidMethod(o, m, a...);
    Checked(env_);
  }
};

// Helpers of the animation, shading and texture tests.

// A boxed value through the class's static valueOf, e.g. ("java/lang/Float", "(F)", v).
inline jobject Boxed(JNIEnv *env, const char *cls, const char *argSig, jvalue v) {
  jclass c = env->FindClass(cls);
  const std::string sig = std::string(argSig) + "L" + cls + ";";
  jobject o =
      env->CallStaticObjectMethodA(c, env->GetStaticMethodID(c, "valueOf", sig.c_str()), &v);
  Checked(env);
  env->DeleteLocalRef(c);
  return o;
}
inline jobject BoxFloat(JNIEnv *env, float f) {
  jvalue v;
  v.f = f;
  return Boxed(env, "java/lang/Float", "(F)", v);
}
inline jobject BoxInt(JNIEnv *env, jint i) {
  jvalue v;
  v.i = i;
  return Boxed(env, "java/lang/Integer", "(I)", v);
}

inline void SetFloatField(JNIEnv *env, jobject obj, const char *name, jfloat v) {
  jclass c = env->GetObjectClass(obj);
  env->SetFloatField(obj, env->GetFieldID(c, name, "F"), v);
  env->DeleteLocalRef(c);
}

inline void SetBoolField(JNIEnv *env, jobject obj, const char *name, bool v) {
  jclass c = env->GetObjectClass(obj);
  env->SetBooleanField(obj, env->GetFieldID(c, name, "Z"), v ? JNI_TRUE : JNI_FALSE);
  env->DeleteLocalRef(c);
}

// Calls a method of the object by name and signature with the arguments (private natives
// included) and checks for an exception.
inline jint CallIntA(JNIEnv *env, jobject obj, const char *name, const char *sig,
                     std::vector<jvalue> args) {
  jclass c = env->GetObjectClass(obj);
  const jint v = env->CallIntMethodA(obj, env->GetMethodID(c, name, sig), args.data());
  Checked(env);
  env->DeleteLocalRef(c);
  return v;
}
inline jboolean CallBoolA(JNIEnv *env, jobject obj, const char *name, const char *sig,
                          std::vector<jvalue> args) {
  jclass c = env->GetObjectClass(obj);
  const jboolean v = env->CallBooleanMethodA(obj, env->GetMethodID(c, name, sig), args.data());
  Checked(env);
  env->DeleteLocalRef(c);
  return v;
}
inline jobject CallObjectA(JNIEnv *env, jobject obj, const char *name, const char *sig,
                           std::vector<jvalue> args) {
  jclass c = env->GetObjectClass(obj);
  jobject v = env->CallObjectMethodA(obj, env->GetMethodID(c, name, sig), args.data());
  Checked(env);
  env->DeleteLocalRef(c);
  return v;
}

// Arguments of CallIntA and its peers.
inline jvalue JI(jint i) {
  jvalue v;
  v.i = i;
  return v;
}
inline jvalue JZ(bool z) {
  jvalue v;
  v.z = z ? JNI_TRUE : JNI_FALSE;
  return v;
}
inline jvalue JL(jobject l) {
  jvalue v;
  v.l = l;
  return v;
}

#endif
