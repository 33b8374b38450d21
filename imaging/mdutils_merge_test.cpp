// Direct merge, key-colour mask and line compositing against the documented vectors and an
// independent blend model at random positions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "imaging/mdutils_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmdutils.h"

namespace {

// Holds an allocated bitmap for the length of a test and can fill it with random bytes, padding
// included. Grey planes are filled to a height rounded up to 16 lines, 10 becoming 16, which
// relies on MdBitmapAlloc reserving that many.
struct Bitmap {
  MBITMAP bm{};
  Bitmap(MUInt32 id, MInt32 w, MInt32 h, std::mt19937 *rng = nullptr) {
    bm.colorId = id;
    bm.width = w;
    bm.height = h;
    EXPECT_EQ(MdBitmapAlloc(&bm), 0u);
    if (rng != nullptr)
      for (int i = 0; i < bm.pitch[0] * (id == QVCOLOR_GRAY8 ? (h + 15) / 16 * 16 : h); ++i)
        bm.plane[0][i] = MByte((*rng)());
  }
  ~Bitmap() { MdBitmapFree(&bm); }
  // Takes whole pitches, so comparing two copies also catches writes into the padding beyond the
  // width.
  std::vector<MByte> Copy() const {
    return std::vector<MByte>(bm.plane[0], bm.plane[0] + bm.pitch[0] * bm.height);
  }
};

// 8-bit channel values of a pixel: 5-6-5 fields shifted up, 24-bit bytes as they are.
void Channels(bool is16, const MByte *p, int *c) {
  if (is16) {
    const int w = p[0] | p[1] << 8;
    c[0] = (w & 0xF800) >> 8;
    c[1] = (w & 0x7E0) >> 3;
    c[2] = (w & 0x1F) << 3;
  } else {
    c[0] = p[0];
    c[1] = p[1];
    c[2] = p[2];
  }
}
// The inverse of Channels: low bits that a 5-6-5 field cannot hold are dropped, as in the code
// under test.
void Store(bool is16, MByte *p, const int *c) {
  if (is16) {
    const int w = ((c[0] << 8) & 0xF800) | ((c[1] << 3) & 0x7E0) | (c[2] >> 3);
    p[0] = MByte(w);
    p[1] = MByte(w >> 8);
  } else {
    for (int k = 0; k < 3; ++k) p[k] = MByte(c[k]);
  }
}

// The model visits every destination pixel and tests it against overlay and mask, where MergeOld
// works out a clipped rectangle first, so a clipping mistake shows up as a difference. The fixed
// seed makes a failing round repeatable.
TEST(DirectMerge, MatchesTheBlendModel) {
  std::mt19937 rng(21);
  for (MUInt32 id : {QVCOLOR_RGB565, QVCOLOR_BGR565, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    const bool is16 = id == QVCOLOR_RGB565 || id == QVCOLOR_BGR565;
    const int bytes = is16 ? 2 : 3;
    for (int round = 0; round < 40; ++round) {
      Bitmap dst(id, 13, 9, &rng), ov(id, 1 + rng() % 12, 1 + rng() % 8, &rng);
      // Odd rounds use the mask, and rounds 3, 7, 11 and so on read it bottom-up.
      const bool withMask = round % 2 == 1;
      const bool bottomUp = round % 4 == 3;
      Bitmap mask(QVCOLOR_GRAY8, 1 + rng() % 14, 1 + rng() % 10, &rng);
      // A shallow copy: m shares its pixels with mask, which still owns them, and differs at most
      // in the sign of the height.
      MBITMAP m = mask.bm;
      if (bottomUp) m.height = -m.height;
      // Positions run from -8 to 11 across and from -6 to 7 down on a 13 x 9 destination, so
      // overlay and mask can hang over an edge or miss each other.
      const MPOINT pos{int(rng() % 20) - 8, int(rng() % 14) - 6};
      const MPOINT mpos{int(rng() % 20) - 8, int(rng() % 14) - 6};
      const MInt32 opacity = MInt32(rng() % 101);
      // Copied before the merge, which overwrites dst in place.
      std::vector<MByte> want = dst.Copy();
      for (int Y = 0; Y < 9; ++Y)
        for (int X = 0; X < 13; ++X) {
          const int ox = X - pos.x, oy = Y - pos.y;
          if (ox < 0 || oy < 0 || ox >= ov.bm.width || oy >= ov.bm.height) continue;
          int weight = opacity * 81 * 256;
          if (withMask) {
            const int mx = X - mpos.x, my = Y - mpos.y, mh = mask.bm.height;
            if (mx < 0 || my < 0 || mx >= mask.bm.width || my >= mh) continue;
            const int row = bottomUp ? mh - 1 - my : my;
            weight = (255 - mask.bm.plane[0][row * mask.bm.pitch[0] + mx]) * opacity * 81;
          }
          int d[3], o[3];
          MByte *dp = want.data() + Y * dst.bm.pitch[0] + X * bytes;
          Channels(is16, dp, d);
          Channels(is16, ov.bm.plane[0] + oy * ov.bm.pitch[0] + ox * bytes, o);
          for (int k = 0; k < 3; ++k) d[k] = (d[k] + (((o[k] - d[k]) * weight) >> 21)) & 0xFF;
          Store(is16, dp, d);
        }
      ASSERT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &ov.bm, &pos, withMask ? &m : nullptr,
                                 withMask ? &mpos : nullptr, opacity),
                0u);
      ASSERT_EQ(dst.Copy(), want) << std::hex << id << std::dec << " round " << round;
    }
  }
}

