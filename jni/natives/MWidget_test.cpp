// The widget natives and the widget message procedure, on recorded widget calls: creation and
// the peer binding, the messages as Java sees them, and what each native hands the core.
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "jni/natives/MWidget.h"
#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/natives/valueobjects.h"
#include "jni/qvjni_handle.h"
#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/controls/uictrl_frame.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uistatictext.h"
#include "ui/controls/uiturnpage.h"
#include "ui/core/ui_message.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiwidget.h"
#include "ui/resources/xul_format.h"

namespace {

// ---- Recorded widget calls. Widgets are addresses that nothing dereferences.

struct FakeWidget {
  // Eight bytes per element keep the addresses of neighbouring widgets distinct. The contents are
  // left alone, because a widget here is no more than an identity to compare and to use as a map
  // key.
  MByte bytes[8];
};
// Sixteen widgets bound what a test may use: Widget(i) does no range check, and TearDown releases
// the handles of indices 0 to 15. A test that needs a higher index has to raise the size and that
// loop together.
FakeWidget g_widgets[16];
// Four elements, matched by the second release loop in TearDown. An element count set in
// g_elementCount must stay at or below 4, since RecElementByIndex takes an address from this array
// for each index under the count.
FakeWidget g_elements[4];
MHandle Widget(int i) {
  return &g_widgets[i];
}
MHandle Element(int i) {
  return &g_elements[i];
}

// One recorded call. The recorders fill what applies to their call and leave the rest at its
// default, so a field is meaningful only together with fn. Arguments that arrive by pointer are
// copied in, because the tests read the record after the native that owned the memory has
// returned.
struct WCall {
  std::string fn;
  MHandle widget = nullptr;
  MHandle parent = nullptr;
  MHandle user = nullptr;
  QVUI_FnMsgProc proc = nullptr;
  QVUI_UID uid{};
  std::vector<MDWord> ids;
  MDWord id = 0;
  // Two general words, pointer-wide so that a widget address passed as a message word survives.
  // Their meaning depends on fn: SetVersion keeps its mode in a, SetProp its size, PostMessage its
  // two parameters in a and b.
  intptr_t a = 0, b = 0;
  std::vector<MByte> value;
  MRECT rect{};
  UIAA_RenderTextureRequest tex{};
  UIAA_RenderBufferRequest buf{};
  MBITMAP *bitmap = nullptr;
};

// Calls in the order they arrived. Tests clear this before the step they look at and then index it
// by position.
std::vector<WCall> g_calls;
// User data by widget, standing in for what the core would store. It holds the bindings handed to
// creations or set by Bind, and TearDown walks it to find the bindings a test left behind.
std::map<MHandle, MHandle> g_userData;
std::map<MHandle, MInt32> g_elementCount;
MRESULT g_result = 0;             // what the recorded calls answer
MHandle g_created = nullptr;      // what a creation makes
bool g_reportDestroy = false;     // a creation reports the widget's destruction, then fails
MHandle g_destroyPeer = nullptr;  // a creation reports the destruction of this binding's widget
MHandle g_parentOf = nullptr;
MRECT g_crop = {1, 2, 3, 4};
std::map<MHandle, std::vector<MHandle>> g_subs;  // the sub-widgets creations made, by parent
std::vector<MHandle> g_copies;  // array copies a creation makes before the widget it hands back
JNIEnv *g_env = nullptr;
jobject g_bindDuring = nullptr;  // a creation binds this peer after its destruction reports
// The binding QVJNI_BindPeer gave for g_bindDuring. No widget carries it, so the TearDown walk
// over g_userData cannot find it and the test that asks for it must unbind it.
MHandle g_boundDuring = nullptr;

// The names alone, in call order. Comparing them as a whole catches an extra or missing call as
// well as a wrong order, which a look at single records would not.
std::vector<std::string> Fns() {
  std::vector<std::string> v;
  for (const WCall &c : g_calls) v.push_back(c.fn);
  return v;
}

// The common tail of both creation recorders. The order matters: destruction reports come first,
// then the late binding, then the array copies, and only then the result. That way a failing
// creation can still have reported a destruction or left copies carrying the user data, which are
// the cases the tests set up.
MRESULT Made(MHandle parent, MHandle user, MHandle *widget) {
  if (g_reportDestroy) s_MWidget_MsgProc(user, kMsgWidgetDestroy, 0, 0);
  if (g_destroyPeer != nullptr) {
    // The request is taken and cleared before the message goes out, so the report happens once
    // even if handling it leads to another creation.
    MHandle peer = g_destroyPeer;
    g_destroyPeer = nullptr;
    s_MWidget_MsgProc(peer, kMsgWidgetDestroy, 0, 0);
  }
  if (g_bindDuring != nullptr) {
    g_boundDuring = QVJNI_BindPeer(g_env, g_bindDuring);
    g_bindDuring = nullptr;
  }
  // Each copy gets the peer's procedure and user data, as the loader gives them.
  for (MHandle copy : g_copies) {
    g_userData[copy] = user;
    if (parent != nullptr) g_subs[parent].push_back(copy);
  }
  // Checked after the copies were stored, so a failure leaves them in g_userData and g_subs with
  // the binding still on them. The caller has to find them through the parent and clear them.
  if (g_result != 0) {
    *widget = nullptr;
    return g_result;
  }
  *widget = g_created;
  // With no g_created the creation succeeds but hands back null, and nothing is stored for it.
  if (g_created != nullptr) {
    g_userData[g_created] = user;
    if (parent != nullptr) g_subs[parent].push_back(g_created);
  }
  return 0;
}

// Answers 0 whatever g_result says, so a test that makes creations fail still sees the mode set
// before the creation and put back after it.
MRESULT RecSetVersion(MHandle, MInt32 mode) {
  WCall c;
  c.fn = "SetVersion";
  c.a = mode;
  g_calls.push_back(c);
  return 0;
}

MRESULT RecCreate(MHandle, const QVUI_UID *uid, MDWord panel, QVUI_FnMsgProc proc, MHandle user,
                  MHandle *widget) {
  WCall c;
  c.fn = "Create";
  c.uid = *uid;
  c.id = panel;
  c.proc = proc;
  c.user = user;
  g_calls.push_back(c);
  // A top panel has no parent here, so neither it nor a copy enters g_subs.
  return Made(nullptr, user, widget);
}

MRESULT RecCreateSceneNode(MHandle, const QVUI_UID *uid, const MDWord *ids, MDWord count,
                           MHandle parent, QVUI_FnMsgProc proc, MHandle user, MHandle *widget) {
  WCall c;
  c.fn = "CreateSceneNode";
  c.uid = *uid;
  // The IDs are copied out with their count, since the array belongs to the caller. The copy is
  // what lets a test compare a whole path such as 10, 12, 31 later.
  c.ids.assign(ids, ids + count);
  c.parent = parent;
  c.proc = proc;
  c.user = user;
  g_calls.push_back(c);
  return Made(parent, user, widget);
}

// Not recorded, like the sub-widget and element counts below. Lookups of this kind would otherwise
// show up in Fns and tie the tests to how often a native asks.
MHandle RecGetUserData(MHandle w) {
  return g_userData.count(w) ? g_userData[w] : nullptr;
}

// Records the change before making it and returns the earlier value. The global reference count
// taken at this moment lets a test prove an order: user data is cleared first, and the reference
// it stood for is deleted afterwards.
MHandle RecSetUserData(MHandle w, MHandle user) {
  WCall c;
  c.fn = "SetUserData";
  c.widget = w;
  c.user = user;
  c.a = QVJNI_GlobalRefCount();  // the reference the widget held is still there
  g_calls.push_back(c);
  MHandle old = RecGetUserData(w);
  g_userData[w] = user;
  return old;
}

// Appends a record and returns it so that the caller can add further fields. The reference points
// into g_calls and lasts only until the next record is pushed, so those fields must be filled in
// at once.
WCall &Rec(const char *fn, MHandle w, intptr_t a = 0, intptr_t b = 0) {
  WCall c;
  c.fn = fn;
  c.widget = w;
  c.a = a;
  c.b = b;
  g_calls.push_back(c);
  return g_calls.back();
}

// Counts what creations stored under this parent, copies first and then the widget handed back. A
// parent that never had a child gives 0 without adding an entry to the map.
MInt32 RecGetSubCount(MHandle w) {
  return g_subs.count(w) ? static_cast<MInt32>(g_subs[w].size()) : 0;
}
MHandle RecGetSubByIndex(MHandle w, MInt32 i) {
  return i >= 0 && i < RecGetSubCount(w) ? g_subs[w][i] : nullptr;
}
// Destroying a widget reports it to the widget's procedure, as the core does.
MRESULT RecDestroy(MHandle w) {
  Rec("Destroy", w);
  // The user data is read at this point, so a widget whose binding was cleared earlier sends its
  // report with null and reaches no peer. The procedure may call back into the recorders during
  // this call, and those records follow the Destroy one.
  s_MWidget_MsgProc(RecGetUserData(w), kMsgWidgetDestroy, 0, 0);
  return 0;
}

MHandle RecGetParent(MHandle w) {
  Rec("GetParent", w);
  return g_parentOf;
}
MRESULT RecCapture(MHandle w, MBool capture) {
  Rec("CaptureInput", w, capture);
  return g_result;
}
MRESULT RecSetEnable(MHandle w, MBool enable) {
  Rec("SetEnable", w, enable);
  return g_result;
}
MBool RecIsEnable(MHandle w) {
  Rec("IsEnable", w);
  // One switch serves both kinds of call: a g_result of 0 reads as enabled here and as success
  // elsewhere.
  return g_result == 0 ? 1 : 0;
}
MRESULT RecSetActive(MHandle w) {
  Rec("SetActive", w);
  return g_result;
}
MInt32 RecGetIndex(MHandle w) {
  Rec("GetIndex", w);
  // A fixed answer that differs from the codes 0, 2, 3 and 5 the tests expect elsewhere, so a
  // native that returned its status in place of the index would be noticed.
  return 6;
}
MRESULT RecSetProp(MHandle w, MDWord id, MVoid *value, MInt32 size) {
  WCall &c = Rec("SetProp", w, size);
  c.id = id;
  // Keeps the bytes as well as the size, so a test can check the width of the property and then
  // its value.
  c.value.assign(static_cast<MByte *>(value), static_cast<MByte *>(value) + size);
  return g_result;
}
MRESULT RecGetCrop(MHandle w, MRECT *rect) {
  Rec("GetCrop", w);
  *rect = g_crop;
  // The rectangle is written even when the result is a failure, so a caller has to go by the
  // result and not by what it finds in the rectangle.
  return g_result;
}
MRESULT RecSetCrop(MHandle w, const MRECT *rect) {
  Rec("SetCrop", w).rect = *rect;
  return g_result;
}
MInt32 RecElementCount(MHandle w) {
  return g_elementCount.count(w) ? g_elementCount[w] : 0;
}
MHandle RecElementByIndex(MHandle w, MInt32 i) {
  // Unlike the count, the fetch is recorded, with its index in a. An index outside the count gives
  // null, for example 5 when the widget has two elements.
  Rec("GetElementByIndex", w, i);
  return i >= 0 && i < RecElementCount(w) ? Element(i) : nullptr;
}
MRESULT RecRenderToTexture(MHandle w, const UIAA_RenderTextureRequest *r, QVAE_TextureKey *key) {
  WCall &c = Rec("RenderToTexture", w);
  c.tex = *r;
  // The request holds only a pointer to its rectangle, so the rectangle itself is copied too.
  // Reading tex.pRect after the native returned would reach memory that may be gone.
  c.rect = *r->pRect;
  *key = 9;
  // The key is set to 9 before a failure is returned as well. A native that passed the key on
  // without looking at the result would give 9 where the test expects 0.
  return g_result;
}
MRESULT RecRenderToBuffer(MHandle w, const UIAA_RenderBufferRequest *r, MBITMAP *bitmap) {
  WCall &c = Rec("RenderToBuffer", w);
  c.buf = *r;
  c.bitmap = bitmap;
  return g_result;
}
MRESULT RecPostMessage(MHandle w, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Rec("PostMessage", w, p1, p2).id = id;
  return g_result;
}

// Starts from the real table and replaces the entries the tests watch, so a call without a
// recorder still goes to the core. A native that starts using another widget call needs a recorder
// here, as the fake addresses mean nothing to the real one.
const QVJNI_CoreCalls kRecording = [] {
  QVJNI_CoreCalls c = *QVJNI_RealCoreCalls();
  c.SetVersion = RecSetVersion;
  c.WidgetCreate = RecCreate;
  c.WidgetCreateSceneNode = RecCreateSceneNode;
  c.GetSubCount = RecGetSubCount;
  c.GetSubByIndex = RecGetSubByIndex;
  c.WidgetDestroy = RecDestroy;
  c.WidgetGetUserData = RecGetUserData;
  c.WidgetSetUserData = RecSetUserData;
  c.WidgetGetParent = RecGetParent;
  c.WidgetCaptureInput = RecCapture;
  c.WidgetSetEnable = RecSetEnable;
  c.WidgetIsEnable = RecIsEnable;
  c.WidgetSetActive = RecSetActive;
  c.WidgetGetIndex = RecGetIndex;
  c.WidgetSetProp = RecSetProp;
  c.WidgetGetCrop = RecGetCrop;
  c.WidgetSetCrop = RecSetCrop;
  c.WidgetGetElementCount = RecElementCount;
  c.WidgetGetElementByIndex = RecElementByIndex;
  c.WidgetRenderToTexture = RecRenderToTexture;
  c.WidgetRenderToBuffer = RecRenderToBuffer;
  c.PostMessage = RecPostMessage;
  return c;
}();

// The fixture for the tests that need a JVM. It makes a context and a listener log, swaps in the
// recorded calls, and at the end compares references, handles and bindings with the counts taken
// at the start. A test therefore has to undo what TearDown cannot find through g_userData, Widget
// or Element.
class Peers : public CheckedJvmTest {
 protected:
  jobject ctx_ = nullptr;
  jint app_ = 0;
  jobject log_ = nullptr;
  // The counts from before the context was made. TearDown compares them after the context went, so
  // whatever the context itself takes must have been given back by then.
  MInt32 refs_ = 0, handles_ = 0, bound_ = 0;

