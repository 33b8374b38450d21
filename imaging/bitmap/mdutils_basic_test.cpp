/*
 * Checks the bitmap allocator and the colour ID functions through their public calls. The
 * allocator tests fill a zeroed record with format, size and sometimes pitches, allocate, compare
 * pitches and plane offsets with fixed numbers, and free. Others cover bad input, a forced
 * allocation failure, and the mapping and description of IDs. Bare result numbers are error codes:
 * 2 is a bad parameter, 3 an unsupported request and 4 no memory.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/qv_testhooks.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

struct AllocCase {
  MUInt32 id;
  MInt32 w, h;
  MInt32 pitch0, pitch1, pitch2;
  // Offsets of planes 1 and 2 from plane 0 (-1: not set).
  long off1, off2;
};

class BitmapAllocTest : public ::testing::TestWithParam<AllocCase> {};

TEST_P(BitmapAllocTest, PitchesAndPlanes) {
  const AllocCase &c = GetParam();
  MBITMAP bm{};
  bm.colorId = c.id;
  bm.width = c.w;
  bm.height = c.h;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  EXPECT_EQ(bm.pitch[0], c.pitch0);
  EXPECT_EQ(bm.pitch[1], c.pitch1);
  EXPECT_EQ(bm.pitch[2], c.pitch2);
  if (c.off1 >= 0) {
    EXPECT_EQ(bm.plane[1] - bm.plane[0], c.off1);
  }
  if (c.off2 >= 0) {
    EXPECT_EQ(bm.plane[2] - bm.plane[0], c.off2);
  }
  EXPECT_EQ(MdBitmapFree(&bm), 0u);
  EXPECT_EQ(bm.plane[0], nullptr);
  EXPECT_EQ(bm.colorId, 0u);
}

// Sides of grey and YUV images are rounded up to 16 first. YCBCR422P at 8 x 8 thus has 16 x 16
// luma, so plane 1 starts at 256, and 8 x 16 chroma, so plane 2 starts at 256 + 128 = 384.
INSTANTIATE_TEST_SUITE_P(Formats, BitmapAllocTest,
                         ::testing::Values(AllocCase{QVCOLOR_BGR565, 3, 5, 8, 0, 0, -1, -1},
                                           AllocCase{QVCOLOR_BGR565, 2, 5, 4, 0, 0, -1, -1},
                                           AllocCase{QVCOLOR_RGB888, 5, 2, 16, 0, 0, -1, -1},
                                           AllocCase{QVCOLOR_ARGB8888, 5, 2, 20, 0, 0, -1, -1},
                                           AllocCase{QVCOLOR_GRAY8, 17, 3, 32, 0, 0, -1, -1},
                                           AllocCase{QVCOLOR_YUV420P, 17, 17, 32, 16, 16, 1024,
                                                     1280},
                                           AllocCase{QVCOLOR_YCBCR422P, 8, 8, 16, 8, 8, 256, 384},
                                           AllocCase{QVCOLOR_YUV444P, 8, 8, 16, 16, 16, 256, 512},
                                           AllocCase{QVCOLOR_NV21, 8, 8, 16, 16, 16, 257, 256}));

TEST(BitmapAlloc, WholeBlockIsZeroedAndWritable) {
  // 17 x 17 I420: 32 x 32 luma + 2 x 16 x 16 chroma = 1536 bytes; touching every byte proves the
  // block is that large (ASan would flag a short block).
  MBITMAP bm{};
  bm.colorId = QVCOLOR_YUV420P;
  bm.width = 17;
  bm.height = 17;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  for (int i = 0; i < 1536; ++i) {
    ASSERT_EQ(bm.plane[0][i], 0) << i;
    // A non-zero mark gives the second check its meaning: it would fail if old contents showed
    // through in the new block.
    bm.plane[0][i] = 0x5A;
  }
  // Allocating again frees the first block and gives a fresh zero-filled one.
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  for (int i = 0; i < 1536; ++i) ASSERT_EQ(bm.plane[0][i], 0) << i;
  MdBitmapFree(&bm);
}

TEST(BitmapAlloc, PresetPitches) {
  // Planar with only pitch 0 preset: all defaults.
  MBITMAP bm{};
  bm.colorId = QVCOLOR_YUV420P;
  bm.width = 16;
  bm.height = 16;
  // A lone pitch is ignored for a planar format, so 64 gives way to the default of 16.
  bm.pitch[0] = 64;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  EXPECT_EQ(bm.pitch[0], 16);
  EXPECT_EQ(bm.pitch[1], 8);
  MdBitmapFree(&bm);
  // All three preset: kept, and the block is sized by them.
  bm.colorId = QVCOLOR_YUV420P;
  bm.width = 16;
  bm.height = 16;
  bm.pitch[0] = 20;
  bm.pitch[1] = 12;
  bm.pitch[2] = 10;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  EXPECT_EQ(bm.plane[1] - bm.plane[0], 20 * 16);
  EXPECT_EQ(bm.plane[2] - bm.plane[1], 12 * 8);
  // 320 bytes of luma, 96 of U and 80 of V make 496, so this write stays inside only if V is sized
  // by its own pitch.
  bm.plane[2][10 * 8 - 1] = 1;  // last byte of the block
  MdBitmapFree(&bm);
  // RGB preset smaller than the padded default but holding the line: kept.
  bm.colorId = QVCOLOR_RGB888;
  bm.width = 5;
  bm.height = 2;
  bm.pitch[0] = 15;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  EXPECT_EQ(bm.pitch[0], 15);
  MdBitmapFree(&bm);
}

TEST(BitmapAlloc, RefusesBadInput) {
  EXPECT_EQ(MdBitmapAlloc(nullptr), 2u);
  EXPECT_EQ(MdBitmapFree(nullptr), 2u);
  // YVU420P, GRAY2 and GRAY16 are known formats without the allocation flag, and the BT.709
  // variants are refused for their matrix. In the last row the pitch 0x7FFFFFF0 still fits, but 16
  // aligned lines of it exceed the 32-bit size limit.
  struct Bad {
    MUInt32 id;
    MInt32 w, h, pitch0;
    MRESULT expect;
  } cases[] = {
      {QVCOLOR_RGB888, 0, 4, 0, 3},
      {QVCOLOR_RGB888, 4, -1, 0, 3},
      {QVCOLOR_RGB888, -4, 4, 0, 3},
      {QVCOLOR_YVU420P, 8, 8, 0, 3},
      {(QVCOLOR_YUV420P | QVCOLOR_MATRIX_YUV709), 8, 8, 0, 3},
      {(QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR709), 8, 8, 0, 3},
      {QVCOLOR_GRAY2, 8, 8, 0, 3},
      {QVCOLOR_GRAY16, 8, 8, 0, 3},
      {QVCOLOR_RGB888, 5, 2, 14, 2},            // preset pitch shorter than a line
      {QVCOLOR_RGB888, 5, 2, -16, 2},           // negative preset pitch
      {QVCOLOR_ARGB8888, 0x40000000, 1, 0, 4},  // width x 4 does not fit a pitch
      {QVCOLOR_RGB888, 0x7FFFFFF0, 0x7FFFFFF0, 0, 4},
      {QVCOLOR_YUV420P, 0x7FFFFFF0, 4, 0, 4},
  };
  for (const Bad &b : cases) {
    MBITMAP bm{};
    bm.colorId = b.id;
    bm.width = b.w;
    bm.height = b.h;
    bm.pitch[0] = b.pitch0;
    EXPECT_EQ(MdBitmapAlloc(&bm), b.expect) << std::hex << b.id << " " << b.w << "x" << b.h;
    EXPECT_EQ(bm.plane[0], nullptr);
  }
}

TEST(BitmapAlloc, OutOfMemoryKeepsEarlierBlock) {
  MBITMAP bm{};
  bm.colorId = QVCOLOR_GRAY8;
  bm.width = 8;
  bm.height = 8;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  MByte *first = bm.plane[0];
  // Armed after the first allocation so that it hits the second, and switched off again straight
  // afterwards. The unchanged pointer shows that the old block is not given up before a new one is
  // there.
  QvTestFailAllocation(1);
  EXPECT_EQ(MdBitmapAlloc(&bm), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(bm.plane[0], first);
  MdBitmapFree(&bm);
}

// YVYU also stands in the row for 11, so the answer 7 pins the row order. IDs without a row, such
// as 16, NV21 and the BT.709 variants, must pass through unchanged.
TEST(ColorIds, MapBetweenNumberings) {
  EXPECT_EQ(MdUtilsNewColorID2Old(QVCOLOR_YVYU), 7u);
  EXPECT_EQ(MdUtilsNewColorID2Old((QVCOLOR_UYVY | QVCOLOR_MATRIX_YCBCR601)), 9u);
  EXPECT_EQ(MdUtilPixelFormatNew2Old(QVCOLOR_RGB888), 2u);
  EXPECT_EQ(MdUtilsOldColorID2New(29), QVCOLOR_GRAY8_YCBCR);
  EXPECT_EQ(MdUtilsOldColorID2New(16), 16u);
  EXPECT_EQ(MdUtilsOldColorID2New(QVCOLOR_NV21), QVCOLOR_NV21);
  EXPECT_EQ(MdUtilsNewColorID2Old((QVCOLOR_YUV420P | QVCOLOR_MATRIX_YUV709)),
            (QVCOLOR_YUV420P | QVCOLOR_MATRIX_YUV709));
  EXPECT_EQ(MdUtilsNewColorID2Old((QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR709)),
            (QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR709));
  EXPECT_EQ(MdUtilsNewColorID2Old(QVCOLOR_NV21), QVCOLOR_NV21);
}

TEST(ColorIds, Describe) {
  // The values are what the interface reports, not the stored layout: GRAY16 is expected with 8
  // bits, and packed 4:2:2 with a horizontal divisor of 1.
  struct D {
    MUInt32 id, h, v, bpp, planes, il;
  } cases[] = {
      {QVCOLOR_RGB565, 1, 1, 16, 1, 1},
      {QVCOLOR_BGR888, 1, 1, 24, 1, 1},
      {QVCOLOR_ABGR8888_EX, 1, 1, 32, 1, 1},
      {QVCOLOR_GRAY16, 1, 1, 8, 1, 1},
      {QVCOLOR_GRAY1, 1, 1, 8, 1, 1},
      {QVCOLOR_YUV444_PACKED(6), 1, 1, 24, 1, 1},
      {QVCOLOR_YUV422_PACKED(7), 1, 1, 16, 1, 1},
      {QVCOLOR_YUV440P, 1, 2, 8, 3, 1},
      {(QVCOLOR_YVU420P | QVCOLOR_MATRIX_YUV709), 2, 2, 8, 3, 1},
      {QVCOLOR_YUV411P, 4, 1, 8, 3, 1},
      {QVCOLOR_YUV441P, 1, 4, 8, 3, 1},
      {QVCOLOR_NV21, 2, 2, 8, 3, 2},
  };
  for (const D &c : cases) {
    MUInt32 h = 0, v = 0, bpp = 0, n = 0, il = 0;
    ASSERT_EQ(MdUtilsFormatColorIDEx(c.id, &h, &v, &bpp, &n, &il), 0u) << std::hex << c.id;
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(bpp, c.bpp);
    EXPECT_EQ(n, c.planes);
    EXPECT_EQ(il, c.il);
  }
  // The marker 77 shows that a refusal writes nothing. PAL8 and NV12 have table rows but no
  // describe flag; 0x50000A30 is derived from its bits for post-processing only, and 0x13000777
  // has a depth nibble below 4.
  MUInt32 keep = 77;
  for (MUInt32 id : {QVCOLOR_PAL8, QVCOLOR_NV12, 0x50000A30u, 0x50000300u, 0x13000777u}) {
    EXPECT_EQ(MdUtilsFormatColorIDEx(id, &keep, &keep, &keep, &keep, &keep), 3u) << std::hex << id;
    EXPECT_EQ(keep, 77u);
  }
  EXPECT_EQ(MdUtilsFormatColorID(QVCOLOR_YUV420P, nullptr, nullptr, nullptr, nullptr), 0u);
}

// 38 is unknown, so the outputs must change from 0 to the defaults. 34 is known but has no pair,
// hence its own ID with 32 bits. The depth call gives 0 for 15, which the description reports as 8
// bits.
TEST(ColorIds, OldIdDescription) {
  MUInt32 h = 0, v = 0, bpp = 0, n = 0;
  EXPECT_EQ(MdUtilsFormatOldColorID(38, &h, &v, &bpp, &n), 38u);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(bpp, 8u);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(MdUtilsFormatOldColorID(15, &h, &v, &bpp, &n), QVCOLOR_YCBCR420P);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(bpp, 8u);
  EXPECT_EQ(MdUtilsFormatOldColorID(34, &h, &v, &bpp, &n), 34u);
  EXPECT_EQ(bpp, 32u);
  EXPECT_EQ(MdUtilsFormatOldColorID(42, &h, &v, &bpp, &n),
            (QVCOLOR_YUV411P | QVCOLOR_MATRIX_YCBCR601));
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(MdUtilsGetColorDepth(15), 0);
  EXPECT_EQ(MdUtilsGetColorDepth(1), 24);
  EXPECT_EQ(MdUtilsGetColorDepth(30), 16);
  EXPECT_EQ(MdUtilsGetColorDepth(28), 4);
  EXPECT_EQ(MdUtilsGetColorDepth(37), 32);
}

}  // namespace
