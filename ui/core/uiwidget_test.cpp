// The widget base class: the table and its initialiser, Init and Destroy, the message map and
// procedure, event rules, blocked messages, fonts and accessors, and what a widget that goes
// leaves behind.
#include "ui/core/uiwidget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::Rule;
using wtest::World;
using V = std::vector<MDWord>;
using S = std::vector<std::string>;

MRESULT Keep(MHandle, MDWord, QVUI_MsgParam, QVUI_MsgParam) {
  return 77;
}

TEST(WidgetTest, InitialiserFillsOnlyEmptySlots) {
  UIWidget w;
  memset(&w, 0xAB, sizeof(w));
  memset(&w.block.vt, 0, sizeof(w.block.vt));
  w.pBlock = &w.block;
  w.block.vt.OnEvent = Keep;
  EXPECT_EQ(VUIWT_InitInterface(nullptr, &w), 2u);
  EXPECT_EQ(VUIWT_InitInterface(&w, nullptr), 2u);
  ASSERT_EQ(VUIWT_InitInterface(&w, &w), 0u);
  void **slots = (void **)&w.block.vt;
  for (int i = 0; i < 20; i++) EXPECT_EQ(slots[i] != nullptr, i != 3) << "slot " << i;
  EXPECT_EQ(w.block.vt.OnEvent, Keep);
  EXPECT_EQ(w.block.vt.Init, VUIWT_Init);
  EXPECT_EQ(w.block.vt.MsgProc, VUIWT_MsgProc);
  // The frame flag, default frame type and own frames are zeroed; the rest is left.
  EXPECT_EQ(w.block.lFrameFlag, 0);
  EXPECT_EQ(w.block.lDefaultFrameType, 0);
  for (int i = 0; i < UIWT_OWN_FRAMES; i++) {
    EXPECT_EQ(w.block.frames[i], nullptr);
    EXPECT_EQ(w.block.masks[i], nullptr);
  }
  EXPECT_EQ(w.block.dwDragStyle, 0xABABABABu);
}

TEST(WidgetTest, CreateThroughTheComponentManager) {
  World w;
  UIWidgetInitParam d = {};
  d.hApp = w.app();
  d.dwClassID = UIWT_CLASS;
  d.lFrameFlag = 1;
  MHandle x = nullptr;
  EXPECT_EQ(UIWT_Create(nullptr, &d, &x), 2u);
  EXPECT_EQ(UIWT_Create(w.in.cm, &d, nullptr), 2u);
  d.dwClassID = 0x7777;  // not registered
  EXPECT_NE(UIWT_Create(w.in.cm, &d, &x), 0u);
  EXPECT_EQ(x, nullptr);
  d.dwClassID = UIWT_CLASS;
  ASSERT_EQ(UIWT_Create(w.in.cm, &d, &x), 0u);
  MDWord type = 9;
  EXPECT_EQ(UIWT_Block(x)->vt.GetTypeID(x, &type), 0u);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(UIWT_Block(x)->vt.EraseBackground(x), 0x10002u);
  EXPECT_EQ(UIWT_Block(x)->vt.IsFocusable(x), 1);
  EXPECT_EQ(UIWT_Block(x)->vt.Destroy(x), 0u);
  // A failing Init leaves the widget in the out word for its creator to destroy.
  UIAPP_TestDisplay none = w.Display();
  none.notifyMgr = nullptr;
  UIAPP_TestSetDisplay(w.app(), &none);
  d.pRules = (const UIEventRule *)&d;  // rules without a notification manager
  d.dwRuleCount = 0;
  EXPECT_EQ(UIWT_Create(w.in.cm, &d, &x), 5u);
  ASSERT_NE(x, nullptr);
  UIWT_Block(x)->vt.Destroy(x);
}