  void SetUp() override {
    JvmTest::SetUp();
    if (HasFatalFailure()) return;
    // Taken before _create, so that the context's own handle and references fall inside the
    // measured span. Taking them later would make the comparison in TearDown fail once _destroy
    // gives those back.
    refs_ = QVJNI_GlobalRefCount();
    handles_ = QVJNI_HandleLiveCount();
    bound_ = QVJNI_BoundPeerCount();
    ctx_ = NewJava(env_, "tarnwick/glintkit/MContext");
    ASSERT_EQ(CallInt(env_, ctx_, "_create"), 0);
    app_ = IntField(env_, ctx_, "mHandle");
    log_ = NewJava(env_, "qvui/test/MessageLog");
    g_calls.clear();
    g_userData.clear();
    g_elementCount.clear();
    g_result = 0;
    g_created = nullptr;
    g_reportDestroy = false;
    g_destroyPeer = nullptr;
    g_parentOf = nullptr;
    g_subs.clear();
    g_copies.clear();
    g_env = env_;
    g_bindDuring = nullptr;
    g_boundDuring = nullptr;
    // Installed last, after the context was created through the real calls and the globals were
    // reset. No call from the set-up can then end up among a test's records.
    QVJNI_SetCoreCalls(&kRecording);
  }
  // The order counts: bindings and handles go while the recorded calls still answer for the fake
  // widgets, then the table is switched back, and only then is the context destroyed. The counts
  // are compared last, when nothing of the test should remain.
  void TearDown() override {
    // Whatever the test left bound or named goes, so that nothing is left over.
    for (auto &kv : g_userData)
      if (QVJNI_IsBoundPeer(kv.second)) QVJNI_UnbindPeer(env_, kv.second);
    // Runs over all sixteen and four addresses, whether or not the test gave them a handle.
    // Handles for other objects, such as a mesh or a bitmap, are left to the test that interned
    // them.
    for (int i = 0; i < 16; ++i) QVJNI_HandleRelease(Widget(i));
    for (int i = 0; i < 4; ++i) QVJNI_HandleRelease(Element(i));
    QVJNI_SetCoreCalls(nullptr);
    if (ctx_ != nullptr) CallVoid(env_, ctx_, "_destroy");
    EXPECT_EQ(QVJNI_BoundPeerCount(), bound_);
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs_);
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }

  // A peer of the class on this context, with the log as its listener.
  jobject Peer(const char *cls = "tarnwick/glintkit/MWidget") {
    jobject p = NewJava(env_, cls);
    SetField(env_, p, "mContext", "Ltarnwick/glintkit/MContext;", ctx_);
    // The method is looked up on MWidget and not on the peer's own class. The ID works for a
    // subclass such as MList too, because the listener method is inherited.
    jclass c = env_->FindClass("tarnwick/glintkit/MWidget");
    env_->CallVoidMethod(p,
                         env_->GetMethodID(c, "setOnMessageListener",
                                           "(Ltarnwick/glintkit/MWidget$OnMessageListener;)V"),
                         log_);
    Checked(env_);
    return p;
  }
  // Binds the peer to a widget as a creation would.
  MHandle Bind(jobject peer, MHandle widget) {
    // Makes the three links a live peer has: the binding names the widget, the widget's user data
    // holds the binding, and mHandle names the widget for the natives. Messages arrive through the
    // second link, native calls through the third, so leaving one out would break half of a test.
    // The returned value is what the message procedure takes as user data.
    MHandle ref = QVJNI_BindPeer(env_, peer);
    QVJNI_SetPeerWidget(ref, widget);
    g_userData[widget] = ref;
    SetIntField(env_, peer, "mHandle", QVJNI_HandleIntern(widget, kQvjniKindWidget));
    return ref;
  }

  // Takes the argument as a jvalue, so a table can hold an int for one row and a boolean for the
  // next and call both through the same line.
  jint IA(jobject o, jmethodID m, const jvalue *a) {
    const jint v = env_->CallIntMethodA(o, m, a);
    Checked(env_);
    return v;
  }
  // For static natives, which get their handle as an argument and not from a peer's mHandle.
  template <typename... A>
  jint SI(jclass c, jmethodID m, A... a) {
    const jint v = env_->CallStaticIntMethod(c, m, a...);
    Checked(env_);
    return v;
  }

  jint LogCount() { return CallInt(env_, log_, "count"); }
  jint LogMsg(jint i) { return CallIntArg(log_, "msg", i); }
  jobject LogObj(const char *name, jint i) {
    jclass c = env_->GetObjectClass(log_);
    jobject o =
        env_->CallObjectMethod(log_, env_->GetMethodID(c, name, "(I)Ljava/lang/Object;"), i);
    Checked(env_);
    return o;
  }
  jobject LogWidget(jint i) {
    jclass c = env_->GetObjectClass(log_);
    jobject o = env_->CallObjectMethod(
        log_, env_->GetMethodID(c, "widget", "(I)Ltarnwick/glintkit/MWidget;"), i);
    Checked(env_);
    return o;
  }
  // The event as a vector, empty when the message carried none. An empty vector can't equal the
  // five expected values, so a missing event shows as a mismatch and not as a crash.
  std::vector<jint> LogEvent(jint i) {
    jclass c = env_->GetObjectClass(log_);
    jintArray a = static_cast<jintArray>(
        env_->CallObjectMethod(log_, env_->GetMethodID(c, "event", "(I)[I"), i));
    Checked(env_);
    std::vector<jint> v;
    if (a == nullptr) return v;
    v.resize(env_->GetArrayLength(a));
    env_->GetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
    return v;
  }
  jint CallIntArg(jobject o, const char *name, jint arg) {
    jclass c = env_->GetObjectClass(o);
    jint v = env_->CallIntMethod(o, env_->GetMethodID(c, name, "(I)I"), arg);
    Checked(env_);
    return v;
  }
  void ClearLog() { CallVoid(env_, log_, "clear"); }
  // Gives the runtime class, not the declared one, as a dotted name. A null object becomes the
  // text "<null>", so the tables can expect null in the same column as a class.
  std::string ClassOf(jobject o) {
    if (o == nullptr) return "<null>";
    jclass c = env_->GetObjectClass(o);
    jclass k = env_->FindClass("java/lang/Class");
    jstring s = static_cast<jstring>(
        env_->CallObjectMethod(c, env_->GetMethodID(k, "getName", "()Ljava/lang/String;")));
    Checked(env_);
    return JavaString(env_, s);
  }
  bool IsInstance(jobject o, const char *cls) {
    jclass c = env_->FindClass(cls);
    return o != nullptr && env_->IsInstanceOf(o, c);
  }
  jmethodID M(jobject o, const char *name, const char *sig) {
    jclass c = env_->GetObjectClass(o);
    jmethodID m = env_->GetMethodID(c, name, sig);
    Checked(env_);
    return m;
  }
  // Four separate words let a test give each a different value and so notice two of them being
  // swapped on the way to the core.
  jobject Guid(jint a, jint b, jint c, jint d) {
    jobject g = NewJava(env_, "tarnwick/glintkit/MComDef$GUID");
    SetIntField(env_, g, "mData1", a);
    SetIntField(env_, g, "mData2", b);
    SetIntField(env_, g, "mData3", c);
    SetIntField(env_, g, "mData4", d);
    return g;
  }
  // An empty vector gives an array of length 0 and not null. Creation has to refuse both, so a
  // test that means null passes nullptr itself.
  jintArray Ints(const std::vector<jint> &v) {
    jintArray a = env_->NewIntArray(static_cast<jsize>(v.size()));
    env_->SetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
    return a;
  }
  std::vector<jint> IntArray(jobject a) {
    std::vector<jint> v;
    if (a == nullptr) return v;
    jintArray arr = static_cast<jintArray>(a);
    v.resize(env_->GetArrayLength(arr));
    env_->GetIntArrayRegion(arr, 0, static_cast<jsize>(v.size()), v.data());
    return v;
  }
  // Calls _create on the peer's own class and fails the test on a pending Java exception before
  // the result is used. An argument of 0 for parent asks for a top panel.
  jint Create(jobject peer, jint instance, jint parent, jobject guid, jintArray ids) {
    const jint v =
        env_->CallIntMethod(peer, M(peer, "_create", "(IILtarnwick/glintkit/MComDef$GUID;[I)I"),
                            instance, parent, guid, ids);
    Checked(env_);
    return v;
  }
  jint CreateTop(jobject peer, jint instance, jobject guid, jint panel) {
    const jint v = env_->CallIntMethod(
        peer, M(peer, "_createTopWidget", "(ILtarnwick/glintkit/MComDef$GUID;I)I"), instance, guid,
        panel);
    Checked(env_);
    return v;
  }
};

