// Forward DCT as a scaled factorisation (five multiplies per eight points, its output scale
// left to the quantiser), with the quantiser folded into its last multiply. The level shift of 128
// per sample is folded into the column pass.
//
// Every value of the transform fits 16 bits: from 8-bit samples the column pass stays within
// +-1656 and the row pass within +-21527. The passes therefore run on rows of eight 16-bit
// lanes, which the compiler turns into vector code, and each constant multiply-and-shift
// (45/64, 3/8, 17/32, 83/64) is a high-half product: (k * x) >> n equals the upper 16 bits of
// x' * c, with x' = x scaled by a power of two that keeps c below 2^15 and x' inside 16 bits.
#include "codecs/jpegenc/jpgenc.h"

#include <cstring>

namespace {

typedef MInt16 Lanes[8];

// floor(x * c / 65536) for each lane. The product is formed in 64 bits: the 32-bit form is
// miscompiled for 32-bit ARM by the cross compiler at -O2 and above (it packs two lanes into a
// word and multiplies the word), while either form becomes a high-half multiply on x86.
inline void MulHigh(const Lanes x, MInt32 c, Lanes out) {
  for (int k = 0; k < 8; ++k) out[k] = MInt16((MInt64(x[k]) * c) >> 16);
}

// One 8-point butterfly pass over eight independent lanes: in[k][lane] to out[u][lane]. The
// lanes are the columns in the column pass and the rows in the row pass.
inline void Butterflies(const Lanes *in, Lanes *o, MInt16 shift) {
  Lanes t0, t1, t2, t3, d0, d1, d2, d3;
  for (int c = 0; c < 8; ++c) {
    t0[c] = MInt16(in[0][c] + in[7][c] - shift);
    t1[c] = MInt16(in[1][c] + in[6][c] - shift);
    t2[c] = MInt16(in[2][c] + in[5][c] - shift);
    t3[c] = MInt16(in[3][c] + in[4][c] - shift);
    d0[c] = MInt16(in[0][c] - in[7][c]);
    d1[c] = MInt16(in[1][c] - in[6][c]);
    d2[c] = MInt16(in[2][c] - in[5][c]);
    d3[c] = MInt16(in[3][c] - in[4][c]);
  }
  Lanes b, eb2, pr, p2, r4, q2;
  for (int c = 0; c < 8; ++c) {
    const MInt16 a = MInt16(t0[c] + t3[c]), cc = MInt16(t1[c] + t2[c]);
    b[c] = MInt16(t0[c] - t3[c]);
    const MInt16 e = MInt16(t1[c] - t2[c]);
    o[0][c] = MInt16(a + cc);
    o[4][c] = MInt16(a - cc);
    eb2[c] = MInt16(2 * (e + b[c]));
    const MInt16 p = MInt16(d3[c] + d2[c]), q = MInt16(d2[c] + d1[c]), r = MInt16(d1[c] + d0[c]);
    pr[c] = MInt16(p - r);
    p2[c] = MInt16(2 * p);
    r4[c] = MInt16(4 * r);
    q2[c] = MInt16(2 * q);
  }
  Lanes z1, z5, zp, zr, z3;
  MulHigh(eb2, 23040, z1);  // (45 * (e + b)) >> 6
  MulHigh(pr, 24576, z5);   // (3 * (p - r)) >> 3
  MulHigh(p2, 17408, zp);   // (17 * p) >> 5
  MulHigh(r4, 21248, zr);   // (83 * r) >> 6
  MulHigh(q2, 23040, z3);   // (45 * q) >> 6
  for (int c = 0; c < 8; ++c) {
    o[2][c] = MInt16(b[c] + z1[c]);
    o[6][c] = MInt16(b[c] - z1[c]);
    const MInt16 z2 = MInt16(z5[c] + zp[c]), z4 = MInt16(z5[c] + zr[c]);
    const MInt16 z11 = MInt16(d0[c] + z3[c]), z13 = MInt16(d0[c] - z3[c]);
    o[5][c] = MInt16(z13 + z2);
    o[3][c] = MInt16(z13 - z2);
    o[1][c] = MInt16(z11 + z4);
    o[7][c] = MInt16(z11 - z4);
  }
}

// sign(v) * ((|v| * f [+ g]) >> 15), kept to 16 bits, for the eight values of a row, every step
// in 16-bit lanes. |v| stays below 2^15 (the row pass's bound), so without the bias the result is
// the high half of 2|v| * f. With it the product is taken as its high and low halves:
// p >> 15 = 2 * high + (low >> 15) plus the carry of the low 15 bits and g (below 2^15).
template <bool kRound>
inline void Quantise(const MInt16 *v, const MUInt16 *f, const MUInt16 *g, MInt16 *out) {
  for (int k = 0; k < 8; ++k) {
    const MInt16 s = MInt16(v[k] >> 15);  // 0 or -1
    const MUInt16 a = MUInt16((v[k] ^ s) - s);
    MUInt16 q;
    if (kRound) {
      const MUInt16 hi = MUInt16((MUInt64(a) * f[k]) >> 16);
      const MUInt16 lo = MUInt16(MUInt32(a) * f[k]);
      q = MUInt16(hi + hi + (lo >> 15) + (MUInt16(MUInt16(lo & 0x7FFF) + g[k]) >> 15));
    } else {
      q = MUInt16((MUInt64(MUInt16(a + a)) * f[k]) >> 16);
    }
    out[k] = MInt16((MInt16(q) ^ s) - s);
  }
}

// out[c][k] = in[k][c], in two steps that the compiler turns into vector shuffles: rows 2i and
// 2i + 1 interleaved into pairs of lanes, then those pairs moved as 32-bit units of a 4 x 8 matrix
// transposed.
inline void Transpose(const Lanes *in, Lanes *out) {
  MInt16 pairs[4][16];
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 8; ++c) {
      pairs[i][2 * c] = in[2 * i][c];
      pairs[i][2 * c + 1] = in[2 * i + 1][c];
    }
  MUInt32 p[4][8], q[8][4];
  std::memcpy(p, pairs, sizeof(p));
  for (int c = 0; c < 8; ++c)
    for (int i = 0; i < 4; ++i) q[c][i] = p[i][c];
  std::memcpy(out, q, sizeof(q));
}

