// The public functions: properties, clean-up on failed allocations, progress, previews, the
// MCU index, sample requests, abbreviated frames and re-encoding from the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_testutil.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvjpeg.h"
#include "qvui/qvmem.h"

using namespace jpgtest;

namespace {

// Drives the encoder through its public calls over synthetic pictures and checks the bytes it
// writes, mainly by decoding them or by comparing them with a plain one-band encode. Yuv and Yuyv
// build planar and packed input, Create and EncodeSimple wrap the usual set-up, and Pool and
// ProgressLog record what the encoder asks of its callbacks. A stream filled by
// xqpJpgEncoderScanlines is read after the encoder is destroyed, since that is when the trailer is
// written. Some tests also look into the JpgEncoderRec behind the handle to check tables and
// geometry.
struct Yuv {
  MInt32 w, h, cw, ch;
  std::vector<MByte> y, u, v;
  MVoid *planes[3];
  MInt32 pitch[3];
  // Chroma sizes round up, so a width of 17 with hs 2 gives 9 samples. The seed shifts the
  // pattern, which gives two pictures of the same size different contents.
  Yuv(MInt32 width, MInt32 height, MInt32 hs = 2, MInt32 vs = 2, MInt32 seed = 0)
      : w(width), h(height), cw((width + hs - 1) / hs), ch((height + vs - 1) / vs) {
    y.resize(size_t(w) * size_t(h));
    u.resize(size_t(cw) * size_t(ch));
    v.resize(u.size());
    for (MInt32 j = 0; j < h; ++j)
      for (MInt32 i = 0; i < w; ++i) y[size_t(j * w + i)] = Pattern(i + seed, j, 0);
    for (MInt32 j = 0; j < ch; ++j)
      for (MInt32 i = 0; i < cw; ++i) {
        u[size_t(j * cw + i)] = Pattern(2 * i + seed, 2 * j, 1);
        v[size_t(j * cw + i)] = Pattern(2 * i, 2 * j + seed, 2);
      }
    // These point into the vectors above: a copy of the struct would still point at the original's
    // samples, and a test that refills a vector sets its pointer again.
    planes[0] = y.data(), planes[1] = u.data(), planes[2] = v.data();
    pitch[0] = w, pitch[1] = pitch[2] = cw;
  }
};

// Returns null when creation fails, so callers assert on the pointer. Fields left at zero take the
// encoder's defaults, such as quality 85, and no caller allocator.
JpgEncoder *Create(MVoid *stream, MInt32 w, MInt32 h, MInt32 layout = 1, MInt32 abbreviated = 0) {
  JpgEncoderParams p = {};
  p.stream = stream;
  p.width = w;
  p.height = h;
  p.layout = MByte(layout);
  p.abbreviated = abbreviated;
  JpgEncoder *e = MNull;
  return xqpJpgEncoderCreate(&e, &p) == JPG_OK ? e : MNull;
}

// The reference encode: layout 1 in a single band. A failed creation yields an empty result, which
// no real stream equals.
Bytes EncodeSimple(const Yuv &img, MInt32 restart = 0) {
  MemStream out;
  JpgEncoder *e = Create(out.s, img.w, img.h);
  if (!e) return Bytes();
  xqpJpgEncoderSetProp(e, JPGENC_PROP_RESTART_INTERVAL, &restart, 4);
  xqpJpgEncoderScanlines(e, const_cast<MVoid **>(img.planes), img.pitch, 0, img.h);
  // Destroying comes before reading, as it flushes the writer and adds the trailer.
  xqpJpgEncoderDestroy(e);
  return out.Data();
}

}  // namespace

