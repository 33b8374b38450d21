// The A32 instruction encoders, the emitter state and the constant macros. Bit layouts are the
// architecture's (ARMv5TE with the DSP multiplies and saturating arithmetic); the encoders check
// no arguments: callers pass registers 0..15 and offsets that fit their fields.
#include "effects/compiler.h"

#include <cstring>

namespace {

constexpr MUInt32 kNoCond = 14;

// Both passes count the word, but only the emitting pass stores it. Clearing the condition and
// flags here makes MCond and MFlag hold for exactly one word, so a macro of several words carries
// them on its first word unless it sets them again.
MInt32 Append(MUInt32 word, MDynState *st) {
  ++st->count;
  if (st->cur) {
    *st->cur++ = word;
    st->cond = kNoCond;
    st->flags = 0;
  }
  return 0;
}

// The pending condition and flags of the next instruction (none in the counting pass).
MUInt32 Cond(const MDynState *st) {
  return st->cur ? st->cond : kNoCond;
}
MUInt32 Flags(const MDynState *st) {
  return st->cur ? st->flags : 0;
}

// With the S bit clear, the opcodes of TST, TEQ, CMP and CMN encode other instructions, so the
// encoders force S for them.
bool IsCompare(MUInt32 op) {
  return op >= kOpTST && op <= kOpCMN;
}

// Chunk k of a constant cut at its even shift: the 8 bits at s + 8k, as (imm8, half).
void Chunk(MUInt32 c, MUInt32 s, MUInt32 k, MUInt32 *imm8, MUInt32 *half) {
  const MUInt32 pos = s + 8 * k;
  *imm8 = pos < 32 ? (c >> pos) & 0xFFu : 0;
  *half = pos / 2;
}

// Op Rd, Rn, #chunk0, then Op2 Rd, Rd, #chunk for the further chunks.
void Chunks(MUInt32 op, MUInt32 op2, MUInt32 rd, MUInt32 rn, MUInt32 c, MDynState *st) {
  MUInt32 s;
  const MUInt32 w = MGetBits(c, &s);
  // The width is at least 1, so even zero makes one word. 1023 has width 10 and splits into 255 at
  // half 0 and 3 at half 4, which is 768. Zero chunks between set bits still take a word:
  // 0x80000001 makes four.
  for (MUInt32 k = 0; k < 4 && w > 8 * k; ++k) {
    MUInt32 imm, half;
    Chunk(c, s, k, &imm, &half);
    MDynDPIEx2(k == 0 ? op : op2, rd, k == 0 ? rn : rd, imm, half, st);
  }
}

}  // namespace

// ---- twins --------------------------------------------------------------------------------------

MUInt32 MDynDPRS(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 rm,
                 MUInt32 type, MUInt32 rs) {
  // The numbers 16, 18, 20 and 22 become 0 to 3 in bits 21 and 22. The shift, rs and s arguments
  // are dropped; rn is the operand that QSUB subtracts and that QDADD and QDSUB double first.
  if (op >= 16) {  // QADD, QSUB, QDADD, QDSUB Rd, Rm, Rn
    return (cond << 28) | 0x01000050u | (((op - 16) / 2) << 21) | (rn << 16) | (rd << 12) | rm;
  }
  if (IsCompare(op)) s = 1;
  return (cond << 28) | (op << 21) | ((s & 1) << 20) | (rn << 16) | (rd << 12) | (rs << 8) |
         (type << 5) | 0x10u | rm;
}

MUInt32 MDynDPIS(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 rm,
                 MUInt32 type, MUInt32 amount) {
  if (IsCompare(op)) s = 1;
  return (cond << 28) | (op << 21) | ((s & 1) << 20) | (rn << 16) | (rd << 12) |
         ((amount & 31) << 7) | (type << 5) | rm;
}

MUInt32 MDynDPI(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 imm8,
                MUInt32 half) {
  if (IsCompare(op)) s = 1;
  // The hardware rotates the byte right by twice rot, so a left shift by 2 * half becomes 16 -
  // half. Half 1 gives rot 15, a right rotation by 30, and 255 turns into 1020.
  const MUInt32 rot = half == 0 ? 0 : (16 - half) & 15;
  return (cond << 28) | 0x02000000u | (op << 21) | ((s & 1) << 20) | (rn << 16) | (rd << 12) |
         (rot << 8) | (imm8 & 0xFFu);
}

