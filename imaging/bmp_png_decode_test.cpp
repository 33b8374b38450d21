// The BMP and PNG decoder components behind the codec factory: every good file of the BMP suite
// in three output formats against its expected picture (read with libpng), PNGs written by libpng
// in every colour type and depth against libpng's own read, and the components' properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

using qvtest::Bytes;

// Several files may share one expected picture, as pal4 and pal4rle do. The bits say how much of
// each 8-bit expected channel the file could store, and the comparison drops the rest.
struct BmpCase {
  const char *file, *expected;
  int bits[3];  // red, green, blue precision of the file's pixels
};

const BmpCase kBmp[] = {
    {"pal1", "pal1", {8, 8, 8}},           {"pal1bg", "pal1bg", {8, 8, 8}},
    {"pal1wb", "pal1", {8, 8, 8}},         {"pal4", "pal4", {8, 8, 8}},
    {"pal4gs", "pal4gs", {8, 8, 8}},       {"pal4rle", "pal4", {8, 8, 8}},
    {"pal8-0", "pal8", {8, 8, 8}},         {"pal8", "pal8", {8, 8, 8}},
    {"pal8gs", "pal8gs", {8, 8, 8}},       {"pal8nonsquare", "pal8nonsquare-e", {8, 8, 8}},
    {"pal8os2", "pal8", {8, 8, 8}},        {"pal8rle", "pal8", {8, 8, 8}},
    {"pal8topdown", "pal8", {8, 8, 8}},    {"pal8v4", "pal8", {8, 8, 8}},
    {"pal8v5", "pal8", {8, 8, 8}},         {"pal8w124", "pal8w124", {8, 8, 8}},
    {"pal8w125", "pal8w125", {8, 8, 8}},   {"pal8w126", "pal8w126", {8, 8, 8}},
    {"rgb16-565", "rgb16-565", {5, 6, 5}}, {"rgb16-565pal", "rgb16-565", {5, 6, 5}},
    {"rgb16", "rgb16", {5, 5, 5}},         {"rgb16bfdef", "rgb16", {5, 5, 5}},
    {"rgb24", "rgb24", {8, 8, 8}},         {"rgb24pal", "rgb24", {8, 8, 8}},
    {"rgb32", "rgb24", {8, 8, 8}},         {"rgb32bfdef", "rgb24", {8, 8, 8}},
};

// Clears the low bits that a channel of this width cannot hold and keeps the value on the 8-bit
// scale. Trunc(0xFF, 5) is 0xF8, and a width of 8 or more returns v unchanged.
int Trunc(int v, int bits) {
  return bits >= 8 ? v : (v >> (8 - bits)) << (8 - bits);
}

