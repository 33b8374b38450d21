// White balance against models written here in doubles: the automatic gains, the temperature
// and tint of the gains, and the coefficients of a temperature and tint.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "effects/mip_test_util.h"
#include "platform/qv_testhooks.h"

namespace {

using miptest::Image;
using V3 = std::array<double, 3>;
using M = std::array<double, 9>;

// Robertson's isotemperature lines: reciprocal megakelvin, u, v, slope.
const double kIso[31][4] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},
    {20, 0.18133, 0.26846, -0.26876},  {30, 0.18208, 0.27119, -0.28539},
    {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},
    {80, 0.18740, 0.28668, -0.40955},  {90, 0.18880, 0.28997, -0.44278},
    {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901},
    {200, 0.21142, 0.32312, -1.0182},  {225, 0.21807, 0.32909, -1.2168},
    {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},
    {350, 0.25591, 0.34951, -2.9641},  {375, 0.26400, 0.35200, -3.5814},
    {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},
    {500, 0.30505, 0.35907, -11.324},  {525, 0.31320, 0.35968, -15.628},
    {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};
// Dividing this matrix by 0.16146056256222 and kMB by 0.16149272874599996 makes each row times the
// white (0.9643, 1, 0.8251) come to about 1, so that white maps to equal channels. The first row
// of kMB gives 0.48799 - 0.26110 - 0.06539 = 0.16149.
const M kMA = {0.5060328481999999, -0.26114637939999996, -0.07921864940000001,
               -0.1580364178,      0.3094060526,         0.0054014415999999975,
               0.0116204988,       -0.0369723876,        0.2269134774};
const M kMB = {
    0.5060540299999999,  -0.2611049,           -0.07925133000000001, -0.15804490999999998,
    0.30942991999999997, 0.005412090000000001, 0.011639840000000004, -0.036992420000000005,
    0.22695533999999998};
// The Bradford matrix, from XYZ to the cone responses in which the white point is adapted.
const M kBr = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

// Divides by s, so callers pass the divisor and not a factor.
M Scale(M m, double s) {
  for (double &v : m) v /= s;
  return m;
}
M Mul(const M &a, const M &b) {
  M r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}
V3 Mul(const M &a, const V3 &v) {
  V3 r{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) r[i] += a[3 * i + k] * v[k];
  return r;
}
// Inverse by Gauss-Jordan elimination with partial pivoting.
M Inv(M a) {
  M r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int i = c + 1; i < 3; ++i)
      if (std::fabs(a[3 * i + c]) > std::fabs(a[3 * p + c])) p = i;
    for (int k = 0; k < 3; ++k)
      std::swap(a[3 * c + k], a[3 * p + k]), std::swap(r[3 * c + k], r[3 * p + k]);
    // The pivot is copied because the loop overwrites a[4 * c] with 1 at k == c; the same holds
    // for f below, which becomes 0 there.
    const double d = a[4 * c];
    for (int k = 0; k < 3; ++k) a[3 * c + k] /= d, r[3 * c + k] /= d;
    for (int i = 0; i < 3; ++i)
      if (i != c) {
        const double f = a[3 * i + c];
        for (int k = 0; k < 3; ++k)
          a[3 * i + k] -= f * a[3 * c + k], r[3 * i + k] -= f * r[3 * c + k];
      }
  }
  return r;
}

