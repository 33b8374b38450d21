// The message manager: pooled queues, merging, removal, the bounded task run, injection and
// the dispatch of every gesture row to the capture, with route 1 bubbling and the route 0 chain.
#include "ui/core/uimessagemgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "test_clock.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::Gesture;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::World;
using V = std::vector<MDWord>;
using S = std::vector<std::string>;

int Blocks(const UIMessageManager *m) {
  int n = 0;
  for (const UIMSG_Node *b = m->pool.blocks; b; b = b->nextBlock) n++;
  return n;
}

// A panel P over the whole screen with a child C (left half) and C's child D (a corner of C).
NodeDesc Tree() {
  NodeDesc d;
  d.name = "D";
  d.id = 3;
  d.elements = {Elem(30, 3, 1, true)};
  d.drawOrder = 2;  // above its parent's element
  NodeDesc c;
  c.name = "C";
  c.id = 2;
  c.drawOrder = 2;
  c.elements = {Elem(20, 2, 1, true)};
  c.children = {d};
  NodeDesc p;
  p.name = "P";
  p.id = 1;
  p.panel = true;
  p.elements = {Elem(10, 1, 1, true)};
  p.children = {c};
  return p;
}

struct Scene {
  Kinetics k;
  World w;
  Scene() {
    w.engine->modelRects[1] = {0, 0, 400, 400};
    w.engine->modelRects[2] = {0, 0, 200, 400};
    w.engine->modelRects[3] = {0, 0, 50, 50};
    w.Build(Tree());
    UIMSG_MsgTaskRun(w.mm());  // the 0x1000 posts
    w.log.clear();
  }
  // Injects a host record that the scripted recogniser turns into the gesture.
  void Touch(MDWord host, MDWord gesture, MLong x, MLong y, QVUI_MsgParam wp = 0) {
    k.script.push_back({gesture, wp, wtest::Pack(x, y), x, y});
    EXPECT_EQ(UIMSG_InjectMessage(w.mm(), host, x, y), 0u);
  }
};

TEST(MsgMgrTest, PoolGrowsByBlocksOfTenAndStopsAllocating) {
  World w(false);
  UIMessageManager *m = w.mm();
  EXPECT_EQ(Blocks(m), 0);
  for (int i = 0; i < 10; i++) EXPECT_EQ(UIMSG_PostMessage(m, nullptr, 0x4000 + i, i, 0), 0u);
  EXPECT_EQ(Blocks(m), 1);
  EXPECT_EQ(UIMSG_PostMessage(m, nullptr, 0x400A, 10, 0), 0u);
  EXPECT_EQ(Blocks(m), 2);
  EXPECT_EQ(UIMSG_MsgTaskRun(m), 0u);
  EXPECT_EQ(m->posted.count, 0u);
  EXPECT_EQ(Blocks(m), 2);  // blocks stay until the manager goes
  // Warm: the same traffic again allocates nothing.
  QvTestFailAllocation(0);
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 11; i++) UIMSG_PostMessage(m, nullptr, 0x4000 + i, i, 0);
    UIMSG_UpdateUI(m);
    UIMSG_PostEvent(m, nullptr, nullptr, 0, nullptr, 0);
    UIMSG_MsgTaskRun(m);
  }
  EXPECT_EQ(QvTestAllocationCount(), 0);
  // Eleven application messages reached the host, in order, each round.
  std::vector<MDWord> ids = w.in.host.Messages();
  ASSERT_GE(ids.size(), 11u);
  for (int i = 0; i < 11; i++) EXPECT_EQ(ids[i], (MDWord)(0x4000 + i));
}

TEST(MsgMgrTest, UpdateAndRefreshMergeAtTheHead) {
  World w(false);
  UIMessageManager *m = w.mm();
  struct Case {
    const char *calls;  // u update, r refresh, i injected refresh
    MDWord delivered;
  } cases[] = {{"uur", 0x100}, {"ru", 0x100}, {"r", 0x101}, {"iri", 0x101}, {"riu", 0x100}};
  for (const Case &c : cases) {
    for (const char *p = c.calls; *p; p++) {
      const MRESULT res = *p == 'u'   ? UIMSG_UpdateUI(m)
                          : *p == 'r' ? UIMSG_RefreshUI(m)
                                      : UIMSG_InjectMessage(m, 0x101, 0, 0);
      EXPECT_EQ(res, 0u);
    }
    EXPECT_EQ(m->update.count, 1u) << c.calls;
    w.in.host.calls.clear();
    UIMSG_MsgTaskRun(m);
    EXPECT_EQ(w.in.host.Messages(), V{c.delivered}) << c.calls;
  }
}

