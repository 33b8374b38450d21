// The control natives on a recording core: what each hands the controls (messages, handler
// arguments, records), what it makes of their answers, and that a peer without a live control
// of its class reaches nothing.
#include <string.h>

#include <string>
#include <vector>

#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/natives/widget_controls.h"
#include "jni/qvjni_handle.h"
#include "qvui/qverror.h"
#include "ui/controls/uibars.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uicheckbox.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uislider.h"
#include "ui/controls/uistatictext.h"
#include "ui/controls/uiturnpage.h"

namespace {

// A stand-in widget: the recorders read its class and ID, nothing else touches it.
struct FakeWidget {
  // Answered by RecClass when a native checks the class. Natives that work by message skip that
  // check, so tests of those pass kNoClass.
  MDWord classId;
  MDWord id;
};

// One call that reached the core.
struct Call {
  // What was reached: "send", "post" or the name its recorder gives, such as "sub" or "listCount".
  // Tests need it to tell direct calls apart, since those all carry message 0.
  std::string fn;
  MHandle widget;
  MDWord msg;
  // The raw words. Where one is an address, it may point at storage of the native that is gone
  // once the Java call returns, so a test must not follow it; the recorder copies what it needs
  // into the fields below.
  intptr_t p1, p2;
  std::string text;            // a text argument
  std::vector<MInt32> words;   // the words of a record argument
  std::vector<MFloat> floats;  // the floats of a transform argument
};

// The calls in the order they were made. The recorders are plain functions in a table and get no
// context of their own, so what they record and what they answer are globals, which
// Controls::SetUp resets.
std::vector<Call> g_calls;
// An error here does not stop the recorders from writing their out-words, so a test can tell
// whether a native looked at the result before it used the value.
MRESULT g_result = 0;      // what every recorded call answers
MInt32 g_reply = 0;        // written into out-words
const MChar *g_text = "";  // texts handed back
MHandle g_sub = nullptr;   // the sub-widget or item handed back
QVUI_FontInfo g_font{};    // the font handed back
const MDWord kNoClass = 0;

// The reference points into g_calls and holds until the next push, so a recorder adds its details
// at once, before anything else is recorded.
Call &Record(const char *fn, MHandle w, MDWord msg, intptr_t p1, intptr_t p2) {
  g_calls.push_back(Call{fn, w, msg, p1, p2, {}, {}, {}});
  return g_calls.back();
}

// Copies n words out of a record while the call is still running. A null address gives n zeros, so
// a record of zeros does not by itself prove that one was passed.
std::vector<MInt32> Words(intptr_t p, size_t n) {
  std::vector<MInt32> w(n);
  if (p != 0) memcpy(w.data(), reinterpret_cast<const MVoid *>(p), n * sizeof(MInt32));
  return w;
}

MRESULT RecSend(MHandle w, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  // Recorded before the message is looked at, so a message without a case below still leaves its
  // two words.
  Call &c = Record("send", w, msg, p1, p2);
  switch (msg) {
    case UIBT_MSG_SET_TEXT:
      // A null text gets a marker, because building a std::string from a null pointer is
      // undefined.
      c.text = p1 != 0 ? reinterpret_cast<const char *>(p1) : "<null>";
      break;
    // The button's state goes back through p1, the slider's range and position through p2. A
    // native that passed its address in the other word would make the recorder write through 0.
    case UIBT_MSG_GET_STATE:
      *reinterpret_cast<MInt32 *>(p1) = g_reply;
      break;
    case UISLB_MSG_GET_RANGE:
    case UISLB_MSG_GET_POS:
      *reinterpret_cast<MInt32 *>(p2) = g_reply;
      break;
    // The record holds two 32-bit integers and then a float at byte 8. The float is copied by its
    // bytes, since reading that word as an integer would give its bit pattern and not 1.5.
    case UIGV_MSG_SET_LOCUS: {
      c.words = Words(p2, 2);
      MFloat v = 0;
      memcpy(&v, reinterpret_cast<const MByte *>(p2) + 8, sizeof(v));
      c.floats = {v};
      break;
    }
    case UITP_MSG_BIND_TEXTURE:
      c.words = Words(p2, 2);
      break;
    case UITP_MSG_SET_RECT:
      c.words = Words(p2, 4);
      break;
    case UITP_MSG_OFFSET_FLIP_MATRIX: {
      const QVUW_OBJMatrix *m = reinterpret_cast<const QVUW_OBJMatrix *>(p2);
      // Kept as scale, rotation, translation, which is not the order in which QVJNI_ReadMatrix
      // reads the Java fields (x, y, z first). Expected vectors in the tests must follow the order
      // here.
      c.floats = {m->fScaleX,  m->fScaleY,     m->fScaleZ,     m->fRotateX,   m->fRotateY,
                  m->fRotateZ, m->fTranslateX, m->fTranslateY, m->fTranslateZ};
      break;
    }
    // Nine distinct values show up a field that landed in the wrong place; the members take them
    // in the order sx, sy, sz, rx, ry, rz, x, y, z.
    case UITP_MSG_GET_FLIP_MATRIX:
      *reinterpret_cast<QVUW_OBJMatrix *>(p2) = {1, 2, 3, 4, 5, 6, 7, 8, 9};
      break;
    case UITP_MSG_GET_FLIP_RECT:
      *reinterpret_cast<MRECT *>(p2) = {g_reply, 20, 30, 40};
      break;
    default:
      break;
  }
  return g_result;
}

// The name "post" keeps this apart from a sent message, so a test can see that the grid's uniform
// move went through PostMessage. Neither word is followed as an address.
MRESULT RecPost(MHandle w, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Record("post", w, msg, p1, p2);
  return g_result;
}

// Leaves no record, and neither does RecId, so a class check does not count when a test asserts
// the number of calls. The widget must not be null; QVJNI_OfClass sorts that out before it asks.
MDWord RecClass(MHandle w) {
  return static_cast<FakeWidget *>(w)->classId;
}

MDWord RecId(MHandle w) {
  return static_cast<FakeWidget *>(w)->id;
}

// The index is kept in p1. The same g_sub is answered whatever the index, so a test of an index
// without an item has to set g_sub to null first.
MHandle RecSub(MHandle w, MInt32 index) {
  Record("sub", w, 0, index, 0);
  return g_sub;
}

const MChar *RecButtonText(MHandle w) {
  Record("buttonText", w, 0, 0, 0);
  return g_text;
}

const MChar *RecCheckText(MHandle w) {
  Record("checkText", w, 0, 0, 0);
  return g_text;
}

// A handler that records its arguments (and a text in p1 when it takes one) and answers
// g_result; `reply` fills its out-parameters.
template <const char *Name, bool TextInP1 = false>
MRESULT RecHandler(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  // Name is a template argument so that each handler gets a function of its own to place in the
  // table; with one shared function the record could not tell which entry was called.
  Call &c = Record(Name, w, 0, p1, p2);
  if (TextInP1) c.text = p1 != 0 ? reinterpret_cast<const char *>(p1) : "<null>";
  return g_result;
}

// Named arrays, since a string literal cannot be a template argument. A test may compare with the
// array or with the same text, because Call keeps a std::string.
constexpr char kCheckSetText[] = "checkSetText", kCheckSetCheck[] = "checkSetCheck",
               kRadioSetCheck[] = "radioSetCheck", kStaticSetText[] = "staticSetText",
               kProgress[] = "progress", kListCount[] = "listCount", kListStart[] = "listStart",
               kListUniform[] = "listUniform", kListOffset[] = "listOffset",
               kListStop[] = "listStop", kGridCount[] = "gridCount", kGridStart[] = "gridStart",
               kGridOffset[] = "gridOffset", kGridStop[] = "gridStop";

// Answers through p2 and records that word as 0, because it is an address in the native and has no
// value a test could expect.
MRESULT RecCheckGet(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Record("checkGet", w, 0, p1, 0);
  *reinterpret_cast<MInt32 *>(p2) = g_reply;
  return g_result;
}

// The radio box's word comes back through p1 and is an item's ID, where the check box's getter
// writes a flag through p2.
MRESULT RecRadioGet(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam) {
  Record("radioGet", w, 0, 0, 0);
  *reinterpret_cast<MDWord *>(p1) = static_cast<MDWord>(g_reply);
  return g_result;
}

// Writes the address of the text, not its characters. A null g_text therefore reaches the native
// as a successful answer that has no text.
MRESULT RecStaticGetText(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam) {
  Record("staticGetText", w, 0, 0, 0);
  *reinterpret_cast<const MChar **>(p1) = g_text;
  return g_result;
}

MRESULT RecStaticGetFont(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam) {
  Record("staticGetFont", w, 0, 0, 0);
  *reinterpret_cast<QVUI_FontInfo *>(p1) = g_font;
  return g_result;
}

MRESULT RecStaticSetFont(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam) {
  Call &c = Record("staticSetFont", w, 0, 0, 0);
  const QVUI_FontInfo *f = reinterpret_cast<const QVUI_FontInfo *>(p1);
  // strnlen stops at the end of the array, so a face name that fills it without a closing zero is
  // still read within bounds.
  c.text = std::string(f->szFaceName, strnlen(f->szFaceName, sizeof(f->szFaceName)));
  c.words = {static_cast<MInt32>(f->dwFlags), f->lSize, f->lItalic};
  return g_result;
}

MRESULT RecListGetStart(MHandle w, QVUI_MsgParam, QVUI_MsgParam p2) {
  Record("listGetStart", w, 0, 0, 0);
  *reinterpret_cast<MInt32 *>(p2) = g_reply;
  return g_result;
}

MRESULT RecListFetch(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Record("listFetch", w, 0, p1, 0);
  // Without an item the out-word is left as it was, so the native must have set it to null
  // beforehand. RecGridFetch writes the null itself; 0 has to come out either way.
  if (g_sub != nullptr) *reinterpret_cast<MHandle *>(p2) = g_sub;
  return g_result;
}

MRESULT RecGridGetStart(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Record("gridGetStart", w, 0, p1, 0);
  *reinterpret_cast<MInt32 *>(p2) = g_reply;
  return g_result;
}

MRESULT RecGridFetch(MHandle w, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Record("gridFetch", w, 0, p1, 0);
  *reinterpret_cast<MHandle *>(p2) = g_sub;
  return g_result;
}

QVJNI_CoreCalls Recording() {
  // Starts from the real table, so an entry that is not replaced below would run the real function
  // on a FakeWidget. A further call that natives make on these widgets needs a line here.
  QVJNI_CoreCalls c = *QVJNI_RealCoreCalls();
  c.SendMessage = RecSend;
  c.PostMessage = RecPost;
  c.GetClassType = RecClass;
  c.GetSubByIndex = RecSub;
  c.GetWidgetID = RecId;
  c.ButtonText = RecButtonText;
  c.CheckBoxText = RecCheckText;
  c.CheckBoxSetText = RecHandler<kCheckSetText, true>;
  c.CheckBoxSetCheck = RecHandler<kCheckSetCheck>;
  c.CheckBoxGetCheck = RecCheckGet;
  c.RadioGetCheck = RecRadioGet;
  c.RadioSetCheck = RecHandler<kRadioSetCheck>;
  c.StaticSetText = RecHandler<kStaticSetText, true>;
  c.StaticGetText = RecStaticGetText;
  c.StaticGetFont = RecStaticGetFont;
  c.StaticSetFont = RecStaticSetFont;
  c.ProgressSetCompletion = RecHandler<kProgress>;
  c.ListSetItemCount = RecHandler<kListCount>;
  c.ListSetStartIndex = RecHandler<kListStart>;
  c.ListGetStartIndex = RecListGetStart;
  c.ListFetchItem = RecListFetch;
  c.ListLayoutUniform = RecHandler<kListUniform>;
  c.ListLayoutOffset = RecHandler<kListOffset>;
  c.ListLayoutStop = RecHandler<kListStop>;
  c.GridSetCount = RecHandler<kGridCount>;
  c.GridSetStartIndex = RecHandler<kGridStart>;
  c.GridGetStartIndex = RecGridGetStart;
  c.GridFetchItem = RecGridFetch;
  c.GridOffset = RecHandler<kGridOffset>;
  c.GridStop = RecHandler<kGridStop>;
  return c;
}

// What a Java call answered.
struct Answer {
  // Invoke fills at most one of the three, chosen by the return type. The others keep these
  // defaults, so the test of refused calls can check all three without knowing the type.
  jint i = 0;
  jboolean z = JNI_FALSE;
  jobject o = nullptr;
};

constexpr const char *kPkg = "tarnwick/glintkit/widget/";

// Runs the Java methods against the recorders. SetUp installs the table and resets the globals,
// Fake and PeerOf make a widget and the Java object over it, Invoke makes the call, and the test
// then reads g_calls and the answer.
class Controls : public JvmTest {
 protected:
  // A member, since its address is handed to QVJNI_SetCoreCalls and has to stay good until
  // TearDown puts the real calls back.
  QVJNI_CoreCalls calls_{};
  MInt32 handles_ = 0;
  std::vector<FakeWidget *> fakes_;

