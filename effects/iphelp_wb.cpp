// White balance: automatic per-component gains from the near-neutral blocks of an image, the
// colour temperature and tint those gains stand for (Robertson's isotemperature lines in the CIE
// 1960 diagram), and the reverse, the correction matrix and channel limits of a temperature and
// tint (Bradford adaptation to the D50 white, fixed XYZ-to-linear-RGB matrices).
#include <cstring>

#include "effects/mip_internal.h"
#include "qvui/qvmem.h"

namespace {

// The rows are sorted by rising r, from hot to cool, and both searches depend on that order. A
// slope t stands for the direction (1, t) along the line, which the code scales to unit length
// where needed.
struct Iso {
  double r, u, v, t;  // reciprocal temperature (1/MK), chromaticity, slope
};

// Robertson's table of 31 isotemperature lines, as published.
constexpr Iso kTempTable[31] = {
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

// Row-major: row i, column j is m[3 * i + j]. A plain M3 is uninitialised, so code that fills it
// partly has to start from M3{}.
struct M3 {
  double m[9];
};

// Both matrices are stored multiplied by their scale, and Scaled divides it out again: 0.50603 /
// 0.16146 gives about 3.134 for the first entry.
constexpr double kMaScale = 0.16146056256222;
constexpr double kMbScale = 0.16149272874599996;
constexpr double kMa[9] = {0.5060328481999999, -0.26114637939999996, -0.07921864940000001,
                           -0.1580364178,      0.3094060526,         0.0054014415999999975,
                           0.0116204988,       -0.0369723876,        0.2269134774};
constexpr double kMb[9] = {
    0.5060540299999999,  -0.2611049,           -0.07925133000000001, -0.15804490999999998,
    0.30942991999999997, 0.005412090000000001, 0.011639840000000004, -0.036992420000000005,
    0.22695533999999998};
constexpr double kBr[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                           0.0367, 0.0389, -0.0685, 1.0296};
constexpr double kW50[3] = {0.9642, 1.0, 0.8249};
// The D50 white with more decimals. SetWBTemperatureTint sends it through the final matrix to find
// the scale and the channel limits; kW50 serves the adaptation ratios.
constexpr double kW50Limits[3] = {0.9642956764295677, 1.0, 0.8251046025104602};

M3 Scaled(const double *src, double scale) {
  M3 r;
  for (int k = 0; k < 9; ++k) r.m[k] = src[k] / scale;
  return r;
}

// With column vectors the right factor acts first, so Mul(a, b) means b, then a.
M3 Mul(const M3 &a, const M3 &b) {
  M3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a.m[3 * i + k] * b.m[3 * k + j];
      r.m[3 * i + j] = s;
    }
  return r;
}

// out must not overlap v, because the later rows still read v after out[0] is written.
void Apply(const M3 &a, const double *v, double *out) {
  for (int i = 0; i < 3; ++i)
    out[i] = a.m[3 * i] * v[0] + a.m[3 * i + 1] * v[1] + a.m[3 * i + 2] * v[2];
}

// Inverse by cofactors; a determinant below 1e-8 in magnitude leaves it zero.
M3 Inverse(const M3 &a) {
  const double *m = a.m;
  // c holds the cofactors already transposed, so dividing by the determinant finishes the inverse.
  // That is why the determinant's expansion along row 0 picks entries 0, 3 and 6.
  M3 c;
  c.m[0] = m[4] * m[8] - m[5] * m[7];
  c.m[1] = m[2] * m[7] - m[1] * m[8];
  c.m[2] = m[1] * m[5] - m[2] * m[4];
  c.m[3] = m[5] * m[6] - m[3] * m[8];
  c.m[4] = m[0] * m[8] - m[2] * m[6];
  c.m[5] = m[2] * m[3] - m[0] * m[5];
  c.m[6] = m[3] * m[7] - m[4] * m[6];
  c.m[7] = m[1] * m[6] - m[0] * m[7];
  c.m[8] = m[0] * m[4] - m[1] * m[3];
  const double det = m[0] * c.m[0] + m[1] * c.m[3] + m[2] * c.m[6];
  M3 r{};
  if (std::fabs(det) < 1e-8) return r;
  for (int k = 0; k < 9; ++k) r.m[k] = c.m[k] / det;
  return r;
}

MInt32 RoundHalfAway(double v) {
  // The half takes the sign of v, so positive and negative tints round symmetrically.
  return QvDoubleToInt32(v < 0 ? v - 0.5 : v + 0.5);
}

}  // namespace

