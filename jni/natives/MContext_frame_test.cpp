/*
 * Calls the frame and surface natives through their Java methods and checks the records they hand
 * to the core. The fixture creates a real MContext and then swaps in a call table whose recorders
 * append to g_calls and answer g_result, so a test sets the answer, makes the call and inspects
 * the list. Some tests put the real table back to see how the core itself answers. Detach clears
 * the Java handle to imitate a missing instance, and Reattach has to follow it, or the teardown
 * has no instance to destroy.
 */
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "engine/gl/qvgl.h"
#include "jni/natives/MContext.h"
#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/natives/surfacewindow.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/core/ui_message.h"

#if QVUI_HOST_STANDINS
#include "host/jni/host_binding.h"
#endif

namespace {

// What a native handed the core.
struct Call {
  // The name of the table entry that was called. A recorder fills in just the fields it has, and
  // the others keep their defaults.
  std::string fn;
  MHandle app = nullptr;
  MDWord id = 0;
  std::vector<MByte> value;  // the record, byte for byte
  MInt32 size = 0;
  // The meaning depends on the call: the two message values for Inject, x and y for Hittest, the
  // device context in p1 for Init and the bitmap's address in p1 for Snapshot.
  intptr_t p1 = 0, p2 = 0;
  MHandle window = nullptr;
  MInt32 displayType = -1;
  // These tell a null pointer from a record full of zeros, since uid and rect are kept by value.
  bool hasUid = false, hasRect = false;
  QVUI_UID uid{};
  MRECT rect{};
};

// Cleared before a step, so that its size counts that step's calls alone. Its address also serves
// as the widget that RecGetProp reports.
std::vector<Call> g_calls;
MRESULT g_result = 0;    // what the recorded calls answer
bool g_passGet = false;  // GetProp goes to the real core

// Copies the bytes at once, because the record usually lives on the native's stack and is gone
// when the test looks at it. A null value with size 0 leaves the vector empty.
MRESULT RecSetProp(MHandle app, MDWord id, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "SetProp";
  c.app = app;
  c.id = id;
  c.size = size;
  if (value != nullptr && size > 0)
    c.value.assign(static_cast<MByte *>(value), static_cast<MByte *>(value) + size);
  // The read-back record's rectangle is kept too: it is pointed to, not copied.
  if (id == QVUI_PROP_SCREENSHOT && size == (MInt32)sizeof(QVGL_ReadBackParam)) {
    QVGL_ReadBackParam rec;
    memcpy(&rec, value, sizeof(rec));
    c.hasRect = rec.pRect != nullptr;
    if (c.hasRect) c.rect = *rec.pRect;
  }
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecGetProp(MHandle app, MDWord id, MVoid *value, MInt32 size) {
  if (g_passGet) return QVUI_GetProp(app, id, value, size);
  Call c;
  c.fn = "GetProp";
  c.id = id;
  c.size = size;
  g_calls.push_back(c);
  // Only a successful read of the hit element writes anything. In the other cases the native's own
  // starting value shows through, which lets the tests check that it is zero.
  if (id == QVUI_PROP_HIT_ELEMENT && g_result == 0) {
    const QVUI_ElementRef ref = {reinterpret_cast<MHandle>(&g_calls), 77};
    memcpy(value, &ref, sizeof(ref));
  }
  return g_result;
}

MRESULT RecInject(MHandle app, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Call c;
  c.fn = "Inject";
  c.app = app;
  c.id = id;
  c.p1 = p1;
  c.p2 = p2;
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecInit(MHandle app, const QVUI_UID *uid, MInt32 type, MHandle window, MHandle dc,
                const MRECT *rect) {
  Call c;
  c.fn = "Init";
  c.app = app;
  c.displayType = type;
  c.window = window;
  // Kept as an integer so that a test can compare it with 0 for no device context.
  c.p1 = reinterpret_cast<intptr_t>(dc);
  c.hasUid = uid != nullptr;
  if (uid) c.uid = *uid;
  c.hasRect = rect != nullptr;
  if (rect) c.rect = *rect;
  g_calls.push_back(c);
  return g_result;
}

// Imitates a screen with something at positive x: x = 5 gives the address of g_result as the
// widget and element 9, while x = -1 gives null and 0. The outputs are written whatever g_result
// holds.
MRESULT RecHittest(MHandle, MInt32 x, MInt32 y, MHandle *widget, MDWord *element) {
  Call c;
  c.fn = "Hittest";
  c.p1 = x;
  c.p2 = y;
  g_calls.push_back(c);
  *widget = x > 0 ? reinterpret_cast<MHandle>(&g_result) : nullptr;
  *element = x > 0 ? 9 : 0;
  return g_result;
}

MRESULT RecSnapshot(MHandle, const MRECT *rect, MBITMAP *bitmap) {
  Call c;
  c.fn = "Snapshot";
  c.hasRect = rect != nullptr;
  if (rect) c.rect = *rect;
  // The address is enough to show which bitmap the handle was resolved to.
  c.p1 = reinterpret_cast<intptr_t>(bitmap);
  g_calls.push_back(c);
  return g_result;
}

// The real table with the recorded calls in place.
const QVJNI_CoreCalls kRecording = [] {
  // Starts from a copy of the real table, so that entries not replaced below still reach the core.
  QVJNI_CoreCalls c = *QVJNI_RealCoreCalls();
  c.SetProp = RecSetProp;
  c.GetProp = RecGetProp;
  c.InjectSysMessage = RecInject;
  c.InitDisplayParam = RecInit;
  c.Hittest = RecHittest;
  c.Snapshot = RecSnapshot;
  return c;
}();

// Reads the stored bytes back as a T. A size that differs fails the test and yields a zeroed
// value, so that no bytes past the end are read.
template <typename T>
T Record(const Call &c) {
  T v{};
  EXPECT_EQ(c.value.size(), sizeof(T)) << c.fn << " " << c.id;
  if (c.value.size() == sizeof(T)) memcpy(&v, c.value.data(), sizeof(T));
  return v;
}

// Gives each test its own MContext and instance, with the recording table in place and an empty
// call list.
class Frame : public CheckedJvmTest {
 protected:
  jobject ctx_ = nullptr;
  jclass cls_ = nullptr;
  MHandle app_ = nullptr;
  MInt32 handles_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    // A fatal assertion only leaves the function it stands in, so a failure in the base set-up has
    // to be asked for here before env_ is used.
    if (HasFatalFailure()) return;
    handles_ = QVJNI_HandleLiveCount();
    ctx_ = NewJava(env_, "tarnwick/glintkit/MContext");
    ASSERT_NE(ctx_, nullptr);
    // Runs before the recording table goes in, so a real instance exists and its creation adds
    // nothing to g_calls.
    ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
    app_ = QVJNI_HandleObject<MVoid>(IntField(env_, ctx_, "mHandle"), kQvjniKindInstance);
    ASSERT_NE(app_, nullptr);
    cls_ = env_->GetObjectClass(ctx_);
    g_calls.clear();
    g_result = 0;
    g_passGet = false;
    // Comes last, after the list and the answer have been reset, so that a test starts with 0
    // calls and success as the answer.
    QVJNI_SetCoreCalls(&kRecording);
  }
  void TearDown() override {
    // The real table has to return before _destroy, so that the instance is torn down by the core
    // and not by recorders.
    QVJNI_SetCoreCalls(nullptr);
    if (ctx_ != nullptr) CallVoid(env_, ctx_, "_destroy");
    JvmTest::TearDown();
  }
  // A wrong name or signature leaves a Java exception pending, so it is checked here and not at
  // the later call.
  jmethodID M(const char *name, const char *sig) {
    jmethodID m = env_->GetMethodID(cls_, name, sig);
    Checked(env_);
    return m;
  }
  jobject Integer(jint v) { return CreateIntegerObject(env_, v); }
  jobject Boolean(bool v) { return CreateBoolenObject(env_, v ? 1 : 0); }
  jobject Rect(jint l, jint t, jint r, jint b) {
    jclass c = env_->FindClass("tarnwick/utils/MRect");
    jobject o = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(IIII)V"), l, t, r, b);
    Checked(env_);
    return o;
  }
  // The four ints become the words of the UID in the same order, so a is expected in dwUID[0] and
  // d in dwUID[3].
  jobject Guid(jint a, jint b, jint c, jint d) {
    jobject g = NewJava(env_, "tarnwick/glintkit/MComDef$GUID");
    SetIntField(env_, g, "mData1", a);
    SetIntField(env_, g, "mData2", b);
    SetIntField(env_, g, "mData3", c);
    SetIntField(env_, g, "mData4", d);
    return g;
  }
  jobject Surface(jint w, jint h) {
    jclass c = env_->FindClass("android/view/Surface");
    jobject o = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(III)V"), w, h,
                                static_cast<jint>(QVCOLOR_ARGB8888));
    Checked(env_);
    return o;
  }
  // Only the Java field is cleared. The instance stays alive and in the handle table, which is why
  // Reattach can look its handle up again by pointer.
  void Detach() { SetIntField(env_, ctx_, "mHandle", 0); }
  void Reattach() {
    SetIntField(env_, ctx_, "mHandle", QVJNI_HandleFind(app_, kQvjniKindInstance));
  }
};

TEST_F(Frame, OnlyKeysAndTouchReachTheCoreWithTheirValues) {
  jmethodID inject = M("_injectSysmessage", "(ILjava/lang/Object;Ljava/lang/Object;)V");
  // Besides the accepted ids, the table tries the gap at 0x110D and 0x110E, the neighbours 0x1107
  // and 0x1110, and -1, which would expose a range test in place of the list.
  const struct {
    jint id;
    bool passes;
  } ids[] = {{0x1108, true},  {0x1109, true},  {0x110A, true},  {0x110B, true},
             {0x110C, true},  {0x110F, true},  {0x110D, false}, {0x110E, false},
             {0x1107, false}, {0x1110, false}, {0x131F, false}, {-1, false}};
  for (const auto &c : ids) {
    g_calls.clear();
    // One value is negative, to show that the sign survives the widening to the message parameter
    // type.
    V(ctx_, inject, c.id, Integer(-5), Integer(700));
    Checked(env_);
    ASSERT_EQ(g_calls.size(), c.passes ? 1u : 0u) << std::hex << c.id;
    if (!c.passes) continue;
    EXPECT_EQ(g_calls[0].app, app_);
    EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(c.id));
    EXPECT_EQ(g_calls[0].p1, -5);
    EXPECT_EQ(g_calls[0].p2, 700);
  }
  // A null or a non-number is 0 and leaves no exception; any number unboxes through its class.
  jclass longCls = env_->FindClass("java/lang/Long");
  // A Long has an intValue of its own, so 42 must arrive although the object is not an Integer.
  jobject aLong = env_->CallStaticObjectMethod(
      longCls, env_->GetStaticMethodID(longCls, "valueOf", "(J)Ljava/lang/Long;"), (jlong)42);
  Checked(env_);
  // The string "12" is not parsed: a String has no intValue method, so it counts as 0 just like a
  // plain Object.
  const struct {
    jobject p1, p2;
    intptr_t want1, want2;
  } values[] = {{nullptr, nullptr, 0, 0},
                {env_->NewStringUTF("12"), NewJava(env_, "java/lang/Object"), 0, 0},
                {aLong, Integer(3), 42, 3}};
  for (const auto &v : values) {
    g_calls.clear();
    V(ctx_, inject, 0x110A, v.p1, v.p2);
    ASSERT_FALSE(env_->ExceptionCheck());
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].p1, v.want1);
    EXPECT_EQ(g_calls[0].p2, v.want2);
  }
  Detach();
  g_calls.clear();
  V(ctx_, inject, 0x110A, Integer(1), Integer(2));
  EXPECT_TRUE(g_calls.empty()) << "no instance";
  Reattach();
}

