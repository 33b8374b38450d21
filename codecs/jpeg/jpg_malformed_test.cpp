// Malformed and hostile input: every marker error gives its code, truncated and bit-flipped
// files never crash, and the specific faults of the entropy decoder and the transforms stay
// mended (reads past the buffer, oversized symbols, large decode tables, 32-bit overflow).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_tables.h"
#include "codecs/jpeg/jpg_test_util.h"
#include "codecs/jpegenc/jpgenc_tables.h"

using namespace jpgtest;

namespace {

// Creates a decoder and, if that works, decodes the whole image at `scale` in one call.
JpgResult CreateAndDecode(const std::vector<uint8_t> &data, JpgResult *create, int scale = 1) {
  Fixture f(data);
  *create = f.Create();
  if (*create) return *create;
  Geometry g;
  MInt32 size[2], n = 0;
  xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SIZE, size, 8);
  xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_COMPONENTS, &n, 4);
  // Plane sizes from the decoder's own view of the frame.
  g.width = size[0];
  g.height = size[1];
  g.nc = n;
  MInt32 mcu[2], sub[2];
  xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_SIZE, mcu, 8);
  xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SUBSAMPLING, sub, 8);
  g.hmax = mcu[0] / 8;
  g.vmax = mcu[1] / 8;
  g.h[0] = g.hmax;
  g.v[0] = g.vmax;
  for (int c = 1; c < 3; c++) {
    g.h[c] = g.hmax / sub[0];
    g.v[c] = g.vmax / sub[1];
  }
  if ((MInt64)g.width * g.height > 4000000) return 0;
  Planes p;
  return f.DecodeAll(g, scale, 0, &p);
}

typedef std::function<void(Builder &)> Step;

// A valid grey 16x16 baseline image whose segments a case can replace.
std::vector<uint8_t> Grey16(Step before = nullptr, Step dqt = nullptr, Step sof = nullptr,
                            Step dht = nullptr, Step sos = nullptr, Step after = nullptr) {
  Builder b;
  b.Soi();
  if (before) before(b);
  if (dqt) {
    dqt(b);
  } else {
    b.Seg(0xDB, Builder::Dqt(0, 1));
  }
  if (sof) {
    sof(b);
  } else {
    b.Sof(0xC0, 16, 16, {{1, 0x11, 0}});
  }
  if (dht) {
    dht(b);
  } else {
    b.TinyTables();
  }
  if (sos) {
    sos(b);
  } else {
    b.Sos({{1, 0x00}});
  }
  BitWriter bw;
  for (int i = 0; i < 4; i++) bw.Put(0, 2);
  bw.Flush();
  b.Bytes(bw.out);
  if (after) after(b);
  b.Eoi();
  return b.b;
}

struct MarkerCase {
  const char *name;
  std::vector<uint8_t> data;
  JpgResult create;
};