TEST(JpgEncApi, NullArgumentsAndPropertySizes) {
  JpgEncoderParams p = {};
  JpgEncoder *e = MNull;
  EXPECT_EQ(xqpJpgEncoderCreate(MNull, &p), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderCreate(&e, MNull), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderDestroy(MNull), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderCreateFromDecoder(&e, MNull, MNull, 0), JPG_ERR_PARAM);
  MemStream out;
  e = Create(out.s, 16, 16);
  ASSERT_NE(e, nullptr);
  MInt32 v = 0;
  EXPECT_EQ(xqpJpgEncoderGetProp(MNull, JPGENC_PROP_QUALITY, &v, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_QUALITY, MNull, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, MNull, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderScanlines(MNull, MNull, MNull, 0, 16), JPG_ERR_PARAM);
  // The array itself is valid but its entries are null, which gets past the first argument check
  // and is caught when the band's planes are set.
  MVoid *pl[3] = {MNull, MNull, MNull};
  const MInt32 pitch[3] = {16, 8, 8};
  EXPECT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, 0), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, 16), JPG_ERR_PARAM);  // null planes inside
  EXPECT_EQ(xqpJpgEncoderDefaultScanlines(e, pl, pitch, 0, 16, MNull), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderWriteMCUs(e, MNull, 0, 0), JPG_ERR_PARAM);

  // Property calls with a size that does or does not fit. The correctly sized index request fails
  // for another reason, as no interval was set, and the unknown id 0x1234 is accepted both ways.
  struct SizeCase {
    bool get;
    MInt32 id, size;
    JpgResult expect;
  } cases[] = {
      {true, JPGENC_PROP_QUALITY, 2, JPG_ERR_PARAM},
      {true, JPGENC_PROP_QUALITY, 4, JPG_OK},
      {true, JPGENC_PROP_QUALITY_MODE, 1, JPG_ERR_PARAM},
      {true, JPGENC_PROP_INDEX, 4, JPG_ERR_PARAM},
      {true, JPGENC_PROP_INDEX, MInt32(sizeof(JpgEncIndexInfo)), JPG_ERR_NO_INDEX},
      {true, JPGENC_PROP_PREVIEW_SIZE, 4, JPG_ERR_PARAM},
      {true, 0x1234, 4, JPG_OK},
      {false, JPGENC_PROP_QUALITY, 2, JPG_ERR_PARAM},
      {false, JPGENC_PROP_PROGRESS, 4, JPG_ERR_PARAM},
      {false, JPGENC_PROP_PREVIEW_PLANES, 4, JPG_ERR_PARAM},
      {false, JPGENC_PROP_IMAGE_SIZE, 4, JPG_ERR_PARAM},
      {false, JPGENC_PROP_RESTART_INTERVAL, 2, JPG_ERR_PARAM},
      {false, JPGENC_PROP_SAMPLING, 4, JPG_ERR_PARAM},
      {false, JPGENC_PROP_BUFFER_SIZE, 8, JPG_ERR_PARAM},
      {false, JPGENC_PROP_ROTATION, 1, JPG_ERR_PARAM},
      {false, JPGENC_PROP_QUALITY_MODE, 8, JPG_ERR_PARAM},
      {false, JPGENC_PROP_INDEX_INTERVAL, 1, JPG_ERR_PARAM},
      {false, 0x1234, 4, JPG_OK},
  };
  // Zeroed and larger than the biggest record requested, so a call that accepts its size stays
  // inside the buffer.
  MByte buf[32] = {};
  for (const SizeCase &c : cases) {
    const JpgResult r = c.get ? xqpJpgEncoderGetProp(e, c.id, buf, c.size)
                              : xqpJpgEncoderSetProp(e, c.id, buf, c.size);
    EXPECT_EQ(r, c.expect) << (c.get ? "get " : "set ") << std::hex << c.id << " size " << c.size;
  }
  // Values out of range.
  struct ValueCase {
    // Sizes are right here and just the values are wrong: preview scales must be 1, 2, 4 or 8 (or
    // 0 for off), and rotations multiples of 90.
    MInt32 id, value;
    JpgResult expect;
  } values[] = {{JPGENC_PROP_PREVIEW_SCALE, 3, JPG_ERR_PARAM},
                {JPGENC_PROP_PREVIEW_SCALE, 16, JPG_ERR_PARAM},
                {JPGENC_PROP_ROTATION, 45, JPG_ERR_PARAM},
                {JPGENC_PROP_QUALITY_MODE, 2, JPG_ERR_PARAM},
                {JPGENC_PROP_BUFFER_SIZE, 0, JPG_ERR_PARAM},
                {JPGENC_PROP_BUFFER_SIZE, -5, JPG_ERR_PARAM},
                {JPGENC_PROP_RESTART_INTERVAL, -1, JPG_ERR_PARAM},
                {JPGENC_PROP_INDEX_INTERVAL, -1, JPG_ERR_PARAM}};
  for (const ValueCase &c : values) {
    MInt32 val = c.value;
    EXPECT_EQ(xqpJpgEncoderSetProp(e, c.id, &val, 4), c.expect)
        << std::hex << c.id << " " << c.value;
  }
  MInt32 q = 0;
  ASSERT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  // Creation left the quality at zero, so this is the default; the refused calls above have not
  // changed it.
  EXPECT_EQ(q, 85);
  // The preview is off: its size is not written.
  JpgEncSize sz = {-7, -7};
  EXPECT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_PREVIEW_SIZE, &sz, sizeof(sz)), JPG_OK);
  // The preset -7 survives, which tells an untouched record from one filled with zeros.
  EXPECT_EQ(sz.width, -7);
  // A sampling byte for a layout that fixes its sampling is refused.
  MByte s = 3;
  // Create used layout 1, whose planes already determine the sampling.
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
}

// Changes tables before the first band, then checks that the same changes are refused once the
// header is out and that the written DQT holds the last accepted tables.
TEST(JpgEncApi, QualityAndRotationSetBeforeTheFirstBand) {
  Yuv img(16, 16);
  MemStream out;
  JpgEncoder *e = Create(out.s, 16, 16);
  ASSERT_NE(e, nullptr);
  MInt32 q = 85;
  // Equal to the current quality, so this returns early without rebuilding the tables.
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  q = 50;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  // The handle type derives from the record, so the pointer converts without a cast.
  JpgEncoderRec *enc = e;
  // Quality 50 scales by 100 percent, which leaves the standard tables as they are and makes the
  // later comparisons simple.
  for (MInt32 k = 0; k < 64; ++k)
    ASSERT_EQ(enc->quant[0]->value[k], jpg_std_luminance_quant_tbl[k]);
  MInt32 deg = 90;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_ROTATION, &deg, 4), JPG_OK);
  // A quarter turn transposes the table: entry 1 (row 0, column 1) swaps with entry 8 (row 1,
  // column 0).
  EXPECT_EQ(enc->quant[0]->value[1], jpg_std_luminance_quant_tbl[8]);
  EXPECT_EQ(enc->quant[1]->value[8], jpg_std_chrominance_quant_tbl[1]);
  deg = 270;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_ROTATION, &deg, 4), JPG_OK);
  // A second transposition undoes the first, so 90 followed by 270 gives the standard table again.
  for (MInt32 k = 0; k < 64; ++k)
    ASSERT_EQ(enc->quant[0]->value[k], jpg_std_luminance_quant_tbl[k]);
  // A half turn keeps rows as rows, so the tables stay as they are; the DQT check at the end
  // relies on this.
  deg = 180;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_ROTATION, &deg, 4), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
  // After the tables went out, another quality would no longer match them: refused.
  q = 20;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_ERR_PARAM);
  deg = 90;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_ROTATION, &deg, 4), JPG_ERR_PARAM);
  // So would a restart interval, and an index would miss the MCUs already written.
  MInt32 interval = 1;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_RESTART_INTERVAL, &interval, 4), JPG_ERR_PARAM);
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_INDEX_INTERVAL, &interval, 4), JPG_ERR_PARAM);
  // The writer's buffer cannot be replaced either once output has begun.
  MInt32 size = 8192;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_BUFFER_SIZE, &size, 4), JPG_ERR_PARAM);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Bytes b = out.Data();
  const long dqt = FindMarker(b, 0xDB);
  ASSERT_GT(dqt, 0);
  for (MInt32 i = 0; i < 64; ++i)
    EXPECT_EQ(b[size_t(dqt) + 5 + size_t(i)], jpg_std_luminance_quant_tbl[jpg_natural_order[i]]);
  EXPECT_TRUE(DecodeRaw(b).ok);
}

