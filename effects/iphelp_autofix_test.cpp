// The auto-fix analysis against a model of its steps written here: each step sees the working
// pixels as the steps before it changed them, on textured and tinted images of both 24-bit
// orders, with every combination of options that matters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qvmip.h"

namespace {

// Takes 64 bits, so that a wide fixed-point result is clamped before it is narrowed.
int Cl(long long v) {
  return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}
// A reciprocal with 16 fraction bits for max + min of a pixel: of the sum itself below 256, of 511
// minus the sum from there on. The two ends give 1, which avoids a division by 0. For a plain
// difference up to 255 it is just 65536 / k.
int Recip(int k) {
  return k == 0 || k == 511 ? 1 : (k < 256 ? 65536 / k : 65536 / (511 - k));
}
// `p` is in memory order, so the largest index takes the first weight, whichever 24-bit order the
// image claims.
int Luma(const int *p) {
  return (9798 * p[2] + 19235 * p[1] + 3735 * p[0]) >> 15;
}

struct Model {
  int w, h;
  long long n;
  // The working pixels: the apply steps change them in place, and later steps measure the result.
  std::vector<int> px;  // b0, b1, b2 per pixel
  int o[16];
  int b[30];

  template <class F>
  void Each(F f) {
    for (size_t i = 0; i < px.size(); i += 3) f(&px[i]);
  }
  // The table index is the pixel value itself, so what goes into the tables must stay in 0..255;
  // the callers clamp with Cl.
  void Map(const int *t0, const int *t1, const int *t2) {
    Each([&](int *p) { p[0] = t0[p[0]], p[1] = t1[p[1]], p[2] = t2[p[2]]; });
  }
  std::vector<long long> LumaHist(long long *sum) {
    std::vector<long long> hst(256, 0);
    long long s = 0;
    Each([&](int *p) { ++hst[Luma(p)], s += Luma(p); });
    if (sum) *sum = s;
    return hst;
  }
  // The comparison is strict: a threshold of 0 finds the first filled level, and one equal to the
  // full count finds none and gives -1. Callers add 1 here and subtract 1 from High, which moves
  // both ends inwards.
  static int Low(const std::vector<long long> &hst, double t) {
    double s = 0;
    for (int i = 0; i < 256; ++i)
      if ((s += hst[i]) > t) return i;
    return -1;
  }
  static int High(const std::vector<long long> &hst, double t) {
    double s = 0;
    for (int i = 255; i >= 0; --i)
      if ((s += hst[i]) > t) return i;
    return -1;
  }

