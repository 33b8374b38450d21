// The decoder's public interface: creation, properties, line bands, progress, allocators,
// streams at any offset, and clean-up when an allocation fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_test_util.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvstream.h"

using namespace jpgtest;

namespace {

// Encodes a small synthetic JPEG for the tests below. Only the first component's sampling factors
// are set here; the other components keep the EncOpts defaults, so hf = vf = 2 gives halved chroma
// in both directions, as the Properties test confirms. A restart of 0 leaves out restart
// intervals.
std::vector<uint8_t> Make(int w, int h, int comps, int hf, int vf, bool progressive = false,
                          bool multiscan = false, bool rgb = false, int restart = 0) {
  EncOpts o;
  o.width = w;
  o.height = h;
  o.comps = comps;
  o.h[0] = hf;
  o.v[0] = vf;
  o.progressive = progressive;
  o.multiscan = multiscan;
  o.rgb = rgb;
  o.restartMcus = restart;
  return Encode(o);
}

TEST(JpgApi, NullArgumentsAndVersion) {
  // A non-null junk value: the failing calls below must return on their argument checks without
  // using it as a decoder.
  JpgDecoder *d = (JpgDecoder *)1;
  JpgDecoderParams p = {};
  EXPECT_EQ(xqpJpgDecoderCreate(nullptr, &p), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderCreate(&d, nullptr), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderDestroy(nullptr), JPG_ERR_PARAM);
  MInt32 v[2];
  EXPECT_EQ(xqpJpgDecoderGetProp(nullptr, JPGDEC_PROP_SIZE, v, 8), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderSetProp(nullptr, JPGDEC_PROP_SCALE, v, 4), JPG_ERR_PARAM);
  MInt32 n = 8;
  EXPECT_EQ(xqpJpgDecoderScanlines(nullptr, nullptr, nullptr, 0, &n), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderReadMCUs(nullptr, nullptr), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderDefaultScanlines(nullptr, nullptr, nullptr, 0, &n, nullptr),
            JPG_ERR_PARAM);

  MInt32 major = -1, minor = -1, build = -1;
  char date[16];
  // The fill shows how far the call writes. The date has 8 characters and a terminator, so 8 bytes
  // are refused with nothing written, 9 are enough, and date[9] must keep its 'x'.
  memset(date, 'x', sizeof(date));
  EXPECT_EQ(xqpJpgGetVersionInfo(&major, &minor, &build, date, 8), JPG_ERR_PARAM);
  EXPECT_EQ(date[0], 'x');
  EXPECT_EQ(xqpJpgGetVersionInfo(&major, &minor, &build, date, 9), 0u);
  EXPECT_STREQ(date, "08042009");
  EXPECT_EQ(date[9], 'x');
  major = minor = build = -1;
  // A null date with size 0 is accepted: a caller may ask for the version numbers alone.
  EXPECT_EQ(xqpJpgGetVersionInfo(&major, &minor, &build, nullptr, 0), 0u);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(build, 0);
}

TEST(JpgApi, Properties) {
  Fixture f(Make(100, 75, 3, 2, 2));
  ASSERT_EQ(f.Create(), 0u);
  MInt32 v[2] = {-1, -1};
  // Two MInt32 values need 8 bytes, so a size of 4 is refused rather than filled halfway.
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SIZE, v, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SIZE, nullptr, 8), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SIZE, v, 8), 0u);
  EXPECT_EQ(v[0], 100);
  EXPECT_EQ(v[1], 75);
  // Reading the progress property succeeds but writes nothing, which the -7 left in v[0] shows. An
  // unknown property id is likewise accepted by both the getter and the setter.
  v[0] = v[1] = -7;
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_PROGRESS, v, 8), 0u);
  EXPECT_EQ(v[0], -7);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, 0x7777, v, 8), 0u);
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, 0x7777, v, 8), 0u);
  MInt32 one = 0;
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_PRECISION, &one, 4), 0u);
  EXPECT_EQ(one, 8);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_COMPONENTS, &one, 4), 0u);
  EXPECT_EQ(one, 3);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_COUNT, v, 8), 0u);
  // The counts round up: 100 / 16 gives 7 MCUs across and 75 / 16 gives 5 rows, the last ones
  // partly outside the image.
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 5);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_SIZE, v, 8), 0u);
  EXPECT_EQ(v[0], 16);
  EXPECT_EQ(v[1], 16);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_BLOCKS, &one, 4), 0u);
  // Four luma blocks and one block for each of the two chroma components.
  EXPECT_EQ(one, 6);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SUBSAMPLING, v, 8), 0u);
  EXPECT_EQ(v[0], 2);
  EXPECT_EQ(v[1], 2);

  // Scale: 3 is refused and changes nothing; 8 gives the shifted size.
  MInt32 scale = 3;
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_SCALE, &scale, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SCALE, &one, 4), 0u);
  EXPECT_EQ(one, 1);
  scale = 8;
  // The value is valid but the size is wrong, so the call must fail before the scale is stored.
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_SCALE, &scale, 2), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_SCALE, &scale, 4), 0u);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SCALE, &one, 4), 0u);
  EXPECT_EQ(one, 8);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SCALED_SIZE, v, 8), 0u);
  // The scaled size rounds down: 100 >> 3 is 12 and 75 >> 3 is 9.
  EXPECT_EQ(v[0], 12);
  EXPECT_EQ(v[1], 9);
  MByte b = 0xEE;
  // A one-byte property is refused when the size says 4, even though the buffer pointer is valid.
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_DECODE_MODE, &b, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_DECODE_MODE, &b, 1), 0u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_RGB, &b, 1), 0u);
  EXPECT_EQ(b, 0);
  JpgIndexBlock ib = {};
  // The fixture was created without an index, so asking for one reports its absence instead of
  // returning an empty block.
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), JPG_ERR_NO_INDEX);
  EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_BUILD_INDEX, &ib, 0), JPG_ERR_PARAM);

  Fixture tiny(Make(4, 4, 3, 2, 2));
  ASSERT_EQ(tiny.Create(), 0u);
  EXPECT_EQ(xqpJpgDecoderSetProp(tiny.dec, JPGDEC_PROP_SCALE, &scale, 4), 0u);
  EXPECT_EQ(xqpJpgDecoderGetProp(tiny.dec, JPGDEC_PROP_SCALED_SIZE, v, 8), 0u);
  // 4 >> 3 would be 0; the scaled size is held at 1 so that a tiny image still has a sample to
  // deliver.
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 1);
}

