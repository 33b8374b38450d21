// Byte planes copied with swapped axes: 8 x 8 blocks moved as eight 64-bit words and transposed
// in registers, the rest byte by byte. Words are read and written in little-endian byte order
// on every host.
#include <cstdint>
#include <cstring>

#include "postprocess/postprocess.h"

namespace {

// Exchanges the bytes, half-words or words of a and b under mask m: the units of a at odd
// positions with those of b at even positions.
inline void SwapUnits(uint64_t &a, uint64_t &b, int bits, uint64_t m) {
  const uint64_t t = ((a >> bits) ^ b) & m;
  b ^= t;
  a ^= t << bits;
}

// The first two of the three exchanges of Transpose8x8 (bytes, then half-words).
inline void TransposeBytesHalves(uint64_t &w0, uint64_t &w1, uint64_t &w2, uint64_t &w3,
                                 uint64_t &w4, uint64_t &w5, uint64_t &w6, uint64_t &w7) {
  constexpr uint64_t m8 = 0x00FF00FF00FF00FFull, m16 = 0x0000FFFF0000FFFFull;
  SwapUnits(w0, w1, 8, m8);
  SwapUnits(w2, w3, 8, m8);
  SwapUnits(w4, w5, 8, m8);
  SwapUnits(w6, w7, 8, m8);
  SwapUnits(w0, w2, 16, m16);
  SwapUnits(w1, w3, 16, m16);
  SwapUnits(w4, w6, 16, m16);
  SwapUnits(w5, w7, 16, m16);
}

// The last exchange (words a and b of a block, four apart) done by the stores: the low halves
// of a and b make the word at da, the high halves the word at db.
inline void StoreHalves(MByte *da, MByte *db, uint64_t a, uint64_t b) {
  pp::Store32LE(da, MUInt32(a));
  pp::Store32LE(da + 4, MUInt32(b));
  pp::Store32LE(db, MUInt32(a >> 32));
  pp::Store32LE(db + 4, MUInt32(b >> 32));
}

// Transposes an 8 x 8 block of bytes: byte c of word q becomes byte q of word c.
inline void Transpose8x8(uint64_t &w0, uint64_t &w1, uint64_t &w2, uint64_t &w3, uint64_t &w4,
                         uint64_t &w5, uint64_t &w6, uint64_t &w7) {
  constexpr uint64_t m8 = 0x00FF00FF00FF00FFull, m16 = 0x0000FFFF0000FFFFull,
                     m32 = 0x00000000FFFFFFFFull;
  SwapUnits(w0, w1, 8, m8);
  SwapUnits(w2, w3, 8, m8);
  SwapUnits(w4, w5, 8, m8);
  SwapUnits(w6, w7, 8, m8);
  SwapUnits(w0, w2, 16, m16);
  SwapUnits(w1, w3, 16, m16);
  SwapUnits(w4, w6, 16, m16);
  SwapUnits(w5, w7, 16, m16);
  SwapUnits(w0, w4, 32, m32);
  SwapUnits(w1, w5, 32, m32);
  SwapUnits(w2, w6, 32, m32);
  SwapUnits(w3, w7, 32, m32);
}

inline void CopyColumns(const MPPPlaneCopy &g, MInt32 p0, MInt32 p1, MInt32 q0, MInt32 q1) {
  for (MInt32 p = p0; p < p1; ++p) {
    const MInt32 a = g.so[p];
    const intptr_t o = g.dof[p];
    for (MInt32 q = q0; q < q1; ++q) g.dst[q][o] = g.src[q][a];
  }
}

// The even bytes of a word, packed into its low half.
inline uint64_t EvenBytes(uint64_t x) {
  x &= 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  return (x | (x >> 16)) & 0x00000000FFFFFFFFull;
}

// The spacing of an even tile: source lines ls apart, destination rows rs (1 or -1) apart,
// destination columns ds apart.
struct Lattice {
  bool even;
  intptr_t ls, rs, ds;
};

Lattice Even(const MPPPlaneCopy &g) {
  if (!g.even || g.rows < 2 || g.cols < 2) return Lattice{false, 0, 0, 0};
  const intptr_t rs = g.dst[1] - g.dst[0];
  if (rs != 1 && rs != -1) return Lattice{false, 0, 0, 0};
  return Lattice{true, g.src[1] - g.src[0], rs, g.dof[1] - g.dof[0]};
}

// Line k of an 8 x 8 block at s + k * ls, in destination byte order.
#define QV_LOAD_BLOCK(s, ls)                                                               \
  uint64_t w0 = pp::Load64LE(s), w1 = pp::Load64LE(s + ls), w2 = pp::Load64LE(s + 2 * ls), \
           w3 = pp::Load64LE(s + 3 * ls), w4 = pp::Load64LE(s + 4 * ls),                   \
           w5 = pp::Load64LE(s + 5 * ls), w6 = pp::Load64LE(s + 6 * ls),                   \
           w7 = pp::Load64LE(s + 7 * ls);                                                  \
  TransposeBytesHalves(w0, w1, w2, w3, w4, w5, w6, w7)

// One block: column c of the result at d + c * ds.
inline void Block(const MByte *s, intptr_t ls, MByte *d, intptr_t ds) {
  QV_LOAD_BLOCK(s, ls);
  StoreHalves(d, d + 4 * ds, w0, w4);
  StoreHalves(d + ds, d + 5 * ds, w1, w5);
  StoreHalves(d + 2 * ds, d + 6 * ds, w2, w6);
  StoreHalves(d + 3 * ds, d + 7 * ds, w3, w7);
}

// One block of interleaved samples: its columns belong to a and b in turn.
inline void PairBlock(const MByte *s, intptr_t ls, MByte *da, intptr_t dsa, MByte *db,
                      intptr_t dsb) {
  QV_LOAD_BLOCK(s, ls);
  StoreHalves(da, da + 2 * dsa, w0, w4);
  StoreHalves(db, db + 2 * dsb, w1, w5);
  StoreHalves(da + dsa, da + 3 * dsa, w2, w6);
  StoreHalves(db + dsb, db + 3 * dsb, w3, w7);
}
#undef QV_LOAD_BLOCK

// The first source byte of the 8 lines from q0 in destination byte order, their spacing, and
// the destination byte of column 0 of the lowest row.
struct BlockRow {
  const MByte *s;
  intptr_t ls;
  MByte *d;
};
inline BlockRow RowOf(const MPPPlaneCopy &g, const Lattice &L, MInt32 q0) {
  return L.rs == 1 ? BlockRow{g.src[q0] + g.so[0], L.ls, g.dst[q0] + g.dof[0]}
                   : BlockRow{g.src[q0 + 7] + g.so[0], -L.ls, g.dst[q0] - 7 + g.dof[0]};
}

void CopyEven(const MPPPlaneCopy &g, const Lattice &L) {
  const MInt32 rows8 = g.rows & ~7, cols8 = g.cols & ~7;
  for (MInt32 q0 = 0; q0 < rows8; q0 += 8) {
    const BlockRow b = RowOf(g, L, q0);
    for (MInt32 p = 0; p < cols8; p += 8) Block(b.s + p, b.ls, b.d + p * L.ds, L.ds);
    CopyColumns(g, cols8, g.cols, q0, q0 + 8);
  }
  CopyColumns(g, 0, g.cols, rows8, g.rows);
}

// One row or column left over by the blocks of MPPCopyTransposedEven, byte by byte.
inline void EvenBytes(const MPPEvenCopy &e, MInt32 p0, MInt32 p1, MInt32 q0, MInt32 q1) {
  const intptr_t st = e.dst2 ? 2 : 1;
  for (MInt32 q = q0; q < q1; ++q)
    for (MInt32 p = p0; p < p1; ++p) {
      const MByte *s = e.src + q * e.ls + p * st;
      e.dst[q * e.rs + p * e.ds] = s[0];
      if (e.dst2) e.dst2[q * e.rs + p * e.ds2] = s[1];
    }
}

// Blocks of 8 x 8 whose eight source samples are consecutive bytes or every other byte (the
// interleaved chroma of a two-plane source) and whose eight rows land on consecutive destination
// bytes are moved as eight words, transposed in registers; the others byte by byte.
}  // namespace

