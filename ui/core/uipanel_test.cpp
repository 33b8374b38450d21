// Panels: the class and its map, the layout parameter built from the UI library's description,
// the layout made once at 0x1000, scroll limits, the position indicator and the capture word.
#include "ui/core/uipanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::Kinetics;
using wtest::NodeDesc;
using wtest::World;
using S = std::vector<std::string>;

// A recording layout and indicator in the subsystem-5 table.
struct Layouts {
  UIControlCalls saved = g_UIControlCalls;
  struct Layout {
    void *vt;  // word 0: the table (slot 1 Destroy)
    UILAYOUT_PARAM param;
    std::vector<UILCELL_INFO> cells;
    std::vector<UILAYOUT_PARAM> nested;
    std::vector<std::vector<UILCELL_INFO>> nestedCells;  // the parameter goes after creation
  };
  static inline int created = 0, destroyed = 0, indicators = 0;
  static inline MInt32 direction = 1, content = 300;
  static inline UILINDI_PARAM lastIndicator = {};
  static inline Layout *last = nullptr;
  static MRESULT DestroyLayout(MHandle l) {
    destroyed++;
    if (last == l) last = nullptr;
    delete (Layout *)l;
    return 0;
  }
  static inline void *table[2] = {nullptr, (void *)DestroyLayout};
  Layouts() {
    created = destroyed = indicators = 0;
    direction = 1;
    content = 300;
    last = nullptr;
    g_UIControlCalls.UILayout_Create = [](const UILAYOUT_PARAM *p, MHandle *out) -> MRESULT {
      if (!p || !out) return 2;
      Layout *l = new Layout();
      l->vt = table;
      l->param = *p;
      for (MDWord i = 0; i < p->cellCount; i++) {
        l->cells.push_back(p->cells[i]);
        if (!p->cells[i].nested) continue;
        const UILAYOUT_PARAM &n = *p->cells[i].nested;
        l->nested.push_back(n);
        l->nestedCells.emplace_back(n.cells, n.cells + n.cellCount);
      }
      for (size_t k = 0; k < l->nested.size(); k++) l->nested[k].cells = l->nestedCells[k].data();
      created++;
      last = l;
      *out = l;
      return 0;
    };
    g_UIControlCalls.UILayout_GetDirection = [](MHandle l) -> MInt32 { return l ? direction : 0; };
    g_UIControlCalls.UILayout_GetSideLength = [](MHandle l, MInt32 *a, MInt32 *b) -> MRESULT {
      if (!l) return 2;
      *a = 0;
      *b = content;
      return 0;
    };
    g_UIControlCalls.UILINDI_Create = [](const UILINDI_PARAM *p, MHandle *out) -> MRESULT {
      if (!p || !out) return 2;
      lastIndicator = *p;
      indicators++;
      *out = new int(1);
      return 0;
    };
    g_UIControlCalls.UILINDI_Destroy = [](MHandle i) {
      if (i) indicators--;
      delete (int *)i;
    };
  }
  ~Layouts() { g_UIControlCalls = saved; }
};

// A horizontal layout description: cells for the widgets 11 and 12 and a nested vertical layout
// holding widget 13 and an ID no child has.
struct Description {
  UIP_XulLayout top = {}, inner = {};
  UIP_XulCell cells[3] = {}, innerCells[2] = {};
  Description() {
    for (int i = 0; i < 16; i++) top.word[i] = 100 + i;  // X_i = 100 + i
    top.word[3] = 1;                                     // horizontal
    top.word[14] = 3;
    top.cells = cells;
    for (int c = 0; c < 3; c++)
      for (int i = 0; i < 8; i++) cells[c].word[i] = 10 * (c + 1) + i;
    cells[0].word[0] = 11;
    cells[1].word[0] = 12;
    cells[2].hasSubLayout = 1;
    cells[2].subLayout = &inner;
    inner.word[2] = 1;
    inner.word[3] = 0;  // vertical
    inner.word[12] = 7;
    inner.word[13] = 8;
    inner.word[14] = 2;
    inner.cells = innerCells;
    innerCells[0].word[0] = 13;
    innerCells[1].word[0] = 99;
  }
};

NodeDesc PanelDesc(const UIP_XulLayout *layout) {
  NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.id = 1;
  p.rect = {0, 0, 200, 80};
  p.layout = layout;
  p.elements = {Elem(1, 1, 1, true)};
  for (MDWord id : {11u, 12u, 13u}) {
    NodeDesc c;
    c.name = "C" + std::to_string(id);
    c.id = id;
    p.children.push_back(c);
  }
  return p;
}