TEST(MsgMgrTest, NullAndBadArguments) {
  UIMSG_Message rec = {};
  EXPECT_EQ(UIMSG_PostMessage(nullptr, nullptr, 1, 0, 0), 2u);  // never reported as posted
  EXPECT_EQ(UIMSG_PostEvent(nullptr, nullptr, nullptr, 0, nullptr, 0), 2u);
  EXPECT_EQ(UIMSG_InjectMessage(nullptr, 0x110A, 0, 0), 2u);
  EXPECT_EQ(UIMSG_UpdateUI(nullptr), 2u);
  EXPECT_EQ(UIMSG_RefreshUI(nullptr), 2u);
  EXPECT_EQ(UIMSG_Reset(nullptr), 2u);
  EXPECT_EQ(UIMSG_MsgTaskRun(nullptr), 2u);
  EXPECT_EQ(UIMSG_SendMessage(nullptr, nullptr, 1, 0, 0), 2u);
  EXPECT_EQ(UIMSG_RemoveMsgsByTarget(nullptr, &rec), 2u);
  EXPECT_EQ(UIMSG_SetRoute(nullptr, 0), 2u);
  EXPECT_EQ(UIMSG_GetRoute(nullptr), -1);
  EXPECT_EQ(UIMSG_GetMatch(nullptr), 0);
  EXPECT_TRUE(UIMSG_CanIdle(nullptr));
  EXPECT_FALSE(UIMSG_IfSendToParent(nullptr, 0x100E));
  EXPECT_FALSE(UIMSG_DispatchMessage(nullptr, &rec));
  EXPECT_FALSE(UIMSG_GetMessage(nullptr, &rec));
  EXPECT_FALSE(UIMSG_TranslateMessage(nullptr, &rec));
  MHandle app = nullptr;
  UIMessageManager *m = nullptr;
  EXPECT_EQ(UIMSG_Create(nullptr, &m), 2u);
  EXPECT_EQ(UIMSG_Create(&app, &m), 2u);
  World w(false);
  EXPECT_EQ(UIMSG_RemoveMsgsByTarget(w.mm(), nullptr), 2u);
  EXPECT_EQ(UIMSG_InjectMessage(w.mm(), 0x100F, 0, 0), 2u);
  EXPECT_EQ(UIMSG_GetRoute(w.mm()), 1);
  EXPECT_TRUE(UIMSG_CanIdle(w.mm()));
}