  void SetUp() override {
    JvmTest::SetUp();
    if (HasFatalFailure()) return;
    handles_ = QVJNI_HandleLiveCount();
    calls_ = Recording();
    QVJNI_SetCoreCalls(&calls_);
    g_calls.clear();
    g_result = 0;
    g_reply = 0;
    g_text = "";
    g_sub = nullptr;
    g_font = QVUI_FontInfo{};
  }
  void TearDown() override {
    // The real calls come back first, while the recording table and its widgets still exist.
    QVJNI_SetCoreCalls(nullptr);
    for (FakeWidget *f : fakes_) {
      // Released before the delete, since otherwise the handle would still resolve to freed
      // memory.
      QVJNI_HandleRelease(f);
      delete f;
    }
    // Equal counts show that neither the test nor a native left a handle behind.
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // A stand-in widget of the class with a live handle.
  FakeWidget *Fake(MDWord classId, MDWord id = 0) {
    // Stored before the handle is made, so TearDown frees the widget even when the next line
    // reports a failure.
    fakes_.push_back(new FakeWidget{classId, id});
    EXPECT_NE(QVJNI_HandleIntern(fakes_.back(), kQvjniKindWidget), 0);
    return fakes_.back();
  }
  // A peer of the class (a name in the widget package) whose mHandle is the handle.
  jobject Peer(const char *cls, jint handle) {
    jobject p = NewJava(env_, (std::string(kPkg) + cls).c_str());
    EXPECT_NE(p, nullptr) << cls;
    // The EXPECT above does not leave the function, so a null object has to be kept away from the
    // field write.
    if (p != nullptr) SetIntField(env_, p, "mHandle", handle);
    return p;
  }
  jobject PeerOf(const char *cls, FakeWidget *w) {
    // Looks up the handle that Fake made. A widget without one would give the peer 0, which
    // resolves to no widget.
    return Peer(cls, QVJNI_HandleFind(w, kQvjniKindWidget));
  }
  // Calls a method by name and signature with the arguments, by its return type.
  Answer Invoke(jobject obj, const char *name, const char *sig, std::vector<jvalue> args = {}) {
    Answer a;
    jclass c = env_->GetObjectClass(obj);
    jmethodID m = env_->GetMethodID(c, name, sig);
    env_->DeleteLocalRef(c);
    // Calling with a null method ID is undefined in JNI, so a misspelled name or signature becomes
    // a test failure and a default Answer.
    if (m == nullptr) {
      Checked(env_);
      ADD_FAILURE() << "no method " << name << sig;
      return a;
    }
    switch (strchr(sig, ')')[1]) {
      case 'V':
        env_->CallVoidMethodA(obj, m, args.data());
        break;
      case 'Z':
        a.z = env_->CallBooleanMethodA(obj, m, args.data());
        break;
      case 'I':
        a.i = env_->CallIntMethodA(obj, m, args.data());
        break;
      default:
        a.o = env_->CallObjectMethodA(obj, m, args.data());
        break;
    }
    Checked(env_);
    return a;
  }
  void SetFloat(jobject obj, const char *name, jfloat v) {
    jclass c = env_->GetObjectClass(obj);
    env_->SetFloatField(obj, env_->GetFieldID(c, name, "F"), v);
    env_->DeleteLocalRef(c);
  }
  // The arguments run left, top, right, bottom, the order in which QVJNI_NewRect calls the same
  // constructor.
  jobject Rect(jint l, jint t, jint r, jint b) {
    jclass c = env_->FindClass("tarnwick/utils/MRect");
    jobject o = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(IIII)V"), l, t, r, b);
    Checked(env_);
    env_->DeleteLocalRef(c);
    return o;
  }
  // NewStringUTF takes modified UTF-8, which is the same as plain UTF-8 from U+0001 to U+FFFF; a
  // character beyond that would have to be written as two encoded surrogates.
  jstring Str(const char *utf8) {
    jstring s = env_->NewStringUTF(utf8);
    Checked(env_);
    return s;
  }
  // Reads the string as UTF-16 units, so a zero unit or a surrogate is compared as it is. Going
  // back through UTF-8 could hide an error in the decoding.
  std::u16string Units(jobject s) {
    if (s == nullptr) return u"<null>";
    jstring str = static_cast<jstring>(s);
    std::u16string out(static_cast<size_t>(env_->GetStringLength(str)), u'\0');
    env_->GetStringRegion(str, 0, static_cast<jsize>(out.size()),
                          reinterpret_cast<jchar *>(&out[0]));
    return out;
  }
};

// A jvalue is a union that JNI reads by the method's signature. I, Z, F and L each set one member,
// so the helper used must match the parameter at that position.
jvalue I(jint v) {
  jvalue j;
  j.i = v;
  return j;
}
jvalue Z(bool v) {
  jvalue j;
  j.z = v ? JNI_TRUE : JNI_FALSE;
  return j;
}
jvalue F(jfloat v) {
  jvalue j;
  j.f = v;
  return j;
}
jvalue L(jobject o) {
  jvalue j;
  j.l = o;
  return j;
}

// The message natives with integer and flag arguments: the message and the two words each sends.
TEST_F(Controls, MessageNativesSendTheirWords) {
  // Each row is a Java call and the one message expected from it. Rows differ in which word
  // carries the argument, so p1 and p2 are both compared, the unused one against 0.
  const struct {
    const char *cls, *name, *sig;
    std::vector<jvalue> args;
    MDWord msg;
    // For a point the expected word must be sign-extended like the packed one: without the cast to
    // MInt32, 0xFFFF000A would widen to a positive number on a 64-bit platform and not match.
    intptr_t p1, p2;
  } rows[] = {
      // The button refuses state 3 itself; the native passes it on.
      {"MButton", "setState", "(I)V", {I(3)}, UIBT_MSG_SET_STATE, 3, 0},
      {"MButton", "setState", "(I)V", {I(2)}, UIBT_MSG_SET_STATE, 2, 0},
      {"MButton", "setPushState", "(Z)V", {Z(true)}, UIBT_MSG_SET_STATE, 1, 0},
      {"MButton", "setPushState", "(Z)V", {Z(false)}, UIBT_MSG_SET_STATE, 0, 0},
      {"MSliderBar", "_setRange", "(I)V", {I(40)}, UISLB_MSG_SET_RANGE, 40, 0},
      {"MSliderBar", "_setPosition", "(I)V", {I(-5)}, UISLB_MSG_SET_POS, -5, 0},
      {"MList", "_forceUpdate", "()V", {}, UILV_MSG_FORCE_UPDATE, 0, 0},
      {"MGrid", "setPage", "(II)V", {I(3), I(200)}, UIGV_MSG_SET_PAGE, 3, 200},
      {"MGrid", "_setElasticInterval", "(I)V", {I(40)}, UIGV_MSG_SET_ELASTIC_INTERVAL, 0, 40},
      {"MTurnPage", "_turnPageOn", "(Z)V", {Z(true)}, UITP_MSG_TURN_ON, 1, 0},
      {"MTurnPage", "_turnPageOff", "(Z)V", {Z(false)}, UITP_MSG_TURN_OFF, 0, 0},
      {"MTurnPage", "turnPageHide", "(Z)V", {Z(true)}, UITP_MSG_HIDE, 0, 0},
      {"MTurnPage", "turnPageHide", "(Z)V", {Z(false)}, UITP_MSG_HIDE, 0, 1},
      {"MTurnPage", "setTriggerMode", "(Z)V", {Z(true)}, UITP_MSG_SET_TRIGGER_MODE, 0, 1},
      {"MTurnPage",
       "flipStart",
       "(III)V",
       {I(2), I(10), I(-1)},
       UITP_MSG_FLIP_START,
       2,
       static_cast<MInt32>(0xFFFF000Au)},
      {"MTurnPage",
       "flipMove",
       "(II)V",
       {I(10), I(-1)},
       UITP_MSG_FLIP_MOVE,
       0,
       static_cast<MInt32>(0xFFFF000Au)},
      {"MTurnPage", "flipMove", "(II)V", {I(0x12345), I(7)}, UITP_MSG_FLIP_MOVE, 0, 0x00072345},
      {"MTurnPage", "flipRelease", "()V", {}, UITP_MSG_FLIP_RELEASE, 0, 0},
      {"MTurnPage", "flipCancel", "()V", {}, UITP_MSG_FLIP_CANCEL, 0, 0},
      {"MTurnPage", "_companionAnimation", "(II)V", {I(0), I(9)}, UITP_MSG_COMPANION, 0, 9},
  };
  // One widget of no class serves all rows: messages go out without a class check, so button,
  // slider, list, grid and page peers can share it.
  FakeWidget *w = Fake(kNoClass);
  for (const auto &r : rows) {
    g_calls.clear();
    Invoke(PeerOf(r.cls, w), r.name, r.sig, r.args);
    // Exactly one, so a native that sent its message twice or added another would fail. ASSERT
    // also guards the index below.
    ASSERT_EQ(g_calls.size(), 1u) << r.cls << "." << r.name;
    const Call &c = g_calls[0];
    EXPECT_EQ(c.fn, "send") << r.name;
    EXPECT_EQ(c.widget, w) << r.name;
    EXPECT_EQ(c.msg, r.msg) << r.name;
    EXPECT_EQ(c.p1, r.p1) << r.cls << "." << r.name;
    EXPECT_EQ(c.p2, r.p2) << r.cls << "." << r.name;
  }
}

TEST_F(Controls, MessageNativesHandRecordsAndTexts) {
  FakeWidget *w = Fake(kNoClass);
  jobject page = PeerOf("MTurnPage", w);
  // The -2 checks that a negative key keeps its bits; the recorder reads the word back as signed,
  // so it compares equal to -2.
  Invoke(page, "_bindTexture", "(II)V", {I(5), I(-2)});
  Invoke(page, "setRect", "(Ltarnwick/utils/MRect;)V", {L(Rect(1, 2, 3, 4))});
  Invoke(PeerOf("MButton", w), "setText", "(ILjava/lang/String;)V", {I(12), L(Str("Go \u00e9"))});
  // A companion is a widget by handle.
  FakeWidget *companion = Fake(kNoClass);
  Invoke(page, "_companionAnimation", "(II)V",
         {I(QVJNI_HandleFind(companion, kQvjniKindWidget)), I(4)});
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].msg, UITP_MSG_BIND_TEXTURE);
  EXPECT_EQ(g_calls[0].p1, 0);
  EXPECT_EQ(g_calls[0].words, (std::vector<MInt32>{5, -2}));
  EXPECT_EQ(g_calls[1].msg, UITP_MSG_SET_RECT);
  EXPECT_EQ(g_calls[1].words, (std::vector<MInt32>{1, 2, 3, 4}));
  EXPECT_EQ(g_calls[2].msg, UIBT_MSG_SET_TEXT);
  EXPECT_EQ(g_calls[2].text, "Go \u00e9");
  EXPECT_EQ(g_calls[2].p2, 12);
  // p1 carries the widget's address and not the Java int, because the native resolved the handle
  // on the way.
  EXPECT_EQ(g_calls[3].p1, reinterpret_cast<intptr_t>(companion));
  EXPECT_EQ(g_calls[3].p2, 4);
}

