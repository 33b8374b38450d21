// The panel manager: loading, activation and unloading, the array's growth, capture and focus,
// the engine hit test, the panels' draw order, the per-frame task, broadcasts and the texture
// passes of suspend and resume.
#include "ui/core/uipanelmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::World;
using V = std::vector<MDWord>;
using S = std::vector<std::string>;

// A panel with one child, each with a main element of its own model object.
NodeDesc PanelWithChild(const std::string &name, MDWord id, MDWord obj) {
  NodeDesc c;
  c.name = name + ".c";
  c.id = id * 10;
  c.drawOrder = 2;
  c.elements = {Elem(2, obj + 1, 1, true)};
  NodeDesc p;
  p.name = name;
  p.id = id;
  p.panel = true;
  p.drawOrder = id;
  p.elements = {Elem(1, obj, 1, true)};
  p.children = {c};
  return p;
}

S Array(World &w) {
  S v;
  UIPanelManager *m = w.pm();
  for (MInt32 i = 0; i < m->count; i++)
    for (auto &kv : w.widgets)
      if (kv.second == m->entries[i].hPanel) v.push_back(kv.first);
  return v;
}

// Loads panels of the library by ID through the loader entry of the call table.
MHandle Load(World &w, MDWord id) {
  MHandle p = nullptr;
  EXPECT_EQ(UIPMGR_LoadPanel(w.pm(), nullptr, id, nullptr, &p), 0u);
  return p;
}

struct Three {
  World w;
  Three() {
    const char *names[] = {"A", "B", "C"};
    for (MDWord i = 0; i < 3; i++) {
      w.library[i + 1] = PanelWithChild(names[i], i + 1, 10 * (i + 1));
      w.engine->modelRects[10 * (i + 1)] = {0, 0, 400, 400};
      w.engine->modelRects[10 * (i + 1) + 1] = {10, 10, 50, 50};
    }
  }
};

TEST(PanelMgrTest, LoadingActivatesTheNewestVisiblePanel) {
  Three t;
  World &w = t.w;
  for (MDWord id : {1u, 2u, 3u}) Load(w, id);
  EXPECT_EQ(Array(w), (S{"C", "B", "A"}));
  EXPECT_EQ(UIPMGR_GetActivePanel(w.pm()), w.W("C"));
  // A and B each lost the active role (0, 0) after gaining it (1, 0); C only gained it.
  auto panelActive = [&](const std::string &n) {
    std::vector<QVUI_MsgParam> v;
    for (const wtest::Logged &l : w.log)
      if (l.widget == n && l.id == UIMSG_ID_PANEL_ACTIVE) v.push_back(l.w);
    return v;
  };
  EXPECT_EQ(panelActive("A"), (std::vector<QVUI_MsgParam>{1, 0}));
  EXPECT_EQ(panelActive("B"), (std::vector<QVUI_MsgParam>{1, 0}));
  EXPECT_EQ(panelActive("C"), std::vector<QVUI_MsgParam>{1});
  // Each load posted 0x1000 to its panel and 0x10A with the panel's mode to the application.
  w.in.host.calls.clear();
  UIMSG_MsgTaskRun(w.mm());
  EXPECT_EQ(w.Receivers(UIMSG_ID_INIT).size(), 6u);  // 3 panels, 3 children (joining)
  EXPECT_EQ(w.in.host.Messages(), (V{0x10A, 0x10A, 0x10A}));
  EXPECT_EQ(UIPMGR_GetPanel(w.pm(), 2), w.W("B"));
  EXPECT_EQ(UIPMGR_GetPanel(w.pm(), 9), nullptr);
  EXPECT_EQ(UIPMGR_GetWidget(w.pm(), 30), w.W("C.c"));  // in the active panel's tree
  EXPECT_EQ(UIPMGR_GetWidget(w.pm(), 10), nullptr);
  // An unknown panel ID is the loader's error; nothing is added.
  MHandle p = nullptr;
  EXPECT_EQ(UIPMGR_LoadPanel(w.pm(), nullptr, 9, nullptr, &p), 2u);
  EXPECT_EQ(UIPMGR_LoadPanel(nullptr, nullptr, 1, nullptr, &p), 5u);
  EXPECT_EQ(w.pm()->count, 3);
}

