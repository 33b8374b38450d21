// The per-pixel model of every effect (declared in ip_ccode_model.h): each output pixel computed
// from the whole source image as the effects are defined, sharing no code with the kernels.
//
// Sections: hue and saturation; window helpers; the per-effect switch (point effects, then
// window, block and geometric effects).
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/ip_ccode_model.h"

namespace ipmodel {

// Changes hue and then saturation around the pixel's own maximum and minimum. Equal components
// return at once because grey has no hue to turn, which also keeps the range mx - mn above zero
// for the reciprocal lookup. The hue step puts the same maximum and minimum back in new positions,
// so the mx used by the saturation step stays correct.
void HueSat(C3 &c, int hue, int s, const MByte *t) {
  const int mx = Mx(c), mn = Mn(c);
  if (mx == mn) return;
  if (hue) {
    // The table holds 16-bit reciprocals, low byte first, one for each value of mx - mn. Hue is
    // counted in 1/512 degree: the bases 0, 61440 and -61440 are 0, 120 and -120 degrees, and a
    // full turn is 184320.
    const int recip = t[28 + 2 * (mx - mn)] | (t[29 + 2 * (mx - mn)] << 8);
    int base, d;
    if (c[0] == mx)
      base = 0, d = c[1] - c[2];
    else if (c[1] == mx)
      base = 61440, d = c[2] - c[0];
    else
      base = -61440, d = c[0] - c[1];
    long long l = base + 512LL * hue + 1LL * d * recip;
    // Only one turn is added, so the sum must not lie more than a turn below zero. The shift
    // table's seventh row repeats the first and covers angles that run past a full turn.
    if (l < 0) l += 184320;
    // 60 degrees is 30720 units, and 30720 * 1092 is 33546240, just under 2^25. The top bits
    // therefore give the sector n, and the rest gives the position f within it in 1/65536. Exactly
    // 60 degrees still lands in sector 0, with f = 65520.
    const unsigned q = unsigned(l) * 1092u;
    const int n = int(q >> 25), f = int((q & 0x01FFFFFFu) >> 9);
    // The middle component climbs from the minimum to the maximum in even sectors and falls back
    // in odd ones. The shifts then choose which byte of the packed minimum, middle and maximum
    // each component receives.
    const int mid = mx - int((1LL * (mx - mn) * (n % 2 ? f : 65536 - f)) >> 16);
    const int shifts[7][3] = {{16, 8, 0}, {8, 16, 0}, {0, 16, 8}, {0, 8, 16},
                              {8, 0, 16}, {16, 0, 8}, {16, 8, 0}};
    const unsigned word = unsigned(mn) | (unsigned(mid) << 8) | (unsigned(mx) << 16);
    for (int k = 0; k < 3; ++k) c[k] = int((word >> shifts[n][k]) & 255);
  }
  if (s)
    for (int k = 0; k < 3; ++k) {
      // s is in 1/65536 of the distance to the maximum. Positive values pull components up towards
      // it, with 65536 giving grey; negative values push them away and can go below zero, hence
      // the lower clamp. The largest component never moves.
      long long v = ((1LL * c[k] << 16) + 1LL * s * (mx - c[k])) >> 16;
      if (s <= 0 && v < 0) v = 0;
      if (s > 0 && v > 254) v = 255;
      c[k] = int(v);
    }
}

namespace {

int Abs(int v) {
  return v < 0 ? -v : v;
}

// The 3 x 3 window of component k.
std::array<int, 9> Win(Image &s, int x, int y, int k) {
  std::array<int, 9> q;
  // Stored row by row, so q[4] is the pixel itself, q[1] is above it and q[3] is to its left.
  // ReadPx repeats the edge for positions outside the image.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) q[3 * j + i] = ReadPx(s, x - 1 + i, y - 1 + j)[k];
  return q;
}

bool Rgb888(const Image &s) {
  return s.id == QVCOLOR_RGB888 || s.id == QVCOLOR_BGR888;
}

// A reciprocal in 1/65536, folded for arguments of 256 and more so that it divides by the distance
// from 511: 100 gives 655 and 400 gives 65536 / 111 = 590. The two ends return 1 to avoid dividing
// by zero.
int Recip(int k) {
  return k == 0 || k == 511 ? 1 : (k < 256 ? 65536 / k : 65536 / (511 - k));
}

// The saturation scaling of three bytes with a factor in 1/1024; clamp[256 + v] clamps v.
void SatScale(int *d, int f, const MByte *clamp) {
  // The value is limited to -256..511 before the lookup, so the index stays within the table's 768
  // entries.
  auto k = [&](long long v) { return int(clamp[256 + std::max(-256LL, std::min(511LL, v))]); };
  const int mx = std::max({d[0], d[1], d[2]}), mn = std::min({d[0], d[1], d[2]}), a = mx - mn;
  const int mid = d[0] + d[1] + d[2] - mx - mn;
  // The middle byte's position between minimum and maximum, in 1/1024. It is taken before scaling
  // so that the middle can be placed at the same fraction of the new range.
  const long long q = a ? (1LL * Recip(a) * (mid - mn)) >> 6 : 0;
  // Saturation in 0..255, scaled by f, where 1024 means unchanged. For a maximum of 200 and a
  // minimum of 100, the reciprocal of 300 is 310 and s is 100 * 310 * 255 >> 16 = 120.
  const long long s = k((1LL * f * ((1LL * a * Recip(mx + mn) * 255) >> 16)) >> 10);
  const long long l = (mx + mn) >> 1;
  if (!s) {
    d[0] = d[1] = d[2] = k(l);
    return;
  }
  // Lightness up to 128 and above it need different spreads, because the room to the nearer end
  // differs. Continuing with 200 and 100: l = 150, w = 211 * 120 = 25320 and big = 3240960, which
  // gives hi = 199 and n = 100. An unchanged factor can thus still lose a level to rounding.
  const long long w = l <= 128 ? l * s : (511 - 2 * l) * s, big = l <= 128 ? w * 256 : w * 128;
  const long long hi = (big + l * 65536) >> 16, n = (l * 65536 - big) >> 16;
  const long long lo = n & 255, md = ((q * w + n * 131072) >> (l > 128 ? 18 : 17)) & 255;
  int o[3];
  // On a tie for the maximum the highest index wins. The other two positions are then told apart
  // by testing a1 against the minimum, so a tie for the minimum puts the low value in a1.
  const int imax = d[2] == mx ? 2 : (d[1] == mx ? 1 : 0);
  o[imax] = int(hi);
  const int a1 = imax == 0 ? 1 : (imax == 1 ? 2 : 1), a2 = imax == 0 ? 2 : 0;
  if (d[a1] == mn)
    o[a1] = int(lo), o[a2] = int(md);
  else
    o[a2] = int(lo), o[a1] = int(md);
  for (int j = 0; j < 3; ++j) d[j] = k(o[j]);
}

}  // namespace

// Computes one output pixel from the source. The result starts as a copy of the input, so an
// unlisted effect or an early break passes the pixel through. Some cases advance state in m (the
// noise value, the pen counters, the modulo generators), so results depend on calling this once
// per pixel in row order, as Run does. Values may leave 0..255 here.
C3 Pixel(Ctx &m, Image &src, int x, int y, bool fast) {
  const C3 c = ReadPx(src, x, y);
  C3 o = c;
  const MByte *t = m.t;
  const std::vector<MInt32> &p = m.p;
  const bool rgb = m.rgb;
  // Outside RGB, loops over nc touch only the first component, and the other two keep their source
  // values.
  const int nc = rgb ? 3 : 1;
  // A plain table effect bypasses the switch. With bit 8 set, each component has its own 256
  // entries at offsets 0, 256 and 512; otherwise all three share the first table.
  if (m.lutKind & 1) {
    const int o1 = (m.lutKind & 8) ? 256 : 0;
    return {t[c[0]], t[o1 + c[1]], t[2 * o1 + c[2]]};
  }
  switch (m.id) {
    case 0x1200:
    case 0x1100:
      break;  // the merge test has its own model
    case 0x1400:
    case 0x2E00:
      HueSat(o, p[0], p[1], t);
      break;
    case 0x1700:
      if (rgb)
        o = {Luma(c), Luma(c), Luma(c)};
      else
        o[1] = o[2] = 128;
      break;
    case 0x2000:
      for (int k = 0; k < nc; ++k) {
        // The threshold repeats every four pixels in both directions. It is compared with a
        // per-value table entry to choose between a tabulated level and the input raised by 16,
        // capped at 255.
        const int th = t[(y % 4) * 4 + x % 4];
        o[k] = t[272 + c[k]] < th ? t[16 + c[k]] : std::min(c[k] + 16, 255);
      }
      break;
    case 0x2600:
      for (int k = 0; k < 3; ++k) {
        // The generator steps once per component, in every format, and relies on unsigned
        // wrap-around. Its top byte gives -128..127, so p[0] = 32 applies that range in full. Run
        // does not restart this state, so a second run continues the sequence.
        m.noise = m.noise * 1664525u + 1u;
        o[k] = Cl(c[k] + p[0] * (int(m.noise >> 24) - 128) / 32);
      }
      break;
    case 0x2700:
      if (rgb) {
        const int k = (Mn(c) + Mx(c)) / 2;
        o = {t[k], t[256 + k], t[512 + k]};
      } else {
        // Each chroma byte selects a 16-bit entry stored low byte first. Their combined offset is
        // added to luma, and the clamp keeps the next lookup inside its 256 entries.
        const int a = t[2 * c[1]] | (t[2 * c[1] + 1] << 8),
                  b = t[512 + 2 * c[2]] | (t[513 + 2 * c[2]] << 8);
        const int g = t[1024 + Cl(c[0] + ((a + b) >> 7) - 89)];
        o = {t[1280 + g], t[1536 + g], t[1792 + g]};
      }
      break;
    case 0x2800:
      if (rgb)
        o.fill(255 - Luma(c));
      else
        o = {255 - c[0], 128, 128};
      break;
    case 0x2A00:
      // The left half is kept and reflected: at width 30, column 16 takes column 13, while column
      // 15 is still its own source.
      if (x > src.w / 2) o = ReadPx(src, src.w - x - 1, y);
      break;
    case 0x2B00: {
      const long long d = 1LL * (y - p[2]) * (y - p[2]) + 1LL * (x - p[1]) * (x - p[1]);
      for (int k = 0; k < nc; ++k) {
        // Everything is first dimmed to about 5/16. A value of 200 becomes 50 + 12 = 62, and the
        // gain below is applied to that dimmed value.
        long long b = (c[k] >> 2) + (c[k] >> 4);
        if (d < m.spotR2) {
          // f is the squared distance over the squared radius, in 1/65536. The shift must leave
          // the radius term non-zero, since it is the divisor.
          const long long f = (65536LL / (m.spotR2 >> m.spotShift)) * (d >> m.spotShift);
          // The gain is 4.5 * (1 - f), which has dropped to about one at 50973 (65533 / 65536), so
          // stopping there leaves no visible step. At the centre, a dimmed 62 becomes 279 and
          // saturates to 255.
          if (f <= 50973) {
            const long long g = (65536 - f) * 4 + ((65536 - f) >> 1);
            b = b * g > 0xFEFFFF ? 255 : (b * g) >> 16;
          }
        }
        o[k] = int(b);
      }
      break;
    }
    case 0x2F00:
      if (rgb) {
        const int k = Cl(DLuma(c) - 35);
        o = {Cl(k - 24), Cl(k + 6), Cl(k + 34)};
      } else {
        o = {Cl(c[0] - 35), 147, 110};
      }
      break;
    case 0x3300: {
      const int mx = Mx(c);
      if (mx != Mn(c))
        for (int k = 0; k < 3; ++k) o[k] = std::min(255, c[k] + (((mx - c[k]) * 45925) >> 16));
      o = {Cl(o[0] - 10), Cl(o[1] - 40), Cl(o[2] - 80)};
      break;
    }
    case 0x3400: {
      int rowW, colW;
      std::memcpy(&rowW, t + 4 * y, 4);
      std::memcpy(&colW, t + 4 * x, 4);
      // Each table word packs a signed row term in its high half and an unsigned column term in
      // its low half. Their sum is a gain in 1/256, so 256 leaves the pixel alone. For RGB the
      // luma change is added equally to all components, which keeps their differences until
      // clamping.
      const int g = (short)(unsigned(rowW) >> 16) + (colW & 0xFFFF);
      if (rgb) {
        const int e = (FLuma(c[0], c[1], c[2]) * (g - 256)) >> 8;
        for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + e);
      } else {
        o[0] = Cl((c[0] * g) >> 8);
      }
      break;
    }
    case 0x3700:
    case 0x3900: {
      const MBITMAP &tx = m.texture.texture;
      const int v = tx.plane[0][(unsigned(y) % unsigned(tx.height)) * tx.pitch[0] +
                                unsigned(x) % unsigned(tx.width)];
      const int d = (v - 128) >> m.texture.mode;
      if (rgb) {
        // The step is limited so that luma plus e stays within 0..255, and the same step is then
        // added to every component.
        const int u = DLuma(c), e = Cl(u + d) - u;
        for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + e);
      } else {
        o[0] = Cl(c[0] + d);
      }
      break;
    }
    case 0x3800: {
      const int n = p[0], px = x % n, py = y % n;
      int v = 0;
      // The tests run in order, so where conditions overlap the earlier one decides: the corner
      // with py and px both n - 1 gets 92, not 164. The tile size n must not be zero, because it
      // is the divisor above.
      if (t[py] + t[px] < 2)
        v = py == 1 ? 164 : ((py == n - 1 || px == 1) ? 92 : (px == n - 1 ? 164 : 0));
      o[0] = Cl(c[0] + v);
      if (rgb) o[1] = Cl(c[1] + v), o[2] = Cl(c[2] + v);
      break;
    }
    case 0x3C00: {
      for (int k = 0; k < 3; ++k) o[k] = 255 - c[k];
      HueSat(o, 0, 62964, t);
      const int yy = (3735 * o[2] + 19235 * o[1] + 9798 * o[0]) / 32768;
      // Blends the inverted, almost grey pixel towards white by its own luma. For grey 128 the
      // inverse is 127, and 127 * 127 / 255 + 128 gives 191. With blue forced to 255 as the
      // maximum, the last HueSat call pushes red and green down to 129.
      o[0] = int(o[0] * yy / 255.0 + 255 - yy);
      o[1] = int(o[1] * yy / 255.0 + 255 - yy);
      o[2] = 255;
      HueSat(o, 0, -62864, t);
      break;
    }
    case 0x3D00: {
      const int s = (t[768 + c[0]] + t[1024 + c[1]] + t[1280 + c[2]]) & 255;
      o = {t[s], t[256 + s], t[512 + s]};
      break;
    }
    case 0x4700:
      if (p[0] >= 256) {
        o = {t[c[0]], t[c[1]], t[c[2]]};
      } else {
        const int f = t[Luma(c)];
        o = {(c[0] * f) >> 8, (c[1] * f) >> 8, (c[2] * f) >> 8};
      }
      break;
    case 0x4A00:
      if (rgb) {
        // The tone table maps v to n, and each component keeps its distance from v. The offset n +
        // c - v ranges from -191 to 383, so the table at 512 must also be readable below its base.
        const int v = (c[0] + c[1] + c[2] + Mx(c)) >> 2, n = t[v];
        for (int k = 0; k < 3; ++k) o[k] = t[512 + n + c[k] - v];
      } else {
        o[0] = t[512 + t[c[0]]];
      }
      break;
    case 0x4B00: {
      auto v = [](long long q) { return q < 0 ? 0 : (q > 255 ? 255 : int(q)); };
      const long long r = t[c[0]], g = t[c[1]], b = t[c[2]];
      // Limits one channel before it feeds another: red and blue use their uncapped values only in
      // their own output rows, while green is capped in all three. The matrix rows are stored blue
      // first, with weights in 1/1024.
      const long long r2 = std::min<long long>(r, m.wb[11]), g2 = std::min<long long>(g, m.wb[10]),
                      b2 = std::min<long long>(b, m.wb[9]);
      const MInt32 *w = m.wb;
      o[0] = t[256 + v((w[6] * b2 + w[7] * g2 + w[8] * r) >> 10)];
      o[1] = t[256 + v((w[3] * b2 + w[4] * g2 + w[5] * r2) >> 10)];
      o[2] = t[256 + v((w[0] * b + w[1] * g2 + w[2] * r2) >> 10)];
      break;
    }
    case 0x4C00: {
      const long long d = 1LL * (y - p[2]) * (y - p[2]) + 1LL * (x - p[1]) * (x - p[1]),
                      e = 1LL * p[0] * p[0];
      if (d < e / 4) break;
      // The factor is 4/3 of 65536 divided by the squared radius, so s starts at 0 at half the
      // radius (d = e / 4) and reaches 65536, full grey, at the radius. Pixels nearer the centre
      // have already left the case.
      const long long s =
          d > e ? 65536
                : ((d * (long long)(unsigned)(87381.33333333333 / double(e) * 1024)) >> 10) - 21845;
      const int mx = Mx(c);
      if (mx == Mn(c)) break;
      for (int k = 0; k < 3; ++k) {
        long long v = ((1LL * c[k] << 16) + s * (mx - c[k])) >> 16;
        if (s <= 0 && v < 0) v = 0;
        if (s > 0 && v > 254) v = 255;
        o[k] = int(v);
      }
      break;
    }
    case 0x4D00:
      for (int k = 0; k < 3; ++k) o[k] = t[256 * Mx(c) + c[k]];
      break;
    case 0x4E00:
      if (rgb) {
        const C3 w = {t[768 + c[0]], t[768 + c[1]], t[768 + c[2]]};
        const int k = Cl(DLuma(w) - 10);
        o = {Cl(int(k - 46.739999999999995)), Cl(int(k + 9.108 + 23.820999999999998)),
             Cl(int(k - 46.667))};
      }
      break;
    case 0x5000:
      o[0] = t[c[0]], o[1] = t[c[1]];
      break;
    case 0x5100: {  // the vignette after the colour stage
      const int mode = p[0] & 255;
      if (mode == 0) {
        auto sc = [](int v, int mul, int off, int k1, int k2) {
          return v >= 128 ? Cl((1024 * v - Abs(mul * v - off) + k1) >> 10)
                          : Cl((1024 * v + Abs(410 * v - 26240) - k2) >> 10);
        };
        o = {sc(Cl(c[0] + 20), 410, 78720, 10854, 41574),
             sc(Cl(c[1] + 20), 819, 157248, 42189, 36454),
             sc(Cl(c[2] - 10), 819, 157248, 47309, 31334)};
      } else if (mode == 1) {
        int v[3] = {Cl(c[2] + 80), Cl(c[1] + 10), Cl(c[0] - 80)};  // blue, green, red
        int ix = 0, in = 0;
        for (int j = 1; j < 3; ++j) {
          if (v[j] > v[ix]) ix = j;
          if (v[j] < v[in]) in = j;
        }
        // Both indices agree only when all three values are equal. Moving one of them keeps 3 - ix
        // - in a valid third index.
        if (ix == in) in = ix == 0 ? 1 : 0;
        const int im = 3 - ix - in;
        const long long mx = v[ix], mn = v[in], md = v[im], s = mx + mn, l = s / 2;
        auto rec = [&](long long i) {
          int r;
          std::memcpy(&r, t + 1536 + 4 * i, 4);
          return (long long)r;
        };
        long long a = l, b = l, mid = l;
        if (mx != mn) {
          const long long h = (rec(mx - mn) * (md - mn)) >> 6;
          if (l < 128) {
            const long long w = l * (Cl(((mx - mn) * rec(s)) >> 8) >> 1);
            b = Cl((l * 65536 - w * 256) >> 16), a = Cl((l * 65536 + w * 256) >> 16);
            mid = Cl((b * 131072 + h * w) >> 17);
          } else {
            const long long w = (511 - 2 * l) * (Cl(((mx - mn) * rec(511 - s)) >> 8) >> 1);
            b = Cl((l * 65536 - w * 128) >> 16), a = Cl((l * 65536 + w * 128) >> 16);
            mid = Cl((b * 262144 + h * w) >> 18);
          }
        }
        v[ix] = int(a), v[in] = int(b), v[im] = int(mid);
        for (int &q : v) q = Cl((1434 * q - 31593) >> 10);
        o = {v[2], v[1], v[0]};
      }
      const double fy0 = float(1048576.0f / float(175 * src.h)),
                   fx0 = float(1048576.0f / float(145 * src.w));
      // The weights normalise distance by image size, around a centre at 120/256 of the height and
      // 135/256 of the width. After the shift by 30, tt is about 1024 at a vertical distance of
      // 175/256 of the height, or a horizontal one of 145/256 of the width.
      const unsigned long long fy = (unsigned long long)(float(fy0 * fy0)),
                               fx = (unsigned long long)(float(fx0 * fx0));
      const long long dy = 256LL * y - 120LL * src.h, dx = 256LL * x - 135LL * src.w;
      const unsigned long long d =
          (unsigned long long)(dy * dy) * fy + (unsigned long long)(dx * dx) * fx;
      const unsigned long long tt = d >> 30;
      // Darkening in 1/256 grows quadratically up to tt = 512, then linearly. The pieces meet: 512
      // gives 60 and so does 513, while 1126 gives 232, the constant used beyond it.
      long long mm = (d >= (1ULL << 62) || tt > 1126)
                         ? 232
                         : (tt > 512 ? Cl((long long)(tt * 4605 - 1375260) >> 14)
                                     : Cl((long long)(tt * tt * 240) >> 20));
      for (int k = 0; k < 3; ++k) o[k] = Cl((o[k] * 256LL - mm * o[k]) >> 8);
      break;
    }
    // ---- windows --------------------------------------------------------------------------
    case 0x1A00:
      if (fast) {
        // The fast path scales the difference from the local mean by p[0] / 25 + 1. Since 3640 /
        // 32768 is slightly under 1/9, flat areas shift too: a flat 100 has mean 99, and at p[0] =
        // 25 it becomes 99 + 2 = 101.
        const long long kk = (long long)((p[0] / 25.0 + 1) * 65536);
        if (KindOf(src) == kRgb) {  // per byte of the 24-bit pixel
          C3 q = o;
          for (int k = 0; k < 3; ++k) {
            const std::array<int, 9> w = Win(src, x, y, k);
            int s = 0;
            for (int v : w) s += v;
            const long long mm = (1LL * s * 3640) >> 15,
                            idx = mm + ((kk * (c[k] - mm) + 0x8000) >> 16);
            q[k] = Cl(idx);
          }
          o = q;
        } else {
          const std::array<int, 9> w = Win(src, x, y, 0);
          int s = 0;
          for (int v : w) s += v;
          const long long mm = (1LL * s * 3640) >> 15;
          o[0] = Cl(mm + ((kk * (c[0] - mm) + 0x8000) >> 16));
        }
      } else {
        int lap[3];
        for (int k = 0; k < 3; ++k) {
          const std::array<int, 9> w = Win(src, x, y, k);
          int s = 0;
          for (int v : w) s += v;
          lap[k] = 9 * c[k] - s;
        }
        const int l = rgb ? FLuma(c[0], c[1], c[2]) : c[0],
                  lam = rgb ? FLuma(lap[0], lap[1], lap[2]) : lap[0];
        // The slower path changes only pixels whose Laplacian luma exceeds 48 in size, with a
        // strength read from the table by row. Weaker detail passes through unchanged.
        if (lam < -48 || lam > 48) {
          int sy;
          std::memcpy(&sy, t + 4 * y, 4);
          const int f = Cl(l + ((1LL * lam * sy) >> 8));
          if (rgb)
            for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + f - l);
          else
            o[0] = f;
        }
      }
      break;
    case 0x1B00: {
      const int n = p[0], hh = n / 2;
      // The rounded 1024 / n is applied twice, dropping the fraction each time. At n = 3 the
      // factor is 341, so a flat 100 sums to 900, then 299, then 99. The window spans exactly n
      // only when n is odd.
      const long long tt = (long long)(double(1024.0f / float(n)) + 0.5);
      for (int k = 0; k < 3; ++k) {
        long long s = 0;
        for (int j = -hh; j <= hh; ++j)
          for (int i = -hh; i <= hh; ++i) s += ReadPx(src, x + i, y + j)[k];
        o[k] = Cl((tt * ((tt * s) >> 10)) >> 10);
      }
      break;
    }
    case 0x1C00:
      for (int k = 0; k < nc; ++k) {
        const std::array<int, 9> q = Win(src, x, y, k);
        const int g1 = q[5] + q[8] + q[7] - q[1] - q[3] - q[0],
                  g2 = q[3] + q[6] + q[7] - q[1] - q[5] - q[2];
        // Only where both diagonal differences are small is the pixel replaced by the mean of its
        // eight neighbours, itself left out. Stronger edges stay as they are.
        if (Abs(g1) <= 63 && Abs(g2) <= 63)
          o[k] = (q[0] + q[1] + q[2] + q[3] + q[5] + q[6] + q[7] + q[8]) >> 3;
      }
      break;
    case 0x1D00: {
      const C3 n = ReadPx(src, x + p[0], y + p[0]);
      if (rgb) {
        // Both lookups use one table: base 384 is base 256 moved up by 128, so equal lumas read
        // the entry for 128.
        const int l = DLuma(c), v = t[384 + l - DLuma(n)];
        if (p[1])
          o.fill(v);
        else
          for (int k = 0; k < 3; ++k) o[k] = t[256 + c[k] + v - l];
      } else {
        o[0] = t[384 + c[0] - n[0]];
        if (p[1]) o[1] = o[2] = 128;
      }
      break;
    }
    case 0x1E00: {
      int e[3] = {0, 0, 0};
      for (int k = 0; k < nc; ++k) {
        const std::array<int, 9> a = Win(src, x, y, k);
        const int ga = a[7] - a[1] + a[6] + a[3] - a[2] - a[5],
                  gb = a[7] - a[1] + a[5] + a[8] - a[3] - a[0];
        e[k] = 2 * std::max(Abs(ga), Abs(gb));
      }
      if (rgb) {
        const int s = t[std::min(FLuma(e[0], e[1], e[2]), 255)];
        if (p[1]) {
          o.fill(s);
        } else {
          // The edge value replaces luma only when it is no brighter than the pixel and at most
          // 180, so this mode can only darken.
          const int l = FLuma(c[0], c[1], c[2]), l2 = (l < s || s > 180) ? l : s;
          for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + l2 - l);
        }
      } else {
        const int s = t[std::min(e[0], 255)];
        if (p[1] || (s <= 180 && s < c[0])) o[0] = s;
      }
      break;
    }
    case 0x2200: {
      // Histogram of the window rows (reflected) in row order, the best bin kept incrementally.
      const int n = p[0], hh = n / 2;
      auto refl = [&](int r) {
        r = r < 0 ? -r : r;
        return r > src.h - 1 ? 2 * (src.h - 1) - r : r;
      };
      const RgbFields f = FieldsOf(src.id);
      auto at = [&](int r, int col) {
        return ReadPx(src, std::max(0, std::min(src.w - 1, col)), refl(r));
      };
      auto bin = [&](const C3 &q) { return Luma(q) >> 3; };
      (void)f;
      int hist[32] = {}, best = 0, count = 0;
      C3 out{};
      auto add = [&](const C3 &q) {
        const int b = bin(q);
        // The >= lets a later pixel win a tie, and the output is the last pixel added when its bin
        // became or stayed the best.
        if (++hist[b] >= count) best = b, count = hist[b], out = q;
      };
      // Replay the row from its first pixel (the row starts at column 0 in the model).
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) add(at(y - hh + j, 0 - hh + i));
      for (int xx = 1; xx <= x; ++xx)
        for (int j = 0; j < n; ++j) {
          const int b = bin(at(y - hh + j, xx - hh - 1));
          --hist[b];
          // Removing a column lowers the best count without searching for a fuller bin. The result
          // therefore depends on the whole history of the row, which is why each pixel replays it
          // from column 0.
          if (b == best) --count;
          add(at(y - hh + j, xx - hh + n - 1));
        }
      o = out;
      break;
    }
    case 0x2500: {
      int wv[1024 + 8192];
      (void)wv;
      auto word = [&](int i) {
        int v;
        std::memcpy(&v, t + 4 * i, 4);
        return v;
      };
      const unsigned i = (unsigned(word(1024 + x)) & 0xFFFF) + (unsigned(word(1024 + y)) >> 16);
      if (i > 1023) break;
      const long long w = word(int(i)), hh = src.h, ww = src.w;
      // Rows are worked out from the bottom up and flipped back when read, so rounding follows
      // that direction. A scale of 16384 is the identity: the column formula then reduces to x and
      // the row to y.
      const long long d = std::min((w * (hh - 2 * y - 1) + 16384 * hh - 8192) >> 15, hh - 1);
      const long long col =
          std::max(0LL, std::min(ww - 1, (w * (2LL * x - ww + 1) + 16384 * ww - 8192) >> 15));
      o = ReadPx(src, int(col), int(hh - std::max(d, 0LL) - 1));
      break;
    }
    case 0x2C00:
    case 0x3500: {
      const int r = p[0], side = 2 * r + 1;
      long long s[3] = {0, 0, 0};
      for (int j = -r; j <= r; ++j)
        for (int i = -r; i <= r; ++i) {
          const C3 q = ReadPx(src, x + i, y + j);
          for (int k = 0; k < 3; ++k) s[k] += q[k];
        }
      const long long f = rgb ? FLuma(s[0], s[1], s[2]) : s[0];
      const int d = rgb ? FLuma(c[0], c[1], c[2]) : c[0];
      // Compares the window mean with d + p[1] without dividing, by scaling the right side by the
      // number of samples.
      const bool flat = f < 1LL * side * side * (d + p[1]) && d > 55;
      if (m.id == 0x2C00) {
        o.fill(flat ? 255 : 0);
      } else if (!flat) {
        // Doubles contrast around 234, the level that maps to itself: 100 falls to 0, while 240
        // rises to 246.
        const int e = Cl(2 * d - 234) - d;
        for (int k = 0; k < nc; ++k) o[k] = Cl(c[k] + e);
      }
      break;
    }
    case 0x3100: {
      const long long rr = p[0], r1 = rr - rr * 7 / 100, r2 = rr - rr * 21 / 100,
                      r3 = rr - rr * 32 / 100;
      const long long d = 1LL * (y - p[2]) * (y - p[2]) + 1LL * (x - p[1]) * (x - p[1]);
      // The blur is horizontal only and widens outwards. For p[0] = 100 the steps lie at radii 68,
      // 79 and 93, with 5, 7 and 9 samples; the weights are 65536 divided by those counts.
      const int rad = d > r1 * r1 ? 4 : d > r2 * r2 ? 3 : d > r3 * r3 ? 2 : 0;
      if (!rad) break;
      const long long w = rad == 4 ? 7281 : rad == 3 ? 9362 : 13107;
      for (int k = 0; k < nc; ++k) {
        long long s = 0;
        for (int i = -rad; i <= rad; ++i) s += ReadPx(src, x + i, y)[k];
        o[k] = int((w * s) >> 16);
      }
      break;
    }
    case 0x3F00: {
      const bool f888 = fast && Rgb888(src),
                 fastLuma = fast && KindOf(src) != kRgb && KindOf(src) != kGrey;
      (void)fastLuma;
      auto luma = [&](const C3 &q) { return !rgb ? q[0] : (f888 ? Luma(q) : DLuma(q)); };
      int mn = 255;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) mn = std::min(mn, luma(ReadPx(src, x + i, y + j)) - 20);
      // The minimum includes the pixel itself and is lowered by 20, so a flat area gives dl = 20
      // and a light 235. Pixels brighter than a neighbour come out darker.
      const int dl = (luma(c) & 255) - mn;
      const int v = dl >= 256 ? 0 : (dl <= 9 ? 255 : 255 - dl);
      if (!rgb) {
        o[0] = v;
      } else if (f888) {
        const long long V = 32768LL * v, r = c[0], g = c[1], b = c[2];
        const long long W = (20152 * r - 3277 * b - 16875 * g) >> 15;
        const long long U = ((14287 * b - 4817 * r - 9470 * g + 0x400000) >> 15) - 128;
        o = {Cl((V + 37355 * W) >> 15), Cl((V - 12976 * U - 19038 * W) >> 15),
             Cl((V + 66482 * U) >> 15)};
      } else {
        // Adding 128 inside the conversion and removing it afterwards rounds negative chroma down:
        // -0.5 becomes 127 - 128 = -1 rather than 0.
        const int U = int(0.436 * c[2] - 0.147 * c[0] - 0.289 * c[1] + 128) - 128;
        const int W = int(0.615 * c[0] - 0.515 * c[1] - 0.1 * c[2] + 128) - 128;
        o = {Cl(int(v + 1.14 * W)), Cl(int(v - 0.396 * U - 0.581 * W)), Cl(int(v + 2.029 * U))};
      }
      break;
    }
    case 0x4200: {
      // n must be a power of two and at least 2. Every second row and column is sampled, so n = 8
      // sums 16 pixels and shifts by 4. Blocks crossing the image edge count repeated edge pixels.
      const int n = p[0], b = __builtin_ctz(unsigned(n)), x0 = x / n * n, y0 = y / n * n;
      long long s[3] = {0, 0, 0};
      for (int i = 0; i < n; i += 2)
        for (int j = 0; j < n; j += 2) {
          const C3 q = ReadPx(src, x0 + j, y0 + i);
          for (int k = 0; k < 3; ++k) s[k] += q[k];
        }
      for (int k = 0; k < 3; ++k) o[k] = int(s[k] >> (2 * b - 2));
      break;
    }
    case 0x4400: {
      const int n = std::max(src.w, src.h);
      auto A = [&](int i) {
        int v;
        std::memcpy(&v, t + 4 * (i + n / 2), 4);
        return (long long)v;
      };
      auto B = [&](int i) {
        int v;
        std::memcpy(&v, t + 4 * (n + i + n / 2), 4);
        return (long long)v;
      };
      const int dy = y - src.h / 2, dx = x - src.w / 2;
      const bool steep = std::fabs(p[0] * 3.1415926 / 180) > 1.5707963;
      const long long sx = steep ? A(dy) - B(dx) : B(dx) + A(dy),
                      sy = steep ? A(dx) + B(dy) : B(dy) - A(dx);
      // Rows are held to the stage's own window around y before ReadPx applies the image edge.
      // Without this the model would read rows that the stage does not keep, and steep angles
      // would differ.
      auto row = [&](long long r) {
        return int(std::max<long long>(y - m.above, std::min<long long>(y + m.below, r)));
      };
      const long long r = src.h / 2 + (sy >> 16), cc = src.w / 2 + (sx >> 16);
      // Limiting to -1 and the width keeps far-off columns in range for int while both col and col
      // + 1 still fall on the same edge pixel.
      const int col = int(std::max(-1LL, std::min<long long>(src.w, cc)));
      if (p[1] == 0) {
        o = ReadPx(src, col, row(r));
      } else {
        // The arithmetic shift rounds down and the mask gives the matching positive fraction, so
        // an offset of -0.25 is pixel -1 plus 0.75. Blending runs vertically first, losing the
        // fraction before the horizontal step.
        const long long fy = sy & 0xFFFF, fx = sx & 0xFFFF;
        const C3 a = ReadPx(src, col, row(r)), b = ReadPx(src, col + 1, row(r)),
                 d = ReadPx(src, col, row(r + 1)), e = ReadPx(src, col + 1, row(r + 1));
        for (int k = 0; k < 3; ++k)
          o[k] = int((fx * ((fy * e[k] + (65536 - fy) * b[k]) >> 16) +
                      (65536 - fx) * ((fy * d[k] + (65536 - fy) * a[k]) >> 16)) >>
                     16);
      }
      break;
    }
    case 0x4F00: {
      const int l = rgb ? (fast && Rgb888(src) ? Luma(c) : DLuma(c)) : c[0];
      int e = l <= 35 ? 0 : (l >= 220 ? 255 : (255 * l - 9180) / 183);
      const int w = m.w, mm = m.gpenCount;
      // Diagonals are grouped in threes, and numbering restarts at w / 3 from the diagonal through
      // the top right corner. At width 30, x + y = 28 gives group 9, phase 1, and 29 gives group
      // 10, phase 0.
      const int g = y < w - x - 1 ? (x + y) / 3 : (y - (w - x - 1)) / 3 + w / 3;
      const int ph = y < w - x - 1 ? (x + y) % 3 : (y - (w - x - 1)) % 3;
      if (g < mm && ph == m.gpen[g]) {
        MByte &cnt = m.gpen[2 * mm + g];
        // The counter advances only on pixels of the group's chosen diagonal. With a limit of 2,
        // two pixels are altered and the third resets the counter and stays as it is.
        if (cnt + 1 > m.gpen[mm + g]) {
          cnt = 0;
        } else {
          ++cnt;
          if (e >= 31 && e <= 125)
            e += 50;
          else if (e >= 126 && e <= 214)
            e -= 50;
        }
      }
      if (rgb)
        o.fill(e);
      else
        o[0] = e;
      break;
    }
    case 0x5200: {
      // Both generators step for every pixel before use, even where the result is not needed, so
      // the sequence follows processing order. The top six bits index a 64-entry table.
      m.cs = m.cs * 1664525u + 1u, m.rs = m.rs * 1664525u + 1u;
      const int n = p[0], jc = t[m.cs >> 26], jr = t[m.rs >> 26];
      const C3 q = ReadPx(src, x + jc < n ? 0 : x, y + jr - n);
      if (rgb)
        o = q;
      else
        o[0] = q[0];
      break;
    }
    case 0x5300: {
      auto l = [&](int xx, int yy) {
        const C3 q = ReadPx(src, xx, yy);
        return (77 * q[0] + 150 * q[1] + 29 * q[2] + 128) >> 8;
      };
      int left = l(x - 1, y), right = l(x + 1, y);
      // Side neighbours outside the image are taken from the opposite side rather than the
      // repeated edge; rows still repeat the edge.
      if (x == 0) left = right;
      if (x == src.w - 1) right = left;
      const int me = l(x, y), a = (left + l(x, y - 1) + right + l(x, y + 1) + 2 * me) / 6;
      // Smoothing affects only the highlights: a mean of 144 becomes 144 + 13 * 4 = 196, while a
      // mean of 128 or less keeps the pixel's own luma.
      const long long hl = a > 128 ? std::min(255, a + 13 * int(std::sqrt(double(a - 128)))) : me;
      const long long r = c[0], g = c[1], b = c[2];
      const long long w = (40305 * r - 33751 * g - 6553 * b) >> 16;
      const long long u = (28574 * b - 9634 * r - 18940 * g) >> 16;
      o = {Cl(((hl << 16) + 74711 * w) >> 16), Cl(((hl << 16) - 25952 * u - 38076 * w) >> 16),
           Cl(((hl << 16) + 132973 * u) >> 16)};
      break;
    }
    case 0x5400: {
      // Auto fix works on the pixel's bytes in memory order.
      auto fix = [&](int xx, int yy) {
        const MByte *px =
            &src.At(0, std::max(0, std::min(src.w - 1, xx)), std::max(0, std::min(src.h - 1, yy)));
        int b[3] = {px[0], px[1], px[2]};
        if (p[22] || p[2] || p[1] || p[0])
          b[0] = t[512 + b[0]], b[1] = t[256 + b[1]], b[2] = t[b[2]];
        // The factor is in 1/1024: p[3] = 50 gives 1536 and -100 gives 0, which turns the pixel
        // grey.
        if (p[3]) SatScale(b, int((p[3] / 100.0 + 1) * 1024), t + 4608);
        b[0] = t[768 + b[0]], b[1] = t[1024 + b[1]], b[2] = t[1280 + b[2]];
        auto word = [&](int at) {
          int v;
          std::memcpy(&v, t + at, 4);
          return v;
        };
        if (p[19])
          for (int &v : b) v = Cl(v + word(2560 + 4 * v));
        if (p[20]) {
          // One offset, chosen by luma, is taken from all three bytes. The red weight falls on
          // byte 2, matching the reversed table order used above.
          const int k = word(3584 + 4 * ((9798 * b[2] + 19235 * b[1] + 3735 * b[0]) >> 15));
          for (int &v : b) v = Cl(v - k);
        }
        return std::array<int, 3>{b[0], b[1], b[2]};
      };
      std::array<int, 3> b = fix(x, y);
      // The first and last columns get the tone steps but no sharpening, while the top and bottom
      // rows are sharpened using repeated rows. Every neighbour goes through fix first, so the
      // mean is of corrected bytes, not source bytes.
      if (p[8] && x != 0 && x != src.w - 1) {
        const long long kk = (long long)((p[8] / 20.0 + 1) * 65536);
        std::array<int, 3> out;
        for (int j = 0; j < 3; ++j) {
          int s = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) s += fix(x + dx, y + dy)[j];
          const long long mm = (1LL * s * 3640) >> 15;
          out[j] = Cl(mm + ((kk * (b[j] - mm) + 0x8000) >> 16));
        }
        b = out;
      }
      // Back to components through the format's byte roles.
      o = src.id == QVCOLOR_BGR888 ? C3{b[0], b[1], b[2]} : C3{b[2], b[1], b[0]};
      break;
    }
    default:
      break;
  }
  return o;
}

}  // namespace ipmodel