// Gains are fixed point with 1024 for 1.0, one per component in channel order. The output is
// untouched on error.
MRESULT GetAutoWBFormula(const MBITMAP *bitmap, MInt32 *gains) {
  if (!bitmap || !gains) return MERR_INVALID_PARAM;
  MIPPixelInfo pix{};
  if (mbf_GetPixInfo(bitmap->colorId, &pix) != MERR_NONE || pix.lClass != MIP_CLASS_RGB)
    return MERR_UNSUPPORTED;
  MInt32 g[3] = {1024, 1024, 1024};
  // An empty image gets neutral gains instead of an error, so this has to precede MipCheckBitmap,
  // which refuses sizes below 1.
  if (bitmap->height <= 0 || bitmap->width <= 0) {
    std::memcpy(gains, g, sizeof g);
    return MERR_NONE;
  }
  if (MipCheckBitmap(bitmap, &pix) != MERR_NONE) return MERR_INVALID_PARAM;
  // Partial blocks at the right and bottom edges are left out: width 100 gives 3 blocks and skips
  // 4 columns. An image under 32 pixels either way has no blocks and ends with neutral gains.
  const MInt32 blocks = bitmap->width / 32, bands = bitmap->height / 32;
  MByte *lin = static_cast<MByte *>(MMemAlloc(nullptr, 256));
  // Three doubles, 24 bytes, per block across the width; the one row of sums is reused for each
  // band.
  double *sums =
      blocks > 0 ? static_cast<double *>(MMemAlloc(nullptr, MDWord(24 * blocks))) : nullptr;
  // Either allocation may have succeeded on its own, so both are released here.
  if (!lin || (blocks > 0 && !sums)) {
    MMemFree(nullptr, lin);
    MMemFree(nullptr, sums);
    return MERR_NO_MEMORY;
  }
  for (int i = 0; i < 256; ++i) lin[i] = MByte(MipByteOf(MipSrgbLinear(i / 255.0)));
  const MInt32 bpp = pix.lBytesPerPixel[0];
  double total[3] = {0, 0, 0};
  MInt32 n = 0;
  for (MInt32 band = 0; band < bands; ++band) {
    for (MInt32 b = 0; b < 3 * blocks; ++b) sums[b] = 0;
    for (MInt32 y = 32 * band; y < 32 * band + 32; ++y) {
      const MByte *row = bitmap->plane[0] + MInt64(y) * bitmap->pitch[0];
      for (MInt32 x = 0; x < 32 * blocks; ++x) {
        MUInt32 word = 0;
        // Bytes are joined with the first one lowest, the order the channel masks are defined in.
        for (MInt32 k = 0; k < bpp; ++k) word |= MUInt32(row[MInt64(x) * bpp + k]) << (8 * k);
        double *s = sums + 3 * (x / 32);
        for (int k = 0; k < 3; ++k) {
          // The left shift pushes out the channels above, and the right shift keeps the top 8
          // bits. A full 5-bit value 31 becomes 248, not 255, since the low bits are filled with
          // zeroes.
          const MUInt32 c = ((word >> pix.lChannelPos[k]) << (32 - pix.lChannelWidth[k])) >> 24;
          s[k] += lin[c];
        }
      }
    }
    for (MInt32 b = 0; b < blocks; ++b) {
      const double *s = sums + 3 * b;
      // The two size tests come first because s[0] and s[2] are divisors. A block counts as near
      // neutral when component 1 is between half and twice each of the others: sums in the ratio
      // 200:160:100 pass with 0.8 and 1.6.
      if (s[0] >= 1e-6 && s[2] >= 1e-6 && s[1] / s[2] > 0.5 && s[1] / s[2] < 2 &&
          s[1] / s[0] > 0.5 && s[1] / s[0] < 2) {
        for (int k = 0; k < 3; ++k) total[k] += s[k];
        ++n;
      }
    }
  }
  MMemFree(nullptr, lin);
  MMemFree(nullptr, sums);
  if (n > 0) {
    for (double &t : total) {
      // 1024 is the pixel count of a 32 x 32 block, so this turns the totals into means per pixel.
      // The zero test protects the division by total[k] below.
      t /= double(n) * 1024;
      if (t == 0) t = 1;
    }
    double m = total[0];
    for (double t : total) m = t > m ? t : m;
    // The strongest component keeps 1024 and the others are raised to it: means of 200, 160 and
    // 100 give 1024, 1280 and 2048.
    for (int k = 0; k < 3; ++k) g[k] = QvDoubleToInt32(m / total[k] * 1024 + 0.5);
  }
  std::memcpy(gains, g, sizeof g);
  return MERR_NONE;
}

