// Touch bindings onto a recording conjoin, the gesture handlers, the trackball commands, the
// per-frame step and the event messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/uianimbind.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::FakeBind;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::Pack;
using wtest::World;
using S = std::vector<std::string>;

// Shared fixture: one widget "A" with element 3 and animations 7, 8 and 9, built while k is in
// place. k is declared before w, so it is built first and destroyed last, and the destructor body
// frees the widget while both are still alive.
struct Touch {
  Kinetics k;
  World w;
  MHandle a;
  Touch() {
    w.engine->modelRects[1] = {0, 0, 100, 100};
    NodeDesc s;
    s.name = "A";
    s.elements = {Elem(3, 1, 1, true)};
    s.anims = {7, 8, 9};
    a = w.Build(s);
  }
  ~Touch() {
    // A test that destroys the widget itself must set a to null, or it would be destroyed twice
    // here.
    if (a) UIWT_Block(a)->vt.Destroy(a);
  }
  // Finds a recorded binding by receiver type and ID, or gives null. For an animation binding the
  // ID is the animation, for self-tracking it is the axis. It needs a widget with a conjoin,
  // because the result of Of is used unchecked.
  FakeBind *Bind(MInt32 type, intptr_t id) {
    for (FakeBind *b : Kinetics::Of(a)->binds)
      if (b->p.receiverType == type && b->p.receiverId == id) return b;
    return nullptr;
  }
  bool OnTaskList() { return DMLI_Size(w.pm()->taskList) > 0; }
};

// A complete parameter block in which each test changes only what it needs. The drag range
// -300..50 encloses the bound range -200..0, and the phase count of 0 is left for the binding to
// normalise.
QVUW_TouchBindParam Full(MDWord anim) {
  QVUW_TouchBindParam t = {};
  t.dwAnimID = anim;
  t.lStartPos = 5;
  t.lProportion = 100;
  t.lDragMin = -300;
  t.lDragMax = 50;
  t.lBoundMin = -200;
  t.lBoundMax = 0;
  t.lMaxSpeed = 4000;
  t.lMinSpeed = 100;
  t.lTrackType = 2;
  t.lPhaseCount = 0;
  t.lUseClip = 1;
  return t;
}

TEST(TouchTest, FullBinding) {
  Touch t;
  QVUW_TouchBindParam p = Full(7);
  EXPECT_EQ(UIWT_BindTouch(t.a, &p), 0u);
  EXPECT_EQ(p.lPhaseCount, 1);  // written back
  FakeBind *b = t.Bind(UITBC_RECEIVER_ANIMBIND, 7);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->p.axis, 2);
  EXPECT_EQ(b->p.startPos, 5);
  EXPECT_EQ(b->p.outerMin, -300);
  EXPECT_EQ(b->p.innerMin, -200);
  EXPECT_EQ(b->p.maxSpeed, 4000);
  // The step is lProportion divided by the normalised phase count: 100 / 1 = 100.
  EXPECT_EQ(b->p.clipStep, 100);
  EXPECT_EQ(b->p.clipFlag, 1);
  const UIAnimBind *ab = (const UIAnimBind *)b->p.receiverTarget;
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(ab->widget, t.a);
  EXPECT_EQ(ab->dwAnimID, 7u);
  EXPECT_EQ(ab->lEnd, 100);
  EXPECT_EQ(UIWT_GetDragStyle(t.a), UIWT_DRAG_TOUCH);
  EXPECT_TRUE(t.OnTaskList());
  EXPECT_EQ(UIWT_BindTouch(t.a, &p), 5u);  // the same animation twice
  // A step quotient of 0 is 1; no animation: no receiver, still bound.
  QVUW_TouchBindParam q = Full(UIWT_NO_ANIMATION);
  // 3 / 10 is 0 in integer division, which the binding must raise to 1.
  q.lProportion = 3;
  q.lPhaseCount = 10;
  EXPECT_EQ(UIWT_BindTouch(t.a, &q), 0u);
  FakeBind *n = t.Bind(UITBC_RECEIVER_ANIMBIND, UIWT_NO_ANIMATION);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->p.clipStep, 1);
  EXPECT_EQ(n->p.receiverTarget, nullptr);
  EXPECT_EQ(UIWT_BindTouch(nullptr, &q), 2u);
  EXPECT_EQ(UIWT_BindTouch(t.a, nullptr), 2u);
}

