// The per-pixel kernels: a stage's effect written as A32 code that processes any rectangle one
// pixel at a time, built in two passes over one emitter state (count, then write) and armed in a
// code buffer. The kernel computes what the portable kernel computes for the stage's effect and
// format, bit for bit.
//
// Kernel: (rect, destination line arrays, source line arrays, overlay line arrays, pointer to the
// mask line array). It saves r3-r11 and lr and keeps a 184-byte frame (the mask argument is then
// at sp + 224). Per line it forms the line pointers; per pixel it reads the pixel into r6-r8,
// runs the effect's step and writes r6-r8 back. The stage's table travels behind the code and is
// addressed relative to the pc.
//
// Planar images with subsampled chroma: the portable kernel's result for a shared chroma sample
// is that of the last pixel of the rectangle that covers it, computed from the unmodified sample.
// The kernel reads chroma for every pixel but writes it only at that last covering pixel (the odd
// column or the rectangle's last column; the odd line or the rectangle's last line), so in place
// every read still sees the unmodified sample.
//
// Sections: pixel access; the kernel's frame and loops; generation and the code buffers.
#include "effects/ipdyncode_asm.h"

#include <cstring>

#include "qvui/qvmem.h"

namespace mipdyn {
namespace {

constexpr MUInt32 kLines = 1u << 6 | 1u << 7 | 1u << 8;  // r6-r8

// ---- pixel access -----------------------------------------------------------------------------

// The channel (0..2) whose field starts at bit `pos`, or -1.
int ChannelAt(const MIPPixelInfo &pix, MInt32 pos) {
  for (int k = 0; k < 3; ++k)
    if (pix.lChannelPos[k] == pos) return k;
  return -1;
}

// Shift that moves the top bit of a masked field to bit 7 (positive: right).
MInt32 NormShift(const MIPPixelInfo &pix, int k) {
  return pix.lChannelWidth[k] + pix.lChannelPos[k] - 8;
}

// c = (word AND field mask) moved so that the field's top bit is bit 7 (unless masked only).
void Unpack16(A &a, const MIPPixelInfo &pix, MUInt32 word, MUInt32 c0, bool masked) {
  for (int k = 0; k < 3; ++k) {
    const MUInt32 mask = ((1u << pix.lChannelWidth[k]) - 1) << pix.lChannelPos[k];
    a.OpI(kOpAND, c0 + k, word, mask);
    if (masked) continue;
    const MInt32 sh = NormShift(pix, k);
    if (sh > 0) a.Mov(c0 + k, c0 + k, kLSR, MUInt32(sh));
    if (sh < 0) a.Mov(c0 + k, c0 + k, kLSL, MUInt32(-sh));
  }
}

// Packs three 8-bit channels into `word` (the field's top bits; other bits 0), `t` scratch.
void Pack(A &a, const MIPPixelInfo &pix, MUInt32 word, MUInt32 c0, MUInt32 t) {
  for (int k = 0; k < 3; ++k) {
    const MInt32 w = pix.lChannelWidth[k], pos = pix.lChannelPos[k];
    MUInt32 src = c0 + k;
    MInt32 sh = pos;  // left shift of the 8-bit value
    if (w < 8) {
      a.OpI(kOpAND, t, c0 + k, (0xFFu << (8 - w)) & 0xFFu);
      src = t;
      sh = pos - (8 - w);
    }
    const MUInt32 type = sh >= 0 ? kLSL : kLSR, amt = MUInt32(sh >= 0 ? sh : -sh);
    if (k == 0)
      a.Mov(word, src, type, amt);
    else
      a.Op(kOpORR, word, word, src, type, amt);
  }
}

}  // namespace

void ReadRgbAt(A &a, const MIPContext *ctx, MUInt32 base, MUInt32 off, MUInt32 c0, MUInt32 c1,
               MUInt32 c2, MUInt32 t) {
  const MIPPixelInfo &pix = ctx->pix;
  const MUInt32 c[3] = {c0, c1, c2};
  const MInt32 bpp = pix.lBytesPerPixel[0];
  if (bpp == 2) {
    a.Add(t, base, off);
    a.Ldrb(c[0], t, 0);
    a.Ldrb(t, t, 1);
    a.Op(kOpORR, t, c[0], t, kLSL, 8);
    for (int k = 0; k < 3; ++k) {
      const MUInt32 mask = ((1u << pix.lChannelWidth[k]) - 1) << pix.lChannelPos[k];
      a.OpI(kOpAND, c[k], t, mask);
      const MInt32 sh = NormShift(pix, k);
      if (sh > 0) a.Mov(c[k], c[k], kLSR, MUInt32(sh));
      if (sh < 0) a.Mov(c[k], c[k], kLSL, MUInt32(-sh));
    }
    return;
  }
  a.Add(t, base, off);
  for (int k = 0; k < 3; ++k) a.Ldrb(c[k], t, pix.lChannelPos[k] / 8);
}

namespace {

void ReadPixel(A &a, const MIPContext *ctx, const Plan &p) {
  const MIPPixelInfo &pix = ctx->pix;
  if (p.mode == kModeLuma) {
    a.LdrbPost(r6, r0, 1);
    return;
  }
  if (p.mode == kModePlanar) {
    a.LdrbPost(r6, r0, 1);
    for (int k = 1; k < 3; ++k) {
      const MUInt32 line = k == 1 ? r1 : r2;
      if (ctx->pix.lClass == MIP_CLASS_YUV_SPECIAL) {
        a.OpI(kOpBIC, r9, r12, 1);
        a.LdrbR(r6 + k, line, r9);
      } else {
        a.LdrbR(r6 + k, line, r12, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
      }
    }
    return;
  }
  const MInt32 bpp = pix.lBytesPerPixel[0];
  if (bpp == 3) {
    for (MInt32 b = 0; b < 3; ++b) a.LdrbPost(r6 + ChannelAt(pix, 8 * b), r0, 1);
  } else if (bpp == 4) {
    for (int k = 0; k < 3; ++k) a.Ldrb(r6 + k, r0, pix.lChannelPos[k] / 8);
    a.OpI(kOpADD, r0, r0, 4);
  } else {
    a.LdrhPost(r9, r0, 2);
    Unpack16(a, pix, r9, r6, p.masked);
  }
}

// The chroma samples r7 and r8 of column x (r12), under `cond`; r9 scratch.
void WriteChroma(A &a, const MIPContext *ctx, MUInt32 cond) {
  const MIPPixelInfo &pix = ctx->pix;
  if (pix.lClass == MIP_CLASS_YUV_SPECIAL) a.OpI(kOpBIC, r9, r12, 1);
  for (int k = 1; k < 3; ++k) {
    const MUInt32 line = k == 1 ? r4 : r5;
    a.Cond(cond);
    if (pix.lClass == MIP_CLASS_YUV_SPECIAL)
      a.StrbR(r6 + k, line, r9);
    else
      a.StrbR(r6 + k, line, r12, kLSR, pix.lHDiv[1] == 2 ? 1 : 0);
  }
}

// Writes r6-r8; on planar images with subsampled chroma only at the last covering pixel.
// Leaves the loop end in r10.
void WritePixel(A &a, const MIPContext *ctx, const Plan &p, bool chromaLine) {
  const MIPPixelInfo &pix = ctx->pix;
  if (p.mode == kModeLuma) {
    a.StrbPost(r6, r3, 1);
    a.Ldr(r10, sp, kSlotEnd);
    return;
  }
  if (p.mode == kModePlanar) {
    a.StrbPost(r6, r3, 1);
    a.Ldr(r10, sp, kSlotEnd);
    if (!p.chroma || !chromaLine) return;
    MUInt32 cond = kCondAL;
    if (pix.lHDiv[1] == 2) {  // odd column, or the rectangle's last
      a.OpI(kOpEOR, r9, r12, 1);
      a.OpI(kOpTST, 0, r9, 1);
      a.Cond(kCondNE);
      a.Cmp(r3, r10);
      cond = kCondEQ;
    }
    WriteChroma(a, ctx, cond);
    return;
  }
  const MInt32 bpp = pix.lBytesPerPixel[0];
  if (bpp == 3) {
    for (MInt32 b = 0; b < 3; ++b) a.StrbPost(r6 + ChannelAt(pix, 8 * b), r3, 1);
  } else if (bpp == 4) {
    Pack(a, pix, r9, r6, r10);
    a.StrPost(r9, r3, 4);
  } else {
    Pack(a, pix, r9, r6, r10);
    a.StrhPost(r9, r3, 2);
  }
  a.Ldr(r10, sp, kSlotEnd);
}

}  // namespace

// ---- the kernel ------------------------------------------------------------------------------

void Prologue(A &a, const MIPContext *ctx) {
  a.Stm(sp, 0x4FF8, kModeFD | kFlagBlockWB);  // push {r3-r11, lr}
  a.OpI(kOpSUB, sp, sp, kFrameBytes);
  a.Ldm(r0, 0xF0);  // left, top, right, bottom
  if (ctx->hasMask) {
    a.Ldr(r0, sp, kMaskArg);
    a.Ldr(r0, r0, 0);
  }
  a.Stm(sp, 0xF0);   // at sp + 0
  a.Ldm(r1, 0x700);  // destination arrays of planes 0..2
  a.OpI(kOpADD, lr, sp, kSlotDst);
  a.Stm(lr, 0x700);
  a.Ldm(r2, 0x700);
  a.OpI(kOpADD, lr, sp, kSlotSrc);
  a.Stm(lr, 0x700);
  if (ctx->hasOverlay) {
    a.Ldm(r3, 0x700);
    a.OpI(kOpADD, lr, sp, kSlotOvl);
    a.Stm(lr, 0x700);
  }
  if (ctx->hasMask) a.Str(r0, sp, kSlotMask);
  a.Str(r5, sp, kSlotY);
  a.Str(r4, sp, kSlotLeft2);
  a.Sub(r8, r6, r4);
  a.Str(r8, sp, kSlotWidth);
  // The overlay's and the mask's origins in the destination, read at each call.
  if (ctx->hasOverlay) {
    a.MovAddr(r9, &ctx->ovlX);
    a.Ldr(r9, r9, 0);
    a.Str(r9, sp, kSlotOvlX);
  }
  if (ctx->hasMask) {
    a.MovAddr(r9, &ctx->maskX);
    a.Ldr(r9, r9, 0);
    a.Str(r9, sp, kSlotMaskX);
  }
  // The effects that read computed columns clamp them to the columns the source lines hold, read
  // at each call: a cut rectangle's, or what the stage before wrote (empty: the whole image).
  const MUInt32 id = ctx->effectId;
  if (id == MIP_EFFECT_WARP || id == MIP_EFFECT_MOSAIC || id == MIP_EFFECT_STRAIGHTEN) {
    a.MovAddr(r9, ctx->srcCols);
    a.Ldr(r10, r9, 0);
    a.Ldr(r11, r9, 4);
    a.MovI(lr, ctx->dstWidth);
    a.Cmp(r10, r11);  // nothing held: the image
    a.Cond(kCondGE);
    a.OpI(kOpMOV, r10, 0, 0);
    a.Cond(kCondGE);
    a.Mov(r11, lr);
    a.OpI(kOpCMP, 0, r10, 0);
    a.Cond(kCondLT);
    a.OpI(kOpMOV, r10, 0, 0);
    a.Min(r11, r11, lr);
    a.OpI(kOpSUB, r11, r11, 1);
    a.Str(r10, sp, kSlotHeldFirst);
    a.Str(r11, sp, kSlotHeldLast);
  }
}

void Epilogue(A &a) {
  a.OpI(kOpADD, sp, sp, kFrameBytes);
  a.Ldm(sp, 0x8FF8, kModeFD | kFlagBlockWB);  // pop {r3-r11, pc}
}

namespace {

// Line pointers of row y (in r12): r0 and r3 at the rectangle's left, chroma line starts in r1,
// r2, r4, r5, the overlay and mask lines, and the loop end.
void LinePointers(A &a, const MIPContext *ctx, const Plan &p) {
  const MIPPixelInfo &pix = ctx->pix;
  const MInt32 bpp = pix.lBytesPerPixel[0];
  a.Ldr(r9, sp, kSlotSrc);
  a.LdrR(r0, r9, r12, kLSL, 2);
  a.Ldr(r9, sp, kSlotDst);
  a.LdrR(r3, r9, r12, kLSL, 2);
  a.Str(r0, sp, kSlotSrcLine);
  if (p.mode == kModePlanar) {
    if (pix.lVDiv[1] == 2)
      a.Mov(r11, r12, kASR, 1);
    else
      a.Mov(r11, r12);
    const MUInt32 regs[4] = {r1, r2, r4, r5};
    const MInt32 slots[4] = {kSlotSrc + 4, kSlotSrc + 8, kSlotDst + 4, kSlotDst + 8};
    for (int k = 0; k < 4; ++k) {
      a.Ldr(r9, sp, slots[k]);
      a.LdrR(regs[k], r9, r11, kLSL, 2);
    }
    a.Str(r1, sp, kSlotSrcLine + 4);
    a.Str(r2, sp, kSlotSrcLine + 8);
  }
  if (ctx->hasOverlay)
    for (int k = 0; k < (p.mode == kModePlanar ? 3 : 1); ++k) {
      a.Ldr(r9, sp, kSlotOvl + 4 * k);
      a.LdrR(r9, r9, r12, kLSL, 2);
      a.Str(r9, sp, kSlotOvlLine + 4 * k);
    }
  if (ctx->hasMask) {
    a.Ldr(r9, sp, kSlotMask);
    a.LdrR(r9, r9, r12, kLSL, 2);
    a.Str(r9, sp, kSlotMaskLine);
  }
  a.Ldr(r11, sp, kSlotLeft2);
  MMulConst(r10, r11, kNoReg, bpp, a.s);
  a.Add(r0, r0, r10);
  a.Add(r3, r3, r10);
  a.Ldr(r9, sp, kSlotWidth);
  MMulConst(r9, r9, kNoReg, bpp, a.s);
  a.Add(r9, r3, r9);
  a.Str(r9, sp, kSlotEnd);
  a.Mov(r12, r11);
}

// The block form on one plane or all planes (left and right multiples of 4): four pixels a step,
// their plane-0 samples gathered in a frame slot and stored as one word; a subsampled chroma
// sample is written at the odd column, its last covering pixel there.
constexpr MInt32 kSlotGather = 176;
void BlockLoop(A &a, const MIPContext *ctx, const Plan &p, bool chromaLine) {
  const MInt32 loop = a.Label();
  a.Bind(loop);
  for (int k = 0; k < 4; ++k) {
    ReadPixel(a, ctx, p);
    p.pixel(a, ctx);
    a.Strb(r6, sp, kSlotGather + k);
    if (p.mode == kModePlanar && p.chroma && chromaLine && (ctx->pix.lHDiv[1] == 1 || k % 2 == 1))
      WriteChroma(a, ctx, kCondAL);
    a.OpI(kOpADD, r12, r12, 1);
  }
  a.Ldr(r9, sp, kSlotGather);
  a.StrPost(r9, r3, 4);
  a.Ldr(r10, sp, kSlotEnd);
  a.Cmp(r3, r10);
  a.B(kCondLT, loop);
}

void PixelLoop(A &a, const MIPContext *ctx, const Plan &p, bool chromaLine) {
  if (p.block) {
    BlockLoop(a, ctx, p, chromaLine);
    return;
  }
  const MInt32 loop = a.Label();
  a.Bind(loop);
  ReadPixel(a, ctx, p);
  p.pixel(a, ctx);
  WritePixel(a, ctx, p, chromaLine);
  if (p.x || p.mode == kModePlanar) a.OpI(kOpADD, r12, r12, 1);
  a.Cmp(r3, r10);
  a.B(kCondLT, loop);
}

void PixelKernel(A &a, const MIPContext *ctx, const Plan &p) {
  Prologue(a, ctx);
  const MInt32 lineLoop = a.Label(), done = a.Label();
  a.Ldm(sp, 0xF0);  // empty rectangles do nothing
  a.Cmp(r5, r7);
  a.B(kCondGE, done);
  a.Cmp(r4, r6);
  a.B(kCondGE, done);
  a.Bind(lineLoop);
  a.ci->lineLoopStart[0] = a.s->count;
  a.Ldr(r12, sp, kSlotY);
  LinePointers(a, ctx, p);
  if (p.table) a.Table(lr);
  if (p.line) p.line(a, ctx);
  const bool split = p.mode == kModePlanar && p.chroma && ctx->pix.lVDiv[1] == 2;
  if (split) {
    // Lines that share their chroma row with the next line of the rectangle leave it unwritten.
    const MInt32 writes = a.Label(), lineEnd = a.Label();
    a.Ldr(r9, sp, kSlotY);
    a.OpI(kOpTST, 0, r9, 1);
    a.B(kCondNE, writes);
    a.Ldr(r10, sp, kSlotBottom);
    a.OpI(kOpADD, r9, r9, 1);
    a.Cmp(r9, r10);
    a.B(kCondEQ, writes);
    PixelLoop(a, ctx, p, false);
    a.B(kCondAL, lineEnd);
    a.Bind(writes);
    PixelLoop(a, ctx, p, true);
    a.Bind(lineEnd);
  } else {
    a.ci->pixelLoopStart[0] = a.s->count;
    PixelLoop(a, ctx, p, true);
  }
  if (p.lineEnd) p.lineEnd(a, ctx);
  a.Ldr(r12, sp, kSlotY);
  a.Ldr(r11, sp, kSlotBottom);
  a.OpI(kOpADD, r12, r12, 1);
  a.Str(r12, sp, kSlotY);
  a.Cmp(r12, r11);
  a.B(kCondLT, lineLoop);
  a.Bind(done);
  Epilogue(a);
}

}  // namespace

void PlaneKernel(A &a, const MIPContext *ctx, const Plan &p) {
  PixelKernel(a, ctx, p);
}

namespace {

// Runs the generation's two passes into `words` (null: count only). Returns the word count.
MInt32 Pass(MDynCompileInfo *ci, KernelFn kernel, const Plan &p, MUInt32 *words) {
  MDynState *st = ci->state;
  *st = MDynState{0, words, kCondAL, 0};
  ci->emitting = words != nullptr;
  ci->labelCount = 0;
  A a{ci, st};
  kernel(a, ci->ctx, p);
  if (!words)
    ci->tableStart = st->count;
  else if (st->count != ci->tableStart)
    ci->failed = 1;
  if (ci->tableBytes > 0) MDynTableEx2(ci->table, MUInt32(ci->tableBytes), st);
  return MInt32(st->count);
}

void InitPara(const MIPContext *ctx, MDynCompileInfo *ci, MDynState *st) {
  std::memset(ci, 0, sizeof *ci);
  const MIPPixelInfo &pix = ctx->pix;
  ci->state = st;
  ci->ctx = ctx;
  ci->colourClass = pix.lClass;
  ci->planeCount = pix.lPlanes;
  for (int k = 0; k < 3; ++k) {
    ci->hdiv[k] = pix.lHDiv[k], ci->vdiv[k] = pix.lVDiv[k], ci->bpp[k] = pix.lBytesPerPixel[k];
    ci->chShift[k] = pix.lChannelPos[k], ci->chWidth[k] = pix.lChannelWidth[k];
    ci->chMask[k] = pix.lChannelWidth[k] ? ((1u << pix.lChannelWidth[k]) - 1) : 0;
  }
  ci->bitsPerPixel = pix.lBitsPerPixel;
  ci->blendFactor = ctx->mergeFlag ? ctx->param[0] * (ctx->hasMask ? 81 : 648) : 0;
  ci->effectId = ctx->effectId;
  ci->tableFlags = ctx->lut ? 1 | (ctx->lutKind & kLutThree) : 0;
  ci->dsp = ctx->capability & 1;
  ci->table = ctx->lut;
  ci->tableBytes = ctx->lut ? ctx->lutSize : 0;
  *st = MDynState{0, nullptr, kCondAL, 0};
}

// ---- code buffers -----------------------------------------------------------------------------

const MipCodeOps kPlatformOps = {MCodeAlloc, MCodeLock, MCodeUnlock, MCodeFree};
MipCodeOps g_ops = kPlatformOps;
#if defined(__arm__)
bool g_generate = true;
#else
bool g_generate = false;
#endif

}  // namespace

MInt32 CompileKernel(MIPContext *ctx, MInt32 stage, KernelFn kernel, const Plan &p,
                     MIPDynKernel *fnSlot, MCodeBuffer **bufSlot) {
  MDynCompileInfo ci;
  MDynState st;
  InitPara(ctx, &ci, &st);
  (void)stage;
  const MInt32 words = Pass(&ci, kernel, p, nullptr);
  if (ci.failed || words <= 0) return -2;
  const MDWord bytes = MDWord(words) * 4;
  MCodeBuffer *buf = g_ops.alloc(bytes);
  if (!buf) return -1;
  MUInt32 *code = static_cast<MUInt32 *>(g_ops.lock(buf, bytes));
  if (!code) {
    g_ops.free(buf);
    return -2;
  }
  const MInt32 written = Pass(&ci, kernel, p, code);
  // The emitting pass must write exactly the counted words, every label where it was counted
  // and every pc offset within its form; otherwise nothing runs.
  if (ci.failed || written != words || st.cur != code + words || g_ops.unlock(buf, bytes) != 0) {
    g_ops.free(buf);
    return -2;
  }
  *bufSlot = buf;
  std::memcpy(fnSlot, &code, sizeof code);
  return 0;
}

MInt32 GenerateInto(const MIPContext *ctx, KernelFn kernel, const Plan &p, MUInt32 *words,
                    MInt32 capacity) {
  MDynCompileInfo ci;
  MDynState st;
  InitPara(ctx, &ci, &st);
  const MInt32 n = Pass(&ci, kernel, p, nullptr);
  if (ci.failed || n > capacity) return -1;
  const MInt32 w = Pass(&ci, kernel, p, words);
  return ci.failed || w != n ? -1 : n;
}

}  // namespace mipdyn

using namespace mipdyn;

bool MipDynGenerates(const MIPContext *ctx) {
  Plan p;
  return PlanEffect(ctx, &p);
}

MInt32 MIP_Compile_1x(MIPContext *ctx, MInt32 stage) {
  Plan p;
  if (!PlanEffect(ctx, &p)) return 0;
  return CompileKernel(ctx, stage, PixelKernel, p, &ctx->fn1x1[stage], &ctx->code1x1[stage]);
}

MInt32 MipDynGenerate1x(const MIPContext *ctx, MUInt32 *words, MInt32 capacity) {
  Plan p;
  if (!PlanEffect(ctx, &p)) return 0;
  return GenerateInto(ctx, PixelKernel, p, words, capacity);
}

void MipSetCodeOps(const MipCodeOps *ops) {
  g_ops = ops ? *ops : kPlatformOps;
}

bool MipSetCodeGeneration(bool on) {
  const bool old = g_generate;
#if defined(__arm__)
  g_generate = on;
#else
  (void)on;
#endif
  return old;
}

bool MipCodeGenerationOn(void) {
  return g_generate;
}
