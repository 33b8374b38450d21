// The trackball conjoin and its receivers on real widgets of the recording engine, under the
// test clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "test_clock.h"
#include "ui/controls/uilali.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/core/ui_calls.h"
#include "ui/core/ui_message.h"
#include "ui/core/uianimbind.h"

namespace {

using ltest::Box;
using ltest::Scene;

UITBC_BINDPARAM Bind(MInt32 axis, MInt32 type, intptr_t id, MHandle target, MInt32 step = 0) {
  UITBC_BINDPARAM p = {};
  p.axis = axis;
  p.outerMin = -10000;
  p.outerMax = 10000;
  p.innerMin = -10000;
  p.innerMax = 10000;
  p.maxSpeed = 5000;
  p.deceleration = 90000;
  p.clipStep = step;
  p.receiverType = type;
  p.receiverId = id;
  p.receiverTarget = target;
  return p;
}

UITBC_CONJOIN *Conj(MHandle widget) {
  return (UITBC_CONJOIN *)UIWT_Block(widget)->hConjoin;
}

UITBC_BINDITEM *Item(MHandle bind) {
  return (UITBC_BINDITEM *)bind;
}

// A scene with widgets C0 and C1, a clock and frames.
struct Kinetic {
  TestClock clock{10000};
  Scene s{{{100, 100, 140, 120}, {300, 100, 340, 120}}};
  UITBC_CONJOIN *c = Conj(s.kids[0]);
  MInt32 Active() const { return UIAPP_GetActiveTBCCount(s.app()); }
  MVoid Frame(MDWord ms = 16) {
    clock.Advance(ms);
    EXPECT_EQ(UITBC_DoStep(c), 0u);
  }
  std::vector<QVUI_MsgParam> Params(MDWord id, const std::string &name = "C0") const {
    std::vector<QVUI_MsgParam> v;
    for (const wtest::Logged &l : s.w.log)
      if (l.widget == name && l.id == id) v.push_back(l.l);
    return v;
  }
};

TEST(ConjoinTest, InstalledForEveryWidget) {
  const UIControlCalls &k = g_UIControlCalls;
  EXPECT_EQ(k.UITBC_Create, UITBC_Create);
  EXPECT_EQ(k.UITBC_Destroy, UITBC_Destroy);
  EXPECT_EQ(k.UITBC_CreateBind, UITBC_CreateBind);
  EXPECT_EQ(k.UITBC_DestroyBind, UITBC_DestroyBind);
  EXPECT_EQ(k.UITBC_GetBindHandle, UITBC_GetBindHandle);
  EXPECT_EQ(k.UITBC_GetTrack, UITBC_GetTrack);
  EXPECT_EQ(k.UITBC_GetCount, UITBC_GetCount);
  EXPECT_EQ(k.UITBC_Block, UITBC_Block);
  EXPECT_EQ(k.UITBC_SetLimit, UITBC_SetLimit);
  EXPECT_EQ(k.UITBC_DragBegin, UITBC_DragBegin);
  EXPECT_EQ(k.UITBC_Drag, UITBC_Drag);
  EXPECT_EQ(k.UITBC_DragEnd, UITBC_DragEnd);
  EXPECT_EQ(k.UITBC_TouchDrop, UITBC_TouchDrop);
  EXPECT_EQ(k.UITBC_Flick, UITBC_Flick);
  EXPECT_EQ(k.UITBC_DoStep, UITBC_DoStep);
  Kinetic k2;
  ASSERT_NE(k2.c, nullptr);
  EXPECT_EQ(k2.c->hOwner, k2.s.kids[0]);
  EXPECT_EQ(k2.c->hApp, k2.s.app());
}

TEST(ConjoinTest, BindsAreKeyedByReceiver) {
  Kinetic k;
  UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_WIDGET, 2, k.s.kids[0]);
  MHandle first = UITBC_CreateBind(k.c, &p);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p.memContext, k.s.app());
  p.axis = 1;
  EXPECT_EQ(UITBC_CreateBind(k.c, &p), nullptr);  // the same (type, ID)
  EXPECT_EQ(UITBC_GetCount(k.c), 1);
  EXPECT_EQ(Item(first)->lAxis, 2);
  EXPECT_EQ(UITBC_GetBindHandle(k.c, UITBR_TYPE_WIDGET, 2), first);
  EXPECT_EQ(UITBC_GetBindHandle(k.c, UITBR_TYPE_WIDGET, 1), nullptr);
  p.receiverType = 9;
  EXPECT_EQ(UITBC_CreateBind(k.c, &p), nullptr);  // unknown receiver type
  EXPECT_EQ(UITBC_GetTrack(first), Item(first)->pTrack);
  // A bind of another conjoin is refused and stays in its own list.
  UITBC_CONJOIN *other = Conj(k.s.kids[1]);
  UITBC_BINDPARAM q = Bind(1, UITBR_TYPE_WIDGET, 1, k.s.kids[1]);
  MHandle foreign = UITBC_CreateBind(other, &q);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(UITBC_DestroyBind(k.c, foreign), 5u);
  EXPECT_EQ(UITBC_GetCount(other), 1);
  EXPECT_EQ(UITBC_GetCount(k.c), 1);
  EXPECT_EQ(UITBC_DestroyBind(other, foreign), 0u);
  EXPECT_EQ(UITBC_DestroyBind(other, foreign), 5u);
  EXPECT_EQ(UITBC_GetCount(other), 0);
  // Nulls.
  EXPECT_EQ(UITBC_CreateBind(nullptr, &p), nullptr);
  EXPECT_EQ(UITBC_DestroyBind(k.c, nullptr), 2u);
  EXPECT_EQ(UITBC_GetCount(nullptr), 0);
  EXPECT_EQ(UITBC_GetTrack(nullptr), nullptr);
  EXPECT_EQ(UITBC_GetPos(nullptr, first), 0);
  EXPECT_EQ(UITBC_GetState(nullptr, first), 0);
  EXPECT_EQ(UITBC_IsStatic(nullptr, first), 1);
  EXPECT_EQ(UITBC_GetSpeed(k.c, nullptr), 0);
  EXPECT_EQ(UITBC_DragBegin(nullptr, 0, 0), 2u);
  EXPECT_EQ(UITBC_DoStep(nullptr), 2u);
  EXPECT_EQ(UITBC_Block(k.c, nullptr, 1), 2u);
  UITBC_CONJOIN *none = nullptr;
  EXPECT_EQ(UITBC_Create(nullptr, &none), 2u);
  UITBC_Destroy(nullptr);
}