TEST(JpgMarkers, ErrorTable) {
  auto seg = [](int m, std::vector<uint8_t> p, int adj = 0) {
    return [=](Builder &b) { b.Seg(m, p, adj); };
  };
  std::vector<uint8_t> twoTables = Builder::Dqt(0, 1);
  std::vector<uint8_t> t1 = Builder::Dqt(1, 2);
  twoTables.insert(twoTables.end(), t1.begin(), t1.end());
  std::vector<uint8_t> dht17 = Builder::Dht(0, {17}, std::vector<int>(17, 0));
  std::vector<uint8_t> dhtShort = Builder::Dht(0, {1}, {0});
  dhtShort.pop_back();  // 16 counts, no symbol: one byte short
  std::vector<uint8_t> dhtCounts = Builder::Dht(0, {2}, {0});  // counts more symbols than given
  const MarkerCase cases[] = {
      {"valid", Grey16(), 0},
      {"leading_bytes", [] {
         std::vector<uint8_t> v = {0x00, 0x11, 0xFF, 0x00, 0x42};
         std::vector<uint8_t> g = Grey16();
         v.insert(v.end(), g.begin(), g.end());
         return v;
       }(), 0},
      {"second_soi", Grey16([](Builder &b) { b.Soi(); }), JPG_ERR_DATA},
      {"sof3_lossless", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC3, 16, 16, {{1, 0x11, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"sof9_arithmetic", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC9, 16, 16, {{1, 0x11, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"dac", Grey16(seg(0xCC, {0x00, 0x11})), JPG_ERR_UNSUPPORTED},
      {"four_components", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"five_components", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}}); }), JPG_ERR_DATA},
      {"precision_9", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}}, 9); }), JPG_ERR_DATA},
      {"precision_12", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC1, 16, 16, {{1, 0x11, 0}}, 12); }), JPG_ERR_UNSUPPORTED},
      {"width_0", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 0, 16, {{1, 0x11, 0}}); }), JPG_ERR_DATA},
      {"height_0", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 0, {{1, 0x11, 0}}); }), JPG_ERR_DATA},
      {"tq_4", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 4}}); }), JPG_ERR_DATA},
      {"sof_length", Grey16(nullptr, nullptr, [](Builder &b) { b.Seg(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0}); }), JPG_ERR_DATA},
      {"factor_0", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x22, 0}, {2, 0x01, 0}, {3, 0x11, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"factor_5", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x51, 0}, {2, 0x11, 0}, {3, 0x11, 0}}); }), JPG_ERR_DATA},
      {"luma_not_largest", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x22, 0}, {3, 0x22, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"chroma_differ", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x21, 0}}); }), JPG_ERR_UNSUPPORTED},
      {"second_sof", Grey16([](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}}); }), JPG_ERR_DATA},
      {"dqt_two_tables", Grey16(nullptr, seg(0xDB, twoTables)), 0},
      {"dqt_length_131", Grey16(nullptr, seg(0xDB, twoTables, -1)), JPG_ERR_DATA},
      {"dqt_tq_4", Grey16(seg(0xDB, Builder::Dqt(4, 1))), JPG_ERR_DATA},
      {"dqt_16bit", Grey16(nullptr, seg(0xDB, Builder::Dqt(0, 300, true))), 0},
      {"dht_ac_index_4", Grey16(seg(0xC4, Builder::Dht(0x14, {1}, {0}))), JPG_ERR_DATA},
      {"dht_class_2", Grey16(seg(0xC4, Builder::Dht(0x20, {1}, {0}))), JPG_ERR_DATA},
      {"dht_length_18", Grey16(seg(0xC4, dhtShort)), JPG_ERR_DATA},
      {"dht_empty", Grey16(seg(0xC4, {})), 0},
      {"dht_counts_exceed", Grey16(seg(0xC4, dhtCounts)), JPG_ERR_DATA},
      {"dht_17_one_bit_codes", Grey16(seg(0xC4, dht17)), JPG_ERR_PARAM},
      {"sos_unknown_component", Grey16(nullptr, nullptr, nullptr, nullptr, [](Builder &b) { b.Sos({{9, 0x00}}); }), JPG_ERR_DATA},
      {"sos_table_2_in_sof0", Grey16(nullptr, nullptr, nullptr, [](Builder &b) { b.TinyTables(0, 0, 2); }, [](Builder &b) { b.Sos({{1, 0x22}}); }), JPG_ERR_DATA},
      {"sos_table_2_in_sof1", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC1, 16, 16, {{1, 0x11, 0}}); }, [](Builder &b) { b.TinyTables(0, 0, 2); }, [](Builder &b) { b.Sos({{1, 0x22}}); }), 0},
      {"sos_undefined_table", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC1, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x33}}); }), JPG_ERR_DATA},
      {"sos_no_components", Grey16(nullptr, nullptr, nullptr, nullptr, [](Builder &b) { b.Seg(0xDA, {0, 0, 63, 0}); }), JPG_ERR_DATA},
      {"sos_length", Grey16(nullptr, nullptr, nullptr, nullptr, [](Builder &b) { b.Seg(0xDA, {1, 1, 0, 0, 63, 0, 0}); }), JPG_ERR_DATA},
      {"sos_component_twice", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}, {1, 0x00}}); }), JPG_ERR_DATA},
      {"sos_before_sof", Grey16([](Builder &b) { b.TinyTables().Sos({{1, 0}}); }), JPG_ERR_DATA},
      {"dri_length_5", Grey16(seg(0xDD, {0, 1, 0})), JPG_ERR_DATA},
      {"dri_ok", Grey16(seg(0xDD, {0, 0})), 0},
      {"dnl_length", Grey16(nullptr, nullptr, nullptr, nullptr, nullptr, seg(0xDC, {0, 8, 0})), 0},
      {"reserved_02", Grey16([](Builder &b) { b.Raw({0xFF, 0x02}); }), JPG_ERR_UNSUPPORTED},
      {"tem_ignored", Grey16([](Builder &b) { b.Raw({0xFF, 0x01}); }), 0},
      {"dhp", Grey16(seg(0xDE, {0, 0})), JPG_ERR_UNSUPPORTED},
      {"jpg0", Grey16(seg(0xF0, {0, 0})), JPG_ERR_UNSUPPORTED},
      {"app_and_com_skipped", Grey16([](Builder &b) { b.Seg(0xE1, std::vector<uint8_t>(3000, 0xFF)).Seg(0xFE, {'h', 'i'}); }), 0},
      {"app_length_1", Grey16([](Builder &b) { b.Raw({0xFF, 0xE0, 0x00, 0x01}); }), JPG_ERR_DATA},
      {"app_runs_past_end", [] { Builder b; b.Soi().Raw({0xFF, 0xE0, 0x40, 0x00, 1, 2, 3}); return b.b; }(), JPG_ERR_DATA},
      {"no_sof", [] { Builder b; b.Soi().Seg(0xDB, Builder::Dqt(0, 1)).TinyTables().Eoi(); return b.b; }(), JPG_ERR_DATA},
      {"no_dqt", Grey16(nullptr, [](Builder &) {}), JPG_ERR_DATA},
      {"no_dht", Grey16(nullptr, nullptr, nullptr, [](Builder &) {}), JPG_ERR_DATA},
      {"no_scan", [] { Builder b; b.Soi().Seg(0xDB, Builder::Dqt(0, 1)).Sof(0xC0, 8, 8, {{1, 0x11, 0}}).TinyTables().Eoi(); return b.b; }(), JPG_ERR_DATA},
      {"no_soi", [] { std::vector<uint8_t> g = Grey16(); return std::vector<uint8_t>(g.begin() + 2, g.end()); }(), JPG_ERR_DATA},
      {"empty", {}, JPG_ERR_DATA},
      {"progressive_se_64", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC2, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}}, 1, 64, 0); }), JPG_ERR_DATA},
      {"progressive_ss_gt_se", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC2, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}}, 5, 3, 0); }), JPG_ERR_DATA},
      {"progressive_dc_with_ac", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC2, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}}, 0, 5, 0); }), JPG_ERR_DATA},
      {"progressive_al_14", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC2, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}}, 0, 0, 0x0E); }), JPG_ERR_DATA},
      {"progressive_ok", Grey16(nullptr, nullptr, [](Builder &b) { b.Sof(0xC2, 16, 16, {{1, 0x11, 0}}); }, nullptr, [](Builder &b) { b.Sos({{1, 0x00}}, 0, 0, 0); }), 0},
  };
  for (const MarkerCase &c : cases) {
    SCOPED_TRACE(c.name);
    JpgResult create = 0;
    JpgResult dec = CreateAndDecode(c.data, &create);
    EXPECT_EQ(create, c.create);
    if (create == 0) {
      EXPECT_EQ(dec, 0u);
    }
  }
}

