// The portable kernels: the entry that tries the fast paths first and falls back to the generic
// kernel. The generic kernel reads and writes every accepted format through one pixel layout,
// a template parameter: the effect is chosen once per call and its per-pixel step is inlined
// into the loop of that layout, so no pixel pays a call per component.
//
// In place, shared chroma samples are read from a copy of their row taken before the row's first
// pixel writes them, so every sample comes out as out of place: the last covering pixel's result
// from the unmodified sample.
#include <cstring>

#include "effects/ip_kernel.h"

namespace {

using namespace mipk;

// Read on each call to MIPEffectProcess_C. It is one flag for the whole process, so setting it
// affects every context until it is set back.
bool g_forceGeneric = false;

// Runs a point step over the rectangle: out = f(x, y, in), then the clamp enables.
template <class L, class F>
void PointLoop(const L &lay, Env &e, F &&f) {
  MIPContext *ctx = e.ctx;
  const MInt32 *r = e.r;
  // Chroma rows are never negative, so -1 makes the first row of the rectangle take its copy.
  MInt32 cached = -1;
  for (MInt32 y = r[1]; y < r[3]; ++y) {
    MByte *in[3], *out[3];
    lay.Rows(e.src, y, in);
    lay.Rows(e.dst, y, out);
    // The copy is needed only when source and destination share the chroma row. Otherwise the
    // writes cannot disturb samples that later pixels still have to read.
    if (L::kChroma && ctx->chromaCache && in[1] == out[1]) {
      // In place: read this chroma row from a copy taken before its first pixel is written.
      MByte *c1 = ctx->chromaCache, *c2 = ctx->chromaCache + ctx->dstWidth;
      const MInt32 cy = y / ctx->pix.lVDiv[1];
      // With a vertical divisor of 2, rows 4 and 5 both map to chroma row 2. The copy is taken at
      // row 4 and must not be taken again at row 5, because row 4 has already written its results
      // there.
      if (cy != cached) {
        const MInt32 h = ctx->pix.lHDiv[1], step = ctx->pix.lClass == MIP_CLASS_YUV_SPECIAL ? 2 : 1;
        // First byte and end byte of the samples the rectangle covers. Columns 3 to 7 with a
        // divisor of 2 give bytes 1 to 3 at step 1, or 2 to 6 at step 2. The end never passes
        // dstWidth, so the two copies cannot overlap in the cache.
        const MInt64 a = MInt64(r[0] / h) * step, b = MInt64((r[2] - 1) / h) * step + 1;
        std::memcpy(c1 + a, in[1] + a, size_t(b - a));
        std::memcpy(c2 + a, in[2] + a, size_t(b - a));
        cached = cy;
      }
      in[1] = c1, in[2] = c2;
    }
    for (MInt32 x = r[0]; x < r[2]; ++x) {
      MInt32 c[3], o[3];
      lay.Read(in, x, c);
      // The output starts as the input. A step may therefore set only the components it changes,
      // or ignore c and work on o in place.
      o[0] = c[0], o[1] = c[1], o[2] = c[2];
      f(x, y, c, o);
      ClampOut(ctx, o);
      lay.Write(out, x, o);
    }
  }
}

// ---- point steps -----------------------------------------------------------------------------

void HueSat(MInt32 *c, MInt32 hue, MInt32 sat, const MByte *table) {
  // Rotates the hue, then scales the distance of each component from the maximum. Grey has no hue
  // and no distance to scale, so it returns unchanged, which also means a zero difference never
  // indexes the table. The table holds seven rows of four shift bytes, then 16-bit factors from
  // byte 28, indexed by maximum minus minimum.
  const MInt32 mx = Max3(c), mn = Min3(c);
  if (mx == mn) return;
  if (hue != 0) {
    MUInt16 recip;
    std::memcpy(&recip, table + 28 + 2 * (mx - mn), 2);
    MInt32 base, t;
    if (c[0] == mx)
      base = 0, t = c[1] - c[2];
    else if (c[1] == mx)
      base = 61440, t = c[2] - c[0];
    else
      base = -61440, t = c[0] - c[1];
    // The hue angle in units of 1/512 degree: the full circle is 184320 and the bases are 0, 120
    // and -120 degrees, according to which component is largest.
    MInt32 l = base + 512 * hue + t * MInt32(recip);
    if (l < 0) l += 184320;
    // One sector of 60 degrees is 30720 units, and 30720 * 1092 falls just below 2^25. The top
    // seven bits therefore number the sector and the rest is the position inside it.
    const MUInt32 q = MUInt32(l) * 1092u;
    const MInt32 n = MInt32(q >> 25);
    const MInt32 f = MInt32((q - (q & 0xFE000000u)) >> 9);
    // The middle component rises through even sectors and falls through odd ones. Pure red turned
    // by 120 degrees has l = 61440, which lands at the end of sector 1 with f = 65504, so mid is
    // 255 - 254 = 1 and the result is (1, 255, 0).
    const MInt32 mid = mx - MInt32((MInt64(mx - mn) * ((n & 1) ? f : 65536 - f)) >> 16);
    // Minimum, middle and maximum are packed into one word, and the sector's row of shifts deals
    // them out to the components. Sector numbers above 6 share the last row.
    const MUInt32 word = MUInt32(mn) | (MUInt32(mid) << 8) | (MUInt32(mx) << 16);
    const MByte *sec = table + 4 * (n < 6 ? n : 6);
    for (int k = 0; k < 3; ++k) c[k] = MInt32((word >> sec[k]) & 0xFF);
  }
  if (sat != 0)
    for (int k = 0; k < 3; ++k) {
      // sat is in 1/65536. Positive values pull each component towards the maximum, which fades
      // the colour, and negative values push it away. The maximum itself never moves. With sat
      // 62964 and a maximum of 200, a component of 100 becomes 196.
      MInt32 v = MInt32(((MInt64(c[k]) << 16) + MInt64(sat) * (mx - c[k])) >> 16);
      if (sat <= 0 && v < 0) v = 0;
      if (sat > 0 && v > 254) v = 255;
      c[k] = v;
    }
}

}  // namespace

