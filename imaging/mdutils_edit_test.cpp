// Bitmap editing over the post-processor: quarter turns with every flip, crops and conversions
// at 1:1 against an independent per-pixel reference; argument rules; fills; the dithered path;
// the wrapper and its YUV matrix from global data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/mdutils_internal.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmdutils.h"

namespace {

// Owns the planes of one bitmap for the length of a test. Copying is forbidden because two owners
// would free the same planes; where a test copies the inner bm, the copy only borrows them.
struct Bitmap {
  MBITMAP bm{};
  Bitmap(MUInt32 id, MInt32 w, MInt32 h) {
    bm.colorId = id;
    bm.width = w;
    bm.height = h;
    // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be used
    // in a constructor.
    EXPECT_EQ(MdBitmapAlloc(&bm), 0u);
  }
  ~Bitmap() { MdBitmapFree(&bm); }
  Bitmap(const Bitmap &) = delete;
  // Bytes per pixel in plane 0. The default of 1 covers grey and the luma plane of YUV.
  int Bytes() const {
    switch (bm.colorId) {
      case QVCOLOR_RGB565:
      case QVCOLOR_BGR565:
        return 2;
      case QVCOLOR_RGB888:
      case QVCOLOR_BGR888:
        return 3;
      case QVCOLOR_ARGB8888:
        return 4;
      default:
        return 1;
    }
  }
  // For planes 1 and 2, x and y count chroma samples, so callers halve the pixel position
  // themselves.
  MByte *At(int plane, int x, int y) {
    return bm.plane[plane] + y * bm.pitch[plane] + x * (plane == 0 ? Bytes() : 1);
  }
  void Randomize(std::mt19937 &rng) {
    const bool yuv = bm.colorId == QVCOLOR_YUV420P;
    for (int k = 0; k < (yuv ? 3 : 1); ++k) {
      // Chroma sides round up, so an odd width or height still gets its last sample filled.
      // Padding at the end of a line is left as it was.
      const int w = k ? (bm.width + 1) / 2 : bm.width * Bytes(),
                h = k ? (bm.height + 1) / 2 : bm.height;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bm.plane[k][y * bm.pitch[k] + x] = MByte(rng());
    }
  }
};

// Source pixel of destination (x, y) for a clockwise turn by `angle` followed by `flip`.
void SourceOf(int angle, int flip, int dw, int dh, int x, int y, int *sx, int *sy) {
  // The mapping runs backwards from destination to source, so the flip, applied last, is undone
  // first.
  if (flip & 1) x = dw - 1 - x;
  if (flip & 2) y = dh - 1 - y;
  // Undo the turn: the turned image is dw x dh; the source is sw x sh.
  const int sw = angle % 180 ? dh : dw, sh = angle % 180 ? dw : dh;
  switch (angle) {
    case 0:
      *sx = x;
      *sy = y;
      break;
    // With a 10x6 source the turned image is 6x10, and its pixel (0, 0) comes from (0, 5): the
    // bottom-left corner moves to the top-left, as in a clockwise turn.
    case 90:
      *sx = y;
      *sy = sh - 1 - x;
      break;
    case 180:
      *sx = sw - 1 - x;
      *sy = sh - 1 - y;
      break;
    // For 270 degrees, pixel (0, 0) of the same 6x10 image comes from (9, 0), the source's
    // top-right corner.
    default:
      *sx = sw - 1 - y;
      *sy = x;
      break;
  }
}

TEST(BitmapEdit, TurnsAndFlipsMatchTheReference) {
  const MUInt32 ids[] = {QVCOLOR_RGB565,   QVCOLOR_RGB888, QVCOLOR_BGR888,
                         QVCOLOR_ARGB8888, QVCOLOR_GRAY8,  QVCOLOR_YUV420P};
  std::mt19937 rng(5);
  for (MUInt32 id : ids) {
    for (int angle : {0, 90, 180, 270}) {
      for (int flip = 0; flip < 4; ++flip) {
        // The sides differ, so that exchanged axes show up, and both are even, so that the chroma
        // planes are exactly half the size in either orientation.
        const int W = 10, H = 6;
        Bitmap src(id, W, H);
        src.Randomize(rng);
        // Swapping the sides for quarter turns keeps the operation at 1:1. Without that,
        // resampling would mix pixels and the bytes could not be compared exactly.
        const int dw = angle % 180 ? H : W, dh = angle % 180 ? W : H;
        Bitmap dst(id, dw, dh);
        const MRECT s{0, 0, W, H}, d{0, 0, dw, dh};
        ASSERT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &s, &d, angle, flip), 0u);
        const bool yuv = id == QVCOLOR_YUV420P;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            int sx, sy;
            SourceOf(angle, flip, dw, dh, x, y, &sx, &sy);
            const int n = id == QVCOLOR_ARGB8888 ? 3 : src.Bytes();  // alpha is not a colour
            ASSERT_EQ(std::memcmp(dst.At(0, x, y), src.At(0, sx, sy), n), 0)
                << std::hex << id << std::dec << " angle " << angle << " flip " << flip << " at "
                << x << "," << y;
          }
        if (!yuv) continue;
        for (int k = 1; k < 3; ++k)
          for (int y = 0; y < dh / 2; ++y)
            for (int x = 0; x < dw / 2; ++x) {
              int sx, sy;
              // Chroma planes must turn and flip just like luma, so the same mapping is used with
              // the halved destination size.
              SourceOf(angle, flip, dw / 2, dh / 2, x, y, &sx, &sy);
              ASSERT_EQ(*dst.At(k, x, y), *src.At(k, sx, sy))
                  << "chroma " << k << " angle " << angle << " flip " << flip;
            }
      }
    }
  }
}

