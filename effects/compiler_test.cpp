// The instruction encoders checked by meaning through the cross disassembler, the appending forms
// against their twins in both passes, the constant macros' word sequences, and (on 32-bit ARM)
// the macros run as small functions against C arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "effects/mip_dyn_test_util.h"

namespace {

using mipdyn::Disassemble;
using mipdyn::Emit;

// One row states an instruction three ways: the disassembler's text, the twin's word and the
// appending call. A slip in the bit layout shows against the text, a slip in the pending state
// against the twin. Every row stands for one word, so its index times 4 is its address.
struct EncCase {
  const char *text;             // objdump's reading, registers raw, immediates decimal
  MUInt32 (*twin)();            // the pure twin's word
  void (*append)(MDynState *);  // the appending encoder with its pending bits
};

// The words are disassembled as one block in this order, so a new row moves the branches after it;
// Expected works out their targets from the row index. Some rows pass nonzero values for arguments
// the encoding ignores, such as rs 5 for qadd and rd 9 for pld, and the text shows that they leave
// no trace.
const EncCase kCases[] = {
    // data processing, immediate shift
    {"add r1, r2, r3", [] { return MDynDPIS(kOpADD, 14, 0, 1, 2, 3, kLSL, 0); },
     [](MDynState *s) { MDynDPISEx2I3(kOpADD, 1, 2, 3, s); }},
    {"addsne r1, r2, r3, lsl #2", [] { return MDynDPIS(kOpADD, kCondNE, 1, 1, 2, 3, kLSL, 2); },
     [](MDynState *s) {
       // Both settings come before the encoder, since they describe the next word to be appended,
       // and that word uses them up.
       MCond(kCondNE, s), MFlag(kFlagS, s);
       MDynDPISEx2(kOpADD, 1, 2, 3, kLSL, 2, s);
     }},
    {"sublt r10, r11, r12, asr #31",
     [] { return MDynDPIS(kOpSUB, kCondLT, 0, 10, 11, 12, kASR, 31); },
     [](MDynState *s) {
       MCond(kCondLT, s);
       MDynDPISEx2(kOpSUB, 10, 11, 12, kASR, 31, s);
     }},
    {"lsr r6, r9, #8", [] { return MDynDPIS(kOpMOV, 14, 0, 6, 0, 9, kLSR, 8); },
     [](MDynState *s) { MDynDPISEx2(kOpMOV, 6, 0, 9, kLSR, 8, s); }},
    {"ror r1, r2, #3", [] { return MDynDPIS(kOpMOV, 14, 0, 1, 0, 2, kROR, 3); },
     [](MDynState *s) { MDynDPISEx2(kOpMOV, 1, 0, 2, kROR, 3, s); }},
    {"cmp r3, r10", [] { return MDynDPIS(kOpCMP, 14, 0, 0, 3, 10, kLSL, 0); },
     [](MDynState *s) { MDynDPISEx2I3(kOpCMP, 0, 3, 10, s); }},
    {"teq r1, r2", [] { return MDynDPIS(kOpTEQ, 14, 0, 0, 1, 2, kLSL, 0); },
     [](MDynState *s) { MDynDPISEx2I3(kOpTEQ, 0, 1, 2, s); }},
    {"rsbs r4, r5, r6, lsl #1", [] { return MDynDPIS(kOpRSB, 14, 1, 4, 5, 6, kLSL, 1); },
     [](MDynState *s) {
       MFlag(kFlagS, s);
       MDynDPISEx2(kOpRSB, 4, 5, 6, kLSL, 1, s);
     }},
    {"bicgt r0, r1, r2", [] { return MDynDPIS(kOpBIC, kCondGT, 0, 0, 1, 2, kLSL, 0); },
     [](MDynState *s) {
       MCond(kCondGT, s);
       MDynDPISEx2I3(kOpBIC, 0, 1, 2, s);
     }},
    {"mvn r7, r8", [] { return MDynDPIS(kOpMVN, 14, 0, 7, 0, 8, kLSL, 0); },
     [](MDynState *s) { MDynDPISEx2I3(kOpMVN, 7, 0, 8, s); }},
    {"sbc r1, r2, r3", [] { return MDynDPIS(kOpSBC, 14, 0, 1, 2, 3, kLSL, 0); },
     [](MDynState *s) { MDynDPISEx2I3(kOpSBC, 1, 2, 3, s); }},
    // register shifted by register, saturating
    {"orr r0, r1, r2, lsl r3", [] { return MDynDPRS(kOpORR, 14, 0, 0, 1, 2, kLSL, 3); },
     [](MDynState *s) { MDynDPRSEx2(kOpORR, 0, 1, 2, kLSL, 3, s); }},
    {"lsrseq r6, r9, r10", [] { return MDynDPRS(kOpMOV, kCondEQ, 1, 6, 0, 9, kLSR, 10); },
     [](MDynState *s) {
       // The shift amount comes from r10 here. rn is 0 because a move has no first operand.
       MCond(kCondEQ, s), MFlag(kFlagS, s);
       MDynDPRSEx2(kOpMOV, 6, 0, 9, kLSR, 10, s);
     }},
    {"qadd r0, r1, r2", [] { return MDynDPRS(kOpQADD, 14, 1, 0, 2, 1, kLSR, 5); },
     [](MDynState *s) {
       MFlag(kFlagS, s);  // never sets flags
       MDynDPRSEx2(kOpQADD, 0, 2, 1, kLSR, 5, s);
     }},
    {"qsub r3, r4, r5", [] { return MDynDPRS(kOpQSUB, 14, 0, 3, 5, 4, 0, 0); },
     [](MDynState *s) { MDynDPRSEx2(kOpQSUB, 3, 5, 4, 0, 0, s); }},
    {"qdaddne r6, r7, r8", [] { return MDynDPRS(kOpQDADD, kCondNE, 0, 6, 8, 7, 0, 0); },
     [](MDynState *s) {
       // The call gives rn 8 and rm 7, while the text names rm first: r8 is the operand that gets
       // doubled.
       MCond(kCondNE, s);
       MDynDPRSEx2(kOpQDADD, 6, 8, 7, 0, 0, s);
     }},
    {"qdsub r9, r10, r11", [] { return MDynDPRS(kOpQDSUB, 14, 0, 9, 11, 10, 0, 0); },
     [](MDynState *s) { MDynDPRSEx2(kOpQDSUB, 9, 11, 10, 0, 0, s); }},
    // immediates
    {"mov r0, #255", [] { return MDynDPI(kOpMOV, 14, 0, 0, 0, 255, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpMOV, 0, 0, 255, 0, s); }},
    {"add r1, r2, #1020", [] { return MDynDPI(kOpADD, 14, 0, 1, 2, 255, 1); },
     [](MDynState *s) { MDynDPIEx2(kOpADD, 1, 2, 255, 1, s); }},
    {"mov r0, #4", [] { return MDynDPI(kOpMOV, 14, 0, 0, 0, 1, 1); },  // non-canonical rotation
     [](MDynState *s) { MDynDPIEx2(kOpMOV, 0, 0, 1, 1, s); }},
    {"sub r4, r4, #4278190080", [] { return MDynDPI(kOpSUB, 14, 0, 4, 4, 255, 12); },
     [](MDynState *s) { MDynDPIEx2(kOpSUB, 4, 4, 255, 12, s); }},
    {"rsbmi r1, r1, #255", [] { return MDynDPI(kOpRSB, kCondMI, 0, 1, 1, 255, 0); },
     [](MDynState *s) {
       MCond(kCondMI, s);
       MDynDPIEx2(kOpRSB, 1, 1, 255, 0, s);
     }},
    {"cmp r12, #1024", [] { return MDynDPI(kOpCMP, 14, 0, 0, 12, 1, 5); },
     [](MDynState *s) { MDynDPIEx2(kOpCMP, 0, 12, 1, 5, s); }},
    {"tst r1, #255", [] { return MDynDPI(kOpTST, 14, 0, 0, 1, 255, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpTST, 0, 1, 255, 0, s); }},
    {"cmn r2, #1", [] { return MDynDPI(kOpCMN, 14, 0, 0, 2, 1, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpCMN, 0, 2, 1, 0, s); }},
    {"mvnle r0, #0", [] { return MDynDPI(kOpMVN, kCondLE, 0, 0, 0, 0, 0); },
     [](MDynState *s) {
       MCond(kCondLE, s);
       MDynDPIEx2(kOpMVN, 0, 0, 0, 0, s);
     }},
    {"ands r3, r3, #65280", [] { return MDynDPI(kOpAND, 14, 1, 3, 3, 255, 4); },
     [](MDynState *s) {
       // Half 4 places 255 at bit 8, which is the 65280 of the text.
       MFlag(kFlagS, s);
       MDynDPIEx2(kOpAND, 3, 3, 255, 4, s);
     }},
    {"eor r5, r6, #128", [] { return MDynDPI(kOpEOR, 14, 0, 5, 6, 128, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpEOR, 5, 6, 128, 0, s); }},
    {"adc r1, r1, #0", [] { return MDynDPI(kOpADC, 14, 0, 1, 1, 0, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpADC, 1, 1, 0, 0, s); }},
    {"rsc r2, r3, #7", [] { return MDynDPI(kOpRSC, 14, 0, 2, 3, 7, 0); },
     [](MDynState *s) { MDynDPIEx2(kOpRSC, 2, 3, 7, 0, s); }},
    // multiplies
    {"mul r9, r6, r7", [] { return MDynMul(kMUL, 14, 0, 9, 6, 7, 0); },
     [](MDynState *s) { MDynMulEx2(kMUL, 9, 6, 7, 0, s); }},
    {"mlasne r0, r1, r2, r3", [] { return MDynMul(kMLA, kCondNE, 1, 0, 1, 2, 3); },
     [](MDynState *s) {
       MCond(kCondNE, s), MFlag(kFlagS, s);
       MDynMulEx2(kMLA, 0, 1, 2, 3, s);
     }},
    {"umull r0, r1, r2, r3", [] { return MDynMull(kUMULL, 14, 0, 0, 1, 2, 3); },
     [](MDynState *s) { MDynMullEx2(kUMULL, 0, 1, 2, 3, s); }},
    {"umlals r4, r5, r6, r7", [] { return MDynMull(kUMLAL, 14, 1, 4, 5, 6, 7); },
     [](MDynState *s) {
       MFlag(kFlagS, s);
       MDynMullEx2(kUMLAL, 4, 5, 6, 7, s);
     }},
    {"smull r8, r9, r10, r11", [] { return MDynMull(kSMULL, 14, 0, 8, 9, 10, 11); },
     [](MDynState *s) { MDynMullEx2(kSMULL, 8, 9, 10, 11, s); }},
    {"smlal r0, r2, r4, r6", [] { return MDynMull(kSMLAL, 14, 0, 0, 2, 4, 6); },
     [](MDynState *s) { MDynMullEx2(kSMLAL, 0, 2, 4, 6, s); }},
    {"smulbb r1, r5, r1", [] { return MDynDSPMUL(kSMULxy, 14, 1, 5, 1, 9, 0, 0); },
     [](MDynState *s) {
       MFlag(kFlagS, s);  // ignored
       MDynDSPMULEx2(kSMULxy, 1, 5, 1, 9, 0, 0, s);
     }},
    {"smultb r2, r3, r4", [] { return MDynDSPMUL(kSMULxy, 14, 2, 3, 4, 0, 1, 0); },
     [](MDynState *s) { MDynDSPMULEx2(kSMULxy, 2, 3, 4, 0, 1, 0, s); }},
    {"smlabt r6, r7, r8, r9", [] { return MDynDSPMUL(kSMLAxy, 14, 6, 7, 8, 9, 0, 1); },
     [](MDynState *s) { MDynDSPMULEx2(kSMLAxy, 6, 7, 8, 9, 0, 1, s); }},
    {"smlawb r6, r9, r1, r6", [] { return MDynDSPMUL(kSMLAWy, 14, 6, 9, 1, 6, 1, 0); },
     [](MDynState *s) { MDynDSPMULEx2(kSMLAWy, 6, 9, 1, 6, 1, 0, s); }},
    {"smulwtgt r10, r11, r12", [] { return MDynDSPMUL(kSMULWy, kCondGT, 10, 11, 12, 3, 1, 1); },
     [](MDynState *s) {
       // The accumulator 3 and x = 1 must vanish, as this form has neither; y = 1 picks the top
       // half of r12.
       MCond(kCondGT, s);
       MDynDSPMULEx2(kSMULWy, 10, 11, 12, 3, 1, 1, s);
     }},
    {"smlaltt r0, r1, r2, r3", [] { return MDynDSPMUL(kSMLALxy, 14, 1, 2, 3, 0, 1, 1); },
     [](MDynState *s) { MDynDSPMULEx2(kSMLALxy, 1, 2, 3, 0, 1, 1, s); }},
    {"smlad r0, r1, r2, r3", [] { return MDynDSPMUL(kSMLAD, 14, 0, 1, 2, 3, 1, 1); },
     [](MDynState *s) { MDynDSPMULEx2(kSMLAD, 0, 1, 2, 3, 1, 1, s); }},
    // single loads and stores, immediate offsets
    {"ldrb r6, [r0], #1", [] { return MDynLSIO(kLoad, 14, 18, 6, 0, 1); },
     [](MDynState *s) {
       // 18 is kFlagByte with kFlagPost: the load uses r0 as it is, and r0 then moves on by 1.
       MFlag(18, s);
       MDynLSIOEx2(kLoad, 6, 0, 1, s);
     }},
    {"ldr r0, [r13, #224]", [] { return MDynLSIO(kLoad, 14, 0, 0, 13, 224); },
     [](MDynState *s) { MDynLSIOEx2(kLoad, 0, 13, 224, s); }},
    {"str r10, [r3], #4", [] { return MDynLSIO(kStore, 14, 2, 10, 3, 4); },
     [](MDynState *s) {
       // kFlagPost alone is enough; post-indexing updates r3 without kFlagWB.
       MFlag(2, s);
       MDynLSIOEx2(kStore, 10, 3, 4, s);
     }},
    {"ldrne r1, [r2, #-8]!", [] { return MDynLSIO(kLoad, kCondNE, 1, 1, 2, -8); },
     [](MDynState *s) {
       // 1 is kFlagWB, the pre-indexed form marked by the ! in the text. The -8 is encoded as
       // magnitude 8 with the U bit clear.
       MCond(kCondNE, s), MFlag(1, s);
       MDynLSIOEx2(kLoad, 1, 2, -8, s);
     }},
    {"strb r7, [r3, #-4095]", [] { return MDynLSIO(kStore, 14, 16, 7, 3, -4095); },
     [](MDynState *s) {
       // 4095 is the largest magnitude the 12-bit offset field can hold.
       MFlag(16, s);
       MDynLSIOEx2(kStore, 7, 3, -4095, s);
     }},
    {"ldrh r6, [r0], #2", [] { return MDynLSIO(kLoad, 14, 34, 6, 0, 2); },
     [](MDynState *s) {
       MFlag(34, s);
       MDynLSIOEx2(kLoad, 6, 0, 2, s);
     }},
    {"ldrh r1, [r14, #28]", [] { return MDynLSIO(kLoad, 14, 32, 1, 14, 28); },
     [](MDynState *s) {
       MFlag(32, s);
       MDynLSIOEx2(kLoad, 1, 14, 28, s);
     }},
    {"ldrsb r1, [r2, #-3]", [] { return MDynLSIO(kLoad, 14, 0x40, 1, 2, -3); },
     [](MDynState *s) {
       // 0x40 is kFlagSB: a signed byte load uses the halfword layout, not kFlagByte.
       MFlag(0x40, s);
       MDynLSIOEx2(kLoad, 1, 2, -3, s);
     }},
    {"ldrsh r4, [r5, #254]!", [] { return MDynLSIO(kLoad, 14, 0x61, 4, 5, 254); },
     [](MDynState *s) {
       // 0x61 is kFlagSH with kFlagWB. The offset 254 splits into the nibbles 15 and 14; this
       // layout ends at 255.
       MFlag(0x61, s);
       MDynLSIOEx2(kLoad, 4, 5, 254, s);
     }},
    {"strh r6, [r3], #2", [] { return MDynLSIO(kStore, 14, 34, 6, 3, 2); },
     [](MDynState *s) {
       // 34 is kFlagUH with kFlagPost. Stores use the unsigned flag, since a stored halfword has
       // no sign to extend.
       MFlag(34, s);
       MDynLSIOEx2(kStore, 6, 3, 2, s);
     }},
    {"pld [r0, #32]", [] { return MDynLSIO(kPreload, 14, 0, 9, 0, 32); },
     [](MDynState *s) { MDynLSIOEx2(kPreload, 9, 0, 32, s); }},
    {"pld [r1, #-64]", [] { return MDynLSIO(kPreload, 14, 0, 0, 1, -64); },
     [](MDynState *s) { MDynLSIOEx2(kPreload, 0, 1, -64, s); }},
    // register offsets
    {"ldr r0, [r10, r14, lsl #2]", [] { return MDynLSRO(kLoad, 14, 0, 0, 10, 14, kLSL, 2); },
     [](MDynState *s) { MDynLSROEx2(kLoad, 0, 10, 14, kLSL, 2, s); }},
    {"ldrb r6, [r14, r6, lsr #8]", [] { return MDynLSRO(kLoad, 14, 16, 6, 14, 6, kLSR, 8); },
     [](MDynState *s) {
       MFlag(16, s);
       MDynLSROEx2(kLoad, 6, 14, 6, kLSR, 8, s);
     }},
    {"strb r1, [r2, -r3]", [] { return MDynLSRO(kStore, 14, 16, 1, 2, -3, kLSL, 0); },
     [](MDynState *s) {
       // The -3 names r3 with the U bit clear; it is not a byte offset.
       MFlag(16, s);
       MDynLSROEx2(kStore, 1, 2, -3, kLSL, 0, s);
     }},
    {"ldrb r7, [r0], r12", [] { return MDynLSRO(kLoad, 14, 18, 7, 0, 12, kLSL, 0); },
     [](MDynState *s) {
       MFlag(18, s);
       MDynLSROEx2(kLoad, 7, 0, 12, kLSL, 0, s);
     }},
    {"ldrh r6, [r0, r1]", [] { return MDynLSRO(kLoad, 14, 32, 6, 0, 1, kLSR, 1); },
     [](MDynState *s) {
       // The kLSR and the 1 must not reach the word, because the halfword form has no shift field.
       MFlag(32, s);
       MDynLSROEx2(kLoad, 6, 0, 1, kLSR, 1, s);
     }},
    {"strheq r2, [r3, -r4]!", [] { return MDynLSRO(kStore, kCondEQ, 33, 2, 3, -4, 0, 0); },
     [](MDynState *s) {
       MCond(kCondEQ, s), MFlag(33, s);
       MDynLSROEx2(kStore, 2, 3, -4, 0, 0, s);
     }},
    {"pld [r1, r2, lsl #1]", [] { return MDynLSRO(kPreload, 14, 0, 0, 1, 2, kLSL, 1); },
     [](MDynState *s) { MDynLSROEx2(kPreload, 0, 1, 2, kLSL, 1, s); }},
    // blocks
    {"ldm r0, {r4, r5, r6, r7}", [] { return MDynLSM(kLDM, 14, 1, 0, 0xF0); },
     [](MDynState *s) {
       // 1 is kModeIA without writeback, so r0 keeps its value. 0xF0 sets bits 4 to 7, one for
       // each register from r4 to r7.
       MFlag(1, s);
       MDynLSMEx2(kLDM, 0, 0xF0, s);
     }},
    {"stmia r14!, {r6, r7, r8, r9, r10, r11}", [] { return MDynLSM(kSTM, 14, 17, 14, 0xFC0); },
     [](MDynState *s) {
       MFlag(17, s);
       MDynLSMEx2(kSTM, 14, 0xFC0, s);
     }},
    {"push {r3, r4, r5, r6, r7, r8, r9, r10, r11, r14}",
     [] { return MDynLSM(kSTM, 14, 20, 13, 0x4FF8); },
     [](MDynState *s) {
       // 20 is kModeFD plus kFlagBlockWB. A store turns kModeFD into decrement-before, which reads
       // as push with r13 as the base. 0x4FF8 covers r3 to r11 and r14.
       MFlag(20, s);
       MDynLSMEx2(kSTM, 13, 0x4FF8, s);
     }},
    {"pop {r3, r4, r5, r6, r7, r8, r9, r10, r11, r15}",
     [] { return MDynLSM(kLDM, 14, 20, 13, 0x8FF8); },
     [](MDynState *s) {
       // For a load the same flags become increment-after, which undoes the push above. 0x8FF8 has
       // r15 in place of r14, so this pop also returns.
       MFlag(20, s);
       MDynLSMEx2(kLDM, 13, 0x8FF8, s);
     }},
    {"stmda r1, {r2}", [] { return MDynLSM(kSTM, 14, 0, 1, 4); },
     [](MDynState *s) { MDynLSMEx2(kSTM, 1, 4, s); }},
    {"ldmdbne r2!, {r0, r1}", [] { return MDynLSM(kLDM, kCondNE, 18, 2, 3); },
     [](MDynState *s) {
       MCond(kCondNE, s), MFlag(18, s);
       MDynLSMEx2(kLDM, 2, 3, s);
     }},
    {"ldmib r3, {r5}", [] { return MDynLSM(kLDM, 14, 3, 3, 0x20); },
     [](MDynState *s) {
       MFlag(3, s);
       MDynLSMEx2(kLDM, 3, 0x20, s);
     }},
    // branches (at the case's own address; targets are printed as absolute addresses)
    {"blt 0xC", [] { return MDynBIO(kB, kCondLT, 4); },
     [](MDynState *s) {
       // Offset 4 plus the 8 by which the pc runs ahead lands 12 bytes past the branch. The 0xC in
       // the text holds for address 0 only, and Expected replaces it.
       MCond(kCondLT, s);
       MDynBIOEx2(kB, 4, s);
     }},
    {"b BACK16", [] { return MDynBIO(kB, 14, -24); }, [](MDynState *s) { MDynBIOEx2(kB, -24, s); }},
    {"bl FWD1024", [] { return MDynBIO(kBL, 14, 1016); },
     [](MDynState *s) { MDynBIOEx2(kBL, 1016, s); }},
    {"blx FWD10", [] { return MDynBIO(kBLX, 14, 2); },
     [](MDynState *s) { MDynBIOEx2(kBLX, 2, s); }},
    {"bx r14", [] { return MDynBRO(kBX, 14, 14); }, [](MDynState *s) { MDynBROEx2(kBX, 14, s); }},
    {"blxne r3", [] { return MDynBRO(kBLX, kCondNE, 3); },
     [](MDynState *s) {
       MCond(kCondNE, s);
       MDynBROEx2(kBLX, 3, s);
     }},
};

// Branch targets depend on the word's address: FWDn / BACKn name the target relative to it.
std::string Expected(const EncCase &c, size_t index) {
  std::string t = c.text;
  const long here = long(index) * 4;
  for (const char *tag : {"FWD", "BACK"}) {
    const size_t at = t.find(tag);
    if (at == std::string::npos) continue;
    // The number runs to the end of the text, so cutting at the tag loses nothing else. For a case
    // at address 40, FWD1024 becomes 0x428 and BACK16 becomes 0x18.
    const long d = std::strtol(t.c_str() + at + std::strlen(tag), nullptr, 10);
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", tag[0] == 'F' ? here + d : here - d);
    t = t.substr(0, at) + buf;
  }
  // Searching at position 0 makes this a prefix test, which only the blt case passes.
  if (t.rfind("blt 0x", 0) == 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "blt 0x%lx", here + 12);
    t = buf;
  }
  return t;
}

