/*
 * Runs the bitmap, string and font natives inside a JVM and checks what they ask of the core. The
 * fixture copies the real core-call table and replaces four entries with recorders, which append
 * to one shared log and answer from file-level variables that a test sets beforehand. A call
 * therefore goes from Java through the native to a recorder, and the test compares the log to
 * prove the order and number of core calls. Live handles are counted before and after each test,
 * so a record left behind makes the test fail. The font test calls the two converters directly and
 * needs no recorder.
 */
#include <string.h>

#include <string>
#include <vector>

#include "engine/gl/qvgl.h"
#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/natives/mfont.h"
#include "jni/qvjni_handle.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"
#include "qvui/qvui.h"

namespace {

// What the resource natives asked of the core, in order.
std::vector<std::string> g_log;
// The colour ID found in the bitmap record when the core was asked to create it; the native must
// fill it in before the call.
MDWord g_colorAsked = 0;
// Any value but 0 makes the create call fail before it allocates pixels.
MRESULT g_createResult = 0;
// The units the string call hands out; used only while g_textResult is 0.
std::u16string g_text;
MRESULT g_textResult = 0;

// Logs the ID and the third UID word, which is where the mData3 set by Guid() arrives, so a normal
// load reads "create 12 uid 33". An allocation failure gives 4, which lets the failing-allocation
// loop reach this step too.
MRESULT RecCreateBitmap(MHandle, const QVUI_UID *uid, MDWord id, MBITMAP *bmp) {
  g_log.push_back("create " + std::to_string(id) +
                  (uid ? " uid " + std::to_string(uid->dwUID[2]) : ""));
  // Noted before the failure exit, so the colour asked for is known for failed calls as well.
  g_colorAsked = bmp->colorId;
  if (g_createResult != 0) return g_createResult;
  bmp->width = bmp->height = 2;
  // The pitch is fixed at 8 bytes, two pixels of the widest colour used here (4 bytes each); two
  // rows make the 16 bytes allocated below.
  bmp->pitch[0] = 8;
  bmp->plane[0] = static_cast<MByte *>(MMemAlloc(nullptr, 16));
  return bmp->plane[0] ? 0 : 4;
}

// Frees the pixels with the counterpart of the allocator used in RecCreateBitmap, then zeroes the
// record so that it no longer points at them.
MRESULT RecDestroyBitmap(MHandle, MBITMAP *bmp) {
  g_log.push_back("destroy");
  MMemFree(nullptr, bmp->plane[0]);
  memset(bmp, 0, sizeof(*bmp));
  return 0;
}

MRESULT RecSetProp(MHandle, MDWord id, MVoid *value, MInt32 size) {
  QVGL_ReadBackParam rec{};
  // Only a screenshot property of exactly the record's size is decoded. Anything else leaves rec
  // zeroed and is logged as "on 0".
  if (id == QVUI_PROP_SCREENSHOT && size == (MInt32)sizeof(rec)) memcpy(&rec, value, sizeof(rec));
  g_log.push_back("prop " + std::to_string(id) + " on " + std::to_string(rec.on));
  return 0;
}

MRESULT RecLoadString(MHandle, const QVUI_UID *, MDWord id, MWChar *buffer, MInt32 capacity) {
  g_log.push_back("string " + std::to_string(id) + " of " + std::to_string(capacity));
  if (g_textResult != 0) return g_textResult;
  // Copies no more than the buffer holds. With 256 units of text and a capacity of 256, no room is
  // left for a terminator and none is written, which is the case the native must bound by itself.
  const size_t n = g_text.size() < (size_t)capacity ? g_text.size() : (size_t)capacity;
  memcpy(buffer, g_text.data(), n * 2);
  if (n < (size_t)capacity) buffer[n] = 0;
  return 0;
}

// Gives each test a live context, the recording table and the Java classes of the bitmap and
// string natives. The helpers below check for a Java exception after the native returns, so a test
// sees only the plain result.
class Resources : public JvmTest {
 protected:
  // Installed by address, so it is a member and lasts until TearDown has taken it out of use.
  QVJNI_CoreCalls calls_{};
  jobject ctx_ = nullptr;
  jint app_ = 0;
  // The number of live handles before the context existed; TearDown expects to find the same
  // number again.
  MInt32 handles_ = 0;
  jclass images_ = nullptr, strings_ = nullptr;
  jmethodID load_ = nullptr, unload_ = nullptr, string_ = nullptr;