TEST(MsgMgrTest, CreateFailsCleanlyAtEveryAllocation) {
  World w(false);
  MHandle app = w.app();
  wtest::EachAllocationFails([&]() {
    UIMessageManager *m = nullptr;
    const MRESULT res = UIMSG_Create(&app, &m);
    if (res == 0) {
      UIMSG_Destroy(m);
      return true;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(m, nullptr);
    return false;
  });
  // A pool that cannot grow refuses the post with 4 and drops it; an event still marks the flag.
  wtest::HeapOnly heap;
  UIMessageManager *m = w.mm();
  QvTestFailAllocation(1);
  EXPECT_EQ(UIMSG_PostMessage(m, nullptr, 0x4000, 0, 0), 4u);
  QvTestFailAllocation(1);
  EXPECT_EQ(UIMSG_PostEvent(m, nullptr, nullptr, 0, nullptr, 0), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(m->posted.count, 0u);
  EXPECT_EQ(m->events.count, 0u);
  EXPECT_TRUE(m->flags & UIMSG_FLAG_EVENT_PENDING);
  // The next task run finds every queue empty and still clears the flag.
  EXPECT_EQ(UIMSG_MsgTaskRun(m), 0u);
  EXPECT_FALSE(m->flags & UIMSG_FLAG_EVENT_PENDING);
}

TEST(MsgMgrTest, TextIsKeptWithinTheBufferAndReachesNoReceiver) {
  World w(false);
  UIMessageManager *m = w.mm();
  const std::string text(300, 'x');
  EXPECT_EQ(UIMSG_InjectMessage(m, 0x100F, (QVUI_MsgParam)text.c_str(), 0), 0u);
  EXPECT_EQ(std::string(m->text), std::string(255, 'x'));
  EXPECT_TRUE(m->flags & UIMSG_FLAG_TEXT_PENDING);
  UIMSG_MsgTaskRun(m);
  EXPECT_FALSE(m->flags & UIMSG_FLAG_TEXT_PENDING);
  EXPECT_TRUE(w.in.host.Messages().empty());
}

TEST(MsgMgrTest, BubblingSet) {
  World w(false);
  UIMessageManager *m = w.mm();
  const MDWord always[] = {0x100E, 0xA000, 0xA001, 0xA004, 0xA010, 0xA020, 0xA030,
                           0xA031, 0xA032, 0xA033, 0xA034, 0xA070, 0xA072, 0xA073,
                           0xA080, 0xA081, 0xA082, 0xB000, 0xB002, 0xB003};
  const MDWord gestures[] = {0x114,  0x1300, 0x1301, 0x1302, 0x1303, 0x1304,
                             0x1305, 0x1306, 0x1307, 0x1308, 0x1309, 0x131F};
  const MDWord never[] = {0,      0x1000, 0x1010, 0x100D, 0x1310, 0x131E,
                          0x1108, 0xA002, 0xB001, 0xB005, 0x2010};
  for (MInt32 route : {1, 0}) {
    UIMSG_SetRoute(m, route);
    for (MDWord id : always) {
      EXPECT_TRUE(UIMSG_IfSendToParent(m, id)) << std::hex << id;
    }
    for (MDWord id : gestures) {
      EXPECT_EQ(UIMSG_IfSendToParent(m, id), route == 1) << std::hex << id;
    }
    for (MDWord id : never) {
      EXPECT_FALSE(UIMSG_IfSendToParent(m, id)) << std::hex << id;
    }
  }
}

TEST(MsgMgrTest, PostedMessagesAndEventsInOneRun) {
  Scene s;
  World &w = s.w;
  UIMessageManager *m = w.mm();
  // A handler that posts again: both reach their widget in the same run.
  w.react["C"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == 0x4001) UIWT_PostMessage(w.W("D"), 0x4002, 0, 0);
  };
  EXPECT_EQ(UIWT_PostMessage(w.W("C"), 0x4001, 0, 0), 0u);
  // An event: the task moves it behind the update requests and delivers 0x10B to its target.
  static UIEventRule rule = wtest::Rule(0x4000, 77, 1);
  EXPECT_EQ(UIWT_PostEvent(w.W("C"), w.W("D"), 0, &rule, 40), 0u);
  EXPECT_TRUE(m->flags & UIMSG_FLAG_EVENT_PENDING);
  EXPECT_EQ(UIMSG_MsgTaskRun(m), 0u);
  EXPECT_FALSE(m->flags & UIMSG_FLAG_EVENT_PENDING);
  EXPECT_EQ(w.Ids("C"), V{0x4001});
  EXPECT_EQ(w.Ids("D"), (V{0x4002, 0x10B}));
  EXPECT_EQ(w.log.back().w, (QVUI_MsgParam)&rule);
  EXPECT_EQ(w.log.back().l, 40);
}

TEST(MsgMgrTest, ATaskRunDeliversABoundedNumberOfRecords) {
  Scene s;
  World &w = s.w;
  int delivered = 0;
  w.react["D"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id != 0x4000) return;
    delivered++;
    UIWT_PostMessage(w.W("D"), 0x4000, 0, 0);  // forever
  };
  UIWT_PostMessage(w.W("D"), 0x4000, 0, 0);
  EXPECT_EQ(UIMSG_MsgTaskRun(w.mm()), 0u);
  EXPECT_EQ(delivered, 1 + (int)UIMSG_RUN_ALLOWANCE);
  EXPECT_EQ(w.mm()->posted.count, 1u);  // the rest waits for the next frame
  EXPECT_EQ(UIMSG_MsgTaskRun(w.mm()), 0u);
  EXPECT_EQ(delivered, 2 + 2 * (int)UIMSG_RUN_ALLOWANCE);
}

