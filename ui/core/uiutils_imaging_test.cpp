// The UI utilities that work through the imaging framework, against models written here: merges
// blended through masks and opacities (alpha included), masked drawing into a visible part, crops
// at positions inside and outside the source, outlines, and text masks placed by the flags. Every
// bitmap lies in an exactly sized heap block, so any access outside it is reported.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "test_bitmap.h"
#include "ui/core/uiutils.h"

using qvtest::Pixels;
using qvtest::TestBitmap;
using qvtest::Toward;

namespace {

// Gives the weight for Toward. A mask byte counts inverted: 0 lets the most of the source through
// and 255 none. No mask counts as 256, not 255, so at opacity 100 an absent mask weighs 100 * 81 *
// 256 = 2073600, while a mask byte of 0 weighs 100 * 81 * 255 = 2065500. An all-zero mask is
// therefore not quite the same as no mask.
int64_t Weight(int opacity, const MByte *m) {
  return m ? int64_t(opacity) * 81 * (255 - *m) : int64_t(opacity) * 81 * 256;
}

// Returns null both for an absent mask and for a pixel the mask does not cover, so a caller has to
// test the mask pointer itself to tell the two apart.
const MByte *MaskAt(const Pixels *mask, MPOINT at, long x, long y) {
  if (!mask) return nullptr;
  const long mx = x - at.x, my = y - at.y;
  if (mx < 0 || my < 0 || mx >= mask->w || my >= mask->h) return nullptr;
  return mask->At(mx, my);
}

// The blend of a source at pos (through the mask at mpos) over the target: every byte of a pixel
// under both moves towards the source's byte. With `copy`, no mask and opacity 100 the bytes are
// copied instead.
void BlendModel(Pixels &t, const Pixels &s, MPOINT pos, const Pixels *mask, MPOINT mpos,
                int opacity, bool copy) {
  // Walking the target's pixels and mapping each back into the source clips negative and
  // overhanging positions without separate arithmetic.
  for (long y = 0; y < t.h; y++)
    for (long x = 0; x < t.w; x++) {
      const long sx = x - pos.x, sy = y - pos.y;
      if (sx < 0 || sy < 0 || sx >= s.w || sy >= s.h) continue;
      const MByte *m = MaskAt(mask, mpos, x, y);
      // A pixel outside a given mask stays as it is. Without this check its null mask byte would
      // reach Weight and be taken for "no mask", blending at the highest weight.
      if (mask && !m) continue;
      for (int k = 0; k < t.bpp; k++) {
        MByte &d = t.At(x, y)[k];
        const MByte o = s.At(sx, sy)[k];
        d = (copy && !mask && opacity == 100) ? o : Toward(d, o, Weight(opacity, m));
      }
    }
}

TEST(UtilImagingTest, MergeExBlendsThroughMaskAndOpacity) {
  const MUInt32 formats[] = {QVCOLOR_RGB888, QVCOLOR_GRAY8, QVCOLOR_ARGB8888, QVCOLOR_ABGR8888};
  // With a 6 x 5 source on an 11 x 9 target these are: wholly inside, cut by three columns at the
  // left, cut by one row at the top, and cut by two columns at the right and one row at the
  // bottom.
  const MPOINT positions[] = {{0, 0}, {-3, 2}, {4, -1}, {7, 5}};
  // The 7 x 6 mask then covers target columns 1 to 7 of rows 0 to 3, or columns 0 to 4 of rows 1
  // to 6. Neither meets the source at {7, 5}, so those runs expect success with an unchanged
  // target.
  const MPOINT maskAt[] = {{1, -2}, {-2, 1}};
  int ran = 0;
  for (MUInt32 id : formats)
    for (const MPOINT &pos : positions)
      for (int withMask = 0; withMask < 3; withMask++)
        for (int opacity : {100, 37}) {
          SCOPED_TRACE(testing::Message() << std::hex << id << std::dec << " at " << pos.x << ","
                                          << pos.y << " mask " << withMask << " " << opacity);
          TestBitmap t(id, 11, 9, 2, 1), s(id, 6, 5, 1, 2), m(QVCOLOR_GRAY8, 7, 6, 3, 3);
          const MPOINT mpos = withMask ? maskAt[withMask - 1] : MPOINT{0, 0};
          Pixels want = t.Copy();
          const Pixels mp = m.Copy();
          BlendModel(want, s.Copy(), pos, withMask ? &mp : nullptr, mpos, opacity, true);
          ASSERT_EQ(UTIL_MBitmapMergeEX(nullptr, t.bm(), s.bm(), &pos, withMask ? m.bm() : nullptr,
                                        &mpos, opacity),
                    0u);
          ASSERT_EQ(t.Diff(want), "");
          ran++;
        }
  // Makes sure that all 96 combinations were really compared.
  EXPECT_EQ(ran, 4 * 4 * 3 * 2);
}

TEST(UtilImagingTest, MergeExRefusals) {
  TestBitmap t(QVCOLOR_ARGB8888, 8, 6), s(QVCOLOR_ARGB8888, 4, 4), m(QVCOLOR_GRAY8, 4, 4);
  TestBitmap rgb(QVCOLOR_RGB888, 4, 4);
  const Pixels before = t.Copy();
  // On the 8 x 6 target, x = 8 is the first column outside, and a 4-row mask at y = -4 ends just
  // above row 0. At x = 5 the mask does lie on the target but misses the source's columns 0 to 3,
  // which is a success that draws nothing.
  const MPOINT far = {8, 0}, off = {0, -4}, beside = {5, 0};
  struct {
    const MBITMAP *source, *mask;
    const MPOINT *pos, *mpos;
    MRESULT res;
  } cases[] = {
      {s.bm(), rgb.bm(), nullptr, nullptr, MERR_UNSUPPORTED},   // a mask that is not grey
      {rgb.bm(), nullptr, nullptr, nullptr, MERR_UNSUPPORTED},  // another format, blended
      {s.bm(), nullptr, &far, nullptr, MERR_INVALID_PARAM},     // the source beside the target
      {s.bm(), m.bm(), nullptr, &off, MERR_INVALID_PARAM},      // the mask above it
      {s.bm(), m.bm(), nullptr, &beside, 0},                    // the mask beside the source
  };
  for (const auto &c : cases) {
    // Opacity 50 keeps the merge off the plain copy, which the case with a source of another
    // format relies on.
    EXPECT_EQ(UTIL_MBitmapMergeEX(nullptr, t.bm(), c.source, c.pos, c.mask, c.mpos, 50), c.res);
    EXPECT_EQ(t.Diff(before), "");
  }
  // The alpha path allocates, and so does the merge's pipeline: each failure leaves the target as
  // it was. Its code is the one of the step that failed (4, or the code generator's own where
  // kernels are generated).
  for (MInt32 n = 1;; n++) {
    QvTestFailAllocation(n);
    const MRESULT r = UTIL_MBitmapMergeEX(nullptr, t.bm(), s.bm(), nullptr, m.bm(), nullptr, 60);
    // Fewer than n allocations mean the planned failure was never reached. That run has to
    // succeed, and it ends the loop, so every allocation of the call has failed once by then.
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!hit) {
      EXPECT_EQ(r, 0u);
      break;
    }
    EXPECT_NE(r, 0u) << n;
    // Stops at the first difference, because the same target serves the following rounds and has
    // to start each of them unchanged.
    ASSERT_EQ(t.Diff(before), "") << n;
  }
}

