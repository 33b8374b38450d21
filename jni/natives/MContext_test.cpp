/*
 * The tests drive the context natives from a thread of a real virtual machine: fake Java services
 * and listeners go into fields of a Java context object, the callbacks are called directly as C++
 * functions, and results are read back from buffers, records or Java fields. The fixture runs one
 * create and destroy before each test body, because the callbacks use the machine kept by the
 * first create. Its teardown then compares the live handle and global reference counts with those
 * taken before the context existed, so a test that leaks fails at its end.
 */
#include "jni/natives/MContext.h"

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "jni/natives/comdef.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"

namespace {

constexpr const char *kServiceSig = "Ltarnwick/glintkit/MContext$ISystemService;";

// The tests share one context and one fake service per test; the service stays unconnected until a
// test calls UseService.
class Context : public JvmTest {
 protected:
  jobject ctx_ = nullptr;
  jobject service_ = nullptr;
  // Counts taken before any Java object of the test exists; TearDown and the allocation test
  // compare against them.
  MInt32 handles_ = 0, refs_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    // A fatal failure in the base SetUp leaves that function but not this one, so it has to be
    // asked for before env_ is used.
    if (HasFatalFailure()) return;
    handles_ = QVJNI_HandleLiveCount();
    refs_ = QVJNI_GlobalRefCount();
    ctx_ = NewJava(env_, "tarnwick/glintkit/MContext");
    service_ = NewJava(env_, "qvui/test/FakeService");
    ASSERT_TRUE(ctx_ && service_);
    // The first create keeps the virtual machine for the callbacks.
    ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
    // The body starts without an instance; a test that needs one calls _create itself.
    CallVoid(env_, ctx_, "_destroy");
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when these pointers can still be null.
    // The destroy has to come before the counts are compared, or an instance left by the test
    // would count as a leak.
    if (env_ != nullptr && ctx_ != nullptr) CallVoid(env_, ctx_, "_destroy");
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs_);
    JvmTest::TearDown();
  }
  void UseService() { SetField(env_, ctx_, "mSystemService", kServiceSig, service_); }
  // A null pointer stores a null Java string, which is a different case from an empty one.
  // NewString takes a count of UTF-16 units, so the length is given explicitly.
  void ServiceText(const std::u16string *text) {
    jstring s = text ? env_->NewString(reinterpret_cast<const jchar *>(text->data()),
                                       static_cast<jsize>(text->size()))
                     : nullptr;
    SetField(env_, service_, "text", "Ljava/lang/String;", s);
  }
  void ServiceThrows(bool on) {
    jclass c = env_->GetObjectClass(service_);
    env_->SetBooleanField(service_, env_->GetFieldID(c, "throwing", "Z"),
                          on ? JNI_TRUE : JNI_FALSE);
  }
};

// Results hold at most 259 units and a terminator, even when the buffer has room for 1024; a
// smaller buffer lowers the limit to its length less one.
TEST_F(Context, StringsArriveCutToTheBufferAndTerminated) {
  UseService();
  std::u16string longText(300, u'x');
  // The letters cycle, so a shifted copy would differ from the expected text: unit 258, the last
  // one kept, is 'Y' (258 % 26 = 24).
  for (int i = 0; i < 300; ++i) longText[i] = static_cast<char16_t>(u'A' + i % 26);
  const std::u16string special = u"a\u0000b\U0001F600c";
  std::u16string pairAtCut(258, u'y');
  pairAtCut += u"\U0001F600z";  // the pair takes units 258 and 259: it does not fit whole
  struct Case {
    const char *name;
    const std::u16string *text;
    MInt32 length;
    std::u16string want;
  } cases[] = {
      {"300 characters", &longText, 1024, longText.substr(0, 259)},
      {"short buffer", &longText, 10, longText.substr(0, 9)},
      {"one unit", &longText, 1, u""},
      {"NUL and a pair survive", &special, 64, special},
      {"no pair split", &pairAtCut, 1024, pairAtCut.substr(0, 258)},
  };
  for (const Case &c : cases) {
    ServiceText(c.text);
    // The buffer is larger than the biggest length passed, and its filler makes a write past the
    // terminator visible.
    std::vector<MWChar> buf(1100, 0xEEEE);
    ASSERT_EQ(s_LoadString(ctx_, 77, buf.data(), c.length), 0) << c.name;
    EXPECT_EQ(IntField(env_, service_, "lastId"), 77);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf.data()), c.want.size()), c.want)
        << c.name;
    // With length 10 the text takes units 0 to 8, the terminator unit 9, and unit 10 must still
    // hold the filler.
    EXPECT_EQ(buf[c.want.size()], 0) << c.name << ": terminated";
    EXPECT_EQ(buf[c.want.size() + 1], 0xEEEE) << c.name << ": nothing written past it";
  }
}