TEST_F(Frame, EachGestureSetterSetsOneBitAndOneWord) {
  // The masks are written as numbers and not as the constants, so a changed constant shows up
  // here.
  const struct {
    const char *name;
    MLong mask;
    MLong QVUI_GestureInfo::*word;
  } setters[] = {
      {"_setFlickInterval", 1, &QVUI_GestureInfo::lFlickInterval},
      {"_setDoubleTouchRadius", 2, &QVUI_GestureInfo::lDoubleTouchRadius},
      {"_setDragRadius", 4, &QVUI_GestureInfo::lDragRadius},
      {"_setSpeedCoefficient", 8, &QVUI_GestureInfo::lSpeedCoefficient},
  };
  for (const auto &s : setters) {
    jmethodID m = M(s.name, "(I)Z");
    g_calls.clear();
    g_result = 0;
    EXPECT_TRUE(Z(ctx_, m, 33)) << s.name;
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(QVUI_PROP_GESTURE));
    // The expected record is zero apart from one mask bit and one word. The memcmp covers all its
    // bytes, so a setter that touched a second word would fail.
    QVUI_GestureInfo want{};
    want.lMask = s.mask;
    want.*s.word = 33;
    const QVUI_GestureInfo got = Record<QVUI_GestureInfo>(g_calls[0]);
    EXPECT_EQ(memcmp(&got, &want, sizeof(want)), 0) << s.name;
    // A non-zero answer from the core has to come back as false.
    g_result = 2;
    EXPECT_FALSE(Z(ctx_, m, 33)) << s.name << ": refused";
    Detach();
    g_calls.clear();
    EXPECT_FALSE(Z(ctx_, m, 33)) << s.name << ": no instance";
    EXPECT_TRUE(g_calls.empty());
    // The next setter in the loop needs the instance again.
    Reattach();
  }
  // Through the real core a speed coefficient below 1 is refused.
  QVJNI_SetCoreCalls(nullptr);
  EXPECT_FALSE(Z(ctx_, M("_setSpeedCoefficient", "(I)Z"), 0));
  EXPECT_TRUE(Z(ctx_, M("_setSpeedCoefficient", "(I)Z"), 3));
}