// Both binding calls allocate an animation binding before the conjoin can refuse, so the failure
// path has to free it and leave no drag style, no binding and no task list entry behind.
TEST(TouchTest, ARefusedBindingFreesItsAnimationBinding) {
  Touch t;
  {
    wtest::HeapOnly heap;  // a leak of the binding would be the heap's, seen by the sanitizer
    t.k.failCreateBind = 1;
    QVUW_TouchBindParam p = Full(7);
    EXPECT_EQ(UIWT_BindTouch(t.a, &p), 4u);
    EXPECT_EQ(UIWT_GetDragStyle(t.a), 0u);
    QVUW_TouchBindLiteParam l = {nullptr, 8, 1, 10, 2, 1, 0};
    // The refusal is armed again so that the lite call meets it too.
    t.k.failCreateBind = 1;
    EXPECT_EQ(UIWT_BindTouchLite(t.a, &l), 4u);
  }
  EXPECT_EQ(Kinetics::Of(t.a)->binds.size(), 0u);
  EXPECT_FALSE(t.OnTaskList());
}

// Covers the links between a binding and a widget other than its owner. Each of the two widgets
// drives the other, so erasing B must clean up in both directions without touching an animation
// that is already gone.
TEST(TouchTest, ABindingGoesWithTheWidgetItDrives) {
  Touch t;
  t.w.engine->modelRects[2] = {0, 0, 50, 50};
  NodeDesc s;
  s.name = "B";
  s.elements = {Elem(4, 2, 1, true)};
  s.anims = {5};
  MHandle b = t.w.Build(s, t.a);
  // A's binding drives B's animation 5, B's drives A's animation 7; a link that cannot be made
  // undoes the binding.
  QVUW_TouchBindParam p = Full(5);
  p.hWidget = b;
  // Each round makes a different allocation of the call fail, the first and then the second. Both
  // must return 4 and leave no binding for animation 5, and passing 0 switches the failure off
  // before the checks run.
  for (MInt32 n = 1; n <= 2; n++) {
    QvTestFailAllocation(n);
    EXPECT_EQ(UIWT_BindTouch(t.a, &p), 4u) << n;
    QvTestFailAllocation(0);
    EXPECT_EQ(t.Bind(1, 5), nullptr) << n;
  }
  ASSERT_EQ(UIWT_BindTouch(t.a, &p), 0u);
  QVUW_TouchBindLiteParam l = {t.a, 7, 1, 10, 2, 1, 0};
  ASSERT_EQ(UIWT_BindTouchLite(b, &l), 0u);
  EXPECT_EQ(DMLI_Size(t.w.pm()->touchLinks), 2u);
  // B goes: A's binding goes with it (resetting B's animation), B's own with B's conjoin.
  t.w.engine->calls.clear();
  // B is freed by this call, so b and p.hWidget are stale from here on; p is pointed at the new
  // widget before it is used again.
  ASSERT_EQ(UIWT_EraseSub(t.a, b), 0u);
  t.w.Forget("B");
  EXPECT_EQ(t.Bind(1, 5), nullptr);
  // A had only the binding to B's animation, so losing it also clears A's drag style.
  EXPECT_EQ(UIWT_GetDragStyle(t.a), 0u);
  EXPECT_EQ(DMLI_Size(t.w.pm()->touchLinks), 0u);
  EXPECT_EQ(t.w.engine->Calls(15).size(), 2u);  // the two resets
  EXPECT_EQ(t.w.engine->staleAnimCalls, 0);
  // Unbinding forgets the link.
  s.name = "C";
  p.hWidget = t.w.Build(s, t.a);
  ASSERT_EQ(UIWT_BindTouch(t.a, &p), 0u);
  EXPECT_EQ(DMLI_Size(t.w.pm()->touchLinks), 1u);
  EXPECT_EQ(UIWT_UnbindTouch(t.a, 5), 0u);
  EXPECT_EQ(DMLI_Size(t.w.pm()->touchLinks), 0u);
}

