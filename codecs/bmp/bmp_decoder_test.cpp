// Tests of the BMP decoder core and its line readers: corpus files against their PNG
// renderings, hand-made files for header checks, run-length edge cases and sizing.
#include "codecs/bmp/bmp_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_internal.h"
#include "codecs/common/codec_test_util.h"
#include "platform/qv_testhooks.h"
#include "corpus.h"

using qvtest::MemStream;

namespace {

// Stores the low byte first, as BMP fields are laid out. It overwrites in place, so the vector
// must already reach past the field.
void Put16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  v[at] = (uint8_t)x;
  v[at + 1] = (uint8_t)(x >> 8);
}
void Put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

// A Windows (40-byte header) bitmap made in code.
struct BmpFile {
  // The defaults describe a 1x1 24-bit file, so a test sets only the fields it is about. No pixels
  // are supplied by default, which is enough for tests that stop at the headers.
  int32_t width = 1, height = 1;
  uint16_t bits = 24, planes = 1;
  uint32_t compression = 0, colorsUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // written after the header when non-empty
  std::vector<uint8_t> pixels;    // the pixel data as stored
  int32_t offsetBias = 0;         // added to the pixel data offset

  // Lays the parts out as file header, info header, masks, palette and pixels. With 256 palette
  // entries and no masks the pixels start at 14 + 40 + 1024 = 1078. Fields not written here stay
  // 0.
  std::vector<uint8_t> Bytes() const {
    const size_t head = 14 + 40 + masks.size() * 4 + palette.size() * 4;
    std::vector<uint8_t> f(head, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, (uint32_t)(head + pixels.size()));
    Put32(f, 10, (uint32_t)(head + offsetBias));
    Put32(f, 14, 40);
    // Positions count from the start of the file: the info header begins at 14, so its width, four
    // bytes in, lands at 18.
    Put32(f, 18, (uint32_t)width);
    Put32(f, 22, (uint32_t)height);
    Put16(f, 26, planes);
    Put16(f, 28, bits);
    Put32(f, 30, compression);
    // A set colorsUsed wins over the palette's real length, so a test can declare more entries
    // than the file holds. With neither, the field is 0, which the decoder takes as a full table
    // up to 8 bits.
    Put32(f, 46, colorsUsed ? colorsUsed : (uint32_t)palette.size());
    size_t at = 54;
    // The masks go before the palette because ParseHeaders consumes them in that order.
    for (uint32_t m : masks) Put32(f, at, m), at += 4;
    for (uint32_t c : palette) Put32(f, at, c), at += 4;
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
  }
};

// The two codes are kept apart: initRc comes from opening, rc from the last scan-line call. When
// opening is refused, rc and the sizes stay 0, so a non-zero rc shows that the file did open.
struct Decoded {
  MRESULT initRc = 0, rc = 0;
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> lines;  // output lines in delivery order
};

