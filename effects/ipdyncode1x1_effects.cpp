// The per-pixel steps of the point, merge and coordinate effects. Each step computes what the
// portable kernel computes for its effect and format: the same luma (15-bit weights), the same
// rounding, the same clamps.
//
// Sections: helpers; point effects; merge and fill; coordinate effects.
#include <cstring>
#include <initializer_list>

#include "effects/ipdyncode_steps.h"
#include "platform/qv_saturate.h"

namespace mipdyn {

namespace {

// ---- helpers ---------------------------------------------------------------------------------

// d = (9798 R + 19235 G + 3735 B) >> 15 of r6-r8, with `t` scratch (d differs from r6).
void Luma(A &a, MUInt32 d, MUInt32 t) {
  // The weights sum to 32768, so grey stays exact: 255 in each channel gives 255 x 32768 >> 15 =
  // 255. Because d is written before r7 and r8 are read, it must not be one of them either.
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
  // The comparison is signed, so a negative value stays below the limit and is kept.
  a.CmpI(r, c, t);
  MMoveConstCond(r, c, kCondGT, a.s);
}
}  // namespace

// Row y into `d` (from the frame).
void LoadY(A &a, MUInt32 d) {
  // During pixel steps r12 holds the column, so the row has to come from its frame slot, which the
  // line loop advances.
  a.Ldr(d, sp, kSlotY);
}

namespace {

// q = v / n and rem = v - q n for 0 <= v < 65536 and 2 <= n < 65536: the high word of v times
// ceil(2^32 / n) is exact there.
void DivMod(A &a, MUInt32 q, MUInt32 rem, MUInt32 v, MUInt32 t, MInt32 n) {
  // For n = 1 the reciprocal would be 2^32, which does not fit a word, and 0 would divide by zero
  // while generating.
  if (n <= 1) {
    a.Mov(q, v);
    a.OpI(kOpMOV, rem, 0, 0);
    return;
  }
  const MUInt32 m = MUInt32((0x100000000ull + MUInt32(n) - 1) / MUInt32(n));
  a.MovI(t, MInt32(m));
  // For v = 10 and n = 3, m is 1431655766 and the high word of the product is 3; the steps below
  // then give rem = 10 - 9 = 1. v is read again at the end, so it must differ from q, rem and t.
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
      // Tables for the second and third channel lie 256 and 512 bytes behind the first; r9 carries
      // their address so that lr keeps the table start for the next pixel.
      a.OpI(kOpADD, r9, lr, 256u * MUInt32(k));
    }
    if (masked) {
      // The field is still at its place in the pixel word, so the load's own shift aligns it: 5
      // bits at position 11 give a right shift of 8, 5 bits at position 0 a left shift of 3. A
      // shift of zero must use LSL, since A32 encodes LSR #0 as a shift by 32.
      const MInt32 sh = pix.lChannelWidth[k] + pix.lChannelPos[k] - 8;
      a.LdrbR(r6 + k, base, r6 + k, sh > 0 ? kLSR : kLSL, MUInt32(sh > 0 ? sh : -sh));
    } else {
      a.LdrbR(r6 + k, base, r6 + k);
    }
  }
}
}  // namespace

// Expects channels already moved to 8-bit positions, as the unpacking leaves them when the plan is
// not masked.
void TablePixel(A &a, const MIPContext *ctx) {
  TableStep(a, ctx, false);
}
// Needs a plan with the masked flag set: the pixel read then skips its shifts and the table loads
// do them instead, saving an instruction per channel.
void TablePixelMasked(A &a, const MIPContext *ctx) {
  TableStep(a, ctx, true);
}