// Needs no JVM, since the class name is worked out from the message and the tag alone. The same
// tag can give different classes: GRIDITEM is a plain widget for a child or a list item and a
// button for a grid item.
TEST(PeerClass, TagsNameTheirClassesPerAskingMessage) {
  const char *W = "tarnwick.glintkit.MWidget";
  const char *B = "tarnwick.glintkit.widget.MButton";
  const char *G = "tarnwick.glintkit.widget.MGrid";
  const struct {
    const char *tag;
    // The expected class for each of the three messages that can ask for a peer, in the order the
    // loop below sends them.
    const char *child, *listItem, *gridItem;
  } cases[] = {
      {"PANEL", W, W, W},
      {"WIDGET", W, W, W},
      {"BUTTON", B, B, B},
      {"LISTITEM", B, B, B},
      {"GRIDITEM", W, W, B},  // a button only as a grid's item
      {"LISTVIEW", "tarnwick.glintkit.widget.MList", "tarnwick.glintkit.widget.MList",
       "tarnwick.glintkit.widget.MList"},
      {"GRIDVIEW", G, W, G},  // no grid inside a list item
      {"CHECKBOX", "tarnwick.glintkit.widget.MCheckBox", "tarnwick.glintkit.widget.MCheckBox",
       "tarnwick.glintkit.widget.MCheckBox"},
      {"RADIOITEM", "tarnwick.glintkit.widget.MCheckBox", "tarnwick.glintkit.widget.MCheckBox",
       "tarnwick.glintkit.widget.MCheckBox"},
      {"RADIOBOX", "tarnwick.glintkit.widget.MRadioBox", "tarnwick.glintkit.widget.MRadioBox",
       "tarnwick.glintkit.widget.MRadioBox"},
      {"STATICTEXT", "tarnwick.glintkit.widget.MStaticText", "tarnwick.glintkit.widget.MStaticText",
       "tarnwick.glintkit.widget.MStaticText"},
      {"PROGRESSBAR", "tarnwick.glintkit.widget.MProgressBar",
       "tarnwick.glintkit.widget.MProgressBar", "tarnwick.glintkit.widget.MProgressBar"},
      {"SLIDERBAR", "tarnwick.glintkit.widget.MSliderBar", "tarnwick.glintkit.widget.MSliderBar",
       "tarnwick.glintkit.widget.MSliderBar"},
      {"TURNPAGE", "tarnwick.glintkit.widget.MTurnPage", "tarnwick.glintkit.widget.MTurnPage",
       "tarnwick.glintkit.widget.MTurnPage"},
      // A dotted tag is a class name as it stands; anything else is a plain widget.
      {"ui.CustomPanel", "ui.CustomPanel", "ui.CustomPanel", "ui.CustomPanel"},
      {".", ".", ".", "."},
      {"button", W, W, W},  // tags are case-sensitive
      {"BUTTON ", W, W, W},
      {"CUSTOM", W, W, W},
      {"", W, W, W},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(QVJNI_PeerClassName(kMsgCreateChild, c.tag), c.child) << c.tag;
    EXPECT_STREQ(QVJNI_PeerClassName(kMsgListItemCreate, c.tag), c.listItem) << c.tag;
    EXPECT_STREQ(QVJNI_PeerClassName(kMsgGridItemCreate, c.tag), c.gridItem) << c.tag;
  }
  // A null tag is treated like an unknown one and not dereferenced.
  EXPECT_STREQ(QVJNI_PeerClassName(kMsgCreateChild, nullptr), W);
}

// Eight gesture messages arrive in Java as the one message 0x1400, told apart by the first entry
// of the event. The first parameter carries the speeds and the second the position, each packed
// with x in the low half and y in the high half.
TEST_F(Peers, GesturesReachJavaAsOneMessageWithTheirHalves) {
  jobject peer = Peer();
  MHandle ref = Bind(peer, Widget(0));
  // The high half has its top bit set on purpose: 0xFFFF is -1 read as signed and 65535 read as
  // unsigned. A y below 0x8000 would give the same number both ways and hide a wrong reading.
  const MDWord kPos = 0xFFFF0005u;    // x 5, y -1 or 65535
  const MDWord kSpeed = 0xFFFE0003u;  // x 3, y -2
  const struct {
    MDWord msg;
    std::vector<jint> event;  // action, x, y, x speed, y speed
  } cases[] = {
      {0x1305, {8, 5, -1, 3, -2}},  // drag begin: the position's halves are signed
      {0x1306, {2, 5, 65535, 3, -2}}, {0x1307, {3, 5, 65535, 3, -2}},
      {0x1308, {7, 5, 65535, 3, -2}}, {0x1300, {0, 5, 65535, 0, 0}},  // no speeds: they stay 0
      {0x1301, {1, 5, 65535, 0, 0}},  {0x1303, {5, 5, 65535, 0, 0}},
      {0x1304, {6, 5, 65535, 0, 0}},
  };
  // The same two words go out with each message, so a difference between the rows comes from the
  // message alone. In the rows that carry speeds, 0xFFFE reads as -2 even where the position's
  // 0xFFFF reads as 65535.
  for (const auto &c : cases) {
    ClearLog();
    EXPECT_EQ(s_MWidget_MsgProc(ref, c.msg, kSpeed, kPos), 3) << std::hex << c.msg;
    ASSERT_EQ(LogCount(), 1) << std::hex << c.msg;
    EXPECT_EQ(LogMsg(0), 0x1400);
    EXPECT_EQ(LogEvent(0), c.event) << std::hex << c.msg;
  }
  // A cancel keeps the last position and clears the speeds.
  s_MWidget_MsgProc(ref, 0x1307, kSpeed, 0x00200010);
  // Clears the log but not what the procedure remembers. The 0x1307 just sent had position
  // 0x00200010, so x is 0x10 = 16 and y is 0x20 = 32, and the cancel below must report those and
  // not kPos.
  ClearLog();
  s_MWidget_MsgProc(ref, 0x131F, kSpeed, kPos);
  EXPECT_EQ(LogEvent(0), (std::vector<jint>{15, 16, 32, 0, 0}));
  // Other gesture IDs go the default way: both words as integers.
  for (MDWord id : {0x1302u, 0x1309u, 0x131Eu}) {
    ClearLog();
    s_MWidget_MsgProc(ref, id, 7, kPos);
    ASSERT_EQ(LogCount(), 1);
    EXPECT_EQ(LogMsg(0), static_cast<jint>(id));
    EXPECT_EQ(GetObjectValueInt(env_, LogObj("p1", 0)), 7);
    EXPECT_EQ(GetObjectValueInt(env_, LogObj("p2", 0)), static_cast<jint>(kPos));
  }
}