template <MInt32 kStep, bool kRound>
void FdctImpl(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch, const JpgQuantScale *qs) {
  const MInt32 s = kStep ? kStep : step;
  Lanes x[8], o[8];
  for (MInt32 k = 0; k < 8; ++k) {
    const MByte *row = src + ptrdiff_t(k) * pitch;
    for (MInt32 c = 0; c < 8; ++c) x[k][c] = MInt16(row[c * s]);
  }
  // Columns: o[u][c] is vertical frequency u of column c.
  Butterflies(x, o, 256);
  // Rows: their samples become the lanes, x[k][u] = o[u][k].
  Transpose(o, x);
  Butterflies(x, o, 0);
  // o[v][u] is horizontal frequency v of row u: back to rows for the quantiser.
  Transpose(o, x);
  // Quantised into a local block first: out may not be assumed apart from the tables.
  for (MInt32 u = 0; u < 8; ++u) Quantise<kRound>(x[u], qs->factor + u * 8, qs->bias + u * 8, o[u]);
  std::memcpy(out, o, sizeof(o));
}

template <bool kRound>
inline void Fdct(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                 const JpgQuantScale *qs) {
  switch (step) {
    case 1:
      FdctImpl<1, kRound>(out, src, step, pitch, qs);
      break;
    case 2:
      FdctImpl<2, kRound>(out, src, step, pitch, qs);
      break;
    case 3:
      FdctImpl<3, kRound>(out, src, step, pitch, qs);
      break;
    case 4:
      FdctImpl<4, kRound>(out, src, step, pitch, qs);
      break;
    default:
      FdctImpl<0, kRound>(out, src, step, pitch, qs);
      break;
  }
}

}  // namespace

MVoid JpgFDCTQ_ARMV5(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                     const JpgQuantScale *qs) {
  Fdct<false>(out, src, step, pitch, qs);
}

MVoid JpgFDCTQ_HQ_ARMV5(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch,
                        const JpgQuantScale *qs) {
  Fdct<true>(out, src, step, pitch, qs);
}
