// Internal to the code generator: a thin layer over the encoders for the emitters (one call per
// instruction, immediates checked), labels that agree between the two passes, the frame slots
// and the register roles of the generated kernels.
#ifndef QVUI_EFFECTS_IPDYNCODE_ASM_H
#define QVUI_EFFECTS_IPDYNCODE_ASM_H

#include <cstdint>

#include "effects/ipdyncode.h"

namespace mipdyn {

// Frame slots (bytes from sp after the prologue).
constexpr MInt32 kFrameBytes = 184, kMaskArg = 224;
constexpr MInt32 kSlotLeft = 0, kSlotTop = 4, kSlotRight = 8, kSlotBottom = 12;
constexpr MInt32 kSlotSrc = 16, kSlotDst = 28, kSlotOvl = 40, kSlotMask = 52;
constexpr MInt32 kSlotEnd = 56, kSlotY = 60, kSlotLeft2 = 64, kSlotWidth = 68;
constexpr MInt32 kSlotHeldFirst = 72, kSlotHeldLast = 76;  // source columns a read may reach
constexpr MInt32 kSlotOvlX = 84, kSlotMaskX = 88;          // where the overlay and mask start
constexpr MInt32 kSlotOvlLine = 92;                        // overlay lines of planes 0..2
constexpr MInt32 kSlotMaskLine = 104;                      // mask line of the current row
constexpr MInt32 kSlotSrcLine = 108;                       // source lines of planes 0..2, row y
constexpr MInt32 kSlotEffect = 124, kSlotEffectEnd = 184;  // per-effect storage

// Registers.
enum Reg : MUInt32 { r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, sp, lr, pc };

// How pixels are read and written: packed RGB, one 8-bit plane (grey, or plane 0 of a planar
// image), or all three planes of a planar image at once.
enum Mode { kModeRgb, kModeLuma, kModePlanar };

struct A {
  MDynCompileInfo *ci;
  MDynState *s;

  // ---- labels --------------------------------------------------------------------------------
  MInt32 Label() {
    const MInt32 id = ci->labelCount++;
    if (id >= kDynMaxLabels) {
      ci->failed = 1;
      return 0;
    }
    if (!ci->emitting) ci->labels[id] = 0xFFFFFFFFu;
    return id;
  }
  void Bind(MInt32 id) {
    if (!ci->emitting)
      ci->labels[id] = s->count;
    else if (ci->labels[id] != s->count)
      ci->failed = 1;
  }
  // B<cond> to a label (forward targets come from the counting pass).
  void B(MUInt32 cond, MInt32 id) {
    const MInt32 off = (MInt32(ci->labels[id]) - MInt32(s->count)) * 4 - 8;
    MCond(cond, s);
    MDynBIOEx2(kB, ci->emitting ? off : 0, s);
  }
  // Rd = the table behind the code plus `plus` bytes, in two words.
  void Table(MUInt32 rd, MInt32 plus = 0) {
    const MInt32 off = (MInt32(ci->tableStart) - MInt32(s->count)) * 4 - 8 + plus;
    if (MAddPCWithConst(rd, ci->emitting ? off : 0, 16, s) != 0 && ci->emitting) ci->failed = 1;
  }

