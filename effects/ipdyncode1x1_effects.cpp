// The per-pixel steps of the generated kernels, one per effect, and the choice of which effects
// and formats get a kernel. Each step computes what the portable kernel computes for its effect
// and format: the same luma (15-bit weights), the same rounding, the same clamps.
//
// Effects whose portable result comes from floating point (luma from float or double weights,
// the matrix of water colour, moon night, the sRGB curves at run time) or from algorithms the
// per-pixel form does not reproduce stay on the portable kernels: PlanEffect returns false.
//
// Sections: helpers; point effects; merge and fill; coordinate effects; window effects; the plan.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "effects/ipdyncode_asm.h"
#include "platform/qv_saturate.h"
#include "qvui/qvcolor.h"

namespace mipdyn {
namespace {

// ---- helpers ---------------------------------------------------------------------------------

// d = (9798 R + 19235 G + 3735 B) >> 15 of r6-r8, with `t` scratch (d differs from r6).
void Luma(A &a, MUInt32 d, MUInt32 t) {
  a.MovI(t, 9798);
  a.SmartMul(d, r6, t);
  a.MovI(t, 19235);
  a.SmartMla(d, r7, t, d);
  a.MovI(t, 3735);
  a.SmartMla(d, r8, t, d);
  a.Mov(d, d, kLSR, 15);
}

void Max3(A &a, MUInt32 d) {
  a.Max(d, r6, r7);
  a.Max(d, d, r8);
}
void Min3(A &a, MUInt32 d) {
  a.Min(d, r6, r7);
  a.Min(d, d, r8);
}

// r = min(r, c) and max(r, c) for constants, with `t` scratch.
void MinC(A &a, MUInt32 r, MInt32 c, MUInt32 t) {
  a.CmpI(r, c, t);
  MMoveConstCond(r, c, kCondGT, a.s);
}

// Row y into `d` (from the frame).
void LoadY(A &a, MUInt32 d) {
  a.Ldr(d, sp, kSlotY);
}

// q = v / n and rem = v - q n for 0 <= v < 65536 and 2 <= n < 65536: the high word of v times
// ceil(2^32 / n) is exact there.
void DivMod(A &a, MUInt32 q, MUInt32 rem, MUInt32 v, MUInt32 t, MInt32 n) {
  if (n <= 1) {
    a.Mov(q, v);
    a.OpI(kOpMOV, rem, 0, 0);
    return;
  }
  const MUInt32 m = MUInt32((0x100000000ull + MUInt32(n) - 1) / MUInt32(n));
  a.MovI(t, MInt32(m));
  MDynMullEx2(kUMULL, rem, q, v, t, a.s);  // rem = low word (discarded), q = high word
  a.MovI(t, n);
  a.Mul(rem, q, t);
  a.Sub(rem, v, rem);
}

// ---- point effects ---------------------------------------------------------------------------

void TableStep(A &a, const MIPContext *ctx, bool masked) {
  const bool three = (ctx->lutKind & kLutThree) != 0;
  const MIPPixelInfo &pix = ctx->pix;
  if (pix.lClass == MIP_CLASS_GREY) {
    a.LdrbR(r6, lr, r6);
    return;
  }
  for (int k = 0; k < 3; ++k) {
    MUInt32 base = lr;
    if (three && k > 0) {
      base = r9;
      a.OpI(kOpADD, r9, lr, 256u * MUInt32(k));
    }
    if (masked) {
      const MInt32 sh = pix.lChannelWidth[k] + pix.lChannelPos[k] - 8;
      a.LdrbR(r6 + k, base, r6 + k, sh > 0 ? kLSR : kLSL, MUInt32(sh > 0 ? sh : -sh));
    } else {
      a.LdrbR(r6 + k, base, r6 + k);
    }
  }
}
void TablePixel(A &a, const MIPContext *ctx) {
  TableStep(a, ctx, false);
}
void TablePixelMasked(A &a, const MIPContext *ctx) {
  TableStep(a, ctx, true);
}

// Saturation c = c + ((sat (mx - c)) >> 16), clamped on the factor's side; mx in r9.
void Saturate(A &a, MInt32 sat, MUInt32 satReg, MUInt32 t1, MUInt32 t2) {
  a.MovI(satReg, sat);
  for (int k = 0; k < 3; ++k) {
    a.Sub(t1, r9, r6 + k);
    a.MulAddW(r6 + k, satReg, t1, r6 + k, t2);
    if (sat > 0) {
      a.OpI(kOpCMP, 0, r6 + k, 255);
      a.Cond(kCondGT);
      a.OpI(kOpMOV, r6 + k, 0, 255);
    } else {
      a.OpI(kOpCMP, 0, r6 + k, 0);
      a.Cond(kCondLT);
      a.OpI(kOpMOV, r6 + k, 0, 0);
    }
  }
}

// Hue rotation and saturation of r6-r8 (table in lr); r1, r2, r4, r5, r9-r11 scratch.
void HueSat(A &a, MInt32 hue, MInt32 sat) {
  const MInt32 end = a.Label();
  Max3(a, r9);
  Min3(a, r10);
  a.SetS();
  a.Sub(r11, r9, r10);
  a.B(kCondEQ, end);
  if (hue != 0) {
    const MInt32 notR = a.Label(), notG = a.Label(), have = a.Label();
    a.Cmp(r6, r9);
    a.B(kCondNE, notR);
    a.Sub(r1, r7, r8);
    a.MovI(r2, 512 * hue);
    a.B(kCondAL, have);
    a.Bind(notR);
    a.Cmp(r7, r9);
    a.B(kCondNE, notG);
    a.Sub(r1, r8, r6);
    a.MovI(r2, 61440 + 512 * hue);
    a.B(kCondAL, have);
    a.Bind(notG);
    a.Sub(r1, r6, r7);
    a.MovI(r2, -61440 + 512 * hue);
    a.Bind(have);
    a.Add(r4, lr, r11, kLSL, 1);
    a.Ldrh(r4, r4, 28);  // 30720 / delta
    a.Mla(r2, r1, r4, r2);
    a.OpI(kOpCMP, 0, r2, 0);
    a.Cond(kCondLT);
    a.OpI(kOpADD, r2, r2, 184320);
    MMulConst(r4, r2, r5, 1092, a.s);
    a.Mov(r5, r4, kLSR, 25);  // sector
    a.Mov(r4, r4, kLSL, 7);
    a.Mov(r4, r4, kLSR, 16);  // position in the sector
    a.OpI(kOpTST, 0, r5, 1);
    a.Cond(kCondEQ);
    a.OpI(kOpRSB, r4, r4, 65536);
    a.Mul(r1, r11, r4);
    a.Sub(r1, r9, r1, kLSR, 16);  // mid = max - ((delta g) >> 16)
    a.Op(kOpORR, r2, r10, r1, kLSL, 8);
    a.Op(kOpORR, r2, r2, r9, kLSL, 16);
    a.Add(r5, lr, r5, kLSL, 2);
    for (int k = 0; k < 3; ++k) {
      a.Ldrb(r4, r5, k);
      a.OpR(kOpMOV, r6 + k, 0, r2, kLSR, r4);
      a.OpI(kOpAND, r6 + k, r6 + k, 255);
    }
  }
  if (sat != 0) Saturate(a, sat, r2, r1, r4);
  a.Bind(end);
}

void HuePixel(A &a, const MIPContext *ctx) {
  HueSat(a, ctx->param[0], ctx->param[1]);
}

void MutedPixel(A &a, const MIPContext *) {
  const MInt32 flat = a.Label();
  Max3(a, r9);
  Min3(a, r10);
  a.Cmp(r9, r10);
  a.B(kCondEQ, flat);
  a.MovI(r2, 45925);
  for (int k = 0; k < 3; ++k) {
    a.Sub(r1, r9, r6 + k);
    a.MulAddW(r6 + k, r2, r1, r6 + k, r4);
    a.OpI(kOpCMP, 0, r6 + k, 255);
    a.Cond(kCondGT);
    a.OpI(kOpMOV, r6 + k, 0, 255);
  }
  a.Bind(flat);
  const MUInt32 sub[3] = {10, 40, 80};
  for (int k = 0; k < 3; ++k) {
    a.SetS();
    a.OpI(kOpSUB, r6 + k, r6 + k, sub[k]);
    a.Cond(kCondMI);
    a.OpI(kOpMOV, r6 + k, 0, 0);
  }
}

void NeonPixel(A &a, const MIPContext *) {
  for (int k = 0; k < 3; ++k) a.OpI(kOpRSB, r6 + k, r6 + k, 255);
  HueSat(a, 0, 62964);
  // y = luma; c = c y / 255 + 255 - y for the first two channels (n / 255 = (n + 1 + n/256) /
  // 256 for n below 65536); the third becomes 255.
  Luma(a, r9, r10);
  for (int k = 0; k < 2; ++k) {
    a.Mul(r10, r6 + k, r9);
    a.OpI(kOpADD, r11, r10, 1);
    a.Add(r11, r11, r10, kLSR, 8);
    a.Mov(r10, r11, kLSR, 8);
    a.OpI(kOpADD, r10, r10, 255);
    a.Sub(r6 + k, r10, r9);
  }
  a.OpI(kOpMOV, r8, 0, 255);
  HueSat(a, 0, -62864);
}

void OldPhotoRgbPixel(A &a, const MIPContext *) {
  Max3(a, r9);
  Min3(a, r10);
  a.Add(r9, r9, r10);
  a.Mov(r9, r9, kLSR, 1);
  a.Add(r9, lr, r9);
  a.Ldrb(r6, r9, 0);
  a.Ldrb(r7, r9, 256);
  a.Ldrb(r8, r9, 512);
}

void OldPhotoYuvPixel(A &a, const MIPContext *) {
  a.Add(r9, lr, r7, kLSL, 1);
  a.Ldrh(r9, r9, 0);
  a.Add(r10, lr, r8, kLSL, 1);
  a.OpI(kOpADD, r10, r10, 512);
  a.Ldrh(r10, r10, 0);
  a.Add(r9, r9, r10);
  a.Add(r9, r6, r9, kLSR, 7);
  a.OpI(kOpSUB, r9, r9, 89);
  a.Clamp255(r9);
  a.Add(r9, lr, r9);
  a.Ldrb(r9, r9, 1024);
  a.Add(r9, lr, r9);
  a.Ldrb(r6, r9, 1280);
  a.Ldrb(r7, r9, 1536);
  a.Ldrb(r8, r9, 1792);
}

void GreyPixel(A &a, const MIPContext *) {
  Luma(a, r9, r10);
  a.Mov(r6, r9);
  a.Mov(r7, r9);
  a.Mov(r8, r9);
}

void GreyNegativeRgbPixel(A &a, const MIPContext *) {
  Luma(a, r9, r10);
  a.OpI(kOpRSB, r6, r9, 255);
  a.Mov(r7, r6);
  a.Mov(r8, r6);
}

void InvertLumaPixel(A &a, const MIPContext *) {
  a.OpI(kOpRSB, r6, r6, 255);
}

void DitherLine(A &a, const MIPContext *) {
  LoadY(a, r9);
  a.OpI(kOpAND, r9, r9, 3);
  a.Add(r1, lr, r9, kLSL, 2);
}
void DitherPixel(A &a, const MIPContext *ctx) {
  a.OpI(kOpAND, r9, r12, 3);
  a.LdrbR(r9, r1, r9);  // threshold
  const int n = ctx->pix.lClass == MIP_CLASS_RGB ? 3 : 1;
  for (int k = 0; k < n; ++k) {
    a.Add(r10, lr, r6 + k);
    a.Ldrb(r11, r10, 272);
    a.Cmp(r11, r9);
    a.Cond(kCondLT);
    a.Ldrb(r6 + k, r10, 16);
    a.Cond(kCondGE);
    a.OpI(kOpADD, r6 + k, r6 + k, 16);
    a.OpI(kOpCMP, 0, r6 + k, 255);
    a.Cond(kCondGT);
    a.OpI(kOpMOV, r6 + k, 0, 255);
  }
}

// Noise: every pixel draws three numbers, component 0 first, whatever the format; the scaled
// value is divided by 32 towards zero. The generator state lives in the context and is loaded
// and stored around each line, so lines and calls continue one sequence.
void NoiseLineRegs(A &a, const MIPContext *ctx) {
  a.MovAddr(r9, &ctx->noiseState);
  a.Ldr(r1, r9, 0);
  a.MovI(r2, 1664525);
  a.MovI(r4, ctx->param[0]);
  a.Table(lr, 256);  // the clamp table's centre
}
void NoiseEndRegs(A &a, const MIPContext *ctx) {
  a.MovAddr(r9, &ctx->noiseState);
  a.Str(r1, r9, 0);
}
void NoisePixelRegs(A &a, const MIPContext *ctx) {
  const bool grey = ctx->pix.lClass == MIP_CLASS_GREY;
  for (int k = 0; k < 3; ++k) {
    a.Mul(r1, r2, r1);
    a.OpI(kOpADD, r1, r1, 1);
    if (grey && k > 0) continue;  // drawn, not used
    a.Mov(r9, r1, kLSR, 24);
    a.OpI(kOpSUB, r9, r9, 128);
    a.SmartMul(r10, r9, r4);
    a.Mov(r11, r10, kASR, 31);
    a.Add(r10, r10, r11, kLSR, 27);
    a.Add(r10, r6 + k, r10, kASR, 5);
    a.LdrbR(r6 + k, lr, r10);
  }
}
void NoiseLinePlanar(A &a, const MIPContext *ctx) {
  a.MovAddr(r9, &ctx->noiseState);
  a.Ldr(lr, r9, 0);
}
void NoiseEndPlanar(A &a, const MIPContext *ctx) {
  a.MovAddr(r9, &ctx->noiseState);
  a.Str(lr, r9, 0);
}
void NoisePixelPlanar(A &a, const MIPContext *ctx) {
  for (int k = 0; k < 3; ++k) {
    a.MovI(r9, 1664525);
    a.Mul(lr, r9, lr);
    a.OpI(kOpADD, lr, lr, 1);
    a.Mov(r9, lr, kLSR, 24);
    a.OpI(kOpSUB, r9, r9, 128);
    a.MovI(r10, ctx->param[0]);
    a.SmartMul(r11, r9, r10);
    a.Mov(r10, r11, kASR, 31);
    a.Add(r11, r11, r10, kLSR, 27);
    a.Add(r6 + k, r6 + k, r11, kASR, 5);
    a.Clamp255(r6 + k);
  }
}

void DynLightPixel(A &a, const MIPContext *) {
  Max3(a, r9);
  a.Add(r9, lr, r9, kLSL, 8);
  for (int k = 0; k < 3; ++k) a.LdrbR(r6 + k, r9, r6 + k);
}

void FireLightPixel(A &a, const MIPContext *) {
  a.Add(r9, lr, r6);
  a.Ldrb(r9, r9, 768);
  a.Add(r10, lr, r7);
  a.Ldrb(r10, r10, 1024);
  a.Add(r9, r9, r10);
  a.Add(r10, lr, r8);
  a.Ldrb(r10, r10, 1280);
  a.Add(r9, r9, r10);
  a.OpI(kOpAND, r9, r9, 255);
  a.Add(r9, lr, r9);
  a.Ldrb(r6, r9, 0);
  a.Ldrb(r7, r9, 256);
  a.Ldrb(r8, r9, 512);
}

void HighlightRgbPixel(A &a, const MIPContext *) {
  Max3(a, r9);
  a.Add(r9, r9, r6);
  a.Add(r9, r9, r7);
  a.Add(r9, r9, r8);
  a.Mov(r9, r9, kLSR, 2);
  a.LdrbR(r10, lr, r9);
  a.Sub(r10, r10, r9);
  a.Add(r10, r10, lr);
  a.OpI(kOpADD, r10, r10, 512);
  for (int k = 0; k < 3; ++k) a.LdrbR(r6 + k, r10, r6 + k);
}
void HighlightLumaPixel(A &a, const MIPContext *) {
  a.LdrbR(r6, lr, r6);
  a.Add(r9, lr, r6);
  a.Ldrb(r6, r9, 512);
}

void AutoExposurePixel(A &a, const MIPContext *ctx) {
  if (ctx->param[0] >= 256) {
    for (int k = 0; k < 3; ++k) a.LdrbR(r6 + k, lr, r6 + k);
    return;
  }
  Luma(a, r9, r10);
  a.LdrbR(r9, lr, r9);
  for (int k = 0; k < 3; ++k) {
    a.SmartMul(r10, r6 + k, r9);
    a.Mov(r6 + k, r10, kLSR, 8);
  }
}

// out = clamp((a x + b y + c z) >> 10) into d, with r10 scratch.
void WbRow(A &a, MUInt32 d, const MInt32 *w, MUInt32 x, MUInt32 y, MUInt32 z) {
  a.MovI(r10, w[0]);
  a.Mul(d, x, r10);
  a.MovI(r10, w[1]);
  a.Mla(d, y, r10, d);
  a.MovI(r10, w[2]);
  a.Mla(d, z, r10, d);
  a.Mov(d, d, kASR, 10);
  a.Clamp255(d);
}
void WhiteBalancePixel(A &a, const MIPContext *ctx) {
  const MInt32 *w = ctx->wb;
  a.LdrbR(r1, lr, r6);  // R'
  a.LdrbR(r2, lr, r7);  // G'
  a.LdrbR(r4, lr, r8);  // B'
  a.Mov(r5, r1);
  MinC(a, r5, w[11], r10);  // Rm
  a.Mov(r6, r2);
  MinC(a, r6, w[10], r10);  // Gm
  a.Mov(r7, r4);
  MinC(a, r7, w[9], r10);  // Bm
  WbRow(a, r8, w + 6, r7, r6, r1);
  WbRow(a, r9, w + 3, r7, r6, r5);
  WbRow(a, r12, w + 0, r4, r6, r5);
  a.OpI(kOpADD, r10, lr, 256);
  a.LdrbR(r6, r10, r8);
  a.LdrbR(r7, r10, r9);
  a.LdrbR(r8, r10, r12);
}

// ---- overlay merge and colour fill
// ---------------------------------------------------------------

void MergeLine(A &a, const MIPContext *ctx) {
  if (!ctx->hasMask) a.MovI(lr, ctx->param[0] * 648);
}

// lr = opacity x 81 x (255 - mask byte of x); r9, r10 scratch.
void MaskWeight(A &a, const MIPContext *ctx) {
  a.Ldr(r9, sp, kSlotMaskLine);
  a.Ldr(r10, sp, kSlotMaskX);
  a.Sub(r10, r12, r10);
  a.LdrbR(r9, r9, r10);
  a.OpI(kOpRSB, r9, r9, 255);
  a.MovI(r10, ctx->param[0] * 81);
  a.SmartMul(lr, r9, r10);
}

void MergeRgbPixel(A &a, const MIPContext *ctx) {
  if (ctx->hasOverlay) {
    a.Ldr(r9, sp, kSlotOvlLine);
    a.Ldr(r10, sp, kSlotOvlX);
    a.Sub(r10, r12, r10);
    MMulConst(r10, r10, kNoReg, ctx->pix.lBytesPerPixel[0], a.s);
    ReadRgbAt(a, ctx, r9, r10, r1, r2, r4, r11);
  }
  if (ctx->hasMask) MaskWeight(a, ctx);
  const MUInt32 ov[3] = {r1, r2, r4};
  for (int k = 0; k < 3; ++k) {
    if (ctx->hasOverlay)
      a.Sub(r9, ov[k], r6 + k);
    else
      a.OpI(kOpRSB, r9, r6 + k, MUInt32(ctx->fill[k]));
    a.Blend(r6 + k, r9, lr, r10, ctx->hasMask != 0);
  }
}

void MergePlanesPixel(A &a, const MIPContext *ctx) {
  const MIPPixelInfo &pix = ctx->pix;
  if (ctx->hasMask) MaskWeight(a, ctx);
  if (ctx->hasOverlay) {
    a.Ldr(r11, sp, kSlotOvlX);
    a.Sub(r11, r12, r11);
  }
  const int n = pix.lPlanes == 3 ? 3 : 1;
  for (int k = 0; k < n; ++k) {
    if (ctx->hasOverlay) {
      a.Ldr(r9, sp, kSlotOvlLine + 4 * k);
      if (k == 0) {
        a.LdrbR(r9, r9, r11);
      } else if (pix.lClass == MIP_CLASS_YUV_SPECIAL) {
        a.OpI(kOpBIC, r10, r11, 1);
        a.LdrbR(r9, r9, r10);
      } else {
        a.LdrbR(r9, r9, r11, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
      }
      a.Sub(r9, r9, r6 + k);
    } else {
      a.OpI(kOpRSB, r9, r6 + k, MUInt32(ctx->fill[k]));
    }
    a.Blend(r6 + k, r9, lr, r10, ctx->hasMask != 0);
  }
}

// ---- coordinate effects ------------------------------------------------------------------------

// The squared row distance (y - cy)^2 to the first effect slot.
void RowDistanceLine(A &a, const MIPContext *ctx) {
  LoadY(a, r9);
  a.MovI(r10, ctx->param[2]);
  a.Sub(r9, r9, r10);
  a.Mul(r10, r9, r9);
  a.Str(r10, sp, kSlotEffect);
}
// d = (x - cx)^2 + (y - cy)^2 into r11 (unsigned), r9, r10 scratch.
void Distance(A &a, const MIPContext *ctx) {
  a.MovI(r10, ctx->param[1]);
  a.Sub(r9, r12, r10);
  a.Mul(r11, r9, r9);
  a.Ldr(r10, sp, kSlotEffect);
  a.Add(r11, r11, r10);
}

void FocalPixel(A &a, const MIPContext *ctx) {
  const MInt64 e = MInt64(ctx->param[0]) * ctx->param[0];
  const MUInt32 q = QvDoubleToUInt32(87381.33333333333 / double(e) * 1024);
  const MInt32 end = a.Label(), ramp = a.Label(), have = a.Label();
  Distance(a, ctx);
  a.CmpI(r11, MInt32(e / 4), r10);
  a.B(kCondCC, end);  // inside a quarter of the squared radius: unchanged
  a.CmpI(r11, MInt32(e), r10);
  a.B(kCondLS, ramp);
  a.MovI(r9, 65536);
  a.B(kCondAL, have);
  a.Bind(ramp);
  a.MovI(r10, MInt32(q));
  a.Mul(r9, r11, r10);
  a.Mov(r9, r9, kLSR, 10);
  a.SubI(r9, r9, 21845);
  a.Bind(have);
  Max3(a, r1);
  Min3(a, r2);
  a.Cmp(r1, r2);
  a.B(kCondEQ, end);
  for (int k = 0; k < 3; ++k) {
    a.Sub(r4, r1, r6 + k);
    a.MulAddW(r6 + k, r9, r4, r6 + k, r5);
    a.Clamp255(r6 + k);
  }
  a.Bind(end);
}

void SpotPixel(A &a, const MIPContext *ctx) {
  const MInt64 big = ctx->spotR2, div = big >> ctx->spotShift;
  const MInt32 k = MInt32(div ? 65536 / div : 65536);
  const MInt32 noScale = a.Label(), end = a.Label();
  Distance(a, ctx);
  a.MovI(r5, -1);  // g: no scaling
  a.CmpI(r11, MInt32(big), r10);
  a.B(kCondCS, noScale);
  a.Mov(r10, r11, kLSR, MUInt32(ctx->spotShift));
  a.MovI(r4, k);
  a.Mul(r9, r10, r4);  // f
  a.CmpI(r9, 50973, r10);
  a.B(kCondHI, noScale);
  a.MovI(r10, 65536);
  a.Sub(r9, r10, r9);
  a.Mov(r5, r9, kLSL, 2);
  a.Add(r5, r5, r9, kLSR, 1);
  a.Bind(noScale);
  const int n = ctx->pix.lClass == MIP_CLASS_RGB ? 3 : 1;
  for (int c = 0; c < n; ++c) {
    a.Mov(r10, r6 + c, kLSR, 2);
    a.Add(r6 + c, r10, r6 + c, kLSR, 4);
  }
  a.OpI(kOpCMP, 0, r5, 0);
  a.B(kCondLT, end);
  a.MovI(r11, 0xFEFFFF);
  for (int c = 0; c < n; ++c) {
    a.Mul(r10, r6 + c, r5);
    a.Cmp(r10, r11);
    a.Cond(kCondGT);
    a.OpI(kOpMOV, r6 + c, 0, 255);
    a.Cond(kCondLE);
    a.Mov(r6 + c, r10, kLSR, 16);
  }
  a.Bind(end);
}

// 3D grid: r1 = y mod n, r2 = x mod n (advanced per pixel), r4 = the table, r5 = T[y mod n],
// lr = the clamp table's centre behind the cell flags.
void GridLine(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0];
  LoadY(a, r11);
  DivMod(a, r9, r1, r11, r10, n);
  DivMod(a, r9, r2, r12, r10, n);
  a.Table(r4);
  a.LdrbR(r5, r4, r1);
  a.AddI(lr, r4, n + 1 + 256);
}
void GridPixel(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0];
  const MInt32 apply = a.Label(), end = a.Label();
  a.LdrbR(r10, r4, r2);
  a.Add(r10, r10, r5);
  a.OpI(kOpCMP, 0, r10, 2);
  a.B(kCondGE, end);
  a.OpI(kOpMOV, r9, 0, 0);
  a.OpI(kOpCMP, 0, r1, 1);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r9, 0, 164);
  a.B(kCondEQ, apply);
  a.CmpI(r1, n - 1, r10);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r9, 0, 92);
  a.B(kCondEQ, apply);
  a.OpI(kOpCMP, 0, r2, 1);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r9, 0, 92);
  a.B(kCondEQ, apply);
  a.CmpI(r2, n - 1, r10);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r9, 0, 164);
  a.Bind(apply);
  const int c = ctx->pix.lClass == MIP_CLASS_RGB ? 3 : 1;
  for (int k = 0; k < c; ++k) {
    a.Add(r10, r6 + k, r9);
    a.LdrbR(r6 + k, lr, r10);
  }
  a.Bind(end);
  a.OpI(kOpADD, r2, r2, 1);
  a.CmpI(r2, n, r10);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r2, 0, 0);
}