// Returns nine matrix words in 1/1024 and three channel limits in 1/255. It finds the white of the
// temperature on the isotemperature lines, shifts it by the tint, adapts from D50 to it and
// expresses the result as a channel matrix.
std::array<int, 12> ModelCoeffs(int temp, int tint) {
  std::array<int, 12> w{};
  if ((temp == 5000 && tint == 10) || temp <= 0) {
    for (int k = 0; k < 9; ++k) w[k] = k % 4 == 0 ? 1024 : 0;
    for (int k = 9; k < 12; ++k) w[k] = 255;
    return w;
  }
  const double r = 1e6 / temp;
  int j = 0;
  while (j < 29 && kIso[j + 1][0] <= r) ++j;
  const double *a = kIso[j], *b = kIso[j + 1];
  const double f = (b[0] - r) / (b[0] - a[0]);
  double u = f * a[1] + (1 - f) * b[1], v = f * a[2] + (1 - f) * b[2];
  // Blends the unit directions of the two lines. A blend of unit vectors is not itself of length
  // 1, hence the division by len before the tint is applied; a tint of 150 moves the point by
  // 0.05.
  double du = f / std::hypot(a[3], 1) + (1 - f) / std::hypot(b[3], 1);
  double dv = f * a[3] / std::hypot(a[3], 1) + (1 - f) * b[3] / std::hypot(b[3], 1);
  const double len = std::hypot(du, dv);
  u += du / len * (-tint / 3000.0), v += dv / len * (-tint / 3000.0);
  double x = 1.5 * u / (u - 4 * v + 2), y = v / (u - 4 * v + 2);
  // The floor on y keeps the divisions by y finite, and the cap on x + y keeps Z = 1 - x - y
  // positive.
  x = std::max(x, 0.01), y = std::max(y, 0.01);
  if (x + y > 0.99) {
    const double k = 0.99 / (x + y);
    x *= k, y *= k;
  }
  const V3 rs = Mul(kBr, V3{x / y, 1, (1 - x - y) / y}), r50 = Mul(kBr, V3{0.9642, 1, 0.8249});
  M d{};
  // The floor of 0.1 keeps the diagonal away from zero, since p is inverted further down.
  for (int k = 0; k < 3; ++k) d[4 * k] = std::max(rs[k] / r50[k], 0.1);
  M p = Mul(Scale(kMB, 0.16149272874599996), Mul(Mul(Inv(kBr), d), kBr));
  const V3 wl = {0.9642956764295677, 1.0, 0.8251046025104602};
  V3 pw = Mul(p, wl);
  // Scales p so that the largest channel of the reference white is 1. This must come before both
  // the inverse and the limits, which have to share one scale.
  const double k = 1 / std::max({pw[0], pw[1], pw[2]});
  for (double &e : p) e *= k;
  const M fm = Mul(Scale(kMA, 0.16146056256222), Inv(p));
  const V3 lim = Mul(p, wl);
  // Index 8 - i reverses rows and columns together, which swaps the first and third channels on
  // input and output; the limits are reversed to match. The int conversion truncates toward zero,
  // and negative limits become 0.
  for (int i = 0; i < 9; ++i) w[i] = int(1024 * fm[8 - i]);
  for (int i = 0; i < 3; ++i) w[9 + i] = lim[2 - i] >= 0 ? int(255 * lim[2 - i]) : 0;
  return w;
}

// The temperatures include the non-positive ones that give the identity, 1000 below the table's
// last line, and 5000 with a tint of 10, the other identity case.
TEST(WhiteBalance, CoefficientsOfTemperatureAndTint) {
  for (int temp : {-500, 0, 1000, 1667, 2000, 2850, 3800, 5000, 5500, 6500, 7500, 12000, 40000})
    for (int tint : {-80, 0, 10, 21, 150}) {
      MInt32 t = temp, n = tint, c[12];
      ASSERT_EQ(SetWBTemperatureTint(&t, &n, c), 0u);
      const std::array<int, 12> want = ModelCoeffs(temp, tint);
      // The matrix words are exact. The largest limit is 1 by construction and its last bit
      // depends on how the inverse is computed, so a truncated limit word may be one less.
      for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(c[k], want[k], k >= 9 ? 1 : 0) << temp << " " << tint << " word " << k;
    }
  MInt32 t = 5000, n = 10, c[12];
  SetWBTemperatureTint(&t, &n, c);
  EXPECT_EQ(std::vector<MInt32>(c, c + 12),
            std::vector<MInt32>({1024, 0, 0, 0, 1024, 0, 0, 0, 1024, 255, 255, 255}));
  n = 0;  // close to the identity, not exactly
  SetWBTemperatureTint(&t, &n, c);
  bool identity = true;
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(c[k], k % 4 == 0 ? 1024 : 0, 100) << k;
    identity = identity && c[k] == (k % 4 == 0 ? 1024 : 0);
  }
  // Only a tint of exactly 10 may take the identity at 5000, so a neighbouring tint must still be
  // computed.
  EXPECT_FALSE(identity);
}

// The record points into the image's buffer, so img must outlive it. Only plane 0 is filled in;
// the others stay null.
MBITMAP Bitmap(Image &img) {
  MBITMAP b{};
  b.colorId = img.id, b.width = img.w, b.height = img.h;
  b.pitch[0] = img.pitch[0], b.plane[0] = img.plane(0);
  return b;
}