TEST(PanelTest, ClassMapAndDefaults) {
  EXPECT_EQ(UI_PanelGetEventEntryCount(), 17);
  EXPECT_EQ(UI_PanelGetEventEntry(16)->dwMsgID, 0u);
  EXPECT_EQ(UI_PanelGetEventEntry(0)->fnHandler, UIP_OnInit);
  EXPECT_EQ(UI_PanelGetEventEntry(17), nullptr);
  World w;
  MHandle p = w.Build(PanelDesc(nullptr));
  UIPanelBlock *b = UIP_Block(p);
  EXPECT_EQ(b->widget.vt.IsFocusable(p), 0);
  EXPECT_EQ(b->widget.vt.OnEvent, UI_PanelOnEvent);
  EXPECT_EQ(b->widget.vt.LockImage != nullptr, true);  // the widget's slots stand
  EXPECT_EQ(UIP_GetUISystemID(p), 0);
  EXPECT_EQ(UIP_GetUISystemID(nullptr), -1);
  EXPECT_EQ(b->CalcLayoutOffset(p), 0);
  // Both handlers run for 0x100D: each direct sub-widget hears it twice.
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_PANEL_ACTIVE, 1, 0), 0u);
  EXPECT_EQ(w.Receivers(UIMSG_ID_PANEL_ACTIVE), (S{"C13", "C12", "C11", "C13", "C12", "C11", "P"}));
  // Without layout the panel neither captures on a drag nor ends one.
  EXPECT_EQ(UIWT_SendMessage(p, 0x1305, 0, 0), 3u);
  EXPECT_EQ(UIWT_SendMessage(p, 0x1308, 0, 0), 3u);
  EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), nullptr);
  EXPECT_EQ(b->SetActive(p), 0u);
}

TEST(PanelTest, LayoutParameterFromTheDescription) {
  Layouts lay;
  Description d;
  World w;
  MHandle p = w.Build(PanelDesc(&d.top));
  ASSERT_NE(p, nullptr);
  UILAYOUT_PARAM *lp = UIP_Block(p)->pLayoutParam;
  ASSERT_NE(lp, nullptr);  // held until 0x1000
  EXPECT_EQ(lp->memContext, w.app());
  EXPECT_EQ(lp->type, 102);
  EXPECT_EQ(lp->x, 0);
  EXPECT_EQ(lp->words[0], 107);
  EXPECT_EQ(lp->words[1], 106);
  EXPECT_EQ(lp->words[2], 109);
  EXPECT_EQ(lp->words[3], 108);
  EXPECT_EQ(lp->fixedSide, 80);  // horizontal: the height
  EXPECT_EQ(lp->otherSide, 200);
  EXPECT_EQ(lp->word10, 105);
  EXPECT_EQ(lp->columns, 112);
  EXPECT_EQ(lp->direction, 1);
  EXPECT_EQ(lp->gravity, 104);
  ASSERT_EQ(lp->cellCount, 3u);
  const UILCELL_INFO &c = lp->cells[1];
  EXPECT_EQ(c.marginLeft, 24);
  EXPECT_EQ(c.marginTop, 23);
  EXPECT_EQ(c.marginRight, 26);
  EXPECT_EQ(c.marginBottom, 25);
  EXPECT_EQ(c.weight, 22);
  EXPECT_EQ(c.gravity, 21);
  EXPECT_EQ(c.flags, 15u);
  EXPECT_EQ(c.contentType, 1);
  ASSERT_NE(lp->cells[2].nested, nullptr);
  EXPECT_EQ(lp->cells[2].contentType, 3);
  EXPECT_EQ(lp->cells[2].nested->fixedSide, 200);  // vertical: the width
  EXPECT_EQ(lp->cells[2].nested->columns, 8);
  // 0x1000 resolves the widgets, makes the layout once and lets the parameter go.
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_INIT, 0, 0), 0u);
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_INIT, 0, 0), 0u);
  EXPECT_EQ(Layouts::created, 1);
  EXPECT_EQ(UIP_Block(p)->pLayoutParam, nullptr);
  ASSERT_NE(Layouts::last, nullptr);
  EXPECT_EQ(Layouts::last->cells[0].container, w.W("C11"));
  EXPECT_EQ(Layouts::last->cells[1].container, w.W("C12"));
  EXPECT_EQ(Layouts::last->nested[0].cells[0].container, w.W("C13"));
  EXPECT_EQ(Layouts::last->nested[0].cells[1].container, nullptr);  // no child 99
  // With a layout the panel takes the capture on a drag.
  EXPECT_EQ(UIWT_SendMessage(p, 0x1305, 0, 0), 0u);
  EXPECT_EQ(UIPMGR_GetCapturedPanel(w.pm()), p);
  EXPECT_EQ(UIWT_SendMessage(p, 0x1308, 0, 0), 0u);
  EXPECT_EQ(UIWT_SendMessage(p, 0x1306, 0, 0), 3u);
}

