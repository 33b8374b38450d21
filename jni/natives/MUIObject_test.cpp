// The MUIObject natives on recorded widget and element calls: which function each kind of peer
// reaches with what, the records they build, and what a peer without a native object gets.
#include <functional>
#include <string>
#include <vector>

#include "jni/natives/uiobjects_testutil.h"
#include "qvui/qverror.h"
#include "ui/core/ui_message.h"

namespace {

using objtest::Call;
using objtest::FakeElement;
using objtest::FakeWidget;
using objtest::Native;
using objtest::Peer;
using objtest::Rec;

// These are function types, not pointer types, since N returns Fn *. The natives' table holds each
// entry as an untyped MVoid *, so the compiler cannot check the choice: the type named in a call
// must match the native's real parameters and result.
typedef void(VoidFn)(JNIEnv *, jobject);
typedef jint(IntFn)(JNIEnv *, jobject);
typedef jboolean(BoolFn)(JNIEnv *, jobject);
typedef jobject(ObjFn)(JNIEnv *, jobject);
typedef jint(Int2Fn)(JNIEnv *, jobject, jint, jint);
typedef jint(Int1Fn)(JNIEnv *, jobject, jint);
typedef void(ZFn)(JNIEnv *, jobject, jboolean);
typedef void(ArgFn)(JNIEnv *, jobject, jobject);
typedef jobject(ConvFn)(JNIEnv *, jobject, jobject);

// Finds the native by its Java method name in the table of MUIObject, so a test calls the C++
// function directly and an entry renamed there must be renamed in the tests too.
template <typename Fn>
Fn *N(const char *name) {
  return Native<Fn>(QVJNI_Natives_MUIObject, name);
}

// The result is a local reference owned by the caller's frame; only the class reference is dropped
// here.
jobject NewRect(JNIEnv *env, jint l, jint t, jint r, jint b) {
  jclass c = env->FindClass("tarnwick/utils/MRect");
  jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "(IIII)V"), l, t, r, b);
  env->DeleteLocalRef(c);
  return o;
}

jobject NewPoint(JNIEnv *env, jint x, jint y) {
  jclass c = env->FindClass("tarnwick/utils/MPoint");
  jobject o = env->NewObject(c, env->GetMethodID(c, "<init>", "(II)V"), x, y);
  env->DeleteLocalRef(c);
  return o;
}

// One native called on a peer: what it returned, as an int (objects: 1 when not null).
struct Case {
  const char *what;
  // The peer is a parameter, so the same call runs on a widget, an element, a dead handle or a
  // peer of neither kind.
  std::function<jint(JNIEnv *, jobject)> call;
  // The core functions expected for each kind, in call order. The lists are compared whole, so an
  // extra call fails as well as a lacking one.
  std::vector<std::string> widgetCalls;
  std::vector<std::string> elementCalls;
  jint missing;  // the result without a native object
};