// One sampling layout and what the decoder should report for it: the mode number and the ratio of
// luma to chroma factors, horizontal then vertical.
struct ModeCase {
  int comps, hf, vf;
  int c1h, c1v;  // chroma factors
  int mode;
  int sub[2];
};

TEST(JpgApi, SamplingModes) {
  // The last two rows show that the mode follows the ratio and not the luma factors: luma 2x2 with
  // chroma 1x2 gives 2:1 across and 1:1 down, hence mode 1, the same as plain 2x1 over 1x1.
  const ModeCase cases[] = {
      {3, 2, 2, 1, 1, 0, {2, 2}}, {3, 2, 1, 1, 1, 1, {2, 1}}, {3, 1, 2, 1, 1, 2, {1, 2}},
      {3, 1, 1, 1, 1, 3, {1, 1}}, {1, 1, 1, 1, 1, 4, {1, 1}}, {3, 4, 1, 1, 1, 5, {4, 1}},
      {3, 2, 2, 1, 2, 1, {2, 1}}, {3, 2, 2, 2, 1, 2, {1, 2}},
  };
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.mode);
    EncOpts o;
    o.width = 40;
    o.height = 24;
    o.comps = c.comps;
    o.h[0] = c.hf;
    o.v[0] = c.vf;
    // Both chroma components get the same factors, since one ratio has to describe the pair.
    o.h[1] = o.h[2] = c.c1h;
    o.v[1] = o.v[2] = c.c1v;
    Fixture f(Encode(o));
    ASSERT_EQ(f.Create(), 0u);
    MByte mode = 0xEE;
    EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SAMPLING, &mode, 1), 0u);
    EXPECT_EQ(mode, c.mode);
    MInt32 sub[2];
    EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_SUBSAMPLING, sub, 8), 0u);
    EXPECT_EQ(sub[0], c.sub[0]);
    EXPECT_EQ(sub[1], c.sub[1]);
  }
}

