// Internal records of the effects engine: the pipeline context, the stage record, the effect
// catalogue's queries, the table builders and the seams through which tests replace the
// portable kernel and install stage functions.
//
// The context and stage records keep their field order; words that hold pointers are pointer
// sized, so the records have their fixed sizes on 32-bit targets only.
#ifndef QVUI_EFFECTS_MIP_INTERNAL_H
#define QVUI_EFFECTS_MIP_INTERNAL_H

#include <cmath>
#include <cstdint>

#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmip.h"

struct MIPContext;

// Line arrays: one line pointer per image row, indexed by the absolute row (chroma planes by
// the chroma row). A kernel gets one array per plane.
typedef MByte **MIPLines;

// The portable kernel: (context, rectangle {left, top, right, bottom}, destination, source and
// overlay line arrays of the three planes, mask line array).
typedef MInt32 (*MIPKernelFn)(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                              MIPLines *ovl, MIPLines mask);
// A stage function (generated code): rectangle, destination, source, overlay line arrays and a
// pointer to the mask line array.
typedef void (*MIPDynKernel)(const MInt32 *rect, MIPLines *dst, MIPLines *src, MIPLines *ovl,
                             MIPLines *mask);

struct MIPStage {
  MByte *ring[3];  // backup ring of planes 0..2
  MInt32 ringPitch[3];
  MInt32 windowHeight, above, below, colsLeft, colsRight;
  MUInt16 ringCounter[3][2];  // {next ring line, times the ring wrapped}
  MIPLines srcLines[3];
  MIPLines dstLines[3];
  MIPLines ovlLines[3];
  MIPLines maskLines[3];  // first used
  MInt32 planeFlags;      // bits 0..2 fill plane k, bits 3..5 copy plane k from the source
  MInt32 fillValue[3];
  MInt32 backupAllocated;
  MInt32 backupWidth;
};

// Plane flags.
constexpr MInt32 kMipFillPlane0 = 1, kMipFillPlane1 = 2, kMipFillPlane2 = 4;
constexpr MInt32 kMipCopyPlane0 = 8, kMipCopyPlane1 = 16, kMipCopyPlane2 = 32;
constexpr MInt32 kMipCopyChroma = kMipCopyPlane1 | kMipCopyPlane2;
constexpr MInt32 kMipFillChroma = kMipFillPlane1 | kMipFillPlane2;

// Look-up table kinds.
constexpr MInt32 kLutPlain = 1;    // bit 0: the stage is a table effect
constexpr MInt32 kLutData = 2;     // a data table with an effect-specific layout
constexpr MInt32 kLutThree = 8;    // bit 3: three 256-entry tables
constexpr MInt32 kLutKindOne = 5;  // one 256-entry table for all channels
constexpr MInt32 kLutKindThree = 9;
constexpr MInt32 kLutKindClampWater = 4;

constexpr MInt32 kMipParamWords = 66;  // 264 bytes, the largest parameter block