void _HueSaturationProcess(MInt32 *c, MInt32 hue, MInt32 sat, const MByte *table) {
  HueSat(c, hue, sat, table);
}

// Inverts, fades almost to grey, lightens towards white as the luma falls, forces the third
// component to 255 and then spreads the others away from it. Mid grey 128 inverts to 127, becomes
// 191 in the first two components and ends as (129, 129, 255). Both HueSat calls pass hue 0, so
// the table is never read.
void _NeonProcess(MInt32 *c, MInt32, MInt32, const MByte *table) {
  for (int k = 0; k < 3; ++k) c[k] = 255 - c[k];
  HueSat(c, 0, 62964, table);
  // The weights add up to 32768, so white keeps a luma of exactly 255.
  const MInt32 y = (3735 * c[2] + 19235 * c[1] + 9798 * c[0]) / 32768;
  c[0] = QvDoubleToInt32(c[0] * y / 255.0 + 255 - y);
  c[1] = QvDoubleToInt32(c[1] * y / 255.0 + 255 - y);
  c[2] = 255;
  HueSat(c, 0, -62864, table);
}

// Adds a pseudo-random offset to each component. The generator advances three times per pixel and
// its state lives in the context, so the result depends on the order in which pixels are visited,
// and a later call continues the sequence.
void _NoiseProcessEX(MIPContext *ctx, const MByte *, MInt32 *out, const MInt32 *in) {
  MUInt32 x = ctx->noiseState;
  const MInt32 a = ctx->param[0];
  for (int k = 0; k < 3; ++k) {
    x = x * 1664525u + 1u;
    // Only the top byte of the state is used, as -128 to 127. With an amount of 20 the largest
    // rise is 20 * 127 / 32 = 79; the division truncates towards zero.
    out[k] = MipClamp255(in[k] + a * (MInt32(x >> 24) - 128) / 32);
  }
  ctx->noiseState = x;
}