// Averages the linear channels over the whole 32 x 32 blocks that are nearly grey, then raises the
// weaker channels to the strongest. Averages of 80, 60 and 40 give gains of 1024, 1365 and 2048.
std::array<int, 3> ModelGains(Image &img) {
  int lin[256];
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    // Linear light is rounded back to 8 bits, so precision is lost here on purpose of matching
    // integers: 128 becomes 55, and 5 becomes 0.
    lin[i] = int(255 * (x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4)) + 0.5);
  }
  double tot[3] = {0, 0, 0};
  int n = 0;
  for (int by = 0; by + 32 <= img.h; by += 32)
    for (int bx = 0; bx + 32 <= img.w; bx += 32) {
      double s[3] = {0, 0, 0};
      for (int y = by; y < by + 32; ++y)
        for (int x = bx; x < bx + 32; ++x) {
          unsigned v = 0;
          for (int k = 0; k < img.pix.lBytesPerPixel[0]; ++k)
            v |= unsigned((&img.At(0, x, y))[k]) << (8 * k);
          for (int k = 0; k < 3; ++k) {
            const unsigned m = img.pix.dwChannelMask[k];
            // Narrow channels are shifted up without filling the low bits: a 5-bit 31 reads as
            // 248, not 255.
            s[k] += lin[((v & m) >> __builtin_ctz(m)) << (8 - __builtin_popcount(m))];
          }
        }
      // The first two tests come first so that the ratios never divide by zero. The ratio bounds
      // are strict, and a block that fails them adds nothing to the averages.
      if (s[0] >= 1e-6 && s[2] >= 1e-6 && s[1] / s[2] > 0.5 && s[1] / s[2] < 2 &&
          s[1] / s[0] > 0.5 && s[1] / s[0] < 2) {
        for (int k = 0; k < 3; ++k) tot[k] += s[k];
        ++n;
      }
    }
  std::array<int, 3> g = {1024, 1024, 1024};
  if (!n) return g;
  // This 1024 is the number of pixels in a block, 32 * 32, not the unit of the gains.
  for (double &t : tot) t = t / (n * 1024.0) == 0 ? 1 : t / (n * 1024.0);
  const double m = std::max({tot[0], tot[1], tot[2]});
  for (int k = 0; k < 3; ++k) g[k] = int(m / tot[k] * 1024 + 0.5);
  return g;
}

// Takes the reciprocal gains as the colour of the light and finds the isotemperature lines around
// it. The tint is the signed distance along those lines, with the factor -3000 undoing the shift
// in ModelCoeffs.
std::pair<int, int> ModelTempTint(const std::array<int, 3> &g) {
  const V3 xyz =
      Mul(Inv(Scale(kMB, 0.16149272874599996)), V3{1024.0 / g[0], 1024.0 / g[1], 1024.0 / g[2]});
  const double s = xyz[0] + xyz[1] + xyz[2];
  const double x = s > 0 ? xyz[0] / s : 0.3457, y = s > 0 ? xyz[1] / s : 0.3585;
  const double u = 2 * x / (1.5 - x + 6 * y), v = 3 * y / (1.5 - x + 6 * y);
  std::vector<double> d(31);
  int i = 1;
  // Stops at the first line that the point is on or beyond. d[0] is never computed, which is why i
  // == 1 is handled apart.
  for (; i <= 30; ++i) {
    const double bi = 1 / std::sqrt(1 + kIso[i][3] * kIso[i][3]);
    d[i] = (v - kIso[i][2]) * bi - (u - kIso[i][1]) * kIso[i][3] * bi;
    if (d[i] <= 0 || i == 30) break;
  }
  // f is the weight of line i - 1: distances 3 and -1 give 1/4. With f = 0 line i counts alone, so
  // the ends give 100000 K and 1667 K, which the clamp turns into 12000 and 2000.
  const double f = (i == 1 || d[i] > 0) ? 0 : std::fabs(d[i]) / (d[i - 1] + std::fabs(d[i]));
  const double *a = kIso[i - 1], *b = kIso[i];
  const double t = 1e6 / (f * a[0] + (1 - f) * b[0]);
  const double ba = 1 / std::hypot(1, a[3]), bb = 1 / std::hypot(1, b[3]);
  // Despite the names, dv is the u component of the direction and dw the v component.
  double dv = (1 - f) * bb + f * ba, dw = (1 - f) * b[3] * bb + f * a[3] * ba;
  const double len = std::hypot(dv, dw);
  const double p =
      (u - (f * a[1] + (1 - f) * b[1])) * dv / len + (v - (f * a[2] + (1 - f) * b[2])) * dw / len;
  const int tint = int(std::round(-3000 * p));
  // Rounds to the nearest 50, so 5030 becomes 5050. Both clamp ends are multiples of 50, so the
  // result stays one.
  return {std::max(2000, std::min(12000, int(t / 50 + 0.5) * 50)),
          std::max(-150, std::min(150, tint))};
}