TEST(WidgetTest, InitCopiesTheDescription) {
  Kinetics k;
  World w;
  NodeDesc s;
  s.name = "A";
  s.id = 42;
  s.rect = {10, 20, 110, 220};
  s.drawOrder = 7;
  s.enable = 0;
  s.elements = {Elem(1, 5, 1, true), Elem(2, 6, 2), Elem(3, 7, 3, true)};
  s.rules = {Rule(0x4000, 1, 1), Rule(0x4001, 1, 3, UIWT_RULE_ANIM_EVENT), Rule(0x4002, 1, 1, 9)};
  s.touches = {{nullptr, 7, 2, 50, 2, 1, 0}};
  s.anims = {1, 7};
  MHandle a = w.Build(s);
  ASSERT_NE(a, nullptr);
  UIWidgetBlock *b = UIWT_Block(a);
  EXPECT_EQ(b->dwID, 42u);
  EXPECT_EQ(b->rect.left, 10);
  EXPECT_EQ(b->rect.bottom, 220);
  EXPECT_EQ(b->dwDrawOrder, 7u);
  EXPECT_EQ(b->lItemIndex, -1);
  EXPECT_EQ(b->dwDragStyle, UIWT_DRAG_TOUCH);  // the lite binding was made
  EXPECT_EQ(b->crop.right, 1000);              // the UI rectangle
  EXPECT_EQ(UIWT_GetClassName(a, nullptr), 2u);
  MChar name[UIWT_CLASS_NAME_SIZE];
  EXPECT_EQ(UIWT_GetClassName(a, name), 0u);
  EXPECT_STREQ(name, "A");
  // Elements in order, the last flagged main element wins; all on texture 3 (disabled).
  ASSERT_EQ(UIWT_GetElementCount(a), 3);
  EXPECT_EQ(UIWT_GetMainElement(a), UIWT_GetElementByID(a, 3));
  EXPECT_EQ(UIET_GetID(UIWT_GetElementByIndex(a, 1)), 2u);
  // Rules of kind 0 only; the lite record's first word is the widget.
  EXPECT_EQ(DMLI_Size(b->ruleList), 1u);
  ASSERT_EQ(DMLI_Size(b->liteBindList), 1u);
  EXPECT_EQ(((QVUW_TouchBindLiteParam *)DMLI_Front(b->liteBindList))->hWidget, a);
  QVUI_FontInfo f;
  EXPECT_EQ(b->vt.GetFontInfo(a, &f), 0u);
  EXPECT_EQ(f.lSize, 18);
  EXPECT_EQ(f.lWeight, 400);
  EXPECT_EQ(f.dwColor, 0xFFFFFFu);
  EXPECT_STREQ(f.szFaceName, "Arial");
  EXPECT_EQ(k.liveConjoins, 1);
  UIPMGR_RemoveWidgetFromTask(w.pm(), a);
  b->vt.Destroy(a);
  EXPECT_EQ(k.liveConjoins, 0);
}

TEST(WidgetTest, InitFailuresAndCleanUp) {
  World w;
  NodeDesc s;
  s.name = "A";
  s.elements = {Elem(1, 5)};
  s.rules = {Rule(0x4000, 1, 1)};
  UIAPP_TestDisplay none = w.Display();
  none.notifyMgr = nullptr;
  UIAPP_TestSetDisplay(w.app(), &none);
  EXPECT_EQ(w.Build(s), nullptr);  // rules need the notification manager: 5
  UIAPP_TestDisplay with = w.Display();
  UIAPP_TestSetDisplay(w.app(), &with);
  s.rules.clear();
  UIWT_ComAnim c = {};
  s.comAnims = {c};
  UIAPP_Context *ctx = (UIAPP_Context *)w.app();
  const MHandle comAnimMgr = ctx->comAnimMgr;
  ctx->comAnimMgr = nullptr;
  EXPECT_EQ(w.Build(s), nullptr);  // compound animations need their manager: 5
  ctx->comAnimMgr = comAnimMgr;
  s.comAnims.clear();
  // An element the loader cannot make fails the Init with 1.
  const UIResourceCalls saved = g_UIResourceCalls;
  g_UIResourceCalls.QVUI_XulLDLoadElement = nullptr;
  UIWidgetInitParam d = {};
  d.hApp = w.app();
  d.hLoader = (MHandle)&w;
  d.dwClassID = UIWT_CLASS;
  UIWT_ElementRef ref = {0, &s.elements[0]};
  d.dwElementCount = 1;
  d.pElements = &ref;
  MHandle x = nullptr;
  EXPECT_EQ(UIWT_Create(w.in.cm, &d, &x), 1u);
  UIWT_Block(x)->vt.Destroy(x);
  g_UIResourceCalls = saved;
  // Every allocation of a widget with elements, properties and touch bindings failing in turn.
  MByte prop[UIWT_PROPERTY_SIZE] = {9};
  d.dwPropCount = 1;
  d.pProps = prop;
  QVUW_TouchBindLiteParam t = {nullptr, 7, 1, 10, 1, 1, 0};
  d.dwTouchCount = 1;
  d.pTouches = &t;
  wtest::EachAllocationFails([&]() {
    MHandle y = nullptr;
    const MRESULT res = UIWT_Create(w.in.cm, &d, &y);
    if (y) UIWT_Block(y)->vt.Destroy(y);
    EXPECT_TRUE(res == 0u || res == 4u || res == 1u) << res;
    return res == 0;
  });
}