// Mirror: right of the middle, column W - x - 1 of the row, kept within the rectangle.
void MirrorPixel(A &a, const MIPContext *ctx) {
  const MInt32 sw = ctx->srcWidth, end = a.Label();
  const MIPPixelInfo &pix = ctx->pix;
  a.CmpI(r12, sw / 2, r9);
  a.B(kCondLE, end);
  a.MovI(r9, sw - 1);
  a.Sub(r9, r9, r12);
  a.Ldr(r10, sp, kSlotLeft);
  a.Cmp(r9, r10);
  a.Cond(kCondLT);
  a.Mov(r9, r10);
  a.Ldr(r10, sp, kSlotRight);
  a.OpI(kOpSUB, r10, r10, 1);
  a.Cmp(r9, r10);
  a.Cond(kCondGT);
  a.Mov(r9, r10);
  a.Ldr(r11, sp, kSlotSrcLine);
  if (pix.lClass == MIP_CLASS_RGB) {
    MMulConst(r10, r9, kNoReg, pix.lBytesPerPixel[0], a.s);
    ReadRgbAt(a, ctx, r11, r10, r6, r7, r8, r9);
  } else {
    a.LdrbR(r6, r11, r9);
    if (pix.lPlanes == 3) {
      if (pix.lClass == MIP_CLASS_YUV_SPECIAL)
        a.OpI(kOpBIC, r10, r9, 1);
      else
        a.Mov(r10, r9, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
      a.LdrbR(r7, r1, r10);
      a.LdrbR(r8, r2, r10);
    }
  }
  a.Bind(end);
}

void MoonlightLumaPixel(A &a, const MIPContext *) {
  a.SetS();
  a.OpI(kOpSUB, r6, r6, 35);
  a.Cond(kCondMI);
  a.OpI(kOpMOV, r6, 0, 0);
}

void GlowLine(A &a, const MIPContext *) {
  a.Table(r4);
  LoadY(a, r9);
  a.LdrR(r9, r4, r9, kLSL, 2);
  a.Mov(r1, r9, kASR, 16);
}
void GlowLumaPixel(A &a, const MIPContext *) {
  a.LdrR(r9, r4, r12, kLSL, 2);
  a.Mov(r9, r9, kLSL, 16);
  a.Add(r9, r1, r9, kLSR, 16);
  a.Mul(r10, r6, r9);
  a.Mov(r6, r10, kASR, 8);
  a.Clamp255(r6);
}

MIPTextureParam Texture(const MIPContext *ctx) {
  MIPTextureParam t;
  std::memcpy(&t, ctx->param, sizeof t);
  return t;
}
void TextureLine(A &a, const MIPContext *ctx) {
  const MIPTextureParam t = Texture(ctx);
  LoadY(a, r11);
  DivMod(a, r9, r1, r11, r10, t.texture.height);
  a.MovI(r10, t.texture.pitch[0]);
  a.Mul(r11, r1, r10);
  a.MovAddr(r1, t.texture.plane[0]);
  a.Add(r1, r1, r11);
  DivMod(a, r9, r2, r12, r10, t.texture.width);
}
void TextureLumaPixel(A &a, const MIPContext *ctx) {
  const MIPTextureParam t = Texture(ctx);
  a.LdrbR(r9, r1, r2);
  a.OpI(kOpSUB, r9, r9, 128);
  a.Add(r6, r6, r9, kASR, MUInt32(t.mode));
  a.Clamp255(r6);
  a.OpI(kOpADD, r2, r2, 1);
  a.CmpI(r2, t.texture.width, r10);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r2, 0, 0);
}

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

