// Widgets and panels destroyed from the handlers, tasks and rules that a delivery reaches: every
// scenario runs clean under the address sanitizer, and what still stands hears what it should.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::World;
using S = std::vector<std::string>;

// Two panels: P (active) with A (holding A1, holding A11) and B; Q with Q1. A11 lies over the
// point (20, 20).
struct Stage {
  Kinetics k;
  World w;
  Stage() {
    w.engine->modelRects[1] = {0, 0, 400, 400};
    w.engine->modelRects[2] = {0, 0, 300, 300};
    w.engine->modelRects[3] = {0, 0, 200, 200};
    w.engine->modelRects[4] = {0, 0, 100, 100};
    w.engine->modelRects[5] = {300, 300, 400, 400};
    w.engine->modelRects[6] = {0, 0, 400, 400};
    NodeDesc a11 = Node("A11", 4);
    NodeDesc a1 = Node("A1", 3);
    a1.children = {a11};
    NodeDesc a = Node("A", 2);
    a.children = {a1};
    NodeDesc p = Node("P", 1);
    p.panel = true;
    NodeDesc b = Node("B", 5);
    b.drawOrder = 3;  // after A among P's sub-widgets
    p.children = {a, b};
    NodeDesc q = Node("Q", 6);
    q.panel = true;
    q.drawOrder = 0;  // under P
    q.children = {Node("Q1", 7)};
    w.library[2] = q;
    w.library[1] = p;
    MHandle h = nullptr;
    EXPECT_EQ(UIPMGR_LoadPanel(w.pm(), nullptr, 2, nullptr, &h), 0u);
    EXPECT_EQ(UIPMGR_LoadPanel(w.pm(), nullptr, 1, nullptr, &h), 0u);
    UIMSG_MsgTaskRun(w.mm());
    w.log.clear();
  }
  static NodeDesc Node(const std::string &name, MDWord obj) {
    NodeDesc s;
    s.name = name;
    s.id = obj;
    s.drawOrder = 2;
    s.elements = {Elem(1, obj, 1, true)};
    return s;
  }
  // Erases a widget from its parent, or unloads a panel, and forgets its tree.
  void Kill(const std::string &name) {
    MHandle x = w.W(name);
    std::vector<std::string> gone;
    for (auto &kv : w.widgets)
      for (MHandle y = kv.second; y; y = UIWT_Block(y)->hParent)
        if (y == x) gone.push_back(kv.first);
    MHandle parent = UIWT_Block(x)->hParent;
    if (parent)
      UIWT_EraseSub(parent, x);
    else
      UIPMGR_UnloadPanel(w.pm(), x);
    for (const std::string &g : gone) w.Forget(g);
  }
  // On the first message of that ID to the widget, run the action.
  void On(const std::string &widget, MDWord id, std::function<void()> action) {
    auto once = std::make_shared<bool>(false);
    w.react[widget] = [=](MDWord m, QVUI_MsgParam, QVUI_MsgParam) {
      if (m == id && !*once) {
        *once = true;
        action();
      }
    };
  }
  void Touch(MDWord host, MDWord gesture, MLong x = 20, MLong y = 20) {
    k.script.push_back({gesture, 0, wtest::Pack(x, y), x, y});
    UIMSG_InjectMessage(w.mm(), host, x, y);
  }
};

TEST(DestroyTest, FromGestureHandlersWhileBubbling) {
  Stage s;
  s.Touch(0x110A, 0x1300);
  ASSERT_EQ(UIPMGR_GetCapturedPanel(s.w.pm()), s.w.W("A11"));
  // The capture holder's parent destroys the holder's branch while the drag bubbles through it.
  s.On("A1", 0x1306, [&] { s.Kill("A1"); });
  s.Touch(0x110B, 0x1306);
  EXPECT_EQ(s.w.Receivers(0x1306), (S{"A11", "A1"}));
  EXPECT_EQ(UIPMGR_GetCapturedPanel(s.w.pm()), nullptr);
  s.Touch(0x110C, 0x1301);  // nothing captured: nothing delivered
  EXPECT_EQ(s.w.Receivers(0x1301), S{});
  EXPECT_EQ(s.w.engine->staleObjectCalls, 0);
}