TEST(JpgApi, DecodeModesAndRgbFlag) {
  // Expected values per stream: mode 0 is one sequential scan, 1 is progressive, 2 is sequential
  // data split over several scans. The RGB flag is independent of the mode.
  struct {
    std::vector<uint8_t> data;
    int mode, rgb;
  } cases[] = {
      {Make(32, 32, 3, 2, 2), 0, 0},
      {Make(32, 32, 3, 2, 2, true), 1, 0},
      {Make(32, 32, 3, 2, 2, false, true), 2, 0},
      {Make(32, 32, 3, 1, 1, false, false, true), 0, 1},
  };
  for (auto &c : cases) {
    Fixture f(c.data);
    ASSERT_EQ(f.Create(), 0u);
    // Neither property can have the value 0xEE here, so a getter that reports success without
    // writing is caught.
    MByte m = 0xEE, rgb = 0xEE;
    EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_DECODE_MODE, &m, 1), 0u);
    EXPECT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_RGB, &rgb, 1), 0u);
    EXPECT_EQ(m, c.mode);
    EXPECT_EQ(rgb, c.rgb);
  }
}

// Bands: more lines than remain are cut; a band that is not whole MCU rows (other than the
// last) is refused; after the image, calls deliver nothing.
TEST(JpgApi, ScanlineBands) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    std::vector<uint8_t> data = Make(40, 40, 3, 2, 2, progressive);
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    Fixture whole(data), f(data);
    ASSERT_EQ(whole.Create(), 0u);
    ASSERT_EQ(f.Create(), 0u);
    Planes ref, p;
    ASSERT_EQ(whole.DecodeAll(g, 1, 0, &ref), 0u);
    Fixture::AllocPlanes(g, 0, &p);
    MByte *planes[3] = {p[0].px.data(), p[1].px.data(), p[2].px.data()};
    MInt32 pitches[3] = {p[0].w, p[1].w, p[2].w};
    // An MCU row is 16 lines here. Ten lines neither fill one nor reach the bottom of the image,
    // so the call is refused; the comparison at the end also proves that the refusal did not move
    // the decoding position.
    MInt32 n = 10;
    EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), JPG_ERR_PARAM);
    n = 16;
    EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), 0u);
    EXPECT_EQ(n, 16);
    // The caller moves the plane pointers between bands. Chroma has half the height, so 16 luma
    // lines correspond to 8 chroma lines.
    planes[0] += 16 * pitches[0];
    planes[1] += 8 * pitches[1];
    planes[2] += 8 * pitches[2];
    // 40 - 16 = 24 lines remain, and n comes back as that count. The band ends at the bottom of
    // the image, so it may be one and a half MCU rows.
    n = 1000;
    EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), 0u);
    EXPECT_EQ(n, 24);
    for (int c = 0; c < 3; c++) EXPECT_EQ(p[c].px, ref[c].px);
    n = 16;
    EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), 0u);
    EXPECT_EQ(n, 0);
    // Plane pointers are checked even when the image is finished and there is nothing left to
    // write.
    MByte *none[3] = {nullptr, nullptr, nullptr};
    n = 16;
    EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, none, pitches, 0, &n), JPG_ERR_PARAM);
  }
}

TEST(JpgApi, GreyNeedsOnlyPlaneZero) {
  Fixture f(Make(20, 12, 1, 1, 1));
  ASSERT_EQ(f.Create(), 0u);
  // The buffer holds exactly 20 x 12 samples while the 8 x 8 blocks cover 24 x 16, so the decoder
  // has to cut the edge blocks to the image or it would write past the end.
  std::vector<uint8_t> y(20 * 12);
  MByte *planes[3] = {y.data(), nullptr, nullptr};
  MInt32 pitches[3] = {20, 0, 0};
  MInt32 n = 12;
  EXPECT_EQ(xqpJpgDecoderScanlines(f.dec, planes, pitches, 0, &n), 0u);
}

// A non-zero return asks the decoder to stop. The user pointer leads to the caller's call counter,
// so the test can tell that no further call follows the request.
MInt32 StopAtOnce(MInt32, MVoid *user) {
  ++*(int *)user;
  return 1;
}