// Result 3 stands for no text to be had, from a missing service up to a missing environment;
// result 2 stands for an unusable buffer argument. One buffer serves the whole test, so a write by
// a failing call shows up at the checks of its first unit.
TEST_F(Context, StringsFallBackWithoutServiceStringOrEnvironment) {
  std::vector<MWChar> buf(300, 0xEEEE);
  EXPECT_EQ(s_LoadString(ctx_, 1, buf.data(), 300), 3) << "no service";
  UseService();
  ServiceText(nullptr);
  EXPECT_EQ(s_LoadString(ctx_, 1, buf.data(), 300), 3) << "null string";
  const std::u16string text = u"hello";
  ServiceText(&text);
  ServiceThrows(true);
  EXPECT_EQ(s_LoadString(ctx_, 1, buf.data(), 300), 3) << "throwing service";
  // The callback has to clear the service's exception itself: with one pending, most further JNI
  // calls are not allowed.
  EXPECT_FALSE(env_->ExceptionCheck());
  ServiceThrows(false);
  EXPECT_EQ(buf[0], 0xEEEE) << "nothing written on failure";
  // The service can deliver "hello" again here, so the 2 comes from the null buffer and the zero
  // length alone.
  EXPECT_EQ(s_LoadString(ctx_, 1, nullptr, 300), 2);
  EXPECT_EQ(s_LoadString(ctx_, 1, buf.data(), 0), 2);
  EXPECT_EQ(s_LoadString(nullptr, 1, buf.data(), 300), 3);
  // A thread the runtime does not know has no environment.
  MInt32 res = -1;
  // A local reference is valid only in the thread that got it, so the other thread needs a global
  // one. The join comes before the deletion and before res is read.
  jobject global = env_->NewGlobalRef(ctx_);
  std::thread([&] { res = s_LoadString(global, 1, buf.data(), 300); }).join();
  env_->DeleteGlobalRef(global);
  EXPECT_EQ(res, 3);
  EXPECT_EQ(buf[0], 0xEEEE);
}

// The record is copied, not the pixels: the byte comparison includes the plane pointer, so both
// records refer to the same 16 bytes.
TEST_F(Context, BitmapsAreCopiedIntoTheCallersRecord) {
  UseService();
  MByte pixels[16] = {};
  MBITMAP source{};
  source.colorId = QVCOLOR_GRAY8;
  source.width = 4;
  source.height = 4;
  source.pitch[0] = 4;
  source.plane[0] = pixels;
  // The Java bitmap carries this number instead of a pointer. After the release below it still
  // holds the number, which then resolves to nothing.
  const MInt32 h = QVJNI_HandleIntern(&source, kQvjniKindBitmap);
  jobject bitmap = NewJava(env_, "tarnwick/utils/MBitmap");
  SetIntField(env_, bitmap, "mNativeBitmap", h);
  SetField(env_, service_, "bitmap", "Ltarnwick/utils/MBitmap;", bitmap);
  MBITMAP out{};
  EXPECT_EQ(s_LoadBitmap(ctx_, 5, &out), 0);
  EXPECT_EQ(memcmp(&out, &source, sizeof(out)), 0);
  QVJNI_HandleRelease(&source);
  // A handle that names nothing live is refused and the record stays as it was.
  MBITMAP untouched{};
  EXPECT_EQ(s_LoadBitmap(ctx_, 5, &untouched), 2);
  EXPECT_EQ(untouched.plane[0], nullptr);
  SetField(env_, service_, "bitmap", "Ltarnwick/utils/MBitmap;", nullptr);
  EXPECT_EQ(s_LoadBitmap(ctx_, 5, &untouched), 3);
  ServiceThrows(true);
  EXPECT_EQ(s_LoadBitmap(ctx_, 5, &untouched), 3);
  EXPECT_FALSE(env_->ExceptionCheck());
  // The service still throws, which alone would give 3; the 2 shows that a null record takes
  // precedence.
  EXPECT_EQ(s_LoadBitmap(ctx_, 5, nullptr), 2);
}