TEST_F(Frame, SetPropertyPassesEachIdAsItsTableSays) {
  jmethodID set = M("_setProperty", "(ILjava/lang/Object;)Z");
  jintArray three = env_->NewIntArray(3);
  const jint attribs[] = {0x3024, 8, 0x3038};
  env_->SetIntArrayRegion(three, 0, 3, attribs);
  // The flag called says whether the core sees the property at all, and words what it receives.
  // Called with no words means a null record of size 0, as for id 36, where the 99 is not passed
  // on.
  const struct {
    jint id;
    jobject value;
    bool called;
    std::vector<MInt32> words;  // the record's words, in order
  } cases[] = {
      {1, Integer(1 << 20), true, {1 << 20}},
      {2, Integer(-3), true, {-3}},
      {17, Integer(2), true, {2}},
      {30, Integer(1), true, {1}},
      {31, Integer(4), true, {4}},
      {32, Boolean(true), true, {1}},
      {33, Boolean(false), true, {0}},
      {16, three, true, {0x3024, 8, 0x3038}},
      {36, Integer(99), true, {}},
      {1, env_->NewStringUTF("7"), true, {0}},  // not an Integer: 0
      {32, Integer(1), true, {0}},              // not a Boolean: false
      {1, nullptr, true, {0}},
      {16, Integer(1), false, {}},  // not an int array: refused before the core
      {5, Integer(1), false, {}},   // not settable here: nothing happens
      {12, Integer(1), false, {}},
  };
  for (const auto &c : cases) {
    g_calls.clear();
    const jboolean ok = Z(ctx_, set, c.id, c.value);
    ASSERT_FALSE(env_->ExceptionCheck()) << c.id;
    ASSERT_EQ(g_calls.size(), c.called ? 1u : 0u) << c.id;
    if (!c.called) {
      // Two different outcomes without a call: id 16 with a value that is no int array is refused,
      // while 5 and 12 have no row in the table and answer true.
      EXPECT_EQ(ok, c.id == 16 ? JNI_FALSE : JNI_TRUE) << c.id;
      continue;
    }
    EXPECT_TRUE(ok) << c.id;
    EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(c.id));
    // The size is in bytes, so the three attributes make 12.
    EXPECT_EQ(g_calls[0].size, static_cast<MInt32>(c.words.size() * 4)) << c.id;
    std::vector<MInt32> words(g_calls[0].value.size() / 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (!words.empty()) memcpy(words.data(), g_calls[0].value.data(), words.size() * 4);
    EXPECT_EQ(words, c.words) << c.id;
  }
  g_result = 5;
  EXPECT_FALSE(Z(ctx_, set, 1, Integer(1))) << "refused";
  // The real core: an empty configuration is refused; values read back through _getProperty.
  QVJNI_SetCoreCalls(nullptr);
  // The native hands an empty array on as null with size 0, so this false comes from the core.
  EXPECT_FALSE(Z(ctx_, set, 16, env_->NewIntArray(0)));
  jmethodID get = M("_getProperty", "(I)Ljava/lang/Object;");
  ASSERT_TRUE(Z(ctx_, set, 31, Integer(2)));
  ASSERT_TRUE(Z(ctx_, set, 32, Boolean(true)));
  jobject route = O(ctx_, get, 31);
  // The class of the box matters as well as its value: id 31 comes back as an Integer and id 32 as
  // a Boolean.
  ASSERT_TRUE(env_->IsInstanceOf(route, env_->FindClass("java/lang/Integer")));
  EXPECT_EQ(GetObjectValueInt(env_, route), 2);
  jobject match = O(ctx_, get, 32);
  ASSERT_TRUE(env_->IsInstanceOf(match, env_->FindClass("java/lang/Boolean")));
  EXPECT_EQ(GetObjectValueBoolen(env_, match), 1);
  // Ids without a row in the readable table give a null object and not a boxed 0.
  for (jint id : {12, 3, 5, 0, 40}) EXPECT_EQ(O(ctx_, get, id), nullptr) << id;
  Detach();
  // The same id answers true while there is an instance, so this shows that the instance is tested
  // first.
  EXPECT_FALSE(Z(ctx_, set, 5, Integer(1))) << "no instance";
  EXPECT_EQ(O(ctx_, get, 31), nullptr);
  Reattach();
}