// Files cut at every byte, and with bits flipped, give a code or a grey remainder; never a crash
// or an access outside the planes (exact-size planes under AddressSanitizer).
TEST(JpgMalformed, TruncatedAtEveryByteAndBitFlips) {
  EncOpts seq;
  seq.width = 24;
  seq.height = 18;
  seq.restartMcus = 1;
  EncOpts prog = seq;
  prog.progressive = true;
  prog.restartMcus = 0;
  EncOpts multi = seq;
  multi.multiscan = true;
  for (const EncOpts &o : {seq, prog, multi}) {
    std::vector<uint8_t> data = Encode(o);
    for (size_t cut = 0; cut <= data.size(); cut++) {
      std::vector<uint8_t> part(data.begin(), data.begin() + cut);
      JpgResult create = 0;
      JpgResult r = CreateAndDecode(part, &create, cut % 2 ? 1 : 8);
      EXPECT_TRUE(r == 0 || r == JPG_ERR_DATA || r == JPG_ERR_UNSUPPORTED || r == JPG_ERR_PARAM ||
                  r == JPG_ERR_RANGE)
          << cut << " " << r;
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 300; i++) {
      std::vector<uint8_t> v = data;
      int flips = 1 + (int)(rng() % 4);
      for (int k = 0; k < flips; k++) v[rng() % v.size()] ^= (uint8_t)(1u << (rng() % 8));
      JpgResult create = 0;
      JpgResult r = CreateAndDecode(v, &create, i % 3 == 0 ? 2 : 1);
      EXPECT_TRUE(r == 0 || r == JPG_ERR_DATA || r == JPG_ERR_UNSUPPORTED || r == JPG_ERR_PARAM ||
                  r == JPG_ERR_RANGE)
          << i << " " << r;
    }
  }
}