TEST(BitmapEdit, CropsIntoARectangleLeaveTheRest) {
  std::mt19937 rng(9);
  for (MUInt32 id : {QVCOLOR_RGB565, QVCOLOR_RGB888, QVCOLOR_GRAY8}) {
    Bitmap src(id, 9, 7), dst(id, 8, 8);
    src.Randomize(rng);
    dst.Randomize(rng);
    // A copy of the destination's lines, padding included, so that the same pitch finds a pixel in
    // it later.
    std::vector<MByte> before(dst.bm.plane[0], dst.bm.plane[0] + dst.bm.pitch[0] * 8);
    // Both rectangles are 5x4, which keeps the copy at 1:1. The destination's corner is one right
    // and one down from the source's, hence x - 1 and y - 1 below.
    const MRECT s{2, 1, 7, 5}, d{3, 2, 8, 6};
    ASSERT_EQ(MdBitmapCropResample(nullptr, &src.bm, &dst.bm, &s, &d), 0u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The right edge needs no test because the rectangle ends at 8, the bitmap's width.
        const bool inside = x >= 3 && y >= 2 && y < 6;
        const MByte *want = inside ? src.At(0, x - 1, y - 1)
                                   : before.data() + y * dst.bm.pitch[0] + x * dst.Bytes();
        ASSERT_EQ(std::memcmp(dst.At(0, x, y), want, dst.Bytes()), 0) << x << "," << y;
      }
    Bitmap small(id, 5, 4);
    ASSERT_EQ(MdBitmapCrop(nullptr, &src.bm, &small.bm, &s), 0u);
    // The last pixel of the 5x4 cut, (4, 3), must be source pixel (2 + 4, 1 + 3) = (6, 4).
    EXPECT_EQ(std::memcmp(small.At(0, 4, 3), src.At(0, 6, 4), src.Bytes()), 0);
  }
}

