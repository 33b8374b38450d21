/*
 * Calls the animation natives from Java objects and checks what they pass to the core. A test sets
 * the g_ answers, calls a native and reads g_calls: the Rec functions stand in for core calls,
 * copy their arguments there and return the prepared answers. The fixture installs them over the
 * real table and resets the shared globals before each test, then removes them and checks that no
 * handles are left. The natives of compound animations are tested in the same way.
 */
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "jni/natives/comdef.h"
#include "jni/natives/corecalls.h"
#include "jni/natives/jvm_testutil.h"
#include "jni/qvjni_handle.h"
#include "qvui/qvui.h"
#include "ui/core/ui_message.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uiwidget.h"

namespace {

// What a native handed the core.
struct Call {
  std::string fn;
  MHandle widget = nullptr;
  MDWord id = 0;    // animation, property, message or compound ID
  MDWord what = 0;  // operation or parameter
  bool hasValue = false;
  std::vector<MByte> value;  // the record, byte for byte
  // Stays -1 for calls that take no size.
  MInt32 size = -1;
  // The meaning depends on the call: message parameters, a binding, or the application and the
  // compound handle.
  intptr_t p1 = 0, p2 = 0;
  // Its pointers are stale once the native has returned and may only be compared with null; the
  // transforms themselves are copied into start and end.
  UIWT_AnimBindParam bind{};
  QVUW_OBJMatrix start{}, end{};
};

std::vector<Call> g_calls;
// Shared by the recorders that return a result, so one setting answers every such call until it is
// changed.
MRESULT g_result = 0;  // what the recorded calls answer
MInt32 g_word = 0;     // what they write into an out word
MDWord g_group = 0;    // the group a one-matrix binding gets
bool g_bindFails = false;
bool g_comAnimFound = true;
// Only the addresses matter: each character stands for one binding and its content is never used.
char g_bindings[8];        // the bindings the recorded core makes
std::set<MHandle> g_live;  // those it still holds
// Not reset between tests, so a test must not expect its first binding to be at slot 0.
MInt32 g_nextBinding = 0;
char g_app, g_comAnim;

// Reads a recorded value as a record. A wrong size fails the test but still returns a zeroed T, so
// the following checks run without reading past the bytes.
template <typename T>
T As(const Call &c) {
  T v{};
  EXPECT_EQ(c.value.size(), sizeof(T)) << c.fn;
  if (c.value.size() == sizeof(T)) memcpy(&v, c.value.data(), sizeof(T));
  return v;
}

// Splits the value into 32-bit words, so 16 bytes give four; a call without a value gives an empty
// list.
std::vector<MInt32> Words(const Call &c) {
  std::vector<MInt32> w(c.value.size() / 4);
  if (!w.empty()) memcpy(w.data(), c.value.data(), w.size() * 4);
  return w;
}

// Copies the bytes at the time of the call, because the natives pass pointers to their own locals,
// which are gone by the time a test looks. A null pointer is recorded as no value.
MVoid Keep(Call *c, const MVoid *p, size_t n) {
  c->hasValue = p != nullptr;
  if (p != nullptr)
    c->value.assign(static_cast<const MByte *>(p), static_cast<const MByte *>(p) + n);
}

// Seek and play points at one word, the other operations at two.
size_t OperationBytes(MDWord op) {
  // The core call carries no size, so the recorder has to know it; copying two words for seek and
  // play would read beyond the single word the native provides.
  return op == 7 ? 4 : 8;
}

MRESULT RecOperate(MHandle w, MDWord id, MDWord op, MVoid *param) {
  Call c;
  c.fn = "AnimOperate";
  c.widget = w;
  c.id = id;
  c.what = op;
  // Null for operations without a value, which Keep turns into hasValue false.
  Keep(&c, param, OperationBytes(op));
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecSetParam(MHandle w, MDWord id, MDWord type, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "AnimSetParam";
  c.widget = w;
  c.id = id;
  c.what = type;
  c.size = size;
  // A size that is zero or negative copies nothing, as for the unbind-all call with its null value
  // and size 0.
  Keep(&c, value, size > 0 ? size : 0);
  g_calls.push_back(c);
  // The group is written after the value was copied, so the recorded record shows what the native
  // sent, not this answer. It is written even when g_result is an error.
  if (type == QVUW_ANIM_BIND_MATRIX && size == (MInt32)sizeof(QVUW_AnimMatrixBind))
    static_cast<QVUW_AnimMatrixBind *>(value)->dwGroup = g_group;
  return g_result;
}

MRESULT RecGetParam(MHandle w, MDWord id, MDWord type, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "AnimGetParam";
  c.widget = w;
  c.id = id;
  c.what = type;
  c.size = size;
  g_calls.push_back(c);
  // The word is filled in even when an error is returned, so a test can show that the native then
  // discards it.
  if (size == 4) memcpy(value, &g_word, 4);
  return g_result;
}

MHandle RecBind(MHandle w, MDWord element, const MVoid *desc) {
  Call c;
  c.fn = "BindAnimation";
  c.widget = w;
  c.id = element;
  memcpy(&c.bind, desc, sizeof(c.bind));
  // The transforms live on the native's stack, so they have to be copied now. A null pointer
  // leaves the copy all zero, hence the tests check the pointers as well.
  if (c.bind.pStart) c.start = *static_cast<const QVUW_OBJMatrix *>(c.bind.pStart);
  if (c.bind.pEnd) c.end = *static_cast<const QVUW_OBJMatrix *>(c.bind.pEnd);
  // Recorded before the failure switch is looked at, so a refused binding still counts as a call.
  g_calls.push_back(c);
  if (g_bindFails) return nullptr;
  // The slots are used in turn: the ninth binding gets the address of the first again, so a test
  // should keep fewer than nine alive.
  MHandle b = &g_bindings[g_nextBinding++ % sizeof(g_bindings)];
  g_live.insert(b);
  return b;
}

MRESULT RecUnbind(MHandle w, MHandle binding) {
  Call c;
  c.fn = "UnbindAnimation";
  c.widget = w;
  c.p1 = reinterpret_cast<intptr_t>(binding);
  g_calls.push_back(c);
  // As long as the result is an error the binding counts as live, and the native then keeps its
  // handle.
  if (g_result == 0) g_live.erase(binding);
  return g_result;
}

// Ignores owner and animation, and records nothing, so the unbind tests count only calls that
// change something.
MBool RecLive(MHandle, MDWord, MHandle binding) {
  return g_live.count(binding) ? MTRUE : MFALSE;
}

// Writes the status whatever result is returned, as the native passes on the status and not the
// result.
MRESULT RecStatus(MHandle w, MDWord id, MDWord *status) {
  Call c;
  c.fn = "AnimStatus";
  c.widget = w;
  c.id = id;
  g_calls.push_back(c);
  *status = static_cast<MDWord>(g_word);
  return g_result;
}

MRESULT RecSetProp(MHandle w, MDWord id, MVoid *value, MInt32 size) {
  Call c;
  c.fn = "SetProp";
  c.widget = w;
  c.id = id;
  c.size = size;
  Keep(&c, value, size > 0 ? size : 0);
  g_calls.push_back(c);
  return g_result;
}

MRESULT RecSend(MHandle w, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Call c;
  c.fn = "SendMessage";
  c.widget = w;
  c.id = msg;
  c.p1 = p1;
  c.p2 = p2;
  // The messages whose p2 points at words: copied as they arrive.
  if (msg == UIMSG_ID_TRACK_SET_LIMIT) Keep(&c, reinterpret_cast<MVoid *>(p2), 16);
  // Copied for the same reason as the limits: p2 is the address of a two-word array inside the
  // native.
  if (msg == UIMSG_ID_TRACK_MOVE) Keep(&c, reinterpret_cast<MVoid *>(p2), 8);
  // Plays the widget's part by writing the position through p2 before returning.
  if (msg == UIMSG_ID_TRACK_GET_POS) memcpy(reinterpret_cast<MVoid *>(p2), &g_word, 4);
  g_calls.push_back(c);
  return g_result;
}

MHandle RecApp(void) {
  return &g_app;
}

// Records the application in p1, so that a test can see it is the one RecApp gave.
MRESULT RecGetComAnim(MHandle app, MHandle w, MDWord id, MHandle *out) {
  Call c;
  c.fn = "GetComAnimHandle";
  c.widget = w;
  c.id = id;
  c.p1 = reinterpret_cast<intptr_t>(app);
  g_calls.push_back(c);
  *out = g_comAnimFound ? &g_comAnim : nullptr;
  // This is the core's answer; the native reports 5 for an animation that is not found, as the
  // last test checks.
  return g_comAnimFound ? 0 : 2;
}

// Recorded with the application in p1 and the compound handle in p2. The size of the value follows
// the same rule as in RecOperate.
MRESULT RecComOperate(MHandle app, MHandle h, MDWord op, const MVoid *param) {
  Call c;
  c.fn = "ComAnimOperate";
  c.p1 = reinterpret_cast<intptr_t>(app);
  c.p2 = reinterpret_cast<intptr_t>(h);
  c.what = op;
  Keep(&c, param, OperationBytes(op));
  g_calls.push_back(c);
  return g_result;
}

// The ID stored in the Java object. Tests of natives that take an ID as an argument pass others,
// such as 7, 8 or 9, so a mix-up between the two would show.
constexpr jint kAnimId = 5;
constexpr char kParamSig[] = "(IILjava/lang/Object;)I";

// Gives every test two live widgets, one released handle, and an animation with ID 5 owned by the
// first widget. Natives that go by owner should therefore reach wa_, and those given hb_ should
// reach wb_.
class Animation : public JvmTest {
 protected:
  // A member, so that the table stays valid for as long as it is installed.
  QVJNI_CoreCalls calls_{};
  MInt32 handles_ = 0;
  char wa_ = 0, wb_ = 0, gone_ = 0;  // two widgets and an object whose handle was released
  jint ha_ = 0, hb_ = 0, stale_ = 0;
  jobject owner_ = nullptr, anim_ = nullptr;

  void SetUp() override {
    JvmTest::SetUp();
    if (HasFatalFailure()) return;
    // Must come before the handles below are made, as TearDown expects exactly this count again.
    handles_ = QVJNI_HandleLiveCount();
    ha_ = QVJNI_HandleIntern(&wa_, kQvjniKindWidget);
    hb_ = QVJNI_HandleIntern(&wb_, kQvjniKindWidget);
    stale_ = QVJNI_HandleIntern(&gone_, kQvjniKindWidget);
    // stale_ keeps its number but no longer leads to an object, which makes it the test value for
    // a widget that has gone.
    QVJNI_HandleRelease(&gone_);
    // Starts as a copy of the real table, so an entry that is not replaced below keeps its real
    // function.
    calls_ = *QVJNI_RealCoreCalls();
    calls_.AnimOperate = RecOperate;
    calls_.AnimSetParam = RecSetParam;
    calls_.AnimGetParam = RecGetParam;
    calls_.BindAnimation = RecBind;
    calls_.UnbindAnimation = RecUnbind;
    calls_.AnimBindingLive = RecLive;
    calls_.AnimStatus = RecStatus;
    calls_.TrackSetProp = RecSetProp;
    calls_.TrackSendMessage = RecSend;
    calls_.ComAnimApp = RecApp;
    calls_.GetComAnimHandle = RecGetComAnim;
    calls_.ComAnimOperate = RecComOperate;
    QVJNI_SetCoreCalls(&calls_);
    // The recorder's state is global and survives a test, so what the last one left has to be
    // cleared here.
    g_calls.clear();
    g_result = g_word = 0;
    g_group = 0;
    g_bindFails = false;
    g_comAnimFound = true;
    g_live.clear();
    owner_ = Widget(ha_);
    anim_ = Anim(owner_, kAnimId);
  }
  void TearDown() override {
    QVJNI_SetCoreCalls(nullptr);
    // Tests may leave bindings in place. Their handles are released by address, for all eight
    // slots, including those that were not used.
    for (char &b : g_bindings) QVJNI_HandleRelease(&b);
    QVJNI_HandleRelease(&wa_);
    QVJNI_HandleRelease(&wb_);
    EXPECT_EQ(QVJNI_HandleLiveCount(), handles_);
    JvmTest::TearDown();
  }
  // Sets mHandle directly, so a Java widget can be made for 0 or for a stale handle as well as for
  // a live one.
  jobject Widget(jint handle) {
    jobject w = NewJava(env_, "tarnwick/glintkit/MWidget");
    SetIntField(env_, w, "mHandle", handle);
    return w;
  }
  // A null owner is allowed and makes the animation without a widget that the tests for 5 need.
  jobject Anim(jobject owner, jint id) {
    jclass c = env_->FindClass("tarnwick/glintkit/MAnimation");
    jobject a = env_->NewObject(
        c, env_->GetMethodID(c, "<init>", "(Ltarnwick/glintkit/MWidget;I)V"), owner, id);
    Checked(env_);
    return a;
  }
  jobject Compound(jobject widget, jint id) {
    jclass c = env_->FindClass("tarnwick/glintkit/MCompoundAnimation");
    jobject a = env_->NewObject(
        c, env_->GetMethodID(c, "<init>", "(Ltarnwick/glintkit/MWidget;I)V"), widget, id);
    Checked(env_);
    return a;
  }
  // Gives the nine fields rising values in scale, rotation, translation order: Matrix(1) has sx 1
  // and z 9, Matrix(-4) has sx -4 and z 4. Swapped fields can't go unnoticed.
  jobject Matrix(float base) {
    jobject m = NewJava(env_, "tarnwick/glintkit/MMatrix");
    const char *fields[] = {"sx", "sy", "sz", "rx", "ry", "rz", "x", "y", "z"};
    for (int i = 0; i < 9; ++i) SetFloatField(env_, m, fields[i], base + i);
    return m;
  }
  jint Bind(jint a, jint widget, jint element, jint b, bool oneMatrix) {
    return CallIntA(env_, anim_, "_bind", "(IIIIZ)I",
                    {JI(a), JI(widget), JI(element), JI(b), JZ(oneMatrix)});
  }
  // The first three arguments are 0 because the native does not use them; oneMatrix decides how
  // the handle is read.
  jint Unbind(jobject anim, bool oneMatrix, jint handle) {
    return CallIntA(env_, anim, "_unbind", "(IIIZI)I",
                    {JI(0), JI(0), JI(0), JZ(oneMatrix), JI(handle)});
  }
  // Track 3, element 12 and argument 4 are fixed; the tests vary the widget, the matrices and the
  // flag.
  jint BindElement(jobject anim, jint widget, jobject first, jobject second, bool flag) {
    return CallIntA(env_, anim, "_bindElement",
                    "(IIIILtarnwick/glintkit/MMatrix;Ltarnwick/glintkit/MMatrix;Z)I",
                    {JI(3), JI(widget), JI(12), JI(4), JL(first), JL(second), JZ(flag)});
  }
};

// Runs one table of calls for a live widget, for 0 and for a stale handle. The last two must give
// 2 without reaching the core.
TEST_F(Animation, TrackNativesSendTheirMessagesAndPropertiesToTheWidget) {
  const jint anim = static_cast<jint>(0xF0008000u);  // an ID with the top bit set stays unsigned
  const struct {
    const char *name, *sig;
    std::vector<jint> extra;
    const char *fn;
    MDWord id;
    // Compared only when words is empty, since otherwise p2 is an address on the native's stack.
    intptr_t p2;
    std::vector<MInt32> words;  // the property's value or the words p2 points at
  } cases[] = {
      {"_unbindTrack", "(II)I", {}, "SetProp", QVUW_PROP_UNBIND_TOUCH, 0, {anim}},
      {"_blockTrack", "(II)I", {}, "SetProp", QVUW_PROP_BLOCK_TOUCH, 0, {anim}},
      {"_unblockTrack", "(II)I", {}, "SetProp", QVUW_PROP_UNBLOCK_TOUCH, 0, {anim}},
      {"_stopTrack", "(II)I", {}, "SendMessage", UIMSG_ID_TRACK_STOP, 0, {}},
      {"_autoFitTrack", "(II)I", {}, "SendMessage", UIMSG_ID_TRACK_AUTO, 0, {}},
      {"_setTrackPhase", "(III)I", {-3}, "SendMessage", UIMSG_ID_TRACK_GOTO_INDEX, -3, {}},
      {"_setTrackPos", "(III)I", {250}, "SendMessage", UIMSG_ID_TRACK_SET_POS, 250, {}},
      {"_setTrackLimit",
       "(IIIIII)I",
       {1, -2, 3, 4},
       "SendMessage",
       UIMSG_ID_TRACK_SET_LIMIT,
       0,
       {1, -2, 3, 4}},
      {"_trackPhaseMove", "(IIII)I", {300, -2}, "SendMessage", UIMSG_ID_TRACK_MOVE, 0, {300, -2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (jint widget : {ha_, 0, stale_}) {
      g_calls.clear();
      // Differs from the codes the natives give themselves, so finding it in the result shows that
      // the core's answer was passed through.
      g_result = 0x77;
      std::vector<jvalue> args = {JI(anim), JI(widget)};
      for (jint e : c.extra) args.push_back(JI(e));
      const jint res = CallIntA(env_, anim_, c.name, c.sig, args);
      if (widget != ha_) {
        EXPECT_EQ(res, 2);
        EXPECT_TRUE(g_calls.empty());
        continue;
      }
      EXPECT_EQ(res, 0x77);
      ASSERT_EQ(g_calls.size(), 1u);
      const Call &call = g_calls[0];
      EXPECT_EQ(call.fn, c.fn);
      EXPECT_EQ(call.widget, &wa_);
      EXPECT_EQ(call.id, c.id);
      if (call.fn == "SetProp") {
        EXPECT_EQ(call.size, 4);
      } else {
        // The expected value is positive where intptr_t has 64 bits; an ID extended by its sign
        // would differ.
        EXPECT_EQ(call.p1, static_cast<intptr_t>(0xF0008000u));
        if (c.words.empty()) {
          EXPECT_EQ(call.p2, c.p2);
        }
      }
      // For messages without words both sides are empty, which also shows that nothing was copied.
      EXPECT_EQ(Words(call), c.words);
    }
  }
}

TEST_F(Animation, TrackPositionIsTheWordTheWidgetSets) {
  // Negative, to show that the position comes back with its sign.
  g_word = -321;
  EXPECT_EQ(CallIntA(env_, anim_, "_getTrackPos", "(II)I", {JI(7), JI(ha_)}), -321);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].id, UIMSG_ID_TRACK_GET_POS);
  EXPECT_EQ(g_calls[0].p1, 7);
  g_calls.clear();
  // This native returns a position, not a result code, so a missing widget gives 0 here instead of
  // the 2 of the others.
  for (jint widget : {0, stale_})
    EXPECT_EQ(CallIntA(env_, anim_, "_getTrackPos", "(II)I", {JI(7), JI(widget)}), 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Animation, TouchTrackRecordHoldsTheParameterObjectsFields) {
  jobject p = NewJava(env_, "tarnwick/glintkit/MAnimation$MTrackAnimationParam");
  const char *ints[] = {"startPos", "proportion", "dragMin",  "dragMax",   "boundMin",
                        "boundMax", "maxSpeed",   "minSpeed", "trackType", "phaseCount"};
  // Ten different values, 100 to 109, so a field copied into the wrong member fails with the
  // field's name.
  for (int i = 0; i < 10; ++i) SetIntField(env_, p, ints[i], 100 + i);
  // The two flags differ, so exchanging them would be seen.
  SetBoolField(env_, p, "useClip", true);
  SetBoolField(env_, p, "reverse", false);
  ASSERT_EQ(CallIntA(env_, anim_, "_bindTrack", kParamSig, {JI(9), JI(hb_), JL(p)}), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].widget, &wb_);
  EXPECT_EQ(g_calls[0].id, QVUW_PROP_BIND_TOUCH);
  const QVUW_TouchBindParam r = As<QVUW_TouchBindParam>(g_calls[0]);
  EXPECT_EQ(r.hWidget, &wb_);
  EXPECT_EQ(r.dwAnimID, 9u);
  // Listed in the order of ints above: index i has to hold 100 + i in both.
  const MInt32 got[] = {r.lStartPos, r.lProportion, r.lDragMin,  r.lDragMax,   r.lBoundMin,
                        r.lBoundMax, r.lMaxSpeed,   r.lMinSpeed, r.lTrackType, r.lPhaseCount};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 100 + i) << ints[i];
  EXPECT_EQ(r.lDeceleration, 0);
  EXPECT_EQ(r.lUseClip, 1);
  EXPECT_EQ(r.lReverse, 0);

  // No parameter or widget: 2; a parameter of another class: 5; the core is not asked.
  g_calls.clear();
  // The absent parameter and the missing widgets are caught before the class check, which is why
  // they give 2 and not 5. The last row is a parameter object of the animation class, but the
  // wrong one.
  const struct {
    jint widget;
    jobject param;
    jint want;
  } bad[] = {{hb_, nullptr, 2},
             {0, p, 2},
             {stale_, p, 2},
             {hb_, BoxInt(env_, 1), 5},
             {hb_, NewJava(env_, "tarnwick/glintkit/MAnimation$MRotatePresetAnimationParam"), 5}};
  for (const auto &b : bad)
    EXPECT_EQ(CallIntA(env_, anim_, "_bindTrack", kParamSig, {JI(9), JI(b.widget), JL(b.param)}),
              b.want);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Animation, OperationsPointAtTheirValues) {
  const char *sig = "(IIILjava/lang/Object;)I";
  g_result = 0x55;
  // Seek and play points at the unboxed number; other operations at nothing.
  EXPECT_EQ(CallIntA(env_, anim_, "_operate", sig, {JI(ha_), JI(8), JI(7), JL(BoxInt(env_, 500))}),
            0x55);
  EXPECT_EQ(CallIntA(env_, anim_, "_operate", sig, {JI(ha_), JI(8), JI(1), JL(BoxInt(env_, 500))}),
            0x55);
  EXPECT_EQ(CallIntA(env_, anim_, "_start", "(IIIII)I", {JI(ha_), JI(8), JI(1), JI(10), JI(-20)}),
            0x55);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].widget, &wa_);
  EXPECT_EQ(g_calls[0].id, 8u);
  EXPECT_EQ(g_calls[0].what, 7u);
  EXPECT_EQ(Words(g_calls[0]), std::vector<MInt32>({500}));
  // Operation 1 was given the number 500 as well, but must not pass it on.
  EXPECT_FALSE(g_calls[1].hasValue);
  // The two words of _start arrive in argument order and keep their signs.
  EXPECT_EQ(Words(g_calls[2]), std::vector<MInt32>({10, -20}));

  // Seek and play without a number: 5; no widget: 2; the core is not asked.
  g_calls.clear();
  // The row with the stale widget has a valid number, so its 2 can come only from the widget.
  const struct {
    jint widget, op;
    jobject value;
    jint want;
  } bad[] = {{ha_, 7, env_->NewStringUTF("500"), 5},
             {ha_, 7, nullptr, 5},
             {0, 1, nullptr, 2},
             {stale_, 7, BoxInt(env_, 1), 2}};
  for (const auto &b : bad)
    EXPECT_EQ(CallIntA(env_, anim_, "_operate", sig, {JI(b.widget), JI(8), JI(b.op), JL(b.value)}),
              b.want);
  EXPECT_EQ(CallIntA(env_, anim_, "_start", "(IIIII)I", {JI(stale_), JI(8), JI(1), JI(0), JI(0)}),
            2);
  EXPECT_TRUE(g_calls.empty());
}