  // ---- data processing -----------------------------------------------------------------------
  void Cond(MUInt32 c) { MCond(c, s); }
  void SetS() { MFlag(kFlagS, s); }
  // A shift by 0 is always written LSL #0 (LSR #0 and ASR #0 encode shifts by 32).
  static MUInt32 Type(MUInt32 type, MUInt32 amt) { return amt == 0 ? kLSL : type; }
  void Op(MUInt32 op, MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    MDynDPISEx2(op, d, n, m, Type(type, amt), amt, s);
  }
  void OpR(MUInt32 op, MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type, MUInt32 rs) {
    MDynDPRSEx2(op, d, n, m, type, rs, s);
  }
  // An immediate operand; the value must be an encodable immediate.
  void OpI(MUInt32 op, MUInt32 d, MUInt32 n, MUInt32 value) {
    MUInt32 sh;
    if (MGetBits(value, &sh) > 8) ci->failed = 1;
    MDynDPIEx2(op, d, n, value >> sh, sh / 2, s);
  }
  void Mov(MUInt32 d, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    Op(kOpMOV, d, 0, m, type, amt);
  }
  void MovI(MUInt32 d, MInt32 c) { MMoveConst(d, c, s); }
  void Add(MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    Op(kOpADD, d, n, m, type, amt);
  }
  void Sub(MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    Op(kOpSUB, d, n, m, type, amt);
  }
  void AddI(MUInt32 d, MUInt32 n, MInt32 c) { MAddConst(d, n, c, s); }
  void SubI(MUInt32 d, MUInt32 n, MInt32 c) { MSubConst(d, n, c, s); }
  void Cmp(MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    Op(kOpCMP, 0, n, m, type, amt);
  }
  void CmpI(MUInt32 n, MInt32 c, MUInt32 scratch = kNoReg) { MCmpConst(n, scratch, c, s); }
  void Mul(MUInt32 d, MUInt32 m, MUInt32 rs) { MDynMulEx2(kMUL, d, m, rs, 0, s); }
  void Mla(MUInt32 d, MUInt32 m, MUInt32 rs, MUInt32 n) { MDynMulEx2(kMLA, d, m, rs, n, s); }
  // 16 x 16 multiplies where both operands fit their halves: the DSP forms with capability bit 0.
  void SmartMul(MUInt32 d, MUInt32 m, MUInt32 rs) {
    if (ci->dsp)
      MDynDSPMULEx2(kSMULxy, d, m, rs, 0, 0, 0, s);
    else
      Mul(d, m, rs);
  }
  void SmartMla(MUInt32 d, MUInt32 m, MUInt32 rs, MUInt32 n) {
    if (ci->dsp)
      MDynDSPMULEx2(kSMLAxy, d, m, rs, n, 0, 0, s);
    else
      Mla(d, m, rs, n);
  }
  // d = n + ((w * v) >> 16) with w a full 32-bit weight and v a 16-bit signed value (arithmetic
  // shift of the full product): SMLAWB with the DSP bit, else MUL and ADD ... ASR #16 (the
  // product must fit 32 bits). `t` is a scratch register for the plain form.
  void MulAddW(MUInt32 d, MUInt32 w, MUInt32 v, MUInt32 n, MUInt32 t) {
    if (ci->dsp) {
      MDynDSPMULEx2(kSMLAWy, d, w, v, n, 0, 0, s);
    } else {
      Mul(t, w, v);
      Add(d, n, t, kASR, 16);
    }
  }

  // Overlay merge and colour fill: c = c + ((d w) >> 16), or >> 21 with a mask (w = opacity x 81 x
  // (255 - mask) there, else opacity x 648); d = overlay or fill - c. `t` is scratch (it may be d).
  void Blend(MUInt32 c, MUInt32 d, MUInt32 w, MUInt32 t, bool mask) {
    if (!mask) {
      MulAddW(c, w, d, c, t);
      return;
    }
    if (ci->dsp)
      MDynDSPMULEx2(kSMULWy, t, w, d, 0, 0, 0, s);
    else
      Mul(t, w, d);
    Add(c, c, t, kASR, ci->dsp ? 5 : 21);
  }