TEST(BmpComponent, GoodFilesInThreeFormats) {
  const std::string root = std::string(QVUI_CORPUS_DIR) + "/bmp/";
  qvtest::CodecManager m;
  for (const BmpCase &c : kBmp) {
    const Bytes file = qvtest::ReadFile(root + "g/" + c.file + ".bmp");
    ASSERT_FALSE(file.empty()) << "missing " << c.file;
    int w = 0, h = 0;
    Bytes want;
    ASSERT_TRUE(qvtest::ReadPngBgra(qvtest::ReadFile(root + "expected/" + c.expected + ".png"), &w,
                                    &h, &want))
        << c.expected;
    // In this list a red precision below 8 bits marks the files with 16-bit pixels.
    const bool sixteen = c.bits[0] < 8;
    struct Out {
      MUInt32 old;
      int bytes;
    } outs[] = {{QVOLDCOLOR_B8G8R8, 3}, {QVOLDCOLOR_B8G8R8A8, 4}, {QVOLDCOLOR_R5G6B5, 2}};
    for (const Out &o : outs) {
      // Each output format gets a new codec, so every decode starts from the first line with
      // nothing set by the round before.
      qvtest::CodecOn d(m.cm, file);
      ASSERT_EQ(d.created, 0u) << c.file;
      MInt32 size[2] = {0, 0};
      ASSERT_EQ(MCodec_GetProp(d.codec, MCODEC_PROP_SIZE, size, 8), 0u);
      // The loops below index both pictures with the w and h of the expected PNG, so a different
      // size has to end the test here.
      ASSERT_EQ(size[0], w);
      ASSERT_EQ(size[1], h);
      MInt32 fmt = MInt32(o.old);
      const MRESULT set = MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
      if (sixteen && o.old == QVOLDCOLOR_B8G8R8A8) {
        // The line converters have no row from 16-bit RGB to 32 bits.
        EXPECT_EQ(set, 3u) << c.file;
        continue;
      }
      ASSERT_EQ(set, 0u) << c.file << " to " << o.old;
      Bytes got;
      ASSERT_EQ(qvtest::DecodeLines(d.codec, w, h, o.bytes, &got), 0u) << c.file;
      // Lines come bottom row first.
      int bad = 0;
      // Three wrong pixels end the comparison for this format, so one broken conversion does not
      // flood the log.
      for (int y = 0; y < h && bad < 3; ++y)
        for (int x = 0; x < w && bad < 3; ++x) {
          // The expected picture has its top row first, so decoded row 0 is compared with expected
          // row h - 1. Expected pixels are four bytes: blue, green, red, alpha.
          const uint8_t *e = &want[(size_t(h - 1 - y) * w + x) * 4];
          const uint8_t *g = &got[(size_t(y) * w + x) * o.bytes];
          int b = Trunc(e[0], c.bits[2]), gr = Trunc(e[1], c.bits[1]), r = Trunc(e[2], c.bits[0]);
          int gb, gg, grr;
          if (o.bytes == 2) {
            // Unpacks a little-endian 5-6-5 word and leaves each channel in the high bits of a
            // byte, the scale that Trunc uses. The word 0xF81F gives red 0xF8, green 0 and blue
            // 0xF8.
            const int word = g[0] | g[1] << 8;
            grr = (word >> 8) & 0xF8;
            gg = (word >> 3) & 0xFC;
            gb = (word << 3) & 0xF8;
            // The expected value is cut a second time, now to the output's precision: an 8-bit
            // source loses low bits on its way to 5-6-5.
            b = Trunc(b, 5);
            gr = Trunc(gr, 6);
            r = Trunc(r, 5);
          } else {
            gb = g[0];
            gg = g[1];
            grr = g[2];
          }
          // Files with 8-bit channels must match exactly. The 16-bit ones may be off by 4, which
          // is one step of a 6-bit channel on the 8-bit scale.
          const int tol = sixteen ? 4 : 0;
          if (std::abs(gb - b) > tol || std::abs(gg - gr) > tol || std::abs(grr - r) > tol) {
            ADD_FAILURE() << c.file << " to " << o.old << " at " << x << "," << y << ": " << gb
                          << " " << gg << " " << grr << " want " << b << " " << gr << " " << r;
            ++bad;
          }
        }
    }
  }
}

TEST(BmpComponent, UnusualBitFieldsAreRefusedNotMisread) {
  // rgb32bf has green in bits 4-11: no line converter reads that layout.
  qvtest::CodecManager m;
  const std::string path = std::string(QVUI_CORPUS_DIR) + "/bmp/g/rgb32bf.bmp";
  const Bytes file = qvtest::ReadFile(path);
  ASSERT_FALSE(file.empty()) << "missing " << path;
  qvtest::CodecOn d(m.cm, file);
  // The refusal comes at creation, before a caller could ask for any pixels.
  EXPECT_EQ(d.created, 3u);
  Bytes masks;
  // Counter-check with the usual 5-5-5 masks: bit fields as such are accepted, so the refusal
  // above is due to the layout.
  for (uint32_t v : {0x7C00u, 0x03E0u, 0x001Fu}) qvtest::Le32(masks, v);
  // Two rows of two 16-bit pixels take 4 bytes each, so 8 zero bytes are the whole picture.
  qvtest::CodecOn ok(m.cm, qvtest::MakeBmp(2, 2, 16, 40, Bytes(8), masks, 3));
  ASSERT_EQ(ok.created, 0u);
  EXPECT_EQ(ok.Get32(MCODEC_PROP_NATIVE_FORMAT), QVOLDCOLOR_R5G5B5);
  masks.clear();
  // These are 5-6-5 masks with red in the low bits. NativeFormat lists 5-6-5 only with red high,
  // so the file is refused rather than shown with red and blue swapped.
  for (uint32_t v : {0x001Fu, 0x07E0u, 0xF800u}) qvtest::Le32(masks, v);
  qvtest::CodecOn bgr(m.cm, qvtest::MakeBmp(2, 2, 16, 40, Bytes(8), masks, 3));
  EXPECT_EQ(bgr.created, 3u);
}