void _FocalWhiteBlackProcess(MIPContext *ctx, MInt32 row, MInt32 col, MInt32 *out,
                             const MInt32 *in) {
  // param holds the radius, the centre column and the centre row. Distances stay squared, so no
  // root is needed. Inside half the radius (a quarter of its square) the pixel is returned
  // untouched.
  const MInt64 dx = col - ctx->param[1], dy = row - ctx->param[2];
  const MInt64 d = dy * dy + dx * dx, e = MInt64(ctx->param[0]) * ctx->param[0];
  for (int k = 0; k < 3; ++k) out[k] = in[k];
  if (d < e / 4) return;
  MInt64 s = 65536;
  // Between half and full radius the strength grows linearly with the squared distance: 0 at a
  // quarter of e, 21845 (one third) at half of e and 65536 at e. Beyond the radius it stays at
  // 65536, where each component equals the maximum and the pixel is grey.
  if (d <= e)
    s = ((d * MInt64(QvDoubleToUInt32(87381.33333333333 / double(e) * 1024))) >> 10) - 21845;
  const MInt32 mx = Max3(in), mn = Min3(in);
  if (mx == mn) return;
  for (int k = 0; k < 3; ++k) {
    MInt64 v = ((MInt64(in[k]) << 16) + s * (mx - in[k])) >> 16;
    if (s <= 0 && v < 0) v = 0;
    if (s > 0 && v > 254) v = 255;
    out[k] = MInt32(v);
  }
}

void _MoonNightProcess(MIPContext *ctx, MInt32, MInt32, const MByte *table, MInt32 *out,
                       const MInt32 *in) {
  (void)ctx;
  MInt32 wv[3];
  // The components pass through the 256 entries at offset 768 before the luma is taken. All three
  // outputs are then offsets from that one luma, so the original hue is lost.
  for (int k = 0; k < 3; ++k) wv[k] = table[768 + in[k]];
  const MInt32 l = QvDoubleToInt32(0.299 * wv[0] + 0.587 * wv[1] + 0.114 * wv[2]);
  const MInt32 k = MipClamp255(l - 10);
  out[0] = MipClamp255(QvDoubleToInt32(k - 46.739999999999995));
  out[1] = MipClamp255(QvDoubleToInt32((k + 9.108) + 23.820999999999998));
  out[2] = MipClamp255(QvDoubleToInt32(k - 46.667));
}