  void SetUp() override {
    JvmTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    handles_ = QVJNI_HandleLiveCount();
    ctx_ = NewJava(env_, "tarnwick/glintkit/MContext");
    ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
    app_ = IntField(env_, ctx_, "mHandle");
    // Starting from the real table keeps every entry that is not replaced below working, which the
    // context still depends on.
    calls_ = *QVJNI_RealCoreCalls();
    calls_.CreateBitmap = RecCreateBitmap;
    calls_.DestroyBitmap = RecDestroyBitmap;
    calls_.SetProp = RecSetProp;
    calls_.LoadString = RecLoadString;
    QVJNI_SetCoreCalls(&calls_);
    // The log and the result variables are globals and would otherwise carry over from the
    // previous test.
    g_log.clear();
    g_createResult = 0;
    g_textResult = 0;
    images_ = env_->FindClass("tarnwick/glintkit/resource/MImageRes");
    load_ = env_->GetStaticMethodID(images_, "_loadBitmapResource",
                                    "(ILtarnwick/glintkit/MComDef$GUID;II)I");
    unload_ =
        env_->GetStaticMethodID(images_, "_unloadBitmapResource", "(ILtarnwick/utils/MBitmap;)I");
    strings_ = env_->FindClass("tarnwick/glintkit/resource/MStringRes");
    // Unlike the two bitmap natives this is an instance method, so String() has to build an object
    // first.
    string_ = env_->GetMethodID(strings_, "_loadStringResource",
                                "(ILtarnwick/glintkit/MComDef$GUID;I)Ljava/lang/String;");
    Checked(env_);
  }
  void TearDown() override {
    // The recorders are taken out before the context is destroyed, so its teardown does not run
    // through them.
    QVJNI_SetCoreCalls(nullptr);
    if (ctx_ != nullptr) CallVoid(env_, ctx_, "_destroy");
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // Only mData3 is set; its 33 is what the log shows as "uid 33".
  jobject Guid() {
    jobject g = NewJava(env_, "tarnwick/glintkit/MComDef$GUID");
    SetIntField(env_, g, "mData3", 33);
    return g;
  }
  // Returns the handle of the new bitmap record, or 0 when the load failed.
  jint Load(jint app, jint id, jint type) {
    const jint h = env_->CallStaticIntMethod(images_, load_, app, Guid(), id, type);
    Checked(env_);
    return h;
  }
  jint Unload(jint app, jobject bitmap) {
    const jint r = env_->CallStaticIntMethod(images_, unload_, app, bitmap);
    Checked(env_);
    return r;
  }
  // Wraps a handle in a new Java bitmap. Several wrappers may hold the same handle, and the tests
  // use this to retry an unload that was refused.
  jobject Bitmap(jint handle) {
    jobject b = NewJava(env_, "tarnwick/utils/MBitmap");
    SetIntField(env_, b, "mNativeBitmap", handle);
    return b;
  }
  // An object of a class whose only constructor takes the context.
  jobject WithContext(jclass cls) {
    jobject o = env_->NewObject(
        cls, env_->GetMethodID(cls, "<init>", "(Ltarnwick/glintkit/MContext;)V"), ctx_);
    Checked(env_);
    return o;
  }
  // Null means the native refused the instance; a failed core call gives an empty string instead.
  jstring String(jint app, jint id) {
    jobject s = WithContext(strings_);
    jstring r = static_cast<jstring>(env_->CallObjectMethod(s, string_, app, Guid(), id));
    Checked(env_);
    return r;
  }
};

// Types 2, 3 and 4 have colours of their own; 7, 0 and -1 all end in RGB565, so an unknown type
// still loads. Each pass then follows one record from load to unload and checks that a second
// unload frees nothing.
TEST_F(Resources, BitmapsAreMadeInTheTypesColourAndFreedOnce) {
  const struct {
    jint type;
    MDWord color;
  } types[] = {{2, QVCOLOR_GRAY8},  {3, QVCOLOR_RGB888}, {4, QVCOLOR_ARGB8888},
               {7, QVCOLOR_RGB565}, {0, QVCOLOR_RGB565}, {-1, QVCOLOR_RGB565}};
  for (const auto &t : types) {
    g_log.clear();
    const jint h = Load(app_, 12, t.type);
    ASSERT_NE(h, 0) << t.type;
    EXPECT_EQ(g_colorAsked, t.color) << t.type;
    MBITMAP *record = QVJNI_HandleObject<MBITMAP>(h, kQvjniKindBitmap);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->plane[0], nullptr);
    jobject bitmap = Bitmap(h);
    EXPECT_EQ(Unload(app_, bitmap), 0);
    // The unload clears the Java field, so the same object no longer names the freed record.
    EXPECT_EQ(IntField(env_, bitmap, "mNativeBitmap"), 0);
    EXPECT_EQ(QVJNI_HandleObject<MBITMAP>(h, kQvjniKindBitmap), nullptr);
    // Puts the old handle back, as if Java had kept a copy. The handle is no longer live, so the
    // answer is 2 and the log still holds a single "destroy".
    SetIntField(env_, bitmap, "mNativeBitmap", h);
    EXPECT_EQ(Unload(app_, bitmap), 2) << "a stale handle";
    const std::vector<std::string> want = {"create 12 uid 33", "destroy"};
    EXPECT_EQ(g_log, want);
  }
}

// Goes through the ways a load can fail and the ways an unload can be refused, and checks that
// neither leaves a handle behind nor frees a record it should not.
TEST_F(Resources, FailedLoadsLeaveNothingAndOnlyOwnRecordsAreFreed) {
  g_createResult = 0x1008;
  EXPECT_EQ(Load(app_, 5, 4), 0);
  g_createResult = 0;
  EXPECT_EQ(Load(0, 5, 4), 0) << "no instance";
  EXPECT_EQ(Load(-7, 5, 4), 0);
  // Makes the first allocation fail, then the second, and so on. If a load needs 3 allocations,
  // passes 1 to 3 must return 0, and in pass 4 only 3 are made, so made < n holds, the load
  // succeeds and the loop ends.
  for (MInt32 n = 1;; ++n) {
    QvTestFailAllocation(n);
    const jint h = Load(app_, 5, 4);
    const MInt32 made = QvTestAllocationCount();
    // Switched off before the checks, so that neither they nor the unload meet a forced failure.
    QvTestFailAllocation(0);
    if (made < n) {
      ASSERT_NE(h, 0);
      EXPECT_EQ(Unload(app_, Bitmap(h)), 0);
      break;
    }
    EXPECT_EQ(h, 0) << "allocation " << n;
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_ + 2) << n;  // the instance and its manager
  }
  // A handle of something else (the instance itself) is not freed as a bitmap.
  g_log.clear();
  // The handle is live but carries the instance kind, so the lookup for a bitmap finds nothing.
  EXPECT_EQ(Unload(app_, Bitmap(app_)), 2);
  EXPECT_EQ(Unload(app_, nullptr), 2);
  const jint h = Load(app_, 5, 4);
  EXPECT_EQ(Unload(0, Bitmap(h)), 2) << "no instance: the record stays";
  // The refused unload must leave the record resolvable, otherwise the proper unload below could
  // not free it.
  EXPECT_NE(QVJNI_HandleObject<MBITMAP>(h, kQvjniKindBitmap), nullptr);
  EXPECT_EQ(Unload(app_, Bitmap(h)), 0);
  const std::vector<std::string> want = {"create 5 uid 33", "destroy"};
  EXPECT_EQ(g_log, want);
}

