// Encoders of 32-bit ARM (A32) instructions for the effect kernels written at run time: one
// appending encoder per instruction form with a pure twin that returns the word, the emitter
// state that carries the next instruction's condition and modifier bits, the constant macros and
// the copier of tables placed behind the code.
//
// Code is produced in two passes over one state: a counting pass (no write pointer) and an
// emitting pass. Every encoder and macro appends the same number of words in both passes, so the
// positions recorded while counting hold when writing.
#ifndef QVUI_EFFECTS_COMPILER_H
#define QVUI_EFFECTS_COMPILER_H

#include <cstdint>

#include "qvui/qvtypes.h"

// The emitter state.
struct MDynState {
  MUInt32 count;  // words emitted (or counted) so far
  MUInt32 *cur;   // write pointer; null in the counting pass
  MUInt32 cond;   // condition of the next instruction (14: always)
  MUInt32 flags;  // modifier bits of the next instruction
};

// Condition numbers.
constexpr MUInt32 kCondEQ = 0, kCondNE = 1, kCondCS = 2, kCondCC = 3, kCondMI = 4, kCondPL = 5,
                  kCondHI = 8, kCondLS = 9, kCondGE = 10, kCondLT = 11, kCondGT = 12, kCondLE = 13,
                  kCondAL = 14;
// Shift types.
constexpr MUInt32 kLSL = 0, kLSR = 1, kASR = 2, kROR = 3;
// Data-processing operations, then the saturating ones (register form only).
constexpr MUInt32 kOpAND = 0, kOpEOR = 1, kOpSUB = 2, kOpRSB = 3, kOpADD = 4, kOpADC = 5,
                  kOpSBC = 6, kOpRSC = 7, kOpTST = 8, kOpTEQ = 9, kOpCMP = 10, kOpCMN = 11,
                  kOpORR = 12, kOpMOV = 13, kOpBIC = 14, kOpMVN = 15;
constexpr MUInt32 kOpQADD = 16, kOpQSUB = 18, kOpQDADD = 20, kOpQDSUB = 22;
// Multiplies.
constexpr MUInt32 kMUL = 16, kMLA = 17;
constexpr MUInt32 kUMULL = 4, kUMLAL = 5, kSMULL = 6, kSMLAL = 7;
constexpr MUInt32 kSMLAxy = 100, kSMLALxy = 101, kSMLAWy = 102, kSMULxy = 103, kSMULWy = 104,
                  kSMLAD = 112;
// Loads and stores, blocks, branches.
constexpr MUInt32 kLoad = 22, kStore = 23, kPreload = 34;
constexpr MUInt32 kLDM = 61, kSTM = 62;
constexpr MUInt32 kB = 32, kBL = 33, kBLX = 41, kBX = 40;
// Modifier bits.
constexpr MUInt32 kFlagS = 1;                                          // data processing
constexpr MUInt32 kFlagWB = 1, kFlagPost = 2, kFlagByte = 16;          // single load/store
constexpr MUInt32 kFlagUH = 0x20, kFlagSB = 0x40, kFlagSH = 0x60;      // halfword forms
constexpr MUInt32 kModeDA = 0, kModeIA = 1, kModeDB = 2, kModeIB = 3;  // block addressing
constexpr MUInt32 kModeFD = 4, kFlagBlockWB = 16;
// Registers.
constexpr MUInt32 kSP = 13, kLR = 14, kPC = 15;
// A scratch register argument that is never encoded.
constexpr MUInt32 kNoReg = 255;

// ---- pure twins: return the word -------------------------------------------------------------
MUInt32 MDynDPRS(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 rm,
                 MUInt32 type, MUInt32 rs);
MUInt32 MDynDPIS(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 rm,
                 MUInt32 type, MUInt32 amount);
MUInt32 MDynDPI(MUInt32 op, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rn, MUInt32 imm8,
                MUInt32 half);
MUInt32 MDynMul(MUInt32 kind, MUInt32 cond, MUInt32 s, MUInt32 rd, MUInt32 rm, MUInt32 rs,
                MUInt32 rn);
MUInt32 MDynMull(MUInt32 kind, MUInt32 cond, MUInt32 s, MUInt32 rdLo, MUInt32 rdHi, MUInt32 rm,
                 MUInt32 rs);
MUInt32 MDynDSPMUL(MUInt32 kind, MUInt32 cond, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn,
                   MUInt32 x, MUInt32 y);