TEST(MsgMgrTest, RecordsOfAWidgetThatGoesAreDropped) {
  Scene s;
  World &w = s.w;
  UIMessageManager *m = w.mm();
  static UIEventRule rule = wtest::Rule(0x4000, 77, 1);
  MHandle d = w.W("D");
  UIWT_PostMessage(d, 0x4000, 0, 0);
  UIWT_PostEvent(d, w.W("C"), 0, &rule, 40);  // sent by D to C
  UIWT_PostEvent(w.W("C"), d, 0, &rule, 40);  // sent by C to D
  EXPECT_EQ(m->posted.count, 1u);
  EXPECT_EQ(m->events.count, 2u);
  ASSERT_EQ(UIWT_EraseSub(w.W("C"), d), 0u);
  w.Forget("D");
  EXPECT_EQ(m->posted.count, 0u);
  EXPECT_EQ(m->events.count, 0u);
  // Nothing is left that would address D: neither the reset nor the task reach it.
  EXPECT_EQ(UIMSG_Reset(m), 0u);
  UIMSG_MsgTaskRun(m);
  EXPECT_EQ(w.Receivers(0x4000), S{});
  EXPECT_EQ(w.Receivers(0x10B), S{});
}

TEST(MsgMgrTest, ResetTellsTheSendersAndKeepsThePostedQueue) {
  Scene s;
  World &w = s.w;
  UIMessageManager *m = w.mm();
  static UIEventRule rule = wtest::Rule(0x4000, 77, 1);
  UIWT_PostEvent(w.W("C"), w.W("D"), 0, &rule, 40);
  UIWT_PostEvent(w.W("D"), w.W("D"), 0, &rule, 40);
  UIMSG_UpdateUI(m);
  UIWT_PostMessage(w.W("P"), 0x4005, 0, 0);
  EXPECT_EQ(UIMSG_Reset(m), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_RESET), (S{"C", "D"}));
  EXPECT_EQ(w.log[0].w, (QVUI_MsgParam)UIMSG_ID_EVENT);
  EXPECT_EQ(w.log[0].l, (QVUI_MsgParam)&rule);
  EXPECT_EQ(m->events.count, 0u);
  EXPECT_EQ(m->update.count, 0u);
  EXPECT_EQ(m->flags, 0u);
  EXPECT_EQ(m->posted.count, 1u);
}

TEST(MsgMgrTest, PendingEventsArePreparedAndFlushed) {
  Scene s;
  World &w = s.w;
  UIMessageManager *m = w.mm();
  static UIEventRule rule = wtest::Rule(0x4000, 77, 1);
  UIWT_PostEvent(w.W("C"), w.W("D"), 0, &rule, 40);
  UIMSG_Message rec = {};
  rec.dwMsgID = UIMSG_ID_RUN_EVENTS;
  EXPECT_TRUE(UIMSG_DispatchMessage(m, &rec));
  EXPECT_EQ(m->events.count, 1u);  // prepared, still pending
  rec.dwMsgID = UIMSG_ID_END_COMMIT;
  EXPECT_TRUE(UIMSG_DispatchMessage(m, &rec));
  EXPECT_EQ(m->events.count, 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_END_COMMIT), S{"C"});  // the sender
}

TEST(MsgMgrTest, TouchDownRoutesCapturesAndReleases) {
  Scene s;
  World &w = s.w;
  TestClock clock(1000);
  s.Touch(0x110A, 0x1300, 20, 20);
  // The hit element's widget takes the capture before the gesture, which bubbles to the panel.
  EXPECT_EQ(w.Receivers(0x1006), S{"D"});
  EXPECT_EQ(w.Receivers(0x1300), (S{"D", "C", "P"}));
  EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), w.W("D"));
  EXPECT_EQ(UIAPP_GetTouchActive(w.app()), 1);
  EXPECT_FALSE(UIMSG_CanIdle(w.mm()));
  s.Touch(0x110B, 0x1306, 30, 30);
  EXPECT_EQ(w.Receivers(0x1306), (S{"D", "C", "P"}));
  s.Touch(0x110C, 0x1301, 30, 30);
  EXPECT_EQ(w.Receivers(0x1301), (S{"D", "C", "P"}));
  EXPECT_EQ(w.Receivers(0x1007), S{"D"});
  EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), nullptr);
  EXPECT_EQ(UIAPP_GetTouchActive(w.app()), 0);
  EXPECT_TRUE(UIMSG_CanIdle(w.mm()));
  // A move the recogniser drops is not dispatched; a gesture without capture reaches nobody.
  w.log.clear();
  s.Touch(0x110B, 0, 30, 30);
  UIMSG_Message rec = {};
  rec.dwMsgID = 0x1306;
  EXPECT_FALSE(UIMSG_DispatchMessage(w.mm(), &rec));
  EXPECT_TRUE(w.log.empty());
}