// The log has to show the property going to 0 before "destroy": the read-back must let go of the
// bitmap while its pixels still exist.
TEST_F(Resources, UnloadingTheScreenShotTargetTurnsTheReadBackOffFirst) {
  const jint h = Load(app_, 5, 4);
  jobject bitmap = Bitmap(h);
  jclass c = env_->GetObjectClass(ctx_);
  jmethodID shot = env_->GetMethodID(c, "_getScreenShotBitmap",
                                     "(Ltarnwick/utils/MBitmap;Ltarnwick/utils/MRect;ZZ)I");
  EXPECT_EQ(env_->CallIntMethod(ctx_, shot, bitmap, nullptr, JNI_FALSE, JNI_FALSE), 0);
  Checked(env_);
  EXPECT_EQ(Unload(app_, bitmap), 0);
  const std::vector<std::string> want = {"create 5 uid 33", "prop 25 on 1", "prop 25 on 0",
                                         "destroy"};
  EXPECT_EQ(g_log, want);
  // The read-back of an instance that is gone is not touched.
  g_log.clear();
  // A second context takes the bitmap as its target although the first one loaded it, and is then
  // destroyed. Unloading afterwards must not log "prop 25 on 0", since the instance that held the
  // read-back no longer exists.
  jobject other = NewJava(env_, "tarnwick/glintkit/MContext");
  ASSERT_EQ(CallInt(env_, other, "_create"), 0);
  const jint h2 = Load(app_, 6, 4);
  jobject second = Bitmap(h2);
  EXPECT_EQ(env_->CallIntMethod(other, shot, second, nullptr, JNI_TRUE, JNI_TRUE), 0);
  Checked(env_);
  CallVoid(env_, other, "_destroy");
  EXPECT_EQ(Unload(app_, second), 0);
  const std::vector<std::string> after = {"create 6 uid 33", "prop 25 on 1", "destroy"};
  EXPECT_EQ(g_log, after);
}

