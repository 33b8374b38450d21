// The generic kernel's effects whose output pixel depends on other pixels: filters over a window,
// block and pattern effects, and geometric resampling. Neighbours are read from the line arrays
// with columns clamped to the image, so results do not depend on how the caller cuts the image.
// Effects that only have a fast path pass the source through here.
#include "effects/ip_kernel.h"

namespace mipk {
namespace {

// Runs a window step: out = f(x, y, centre) with reads of any neighbour through `at`.
template <class L, class F>
void WindowLoop(const L &lay, Env &e, F &&f) {
  for (MInt32 y = e.r[1]; y < e.r[3]; ++y) {
    MByte *in[3], *out[3];
    lay.Rows(e.src, y, in);
    lay.Rows(e.dst, y, out);
    for (MInt32 x = e.r[0]; x < e.r[2]; ++x) {
      MInt32 c[3], o[3];
      lay.Read(in, x, c);
      // The output starts as a copy of the centre pixel, so a step that returns early, or sets
      // only o[0], leaves the remaining channels at their source values. Several effects below
      // depend on this.
      o[0] = c[0], o[1] = c[1], o[2] = c[2];
      f(x, y, c, o);
      ClampOut(e.ctx, o);
      lay.Write(out, x, o);
    }
  }
}

// The 3 x 3 window of pixel (x, y), q[0] top-left .. q[8] bottom-right.
template <class L>
void Window3(const L &lay, const Env &e, MInt32 x, MInt32 y, MInt32 (*q)[3]) {
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) Get(lay, e, e.src, y - 1 + j, x - 1 + i, q[3 * j + i]);
}

MInt32 Abs(MInt32 v) {
  return v < 0 ? -v : v;
}

}  // namespace

