// The JPEG decoder component: regions at every scale and chroma sampling equal the component's
// own decode of the whole image at that scale, sample for sample; the whole image at full scale
// equals the reference decoder's within 1; the documented geometry; properties and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_support.h"
#include "codecs/jpeg/jpg_test_util.h"
#include "imaging/codec_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

using qvtest::Bytes;

// Drives the JPEG component on images encoded on the spot, first through its own method table and
// at the end through the public codec calls. Component ties a stream, a codec manager and a
// decoder together for one test. SetScaledRegion chooses what to decode, and DecodeBlock then asks
// for the resulting sizes, allocates the planes and decodes into them. Init has to run before any
// of these, because the component refuses properties while it has no decoder. The numeric results
// in the checks are the codes the component returns, with 0 for success.
struct Component {
  qvtest::MemStream stream;
  MDecoder *d = nullptr;
  MHandle cm = nullptr;
  explicit Component(const Bytes &file) : stream(file) {
    EXPECT_EQ(QVCM_Create(nullptr, &cm), 0u);
    MVoid *o = nullptr;
    EXPECT_EQ(MDecoder_XQP2Create(cm, &o), 0u);
    d = static_cast<MDecoder *>(o);
  }
  ~Component() {
    // The decoder goes before the manager it was created with. The stream is a member, so it
    // outlives both.
    if (d != nullptr) d->vt->Destroy(d);
    QVCM_Destroy(cm);
  }
  MRESULT Init() { return d->vt->Init(d, stream.s); }
  MRESULT Set(MUInt32 id, MVoid *v, MInt32 size) { return d->vt->SetProp(d, id, v, size); }
  MRESULT Get(MUInt32 id, MVoid *v, MInt32 size) { return d->vt->GetProp(d, id, v, size); }
};

// Decoded block planes of the current region and their geometry.
struct Block {
  MRECT region{};  // decoded coordinates
  MInt32 pitch[3] = {0, 0, 0};
  std::vector<Bytes> plane;
};

// Sizes and pitches are read afresh on each call because they change with the region and scale.
// The region comes back aligned, so it can be larger than the one asked for.
MRESULT DecodeBlock(Component &c, Block *b) {
  MInt32 sizes[3];
  EXPECT_EQ(c.Get(MCODEC_PROP_BLOCK_SIZES, sizes, 12), 0u);
  EXPECT_EQ(c.Get(MCODEC_PROP_BLOCK_PITCHES, b->pitch, 12), 0u);
  EXPECT_EQ(c.Get(MCODEC_PROP_REGION, &b->region, sizeof(MRECT)), 0u);
  b->plane.assign(3, Bytes());
  MByte *planes[3];
  for (int k = 0; k < 3; ++k) {
    // The extra byte gives even an empty chroma plane of a grey image a real address. The 0xEE
    // filling makes samples that were never written likely to fail a comparison.
    b->plane[k].assign(size_t(sizes[k]) + 1, 0xEE);
    planes[k] = b->plane[k].data();
  }
  MInt32 first = 0, lines = 0;
  return c.d->vt->DecScanlines(c.d, planes, b->pitch, &first, &lines);
}

MRESULT SetScaledRegion(Component &c, MRECT r, MInt32 s) {
  // The component receives the unclipped rectangle and must clip it itself, while the expected
  // size is worked out from clipped edges. For -5,-3,40,30 at scale 4 that size is 10 x 8.
  MRECT region = r;
  r.left = r.left < 0 ? 0 : r.left;
  r.top = r.top < 0 ? 0 : r.top;
  MRESULT res = c.Set(MCODEC_PROP_REGION, &region, sizeof(region));
  MInt32 size[2] = {(r.right + s - 1) / s - r.left / s, (r.bottom + s - 1) / s - r.top / s};
  if (res == 0) res = c.Set(MCODEC_PROP_OUTPUT_SIZE, size, 8);
  return res;
}

struct Sampling {
  const char *name;
  // The sampling factors of the first component; the checks use them as the divisors from luma to
  // chroma coordinates.
  int comps, h0, v0;
  bool rgb;
  MInt32 native;
};

const Sampling kSamplings[] = {
    {"420", 3, 2, 2, false, QVOLDCOLOR_YUV420P},  {"h2v1", 3, 2, 1, false, QVOLDCOLOR_YUV422P},
    {"h1v2", 3, 1, 2, false, QVOLDCOLOR_YUV440P}, {"444", 3, 1, 1, false, QVOLDCOLOR_YUV444P},
    {"grey", 1, 1, 1, false, QVOLDCOLOR_GRAY8},   {"h4v1", 3, 4, 1, false, QVOLDCOLOR_YUV411P},
    {"rgb", 3, 1, 1, true, QVOLDCOLOR_B8G8R8},
};

