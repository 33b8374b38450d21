/*
 * Checks the colour format table through its public look-ups. Two tests hold literal lists of
 * expected layouts, one for RGB and one for YUV, and compare them field by field with what
 * QvColorFormatOf reports. A third covers IDs that carry a matrix, IDs described from their own
 * bit fields, and IDs that must be refused. The last two walk the raw rows for uniqueness and
 * consistency and check the two small helpers. The tests share no state, so they can run in any
 * order.
 */
#include "imaging/bitmap/qvcolor_table.h"

#include <gtest/gtest.h>

#include <set>

#include "qvui/qvcolor.h"

namespace {

// What memory holds for each family: written out here from the formats' definitions, not from
// the table's row builders.
TEST(ColorTable, RgbChannelsAndOrder) {
  // Columns are the ID, the storage bits, the four channel widths and the three shifts. Storage
  // may exceed the sum of the widths: QVCOLOR_RGB666 keeps 18 colour bits in 24, and
  // QVCOLOR_XRGB8888 keeps 24 in 32 with an alpha width of 0.
  struct C {
    MUInt32 id;
    int bpp, r, g, b, a, rs, gs, bs;
  } cases[] = {
      {QVCOLOR_RGB565, 16, 5, 6, 5, 0, 11, 5, 0},      {QVCOLOR_BGR565, 16, 5, 6, 5, 0, 0, 5, 11},
      {QVCOLOR_RGB555, 16, 5, 5, 5, 0, 10, 5, 0},      {QVCOLOR_BGR444, 16, 4, 4, 4, 0, 0, 4, 8},
      {QVCOLOR_RGB666, 24, 6, 6, 6, 0, 12, 6, 0},      {QVCOLOR_RGB888, 24, 8, 8, 8, 0, 16, 8, 0},
      {QVCOLOR_BGR888, 24, 8, 8, 8, 0, 0, 8, 16},      {QVCOLOR_XRGB8888, 32, 8, 8, 8, 0, 16, 8, 0},
      {QVCOLOR_ARGB8888, 32, 8, 8, 8, 8, 16, 8, 0},    {QVCOLOR_ABGR8888, 32, 8, 8, 8, 8, 0, 8, 16},
      {QVCOLOR_ABGR8888_EX, 32, 8, 8, 8, 8, 0, 8, 16},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id);
    QvColorFormat f;
    // f is uninitialised until a look-up succeeds, so a failure has to end the test before any
    // field is read.
    ASSERT_TRUE(QvColorFormatOf(c.id, &f));
    EXPECT_EQ(f.kind, QVCOLOR_KIND_RGB);
    EXPECT_EQ(f.bitsPerPixel, c.bpp);
    EXPECT_EQ(f.planes, 1);
    EXPECT_EQ(f.redBits, c.r);
    EXPECT_EQ(f.greenBits, c.g);
    EXPECT_EQ(f.blueBits, c.b);
    EXPECT_EQ(f.alphaBits, c.a);
    EXPECT_EQ(f.redShift, c.rs);
    EXPECT_EQ(f.greenShift, c.gs);
    EXPECT_EQ(f.blueShift, c.bs);
  }
}

