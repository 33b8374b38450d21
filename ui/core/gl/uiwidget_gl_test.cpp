// Widgets on Mesa: a tree whose elements are objects of the real engine, drawn and read back.
// Every draw-order operation stacks the quads as the draw-order lists say; a touch at each pixel
// of an overlap captures the widget drawn there; moves, new rectangles, resizes and crops read
// back within a pixel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/gl/uigl_testutil.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using uigltest::kBlue;
using uigltest::kGreen;
using uigltest::kRed;
using uigltest::Rgba;
using wtest::Elem;
using wtest::NodeDesc;

constexpr MInt32 kW = uigltest::kW, kH = uigltest::kH;
const Rgba kYellow = {255, 255, 0, 255}, kGrey = {128, 128, 128, 255}, kCyan = {0, 255, 255, 255};

bool Same(const Rgba &a, const Rgba &b) {
  return abs(a.r - b.r) < 8 && abs(a.g - b.g) < 8 && abs(a.b - b.b) < 8;
}

// A pixel in UI coordinates (y down; the window's row 0 is its bottom row).
Rgba Pixel(MInt32 x, MInt32 y) {
  return qvgltest::ReadPixel(x, kH - 1 - y);
}

// The pixel box of a colour, in UI coordinates (right and bottom exclusive); empty when absent.
MRECT Box(const Rgba &c) {
  MRECT r = {kW, kH, 0, 0};
  for (MInt32 y = 0; y < kH; y++)
    for (MInt32 x = 0; x < kW; x++)
      if (Same(Pixel(x, y), c)) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

void Near(const MRECT &got, const MRECT &want, const char *what) {
  EXPECT_NEAR(got.left, want.left, 1) << what;
  EXPECT_NEAR(got.top, want.top, 1) << what;
  EXPECT_NEAR(got.right, want.right, 1) << what;
  EXPECT_NEAR(got.bottom, want.bottom, 1) << what;
}

// Quads of the package (object IDs 10, 11, ...), screen-aligned as UI elements are (two units a
// pixel) and centred on their objects' origins: a grey background, then red, green, blue and
// yellow quads, placed (in pixels, by kPlaces) so that they overlap in the middle.
const std::vector<uigltest::Quad> kQuads = {{-60, -44, 60, 44}, {-26, -26, 26, 26},
                                            {-26, -26, 26, 26}, {-24, -22, 24, 22},
                                            {-18, -18, 18, 18}, {-16, -16, 16, 16}};
const MPOINT kPlaces[] = {{0, 0}, {-9, -1}, {9, 1}, {0, -7}, {0, 0}, {18, 12}};
const std::vector<Rgba> kColours = {kGrey, kRed, kGreen, kBlue, kYellow, kCyan};
const char *const kNames[] = {"P", "R", "G", "B", "Y", "Q"};

class WidgetsOnMesa : public uigltest::UIOnMesa {
 public:
  std::unique_ptr<wtest::World> world;
  MHandle p = nullptr;

  // P (the background) with the children R (red), G (green) and B (blue; holding Y, yellow),
  // in draw orders 2, 3, 4 (Y 1 within B); and a second panel Q (cyan) above P.
  void Build() {
    Start(kQuads, 1.0f, kColours, 1);
    world = std::make_unique<wtest::World>(cm_, app_);
    UIAPP_TestDisplay d = {};
    d.engine = engine_;
    d.nativeWindow = win_;
    d.displayType = 2;
    d.xulLoader = world.get();
    ASSERT_EQ(UIAPP_TestSetDisplay(app_, &d), 0u);
    world->binId = (MDWord)res_;
    world->sceneId = 1;
    auto leaf = [](const char *name, MDWord id, MDWord order, MDWord obj) {
      NodeDesc s;
      s.name = name;
      s.id = id;
      s.drawOrder = order;
      s.elements = {Elem(1, obj, 1, true)};
      return s;
    };
    NodeDesc b = leaf("B", 4, 4, 13);
    b.children = {leaf("Y", 5, 1, 14)};
    NodeDesc ps = leaf("P", 1, 1, 10);
    ps.panel = true;
    ps.children = {leaf("R", 2, 2, 11), leaf("G", 3, 3, 12), b};
    const MRECT view = {0, 0, kW, kH};
    UIAPP_SetViewPort(app_, &view);
    p = world->Build(ps);
    ASSERT_NE(p, nullptr);
    NodeDesc qs = leaf("Q", 9, 2, 15);
    qs.panel = true;
    ASSERT_NE(world->Build(qs), nullptr);
    for (int i = 0; i < 6; i++)
      ASSERT_EQ(UIET_OffsetPos(UIWT_GetMainElement(W(kNames[i])), kPlaces[i].x, kPlaces[i].y), 0u);
  }
  void TearDown() override {
    // The instance goes first: its widgets still tell their peers of the 0x1001 cast.
    if (app_) QVUI_Destroy(app_);
    app_ = nullptr;
    world.reset();
    uigltest::UIOnMesa::TearDown();
  }
  MHandle W(const char *n) { return world->W(n); }
  MHandle PanelMgr() { return UIAPP_GetPanelMgr(app_); }
  std::string Name(MHandle w) {
    for (auto &kv : world->widgets)
      if (kv.second == w) return kv.first;
    return "?";
  }
  // A widget's screen rectangle as the widget reports it.
  MRECT Screen(const char *n) {
    MRECT r = {};
    EXPECT_EQ(UIWT_GetScreenRect(W(n), &r), 0u);
    return r;
  }
  // Every element by the draw-order lists: the panels in their order, each tree depth first.
  std::vector<std::pair<std::string, MRECT>> Order() {
    std::vector<std::pair<std::string, MRECT>> order;
    DMLIList *l = ((UIPanelManager *)UIAPP_GetPanelMgr(app_))->drawOrderList;
    for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) Collect(DMLI_Value(l, n), &order);
    return order;
  }
  // The colour of the widget whose element lies on top at a point, by the draw-order lists.
  Rgba Expected(MInt32 x, MInt32 y) {
    std::vector<std::pair<std::string, MRECT>> order = Order();
    Rgba c = {0, 0, 0, 255};
    for (auto &e : order)
      if (UTIL_IsPtInRect(&e.second, x, y) && x < e.second.right && y < e.second.bottom)
        c = ColourOf(e.first);
    return c;
  }
  Rgba ColourOf(const std::string &n) {
    for (int i = 0; i < 6; i++)
      if (n == kNames[i]) return kColours[i];
    return {0, 0, 0, 255};
  }
  void Collect(MHandle x, std::vector<std::pair<std::string, MRECT>> *out) {
    DMLIList *l = UIWT_Block(x)->drawOrderList;
    for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
      const UIDrawOrderEntry *e = (const UIDrawOrderEntry *)DMLI_Value(l, n);
      if (e->lIsWidget) {
        Collect(e->hItem, out);
        continue;
      }
      MRECT r = {};
      UIET_GetAbsRect(e->hItem, &r);
      out->push_back({world->NameOf(UIET_GetQVAEObject(e->hItem)).substr(0, 1), r});
    }
  }
  // Every pixel of the window (a one-pixel margin inside each quad edge) shows what the
  // draw-order lists say.
  void ExpectStacking(const char *what) {
    Draw();
    int checked = 0, wrong = 0;
    std::vector<std::pair<std::string, MRECT>> order = Order();
    for (MInt32 y = 0; y < kH; y++)
      for (MInt32 x = 0; x < kW; x++) {
        bool edge = false;
        for (auto &e : order)
          edge = edge || abs(x - e.second.left) <= 1 || abs(x - e.second.right) <= 1 ||
                 abs(y - e.second.top) <= 1 || abs(y - e.second.bottom) <= 1;
        if (edge) continue;
        checked++;
        if (!Same(Pixel(x, y), Expected(x, y))) wrong++;
      }
    EXPECT_GT(checked, 100) << what;
    EXPECT_EQ(wrong, 0) << what;
  }
};