namespace {

// White balance: linearise, apply the matrix with the channel limits, encode.
void WhiteBalance(const MIPContext *ctx, const MByte *t, MInt32 *c) {
  const MInt32 *w = ctx->wb;
  // The first 256 entries linearise and the next 256 encode. The limits in w[9] to w[11] cap each
  // linear channel before it contributes to the others.
  const MInt64 r = t[c[0]], g = t[c[1]], b = t[c[2]];
  const MInt64 r2 = r < w[11] ? r : w[11], g2 = g < w[10] ? g : w[10], b2 = b < w[9] ? b : w[9];
  auto v = [](MInt64 x) { return x < 0 ? 0 : (x > 255 ? 255 : MInt32(x)); };
  // The matrix is stored with its rows and columns reversed, blue first, and 1024 stands for 1.0.
  // The red row uses the uncapped r and the blue row the uncapped b, while green is capped in all
  // three rows. The results are held to 0..255 because they index the encoding table.
  const MInt32 o0 = v((w[6] * b2 + w[7] * g2 + w[8] * r) >> 10);
  const MInt32 o1 = v((w[3] * b2 + w[4] * g2 + w[5] * r2) >> 10);
  const MInt32 o2 = v((w[0] * b + w[1] * g2 + w[2] * r2) >> 10);
  c[0] = t[256 + o0], c[1] = t[256 + o1], c[2] = t[256 + o2];
}

void Spotlight(const MIPContext *ctx, MInt32 x, MInt32 y, MInt32 *c, bool rgb) {
  // Dims the picture to about 5/16 and multiplies that by a gain that is highest at the centre.
  // Outside RGB only the first component changes.
  const MInt64 dx = x - ctx->param[1], dy = y - ctx->param[2];
  const MInt64 d = dy * dy + dx * dx, big = ctx->spotR2;
  const MInt32 s = ctx->spotShift;
  MInt64 g = -1;
  if (d < big) {
    const MInt64 div = big >> s;
    // The squared distance as a fraction of spotR2 in 1/65536. Both are shifted down first, and a
    // divisor that becomes zero is replaced by the full factor.
    const MInt64 f = (div ? 65536 / div : 65536) * (d >> s);
    // The gain is 4.5 * (1 - f), in 1/65536. At f = 50973 it is 65533, almost exactly 1, so the
    // lit area meets the dimmed surroundings without a visible step. At the centre a value of 100
    // is dimmed to 31 and raised to 139.
    if (f <= 50973) g = (65536 - f) * 4 + ((65536 - f) >> 1);
  }
  for (int k = 0; k < (rgb ? 3 : 1); ++k) {
    MInt64 b = (c[k] >> 2) + (c[k] >> 4);
    if (g >= 0) {
      const MInt64 prod = b * g;
      b = prod > 0xFEFFFF ? 255 : prod >> 16;
    }
    c[k] = MInt32(b);
  }
}

// The texture's value under the pixel, tiled from the image's origin.
MInt32 TextureValue(const MIPContext *ctx, MInt32 x, MInt32 y, MInt32 *shift) {
  MIPTextureParam t;
  // The parameter words are copied into the structure rather than cast, which avoids any alignment
  // or aliasing assumption.
  std::memcpy(&t, ctx->param, sizeof t);
  *shift = t.mode;
  // The remainders use image coordinates, so the tiles stay in place whatever rectangle is
  // processed. The texture's width and height must not be zero.
  const MUInt32 tx = MUInt32(x) % MUInt32(t.texture.width),
                ty = MUInt32(y) % MUInt32(t.texture.height);
  return t.texture.plane[0][MInt64(ty) * t.texture.pitch[0] + tx];
}

// ---- the generic kernel, one layout ---------------------------------------------------------

template <class L>
void Generic(Env &e) {
  const L lay(e.ctx->pix);
  MIPContext *ctx = e.ctx;
  const MByte *t = e.t;
  const MInt32 *p = e.p;
  constexpr bool rgb = L::kRgb;
  const MInt32 id = MInt32(ctx->effectId);
  // The order of these tests matters: a merge, a plain table, the hue effects and the matrix each
  // return before the switch, so an effect id is looked up there only when none of them applies.
  if (ctx->mergeFlag) {
    const MInt64 a = p[0];
    PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
      MInt32 ov[3] = {ctx->fill[0], ctx->fill[1], ctx->fill[2]};
      if (ctx->hasOverlay) {
        // Overlay and mask rows are indexed by the destination row, but their columns need the
        // offsets ovlX and maskX subtracted.
        MByte *rows[3] = {e.ovl[0][y], e.ovl[1] ? e.ovl[1][y] : nullptr,
                          e.ovl[2] ? e.ovl[2][y] : nullptr};
        lay.Read(rows, x - ctx->ovlX, ov);
      }
      if (ctx->hasMask) {
        // Mask byte 0 gives the overlay its full weight and 255 keeps the pixel. At opacity 100
        // the weight is 100 * 81 * 255 / 2^21, so 255 over 0 gives 251; the branch without a mask
        // gives 252. Negative differences round down, so 0 over 255 without a mask leaves 2.
        const MInt64 wgt = a * 81 * (255 - e.mask[y][x - ctx->maskX]);
        for (int k = 0; k < 3; ++k) o[k] = c[k] + MInt32(((ov[k] - c[k]) * wgt) >> 21);
      } else {
        for (int k = 0; k < 3; ++k) o[k] = c[k] + MInt32(((ov[k] - c[k]) * (a * 648)) >> 16);
      }
    });
    return;
  }
  if (ctx->lutKind & kLutPlain) {
    // Without kLutThree both offsets are 0 and the components share a single table.
    const MInt32 o1 = (ctx->lutKind & kLutThree) ? 256 : 0, o2 = 2 * o1;
    PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
      o[0] = t[c[0]], o[1] = t[o1 + c[1]], o[2] = t[o2 + c[2]];
    });
    return;
  }
  if (id == MIP_EFFECT_HUE_SATURATION || id == MIP_EFFECT_HUE_PRESET_VIVID) {
    PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *, MInt32 *o) { HueSat(o, p[0], p[1], t); });
    return;
  }
  if (ctx->kernelFlags & 2) {
    const MInt32 *m = ctx->constants;
    PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
      // Each row of constants is three weights and an offset, all scaled by 256. The offset is
      // added before the shift, so it carries fractions too.
      for (int k = 0; k < 3; ++k)
        o[k] = MInt32((MInt64(m[4 * k]) * c[0] + MInt64(m[4 * k + 1]) * c[1] +
                       MInt64(m[4 * k + 2]) * c[2] + m[4 * k + 3]) >>
                      8);
    });
    return;
  }
  switch (id) {
    case MIP_EFFECT_GREY:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        if (rgb)
          o[0] = o[1] = o[2] = Luma(c);
        else
          o[1] = o[2] = 128;
      });
      return;
    case MIP_EFFECT_DITHER:
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        // A 4 x 4 threshold pattern fixed to image coordinates, so neighbouring rectangles join
        // without a seam. The tables after it give, per input value, the level to compare (from
        // 272) and the darker output (from 16).
        const MInt32 th = t[(y & 3) * 4 + (x & 3)];
        for (int k = 0; k < (rgb ? 3 : 1); ++k)
          o[k] = t[272 + c[k]] < th ? t[16 + c[k]] : (c[k] + 16 < 255 ? c[k] + 16 : 255);
      });
      return;
    case MIP_EFFECT_NOISE:
      PointLoop(lay, e,
                [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) { _NoiseProcessEX(ctx, t, o, c); });
      return;
    case MIP_EFFECT_OLD_PHOTO:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        if (rgb) {
          const MInt32 k = (Min3(c) + Max3(c)) / 2;
          o[0] = t[k], o[1] = t[256 + k], o[2] = t[512 + k];
          return;
        }
        // Outside RGB, two tables of 16-bit entries turn the chroma into a correction of the luma.
        // The result passes through one curve and then picks all three output components, so the
        // source chroma survives only through that correction.
        MUInt16 a, b;
        std::memcpy(&a, t + 2 * c[1], 2);
        std::memcpy(&b, t + 512 + 2 * c[2], 2);
        const MInt32 u = c[0] + ((MInt32(a) + MInt32(b)) >> 7) - 89;
        const MInt32 g = t[1024 + Cl(u)];
        o[0] = t[1280 + g], o[1] = t[1536 + g], o[2] = t[1792 + g];
      });
      return;
    case MIP_EFFECT_GREY_NEGATIVE:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        if (rgb)
          o[0] = o[1] = o[2] = 255 - Luma(c);
        else
          o[0] = 255 - c[0], o[1] = o[2] = 128;
      });
      return;
    case MIP_EFFECT_MOONLIGHT:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        // Both branches darken by 35 and tint. A luma of 135 gives k = 100 and the colour (76,
        // 106, 134); outside RGB the tint is a fixed chroma pair instead.
        if (rgb) {
          const MInt32 k = Cl(DLuma(c) - 35);
          o[0] = Cl(k - 24), o[1] = Cl(k + 6), o[2] = Cl(k + 34);
        } else {
          o[0] = Cl(c[0] - 35), o[1] = 147, o[2] = 110;
        }
      });
      return;
    case MIP_EFFECT_HUE_PRESET_MUTED:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        const MInt32 mx = Max3(c);
        if (mx != Min3(c))
          for (int k = 0; k < 3; ++k) {
            // Moves each component about 70% of the way to the maximum before the fixed offsets
            // are taken off: (200, 100, 50) becomes (200, 170, 155) and then (190, 130, 75).
            const MInt32 v = c[k] + (((mx - c[k]) * 45925) >> 16);
            o[k] = v < 255 ? v : 255;
          }
        o[0] = Cl(o[0] - 10), o[1] = Cl(o[1] - 40), o[2] = Cl(o[2] - 80);
      });
      return;
    case MIP_EFFECT_GLOW: {
      const MInt32 *g = reinterpret_cast<const MInt32 *>(t);
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        // Each table word carries two halves: the signed upper one is indexed by row and the
        // unsigned lower one by column. Their sum is the gain, with 256 as no change.
        const MInt32 gw = MInt32(MInt16(MUInt32(g[y]) >> 16)) + MInt32(MUInt32(g[x]) & 0xFFFF);
        if (rgb) {
          // RGB adds one luma-based amount to all three components, so their differences survive.
          // A luma of 100 at gain 384 adds 50.
          const MInt32 ev = MInt32((MInt64(MLuma(e, c[0], c[1], c[2])) * (gw - 256)) >> 8);
          for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + ev);
        } else {
          o[0] = Cl((MInt64(c[0]) * gw) >> 8), o[1] = Cl(c[1]), o[2] = Cl(c[2]);
        }
      });
      return;
    }
    case MIP_EFFECT_TEXTURE:
    case MIP_EFFECT_TEXTURE2:
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        MInt32 shift = 0;
        const MInt32 v = TextureValue(ctx, x, y, &shift);
        // 128 in the texture is neutral, and a larger shift weakens it: a value of 160 with shift
        // 1 adds 16.
        const MInt32 d = (v - 128) >> shift;
        if (rgb) {
          const MInt32 u = DLuma(c), ev = Cl(u + d) - u;
          for (int k = 0; k < 3; ++k) o[k] = Cl(c[k] + ev);
        } else {
          o[0] = Cl(c[0] + d);
        }
      });
      return;
    case MIP_EFFECT_GRID3D: {
      const MInt32 n = p[0];
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        const MInt32 px = x % n, py = y % n;
        MInt32 v = 0;
        // The order of the tests settles the corners: row 1 wins over both columns, and the last
        // row wins over the last column. In a cell of 4, the pixel at column 3, row 1 gets 164 and
        // the one at column 3, row 3 gets 92.
        if (t[py] + t[px] < 2)
          v = py == 1 ? 164 : ((py == n - 1 || px == 1) ? 92 : (px == n - 1 ? 164 : 0));
        for (int k = 0; k < 3; ++k) o[k] = (rgb || k == 0) ? Cl(c[k] + v) : Cl(c[k]);
      });
      return;
    }
    case MIP_EFFECT_NEON:
      PointLoop(lay, e,
                [&](MInt32, MInt32, const MInt32 *, MInt32 *o) { _NeonProcess(o, 0, 0, t); });
      return;
    case MIP_EFFECT_FIRE_LIGHT:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        // The mask keeps the sum within the 256 entries of each output curve, so a sum of 260
        // reads entry 4.
        const MInt32 s = (t[768 + c[0]] + t[1024 + c[1]] + t[1280 + c[2]]) & 0xFF;
        o[0] = t[s], o[1] = t[256 + s], o[2] = t[512 + s];
      });
      return;
    case MIP_EFFECT_AUTO_EXPOSURE:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        // From 256 up the table maps components directly. Below that it holds a gain indexed by
        // luma, in 1/256; being a byte it stays under 1, so this branch never brightens. A gain of
        // 128 turns 200 into 100.
        if (p[0] >= 256) {
          for (int k = 0; k < 3; ++k) o[k] = t[c[k]];
        } else {
          const MInt32 f = t[Luma(c)];
          for (int k = 0; k < 3; ++k) o[k] = (c[k] * f) >> 8;
        }
      });
      return;
    case MIP_EFFECT_HIGHLIGHT_SHADOW:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        if (rgb) {
          // v is the mean of the three components and their maximum, and the curve's shift n - v
          // is added to each component. The sum can be negative or exceed 255, so the second table
          // is entered at 512 to leave room on both sides.
          const MInt32 v = (c[0] + c[1] + c[2] + Max3(c)) >> 2, n = t[v];
          for (int k = 0; k < 3; ++k) o[k] = t[512 + n + c[k] - v];
        } else {
          o[0] = t[512 + t[c[0]]];
        }
      });
      return;
    case MIP_EFFECT_WHITE_BALANCE:
      PointLoop(lay, e,
                [&](MInt32, MInt32, const MInt32 *, MInt32 *o) { WhiteBalance(ctx, t, o); });
      return;
    case MIP_EFFECT_FOCAL_BW:
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
        _FocalWhiteBlackProcess(ctx, y, x, o, c);
      });
      return;
    case MIP_EFFECT_DYNAMIC_LIGHTING:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        // The table is 256 curves of 256 bytes, and the pixel's largest component chooses the
        // curve for all three.
        const MInt32 m = Max3(c) * 256;
        for (int k = 0; k < 3; ++k) o[k] = t[m + c[k]];
      });
      return;
    case MIP_EFFECT_MOON_NIGHT:
      // Outside RGB the step is empty, but the loop still has to run to copy the pixels and apply
      // the clamp enables.
      if (rgb)
        PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *c, MInt32 *o) {
          _MoonNightProcess(ctx, y, x, t, o, c);
        });
      else
        PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *, MInt32 *) {});
      return;
    case MIP_EFFECT_CONTRAST_STRETCH:
      PointLoop(lay, e, [&](MInt32, MInt32, const MInt32 *c, MInt32 *o) {
        o[0] = t[c[0]], o[1] = t[c[1]];
      });
      return;
    case MIP_EFFECT_SPOTLIGHT:
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        Spotlight(ctx, x, y, o, rgb);
      });
      return;
    case MIP_EFFECT_MIRROR:
      PointLoop(lay, e, [&](MInt32 x, MInt32 y, const MInt32 *, MInt32 *o) {
        // The mirrored column is read within the rectangle: a caller's source covers only it.
        if (x > e.sw / 2) {
          const MInt32 m = e.sw - x - 1;
          Get(lay, e, e.src, y, m < e.r[0] ? e.r[0] : (m >= e.r[2] ? e.r[2] - 1 : m), o);
        }
      });
      return;
    default:
      GenericWindow(lay, e);
      return;
  }
}

}  // namespace