// Expected bytes of an RGB pixel given as 8-bit red, green, blue in a format.
std::vector<MByte> Encode(MUInt32 id, int r, int g, int b) {
  switch (id) {
    case QVCOLOR_RGB565: {
      const int w = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      return {MByte(w), MByte(w >> 8)};
    }
    case QVCOLOR_BGR565: {
      const int w = ((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3);
      return {MByte(w), MByte(w >> 8)};
    }
    // Blue comes first in memory. For ARGB8888 three bytes are returned, which leaves alpha out of
    // the comparison.
    case QVCOLOR_RGB888:
    case QVCOLOR_ARGB8888:
      return {MByte(b), MByte(g), MByte(r)};
    default:
      return {MByte(r), MByte(g), MByte(b)};
  }
}
// The reverse of Encode. Five- and six-bit fields are shifted up with zero low bits and not
// stretched to 255: a field of 31 gives 248, and the conversion under test is held to the same
// rule.
void Decode(MUInt32 id, const MByte *p, int *r, int *g, int *b) {
  // Reading two bytes is fine for each format used here, since none has fewer than two per pixel.
  const int w = p[0] | p[1] << 8;
  switch (id) {
    case QVCOLOR_RGB565:
      *r = (w >> 11) << 3;
      *g = ((w >> 5) & 63) << 2;
      *b = (w & 31) << 3;
      break;
    case QVCOLOR_BGR565:
      *b = (w >> 11) << 3;
      *g = ((w >> 5) & 63) << 2;
      *r = (w & 31) << 3;
      break;
    case QVCOLOR_RGB888:
    case QVCOLOR_ARGB8888:
      *b = p[0];
      *g = p[1];
      *r = p[2];
      break;
    default:
      *r = p[0];
      *g = p[1];
      *b = p[2];
      break;
  }
}

// Runs each ordered pair of formats, a format to itself included. Going to 5-6-5 must cut off the
// low bits without rounding, as Encode does.
TEST(BitmapEdit, RgbConversionsAtOneToOne) {
  const MUInt32 ids[] = {QVCOLOR_RGB565, QVCOLOR_BGR565, QVCOLOR_RGB888, QVCOLOR_BGR888,
                         QVCOLOR_ARGB8888};
  std::mt19937 rng(13);
  for (MUInt32 s : ids)
    for (MUInt32 d : ids) {
      Bitmap src(s, 7, 5), dst(d, 7, 5);
      src.Randomize(rng);
      ASSERT_EQ(MdBitmapColorConvert(nullptr, &src.bm, &dst.bm), 0u);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
          int r, g, b;
          Decode(s, src.At(0, x, y), &r, &g, &b);
          const std::vector<MByte> want = Encode(d, r, g, b);
          // The length of the expected bytes decides how much of the destination pixel is
          // compared.
          ASSERT_EQ(std::vector<MByte>(dst.At(0, x, y), dst.At(0, x, y) + want.size()), want)
              << std::hex << s << " to " << d;
        }
    }
}

TEST(BitmapEdit, YuvAndGreyToRgbFollowBt601) {
  std::mt19937 rng(17);
  for (MUInt32 s : {QVCOLOR_GRAY8, QVCOLOR_YUV420P}) {
    Bitmap src(s, 8, 6), dst(QVCOLOR_RGB888, 8, 6);
    src.Randomize(rng);
    ASSERT_EQ(MdBitmapColorConvert(nullptr, &src.bm, &dst.bm), 0u);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // Undoes the narrow range: luma 16 becomes 0 and 235 becomes 255, while chroma is centred
        // on 128 with a span of 224. Grey is treated as YUV with zero chroma.
        const double Y = (*src.At(0, x, y) - 16) * 255.0 / 219;
        // The nearest chroma sample is used, shared by a 2x2 block, so the converter may not
        // smooth between samples at 1:1.
        const double U = s == QVCOLOR_GRAY8 ? 0 : (*src.At(1, x / 2, y / 2) - 128) * 255.0 / 224;
        const double V = s == QVCOLOR_GRAY8 ? 0 : (*src.At(2, x / 2, y / 2) - 128) * 255.0 / 224;
        // Random bytes go beyond the legal range: luma 255 alone works out at about 278, so the
        // reference must saturate as the converter does.
        auto clamp = [](double v) { return v < 0 ? 0.0 : v > 255 ? 255.0 : v; };
        const double r = clamp(Y + 1.402 * V), g = clamp(Y - 0.344136 * U - 0.714136 * V),
                     b = clamp(Y + 1.772 * U);
        const MByte *p = dst.At(0, x, y);
        // The margin of 2.5 leaves room for the rounding of a converter that delivers whole bytes.
        // Red is at index 2 because RGB888 starts with blue.
        EXPECT_NEAR(p[2], r, 2.5);
        EXPECT_NEAR(p[1], g, 2.5);
        EXPECT_NEAR(p[0], b, 2.5);
      }
  }
}