MRESULT MIP_GetAutoColorFormula(const MBITMAP *bitmap, MInt32, MInt32 *gains) {
  return GetAutoWBFormula(bitmap, gains);
}

MRESULT MIP_GetAutoWBPara(const MBITMAP *bitmap, MInt32 *temperature, MInt32 *tint) {
  if (!temperature || !tint) return MERR_INVALID_PARAM;
  MInt32 gains[3];
  const MRESULT r = GetAutoWBFormula(bitmap, gains);
  if (r != MERR_NONE) return r;
  double l[3], xyz[3];
  // Inverts the gains to get the light's relative linear RGB; a gain of 2048 means 0.5. Gains
  // start at 1024, so no division by zero arises.
  for (int k = 0; k < 3; ++k) l[k] = 1024.0 / gains[k];
  Apply(Inverse(Scaled(kMb, kMbScale)), l, xyz);
  const double s = xyz[0] + xyz[1] + xyz[2];
  // The chromaticity of D50, kept when the XYZ sum is not positive.
  double x = 0.3457, y = 0.3585;
  if (s > 0) x = xyz[0] / s, y = xyz[1] / s;
  // The usual xy to CIE 1960 uv conversion with numerator and denominator halved. D50 comes out
  // near u = 0.2092, v = 0.3254.
  const double den = 1.5 - x + 6 * y;
  const double u = 2 * x / den, v = 3 * y / den;
  MInt32 i = 1;
  double di = 0, dprev = 0;
  // Starts at 1 so that row i - 1 exists. The break at 30 keeps i on the last row instead of
  // letting the loop end at 31.
  for (; i <= 30; ++i) {
    const Iso &e = kTempTable[i];
    const double b = 1 / std::sqrt(1 + e.t * e.t), c = e.t * b;
    // Signed perpendicular distance from the point to line i. The first value at or below zero
    // means the point lies between lines i - 1 and i.
    di = (v - e.v) * b - (u - e.u) * c;
    if (di <= 0 || i == 30) break;
    dprev = di;
  }
  double f = 0;
  // f is the weight of the previous line, larger the nearer the point is to it: distances 3 and -1
  // give 1 / 4. Without a crossing f stays 0 and row i counts alone, whose r is at least 10, so
  // the division below holds.
  if (i > 1 && di <= 0) f = std::fabs(di) / (dprev + std::fabs(di));
  const Iso &a = kTempTable[i - 1], &z = kTempTable[i];
  const double t = 1e6 / (f * a.r + (1 - f) * z.r);
  const double du = u - (f * a.u + (1 - f) * z.u), dv = v - (f * a.v + (1 - f) * z.v);
  const double ba = 1 / std::sqrt(1 + a.t * a.t), bz = 1 / std::sqrt(1 + z.t * z.t);
  // Blends the two unit directions by the same weights. The mix is shorter than one, hence the
  // rescaling before it is used as an axis.
  double dirV = (1 - f) * bz + f * ba, dirW = (1 - f) * z.t * bz + f * a.t * ba;
  const double len = std::sqrt(dirV * dirV + dirW * dirW);
  dirV /= len;
  dirW /= len;
  // Tint is the offset from the locus along the isotemperature direction times -3000, so 0.01
  // gives -30. SetWBTemperatureTint uses the reciprocal factor and both must change together.
  const MInt32 tn = RoundHalfAway(-3000 * (du * dirV + dv * dirW));
  // The clamp bounds that follow are multiples of 50 too, so the reported temperature remains one.
  MInt32 temp = QvDoubleToInt32(t / 50 + 0.5) * 50;
  *temperature = MipClampI(temp, 2000, 12000);
  *tint = MipClampI(tn, -150, 150);
  return MERR_NONE;
}