TEST(JpgEncApi, HeaderBlockReplacesTheApp0) {
  Yuv img(16, 16);
  MemStream out;
  JpgEncoder *e = Create(out.s, 16, 16);
  ASSERT_NE(e, nullptr);
  // A complete APP1 segment: its length of 8 counts the two length bytes and the six bytes of
  // payload.
  MByte block[10] = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_HEADER_BLOCK, block, 10), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Bytes b = out.Data();
  // The block comes straight after the two SOI bytes, where the APP0 would otherwise be.
  EXPECT_EQ(0, std::memcmp(&b[2], block, 10));
  EXPECT_EQ(FindMarker(b, 0xE0), -1);
  EXPECT_TRUE(DecodeRaw(b).ok);
}

// Fails the n-th allocation of creation for n = 1, 2, 3 and so on, until creation makes fewer than
// n of them and succeeds. Every failure must report JPG_ERR_MEMORY and a null handle.
TEST(JpgEncApi, FailedAllocationsReleaseEverything) {
  MemStream out;
  MInt32 failures = 0;
  for (MInt32 n = 1; n < 64; ++n) {
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = 64;
    p.height = 64;
    p.layout = 16;
    p.abbreviated = 1;
    // A pointer that is not null, so the check after a failure proves that creation cleared it.
    JpgEncoder *e = reinterpret_cast<JpgEncoder *>(&p);
    QvTestFailAllocation(n);
    const JpgResult r = xqpJpgEncoderCreate(&e, &p);
    // Disarms the hook, so that the allocations of the test itself do not fail.
    QvTestFailAllocation(0);
    if (r == JPG_OK) {
      ASSERT_NE(e, nullptr);
      MInt32 interval = 2;
      // Setting an index takes at least two allocations, and the failure of either one must be
      // reported. The encoder must survive both, as it is used and destroyed afterwards.
      QvTestFailAllocation(1);
      EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_INDEX_INTERVAL, &interval, 4), JPG_ERR_MEMORY);
      QvTestFailAllocation(2);
      EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_INDEX_INTERVAL, &interval, 4), JPG_ERR_MEMORY);
      // Armed again, yet the next call must return JPG_ERR_PARAM and not JPG_ERR_MEMORY: the size
      // is refused before anything is allocated.
      QvTestFailAllocation(1);
      MInt32 size = 1000;
      EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_BUFFER_SIZE, &size, 4), JPG_ERR_PARAM);
      QvTestFailAllocation(0);
      EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
      break;
    }
    EXPECT_EQ(r, JPG_ERR_MEMORY) << n;
    EXPECT_EQ(e, nullptr);
    ++failures;
  }
  // Guards against a hook that does nothing: then the first round would succeed and no failure
  // path would have run.
  EXPECT_GE(failures, 5);
}

namespace {
// Book-keeping of the caller's allocator. With refuse at n, request 0 and every n-th after it is
// turned down; allocs counts the refused requests as well.
struct Pool {
  MInt32 allocs = 0, frees = 0, refuse = 0;
  std::vector<MVoid *> live;
};
MVoid *PoolAlloc(MDWord size, MVoid *user) {
  Pool *p = static_cast<Pool *>(user);
  // Tested before the counter moves, so with refuse at 2 the requests 0, 2 and 4 fail, starting
  // with the very first one.
  if (p->refuse && p->allocs % p->refuse == 0) {
    ++p->allocs;
    return MNull;
  }
  ++p->allocs;
  MVoid *b = MMemAlloc(MNull, size);
  p->live.push_back(b);
  return b;
}
MVoid PoolFree(MVoid *block, MVoid *user) {
  Pool *p = static_cast<Pool *>(user);
  ++p->frees;
  // Clears the entry of a returned block, so an entry that is not null at the end marks a block
  // that never came back.
  for (auto &b : p->live)
    if (b == block) b = MNull;
  MMemFree(MNull, block);
}
}  // namespace

// Runs once with a willing allocator and once with one that refuses half the requests. The encoder
// must cope with the refusals by itself, give back exactly the blocks it got, and write the same
// stream both times.
TEST(JpgEncApi, CallerAllocatorGetsItsBlocksBack) {
  for (MInt32 refuse : {0, 2}) {
    Pool pool;
    pool.refuse = refuse;
    Yuv img(32, 32);
    MemStream out;
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = 32;
    p.height = 32;
    p.layout = 1;
    p.user = &pool;
    p.alloc = PoolAlloc;
    p.free = PoolFree;
    JpgEncoder *e = MNull;
    ASSERT_EQ(xqpJpgEncoderCreate(&e, &p), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 32), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
    EXPECT_GT(pool.allocs, 0);
    // Blocks obtained elsewhere must not come through PoolFree. With 5 requests and refuse at 2,
    // (5 + 1) / 2 = 3 were refused, which leaves 2 to free.
    EXPECT_EQ(pool.frees, pool.allocs - (refuse ? (pool.allocs + 1) / 2 : 0));
    for (MVoid *b : pool.live) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(out.Data(), EncodeSimple(img));
  }
}

namespace {
// Collects the reported percentages; stopAt is the number of the call that asks to stop, and -1
// matches no call.
struct ProgressLog {
  std::vector<MInt32> percents;
  MInt32 stopAt = -1;
};
MInt32 OnProgress(MInt32 percent, MVoid *user) {
  ProgressLog *l = static_cast<ProgressLog *>(user);
  l->percents.push_back(percent);
  // The new entry is counted already, so stopAt 1 stops at the first report. A result other than
  // zero cancels the encode.
  return MInt32(l->percents.size()) == l->stopAt ? 1 : 0;
}
}  // namespace

// 48 lines in 4:2:0 make three MCU rows, so the reports are 33, 66 and 100 percent, followed by
// one more 100 at the end.
TEST(JpgEncApi, ProgressIsReportedPerMcuRowAndCanStop) {
  Yuv img(16, 48);
  for (MInt32 stop : {-1, 1}) {
    MemStream out;
    JpgEncoder *e = Create(out.s, 16, 48);
    ASSERT_NE(e, nullptr);
    ProgressLog log;
    log.stopAt = stop;
    JpgProgressCallback cb = {OnProgress, &log};
    ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PROGRESS, &cb, sizeof(cb)), JPG_OK);
    const JpgResult r = xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 48);
    if (stop < 0) {
      EXPECT_EQ(r, JPG_OK);
      EXPECT_EQ(log.percents, (std::vector<MInt32>{33, 66, 100, 100}));
    } else {
      EXPECT_EQ(r, JPG_ERR_CANCELLED);
      // No further report may follow the one that asked to stop.
      EXPECT_EQ(log.percents.size(), 1u);
    }
    // The result is not checked, as a cancelled encode still has to be released here.
    xqpJpgEncoderDestroy(e);
  }
}