// Compares UTF-16 units, so a character outside the basic plane counts as two. A core error must
// give an empty string, not null, while a dead instance gives null without the core being asked.
TEST_F(Resources, StringsArriveAsUtf16AndEmptyWhenMissing) {
  // Exactly the 256 units the native's buffer holds.
  const std::u16string full(256, u'w');
  const struct {
    std::u16string text;
    MRESULT result;
    std::u16string want;
  } cases[] = {
      {u"Gr\u00FC\u00DFe \U0001F600 \u0000x", 0, u"Gr\u00FC\u00DFe \U0001F600 "},
      {u"", 0, u""},
      {full, 0, full},  // fills the buffer without a terminator
      {u"ignored", 5, u""},
  };
  for (const auto &c : cases) {
    g_text = c.text;
    g_textResult = c.result;
    g_log.clear();
    jstring s = String(app_, 41);
    ASSERT_NE(s, nullptr);
    const jsize n = env_->GetStringLength(s);
    std::u16string got(static_cast<size_t>(n), u'\0');
    // For an empty string n is 0 and nothing is copied; &got[0] is still valid, as it refers to
    // the string's own terminator.
    env_->GetStringRegion(s, 0, n, reinterpret_cast<jchar *>(&got[0]));
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(g_log, std::vector<std::string>{"string 41 of 256"});
  }
  g_log.clear();
  EXPECT_EQ(String(0, 41), nullptr) << "no instance";
  EXPECT_TRUE(g_log.empty());
  // The cameras of a library are not handed out.
  jclass lib = env_->FindClass("tarnwick/glintkit/resource/MUILibRes");
  jobject res = WithContext(lib);
  jobject cam = env_->CallObjectMethod(
      res,
      env_->GetMethodID(lib, "_loadCamera",
                        "(ILtarnwick/glintkit/MComDef$GUID;I)Ltarnwick/glintkit/MCamera;"),
      app_, Guid(), 1);
  Checked(env_);
  EXPECT_EQ(cam, nullptr);
}