// Parameter 9 takes a Float, 10 the preset object and the others a Boolean. A value of another
// class must give false with no core call.
TEST_F(Animation, PropertiesTakeTheValueClassOfTheirParameter) {
  jobject preset = NewJava(env_, "tarnwick/glintkit/MAnimation$MRotatePresetAnimationParam");
  SetIntField(env_, preset, "dwRefPointType", 2);
  SetFloatField(env_, preset, "fRefPointX", 0.25f);
  SetFloatField(env_, preset, "fRefPointY", -0.75f);
  SetIntField(env_, preset, "dwRotateAxis", 3);
  SetFloatField(env_, preset, "fRotateAngle", 90.5f);
  SetFloatField(env_, preset, "fRotateAxisAngle", -12.0f);
  const char *sig = "(IIILjava/lang/Object;)Z";
  const struct {
    jint param;
    jobject value;
    MRESULT core;
    // calls says whether the core is reached at all, want what Java gets; they differ when the
    // core itself refuses, as in the row for parameter 4.
    bool calls, want;
  } cases[] = {
      {9, BoxFloat(env_, 0.5f), 0, true, true},
      {1, CreateBoolenObject(env_, 1), 0, true, true},
      {4, CreateBoolenObject(env_, 1), 2, true, false},  // the core refuses its size
      {10, preset, 0, true, true},
      {9, BoxInt(env_, 1), 0, false, false},
      {10, BoxFloat(env_, 1), 0, false, false},
      {1, BoxInt(env_, 1), 0, false, false},
      {1, nullptr, 0, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.param);
    g_calls.clear();
    g_result = c.core;
    EXPECT_EQ(
        CallBoolA(env_, anim_, "_setProperty", sig, {JI(ha_), JI(8), JI(c.param), JL(c.value)}),
        c.want ? JNI_TRUE : JNI_FALSE);
    ASSERT_EQ(g_calls.size(), c.calls ? 1u : 0u);
    if (!c.calls) continue;
    EXPECT_EQ(g_calls[0].widget, &wa_);
    EXPECT_EQ(g_calls[0].id, 8u);
    EXPECT_EQ(g_calls[0].what, static_cast<MDWord>(c.param));
    if (c.param == 9) {
      EXPECT_EQ(As<MFloat>(g_calls[0]), 0.5f);
    } else if (c.param == 10) {
      const UIAA_PresetAnimParam p = As<UIAA_PresetAnimParam>(g_calls[0]);
      EXPECT_EQ(p.flag, 2);
      EXPECT_EQ(p.a, 0.25f);
      EXPECT_EQ(p.b, -0.75f);
      EXPECT_EQ(p.c, 3u);
      MFloat d, e;
      // The angles travel in integer fields as bit patterns, so they are copied back into floats
      // before comparing.
      memcpy(&d, &p.d, 4);
      memcpy(&e, &p.e, 4);
      EXPECT_EQ(d, 90.5f);
      EXPECT_EQ(e, -12.0f);
    } else {
      // A Boolean travels as a four-byte 1, and As also checks that size.
      EXPECT_EQ(As<MInt32>(g_calls[0]), 1);
    }
  }
  g_calls.clear();
  EXPECT_FALSE(CallBoolA(env_, anim_, "_setProperty", sig,
                         {JI(stale_), JI(8), JI(9), JL(BoxFloat(env_, 1))}));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Animation, PropertiesReadBackAsBooleanOrInteger) {
  const char *sig = "(III)Ljava/lang/Object;";
  jclass boolCls = env_->FindClass("java/lang/Boolean");
  jclass intCls = env_->FindClass("java/lang/Integer");
  const struct {
    // The word the core writes; for a Boolean result, non-zero means true.
    jint param, word;
    MRESULT core;
    jclass cls;  // null: no object
    // False for parameters 2 and 7, which the native turns away itself. The row with result 5 is
    // asked, but must give null although the word 9 was written.
    bool asks;
  } cases[] = {{1, 1, 0, boolCls, true},  {1, 0, 0, boolCls, true}, {3, 1234, 0, intCls, true},
               {6, -55, 0, intCls, true}, {6, 9, 5, nullptr, true}, {2, 1, 0, nullptr, false},
               {7, 1, 0, nullptr, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.param);
    g_calls.clear();
    g_word = c.word;
    g_result = c.core;
    jobject v = CallObjectA(env_, anim_, "_getProperty", sig, {JI(ha_), JI(8), JI(c.param)});
    EXPECT_EQ(g_calls.size(), c.asks ? 1u : 0u);
    if (c.cls == nullptr) {
      EXPECT_EQ(v, nullptr);
      continue;
    }
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(env_->IsInstanceOf(v, c.cls));
    if (c.cls == boolCls)
      EXPECT_EQ(GetObjectValueBoolen(env_, v), c.word ? 1 : 0);
    else
      EXPECT_EQ(GetObjectValueInt(env_, v), c.word);
    // Both result types are read through one 32-bit word.
    EXPECT_EQ(g_calls[0].size, 4);
  }
  g_calls.clear();
  EXPECT_EQ(CallObjectA(env_, anim_, "_getProperty", sig, {JI(0), JI(8), JI(1)}), nullptr);
  EXPECT_TRUE(g_calls.empty());
}