TEST(JpgEncApi, OddPlanarSizesPadChromaFromTheLastSample) {
  // 17 x 17 in 4:2:0: the chroma planes hold 8 x 8 samples (rounded down) with a distinct last
  // column and row; the ninth coded column and row repeat them.
  Yuv img(17, 17);
  // Replaces the 9 x 9 planes from the constructor with 8 x 8 ones; the pointers and pitches are
  // set again below to match.
  img.u.assign(64, 0);
  img.v.assign(64, 0);
  for (MInt32 j = 0; j < 8; ++j)
    for (MInt32 i = 0; i < 8; ++i) {
      const bool edge = i == 7 || j == 7;
      img.u[size_t(j * 8 + i)] = edge ? 230 : 40;
      img.v[size_t(j * 8 + i)] = edge ? 20 : 200;
    }
  img.planes[1] = img.u.data(), img.planes[2] = img.v.data();
  img.pitch[1] = img.pitch[2] = 8;
  // The encoder gets no word of the smaller planes except through the pitch of 8, from which it
  // has to see how many chroma samples can be read.
  const Decoded d = DecodeRaw(EncodeSimple(img));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.plane[1].w, 9);
  ASSERT_EQ(d.plane[1].h, 9);
  // Column 8 and row 8 do not exist in the input. Near 230 for Cb and 20 for Cr means that they
  // repeat the edge samples at index 7; the tolerance of 12 leaves room for quantisation.
  for (MInt32 k = 0; k < 9; ++k) {
    EXPECT_NEAR(d.plane[1].At(8, k), 230, 12) << k;
    EXPECT_NEAR(d.plane[1].At(k, 8), 230, 12) << k;
    EXPECT_NEAR(d.plane[2].At(8, k), 20, 12) << k;
    // Columns from 6 on lie next to or on the edge, so column 0 is used in their place.
    EXPECT_NEAR(d.plane[1].At(k < 6 ? k : 0, 2), 40, 12) << k;  // away from the edge
  }
}

// MCUs are 16 x 16 here. The counts round up for coding and down for the MCUs lying wholly inside:
// 17 columns give 2 and 1, 9 lines give 1 and 0.
TEST(JpgEncApi, GeometryOfOddSizes) {
  MemStream out;
  JpgEncoder *e = Create(out.s, 17, 9);
  ASSERT_NE(e, nullptr);
  JpgEncoderRec *enc = e;
  EXPECT_EQ(enc->mcuCols, 2);
  EXPECT_EQ(enc->mcuRows, 1);
  EXPECT_EQ(enc->colsInside, 1);
  EXPECT_EQ(enc->rowsInside, 0);
  xqpJpgEncoderDestroy(e);
}

// Encodes the same picture at the four preview scales. Scale 1 is compared with the decoded
// stream; the smaller ones are compared with averages of the scale 1 preview, so scale 1 must run
// first.
TEST(JpgEncApi, PreviewMatchesTheDecodedImage) {
  Yuv img(40, 24);
  Bytes reference;
  std::vector<MByte> full[3];
  for (MInt32 scale : {1, 2, 4, 8}) {
    SCOPED_TRACE(scale);
    MemStream out;
    JpgEncoder *e = Create(out.s, 40, 24);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_SCALE, &scale, 4), JPG_OK);
    JpgEncSize sz;
    ASSERT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_PREVIEW_SIZE, &sz, sizeof(sz)), JPG_OK);
    // 40 x 24 is rounded up to 3 x 2 MCUs of 16 samples, so the full preview is 48 x 32.
    EXPECT_EQ(sz.width, 48 / scale);
    EXPECT_EQ(sz.height, 32 / scale);
    if (scale == 1) {
      MByte *none[3] = {MNull, MNull, MNull};
      MInt32 nonePitch[3] = {48, 24, 24};
      JpgPlaneSet bad = {none, nonePitch};
      // The record and its arrays are fine, but the planes in it are null.
      EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_PLANES, &bad, sizeof(bad)),
                JPG_ERR_PARAM);
    }
    std::vector<MByte> pv[3];
    pv[0].assign(size_t(sz.width * sz.height), 0);
    pv[1].assign(size_t(sz.width * sz.height / 4 + 1), 0);
    pv[2].assign(pv[1].size(), 0);
    MByte *planes[3] = {pv[0].data(), pv[1].data(), pv[2].data()};
    MInt32 pitches[3] = {sz.width, sz.width / 2, sz.width / 2};
    if (scale == 8) pitches[1] = pitches[2] = 1;
    JpgPlaneSet set = {planes, pitches};
    ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_PLANES, &set, sizeof(set)), JPG_OK);
    // Two bands: the preview rows move on with each.
    ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 16, 8), JPG_OK);
    ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
    if (scale == 1) {
      reference = out.Data();
      const Decoded d = DecodeRaw(reference);
      ASSERT_TRUE(d.ok);
      // The preview holds the decoded samples of the visible area.
      for (MInt32 c = 0; c < 3; ++c) {
        const Plane &p = d.plane[size_t(c)];
        const MInt32 pitch = c ? 24 : 48;
        // Stops at the decoded size: the preview's rows and columns beyond 40 x 24 hold MCU
        // padding, with nothing to compare against.
        for (MInt32 j = 0; j < p.h; ++j)
          for (MInt32 i = 0; i < p.w; ++i)
            ASSERT_NEAR(pv[c][size_t(j * pitch + i)], p.At(i, j), 2) << c << " " << i << "," << j;
        full[c] = pv[c];
      }
    } else {
      // The preview is a by-product, so its scale must not change a single byte of the stream.
      EXPECT_EQ(out.Data(), reference);
      // Each scaled sample is close to the mean of the block it stands for.
      const MInt32 n = scale;
      for (MInt32 j = 0; j < 24 / n; ++j)
        for (MInt32 i = 0; i < 40 / n; ++i) {
          MInt32 sum = 0;
          for (MInt32 b = 0; b < n; ++b)
            for (MInt32 a = 0; a < n; ++a) sum += full[0][size_t((j * n + b) * 48 + i * n + a)];
          // A wider tolerance applies at scale 8, where one sample stands for a whole 8 x 8 block.
          EXPECT_NEAR(pv[0][size_t(j * sz.width + i)], sum / (n * n), n == 8 ? 40 : 24);
        }
    }
  }
  // Preview planes for layouts without a preview are refused.
  for (MInt32 layout : {0, 5, 16}) {
    MemStream out;
    JpgEncoder *e = Create(out.s, 16, 16, layout);
    ASSERT_NE(e, nullptr);
    MInt32 scale = 1;
    // The scale is accepted even for these layouts; the refusal comes with the planes.
    ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_SCALE, &scale, 4), JPG_OK);
    MByte px[256];
    MByte *planes[3] = {px, px, px};
    MInt32 pitches[3] = {16, 8, 8};
    JpgPlaneSet set = {planes, pitches};
    EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_PLANES, &set, sizeof(set)),
              JPG_ERR_UNSUPPORTED);
    // A scale of 0 switches the preview off, so the size query below leaves the record as it was.
    scale = 0;
    ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_SCALE, &scale, 4), JPG_OK);
    JpgEncSize sz = {-1, -1};
    EXPECT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_PREVIEW_SIZE, &sz, sizeof(sz)), JPG_OK);
    EXPECT_EQ(sz.width, -1);
    xqpJpgEncoderDestroy(e);
  }
}