// Opens, optionally resizes, and decodes every line in steps of `step` lines.
Decoded Decode(const std::vector<uint8_t> &file, int32_t reqW = 0, int32_t reqH = 0, int step = 7) {
  Decoded out;
  MemStream s(file);
  BmpDecoder *d = nullptr;
  out.initRc = BMP_DecodeInit(s.get(), &d);
  if (out.initRc) {
    // A refused file must leave no handle behind, which is also why this path has nothing to
    // release.
    EXPECT_EQ(d, nullptr);
    return out;
  }
  // Zero for both sizes means that BMP_DecodeSetDimension is not called at all and the picture
  // keeps its full size.
  if (reqW || reqH) {
    EXPECT_EQ(BMP_DecodeSetDimension(d, &reqW, &reqH), 0u);
  }
  // Asked after the resize on purpose: the header reports the output size, and both the stride and
  // the loop's end depend on it.
  BmpInfoHeader h;
  EXPECT_EQ(BMP_DecodeGetInfoHeader(d, &h), 0u);
  out.width = h.biWidth;
  out.height = h.biHeight;
  out.stride = (int32_t)BmpStride(h.biWidth, h.biBitCount);
  std::vector<uint8_t> buf((size_t)out.stride * step);
  // Advances by what was really delivered. The number of the first line must equal the lines
  // received so far, and a call that delivers nothing ends the loop instead of repeating forever.
  // Lines of a failing call are not kept.
  for (int32_t done = 0; done < out.height;) {
    MInt32 first = -1, got = 0;
    out.rc = BMP_DecodeScanLines(d, buf.data(), step, &first, &got);
    if (out.rc) break;
    EXPECT_EQ(first, done);
    if (got <= 0) break;
    out.lines.insert(out.lines.end(), buf.begin(), buf.begin() + (size_t)got * out.stride);
    done += got;
  }
  BMP_DecodeUninit(d);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Corpus: the decoded lines, turned into RGB through the palette or the masks, match the PNG
// rendering of the same picture.

uint32_t MaskShift(uint32_t m) {
  // Counts the zero bits below the mask: 0x7C00 gives 10. The test for a zero mask keeps the loop
  // from running forever.
  uint32_t s = 0;
  while (m && !(m & 1)) m >>= 1, ++s;
  return s;
}

// Stretches a channel to 0..255 with rounding. For mask 0x7C00 the maximum is 31, so a value of 16
// becomes (16 * 255 + 15) / 31 = 132. An empty mask yields 0 and avoids the division by zero.
int Scale(uint32_t v, uint32_t m) {
  if (!m) return 0;
  const uint32_t max = m >> MaskShift(m);
  return (int)((v * 255 + max / 2) / max);
}

// RGB (3 bytes a pixel, top row first) of a decoded BMP.
std::vector<uint8_t> ToRgb(const std::vector<uint8_t> &file, const Decoded &dec) {
  // Opens the file a second time only to fetch its depth, palette and masks; the pixels come from
  // dec. That result must hold all its lines, because rows are addressed from the end.
  MemStream s(file);
  BmpDecoder *d = nullptr;
  EXPECT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  BmpInfoHeader h;
  BMP_DecodeGetInfoHeader(d, &h);
  MInt32 tabSize = 0;
  BMP_DecodeGetColorTab(d, nullptr, &tabSize);
  // The four spare bytes keep the vector non-empty for files without a palette.
  std::vector<uint8_t> tab((size_t)tabSize + 4);
  BMP_DecodeGetColorTab(d, tab.data(), &tabSize);
  uint32_t masks[3] = {0, 0, 0};
  const bool hasMasks = BMP_DecodeGetMask(d, masks) == 0;
  BMP_DecodeUninit(d);
  // Files without masks use the fixed layouts: five bits for each channel at 16 bits, one byte for
  // each at 32.
  if (!hasMasks && h.biBitCount == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (!hasMasks && h.biBitCount == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

  std::vector<uint8_t> rgb((size_t)dec.width * dec.height * 3);
  for (int32_t y = 0; y < dec.height; ++y) {
    // Lines come bottom row first.
    const uint8_t *line = dec.lines.data() + (size_t)(dec.height - 1 - y) * dec.stride;
    for (int32_t x = 0; x < dec.width; ++x) {
      uint8_t *o = &rgb[((size_t)y * dec.width + x) * 3];
      uint32_t idx = 0;
      switch (h.biBitCount) {
        case 1:
          // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
          idx = (line[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          // Even pixels take the high half of the byte, odd ones the low half.
          idx = (x & 1) ? line[x >> 1] & 15 : line[x >> 1] >> 4;
          break;
        case 8:
          idx = line[x];
          break;
        case 24:
          // Bytes are stored blue, green, red and are turned round here. The continue skips the
          // palette lookup, which serves only depths up to 8 bits.
          o[0] = line[x * 3 + 2], o[1] = line[x * 3 + 1], o[2] = line[x * 3];
          continue;
        default: {
          // Assembles the pixel low byte first, then cuts out each channel with its mask. Any bits
          // outside the three masks are ignored.
          const uint32_t p = h.biBitCount == 16 ? (uint32_t)(line[x * 2] | line[x * 2 + 1] << 8)
                                                : (uint32_t)(line[x * 4] | line[x * 4 + 1] << 8 |
                                                             line[x * 4 + 2] << 16 |
                                                             (uint32_t)line[x * 4 + 3] << 24);
          for (int c = 0; c < 3; ++c)
            o[c] = (uint8_t)Scale((p & masks[c]) >> MaskShift(masks[c]), masks[c]);
          continue;
        }
      }
      // Every delivered index must fall inside the table that the decoder reports.
      EXPECT_LT(idx * 4, (uint32_t)tabSize);
      // Table entries are blue, green, red and an unused byte, hence the reversed order.
      o[0] = tab[idx * 4 + 2], o[1] = tab[idx * 4 + 1], o[2] = tab[idx * 4];
    }
  }
  return rgb;
}

// Several corpus files hold the same picture in different encodings and share one rendering. A
// name that is not listed is its own rendering.
std::string ExpectedFor(const std::string &name) {
  static const std::map<std::string, std::string> shared = {{"pal1wb", "pal1"},
                                                            {"pal4rle", "pal4"},
                                                            {"pal8-0", "pal8"},
                                                            {"pal8os2", "pal8"},
                                                            {"pal8rle", "pal8"},
                                                            {"pal8topdown", "pal8"},
                                                            {"pal8v4", "pal8"},
                                                            {"pal8v5", "pal8"},
                                                            {"pal8nonsquare", "pal8nonsquare-e"},
                                                            {"rgb16-565pal", "rgb16-565"},
                                                            {"rgb16bfdef", "rgb16"},
                                                            {"rgb24pal", "rgb24"},
                                                            {"rgb32", "rgb24"},
                                                            {"rgb32bf", "rgb24"},
                                                            {"rgb32bfdef", "rgb24"}};
  auto it = shared.find(name);
  return it == shared.end() ? name : it->second;
}

// Compares each file at full size, pixel by pixel. The size assertions come before ToRgb and the
// comparison, because both index their arrays by those dimensions.
TEST(BmpCorpus, GoodFilesMatchTheirRenderings) {
  const std::string dir = qvtest::CorpusDir("bmp/g");
  const auto files = qvtest::ListFiles(dir, ".bmp");
  QVTEST_NEED_CORPUS(!files.empty(), "BMP corpus not found at " + dir);
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    const auto bytes = qvtest::ReadFile(dir + "/" + f);
    const Decoded dec = Decode(bytes);
    ASSERT_EQ(dec.initRc, 0u);
    ASSERT_EQ(dec.rc, 0u);
    // Cuts off the four characters of ".bmp" to get the name of the rendering.
    const std::string base = f.substr(0, f.size() - 4);
    uint32_t ew = 0, eh = 0;
    const auto png = qvtest::DecodePngRgba(
        qvtest::ReadFile(qvtest::CorpusDir("bmp/expected") + "/" + ExpectedFor(base) + ".png"), &ew,
        &eh);
    ASSERT_FALSE(png.empty()) << "no rendering for " << base;
    ASSERT_EQ((int32_t)ew, dec.width);
    ASSERT_EQ((int32_t)eh, dec.height);
    const auto rgb = ToRgb(bytes, dec);
    // Palette and 24-bit pixels are exact; narrow mask channels allow rounding differences.
    const int tol = (f.find("rgb16") != std::string::npos) ? 4 : 0;
    int bad = 0;
    // Stops after five differing pixels in a file, so one broken file does not flood the report.
    for (size_t i = 0; i < (size_t)ew * eh && bad < 5; ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs((int)rgb[i * 3 + c] - (int)png[i * 4 + c]) > tol) {
          ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << (int)rgb[i * 3 + c]
                        << " vs " << (int)png[i * 4 + c];
          // Counted once for each pixel: the break that follows leaves the channel loop at the
          // first bad channel.
          ++bad;
          break;
        }
  }
}

// Bad and questionable files: each one is refused by the header check with the code of the
// table, or decoded to the end (with the lines' result of the table: a cut file reports the short
// read, an unsupported compression inside the data 3). Decoding shrunk as well lets the sanitizers
// cover the resampling paths.
TEST(BmpCorpus, BadAndQuestionableFilesGiveTheirOutcomes) {
  struct Outcome {
    const char *sub;  // b or q
    const char *file;
    MRESULT init;   // result of BMP_DecodeInit
    MRESULT lines;  // result of reading every line
    int32_t width, height;
  } const table[] = {
      {"b", "badbitcount.bmp", 3, 0, 0, 0},
      {"b", "badbitssize.bmp", 0, 0, 127, 64},
      {"b", "baddens1.bmp", 0, 0, 127, 64},
      {"b", "baddens2.bmp", 0, 0, 127, 64},
      {"b", "badfilesize.bmp", 0, 0, 127, 64},
      {"b", "badheadersize.bmp", 3, 0, 0, 0},
      {"b", "badpalettesize.bmp", 3, 0, 0, 0},
      {"b", "badplanes.bmp", 0, 0, 127, 64},
      {"b", "badrle.bmp", 0, 0, 127, 64},
      {"b", "badrle4.bmp", 0, 0, 127, 64},
      {"b", "badrle4bis.bmp", 0, 0, 127, 64},
      {"b", "badrle4ter.bmp", 0, 0, 127, 64},
      {"b", "badrlebis.bmp", 0, 0, 127, 64},
      {"b", "badrleter.bmp", 0, 0, 127, 64},
      {"b", "badwidth.bmp", 3, 0, 0, 0},
      {"b", "pal8badindex.bmp", 0, 0, 127, 64},
      {"b", "reallybig.bmp", 3, 0, 0, 0},
      {"b", "rgb16-880.bmp", 0, 0, 127, 64},
      {"b", "rletopdown.bmp", 3, 0, 0, 0},
      {"b", "shortfile.bmp", 0, 4102, 127, 64},
      {"q", "pal1huffmsb.bmp", 3, 0, 0, 0},
      {"q", "pal1p1.bmp", 0, 0, 127, 64},
      {"q", "pal2.bmp", 3, 0, 0, 0},
      {"q", "pal2color.bmp", 3, 0, 0, 0},
      {"q", "pal4rlecut.bmp", 0, 0, 127, 64},
      {"q", "pal4rletrns.bmp", 0, 0, 127, 64},
      {"q", "pal8offs.bmp", 0, 0, 127, 64},
      {"q", "pal8os2-hs.bmp", 0, 0, 127, 64},
      {"q", "pal8os2-sz.bmp", 0, 0, 127, 64},
      {"q", "pal8os2sp.bmp", 0, 4102, 127, 64},
      {"q", "pal8os2v2-16.bmp", 3, 0, 0, 0},
      {"q", "pal8os2v2-40sz.bmp", 0, 0, 127, 64},
      {"q", "pal8os2v2-sz.bmp", 3, 0, 0, 0},
      {"q", "pal8os2v2.bmp", 3, 0, 0, 0},
      {"q", "pal8oversizepal.bmp", 3, 0, 0, 0},
      {"q", "pal8rlecut.bmp", 0, 0, 127, 64},
      {"q", "pal8rletrns.bmp", 0, 0, 127, 64},
      {"q", "rgb16-231.bmp", 0, 0, 127, 64},
      {"q", "rgb16-3103.bmp", 0, 0, 127, 64},
      {"q", "rgb16faketrns.bmp", 0, 0, 127, 64},
      {"q", "rgb24jpeg.bmp", 3, 0, 0, 0},
      {"q", "rgb24largepal.bmp", 3, 0, 0, 0},
      {"q", "rgb24lprof.bmp", 0, 0, 127, 64},
      {"q", "rgb24png.bmp", 3, 0, 0, 0},
      {"q", "rgb24prof.bmp", 0, 0, 127, 64},
      {"q", "rgb24prof2.bmp", 0, 0, 127, 64},
      {"q", "rgb24rle24.bmp", 3, 0, 0, 0},
      {"q", "rgb32-111110.bmp", 0, 0, 127, 64},
      {"q", "rgb32-7187.bmp", 0, 0, 127, 64},
      {"q", "rgb32-xbgr.bmp", 0, 0, 127, 64},
      {"q", "rgb32fakealpha.bmp", 0, 0, 127, 64},
      {"q", "rgb32h52.bmp", 3, 0, 0, 0},
      {"q", "rgba16-1924.bmp", 0, 0, 127, 64},
      {"q", "rgba16-4444.bmp", 0, 0, 127, 64},
      {"q", "rgba16-5551.bmp", 0, 0, 127, 64},
      {"q", "rgba32-1.bmp", 0, 0, 127, 64},
      {"q", "rgba32-1010102.bmp", 0, 0, 127, 64},
      {"q", "rgba32-2.bmp", 0, 0, 127, 64},
      {"q", "rgba32-61754.bmp", 0, 0, 127, 64},
      {"q", "rgba32-81284.bmp", 0, 0, 127, 64},
      {"q", "rgba32abf.bmp", 0, 3, 127, 64},
      {"q", "rgba32h56.bmp", 0, 0, 127, 64},
      {"q", "rgba64.bmp", 3, 0, 0, 0},
  };
  // Counts files that have an entry, so that the last check can also detect entries without a
  // file.
  size_t found = 0;
  for (const char *sub : {"b", "q"}) {
    const std::string dir = qvtest::CorpusDir((std::string("bmp/") + sub).c_str());
    for (const std::string &f : qvtest::ListFiles(dir, ".bmp")) {
      SCOPED_TRACE(std::string(sub) + "/" + f);
      const Outcome *want = nullptr;
      // Both the directory and the name must match.
      for (const Outcome &o : table)
        if (f == o.file && std::string(sub) == o.sub) want = &o;
      // A file newly added to the corpus fails here until its expected outcome is entered in the
      // table.
      ASSERT_NE(want, nullptr) << "a corpus file without an expected outcome";
      ++found;
      const auto bytes = qvtest::ReadFile(dir + "/" + f);
      // Steps of 5 do not divide the 64 lines, so the thirteenth call asks for 5 and gets the
      // remaining 4.
      const Decoded dec = Decode(bytes, 0, 0, 5);
      EXPECT_EQ(dec.initRc, want->init);
      EXPECT_EQ(dec.rc, want->lines);
      EXPECT_EQ(dec.width, want->width);
      EXPECT_EQ(dec.height, want->height);
      // The result is dropped, as the table describes full-size decoding only. A 127x64 picture
      // fitted into 13x13 comes out as 13x7.
      Decode(bytes, 13, 13, 5);
    }
  }
  QVTEST_NEED_CORPUS(found > 0, "BMP corpus not found");
  EXPECT_EQ(found, sizeof(table) / sizeof(table[0])) << "expected files missing from the corpus";
}

// ---------------------------------------------------------------------------------------------
// Headers.

TEST(BmpHeader, InvalidHeadersAreRefused) {
  // Each case applies one change to the valid default file, so the expected code can be traced to
  // that change.
  struct Case {
    const char *what;
    void (*edit)(BmpFile &);
    MRESULT rc;
  };
  const Case cases[] = {
      {"width 0", [](BmpFile &b) { b.width = 0; }, 3},
      {"negative width", [](BmpFile &b) { b.width = -5; }, 3},
      {"height 0", [](BmpFile &b) { b.height = 0; }, 3},
      {"height INT32_MIN", [](BmpFile &b) { b.height = INT32_MIN; }, 3},
      {"width past the 16-bit index tables", [](BmpFile &b) { b.width = 70000; }, 3},
      {"huge height", [](BmpFile &b) { b.height = 0x7FFFFFFF; }, 3},
      {"bit count 12", [](BmpFile &b) { b.bits = 12; }, 3},
      {"bit count 2", [](BmpFile &b) { b.bits = 2; }, 3},
      {"bit count 64", [](BmpFile &b) { b.bits = 64; }, 3},
      {"8-bit with 300 colours", [](BmpFile &b) { b.bits = 8, b.colorsUsed = 300; }, 3},
      {"24-bit with 300 colours", [](BmpFile &b) { b.colorsUsed = 300; }, 3},
      {"top-down RLE8",
       [](BmpFile &b) { b.bits = 8, b.compression = 1, b.height = -2, b.palette.assign(4, 0); }, 3},
      {"palette cut short", [](BmpFile &b) { b.bits = 8, b.colorsUsed = 200; }, 4102},
      {"plain lines past 2 GiB", [](BmpFile &b) { b.width = 60000, b.height = 20000; }, 3},
  };
  // Two cases rest on arithmetic. At 60000 pixels a 24-bit line takes 180000 bytes, and 20000 such
  // lines make 3.6 billion, beyond a 32-bit signed offset. The cut palette declares 200 entries,
  // 800 bytes, but stores none, so it ends as a read failure, 4102, and not as a header error.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BmpFile b;
    c.edit(b);
    auto bytes = b.Bytes();
    MemStream s(bytes);
    // Starts as a non-null value so that the check below proves that BMP_DecodeInit resets the
    // handle when it fails.
    BmpDecoder *d = reinterpret_cast<BmpDecoder *>(1);
    EXPECT_EQ(BMP_DecodeInit(s.get(), &d), c.rc);
    EXPECT_EQ(d, nullptr);
  }
}

TEST(BmpHeader, MagicSizeAndTruncation) {
  BmpFile b;
  b.pixels = {1, 2, 3, 0};
  const auto good = b.Bytes();
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    MRESULT rc;
  };
  auto badMagic = good;
  badMagic[0] = 'X';
  auto badSize = good;
  // 20 is not one of the accepted header sizes, so the file is refused before any further field is
  // read.
  Put32(badSize, 14, 20);
  // Ten bytes end inside the 14-byte file header. Thirty leave 16 of the info header's 40, so its
  // size field can be read but the header as a whole cannot.
  std::vector<uint8_t> cut10(good.begin(), good.begin() + 10);
  std::vector<uint8_t> cut30(good.begin(), good.begin() + 30);
  const Case cases[] = {{"magic", badMagic, 3},
                        {"header size 20", badSize, 3},
                        {"file header cut", cut10, 4102},
                        {"info header cut", cut30, 4102}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MemStream s(c.bytes);
    BmpDecoder *d = nullptr;
    EXPECT_EQ(BMP_DecodeInit(s.get(), &d), c.rc);
  }
  BmpDecoder *d = nullptr;
  // A missing stream and a missing result pointer are argument errors, reported as 2 before
  // anything is read.
  EXPECT_EQ(BMP_DecodeInit(nullptr, &d), 2u);
  MemStream s(good);
  EXPECT_EQ(BMP_DecodeInit(s.get(), nullptr), 2u);
}

TEST(BmpHeader, OneByOne24BitIsOnePaddedLine) {
  BmpFile b;
  b.pixels = {0x10, 0x20, 0x30, 0xEE};  // the pad byte in the file is not delivered
  const Decoded dec = Decode(b.Bytes());
  ASSERT_EQ(dec.rc, 0u);
  EXPECT_EQ(dec.lines, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0xEE}));
  // Three pixel bytes are rounded up to a line of four.
  EXPECT_EQ(dec.stride, 4);
}

