// Every table builder against a model written here from the tables' definitions (double
// precision where the definitions compute in floating point), over grids of parameters and
// image sizes, plus the worked examples and the composition of fused table effects.
//
// Sections: helpers; one per builder family; composition; splines and highlights-shadows;
// auto fix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "effects/mip_test_util.h"

namespace {

using miptest::Ctx;
using miptest::Image;
using miptest::List;

// A snapshot of one pipeline's table and context that outlives the handle. copy is taken before
// MIPDestroy, so read only its plain values; the pointers inside it must not be followed. When r
// is non-zero the bytes are empty, and a test that indexes them would read out of range.
struct Built {
  std::vector<MByte> bytes;
  MInt32 size = 0, kind = 0;
  MRESULT r = 0;
  MIPContext copy{};
};

// Only lists[0] is used, so the vector must hold at least one list. A failed create returns early
// with the code in r and everything else at its default.
Built Build(MUInt32 color, MInt32 w, MInt32 h, std::vector<List> lists) {
  Built b;
  Image img(color, w, h);
  MIPHandle handle = nullptr;
  b.r = miptest::Create(img, lists[0], &handle);
  if (b.r) return b;
  MIPContext *c = Ctx(handle);
  b.size = c->lutSize, b.kind = c->lutKind;
  // The table bytes are copied out here because the handle is destroyed before the function
  // returns.
  if (c->lut) b.bytes.assign(c->lut, c->lut + c->lutSize);
  b.copy = *c;
  MIPDestroy(handle);
  return b;
}

// A negative size means four bytes for each word. An explicit size lets a test pass a block that
// is not a whole number of words, such as the one-byte mode of 0x5100.
Built Build1(MUInt32 color, MInt32 w, MInt32 h, MUInt32 id, std::vector<MInt32> words = {},
             MInt32 size = -1) {
  List l;
  l.Add(id, words.empty() ? nullptr : words.data(), size >= 0 ? size : MInt32(4 * words.size()));
  return Build(color, w, h, {l});
}

// The fraction is cut, not rounded, so callers that want rounding add 0.5 first.
int Clamp(double v) {
  return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}
// Takes 64 bits so that a fixed-point product is limited at its full value rather than after it
// has wrapped in an int.
int ClampI(long long v) {
  return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}
// Decodes an encoded value in 0..1 to linear light. Of the 256 byte levels, 0 to 10 take the
// straight part: 10/255 is 0.0392, just under the limit, while 11/255 is 0.0431 and takes the
// power curve.
double Lin(double t) {
  return t <= 0.03928 ? t / 12.92 : std::pow((t + 0.055) / 1.055, 2.4);
}
// Goes the other way, from linear to encoded. When the input is i/255 only level 0 takes the
// straight part, since 1/255 is 0.0039 and already above the limit.
double Enc(double t) {
  return t <= 0.00304 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055;
}
// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
int Byte8(double x) {
  return Clamp(std::trunc(x * 255 + 0.5));
}
// Entry k holds k - centre limited to a byte, so signed sums can be looked up after adding centre.
// With 768 entries and centre 256, indices 0 to 256 give 0, 300 gives 44, and 511 onwards give
// 255, which covers sums from -256 to 511.
std::vector<MByte> ClampTable(int n, int centre) {
  std::vector<MByte> t(n);
  for (int k = 0; k < n; ++k) t[k] = MByte(Clamp(k - centre));
  return t;
}
// Compares want with the part of got that starts at byte at; what follows is not checked. The size
// check comes first so that a short table fails instead of being read past its end. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void ExpectPrefix(const std::vector<MByte> &got, const std::vector<MByte> &want, size_t at = 0) {
  ASSERT_GE(got.size(), at + want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(int(got[at + i]), int(want[i])) << "byte " << at + i;
}
// Copies instead of casting, because the byte vector promises neither the alignment nor the type
// of a 32-bit word. The caller must make sure that at + 4 * n lies inside the table.
std::vector<MInt32> Words(const std::vector<MByte> &b, size_t at, size_t n) {
  std::vector<MInt32> w(n);
  std::memcpy(w.data(), b.data() + at, 4 * n);
  return w;
}

TEST(Tables, BrightnessContrast) {
  for (int b : {-300, -128, -40, 0, 17, 127, 200})
    for (int c : {-200, -128, -50, 0, 1, 64, 126, 127, 128}) {
      const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x1300, {b, c});
      ASSERT_EQ(t.kind, kLutKindOne);
      ASSERT_EQ(t.size, 256);
      // Inputs outside -128..127 must act like the nearest bound. This also keeps the span at 255
      // - 2 * cc, which runs from 511 down to 1 and so is never a zero divisor.
      const int bb = std::max(-128, std::min(127, b)), cc = std::max(-128, std::min(127, c));
      std::vector<MByte> want(256);
      for (int j = 0; j < 256; ++j) {
        const int x = bb + j, hi = 255 - cc, span = hi - cc;
        want[j] = MByte(x < cc ? 0 : (x > hi ? 255 : ClampI((x - cc) * 255LL + span / 2) / 1));
        // Stretches cc..hi to 0..255, with half the span added to round. For brightness 0 and
        // contrast 50 the range is 50..205 with span 155, and level 100 gives (50 * 255 + 77) /
        // 155 = 82.
        if (x >= cc && x <= hi) want[j] = MByte(ClampI(((x - cc) * 255 + span / 2) / span));
      }
      // ExpectPrefix reports only the byte index, so the trace adds the parameter pair that
      // failed.
      SCOPED_TRACE(testing::Message() << b << " " << c);
      ExpectPrefix(t.bytes, want);
    }
  // Contrast 127: a span of 1, so everything at or below level 127 is black.
  const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x1300, {0, 127});
  for (int j = 0; j < 256; ++j) EXPECT_EQ(t.bytes[j], j <= 127 ? 0 : 255) << j;
}

TEST(Tables, OneTableEffectsAndPosterize) {
  struct C {
    MUInt32 id;
    std::function<int(int)> f;
  };
  const C cases[] = {
      {0x1800, [](int i) { return 255 - i; }},
      {0x2100, [](int i) { return i <= 127 ? i : (i == 128 ? 127 : 255 - i); }},
      {0x3000, [](int i) { return (i + 255) / 2; }},
  };
  for (const C &c : cases) {
    const Built t = Build1(QVCOLOR_GRAY8, 3, 3, c.id);
    EXPECT_EQ(t.kind, kLutKindOne);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.bytes[i], c.f(i)) << std::hex << c.id << " " << i;
  }
  // Counts below 2 must share the step 128 and counts above 10 the step of 10, which is 26.
  for (int n : {-3, 0, 1, 2, 3, 5, 7, 10, 11, 99}) {
    const Built t = Build1(QVCOLOR_RGB888, 3, 3, 0x2D00, {n});
    const int s = n < 2 ? 128 : int(256.0 / std::min(n, 10) + 0.5);
    const int th = int(s * 0.25 + 0.5);
    for (int i = 0; i < 256; ++i) {
      // i / s is an integer division that picks the band, and the result is the middle of that
      // band. For three levels the step is 85 and the threshold 21: level 100 is in band 1 and
      // gives int(1.5 * 85) = 127, while level 255 is in band 3 and its 297 is capped at 255.
      const int want = i < th ? 0 : std::min(255, int((i / s + 0.5) * s));
      ASSERT_EQ(t.bytes[i], want) << n << " " << i;
    }
  }
  // One level: step 128, threshold 32.
  const Built p = Build1(QVCOLOR_RGB888, 3, 3, 0x2D00, {1});
  EXPECT_EQ(p.bytes[31], 0);
  EXPECT_EQ(p.bytes[32], 64);
  EXPECT_EQ(p.bytes[127], 64);
  EXPECT_EQ(p.bytes[128], 192);
  EXPECT_EQ(p.bytes[255], 192);
}

