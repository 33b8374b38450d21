// The encoded stream: header markers byte for byte, quantisation tables at every quality,
// restarts, bands, unknown heights, the bit writer's buffer, and stream failures.
#include <gtest/gtest.h>

#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_testutil.h"
#include "qvui/qvmem.h"

using namespace jpgtest;

namespace {

// A 4:2:0 planar picture.
struct Yuv420 {
  MInt32 w, h;
  std::vector<MByte> y, u, v;
  MVoid *planes[3];
  MInt32 pitch[3];
  Yuv420(MInt32 width, MInt32 height, MInt32 seed = 0) : w(width), h(height) {
    // Chroma dimensions round up, so an odd last luma column or row still has its chroma sample:
    // 33 x 21 gives 17 x 11.
    const MInt32 cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.resize(size_t(w) * size_t(h));
    u.resize(size_t(cw) * size_t(ch));
    v.resize(u.size());
    for (MInt32 j = 0; j < h; ++j)
      for (MInt32 i = 0; i < w; ++i) y[size_t(j * w + i)] = Pattern(i + seed, j, 0);
    for (MInt32 j = 0; j < ch; ++j)
      for (MInt32 i = 0; i < cw; ++i) {
        // Each chroma sample takes the pattern at the luma position of its 2 x 2 group, hence the
        // doubled coordinates.
        u[size_t(j * cw + i)] = Pattern(2 * i, 2 * j + seed, 1);
        v[size_t(j * cw + i)] = Pattern(2 * i, 2 * j, 2);
      }
    // The pointers refer to this object's own vectors, so a copied picture would still point at
    // the samples of the one it was copied from.
    planes[0] = y.data(), planes[1] = u.data(), planes[2] = v.data();
    pitch[0] = w, pitch[1] = pitch[2] = cw;
  }
};

// Everything here becomes a creation parameter or a property of the encoder, except band, which
// only decides how Encode420 splits the rows over its calls.
struct Options {
  MInt32 quality = 85;
  MInt32 restart = 0;
  MInt32 bufferSize = 0;
  MInt32 height = -1;  // -1: the picture's height
  MInt32 band = 0;     // lines per Scanlines call; 0: all at once
  MInt32 qualityMode = 0;
};

// Runs one full encoder life: create, set three properties, feed the rows, destroy. The first
// error stops the steps after it and goes to result; the bytes that reached the stream are
// returned even then.
Bytes Encode420(const Yuv420 &img, const Options &o, JpgResult *result = nullptr) {
  MemStream out;
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = img.w;
  p.height = o.height < 0 ? img.h : o.height;
  p.bufferSize = o.bufferSize;
  p.layout = 1;
  JpgEncoder *e = MNull;
  JpgResult r = xqpJpgEncoderCreate(&e, &p);
  if (!r) r = xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, const_cast<MInt32 *>(&o.quality), 4);
  if (!r)
    r = xqpJpgEncoderSetProp(e, JPGENC_PROP_RESTART_INTERVAL, const_cast<MInt32 *>(&o.restart), 4);
  if (!r)
    r = xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY_MODE, const_cast<MInt32 *>(&o.qualityMode), 4);
  const MInt32 band = o.band ? o.band : img.h;
  for (MInt32 first = 0; !r && first < img.h; first += band) {
    // The last band takes what is left: 70 lines in bands of 16 start at 0, 16, 32, 48 and 64, and
    // the last call passes 6 lines.
    const MInt32 n = first + band > img.h ? img.h - first : band;
    r = xqpJpgEncoderScanlines(e, const_cast<MVoid **>(img.planes), img.pitch, first, n);
  }
  // Destruction runs after a failure too, but its code counts only if nothing failed earlier. It
  // can still write to the stream, so the data is collected after it.
  if (e) {
    const JpgResult d = xqpJpgEncoderDestroy(e);
    if (!r) r = d;
  }
  if (result) *result = r;
  return out.Data();
}

// Segment lengths and contents up to the scan data.
struct Segment {
  MByte code;
  Bytes body;  // after the length field
};