TEST_F(WidgetsOnMesa, EveryDrawOrderOperationStacksAsTheListsSay) {
  Build();
  ExpectStacking("as built");
  struct Op {
    const char *what;
    std::function<MRESULT(WidgetsOnMesa &)> run;
  } ops[] = {
      {"red to the top", [](WidgetsOnMesa &t) { return UIWT_SetDrawOrder(t.W("R"), 9); }},
      {"blue one step down", [](WidgetsOnMesa &t) { return UIWT_MoveDepthOrderDown(t.W("B")); }},
      {"green one step up", [](WidgetsOnMesa &t) { return UIWT_MoveDepthOrderUp(t.W("G")); }},
      {"blue moved to the top by message",
       [](WidgetsOnMesa &t) { return UIWT_SendMessage(t.W("B"), UIMSG_ID_MOVE_TOP, 0, 0); }},
      {"green to the bottom", [](WidgetsOnMesa &t) { return UIWT_SetDrawOrder(t.W("G"), 2); }},
      {"the background's element above its children",
       [](WidgetsOnMesa &t) {
         return UIWT_SetElemDrawOrder(t.p, UIWT_GetElementByID(t.p, 1), 50);
       }},
      {"and back below them",
       [](WidgetsOnMesa &t) { return UIWT_SetElemDrawOrder(t.p, UIWT_GetElementByID(t.p, 1), 1); }},
      {"the yellow's element one step down in its widget",
       [](WidgetsOnMesa &t) {
         return UIWT_MoveElemDepthOrderDown(t.W("B"), UIWT_GetElementByID(t.W("B"), 1));
       }},
      {"the panel Q one step down, under P",
       [](WidgetsOnMesa &t) {
         return UIPMGR_MoveDepthOrderDown((UIPanelManager *)t.PanelMgr(), t.W("Q"));
       }},
      {"and Q set above it again",
       [](WidgetsOnMesa &t) {
         return UIPMGR_SetDrawOrder((UIPanelManager *)t.PanelMgr(), t.W("Q"), 7);
       }},
      {"P one step up over Q",
       [](WidgetsOnMesa &t) {
         return UIPMGR_MoveDepthOrderUp((UIPanelManager *)t.PanelMgr(), t.p);
       }},
      {"Q one step up over P",
       [](WidgetsOnMesa &t) {
         return UIPMGR_MoveDepthOrderUp((UIPanelManager *)t.PanelMgr(), t.W("Q"));
       }},
  };
  for (const Op &op : ops) {
    const std::vector<std::pair<std::string, MRECT>> before = Order();
    const MRESULT res = op.run(*this);
    EXPECT_TRUE(res == 0 || res == 3) << op.what << " " << res;
    std::string was, now;
    for (auto &e : before) was += e.first;
    for (auto &e : Order()) now += e.first;
    EXPECT_NE(was, now) << op.what << ": the operation changes the order";
    ExpectStacking(op.what);
  }
}

