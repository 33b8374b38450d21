// The per-pixel steps of the window effects: emboss and sketch on one plane, focus, despeckle and
// sharpen over a few columns and rows, blur and cartoon over sliding box sums, oil paint over a
// sliding histogram. Each computes what the portable kernel computes for its effect and format.
#include <initializer_list>

#include "effects/ipdyncode_steps.h"
#include "platform/qv_saturate.h"

namespace mipdyn {

// ---- window effects on one 8-bit plane ---------------------------------------------------------

void EmbossLine(A &a, const MIPContext *ctx) {
  LoadY(a, r9);
  a.AddI(r9, r9, ctx->param[0]);
  a.Ldr(r10, sp, kSlotSrc);
  a.LdrR(r1, r10, r9, kLSL, 2);
  a.MovI(r2, ctx->dstWidth - 1);
}
void EmbossLumaPixel(A &a, const MIPContext *ctx) {
  a.AddI(r9, r12, ctx->param[0]);
  a.Cmp(r9, r2);
  a.Cond(kCondGT);
  a.Mov(r9, r2);
  a.LdrbR(r9, r1, r9);
  a.Sub(r9, r6, r9);
  a.Add(r9, r9, lr);
  a.Ldrb(r6, r9, 384);
}

void SketchLine(A &a, const MIPContext *ctx) {
  LoadY(a, r9);
  a.Ldr(r10, sp, kSlotSrc);
  a.OpI(kOpSUB, r11, r9, 1);
  a.LdrR(r1, r10, r11, kLSL, 2);
  a.OpI(kOpADD, r11, r9, 1);
  a.LdrR(r2, r10, r11, kLSL, 2);
  a.Ldr(r4, sp, kSlotSrcLine);
  a.MovI(r5, ctx->dstWidth - 1);
}
void SketchLumaPixel(A &a, const MIPContext *ctx) {
  a.SetS();
  a.OpI(kOpSUB, r9, r12, 1);
  a.Cond(kCondMI);
  a.OpI(kOpMOV, r9, 0, 0);
  a.OpI(kOpADD, r10, r12, 1);
  a.Cmp(r10, r5);
  a.Cond(kCondGT);
  a.Mov(r10, r5);
  a.LdrbR(r11, r2, r12);  // a7 - a1
  a.LdrbR(r7, r1, r12);
  a.Sub(r11, r11, r7);
  a.LdrbR(r7, r2, r9);  // a6
  a.Add(r8, r11, r7);
  a.LdrbR(r7, r4, r9);  // a3
  a.Add(r8, r8, r7);
  a.Sub(r11, r11, r7);
  a.LdrbR(r7, r1, r10);  // a2
  a.Sub(r8, r8, r7);
  a.LdrbR(r7, r4, r10);  // a5
  a.Sub(r8, r8, r7);
  a.Add(r11, r11, r7);
  a.LdrbR(r7, r2, r10);  // a8
  a.Add(r11, r11, r7);
  a.LdrbR(r7, r1, r9);  // a0
  a.Sub(r11, r11, r7);
  for (MUInt32 g : {r8, r11}) {
    a.OpI(kOpCMP, 0, g, 0);
    a.Cond(kCondLT);
    a.OpI(kOpRSB, g, g, 0);
  }
  a.Cmp(r8, r11);
  a.Cond(kCondLT);
  a.Mov(r8, r11);
  a.Mov(r8, r8, kLSL, 1);
  a.OpI(kOpCMP, 0, r8, 255);
  a.Cond(kCondGT);
  a.OpI(kOpMOV, r8, 0, 255);
  a.LdrbR(r8, lr, r8);
  if (ctx->param[1] != 0) {
    a.Mov(r6, r8);
    return;
  }
  const MInt32 keep = a.Label();
  a.OpI(kOpCMP, 0, r8, 180);
  a.B(kCondGT, keep);
  a.Cmp(r8, r6);
  a.Cond(kCondLT);
  a.Mov(r6, r8);
  a.Bind(keep);
}

namespace {

// ---- window effects over columns and rows ------------------------------------------------------

// Column c (in r9) clamped to 0..W - 1, scaled to a byte offset; r10 scratch.
void ClampColumn(A &a, const MIPContext *ctx) {
  a.OpI(kOpCMP, 0, r9, 0);
  a.Cond(kCondLT);
  a.OpI(kOpMOV, r9, 0, 0);
  a.CmpI(r9, ctx->dstWidth - 1, r10);
  MMoveConstCond(r9, ctx->dstWidth - 1, kCondGT, a.s);
  const MInt32 bpp = ctx->pix.lClass == MIP_CLASS_RGB ? ctx->pix.lBytesPerPixel[0] : 1;
  MMulConst(r9, r9, kNoReg, bpp, a.s);
}

// Channel k of the pixel at [t] into d (t is clobbered on 16-bit pixels).
void ReadChannel(A &a, const MIPContext *ctx, MUInt32 d, MUInt32 t, int k) {
  const MIPPixelInfo &pix = ctx->pix;
  if (pix.lClass != MIP_CLASS_RGB) {
    a.Ldrb(d, t, 0);
    return;
  }
  if (pix.lBytesPerPixel[0] != 2) {
    a.Ldrb(d, t, pix.lChannelPos[k] / 8);
    return;
  }
  a.Ldrb(d, t, 0);
  a.Ldrb(t, t, 1);
  a.Op(kOpORR, t, d, t, kLSL, 8);
  const MInt32 w = pix.lChannelWidth[k], pos = pix.lChannelPos[k], sh = w + pos - 8;
  a.OpI(kOpAND, d, t, ((1u << w) - 1) << pos);
  if (sh > 0) a.Mov(d, d, kLSR, MUInt32(sh));
  if (sh < 0) a.Mov(d, d, kLSL, MUInt32(-sh));
}

// The channel stored at byte b of a 24-bit pixel.
int ChannelOfByteAt(const MIPPixelInfo &pix, MInt32 b) {
  for (int k = 0; k < 3; ++k)
    if (pix.lChannelPos[k] == 8 * b) return k;
  return 0;
}
}  // namespace

// Focus: outside the three rings around the centre, the mean of 2R + 1 pixels of the row.
void FocusPixel(A &a, const MIPContext *ctx) {
  const MInt64 rr = ctx->param[0];
  const MInt64 q1 = rr - rr * 7 / 100, q2 = rr - rr * 21 / 100, q3 = rr - rr * 32 / 100;
  const bool rgb = ctx->pix.lClass == MIP_CLASS_RGB;
  const MInt32 end = a.Label();
  MInt32 ring[3];
  for (MInt32 &l : ring) l = a.Label();
  Distance(a, ctx);
  const MInt64 bounds[3] = {q1 * q1, q2 * q2, q3 * q3};
  for (int i = 0; i < 3; ++i) {
    a.CmpI(r11, MInt32(bounds[i]), r10);
    a.B(kCondHI, ring[i]);
  }
  a.B(kCondAL, end);
  const MInt32 weights[3] = {7281, 9362, 13107};
  for (int i = 0; i < 3; ++i) {
    const MInt32 radius = 4 - i;
    a.Bind(ring[i]);
    for (MInt32 c = -radius; c <= radius; ++c) {
      a.AddI(r9, r12, c);
      ClampColumn(a, ctx);
      a.Ldr(r10, sp, kSlotSrcLine);
      if (rgb) {
        ReadRgbAt(a, ctx, r10, r9, r5, r11, lr, r10);
        const MUInt32 sums[3] = {r1, r2, r4}, vals[3] = {r5, r11, lr};
        for (int k = 0; k < 3; ++k)
          if (c == -radius)
            a.Mov(sums[k], vals[k]);
          else
            a.Add(sums[k], sums[k], vals[k]);
      } else {
        a.LdrbR(r5, r10, r9);
        if (c == -radius)
          a.Mov(r1, r5);
        else
          a.Add(r1, r1, r5);
      }
    }
    a.MovI(r9, weights[i]);
    const MUInt32 sums[3] = {r1, r2, r4};
    for (int k = 0; k < (rgb ? 3 : 1); ++k) {
      a.Mul(r10, sums[k], r9);
      a.Mov(r6 + k, r10, kLSR, 16);
    }
    if (i < 2) a.B(kCondAL, end);
  }
  a.Bind(end);
}

// Despeckle: where both diagonal gradients of the 3 x 3 window stay within 63, the mean of the
// eight neighbours; per channel. Column offsets go to slots 124..132, row lines to 136..144.
constexpr MInt32 kSlotCols = kSlotEffect, kSlotRows = kSlotEffect + 12;
void DespeckleLine(A &a, const MIPContext *) {
  LoadY(a, r9);
  a.Ldr(r10, sp, kSlotSrc);
  for (int j = 0; j < 3; ++j) {
    a.AddI(r11, r9, j - 1);
    a.LdrR(r11, r10, r11, kLSL, 2);
    a.Str(r11, sp, kSlotRows + 4 * j);
  }
}
void DespecklePixel(A &a, const MIPContext *ctx) {
  for (int i = 0; i < 3; ++i) {
    a.AddI(r9, r12, i - 1);
    ClampColumn(a, ctx);
    a.Str(r9, sp, kSlotCols + 4 * i);
  }
  // Neighbours (row, column) with their signs in g1 and g2.
  struct N {
    int row, col, g1, g2;
  };
  static constexpr N kN[8] = {{0, 0, -1, 0}, {0, 1, -1, -1}, {0, 2, 0, -1}, {1, 0, -1, 1},
                              {1, 2, 1, -1}, {2, 0, 0, 1},   {2, 1, 1, 1},  {2, 2, 1, 0}};
  const int n = ctx->pix.lClass == MIP_CLASS_RGB ? 3 : 1;
  for (int k = 0; k < n; ++k) {
    const MInt32 keep = a.Label();
    for (int i = 0; i < 8; ++i) {
      a.Ldr(r9, sp, kSlotRows + 4 * kN[i].row);
      a.Ldr(r10, sp, kSlotCols + 4 * kN[i].col);
      a.Add(r9, r9, r10);
      ReadChannel(a, ctx, r5, r9, k);
      if (i == 0) {
        a.Mov(r4, r5);
        a.OpI(kOpRSB, r1, r5, 0);
        a.OpI(kOpMOV, r2, 0, 0);
        continue;
      }
      a.Add(r4, r4, r5);
      if (kN[i].g1) a.Op(kN[i].g1 > 0 ? kOpADD : kOpSUB, r1, r1, r5);
      if (kN[i].g2) a.Op(kN[i].g2 > 0 ? kOpADD : kOpSUB, r2, r2, r5);
    }
    for (MUInt32 g : {r1, r2}) {
      a.OpI(kOpCMP, 0, g, 0);
      a.Cond(kCondLT);
      a.OpI(kOpRSB, g, g, 0);
      a.OpI(kOpCMP, 0, g, 63);
      a.B(kCondGT, keep);
    }
    a.Mov(r6 + k, r4, kLSR, 3);
    a.Bind(keep);
  }
}

// Sharpen (24-bit RGB bytes, grey and plane 0): per byte, the mean of its 3 x 3 window
// (columns clamped) scaled as (sum x 3640) >> 15, then m + ((k (s - m) + 32768) >> 16) through the
// clamp table centred at 1024. Row lines as despeckle's.
void SharpenPixel(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  const bool rgb = pix.lClass == MIP_CLASS_RGB;
  const MInt32 bpp = rgb ? 3 : 1;
  const MInt32 k = QvDoubleToInt32((ctx->param[0] / 25.0 + 1) * 65536);
  const MUInt32 offs[3] = {r1, r2, r4};
  for (int i = 0; i < 3; ++i) {
    a.AddI(r9, r12, i - 1);
    ClampColumn(a, ctx);
    a.Mov(offs[i], r9);
  }
  for (MInt32 b = 0; b < bpp; ++b) {
    const MUInt32 centre = rgb ? r6 + MUInt32(ChannelOfByteAt(pix, b)) : r6;
    for (int j = 0; j < 3; ++j) {
      a.Ldr(r9, sp, kSlotRows + 4 * j);
      for (int i = 0; i < 3; ++i) {
        a.Add(r10, r9, offs[i]);
        a.Ldrb(r11, r10, b);
        if (i == 0 && j == 0)
          a.Mov(r5, r11);
        else
          a.Add(r5, r5, r11);
      }
    }
    a.MovI(r10, 3640);
    a.Mul(r11, r5, r10);
    a.Mov(r5, r11, kLSR, 15);  // m
    a.Sub(r9, centre, r5);
    a.MovI(r10, k);
    a.Mul(r11, r10, r9);
    a.OpI(kOpADD, r11, r11, 0x8000);
    a.Add(r9, r5, r11, kASR, 16);
    a.CmpI(r9, -1024, r10);
    MMoveConstCond(r9, -1024, kCondLT, a.s);
    a.CmpI(r9, 1279, r10);
    MMoveConstCond(r9, 1279, kCondGT, a.s);
    a.Add(r9, r9, lr);
    a.Ldrb(centre, r9, 1024);
  }
}

// ---- box sums over columns of rows ----------------------------------------------------------

// Box windows slide one column per pixel: the entering column's samples over the window's rows
// are added to the sums, the leaving column's subtracted. Slot 124 holds the address of the line
// array's entry for the window's first row, 128 the entry past its last.
constexpr MInt32 kSlotBoxRows = kSlotEffect, kSlotBoxEnd = kSlotEffect + 4;
namespace {

// The entries of rows y - above .. y + below of plane 0's source line array to the box slots.
void BoxRows(A &a, MInt32 above, MInt32 below) {
  LoadY(a, r9);
  a.Ldr(r10, sp, kSlotSrc);
  a.Add(r10, r10, r9, kLSL, 2);
  a.SubI(r11, r10, 4 * above);
  a.Str(r11, sp, kSlotBoxRows);
  a.AddI(r11, r10, 4 * (below + 1));
  a.Str(r11, sp, kSlotBoxEnd);
}

// Column c (in r5) clamped to 0..W - 1 and scaled by bytes per pixel; r10 scratch.
void BoxColumn(A &a, const MIPContext *ctx, MInt32 bpp) {
  a.OpI(kOpCMP, 0, r5, 0);
  a.Cond(kCondLT);
  a.OpI(kOpMOV, r5, 0, 0);
  a.CmpI(r5, ctx->dstWidth - 1, r10);
  MMoveConstCond(r5, ctx->dstWidth - 1, kCondGT, a.s);
  MMulConst(r5, r5, kNoReg, bpp, a.s);
}

// sums[b] += (or -=) byte b of the pixel at byte offset r5 of every row of the box; r9-r11 and
// lr scratch.
void BoxAdd(A &a, const MUInt32 *sums, int bytes, bool add) {
  const MInt32 loop = a.Label();
  a.Ldr(r9, sp, kSlotBoxRows);
  a.Ldr(r10, sp, kSlotBoxEnd);
  a.Bind(loop);
  a.LdrPost(r11, r9, 4);
  a.Add(r11, r11, r5);
  for (int b = 0; b < bytes; ++b) {
    a.Ldrb(lr, r11, b);
    a.Op(add ? kOpADD : kOpSUB, sums[b], sums[b], lr);
  }
  a.Cmp(r9, r10);
  a.B(kCondLT, loop);
}

// The sums start with columns x + from .. x + to - 1 of the box (x in r12); r6 and r7 scratch.
void BoxStart(A &a, const MIPContext *ctx, const MUInt32 *sums, int bytes, MInt32 from, MInt32 to) {
  const MInt32 loop = a.Label();
  for (int b = 0; b < bytes; ++b) a.OpI(kOpMOV, sums[b], 0, 0);
  a.AddI(r6, r12, from);
  a.AddI(r7, r12, to);
  a.Bind(loop);
  a.Mov(r5, r6);
  BoxColumn(a, ctx, bytes);
  BoxAdd(a, sums, bytes, true);
  a.OpI(kOpADD, r6, r6, 1);
  a.Cmp(r6, r7);
  a.B(kCondLT, loop);
}

// Adds column x + from or subtracts column x + from (x in r12).
void BoxSlide(A &a, const MIPContext *ctx, const MUInt32 *sums, int bytes, MInt32 from, bool add) {
  a.AddI(r5, r12, from);
  BoxColumn(a, ctx, bytes);
  BoxAdd(a, sums, bytes, add);
}

// Blur (24-bit RGB): the n x n box of each byte, columns clamped, as min((t ((t s) >> 10)) >> 10,
// 255) with t = 1024 / n rounded. Sums of bytes 0..2 in r1, r2, r4.
const MUInt32 kBlurSums[3] = {r1, r2, r4};
MInt32 BlurHalf(const MIPContext *ctx) {
  return ctx->param[0] / 2;
}
}  // namespace

void BlurLine(A &a, const MIPContext *ctx) {
  const MInt32 half = BlurHalf(ctx);
  BoxRows(a, half, half);
  BoxStart(a, ctx, kBlurSums, 3, -half, half + 1);
}
void BlurPixel(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0], half = BlurHalf(ctx);
  const MInt32 t = QvDoubleToInt32(double(1024.0f / MFloat(n)) + 0.5);
  a.MovI(r9, t);
  for (MInt32 b = 0; b < 3; ++b) {
    const MUInt32 out = r6 + MUInt32(ChannelOfByteAt(ctx->pix, b));
    a.Mul(r10, r9, kBlurSums[b]);
    a.Mov(r10, r10, kLSR, 10);
    a.Mul(r11, r9, r10);
    a.Mov(out, r11, kLSR, 10);
    a.OpI(kOpCMP, 0, out, 255);
    a.Cond(kCondGT);
    a.OpI(kOpMOV, out, 0, 255);
  }
  // The window moves on for the next pixel.
  BoxSlide(a, ctx, kBlurSums, 3, half + 1, true);
  BoxSlide(a, ctx, kBlurSums, 3, -half, false);
}