void MipForceGenericKernel(bool on) {
  g_forceGeneric = on;
}

MInt32 MIPEffectProcess_C(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                          MIPLines *ovl, MIPLines mask) {
  if (!g_forceGeneric) {
    // 0 means the fast path did the work, and a lack of memory is reported to the caller. Any
    // other result falls through to the generic kernel, which processes the whole rectangle again,
    // so a fast path that declines must not have changed the source, the destination or the
    // context's running state.
    const MInt32 r = MIPEffectProcess_C_Optimized(ctx, rect, dst, src, ovl, mask);
    if (r == 0 || r == MInt32(MERR_NO_MEMORY)) return r;
  }
  return MIPEffectProcess_C_Slow(ctx, rect, dst, src, ovl, mask);
}

MInt32 MIPEffectProcess_C_Slow(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                               MIPLines *ovl, MIPLines mask) {
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) return 0;
  // The initialisers are positional and must follow the member order of Env. The two trailing
  // zeros are filled in by SourceColumns just below.
  Env e{ctx,
        rect,
        dst,
        src,
        ovl,
        mask,
        ctx->lut,
        ctx->param,
        ctx->dstWidth,
        ctx->dstHeight,
        ctx->srcWidth,
        ctx->srcHeight,
        ctx->rgb2yuv[0],
        ctx->rgb2yuv[1],
        ctx->rgb2yuv[2],
        ctx->rgb2yuv[3],
        0,
        0};
  SourceColumns(ctx, &e.c0, &e.c1);
  const MIPPixelInfo &pix = ctx->pix;
  switch (pix.lClass) {
    case MIP_CLASS_RGB:
      if (pix.lBytesPerPixel[0] == 2)
        Generic<RgbLayout<2>>(e);
      else if (pix.lBytesPerPixel[0] == 3)
        Generic<RgbLayout<3>>(e);
      else
        Generic<RgbLayout<4>>(e);
      return 0;
    case MIP_CLASS_GREY:
      Generic<GreyLayout>(e);
      return 0;
    case MIP_CLASS_YUV_SPECIAL:
      Generic<PlanarLayout<2, 2, 2>>(e);
      return 0;
    default: {
      // The chroma divisors as two digits, horizontal first: 22 halves both directions and 21 only
      // the width. Combinations not listed are read as full-resolution chroma.
      const MInt32 key = pix.lHDiv[1] * 10 + pix.lVDiv[1];
      if (key == 22)
        Generic<PlanarLayout<2, 2, 1>>(e);
      else if (key == 21)
        Generic<PlanarLayout<2, 1, 1>>(e);
      else if (key == 12)
        Generic<PlanarLayout<1, 2, 1>>(e);
      else
        Generic<PlanarLayout<1, 1, 1>>(e);
      return 0;
    }
  }
}

