// Region reads (runs of MCUs), forward and backward, with and without an MCU index; saving and
// loading an index; restart positioning; coefficient output.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_test_util.h"

using namespace jpgtest;

namespace {

// Encodes small pictures with the reference codec and checks that runs of MCUs read through
// xqpJpgDecoderReadMCUs give the same samples as a full Scanlines decode of the same bytes. Make
// produces the stream, Region turns an MCU position into plane pointers, and the filled planes are
// compared with those of a second Fixture. The index tests create a decoder with a nonzero
// interval, fetch BUILD_INDEX to fill its index, and only then fetch the block that another
// decoder loads. Coefficient reads are compared with the reference codec's own coefficient arrays
// instead.
std::vector<uint8_t> Make(int w, int h, int hf, int vf, bool progressive, bool multiscan,
                          int restart, int comps = 3) {
  EncOpts o;
  o.width = w;
  o.height = h;
  o.comps = comps;
  o.h[0] = hf;
  o.v[0] = vf;
  o.progressive = progressive;
  o.multiscan = multiscan;
  o.restartMcus = restart;
  return Encode(o);
}

// Holds references only, so the Fixture, Geometry and Planes must outlive it. The shift must match
// both the scale set on the decoder and the shift given to AllocPlanes, or the offsets in Read
// point at the wrong samples.
struct Region {
  Fixture &f;
  const Geometry &g;
  Planes &out;
  int shift;
  // Reads `count` MCUs from (x, y) into their place in `out`.
  JpgResult Read(int x, int y, int count, MByte kind = 2) {
    // A grey image fills slot 0 only and leaves the other two null.
    MByte *planes[3] = {nullptr, nullptr, nullptr};
    MInt32 pitches[3] = {0, 0, 0};
    for (int c = 0; c < g.nc && c < 3; c++) {
      // One MCU covers 8 * h by 8 * v samples of a component before scaling. With h = 2 and shift
      // 1, column 3 starts at (3 * 8 * 2) >> 1 = 24.
      int px = (x * 8 * g.h[c]) >> shift, py = (y * 8 * g.v[c]) >> shift;
      planes[c] = out[c].px.data() + (size_t)py * out[c].w + px;
      // The planes have no padding, so a write beyond the right edge of a cut-off MCU would land
      // at the start of the next row.
      pitches[c] = out[c].w;
    }
    JpgPlaneSet ps = {planes, pitches};
    JpgReadRequest req = {kind, count, x, y, &ps};
    JpgResult r = xqpJpgDecoderReadMCUs(f.dec, &req);
    // The decoder updates the request in place, and a successful read must have used up the whole
    // count. After an error only the result code matters here.
    if (r == 0) {
      EXPECT_EQ(req.count, 0);
    }
    return r;
  }
};

// The restart field counts MCUs and goes to Make; interval goes to Fixture::Create, where 0 asks
// for no index; scale is the denominator 1, 2, 4 or 8. The progressive and multiscan rows of the
// table keep interval at 0.
struct RegionCase {
  const char *name;
  int w, h, hf, vf;
  bool progressive, multiscan;
  int restart;
  int interval;
  int scale;
};

class RegionTest : public ::testing::TestWithParam<RegionCase> {};

// The full decode gives the expected planes once; three fresh decoders then fill planes of their
// own in different read orders. Whatever order the MCUs arrive in, the finished planes must be
// identical.
TEST_P(RegionTest, ForwardBackwardAndScatteredReadsEqualFullDecode) {
  const RegionCase &rc = GetParam();
  std::vector<uint8_t> data =
      Make(rc.w, rc.h, rc.hf, rc.vf, rc.progressive, rc.multiscan, rc.restart);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  int shift = rc.scale == 8 ? 3 : rc.scale == 4 ? 2 : rc.scale == 2 ? 1 : 0;
  Fixture full(data);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, rc.scale, 0, &want), 0u);
  // The size argument is in bytes: two MInt32 values, MCUs across and then MCU rows.
  MInt32 mcus[2];
  ASSERT_EQ(xqpJpgDecoderGetProp(full.dec, JPGDEC_PROP_MCU_COUNT, mcus, 8), 0u);
  const int across = mcus[0], rows = mcus[1];

  // A new decoder for each order keeps the stream position left by one order from helping the
  // next.
  for (int order = 0; order < 3; order++) {
    SCOPED_TRACE(order);
    Fixture f(data);
    ASSERT_EQ(f.Create(rc.interval), 0u);
    MInt32 s = rc.scale;
    // Set before the first read, so that the output size agrees with planes allocated for the same
    // shift.
    ASSERT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_SCALE, &s, 4), 0u);
    Planes got;
    Fixture::AllocPlanes(g, shift, &got);
    Region reg{f, g, got, shift};
    if (order == 0) {
      for (int y = 0; y < rows; y++) ASSERT_EQ(reg.Read(0, y, across), 0u);
    } else if (order == 1) {
      // Each read after the first lies earlier in the stream than the one before it, so decoding
      // onward from the current position can't serve it.
      for (int y = rows - 1; y >= 0; y--) ASSERT_EQ(reg.Read(0, y, across), 0u);
    } else {
      // Runs of 1 to 3 MCUs within a row, in a shuffled order, covering every MCU.
      std::vector<std::pair<int, int>> runs;
      for (int y = 0; y < rows; y++) {
        for (int x = 0; x < across;) {
          // The length depends on the position, which mixes run sizes without leaving gaps. In row
          // 0 of an image 7 MCUs wide the runs are 1, 2, 1, 2 and 1.
          int n = 1 + (x + y) % 3;
          // Cuts the last run so that it doesn't go past the end of its row.
          if (x + n > across) n = across - x;
          // Packs row and column into one number; the read loop below takes them apart again with
          // / and % by across.
          runs.push_back({y * across + x, n});
          x += n;
        }
      }
      // The fixed seed makes the order repeatable from run to run with the same standard library.
      std::mt19937 rng(7);
      std::shuffle(runs.begin(), runs.end(), rng);
      for (auto &r : runs) ASSERT_EQ(reg.Read(r.first % across, r.first / across, r.second), 0u);
    }
    // AllocPlanes fills with 0xEE, so an MCU the region reads missed shows up as a difference. A
    // sample that neither decode writes stays 0xEE on both sides and passes.
    for (int c = 0; c < g.nc; c++) EXPECT_EQ(got[c].px, want[c].px) << "component " << c;
  }
}

