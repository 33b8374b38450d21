/*
 * Drives the conversion helpers against Java objects in a running virtual machine, checking that
 * values round-trip and what comes back for null arguments, missing members and throwing methods.
 * Where the helpers offer no way to prepare a value, plain JNI does it. References left undeleted
 * go with the fixture's local frame, and its teardown fails a test that leaves an exception
 * pending. The last test starts a second thread to check the environment lookup.
 */
#include "jni/natives/comdef.h"

#include <thread>

#include "jni/natives/jvm_testutil.h"

namespace {

class Conversion : public JvmTest {};

TEST_F(Conversion, FieldsByNameAndTheirFailureValues) {
  jobject rect = NewJava(env_, "tarnwick/utils/MRect");
  jobject font = NewJava(env_, "tarnwick/glintkit/MComDef$MFont");
  jobject matrix = NewJava(env_, "tarnwick/glintkit/MMatrix");
  ASSERT_TRUE(rect && font && matrix);

  EXPECT_EQ(SetObjectMemberValueInt(env_, rect, "right", -7), 0u);
  EXPECT_EQ(GetObjectMemberValueInt(env_, rect, "right"), -7);
  EXPECT_EQ(SetObjectMemberValueFloat(env_, matrix, "rz", 2.5f), 0u);
  EXPECT_EQ(GetObjectMemberValueFloat(env_, matrix, "rz"), 2.5f);
  // Strings and booleans have no setter among the helpers, so both are written through JNI;
  // fiUnderline is left alone to show that the getter reads the named field.
  SetField(env_, font, "fiFaceName", "Ljava/lang/String;", env_->NewStringUTF("Face"));
  jclass fc = env_->GetObjectClass(font);
  env_->SetBooleanField(font, env_->GetFieldID(fc, "fiItalic", "Z"), JNI_TRUE);
  EXPECT_EQ(GetObjectMemberValueBoolean(env_, font, "fiItalic"), 1);
  EXPECT_EQ(GetObjectMemberValueBoolean(env_, font, "fiUnderline"), 0);
  jstring face = static_cast<jstring>(
      GetObjectMemberValueObjectByField(env_, font, "fiFaceName", "Ljava/lang/String;"));
  EXPECT_EQ(JavaString(env_, face), "Face");

  // Missing objects, fields and wrong types: the failure values, and no exception left.
  EXPECT_EQ(GetObjectMemberValueInt(env_, nullptr, "right"), 0);
  EXPECT_EQ(GetObjectMemberValueInt(nullptr, rect, "right"), 0);
  EXPECT_EQ(GetObjectMemberValueInt(env_, rect, "nothing"), 0);
  EXPECT_EQ(GetObjectMemberValueInt(env_, matrix, "rz"), 0);  // a float field is no int field
  // `left` is an int field, so looking it up as a float and, next, as a boolean fails on the
  // signature and gives zero.
  EXPECT_EQ(GetObjectMemberValueFloat(env_, rect, "left"), 0.0f);
  EXPECT_EQ(GetObjectMemberValueBoolean(env_, rect, "left"), 0);
  EXPECT_EQ(GetObjectMemberValueObjectByField(env_, font, "fiSize", "Ljava/lang/String;"), nullptr);
  EXPECT_EQ(SetObjectMemberValueInt(env_, nullptr, "right", 1), 2u);
  EXPECT_EQ(SetObjectMemberValueInt(nullptr, rect, "right", 1), 2u);
  EXPECT_EQ(SetObjectMemberValueInt(env_, rect, "nothing", 1), 12u);
  EXPECT_EQ(SetObjectMemberValueFloat(env_, rect, "left", 1.0f), 12u);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(Conversion, IntArrayFieldTakesTheCallersReference) {
  jobject param = NewJava(env_, "tarnwick/glintkit/MComDef$MWidgetCreateParam");
  jintArray ids = env_->NewIntArray(3);
  const jint v[] = {4, 5, 6};
  env_->SetIntArrayRegion(ids, 0, 3, v);
  EXPECT_EQ(SetObjectMemberValueIntArray(env_, param, "res_id", ids), 0u);
  // `ids` was deleted by the setter, so the array is reached again through the field.
  jintArray stored = static_cast<jintArray>(ObjectField(env_, param, "res_id", "[I"));
  ASSERT_NE(stored, nullptr);
  jint back[3] = {};
  env_->GetIntArrayRegion(stored, 0, 3, back);
  EXPECT_EQ(back[2], 6);
  // The reference is consumed even when the field is missing.
  EXPECT_EQ(SetObjectMemberValueIntArray(env_, param, "nothing", env_->NewIntArray(1)), 12u);
}

TEST_F(Conversion, GettersByMethod) {
  jobject rect = NewJava(env_, "tarnwick/utils/MRect");
  SetIntField(env_, rect, "left", 3);
  SetIntField(env_, rect, "right", 10);
  // 10 - 3 = 7; there is no depth method, which gives 0 below.
  EXPECT_EQ(GetObjectIntValueByFnc(env_, rect, "width", "()I"), 7);
  EXPECT_EQ(GetObjectIntValueByFnc(env_, rect, "depth", "()I"), 0);
  jobject bitmap = NewJava(env_, "tarnwick/utils/MBitmap");
  EXPECT_EQ(GetObjectBoolValueByFnc(env_, bitmap, "isValid", "()Z"), 0);
  // Storing 9 turns isValid from false to true, so the getter is seen giving both answers.
  SetIntField(env_, bitmap, "mNativeBitmap", 9);
  EXPECT_EQ(GetObjectBoolValueByFnc(env_, bitmap, "isValid", "()Z"), 1);
  jstring s = static_cast<jstring>(
      GetObjectMemberValueObject(env_, rect, "toString", "()Ljava/lang/String;"));
  EXPECT_EQ(JavaString(env_, s), "MRect(3, 0, 10, 0)");
  EXPECT_EQ(GetObjectMemberValueObject(env_, rect, "nothing", "()Ljava/lang/Object;"), nullptr);
  // A method that throws counts as failure, and the exception is cleared.
  jobject it = NewJava(env_, "java/util/ArrayList");
  jobject iter = GetObjectMemberValueObject(env_, it, "iterator", "()Ljava/util/Iterator;");
  // The list is empty, so next() throws NoSuchElementException; the helper has to drop the result
  // and clear the exception.
  EXPECT_EQ(GetObjectMemberValueObject(env_, iter, "next", "()Ljava/lang/Object;"), nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
}

TEST_F(Conversion, BoxingRoundTrips) {
  // Both ends of the 32-bit range, 0 and -1, and 500, which lies outside the -128 to 127 that
  // Integer.valueOf always caches.
  struct Case {
    MInt32 v;
  } ints[] = {{0}, {-1}, {0x7FFFFFFF}, {static_cast<MInt32>(0x80000000u)}, {500}};
  for (const Case &c : ints) {
    jobject o = CreateIntegerObject(env_, c.v);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(GetObjectValueInt(env_, o), c.v);
    env_->DeleteLocalRef(o);
  }
  for (MByte b : {0, 1, 2}) {
    jobject o = CreateBoolenObject(env_, b);
    // The byte 2 boxes to true and comes back as 1, not 2.
    EXPECT_EQ(GetObjectValueBoolen(env_, o), b ? 1 : 0);
    env_->DeleteLocalRef(o);
  }
  // No helper boxes a float, so valueOf is called directly. 0.75 is exact in binary, which lets
  // the result be compared for equality.
  jclass fc = env_->FindClass("java/lang/Float");
  jobject f = env_->CallStaticObjectMethod(
      fc, env_->GetStaticMethodID(fc, "valueOf", "(F)Ljava/lang/Float;"), 0.75f);
  Checked(env_);
  EXPECT_EQ(GetObjectValueFloat(env_, f), 0.75f);
  // Null objects unbox to 0 and false; an object of another class is not unboxed.
  EXPECT_EQ(GetObjectValueInt(env_, nullptr), 0);
  EXPECT_EQ(GetObjectValueBoolen(env_, nullptr), 0);
  EXPECT_EQ(GetObjectValueFloat(env_, nullptr), 0.0f);
  EXPECT_EQ(GetObjectValueInt(env_, f), 0);
  EXPECT_EQ(GetObjectValueInt(nullptr, f), 0);
  EXPECT_EQ(CreateIntegerObject(nullptr, 1), nullptr);
}

}  // namespace

namespace {

// A thread the runtime does not know is attached on first use.
TEST_F(Conversion, EnvironmentOfAnotherThreadIsAttachedOnDemand) {
  // The thread writes both flags and join() ends it before they are read, so they need no lock. If
  // no environment is found, both stay false and the test fails.
  bool found = false, sameOnSecondCall = false;
  std::thread([&] {
    JNIEnv *env = GetJNIEnv(nullptr, nullptr);
    if (env == nullptr) return;
    jclass c = env->FindClass("java/lang/String");
    found = c != nullptr;
    if (c != nullptr) env->DeleteLocalRef(c);
    // The same pointer again shows that the thread stays attached between calls.
    sameOnSecondCall = GetJNIEnv(nullptr, nullptr) == env;
  }).join();
  EXPECT_TRUE(found);
  EXPECT_TRUE(sameOnSecondCall);
  EXPECT_EQ(GetJNIEnv(nullptr, nullptr), env_);
}

}  // namespace