TEST_F(Frame, FrameLimitLanguageAndReadBackRecords) {
  EXPECT_TRUE(Z(ctx_, M("_setFPSLimit", "(IZ)Z"), 30, JNI_TRUE));
  EXPECT_TRUE(Z(ctx_, M("_setCurrentLanguage", "(I)Z"), 17));
  // Both setters succeed with one call each, and the list keeps them in the order they were made.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(QVUI_PROP_FPS_LIMIT));
  // An array of two MInt32 has the layout of the native's two-word record, so the same size check
  // applies.
  const auto fps = Record<std::array<MInt32, 2>>(g_calls[0]);
  EXPECT_EQ(fps[0], 30);
  EXPECT_EQ(fps[1], 1);
  EXPECT_EQ(g_calls[1].id, static_cast<MDWord>(QVUI_PROP_LANGUAGE));
  EXPECT_EQ(Record<MInt32>(g_calls[1]), 17);

  // The read-back record: on, the two flags, the rectangle, the bitmap the handle names.
  MBITMAP target{};
  // Registering the address under the bitmap kind is what lets the native find it from
  // mNativeBitmap. The record needs no pixels, as the recorders don't touch any.
  const MInt32 h = QVJNI_HandleIntern(&target, kQvjniKindBitmap);
  jobject bitmap = NewJava(env_, "tarnwick/utils/MBitmap");
  SetIntField(env_, bitmap, "mNativeBitmap", h);
  jmethodID shot = M("_getScreenShotBitmap", "(Ltarnwick/utils/MBitmap;Ltarnwick/utils/MRect;ZZ)I");
  jmethodID snap = M("_getSnapshot", "(Ltarnwick/utils/MBitmap;Ltarnwick/utils/MRect;)I");
  g_calls.clear();
  // The two flags differ, so swapped arguments would be noticed, and so would a mixed-up corner of
  // the rectangle.
  EXPECT_EQ(I(ctx_, shot, bitmap, Rect(1, 2, 30, 40), JNI_FALSE, JNI_TRUE), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(QVUI_PROP_SCREENSHOT));
  const auto rec = Record<QVGL_ReadBackParam>(g_calls[0]);
  EXPECT_EQ(rec.on, 1);
  EXPECT_EQ(rec.swapRB, 0);
  EXPECT_EQ(rec.flip, 1);
  EXPECT_EQ(rec.pTarget, &target);
  ASSERT_TRUE(g_calls[0].hasRect);
  EXPECT_EQ(g_calls[0].rect.left, 1);
  EXPECT_EQ(g_calls[0].rect.bottom, 40);
  // Freeing the target turns the read-back off first.
  g_calls.clear();
  // The earlier successful call made this bitmap the remembered target. The instance is still
  // alive, so exactly one SetProp is expected.
  QVJNI_BitmapGoing(&target);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(Record<QVGL_ReadBackParam>(g_calls[0]).on, 0);
  EXPECT_EQ(Record<QVGL_ReadBackParam>(g_calls[0]).pTarget, nullptr);
  g_calls.clear();
  QVJNI_BitmapGoing(&target);
  EXPECT_TRUE(g_calls.empty()) << "only once";

  g_calls.clear();
  // The bitmap is still registered at this point: turning off the read-back does not release its
  // handle.
  EXPECT_EQ(I(ctx_, snap, bitmap, Rect(0, 0, 8, 8)), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].p1, reinterpret_cast<intptr_t>(&target));
  EXPECT_EQ(g_calls[0].rect.right, 8);
  // A null bitmap or one whose handle names nothing is 2, and nothing is called.
  QVJNI_HandleRelease(&target);
  // The Java object keeps its old number after the release, so the calls below also cover a handle
  // that has gone stale.
  g_calls.clear();
  EXPECT_EQ(I(ctx_, shot, nullptr, Rect(0, 0, 8, 8), JNI_TRUE, JNI_TRUE), 2);
  EXPECT_EQ(I(ctx_, shot, bitmap, Rect(0, 0, 8, 8), JNI_TRUE, JNI_TRUE), 2);
  EXPECT_EQ(I(ctx_, snap, nullptr, Rect(0, 0, 8, 8)), 2);
  EXPECT_EQ(I(ctx_, snap, bitmap, nullptr), 2);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Frame, HitTestsWriteIntoTheWrappersOwnBoxes) {
  // The native takes two Integer boxes to write into, while the public method on the next line
  // takes an int array and supplies the boxes itself.
  jmethodID hit = M("_hitTest", "(IILjava/lang/Integer;Ljava/lang/Integer;)I");
  jmethodID wrapper = M("hitTest", "(II[I)I");
  jintArray out = env_->NewIntArray(2);
  jint got[2];
  // Something hit: the widget's handle and the element.
  EXPECT_EQ(I(ctx_, wrapper, 5, 6, out), 0);
  env_->GetIntArrayRegion(out, 0, 2, got);
  // HandleFind only looks up, so a match proves that the native had already entered the widget in
  // the table.
  EXPECT_EQ(got[0], QVJNI_HandleFind(&g_result, kQvjniKindWidget));
  EXPECT_NE(got[0], 0);
  EXPECT_EQ(got[1], 9);
  // The native's lookup left a handle for this address, and the test gives it back.
  QVJNI_HandleRelease(&g_result);
  // An empty area: 0 and 0 in boxes of the caller's own (the wrapper's), and the JVM's cached
  // boxes keep their values.
  jclass ic = env_->FindClass("java/lang/Integer");
  jmethodID box = env_->GetMethodID(ic, "<init>", "(I)V");
  // Made with the constructor, so they are objects of their own and not cached ones. Starting at 1
  // shows that the 0 was really written.
  jobject w = env_->NewObject(ic, box, 1), e = env_->NewObject(ic, box, 1);
  Checked(env_);
  EXPECT_EQ(I(ctx_, hit, -1, 6, w, e), 0);
  EXPECT_EQ(GetObjectValueInt(env_, w), 0);
  EXPECT_EQ(GetObjectValueInt(env_, e), 0);
  // With an error the recorder leaves the element record alone, so the array has to hold 0 and 0
  // while the code 12 still comes through.
  g_result = 12;
  EXPECT_EQ(I(ctx_, M("getHitTest", "([I)I"), out), 12);
  env_->GetIntArrayRegion(out, 0, 2, got);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 0);
  // If a native had written into a shared box, the Integer for 0 or 1 would now hold another
  // value.
  EXPECT_EQ(GetObjectValueInt(env_, Integer(0)), 0);
  EXPECT_EQ(GetObjectValueInt(env_, Integer(1)), 1);
  g_result = 0;
  EXPECT_EQ(I(ctx_, M("getHitTest", "([I)I"), out), 0);
  env_->GetIntArrayRegion(out, 0, 2, got);
  EXPECT_EQ(got[0], QVJNI_HandleFind(&g_calls, kQvjniKindWidget));
  EXPECT_EQ(got[1], 77);
  QVJNI_HandleRelease(&g_calls);
  Detach();
  // Cleared after the earlier calls, so the empty list below shows that neither native got as far
  // as the core.
  g_calls.clear();
  EXPECT_EQ(I(ctx_, wrapper, 5, 6, out), 2);
  EXPECT_EQ(I(ctx_, M("getHitTest", "([I)I"), out), 2);
  EXPECT_TRUE(g_calls.empty());
  Reattach();
}

