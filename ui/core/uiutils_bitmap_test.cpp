/*
 * Checks the bitmap helpers: creating, copying, clipping, merging, filling, converting, zooming
 * and rotating pixels. Inputs sit in Image buffers that start as zeros or get seeded random bytes,
 * so a run repeats exactly and a stray write shows up. Expected pixels are worked out by plain
 * loops in the tests, while the post-processed conversions are compared with the output of Direct,
 * which runs the same job by hand. Bitmaps that a helper allocates go into Owned for release.
 * Result codes differ between helpers: for many 0 is success, but the colour swaps and the OpenGL
 * conversion return 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"
#include "ui/core/uiutils.h"

namespace {

// A bitmap over a test-owned buffer with chosen pitches (planes may share the buffer).
struct Image {
  // Holds the pixels of all planes; resize zero-fills it, which is why tests can expect 0 wherever
  // a helper must not write.
  std::vector<MByte> buf;
  MBITMAP bmp{};
  // Planes lie one after another: h rows of plane 0, then rows12 rows each for planes 1 and 2. A
  // 5x3 I420 image with pitches 8 and 4 and 2 chroma rows takes 8*3 + 2*4*2 = 40 bytes, with
  // planes at offsets 0, 24 and 32. With pitch12 of 0 the chroma pointers stay null.
  Image(MUInt32 id, MInt32 w, MInt32 h, MInt32 pitch0, MInt32 pitch12 = 0, MInt32 rows12 = 0) {
    buf.resize((size_t)pitch0 * h + 2 * (size_t)pitch12 * rows12);
    bmp.colorId = id;
    bmp.width = w;
    bmp.height = h;
    bmp.pitch[0] = pitch0;
    bmp.plane[0] = buf.data();
    if (pitch12) {
      bmp.pitch[1] = bmp.pitch[2] = pitch12;
      bmp.plane[1] = buf.data() + (size_t)pitch0 * h;
      bmp.plane[2] = bmp.plane[1] + (size_t)pitch12 * rows12;
    }
  }
  void Random(unsigned seed) {
    std::mt19937 rng(seed);
    for (MByte &b : buf) b = (MByte)rng();
  }
  // Gives the address of pixel (x, y) without a range check. With bpp 1, x counts bytes rather
  // than pixels, which the row comparisons and padding checks rely on.
  const MByte *At(int p, MInt32 x, MInt32 y, MInt32 bpp) const {
    return bmp.plane[p] + (size_t)y * bmp.pitch[p] + (size_t)x * bpp;
  }
};

// Frees its bitmap when the scope ends, including when a failed ASSERT returns early from the
// test. Keep one owner per bitmap, since each destructor frees its pointer.
struct Owned {
  MBITMAP *b;
  explicit Owned(MBITMAP *p = nullptr) : b(p) {}
  ~Owned() { UTIL_MBitmapFree(b); }
};

// Rows are padded to a multiple of 4 bytes: 3 RGB888 pixels need 9 bytes and get a pitch of 12,
// and 3 RGB565 pixels need 6 and get 8. The pixel area, padding included, starts as 0xFF.
TEST(UtilBitmapTest, CreateMakesWhiteBitmapsWithPaddedRows) {
  struct {
    MUInt32 id;
    MInt32 w, h, pitch;
  } cases[] = {{QVCOLOR_RGB888, 3, 2, 12},   {QVCOLOR_BGR888, 5, 1, 16},
               {QVCOLOR_ARGB8888, 3, 2, 12}, {QVCOLOR_ABGR8888, 1, 1, 4},
               {QVCOLOR_XRGB8888, 2, 2, 8},  {QVCOLOR_XBGR8888, 2, 2, 8},
               {QVCOLOR_RGB565, 3, 2, 8},    {QVCOLOR_BGR565, 2, 2, 4},
               {QVCOLOR_GRAY8, 3, 2, 4},     {QVCOLOR_TEXTURE_PAYLOAD, 64, 64, 2048}};
  for (const auto &c : cases) {
    Owned o(UTIL_MBitmapCreate(c.w, c.h, c.id));
    ASSERT_NE(o.b, nullptr) << std::hex << c.id;
    EXPECT_EQ(o.b->colorId, c.id);
    EXPECT_EQ(o.b->width, c.w);
    EXPECT_EQ(o.b->height, c.h);
    EXPECT_EQ(o.b->pitch[0], c.pitch);
    // A payload keeps its whole byte count in pitch[0], so the height must not be multiplied in:
    // 64x64 is 2048 bytes, not 2048 * 64.
    const size_t size = c.id == QVCOLOR_TEXTURE_PAYLOAD ? (size_t)c.pitch : (size_t)c.pitch * c.h;
    EXPECT_EQ(UTIL_MBitmapSize(o.b), size);
    for (size_t i = 0; i < size; i++) ASSERT_EQ(o.b->plane[0][i], 0xFF);
    EXPECT_EQ(o.b->plane[1], nullptr);
    EXPECT_FALSE(UTIL_IsMBitmapEmpty(o.b));
  }
  // Formats it does not make, sizes of 0 or less, and sizes past 31 bits give null.
  EXPECT_EQ(UTIL_MBitmapCreate(4, 4, QVCOLOR_YUV420P), nullptr);
  EXPECT_EQ(UTIL_MBitmapCreate(0, 4, QVCOLOR_RGB888), nullptr);
  EXPECT_EQ(UTIL_MBitmapCreate(4, -1, QVCOLOR_RGB888), nullptr);
  EXPECT_EQ(UTIL_MBitmapCreate(1, 1, QVCOLOR_TEXTURE_PAYLOAD), nullptr);
  // Here the row alone overflows: 0x40000000 * 4 is 2^32, which would wrap to 0 in 32 bits. In the
  // next call a row of 65536 bytes is fine, but 65536 rows of it reach 2^32 again.
  EXPECT_EQ(UTIL_MBitmapCreate(0x40000000, 4, QVCOLOR_ARGB8888), nullptr);
  EXPECT_EQ(UTIL_MBitmapCreate(65536, 65536, QVCOLOR_GRAY8), nullptr);
  // Injects a failure at two different points, and creation must give null for both. The hook is
  // set to 0 afterwards so that the failure does not leak into later tests.
  for (MInt32 n = 1; n <= 2; n++) {
    QvTestFailAllocation(n);
    EXPECT_EQ(UTIL_MBitmapCreate(8, 8, QVCOLOR_GRAY8), nullptr);
  }
  QvTestFailAllocation(0);
  UTIL_MBitmapFree(nullptr);
  EXPECT_TRUE(UTIL_IsMBitmapEmpty(nullptr));
  MBITMAP e{};
  EXPECT_TRUE(UTIL_IsMBitmapEmpty(&e));
  EXPECT_EQ(UTIL_MBitmapSize(nullptr), 0u);
}

// A result of 0 means the format has no per-pixel byte count here, as for planar YUV, the texture
// payload, ARGB8888_EX and an id of 0. Formats of 12 to 16 bits count as 2 bytes, and RGB666 as 3.
TEST(UtilBitmapTest, PixelBytes) {
  struct {
    MUInt32 id;
    MInt32 bytes;
  } cases[] = {{QVCOLOR_GRAY8, 1},    {QVCOLOR_RGB444, 2},       {QVCOLOR_BGR555, 2},
               {QVCOLOR_RGB565, 2},   {QVCOLOR_C2_RGB555_16, 2}, {QVCOLOR_GRAY16, 2},
               {QVCOLOR_RGB666, 3},   {QVCOLOR_BGR888, 3},       {QVCOLOR_C2_RGB555_24, 3},
               {QVCOLOR_XRGB8888, 4}, {QVCOLOR_ABGR8888, 4},     {QVCOLOR_TEXTURE_PAYLOAD, 0},
               {QVCOLOR_YUV420P, 0},  {QVCOLOR_ARGB8888_EX, 0},  {0, 0}};
  for (const auto &c : cases) EXPECT_EQ(UTIL_GetPixelBytesEX(c.id), c.bytes) << std::hex << c.id;
}

TEST(UtilBitmapTest, CopyRowsWithEachPitch) {
  struct {
    MUInt32 id;
    MInt32 bpp;
  } formats[] = {
      {QVCOLOR_ARGB8888, 4}, {QVCOLOR_RGB888, 3}, {QVCOLOR_RGB565, 2}, {QVCOLOR_GRAY8, 1}};
  for (const auto &f : formats) {
    // Source and target pitches differ on purpose (27 and 21 bytes for ARGB8888), so copying the
    // buffer as one block would misplace rows from the second one on.
    Image src(f.id, 5, 3, 5 * f.bpp + 7), dst(f.id, 5, 3, 5 * f.bpp + 1);
    src.Random(1);
    std::vector<MByte> before = dst.buf;
    ASSERT_EQ(UTIL_MBitmapCopy(&src.bmp, &dst.bmp), 0u);
    for (MInt32 y = 0; y < 3; y++) {
      EXPECT_EQ(0, memcmp(dst.At(0, 0, y, 1), src.At(0, 0, y, 1), 5 * (size_t)f.bpp));
      EXPECT_EQ(dst.At(0, 0, y, 1)[5 * f.bpp], 0);  // padding untouched
    }
  }
  // Planar I420 with odd sizes: every luma row and all (h + 1) / 2 chroma rows.
  Image s(QVCOLOR_YUV420P, 5, 3, 8, 4, 2), d(QVCOLOR_YUV420P, 5, 3, 5, 3, 2);
  s.Random(2);
  ASSERT_EQ(UTIL_MBitmapCopy(&s.bmp, &d.bmp), 0u);
  for (MInt32 y = 0; y < 3; y++) EXPECT_EQ(0, memcmp(d.At(0, 0, y, 1), s.At(0, 0, y, 1), 5));
  // Width 5 and height 3 round up to chroma planes of 3 bytes by 2 rows. The target's chroma pitch
  // is exactly 3, so copying the source's full pitch of 4 would spill into the next row.
  for (int p = 1; p < 3; p++)
    for (MInt32 y = 0; y < 2; y++) EXPECT_EQ(0, memcmp(d.At(p, 0, y, 1), s.At(p, 0, y, 1), 3));

  // The payload copies its byte count and gives the target that count.
  Image ps(QVCOLOR_TEXTURE_PAYLOAD, 8, 8, 32), pd(QVCOLOR_TEXTURE_PAYLOAD, 8, 8, 32);
  ps.Random(3);
  // Only 20 bytes of the larger buffer count as payload now, so byte 20 of the target must stay 0.
  ps.bmp.pitch[0] = 20;
  ASSERT_EQ(UTIL_MBitmapCopy(&ps.bmp, &pd.bmp), 0u);
  EXPECT_EQ(pd.bmp.pitch[0], 20);
  EXPECT_EQ(0, memcmp(pd.buf.data(), ps.buf.data(), 20));
  EXPECT_EQ(pd.buf[20], 0);
  // More payload than the target holds, a pitch shorter than a row, different bitmaps, unknown
  // formats.
  pd.bmp.pitch[0] = 10;
  EXPECT_EQ(UTIL_MBitmapCopy(&ps.bmp, &pd.bmp), 2u);
  Image a(QVCOLOR_RGB888, 4, 2, 12), b(QVCOLOR_RGB888, 4, 2, 12);
  // One byte short of the 4 * 3 = 12 a row needs. Each step below restores the previous field
  // before breaking another, so that a refusal comes from a single cause.
  a.bmp.pitch[0] = 11;
  EXPECT_EQ(UTIL_MBitmapCopy(&a.bmp, &b.bmp), 2u);
  a.bmp.pitch[0] = 12;
  b.bmp.pitch[0] = 11;
  EXPECT_EQ(UTIL_MBitmapCopy(&a.bmp, &b.bmp), 2u);
  b.bmp.pitch[0] = 12;
  b.bmp.width = 3;
  EXPECT_EQ(UTIL_MBitmapCopy(&a.bmp, &b.bmp), 2u);
  b.bmp.width = 4;
  b.bmp.colorId = QVCOLOR_BGR888;
  EXPECT_EQ(UTIL_MBitmapCopy(&a.bmp, &b.bmp), 2u);
  // Both ids are changed together to get past the check for equal formats; an unsupported format
  // then gives 3, where mismatched arguments gave 2.
  a.bmp.colorId = b.bmp.colorId = QVCOLOR_YUV422P;
  EXPECT_EQ(UTIL_MBitmapCopy(&a.bmp, &b.bmp), 3u);
  EXPECT_EQ(UTIL_MBitmapCopy(nullptr, &b.bmp), 2u);
  d.bmp.pitch[1] = 2;  // a chroma row of 3 bytes does not fit
  EXPECT_EQ(UTIL_MBitmapCopy(&s.bmp, &d.bmp), 2u);
}

// The view points into the source's pixels and keeps its pitch, so no pixels are copied. The
// rectangle is cut to the source first: {-5, -5, 2, 9} on 4x3 becomes 2x3 at (0, 0). If nothing
// remains, as when left equals the width, the result is 2.
TEST(UtilBitmapTest, ClipMakesAWindow) {
  Image src(QVCOLOR_RGB888, 4, 3, 16, 8, 2);
  struct {
    MRECT r;
    MRESULT res;
    MInt32 x, y, w, h;
  } cases[] = {
      {{1, 1, 3, 2}, 0, 1, 1, 2, 1},   {{-5, -5, 2, 9}, 0, 0, 0, 2, 3},
      {{3, 2, 99, 99}, 0, 3, 2, 1, 1}, {{0, 0, 4, 3}, 0, 0, 0, 4, 3},
      {{2, 1, 2, 3}, 2, 0, 0, 0, 0},   {{1, 2, 3, 2}, 2, 0, 0, 0, 0},
      {{4, 0, 8, 3}, 2, 0, 0, 0, 0},   {{-3, 0, 0, 3}, 2, 0, 0, 0, 0},
      {{0, 3, 4, 6}, 2, 0, 0, 0, 0},   {{0, -2, 4, 0}, 2, 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    MBITMAP view{};
    ASSERT_EQ(UTIL_MBitmapClip(&src.bmp, &view, &c.r), c.res);
    if (c.res) continue;
    EXPECT_EQ(view.plane[0], src.At(0, c.x, c.y, 3));
    // Plane 1 uses its own pitch but the same unhalved x, y and 3 bytes per pixel: for (1, 1) it
    // moves by 3 + 8 = 11 bytes, while plane 0 moves by 3 + 16 = 19.
    EXPECT_EQ(view.plane[1], src.bmp.plane[1] + c.x * 3 + c.y * 8);  // moved like plane 0
    EXPECT_EQ(view.width, c.w);
    EXPECT_EQ(view.height, c.h);
    EXPECT_EQ(view.pitch[0], 16);
  }
}

// The helper rewrites the caller's rectangle with the clipped one, and having nothing to copy is
// still success. For {-9, 0, 8, 6} the 6 source columns end at -9 + 6 = -3, so right becomes -3,
// left of left, and no pixel is written.
TEST(UtilBitmapTest, MergeClipsToTargetAndSource) {
  struct {
    MRECT r, clipped;
  } cases[] = {
      {{-2, -3, 10, 10}, {0, 0, 4, 3}},  // starts at source column 2, row 3
      {{5, 4, 50, 50}, {5, 4, 8, 6}},    // cut by the target
      {{1, 1, 3, 2}, {1, 1, 3, 2}},
      {{3, 3, 3, 9}, {3, 3, 3, 6}},    // empty width: nothing copied
      {{-9, 0, 8, 6}, {0, 0, -3, 6}},  // the source is used up
  };
  for (const auto &c : cases) {
    // The formats differ but both take 2 bytes per pixel, which is enough for a merge: the bytes
    // are copied raw, with no swap of red and blue.
    Image t(QVCOLOR_RGB565, 8, 6, 18), s(QVCOLOR_BGR565, 6, 6, 14);
    s.Random(4);
    std::vector<MByte> model = t.buf;
    // A negative left or top skips that many source columns or rows. For {-2, -3, 10, 10} copying
    // starts at source (2, 3), leaving 4 columns and 3 rows of the 6x6 source.
    const MInt32 sx = c.r.left < 0 ? -c.r.left : 0, sy = c.r.top < 0 ? -c.r.top : 0;
    for (MInt32 y = c.clipped.top; y < c.clipped.bottom; y++)
      for (MInt32 x = c.clipped.left; x < c.clipped.right; x++)
        memcpy(&model[(size_t)y * 18 + 2 * x],
               s.At(0, sx + x - c.clipped.left, sy + y - c.clipped.top, 2), 2);
    MRECT r = c.r;
    ASSERT_EQ(UTIL_MBitmapMerge(&t.bmp, &s.bmp, &r), 0u);
    EXPECT_EQ(r.left, c.clipped.left);
    EXPECT_EQ(r.top, c.clipped.top);
    EXPECT_EQ(r.right, c.clipped.right);
    EXPECT_EQ(r.bottom, c.clipped.bottom);
    // Compares the whole buffer, so the 2 padding bytes of each 18-byte row are covered too.
    EXPECT_EQ(t.buf, model);
  }
  Image t(QVCOLOR_RGB888, 4, 4, 12), s(QVCOLOR_ARGB8888, 4, 4, 16);
  MRECT r = {0, 0, 4, 4};
  EXPECT_EQ(UTIL_MBitmapMerge(&t.bmp, &s.bmp, &r), 2u);  // 3 and 4 bytes per pixel
  EXPECT_EQ(UTIL_MBitmapMerge(&t.bmp, nullptr, &r), 2u);
  t.bmp.plane[0] = nullptr;
  // Makes the formats match, so that the null target plane set just above is what causes the
  // refusal.
  s.bmp.colorId = QVCOLOR_RGB888;
  EXPECT_EQ(UTIL_MBitmapMerge(&t.bmp, &s.bmp, &r), 2u);
}

// Places the source by a point instead of a rectangle. Unlike the plain merge, which returns 0
// when nothing is left to copy, this one returns 2 when the bitmaps do not overlap.
TEST(UtilBitmapTest, MergeExCopiesWhatOverlaps) {
  struct {
    MPOINT at;
    MRESULT res;
  } cases[] = {{{0, 0}, 0}, {{-2, 1}, 0}, {{3, -4}, 0}, {{5, 0}, 2}, {{0, -6}, 2}, {{-9, 0}, 2}};
  for (const auto &c : cases) {
    Image t(QVCOLOR_GRAY8, 5, 5, 8), s(QVCOLOR_GRAY8, 6, 6, 6);
    s.Random(5);
    std::vector<MByte> model = t.buf;
    for (MInt32 y = 0; y < 5; y++)
      for (MInt32 x = 0; x < 5; x++) {
        // Maps a target pixel back into the source: with the point at (-2, 1), target (0, 1) takes
        // source (2, 0).
        const MInt32 sx = x - c.at.x, sy = y - c.at.y;
        if (sx >= 0 && sx < 6 && sy >= 0 && sy < 6) model[(size_t)y * 8 + x] = *s.At(0, sx, sy, 1);
      }
    ASSERT_EQ(UTIL_MBitmapMergeEX(nullptr, &t.bmp, &s.bmp, &c.at, nullptr, nullptr, 100), c.res);
    if (c.res == 0) {
      EXPECT_EQ(t.buf, model);
    }
  }
  Image t(QVCOLOR_GRAY8, 5, 5, 8), s(QVCOLOR_GRAY8, 2, 2, 2);
  EXPECT_EQ(UTIL_MBitmapMergeEX(nullptr, &t.bmp, &s.bmp, nullptr, nullptr, nullptr, 100), 0u);
  // A mask or an opacity below 100 blends instead (uiutils_imaging_test.cpp); a mask must be grey.
  Image rgb(QVCOLOR_RGB888, 2, 2, 6);
  EXPECT_EQ(UTIL_MBitmapMergeEX(nullptr, &t.bmp, &s.bmp, nullptr, &rgb.bmp, nullptr, 100), 3u);
  EXPECT_EQ(UTIL_MBitmapMergeEX(nullptr, &t.bmp, &s.bmp, nullptr, &s.bmp, nullptr, 100), 0u);
  EXPECT_EQ(UTIL_MBitmapMergeEX(nullptr, nullptr, &s.bmp, nullptr, nullptr, nullptr, 100), 2u);
}

// The rectangle positions and cuts the source but does not scale it: target pixels past the
// source's 4 columns or 3 rows stay as they were.
TEST(UtilBitmapTest, DrawBitmapStaysInsideBothBitmaps) {
  struct {
    MRECT r;
    MBool up;
  } cases[] = {{{0, 0, 4, 3}, 0},
               {{1, 1, 3, 3}, 1},
               {{-2, -1, 9, 9}, 0},
               {{-2, -1, 9, 9}, 1},
               {{3, 2, 30, 3}, 1}};
  for (const auto &c : cases) {
    Image t(QVCOLOR_RGB888, 5, 4, 16), s(QVCOLOR_RGB888, 4, 3, 12);
    s.Random(6);
    std::vector<MByte> model = t.buf;
    for (MInt32 y = std::max(c.r.top, 0); y < std::min(c.r.bottom, 4); y++) {
      // Counted from the unclipped top, so rows cut off above the target still use up source rows:
      // with top -1, target row 0 is k = 1.
      const MInt32 k = y - c.r.top;
      if (k >= 3) continue;
      // The flip uses the source height, not the rectangle's. For {1, 1, 3, 3} with up set, target
      // row 1 takes source row 2 and target row 2 takes source row 1.
      const MInt32 sr = c.up ? 3 - 1 - k : k;
      for (MInt32 x = std::max(c.r.left, 0); x < std::min(c.r.right, 5); x++) {
        const MInt32 sc = x - c.r.left;
        if (sc >= 4) continue;
        memcpy(&model[(size_t)y * 16 + 3 * x], s.At(0, sc, sr, 3), 3);
      }
    }
    ASSERT_EQ(UTIL_DrawMBitmap(&t.bmp, &s.bmp, &c.r, c.up), 0u);
    EXPECT_EQ(t.buf, model);
  }
  Image t(QVCOLOR_RGB888, 5, 4, 16);
  MBITMAP empty{};
  const MRECT r = {0, 0, 1, 1};
  EXPECT_EQ(UTIL_DrawMBitmap(&t.bmp, &empty, &r, 0), 1u);
  EXPECT_EQ(UTIL_DrawMBitmap(nullptr, &t.bmp, &r, 0), 1u);
}

TEST(UtilBitmapTest, Fills) {
  const MRECT part = {1, 1, 3, 9};  // clipped to the bitmap's rows
  for (MUInt32 id : {QVCOLOR_ARGB8888, QVCOLOR_ABGR8888_EX}) {
    Image b(id, 4, 3, 16);
    ASSERT_EQ(UTIL_MBitmapFillColor32(&b.bmp, &part, 0x00112233u, 0x80), 0u);
    for (MInt32 y = 0; y < 3; y++)
      for (MInt32 x = 0; x < 4; x++) {
        const MByte *p = b.At(0, x, y, 4);
        const bool in = x >= 1 && x < 3 && y >= 1;
        // The colour is given as 0x00RRGGBB and the alpha separately. ARGB8888 stores bytes 11 22
        // 33 80 and ABGR8888_EX stores 33 22 11 80, so alpha is the last byte in both.
        const MByte want[4] = {id == QVCOLOR_ARGB8888 ? (MByte)0x11 : (MByte)0x33, 0x22,
                               id == QVCOLOR_ARGB8888 ? (MByte)0x33 : (MByte)0x11, 0x80};
        for (int k = 0; k < 4; k++) ASSERT_EQ(p[k], in ? want[k] : 0) << x << "," << y;
      }
  }
  Image rgb(QVCOLOR_RGB888, 4, 3, 12);
  EXPECT_EQ(UTIL_MBitmapFillColor32(&rgb.bmp, &part, 0, 0), 3u);
  Image argb(QVCOLOR_ARGB8888, 4, 3, 16);
  // Starts at column 4, just past the last column of a 4-pixel row, so nothing is left after
  // clipping and the fill reports 2.
  const MRECT outside = {4, 0, 8, 3};
  EXPECT_EQ(UTIL_MBitmapFillColor32(&argb.bmp, &outside, 0, 0), 2u);

  struct {
    MUInt32 id;
    MInt32 bpp;
    MRESULT res;
  } cases[] = {{QVCOLOR_RGB888, 3, 0}, {QVCOLOR_BGR888, 3, 0}, {QVCOLOR_RGB565, 2, 0},
               {QVCOLOR_BGR565, 2, 0}, {QVCOLOR_GRAY8, 1, 0},  {QVCOLOR_ARGB8888, 4, 2}};
  for (const auto &c : cases) {
    Image b(c.id, 4, 3, 4 * c.bpp + 2);
    ASSERT_EQ(UTIL_MBitmapFillWhiteColor(&b.bmp, &part), c.res);
    // Walks bytes rather than pixels to include the 2 padding bytes of each row. With 3 bytes per
    // pixel, the filled columns 1 and 2 are bytes 3 to 8.
    for (MInt32 y = 0; y < 3; y++)
      for (MInt32 x = 0; x < 4 * c.bpp + 2; x++) {
        const bool in = c.res == 0 && x >= c.bpp && x < 3 * c.bpp && y >= 1;
        ASSERT_EQ(b.buf[(size_t)y * b.bmp.pitch[0] + x], in ? 0xFF : 0);
      }
    if (c.res == 0) {
      // Blackening the same rectangle must undo the white fill exactly, leaving the whole buffer
      // at 0.
      ASSERT_EQ(UTIL_MBitmapFillBlackColor(&b.bmp, &part), 0u);
      for (MByte v : b.buf) ASSERT_EQ(v, 0);
    }
  }
  EXPECT_EQ(UTIL_MBitmapFillWhiteColor(nullptr, &part), 2u);
}

TEST(UtilBitmapTest, ColourOrderConversions) {
  // The target is labelled GRAY8 but its pitch has room for 3 bytes per pixel. The conversion does
  // not need a matching id there; it writes the new one itself.
  Image src(QVCOLOR_RGB888, 37, 3, 37 * 3 + 5), dst(QVCOLOR_GRAY8, 37, 3, 37 * 3);
  src.Random(7);
  Image orig = src;
  ASSERT_EQ(UTIL_RGB2BGR2(&dst.bmp, &src.bmp), 1);
  EXPECT_EQ(dst.bmp.colorId, QVCOLOR_BGR888);
  for (MInt32 y = 0; y < 3; y++)
    for (MInt32 x = 0; x < 37; x++) {
      const MByte *s = src.At(0, x, y, 3), *d = dst.At(0, x, y, 3);
      ASSERT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0]) << x;
    }
  // Swaps in place, so from here on src holds BGR data, the same pixels the two-bitmap version has
  // already put in dst.
  ASSERT_EQ(UTIL_RGB2BGR(&src.bmp), 1);
  EXPECT_EQ(src.bmp.colorId, QVCOLOR_BGR888);
  for (MInt32 y = 0; y < 3; y++) {
    EXPECT_EQ(0, memcmp(src.At(0, 0, y, 3), dst.At(0, 0, y, 3), 37 * 3));
    EXPECT_EQ(0, memcmp(src.At(0, 37, y, 3), orig.At(0, 37, y, 3), 5));  // padding kept
  }
  dst.bmp.colorId = QVCOLOR_RGB888;
  ASSERT_EQ(UTIL_RGB2BGR2(&dst.bmp, &src.bmp), 1);  // and back
  EXPECT_EQ(dst.bmp.colorId, QVCOLOR_RGB888);
  dst.bmp.width = 36;
  EXPECT_EQ(UTIL_RGB2BGR2(&dst.bmp, &src.bmp), 0);
  Image a32(QVCOLOR_ARGB8888, 4, 4, 16);
  EXPECT_EQ(UTIL_RGB2BGR(&a32.bmp), 0);
  EXPECT_EQ(UTIL_RGB2BGR2(&dst.bmp, &a32.bmp), 0);

  Image g(QVCOLOR_GRAY8, 3, 2, 4), g2(QVCOLOR_GRAY8, 3, 2, 3);
  g.Random(8);
  const std::vector<MByte> gv = g.buf;
  // Must run before the in-place call below, which overwrites g; afterwards both bitmaps should
  // hold the same inverted values.
  ASSERT_EQ(UTIL_ReverseGray2(&g2.bmp, &g.bmp), 1);
  ASSERT_EQ(UTIL_ReverseGray(&g.bmp), 1);
  for (MInt32 y = 0; y < 2; y++)
    for (MInt32 x = 0; x < 3; x++) {
      EXPECT_EQ(*g.At(0, x, y, 1), 255 - gv[(size_t)y * 4 + x]);
      EXPECT_EQ(*g2.At(0, x, y, 1), *g.At(0, x, y, 1));
    }
  EXPECT_EQ(g.buf[3], gv[3]);
  EXPECT_EQ(UTIL_ReverseGray(&src.bmp), 0);

  // Grey mask into alpha, and 24 + 8 into 32.
  Image m(QVCOLOR_GRAY8, 3, 2, 4), c32(QVCOLOR_ARGB8888, 3, 2, 12);
  m.Random(9);
  c32.Random(10);
  const std::vector<MByte> mv = m.buf, cv = c32.buf;
  // Changes both bitmaps: the mask is inverted in place and the inverted value becomes the alpha
  // byte. A mask value of 200 turns into 55 in m and in c32.
  ASSERT_EQ(UITL_MBitmapMergeGray8Into32(&m.bmp, &c32.bmp), 0u);
  for (MInt32 y = 0; y < 2; y++)
    for (MInt32 x = 0; x < 3; x++) {
      const MByte inv = (MByte)(255 - mv[(size_t)y * 4 + x]);
      EXPECT_EQ(*m.At(0, x, y, 1), inv);
      EXPECT_EQ(c32.At(0, x, y, 4)[3], inv);
      EXPECT_EQ(c32.At(0, x, y, 4)[0], cv[(size_t)y * 12 + 4 * x]);
    }
  Image wrong(QVCOLOR_GRAY8, 2, 2, 4);
  EXPECT_EQ(UITL_MBitmapMergeGray8Into32(&wrong.bmp, &c32.bmp), 2u);

  Image rgb(QVCOLOR_RGB888, 3, 2, 12);
  rgb.Random(11);
  MBITMAP *out = nullptr;
  ASSERT_EQ(UTIL_MBitmapFrom24And8To32(&rgb.bmp, &m.bmp, &out), 0u);
  Owned o(out);
  EXPECT_EQ(out->colorId, QVCOLOR_ARGB8888);
  for (MInt32 y = 0; y < 2; y++)
    for (MInt32 x = 0; x < 3; x++) {
      const MByte *p = out->plane[0] + y * out->pitch[0] + 4 * x, *s = rgb.At(0, x, y, 3);
      EXPECT_TRUE(p[0] == s[0] && p[1] == s[1] && p[2] == s[2]);
      // Here the mask is inverted only on its way into alpha. As m was already inverted by the
      // merge above, an original 200, now 55, comes out as 200 again.
      EXPECT_EQ(p[3], 255 - *m.At(0, x, y, 1));
    }
  MBITMAP *none = nullptr;
  EXPECT_EQ(UTIL_MBitmapFrom24And8To32(&rgb.bmp, &wrong.bmp, &none), 2u);
  QvTestFailAllocation(1);
  // A failed allocation gives 4, and the output pointer must still be null, so the caller has
  // nothing to free.
  EXPECT_EQ(UTIL_MBitmapFrom24And8To32(&rgb.bmp, &m.bmp, &none), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(none, nullptr);
}

// Success is 1 here, 0 means the source format was refused, and 4 means allocation failed. The new
// bitmap keeps the ARGB8888 id even though bytes 0 and 2 of each pixel have changed places.
TEST(UtilBitmapTest, FitForOpenGLSwapsRedAndBlue) {
  Image src(QVCOLOR_ARGB8888, 13, 3, 13 * 4 + 8);
  src.Random(12);
  MBITMAP *out = nullptr;
  ASSERT_EQ(UTIL_MBitmap32FitForOpenGL(&src.bmp, &out), 1u);
  Owned o(out);
  EXPECT_EQ(out->colorId, QVCOLOR_ARGB8888);
  for (MInt32 y = 0; y < 3; y++)
    for (MInt32 x = 0; x < 13; x++) {
      const MByte *s = src.At(0, x, y, 4), *d = out->plane[0] + y * out->pitch[0] + 4 * x;
      ASSERT_TRUE(d[0] == s[2] && d[1] == s[1] && d[2] == s[0] && d[3] == s[3]);
    }
  Image rgb(QVCOLOR_RGB888, 3, 2, 12);
  MBITMAP *untouched = (MBITMAP *)&rgb;  // any non-null value
  MBITMAP *keep = untouched;
  EXPECT_EQ(UTIL_MBitmap32FitForOpenGL(&rgb.bmp, &keep), 0u);
  EXPECT_EQ(keep, untouched);
  QvTestFailAllocation(1);
  EXPECT_EQ(UTIL_MBitmap32FitForOpenGL(&src.bmp, &keep), 4u);
  QvTestFailAllocation(0);
}

// The conversions through the post-processor give what a direct MPProcess of the same job gives.
std::vector<MByte> Direct(MUInt32 dstId, MInt32 dw, MInt32 dh, MInt32 dpitch, const MBITMAP &src,
                          MUInt32 srcId, const MPPParam &param, MByte fill) {
  // The fill value must equal what the tested target held beforehand, because callers compare
  // whole buffers and padding bytes keep their old value: 0xFF for a bitmap the helper creates, 0
  // for an Image.
  std::vector<MByte> out((size_t)dpitch * dh, fill);
  // The source id is passed separately from src.colorId so that a caller can describe the same
  // pixels as another format, as the zoom test does.
  MImageInfo d = {dstId, dw, dh, nullptr}, s = {srcId, src.width, src.height, nullptr};
  MPPHandle h = nullptr;
  EXPECT_EQ(MPPCreate(&d, &s, &param, &h), 0u);
  MByte *dp[3] = {out.data(), nullptr, nullptr};
  MInt32 dpt[3] = {dpitch, 0, 0};
  MByte *sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
  MInt32 spt[3] = {src.pitch[0], src.pitch[1], src.pitch[2]};
  EXPECT_EQ(MPProcess(h, dp, nullptr, dpt, sp, spt), 0u);
  MPPDestroy(h);
  return out;
}

TEST(UtilBitmapTest, PostProcessedConversionsEqualADirectJob) {
  const MPPParam plain{};
  Image gray(QVCOLOR_GRAY8, 7, 5, 8), rgb565(QVCOLOR_RGB565, 7, 5, 16);
  gray.Random(13);
  rgb565.Random(14);
  struct {
    Image *src;
    MRESULT (*fn)(const MBITMAP *, MBITMAP **);
  } jobs[] = {{&gray, UTIL_MBitmapFrom8To24}, {&rgb565, UTIL_MBitmapFrom16To24}};
  for (const auto &j : jobs) {
    MBITMAP *out = nullptr;
    ASSERT_EQ(j.fn(&j.src->bmp, &out), 0u);
    Owned o(out);
    EXPECT_EQ(out->colorId, QVCOLOR_RGB888);
    const std::vector<MByte> want =
        Direct(QVCOLOR_RGB888, 7, 5, out->pitch[0], j.src->bmp, j.src->bmp.colorId, plain, 0xFF);
    EXPECT_EQ(0, memcmp(out->plane[0], want.data(), want.size()));
    MBITMAP *none = nullptr;
    // Feeds each conversion the other one's source, so a valid bitmap of the wrong format has to
    // be refused with 2.
    EXPECT_EQ(j.fn(&rgb565.bmp == &j.src->bmp ? &gray.bmp : &rgb565.bmp, &none), 2u);
    QvTestFailAllocation(1);
    EXPECT_EQ(j.fn(&j.src->bmp, &none), 4u);
    QvTestFailAllocation(0);
    EXPECT_EQ(none, nullptr);
  }

  // Zoom: 32-bit with alpha is described as plain 32-bit; nearest sampling, automatic blocks and
  // the caller's fit mode.
  Image s32(QVCOLOR_ARGB8888, 40, 30, 164);
  s32.Random(15);
  for (MInt32 fit : {0, 1}) {
    Image t(QVCOLOR_ARGB8888, 16, 20, 64);
    ASSERT_EQ(UTIL_DrawMBitmapZoom(&t.bmp, &s32.bmp, nullptr, fit), 0u);
    MPPParam p{};
    p.dwResampleMode = 1;
    p.dwBlockMode = 256;
    p.dwFitMode = fit;
    // Runs the expected job as XRGB8888 on both sides, although both bitmaps are labelled
    // ARGB8888, and over a zeroed buffer like that of t.
    EXPECT_EQ(t.buf, Direct(QVCOLOR_XRGB8888, 16, 20, 64, s32.bmp, QVCOLOR_XRGB8888, p, 0)) << fit;
  }
  // The post-processor refuses to fit so small a target: nothing happens.
  Image t(QVCOLOR_ARGB8888, 4, 5, 16);
  const std::vector<MByte> before = t.buf;
  EXPECT_EQ(UTIL_DrawMBitmapZoom(&t.bmp, &s32.bmp, nullptr, 1), 2u);
  EXPECT_EQ(t.buf, before);
}

// Turns clockwise while packing 24 bits into 16: source (x, y) lands at target (1 - y, x), so the
// top-left pixel goes to the top-right corner.
TEST(UtilBitmapTest, RotateQuarterTurnTo565) {
  Image s(QVCOLOR_RGB888, 3, 2, 12), t(QVCOLOR_RGB565, 2, 3, 6);
  s.Random(16);
  ASSERT_EQ(UTIL_MBitmapRotate(nullptr, &s.bmp, &t.bmp, 90), 0u);
  for (MInt32 y = 0; y < 2; y++)
    for (MInt32 x = 0; x < 3; x++) {
      const MByte *p = s.At(0, x, y, 3);
      // Byte 2 fills the top 5 bits, byte 1 the middle 6 and byte 0 the low 5, with the low bits
      // dropped rather than rounded. Bytes 255, 0, 0 give 31, or 0x001F.
      const MUInt32 want =
          (MUInt32)(p[2] / 8) << 11 | (MUInt32)(p[1] / 4) << 5 | (MUInt32)(p[0] / 8);
      const MByte *q = t.At(0, 2 - 1 - y, x, 2);
      // Puts the 16-bit pixel together from its bytes, low byte first, so the check does not
      // depend on the machine's byte order.
      EXPECT_EQ((MUInt32)(q[0] | q[1] << 8), want) << x << "," << y;
    }
  EXPECT_EQ(UTIL_MBitmapRotate(nullptr, &s.bmp, &t.bmp, 180), 2u);
  // A quarter turn needs a target as wide as the source is high; 3 against 2 is refused.
  t.bmp.width = 3;
  EXPECT_EQ(UTIL_MBitmapRotate(nullptr, &s.bmp, &t.bmp, 90), 2u);
}

}  // namespace