TEST(PanelMgrTest, InvisiblePanelsAndUnloading) {
  Three t;
  World &w = t.w;
  t.w.library[2].visible = 0;
  Load(w, 1);
  Load(w, 2);
  EXPECT_EQ(Array(w), (S{"B", "A"}));
  EXPECT_EQ(UIPMGR_GetActivePanel(w.pm()), w.W("A"));
  Load(w, 3);
  w.log.clear();
  // Unloading the active panel: the next visible one is active without a message.
  EXPECT_EQ(UIPMGR_UnloadPanel(w.pm(), w.W("C")), 0u);
  EXPECT_EQ(UIPMGR_GetActivePanel(w.pm()), w.W("A"));
  EXPECT_EQ(w.Receivers(UIMSG_ID_PANEL_ACTIVE), S{});
  EXPECT_EQ(w.Receivers(UIMSG_ID_DESTROY), (S{"C.c", "C"}));
  w.Forget("C");
  w.Forget("C.c");
  EXPECT_EQ(UIPMGR_UnloadPanel(w.pm(), w.W("A.c")), 5u);  // not a panel of the array
  EXPECT_EQ(UIPMGR_UnloadPanel(w.pm(), nullptr), 5u);
  // Activating the hidden panel shows it and moves it to the front.
  EXPECT_EQ(UIPMGR_SetActive(w.pm(), w.W("B.c")), 0u);
  EXPECT_EQ(Array(w), (S{"B", "A"}));
  EXPECT_EQ(UIWT_Block(w.W("B"))->lVisible, 1);
  EXPECT_EQ(UIPMGR_GetActivePanel(w.pm()), w.W("B"));
}

TEST(PanelMgrTest, TheArrayDoublesAndKeepsItsOrder) {
  World w;
  std::vector<MHandle> panels;
  for (MDWord i = 0; i < 21; i++) {
    NodeDesc s;
    s.name = "P" + std::to_string(i);
    s.id = i;
    s.panel = true;
    panels.push_back(w.Build(s));
    if (i == 9 || i == 10) {
      EXPECT_EQ(w.pm()->capacity, i == 9 ? 10 : 20);
    }
  }
  EXPECT_EQ(w.pm()->capacity, 40);
  for (MInt32 i = 0; i < 21; i++) EXPECT_EQ(w.pm()->entries[i].hPanel, panels[20 - i]);
  // A failed growth leaves the array as it was.
  NodeDesc s;
  s.name = "extra";
  s.panel = true;
  MHandle extra = w.Build(s, nullptr, false);
  for (MInt32 i = 21; i < 40; i++) {
    s.name = "fill" + std::to_string(i);
    w.Build(s);
  }
  {
    wtest::HeapOnly heap;
    QvTestFailAllocation(1);
    EXPECT_EQ(UIPMGR_AddPanel(w.pm(), extra), 4u);
    QvTestFailAllocation(0);
  }
  EXPECT_EQ(w.pm()->count, 40);
  EXPECT_EQ(w.pm()->capacity, 40);
  UIWT_Block(extra)->vt.Destroy(extra);
}

TEST(PanelMgrTest, TouchDownActivatesAndCaptures) {
  Three t;
  World &w = t.w;
  Load(w, 1);
  Load(w, 2);
  // B covers A on screen: B's objects are drawn after A's. Hide B's tree from the hit test by
  // moving A to the top of the panel draw order.
  EXPECT_EQ(UIPMGR_SetDrawOrder(w.pm(), w.W("A"), 5), 0u);
  w.log.clear();
  EXPECT_EQ(UIPMGR_OnTouchDown(w.pm(), 20, 20), 0u);
  EXPECT_EQ(UIPMGR_GetActivePanel(w.pm()), w.W("A"));
  EXPECT_EQ(w.Receivers(UIMSG_ID_PANEL_ACTIVE), (S{"B.c", "B.c", "B", "A.c", "A.c", "A"}));
  EXPECT_EQ(w.Receivers(UIMSG_ID_CAPTURE), S{"A.c"});
  EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), w.W("A.c"));
  EXPECT_EQ(w.pm()->entries[0].lMode, UIPMGR_CAPTURE_NORMAL);
  // Again on the same widget: nothing more.
  w.log.clear();
  EXPECT_EQ(UIPMGR_OnTouchDown(w.pm(), 20, 20), 0u);
  EXPECT_TRUE(w.log.empty());
  EXPECT_EQ(UIPMGR_OnTouchDownRelease(w.pm()), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_CAPTURE_LOST), S{"A.c"});
  EXPECT_EQ(UIPMGR_OnTouchDownRelease(w.pm()), 0u);  // no holder
}