// Zero length, count and pages are each raised to 1 and written back to the caller's block, and
// the ranges are then derived from the raised values.
TEST(TouchTest, LiteBindingNormalisesAndChecksItsRanges) {
  Touch t;
  QVUW_TouchBindLiteParam l = {nullptr, 7, 2, 0, 0, 0, 0};
  EXPECT_EQ(UIWT_BindTouchLite(t.a, &l), 0u);
  EXPECT_EQ(l.lPhaseLength, 1);
  EXPECT_EQ(l.lPhaseCount, 1);
  EXPECT_EQ(l.lPageCount, 1);
  FakeBind *b = t.Bind(UITBC_RECEIVER_ANIMBIND, 7);
  ASSERT_NE(b, nullptr);
  // The inner range reaches down to -(length * pages), and the outer range goes one length further
  // on both sides: with all three at 1 that is -1..0 inside -2..1.
  EXPECT_EQ(b->p.innerMin, -1);
  EXPECT_EQ(b->p.innerMax, 0);
  EXPECT_EQ(b->p.outerMin, -2);
  EXPECT_EQ(b->p.outerMax, 1);
  EXPECT_EQ(b->p.maxSpeed, 10000);
  EXPECT_EQ(b->p.minSpeed, 1000);
  EXPECT_EQ(b->p.clipStep, 1);
  EXPECT_EQ(b->p.clipFlag, 0);
  QVUW_TouchBindLiteParam m = {nullptr, 8, 1, 100, 5, 4, 1};
  EXPECT_EQ(UIWT_BindTouchLite(t.a, &m), 0u);
  b = t.Bind(UITBC_RECEIVER_ANIMBIND, 8);
  // Length 100 with 4 pages gives -400, one more length gives -500, and the animation's end is
  // length * count = 100 * 5 = 500.
  EXPECT_EQ(b->p.innerMin, -400);
  EXPECT_EQ(b->p.outerMin, -500);
  EXPECT_EQ(((const UIAnimBind *)b->p.receiverTarget)->lEnd, 500);
  // Ranges beyond 32 bits are refused, not wrapped.
  struct {
    MInt32 length, count, pages;
  } big[] = {{0x7FFFFFFF, 2, 1}, {0x40000000, 1, 2}, {0x7FFFFFFF, 1, 1}};
  // Each row overflows a different sum: length * count in the first, length * pages in the second
  // (0x80000000), and in the third only the extra length added for the outer range.
  for (const auto &c : big) {
    QVUW_TouchBindLiteParam x = {nullptr, 9, 1, c.length, c.count, c.pages, 0};
    EXPECT_EQ(UIWT_BindTouchLite(t.a, &x), 2u) << c.length;
  }
  EXPECT_EQ(t.Bind(UITBC_RECEIVER_ANIMBIND, 9), nullptr);
}