// A blocked item is skipped at a drag begin like in every fan-out: the items after it begin.
TEST(ConjoinTest, ABlockedItemAtDragBeginIsSkipped) {
  Kinetic k;
  UITBC_BINDPARAM p1 = Bind(1, UITBR_TYPE_LIGHT_LAYOUT, 1, nullptr);
  UITBC_BINDPARAM p2 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 2, nullptr);
  MHandle a = UITBC_CreateBind(k.c, &p1), b = UITBC_CreateBind(k.c, &p2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(UITBC_Block(k.c, a, 1), 0u);
  EXPECT_EQ(UITBC_DragBegin(k.c, 3, -4), 0u);
  EXPECT_EQ(UITBC_GetState(k.c, a), UITB_STATE_STILL);
  EXPECT_EQ(UITBC_GetState(k.c, b), UITB_STATE_DRAGGING);
  EXPECT_EQ(k.Params(UITBR_MSG_BEGIN),
            (std::vector<QVUI_MsgParam>{(QVUI_MsgParam)(((MDWord)-4 << 16) | 3u)}));
  EXPECT_EQ(k.Active(), 1);
  // The blocked item takes no drag; unblocked it does again.
  EXPECT_EQ(UITBC_Drag(k.c, 50, 60), 0u);
  EXPECT_EQ(UITBC_Block(k.c, a, 0), 0u);
  EXPECT_EQ(UITBC_DragEnd(k.c), 0u);
  EXPECT_EQ(UITBC_GetState(k.c, a), UITB_STATE_STILL);
}

