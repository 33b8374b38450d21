// The dynamic-lighting curve against a model written here in doubles, on random, black, white
// and tiny images of every accepted format, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/mip_test_util.h"
#include "platform/qv_testhooks.h"

namespace {

using miptest::Image;

// The bitmap borrows the image's planes without copying pixels, so img must outlive it.
MBITMAP Bitmap(Image &img) {
  MBITMAP b{};
  b.colorId = img.id, b.width = img.w, b.height = img.h;
  for (int k = 0; k < img.pix.lPlanes; ++k) b.pitch[k] = img.pitch[k], b.plane[k] = img.plane(k);
  return b;
}

// The cast cuts toward zero, so this rounds halves up for values from zero upward; -0.7 gives 0.
int Rnd(double v) {
  return int(v + 0.5);
}

// The model; `dOut` receives the log-average level after its limits.
std::vector<MByte> Model(Image &img, int a, int b, int *dOut) {
  std::vector<long long> h(256, 0), s(256, 0);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      if (img.pix.lClass == MIP_CLASS_GREY) {
        ++h[img.At(0, x, y)];
        continue;
      }
      unsigned v = 0;
      for (int k = 0; k < img.pix.lBytesPerPixel[0]; ++k)
        v |= unsigned((&img.At(0, x, y))[k]) << (8 * k);
      int c[3];
      for (int k = 0; k < 3; ++k) {
        const unsigned m = img.pix.dwChannelMask[k];
        const int width = __builtin_popcount(m), pos = __builtin_ctz(m);
        // A 5-bit 31 becomes 31 << 3 = 248, with the low bits left at zero as in the code under
        // test.
        c[k] = int(((v & m) >> pos) << (8 - width));
      }
      ++h[(32 * c[0] + 83 * c[1] + 13 * c[2]) >> 7];
    }
  s[0] = (h[0] + h[1]) / 2, s[255] = (h[254] + h[255]) / 2;
  for (int i = 1; i < 255; ++i) s[i] = (h[i - 1] + h[i] + h[i + 1]) / 3;
  long long n = 0;
  for (long long v : s) n += v;
  // Two pixels of level 100 give 2 / 3 = 0 in each neighbouring bin, so the raw counts take over;
  // they add up to width times height.
  if (n == 0) s = h, n = img.w * img.h;
  long long dark = 0;
  for (int i = 0; i < 50; ++i) dark += s[i];
  const long long bb = (std::max(b, 10) * (dark * 100 / n) + 50) / 100;
  long long sum = 0;
  // The cast cuts the scaled logarithm to an integer before the multiplication, and the shift cuts
  // each product before it is added. For i = 1 the factor is 709, so a count of 1 adds 0.
  for (int i = 1; i < 256; ++i) sum += (long long)(1024 * std::log(i + 1.0)) * s[i] >> 10;
  int d = Rnd(std::exp(double(sum) / n));
  int lo = 0, hi = 255;
  while (lo < 255 && s[lo] < 1) ++lo;
  while (hi > 0 && s[hi] < 1) --hi;
  const int e = std::max(lo, 5), w = std::max(hi, 250);
  if (d < e) d = e + 2;
  if (d > w) d = w - 2;
  d = std::max(0, std::min(255, d));
  *dOut = d;
  auto lt = [](int i) { return double(int(1024 * std::log(i + 1.0))); };
  const double ex = lt(w) == lt(e) ? 0 : (2 * lt(d) - lt(e) - lt(w)) / (lt(w) - lt(e));
  const int g = std::max(1, std::min(100, Rnd(std::max(a, 9) * std::pow(4.0, ex))));
  int q[256];
  for (int v = 0; v < 256; ++v) q[v] = v;
  const long long hh = bb * 261120 / 144800;
  const double px[5] = {1, 26, 51.0 - hh, 153, 255},
               py[5] = {1, 26, 51.0 + hh, 153.0 - hh / 2, 255};
  for (int k = 0; k < 1000; ++k) {
    const double t = k / 1000.0;
    double x = 0, y = 0;
    const double bern[5] = {1, 4, 6, 4, 1};
    for (int c = 0; c < 5; ++c) {
      // std::pow(0, 0) is 1, so at t = 0 the first weight is 1 and the curve starts at its first
      // control point.
      const double wgt = bern[c] * std::pow(t, c) * std::pow(1 - t, 4 - c);
      x += wgt * px[c], y += wgt * py[c];
    }
    q[std::max(0, std::min(255, Rnd(x)))] = std::max(0, std::min(255, Rnd(y)));
  }
  std::vector<MByte> out(256);
  const double kk = g / 100.0;
  for (int v = 0; v < 256; ++v) {
    const double m = kk / d * q[v], wl = w * kk / d;
    // No lower limit is needed, because q[v] is never negative and so neither is m.
    out[v] = MByte(std::min(255, Rnd((m / (wl * wl) + 1) * m * 255 / (m + 1))));
  }
  return out;
}

