// The control natives on real controls (built as the loader builds them, over the recording
// engine): what Java sets, the control holds, and Java reads back.
#include <stdarg.h>

#include <string>

#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

constexpr MDWord kFill = 600, kIntro = 5;

// Leaves rect, layout and children at their defaults; SetUp fills them in where a control needs
// them.
Ctrl Named(const char *name, MDWord classId, MDWord id, std::vector<Elem> elements) {
  Ctrl c;
  c.name = name;
  c.classId = classId;
  c.id = id;
  c.elements = std::move(elements);
  return c;
}

Elem TextElem(MDWord id) {
  return Elem{id, {0, 0, 40, 10}, ctest::Looks(4, 4, ctest::TextItem(0))};
}

class LiveControls : public JvmTest {
 protected:
  Fixture f;
  UIP_XulLayout layout_ = {};
  std::vector<MHandle> interned_;
  MInt32 handles_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so without this check the code
    // below would go on without a working base fixture.
    if (HasFatalFailure()) return;
    // Taken before a peer is made; TearDown compares against it to catch a handle that was left
    // behind.
    handles_ = QVJNI_HandleLiveCount();
    // Null puts the real calls back, so the natives act on the real controls built below.
    QVJNI_SetCoreCalls(nullptr);
    f.Image(kFill, 220, 20);
    Ctrl top = Named("T", UIP_CLASS, 1, {});
    Ctrl radio = Named("R", UICTRL_CLASS_RADIOBOX, 9, {});
    // Points at a fixture member, which lives as long as the test, and not at a local of SetUp.
    radio.layout = &layout_;
    radio.children = {Named("A", UICTRL_CLASS_CHECKBOX, 10, {TextElem(1)}),
                      Named("B", UICTRL_CLASS_CHECKBOX, 20, {TextElem(1)})};
    const MRECT track = {0, 0, 220, 20};
    Ctrl slider = Named("S", UICTRL_CLASS_SLIDERBAR, 5,
                        {Elem{1, track, ctest::Looks(4, 4)},
                         Elem{2, track, {{1, 220, 20, {ctest::ImageItem(kFill, 0)}}}},
                         Elem{3, {0, 0, 20, 20}, ctest::Looks(4, 4)},
                         Elem{4, {230, 0, 250, 20}, ctest::Looks(4, 4)},
                         Elem{5, {260, 0, 280, 20}, ctest::Looks(4, 4)}});
    slider.rect = {0, 0, 300, 220};
    f.strings[kIntro] = u"Intro";
    UIEA_TextureItem text = ctest::TextItem(kIntro);
    // StaticTextAndSlider reads this 18 back as the font's fiSize.
    text.u.text.font.lSize = 18;
    top.children = {
        Named("Bt", UICTRL_CLASS_BUTTON, 2, {TextElem(1), TextElem(7)}),
        Named("C", UICTRL_CLASS_CHECKBOX, 3, {TextElem(1)}), radio,
        Named("St", UICTRL_CLASS_STATICTEXT, 4, {Elem{1, {0, 0, 40, 10}, {{1, 40, 10, {text}}}}}),
        slider};
    ASSERT_NE(f.Make(top), nullptr);
    for (const char *name : {"R", "St", "S"})
      ASSERT_EQ(ctest::Msg(f.W(name), UIMSG_ID_INIT), 0u) << name;
  }
  void TearDown() override {
    // One release answers each QVJNI_HandleIntern made in Peer, which stores the widget just
    // before interning it.
    for (MHandle w : interned_) QVJNI_HandleRelease(w);
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // Makes a Java object of the named class over a widget found by name. The two are not checked
  // against each other, which lets a test put an MCheckBox over a button.
  jobject Peer(const char *cls, const char *widget) {
    jobject p = NewJava(env_, (std::string("tarnwick/glintkit/widget/") + cls).c_str());
    MHandle w = f.W(widget);
    interned_.push_back(w);
    SetIntField(env_, p, "mHandle", QVJNI_HandleIntern(w, kQvjniKindWidget));
    return p;
  }
  jstring Str(const char *s) {
    jstring j = env_->NewStringUTF(s);
    Checked(env_);
    return j;
  }
  // The class reference is dropped at once; the method ID does not depend on it, and the object
  // keeps its class loaded.
  jmethodID M(jobject o, const char *name, const char *sig) {
    jclass c = env_->GetObjectClass(o);
    jmethodID m = env_->GetMethodID(c, name, sig);
    env_->DeleteLocalRef(c);
    EXPECT_NE(m, nullptr) << name;
    return m;
  }
  void V(jobject o, const char *name, const char *sig, ...) {
    va_list a;
    va_start(a, sig);
    env_->CallVoidMethodV(o, M(o, name, sig), a);
    va_end(a);
    Checked(env_);
  }
  jboolean Z(jobject o, const char *name, const char *sig, ...) {
    va_list a;
    va_start(a, sig);
    const jboolean v = env_->CallBooleanMethodV(o, M(o, name, sig), a);
    va_end(a);
    Checked(env_);
    return v;
  }
  jint I(jobject o, const char *name, const char *sig, ...) {
    va_list a;
    va_start(a, sig);
    const jint v = env_->CallIntMethodV(o, M(o, name, sig), a);
    va_end(a);
    Checked(env_);
    return v;
  }
  std::string S(jobject o, const char *name, const char *sig, ...) {
    va_list a;
    va_start(a, sig);
    jobject v = env_->CallObjectMethodV(o, M(o, name, sig), a);
    va_end(a);
    Checked(env_);
    return JavaString(env_, static_cast<jstring>(v));
  }
};