// The listener is called when both the buffer and the listener are set; in the other three
// combinations the call still returns 0. The last case leaves both in place, and the checks after
// the loop depend on that.
TEST_F(Context, LogLinesReachTheListenerByteByByte) {
  jobject log = NewJava(env_, "qvui/test/LogCollector");
  jobject buffer = NewJava(env_, "java/lang/StringBuffer");
  std::string line = "log:";
  for (int b = 0x80; b <= 0xFF; ++b) line += static_cast<char>(b);
  struct Case {
    bool buffer, listener;
    int calls;
  } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 1}};
  for (const Case &c : cases) {
    SetField(env_, ctx_, "logBuffer", "Ljava/lang/StringBuffer;", c.buffer ? buffer : nullptr);
    SetField(env_, ctx_, "mOnPrintListener", "Ltarnwick/glintkit/MContext$OnPrintListener;",
             c.listener ? log : nullptr);
    SetIntField(env_, log, "count", 0);
    EXPECT_EQ(UIAppLog(ctx_, line.c_str()), 0);
    EXPECT_EQ(IntField(env_, log, "count"), c.calls);
  }
  jstring last = static_cast<jstring>(ObjectField(env_, log, "last", "Ljava/lang/String;"));
  const jchar *chars = env_->GetStringChars(last, nullptr);
  // One character per byte: 4 for "log:" and 128 for 0x80 to 0xFF make 132. Decoding the bytes as
  // UTF-8 would give other characters.
  ASSERT_EQ(env_->GetStringLength(last), static_cast<jsize>(line.size()));
  for (size_t i = 0; i < line.size(); ++i)
    EXPECT_EQ(chars[i], static_cast<jchar>(static_cast<unsigned char>(line[i]))) << i;
  env_->ReleaseStringChars(last, chars);
  // A shorter line after a longer one leaves nothing of the old one.
  EXPECT_EQ(UIAppLog(ctx_, "ok"), 0);
  last = static_cast<jstring>(ObjectField(env_, log, "last", "Ljava/lang/String;"));
  EXPECT_EQ(JavaString(env_, last), "ok");
  EXPECT_EQ(UIAppLog(ctx_, nullptr), 0);
}

// The listener sits in a static field of another class, not in the context, so it outlives ctx_
// and has to be set back to null at the end.
TEST_F(Context, ThePaintNotificationCallsTheShadingListener) {
  jclass sl = env_->FindClass("tarnwick/glintkit/MShadingLanguage");
  jfieldID field = env_->GetStaticFieldID(sl, "onGLSLListener",
                                          "Ltarnwick/glintkit/MShadingLanguage$OnGLSLListener;");
  jobject counter = NewJava(env_, "qvui/test/GlslCounter");
  EXPECT_EQ(s_MsgProc(ctx_, 0xB007, 0, 0), 0) << "no listener";
  env_->SetStaticObjectField(sl, field, counter);
  // Neither of these two messages may reach the listener; the count stays 0 until 0xB007 is sent
  // with a listener set.
  EXPECT_EQ(s_MsgProc(ctx_, 0xB006, 0, 0), 0);
  EXPECT_EQ(s_MsgProc(ctx_, 0xA001, 1, 2), 0);
  EXPECT_EQ(IntField(env_, counter, "count"), 0);
  EXPECT_EQ(s_MsgProc(ctx_, 0xB007, 0, 0), 0);
  EXPECT_EQ(IntField(env_, counter, "count"), 1);
  jclass cc = env_->GetObjectClass(counter);
  env_->SetBooleanField(counter, env_->GetFieldID(cc, "throwing", "Z"), JNI_TRUE);
  // The throwing listener is still counted, the message still returns 0, and no exception stays
  // pending.
  EXPECT_EQ(s_MsgProc(ctx_, 0xB007, 0, 0), 0);
  EXPECT_FALSE(env_->ExceptionCheck());
  EXPECT_EQ(IntField(env_, counter, "count"), 2);
  env_->SetStaticObjectField(sl, field, nullptr);
}

TEST_F(Context, InitParameterCarriesTheCallbacks) {
  QVUI_AppInitParam p;
  // The filler makes the two null checks meaningful: a pointer that was left unwritten would not
  // read as null.
  memset(&p, 0xA5, sizeof(p));
  Init_APP_INITPARAM(&p);
  EXPECT_EQ(p.hUserData, nullptr);
  EXPECT_EQ(p.fnMsgProc, s_MsgProc);
  EXPECT_EQ(p.fnLoadString, s_LoadString);
  EXPECT_EQ(p.fnLoadBitmap, s_LoadBitmap);
  EXPECT_NE(p.fnDrawText, nullptr);
  EXPECT_NE(p.fnMeasureText, nullptr);
  EXPECT_EQ(p.pSyncProcs, nullptr);
  Init_APP_INITPARAM(nullptr);
}