// Five of the overlay's eight columns fall off the left edge, so columns 0 to 2 are covered. There
// 200 at opacity 100 over 0 gives 200 x 2,073,600 / 2^21, rounded down to 197.
TEST(DirectMerge, NegativeOffsetAndRefusals) {
  Bitmap dst(QVCOLOR_RGB888, 10, 2), ov(QVCOLOR_RGB888, 8, 2);
  std::memset(ov.bm.plane[0], 200, ov.bm.pitch[0] * 2);
  const MPOINT pos{-5, 0};
  ASSERT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &ov.bm, &pos, nullptr, nullptr, 100), 0u);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.bm.plane[0][3 * x], x <= 8 - 6 ? 197 : 0) << x;

  Bitmap other(QVCOLOR_RGB565, 8, 2), grey(QVCOLOR_GRAY8_YCBCR, 8, 2), argb(QVCOLOR_ARGB8888, 8, 2);
  // Unsuitable formats are expected to come back as 3, and bad values, pointers or pitches as 2.
  EXPECT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &other.bm, nullptr, nullptr, nullptr, 50), 3u);
  EXPECT_EQ(MdBitmapMergeOld(nullptr, &argb.bm, &argb.bm, nullptr, nullptr, nullptr, 50), 3u);
  EXPECT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &ov.bm, nullptr, &grey.bm, nullptr, 50), 3u);
  EXPECT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &ov.bm, nullptr, nullptr, nullptr, 101), 2u);
  EXPECT_EQ(MdBitmapMergeOld(nullptr, nullptr, &ov.bm, nullptr, nullptr, nullptr, 50), 2u);
  // Eight 24-bit pixels need 24 bytes, so a pitch of 5 has to fail the plane check.
  MBITMAP shortPitch = ov.bm;
  shortPitch.pitch[0] = 5;
  EXPECT_EQ(MdBitmapMergeOld(nullptr, &dst.bm, &shortPitch, nullptr, nullptr, nullptr, 50), 2u);
}

// The second colour maps to 255, the first to 0. The last pixel, green 200, still gets 255: the
// grade looks at blue alone here, and its blue equals that of the second colour.
TEST(KeyColorMask, DocumentedVectors) {
  Bitmap src(QVCOLOR_RGB888, 4, 1), mask(QVCOLOR_GRAY8, 4, 1);
  const MByte px[] = {51, 0, 0, 255, 0, 0, 0, 0, 0, 0, 200, 0};
  std::memcpy(src.bm.plane[0], px, sizeof(px));
  ASSERT_EQ(MdGetMaskBuffer(&src.bm, 0xFF0000, 0x000000, &mask.bm), 0u);
  EXPECT_EQ(std::vector<MByte>(mask.bm.plane[0], mask.bm.plane[0] + 4),
            (std::vector<MByte>{204, 0, 255, 255}));
  // Graded on green when blue agrees: B = green 100, A = green 0; 150 is beyond B.
  const MByte px2[] = {0, 50, 0, 0, 150, 0, 0, 100, 0, 0, 0, 0};
  std::memcpy(src.bm.plane[0], px2, sizeof(px2));
  // Green 50 gives (50 - 100) x 255 / (0 - 100) = 127 and so mask 128; green 150 gives t = -127
  // and is clamped to 255.
  ASSERT_EQ(MdGetMaskBuffer(&src.bm, 0x000000, 0x006400, &mask.bm), 0u);
  EXPECT_EQ(std::vector<MByte>(mask.bm.plane[0], mask.bm.plane[0] + 4),
            (std::vector<MByte>{128, 255, 255, 0}));

  // The 7 shows that a refusal leaves the mask unwritten.
  std::memset(mask.bm.plane[0], 7, 4);
  EXPECT_EQ(MdGetMaskBuffer(&src.bm, 0x123456, 0x123456, &mask.bm), 2u);
  EXPECT_EQ(mask.bm.plane[0][0], 7);
  Bitmap wide(QVCOLOR_GRAY8, 5, 1), rgb565(QVCOLOR_RGB565, 4, 1);
  EXPECT_EQ(MdGetMaskBuffer(&src.bm, 1, 2, &wide.bm), 2u);
  EXPECT_EQ(MdGetMaskBuffer(&rgb565.bm, 1, 2, &mask.bm), 3u);
  EXPECT_EQ(MdGetMaskBuffer(nullptr, 1, 2, &mask.bm), 2u);
}