TEST(BmpHeader, GettersReportTableMaskAndType) {
  BmpFile p8;
  p8.bits = 8;
  p8.palette.assign(256, 0x112233);
  p8.pixels.assign(4, 0);
  auto bytes = p8.Bytes();
  MemStream s(bytes);
  BmpDecoder *d = nullptr;
  ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  MInt32 size = -1, type = -1;
  EXPECT_EQ(BMP_DecodeGetColorTab(d, nullptr, &size), 0u);
  // 256 entries of four bytes each. The null buffer asks for the size only.
  EXPECT_EQ(size, 1024);
  uint32_t masks[3];
  // Code 5 says that the file has no masks, which sets it apart from the argument error 2 checked
  // further down.
  EXPECT_EQ(BMP_DecodeGetMask(d, masks), 5u);
  EXPECT_EQ(BMP_DecodeGetBmpType(d, &type), 0u);
  EXPECT_EQ(type, 0);
  // Takes effect because no line has been read yet. The colour 0x112233 is stored as 33 22 11 00
  // and comes back as 11 22 33 00.
  EXPECT_EQ(BMP_DecodeSetRGBInvert(d), 0u);
  std::vector<uint8_t> tab(1024);
  EXPECT_EQ(BMP_DecodeGetColorTab(d, tab.data(), &size), 0u);
  EXPECT_EQ(tab[0], 0x11);  // red and blue exchanged
  EXPECT_EQ(tab[2], 0x33);
  EXPECT_EQ(BMP_DecodeGetColorTab(nullptr, nullptr, &size), 2u);
  EXPECT_EQ(BMP_DecodeGetMask(d, nullptr), 2u);
  BMP_DecodeUninit(d);

  BmpFile rgb;
  rgb.pixels = {0, 0, 0, 0};
  auto rgbBytes = rgb.Bytes();
  MemStream s2(rgbBytes);
  ASSERT_EQ(BMP_DecodeInit(s2.get(), &d), 0u);
  EXPECT_EQ(BMP_DecodeGetColorTab(d, nullptr, &size), 0u);
  // Without a palette the call still succeeds and reports a size of 0.
  EXPECT_EQ(size, 0);
  BMP_DecodeUninit(d);
}