TEST_F(Frame, WithoutAnInstanceTheCoreAnswersOrNothingIsCalled) {
  // Natives that pass a null instance on need the real core here, since a recorder would answer
  // success.
  QVJNI_SetCoreCalls(nullptr);
  Detach();
  EXPECT_EQ(CallInt(env_, ctx_, "_doStep"), 2);
  EXPECT_EQ(CallInt(env_, ctx_, "_doCalculate"), 2);
  // The natives turn the core's error into 0 here, where the two calls above return it as it is.
  EXPECT_EQ(CallInt(env_, ctx_, "_getFrameRate"), 0);
  EXPECT_EQ(CallInt(env_, ctx_, "_getCurrentLanguage"), 0);
  // The path is valid text, so the 2 can only be about the instance.
  EXPECT_EQ(I(ctx_, M("_registerUIFolder", "(Ljava/lang/String;)I"), env_->NewStringUTF("/tmp")),
            2);
  EXPECT_FALSE(Z(ctx_, M("_setCurrentLanguage", "(I)Z"), 3));
  EXPECT_FALSE(Z(ctx_, M("_setFPSLimit", "(IZ)Z"), 30, JNI_FALSE));
  // These three return nothing, so the check is just that they come back without an instance.
  V(ctx_, M("_suspend", "(Z)V"), JNI_TRUE);
  CallVoid(env_, ctx_, "_recoveropenGL");
  CallVoid(env_, ctx_, "_refreshUI");
  // From here on the instance is needed again, both by the checks below and by the teardown.
  Reattach();
  // With one: a null path is 2; the language reads back; before a display there is nothing to
  // calculate.
  EXPECT_EQ(I(ctx_, M("_registerUIFolder", "(Ljava/lang/String;)I"), nullptr), 2);
  EXPECT_TRUE(Z(ctx_, M("_setCurrentLanguage", "(I)Z"), 17));
  EXPECT_EQ(CallInt(env_, ctx_, "_getCurrentLanguage"), 17);
  EXPECT_EQ(CallInt(env_, ctx_, "_doCalculate"), 5);
}