TEST(Tables, ThreeTableEffects) {
  // The third set goes beyond both bounds, so it also checks the limits of -100 and 255.
  for (auto w : std::vector<std::vector<MInt32>>{{0, 0, 0}, {-100, 255, 17}, {-500, 900, -33}}) {
    const Built t = Build1(QVCOLOR_RGB888, 3, 3, 0x1F00, w);
    ASSERT_EQ(t.kind, kLutKindThree);
    ASSERT_EQ(t.size, 768);
    for (int k = 0; k < 3; ++k) {
      const int v = std::max(-100, std::min(255, w[k]));
      // The parameter is a percentage change: -100 gives an all-black table, 0 the identity, and
      // 255 a gain of 3.55 that reaches white at level 72.
      for (int i = 0; i < 256; ++i) ASSERT_EQ(t.bytes[256 * k + i], ClampI(i * (v + 100) / 100));
    }
  }
  const Built warm = Build1(QVCOLOR_RGB888, 3, 3, 0x4800);
  const Built cool = Build1(QVCOLOR_RGB888, 3, 3, 0x4900);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(warm.bytes[i], std::min(i + 30, 255));
    EXPECT_EQ(warm.bytes[256 + i], std::min(i + 20, 255));
    // The floor of 20 meets the slope at level 40, where i - 20 is also 20, so the table has no
    // jump.
    EXPECT_EQ(warm.bytes[512 + i], i < 40 ? 20 : i - 20);
    EXPECT_EQ(cool.bytes[i], i > 30 ? i - 30 : 0);
    EXPECT_EQ(cool.bytes[256 + i], std::min(i + 10, 255));
    EXPECT_EQ(cool.bytes[512 + i], i);
  }
  // The block is three rows of four words in 8-bit fixed point: gains on the diagonal at 0, 5 and
  // 10, offsets at 3, 7 and 11. A slope of 256 is unity and -2560 takes away 10 levels, so slope
  // 300 maps level 100 to (30000 - 2560) / 256 = 107. The other words stay zero here.
  for (MInt32 slope : {0, 256, 300, 70000}) {
    std::vector<MInt32> blk(12, 0);
    blk[0] = slope, blk[3] = -2560, blk[5] = slope / 2, blk[7] = 5120, blk[10] = 512, blk[11] = -1;
    // Both effects must build the same tables from the same block.
    for (MUInt32 id : {0x1600u, 0x4500u}) {
      const Built t = Build1(QVCOLOR_GRAY8, 3, 3, id, blk);
      ASSERT_EQ(t.kind, kLutKindThree);
      const int s[3] = {0, 5, 10}, o[3] = {3, 7, 11};
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
          ASSERT_EQ(t.bytes[256 * k + i], ClampI((1LL * blk[s[k]] * i + blk[o[k]]) / 256));
    }
  }
  // Gains are in units of 1/1024 and act on linear light, so each level is decoded, scaled and
  // encoded again.
  for (auto g : std::vector<std::vector<MInt32>>{{1024, 1024, 1024}, {512, 2048, 1300}}) {
    std::vector<MInt32> blk(12, 0);
    blk[0] = g[0], blk[1] = g[1], blk[2] = g[2];
    const Built t = Build1(QVCOLOR_RGB888, 3, 3, 0x4600, blk);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 256; ++i) {
        // The rounding half is added before the gain and is scaled with it, and x is not cut to a
        // whole level. Unit gain is therefore not the identity near black: level 0 gives x = 0.5,
        // which encodes to 6.
        const double x = (Lin(i / 255.0) * 255 + 0.5) * g[k] / 1024;
        const int want = x > 255 ? 255 : Byte8(Enc(x / 255.0));
        // A tolerance of 0 asks for an exact match.
        ASSERT_NEAR(t.bytes[256 * k + i], want, 0) << k << " " << i;
      }
  }
}

TEST(Tables, FusedTablesCompose) {
  std::vector<MInt32> bc = {40, 10};
  std::vector<MInt32> levels = {3};
  // The single-effect tables serve as the parts from which the fused results below are predicted.
  const Built bright = Build1(QVCOLOR_RGB888, 4, 4, 0x1300, bc);
  const Built post = Build1(QVCOLOR_RGB888, 4, 4, 0x2D00, levels);
  const Built warm = Build1(QVCOLOR_RGB888, 4, 4, 0x4800);
  {
    List l;
    l.Add(0x1300, bc.data(), 8).Add(0x1800);
    const Built t = Build(QVCOLOR_RGB888, 4, 4, {l});
    EXPECT_EQ(t.copy.stageCount, 1);
    EXPECT_EQ(t.kind, kLutKindOne);
    // Effects apply in list order, so the later table is indexed with the output of the earlier
    // one.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.bytes[i], 255 - bright.bytes[i]);
  }
  {
    List l;
    l.Add(0x1300, bc.data(), 8).Add(0x2D00, levels.data(), 4);
    const Built t = Build(QVCOLOR_RGB888, 4, 4, {l});
    EXPECT_EQ(t.copy.stageCount, 1);
    EXPECT_EQ(t.kind, kLutKindOne);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.bytes[i], post.bytes[bright.bytes[i]]);
  }
  {
    List l;  // one table, then three: each channel's table through the channel's own
    l.Add(0x1300, bc.data(), 8).Add(0x4800).Add(0x1800);
    const Built t = Build(QVCOLOR_RGB888, 4, 4, {l});
    EXPECT_EQ(t.copy.stageCount, 1);
    EXPECT_EQ(t.kind, kLutKindThree);
    EXPECT_EQ(t.size, 768);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.bytes[256 * k + i], 255 - warm.bytes[256 * k + bright.bytes[i]]);
  }
  {
    // Auto level is not in the second fusion set: two stages, each with its own table; the
    // second's set-up starts clean and does not compose onto the first's table.
    std::vector<MInt32> blk(12, 0);
    // 512 is a gain of 2 in this block's 1/256 units.
    blk[0] = blk[5] = blk[10] = 512;
    List l;
    l.Add(0x1800).Add(0x1600, blk.data(), 48);
    // Build destroys its handle, so the pipeline is created by hand to let both stage contexts be
    // inspected while they are alive.
    Image img(QVCOLOR_RGB888, 4, 4);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(img, l, &h), 0u);
    EXPECT_EQ(Ctx(h)->stageCount, 2);
    MIPContext *s0 = MipStageContext(h, 0), *s1 = MipStageContext(h, 1);
    ASSERT_NE(s0, s1);
    EXPECT_EQ(s0->effectId, 0x1800u);
    EXPECT_EQ(s1->effectId, 0x1600u);
    // 255 - 10: the first stage must keep its own inverted table.
    EXPECT_EQ(s0->lut[10], 245);
    EXPECT_EQ(s1->lutKind, kLutKindThree);
    // A plain doubling. Had it been composed onto the inversion, entry 0 would be 255 instead of
    // 0.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(s1->lut[i], ClampI(512 * i / 256)) << i;
    MIPDestroy(h);
  }
}