// Checks the record messages by class and by field. In the first two rows the words change places:
// the native record is the first word and the integer the second, while Java gets the integer as
// p1 and the object as p2. In the item rows the widget stays first, as its handle.
TEST_F(Peers, MessagesBecomeTheirJavaObjects) {
  jobject peer = Peer();
  MHandle ref = Bind(peer, Widget(0));
  // Both handles are interned before any message is sent, so the expected numbers are known when
  // the table is built. The procedure must find these same handles and not make new ones.
  const jint button = QVJNI_HandleIntern(Widget(1), kQvjniKindWidget);
  const jint item = QVJNI_HandleIntern(Widget(2), kQvjniKindWidget);
  UICTRL_PushRecord push = {Widget(1), 4, 77};
  UICTRL_CommandRecord command = {Widget(1), 5};
  UIListItemInfo info = {3, 1, 8};
  // Three words in the order new index, old index, animation ID, as the touch binding's fields
  // show below.
  const MInt32 track[3] = {2, 1, 40};
  struct Case {
    MDWord msg;
    QVUI_MsgParam p1, p2;
    jint javaMsg;
    const char *p1Class, *p2Class;
    std::vector<std::pair<const char *, jint>> p2Fields;
    // The value expected in p1, compared only where p1 is an Integer. The GUID row leaves it at 0
    // and is checked by class alone.
    jint p1Int;
  };
  const Case cases[] = {
      {0xA001,
       (QVUI_MsgParam)&push,
       9,
       0xA001,
       "java.lang.Integer",
       "tarnwick.glintkit.MWidget$MButtonPushInfo",
       {{"index", 4}, {"handle", button}, {"resId", 77}},
       9},
      {0x100E,
       (QVUI_MsgParam)&command,
       11,
       0x100E,
       "java.lang.Integer",
       "tarnwick.glintkit.MWidget$MCommandInfo",
       {{"index", 5}, {"handle", button}},
       11},
      {0xA080,
       (QVUI_MsgParam)Widget(2),
       (QVUI_MsgParam)&info,
       0xA080,
       "java.lang.Integer",
       "tarnwick.glintkit.widget.MList$MItemInfo",
       {{"index", 3}, {"startIndex", 1}, {"itemCount", 8}},
       item},
      {0xA070,
       (QVUI_MsgParam)Widget(2),
       (QVUI_MsgParam)&info,
       0xA070,
       "java.lang.Integer",
       "tarnwick.glintkit.widget.MGrid$MItemInfo_GV",
       {{"index", 3}, {"startIndex", 1}, {"itemCount", 8}},
       item},
      {0x100F, 1, 2, 0x100F, "tarnwick.glintkit.MComDef$GUID", "<null>", {}, 0},
      {0x1010, 5, 6, 0x1010, "java.lang.Integer", "java.lang.Integer", {}, 5},
      {0x1108, 65, 0, 0x1108, "java.lang.Integer", "java.lang.Integer", {}, 65},
      {0x1109, 66, 0, 0x1109, "java.lang.Integer", "java.lang.Integer", {}, 66},
      {0x4321, -3, 4, 0x4321, "java.lang.Integer", "java.lang.Integer", {}, -3},
  };
  for (const Case &c : cases) {
    ClearLog();
    // The procedure answers 3 for each row, whatever the listener did with the message.
    EXPECT_EQ(s_MWidget_MsgProc(ref, c.msg, c.p1, c.p2), 3);
    ASSERT_EQ(LogCount(), 1) << std::hex << c.msg;
    EXPECT_EQ(LogMsg(0), c.javaMsg);
    jobject p1 = LogObj("p1", 0);
    jobject p2 = LogObj("p2", 0);
    EXPECT_EQ(ClassOf(p1), c.p1Class) << std::hex << c.msg;
    EXPECT_EQ(ClassOf(p2), c.p2Class) << std::hex << c.msg;
    if (std::string(c.p1Class) == "java.lang.Integer") {
      EXPECT_EQ(GetObjectValueInt(env_, p1), c.p1Int) << std::hex << c.msg;
    }
    for (const auto &f : c.p2Fields) EXPECT_EQ(IntField(env_, p2, f.first), f.second) << f.first;
  }
  // Track notifications fill the context's touch binding; without a record they call nothing.
  for (MDWord id : {0xB000u, 0xB002u, 0xB008u}) {
    ClearLog();
    // Without a record the second word is 0. The procedure has to test it before reading three
    // integers through it, and then skips the listener altogether.
    s_MWidget_MsgProc(ref, id, 0, 0);
    EXPECT_EQ(LogCount(), 0) << std::hex << id;
    s_MWidget_MsgProc(ref, id, 0, (QVUI_MsgParam)track);
    ASSERT_EQ(LogCount(), 1);
    jobject bind = LogObj("p1", 0);
    // The object must be the context's own touchBind, not a fresh one with equal fields. It is
    // refilled for the next notification, so a listener that wants to keep the values has to copy
    // them.
    EXPECT_TRUE(env_->IsSameObject(
        bind, ObjectField(env_, ctx_, "touchBind", "Ltarnwick/glintkit/MWidget$MTouchBind;")));
    EXPECT_EQ(IntField(env_, bind, "newIndex"), 2);
    EXPECT_EQ(IntField(env_, bind, "oldIndex"), 1);
    EXPECT_EQ(IntField(env_, bind, "animID"), 40);
  }
  // User data that is no peer's binding reaches nothing.
  ClearLog();
  // Null and the address of an unrelated object stand for user data that is no binding. The second
  // shows that the value is looked up and not followed, since g_calls has nothing in it that looks
  // like a peer.
  EXPECT_EQ(s_MWidget_MsgProc(nullptr, 0x1010, 1, 2), 3);
  EXPECT_EQ(s_MWidget_MsgProc(reinterpret_cast<MHandle>(&g_calls), 0x1010, 1, 2), 3);
  EXPECT_EQ(LogCount(), 0);
}

// Java gets two ints per message, and an address does not fit into one. A word known to be a
// widget therefore arrives as a handle, a record or buffer as 0, and the rest as the integer it
// was. Which word is which depends on the message ID.
TEST_F(Peers, PointerWordsReachJavaAsWidgetHandlesOrZero) {
  jobject peer = Peer();
  MHandle ref = Bind(peer, Widget(0));
  MRECT rect = {1, 2, 3, 4};
  MInt32 word = 7;
  MFloat matrix[9] = {};
  const auto ptr = [](const MVoid *p) { return reinterpret_cast<QVUI_MsgParam>(p); };
  const struct {
    MDWord msg;
    QVUI_MsgParam p1, p2;
    MHandle w1, w2;  // the widgets whose handles Java receives, else the ints below
    jint i1, i2;
  } cases[] = {
      {UIMSG_ID_CAPTURE_LOST, ptr(Widget(1)), ptr(Widget(2)), Widget(1), Widget(2), 0, 0},
      {UIMSG_ID_CAPTURE_LOST, 0, ptr(Widget(2)), nullptr, Widget(2), 0, 0},
      {UIMSG_ID_RESTORE_UI, ptr(Widget(3)), 9, Widget(3), nullptr, 0, 9},
      {UIGV_NTF_START_INDEX, ptr(Widget(4)), 12, Widget(4), nullptr, 0, 12},
      {UIGV_NTF_REST, 0, ptr(Widget(4)), nullptr, Widget(4), 0, 0},
      {UILV_NTF_DRAG_END, 0, ptr(Widget(5)), nullptr, Widget(5), 0, 0},
      {UITP_MSG_COMPANION, ptr(Widget(6)), 3, Widget(6), nullptr, 0, 3},
      // Records and buffers: Java cannot read them, so their words are 0.
      {UIMSG_ID_ERASE_BACKGROUND, ptr(&rect), 0, nullptr, nullptr, 0, 0},
      {UIMSG_ID_TRACK_GET_POS, 2, ptr(&word), nullptr, nullptr, 2, 0},
      {UIMSG_ID_FETCH_ELEM_RECT, 6, ptr(&rect), nullptr, nullptr, 6, 0},
      {UIMSG_ID_GET_ANIM_MATRIX, ptr(&word), ptr(matrix), nullptr, nullptr, 0, 0},
      {UIMSG_ID_CLIP_STEP, 0, ptr(&word), nullptr, nullptr, 0, 0},
      {UIST_MSG_SET_TEXT, ptr("text"), 0, nullptr, nullptr, 0, 0},
      {UITP_MSG_GET_FLIP_MATRIX, 0, ptr(matrix), nullptr, nullptr, 0, 0},
      // Integers stay as they are, also in messages that carry a pointer in the other word.
      {UITP_MSG_FLIP_MOVE, 1, 0x00200010, nullptr, nullptr, 1, 0x00200010},
      {0x4321, -5, 0x7FFFFFFF, nullptr, nullptr, -5, 0x7FFFFFFF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.msg);
    ClearLog();
    EXPECT_EQ(s_MWidget_MsgProc(ref, c.msg, c.p1, c.p2), 3);
    ASSERT_EQ(LogCount(), 1);
    EXPECT_EQ(LogMsg(0), static_cast<jint>(c.msg));
    // The handle is looked up after the message and with Find, not Intern. Interning here would
    // create the handle the procedure should have made and hide that it was missing.
    const jint want1 = c.w1 != nullptr ? QVJNI_HandleFind(c.w1, kQvjniKindWidget) : c.i1;
    const jint want2 = c.w2 != nullptr ? QVJNI_HandleFind(c.w2, kQvjniKindWidget) : c.i2;
    if (c.w1 != nullptr) {
      // Find gives 0 for a widget without a handle. Without this check a procedure that passed 0
      // would compare equal to a lookup that found nothing.
      EXPECT_NE(want1, 0);
    }
    if (c.w2 != nullptr) {
      EXPECT_NE(want2, 0);
    }
    EXPECT_EQ(GetObjectValueInt(env_, LogObj("p1", 0)), want1);
    EXPECT_EQ(GetObjectValueInt(env_, LogObj("p2", 0)), want2);
  }
  // A handle Java received names its widget for the widget natives.
  MVoid *named = nullptr;
  EXPECT_EQ(
      QVJNI_HandleLookup(QVJNI_HandleFind(Widget(4), kQvjniKindWidget), kQvjniKindWidget, &named),
      0u);
  EXPECT_EQ(named, Widget(4));
}

