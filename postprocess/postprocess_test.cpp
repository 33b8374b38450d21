/*
 * Checks the post-processor by its public calls and a few test hooks: what creation accepts and
 * works out, exact colour values, how the driver cuts a call into rectangles, and the geometry of
 * 1:1 rotations and flips. A test typically fills a source Img, creates a processor through Handle
 * and Create, runs it with RunPP and compares bytes, or inspects the processor fields that
 * creation set. Creation must come first, with the ids and sizes of the images that are then
 * passed in. The closing parametrized tests map each destination pixel back to its source pixel
 * with MapBack and so need no stored images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/qv_testhooks.h"
#include "postprocess/postprocess.h"
#include "postprocess/pp_test_util.h"
#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"

using namespace pptest;

namespace {

// Owns one processor handle and destroys it at scope end, also after a fatal assertion has left
// the test early. Pass it by reference: a copy would destroy the same handle twice.
struct Handle {
  MPPHandle h = nullptr;
  ~Handle() { MPPDestroy(h); }
  // Gives read access to the internal processor of a slot. Slot 0 is the one to look at in a fixed
  // block mode; automatic mode (block 256) fills slots 1 and 2 as well.
  const MPPProcessor *P(int slot = 0) const { return MPPTestProcessor(h, slot); }
};

// Overwrites out->h without destroying what it held, so hand in a fresh Handle. The pixel ids,
// sizes and palette are fixed here; the planes and pitches come only with the call to MPProcess.
MRESULT Create(Handle *out, MUInt32 dstId, int dw, int dh, MUInt32 srcId, int sw, int sh,
               const MPPParam &prm, MByte *palette = nullptr) {
  MImageInfo d{dstId, dw, dh, nullptr}, s{srcId, sw, sh, palette};
  return MPPCreate(&d, &s, &prm, &out->h);
}

// A null r processes the whole destination; otherwise r is given in destination coordinates.
MRESULT RunPP(const Handle &h, Img &dst, Img &src, const MRECT *r = nullptr) {
  return MPProcess(h.h, dst.planes, r, dst.pitch, src.planes, src.pitch);
}

// ---- Set-up --------------------------------------------------------------------------------

TEST(PPSetup, RefusesBadDescriptions) {
  // The codes expected are 2 for unusable values and 3 for formats or format pairs that are
  // refused. The last two rows probe the 16.16 step: 1 * 65536 / 70000 truncates to 0, and 70000 *
  // 65536 = 4587520000 no longer fits in 32 bits.
  struct C {
    MUInt32 did, sid;
    int dw, dh, sw, sh;
    MRESULT expect;
  } cases[] = {
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, 0, 4, 4, 4, 2},
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, 4, 4, 4, -4, 2},
      {QVCOLOR_RGB888, QVCOLOR_YUV420P, -4, 4, 4, 4, 2},
      {QVCOLOR_ARGB8888, QVCOLOR_RGB888, 4, 4, 4, 4, 3},
      {QVCOLOR_RGB888, QVCOLOR_PAL2, 4, 4, 4, 4, 3},
      {QVCOLOR_RGB888, QVCOLOR_GRAY2, 4, 4, 4, 4, 3},
      {QVCOLOR_RGB888, 0x14000777u, 4, 4, 4, 4, 3},  // 8-bit RGB: no format of the table
      {QVCOLOR_PAL8, QVCOLOR_RGB888, 4, 4, 4, 4, 3},
      {QVCOLOR_RGB888, QVCOLOR_PAL8, 4, 4, 4, 4, 2},        // palette source without palette
      {QVCOLOR_RGB888, QVCOLOR_RGB888, 70000, 1, 1, 1, 2},  // step truncates to 0
      {QVCOLOR_RGB888, QVCOLOR_RGB888, 1, 1, 70000, 1, 2},  // step of 2^32 or more
  };
  for (const C &c : cases) {
    Handle h;
    // A non-null start value makes the null check below meaningful: creation has to clear the
    // handle when it fails. Were it left at 1, the destructor would also try to destroy that bogus
    // pointer.
    h.h = reinterpret_cast<MPPHandle>(1);
    MPPParam p = Param(0, 1);
    MImageInfo d{c.did, c.dw, c.dh, nullptr}, s{c.sid, c.sw, c.sh, nullptr};
    EXPECT_EQ(MPPCreate(&d, &s, &p, &h.h), c.expect) << std::hex << c.did << " " << c.sid;
    EXPECT_EQ(h.h, nullptr);
  }
  MImageInfo d{QVCOLOR_RGB888, 4, 4, nullptr};
  MPPHandle h = nullptr;
  EXPECT_EQ(MPPCreate(&d, &d, nullptr, &h), 2u);
  MPPParam p = Param(0, 1);
  // A negative source origin is refused rather than clamped, unlike the colour adjustments.
  p.ptSrcOrigin.x = -1;
  EXPECT_EQ(MPPCreate(&d, &d, &p, &h), 2u);
  p = Param(0, 1);
  p.rtSrc = MRECT{2, 2, 2, 4};  // empty source rectangle
  EXPECT_EQ(MPPCreate(&d, &d, &p, &h), 2u);
  // Has no expectation to check; it passes by returning. Handle depends on it, since its
  // destructor also runs when creation failed.
  MPPDestroy(nullptr);
}

TEST(PPSetup, BlockModeAndResampleFlag) {
  // Each row gives the requested resample, block and flags, then the mode and resample flag that
  // creation should settle on. Requests are lowered where a mode does not suit the formats or the
  // scaling, so the mode read back can differ from the one asked for.
  struct C {
    MUInt32 did, sid;
    int dw, dh, sw, sh;
    MInt32 resample, block, flags;
    MInt32 expectMode;
    bool expectResample;
  } cases[] = {
      // Same size, bilinear asked: nearest, mode 3 stays, packed sides included.
      {QVCOLOR_YUYV, QVCOLOR_YUYV, 8, 8, 8, 8, 2, 3, 0, 3, false},
      {QVCOLOR_YUV420P, QVCOLOR_YUV420P, 8, 8, 16, 16, 2, 3, 0, 2, true},  // 2:1 bilinear -> 2
      {QVCOLOR_RGB888, QVCOLOR_PAL8, 8, 8, 8, 8, 1, 3, 0, 1, false},       // palette source -> 1
      {QVCOLOR_YUV420P, QVCOLOR_YUV420P, 8, 8, 16, 16, 2, 4, 3, 4, true},  // mode 4 kept
      {QVCOLOR_YUV420P, QVCOLOR_YUV420P, 8, 8, 16, 16, 2, 4, 2, 2, true},  // flags 2: 4 -> 3 -> 2
      {QVCOLOR_YUV420P, QVCOLOR_YUV420P, 8, 8, 16, 16, 1, 4, 0, 2,
       false},                                                           // nearest: 4 -> 3 -> 2? no
      {QVCOLOR_RGB888, QVCOLOR_YUV411P, 8, 8, 8, 8, 1, 3, 0, 1, false},  // generic planar -> 1
      {QVCOLOR_RGB888, QVCOLOR_RGB888, 8, 8, 8, 8, 1, 7, 0, 1, false},   // outside 2..4 -> 1
  };
  for (const C &c : cases) {
    Handle h;
    MPPParam p = Param(c.flags, c.block, c.resample);
    // Room for 256 entries of 4 bytes. It is passed for each row, though only the palette source
    // needs it, as creation refuses such a source without a palette.
    MByte pal[1024] = {};
    ASSERT_EQ(Create(&h, c.did, c.dw, c.dh, c.sid, c.sw, c.sh, p, pal), 0u);
    // Nearest 2:1 of I420: mode 4 -> 3, and mode 3 stays 3 without resampling or packing.
    const MInt32 expect = (c.block == 4 && c.resample == 1) ? 3 : c.expectMode;
    EXPECT_EQ(h.P()->blockMode, expect) << std::hex << c.did << " " << c.sid << " " << c.block;
    EXPECT_EQ(h.P()->resample, c.expectResample);
  }
}

TEST(PPSetup, AdjustmentsAreClamped) {
  Handle h;
  MPPParam p = Param(0, 1);
  // The range is -128 to 128 with both ends included: 500 becomes 128, -500 becomes -128, and 128
  // stays as it is.
  p.lBrightness = 500;
  p.lContrast = -500;
  p.lSaturation = 128;
  ASSERT_EQ(Create(&h, QVCOLOR_RGB888, 4, 4, QVCOLOR_YUV420P, 4, 4, p), 0u);
  EXPECT_EQ(h.P()->param.lBrightness, 128);
  EXPECT_EQ(h.P()->param.lContrast, -128);
  EXPECT_EQ(h.P()->param.lSaturation, 128);
}

TEST(PPSetup, FitModes) {
  {
    Handle h;
    MPPParam p = Param(0, 1);
    // Mode 1 shows the whole source and leaves bars. The width needs a step of 200 / 100 = 2, the
    // height takes the same step, so 100 rows shrink to 50 and start at (100 - 50) / 2 = 25.
    p.dwFitMode = 1;
    ASSERT_EQ(Create(&h, QVCOLOR_RGB888, 100, 100, QVCOLOR_RGB888, 200, 100, p), 0u);
    EXPECT_EQ(h.P()->stepX, 0x20000u);
    EXPECT_EQ(h.P()->stepY, 0x20000u);
    EXPECT_EQ(h.P()->dOy, 25);
    EXPECT_EQ(h.P()->dH, 50u);
  }
  {
    Handle h;
    MPPParam p = Param(0, 1);
    // Mode 2 fills the destination and crops the source instead. At a step of 1 only 100 of the
    // 200 columns fit, taken from (200 - 100) / 2 = 50, which also makes the case one-to-one.
    p.dwFitMode = 2;
    ASSERT_EQ(Create(&h, QVCOLOR_RGB888, 100, 100, QVCOLOR_RGB888, 200, 100, p), 0u);
    EXPECT_EQ(h.P()->sW, 100u);
    EXPECT_EQ(h.P()->sOx, 50);
    EXPECT_EQ(h.P()->stepX, 0x10000u);
    EXPECT_EQ(h.P()->stepY, 0x10000u);
    EXPECT_TRUE(h.P()->oneToOne);
  }
  {
    // An image so thin that fitting it leaves no rows.
    Handle h;
    MPPParam p = Param(0, 3);
    // The width asks for a step of 4000 / 4 = 1000, and one source row divided by 1000 leaves 0
    // rows.
    p.dwFitMode = 1;
    EXPECT_EQ(Create(&h, QVCOLOR_RGB888, 4, 3, QVCOLOR_RGB888, 4000, 1, p), 2u);
  }
}

TEST(PPSetup, AllocationFailureLeavesNothing) {
  // Automatic mode with a table: handle, three processors, three tables.
  for (int n = 1; n <= 7; ++n) {
    Handle h;
    MPPParam p = Param(3, 256);
    // Arms the hook so that the n-th allocation from here fails. Running n from 1 to 7 breaks
    // creation at each of its allocations in turn, and what was already built has to be released
    // again.
    QvTestFailAllocation(n);
    const MRESULT r = Create(&h, QVCOLOR_RGB888, 64, 64, QVCOLOR_YUV420P, 64, 64, p);
    // Disarmed before the checks, so that a failure still pending cannot reach later code.
    QvTestFailAllocation(0);
    EXPECT_EQ(r, 4u) << n;
    EXPECT_EQ(h.h, nullptr);
  }
  Handle h;
  MPPParam p = Param(3, 256);
  // Creation must not get as far as an eighth allocation, which shows that the loop above covers
  // the whole sequence. If creation gains an allocation, this expectation fails and both numbers
  // have to grow.
  QvTestFailAllocation(8);
  EXPECT_EQ(Create(&h, QVCOLOR_RGB888, 64, 64, QVCOLOR_YUV420P, 64, 64, p), 0u);
  QvTestFailAllocation(0);
}

TEST(PPSetup, VersionInfo) {
  MInt32 a = 0, b = 0, c = 0;
  char buf[16];
  std::memset(buf, 'x', sizeof(buf));
  // The string has 8 characters and needs 9 bytes with its terminator. A buffer of 8 is left
  // untouched while the numbers are still filled in and the call still returns 0.
  EXPECT_EQ(PostProcessGetVersionInfo(&a, &b, &c, buf, 8), 0u);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 8);
  EXPECT_EQ(PostProcessGetVersionInfo(&a, &b, &c, buf, 9), 0u);
  EXPECT_STREQ(buf, "04132010");
}

// ---- Exact conversion vectors ------------------------------------------------------------

// Converts one pixel (or a small image) and returns the destination.
TEST(PPVectors, Bt601LimitedBlackAndWhite) {
  // 16 and 235 are the ends of limited-range luma and must reach exactly 0 and 255. A 2x2 image in
  // 4:2:0 has one sample per chroma plane, so setting C(0, 0) to the neutral 128 covers all four
  // pixels.
  for (int yv : {16, 235}) {
    Img s(QVCOLOR_YUV420P, 2, 2), d(QVCOLOR_RGB888, 2, 2);
    std::memset(s.planes[0], yv, 4);
    *s.C(0, 0, 1) = 128;
    *s.C(0, 0, 2) = 128;
    Handle h;
    ASSERT_EQ(Create(&h, d.f.id, 2, 2, s.f.id, 2, 2, Param(0, 1)), 0u);
    ASSERT_EQ(RunPP(h, d, s), 0u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.Px(1, 1)[k], yv == 16 ? 0 : 255) << yv;
  }
}

// Channels are widened by a shift alone: 31 << 3 = 248 and 63 << 2 = 252. Replicating the high
// bits into the low ones would give 255 instead.
TEST(PPVectors, Rgb565ExpandsWithoutReplication) {
  Img s(QVCOLOR_RGB565, 1, 1), d(QVCOLOR_RGB888, 1, 1);
  s.Px(0, 0)[0] = 0xFF;  // red 31, green 63, blue 31 (red high)
  s.Px(0, 0)[1] = 0xFF;
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 1, 1, s.f.id, 1, 1, Param(0, 1)), 0u);
  ASSERT_EQ(RunPP(h, d, s), 0u);
  EXPECT_EQ(d.Px(0, 0)[2], 248);  // red
  EXPECT_EQ(d.Px(0, 0)[1], 252);  // green
  EXPECT_EQ(d.Px(0, 0)[0], 248);  // blue
}

// For the limited row, 255 * 219 / 256 = 218.1, and adding 16 truncates to 234. The chroma sum of
// -3 * 255 / 65536 is about -0.01, just enough to pull 128 down to 127 when truncated.
TEST(PPVectors, WhiteToYuv) {
  struct C {
    MUInt32 id;
    int y, c;
  } cases[] = {{QVCOLOR_YCBCR420P, 255, 128}, {QVCOLOR_YUV420P, 234, 127}};
  for (const C &c : cases) {
    Img s(QVCOLOR_RGB888, 2, 2), d(c.id, 2, 2);
    std::memset(s.planes[0], 255, s.buf.size());
    Handle h;
    ASSERT_EQ(Create(&h, d.f.id, 2, 2, s.f.id, 2, 2, Param(0, 1)), 0u);
    ASSERT_EQ(RunPP(h, d, s), 0u);
    // The limited-range table sums to 219.0 / 256 per unit (0xDB00) and its chroma rows to
    // -3 / 65536: white is 234 with chroma 127, not 235 and 128.
    EXPECT_EQ(*d.Y(0, 0), c.y);
    EXPECT_EQ(*d.C(0, 0, 1), c.c);
    EXPECT_EQ(*d.C(0, 0, 2), c.c);
  }
}

TEST(PPVectors, GreyToRgbAndAdjustments) {
  Img s(QVCOLOR_GRAY8, 1, 1), d(QVCOLOR_RGB888, 1, 1);
  *s.Y(0, 0) = 200;
  {
    Handle h;
    MPPParam p = Param(0, 1);
    p.lContrast = 100;
    p.lSaturation = -100;  // neither acts on grey
    ASSERT_EQ(Create(&h, d.f.id, 1, 1, s.f.id, 1, 1, p), 0u);
    ASSERT_EQ(RunPP(h, d, s), 0u);
    EXPECT_EQ(d.Px(0, 0)[0], d.Px(0, 0)[1]);
    EXPECT_EQ(d.Px(0, 0)[1], d.Px(0, 0)[2]);
    // (200 - 16) * 1.1689 is about 215.1, so 215 is expected, with one level of slack for the
    // fixed-point table.
    EXPECT_NEAR(d.Px(0, 0)[0], std::lround((200 - 16) * 1.1689), 1);
  }
  {
    // Contrast -128 gives Fc = 0: every channel 128 whatever the luma.
    Img s2(QVCOLOR_YUV420P, 2, 2), d2(QVCOLOR_RGB888, 2, 2);
    // The two lumas lie far apart and the chroma is strongly coloured, so both pixels can come out
    // as 128 only if contrast really cancels luma and chroma alike.
    s2.planes[0][0] = 16;
    s2.planes[0][1] = 250;
    *s2.C(0, 0, 1) = 40;
    *s2.C(0, 0, 2) = 200;
    Handle h;
    MPPParam p = Param(0, 1);
    p.lContrast = -128;
    ASSERT_EQ(Create(&h, d2.f.id, 2, 2, s2.f.id, 2, 2, p), 0u);
    ASSERT_EQ(RunPP(h, d2, s2), 0u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(d2.Px(0, 0)[k], 128);
      EXPECT_EQ(d2.Px(1, 0)[k], 128);
    }
  }
  {
    // Extreme contrast and brightness stay inside the clamp tables (saturated channels).
    Img s3(QVCOLOR_YUV420P, 2, 2), d3(QVCOLOR_RGB888, 2, 2), d4(QVCOLOR_RGB565, 2, 2);
    s3.planes[0][0] = 255;
    s3.planes[0][1] = 0;
    *s3.C(0, 0, 1) = 0;
    *s3.C(0, 0, 2) = 255;
    // The two destinations use different clamp tables: 8-bit entries for RGB888, separate 5-bit
    // and 6-bit ranges for RGB565. Running both exercises the index clamping in each layout.
    for (Img *d : {&d3, &d4}) {
      Handle h;
      MPPParam p = Param(0, 1);
      p.lContrast = 128;
      p.lBrightness = -128;
      ASSERT_EQ(Create(&h, d->f.id, 2, 2, s3.f.id, 2, 2, p), 0u);
      EXPECT_TRUE(h.P()->tableClamp);
      ASSERT_EQ(RunPP(h, *d, s3), 0u);
    }
    EXPECT_EQ(d3.Px(1, 0)[0], 0);  // blue of a dark pixel with U = 0
  }
}

// The pair is stored as luma of pixel 1, U, luma of pixel 0, V. Both pixels share one U and one V,
// and as they are written in order, the 31 and 41 of pixel 1 replace the 30 and 40 of pixel 0.
TEST(PPVectors, Packed529LumaPairExchanged) {
  Img s(QVCOLOR_YUV444P, 2, 1), d(QVCOLOR_YUV422_PACKED(1), 2, 1);
  *s.Y(0, 0) = 10;
  *s.Y(1, 0) = 20;
  *s.C(0, 0, 1) = 30;
  *s.C(1, 0, 1) = 31;
  *s.C(0, 0, 2) = 40;
  *s.C(1, 0, 2) = 41;
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 2, 1, s.f.id, 2, 1, Param(0, 1)), 0u);
  ASSERT_EQ(RunPP(h, d, s), 0u);
  EXPECT_EQ(d.planes[0][2], 10);
  EXPECT_EQ(d.planes[0][0], 20);
  EXPECT_EQ(d.planes[0][1], 31);  // the last pixel of the pair wins
  EXPECT_EQ(d.planes[0][3], 41);
}

TEST(PPVectors, AlphaByteCarriedBetween32BitLayouts) {
  Img s(QVCOLOR_XRGB8888, 2, 1), d(QVCOLOR_XBGR8888, 2, 1);
  // The fourth byte of each pixel is not a colour channel, yet it has to arrive unchanged while
  // bytes 0 and 2 trade places.
  const MByte px[8] = {1, 2, 3, 0xA5, 4, 5, 6, 0x5A};
  std::memcpy(s.planes[0], px, 8);
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 2, 1, s.f.id, 2, 1, Param(0, 1)), 0u);
  ASSERT_EQ(RunPP(h, d, s), 0u);
  const MByte expect[8] = {3, 2, 1, 0xA5, 6, 5, 4, 0x5A};
  EXPECT_EQ(std::memcmp(d.planes[0], expect, 8), 0);
}

TEST(PPVectors, PaletteSource) {
  MByte pal[16 * 4] = {};
  for (int i = 0; i < 16; ++i) {
    pal[i * 4 + 0] = MByte(i);      // blue
    pal[i * 4 + 1] = MByte(i * 2);  // green
    pal[i * 4 + 2] = MByte(i * 3);  // red
  }
  Img d(QVCOLOR_BGR888, 3, 1);            // bytes R, G, B
  // The high nibble is the left pixel: 0x1F gives 1 then 15, and 0xE0 gives 14 with its low nibble
  // unused. Entry 15 holds blue 15, green 30, red 45 and so comes out as the bytes 45, 30, 15.
  std::vector<MByte> row = {0x1F, 0xE0};  // 4-bit indices 1, 15, 14
  MByte *sp[3] = {row.data(), nullptr, nullptr};
  MInt32 spitch[3] = {2, 0, 0};
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 3, 1, QVCOLOR_PAL4, 3, 1, Param(0, 1), pal), 0u);
  ASSERT_EQ(MPProcess(h.h, d.planes, nullptr, d.pitch, sp, spitch), 0u);
  const MByte expect[9] = {3, 2, 1, 45, 30, 15, 42, 28, 14};
  EXPECT_EQ(std::memcmp(d.planes[0], expect, 9), 0);
}

TEST(PPVectors, DitherMixesLevels) {
  // A flat area whose level falls between two 5-bit values.
  Img s(QVCOLOR_YCBCR444P, 16, 1);
  // Full-range luma with neutral chroma gives blue 100, and 100 / 8 = 12.5 lies halfway between
  // the 5-bit levels 12 and 13. Dithering must therefore yield both levels over the row, and plain
  // truncation just one.
  std::memset(s.planes[0], 100, 16);
  std::memset(s.planes[1], 128, 16);
  std::memset(s.planes[2], 128, 16);
  for (int dither : {0, 1}) {
    Img d(QVCOLOR_RGB565, 16, 1);
    Handle h;
    MPPParam p = Param(0, 1);
    p.dwDither = dither;
    ASSERT_EQ(Create(&h, d.f.id, 16, 1, s.f.id, 16, 1, p), 0u);
    ASSERT_EQ(RunPP(h, d, s), 0u);
    std::set<MUInt32> blues;
    for (int x = 0; x < 16; ++x) blues.insert(d.Word(x, 0) & 31);
    EXPECT_EQ(blues.size(), dither ? 2u : 1u);
  }
}

// ---- Driver --------------------------------------------------------------------------------

struct Recorder {
  std::vector<std::pair<int, MRECT>> rects;
  // Has the observer's signature; u is the Recorder that was registered along with it. The
  // rectangle is copied, so the record does not depend on the pointer after the call. Entries pile
  // up across calls until a test clears them.
  static void Fn(void *u, int slot, const MRECT *r) {
    static_cast<Recorder *>(u)->rects.push_back({slot, *r});
  }
};

bool Same(const MRECT &a, const MRECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PPDriver, AutomaticSplit) {
  Img s(QVCOLOR_RGB888, 12, 12), d(QVCOLOR_RGB888, 12, 12);
  // Pitches of 36: multiples of 4.
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 12, 12, s.f.id, 12, 12, Param(0, 256)), 0u);
  Recorder rec;
  MPPTestSetRectObserver(h.h, &Recorder::Fn, &rec);
  // Rounding inwards to multiples of 4 leaves 4..8 on both axes for slot 2. Slot 0 then takes the
  // top, bottom, left and right borders, in that order. The side pieces span only rows 4..8, so
  // nothing is done twice: 16 + 27 + 18 + 12 + 8 = 81 pixels, the full 9 by 9.
  const MRECT r{1, 1, 10, 10};
  ASSERT_EQ(RunPP(h, d, s, &r), 0u);
  const std::pair<int, MRECT> expect[] = {{2, {4, 4, 8, 8}},
                                          {0, {1, 1, 10, 4}},
                                          {0, {1, 8, 10, 10}},
                                          {0, {1, 4, 4, 8}},
                                          {0, {8, 4, 10, 8}}};
  ASSERT_EQ(rec.rects.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(rec.rects[k].first, expect[k].first) << k;
    EXPECT_TRUE(Same(rec.rects[k].second, expect[k].second)) << k;
  }
  rec.rects.clear();
  // No aligned 4x4 block fits in here, so the rectangle goes out whole in a single call.
  const MRECT small{0, 0, 3, 3};
  ASSERT_EQ(RunPP(h, d, s, &small), 0u);
  ASSERT_EQ(rec.rects.size(), 1u);
  EXPECT_TRUE(Same(rec.rects[0].second, small));
  // A pitch of 6 bytes: alignment 2 and the 2x2 processor.
  Img s2(QVCOLOR_RGB888, 2, 12), d2(QVCOLOR_RGB888, 2, 12);
  Handle h2;
  ASSERT_EQ(Create(&h2, d2.f.id, 2, 12, s2.f.id, 2, 12, Param(0, 256)), 0u);
  MPPTestSetRectObserver(h2.h, &Recorder::Fn, &rec);
  rec.rects.clear();
  ASSERT_EQ(RunPP(h2, d2, s2), 0u);
  ASSERT_GE(rec.rects.size(), 1u);
  EXPECT_EQ(rec.rects[0].first, 1);
  // Mirroring with a width of 102: alignment 2 although everything is a multiple of 4.
  Img s3(QVCOLOR_XRGB8888, 102, 8), d3(QVCOLOR_XRGB8888, 102, 8);
  Handle h3;
  // The pitch of 102 * 4 = 408 bytes would allow alignment 4, but 102 leaves a remainder of 2.
  // Mirrored, destination columns 0..3 read source columns 98..101, which straddle a boundary of
  // 4, while blocks of 2 still line up.
  ASSERT_EQ(Create(&h3, d3.f.id, 102, 8, s3.f.id, 102, 8, Param(2, 256)), 0u);
  MPPTestSetRectObserver(h3.h, &Recorder::Fn, &rec);
  rec.rects.clear();
  ASSERT_EQ(RunPP(h3, d3, s3), 0u);
  EXPECT_EQ(rec.rects[0].first, 1);
}

TEST(PPDriver, SwappedStripsAndClipping) {
  struct C {
    // With the axes swapped, the work is cut into strips of 32 destination rows, or 64 with CPU
    // mode 4; the last strip takes the rest. The 64-line case checks that an exact multiple
    // produces no empty strip at the end.
    int lines, cpu;
    std::vector<int> strips;
  } cases[] = {{70, 0, {32, 32, 6}}, {70, 4, {64, 6}}, {64, 0, {32, 32}}};
  for (const C &c : cases) {
    Img s(QVCOLOR_GRAY8, c.lines, 8), d(QVCOLOR_GRAY8, 8, c.lines);
    Handle h;
    MPPParam p = Param(1, 1);
    p.dwCPUMode = c.cpu;
    ASSERT_EQ(Create(&h, d.f.id, 8, c.lines, s.f.id, c.lines, 8, p), 0u);
    Recorder rec;
    MPPTestSetRectObserver(h.h, &Recorder::Fn, &rec);
    const MRECT r{-5, -5, 100, 1000};  // clipped to the destination area
    ASSERT_EQ(RunPP(h, d, s, &r), 0u);
    ASSERT_EQ(rec.rects.size(), c.strips.size());
    int top = 0;
    for (size_t k = 0; k < c.strips.size(); ++k) {
      // Each strip spans the full clipped width and starts where the previous one ended, so
      // together they leave no gap or overlap.
      EXPECT_TRUE(Same(rec.rects[k].second, MRECT{0, top, 8, top + c.strips[k]})) << k;
      top += c.strips[k];
    }
  }
}

TEST(PPDriver, NullArguments) {
  Img s(QVCOLOR_YUV420P, 4, 4), d(QVCOLOR_RGB888, 4, 4);
  Handle h;
  ASSERT_EQ(Create(&h, d.f.id, 4, 4, s.f.id, 4, 4, Param(0, 1)), 0u);
  EXPECT_EQ(MPProcess(nullptr, d.planes, nullptr, d.pitch, s.planes, s.pitch), 2u);
  EXPECT_EQ(MPProcess(h.h, nullptr, nullptr, d.pitch, s.planes, s.pitch), 2u);
  EXPECT_EQ(MPProcess(h.h, d.planes, nullptr, nullptr, s.planes, s.pitch), 2u);
  EXPECT_EQ(MPProcess(h.h, d.planes, nullptr, d.pitch, s.planes, nullptr), 2u);
  // A planar source needs its chroma planes too; a valid luma pointer alone is not enough.
  MByte *noChroma[3] = {s.planes[0], nullptr, nullptr};
  EXPECT_EQ(MPProcess(h.h, d.planes, nullptr, d.pitch, noChroma, s.pitch), 2u);
  MRECT a{}, b{};
  EXPECT_EQ(MPPAlign(h.h, nullptr, &b), 2u);
  EXPECT_EQ(MPPAlign(nullptr, &a, &b), 2u);
}

TEST(PPDriver, ProcessExAddressesThePoint) {
  // NV21 destination addressed at (6, 4): chroma pairs are two bytes apart.
  Img s(QVCOLOR_NV21, 8, 8), d1(QVCOLOR_NV21, 8, 8), d2(QVCOLOR_NV21, 8, 8);
  std::mt19937 rng(5);
  s.Fill(rng);
  Handle h;
  ASSERT_EQ(Create(&h, s.f.id, 8, 8, s.f.id, 8, 8, Param(0, 1)), 0u);
  ASSERT_EQ(RunPP(h, d1, s), 0u);
  // These pointers address the pixel (6, 4), not the image origin, so the call has to step back by
  // pt to find the origin. In the half-height chroma plane that is 2 rows and 3 pairs, or 6 bytes;
  // counting one byte per sample would land 3 bytes off. Equality with d1 proves the offsets.
  MByte *at[3] = {d2.Y(6, 4), d2.C(6, 4, 1), d2.C(6, 4, 2)};
  const MPOINT pt{6, 4};
  ASSERT_EQ(MPProcessEx(h.h, at, &pt, nullptr, d2.pitch, s.planes, s.pitch), 0u);
  EXPECT_EQ(d1.buf, d2.buf);
}

TEST(PPAlign, Examples) {
  Handle h;
  ASSERT_EQ(Create(&h, QVCOLOR_RGB888, 50, 50, QVCOLOR_RGB888, 100, 100, Param(0, 1)), 0u);
  // The empty rectangle is the one to be computed. At a step of 2, destination column 19 lands on
  // source column 38, so the exclusive right edge is 39 and not 40.
  MRECT d{10, 10, 20, 20}, s{};
  ASSERT_EQ(MPPAlign(h.h, &d, &s), 0u);
  EXPECT_TRUE(Same(s, MRECT{20, 20, 39, 39}));
  EXPECT_TRUE(Same(d, MRECT{10, 10, 20, 20}));
  MRECT d2{}, s2{20, 20, 40, 40};
  ASSERT_EQ(MPPAlign(h.h, &d2, &s2), 0u);
  EXPECT_TRUE(Same(d2, MRECT{10, 10, 20, 20}));
  // With both rectangles filled there is nothing to compute; the call is refused and must leave
  // the two as they were.
  MRECT d3{1, 1, 2, 2}, s3{1, 1, 2, 2};
  EXPECT_EQ(MPPAlign(h.h, &d3, &s3), 2u);
  EXPECT_TRUE(Same(d3, MRECT{1, 1, 2, 2}));
  EXPECT_TRUE(Same(s3, MRECT{1, 1, 2, 2}));
  // Clamped to the source rectangle.
  MRECT d4{40, 40, 50, 50}, s4{};
  ASSERT_EQ(MPPAlign(h.h, &d4, &s4), 0u);
  EXPECT_TRUE(Same(s4, MRECT{80, 80, 99, 99}));
}

// ---- Large images: 16.16 positions beyond 32 bits ------------------------------------------

TEST(PPLarge, WideRowDownscale) {
  // The step is 0x20000, so the position passes 2^31 at destination column 16384 and 2^32 at
  // column 32768. A row of 40000 crosses both limits.
  const int sw = 80000, dw = 40000;
  Img s(QVCOLOR_GRAY8, sw, 1), d(QVCOLOR_GRAY8, dw, 1);
  // Source columns 2k and 2k + 1 hold the same value. Nearest sampling reads 2k and bilinear
  // sampling sits at 2k + 0.5, between two equal samples, so both must give k modulo 256.
  for (int x = 0; x < sw; ++x) *s.Y(x, 0) = MByte(x / 2);
  for (MInt32 resample : {1, 2}) {
    Handle h;
    ASSERT_EQ(Create(&h, d.f.id, dw, 1, s.f.id, sw, 1, Param(0, 1, resample)), 0u);
    ASSERT_EQ(RunPP(h, d, s), 0u);
    for (int x = 0; x < dw; ++x) ASSERT_EQ(*d.Y(x, 0), MByte(x)) << x << " " << resample;
  }
}

// ---- 1:1 rotations and flips against an independent per-pixel reference ------------------

const MUInt32 kYuvIds[] = {QVCOLOR_YUV420P,
                           QVCOLOR_YUV440P,
                           QVCOLOR_YUV422P,
                           QVCOLOR_YUV444P,
                           QVCOLOR_YVU420P,
                           QVCOLOR_YUV411P,
                           QVCOLOR_NV21,
                           QVCOLOR_NV12,
                           QVCOLOR_NV16,
                           QVCOLOR_NV61,
                           QVCOLOR_YUYV,
                           QVCOLOR_YVYU,
                           QVCOLOR_UYVY,
                           QVCOLOR_YUV422_PACKED(1),
                           QVCOLOR_YUV444_PACKED(0),
                           QVCOLOR_YUV444_PACKED(6),
                           QVCOLOR_GRAY8};

struct Geo {
  int w, h;
};

// Every destination luma equals its source pixel; every destination chroma sample equals the
// chroma of one of the source pixels its cell covers.
void CheckYuvPair(MUInt32 sid, MUInt32 did, MInt32 flags, MInt32 block, Geo g, bool split) {
  // The seed depends only on the formats and flags, so a failing combination fills its source the
  // same way on each run.
  std::mt19937 rng(sid ^ did ^ MUInt32(flags * 77));
  Img s(sid, g.w, g.h);
  s.Fill(rng);
  // Bit 0 exchanges the axes, so the destination takes the source's height as its width.
  const bool sw = flags & 1;
  const int dw = sw ? g.h : g.w, dh = sw ? g.w : g.h;
  Img d(did, dw, dh);
  Handle h;
  ASSERT_EQ(Create(&h, did, dw, dh, sid, g.w, g.h, Param(flags, block)), 0u);
  if (split) {
    // Column 5 is odd, so where the chroma is halved horizontally the second rectangle starts
    // inside a chroma cell. The two calls together must still satisfy the same checks as one full
    // call.
    const MRECT a{0, 0, 5, dh}, b{5, 0, dw, dh};
    ASSERT_EQ(RunPP(h, d, s, &a), 0u);
    ASSERT_EQ(RunPP(h, d, s, &b), 0u);
  } else {
    ASSERT_EQ(RunPP(h, d, s), 0u);
  }
  const bool srcGrey = s.f.kind == Kind::kGrey, dstGrey = d.f.kind == Kind::kGrey;
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      int sx, sy;
      MapBack(flags, dw, dh, x, y, &sx, &sy);
      ASSERT_EQ(*d.Y(x, y), *s.Y(sx, sy)) << "luma " << x << "," << y;
    }
  if (dstGrey) return;
  for (int cy = 0; cy < dh; cy += d.f.vs)
    for (int cx = 0; cx < dw; cx += d.f.hs)
      for (int which = 1; which <= 2; ++which) {
        // A kernel may pick the chroma of whichever source pixel in the cell it likes, so the
        // candidates are gathered first. A 2x2 cell fed from 4:4:4 has up to four valid values. A
        // grey source counts as neutral 128, and std::min cuts off cells that reach past the image
        // edge.
        std::set<int> allowed;
        for (int y = cy; y < std::min(dh, cy + d.f.vs); ++y)
          for (int x = cx; x < std::min(dw, cx + d.f.hs); ++x) {
            int sx, sy;
            MapBack(flags, dw, dh, x, y, &sx, &sy);
            allowed.insert(srcGrey ? 128 : *s.C(sx, sy, which));
          }
        ASSERT_TRUE(allowed.count(*d.C(cx, cy, which)))
            << "chroma " << which << " cell " << cx << "," << cy;
      }
}

class PPRotateYuv : public ::testing::TestWithParam<MInt32> {};

TEST_P(PPRotateYuv, AllPairs) {
  // Of the two sizes, 12x8 divides by 4 on both axes and 10x6 does not, so automatic mode is tried
  // with and without leftover borders.
  const MInt32 flags = GetParam();
  for (MUInt32 sid : kYuvIds)
    for (MUInt32 did : kYuvIds)
      for (Geo g : {Geo{12, 8}, Geo{10, 6}}) {
        SCOPED_TRACE(::testing::Message() << std::hex << sid << " -> " << did << std::dec
                                          << " flags " << flags << " " << g.w << "x" << g.h);
        CheckYuvPair(sid, did, flags, 256, g, false);
        // Repeats the pair with one fixed processor of block mode 1, split into two rectangles
        // unless the axes are swapped.
        CheckYuvPair(sid, did, flags, 1, g, (flags & 1) == 0);
        // A fatal assertion inside CheckYuvPair only leaves that helper; without this test the
        // loops would carry on with the remaining pairs.
        if (HasFatalFailure()) return;
      }
}

// The values 0 to 7 are the combinations of the three low flag bits, the axis swap and the two
// mirrorings.
INSTANTIATE_TEST_SUITE_P(Flags, PPRotateYuv, ::testing::Range(0, 8));

const MUInt32 kRgbIds[] = {QVCOLOR_RGB565,   QVCOLOR_BGR555,   QVCOLOR_RGB888, QVCOLOR_BGR888,
                           QVCOLOR_XRGB8888, QVCOLOR_XBGR8888, QVCOLOR_RGB666};

// Channel c of an RGB pixel, left-aligned in 8 bits (c: 0 red, 1 green, 2 blue).
int ChannelOf(MUInt32 id, MUInt32 word, int c) {
  // Each of the three low nibbles of the id holds a channel width minus one. For widths 5, 6, 5
  // with blue lowest, green starts at bit 5: the word 0x07E0 gives 63, left-aligned to 252. The
  // final shift requires widths of at most 8.
  const int bR = ((id >> 8) & 0xF) + 1, bG = ((id >> 4) & 0xF) + 1, bB = (id & 0xF) + 1;
  int pos[3], size[3] = {bR, bG, bB};
  // This bit puts red in the lowest bits; without it blue is lowest. Green sits in the middle
  // either way.
  if (id & 0x1000) {
    pos[0] = 0;
    pos[1] = bR;
    pos[2] = bR + bG;
  } else {
    pos[2] = 0;
    pos[1] = bB;
    pos[0] = bB + bG;
  }
  const int v = (word >> pos[c]) & ((1 << size[c]) - 1);
  return (v << (8 - size[c])) & 0xFF;
}

class PPRotateRgb : public ::testing::TestWithParam<MInt32> {};

TEST_P(PPRotateRgb, AllPairs) {
  const MInt32 flags = GetParam();
  for (MUInt32 sid : kRgbIds)
    for (MUInt32 did : kRgbIds)
      for (Geo g : {Geo{12, 8}, Geo{9, 5}}) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << sid << " -> " << did << std::dec << " flags " << flags);
        std::mt19937 rng(sid + did + MUInt32(flags));
        Img s(sid, g.w, g.h);
        s.Fill(rng);
        const int dw = (flags & 1) ? g.h : g.w, dh = (flags & 1) ? g.w : g.h;
        Img d(did, dw, dh);
        Handle h;
        ASSERT_EQ(Create(&h, did, dw, dh, sid, g.w, g.h, Param(flags, 256)), 0u);
        ASSERT_EQ(RunPP(h, d, s), 0u);
        const int dSize[3] = {int((did >> 8) & 0xF) + 1, int((did >> 4) & 0xF) + 1,
                              int(did & 0xF) + 1};
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            int sx, sy;
            MapBack(flags, dw, dh, x, y, &sx, &sy);
            for (int c = 0; c < 3; ++c) {
              // The shifts run left to right and drop the bits the destination cannot hold: 255
              // going to 5 bits becomes 248. A wider destination keeps the value with zeros below,
              // so 5-bit white stays 248 in 8 bits.
              const int want = ChannelOf(sid, s.Word(sx, sy), c) >> (8 - dSize[c])
                                                                        << (8 - dSize[c]);
              ASSERT_EQ(ChannelOf(did, d.Word(x, y), c), want) << x << "," << y << " c" << c;
            }
          }
      }
}

INSTANTIATE_TEST_SUITE_P(Flags, PPRotateRgb, ::testing::Range(0, 8));

// Conversions between the families: geometry through luma (grey sources and flat chroma).
class PPRotateMixed : public ::testing::TestWithParam<MInt32> {};

TEST_P(PPRotateMixed, YuvToRgbAndBack) {
  const MInt32 flags = GetParam();
  const int w = 12, hgt = 8;
  const int dw = (flags & 1) ? hgt : w, dh = (flags & 1) ? w : hgt;
  std::mt19937 rng(flags);
  for (MUInt32 sid : {QVCOLOR_YCBCR420P, QVCOLOR_NV21, QVCOLOR_YUYV, QVCOLOR_GRAY8}) {
    for (MUInt32 did : {QVCOLOR_RGB888, QVCOLOR_BGR888, QVCOLOR_XRGB8888}) {
      Img s(sid, w, hgt);
      s.Fill(rng);
      // Neutral chroma makes red, green and blue depend on luma alone, so a misplaced pixel shows
      // up without a full colour reference.
      for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
          if (s.f.kind != Kind::kGrey) *s.C(x, y, 1) = *s.C(x, y, 2) = 128;
      Img d(did, dw, dh);
      Handle h;
      ASSERT_EQ(Create(&h, did, dw, dh, sid, w, hgt, Param(flags, 256)), 0u);
      ASSERT_EQ(RunPP(h, d, s), 0u);
      for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
          int sx, sy;
          MapBack(flags, dw, dh, x, y, &sx, &sy);
          const int yv = *s.Y(sx, sy);
          // Full-range luma passes through unchanged; limited range is stretched and then clamped,
          // so 235 gives 255.99 and ends at 255, while 10 gives a negative value and ends at 0.
          const double full = ((sid & 0x3000) == 0x1000) ? yv : (yv - 16) * 1.1689;
          const int want = int(std::max(0.0, std::min(255.0, full)));
          for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(ChannelOf(did, d.Word(x, y), c), want, 1)
                << std::hex << sid << "->" << did << std::dec << " " << x << "," << y;
        }
    }
    // And grey RGB into the same layout: Y follows the source pixel, chroma 128.
    Img rs(QVCOLOR_RGB888, w, hgt);
    // x * 16 + y * 3 runs from 0 to 197 with no value repeated in the 12x8 image, so each pixel
    // can be told from the others.
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x) std::memset(rs.Px(x, y), (x * 16 + y * 3) & 0xFF, 3);
    Img yd(sid, dw, dh);
    Handle h;
    ASSERT_EQ(Create(&h, sid, dw, dh, rs.f.id, w, hgt, Param(flags, 256)), 0u);
    ASSERT_EQ(RunPP(h, yd, rs), 0u);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        int sx, sy;
        MapBack(flags, dw, dh, x, y, &sx, &sy);
        const int v = rs.Px(sx, sy)[0];
        const bool limited = (sid & 0x3000) != 0x1000;
        // Limited range squeezes the value into 16 to 235: 197 becomes 16 + 169.2, truncated to
        // 185. The slack of 1 below also admits the chroma of 127 that the limited table produces.
        const int want = limited ? int(16 + v * 219.0 / 255.0) : v;
        ASSERT_NEAR(*yd.Y(x, y), want, 1) << std::hex << sid << std::dec << " " << x << "," << y;
        if (yd.f.kind != Kind::kGrey) {
          ASSERT_NEAR(*yd.C(x, y, 1), 128, 1);
          ASSERT_NEAR(*yd.C(x, y, 2), 128, 1);
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, PPRotateMixed, ::testing::Range(0, 8));

}  // namespace