TEST(Tables, HueAndDataTables) {
  const Built hue = Build1(QVCOLOR_RGB888, 4, 4, 0x1400, {30, 20});
  // 28 bytes followed by 256 16-bit words: 28 + 512 = 540.
  ASSERT_EQ(hue.size, 540);
  const int sectors[28] = {16, 8, 0, 0, 8,  16, 0,  0, 0, 16, 8,  0, 0, 8,
                           16, 0, 8, 0, 16, 0,  16, 0, 8, 0,  16, 8, 0, 0};
  for (int i = 0; i < 28; ++i) EXPECT_EQ(hue.bytes[i], sectors[i]);
  for (int j = 0; j < 256; ++j) {
    MUInt16 v;
    // The words start at byte 28 and are copied out rather than read through a cast pointer.
    std::memcpy(&v, hue.bytes.data() + 28 + 2 * j, 2);
    // A reciprocal table that turns a division by j into a lookup. Entry 0 is defined as 0, as
    // there is no quotient for it.
    ASSERT_EQ(v, j ? 30720 / j : 0);
  }
  const Built fire = Build1(QVCOLOR_RGB888, 4, 4, 0x3D00);
  for (int i = 0; i < 256; ++i) {
    // The three colour ramps follow one another: the first table fills up by level 85, the second
    // rises from there to 170, and the third takes the rest up to 255.
    const int o = 3 * i;
    EXPECT_EQ(fire.bytes[i], std::min(o, 255));
    EXPECT_EQ(fire.bytes[256 + i], o <= 255 ? 0 : (o <= 510 ? o - 255 : 255));
    EXPECT_EQ(fire.bytes[512 + i], o <= 510 ? 0 : o - 510);
    // The weights 76, 150 and 29 add up to 255, so the three entries for level 255 add up to 255
    // as well. Adding 127 before the division rounds to the nearest.
    EXPECT_EQ(fire.bytes[768 + i], (76 * i + 127) / 255);
    EXPECT_EQ(fire.bytes[1024 + i], (150 * i + 127) / 255);
    EXPECT_EQ(fire.bytes[1280 + i], (29 * i + 127) / 255);
  }
  const Built old = Build1(QVCOLOR_RGB888, 4, 4, 0x2700);
  ASSERT_EQ(old.size, 1536);
  for (int k = 0; k < 256; ++k) {
    // The quotient is taken in single precision and only then widened and rounded. It squeezes
    // 0..255 into 30..225, and the first and third tables are computed from this value, not from
    // k.
    const int a = int(double(float(10200 + 255 * k) / 335.0f) + 0.5);
    EXPECT_EQ(old.bytes[256 + k], a);
    // Adds a parabola that peaks at 20 for a = 127 and falls off on both sides. At k = 0, a is 30
    // and the lift is 8.3, giving 38.
    EXPECT_EQ(old.bytes[k], Clamp(std::trunc(a + (1 - (a - 127.0) * (a - 127.0) / 16129) * 20)));
    // Lowers the value by an amount that shrinks towards the bright end: a = 225 loses 21.8 and
    // gives 203, while a = 30 loses slightly more than 30 and is limited to 0.
    EXPECT_EQ(old.bytes[512 + k],
              Clamp(std::trunc(a - 30 * (1.075 - 1 / ((255 - a) * 0.0625 + 1)))));
  }
  const Built oldY = Build1(QVCOLOR_YUV420P, 4, 4, 0x2700);
  // Two tables of 256 signed 16-bit values take the first 1024 bytes, and four byte tables follow.
  ASSERT_EQ(oldY.size, 2048);
  for (int i = 0; i < 256; ++i) {
    MInt16 a, b;
    std::memcpy(&a, oldY.bytes.data() + 2 * i, 2);
    std::memcpy(&b, oldY.bytes.data() + 512 + 2 * i, 2);
    // Products are stored with 7 fractional bits. The largest, at level 255, is 15536 and fits a
    // signed 16-bit value.
    EXPECT_EQ(a, int(i * 0.4760 * 128));
    EXPECT_EQ(b, int(i * 0.2293 * 128));
    EXPECT_NEAR(oldY.bytes[1024 + i], 16 + 0.7612 * i, 1.0);
  }
  // Each row is a level followed by the entries expected for it in the last three byte tables.
  const int sepia[3][4] = {{0, 0, 128, 128}, {128, 134, 110, 140}, {255, 253, 128, 128}};
  for (const auto &s : sepia) {
    EXPECT_EQ(oldY.bytes[1280 + s[0]], s[1]);
    EXPECT_EQ(oldY.bytes[1536 + s[0]], s[2]);
    EXPECT_EQ(oldY.bytes[1792 + s[0]], s[3]);
  }
  const Built dither = Build1(QVCOLOR_GRAY8, 4, 4, 0x2000);
  // 16 matrix entries, then two tables of 256 bytes.
  ASSERT_EQ(dither.size, 528);
  const int m[16] = {1, 15, 2, 12, 9, 5, 10, 6, 3, 13, 0, 14, 11, 7, 8, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dither.bytes[i], m[i]);
  for (int v = 0; v < 256; ++v) {
    // The base level rises in steps of 16 up to 224, but the width of the input bands varies:
    // level 40 gives 80, level 50 gives 96 and level 200 gives 208.
    int q = v <= 48    ? (2 * v) / 16 * 16
            : v <= 63  ? 96
            : v <= 79  ? 112
            : v <= 143 ? v / 16 * 16 + 48
            : v <= 159 ? 176
            : v <= 191 ? 192
            : v <= 223 ? 208
                       : 224;
    // The position within the band, scaled to match the band's width. Level 50 gives 2 and level
    // 200 gives (8 + 1) / 2 = 4. The largest value is 16, reached at 159, 191, 223 and 255, one
    // above the largest matrix entry.
    int r = (v == 0 || v == 48) ? 0
            : v < 48            ? (v % 8) * 2
            : v <= 128          ? v % 16
            : v == 129          ? 1
                                : (v % 32 + 1) / 2;
    ASSERT_EQ(dither.bytes[16 + v], q) << v;
    ASSERT_EQ(dither.bytes[272 + v], r) << v;
  }
}

