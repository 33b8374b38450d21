// Dequantisation and inverse DCT in one step, at 8x8, 4x4, 2x2 and 1x1 outputs (scaled
// decoding). The 8x8 transform is a scaled factorisation (five multiplies per eight points) with
// its scale factors folded into the dequantisation tables (16384 = 1.0) and 8 fractional bits in
// between.
//
// All arithmetic wraps (unsigned 32-bit): valid data stays far inside the range, and corrupt
// coefficients give clamped garbage instead of signed overflow. Right shifts are arithmetic
// (they floor).
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_tables.h"

typedef MUInt32 u32;

static inline u32 sra(u32 x, int n) {
  return (u32)((MInt32)x >> n);
}
static inline u32 dequant(MInt16 c, MInt32 q) {
  return (u32)(MInt32)c * (u32)q;
}
static inline MByte clamp255(u32 x) {
  MInt32 v = (MInt32)x;
  if ((MUInt32)v > 255u) v = v < 0 ? 0 : 255;
  return (MByte)v;
}

// The same clamp without a branch (vector lanes).
static inline MUInt16 clamp255v(u32 x) {
  MInt32 v = (MInt32)x;
  v &= ~(v >> 31);
  v = v > 255 ? 255 : v;
  return (MUInt16)v;
}

// Level shift of +128 at the scale of each descale.
static const u32 kBias11 = (128u << 11);
static const u32 kBias17 = (128u << 17);

static MVoid fill_block(MByte *dst, MInt32 n, MInt32 step, MInt32 pitch, MByte v) {
  for (MInt32 y = 0; y < n; y++, dst += pitch) {
    if (step == 1) {
      memset(dst, v, (size_t)n);
    } else {
      for (MInt32 x = 0; x < n; x++) dst[x * step] = v;
    }
  }
}

// With row duplication each written row is also copied half a pitch further down.
static MVoid duplicate_rows(MByte *dst, MInt32 n, MInt32 step, MInt32 pitch) {
  MInt32 half = pitch / 2;
  for (MInt32 y = 0; y < n; y++, dst += pitch) {
    for (MInt32 x = 0; x < n; x++) dst[half + x * step] = dst[x * step];
  }
}

// Row pass over all eight rows side by side on the transposed scratch the lanes column pass leaves
// (each lane holds one row): the arithmetic, rounding and clamping are those of idct8_rows, and the
// results go through a tile that is transposed into place. The loops run in vector lanes.
// kCorner: the last four values of every row are 0 (the same results as with them computed).
template <bool kCorner>
static inline MVoid idct8_rows_lanes(MByte *__restrict dst, const u32 *__restrict t, MInt32 step,
                                     MInt32 pitch) {
  MUInt16 out[64];
  for (int u = 0; u < 8; u++) {
    const u32 w0 = t[u] + kBias11, w1 = t[8 + u], w2 = t[16 + u], w3 = t[24 + u];
    const u32 w4 = kCorner ? 0 : t[32 + u], w5 = kCorner ? 0 : t[40 + u];
    const u32 w6 = kCorner ? 0 : t[48 + u], w7 = kCorner ? 0 : t[56 + u];
    u32 t10 = w0 + w4;
    u32 t11 = w0 - w4;
    u32 t13 = w2 + w6;
    u32 t12 = sra(362u * (w2 - w6), 8) - t13;
    u32 e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    u32 z13 = w5 + w3, z10 = w5 - w3;
    u32 z11 = w1 + w7, z12 = w1 - w7;
    u32 o7 = z11 + z13;
    u32 z5 = 473u * (z10 + z12);
    u32 o6 = sra(z5 - 669u * z10, 8) - o7;
    u32 o5 = sra(362u * (z11 - z13), 8) - o6;
    u32 o4 = o5 - sra(z5 - 277u * z12, 8);
    out[0 * 8 + u] = clamp255v(sra(e0 + o7, 11));
    out[1 * 8 + u] = clamp255v(sra(e1 + o6, 11));
    out[2 * 8 + u] = clamp255v(sra(e2 + o5, 11));
    out[3 * 8 + u] = clamp255v(sra(e3 - o4, 11));
    out[4 * 8 + u] = clamp255v(sra(e3 + o4, 11));
    out[5 * 8 + u] = clamp255v(sra(e2 - o5, 11));
    out[6 * 8 + u] = clamp255v(sra(e1 - o6, 11));
    out[7 * 8 + u] = clamp255v(sra(e0 - o7, 11));
  }
  if (step != 1) {
    for (int u = 0; u < 8; u++, dst += pitch) {
      for (int x = 0; x < 8; x++) dst[x * step] = (MByte)out[x * 8 + u];
    }
    return;
  }
  MUInt16 rows[64];
  for (int u = 0; u < 8; u++) {
    for (int x = 0; x < 8; x++) rows[u * 8 + x] = out[x * 8 + u];
  }
  MByte tile[64];
  for (int i = 0; i < 64; i++) tile[i] = (MByte)rows[i];
  for (int u = 0; u < 8; u++) memcpy(dst + u * pitch, tile + u * 8, 8);
}