// Follows a child from the create record to the listener: the path becomes the core call's
// arguments, a peer is made and bound, and the listener gets the parameter and the new peer. The
// parent's mHandle is compared at the end of each round because the procedure uses the parent's
// peer along the way.
TEST_F(Peers, ACreateChildMakesAPeerOfItsClassUnderTheParentAndRestoresTheHandle) {
  jobject top = Peer();
  MHandle ref = Bind(top, Widget(0));
  const jint topHandle = IntField(env_, top, "mHandle");
  const struct {
    const char *tag;
    const char *peerClass;
    MHandle parent;  // a deferred child names a parent other than the top panel
  } cases[] = {
      {"BUTTON", "tarnwick.glintkit.widget.MButton", Widget(0)},
      {"LISTVIEW", "tarnwick.glintkit.widget.MList", Widget(3)},
      {"qvui.test.CustomPeer", "qvui.test.CustomPeer", Widget(3)},
      // Only widget classes are made, and a class that is none is never initialised.
      {"qvui.test.NotAWidget", "tarnwick.glintkit.MWidget", Widget(3)},
      {"java.lang.Object", "tarnwick.glintkit.MWidget", Widget(0)},
      {"no.such.Class", "tarnwick.glintkit.MWidget", Widget(0)},
      {"tarnwick.glintkit.MUIObject", "tarnwick.glintkit.MWidget", Widget(0)},
  };
  // The seven rows use widgets 4 to 10, clear of Widget(0) and Widget(3), which serve as parents.
  // A fresh widget per row keeps an earlier child's handle from being taken for the new one.
  int n = 4;
  for (const auto &c : cases) {
    XulCreateRecord rec;
    memset(&rec, 0, sizeof(rec));
    // The first and last words of the uid are set and the middle ones left at 0, so a shifted or
    // reversed copy would show.
    rec.path.uid[0] = 0x11;
    rec.path.uid[3] = 0x44;
    rec.path.length = 3;
    rec.path.ids[0] = 10;
    rec.path.ids[1] = 12;
    rec.path.ids[2] = 31;
    strcpy(rec.tag, c.tag);
    g_calls.clear();
    g_created = Widget(n);
    ClearLog();
    EXPECT_EQ(s_MWidget_MsgProc(ref, kMsgCreateChild, (QVUI_MsgParam)c.parent, (QVUI_MsgParam)&rec),
              3);
    // Exactly one call: a child under a parent is created without the SetVersion calls that
    // surround a top panel.
    ASSERT_EQ(Fns(), std::vector<std::string>{"CreateSceneNode"}) << c.tag;
    const WCall &call = g_calls[0];
    EXPECT_EQ(call.parent, c.parent);
    EXPECT_EQ(call.ids, (std::vector<MDWord>{10, 12, 31}));
    EXPECT_EQ(call.uid.dwUID[0], 0x11u);
    EXPECT_EQ(call.uid.dwUID[3], 0x44u);
    EXPECT_EQ(call.proc, s_MWidget_MsgProc);
    EXPECT_TRUE(QVJNI_IsBoundPeer(call.user));
    // The listener hears of the child with the peer made for it.
    ASSERT_EQ(LogCount(), 1);
    EXPECT_EQ(LogMsg(0), static_cast<jint>(kMsgCreateChild));
    jobject param = LogObj("p1", 0);
    jobject child = LogObj("p2", 0);
    EXPECT_EQ(ClassOf(child), c.peerClass);
    // The object the listener got and the object behind the binding must be one and the same. A
    // second peer of the same class would receive none of the widget's later messages.
    EXPECT_TRUE(env_->IsSameObject(child, QVJNI_BoundPeerRef(call.user)));
    EXPECT_EQ(IntField(env_, child, "mHandle"), QVJNI_HandleFind(Widget(n), kQvjniKindWidget));
    EXPECT_TRUE(env_->IsSameObject(
        ObjectField(env_, child, "mContext", "Ltarnwick/glintkit/MContext;"), ctx_));
    // The context's reusable parameter as the procedure filled it, and the listener's copy.
    jobject filled =
        ObjectField(env_, ctx_, "param", "Ltarnwick/glintkit/MComDef$MWidgetCreateParam;");
    // Both are checked because the context's parameter is refilled for the next child, while the
    // listener's copy has to keep these values.
    for (jobject p : {filled, param}) {
      jstring name = static_cast<jstring>(ObjectField(env_, p, "class_name", "Ljava/lang/String;"));
      // This is the name worked out from the tag, not the class that was made. For
      // qvui.test.NotAWidget the parameter still carries that name although the child is a plain
      // MWidget.
      EXPECT_EQ(JavaString(env_, name), QVJNI_PeerClassName(kMsgCreateChild, c.tag));
      EXPECT_EQ(IntArray(ObjectField(env_, p, "res_id", "[I")), (std::vector<jint>{10, 12, 31}));
      jobject uid = ObjectField(env_, p, "uilib_uid", "Ltarnwick/glintkit/MComDef$GUID;");
      EXPECT_EQ(IntField(env_, uid, "mData1"), 0x11);
      EXPECT_EQ(IntField(env_, uid, "mData4"), 0x44);
    }
    EXPECT_TRUE(env_->IsSameObject(
        ObjectField(env_, filled, "uilib_uid", "Ltarnwick/glintkit/MComDef$GUID;"),
        ObjectField(env_, ctx_, "guid", "Ltarnwick/glintkit/MComDef$GUID;")));
    // The top panel's peer names its own widget again.
    EXPECT_EQ(IntField(env_, top, "mHandle"), topHandle) << c.tag;
    ++n;
  }
  jclass log = env_->FindClass("qvui/test/MessageLog");
  // The flag would be true had the class been initialised while its type was checked, so the check
  // has to come before anything that runs its static code.
  EXPECT_FALSE(
      env_->GetStaticBooleanField(log, env_->GetStaticFieldID(log, "notAWidgetInitialised", "Z")));
}

// The parent's widget goes while the parent's peer makes a child: the procedure that asked goes
// on with the peer after its binding (and global reference) went, and leaves it without a handle.
// A peer bound after the deletion (its new global reference may take the deleted one's value) is
// not mistaken for the parent's binding, then or later.
TEST_F(Peers, AParentDestroyedDuringAChildCreationIsLeftWithoutAHandle) {
  jobject top = Peer();
  MHandle ref = Bind(top, Widget(0));
  XulCreateRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.path.length = 1;
  rec.path.ids[0] = 10;
  strcpy(rec.tag, "BUTTON");
  // Counted with the parent's binding in place. From here the parent's reference goes (-1) and
  // those of the child and the later peer come (+2), which makes the refs + 1 expected below.
  const MInt32 refs = QVJNI_GlobalRefCount();
  g_created = Widget(1);
  // Makes the creation report the parent's destruction from inside the call, while the procedure
  // that asked for the child is still running on the parent's binding.
  g_destroyPeer = ref;
  jobject later = env_->NewGlobalRef(Peer());  // reached from inside the nested native call
  g_bindDuring = later;
  EXPECT_EQ(s_MWidget_MsgProc(ref, kMsgCreateChild, (QVUI_MsgParam)Widget(0), (QVUI_MsgParam)&rec),
            3);
  EXPECT_EQ(g_destroyPeer, nullptr) << "the creation ran";
  EXPECT_FALSE(QVJNI_IsBoundPeer(ref));
  // The procedure normally puts the parent's handle back after a child was made. Here the widget
  // it named is gone, so putting it back would leave the peer with a handle for a destroyed
  // widget.
  EXPECT_EQ(IntField(env_, top, "mHandle"), 0);
  ASSERT_NE(g_boundDuring, nullptr);
  EXPECT_EQ(QVJNI_GlobalRefCount(), refs + 1)
      << "the parent's reference went, the child's and the later peer's came";
  // What the parent's widget still sends reaches no peer.
  ClearLog();
  // The old binding value is used once more, as a late message would. It must not match the
  // binding made during the creation, even though that one may hold a reference with the same
  // value.
  EXPECT_EQ(s_MWidget_MsgProc(ref, 0x1010, 1, 2), 3);
  EXPECT_EQ(LogCount(), 0);
  // Unbound by hand, because no entry of g_userData leads to this binding.
  QVJNI_UnbindPeer(env_, g_boundDuring);
  env_->DeleteGlobalRef(later);
}

// A path naming an array makes several copies; the peer is bound to the one it names, the others
// are let go of the binding, so that one of them going leaves the peer as it is and none keeps
// what names a binding that went.
TEST_F(Peers, ArrayCopiesLeaveThePeerBoundOnlyToItsWidget) {
  // The parent is needed for more than the path: the copies are found as its sub-widgets, so a
  // creation has to look through them after the core returns.
  jobject parentPeer = Peer();
  Bind(parentPeer, Widget(0));
  const jint parent = IntField(env_, parentPeer, "mHandle");
  jobject guid = Guid(1, 2, 3, 4);
  jobject peer = Peer();
  g_copies = {Widget(8), Widget(9)};
  g_created = Widget(1);
  EXPECT_EQ(Create(peer, app_, parent, guid, Ints({10, 20})), 0);
  // The binding is read from the widget's user data, the one place outside the native code where a
  // test can see it.
  const MHandle token = RecGetUserData(Widget(1));
  EXPECT_TRUE(QVJNI_IsBoundPeer(token));
  EXPECT_EQ(RecGetUserData(Widget(8)), nullptr);
  EXPECT_EQ(RecGetUserData(Widget(9)), nullptr);
  ClearLog();
  // One copy goes. Its user data is null by now, so the report reaches no listener and the peer's
  // binding stays. Had the copy kept the binding, this message would have unbound a peer whose own
  // widget lives on.
  s_MWidget_MsgProc(RecGetUserData(Widget(8)), kMsgWidgetDestroy, 0, 0);
  EXPECT_EQ(LogCount(), 0);
  EXPECT_TRUE(QVJNI_IsBoundPeer(token));
  EXPECT_EQ(IntField(env_, peer, "mHandle"), QVJNI_HandleFind(Widget(1), kQvjniKindWidget));

  // A creation that fails after copies were made leaves none of them with the binding.
  const MInt32 refs = QVJNI_GlobalRefCount();
  g_copies = {Widget(10), Widget(11)};
  g_result = MERR_NO_MEMORY;
  EXPECT_EQ(Create(Peer(), app_, parent, guid, Ints({10, 21})), static_cast<jint>(MERR_NO_MEMORY));
  EXPECT_EQ(RecGetUserData(Widget(10)), nullptr);
  EXPECT_EQ(RecGetUserData(Widget(11)), nullptr);
  EXPECT_EQ(QVJNI_GlobalRefCount(), refs);
}

// Stand-ins interned until the handle table is full: the next new handle needs memory.
std::vector<char *> FillHandleTable() {
  // Static, so the addresses are distinct and outlive the function while they sit in the table.
  // The size is an upper limit for the search; the loop normally ends at the first intern that
  // asks for memory.
  static char dummies[70000];
  std::vector<char *> made;
  for (char &d : dummies) {
    // A failing allocation is armed for one intern at a time. The allocation count then tells
    // whether the table had room: a count of 0 means the handle went into existing space. The
    // address that needed memory got no handle, so it isn't added to the list the caller releases.
    QvTestFailAllocation(1);
    QVJNI_HandleIntern(&d, kQvjniKindBitmap);
    const bool grew = QvTestAllocationCount() > 0;
    QvTestFailAllocation(0);
    if (grew) break;
    made.push_back(&d);
  }
  return made;
}

