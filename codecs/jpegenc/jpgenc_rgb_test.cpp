// RGB input: the fixed-point conversion and its chroma averaging, and the RGB layouts at every
// sampling decoded by the reference decoder.
#include <gtest/gtest.h>

#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_tables.h"
#include "codecs/jpegenc/jpgenc_testutil.h"
#include "qvui/qvmem.h"
#include "corpus.h"

using namespace jpgtest;

namespace {

struct YccRef {
  MInt32 y, cb, cr;
};

// Floating-point reference that shares nothing with the encoder's tables. It is compared through a
// PSNR limit, not sample by sample, because its rounding need not match the fixed-point result.
YccRef RefConvert(MInt32 r, MInt32 g, MInt32 b) {
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  const double cb = -0.16874 * r - 0.33126 * g + 0.5 * b + 128;
  const double cr = 0.5 * r - 0.41869 * g - 0.08131 * b + 128;
  // Rounds to nearest and clamps at the top: red 255 gives a Cr of 127.5 + 128 = 255.5, which
  // rounds to 256 and must become 255. The smallest chroma is about 0.5, so there is no lower
  // clamp.
  auto q = [](double v) {
    return MInt32(std::floor(v + 0.5)) > 255 ? 255 : MInt32(std::floor(v + 0.5));
  };
  return {q(y), q(cb), q(cr)};
}

// Converts one MCU of the given RGB pixels through the encoder and returns its buffers.
struct McuOut {
  // y has room for the four luma blocks of 4:2:0. It is a raster with 8 samples per row for each
  // horizontal luma block, while cb and cr have rows of 8. With fewer luma blocks the tail of y
  // stays zero.
  MByte y[256], cb[64], cr[64];
};

// Packed pixels (layout 16), or with planes three planes of pitch w (layout 5).
McuOut ConvertOne(MInt32 sampling, const MByte *rgb, MInt32 w, MInt32 h, MInt32 pitch,
                  const MByte *const *planes = nullptr) {
  MemStream out;
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = w;
  p.height = h;
  p.layout = MByte(planes ? 5 : 16);
  p.sampling = MByte(sampling);
  JpgEncoder *e = MNull;
  McuOut o = {};
  if (xqpJpgEncoderCreate(&e, &p) != JPG_OK) return o;
  JpgEncoderRec *enc = e;
  // The source fields are filled in by hand, so that one MCU can be converted without coding a
  // scanline. For packed pixels all three plane pointers are the same address.
  for (MInt32 c = 0; c < 3; ++c) enc->rgbPlane[c] = planes ? planes[c] : rgb;
  enc->rgbPitch = planes ? w : pitch;
  enc->bandLines = h;
  JpgEncRGB2YCbCr(enc, 0, 0);
  // Luma takes the first n bytes of rgbBuffer, then come 64 of Cb and 64 of Cr: at 256 and 320 for
  // 4:2:0, at 64 and 128 for 4:4:4. With grey the chroma bytes copied still lie inside the 384
  // that the encoder allocates.
  const MInt32 n = 64 * enc->comp[0]->h * enc->comp[0]->v;
  std::memcpy(o.y, enc->rgbBuffer, size_t(n));
  std::memcpy(o.cb, enc->rgbBuffer + n, 64);
  std::memcpy(o.cr, enc->rgbBuffer + n + 64, 64);
  xqpJpgEncoderDestroy(e);
  return o;
}

}  // namespace

TEST(JpgEncColour, PrimaryColoursConvertExactly) {
  struct {
    MByte r, g, b;
    MByte y, cb, cr;
  } cases[] = {{255, 255, 255, 255, 128, 128},
               {0, 0, 0, 0, 128, 128},
               {255, 0, 0, 76, 85, 255},
               {0, 0, 255, 29, 255, 107}};
  for (const auto &c : cases) {
    const MByte px[3] = {c.r, c.g, c.b};
    const McuOut o = ConvertOne(3, px, 1, 1, 3);
    EXPECT_EQ(o.y[0], c.y);
    EXPECT_EQ(o.cb[0], c.cb);
    EXPECT_EQ(o.cr[0], c.cr);
  }
}

