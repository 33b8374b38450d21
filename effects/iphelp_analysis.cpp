// Image analyses for the automatic effects: component and luma histograms, the parameter blocks
// of auto level and auto exposure, the estimates of the auto-fix block (colour balance,
// saturation, gamma, white and black point, per-channel levels, shadows and highlights,
// sharpness) and the dynamic-lighting block. Counts are 64-bit; per-pixel work is integer and
// table driven, statistics and curves are floating point.
//
// Sections: helpers; the auto-fix steps (colour balance, saturation, gamma, white and black
// point, levels, shadows and highlights, sharpness); histograms; parameter blocks; auto fix.
#include <cstring>
#include <initializer_list>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

constexpr MInt64 kFull = 6553600;  // a bin holding every pixel, in 1/65536 percent

bool Counted(MUInt32 id) {
  return id == QVCOLOR_RGB888 || id == QVCOLOR_BGR888 || id == QVCOLOR_RGB565 ||
         id == QVCOLOR_BGR565 || id == QVCOLOR_GRAY8;
}

// count x 6553600 / N: the factor first for images up to 6553600 pixels, as 64-bit beyond.
MInt32 Scale(MInt64 count, MInt64 n) {
  // The quotient is truncated before the multiplication, so the bins total exactly 6553600 only
  // when n divides it. A 640x480 image has n = 307200 and a factor of 21, so a bin holding every
  // pixel reads 6451200.
  if (n <= kFull) return MInt32(count * (kFull / n));
  return MInt32(count * kFull / n);
}

// Red, green and blue (8-bit) of pixel x of a row of a counted RGB format.
void Rgb(const MIPPixelInfo &pix, const MByte *row, MInt32 x, MInt32 *c) {
  const MInt32 b = pix.lBytesPerPixel[0];
  MUInt32 w = 0;
  // The pixel's bytes form one little-endian word. Shifting left discards the bits above the
  // channel and the shift by 24 leaves it as the top bits of a byte, so narrow channels are not
  // stretched: a full 5-bit channel gives 248, a full 6-bit one 252.
  for (MInt32 k = 0; k < b; ++k) w |= MUInt32(row[MInt64(x) * b + k]) << (8 * k);
  for (int k = 0; k < 3; ++k)
    c[k] = MInt32(((w >> pix.lChannelPos[k]) << (32 - pix.lChannelWidth[k])) >> 24);
}

MRESULT Describe(const MBITMAP *bmp, MIPPixelInfo *pix) {
  if (!bmp) return MERR_INVALID_PARAM;
  if (mbf_GetPixInfo(bmp->colorId, pix) != MERR_NONE) return MERR_UNSUPPORTED;
  return MipCheckBitmap(bmp, pix);
}