MUInt32 MDynMul(MUInt32 kind, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rm, MUInt32 rs,
                MUInt32 rn) {
  const MUInt32 acc = kind == kMLA ? 1 : 0;
  return (cond << 28) | (acc << 21) | ((s & 1) << 20) | (rd << 16) | ((acc ? rn : 0) << 12) |
         (rs << 8) | 0x90u | rm;
}

MUInt32 MDynMull(MUInt32 kind, MUInt32 cond, MUInt32 s, MUInt32 rdLo, MUInt32 rdHi, MUInt32 rm,
                 MUInt32 rs) {
  return (cond << 28) | (kind << 21) | ((s & 1) << 20) | (rdHi << 16) | (rdLo << 12) | (rs << 8) |
         0x90u | rm;
}

MUInt32 MDynDSPMUL(MUInt32 kind, MUInt32 cond, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn,
                   MUInt32 x, MUInt32 y) {
  const MUInt32 base = (cond << 28) | (rd << 16) | (rs << 8) | rm;
  x &= 1, y &= 1;
  switch (kind) {
    case kSMLAxy:
      return base | 0x01000080u | (rn << 12) | (y << 6) | (x << 5);
    case kSMLALxy:  // Rd is the high word, Rn the low word
      return base | 0x01400080u | (rn << 12) | (y << 6) | (x << 5);
    case kSMLAWy:
      return base | 0x01200080u | (rn << 12) | (y << 6);
    case kSMULxy:
      return base | 0x01600080u | (y << 6) | (x << 5);
    case kSMULWy:
      return base | 0x012000A0u | (y << 6);
    case kSMLAD:
      return base | 0x07000010u | (rn << 12);
    default:
      return base | (((kind & 0xFFu) | 0x80u) << 20) | 0x80u | (rn << 12) | (y << 6) | (x << 5);
  }
}

MUInt32 MDynLSIO(MUInt32 kind, MUInt32 cond, MUInt32 flags, MUInt32 rd, MUInt32 rn, MInt32 offset) {
  const MUInt32 u = offset < 0 ? 0 : 1;
  const MUInt32 mag = offset < 0 ? MUInt32(-MInt64(offset)) : MUInt32(offset);
  // PLD has no condition field, and rd and the flags have no place in it either.
  if (kind == kPreload) return 0xF550F000u | (u << 23) | (rn << 16) | (mag & 0xFFFu);
  const MUInt32 l = kind == kLoad ? 1 : 0;
  const MUInt32 p = (flags & kFlagPost) ? 0 : 1, w = flags & kFlagWB;
  // These are the S and H bits of the halfword layout, and a nonzero value selects it. Its offset
  // has only 8 bits, split in two nibbles. The signed forms are for loads only; with the load bit
  // clear the same bits encode LDRD or STRD.
  const MUInt32 sh = (flags >> 5) & 3;
  if (sh) {
    return (cond << 28) | (p << 24) | (u << 23) | 0x00400000u | (w << 21) | (l << 20) | (rn << 16) |
           (rd << 12) | (((mag >> 4) & 15) << 8) | 0x90u | (sh << 5) | (mag & 15);
  }
  const MUInt32 b = (flags >> 4) & 1;
  return (cond << 28) | 0x04000000u | (p << 24) | (u << 23) | (b << 22) | (w << 21) | (l << 20) |
         (rn << 16) | (rd << 12) | (mag & 0xFFFu);
}