// One row for each native in the table. The lambdas capture rect and point as plain local
// references, so the rows may be used only while the caller's frame lives and on the same thread.
std::vector<Case> Cases(JNIEnv *env) {
  jobject rect = NewRect(env, 1, 2, 3, 4);
  jobject point = NewPoint(env, 5, 6);
  return {
      {"_destroy",
       [](JNIEnv *e, jobject p) {
         // A void native has no result to compare, so its row returns 0 and the recorded calls
         // carry the check. The element list of this row is empty because s_Destroy acts on
         // widgets only.
         N<VoidFn>("_destroy")(e, p);
         return 0;
       },
       {"QVUW_Destroy"},
       {},
       0},
      {"getRect",
       [](JNIEnv *e, jobject p) { return N<ObjFn>("getRect")(e, p) != nullptr ? 1 : 0; },
       {"UIWT_GetScreenRect"},
       {"UIET_GetAbsRect"},
       0},
      {"setRect",
       [rect](JNIEnv *e, jobject p) {
         N<ArgFn>("setRect")(e, p, rect);
         return 0;
       },
       {"QVUW_SetClientRect"},
       {"UIET_SetRect"},
       0},
      {"_offSetPosition",
       [](JNIEnv *e, jobject p) { return N<Int2Fn>("_offSetPosition")(e, p, 3, -4); },
       {"UIWT_OffsetPos"},
       {"UIET_OffsetPos"},
       2},
      {"_offSetViewPort",
       [](JNIEnv *e, jobject p) { return N<Int2Fn>("_offSetViewPort")(e, p, 3, -4); },
       {"UIWT_offsetViewport"},
       {"UIET_OffsetViewport"},
       2},
      {"screenToClient",
       [point](JNIEnv *e, jobject p) {
         return N<ConvFn>("screenToClient")(e, p, point) != nullptr ? 1 : 0;
       },
       {"QVUW_ScreenToClient"},
       {"UIET_ScreenToClient"},
       0},
      {"clientToScreen",
       [point](JNIEnv *e, jobject p) {
         return N<ConvFn>("clientToScreen")(e, p, point) != nullptr ? 1 : 0;
       },
       {"QVUW_ClientToScreen"},
       {"UIET_ClientToScreen"},
       0},
      {"setVisible",
       [](JNIEnv *e, jobject p) {
         N<ZFn>("setVisible")(e, p, JNI_FALSE);
         return 0;
       },
       {"QVUW_SetVisible"},
       {"UIET_SetVisible"},
       0},
      {"isVisible",
       [](JNIEnv *e, jobject p) { return (jint)N<BoolFn>("isVisible")(e, p); },
       {"QVUW_IsVisible"},
       {"UIET_IsVisible"},
       0},
      {"getResID",
       [](JNIEnv *e, jobject p) { return N<IntFn>("getResID")(e, p); },
       {"QVUW_GetID"},
       {"UIET_GetID"},
       0},
      {"is2D",
       [](JNIEnv *e, jobject p) { return (jint)N<BoolFn>("is2D")(e, p); },
       {"UIWT_GetMainElement", "UIET_GetStyle"},
       {"UIET_GetStyle"},
       0},
      {"GetDepthOrder",
       [](JNIEnv *e, jobject p) { return N<IntFn>("GetDepthOrder")(e, p); },
       {"UIWT_GetDrawOrder"},
       {"UIET_GetDrawOrder"},
       0},
      {"moveDepthOrderDown",
       [](JNIEnv *e, jobject p) {
         N<VoidFn>("moveDepthOrderDown")(e, p);
         return 0;
       },
       {"UIWT_MoveDepthOrderDown"},
       {"UIET_MoveDepthOrderDown"},
       0},
      {"moveDepthOrderUp",
       [](JNIEnv *e, jobject p) {
         N<VoidFn>("moveDepthOrderUp")(e, p);
         return 0;
       },
       {"UIWT_MoveDepthOrderUp"},
       {"UIET_MoveDepthOrderUp"},
       0},
      {"_setDrawOrder",
       [](JNIEnv *e, jobject p) { return N<Int1Fn>("_setDrawOrder")(e, p, 9); },
       {"UIWT_SetDrawOrder"},
       {"UIET_GetParent", "UIWT_SetElemDrawOrder"},
       2},
      {"_moveTop",
       [](JNIEnv *e, jobject p) { return N<IntFn>("_moveTop")(e, p); },
       {"QVUW_SendMessage"},
       {"UIET_GetParent", "UIET_GetID", "QVUW_SendMessage"},
       0},
  };
}

// element_ and widget_ are the objects that peers name; main_ and parent_ are what the recorded
// core hands back. Keeping them distinct lets a test tell whether a native passed on the peer's
// own object or the one it looked up.
class UIObjectNatives : public objtest::RecordedTest {
 protected:
  FakeElement element_;
  FakeElement main_;
  FakeWidget widget_;
  FakeWidget parent_;
  void SetUp() override {
    objtest::RecordedTest::SetUp();
    // Both answers must be non-null for the full call lists in Cases: is2D on a widget stops
    // before UIET_GetStyle without a main element, and _moveTop on an element sends nothing
    // without a parent.
    Rec().answers.element = main_.obj();
    Rec().answers.parent = parent_.obj();
  }
};

TEST_F(UIObjectNatives, EachKindReachesItsOwnFunctions) {
  for (const Case &c : Cases(env_)) {
    SCOPED_TRACE(c.what);
    struct Kind {
      jint type;
      MInt32 handle;
      MHandle obj;
      const std::vector<std::string> *expected;
    };
    const Kind kinds[] = {{2, widget_.handle, widget_.obj(), &c.widgetCalls},
                          {1, element_.handle, element_.obj(), &c.elementCalls}};
    for (const Kind &k : kinds) {
      SCOPED_TRACE(k.type);
      objtest::LocalFrame frame(env_);
      // The calls of the previous kind or case would otherwise count in the exact comparison of
      // names.
      Rec().calls.clear();
      c.call(env_, Peer(env_, k.type, k.handle));
      EXPECT_EQ(Rec().Names(), *k.expected);
      // Guards the index: _destroy on an element records nothing.
      if (!Rec().calls.empty()) {
        // Only the first call is sure to be made on the peer's own object. Later ones may go
        // elsewhere, as when is2D asks the style of main_ or _moveTop sends to parent_.
        EXPECT_EQ(Rec().calls[0].obj, k.obj);
      }
    }
  }
}