TEST(WidgetTest, TheMapAndItsLookup) {
  EXPECT_EQ(UI_WidgetGetEventEntryCount(), 42);
  const UIEventMapEntry *last = UI_WidgetGetEventEntry(41);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->dwMsgID, 0u);
  EXPECT_EQ(last->fnHandler, nullptr);
  EXPECT_EQ(UI_WidgetGetEventEntry(42), nullptr);
  EXPECT_EQ(UI_WidgetGetEventEntry(-1), nullptr);
  // IDs are unique and never 0 before the end.
  for (int i = 0; i < 41; i++) {
    EXPECT_NE(UI_WidgetGetEventEntry(i)->dwMsgID, 0u);
    for (int j = i + 1; j < 41; j++)
      EXPECT_NE(UI_WidgetGetEventEntry(i)->dwMsgID, UI_WidgetGetEventEntry(j)->dwMsgID);
  }
  struct {
    int index;
    MDWord id;
    UIWT_EventHandler h;
  } rows[] = {{0, 0x1004, UIWT_OnSetFocus},          {8, 0x1301, UIWT_OnTouchDownRelease},
              {10, 0x1304, UIWT_OnTouchDownRelease}, {16, 0x1010, UIWT_OnAnimationState},
              {38, 0x10B, UIWT_OnCommitEvent},       {40, 0x101B, UIWT_OnTrackAnimSetLocus}};
  for (const auto &r : rows) {
    EXPECT_EQ(UI_WidgetGetEventEntry(r.index)->dwMsgID, r.id);
    EXPECT_EQ(UI_WidgetGetEventEntry(r.index)->fnHandler, r.h);
  }
  World w;
  NodeDesc s;
  s.name = "A";
  MHandle a = w.Build(s);
  EXPECT_EQ(UIWT_SendMessage(a, 0, 0, 0), 3u);  // ID 0 never matches
  EXPECT_EQ(UIWT_SendMessage(a, 0x4444, 0, 0), 3u);
  EXPECT_EQ(UIWT_SendMessage(nullptr, 0x1000, 0, 0), 3u);
  EXPECT_EQ(UIWT_SendMessage(a, 0x1000, 0, 0), 0u);
  EXPECT_EQ(VUIWT_MsgProc(nullptr, 0x1000, 0, 0), 2u);
  UIWT_Block(a)->vt.Destroy(a);
}

// A derived class's map runs the base's handler first (its result dropped), then its own.
std::vector<std::string> s_order;
MRESULT Derived(MHandle, QVUI_MsgParam, QVUI_MsgParam) {
  s_order.push_back("derived");
  return 21;
}
const UIEventMapEntry kDerivedMap[] = {{0x1005, Derived}, {0x4000, Derived}, {0, nullptr}};
MRESULT DerivedOnEvent(MHandle w, MDWord id, QVUI_MsgParam a, QVUI_MsgParam b) {
  return UIWT_MapOnEvent(kDerivedMap, 3, UI_WidgetOnEvent, w, id, a, b);
}

TEST(WidgetTest, BaseHandlerRunsFirst) {
  World w;
  NodeDesc s;
  s.name = "A";
  s.elements = {Elem(1, 5)};
  MHandle a = w.Build(s);
  UIWT_Block(a)->vt.OnEvent = DerivedOnEvent;
  s_order.clear();
  w.react["A"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    s_order.push_back("user " + std::to_string(id));
  };
  // 0x1005: the base switches the elements to texture 1, then the derived handler answers.
  EXPECT_EQ(UIWT_SendMessage(a, 0x1005, 0, 0), 21u);
  EXPECT_EQ(s_order, (S{"derived", "user 4101"}));
  EXPECT_EQ(UIWT_SendMessage(a, 0x4000, 0, 0), 21u);  // not in the base's map
  EXPECT_EQ(UIWT_SendMessage(a, 0x1000, 0, 0), 0u);   // only in the base's
  EXPECT_EQ(UIWT_SendMessage(a, 0x4001, 0, 0), 3u);   // in neither
  UIWT_Block(a)->vt.Destroy(a);
}

