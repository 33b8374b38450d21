// Fast kernels for 24-bit RGB (8 bits a channel): planar YUV to RGB, RGB to RGB and RGB to
// planar YUV. Each computes exactly what the generic kernel computes for the pixels it covers
// (same positions, edge clamping, interpolation and tables); they differ only in how they walk.
#include <cstdint>
#include <cstring>

#include "postprocess/postprocess.h"
#include "qvui/qverror.h"

namespace {

enum class Order { kBgr, kRgb };  // bytes in memory
enum class Mode { kOne, kNearest, kBilinear };

// A 24-bit 8-8-8 side in one of the two byte orders; anything else (6-6-6 in 24 bits) is not
// taken by these kernels.
bool Is888(const MPPPixel &s, Order *o) {
  if (s.pixelId != kPixRgb || s.isPalette || s.bpp != 24) return false;
  if (s.size[0] != 8 || s.size[1] != 8 || s.size[2] != 8) return false;
  if (s.pos[0] == 0 && s.pos[1] == 8 && s.pos[2] == 16) {
    *o = Order::kRgb;
    return true;
  }
  if (s.pos[0] == 16 && s.pos[1] == 8 && s.pos[2] == 0) {
    *o = Order::kBgr;
    return true;
  }
  return false;
}

bool IsPlanarYuv(MUInt32 id) {
  return id >= kPixI420 && id <= kPixI444;
}

struct Steps {
  MInt32 col, row;
};
inline Steps DstSteps(const MPPProcessor &P, const MInt32 *dPitch, int k) {
  return P.swap ? Steps{dPitch[k], P.kxStep[k]} : Steps{P.kxStep[k], dPitch[k]};
}

// Column positions of a walk: x0, x1, fx for each kernel column, incrementally.
struct ColWalker {
  const MPPProcessor &P;
  bool bil;
  MInt32 L, Rr;
  int64_t gx;
  ColWalker(const MPPProcessor &p, bool b, MInt32 j)
      : P(p),
        bil(b),
        L(p.rtSrc.left),
        Rr(p.rtSrc.right - 1),
        gx(pp::Position(p.sOx, j, p.kdOx, p.stepX, b)) {}
};

inline void StoreRgb(MByte *o, MInt32 r, MInt32 g, MInt32 b, Order ord) {
  if (ord == Order::kBgr) {
    o[0] = MByte(b);
    o[1] = MByte(g);
    o[2] = MByte(r);
  } else {
    o[0] = MByte(r);
    o[1] = MByte(g);
    o[2] = MByte(b);
  }
}

// ---- Planar YUV to 24-bit RGB ---------------------------------------------------------------

// Four packed 24-bit pixels (12 bytes in memory order) stored as three words.
inline void Store4Px(MByte *o, const MUInt32 *px) {
  pp::Store32LE(o, px[0] | (px[1] << 24));
  pp::Store32LE(o + 4, (px[1] >> 8) | (px[2] << 16));
  pp::Store32LE(o + 8, (px[2] >> 16) | (px[3] << 8));
}

// The YUV-to-RGB conversion of one pixel through the processor's tables, as the bytes of a
// packed 24-bit pixel in memory order (low byte first).
template <Order O, bool Clamp>
struct YuvRgb {
  const MInt32 *TY, *TU, *TV;
  const MByte *clamp;
  inline MUInt32 Px(MInt32 y, MInt32 tu, MInt32 tv, MUInt32 guv) const {
    const MInt32 ty = TY[y];
    MUInt32 cr, cg, cb;
    if (Clamp) {
      const MInt32 r = pp::Clamp(pp::SumShift20(tv, ty), 0, kClamp8End - 1);
      const MInt32 g = pp::Clamp(MInt32(guv + MUInt32(ty)) >> 20, 0, kClamp8End - 1);
      const MInt32 b = pp::Clamp(pp::SumShift20(tu, ty), 0, kClamp8End - 1);
      cr = clamp[r], cg = clamp[g], cb = clamp[b];
    } else {
      // The tables keep every sum non-negative here (the processor checked their extremes), so
      // the unsigned shifts find the same indices.
      cr = clamp[(MUInt32(tv) + MUInt32(ty)) >> 20];
      cg = clamp[(guv + MUInt32(ty)) >> 20];
      cb = clamp[(MUInt32(tu) + MUInt32(ty)) >> 20];
    }
    return O == Order::kBgr ? (cb | (cg << 8) | (cr << 16)) : (cr | (cg << 8) | (cb << 16));
  }
  // The green sum of a chroma pair, shared by the pixels that use it.
  static inline MUInt32 Guv(MInt32 tu, MInt32 tv) { return (MUInt32(tu) + MUInt32(tv)) << 16; }
  inline MUInt32 Px(MInt32 y, MInt32 u, MInt32 v) const {
    const MInt32 tu = TU[u], tv = TV[v];
    return Px(y, tu, tv, Guv(tu, tv));
  }
};

// Interpolation weights shared by a whole chunk of columns or by a row: 0 (the first sample),
// one half, or any. With 0 the 16.16 blend is the first sample, with one half it is the floor of
// the mean of each pair, exactly.
enum class Weight { kZero, kHalf, kAny };
inline Weight WeightOf(const MInt32 *f, MInt32 n) {
  bool zero = true, half = true;
  for (MInt32 k = 0; k < n; ++k) {
    zero = zero && f[k] == 0;
    half = half && f[k] == 0x8000;
  }
  return zero ? Weight::kZero : (half ? Weight::kHalf : Weight::kAny);
}
inline Weight WeightOf(MInt32 f) {
  return f == 0 ? Weight::kZero : (f == 0x8000 ? Weight::kHalf : Weight::kAny);
}
inline MInt32 Mean4(MInt32 a, MInt32 b, MInt32 c, MInt32 d) {
  return (((a + b) >> 1) + ((c + d) >> 1)) >> 1;
}

inline void Put24(MByte *o, MUInt32 px) {
  o[0] = MByte(px);
  o[1] = MByte(px >> 8);
  o[2] = MByte(px >> 16);
}

// Tables for a large 1:1 conversion without index clamping, built once per call: the clamp table
// pre-shifted to each byte of a word (four pixels are three words, so every channel lands on
// every byte); each luma word twice, at bit 0 and at bit 33, and the chroma words tv at bit 0
// and tu at bit 33, so that one 64-bit sum gives the red and the blue index. With the
// processor's extremes each 32-bit index sum stays below 2^31: the low sum needs 33 bits at most
// and the high one keeps its 31, so both indices are exactly those of the 32-bit sums. The
// green sum of a chroma pair, (tu + tv) << 16, comes from two more look-ups of the same words
// shifted by 16.
struct WordTables {
  MUInt32 c[4][kClamp8End];
  uint64_t ty[256], tu[256], tv[256];
  MUInt32 gu[256], gv[256];
};
constexpr MInt32 kWordTablesMinPixels = 32768;

// The three clamp-table indices of one pixel in memory order (B, G, R for kBgr, else R, G, B)
// from the red and blue sum rb and the green sum g of its chroma pair.
struct Idx3 {
  MUInt32 c0, c1, c2;
};
template <Order O>
inline Idx3 PixelIdx(const WordTables &T, MByte y, uint64_t rb, MUInt32 g) {
  const uint64_t ty = T.ty[y], sum = rb + ty;
  const MUInt32 r = MUInt32(sum) >> 20, b = MUInt32(sum >> 53), gi = (g + MUInt32(ty)) >> 20;
  return O == Order::kBgr ? Idx3{b, gi, r} : Idx3{r, gi, b};
}

// n pixels (a multiple of 4, from an even column) of one row, or of two rows sharing their
// chroma line (Two; the second row's luma and output are dy and dout bytes further): each
// chroma pair's sums are found once for the pixels of both rows. Four pixels are three words;
// the first word needs only the first pair, the last only the second, so each pair's sums and
// each pixel's indices live only while their words are built.
template <Order O, bool Two>
void YuvRowsWords(const WordTables &T, const MByte *y, intptr_t dy, const MByte *u, const MByte *v,
                  MInt32 n, MByte *o, intptr_t dout) {
  const MUInt32 *const c0 = T.c[0], *const c1 = T.c[1], *const c2 = T.c[2], *const c3 = T.c[3];
  for (const MByte *const ye = y + n; y != ye; y += 4, u += 2, v += 2, o += 12) {
    MUInt32 mid0, mid1 = 0;  // the first two bytes of the middle word of each row
    {
      const uint64_t rb = T.tv[v[0]] + T.tu[u[0]];
      const MUInt32 g = T.gv[v[0]] + T.gu[u[0]];
      auto first = [&](const MByte *yr, MByte *orow) {
        const Idx3 p0 = PixelIdx<O>(T, yr[0], rb, g), p1 = PixelIdx<O>(T, yr[1], rb, g);
        pp::Store32LE(orow, c0[p0.c0] | c1[p0.c1] | c2[p0.c2] | c3[p1.c0]);
        return c0[p1.c1] | c1[p1.c2];
      };
      mid0 = first(y, o);
      if (Two) mid1 = first(y + dy, o + dout);
    }
    const uint64_t rb = T.tv[v[1]] + T.tu[u[1]];
    const MUInt32 g = T.gv[v[1]] + T.gu[u[1]];
    auto second = [&](const MByte *yr, MByte *orow, MUInt32 mid) {
      const Idx3 p2 = PixelIdx<O>(T, yr[2], rb, g), p3 = PixelIdx<O>(T, yr[3], rb, g);
      pp::Store32LE(orow + 4, mid | c2[p2.c0] | c3[p2.c1]);
      pp::Store32LE(orow + 8, c0[p2.c2] | c1[p3.c0] | c2[p3.c1] | c3[p3.c2]);
    };
    second(y, o, mid0);
    if (Two) second(y + dy, o + dout, mid1);
  }
}

// Pixels x to xe of one row whose pixel pairs share their chroma (x even), through the
// processor's tables: four pixels are three words.
template <Order O, bool Clamp>
void YuvRowPairs(const YuvRgb<O, Clamp> cv, const MByte *y0, const MByte *u0, const MByte *v0,
                 MInt32 x, const MInt32 xe, MByte *o) {
  for (; x + 4 <= xe; x += 4, o += 12) {
    const MInt32 c = x >> 1;
    const MInt32 tu0 = cv.TU[u0[c]], tv0 = cv.TV[v0[c]];
    const MInt32 tu1 = cv.TU[u0[c + 1]], tv1 = cv.TV[v0[c + 1]];
    const MUInt32 g0 = cv.Guv(tu0, tv0), g1 = cv.Guv(tu1, tv1);
    const MUInt32 px[4] = {cv.Px(y0[x], tu0, tv0, g0), cv.Px(y0[x + 1], tu0, tv0, g0),
                           cv.Px(y0[x + 2], tu1, tv1, g1), cv.Px(y0[x + 3], tu1, tv1, g1)};
    Store4Px(o, px);
  }
  for (; x < xe; ++x, o += 3) Put24(o, cv.Px(y0[x], u0[x >> 1], v0[x >> 1]));
}

template <Order O, Mode M, bool Clamp>
MRESULT YuvToRgb24(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst,
                   MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const Steps st = DstSteps(P, dPitch, 0);
  const YuvRgb<O, Clamp> cv{P.table + kTab24TY, P.table + kTab24TU, P.table + kTab24TV,
                            reinterpret_cast<const MByte *>(P.table)};
  const MInt32 hs = P.src.hdiv[1] == 2 ? 1 : 0;
  const bool bil = M == Mode::kBilinear;
  MInt32 ja, jb;
  pp::InteriorColumns(P, *K, &ja, &jb);
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  MByte *const drow0 = dst[0];
  auto lines = [&](MInt32 i, const MByte **y0, const MByte **y1, const MByte **u0,
                   const MByte **v0) {
    const pp::RowPos rp = pp::RowAt(P, i, bil);
    *y0 = pp::PlaneLine(P, src, sPitch, 0, rp.row, bil ? y1 : nullptr);
    *u0 = pp::PlaneLine(P, src, sPitch, 1, rp.row, nullptr);
    *v0 = pp::PlaneLine(P, src, sPitch, 2, rp.row, nullptr);
    return rp.fy;
  };
  // Clamped columns: weight 0, so bilinear reduces to the vertical blend of column x.
  if (K->left < ja || jb < K->right) {
    MByte *drow = drow0;
    for (MInt32 i = K->top; i < K->bottom; ++i, drow += st.row) {
      const MByte *y0, *y1 = nullptr, *u0, *v0;
      const MInt32 fy = lines(i, &y0, &y1, &u0, &v0);
      auto edge = [&](MInt32 j, MInt32 x) {
        MInt32 yv = y0[x];
        if (bil) yv = pp::Lerp(y0[x], y0[x], y1[x], y1[x], 0, fy);
        Put24(drow + intptr_t(j - K->left) * st.col, cv.Px(yv, u0[x >> hs], v0[x >> hs]));
      };
      for (MInt32 j = K->left; j < ja; ++j) edge(j, L);
      for (MInt32 j = jb; j < K->right; ++j) edge(j, Rr);
    }
  }
  if (M == Mode::kOne) {
    // Large conversions of pixel pairs sharing their chroma go through the word tables.
    WordTables tables;
    const bool wt = !Clamp && st.col == 3 && hs == 1 &&
                    int64_t(jb - ja) * (K->bottom - K->top) >= kWordTablesMinPixels;
    if (wt) {
      const MByte *const clamp = cv.clamp;
      for (MInt32 i = 0; i < kClamp8End; ++i) {
        const MUInt32 c = clamp[i];
        tables.c[0][i] = c;
        tables.c[1][i] = c << 8;
        tables.c[2][i] = c << 16;
        tables.c[3][i] = c << 24;
      }
      for (MInt32 i = 0; i < 256; ++i) {
        const MUInt32 ty = MUInt32(cv.TY[i]), tu = MUInt32(cv.TU[i]), tv = MUInt32(cv.TV[i]);
        tables.ty[i] = uint64_t(ty) + (uint64_t(ty) << 33);
        tables.tu[i] = uint64_t(tu) << 33;
        tables.tv[i] = uint64_t(tv);
        tables.gu[i] = tu << 16;
        tables.gv[i] = tv << 16;
      }
    }
    const MInt32 xa = P.sOx - P.kdOx + ja, xe = xa + (jb - ja);
    // The pixels of one row from column x on that the word tables do not take: an odd first
    // one, then (without the tables) four at a time, then the rest.
    auto head = [cv, xe](const MByte *y0, const MByte *u0, const MByte *v0, MInt32 *x, MByte **o) {
      if ((*x & 1) && *x < xe) {
        Put24(*o, cv.Px(y0[*x], u0[*x >> 1], v0[*x >> 1]));
        ++*x;
        *o += 3;
      }
    };
    auto tail = [cv, xe](const MByte *y0, const MByte *u0, const MByte *v0, MInt32 x, MByte *o) {
      YuvRowPairs(cv, y0, u0, v0, x, xe, o);
    };
    MByte *drow = drow0;
    for (MInt32 i = K->top; i < K->bottom;) {
      const MByte *y0, *y1 = nullptr, *u0, *v0;
      lines(i, &y0, &y1, &u0, &v0);
      MByte *o = drow + intptr_t(ja - K->left) * st.col;
      if (st.col == 3 && hs == 1) {
        // Pixel pairs share their chroma; four pixels are three words. With the word tables
        // two rows on the same chroma line share its sums too.
        const MByte *z0 = nullptr, *z1 = nullptr, *zu = nullptr, *zv = nullptr;
        const bool two = wt && i + 1 < K->bottom && (lines(i + 1, &z0, &z1, &zu, &zv), true) &&
                         zu == u0 && zv == v0;
        MByte *oz = o + st.row;
        MInt32 x = xa, xz = xa;
        head(y0, u0, v0, &x, &o);
        if (wt) {
          const MInt32 n4 = (xe - x) & ~3;
          if (two) {
            head(z0, u0, v0, &xz, &oz);
            YuvRowsWords<O, true>(tables, y0 + x, z0 - y0, u0 + (x >> 1), v0 + (x >> 1), n4, o,
                                  oz - o);
            tail(z0, u0, v0, xz + n4, oz + 3 * intptr_t(n4));
          } else {
            YuvRowsWords<O, false>(tables, y0 + x, 0, u0 + (x >> 1), v0 + (x >> 1), n4, o, 0);
          }
          x += n4;
          o += 3 * intptr_t(n4);
        }
        tail(y0, u0, v0, x, o);
        i += two ? 2 : 1;
        drow += two ? 2 * intptr_t(st.row) : st.row;
      } else {
        for (MInt32 x = xa; x < xe; ++x, o += st.col)
          Put24(o, cv.Px(y0[x], u0[x >> hs], v0[x >> hs]));
        ++i;
        drow += st.row;
      }
    }
    return MERR_NONE;
  }
  // Scaled: interior column positions once per chunk of columns (luma x0 and x1, weight, chroma
  // index), then every row of the chunk.
  constexpr MInt32 kCols = 256;
  MInt32 cx0[kCols], cx1[kCols], cfx[kCols], ccx[kCols];
  for (MInt32 j0 = ja; j0 < jb; j0 += kCols) {
    const MInt32 n = jb - j0 < kCols ? jb - j0 : kCols;
    int64_t gx = pp::Position(P.sOx, j0, P.kdOx, P.stepX, bil);
    for (MInt32 k = 0; k < n; ++k, gx += P.stepX) {
      const MInt32 x0 = MInt32(gx >> 16);
      cx0[k] = x0;
      cx1[k] = x0 < Rr ? x0 + 1 : x0;
      cfx[k] = MInt32(gx & 0xFFFF);
      ccx[k] = x0 >> hs;
    }
    const Weight wx = bil ? WeightOf(cfx, n) : Weight::kZero;
    MByte *drow = drow0 + intptr_t(j0 - K->left) * st.col;
    for (MInt32 i = K->top; i < K->bottom; ++i, drow += st.row) {
      const MByte *y0, *y1 = nullptr, *u0, *v0;
      const MInt32 fy = lines(i, &y0, &y1, &u0, &v0);
      const Weight w = bil && WeightOf(fy) == wx ? wx : (bil ? Weight::kAny : Weight::kZero);
      auto row = [&](auto luma) {
        auto px = [&](MInt32 k) { return cv.Px(luma(k), u0[ccx[k]], v0[ccx[k]]); };
        MByte *o = drow;
        MInt32 k = 0;
        if (st.col == 3) {
          for (; k + 4 <= n; k += 4, o += 12) {
            const MUInt32 q[4] = {px(k), px(k + 1), px(k + 2), px(k + 3)};
            Store4Px(o, q);
          }
        }
        for (; k < n; ++k, o += st.col) Put24(o, px(k));
      };
      if (w == Weight::kZero)
        row([&](MInt32 k) -> MInt32 { return y0[cx0[k]]; });
      else if (w == Weight::kHalf)
        row([&](MInt32 k) -> MInt32 {
          return Mean4(y0[cx0[k]], y0[cx1[k]], y1[cx0[k]], y1[cx1[k]]);
        });
      else
        row([&](MInt32 k) -> MInt32 {
          return pp::Lerp(y0[cx0[k]], y0[cx1[k]], y1[cx0[k]], y1[cx1[k]], cfx[k], fy);
        });
    }
  }
  return MERR_NONE;
}

// The named members of the YUV-to-RGB family.
template <bool C>
MRESULT YUV2RGBFast(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
                    const MPPProcessor *p) {
  return YuvToRgb24<Order::kBgr, Mode::kBilinear, C>(k, dp, sp, d, s, p);
}
template <bool C>
MRESULT YUV2RGBFast_B8G8R8(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
                           const MPPProcessor *p) {
  return YuvToRgb24<Order::kRgb, Mode::kBilinear, C>(k, dp, sp, d, s, p);
}
template <bool C>
MRESULT YUV2RGBFast_B8G8R8_Nearest(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d,
                                   MByte **s, const MPPProcessor *p) {
  return YuvToRgb24<Order::kRgb, Mode::kNearest, C>(k, dp, sp, d, s, p);
}

// ---- 24-bit RGB to 24-bit RGB ---------------------------------------------------------------

template <Mode M, bool SwapRB>
MRESULT Rgb24ToRgb24(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst,
                     MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const Steps st = DstSteps(P, dPitch, 0);
  const bool bil = M == Mode::kBilinear;
  MInt32 ja, jb;
  pp::InteriorColumns(P, *K, &ja, &jb);
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  MByte *drow = dst[0];
  const int i0 = SwapRB ? 2 : 0, i2 = SwapRB ? 0 : 2;
  for (MInt32 i = K->top; i < K->bottom; ++i, drow += st.row) {
    const pp::RowPos rp = pp::RowAt(P, i, bil);
    const MByte *r1 = nullptr;
    const MByte *r0 = pp::PlaneLine(P, src, sPitch, 0, rp.row, bil ? &r1 : nullptr);
    auto copy = [&](MByte *o, const MByte *s) {
      o[0] = s[i0];
      o[1] = s[1];
      o[2] = s[i2];
    };
    auto blend = [&](MByte *o, MInt32 x0, MInt32 x1, MInt32 fx) {
      const MByte *a = r0 + x0 * 3, *b = r0 + x1 * 3, *c = r1 + x0 * 3, *e = r1 + x1 * 3;
      o[0] = MByte(pp::Lerp(a[i0], b[i0], c[i0], e[i0], fx, rp.fy));
      o[1] = MByte(pp::Lerp(a[1], b[1], c[1], e[1], fx, rp.fy));
      o[2] = MByte(pp::Lerp(a[i2], b[i2], c[i2], e[i2], fx, rp.fy));
    };
    for (MInt32 j = K->left; j < ja; ++j) {
      MByte *o = drow + intptr_t(j - K->left) * st.col;
      if (bil)
        blend(o, L, L, 0);
      else
        copy(o, r0 + L * 3);
    }
    MByte *o = drow + intptr_t(ja - K->left) * st.col;
    if (M == Mode::kOne) {
      const MByte *s = r0 + intptr_t(P.sOx - P.kdOx + ja) * 3;
      if (!SwapRB && st.col == 3) {
        std::memcpy(o, s, size_t(jb - ja) * 3);
      } else {
        for (MInt32 j = ja; j < jb; ++j, o += st.col, s += 3) copy(o, s);
      }
    } else {
      int64_t gx = pp::Position(P.sOx, ja, P.kdOx, P.stepX, bil);
      if (bil) {
        // The interior columns are blended below, chunk by chunk.
      } else {
        // Four pixels a step.
        MInt32 j = ja;
        const int64_t s1 = P.stepX, s2 = 2 * s1, s3 = 3 * s1, s4 = 4 * s1;
        const MInt32 c = st.col;
        for (; j + 4 <= jb; j += 4, o += 4 * c, gx += s4) {
          copy(o, r0 + (gx >> 16) * 3);
          copy(o + c, r0 + ((gx + s1) >> 16) * 3);
          copy(o + 2 * c, r0 + ((gx + s2) >> 16) * 3);
          copy(o + 3 * c, r0 + ((gx + s3) >> 16) * 3);
        }
        for (; j < jb; ++j, o += c, gx += s1) copy(o, r0 + (gx >> 16) * 3);
      }
    }
    for (MInt32 j = jb; j < K->right; ++j) {
      MByte *q = drow + intptr_t(j - K->left) * st.col;
      if (bil)
        blend(q, Rr, Rr, 0);
      else
        copy(q, r0 + Rr * 3);
    }
  }
  if (bil && ja < jb) {
    // Interior column positions once per chunk of columns (byte offsets of x0 and x1, weight),
    // then every row of the chunk; four pixels are three words.
    constexpr MInt32 kCols = 256;
    MInt32 ca[kCols], cb[kCols], cfx[kCols];
    for (MInt32 j0 = ja; j0 < jb; j0 += kCols) {
      const MInt32 n = jb - j0 < kCols ? jb - j0 : kCols;
      int64_t gx = pp::Position(P.sOx, j0, P.kdOx, P.stepX, bil);
      for (MInt32 k = 0; k < n; ++k, gx += P.stepX) {
        const MInt32 x0 = MInt32(gx >> 16);
        ca[k] = x0 * 3;
        cb[k] = (x0 < Rr ? x0 + 1 : x0) * 3;
        cfx[k] = MInt32(gx & 0xFFFF);
      }
      const Weight wx = WeightOf(cfx, n);
      MByte *orow = dst[0] + intptr_t(j0 - K->left) * st.col;
      for (MInt32 i = K->top; i < K->bottom; ++i, orow += st.row) {
        const pp::RowPos rp = pp::RowAt(P, i, bil);
        const MByte *r1 = nullptr;
        const MByte *r0 = pp::PlaneLine(P, src, sPitch, 0, rp.row, &r1);
        const MInt32 fy = rp.fy;
        const Weight w = WeightOf(fy) == wx ? wx : Weight::kAny;
        auto row = [&](auto blend) {
          auto px = [&](MInt32 k) -> MUInt32 {
            const MByte *a = r0 + ca[k], *b = r0 + cb[k], *c = r1 + ca[k], *e = r1 + cb[k];
            const MInt32 fx = cfx[k];
            return MUInt32(blend(a[i0], b[i0], c[i0], e[i0], fx)) |
                   MUInt32(blend(a[1], b[1], c[1], e[1], fx)) << 8 |
                   MUInt32(blend(a[i2], b[i2], c[i2], e[i2], fx)) << 16;
          };
          MByte *o = orow;
          MInt32 k = 0;
          if (st.col == 3) {
            for (; k + 4 <= n; k += 4, o += 12) {
              const MUInt32 q[4] = {px(k), px(k + 1), px(k + 2), px(k + 3)};
              Store4Px(o, q);
            }
          }
          for (; k < n; ++k, o += st.col) Put24(o, px(k));
        };
        if (w == Weight::kZero)
          row([](MInt32 a, MInt32, MInt32, MInt32, MInt32) { return a; });
        else if (w == Weight::kHalf)
          row([](MInt32 a, MInt32 b, MInt32 c, MInt32 d, MInt32) { return Mean4(a, b, c, d); });
        else
          row([fy](MInt32 a, MInt32 b, MInt32 c, MInt32 d, MInt32 fx) {
            return pp::Lerp(a, b, c, d, fx, fy);
          });
      }
    }
  }
  return MERR_NONE;
}

MRESULT RGB2RGBFast(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
                    const MPPProcessor *p) {
  return Rgb24ToRgb24<Mode::kBilinear, false>(k, dp, sp, d, s, p);
}
MRESULT RGB2RGBFast_RGB888_N_RESIZE_2x2(const MRECT *k, const MInt32 *dp, const MInt32 *sp,
                                        MByte **d, MByte **s, const MPPProcessor *p) {
  return Rgb24ToRgb24<Mode::kBilinear, false>(k, dp, sp, d, s, p);
}
MRESULT RGB2RGBFast_RGB888_N_RESIZE_4x4(const MRECT *k, const MInt32 *dp, const MInt32 *sp,
                                        MByte **d, MByte **s, const MPPProcessor *p) {
  return Rgb24ToRgb24<Mode::kNearest, false>(k, dp, sp, d, s, p);
}
MRESULT BGR2RGBFast_RGB888_N_RESIZE_4x4(const MRECT *k, const MInt32 *dp, const MInt32 *sp,
                                        MByte **d, MByte **s, const MPPProcessor *p) {
  return Rgb24ToRgb24<Mode::kNearest, true>(k, dp, sp, d, s, p);
}

// ---- BGR to planar YUV ----------------------------------------------------------------------

inline void RgbToYuv(const MInt32 *T, const MByte *px, MInt32 *y, MInt32 *u, MInt32 *v) {
  const MInt32 b = px[0], g = px[1], r = px[2];
  *y = ((T[r] + T[256 + g] + T[512 + b]) >> 16) & 0xFF;
  *u = (T[768 + r] + T[1024 + g] + T[1280 + b]) >> 16;
  *v = (T[1280 + r] + T[1536 + g] + T[1792 + b]) >> 16;
}

// Per pixel, any flags: every pixel writes its chroma (the last of a cell in kernel order wins),
// with the same cell arithmetic as the generic kernel.
template <Mode M>
MRESULT BgrToYuvPerPixel(const MRECT *K, const MInt32 *dPitch, const MInt32 *sPitch, MByte **dst,
                         MByte **src, const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const bool bil = M == Mode::kBilinear;
  const bool swap = P.swap;
  Steps st[3];
  for (int k = 0; k < 3; ++k) st[k] = DstSteps(P, dPitch, k);
  const bool mirCol = swap ? P.mirrorTB : P.mirrorLR;
  const bool mirRow = swap ? P.mirrorLR : P.mirrorTB;
  const MInt32 cCol = swap ? 2 * P.dOy + MInt32(P.dH) - 1 : 2 * P.dOx + MInt32(P.dW) - 1;
  const MInt32 cRow = swap ? 2 * P.dOx + MInt32(P.dW) - 1 : 2 * P.dOy + MInt32(P.dH) - 1;
  const MInt32 h1 = P.khdiv[1];
  const MInt32 L = P.rtSrc.left, Rr = P.rtSrc.right - 1;
  MByte *d[3] = {dst[0], dst[1], dst[2]};
  for (MInt32 i = K->top; i < K->bottom; ++i) {
    const pp::RowPos rp = pp::RowAt(P, i, bil);
    const MByte *r1 = nullptr;
    const MByte *r0 = pp::PlaneLine(P, src, sPitch, 0, rp.row, bil ? &r1 : nullptr);
    int64_t gx = pp::Position(P.sOx, K->left, P.kdOx, P.stepX, bil);
    for (MInt32 j = K->left; j < K->right; ++j, gx += P.stepX) {
      MInt32 x0, x1, fx = 0;
      if (j < P.firstCol) {
        x0 = x1 = L;
      } else if (j >= P.lastCol - 1) {
        x0 = x1 = Rr;
      } else {
        x0 = MInt32(gx >> 16);
        fx = MInt32(gx & 0xFFFF);
        x1 = x0 < Rr ? x0 + 1 : x0;
      }
      MByte px[3];
      if (bil) {
        const MByte *a = r0 + x0 * 3, *b = r0 + x1 * 3, *c = r1 + x0 * 3, *e = r1 + x1 * 3;
        for (int k = 0; k < 3; ++k) px[k] = MByte(pp::Lerp(a[k], b[k], c[k], e[k], fx, rp.fy));
      } else {
        std::memcpy(px, r0 + x0 * 3, 3);
      }
      MInt32 y, u, v;
      RgbToYuv(P.table, px, &y, &u, &v);
      d[0][intptr_t(j - K->left) * st[0].col] = MByte(y);
      const intptr_t ci = mirCol ? (cCol - K->left) / h1 - (cCol - j) / h1 : j / h1 - K->left / h1;
      d[1][ci * st[1].col] = MByte(u);
      d[2][ci * st[2].col] = MByte(v);
    }
    for (int k = 0; k < 3; ++k) {
      const MInt32 kv = P.kvdiv[k];
      if (mirRow ? (cRow - i) % kv == 0 : (i + 1) % kv == 0) d[k] += st[k].row;
    }
  }
  return MERR_NONE;
}

MRESULT RGB2YUVFast(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d, MByte **s,
                    const MPPProcessor *p) {
  return BgrToYuvPerPixel<Mode::kBilinear>(k, dp, sp, d, s, p);
}
MRESULT RGB2YUVFast_NORESAMPLE(const MRECT *k, const MInt32 *dp, const MInt32 *sp, MByte **d,
                               MByte **s, const MPPProcessor *p) {
  return BgrToYuvPerPixel<Mode::kOne>(k, dp, sp, d, s, p);
}

constexpr MInt32 kUvTableMinPixels = 4096;

// Two rows of n BGR pixels (n a multiple of 4; the second row dsp source and ddp luma bytes
// further) to luma, and U and V of each 2x2 cell from its bottom-right pixel through the word
// pairs of uv (see below).
inline void BgrRowPairToI420(const MInt32 *T, const uint64_t *uv, const MByte *s, intptr_t dsp,
                             MByte *oy, intptr_t ddp, MByte *ou, MByte *ov, MInt32 n) {
  const MInt32 *const T1 = T + 256, *const T2 = T + 512;
  auto luma = [=](MByte r, MByte g, MByte b) { return MByte((T[r] + T1[g] + T2[b]) >> 16); };
  auto cell = [&](const MByte *p, MByte *o, MByte *u, MByte *v) {
    const MByte b = p[0], g = p[1], r = p[2];
    const uint64_t w = uv[r] + uv[256 + g] + uv[512 + b];
    *o = luma(r, g, b);
    *u = MByte(w >> 16);
    *v = MByte(w >> 48);
  };
  // One chroma index addresses every output and the second row is reached through dsp, so the
  // loop steps two registers.
  MByte *const o1 = oy + ddp;
  for (intptr_t c = 0; c < n / 2; c += 2, s += 12) {
    oy[2 * c] = luma(s[2], s[1], s[0]);
    oy[2 * c + 1] = luma(s[5], s[4], s[3]);
    oy[2 * c + 2] = luma(s[8], s[7], s[6]);
    oy[2 * c + 3] = luma(s[11], s[10], s[9]);
    o1[2 * c] = luma(s[dsp + 2], s[dsp + 1], s[dsp]);
    cell(s + dsp + 3, o1 + 2 * c + 1, ou + c, ov + c);
    o1[2 * c + 2] = luma(s[dsp + 8], s[dsp + 7], s[dsp + 6]);
    cell(s + dsp + 9, o1 + 2 * c + 3, ou + c + 1, ov + c + 1);
  }
}

// BGR to I420 at 1:1 without flags, 4x4 blocks: four luma bytes a store; each 2x2 chroma cell
// from its bottom-right pixel, which is what the generic kernel leaves there.
MRESULT RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4(const MRECT *K, const MInt32 *dPitch,
                                                   const MInt32 *sPitch, MByte **dst, MByte **src,
                                                   const MPPProcessor *pp_) {
  const MPPProcessor &P = *pp_;
  const MInt32 w = K->right - K->left, h = K->bottom - K->top;
  // Whole blocks on even edges, with source columns and rows inside the source rectangle (at
  // 1:1 the edge clamping then changes nothing).
  const MInt32 x0 = P.sOx - P.kdOx + K->left, y0 = P.sOy - P.kdOy + K->top;
  if ((w & 3) || (h & 3) || (K->left & 1) || (K->top & 1) || (x0 & 1) || (y0 & 1) ||
      x0 < P.rtSrc.left || x0 + w > P.rtSrc.right || y0 < P.rtSrc.top || y0 + h > P.rtSrc.bottom ||
      !P.oneToOne)
    return MERR_UNSUPPORTED;
  const MInt32 *T = P.table;
  // Large rectangles find U and V together: per R, G and B one word of the U entry (plus 2^31)
  // and the V entry times 2^32. Every U sum lies within 32-bit range, so the low half of a sum
  // of three words is the U sum plus 2^31 (the same bits 16 to 23) and the high half the V sum.
  uint64_t uvTable[768];
  const bool words = int64_t(w) * h >= kUvTableMinPixels;
  if (words) {
    for (MInt32 i = 0; i < 256; ++i) {
      uvTable[i] = uint64_t(int64_t(T[768 + i]) + (int64_t(1) << 31)) +
                   (uint64_t(int64_t(T[1280 + i])) << 32);
      uvTable[256 + i] = uint64_t(int64_t(T[1024 + i])) + (uint64_t(int64_t(T[1536 + i])) << 32);
      uvTable[512 + i] = uint64_t(int64_t(T[1280 + i])) + (uint64_t(int64_t(T[1792 + i])) << 32);
    }
  }
  for (MInt32 r = 0; r < h; r += 2) {
    const MByte *s0 = src[0] + intptr_t(y0 + r) * sPitch[0] + intptr_t(x0) * 3;
    const MByte *s1 = s0 + sPitch[0];
    MByte *o0 = dst[0] + intptr_t(r) * dPitch[0];
    MByte *o1 = o0 + dPitch[0];
    MByte *ou = dst[1] + intptr_t(r / 2) * dPitch[1];
    MByte *ov = dst[2] + intptr_t(r / 2) * dPitch[2];
    if (words) {
      BgrRowPairToI420(T, uvTable, s0, sPitch[0], o0, dPitch[0], ou, ov, w);
      continue;
    }
    for (MInt32 c = 0; c < w; c += 2, s0 += 6, s1 += 6) {
      MInt32 y, u, v;
      o0[c] = MByte(((T[s0[2]] + T[256 + s0[1]] + T[512 + s0[0]]) >> 16) & 0xFF);
      o0[c + 1] = MByte(((T[s0[5]] + T[256 + s0[4]] + T[512 + s0[3]]) >> 16) & 0xFF);
      o1[c] = MByte(((T[s1[2]] + T[256 + s1[1]] + T[512 + s1[0]]) >> 16) & 0xFF);
      RgbToYuv(T, s1 + 3, &y, &u, &v);
      o1[c + 1] = MByte(y);
      ou[c / 2] = MByte(u);
      ov[c / 2] = MByte(v);
    }
  }
  return MERR_NONE;
}

// Block member preconditions shared with the 1:1 dispatch loops: none (they walk any rectangle).

}  // namespace