// Follows one binding from creation to its end and checks that the handle count rises by one and
// falls back.
TEST_F(Animation, BindingsCrossAsHandlesAndAreUnboundOnce) {
  const MInt32 before = QVJNI_HandleLiveCount();
  const jint h = Bind(3, hb_, 12, 4, false);
  ASSERT_EQ(g_calls.size(), 1u);
  const Call &c = g_calls[0];
  // The call goes to the widget that holds the element, while the record inside names the
  // animation's owner; the two must not be exchanged.
  EXPECT_EQ(c.widget, &wb_);
  EXPECT_EQ(c.id, 12u);
  EXPECT_EQ(c.bind.hWidget, &wa_);
  EXPECT_EQ(c.bind.dwAnimID, static_cast<MDWord>(kAnimId));
  EXPECT_EQ(c.bind.lTrack, 3);
  EXPECT_EQ(c.bind.lArgument, 4);
  EXPECT_EQ(c.bind.lDirect, 1);
  EXPECT_EQ(c.bind.pStart, nullptr);
  EXPECT_EQ(c.bind.pEnd, nullptr);
  EXPECT_EQ(c.bind.lRelative, 0);
  MHandle binding = QVJNI_HandleObject<MVoid>(h, kQvjniKindAnimBinding);
  ASSERT_TRUE(g_live.count(binding));
  EXPECT_EQ(QVJNI_HandleLiveCount(), before + 1);

  g_calls.clear();
  EXPECT_EQ(Unbind(anim_, false, h), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].fn, "UnbindAnimation");
  EXPECT_EQ(g_calls[0].widget, &wa_);
  EXPECT_EQ(g_calls[0].p1, reinterpret_cast<intptr_t>(binding));
  EXPECT_EQ(QVJNI_HandleLiveCount(), before);
  // The handle is gone: a second unbind, a widget's handle or a forged int give 2.
  g_calls.clear();
  // ha_ is a live handle, but of the widget kind, so it must be refused like the used and the
  // invented one.
  for (jint other : {h, ha_, 12345}) EXPECT_EQ(Unbind(anim_, false, other), 2);
  // Zero is caught ahead of the handle look-up and so gives 5, not 2.
  EXPECT_EQ(Unbind(anim_, false, 0), 5);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Animation, BindingEndedByTheCoreIsNotReadAgain) {
  const MInt32 before = QVJNI_HandleLiveCount();
  const jint h = Bind(3, hb_, 12, 4, false);
  ASSERT_NE(h, 0);
  // Unbinding all of the animation ends every binding in the core.
  EXPECT_EQ(CallIntA(env_, anim_, "_unbindAll", "()I", {}), 0);
  // The recorder does not end bindings on _unbindAll by itself, so the test empties the set in the
  // core's place.
  g_live.clear();
  g_calls.clear();
  EXPECT_EQ(Unbind(anim_, false, h), 2);
  // Empty although liveness was asked, because RecLive records nothing; what counts is that no
  // unbind was sent.
  EXPECT_TRUE(g_calls.empty());
  // The refused call still releases the handle, so the count is back where it started.
  EXPECT_EQ(QVJNI_HandleLiveCount(), before);
}