// A stream cut in the middle of its scan data: the decoded part, then mid-grey, result 0.
TEST(JpgMalformed, CutScanGivesGreyRemainder) {
  EncOpts o;
  o.width = 64;
  o.height = 64;
  o.comps = 1;
  std::vector<uint8_t> data = Encode(o);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture full(data);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, 1, 0, &want), 0u);
  size_t sos = 0;
  for (size_t i = 0; i + 1 < data.size(); i++) {
    if (data[i] == 0xFF && data[i + 1] == 0xDA) sos = i;
  }
  size_t cut = sos + (data.size() - sos) / 2;
  Fixture f(std::vector<uint8_t>(data.begin(), data.begin() + cut));
  ASSERT_EQ(f.Create(), 0u);
  Planes got;
  ASSERT_EQ(f.DecodeAll(g, 1, 8, &got), 0u);
  const Plane &p = got[0];
  // The first block row is intact, the last is grey.
  EXPECT_TRUE(std::equal(p.px.begin(), p.px.begin() + 8 * p.w, want[0].px.begin()));
  for (int i = 56 * p.w; i < 64 * p.w; i++) ASSERT_EQ(p.px[i], 128) << i;
}

// A hand-made scan whose DC symbol says 12 bits, or whose AC symbol says 11 bits: bad data.
TEST(JpgMalformed, OversizedSymbolsAreBadData) {
  for (int which = 0; which < 2; which++) {
    Builder b;
    b.Soi().Seg(0xDB, Builder::Dqt(0, 1)).Sof(0xC0, 8, 8, {{1, 0x11, 0}});
    b.TinyTables(which == 0 ? 12 : 0, which == 0 ? 0 : 0x0B).Sos({{1, 0}});
    BitWriter bw;
    bw.Put(0, 1);
    if (which == 0) bw.Put(0xABC, 12);
    bw.Put(0, 1);
    bw.Put(0x3FF, 11);
    bw.Flush();
    b.Bytes(bw.out).Eoi();
    JpgResult create = 0;
    EXPECT_EQ(CreateAndDecode(b.b, &create), JPG_ERR_DATA) << which;
    EXPECT_EQ(create, 0u);
  }
}

// Bits that match no code of a table with only long codes decode as symbol 0 without reading
// past the 16 bits a code can have.
TEST(JpgMalformed, BitsMatchingNoCode) {
  Builder b;
  b.Soi().Seg(0xDB, Builder::Dqt(0, 1)).Sof(0xC0, 16, 8, {{1, 0x11, 0}});
  std::vector<int> counts(16, 0);
  counts[15] = 1;  // one 16-bit code, 0000000000000000
  b.Seg(0xC4, Builder::Dht(0x00, counts, {0})).Seg(0xC4, Builder::Dht(0x10, counts, {0}));
  b.Sos({{1, 0}});
  b.Raw({0x7F, 0xFF, 0x00, 0xFE, 0x12, 0x34}).Eoi();
  JpgResult create = 0;
  EXPECT_EQ(CreateAndDecode(b.b, &create), 0u);
  EXPECT_EQ(create, 0u);
}