MUInt32 MDynLSRO(MUInt32 kind, MUInt32 cond, MUInt32 flags, MUInt32 rd, MUInt32 rn, MInt32 rm,
                 MUInt32 type, MUInt32 amount) {
  // A negative rm subtracts the register, so -3 means minus r3. r0 can only be added, since -0 is
  // 0.
  const MUInt32 u = rm < 0 ? 0 : 1;
  const MUInt32 m = MUInt32(rm < 0 ? -rm : rm) & 15;
  const MUInt32 shift = ((amount & 31) << 7) | (type << 5);
  if (kind == kPreload) return 0xF750F000u | (u << 23) | (rn << 16) | shift | m;
  const MUInt32 l = kind == kLoad ? 1 : 0;
  const MUInt32 p = (flags & kFlagPost) ? 0 : 1, w = flags & kFlagWB;
  const MUInt32 sh = (flags >> 5) & 3;
  if (sh) {
    return (cond << 28) | (p << 24) | (u << 23) | (w << 21) | (l << 20) | (rn << 16) | (rd << 12) |
           0x90u | (sh << 5) | m;
  }
  const MUInt32 b = (flags >> 4) & 1;
  return (cond << 28) | 0x06000000u | (p << 24) | (u << 23) | (b << 22) | (w << 21) | (l << 20) |
         (rn << 16) | (rd << 12) | shift | m;
}

MUInt32 MDynLSM(MUInt32 kind, MUInt32 cond, MUInt32 mode, MUInt32 rn, MUInt32 list) {
  const MUInt32 l = kind == kLDM ? 1 : 0;
  MUInt32 am = mode & 7;
  // A full descending stack needs opposite modes for its two directions: a store decrements
  // before, a load increments after.
  if (am == kModeFD) am = l ? kModeIA : kModeDB;
  const MUInt32 p = (am >> 1) & 1, u = am & 1, w = (mode >> 4) & 1;
  return (cond << 28) | 0x08000000u | (p << 24) | (u << 23) | (w << 21) | (l << 20) | (rn << 16) |
         (list & 0xFFFFu);
}

MUInt32 MDynBIO(MUInt32 kind, MUInt32 cond, MInt32 offset) {
  // The offset counts from the pc, which reads 8 bytes past the branch, so -24 goes to 16 bytes
  // before it. The field holds words and loses the two low bits.
  const MUInt32 field = (MUInt32(offset) >> 2) & 0xFFFFFFu;
  if (kind == kBLX) return 0xFA000000u | (((MUInt32(offset) >> 1) & 1) << 24) | field;
  return (cond << 28) | (kind == kBL ? 0x0B000000u : 0x0A000000u) | field;
}

MUInt32 MDynBRO(MUInt32 kind, MUInt32 cond, MUInt32 rm) {
  return (cond << 28) | (kind == kBLX ? 0x012FFF30u : 0x012FFF10u) | rm;
}

// ---- appending encoders ---------------------------------------------------------------------

MInt32 MDynDPISEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MUInt32 type, MUInt32 amount,
                   MDynState *st) {
  // The pending state is read while the word is built, before Append clears it.
  return Append(MDynDPIS(op, Cond(st), Flags(st) & kFlagS, rd, rn, rm, type, amount), st);
}

MInt32 MDynDPISEx2I3(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MDynState *st) {
  return MDynDPISEx2(op, rd, rn, rm, kLSL, 0, st);
}

MInt32 MDynDPIEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 imm8, MUInt32 half, MDynState *st) {
  return Append(MDynDPI(op, Cond(st), Flags(st) & kFlagS, rd, rn, imm8, half), st);
}

MInt32 MDynDPRSEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MUInt32 type, MUInt32 rs,
                   MDynState *st) {
  return Append(MDynDPRS(op, Cond(st), Flags(st) & kFlagS, rd, rn, rm, type, rs), st);
}

MInt32 MDynMulEx2(MUInt32 kind, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn, MDynState *st) {
  return Append(MDynMul(kind, Cond(st), Flags(st) & kFlagS, rd, rm, rs, rn), st);
}

MInt32 MDynMullEx2(MUInt32 kind, MUInt32 rdLo, MUInt32 rdHi, MUInt32 rm, MUInt32 rs,
                   MDynState *st) {
  return Append(MDynMull(kind, Cond(st), Flags(st) & kFlagS, rdLo, rdHi, rm, rs), st);
}

MInt32 MDynDSPMULEx2(MUInt32 kind, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn, MUInt32 x,
                     MUInt32 y, MDynState *st) {
  return Append(MDynDSPMUL(kind, Cond(st), rd, rm, rs, rn, x, y), st);
}