MUInt32 MDynLSIO(MUInt32 kind, MUInt32 cond, MUInt32 flags, MUInt32 rd, MUInt32 rn, MInt32 offset);
MUInt32 MDynLSRO(MUInt32 kind, MUInt32 cond, MUInt32 flags, MUInt32 rd, MUInt32 rn, MInt32 rm,
                 MUInt32 type, MUInt32 amount);
MUInt32 MDynLSM(MUInt32 kind, MUInt32 cond, MUInt32 mode, MUInt32 rn, MUInt32 list);
MUInt32 MDynBIO(MUInt32 kind, MUInt32 cond, MInt32 offset);
MUInt32 MDynBRO(MUInt32 kind, MUInt32 cond, MUInt32 rm);

// ---- appending encoders: each returns 0 ------------------------------------------------------
MInt32 MDynDPISEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MUInt32 type, MUInt32 amount,
                   MDynState *st);
MInt32 MDynDPISEx2I3(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MDynState *st);
MInt32 MDynDPIEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 imm8, MUInt32 half, MDynState *st);
MInt32 MDynDPRSEx2(MUInt32 op, MUInt32 rd, MUInt32 rn, MUInt32 rm, MUInt32 type, MUInt32 rs,
                   MDynState *st);
MInt32 MDynMulEx2(MUInt32 kind, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn, MDynState *st);
MInt32 MDynMullEx2(MUInt32 kind, MUInt32 rdLo, MUInt32 rdHi, MUInt32 rm, MUInt32 rs, MDynState *st);
MInt32 MDynDSPMULEx2(MUInt32 kind, MUInt32 rd, MUInt32 rm, MUInt32 rs, MUInt32 rn, MUInt32 x,
                     MUInt32 y, MDynState *st);
MInt32 MDynLSIOEx2(MUInt32 kind, MUInt32 rd, MUInt32 rn, MInt32 offset, MDynState *st);
MInt32 MDynLSROEx2(MUInt32 kind, MUInt32 rd, MUInt32 rn, MInt32 rm, MUInt32 type, MUInt32 amount,
                   MDynState *st);
MInt32 MDynLSMEx2(MUInt32 kind, MUInt32 rn, MUInt32 list, MDynState *st);
MInt32 MDynBIOEx2(MUInt32 kind, MInt32 offset, MDynState *st);
MInt32 MDynBROEx2(MUInt32 kind, MUInt32 rm, MDynState *st);
// Copies `length` bytes behind the code; count advances by whole words.
MInt32 MDynTableEx2(const MVoid *source, MUInt32 length, MDynState *st);

// ---- state -------------------------------------------------------------------------------------
// Both store only in the emitting pass.
MVoid MCond(MUInt32 cond, MDynState *st);
MVoid MFlag(MUInt32 flags, MDynState *st);
// Moves the last word written n positions earlier (emitting pass only).
MVoid MDynCodeMove2(MUInt32 n, MDynState *st);
// The width of a value from its even shift: value >> shift fits width bits.
MUInt32 MGetBits(MUInt32 value, MUInt32 *shift);

// ---- constant macros ---------------------------------------------------------------------------
MInt32 MMoveConst(MUInt32 rd, MInt32 c, MDynState *st);
MInt32 MMoveConstCond(MUInt32 rd, MInt32 c, MUInt32 cond, MDynState *st);
MInt32 MAddConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st);
MInt32 MSubConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st);
MInt32 MAndConst(MUInt32 rd, MUInt32 rn, MInt32 c, MDynState *st);
MInt32 MCmpConst(MUInt32 rn, MUInt32 rt, MInt32 c, MDynState *st);
MInt32 MMulConst(MUInt32 rd, MUInt32 rn, MUInt32 rt, MInt32 c, MDynState *st);
MInt32 MDivConst(MUInt32 rd, MUInt32 rn, MUInt32 rt, MUInt32 d, MDynState *st);
// Rd = pc + 8 + c in one (width 8) or two (width 16) words; the word count never depends on c.
// Returns 1 when c does not fit the width (the words are still appended, so both passes count
// alike; the caller fails the generation) or when the width is neither 8 nor 16 (nothing
// appended).
MInt32 MAddPCWithConst(MUInt32 rd, MInt32 c, MUInt32 width, MDynState *st);

// True when the value is an immediate of one data-processing word.
bool MDynIsImmediate(MUInt32 value);

#endif