TEST(JpgEncColour, ChromaIsAveragedPerSampling) {
  // Red, red on the top row and blue, blue below, then a 17th column for the odd-width case.
  const MByte red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
  // Both rows are 51 bytes apart for every image cut from this array, so the 2x2 cases read its
  // left corner with the same pitch as the 17-pixel one.
  MByte px[2][17 * 3];
  for (MInt32 x = 0; x < 17; ++x) {
    std::memcpy(&px[0][3 * x], red, 3);
    std::memcpy(&px[1][3 * x], blue, 3);
  }
  const MByte *flat = &px[0][0];
  const MInt32 rcb = 85, bcb = 255, rcr = 255, bcr = 107;
  // 4:2:0: the rounded mean of the four.
  McuOut o = ConvertOne(0, flat, 2, 2, 17 * 3);
  // Cb is (170 + 510 + 2) >> 2 = 170 and Cr is (510 + 214 + 2) >> 2 = 181.
  EXPECT_EQ(o.cb[0], (2 * rcb + 2 * bcb + 2) >> 2);
  EXPECT_EQ(o.cr[0], (2 * rcr + 2 * bcr + 2) >> 2);
  // H1V2: vertical pairs, each column its own.
  o = ConvertOne(2, flat, 2, 2, 17 * 3);
  EXPECT_EQ(o.cb[0], (rcb + bcb + 1) >> 1);
  EXPECT_EQ(o.cb[1], (rcb + bcb + 1) >> 1);
  // H2V1: horizontal pairs, each row its own.
  o = ConvertOne(1, flat, 2, 2, 17 * 3);
  EXPECT_EQ(o.cb[0], rcb);
  EXPECT_EQ(o.cb[8], bcb);
  // A 17-pixel-wide image: the second MCU has one column, whose chroma averages its two pixels.
  MemStream out;
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = 17;
  p.height = 2;
  p.layout = 16;
  p.sampling = 0;
  JpgEncoder *e = MNull;
  ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
  JpgEncoderRec *enc = e;
  enc->rgbPlane[0] = flat;
  enc->rgbPitch = 17 * 3;
  enc->bandLines = 2;
  // MCU 1 begins at x = 16, the last column of the image, so its one chroma cell has two pixels
  // instead of four. A divisor fixed at four would fail here.
  JpgEncRGB2YCbCr(enc, 1, 0);
  EXPECT_EQ(enc->comp[1]->visW, 1);
  // Offset 256 is past the four luma blocks. The mean is (85 + 255 + 1) >> 1 = 170, and for Cr
  // (255 + 107 + 1) >> 1 = 181.
  EXPECT_EQ(enc->rgbBuffer[256], (rcb + bcb + 1) >> 1);
  EXPECT_EQ(enc->rgbBuffer[256 + 64], (rcr + bcr + 1) >> 1);
  xqpJpgEncoderDestroy(e);
}