// Dequantised coefficient k of a block: from the coefficients and the table, or (In = MInt32)
// already multiplied out by the entropy decoder.
static inline u32 product(const MInt16 *in, const MInt32 *dq, int k) {
  return dequant(in[k], dq[k]);
}
static inline u32 product(const MInt32 *in, const MInt32 *, int k) {
  return (u32)in[k];
}

// Column pass, the columns side by side in vector lanes, the results stored transposed (column v
// in ws[v * 8 ...]) for the lanes row pass. kCorner: only the top-left 4x4 coefficients can be
// non-zero, and only the first four columns are computed (the row pass does not read the others).
template <bool kCorner, typename In>
static inline MVoid idct8_cols(const In *__restrict in, const MInt32 *dq, u32 *__restrict ws) {
  const int ncols = kCorner ? 4 : 8;
  for (int v = 0; v < ncols; v++) {
    // Products come without a table (dq is null then): index from the block and table starts.
    u32 d0 = sra(product(in, dq, v), 6);
    u32 d1 = sra(product(in, dq, v + 8), 6);
    u32 d2 = sra(product(in, dq, v + 16), 6);
    u32 d3 = sra(product(in, dq, v + 24), 6);
    u32 d4 = kCorner ? 0 : sra(product(in, dq, v + 32), 6);
    u32 d5 = kCorner ? 0 : sra(product(in, dq, v + 40), 6);
    u32 p6 = kCorner ? 0 : product(in, dq, v + 48);
    u32 d6 = sra(p6, 6);
    u32 d7 = kCorner ? 0 : sra(product(in, dq, v + 56), 6);
    u32 t10 = d0 + d4, t11 = d0 - d4;
    u32 t13 = d2 + d6;
    u32 t12 = sra(362u * (t13 - sra(p6, 5)), 8) - t13;
    u32 e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
    u32 z13 = d5 + d3, z10 = d5 - d3, z11 = d1 + d7, z12 = d1 - d7;
    u32 o7 = z11 + z13;
    u32 z5 = 473u * (z10 + z12);
    u32 o6 = sra(z5 - 669u * z10, 8) - o7;
    u32 o5 = sra(362u * (z11 - z13), 8) - o6;
    u32 o4 = o5 - sra(z5 - 277u * z12, 8);
    ws[v * 8 + 0] = e0 + o7;
    ws[v * 8 + 7] = e0 - o7;
    ws[v * 8 + 1] = e1 + o6;
    ws[v * 8 + 6] = e1 - o6;
    ws[v * 8 + 2] = e2 + o5;
    ws[v * 8 + 5] = e2 - o5;
    ws[v * 8 + 4] = e3 + o4;
    ws[v * 8 + 3] = e3 - o4;
  }
}

// The 8x8 transform on coefficients (In = MInt16) or on their products with the table (MInt32);
// clears what it reads.
template <typename In>
static inline MVoid idct8(MByte *dst, In *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                          MInt32 last, MInt32 *scratch) {
  if (last == 0) {
    MByte v = clamp255(sra(product(block, dq, 0) + kBias17, 17));
    block[0] = 0;
    fill_block(dst, 8, step, pitch, v);
  } else {
    u32 *ws = (u32 *)scratch;
    if (last <= 9) {
      // Only the top-left 4x4 coefficients can be non-zero.
      idct8_cols<true>(block, dq, ws);
      for (int u = 0; u < 4; u++) memset(block + u * 8, 0, 4 * sizeof(In));
      idct8_rows_lanes<true>(dst, ws, step, pitch);
    } else {
      idct8_cols<false>(block, dq, ws);
      memset(block, 0, 64 * sizeof(In));
      idct8_rows_lanes<false>(dst, ws, step, pitch);
    }
  }
}

MVoid JpgDQIDCT8_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *scratch) {
  idct8(dst, block, step, pitch, dq, last, scratch);
  if (dup) duplicate_rows(dst, 8, step, pitch);
}

MVoid JpgIDCT8Products(MByte *dst, MInt32 *block, MInt32 pitch, MInt32 last, MInt32 *scratch) {
  idct8(dst, block, 1, pitch, nullptr, last, scratch);
}

