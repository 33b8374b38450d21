// Which effects and formats get a generated per-pixel kernel, and what it is made of.
//
// Effects whose portable result comes from floating point (luma from float or double weights,
// the matrix of water colour, moon night, the sRGB curves at run time) or from algorithms the
// per-pixel form does not reproduce stay on the portable kernels: PlanEffect returns false.
#include "effects/ipdyncode_steps.h"
#include "qvui/qvcolor.h"

namespace mipdyn {
namespace {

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
