// Re-encoding a decoded image's entropy data: the output decodes to exactly the pixels of the
// source file for every table mode.
#include <gtest/gtest.h>

#include "codecs/jpegenc/jpgenc_testutil.h"
#include "jpeg_reference.h"
#include "qvui/qvjpeg.h"

using namespace jpgtest;

namespace {

// A source file made by the reference encoder.
Bytes RefEncode(MInt32 w, MInt32 h, MInt32 comps, MInt32 hs, MInt32 vs, MInt32 quality,
                MInt32 restart, bool baseline, bool blocky, bool progressive = false) {
  std::vector<MByte> px(size_t(w) * h * comps);
  for (MInt32 y = 0; y < h; ++y)
    for (MInt32 x = 0; x < w; ++x)
      for (MInt32 k = 0; k < comps; ++k)
        px[(size_t(y) * w + x) * comps + k] =
            blocky ? MByte(40 + 20 * ((x / 16 + y / 16 + k) % 8)) : Pattern(x, y, k);
  return qvtest::RefEncodeJpeg(px, w, h, comps, [&](jpeg_compress_struct &c) {
    jpeg_set_quality(&c, quality, baseline ? TRUE : FALSE);
    if (comps == 3) {
      c.comp_info[0].h_samp_factor = hs;
      c.comp_info[0].v_samp_factor = vs;
    }
    c.restart_interval = unsigned(restart);
    if (progressive) jpeg_simple_progression(&c);
  });
}

// Re-encodes MCU row by MCU row; the result of the first failing call.
JpgResult Transcode(const Bytes &src, MInt32 mode, Bytes *out) {
  MemStream in, dst;
  MStreamWrite(in.s, src.data(), MInt32(src.size()));
  MStreamSeek(in.s, MSTREAM_SEEK_BEGIN, 0);
  JpgDecoderParams dp = {};
  dp.stream = in.s;
  JpgDecoder *d = MNull;
  JpgResult r = xqpJpgDecoderCreate(&d, &dp);
  if (r) return r;
  JpgEncoder *e = MNull;
  r = xqpJpgEncoderCreateFromDecoder(&e, d, dst.s, mode);
  if (!r) {
    MInt32 mcus[2] = {0, 0};
    xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_COUNT, mcus, 8);
    for (MInt32 row = 0; !r && row < mcus[1]; ++row) {
      JpgReadRequest req = {0, mcus[0], 0, row, MNull};
      r = xqpJpgDecoderReadMCUs(d, &req);
      if (r) break;
      EXPECT_EQ(req.data, static_cast<MVoid *>(d));
      req.count = mcus[0];
      r = xqpJpgEncoderWriteMCUs(e, &req, 0, 0);
    }
    const JpgResult x = xqpJpgEncoderDestroy(e);
    if (!r) r = x;
  }
  xqpJpgDecoderDestroy(d);
  *out = dst.Data();
  return r;
}

struct Case {
  MInt32 w, h, comps, hs, vs, quality, restart;
  bool blocky;
};

}  // namespace

TEST(JpgEncTranscode, TableModesGiveTheSourcePixels) {
  const Case cases[] = {
      {64, 48, 3, 2, 2, 75, 0, false}, {33, 17, 3, 2, 2, 90, 3, false},
      {40, 24, 3, 2, 1, 50, 0, false}, {24, 40, 3, 1, 2, 85, 2, false},
      {17, 9, 3, 1, 1, 95, 1, false},  {31, 31, 1, 1, 1, 60, 5, false},
      {48, 32, 3, 1, 1, 75, 4, true},  {48, 32, 3, 2, 2, 75, 2, true},
  };
  for (const Case &c : cases) {
    const Bytes src =
        RefEncode(c.w, c.h, c.comps, c.hs, c.vs, c.quality, c.restart, true, c.blocky);
    const Decoded want = DecodePixels(src);
    ASSERT_TRUE(want.ok);
    for (MInt32 mode = 0; mode <= 2; ++mode) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " sampling " << c.hs << c.vs
                                      << " restart " << c.restart << " mode " << mode);
      Bytes out;
      const JpgResult r = Transcode(src, mode, &out);
      if (mode == 2 && !c.blocky) {
        // The reduced tables have no codes for long runs: refused, not written unreadably.
        EXPECT_EQ(r, JPG_ERR_RANGE);
        continue;
      }
      ASSERT_EQ(r, JPG_OK);
      const Decoded got = DecodePixels(out);
      ASSERT_TRUE(got.ok) << got.error;
      EXPECT_EQ(got.warnings, 0);
      ASSERT_EQ(got.width, want.width);
      ASSERT_EQ(got.height, want.height);
      EXPECT_EQ(got.plane[0].px, want.plane[0].px);
      if (mode == 1 && c.restart) {
        EXPECT_GT(FindMarker(out, 0xDD), 0);
        EXPECT_GT(FindMarker(out, 0xD0), 0);
      }
    }
  }
}