// clang-format off
const RegionCase kRegionCases[] = {
    {"seq420_noindex", 100, 70, 2, 2, false, false, 0, 0, 1},
    {"seq420_index1", 100, 70, 2, 2, false, false, 0, 1, 1},
    {"seq420_index3_restart4", 100, 70, 2, 2, false, false, 4, 3, 1},
    {"seq422_index4_restart1", 90, 33, 2, 1, false, false, 1, 4, 1},
    {"seq444_restart5_noindex_half", 70, 50, 1, 1, false, false, 5, 0, 2},
    {"seq420_index2_quarter", 100, 70, 2, 2, false, false, 0, 2, 4},
    {"seq420_index2_eighth", 100, 70, 2, 2, false, false, 3, 2, 8},
    {"prog420", 100, 70, 2, 2, true, false, 0, 0, 1},
    {"prog420_restart2_half", 100, 70, 2, 2, true, false, 2, 0, 2},
    {"prog444_eighth", 60, 44, 1, 1, true, false, 0, 0, 8},
    {"multi420", 100, 70, 2, 2, false, true, 0, 0, 1},
    {"multi420_restart3_quarter", 100, 70, 2, 2, false, true, 3, 0, 4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, RegionTest, ::testing::ValuesIn(kRegionCases),
                         [](const ::testing::TestParamInfo<RegionCase> &i) {
                           // GoogleTest builds the test name from this string, so it must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(i.param.name);
                         });

TEST(JpgIndex, RecordsTheFirstMcuOfEveryGroup) {
  // 160 pixels of 4:4:4: 20 MCUs across; interval 4 gives 5 entries per row; 10 MCUs (80
  // pixels) with interval 4 gives columns 0, 4 and 8.
  std::vector<uint8_t> data = Make(80, 24, 1, 1, false, false, 0);
  Fixture f(data);
  ASSERT_EQ(f.Create(4), 0u);
  MByte dummy;
  // The get call is made for its side effect of building the index; the one-byte buffer only
  // satisfies the property interface.
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), 0u);
  JpgIndexHolder *h = f.dec->index;
  ASSERT_NE(h, nullptr);
  // Ten MCUs at interval 4 need 3 entries per row, the last covering only columns 8 and 9. Three
  // rows of 8 lines make 9 entries, and recorded must reach that number too.
  EXPECT_EQ(h->perRow, 3);
  EXPECT_EQ(h->entries, 9);
  EXPECT_EQ(h->recorded, 9);
  for (int e = 0; e < 9; e++) EXPECT_NE(h->pos[e], 0u) << e;
  // Entries increase within the stream.
  for (int e = 1; e < 9; e++) EXPECT_GT(h->pos[e], h->pos[e - 1]);
  JpgIndexBlock ib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), 0u);
  // The block is a 16-byte header, nine 4-byte positions and then 6 bytes per entry, 2 for each of
  // 3 components: 16 + 36 + 54 = 106.
  EXPECT_EQ(ib.size, 16 + 9 * (4 + 2 * 3));
  MUInt32 head[4];
  memcpy(head, ib.block, 16);
  EXPECT_EQ(head[0], 0x18100C0Du);
  // After the leading word come the interval passed to Create, the entry count, and 27 = 9 entries
  // times 3 components.
  EXPECT_EQ(head[1], 4u);
  EXPECT_EQ(head[2], 9u);
  EXPECT_EQ(head[3], 27u);
  // After building, Scanlines deliver nothing; region reads still work.
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Planes got;
  Fixture::AllocPlanes(g, 0, &got);
  Region reg{f, g, got, 0};
  // Column 5 lies between the entries for columns 4 and 8, so the read doesn't begin on a recorded
  // position. It runs to the last column of the last row.
  EXPECT_EQ(reg.Read(5, 2, 5), 0u);
}

