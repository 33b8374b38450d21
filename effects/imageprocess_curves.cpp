// The tone curves of the highlights-and-shadows effect: a natural cubic spline through knots,
// and the curve of four shadow and highlight controls blended from a grid of knot curves and
// composed with a correction curve.
#include <cmath>

#include "effects/mip_internal.h"
#include "qvui/qvmem.h"

// Natural cubic spline through the knots, evaluated at x = 0 .. count - 1.
MRESULT aceGenerateCubicBSpline(double *xOut, double *yOut, MInt32 count, const double *kx,
                                const double *ky, MInt32 n) {
  // A count of 0 is accepted and writes nothing; two knots are the minimum that forms a segment.
  if (!xOut || !yOut || !kx || !ky || count < 0 || n < 2) return MERR_INVALID_PARAM;
  // Cleared before anything can fail, so a return after this point leaves zeros and not stale
  // values.
  for (MInt32 i = 0; i < count; ++i) xOut[i] = yOut[i] = 0;
  double *m = reinterpret_cast<double *>(MMemAlloc(nullptr, MDWord(3 * sizeof(double) * n)));
  if (!m) return MERR_NO_MEMORY;
  double *c = m + n, *d = c + n;  // second derivatives, forward-sweep factors, right sides
  for (MInt32 i = 0; i + 1 < n; ++i)
    if (std::fabs(kx[i + 1] - kx[i]) < 1e-8) {
      MMemFree(nullptr, m);
      return MERR_NONE;
    }
  for (MInt32 i = 0; i < n; ++i) m[i] = c[i] = d[i] = 0;
  // Thomas algorithm over the inner knots; m[0] = m[n-1] = 0.
  for (MInt32 i = 1; i + 1 < n; ++i) {
    const double h0 = kx[i] - kx[i - 1], h1 = kx[i + 1] - kx[i];
    const double a = h0, b = 2 * (h0 + h1), cc = h1;
    // Six times the change of slope at knot i. Knots on a straight line give 0 here, so the second
    // derivatives vanish and the spline becomes plain linear interpolation.
    const double r = 6 * ((ky[i + 1] - ky[i]) / h1 - (ky[i] - ky[i - 1]) / h0);
    const double piv = b - a * c[i - 1];
    c[i] = std::fabs(piv) < 1e-8 ? cc : cc / piv;
    d[i] = std::fabs(piv) < 1e-8 ? r - a * d[i - 1] : (r - a * d[i - 1]) / piv;
  }
  // Back-substitution has to run downwards, since m[i] needs m[i + 1]; it starts from the zero at
  // the last knot.
  for (MInt32 i = n - 2; i >= 1; --i) m[i] = d[i] - c[i] * m[i + 1];
  // x only increases, so the segment index moves forward and is never reset. It stops at n - 2,
  // the last segment.
  MInt32 seg = 0;
  for (MInt32 x = 0; x < count; ++x) {
    xOut[x] = x;
    double v;
    if (x <= kx[0]) {
      v = ky[0];
    } else if (x >= kx[n - 1]) {
      v = ky[n - 1];
    } else {
      while (seg + 2 < n && x > kx[seg + 1]) ++seg;
      const double h = kx[seg + 1] - kx[seg], a = kx[seg + 1] - x, b = x - kx[seg];
      // At x = kx[seg], b is 0 and a is h, so the m terms cancel and v is exactly ky[seg].
      v = m[seg] * a * a * a / (6 * h) + m[seg + 1] * b * b * b / (6 * h) +
          (ky[seg] / h - m[seg] * h / 6) * a + (ky[seg + 1] / h - m[seg + 1] * h / 6) * b;
    }
    yOut[x] = v < 0 ? 0 : (v > 255 ? 255 : v);
  }
  MMemFree(nullptr, m);
  return MERR_NONE;
}

MRESULT aceHighlightsShadowsTable(const MInt32 *s, MByte *out) {
  if (!s || !out) return MERR_INVALID_PARAM;
  // Neutral controls give an exact identity, without the rounding of the path through percentages.
  if (!s[0] && !s[1] && !s[2] && !s[3]) {
    for (int i = 0; i < 256; ++i) out[i] = MByte(i);
    return MERR_NONE;
  }
  double kx[11], ky[11], x[101], c1[101], c2[101];
  for (int k = 0; k < 11; ++k) kx[k] = 10.0 * k;
  // Bilinear blend of the four grid curves around (s1, s2).
  const int c0 = s[1] < 0 ? 0 : 1, r0 = s[2] < 0 ? 0 : 1;
  // The sign picks the pair of grid columns and gc the place between them: -40 gives columns 0 and
  // 1 at 0.6, +40 gives columns 1 and 2 at 0.4, and 0 lands on column 1. Controls are expected
  // within -100..100.
  const double gc = s[1] < 0 ? (s[1] + 100) / 100.0 : s[1] / 100.0;
  const double gr = s[2] < 0 ? (s[2] + 100) / 100.0 : s[2] / 100.0;
  for (int k = 0; k < 11; ++k) {
    const auto at = [k](int r, int c) { return double(fYNTable[11 * (3 * r + c) + k]); };
    const double lo = (1 - gc) * at(r0, c0) + gc * at(r0, c0 + 1);
    const double hi = (1 - gc) * at(r0 + 1, c0) + gc * at(r0 + 1, c0 + 1);
    ky[k] = (1 - gr) * lo + gr * hi;
  }
  MRESULT r = aceGenerateCubicBSpline(x, c1, 101, kx, ky, 11);
  if (r != MERR_NONE) return r;
  for (int k = 0; k < 11; ++k) ky[k] = kx[k];
  const double dd = s[3] / 100.0, aa = s[0] / 100.0;
  // Starting from the identity, s[3] bends knots 0 to 4 and s[0] bends knots 6 to 9. Knots 5 and
  // 10 stay fixed, so the middle and the white end do not move.
  for (int k = 0; k <= 4; ++k) ky[k] += dd * fYNTable[11 * (dd > 0 ? 9 : 10) + k];
  for (int k = 6; k <= 9; ++k) ky[k] += aa * fYNTable[11 * (aa >= 0 ? 9 : 10) + k];
  r = aceGenerateCubicBSpline(x, c2, 101, kx, ky, 11);
  if (r != MERR_NONE) return r;
  double cc[101];
  for (int k = 0; k <= 100; ++k) {
    // Computes c1(c2(k)) by interpolation. The spline clamps to 255, not 100, so c2 may pass the
    // end: 103 gives j = nx = 100 and f = 3, and the weights -2 and 3 still sum to 1, giving
    // c1[100].
    const MInt32 j = MipClampI(QvDoubleToInt32(c2[k]), 0, 100), nx = j + 1 < 100 ? j + 1 : 100;
    const double f = c2[k] - j;
    cc[k] = (1 - f) * c1[j] + f * c1[nx];
  }
  for (int i = 0; i < 256; ++i) {
    // The factor is 100 / 255, from byte to percent; the 2.55 below scales back.
    const double u = i * 0.3921568627450981;
    const MInt32 j = QvDoubleToInt32(u), nx = j + 1 < 100 ? j + 1 : 100;
    const double f = u - j;
    out[i] = MByte(MipClamp255(QvDoubleToInt32(((1 - f) * cc[j] + f * cc[nx]) * 2.55 + 0.5)));
  }
  return MERR_NONE;
}