// The getters by message: what the control writes is the answer; a refused message answers the
// initial value.
TEST_F(Controls, MessageGettersAnswerWhatTheControlWrote) {
  FakeWidget *w = Fake(kNoClass);
  jobject button = PeerOf("MButton", w);
  jobject slider = PeerOf("MSliderBar", w);
  // Pushed is state 1 only.
  for (MInt32 state : {0, 1, 2, 3}) {
    // States 2 and 3 check that the native compares with 1 and does not take any non-zero state as
    // pushed.
    g_reply = state;
    EXPECT_EQ(Invoke(button, "isPushed", "()Z").z, state == 1 ? JNI_TRUE : JNI_FALSE) << state;
  }
  g_reply = 1;
  // The recorder still writes the 1, so false can come about only if the native heeds the result.
  g_result = MERR_UNSUPPORTED;
  EXPECT_FALSE(Invoke(button, "isPushed", "()Z").z);
  g_result = 0;
  g_reply = 70;
  EXPECT_EQ(Invoke(slider, "_getRange", "()I").i, 70);
  g_reply = 33;
  EXPECT_EQ(Invoke(slider, "_getPosition", "()I").i, 33);
  // Range and position are both answered from g_reply, so the message itself is checked to see
  // that the position was asked for.
  EXPECT_EQ(g_calls.back().msg, UISLB_MSG_GET_POS);
}