// Cartoon on one plane: with s the (2e + 1)^2 box around the pixel (columns clamped) and d the
// pixel, flat when s < (2e + 1)^2 (d + edge) and d > 55. Flat pixels become white (0x2C00) or
// stay (0x3500); the others black, or clamp(2 d - 234). The sum is in r1.
const MUInt32 kCartoonSum[1] = {r1};
void CartoonLine(A &a, const MIPContext *ctx) {
  const MInt32 e = ctx->param[0];
  BoxRows(a, e, e);
  BoxStart(a, ctx, kCartoonSum, 1, -e, e);
}
void CartoonPixel(A &a, const MIPContext *ctx) {
  const MInt32 e = ctx->param[0], edge = ctx->param[1], side = 2 * e + 1;
  const bool keep = ctx->effectId == MIP_EFFECT_CARTOON_COLOR;
  a.Mov(r8, r6);  // the pixel, kept while the box slides
  BoxSlide(a, ctx, kCartoonSum, 1, e, true);
  const MInt32 notFlat = a.Label(), done = a.Label();
  a.OpI(kOpCMP, 0, r8, 55);
  a.B(kCondLE, notFlat);
  a.AddI(r9, r8, edge);
  MMulConst(r9, r9, r10, side * side, a.s);
  a.Cmp(r1, r9);
  a.B(kCondGE, notFlat);
  if (!keep) a.OpI(kOpMOV, r8, 0, 255);
  a.B(kCondAL, done);
  a.Bind(notFlat);
  if (keep) {
    a.Mov(r8, r8, kLSL, 1);
    a.SubI(r8, r8, 234);
    a.Clamp255(r8);
  } else {
    a.OpI(kOpMOV, r8, 0, 0);
  }
  a.Bind(done);
  BoxSlide(a, ctx, kCartoonSum, 1, -e, false);
  a.Mov(r6, r8);
}