// Reads one pixel using layout values known only at run time. The column is held within the range
// from SourceColumns, but the row is not, so the caller must pass one that exists in the line
// table.
void GetPixelDataEx(const MIPContext *ctx, MInt32 row, MInt32 col, MInt32 *c, MIPLines *lines,
                    MInt32 planes, const MInt32 *bpp, MInt32 cls) {
  const MIPPixelInfo &pix = ctx->pix;
  MInt32 first, last;
  SourceColumns(ctx, &first, &last);
  const MInt32 x = col < first ? first : (col > last ? last : col);
  if (cls == MIP_CLASS_RGB) {
    const MByte *p = lines[0][row] + MInt64(x) * bpp[0];
    MUInt32 w = 0;
    for (MInt32 k = 0; k < bpp[0] && k < 4; ++k) w |= MUInt32(p[k]) << (8 * k);
    for (int k = 0; k < 3; ++k)
      c[k] = MInt32(((w >> pix.lChannelPos[k]) << (32 - pix.lChannelWidth[k])) >> 24);
    return;
  }
  for (MInt32 k = 0; k < planes; ++k) {
    const MInt32 step = bpp[k] * (cls == MIP_CLASS_YUV_SPECIAL && k > 0 ? 2 : 1);
    c[k] = lines[k][row / pix.lVDiv[k]][MInt64(x / pix.lHDiv[k]) * step];
  }
}