TEST(BmpHeader, Os2PaletteFileReadsPixelsAfterItsTable) {
  // 12-byte header, 256 three-byte entries, then the pixels at 26 + 768 whatever the file
  // header's offset says.
  std::vector<uint8_t> f(26 + 768, 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 10, 5);  // wrong on purpose
  // Selects the 12-byte header, whose width, height, planes and bit count are 16-bit fields
  // starting at 18.
  Put32(f, 14, 12);
  Put16(f, 18, 3);
  Put16(f, 20, 1);
  Put16(f, 22, 1);
  Put16(f, 24, 8);
  // Only the first byte of each three-byte entry is set, to the entry's own number, which makes a
  // shifted table easy to spot.
  for (int i = 0; i < 256; ++i) f[26 + i * 3] = (uint8_t)i;
  // Three pixels and one byte that pads the line to four.
  f.insert(f.end(), {7, 8, 9, 0});
  MemStream s(f);
  BmpDecoder *d = nullptr;
  ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  MInt32 type = 0, size = 0, got = 0;
  BMP_DecodeGetBmpType(d, &type);
  EXPECT_EQ(type, 1);
  std::vector<uint8_t> tab(1024);
  BMP_DecodeGetColorTab(d, tab.data(), &size);
  EXPECT_EQ(size, 1024);
  // Entry 5 lies at byte 15 of the file's table but at byte 20 of the returned one. Its fourth
  // byte does not exist in the file and must read 0.
  EXPECT_EQ(tab[5 * 4], 5);
  EXPECT_EQ(tab[5 * 4 + 3], 0);
  uint8_t line[4];
  // The 7 can only arrive if the line is read from position 794 and not from the offset of 5 given
  // in the file header. The number of the first line is optional, hence the null.
  EXPECT_EQ(BMP_DecodeScanLines(d, line, 1, nullptr, &got), 0u);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(line[0], 7);
  EXPECT_EQ(line[2], 9);
  BMP_DecodeUninit(d);
}

