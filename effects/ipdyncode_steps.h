// Internal to the code generator: the per-line set-ups and per-pixel steps of the generated
// per-pixel kernels, one group per file (point, merge and coordinate effects; warp, mosaic and
// straighten; window effects), and the few helpers they share. The plan (PlanEffect) picks them.
// Every step appends code through `a` for the context's stage; the channels are in r6-r8 (the
// sample in r6 on one plane) as the kernel's pixel loop reads and writes them.
#ifndef QVUI_EFFECTS_IPDYNCODE_STEPS_H
#define QVUI_EFFECTS_IPDYNCODE_STEPS_H

#include "effects/ipdyncode_asm.h"

namespace mipdyn {

// Row y into `d` (from the frame).
void LoadY(A &a, MUInt32 d);
// The squared row distance (y - cy)^2 to the first effect slot.
void RowDistanceLine(A &a, const MIPContext *ctx);
// (x - cx)^2 + (y - cy)^2 into r11, after RowDistanceLine; r9, r10 scratch.
void Distance(A &a, const MIPContext *ctx);
// The texture effects' parameter block.
MIPTextureParam Texture(const MIPContext *ctx);
// Where oil paint's rows start in its work buffer (its histogram comes first).
constexpr MInt32 kOilRows = 64;

// Point, merge and coordinate effects (ipdyncode1x1_effects.cpp).
void TablePixel(A &a, const MIPContext *ctx);
void TablePixelMasked(A &a, const MIPContext *ctx);
void HuePixel(A &a, const MIPContext *ctx);
void MutedPixel(A &a, const MIPContext *ctx);
void NeonPixel(A &a, const MIPContext *ctx);
void OldPhotoRgbPixel(A &a, const MIPContext *ctx);
void OldPhotoYuvPixel(A &a, const MIPContext *ctx);
void GreyPixel(A &a, const MIPContext *ctx);
void GreyNegativeRgbPixel(A &a, const MIPContext *ctx);
void InvertLumaPixel(A &a, const MIPContext *ctx);
void DitherLine(A &a, const MIPContext *ctx);
void DitherPixel(A &a, const MIPContext *ctx);
void NoiseLineRegs(A &a, const MIPContext *ctx);
void NoiseEndRegs(A &a, const MIPContext *ctx);
void NoisePixelRegs(A &a, const MIPContext *ctx);
void NoiseLinePlanar(A &a, const MIPContext *ctx);
void NoiseEndPlanar(A &a, const MIPContext *ctx);
void NoisePixelPlanar(A &a, const MIPContext *ctx);
void DynLightPixel(A &a, const MIPContext *ctx);
void FireLightPixel(A &a, const MIPContext *ctx);
void HighlightRgbPixel(A &a, const MIPContext *ctx);
void HighlightLumaPixel(A &a, const MIPContext *ctx);
void AutoExposurePixel(A &a, const MIPContext *ctx);
void WhiteBalancePixel(A &a, const MIPContext *ctx);
void MergeLine(A &a, const MIPContext *ctx);
void MergeRgbPixel(A &a, const MIPContext *ctx);
void MergePlanesPixel(A &a, const MIPContext *ctx);
void FocalPixel(A &a, const MIPContext *ctx);
void SpotPixel(A &a, const MIPContext *ctx);
void GridLine(A &a, const MIPContext *ctx);
void GridPixel(A &a, const MIPContext *ctx);
void MirrorPixel(A &a, const MIPContext *ctx);
void MoonlightLumaPixel(A &a, const MIPContext *ctx);
void GlowLine(A &a, const MIPContext *ctx);
void GlowLumaPixel(A &a, const MIPContext *ctx);
void TextureLine(A &a, const MIPContext *ctx);
void TextureLumaPixel(A &a, const MIPContext *ctx);

// Warp, mosaic and straighten (ipdyncode1x1_geometry.cpp).
void WarpLine(A &a, const MIPContext *ctx);
void WarpPixel(A &a, const MIPContext *ctx);
void MosaicLine(A &a, const MIPContext *ctx);
void MosaicPixel(A &a, const MIPContext *ctx);
void StraightenPixel(A &a, const MIPContext *ctx);

// Window effects (ipdyncode1x1_window.cpp).
void EmbossLine(A &a, const MIPContext *ctx);
void EmbossLumaPixel(A &a, const MIPContext *ctx);
void SketchLine(A &a, const MIPContext *ctx);
void SketchLumaPixel(A &a, const MIPContext *ctx);
void FocusPixel(A &a, const MIPContext *ctx);
void DespeckleLine(A &a, const MIPContext *ctx);
void DespecklePixel(A &a, const MIPContext *ctx);
void SharpenPixel(A &a, const MIPContext *ctx);
void BlurLine(A &a, const MIPContext *ctx);
void BlurPixel(A &a, const MIPContext *ctx);
void CartoonLine(A &a, const MIPContext *ctx);
void CartoonPixel(A &a, const MIPContext *ctx);
void OilLine(A &a, const MIPContext *ctx);
void OilPixel(A &a, const MIPContext *ctx);

}  // namespace mipdyn

#endif