namespace {

constexpr MInt32 TempEntry(int k) {
  // Reciprocals in 1/65536 that rise again past the middle: 255 and 256 both give 257, and 510
  // gives 65536. The two ends get 1 because their divisor would be zero.
  return k == 0 || k == 511 ? 1 : (k < 256 ? 65536 / k : 65536 / (511 - k));
}

struct TempTable {
  MInt32 v[512];
  constexpr TempTable() : v() {
    for (int k = 0; k < 512; ++k) v[k] = TempEntry(k);
  }
};

constexpr TempTable kTempTable2;

MByte ClampLookup(const MByte *clamp, MInt64 v) {
  // clamp points to 768 entries with the one for 0 at index 256, so v is first limited to
  // -256..511.
  return clamp[256 + (v < -256 ? -256 : (v > 511 ? 511 : v))];
}

}  // namespace

const MInt32 temp_table2[512] = {
#define T8(k)                                                                         \
  kTempTable2.v[k], kTempTable2.v[k + 1], kTempTable2.v[k + 2], kTempTable2.v[k + 3], \
      kTempTable2.v[k + 4], kTempTable2.v[k + 5], kTempTable2.v[k + 6], kTempTable2.v[k + 7]
#define T64(k) \
  T8(k), T8(k + 8), T8(k + 16), T8(k + 24), T8(k + 32), T8(k + 40), T8(k + 48), T8(k + 56)
    T64(0),   T64(64),  T64(128), T64(192), T64(256),
    T64(320), T64(384), T64(448)
#undef T64
#undef T8
};