// Every gesture row, from a capture held by D: what D hears, and whether the capture stays.
// The end of a touch whose capture went meanwhile reaches nobody, and the touch is over.
TEST(MsgMgrTest, ATouchEndsAfterItsCaptureWent) {
  for (const MDWord end : {0x1301u, 0x1304u, 0x1307u, 0x1308u, 0x131Fu}) {
    Scene s;
    World &w = s.w;
    TestClock clock(1000);
    s.Touch(0x110A, 0x1300, 20, 20);
    ASSERT_EQ(UIAPP_GetTouchActive(w.app()), 1);
    ASSERT_EQ(UIPMGR_ReleaseCapture(w.pm()), 0u);
    w.log.clear();
    s.Touch(end == 0x131Fu ? 0x110F : 0x110C, end, 20, 20);
    EXPECT_TRUE(w.log.empty()) << std::hex << end;
    EXPECT_EQ(UIAPP_GetTouchActive(w.app()), 0) << std::hex << end;
    EXPECT_TRUE(UIMSG_CanIdle(w.mm()));
  }
}

TEST(MsgMgrTest, GestureRowsWithAndWithoutMatch) {
  struct Row {
    MDWord id;
    MInt32 match;
    V heard;
    bool released;
  } rows[] = {
      {0x1301, 0, {0x1301, 0x1007}, true},
      {0x1304, 0, {0x1304, 0x1007}, true},
      {0x1304, 1, {0x1304, 0x1301, 0x1007}, true},
      {0x1307, 1, {0x1307, 0x1301, 0x1007}, true},
      {0x1308, 0, {0x1308, 0x1007}, true},
      {0x1308, 1, {0x1308, 0x1301, 0x1007}, true},
      {0x131F, 1, {0x131F, 0x1007}, true},
      {0x1305, 0, {0x1305, 0x1306}, false},
      {0x1306, 1, {0x1306}, false},
      {0x1303, 1, {0x1303}, false},
      {0x114, 0, {0x114}, false},
      {0x1302, 0, {0x1302}, false},
      {0x1302, 1, {0x1302, 0x1300}, false},
  };
  for (const Row &r : rows) {
    Scene s;
    World &w = s.w;
    UIMSG_SetMatch(w.mm(), r.match);
    if (r.id != 0x1302) s.Touch(0x110A, 0x1300, 20, 20);
    w.log.clear();
    s.Touch(0x110B, r.id, 20, 20);
    if (r.id == 0x1302) {
      // A second touch-down routes like the first: capture first.
      V heard = r.heard;
      heard.insert(heard.begin(), 0x1006);
      EXPECT_EQ(w.Ids("D"), heard) << std::hex << r.id;
    } else {
      EXPECT_EQ(w.Ids("D"), r.heard) << std::hex << r.id << " match " << r.match;
    }
    EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()) == nullptr, r.released) << std::hex << r.id;
  }
}

TEST(MsgMgrTest, SingleTapGoesToTheWidgetUnderThePoint) {
  Scene s;
  World &w = s.w;
  s.k.script.push_back({0x1309, 0, 0, 100, 100});  // C's area, outside D
  EXPECT_EQ(UIMSG_MsgTaskRun(w.mm()), 0u);
  EXPECT_EQ(w.Receivers(0x1309), (S{"C", "P"}));
  s.k.script.push_back({0x1309, 0, 0, 900, 900});  // nothing there
  w.log.clear();
  UIMSG_MsgTaskRun(w.mm());
  EXPECT_TRUE(w.log.empty());
}

TEST(MsgMgrTest, KeysGoToTheFocusOrTheActivePanel) {
  Scene s;
  World &w = s.w;
  EXPECT_EQ(UIMSG_InjectMessage(w.mm(), 0x1108, 7, 8), 0u);
  EXPECT_EQ(w.Receivers(0x1108), S{"P"});
  UIPMGR_SetFocus(w.pm(), w.W("C"));
  EXPECT_EQ(UIMSG_InjectMessage(w.mm(), 0x1109, 7, 8), 0u);
  EXPECT_EQ(w.Receivers(0x1109), S{"C"});
  EXPECT_EQ(w.log.back().w, 7);
  // Anything else goes to the application's procedure (and on to the host).
  UIMSG_Message rec = {};
  rec.dwMsgID = 0x4321;
  EXPECT_FALSE(UIMSG_DispatchMessage(w.mm(), &rec));  // the application answers 3
  EXPECT_EQ(w.in.host.Messages().back(), 0x4321u);
}