TEST(LineCompositor, MatchesTheAlphaModel) {
  std::mt19937 rng(4);
  for (MUInt32 id : {QVCOLOR_RGB565, QVCOLOR_BGR565, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    const bool is16 = id == QVCOLOR_RGB565 || id == QVCOLOR_BGR565;
    const int bytes = is16 ? 2 : 3, n = 37, lines = 3;
    // The 5 spare bytes lie past the last line and are compared too, which catches a write beyond
    // the end.
    std::vector<MByte> src(n * 4 * lines), dst(n * bytes * lines + 5);
    for (auto &b : src) b = MByte(rng());
    // Random alpha seldom hits the two special cases, so every third pixel is forced to one: 0 at
    // even indices, 255 at odd ones.
    for (int i = 0; i < n * lines; i += 3) src[4 * i + 3] = i % 2 ? 255 : 0;
    for (auto &b : dst) b = MByte(rng());
    std::vector<MByte> want = dst;
    for (int i = 0; i < n * lines; ++i) {
      const MByte *s = &src[4 * i];
      const int a = s[3], r = s[2], g = s[1], b = s[0];
      // Channels of the destination as stored, from the first byte / high field down.
      const bool redFirst = id == QVCOLOR_BGR888 || id == QVCOLOR_RGB565;
      const int t[3] = {redFirst ? r : b, g, redFirst ? b : r};
      int d[3];
      MByte *dp = &want[i * bytes];
      Channels(is16, dp, d);
      if (a == 0) continue;
      // An opaque pixel must arrive unblended, apart from the low bits that a 5-6-5 field drops;
      // the blend formula would turn 255 over 0 into 254.
      for (int k = 0; k < 3; ++k)
        d[k] = a == 255 ? (is16 ? t[k] & (k == 1 ? 0xFC : 0xF8) : t[k])
                        : d[k] + ((a * (t[k] - d[k])) >> 8);
      Store(is16, dp, d);
    }
    ASSERT_EQ(
        s_MergerBuffer(n, lines, dst.data(), id, n * bytes, src.data(), QVCOLOR_ARGB8888, n * 4),
        0u);
    EXPECT_EQ(dst, want) << std::hex << id;
  }
  // Alpha 255 over red-low 5-6-5: the destination's own packing.
  const MByte px[4] = {0x18, 0x84, 0xF8, 255};  // blue 0x18, green 0x84, red 0xF8
  MByte out[2];
  ASSERT_EQ(s_MergerLine(1, out, QVCOLOR_BGR565, px, QVCOLOR_ARGB8888), 0u);
  // Blue high gives 0x1800 | 0x420 | 0x1F = 0x1C3F; red high, checked next, gives 0xF800 | 0x420 |
  // 0x03 = 0xFC23.
  EXPECT_EQ(out[0] | out[1] << 8, ((0x18 & 0xF8) << 8) | ((0x84 & 0xFC) << 3) | (0xF8 >> 3));
  ASSERT_EQ(s_MergerLine(1, out, QVCOLOR_RGB565, px, QVCOLOR_ARGB8888), 0u);
  EXPECT_EQ(out[0] | out[1] << 8, ((0xF8 & 0xF8) << 8) | ((0x84 & 0xFC) << 3) | (0x18 >> 3));
  EXPECT_EQ(s_MergerLine(1, out, QVCOLOR_ARGB8888, px, QVCOLOR_ARGB8888), 2u);
  EXPECT_EQ(s_MergerLine(1, out, QVCOLOR_RGB565, px, QVCOLOR_RGB888), 2u);
  EXPECT_EQ(s_MergerLine(1, nullptr, QVCOLOR_RGB565, px, QVCOLOR_ARGB8888), 2u);
  EXPECT_EQ(s_MergerBuffer(1, 2, out, QVCOLOR_ARGB8888, 2, px, QVCOLOR_ARGB8888, 4), 2u);
}

}  // namespace
