// Tests of the PNG decoder core: fixtures written by libpng's write side, decoded through the
// wrapper and compared with libpng's own full decode of the same bytes.
#include "codecs/png/png_decoder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>
#include <setjmp.h>

#include <vector>

#include "codecs/common/codec_test_util.h"
#include "platform/qv_testhooks.h"

using qvtest::MemStream;

namespace {

// Recipe for one generated fixture; the defaults describe a 4 x 4, 8-bit RGB image without
// interlacing. Tests override just the fields they care about and pass the result to MakePng.
struct PngCase {
  uint32_t w = 4, h = 4;
  int color = PNG_COLOR_TYPE_RGB, depth = 8;
  bool interlace = false;
  // A paletteSize of 0 means a full palette for the bit depth, and a trnsCount of 0 leaves the
  // tRNS chunk out.
  int paletteSize = 0, trnsCount = 0;
  // A negative unit omits the pHYs chunk; other values are written as its unit field.
  int physUnit = -1;
  uint32_t seed = 1;
};

// Samples per pixel for a PNG colour type; the default branch serves RGB with alpha. MakePng needs
// it to size the rows it hands to libpng.
int Channels(int color) {
  switch (color) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

void WriteToVector(png_structp png, png_bytep data, size_t n) {
  auto *v = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}

// Writes a PNG with pseudo-random pixels (zeros included) through libpng.
std::vector<uint8_t> MakePng(const PngCase &s) {
  std::vector<uint8_t> out;
  // The null error callback leaves libpng's default handler in place, which jumps to
  // png_jmpbuf(png), so the setjmp below must be set before further libpng calls. The lambda
  // silences warnings.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                            [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng write failed";
    return {};
  }
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.color,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  if (s.color == PNG_COLOR_TYPE_PALETTE) {
    // With paletteSize 0 and depth 4 this gives 16 entries, so whatever 4-bit index the random
    // pixels contain has a colour.
    const int n = s.paletteSize ? s.paletteSize : 1 << s.depth;
    for (int i = 0; i < n; ++i)
      pal.push_back({(png_byte)(i * 7), (png_byte)(i * 13), (png_byte)(255 - i)});
    png_set_PLTE(png, info, pal.data(), n);
  }
  std::vector<png_byte> trns;
  // Alpha values count up from 10, so a test can tell from the value which entry it came from:
  // entry 3 gets 13.
  for (int i = 0; i < s.trnsCount; ++i) trns.push_back((png_byte)(10 + i));
  if (s.trnsCount) png_set_tRNS(png, info, trns.data(), s.trnsCount, nullptr);
  if (s.physUnit >= 0) png_set_pHYs(png, info, 2835, 1417, s.physUnit);
  // The palette, transparency and resolution chunks go out here, so the png_set calls for them
  // have to come earlier.
  png_write_info(png, info);
  // Rounded up to whole bytes: 13 pixels of 1 bit need (13 + 7) / 8 = 2 bytes. Rows passed to
  // libpng carry no 32-bit padding.
  const size_t rowBytes = (s.w * Channels(s.color) * s.depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(s.h, std::vector<png_byte>(rowBytes));
  uint32_t r = s.seed;
  // Nonzero only when a palette size was given explicitly. A default palette covers the whole
  // index range, so its random bytes need no limiting.
  const int maxIndex = s.color == PNG_COLOR_TYPE_PALETTE && s.paletteSize ? s.paletteSize : 0;
  for (auto &row : rows)
    for (auto &b : row) {
      // A linear congruential step: the same seed gives the same file on each run, which keeps
      // failures reproducible.
      r = r * 1103515245u + 12345u;
      // About a third of the bytes become zero. The decoder's interlaced shrinking path skips zero
      // bytes when it merges a pass into a line, so zeros have to occur in the data to exercise
      // that.
      b = (r >> 16) % 3 == 0 ? 0 : (png_byte)(r >> 20);
      if (maxIndex && s.depth == 8) b = (png_byte)(b % maxIndex);
    }
  std::vector<png_bytep> ptrs;
  for (auto &row : rows) ptrs.push_back(row.data());
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The io pointer is a cursor: the next byte to read and the count of bytes left. Asking for more
// than is left raises a libpng error, which lands in the setjmp of Reference.
void ReadFromVector(png_structp png, png_bytep data, size_t n) {
  auto *cur = static_cast<std::pair<const uint8_t *, size_t> *>(png_get_io_ptr(png));
  if (n > cur->second) png_error(png, "short");
  memcpy(data, cur->first, n);
  cur->first += n;
  cur->second -= n;
}

// libpng's own full decode with the wrapper's transformations (16 to 8, BGR unless rgb).
std::vector<std::vector<uint8_t>> Reference(const std::vector<uint8_t> &file, bool rgb) {
  std::vector<std::vector<uint8_t>> rows;
  std::pair<const uint8_t *, size_t> cur(file.data(), file.size());
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On a libpng error the result is empty, which a caller can detect by comparing the row count
  // with the image height.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &cur, ReadFromVector);
  png_read_info(png, info);
  // The transformations must be requested before png_read_update_info, because png_get_rowbytes
  // reports the transformed size only afterwards. A 13-pixel RGB row of 16-bit samples then
  // shrinks from 78 to 39 bytes.
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (!rgb) png_set_bgr(png);
  // Makes png_read_image run all Adam7 passes and merge them, so the rows hold the finished image.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t h = png_get_image_height(png, info);
  rows.assign(h, std::vector<uint8_t>(png_get_rowbytes(png, info)));
  std::vector<png_bytep> ptrs;
  for (auto &r : rows) ptrs.push_back(r.data());
  png_read_image(png, ptrs.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return rows;
}

// Result of Decode: rc is the code from opening or from the first failing line, and the rows are
// padded to a multiple of 4 bytes. If opening failed, the other fields keep their defaults.
struct Out {
  MRESULT rc = 0;
  int32_t w = 0, h = 0, depth = 0, passes = 1;
  std::vector<std::vector<uint8_t>> rows;
};

// Decodes through the wrapper; every pass decodes into the same lines.
Out Decode(const std::vector<uint8_t> &file, int32_t reqW = 0, int32_t reqH = 0, bool rgb = false,
           uint8_t fill = 0) {
  Out o;
  MemStream s(file);
  PngDecoder *d = nullptr;
  o.rc = PNG_DecodeInit(s.get(), &d);
  if (o.rc) return o;
  // With reqW 0 no size is requested, so the decoder hands libpng the caller's buffer directly
  // instead of picking pixels from its own row buffer.
  if (reqW) {
    EXPECT_EQ(PNG_DecodeSetDimension(d, &reqW, &reqH), 0u);
  }
  // Has to precede the first scan-line call, which fixes the channel order.
  if (rgb) PNG_DecodeSetRGBInvert(d);
  PngDecodeInfo info;
  EXPECT_EQ(PNG_DecodeGetPngInfo(d, &info), 0u);
  BmpInfoHeader bih;
  PNG_DecodeGetInfoHeader(d, &bih);
  o.w = bih.biWidth;
  o.h = bih.biHeight;
  o.depth = info.pixelDepth;
  o.passes = info.passCount;
  // 13 pixels of 24 bits are 312 bits: (312 + 31) / 32 * 4 = 40 bytes, one more than the 39 libpng
  // writes.
  const size_t stride = ((size_t)o.w * o.depth + 31) / 32 * 4;
  // The fill value shows whether the decoder overwrites a line or merges into it. Shrunk
  // interlaced lines must start at 0, because their passes only add nonzero bytes.
  o.rows.assign(o.h, std::vector<uint8_t>(stride, fill));
  // An interlaced image takes passes times height calls. Line i has to get the same buffer in each
  // pass, since later passes build on what earlier ones left there.
  for (int p = 0; p < o.passes && !o.rc; ++p)
    for (int32_t i = 0; i < o.h && !o.rc; ++i) {
      MInt32 first = -1, done = 0;
      std::vector<uint8_t> &dummy = o.rows[(size_t)i];
      o.rc = PNG_DecodeScanLines(d, dummy.data(), 1, &first, &done);
      if (o.rc) break;
      // Line numbers restart at 0 with each pass, so the expected number is i and not a running
      // total.
      EXPECT_EQ(first, i);
      EXPECT_EQ(done, 1);
    }
  PNG_DecodeUninit(d);
  return o;
}

// Bits of pixel x at a given depth from a row.
uint32_t Pixel(const std::vector<uint8_t> &row, uint32_t x, int depth) {
  // Whole-byte pixels are joined with the first byte highest. Smaller ones are packed from the
  // high bits down: pixel 5 at depth 2 lies in byte 1, shifted right by (4 - 1 - 1) * 2 = 4.
  if (depth >= 8) {
    uint32_t v = 0;
    for (int k = 0; k < depth / 8; ++k) v = v << 8 | row[x * (depth / 8) + k];
    return v;
  }
  const int per = 8 / depth;
  return (row[x / per] >> ((per - 1 - x % per) * depth)) & ((1u << depth) - 1);
}

struct Format {
  int color, depth;
};
// The fifteen pairs of colour type and bit depth that the PNG standard allows.
const Format kFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                           {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

TEST(PngDecode, FullSizeMatchesLibpngForEveryFormat) {
  for (const Format &f : kFormats)
    for (bool interlace : {false, true})
      for (bool rgb : {false, true}) {
        SCOPED_TRACE(testing::Message() << "color " << f.color << " depth " << f.depth
                                        << (interlace ? " adam7" : "") << (rgb ? " rgb" : ""));
        PngCase s;
        // A width of 13 is no multiple of 8, so packed rows end inside a byte and the Adam7
        // pattern is cut off at the right and bottom edges.
        s.w = 13, s.h = 11, s.color = f.color, s.depth = f.depth, s.interlace = interlace;
        const auto file = MakePng(s);
        const Out o = Decode(file, 0, 0, rgb);
        ASSERT_EQ(o.rc, 0u);
        EXPECT_EQ(o.passes, interlace ? 7 : 1);
        const auto ref = Reference(file, rgb);
        ASSERT_EQ(ref.size(), (size_t)o.h);
        // The comparison runs over the reference row's length, so the padding at the end of the
        // decoded row is not checked.
        for (int32_t y = 0; y < o.h; ++y)
          ASSERT_TRUE(std::equal(ref[y].begin(), ref[y].end(), o.rows[y].begin())) << "row " << y;
      }
}

TEST(PngDecode, ShrunkOutputPicksTheNearestPixels) {
  for (const Format &f : kFormats)
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "color " << f.color << " depth " << f.depth << (interlace ? " adam7" : ""));
      PngCase s;
      // For a 10 x 10 request the width is the tighter limit: 10 / 21 is below 10 / 17. The height
      // becomes 17 * 10 / 21 + 0.5, cut to 8.
      s.w = 21, s.h = 17, s.color = f.color, s.depth = f.depth, s.interlace = interlace;
      const auto file = MakePng(s);
      // Non-interlaced output lines start dirty: every byte must still be written.
      const Out o = Decode(file, 10, 10, false, interlace ? 0 : 0xA5);
      ASSERT_EQ(o.rc, 0u);
      // Same double division as in the decoder, so that truncating x / scale picks identical
      // source columns: x = 9 gives 18.9, hence column 18.
      const double scale = 10.0 / 21;
      ASSERT_EQ(o.w, 10);
      ASSERT_EQ(o.h, (int32_t)(17 * scale + 0.5));
      const auto ref = Reference(file, false);
      for (int32_t y = 0; y < o.h; ++y)
        for (int32_t x = 0; x < o.w; ++x)
          ASSERT_EQ(Pixel(o.rows[y], x, o.depth),
                    Pixel(ref[(size_t)(y / scale)], (uint32_t)(x / scale), o.depth))
              << x << "," << y;
    }
}

TEST(PngDecode, WideImagesUse32BitIndices) {
  PngCase s;
  // Both widths exceed 32767, the largest signed 16-bit value. At scale 0.975, output columns from
  // 31949 on read source columns of 32768 and above.
  s.w = 40000, s.h = 2, s.color = PNG_COLOR_TYPE_GRAY, s.depth = 8;
  const auto file = MakePng(s);
  const Out o = Decode(file, 39000, 2);
  ASSERT_EQ(o.rc, 0u);
  ASSERT_EQ(o.w, 39000);
  const auto ref = Reference(file, false);
  const double scale = 39000.0 / 40000;
  for (int32_t x = 0; x < o.w; x += 97) ASSERT_EQ(o.rows[0][x], ref[0][(size_t)(x / scale)]) << x;
  // Steps of 97 stop at column 38994, so the last column is checked on its own; it maps to source
  // column 39998.
  EXPECT_EQ(o.rows[0][38999], ref[0][(size_t)(38999 / scale)]);
}

TEST(PngDecode, SizingRules) {
  // In order: the smaller ratio (0.5) applies to both sides, requests above the image size are
  // clipped to it, 3 x 3 shrinks to a single pixel, and a non-positive side selects the full size.
  struct Case {
    uint32_t w, h;
    int32_t reqW, reqH, outW, outH;
  } cases[] = {{100, 50, 50, 50, 50, 25},
               {100, 50, 200, 200, 100, 50},
               {3, 3, 1, 1, 1, 1},
               {100, 50, 0, 7, 100, 50}};
  for (const Case &c : cases) {
    PngCase s;
    s.w = c.w, s.h = c.h;
    const auto file = MakePng(s);
    MemStream st(file);
    PngDecoder *d = nullptr;
    ASSERT_EQ(PNG_DecodeInit(st.get(), &d), 0u);
    MInt32 w = c.reqW, h = c.reqH;
    EXPECT_EQ(PNG_DecodeSetDimension(d, &w, &h), 0u);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    EXPECT_EQ(PNG_DecodeSetDimension(d, nullptr, &h), 2u);
    PNG_DecodeUninit(d);
  }
  // Once a line is read the size stays.
  {
    PngCase s;
    s.w = 20, s.h = 10;
    const auto file = MakePng(s);
    MemStream st(file);
    PngDecoder *d = nullptr;
    ASSERT_EQ(PNG_DecodeInit(st.get(), &d), 0u);
    std::vector<uint8_t> line(64);
    MInt32 first, done, w = 5, h = 5;
    ASSERT_EQ(PNG_DecodeScanLines(d, line.data(), 1, &first, &done), 0u);
    // The late request still returns 0, but w and h are overwritten with the size in force, so
    // callers must read them back.
    EXPECT_EQ(PNG_DecodeSetDimension(d, &w, &h), 0u);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    PNG_DecodeUninit(d);
  }
  // 3 x 3 to 1 x 1 picks pixel (0, 0).
  PngCase s;
  s.w = 3, s.h = 3;
  const auto file = MakePng(s);
  const Out o = Decode(file, 1, 1);
  ASSERT_EQ(o.rc, 0u);
  const auto ref = Reference(file, false);
  EXPECT_TRUE(std::equal(ref[0].begin(), ref[0].begin() + 3, o.rows[0].begin()));
}

// Seven passes of eight lines each. The last line of a pass uses image row 14, so row 15 has to be
// read and dropped before the next pass can start.
TEST(PngDecode, InterlacedShrinkDeliversEveryPass) {
  PngCase s;
  s.w = 16, s.h = 16, s.interlace = true;
  const auto file = MakePng(s);
  MemStream st(file);
  PngDecoder *d = nullptr;
  ASSERT_EQ(PNG_DecodeInit(st.get(), &d), 0u);
  MInt32 w = 8, h = 8;
  PNG_DecodeSetDimension(d, &w, &h);
  std::vector<uint8_t> line(32);
  for (int p = 0; p < 7; ++p)
    for (int i = 0; i < 8; ++i) {
      MInt32 first = -1, done = 0;
      ASSERT_EQ(PNG_DecodeScanLines(d, line.data(), 1, &first, &done), 0u);
      EXPECT_EQ(first, i);
      EXPECT_EQ(done, 1);
    }
  // The 57th call reports the end through a line count of 0 with a success code. Starting done at
  // 9 proves that the decoder wrote the 0.
  MInt32 first = -1, done = 9;
  EXPECT_EQ(PNG_DecodeScanLines(d, line.data(), 1, &first, &done), 0u);
  EXPECT_EQ(done, 0);
  PNG_DecodeUninit(d);
}

TEST(PngDecode, RgbInvertCountsOnlyBeforeTheFirstLine) {
  PngCase s;
  s.w = 2, s.h = 2;
  const auto file = MakePng(s);
  const auto ref = Reference(file, true);  // red first
  for (bool early : {true, false}) {
    MemStream st(file);
    PngDecoder *d = nullptr;
    ASSERT_EQ(PNG_DecodeInit(st.get(), &d), 0u);
    if (early) PNG_DecodeSetRGBInvert(d);
    std::vector<uint8_t> line(8);
    MInt32 first = 0, done = 0;
    ASSERT_EQ(PNG_DecodeScanLines(d, line.data(), 1, &first, &done), 0u);
    if (!early) PNG_DecodeSetRGBInvert(d);
    ASSERT_EQ(PNG_DecodeScanLines(d, line.data(), 1, &first, &done), 0u);
    // Row 1 is read after the late call, so blue still comes first in that case: the request is
    // ignored once a line has been read.
    EXPECT_EQ(line[0], early ? ref[1][0] : ref[1][2]);
    EXPECT_EQ(line[2], early ? ref[1][2] : ref[1][0]);
    PNG_DecodeUninit(d);
  }
}

TEST(PngInfo, ProbeAndInfoRecords) {
  // Samples of 16 bits count as 8, as they are decoded: 16-bit RGB gives 24 and 16-bit grey with
  // alpha gives 16.
  struct Case {
    int color, depth, bpp;
  } cases[] = {{6, 8, 32}, {2, 16, 24}, {0, 1, 1}, {4, 16, 16}, {3, 4, 4}};
  for (const Case &c : cases) {
    PngCase s;
    s.color = c.color, s.depth = c.depth;
    const auto file = MakePng(s);
    MemStream st(file);
    MInt32 w = 0, h = 0, bpp = 0;
    EXPECT_EQ(PNG_GetInfoFromFile(st.get(), &w, &h, &bpp), 0u);
    EXPECT_EQ(bpp, c.bpp);
    EXPECT_EQ(w, 4);
  }
  std::vector<uint8_t> short25(MakePng(PngCase{}));
  // The probe needs 26 bytes, ten IHDR bytes starting at offset 16, so 25 is the longest file
  // refused for its size.
  short25.resize(25);
  MemStream st(short25);
  MInt32 w, h, bpp;
  EXPECT_EQ(PNG_GetInfoFromFile(st.get(), &w, &h, &bpp), 3u);
  EXPECT_EQ(PNG_GetInfoFromFile(st.get(), nullptr, &h, &bpp), 2u);

  // Palette with tRNS; pHYs in unit 2 and absent.
  PngCase p;
  p.color = PNG_COLOR_TYPE_PALETTE, p.depth = 4, p.paletteSize = 16, p.trnsCount = 4,
  p.physUnit = 2;
  auto file = MakePng(p);
  MemStream ps(file);
  PngDecoder *d = nullptr;
  ASSERT_EQ(PNG_DecodeInit(ps.get(), &d), 0u);
  MInt32 size = 0;
  // A null buffer asks for the size alone: 16 entries of 4 bytes.
  EXPECT_EQ(PNG_DecodeGetColorTab(d, nullptr, &size), 0u);
  EXPECT_EQ(size, 64);
  std::vector<uint8_t> tab(64);
  EXPECT_EQ(PNG_DecodeGetColorTab(d, tab.data(), &size), 0u);
  EXPECT_EQ(tab[3], 10);
  EXPECT_EQ(tab[3 * 4 + 3], 13);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(tab[i * 4 + 3], 255) << i;
  // Entry 1 was written as red 7, green 13, blue 254.
  EXPECT_EQ(tab[1 * 4 + 0], 254);  // blue first
  PngDecodeInfo info;
  EXPECT_EQ(PNG_DecodeGetPngInfo(d, &info), 0u);
  // For unit 2 the decoder reports 72 on both axes, whatever numbers the chunk holds.
  EXPECT_EQ(info.xPixelsPerUnit, 72);
  EXPECT_EQ(info.yPixelsPerUnit, 72);
  EXPECT_EQ(info.hasTransparency, 1);
  EXPECT_EQ(info.paletteEntries, 16);
  EXPECT_EQ(info.pixelDepth, 4);
  EXPECT_EQ(info.passCount, 1);
  BmpInfoHeader bih;
  EXPECT_EQ(PNG_DecodeGetInfoHeader(d, &bih), 0u);
  EXPECT_EQ(bih.biBitCount, 4);
  EXPECT_EQ(bih.biXPelsPerMeter, 72);
  // Four pixels of 4 bits fill 16 bits, padded to 4 bytes per line, times 4 lines.
  EXPECT_EQ(bih.biSizeImage, 16u);
  EXPECT_EQ(PNG_DecodeGetColorTab(d, nullptr, nullptr), 2u);
  PNG_DecodeUninit(d);

  PngCase q;
  q.physUnit = 1;
  file = MakePng(q);
  MemStream qs(file);
  ASSERT_EQ(PNG_DecodeInit(qs.get(), &d), 0u);
  PNG_DecodeGetPngInfo(d, &info);
  EXPECT_EQ(info.xPixelsPerUnit, 2835);
  EXPECT_EQ(info.hasTransparency, 0);
  PNG_DecodeUninit(d);
  file = MakePng(PngCase{});
  MemStream ns(file);
  ASSERT_EQ(PNG_DecodeInit(ns.get(), &d), 0u);
  PNG_DecodeGetPngInfo(d, &info);
  EXPECT_EQ(info.xPixelsPerUnit, 0);
  PNG_DecodeUninit(d);
}

// Offset of the first IDAT chunk's data.
size_t IdatData(const std::vector<uint8_t> &f) {
  // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, hence the step of 12 + len. A result of 0 means no IDAT was found.
  size_t at = 8;
  while (at + 8 <= f.size()) {
    const uint32_t len = (uint32_t)f[at] << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
    if (memcmp(&f[at + 4], "IDAT", 4) == 0) return at + 8;
    at += 12 + len;
  }
  return 0;
}

TEST(PngDecode, CorruptAndTruncatedFilesGiveOne) {
  PngCase s;
  s.w = 64, s.h = 64, s.seed = 7;
  const auto good = MakePng(s);
  const size_t idat = IdatData(good);
  ASSERT_GT(idat, 0u);
  // Damage in the image data goes unnoticed at opening, which stops at the first IDAT, and
  // surfaces while lines are read.
  auto crc = good;
  crc[idat + 10] ^= 0x55;
  auto cut = good;
  cut.resize(idat + 200);
  auto headerCrc = good;
  headerCrc[20] ^= 1;  // inside IHDR
  std::vector<uint8_t> notPng = {1, 2, 3, 4, 5, 6, 7, 8};
  // Chunks after IHDR whose length fields claim almost 2 GB: refused without asking for it.
  auto hugeChunk = [&](const char *type) {
    // Signature and IHDR, then a chunk of length 0x73737373 whose data is cut short.
    std::vector<uint8_t> f(33 + 8 + 64, 0x73);
    // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk. The next four bytes keep the
    // 0x73 filler as the length, and the type follows them.
    std::copy(good.begin(), good.begin() + 33, f.begin());
    std::copy(type, type + 4, f.begin() + 33 + 4);
    return f;
  };
  // The lines code counts only where init is 0; for files that fail to open it is a placeholder.
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    MRESULT init, lines;
  } cases[] = {{"IDAT CRC", crc, 0, 1},
               {"truncated IDAT", cut, 0, 1},
               {"IHDR CRC", headerCrc, 1, 0},
               {"huge sPLT", hugeChunk("sPLT"), 1, 0},
               {"huge unknown chunk", hugeChunk("quUx"), 1, 0},
               {"huge IDAT", hugeChunk("IDAT"), 0, 1},
               {"not a PNG", notPng, 3, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Out o = Decode(c.bytes);
    if (c.init) {
      EXPECT_EQ(o.rc, c.init);
    } else {
      EXPECT_EQ(o.rc, c.lines);
    }
  }
  PngDecoder *d = nullptr;
  EXPECT_EQ(PNG_DecodeInit(nullptr, &d), 2u);
  EXPECT_EQ(PNG_DecodeUninit(nullptr), 2u);
}

TEST(PngMemory, AllocationFailuresAreCleanedUp) {
  PngCase s;
  s.w = 30, s.h = 9;
  const auto file = MakePng(s);
  bool completed = false;
  // Fails the first allocation, then the second and so on, until a run needs fewer than n and
  // succeeds. If 59 rounds do not get that far, completed stays false and the final check fails.
  for (int n = 1; n < 60 && !completed; ++n) {
    MemStream st(file);
    QvTestFailAllocation(n);
    PngDecoder *d = nullptr;
    MRESULT rc = PNG_DecodeInit(st.get(), &d);
    if (rc == 0) {
      // Scale 0.5 turns 30 x 9 into 15 x 5, so the size tables and row buffer are allocated too,
      // and five calls fetch the whole image.
      MInt32 w = 15, h = 5;
      rc = PNG_DecodeSetDimension(d, &w, &h);
      std::vector<uint8_t> line(64);
      MInt32 first, done;
      for (int i = 0; i < 5 && rc == 0; ++i)
        rc = PNG_DecodeScanLines(d, line.data(), 1, &first, &done);
      PNG_DecodeUninit(d);
    }
    // Evaluated before the hook is reset below. If the count did not reach n, no failure was
    // injected and the run has to succeed.
    const bool injected = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (injected)
      EXPECT_NE(rc, 0u) << "allocation " << n;
    else
      completed = rc == 0;
  }
  EXPECT_TRUE(completed);
}

}  // namespace