// Checks the twins against an independent reading of their words, so a misplaced field shows up as
// a wrong register, amount or mnemonic.
TEST(DynEncoders, WordsReadBackByMeaning) {
  std::vector<MUInt32> words;
  for (const EncCase &c : kCases) words.push_back(c.twin());
  const std::vector<std::string> lines = Disassemble(words);
  // The loop below indexes both lists alike, so a missing line has to stop the test here.
  ASSERT_EQ(lines.size(), words.size()) << "objdump did not read every word";
  for (size_t i = 0; i < words.size(); ++i) {
    std::string want = Expected(kCases[i], i), got = lines[i];
    for (std::string *s : {&want, &got})
      for (char &ch : *s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(got, want) << "word " << i << " = 0x" << std::hex << words[i];
  }
}

// Runs each append call once with no write pointer and once into memory. This pins what the two
// passes rely on: the count is the same in both, and the condition and flags are neutral again
// after the word.
TEST(DynEncoders, AppendingFormsEqualTwinsInBothPasses) {
  for (const EncCase &c : kCases) {
    // The fields are count, write pointer, condition and flags. The null pointer makes this the
    // counting pass, in which MCond and MFlag store nothing.
    MDynState count{0, nullptr, 14, 0};
    c.append(&count);
    EXPECT_EQ(count.count, 1u) << c.text;
    EXPECT_EQ(count.cond, 14u) << c.text;  // nothing pending is kept while counting
    EXPECT_EQ(count.flags, 0u) << c.text;
    MUInt32 word = 0;
    // The buffer holds a single word, so a case may append no more than one.
    MDynState st{0, &word, 14, 0};
    c.append(&st);
    EXPECT_EQ(st.count, 1u);
    EXPECT_EQ(word, c.twin()) << c.text;
    EXPECT_EQ(st.cond, 14u) << "a pending condition applies to one word: " << c.text;
    EXPECT_EQ(st.flags, 0u) << c.text;
  }
}

// Covers the helpers under the macros: the width measure that decides how many words a constant
// takes, the move of the last word, the state setters while counting, and the table copy.
TEST(DynEncoders, GetBitsTableAndMoves) {
  struct {
    // 0x3FC starts at bit 2 and is 8 wide, while 0x1FE starts at bit 1, is measured from bit 0 and
    // comes to 9. 0x80000000 is 2 wide for the same reason: its bit 31 is measured from bit 30.
    MUInt32 v, width, shift;
  } const bits[] = {{0, 1, 0},           {1, 1, 0},           {0xFF, 8, 0},
                    {0x1FE, 9, 0},       {0x3FC, 8, 2},       {0x80000000, 2, 30},
                    {0xFF000000, 8, 24}, {0x80000001, 32, 0}, {0x12345678, 27, 2},
                    {0xFFFFFF00, 24, 8}, {1023, 10, 0},       {1024, 1, 10}};
  for (const auto &b : bits) {
    // 99 is no possible shift, so a call that stored none, even for zero, would be noticed.
    MUInt32 s = 99;
    EXPECT_EQ(MGetBits(b.v, &s), b.width) << std::hex << b.v;
    EXPECT_EQ(s, b.shift) << std::hex << b.v;
  }
  // X, Y, Z with the last moved one earlier: X, Z, Y; nothing moves while counting.
  MUInt32 w[3] = {0};
  MDynState st{0, w, 14, 0};
  // Register and immediate both follow r, so the three words differ and their order can be told
  // apart.
  for (MUInt32 r : {1u, 2u, 3u}) MDynDPIEx2(kOpMOV, r, 0, r, 0, &st);
  const MUInt32 x = w[0], y = w[1], z = w[2];
  MDynCodeMove2(1, &st);
  EXPECT_EQ(w[0], x);
  EXPECT_EQ(w[1], z);
  EXPECT_EQ(w[2], y);
  // The move changes the order only, so the positions recorded from count stay valid.
  EXPECT_EQ(st.count, 3u);
  // With a null write pointer there is no last word to read, so the move has to return at once.
  MDynState counting{7, nullptr, 14, 0};
  MDynCodeMove2(1, &counting);
  MCond(kCondNE, &counting);
  MFlag(1, &counting);
  EXPECT_EQ(counting.cond, 14u);
  EXPECT_EQ(counting.flags, 0u);
  // Tables advance by whole words and land behind the code.
  const MByte tab[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<MByte> big(1536, 7);
  const std::vector<MUInt32> t1 = Emit([&](MDynState *s) { MDynTableEx2(big.data(), 1536, s); });
  EXPECT_EQ(t1.size(), 384u);
  const std::vector<MUInt32> t2 = Emit([&](MDynState *s) { MDynTableEx2(tab, 10, s); });
  ASSERT_EQ(t2.size(), 3u);
  // The bytes 9 and 10 land in the low half of the little-endian word; the upper half is the zero
  // padding.
  EXPECT_EQ(t2[2], 0x0A09u);
}

// ---- constant macros: word sequences ----------------------------------------------------------

struct MacroCase {
  const char *name;
  void (*emit)(MDynState *);
  // One line for each expected word; an empty list says that the macro appends nothing.
  std::vector<std::string> text;
};

// The rows fix the number of words as well as their content, since one word more or less shifts
// the code behind a macro. Multiplying by 6 loads the constant, because its even shift is 0 and
// leaves the factor 6, while 12 has shift 2 and factor 3 and needs only shifts. Dividing by 5
// loads 13107, which is 51 + 13056.
const MacroCase kMacros[] = {
    // Chunks from the even shift (2 here), so the four words split at bits 2, 10, 18 and 26.
    {"move 0x12345678",
     [](MDynState *s) { MMoveConst(0, 0x12345678, s); },
     {"mov r0, #632", "add r0, r0, #21504", "add r0, r0, #36962304", "add r0, r0, #268435456"}},
    {"move 0xFFFFFF00",
     [](MDynState *s) { MMoveConst(1, MInt32(0xFFFFFF00u), s); },
     {"mvn r1, #255"}},
    {"move -1", [](MDynState *s) { MMoveConst(2, -1, s); }, {"mvn r2, #0"}},
    {"move 0x80000001",
     [](MDynState *s) { MMoveConst(3, MInt32(0x80000001u), s); },
     {"mov r3, #1", "add r3, r3, #0", "add r3, r3, #0", "add r3, r3, #2147483648"}},
    {"move 0x80000000",
     [](MDynState *s) { MMoveConst(3, MInt32(0x80000000u), s); },
     {"mov r3, #2147483648"}},
    {"move under a condition: first word only",
     [](MDynState *s) {
       // The first word uses the pending condition up, so the add after it is unconditional;
       // MMoveConstCond in the next row sets it for both words.
       MCond(kCondNE, s);
       MMoveConst(4, 1023, s);
     },
     {"movne r4, #255", "add r4, r4, #768"}},
    {"move with the condition on every word",
     [](MDynState *s) { MMoveConstCond(4, 1023, kCondNE, s); },
     {"movne r4, #255", "addne r4, r4, #768"}},
    {"add 0 in place", [](MDynState *s) { MAddConst(1, 1, 0, s); }, {}},
    {"add 0 elsewhere", [](MDynState *s) { MAddConst(2, 1, 0, s); }, {"add r2, r1, #0"}},
    {"add -35", [](MDynState *s) { MAddConst(1, 1, -35, s); }, {"sub r1, r1, #35"}},
    {"add 0xFFFFFF00",
     [](MDynState *s) { MAddConst(1, 2, MInt32(0xFFFFFF00u), s); },
     {"add r1, r2, #65280", "add r1, r1, #16711680", "add r1, r1, #4278190080"}},
    {"sub -3", [](MDynState *s) { MSubConst(5, 6, -3, s); }, {"add r5, r6, #3"}},
    {"and 0xFF00", [](MDynState *s) { MAndConst(5, 6, 0xFF00, s); }, {"and r5, r6, #65280"}},
    {"and 0xFFFF",
     [](MDynState *s) { MAndConst(5, 6, 0xFFFF, s); },
     {"bic r5, r6, #16711680", "bic r5, r5, #4278190080"}},
    {"compare 1023",
     [](MDynState *s) { MCmpConst(12, 9, 1023, s); },
     {"mov r9, #255", "add r9, r9, #768", "cmp r12, r9"}},
    {"compare 1024", [](MDynState *s) { MCmpConst(12, 9, 1024, s); }, {"cmp r12, #1024"}},
    {"multiply by 8", [](MDynState *s) { MMulConst(1, 2, 3, 8, s); }, {"lsl r1, r2, #3"}},
    {"multiply by 12",
     [](MDynState *s) { MMulConst(1, 2, 3, 12, s); },
     {"lsl r1, r2, #2", "add r1, r1, r2, lsl #3"}},
    {"multiply by 12 in place",
     [](MDynState *s) { MMulConst(1, 1, 3, 12, s); },
     {"lsl r1, r1, #2", "add r1, r1, r1, lsl #1"}},
    {"multiply by -3",
     [](MDynState *s) { MMulConst(1, 2, 3, -3, s); },
     {"add r1, r2, r2, lsl #1", "rsb r1, r1, #0"}},
    {"multiply by 6",
     [](MDynState *s) { MMulConst(1, 2, 3, 6, s); },
     {"mov r1, #6", "mul r1, r2, r1"}},
    {"multiply by 6 in place",
     [](MDynState *s) { MMulConst(1, 1, 3, 6, s); },
     {"mov r3, #6", "mul r1, r3, r1"}},
    {"multiply by 1 in place", [](MDynState *s) { MMulConst(1, 1, 3, 1, s); }, {}},
    {"multiply by 0", [](MDynState *s) { MMulConst(1, 2, 3, 0, s); }, {"mov r1, #0"}},
    {"multiply by 2", [](MDynState *s) { MMulConst(1, 2, 3, 2, s); }, {"lsl r1, r2, #1"}},
    {"divide by 2", [](MDynState *s) { MDivConst(1, 2, kNoReg, 2, s); }, {"asr r1, r2, #1"}},
    {"divide by 1 in place", [](MDynState *s) { MDivConst(1, 1, kNoReg, 1, s); }, {}},
    {"divide by 3",
     [](MDynState *s) { MDivConst(1, 2, kNoReg, 3, s); },
     {"add r1, r2, #1", "add r1, r1, r1, lsl #2", "add r1, r1, r1, lsl #4",
      "add r1, r1, r1, lsl #8", "asr r1, r1, #16"}},
    {"divide by 5",
     [](MDynState *s) { MDivConst(1, 2, 3, 5, s); },
     {"mov r1, #51", "add r1, r1, #13056", "mla r1, r2, r1, r1", "sub r1, r1, #1",
      "asr r1, r1, #16"}},
    {"pc plus a table offset",
     [](MDynState *s) { MAddPCWithConst(14, 0x1234, 16, s); },
     {"add r14, r15, #564", "add r14, r14, #4096"}},
    {"pc plus a small offset, two words",
     [](MDynState *s) { MAddPCWithConst(5, 8, 16, s); },
     {"add r5, r15, #8", "add r5, r5, #0"}},
};

TEST(DynMacros, WordSequences) {
  for (const MacroCase &m : kMacros) {
    const std::vector<MUInt32> words = Emit(m.emit);
    ASSERT_EQ(words.size(), m.text.size()) << m.name;
    // There is nothing to disassemble when a macro appends no word, and the size check above has
    // already covered that case.
    if (words.empty()) continue;
    EXPECT_EQ(Disassemble(words), m.text) << m.name;
  }
}

// Two rules are held here: the number of words depends on the width alone, and an offset that does
// not fit is reported by the return value, not by a different count.
TEST(DynMacros, PcOffsetsCountAlikeAndRefuseWhatDoesNotFit) {
  // The word count never depends on the constant: a counting pass with an unknown offset counts
  // what the emitting pass writes.
  for (MInt32 c : {0, 8, 0xFC, 0x3FC, 0xFFFC, 0x10000, 0x12345}) {
    // 0xFFFC is 14 bits from bit 2 and fits only width 16; 0x10000 is one bit from bit 16 and fits
    // both; 0x12345 is 17 wide and fits neither.
    for (MUInt32 width : {8u, 16u}) {
      MDynState count{0, nullptr, 14, 0};
      // The counting pass gets 0 instead of c, since the real offset need not be known while
      // counting.
      MAddPCWithConst(1, 0, width, &count);
      MUInt32 w[2] = {0, 0};
      MDynState st{0, w, 14, 0};
      const MInt32 r = MAddPCWithConst(1, c, width, &st);
      EXPECT_EQ(st.count, count.count) << c;
      MUInt32 s;
      // The offsets in the list are nonnegative, so the width alone decides the expected result.
      EXPECT_EQ(r, MGetBits(MUInt32(c), &s) <= width ? 0 : 1) << c << " width " << width;
    }
  }
  MDynState st{0, nullptr, 14, 0};
  // 12 is no supported width, so the call fails before it appends anything and count stays 0.
  EXPECT_EQ(MAddPCWithConst(1, 8, 12, &st), 1);
  EXPECT_EQ(st.count, 0u);
}

// ---- the macros run ---------------------------------------------------------------------------

#if defined(__arm__)

// A function of one argument (r0) that returns r0 after `body`, saving what it uses.
mipdyn::Code Wrap(void (*body)(MDynState *, MInt32), MInt32 c) {
  // Puts an entry and a return around a macro so that C++ can call it. The body finds its argument
  // in r0 and leaves its result there; r1 to r3 are free under the ARM calling convention. c is
  // handed on as a parameter because body is a plain function pointer, which cannot hold captures.
  return mipdyn::Code(Emit([&](MDynState *s) {
    // Without these flags the store would run as kModeDA with no writeback, and the stack pointer
    // would not move.
    MFlag(kModeFD | kFlagBlockWB, s);
    MDynLSMEx2(kSTM, kSP, 0x4FF0, s);  // push {r4-r11, lr}
    body(s, c);
    // The store has used the flags up, so the load needs them set again.
    MFlag(kModeFD | kFlagBlockWB, s);
    // The slot that holds the saved lr is loaded into pc, which returns to the caller.
    MDynLSMEx2(kLDM, kSP, 0x8FF0, s);  // pop {r4-r11, pc}
  }));
}

typedef MInt32 (*Fn1)(MInt32);

// Runs the generated code on the processor and compares it with C++ arithmetic for each pair of
// constant and input. Add, multiply and divide run both in place and with separate registers,
// because the macros may choose different words for the two.
TEST(DynMacros, RunEqualCArithmetic) {
  // The fixed seed makes the 40 random constants below the same in every run.
  std::mt19937 rng(5);
  // Constants the emitters load, add, multiply and divide by, and some of every shape.
  std::vector<MInt32> consts = {0,
                                1,
                                2,
                                3,
                                5,
                                6,
                                7,
                                8,
                                9,
                                10,
                                12,
                                18,
                                20,
                                24,
                                36,
                                81,
                                255,
                                256,
                                648,
                                1023,
                                1024,
                                1092,
                                9798,
                                19235,
                                3735,
                                21845,
                                45925,
                                50973,
                                62964,
                                65535,
                                65536,
                                184320,
                                1664525,
                                -1,
                                -3,
                                -35,
                                -92,
                                -128,
                                -256,
                                -61440,
                                -62864,
                                0x7FFFFFFF,
                                MInt32(0x80000000u),
                                MInt32(0x80000001u),
                                MInt32(0xFFFFFF00u),
                                0x12345678};
  for (int i = 0; i < 40; ++i) consts.push_back(MInt32(rng()));
  const MInt32 inputs[] = {0, 1, 2, 3, 7, 100, 255, 256, 1000, 4095, 65535, -1, -200, 123456};
  for (MInt32 c : consts) {
    mipdyn::Code mov = Wrap([](MDynState *s, MInt32 k) { MMoveConst(0, k, s); }, c);
    mipdyn::Code add = Wrap([](MDynState *s, MInt32 k) { MAddConst(0, 0, k, s); }, c);
    // The result goes to r1 and is then copied to r0. For c = 0 this form appends an add, while
    // the one in place appends nothing.
    mipdyn::Code add2 = Wrap(
        [](MDynState *s, MInt32 k) {
          MAddConst(1, 0, k, s);
          MDynDPISEx2I3(kOpMOV, 0, 0, 1, s);
        },
        c);
    mipdyn::Code sub = Wrap([](MDynState *s, MInt32 k) { MSubConst(0, 0, k, s); }, c);
    // r2 is the scratch register, written when a constant such as 6 needs the real multiply in
    // place.
    mipdyn::Code mul = Wrap([](MDynState *s, MInt32 k) { MMulConst(0, 0, 2, k, s); }, c);
    mipdyn::Code mul2 = Wrap(
        [](MDynState *s, MInt32 k) {
          MMulConst(1, 0, 2, k, s);
          MDynDPISEx2I3(kOpMOV, 0, 0, 1, s);
        },
        c);
    // Compare: r0 = 1 when the input is below the constant (signed), else 0.
    mipdyn::Code cmp = Wrap(
        [](MDynState *s, MInt32 k) {
          MCmpConst(0, 3, k, s);
          // A move without kFlagS leaves the flags of the compare alone, so the conditional move
          // after it still sees them. r0 may be overwritten because the compare has already read
          // it.
          MDynDPIEx2(kOpMOV, 0, 0, 0, 0, s);
          MCond(kCondLT, s);
          MDynDPIEx2(kOpMOV, 0, 0, 1, 0, s);
        },
        c);
    ASSERT_TRUE(mov.entry && add.entry && sub.entry && mul.entry && cmp.entry);
    // The move ignores its argument, so one call is enough.
    EXPECT_EQ(mov.As<Fn1>()(0), c);
    for (MInt32 x : inputs) {
      // Unsigned arithmetic wraps modulo 2^32 like the instructions, whereas signed overflow in
      // C++ is undefined.
      EXPECT_EQ(add.As<Fn1>()(x), MInt32(MUInt32(x) + MUInt32(c))) << c << " + " << x;
      EXPECT_EQ(add2.As<Fn1>()(x), MInt32(MUInt32(x) + MUInt32(c))) << c << " + " << x;
      EXPECT_EQ(sub.As<Fn1>()(x), MInt32(MUInt32(x) - MUInt32(c))) << x << " - " << c;
      EXPECT_EQ(mul.As<Fn1>()(x), MInt32(MUInt32(x) * MUInt32(c))) << c << " * " << x;
      EXPECT_EQ(mul2.As<Fn1>()(x), MInt32(MUInt32(x) * MUInt32(c))) << c << " * " << x;
      EXPECT_EQ(cmp.As<Fn1>()(x), x < c ? 1 : 0) << x << " < " << c;
    }
  }
  // Division by the divisors the emitters use (subsampling, pixel sizes, the mosaic and grid
  // cells) over the coordinate and byte-offset range they divide.
  for (MUInt32 d : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 12u, 16u, 256u}) {
    mipdyn::Code div =
        Wrap([](MDynState *s, MInt32 k) { MDivConst(0, 0, 2, MUInt32(k), s); }, MInt32(d));
    mipdyn::Code div2 = Wrap(
        [](MDynState *s, MInt32 k) {
          MDivConst(1, 0, 2, MUInt32(k), s);
          MDynDPISEx2I3(kOpMOV, 0, 0, 1, s);
        },
        MInt32(d));
    // Takes each value up to 512 and then every 37th. The bound matters: the reciprocal for 12 is
    // still exact at 16380 but falls one short at 16392.
    for (MInt32 x = 0; x < 16384; x += (x < 512 ? 1 : 37)) {
      EXPECT_EQ(div.As<Fn1>()(x), MInt32(MUInt32(x) / d)) << x << " / " << d;
      EXPECT_EQ(div2.As<Fn1>()(x), MInt32(MUInt32(x) / d)) << x << " / " << d;
    }
  }
}

#endif

}  // namespace
