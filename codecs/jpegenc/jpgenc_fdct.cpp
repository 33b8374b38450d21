// Forward DCT of the Arai-Agui-Nakajima kind with the quantiser folded into its last
// multiply. The level shift of 128 per sample is folded into the column pass.
#include "codecs/jpegenc/jpgenc.h"

namespace {

// sign(v) * ((|v| * f [+ g]) >> 15), without branches.
template <bool kRound>
inline MInt16 Quantise(MInt32 v, MUInt32 f, MUInt32 g) {
  const MInt32 s = v >> 31;  // 0 or -1
  const MUInt32 a = MUInt32((v ^ s) - s);
  const MInt32 q = MInt32(kRound ? (a * f + g) >> 15 : (a * f) >> 15);
  return MInt16((q ^ s) - s);
}

// One 8-point butterfly pass over eight independent lanes: in[k][lane] to out[u][lane]. The
// lanes are the columns in the column pass and the rows in the row pass, so that the compiler
// can run the lanes side by side.
inline void Butterflies(const MInt32 (*in)[8], MInt32 (*o)[8], MInt32 shift) {
  for (MInt32 c = 0; c < 8; ++c) {
    const MInt32 t0 = in[0][c] + in[7][c] - shift, t1 = in[1][c] + in[6][c] - shift;
    const MInt32 t2 = in[2][c] + in[5][c] - shift, t3 = in[3][c] + in[4][c] - shift;
    const MInt32 d0 = in[0][c] - in[7][c], d1 = in[1][c] - in[6][c];
    const MInt32 d2 = in[2][c] - in[5][c], d3 = in[3][c] - in[4][c];
    const MInt32 a = t0 + t3, b = t0 - t3, cc = t1 + t2, e = t1 - t2;
    o[0][c] = a + cc;
    o[4][c] = a - cc;
    const MInt32 z1 = (45 * (e + b)) >> 6;
    o[2][c] = b + z1;
    o[6][c] = b - z1;
    const MInt32 p = d3 + d2, q = d2 + d1, r = d1 + d0;
    const MInt32 z5 = (3 * (p - r)) >> 3;
    const MInt32 z2 = z5 + ((17 * p) >> 5);
    const MInt32 z4 = z5 + ((83 * r) >> 6);
    const MInt32 z3 = (45 * q) >> 6;
    const MInt32 z11 = d0 + z3, z13 = d0 - z3;
    o[5][c] = z13 + z2;
    o[3][c] = z13 - z2;
    o[1][c] = z11 + z4;
    o[7][c] = z11 - z4;
  }
}

template <MInt32 kStep, bool kRound>
void FdctImpl(MInt16 *out, const MByte *src, MInt32 step, MInt32 pitch, const JpgQuantScale *qs) {
  const MInt32 s = kStep ? kStep : step;
  MInt32 x[8][8], o[8][8];
  for (MInt32 k = 0; k < 8; ++k) {
    const MByte *row = src + ptrdiff_t(k) * pitch;
    for (MInt32 c = 0; c < 8; ++c) x[k][c] = row[c * s];
  }
  // Columns: o[u][c] is vertical frequency u of column c.
  Butterflies(x, o, 256);
  // Rows: their samples become the lanes, x[k][u] = o[u][k].
  for (MInt32 u = 0; u < 8; ++u)
    for (MInt32 k = 0; k < 8; ++k) x[k][u] = o[u][k];
  Butterflies(x, o, 0);
  // o[v][u] is horizontal frequency v of row u.
  for (MInt32 u = 0; u < 8; ++u) {
    MInt16 *dst = out + u * 8;
    const MUInt16 *fac = qs->factor + u * 8;
    const MUInt16 *bias = qs->bias + u * 8;
    for (MInt32 v = 0; v < 8; ++v) dst[v] = Quantise<kRound>(o[v][u], fac[v], bias[v]);
  }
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