// Feeds the picture as sample requests of one or two MCUs and expects the very bytes of a one-band
// encode.
TEST(JpgEncApi, SampleRequestsEncodeLikeBands) {
  Yuv img(48, 32);
  MemStream out;
  JpgEncoder *e = Create(out.s, 48, 32);
  ASSERT_NE(e, nullptr);
  // Column 1 first: out of order.
  {
    MVoid *pl[3] = {img.y.data(), img.u.data(), img.v.data()};
    JpgPlaneSet set = {pl, img.pitch};
    // The fields are kind, MCU count, column, row and data, so this asks for column 1 while the
    // encoder is still at column 0.
    JpgReadRequest req = {2, 1, 1, 0, &set};
    EXPECT_EQ(xqpJpgEncoderWriteMCUs(e, &req, 0, 0), JPG_ERR_DATA);
  }
  // Then each MCU row as two requests.
  for (MInt32 row = 0; row < 2; ++row) {
    // The 48 samples of a row are three MCUs, split here into two and one.
    const MInt32 firstCount[2] = {2, 1};
    MInt32 col = 0;
    for (MInt32 part = 0; part < 2; ++part) {
      // The planes start at the request's own first sample, not at the picture's. For row 1 and
      // column 2 the luma offset is 768 + 32 = 800 and the chroma offset 192 + 16 = 208.
      MVoid *pl[3] = {img.y.data() + row * 16 * 48 + col * 16,
                      img.u.data() + row * 8 * 24 + col * 8, img.v.data() + row * 8 * 24 + col * 8};
      JpgPlaneSet set = {pl, img.pitch};
      JpgReadRequest req = {2, firstCount[part], col, row, &set};
      ASSERT_EQ(xqpJpgEncoderWriteMCUs(e, &req, 0, 0), JPG_OK);
      col += firstCount[part];
    }
  }
  MVoid *pl[3] = {img.y.data(), img.u.data(), img.v.data()};
  JpgPlaneSet set = {pl, img.pitch};
  // Column 0 of row 2 is where the encoder now stands, so the position check passes and the
  // refusal is due to the kind, which does not suit planar input.
  JpgReadRequest rgb = {3, 1, 0, 2, &set};
  EXPECT_EQ(xqpJpgEncoderWriteMCUs(e, &rgb, 0, 0), JPG_ERR_UNSUPPORTED);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  EXPECT_EQ(out.Data(), EncodeSimple(img));
}

TEST(JpgEncApi, IndexRecordsTheFirstMcuOfEveryGroup) {
  // 160 x 32 in 4:2:0: 10 MCUs per row, 2 rows; interval 4 gives columns 0, 4 and 8.
  Yuv img(160, 32);
  MemStream out;
  JpgEncoder *e = Create(out.s, 160, 32);
  ASSERT_NE(e, nullptr);
  MInt32 interval = 4;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_INDEX_INTERVAL, &interval, 4), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 32), JPG_OK);
  JpgEncIndexInfo info = {};
  ASSERT_EQ(xqpJpgEncoderGetProp(e, JPGENC_PROP_INDEX, &info, sizeof(info)), JPG_OK);
  // Two rows of three groups make 6 entries. Behind a 16-byte head, an entry takes a 4-byte
  // position and three 2-byte DC values, so the block has 16 + 6 * 10 = 76 bytes.
  ASSERT_EQ(info.size, 16 + 6 * (4 + 2 * 3));
  // Copied now because the block belongs to the encoder, which is destroyed on the next line.
  Bytes index(static_cast<MByte *>(info.block), static_cast<MByte *>(info.block) + info.size);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  MUInt32 head[4];
  std::memcpy(head, index.data(), 16);
  EXPECT_EQ(head[0], JPG_INDEX_MAGIC);
  EXPECT_EQ(head[1], 4u);
  EXPECT_EQ(head[2], 6u);
  // Three DC values for each of the 6 entries.
  EXPECT_EQ(head[3], 18u);
  const Bytes jpg = out.Data();
  const long sos = FindMarker(jpg, 0xDA);
  MUInt32 pos[6];
  std::memcpy(pos, &index[16], sizeof(pos));
  // Positions count bits from the start of the stream. The SOS segment of three components takes
  // 14 bytes, marker included, so the first MCU begins right behind it.
  EXPECT_EQ(pos[0], MUInt32(sos + 14) * 8);
  for (MInt32 i = 1; i < 6; ++i) EXPECT_GT(pos[i], pos[i - 1]);
  // The decoder builds the same index from the same stream.
  JpgDecoderParams dp = {};
  MemStream in;
  MStreamWrite(in.s, jpg.data(), MInt32(jpg.size()));
  // Writing left the position at the end, and the decoder reads from the current one.
  MStreamSeek(in.s, MSTREAM_SEEK_BEGIN, 0);
  dp.stream = in.s;
  dp.indexInterval = 4;
  JpgDecoder *d = MNull;
  ASSERT_EQ(xqpJpgDecoderCreate(&d, &dp), JPG_OK);
  MInt32 dummy = 0;
  // Asking for this property makes the decoder build its index; the value it returns is of no
  // interest here.
  ASSERT_EQ(xqpJpgDecoderGetProp(d, JPGDEC_PROP_BUILD_INDEX, &dummy, 4), JPG_OK);
  JpgIndexBlock dib = {};
  ASSERT_EQ(xqpJpgDecoderGetProp(d, JPGDEC_PROP_INDEX, &dib, sizeof(dib)), JPG_OK);
  ASSERT_EQ(dib.size, info.size);
  // A byte-for-byte match covers positions and DC values alike, so encoder and decoder agree on
  // both.
  EXPECT_EQ(0, std::memcmp(dib.block, index.data(), size_t(info.size)));
  xqpJpgDecoderDestroy(d);
}