TEST(ConjoinTest, AFlickTellsEveryReceiver) {
  Kinetic k;
  UITBC_BINDPARAM p1 = Bind(1, UITBR_TYPE_LIGHT_LAYOUT, 1, nullptr);
  UITBC_BINDPARAM p2 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 2, nullptr);
  UITBC_CreateBind(k.c, &p1);
  UITBC_CreateBind(k.c, &p2);
  UITBC_DragBegin(k.c, 0, 0);
  UITBC_DragEnd(k.c);
  k.s.w.log.clear();
  EXPECT_EQ(UITBC_Flick(k.c, 2000, -3000), 0u);
  EXPECT_EQ(k.Params(UITBR_MSG_BEGIN), (std::vector<QVUI_MsgParam>{0, 0}));
  // A bad axis tells its receiver before it ends the fan-out with 3.
  UITBC_BINDPARAM p3 = Bind(7, UITBR_TYPE_LIGHT_LAYOUT, 3, nullptr);
  UITBC_CreateBind(k.c, &p3);
  k.s.w.log.clear();
  EXPECT_EQ(UITBC_Flick(k.c, 2000, -3000), 3u);
  EXPECT_EQ(k.Params(UITBR_MSG_BEGIN).size(), 3u);
  EXPECT_EQ(UITBC_Drag(k.c, 1, 1), 3u);
  EXPECT_EQ(UITBC_TouchDrop(k.c, 0, 0), 3u);
}

// Moving down over two steps of 10 in one frame posts one notice of span 2; the copy it points
// to stays valid after its item is gone.
TEST(ConjoinTest, OneNoticePerCrossingFrame) {
  Kinetic k;
  ltest::HeapOnly heap;  // freed blocks are the sanitizer's to watch
  UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 77, nullptr, 10);
  MHandle b = UITBC_CreateBind(k.c, &p);
  ASSERT_NE(b, nullptr);
  std::vector<std::vector<MInt64>> seen;
  k.s.w.react["C0"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam l) {
    if (id != UIMSG_ID_CLIP_STEP) return;
    const UITBC_NOTICE *n = (const UITBC_NOTICE *)l;
    seen.push_back({n->lStepIndex, (MInt64)n->lReceiverID, n->lStepSpan});
  };
  EXPECT_EQ(UITBC_UniformOffset(k.c, b, 0, 0, -25, -25000), 0u);
  EXPECT_EQ(k.Active(), 1);
  k.Frame(1);
  EXPECT_EQ(UITBC_GetPos(k.c, b), -25);
  EXPECT_EQ(Item(b)->notice.lStepSpan, 2);
  UITBC_UniformOffset(k.c, b, 0, 0, 13, 13000);
  k.Frame(1);  // -25 to -12: one step up, to step 2 (floor -3 to -2)
  EXPECT_EQ(UITBC_DestroyBind(k.c, b), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(UIMSG_MsgTaskRun(k.s.w.mm()), 0u);
  EXPECT_EQ(seen, (std::vector<std::vector<MInt64>>{{2, 77, 2}, {2, 77, -1}}));
}

// A widget receiver moves its widget by exactly the change of position, along its axis.
TEST(ConjoinTest, WidgetOffsetsPerAxis) {
  Kinetic k;
  UITBC_CONJOIN *c1 = Conj(k.s.kids[1]);
  UITBC_BINDPARAM px = Bind(1, UITBR_TYPE_WIDGET, 1, k.s.kids[0]);
  UITBC_BINDPARAM py = Bind(2, UITBR_TYPE_WIDGET, 2, k.s.kids[1]);
  px.startPos = 7;  // the first step moves the widget by the whole position
  MHandle bx = UITBC_CreateBind(k.c, &px), by = UITBC_CreateBind(c1, &py);
  ASSERT_TRUE(bx && by);
  EXPECT_EQ(UITBC_UniformOffset(k.c, bx, 300, 1000, 0, 0), 0u);
  EXPECT_EQ(UITBC_UniformOffset(c1, by, 0, 0, -200, -700), 0u);
  MRECT r0 = Scene::Rel(k.s.kids[0]), r1 = Scene::Rel(k.s.kids[1]);
  MInt32 x0 = 0, y1 = 0;
  EXPECT_EQ(r0.left, 100);
  for (int f = 0; f < 40; f++) {
    k.clock.Advance(16);
    UITBC_DoStep(k.c);
    UITBC_DoStep(c1);
    const MRECT n0 = Scene::Rel(k.s.kids[0]), n1 = Scene::Rel(k.s.kids[1]);
    EXPECT_EQ(n0.left - 100, UITBC_GetPos(k.c, bx)) << f;
    EXPECT_EQ(n0.top, 100);
    EXPECT_EQ(n1.top - 100, UITBC_GetPos(c1, by)) << f;
    EXPECT_EQ(n1.left, 300);
    x0 = n0.left - r0.left;
    y1 = n1.top - r1.top;
  }
  EXPECT_EQ(x0, 307);
  EXPECT_EQ(y1, -200);
}