TEST(UtilImagingTest, DrawMaskBlendsOnlyIntoTheVisiblePart) {
  // The visible part is dest cut to the 12 x 10 target and, where given, to the clip. Right and
  // bottom edges are exclusive: a clip starting at x = 7 leaves nothing of a dest ending at 7, and
  // the call is refused.
  struct {
    MRECT dest;
    bool clip;
    MRECT clipRect;
    MRESULT res;
    MRECT visible;
  } cases[] = {
      {{2, 3, 7, 7}, false, {}, 0, {2, 3, 7, 7}},
      {{2, 3, 5, 5}, false, {}, 0, {2, 3, 5, 5}},  // smaller than the source
      {{-2, -1, 3, 3}, false, {}, 0, {0, 0, 3, 3}},
      {{2, 3, 9, 9}, true, {4, 4, 6, 20}, 0, {4, 4, 6, 9}},
      {{20, 0, 25, 4}, false, {}, MERR_INVALID_PARAM, {}},
      {{2, 3, 7, 7}, true, {7, 0, 9, 9}, MERR_INVALID_PARAM, {}},
  };
  for (const auto &c : cases)
    for (int withMask = 0; withMask < 3; withMask++) {
      SCOPED_TRACE(testing::Message() << c.dest.left << "," << c.dest.top << " mask " << withMask);
      TestBitmap t(QVCOLOR_RGB888, 12, 10, 1, 1), s(QVCOLOR_RGB888, 5, 4, 2, 2),
          m(QVCOLOR_GRAY8, 5, 4, 1, 3);
      // Only the descriptor is copied and changed; its plane pointer still leads to m's pixels.
      MBITMAP empty = *m.bm();
      empty.width = 0;  // an empty mask is not used
      const MBITMAP *mask = withMask == 1 ? m.bm() : withMask == 2 ? &empty : nullptr;
      Pixels want = t.Copy();
      if (c.res == 0) {
        // The source and the mask at the visible part's corner, cut to its size.
        Pixels sp = s.Copy(), mp = m.Copy();
        // BlendModel takes these extents as its bounds, so lowering them crops the source. The
        // clipped case leaves two of its five columns. The mask needs no cut, since it has the
        // source's size and place and is read only where the source lies.
        sp.w = std::min<long>(sp.w, c.visible.right - c.visible.left);
        sp.h = std::min<long>(sp.h, c.visible.bottom - c.visible.top);
        const MPOINT at = {c.visible.left, c.visible.top};
        // Without a mask the merge still blends, at opacity 100.
        BlendModel(want, sp, at, withMask == 1 ? &mp : nullptr, at, 100, false);
      }
      EXPECT_EQ(UTIL_DrawMaskMBitmap(nullptr, t.bm(), &c.dest, s.bm(), mask,
                                     c.clip ? &c.clipRect : nullptr),
                c.res);
      EXPECT_EQ(t.Diff(want), "");
    }
}