TEST_F(UIObjectNatives, WithoutANativeObjectNothingIsCalled) {
  FakeElement gone;
  // The number is saved before the release, so the peer carries an int that used to resolve to an
  // element and no longer does.
  const MInt32 stale = gone.handle;
  QVJNI_HandleRelease(gone.obj());
  // This local struct hides objtest::Peer, which is why the call below spells out the namespace.
  struct Peer {
    const char *what;
    jint type;
    MInt32 handle;
  };
  // No handle, a released one, an int that never was one, and handles of the other kind.
  const Peer peers[] = {
      {"widget 0", 2, 0},
      {"element 0", 1, 0},
      {"stale", 1, stale},
      {"never a handle", 2, 0x12345},
      {"element as widget", 2, element_.handle},
      {"widget as element", 1, widget_.handle},
  };
  for (const Case &c : Cases(env_)) {
    SCOPED_TRACE(c.what);
    for (const Peer &p : peers) {
      SCOPED_TRACE(p.what);
      objtest::LocalFrame frame(env_);
      Rec().calls.clear();
      // The expected value is 2 for the three natives that answer through NoObject
      // (_offSetPosition, _offSetViewPort, _setDrawOrder) and 0 for the others, where null, false
      // and void also count as 0.
      EXPECT_EQ(c.call(env_, objtest::Peer(env_, p.type, p.handle)), c.missing);
      EXPECT_TRUE(Rec().calls.empty());
    }
  }
}

TEST_F(UIObjectNatives, APeerOfNeitherKindGetsZeros) {
  // A core result that slipped through would show up as 7 instead of 0.
  Rec().answers.result = 7;
  for (const Case &c : Cases(env_)) {
    SCOPED_TRACE(c.what);
    // The values just below and just above the two valid kinds, 1 and 2.
    for (jint type : {0, 3}) {
      objtest::LocalFrame frame(env_);
      // The peer starts as a valid element and only mType is changed, so the handle still resolves
      // and the kind alone must stop the call.
      jobject peer = Peer(env_, 1, element_.handle);
      SetIntField(env_, peer, "mType", type);
      Rec().calls.clear();
      const jint r = c.call(env_, peer);
      EXPECT_TRUE(Rec().calls.empty());
      // getRect still answers with an empty rectangle.
      EXPECT_EQ(r, std::string(c.what) == "getRect" ? 1 : 0);
    }
  }
  jobject r = N<ObjFn>("getRect")(env_, Peer(env_, 0, element_.handle));
  // The OR of the two fields is 0 only when both are 0.
  EXPECT_EQ(IntField(env_, r, "left") | IntField(env_, r, "right"), 0);
}

// Uses one distinctive answer per kind of result, so a native that dropped the core's value or
// took it from the wrong call would be noticed.
TEST_F(UIObjectNatives, ResultsAndArgumentsPassThrough) {
  jobject w = Peer(env_, 2, widget_.handle);
  jobject e = Peer(env_, 1, element_.handle);
  Rec().answers.result = 7;
  EXPECT_EQ(N<Int2Fn>("_offSetPosition")(env_, w, 3, -4), 7);
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{3, -4}));
  EXPECT_EQ(N<Int2Fn>("_offSetViewPort")(env_, e, -8, 9), 7);
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{-8, 9}));
  // Hiding: the widget's own visibility (element ID 0), the element's flag.
  N<ZFn>("setVisible")(env_, w, JNI_FALSE);
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{0, 0}));
  N<ZFn>("setVisible")(env_, e, JNI_FALSE);
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{0}));
  N<ZFn>("setVisible")(env_, e, JNI_TRUE);
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{1}));
  Rec().answers.visible = 1;
  EXPECT_TRUE(N<BoolFn>("isVisible")(env_, w));
  // The single argument is the element ID 0, which asks for the widget's own visibility.
  EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{0}));
  EXPECT_TRUE(N<BoolFn>("isVisible")(env_, e));
  Rec().answers.id = 0x44;
  Rec().answers.order = 12;
  EXPECT_EQ(N<IntFn>("getResID")(env_, w), 0x44);
  EXPECT_EQ(N<IntFn>("GetDepthOrder")(env_, e), 12);
  // The draw order of an element is set within its parent widget.
  Rec().calls.clear();
  // The 7 is the result of the second call, UIWT_SetElemDrawOrder; the first only fetches the
  // parent.
  EXPECT_EQ(N<Int1Fn>("_setDrawOrder")(env_, e, 9), 7);
  // An ASSERT, because the lines after it index the second call.
  ASSERT_EQ(Rec().calls.size(), 2u);
  EXPECT_EQ(Rec().calls[1].obj, parent_.obj());
  EXPECT_EQ(Rec().calls[1].other, element_.obj());
  EXPECT_EQ(Rec().calls[1].args, (std::vector<intptr_t>{9}));
}