// Picks the effect and runs its per-pixel step through WindowLoop; the cartoon pair has its own
// loop because its box sums slide along the row. The rectangle e.r limits what is written, while
// neighbours may be read from outside it.
template <class L>
void GenericWindow(const L &lay, Env &e) {
  MIPContext *ctx = e.ctx;
  const MByte *t = e.t;
  const MInt32 *p = e.p;
  constexpr bool rgb = L::kRgb;
  // Outside RGB layouts only channel 0 is filtered and stands in for luma; the other two keep what
  // WindowLoop copied.
  const int nc = rgb ? 3 : 1;
  switch (ctx->effectId) {
    case MIP_EFFECT_SHARPEN: {
      const MInt32 *s = reinterpret_cast<const MInt32 *>(t);
      // The table holds one 32-bit strength per output row, so 48 rows need 192 bytes. With a
      // shorter table s[y] would run past its end, and the step copies the source instead.
      const bool perRow = ctx->lutSize >= 4 * ctx->dstHeight;  // only formats with strengths
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        if (!perRow) return;
        MInt32 q[9][3];
        Window3(lay, e, x, y, q);
        MInt32 lap[3];
        for (int k = 0; k < 3; ++k) {
          MInt32 sum = 0;
          for (int i = 0; i < 9; ++i) sum += q[i][k];
          // Eight times the centre minus its eight neighbours, so a flat area gives 0. A centre of
          // 110 among 100s gives 990 - 910 = 80.
          lap[k] = 9 * c[k] - sum;
        }
        const MInt32 l = rgb ? MLuma(e, c[0], c[1], c[2]) : c[0];
        const MInt32 lam = rgb ? MLuma(e, lap[0], lap[1], lap[2]) : lap[0];
        // Small differences are left alone so that faint noise is not amplified. Beyond the limit
        // the strength is in 1/256 units: 80 at strength 64 adds 20. RGB adds the same luma change
        // to the three channels.
        if (lam >= -48 && lam <= 48) return;
        const MInt32 f = Cl(l + ((MInt64(lam) * s[y]) >> 8));
        if (rgb)
          for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + f - l);
        else
          o[0] = f;
      });
      return;
    }
    case MIP_EFFECT_DESPECKLE:
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        MInt32 q[9][3];
        Window3(lay, e, x, y, q);
        for (int k = 0; k < nc; ++k) {
          // g1 and g2 are the gradients along the two diagonals. The mean is taken only where both
          // are small, which keeps edges. The centre is in neither gradient nor in the mean, so a
          // lone 255 among 100s has gradients of 0 and becomes 800 >> 3 = 100. Each channel
          // decides for itself.
          const MInt32 g1 = (q[5][k] + q[8][k] + q[7][k]) - (q[1][k] + q[3][k] + q[0][k]);
          const MInt32 g2 = (q[3][k] + q[6][k] + q[7][k]) - (q[1][k] + q[5][k] + q[2][k]);
          if (Abs(g1) <= 63 && Abs(g2) <= 63)
            o[k] =
                (q[0][k] + q[1][k] + q[2][k] + q[3][k] + q[5][k] + q[6][k] + q[7][k] + q[8][k]) >>
                3;
        }
      });
      return;
    case MIP_EFFECT_EMBOSS: {
      const MInt32 d = p[0];
      const bool grey = p[1] != 0;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        MInt32 n[3];
        Get(lay, e, e.src, y + d, x + d, n);
        if (rgb) {
          // The bias of 384 keeps the index positive for negative differences: luma 0 against a
          // neighbour of 255 reads t[129], and equal lumas read t[384]. The colour variant below
          // reads the same table with a bias of 256.
          const MInt32 l = DLuma(c), ln = DLuma(n), v = t[384 + l - ln];
          if (grey) {
            o[0] = o[1] = o[2] = v;
          } else {
            for (int k = 0; k < 3; ++k) o[k] = t[256 + c[k] + v - l];
          }
        } else {
          o[0] = t[384 + c[0] - n[0]];
          // 128 is neutral chroma; without the grey option the source chroma stays.
          if (grey) o[1] = o[2] = 128;
        }
      });
      return;
    }
    case MIP_EFFECT_SKETCH: {
      const bool mode = p[1] != 0;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        MInt32 a[9][3], ed[3] = {0, 0, 0};
        Window3(lay, e, x, y, a);
        for (int k = 0; k < nc; ++k) {
          const MInt32 ga = (a[7][k] - a[1][k]) + a[6][k] + a[3][k] - a[2][k] - a[5][k];
          const MInt32 gb = (a[7][k] - a[1][k]) + a[5][k] + a[8][k] - a[3][k] - a[0][k];
          // The stronger of the two diagonal gradients, doubled. A vertical edge with 0 in the
          // left column and 20 in the other two gives ga = -40 and gb = 40, hence 80. This indexes
          // a table of tones, so it is limited to 255 first.
          ed[k] = 2 * (Abs(ga) > Abs(gb) ? Abs(ga) : Abs(gb));
        }
        if (rgb) {
          const MInt32 big = MLuma(e, ed[0], ed[1], ed[2]);
          const MInt32 s = t[big < 255 ? (big < 0 ? 0 : big) : 255];
          if (mode) {
            o[0] = o[1] = o[2] = s;
            return;
          }
          const MInt32 l = MLuma(e, c[0], c[1], c[2]);
          // The tone may only darken the pixel, and tones above 180 are ignored. Luma 200 with
          // tone 150 shifts the three channels by -50, which keeps their differences.
          const MInt32 l2 = (l < s || s > 180) ? l : s;
          for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + l2 - l);
          return;
        }
        const MInt32 s = t[ed[0] < 255 ? ed[0] : 255];
        if (mode)
          o[0] = s;
        else if (s <= 180 && s < c[0])
          o[0] = s;
      });
      return;
    }
    case MIP_EFFECT_CARTOON:
    case MIP_EFFECT_CARTOON_COLOR: {
      const MInt32 rad = p[0], edge = p[1], side = 2 * rad + 1;
      const bool keep = ctx->effectId == MIP_EFFECT_CARTOON_COLOR;
      for (MInt32 y = e.r[1]; y < e.r[3]; ++y) {
        // Column sums of the box rows, slid along the row.
        MInt64 s[3] = {0, 0, 0};
        auto column = [&](MInt32 x, MInt32 sign) {
          for (MInt32 j = -rad; j <= rad; ++j) {
            MInt32 c[3];
            Get(lay, e, e.src, y + j, x, c);
            for (int k = 0; k < 3; ++k) s[k] += sign * c[k];
          }
        };
        // Primes the sums with all but the last column of the first box. The loop adds column x +
        // rad before using the sums and removes x - rad afterwards, so they cover exactly x - rad
        // to x + rad. They are rebuilt for each row and carry nothing between bands.
        for (MInt32 x = e.r[0] - rad; x < e.r[0] + rad; ++x) column(x, 1);
        MByte *in[3], *out[3];
        lay.Rows(e.src, y, in);
        lay.Rows(e.dst, y, out);
        for (MInt32 x = e.r[0]; x < e.r[2]; ++x) {
          column(x + rad, 1);
          MInt32 c[3], o[3];
          lay.Read(in, x, c);
          o[0] = c[0], o[1] = c[1], o[2] = c[2];
          const MInt64 f = rgb ? MLuma(e, s[0], s[1], s[2]) : s[0];
          const MInt32 d = rgb ? MLuma(e, c[0], c[1], c[2]) : c[0];
          // Compares the box mean with d + edge without dividing. With rad 2, d 100 and edge 4 the
          // sum must be below 25 * 104 = 2600. Pixels of 55 or darker are never flat.
          const bool flat = f < MInt64(side) * side * (d + edge) && d > 55;
          if (!keep) {
            o[0] = o[1] = o[2] = flat ? 255 : 0;
          } else if (!flat) {
            const MInt32 ev = Cl(2 * d - 234) - d;
            for (int k = 0; k < nc; ++k) o[k] = Cl(c[k] + ev);
          }
          column(x - rad, -1);
          ClampOut(ctx, o);
          lay.Write(out, x, o);
        }
      }
      return;
    }
    case MIP_EFFECT_WATER_COLOR:
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        MInt32 q[9][3];
        Window3(lay, e, x, y, q);
        MInt32 m = 255;
        // Finds the darkest luma in the window, less 20. A flat area thus has dl = 20 and becomes
        // 235, while a centre of 200 beside a 50 has dl = 170 and drops to 85, drawing a dark
        // outline.
        for (int i = 0; i < 9; ++i) {
          const MInt32 v = (rgb ? DLuma(q[i]) : q[i][0]) - 20;
          if (v < m) m = v;
        }
        const MInt32 l = (rgb ? DLuma(c) : c[0]) & 0xFF, dl = l - m;
        const MInt32 v = dl >= 256 ? 0 : (dl <= 9 ? 255 : 255 - dl);
        if (!rgb) {
          o[0] = v;
          return;
        }
        // RGB takes its colour differences from the unchanged centre and joins them to the new
        // luma v, so the hue survives the tone change.
        const MInt32 u = QvDoubleToInt32(0.436 * c[2] - 0.147 * c[0] - 0.289 * c[1] + 128) - 128;
        const MInt32 w = QvDoubleToInt32(0.615 * c[0] - 0.515 * c[1] - 0.1 * c[2] + 128) - 128;
        o[0] = Cl(QvDoubleToInt32(v + 1.14 * w));
        o[1] = Cl(QvDoubleToInt32(v - 0.396 * u - 0.581 * w));
        o[2] = Cl(QvDoubleToInt32(v + 2.029 * u));
      });
      return;
    case MIP_EFFECT_GPEN: {
      // The work buffer holds three arrays of gpenCount bytes: the phase of each diagonal group,
      // its limit and its running count. The counts outlive the call, so the result depends on the
      // order in which pixels are processed.
      MByte *buf = ctx->workBuf;
      const MInt32 m = ctx->gpenCount, w = ctx->dstWidth;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        const MInt32 l = rgb ? DLuma(c) : c[0];
        // Stretches luma 36..219 to 0..255; 100 becomes 16320 / 183 = 89.
        MInt32 ev = l <= 35 ? 0 : (l >= 220 ? 255 : (255 * l - 9180) / 183);
        MInt32 g, ph;
        // Groups the anti-diagonals in threes, g being the group and ph the line within it. At
        // width 17, pixel (10, 4) has x + y = 14, so g = 4 and ph = 2. Past the long diagonal the
        // numbering restarts from w / 3.
        if (y < w - x - 1)
          g = (x + y) / 3, ph = (x + y) % 3;
        else
          g = (y - (w - x - 1)) / 3 + w / 3, ph = (y - (w - x - 1)) % 3;
        if (g < m && ph == buf[g]) {
          MByte &count = buf[2 * m + g];
          // With a limit of 3, three pixels on the line are counted and may be shifted by 50, then
          // one is skipped and the count restarts.
          if (count + 1 > buf[m + g]) {
            count = 0;
          } else {
            ++count;
            if (ev >= 31 && ev <= 125)
              ev += 50;
            else if (ev >= 126 && ev <= 214)
              ev -= 50;
          }
        }
        if (rgb)
          o[0] = o[1] = o[2] = ev;
        else
          o[0] = ev;
      });
      return;
    }
    case MIP_EFFECT_FOCUS: {
      const MInt64 rr = p[0];
      // Ring limits at about 93, 79 and 68 percent of the radius. Inside the smallest the pixel
      // stays sharp; the blur widens outwards.
      const MInt64 r1 = rr - rr * 7 / 100, r2 = rr - rr * 21 / 100, r3 = rr - rr * 32 / 100;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        const MInt64 dx = x - p[1], dy = y - p[2], d = dy * dy + dx * dx;
        const MInt32 radius = d > r1 * r1 ? 4 : (d > r2 * r2 ? 3 : (d > r3 * r3 ? 2 : 0));
        if (!radius) return;
        // 65536 / (2 * radius + 1) rounded down, for 9, 7 and 5 samples. The blur runs along the
        // row only, and truncation turns a flat 255 into 254.
        const MInt64 wt = radius == 4 ? 7281 : (radius == 3 ? 9362 : 13107);
        MInt64 s[3] = {0, 0, 0};
        for (MInt32 i = -radius; i <= radius; ++i) {
          MInt32 c[3];
          Get(lay, e, e.src, y, x + i, c);
          for (int k = 0; k < 3; ++k) s[k] += c[k];
        }
        for (int k = 0; k < nc; ++k) o[k] = MInt32((wt * s[k]) >> 16);
      });
      return;
    }
    case MIP_EFFECT_MOSAIC: {
      const MInt32 n = p[0];
      MInt32 b = 0;
      while ((1 << b) < n) ++b;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        // Blocks are aligned to the image origin, not to the rectangle, so bands agree on them.
        const MInt32 x0 = (x >> b) << b, y0 = (y >> b) << b;
        MInt64 s[3] = {0, 0, 0};
        for (MInt32 i = 0; i < n; i += 2)
          for (MInt32 j = 0; j < n; j += 2) {
            MInt32 c[3];
            Get(lay, e, e.src, y0 + i, x0 + j, c);
            for (int k = 0; k < 3; ++k) s[k] += c[k];
          }
        // Every second row and column is sampled, so n = 8 sums 16 pixels and shifts by 4. The
        // shift equals the sample count only when n is a power of two.
        for (int k = 0; k < 3; ++k) o[k] = MInt32(s[k] >> (2 * b - 2));
      });
      return;
    }
    case MIP_EFFECT_WARP: {
      const MInt32 *tab = reinterpret_cast<const MInt32 *>(t);
      const MInt64 hh = e.h, ww = e.w;
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        // The low half of one entry and the high half of another add up to a weight index; beyond
        // the 1024 weights the pixel stays as it is.
        const MUInt32 i = (MUInt32(tab[1024 + x]) & 0xFFFFu) + (MUInt32(tab[1024 + y]) >> 16);
        if (i > 1023) return;
        const MInt64 wv = tab[i];
        // A weight of 16384 maps a pixel to itself, and smaller ones pull the read towards the
        // centre: with h = 48 and weight 8192, row 0 gives d = 35 and reads row 12. d counts rows
        // from the bottom.
        MInt64 d = (wv * (hh - 2 * y - 1) + 16384 * hh - 8192) >> 15;
        if (d > hh - 1) d = hh - 1;
        const MInt32 row = MInt32(hh - (d > 0 ? d : 0) - 1);
        MInt64 col = (wv * (2 * MInt64(x) - ww + 1) + 16384 * ww - 8192) >> 15;
        col = col < 0 ? 0 : (col > ww - 1 ? ww - 1 : col);
        Get(lay, e, e.src, row, MInt32(col), o);
      });
      return;
    }
    case MIP_EFFECT_STRAIGHTEN: {
      const MInt32 sw = e.sw, sh = e.sh, n = sw > sh ? sw : sh;
      // Two tables of n entries lie end to end, each pointer set at its middle so that signed
      // offsets from the centre index it directly.
      const MInt32 *a = reinterpret_cast<const MInt32 *>(t) + n / 2, *bt = a + n;
      const bool steep = std::fabs(p[0] * 3.1415926 / 180) > 1.5707963;
      const MIPStage &st = ctx->stages[ctx->stageIndex];
      WindowLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        const MInt32 dy = y - sh / 2, dx = x - sw / 2;
        const MInt64 sx = steep ? MInt64(a[dy]) - bt[dx] : MInt64(bt[dx]) + a[dy];
        const MInt64 sy = steep ? MInt64(a[dx]) + bt[dy] : MInt64(bt[dy]) - a[dx];
        // Rows stay inside the window the stage reads (and the line arrays).
        auto rowAt = [&](MInt64 r) {
          MInt64 lo = y - st.above, hi = y + st.below;
          return MInt32(r < lo ? lo : (r > hi ? hi : r));
        };
        // Coordinates have 16 fraction bits. The shift rounds down and the mask below gives the
        // matching fraction, also for negatives: -0.25 becomes -1 plus 0.75.
        const MInt64 r = sh / 2 + (sy >> 16), c = sw / 2 + (sx >> 16);
        if (p[1] == 0) {
          Get(lay, e, e.src, rowAt(r), MInt32(c < -1 ? -1 : (c > sw ? sw : c)), o);
          return;
        }
        const MInt64 fy = sy & 0xFFFF, fx = sx & 0xFFFF;
        MInt32 p00[3], p01[3], p10[3], p11[3];
        const MInt32 cc = MInt32(c < -1 ? -1 : (c > sw ? sw : c));
        Get(lay, e, e.src, rowAt(r), cc, p00);
        Get(lay, e, e.src, rowAt(r), cc + 1, p01);
        Get(lay, e, e.src, rowAt(r + 1), cc, p10);
        Get(lay, e, e.src, rowAt(r + 1), cc + 1, p11);
        for (int k = 0; k < 3; ++k) {
          const MInt64 right = (fy * p11[k] + (65536 - fy) * p01[k]) >> 16;
          const MInt64 left = (fy * p10[k] + (65536 - fy) * p00[k]) >> 16;
          // The weights add up to 65536, so flat areas are unchanged; fx = 16384 between left 100
          // and right 200 gives 125.
          o[k] = MInt32((fx * right + (65536 - fx) * left) >> 16);
        }
      });
      return;
    }
    default:  // the effects of the fast paths only: the source passes through
      WindowLoop(lay, e, [](MInt32, MInt32, const MInt32 *, MInt32 *) {});
      return;
  }
}

// The template body is visible only here, so a layout used by a caller elsewhere must be listed or
// the program will not link.
template void GenericWindow(const RgbLayout<2> &, Env &);
template void GenericWindow(const RgbLayout<3> &, Env &);
template void GenericWindow(const RgbLayout<4> &, Env &);
template void GenericWindow(const GreyLayout &, Env &);
template void GenericWindow(const PlanarLayout<1, 1, 1> &, Env &);
template void GenericWindow(const PlanarLayout<2, 1, 1> &, Env &);
template void GenericWindow(const PlanarLayout<1, 2, 1> &, Env &);
template void GenericWindow(const PlanarLayout<2, 2, 1> &, Env &);
template void GenericWindow(const PlanarLayout<2, 2, 2> &, Env &);

}  // namespace mipk
