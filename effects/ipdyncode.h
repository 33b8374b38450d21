// The generated kernels of the effect stages: the compile record shared by the emitters, the
// compile functions that write a stage's per-pixel and block kernels into code buffers, and the
// seams through which tests replace the code-buffer functions or generate into plain memory.
//
// The generator compiles on every target; its code runs only on 32-bit ARM, where pipeline
// creation installs it. Elsewhere stages keep the portable kernels.
#ifndef QVUI_EFFECTS_IPDYNCODE_H
#define QVUI_EFFECTS_IPDYNCODE_H

#include "effects/compiler.h"
#include "effects/mip_internal.h"

// Branch targets of one generation: the k-th label made in the counting pass is the k-th made
// while emitting; binding checks that both passes put it at the same word.
constexpr MInt32 kDynMaxLabels = 512;

struct MDynCompileInfo {
  MUInt32 pixelLoopStart[3];
  MUInt32 lineLoopStart[3];
  MUInt32 tableStart;  // word index of the table behind the code (counting pass)
  MUInt32 marks[2];
  MUInt32 moreMarks[8];
  MDynState *state;
  MInt32 colourClass;  // 1 RGB, 32 grey, 2, 4, 8, 16 or 48 planar
  MInt32 planeCount;
  MInt32 hdiv[3], vdiv[3], bpp[3];
  MInt32 chShift[3], chWidth[3];
  MUInt32 chMask[3];
  MInt32 bitsPerPixel;
  MInt32 blendFactor;
  MUInt32 effectId;
  MInt32 tableFlags;  // bit 0 a table, bit 3 three tables 256 bytes apart
  // Beyond the recorded fields: the pass, the checks and the labels.
  MInt32 emitting;  // 0 while counting
  MInt32 failed;    // the emitting pass disagreed with the count, or an offset did not fit
  MInt32 dsp;       // capability bit 0: the ARMv5TE multiplies may be used
  MInt32 labelCount;
  MUInt32 labels[kDynMaxLabels];
  const MIPContext *ctx;
  MInt32 tableBytes;
  const MByte *table;
};

// Compile functions: 0, or -1 when a code buffer cannot be allocated, -2 when it cannot be
// armed (locked, flushed or protected), or when the generation failed its own checks. On success
// the entries and buffers of the context's current stage (ctx->curIndex minus the fused
// entries, given as `stage`) are set; a stage without a kernel of that kind keeps a null slot.
MInt32 MIP_Compile_1x(MIPContext *ctx, MInt32 stage);
MInt32 MIP_Compile_4x(MIPContext *ctx, MInt32 stage);

// True when the generator makes a per-pixel kernel for the context's current effect and format;
// the other stages stay on the portable kernels.
bool MipDynGenerates(const MIPContext *ctx);

// Generates the per-pixel kernel of the context's current stage into `words` (capacity in words)
// without a code buffer; returns the word count, 0 when the stage has no kernel, or -1 when the
// capacity is too small or a check failed. Tests disassemble the result.
MInt32 MipDynGenerate1x(const MIPContext *ctx, MUInt32 *words, MInt32 capacity);
// The same for the block kernel.
MInt32 MipDynGenerate4x(const MIPContext *ctx, MUInt32 *words, MInt32 capacity);

// The code-buffer functions the compile functions call (tests replace them to make allocation,
// locking or arming fail); a null table restores the platform's.
struct MipCodeOps {
  MCodeBuffer *(*alloc)(MDWord length);
  MVoid *(*lock)(MCodeBuffer *buffer, MDWord length);
  MRESULT (*unlock)(MCodeBuffer *buffer, MDWord length);
  MVoid (*free)(MCodeBuffer *buffer);
};
void MipSetCodeOps(const MipCodeOps *ops);
// Turns code generation at pipeline creation off (tests compare against the portable kernels);
// returns the previous setting. On targets without generated code it is always off.
bool MipSetCodeGeneration(bool on);
bool MipCodeGenerationOn(void);

#endif