TEST(JpgIndex, RestartStateAfterPositioning) {
  // Ten MCUs across, restart interval 4: at column 3 of row 1 (P = 13) the next marker is RST3
  // and three MCUs remain before it.
  std::vector<uint8_t> data = Make(80, 16, 1, 1, false, false, 4);
  Fixture f(data);
  ASSERT_EQ(f.Create(1), 0u);
  MByte dummy;
  ASSERT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), 0u);
  // Kind 0 only positions the decoder and needs no planes. On return the data field holds the
  // decoder itself.
  JpgReadRequest req = {0, 1, 3, 1, nullptr};
  ASSERT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), 0u);
  EXPECT_EQ(req.data, (void *)f.dec);
  EXPECT_EQ(req.count, 0);
  // Row 1, column 3 is MCU 10 + 3 = 13. Markers RST0 to RST2 follow MCUs 4, 8 and 12, so 13 / 4 =
  // 3 is next, and 4 - 13 % 4 = 3 MCUs remain before it.
  EXPECT_EQ(f.dec->reader->rstNext, 3);
  EXPECT_EQ(f.dec->reader->rstLeft, 3);
}

TEST(JpgIndex, SavedIndexLoadsIntoAnotherDecoderAtAnotherOffset) {
  std::vector<uint8_t> data = Make(120, 64, 2, 2, false, false, 3);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture full(data);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, 1, 0, &want), 0u);

  Fixture a(data);
  ASSERT_EQ(a.Create(2), 0u);
  MByte dummy;
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), 0u);
  JpgIndexBlock ib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), 0u);
  // Takes a copy that doesn't depend on decoder a. Because decoder b uses the loaded block in
  // place, this vector must stay alive and unchanged until b is done; being declared earlier, it
  // is destroyed after b.
  std::vector<uint8_t> saved((uint8_t *)ib.block, (uint8_t *)ib.block + ib.size);

  // The mask changes nothing for a file below 1 MiB, which this small picture is.
  const size_t n = data.size() & 0xFFFFF;
  std::vector<uint8_t> moved(300 + n, 0);
  for (size_t i = 0; i < n; i++) moved[300 + i] = data[i];
  Fixture b(moved);
  // The last argument sets the stream position at creation, so b finds the image behind 300 zero
  // bytes while the index was made with the image at 0.
  ASSERT_EQ(b.Create(0, 0, 300), 0u);
  JpgIndexBlock load = {(MInt32)saved.size(), saved.data()};
  // The size must be that of JpgIndexBlock; 4 bytes is refused, and the same decoder still accepts
  // the correct call that follows.
  EXPECT_EQ(xqpJpgDecoderSetProp(b.dec, JPGDEC_PROP_INDEX, &load, 4), JPG_ERR_PARAM);
  ASSERT_EQ(xqpJpgDecoderSetProp(b.dec, JPGDEC_PROP_INDEX, &load, sizeof(load)), 0u);
  JpgIndexBlock back = {};
  // Loading doesn't make the block available for saving again: b was created with interval 0 and
  // has recorded no index of its own.
  EXPECT_EQ(xqpJpgDecoderGetProp(b.dec, JPGDEC_PROP_INDEX, &back, sizeof(back)), JPG_ERR_NO_INDEX);
  Planes got;
  Fixture::AllocPlanes(g, 0, &got);
  Region reg{b, g, got, 0};
  MInt32 mcus[2];
  ASSERT_EQ(xqpJpgDecoderGetProp(b.dec, JPGDEC_PROP_MCU_COUNT, mcus, 8), 0u);
  // Going from the last MCU to the first, one at a time, makes each read step back and so depend
  // on the loaded positions.
  for (int y = mcus[1] - 1; y >= 0; y--) {
    for (int x = mcus[0] - 1; x >= 0; x--) ASSERT_EQ(reg.Read(x, y, 1), 0u);
  }
  for (int c = 0; c < 3; c++) EXPECT_EQ(got[c].px, want[c].px);
  // The loaded block is used in place: the reads above never needed to decode from the start.
}