  void Balance() {
    double sr = 0, sb = 0, s2 = 0, s0 = 0;
    long long cnt = 0;
    Each([&](int *p) {
      // The luma weights add up to 256 and the weights of each chroma line to 0, so a grey pixel
      // of 150 gives y = 150 and cb = cr = 0 and is counted.
      const int y = (77 * p[2] + 150 * p[1] + 29 * p[0] + 128) >> 8;
      const int cb = (128 * p[0] - 43 * p[2] - 85 * p[1] + 128) >> 8;
      const int cr = (128 * p[2] - 21 * p[0] - 107 * p[1] + 128) >> 8;
      if (y > 120 && cb >= -29 && cb <= 30 && cr >= -29 && cr <= 30 &&
          y - std::abs(cb) - std::abs(cr) > 60)
        sr += cr, sb += cb, s2 += p[2], s0 += p[0], ++cnt;
    });
    // Without near-grey pixels there is no mean to divide by, and the gains become 0.
    if (!cnt) {
      o[2] = o[3] = o[4] = 0;
      return;
    }
    const float mr = float(sr / cnt), mb = float(sb / cnt), m2 = float(s2 / cnt),
                m0 = float(s0 / cnt);
    // With mr = 10, mb = 0, m2 = 200 and m0 = 180, gr is about 0.894 and gb about 0.960.
    const float gr = 1 + (mr + 0.1626f * mb) / (-0.4726f * m2),
                gb = 1 + (mb + 0.3374f * mr) / (-0.4726f * m0);
    int r, g, bb;
    // When both gains lie on the same side of 1, the one nearer to 1 is divided out and its
    // channel stays at 0. The values above give r = -6, g = 4 and bb = 0. On opposite sides, g is
    // the one that stays.
    if ((gr >= 1 && gb >= 1 && std::fabs(gb) >= std::fabs(gr)) ||
        (gr < 1 && gb < 1 && std::fabs(gb) <= std::fabs(gr)))
      r = 0, bb = int(100 * (gb / gr - 1)), g = int(100 * (1 / gr - 1));
    else if ((gr >= 1 && gb >= 1) || (gr < 1 && gb < 1))
      r = int(100 * (gr / gb - 1)), bb = 0, g = int(100 * (1 / gb - 1));
    else
      r = int(100 * (gr - 1)), bb = int(100 * (gb - 1)), g = 0;
    // The cut comes before the cap: 50 becomes 44 and then 40, while 6 stays and 7 drops to 1.
    if (r > 6) r -= 6;
    r = std::min(r, 40);
    if (g < -10) g += 6;
    g = std::min(g, 8);
    o[2] = r, o[3] = g, o[4] = bb;
  }
  void BalanceApply() {
    if (!o[2] && !o[3] && !o[4]) return;
    int t[3][256];
    for (int k = 0; k < 3; ++k) {
      // A gain of 7 percent becomes 1095 with 10 fraction bits, so a level of 200 maps to 213.
      const long long g = (long long)((float(o[2 + k]) / 100.0f + 1.0f) * 1024.0f);
      for (int i = 0; i < 256; ++i) t[k][i] = Cl((i * g) >> 10);
    }
    // The gains are stored in the reverse of the pixel's byte order, hence the swapped tables.
    Map(t[2], t[1], t[0]);
  }
  void Saturation() {
    std::vector<long long> sat(256, 0), lum(256, 0);
    long long lsum = 0, chroma = 0;
    Each([&](int *p) {
      const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
      // Saturation in 0..255: a pixel of 200, 100, 50 has the sum 250 and the reciprocal 262,
      // which gives 152.
      ++sat[(1LL * Recip(mx + mn) * (mx - mn) * 255) >> 16];
      ++lum[Luma(p)], lsum += Luma(p);
      int c = (p[0] - p[1]) * (p[0] - p[1]) + (p[1] - p[2]) * (p[1] - p[2]) +
              (p[2] - p[0]) * (p[2] - p[0]);
      // The sum of squares is rounded down to steps of 32, and of 64 from 60032 on: 35000 becomes
      // 34976 and adds 93 to the chroma.
      c = c < 60033 ? c / 32 * 32 : 60032 + (c - 60032) / 64 * 64;
      chroma += (long long)std::floor(std::sqrt(double(c)) * 0.5);
    });
    const long long spread = n <= (1 << 20) ? (1048576 / n) * chroma : chroma * 1048576 / n;
    // Stops when the mean chroma is below about 1. Past this line `chroma` is above 0, which the
    // division by it further down needs.
    if (spread <= 0xFFFFF) return void(o[6] = 0);
    const long long mu = lsum / n;
    long long var = 0;
    for (int j = 0; j < 256; ++j) var += (j - mu) * (j - mu) * lum[j];
    // Both sums run over the same pixels, so the pixel count cancels out; the quotient is cut to a
    // whole number before the root.
    const double oo = std::sqrt(double(var / chroma));
    double q;
    if (oo >= 12)
      q = std::min(std::fabs(oo - 12), std::fabs(oo - 18)) / 12;
    else if (oo >= 8)
      q = std::min(std::fabs(oo - 8), std::fabs(oo - 12)) / 8;
    else if (oo >= 3)
      q = std::min(std::fabs(oo - 3), std::fabs(oo - 8)) / 3;
    else
      return void(o[6] = 0);
    long long high = 0;
    for (int i = 96; i < 256; ++i) high += sat[i];
    const double wv = 100.0 * high / n;
    if (wv < 0.02) return void(o[6] = 50);
    const double bq = 10 * q;
    // The share of pixels allowed above the level searched for below. With wv = 5 and q = 1/6, bq
    // / wv is 0.33, so f is 5 / 1000; for 4550 pixels e is 22.
    const double f = wv < 2 ? (wv < 0.1 ? 0.0003 : (bq / wv > 0.2 ? wv / 1000 : bq / 100))
                            : (wv < 8 ? (bq / wv > 0.3 ? wv / 1000 : bq / 100)
                                      : (bq / wv > 0.6 ? 0.3 * wv / 100 : bq / 100));
    const long long e = (long long)(f * n);
    if (e < 0 || f == 0) return void(o[6] = 0);
    long long run = 0;
    int lev = -1;
    for (int i = 255; i >= 0; --i)
      if ((run += sat[i]) > e) {
        lev = i;
        break;
      }
    const int ff = lev - 1;
    if (ff > 253 || wv >= 10) return void(o[6] = 0);
    // The floor limits the boost. With 210 the result is 21, and as ff is at most 253 here, the
    // amount stays between 0 and 21.
    const int g = std::max(ff, wv < 1 ? 210 : wv < 4 ? 220 : wv < 7 ? 235 : 245);
    o[6] = int((255.0 / g - 1) * 100);
  }
  void SaturationApply() {
    if (!o[6]) return;
    const long long f = (long long)((o[6] / 100.0 + 1) * 1024);
    Each([&](int *d) {
      const int mx = std::max({d[0], d[1], d[2]}), mn = std::min({d[0], d[1], d[2]}), a = mx - mn;
      const long long mid = d[0] + d[1] + d[2] - mx - mn;
      // Where the middle value lies between min and max, with 10 fraction bits; it is used to
      // place the middle again after the stretch.
      const long long q = a ? (1LL * Recip(a) * (mid - mn)) >> 6 : 0;
      // Example: 200, 100, 50 with an amount of 20 has f = 1228, q = 340 and l = 125, and s rises
      // from 152 to 182. The pixel becomes 213, 95, 36.
      const long long s = Cl((f * ((1LL * a * Recip(mx + mn) * 255) >> 16)) >> 10),
                      l = (mx + mn) >> 1;
      if (!s) return void(d[0] = d[1] = d[2] = Cl(l));
      const long long wgt = l <= 128 ? l * s : (511 - 2 * l) * s,
                      big = l <= 128 ? wgt << 8 : wgt << 7;
      const long long nx = (big + l * 65536) >> 16, nn = (l * 65536 - big) >> 16;
      const long long lo = nn & 255, md = ((q * wgt + (nn << 17)) >> (l > 128 ? 18 : 17)) & 255;
      long long r[3];
      // On a tie for the maximum the higher index wins. The other two are then told apart by which
      // of them equals the old minimum.
      const int im = d[2] == mx ? 2 : d[1] == mx ? 1 : 0;
      const int a1 = im == 0 ? 1 : (im == 1 ? 2 : 1), a2 = im == 0 ? 2 : 0;
      r[im] = nx;
      if (d[a1] == mn)
        r[a1] = lo, r[a2] = md;
      else
        r[a2] = lo, r[a1] = md;
      for (int k = 0; k < 3; ++k) d[k] = Cl(r[k]);
    });
  }
  void Gamma() {
    long long s;
    const std::vector<long long> hst = LumaHist(&s);
    double t = 0;
    for (int i = 0; i < 256; ++i) t += double(i) * hst[i];
    const double mu = t / n;
    // A mean of 60 gives 1.12 and so 37; a mean of 200 gives -1.125 and so -37. The min keeps
    // means just above 150 from giving a positive value.
    double v =
        mu < 120 ? 2.5 - 0.023 * mu : (mu <= 150 ? 0 : std::min(0.0, 0.025 * (255 - mu) - 2.5));
    o[8] = int(v * 100 / 3);
  }
  void GammaApply() {
    if (!o[8]) return;
    // The exponent is 1 / (1 + o[8] / 100): an amount of 100 gives 0.5, which lifts level 64 to
    // 127.
    const float p = 1.0f / float((3.0 * o[8] + 300) / 300.0);
    int t[256];
    for (int i = 0; i < 256; ++i)
      t[i] = Cl((long long)(std::pow(double(i), double(p)) / (std::pow(255.0, double(p)) / 255)));
    Map(t, t, t);
  }
  void Contrast(int gamma) {
    const std::vector<long long> hst = LumaHist(nullptr);
    long long s = 0;
    for (int i = 0; i < 256; ++i) s += i * hst[i];
    const long long mu = s / n;
    double var = 0;
    for (int i = 0; i < 256; ++i) var += double((i - mu) * (i - mu)) * hst[i];
    const double sg = std::sqrt(var / n);
    // Very flat or very wide histograms get the pair that ContrastApply treats as nothing to do.
    if (sg < 20 || sg > 100) return void((o[10] = 255, o[11] = 0));
    // The share of pixels to clip shrinks as sigma grows: sigma 50 gives 0.175 percent, 7 of 4550
    // pixels.
    const double g = double((long long)(n * ((0.35 - 0.0035 * sg) / 100)));
    const int lo = Low(hst, g) + 1, hi = High(hst, g) - 1;
    // Each row is a mean, the highest black and the lowest white allowed above that mean. The -1
    // row takes the rest, so a row is always found. A mean of 150 limits black to 60 and keeps
    // white at 200 or more.
    const int lim[5][3] = {
        {240, 180, 250}, {190, 120, 230}, {140, 60, 200}, {90, 40, 160}, {-1, 30, 140}};
    int black = 0, white = 0;
    for (const auto &l : lim)
      if (mu > l[0] || l[0] < 0) {
        black = std::min(lo, l[1]), white = std::max(hi, l[2]);
        break;
      }
    if (gamma > 0)
      black = (black + 7 + 15 * gamma / 100) & 255, white = (white - 10 * gamma / 100) & 255;
    o[10] = white, o[11] = black;
  }
  void ContrastApply() {
    const int wh = o[10], bl = o[11];
    // Equal levels must leave here, since both divisions below are by their difference.
    if ((wh == 255 && bl == 0) || wh == bl) return;
    // Black 20 and white 220 give b0 = -26112 and s = 1305, so 20 maps to 0 and 220 to 254.
    const long long b0 = (long long)(bl * 255.0 / (bl - wh) * 1024),
                    s = (long long)(255.0 / (wh - bl) * 1024);
    int t[256];
    for (int i = 0; i < 256; ++i) t[i] = Cl((b0 + i * s) >> 10);
    Map(t, t, t);
  }
  void Levels() {
    std::vector<long long> hst[3] = {std::vector<long long>(256), std::vector<long long>(256),
                                     std::vector<long long>(256)};
    Each([&](int *p) { ++hst[0][p[0]], ++hst[1][p[1]], ++hst[2][p[2]]; });
    const double g = double((long long)(n * 0.006));
    int t[3][256];
    // The block lists the channels in the reverse of the byte order, as pairs of slope and offset.
    const int word[3] = {13, 11, 9};
    for (int k = 0; k < 3; ++k) {
      const int lo = Low(hst[k], g) + 1, hi = High(hst[k], g) - 1;
      // Without hi > lo the channel keeps slope 1024 and offset 0, which maps each level to
      // itself.
      const int slope = hi > lo ? int(255.0 / (hi - lo) * 1024) : 1024;
      const int off = hi > lo ? int(lo * 255.0 / (lo - hi) * 1024) : 0;
      b[word[k]] = slope, b[word[k] + 1] = off;
      for (int i = 0; i < 256; ++i) t[k][i] = Cl((1LL * off + 1LL * i * slope) >> 10);
    }
    Map(t[0], t[1], t[2]);
  }
  void ShadowHighlight() {
    long long s;
    const std::vector<long long> hst = LumaHist(&s);
    const long long mu = s / n;
    const double c = double((long long)(n * 0.001));
    b[18] = Low(hst, c) + 1, b[15] = High(hst, c) - 1, b[16] = b[17] = 0;
    if (o[14]) {
      // A mean of 100 in 1000 pixels looks for the level where the count passes 607. A mean of 0
      // asks for more than the whole count, so Low gives -1 and the word becomes 256.
      const int p = Low(hst, double((long long)(n * (1 - double(mu) / 255))));
      b[16] = p < 0 ? 256 : p + 1;
    }
    if (o[15]) {
      const int i = High(hst, double((long long)(n * double(mu) / 255)));
      b[17] = i < 0 ? -1 : i - 1;
    }
    b[19] = o[14], b[20] = o[15];
  }
  void Sharpness() {
    const int bands = h / 64, blocks = w / 64;
    double best = 0;
    auto L = [&](int x, int y) {
      // Mirrors at the edges: -1 reads 1 and w reads w - 2. Rows need this at the top; the column
      // loop below already skips both border columns.
      x = x < 0 ? 1 : (x > w - 1 ? w - 2 : x);
      y = y < 0 ? 1 : (y > h - 1 ? h - 2 : y);
      return Luma(&px[(size_t(y) * w + x) * 3]);
    };
    for (int band = 0; band < bands; ++band) {
      std::vector<double> acc(blocks, 0);
      for (int y = 64 * band; y < 64 * band + 64; ++y)
        for (int x = 1; x < 64 * blocks && x < w - 1; ++x) {
          int s = 0;
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) s += L(x + i, y + j);
          acc[x / 64] += std::abs(L(x, y) - s / 9);
        }
      // Divided by the full 64 x 64 pixels, also for the blocks that lost a border column. The
      // strongest block decides, and an image without a whole block keeps 0.
      for (double a : acc) best = std::max(best, a / 4096);
    }
    int amount = 0;
    if (best >= 0.8 && best <= 16) {
      // A best of 2 gives v = 1.916 and an amount of 18; from about 5.8 on, v is no longer above 1
      // and the amount is 0.
      const double v = 2.4 - 0.242 * best;
      amount = v > 1 ? int((v - 1) * 20) : 0;
    }
    o[13] = amount;
  }