MByte ClampB(MInt64 v) {
  return MByte(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The first bin from the bottom whose running sum exceeds t, and the same from the top.
MInt32 LowBin(const MInt64 *h, double t) {
  // The comparison is strict, so t = 0 yields the first occupied bin and a t at or above the total
  // yields -1. Callers that add 1 to the result, or subtract 1 from that of HighBin, move the
  // level one step inward.
  double s = 0;
  for (int i = 0; i < 256; ++i)
    if ((s += double(h[i])) > t) return i;
  return -1;
}
MInt32 HighBin(const MInt64 *h, double t) {
  double s = 0;
  for (int i = 255; i >= 0; --i)
    if ((s += double(h[i])) > t) return i;
  return -1;
}

// The working state of the auto-fix analysis.
struct Fix {
  // The steps share this state by pointer, so each analysis sees the pixels as the earlier apply
  // steps left them. The methods are const although Map rewrites px. The copy keeps the pitch of
  // bmp, which is why Pixel can use that pitch, and a pixel is taken as three bytes.
  const MBITMAP *bmp;
  MByte *px;  // working copy of plane 0
  MInt32 *opt;
  MInt32 *blk;
  const MByte *clamp;  // entry 256 + v is v clamped
  MInt64 n;
  MByte *Pixel(MInt32 x, MInt32 y) const { return px + MInt64(y) * bmp->pitch[0] + 3 * MInt64(x); }
  template <class F>
  void Each(F &&f) const {
    for (MInt32 y = 0; y < bmp->height; ++y)
      for (MInt32 x = 0; x < bmp->width; ++x) f(Pixel(x, y));
  }
  // Every byte of every pixel through one table, or each byte position through its own.
  void Map(const MByte *t0, const MByte *t1, const MByte *t2) const {
    Each([&](MByte *p) { p[0] = t0[p[0]], p[1] = t1[p[1]], p[2] = t2[p[2]]; });
  }
  void LumaHistogram(MInt64 *h, MInt64 *sum) const {
    std::memset(h, 0, 256 * sizeof(MInt64));
    MInt64 s = 0;
    Each([&](MByte *p) {
      // The weights add up to 32768, so three bytes of 255 give exactly 255 and the index cannot
      // leave the 256 bins.
      const MInt32 l = (9798 * p[2] + 19235 * p[1] + 3735 * p[0]) >> 15;
      ++h[l];
      s += l;
    });
    if (sum) *sum = s;
  }
};

MInt32 Limit(MInt32 v, MInt32 lo, MInt32 hi) {
  return MipClampI(v, lo, hi);
}

// Averages the colour cast of bright, nearly neutral pixels and turns it into percentage gains in
// options 2 to 4. Strongly coloured or dark pixels are left out because their chroma says little
// about the cast; if none qualify, all three gains become 0.
void ColorBalanceAnalysis(const Fix &f) {
  double sCr = 0, sCb = 0, s2 = 0, s0 = 0;
  MInt64 n = 0;
  f.Each([&](MByte *p) {
    const MInt32 b0 = p[0], b1 = p[1], b2 = p[2];
    const MInt32 y = (77 * b2 + 150 * b1 + 29 * b0 + 128) >> 8;
    const MInt32 cb = (128 * b0 - 43 * b2 - 85 * b1 + 128) >> 8;
    const MInt32 cr = (128 * b2 - 21 * b0 - 107 * b1 + 128) >> 8;
    if (y > 120 && cb >= -29 && cb <= 30 && cr >= -29 && cr <= 30 &&
        y - (cb < 0 ? -cb : cb) - (cr < 0 ? -cr : cr) > 60) {
      sCr += cr, sCb += cb, s2 += b2, s0 += b0;
      ++n;
    }
  });
  MInt32 *o = f.opt;
  if (n == 0) {
    o[2] = o[3] = o[4] = 0;
    return;
  }
  const MFloat mCr = MFloat(sCr / n), mCb = MFloat(sCb / n), m2 = MFloat(s2 / n),
               m0 = MFloat(s0 / n);
  // A positive cast pulls the gain below 1. With mCr = 5, mCb = 0 and m2 = 200 the result is 1 - 5
  // / 94.52, about 0.947. The zero tests avoid a division by an empty channel mean.
  const MFloat gR = 1 + (m2 != 0 ? (mCr + 0.1626f * mCb) / (-0.4726f * m2) : 0);
  const MFloat gB = 1 + (m0 != 0 ? (mCb + 0.3374f * mCr) / (-0.4726f * m0) : 0);
  const MFloat aR = gR < 0 ? -gR : gR, aB = gB < 0 ? -gB : gB;
  MInt32 r, g, b;
  int by = 0;  // 1 normalise by gR, 2 by gB
  // When both gains lie on the same side of 1, the one nearer to 1 becomes the reference: its
  // channel gets 0 and green takes the reciprocal. Gains of 0.947 and 0.981 divide by gB, giving
  // red about -3.5, blue 0 and green about 1.9. With gains on opposite sides, green stays at 0.
  if (gR >= 1 && gB >= 1)
    by = aB >= aR ? 1 : 2;
  else if (gR < 1 && gB < 1)
    by = aB <= aR ? 1 : 2;
  if (by == 1) {
    r = 0, b = QvFloatToInt32(100 * (gB / gR - 1)), g = QvFloatToInt32(100 * (1 / gR - 1));
  } else if (by == 2) {
    r = QvFloatToInt32(100 * (gR / gB - 1)), b = 0, g = QvFloatToInt32(100 * (1 / gB - 1));
  } else {
    r = QvFloatToInt32(100 * (gR - 1)), b = QvFloatToInt32(100 * (gB - 1)), g = 0;
  }
  // The reduction comes before the cap, so 44 becomes 38 and 50 becomes 40. A green value of -12
  // becomes -6. Blue has no such adjustment.
  if (r > 6) r -= 6;
  if (r > 40) r = 40;
  if (g < -10) g += 6;
  if (g > 8) g = 8;
  o[2] = r, o[3] = g, o[4] = b;
}

void ColorBalanceApply(const Fix &f) {
  const MInt32 *o = f.opt;
  if (!o[2] && !o[3] && !o[4]) return;
  MByte t[3][256];
  for (int k = 0; k < 3; ++k) {
    // The gain is in 1/1024 units. An option of 10 gives 1126, which takes byte 200 to 219, and an
    // option of -100 gives 0. Products beyond 255 are clamped.
    const MInt64 gain = QvFloatToInt32((MFloat(o[2 + k]) / 100.0f + 1.0f) * 1024.0f);
    for (int i = 0; i < 256; ++i) t[k][i] = ClampB((i * gain) >> 10);
  }
  f.Map(t[2], t[1], t[0]);  // byte 0 through option 4, byte 1 option 3, byte 2 option 2
}

// Square roots of chroma distances, in 32-step units below 60033 and 64-step units above.
MInt32 RootIndex(MInt32 c) {
  // The two ranges meet at entry 1876, which stands for 60032. The largest possible sum of squared
  // differences is 2 x 255 x 255 = 130050, giving index 2970, inside the 2972 entries allocated by
  // SaturationAnalysis.
  return c < 60033 ? c >> 5 : 1876 + ((c - 60032) >> 6);
}

MRESULT SaturationAnalysis(const Fix &f) {
  MInt32 *roots = static_cast<MInt32 *>(MMemAlloc(nullptr, 2972 * sizeof(MInt32)));
  if (!roots) return MERR_NO_MEMORY;
  for (MInt32 i = 0; i < 2972; ++i) {
    // This inverts RootIndex: each entry holds half the square root, rounded down, of the smallest
    // distance that maps to it. Both must change together.
    const MInt32 c = i <= 1876 ? 32 * i : 60032 + 64 * (i - 1876);
    roots[i] = MInt32(std::floor(std::sqrt(double(c)) * 0.5));
  }
  MInt64 sat[256] = {}, luma[256] = {};
  MInt64 lumaSum = 0, chroma = 0;
  f.Each([&](MByte *p) {
    const MInt32 b0 = p[0], b1 = p[1], b2 = p[2];
    const MInt32 mx = b0 > b1 ? (b0 > b2 ? b0 : b2) : (b1 > b2 ? b1 : b2);
    const MInt32 mn = b0 < b1 ? (b0 < b2 ? b0 : b2) : (b1 < b2 ? b1 : b2);
    // The table is indexed by the sum of the largest and smallest byte, which reaches 510, so it
    // needs at least 511 entries.
    ++sat[(MInt64(temp_table2[mx + mn]) * (mx - mn) * 255) >> 16];
    const MInt32 l = (9798 * b2 + 19235 * b1 + 3735 * b0) >> 15;
    ++luma[l];
    lumaSum += l;
    const MInt32 c = (b0 - b1) * (b0 - b1) + (b1 - b2) * (b1 - b2) + (b2 - b0) * (b2 - b0);
    chroma += roots[RootIndex(c)];
  });
  MMemFree(nullptr, roots);
  MInt32 &out = f.opt[6];
  const MInt64 n = f.n;
  // Mean chroma scaled by 1048576; at or below 0xFFFFF the picture counts as grey and gets no
  // correction. This exit also guarantees that chroma is not zero when it divides v further down.
  // Up to 1048576 pixels the factor is truncated first: for 1024x768 it is 1, so the mean must
  // reach about 1.33.
  const MInt64 spread = n <= (MInt64(1) << 20) ? (1048576 / n) * chroma : chroma * 1048576 / n;
  if (spread <= 0xFFFFF) {
    out = 0;
    return MERR_NONE;
  }
  const MInt64 mu = lumaSum / n;
  MInt64 v = 0;
  for (int j = 0; j < 256; ++j) v += (j - mu) * (j - mu) * luma[j];
  // Compares the luma spread with the total chroma. Below 3 nothing is corrected; otherwise q is
  // the distance to the nearer of two bounds, divided by the lower one. For o = 10 that is 2 / 8 =
  // 0.25.
  const double o = std::sqrt(double(v / chroma));
  double q;
  if (o >= 12)
    q = std::fmin(std::fabs(o - 12), std::fabs(o - 18)) / 12;
  else if (o >= 8)
    q = std::fmin(std::fabs(o - 8), std::fabs(o - 12)) / 8;
  else if (o >= 3)
    q = std::fmin(std::fabs(o - 3), std::fabs(o - 8)) / 3;
  else {
    out = 0;
    return MERR_NONE;
  }
  MInt64 high = 0;
  for (int i = 96; i < 256; ++i) high += sat[i];
  // The percentage of pixels whose saturation bin is 96 or higher. When practically none are that
  // saturated, the fixed value 50 is used without looking at the tail.
  const double w = 100.0 * double(high) / double(n);
  if (w < 0.02) {
    out = 50;
    return MERR_NONE;
  }
  const double b = 10 * q;
  double fr;
  // Chooses the fraction of the most saturated pixels to ignore. With w = 5 and b = 1 the ratio is
  // 0.2, so the fraction is b / 100, or 1%; with b = 2.5 the ratio 0.5 exceeds 0.3 and w / 1000
  // gives 0.5%.
  if (w < 2)
    fr = w < 0.1 ? 0.0003 : (b / w > 0.2 ? w / 1000 : b / 100);
  else if (w < 8)
    fr = b / w > 0.3 ? w / 1000 : b / 100;
  else
    fr = b / w > 0.6 ? 0.3 * w / 100 : b / 100;
  const MInt64 e = MInt64(fr * double(n));
  if (e < 0 || fr == 0) {
    out = 0;
    return MERR_NONE;
  }
  MInt32 lev = -1;
  MInt64 run = 0;
  for (int i = 255; i >= 0; --i)
    if ((run += sat[i]) > e) {
      lev = i;
      break;
    }
  const MInt32 ff = lev - 1;
  if (ff > 253 || w >= 10) {
    out = 0;
    return MERR_NONE;
  }
  // The floor keeps the boost moderate: the smallest divisor, 210, allows about 21%. With w = 5
  // and ff = 228 the floor of 235 wins and the result is about 8.5%. If no bin passed the tail
  // count, lev is still -1 and the floor decides.
  const MInt32 floorLev = w < 1 ? 210 : (w < 4 ? 220 : (w < 7 ? 235 : 245));
  const MInt32 g = ff > floorLev ? ff : floorLev;
  out = QvDoubleToInt32((255.0 / g - 1) * 100);
  return MERR_NONE;
}

void SaturationApply(const Fix &f) {
  if (!f.opt[6]) return;
  const MInt32 factor = QvDoubleToInt32((f.opt[6] / 100.0 + 1) * 1024);
  f.Each([&](MByte *p) { MipSaturationScale(p, p + 1, p + 2, factor, f.clamp); });
}

void GammaAnalysis(const Fix &f) {
  MInt64 h[256], sum = 0;
  f.LumaHistogram(h, &sum);
  double s = 0;
  for (int i = 0; i < 256; ++i) s += double(i) * double(h[i]);
  const double mu = s / double(f.n);
  double v = 0;
  // Dark pictures are brightened and bright ones darkened, with the result stored as a third of
  // 100 v. A mean of 60 gives v = 1.12 and about 37; a mean of 200 gives -1.125 and about -37. The
  // test for v > 0 keeps means from 150 to 155 neutral, where the line would otherwise turn
  // positive.
  if (mu < 120) {
    v = 2.5 - 0.023 * mu;
  } else if (mu > 150) {
    v = 0.025 * (255 - mu) - 2.5;
    if (v > 0) v = 0;
  }
  f.opt[8] = QvDoubleToInt32(v * 100 / 3);
}

void GammaApply(const Fix &f) {
  const MInt32 a = f.opt[8];
  // The second test rejects options of -100 and below, which would make the divisor of the
  // exponent zero or negative.
  if (!a || 3 * MInt64(a) + 300 <= 0) return;
  const MFloat p = 1.0f / MFloat((3.0 * a + 300) / 300.0);
  MByte t[256];
  // Dividing by k pins both 0 and 255 in place. An option of 25 gives p = 0.8, which lifts byte 64
  // to about 84.
  const double k = std::pow(255.0, double(p)) / 255.0;
  for (int i = 0; i < 256; ++i) t[i] = ClampB(QvDoubleToInt32(std::pow(double(i), double(p)) / k));
  f.Map(t, t, t);
}

void ContrastAnalysis(const Fix &f, MInt32 gamma) {
  MInt64 h[256];
  f.LumaHistogram(h, nullptr);
  MInt64 s = 0;
  for (int i = 0; i < 256; ++i) s += i * h[i];
  const MInt64 mu = s / f.n;
  double var = 0;
  for (int i = 0; i < 256; ++i) var += double((i - mu) * (i - mu)) * double(h[i]);
  const double sigma = std::sqrt(var / double(f.n));
  MInt32 *o = f.opt;
  // A very flat or very contrasty picture keeps its range: 255 and 0 are the pair that
  // ContrastApply skips.
  if (sigma < 20 || sigma > 100) {
    o[10] = 255, o[11] = 0;
    return;
  }
  // The number of pixels cut at each end, which shrinks as the contrast grows. For sigma = 50 the
  // fraction is 0.175%, or 1750 of a million pixels; at sigma = 100 nothing is cut.
  const double g = double(MInt64(double(f.n) * ((0.35 - 0.0035 * sigma) / 100)));
  const MInt32 low = LowBin(h, g) + 1, high = HighBin(h, g) - 1;
  MInt32 black, white;
  // The mean caps the black point and sets a floor for the white point, so the stretch is bounded
  // and white stays above black. With a mean of 100, low = 55 and high = 150 become 40 and 160.
  if (mu > 240)
    black = low < 180 ? low : 180, white = high > 250 ? high : 250;
  else if (mu > 190)
    black = low < 120 ? low : 120, white = high > 230 ? high : 230;
  else if (mu > 140)
    black = low < 60 ? low : 60, white = high > 200 ? high : 200;
  else if (mu > 90)
    black = low < 40 ? low : 40, white = high > 160 ? high : 160;
  else
    black = low < 30 ? low : 30, white = high > 140 ? high : 140;
  // A brightening gamma has lifted the tones, so both points move inward: a gamma of 20 adds 10 to
  // black and takes 2 from white. The caller passes a gamma of at most 100, so black stays below
  // white and the masks change nothing.
  if (gamma > 0) {
    black = (black + 7 + 15 * gamma / 100) & 0xFF;
    white = (white - 10 * gamma / 100) & 0xFF;
  }
  o[10] = white, o[11] = black;
}

void LevelsTable(MByte *t, MInt32 white, MInt32 black) {
  // Offset and slope are in 1/1024 units. For white 200 and black 40 they are -65280 and 1632, so
  // 40 maps to 0, 120 to 127 and 200 to 255. Equal points would divide by zero; ContrastApply
  // returns before that.
  const MInt64 b0 = QvDoubleToInt32(black * 255.0 / (black - white) * 1024);
  const MInt64 s = QvDoubleToInt32(255.0 / (white - black) * 1024);
  for (int i = 0; i < 256; ++i) t[i] = ClampB((b0 + i * s) >> 10);
}

void ContrastApply(const Fix &f) {
  const MInt32 white = f.opt[10], black = f.opt[11];
  if ((white == 255 && black == 0) || white == black) return;
  MByte t[256];
  LevelsTable(t, white, black);
  f.Map(t, t, t);
}

void LevelsAnalysisAndApply(const Fix &f) {
  MInt64 h[3][256] = {};
  f.Each([&](MByte *p) { ++h[0][p[0]], ++h[1][p[1]], ++h[2][p[2]]; });
  // Up to 0.6% of the pixels are cut at each end of each byte position, independently, so this
  // step can also shift the colour balance.
  const double g = double(MInt64(double(f.n) * 0.006));
  MByte t[3][256];
  static constexpr int kWords[3] = {13, 11, 9};  // slope words of bytes 0, 1, 2
  for (int k = 0; k < 3; ++k) {
    const MInt32 low = LowBin(h[k], g) + 1, high = HighBin(h[k], g) - 1;
    MInt32 slope = 1024, offset = 0;  // identity when the levels meet or cross
    if (high > low) {
      // With low = 45 and high = 215 the slope is 1536 and the offset -69120, which takes 45 to 0
      // and 215 to 255. The same pair goes into the block, so a user of the block can repeat the
      // mapping.
      slope = QvDoubleToInt32(255.0 / (high - low) * 1024);
      offset = QvDoubleToInt32(low * 255.0 / (low - high) * 1024);
    }
    f.blk[kWords[k]] = slope, f.blk[kWords[k] + 1] = offset;
    for (int i = 0; i < 256; ++i) t[k][i] = ClampB((MInt64(offset) + MInt64(i) * slope) >> 10);
  }
  f.Map(t[0], t[1], t[2]);
}

// Only measures; the pixels are left unchanged. Words 15 and 18 hold the range left after trimming
// 0.1% at each end, and words 16 and 17 the limits for highlights and shadows as found below.
void ShadowHighlight(const Fix &f) {
  MInt64 h[256], sum = 0;
  f.LumaHistogram(h, &sum);
  const MInt64 mu = sum / f.n;
  const double c = double(MInt64(double(f.n) * 0.001));
  MInt32 *b = f.blk;
  b[18] = LowBin(h, c) + 1;
  b[15] = HighBin(h, c) - 1;
  b[16] = 0, b[17] = 0;
  if (f.opt[14]) {
    // The darker the picture, the more pixels lie below this limit: a mean of 85 asks for two
    // thirds of them. A mean of 0 asks for all, which no running sum can exceed, so LowBin returns
    // -1 and the limit becomes 256.
    const MInt64 g = MInt64(double(f.n) * (1 - double(mu) / 255));
    const MInt32 p = LowBin(h, double(g));
    b[16] = p < 0 ? 256 : p + 1;
  }
  if (f.opt[15]) {
    // The counterpart from the top: a mean of 85 asks for the brightest third. A mean of 255 asks
    // for every pixel, so the search fails and the limit is -1.
    const MInt64 hh = MInt64(double(f.n) * double(mu) / 255);
    const MInt32 i = HighBin(h, double(hh));
    b[17] = i < 0 ? -1 : i - 1;
  }
  b[19] = f.opt[14], b[20] = f.opt[15];
}

MInt32 LumaAt(const MByte *p) {
  return (9798 * p[2] + 19235 * p[1] + 3735 * p[0]) >> 15;
}

// Sharpness of one row (with the rows above and below) into the block accumulators.
void getSharpness(const Fix &f, const MByte *up, const MByte *row, const MByte *dn, MInt32 block,
                  double *acc) {
  const MInt32 w = f.bmp->width, cols = block * (w / block);
  auto col = [&](MInt32 x) { return x < 0 ? 1 : (x > w - 1 ? w - 2 : x); };
  // The outermost columns are skipped because they lack a neighbour, and columns beyond the last
  // whole block are ignored, which keeps x / block inside the accumulators.
  for (MInt32 x = 1; x < cols && x < w - 1; ++x) {
    MInt32 s = 0;
    for (const MByte *r : {up, row, dn})
      for (MInt32 i = -1; i <= 1; ++i) s += LumaAt(r + 3 * MInt64(col(x + i)));
    const MInt32 l = LumaAt(row + 3 * MInt64(x)), d = l - s / 9;
    acc[x / block] += d < 0 ? -d : d;
  }
}

MRESULT SharpnessAnalysis(const Fix &f) {
  // Only whole 64x64 blocks are measured. A picture under 64 pixels in either direction has none,
  // so best stays 0 and no sharpening is suggested.
  const MInt32 h = f.bmp->height, w = f.bmp->width, bands = h / 64, blocks = w / 64;
  double best = 0;
  if (bands > 0 && blocks > 0) {
    double *acc = static_cast<double *>(MMemAlloc(nullptr, MDWord(blocks * sizeof(double))));
    if (!acc) return MERR_NO_MEMORY;
    for (MInt32 band = 0; band < bands; ++band) {
      for (MInt32 b = 0; b < blocks; ++b) acc[b] = 0;
      for (MInt32 y = 64 * band; y < 64 * band + 64; ++y) {
        // The first and last rows use their inner neighbour twice. That row exists because at
        // least one band means a height of 64 or more.
        const MInt32 yu = y == 0 ? 1 : y - 1, yd = y == h - 1 ? h - 2 : y + 1;
        getSharpness(f, f.Pixel(0, yu), f.Pixel(0, y), f.Pixel(0, yd), 64, acc);
      }
      for (MInt32 b = 0; b < blocks; ++b)
        if (acc[b] / 4096 > best) best = acc[b] / 4096;
    }
    MMemFree(nullptr, acc);
  }
  MInt32 amount = 0;
  // Softer pictures get more: best = 3 gives v = 1.674 and about 13, and 0.8 gives the highest
  // amount, about 24. From about 5.8 upwards v is no longer above 1 and the amount is 0. Below 0.8
  // there is too little detail to work on.
  if (best >= 0.8 && best <= 16) {
    const double v = 2.4 - 0.242 * best;
    amount = v > 1 ? QvDoubleToInt32((v - 1) * 20) : 0;
  }
  f.opt[13] = amount;
  return MERR_NONE;
}

}  // namespace

// The buffer must hold 768 bytes, covering values from -256 to 511. A null buffer is passed back
// as it is.
MByte *Create_ClipTable(MByte *buffer) {
  if (buffer) MipFillClamp(buffer, 768, 256);
  return buffer;
}

MRESULT MIP_GetHistogramRGB(const MBITMAP *bitmap, const MIPHistogramSet *set) {
  if (!set || !set->plHist[0] || !set->plHist[1] || !set->plHist[2]) return MERR_INVALID_PARAM;
  if (!bitmap) return MERR_INVALID_PARAM;
  if ((bitmap->colorId >> 28) == 6 || !Counted(bitmap->colorId)) return MERR_UNSUPPORTED;
  MIPPixelInfo pix{};
  const MRESULT r = Describe(bitmap, &pix);
  if (r != MERR_NONE) return r;
  MInt64 h[3][256] = {};
  for (MInt32 y = 0; y < bitmap->height; ++y)
    for (MInt32 x = 0; x < bitmap->width; ++x) {
      MInt32 c[3];
      Rgb(pix, bitmap->plane[0] + MInt64(y) * bitmap->pitch[0], x, c);
      ++h[0][c[0]], ++h[1][c[1]], ++h[2][c[2]];
    }
  const MInt64 n = MInt64(bitmap->width) * bitmap->height;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) set->plHist[k][i] = Scale(h[k][i], n);
  return MERR_NONE;
}