TEST(PanelTest, DescriptionsAreCheckedAndCleanedUp) {
  Layouts lay;
  World w;
  struct Case {
    const char *what;
    std::function<void(Description &)> spoil;
  } cases[] = {
      {"too many cells", [](Description &d) { d.top.word[14] = UIP_MAX_CELLS + 1; }},
      {"cells without array", [](Description &d) { d.inner.cells = nullptr; }},
      {"nested flag without layout", [](Description &d) { d.cells[2].subLayout = nullptr; }},
      {"a layout nested in itself",
       [](Description &d) {
         d.innerCells[1].hasSubLayout = 1, d.innerCells[1].subLayout = &d.inner;
       }},
  };
  for (const Case &c : cases) {
    Description d;
    c.spoil(d);
    EXPECT_EQ(w.Build(PanelDesc(&d.top)), nullptr) << c.what;
  }
  // The cells count in all: two cells holding the same nested layout of 3000 cells are too many.
  {
    Description d;
    std::vector<UIP_XulCell> many(3000);
    d.inner.word[14] = 3000;
    d.inner.cells = many.data();
    d.cells[1].hasSubLayout = 1;
    d.cells[1].subLayout = &d.inner;
    EXPECT_EQ(w.Build(PanelDesc(&d.top)), nullptr);
    d.cells[1].hasSubLayout = 0;
    MHandle ok = w.Build(PanelDesc(&d.top), nullptr, false);
    ASSERT_NE(ok, nullptr);  // once is within the limit
    EXPECT_EQ(UIP_Block(ok)->pLayoutParam->cells[2].nested->cellCount, 3000u);
    UIWT_Block(ok)->vt.Destroy(ok);
  }
  Description d;
  UIPanelInitParam pp = {};
  UIWidgetInitParam &desc = pp.widget;
  desc.hApp = w.app();
  desc.dwClassID = UIP_CLASS;
  desc.lPanel = 1;
  desc.lFrameFlag = 1;
  desc.rect = {0, 0, 100, 100};
  desc.pLayout = &d.top;
  MHandle x = nullptr;
  EXPECT_EQ(UIP_Create(w.in.cm, &desc, &x), 0u);
  UIWT_Block(x)->vt.Destroy(x);  // a parameter still held goes with the panel
  wtest::EachAllocationFails([&]() {
    MHandle y = nullptr;
    const MRESULT res = UIP_Create(w.in.cm, &desc, &y);
    if (y) UIWT_Block(y)->vt.Destroy(y);
    EXPECT_TRUE(res == 0 || res == 4u) << res;
    return res == 0;
  });
}

TEST(PanelTest, ScrollLimits) {
  Kinetics k;
  Layouts lay;
  Description d;
  World w;
  NodeDesc desc = PanelDesc(&d.top);
  desc.rect = {0, 0, 200, 50};
  MHandle p = w.Build(desc);
  UIPanelBlock *b = UIP_Block(p);
  EXPECT_EQ(UIP_UpdateLimitOffset(p), 5u);  // no layout yet
  UIWT_SendMessage(p, UIMSG_ID_INIT, 0, 0);
  struct Case {
    MInt32 direction, content;
    MInt32 inner[2], outer[2];
  } cases[] = {
      {1, 300, {-100, 0}, {-200, 100}},  // 300 long in a 200 view
      {1, 150, {0, 0}, {-75, 100}},
      {2, 300, {-250, 0}, {-275, 25}},  // vertical: the 50 high view
  };
  for (const Case &c : cases) {
    Layouts::direction = c.direction;
    Layouts::content = c.content;
    EXPECT_EQ(UIP_UpdateLimitOffset(p), 5u);  // no binding of the layout: the limits stand
    EXPECT_EQ(b->lInnerMin, c.inner[0]);
    EXPECT_EQ(b->lInnerMax, c.inner[1]);
    EXPECT_EQ(b->lOuterMin, c.outer[0]);
    EXPECT_EQ(b->lOuterMax, c.outer[1]);
  }
  // A 400 view with content 300 (from the edge cases).
  b->widget.rect = {0, 0, 400, 50};
  Layouts::direction = 1;
  Layouts::content = 300;
  UITBC_BINDPARAM bp = {};
  bp.receiverType = UITBC_RECEIVER_LAYOUT;
  bp.receiverId = (intptr_t)b->hLayout;
  ASSERT_NE(g_UIControlCalls.UITBC_CreateBind((struct _tag_UITBC_CONJOIN *)b->widget.hConjoin, &bp),
            nullptr);
  k.ops.clear();
  EXPECT_EQ(UIP_UpdateLimitOffset(p), 0u);
  EXPECT_EQ(k.ops, S{"SetLimit -150,200,0,0"});
  EXPECT_EQ(UIP_GetVariableSideLen(p), 400);
  Layouts::direction = 2;
  EXPECT_EQ(UIP_GetVariableSideLen(p), 50);
  EXPECT_EQ(UIP_GetVariableSideLen(nullptr), 0);
}