TEST_F(Controls, FlipMatrixAndRectComeBackAsNewObjects) {
  FakeWidget *w = Fake(kNoClass);
  jobject page = PeerOf("MTurnPage", w);
  jobject m = Invoke(page, "getFlipMatrix", "()Ltarnwick/glintkit/MMatrix;").o;
  ASSERT_NE(m, nullptr);
  // Listed in the order of the recorder's values, so names[i] must hold i + 1: sx 1, rx 4, x 7, z
  // 9.
  const char *names[] = {"sx", "sy", "sz", "rx", "ry", "rz", "x", "y", "z"};
  jclass mc = env_->GetObjectClass(m);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(env_->GetFloatField(m, env_->GetFieldID(mc, names[i], "F")), i + 1.0f) << names[i];
  g_reply = -7;
  jobject r = Invoke(page, "getFlipRect", "()Ltarnwick/utils/MRect;").o;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(IntField(env_, r, "left"), -7);
  EXPECT_EQ(IntField(env_, r, "bottom"), 40);
  // A control that cannot give them gives no object.
  g_result = MERR_BAD_STATE;
  // The recorder has filled the transform all the same, so null shows that the native dropped it
  // because of the result. The rectangle goes the same way.
  EXPECT_EQ(Invoke(page, "getFlipMatrix", "()Ltarnwick/glintkit/MMatrix;").o, nullptr);
  EXPECT_EQ(Invoke(page, "getFlipRect", "()Ltarnwick/utils/MRect;").o, nullptr);
}