TEST_F(UIObjectNatives, Is2DReadsTheStyleOfTheWidgetsMainElement) {
  jobject w = Peer(env_, 2, widget_.handle);
  jobject e = Peer(env_, 1, element_.handle);
  struct Row {
    MInt32 style;
    jboolean is2D;
  };
  // Only the exact 2D style counts: 2 gives true, while 3 and the negative -1 both give false.
  for (const Row &r : {Row{2, JNI_TRUE}, Row{3, JNI_FALSE}, Row{-1, JNI_FALSE}}) {
    Rec().answers.style = r.style;
    Rec().calls.clear();
    EXPECT_EQ(N<BoolFn>("is2D")(env_, w), r.is2D);
    ASSERT_EQ(Rec().calls.size(), 2u);
    // The second call must ask main_, not the widget, for the style.
    EXPECT_EQ(Rec().calls[1].obj, main_.obj());
    EXPECT_EQ(N<BoolFn>("is2D")(env_, e), r.is2D);
  }
  // A widget without a main element is not 2D, and no style is asked.
  Rec().answers.style = 2;
  Rec().answers.element = nullptr;
  Rec().calls.clear();
  EXPECT_FALSE(N<BoolFn>("is2D")(env_, w));
  EXPECT_EQ(Rec().Names(), std::vector<std::string>{"UIWT_GetMainElement"});
}

TEST_F(UIObjectNatives, MoveTopSendsToTheWidgetOrTheElementsParentAndAnswersTheOutWord) {
  Rec().answers.movedTo = 31;
  Rec().answers.id = 0x17;
  EXPECT_EQ(N<IntFn>("_moveTop")(env_, Peer(env_, 2, widget_.handle)), 31);
  // A copy, since the next _moveTop adds to the vector and could invalidate a reference into it.
  const Call w = Rec().calls.back();
  EXPECT_EQ(w.obj, widget_.obj());
  // The arguments are the message, the ID and the out word. The native passes the address of a
  // local variable there, which cannot be predicted, and the record shows 1 for it.
  EXPECT_EQ(w.args, (std::vector<intptr_t>{UIMSG_ID_MOVE_TOP, 0, 1}));
  EXPECT_EQ(N<IntFn>("_moveTop")(env_, Peer(env_, 1, element_.handle)), 31);
  const Call e = Rec().calls.back();
  EXPECT_EQ(e.obj, parent_.obj());
  // The message goes to the parent, so the element's ID 0x17 tells it which child to move; a
  // widget moving itself sends 0.
  EXPECT_EQ(e.args, (std::vector<intptr_t>{UIMSG_ID_MOVE_TOP, 0x17, 1}));
  // Nothing written back: 0. An element without a parent sends nothing.
  Rec().answers.movedTo = 0;
  EXPECT_EQ(N<IntFn>("_moveTop")(env_, Peer(env_, 2, widget_.handle)), 0);
  // With 31 ready to be written back, the 0 below can only mean that no message was sent.
  Rec().answers.movedTo = 31;
  Rec().answers.parent = nullptr;
  Rec().calls.clear();
  EXPECT_EQ(N<IntFn>("_moveTop")(env_, Peer(env_, 1, element_.handle)), 0);
  // The ID is read before the parent is tested, so UIET_GetID appears even though nothing is sent.
  EXPECT_EQ(Rec().Names(), (std::vector<std::string>{"UIET_GetParent", "UIET_GetID"}));
}