// Oil paint (24-bit RGB): per row, a histogram of the luma bins (luma >> 3) of the n x n window
// (rows reflected at the image's edges, columns clamped), started at the rectangle's left edge and
// slid one column per pixel, each row's leaving pixel removed before its entering pixel is added.
// A pixel whose bin count reaches the best count becomes the colour; a removal from the best bin
// lowers the best count. The context's work buffer holds the histogram (32 byte counts) and, at
// 64, the n window rows. Registers: lr the histogram, r1 the best bin, r2 its count, r4 the
// colour's pixel. Slots: 124 the end of the rows, 128 the last column of the first window + 1.
constexpr MInt32 kSlotOilEnd = kSlotEffect, kSlotOilCol = kSlotEffect + 4;
namespace {

// The luma bin of the pixel at [p] into r9; r10, r11 scratch.
void OilBin(A &a, const MIPContext *ctx, MUInt32 p) {
  const MIPPixelInfo &pix = ctx->pix;
  static constexpr MInt32 kW[3] = {9798, 19235, 3735};
  for (int k = 0; k < 3; ++k) {
    a.Ldrb(r10, p, pix.lChannelPos[k] / 8);
    a.MovI(r11, kW[k]);
    if (k == 0)
      a.SmartMul(r9, r10, r11);
    else
      a.SmartMla(r9, r10, r11, r9);
  }
  a.Mov(r9, r9, kLSR, 18);
}
void OilAdd(A &a, const MIPContext *ctx, MUInt32 p) {
  OilBin(a, ctx, p);
  a.LdrbR(r10, lr, r9);
  a.OpI(kOpADD, r10, r10, 1);
  a.StrbR(r10, lr, r9);
  a.Cmp(r10, r2);
  a.Cond(kCondGE);
  a.Mov(r1, r9);
  a.Cond(kCondGE);
  a.Mov(r2, r10);
  a.Cond(kCondGE);
  a.Mov(r4, p);
}
void OilRemove(A &a, const MIPContext *ctx, MUInt32 p) {
  OilBin(a, ctx, p);
  a.LdrbR(r10, lr, r9);
  a.OpI(kOpSUB, r10, r10, 1);
  a.StrbR(r10, lr, r9);
  a.Cmp(r9, r1);
  a.Cond(kCondEQ);
  a.OpI(kOpSUB, r2, r2, 1);
}
// Column c (in r5) clamped to 0..Ws - 1, times 3; r9 scratch.
void OilColumn(A &a, const MIPContext *ctx) {
  a.OpI(kOpCMP, 0, r5, 0);
  a.Cond(kCondLT);
  a.OpI(kOpMOV, r5, 0, 0);
  a.CmpI(r5, ctx->srcWidth - 1, r9);
  MMoveConstCond(r5, ctx->srcWidth - 1, kCondGT, a.s);
  a.Add(r5, r5, r5, kLSL, 1);
}
}  // namespace