TEST(UtilImagingTest, CropExCopiesTheTargetSizedArea) {
  // On success a negative coordinate comes back as 0 in `used`; on refusal the position comes back
  // unchanged. For {-2, -1} the source's first pixel lands at target (2, 1), which leaves a 2 x 2
  // window. The refused positions are the first ones without overlap: 9 and 7 are the source's
  // extents, -4 and -3 the negated extents of the target.
  struct {
    MPOINT at;
    MRESULT res;
    MPOINT used;
    MRECT window;  // of the target
  } cases[] = {
      {{0, 0}, 0, {0, 0}, {0, 0, 4, 3}},        {{3, 2}, 0, {3, 2}, {0, 0, 4, 3}},
      {{-2, -1}, 0, {0, 0}, {2, 1, 4, 3}},      {{7, 5}, 0, {7, 5}, {0, 0, 2, 2}},
      {{9, 0}, MERR_INVALID_PARAM, {9, 0}, {}}, {{-4, 0}, MERR_INVALID_PARAM, {-4, 0}, {}},
      {{0, 7}, MERR_INVALID_PARAM, {0, 7}, {}}, {{1, -3}, MERR_INVALID_PARAM, {1, -3}, {}},
  };
  for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_GRAY8})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << id << std::dec << " " << c.at.x << "," << c.at.y);
      TestBitmap src(id, 9, 7, 3, 4), t(id, 4, 3, 1, 5);
      Pixels want = t.Copy();
      const Pixels sp = src.Copy();
      for (long y = c.window.top; y < c.window.bottom; y++)
        for (long x = c.window.left; x < c.window.right; x++)
          for (int k = 0; k < t.bpp(); k++)
            want.At(x, y)[k] = sp.At(c.used.x + x - c.window.left, c.used.y + y - c.window.top)[k];
      // The call writes to the position, so each run gets its own copy.
      MPOINT at = c.at;
      EXPECT_EQ(UTIL_MBitmapCropEX(nullptr, src.bm(), t.bm(), &at), c.res);
      EXPECT_EQ(at.x, c.used.x);
      EXPECT_EQ(at.y, c.used.y);
      EXPECT_EQ(t.Diff(want), "");
    }
  TestBitmap t(QVCOLOR_RGB888, 4, 3);
  MPOINT at = {0, 0};
  EXPECT_EQ(UTIL_MBitmapCropEX(nullptr, nullptr, t.bm(), &at), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(UTIL_MBitmapCropEX(nullptr, t.bm(), t.bm(), nullptr), (MRESULT)MERR_INVALID_PARAM);
}