MInt32 MDynLSIOEx2(MUInt32 kind, MUInt32 rd, MUInt32 rn, MInt32 offset, MDynState *st) {
  return Append(MDynLSIO(kind, Cond(st), Flags(st), rd, rn, offset), st);
}

MInt32 MDynLSROEx2(MUInt32 kind, MUInt32 rd, MUInt32 rn, MInt32 rm, MUInt32 type, MUInt32 amount,
                   MDynState *st) {
  return Append(MDynLSRO(kind, Cond(st), Flags(st), rd, rn, rm, type, amount), st);
}

MInt32 MDynLSMEx2(MUInt32 kind, MUInt32 rn, MUInt32 list, MDynState *st) {
  // The pending flags are the addressing mode here; without an MFlag the transfer is kModeDA with
  // no writeback.
  return Append(MDynLSM(kind, Cond(st), Flags(st), rn, list), st);
}

MInt32 MDynBIOEx2(MUInt32 kind, MInt32 offset, MDynState *st) {
  return Append(MDynBIO(kind, Cond(st), offset), st);
}

MInt32 MDynBROEx2(MUInt32 kind, MUInt32 rm, MDynState *st) {
  return Append(MDynBRO(kind, Cond(st), rm), st);
}

MInt32 MDynTableEx2(const MVoid *source, MUInt32 length, MDynState *st) {
  const MUInt32 words = (length + 3) / 4;
  if (st->cur) {
    // Zeroing the whole words first defines the padding after a length that is no multiple of 4.
    // No Append runs, so a pending condition stays pending.
    std::memset(st->cur, 0, size_t(words) * 4);
    if (length) std::memcpy(st->cur, source, length);
    st->cur += words;
  }
  st->count += words;
  return 0;
}

// ---- state --------------------------------------------------------------------------------------

MVoid MCond(MUInt32 cond, MDynState *st) {
  // Append clears the condition only in the emitting pass, so one stored while counting would stay
  // in the state.
  if (st && st->cur) st->cond = cond;
}

MVoid MFlag(MUInt32 flags, MDynState *st) {
  if (st && st->cur) st->flags = flags;
}

MVoid MDynCodeMove2(MUInt32 n, MDynState *st) {
  if (!st || !st->cur || n == 0) return;
  // At least n + 1 words must have been written. They move unchanged, so a branch or pc-relative
  // word among them would afterwards point elsewhere.
  MUInt32 *last = st->cur - 1;
  const MUInt32 word = *last;
  for (MUInt32 k = 0; k < n; ++k) last[-MInt32(k)] = last[-MInt32(k) - 1];
  last[-MInt32(n)] = word;
}

MUInt32 MGetBits(MUInt32 value, MUInt32 *shift) {
  // Zero counts as one bit wide so that it still takes one word, and the scans below need a set
  // bit to stop.
  if (value == 0) {
    if (shift) *shift = 0;
    return 1;
  }
  MUInt32 tz = 0;
  while (!((value >> tz) & 1)) ++tz;
  // Immediates rotate by even amounts only, so the shift is rounded down: 0x1FE starts at bit 1
  // but is measured from bit 0, comes to 9 bits and needs two words.
  tz &= ~1u;
  MUInt32 msb = 31;
  while (!((value >> msb) & 1)) --msb;
  if (shift) *shift = tz;
  return msb - tz + 1;
}

bool MDynIsImmediate(MUInt32 value) {
  return MGetBits(value, nullptr) <= 8;
}

// ---- constant macros ------------------------------------------------------------------------

MInt32 MMoveConst(MUInt32 rd, MInt32 c, MDynState *st) {
  const MUInt32 u = MUInt32(c);
  // MVN writes the complement, so 0xFFFFFF00 takes one word with 255 instead of three chunks.
  if (c < 0 && MDynIsImmediate(~u)) {
    MUInt32 s;
    MGetBits(~u, &s);
    return MDynDPIEx2(kOpMVN, rd, 0, (~u) >> s, s / 2, st);
  }
  Chunks(kOpMOV, kOpADD, rd, 0, u, st);
  return 0;
}