void OilLine(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0], hh = n >> 1, sh = ctx->srcHeight;
  a.MovAddr(lr, ctx->workBuf);
  a.OpI(kOpMOV, r9, 0, 0);
  for (int i = 0; i < 8; ++i) a.Str(r9, lr, 4 * i);
  a.OpI(kOpMOV, r1, 0, 0);
  a.OpI(kOpMOV, r2, 0, 0);
  a.Mov(r4, lr);
  for (MInt32 j = 0; j < n; ++j) {  // rows y - hh + j, reflected
    LoadY(a, r9);
    a.AddI(r9, r9, j - hh);
    a.OpI(kOpCMP, 0, r9, 0);
    a.Cond(kCondLT);
    a.OpI(kOpRSB, r9, r9, 0);
    a.CmpI(r9, sh - 1, r10);
    MMoveConstCond(r10, 2 * (sh - 1), kCondGT, a.s);
    a.Cond(kCondGT);
    a.Sub(r9, r10, r9);
    a.OpI(kOpCMP, 0, r9, 0);
    a.Cond(kCondLT);
    a.OpI(kOpMOV, r9, 0, 0);
    a.Ldr(r10, sp, kSlotSrc);
    a.LdrR(r10, r10, r9, kLSL, 2);
    a.Str(r10, lr, kOilRows + 4 * j);
  }
  a.AddI(r9, lr, kOilRows + 4 * n);
  a.Str(r9, sp, kSlotOilEnd);
  a.AddI(r9, r12, n - hh);
  a.Str(r9, sp, kSlotOilCol);
  // The first window: rows in order, columns x - hh .. x - hh + n - 1 within each.
  const MInt32 rows = a.Label(), cols = a.Label();
  a.AddI(r6, lr, kOilRows);
  a.Bind(rows);
  a.SubI(r7, r12, hh);
  a.Bind(cols);
  a.Mov(r5, r7);
  OilColumn(a, ctx);
  a.Ldr(r8, r6, 0);
  a.Add(r8, r8, r5);
  OilAdd(a, ctx, r8);
  a.OpI(kOpADD, r7, r7, 1);
  a.Ldr(r9, sp, kSlotOilCol);
  a.Cmp(r7, r9);
  a.B(kCondLT, cols);
  a.OpI(kOpADD, r6, r6, 4);
  a.Ldr(r9, sp, kSlotOilEnd);
  a.Cmp(r6, r9);
  a.B(kCondLT, rows);
}

void OilPixel(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0], hh = n >> 1;
  const MInt32 out = a.Label(), rows = a.Label();
  a.Ldr(r9, sp, kSlotLeft2);
  a.Cmp(r12, r9);
  a.B(kCondLE, out);
  a.SubI(r5, r12, hh + 1);
  OilColumn(a, ctx);
  a.Mov(r7, r5);  // the leaving column
  a.AddI(r5, r12, n - 1 - hh);
  OilColumn(a, ctx);  // the entering column
  a.AddI(r6, lr, kOilRows);
  a.Bind(rows);
  a.Ldr(r8, r6, 0);
  a.Add(r8, r8, r7);
  OilRemove(a, ctx, r8);
  a.Ldr(r8, r6, 0);
  a.Add(r8, r8, r5);
  OilAdd(a, ctx, r8);
  a.OpI(kOpADD, r6, r6, 4);
  a.Ldr(r9, sp, kSlotOilEnd);
  a.Cmp(r6, r9);
  a.B(kCondLT, rows);
  a.Bind(out);
  for (int k = 0; k < 3; ++k) a.Ldrb(r6 + MUInt32(k), r4, ctx->pix.lChannelPos[k] / 8);
}

}  // namespace mipdyn
