// Fit and zoom sizes: the documented cases, the guards, and a sweep of random sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "imaging/mdutils_internal.h"
#include "qvui/qvmdutils.h"

namespace {

// Pins down the fit and zoom calculations with exact numbers. Tables of cases check the scaled
// size, the scale and the kept rectangle, and a table of bad inputs checks that they are refused
// without touching the outputs. A sweep of random sizes then checks the geometry that must hold
// for them: the result lies inside or covers the box, touches it, and keeps the aspect within the
// error of the 1/1024 ratios. Sizes go in and out through the same pointers, so the tests work on
// copies.
struct FitCase {
  MInt32 bw, bh, w, h;
  bool fitIn, up;
  MInt32 ew, eh;
  double scale;
};

TEST(FitSizes, DocumentedCases) {
  // Worked through for 800x600 in 400x400: the ratios are 2048 and 1536. Fitting in divides the
  // height by the larger one, 614400 / 2048 = 300; covering divides the width by the smaller one,
  // 819200 / 1536 = 533. For 1x1000 the width 1024 / 2560 truncates to 0 and is raised to 1.
  const FitCase cases[] = {
      {400, 400, 800, 600, true, false, 400, 300, 0.5},
      {400, 400, 800, 600, false, false, 533, 400, 533.0 / 800},
      {400, 400, 300, 200, true, false, 300, 200, 1.0},
      {400, 400, 300, 200, true, true, 400, 266, 266.0 / 200},
      {400, 400, 1, 1000, true, false, 1, 400, 1.0 / 1},
      // A ratio that truncates to 0 (an image 1,024 times smaller than the box) takes the
      // exact proportion instead of dividing by it.
      {400000, 400000, 3, 1, true, true, 400000, 133333, 133333.0 / 1},
      {400000, 400000, 1, 3, false, true, 400000, 1200000, 1200000.0 / 3},
      {2000, 2000, 1, 4000, false, false, 2000, 8000000, 8000000.0 / 4000},
  };
  for (const FitCase &c : cases) {
    MInt32 w = c.w, h = c.h;
    // No fit yields a negative scale, so -1 shows whether the call wrote one.
    double scale = -1;
    if (c.up) {
      _CalcFitImageSizeUpResample(c.bw, c.bh, &w, &h, &scale, c.fitIn);
    } else if (c.fitIn) {
      MdUtilsCalcFitinSize(c.bw, c.bh, &w, &h, &scale);
    } else {
      MdUtilsCalcFitoutSize(c.bw, c.bh, &w, &h, &scale);
    }
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    EXPECT_NEAR(scale, c.scale, 1e-9);
  }
}

TEST(FitSizes, BoxesAndSizesBelowOneChangeNothing) {
  const MInt32 bad[][4] = {
      {0, 400, 800, 600}, {400, -1, 800, 600}, {400, 400, 0, 600}, {400, 400, 800, -5}};
  // The three size functions return nothing, so refusal shows only in unchanged values; the two
  // rectangle functions report it as 2.
  for (const auto &b : bad) {
    MInt32 w = b[2], h = b[3];
    double scale = -1;
    MdUtilsCalcFitinSize(b[0], b[1], &w, &h, &scale);
    MdUtilsCalcFitoutSize(b[0], b[1], &w, &h, &scale);
    _CalcFitImageSizeUpResample(b[0], b[1], &w, &h, &scale, 1);
    EXPECT_EQ(w, b[2]);
    EXPECT_EQ(h, b[3]);
    EXPECT_EQ(scale, -1);
    MSIZE size{b[2], b[3]}, box{b[0], b[1]};
    MRECT rect{1, 2, 3, 4};
    EXPECT_EQ(MdUtilsCalcFitin_OutSize(&size, &rect, &box, 1, 0), 2u);
    EXPECT_EQ(MdUtilsCalcFitin_OutSizeUpResample(&size, &rect, &box, 1, 0), 2u);
    // Refusal comes before the first write, so the caller's rectangle keeps its old content.
    EXPECT_EQ(rect.left, 1);
  }
  // Valid sizes here, so that the null pointer alone causes each refusal.
  MSIZE size{1, 1}, box{1, 1};
  MRECT rect;
  EXPECT_EQ(MdUtilsCalcFitin_OutSize(nullptr, &rect, &box, 0, 0), 2u);
  EXPECT_EQ(MdUtilsCalcFitin_OutSize(&size, nullptr, &box, 0, 0), 2u);
  EXPECT_EQ(MdUtilsCalcFitin_OutSize(&size, &rect, nullptr, 0, 0), 2u);
}

// Inputs and expected results of the choice between fitting in and covering: a non-zero mode asks
// for covering, and allow permits fitting in instead when the image exceeds the box in one
// direction only.
struct ChoiceCase {
  bool up;
  MInt32 mode, allow, w, h, bw, bh;
  MInt32 ew, eh;
  MRECT rect;
};

TEST(FitSizes, ScaledSizeAndKeptRectangle) {
  // Covering 400x400 with 800x600 gives 533x400, and the kept rectangle starts at (533 - 400) >> 1
  // = 66. For 1284x962 in 640x480 the ratios truncate to 2054 and 2052, and the width 1314816 /
  // 2052 comes to 640, leaving nothing to cut.
  const ChoiceCase cases[] = {
      {false, 1, 0, 800, 600, 400, 400, 533, 400, {66, 0, 466, 400}},
      {false, 1, 1, 1000, 100, 400, 400, 400, 40, {0, 0, 400, 40}},
      {false, 1, 0, 1000, 100, 400, 400, 4000, 400, {1800, 0, 2200, 400}},
      {false, 0, 0, 800, 600, 400, 400, 400, 300, {0, 0, 400, 300}},
      {false, 1, 0, 300, 200, 400, 400, 300, 200, {0, 0, 300, 200}},
      {false, 1, 0, 1284, 962, 640, 480, 640, 480, {0, 0, 640, 480}},
      {true, 0, 0, 300, 200, 400, 400, 400, 266, {0, 0, 400, 266}},
      {true, 1, 1, 300, 200, 400, 400, 400, 266, {0, 0, 400, 266}},
      {true, 1, 0, 300, 200, 400, 400, 600, 400, {100, 0, 500, 400}},
  };
  for (const ChoiceCase &c : cases) {
    MSIZE size{c.w, c.h}, box{c.bw, c.bh};
    MRECT rect{};
    const MRESULT r = c.up ? MdUtilsCalcFitin_OutSizeUpResample(&size, &rect, &box, c.mode, c.allow)
                           : MdUtilsCalcFitin_OutSize(&size, &rect, &box, c.mode, c.allow);
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(size.width, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(size.height, c.eh) << c.w << "x" << c.h;
    EXPECT_EQ(box.width, c.bw);
    EXPECT_EQ(rect.left, c.rect.left) << c.w << "x" << c.h;
    EXPECT_EQ(rect.top, c.rect.top) << c.w << "x" << c.h;
    EXPECT_EQ(rect.right, c.rect.right) << c.w << "x" << c.h;
    EXPECT_EQ(rect.bottom, c.rect.bottom) << c.w << "x" << c.h;
  }
}

TEST(FitSizes, RandomSweep) {
  // A fixed seed repeats the same sizes in each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  std::uniform_int_distribution<MInt32> side(1, 65535);
  for (int i = 0; i < 200000; ++i) {
    const MInt32 w = side(rng), h = side(rng), bw = side(rng), bh = side(rng);
    MInt32 iw = w, ih = h, ow = w, oh = h;
    MdUtilsCalcFitinSize(bw, bh, &iw, &ih, nullptr);
    MdUtilsCalcFitoutSize(bw, bh, &ow, &oh, nullptr);
    if (w <= bw && h <= bh) {
      ASSERT_TRUE(iw == w && ih == h && ow == w && oh == h);
      // Neither function enlarges, so an image already inside the box stays as it is and need not
      // touch or cover it.
      continue;
    }
    // Fit-in lies inside the box and touches it; fit-out covers it and touches it.
    ASSERT_TRUE(iw <= bw && ih <= bh && (iw == bw || ih == bh))
        << w << "x" << h << " " << bw << "x" << bh;
    ASSERT_TRUE(ow >= bw && oh >= bh && (ow == bw || oh == bh))
        << w << "x" << h << " " << bw << "x" << bh;
    // The aspect holds up to the truncation of the deciding side's 1/1024 ratio r: the
    // following side is within a pixel of its exact value plus (exact / r).
    const double exactH = double(h) * bw / w, exactW = double(w) * bh / h;
    // The same truncating integer division as in the calculation, because the tolerance below
    // depends on the truncated ratio.
    const double rw = double((int64_t(w) << 10) / bw), rh = double((int64_t(h) << 10) / bh);
    for (int k = 0; k < 2; ++k) {
      const MInt32 fw = k ? ow : iw, fh = k ? oh : ih;
      // A side beyond the 32-bit range saturates.
      auto near = [](double got, double exact, double r) {
        if (exact >= 2147483647.0) return got == 2147483647.0;
        // Dropping the fraction of r changes the quotient by up to about exact / r, and the final
        // truncation by up to one pixel more. With r at 0 the exact proportion was used, leaving
        // just that pixel.
        return std::fabs(got - exact) <= 1.0 + (r > 0 ? exact / r : 0);
      };
      // Either side may have decided the fit, so one of the two explanations is enough.
      const bool byWidth = fw == bw && near(fh, exactH, rw);
      const bool byHeight = fh == bh && near(fw, exactW, rh);
      ASSERT_TRUE(byWidth || byHeight)
          << w << "x" << h << " " << bw << "x" << bh << " -> " << fw << "x" << fh;
    }
  }
}

// Zooming adds 0.5 and truncates: 101 * 1.5 + 0.5 = 152. Sizes are raised to at least 1, which
// also catches the 0 that NaN converts to, while rectangle edges have no such floor and may be
// negative.
TEST(ZoomSizes, RoundAndFloorAtOne) {
  MInt32 w = 3, h = 3;
  MdUtilsCalcZoomSize(&w, &h, 0.1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  w = 101;
  h = 7;
  MdUtilsCalcZoomSize(&w, &h, 1.5);
  EXPECT_EQ(w, 152);
  EXPECT_EQ(h, 11);
  w = 5;
  MdUtilsCalcZoomSize(&w, &h, std::nan(""));
  EXPECT_EQ(w, 1);
  w = 5;
  MdUtilsCalcZoomSize(&w, &h, 1e300);
  EXPECT_EQ(w, INT32_MAX);
  MRECT r{-3, 10, 21, 30};
  MdUtilsCalcZoomRegion(&r, 0.5);
  EXPECT_EQ(r.left, -1);  // (int)(-1.5 + 0.5) truncates towards zero
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 11);
  EXPECT_EQ(r.bottom, 15);
}

}  // namespace