MRESULT SetWBTemperatureTint(const MInt32 *temperature, const MInt32 *tint, MInt32 *coeffs) {
  if (!temperature || !tint || !coeffs) return MERR_INVALID_PARAM;
  const MInt32 temp = *temperature, tn = *tint;
  if ((temp == 5000 && tn == 10) || temp <= 0) {  // neutral; no temperature for 0 or below
    // k % 4 == 0 picks entries 0, 4 and 8, the diagonal. Entries 9 to 11 are the channel limits,
    // with 255 as full scale.
    for (int k = 0; k < 9; ++k) coeffs[k] = (k % 4 == 0) ? 1024 : 0;
    for (int k = 9; k < 12; ++k) coeffs[k] = 255;
    return MERR_NONE;
  }
  const double rr = 1e6 / temp;
  // Finds the row pair around rr; 5000 K gives rr = 200 and j = 14. Stopping at 29 keeps j + 1 in
  // the table, so temperatures below about 1667 K extend the last pair with a negative f.
  MInt32 j = 0;
  while (j < 29 && !(kTempTable[j + 1].r > rr)) ++j;
  const Iso &a = kTempTable[j], &z = kTempTable[j + 1];
  // Weight of the hotter row: rr = 210 between 200 and 225 gives 15 / 25 = 0.6.
  const double f = (z.r - rr) / (z.r - a.r);
  const double u = f * a.u + (1 - f) * z.u, v = f * a.v + (1 - f) * z.v;
  const double sa = std::sqrt(a.t * a.t + 1), sz = std::sqrt(z.t * z.t + 1);
  double du = f / sa + (1 - f) / sz, dv = f * a.t / sa + (1 - f) * z.t / sz;
  const double len = std::sqrt(du * du + dv * dv);
  du /= len;
  dv /= len;
  const double o = tn * (-1.0 / 3000);
  const double u2 = u + du * o, v2 = v + dv * o;
  double x = 1.5 * u2 / (u2 - 4 * v2 + 2), y = v2 / (u2 - 4 * v2 + 2);
  // These floors and the cap on x + y keep y and 1 - x - y at about 0.01 or more, so the divisions
  // by y below work and Z stays positive.
  if (x <= 0.01) x = 0.01;
  if (y <= 0.01) y = 0.01;
  if (x + y > 0.99) {
    const double k = 0.99 / (x + y);
    x *= k;
    y *= k;
  }
  const double ws[3] = {x / y, 1.0, (1 - x - y) / y};
  M3 br;
  std::memcpy(br.m, kBr, sizeof br.m);
  double rs[3], r50[3];
  Apply(br, ws, rs);
  Apply(br, kW50, r50);
  M3 d{};
  for (int k = 0; k < 3; ++k) {
    // Source white over D50 in the Bradford cone space. The floor of 0.1 keeps the diagonal away
    // from zero, so the combined matrix can still be inverted.
    const double q = rs[k] / r50[k];
    d.m[4 * k] = q <= 0.1 ? 0.1 : q;
  }
  // Read from the right: into cone space, scale, and back. Unless a floor applied, this carries
  // D50 to the white ws.
  const M3 adapt = Mul(Mul(Inverse(br), d), br);
  M3 p = Mul(Scaled(kMb, kMbScale), adapt);
  double pw[3];
  Apply(p, kW50Limits, pw);
  double mx = pw[0];
  for (double q : pw) mx = q > mx ? q : mx;
  // Brings the largest component of the adapted white to 1, so the limits computed from the scaled
  // p below peak at 255.
  for (double &q : p.m) q *= 1 / mx;
  // Undoes the adapted conversion back to XYZ, then applies the plain one. p has to be scaled
  // before this, as its scale carries over into the coefficients.
  const M3 fm = Mul(Scaled(kMa, kMaScale), Inverse(p));
  double lim[3];
  Apply(p, kW50Limits, lim);
  // Index 8 - k reverses rows and columns together, so the matrix works on components in the
  // opposite order, third channel first. The limits below are reversed to match, with negative
  // ones set to 0.
  for (int k = 0; k < 9; ++k) coeffs[k] = QvDoubleToInt32(1024 * fm.m[8 - k]);
  for (int k = 0; k < 3; ++k)
    coeffs[9 + k] = lim[2 - k] >= 0 ? QvDoubleToInt32(255 * lim[2 - k]) : 0;
  return MERR_NONE;
}
