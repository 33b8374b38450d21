// BMP dumps: header bytes of the documented cases, refusals, and a read back through the BMP
// decoder core giving the same pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_decoder.h"
#include "image_fixtures.h"
#include "qvui/qvmdutils.h"

namespace {

using qvtest::Bytes;

// The process id keeps test processes running at the same time from writing to each other's files.
std::string TempPath(const char *name) {
  return std::string(testing::TempDir()) + "qvui_dump_" + std::to_string(getpid()) + "_" + name;
}

uint32_t U32(const Bytes &b, size_t o) {
  // The top byte is cast before the shift because a promoted int would have 0x80 and above moved
  // into its sign bit.
  return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
}

struct DumpCase {
  MInt32 w, h, bpp;
  uint32_t fileSize, offset, compression;
};

TEST(BmpDump, HeadersAndReadBack) {
  // For 5 by 2 at 1 bit, a row is (5 + 31) / 32 * 4 = 4 bytes; the offset is 54 + 8 = 62 and the
  // file 62 + 2 * 4 = 70. The 8-bit case adds 1024 bytes of palette and the 16-bit one 16 bytes of
  // masks.
  const DumpCase cases[] = {{3, 2, 24, 78, 54, 0},       {5, 2, 1, 70, 62, 0},
                            {10, 1, 8, 1090, 1078, 0},   {3, 3, 16, 70 + 24, 70, 3},
                            {4, -3, 32, 54 + 48, 54, 0}, {7, -2, 24, 54 + 48, 54, 0}};
  std::mt19937 rng(1);
  for (const DumpCase &c : cases) {
    const int lines = c.h < 0 ? -c.h : c.h;
    const int row = (c.w * c.bpp + 31) / 32 * 4;
    Bytes pixels(size_t(row) * lines);
    // Row padding is random too, since the dump writes the caller's rows unchanged.
    for (auto &b : pixels) b = uint8_t(rng());
    const std::string path = TempPath("case.bmp");
    ASSERT_EQ(MdUtilsSaveAsBmp(path.c_str(), pixels.data(), c.w, c.h, c.bpp), 1);
    const Bytes f = qvtest::ReadFile(path);
    ASSERT_EQ(f.size(), c.fileSize) << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(U32(f, 2), c.fileSize);
    EXPECT_EQ(U32(f, 10), c.offset);
    EXPECT_EQ(U32(f, 14), 40u);
    EXPECT_EQ(int32_t(U32(f, 18)), c.w);
    EXPECT_EQ(int32_t(U32(f, 22)), c.h);
    EXPECT_EQ(f[26] | f[27] << 8, 1);
    EXPECT_EQ(f[28] | f[29] << 8, c.bpp);
    EXPECT_EQ(U32(f, 30), c.compression);
    if (c.bpp == 8) {
      // Entry 200 of the grey ramp is 0xC8 three times with a zero fourth byte.
      EXPECT_EQ(U32(f, 54 + 200 * 4), 0x00C8C8C8u);
    }
    if (c.bpp == 1) {
      EXPECT_EQ(U32(f, 54), 0u);
      EXPECT_EQ(U32(f, 58), 0x00FFFFFFu);
    }
    if (c.bpp == 16) {
      EXPECT_EQ(U32(f, 54), 0xF800u);
      EXPECT_EQ(U32(f, 58), 0x07E0u);
      EXPECT_EQ(U32(f, 62), 0x001Fu);
    }
    // The BMP core delivers the bottom row first: the buffer's first row for a positive height.
    MStream s = MStreamOpenFromFileS(path.c_str(), MSTREAM_MODE_READ);
    ASSERT_NE(s, nullptr);
    BmpDecoder *dec = nullptr;
    ASSERT_EQ(BMP_DecodeInit(s, &dec), 0u) << c.bpp;
    Bytes out(pixels.size());
    MInt32 first = 0, done = 0;
    ASSERT_EQ(BMP_DecodeScanLines(dec, out.data(), lines, &first, &done), 0u);
    EXPECT_EQ(done, lines);
    for (int y = 0; y < lines; ++y) {
      // A top-down buffer has its bottom row last, so with 3 lines decoded row 0 is compared with
      // buffer row 2.
      const int src = c.h > 0 ? y : lines - 1 - y;
      // Compares up to the last byte holding pixels and leaves the padding out.
      const int bytes = (c.w * c.bpp + 7) / 8;
      EXPECT_EQ(Bytes(out.begin() + y * row, out.begin() + y * row + bytes),
                Bytes(pixels.begin() + src * row, pixels.begin() + src * row + bytes))
          << c.bpp << " row " << y;
    }
    // The decoder was made on the stream, so it is released before the stream is closed.
    BMP_DecodeUninit(dec);
    MStreamClose(s);
    std::remove(path.c_str());
  }
}

TEST(BmpDump, Refusals) {
  const std::string path = TempPath("refused.bmp");
  // 64 bytes cover the largest case whose pixels could be read, 4 by 4 at 24 bits with 48 bytes.
  // The 2^34-byte case must be refused before its pixels are touched.
  Bytes px(64, 1);
  struct R {
    const char *path;
    const MByte *px;
    MInt32 w, h, bpp;
  } cases[] = {
      {"/nonexistent_dir_qvui/x.bmp", px.data(), 2, 2, 24},
      {path.c_str(), nullptr, 2, 2, 24},
      {path.c_str(), px.data(), 0, 2, 24},
      {path.c_str(), px.data(), 2, 0, 24},
      {path.c_str(), px.data(), 2, 2, 7},
      {path.c_str(), px.data(), 1 << 28, 1 << 4, 32},  // 2^34 bytes of pixels
      {"/dev/full", px.data(), 4, 4, 24},              // every write fails
  };
  for (const R &r : cases) {
    EXPECT_EQ(MdUtilsSaveAsBmp(r.path, r.px, r.w, r.h, r.bpp), 0) << r.path << " " << r.w;
  }
  // The refused arguments must be caught before the file is opened, or an empty file would remain.
  EXPECT_FALSE(MStreamFileExistsS(path.c_str()));
  EXPECT_EQ(MdUtilsSaveAsBmp(nullptr, px.data(), 2, 2, 24), 0);
}

}  // namespace