TEST(JpgApi, ProgressCallbackStopsAfterTheFirstMcuRow) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    std::vector<uint8_t> data = Make(48, 48, 3, 2, 2, progressive);
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    Fixture ref(data), f(data);
    ASSERT_EQ(ref.Create(), 0u);
    ASSERT_EQ(f.Create(), 0u);
    Planes whole, p;
    ASSERT_EQ(ref.DecodeAll(g, 1, 0, &whole), 0u);
    int calls = 0;
    JpgProgressCallback cb = {StopAtOnce, &calls};
    // The property is a struct of a function pointer and a user pointer, so 4 bytes cannot hold
    // it; the callback must not be installed from a partial value.
    EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_PROGRESS, &cb, 4), JPG_ERR_PARAM);
    EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_PROGRESS, &cb, sizeof(cb)), 0u);
    EXPECT_EQ(f.DecodeAll(g, 1, 0, &p), JPG_ERR_CANCELLED);
    EXPECT_EQ(calls, 1);
    // The first MCU row was written; the rest of the planes are untouched.
    for (int c = 0; c < 3; c++) {
      // One 4:2:0 MCU row is 16 luma lines and 8 chroma lines.
      int rows = c == 0 ? 16 : 8;
      EXPECT_TRUE(
          std::equal(p[c].px.begin(), p[c].px.begin() + rows * p[c].w, whole[c].px.begin()));
      // Probes the first sample after the written rows: 0xEE is the fill value that the planes had
      // before decoding.
      EXPECT_EQ(p[c].px[rows * p[c].w], 0xEE);
    }
  }
}

TEST(JpgApi, PlatformMemoryStream) {
  std::vector<uint8_t> data = Make(33, 17, 3, 2, 1);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture ref(data);
  ASSERT_EQ(ref.Create(), 0u);
  Planes want;
  ASSERT_EQ(ref.DecodeAll(g, 1, 0, &want), 0u);
  MStream s = MStreamOpenFromMemoryBlock(data.data(), (MInt32)data.size());
  ASSERT_NE(s, nullptr);
  // The stream callback stays null, so the decoder reads the handle through the platform's own
  // stream functions instead of a callback.
  JpgDecoderParams p = {};
  p.stream = s;
  JpgDecoder *d = nullptr;
  ASSERT_EQ(xqpJpgDecoderCreate(&d, &p), 0u);
  // The decoder was created by hand, with the platform stream; the fixture just takes the pointer
  // so that DecodeAll can run on it.
  Fixture view;
  view.dec = d;
  Planes got;
  EXPECT_EQ(view.DecodeAll(g, 1, 0, &got), 0u);
  for (int c = 0; c < 3; c++) EXPECT_EQ(got[c].px, want[c].px);
  // The test opened the stream and closes it: JpgDecUninit releases the decoder's memory and
  // leaves the stream handle alone.
  MStreamClose(s);
}

// A caller allocator: every block it gave is returned to it by the time the decoder is gone.
struct AllocLog {
  // Blocks handed out and not yet returned. The running total is kept apart, because an empty set
  // alone would also be the result if the allocator had not been used.
  std::set<void *> live;
  int total = 0;
};
void *LogAlloc(MDWord size, void *user) {
  AllocLog *l = (AllocLog *)user;
  void *p = malloc(size);
  l->live.insert(p);
  l->total++;
  return p;
}
void LogFree(void *block, void *user) {
  AllocLog *l = (AllocLog *)user;
  // erase returns 0 for a pointer that is not in the set, so this catches a block freed twice as
  // well as one that came from elsewhere.
  EXPECT_EQ(l->live.erase(block), 1u);
  free(block);
}

TEST(JpgApi, CallerAllocatorGetsEveryBlockBack) {
  for (bool progressive : {false, true}) {
    std::vector<uint8_t> data = Make(40, 24, 3, 2, 2, progressive);
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    AllocLog log;
    MemStream ms{data.data(), (int)data.size(), 0};
    JpgDecoderParams p = {};
    p.stream = &ms;
    p.streamCallback = MemStreamCb;
    p.alloc = LogAlloc;
    p.free = LogFree;
    p.user = &log;
    p.indexInterval = 2;
    Fixture view;
    ASSERT_EQ(xqpJpgDecoderCreate(&view.dec, &p), 0u);
    EXPECT_GT(log.total, 0);
    if (progressive) {
      // Creation writes to the parameter struct: an index belongs to sequential decoding, so the
      // requested interval of 2 comes back as 0.
      EXPECT_EQ(p.indexInterval, 0);
    }
    Planes got;
    EXPECT_EQ(view.DecodeAll(g, 1, 0, &got), 0u);
    xqpJpgDecoderDestroy(view.dec);
    // Cleared because the decoder was destroyed by hand above; the fixture must not keep a pointer
    // to it.
    view.dec = nullptr;
    EXPECT_TRUE(log.live.empty());
  }
}