TEST(WidgetTest, DisabledAncestorsAndTheUserProcedure) {
  World w;
  NodeDesc c;
  c.name = "C";
  NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.children = {c};
  w.Build(p);
  MHandle cw = w.W("C");
  UIWT_Block(w.W("P"))->vt.SetEnable(w.W("P"), 0);
  for (MDWord id : {0x1300u, 0x1306u, 0x131Fu}) EXPECT_EQ(VUIWT_MsgProc(cw, id, 0, 0), 3u);
  EXPECT_TRUE(w.log.empty());                      // no handler, no user procedure
  EXPECT_EQ(VUIWT_MsgProc(cw, 0x1010, 6, 0), 3u);  // other messages still go through
  EXPECT_EQ(w.Ids("C"), V{0x1010});
  UIWT_Block(w.W("P"))->vt.SetEnable(w.W("P"), 1);
  VUIWT_MsgProc(cw, 0x1306, 0, 0);
  EXPECT_EQ(w.Ids("C"), (V{0x1010, 0x1306}));
  // A handler that disables an ancestor while a gesture bubbles: the ancestor ignores it.
  w.log.clear();
  w.react["C"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == 0x1306) UIWT_Block(w.W("P"))->vt.SetEnable(w.W("P"), 0);
  };
  EXPECT_EQ(UIWT_SendMessage(cw, 0x1306, 0, 0), 3u);
  EXPECT_EQ(w.Receivers(0x1306), (std::vector<std::string>{"C"}));
  UIWT_Block(w.W("P"))->vt.SetEnable(w.W("P"), 1);
  w.react.erase("C");
  // With user data 0 the user procedure is not called.
  MHandle data = UIWT_SetUserData(cw, nullptr);
  VUIWT_MsgProc(cw, 0x4000, 0, 0);
  EXPECT_EQ(w.Ids("C").size(), 1u);
  EXPECT_EQ(UIWT_SetUserData(cw, data), nullptr);
  EXPECT_EQ(UIWT_GetUserData(cw), data);
}

TEST(WidgetTest, EventRulesPostEventsAndTheUnloadRuleWaits) {
  World w;
  NodeDesc c;
  c.name = "C";
  UIEventRule checked = Rule(0x4000, 2, 1);
  checked.dwCheckWParam = 1;
  checked.dwWParam = 5;
  c.rules = {Rule(0x4000, 1, 1), checked, Rule(0x100E, 3, UIWT_RULE_UNLOAD_PANEL),
             Rule(0x100E, 4, 1)};
  NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.children = {c};
  p.rules = {Rule(0x100E, 9, UIWT_RULE_STOP), Rule(0x100E, 9, 1)};
  w.Build(p);
  UIMessageManager *m = w.mm();
  EXPECT_EQ(VUIWT_MsgProc(w.W("C"), 0x4000, 4, 0), 3u);
  EXPECT_EQ(m->events.count, 1u);  // the unchecked rule only
  EXPECT_EQ(VUIWT_MsgProc(w.W("C"), 0x4000, 5, 0), 3u);
  EXPECT_EQ(m->events.count, 3u);  // both
  // A stop rule ends the procedure with 0 and no later rule fires.
  EXPECT_EQ(VUIWT_MsgProc(w.W("P"), 0x100E, 0, 0), 0u);
  EXPECT_EQ(m->events.count, 3u);
  // The unload rule ends C's procedure at once; the panel goes only after the bubbling reached
  // it, when the outermost delivery returns.
  w.react["P"] = [&](MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
    if (id == 0x100E) {
      EXPECT_EQ(UIAPP_GetActivePanel(w.app()), w.W("P"));
    }
  };
  EXPECT_EQ(UIWT_SendMessage(w.W("C"), 0x100E, 1, 2), 0u);
  EXPECT_EQ(w.Receivers(0x100E), (S{"P", "C", "P"}));
  EXPECT_EQ(UIAPP_GetActivePanel(w.app()), nullptr);
  EXPECT_EQ(w.Receivers(0x1001), (S{"C", "P"}));
  EXPECT_EQ(m->events.count, 0u);  // the events of the widgets that went went with them
  w.Forget("C");
  w.Forget("P");
}

