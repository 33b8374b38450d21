/*
 * Checks that loading the library binds its natives and that the strings in the native code agree
 * with the Java classes. One test drives JNI_OnLoad with a hand-made JavaVM; the Registration
 * tests use the environment of the JvmTest fixture. Reflection compares each class's native table
 * with its declared methods in both directions, and a list of fields and methods is looked up by
 * name and type. A renamed Java member or a changed signature would otherwise show only when the
 * native code runs.
 */
#include "jni/natives/onload.h"

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "jni/natives/jvm_testutil.h"

namespace {

// A runtime that offers no JNI 1.4 environment: only GetEnv may be called.
jint g_askedVersion = 0;
// Has the signature of the GetEnv slot and answers as a runtime does for a version it does not
// support. The version asked for is kept for the test to read. The function also serves below as a
// non-null address in a table.
jint JNICALL RefuseEnv(JavaVM *, void **env, jint version) {
  g_askedVersion = version;
  *env = nullptr;
  return JNI_EVERSION;
}

TEST(LibraryLoad, WithoutAJni14EnvironmentNothingRegisters) {
  JNIInvokeInterface_ functions{};
  functions.GetEnv = RefuseEnv;  // every other slot is null: calling one would crash
  JavaVM vm{};
  vm.functions = &functions;
  EXPECT_EQ(JNI_OnLoad(&vm, nullptr), -1);
  // 0x10004 is JNI 1.4: major version 1 in the upper 16 bits, minor version 4 in the lower.
  EXPECT_EQ(g_askedVersion, 0x10004);
  // There is no result to compare: this step passes by returning without a call through a null
  // slot.
  JNI_OnUnload(&vm, nullptr);
  EXPECT_EQ(JNI_OnLoad(nullptr, nullptr), -1);
}

class Registration : public JvmTest {};

TEST_F(Registration, LoadAnswersJni14) {
  EXPECT_EQ(TestJvm::Get().onLoad, 0x10004);
  EXPECT_EQ(register_tarnwick_Class(env_), 0);
}

// The classes in their order, with the count of natives each declares.
TEST_F(Registration, EveryTableEntryIsADeclaredNativeOfItsClass) {
  // Rows are compared with the registration table by index, so their order counts. The counts add
  // up to the total checked at the end: 20 + 2 + 26 and so on make 180.
  const struct {
    const char *path;
    MInt32 count;
  } expected[] = {
      {"tarnwick/glintkit/MAnimation", 20},
      {"tarnwick/glintkit/MCompoundAnimation", 2},
      {"tarnwick/glintkit/MContext", 26},
      {"tarnwick/glintkit/MElement", 19},
      {"tarnwick/glintkit/MSurface", 7},
      {"tarnwick/glintkit/MUIObject", 16},
      {"tarnwick/glintkit/MWidget", 21},
      {"tarnwick/glintkit/resource/MImageRes", 2},
      {"tarnwick/glintkit/resource/MStringRes", 1},
      {"tarnwick/glintkit/resource/MUILibRes", 1},
      {"tarnwick/glintkit/widget/MButton", 5},
      {"tarnwick/glintkit/widget/MCheckBox", 4},
      {"tarnwick/glintkit/widget/MRadioBox", 4},
      {"tarnwick/glintkit/widget/MStaticText", 4},
      {"tarnwick/glintkit/MTextureMgr", 6},
      {"tarnwick/glintkit/widget/MList", 9},
      {"tarnwick/glintkit/widget/MGrid", 11},
      {"tarnwick/glintkit/widget/MProgressBar", 1},
      {"tarnwick/glintkit/widget/MSliderBar", 4},
      {"tarnwick/glintkit/widget/MTurnPage", 14},
      {"tarnwick/glintkit/MShadingLanguage", 3},
  };
  // Names of the static natives by class, separated by spaces. A class without an entry has
  // instance natives only, and a static native left out here would fail the instance lookup.
  const std::map<std::string, std::string> statics = {
      {"tarnwick/glintkit/MContext", "_getErrorInfo"},
      {"tarnwick/glintkit/MWidget", "_getParent"},
      {"tarnwick/glintkit/MElement", "_getElement"},
      {"tarnwick/glintkit/resource/MImageRes", "_loadBitmapResource _unloadBitmapResource"},
  };
  MInt32 count = 0;
  const QVJNI_ClassTable *tables = QVJNI_ClassTables(&count);
  // The loop indexes expected, which has 21 rows, up to count, so a different count has to end the
  // test here.
  ASSERT_EQ(count, 21);
  jclass methodClass = env_->FindClass("java/lang/reflect/Method");
  jmethodID getModifiers = env_->GetMethodID(methodClass, "getModifiers", "()I");
  MInt32 total = 0;
  for (MInt32 i = 0; i < count; ++i) {
    const QVJNI_ClassTable &t = tables[i];
    EXPECT_STREQ(t.classPath, expected[i].path);
    MInt32 n = 0;
    const QVJNI_Native *natives = t.natives(&n);
    EXPECT_EQ(n, expected[i].count) << t.classPath;
    total += n;
    jclass cls = env_->FindClass(t.classPath);
    ASSERT_NE(cls, nullptr) << t.classPath;
    // Each entry names a native of exactly that signature, static exactly where listed.
    for (MInt32 k = 0; k < n; ++k) {
      // Spaces around both the list and the name make the search match whole names: "
      // _loadBitmapResource " is found in the list of MImageRes, while a shorter " _loadBitmap "
      // would not be.
      auto it = statics.find(t.classPath);
      const bool isStatic =
          it != statics.end() &&
          (" " + it->second + " ").find(std::string(" ") + natives[k].name + " ") !=
              std::string::npos;
      jmethodID id = isStatic ? env_->GetStaticMethodID(cls, natives[k].name, natives[k].signature)
                              : env_->GetMethodID(cls, natives[k].name, natives[k].signature);
      // A failed lookup leaves NoSuchMethodError pending; it is cleared before the assertion so
      // that ending the test does not leave it on the thread.
      if (id == nullptr) env_->ExceptionClear();
      ASSERT_NE(id, nullptr) << t.classPath << "." << natives[k].name << natives[k].signature;
      // An id alone does not tell whether the method is native; the reflected Method gives the
      // modifiers that do.
      jobject m = env_->ToReflectedMethod(cls, id, isStatic ? JNI_TRUE : JNI_FALSE);
      Checked(env_);
      const jint mods = env_->CallIntMethod(m, getModifiers);
      Checked(env_);
      EXPECT_TRUE(mods & 0x100) << natives[k].name << " is not native";  // Modifier.NATIVE
      EXPECT_EQ((mods & 0x8) != 0, isStatic) << natives[k].name;         // Modifier.STATIC
      // JNI guarantees room for only 16 local references unless more is asked for, so those made
      // per method are freed inside the loop.
      env_->DeleteLocalRef(m);
    }
    // And the class declares no native beyond its table.
    jclass classClass = env_->FindClass("java/lang/Class");
    // getDeclaredMethods lists private methods too but no inherited ones, so the count is of this
    // class alone.
    jobjectArray methods = static_cast<jobjectArray>(env_->CallObjectMethod(
        cls, env_->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;")));
    Checked(env_);
    MInt32 declared = 0;
    for (jsize k = 0; k < env_->GetArrayLength(methods); ++k) {
      jobject m = env_->GetObjectArrayElement(methods, k);
      const jint mods = env_->CallIntMethod(m, getModifiers);
      Checked(env_);
      if (mods & 0x100) ++declared;
      env_->DeleteLocalRef(m);
    }
    // With each table entry found above, and the entries distinct, equal counts leave no declared
    // native without an entry: a sixth native in MButton would give 6 against 5.
    EXPECT_EQ(declared, n) << t.classPath;
    env_->DeleteLocalRef(methods);
    env_->DeleteLocalRef(classClass);
    env_->DeleteLocalRef(cls);
  }
  EXPECT_EQ(total, 180);
}

TEST_F(Registration, RegisteredNativesAnswerAndAMissingClassLeavesNoException) {
  jclass cls = env_->FindClass("tarnwick/glintkit/MContext");
  jmethodID info = env_->GetStaticMethodID(cls, "_getErrorInfo", "(I)Ljava/lang/String;");
  // The call goes in through the Java method, so it reaches the C++ function only if registration
  // has bound it.
  jstring s = static_cast<jstring>(env_->CallStaticObjectMethod(cls, info, 2));
  Checked(env_);
  EXPECT_EQ(JavaString(env_, s), "invalid param");
  // The address only fills the slot and is not called, since both attempts are refused: the first
  // because the class does not exist, the second because MContext has no method of that name.
  const QVJNI_Native none[] = {{"nothing", "()V", reinterpret_cast<MVoid *>(&RefuseEnv)}};
  EXPECT_EQ(QVJNI_RegisterClass(env_, "tarnwick/glintkit/NoSuchClass", none, 1), -1);
  EXPECT_FALSE(env_->ExceptionCheck());
  // A table the runtime refuses (no such method) leaves no exception either.
  EXPECT_EQ(QVJNI_RegisterClass(env_, "tarnwick/glintkit/MContext", none, 1), -1);
  EXPECT_FALSE(env_->ExceptionCheck());
  // Registering again is harmless: the class still answers.
  EXPECT_EQ(register_tarnwick_MContext(env_), 0);
  s = static_cast<jstring>(env_->CallStaticObjectMethod(cls, info, 0x1000));
  Checked(env_);
  EXPECT_EQ(JavaString(env_, s), "qvui file error: file error");
}

}  // namespace

namespace {

// The fields, methods and constructors that the natives look up by name exist with those types.
TEST_F(Registration, EveryMemberTheNativesLookUpExists) {
  const char *G = "tarnwick/glintkit/";
  // cls owns its text because most class names are joined at run time; name and sig point to
  // literals. The flag method chooses between a method and a field lookup, isStatic between the
  // static and the instance form.
  struct Member {
    std::string cls;
    const char *name, *sig;
    bool isStatic, method;
  };
  const std::string ctx = std::string(G) + "MContext", widget = std::string(G) + "MWidget";
  const std::vector<Member> members = {
      {ctx, "mHandle", "I", false, false},
      {ctx, "hQvcm", "I", false, false},
      {ctx, "mSystemService", "Ltarnwick/glintkit/MContext$ISystemService;", false, false},
      {ctx, "logBuffer", "Ljava/lang/StringBuffer;", false, false},
      {ctx, "mOnPrintListener", "Ltarnwick/glintkit/MContext$OnPrintListener;", false, false},
      {ctx, "param", "Ltarnwick/glintkit/MComDef$MWidgetCreateParam;", false, false},
      {ctx, "guid", "Ltarnwick/glintkit/MComDef$GUID;", false, false},
      {ctx, "event", "Ltarnwick/glintkit/MMotionEvent;", false, false},
      {ctx, "touchBind", "Ltarnwick/glintkit/MWidget$MTouchBind;", false, false},
      {ctx + "$ISystemService", "loadString", "(I)Ljava/lang/String;", false, true},
      {ctx + "$ISystemService", "loadBitmap", "(I)Ltarnwick/utils/MBitmap;", false, true},
      {ctx + "$OnPrintListener", "onPrintLog", "(Ljava/lang/StringBuffer;)V", false, true},
      {std::string(G) + "MShadingLanguage", "onGLSLListener",
       "Ltarnwick/glintkit/MShadingLanguage$OnGLSLListener;", true, false},
      {std::string(G) + "MShadingLanguage$OnGLSLListener", "onSendVariable", "()V", false, true},
      {std::string(G) + "MShadingLanguage", "vertSrc", "Ljava/lang/String;", false, false},
      {std::string(G) + "MShadingLanguage", "fragSrc", "Ljava/lang/String;", false, false},
      {std::string(G) + "MShadingLanguage", "programId", "I", false, false},
      {std::string(G) + "MShadingLanguage$GLSLVariable", "ptr", "[Ljava/lang/Object;", false,
       false},
      {std::string(G) + "MShadingLanguage$GLSLVariable", "nStride", "I", false, false},
      {widget, "mHandle", "I", false, false},
      {widget, "mType", "I", false, false},
      {widget, "mContext", "Ltarnwick/glintkit/MContext;", false, false},
      {widget, "getHandle", "()I", false, true},
      {widget, "<init>", "()V", false, true},
      {widget, "messageProcess", "(ILjava/lang/Object;Ljava/lang/Object;)Z", false, true},
      {widget + "$MTouchBind", "direction", "I", false, false},
      {widget + "$MButtonPushInfo", "resId", "I", false, false},
      {widget + "$MCommandInfo", "handle", "I", false, false},
      {std::string(G) + "MElement", "mType", "I", false, false},
      {std::string(G) + "MComDef$MWidgetCreateParam", "uilib_uid",
       "Ltarnwick/glintkit/MComDef$GUID;", false, false},
      {std::string(G) + "MComDef$MWidgetCreateParam", "res_id", "[I", false, false},
      {std::string(G) + "MComDef$MWidgetCreateParam", "class_name", "Ljava/lang/String;", false,
       false},
      {std::string(G) + "MComDef$GUID", "mData4", "I", false, false},
      {std::string(G) + "MComDef$MFont", "fiItalic", "Z", false, false},
      {std::string(G) + "MComDef$MFont", "fiFaceName", "Ljava/lang/String;", false, false},
      {std::string(G) + "MMotionEvent", "mYSpeed", "I", false, false},
      {std::string(G) + "MMatrix", "sz", "F", false, false},
      {std::string(G) + "MCamera", "mNearClipPlan", "F", false, false},
      {std::string(G) + "MCamera", "mUp", "[F", false, false},
      {std::string(G) + "MCamera", "matrix", "Ltarnwick/glintkit/MMatrix;", false, false},
      {std::string(G) + "MMaterial", "mSpecular", "[I", false, false},
      {std::string(G) + "MMaterial", "mName", "Ljava/lang/String;", false, false},
      {std::string(G) + "MMesh", "meshData", "I", false, false},
      {std::string(G) + "MAnimation", "mID", "I", false, false},
      {std::string(G) + "MAnimation", "getOwner", "()Ltarnwick/glintkit/MWidget;", false, true},
      {std::string(G) + "MAnimation$MTrackAnimationParam", "reverse", "Z", false, false},
      {std::string(G) + "MAnimation$MTrackAnimationParam", "phaseCount", "I", false, false},
      {std::string(G) + "MAnimation$MRotatePresetAnimationParam", "fRotateAxisAngle", "F", false,
       false},
      {std::string(G) + "widget/MList$MItemInfo", "itemCount", "I", false, false},
      {std::string(G) + "widget/MGrid$MItemInfo_GV", "startIndex", "I", false, false},
      {"tarnwick/utils/MRect", "<init>", "(IIII)V", false, true},
      {"tarnwick/utils/MPoint", "<init>", "(II)V", false, true},
      {"tarnwick/utils/MBitmap", "mNativeBitmap", "I", false, false},
      {"android/view/Surface", "mNativeSurface", "I", false, false},
  };
  for (const Member &m : members) {
    jclass c = env_->FindClass(m.cls.c_str());
    if (c == nullptr) env_->ExceptionClear();
    // A missing class ends the test, as there is nothing to look members up in; a missing member
    // is only recorded, so one run reports all that are absent from the classes found.
    ASSERT_NE(c, nullptr) << m.cls;
    bool found;
    if (m.method) {
      found = (m.isStatic ? env_->GetStaticMethodID(c, m.name, m.sig)
                          : env_->GetMethodID(c, m.name, m.sig)) != nullptr;
    } else {
      found = (m.isStatic ? env_->GetStaticFieldID(c, m.name, m.sig)
                          : env_->GetFieldID(c, m.name, m.sig)) != nullptr;
    }
    // The pending error of a failed lookup has to go before the next round calls FindClass.
    if (!found) env_->ExceptionClear();
    EXPECT_TRUE(found) << m.cls << "." << m.name << " " << m.sig;
    env_->DeleteLocalRef(c);
  }
}

}  // namespace