// Every allocation of creation can fail: the result is 0x8002 and nothing leaks.
TEST(JpgApi, AllocationFailureDuringCreateReleasesEverything) {
  for (bool progressive : {false, true}) {
    std::vector<uint8_t> data = Make(40, 24, 3, 2, 2, progressive);
    int failures = 0;
    // Each round lets creation get one allocation further before it fails. The first round that
    // succeeds has passed the last allocation and ends the loop.
    for (int n = 1; n < 200; n++) {
      Fixture f(data);
      QvTestFailAllocation(n);
      JpgResult r = f.Create(4);
      // The hook is switched off before the checks, so that allocations made outside creation are
      // not affected.
      QvTestFailAllocation(0);
      if (r == 0) break;
      EXPECT_EQ(r, JPG_ERR_MEMORY) << n;
      EXPECT_EQ(f.dec, nullptr);
      failures++;
    }
    // Guards against a hook that does nothing: JpgDecInit makes 20 allocations before it reads the
    // header, so far more than ten rounds have to fail.
    EXPECT_GT(failures, 10);
  }
}

// The image may start anywhere in the stream: sequential and progressive decoding, and region
// reads through the index, give the same planes as at offset 0.
TEST(JpgApi, StreamStartOffset) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    std::vector<uint8_t> data = Make(48, 40, 3, 2, 2, progressive, false, false, 2);
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    Fixture ref(data);
    ASSERT_EQ(ref.Create(), 0u);
    Planes want;
    ASSERT_EQ(ref.DecodeAll(g, 1, 0, &want), 0u);
    // The mask bounds n below 1 MiB. An encoded 48 x 40 image is far smaller, so no byte is
    // dropped.
    const size_t n = data.size() & 0xFFFFF;
    // The 900 bytes in front contain no 0xFF and so no marker. A seek that forgot the start offset
    // would land in this filler or at the wrong place in the image.
    std::vector<uint8_t> shifted(900 + n, 0x55);
    for (size_t i = 0; i < n; i++) shifted[900 + i] = data[i];
    Fixture f(shifted);
    ASSERT_EQ(f.Create(2, 0, 900), 0u);
    Planes got;
    ASSERT_EQ(f.DecodeAll(g, 1, 16, &got), 0u);
    for (int c = 0; c < 3; c++) EXPECT_EQ(got[c].px, want[c].px);
  }
}

// Replacing the stream (0x1011) reaches the readers of every progressive scan.
TEST(JpgApi, StreamReplacementReachesEveryScanReader) {
  std::vector<uint8_t> data = Make(64, 64, 3, 2, 2, true);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Fixture ref(data);
  ASSERT_EQ(ref.Create(), 0u);
  Planes want;
  ASSERT_EQ(ref.DecodeAll(g, 1, 0, &want), 0u);

  Fixture f(data);
  ASSERT_EQ(f.Create(0, 512), 0u);
  // The second stream holds the same bytes, so positions the scan readers already noted stay valid
  // after the swap.
  MemStream second{data.data(), (int)data.size(), 0};
  MVoid *s = &second;
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_STREAM, &s, 2), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgDecoderSetProp(f.dec, JPGDEC_PROP_STREAM, &s, sizeof(s)), 0u);
  int before = f.ms.reads;
  f.ms.data = nullptr;  // the first stream must not be read again
  f.ms.size = 0;
  Planes got;
  ASSERT_EQ(f.DecodeAll(g, 1, 0, &got), 0u);
  // An unchanged count shows that no reader still held the old stream; the next check shows that
  // the new one was really used.
  EXPECT_EQ(f.ms.reads, before);
  EXPECT_GT(second.reads, 0);
  for (int c = 0; c < 3; c++) EXPECT_EQ(got[c].px, want[c].px);
}

}  // namespace