// A widget made for a peer that can get no handle (the table cannot grow) is destroyed again:
// the creation gives 4 and leaves neither the widget nor the binding behind.
TEST_F(Peers, AWidgetThatCanGetNoHandleIsDestroyedAgain) {
  jobject parentPeer = Peer();
  Bind(parentPeer, Widget(0));
  // Interned before the table is filled, so the creation can still resolve the parent and gets as
  // far as naming the new widget.
  const jint parent = IntField(env_, parentPeer, "mHandle");
  jobject guid = Guid(1, 2, 3, 4);
  const MInt32 refs = QVJNI_GlobalRefCount();
  // Both ways to create are tried with the same expectations, a top panel as Widget(2) and a child
  // as Widget(3).
  for (bool top : {true, false}) {
    SCOPED_TRACE(top);
    jobject peer = Peer();
    g_calls.clear();
    g_created = Widget(top ? 2 : 3);
    // Filled once the peer and the widget are set up, then the failure is armed again around the
    // creation alone. The first thing in the creation to need memory for a handle is then the new
    // widget.
    const std::vector<char *> filler = FillHandleTable();
    QvTestFailAllocation(1);
    const jint res =
        top ? CreateTop(peer, app_, guid, 40) : Create(peer, app_, parent, guid, Ints({10, 22}));
    QvTestFailAllocation(0);
    // The fillers go before the checks. A failed ASSERT would otherwise leave the test with the
    // table full and the handle count off in TearDown.
    for (char *d : filler) QVJNI_HandleRelease(d);
    EXPECT_EQ(res, static_cast<jint>(MERR_NO_MEMORY));
    // Searched for and not expected at a fixed position, because the calls before it differ
    // between the two ways.
    const auto destroy = std::find_if(g_calls.begin(), g_calls.end(),
                                      [](const WCall &c) { return c.fn == "Destroy"; });
    ASSERT_NE(destroy, g_calls.end());
    EXPECT_EQ(destroy->widget, g_created);
    EXPECT_EQ(IntField(env_, peer, "mHandle"), 0);
    EXPECT_EQ(QVJNI_BoundPeerCount(), bound_ + 1);  // the parent's
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs);
    // Asked for with any kind, so a handle interned under another kind would be found too.
    EXPECT_EQ(QVJNI_HandleFind(g_created, kQvjniKindAny), 0);
  }
}

// A list or grid asks for an item through a record and wants the widget back through the second
// word. The path, the uid and the parent come from the record, as they do for a child.
TEST_F(Peers, AnItemPeerHandsTheListItsResolvedWidget) {
  jobject list = Peer("tarnwick/glintkit/widget/MList");
  MHandle ref = Bind(list, Widget(0));
  const jint listHandle = IntField(env_, list, "mHandle");
  UIItemCreateRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.hList = Widget(0);
  XulPath path;
  memset(&path, 0, sizeof(path));
  path.uid[1] = 0x22;
  path.length = 2;
  path.ids[0] = 10;
  path.ids[1] = 14;
  // The record keeps the path as raw bytes, so it is built as an XulPath and copied in whole.
  memcpy(rec.path, &path, sizeof(path));
  strcpy(rec.szClassTag, "LISTITEM");
  const struct {
    MDWord msg;
    MRESULT result;
    MHandle made;
    const char *peerClass;
  } cases[] = {
      {kMsgListItemCreate, 0, Widget(1), "tarnwick.glintkit.widget.MButton"},
      {kMsgGridItemCreate, 0, Widget(2), "tarnwick.glintkit.widget.MButton"},
      {kMsgListItemCreate, MERR_NO_MEMORY, Widget(3), "tarnwick.glintkit.widget.MButton"},
  };
  // The third row makes the core fail. The listener still gets the message with the peer that was
  // made, but the output word keeps Widget(7) and the peer's reference is deleted again.
  for (const auto &c : cases) {
    g_calls.clear();
    g_result = c.result;
    g_created = c.made;
    ClearLog();
    MHandle out = Widget(7);  // untouched unless a widget is handed back
    const MInt32 refs = QVJNI_GlobalRefCount();
    EXPECT_EQ(s_MWidget_MsgProc(ref, c.msg, (QVUI_MsgParam)&rec, (QVUI_MsgParam)&out), 3);
    ASSERT_EQ(Fns(), std::vector<std::string>{"CreateSceneNode"});
    EXPECT_EQ(g_calls[0].parent, Widget(0));
    EXPECT_EQ(g_calls[0].ids, (std::vector<MDWord>{10, 14}));
    EXPECT_EQ(g_calls[0].uid.dwUID[1], 0x22u);
    ASSERT_EQ(LogCount(), 1);
    EXPECT_EQ(LogMsg(0), static_cast<jint>(c.msg));
    // LISTITEM names a button for both messages, so the class doesn't depend on which of the two
    // asked.
    EXPECT_EQ(ClassOf(LogObj("p2", 0)), c.peerClass);
    if (c.result == 0) {
      EXPECT_EQ(out, c.made);
      EXPECT_EQ(QVJNI_GlobalRefCount(), refs + 1);  // the item's binding
    } else {
      EXPECT_EQ(out, Widget(7));
      EXPECT_EQ(QVJNI_GlobalRefCount(), refs) << "a failed creation deletes its reference";
    }
    EXPECT_EQ(IntField(env_, list, "mHandle"), listHandle);
  }
}

// Destruction has to undo everything Bind set up and more: the listener is told, the user data
// cleared, the binding and its reference dropped, mHandle zeroed, and the handles of the widget
// and its elements released.
TEST_F(Peers, ADestroyIsHandledOnceAndFreesTheBinding) {
  jobject peer = Peer();
  MHandle ref = Bind(peer, Widget(0));
  // The two elements get handles below as if Java had asked for them. They must go with the
  // widget, since nothing reports an element's end separately in this exchange.
  g_elementCount[Widget(0)] = 2;
  QVJNI_HandleIntern(Element(0), kQvjniKindElement);
  QVJNI_HandleIntern(Element(1), kQvjniKindElement);
  const MInt32 refs = QVJNI_GlobalRefCount();
  g_calls.clear();
  // Sent twice with the same binding. The second finds it gone and returns 3 without telling the
  // listener, which is why the log holds one entry.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(s_MWidget_MsgProc(ref, kMsgWidgetDestroy, 0, 0), 3);
  ASSERT_EQ(LogCount(), 1);
  EXPECT_EQ(LogMsg(0), static_cast<jint>(kMsgWidgetDestroy));
  EXPECT_EQ(LogObj("p1", 0), nullptr);
  // The user data went while the reference still stood; then the reference went, once.
  std::vector<WCall> sets;
  for (const WCall &c : g_calls)
    if (c.fn == "SetUserData") sets.push_back(c);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].widget, Widget(0));
  EXPECT_EQ(sets[0].user, nullptr);
  // The count recorded inside SetUserData equals the one from before the destruction, so the
  // reference was still there when the widget let go of it. The other order would leave the widget
  // naming a deleted reference for a moment.
  EXPECT_EQ(sets[0].a, refs);
  EXPECT_EQ(QVJNI_GlobalRefCount(), refs - 1);
  EXPECT_FALSE(QVJNI_IsBoundPeer(ref));
  EXPECT_EQ(IntField(env_, peer, "mHandle"), 0);
  EXPECT_EQ(QVJNI_HandleFind(Widget(0), kQvjniKindAny), 0);
  EXPECT_EQ(QVJNI_HandleFind(Element(0), kQvjniKindAny), 0);
  EXPECT_EQ(QVJNI_HandleFind(Element(1), kQvjniKindAny), 0);
}

// The refusals must come before the core is called, so each row checks the code 2 and that nothing
// was recorded.
TEST_F(Peers, CreateChecksItsPathAndArgumentsBeforeTheCore) {
  jobject peer = Peer();
  jobject guid = Guid(1, 2, 3, 4);
  jobject parentPeer = Peer();
  Bind(parentPeer, Widget(0));
  const jint parent = IntField(env_, parentPeer, "mHandle");
  std::vector<jint> twenty(20), twentyOne(21);
  // Fills both arrays in two passes. Here indices 0 to 19 go into twenty, giving 100 to 119, and
  // index 20 puts 120 into twentyOne. The next loop fills the first twenty places of twentyOne, so
  // it ends up as 100 to 120, one ID over the limit.
  for (int i = 0; i < 21; ++i) (i < 20 ? twenty[i] : twentyOne[i]) = 100 + i;
  for (int i = 0; i < 20; ++i) twentyOne[i] = 100 + i;
  // Each row has one thing wrong and the rest valid, apart from the one that has neither IDs nor a
  // parent. Adding 1 << 20 to a live handle gives a nonzero int that no longer names anything.
  const struct {
    const char *what;
    jint instance, parent;
    jintArray ids;
    jint result;
  } refused[] = {
      {"null IDs", app_, parent, nullptr, 2},
      {"no IDs", app_, parent, Ints({}), 2},
      {"no IDs, no parent", app_, 0, Ints({}), 2},
      {"21 IDs", app_, parent, Ints(twentyOne), 2},
      {"a stale instance", app_ + (1 << 20), parent, Ints({10}), 2},
      {"no instance", 0, parent, Ints({10}), 2},
      {"a stale parent", app_, parent + (1 << 20), Ints({10}), 2},
  };
  SetIntField(env_, peer, "mHandle", 0);
  for (const auto &c : refused) {
    g_calls.clear();
    EXPECT_EQ(Create(peer, c.instance, c.parent, guid, c.ids), c.result) << c.what;
    EXPECT_TRUE(g_calls.empty()) << c.what;
  }
  // Twenty IDs are a full path.
  g_created = Widget(1);
  EXPECT_EQ(Create(peer, app_, parent, guid, Ints(twenty)), 0);
  ASSERT_EQ(Fns(), std::vector<std::string>{"CreateSceneNode"});
  EXPECT_EQ(g_calls[0].ids.size(), 20u);
  // The last of the twenty is 100 + 19 = 119, so the path reaches the core without losing its end
  // at the limit.
  EXPECT_EQ(g_calls[0].ids.back(), 119u);
  EXPECT_EQ(g_calls[0].uid.dwUID[2], 3u);
  EXPECT_EQ(IntField(env_, peer, "mHandle"), QVJNI_HandleFind(Widget(1), kQvjniKindWidget));
}