namespace {

// Saturation c = c + ((sat (mx - c)) >> 16), clamped on the factor's side; mx in r9.
void Saturate(A &a, MInt32 sat, MUInt32 satReg, MUInt32 t1, MUInt32 t2) {
  a.MovI(satReg, sat);
  for (int k = 0; k < 3; ++k) {
    // The difference is not negative because r9 is the maximum, so the sign of sat alone decides
    // which way the channel moves and which clamp can be needed. With sat = 32768, maximum 200 and
    // channel 100 the result is 150.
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
  // The subtraction itself sets the flags for the branch, so nothing may come between them. A grey
  // pixel leaves unchanged here, which also keeps a zero delta away from the table of quotients.
  a.SetS();
  a.Sub(r11, r9, r10);
  a.B(kCondEQ, end);
  if (hue != 0) {
    const MInt32 notR = a.Label(), notG = a.Label(), have = a.Label();
    // Hue is measured with 30720 units per sector and 184320 per turn, so one unit of the hue
    // parameter, 512, is one degree. A red maximum starts at 0, green at 61440 and blue at -61440;
    // on a tie the first match wins.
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
    // The channel difference lies within plus or minus delta, so it moves the hue by at most about
    // one sector. One added turn brings a negative sum into range as long as the hue parameter is
    // not below -180.
    a.Mla(r2, r1, r4, r2);
    a.OpI(kOpCMP, 0, r2, 0);
    a.Cond(kCondLT);
    a.OpI(kOpADD, r2, r2, 184320);
    // 1092 / 2^25 is just under 1 / 30720, so bits 25 and up are the sector and the 16 bits below
    // it the position. For (200, 140, 80) and hue 60 the sum is 15360 + 30720 = 46080, giving
    // sector 1 and position 32744.
    MMulConst(r4, r2, r5, 1092, a.s);
    a.Mov(r5, r4, kLSR, 25);  // sector
    a.Mov(r4, r4, kLSL, 7);
    a.Mov(r4, r4, kLSR, 16);  // position in the sector
    // In even sectors the middle channel rises from minimum to maximum, in odd ones it falls, so
    // the position is reversed for the even ones. Continuing the example, sector 1 keeps 32744 and
    // mid = 200 - (120 x 32744 >> 16) = 141.
    a.OpI(kOpTST, 0, r5, 1);
    a.Cond(kCondEQ);
    a.OpI(kOpRSB, r4, r4, 65536);
    a.Mul(r1, r11, r4);
    a.Sub(r1, r9, r1, kLSR, 16);  // mid = max - ((delta g) >> 16)
    // Minimum, middle and maximum are packed into one word, and the sector's row of shift counts
    // at the table start picks the byte for each output channel. This replaces a branch per
    // sector.
    a.Op(kOpORR, r2, r10, r1, kLSL, 8);
    a.Op(kOpORR, r2, r2, r9, kLSL, 16);
    a.Add(r5, lr, r5, kLSL, 2);
    for (int k = 0; k < 3; ++k) {
      a.Ldrb(r4, r5, k);
      a.OpR(kOpMOV, r6 + k, 0, r2, kLSR, r4);
      a.OpI(kOpAND, r6 + k, r6 + k, 255);
    }
  }
  // Rotation permutes the values but keeps the maximum, so r9 is still valid for the saturation
  // step.
  if (sat != 0) Saturate(a, sat, r2, r1, r4);
  a.Bind(end);
}
}  // namespace

void HuePixel(A &a, const MIPContext *ctx) {
  // Hue and saturation are read while generating and become constants in the code; a zero for
  // either leaves its part out of the kernel.
  HueSat(a, ctx->param[0], ctx->param[1]);
}

void MutedPixel(A &a, const MIPContext *) {
  const MInt32 flat = a.Label();
  Max3(a, r9);
  Min3(a, r10);
  a.Cmp(r9, r10);
  a.B(kCondEQ, flat);
  // 45925 / 65536 closes about 70 percent of the gap to the maximum: 100 beside a maximum of 200
  // becomes 170.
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
    // Grey pixels join here, so they are darkened too. The subtraction sets the flags, and a
    // negative result becomes 0.
    a.SetS();
    a.OpI(kOpSUB, r6 + k, r6 + k, sub[k]);
    a.Cond(kCondMI);
    a.OpI(kOpMOV, r6 + k, 0, 0);
  }
}