TEST(UtilImagingTest, FrameDrawsAClippedOutline) {
  // The cases are an outline wholly inside, one that keeps only its top and right sides, a single
  // pixel, the bitmap's whole border, one far to the right whose x + w exceeds 32 bits, and one
  // two columns wide, where both columns are edges.
  struct {
    MInt32 x, y, w, h;
  } cases[] = {{1, 1, 5, 4}, {-2, 3, 6, 9}, {3, 2, 1, 1}, {0, 0, 10, 8}, {INT32_MAX - 1, 0, 5, 5},
               {8, -3, 2, 5}};
  const MUInt32 colour = 0x3366CC;  // red 0xCC, green 0x66, blue 0x33
  const MByte bytes[3] = {0x33, 0x66, 0xCC};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    TestBitmap b(QVCOLOR_RGB888, 10, 8, 2, 6);
    Pixels want = b.Copy();
    const int64_t l = c.x, t = c.y, r = int64_t(c.x) + c.w, bt = int64_t(c.y) + c.h;
    for (long y = 0; y < 8; y++)
      for (long x = 0; x < 10; x++) {
        const bool inside = x >= l && x < r && y >= t && y < bt;
        // These tests hold along the endless lines through the four sides, so `inside` is needed
        // to limit them to the rectangle.
        const bool edge = x == l || x == r - 1 || y == t || y == bt - 1;
        if (inside && edge) memcpy(want.At(x, y), bytes, 3);
      }
    EXPECT_EQ(UTIL_MBitmapFrame(nullptr, b.bm(), c.x, c.y, c.w, c.h, colour), 0u);
    EXPECT_EQ(b.Diff(want), "");
  }
  // A bitmap one pixel wide is refused although the 1 x 1 outline would fit.
  TestBitmap thin(QVCOLOR_RGB888, 1, 8);
  EXPECT_EQ(UTIL_MBitmapFrame(nullptr, thin.bm(), 0, 0, 1, 1, colour), (MRESULT)MERR_INVALID_PARAM);
  EXPECT_EQ(UTIL_MBitmapFrame(nullptr, nullptr, 0, 0, 1, 1, colour), (MRESULT)MERR_INVALID_PARAM);
  TestBitmap argb(QVCOLOR_ARGB8888, 4, 4);
  EXPECT_EQ(UTIL_MBitmapFrame(nullptr, argb.bm(), 0, 0, 2, 2, colour), (MRESULT)MERR_UNSUPPORTED);
}