// The instance's log flag (property 4).
MInt32 LogFlag(MHandle app) {
  MInt32 flag = 0;
  EXPECT_EQ(QVUI_GetProp(app, QVUI_PROP_LOG_FLAG, &flag, sizeof(flag)), 0u);
  return flag;
}

// A second create keeps the handle but puts the log flag back from 7 to 4096, and a single destroy
// undoes both creates.
TEST_F(Context, CreateSetsTheLogFlagAndKeepsALiveInstance) {
  ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
  const jint handle = IntField(env_, ctx_, "mHandle");
  MHandle app = QVJNI_HandleObject<MVoid>(handle, kQvjniKindInstance);
  ASSERT_NE(app, nullptr);
  // The manager carries the three decoder components.
  MHandle cm = QVJNI_HandleObject<MVoid>(IntField(env_, ctx_, "hQvcm"), kQvjniKindComponents);
  ASSERT_NE(cm, nullptr);
  const struct {
    MDWord classId, subType;
  } decoders[] = {{0x81001001u, 1}, {0x81001202u, 2}, {0x81001004u, 4}};
  for (const auto &d : decoders) {
    QVCMComponentInfo info{};
    ASSERT_EQ(QVCM_GetComponentInfo(cm, d.classId, &info), 0u) << std::hex << d.classId;
    EXPECT_EQ(info.dwMainType, 0x1000000u);
    EXPECT_EQ(info.dwSubType, d.subType);
    EXPECT_EQ(info.dwPriority, 3u);
  }
  EXPECT_EQ(LogFlag(app), 4096);
  jclass c = env_->GetObjectClass(ctx_);
  env_->CallVoidMethod(ctx_, env_->GetMethodID(c, "_setLogSwitch", "(I)V"), 7);
  Checked(env_);
  EXPECT_EQ(LogFlag(app), 7);
  ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
  EXPECT_EQ(IntField(env_, ctx_, "mHandle"), handle);
  EXPECT_EQ(LogFlag(app), 4096);
  CallVoid(env_, ctx_, "_destroy");
  EXPECT_EQ(IntField(env_, ctx_, "mHandle"), 0);
  EXPECT_EQ(IntField(env_, ctx_, "hQvcm"), 0);
  EXPECT_EQ(QVUI_GetApp(), nullptr);
  // A forged handle is never dereferenced: destroy clears it, create makes a new instance.
  SetIntField(env_, ctx_, "mHandle", handle);
  SetIntField(env_, ctx_, "hQvcm", 0x12345);
  CallVoid(env_, ctx_, "_destroy");
  EXPECT_EQ(IntField(env_, ctx_, "mHandle"), 0);
  SetIntField(env_, ctx_, "mHandle", handle);
  ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
  // The new instance gets another number, so the stale one is not taken up again. TearDown
  // destroys this instance.
  EXPECT_NE(IntField(env_, ctx_, "mHandle"), handle);
}

// Each allocation of _create fails in turn: the result is 5 and nothing stays behind.
TEST_F(Context, EveryFailedAllocationOfCreateLeavesNothing) {
  int failures = 0, carriedOn = 0;
  // Round n makes the n-th allocation fail. If create needed 40 allocations, round 41 would count
  // 40, expect success and end the loop; 10000 is just an upper bound.
  for (MInt32 n = 1; n < 10000; ++n) {
    QvTestFailAllocation(n);
    const jint res = CallInt(env_, ctx_, "_create");
    // The count belongs to the armed round, so it is read before the hook is set back to 0.
    const MInt32 made = QvTestAllocationCount();
    QvTestFailAllocation(0);
    if (made < n) {  // the n-th allocation never came: creation is past its last one
      EXPECT_EQ(res, 0);
      break;
    }
    if (res == 0) {  // a lower layer that went on without the failed block
      ++carriedOn;
      // The next round has to start without an instance, or create would keep this one and skip
      // the allocations under test.
      CallVoid(env_, ctx_, "_destroy");
      continue;
    }
    ++failures;
    EXPECT_EQ(res, 5) << "allocation " << n;
    EXPECT_EQ(IntField(env_, ctx_, "mHandle"), 0) << n;
    EXPECT_EQ(IntField(env_, ctx_, "hQvcm"), 0) << n;
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_) << n;
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs_) << n;
    EXPECT_EQ(QVUI_GetApp(), nullptr) << n;
  }
  // Without one real failure the checks in the loop would have proved nothing.
  EXPECT_GT(failures, 0);
  RecordProperty("failed_creates", failures);
  RecordProperty("creates_that_carried_on", carriedOn);
  // The round that ended the loop left a live instance.
  CallVoid(env_, ctx_, "_destroy");
}

}  // namespace