  void Run(const std::vector<int> &on) {
    for (int i : {1, 5, 7, 9, 12, 0}) (void)i;
    // The switches are echoed before a step runs.
    b[22] = o[1], b[23] = o[5], b[24] = o[7], b[25] = o[9], b[26] = o[12], b[27] = o[0];
    auto lim = [](int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); };
    if (o[1]) Balance();
    // Only the block gets clamped values; the apply steps use the option words. They also run with
    // their analysis switched off, so values preset by the caller still change the pixels for the
    // later steps.
    b[0] = lim(o[4], -100, 100), b[1] = lim(o[3], -100, 100), b[2] = lim(o[2], -100, 100);
    BalanceApply();
    if (o[5]) Saturation();
    b[3] = lim(o[6], -100, 100);
    SaturationApply();
    if (o[7]) Gamma();
    b[4] = lim(o[8], -100, 100);
    GammaApply();
    // Contrast takes the clamped gamma from the block, and it measures pixels that GammaApply has
    // already changed.
    if (o[9]) Contrast(b[4]);
    b[5] = lim(o[10], 0, 511), b[6] = lim(o[11], -256, 255);
    ContrastApply();
    if (o[0]) Levels();
    if (o[14] || o[15]) ShadowHighlight();
    if (o[12]) Sharpness();
    b[8] = lim(o[13], 0, 100);
    (void)on;
  }
};