// Walks the marker segments from just behind the two-byte start marker. scanStart receives the
// offset of the first entropy-coded byte when a start of scan was met.
std::vector<Segment> Segments(const Bytes &b, size_t *scanStart) {
  std::vector<Segment> out;
  size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const MByte code = b[i + 1];
    const MInt32 len = Be16(b, i + 2);
    Segment s;
    s.code = code;
    // The length field counts its own two bytes but not the marker, so the body runs from i + 4 to
    // i + 2 + len: a length of 67 gives 65 bytes.
    s.body.assign(b.begin() + long(i + 4), b.begin() + long(i + 2 + size_t(len)));
    out.push_back(s);
    i += 2 + size_t(len);
    // Scan data follows this segment without any length field, so the walk can't go on. i has
    // already moved past the segment.
    if (code == 0xDA) break;
  }
  *scanStart = i;
  return out;
}

}  // namespace

TEST(JpgEncStream, HeaderOfADefaultEncoderMatchesByteForByte) {
  Yuv420 img(16, 16);
  JpgResult r;
  const Bytes b = Encode420(img, Options(), &r);
  ASSERT_EQ(r, JPG_OK);
  ASSERT_GE(b.size(), 4u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xD8);
  // APP0 of length 16: the JFIF identifier with its zero, version 1.1, no density unit, a 1:1
  // pixel aspect and no thumbnail.
  const MByte app0[18] = {0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  EXPECT_EQ(0, std::memcmp(&b[2], app0, 18));
  size_t scan = 0;
  const std::vector<Segment> seg = Segments(b, &scan);
  const MByte codes[] = {0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
  // MByte is one byte, so sizeof equals the number of codes. The assertion must stop the test on a
  // mismatch because seg[1] to seg[8] are indexed below.
  ASSERT_EQ(seg.size(), sizeof(codes));
  for (size_t i = 0; i < seg.size(); ++i) EXPECT_EQ(seg[i].code, codes[i]) << i;
  // DQT: table index, then 64 values in zig-zag order.
  EXPECT_EQ(seg[1].body.size(), 65u);
  EXPECT_EQ(seg[1].body[0], 0);
  EXPECT_EQ(seg[2].body[0], 1);
  // SOF0 of length 17: precision, height, width, three components.
  const MByte sof[15] = {8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
  // In each component triple the middle byte holds the sampling factors: 0x22 for the first and
  // 0x11 for the others is 4:2:0. The last byte selects the quantisation table.
  ASSERT_EQ(seg[3].body.size(), 15u);
  EXPECT_EQ(0, std::memcmp(seg[3].body.data(), sof, 15));
  // DHT: DC 0, AC 0, DC 1, AC 1 with the standard tables.
  const MByte dhtIds[4] = {0x00, 0x10, 0x01, 0x11};
  const MByte *bits[4] = {jpg_bits_dc_luminance, jpg_bits_ac_luminance, jpg_bits_dc_chrominance,
                          jpg_bits_ac_chrominance};
  const MByte *vals[4] = {jpg_val_dc_luminance, jpg_val_ac_luminance, jpg_val_dc_chrominance,
                          jpg_val_ac_chrominance};
  const size_t counts[4] = {12, 162, 12, 162};
  for (MInt32 t = 0; t < 4; ++t) {
    const Bytes &d = seg[size_t(4 + t)].body;
    // One byte for class and index plus 16 code counts make 17. The library tables keep an unused
    // leading 0 in front of the counts, which bits[t] + 1 skips.
    ASSERT_EQ(d.size(), 17 + counts[t]);
    EXPECT_EQ(d[0], dhtIds[t]);
    EXPECT_EQ(0, std::memcmp(&d[1], bits[t] + 1, 16));
    EXPECT_EQ(0, std::memcmp(&d[17], vals[t], counts[t]));
  }
  // SOS of length 12 with selectors 0x00, 0x11, 0x11.
  const MByte sos[10] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 0x3F, 0};
  // The closing 0, 0x3F, 0 of the scan header cover coefficients 0 to 63 in a single pass, as
  // baseline coding requires.
  ASSERT_EQ(seg[8].body.size(), 10u);
  EXPECT_EQ(0, std::memcmp(seg[8].body.data(), sos, 10));
  EXPECT_EQ(b[b.size() - 2], 0xFF);
  EXPECT_EQ(b[b.size() - 1], 0xD9);
  EXPECT_TRUE(DecodeRaw(b).ok);
}

TEST(JpgEncStream, QuantisationTablesEqualTheReferenceScalingAtEveryQuality) {
  Yuv420 img(24, 16);
  jpeg_compress_struct ref;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_compress, which reports its own failures
  // through it. This object never compresses anything; it only supplies scaled tables.
  ref.err = jpeg_std_error(&err);
  jpeg_create_compress(&ref);
  ref.in_color_space = JCS_YCbCr;
  ref.input_components = 3;
  jpeg_set_defaults(&ref);
  for (MInt32 q = 1; q <= 100; ++q) {
    SCOPED_TRACE(q);
    Options o;
    o.quality = q;
    JpgResult r;
    const Bytes b = Encode420(img, o, &r);
    ASSERT_EQ(r, JPG_OK);
    // TRUE limits the entries to 255, the baseline range, so each fits the single byte it has in
    // the encoder's table segment.
    jpeg_set_quality(&ref, q, TRUE);
    size_t scan;
    const std::vector<Segment> seg = Segments(b, &scan);
    for (MInt32 t = 0; t < 2; ++t) {
      const Bytes &d = seg[size_t(1 + t)].body;
      ASSERT_EQ(d[0], t);
      // The segment is in zig-zag order while quantval is in natural order, so jpg_natural_order
      // maps position i to its coefficient.
      for (MInt32 i = 0; i < 64; ++i)
        ASSERT_EQ(d[size_t(1 + i)], ref.quant_tbl_ptrs[t]->quantval[jpg_natural_order[i]]) << i;
    }
    const Decoded dec = DecodeRaw(b);
    ASSERT_TRUE(dec.ok) << dec.error;
    EXPECT_EQ(dec.warnings, 0);
  }
  jpeg_destroy_compress(&ref);
}

TEST(JpgEncStream, QualityLevelsAndScales) {
  struct {
    MInt32 q, level, scale;
  } cases[] = {{100, 5, 0}, {99, 4, 2},  {96, 4, 8},   {95, 3, 10},  {94, 3, 12},  {93, 2, 14},
               {91, 2, 18}, {90, 1, 20}, {50, 1, 100}, {1, 1, 5000}, {0, 1, 5000}, {101, 4, 0}};
  // From 50 to 99 the expected scale is 200 - 2q, so 96 gives 8, and quality 1 gives 5000 / 1. Out
  // of range, 0 behaves like 1, while 101 shares scale 0 with 100 but gets level 4, not 5.
  for (const auto &c : cases) {
    EXPECT_EQ(JpgQualityLevel(c.q), c.level) << c.q;
    EXPECT_EQ(JpgQualityScale(c.q), c.scale) << c.q;
  }
}

TEST(JpgEncStream, RestartMarkersFollowTheInterval) {
  // 48 x 32 in 4:2:0: 3 x 2 = 6 MCUs.
  Yuv420 img(48, 32);
  Options o;
  o.restart = 2;
  JpgResult r;
  const Bytes b = Encode420(img, o, &r);
  ASSERT_EQ(r, JPG_OK);
  size_t scan;
  const std::vector<Segment> seg = Segments(b, &scan);
  bool dri = false;
  for (const Segment &s : seg)
    if (s.code == 0xDD) dri = s.body.size() == 2 && Be16(s.body, 0) == 2;
  EXPECT_TRUE(dri);
  std::vector<MByte> rst;
  // A data byte FF in the scan is followed by a stuffed 0, so FF with D0 to D7 can only be a
  // restart marker.
  for (size_t i = scan; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7) rst.push_back(b[i + 1]);
  // Six MCUs at interval 2 give markers after the second and the fourth; none follows the last.
  // Their numbers count up from D0.
  ASSERT_EQ(rst.size(), 2u);
  EXPECT_EQ(rst[0], 0xD0);
  EXPECT_EQ(rst[1], 0xD1);
  // Intervals of every kind decode to the same picture as without restarts.
  const Decoded plain = DecodeRaw(Encode420(img, Options()));
  // The picture has three MCUs per row and six in all, so the list covers an interval equal to a
  // row, ones that end inside a row, and ones that are never reached. Restarts only reset
  // prediction and align bits, so the samples must match exactly.
  for (MInt32 interval : {1, 2, 3, 5, 7, 100}) {
    Options ro;
    ro.restart = interval;
    const Decoded d = DecodeRaw(Encode420(Yuv420(48, 32), ro));
    ASSERT_TRUE(d.ok) << interval;
    EXPECT_EQ(d.warnings, 0) << interval;
    for (MInt32 c = 0; c < 3; ++c)
      EXPECT_EQ(d.plane[size_t(c)].px, plain.plane[size_t(c)].px) << interval;
  }
}

TEST(JpgEncStream, BandsOfWholeMcuRowsGiveTheSameStream) {
  Yuv420 img(40, 70);
  const Bytes whole = Encode420(img, Options());
  // The bands are multiples of 16, the MCU height in 4:2:0, so no MCU row is split between calls.
  // Only the last band may be short: 70 lines leave 6, 6 and 22.
  for (MInt32 band : {16, 32, 48}) {
    Options o;
    o.band = band;
    EXPECT_EQ(Encode420(img, o), whole) << band;
  }
}

TEST(JpgEncStream, UnknownHeightIsWrittenAtDestruction) {
  Yuv420 img(32, 48);
  MemStream out;
  // Something before the image: the size rewrite must use the absolute position.
  const MByte prefix[100] = {0x55};
  ASSERT_EQ(MStreamWrite(out.s, prefix, 100), 100);
  JpgEncoderParams p = {};
  p.stream = out.s;
  p.width = 32;
  // Height 0 means unknown: the header goes out with 0 and the real value is filled in at
  // destruction.
  p.height = 0;
  p.layout = 1;
  p.bufferSize = 64;  // flush often, so the header reaches the stream early
  JpgEncoder *e = MNull;
  ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
  for (MInt32 band = 0; band < 3; ++band) {
    // The plane pointers themselves move on, by 16 luma lines of 32 bytes and 8 chroma lines of
    // 16, so every call passes 0 as its first line. Encode420 does the opposite: fixed pointers
    // and a growing first line.
    MVoid *pl[3] = {img.y.data() + band * 16 * 32, img.u.data() + band * 8 * 16,
                    img.v.data() + band * 8 * 16};
    ASSERT_EQ(xqpJpgEncoderScanlines(e, pl, img.pitch, 0, 16), JPG_OK);
    if (band == 0) {
      const Bytes early = out.Data();
      const long sof = FindMarker(early, 0xC0, 100);
      ASSERT_GT(sof, 0);
      // Marker, length and precision take five bytes, so the height is at offset 5 from the marker
      // and the width at 7.
      EXPECT_EQ(Be16(early, size_t(sof) + 5), 0);
    }
  }
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Bytes all = out.Data();
  const long sof = FindMarker(all, 0xC0, 100);
  ASSERT_GT(sof, 0);
  // Three bands of 16 lines add up to 48, and the width next to the rewritten field must be
  // untouched.
  EXPECT_EQ(Be16(all, size_t(sof) + 5), 48);
  EXPECT_EQ(Be16(all, size_t(sof) + 7), 32);
  EXPECT_EQ(all[all.size() - 1], 0xD9);
  const Decoded d = DecodeRaw(Bytes(all.begin() + 100, all.end()));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.height, 48);
  EXPECT_GE(Psnr(d.plane[0].px, img.y), 30.0);
}

namespace {

struct FailingStream {
  Bytes data;
  bool failSeek = false;
  MInt32 writeLimit = 1 << 30;  // bytes accepted before writes fail
};

// Stands in for the stream operations: 1 appends, 3 seeks and 4 reports the bytes held. A
// successful seek moves nothing, so later writes still append.
MInt32 FailingOp(MInt32 op, MVoid *stream, MVoid *args) {
  FailingStream *s = static_cast<FailingStream *>(stream);
  switch (op) {
    case 1: {
      JpgStreamArgs *a = static_cast<JpgStreamArgs *>(args);
      MInt32 n = a->count;
      // Accepts only what fits under the limit and returns the shorter count: with a limit of 10
      // and 8 bytes held, a write of 5 stores 2.
      if (MInt32(s->data.size()) + n > s->writeLimit) n = s->writeLimit - MInt32(s->data.size());
      if (n < 0) n = 0;
      const MByte *p = static_cast<const MByte *>(a->data);
      s->data.insert(s->data.end(), p, p + n);
      return n;
    }
    case 3:
      return s->failSeek ? -1 : 0;
    case 4:
      return MInt32(s->data.size());
    default:
      return 0;
  }
}

}  // namespace

TEST(JpgEncStream, SizeRewriteAndWriteFailuresAreReported) {
  Yuv420 img(16, 16);
  {
    FailingStream fs;
    fs.failSeek = true;
    JpgEncoderParams p = {};
    p.stream = &fs;
    p.width = 16;
    // Unknown height is what makes destruction seek back to the size field. Encoding succeeds, and
    // the failed seek shows up only as the result of Destroy.
    p.height = 0;
    p.layout = 1;
    p.streamCallback = FailingOp;
    JpgEncoder *e = MNull;
    ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
    EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_ERR_DATA);
  }
  {
    // The stream stops taking bytes: the flush reports it, also when a later flush succeeds.
    FailingStream fs;
    // Ten bytes are fewer than the header needs, and the 32-byte buffer forces a flush while
    // encoding. Scanlines reports the short write, and Destroy must repeat it instead of returning
    // success.
    fs.writeLimit = 10;
    JpgEncoderParams p = {};
    p.stream = &fs;
    p.width = 16;
    p.height = 16;
    p.layout = 1;
    p.bufferSize = 32;
    p.streamCallback = FailingOp;
    JpgEncoder *e = MNull;
    ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
    EXPECT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_ERR_WRITE);
    EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_ERR_WRITE);
  }
}