Bytes Encode(const Sampling &s, int w, int h) {
  jpgtest::EncOpts o;
  o.width = w;
  o.height = h;
  o.comps = s.comps;
  o.h[0] = s.h0;
  o.v[0] = s.v0;
  o.rgb = s.rgb;
  o.restartRows = 1;
  return jpgtest::Encode(o);
}

TEST(JpegComponent, RegionsEqualTheWholeDecodeAtEveryScaleAndSampling) {
  for (const Sampling &smp : kSamplings) {
    // Neither side is a multiple of 8 or even of 2, so partial MCUs at the edges and half chroma
    // samples occur in the subsampled cases.
    const int W = 101, H = 75;
    const Bytes file = Encode(smp, W, H);
    for (MInt32 s : {1, 2, 4, 8}) {
      Component whole(file);
      ASSERT_EQ(whole.Init(), 0u) << smp.name;
      MInt32 native = 0;
      ASSERT_EQ(whole.Get(MCODEC_PROP_NATIVE_FORMAT, &native, 4), 0u);
      EXPECT_EQ(native, smp.native) << smp.name;
      // At scale 1 this keeps the sequential pass, while the smaller regions below are read by MCU
      // rows, so the two paths are compared with each other. At the other scales both sides read
      // MCU rows.
      ASSERT_EQ(SetScaledRegion(whole, MRECT{0, 0, W, H}, s), 0u);
      Block full;
      ASSERT_EQ(DecodeBlock(whole, &full), 0u) << smp.name << " scale " << s;
      // The regions include an unaligned one, ones that touch the right or bottom edge, and one
      // that starts before the image.
      const MRECT regions[] = {{0, 0, W, H},    {10, 10, 90, 70}, {33, 17, 101, 75},
                               {0, 40, 20, 75}, {64, 0, 100, 16}, {-5, -3, 40, 30}};
      Component c(file);
      ASSERT_EQ(c.Init(), 0u);
      // One component serves all regions in turn, which also checks that nothing from an earlier
      // region leaks into the next.
      for (const MRECT &r : regions) {
        ASSERT_EQ(SetScaledRegion(c, r, s), 0u) << smp.name;
        Block b;
        ASSERT_EQ(DecodeBlock(c, &b), 0u) << smp.name << " scale " << s;
        const int hf = smp.rgb ? 1 : smp.h0, vf = smp.rgb ? 1 : smp.v0;
        const int bytes = smp.rgb ? 3 : 1;
        const int planes = smp.comps == 1 || smp.rgb ? 1 : 3;
        for (int k = 0; k < planes; ++k) {
          const int kh = k ? hf : 1, kv = k ? vf : 1;
          // Offsets come from the aligned region, not from the requested one. For 33,17,101,75 in
          // 4:2:0 at scale 1 it starts at 32,16, so chroma starts at 16,8 and is 51 - 16 = 35
          // samples wide.
          const int x0 = b.region.left / kh, y0 = b.region.top / kv;
          const int cw = (b.region.right + kh - 1) / kh - x0,
                    ch = (b.region.bottom + kv - 1) / kv - y0;
          for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw * bytes; ++x) {
              const MByte got = b.plane[k][size_t(y) * b.pitch[k] + x];
              const MByte want = full.plane[k][size_t(y0 + y) * full.pitch[k] + x0 * bytes + x];
              ASSERT_EQ(got, want) << smp.name << " scale " << s << " plane " << k << " region "
                                   << r.left << "," << r.top << " at " << x << "," << y;
            }
        }
      }
    }
  }
}

TEST(JpegComponent, FullScaleEqualsTheReference) {
  for (const Sampling &smp : kSamplings) {
    const int W = 101, H = 75;
    const Bytes file = Encode(smp, W, H);
    jpgtest::Planes ref;
    ASSERT_TRUE(jpgtest::RefDecode(file, &ref)) << smp.name;
    Component c(file);
    ASSERT_EQ(c.Init(), 0u);
    // No region is set, so this covers the state Init leaves behind and the sequential pass.
    Block b;
    ASSERT_EQ(DecodeBlock(c, &b), 0u);
    for (size_t k = 0; k < ref.size(); ++k) {
      int worst = 0;
      // The samples the decoder delivers: chroma of W x H/Hmax, rounded down (the column and
      // line after them are copies of their neighbours).
      const int cw = k && !smp.rgb ? W / smp.h0 : W, ch = k && !smp.rgb ? H / smp.v0 : H;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // RGB-coded images come out interleaved: blue, green, red.
          const MByte got = smp.rgb ? b.plane[0][size_t(y) * b.pitch[0] + 3 * x + (2 - k)]
                                    : b.plane[k][size_t(y) * b.pitch[k] + x];
          // The largest difference is gathered over the whole component, so a failure shows how
          // far off the decode is and not just where it first differs.
          worst = std::max(worst, std::abs(int(got) - int(ref[k].at(x, y))));
        }
      EXPECT_LE(worst, 1) << smp.name << " component " << k;
    }
  }
}