TEST(Tables, SketchMoonStretchCurveModuloMilkyGrid) {
  for (MUInt32 color : {QVCOLOR_RGB888, QVCOLOR_YUV420P})
    for (int thr : {0, 40, 100, 255})
      for (int mode : {0, 1}) {
        const Built t = Build1(color, 4, 4, 0x1E00, {thr, mode});
        const bool rgb = color == QVCOLOR_RGB888;
        // For YUV the threshold is scaled by 0.8. Mode 1 puts the upper limit at 255, so it cuts
        // nothing.
        const int th = rgb ? thr : int(thr * 0.8), lim = mode ? 255 : th + 128;
        for (int i = 0; i < 256; ++i) {
          int e = i;
          if (!rgb) {
            // Dark YUV levels are lifted before the threshold test. The divisor rises from about
            // 0.5 at level 0 to 1 at level 100 and stays there, so level 50 becomes 68.
            const double u = 0.707 + 0.00293 * std::min(i, 100);
            e = int(i / (u * u));
          }
          if (e < th) e = 0;
          // For RGB with threshold 40 and mode 0, level 39 counts as 0 and gives 255, 40 gives
          // 215, 168 gives 87, and 169 is over the limit and gives 0.
          ASSERT_EQ(t.bytes[i], e > lim ? 0 : (255 - e) & 255) << color << " " << thr << " " << i;
        }
      }
  const Built moon = Build1(QVCOLOR_RGB888, 4, 4, 0x4E00);
  ExpectPrefix(moon.bytes, ClampTable(768, 256));
  for (int j = 0; j < 256; ++j)
    EXPECT_EQ(moon.bytes[768 + j], int(std::sin(j * 0.0981746875 - 1.570795) * 31 + 73));
  const Built st = Build1(QVCOLOR_RGB888, 4, 4, 0x5000);
  for (int n = 0; n < 256; ++n)
    EXPECT_EQ(st.bytes[n], n < 10 ? 0 : (n > 200 ? 255 : (255 * n - 2550) / 190)) << n;
  EXPECT_EQ(st.bytes[9], 0);
  EXPECT_EQ(st.bytes[105], 127);
  EXPECT_EQ(st.bytes[199], 253);  // the stretch reaches 255 only at 200
  EXPECT_EQ(st.bytes[200], 255);
  for (MByte mode : {0, 1, 2}) {
    // The explicit size of 1 hands over only the first byte of the word.
    const Built c = Build1(QVCOLOR_RGB888, 4, 4, 0x5100, {mode}, 1);
    ExpectPrefix(c.bytes, ClampTable(768, 256));
    // A slope of about 1.4 in 10-bit fixed point, indexed like the clamp table with an offset.
    // Entries stay 0 up to index 278, become 1 at 279, and are held at 255 from 461.
    for (int e = 0; e < 768; ++e)
      ASSERT_EQ(c.bytes[768 + e], e == 0 ? 0 : ClampI((1434LL * (e - 1) - 397263) >> 10));
    if (mode == 1) {
      // Only mode 1 adds this 16.16 reciprocal table after the two of 768 bytes. Entry k belongs
      // to the divisor k + 1, so no entry needs a division by zero.
      for (int k = 0; k < 512; ++k) ASSERT_EQ(Words(c.bytes, 1536 + 4 * k, 1)[0], 65536 / (k + 1));
    }
  }
  for (int d : {1, 7, 20}) {
    const Built t = Build1(QVCOLOR_YUV420P, 4, 4, 0x5200, {d});
    ASSERT_EQ(t.size, 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(t.bytes[i], i % d);
  }
  const Built milky = Build1(QVCOLOR_RGB888, 4, 4, 0x5300);
  ExpectPrefix(milky.bytes, ClampTable(768, 256));
  // Only the upper 128 levels are stored, so entry 0 belongs to level 128. The root is cut to a
  // whole number before it is multiplied, which makes the lift grow in steps of 13: level 144
  // gives 144 + 13 * 4 = 196.
  for (int j = 128; j < 256; ++j)
    EXPECT_EQ(milky.bytes[768 + j - 128], std::min(255, j + 13 * int(std::sqrt(j - 128.0))));
  // The counts straddle the shift changes at 10 and 100 and include the smallest grids, where the
  // border rules overlap: 2 gives the pattern 2 0 2, 3 gives 2 0 0 2, and 4 gives 2 0 1 0 2.
  for (int c : {2, 3, 4, 9, 10, 150}) {
    const Built g = Build1(QVCOLOR_RGB888, 200, 20, 0x3800, {c});
    // c + 1 pattern bytes, then the 768-byte clamp table, which therefore starts at an offset that
    // depends on c.
    ASSERT_EQ(g.size, c + 769);
    EXPECT_EQ(g.copy.gridShift, c < 10 ? 16 : (c < 100 ? 20 : 24));
    for (int k = 0; k <= c; ++k) {
      const int want = (k == 0 || k == c) ? 2 : ((k == 1 || k == c - 1) ? 0 : 1);
      ASSERT_EQ(g.bytes[k], want) << c << " " << k;
    }
    ExpectPrefix(g.bytes, ClampTable(768, 256), c + 1);
  }
}

TEST(Tables, WarpStraightenGlow) {
  for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {1, 9}, {17, 9}, {64, 48}})
    for (int dir : {0, 1})
      for (int s : {-5, 0, 30, 100, 250}) {
        const int w = wh.first, h = wh.second, n = std::max(w, h);
        const Built t = Build1(QVCOLOR_RGB888, w, h, 0x2500, {dir, s});
        // 1024 scale words, then one word for each position along the longer side.
        ASSERT_EQ(t.size, 4096 + 4 * n);
        const int ss = std::max(0, std::min(100, s));
        const double k = dir ? ss * 0.0075 : ss * 0.003;
        const std::vector<MInt32> e = Words(t.bytes, 0, 1024 + n);
        for (int i = 1; i < 1024; ++i) {
          // 16384 stands for a scale of 1. One direction stores the power, the other its
          // reciprocal: at strength 100 and i = 512 they give 9741 and 20171.
          const double f = std::pow(i / 1024.0, k);
          ASSERT_EQ(e[i], dir ? int(f * 16384) : int(16384 / f)) << i;
        }
        // Entry 0 repeats entry 1, because at radius 0 the power is zero for any positive strength
        // and its reciprocal would not exist.
        ASSERT_EQ(e[0], e[1]);
        // The squared distance from the middle, scaled so that both ends of the side give 1024. A
        // side of one pixel has no extent to divide by and gives 0. Positions beyond the shorter
        // side keep growing: with 9 rows, m = 16 gives 9216. The cap keeps the value within its
        // 16-bit half.
        auto term = [](int ext, int m) {
          if (ext <= 1) return 0;
          const double v =
              double(ext - 1 - 2 * m) * (ext - 1 - 2 * m) / ((ext - 1.0) * (ext - 1)) * 1024;
          return v >= 65535 ? 65535 : int(v);
        };
        // The vertical term goes into the high half and the horizontal term into the low half, so
        // one word serves both axes.
        for (int m = 0; m < n; ++m)
          ASSERT_EQ(MUInt32(e[1024 + m]), (MUInt32(term(h, m)) << 16) | MUInt32(term(w, m)));
        // Strength 0 makes the exponent 0, so each scale must be exactly 1 in both directions.
        if (ss == 0) {
          for (int i = 0; i < 1024; ++i) ASSERT_EQ(e[i], 16384);
        }
      }
  for (int angle : {-400, -90, -30, 0, 7, 45, 180, 359})
    for (auto wh : std::vector<std::pair<int, int>>{{17, 9}, {9, 17}, {64, 48}}) {
      const int w = wh.first, h = wh.second, n = std::max(w, h);
      const Built t = Build1(QVCOLOR_RGB888, w, h, 0x4400, {angle, 0});
      const int a0 = std::max(-360, std::min(360, angle));
      EXPECT_EQ(t.copy.param[0], a0);
      const double a = a0 * 3.1415926 / 180;
      // Dividing by q scales the rotation according to the aspect ratio. For 64 x 48 at 45 degrees
      // q is 0.7071 + 1.3333 * 0.7071 = 1.65, so the sine entry for i = 10 is 280868 in 16.16
      // units.
      const double q = std::fabs(std::cos(a)) + double(n) / std::min(w, h) * std::fabs(std::sin(a));
      const std::vector<MInt32> e = Words(t.bytes, 0, 2 * n);
      // Positions are counted from the middle: n = 17 runs from -8 to 8, n = 64 from -32 to 31.
      // The sine half comes first and the cosine half starts n words later.
      for (int i = -(n / 2); i < n - n / 2; ++i) {
        ASSERT_EQ(e[i + n / 2], int(i * std::sin(a) * 65536 / q));
        ASSERT_EQ(e[n + i + n / 2], int(i * std::cos(a) * 65536 / q));
      }
    }
  for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {17, 9}, {9, 17}}) {
    const int w = wh.first, h = wh.second, n = std::max(w, h);
    const Built t = Build1(QVCOLOR_RGB888, w, h, 0x3400);
    const double x = (double(h) * h + double(w) * w) / 2;
    const std::vector<MInt32> e = Words(t.bytes, 0, n);
    for (int i = 0; i < n; ++i) {
      // The horizontal factor falls off with the squared distance from the middle column. In a 17
      // x 9 image x is 185, giving 204 at column 8 and 63 at column 0.
      const int lo = int(std::fabs(0.5 - double(i - w / 2) * (i - w / 2) / x) * 1.6 * 256);
      // Unlike the low half, this one keeps its sign. With 9 rows, i = 16 gives -114, which is
      // stored as the two's complement bits of the high half.
      const int hi = int((0.5 - double(i - h / 2) * (i - h / 2) / x) * 1.6 * 256);
      ASSERT_EQ(MUInt32(e[i]), (MUInt32(hi) << 16) | (MUInt32(lo) & 0xFFFF)) << i;
    }
  }
}