// A loaded index whose positions do not fit the stream: each such entry is treated as absent and
// the decoder decodes forward from the last good entry (or the scan start), so every region read
// still gives the full decode's pixels. The data sits 300 bytes further on than where the index
// was made, so every position is moved on when it is used.
TEST(JpgIndex, EntriesOutsideTheStreamAreTreatedAsAbsent) {
  std::vector<uint8_t> data = Make(120, 64, 2, 2, false, false, 0);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture full(data);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, 1, 0, &want), 0u);
  Fixture a(data);
  ASSERT_EQ(a.Create(2), 0u);
  MByte dummy;
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), 0u);
  JpgIndexBlock ib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), 0u);
  const std::vector<uint8_t> good((uint8_t *)ib.block, (uint8_t *)ib.block + ib.size);
  MUInt32 head[4];
  memcpy(head, good.data(), 16);
  const MUInt32 entries = head[2];
  // The patches below write entries 0 to 7, so fewer entries would put them outside the position
  // table. Here each of the 4 rows has 4 entries, 16 in all.
  ASSERT_GE(entries, 8u);
  // Positions count bits, hence the factor 8; adding 64 points 8 bytes past the end of the data.
  const MUInt32 streamBits = MUInt32(data.size()) * 8;
  // The large values test the arithmetic of moving positions. Shifting by 300 bytes adds 2400
  // bits, and 0xFFFFFFFF + 2400 would wrap in 32 bits to 2399, which looks like an ordinary
  // position.
  struct Case {
    const char *what;
    std::vector<std::pair<MUInt32, MUInt32>> patches;  // entry, position
  } cases[] = {
      {"a position near 2^31", {{5, 0x7FFFFFF0u}}},
      {"a position of 2^32 - 1", {{5, 0xFFFFFFFFu}}},
      {"a position past the stream's end", {{5, streamBits + 64}}},
      {"a position before the scan", {{5, 8}}},
      {"a first position near 2^31", {{0, 0x7FFFFFFFu}}},
      {"every entry of a row", {{4, 0xFFFFFFF0u}, {5, 0xFFFFFFF0u}, {6, 0xFFFFFFF0u}, {7, 0u}}},
  };
  std::vector<uint8_t> moved(300 + data.size(), 0);
  std::copy(data.begin(), data.end(), moved.begin() + 300);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the good block each time so that patches don't add up across cases.
    std::vector<uint8_t> bad = good;
    // Positions follow the 16-byte header, 4 bytes each, so entry 5 sits at byte 36. It belongs to
    // row 1, columns 2 and 3.
    for (const auto &pt : c.patches) memcpy(bad.data() + 16 + 4 * pt.first, &pt.second, 4);
    Fixture b(moved);
    ASSERT_EQ(b.Create(0, 0, 300), 0u);
    JpgIndexBlock load = {(MInt32)bad.size(), bad.data()};
    // Bad positions don't make the load fail, unlike a bad header or size. They are dealt with
    // when a read needs them.
    ASSERT_EQ(xqpJpgDecoderSetProp(b.dec, JPGDEC_PROP_INDEX, &load, sizeof(load)), 0u);
    Planes got;
    Fixture::AllocPlanes(g, 0, &got);
    Region reg{b, g, got, 0};
    MInt32 mcus[2];
    ASSERT_EQ(xqpJpgDecoderGetProp(b.dec, JPGDEC_PROP_MCU_COUNT, mcus, 8), 0u);
    for (int y = mcus[1] - 1; y >= 0; y--)
      for (int x = mcus[0] - 1; x >= 0; x--) ASSERT_EQ(reg.Read(x, y, 1), 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(got[k].px, want[k].px);
  }
}