TEST(JpegComponent, DocumentedGeometry) {
  Component c(Encode(kSamplings[0], 100, 75));
  ASSERT_EQ(c.Init(), 0u);
  MInt32 size[2];
  ASSERT_EQ(c.Get(MCODEC_PROP_OUTPUT_SIZE, size, 8), 0u);
  EXPECT_EQ(size[0], 100);
  // The height of 75 is reported as 76, since the size before any region is rounded up to even
  // numbers.
  EXPECT_EQ(size[1], 76);
  MRECT r{10, 10, 90, 70};
  ASSERT_EQ(c.Set(MCODEC_PROP_REGION, &r, sizeof(r)), 0u);
  MRECT aligned;
  ASSERT_EQ(c.Get(MCODEC_PROP_REGION, &aligned, sizeof(aligned)), 0u);
  // The right edge of 90 moves up to the next multiple of 16, which is 96. The bottom edge of 70
  // would move to 80 but is cut at the image height of 75.
  EXPECT_EQ(aligned.right, 96);
  EXPECT_EQ(aligned.bottom, 75);
  MRECT all{0, 0, 100, 75};
  ASSERT_EQ(c.Set(MCODEC_PROP_REGION, &all, sizeof(all)), 0u);
  // Half of 100 x 75 is 50 x 38 with the odd height rounded up; 30 x 30 fits no divisor and is
  // refused.
  MInt32 half[2] = {50, 38}, odd[2] = {30, 30};
  EXPECT_EQ(c.Set(MCODEC_PROP_OUTPUT_SIZE, half, 8), 0u);
  EXPECT_EQ(c.Set(MCODEC_PROP_OUTPUT_SIZE, odd, 8), 3u);
  MInt32 mcu[2];
  ASSERT_EQ(c.Get(MCODEC_PROP_MCU_SIZE, mcu, 8), 0u);
  EXPECT_EQ(mcu[0], 16);
  // RGB-coded images describe 3 bytes per pixel in plane 0.
  Component rgb(Encode(kSamplings[6], 10, 9));
  ASSERT_EQ(rgb.Init(), 0u);
  MInt32 sizes[3], pitches[3];
  ASSERT_EQ(rgb.Get(MCODEC_PROP_BLOCK_SIZES, sizes, 12), 0u);
  ASSERT_EQ(rgb.Get(MCODEC_PROP_BLOCK_PITCHES, pitches, 12), 0u);
  // Ten pixels need 30 bytes; the comparison allows for the padding at the end of a row.
  EXPECT_GE(pitches[0], 30);
  EXPECT_GE(sizes[0], pitches[0] * 9);
}

TEST(JpegComponent, PropertyRefusals) {
  Component c(Encode(kSamplings[0], 64, 48));
  ASSERT_EQ(c.Init(), 0u);
  MInt32 v = 0;
  // A known property that cannot be set gives 3, while an unknown id gives 2.
  EXPECT_EQ(c.Set(MCODEC_PROP_SIZE, &v, 4), 3u);
  EXPECT_EQ(c.Set(0x9999, &v, 4), 2u);
  // Two bytes fall below the minimum size, which is tested before the id is looked at.
  EXPECT_EQ(c.Set(MCODEC_PROP_REGION, &v, 2), 2u);
  MInt32 pair[2];
  // The buffer is large enough, but the stated size of 4 is too small for a pair, and only the
  // stated size counts.
  EXPECT_EQ(c.Get(MCODEC_PROP_SIZE, pair, 4), 2u);
  // Without an index: none to copy.
  MByte idx[16];
  EXPECT_NE(c.Get(MCODEC_PROP_MCU_INDEX, idx, sizeof(idx)), 0u);
}