MInt32 MMoveConstCond(MUInt32 rd, MInt32 c, MUInt32 cond, MDynState *st) {
  const MUInt32 u = MUInt32(c);
  if (c < 0 && MDynIsImmediate(~u)) {
    MUInt32 s;
    MGetBits(~u, &s);
    if (cond != kNoCond) MCond(cond, st);
    return MDynDPIEx2(kOpMVN, rd, 0, (~u) >> s, s / 2, st);
  }
  MUInt32 s;
  const MUInt32 w = MGetBits(u, &s);
  for (MUInt32 k = 0; k < 4 && w > 8 * k; ++k) {
    MUInt32 imm, half;
    Chunk(u, s, k, &imm, &half);
    // Append dropped the condition after the previous word, so it is set again for each. With 14,
    // a condition the caller left pending still applies to the first word.
    if (cond != kNoCond) MCond(cond, st);
    MDynDPIEx2(k == 0 ? kOpMOV : kOpADD, rd, k == 0 ? 0 : rd, imm, half, st);
  }
  return 0;
}

MInt32 MAddConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st) {
  // Nothing is appended here, so a pending condition or flag remains for the next instruction.
  if (rd == rn && c == 0) return 0;
  const MUInt32 u = MUInt32(c);
  // A negative constant of four chunks becomes the opposite operation on its magnitude: -35 has
  // width 32 and turns into a subtraction of 35. The call cannot bounce back, because the
  // magnitude is positive; 0x80000000 is only 2 wide and does not get here.
  if (c < 0 && MGetBits(u, nullptr) > 24) return MSubConst(rd, rn, MInt32(0u - u), st);
  Chunks(kOpADD, kOpADD, rd, rn, u, st);
  return 0;
}

MInt32 MSubConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st) {
  if (rd == rn && c == 0) return 0;
  const MUInt32 u = MUInt32(c);
  if (c < 0 && MGetBits(u, nullptr) > 24) return MAddConst(rd, rn, MInt32(0u - u), st);
  Chunks(kOpSUB, kOpSUB, rd, rn, u, st);
  return 0;
}

MInt32 MAndConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st) {
  const MUInt32 u = MUInt32(c);
  if (MDynIsImmediate(u)) {
    MUInt32 s;
    MGetBits(u, &s);
    return MDynDPIEx2(kOpAND, rd, rn, u >> s, s / 2, st);
  }
  // Wider masks clear the bits of the complement, chunk by chunk.
  Chunks(kOpBIC, kOpBIC, rd, rn, ~u, st);
  return 0;
}

MInt32 MCmpConst(MUInt32 rn, MUInt32 rt, MInt32 c, MDynState *st) {
  const MUInt32 u = MUInt32(c);
  if (MDynIsImmediate(u)) {
    MUInt32 s;
    MGetBits(u, &s);
    return MDynDPIEx2(kOpCMP, 0, rn, u >> s, s / 2, st);
  }
  // rt is overwritten and must differ from rn. A pending condition lands on the first word of the
  // move, not on the compare.
  MMoveConst(rt, c, st);
  return MDynDPISEx2I3(kOpCMP, 0, rn, rt, st);
}