TEST(JpgEncStream, TinyBuffersAndWorstCaseBlocksStayInsideTheBuffer) {
  // Noise at quality 100 makes blocks far larger than the writer's 128 bytes of slack.
  Yuv420 img(64, 32);
  MUInt32 seed = 12345;
  for (auto *plane : {&img.y, &img.u, &img.v})
    for (MByte &px : *plane) {
      // A fixed seed gives the same noise on each run. The top byte is used because the low bits
      // of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      px = MByte(seed >> 24);
    }
  Options o;
  o.quality = 100;
  JpgResult r;
  const Bytes ref = Encode420(img, o, &r);
  ASSERT_EQ(r, JPG_OK);
  const Decoded d = DecodeRaw(ref);
  ASSERT_TRUE(d.ok);
  EXPECT_GE(Psnr(d.plane[0].px, img.y), 30.0);
  // The buffer size may change when bytes are flushed but not which bytes are written, so each
  // size must reproduce the stream of the default buffer.
  for (MInt32 size : {1, 7, 64, 200, 300, 509, 1000}) {
    o.bufferSize = size;
    EXPECT_EQ(Encode420(img, o, &r), ref) << size;
    EXPECT_EQ(r, JPG_OK);
  }
}

TEST(JpgEncStream, RoundingQuantiserAlsoDecodes) {
  Yuv420 img(33, 21);
  Options o;
  o.qualityMode = 1;
  JpgResult r;
  const Bytes b = Encode420(img, o, &r);
  ASSERT_EQ(r, JPG_OK);
  const Decoded d = DecodeRaw(b);
  ASSERT_TRUE(d.ok);
  EXPECT_GE(Psnr(d.plane[0].px, img.y), 30.0);
  // The streams must differ, which proves that the property reached the quantiser.
  EXPECT_NE(b, Encode420(img, Options()));
}