// In abbreviated mode the tables go to the creation stream once and the frames follow on streams
// of their own. The test checks what lands on which stream, then decodes the frames with two
// decoders.
TEST(JpgEncApi, AbbreviatedFramesReadBackThroughTheDecoder) {
  Yuv a(32, 16, 2, 2, 0), b(32, 16, 2, 2, 9);
  MemStream tables, f1, f2;
  JpgEncoder *e = Create(tables.s, 32, 16, 1, 1);
  ASSERT_NE(e, nullptr);
  // Read before any band is encoded: in this mode creation writes the header at once.
  const Bytes header = tables.Data();
  ASSERT_GT(header.size(), 4u);
  EXPECT_EQ(header[0], 0xFF);
  EXPECT_EQ(header[1], 0xD8);
  EXPECT_GT(FindMarker(header, 0xDA), 0);
  // Another quality rewrites the table header.
  MInt32 q = 70;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  const Bytes header70 = tables.Data();
  // Equal length matters, because the new header is written over the old one from position 0; a
  // shorter one would leave old bytes behind it.
  EXPECT_EQ(header70.size(), header.size());
  EXPECT_NE(header70, header);
  ASSERT_EQ(xqpJpgEncoderDefaultScanlines(e, a.planes, a.pitch, 0, 16, f1.s), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderDefaultScanlines(e, b.planes, b.pitch, 0, 16, f2.s), JPG_OK);
  // A quality set after the frames rewrites the table header, not the last frame.
  const Bytes lastFrame = f2.Data();
  q = 60;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  EXPECT_EQ(f2.Data(), lastFrame);
  EXPECT_NE(tables.Data(), header70);
  // Back to 70, the quality the frames were coded with, so the table stream can be compared with
  // header70 after the encoder is gone.
  q = 70;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &q, 4), JPG_OK);
  EXPECT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  EXPECT_EQ(tables.Data(), header70);  // no trailer on the table stream
  const Yuv *src[2] = {&a, &b};
  const Bytes frames[2] = {f1.Data(), f2.Data()};
  for (MInt32 i = 0; i < 2; ++i) {
    const Bytes &f = frames[i];
    ASSERT_GT(f.size(), 4u);
    EXPECT_EQ(f[0], 0xFF);
    // The frame opens with its SOF; SOI and the tables are in the other stream, as the next checks
    // confirm.
    EXPECT_EQ(f[1], 0xC0);
    EXPECT_EQ(FindMarker(f, 0xD8), -1);
    EXPECT_EQ(FindMarker(f, 0xDB), -1);
    EXPECT_EQ(FindMarker(f, 0xC4), -1);
    EXPECT_EQ(f[f.size() - 1], 0xD9);
    // The reference decoder reads the tables followed by the frame.
    Bytes whole(header70.begin(), header70.begin() + FindMarker(header70, 0xC0));
    whole.insert(whole.end(), f.begin(), f.end());
    const Decoded ref = DecodeRaw(whole);
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_GE(Psnr(ref.plane[0].px, src[i]->y), 30.0);
    // This project's decoder reads the frame with the tables it already has.
    MemStream hin, fin;
    MStreamWrite(hin.s, header70.data(), MInt32(header70.size()));
    MStreamSeek(hin.s, MSTREAM_SEEK_BEGIN, 0);
    MStreamWrite(fin.s, f.data(), MInt32(f.size()));
    MStreamSeek(fin.s, MSTREAM_SEEK_BEGIN, 0);
    JpgDecoderParams dp = {};
    // The decoder is created on the table stream and gets the frame later, as a second stream.
    dp.stream = hin.s;
    JpgDecoder *d = MNull;
    ASSERT_EQ(xqpJpgDecoderCreate(&d, &dp), JPG_OK);
    std::vector<MByte> py(32 * 16), pu(16 * 8), pv(16 * 8);
    MByte *planes[3] = {py.data(), pu.data(), pv.data()};
    const MInt32 pitches[3] = {32, 16, 16};
    // Carries the wanted lines in and the delivered lines out.
    MInt32 lines = 16;
    EXPECT_EQ(xqpJpgDecoderDefaultScanlines(d, planes, pitches, 0, &lines, fin.s), JPG_OK);
    EXPECT_EQ(lines, 16);
    xqpJpgDecoderDestroy(d);
    // Both decoders see the same coefficients; their inverse transforms round differently.
    MInt32 worst = 0;
    for (size_t k = 0; k < py.size(); ++k)
      worst = std::max(worst, std::abs(py[k] - ref.plane[0].px[k]));
    EXPECT_LE(worst, 3);
  }
}

// Here the header went to the first stream with the first band. The second call finds it written
// and adds nothing but coded data and EOI, even though it writes to a new stream.
TEST(JpgEncApi, WithoutTheFlagDefaultScanlinesWritesOnlyData) {
  Yuv img(16, 16);
  MemStream first, second;
  JpgEncoder *e = Create(first.s, 16, 16);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
  // The same 16 lines are accepted again although the image is full, because this call starts over
  // at MCU row 0.
  ASSERT_EQ(xqpJpgEncoderDefaultScanlines(e, img.planes, img.pitch, 0, 16, second.s), JPG_OK);
  const Bytes f = second.Data();
  ASSERT_GT(f.size(), 2u);
  EXPECT_EQ(FindMarker(f, 0xC0), -1);
  EXPECT_EQ(FindMarker(f, 0xDA), -1);
  EXPECT_EQ(f[f.size() - 2], 0xFF);
  EXPECT_EQ(f[f.size() - 1], 0xD9);
  xqpJpgEncoderDestroy(e);
}