// Mosaic: every pixel takes the sum, shifted by 2b - 2, of the samples at every second row and
// column of its block of side n = 2^b (columns clamped to the image). The value is computed at
// the first pixel of each block on the row and kept. Slots: 124 the block's first row, 128 the
// kept block's first column (-1: none), 132..140 the kept value, 144 the row and 148 the column
// being summed.
MInt32 MosaicShift(const MIPContext *ctx) {
  MInt32 b = 0;
  while ((1 << b) < ctx->param[0]) ++b;
  return b;
}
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
  const MInt32 n = ctx->param[0], b = MosaicShift(ctx), w = ctx->dstWidth;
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
  a.CmpI(r9, w - 1, r10);
  MMoveConstCond(r9, w - 1, kCondGT, a.s);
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
      for (int k = 1; k < 3; ++k) {
        a.Ldr(lr, sp, kSlotSrc + 4 * k);
        a.LdrR(lr, lr, r10, kLSL, 2);
        a.LdrbR(lr, lr, r9, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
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
// within the image; bilinear with the portable order and rounding when asked. Slots: 124 fx,
// 128 fy, 132 and 136 the two rows, 140 and 144 the two columns, 148..156 the left column's
// interpolated channels, 160..168 the top-right pixel.
constexpr MInt32 kStFx = kSlotEffect, kStFy = kSlotEffect + 4, kStRow = kSlotEffect + 8,
                 kStCol = kSlotEffect + 16, kStLeft = kSlotEffect + 24, kStRight = kSlotEffect + 36;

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

void StraightenPixel(A &a, const MIPContext *ctx) {
  const MInt32 sw = ctx->srcWidth, sh = ctx->srcHeight, n = sw > sh ? sw : sh;
  const bool steep = std::fabs(ctx->param[0] * 3.1415926 / 180) > 1.5707963;
  const bool interp = ctx->param[1] != 0;
  // Rows stay within the first stage's window, as in the portable kernel.
  const MInt32 above = ctx->stages[0].above, below = ctx->stages[0].below;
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
  // Columns c (clamped to -1 .. W) and c + 1, each within the image.
  a.MovI(r9, sw / 2);
  a.Add(r11, r9, r11, kASR, 16);
  a.CmpI(r11, -1, r9);
  MMoveConstCond(r11, -1, kCondLT, a.s);
  a.CmpI(r11, sw, r9);
  MMoveConstCond(r11, sw, kCondGT, a.s);
  for (int i = 0; i < (interp ? 2 : 1); ++i) {
    a.AddI(r9, r11, i);
    a.OpI(kOpCMP, 0, r9, 0);
    a.Cond(kCondLT);
    a.OpI(kOpMOV, r9, 0, 0);
    a.CmpI(r9, ctx->dstWidth - 1, lr);
    MMoveConstCond(r9, ctx->dstWidth - 1, kCondGT, a.s);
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
constexpr MInt32 kOilRows = 64, kSlotOilEnd = kSlotEffect, kSlotOilCol = kSlotEffect + 4;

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

// ---- the plan ------------------------------------------------------------------------------

bool SmallImage(const MIPContext *ctx) {
  return ctx->dstWidth < 32768 && ctx->dstHeight < 32768 && ctx->srcWidth < 32768 &&
         ctx->srcHeight < 32768;
}

}  // namespace

bool PlanEffect(const MIPContext *ctx, Plan *p) {
  *p = Plan();
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 cls = pix.lClass;
  const bool rgb = cls == MIP_CLASS_RGB, grey = cls == MIP_CLASS_GREY, planar = pix.lPlanes == 3;
  if (!rgb && !grey && !planar) return false;
  if (rgb && pix.lBytesPerPixel[0] < 2) return false;
  if (rgb && pix.lBytesPerPixel[0] > 2)  // 24- and 32-bit pixels are read byte by byte
    for (int k = 0; k < 3; ++k)
      if (pix.lChannelWidth[k] != 8 || pix.lChannelPos[k] % 8 != 0) return false;
  if (planar && (pix.lHDiv[0] != 1 || pix.lVDiv[0] != 1 || pix.lHDiv[1] != pix.lHDiv[2] ||
                 pix.lVDiv[1] != pix.lVDiv[2]))
    return false;
  if (!SmallImage(ctx)) return false;
  p->mode = rgb ? kModeRgb : (planar ? kModePlanar : kModeLuma);
  const MUInt32 id = ctx->effectId;
  if (ctx->mergeFlag) {
    p->x = true;
    p->chroma = true;
    p->line = MergeLine;
    p->pixel = rgb ? MergeRgbPixel : MergePlanesPixel;
    return true;
  }
  if (ctx->lutKind & kLutPlain) {
    p->table = true;
    p->chroma = true;
    p->masked = rgb && pix.lBytesPerPixel[0] == 2;
    p->pixel = p->masked ? TablePixelMasked : TablePixel;
    return true;
  }
  // Effects whose plane steps leave chroma to the plane flags run on plane 0 of planar images.
  auto lumaOnly = [&]() {
    if (planar) p->mode = kModeLuma;
  };
  switch (id) {
    case MIP_EFFECT_HUE_SATURATION:
    case MIP_EFFECT_HUE_PRESET_VIVID:
      if (!rgb) return false;
      p->table = true;
      p->pixel = HuePixel;
      return true;
    case MIP_EFFECT_HUE_PRESET_MUTED:
      if (!rgb) return false;
      p->pixel = MutedPixel;
      return true;
    case MIP_EFFECT_NEON:
      if (!rgb) return false;
      p->table = true;
      p->pixel = NeonPixel;
      return true;
    case MIP_EFFECT_OLD_PHOTO:
      if (!rgb && !planar) return false;
      p->table = true;
      p->chroma = true;
      p->pixel = rgb ? OldPhotoRgbPixel : OldPhotoYuvPixel;
      return true;
    case MIP_EFFECT_GREY:
      if (!rgb) return false;  // elsewhere the plane flags make grey
      p->pixel = GreyPixel;
      return true;
    case MIP_EFFECT_GREY_NEGATIVE:
      lumaOnly();
      p->pixel = rgb ? GreyNegativeRgbPixel : InvertLumaPixel;
      return true;
    case MIP_EFFECT_DITHER:
      if (planar) return false;
      p->table = true;
      p->x = true;
      p->line = DitherLine;
      p->pixel = DitherPixel;
      return true;
    case MIP_EFFECT_NOISE:
      p->chroma = true;
      if (planar) {
        p->line = NoiseLinePlanar, p->pixel = NoisePixelPlanar, p->lineEnd = NoiseEndPlanar;
      } else {
        p->line = NoiseLineRegs, p->pixel = NoisePixelRegs, p->lineEnd = NoiseEndRegs;
      }
      return true;
    case MIP_EFFECT_DYNAMIC_LIGHTING:
      if (!rgb) return false;
      p->table = true;
      p->pixel = DynLightPixel;
      return true;
    case MIP_EFFECT_FIRE_LIGHT:
      if (!rgb) return false;
      p->table = true;
      p->pixel = FireLightPixel;
      return true;
    case MIP_EFFECT_HIGHLIGHT_SHADOW:
      lumaOnly();
      p->table = true;
      p->pixel = rgb ? HighlightRgbPixel : HighlightLumaPixel;
      return true;
    case MIP_EFFECT_AUTO_EXPOSURE:
      if (!rgb) return false;
      p->table = true;
      p->pixel = AutoExposurePixel;
      return true;
    case MIP_EFFECT_WHITE_BALANCE:
      if (!rgb) return false;
      for (int k = 0; k < 9; ++k)
        if (ctx->wb[k] > (1 << 20) || ctx->wb[k] < -(1 << 20)) return false;
      p->table = true;
      p->pixel = WhiteBalancePixel;
      return true;
    case MIP_EFFECT_FOCAL_BW:
      if (!rgb) return false;
      p->x = true;
      p->line = RowDistanceLine;
      p->pixel = FocalPixel;
      return true;
    case MIP_EFFECT_SPOTLIGHT:
      if (planar) return false;
      p->x = true;
      p->line = RowDistanceLine;
      p->pixel = SpotPixel;
      return true;
    case MIP_EFFECT_GRID3D:
      lumaOnly();
      p->x = true;
      p->line = GridLine;
      p->pixel = GridPixel;
      return true;
    case MIP_EFFECT_MIRROR:
      p->x = true;
      p->chroma = true;
      p->pixel = MirrorPixel;
      return true;
    case MIP_EFFECT_MOONLIGHT:
      if (rgb) return false;  // the RGB step takes its luma from double weights
      lumaOnly();
      p->pixel = MoonlightLumaPixel;
      return true;
    case MIP_EFFECT_GLOW:
      if (rgb) return false;  // the RGB step takes its luma from float weights
      lumaOnly();
      p->x = true;
      p->line = GlowLine;
      p->pixel = GlowLumaPixel;
      return true;
    case MIP_EFFECT_TEXTURE:
    case MIP_EFFECT_TEXTURE2: {
      if (rgb) return false;  // the RGB step takes its luma from double weights
      const MIPTextureParam t = Texture(ctx);
      if (t.texture.width >= 32768 || t.texture.height >= 32768) return false;
      lumaOnly();
      p->x = true;
      p->line = TextureLine;
      p->pixel = TextureLumaPixel;
      return true;
    }
    case MIP_EFFECT_EMBOSS:
      if (rgb) return false;  // the RGB step takes its luma from double weights
      lumaOnly();
      p->table = true;
      p->x = true;
      p->line = EmbossLine;
      p->pixel = EmbossLumaPixel;
      return true;
    case MIP_EFFECT_SKETCH:
      if (rgb) return false;  // the RGB step takes its luma from float weights
      lumaOnly();
      p->table = true;
      p->x = true;
      p->line = SketchLine;
      p->pixel = SketchLumaPixel;
      return true;
    case MIP_EFFECT_WARP:
      p->x = true;
      p->chroma = true;
      p->line = WarpLine;
      p->pixel = WarpPixel;
      return true;
    case MIP_EFFECT_MOSAIC:
      if (cls == MIP_CLASS_YUV_SPECIAL) return false;
      p->x = true;
      p->chroma = true;
      p->line = MosaicLine;
      p->pixel = MosaicPixel;
      return true;
    case MIP_EFFECT_STRAIGHTEN:
      if ((ctx->srcWidth > ctx->srcHeight ? ctx->srcWidth : ctx->srcHeight) > 16384) return false;
      p->x = true;
      p->chroma = true;
      p->pixel = StraightenPixel;
      return true;
    case MIP_EFFECT_FOCUS:
      lumaOnly();
      p->x = true;
      p->line = RowDistanceLine;
      p->pixel = FocusPixel;
      return true;
    case MIP_EFFECT_SHARPEN:
      // The fast path's formats; elsewhere the portable kernel takes its luma from float
      // weights.
      if (rgb && pix.dwColorID != QVCOLOR_RGB888 && pix.dwColorID != QVCOLOR_BGR888) return false;
      lumaOnly();
      p->table = true;
      p->x = true;
      p->line = DespeckleLine;
      p->pixel = SharpenPixel;
      return true;
    case MIP_EFFECT_BLUR:
      // The fast path's formats; elsewhere the portable kernel copies. Larger windows would
      // overflow the 32-bit products.
      if (pix.dwColorID != QVCOLOR_RGB888 && pix.dwColorID != QVCOLOR_BGR888) return false;
      if (ctx->param[0] > 1023) return false;
      p->x = true;
      p->line = BlurLine;
      p->pixel = BlurPixel;
      return true;
    case MIP_EFFECT_OIL_PAINT:
      if (pix.dwColorID != QVCOLOR_RGB888 && pix.dwColorID != QVCOLOR_BGR888) return false;
      if (!ctx->workBuf || ctx->workBufSize < kOilRows + 4 * ctx->param[0]) return false;
      p->x = true;
      p->line = OilLine;
      p->pixel = OilPixel;
      return true;
    case MIP_EFFECT_CARTOON:
    case MIP_EFFECT_CARTOON_COLOR:
      if (rgb) return false;  // the RGB step takes its luma from float weights
      lumaOnly();
      p->x = true;
      p->line = CartoonLine;
      p->pixel = CartoonPixel;
      return true;
    case MIP_EFFECT_DESPECKLE:
      p->x = true;
      p->line = DespeckleLine;
      p->pixel = DespecklePixel;
      return true;
    default:
      return false;
  }
}

}  // namespace mipdyn