TEST(BmpHeader, FileInfoWithoutAHandle) {
  BmpFile b;
  b.width = 33;
  // A negative height marks a top-down file; the query reports it as 9.
  b.height = -9;
  b.bits = 8;
  b.palette.assign(2, 0);
  b.colorsUsed = 2;
  auto bytes = b.Bytes();
  MemStream s(bytes);
  MInt32 w = 0, h = 0, bits = 0;
  EXPECT_EQ(BMP_GetInfoFromFile(s.get(), &w, &h, &bits), 0u);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(BMP_GetInfoFromFile(nullptr, &w, &h, &bits), 2u);
  // Sixteen bytes leave only two of the header size field that starts at 14, so the very first
  // read comes up short.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 16);
  MemStream s2(cut);
  EXPECT_EQ(BMP_GetInfoFromFile(s2.get(), &w, &h, &bits), 4102u);
}

// ---------------------------------------------------------------------------------------------
// Sizing and line order.

TEST(BmpSize, OutputSizeIsAFitInsideReduction) {
  // Requested sizes are boxes. For 100x50 into 50x2 the ratios are 2 and 25, so the height decides
  // and the width becomes 100 * 2 / 50 = 4. The 2000x1 case shows that the height never drops to
  // 0. Zero, negative and larger requests all return the full size.
  struct Case {
    int32_t srcW, srcH, reqW, reqH, outW, outH;
  } cases[] = {
      {100, 50, 10, 10, 10, 5}, {100, 50, 50, 2, 4, 2},       {2000, 1, 3, 3, 3, 1},
      {100, 50, 0, 0, 100, 50}, {100, 50, 200, 200, 100, 50}, {100, 50, -3, 10, 100, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.srcW << "x" << c.srcH << " -> " << c.reqW << "x" << c.reqH);
    BmpFile b;
    b.width = c.srcW;
    b.height = c.srcH;
    b.bits = 8;
    b.palette.assign(256, 0);
    b.pixels.assign((size_t)BmpStride(c.srcW, 8) * c.srcH, 1);
    auto bytes = b.Bytes();
    MemStream s(bytes);
    BmpDecoder *d = nullptr;
    ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
    // Copies, because the call overwrites both with the size it chose.
    MInt32 w = c.reqW, h = c.reqH;
    EXPECT_EQ(BMP_DecodeSetDimension(d, &w, &h), 0u);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
    // A null pointer is refused with 2 before the decoder is changed.
    EXPECT_EQ(BMP_DecodeSetDimension(d, nullptr, &h), 2u);
    BMP_DecodeUninit(d);
  }
}