// The animation receiver: the bind is sought, then the owner hears the phase changes once.
TEST(ConjoinTest, PhaseMessagesFollowTheSeek) {
  Kinetic k;
  UIAnimBind *ab = (UIAnimBind *)UTIL_MMemAlloc(k.s.app(), sizeof(UIAnimBind));
  ASSERT_NE(ab, nullptr);
  *ab = {};
  ab->widget = k.s.kids[0];
  ab->dwAnimID = 42;
  ab->lEnd = 300;
  ab->lAnimEnd = 3000;
  ab->lPhaseCount = 3;
  ab->lRange = 300;
  ab->lPhaseLength = 100;
  UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_ANIMBIND, 42, ab);
  MHandle b = UITBC_CreateBind(k.c, &p);
  ASSERT_NE(b, nullptr);
  struct Heard {
    MDWord id;
    MInt32 block[3];
    MInt32 dirty, time;
  };
  std::vector<Heard> heard;
  k.s.w.react["C0"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam l) {
    if (id != UITBR_MSG_PHASE && id != UITBR_MSG_PLAIN_PHASE && id != UITBR_MSG_STOP) return;
    const MInt32 *w = (const MInt32 *)l;
    heard.push_back({id, {w[0], w[1], w[2]}, ab->lDirty, ab->lCurTime});
  };
  k.Frame(1);
  EXPECT_TRUE(heard.empty());
  // 0 to -150 in one frame: phase 0 to 2 (nearest and plain), time 1500.
  UITBC_UniformOffset(k.c, b, 0, 0, -150, -150000);
  k.Frame(1);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].id, UITBR_MSG_PHASE);
  EXPECT_EQ(std::vector<MInt32>(heard[0].block, heard[0].block + 3),
            (std::vector<MInt32>{2, 0, 42}));
  EXPECT_EQ(heard[0].dirty, 0);  // sought already
  EXPECT_EQ(heard[0].time, 1500);
  EXPECT_EQ(heard[1].id, UITBR_MSG_PLAIN_PHASE);
  EXPECT_EQ(std::vector<MInt32>(heard[1].block, heard[1].block + 3),
            (std::vector<MInt32>{2, 0, 42}));
  // -150 to -160: the plain phase stays 2 and the nearest phase too; to -140 the nearest is 1.
  heard.clear();
  UITBC_UniformOffset(k.c, b, 0, 0, 10, 10000);
  k.Frame(1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, UITBR_MSG_PHASE);
  EXPECT_EQ(std::vector<MInt32>(heard[0].block, heard[0].block + 3),
            (std::vector<MInt32>{1, 2, 42}));
  // At rest: the stop message with the phase.
  heard.clear();
  for (int f = 0; f < 10 && UITBC_GetState(k.c, b) != UITB_STATE_STILL; f++) k.Frame();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().id, UITBR_MSG_STOP);
  EXPECT_EQ(std::vector<MInt32>(heard.back().block, heard.back().block + 3),
            (std::vector<MInt32>{1, 0, 42}));
  // The bind goes with the receiver.
  EXPECT_EQ(UITBC_DestroyBind(k.c, b), 0u);
}