TEST(Tables, AutoExposure) {
  for (int p0 : {-100, 0, 64, 128, 200, 255, 256, 300, 384, 512, 900}) {
    const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x4700, {p0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    float b = float(p0) / 256.0f;
    // Negative exposure must act like 0.
    if (b < 0) b = 0;
    int lin[256], enc[256], p[256];
    // Both conversions are rounded to bytes, so the final table is a chain of three byte lookups,
    // not one continuous function.
    for (int i = 0; i < 256; ++i) lin[i] = Byte8(Lin(i / 255.0)), enc[i] = Byte8(Enc(i / 255.0));
    if (b < 1) {
      // The three coefficients add up to 1, which keeps white at 255 whatever b is. For b = 0.5
      // they are about 0.889, 0.056 and 0.056. They stay in single precision so that the rounding
      // matches.
      const float d = (1 - b) * 16 / 9, q1 = b - d / 2, q0 = (1 - d) - q1;
      // Set directly, as the formulas below divide by i.
      p[0] = 0;
      p[1] = std::min(255, int(double(b) + 0.5) * 255);
      for (int i = 2; i < 64; ++i) p[i] = std::min(255, int(i * double(b) + 0.5) * 255 / i);
      for (int i = 64; i < 256; ++i) {
        const double t2 = i / 255.0;
        p[i] = ClampI((long long)(int(((d * t2 + q1) * t2 + q0) * 255 + 0.5)) * 255 / i);
      }
    } else {
      // Exposure above 2 acts like 2. The coefficients of the quadratic again add up to 1, so it
      // reaches white at hh = 1.
      const double bb = std::min(double(b), 2.0), s = bb * 255 + 0.5;
      const double u = (17 * bb - 8) / 9, v0 = (1 - bb) / 9, e2 = (1 - u) - v0;
      for (int i = 0; i < 256; ++i) {
        // The lowest quarter is the identity and the quadratic takes over without a jump: for b =
        // 2, s is 510.5, the identity ends at 126, and the curve gives 127 at 127.
        if (i < int(s * 0.25)) {
          p[i] = i;
          continue;
        }
        const double hh = i / s, v = (e2 * hh + u) * hh + v0;
        p[i] = v > 1 ? 255 : Clamp(std::trunc(v * 255 + 0.5));
      }
      const int lim = std::min(int(511 / bb), 256);
      // The table is resampled in place. This works only in ascending order: bb is at least 1, so
      // the source index is never below j and has not been overwritten, except where the two are
      // equal.
      for (int j = 0; j < lim; ++j) p[j] = p[std::min(255, int(j * bb + 0.5))];
      // Entries whose source would lie past the table's end are white. At b = 1 the limit is 256
      // and nothing is left to fill.
      for (int j = lim; j < 256; ++j) p[j] = 255;
    }
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.bytes[i], enc[p[lin[i]]]) << p0 << " " << i;
  }
}

TEST(Tables, SharpenStrengthsAndClamp) {
  for (MUInt32 color : {QVCOLOR_RGB565, QVCOLOR_BGR565, QVCOLOR_XRGB8888, QVCOLOR_RGB444})
    for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {17, 9}, {64, 48}})
      for (int a : {0, 37, 100}) {
        const long long w = wh.first, h = wh.second;
        const Built t = Build1(color, int(w), int(h), 0x1A00, {a});
        ASSERT_EQ(t.size, 4 * h);  // one strength per row for every generic-kernel format
        long long r = (h * h + w * w) / 4;
        // A 1 x 1 image gives 2 / 4 = 0, which could not be used as a divisor.
        if (!r) r = 1;
        const std::vector<MInt32> e = Words(t.bytes, 0, size_t(h));
        // The final factor 384 / 256 is 1.5. For 17 x 9 and strength 100, r is 92, so row 0 gives
        // 100 + 100 * 84 / 92 = 191 and then 286.
        for (long long i = 0; i < h; ++i)
          ASSERT_EQ(e[i], ((a + a * ((i - w / 2) * (i - w / 2) + h * h / 4) / r) * 384) >> 8);
      }
  // These formats get a clamp table for sums from -1024 to 1279, and the strength leaves no trace
  // in it.
  for (MUInt32 color : {QVCOLOR_RGB888, QVCOLOR_GRAY8, QVCOLOR_YUV420P}) {
    const Built t = Build1(color, 9, 9, 0x1A00, {50});
    EXPECT_EQ(t.bytes, ClampTable(2304, 1024));
  }
}

