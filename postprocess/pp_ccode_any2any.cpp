// The generic any-to-any kernel, the reference every fast kernel is held to, and the kernel
// dispatch. Per pixel: source position (nearest or bilinear, 16.16), fetch, interpolate, convert
// through the processor's tables, store in the destination layout.
//
// The kernel walks the rectangle in tiles of up to kChunk columns by kBlock rows. The source
// positions, fetch offsets and destination offsets of a tile's columns are computed once per
// column and those of its rows once per row; the pixel loops then only index. The loops are
// instantiated per source kind, destination kind and resampling, so no format decision is made
// per pixel. A destination chroma cell is written once, from the pixel that the plain per-pixel
// walk would have written it from last (the last column of the cell's run in the last row of
// its group), so the bytes are the same as that walk's. With swapped axes the luma of a tile is
// copied column by column: each source column becomes a run of one destination row.
#include <cstdint>

#include "postprocess/postprocess.h"
#include "qvui/qverror.h"

namespace {

enum class Src { kRgb, kPal, kYuv };
enum class Dst { kRgb, kYuv };

constexpr MInt32 kChunk = kMPPCopyCols;  // kernel columns whose positions are kept at once
constexpr MInt32 kBlock = 64;            // kernel rows whose lines are kept at once

// The chroma of a grey source: one byte read at offset 0 of every line.
const MByte kGreyChroma[1] = {128};

inline MUInt32 LoadLE(const MByte *p, MInt32 n) {
  MUInt32 v = p[0];
  if (n > 1) v |= MUInt32(p[1]) << 8;
  if (n > 2) v |= MUInt32(p[2]) << 16;
  if (n > 3) v |= MUInt32(p[3]) << 24;
  return v;
}

inline void StoreLE(MByte *p, MUInt32 v, MInt32 n) {
  p[0] = MByte(v);
  if (n > 1) p[1] = MByte(v >> 8);
  if (n > 2) p[2] = MByte(v >> 16);
  if (n > 3) p[3] = MByte(v >> 24);
}

// A channel left-aligned in 8 bits, low bits not filled (a 5-bit 31 becomes 248).
inline MInt32 Channel(MUInt32 word, MInt32 pos, MInt32 size) {
  if (size <= 0) return 0;
  return MInt32(((word >> pos) << (32 - size)) >> 24);
}

// An 8-bit channel value placed in its mask.
inline MUInt32 Place(MInt32 v, MInt32 pos, MInt32 size, MUInt32 mask) {
  const MUInt32 u = MUInt32(v);
  const MUInt32 w = size <= 8 ? (u >> (8 - size)) : (u << (size - 8));
  return (pos < 32 ? (w << pos) : 0u) & mask;
}

// Division by a chroma divisor (1 to 16), by a shift when it is a power of two. Negative values
// divide as C++ does (towards 0).
struct Div {
  MInt32 d, shift;  // shift -1: not a power of two
};
inline Div MakeDiv(MInt32 d) {
  MInt32 s = 0;
  while ((1 << s) < d) ++s;
  return Div{d, (1 << s) == d ? s : -1};
}
inline MInt32 Quot(MInt32 v, Div d) {
  return (v >= 0 && d.shift >= 0) ? v >> d.shift : v / d.d;
}
inline MInt32 Rem(MInt32 v, Div d) {
  return (v >= 0 && d.shift >= 0) ? v & (d.d - 1) : v % d.d;
}

// ---------------------------------------------------------------------------------------------
// Call constants, column and row tables.

struct Call {
  const MPPProcessor *P;
  MRECT K;
  bool swap, mirCol, mirRow;
  MInt32 cCol, cRow;
  MInt32 colStep[3], rowStep[3];
  int nSrc, nDst;
  bool lumaPair, srcPair, srcGrey;
  bool dith;
  MInt32 cut[3];
  const MInt32 *T, *TY, *TU, *TV;
  const MByte *clampT;
  MInt32 dBytes, sBytes;
  bool alphaCarry;
  MInt32 palBits;
  MByte *const *sPl;
  const MInt32 *sPitch;
  Div srcV[3], dstV[3];  // source plane and kernel-view destination row divisors
  MInt32 lastLine[3];    // last line of each source plane inside the source rectangle
  // Interleaved source chroma read at the same offsets: 1 when plane 2's byte follows plane 1's,
  // -1 when it precedes it, 0 otherwise.
  int chromaPair;
  // Chroma planes 1 and 2 with the same source and destination row divisors and last lines.
  bool sharedChroma;
};

// The state carried from row to row: destination lines and dither carries.
struct Walk {
  MByte *d[3];
  MInt32 carry[3];
};

struct Cols {
  MInt32 j0, n;  // first kernel column, columns
  MInt32 fx[kChunk];
  // Fetch offsets of x0 and x1: YUV the luma bytes; RGB the pixel bytes; palette the bytes.
  MInt32 a[kChunk], b[kChunk];
  // YUV: chroma bytes of x0 in planes 1 and 2; palette: the index shifts of x0 and x1.
  MInt32 u[kChunk], v[kChunk];
  intptr_t d0[kChunk];  // destination offset of plane 0
  // Chroma columns: the last column of each destination cell's run.
  MInt32 nc;
  MInt32 cj[kChunk];              // chunk-relative column
  MInt32 cu[kChunk], cv[kChunk];  // its source chroma offsets (YUV sources)
  intptr_t d1[kChunk], d2[kChunk];
  // Copies with swapped axes: whether the luma and the chroma columns are evenly spaced samples
  // (MPPPlaneCopy::even).
  bool evenLuma, evenChroma;
};

struct Rows {
  MInt32 n;
  MInt32 fy[kBlock];
  const MByte *r0[3][kBlock];
  const MByte *r1[kBlock];  // plane 0, the second line of the interpolation
  MByte *d0[kBlock];
  // Chroma rows: the last row of each destination cell's group.
  MInt32 nc;
  MInt32 ci[kBlock];                     // block-relative row
  const MByte *s1[kBlock], *s2[kBlock];  // its source chroma lines
  MByte *d1[kBlock], *d2[kBlock];
  bool evenLuma, evenChroma;  // as in Cols, for the lines
};

template <Src S, Dst D, bool Bil>
Call MakeCall(const MRECT &K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **sPl,
              const MPPProcessor &P) {
  const bool srcYuv = S == Src::kYuv, dstRgb = D == Dst::kRgb;
  Call c{};
  c.P = &P;
  c.K = K;
  c.swap = P.swap;
  for (int k = 0; k < 3; ++k) {
    c.colStep[k] = c.swap ? dPitch[k] : P.kxStep[k];
    c.rowStep[k] = c.swap ? P.kxStep[k] : dPitch[k];
  }
  const bool dstGrey = P.dst.pixelId == kPixGrey;
  c.nDst = (dstRgb || dstGrey) ? 1 : 3;
  c.lumaPair =
      !dstRgb && P.dst.pixelId >= kPixPacked422Odd && P.dst.pixelId <= kPixPacked422Odd + 3;
  c.srcPair = srcYuv && P.src.pixelId >= kPixPacked422Odd && P.src.pixelId <= kPixPacked422Odd + 3;
  c.srcGrey = P.src.pixelId == kPixGrey;
  c.nSrc = (srcYuv && !c.srcGrey) ? 3 : 1;
  c.dith = srcYuv && dstRgb && P.dither;
  for (int ch = 0; ch < 3; ++ch) {
    const MInt32 size = P.dst.size[ch];
    c.cut[ch] = size < 8 ? (1 << (8 - size)) - 1 : 0;
  }
  c.T = P.table;
  c.clampT = reinterpret_cast<const MByte *>(P.table);
  if (srcYuv && dstRgb) {
    c.TY = P.table + (P.table16 ? kTab16TY : kTab24TY);
    c.TU = P.table + (P.table16 ? kTab16TU : kTab24TU);
    c.TV = P.table + (P.table16 ? kTab16TV : kTab24TV);
  }
  c.dBytes = P.dst.bytes[0];
  c.sBytes = P.src.bytes[0];
  c.palBits = MInt32(P.src.bpp);
  c.alphaCarry = S == Src::kRgb && dstRgb && !Bil && P.src.bpp == 32 && P.dst.bpp == 32;
  c.mirCol = c.swap ? P.mirrorTB : P.mirrorLR;
  c.mirRow = c.swap ? P.mirrorLR : P.mirrorTB;
  // Destination cells are found from the destination coordinate of each kernel column and row
  // (mirrored axes run backwards from C), so that a mirrored extent that is not a multiple of
  // the chroma divisor still writes every sample into its own cell.
  c.cCol = c.swap ? 2 * P.dOy + MInt32(P.dH) - 1 : 2 * P.dOx + MInt32(P.dW) - 1;
  c.cRow = c.swap ? 2 * P.dOx + MInt32(P.dW) - 1 : 2 * P.dOy + MInt32(P.dH) - 1;
  c.sPl = sPl;
  c.sPitch = sPitch;
  for (int k = 0; k < 3; ++k) {
    c.srcV[k] = MakeDiv(P.src.vdiv[k] > 0 ? P.src.vdiv[k] : 1);
    c.dstV[k] = MakeDiv(P.kvdiv[k] > 0 ? P.kvdiv[k] : 1);
    c.lastLine[k] = Quot(P.rtSrc.bottom - 1, c.srcV[k]);
  }
  c.sharedChroma =
      c.srcV[1].d == c.srcV[2].d && c.dstV[1].d == c.dstV[2].d && c.lastLine[1] == c.lastLine[2];
  if (srcYuv && c.nSrc == 3 && P.src.bytes[1] == 2 && P.src.bytes[2] == 2 &&
      P.src.hdiv[1] == P.src.hdiv[2] && P.src.vdiv[1] == P.src.vdiv[2] && sPitch[1] == sPitch[2]) {
    const intptr_t gap = intptr_t(uintptr_t(sPl[2]) - uintptr_t(sPl[1]));
    c.chromaPair = gap == 1 ? 1 : gap == -1 ? -1 : 0;
  }
  return c;
}

// The kernel coordinate of the other sample of a destination luma pair.
inline MInt32 Partner(MInt32 k, bool mir, MInt32 c) {
  return mir ? c - ((c - k) ^ 1) : (k ^ 1);
}

// Destination chroma cell of kernel column j, counted from the rectangle's first column.
inline intptr_t CellIndex(const Call &c, MInt32 j, MInt32 hd) {
  return c.mirCol ? (c.cCol - c.K.left) / hd - (c.cCol - j) / hd : j / hd - c.K.left / hd;
}

template <Src S, Dst D, bool Bil>
void BuildCols(const Call &c, MInt32 j0, MInt32 n, Cols *t) {
  const MPPProcessor &P = *c.P;
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  t->j0 = j0;
  t->n = n;
  t->nc = 0;
  const MInt32 hd = P.khdiv[1];  // the chroma planes share their divisors
  for (MInt32 q = 0; q < n; ++q) {
    const MInt32 j = j0 + q;
    MInt32 x0, x1, fx = 0;
    if (j < P.firstCol) {
      x0 = x1 = L;
    } else if (j >= P.lastCol - 1) {
      x0 = x1 = Rr;
    } else {
      const int64_t gx = pp::Position(P.sOx, j, P.kdOx, P.stepX, Bil);
      int64_t xa = gx >> 16;
      fx = MInt32(gx & 0xFFFF);  // the fraction, also before the source's first column
      if (xa < L) xa = L;
      if (xa > Rr) xa = Rr;
      x0 = MInt32(xa);
      x1 = x0 < Rr ? x0 + 1 : x0;  // never past the source rectangle (its weight is 0 there)
    }
    t->fx[q] = fx;
    if (S == Src::kYuv) {
      t->a[q] = (c.srcPair ? (x0 ^ 1) : x0) * c.sBytes;
      t->b[q] = (c.srcPair ? (x1 ^ 1) : x1) * c.sBytes;
      if (c.srcGrey) {
        t->u[q] = t->v[q] = 0;
      } else {
        t->u[q] = (x0 / P.src.hdiv[1]) * P.src.bytes[1];
        t->v[q] = (x0 / P.src.hdiv[2]) * P.src.bytes[2];
      }
    } else if (S == Src::kPal) {
      const MInt32 per = 8 / c.palBits;
      t->a[q] = x0 / per;
      t->b[q] = x1 / per;
      t->u[q] = (per - x0 % per - 1) * c.palBits;
      t->v[q] = (per - x1 % per - 1) * c.palBits;
    } else {
      t->a[q] = x0 * c.sBytes;
      t->b[q] = x1 * c.sBytes;
    }
    const MInt32 jd = (D == Dst::kYuv && c.lumaPair && !c.swap) ? Partner(j, c.mirCol, c.cCol) : j;
    t->d0[q] = intptr_t(jd - c.K.left) * c.colStep[0];
    if (D == Dst::kYuv && c.nDst == 3) {
      const intptr_t cell = CellIndex(c, j, hd);
      if (j == c.K.right - 1 || CellIndex(c, j + 1, hd) != cell) {
        t->cj[t->nc] = q;
        t->cu[t->nc] = t->u[q];
        t->cv[t->nc] = t->v[q];
        t->d1[t->nc] = cell * c.colStep[1];
        t->d2[t->nc] = CellIndex(c, j, P.khdiv[2]) * c.colStep[2];
        ++t->nc;
      }
    }
  }
  t->evenLuma = t->evenChroma = false;
  if (S == Src::kYuv && D == Dst::kYuv && !Bil && c.swap) {
    const intptr_t st = c.chromaPair != 0 ? 2 : 1;
    t->evenLuma = MPPEvenRun(t->a, n, 1) && MPPEvenRun(t->d0, n, 0);
    t->evenChroma = c.nDst == 3 && MPPEvenRun(t->cu, t->nc, st) && MPPEvenRun(t->cv, t->nc, st) &&
                    MPPEvenRun(t->d1, t->nc, 0) && MPPEvenRun(t->d2, t->nc, 0);
  }
}

// Rows until the destination lines of a plane with row divisor d advance, from kernel row i on:
// 0 when they advance after row i itself.
inline MInt32 RowsToAdvance(const Call &c, MInt32 i, Div d) {
  MInt32 r = Rem(c.mirRow ? c.cRow - i : i + 1, d);
  if (r < 0) r += d.d;
  return c.mirRow ? r : (r == 0 ? 0 : d.d - r);
}

template <Src S, Dst D, bool Bil>
void BuildRows(const Call &c, MInt32 i0, MInt32 n, Walk *w, Rows *t) {
  // Everything in locals: the tables are stores through pointers the compiler cannot tell apart
  // from the call's own words.
  const MPPProcessor &P = *c.P;
  const MInt32 top = P.rtSrc.top, bottom = P.rtSrc.bottom;  // top >= 0
  const int64_t step = P.stepY;
  MByte *const s0 = c.sPl[0], *const s1 = c.sPl[1], *const s2 = c.sPl[2];
  const intptr_t p0 = c.sPitch[0], p1 = c.sPitch[1], p2 = c.sPitch[2];
  const Div v1 = c.srcV[1], v2 = c.srcV[2];
  const MInt32 last1 = c.lastLine[1], last2 = c.lastLine[2];
  const bool chromaSrc = c.nSrc == 3, chromaDst = D == Dst::kYuv && c.nDst == 3;
  // An RGB destination of a YUV source (grey included) reads chroma at every pixel, a YUV
  // destination at its cell rows only.
  const bool chromaEvery = S == Src::kYuv && D == Dst::kRgb;
  const bool mirRow = c.mirRow, pairRows = D == Dst::kYuv && c.lumaPair && c.swap;
  const MInt32 cRow = c.cRow, lastRow = c.K.bottom - 1;
  const intptr_t rs0 = c.rowStep[0], rs1 = c.rowStep[1], rs2 = c.rowStep[2];
  // Source row and vertical weight of block row q (as pp::RowAt finds them).
  const int64_t g0 = pp::Position(P.sOy, i0, P.kdOy, P.stepY, Bil), g1 = g0 + (n - 1) * step;
  auto rowOf = [&](MInt32 q, MInt32 *fy) {
    const int64_t gy = g0 + q * step;
    int64_t r = gy >> 16;
    *fy = 0;
    if (r < top) {
      r = top;
    } else {
      *fy = MInt32(gy - (r << 16));
    }
    return MInt32(r > bottom - 1 ? bottom - 1 : r);
  };
  // The chroma lines of a source row (one division when the planes share their divisor).
  const bool oneDiv = v1.d == v2.d;
  auto lines = [&](MInt32 row, const MByte **c1, const MByte **c2) {
    if (!chromaSrc) {
      *c1 = *c2 = kGreyChroma;
      return;
    }
    const MInt32 a = Quot(row, v1), b = oneDiv ? a : Quot(row, v2);
    *c1 = s1 + (a < last1 ? a : last1) * p1;
    *c2 = s2 + (b < last2 ? b : last2) * p2;
  };
  // Nearest rows a whole number of lines apart, neither end clamped (the positions grow): the
  // source lines are evenly spaced.
  const bool unit = !Bil && (step & 0xFFFF) == 0 && (g0 >> 16) >= top && (g1 >> 16) < bottom;
  if (unit && !chromaEvery) {
    const MByte *l = s0 + (g0 >> 16) * p0;
    const intptr_t ls = (step >> 16) * p0;
    for (MInt32 q = 0; q < n; ++q) t->r0[0][q] = l + q * ls;
  } else {
    for (MInt32 q = 0; q < n; ++q) {
      MInt32 fy;
      const MInt32 row = rowOf(q, &fy);
      t->r0[0][q] = s0 + row * p0;
      if (Bil) {
        t->fy[q] = fy;
        t->r1[q] = s0 + (row < bottom - 1 ? row + 1 : row) * p0;
      }
      if (chromaEvery) lines(row, &t->r0[1][q], &t->r0[2][q]);
    }
  }
  // Luma lines advance every row.
  MByte *d0 = w->d[0], *d1 = w->d[1], *d2 = w->d[2];
  if (pairRows) {
    for (MInt32 q = 0; q < n; ++q)
      t->d0[q] = d0 + intptr_t(q + Partner(i0 + q, mirRow, cRow) - (i0 + q)) * rs0;
  } else {
    for (MInt32 q = 0; q < n; ++q) t->d0[q] = d0 + q * rs0;
  }
  d0 += n * rs0;
  // Chroma cells: the last row of each destination cell's group, where the chroma lines
  // advance, and the rectangle's last row.
  MInt32 nc = 0;
  auto cell = [&](MInt32 q) {
    MInt32 fy;
    t->ci[nc] = q;
    lines(rowOf(q, &fy), &t->s1[nc], &t->s2[nc]);
    t->d1[nc] = d1;
    t->d2[nc] = d2;
    ++nc;
  };
  if (chromaDst) {
    const Div dv1 = c.dstV[1], dv2 = c.dstV[2];
    const bool ends = i0 + n - 1 == lastRow;
    if (dv1.d == dv2.d) {
      MInt32 q = RowsToAdvance(c, i0, dv1), prev = -1;
      for (; q < n; prev = q, q += dv1.d) {
        cell(q);
        d1 += rs1;
        d2 += rs2;
      }
      if (ends && prev != n - 1) cell(n - 1);
    } else {
      MInt32 u1 = RowsToAdvance(c, i0, dv1), u2 = RowsToAdvance(c, i0, dv2);
      for (MInt32 q = 0; q < n; ++q, --u1, --u2) {
        const bool a1 = u1 == 0, a2 = u2 == 0;
        if (a1 || (ends && q == n - 1)) cell(q);
        if (a1) {
          d1 += rs1;
          u1 = dv1.d;
        }
        if (a2) {
          d2 += rs2;
          u2 = dv2.d;
        }
      }
    }
  }
  t->n = n;
  t->nc = nc;
  t->evenLuma = t->evenChroma = false;
  if (S == Src::kYuv && D == Dst::kYuv && !Bil && c.swap) {
    // The destination chroma lines advance once per cell (a last partial cell too), so with
    // shared divisors only the source chroma lines are left to check.
    t->evenLuma = unit && !pairRows;
    t->evenChroma = chromaDst && c.sharedChroma && MPPEvenRun(t->s1, nc, 0);
  }
  w->d[0] = d0;
  w->d[1] = d1;
  w->d[2] = d2;
}

// ---------------------------------------------------------------------------------------------
// Pixel loops.

struct Rgb {
  MInt32 r, g, b;
};

inline Rgb PaletteEntry(const MByte *pal, MInt32 idx) {
  const MByte *e = pal + idx * 4;
  return Rgb{e[2], e[1], e[0]};
}

// Fetch of kernel pixel (row q, column p) of a tile: R, G, B or Y, U, V, and the alpha byte of
// a 32-bit RGB source.
template <Src S, bool Bil, bool Chroma>
inline void Fetch(const Call &c, const Cols &t, MInt32 p, const Rows &r, MInt32 q, MInt32 *c0,
                  MInt32 *c1, MInt32 *c2, MUInt32 *alpha) {
  const MInt32 fx = t.fx[p], fy = Bil ? r.fy[q] : 0;
  const MByte *r0 = r.r0[0][q];
  if (S == Src::kYuv) {
    const MInt32 ya = t.a[p];
    if (Bil) {
      const MByte *r1 = r.r1[q];
      const MInt32 yb = t.b[p];
      *c0 = pp::Lerp(r0[ya], r0[yb], r1[ya], r1[yb], fx, fy);
    } else {
      *c0 = r0[ya];
    }
    if (Chroma) {
      *c1 = r.r0[1][q][t.u[p]];
      *c2 = r.r0[2][q][t.v[p]];
    }
  } else if (S == Src::kPal) {
    const MInt32 mask = (1 << c.palBits) - 1;
    const MByte *pal = c.P->src.palette;
    const Rgb a = PaletteEntry(pal, (r0[t.a[p]] >> t.u[p]) & mask);
    if (Bil) {
      const MByte *r1 = r.r1[q];
      const Rgb b = PaletteEntry(pal, (r0[t.b[p]] >> t.v[p]) & mask);
      const Rgb cc = PaletteEntry(pal, (r1[t.a[p]] >> t.u[p]) & mask);
      const Rgb e = PaletteEntry(pal, (r1[t.b[p]] >> t.v[p]) & mask);
      *c0 = pp::Lerp(a.r, b.r, cc.r, e.r, fx, fy);
      *c1 = pp::Lerp(a.g, b.g, cc.g, e.g, fx, fy);
      *c2 = pp::Lerp(a.b, b.b, cc.b, e.b, fx, fy);
    } else {
      *c0 = a.r;
      *c1 = a.g;
      *c2 = a.b;
    }
  } else {
    const MInt32 n = c.sBytes;
    const MUInt32 wa = LoadLE(r0 + t.a[p], n);
    const MInt32 *sz = c.P->src.size, *ps = c.P->src.pos;
    if (Bil) {
      const MByte *r1 = r.r1[q];
      const MUInt32 wb = LoadLE(r0 + t.b[p], n);
      const MUInt32 wc = LoadLE(r1 + t.a[p], n);
      const MUInt32 wd = LoadLE(r1 + t.b[p], n);
      MInt32 out[3];
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = pp::Lerp(Channel(wa, ps[ch], sz[ch]), Channel(wb, ps[ch], sz[ch]),
                           Channel(wc, ps[ch], sz[ch]), Channel(wd, ps[ch], sz[ch]), fx, fy);
      *c0 = out[0];
      *c1 = out[1];
      *c2 = out[2];
    } else {
      *c0 = Channel(wa, ps[0], sz[0]);
      *c1 = Channel(wa, ps[1], sz[1]);
      *c2 = Channel(wa, ps[2], sz[2]);
      *alpha = wa >> 24;
    }
  }
}

// RGB destinations: one loop over the tile in kernel order (the dither carries run along it).
template <Src S, bool Bil>
void TileRgb(const Call &c, const Cols &t, const Rows &r, Walk *w) {
  const MPPPixel &dp = c.P->dst;
  const bool t16 = c.P->table16;
  for (MInt32 q = 0; q < r.n; ++q) {
    MByte *drow = r.d0[q];
    for (MInt32 p = 0; p < t.n; ++p) {
      MInt32 c0, c1, c2;
      MUInt32 alpha = 0;
      Fetch<S, Bil, true>(c, t, p, r, q, &c0, &c1, &c2, &alpha);
      MUInt32 pixel = 0;
      if (S == Src::kYuv) {
        const MInt32 ty = c.TY[c0], tu = c.TU[c1], tv = c.TV[c2];
        MInt32 v[3] = {pp::SumShift20(tv, ty), pp::GreenShift20(tu, tv, ty),
                       pp::SumShift20(tu, ty)};
        for (int ch = 0; ch < 3; ++ch) {
          if (c.dith) {
            v[ch] += w->carry[ch];
            w->carry[ch] = v[ch] & c.cut[ch];
          }
          const MInt32 size = dp.size[ch];
          if (t16) {
            MInt32 idx = v[ch] >> (8 - size);
            idx = size == 5 ? pp::Clamp(idx, 0, kClamp5End - 1)
                            : pp::Clamp(idx, kClamp5End, kClamp6End - 1);
            pixel |= (MUInt32(c.clampT[idx]) << dp.pos[ch]) & dp.mask[ch];
          } else {
            const MInt32 idx = pp::Clamp(v[ch], 0, kClamp8End - 1);
            pixel |= Place(c.clampT[idx], dp.pos[ch], size, dp.mask[ch]);
          }
        }
      } else {
        pixel = Place(c0, dp.pos[0], dp.size[0], dp.mask[0]) |
                Place(c1, dp.pos[1], dp.size[1], dp.mask[1]) |
                Place(c2, dp.pos[2], dp.size[2], dp.mask[2]);
        if (c.alphaCarry) pixel |= alpha << 24;
      }
      StoreLE(drow + t.d0[p], pixel, c.dBytes);
    }
  }
}

// Luma of a YUV source into a YUV destination, and chroma copied per cell.
template <bool Bil>
void TileYuvYuv(const Call &c, const Cols &t, const Rows &r) {
  if (!Bil && c.swap) {
    MPPCopyTransposed(MPPPlaneCopy{r.r0[0], t.a, r.d0, t.d0, t.n, r.n, t.evenLuma && r.evenLuma});
  } else {
    for (MInt32 q = 0; q < r.n; ++q) {
      MByte *drow = r.d0[q];
      const MByte *r0 = r.r0[0][q];
      const MInt32 n = t.n;
      if (Bil) {
        const MByte *r1 = r.r1[q];
        const MInt32 fy = r.fy[q];
        for (MInt32 p = 0; p < n; ++p) {
          const MInt32 ya = t.a[p], yb = t.b[p];
          drow[t.d0[p]] = MByte(pp::Lerp(r0[ya], r0[yb], r1[ya], r1[yb], t.fx[p], fy));
        }
      } else {
        for (MInt32 p = 0; p < n; ++p) drow[t.d0[p]] = r0[t.a[p]];
      }
    }
  }
  if (c.nDst != 3) return;
  if (c.swap) {
    // A chroma column of the source becomes a run of one destination chroma row.
    const bool even = t.evenChroma && r.evenChroma;
    const MPPPlaneCopy u{r.s1, t.cu, r.d1, t.d1, t.nc, r.nc, even},
        v{r.s2, t.cv, r.d2, t.d2, t.nc, r.nc, even};
    if (c.chromaPair > 0) {
      MPPCopyTransposedPair(u, v);
    } else if (c.chromaPair < 0) {
      MPPCopyTransposedPair(v, u);
    } else {
      MPPCopyTransposed(u);
      MPPCopyTransposed(v);
    }
    return;
  }
  for (MInt32 m = 0; m < r.nc; ++m) {
    const MByte *su = r.s1[m], *sv = r.s2[m];
    MByte *du = r.d1[m], *dv = r.d2[m];
    const MInt32 nc = t.nc;
    for (MInt32 n = 0; n < nc; ++n) {
      du[t.d1[n]] = su[t.cu[n]];
      dv[t.d2[n]] = sv[t.cv[n]];
    }
  }
}

inline MInt32 LumaOf(const MInt32 *T, MInt32 r, MInt32 g, MInt32 b) {
  return ((T[r] + T[256 + g] + T[512 + b]) >> 16) & 0xFF;
}

// RGB or palette source into a YUV destination: luma of every pixel, chroma per cell.
template <Src S, bool Bil>
void TileRgbYuv(const Call &c, const Cols &t, const Rows &r) {
  const MInt32 *T = c.T;
  for (MInt32 q = 0; q < r.n; ++q) {
    MByte *drow = r.d0[q];
    for (MInt32 p = 0; p < t.n; ++p) {
      MInt32 c0, c1, c2;
      MUInt32 alpha;
      Fetch<S, Bil, true>(c, t, p, r, q, &c0, &c1, &c2, &alpha);
      drow[t.d0[p]] = MByte(LumaOf(T, c0, c1, c2));
    }
  }
  if (c.nDst != 3) return;
  for (MInt32 m = 0; m < r.nc; ++m) {
    const MInt32 q = r.ci[m];
    MByte *du = r.d1[m], *dv = r.d2[m];
    for (MInt32 n = 0; n < t.nc; ++n) {
      const MInt32 p = t.cj[n];
      MInt32 c0, c1, c2;
      MUInt32 alpha;
      Fetch<S, Bil, true>(c, t, p, r, q, &c0, &c1, &c2, &alpha);
      du[t.d1[n]] = MByte((T[768 + c0] + T[1024 + c1] + T[1280 + c2]) >> 16);
      dv[t.d2[n]] = MByte((T[1280 + c0] + T[1536 + c1] + T[1792 + c2]) >> 16);
    }
  }
}

template <Src S, Dst D, bool Bil>
void Tile(const Call &c, const Cols &t, const Rows &r, Walk *w) {
  if (D == Dst::kRgb)
    TileRgb<S, Bil>(c, t, r, w);
  else if (S == Src::kYuv)
    TileYuvYuv<Bil>(c, t, r);
  else
    TileRgbYuv<S, Bil>(c, t, r);
}

template <Src S, Dst D, bool Bil>
void Kernel(const MRECT &K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dIn, MByte **sPl,
            const MPPProcessor &P) {
  const Call c = MakeCall<S, D, Bil>(K, dPitch, sPitch, sPl, P);
  Cols cols;
  Rows rows;
  Walk w{{dIn[0], dIn[1], dIn[2]}, {c.cut[0] >> 1, c.cut[1] >> 1, c.cut[2] >> 1}};
  if (c.dith && K.right - K.left > kChunk) {
    // The dither carries run along the rows in kernel order: whole rows one after the other.
    for (MInt32 i = K.top; i < K.bottom; ++i) {
      const Walk rowStart = w;
      for (MInt32 j = K.left; j < K.right; j += kChunk) {
        BuildCols<S, D, Bil>(c, j, K.right - j < kChunk ? K.right - j : kChunk, &cols);
        Walk lines = rowStart;
        for (int ch = 0; ch < 3; ++ch) lines.carry[ch] = w.carry[ch];
        BuildRows<S, D, Bil>(c, i, 1, &lines, &rows);
        Tile<S, D, Bil>(c, cols, rows, &lines);
        w = lines;
      }
    }
    return;
  }
  // Chunks of columns, each over every row (the carries, when there are any, see one chunk).
  for (MInt32 j = K.left; j < K.right; j += kChunk) {
    BuildCols<S, D, Bil>(c, j, K.right - j < kChunk ? K.right - j : kChunk, &cols);
    Walk lines = w;
    for (MInt32 i = K.top; i < K.bottom; i += kBlock) {
      BuildRows<S, D, Bil>(c, i, K.bottom - i < kBlock ? K.bottom - i : kBlock, &lines, &rows);
      Tile<S, D, Bil>(c, cols, rows, &lines);
    }
  }
}

template <Src S, Dst D>
void KernelBil(const MRECT &K, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
               const MPPProcessor &P) {
  if (P.resample)
    Kernel<S, D, true>(K, dp, sp, d, s, P);
  else
    Kernel<S, D, false>(K, dp, sp, d, s, P);
}

template <Src S>
void KernelDst(const MRECT &K, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
               const MPPProcessor &P) {
  if (P.dst.pixelId == kPixRgb)
    KernelBil<S, Dst::kRgb>(K, dp, sp, d, s, P);
  else
    KernelBil<S, Dst::kYuv>(K, dp, sp, d, s, P);
}

}  // namespace

MRESULT ANY_ANY_C_SLOW(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                       MByte **dst, MByte **src, const MPPProcessor *p) {
  if (rect->right <= rect->left || rect->bottom <= rect->top) return MERR_NONE;
  if (p->src.pixelId != kPixRgb)
    KernelDst<Src::kYuv>(*rect, dstPitch, srcPitch, dst, src, *p);
  else if (p->src.isPalette)
    KernelDst<Src::kPal>(*rect, dstPitch, srcPitch, dst, src, *p);
  else
    KernelDst<Src::kRgb>(*rect, dstPitch, srcPitch, dst, src, *p);
  return MERR_NONE;
}

MRESULT ANY_ANY_Bilinear_No_Table(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                                  MByte **dst, MByte **src, const MPPProcessor *p) {
  if (!p->forceGeneric) {
    if (ANY_ANY_C_FAST_R8G8B8(rect, dstPitch, srcPitch, dst, src, p) == MERR_NONE) return MERR_NONE;
    if (YUV2YUV_Fast(rect, dstPitch, srcPitch, dst, src, p) == MERR_NONE) return MERR_NONE;
  }
  ANY_ANY_C_SLOW(rect, dstPitch, srcPitch, dst, src, p);
  return MERR_NONE;
}