TEST(DynamicLighting, MatchesTheModel) {
  for (MUInt32 color :
       {QVCOLOR_RGB888, QVCOLOR_BGR888, QVCOLOR_RGB565, QVCOLOR_XRGB8888, QVCOLOR_GRAY8})
    for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {17, 9}, {64, 48}})
      for (auto ab : std::vector<std::pair<int, int>>{{0, 0}, {50, 30}, {100, 100}}) {
        SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " " << wh.first << "x"
                                        << wh.second << " " << ab.first << "," << ab.second);
        Image img(color, wh.first, wh.second);
        img.Random(wh.first * 7 + ab.first);
        // Darken the random image so the dark share and the log-average vary.
        for (MByte &v : img.buf) v = MByte(v * (ab.second + 20) / 160);
        MBITMAP bmp = Bitmap(img);
        MByte out[256];
        ASSERT_EQ(MdDL_CreateParam(&bmp, ab.first, ab.second, out), 0u);
        int d = 0;
        const std::vector<MByte> want = Model(img, ab.first, ab.second, &d);
        ASSERT_EQ(std::vector<MByte>(out, out + 256), want);
      }
}

TEST(DynamicLighting, BlackWhiteAndWeakStrengths) {
  Image black(QVCOLOR_RGB888, 3, 1), white(QVCOLOR_RGB888, 8, 8);
  std::fill(white.buf.begin(), white.buf.end(), 255);
  int d = 0;
  MBITMAP b = Bitmap(black);
  MByte out[256], out2[256];
  ASSERT_EQ(MdDL_CreateParam(&b, 40, 40, out), 0u);
  EXPECT_EQ(std::vector<MByte>(out, out + 256), Model(black, 40, 40, &d));
  // Three black pixels smooth to one count each in levels 0 and 1. The sum is 709 >> 10 = 0, so d
  // starts at exp(0) = 1, falls below e = 5 and becomes 5 + 2 = 7.
  EXPECT_EQ(d, 7);  // a log-average of about 1, raised above the black level
  MBITMAP w = Bitmap(white);
  // Smoothing spreads white over levels 254 and 255, so e = 254 and w = 255. The average of 252 is
  // first raised to 256, then lowered to 253; the exponent is -12 / 4 = -3, which brings the
  // strength of 40 down to 1.
  ASSERT_EQ(MdDL_CreateParam(&w, 40, 40, out), 0u);  // black and white levels meet
  EXPECT_EQ(std::vector<MByte>(out, out + 256), Model(white, 40, 40, &d));
  // Strengths under 9 and 10 count as 9 and 10, so both calls must give the same curve.
  EXPECT_EQ(MdDL_CreateParam(&b, 0, 0, out), 0u);
  EXPECT_EQ(MdDL_CreateParam(&b, 9, 10, out2), 0u);
  EXPECT_EQ(std::vector<MByte>(out, out + 256), std::vector<MByte>(out2, out2 + 256));
}

TEST(DynamicLighting, Refusals) {
  Image yuv(QVCOLOR_YUV420P, 8, 8), rgb(QVCOLOR_RGB888, 8, 8);
  MByte out[256];
  MBITMAP y = Bitmap(yuv);
  // The filler of 7 shows that the refusal itself clears the output.
  std::memset(out, 7, sizeof out);
  EXPECT_EQ(MdDL_CreateParam(&y, 50, 50, out), MERR_UNSUPPORTED);
  for (MByte v : out) ASSERT_EQ(v, 0);
  // The format is unsupported here too, but the null output is checked first and decides the
  // result.
  EXPECT_EQ(MdDL_CreateParam(&y, 50, 50, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MdDL_CreateParam(nullptr, 50, 50, out), MERR_INVALID_PARAM);
  MBITMAP r = Bitmap(rgb);
  struct C {
    const char *what;
    void (*spoil)(MBITMAP &);
  };
  const C cases[] = {
      {"no plane", [](MBITMAP &m) { m.plane[0] = nullptr; }},
      {"no width", [](MBITMAP &m) { m.width = 0; }},
      {"negative height", [](MBITMAP &m) { m.height = -8; }},
      {"short pitch", [](MBITMAP &m) { m.pitch[0] = 23; }},
  };
  for (const C &c : cases) {
    // Each case spoils its own copy, so r stays valid for the allocation check below.
    MBITMAP m = r;
    c.spoil(m);
    EXPECT_EQ(MdDL_CreateParam(&m, 50, 50, out), MERR_INVALID_PARAM) << c.what;
  }
  QvTestFailAllocation(1);
  std::memset(out, 7, sizeof out);
  EXPECT_EQ(MdDL_CreateParam(&r, 50, 50, out), MERR_NO_MEMORY);
  // The reset comes before the loop because a failed ASSERT leaves the test at once and would skip
  // it.
  QvTestFailAllocation(0);
  for (MByte v : out) ASSERT_EQ(v, 0);
}

}  // namespace
