// A panel's vertical layout on Mesa: three coloured widgets laid out by the panel's layout and
// scrolled by -25 through the panel's layout binding read back 25 pixels higher.
#include <gtest/gtest.h>

#include <memory>

#include "ui/controls/uilayout.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/core/gl/uigl_testutil.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using uigltest::kBlue;
using uigltest::kGreen;
using uigltest::kRed;
using uigltest::Rgba;

constexpr MInt32 kW = uigltest::kW, kH = uigltest::kH;
const Rgba kGrey = {128, 128, 128, 255};

bool Same(const Rgba &a, const Rgba &b) {
  return abs(a.r - b.r) < 8 && abs(a.g - b.g) < 8 && abs(a.b - b.b) < 8;
}

// The pixel box of a colour in UI coordinates (y down, right and bottom exclusive).
MRECT Box(const Rgba &c) {
  MRECT r = {kW, kH, 0, 0};
  for (MInt32 y = 0; y < kH; y++)
    for (MInt32 x = 0; x < kW; x++)
      if (Same(qvgltest::ReadPixel(x, kH - 1 - y), c)) {
        r.left = std::min(r.left, x);
        r.top = std::min(r.top, y);
        r.right = std::max(r.right, x + 1);
        r.bottom = std::max(r.bottom, y + 1);
      }
  return r;
}

// Quads at two units a pixel: the grey background over the window, then three 10 x 4 quads.
const std::vector<uigltest::Quad> kQuads = {
    {-64, -48, 64, 48}, {-10, -4, 10, 4}, {-10, -4, 10, 4}, {-10, -4, 10, 4}};
const std::vector<Rgba> kColours = {kGrey, kRed, kGreen, kBlue};

class LayoutOnMesa : public uigltest::UIOnMesa {
 public:
  std::unique_ptr<wtest::World> world;
  UIP_XulLayout layout = {};
  UIP_XulCell cells[3] = {};

  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    app_ = nullptr;
    world.reset();
    uigltest::UIOnMesa::TearDown();
  }
};

TEST_F(LayoutOnMesa, AScrollOfMinus25ReadsBack25PixelsHigher) {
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
  const MRECT view = {0, 0, kW, kH};
  UIAPP_SetViewPort(app_, &view);
  // A vertical line of three cells 6 long, horizontally centred, at the cells' tops; the first
  // cell starts its widget 28 down.
  layout.word[2] = UILAYOUT_TYPE_LINEAR;
  layout.word[3] = UILAYOUT_VERTICAL;
  layout.word[13] = 1;
  layout.word[14] = 3;
  layout.cells = cells;
  for (int i = 0; i < 3; i++) {
    cells[i].word[0] = 2 + (MDWord)i;  // widget ID
    cells[i].word[1] = 1;              // gravity: centred across, at the start along
    cells[i].word[2] = 6;              // length
  }
  cells[0].word[2] = 34;
  cells[0].word[3] = 28;  // top margin
  wtest::NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.id = 1;
  p.rect = {0, 0, kW, kH};
  p.layout = &layout;
  p.elements = {wtest::Elem(1, 10, 1, true)};
  const char *names[] = {"R", "G", "B"};
  for (int i = 0; i < 3; i++) {
    wtest::NodeDesc c;
    c.name = names[i];
    c.id = 2 + (MDWord)i;
    c.drawOrder = 2 + (MDWord)i;
    c.elements = {wtest::Elem(1, 11 + (MDWord)i, 1, true)};
    p.children.push_back(c);
  }
  MHandle panel = world->Build(p);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(UIWT_SendMessage(panel, UIMSG_ID_INIT, 0, 0), 0u);
  MHandle l = UIP_Block(panel)->hLayout;
  ASSERT_NE(l, nullptr);
  // The panel's binding of its layout, stepped as the panel task steps it.
  UITBC_CONJOIN *c = (UITBC_CONJOIN *)UIWT_Block(panel)->hConjoin;
  UITBC_BINDPARAM bp = {};
  bp.axis = UITBC_AXIS_Y;
  bp.outerMin = bp.innerMin = -1000;
  bp.outerMax = bp.innerMax = 1000;
  bp.maxSpeed = 5000;
  bp.receiverType = UITBR_TYPE_LAYOUT;
  bp.receiverId = (intptr_t)l;
  bp.receiverTarget = l;
  MHandle bind = UITBC_CreateBind(c, &bp);
  ASSERT_NE(bind, nullptr);
  ASSERT_EQ(UITBC_DoStep(c), 0u);
  Draw();
  const MRECT before[3] = {Box(kRed), Box(kGreen), Box(kBlue)};
  EXPECT_EQ(before[0].left, 27);
  EXPECT_EQ(before[0].top, 28);
  EXPECT_EQ(before[1].top, 34);
  EXPECT_EQ(before[2].top, 40);
  ASSERT_EQ(UITBC_Offset(c, bind, 0, -25, 0), 0u);
  ASSERT_EQ(UITBC_DoStep(c), 0u);
  Draw();
  const MRECT after[3] = {Box(kRed), Box(kGreen), Box(kBlue)};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(after[i].top, before[i].top - 25) << names[i];
    EXPECT_EQ(after[i].bottom, before[i].bottom - 25) << names[i];
    EXPECT_EQ(after[i].left, before[i].left) << names[i];
    EXPECT_EQ(after[i].right - after[i].left, 10) << names[i];
  }
  MInt32 offset = 0;
  UILayout_GetVariableOffset(l, &offset);
  EXPECT_EQ(offset, -25);
}

}  // namespace