TEST(WhiteBalance, AutomaticGainsTemperatureAndTint) {
  struct C {
    const char *what;
    MUInt32 color;
    int w, h;
    std::array<int, 3> scale;  // per channel, in 1/100, applied to random greyish pixels
  };
  // 70 x 40 holds two whole blocks and leaves a margin unused; 31 columns hold none. The strong
  // green of "cast" makes every block fail the ratio test.
  const C cases[] = {
      {"neutral", QVCOLOR_RGB888, 64, 64, {100, 100, 100}},
      {"warm", QVCOLOR_RGB888, 96, 64, {100, 85, 70}},
      {"cool", QVCOLOR_BGR888, 64, 96, {70, 90, 100}},
      {"cast", QVCOLOR_RGB888, 64, 64, {20, 100, 20}},
      {"565", QVCOLOR_RGB565, 70, 40, {90, 100, 80}},
      {"small", QVCOLOR_RGB888, 31, 40, {50, 100, 70}},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(c.color, c.w, c.h);
    std::mt19937 rng(5);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int base = 60 + int(rng() % 150);
        unsigned v = 0;
        for (int k = 0; k < 3; ++k) {
          const unsigned m = img.pix.dwChannelMask[k];
          // Keeps the top bits of the 8-bit value when the channel is narrower, the reverse of the
          // shift in ModelGains.
          const unsigned comp =
              unsigned(std::min(255, base * c.scale[k] / 100)) >> (8 - __builtin_popcount(m));
          v |= comp << __builtin_ctz(m);
        }
        for (int k = 0; k < img.pix.lBytesPerPixel[0]; ++k)
          (&img.At(0, x, y))[k] = MByte(v >> (8 * k));
      }
    MBITMAP b = Bitmap(img);
    MInt32 g[3];
    ASSERT_EQ(MIP_GetAutoColorFormula(&b, 0, g), 0u);
    const std::array<int, 3> want = ModelGains(img);
    EXPECT_EQ((std::array<int, 3>{g[0], g[1], g[2]}), want);
    MInt32 t = -1, n = -1;
    ASSERT_EQ(MIP_GetAutoWBPara(&b, &t, &n), 0u);
    // Fed with the model's gains rather than g, so this check does not lean on the gains under
    // test.
    const auto tt = ModelTempTint(want);
    EXPECT_EQ(t, tt.first);
    EXPECT_EQ(n, tt.second);
    EXPECT_EQ(t % 50, 0);
    const std::string what = c.what;
    if (what == "neutral" || what == "cast" || what == "small") {
      EXPECT_EQ((std::array<int, 3>{g[0], g[1], g[2]}), (std::array<int, 3>{1024, 1024, 1024}));
    }
  }
}

// Besides the error codes, this checks that a refused call leaves its outputs as they were, using
// 7, 1 and 2 as markers.
TEST(WhiteBalance, Refusals) {
  Image yuv(QVCOLOR_YUV420P, 64, 64), rgb(QVCOLOR_RGB888, 64, 64);
  MInt32 g[3] = {7, 7, 7}, t = 1, n = 2;
  MBITMAP y = Bitmap(yuv), r = Bitmap(rgb);
  EXPECT_EQ(MIP_GetAutoColorFormula(&y, 0, g), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetAutoWBPara(&y, &t, &n), MERR_UNSUPPORTED);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(MIP_GetAutoColorFormula(nullptr, 0, g), MERR_INVALID_PARAM);
  MBITMAP bad = r;
  bad.plane[0] = nullptr;
  EXPECT_EQ(MIP_GetAutoColorFormula(&bad, 0, g), MERR_INVALID_PARAM);
  bad = r;
  // A row of 64 RGB888 pixels needs 192 bytes, so 100 is too short.
  bad.pitch[0] = 100;
  EXPECT_EQ(MIP_GetAutoColorFormula(&bad, 0, g), MERR_INVALID_PARAM);
  EXPECT_EQ(g[0], 7);
  bad = r;
  bad.height = 0;  // an empty image has neutral gains
  EXPECT_EQ(MIP_GetAutoColorFormula(&bad, 0, g), 0u);
  EXPECT_EQ(g[0], 1024);
  for (MInt32 k = 1; k <= 2; ++k) {
    // The marker is set again because the empty image has just written 1024 here.
    g[0] = 7;
    QvTestFailAllocation(k);
    EXPECT_EQ(MIP_GetAutoColorFormula(&r, 0, g), MERR_NO_MEMORY);
    // Reset before the next check, so that the failure does not carry over into later allocations.
    QvTestFailAllocation(0);
    EXPECT_EQ(g[0], 7);
  }
}

}  // namespace