// An optimised-style table whose codes of 9 to 16 bits spread over two 8-bit prefixes needs
// more than 576 lookup entries in a two-level table; the most frequent symbols get the longest
// codes. Decoded with the smallest reader buffer, at high quality, on a noisy picture (blocks
// far longer than 128 bytes).
TEST(JpgMalformed, LongCodeTableAndLongBlocks) {
  EncOpts o;
  o.width = 40;
  o.height = 32;
  o.quality = 100;
  std::vector<uint8_t> base = Encode(o);
  // Re-encode with the custom AC table through the reference codec.
  jpeg_decompress_struct din;
  jpeg_error_mgr jerr1, jerr2;
  din.err = jpeg_std_error(&jerr1);
  jpeg_create_decompress(&din);
  jpeg_mem_src(&din, base.data(), (unsigned long)base.size());
  jpeg_read_header(&din, TRUE);
  jvirt_barray_ptr *coefs = jpeg_read_coefficients(&din);
  jpeg_compress_struct cout;
  cout.err = jpeg_std_error(&jerr2);
  jpeg_create_compress(&cout);
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cout, &buf, &size);
  jpeg_copy_critical_parameters(&din, &cout);
  cout.optimize_coding = FALSE;
  // 152 codes of 8 bits, then one code each of 9 to 15 bits and three of 16 bits.
  std::vector<int> order;
  for (int i = 162 - 1; i >= 0; i--) order.push_back(jpg_val_ac_luminance[i]);
  // The most common symbols last: end of block, small values.
  const int common[] = {0x00, 0x01, 0x02, 0x11, 0x03, 0x21, 0x12, 0x04, 0x31, 0x05};
  std::vector<int> vals;
  for (int s : order) {
    bool isCommon = false;
    for (int c : common) isCommon |= (c == s);
    if (!isCommon) vals.push_back(s);
  }
  for (int c : common) vals.push_back(c);
  for (int t = 0; t < 2; t++) {
    JHUFF_TBL *tbl = jpeg_alloc_huff_table((j_common_ptr)&cout);
    memset(tbl->bits, 0, sizeof(tbl->bits));
    tbl->bits[8] = 152;
    for (int l = 9; l <= 15; l++) tbl->bits[l] = 1;
    tbl->bits[16] = 3;
    for (int i = 0; i < 162; i++) tbl->huffval[i] = (UINT8)vals[i];
    cout.ac_huff_tbl_ptrs[t] = tbl;
  }
  jpeg_write_coefficients(&cout, coefs);
  jpeg_finish_compress(&cout);
  jpeg_destroy_compress(&cout);
  jpeg_finish_decompress(&din);
  jpeg_destroy_decompress(&din);
  std::vector<uint8_t> data(buf, buf + size);
  free(buf);

  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Planes ref;
  ASSERT_TRUE(RefDecode(data, &ref));
  Fixture f(data);
  ASSERT_EQ(f.Create(0, 1), 0u);
  Planes got;
  ASSERT_EQ(f.DecodeAll(g, 1, 0, &got), 0u);
  for (int c = 0; c < 3; c++) EXPECT_LE(MaxDiff(got[c], ref[c]), 1);
}