// Converts a font from Java to the native record and back. The face name has 32 bytes in the
// record: from Java it is cut to 31 bytes and a terminator, never inside a character, and towards
// Java it ends at the array's end or at the first byte that is not valid UTF-8.
TEST_F(Resources, FontsConvertFieldByFieldAndFacesAreCut) {
  jobject font = NewJava(env_, "tarnwick/glintkit/MComDef$MFont");
  SetIntField(env_, font, "fiFlag", 0x7F);
  SetIntField(env_, font, "fiSize", 24);
  SetIntField(env_, font, "fiWeight", 700);
  SetIntField(env_, font, "fiAlign", 0x28);
  SetIntField(env_, font, "fiColor", 0x00FF8000);
  jclass fc = env_->GetObjectClass(font);
  env_->SetBooleanField(font, env_->GetFieldID(fc, "fiItalic", "Z"), JNI_TRUE);
  const struct {
    const char *face;  // null: no name
    std::string want;
  } faces[] = {
      {nullptr, ""},
      {"Sans", "Sans"},
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD", "abcdefghijklmnopqrstuvwxyz01234"},
      // 30 bytes and a two-byte letter: the letter does not fit whole and is left out.
      {"abcdefghijklmnopqrstuvwxyz0123\u00E9", "abcdefghijklmnopqrstuvwxyz0123"},
  };
  for (const auto &f : faces) {
    SetField(env_, font, "fiFaceName", "Ljava/lang/String;",
             f.face ? env_->NewStringUTF(f.face) : nullptr);
    // Left uninitialised, so the checks below rely on the conversion writing each field, including
    // those Java left at 0.
    QVUI_FontInfo info;
    ASSERT_TRUE(QVJNI_FontFromJava(env_, font, &info));
    EXPECT_EQ(std::string(info.szFaceName), f.want);
    EXPECT_EQ(info.dwFlags, 0x7Fu);
    EXPECT_EQ(info.lSize, 24);
    EXPECT_EQ(info.lWeight, 700);
    EXPECT_EQ(info.dwAlignment, 0x28u);
    EXPECT_EQ(info.dwColor, 0x00FF8000u);
    EXPECT_EQ(info.lItalic, 1);
    EXPECT_EQ(info.lUnderline, 0);
  }
  QVUI_FontInfo info;
  // A non-zero fill, so that the 0 read back shows the record is cleared even when the conversion
  // returns false.
  memset(&info, 0x55, sizeof(info));
  EXPECT_FALSE(QVJNI_FontFromJava(env_, nullptr, &info));
  EXPECT_EQ(info.lSize, 0);
  // Back to Java: every field, the name through UTF-16 even when its bytes are not UTF-8.
  QVUI_FontInfo out{};
  out.dwFlags = 0x40;
  out.lSize = -3;
  out.lUnderline = 1;
  out.dwColor = 0xFFFFFFFFu;
  memset(out.szFaceName, 'x', sizeof(out.szFaceName));  // no terminator
  jobject back = QVJNI_FontToJava(env_, &out);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(IntField(env_, back, "fiSize"), -3);
  // Java has no unsigned int, so 0xFFFFFFFF comes back as -1 with the same bits.
  EXPECT_EQ(IntField(env_, back, "fiColor"), -1);
  EXPECT_TRUE(env_->GetBooleanField(back, env_->GetFieldID(fc, "fiUnderline", "Z")));
  EXPECT_FALSE(env_->GetBooleanField(back, env_->GetFieldID(fc, "fiItalic", "Z")));
  EXPECT_EQ(JavaString(env_, static_cast<jstring>(
                                 ObjectField(env_, back, "fiFaceName", "Ljava/lang/String;"))),
            std::string(32, 'x'));
  // The byte 0xFF cannot occur in UTF-8, so the name stops before it and the "!" behind it is lost
  // too.
  strcpy(out.szFaceName, "Caf\xC3\xA9\xFF!");
  back = QVJNI_FontToJava(env_, &out);
  EXPECT_EQ(JavaString(env_, static_cast<jstring>(
                                 ObjectField(env_, back, "fiFaceName", "Ljava/lang/String;"))),
            "Caf\xC3\xA9");
  EXPECT_EQ(QVJNI_FontToJava(env_, nullptr), nullptr);
}

}  // namespace