TEST(BmpSize, ShrinkPicksNearestPixelsForEveryDepth) {
  // 16 pixels wide, 2 lines; pixel x holds the value x (as far as the depth allows).
  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    BmpFile b;
    b.width = 16;
    b.height = 2;
    b.bits = bits;
    // A full palette keeps index clamping out of this test. Depths above 8 bits get no palette.
    if (bits <= 8) b.palette.assign(1u << bits, 0);
    const int32_t stride = (int32_t)BmpStride(16, bits);
    b.pixels.assign((size_t)stride * 2, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 16; ++x) {
        uint8_t *p = &b.pixels[(size_t)y * stride];
        if (bits == 1) {
          // One bit cannot hold x, so every fourth pixel is set instead. After halving, these show
          // up at the even output positions.
          if (x % 4 == 0) p[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        } else if (bits == 4) {
          p[x >> 1] |= (uint8_t)((x & 1) ? x : x << 4);
        } else {
          // Byte k of pixel x holds x + 16 * k. As x stays below 16, each value names both its
          // pixel and its byte, so a swapped byte shows as clearly as a wrong pixel.
          for (int k = 0; k < bits / 8; ++k) p[x * (bits / 8) + k] = (uint8_t)(x + k * 16);
        }
      }
    // Both ratios are 2, so 16x2 becomes 8x1 with scale 2, and output pixel i must come from
    // source pixel 2 * i.
    const Decoded dec = Decode(b.Bytes(), 8, 1);
    ASSERT_EQ(dec.rc, 0u);
    ASSERT_EQ(dec.width, 8);
    ASSERT_EQ(dec.height, 1);
    for (int i = 0; i < 8; ++i) {
      const int src = i * 2;
      const uint8_t *o = dec.lines.data();
      if (bits == 1)
        EXPECT_EQ((o[i >> 3] >> (7 - (i & 7))) & 1, src % 4 == 0 ? 1 : 0) << i;
      else if (bits == 4)
        EXPECT_EQ((i & 1) ? o[i >> 1] & 15 : o[i >> 1] >> 4, src) << i;
      else
        for (int k = 0; k < bits / 8; ++k) EXPECT_EQ(o[i * (bits / 8) + k], src + k * 16) << i;
    }
  }
}

TEST(BmpSize, TopDownFilesDeliverTheBottomRowFirst) {
  BmpFile up;
  up.width = 1;
  up.height = 3;
  up.bits = 8;
  up.palette.assign(4, 0);
  up.pixels = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};  // file order: bottom row first
  // The same picture stored the other way round: negative height and the lines in reverse. Both
  // files must deliver identical output, starting with the bottom row, value 1.
  BmpFile down = up;
  down.height = -3;
  down.pixels = {3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  const Decoded a = Decode(up.Bytes()), b = Decode(down.Bytes());
  ASSERT_EQ(a.rc, 0u);
  ASSERT_EQ(b.rc, 0u);
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.lines[0], 1);

  // A toggle before the first line reverses the order; after it, it has no effect.
  auto bytes = up.Bytes();
  MemStream s(bytes);
  BmpDecoder *d = nullptr;
  ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  // The file is stored bottom row first, so after the toggle the line with value 3 comes out
  // first.
  EXPECT_EQ(BMP_DecodeSetInvertion(d, 1), 0u);
  uint8_t line[4];
  MInt32 got = 0;
  ASSERT_EQ(BMP_DecodeScanLines(d, line, 1, nullptr, &got), 0u);
  EXPECT_EQ(line[0], 3);
  EXPECT_EQ(BMP_DecodeSetInvertion(d, 1), 0u);
  ASSERT_EQ(BMP_DecodeScanLines(d, line, 1, nullptr, &got), 0u);
  EXPECT_EQ(line[0], 2);
  BMP_DecodeUninit(d);
}

TEST(BmpSize, ScanLinesClampToWhatRemains) {
  BmpFile b;
  b.width = 2;
  b.height = 3;
  // Two 24-bit pixels take 6 bytes, padded to 8, for each of the 3 lines.
  b.pixels.assign(8 * 3, 5);
  auto bytes = b.Bytes();
  MemStream s(bytes);
  BmpDecoder *d = nullptr;
  ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  std::vector<uint8_t> buf(8 * 10, 0xAA);
  MInt32 first = -1, got = -1;
  EXPECT_EQ(BMP_DecodeScanLines(d, buf.data(), 2, &first, &got), 0u);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(got, 2);
  // Fills the buffer with a marker again, so the check below can tell which bytes the second call
  // wrote.
  std::fill(buf.begin(), buf.end(), 0xAA);
  EXPECT_EQ(BMP_DecodeScanLines(d, buf.data(), 10, &first, &got), 0u);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(buf[8], 0xAA);  // only one line was touched
  // Asking again after the last line is not an error: the call returns 0 and delivers 0 lines,
  // which is how a reading loop can end.
  EXPECT_EQ(BMP_DecodeScanLines(d, buf.data(), 10, &first, &got), 0u);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(BMP_DecodeScanLines(d, nullptr, 1, &first, &got), 2u);
  EXPECT_EQ(BMP_DecodeScanLines(d, buf.data(), 1, &first, nullptr), 2u);
  BMP_DecodeUninit(d);
}