// The expected numbers are result codes: 2 for an invalid parameter, 3 for an unsupported size or
// format, 0 for success.
TEST(BitmapEdit, ArgumentRules) {
  Bitmap src(QVCOLOR_RGB888, 8, 6), dst(QVCOLOR_RGB888, 8, 6), other(QVCOLOR_RGB888, 6, 8);
  // A recognisable pattern: finding it again after the refusals shows that a refused call has not
  // written to the start of the destination.
  std::memset(dst.bm.plane[0], 0x5A, dst.bm.pitch[0] * 6);
  const MRECT whole{0, 0, 8, 6};
  // In turn: one column beyond the width of 8, a rectangle of zero width, and a left edge below
  // zero.
  const MRECT past{0, 0, 9, 6}, empty{3, 0, 3, 6}, negative{-1, 0, 4, 4};
  EXPECT_EQ(MdBitmapRotate(nullptr, &src.bm, &dst.bm, 45), 2u);
  EXPECT_EQ(dst.bm.plane[0][0], 0x5A);
  EXPECT_EQ(MdBitmapRotate(nullptr, nullptr, &dst.bm, 90), 2u);
  EXPECT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &past, &whole, 0, 0), 2u);
  EXPECT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &empty, &whole, 0, 0), 2u);
  EXPECT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &negative, &whole, 0, 0), 2u);
  EXPECT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &whole, nullptr, 0, 0), 2u);
  // 8x6 and 6x8 hold the same number of pixels, but a colour conversion compares the sides
  // themselves.
  EXPECT_EQ(MdBitmapColorConvert(nullptr, &src.bm, &other.bm), 3u);
  EXPECT_EQ(MdBitmapCrop(nullptr, &src.bm, &dst.bm, nullptr), 2u);
  // Rectangles reaching past 32 bits are refused, not wrapped.
  const MRECT huge{INT32_MIN, 0, INT32_MAX, 6};
  EXPECT_EQ(MdBitmapCropRotFlipResample(nullptr, &src.bm, &dst.bm, &huge, &whole, 0, 0), 2u);
  // A pitch shorter than a line, a missing plane, a size below one, an unsupported format.
  MBITMAP bad = dst.bm;
  // Eight pixels of three bytes need 24, and this is one less. bad shares its planes with dst and
  // is reset from it before each case, so that one defect is tried at a time.
  bad.pitch[0] = 8 * 3 - 1;
  EXPECT_EQ(MdBitmapResample(nullptr, &src.bm, &bad), 2u);
  bad = dst.bm;
  bad.plane[0] = nullptr;
  EXPECT_EQ(MdBitmapResample(nullptr, &src.bm, &bad), 2u);
  bad = dst.bm;
  bad.height = 0;
  EXPECT_EQ(MdBitmapResample(nullptr, &src.bm, &bad), 3u);
  bad = dst.bm;
  bad.colorId = QVCOLOR_PAL8;
  EXPECT_EQ(MdBitmapResample(nullptr, &src.bm, &bad), 3u);
  EXPECT_EQ(dst.bm.plane[0][0], 0x5A);

  MPPParam p{};
  MImageInfo si{}, di{};
  // Copies of the descriptions alone: MdUtilInitPPPara is tested directly here, and changing a
  // colour id or height in a copy leaves the real bitmaps intact.
  MBITMAP a = src.bm, b = dst.bm;
  a.colorId = QVCOLOR_ARGB8888;
  ASSERT_EQ(MdUtilInitPPPara(&a, &b, nullptr, nullptr, &p, &si, &di), 0u);
  // An ARGB source is described to the post-processor as XRGB, so its alpha is not taken as part
  // of the picture.
  EXPECT_EQ(si.colorId, QVCOLOR_XRGB8888);
  // Equal sizes give mode 1; the 5x4 rectangle against 8x6 below gives mode 2.
  EXPECT_EQ(p.dwResampleMode, 1);
  EXPECT_EQ(p.dwBlockMode, 0x100);
  // The negative rectangle refused above is accepted at this level: its width is simply 4 - (-1) =
  // 5. Refusing it is the job of the checks made before a pass.
  ASSERT_EQ(MdUtilInitPPPara(&b, &b, &negative, nullptr, &p, &si, &di), 0u);
  EXPECT_EQ(p.dwResampleMode, 2);
  EXPECT_EQ(si.width, 5);
  b.height = -6;
  EXPECT_EQ(MdUtilInitPPPara(&a, &b, nullptr, nullptr, &p, &si, &di), 2u);
}