TEST(JpgEncStream, LargeOddSizedImagesDecode) {
  // Odd in both directions, several thousand MCUs, restarts and a small writer buffer. The
  // truncating quantiser (the default) gives smaller files at a lower fidelity than the
  // rounding one; this picture's chroma is busy, which shows the difference.
  Yuv420 img(1283, 719);
  // Indexed by quality mode: entry 0 for truncating, entry 1 for rounding.
  const double minY[2] = {37.0, 40.0}, minC[2] = {27.0, 32.0};
  for (MInt32 mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    Options o;
    o.restart = 7;
    o.bufferSize = 1000;
    // Three MCU rows per call; 719 lines make 14 full bands and one of 47. The picture is 81 MCUs
    // wide, no multiple of the restart interval 7, so restarts fall at changing places in the
    // rows.
    o.band = 48;
    o.qualityMode = mode;
    JpgResult r;
    const Bytes b = Encode420(img, o, &r);
    ASSERT_EQ(r, JPG_OK);
    const Decoded d = DecodeRaw(b);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.warnings, 0);
    EXPECT_EQ(d.width, 1283);
    EXPECT_EQ(d.height, 719);
    EXPECT_GE(Psnr(d.plane[0].px, img.y), minY[mode]);
    // Psnr returns 0 when sizes differ, so these checks also prove that the chroma planes are 642
    // x 360.
    EXPECT_GE(Psnr(d.plane[1].px, img.u), minC[mode]);
    EXPECT_GE(Psnr(d.plane[2].px, img.v), minC[mode]);
  }
}