// The MSurface natives, on the host's window surfaces.
TEST_F(Frame, SurfacesBindOnlyWithAWindow) {
  jclass sc = env_->FindClass("tarnwick/glintkit/MSurface");
  jobject ms =
      env_->NewObject(sc, env_->GetMethodID(sc, "<init>", "(Ltarnwick/glintkit/MContext;)V"), ctx_);
  Checked(env_);
  // Both binding natives share this signature, so one string serves for two lookups.
  const char *bindSig =
      "(ILtarnwick/glintkit/MComDef$GUID;ILtarnwick/utils/MRect;Ljava/lang/Object;ILtarnwick/"
      "utils/MBitmap;)I";
  jmethodID v2 = env_->GetMethodID(sc, "_bindSurfaceOpenGLv2", bindSig);
  jmethodID v1 = env_->GetMethodID(sc, "_bindSurfaceOpenGLv1", bindSig);
  // The surface natives take the handle as an argument and don't read it from the context, so
  // Detach would not affect them.
  const jint h = IntField(env_, ctx_, "mHandle");
  jobject window = Surface(16, 8);
  MHandle native = QVJNI_WindowOfSurface(env_, window);
  ASSERT_NE(native, nullptr);
#if QVUI_HOST_STANDINS
  EXPECT_EQ(native, QVJNI_SurfaceWindow(env_, window));
#endif
  // The display type is the one difference expected between the two versions: 2 for v2 and 0 for
  // v1.
  const struct {
    jmethodID m;
    MInt32 type;
  } binds[] = {{v2, 2}, {v1, 0}};
  for (const auto &b : binds) {
    g_calls.clear();
    EXPECT_EQ(I(ms, b.m, h, Guid(1, 2, 3, 4), 0, Rect(0, 0, 16, 8), window, 0, nullptr), 0);
    ASSERT_EQ(g_calls.size(), 1u);
    const Call &c = g_calls[0];
    EXPECT_EQ(c.app, app_);
    EXPECT_EQ(c.displayType, b.type);
    EXPECT_EQ(c.window, native);
    EXPECT_EQ(c.p1, 0);
    ASSERT_TRUE(c.hasUid && c.hasRect);
    EXPECT_EQ(c.uid.dwUID[0], 1u);
    EXPECT_EQ(c.uid.dwUID[3], 4u);
    EXPECT_EQ(c.rect.right, 16);
    EXPECT_EQ(c.rect.bottom, 8);
  }
  // No window, another object, no instance: 2 and nothing is bound.
  jobject released = Surface(8, 8);
  // The Java object stays a Surface after this but has no window any more, which is a different
  // case from null.
  CallVoid(env_, released, "release");
  // The first three lack a usable window and the last two a live instance: 0 and -1 name nothing
  // in the handle table.
  const struct {
    jint handle;
    jobject surface;
  } refused[] = {{h, nullptr}, {h, released}, {h, Rect(0, 0, 1, 1)}, {0, window}, {-1, window}};
  for (const auto &r : refused) {
    g_calls.clear();
    EXPECT_EQ(I(ms, v2, r.handle, Guid(1, 2, 3, 4), 0, Rect(0, 0, 16, 8), r.surface, 0, nullptr),
              2);
    EXPECT_TRUE(g_calls.empty());
  }
  // The other natives' records.
  g_calls.clear();
  // Just two words travel, 3 and 0x00FF00. The last argument, 99, appears nowhere in the record.
  EXPECT_EQ(I(ms, env_->GetMethodID(sc, "_setGLCleanState", "(IIII)I"), h, 3, 0x00FF00, 99), 0);
  EXPECT_EQ(I(ms, env_->GetMethodID(sc, "_reset", "(ILjava/lang/Object;)I"), h, window), 0);
  // Answers 0 like the reset before it but adds no call, which is why three calls are counted
  // after four natives.
  EXPECT_EQ(I(ms, env_->GetMethodID(sc, "_reset", "(ILjava/lang/Object;)I"), h, released), 0);
  EXPECT_EQ(I(ms, env_->GetMethodID(sc, "_changeScreen", "(ILtarnwick/utils/MRect;FF)I"), h,
              Rect(0, 0, 480, 800), 1.5f, 0.5f),
            0);
  ASSERT_EQ(g_calls.size(), 3u) << "a reset without a window does nothing";
  EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(QVUI_PROP_CLEAN_STATE));
  const auto clean = Record<std::array<MInt32, 2>>(g_calls[0]);
  EXPECT_EQ(clean[0], 3);
  EXPECT_EQ(clean[1], 0x00FF00);
  EXPECT_EQ(g_calls[1].id, static_cast<MDWord>(QVUI_PROP_REINIT_EGL));
  const auto egl = Record<QVUI_ReInitEGL>(g_calls[1]);
  EXPECT_EQ(egl.hNativeWindow, native);
  EXPECT_EQ(egl.hDeviceContext, nullptr);
  EXPECT_EQ(egl.lFlag, 1);
  EXPECT_EQ(g_calls[2].id, static_cast<MDWord>(QVUI_PROP_CHANGE_SCREEN));
  const auto screen = Record<QVUI_ChangeScreen>(g_calls[2]);
  EXPECT_EQ(screen.viewport.bottom, 800);
  // 1.5 and 0.5 are exact in binary, so comparing the floats for equality is sound.
  EXPECT_EQ(screen.fRatioX, 1.5f);
  EXPECT_EQ(screen.fRatioY, 0.5f);
  // Resume hands over the window first; without one it does nothing.
  g_calls.clear();
  jmethodID resume = M("_resume", "(Ljava/lang/Object;)I");
  // A failing property must end the call with its own code. Resume itself is not in the table, so
  // the 5 can only come from the recorder.
  g_result = 5;
  EXPECT_EQ(I(ctx_, resume, window), 5) << "the property's result";
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(QVUI_PROP_NATIVE_WINDOW));
  // The record is the window handle itself, with the size of a pointer.
  EXPECT_EQ(Record<MHandle>(g_calls[0]), native);
  g_calls.clear();
  EXPECT_EQ(I(ctx_, resume, released), 0);
  EXPECT_TRUE(g_calls.empty());
  // The real core: a binding without a window is refused.
  QVJNI_SetCoreCalls(nullptr);
  EXPECT_EQ(I(ms, env_->GetMethodID(sc, "_bindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)I"), h,
              Guid(1, 2, 3, 4), 0),
            2);
  // A null GUID must be accepted without leaving an exception, which the check below would report.
  V(ms, env_->GetMethodID(sc, "_unbindSurface", "(ILtarnwick/glintkit/MComDef$GUID;I)V"), h,
    nullptr, 0);
  Checked(env_);
  // Released at the end, because the calls above still used this window.
  CallVoid(env_, window, "release");
}

}  // namespace