void NeonPixel(A &a, const MIPContext *) {
  for (int k = 0; k < 3; ++k) a.OpI(kOpRSB, r6 + k, r6 + k, 255);
  // With a hue of 0 no table is read, so lr need not point at one.
  HueSat(a, 0, 62964);
  // y = luma; c = c y / 255 + 255 - y for the first two channels (n / 255 = (n + 1 + n/256) /
  // 256 for n below 65536); the third becomes 255.
  Luma(a, r9, r10);
  for (int k = 0; k < 2; ++k) {
    // For c = 100 and y = 200, 20000 / 255 gives 78 and the result is 78 + 255 - 200 = 133. The
    // quotient is at most y, so the sum stays within 0..255 and needs no clamp.
    a.Mul(r10, r6 + k, r9);
    a.OpI(kOpADD, r11, r10, 1);
    a.Add(r11, r11, r10, kLSR, 8);
    a.Mov(r10, r11, kLSR, 8);
    a.OpI(kOpADD, r10, r10, 255);
    a.Sub(r6 + k, r10, r9);
  }
  a.OpI(kOpMOV, r8, 0, 255);
  // The third channel was just set to 255, so that is the maximum here, and the negative factor
  // pushes the other two away from it, stopping at 0.
  HueSat(a, 0, -62864);
}

void OldPhotoRgbPixel(A &a, const MIPContext *) {
  Max3(a, r9);
  Min3(a, r10);
  // Lightness (max + min) / 2 is the sole index: the three outputs come from three consecutive
  // 256-byte tables, so input colours with equal lightness become equal.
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
  // A32 halfword loads take an immediate offset of at most 255, so the 512 is added separately.
  a.OpI(kOpADD, r10, r10, 512);
  a.Ldrh(r10, r10, 0);
  a.Add(r9, r9, r10);
  a.Add(r9, r6, r9, kLSR, 7);
  a.OpI(kOpSUB, r9, r9, 89);
  // The sum can leave the byte range, and it indexes a 256-byte table next, so it must be clamped
  // first. That table's output then selects one entry in each of the three output tables behind
  // it.
  a.Clamp255(r9);
  a.Add(r9, lr, r9);
  a.Ldrb(r9, r9, 1024);
  a.Add(r9, lr, r9);
  a.Ldrb(r6, r9, 1280);
  a.Ldrb(r7, r9, 1536);
  a.Ldrb(r8, r9, 1792);
}

void GreyPixel(A &a, const MIPContext *) {
  // Luma goes to r9 first because r6-r8 are its inputs until the last term is added.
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
  // Four rows of four thresholds start the table, and r1 keeps the address of the row y mod 4 for
  // the whole line. In planar mode r1 is the chroma source line, so this step needs RGB or
  // luma-only access.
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
    // Both outcomes use the flags of this comparison, as the conditional load leaves them alone.
    // Below the threshold the channel takes the table's byte; otherwise the pixel's own value
    // rises by 16, limited to 255.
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
  // The address of the state is built into the code, so the context must stay where it is for as
  // long as the kernel can run.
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
    // Each draw is state = state x 1664525 + 1 modulo 2^32, and its top byte less 128 gives noise
    // from -128 to 127.
    a.Mul(r1, r2, r1);
    a.OpI(kOpADD, r1, r1, 1);
    if (grey && k > 0) continue;  // drawn, not used
    a.Mov(r9, r1, kLSR, 24);
    a.OpI(kOpSUB, r9, r9, 128);
    a.SmartMul(r10, r9, r4);
    // An arithmetic shift alone rounds down, so 31 is added to negative products: -50 becomes -19,
    // and -19 >> 5 is -1, where -50 >> 5 would be -2.
    a.Mov(r11, r10, kASR, 31);
    a.Add(r10, r10, r11, kLSR, 27);
    a.Add(r10, r6 + k, r10, kASR, 5);
    // The index can be negative or above 255, which is why lr points at the centre of the clamp
    // table and not at its start.
    a.LdrbR(r6 + k, lr, r10);
  }
}
// Planar access keeps chroma lines in r1, r2, r4 and r5, so the state lives in lr. That leaves no
// register for a clamp table or for the constants, so the pixel step reloads these and clamps by
// comparison.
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
  // The table is 256 rows of 256 bytes: the pixel's maximum selects the row and each channel its
  // column, so the channels share one curve.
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
  // Three table bytes can sum to 765; keeping the low byte wraps the index into the 256-byte
  // tables, so 300 reads entry 44.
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
  // The curve's change at the mean is applied to each channel as an offset: a mean of 100 mapped
  // to 130 adds 30. The second table is read around its centre at 512, because channel plus offset
  // can run from -255 to 510.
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
  // The choice is made while generating. From 256 on the table maps channels directly; below that
  // it maps luma to a gain in 1/256 steps, so channel 200 with gain 128 becomes 100, and a byte
  // gain cannot exceed 255.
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