TEST_F(Peers, CreationWithoutParentIsATopPanelInPeerMode) {
  jobject guid = Guid(5, 6, 7, 8);
  // _create without a parent: the path's last ID is the panel.
  jobject peer = Peer();
  g_created = Widget(1);
  EXPECT_EQ(Create(peer, app_, 0, guid, Ints({30, 31})), 0);
  // The mode goes to 2 for the creation and back to 0 after it. A creation that left it at 2 would
  // change how later ones behave.
  ASSERT_EQ(Fns(), (std::vector<std::string>{"SetVersion", "Create", "SetVersion"}));
  EXPECT_EQ(g_calls[0].a, 2);
  // Of the path 30, 31 the core gets just the last ID, since a top panel is named by one ID and
  // not by a path.
  EXPECT_EQ(g_calls[1].id, 31u);
  EXPECT_EQ(g_calls[1].uid.dwUID[3], 8u);
  EXPECT_EQ(g_calls[1].proc, s_MWidget_MsgProc);
  EXPECT_EQ(g_calls[2].a, 0);
  EXPECT_EQ(IntField(env_, peer, "mHandle"), QVJNI_HandleFind(Widget(1), kQvjniKindWidget));

  jobject top = Peer();
  g_calls.clear();
  g_created = Widget(2);
  EXPECT_EQ(CreateTop(top, app_, guid, 40), 0);
  ASSERT_EQ(Fns(), (std::vector<std::string>{"SetVersion", "Create", "SetVersion"}));
  EXPECT_EQ(g_calls[1].id, 40u);
  EXPECT_EQ(IntField(env_, top, "mHandle"), QVJNI_HandleFind(Widget(2), kQvjniKindWidget));
  EXPECT_EQ(CreateTop(Peer(), 0, guid, 40), 2) << "no instance";

  // A failed creation passes the core's code on and deletes the peer's reference once, also
  // when the widget reported its destruction before the creation failed.
  for (bool reported : {false, true}) {
    // Counted anew in each round, before the peer is bound. If the widget reports its destruction,
    // the procedure already deletes the reference, and the failing creation must then notice and
    // not delete it a second time.
    const MInt32 refs = QVJNI_GlobalRefCount();
    g_result = QVUI_ERR_XUL_WIDGET;
    g_reportDestroy = reported;
    jobject failing = Peer();
    SetIntField(env_, failing, "mHandle", 1234);
    EXPECT_EQ(Create(failing, app_, 0, guid, Ints({30})), static_cast<jint>(QVUI_ERR_XUL_WIDGET));
    // Without a report nothing touches the field, and the marker 1234 stays. With one, the destroy
    // message has set it to 0 before the creation returned its failure.
    EXPECT_EQ(IntField(env_, failing, "mHandle"), reported ? 0 : 1234) << "_create keeps it";
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs);
    SetIntField(env_, failing, "mHandle", 1234);
    EXPECT_EQ(CreateTop(failing, app_, guid, 30), static_cast<jint>(QVUI_ERR_XUL_WIDGET));
    EXPECT_EQ(IntField(env_, failing, "mHandle"), 0) << "_createTopWidget clears it";
    EXPECT_EQ(QVJNI_GlobalRefCount(), refs);
  }
}

// Two refusals are kept apart: 5 when mHandle is 0, and 2 when it is set but names no widget. The
// second covers a stale handle as well as a live one of another kind.
TEST_F(Peers, NativesOnAPeerWithoutALiveWidgetCallNothing) {
  jobject peer = Peer();
  Bind(peer, Widget(0));
  const jint live = IntField(env_, peer, "mHandle");
  // Live handles of other kinds name no widget: an element's and a mesh record's.
  static MAnimMesh mesh;
  const jint element = QVJNI_HandleIntern(Element(0), kQvjniKindElement);
  const jint meshHandle = QVJNI_MeshHandle(&mesh);
  ASSERT_NE(element, 0);
  ASSERT_NE(meshHandle, 0);
  struct Native {
    const char *name, *sig;
    const char *fn;  // the recorded call with a live widget
    // The expected codes for a handle of 0 and for one that names no live widget.
    jint none, stale;
  };
  const Native natives[] = {
      {"captureInput", "()I", "CaptureInput", 5, 2},
      {"releaseInputCapture", "()I", "CaptureInput", 5, 2},
      {"setActive", "()I", "SetActive", 5, 2},
      {"getIndex", "()I", "GetIndex", 5, 2},
      {"setFocus", "()I", "", 5, 2},
  };
  for (const Native &n : natives) {
    jmethodID m = M(peer, n.name, n.sig);
    // The live handle comes last and proves that the same method does reach the core. Its return
    // value isn't compared here, as it differs between the natives; setFocus has an empty name
    // because it calls nothing even then.
    for (jint handle : {0, live + (1 << 20), element, meshHandle, live}) {
      SetIntField(env_, peer, "mHandle", handle);
      g_calls.clear();
      const jint got = I(peer, m);
      Checked(env_);
      if (handle == live) {
        EXPECT_EQ(g_calls.size(), n.fn[0] ? 1u : 0u) << n.name;
        if (n.fn[0]) {
          EXPECT_EQ(g_calls[0].fn, n.fn);
          EXPECT_EQ(g_calls[0].widget, Widget(0));
        }
      } else {
        EXPECT_EQ(got, handle == 0 ? n.none : n.stale) << n.name << " " << handle;
        EXPECT_TRUE(g_calls.empty()) << n.name;
      }
    }
  }
  // The loops above leave some other handle in the field, so the live one is put back before the
  // natives are called for their values.
  SetIntField(env_, peer, "mHandle", live);
  g_calls.clear();
  EXPECT_EQ(CallInt(env_, peer, "captureInput"), 0);
  EXPECT_EQ(CallInt(env_, peer, "releaseInputCapture"), 0);
  // Both natives go through the one core call and differ in its argument: 1 captures, 0 releases.
  EXPECT_EQ(g_calls[0].a, 1);
  EXPECT_EQ(g_calls[1].a, 0);
  EXPECT_EQ(CallInt(env_, peer, "getIndex"), 6);
  EXPECT_EQ(CallInt(env_, peer, "setFocus"), 3);
  jmethodID getFocus = M(peer, "_getFocus", "(I)I");
  // _getFocus takes the handle as an argument, so the peer's own mHandle plays no part in which
  // code comes back.
  EXPECT_EQ(I(peer, getFocus, live), 3);
  EXPECT_EQ(I(peer, getFocus, 0), 5);
  EXPECT_EQ(I(peer, getFocus, live + (1 << 20)), 2);
  EXPECT_EQ(I(peer, getFocus, meshHandle), 2);
  Checked(env_);

  // Without a widget: false, null, 0 and nothing.
  for (jint handle : {0, live + (1 << 20), element, meshHandle}) {
    SetIntField(env_, peer, "mHandle", handle);
    g_calls.clear();
    EXPECT_FALSE(Z(peer, M(peer, "isEnable", "()Z")));
    EXPECT_EQ(O(peer, M(peer, "getDisplayCrop", "()Ltarnwick/utils/MRect;")), nullptr);
    EXPECT_EQ(I(peer, M(peer, "_getElementCount", "()I")), 0);
    EXPECT_EQ(I(peer, M(peer, "_getElementHandle", "(I)I"), 0), 0);
    EXPECT_EQ(I(peer, M(peer, "setEnable", "(Z)I"), JNI_TRUE), handle == 0 ? 5 : 2);
    EXPECT_EQ(I(peer, M(peer, "blockMessage", "(I)I"), 0x1300), handle == 0 ? 5 : 2);
    EXPECT_EQ(I(peer, M(peer, "postMessage", "(III)I"), 1, 2, 3), handle == 0 ? 5 : 2);
    Checked(env_);
    EXPECT_TRUE(g_calls.empty());
  }
  jmethodID parentOf = env_->GetStaticMethodID(env_->GetObjectClass(peer), "_getParent", "(II)I");
  g_parentOf = Widget(5);
  const jint parent = SI(env_->GetObjectClass(peer), parentOf, live, 0);
  // The widget's parent had no handle before, so the native has to intern one for it. It is looked
  // up afterwards and compared with 0 too, for an absent handle would give 0 on both sides.
  EXPECT_EQ(parent, QVJNI_HandleFind(Widget(5), kQvjniKindWidget));
  EXPECT_NE(parent, 0);
  EXPECT_EQ(SI(env_->GetObjectClass(peer), parentOf, 0, 0), 0);
  EXPECT_EQ(SI(env_->GetObjectClass(peer), parentOf, live + (1 << 20), 0), 0);
  EXPECT_EQ(SI(env_->GetObjectClass(peer), parentOf, meshHandle, 0), 0);
  Checked(env_);
  QVJNI_HandleRelease(&mesh);
}

TEST_F(Peers, WidgetNativesHandTheCoreTheirValues) {
  jobject peer = Peer();
  Bind(peer, Widget(0));
  // Properties are 4-byte words.
  const struct {
    const char *name, *sig;
    // Named initialisers pick the member that fits the signature, .i for an int and .z for a
    // boolean. The call reads the member the signature names.
    jvalue arg;
    MDWord prop;
    MInt32 word;
  } props[] = {
      {"blockMessage", "(I)I", {.i = 0x1307}, QVUW_PROP_BLOCK_MSG, 0x1307},
      {"setAutoCrop", "(Z)I", {.z = JNI_TRUE}, QVUW_PROP_AUTO_CROP, 1},
      {"setAutoCrop", "(Z)I", {.z = JNI_FALSE}, QVUW_PROP_AUTO_CROP, 0},
  };
  for (const auto &p : props) {
    g_calls.clear();
    g_result = 0;
    EXPECT_EQ(IA(peer, M(peer, p.name, p.sig), &p.arg), 0);
    ASSERT_EQ(Fns(), std::vector<std::string>{"SetProp"});
    EXPECT_EQ(g_calls[0].id, p.prop);
    // The size is checked before the copy, so the four bytes read below are known to be there.
    ASSERT_EQ(g_calls[0].value.size(), 4u);
    MInt32 word;
    memcpy(&word, g_calls[0].value.data(), 4);
    EXPECT_EQ(word, p.word) << p.name;
  }
  g_result = 0x80000006;
  // A code with the top bit set turns negative as a jint. It has to reach Java with the same bits,
  // so the expectation is cast in the same way.
  EXPECT_EQ(I(peer, M(peer, "blockMessage", "(I)I"), 1), static_cast<jint>(0x80000006));
  g_result = 0;

  g_calls.clear();
  EXPECT_EQ(I(peer, M(peer, "setEnable", "(Z)I"), JNI_FALSE), 0);
  EXPECT_TRUE(Z(peer, M(peer, "isEnable", "()Z")));
  EXPECT_EQ(I(peer, M(peer, "postMessage", "(III)I"), 0x4000, -1, 7), 0);
  ASSERT_EQ(Fns(), (std::vector<std::string>{"SetEnable", "IsEnable", "PostMessage"}));
  EXPECT_EQ(g_calls[0].a, 0);
  EXPECT_EQ(g_calls[2].id, 0x4000u);
  // The int is widened with its sign, so -1 stays -1 in a pointer-wide word and doesn't become
  // 0xFFFFFFFF.
  EXPECT_EQ(g_calls[2].a, -1);
  EXPECT_EQ(g_calls[2].b, 7);

  // Crops and elements.
  jobject crop = O(peer, M(peer, "getDisplayCrop", "()Ltarnwick/utils/MRect;"));
  Checked(env_);
  EXPECT_EQ(IntField(env_, crop, "left"), 1);
  EXPECT_EQ(IntField(env_, crop, "bottom"), 4);
  // One field is changed on the object the getter returned, and the rest are left. The setter must
  // then send right as 90 and top still as 2, which shows that it reads the object afresh.
  SetIntField(env_, crop, "right", 90);
  g_calls.clear();
  V(peer, M(peer, "setDisplayCrop", "(Ltarnwick/utils/MRect;)V"), crop);
  V(peer, M(peer, "setDisplayCrop", "(Ltarnwick/utils/MRect;)V"), nullptr);
  Checked(env_);
  // Two calls were made but one is recorded: a null rectangle is dropped before the core.
  ASSERT_EQ(Fns(), std::vector<std::string>{"SetCrop"});
  EXPECT_EQ(g_calls[0].rect.right, 90);
  EXPECT_EQ(g_calls[0].rect.top, 2);
  g_elementCount[Widget(0)] = 2;
  EXPECT_EQ(CallInt(env_, peer, "_getElementCount"), 2);
  jmethodID element = M(peer, "_getElementHandle", "(I)I");
  const jint e1 = I(peer, element, 1);
  EXPECT_EQ(e1, QVJNI_HandleFind(Element(1), kQvjniKindElement));
  EXPECT_NE(e1, 0);
  EXPECT_EQ(I(peer, element, 1), e1) << "one handle per element";
  // Index 5 lies outside the two elements, so the core gives null, and null becomes handle 0 and
  // not a new handle.
  EXPECT_EQ(I(peer, element, 5), 0);
  Checked(env_);
}