TEST_F(Animation, FailedBindingsGiveNoHandle) {
  const MInt32 before = QVJNI_HandleLiveCount();
  g_bindFails = true;
  EXPECT_EQ(Bind(3, hb_, 12, 4, false), 0);
  EXPECT_EQ(BindElement(anim_, hb_, Matrix(1), nullptr, false), 0);
  // Both attempts reached the core, so these zeros come from its refusal; the ones below come from
  // the widget check.
  EXPECT_EQ(g_calls.size(), 2u);
  g_calls.clear();
  for (jint widget : {0, stale_}) {
    EXPECT_EQ(Bind(3, widget, 12, 4, false), 0);
    EXPECT_EQ(BindElement(anim_, widget, nullptr, nullptr, false), 0);
  }
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(QVJNI_HandleLiveCount(), before);
}

// First only the start matrix is given, then only the end matrix, to show that each has its own
// pointer and an absent one stays null.
TEST_F(Animation, ElementBindingPointsAtTheConvertedTransforms) {
  const jint h = BindElement(anim_, hb_, Matrix(1), nullptr, true);
  ASSERT_NE(h, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  const Call &c = g_calls[0];
  EXPECT_EQ(c.widget, &wb_);
  EXPECT_EQ(c.bind.hWidget, &wa_);
  EXPECT_EQ(c.bind.lDirect, 0);
  EXPECT_EQ(c.bind.lRelative, 1);
  ASSERT_NE(c.bind.pStart, nullptr);
  EXPECT_EQ(c.bind.pEnd, nullptr);
  const MFloat want[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Compares the copy made inside RecBind, as bind.pStart no longer points at valid memory here.
  EXPECT_EQ(memcmp(&c.start, want, sizeof(want)), 0);
  g_calls.clear();
  ASSERT_NE(BindElement(anim_, hb_, nullptr, Matrix(-4), false), 0);
  EXPECT_EQ(g_calls[0].bind.pStart, nullptr);
  ASSERT_NE(g_calls[0].bind.pEnd, nullptr);
  EXPECT_EQ(g_calls[0].end.fScaleX, -4.0f);
  // The ninth field: -4 + 8 = 4.
  EXPECT_EQ(g_calls[0].end.fTranslateZ, 4.0f);
  EXPECT_EQ(g_calls[0].bind.lRelative, 0);
}

// Bindings of this form use no handle table: the number from the core's record goes straight to
// Java and comes back for the unbind.
TEST_F(Animation, OneMatrixBindingsTravelByGroup) {
  g_group = 42;
  EXPECT_EQ(Bind(3, hb_, 12, 4, true), 42);
  EXPECT_EQ(Bind(3, 0, 0, 4, true), 42);  // the owner itself
  ASSERT_EQ(g_calls.size(), 2u);
  for (const Call &c : g_calls) {
    EXPECT_EQ(c.fn, "AnimSetParam");
    EXPECT_EQ(c.widget, &wa_);
    EXPECT_EQ(c.id, static_cast<MDWord>(kAnimId));
    EXPECT_EQ(c.what, static_cast<MDWord>(QVUW_ANIM_BIND_MATRIX));
  }
  const QVUW_AnimMatrixBind r = As<QVUW_AnimMatrixBind>(g_calls[0]);
  EXPECT_EQ(r.hOwner, &wb_);
  EXPECT_EQ(r.dwElementID, 12u);
  EXPECT_EQ(r.dwUnused, 1u);
  EXPECT_EQ(r.lTrack, 3);
  EXPECT_EQ(r.lArgument, 4);
  // Widget 0 is sent as a null owner in the record and is not replaced by the owner's handle.
  EXPECT_EQ(As<QVUW_AnimMatrixBind>(g_calls[1]).hOwner, nullptr);

  g_calls.clear();
  g_result = 5;
  // The recorder writes group 42 here as well; the native has to go by the error and return 0.
  EXPECT_EQ(Bind(3, hb_, 12, 4, true), 0);  // a refused binding has no group
  EXPECT_EQ(Bind(3, stale_, 12, 4, true), 0);
  // The stale widget never got as far as the core, so only the refused binding was recorded.
  EXPECT_EQ(g_calls.size(), 1u);

  g_calls.clear();
  g_result = 0;
  EXPECT_EQ(Unbind(anim_, true, 42), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].what, static_cast<MDWord>(QVUW_ANIM_UNBIND_MATRIX));
  const QVUW_AnimMatrixBind u = As<QVUW_AnimMatrixBind>(g_calls[0]);
  EXPECT_EQ(u.hOwner, nullptr);
  // The combined value is 0 only if all four fields are 0.
  EXPECT_EQ(u.dwElementID | u.dwUnused | (MDWord)u.lTrack | (MDWord)u.lArgument, 0u);
  EXPECT_EQ(u.dwGroup, 42u);
}

TEST_F(Animation, OwnerNativesActOnTheOwnersAnimationOr5WithoutOne) {
  g_word = 3;
  EXPECT_EQ(CallIntA(env_, anim_, "getStatus", "()I", {}), 3);
  EXPECT_EQ(CallIntA(env_, anim_, "_unbindAll", "()I", {}), 0);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].fn, "AnimStatus");
  EXPECT_EQ(g_calls[0].widget, &wa_);
  EXPECT_EQ(g_calls[0].id, static_cast<MDWord>(kAnimId));
  EXPECT_EQ(g_calls[1].what, static_cast<MDWord>(QVUW_ANIM_UNBIND_ALL));
  EXPECT_FALSE(g_calls[1].hasValue);
  EXPECT_EQ(g_calls[1].size, 0);

  // Made through the proper animation, so that the 5 for this handle below is due to the missing
  // owner and not to a bad handle.
  const jint h = Bind(3, hb_, 12, 4, false);
  g_calls.clear();
  // Three ways of having no usable owner: none at all, one whose handle was released, and one with
  // handle 0.
  for (jobject anim : {Anim(nullptr, kAnimId), Anim(Widget(stale_), kAnimId), Anim(Widget(0), 1)}) {
    EXPECT_EQ(CallIntA(env_, anim, "getStatus", "()I", {}), 5);
    EXPECT_EQ(CallIntA(env_, anim, "_unbindAll", "()I", {}), 5);
    EXPECT_EQ(CallIntA(env_, anim, "_bind", "(IIIIZ)I", {JI(1), JI(hb_), JI(2), JI(3), JZ(false)}),
              5);
    EXPECT_EQ(BindElement(anim, hb_, nullptr, nullptr, false), 5);
    EXPECT_EQ(Unbind(anim, false, h), 5);
    EXPECT_EQ(Unbind(anim, true, 42), 5);
  }
  EXPECT_TRUE(g_calls.empty());
}