TEST_F(WidgetsOnMesa, ATouchCapturesTheWidgetDrawnThere) {
  Build();
  UIWT_SetDrawOrder(W("R"), 9);  // red above green and blue
  Draw();
  UIPanelManager *pm = (UIPanelManager *)UIAPP_GetPanelMgr(app_);
  int probes = 0;
  for (MInt32 y = 1; y < kH - 1; y += 2)
    for (MInt32 x = 1; x < kW - 1; x += 2) {
      const Rgba c = Pixel(x, y);
      MHandle want = nullptr;
      for (const char *n : kNames)
        if (Same(c, ColourOf(n))) want = W(n);
      if (!want) continue;
      // Off the quads' edges only: the hit test and the raster agree inside.
      bool edge = false;
      for (const char *n : {"R", "G", "B", "Y", "Q"}) {
        const MRECT r = Screen(n);
        edge = edge || abs(x - r.left) <= 1 || abs(x - r.right) <= 1 || abs(y - r.top) <= 1 ||
               abs(y - r.bottom) <= 1;
      }
      if (edge) continue;
      UIPMGR_ReleaseCapture(pm);
      ASSERT_EQ(UIPMGR_OnTouchDown(pm, x, y), 0u) << x << "," << y;
      EXPECT_EQ(UIPMGR_GetCapturedPanel(pm), want) << x << "," << y << " drawn " << Name(want)
                                                   << " hit " << Name(UIPMGR_GetCapturedPanel(pm));
      probes++;
    }
  EXPECT_GT(probes, 100);
}

TEST_F(WidgetsOnMesa, MovesRectanglesResizesAndCropsReadBack) {
  Build();
  UIWT_SetDrawOrder(W("R"), 9);
  Draw();
  const MRECT red = Box(kRed);
  Near(red, Screen("R"), "the screen rectangle is what is drawn");
  // A move of the subtree.
  ASSERT_EQ(UIWT_OffsetPos(W("R"), 4, -3), 0u);
  Draw();
  Near(Box(kRed), {red.left + 4, red.top - 3, red.right + 4, red.bottom - 3}, "moved");
  // A new rectangle, with its subtree: B keeps Y where it was relative to B.
  const MRECT target = {6, 8, 30, 20};
  ASSERT_EQ(UIWT_SetScreenRect(W("R"), &target), 0u);
  Draw();
  Near(Box(kRed), target, "a new rectangle");
  const MRECT b0 = Screen("B"), y0 = Screen("Y");
  const MRECT bt = {b0.left + 10, b0.top + 5, b0.left + 10 + (b0.right - b0.left) / 2,
                    b0.top + 5 + (b0.bottom - b0.top) / 2};
  ASSERT_EQ(UIWT_SetScreenRect(W("B"), &bt), 0u);
  const MRECT y1 = Screen("Y");
  EXPECT_NEAR(y1.right - y1.left, (y0.right - y0.left) / 2.0, 1);
  // A resize keeps the centre.
  ASSERT_EQ(UIWT_Resize(W("R"), 12, 6), 0u);
  Draw();
  Near(Box(kRed), {12, 11, 24, 17}, "resized");
  // A crop: the red quad shows only inside it; a crop of the parent then becomes the crop of the
  // whole subtree.
  const MRECT crop = {14, 0, 20, 15};
  ASSERT_EQ(UIWT_SetCrop(W("R"), &crop), 0u);
  Draw();
  Near(Box(kRed), {14, 11, 20, 15}, "cropped");
  const MRECT outer = {0, 13, kW, kH};
  ASSERT_EQ(UIWT_SetCrop(p, &outer), 0u);
  Draw();
  Near(Box(kRed), {12, 13, 24, 17}, "the parent's crop");
}

}  // namespace