namespace {

// out = clamp((a x + b y + c z) >> 10) into d, with r10 scratch.
void WbRow(A &a, MUInt32 d, const MInt32 *w, MUInt32 x, MUInt32 y, MUInt32 z) {
  a.MovI(r10, w[0]);
  // d is written while y and z are still to be read, so it must differ from both. The shift is
  // arithmetic because weights may be negative, and 1024 stands for a factor of 1.
  a.Mul(d, x, r10);
  a.MovI(r10, w[1]);
  a.Mla(d, y, r10, d);
  a.MovI(r10, w[2]);
  a.Mla(d, z, r10, d);
  a.Mov(d, d, kASR, 10);
  a.Clamp255(d);
}
}  // namespace

void WhiteBalancePixel(A &a, const MIPContext *ctx) {
  const MInt32 *w = ctx->wb;
  a.LdrbR(r1, lr, r6);  // R'
  a.LdrbR(r2, lr, r7);  // G'
  a.LdrbR(r4, lr, r8);  // B'
  // The limited values go into copies because the first row still needs the unlimited R' and the
  // third the unlimited B'.
  a.Mov(r5, r1);
  MinC(a, r5, w[11], r10);  // Rm
  a.Mov(r6, r2);
  MinC(a, r6, w[10], r10);  // Gm
  a.Mov(r7, r4);
  MinC(a, r7, w[9], r10);  // Bm
  WbRow(a, r8, w + 6, r7, r6, r1);
  WbRow(a, r9, w + 3, r7, r6, r5);
  // The column in r12 is overwritten here, so this step suits only a loop that does not count
  // columns; the next line reloads r12.
  WbRow(a, r12, w + 0, r4, r6, r5);
  a.OpI(kOpADD, r10, lr, 256);
  // r8 holds the first row's result and must be used before the last load replaces it.
  a.LdrbR(r6, r10, r8);
  a.LdrbR(r7, r10, r9);
  a.LdrbR(r8, r10, r12);
}

// ---- overlay merge and colour fill
// ---------------------------------------------------------------

void MergeLine(A &a, const MIPContext *ctx) {
  // Without a mask the weight is the same for every pixel, so lr is loaded once per line and the
  // pixel steps must leave it alone.
  if (!ctx->hasMask) a.MovI(lr, ctx->param[0] * 648);
}

namespace {

// lr = opacity x 81 x (255 - mask byte of x); r9, r10 scratch.
void MaskWeight(A &a, const MIPContext *ctx) {
  a.Ldr(r9, sp, kSlotMaskLine);
  a.Ldr(r10, sp, kSlotMaskX);
  a.Sub(r10, r12, r10);
  a.LdrbR(r9, r9, r10);
  // A mask byte of 255 gives weight 0 and 0 the full weight. This scale is larger than the one
  // without a mask: opacity 50 gives up to 1032750 against 32400, so the blend is told which of
  // them lr holds.
  a.OpI(kOpRSB, r9, r9, 255);
  a.MovI(r10, ctx->param[0] * 81);
  a.SmartMul(lr, r9, r10);
}
}  // namespace

