// The progress bar and the slider on Mesa: their alpha redraws reach the real engine through the
// element layer and the texture manager, and the read-back shows the bar over the background up
// to the completed columns only.
#include <gtest/gtest.h>

#include <memory>

#include "ui/controls/uibars.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/gl/uigl_testutil.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using uigltest::kBlue;
using uigltest::kRed;
using uigltest::Rgba;

constexpr MInt32 kW = uigltest::kW, kH = uigltest::kH;

bool Same(const Rgba &a, const Rgba &b) {
  return abs(a.r - b.r) < 8 && abs(a.g - b.g) < 8 && abs(a.b - b.b) < 8;
}

class ControlsOnMesa : public uigltest::UIOnMesa {
 public:
  std::unique_ptr<ctest::Fixture> f;
  DMTextureMgr *tm = nullptr;
  void TearDown() override {
    f.reset();
    uigltest::UIOnMesa::TearDown();
  }
  // The columns of the middle row of the bar that show the colour.
  std::vector<int> Columns(const Rgba &c) {
    std::vector<int> xs;
    for (MInt32 x = 0; x < kW; x++)
      if (Same(qvgltest::ReadPixel(x, kH / 2), c)) xs.push_back(x);
    return xs;
  }
};

TEST_F(ControlsOnMesa, TheProgressBarShowsOnlyTheCompletedColumns) {
  // Two units a pixel: a blue background over the window, the bar 50 x 4 pixels in the middle.
  Start({{-64, -48, 64, 48}, {-50, -4, 50, 4}}, 1.0f, {kBlue, uigltest::kWhite}, 1);
  UIAPP_TestDisplay d = {};
  d.engine = engine_;
  d.nativeWindow = win_;
  d.displayType = 2;
  f = std::make_unique<ctest::Fixture>(cm_, app_, d);
  f->world.binId = (MDWord)res_;
  f->world.sceneId = 1;
  const DMTM_CreateParam tp = {app_, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
  ASSERT_EQ(DMTM_Create(&tp, &tm), 0u);
  ((UIAPP_Context *)app_)->textureMgr = tm;
  const MRECT view = {0, 0, kW, kH};
  UIAPP_SetViewPort(app_, &view);
  f->Image(9, 100, 4, 0xFF0000FFu);  // red, opaque
  Ctrl b;
  b.name = "G";
  b.classId = UICTRL_CLASS_PROGRESSBAR;
  b.elements = {Elem{1, {0, 0, 100, 4}, {}, false, 10},
                Elem{2, {0, 0, 100, 4}, {{1, 100, 4, {ctest::ImageItem(9)}}}, false, 11}};
  MHandle g = f->Make(b);
  ASSERT_NE(g, nullptr);
  struct Case {
    MDWord percent;
    int red;  // pixel columns of the bar that are red
  };
  for (const Case &c : {Case{0, 0}, Case{50, 25}, Case{100, 50}}) {
    SCOPED_TRACE(c.percent);
    if (c.percent) {
      ASSERT_EQ(UIPS_OnSetCompletion(g, 0, c.percent), 0u);
    }
    Draw();
    const std::vector<int> red = Columns(kRed);
    EXPECT_NEAR((int)red.size(), c.red, 1);
    if (!red.empty()) {
      EXPECT_EQ(red.front(), kW / 2 - 25);  // from the bar's left edge, without a gap
      EXPECT_EQ(red.back() - red.front() + 1, (int)red.size());
    }
    EXPECT_EQ((int)Columns(kBlue).size(), kW - (int)red.size());
  }
}

}  // namespace