TEST(ColorTable, YuvPlanesDivisorsAndOrder) {
  // h and v are the chroma divisors: 2 and 2 mean one chroma sample for each block of 2 by 2
  // pixels. For QVCOLOR_YUYV the offsets 0, 1, 3 leave byte 2 of the four-byte pair to the second
  // Y.
  struct C {
    MUInt32 id;
    QvColorKind kind;
    int bpp, planes, h, v, il;
    bool vFirst;
    int y, u, vv;  // byte offsets (packed: in a pixel or pair; semi-planar: U and V in a pair)
  } cases[] = {
      {QVCOLOR_YUV420P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 2, 2, 1, false, 0, 0, 0},
      {QVCOLOR_YVU420P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 2, 2, 1, true, 0, 0, 0},
      {QVCOLOR_YUV422P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 2, 1, 1, false, 0, 0, 0},
      {QVCOLOR_YUV440P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 1, 2, 1, false, 0, 0, 0},
      {QVCOLOR_YUV411P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 4, 1, 1, false, 0, 0, 0},
      {QVCOLOR_YUV441P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 1, 4, 1, false, 0, 0, 0},
      {QVCOLOR_YUV444P, QVCOLOR_KIND_YUV_PLANAR, 8, 3, 1, 1, 1, false, 0, 0, 0},
      {QVCOLOR_NV21, QVCOLOR_KIND_YUV_SEMIPLANAR, 8, 3, 2, 2, 2, false, 0, 1, 0},
      {QVCOLOR_NV12, QVCOLOR_KIND_YUV_SEMIPLANAR, 8, 3, 2, 2, 2, false, 0, 0, 1},
      {QVCOLOR_NV16, QVCOLOR_KIND_YUV_SEMIPLANAR, 8, 3, 2, 1, 2, false, 0, 0, 1},
      {QVCOLOR_NV61, QVCOLOR_KIND_YUV_SEMIPLANAR, 8, 3, 2, 1, 2, false, 0, 1, 0},
      {QVCOLOR_YUYV, QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 0, 1, 3},
      {QVCOLOR_YVYU, QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 0, 3, 1},
      {QVCOLOR_UYVY, QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 1, 0, 2},
      {QVCOLOR_VYUY, QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 1, 2, 0},
      {QVCOLOR_YUV422_PACKED(5), QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 1, 0, 2},
      {QVCOLOR_YUV444_PACKED(0), QVCOLOR_KIND_YUV_PACKED, 24, 1, 1, 1, 1, false, 0, 1, 2},
      {QVCOLOR_YUV444_PACKED(6), QVCOLOR_KIND_YUV_PACKED, 24, 1, 1, 1, 1, false, 2, 1, 0},
      {QVCOLOR_PACKED16, QVCOLOR_KIND_YUV_PACKED, 16, 1, 2, 1, 1, false, 0, 2, 3},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.id);
    QvColorFormat f;
    ASSERT_TRUE(QvColorFormatOf(c.id, &f));
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.bitsPerPixel, c.bpp);
    EXPECT_EQ(f.planes, c.planes);
    EXPECT_EQ(f.hDiv, c.h);
    EXPECT_EQ(f.vDiv, c.v);
    EXPECT_EQ(f.interleave, c.il);
    EXPECT_EQ(f.vFirst, c.vFirst);
    EXPECT_EQ(f.offY, c.y);
    EXPECT_EQ(f.offU, c.u);
    EXPECT_EQ(f.offV, c.vv);
  }
}