TEST(Tables, ClampTablesAndBuffers) {
  for (MUInt32 id : {0x1D00u, 0x2600u, 0x2C00u, 0x2F00u, 0x3500u, 0x3F00u}) {
    // The block depends on the effect: 0x2600 gets one word, 0x2F00 and 0x3F00 none, and the rest
    // two.
    const Built t = Build1(QVCOLOR_RGB888, 5, 5, id,
                           id == 0x2600 || id == 0x2F00 || id == 0x3F00
                               ? std::vector<MInt32>(id == 0x2600 ? 1 : 0, 4)
                               : std::vector<MInt32>{2, 5});
    ASSERT_EQ(t.r, 0u) << std::hex << id;
    EXPECT_EQ(t.bytes, ClampTable(768, 256)) << std::hex << id;
    EXPECT_EQ(t.kind, id == 0x3F00 ? kLutKindClampWater : kLutData) << std::hex << id;
  }
  const Built blur = Build1(QVCOLOR_RGB888, 33, 5, 0x1B00, {2});
  // The clamp table is followed by 12 bytes for each pixel of the width, which must start at zero.
  ASSERT_EQ(blur.size, 768 + 12 * 33);
  ExpectPrefix(blur.bytes, ClampTable(768, 256));
  for (int i = 768; i < blur.size; ++i) ASSERT_EQ(blur.bytes[i], 0);
  const Built oil = Build1(QVCOLOR_RGB888, 33, 5, 0x2200, {4});
  // The size includes pointers, so it depends on the platform: with 8-byte pointers it is 72 + 128
  // + 891 = 1091.
  EXPECT_EQ(oil.copy.workBufSize, int(9 * sizeof(void *) + 128 + 9 * 33 * 3));
  // Two noise pipelines start from the same state.
  const Built n1 = Build1(QVCOLOR_RGB888, 5, 5, 0x2600, {4});
  const Built n2 = Build1(QVCOLOR_GRAY8, 9, 9, 0x2600, {4});
  EXPECT_EQ(n1.copy.noiseState, n2.copy.noiseState);
  for (int r : {-3, 0, 1, 31, 32, 33, 1000}) {
    const Built s = Build1(QVCOLOR_RGB888, 5, 5, 0x2B00, {r, 2, 2});
    // A radius below 1 falls back to a squared radius of 1, not 0.
    if (r < 1) {
      EXPECT_EQ(s.copy.spotR2, 1);
      EXPECT_EQ(s.copy.spotShift, 0);
      continue;
    }
    // The shift is the smallest one that brings the squared radius down to 1024 or less: 32 needs
    // none, 33 gives 1089 and needs 1, and 1000 needs 10, leaving 976.
    const long long r2 = 1LL * r * r;
    int k = 0;
    while ((r2 >> k) > 1024) ++k;
    EXPECT_EQ(s.copy.spotR2, r2);
    EXPECT_EQ(s.copy.spotShift, k);
  }
}

TEST(Tables, GPenBufferAndTable) {
  for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {17, 9}}) {
    srand48(99);
    const Built t = Build1(QVCOLOR_RGB888, wh.first, wh.second, 0x4F00);
    // Each side is divided separately, so 17 x 9 gives 5 + 3 + 1 = 9. The added 1 keeps the buffer
    // non-empty for a 1 x 1 image.
    const int m = wh.first / 3 + wh.second / 3 + 1;
    EXPECT_EQ(t.copy.gpenCount, m);
    EXPECT_EQ(t.copy.workBufSize, 3 * m);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(t.bytes[i], i <= 35 ? 0 : (i >= 220 ? 255 : 255 * (i - 36) / 183));
  }
  // The buffer holds draws of the process-wide sequence: phases, then limits, then counters.
  srand48(7);
  Image img(QVCOLOR_RGB888, 17, 9);
  List l;
  l.Add(0x4F00);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(img, l, &h), 0u);
  // Seeding again replays the draws made during the set-up. The loops below must take them in the
  // order the buffer was filled, or the values no longer line up.
  srand48(7);
  const int m = 17 / 3 + 9 / 3 + 1;
  for (int i = 0; i < m; ++i) EXPECT_EQ(Ctx(h)->workBuf[i], lrand48() % 3);
  for (int i = 0; i < m; ++i) EXPECT_EQ(Ctx(h)->workBuf[m + i], lrand48() % 20 + 10);
  for (int i = 0; i < m; ++i) EXPECT_EQ(Ctx(h)->workBuf[2 * m + i], 0);
  MIPDestroy(h);
}

TEST(Tables, DynamicLightingTable) {
  MIPDLightParam blk{};
  for (int i = 0; i < 256; ++i) blk.curve[i] = MByte(i);
  List l;
  l.Add(0x4D00, &blk, sizeof blk);
  Built t = Build(QVCOLOR_RGB888, 4, 4, {l});
  ASSERT_EQ(t.size, 65536);
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) ASSERT_EQ(t.bytes[256 * i + j], j);  // every row the identity
  for (int i = 0; i < 256; ++i) blk.curve[i] = MByte(std::min(255, 40 + i * 2));
  t = Build(QVCOLOR_RGB888, 4, 4, {l});
  long long g[256];
  // Row i holds the gain curve[i] / i in 16.16, so the table maps a channel value j by the gain of
  // level i.
  for (int i = 6; i < 256; ++i) g[i] = blk.curve[i] * 65536LL / i;
  // Rows 0 to 5 share the gain of level 5, which avoids a division by zero and extreme gains near
  // black. Here curve[5] is 50, so the gain is 10 and j = 7 gives 70.
  for (int i = 0; i <= 5; ++i) g[i] = blk.curve[5] * 65536LL / 5;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j)
      ASSERT_EQ(t.bytes[256 * i + j], std::min(255LL, (32768 + j * g[i]) >> 16));
}

TEST(Tables, WhiteBalanceTable) {
  const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x4B00, {0, 0, 0});
  ASSERT_EQ(t.size, 512);
  for (int i = 0; i < 256; ++i) {
    // The first 256 bytes decode to linear light and the next 256 encode back.
    EXPECT_EQ(t.bytes[i], Byte8(Lin(i / 255.0)));
    EXPECT_EQ(t.bytes[256 + i], Clamp(std::trunc(Enc(i / 255.0) * 255 + 0.5)));
  }
  // Mode 0 is 5000 K with tint 10: the identity.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(t.copy.wb[k], k % 4 == 0 ? 1024 : 0);
  // The last three entries are offsets into no matrix row; they must all be 255 in this mode.
  for (int k = 9; k < 12; ++k) EXPECT_EQ(t.copy.wb[k], 255);
}