MRESULT MIP_GetHistogramGray(const MBITMAP *bitmap, const MIPHistogramSet *set) {
  if (!set || !set->plHist[3] || !bitmap) return MERR_INVALID_PARAM;
  if (!Counted(bitmap->colorId)) return MERR_UNSUPPORTED;
  const bool grey = bitmap->colorId == QVCOLOR_GRAY8;
  // Grey input needs all four arrays, because the finished luma bins are copied into the three
  // component arrays at the end.
  if (grey && (!set->plHist[0] || !set->plHist[1] || !set->plHist[2])) return MERR_INVALID_PARAM;
  MIPPixelInfo pix{};
  const MRESULT r = Describe(bitmap, &pix);
  if (r != MERR_NONE) return r;
  MInt64 h[256] = {};
  for (MInt32 y = 0; y < bitmap->height; ++y) {
    const MByte *row = bitmap->plane[0] + MInt64(y) * bitmap->pitch[0];
    for (MInt32 x = 0; x < bitmap->width; ++x) {
      if (grey) {
        ++h[row[x]];
        continue;
      }
      MInt32 c[3];
      Rgb(pix, row, x, c);
      ++h[(9798 * c[0] + 19235 * c[1] + 3735 * c[2]) >> 15];
    }
  }
  const MInt64 n = MInt64(bitmap->width) * bitmap->height;
  for (int i = 0; i < 256; ++i) set->plHist[3][i] = Scale(h[i], n);
  if (grey)
    for (int k = 0; k < 3; ++k) std::memcpy(set->plHist[k], set->plHist[3], 256 * sizeof(MInt32));
  return MERR_NONE;
}