MInt32 MMulConst(MUInt32 rd, MUInt32 rn, MUInt32 rt, MInt32 c, MDynState *st) {
  const MUInt32 mag = c < 0 ? 0u - MUInt32(c) : MUInt32(c);
  // Zero must leave before the scan below, which would find no set bit.
  if (mag == 0) return MDynDPIEx2(kOpMOV, rd, 0, 0, 0, st);
  MUInt32 t = 0;
  while (!((mag >> t) & 1)) ++t;
  // The even shift leaves a factor g. For 8, t = 2 and g = 2, which becomes t = 3 and g = 1; for
  // 12, t = 2 and g = 3; for 6, t = 0 and g = 6, which needs a real multiply.
  t &= ~1u;
  MUInt32 g = mag >> t;
  if (g == 2) ++t, g = 1;
  if (g == 1 || g == 3 || g == 5 || g == 9) {
    if (g == 1) {
      if (!(t == 0 && rd == rn)) MDynDPISEx2(kOpMOV, rd, 0, rn, kLSL, t, st);
    } else {
      const MUInt32 m = g == 3 ? 1 : (g == 5 ? 2 : 3);
      if (t == 0) {
        MDynDPISEx2(kOpADD, rd, rn, rn, kLSL, m, st);
      } else if (rd == rn) {
        // In place, the source is gone after the shift, so the add works on the shifted value.
        // With separate registers rn is still there: 12 * n is (n << 2) + (n << 3).
        MDynDPISEx2(kOpMOV, rd, 0, rd, kLSL, t, st);
        MDynDPISEx2(kOpADD, rd, rd, rd, kLSL, m, st);
      } else {
        MDynDPISEx2(kOpMOV, rd, 0, rn, kLSL, t, st);
        MDynDPISEx2(kOpADD, rd, rd, rn, kLSL, t + m, st);
      }
    }
    if (c < 0) MDynDPIEx2(kOpRSB, rd, rd, 0, 0, st);
    return 0;
  }
  // In place, the constant goes to rt, as loading it into rd would destroy the operand. Both
  // multiplies keep rm different from rd, which cores before ARMv6 require.
  if (rd == rn) {
    MMoveConst(rt, c, st);
    return MDynMulEx2(kMUL, rd, rt, rd, 0, st);
  }
  MMoveConst(rd, c, st);
  return MDynMulEx2(kMUL, rd, rn, rd, 0, st);
}

MInt32 MDivConst(MUInt32 rd, MUInt32 rn, MUInt32 rt, MUInt32 d, MDynState *st) {
  if (d == 0 || d == 1) {
    if (rd != rn) MDynDPISEx2I3(kOpMOV, rd, 0, rn, st);
    return 0;
  }
  if ((d & (d - 1)) == 0) {
    MUInt32 k = 0;
    while ((1u << k) != d) ++k;
    return MDynDPISEx2(kOpMOV, rd, 0, rn, kASR, k, st);
  }
  if (d == 3) {
    // The adds multiply by 5, 17 and 257, together 21845. For n = 3, 4 * 21845 = 87380 shifts down
    // to 1; for n = 2, 65535 gives 0. The product has to stay below 2^31.
    MDynDPIEx2(kOpADD, rd, rn, 1, 0, st);
    MDynDPISEx2(kOpADD, rd, rd, rd, kLSL, 2, st);
    MDynDPISEx2(kOpADD, rd, rd, rd, kLSL, 4, st);
    MDynDPISEx2(kOpADD, rd, rd, rd, kLSL, 8, st);
    return MDynDPISEx2(kOpMOV, rd, 0, rd, kASR, 16, st);
  }
  // rt is touched only when rd is also the dividend; with separate registers it may be kNoReg.
  const MUInt32 w = rd != rn ? rd : rt;
  MMoveConst(w, MInt32(65536u / d), st);
  // This is (n + 1) * (65536 / d). For d = 5 and n = 5, 6 * 13107 - 1 = 78641 shifts down to 1.
  // The truncated reciprocal limits the range: for d = 12, 16380 gives 1365, and so does 16392.
  MDynMulEx2(kMLA, w, rn, w, w, st);
  MDynDPIEx2(kOpSUB, rd, w, 1, 0, st);
  return MDynDPISEx2(kOpMOV, rd, 0, rd, kASR, 16, st);
}

MInt32 MAddPCWithConst(MUInt32 rd, MInt32 c, MUInt32 width, MDynState *st) {
  if (width != 8 && width != 16) return 1;
  const MUInt32 u = MUInt32(c);
  MUInt32 s;
  const MUInt32 w = MGetBits(u, &s);
  // A negative offset never fits, not even 0x80000000 with its width of 2. 0x3FC fits width 8, as
  // its 8 bits start at bit 2.
  const bool fits = c >= 0 && w <= width;
  MUInt32 imm, half;
  Chunk(u, s, 0, &imm, &half);
  MDynDPIEx2(kOpADD, rd, kPC, imm, half, st);
  if (width == 16) {
    Chunk(u, s, 1, &imm, &half);
    MDynDPIEx2(kOpADD, rd, rd, imm, half, st);
  }
  return fits ? 0 : 1;
}