void MPPCopyTransposed(const MPPPlaneCopy &g) {
  const Lattice L = Even(g);
  if (L.even) {
    CopyEven(g, L);
    return;
  }
  const MByte *const *src = g.src;
  const MInt32 *so = g.so;
  MByte *const *dst = g.dst;
  const intptr_t *dof = g.dof;
  const MInt32 cols = g.cols, rows = g.rows;
  // Column groups of 8 whose samples are consecutive bytes (1) or every other byte (2); 0 others.
  MInt32 stride[kMPPCopyCols / 8];
  const MInt32 groups = cols / 8;
  for (MInt32 gi = 0; gi < groups; ++gi) {
    const MInt32 *o = so + gi * 8;
    const MInt32 st = o[1] - o[0];
    bool run = st == 1 || st == 2;
    for (int k = 2; k < 8 && run; ++k) run = o[k] == o[0] + k * st;
    stride[gi] = run ? st : 0;
  }
  MInt32 q0 = 0;
  for (; q0 + 8 <= rows; q0 += 8) {
    const intptr_t rs = dst[q0 + 1] - dst[q0];
    bool lined = rs == 1 || rs == -1;
    for (int k = 2; k < 8 && lined; ++k) lined = dst[q0 + k] - dst[q0] == k * rs;
    if (!lined) {
      CopyColumns(g, 0, cols, q0, q0 + 8);
      continue;
    }
    // Rows in destination byte order: backwards when the destination runs backwards.
    const MByte *l[8];
    for (int k = 0; k < 8; ++k) l[k] = src[q0 + (rs == 1 ? k : 7 - k)];
    MByte *base = dst[q0] - (rs == 1 ? 0 : 7);
    for (MInt32 gi = 0; gi < groups; ++gi) {
      const MInt32 p = gi * 8, st = stride[gi];
      if (st == 0) {
        CopyColumns(g, p, p + 8, q0, q0 + 8);
        continue;
      }
      const MInt32 o = so[p];
      auto word = [&](int k) -> uint64_t {
        const MByte *s = l[k] + o;
        // Every other byte: bytes 0..7 and 7..14, so that nothing past the last sample is read.
        return st == 1 ? pp::Load64LE(s)
                       : EvenBytes(pp::Load64LE(s)) | (EvenBytes(pp::Load64LE(s + 7) >> 8) << 32);
      };
      uint64_t w0 = word(0), w1 = word(1), w2 = word(2), w3 = word(3), w4 = word(4), w5 = word(5),
               w6 = word(6), w7 = word(7);
      Transpose8x8(w0, w1, w2, w3, w4, w5, w6, w7);
      const intptr_t *d = dof + p;
      pp::Store64LE(base + d[0], w0);
      pp::Store64LE(base + d[1], w1);
      pp::Store64LE(base + d[2], w2);
      pp::Store64LE(base + d[3], w3);
      pp::Store64LE(base + d[4], w4);
      pp::Store64LE(base + d[5], w5);
      pp::Store64LE(base + d[6], w6);
      pp::Store64LE(base + d[7], w7);
    }
    CopyColumns(g, groups * 8, cols, q0, q0 + 8);
  }
  CopyColumns(g, 0, cols, q0, rows);
}