TEST(BitmapEdit, ResultListsAndRectangles) {
  const MRESULT list[] = {2, 4, 3};
  EXPECT_EQ(MdUtilConvertErrorCode(0, list, 3), 0u);
  EXPECT_EQ(MdUtilConvertErrorCode(4, list, 3), 4u);
  // A code that is not in the list turns into 2, which is also the list's first entry; an empty
  // list gives 2 as well.
  EXPECT_EQ(MdUtilConvertErrorCode(0x1006, list, 3), 2u);
  EXPECT_EQ(MdUtilConvertErrorCode(4, list, 0), 2u);
  MRECT r{1, 2, 5, 7};
  // Right and bottom are exclusive, so they may equal the bitmap's width and height.
  EXPECT_TRUE(MdUtilIsRectValid(&r, 5, 7));
  EXPECT_FALSE(MdUtilIsRectValid(&r, 4, 7));
  // In a height of 10, top becomes 10 - 7 = 3 and bottom 10 - 2 = 8. The edges trade places, so
  // top stays above bottom.
  MdUtilFlipUpDownRect(10, &r);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.bottom, 8);
}

// ---- fill ----------------------------------------------------------------------------------

TEST(BitmapFill, ExactBytes) {
  // The mask is smaller than the bitmap, so a single fill covers both masked and unmasked pixels.
  Bitmap rgb(QVCOLOR_RGB888, 4, 3), mask(QVCOLOR_GRAY8, 2, 2);
  std::memset(mask.bm.plane[0], 0, mask.bm.pitch[0] * 16);
  const MRECT all{0, 0, 4, 3};
  ASSERT_EQ(MdBitmapFillColor(nullptr, &rgb.bm, 0x0000FF, &all, &mask.bm, 100), 0u);
  // Outside the mask the colour is written; under mask byte 0 it moves 255 x 100 x 81 / 2^21
  // of the way, a little less than all of it.
  EXPECT_EQ(std::vector<MByte>(rgb.At(0, 3, 2), rgb.At(0, 3, 2) + 3),
            (std::vector<MByte>{0, 0, 255}));
  EXPECT_EQ(std::vector<MByte>(rgb.At(0, 0, 0), rgb.At(0, 0, 0) + 3),
            (std::vector<MByte>{0, 0, 251}));

  Bitmap w(QVCOLOR_RGB565, 3, 2);
  // The rectangle is larger than this 3x2 bitmap and gets clipped. Red 0xF8, green 0xA0 and blue
  // 0x30 pack into the word 0xFD06.
  ASSERT_EQ(MdBitmapFillColor(nullptr, &w.bm, 0x30A0F8, &all, nullptr, 100), 0u);
  const int solid = ((0xF8 & 0xF8) << 8) | ((0xA0 & 0xFC) << 3) | (0x30 >> 3);
  EXPECT_EQ(w.At(0, 2, 1)[0] | w.At(0, 2, 1)[1] << 8, solid);
  // The next fill is a blend, whose result depends on the old pixel, so the bitmap goes back to
  // black first.
  std::memset(w.bm.plane[0], 0, w.bm.pitch[0] * 2);
  ASSERT_EQ(MdBitmapFillColor(nullptr, &w.bm, 0xFFFFFF, &all, nullptr, 50), 0u);
  // 248 x 50 x 81 x 256 / 2^21 = 122 (high field), 252 x ... = 124 (green).
  const int half = ((122 << 8) & 0xF800) | ((124 << 3) & 0x7E0) | (122 >> 3);
  EXPECT_EQ(w.At(0, 0, 0)[0] | w.At(0, 0, 0)[1] << 8, half);

  // Rectangles partly and wholly outside; a one-pixel-wide YUV rectangle changes nothing.
  Bitmap p(QVCOLOR_RGB888, 4, 3);
  // part is clipped to columns 0 to 1 and rows 1 to 2. The three pixels checked are one inside,
  // one just past the right edge and one in the row above.
  const MRECT part{-2, 1, 2, 9}, outside{10, 10, 20, 20};
  ASSERT_EQ(MdBitmapFillColor(nullptr, &p.bm, 0xFFFFFF, &part, nullptr, 100), 0u);
  EXPECT_EQ(*p.At(0, 1, 2), 255);
  EXPECT_EQ(*p.At(0, 2, 2), 0);
  EXPECT_EQ(*p.At(0, 0, 0), 0);
  EXPECT_EQ(MdBitmapFillColor(nullptr, &p.bm, 0xFFFFFF, &outside, nullptr, 100), 0u);
  Bitmap yuv(QVCOLOR_YUV420P, 4, 4);
  // Columns 2 to 3 round to 2 to 2, so the fill succeeds without touching a pixel.
  const MRECT thin{2, 0, 3, 4};
  ASSERT_EQ(MdBitmapFillColor(nullptr, &yuv.bm, 0xFFFFFF, &thin, nullptr, 100), 0u);
  EXPECT_EQ(*yuv.At(0, 2, 1), 0);
  ASSERT_EQ(MdBitmapFillColor(nullptr, &yuv.bm, 0xFFFFFF, &all, nullptr, 100), 0u);
  // 234 is the Y of white. The 4:2:0 fill blends even at opacity 100, so black luma ends at 231.
  EXPECT_EQ(*yuv.At(0, 3, 1), (0 + ((234 * 2073600) >> 21)) & 0xFF);
  EXPECT_EQ(*yuv.At(0, 3, 2), 0);  // the rectangle's bottom 3 rounds down to 2
}