// offsetFlipMatrix is true only when the control took the offset; a null matrix offsets by
// zeros.
TEST_F(Controls, OffsetFlipMatrixIsTrueOnlyOnSuccess) {
  FakeWidget *w = Fake(kNoClass);
  jobject page = PeerOf("MTurnPage", w);
  jobject m = NewJava(env_, "tarnwick/glintkit/MMatrix");
  // One field from each group is set. In the recorder's order they land at index 0 (sx), 5 (rz)
  // and 8 (z), and the fields left alone must arrive as zeros.
  SetFloat(m, "sx", 2.5f);
  SetFloat(m, "rz", -90.0f);
  SetFloat(m, "z", 4.0f);
  const char *sig = "(Ltarnwick/glintkit/MMatrix;)Z";
  EXPECT_TRUE(Invoke(page, "offsetFlipMatrix", sig, {L(m)}).z);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].floats, (std::vector<MFloat>{2.5f, 0, 0, 0, 0, -90.0f, 0, 0, 4.0f}));
  EXPECT_TRUE(Invoke(page, "offsetFlipMatrix", sig, {L(nullptr)}).z);
  EXPECT_EQ(g_calls[1].floats, std::vector<MFloat>(9, 0.0f));
  // Three different errors, so that a native testing for one particular code would fail here.
  for (MRESULT res : {MERR_INVALID_PARAM, MERR_BAD_STATE, MERR_UNSUPPORTED}) {
    g_result = res;
    EXPECT_FALSE(Invoke(page, "offsetFlipMatrix", sig, {L(m)}).z) << res;
  }
}

TEST_F(Controls, CheckBoxHandlersGetTheirWords) {
  FakeWidget *box = Fake(UICTRL_CLASS_CHECKBOX);
  jobject peer = PeerOf("MCheckBox", box);
  // p2 packs the value above the element ID: 3 and 2 give 0x00020003, and further down 0x12345
  // with -1 gives 0xFFFF2345.
  Invoke(peer, "_setText", "(Ljava/lang/String;II)V", {L(Str("Yes")), I(3), I(2)});
  // Only the element ID's low half is kept beneath the value.
  Invoke(peer, "_setText", "(Ljava/lang/String;II)V", {L(Str("No")), I(0x12345), I(-1)});
  Invoke(peer, "_setCheck", "(Z)V", {Z(true)});
  Invoke(peer, "_setCheck", "(Z)V", {Z(false)});
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].fn, "checkSetText");
  EXPECT_EQ(g_calls[0].text, "Yes");
  // The cast drops the upper half of a 64-bit word, which sign extension may have set, so the 32
  // packed bits are compared alone.
  EXPECT_EQ(static_cast<MDWord>(g_calls[0].p2), 0x00020003u);
  EXPECT_EQ(static_cast<MDWord>(g_calls[1].p2), 0xFFFF2345u);
  EXPECT_EQ(g_calls[2].fn, "checkSetCheck");
  EXPECT_EQ(g_calls[2].p1, 1);
  EXPECT_EQ(g_calls[3].p1, 0);
  // 7 counts as checked, since non-zero is enough here, where the button's isPushed wants exactly
  // 1. The last row writes 1 together with an error and must still give false.
  const struct {
    MInt32 checked;
    MRESULT result;
    bool expected;
  } gets[] = {{0, 0, false}, {1, 0, true}, {7, 0, true}, {1, MERR_INVALID_PARAM, false}};
  for (const auto &g : gets) {
    g_reply = g.checked;
    g_result = g.result;
    EXPECT_EQ(Invoke(peer, "_isCheck", "()Z").z, g.expected ? JNI_TRUE : JNI_FALSE)
        << g.checked << " " << g.result;
  }
}

// setCheck is true only when the radio box checked the item; an index without an item is false
// and checks nothing.
TEST_F(Controls, RadioBoxChecksItemsByIndex) {
  FakeWidget *radio = Fake(UICTRL_CLASS_RADIOBOX);
  FakeWidget *item = Fake(UICTRL_CLASS_CHECKBOX, 0x51);
  jobject peer = PeerOf("MRadioBox", radio);
  // RecSub answers this item, and its ID 0x51, not the index 1, must then reach the radio box.
  // Going from index to item to ID gives the two calls checked below.
  g_sub = item;
  EXPECT_TRUE(Invoke(peer, "setCheck", "(I)Z", {I(1)}).z);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].fn, "sub");
  EXPECT_EQ(g_calls[0].p1, 1);
  EXPECT_EQ(g_calls[1].fn, "radioSetCheck");
  EXPECT_EQ(g_calls[1].widget, radio);
  EXPECT_EQ(g_calls[1].p1, 0x51);
  g_result = MERR_BAD_STATE;
  EXPECT_FALSE(Invoke(peer, "setCheck", "(I)Z", {I(1)}).z);
  g_result = 0;
  g_sub = nullptr;
  g_calls.clear();
  EXPECT_FALSE(Invoke(peer, "setCheck", "(I)Z", {I(9)}).z);
  // Just the lookup: without an item there is no ID to pass on, so radioSetCheck is not reached.
  ASSERT_EQ(g_calls.size(), 1u);
  // The checked item's ID; 0 when none (the box leaves the word as it was).
  g_reply = 0x51;
  EXPECT_EQ(Invoke(peer, "getCheck", "()I").i, 0x51);
  g_reply = 0;
  EXPECT_EQ(Invoke(peer, "getCheck", "()I").i, 0);
  // Item texts through the check box's handlers; an item of another class is not a check box.
  g_sub = item;
  g_text = "Two";
  EXPECT_EQ(JavaString(env_, static_cast<jstring>(
                                 Invoke(peer, "getText", "(I)Ljava/lang/String;", {I(1)}).o)),
            "Two");
  Invoke(peer, "setText", "(Ljava/lang/String;I)V", {L(Str("Three")), I(1)});
  EXPECT_EQ(g_calls.back().fn, "checkSetText");
  EXPECT_EQ(g_calls.back().widget, item);
  EXPECT_EQ(g_calls.back().text, "Three");
  // p2 is 0 for an item's text, where MCheckBox packs an element ID and a value into it.
  EXPECT_EQ(g_calls.back().p2, 0);
  // A button in the item's place. RecSub still records the lookup, so the loop below allows "sub"
  // and nothing else; the class check itself leaves no record.
  g_sub = Fake(UICTRL_CLASS_BUTTON);
  g_calls.clear();
  EXPECT_EQ(Invoke(peer, "getText", "(I)Ljava/lang/String;", {I(1)}).o, nullptr);
  Invoke(peer, "setText", "(Ljava/lang/String;I)V", {L(Str("x")), I(1)});
  for (const Call &c : g_calls) EXPECT_EQ(c.fn, "sub");
}