TEST(WidgetTest, MessagesAndAccessorsOnBadArguments) {
  World w;
  NodeDesc s;
  s.name = "A";
  MHandle a = w.Build(s);
  static UIEventRule rule;
  EXPECT_EQ(UIWT_PostMessage(nullptr, 1, 0, 0), 2u);
  EXPECT_EQ(UIWT_PostEvent(nullptr, a, 0, &rule, 40), 0x10004u);
  EXPECT_EQ(UIWT_BlockMsg(nullptr, 1), 2u);
  EXPECT_EQ(UIWT_UnblockMsg(nullptr, 1), 1u);
  EXPECT_EQ(UIWT_UnblockMsg(a, 1), 5u);
  EXPECT_TRUE(UIWT_IsMsgBlocked(nullptr, 1));
  EXPECT_FALSE(UIWT_IsMsgBlocked(a, 1));
  EXPECT_EQ(UIWT_GetVersion(nullptr), -1);
  EXPECT_EQ(UIWT_SetVersion(a, 2), 0u);
  EXPECT_EQ(UIWT_SetVersion(a, 1), 2u);
  EXPECT_EQ(UIWT_GetVersion(a), 2);
  EXPECT_EQ(UIWT_SetIndex(a, 4), 0u);
  EXPECT_EQ(UIWT_GetIndex(a), 4);
  EXPECT_EQ(UIWT_SetUserData(nullptr, a), nullptr);
  EXPECT_EQ(UIWT_GetID(nullptr), 0u);
  EXPECT_FALSE(UIWT_IsHasWidgetFrame(a));  // the description's frame flag is 1
  UIWidgetInterface &vt = UIWT_Block(a)->vt;
  MHandle image = a;
  const MInt32 index = 0;
  EXPECT_EQ(vt.LockImage(a, &index, &image), 3u);
  EXPECT_EQ(vt.UnlockMask(a), 3u);
  UIWT_Block(a)->lFrameFlag = 0;
  EXPECT_EQ(vt.LockMask(a, &index, nullptr), 2u);
  const MInt32 outside = 4;
  EXPECT_EQ(vt.LockImage(a, &outside, &image), 2u);
  EXPECT_EQ(vt.LockImage(a, &index, &image), 0u);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(vt.UnlockImage(a), 0u);
  EXPECT_EQ(vt.SetUserMsgProc(a, nullptr), 2u);
  vt.Destroy(a);
}

TEST(WidgetTest, FontsAreMergedByTheirFlags) {
  World w;
  NodeDesc s;
  s.name = "A";
  MHandle a = w.Build(s);
  UIWidgetInterface &vt = UIWT_Block(a)->vt;
  QVUI_FontInfo f;
  memset(&f, 0, sizeof(f));
  EXPECT_EQ(vt.SetFontInfo(a, &f), 2u);  // flags 0
  EXPECT_EQ(vt.SetFontInfo(a, nullptr), 2u);
  f.dwFlags = QVUI_FONT_SIZE | QVUI_FONT_FACE | QVUI_FONT_ITALIC;
  f.lSize = 30;
  f.lWeight = 900;  // not named
  f.lItalic = 1;
  memset(f.szFaceName, 'z', sizeof(f.szFaceName));  // no terminator within its 32 bytes
  EXPECT_EQ(vt.SetFontInfo(a, &f), 0u);
  QVUI_FontInfo g;
  vt.GetFontInfo(a, &g);
  EXPECT_EQ(g.dwFlags, 0u);
  EXPECT_EQ(g.lSize, 30);
  EXPECT_EQ(g.lWeight, 400);
  EXPECT_EQ(g.lItalic, 1);
  EXPECT_EQ(std::string(g.szFaceName), std::string(31, 'z'));
  EXPECT_EQ(vt.GetFontInfo(a, nullptr), 2u);
  vt.Destroy(a);
}