// A block that is refused must leave the decoder usable. The image is 4 by 2 MCUs, so interval 2
// gives 4 entries and a good block of 16 + 4 * 10 = 56 bytes.
TEST(JpgIndex, BadIndexBlocksAreRefused) {
  std::vector<uint8_t> data = Make(64, 32, 2, 2, false, false, 0);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture a(data);
  ASSERT_EQ(a.Create(2), 0u);
  MByte dummy;
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), 0u);
  JpgIndexBlock ib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(a.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), 0u);
  std::vector<uint8_t> good((uint8_t *)ib.block, (uint8_t *)ib.block + ib.size);

  Fixture full(data);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, 1, 0, &want), 0u);

  std::vector<uint8_t> badMagic = good;
  badMagic[0] ^= 1;
  std::vector<uint8_t> badInterval = good;
  // Byte 4 is the low byte of the interval on a little-endian machine. Interval 1 would call for 8
  // entries and 96 bytes, not 4 and 56.
  badInterval[4] = 1;  // the size no longer matches
  // The stated size is kept apart from the vector so that it can be smaller than the block. A size
  // of 8 doesn't even cover the header.
  struct {
    std::vector<uint8_t> block;
    MInt32 size;
  } cases[] = {{badMagic, (MInt32)good.size()},
               {good, (MInt32)good.size() - 2},
               {badInterval, (MInt32)good.size()},
               {good, 8}};
  for (auto &c : cases) {
    Fixture f(data);
    ASSERT_EQ(f.Create(), 0u);
    JpgIndexBlock load = {c.size, c.block.data()};
    EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_INDEX, &load, sizeof(load)),
              JPG_ERR_UNSUPPORTED);
    // A missing block is a parameter error, distinct from a block whose content is refused.
    JpgIndexBlock nul = {4, nullptr};
    EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_INDEX, &nul, sizeof(nul)), JPG_ERR_PARAM);
    // Without a usable index the decoder still reads regions (decoding from the start).
    Planes got;
    Fixture::AllocPlanes(g, 0, &got);
    Region reg{f, g, got, 0};
    // Two rows of 4 MCUs are the whole image, so full planes can be compared.
    for (int y = 1; y >= 0; y--) ASSERT_EQ(reg.Read(0, y, 4), 0u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(got[k].px, want[k].px);
  }
  // Progressive decoders take no index.
  Fixture p(Make(64, 32, 2, 2, true, false, 0));
  // Creation with an interval succeeds for a progressive file; only loading and building an index
  // are refused.
  ASSERT_EQ(p.Create(2), 0u);
  JpgIndexBlock load = {(MInt32)good.size(), good.data()};
  EXPECT_EQ(xqpJpgDecoderSetProp(p.dec, JPGDEC_PROP_INDEX, &load, sizeof(load)),
            JPG_ERR_UNSUPPORTED);
  EXPECT_EQ(xqpJpgDecoderGetProp(p.dec, JPGDEC_PROP_BUILD_INDEX, &dummy, 1), JPG_ERR_UNSUPPORTED);
}