MVoid JpgDQIDCT4_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *scratch) {
  if (last == 0) {
    MByte v = clamp255(sra(dequant(block[0], dq[0]) + kBias17, 17));
    block[0] = 0;
    fill_block(dst, 4, step, pitch, v);
  } else {
    u32 *ws = (u32 *)scratch;
    for (int v = 0; v < 4; v++) {
      u32 d0 = sra(dequant(block[v], dq[v]), 6);
      u32 d1 = sra(dequant(block[8 + v], dq[8 + v]), 6);
      u32 d2 = sra(dequant(block[16 + v], dq[16 + v]), 6);
      u32 d3 = sra(dequant(block[24 + v], dq[24 + v]), 6);
      u32 e0 = d0 + d2, e1 = d0 - d2;
      u32 o0 = d1 + d3, o1 = sra(106u * d1 - 618u * d3, 8);
      ws[0 * 4 + v] = e0 + o0;
      ws[3 * 4 + v] = e0 - o0;
      ws[1 * 4 + v] = e1 + o1;
      ws[2 * 4 + v] = e1 - o1;
    }
    MByte *o = dst;
    for (int u = 0; u < 4; u++, o += pitch) {
      const u32 *w = ws + u * 4;
      u32 e0 = w[0] + kBias11 + w[2], e1 = w[0] + kBias11 - w[2];
      u32 o0 = w[1] + w[3], o1 = sra(106u * w[1] - 618u * w[3], 8);
      o[0] = clamp255(sra(e0 + o0, 11));
      o[3 * step] = clamp255(sra(e0 - o0, 11));
      o[1 * step] = clamp255(sra(e1 + o1, 11));
      o[2 * step] = clamp255(sra(e1 - o1, 11));
    }
    if (last > 9) {
      // The block may hold coefficients outside the corner: clear all of it.
      memset(block, 0, 64 * sizeof(MInt16));
    } else {
      for (int u = 0; u < 4; u++) memset(block + u * 8, 0, 4 * sizeof(MInt16));
    }
  }
  if (dup) duplicate_rows(dst, 4, step, pitch);
}

MVoid JpgDQIDCT2_ARMV5(MByte *dst, MInt16 *block, MInt32 step, MInt32 pitch, const MInt32 *dq,
                       MInt32 dup, MInt32 last, MInt32 *) {
  if (last == 0) {
    MByte v = clamp255(sra(dequant(block[0], dq[0]) + kBias17, 17));
    block[0] = 0;
    fill_block(dst, 2, step, pitch, v);
  } else {
    u32 a = dequant(block[0], dq[0]) + kBias17;
    u32 b = dequant(block[8], dq[8]);
    u32 g = dequant(block[1], dq[1]);
    u32 h = dequant(block[9], dq[9]);
    dst[0] = clamp255(sra(a + b + g + h, 17));
    dst[step] = clamp255(sra(a + b - g - h, 17));
    dst[pitch] = clamp255(sra(a - b + g - h, 17));
    dst[pitch + step] = clamp255(sra(a - b - g + h, 17));
    // Every position up to zig-zag index 4.
    block[0] = block[1] = block[8] = block[9] = block[16] = 0;
    if (last > 4) memset(block, 0, 64 * sizeof(MInt16));
  }
  if (dup) duplicate_rows(dst, 2, step, pitch);
}

MVoid JpgDQIDCT1(MByte *dst, MInt16 *block, MInt32, MInt32 pitch, const MInt32 *dq, MInt32 dup,
                 MInt32 last, MInt32 *) {
  MInt32 p = (MInt32)dequant(block[0], dq[0]);
  MByte v;
  if (p < -65536) {
    v = 0;
  } else if (p >= 65536) {
    v = 255;
  } else {
    v = clamp255((u32)((p >> 9) + 128));
  }
  block[0] = 0;
  if (last > 0) memset(block, 0, 64 * sizeof(MInt16));
  dst[0] = v;
  if (dup) dst[pitch / 2] = v;
}

MVoid JpgMakeDeQuantTable(MInt32 *dq, const MUInt16 *qt, MInt32 shift) {
  const MInt16 *row = jpg_idct_scale_tbl[shift & 3];
  for (int k = 0; k < 64; k++) dq[k] = (MInt32)((u32)qt[k] * (u32)(MInt32)row[k]);
}

MVoid JpgDecSetDeQuantScale(JpgDecoder *d, MInt32 table) {
  for (MInt32 t = 0; t < 4; t++) {
    if (table >= 0 && t != table) continue;
    if (d->dqt[t] && d->qt[t]) JpgMakeDeQuantTable(d->dqt[t], d->qt[t], d->shift);
  }
}