TEST(PanelMgrTest, CaptureRules) {
  Three t;
  World &w = t.w;
  Load(w, 1);
  Load(w, 2);
  UIPanelManager *m = w.pm();
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("A.c"), 1), 3u);  // another panel's widget
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("B.c"), 0), 2u);
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("B.c"), 2), 0u);
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("B"), 1), 5u);  // an exclusive capture is held
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("B"), 2), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_CAPTURE_LOST), S{"B.c"});
  EXPECT_EQ(w.log.back().id, (MDWord)UIMSG_ID_CAPTURE);
  EXPECT_EQ(UIPMGR_ReleaseCapture(m), 0u);
  EXPECT_EQ(m->entries[0].lMode, 0);
  EXPECT_EQ(UIPMGR_SetCapture(m, w.W("B.c"), 1), 0u);
  // Switching the active panel clears the capture of the one losing it.
  EXPECT_EQ(UIPMGR_SetActive(m, w.W("A")), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_CAPTURE_LOST).back(), "B.c");
  EXPECT_EQ(m->entries[1].hCapture, nullptr);
  World empty;
  EXPECT_EQ(UIPMGR_SetCapture(empty.pm(), w.W("A"), 1), 5u);
  EXPECT_EQ(UIPMGR_ReleaseCapture(empty.pm()), 5u);
}

TEST(PanelMgrTest, FocusHitTestAndReference) {
  Three t;
  World &w = t.w;
  Load(w, 1);
  UIPanelManager *m = w.pm();
  EXPECT_EQ(UIPMGR_SetFocus(m, w.W("A.c")), 0u);
  EXPECT_EQ(UIPMGR_SetFocus(m, w.W("A.c")), 0u);
  EXPECT_EQ(UIPMGR_SetFocus(m, w.W("A")), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_SET_FOCUS), (S{"A.c", "A"}));
  EXPECT_EQ(w.Receivers(UIMSG_ID_KILL_FOCUS), S{"A.c"});
  EXPECT_EQ(UIPMGR_SetFocus(m, nullptr), 0u);
  EXPECT_EQ(UIPMGR_GetFocus(m), nullptr);
  // The point goes to the engine in screen pixels: times the ratio, truncated.
  UIAPP_SetRatio(w.app(), 2.0f, 2.0f);
  MHandle e = nullptr;
  EXPECT_EQ(UIPMGR_HitElement(m, 15, 7, &e), 0u);  // (30, 14): the child's object
  EXPECT_EQ(UIET_GetParent(e), w.W("A.c"));
  EXPECT_EQ(UIPMGR_GetHitElement(m), e);
  const qvtest::EngineCall hit = w.engine->Calls(7).back();
  EXPECT_EQ(((const MPOINT *)hit.value.data())->x, 30);
  EXPECT_EQ(((const MPOINT *)hit.value.data())->y, 14);
  EXPECT_EQ(UIPMGR_HitElement(m, 900, 900, &e), 5u);
  UIAPP_TestSetDisplay(w.app(), nullptr);
  EXPECT_EQ(UIPMGR_HitElement(m, 15, 7, &e), 2u);  // no engine: a touch is not routed
  EXPECT_EQ(UIPMGR_SetRefElement(m, w.W("A"), 1), 0u);
  EXPECT_EQ(UIPMGR_GetRefElement(m), UIWT_GetElementByID(w.W("A"), 1));
  EXPECT_EQ(UIPMGR_SetRefElement(m, w.W("A"), 0), 0u);
  EXPECT_EQ(UIPMGR_GetRefElement(m), nullptr);
  EXPECT_EQ(UIPMGR_SetRefElement(nullptr, w.W("A"), 1), 2u);
  QVUI_FontInfo f;
  EXPECT_EQ(UIPMGR_GetFontInfo(m, &f), 0u);
  EXPECT_EQ(f.lSize, 18);
  f.dwFlags = QVUI_FONT_COLOR;
  f.dwColor = 0x123456;
  EXPECT_EQ(UIPMGR_SetFontInfo(m, &f), 0u);
  UIPMGR_GetFontInfo(m, &f);
  EXPECT_EQ(f.dwColor, 0x123456u);
  EXPECT_EQ(f.dwFlags, 0u);
  EXPECT_EQ(UIPMGR_GetUISubID(m), 0);
  EXPECT_EQ(UIPMGR_GetUISubID(nullptr), -1);
}