TEST(DestroyTest, FromTheChainOfRouteZero) {
  Stage s;
  UIMSG_SetRoute(s.w.mm(), 0);
  s.Touch(0x110A, 0x1300);
  // The outermost widget destroys A1 and with it the captured widget below it.
  s.On("A", 0x1306, [&] { s.Kill("A1"); });
  s.w.log.clear();
  s.Touch(0x110B, 0x1306);
  EXPECT_EQ(s.w.Receivers(0x1306), (S{"P", "A"}));
}

TEST(DestroyTest, TheCaptureHolderUnloadsItsPanelOnRelease) {
  Stage s;
  UIMSG_SetMatch(s.w.mm(), 1);
  s.Touch(0x110A, 0x1300);
  s.On("A11", 0x1308, [&] { s.Kill("P"); });
  s.Touch(0x110C, 0x1308);
  EXPECT_EQ(s.w.Receivers(0x1308), S{"A11"});
  EXPECT_EQ(s.w.Receivers(0x1301), S{});  // the follow-up found no capture
  EXPECT_EQ(UIPMGR_GetActivePanel(s.w.pm()), s.w.W("Q"));
  EXPECT_EQ(UIAPP_GetTouchActive(s.w.app()), 0);
}

TEST(DestroyTest, ActivationHandlersUnloadPanels) {
  {
    // A touch-down on Q's widget: while P loses the active role it unloads Q.
    Stage s;
    s.w.engine->Find(UIET_GetQVAEObject(UIWT_GetMainElement(s.w.W("Q"))))->rect[2] = 1000;
    qvtest::RecordedObject *q1 =
        s.w.engine->Find(UIET_GetQVAEObject(UIWT_GetMainElement(s.w.W("Q1"))));
    const MFloat far[4] = {500, 0, 600, 100};
    for (int i = 0; i < 4; i++) q1->rect[i] = far[i];
    s.On("P", UIMSG_ID_PANEL_ACTIVE, [&] { s.Kill("Q"); });
    EXPECT_EQ(UIPMGR_OnTouchDown(s.w.pm(), 550, 50), 0u);
    EXPECT_EQ(UIPMGR_GetActivePanel(s.w.pm()), s.w.W("P"));
    EXPECT_EQ(UIPMGR_GetCapturedPanel(s.w.pm()), nullptr);
    EXPECT_EQ(s.w.Receivers(UIMSG_ID_CAPTURE), S{});
  }
  {
    Stage s;
    s.On("P", UIMSG_ID_PANEL_ACTIVE, [&] { s.Kill("Q"); });
    EXPECT_EQ(UIPMGR_SetActive(s.w.pm(), s.w.W("Q1")), 0u);
    EXPECT_EQ(UIPMGR_GetActivePanel(s.w.pm()), s.w.W("P"));
  }
}

TEST(DestroyTest, FromTheTaskAndFromPostedMessages) {
  Stage s;
  for (const char *n : {"A", "A1", "B"}) UIWT_SetDragStyle(s.w.W(n), 1);
  // A's step destroys B, which stands later on the list, and A1 goes on.
  s.On("A", 0x1010, [&] { s.Kill("B"); });
  EXPECT_EQ(UIPMGR_TaskRun(s.w.pm()), 0u);
  EXPECT_EQ(s.w.Receivers(0x1010), (S{"A", "A1"}));
  // A1's step destroys A1 itself: the walk ends.
  s.w.log.clear();
  s.On("A1", 0x1010, [&] { s.Kill("A1"); });
  EXPECT_EQ(UIPMGR_TaskRun(s.w.pm()), 0u);
  EXPECT_EQ(s.w.Receivers(0x1010), (S{"A", "A1"}));
  EXPECT_EQ(DMLI_Size(s.w.pm()->taskList), 1u);
  // A posted message whose handler destroys the target of the next one.
  UIWT_PostMessage(s.w.W("A"), 0x4000, 0, 0);
  UIWT_PostMessage(s.w.W("Q1"), 0x4001, 0, 0);
  s.On("A", 0x4000, [&] { s.Kill("Q"); });
  s.w.log.clear();
  EXPECT_EQ(UIMSG_MsgTaskRun(s.w.mm()), 0u);
  EXPECT_EQ(s.w.Receivers(0x4001), S{});
}