TEST(TouchTest, UnbindBlockAndSelfTracking) {
  Touch t;
  QVUW_TouchBindLiteParam l = {nullptr, 7, 2, 10, 2, 1, 0};
  ASSERT_EQ(UIWT_BindTouchLite(t.a, &l), 0u);
  EXPECT_EQ(UIWT_BlockBindTouch(t.a, 7), 0u);
  EXPECT_EQ(t.Bind(1, 7)->blocked, 1);
  EXPECT_EQ(UIWT_UnblockBindTouch(t.a, 7), 0u);
  EXPECT_EQ(t.Bind(1, 7)->blocked, 0);
  EXPECT_EQ(UIWT_BlockBindTouch(t.a, 6), 5u);
  EXPECT_EQ(UIWT_UnbindTouch(t.a, 6), 5u);
  EXPECT_EQ(UIWT_UnbindTouch(t.a, 7), 0u);
  EXPECT_EQ(UIWT_GetDragStyle(t.a), 0u);
  EXPECT_FALSE(t.OnTaskList());
  // Self-tracking: one binding per axis, made once.
  EXPECT_EQ(UIWT_TrackSelf(t.a, 3), 0u);
  ASSERT_NE(t.Bind(UITBC_RECEIVER_WIDGET, 1), nullptr);
  FakeBind *y = t.Bind(UITBC_RECEIVER_WIDGET, 2);
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->p.outerMin, -10000);
  EXPECT_EQ(y->p.innerMax, 10000);
  EXPECT_EQ(y->p.maxSpeed, 5000);
  EXPECT_EQ(y->p.deceleration, 90000);
  EXPECT_EQ(y->p.receiverTarget, t.a);
  // Repeating the call succeeds but adds nothing, so the count stays at two.
  EXPECT_EQ(UIWT_TrackSelf(t.a, 3), 0u);
  EXPECT_EQ(Kinetics::Of(t.a)->binds.size(), 2u);
  EXPECT_EQ(UIWT_UntrackSelf(t.a, 1), 0u);
  EXPECT_EQ(UIWT_GetDragStyle(t.a), 2u);
  EXPECT_EQ(UIWT_UntrackSelf(t.a, 1), 5u);
  // The combined value that TrackSelf accepts is refused here. The axis 2 binding survives, which
  // is why the widget is still on the task list.
  EXPECT_EQ(UIWT_UntrackSelf(t.a, 3), 3u);
  EXPECT_TRUE(t.OnTaskList());
  EXPECT_EQ(UIWT_SetDragStyle(nullptr, 1), 2u);
}

// Without a conjoin, binding calls fail with 5, while the state queries still succeed and write
// defaults: static is 1 and the position is 2. The widget is destroyed by hand because the fixture
// is not used.
TEST(TouchTest, WithoutConjoinNothingBinds) {
  World w;  // no conjoin in the table
  NodeDesc s;
  s.name = "A";
  MHandle a = w.Build(s);
  QVUW_TouchBindParam p = Full(7);
  EXPECT_EQ(UIWT_BindTouch(a, &p), 5u);
  EXPECT_EQ(UIWT_TrackSelf(a, 1), 5u);
  EXPECT_EQ(UIWT_UnbindTouch(a, 7), 5u);
  EXPECT_EQ(UIWT_OnTouchDrag(a, 0, Pack(1, 2)), 3u);  // the gesture is still not handled
  MInt32 isStatic = 0, pos = 0;
  EXPECT_EQ(UIWT_OnTrackAnimIsStatic(a, 7, (QVUI_MsgParam)&isStatic), 0u);
  EXPECT_EQ(isStatic, 1);
  EXPECT_EQ(UIWT_OnTrackAnimGetPos(a, 7, (QVUI_MsgParam)&pos), 0u);
  EXPECT_EQ(pos, 2);
  UIWT_Block(a)->vt.Destroy(a);
}

// Each row sends one event through the widget's own handler table and compares the exact order of
// conjoin calls. The negative coordinates check that both packed halves keep their sign.
TEST(TouchTest, GestureHandlersFeedTheConjoin) {
  struct Row {
    MDWord id;
    QVUI_MsgParam w, l;
    S ops;
    MRESULT result;
  } rows[] = {
      {0x1300, 0, Pack(10, 20), {"Drag 10,20"}, 3},
      {0x1301, 0, 0, {"DragEnd", "TouchDrop 0,0"}, 3},
      {0x1304, 0, 0, {"DragEnd", "TouchDrop 0,0"}, 3},
      {0x1303, 0, Pack(-5, -6), {"TouchDrop 0,0", "Drag -5,-6"}, 3},
      {0x1305, Pack(3, 4), Pack(30, 40), {"DragBegin 3,4", "Drag 30,40"}, 3},
      {0x1306, 0, Pack(31, -41), {"Drag 31,-41"}, 3},
      {0x1307, Pack(-900, 800), 0, {"DragEnd", "Flick -900,800"}, 3},
      {0x1308, Pack(12, 0), 0, {"DragEnd", "TouchDrop 12,0"}, 3},
      {0x131F, 0, 0, {"DragEnd", "TouchDrop 0,0"}, 3},
      {0x114, 0, Pack(7, 8), {"TouchDrop 0,0", "Drag 7,8"}, 0},
  };
  Touch t;
  for (const Row &r : rows) {
    // Clearing the record makes each comparison cover one event only.
    t.k.ops.clear();
    EXPECT_EQ(UIWT_Block(t.a)->vt.OnEvent(t.a, r.id, r.w, r.l), r.result) << std::hex << r.id;
    EXPECT_EQ(t.k.ops, r.ops) << std::hex << r.id;
    EXPECT_EQ(UIWT_Block(t.a)->vt.OnEvent(nullptr, r.id, r.w, r.l), 2u);
  }
}