TEST(PanelTest, ScrollViewAttachAndDetach) {
  Layouts lay;
  Description d;
  World w;
  MHandle p = w.Build(PanelDesc(&d.top));
  // Before 0x1000 the request is remembered.
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, 12, 1), 0u);
  EXPECT_EQ(Layouts::indicators, 0);
  UIP_Block(p)->lInnerMin = -100;
  UIP_Block(p)->lInnerMax = 5;
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_INIT, 0, 0), 0u);
  EXPECT_EQ(Layouts::indicators, 1);
  EXPECT_EQ(Layouts::lastIndicator.scrollView, w.W("C12"));
  EXPECT_EQ(Layouts::lastIndicator.minimum, 5);
  EXPECT_EQ(Layouts::lastIndicator.maximum, 300);  // v 200 - inner minimum -100
  EXPECT_EQ(Layouts::lastIndicator.position, 0);
  EXPECT_EQ(Layouts::lastIndicator.visibleLength, 200);
  // Another attach replaces it; a widget that is not a direct sub-widget changes nothing; a
  // detach leaves no indicator.
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, 11, 1), 0u);
  EXPECT_EQ(Layouts::indicators, 1);
  EXPECT_EQ(Layouts::lastIndicator.scrollView, w.W("C11"));
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, 77, 1), 0u);
  EXPECT_EQ(Layouts::indicators, 1);
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, 11, 0), 0u);
  EXPECT_EQ(Layouts::indicators, 0);
  EXPECT_EQ(UIP_Block(p)->hIndicator, nullptr);
  EXPECT_EQ(UIWT_SendMessage(p, UIMSG_ID_ATTACH_SCROLL, 11, 1), 0u);
  UIPMGR_UnloadPanel(w.pm(), p);  // the indicator and the layout go with the panel
  EXPECT_EQ(Layouts::indicators, 0);
  EXPECT_EQ(Layouts::destroyed, 1);
  for (const char *n : {"P", "C11", "C12", "C13"}) w.Forget(n);
}

TEST(PanelTest, OwnCaptureWordAndOpenGLMode) {
  World w;
  MHandle p = w.Build(PanelDesc(nullptr));
  MHandle a = w.W("C11"), b = w.W("C12");
  EXPECT_EQ(UIP_SetCapture(p, p), 2u);
  EXPECT_EQ(UIP_SetCapture(p, nullptr), 2u);
  EXPECT_EQ(UIP_SetCapture(p, a), 0u);
  EXPECT_EQ(UIP_SetCapture(p, a), 0u);
  EXPECT_EQ(UIP_SetCapture(p, b), 0u);
  ASSERT_EQ(w.Receivers(UIMSG_ID_CAPTURE_LOST), S{"C11"});
  EXPECT_EQ(w.log.back().w, (QVUI_MsgParam)a);
  EXPECT_EQ(w.log.back().l, (QVUI_MsgParam)b);
  EXPECT_EQ(UIP_GetCapture(p), b);
  EXPECT_EQ(UIP_ReleaseCapture(p, a), 5u);
  EXPECT_EQ(UIP_ReleaseCapture(p, b), 0u);
  EXPECT_EQ(UIP_GetCapture(p), nullptr);
  EXPECT_EQ(w.log.back().w, 0);
  // A nested panel answers with its top panel's mode.
  NodeDesc inner = PanelDesc(nullptr);
  inner.name = "Inner";
  inner.children.clear();
  MHandle q = w.Build(inner, a);
  UIP_Block(p)->lOpenGLMode = 1;
  EXPECT_EQ(UIP_IsOpenGLMode(q), 1);
  EXPECT_EQ(UIWT_IsOpenGLMode(w.W("C12")), 1);
  EXPECT_EQ(UIP_IsOpenGLMode(nullptr), 0);
  EXPECT_EQ(UIP_GetWidget(p, 13), w.W("C13"));
}

}  // namespace
