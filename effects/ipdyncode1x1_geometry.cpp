// The per-pixel steps of the effects that read the source at a computed position: warp (64-bit
// products), mosaic (one block value per block and row) and straighten (nearest and bilinear, in
// the portable order and rounding). Each computes what the portable kernel computes.
#include <cmath>

#include "effects/ipdyncode_steps.h"

namespace mipdyn {

// Warp: the source position from the table (32-bit words: the strength by squared distance
// class, then at 4096 the distance classes of rows (high half) and columns (low half)); the
// products take 64 bits. Slots: 124 the row's class, 128 H - 2y - 1, 132 the source row.
void WarpLine(A &a, const MIPContext *ctx) {
  LoadY(a, r9);
  a.Table(lr);
  a.OpI(kOpADD, r10, lr, 4096);
  a.LdrR(r10, r10, r9, kLSL, 2);
  a.Mov(r10, r10, kLSR, 16);
  a.Str(r10, sp, kSlotEffect);
  a.MovI(r10, ctx->dstHeight - 1);
  a.Sub(r10, r10, r9, kLSL, 1);
  a.Str(r10, sp, kSlotEffect + 4);
}

namespace {

// r10 = clamp(((wv x m) + k) >> 15, 0, top) for wv in r9 and m in lr (64-bit product); r11 and
// lr scratch.
void WarpCoord(A &a, MInt32 k, MInt32 top) {
  MDynMullEx2(kSMULL, r10, r11, r9, lr, a.s);
  a.MovI(lr, k);
  a.SetS();
  a.Add(r10, r10, lr);
  a.OpI(kOpADC, r11, r11, 0);
  a.Mov(r10, r10, kLSR, 15);
  a.Op(kOpORR, r10, r10, r11, kLSL, 17);
  a.OpI(kOpCMP, 0, r10, 0);
  a.Cond(kCondLT);
  a.OpI(kOpMOV, r10, 0, 0);
  a.CmpI(r10, top, r11);
  MMoveConstCond(r10, top, kCondGT, a.s);
}
}  // namespace

void WarpPixel(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 w = ctx->dstWidth, h = ctx->dstHeight, end = a.Label();
  a.Table(lr);
  a.OpI(kOpADD, r9, lr, 4096);
  a.LdrR(r9, r9, r12, kLSL, 2);
  a.Mov(r9, r9, kLSL, 16);
  a.Ldr(r10, sp, kSlotEffect);
  a.Add(r9, r10, r9, kLSR, 16);
  a.CmpI(r9, 1023, r10);
  a.B(kCondHI, end);  // the pixel itself
  a.LdrR(r9, lr, r9, kLSL, 2);
  // Row: H - 1 - clamp(((H - 2y - 1) wv + 16384 H - 8192) >> 15).
  a.Ldr(lr, sp, kSlotEffect + 4);
  WarpCoord(a, 16384 * h - 8192, h - 1);
  a.MovI(lr, h - 1);
  a.Sub(r10, lr, r10);
  a.Str(r10, sp, kSlotEffect + 8);
  // Column: clamp(((2x - W + 1) wv + 16384 W - 8192) >> 15).
  a.Mov(lr, r12, kLSL, 1);
  a.SubI(lr, lr, w - 1);
  WarpCoord(a, 16384 * w - 8192, w - 1);
  a.ClampHeld(r10, r11);
  a.Ldr(r11, sp, kSlotEffect + 8);
  a.Ldr(r9, sp, kSlotSrc);
  a.LdrR(r9, r9, r11, kLSL, 2);
  if (pix.lClass == MIP_CLASS_RGB) {
    MMulConst(r10, r10, kNoReg, pix.lBytesPerPixel[0], a.s);
    ReadRgbAt(a, ctx, r9, r10, r6, r7, r8, r9);
  } else {
    a.LdrbR(r6, r9, r10);
    if (pix.lPlanes == 3) {
      if (pix.lVDiv[1] == 2) a.Mov(r11, r11, kASR, 1);
      if (pix.lClass == MIP_CLASS_YUV_SPECIAL)
        a.OpI(kOpBIC, r10, r10, 1);
      else if (pix.lHDiv[1] == 2)
        a.Mov(r10, r10, kLSR, 1);
      for (int k = 1; k < 3; ++k) {
        a.Ldr(r9, sp, kSlotSrc + 4 * k);
        a.LdrR(r9, r9, r11, kLSL, 2);
        a.LdrbR(r6 + k, r9, r10);
      }
    }
  }
  a.Bind(end);
}

namespace {

// Mosaic: every pixel takes the sum, shifted by 2b - 2, of the samples at every second row and
// column of its block of side n = 2^b (columns clamped to the source columns held). The value is
// computed at the first pixel of each block on the row and kept. Slots: 124 the block's first row,
// 128 the kept block's first column (-1: none), 132..140 the kept value, 144 the row and 148 the
// column being summed.
MInt32 MosaicShift(const MIPContext *ctx) {
  MInt32 b = 0;
  while ((1 << b) < ctx->param[0]) ++b;
  return b;
}
}  // namespace

void MosaicLine(A &a, const MIPContext *ctx) {
  const MUInt32 b = MUInt32(MosaicShift(ctx));
  LoadY(a, r9);
  a.Mov(r9, r9, kLSR, b);
  a.Mov(r9, r9, kLSL, b);
  a.Str(r9, sp, kSlotEffect);
  a.MovI(r9, -1);
  a.Str(r9, sp, kSlotEffect + 4);
}
void MosaicPixel(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 n = ctx->param[0], b = MosaicShift(ctx);
  const MInt32 reuse = a.Label(), done = a.Label(), rowLoop = a.Label(), colLoop = a.Label();
  const bool rgb = pix.lClass == MIP_CLASS_RGB, planar = pix.lPlanes == 3;
  a.Mov(r9, r12, kLSR, MUInt32(b));
  a.Mov(r9, r9, kLSL, MUInt32(b));
  a.Ldr(r10, sp, kSlotEffect + 4);
  a.Cmp(r9, r10);
  a.B(kCondEQ, reuse);
  a.Str(r9, sp, kSlotEffect + 4);
  for (int k = 0; k < 3; ++k) a.OpI(kOpMOV, r6 + k, 0, 0);
  a.Ldr(r10, sp, kSlotEffect);
  a.Str(r10, sp, kSlotEffect + 16);
  a.Bind(rowLoop);
  a.Ldr(r10, sp, kSlotEffect + 16);
  a.Ldr(r11, sp, kSlotSrc);
  a.LdrR(r11, r11, r10, kLSL, 2);  // plane-0 line of the row
  a.Ldr(r9, sp, kSlotEffect + 4);
  a.Str(r9, sp, kSlotEffect + 20);
  a.Bind(colLoop);
  a.Ldr(r9, sp, kSlotEffect + 20);
  a.ClampHeld(r9, r10);
  if (rgb) {
    MMulConst(r9, r9, kNoReg, pix.lBytesPerPixel[0], a.s);
    ReadRgbAt(a, ctx, r11, r9, r1, r2, r4, r10);
    a.Add(r6, r6, r1);
    a.Add(r7, r7, r2);
    a.Add(r8, r8, r4);
  } else {
    a.LdrbR(r10, r11, r9);
    a.Add(r6, r6, r10);
    if (planar) {
      a.Ldr(r10, sp, kSlotEffect + 16);
      a.Mov(r10, r10, kASR, pix.lVDiv[1] == 2 ? 1 : 0);
      const bool pairs = pix.lClass == MIP_CLASS_YUV_SPECIAL;
      if (pairs) a.OpI(kOpBIC, r9, r9, 1);  // the byte offset of the column's pair
      for (int k = 1; k < 3; ++k) {
        a.Ldr(lr, sp, kSlotSrc + 4 * k);
        a.LdrR(lr, lr, r10, kLSL, 2);
        a.LdrbR(lr, lr, r9, kLSR, !pairs && pix.lHDiv[1] == 2 ? 1 : 0);
        a.Add(r6 + k, r6 + k, lr);
      }
    }
  }
  a.Ldr(r10, sp, kSlotEffect + 20);
  a.OpI(kOpADD, r10, r10, 2);
  a.Str(r10, sp, kSlotEffect + 20);
  a.Ldr(r9, sp, kSlotEffect + 4);
  a.AddI(r9, r9, n);
  a.Cmp(r10, r9);
  a.B(kCondLT, colLoop);
  a.Ldr(r10, sp, kSlotEffect + 16);
  a.OpI(kOpADD, r10, r10, 2);
  a.Str(r10, sp, kSlotEffect + 16);
  a.Ldr(r9, sp, kSlotEffect);
  a.AddI(r9, r9, n);
  a.Cmp(r10, r9);
  a.B(kCondLT, rowLoop);
  for (int k = 0; k < 3; ++k) {
    a.Mov(r6 + k, r6 + k, kLSR, MUInt32(2 * b - 2));
    a.Str(r6 + k, sp, kSlotEffect + 8 + 4 * k);
  }
  a.B(kCondAL, done);
  a.Bind(reuse);
  for (int k = 0; k < 3; ++k) a.Ldr(r6 + k, sp, kSlotEffect + 8 + 4 * k);
  a.Bind(done);
}

// Straighten: the source position from the table's two arrays of 16.16 values indexed by the
// signed row and column offsets from the centre; rows kept within the stage's window, columns
// within the source columns the call holds; bilinear with the portable order and rounding when
// asked. Slots: 124 fx, 128 fy, 132 and 136 the two rows, 140 and 144 the two columns, 148..156 the
// left column's interpolated channels, 160..168 the top-right pixel.
constexpr MInt32 kStFx = kSlotEffect, kStFy = kSlotEffect + 4, kStRow = kSlotEffect + 8,
                 kStCol = kSlotEffect + 16, kStLeft = kSlotEffect + 24, kStRight = kSlotEffect + 36;
namespace {

// The pixel at (row in r10, column in r11) into r6-r8; r9 and lr scratch.
void ReadAt(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  a.Ldr(r9, sp, kSlotSrc);
  a.LdrR(r9, r9, r10, kLSL, 2);
  if (pix.lClass == MIP_CLASS_RGB) {
    MMulConst(lr, r11, kNoReg, pix.lBytesPerPixel[0], a.s);
    ReadRgbAt(a, ctx, r9, lr, r6, r7, r8, r9);
    return;
  }
  a.LdrbR(r6, r9, r11);
  if (pix.lPlanes != 3) return;
  if (pix.lVDiv[1] == 2) {  // the chroma row, divided towards zero like the line arrays' index
    a.Add(r9, r10, r10, kLSR, 31);
    a.Mov(r9, r9, kASR, 1);
  } else {
    a.Mov(r9, r10);
  }
  for (int k = 1; k < 3; ++k) {
    a.Ldr(lr, sp, kSlotSrc + 4 * k);
    a.LdrR(lr, lr, r9, kLSL, 2);
    if (pix.lClass == MIP_CLASS_YUV_SPECIAL) {
      a.OpI(kOpBIC, r6 + k, r11, 1);
      a.LdrbR(r6 + k, lr, r6 + k);
    } else {
      a.LdrbR(r6 + k, lr, r11, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
    }
  }
}
}  // namespace

void StraightenPixel(A &a, const MIPContext *ctx) {
  const MInt32 sw = ctx->srcWidth, sh = ctx->srcHeight, n = sw > sh ? sw : sh;
  const bool steep = std::fabs(ctx->param[0] * 3.1415926 / 180) > 1.5707963;
  const bool interp = ctx->param[1] != 0;
  // Rows stay within the stage's own window, as in the portable kernel.
  const MIPStage &stage = ctx->stages[ctx->stageIndex];
  const MInt32 above = stage.above, below = stage.below;
  const int nc = ctx->pix.lClass == MIP_CLASS_GREY ? 1 : 3;
  a.Table(lr);
  // a[dx] in r10, b[dx] in r11, a[dy] and b[dy] in r9 in turn.
  a.AddI(r9, r12, n / 2 - sw / 2);
  a.LdrR(r10, lr, r9, kLSL, 2);
  a.AddI(r9, r9, n);
  a.LdrR(r11, lr, r9, kLSL, 2);
  LoadY(a, r9);
  a.AddI(r9, r9, n / 2 - sh / 2);
  a.LdrR(r9, lr, r9, kLSL, 2);  // a[dy]
  if (steep)
    a.Sub(r11, r9, r11);  // sx = a[dy] - b[dx]
  else
    a.Add(r11, r11, r9);  // sx = b[dx] + a[dy]
  LoadY(a, r9);
  a.AddI(r9, r9, n / 2 - sh / 2 + n);
  a.LdrR(r9, lr, r9, kLSL, 2);  // b[dy]
  if (steep)
    a.Add(r10, r10, r9);  // sy = a[dx] + b[dy]
  else
    a.Sub(r10, r9, r10);  // sy = b[dy] - a[dx]
  if (interp) {
    a.Mov(r9, r11, kLSL, 16);
    a.Mov(r9, r9, kLSR, 16);
    a.Str(r9, sp, kStFx);
    a.Mov(r9, r10, kLSL, 16);
    a.Mov(r9, r9, kLSR, 16);
    a.Str(r9, sp, kStFy);
  }
  // Rows r and r + 1 within y - above .. y + below.
  a.MovI(r9, sh / 2);
  a.Add(r10, r9, r10, kASR, 16);
  for (int j = 0; j < (interp ? 2 : 1); ++j) {
    a.AddI(r9, r10, j);
    LoadY(a, lr);
    a.SubI(lr, lr, above);
    a.Cmp(r9, lr);
    a.Cond(kCondLT);
    a.Mov(r9, lr);
    LoadY(a, lr);
    a.AddI(lr, lr, below);
    a.Cmp(r9, lr);
    a.Cond(kCondGT);
    a.Mov(r9, lr);
    a.Str(r9, sp, kStRow + 4 * j);
  }
  // Columns c (clamped to -1 .. W) and c + 1, each within the source columns held.
  a.MovI(r9, sw / 2);
  a.Add(r11, r9, r11, kASR, 16);
  a.CmpI(r11, -1, r9);
  MMoveConstCond(r11, -1, kCondLT, a.s);
  a.CmpI(r11, sw, r9);
  MMoveConstCond(r11, sw, kCondGT, a.s);
  for (int i = 0; i < (interp ? 2 : 1); ++i) {
    a.AddI(r9, r11, i);
    a.ClampHeld(r9, lr);
    a.Str(r9, sp, kStCol + 4 * i);
  }
  if (!interp) {
    a.Ldr(r10, sp, kStRow);
    a.Ldr(r11, sp, kStCol);
    ReadAt(a, ctx);
    return;
  }
  // (fy p1 + (65536 - fy) p0) >> 16 of two pixels, the first kept in slots.
  auto mix = [&](MInt32 slot, MInt32 f, MUInt32 into) {
    a.Ldr(r9, sp, f);
    a.MovI(r10, 65536);
    a.Sub(r10, r10, r9);  // 65536 - f
    for (int k = 0; k < nc; ++k) {
      a.Mul(r11, r9, r6 + k);
      a.Ldr(lr, sp, slot + 4 * k);
      a.Mla(r11, r10, lr, r11);
      a.Mov(r11, r11, kLSR, 16);
      if (into == 0)
        a.Mov(r6 + k, r11);
      else
        a.Str(r11, sp, MInt32(into) + 4 * k);
    }
  };
  // Left column: rows r, r + 1 at c.
  a.Ldr(r10, sp, kStRow);
  a.Ldr(r11, sp, kStCol);
  ReadAt(a, ctx);
  for (int k = 0; k < nc; ++k) a.Str(r6 + k, sp, kStLeft + 4 * k);
  a.Ldr(r10, sp, kStRow + 4);
  a.Ldr(r11, sp, kStCol);
  ReadAt(a, ctx);
  mix(kStLeft, kStFy, MUInt32(kStLeft));
  // Right column: rows r, r + 1 at c + 1.
  a.Ldr(r10, sp, kStRow);
  a.Ldr(r11, sp, kStCol + 4);
  ReadAt(a, ctx);
  for (int k = 0; k < nc; ++k) a.Str(r6 + k, sp, kStRight + 4 * k);
  a.Ldr(r10, sp, kStRow + 4);
  a.Ldr(r11, sp, kStCol + 4);
  ReadAt(a, ctx);
  mix(kStRight, kStFy, 0);  // right in r6-r8
  mix(kStLeft, kStFx, 0);   // (fx right + (65536 - fx) left) >> 16
}

}  // namespace mipdyn