TEST(AutoFix, EveryStepMatchesTheModel) {
  const std::vector<std::vector<int>> options = {
      {1}, {5}, {7}, {9}, {0}, {14, 15}, {12}, {1, 5, 7, 9, 0, 12, 14, 15}, {7, 9}, {1, 5}};
  struct Scene {
    int w, h, base, spread, tint;
  };
  // 65 x 70 holds one whole 64 x 64 block, 128 x 66 two, and 40 x 30 none, which covers the
  // sharpness cases.
  const Scene scenes[] = {{65, 70, 150, 40, 12}, {128, 66, 60, 90, -20}, {40, 30, 200, 25, 0}};
  for (MUInt32 color : {QVCOLOR_RGB888, QVCOLOR_BGR888})
    for (const Scene &sc : scenes)
      for (const std::vector<int> &on : options) {
        SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " " << sc.w << "x"
                                        << sc.h << " " << testing::PrintToString(on));
        std::vector<MByte> pixels(size_t(sc.w) * sc.h * 3);
        std::mt19937 rng(sc.base);
        for (int y = 0; y < sc.h; ++y)
          for (int x = 0; x < sc.w; ++x) {
            MByte *p = &pixels[(size_t(y) * sc.w + x) * 3];
            // Noise plus a checkerboard of 8-pixel squares 30 levels apart, to give the analyses
            // some structure.
            const int v =
                sc.base + int(rng() % (2 * sc.spread + 1)) - sc.spread + ((x / 8 + y / 8) % 2) * 30;
            p[0] = MByte(Cl(v - sc.tint)), p[1] = MByte(Cl(v)),
            p[2] = MByte(Cl(v + sc.tint + int(rng() % 9)));
          }
        MBITMAP bmp{color, sc.w, sc.h, {sc.w * 3, 0, 0}, {pixels.data(), nullptr, nullptr}};
        MInt32 opt[16] = {};
        for (int i : on) opt[i] = 1;
        opt[2] = 7, opt[6] = -9, opt[8] = 11, opt[10] = 240, opt[11] = 9,
        opt[13] = 4;  // kept when off
        MIPAutoFixOption option;
        std::memcpy(&option, opt, sizeof opt);
        std::vector<MInt32> block(30, -3);
        ASSERT_EQ(MIP_GetAutoFixPara(&bmp, &option, block.data()), 0u);
        Model m{sc.w, sc.h, 1LL * sc.w * sc.h, {}, {}, {}};
        for (MByte v : pixels) m.px.push_back(v);
        // Copied from `opt` and not from `option`, which the call above has already overwritten
        // with its results.
        std::memcpy(m.o, opt, sizeof opt);
        // The same prefill as `block`: the words that Run does not set, 7, 21, 28 and 29, must
        // still be -3 in both.
        for (int i = 0; i < 30; ++i) m.b[i] = -3;
        m.Run(on);
        MInt32 got[16];
        std::memcpy(got, &option, sizeof got);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], m.o[i]) << "option " << i;
        for (int i = 0; i < 30; ++i) EXPECT_EQ(block[i], m.b[i]) << "word " << i;
      }
}

}  // namespace