TEST_F(LiveControls, ButtonTextAndStates) {
  jobject b = Peer("MButton", "Bt");
  V(b, "setText", "(ILjava/lang/String;)V", 7, Str("Start \u00e9"));
  EXPECT_EQ(S(b, "getText", "()Ljava/lang/String;"), "Start \u00e9");
  EXPECT_FALSE(Z(b, "isPushed", "()Z"));
  V(b, "setPushState", "(Z)V", JNI_TRUE);
  EXPECT_TRUE(Z(b, "isPushed", "()Z"));
  // State 3 is refused: still pushed.
  V(b, "setState", "(I)V", 3);
  EXPECT_TRUE(Z(b, "isPushed", "()Z"));
  // Moving to disabled also ends the pushed state, which is then checked both from Java and on the
  // control itself.
  V(b, "setState", "(I)V", 2);
  EXPECT_FALSE(Z(b, "isPushed", "()Z"));
  EXPECT_EQ(UIBT_GetButtonState(f.W("Bt")), UIBT_STATE_DISABLED);
}

TEST_F(LiveControls, CheckBoxAndRadioBox) {
  jobject c = Peer("MCheckBox", "C");
  V(c, "_setText", "(Ljava/lang/String;II)V", Str("Sound"), 1, 0);
  EXPECT_EQ(S(c, "_getText", "()Ljava/lang/String;"), "Sound");
  EXPECT_FALSE(Z(c, "_isCheck", "()Z"));
  V(c, "_setCheck", "(Z)V", JNI_TRUE);
  EXPECT_TRUE(Z(c, "_isCheck", "()Z"));
  jobject r = Peer("MRadioBox", "R");
  EXPECT_EQ(I(r, "getCheck", "()I"), 0);
  EXPECT_TRUE(Z(r, "setCheck", "(I)Z", 1));
  // setCheck takes an index and getCheck gives an ID: index 1 is the item B, whose ID is 20.
  EXPECT_EQ(I(r, "getCheck", "()I"), 20);
  // With two items, 2 is just past the end and -1 just before the start; both must leave B
  // checked.
  EXPECT_FALSE(Z(r, "setCheck", "(I)Z", 2));
  EXPECT_FALSE(Z(r, "setCheck", "(I)Z", -1));
  EXPECT_EQ(I(r, "getCheck", "()I"), 20);
  EXPECT_EQ(S(r, "getText", "(I)Ljava/lang/String;", 5), "<null>");
  // The button is not a check box: its own natives do not reach it through this peer.
  jobject wrong = Peer("MCheckBox", "Bt");
  EXPECT_FALSE(Z(wrong, "_isCheck", "()Z"));
}

TEST_F(LiveControls, StaticTextAndSlider) {
  jobject t = Peer("MStaticText", "St");
  EXPECT_EQ(S(t, "getText", "()Ljava/lang/String;"), "Intro");
  V(t, "setText", "(Ljava/lang/String;)V", Str("Title"));
  EXPECT_EQ(S(t, "getText", "()Ljava/lang/String;"), "Title");
  jclass fc = env_->FindClass("tarnwick/glintkit/MComDef$MFont");
  jobject font = env_->CallObjectMethod(t, M(t, "getFont", "()Ltarnwick/glintkit/MComDef$MFont;"));
  Checked(env_);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(env_->IsInstanceOf(font, fc));
  EXPECT_EQ(IntField(env_, font, "fiSize"), 18);
  SetIntField(env_, font, "fiFlag", 1);
  SetIntField(env_, font, "fiSize", 30);
  V(t, "SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V", font);
  // Asks the control again, because checking font would show nothing but the value the test had
  // just stored in it.
  jobject again = env_->CallObjectMethod(t, M(t, "getFont", "()Ltarnwick/glintkit/MComDef$MFont;"));
  Checked(env_);
  EXPECT_EQ(IntField(env_, again, "fiSize"), 30);
  jobject s = Peer("MSliderBar", "S");
  V(s, "_setRange", "(I)V", 50);
  EXPECT_EQ(I(s, "_getRange", "()I"), 50);
  // 80 lies beyond the range of 50, so the position is held at 50.
  V(s, "_setPosition", "(I)V", 80);
  EXPECT_EQ(I(s, "_getPosition", "()I"), 50);
  V(s, "_setRange", "(I)V", 0);  // refused
  EXPECT_EQ(I(s, "_getRange", "()I"), 50);
}

}  // namespace