TEST(WidgetTest, FrameTypesAndFramesAreInherited) {
  World w;
  int frame0 = 0;
  UIAPP_TestDisplay d = w.Display();
  d.frames[0] = &frame0;
  d.defaultFrameType = 3;
  UIAPP_TestSetDisplay(w.app(), &d);
  NodeDesc c;
  c.name = "C";
  NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.children = {c};
  w.Build(p);
  EXPECT_EQ(UIWT_GetDefaultFrameType(w.W("C")), 3);  // -1 all the way up: the application's
  UIWT_Block(w.W("P"))->lDefaultFrameType = 5;
  EXPECT_EQ(UIWT_GetDefaultFrameType(w.W("C")), 5);
  EXPECT_EQ(UIWT_GetDefaultFrameType(nullptr), -1);
  MHandle comp = w.app();
  EXPECT_EQ(UIWT_GetFrame(w.W("C"), 0, &comp), (MHandle)&frame0);
  EXPECT_EQ(comp, nullptr);
  EXPECT_EQ(UIWT_GetFrame(w.W("C"), 4, nullptr), nullptr);
  UIWT_Block(w.W("P"))->lFrameFlag = 0;  // P has frames of its own (none are stored)
  EXPECT_EQ(UIWT_GetFrame(w.W("C"), 0, nullptr), nullptr);
}

// A widget that goes leaves no pointer behind: capture (entry and panel word), focus, the task
// list, the hit and reference elements, its queued records.
TEST(WidgetTest, AWidgetThatGoesIsForgottenEverywhere) {
  Kinetics k;
  World w;
  w.engine->modelRects[1] = {0, 0, 400, 400};
  w.engine->modelRects[2] = {0, 0, 100, 100};
  NodeDesc c;
  c.name = "C";
  c.id = 2;
  c.drawOrder = 2;
  c.elements = {Elem(20, 2, 1, true)};
  // A looping compound animation over one of C's animations, playing when C goes.
  c.anims = {1};
  UIWT_ComAnimStep step = {nullptr, 1, 0};
  UIWT_ComAnim loop = {nullptr, 3, 2, 600, 1, &step};
  c.comAnims = {loop};
  NodeDesc p;
  p.name = "P";
  p.id = 1;
  p.panel = true;
  p.elements = {Elem(10, 1, 1, true)};
  p.children = {c};
  w.Build(p);
  MHandle cw = w.W("C"), pw = w.W("P");
  UIPanelManager *pm = w.pm();
  DMCompoundAnimMgr *com = (DMCompoundAnimMgr *)UIAPP_GetComAnimMgr(w.app());
  ASSERT_EQ(DMCAM_ComAnimOperate2(com, cw, 3, DMCAM_OP_PLAY, nullptr), 0u);
  DMCAM_TaskRun(com);
  ASSERT_FALSE(w.engine->Calls(15).empty());  // the step plays
  ASSERT_EQ(UIPMGR_OnTouchDown(pm, 10, 10), 0u);
  ASSERT_EQ(UIPMGR_GetCapturedPanel(pm), cw);
  ASSERT_NE(UIPMGR_GetHitElement(pm), nullptr);
  UIPMGR_SetRefElement(pm, cw, 20);
  ASSERT_NE(UIPMGR_GetRefElement(pm), nullptr);
  UIPMGR_SetFocus(pm, cw);
  UIP_SetCapture(pw, cw);
  UIWT_TrackSelf(cw, 1);
  ASSERT_EQ(DMLI_Size(pm->taskList), 1u);
  UIWT_PostMessage(cw, 0x4000, 0, 0);
  ASSERT_EQ(UIWT_EraseSub(pw, cw), 0u);
  w.Forget("C");
  EXPECT_EQ(UIPMGR_GetCapturedPanel(pm), nullptr);
  EXPECT_EQ(UIP_GetCapture(pw), nullptr);
  EXPECT_EQ(UIPMGR_GetFocus(pm), nullptr);
  EXPECT_EQ(UIPMGR_GetHitElement(pm), nullptr);
  EXPECT_EQ(UIPMGR_GetRefElement(pm), nullptr);
  EXPECT_EQ(DMLI_Size(pm->taskList), 0u);
  EXPECT_EQ(w.mm()->posted.count, 0u);  // C's 0x1000 and 0x4000 went with it
  EXPECT_EQ(w.engine->staleObjectCalls, 0);
  // Its compound went with it: the frames after it never reach the freed widget.
  EXPECT_EQ(DMCAM_GetComAnim(com, cw, 3), nullptr);
  for (int i = 0; i < 3; i++) DMCAM_TaskRun(com);
  EXPECT_EQ(w.engine->staleAnimCalls, 0);
  // The engine object of the element went with it: the point now hits the panel.
  MHandle hit = nullptr;
  EXPECT_EQ(UIPMGR_HitElement(pm, 10, 10, &hit), 0u);
  EXPECT_EQ(UIET_GetParent(hit), pw);
}

}  // namespace