TEST_F(Controls, StaticTextTextAndFont) {
  FakeWidget *text = Fake(UICTRL_CLASS_STATICTEXT);
  jobject peer = PeerOf("MStaticText", text);
  Invoke(peer, "setText", "(Ljava/lang/String;)V", {L(Str("Title"))});
  EXPECT_EQ(g_calls.back().fn, "staticSetText");
  EXPECT_EQ(g_calls.back().text, "Title");
  g_text = "Shown";
  EXPECT_EQ(
      JavaString(env_, static_cast<jstring>(Invoke(peer, "getText", "()Ljava/lang/String;").o)),
      "Shown");
  // The handler succeeds but gives no text, and that has to reach Java as null instead of an empty
  // string.
  g_text = nullptr;
  EXPECT_EQ(Invoke(peer, "getText", "()Ljava/lang/String;").o, nullptr);
  g_font.lSize = 21;
  g_font.lItalic = 1;
  strcpy(g_font.szFaceName, "Serif");
  jobject font = Invoke(peer, "getFont", "()Ltarnwick/glintkit/MComDef$MFont;").o;
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(IntField(env_, font, "fiSize"), 21);
  EXPECT_EQ(JavaString(env_, static_cast<jstring>(
                                 ObjectField(env_, font, "fiFaceName", "Ljava/lang/String;"))),
            "Serif");
  // The font handed back is applied as read; a face of 40 characters keeps its first 31.
  SetIntField(env_, font, "fiFlag", 0x41);
  SetField(env_, font, "fiFaceName", "Ljava/lang/String;",
           Str("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"));
  g_calls.clear();
  Invoke(peer, "SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V", {L(font)});
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].fn, "staticSetFont");
  // The 26 capitals and the 5 letters a to e make 31 characters; the 9 that follow are cut.
  EXPECT_EQ(g_calls[0].text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  EXPECT_EQ(g_calls[0].words, (std::vector<MInt32>{0x41, 21, 1}));
  // A null font, or a control that gives none, does nothing / gives nothing.
  g_calls.clear();
  Invoke(peer, "SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V", {L(nullptr)});
  EXPECT_TRUE(g_calls.empty());
  // The recorder still writes a font, so the error alone must make getFont answer null.
  g_result = MERR_INVALID_PARAM;
  EXPECT_EQ(Invoke(peer, "getFont", "()Ltarnwick/glintkit/MComDef$MFont;").o, nullptr);
}

TEST_F(Controls, ListAndProgressHandlersGetTheirArguments) {
  FakeWidget *list = Fake(UICTRL_CLASS_LISTVIEW);
  jobject peer = PeerOf("MList", list);
  // A single argument ends up in p2 with p1 left 0. uniformMove uses both words, its first
  // argument in p1.
  Invoke(peer, "setCount", "(I)V", {I(25)});
  Invoke(peer, "setStartIndex", "(I)V", {I(4)});
  Invoke(peer, "uniformMove", "(II)V", {I(500), I(-120)});
  Invoke(peer, "offset", "(I)V", {I(-30)});
  Invoke(peer, "stop", "()V");
  const struct {
    const char *fn;
    intptr_t p1, p2;
  } want[] = {{kListCount, 0, 25},
              {kListStart, 0, 4},
              {kListUniform, 500, -120},
              {kListOffset, 0, -30},
              {kListStop, 0, 0}};
  ASSERT_EQ(g_calls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g_calls[i].fn, want[i].fn);
    EXPECT_EQ(g_calls[i].widget, list);
    EXPECT_EQ(g_calls[i].p1, want[i].p1) << want[i].fn;
    EXPECT_EQ(g_calls[i].p2, want[i].p2) << want[i].fn;
  }
  g_reply = 6;
  EXPECT_EQ(Invoke(peer, "getStartIndex", "()I").i, 6);
  // The count is not read back.
  g_calls.clear();
  // 25 was set above, so 0 shows that the native neither asks the control nor remembers the count.
  EXPECT_EQ(Invoke(peer, "getCount", "()I").i, 0);
  EXPECT_TRUE(g_calls.empty());
  jobject bar = PeerOf("MProgressBar", Fake(UICTRL_CLASS_PROGRESSBAR));
  // 101 must arrive unchanged: the native applies no upper limit of its own.
  Invoke(bar, "setCompletion", "(I)V", {I(101)});
  EXPECT_EQ(g_calls.back().fn, kProgress);
  EXPECT_EQ(g_calls.back().p1, 0);
  EXPECT_EQ(g_calls.back().p2, 101);
}

TEST_F(Controls, GridHandlersMessagesAndPostedMove) {
  FakeWidget *grid = Fake(UICTRL_CLASS_GRIDVIEW);
  jobject peer = PeerOf("MGrid", grid);
  Invoke(peer, "setCount", "(I)V", {I(40)});
  Invoke(peer, "setStartIndex", "(I)V", {I(12)});
  Invoke(peer, "offset", "(I)V", {I(-64)});
  Invoke(peer, "stop", "()V");
  // The uniform move is posted, not sent.
  Invoke(peer, "uniformMove", "(II)V", {I(400), I(-90)});
  // Three values do not fit in two words, so they go as a record by address, which a sent message
  // can carry. The posted move above needs no more than its two words.
  Invoke(peer, "_setLocus", "(IIF)V", {I(3), I(7), F(1.5f)});
  // Handlers called directly are recorded with message 0; the last two rows go through PostMessage
  // and SendMessage and carry a real one.
  const struct {
    const char *fn;
    MDWord msg;
    intptr_t p1, p2;
  } want[] = {{kGridCount, 0, 0, 40},
              {kGridStart, 0, 0, 12},
              {kGridOffset, 0, 0, -64},
              {kGridStop, 0, 0, 0},
              {"post", UIGV_MSG_LAYOUT_UNIFORM, 400, -90},
              {"send", UIGV_MSG_SET_LOCUS, 0, 0}};
  ASSERT_EQ(g_calls.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g_calls[i].fn, want[i].fn);
    EXPECT_EQ(g_calls[i].widget, grid);
    EXPECT_EQ(g_calls[i].msg, want[i].msg) << want[i].fn;
    EXPECT_EQ(g_calls[i].p1, want[i].p1) << want[i].fn;
    if (i < 5) {
      EXPECT_EQ(g_calls[i].p2, want[i].p2) << want[i].fn;  // the last is the record
    }
  }
  EXPECT_EQ(g_calls[5].words, (std::vector<MInt32>{3, 7}));
  EXPECT_EQ(g_calls[5].floats, (std::vector<MFloat>{1.5f}));
  g_reply = 9;
  EXPECT_EQ(Invoke(peer, "getStartIndex", "()I").i, 9);
  g_calls.clear();
  EXPECT_EQ(Invoke(peer, "getCount", "()I").i, 0);
  EXPECT_TRUE(g_calls.empty());
  FakeWidget *item = Fake(UICTRL_CLASS_BUTTON);
  g_sub = item;
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(14)}).i, QVJNI_HandleFind(item, kQvjniKindWidget));
  EXPECT_EQ(g_calls.back().p1, 14);
  // RecGridFetch writes this null into the out-word and still reports success, so the native has
  // to turn a null item into 0.
  g_sub = nullptr;
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(15)}).i, 0);
}