void MergeRgbPixel(A &a, const MIPContext *ctx) {
  if (ctx->hasOverlay) {
    a.Ldr(r9, sp, kSlotOvlLine);
    a.Ldr(r10, sp, kSlotOvlX);
    a.Sub(r10, r12, r10);
    MMulConst(r10, r10, kNoReg, ctx->pix.lBytesPerPixel[0], a.s);
    // The overlay is read before the mask weight is formed, since both use r9 and r10; r1, r2 and
    // r4 keep its channels for the loop.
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
    // The overlay column stays in r11 for all planes, as r1, r2, r4 and r5 are still needed for
    // the image's chroma lines.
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
        // Paired chroma samples share an even column, so column 5 reads at 4; the two planes
        // differ just in their line pointers.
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
  // The row term is the same along a line, so it is computed once and kept in the frame for the
  // distance of each pixel.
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
  // Scaled so that the ramp is 0 at a quarter of the squared radius e and 65536 at e: 87381 -
  // 21845 = 65536. With radius 100 and squared distance 5000 the factor is about a third. The
  // product fits 32 bits because larger distances branch off before it.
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
    // The factor moves each channel towards the pixel's maximum; at 65536 all three equal it, so
    // the far area is grey.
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
  // Negative marks a pixel outside the spot, which is darkened below but not brightened again.
  a.MovI(r5, -1);  // g: no scaling
  a.CmpI(r11, MInt32(big), r10);
  a.B(kCondCS, noScale);
  a.Mov(r10, r11, kLSR, MUInt32(ctx->spotShift));
  a.MovI(r4, k);
  a.Mul(r9, r10, r4);  // f
  // The gain is 4.5 x (65536 - f), and past 50973 it would fall below about 1, so scaling stops
  // there.
  a.CmpI(r9, 50973, r10);
  a.B(kCondHI, noScale);
  a.MovI(r10, 65536);
  a.Sub(r9, r10, r9);
  a.Mov(r5, r9, kLSL, 2);
  a.Add(r5, r5, r9, kLSR, 1);
  a.Bind(noScale);
  const int n = ctx->pix.lClass == MIP_CLASS_RGB ? 3 : 1;
  for (int c = 0; c < n; ++c) {
    // Channels drop to 5/16 first: 160 becomes 40 + 10 = 50. At the centre the gain is 294912, or
    // 4.5, and brings it to 225.
    a.Mov(r10, r6 + c, kLSR, 2);
    a.Add(r6 + c, r10, r6 + c, kLSR, 4);
  }
  a.OpI(kOpCMP, 0, r5, 0);
  a.B(kCondLT, end);
  // One less than 255 x 65536, so products that would shift to 255 or more are set to 255.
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
  // The start column is divided once per line; the pixel step then advances the remainder itself.
  DivMod(a, r9, r2, r12, r10, n);
  a.Table(r4);
  a.LdrbR(r5, r4, r1);
  // The cell flags take n + 1 bytes and the clamp table's centre lies 256 bytes further.
  a.AddI(lr, r4, n + 1 + 256);
}
void GridPixel(A &a, const MIPContext *ctx) {
  const MInt32 n = ctx->param[0];
  const MInt32 apply = a.Label(), end = a.Label();
  a.LdrbR(r10, r4, r2);
  a.Add(r10, r10, r5);
  a.OpI(kOpCMP, 0, r10, 2);
  // Two set flags leave the pixel unchanged, but the jump still lands before the column advance,
  // which every pixel needs.
  a.B(kCondGE, end);
  a.OpI(kOpMOV, r9, 0, 0);
  // The first matching edge wins: row 1, row n - 1, column 1, then column n - 1. The conditional
  // moves keep the flags, so the branch after each still tests the same comparison.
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
  // With a width of 10, column 5 stays and column 7 reads column 2.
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
  // r0 has already moved on with the loop, so the mirrored column is addressed from the saved
  // start of the line.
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
  // Each table word serves both directions: the signed upper half is the row's term, the unsigned
  // lower half the column's. Their sum is a gain in which 256 means 1, so 384 turns luma 100 into
  // 150.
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
  // The texture's address, pitch and size become constants in the code, so its pixels must stay in
  // place while the kernel is in use.
  a.MovAddr(r1, t.texture.plane[0]);
  a.Add(r1, r1, r11);
  DivMod(a, r9, r2, r12, r10, t.texture.width);
}
void TextureLumaPixel(A &a, const MIPContext *ctx) {
  const MIPTextureParam t = Texture(ctx);
  a.LdrbR(r9, r1, r2);
  a.OpI(kOpSUB, r9, r9, 128);
  // A texel of 128 changes nothing; with mode 2, a texel of 168 adds 40 >> 2 = 10.
  a.Add(r6, r6, r9, kASR, MUInt32(t.mode));
  a.Clamp255(r6);
  // The texture column wraps by comparison, which avoids a division per pixel and repeats the
  // texture across the line.
  a.OpI(kOpADD, r2, r2, 1);
  a.CmpI(r2, t.texture.width, r10);
  a.Cond(kCondEQ);
  a.OpI(kOpMOV, r2, 0, 0);
}

}  // namespace mipdyn
