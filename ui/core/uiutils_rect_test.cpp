/*
 * Checks the rectangle helpers and the software drawing routines against fixed tables and seeded
 * random input. The rectangle tests state exact results for predicates, arithmetic, float
 * conversion, clipping and fitting. The drawing tests let the library draw into a Canvas, build
 * the expected bytes with a slow per-pixel model and compare the two buffers. Guard bytes behind
 * the pixels reveal writes past the end. The random loops use fixed seeds, so a failing iteration
 * comes back at the same index on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "qvui/qvcolor.h"
#include "rect_assert.h"
#include "ui/core/uiutils.h"

namespace {

// Here the right and bottom edges belong to the rectangle, so {0,0,10,10} meets a rectangle that
// starts at (10,10) but not one that starts at column 11. The line model further down uses
// exclusive right and bottom edges instead, so the two conventions must not be mixed.
TEST(UtilRectTest, PredicatesTreatEdgesAsInside) {
  const MRECT a = {0, 0, 10, 10};
  struct {
    MRECT b;
    MBool intersected;
  } cases[] = {{{10, 10, 20, 20}, 1},
               {{11, 0, 20, 10}, 0},
               {{-5, -5, 0, 0}, 1},
               {{2, 2, 3, 3}, 1},
               {{0, 11, 10, 20}, 0}};
  for (const auto &c : cases) {
    // Both argument orders are tried because intersection has to be symmetric.
    EXPECT_EQ(UTIL_IsRectIntersected(&a, &c.b), c.intersected);
    EXPECT_EQ(UTIL_IsRectIntersected(&c.b, &a), c.intersected);
  }
  EXPECT_TRUE(UTIL_IsPtInRect(&a, 10, 10));
  EXPECT_TRUE(UTIL_IsPtInRect(&a, 0, 0));
  EXPECT_FALSE(UTIL_IsPtInRect(&a, 11, 5));
  EXPECT_TRUE(UTIL_IsRectInRect(&a, &a));
  // The right edge decides: inner ends at 10, on the edge of a, and counts as inside; wide ends at
  // 11 and does not.
  const MRECT inner = {1, 1, 10, 9}, wide = {1, 1, 11, 9};
  EXPECT_TRUE(UTIL_IsRectInRect(&inner, &a));
  EXPECT_FALSE(UTIL_IsRectInRect(&wide, &a));
  EXPECT_FALSE(UTIL_IsRectInRect(nullptr, &a));
  // A rectangle without height is not a rectangle to UTIL_IsRect, although its corners are in
  // order.
  const MRECT flat = {0, 0, 10, 0};
  EXPECT_TRUE(UTIL_IsRect(&a));
  EXPECT_FALSE(UTIL_IsRect(&flat));
  EXPECT_TRUE(UTIL_IsRectEqual(&a, &a));
  EXPECT_FALSE(UTIL_IsRectEqual(&a, &flat));
}

// Intersection takes the larger left and top and the smaller right and bottom. For {-3,2,4,30}
// against {0,0,10,10} that gives {0,2,4,10}, and the merge takes the opposite extremes,
// {-3,0,10,30}. Where the left would pass the right, as with 11 and 10, the result is all zero
// rather than inverted.
TEST(UtilRectTest, Arithmetic) {
  const MRECT a = {0, 0, 10, 10};
  struct {
    MRECT b, intersection, merge;
  } cases[] = {
      {{10, 0, 20, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}},  // touching: empty, not inverted
      {{11, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}},     // apart: all zero
      {{5, 5, 5, 5}, {5, 5, 5, 5}, {0, 0, 10, 10}},        // merge with an empty one
      {{-3, 2, 4, 30}, {0, 2, 4, 10}, {-3, 0, 10, 30}},
  };
  for (const auto &c : cases) {
    MRECT out;
    EXPECT_TRUE(qvtest::RectIs(*UTIL_IntersectRect(&out, &a, &c.b), c.intersection));
    EXPECT_TRUE(qvtest::RectIs(*UTIL_MergeRect(&out, &a, &c.b), c.merge));
  }
  const MRECT empty = {3, 3, 3, 3}, proper = {1, 2, 3, 4};
  MRECT out;
  EXPECT_TRUE(qvtest::RectIs(*UTIL_MergeRect(&out, &empty, &proper), proper));

  MRECT m = {1, 2, 3, 4};
  // Both calls change m in place, so the second starts from {11,0,13,2}. UTIL_TransRect pushes the
  // sides outward by 1 and 2: 11-1, 0-2, 13+1 and 2+2 give {10,-2,14,4}.
  EXPECT_TRUE(qvtest::RectIs(*UTIL_MoveRect(&m, 10, -2), {11, 0, 13, 2}));
  EXPECT_TRUE(qvtest::RectIs(*UTIL_TransRect(&m, 1, 2), {10, -2, 14, 4}));

  MPOINT p;
  // The midpoint of -3 and 4 is 0.5 and that of 1 and 8 is 4.5; both drop the fraction. An
  // inverted rectangle yields the point (0,0), not a midpoint.
  const MRECT odd = {-3, 1, 4, 8}, inverted = {5, 0, 4, 8};
  UTIL_RectCenter(&p, &odd);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 4);
  UTIL_RectCenter(&p, &inverted);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
}

TEST(UtilRectTest, FloatConversionsRoundHalvesAwayFromZero) {
  // Rectangle sides go to the nearest integer, with -1.5 becoming -2 and 1.5 becoming 2.
  const UTIL_FRECT fr = {-1.5f, 1.5f, -0.4f, 2.49f};
  MRECT r;
  ASSERT_EQ(UTIL_FloatRectToRect(&fr, &r), 0u);
  EXPECT_TRUE(qvtest::RectIs(r, {-2, 2, 0, 2}));
  // Points follow another rule than rectangles: the expected values match adding one half and
  // cutting toward zero. So -1.7 becomes -1.2 and then -1, while 2.5 becomes 3.
  const UTIL_FPOINT fp = {-1.7f, 2.5f};
  MPOINT p;
  ASSERT_EQ(UTIL_FloatPointToPoint(&fp, &p), 0u);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, 3);
  // Values beyond the 32-bit range stop at its ends and NaN becomes 0. A plain C++ cast of such
  // floats would be undefined behaviour, so the conversion has to handle them itself.
  const UTIL_FRECT huge = {3e10f, -3e10f, NAN, 0};  // saturates like 32-bit ARM
  ASSERT_EQ(UTIL_FloatRectToRect(&huge, &r), 0u);
  EXPECT_TRUE(qvtest::RectIs(r, {INT32_MAX, INT32_MIN, 0, 0}));
  EXPECT_EQ(UTIL_FloatRectToRect(nullptr, &r), 2u);
  EXPECT_EQ(UTIL_FloatPointToPoint(&fp, nullptr), 2u);
}

// UTIL_OutClipRect splits what remains of the first rectangle outside the second into four pieces:
// left, top, right and bottom. Without any overlap the whole rectangle lands in the top slot,
// out[1].
TEST(UtilRectTest, OutClip) {
  const MRECT a = {0, 0, 10, 10};
  MRECT out[4];
  const MRECT far = {20, 20, 30, 30};
  UTIL_OutClipRect(&a, &far, out);
  EXPECT_TRUE(qvtest::RectIs(out[1], a));
  EXPECT_TRUE(qvtest::RectIs(out[0], {0, 0, 0, 0}));
  const MRECT cover = {-1, -1, 11, 11};
  UTIL_OutClipRect(&a, &cover, out);
  for (const MRECT &o : out) EXPECT_TRUE(qvtest::RectIs(o, {0, 0, 0, 0}));
  // The left and right pieces take the full height, and the top and bottom ones just the columns
  // between, so nothing is covered twice. The areas are 20, 12, 40 and 12, together 84, which is
  // 100 less the 4 by 4 hole.
  const MRECT middle = {2, 3, 6, 7};
  UTIL_OutClipRect(&a, &middle, out);
  EXPECT_TRUE(qvtest::RectIs(out[0], {0, 0, 2, 10}));
  EXPECT_TRUE(qvtest::RectIs(out[1], {2, 0, 6, 3}));
  EXPECT_TRUE(qvtest::RectIs(out[2], {6, 0, 10, 10}));
  EXPECT_TRUE(qvtest::RectIs(out[3], {2, 7, 6, 10}));
}

TEST(UtilRectTest, FitTables) {
  // Scales are in thousandths. In the first row 200 by 100 must shrink to 500 to fit in, giving
  // 100 by 50 centred at {0,25,100,75}. Fitting out keeps 1000 and cuts the overhanging width to
  // the frame.
  struct {
    MRECT frame, rect, fitin;
    MInt32 inScale;
    MRECT fitout;
    MInt32 outScale;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0, 200, 100}, {0, 25, 100, 75}, 500, {0, 0, 100, 100}, 1000},
      {{0, 0, 100, 100}, {5, 5, 105, 55}, {0, 25, 100, 75}, 1000, {0, 25, 100, 75}, 1000},
      {{10, 20, 110, 70}, {0, 0, 40, 20}, {40, 35, 80, 55}, 1000, {40, 35, 80, 55}, 1000},
      {{0, 0, 100, 50}, {0, 0, 400, 400}, {25, 0, 75, 50}, 125, {0, 0, 100, 50}, 125},
      // Tall and thin in a flat frame: the limited width rounds to 0, so it is one pixel.
      {{0, 0, 1, 1}, {0, 0, 3, 10}, {-1, 0, 0, 1}, 100, {0, 0, 1, 1}, 100},
      // Zero extents never limit and never divide.
      {{0, 0, 100, 100}, {0, 0, 0, 0}, {50, 50, 50, 50}, 1000, {50, 50, 50, 50}, 1000},
      {{0, 0, 100, 100}, {0, 0, 0, 300}, {49, 0, 50, 100}, 333, {50, -100, 50, 200}, 1000},
      {{0, 0, 0, 0}, {0, 0, 10, 10}, {0, -1, 0, 0}, 0, {0, 0, 0, 0}, 0},
  };
  for (const auto &c : cases) {
    // The fit functions overwrite the rectangle they are given, so r is loaded afresh before each
    // of the two calls.
    MRECT r = c.rect;
    // No row expects -1, so a scale the function failed to write cannot pass.
    MInt32 scale = -1;
    ASSERT_EQ(UTIL_GetFitinSize(&c.frame, &r, &scale), 0u);
    EXPECT_TRUE(qvtest::RectIs(r, c.fitin))
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(scale, c.inScale);
    r = c.rect;
    ASSERT_EQ(UTIL_GetFitoutSize(&c.frame, &r, &scale), 0u);
    // A centred rectangle larger on one side only is cut to the frame.
    MRECT expect = c.fitout;
    // The cut is skipped when the source exceeds the frame in both directions. For the 0 by 300
    // row it applies: the listed {50,-100,50,200} becomes {50,0,50,100}.
    if (!(c.frame.right - c.frame.left < c.rect.right - c.rect.left &&
          c.frame.bottom - c.frame.top < c.rect.bottom - c.rect.top)) {
      expect.left = std::max(expect.left, c.frame.left);
      expect.top = std::max(expect.top, c.frame.top);
      expect.right = std::min(expect.right, c.frame.right);
      expect.bottom = std::min(expect.bottom, c.frame.bottom);
    }
    EXPECT_TRUE(qvtest::RectIs(r, expect))
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(scale, c.outScale);
  }
  MRECT r = {0, 0, 1, 1};
  // Frame and rectangle are the same object here, so the call must also cope with its input
  // aliasing its output.
  EXPECT_EQ(UTIL_GetFitinSize(&r, &r, nullptr), 0u);  // a null scale is allowed
}

// Over random sizes a fitted rectangle lies inside its frame and keeps its aspect within a pixel.
TEST(UtilRectTest, FitInKeepsInsideAndAspect) {
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; i++) {
    // Positions run from -1000 to 1000, frame sides from 1 to 3000 and source sides from 1 to
    // 5000. Zero extents never occur here; the table test covers them.
    const MInt32 fl = (MInt32)(rng() % 2001) - 1000, ft = (MInt32)(rng() % 2001) - 1000;
    const MInt32 fw = 1 + (MInt32)(rng() % 3000), fh = 1 + (MInt32)(rng() % 3000);
    const MInt32 w = 1 + (MInt32)(rng() % 5000), h = 1 + (MInt32)(rng() % 5000);
    const MRECT frame = {fl, ft, fl + fw, ft + fh};
    MRECT r = {0, 0, w, h};
    MInt32 scale;
    ASSERT_EQ(UTIL_GetFitinSize(&frame, &r, &scale), 0u);
    const double rw = r.right - r.left, rh = r.bottom - r.top;
    // A fitted extent that rounds to nothing becomes one pixel left of or above the centre.
    const bool tiny = (double)w * fh / h < 0.5 || (double)h * fw / w < 0.5;
    if (!tiny) {
      ASSERT_TRUE(UTIL_IsRectInRect(&r, &frame)) << i;
    }
    // A source that already fits must keep its size, since fitting in shrinks but never enlarges.
    if (w <= fw && h <= fh) {
      ASSERT_EQ(rw, w);
      ASSERT_EQ(rh, h);
      // What passes this point was shrunk. Cutting the scale to thousandths can lose up to w/1000
      // pixels on top of the whole-pixel cut, so a width of 5000 is allowed an error of 6.
      continue;
    }
    // The limiting side fills the frame; the other is the scaled extent, cut to a whole pixel
    // with the scale in thousandths.
    if (rh == fh && rw != fw)
      ASSERT_NEAR(rw, (double)w * fh / h, 1.0 + w / 1000.0) << i;
    else
      ASSERT_NEAR(rh, (double)h * fw / w, 1.0 + h / 1000.0) << i;
    ASSERT_LE(scale, 1000);
  }
}

// A 24-bit bitmap over a buffer with guard bytes after it.
struct Canvas {
  // Pixel rows followed by 64 guard bytes. bmp.plane[0] points into this vector, so a copied
  // Canvas would still draw into the original's buffer; the tests copy just buf.
  std::vector<MByte> buf;
  MBITMAP bmp{};
  size_t size;
  Canvas(MInt32 w, MInt32 h, MByte fill = 0x11) {
    // Rows are padded to a multiple of four bytes: for w = 5, 15 + 3 = 18, which rounds down to
    // 16.
    const MInt32 pitch = (w * 3 + 3) / 4 * 4;
    size = (size_t)pitch * h;
    buf.assign(size + 64, fill);
    for (size_t i = size; i < buf.size(); i++) buf[i] = 0xA5;
    bmp.colorId = QVCOLOR_RGB888;
    bmp.width = w;
    bmp.height = h;
    bmp.pitch[0] = pitch;
    // The pointer is taken after assign, which allocates the storage; resizing buf later could
    // leave it dangling.
    bmp.plane[0] = buf.data();
  }
  bool GuardsIntact() const {
    for (size_t i = size; i < buf.size(); i++)
      if (buf[i] != 0xA5) return false;
    return true;
  }
  // Gives the first of the pixel's three bytes, blue in the RGB888 tests, and does no bounds
  // check.
  const MByte *At(MInt32 x, MInt32 y) const {
    return buf.data() + (size_t)y * bmp.pitch[0] + 3 * x;
  }
};

// The line model: the pixels a line sets, with the dash counter from the clipped start.
void ModelLine(std::vector<MByte> &buf, MInt32 pitch, const MRECT &a, MInt32 x0, MInt32 y0,
               MInt32 x1, MInt32 y1, MInt32 mode, const MByte px[3], MInt32 w, MInt32 h) {
  // A line wholly beyond one side draws nothing. Right and bottom are exclusive here, so a line at
  // column a.right is already outside.
  if ((x0 < a.left && x1 < a.left) || (x0 >= a.right && x1 >= a.right) ||
      (y0 < a.top && y1 < a.top) || (y0 >= a.bottom && y1 >= a.bottom))
    return;
  if (mode != 1 && mode != 2) return;
  std::vector<std::pair<MInt32, MInt32>> pts;
  if (y0 == y1) {
    // Pixels are collected from the lower coordinate upward whatever the direction of the line, so
    // drawing from 9 to 1 gives the same dashes as 1 to 9. A slanted line collects nothing.
    for (MInt32 x = std::max(std::min(x0, x1), a.left);
         x <= std::min(std::max(x0, x1), a.right - 1); x++)
      pts.push_back({x, y0});
  } else if (x0 == x1) {
    for (MInt32 y = std::max(std::min(y0, y1), a.top);
         y <= std::min(std::max(y0, y1), a.bottom - 1); y++)
      pts.push_back({x0, y});
  }
  for (size_t k = 0; k < pts.size(); k++) {
    // Bit 2 of the counter splits the dash: 0 to 3 are drawn, 4 to 7 skipped, 8 to 11 drawn again.
    // Pixels dropped below for lying outside the bitmap still advance k, so they do not shift the
    // pattern.
    if (mode == 2 && (k & 4)) continue;
    // Columns count from the area's left edge, but rows are the bitmap's own. With a.left = -2, x
    // = 0 lands in column 2 while y stays as it is.
    const MInt32 col = pts[k].first - a.left, y = pts[k].second;
    if (col < 0 || col >= w || y < 0 || y >= h) continue;
    memcpy(&buf[(size_t)y * pitch + 3 * col], px, 3);
  }
}

TEST(UtilDrawTest, LinesMatchTheModel) {
  const UTIL_LineStyle dashed = {UTIL_LINE_DASHED, 0x102030};
  Canvas c(16, 4);
  const MRECT area = {0, 0, 16, 4};
  ASSERT_EQ(UTIL_DrawLine(&c.bmp, &area, 0, 1, 9, 1, &dashed, QVCOLOR_RGB888), 0u);
  for (MInt32 x = 0; x < 16; x++) {
    const bool on = x <= 3 || (x >= 8 && x <= 9);  // 4 drawn, 4 skipped
    EXPECT_EQ(c.At(x, 1)[0], on ? 0x30 : 0x11) << x;
    if (on) {
      EXPECT_EQ(c.At(x, 1)[2], 0x10);
    }
  }
  // 6 bits per channel, little-endian: blue 0x3F, green 0, red 0x3F.
  const UTIL_LineStyle solid = {UTIL_LINE_SOLID, 0xFF00FF};
  // The colour format argument, not the bitmap's colorId, picks the packing. The line is given
  // from bottom to top, and the pixel read back lies in its middle.
  ASSERT_EQ(UTIL_DrawLine(&c.bmp, &area, 2, 3, 2, 0, &solid, QVCOLOR_BGR666), 0u);
  const MUInt32 v = c.At(2, 2)[0] | c.At(2, 2)[1] << 8 | c.At(2, 2)[2] << 16;
  EXPECT_EQ(v, 0x3Fu | (0x3Fu << 12));

  // Random lines, areas larger and smaller than the bitmap, and outside it: the pixels equal the
  // model's, and no byte after the buffer changes.
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; i++) {
    const MInt32 w = 1 + (MInt32)(rng() % 12), h = 1 + (MInt32)(rng() % 12);
    Canvas cv(w, h);
    std::vector<MByte> model = cv.buf;
    const MInt32 al = (MInt32)(rng() % 9) - 4, at = (MInt32)(rng() % 9) - 4;
    const MRECT ar = {al, at, al + w + (MInt32)(rng() % 5) - 2, at + h + (MInt32)(rng() % 5) - 2};
    MInt32 x0 = (MInt32)(rng() % 30) - 10, y0 = (MInt32)(rng() % 30) - 10;
    // One coordinate at most is redrawn below, so the line is horizontal, vertical or a single
    // point, the shapes ModelLine handles.
    MInt32 x1 = x0, y1 = y0;
    if (rng() % 2)
      x1 = (MInt32)(rng() % 30) - 10;
    else
      y1 = (MInt32)(rng() % 30) - 10;
    // Mode 0 comes up too; the model then leaves the buffer as it was, and the call must still
    // return 0.
    const UTIL_LineStyle st = {(MInt32)(rng() % 3), (MUInt32)rng() & 0xFFFFFF};
    MByte px[3] = {(MByte)st.color, (MByte)(st.color >> 8), (MByte)(st.color >> 16)};
    // Only an area as wide as the bitmap has rows as long as the bitmap's.
    const MRECT a = {ar.left, ar.top, ar.left + w, ar.bottom};
    ModelLine(model, cv.bmp.pitch[0], a, x0, y0, x1, y1, st.mode, px, w, h);
    ASSERT_EQ(UTIL_DrawLine(&cv.bmp, &a, x0, y0, x1, y1, &st, QVCOLOR_RGB888), 0u);
    // Compares the row padding as well, so a stray write between two rows is noticed.
    ASSERT_TRUE(std::equal(model.begin(), model.begin() + (long)cv.size, cv.buf.begin())) << i;
    // A wider area addresses longer rows than the bitmap has: nothing lands outside it.
    ASSERT_EQ(UTIL_DrawLine(&cv.bmp, &ar, x0, y0, x1, y1, &st, QVCOLOR_RGB888), 0u);
    ASSERT_TRUE(cv.GuardsIntact()) << i;
  }
  EXPECT_EQ(UTIL_DrawLine(nullptr, &area, 0, 0, 1, 0, &solid, 0), 2u);
}

TEST(UtilDrawTest, RectangleIsFourClippedLines) {
  Canvas c(10, 8), m(10, 8);
  // The bounds cut the right side of rect from 12 to 8, so the expected lines run between columns
  // 1 and 8. They are drawn top, right, bottom, left, and each restarts its own dash.
  const MRECT area = {0, 0, 10, 8}, rect = {1, 2, 12, 6}, bounds = {0, 0, 8, 8};
  const UTIL_LineStyle st = {UTIL_LINE_DASHED, 0xABCDEF};
  ASSERT_EQ(UTIL_DrawRectangle(&c.bmp, &area, &rect, &bounds, &st, QVCOLOR_RGB888), 0u);
  const MByte px[3] = {0xEF, 0xCD, 0xAB};
  ModelLine(m.buf, m.bmp.pitch[0], area, 1, 2, 8, 2, 2, px, 10, 8);
  ModelLine(m.buf, m.bmp.pitch[0], area, 8, 2, 8, 6, 2, px, 10, 8);
  ModelLine(m.buf, m.bmp.pitch[0], area, 8, 6, 1, 6, 2, px, 10, 8);
  ModelLine(m.buf, m.bmp.pitch[0], area, 1, 6, 1, 2, 2, px, 10, 8);
  EXPECT_EQ(c.buf, m.buf);
}

TEST(UtilDrawTest, CropShadowMatchesTheModel) {
  {
    Canvas c(1, 1);
    c.buf[0] = 0;
    c.buf[1] = 255;
    c.buf[2] = 7;
    const MRECT r = {0, 0, 1, 1};
    // A null crop shades the whole rectangle. Lightening computes 128 + v/2 in integers: 0 gives
    // 128, 255 gives 128 + 127 = 255, and 7 gives 131.
    ASSERT_EQ(UTIL_DrawCropShadow(&c.bmp, &r, nullptr, &r, UTIL_SHADE_LIGHTEN), 0u);
    EXPECT_EQ(c.buf[0], 128);
    EXPECT_EQ(c.buf[1], 255);
    EXPECT_EQ(c.buf[2], 131);
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; i++) {
    const MInt32 w = 1 + (MInt32)(rng() % 10), h = 1 + (MInt32)(rng() % 10);
    Canvas c(w, h);
    for (size_t k = 0; k < c.size; k++) c.buf[k] = (MByte)rng();
    std::vector<MByte> model = c.buf;
    // The bitmap rectangle's columns start at the bitmap's column 0, its rows at row 0; the
    // rectangle itself may claim more than the bitmap holds.
    const MInt32 bl = (MInt32)(rng() % 7) - 3;
    const MRECT B = {bl, (MInt32)(rng() % 3), bl + w + (MInt32)(rng() % 5) - 1,
                     h + (MInt32)(rng() % 5) - 1};
    // Left may exceed right and top may exceed bottom, so inverted rectangles are part of the
    // input.
    const MRECT A = {(MInt32)(rng() % 14) - 6, (MInt32)(rng() % 14) - 6, (MInt32)(rng() % 14),
                     (MInt32)(rng() % 14)};
    const MRECT K = {(MInt32)(rng() % 14) - 4, (MInt32)(rng() % 14) - 4, (MInt32)(rng() % 14),
                     (MInt32)(rng() % 14)};
    const bool withCrop = rng() % 4 != 0;
    const MInt32 type = (MInt32)(rng() % 5) | 0x300;  // only the low byte counts
    MRECT S;
    UTIL_IntersectRect(&S, &B, &A);
    // Bands of an inverted crop rectangle may overlap: each band shades on its own.
    auto bands = [&](MInt32 x, MInt32 y) {
      auto in = [&](MInt32 x0, MInt32 y0, MInt32 x1, MInt32 y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1 && x >= B.left && x < B.right && y >= B.top &&
               y < B.bottom;
      };
      if (!withCrop || !UTIL_IsRectIntersected(&K, &S))
        return (int)in(S.left, S.top, S.right, S.bottom);
      const MInt32 t = std::max(K.top, S.top), b = std::min(K.bottom, S.bottom);
      return (int)in(S.left, S.top, S.right, K.top) + (int)in(S.left, K.bottom, S.right, S.bottom) +
             (int)in(S.left, t, K.left, b) + (int)in(K.right, t, S.right, b);
    };
    for (MInt32 y = 0; y < h; y++)
      for (MInt32 col = 0; col < w; col++) {
        const int times = bands(col + B.left, y);
        // Each channel is visited once per band covering the pixel, because shading twice differs
        // from shading once: lightening 0 gives 128 and then 192.
        for (int k = 0; k < 3 * times; k++) {
          MByte &v = model[(size_t)y * c.bmp.pitch[0] + 3 * col + k % 3];
          // Type 4 matches no case, so the expected pixels then stay unchanged.
          switch (type & 0xFF) {
            case 0:
              v = (MByte)(128 + v / 2);
              break;
            case 1:
              v = (MByte)(v / 2);
              break;
            case 2:
              v = 255;
              break;
            case 3:
              v = 0;
              break;
          }
        }
      }
    ASSERT_EQ(UTIL_DrawCropShadow(&c.bmp, &B, withCrop ? &K : nullptr, &A, type), 0u);
    ASSERT_TRUE(std::equal(model.begin(), model.begin() + (long)c.size, c.buf.begin())) << i;
    ASSERT_TRUE(c.GuardsIntact()) << i;
  }
}

}  // namespace