void MPPCopyTransposedPair(const MPPPlaneCopy &a, const MPPPlaneCopy &b) {
  const Lattice La = Even(a), Lb = Even(b);
  if (!La.even || !Lb.even || La.rs != Lb.rs) {
    MPPCopyTransposed(a);
    MPPCopyTransposed(b);
    return;
  }
  // Bytes 0..15 of each line hold eight samples of a and b in turn: two 8 x 8 transposes give
  // the columns of a and b alternately.
  const MInt32 rows8 = a.rows & ~7, cols8 = a.cols & ~7;
  for (MInt32 q0 = 0; q0 < rows8; q0 += 8) {
    const BlockRow ra = RowOf(a, La, q0), rb = RowOf(b, Lb, q0);
    for (MInt32 p = 0; p < cols8; p += 8) {
      PairBlock(ra.s + 2 * p, ra.ls, ra.d + p * La.ds, La.ds, rb.d + p * Lb.ds, Lb.ds);
      PairBlock(ra.s + 2 * p + 8, ra.ls, ra.d + (p + 4) * La.ds, La.ds, rb.d + (p + 4) * Lb.ds,
                Lb.ds);
    }
    CopyColumns(a, cols8, a.cols, q0, q0 + 8);
    CopyColumns(b, cols8, b.cols, q0, q0 + 8);
  }
  CopyColumns(a, 0, a.cols, rows8, a.rows);
  CopyColumns(b, 0, b.cols, rows8, b.rows);
}

void MPPCopyTransposedEven(const MPPEvenCopy &e) {
  const MInt32 rows8 = e.rows & ~7, cols8 = e.cols & ~7;
  for (MInt32 q0 = 0; q0 < rows8; q0 += 8) {
    // The eight lines in destination byte order, and the lowest destination byte of column 0.
    const bool up = e.rs == 1;
    const MByte *s = e.src + (up ? q0 : q0 + 7) * e.ls;
    const intptr_t ls = up ? e.ls : -e.ls, lo = up ? q0 : -(q0 + 7);
    MByte *d = e.dst + lo;
    if (e.dst2 == nullptr) {
      for (MInt32 p = 0; p < cols8; p += 8) Block(s + p, ls, d + p * e.ds, e.ds);
    } else {
      MByte *d2 = e.dst2 + lo;
      for (MInt32 p = 0; p < cols8; p += 8) {
        PairBlock(s + 2 * p, ls, d + p * e.ds, e.ds, d2 + p * e.ds2, e.ds2);
        PairBlock(s + 2 * p + 8, ls, d + (p + 4) * e.ds, e.ds, d2 + (p + 4) * e.ds2, e.ds2);
      }
    }
    EvenBytes(e, cols8, e.cols, q0, q0 + 8);
  }
  EvenBytes(e, 0, e.cols, rows8, e.rows);
}