// The layout receiver scrolls the layout's variable side to the position; the light layout
// receiver leaves its layout alone but still tells the owner.
TEST(ConjoinTest, LayoutReceivers) {
  Kinetic k;
  std::vector<UILCELL_INFO> cells = {ltest::Cell(50), ltest::Cell(50)};
  const UILAYOUT_PARAM lp = ltest::Param(k.s.app(), 1, 2, 100, cells);
  MHandle layout = nullptr;
  ASSERT_EQ(UILayout_Create(&lp, &layout), 0u);
  ltest::Pass(layout);
  UILALI_PARAM ap = {};
  ap.hApp = k.s.app();
  ap.lCellsPerLine = 1;
  ap.lCellCount = 3;
  UILALI_LAYOUT *lali = nullptr;
  ASSERT_EQ(UILALI_Create(&ap, &lali), 0u);
  UITBC_BINDPARAM p1 = Bind(2, UITBR_TYPE_LAYOUT, (intptr_t)layout, layout);
  UITBC_BINDPARAM p2 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, (intptr_t)lali, lali);
  MHandle b1 = UITBC_CreateBind(k.c, &p1), b2 = UITBC_CreateBind(k.c, &p2);
  ASSERT_TRUE(b1 && b2);
  EXPECT_EQ(UITBC_DragBegin(k.c, 0, 0), 0u);
  EXPECT_EQ(k.Params(UITBR_MSG_BEGIN).size(), 2u);
  UITBC_DragEnd(k.c);
  UITBC_UniformOffset(k.c, b1, 0, 0, -25, -25000);
  UITBC_UniformOffset(k.c, b2, 0, 0, -25, -25000);
  k.Frame(1);
  MInt32 offset = 0;
  UILayout_GetVariableOffset(layout, &offset);
  EXPECT_EQ(offset, -25);
  EXPECT_TRUE(ltest::CellRects(layout)[1] == (Box{0, 25, 100, 75}));
  EXPECT_EQ(UILALI_GetVariableOffset(lali), 0);
  for (int f = 0; f < 10; f++) k.Frame();
  EXPECT_EQ(k.Params(UITBR_MSG_STOP).size(), 2u);
  EXPECT_EQ(k.Params(UITBR_MSG_STOP)[0], 0);
  UITBC_DestroyBind(k.c, b1);
  UITBC_DestroyBind(k.c, b2);
  UILayout_Destroy(layout);
  UILALI_Destroy(lali);
}

// Items destroyed from a receiver's message handler: the walk goes on with the others.
TEST(ConjoinTest, ItemsDestroyedFromAHandler) {
  Kinetic k;
  ltest::HeapOnly heap;  // freed blocks are the sanitizer's to watch
  std::vector<MHandle> b;
  for (intptr_t id = 1; id <= 3; id++) {
    UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, id, nullptr);
    b.push_back(UITBC_CreateBind(k.c, &p));
  }
  int begins = 0;
  k.s.w.react["C0"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == UITBR_MSG_BEGIN && ++begins == 1) {
      EXPECT_EQ(UITBC_DestroyBind(k.c, b[0]), 0u);  // the item being walked
      EXPECT_EQ(UITBC_DestroyBind(k.c, b[1]), 0u);  // the next one
      EXPECT_EQ(UITBC_DestroyBind(k.c, b[1]), 5u);
      EXPECT_EQ(UITBC_GetCount(k.c), 1);
    }
  };
  EXPECT_EQ(UITBC_DragBegin(k.c, 0, 0), 0u);
  EXPECT_EQ(begins, 2);  // the first and the third
  EXPECT_EQ(UITBC_GetCount(k.c), 1);
  UITBC_DragEnd(k.c);
  // From the stop message: the item that stopped, then the whole conjoin's owner goes on.
  UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 4, nullptr);
  MHandle d = UITBC_CreateBind(k.c, &p);
  UITBC_DragBegin(k.c, 0, 0);
  UITBC_DragEnd(k.c);
  int stops = 0;
  k.s.w.react["C0"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id != UITBR_MSG_STOP) return;
    stops++;
    UITBC_DestroyBind(k.c, d);
    UITBC_DestroyBind(k.c, b[2]);
  };
  k.Frame();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(UITBC_GetCount(k.c), 0);
  EXPECT_EQ(k.Active(), 0);
}