// Each call makes two steps, a look-up by widget and ID and then the operation on the handle
// found.
TEST_F(Animation, CompoundAnimationsAreFoundByWidgetAndId) {
  jobject comp = Compound(owner_, 31);
  g_result = 0x44;
  // The compound natives take the ID first and the widget second, unlike _start and _operate of
  // MAnimation.
  EXPECT_EQ(CallIntA(env_, comp, "_start", "(IIIII)I", {JI(31), JI(ha_), JI(1), JI(10), JI(20)}),
            0x44);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].fn, "GetComAnimHandle");
  EXPECT_EQ(g_calls[0].p1, reinterpret_cast<intptr_t>(&g_app));
  EXPECT_EQ(g_calls[0].widget, &wa_);
  EXPECT_EQ(g_calls[0].id, 31u);
  EXPECT_EQ(g_calls[1].p1, reinterpret_cast<intptr_t>(&g_app));
  EXPECT_EQ(g_calls[1].p2, reinterpret_cast<intptr_t>(&g_comAnim));
  EXPECT_EQ(g_calls[1].what, 1u);
  EXPECT_EQ(Words(g_calls[1]), std::vector<MInt32>({10, 20}));

  const char *sig = "(IIILjava/lang/Object;)I";
  g_calls.clear();
  EXPECT_EQ(CallIntA(env_, comp, "_operate", sig, {JI(31), JI(0), JI(7), JL(BoxInt(env_, 500))}),
            0x44);
  EXPECT_EQ(CallIntA(env_, comp, "_operate", sig, {JI(31), JI(ha_), JI(4), JL(nullptr)}), 0x44);
  ASSERT_EQ(g_calls.size(), 4u);
  // Widget 0 is allowed here and is looked up as null; only a handle that is no longer live is
  // refused.
  EXPECT_EQ(g_calls[0].widget, nullptr);
  // Look-ups are at the even positions and operations at the odd ones, so 1 and 3 hold the values.
  EXPECT_EQ(Words(g_calls[1]), std::vector<MInt32>({500}));
  EXPECT_FALSE(g_calls[3].hasValue);

  // ID 0 or a stale widget: 2 before any look-up; seek and play without a number: 5; not
  // found: 5 without an operation.
  g_calls.clear();
  EXPECT_EQ(CallIntA(env_, comp, "_start", "(IIIII)I", {JI(0), JI(ha_), JI(1), JI(0), JI(0)}), 2);
  EXPECT_EQ(CallIntA(env_, comp, "_operate", sig, {JI(0), JI(ha_), JI(1), JL(nullptr)}), 2);
  EXPECT_EQ(CallIntA(env_, comp, "_start", "(IIIII)I", {JI(31), JI(stale_), JI(1), JI(0), JI(0)}),
            2);
  EXPECT_EQ(
      CallIntA(env_, comp, "_operate", sig, {JI(31), JI(ha_), JI(7), JL(env_->NewStringUTF("5"))}),
      5);
  EXPECT_TRUE(g_calls.empty());
  g_comAnimFound = false;
  EXPECT_EQ(CallIntA(env_, comp, "_start", "(IIIII)I", {JI(31), JI(ha_), JI(1), JI(0), JI(0)}), 5);
  // After a failed look-up no operation may follow, since there is no handle to pass to it.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].fn, "GetComAnimHandle");
}

}  // namespace