// Scales the saturation of one pixel in place by factor / 1024, working from its lightness l (half
// of maximum plus minimum) and rebuilding the three values around it. The saturation s comes from
// the range a times a reciprocal, on a scale of 255.
void MipSaturationScale(MByte *d0, MByte *d1, MByte *d2, MInt32 factor, const MByte *clamp) {
  const MInt32 v0 = *d0, v1 = *d1, v2 = *d2;
  const MInt32 c[3] = {v0, v1, v2};
  const MInt32 mx = Max3(c), mn = Min3(c), a = mx - mn, mid = v0 + v1 + v2 - mx - mn;
  // Where the middle value lies between minimum and maximum, in 1/1024. A grey pixel has no range
  // and takes 0.
  const MInt64 q = a == 0 ? 0 : (MInt64(temp_table2[a]) * (mid - mn)) >> 6;
  const MInt64 s =
      ClampLookup(clamp, (MInt64(factor) * ((MInt64(a) * temp_table2[mx + mn] * 255) >> 16)) >> 10);
  const MInt64 l = (mx + mn) >> 1;
  if (s == 0) {
    *d0 = *d1 = *d2 = ClampLookup(clamp, l);
    return;
  }
  const MInt64 w = l <= 128 ? l * s : (511 - 2 * l) * s;
  const MInt64 big = l <= 128 ? w << 8 : w << 7;
  // l plus and minus half of the new range. For (50, 100, 150) at factor 1024, with a clamp table
  // that keeps 0..255, s is 127, l is 100 and the result is (50, 99, 149), so rounding may lose
  // one level even without a change.
  const MInt64 nmax = (big + l * 65536) >> 16, n = (l * 65536 - big) >> 16;
  const MInt64 nmin = n & 0xFF;
  const MInt64 nmid = ((q * w + (n << 17)) >> (l > 128 ? 18 : 17)) & 0xFF;
  MInt64 o0, o1, o2;
  // The new maximum, middle and minimum go back to the components that held them before, which
  // keeps the hue. If several share the maximum, the third component is taken first, then the
  // second.
  if (v2 == mx) {
    o2 = nmax;
    if (v1 == mn)
      o1 = nmin, o0 = nmid;
    else
      o0 = nmin, o1 = nmid;
  } else if (v1 == mx) {
    o1 = nmax;
    if (v2 == mn)
      o2 = nmin, o0 = nmid;
    else
      o0 = nmin, o2 = nmid;
  } else {
    o0 = nmax;
    if (v1 == mn)
      o1 = nmin, o2 = nmid;
    else
      o2 = nmin, o1 = nmid;
  }
  *d0 = ClampLookup(clamp, o0), *d1 = ClampLookup(clamp, o1), *d2 = ClampLookup(clamp, o2);
}