// A chain of 25 nested widgets, the deepest captured.
struct Chain {
  Kinetics k;
  World w;
  Chain() {
    NodeDesc root;
    root.name = "W0";
    root.panel = true;
    root.id = 100;
    root.elements = {Elem(1, 1, 1, true)};
    NodeDesc *cur = &root;
    for (int i = 1; i < 25; i++) {
      NodeDesc c;
      c.name = "W" + std::to_string(i);
      c.id = 100 + i;
      c.elements = {Elem(1, (MDWord)(i + 1), 1, true)};
      c.drawOrder = 2;
      cur->children = {c};
      cur = &cur->children[0];
    }
    for (int i = 0; i < 25; i++)
      w.engine->modelRects[i + 1] = {0, 0, (MFloat)(400 - i * 10), (MFloat)(400 - i * 10)};
    w.Build(root);
    UIMSG_MsgTaskRun(w.mm());
    k.script.push_back({0x1300, 0, wtest::Pack(1, 1), 1, 1});
    UIMSG_InjectMessage(w.mm(), 0x110A, 1, 1);
    EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), w.W("W24"));
    w.log.clear();
  }
};

TEST(MsgMgrTest, RouteZeroReachesTwentyWidgetsOutermostFirst) {
  Chain c;
  UIMSG_SetRoute(c.w.mm(), 0);
  c.k.script.push_back({0x1306, 0, wtest::Pack(2, 2), 2, 2});
  UIMSG_InjectMessage(c.w.mm(), 0x110B, 2, 2);
  S expected;
  for (int i = 5; i < 25; i++) expected.push_back("W" + std::to_string(i));
  EXPECT_EQ(c.w.Receivers(0x1306), expected);
  // A widget that answers the break keeps the message from the widgets below it.
  MHandle w10 = c.w.W("W10");
  UIWT_Block(w10)->vt.OnEvent = [](MHandle, MDWord id, QVUI_MsgParam, QVUI_MsgParam) -> MRESULT {
    return id == 0x1306 ? UIMSG_RESULT_BREAK : 3;
  };
  c.w.log.clear();
  c.k.script.push_back({0x1306, 0, wtest::Pack(3, 3), 3, 3});
  UIMSG_InjectMessage(c.w.mm(), 0x110B, 3, 3);
  EXPECT_EQ(c.w.Receivers(0x1306), (S{"W5", "W6", "W7", "W8", "W9", "W10"}));
}

TEST(MsgMgrTest, RouteOneBubblesUntilAWidgetBlocks) {
  Chain c;
  c.k.script.push_back({0x1306, 0, wtest::Pack(2, 2), 2, 2});
  UIMSG_InjectMessage(c.w.mm(), 0x110B, 2, 2);
  EXPECT_EQ(c.w.Receivers(0x1306).size(), 25u);
  EXPECT_EQ(c.w.Receivers(0x1306).back(), "W0");
  EXPECT_EQ(UIWT_BlockMsg(c.w.W("W20"), 0x1306), 0u);
  EXPECT_EQ(UIWT_BlockMsg(c.w.W("W20"), 0x1306), 0u);  // once in the list
  c.w.log.clear();
  c.k.script.push_back({0x1306, 0, wtest::Pack(2, 2), 2, 2});
  UIMSG_InjectMessage(c.w.mm(), 0x110B, 2, 2);
  EXPECT_EQ(c.w.Receivers(0x1306), (S{"W24", "W23", "W22", "W21", "W20"}));
  EXPECT_EQ(UIWT_UnblockMsg(c.w.W("W20"), 0x1306), 0u);
  EXPECT_EQ(UIWT_UnblockMsg(c.w.W("W20"), 0x1306), 5u);
  c.w.log.clear();
  c.k.script.push_back({0x1306, 0, wtest::Pack(2, 2), 2, 2});
  UIMSG_InjectMessage(c.w.mm(), 0x110B, 2, 2);
  EXPECT_EQ(c.w.Receivers(0x1306).size(), 25u);
}

}  // namespace