TEST(JpgEncTranscode, ExtendedTablesAndUnsupportedSources) {
  // A SOF1 source whose chroma uses AC table 2: table mode 1 keeps the selector and writes SOF1.
  Bytes src = RefEncode(32, 16, 3, 2, 2, 80, 0, true, false);
  const long sof = FindMarker(src, 0xC0);
  ASSERT_GT(sof, 0);
  src[size_t(sof) + 1] = 0xC1;
  for (long at = FindMarker(src, 0xC4); at > 0; at = FindMarker(src, 0xC4, size_t(at) + 2))
    if (src[size_t(at) + 4] == 0x11) src[size_t(at) + 4] = 0x12;
  const long sos = FindMarker(src, 0xDA);
  ASSERT_GT(sos, 0);
  src[size_t(sos) + 8] = 0x12;
  src[size_t(sos) + 10] = 0x12;
  const Decoded want = DecodePixels(src);
  ASSERT_TRUE(want.ok) << want.error;
  Bytes out;
  ASSERT_EQ(Transcode(src, 1, &out), JPG_OK);
  EXPECT_GT(FindMarker(out, 0xC1), 0);
  EXPECT_EQ(FindMarker(out, 0xC0), -1);
  const Decoded got = DecodePixels(out);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.plane[0].px, want.plane[0].px);
  ASSERT_EQ(Transcode(src, 0, &out), JPG_OK);
  EXPECT_GT(FindMarker(out, 0xC0), 0);

  // Quantisers above 255 (a 16-bit DQT) cannot be written by the encoder: refused.
  const Bytes wide = RefEncode(32, 16, 3, 2, 2, 2, 0, false, false);
  ASSERT_EQ(Transcode(wide, 0, &out), JPG_ERR_UNSUPPORTED);
  // Sampling the encoder has no layout for (4:1:1), and progressive sources, are refused.
  ASSERT_EQ(Transcode(RefEncode(64, 16, 3, 4, 1, 80, 0, true, false), 0, &out), JPG_ERR_PARAM);
  // (The decoder may already refuse to open it; either way nothing is re-encoded.)
  EXPECT_NE(Transcode(RefEncode(32, 16, 3, 2, 2, 80, 0, true, false, true), 0, &out), JPG_OK);
  // Bad arguments.
  JpgEncoder *e = MNull;
  EXPECT_EQ(xqpJpgEncoderCreateFromDecoder(MNull, &e, MNull, 0), JPG_ERR_PARAM);
}

// The decoder's sample planes of an odd-sized image (chroma rounded down) encode again as they
// are: each plane is its own exact-size heap block, read by neither side past its end.
TEST(JpgEncTranscode, DecodedPlanesOfOddSizesEncodeAgain) {
  const MInt32 cases[][4] = {{17, 9, 2, 2}, {17, 8, 2, 1}, {16, 9, 1, 2}, {17, 9, 1, 1}};
  for (const auto &c : cases) {
    const MInt32 w = c[0], h = c[1], hs = c[2], vs = c[3];
    SCOPED_TRACE(testing::Message() << w << "x" << h << " sampling " << hs << vs);
    const Bytes src = RefEncode(w, h, 3, hs, vs, 95, 0, true, false);
    MemStream in;
    MStreamWrite(in.s, src.data(), MInt32(src.size()));
    MStreamSeek(in.s, MSTREAM_SEEK_BEGIN, 0);
    JpgDecoderParams dp = {};
    dp.stream = in.s;
    JpgDecoder *d = MNull;
    ASSERT_EQ(xqpJpgDecoderCreate(&d, &dp), JPG_OK);
    const MInt32 cw = w * 1 / hs, ch = h * 1 / vs;
    std::vector<MByte> y(size_t(w) * size_t(h)), cb(size_t(cw) * size_t(ch)), cr(cb.size());
    MByte *planes[3] = {y.data(), cb.data(), cr.data()};
    const MInt32 pitches[3] = {w, cw, cw};
    MInt32 lines = h;
    EXPECT_EQ(xqpJpgDecoderScanlines(d, planes, pitches, 0, &lines), JPG_OK);
    EXPECT_EQ(lines, h);
    xqpJpgDecoderDestroy(d);

    MemStream out;
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = w;
    p.height = h;
    p.layout = MByte(hs == 2 ? (vs == 2 ? 1 : 2) : (vs == 2 ? 3 : 4));
    JpgEncoder *e = MNull;
    ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
    MInt32 quality = 95;
    EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &quality, 4), JPG_OK);
    MVoid *in3[3] = {planes[0], planes[1], planes[2]};
    EXPECT_EQ(xqpJpgEncoderScanlines(e, in3, pitches, 0, h), JPG_OK);
    EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
    const Decoded got = DecodeRaw(out.Data());
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_GE(Psnr(got.plane[0].px, y), 30.0);
  }
}