namespace {

// A Y0 Cb Y1 Cr picture (layout 7) whose chroma, for 4:2:0, is taken from the even lines.
struct Yuyv {
  MInt32 w, h;
  std::vector<MByte> px;
  MVoid *planes[3];
  MInt32 pitch[3];
  // Two bytes for each sample, so a line takes 2 * w bytes. The width must be even, because a
  // group of four bytes covers two samples.
  Yuyv(MInt32 width, MInt32 height) : w(width), h(height), px(size_t(2 * width * height)) {
    for (MInt32 j = 0; j < h; ++j)
      for (MInt32 i = 0; i < w / 2; ++i) {
        MByte *p = &px[size_t(j * 2 * w + 4 * i)];
        p[0] = Pattern(2 * i, j, 0);
        p[1] = Pattern(i, j / 2, 1);
        p[2] = Pattern(2 * i + 1, j, 0);
        p[3] = Pattern(i, j / 2, 2);
      }
    planes[0] = planes[1] = planes[2] = px.data();
    pitch[0] = pitch[1] = pitch[2] = 2 * w;
  }
};

// Layout 7 with sampling 0, which is 4:2:0: the encoder then steps two lines at a time through the
// chroma bytes.
JpgEncoder *CreateYuyv420(MVoid *stream, MInt32 w, MInt32 h) {
  JpgEncoderParams p = {};
  p.stream = stream;
  p.width = w;
  p.height = h;
  p.layout = 7;
  p.sampling = 0;
  JpgEncoder *e = MNull;
  return xqpJpgEncoderCreate(&e, &p) == JPG_OK ? e : MNull;
}

}  // namespace

// The same packed picture is encoded as one band and as requests for whole MCU rows; both paths
// must pick their chroma from the same lines.
TEST(JpgEncApi, PackedRequestsWith420ReadChromaFromEvenLines) {
  Yuyv img(32, 32);
  MemStream bands, requests;
  JpgEncoder *e = CreateYuyv420(bands.s, 32, 32);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 32), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  e = CreateYuyv420(requests.s, 32, 32);
  ASSERT_NE(e, nullptr);
  for (MInt32 row = 0; row < 2; ++row) {
    // An MCU row is 16 lines of 64 bytes, so the second request starts at byte 1024. The null
    // entries show that packed input needs the first plane alone.
    MVoid *pl[3] = {img.px.data() + row * 16 * 64, MNull, MNull};
    JpgPlaneSet set = {pl, img.pitch};
    JpgReadRequest req = {2, 2, 0, row, &set};
    ASSERT_EQ(xqpJpgEncoderWriteMCUs(e, &req, 0, 0), JPG_OK);
  }
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  EXPECT_EQ(requests.Data(), bands.Data());
}

// The preview of packed input is packed too. It has chroma bytes on every line, so the 8 chroma
// rows of 4:2:0 have to fill 16 lines.
TEST(JpgEncApi, PackedPreviewDuplicatesChromaRows) {
  Yuyv img(32, 16);
  MemStream out;
  JpgEncoder *e = CreateYuyv420(out.s, 32, 16);
  ASSERT_NE(e, nullptr);
  MInt32 scale = 1;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_SCALE, &scale, 4), JPG_OK);
  std::vector<MByte> pv(size_t(2 * 32 * 16), 0);
  // One buffer holds the three components, so the other two planes may be null.
  MByte *planes[3] = {pv.data(), MNull, MNull};
  MInt32 pitches[3] = {64, 0, 0};
  JpgPlaneSet set = {planes, pitches};
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_PLANES, &set, sizeof(set)), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Decoded d = DecodeRaw(out.Data());
  ASSERT_TRUE(d.ok);
  for (MInt32 j = 0; j < 16; ++j)
    for (MInt32 i = 0; i < 16; ++i) {
      const MByte *p = &pv[size_t(j * 64 + 4 * i)];
      ASSERT_NEAR(p[0], d.plane[0].At(2 * i, j), 2);
      ASSERT_NEAR(p[2], d.plane[0].At(2 * i + 1, j), 2);
      ASSERT_NEAR(p[1], d.plane[1].At(i, j / 2), 2);
      ASSERT_NEAR(p[3], d.plane[2].At(i, j / 2), 2);
    }
}

TEST(JpgEncApi, SamplingAndImageSizeProperties) {
  Yuv img(24, 16, 1, 1);
  // Layout 15 fixes 4:4:4; layout 16 (RGB) takes the sampling byte before the first band.
  MemStream out;
  JpgEncoder *e = Create(out.s, 24, 16, 16);
  ASSERT_NE(e, nullptr);
  MByte s = 4;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1), JPG_OK);
  // This value is refused after the layout code has tried it. The encoder must fall back to its
  // former geometry, which the successful call with 3 then confirms.
  s = 5;
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1), JPG_ERR_PARAM);
  s = 3;
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1), JPG_OK);
  // Smaller than the 24 x 16 given at creation, while the input keeps its 24-sample lines of 72
  // bytes.
  JpgEncSize size = {20, 12};
  ASSERT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_IMAGE_SIZE, &size, sizeof(size)), JPG_OK);
  std::vector<MByte> rgb(24 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Pattern(MInt32(i % 72), MInt32(i / 72), 0);
  MVoid *pl[3] = {rgb.data(), rgb.data(), rgb.data()};
  const MInt32 pitch[3] = {72, 72, 72};
  ASSERT_EQ(xqpJpgEncoderScanlines(e, pl, pitch, 0, 12), JPG_OK);
  EXPECT_EQ(xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1), JPG_ERR_PARAM);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  const Decoded d = DecodeRaw(out.Data());
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 20);
  EXPECT_EQ(d.height, 12);
  EXPECT_EQ(d.comps, 3);
  // One luma block across and one down, which is 4:4:4 and therefore sampling 3, the last value
  // accepted.
  EXPECT_EQ(d.h[0], 1);
  EXPECT_EQ(d.v[0], 1);
  // Bands past the declared height are refused rather than written beyond the frame.
  MemStream out2;
  e = Create(out2.s, img.w, img.h, 4);
  ASSERT_NE(e, nullptr);
  img.pitch[1] = img.pitch[2] = img.w;
  ASSERT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_OK);
  // The 16 declared lines are done, so no lines are left. The refusal must not harm the stream,
  // which is still ended and decoded below.
  EXPECT_EQ(xqpJpgEncoderScanlines(e, img.planes, img.pitch, 0, 16), JPG_ERR_PARAM);
  ASSERT_EQ(xqpJpgEncoderDestroy(e), JPG_OK);
  EXPECT_TRUE(DecodeRaw(out2.Data()).ok);
}