// fetch answers the handle that the item's peer holds, 0 when no item shows the index or the
// item has no handle.
TEST_F(Controls, FetchAnswersTheItemsHandle) {
  jobject peer = PeerOf("MList", Fake(UICTRL_CLASS_LISTVIEW));
  FakeWidget *item = Fake(UIWT_CLASS);
  g_sub = item;
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(8)}).i, QVJNI_HandleFind(item, kQvjniKindWidget));
  EXPECT_EQ(g_calls.back().p1, 8);
  g_sub = nullptr;
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(9)}).i, 0);
  // Never interned, so there is no handle to find. It can live on the stack because it is not in
  // fakes_, which TearDown deletes.
  FakeWidget unhandled{UIWT_CLASS, 0};
  g_sub = &unhandled;
  // Taken before the fetch: an equal count afterwards shows that the native looked for a handle
  // and did not create one.
  const MInt32 live = QVJNI_HandleLiveCount();
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(9)}).i, 0);
  EXPECT_EQ(QVJNI_HandleLiveCount(), live);
  g_sub = item;
  // The recorder still hands out the item, so the 0 comes from the failed result.
  g_result = MERR_INVALID_PARAM;
  EXPECT_EQ(Invoke(peer, "fetch", "(I)I", {I(8)}).i, 0);
}

// Texts reach Java through UTF-16: characters beyond 16 bits as surrogate pairs, bytes that
// start no character as U+FFFD, long texts whole.
TEST_F(Controls, TextsBecomeJavaStringsThroughUtf16) {
  jobject peer = PeerOf("MButton", Fake(UICTRL_CLASS_BUTTON));
  // Longer than the 256 units that QVJNI_StringFromUtf8 keeps on its stack, so this text takes the
  // path that allocates.
  const std::string longText(700, 'q');
  // E2 82 lacks its third byte, so both bytes become U+FFFD. C0 80 decodes to a zero unit. ED A0
  // BD and ED B8 80 decode one after the other to D83D and DE00, which together read as U+1F600.
  // The text with FF is split into two literals because the hex escape would otherwise take in the
  // b.
  const struct {
    const char *utf8;
    // Holds its own length, and the row with a single zero unit is built by count, because a
    // string made from a literal would end at its first zero.
    std::u16string units;
  } rows[] = {
      {"", u""},
      {"Play \xC3\xA9\xE2\x82\xAC", u"Play \u00e9\u20ac"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},
      {"\xC0\x80", std::u16string(1, u'\0')},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
      {longText.c_str(), std::u16string(700, u'q')},
  };
  for (const auto &r : rows) {
    g_text = r.utf8;
    EXPECT_EQ(Units(Invoke(peer, "getText", "()Ljava/lang/String;").o), r.units) << r.utf8;
  }
  g_text = nullptr;
  EXPECT_EQ(Invoke(peer, "getText", "()Ljava/lang/String;").o, nullptr);
}

// A peer whose mHandle is 0, not a handle or a handle that went, and a peer whose widget is of
// another class where a handler is called directly: nothing reaches the controls, and the
// natives answer 0, false or null.
TEST_F(Controls, WithoutALiveControlOfItsClassNothingIsReached) {
  const struct {
    const char *cls, *name, *sig;
    std::vector<jvalue> args;
    // For these natives a widget of another class is a valid target, so the loop leaves out that
    // one handle for them. The dead handles are tried on all rows.
    bool byMessage;  // reaches any widget
  } rows[] = {
      {"MButton", "getText", "()Ljava/lang/String;", {}, false},
      {"MButton", "setText", "(ILjava/lang/String;)V", {I(1), L(nullptr)}, true},
      {"MButton", "setState", "(I)V", {I(1)}, true},
      {"MButton", "setPushState", "(Z)V", {Z(true)}, true},
      {"MButton", "isPushed", "()Z", {}, true},
      {"MCheckBox", "_getText", "()Ljava/lang/String;", {}, false},
      {"MCheckBox", "_setText", "(Ljava/lang/String;II)V", {L(nullptr), I(1), I(1)}, false},
      {"MCheckBox", "_setCheck", "(Z)V", {Z(true)}, false},
      {"MCheckBox", "_isCheck", "()Z", {}, false},
      {"MRadioBox", "getCheck", "()I", {}, false},
      {"MRadioBox", "setCheck", "(I)Z", {I(0)}, false},
      {"MStaticText", "setText", "(Ljava/lang/String;)V", {L(nullptr)}, false},
      {"MStaticText", "getText", "()Ljava/lang/String;", {}, false},
      {"MStaticText", "getFont", "()Ltarnwick/glintkit/MComDef$MFont;", {}, false},
      {"MProgressBar", "setCompletion", "(I)V", {I(50)}, false},
      {"MSliderBar", "_setRange", "(I)V", {I(5)}, true},
      {"MSliderBar", "_getRange", "()I", {}, true},
      {"MSliderBar", "_setPosition", "(I)V", {I(5)}, true},
      {"MSliderBar", "_getPosition", "()I", {}, true},
      {"MList", "setCount", "(I)V", {I(5)}, false},
      {"MList", "setStartIndex", "(I)V", {I(1)}, false},
      {"MList", "getStartIndex", "()I", {}, false},
      {"MList", "fetch", "(I)I", {I(1)}, false},
      {"MList", "uniformMove", "(II)V", {I(1), I(1)}, false},
      {"MList", "offset", "(I)V", {I(1)}, false},
      {"MList", "stop", "()V", {}, false},
      {"MList", "_forceUpdate", "()V", {}, true},
      {"MGrid", "setCount", "(I)V", {I(5)}, false},
      {"MGrid", "setStartIndex", "(I)V", {I(1)}, false},
      {"MGrid", "getStartIndex", "()I", {}, false},
      {"MGrid", "fetch", "(I)I", {I(1)}, false},
      {"MGrid", "uniformMove", "(II)V", {I(1), I(1)}, true},
      {"MGrid", "offset", "(I)V", {I(1)}, false},
      {"MGrid", "stop", "()V", {}, false},
      {"MGrid", "setPage", "(II)V", {I(1), I(1)}, true},
      {"MGrid", "_setLocus", "(IIF)V", {I(3), I(1), F(0.5f)}, true},
      {"MGrid", "_setElasticInterval", "(I)V", {I(1)}, true},
      {"MTurnPage", "_bindTexture", "(II)V", {I(1), I(2)}, true},
      {"MTurnPage", "_turnPageOn", "(Z)V", {Z(true)}, true},
      {"MTurnPage", "_turnPageOff", "(Z)V", {Z(true)}, true},
      {"MTurnPage", "turnPageHide", "(Z)V", {Z(true)}, true},
      {"MTurnPage", "setTriggerMode", "(Z)V", {Z(true)}, true},
      {"MTurnPage", "flipStart", "(III)V", {I(1), I(2), I(3)}, true},
      {"MTurnPage", "flipRelease", "()V", {}, true},
      {"MTurnPage", "flipMove", "(II)V", {I(1), I(2)}, true},
      {"MTurnPage", "getFlipMatrix", "()Ltarnwick/glintkit/MMatrix;", {}, true},
      {"MTurnPage", "offsetFlipMatrix", "(Ltarnwick/glintkit/MMatrix;)Z", {L(nullptr)}, true},
      {"MTurnPage", "getFlipRect", "()Ltarnwick/utils/MRect;", {}, true},
      {"MTurnPage", "flipCancel", "()V", {}, true},
      {"MTurnPage", "_companionAnimation", "(II)V", {I(0), I(1)}, true},
  };
  // Made without Fake, so TearDown does not release and delete it a second time.
  FakeWidget *gone = new FakeWidget{UICTRL_CLASS_BUTTON, 0};
  const jint stale = QVJNI_HandleIntern(gone, kQvjniKindWidget);
  // After this, stale is an int that once resolved to a widget and no longer does; the tests below
  // use it as a number.
  QVJNI_HandleRelease(gone);
  delete gone;
  // A widget of a class that none of these controls has.
  const jint other = QVJNI_HandleFind(Fake(UICTRL_CLASS_SCROLLBAR), kQvjniKindWidget);
  // These answers differ from 0, false and null, so a native that did reach a control would show
  // it in its return value as well as in g_calls.
  g_reply = 1;
  g_text = "x";
  g_sub = Fake(UICTRL_CLASS_CHECKBOX);
  for (const auto &r : rows) {
    // 0 is a peer without a widget, -1 and 12345 are ints that name no live handle, stale has been
    // released, and other is live but of another class.
    for (jint handle : {0, -1, 12345, stale, other}) {
      if (handle == other && r.byMessage) continue;
      g_calls.clear();
      const Answer a = Invoke(Peer(r.cls, handle), r.name, r.sig, r.args);
      // Names the call that got through, which a bare check for an empty vector would not.
      for (const Call &c : g_calls) ADD_FAILURE() << r.cls << "." << r.name << " reached " << c.fn;
      EXPECT_EQ(a.i, 0) << r.name;
      EXPECT_EQ(a.z, JNI_FALSE) << r.name;
      EXPECT_EQ(a.o, nullptr) << r.name;
    }
  }
  // A companion that is not a live widget binds nothing.
  jobject page = PeerOf("MTurnPage", Fake(kNoClass));
  // The page itself is live here, so an empty g_calls shows that the companion's int stopped the
  // message. Widget 0 is not in the loop because it does send, to unbind.
  g_calls.clear();
  for (jint widget : {-1, stale, 777})
    Invoke(page, "_companionAnimation", "(II)V", {I(widget), I(3)});
  EXPECT_TRUE(g_calls.empty());
}