TEST(UtilImagingTest, DrawtextPlacesTheMaskByTheFlags) {
  // For the 6 x 4 mask, centring gives x = 2 + (20 - 6) / 2 = 9 and y = 1 + (12 - 4) / 2 = 5,
  // right gives 22 - 6 = 16 and bottom 13 - 4 = 9. Without vertical flags, or with both, the mask
  // is centred vertically; centre beats right. Odd remainders round down: a width of 7 starts at 2
  // + 13 / 2 = 8.
  const MRECT box = {2, 1, 22, 13};  // 20 x 12
  struct {
    MRECT rect;
    MDWord flags;
    MInt32 mw, mh;
    MPOINT at;  // where the mask's first pixel lands
  } cases[] = {
      {box, 0, 6, 4, {2, 5}},
      {box, UTIL_DT_CENTER, 6, 4, {9, 5}},
      {box, UTIL_DT_RIGHT | UTIL_DT_TOP, 6, 4, {16, 1}},
      {box, UTIL_DT_BOTTOM, 6, 4, {2, 9}},
      {box, UTIL_DT_TOP | UTIL_DT_BOTTOM | UTIL_DT_CENTER, 6, 4, {9, 5}},
      {box, UTIL_DT_RIGHT | UTIL_DT_CENTER, 7, 5, {8, 4}},
      {{3, 3, 7, 6}, UTIL_DT_CENTER | UTIL_DT_RIGHT, 6, 4, {3, 3}},   // larger: cut to the rect
      {{-3, -2, 5, 4}, UTIL_DT_RIGHT | UTIL_DT_TOP, 6, 4, {-1, -2}},  // partly outside
      {{20, 12, 30, 20}, UTIL_DT_CENTER, 6, 4, {22, 14}},             // partly outside
  };
  const MUInt32 colour = 0x102030;  // red 0x30, green 0x20, blue 0x10
  for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_BGR888})
    for (const auto &c : cases)
      for (int opacity : {100, 60}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << id << std::dec << " rect " << c.rect.left << "," << c.rect.top
                     << " flags " << c.flags << " " << opacity);
        TestBitmap b(id, 24, 16, 1, 7), m(QVCOLOR_GRAY8, c.mw, c.mh, 2, 8);
        Pixels want = b.Copy();
        const Pixels mp = m.Copy();
        // The colour's bytes in memory order: blue comes first for QVCOLOR_RGB888 and red first
        // for QVCOLOR_BGR888.
        const MByte target[3] = {MByte(id == QVCOLOR_RGB888 ? 0x10 : 0x30), 0x20,
                                 MByte(id == QVCOLOR_RGB888 ? 0x30 : 0x10)};
        for (long y = 0; y < 16; y++)
          for (long x = 0; x < 24; x++) {
            const long mx = x - c.at.x, my = y - c.at.y;
            if (mx < 0 || my < 0 || mx >= c.mw || my >= c.mh) continue;
            if (x < c.rect.left || x >= c.rect.right || y < c.rect.top || y >= c.rect.bottom)
              continue;
            for (int k = 0; k < 3; k++)
              want.At(x, y)[k] =
                  Toward(want.At(x, y)[k], target[k], Weight(opacity, mp.At(mx, my)));
          }
        EXPECT_EQ(UTIL_Drawtext(nullptr, b.bm(), colour, c.flags, &c.rect, m.bm(), opacity), 0u);
        EXPECT_EQ(b.Diff(want), "");
      }
}

TEST(UtilImagingTest, DrawtextRefusals) {
  TestBitmap b(QVCOLOR_RGB888, 8, 8), m(QVCOLOR_GRAY8, 3, 3), argb(QVCOLOR_ARGB8888, 8, 8);
  const Pixels before = b.Copy();
  // These copies share their pixels with m and b, so a write through shortPitch would show up in
  // the comparison of b.
  MBITMAP notGrey = *m.bm(), emptyMask = *m.bm(), shortPitch = *b.bm();
  notGrey.colorId = QVCOLOR_GRAY8_YCBCR;
  emptyMask.height = 0;
  // One byte less than a row of 8 pixels at 3 bytes each needs.
  shortPitch.pitch[0] = 23;
  const MRECT in = {0, 0, 8, 8}, outside = {9, 0, 12, 8}, empty = {4, 4, 4, 8};
  struct {
    MBITMAP *bitmap;
    const MRECT *rect;
    const MBITMAP *mask;
    MRESULT res;
  } cases[] = {
      {b.bm(), &in, nullptr, MERR_INVALID_PARAM},
      {b.bm(), nullptr, m.bm(), MERR_INVALID_PARAM},
      {b.bm(), &outside, m.bm(), MERR_INVALID_PARAM},
      {b.bm(), &empty, m.bm(), MERR_INVALID_PARAM},
      {b.bm(), &in, &notGrey, MERR_INVALID_PARAM},
      {b.bm(), &in, &emptyMask, MERR_UNSUPPORTED},
      {argb.bm(), &in, m.bm(), MERR_UNSUPPORTED},
      {&shortPitch, &in, m.bm(), MERR_INVALID_PARAM},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(UTIL_Drawtext(nullptr, c.bitmap, 0xFFFFFF, 0, c.rect, c.mask, 100), c.res);
    EXPECT_EQ(b.Diff(before), "");
  }
}

}  // namespace