TEST(ColorTable, MatricesDerivedFamiliesAndStrangers) {
  QvColorFormat f;
  // YUV and grey IDs with a matrix find their row and report the matrix.
  ASSERT_TRUE(QvColorFormatOf(QVCOLOR_YCBCR420P, &f));
  // The ID comes back with bits 12-13 cleared, so it compares equal to the plain ID and the matrix
  // has to be read from f.matrix.
  EXPECT_EQ(f.id, QVCOLOR_YUV420P);
  EXPECT_EQ(f.matrix, QVCOLOR_MATRIX_YCBCR601);
  ASSERT_TRUE(QvColorFormatOf(QVCOLOR_GRAY8_YCBCR, &f));
  EXPECT_EQ(f.id, QVCOLOR_GRAY8);
  EXPECT_EQ(f.matrix, QVCOLOR_MATRIX_YCBCR601);
  ASSERT_TRUE(QvColorFormatOf(QVCOLOR_UYVY | QVCOLOR_MATRIX_YCBCR709, &f));
  EXPECT_EQ(f.id, QVCOLOR_UYVY);
  EXPECT_EQ(f.matrix, QVCOLOR_MATRIX_YCBCR709);
  // Bit 12 of an RGB ID is its channel order, not a matrix.
  ASSERT_TRUE(QvColorFormatOf(QVCOLOR_BGR888, &f));
  EXPECT_EQ(f.matrix, 0u);
  EXPECT_EQ(f.id, QVCOLOR_BGR888);

  // Unnamed RGB and planar IDs are described from their fields: 16-bit 3-7-6 with red low, 8-bit
  // RGB (described, not post-processed), planar with chroma at a third of the width.
  ASSERT_TRUE(QvColorFormatOf(0x15001265u, &f));
  // The low hex digits 2, 6 and 5 of the ID each hold a width less one. The shifts stack those
  // widths from the lowest bit: red 3 bits at 0, green 7 at 3, blue 6 at 3 + 7 = 10, which fills
  // 16 bits.
  EXPECT_EQ(f.redBits, 3);
  EXPECT_EQ(f.greenBits, 7);
  EXPECT_EQ(f.blueBits, 6);
  EXPECT_EQ(f.redShift, 0);
  EXPECT_EQ(f.greenShift, 3);
  EXPECT_EQ(f.blueShift, 10);
  EXPECT_EQ(f.uses, QVCOLOR_USE_DESCRIBE | QVCOLOR_USE_POSTPROCESS);
  ASSERT_TRUE(QvColorFormatOf(0x14000777u, &f));
  EXPECT_EQ(f.bitsPerPixel, 8);
  EXPECT_EQ(f.uses, QVCOLOR_USE_DESCRIBE);
  // The last two digits, 2 and 0, are the divisors less one, hence 3 and 1. Bits 12-13 hold 2,
  // which is reported as the matrix.
  ASSERT_TRUE(QvColorFormatOf(0x50002A20u, &f));
  EXPECT_EQ(f.hDiv, 3);
  EXPECT_EQ(f.vDiv, 1);
  EXPECT_TRUE(f.vFirst);
  EXPECT_EQ(f.matrix, QVCOLOR_MATRIX_YUV709);
  EXPECT_EQ(f.uses, QVCOLOR_USE_POSTPROCESS);

  // Nothing else is a format; out is left alone.
  f.id = 77;
  for (MUInt32 id : {0u, 0x13000777u, 0x18000777u, 0x45000000u, 0x66000000u, 0x50000300u,
                     0x50000011u, 0x50010811u, 0x70000001u, 0x70000006u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(QvColorFormatOf(id, &f)) << std::hex << id;
    // The 77 stored before the loop must survive every refused look-up.
    EXPECT_EQ(f.id, 77u);
  }
  // A null out gives false even for a listed ID.
  EXPECT_FALSE(QvColorFormatOf(QVCOLOR_RGB888, nullptr));
}

TEST(ColorTable, RowsAreUniqueAndFindThemselves) {
  MInt32 n = 0;
  const QvColorFormat *rows = QvColorTable(&n);
  // An empty table would let the loop below pass without checking a row.
  ASSERT_GT(n, 0);
  std::set<MUInt32> ids;
  for (MInt32 i = 0; i < n; ++i) {
    SCOPED_TRACE(::testing::Message() << std::hex << rows[i].id);
    EXPECT_TRUE(ids.insert(rows[i].id).second) << "listed twice";
    // RGB rows are exempt because bit 12 of their IDs is the channel order.
    if (rows[i].kind != QVCOLOR_KIND_RGB) {
      EXPECT_EQ(rows[i].id & QVCOLOR_MATRIX_MASK, 0u);
    }
    QvColorFormat f;
    ASSERT_TRUE(QvColorFormatOf(rows[i].id, &f));
    EXPECT_EQ(f.kind, rows[i].kind);
    EXPECT_GT(f.bitsPerPixel, 0);
    EXPECT_TRUE(f.planes == 1 || f.planes == 3);
    // Comparing two truth values catches both a semi-planar row without interleave 2 and another
    // kind of row that has it.
    EXPECT_EQ(f.interleave == 2, f.kind == QVCOLOR_KIND_YUV_SEMIPLANAR);
  }
}

TEST(ColorTable, BytesPerPixelAndRgba32) {
  // Only plane 0 counts, so QVCOLOR_YUV420P gives 1. A result of 0 does not tell a format below
  // one byte per pixel from an unknown ID.
  struct C {
    MUInt32 id;
    MInt32 bytes;
  } cases[] = {{QVCOLOR_RGB565, 2}, {QVCOLOR_BGR888, 3},          {QVCOLOR_ARGB8888, 4},
               {QVCOLOR_GRAY8, 1},  {QVCOLOR_YUV420P, 1},         {QVCOLOR_YUYV, 2},
               {QVCOLOR_PAL4, 0},   {QVCOLOR_TEXTURE_PAYLOAD, 0}, {0x13000777u, 0}};
  for (const C &c : cases) EXPECT_EQ(QvColorBytesPerPixel(c.id), c.bytes) << std::hex << c.id;
  EXPECT_TRUE(QvColorIsRgba32(QVCOLOR_ARGB8888));
  EXPECT_TRUE(QvColorIsRgba32(QVCOLOR_ABGR8888));
  EXPECT_FALSE(QvColorIsRgba32(QVCOLOR_ARGB8888_EX));
  EXPECT_FALSE(QvColorIsRgba32(QVCOLOR_XRGB8888));
}

}  // namespace