// The transforms with the largest coefficients and quantisers wrap instead of overflowing
// (UndefinedBehaviorSanitizer watches), stay within 0..255 and clear what they read.
TEST(JpgIdct, ExtremeCoefficientsAndClearing) {
  MUInt16 qt[64];
  for (int k = 0; k < 64; k++) qt[k] = 65535;
  MInt32 dq[64], scratch[65];
  const JpgIdctFn fns[4] = {JpgDQIDCT8_ARMV5, JpgDQIDCT4_ARMV5, JpgDQIDCT2_ARMV5, JpgDQIDCT1};
  // Coefficients lie at zig-zag positions up to `last` (as the block decoder leaves them).
  const int lasts[4][3] = {{0, 9, 63}, {0, 9, 24}, {0, 2, 4}, {0, 0, 0}};
  for (int s = 0; s < 4; s++) {
    JpgMakeDeQuantTable(dq, qt, s);
    for (int pattern = 0; pattern < 4; pattern++) {
      for (int last : lasts[s]) {
        MInt16 block[64] = {};
        for (int z = 0; z <= last; z++) {
          int v = pattern == 0 ? 32767 : pattern == 1 ? -32768 : (z & 1) ? 32767 : -32768;
          if (pattern == 3) v = (z * 7919) % 65536 - 32768;
          block[jpg_natural_order[z]] = (MInt16)v;
        }
        MByte out[64];
        fns[s](out, block, 1, 8, dq, 0, last, scratch);
        for (int k = 0; k < 64; k++)
          ASSERT_EQ(block[k], 0) << s << " " << pattern << " " << last << " " << k;
      }
    }
  }
  // A block with only DC 10 and quantiser 16 gives 148 at every scale.
  for (int k = 0; k < 64; k++) qt[k] = 16;
  for (int s = 0; s < 4; s++) {
    JpgMakeDeQuantTable(dq, qt, s);
    MInt16 block[64] = {10};
    MByte out[64];
    memset(out, 0, sizeof(out));
    fns[s](out, block, 1, 8, dq, 0, 0, scratch);
    int n = 8 >> s;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) EXPECT_EQ(out[y * 8 + x], 148) << s;
    // Saturation both ways.
    MInt16 hi[64] = {200}, lo[64] = {-200};
    fns[s](out, hi, 1, 8, dq, 0, 0, scratch);
    EXPECT_EQ(out[0], 255);
    fns[s](out, lo, 1, 8, dq, 0, 0, scratch);
    EXPECT_EQ(out[0], 0);
  }
  // At 1/2 a block whose only coefficient is (0,1) gives the same samples through the reduced
  // and the full 4x4 path.
  JpgMakeDeQuantTable(dq, qt, 1);
  MInt16 a[64] = {}, b[64] = {};
  a[1] = b[1] = 9;
  MByte oa[32], ob[32];
  JpgDQIDCT4_ARMV5(oa, a, 1, 8, dq, 0, 1, scratch);
  JpgDQIDCT4_ARMV5(ob, b, 1, 8, dq, 0, 24, scratch);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(oa[y * 8 + x], ob[y * 8 + x]);
}

// Components listed in the SOF in another order than in the scans: each block goes to its own
// component (in sequential and progressive images), so the planes are the same as those of the
// original file, in the frame's order.
TEST(JpgMalformed, FrameOrderDiffersFromScanOrder) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    EncOpts o;
    o.width = 40;
    o.height = 24;
    o.h[0] = o.v[0] = 1;
    o.progressive = progressive;
    std::vector<uint8_t> data = Encode(o);
    std::vector<uint8_t> rotated = data;
    // Rotate the three component entries of the SOF: ids 1, 2, 3 become 2, 3, 1.
    for (size_t i = 0; i + 1 < rotated.size(); i++) {
      if (rotated[i] == 0xFF && (rotated[i + 1] == 0xC0 || rotated[i + 1] == 0xC2)) {
        uint8_t *c = &rotated[i + 10];
        uint8_t tmp[3] = {c[0], c[1], c[2]};
        memmove(c, c + 3, 6);
        memcpy(c + 6, tmp, 3);
        break;
      }
    }
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    Fixture a(data), b(rotated);
    ASSERT_EQ(a.Create(), 0u);
    ASSERT_EQ(b.Create(), 0u);
    Planes want, got;
    ASSERT_EQ(a.DecodeAll(g, 1, 0, &want), 0u);
    ASSERT_EQ(b.DecodeAll(g, 1, 0, &got), 0u);
    EXPECT_EQ(got[0].px, want[1].px);
    EXPECT_EQ(got[1].px, want[2].px);
    EXPECT_EQ(got[2].px, want[0].px);
  }
}

