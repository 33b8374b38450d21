// The generic any-to-any kernel, the reference every fast kernel is held to, and the kernel
// dispatch. Per pixel: source position (nearest or bilinear, 16.16), fetch, interpolate, convert
// through the processor's tables, store in the destination layout.
#include <cstdint>

#include "postprocess/postprocess.h"
#include "qvui/qverror.h"

namespace {

enum class Src { kRgb, kPal, kYuv };
enum class Dst { kRgb, kYuv };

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

struct Rgb {
  MInt32 r, g, b;
};

inline Rgb PaletteAt(const MByte *row, MInt32 x, MInt32 bits, const MByte *pal) {
  const MInt32 per = 8 / bits;
  const MInt32 idx = (row[x / per] >> ((per - x % per - 1) * bits)) & ((1 << bits) - 1);
  const MByte *e = pal + idx * 4;
  return Rgb{e[2], e[1], e[0]};
}

template <Src S, Dst D, bool Bil>
void SlowKernel(const MRECT &K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dIn,
                MByte **sPl, const MPPProcessor &P) {
  const bool swap = P.swap;
  MInt32 colStep[3], rowStep[3];
  for (int k = 0; k < 3; ++k) {
    colStep[k] = swap ? dPitch[k] : P.kxStep[k];
    rowStep[k] = swap ? P.kxStep[k] : dPitch[k];
  }
  const bool dstGrey = P.dst.pixelId == kPixGrey;
  const int nDst = (D == Dst::kRgb || dstGrey) ? 1 : 3;
  MByte *d[3] = {dIn[0], dIn[1], dIn[2]};
  const bool lumaPair =
      D == Dst::kYuv && P.dst.pixelId >= kPixPacked422Odd && P.dst.pixelId <= kPixPacked422Odd + 3;
  const bool srcPair =
      S == Src::kYuv && P.src.pixelId >= kPixPacked422Odd && P.src.pixelId <= kPixPacked422Odd + 3;
  const bool srcGrey = P.src.pixelId == kPixGrey;
  const int nSrc = (S == Src::kYuv && !srcGrey) ? 3 : 1;

  // Dither carries: one per channel, starting at half the channel's cut-off mask.
  const bool dith = S == Src::kYuv && D == Dst::kRgb && P.dither;
  MInt32 cut[3] = {0, 0, 0}, carry[3] = {0, 0, 0};
  for (int ch = 0; ch < 3; ++ch) {
    const MInt32 size = P.dst.size[ch];
    cut[ch] = size < 8 ? (1 << (8 - size)) - 1 : 0;
    carry[ch] = cut[ch] >> 1;
  }
  const MInt32 *T = P.table;
  const MByte *clampT = reinterpret_cast<const MByte *>(T);
  const MInt32 *TY = nullptr, *TU = nullptr, *TV = nullptr;
  if (S == Src::kYuv && D == Dst::kRgb) {
    TY = T + (P.table16 ? kTab16TY : kTab24TY);
    TU = T + (P.table16 ? kTab16TU : kTab24TU);
    TV = T + (P.table16 ? kTab16TV : kTab24TV);
  }
  const MInt32 dBytes = P.dst.bytes[0];
  const MInt32 sBytes = P.src.bytes[0];
  const bool alphaCarry =
      S == Src::kRgb && D == Dst::kRgb && !Bil && P.src.bpp == 32 && P.dst.bpp == 32;
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  const MInt32 top = P.rtSrc.top, bottom = P.rtSrc.bottom;
  // Destination cells are found from the destination coordinate of each kernel column and row
  // (mirrored axes run backwards from C), so that a mirrored extent that is not a multiple of
  // the chroma divisor still writes every sample into its own cell.
  const bool mirCol = swap ? P.mirrorTB : P.mirrorLR;
  const bool mirRow = swap ? P.mirrorLR : P.mirrorTB;
  const MInt32 cCol = swap ? 2 * P.dOy + MInt32(P.dH) - 1 : 2 * P.dOx + MInt32(P.dW) - 1;
  const MInt32 cRow = swap ? 2 * P.dOx + MInt32(P.dW) - 1 : 2 * P.dOy + MInt32(P.dH) - 1;
  auto colIdx = [&](MInt32 j, MInt32 hd) -> intptr_t {
    return mirCol ? (cCol - K.left) / hd - (cCol - j) / hd : j / hd - K.left / hd;
  };
  // The kernel coordinate of the other sample of a destination luma pair.
  auto partner = [](MInt32 k, bool mir, MInt32 c) -> MInt32 {
    return mir ? c - ((c - k) ^ 1) : (k ^ 1);
  };

  for (MInt32 i = K.top; i < K.bottom; ++i) {
    // Source row and vertical weight.
    const int64_t gy = pp::Position(P.sOy, i, P.kdOy, P.stepY, Bil);
    int64_t rowAbs = gy >> 16;
    MInt32 fy = 0;
    if (rowAbs < top) {
      rowAbs = top;
    } else {
      fy = MInt32(gy - (rowAbs << 16));
    }
    if (rowAbs > bottom - 1) rowAbs = bottom - 1;
    const MInt32 row = MInt32(rowAbs);
    const MByte *r0[3] = {nullptr, nullptr, nullptr}, *r1[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < nSrc; ++k) {
      const MInt32 vd = P.src.vdiv[k];
      const MInt32 last = (bottom - 1) / vd;
      MInt32 pr = row / vd, pr2;
      if (pr >= last) {
        pr = pr2 = last;
      } else {
        pr2 = (row + 1) / vd != row / vd ? pr + 1 : pr;
      }
      r0[k] = sPl[k] + intptr_t(pr) * sPitch[k];
      r1[k] = sPl[k] + intptr_t(pr2) * sPitch[k];
    }

    for (MInt32 j = K.left; j < K.right; ++j) {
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

      // Fetch.
      MInt32 c0, c1, c2;  // R, G, B or Y, U, V
      MUInt32 alpha = 0;
      if (S == Src::kYuv) {
        const MInt32 ya = (srcPair ? (x0 ^ 1) : x0) * sBytes;
        if (Bil) {
          const MInt32 yb = (srcPair ? (x1 ^ 1) : x1) * sBytes;
          c0 = pp::Lerp(r0[0][ya], r0[0][yb], r1[0][ya], r1[0][yb], fx, fy);
        } else {
          c0 = r0[0][ya];
        }
        if (srcGrey) {
          c1 = c2 = 128;
        } else {
          c1 = r0[1][(x0 / P.src.hdiv[1]) * P.src.bytes[1]];
          c2 = r0[2][(x0 / P.src.hdiv[2]) * P.src.bytes[2]];
        }
      } else if (S == Src::kPal) {
        const MInt32 bits = MInt32(P.src.bpp);
        const Rgb a = PaletteAt(r0[0], x0, bits, P.src.palette);
        if (Bil) {
          const Rgb b = PaletteAt(r0[0], x1, bits, P.src.palette);
          const Rgb c = PaletteAt(r1[0], x0, bits, P.src.palette);
          const Rgb e = PaletteAt(r1[0], x1, bits, P.src.palette);
          c0 = pp::Lerp(a.r, b.r, c.r, e.r, fx, fy);
          c1 = pp::Lerp(a.g, b.g, c.g, e.g, fx, fy);
          c2 = pp::Lerp(a.b, b.b, c.b, e.b, fx, fy);
        } else {
          c0 = a.r;
          c1 = a.g;
          c2 = a.b;
        }
      } else {
        const MUInt32 wa = LoadLE(r0[0] + intptr_t(x0) * sBytes, sBytes);
        const MInt32 *sz = P.src.size, *ps = P.src.pos;
        if (Bil) {
          const MUInt32 wb = LoadLE(r0[0] + intptr_t(x1) * sBytes, sBytes);
          const MUInt32 wc = LoadLE(r1[0] + intptr_t(x0) * sBytes, sBytes);
          const MUInt32 wd = LoadLE(r1[0] + intptr_t(x1) * sBytes, sBytes);
          MInt32 out[3];
          for (int ch = 0; ch < 3; ++ch)
            out[ch] = pp::Lerp(Channel(wa, ps[ch], sz[ch]), Channel(wb, ps[ch], sz[ch]),
                               Channel(wc, ps[ch], sz[ch]), Channel(wd, ps[ch], sz[ch]), fx, fy);
          c0 = out[0];
          c1 = out[1];
          c2 = out[2];
        } else {
          c0 = Channel(wa, ps[0], sz[0]);
          c1 = Channel(wa, ps[1], sz[1]);
          c2 = Channel(wa, ps[2], sz[2]);
          alpha = wa >> 24;
        }
      }

      // Convert and store.
      if (D == Dst::kRgb) {
        MUInt32 pixel = 0;
        if (S == Src::kYuv) {
          const MInt32 ty = TY[c0], tu = TU[c1], tv = TV[c2];
          MInt32 v[3] = {pp::SumShift20(tv, ty), pp::GreenShift20(tu, tv, ty),
                         pp::SumShift20(tu, ty)};
          for (int ch = 0; ch < 3; ++ch) {
            if (dith) {
              v[ch] += carry[ch];
              carry[ch] = v[ch] & cut[ch];
            }
            const MInt32 size = P.dst.size[ch];
            if (P.table16) {
              MInt32 idx = v[ch] >> (8 - size);
              idx = size == 5 ? pp::Clamp(idx, 0, kClamp5End - 1)
                              : pp::Clamp(idx, kClamp5End, kClamp6End - 1);
              pixel |= (MUInt32(clampT[idx]) << P.dst.pos[ch]) & P.dst.mask[ch];
            } else {
              const MInt32 idx = pp::Clamp(v[ch], 0, kClamp8End - 1);
              pixel |= Place(clampT[idx], P.dst.pos[ch], size, P.dst.mask[ch]);
            }
          }
        } else {
          pixel = Place(c0, P.dst.pos[0], P.dst.size[0], P.dst.mask[0]) |
                  Place(c1, P.dst.pos[1], P.dst.size[1], P.dst.mask[1]) |
                  Place(c2, P.dst.pos[2], P.dst.size[2], P.dst.mask[2]);
          if (alphaCarry) pixel |= alpha << 24;
        }
        StoreLE(d[0] + intptr_t(j - K.left) * colStep[0], pixel, dBytes);
      } else {
        MInt32 y, u, v;
        if (S == Src::kYuv) {
          y = c0;
          u = c1;
          v = c2;
        } else {
          y = ((T[c0] + T[256 + c1] + T[512 + c2]) >> 16) & 0xFF;
          u = (T[768 + c0] + T[1024 + c1] + T[1280 + c2]) >> 16;
          v = (T[1280 + c0] + T[1536 + c1] + T[1792 + c2]) >> 16;
        }
        intptr_t off;
        if (!lumaPair) {
          off = intptr_t(j - K.left) * colStep[0];
        } else if (!swap) {
          off = intptr_t(partner(j, mirCol, cCol) - K.left) * colStep[0];
        } else {
          off = intptr_t(j - K.left) * colStep[0] +
                intptr_t(partner(i, mirRow, cRow) - i) * rowStep[0];
        }
        d[0][off] = MByte(y);
        if (nDst == 3) {
          d[1][colIdx(j, P.khdiv[1]) * colStep[1]] = MByte(u);
          d[2][colIdx(j, P.khdiv[2]) * colStep[2]] = MByte(v);
        }
      }
    }
    for (int k = 0; k < nDst; ++k) {
      const MInt32 kv = P.kvdiv[k];
      if (mirRow ? (cRow - i) % kv == 0 : (i + 1) % kv == 0) d[k] += rowStep[k];
    }
  }
}

template <Src S, Dst D>
void SlowBil(const MRECT &K, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
             const MPPProcessor &P) {
  if (P.resample)
    SlowKernel<S, D, true>(K, dp, sp, d, s, P);
  else
    SlowKernel<S, D, false>(K, dp, sp, d, s, P);
}

template <Src S>
void SlowDst(const MRECT &K, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
             const MPPProcessor &P) {
  if (P.dst.pixelId == kPixRgb)
    SlowBil<S, Dst::kRgb>(K, dp, sp, d, s, P);
  else
    SlowBil<S, Dst::kYuv>(K, dp, sp, d, s, P);
}

}  // namespace

MRESULT ANY_ANY_C_SLOW(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                       MByte **dst, MByte **src, const MPPProcessor *p) {
  if (rect->right <= rect->left || rect->bottom <= rect->top) return MERR_NONE;
  if (p->src.pixelId != kPixRgb)
    SlowDst<Src::kYuv>(*rect, dstPitch, srcPitch, dst, src, *p);
  else if (p->src.isPalette)
    SlowDst<Src::kPal>(*rect, dstPitch, srcPitch, dst, src, *p);
  else
    SlowDst<Src::kRgb>(*rect, dstPitch, srcPitch, dst, src, *p);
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