TEST(DestroyTest, FromCastsBroadcastsAndTheUserProcedure) {
  Stage s;
  // While P's tree hears 0x1001, A destroys its sibling B, which has not heard it yet.
  s.On("A", UIMSG_ID_DESTROY, [&] { UIWT_EraseSub(s.w.W("P"), s.w.W("B")); });
  EXPECT_EQ(UIWT_TreeCastMsg(s.w.W("P"), 0, 0, UIMSG_ID_DESTROY, 0, 0), 0u);
  EXPECT_EQ(s.w.Receivers(UIMSG_ID_DESTROY), (S{"A11", "A1", "A", "B", "P"}));  // B's own erase
  s.w.Forget("B");
  // A broadcast reaches no widget of a panel that a handler unloaded.
  s.w.log.clear();
  s.On("P", 0x4000, [&] { s.Kill("Q"); });
  EXPECT_EQ(UIPMGR_BroadCast(s.w.pm(), 0, 0x4000, 0, 0), 12u);
  EXPECT_EQ(s.w.Receivers(0x4000), (S{"P", "A", "A1", "A11"}));
  // The user procedure destroys the widget: the procedure ends there (no rules read).
  s.On("A1", 0x4002, [&] { s.Kill("A1"); });
  EXPECT_EQ(UIWT_SendMessage(s.w.W("A1"), 0x4002, 0, 0), 3u);
  // Focus moves to a widget that its predecessor destroys on losing the focus.
  UIPMGR_SetFocus(s.w.pm(), s.w.W("P"));
  s.On("P", UIMSG_ID_KILL_FOCUS, [&] { s.Kill("A"); });
  MHandle a = s.w.W("A");
  EXPECT_EQ(UIPMGR_SetFocus(s.w.pm(), a), 0u);
  EXPECT_EQ(UIPMGR_GetFocus(s.w.pm()), nullptr);
}

TEST(DestroyTest, FromARuleAndFromEvents) {
  Stage s;
  NodeDesc r = Stage::Node("R", 8);
  r.rules = {wtest::Rule(0x100E, 1, UIWT_RULE_UNLOAD_PANEL)};
  s.w.Build(r, s.w.W("A11"));
  // A command from the capture holder's child unloads the panel once the touch delivery that
  // carried it has returned.
  s.Touch(0x110A, 0x1300);
  s.On("A11", 0x1306, [&] { UIWT_SendMessage(s.w.W("R"), 0x100E, 0, 0); });
  s.Touch(0x110B, 0x1306);
  EXPECT_EQ(s.w.Receivers(0x1306), (S{"A11", "A1", "A", "P"}));  // bubbling ran to the end
  EXPECT_EQ(UIPMGR_GetActivePanel(s.w.pm()), s.w.W("Q"));
  for (const char *n : {"P", "A", "A1", "A11", "R", "B"}) s.w.Forget(n);
  // An event whose target goes before the task delivers it.
  static UIEventRule rule = wtest::Rule(0x4000, 1, 1);
  UIWT_PostEvent(s.w.W("Q1"), s.w.W("Q1"), 0, &rule, 40);
  s.Kill("Q1");
  EXPECT_EQ(UIMSG_MsgTaskRun(s.w.mm()), 0u);
  EXPECT_EQ(s.w.Receivers(UIMSG_ID_EVENT), S{});
}

}  // namespace