struct MIPContext {
  MIPPixelInfo pix;
  MUInt32 effectId;
  MInt32 constants[12];  // 3 x 4 matrix in 1/256 (kernel-flags bit 1)
  MInt32 fill[3];
  MInt32 mergeFlag;
  MInt32 srcHeight, srcWidth, dstHeight, dstWidth, ovlHeight, ovlWidth, maskHeight, maskWidth;
  MInt32 srcPitch[3], dstPitch[3], ovlPitch[3], maskPitch[3];
  MByte *srcPlane[3], *dstPlane[3], *ovlPlane[3], *maskPlane[3];
  MInt32 rect[4], prevRect[4], lastOut[4];
  MInt32 hasMask, hasOverlay;
  const MFloat *rgb2yuv, *yuv2rgb;
  MInt32 kernelFlags;
  MInt32 holdRegs[4];
  MInt32 capability;
  MIPDynKernel *fn1x1, *fn4x2;
  MInt32 emitterState[4];
  MCodeBuffer **code1x1, **code4x2;
  MInt32 clampUpper[3], clampLower[3];
  MInt32 lutSize, lutKind;
  MByte *lut;
  MInt32 scratch;
  alignas(8) MInt32 param[kMipParamWords];
  // Pipeline state.
  MIPStage *stages;
  MInt32 curIndex;
  MInt32 stageCount;
  MInt32 windowSum;
  MByte *workBlock;
  MUInt32 noiseState;
  MInt32 continuation;
  MByte *workBuf;
  MInt32 workBufSize;
  MInt32 spotShift, spotR2;
  MInt32 wb[12];
  MInt32 firstOutRow;
  MInt32 gridShift;
  MInt32 codeGen;
  MInt32 gpenCount;
  MInt32 mosaicWhole;
  MInt32 straightenLeftEdge;
  // Internal state beyond the recorded fields.
  MInt32 freed;       // MIPFreeMemory ran: only destruction is valid
  MInt32 entryCount;  // list entries (handle slots)
  MInt32 multiFresh;  // a multi-stage pipeline starts a new band sequence
  MInt32 *multiRows;  // multi-stage: rows each stage has produced in the sequence
  MByte *ringBlock;   // the one block of every stage's backup rings
  MInt32 srcCols[2];  // columns the stage's source lines hold, [first, end); empty: the image
  // The caller's plane sets of the current call are 4-byte aligned (pointers and pitches):
  // bit 0 destination and source, all planes; bit 1 plane 0 only; bit 2 overlay; bit 3 mask.
  MInt32 alignedSets;
  MByte *chromaCache;  // subsampled chroma in place: two chroma rows read before they are written
  // Where the overlay's and the mask's origins lie in the destination. Their line arrays hold,
  // for each destination row y (every plane), the line of overlay row y - ovlY (chroma rows
  // divided) and of mask row y - maskY; columns are read at x - ovlX and x - maskX.
  MInt32 ovlX, ovlY, maskX, maskY;
  // Blur: the column sums in the table's work space hold the window of row blurRow for the
  // columns blurLeft .. blurRight - 1 (blurRow -1: nothing held).
  MInt32 blurRow, blurLeft, blurRight;
  // The stage this context runs (its index into `stages`, which every stage context shares).
  MInt32 stageIndex;
};

static_assert(sizeof(void *) != 4 || sizeof(MIPStage) == 128, "stage record: 32 words");
static_assert(sizeof(void *) != 4 || sizeof(MIPStage) + 4 * sizeof(void *) == 144,
              "per-entry part of the context: 144 bytes");

// ---- catalogue (imageprocess_catalogue.cpp) -------------------------------------------------
// Class bits used by the catalogue.
constexpr MUInt32 kCatRgb = 1, kCatGrey = 2, kCatYuv = 4;
MUInt32 MipClassBit(MInt32 pixClass);
// Copies and checks the caller's parameter block (0, 2 wrong size, 3 unknown ID).
MRESULT MGetEffectParaToIP(MUInt32 effectId, MInt32 *dstWords, const MVoid *block, MInt32 size);
// Set-up of the entry at ctx->curIndex into stage descriptor `stage`.
MRESULT MGetEffectTInfo(MIPContext *ctx, const MIPEffectList *list, MInt32 *windowSum,
                        MIPStage *stage);
MRESULT MGetBackUpInfo(MIPContext *ctx, MInt32 *windowSum, MIPStage *stage);
bool MipInFusionSetA(MUInt32 id);
bool MipInFusionSetB(MUInt32 id);
// Code generation decision for a first effect and format.
bool MipGeneratesCode(MUInt32 firstId, MUInt32 colorId);

// ---- tables (imageprocess_tables.cpp) -------------------------------------------------------
// Installs a table owned by the context (frees the previous one).
void MipSetTable(MIPContext *ctx, MByte *table, MInt32 size, MInt32 kind);
void MipFreeTable(MIPContext *ctx);
void MipFillClamp(MByte *out, MInt32 n, MInt32 centre);
// sRGB curves and the 8-bit value of a fraction.
double MipSrgbLinear(double t);
double MipSrgbEncode(double t);
MInt32 MipByteOf(double x);
MRESULT MipBuildTable(MIPContext *ctx);  // the table builder of ctx->effectId
MRESULT aceGenerateCubicBSpline(double *xOut, double *yOut, MInt32 count, const double *knotX,
                                const double *knotY, MInt32 knotCount);
MRESULT aceHighlightsShadowsTable(const MInt32 *s, MByte *out);
// Constant tables.
extern const float fYNTable[121];
extern const MInt32 ExpTable[256];
extern const MInt32 ExpTable1[256];
extern const MInt16 mip_tab_04760[256];
extern const MInt16 mip_tab_02293[256];
extern const MByte mip_tab_07612[256];
extern const MByte mip_tabresultY[256];
extern const MByte mip_tabresultU[256];
extern const MByte mip_tabresultV[256];
extern const MInt16 log_table[256];
// The warp's source position of a destination pixel (table of the warp set-up).
void MipWarpSource(const MInt32 *table, MInt32 w, MInt32 h, MInt32 x, MInt32 y, MInt32 *sx,
                   MInt32 *sy);