TEST(BmpLines, TruncatedPlainDataIsAReadFailure) {
  BmpFile b;
  b.width = 4;
  b.height = 4;
  // Each line takes 12 bytes and only 5 of the fourth are present. With a step of 4 all lines are
  // requested in one call, which must report the short read.
  b.pixels.assign(12 * 3 + 5, 9);  // the last line is cut
  const Decoded dec = Decode(b.Bytes(), 0, 0, 4);
  EXPECT_EQ(dec.rc, 4102u);
}

TEST(BmpLines, PaletteIndicesBeyondTheTableAreClamped) {
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> pixels;
    uint32_t colors;
    std::vector<uint8_t> expect;
  } cases[] = {
      {8, {0, 3, 200, 255}, 4, {0, 3, 3, 3}},
      {4, {0x0F, 0x25, 0, 0}, 3, {0x02, 0x22, 0, 0}},
      {1, {0xFF, 0, 0, 0}, 1, {0x00, 0, 0, 0}},
  };
  // An index past the palette becomes its last entry. With 4 colours, 200 and 255 both turn into
  // 3. At 4 bits each half of a byte is treated alone: with 3 colours 0x25 becomes 0x22. With a
  // single colour every 1-bit pixel becomes 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    BmpFile b;
    // The widths keep each line to one four-byte unit, matching the four expected bytes.
    b.width = c.bits == 8 ? 4 : c.bits == 4 ? 4 : 8;
    b.bits = c.bits;
    b.colorsUsed = c.colors;
    b.palette.assign(c.colors, 0x808080);
    b.pixels = c.pixels;
    const Decoded dec = Decode(b.Bytes());
    ASSERT_EQ(dec.rc, 0u);
    EXPECT_EQ(dec.lines, c.expect);
  }
}

TEST(BmpLines, RedBlueSwap) {
  struct Case {
    uint16_t bits;
    std::vector<uint32_t> masks;
    std::vector<uint8_t> in, out;
  } cases[] = {
      {16, {}, {0x00, 0x7C, 0, 0}, {0x1F, 0x00, 0, 0}},
      {16, {0xF800, 0x07E0, 0x001F}, {0x00, 0xF8, 0, 0}, {0x1F, 0x00, 0, 0}},
      {24, {}, {1, 2, 3, 0}, {3, 2, 1, 0}},
      {32, {}, {1, 2, 3, 4}, {3, 2, 1, 4}},
  };
  // At 16 bits the full red field moves to the blue end: 0x7C00 without masks and 0xF800 with the
  // 5-6-5 masks both become 0x001F. At 32 bits the fourth byte stays where it is.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bits);
    BmpFile b;
    b.bits = c.bits;
    // Compression 3 announces masks; Bytes() writes them directly behind the 40-byte header.
    if (!c.masks.empty()) b.compression = 3, b.masks = c.masks;
    b.pixels = c.in;
    auto bytes = b.Bytes();
    MemStream s(bytes);
    BmpDecoder *d = nullptr;
    ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
    // Must come before the first scan-line call, since later requests are ignored.
    BMP_DecodeSetRGBInvert(d);
    std::vector<uint8_t> line(4);
    MInt32 got = 0;
    ASSERT_EQ(BMP_DecodeScanLines(d, line.data(), 1, nullptr, &got), 0u);
    EXPECT_EQ(line, c.out);
    BMP_DecodeUninit(d);
  }
}

// ---------------------------------------------------------------------------------------------
// Run-length files.

BmpFile Rle(uint16_t bits, int32_t w, int32_t h, std::vector<uint8_t> data) {
  // Compression 1 goes with 8 bits and 2 with 4 bits, the pairs the decoder has readers for. The
  // palette is full size, so no index in the data is clamped.
  BmpFile b;
  b.width = w;
  b.height = h;
  b.bits = bits;
  b.compression = bits == 8 ? 1 : 2;
  b.palette.assign(1u << bits, 0);
  b.pixels = std::move(data);
  return b;
}