// Parameter objects of another class than the signature's (possible through JNI) are refused.
TEST_F(Controls, ParameterObjectsOfAnotherClassAreRefused) {
  jobject page = PeerOf("MTurnPage", Fake(kNoClass));
  jobject text = PeerOf("MStaticText", Fake(UICTRL_CLASS_STATICTEXT));
  // Fits none of the three natives. JNI does not promise to match an argument's class to the
  // signature, so the check has to be made in the native before it reads fields.
  jobject wrong = NewJava(env_, "tarnwick/utils/MPoint");
  jclass pc = env_->GetObjectClass(page);
  jclass tc = env_->GetObjectClass(text);
  jmethodID offset = env_->GetMethodID(pc, "offsetFlipMatrix", "(Ltarnwick/glintkit/MMatrix;)Z");
  jmethodID setRect = env_->GetMethodID(pc, "setRect", "(Ltarnwick/utils/MRect;)V");
  jmethodID setFont = env_->GetMethodID(tc, "SetFont", "(Ltarnwick/glintkit/MComDef$MFont;)V");
  EXPECT_FALSE(env_->CallBooleanMethod(page, offset, wrong));
  Checked(env_);
  env_->CallVoidMethod(page, setRect, wrong);
  Checked(env_);
  env_->CallVoidMethod(text, setFont, wrong);
  Checked(env_);
  // Both peers have live widgets that these natives would otherwise reach, so the refused argument
  // is what kept the calls away.
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace

namespace {

TEST(ControlCalls, TheTableStartsWithTheRealFunctions) {
  // Puts the default table in place first, because this test has no fixture and must not depend on
  // what ran before it.
  QVJNI_SetCoreCalls(nullptr);
  const QVJNI_CoreCalls &c = *QVJNI_Core();
  EXPECT_EQ(c.SendMessage, &QVUW_SendMessage);
  EXPECT_EQ(c.PostMessage, &QVUW_PostMessage);
  EXPECT_EQ(c.GetClassType, &UIWT_GetClassType);
  EXPECT_EQ(c.GetSubByIndex, &UIWT_GetSubByIndex);
  EXPECT_EQ(c.GetWidgetID, &UIWT_GetID);
  EXPECT_EQ(c.ButtonText, &UIBT_GetText);
  EXPECT_EQ(c.CheckBoxText, &UICB_GetText);
  // Listed in the same order as real below. The two are compared by position, so an added handler
  // goes at the same place in both.
  const QVJNI_CoreCalls::ControlHandler handlers[] = {c.CheckBoxSetText,   c.CheckBoxSetCheck,
                                                      c.CheckBoxGetCheck,  c.RadioGetCheck,
                                                      c.RadioSetCheck,     c.StaticSetText,
                                                      c.StaticGetText,     c.StaticGetFont,
                                                      c.StaticSetFont,     c.ProgressSetCompletion,
                                                      c.ListSetItemCount,  c.ListSetStartIndex,
                                                      c.ListGetStartIndex, c.ListFetchItem,
                                                      c.ListLayoutUniform, c.ListLayoutOffset,
                                                      c.ListLayoutStop,    c.GridSetCount,
                                                      c.GridSetStartIndex, c.GridGetStartIndex,
                                                      c.GridFetchItem,     c.GridOffset,
                                                      c.GridStop};
  const QVJNI_CoreCalls::ControlHandler real[] = {
      UICB_OnSetText,       UICB_OnSetCheck,      UICB_OnGetCheck,      UIRB_OnGetCheck,
      UIRB_OnSetCheck,      UIST_OnSetText,       UIST_OnGetText,       UIST_OnGetFont,
      UIST_OnSetFont,       UIPS_OnSetCompletion, UILV_OnSetItemCount,  UILV_OnSetStartIndex,
      UILV_OnGetStartIndex, UILV_OnFetchItem,     UILV_OnLayoutUniform, UILV_OnLayoutOffset,
      UILV_OnLayoutStop,    UIGV_OnSetCount,      UIGV_OnSetStartIndex, UIGV_OnGetStartIndex,
      UIGV_OnFetchItem,     UIGV_OnOffset,        UIGV_OnStop};
  // The index is printed on a mismatch, since two function addresses would not say which entry is
  // wrong.
  for (size_t i = 0; i < sizeof(real) / sizeof(real[0]); ++i) EXPECT_EQ(handlers[i], real[i]) << i;
}

}  // namespace