TEST(TouchTest, TrackballCommands) {
  Touch t;
  QVUW_TouchBindLiteParam l = {nullptr, 7, 1, 100, 5, 4, 0};
  ASSERT_EQ(UIWT_BindTouchLite(t.a, &l), 0u);
  wtest::FakeTrack &tr = t.Bind(1, 7)->track;
  tr.pos = 30;
  tr.statik = 0;
  // Clears the recorded operations before sending, so t.k.ops holds just what the last command
  // caused.
  auto send = [&](MDWord id, QVUI_MsgParam w, QVUI_MsgParam lp) {
    t.k.ops.clear();
    return UIWT_SendMessage(t.a, id, w, lp);
  };
  // Index 2 with a phase length of 100 lands at -2 * 100 = -200, after any running motion is
  // stopped.
  EXPECT_EQ(send(0x1011, 7, 2), 0u);
  EXPECT_EQ(t.k.ops, (S{"Stop", "SetPos -200"}));
  MInt32 out = 9;
  EXPECT_EQ(send(0x1012, 7, (QVUI_MsgParam)&out), 0u);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(send(0x1012, 6, (QVUI_MsgParam)&out), 0u);  // no such binding: as a null trackball
  EXPECT_EQ(out, 1);
  EXPECT_EQ(send(0x1017, 6, (QVUI_MsgParam)&out), 0u);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(send(0x1017, 7, 0), 2u);
  EXPECT_EQ(send(0x1013, 7, 0), 5u);
  EXPECT_EQ(send(0x1014, 6, 0), 2u);
  EXPECT_EQ(send(0x1015, 7, 0), 0u);
  const MInt32 limits[4] = {-500, 100, -400, 0};
  EXPECT_EQ(send(0x1016, 7, (QVUI_MsgParam)limits), 0u);
  // The outer minimum 0 lies above the inner minimum -400, so the limits do not nest and are
  // refused.
  const MInt32 wrong[4] = {0, 100, -400, 0};
  EXPECT_EQ(send(0x1016, 7, (QVUI_MsgParam)wrong), 2u);
  EXPECT_EQ(send(0x1019, 7, -150), 0u);
  EXPECT_EQ(tr.pos, -150);
  EXPECT_EQ(send(0x101A, 7, 1), 0u);
  EXPECT_EQ(tr.mode, 1);
  const MLong locus[3] = {3, 11, 22};
  EXPECT_EQ(send(0x101B, 7, (QVUI_MsgParam)locus), 0u);
  EXPECT_EQ(t.k.ops, S{"SetLocus 3,11,22"});
  EXPECT_EQ(send(0x101B, 6, (QVUI_MsgParam)locus), 2u);
  EXPECT_EQ(send(0x101B, 7, 0), 2u);
  // A move to index 2 over 500 ms, at once for no duration, and sums beyond 32 bits refused.
  tr.pos = 30;
  const MInt32 move[2] = {500, 2};
  EXPECT_EQ(send(0x1018, 7, (QVUI_MsgParam)move), 0u);
  // From 30 to -200 is an offset of -230; over 500 ms that is -230 * 1000 / 500 = -460 per second.
  EXPECT_EQ(t.k.ops, (S{"Stop", "UniformOffset -230,-460"}));
  // A zero or negative duration must not reach the speed division, so the position is set
  // directly.
  for (MInt32 duration : {0, -5}) {
    const MInt32 now[2] = {duration, 2};
    EXPECT_EQ(send(0x1018, 7, (QVUI_MsgParam)now), 0u);
    EXPECT_EQ(t.k.ops, (S{"Stop", "SetPos -200"})) << duration;
  }
  const MInt32 far[2] = {1, 0x7FFFFFFF};
  EXPECT_EQ(send(0x1018, 7, (QVUI_MsgParam)far), 2u);
  // The target, 20000000 * 100, still fits in 32 bits, but covering it in 1 ms multiplies the
  // speed by 1000.
  const MInt32 fast[2] = {1, 20000000};
  EXPECT_EQ(send(0x1018, 7, (QVUI_MsgParam)fast), 2u);  // the speed is beyond 32 bits
  EXPECT_EQ(send(0x1011, 7, 0x40000000), 2u);
  EXPECT_EQ(send(0x1018, 7, 0), 2u);
}