TEST(JpgEncApi, RandomCallSequencesStayWithinTheirBuffers) {
  // Random layouts, sizes, properties and bands over buffers large enough for any layout; the
  // sanitizers check every access, the reference decoder every finished stream.
  MUInt32 seed = 99;
  // A linear congruential generator with a fixed start, so a failing iteration can be repeated.
  // The low eight bits are dropped because they recur after short periods.
  auto rnd = [&seed](MInt32 n) {
    seed = seed * 1103515245u + 12345u;
    return MInt32((seed >> 8) % MUInt32(n));
  };
  for (MInt32 it = 0; it < 200; ++it) {
    const MInt32 w = 1 + rnd(70), h = 1 + rnd(70);
    // Takes in numbers that name no layout; creation may refuse them, but it must then leave a
    // null handle.
    const MInt32 layout = rnd(23);
    SCOPED_TRACE(testing::Message()
                 << "iteration " << it << " layout " << layout << " " << w << "x" << h);
    MemStream out;
    JpgEncoderParams p = {};
    p.stream = out.s;
    p.width = w;
    // One image in four starts with height 0, meaning unknown, and gets its height when the
    // encoder is destroyed.
    p.height = rnd(4) ? h : 0;
    p.layout = MByte(layout);
    p.sampling = MByte(rnd(7));
    // One case in three uses a tiny buffer of 1 to 600 bytes, which provokes frequent flushes or a
    // refusal.
    p.bufferSize = rnd(3) ? 0 : 1 + rnd(600);
    p.abbreviated = rnd(6) == 0;
    JpgEncoder *e = MNull;
    if (xqpJpgEncoderCreate(&e, &p) != JPG_OK) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    const MInt32 mcuCols = (w + 15) / 16, mcuRows = (h + 15) / 16;
    // Wide enough for four bytes a sample as well as for coefficients, where an MCU may have six
    // blocks of 64 two-byte values, so 768 bytes.
    const MInt32 pitch = std::max(4 * w + 8, mcuCols * 6 * 128);
    const size_t planeBytes = size_t(pitch) * size_t(mcuRows * 16 + 16);
    std::vector<MByte> planes[3], previews[3];
    for (MInt32 k = 0; k < 3; ++k) {
      planes[k].resize(planeBytes);
      const MInt32 salt = rnd(256);
      for (size_t i = 0; i < planeBytes; ++i)
        planes[k][i] = MByte((i * 131 + i / 7 + size_t(salt)) & 255);
      // Turns the second byte of each pair into a sign extension, so on a little-endian machine
      // the coefficients stay between -256 and 255 instead of taking arbitrary 16-bit values.
      if (layout == 6)
        for (size_t i = 0; i + 1 < planeBytes; i += 2)
          planes[k][i + 1] = MByte((planes[k][i + 1] & 1) ? 0xFF : 0);
      previews[k].assign(planeBytes, 0);
    }
    MVoid *pl[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    const MInt32 pitches[3] = {pitch, pitch, pitch};
    // Sets up to three random properties. Their results are ignored, since a refusal is as good an
    // outcome as success; what counts is that the encoder stays consistent.
    for (MInt32 n = rnd(4); n > 0; --n) {
      MInt32 v = 0;
      switch (rnd(6)) {
        case 0:
          v = 1 + rnd(100);
          xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY, &v, 4);
          break;
        case 1:
          v = rnd(5);
          xqpJpgEncoderSetProp(e, JPGENC_PROP_RESTART_INTERVAL, &v, 4);
          break;
        case 2:
          v = 1 << rnd(4);
          xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_SCALE, &v, 4);
          {
            // The preview planes are as large as the input planes, so they suit every scale and
            // layout.
            MByte *pp[3] = {previews[0].data(), previews[1].data(), previews[2].data()};
            MInt32 pitchesP[3] = {pitch, pitch, pitch};
            JpgPlaneSet set = {pp, pitchesP};
            xqpJpgEncoderSetProp(e, JPGENC_PROP_PREVIEW_PLANES, &set, sizeof(set));
          }
          break;
        case 3:
          v = rnd(2);
          xqpJpgEncoderSetProp(e, JPGENC_PROP_QUALITY_MODE, &v, 4);
          break;
        case 4:
          v = 1 + rnd(5);
          xqpJpgEncoderSetProp(e, JPGENC_PROP_INDEX_INTERVAL, &v, 4);
          break;
        default: {
          MByte s = MByte(rnd(6));
          xqpJpgEncoderSetProp(e, JPGENC_PROP_SAMPLING, &s, 1);
        } break;
      }
    }
    bool ok = true;
    for (MInt32 first = 0; first < h;) {
      // Two times in three the rest of the image goes in as one band. Otherwise bands are
      // multiples of 16 lines, which ends them on an MCU boundary for both MCU heights of 8 and
      // 16.
      const MInt32 band = rnd(3) ? h - first : std::min(h - first, 16 * (1 + rnd(3)));
      if (xqpJpgEncoderScanlines(e, pl, pitches, first, band) != JPG_OK) {
        ok = false;
        break;
      }
      first += band;
    }
    const JpgResult d = xqpJpgEncoderDestroy(e);
    // Abbreviated streams are left out, as they get no trailer on destruction, and so are
    // sequences in which a band or the destruction failed.
    const bool plain = ok && !p.abbreviated && d == JPG_OK;
    if (plain) {
      const Decoded dec = DecodeRaw(out.Data());
      EXPECT_TRUE(dec.ok) << dec.error;
      EXPECT_EQ(dec.width, w);
      // For images started with height 0 this also proves that the true height was written into
      // the header afterwards.
      EXPECT_EQ(dec.height, h);
    }
  }
}
