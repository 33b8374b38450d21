// Dynamic-lighting parameters: the tone curve of the dynamic-lighting effect, computed from the
// image itself. A luma histogram gives the log-average, the black and white levels and the share
// of dark pixels; they drive a shadow-lifting Bezier curve and then a global tone-mapping
// operator.
#include <cstring>

#include "effects/mip_internal.h"
#include "qvui/qvmem.h"

namespace {

// Halves go up: the half is added before the conversion, so 6.5 becomes 7.
MInt32 Round(double v) {
  return QvDoubleToInt32(v + 0.5);
}

// Luma histogram of every pixel (64-bit counts).
void Histogram(const MBITMAP *bmp, const MIPPixelInfo &pix, MInt64 *h) {
  const MInt32 bpp = pix.lBytesPerPixel[0];
  for (MInt32 i = 0; i < bmp->height; ++i) {
    const MByte *row = bmp->plane[0] + MInt64(i) * bmp->pitch[0];
    for (MInt32 j = 0; j < bmp->width; ++j) {
      if (pix.lClass == MIP_CLASS_GREY) {
        ++h[row[j]];
        continue;
      }
      MUInt32 word = 0;
      for (MInt32 k = 0; k < bpp; ++k) word |= MUInt32(row[MInt64(j) * bpp + k]) << (8 * k);
      MUInt32 c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = ((word >> pix.lChannelPos[k]) << (32 - pix.lChannelWidth[k])) >> 24;
      // The weights add up to 128, so the index cannot pass 255.
      ++h[(32 * c[0] + 83 * c[1] + 13 * c[2]) >> 7];
    }
  }
}

}  // namespace

MRESULT MdDL_CreateParam(const MBITMAP *bitmap, MInt32 a, MInt32 b, MByte *out) {
  if (!out) return MERR_INVALID_PARAM;
  // Clearing comes before the other checks, so a later refusal leaves 256 zero bytes in out.
  std::memset(out, 0, 256);
  if (!bitmap) return MERR_INVALID_PARAM;
  MIPPixelInfo pix{};
  if (mbf_GetPixInfo(bitmap->colorId, &pix) != MERR_NONE ||
      (pix.lClass != MIP_CLASS_RGB && pix.lClass != MIP_CLASS_GREY))
    return MERR_UNSUPPORTED;
  if (MipCheckBitmap(bitmap, &pix) != MERR_NONE) return MERR_INVALID_PARAM;
  MInt64 *h = static_cast<MInt64 *>(MMemAlloc(nullptr, 2 * 256 * sizeof(MInt64)));
  if (!h) return MERR_NO_MEMORY;
  MInt64 *s = h + 256;
  std::memset(h, 0, 256 * sizeof(MInt64));
  Histogram(bitmap, pix, h);

  // Integer division drops remainders, so n below can be less than the pixel count; the averages
  // must divide by n.
  s[0] = (h[0] + h[1]) / 2;
  s[255] = (h[254] + h[255]) / 2;
  for (int i = 1; i < 255; ++i) s[i] = (h[i - 1] + h[i] + h[i + 1]) / 3;
  MInt64 n = 0;
  for (int i = 0; i < 256; ++i) n += s[i];
  if (n == 0) {  // one or two pixels: smoothing leaves nothing, take the raw counts
    std::memcpy(s, h, 256 * sizeof(MInt64));
    for (int i = 0; i < 256; ++i) n += s[i];
  }
  MInt64 dark = 0;
  for (int i = 0; i < 50; ++i) dark += s[i];
  // The dark share is a whole percentage of levels 0 to 49. With b = 50 and 30 percent dark, bb is
  // (1500 + 50) / 100 = 15.
  const MInt64 bb = (MInt64(b > 10 ? b : 10) * (n != 0 ? dark * 100 / n : 100) + 50) / 100;

  MInt64 sum = 0;
  for (int i = 1; i < 256; ++i) sum += (MInt64(log_table[i]) * s[i]) >> 10;
  MInt32 d = Round(std::exp(double(sum) / double(n)));
  MInt32 lo = 0, hi = 255;
  while (lo < 255 && s[lo] < 1) ++lo;
  while (hi > 0 && s[hi] < 1) --hi;
  // These limits keep d at 5 or more, so the divisions by d further down are defined.
  const MInt32 e = lo > 5 ? lo : 5, w = hi > 250 ? hi : 250;
  if (d < e) d = e + 2;
  if (d > w) d = w - 2;
  d = MipClampI(d, 0, 255);

  const double span = double(log_table[w]) - log_table[e];
  // The exponent is -1 when d sits at e and 1 when it sits at w, which scales a by 1/4 to 4. A
  // lone pixel of level 255 makes e equal w, and the exponent is then 0.
  const double expo = span == 0 ? 0 : (2.0 * log_table[d] - log_table[e] - log_table[w]) / span;
  const MInt32 g = MipClampI(Round((a > 9 ? a : 9) * std::pow(4.0, expo)), 1, 100);

  MInt32 q[256];
  // Levels that no curve sample reaches keep their own value.
  for (int v = 0; v < 256; ++v) q[v] = v;
  // A bb of 10 gives hh = 18, moving the middle control point from (51, 51) to (33, 69) and the
  // fourth one's height from 153 to 144.
  const MInt64 hh = bb * 261120 / 144800;
  const double px[5] = {1, 26, double(51 - hh), 153, 255};
  const double py[5] = {1, 26, double(51 + hh), double(153 - hh / 2), 255};
  for (int k = 0; k < 1000; ++k) {
    const double t = k / 1000.0, u = 1 - t;
    const double wgt[5] = {u * u * u * u, 4 * u * u * u * t, 6 * u * u * t * t, 4 * u * t * t * t,
                           t * t * t * t};
    double x = 0, y = 0;
    for (int c = 0; c < 5; ++c) x += wgt[c] * px[c], y += wgt[c] * py[c];
    // When several samples round to one level, the last one wins.
    q[MipClampI(Round(x), 0, 255)] = MipClampI(Round(y), 0, 255);
  }
  // wl is the value m takes at q[v] = w, so that level comes out as 255 and higher ones are
  // capped.
  const double kk = g / 100.0, wl = w * kk / d;
  for (int v = 0; v < 256; ++v) {
    const double m = kk / d * q[v];
    const MInt32 c = Round((m / (wl * wl) + 1) * m * 255 / (m + 1));
    out[v] = MByte(c < 255 ? (c < 0 ? 0 : c) : 255);
  }
  MMemFree(nullptr, h);
  return MERR_NONE;
}