// ---- white balance (iphelp_wb.cpp) ---------------------------------------------------------
MRESULT SetWBTemperatureTint(const MInt32 *temperature, const MInt32 *tint, MInt32 *coeffs);
MRESULT GetAutoWBFormula(const MBITMAP *bitmap, MInt32 *gains);

// ---- pixel formats (iphelp_pixinfo.cpp) -----------------------------------------------------
extern const MFloat MIP_RGB2YCbCr601[12];
extern const MFloat MIP_YCbCr6012RGB[12];
extern const MFloat MIP_RGB2YUV601[12];
extern const MFloat MIP_YUV6012RGB[12];
extern const MFloat MIP_RGB2YUV709[12];
extern const MFloat MIP_YUV7092RGB[12];
extern const MFloat MIP_RGB2YCbCr709[12];
extern const MFloat MIP_YCbCr7092RGB[12];
extern const MFloat MIP_StdMATRIX[12];
// Checks a bitmap record: 2 for null, a size below 1, a missing plane or a short pitch.
MRESULT MipCheckBitmap(const MBITMAP *bitmap, const MIPPixelInfo *pix);

// ---- kernels and seams ----------------------------------------------------------------------
MInt32 MIPEffectProcess_C(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                          MIPLines *ovl, MIPLines mask);
MInt32 MIPEffectProcess_C_Optimized(MIPContext *ctx, const MInt32 *rect, MIPLines *dst,
                                    MIPLines *src, MIPLines *ovl, MIPLines mask);
MInt32 MergeProcessOptimized(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                             MIPLines *ovl, MIPLines mask);
MInt32 MIPEffectProcess_C_Slow(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                               MIPLines *ovl, MIPLines mask);
// The kernel every stage without stage functions runs through; returns the previous one. A null
// argument restores MIPEffectProcess_C.
MIPKernelFn MipSetPortableKernel(MIPKernelFn fn);
// Makes MIPEffectProcess_C skip the fast paths (tests compare the two kernels).
void MipForceGenericKernel(bool on);
// The generic pixel reader: components of pixel (col, row), the column clamped to the image.
void GetPixelDataEx(const MIPContext *ctx, MInt32 row, MInt32 col, MInt32 *c, MIPLines *lines,
                    MInt32 planes, const MInt32 *bpp, MInt32 cls);
// Functions of single effects.
void _HueSaturationProcess(MInt32 *c, MInt32 hue, MInt32 sat, const MByte *table);
void _NeonProcess(MInt32 *c, MInt32, MInt32, const MByte *table);
void _NoiseProcessEX(MIPContext *ctx, const MByte *clamp, MInt32 *out, const MInt32 *in);
void _FocalWhiteBlackProcess(MIPContext *ctx, MInt32 row, MInt32 col, MInt32 *out,
                             const MInt32 *in);
void _MoonNightProcess(MIPContext *ctx, MInt32 row, MInt32 col, const MByte *table, MInt32 *out,
                       const MInt32 *in);
// Saturation scaling of three bytes with a factor in 1/1024 through a clamp table (entry
// 256 + v is v clamped).
void MipSaturationScale(MByte *d0, MByte *d1, MByte *d2, MInt32 factor, const MByte *clamp);
extern const MInt32 temp_table2[512];
// Fills the standard 768-byte clamp table into the buffer and returns it.
MByte *Create_ClipTable(MByte *buffer);
MIPKernelFn MipPortableKernel(void);
// The interior and border split over the stage functions of stage `s`.
MRESULT MProcessImage(MIPContext *ctx, MInt32 s, const MInt32 *rect);
// The stage context of handle slot j (slot 0 is the pipeline's).
inline MIPContext *MipStageContext(MIPHandle h, MInt32 j) {
  return static_cast<MIPContext *>(h[j] ? h[j] : h[0]);
}

// ---- numbers -------------------------------------------------------------------------------
inline MInt32 MipClamp255(MInt64 v) {
  return v < 0 ? 0 : (v > 255 ? 255 : MInt32(v));
}
inline MInt32 MipClampI(MInt32 v, MInt32 lo, MInt32 hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

#endif