// One request is reused with a single field wrong at a time, and that field is put back before the
// next check, so each result has one cause. The baseline and progressive decoders must agree
// except on the last call.
TEST(JpgRegion, RequestChecks) {
  for (bool progressive : {false, true}) {
    Fixture f(Make(64, 32, 2, 2, progressive, false, 0));
    ASSERT_EQ(f.Create(), 0u);
    // The planes may share one buffer because none of these calls should deliver samples.
    std::vector<uint8_t> buf(64 * 32 * 2);
    MByte *planes[3] = {buf.data(), buf.data(), buf.data()};
    MInt32 pitches[3] = {64, 32, 32};
    JpgPlaneSet ps = {planes, pitches};
    JpgReadRequest req = {3, 1, 0, 0, &ps};
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_UNSUPPORTED);
    req.kind = 7;
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_UNSUPPORTED);
    req.kind = 2;
    // The image is 4 MCUs wide, so column 4 is the first one outside.
    req.column = 4;
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_PARAM);
    req.column = 0;
    req.row = -1;
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_PARAM);
    req.row = 0;
    req.data = nullptr;
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), JPG_ERR_PARAM);
    // Positioning needs no planes, so the null data left from the previous check is accepted by
    // the sequential decoder. The progressive one refuses the kind itself.
    req.kind = 0;
    EXPECT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), progressive ? JPG_ERR_UNSUPPORTED : 0u);
  }
}

// Coefficient output (kind 1) gives the quantised coefficients the reference reads.
TEST(JpgRegion, CoefficientsEqualReference) {
  // Variant 0 is one sequential scan with a restart every 3 MCUs, 1 is progressive and 2 has one
  // scan per component.
  for (int variant = 0; variant < 3; variant++) {
    SCOPED_TRACE(variant);
    std::vector<uint8_t> data =
        Make(50, 38, 2, 2, variant == 1, variant == 2, variant == 0 ? 3 : 0);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reads the whole file and returns one virtual array per component, which belongs to cinfo and
    // is gone after the destroy call.
    jvirt_barray_ptr *coefs = jpeg_read_coefficients(&cinfo);

    Fixture f(data);
    ASSERT_EQ(f.Create(), 0u);
    MInt32 mcus[2], bpm = 0;
    xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_COUNT, mcus, 8);
    xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_BLOCKS, &bpm, 4);
    // A 4:2:0 MCU has 4 + 1 + 1 = 6 blocks, so 4 MCUs across take 4 * 6 * 64 = 1536 elements.
    const int pitch = mcus[0] * bpm * 64;  // 16-bit elements per MCU row
    // The fill value makes a block that the decoder left unwritten count as mismatches.
    std::vector<MInt16> buf((size_t)pitch * mcus[1], 0x5555);
    for (int y = 0; y < mcus[1]; y++) {
      // Coefficients of all components go interleaved into plane 0, and the pitch is given in
      // 16-bit elements rather than bytes.
      MByte *planes[3] = {(MByte *)(buf.data() + (size_t)y * pitch), nullptr, nullptr};
      MInt32 pitches[3] = {pitch, 0, 0};
      JpgPlaneSet ps = {planes, pitches};
      JpgReadRequest req = {1, mcus[0], 0, y, &ps};
      ASSERT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), 0u);
    }
    int first = 0, mismatches = 0;
    for (int c = 0; c < cinfo.num_components; c++) {
      jpeg_component_info *ci = &cinfo.comp_info[c];
      int H = ci->h_samp_factor, V = ci->v_samp_factor;
      for (int by = 0; by < (int)ci->height_in_blocks; by++) {
        JBLOCKARRAY row =
            cinfo.mem->access_virt_barray((j_common_ptr)&cinfo, coefs[c], (JDIMENSION)by, 1, FALSE);
        for (int bx = 0; bx < (int)ci->width_in_blocks; bx++) {
          int my = by / V, mx = bx / H;
          // Blocks outside the MCU grid that the decoder reports have no place in buf and aren't
          // compared.
          if (my >= mcus[1] || mx >= mcus[0]) continue;
          // Blocks of a component lie row by row within the MCU, after those of earlier
          // components. Luma block column 5, row 3 is in MCU (2, 1) at slot 1 * 2 + 1 = 3; the
          // chroma blocks use slots 4 and 5.
          int slot = first + (by % V) * H + (bx % H);
          const MInt16 *ours = buf.data() + (size_t)my * pitch + ((size_t)mx * bpm + slot) * 64;
          for (int k = 0; k < 64; k++) {
            // libjpeg keeps coefficients in natural order, so comparing at the same k also checks
            // that the output isn't in zig-zag order.
            if (ours[k] != row[0][bx][k]) mismatches++;
          }
        }
      }
      first += H * V;
    }
    EXPECT_EQ(mismatches, 0);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
}

}  // namespace