// The reverse of what the procedure does for incoming messages. A word that is a widget must
// arrive as a handle and is turned into the address; a word that would be a record is refused with
// 2, since Java has no way to supply one. In either case the message ID decides how the ints are
// read.
TEST_F(Peers, PostedPointerWordsAreResolvedWidgetsOrRefused) {
  jobject peer = Peer();
  Bind(peer, Widget(0));
  const jint live = QVJNI_HandleIntern(Widget(3), kQvjniKindWidget);
  // Interned and released at once, which leaves an int that was once a valid handle and now names
  // nothing.
  const jint stale = QVJNI_HandleIntern(Widget(4), kQvjniKindWidget);
  QVJNI_HandleRelease(Widget(4));
  const jint element = QVJNI_HandleIntern(Element(1), kQvjniKindElement);
  ASSERT_NE(live, 0);
  ASSERT_NE(element, 0);
  const intptr_t w3 = reinterpret_cast<intptr_t>(Widget(3));
  const struct {
    MDWord msg;
    jint p1, p2;
    jint result;
    // Left at 0 in the refused rows, where they aren't compared because nothing reaches the core.
    intptr_t a, b;  // the words the core receives when the post goes through
  } cases[] = {
      // Widget words become the widget the handle names; 0 names none.
      {UIMSG_ID_CAPTURE_LOST, live, 0, 0, w3, 0},
      {UIMSG_ID_RESTORE_UI, live, 9, 0, w3, 9},
      {UILV_NTF_DRAG_END, 4, live, 0, 4, w3},
      {UITP_MSG_COMPANION, stale, 3, 2, 0, 0},
      {UILV_NTF_DRAG_END, 0, element, 2, 0, 0},
      {UIGV_NTF_START_INDEX, 0x1234, 0, 2, 0, 0},
      // Records and buffers cannot come from Java, whatever the int.
      {UIMSG_ID_TRACK_GET_POS, 2, 0x10000, 2, 0, 0},
      {UIMSG_ID_FETCH_ELEM_RECT, 6, 0, 2, 0, 0},
      {UIST_MSG_SET_TEXT, live, 0, 2, 0, 0},
      {UIMSG_ID_GET_ANIM_MATRIX, 0, 0, 2, 0, 0},
      // Records the widget procedure itself reads.
      {kMsgCreateChild, live, 0x4000, 2, 0, 0},
      {kMsgListItem, live, 0x4000, 2, 0, 0},
      {kMsgListItemCreate, 0x4000, 0, 2, 0, 0},
      {kMsgTrackPhase, 0, 0x4000, 2, 0, 0},
      // Integers pass as they are, also beside a pointer word.
      {UITP_MSG_FLIP_MOVE, 1, 0x00200010, 0, 1, 0x00200010},
      {0x4321, -5, 0x7FFFFFFF, 0, -5, 0x7FFFFFFF},
  };
  jmethodID post = M(peer, "postMessage", "(III)I");
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.msg << " " << c.p1 << " " << c.p2);
    g_calls.clear();
    // A refusal must leave no call at all. Posting with the bad word replaced by 0 would look like
    // a widget word that names none.
    EXPECT_EQ(I(peer, post, static_cast<jint>(c.msg), c.p1, c.p2), c.result);
    if (c.result != 0) {
      EXPECT_TRUE(g_calls.empty());
      continue;
    }
    ASSERT_EQ(Fns(), std::vector<std::string>{"PostMessage"});
    EXPECT_EQ(g_calls[0].widget, Widget(0));
    EXPECT_EQ(g_calls[0].id, c.msg);
    EXPECT_EQ(g_calls[0].a, c.a);
    EXPECT_EQ(g_calls[0].b, c.b);
  }
}

// Options arrive from Java as ints and end up as four bytes. Each is cut to its low byte, missing
// ones become 0, and those past the fourth are ignored.
TEST_F(Peers, RenderRecordsCarryTheRectangleFilterAndOptionBytes) {
  jobject peer = Peer();
  Bind(peer, Widget(0));
  jclass rc = env_->FindClass("tarnwick/utils/MRect");
  jobject rect = env_->NewObject(rc, env_->GetMethodID(rc, "<init>", "(IIII)V"), 10, 20, 30, 40);
  jmethodID toTexture = M(peer, "renderToTexture", "(Ltarnwick/utils/MRect;I[I)I");
  jmethodID toBuffer =
      M(peer, "renderToBuffer", "(Ltarnwick/utils/MRect;[ILtarnwick/utils/MBitmap;)Z");
  // The 9 is the texture key the recorder writes, returned as the result. The flag 0x1FF is cut to
  // 0xFF, and the options 0x101 and 0x2FE become 0x01 and 0xFE with two zero bytes after them.
  EXPECT_EQ(I(peer, toTexture, rect, 0x1FF, Ints({0x101, 0x2FE})), 9);
  Checked(env_);
  ASSERT_EQ(Fns(), std::vector<std::string>{"RenderToTexture"});
  // Refers into g_calls, so it must not be used once another call is recorded; the next render
  // call may move the records.
  const UIAA_RenderTextureRequest &t = g_calls[0].tex;
  EXPECT_EQ(t.hWidget, Widget(0));
  EXPECT_EQ(g_calls[0].rect.left, 10);
  EXPECT_EQ(g_calls[0].rect.bottom, 40);
  EXPECT_EQ(t.flag, 0xFF);
  EXPECT_EQ(t.zero, 0);
  EXPECT_EQ(t.value, 0x2601);
  EXPECT_EQ(std::vector<MByte>(t.clearColor, t.clearColor + 4),
            (std::vector<MByte>{0x01, 0xFE, 0, 0}));
  // Makes the core fail although the key is still written, so the 0 expected next shows that the
  // result is checked before the key.
  g_result = 2;
  EXPECT_EQ(I(peer, toTexture, rect, 0, Ints({1, 2, 3, 4, 5})), 0);
  EXPECT_EQ(std::vector<MByte>(g_calls[1].tex.clearColor, g_calls[1].tex.clearColor + 4),
            (std::vector<MByte>{1, 2, 3, 4}));
  g_result = 0;
  g_calls.clear();
  EXPECT_EQ(I(peer, toTexture, rect, 0, nullptr), 0) << "no options";
  Checked(env_);
  // A missing option array ends the call before the core, unlike a short one, which is filled up
  // with zeros.
  EXPECT_TRUE(g_calls.empty());

  // The buffer takes the bitmap of a live handle only.
  MBITMAP bitmap;
  memset(&bitmap, 0, sizeof(bitmap));
  jobject bmp = NewJava(env_, "tarnwick/utils/MBitmap");
  // The Java bitmap carries a handle and not an address, so the native has to resolve it to the
  // &bitmap expected below.
  SetIntField(env_, bmp, "mNativeBitmap", QVJNI_HandleIntern(&bitmap, kQvjniKindBitmap));
  EXPECT_TRUE(Z(peer, toBuffer, rect, Ints({0x180, 7, 8}), bmp));
  Checked(env_);
  ASSERT_EQ(Fns(), std::vector<std::string>{"RenderToBuffer"});
  const UIAA_RenderBufferRequest &b = g_calls[0].buf;
  EXPECT_EQ(b.hWidget, Widget(0));
  EXPECT_EQ(std::vector<MInt32>(b.rect, b.rect + 4), (std::vector<MInt32>{10, 20, 30, 40}));
  // 0x180 is cut to 0x80, and the fourth byte is 0 because only three options were given.
  EXPECT_EQ(std::vector<MByte>(b.clearColor, b.clearColor + 4),
            (std::vector<MByte>{0x80, 7, 8, 0}));
  EXPECT_EQ(g_calls[0].bitmap, &bitmap);
  g_result = 5;
  EXPECT_FALSE(Z(peer, toBuffer, rect, Ints({0}), bmp));
  g_result = 0;
  // The handle goes while the Java object keeps its number. The next call passes that same object
  // and must fail in the lookup, before the core sees a bitmap.
  QVJNI_HandleRelease(&bitmap);
  g_calls.clear();
  EXPECT_FALSE(Z(peer, toBuffer, rect, Ints({0}), bmp)) << "stale bitmap";
  EXPECT_FALSE(Z(peer, toBuffer, rect, Ints({0}), nullptr));
  EXPECT_FALSE(Z(peer, toBuffer, rect, nullptr, bmp));
  Checked(env_);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