// Natural cubic spline solved here by plain Gaussian elimination of the full system.
std::vector<double> Spline(const std::vector<double> &x, const std::vector<double> &y) {
  // x must hold at least two knots in strictly rising order, as a repeated knot would make a
  // divisor zero.
  const int n = int(x.size());
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0));
  // The unknowns are the second derivatives at the knots. These two rows fix the first and last at
  // 0, which is what makes the spline natural.
  a[0][0] = a[n - 1][n - 1] = 1;
  for (int i = 1; i < n - 1; ++i) {
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    a[i][i - 1] = h0, a[i][i] = 2 * (h0 + h1), a[i][i + 1] = h1;
    a[i][n] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
  }
  // No pivoting is needed: with rising knots each diagonal entry outweighs the rest of its row, so
  // no pivot becomes zero.
  for (int c = 0; c < n; ++c)
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (int k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  std::vector<double> m(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = a[r][n];
    for (int k = r + 1; k < n; ++k) s -= a[r][k] * m[k];
    m[r] = s / a[r][r];
  }
  std::vector<double> out(101);
  for (int v = 0; v <= 100; ++v) {
    // Finds the segment that holds v. A v that equals an inner knot stays in the segment to its
    // left, which gives the same result because p is then 0 and the sum reduces to that knot's y.
    int i = 0;
    while (i < n - 2 && v > x[i + 1]) ++i;
    const double h = x[i + 1] - x[i], p = x[i + 1] - v, q = v - x[i];
    double s = m[i] * p * p * p / (6 * h) + m[i + 1] * q * q * q / (6 * h) +
               (y[i] / h - m[i] * h / 6) * p + (y[i + 1] / h - m[i + 1] * h / 6) * q;
    // Overshoot is limited to 0..255, not to 100, so a caller that uses the result as an index
    // must limit it again.
    out[v] = std::max(0.0, std::min(255.0, s));
  }
  return out;
}

TEST(Tables, SplineAndHighlightsShadows) {
  const std::vector<double> kx = {0, 10, 25, 40, 70, 100}, ky = {0, 30, 20, 60, 65, 100};
  std::vector<double> xo(101), yo(101);
  ASSERT_EQ(aceGenerateCubicBSpline(xo.data(), yo.data(), 101, kx.data(), ky.data(), 6), 0u);
  const std::vector<double> want = Spline(kx, ky);
  for (int v = 0; v <= 100; ++v) {
    EXPECT_EQ(xo[v], v);
    EXPECT_NEAR(yo[v], want[v], 1e-9) << v;
  }
  EXPECT_EQ(aceGenerateCubicBSpline(nullptr, yo.data(), 101, kx.data(), ky.data(), 6),
            MERR_INVALID_PARAM);
  // A repeated knot must not be reported as an error: the call succeeds and gives all zeros.
  const std::vector<double> dup = {0, 10, 10, 100};
  std::vector<double> y4 = {0, 5, 6, 100};
  ASSERT_EQ(aceGenerateCubicBSpline(xo.data(), yo.data(), 101, dup.data(), y4.data(), 4), 0u);
  for (double v : yo) EXPECT_EQ(v, 0);

  // With all four settings at 0 the curve must be the exact identity.
  const Built zero = Build1(QVCOLOR_RGB888, 4, 4, 0x4A00, {0, 0, 0, 0});
  ASSERT_EQ(zero.size, 1024);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(zero.bytes[i], i);
  ExpectPrefix(zero.bytes, ClampTable(768, 256), 256);
  for (auto s : std::vector<std::vector<MInt32>>{
           {0, 50, 0, 0}, {-100, -100, 100, 100}, {30, -20, -60, 40}, {0, 0, 0, -70}}) {
    const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x4A00, s);
    std::vector<double> knots(11), y(11);
    for (int k = 0; k < 11; ++k) knots[k] = 10 * k;
    // fYNTable is read as rows of 11 knot values. Rows 0 to 8 form a 3 x 3 grid of curves, and
    // rows 9 and 10 hold adjustments for positive and negative settings.
    auto curve = [](int c, int k) { return double(fYNTable[11 * c + k]); };
    // Picks the grid cell and the weight inside it. A setting of -100 lands on the first column, 0
    // on the middle and 100 on the last; -20 lies between the first two with weight 0.8 on the
    // middle one.
    const int c0 = s[1] < 0 ? 0 : 1, r0 = s[2] < 0 ? 0 : 1;
    const double gc = s[1] < 0 ? (s[1] + 100) / 100.0 : s[1] / 100.0;
    const double gr = s[2] < 0 ? (s[2] + 100) / 100.0 : s[2] / 100.0;
    for (int k = 0; k < 11; ++k)
      y[k] = (1 - gr) * ((1 - gc) * curve(3 * r0 + c0, k) + gc * curve(3 * r0 + c0 + 1, k)) +
             gr * ((1 - gc) * curve(3 * r0 + 3 + c0, k) + gc * curve(3 * r0 + 3 + c0 + 1, k));
    const std::vector<double> c1 = Spline(knots, y);
    for (int k = 0; k < 11; ++k) y[k] = 10 * k;
    const double d = s[3] / 100.0, a = s[0] / 100.0;
    // One setting moves only knots 0 to 4 and the other only knots 6 to 9, so the middle knot and
    // the white end stay in place.
    for (int k = 0; k <= 4; ++k) y[k] += d * curve(d > 0 ? 9 : 10, k);
    for (int k = 6; k <= 9; ++k) y[k] += a * curve(a >= 0 ? 9 : 10, k);
    const std::vector<double> c2 = Spline(knots, y);
    double cc[101];
    for (int k = 0; k <= 100; ++k) {
      // c2 can exceed 100. The index is then held at 100 and both interpolation ends are c1[100],
      // so the excess in f cancels out.
      const int j = std::max(0, std::min(100, int(c2[k])));
      const double f = c2[k] - j;
      cc[k] = (1 - f) * c1[j] + f * c1[std::min(j + 1, 100)];
    }
    for (int i = 0; i < 256; ++i) {
      // Converts a byte level to the 0..100 scale of the curves, and the factor 2.55 below
      // converts back. Level 128 falls at 50.196, between entries 50 and 51.
      const double u = i * 0.3921568627450981;
      const int j = int(u);
      const double f = u - j;
      const double v = ((1 - f) * cc[j] + f * cc[std::min(j + 1, 100)]) * 2.55 + 0.5;
      ASSERT_EQ(t.bytes[i], Clamp(std::trunc(v))) << i;
    }
  }
  // The grid's centre is the identity curve.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(fYNTable[44 + k], 10.0f * k);
}