// At 1/8 a progressive image gives the same samples as its DC scans alone.
TEST(JpgMalformed, ProgressiveEighthUsesOnlyDcScans) {
  EncOpts o;
  o.width = 50;
  o.height = 34;
  jpeg_scan_info dc = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
  jpeg_scan_info y1 = {1, {0}, 1, 5, 0, 0}, y2 = {1, {0}, 6, 63, 0, 0};
  jpeg_scan_info cb = {1, {1}, 1, 63, 0, 0}, cr = {1, {2}, 1, 63, 0, 0};
  o.script = {dc, y1, cb, cr, y2};
  std::vector<uint8_t> data = Encode(o);
  std::vector<size_t> sos;
  for (size_t i = 0; i + 1 < data.size(); i++)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) sos.push_back(i);
  ASSERT_EQ(sos.size(), 5u);
  std::vector<uint8_t> dcOnly(data.begin(), data.begin() + sos[1]);
  dcOnly.push_back(0xFF);
  dcOnly.push_back(0xD9);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture a(data), b(dcOnly);
  ASSERT_EQ(a.Create(), 0u);
  ASSERT_EQ(b.Create(), 0u);
  Planes pa, pb;
  ASSERT_EQ(a.DecodeAll(g, 8, 0, &pa), 0u);
  ASSERT_EQ(b.DecodeAll(g, 8, 0, &pb), 0u);
  for (int c = 0; c < 3; c++) EXPECT_EQ(pa[c].px, pb[c].px);
}

// Thousands of scans are refused at creation instead of being decoded for minutes.
TEST(JpgMalformed, AbsurdScanCountIsRefused) {
  EncOpts o;
  o.width = 16;
  o.height = 16;
  o.comps = 1;
  o.progressive = true;
  std::vector<uint8_t> data = Encode(o);
  size_t last = 0;
  for (size_t i = 0; i + 1 < data.size(); i++)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) last = i;
  std::vector<uint8_t> scan(data.begin() + last, data.end() - 2);
  std::vector<uint8_t> many(data.begin(), data.end() - 2);
  for (int i = 0; i < 400; i++) many.insert(many.end(), scan.begin(), scan.end());
  many.push_back(0xFF);
  many.push_back(0xD9);
  Fixture f(many);
  EXPECT_EQ(f.Create(), JPG_ERR_DATA);
}

// Huge frame sizes with no data: allocation stays bounded and decoding gives grey.
TEST(JpgMalformed, HugeFrameWithoutData) {
  for (int sof : {0xC0, 0xC2}) {
    Builder b;
    b.Soi()
        .Seg(0xDB, Builder::Dqt(0, 1))
        .Sof(sof, 65535, 65535, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
    b.TinyTables().Sos({{1, 0}, {2, 0}, {3, 0}}, 0, sof == 0xC0 ? 63 : 0, 0).Eoi();
    Fixture f(b.b);
    ASSERT_EQ(f.Create(), 0u);
    MInt32 s = 8;
    ASSERT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_SCALE, &s, 4), 0u);
    std::vector<uint8_t> y(8192 * 2), cb(4096), cr(4096);
    MByte *planes[3] = {y.data(), cb.data(), cr.data()};
    MInt32 pitches[3] = {8192, 4096, 4096};
    MInt32 n = 16;
    ASSERT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), 0u);
    EXPECT_EQ(y[100], 128);
  }
}

}  // namespace

namespace {

// Restart markers out of step: a wrongly numbered marker is taken and decoding goes on
// unchanged; a missing marker makes its interval grey and the next one is in step again.
TEST(JpgMalformed, RestartResynchronisation) {
  EncOpts o;
  o.width = 32;
  o.height = 64;
  o.comps = 1;
  o.restartRows = 1;  // one marker per MCU row (8 lines)
  std::vector<uint8_t> data = Encode(o);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture ref(data);
  ASSERT_EQ(ref.Create(), 0u);
  Planes want;
  ASSERT_EQ(ref.DecodeAll(g, 1, 0, &want), 0u);
  std::vector<size_t> rst;
  for (size_t i = 0; i + 1 < data.size(); i++)
    if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7) rst.push_back(i);
  ASSERT_EQ(rst.size(), 7u);

  std::vector<uint8_t> renumbered = data;
  renumbered[rst[2] + 1] = 0xD0 + ((2 + 3) & 7);  // RST5 where RST2 belongs
  Fixture a(renumbered);
  ASSERT_EQ(a.Create(), 0u);
  Planes pa;
  ASSERT_EQ(a.DecodeAll(g, 1, 0, &pa), 0u);
  EXPECT_EQ(pa[0].px, want[0].px);