namespace {

// A table header (tables, frame and scan headers, no data) and frames that use its tables: each
// frame decodes from line 0; a frame stream that starts with an SOI is refused.
TEST(JpgApi, FramesOverLoadedTables) {
  // Code lengths are one bit throughout, which keeps the hand-written scan data short enough to
  // check by eye.
  auto tables = [](Builder &b) {
    b.Seg(0xDB, Builder::Dqt(0, 8));
    b.Seg(0xC4, Builder::Dht(0x00, {2}, {0, 4}));  // "0": no difference, "1": 4 bits follow
    b.Seg(0xC4, Builder::Dht(0x10, {1}, {0}));     // "0": end of block
  };
  Builder header;
  header.Soi();
  tables(header);
  header.Sof(0xC0, 16, 8, {{1, 0x11, 0}}).Sos({{1, 0x00}});
  auto frame = [](int dc) {
    Builder f;
    f.Sof(0xC0, 16, 8, {{1, 0x11, 0}}).Sos({{1, 0x00}});
    // Both blocks fit in one byte. For dc = 10 the bits are 1, 1010, 0, 0, 0, that is 0xD0.
    // Four-bit values of 8 to 15 stand for themselves; smaller ones would mean negative
    // differences.
    BitWriter bw;
    bw.Put(1, 1);
    bw.Put((uint32_t)dc, 4);  // first block: DC difference dc (8 to 15)
    bw.Put(0, 1);
    bw.Put(0, 2);  // second block: no difference
    bw.Flush();
    f.Bytes(bw.out).Eoi();
    return f.b;
  };
  Fixture f(header.b);
  ASSERT_EQ(f.Create(), 0u);
  // The second frame must give 140 everywhere. If the DC prediction survived from the first frame
  // it would give 128 + 10 + 12 = 150 instead.
  for (int dc : {10, 12}) {
    std::vector<uint8_t> fr = frame(dc);
    MemStream ms{fr.data(), (int)fr.size(), 0};
    std::vector<uint8_t> y(16 * 8, 0);
    MByte *planes[3] = {y.data(), nullptr, nullptr};
    MInt32 pitches[3] = {16, 0, 0};
    MInt32 n = 8;
    ASSERT_EQ(xqpJpgDecoderDefaultScanlines(f.dec, planes, pitches, 0, &n, &ms), 0u) << dc;
    EXPECT_EQ(n, 8);
    for (uint8_t v : y) ASSERT_EQ(v, 128 + dc) << dc;  // DC * 8 / 8 above mid-grey
  }
  // The same kind of frame as above, with only the two SOI bytes put in front, so the refusal can
  // be put down to them.
  std::vector<uint8_t> withSoi = frame(9);
  withSoi.insert(withSoi.begin(), {0xFF, 0xD8});
  MemStream ms{withSoi.data(), (int)withSoi.size(), 0};
  std::vector<uint8_t> y(16 * 8);
  MByte *planes[3] = {y.data(), nullptr, nullptr};
  MInt32 pitches[3] = {16, 0, 0};
  MInt32 n = 8;
  EXPECT_EQ(xqpJpgDecoderDefaultScanlines(f.dec, planes, pitches, 0, &n, &ms), JPG_ERR_DATA);
  EXPECT_EQ(xqpJpgDecoderDefaultScanlines(f.dec, planes, pitches, 0, &n, nullptr), JPG_ERR_PARAM);
}

}  // namespace

namespace {

// The segments of a JPEG (after SOI) with the given markers, in order; with 0xDA among them the
// scan's data and what follows it too.
std::vector<uint8_t> Segments(const std::vector<uint8_t> &jpeg, std::vector<int> markers) {
  std::vector<uint8_t> out;
  size_t at = 2;
  // Four bytes are needed for the marker and the length. The walk also ends where a marker should
  // start and the byte is not 0xFF.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int m = jpeg[at + 1];
    // The length is big-endian and counts its own two bytes but not the marker, so a segment takes
    // 2 + len bytes.
    const size_t len = (size_t)jpeg[at + 2] << 8 | jpeg[at + 3];
    if (std::find(markers.begin(), markers.end(), m) != markers.end())
      out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + len);
    // Entropy-coded data carries no length, so the walk cannot go past the scan header. That
    // header was copied by the check above; here the rest of the file follows it.
    if (m == 0xDA) {
      if (std::find(markers.begin(), markers.end(), 0xDA) != markers.end())
        out.insert(out.end(), jpeg.begin() + at + 2 + len, jpeg.end());
      break;
    }
    at += 2 + len;
  }
  return out;
}