TEST(PanelMgrTest, PanelDrawOrder) {
  Three t;
  World &w = t.w;
  for (MDWord id : {1u, 2u, 3u}) Load(w, id);
  // Panels of orders 1, 2, 3: their trees are drawn in that order.
  EXPECT_EQ(w.EngineOrder(), (S{"A.1", "A.c.2", "B.1", "B.c.2", "C.1", "C.c.2"}));
  EXPECT_EQ(UIPMGR_MoveDepthOrderUp(w.pm(), w.W("A")), 0u);
  EXPECT_EQ(w.EngineOrder(), (S{"B.1", "B.c.2", "A.1", "A.c.2", "C.1", "C.c.2"}));
  EXPECT_EQ(UIWT_GetDrawOrder(w.W("A")), 2u);
  EXPECT_EQ(UIPMGR_MoveDepthOrderUp(w.pm(), w.W("C")), 0u);  // last: nothing
  EXPECT_EQ(UIPMGR_MoveDepthOrderDown(w.pm(), w.W("C")), 0u);
  EXPECT_EQ(w.EngineOrder(), (S{"B.1", "B.c.2", "C.1", "C.c.2", "A.1", "A.c.2"}));
  EXPECT_EQ(UIWT_SetDrawOrder(w.W("B"), 9), 0u);  // a panel's order goes through the manager
  EXPECT_EQ(w.EngineOrder(), (S{"C.1", "C.c.2", "A.1", "A.c.2", "B.1", "B.c.2"}));
  EXPECT_EQ(UIPMGR_SetDrawOrder(w.pm(), w.W("B"), 9), 0u);
  EXPECT_EQ(UIPMGR_SetDrawOrder(w.pm(), nullptr, 9), 2u);
  EXPECT_EQ(UIPMGR_MoveDepthOrderUp(w.pm(), w.W("B.c")), 2u);  // not a panel of the list
}

TEST(PanelMgrTest, TaskWalkAndBroadcast) {
  Kinetics k;
  Three t;
  World &w = t.w;
  Load(w, 1);
  Load(w, 2);
  for (const char *n : {"A", "A.c", "B.c"}) UIWT_SetDragStyle(w.W(n), 1);
  // A widget that leaves the list during its own step ends the walk for this frame.
  w.react["A.c"] = [&](MDWord id, QVUI_MsgParam wp, QVUI_MsgParam) {
    if (id == 0x1010 && wp == 5) UIWT_SetDragStyle(w.W("A.c"), 0);
  };
  EXPECT_EQ(UIPMGR_TaskRun(w.pm()), 0u);
  EXPECT_EQ(w.Receivers(0x1010), (S{"A", "A.c"}));
  w.log.clear();
  EXPECT_EQ(UIPMGR_TaskRun(w.pm()), 0u);
  EXPECT_EQ(w.Receivers(0x1010), (S{"A", "B.c"}));
  EXPECT_EQ(UIPMGR_AddWidgetToTask(w.pm(), w.W("A")), 0u);  // listed once
  EXPECT_EQ(DMLI_Size(w.pm()->taskList), 2u);
  EXPECT_EQ(UIPMGR_RemoveWidgetFromTask(w.pm(), w.W("A.c")), 5u);
  // Broadcast: every panel and widget breadth first; hidden ones skipped with their trees.
  w.log.clear();
  EXPECT_EQ(UIPMGR_BroadCast(w.pm(), 0, 0x4000, 1, 2), 12u);
  EXPECT_EQ(w.Receivers(0x4000), (S{"B", "B.c", "A", "A.c"}));
  UIWT_Block(w.W("B"))->vt.SetVisible(w.W("B"), 0);
  UIWT_Block(w.W("A.c"))->vt.SetVisible(w.W("A.c"), 0);
  w.log.clear();
  EXPECT_EQ(UIPMGR_BroadCast(w.pm(), 1, 0x4000, 1, 2), 12u);
  EXPECT_EQ(w.Receivers(0x4000), S{"A"});
  EXPECT_EQ(UIPMGR_BroadCast(nullptr, 1, 0x4000, 1, 2), 2u);
}