TEST(BitmapFill, Refusals) {
  // grey16 has an 8-bit grey format, but not QVCOLOR_GRAY8, the one accepted for a mask.
  Bitmap rgb(QVCOLOR_RGB888, 4, 3), argb(QVCOLOR_ARGB8888, 4, 3), grey16(QVCOLOR_GRAY8_YCBCR, 2, 2);
  const MRECT all{0, 0, 4, 3};
  struct Case {
    MBITMAP *bm;
    const MBITMAP *mask;
    MInt32 opacity;
    MRESULT want;
  };
  // The last case differs from the others: opacity 0 without a mask is a success with nothing to
  // do, not an error.
  const Case cases[] = {
      {nullptr, nullptr, 100, 2},   {&rgb.bm, nullptr, 101, 2},  {&rgb.bm, nullptr, -1, 2},
      {&rgb.bm, &grey16.bm, 50, 2}, {&argb.bm, nullptr, 100, 3}, {&rgb.bm, nullptr, 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MdBitmapFillColor(nullptr, c.bm, 0xFF, &all, c.mask, c.opacity), c.want);
  EXPECT_EQ(MdBitmapFillColor(nullptr, &rgb.bm, 0xFF, nullptr, nullptr, 100), 2u);
  EXPECT_EQ(*rgb.At(0, 0, 0), 0);
}

// ---- dithering and the wrapper ---------------------------------------------------------------

TEST(BitmapEdit, DitheredPathFreesItsBitmapOnEveryPath) {
  Bitmap src(QVCOLOR_RGB888, 16, 8), dst(QVCOLOR_RGB565, 16, 8);
  std::mt19937 rng(2);
  src.Randomize(rng);
  for (int n = 1;; ++n) {
    QvTestFailAllocation(n);
    // An RGB source with dithering to 5-6-5 takes the two-pass route, so the temporary bitmap is
    // among the allocations that are made to fail.
    const MRESULT r = MdBitmapResampleEx(nullptr, &src.bm, &dst.bm, 1);
    // The count is read before the hook is set again, and the hook is switched off before the
    // checks. Once n exceeds the count no allocation was refused, so the call must succeed and the
    // loop ends.
    const MInt32 count = QvTestAllocationCount();
    QvTestFailAllocation(0);
    if (n > count) {
      EXPECT_EQ(r, 0u);
      break;
    }
    // Whichever allocation fails, the caller must see code 4 and not a more general one.
    EXPECT_EQ(r, 4u) << "allocation " << n;
  }
  // Into a rectangle of the destination: the rest keeps its pixels.
  std::memset(dst.bm.plane[0], 0x77, dst.bm.pitch[0] * 8);
  // The 16x8 source shrinks into an 8x4 rectangle. The pixels checked lie in the corner, at the
  // exclusive right edge 12 and below the bottom edge 6.
  const MRECT s{0, 0, 16, 8}, d{4, 2, 12, 6};
  ASSERT_EQ(MdBitmapCropRotFlipResampleEx(nullptr, &src.bm, &dst.bm, &s, &d, 0, 0, 1), 0u);
  EXPECT_EQ(*dst.At(0, 0, 0), 0x77);
  EXPECT_EQ(*dst.At(0, 12, 5), 0x77);
  EXPECT_EQ(*dst.At(0, 5, 7), 0x77);
}

TEST(PPWrapper, MatrixFromGlobalDataAndCleanUp) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  MByte y = 0, u = 0, v = 0;
  ASSERT_EQ(MdUtilRGB2YUV(cm, 255, 255, 255, &y, &u, &v), 0u);
  // No matrix has been stored in this manager yet, so the two formats show their own ranges: white
  // is 234 in one and 255 in the other, with neutral chroma at 128.
  EXPECT_EQ(y, 234);
  ASSERT_EQ(MdUtilRGB2YUV_YCbCr(cm, 255, 255, 255, &y, &u, &v), 0u);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(u, 128);

  // With the switch on, CreateEx_Plus gives YUV descriptions the stored matrix bits.
  const MUInt32 on = 1, bits = QVCOLOR_MATRIX_YCBCR601;
  ASSERT_EQ(QVCM_SetGlobalData(cm, MCODEC_GLOBAL_YUV_MATRIX_ON, &on, 4), 0u);
  ASSERT_EQ(QVCM_SetGlobalData(cm, MCODEC_GLOBAL_YUV_MATRIX, &bits, 4), 0u);
  // The same conversion runs without and with the manager. The format id stays YUV420P both times,
  // so the change of white from 234 to 255 can come only from the stored matrix.
  for (MHandle mgr : {static_cast<MHandle>(nullptr), cm}) {
    MImageInfo d{QVCOLOR_YUV420P, 2, 2, nullptr}, s{QVCOLOR_RGB888, 2, 2, nullptr};
    MPPParam p{};
    p.dwBlockMode = 0x100;
    // A nonzero value on entry, to show that the call resets this field in the caller's own
    // parameters.
    p.dwCPUMode = 7;
    MdPPWrapper *w = nullptr;
    MPPHandle pp = nullptr;
    ASSERT_EQ(MdPPWrapperCreateEx_Plus(mgr, &w, &d, &s, &p, &pp), 0u);
    EXPECT_EQ(p.dwCPUMode, 0);
    MPPHandle *address = nullptr;
    ASSERT_EQ(MdPPWrapperGetPPAddress(w, &address), 0u);
    EXPECT_EQ(*address, pp);
    // A 2x2 image: two lines of six RGB bytes, four luma bytes and one sample for each chroma
    // plane.
    MByte in[12], Y[4], U[2], V[2];
    std::memset(in, 255, sizeof(in));
    MByte *dp[3] = {Y, U, V}, *sp[3] = {in, nullptr, nullptr};
    const MInt32 dpitch[3] = {2, 1, 1}, spitch[3] = {6, 0, 0};
    ASSERT_EQ(MPProcess(pp, dp, nullptr, dpitch, sp, spitch), 0u);
    EXPECT_EQ(Y[0], mgr == nullptr ? 234 : 255);
    EXPECT_EQ(MdPPWrapperDestroy(w), 0u);
  }
  // Cleaning up a wrapper that was not created must succeed, because callers destroy
  // unconditionally after a failed creation.
  EXPECT_EQ(MdPPWrapperDestroy(nullptr), 0u);
  EXPECT_EQ(MdPPWrapperGetPPAddress(nullptr, nullptr), 2u);

  // Every allocation failing in turn leaves no wrapper and no leak.
  for (int n = 1;; ++n) {
    MImageInfo d{QVCOLOR_RGB565, 4, 4, nullptr}, s{QVCOLOR_RGB888, 4, 4, nullptr};
    MPPParam p{};
    MdPPWrapper *w = nullptr;
    QvTestFailAllocation(n);
    // The last argument is null: a caller that does not need the post-processor handle may leave
    // it out.
    const MRESULT r = MdPPWrapperCreateEx_Plus(cm, &w, &d, &s, &p, nullptr);
    const MInt32 count = QvTestAllocationCount();
    QvTestFailAllocation(0);
    // Serves both outcomes: it frees the wrapper of the successful round and gets null after a
    // failed one.
    MdPPWrapperDestroy(w);
    if (n > count) {
      EXPECT_EQ(r, 0u);
      break;
    }
    // Any failure code is accepted here, unlike in the dithering test; what matters is that the
    // wrapper pointer stays null.
    EXPECT_NE(r, 0u);
    EXPECT_EQ(w, nullptr);
  }
  // The manager goes last, after the wrappers created with it have been destroyed.
  QVCM_Destroy(cm);
}

}  // namespace