TEST(Tables, AutoFixTable) {
  struct C {
    std::vector<std::pair<int, int>> words;
  };
  const C cases[] = {
      {{}},
      {{{0, 20}, {1, -10}, {2, 150}}},
      {{{22, 1}}},
      {{{4, 40}}},
      {{{4, -60}, {24, 1}}},
      {{{4, -500}}},
      {{{5, 230}, {6, 20}}},
      {{{25, 1}, {5, 40}, {6, 40}}},
      {{{27, 1}, {9, 1100}, {10, -20000}, {11, 900}, {12, 3000}, {13, 1024}, {14, 0}}},
      {{{19, 60}, {18, 30}, {16, 90}, {20, -45}, {15, 200}, {17, 180}}},
      {{{19, 100}, {18, 0}, {16, 0}, {20, 100}, {15, 0}, {17, 255}}},
      {{{19, 500}, {18, 300}, {16, 999}, {20, -999}, {15, -4}, {17, -9}}},
  };
  for (const C &c : cases) {
    // Each case lists only the words that differ from zero, as pairs of index and value.
    std::vector<MInt32> w(30, 0);
    for (auto p : c.words) w[p.first] = p.second;
    const Built t = Build1(QVCOLOR_RGB888, 4, 4, 0x5400, w);
    ASSERT_EQ(t.size, 5376);
    // The bounds of the set-up.
    if (w[4] < -99) w[4] = -99;
    for (int k = 15; k <= 18; ++k) w[k] = std::max(0, std::min(255, w[k]));
    w[19] = std::max(-100, std::min(100, w[19]));
    w[20] = std::max(-100, std::min(100, w[20]));
    // Parts that a case does not switch on must stay zero, and the comparison of the whole table
    // at the end checks those gaps too.
    std::vector<MByte> want(5376, 0);
    for (int k = 0; k < 768; ++k) want[4608 + k] = MByte(Clamp(k - 256));
    // Word 22 switches the gain tables on even when all three gains are 0, which then gives the
    // identity. With none of the four set the area stays zero.
    if (w[22] || w[0] || w[1] || w[2]) {
      // The words are taken in reverse order, so w[2] drives the first table.
      const int src[3] = {w[2], w[1], w[0]};
      for (int k = 0; k < 3; ++k) {
        // A percentage turned into a 10-bit gain with the fraction cut: 20 gives 1228, so level
        // 100 becomes 119.
        const long long g = (long long)((float(src[k]) / 100.0f + 1.0f) * 1024.0f);
        for (int i = 0; i < 256; ++i) want[256 * k + i] = MByte(ClampI((i * g) >> 10));
      }
    }
    int tone[768];
    for (int i = 0; i < 256; ++i) tone[i] = i;
    if (w[24] || w[4]) {
      const float e = 300.0f / float(3 * w[4] + 300);
      // Scales the power so that 255 maps to itself. Level 128 becomes 155 for a setting of 40 and
      // 45 for -60.
      const double kk = std::pow(255.0, double(e)) / 255;
      for (int i = 0; i < 256; ++i) {
        const int v = int(std::pow(double(i), double(e)) / kk);
        tone[i] = w[4] >= 1 ? Clamp(v) : (v & 255);
      }
    }
    for (int i = 0; i < 256; ++i) tone[256 + i] = tone[512 + i] = tone[i];
    // Equal bounds would divide by zero, so the step is skipped even when word 25 asks for it.
    if ((w[25] || w[5] || w[6]) && w[5] != w[6]) {
      const long long b0 = (long long)(w[6] * 255.0 / (w[6] - w[5]) * 1024);
      // Maps w[6]..w[5] onto the full range, with both factors cut to whole numbers. For 20 and
      // 230 they are -24868 and 1243, so 20 gives 0 but 230 gives 254, not 255.
      const long long s = (long long)(255.0 / (w[5] - w[6]) * 1024);
      for (int &v : tone) v = ClampI((b0 + s * v) >> 10);
    }
    if (w[27]) {
      // Pairs of offset and gain, both in units of 1/1024. They act on the tone values left by the
      // steps above, so the order of these blocks matters.
      const int pairs[3][2] = {{14, 13}, {12, 11}, {10, 9}};
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
          tone[256 * k + i] =
              ClampI((1LL * w[pairs[k][0]] + 1LL * w[pairs[k][1]] * tone[256 * k + i]) >> 10);
    }
    for (int i = 0; i < 768; ++i) want[768 + i] = MByte(tone[i]);
    auto put = [&](int at, const int *v) { std::memcpy(want.data() + at, v, 1024); };
    if (w[19]) {
      int s[256] = {};
      // A setting of 60 gives 768. The added half rounds positive values only.
      const long long k = (long long)(w[19] / 20.0 * 256 + 0.5);
      const int v = w[18] & 255;
      // Must run upwards: beyond w[16] each entry is derived from s[w[16]], which has to be filled
      // in first. ExpTable[0] is 256, so the falling part starts out from the same value, and a
      // zero in ExpTable gives 0 instead of a division.
      for (int i = v; i < 256; ++i)
        s[i] =
            i <= w[16]
                ? int((k * ExpTable1[i - v]) >> 18)
                : (ExpTable[i - w[16]] ? int((s[w[16]] * 1024LL / ExpTable[i - w[16]]) >> 2) : 0);
      put(2560, s);
    }
    if (w[20]) {
      int s[256] = {};
      // The sign is reversed, so a setting of -45 gives 576. For 100 the sum -1279.5 is cut
      // towards zero and gives -1279.
      const long long k = (long long)(-w[20] / 20.0 * 256 + 0.5);
      const int o = w[15] & 255;
      // The mirror image of the first table: it fills from the top down to w[17], and the entries
      // below that are derived from s[w[17]].
      for (int i = 255; i >= w[17]; --i) s[i] = int((k * ExpTable1[std::abs(o - i)]) >> 18);
      for (int i = w[17] - 1; i >= 0; --i)
        s[i] = ExpTable[w[17] - i] ? int((s[w[17]] * 1024LL / ExpTable[w[17] - i]) >> 2) : 0;
      // At distance 0 ExpTable1 is 0, which would leave a notch at o, so the entry takes its left
      // neighbour's value. Entry 0 has no such neighbour.
      if (o >= 1) s[o] = s[o - 1];
      put(3584, s);
    }
    ASSERT_EQ(t.bytes, want);
  }
  // The constant tables have their stated shape.
  EXPECT_EQ(ExpTable[0], 256);
  // The table does reach zero, which is why the model tests an entry before it divides by it.
  EXPECT_EQ(ExpTable[255], 0);
  EXPECT_EQ(ExpTable1[0], 0);
  EXPECT_NEAR(ExpTable1[1], 994, 12);
  EXPECT_NEAR(ExpTable1[2], 1929, 12);
  EXPECT_NEAR(ExpTable1[33], 12556, 12);
  EXPECT_EQ(ExpTable1[255], 0);
  for (int k = 0; k < 33; ++k) EXPECT_LT(ExpTable1[k], ExpTable1[k + 1]);
}

}  // namespace