TEST(PanelMgrTest, SuspendAndResumeTellTheActivePanel) {
  Three t;
  World &w = t.w;
  Load(w, 1);
  w.log.clear();
  EXPECT_EQ(UIAPP_StateControl(w.app(), UIAPP_STATE_DEEP_SUSPENDED), 0u);
  EXPECT_EQ(UIAPP_StateControl(w.app(), UIAPP_STATE_RUNNING), 0u);
  EXPECT_EQ(UIAPP_StateControl(w.app(), UIAPP_STATE_SUSPENDED), 0u);
  std::vector<std::pair<QVUI_MsgParam, QVUI_MsgParam>> got;
  for (const wtest::Logged &l : w.log)
    if (l.widget == "A" && l.id == UIMSG_ID_PANEL_ACTIVE) got.push_back({l.w, l.l});
  EXPECT_EQ(got, (std::vector<std::pair<QVUI_MsgParam, QVUI_MsgParam>>{{0, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(UIPMGR_UnloadTexture(w.pm()), 0u);
  EXPECT_EQ(UIPMGR_LoadTexture(w.pm()), 0u);
  EXPECT_EQ(UIPMGR_LoadTexture(nullptr), 2u);
}

TEST(PanelMgrTest, CreationAndDestructionOnTheHeap) {
  Kinetics k;
  Three t;
  World &w = t.w;
  const UIPMGR_CreateParam p = {w.mm(), w.app()};
  wtest::EachAllocationFails([&]() {
    UIPanelManager *m = nullptr;
    const MRESULT res = UIPMGR_Create(&p, &m);
    if (res == 0) {
      UIPMGR_Destroy(m);
      return true;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(m, nullptr);
    return false;
  });
  // A manager of heap blocks in the instance's place, destroyed while a widget of its panel is
  // on its task list: the panels go before the list, or the address checker would tell.
  UIAPP_Context *ctx = (UIAPP_Context *)w.app();
  const MHandle own = ctx->panelMgr;
  UIPanelManager *m = nullptr;
  ASSERT_EQ(UIPMGR_Create(&p, &m), 0u);
  ctx->panelMgr = m;
  UIMSG_SetPanelMgr(w.mm(), m);
  Load(w, 1);
  UIWT_SetDragStyle(w.W("A.c"), 1);
  EXPECT_EQ(DMLI_Size(m->taskList), 1u);
  EXPECT_EQ(UIPMGR_Destroy(m), 0u);
  ctx->panelMgr = own;
  UIMSG_SetPanelMgr(w.mm(), own);
  w.Forget("A");
  w.Forget("A.c");
}

// The manager goes before the task list: widgets on the list leave it as they go; 0x1001 runs
// through each tree before the tree goes.
TEST(PanelMgrTest, DestroyCastsThenDestroysEveryPanel) {
  Kinetics k;
  std::vector<std::string> heard;
  {
    Three t;
    World &w = t.w;
    for (MDWord id : {1u, 2u, 3u}) Load(w, id);
    UIWT_SetDragStyle(w.W("B.c"), 1);
    for (const char *n : {"A", "A.c", "B", "B.c", "C", "C.c"})
      w.react[n] = [&heard, n](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
        if (id == UIMSG_ID_DESTROY) heard.push_back(n);
      };
    EXPECT_EQ(UIPMGR_Destroy(nullptr), 5u);
  }
  EXPECT_EQ(heard, (S{"C.c", "C", "B.c", "B", "A.c", "A"}));
  EXPECT_EQ(k.liveConjoins, 0);
}

}  // namespace