  // ---- loads and stores ----------------------------------------------------------------------
  void Ldr(MUInt32 d, MUInt32 n, MInt32 off = 0) { MDynLSIOEx2(kLoad, d, n, off, s); }
  void Str(MUInt32 d, MUInt32 n, MInt32 off = 0) { MDynLSIOEx2(kStore, d, n, off, s); }
  void LdrPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagPost, s);
    MDynLSIOEx2(kLoad, d, n, step, s);
  }
  void StrPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagPost, s);
    MDynLSIOEx2(kStore, d, n, step, s);
  }
  void Ldrb(MUInt32 d, MUInt32 n, MInt32 off = 0) {
    MFlag(kFlagByte, s);
    MDynLSIOEx2(kLoad, d, n, off, s);
  }
  void Strb(MUInt32 d, MUInt32 n, MInt32 off = 0) {
    MFlag(kFlagByte, s);
    MDynLSIOEx2(kStore, d, n, off, s);
  }
  void LdrbPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagByte | kFlagPost, s);
    MDynLSIOEx2(kLoad, d, n, step, s);
  }
  void StrbPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagByte | kFlagPost, s);
    MDynLSIOEx2(kStore, d, n, step, s);
  }
  void LdrbR(MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    MFlag(kFlagByte, s);
    MDynLSROEx2(kLoad, d, n, MInt32(m), Type(type, amt), amt, s);
  }
  void StrbR(MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    MFlag(kFlagByte, s);
    MDynLSROEx2(kStore, d, n, MInt32(m), Type(type, amt), amt, s);
  }
  void LdrR(MUInt32 d, MUInt32 n, MUInt32 m, MUInt32 type = kLSL, MUInt32 amt = 0) {
    MDynLSROEx2(kLoad, d, n, MInt32(m), Type(type, amt), amt, s);
  }
  void Ldrh(MUInt32 d, MUInt32 n, MInt32 off = 0) {
    MFlag(kFlagUH, s);
    MDynLSIOEx2(kLoad, d, n, off, s);
  }
  void LdrhPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagUH | kFlagPost, s);
    MDynLSIOEx2(kLoad, d, n, step, s);
  }
  void StrhPost(MUInt32 d, MUInt32 n, MInt32 step) {
    MFlag(kFlagUH | kFlagPost, s);
    MDynLSIOEx2(kStore, d, n, step, s);
  }
  void Ldm(MUInt32 n, MUInt32 list, MUInt32 mode = kModeIA) {
    MFlag(mode, s);
    MDynLSMEx2(kLDM, n, list, s);
  }
  void Stm(MUInt32 n, MUInt32 list, MUInt32 mode = kModeIA) {
    MFlag(mode, s);
    MDynLSMEx2(kSTM, n, list, s);
  }

  // ---- small sequences -----------------------------------------------------------------------
  // d = max(n, m) and min, as compare and conditional moves (d may equal n).
  void Max(MUInt32 d, MUInt32 n, MUInt32 m) {
    if (d != n) Mov(d, n);
    Cmp(d, m);
    Cond(kCondLT);
    Mov(d, m);
  }
  void Min(MUInt32 d, MUInt32 n, MUInt32 m) {
    if (d != n) Mov(d, n);
    Cmp(d, m);
    Cond(kCondGT);
    Mov(d, m);
  }
  // Clamps a column in r to the source columns the call's lines hold (frame slots); t scratch.
  void ClampHeld(MUInt32 r, MUInt32 t) {
    Ldr(t, sp, kSlotHeldFirst);
    Max(r, r, t);
    Ldr(t, sp, kSlotHeldLast);
    Min(r, r, t);
  }
  // Clamps a register to lo..hi (signed) with compares and conditional moves.
  void Clamp(MUInt32 r, MInt32 lo, MInt32 hi, MUInt32 scratch = kNoReg) {
    CmpI(r, lo, scratch);
    MMoveConstCond(r, lo, kCondLT, s);
    CmpI(r, hi, scratch);
    MMoveConstCond(r, hi, kCondGT, s);
  }
  void Clamp255(MUInt32 r) {
    OpI(kOpCMP, 0, r, 0);
    Cond(kCondLT);
    OpI(kOpMOV, r, 0, 0);
    OpI(kOpCMP, 0, r, 255);
    Cond(kCondGT);
    OpI(kOpMOV, r, 0, 255);
  }
  // A pointer-sized context address as a constant (generated code runs on 32-bit ARM only).
  void MovAddr(MUInt32 d, const void *p) { MovI(d, MInt32(MUInt32(uintptr_t(p)))); }
};

// What an effect's kernel is made of: the pixel access, the registers set per line, and the
// emitters of the per-line set-up, the per-pixel step (channels in r6..r8) and the line's end.
struct Plan {
  Mode mode = kModeRgb;
  bool table = false;   // lr = the table at each line
  bool x = false;       // r12 = x, advanced per pixel (always on planar images)
  bool chroma = false;  // planar: the step computes the chroma planes too
  bool masked = false;  // 16-bit RGB: channels arrive masked, not shifted (table loads shift)
  bool block = false;   // one plane or planar images: the block form, four pixels a step
  void (*line)(A &, const MIPContext *) = nullptr;
  void (*pixel)(A &, const MIPContext *) = nullptr;
  void (*lineEnd)(A &, const MIPContext *) = nullptr;
};

// The plan of the context's current effect and format; false when it has no generated kernel.
bool PlanEffect(const MIPContext *ctx, Plan *plan);

// Channel access of packed RGB, for the emitters that read neighbours: the pixel at [base, off]
// into three registers (normalised to 8 bits), with `t` a scratch register.
void ReadRgbAt(A &a, const MIPContext *ctx, MUInt32 base, MUInt32 off, MUInt32 c0, MUInt32 c1,
               MUInt32 c2, MUInt32 t);

// The per-pixel kernel of a plan; with the plan's block flag, its block form for the aligned
// interior (left and right multiples of 4, planar top and bottom even, plane 0 word aligned).
void PlaneKernel(A &a, const MIPContext *ctx, const Plan &p);

// The prologue (frame, arguments to their slots) and epilogue every kernel shares.
void Prologue(A &a, const MIPContext *ctx);
void Epilogue(A &a);

// A kernel's emitter sequence, run once counting and once writing.
typedef void (*KernelFn)(A &a, const MIPContext *ctx, const Plan &p);
// Generates a kernel into a code buffer and arms it: 0, -1 (no buffer) or -2 (not armed, or a
// check of the two passes failed; the buffer is freed).
MInt32 CompileKernel(MIPContext *ctx, MInt32 stage, KernelFn kernel, const Plan &p,
                     MIPDynKernel *fnSlot, MCodeBuffer **bufSlot);
// The same into plain memory: the word count, or -1.
MInt32 GenerateInto(const MIPContext *ctx, KernelFn kernel, const Plan &p, MUInt32 *words,
                    MInt32 capacity);

}  // namespace mipdyn

#endif