TEST(JpgEncColour, EverySampleIsTheTableSumWithRoundedMeans) {
  // Random pixels in whole and partial MCUs: each Y, Cb and Cr is the table sum shifted by 16,
  // chroma the mean of the pixels of its cell rounded up at one half.
  const MInt32 *t = jpg_rgb2ycc_tbl;
  auto yOf = [t](const MByte *px) { return (t[px[0]] + t[256 + px[1]] + t[512 + px[2]]) >> 16; };
  auto cbOf = [t](const MByte *px) {
    return (t[768 + px[0]] + t[1024 + px[1]] + t[1280 + px[2]]) >> 16;
  };
  // Cr takes its red term from the segment at 1280 that Cb uses for blue: both factors are 0.5, so
  // one part of the table serves the two.
  auto crOf = [t](const MByte *px) {
    return (t[1280 + px[0]] + t[1536 + px[1]] + t[1792 + px[2]]) >> 16;
  };
  MUInt32 seed = 7;
  const MInt32 sizes[][2] = {{16, 16}, {8, 8}, {7, 5}, {1, 1}, {16, 3}, {3, 16}};
  for (MInt32 sampling = 0; sampling <= 4; ++sampling) {
    const MInt32 hs = (sampling == 0 || sampling == 1) ? 2 : 1;
    const MInt32 vs = (sampling == 0 || sampling == 2) ? 2 : 1;
    for (const auto &sz : sizes) {
      // Sizes are cut to one MCU, so 16x16 becomes 8x8 at 4:4:4 and 16x8 at H2V1.
      const MInt32 w = sz[0] < 8 * hs ? sz[0] : 8 * hs, h = sz[1] < 8 * vs ? sz[1] : 8 * vs;
      SCOPED_TRACE(testing::Message() << "sampling " << sampling << " " << w << "x" << h);
      std::vector<MByte> rgb(size_t(w) * size_t(h) * 3);
      // A fixed seed repeats the same pixels on each run. The byte is taken from bits 23 to 30, as
      // the low bits of such a generator repeat after short periods.
      for (MByte &b : rgb) b = MByte((seed = seed * 1103515245u + 12345u) >> 23);
      std::vector<MByte> planar[3];
      for (MInt32 c = 0; c < 3; ++c)
        for (size_t i = 0; i < rgb.size() / 3; ++i) planar[c].push_back(rgb[3 * i + size_t(c)]);
      const MByte *planes[3] = {planar[0].data(), planar[1].data(), planar[2].data()};
      const McuOut o = ConvertOne(sampling, rgb.data(), w, h, w * 3);
      const McuOut op = ConvertOne(sampling, rgb.data(), w, h, w * 3, planes);
      // Comparing the whole structures also covers samples beyond the image edge, so packed and
      // planar input must agree there too.
      ASSERT_EQ(std::memcmp(&o, &op, sizeof(o)), 0) << "planar RGB";
      for (MInt32 y = 0; y < h; ++y)
        for (MInt32 x = 0; x < w; ++x)
          ASSERT_EQ(o.y[y * 8 * hs + x], yOf(&rgb[size_t((y * w + x) * 3)])) << x << "," << y;
      if (sampling == 4) continue;
      for (MInt32 cy = 0; cy * vs < h; ++cy)
        for (MInt32 cx = 0; cx * hs < w; ++cx) {
          MInt32 cb = 0, cr = 0, n = 0;
          // The cell is clipped at the image edge, so n can be 4, 2 or 1. For 7x5 at 4:2:0 the
          // corner cell holds pixel (6, 4) alone.
          for (MInt32 y = cy * vs; y < cy * vs + vs && y < h; ++y)
            for (MInt32 x = cx * hs; x < cx * hs + hs && x < w; ++x) {
              const MByte *px = &rgb[size_t((y * w + x) * 3)];
              cb += cbOf(px), cr += crOf(px), ++n;
            }
          // Each pixel is shifted to a whole chroma value before the sum, and adding n / 2 rounds
          // a half up: 341 over two pixels gives 342 / 2 = 171.
          ASSERT_EQ(o.cb[cy * 8 + cx], (cb + n / 2) / n) << cx << "," << cy;
          ASSERT_EQ(o.cr[cy * 8 + cx], (cr + n / 2) / n) << cx << "," << cy;
        }
    }
  }
}