  std::vector<uint8_t> missing = data;
  missing.erase(missing.begin() + (long)rst[2], missing.begin() + (long)rst[2] + 2);
  Fixture b(missing);
  ASSERT_EQ(b.Create(), 0u);
  Planes pb;
  ASSERT_EQ(b.DecodeAll(g, 1, 0, &pb), 0u);
  const int w = pb[0].w;
  // Rows 0 to 2 intact, row 3 (the interval after the lost marker) grey, rows 4 on intact.
  EXPECT_TRUE(std::equal(pb[0].px.begin(), pb[0].px.begin() + 24 * w, want[0].px.begin()));
  for (int i = 24 * w; i < 32 * w; i++) ASSERT_EQ(pb[0].px[i], 128) << i;
  EXPECT_TRUE(std::equal(pb[0].px.begin() + 32 * w, pb[0].px.end(), want[0].px.begin() + 32 * w));
}

}  // namespace

namespace {

// The one stream recognised by its shape (121 x 47 pixels, 5088 bytes, FF D8 at byte 2634): its
// scan data is taken from byte 3281, past the stray bytes after its scan header.
TEST(JpgMalformed, RecognisedStreamStartsItsDataAtByte3281) {
  auto build = [](int length) {
    Builder b;
    b.Soi().Seg(0xDB, Builder::Dqt(0, 8)).Sof(0xC0, 121, 47, {{1, 0x11, 0}});
    b.Seg(0xC4, Builder::Dht(0x00, {2}, {0, 4})).Seg(0xC4, Builder::Dht(0x10, {1}, {0}));
    b.Sos({{1, 0x00}});
    // Stray bytes that would decode as non-grey blocks, with an FF D8 at 2634.
    while ((int)b.b.size() < 3281) b.b.push_back(0xAA);
    b.b[2634] = 0xFF;
    b.b[2635] = 0xD8;
    // The real data: every block without a DC difference, so all mid-grey.
    while ((int)b.b.size() < length - 2) b.b.push_back(0x00);
    b.Eoi();
    return b.b;
  };
  for (int length : {5088, 5089}) {
    std::vector<uint8_t> data = build(length);
    ASSERT_EQ((int)data.size(), length);
    Fixture f(data);
    ASSERT_EQ(f.Create(), 0u);
    Geometry g;
    g.width = 121;
    g.height = 47;
    g.nc = 1;
    Planes p;
    ASSERT_EQ(f.DecodeAll(g, 1, 0, &p), 0u);
    bool allGrey = std::all_of(p[0].px.begin(), p[0].px.end(), [](uint8_t v) { return v == 128; });
    EXPECT_EQ(allGrey, length == 5088) << length;
  }
}

}  // namespace

// A table segment after the scan's data that cannot be built leaves the scan without its table:
// reading the scan again from its start (a region before the current MCU, building the index) is
// refused as bad data instead of decoding without a table.
TEST(JpgMalformed, TableSegmentAfterTheScanThatCannotBeBuilt) {
  EncOpts o;
  o.width = 32;
  o.height = 32;
  o.comps = 1;
  std::vector<uint8_t> data = Encode(o);
  ASSERT_EQ(data[data.size() - 2], 0xFF);
  ASSERT_EQ(data[data.size() - 1], 0xD9);
  // DC table 0 with three codes of length 1: no prefix code.
  std::vector<uint8_t> dht = {0xFF, 0xC4, 0, 22, 0x00, 3};
  dht.resize(4 + 1 + 16, 0);
  dht.insert(dht.end(), {0, 1, 2});
  data.insert(data.end() - 2, dht.begin(), dht.end());
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  for (int interval : {0, 2}) {
    SCOPED_TRACE(interval);
    Fixture f(data);
    ASSERT_EQ(f.Create(interval), 0u);
    Planes p;
    ASSERT_EQ(f.DecodeAll(g, 1, 0, &p), 0u);  // the whole scan, then the segments after it
    Fixture::AllocPlanes(g, 0, &p);
    MByte *planes[3] = {p[0].px.data(), p[0].px.data(), p[0].px.data()};
    MInt32 pitches[3] = {p[0].w, p[0].w, p[0].w};
    JpgPlaneSet ps = {planes, pitches};
    JpgReadRequest req = {2, 1, 0, 0, &ps};
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_DATA);
    MByte dummy = 0;
    if (interval) {
      EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), JPG_ERR_DATA);
    }
  }
}