TEST_F(UIObjectNatives, RectanglesAndPointsCrossFieldByField) {
  jobject w = Peer(env_, 2, widget_.handle);
  jobject e = Peer(env_, 1, element_.handle);
  // Four different values, one of them negative, so swapped fields or a lost sign would show.
  Rec().answers.rect = {-10, 20, 300, 4000};
  for (jobject peer : {w, e}) {
    jobject r = N<ObjFn>("getRect")(env_, peer);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(IntField(env_, r, "left"), -10);
    EXPECT_EQ(IntField(env_, r, "top"), 20);
    EXPECT_EQ(IntField(env_, r, "right"), 300);
    EXPECT_EQ(IntField(env_, r, "bottom"), 4000);
    N<ArgFn>("setRect")(env_, peer, NewRect(env_, 1, -2, 3, 4));
    const MRECT sent = objtest::As<MRECT>(Rec().calls.back().record);
    EXPECT_EQ(sent.left, 1);
    EXPECT_EQ(sent.top, -2);
    EXPECT_EQ(sent.right, 3);
    EXPECT_EQ(sent.bottom, 4);
    // Converted in place: a new point; the argument stays.
    Rec().answers.pointShift = 100;
    jobject in = NewPoint(env_, 5, -6);
    for (const char *fn : {"screenToClient", "clientToScreen"}) {
      jobject out = N<ConvFn>(fn)(env_, peer, in);
      ASSERT_NE(out, nullptr);
      EXPECT_FALSE(env_->IsSameObject(out, in));
      // The shift of 100 is added to each coordinate: 5 becomes 105 and -6 becomes 94.
      EXPECT_EQ(IntField(env_, out, "x"), 105);
      EXPECT_EQ(IntField(env_, out, "y"), 94);
      // The recorded arguments are the values before the shift, which shows that the core received
      // the Java point unchanged.
      EXPECT_EQ(Rec().calls.back().args, (std::vector<intptr_t>{5, -6}));
    }
    EXPECT_EQ(IntField(env_, in, "x"), 5);
    // A failed conversion gives null.
    Rec().answers.result = 2;
    EXPECT_EQ(N<ConvFn>("screenToClient")(env_, peer, in), nullptr);
    // Back to success for the next peer in the loop, whose conversions would otherwise all give
    // null.
    Rec().answers.result = 0;
  }
}

// Wrong classes are tried by swapping the two records, a point for setRect and a rectangle for a
// conversion. The element is live, so only the parameter can stop the call.
TEST_F(UIObjectNatives, ParametersOfTheWrongClassOrNullAreRefused) {
  jobject e = Peer(env_, 1, element_.handle);
  jobject point = NewPoint(env_, 1, 2);
  jobject rect = NewRect(env_, 1, 2, 3, 4);
  N<ArgFn>("setRect")(env_, e, point);
  N<ArgFn>("setRect")(env_, e, nullptr);
  EXPECT_EQ(N<ConvFn>("screenToClient")(env_, e, rect), nullptr);
  EXPECT_EQ(N<ConvFn>("clientToScreen")(env_, e, nullptr), nullptr);
  EXPECT_TRUE(Rec().calls.empty());
}

// Goes through the Java methods instead of the table's pointers, so it also covers the
// registration, the inherited natives and the mType and mHandle that a constructed MElement
// carries.
TEST_F(UIObjectNatives, JavaReachesTheNativesThroughItsMethods) {
  jclass c = env_->FindClass("tarnwick/glintkit/MElement");
  jobject e = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(I)V"), element_.handle);
  Rec().answers.result = 7;
  const jint r = env_->CallIntMethod(e, env_->GetMethodID(c, "offsetPosition", "(II)I"), 1, 2);
  // A Java exception may be pending after the call, and most JNI functions must not be called
  // while one is.
  Checked(env_);
  EXPECT_EQ(r, 7);
  env_->CallVoidMethod(e, env_->GetMethodID(c, "setVisible", "(Z)V"), JNI_FALSE);
  Checked(env_);
  // The UIET names show that the Java object was taken for an element, not a widget.
  EXPECT_EQ(Rec().Names(), (std::vector<std::string>{"UIET_OffsetPos", "UIET_SetVisible"}));
  env_->DeleteLocalRef(c);
}

}  // namespace