// Bit 0 of the flags asks for the component bins and bit 1 for luma. With neither set, only the
// arguments and the format are checked.
MRESULT MIP_GetCommonHistogram(const MBITMAP *bitmap, MUInt32 flags, const MIPHistogramSet *set) {
  if (!bitmap || !set) return MERR_INVALID_PARAM;
  if (!Counted(bitmap->colorId)) return MERR_UNSUPPORTED;
  MRESULT r = MERR_NONE;
  if (flags & 1) r = MIP_GetHistogramRGB(bitmap, set);
  if (flags & 2) r = MIP_GetHistogramGray(bitmap, set);
  return r;
}

MRESULT MIP_GetHistogram(const MBITMAP *bitmap, MUInt32 effectId, MInt32 *bins) {
  if (!bitmap || !bins ||
      (effectId != MIP_EFFECT_AUTO_LEVEL && effectId != MIP_EFFECT_AUTO_LEVEL2 &&
       effectId != MIP_EFFECT_AUTO_EXPOSURE))
    return MERR_INVALID_PARAM;
  MIPPixelInfo pix{};
  if (mbf_GetPixInfo(bitmap->colorId, &pix) != MERR_NONE) return MERR_UNSUPPORTED;
  const bool rgb = pix.lClass == MIP_CLASS_RGB;
  if (!rgb && (pix.lClass != MIP_CLASS_GREY || effectId == MIP_EFFECT_AUTO_EXPOSURE))
    return MERR_UNSUPPORTED;
  const MRESULT chk = MipCheckBitmap(bitmap, &pix);
  if (chk != MERR_NONE) return chk;
  MByte *lin = nullptr;
  if (effectId == MIP_EFFECT_AUTO_EXPOSURE) {
    lin = static_cast<MByte *>(MMemAlloc(nullptr, 256));
    if (!lin) return MERR_NO_MEMORY;
    // Exposure is judged on linear light, so the sRGB curve is tabulated once instead of being
    // evaluated for every pixel.
    for (int i = 0; i < 256; ++i) lin[i] = MByte(MipByteOf(MipSrgbLinear(i / 255.0)));
  }
  MInt64 *h = static_cast<MInt64 *>(MMemAlloc(nullptr, 1024 * sizeof(MInt64)));
  if (!h) {
    MMemFree(nullptr, lin);
    return MERR_NO_MEMORY;
  }
  std::memset(h, 0, 1024 * sizeof(MInt64));
  for (MInt32 y = 0; y < bitmap->height; ++y)
    for (MInt32 x = 0; x < bitmap->width; ++x) {
      // A grey pixel supplies only the first component; the other two are fixed at 128, so their
      // histograms have a single occupied bin.
      MInt32 c[3] = {bitmap->plane[0][MInt64(y) * bitmap->pitch[0] + x], 128, 128};
      if (rgb) Rgb(pix, bitmap->plane[0] + MInt64(y) * bitmap->pitch[0], x, c);
      if (effectId == MIP_EFFECT_AUTO_LEVEL2 && rgb) {
        ++h[c[0]], ++h[c[1]], ++h[c[2]];
        continue;
      }
      for (int k = 0; k < 3; ++k) ++h[256 * k + c[k]];
      if (effectId != MIP_EFFECT_AUTO_EXPOSURE) continue;
      for (int k = 0; k < 3; ++k) ++h[256 * k + lin[c[k]]];
      // The weights add up to 1024, so the luma stays within 0 to 255 and the index within the
      // fourth histogram.
      ++h[768 + ((306 * lin[c[0]] + 601 * lin[c[1]] + 117 * lin[c[2]]) >> 10)];
    }
  const int count = effectId == MIP_EFFECT_AUTO_EXPOSURE ? 1024 : 768;
  for (int i = 0; i < count; ++i) {
    // Counts are added to what bins already holds, so a caller can gather several bitmaps but must
    // clear the array first. Sums stop at the largest 32-bit value instead of wrapping. The level
    // effects touch 768 entries, exposure 1024.
    const MInt64 v = MInt64(bins[i]) + h[i];
    bins[i] = MInt32(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
  }
  MMemFree(nullptr, h);
  MMemFree(nullptr, lin);
  return MERR_NONE;
}

MRESULT MIP_GetAutoProcessFormula(const MInt32 *bins, MUInt32 effectId, MInt32 *block) {
  if (!bins || !block) return MERR_INVALID_PARAM;
  auto levels = [&](const MInt32 *h, MFloat phi, MInt32 *low, MInt32 *high) {
    MFloat total = 0;
    // Bin 255 is left out of the total, so blown-out pixels do not raise the threshold, but both
    // scans below include it. If all pixels are 255, the threshold is 0 and both levels are 255.
    for (int i = 0; i < 255; ++i) total += MFloat(h[i]);
    const MFloat t = MFloat(QvFloatToInt32(total * phi));
    MFloat s = 0;
    *low = *high = 0;
    for (int i = 0; i < 256; ++i)
      if ((s += MFloat(h[i])) > t) {
        *low = i;
        break;
      }
    s = 0;
    for (int i = 255; i >= 0; --i)
      if ((s += MFloat(h[i])) > t) {
        *high = i;
        break;
      }
    if (*high < *low) {
      const MInt32 x = *low;
      *low = *high, *high = x;
    }
  };
  MInt32 lo, hi;
  switch (effectId) {
    case MIP_EFFECT_AUTO_LEVEL: {
      static constexpr int kSlope[3] = {0, 5, 10}, kOffset[3] = {3, 7, 11};
      for (int k = 0; k < 3; ++k) {
        levels(bins + 256 * k, 0.006f, &lo, &hi);
        // Equal levels have no width to stretch, so only the unit slope 256 is written and the
        // offset word keeps its value. The block must therefore be initialised by the caller.
        if (lo == hi) {
          block[kSlope[k]] = 256;
          continue;
        }
        // For levels 20 and 190 the width factor is 1.5: the slope is 384 and the offset about
        // -7680, in 1/256 units, which takes 20 to about 0 and 190 to about 255.
        const MFloat w = 255.0f / MFloat(hi - lo);
        block[kSlope[k]] = QvFloatToInt32(256 * w + 0.5f);
        block[kOffset[k]] = QvFloatToInt32(-256 * w * MFloat(lo) + 0.5f);
      }
      return MERR_NONE;
    }
    case MIP_EFFECT_AUTO_LEVEL2: {
      levels(bins, 0.01f, &lo, &hi);
      if (lo == hi) {
        block[0] = block[5] = block[10] = 256;
        return MERR_NONE;
      }
      const MFloat w = 255.0f / MFloat(hi - lo);
      block[0] = block[5] = block[10] = QvFloatToInt32(256 * w + 0.5f);
      // One range serves all three channels, which preserves hue better than separate ones. The
      // offset is reduced to a whole level before scaling by 256.
      const MInt32 o = QvFloatToInt32(-w * MFloat(lo));
      const MInt32 off =
          o > 0x7FFFFF ? 0x40000000 : (o < -0x7FFFFF ? MInt32(0xC0000001u) : o * 256);
      block[3] = block[7] = block[11] = off;
      return MERR_NONE;
    }
    case MIP_EFFECT_AUTO_EXPOSURE: {
      MInt32 maxHigh = 0, maxLow = 0;
      for (int k = 0; k < 4; ++k) {
        levels(bins + 256 * k, 0.02f, &lo, &hi);
        if (hi > maxHigh) maxHigh = hi;
        if (lo > maxLow) maxLow = lo;
      }
      // Aims the brightest of the four high levels at 153, with the gain held between 1/16 and 16;
      // an empty high level takes the maximum. A low level above 2.55 then reduces the gain
      // further.
      MFloat g = maxHigh > 0 ? 153.0f / MFloat(maxHigh) : 16.0f;
      if (g > 16) g = 16;
      if (g < 0.0625f) g = 0.0625f;
      if (MFloat(maxLow) > 2.55f) g = g * 2.55f / MFloat(maxLow);
      // The gain is rounded to twentieths of a doubling. A gain of 1.5 gives n = 12 and a stored
      // value of 388 in 1/256 units.
      const MInt32 n = QvFloatToInt32(20 * std::log2(g) + 0.5f);
      block[0] = QvDoubleToInt32(256 * std::pow(2.0, 0.05 * n));
      return MERR_NONE;
    }
    default:
      return MERR_INVALID_PARAM;
  }
}

MRESULT MIP_GetAutoFixPara(const MBITMAP *bitmap, MIPAutoFixOption *option, MInt32 *block) {
  if (!block || !option || !bitmap) return MERR_INVALID_PARAM;
  if (bitmap->colorId != QVCOLOR_RGB888 && bitmap->colorId != QVCOLOR_BGR888)
    return MERR_UNSUPPORTED;
  MIPPixelInfo pix{};
  const MRESULT chk = Describe(bitmap, &pix);
  if (chk != MERR_NONE) return chk;
  const MInt64 bytes = MInt64(bitmap->height) * bitmap->pitch[0];
  if (bytes > 0x7FFFFFFF) return MERR_NO_MEMORY;
  MByte *work = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(bytes)));
  MByte *clamp = work ? static_cast<MByte *>(MMemAlloc(nullptr, 768)) : nullptr;
  // clamp is null if either allocation failed, so this one test covers both and releases the
  // working copy.
  if (!clamp) {
    MMemFree(nullptr, work);
    return MERR_NO_MEMORY;
  }
  std::memcpy(work, bitmap->plane[0], size_t(bytes));
  Create_ClipTable(clamp);
  // The steps work on a local copy of the options, which is written back only at the end, so an
  // early return leaves the caller's structure unchanged.
  MInt32 opt[16];
  std::memcpy(opt, option, sizeof opt);
  Fix f{bitmap, work, opt, block, clamp, MInt64(bitmap->width) * bitmap->height};
  block[22] = opt[1], block[23] = opt[5], block[24] = opt[7];
  block[25] = opt[9], block[26] = opt[12], block[27] = opt[0];
  MRESULT result = MERR_NONE;
  // The switches control only the analyses. The apply steps for balance, saturation, gamma and
  // contrast run regardless, so values supplied by the caller take effect when a switch is off.
  // They use the unlimited options, while the block receives limited copies.
  if (opt[1]) ColorBalanceAnalysis(f);
  block[0] = Limit(opt[4], -100, 100), block[1] = Limit(opt[3], -100, 100);
  block[2] = Limit(opt[2], -100, 100);
  ColorBalanceApply(f);
  if (opt[5]) result = SaturationAnalysis(f);  // a failed step is reported, the rest still run
  block[3] = Limit(opt[6], -100, 100);
  SaturationApply(f);
  if (opt[7]) GammaAnalysis(f);
  block[4] = Limit(opt[8], -100, 100);
  GammaApply(f);
  if (opt[9]) ContrastAnalysis(f, block[4]);
  block[5] = Limit(opt[10], 0, 511), block[6] = Limit(opt[11], -256, 255);
  ContrastApply(f);
  // The remaining steps must follow the corrections above, as they measure the corrected pixels.
  // Block words of a skipped levels or shadow step are not written and keep the caller's contents.
  if (opt[0]) LevelsAnalysisAndApply(f);
  if (opt[14] || opt[15]) ShadowHighlight(f);
  if (opt[12]) {
    const MRESULT r = SharpnessAnalysis(f);
    if (result == MERR_NONE) result = r;
  }
  block[8] = Limit(opt[13], 0, 100);
  MMemFree(nullptr, clamp);
  MMemFree(nullptr, work);
  std::memcpy(option, opt, sizeof opt);
  return result;
}

// Both settings are percentages and are checked here; the bitmap is passed on to MdDL_CreateParam,
// whose result is returned.
MRESULT MIP_GetDLightPara(const MBITMAP *bitmap, MInt32 a, MInt32 b, MIPDLightParam *block) {
  if (!block || a < 0 || a > 100 || b < 0 || b > 100) return MERR_INVALID_PARAM;
  return MdDL_CreateParam(bitmap, a, b, block->curve);
}