MRESULT ANY_ANY_C_FAST_R8G8B8(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                              MByte **dst, MByte **src, const MPPProcessor *p) {
  Order so = Order::kBgr, dor = Order::kBgr;
  const bool s24 = Is888(p->src, &so), d24 = Is888(p->dst, &dor);
  if (!s24 && !d24) return MERR_UNSUPPORTED;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return MERR_NONE;
  const bool one = p->oneToOne;
  const bool bil = p->resample;
  // YUV to RGB.
  if (p->convKind == kConvYuvRgb && d24 && IsPlanarYuv(p->src.pixelId) && !p->dither) {
    const bool c = p->tableClamp;
    if (one) {
      if (dor == Order::kBgr)
        return c ? YuvToRgb24<Order::kBgr, Mode::kOne, true>(rect, dstPitch, srcPitch, dst, src, p)
                 : YuvToRgb24<Order::kBgr, Mode::kOne, false>(rect, dstPitch, srcPitch, dst, src,
                                                              p);
      return c ? YuvToRgb24<Order::kRgb, Mode::kOne, true>(rect, dstPitch, srcPitch, dst, src, p)
               : YuvToRgb24<Order::kRgb, Mode::kOne, false>(rect, dstPitch, srcPitch, dst, src, p);
    }
    if (dor == Order::kBgr) {
      if (!bil) return MERR_UNSUPPORTED;
      return c ? YUV2RGBFast<true>(rect, dstPitch, srcPitch, dst, src, p)
               : YUV2RGBFast<false>(rect, dstPitch, srcPitch, dst, src, p);
    }
    if (bil)
      return c ? YUV2RGBFast_B8G8R8<true>(rect, dstPitch, srcPitch, dst, src, p)
               : YUV2RGBFast_B8G8R8<false>(rect, dstPitch, srcPitch, dst, src, p);
    return c ? YUV2RGBFast_B8G8R8_Nearest<true>(rect, dstPitch, srcPitch, dst, src, p)
             : YUV2RGBFast_B8G8R8_Nearest<false>(rect, dstPitch, srcPitch, dst, src, p);
  }
  // RGB to RGB.
  if (p->convKind == kConvRgbRgb && s24 && d24) {
    if (so == dor) {
      if (one) {
        if (so == Order::kRgb) return MERR_UNSUPPORTED;
        return Rgb24ToRgb24<Mode::kOne, false>(rect, dstPitch, srcPitch, dst, src, p);
      }
      if (bil) {
        if (p->blockMode == 2)
          return RGB2RGBFast_RGB888_N_RESIZE_2x2(rect, dstPitch, srcPitch, dst, src, p);
        if (so == Order::kRgb) return MERR_UNSUPPORTED;
        return RGB2RGBFast(rect, dstPitch, srcPitch, dst, src, p);
      }
      if (p->blockMode == 3)
        return RGB2RGBFast_RGB888_N_RESIZE_4x4(rect, dstPitch, srcPitch, dst, src, p);
      return Rgb24ToRgb24<Mode::kNearest, false>(rect, dstPitch, srcPitch, dst, src, p);
    }
    if (so == Order::kRgb && !bil && !one && p->blockMode == 3)
      return BGR2RGBFast_RGB888_N_RESIZE_4x4(rect, dstPitch, srcPitch, dst, src, p);
    return MERR_UNSUPPORTED;
  }
  // BGR to planar YUV.
  if (p->convKind == kConvRgbYuv && s24 && so == Order::kBgr && IsPlanarYuv(p->dst.pixelId)) {
    if (one) {
      if (p->param.dwFlags == 0 && p->dst.pixelId == kPixI420 && p->blockMode == 3 &&
          RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4(rect, dstPitch, srcPitch, dst, src, p) ==
              MERR_NONE)
        return MERR_NONE;
      return RGB2YUVFast_NORESAMPLE(rect, dstPitch, srcPitch, dst, src, p);
    }
    if (bil) return RGB2YUVFast(rect, dstPitch, srcPitch, dst, src, p);
    return MERR_UNSUPPORTED;
  }
  return MERR_UNSUPPORTED;
}