// A further frame with more components and another size than the frame the decoder opened
// with: the decoder's own MCU index is made again for it, so that recording and region reads
// over the new frame stay inside the index and give the new frame's pixels.
TEST(JpgApi, FurtherFrameOfAnotherGeometryWithAnIndex) {
  EncOpts go;
  go.width = 16;
  go.height = 16;
  go.comps = 1;
  const std::vector<uint8_t> grey = Encode(go);
  EncOpts co;
  co.width = 48;
  co.height = 32;
  const std::vector<uint8_t> colour = Encode(co);
  // The first stream: the colour image's tables, then the grey frame.
  std::vector<uint8_t> first = {0xFF, 0xD8};
  // The tables must come with the first stream, because the further frame is cut down to its frame
  // header, scan header and data.
  const std::vector<uint8_t> tables = Segments(colour, {0xDB, 0xC4});
  const std::vector<uint8_t> greyFrame = Segments(grey, {0xC0, 0xDA});
  first.insert(first.end(), tables.begin(), tables.end());
  first.insert(first.end(), greyFrame.begin(), greyFrame.end());
  std::vector<uint8_t> frame = Segments(colour, {0xC0, 0xDA});
  Geometry g;
  ASSERT_TRUE(ReadGeometry(colour, &g));
  Fixture full(colour);
  ASSERT_EQ(full.Create(), 0u);
  Planes want;
  ASSERT_EQ(full.DecodeAll(g, 1, 0, &want), 0u);

  Fixture f(first);
  // Interval 1 gives the index one entry per MCU. For the 16 x 16 grey frame that is 2 x 2 entries
  // with one DC value each, too few for the colour frame.
  ASSERT_EQ(f.Create(1), 0u);
  MemStream ms{frame.data(), (int)frame.size(), 0};
  Planes got;
  Fixture::AllocPlanes(g, 0, &got);
  MByte *planes[3] = {got[0].px.data(), got[1].px.data(), got[2].px.data()};
  MInt32 pitches[3] = {got[0].w, got[1].w, got[2].w};
  MInt32 n = g.height;
  ASSERT_EQ(xqpJpgDecoderDefaultScanlines(f.dec, planes, pitches, 0, &n, &ms), 0u);
  EXPECT_EQ(n, g.height);
  for (int c = 0; c < 3; c++) EXPECT_EQ(got[c].px, want[c].px);
  // Regions of the new frame, backwards, through the index recorded while decoding it.
  Planes again;
  Fixture::AllocPlanes(g, 0, &again);
  MInt32 mcus[2];
  ASSERT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_MCU_COUNT, mcus, 8), 0u);
  // Going from the last row up puts each target behind the current position, so JpgDecSeekMCU
  // cannot simply decode onwards and has to use the recorded entries.
  for (int y = mcus[1] - 1; y >= 0; y--) {
    MByte *rp[3];
    MInt32 rpitch[3];
    for (int c = 0; c < 3; c++) {
      // An MCU row covers 8 * v lines of a component, so the row offset differs between luma and
      // chroma when their factors differ.
      rp[c] = again[c].px.data() + (size_t)(y * 8 * g.v[c]) * again[c].w;
      rpitch[c] = again[c].w;
    }
    JpgPlaneSet ps = {rp, rpitch};
    JpgReadRequest req = {2, mcus[0], 0, y, &ps};
    ASSERT_EQ(xqpJpgDecoderReadMCUs(f.dec, &req), 0u) << y;
  }
  for (int c = 0; c < 3; c++) EXPECT_EQ(again[c].px, want[c].px);
  JpgIndexBlock ib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(f.dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)), 0u);
  MUInt32 head[4];
  memcpy(head, ib.block, 16);
  // The header words are magic, interval, entry count and DC value count. With interval 1 the
  // entries equal the MCUs of the new frame, and three components give three DC values per entry.
  EXPECT_EQ(head[2], (MUInt32)(mcus[0] * mcus[1]));
  EXPECT_EQ(head[3], head[2] * 3);
}

}  // namespace
