// Differential test: the fast kernels against the generic kernel, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "postprocess/postprocess.h"
#include "postprocess/pp_test_util.h"
#include "qvui/qvcolor.h"

using namespace pptest;

namespace {

const MUInt32 kFormats[] = {
    QVCOLOR_RGB888,   QVCOLOR_BGR888,    QVCOLOR_RGB666,
    QVCOLOR_XRGB8888, QVCOLOR_RGB565,  // RGB
    QVCOLOR_YUV420P,  QVCOLOR_YCBCR420P, QVCOLOR_YUV440P,
    QVCOLOR_YUV422P,  QVCOLOR_YUV444P,                  // planar
    QVCOLOR_NV21,     QVCOLOR_NV12,      QVCOLOR_NV16,  // two-plane
    QVCOLOR_YUYV,     QVCOLOR_GRAY8,                    // packed 4:2:2, grey
};

bool IsPlanarId(MUInt32 p) {
  return p >= 1025 && p <= 1028;
}

// The members that by design take chroma from another pixel of the cell than the generic kernel:
// planar or grey into two-plane (first pixel), two-plane 4:2:2 into I420 (first row), and the
// nearest scalings of two-plane images (first pixel). Their luma must still match.
bool ChromaMayDiffer(const MPPProcessor &p) {
  const MUInt32 s = p.src.pixelId, d = p.dst.pixelId;
  if (p.convKind != kConvYuvYuv) return false;
  const bool semiDst = d == kPixNV21 || d == kPixNV12 || d == kPixNV16;
  if ((IsPlanarId(s) || s == kPixGrey) && semiDst) return true;
  if (s == kPixNV16 && d == kPixI420) return true;
  if (semiDst && s == d && !p.oneToOne) return true;
  return false;
}

struct Trial {
  MUInt32 sid, did;
  int sw, sh, dw, dh;
  MInt32 flags, block, resample;
  int misalign, extra;
};

void RunTrial(const Trial &t, std::mt19937 &rng) {
  Img s(t.sid, t.sw, t.sh, t.extra, t.misalign);
  s.Fill(rng);
  Img fast(t.did, t.dw, t.dh, t.extra, t.misalign), slow(t.did, t.dw, t.dh, t.extra, t.misalign);
  fast.Fill(rng);
  slow.buf = fast.buf;
  MPPParam prm = Param(t.flags, t.block, t.resample);
  MImageInfo di{t.did, t.dw, t.dh, nullptr}, si{t.sid, t.sw, t.sh, nullptr};
  MPPHandle h = nullptr;
  const MRESULT r = MPPCreate(&di, &si, &prm, &h);
  if (r != 0) {
    // Only extreme ratios are refused.
    ASSERT_EQ(r, 2u);
    return;
  }
  ASSERT_EQ(MPProcess(h, fast.planes, nullptr, fast.pitch, s.planes, s.pitch), 0u);
  MPPTestForceGeneric(h, true);
  ASSERT_EQ(MPProcess(h, slow.planes, nullptr, slow.pitch, s.planes, s.pitch), 0u);
  const bool lumaOnly = ChromaMayDiffer(*MPPTestProcessor(h, 0));
  MPPDestroy(h);
  if (!lumaOnly) {
    ASSERT_EQ(fast.buf, slow.buf);
    return;
  }
  for (int y = 0; y < t.dh; ++y)
    for (int x = 0; x < t.dw; ++x) ASSERT_EQ(*fast.Y(x, y), *slow.Y(x, y)) << x << "," << y;
}

TEST(PPDispatch, FastKernelsMatchTheGenericKernel) {
  std::mt19937 rng(20100413);
  const int kTrials = 4000;
  for (int n = 0; n < kTrials; ++n) {
    Trial t;
    t.sid = kFormats[rng() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    t.did = kFormats[rng() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    // Mostly pairs the fast kernels take: same family and 24-bit sides.
    if (rng() % 2) t.did = (rng() % 2) ? t.sid : kFormats[rng() % 5];
    t.sw = 1 + int(rng() % 40);
    t.sh = 1 + int(rng() % 40);
    if (rng() % 3 == 0) {
      t.sw &= ~3;
      t.sh &= ~3;
      t.sw += 4;
      t.sh += 4;
    }
    t.flags = MInt32(rng() % 8);
    const bool one = rng() % 2;
    int w = one ? t.sw : 1 + int(rng() % 48), h = one ? t.sh : 1 + int(rng() % 48);
    if (!one && rng() % 3 == 0) {  // exact halving
      w = (t.sw + 1) / 2;
      h = (t.sh + 1) / 2;
    }
    t.dw = (t.flags & 1) ? h : w;
    t.dh = (t.flags & 1) ? w : h;
    const MInt32 blocks[] = {1, 2, 3, 256, 256, 256};
    t.block = blocks[rng() % 6];
    t.resample = (rng() % 2) ? 2 : 1;
    t.misalign = int(rng() % 4);
    t.extra = (rng() % 2) ? 0 : int(rng() % 9);
    SCOPED_TRACE(::testing::Message()
                 << "trial " << n << std::hex << " " << t.sid << " -> " << t.did << std::dec << " "
                 << t.sw << "x" << t.sh << " -> " << t.dw << "x" << t.dh << " flags " << t.flags
                 << " block " << t.block << " resample " << t.resample << " misalign " << t.misalign
                 << " extra " << t.extra);
    RunTrial(t, rng);
    if (HasFatalFailure()) return;
  }
}

// YUV pairs on block-sized images, where the block members run.
TEST(PPDispatch, YuvBlockMembersMatchTheGenericKernel) {
  std::mt19937 rng(1234);
  const MUInt32 yuv[] = {QVCOLOR_YUV420P, QVCOLOR_YUV440P, QVCOLOR_YUV422P,
                         QVCOLOR_YUV444P, QVCOLOR_NV21,    QVCOLOR_NV12,
                         QVCOLOR_NV16,    QVCOLOR_YUYV,    QVCOLOR_GRAY8};
  const int n = sizeof(yuv) / sizeof(yuv[0]);
  for (int k = 0; k < 3000; ++k) {
    Trial t;
    t.sid = yuv[rng() % n];
    t.did = yuv[rng() % n];
    t.sw = 4 * (1 + int(rng() % 10));
    t.sh = 4 * (1 + int(rng() % 10));
    t.flags = MInt32(rng() % 8);
    const bool one = rng() % 4 != 0;
    const int w = one ? t.sw : 2 * (1 + int(rng() % 20)),
              h = one ? t.sh : 2 * (1 + int(rng() % 20));
    t.dw = (t.flags & 1) ? h : w;
    t.dh = (t.flags & 1) ? w : h;
    if (!one && rng() % 2) t.flags = 0;
    const MInt32 blocks[] = {2, 3, 256, 256};
    t.block = blocks[rng() % 4];
    t.resample = (rng() % 3) ? 1 : 2;
    t.misalign = (rng() % 4) ? 0 : int(rng() % 4);
    t.extra = (rng() % 2) ? 0 : 4 * int(rng() % 3);
    SCOPED_TRACE(::testing::Message()
                 << "trial " << k << std::hex << " " << t.sid << " -> " << t.did << std::dec << " "
                 << t.sw << "x" << t.sh << " -> " << t.dw << "x" << t.dh << " flags " << t.flags
                 << " block " << t.block);
    RunTrial(t, rng);
    if (HasFatalFailure()) return;
  }
}

// A source origin before the image, with the whole image as the source rectangle: the kernels
// sample inside the rectangle, as the generic kernel does (at 1:1 the destination pixels that map
// before the image repeat its first column and row).
TEST(PPDispatch, SourceOriginBeforeTheImage) {
  std::mt19937 rng(7);
  const MUInt32 pairs[][2] = {{QVCOLOR_GRAY8, QVCOLOR_GRAY8},     {QVCOLOR_RGB888, QVCOLOR_RGB888},
                              {QVCOLOR_YUV420P, QVCOLOR_YUV420P}, {QVCOLOR_YUV420P, QVCOLOR_RGB888},
                              {QVCOLOR_NV21, QVCOLOR_NV21},       {QVCOLOR_YUYV, QVCOLOR_RGB565}};
  const int origins[][2] = {{-3, -2}, {-1, 0}, {0, -5}, {-16, -16}};
  const int sizes[][2] = {{24, 16}, {12, 8}, {30, 20}};  // destination sizes of a 24 x 16 source
  for (const auto &pr : pairs)
    for (const auto &o : origins)
      for (const auto &sz : sizes)
        for (MInt32 flags : {0, 1, 6}) {
          SCOPED_TRACE(::testing::Message()
                       << std::hex << pr[0] << " -> " << pr[1] << std::dec << " origin " << o[0]
                       << "," << o[1] << " size " << sz[0] << " flags " << flags);
          const int sw = 24, sh = 16;
          const int dw = (flags & 1) ? sz[1] : sz[0], dh = (flags & 1) ? sz[0] : sz[1];
          Img s(pr[0], sw, sh);
          s.Fill(rng);
          Img fast(pr[1], dw, dh), slow(pr[1], dw, dh);
          fast.Fill(rng);
          slow.buf = fast.buf;
          MPPParam prm = Param(flags);
          prm.ptSrcOrigin.x = o[0];
          prm.ptSrcOrigin.y = o[1];
          prm.rtSrc = MRECT{0, 0, sw, sh};
          MImageInfo di{pr[1], dw, dh, nullptr}, si{pr[0], sw, sh, nullptr};
          MPPHandle h = nullptr;
          ASSERT_EQ(MPPCreate(&di, &si, &prm, &h), 0u);
          ASSERT_EQ(MPProcess(h, fast.planes, nullptr, fast.pitch, s.planes, s.pitch), 0u);
          MPPTestForceGeneric(h, true);
          ASSERT_EQ(MPProcess(h, slow.planes, nullptr, slow.pitch, s.planes, s.pitch), 0u);
          const bool lumaOnly = ChromaMayDiffer(*MPPTestProcessor(h, 0));
          MPPDestroy(h);
          if (lumaOnly) {
            for (int y = 0; y < dh; ++y)
              for (int x = 0; x < dw; ++x) ASSERT_EQ(*fast.Y(x, y), *slow.Y(x, y)) << x << "," << y;
          } else {
            ASSERT_EQ(fast.buf, slow.buf);
          }
          if (pr[0] != QVCOLOR_GRAY8 || pr[1] != QVCOLOR_GRAY8 || sz[0] != sw || flags) continue;
          for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
              const int sx = std::min(std::max(x + o[0], 0), sw - 1);
              const int sy = std::min(std::max(y + o[1], 0), sh - 1);
              ASSERT_EQ(*slow.Y(x, y), *s.Y(sx, sy)) << x << "," << y;
            }
        }
  // A destination origin before the destination planes is refused.
  MImageInfo d{QVCOLOR_GRAY8, 4, 4, nullptr};
  MPPParam prm = Param(0);
  prm.ptDstOrigin.y = -1;
  MPPHandle h = nullptr;
  EXPECT_EQ(MPPCreate(&d, &d, &prm, &h), 2u);
  EXPECT_EQ(h, nullptr);
}

// The benchmark-sized cases, aligned, through the automatic mode; then 1:1 conversions large
// enough for the per-call tables of their kernels, in other modes and alignments too.
TEST(PPDispatch, CommonJobs) {
  std::mt19937 rng(7);
  const Trial jobs[] = {
      {QVCOLOR_YUV420P, QVCOLOR_RGB888, 64, 48, 64, 48, 0, 256, 1, 0, 0},
      {QVCOLOR_YUV420P, QVCOLOR_RGB888, 192, 108, 64, 36, 0, 256, 2, 0, 0},
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, 64, 48, 64, 48, 0, 256, 1, 0, 0},
      {QVCOLOR_NV21, QVCOLOR_YUV420P, 64, 48, 48, 64, 3, 256, 1, 0, 0},
      {QVCOLOR_NV21, QVCOLOR_YUV420P, 64, 48, 48, 64, 5, 256, 1, 0, 0},
      {QVCOLOR_NV21, QVCOLOR_YUV420P, 64, 48, 48, 64, 7, 256, 1, 0, 0},
      {QVCOLOR_RGB888, QVCOLOR_RGB888, 64, 48, 32, 24, 0, 256, 2, 0, 0},
      {QVCOLOR_RGB888, QVCOLOR_RGB888, 64, 48, 32, 24, 0, 256, 1, 0, 0},
      {QVCOLOR_YUYV, QVCOLOR_YUYV, 64, 48, 32, 24, 0, 256, 1, 0, 0},
      // YUV to RGB word tables: both byte orders, odd widths, offset planes, mirrored top to
      // bottom.
      {QVCOLOR_YUV420P, QVCOLOR_RGB888, 258, 132, 258, 132, 0, 256, 1, 0, 0},
      {QVCOLOR_YUV420P, QVCOLOR_BGR888, 259, 131, 259, 131, 4, 256, 1, 1, 3},
      {QVCOLOR_YUV422P, QVCOLOR_RGB888, 255, 140, 255, 140, 0, 3, 1, 3, 1},
      {QVCOLOR_YUV422P, QVCOLOR_BGR888, 240, 140, 240, 140, 4, 2, 1, 0, 0},
      // Large enough for the chroma word table of the BGR to I420 blocks.
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, 128, 64, 128, 64, 0, 256, 1, 0, 0},
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, 132, 68, 132, 68, 0, 3, 1, 1, 2},
  };
  for (const Trial &t : jobs) {
    SCOPED_TRACE(::testing::Message()
                 << std::hex << t.sid << " -> " << t.did << std::dec << " flags " << t.flags);
    RunTrial(t, rng);
  }
}

}  // namespace