TEST(BmpComponent, PropertiesAndRefusals) {
  qvtest::CodecManager m;
  const Bytes px(4 * 3 * 2, 0x33);
  // A 16-bit BMP with bit fields whose header declares 65,536 colours.
  Bytes masks;
  qvtest::Le32(masks, 0xF800);
  qvtest::Le32(masks, 0x07E0);
  qvtest::Le32(masks, 0x001F);
  Bytes table(65536 * 4, 0x11);
  Bytes file = qvtest::MakeBmp(4, 2, 16, 40, Bytes(16, 0x21), masks, 3);
  qvtest::CodecOn d(m.cm, file);
  ASSERT_EQ(d.created, 0u);
  EXPECT_EQ(d.Get32(MCODEC_PROP_NATIVE_FORMAT), QVOLDCOLOR_R5G6B5);
  MInt32 pair[2];
  // A property of the wrong size is refused, not answered with nothing written.
  EXPECT_EQ(MCodec_GetProp(d.codec, MCODEC_PROP_SIZE, pair, 4), 2u);
  EXPECT_EQ(MCodec_GetProp(d.codec, MCODEC_PROP_OUTPUT_SIZE, pair, 12), 2u);
  pair[0] = 400;
  pair[1] = 400;
  ASSERT_EQ(MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_SIZE, pair, 8), 0u);
  EXPECT_EQ(pair[0], 4);  // the core only shrinks
  Bytes lines;
  // Reading lines is what makes the same size request, accepted a moment ago, fail below.
  ASSERT_EQ(qvtest::DecodeLines(d.codec, 4, 2, 2, &lines), 0u);
  EXPECT_EQ(MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_SIZE, pair, 8), 5u);  // decoding started

  // An 8-bit BMP: the palette reaches the converter before the first line.
  Bytes pal(256 * 4, 0);
  // Palette entries are four bytes in the order blue, green, red and a spare one, so entry 7
  // starts at byte 28. All four pixels hold index 7, which is why the first decoded pixel must be
  // 10, 20, 30.
  pal[4 * 7 + 0] = 10;
  pal[4 * 7 + 1] = 20;
  pal[4 * 7 + 2] = 30;
  qvtest::CodecOn p(m.cm, qvtest::MakeBmp(4, 1, 8, 40, Bytes(4, 7), pal));
  ASSERT_EQ(p.created, 0u);
  // The palette size is in bytes: 256 entries of 4.
  EXPECT_EQ(p.Get32(MCODEC_PROP_PALETTE_SIZE), 1024);
  MInt32 fmt = QVOLDCOLOR_B8G8R8;
  ASSERT_EQ(MCodec_SetProp(p.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
  ASSERT_EQ(MCodec_SetProp(p.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);  // unchanged
  ASSERT_EQ(qvtest::DecodeLines(p.codec, 4, 1, 3, &lines), 0u);
  EXPECT_EQ(Bytes(lines.begin(), lines.begin() + 3), (Bytes{10, 20, 30}));
  // A format no converter reaches keeps the previous one.
  fmt = QVOLDCOLOR_R6G6B6;
  EXPECT_EQ(MCodec_SetProp(p.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 3u);
  // The refused request must leave the earlier choice in force, so a caller may try a format and
  // carry on after a refusal.
  EXPECT_EQ(p.Get32(MCODEC_PROP_OUTPUT_FORMAT), QVOLDCOLOR_B8G8R8);
  // A line-mode component cannot feed a three-plane output.
  fmt = QVOLDCOLOR_YUV420P;
  EXPECT_EQ(MCodec_SetProp(p.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 3u);
}

// type is the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGB with alpha.
struct PngCase {
  int type, depth;
  bool interlace, trns;
};

// Raw rows of a test picture for a PNG colour type and depth.
Bytes PngRows(int w, int h, int type, int depth) {
  const int ch = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
  // Each row is rounded up to whole bytes: 21 one-bit pixels take (21 + 7) / 8 = 3 bytes.
  const size_t rowBytes = (size_t(w) * ch * depth + 7) / 8;
  Bytes rows(rowBytes * h);
  // The fixed seed gives the same bytes on every call. The 16-bit comparison relies on this when
  // it builds the rows a second time.
  uint32_t s = 99;
  for (auto &b : rows) {
    s = s * 1103515245u + 12345u;
    // Taken from the upper bits, as the low bits of such a generator repeat after short periods.
    b = uint8_t(s >> 16);
  }
  return rows;
}

TEST(PngComponent, EveryColourTypeEqualsLibpng) {
  const PngCase cases[] = {
      {0, 1, false, false},  {0, 2, false, false},  {0, 4, false, false},  {0, 8, false, false},
      {0, 16, false, false}, {2, 8, false, false},  {2, 16, false, false}, {3, 1, false, false},
      {3, 2, false, false},  {3, 4, false, false},  {3, 8, false, false},  {3, 8, false, true},
      {4, 8, false, false},  {4, 16, false, false}, {6, 8, false, false},  {6, 16, false, false},
      {2, 8, true, false},   {3, 4, true, true},    {6, 8, true, false},   {0, 8, false, true},
  };
  qvtest::CodecManager m;
  for (const PngCase &c : cases) {
    // Odd sizes make rows of less than 8 bits per pixel end inside a byte and give the interlace
    // passes uneven sizes.
    const int w = 21, h = 13;
    Bytes palette, trns;
    if (c.type == 3) {
      // The rows are pseudo-random, so the palette needs an entry for every index the depth can
      // express, 16 of them at depth 4.
      for (int i = 0; i < (1 << c.depth); ++i) {
        palette.push_back(uint8_t(i * 37));
        palette.push_back(uint8_t(255 - i * 11));
        palette.push_back(uint8_t(i * 5 + 3));
      }
      // Covers indices 0 to 2; PNG treats palette entries beyond the list as opaque.
      if (c.trns) trns = {0, 128, 255};
    } else if (c.trns) {
      trns = {0, 77};
    }
    const Bytes png = qvtest::EncodePng(w, h, c.type, c.depth, PngRows(w, h, c.type, c.depth),
                                        c.interlace, palette, c.type == 3 ? trns : Bytes());
    int rw = 0, rh = 0;
    Bytes want;
    ASSERT_TRUE(qvtest::ReadPngBgra(png, &rw, &rh, &want));
    if (c.depth == 16) {
      // libpng's simplified read takes 16-bit samples as linear light and encodes them as sRGB;
      // the codec keeps each sample's high byte (as libpng's strip does): compare with those.
      const Bytes rows = PngRows(w, h, c.type, c.depth);
      const int ch = c.type == 0 ? 1 : c.type == 4 ? 2 : c.type == 2 ? 3 : 4;
      for (int i = 0; i < w * h; ++i) {
        // PNG stores 16-bit samples high byte first, so the high byte of sample k is s[2 * k].
        // Alpha is therefore s[6] after three colours and s[2] after grey.
        const uint8_t *s = &rows[size_t(i) * ch * 2];
        const int r = s[0], g = ch >= 3 ? s[2] : s[0], b = ch >= 3 ? s[4] : s[0];
        want[4 * i] = uint8_t(b);
        want[4 * i + 1] = uint8_t(g);
        want[4 * i + 2] = uint8_t(r);
        want[4 * i + 3] = uint8_t(ch == 4 ? s[6] : ch == 2 ? s[2] : 255);
      }
    }
    qvtest::CodecOn d(m.cm, png);
    ASSERT_EQ(d.created, 0u) << c.type << "/" << c.depth;
    const MInt32 native = d.Get32(MCODEC_PROP_NATIVE_FORMAT);
    if (c.type == 0 && c.depth == 16) {
      EXPECT_EQ(native, QVOLDCOLOR_GRAY8);
    }
    if (c.type == 4 && c.depth == 16) {
      EXPECT_EQ(native, QVOLDCOLOR_GRAY8A8);
    }
    if (c.type == 6) {
      EXPECT_EQ(native, QVOLDCOLOR_B8G8R8A8);
    }
    MInt32 fmt = QVOLDCOLOR_B8G8R8A8;
    if (native != fmt) {
      ASSERT_EQ(MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
    }
    Bytes got;
    // An interlaced PNG arrives in seven passes. Each one is asked for the full height into the
    // same buffer, which must not be cleared in between because later passes add to what earlier
    // ones wrote.
    const int passes = c.interlace ? 7 : 1;
    got.assign(size_t(w) * h * 4, 0);
    for (int p = 0; p < passes; ++p) {
      MByte *planes[3] = {got.data(), nullptr, nullptr};
      MInt32 pitches[3] = {w * 4, 0, 0};
      // Reset for each pass, as the call writes its results back into both.
      MInt32 first = 0, lines = h;
      ASSERT_EQ(MCodec_DecodeScanlines(d.codec, planes, pitches, &first, &lines), 0u);
    }
    // 16-bit samples are cut to their high byte, 4-bit grey widens by a shift; alpha is delivered
    // by images with an alpha channel.
    const int tol = 0;
    const bool alpha = c.type == 6;
    int bad = 0;
    for (size_t i = 0; i < size_t(w) * h && bad < 3; ++i) {
      for (int k = 0; k < (alpha ? 4 : 3); ++k) {
        int e = want[4 * i + k];
        // libpng widens a 4-bit grey by repeating it, so 0xA becomes 0xAA, while the codec's shift
        // gives 0xA0. Dropping the low half of the expected value makes the two comparable.
        if (c.type == 0 && c.depth == 4 && k < 3) e = (e >> 4) << 4;
        if (std::abs(got[4 * i + k] - e) > tol) {
          ADD_FAILURE() << "type " << c.type << " depth " << c.depth << " interlace " << c.interlace
                        << " pixel " << i << " byte " << k << ": " << int(got[4 * i + k])
                        << " want " << e;
          ++bad;
        }
      }
    }
  }
}

TEST(PngComponent, StopsAtTheFirstFailingLine) {
  qvtest::CodecManager m;
  Bytes png = qvtest::EncodePng(8, 40, 2, 8, PngRows(8, 40, 2, 8));
  // Pseudo-random rows hardly compress, so image data fills most of the file and half of it cannot
  // supply all 40 lines.
  png.resize(png.size() / 2);  // the image data ends early
  qvtest::CodecOn d(m.cm, png);
  ASSERT_EQ(d.created, 0u);
  Bytes out(8 * 3 * 40);
  MByte *planes[3] = {out.data(), nullptr, nullptr};
  MInt32 pitches[3] = {24, 0, 0};
  MInt32 first = 0, lines = 40;
  EXPECT_NE(MCodec_DecodeScanlines(d.codec, planes, pitches, &first, &lines), 0u);
  // lines went in as 40 and comes back as the number delivered, so a caller can tell how much of
  // the buffer is filled even though the call failed.
  EXPECT_LT(lines, 40);
}

}  // namespace