// A conjoin destroyed from a handler during its own walk is freed when the walk returns.
TEST(ConjoinTest, AConjoinDestroyedDuringItsWalk) {
  Kinetic k;
  ltest::HeapOnly heap;  // freed blocks are the sanitizer's to watch
  UITBC_CONJOIN *own = nullptr;
  MHandle owner = k.s.kids[1];
  ASSERT_EQ(UITBC_Create(&owner, &own), 0u);
  UITBC_BINDPARAM p1 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 1, nullptr);
  UITBC_BINDPARAM p2 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 2, nullptr);
  UITBC_CreateBind(own, &p1);
  UITBC_CreateBind(own, &p2);
  int begins = 0;
  k.s.w.react["C1"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == UITBR_MSG_BEGIN && ++begins == 1) UITBC_Destroy(own);
  };
  EXPECT_EQ(UITBC_DragBegin(own, 0, 0), 0u);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(k.Active(), 0);
}

// The conjoin is active from the drag begin until the frame in which its last trackball stops,
// and while a trackball moves without a drag.
TEST(ConjoinTest, ActiveExactlyWhileATrackballMoves) {
  Kinetic k;
  UITBC_BINDPARAM p1 = Bind(2, UITBR_TYPE_LIGHT_LAYOUT, 1, nullptr);
  UITBC_BINDPARAM p2 = Bind(1, UITBR_TYPE_LIGHT_LAYOUT, 2, nullptr);
  MHandle a = UITBC_CreateBind(k.c, &p1), b = UITBC_CreateBind(k.c, &p2);
  EXPECT_EQ(UITBC_DragBegin(k.c, 0, 0), 0u);
  EXPECT_EQ(k.Active(), 1);
  UITBC_DragEnd(k.c);
  UITBC_UniformOffset(k.c, a, 0, 0, 100, 1000);
  UITBC_UniformOffset(k.c, b, 300, 1000, 0, 0);
  int frames = 0;
  while (!(UITBC_IsStatic(k.c, a) && UITBC_IsStatic(k.c, b)) && frames < 100) {
    EXPECT_EQ(k.Active(), 1) << frames;
    k.Frame();
    frames++;
  }
  EXPECT_GT(frames, 15);
  EXPECT_EQ(k.Active(), 0);
  // A trackball moved straight through its own functions (as the widget's commands do) puts the
  // conjoin on the list at the next frame step.
  EXPECT_EQ(UITB_UniformOffset(UITBC_GetTrack(a), 50, 500), 0u);
  EXPECT_EQ(k.Active(), 0);
  k.Frame();
  EXPECT_EQ(k.Active(), 1);
  UITBC_Offset(k.c, b, 40, 0, 200);
  EXPECT_EQ(k.Active(), 1);
  EXPECT_EQ(UITBC_Offset(k.c, b, 0, 0, 0), 0u);
  EXPECT_EQ(UITBC_Uniform(k.c, b, 100, 0), 0u);
  // Destroying the moving items takes the conjoin off.
  UITBC_DestroyBind(k.c, a);
  UITBC_DestroyBind(k.c, b);
  EXPECT_EQ(k.Active(), 0);
}

TEST(ConjoinTest, CreateAndBindFailCleanly) {
  Kinetic k;
  ltest::HeapOnly heap;
  MHandle owner = k.s.kids[1];
  for (MInt32 n = 1;; n++) {
    UITBC_CONJOIN *c = nullptr;
    QvTestFailAllocation(n);
    MRESULT res = UITBC_Create(&owner, &c);
    MHandle bind = nullptr;
    if (res == 0) {
      UITBC_BINDPARAM p = Bind(2, UITBR_TYPE_WIDGET, 2, owner);
      bind = UITBC_CreateBind(c, &p);
    }
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (res != 0) {
      EXPECT_EQ(res, 4u);
      EXPECT_EQ(c, nullptr);
    } else {
      EXPECT_EQ(UITBC_GetCount(c), bind ? 1 : 0);
      UITBC_Destroy(c);
    }
    if (!hit) {
      EXPECT_NE(bind, nullptr);
      break;
    }
  }
}

}  // namespace