TEST(TouchTest, StepAndAnimationState) {
  Touch t;
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1010, 5, 0), 0u);
  EXPECT_EQ(t.k.ops, S{"DoStep"});
  // With auto crop on, the next step must pick up the smaller element and narrow the crop to
  // match.
  UIWT_SetAutoCrop(t.a, 1);
  t.w.engine->order.back()->rect[2] = 50;  // the main element shrank
  UIWT_SendMessage(t.a, 0x1010, 5, 0);
  MRECT crop;
  UIWT_GetCrop(t.a, &crop);
  EXPECT_EQ(crop.right, 50);
  // The low half of wParam selects the case: 1 checks lParam against the widget's animations, 6 is
  // accepted and 2 is answered with 3.
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1010, 0x10001, 7), 0u);
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1010, 0x10001, 4), 5u);  // not an animation of the widget
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1010, 0x10006, 0), 0u);
  EXPECT_EQ(UIWT_SendMessage(t.a, 0x1010, 0x10002, 0), 3u);
  EXPECT_EQ(UIWT_OnAnimationState(nullptr, 5, 0), 2u);
}

TEST(TouchTest, EventMessages) {
  Touch t;
  // The message carries only the rule's address, and static storage keeps that address valid
  // throughout.
  static UIEventRule rule = wtest::Rule(0x4000, 7, 1);
  EXPECT_EQ(UIWT_SendMessage(t.a, UIMSG_ID_EVENT, (QVUI_MsgParam)&rule, 40), 0u);
  EXPECT_EQ(UIWT_SendMessage(t.a, UIMSG_ID_EVENT, 0, 0), 0u);
  EXPECT_EQ(UIWT_OnCommitEvent(nullptr, (QVUI_MsgParam)&rule, 40), 2u);
  EXPECT_EQ(UIWT_Block(t.a)->vt.PrepareEvent(t.a, UIMSG_ID_EVENT, &rule, nullptr), 0u);
  EXPECT_EQ(UIWT_Block(t.a)->vt.PrepareEvent(nullptr, UIMSG_ID_EVENT, &rule, nullptr), 2u);
  // A handled-event record: freed in every case; with an element of that ID it becomes 0x1010.
  for (MDWord id : {3u, 9u}) {
    // The message takes over the record, so the test never frees it. ID 3 is the fixture's element
    // and ID 9 matches none.
    wtest::HeapOnly heap;
    UIWT_EventHandledRecord *r =
        (UIWT_EventHandledRecord *)UTIL_MMemAlloc(t.w.app(), sizeof(UIWT_EventHandledRecord));
    *r = {0, id, 55};
    t.w.log.clear();
    EXPECT_EQ(UIWT_SendMessage(t.a, UIMSG_ID_EVENT_HANDLED, 0, (QVUI_MsgParam)r), 0u);
    if (id == 3) {
      ASSERT_EQ(t.w.log.size(), 2u);
      EXPECT_EQ(t.w.log[0].id, 0x1010u);
      // The element ID goes in the high half and 1 in the low half: 3 * 65536 + 1.
      EXPECT_EQ(t.w.log[0].w, (QVUI_MsgParam)(3 * 65536 + 1));
      EXPECT_EQ(t.w.log[0].l, 55);
    } else {
      EXPECT_EQ(t.w.log.size(), 1u);
    }
  }
}

}  // namespace