TEST(JpegComponent, IndexCopyRefusesAShortBuffer) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  const MInt32 interval = 1;
  // The interval must be in place before Init, which reads it once while creating the decoder.
  ASSERT_EQ(QVCM_SetGlobalData(cm, MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &interval, 4), 0u);
  qvtest::MemStream ms(Encode(kSamplings[0], 64, 48));
  MVoid *o = nullptr;
  ASSERT_EQ(MDecoder_XQP2Create(cm, &o), 0u);
  MDecoder *d = static_cast<MDecoder *>(o);
  ASSERT_EQ(d->vt->Init(d, ms.s), 0u);
  // Decode once so the index is filled, then copy it.
  Bytes planes[3];
  MInt32 sizes[3], pitches[3];
  ASSERT_EQ(d->vt->GetProp(d, MCODEC_PROP_BLOCK_SIZES, sizes, 12), 0u);
  ASSERT_EQ(d->vt->GetProp(d, MCODEC_PROP_BLOCK_PITCHES, pitches, 12), 0u);
  MByte *p[3];
  for (int k = 0; k < 3; ++k) {
    planes[k].resize(size_t(sizes[k]));
    p[k] = planes[k].data();
  }
  MInt32 first = 0, lines = 0;
  ASSERT_EQ(d->vt->DecScanlines(d, p, pitches, &first, &lines), 0u);
  MInt32 size = 0;
  ASSERT_EQ(d->vt->GetProp(d, MCODEC_PROP_MCU_INDEX_SIZE, &size, 4), 0u);
  ASSERT_GT(size, 4);
  Bytes index(static_cast<size_t>(size), 0);
  // One byte less than the reported size is refused and the exact size is accepted, which pins the
  // limit from both sides.
  EXPECT_EQ(d->vt->GetProp(d, MCODEC_PROP_MCU_INDEX, index.data(), size - 1), 9u);
  EXPECT_EQ(d->vt->GetProp(d, MCODEC_PROP_MCU_INDEX, index.data(), size), 0u);
  d->vt->Destroy(d);
  QVCM_Destroy(cm);
}

}  // namespace

namespace {

TEST(JpegThroughCodec, ChromaTablesAndFrameRecords) {
  qvtest::CodecManager m;
  const Bytes file = Encode(kSamplings[0], 32, 32);
  // Both codecs read the same file, so the only difference between their outputs is the tables set
  // on the second one.
  qvtest::CodecOn plain(m.cm, file), adjusted(m.cm, file);
  ASSERT_EQ(adjusted.created, 0u);
  // Each table has one 32-bit entry per sample value, 256 * 4 = 1024 bytes. The entries are
  // offsets: zero leaves U as it is and ten raises V.
  std::vector<MInt32> zero(256, 0), ten(256, 10);
  ASSERT_EQ(MCodec_SetProp(adjusted.codec, MCODEC_PROP_CHROMA_TABLE_U, zero.data(), 1024), 0u);
  ASSERT_EQ(MCodec_SetProp(adjusted.codec, MCODEC_PROP_CHROMA_TABLE_V, ten.data(), 1024), 0u);
  // A table one entry short is refused, and the comparison below shows that the offset of ten is
  // still applied afterwards.
  EXPECT_EQ(MCodec_SetProp(adjusted.codec, MCODEC_PROP_CHROMA_TABLE_V, ten.data(), 1020), 2u);
  Block a, b;
  auto decode = [](MCodec *c, Block *blk) {
    MInt32 sizes[3];
    MCodec_GetProp(c, MCODEC_PROP_BLOCK_SIZES, sizes, 12);
    MCodec_GetProp(c, MCODEC_PROP_BLOCK_PITCHES, blk->pitch, 12);
    MByte *p[3];
    blk->plane.assign(3, Bytes());
    for (int k = 0; k < 3; ++k) {
      blk->plane[k].assign(size_t(sizes[k]), 0);
      p[k] = blk->plane[k].data();
    }
    MInt32 first = 0, lines = 0;
    return MCodec_DecodeScanlines(c, p, blk->pitch, &first, &lines);
  };
  ASSERT_EQ(decode(plain.codec, &a), 0u);
  ASSERT_EQ(decode(adjusted.codec, &b), 0u);
  // A 32 x 32 image in 4:2:0 has chroma planes of 16 x 16 samples.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const size_t i = size_t(y) * a.pitch[1] + x;
      EXPECT_EQ(b.plane[1][i], a.plane[1][i]);
      // The sum is limited to 255, so a sample of 250 becomes 255 and does not wrap to 4.
      EXPECT_EQ(b.plane[2][i], std::min(255, a.plane[2][i] + 10));
    }
  // A frame record the component does not fill changes nothing in the codec.
  MByte rec[MCODEC_FRAME_INFO_BYTES];
  // The pattern is unlike real field values, so if the failed query copied the record into the
  // codec, the two saved fields would change.
  std::memset(rec, 0x7F, sizeof(rec));
  const MInt32 decW = plain.codec->decW, trans = plain.codec->transEnabled;
  EXPECT_NE(MCodec_GetProp(plain.codec, MCODEC_PROP_FRAME_INFO, rec, sizeof(rec)), 0u);
  EXPECT_EQ(plain.codec->decW, decW);
  EXPECT_EQ(plain.codec->transEnabled, trans);
}

}  // namespace