// Builds the expected output from short rows. Missing bytes are 0, like pixels that the run-length
// data never sets, so an empty row stands for a skipped line.
std::vector<uint8_t> Lines(int stride, std::vector<std::vector<uint8_t>> rows) {
  std::vector<uint8_t> out;
  for (auto &r : rows) {
    r.resize((size_t)stride, 0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(BmpRle, LinesDecodeAsEncoded) {
  struct Case {
    const char *what;
    uint16_t bits;
    int32_t w, h;
    std::vector<uint8_t> data;
    std::vector<std::vector<uint8_t>> rows;  // expected output lines, bottom first
  } cases[] = {
      {"run then end of line", 8, 8, 1, {3, 0x41, 0, 0}, {{0x41, 0x41, 0x41}}},
      {"absolute run with pad", 8, 8, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {{1, 2, 3}}},
      {"run cut at the stride", 8, 10, 1, {255, 7, 0, 1}, {std::vector<uint8_t>(12, 7)}},
      {"delta: skipped line, then x + 5",
       8,
       12,
       3,
       {2, 9, 0, 2, 5, 2, 1, 4, 0, 1},
       {{9, 9}, {}, {0, 0, 0, 0, 0, 0, 0, 4}}},
      {"early end of bitmap", 8, 4, 3, {2, 6, 0, 1}, {{6, 6}, {}, {}}},
      {"RLE4 run", 4, 8, 1, {5, 0x12, 0, 1}, {{0x12, 0x12, 0x10}}},
      {"RLE4 absolute run from an odd pixel",
       4,
       8,
       1,
       {1, 0x70, 0, 3, 0xAB, 0xC0, 0, 1},
       {{0x7A, 0xBC}}},
      {"RLE4 delta into the next-but-one line",
       4,
       8,
       3,
       {2, 0x11, 0, 2, 3, 2, 2, 0x22, 0, 1},
       {{0x11}, {}, {0x00, 0x00, 0x02, 0x20}}},
  };
  // In the first delta case, {2, 9} fills pixels 0 and 1, then the delta adds 5 to x and 2 to the
  // line, so the single 4 lands at pixel 7 of the third line. In the RLE4 case with the odd start,
  // one pixel 7 is followed by A, B and C, which pack into 0x7A 0xBC.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // With a step of 2 the three-line cases are split over two calls, so a line also has to decode
    // correctly when it opens a call.
    const Decoded dec = Decode(Rle(c.bits, c.w, c.h, c.data).Bytes(), 0, 0, 2);
    ASSERT_EQ(dec.initRc, 0u);
    ASSERT_EQ(dec.rc, 0u);
    EXPECT_EQ(dec.lines, Lines(dec.stride, c.rows));
  }
}

TEST(BmpRle, EscapesPastTheLastLineStopTheWalk) {
  // More end-of-line and delta escapes than the picture has lines must not write past the
  // line-offset table.
  std::vector<uint8_t> data;
  // Fifty end-of-line escapes for a picture of two lines.
  for (int i = 0; i < 50; ++i) data.insert(data.end(), {1, 3, 0, 0});
  // Deltas of 200 and 255 lines follow, far beyond the picture, and then the end mark.
  data.insert(data.end(), {0, 2, 0, 200, 0, 2, 255, 255, 0, 1});
  for (uint16_t bits : {8, 4}) {
    const Decoded dec = Decode(Rle(bits, 4, 2, data).Bytes());
    EXPECT_EQ(dec.rc, 0u);
    EXPECT_EQ(dec.height, 2);
  }
  // Here a delta is the very first code: it jumps 250 lines in a three-line picture and is
  // followed by a pixel that has no line to go to.
  std::vector<uint8_t> delta = {0, 2, 0, 250, 1, 1, 0, 1};
  EXPECT_EQ(Decode(Rle(8, 4, 3, delta).Bytes()).rc, 0u);
}

// Each input ends inside a code: after the count of a pair, after one of a delta's two distances,
// and after two of nine announced bytes. The files open normally; the 3 comes from the first
// scan-line call, since Decode reports opening failures separately.
TEST(BmpRle, CutShortDataIsRefused) {
  struct Case {
    const char *what;
    std::vector<uint8_t> data;
  } cases[] = {{"pair cut", {3}}, {"delta cut", {0, 2, 1}}, {"absolute run cut", {0, 9, 1, 2}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (uint16_t bits : {8, 4}) EXPECT_EQ(Decode(Rle(bits, 8, 2, c.data).Bytes()).rc, 3u);
  }
}

TEST(BmpRle, SeveralLinesInOneCallUseTheirOwnStart) {
  // Three lines; the second and third are each entered by a delta at a different x.
  const std::vector<uint8_t> data = {1, 1, 0, 2, 2, 1, 1, 2, 0, 2, 3, 1, 1, 3, 0, 1};
  // A step of 3 puts all the lines into one call, so the start position has to be taken afresh for
  // each line.
  const Decoded dec = Decode(Rle(8, 8, 3, data).Bytes(), 0, 0, 3);
  ASSERT_EQ(dec.rc, 0u);
  EXPECT_EQ(dec.lines, Lines(8, {{1}, {0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 3}}));
}

TEST(BmpRle, CompressionWithoutAReaderOpensButDoesNotDecode) {
  BmpFile b = Rle(8, 4, 1, {0, 1});
  // The pair matches no branch in ParseHeaders, so no reader is set. Opening succeeds, and only
  // reading lines is refused.
  b.compression = 2;  // RLE4 with 8 bits
  auto bytes = b.Bytes();
  MemStream s(bytes);
  BmpDecoder *d = nullptr;
  ASSERT_EQ(BMP_DecodeInit(s.get(), &d), 0u);
  uint8_t line[4];
  // Starts at 9 to show that the failing call sets the count to 0.
  MInt32 got = 9;
  EXPECT_EQ(BMP_DecodeScanLines(d, line, 1, nullptr, &got), 3u);
  EXPECT_EQ(got, 0);
  BMP_DecodeUninit(d);
}

// ---------------------------------------------------------------------------------------------
// Every allocation failure on the way through Init and the first scan-line call is reported
// as 4 and leaks nothing (LeakSanitizer checks the latter).

TEST(BmpMemory, AllocationFailuresAreCleanedUp) {
  // Two files, because the table of start positions is allocated only for run-length data. The
  // second is a plain 8-bit picture, built by a lambda that is called on the spot.
  for (const auto &bytes : {Rle(8, 16, 4, {4, 1, 0, 0, 4, 2, 0, 1}).Bytes(), [] {
                              BmpFile b;
                              b.width = 9, b.height = 5, b.bits = 8, b.palette.assign(16, 0);
                              b.pixels.assign(12 * 5, 1);
                              return b.Bytes();
                            }()}) {
    bool completed = false;
    // Each round makes a later allocation fail, until a round finishes without reaching the
    // failure. The limit of 40 only guards against a loop that never completes.
    for (int n = 1; n < 40 && !completed; ++n) {
      MemStream s(bytes);
      QvTestFailAllocation(n);
      BmpDecoder *d = nullptr;
      MRESULT rc = BMP_DecodeInit(s.get(), &d);
      if (rc == 0) {
        // Shrinks as well: the 16x4 file becomes 8x2 and the 9x5 file 4x2, so 8 requested lines
        // are clamped to 2 and fit easily into the buffer.
        MInt32 w = 8, h = 2, got = 0;
        BMP_DecodeSetDimension(d, &w, &h);
        std::vector<uint8_t> buf(16 * 8);
        rc = BMP_DecodeScanLines(d, buf.data(), 8, nullptr, &got);
        BMP_DecodeUninit(d);
      }
      // The failure was hit only if at least n allocations took place. The count is read before
      // the hook is switched off.
      const bool injected = QvTestAllocationCount() >= n;
      QvTestFailAllocation(0);
      if (injected)
        EXPECT_EQ(rc, 4u) << "allocation " << n;
      else
        completed = rc == 0;
    }
    // Proves that the loop got past the last allocation and did not merely run into its limit.
    EXPECT_TRUE(completed);
  }
}

}  // namespace