TEST(JpgEncColour, RgbLayoutsDecodeToTheSourceColours) {
  const MInt32 sizes[][2] = {{1, 1}, {16, 16}, {17, 17}, {45, 30}};
  for (MInt32 layout : {5, 16}) {
    for (MInt32 sampling = 0; sampling <= 4; ++sampling) {
      for (const auto &sz : sizes) {
        SCOPED_TRACE(testing::Message() << "layout " << layout << " sampling " << sampling << " "
                                        << sz[0] << "x" << sz[1]);
        const MInt32 w = sz[0], h = sz[1];
        std::vector<MByte> rgb(size_t(w) * size_t(h) * 3), planes[3];
        for (MInt32 y = 0; y < h; ++y)
          for (MInt32 x = 0; x < w; ++x)
            for (MInt32 c = 0; c < 3; ++c)
              rgb[size_t((y * w + x) * 3 + c)] = Pattern(2 * x, 2 * y, c);
        MVoid *pl[3];
        MInt32 pitch[3] = {w * 3, w * 3, w * 3};
        if (layout == 5) {
          for (MInt32 c = 0; c < 3; ++c) {
            planes[c].resize(size_t(w) * size_t(h));
            for (size_t i = 0; i < planes[c].size(); ++i) planes[c][i] = rgb[i * 3 + size_t(c)];
            pl[c] = planes[c].data();
            pitch[c] = w;
          }
        } else {
          pl[0] = pl[1] = pl[2] = rgb.data();
        }
        MemStream out;
        JpgEncoderParams p = {};
        p.stream = out.s;
        p.width = w;
        p.height = h;
        p.layout = MByte(layout);
        p.sampling = MByte(sampling);
        JpgEncoder *e = MNull;
        ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
        MInt32 q = 95;
        ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
        ASSERT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, h), JPG_OK);
        ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
        const Decoded d = DecodeRaw(out.Data());
        ASSERT_TRUE(d.ok) << d.error;
        ASSERT_EQ(d.comps, sampling == 4 ? 1 : 3);
        // Expected planes at the components' resolutions, chroma averaged like the encoder.
        const MInt32 hs = (sampling == 0 || sampling == 1) ? 2 : 1;
        const MInt32 vs = (sampling == 0 || sampling == 2) ? 2 : 1;
        std::vector<MByte> ey, ecb, ecr;
        for (MInt32 y = 0; y < h; ++y)
          for (MInt32 x = 0; x < w; ++x) {
            const MByte *px = &rgb[size_t((y * w + x) * 3)];
            ey.push_back(MByte(RefConvert(px[0], px[1], px[2]).y));
          }
        // Extents are rounded up, so 17x17 at 4:2:0 expects 9x9 chroma samples. The last ones
        // cover fewer pixels, but n is at least 1 since x * hs < w and y * vs < h hold.
        for (MInt32 y = 0; y < (h + vs - 1) / vs; ++y)
          for (MInt32 x = 0; x < (w + hs - 1) / hs; ++x) {
            double cb = 0, cr = 0;
            MInt32 n = 0;
            for (MInt32 j = 0; j < vs; ++j)
              for (MInt32 i = 0; i < hs; ++i) {
                const MInt32 xx = x * hs + i, yy = y * vs + j;
                if (xx >= w || yy >= h) continue;
                const MByte *px = &rgb[size_t((yy * w + xx) * 3)];
                const YccRef r = RefConvert(px[0], px[1], px[2]);
                cb += r.cb, cr += r.cr, ++n;
              }
            ecb.push_back(MByte(cb / n + 0.5));
            ecr.push_back(MByte(cr / n + 0.5));
          }
        EXPECT_GE(Psnr(d.plane[0].px, ey), 30.0);
        if (sampling != 4) {
          EXPECT_GE(Psnr(d.plane[1].px, ecb), 30.0);
          EXPECT_GE(Psnr(d.plane[2].px, ecr), 30.0);
        }
      }
    }
  }
}

TEST(JpgEncColour, NaturalImageAtQuality85KeepsAtLeast35Decibels) {
  const std::string path = std::string(QVUI_CORPUS_DIR) + "/jpeg/reference/testorig.ppm";
  FILE *f = fopen(path.c_str(), "rb");
  QVTEST_NEED_CORPUS(f != nullptr, "corpus image not found: " + path);
  MInt32 w = 0, h = 0, maxv = 0;
  const int got = fscanf(f, "P6 %d %d %d", &w, &h, &maxv);
  // One whitespace byte separates the header from the pixels; leaving it in would shift the
  // samples by one byte.
  fgetc(f);
  // A header that failed to parse leaves zero sizes, and negative ones count as zero, so the
  // buffer stays empty until the checks after fclose. Those come last because an ASSERT returns at
  // once and would leave the file open.
  std::vector<MByte> rgb(size_t(w > 0 ? w : 0) * size_t(h > 0 ? h : 0) * 3);
  const size_t n = fread(rgb.data(), 1, rgb.size(), f);
  fclose(f);
  ASSERT_EQ(got, 3);
  ASSERT_EQ(n, rgb.size());
  MemStream out;
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = w;
  p.height = h;
  p.layout = 16;
  p.sampling = 0;
  JpgEncoder *e = MNull;
  // No quality is set, so this relies on the 85 that an encoder created without a decoder starts
  // with.
  ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
  MVoid *pl[3] = {rgb.data(), rgb.data(), rgb.data()};
  const MInt32 pitch[3] = {3 * w, 3 * w, 3 * w};
  ASSERT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, h), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Decoded d = DecodePixels(out.Data());
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  const double psnr = Psnr(d.plane[0].px, rgb);
  RecordProperty("psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 35.0);
}
