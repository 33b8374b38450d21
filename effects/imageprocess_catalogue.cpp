// The effect catalogue: every effect ID with its parameter block, the colour classes it accepts
// and supports, its window, its chroma handling and its fusion sets; the set-up of one list
// entry (parameters, clamps, tables, plane flags, window) and the catalogue queries.
#include <cstring>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

// How MGetBackUpInfo finds the reach of an effect, in lines above and below and in columns left
// and right: a fixed value, a parameter word, or a computation over the geometry.
enum Window : MUInt8 {
  kWinPoint,
  kWinOne,
  kWinParam,
  kWinFocus,
  kWinStraighten,
  kWinWarp,
  kWinAutoFix
};
// The shape of the caller's parameter block. It decides the size check and the copy in
// MGetEffectParaToIP. Preset effects take no block, because SetUpHue writes their values.
enum ParamKind : MUInt8 { kParNone, kParWords, kParTwoWords, kParByte, kParTexture, kParPreset };
// What happens to the planes of a YUV image beside the kernel's work; SetYuvFlags translates this
// into plane flags and fill values, and ignores it for RGB and grey.
enum YuvFlags : MUInt8 { kYuvNone, kYuvCopy, kYuvFill, kYuvGreyCopyFill, kYuvByMode, kYuvMoon };

constexpr MUInt32 R = kCatRgb, G = kCatGrey, Y = kCatYuv;

struct EffectDesc {
  MUInt32 id;
  ParamKind par;
  MInt32 size;  // bytes, for kParWords / kParTwoWords / kParByte
  // Set-up in MGetEffectTInfo tests this mask, while the MIPIsSupport query tests the next one.
  // They can differ: the blur row accepts RGB in set-up but answers 1 for grey and YUV too.
  MUInt32 classes;
  MUInt32 support;
  // Answer of MIPIsSameInOutArea. It is separate from the window: several rows with kWinPoint have
  // false here.
  bool point;
  Window window;
  YuvFlags yuv;
};

// One row per effect ID, in the field order of EffectDesc. Find scans it from the top, so a second
// row with the same ID would have no effect. A support mask of 0 makes MIPIsSupport answer 0 for
// every colour ID, even where set-up accepts the effect.
constexpr EffectDesc kEffects[] = {
    {MIP_EFFECT_MERGE, kParTwoWords, 8, R | G | Y, R | G | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_FILL_COLOR, kParTwoWords, 8, R | G | Y, R | G | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_BRIGHT_CONTRAST, kParWords, 8, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_HUE_SATURATION, kParWords, 8, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_AUTO_LEVEL, kParWords, 48, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_GREY, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvGreyCopyFill},
    {MIP_EFFECT_NEGATIVE, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_SHARPEN, kParWords, 4, R | G | Y, R | G | Y, false, kWinOne, kYuvCopy},
    {MIP_EFFECT_BLUR, kParWords, 4, R, R | G | Y, false, kWinParam, kYuvNone},
    {MIP_EFFECT_DESPECKLE, kParNone, 0, R | G, R | G, false, kWinOne, kYuvNone},
    {MIP_EFFECT_EMBOSS, kParWords, 8, R | G | Y, R | G | Y, false, kWinParam, kYuvByMode},
    {MIP_EFFECT_SKETCH, kParWords, 8, R | G | Y, R | G | Y, false, kWinOne, kYuvByMode},
    {MIP_EFFECT_COLOR_CHANNELS, kParWords, 12, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_DITHER, kParNone, 0, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_SOLARIZE, kParNone, 0, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_OIL_PAINT, kParWords, 4, R, R | G, false, kWinParam, kYuvNone},
    {MIP_EFFECT_WARP, kParWords, 8, R | G | Y, R | G | Y, false, kWinWarp, kYuvNone},
    {MIP_EFFECT_NOISE, kParWords, 4, R | G | Y, R | G | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_OLD_PHOTO, kParNone, 0, R | Y, R | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_GREY_NEGATIVE, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvFill},
    {MIP_EFFECT_MIRROR, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_SPOTLIGHT, kParWords, 12, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_CARTOON, kParWords, 8, R | G | Y, R | G | Y, false, kWinParam, kYuvFill},
    {MIP_EFFECT_POSTERIZE, kParWords, 4, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_HUE_PRESET_VIVID, kParPreset, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_MOONLIGHT, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvMoon},
    {MIP_EFFECT_BRIGHTEN, kParNone, 0, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_FOCUS, kParWords, 12, R | G | Y, R | G | Y, false, kWinFocus, kYuvCopy},
    {MIP_EFFECT_HUE_PRESET_MUTED, kParPreset, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_GLOW, kParNone, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvCopy},
    {MIP_EFFECT_CARTOON_COLOR, kParWords, 8, R | G | Y, R | G | Y, false, kWinParam, kYuvCopy},
    {MIP_EFFECT_TEXTURE, kParTexture, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvCopy},
    {MIP_EFFECT_GRID3D, kParWords, 4, R | G | Y, R | G | Y, true, kWinPoint, kYuvCopy},
    {MIP_EFFECT_TEXTURE2, kParTexture, 0, R | G | Y, R | G | Y, true, kWinPoint, kYuvCopy},
    {MIP_EFFECT_NEON, kParNone, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_FIRE_LIGHT, kParNone, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_WATER_COLOR, kParNone, 0, R | G | Y, R, false, kWinOne, kYuvCopy},
    {MIP_EFFECT_MOSAIC, kParWords, 4, R | G | Y, R | G | Y, false, kWinParam, kYuvNone},
    {MIP_EFFECT_STRAIGHTEN, kParWords, 8, R | G | Y, R | G | Y, false, kWinStraighten, kYuvNone},
    {MIP_EFFECT_AUTO_LEVEL2, kParWords, 48, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_AUTO_COLOR, kParWords, 48, R | G, R | G, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_AUTO_EXPOSURE, kParWords, 48, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_WARM, kParNone, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_COOL, kParNone, 0, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_HIGHLIGHT_SHADOW, kParWords, 16, R | G | Y, R | G | Y, true, kWinPoint, kYuvCopy},
    {MIP_EFFECT_WHITE_BALANCE, kParWords, 12, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_FOCAL_BW, kParWords, 12, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_DYNAMIC_LIGHTING, kParWords, 264, R, R, true, kWinPoint, kYuvNone},
    {MIP_EFFECT_MOON_NIGHT, kParNone, 0, R, R | G | Y, false, kWinPoint, kYuvNone},
    {MIP_EFFECT_GPEN, kParNone, 0, R | G | Y, R, false, kWinPoint, kYuvFill},
    {MIP_EFFECT_CONTRAST_STRETCH, kParNone, 0, R, R, false, kWinPoint, kYuvNone},
    {MIP_EFFECT_CURVE, kParByte, 1, R, R, false, kWinPoint, kYuvNone},
    {MIP_EFFECT_MODULO, kParWords, 4, R | G | Y, 0, false, kWinParam, kYuvCopy},
    {MIP_EFFECT_MILKY, kParNone, 0, R, 0, false, kWinOne, kYuvNone},
    {MIP_EFFECT_AUTO_FIX, kParWords, 120, R, 0, false, kWinAutoFix, kYuvNone},
};

const EffectDesc *Find(MUInt32 id) {
  for (const EffectDesc &d : kEffects)
    if (d.id == id) return &d;
  return nullptr;
}

// Membership alone counts here, not order. Set B is derived from this list by taking out the three
// automatic level and colour effects, so an ID added here joins both sets unless MipInFusionSetB
// excludes it.
constexpr MUInt32 kSetA[] = {MIP_EFFECT_BRIGHT_CONTRAST,
                             MIP_EFFECT_AUTO_LEVEL,
                             MIP_EFFECT_NEGATIVE,
                             MIP_EFFECT_COLOR_CHANNELS,
                             MIP_EFFECT_SOLARIZE,
                             MIP_EFFECT_POSTERIZE,
                             MIP_EFFECT_BRIGHTEN,
                             MIP_EFFECT_AUTO_LEVEL2,
                             MIP_EFFECT_AUTO_COLOR,
                             MIP_EFFECT_WARM,
                             MIP_EFFECT_COOL};

constexpr MInt32 kMaxRadius = 32767;

// The reach of the straighten effect, from the angle and the source size.
MInt32 StraightenReach(MInt32 angle, MInt32 w, MInt32 h) {
  // Bring the angle into -180 to 180: 270 becomes -90. The remainder keeps the sign of the angle,
  // hence the two corrections.
  MInt32 a = angle % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  const double r = a * 3.1415926 / 180.0;
  const double s = std::fabs(std::sin(r)), c = std::fabs(std::cos(r));
  const double longer = w > h ? w : h, shorter = w > h ? h : w;
  // The divisor grows with the tilt and the aspect ratio: 1 at 0 degrees, and about 1.333 for 640
  // x 480 at 90 degrees.
  const double q = c + longer / shorter * s;
  const double hw = w * 0.5, hh = h * 0.5;
  const double t = -std::trunc(hh) * std::cos(r), u = std::trunc(hw) * std::sin(r);
  // Adding 0.5 before the floor rounds to the nearest integer, for negative values as well. The
  // two sums cover both signs of the sine term, and the larger one is used below.
  const MInt64 e1 = MInt64(std::floor((t + u) / q + 0.5)),
               e2 = MInt64(std::floor((t - u) / q + 0.5));
  // Worked example, 640 x 480 at 90 degrees: t is about 0 and u is 320, so e1 is 240 and e2 is
  // -240. The reach is 240 + 320 + 1 = 561. At 0 degrees it is -240 + 320 + 1 = 81.
  MInt64 reach = (e1 > e2 ? e1 : e2) + MInt64(std::trunc(hw > hh ? hw : hh)) + 1;
  if (reach < 0) reach = 0;
  return MInt32(reach);
}

// The warp's reach: the largest displacement over the whole destination.
MInt32 WarpReach(const MIPContext *ctx) {
  // The table must already be in ctx->lut, which is why MGetEffectTInfo calls MipBuildTable before
  // MGetBackUpInfo.
  const MInt32 *table = reinterpret_cast<const MInt32 *>(ctx->lut);
  const MInt32 w = ctx->dstWidth, h = ctx->dstHeight;
  MInt32 m = 0;
  for (MInt32 y = 0; y < h; ++y) {
    // The upper half of a row's table word decides whether the row counts; at 1024 or more the
    // whole row is skipped and adds nothing to the reach.
    if ((MUInt32(table[1024 + y]) >> 16) >= 1024) continue;
    for (MInt32 x = 0; x < w; ++x) {
      MInt32 sx, sy;
      MipWarpSource(table, w, h, x, y, &sx, &sy);
      // Horizontal and vertical displacement go into one maximum, since the caller uses the same
      // number for lines and columns. A pixel at (10, 20) with its source at (13, 15) gives 3 and
      // 5, so 5 counts.
      const MInt32 dx = sx > x ? sx - x : x - sx, dy = sy > y ? sy - y : y - sy;
      if (dx > m) m = dx;
      if (dy > m) m = dy;
    }
  }
  return m;
}

// Translates the row's chroma handling into stage flags. For RGB, grey and kYuvNone it returns
// without writing, so the stage keeps whatever values the caller put there.
void SetYuvFlags(MIPContext *ctx, const EffectDesc &d, MIPStage *stage) {
  const MInt32 cls = ctx->pix.lClass;
  if (cls == MIP_CLASS_RGB || cls == MIP_CLASS_GREY) return;
  MInt32 flags = 0, f1 = 0, f2 = 0;
  switch (d.yuv) {
    case kYuvCopy:
      flags = kMipCopyChroma;
      break;
    case kYuvFill:
      // 128 is the neutral chroma value for 8-bit samples, so the filled planes carry no colour.
      flags = kMipFillChroma, f1 = f2 = 128;
      break;
    case kYuvGreyCopyFill:
      flags = kMipCopyPlane0 | kMipFillChroma, f1 = f2 = 128;
      break;
    case kYuvByMode:
      // The second parameter word selects the mode for emboss and sketch: non-zero gives neutral
      // chroma, zero keeps the source's chroma. ClampParams leaves this word alone for both
      // effects.
      if (ctx->param[1] != 0)
        flags = kMipFillChroma, f1 = f2 = 128;
      else
        flags = kMipCopyChroma;
      break;
    case kYuvMoon:
      // Two unequal constants instead of 128, so the whole image gets one uniform tint.
      flags = kMipFillChroma, f1 = 147, f2 = 110;
      break;
    default:
      return;
  }
  stage->planeFlags = flags;
  stage->fillValue[1] = f1;
  stage->fillValue[2] = f2;
}

// Clamps of the parameter words that set-up applies before the tables.
MRESULT ClampParams(MIPContext *ctx) {
  MInt32 *p = ctx->param;
  const MInt32 cls = ctx->pix.lClass;
  switch (ctx->effectId) {
    case MIP_EFFECT_SHARPEN:
      p[0] = MipClampI(p[0], 0, 100);
      break;
    case MIP_EFFECT_BLUR:
      // Turns a strength into an odd size: 5 becomes 11, and anything below 1 becomes 3. Large
      // input is caught before the doubling, so 2 * p[0] + 1 cannot overflow; 32767 still gives
      // 65535, and 32768 gives 65536.
      p[0] = p[0] < 1 ? 3 : (p[0] > 32767 ? 65536 : 2 * p[0] + 1);
      break;
    case MIP_EFFECT_EMBOSS:
      p[0] = MipClampI(p[0], 1, 255);
      break;
    case MIP_EFFECT_SKETCH:
      p[0] = MipClampI(p[0], 0, 255);
      // Outside RGB the clamped value is scaled down and truncated: 100 becomes 80.
      if (cls != MIP_CLASS_RGB) p[0] = MInt32(p[0] * 0.8);
      break;
    case MIP_EFFECT_OIL_PAINT:
      p[0] = MipClampI(p[0], 1, 15);
      break;
    case MIP_EFFECT_NOISE:
      p[0] = MipClampI(p[0], 1, 32);
      break;
    case MIP_EFFECT_SPOTLIGHT:
    case MIP_EFFECT_FOCUS:
    case MIP_EFFECT_FOCAL_BW:
      // For the spotlight the lower bound is the value itself, so a zero or negative p[0] passes
      // unchanged; the other two effects raise it to at least 1.
      p[0] = MipClampI(p[0], ctx->effectId == MIP_EFFECT_SPOTLIGHT ? p[0] : 1, kMaxRadius);
      p[1] = MipClampI(p[1], 0, ctx->srcWidth);
      p[2] = MipClampI(p[2], 0, ctx->srcHeight);
      break;
    case MIP_EFFECT_CARTOON:
    case MIP_EFFECT_CARTOON_COLOR:
      p[0] = MipClampI(p[0], 1, 7);
      p[1] = MipClampI(p[1], 2, 20);
      break;
    case MIP_EFFECT_GRID3D: {
      const MInt32 longer = ctx->srcWidth > ctx->srcHeight ? ctx->srcWidth : ctx->srcHeight;
      // The upper bound is held at 2 or more, so the range stays valid even for a source one pixel
      // in size.
      p[0] = MipClampI(p[0], 2, longer > 2 ? longer : 2);
      break;
    }
    case MIP_EFFECT_MOSAIC: {
      // Rounds up to a power of two from 2 to 256: 20 becomes 32, 300 becomes 256, and zero or
      // less becomes 2. The result is also the window reach.
      MInt32 n = 2;
      while (n < p[0] && n < 256) n <<= 1;
      p[0] = n;
      break;
    }
    case MIP_EFFECT_HIGHLIGHT_SHADOW:
      for (int k = 0; k < 4; ++k) p[k] = MipClampI(p[k], -100, 100);
      break;
    case MIP_EFFECT_CURVE:
      if ((p[0] & 0xFF) > 2) return MERR_INVALID_PARAM;
      break;
    case MIP_EFFECT_MODULO:
      p[0] = MipClampI(p[0], 1, 20);
      break;
    case MIP_EFFECT_AUTO_FIX:
      if (p[4] < -99) p[4] = -99;
      // These indices fit the block: 120 bytes are 30 words, 0 to 29. Word 28 is left as given and
      // later selects the reach in MGetBackUpInfo.
      for (int k = 15; k <= 18; ++k) p[k] = MipClampI(p[k], 0, 255);
      p[19] = MipClampI(p[19], -100, 100);
      p[20] = MipClampI(p[20], -100, 100);
      break;
    case MIP_EFFECT_TEXTURE:
    case MIP_EFFECT_TEXTURE2: {
      MIPTextureParam t;
      // The parameter words hold a whole structure here. It is copied out, checked and copied
      // back, which avoids reading the word array through a pointer of another type. The colour ID
      // was already checked in MGetEffectParaToIP.
      std::memcpy(&t, p, sizeof t);
      // The pitch is compared with the width directly because the accepted textures are 8-bit
      // grey, one byte per pixel.
      if (!t.texture.plane[0] || t.texture.width < 1 || t.texture.height < 1 ||
          t.texture.pitch[0] < t.texture.width)
        return MERR_INVALID_PARAM;
      t.mode = MipClampI(t.mode, 0, 2);
      std::memcpy(p, &t, sizeof t);
      break;
    }
    default:
      break;
  }
  return MERR_NONE;
}

// Merge and fill: opacity, merge and overlay flags, fill colour.
void SetUpMerge(MIPContext *ctx, const MIPEffect &e) {
  MInt32 opacity = 0;
  if (e.pParam) std::memcpy(&opacity, e.pParam, sizeof opacity);
  // Limits the opacity to 1 to 100: 0 becomes 1 and 150 becomes 100.
  opacity = opacity < 1 ? 1 : (opacity > 99 ? 100 : opacity);
  // The limited value also goes back into the caller's own block, so that block must be writable
  // and the caller sees the change.
  if (e.pParam) std::memcpy(e.pParam, &opacity, sizeof opacity);
  ctx->param[0] = opacity;
  ctx->mergeFlag = 1;
  if (e.dwEffectID == MIP_EFFECT_MERGE) {
    ctx->hasOverlay = 1;
    return;
  }
  ctx->hasOverlay = 0;
  MByte rgb[3];
  // The fill colour is in bytes 4 to 6 of the 8-byte block, right after the opacity word.
  std::memcpy(rgb, reinterpret_cast<const MByte *>(e.pParam) + 4, 3);
  for (int k = 0; k < 3; ++k) {
    if (ctx->pix.lClass == MIP_CLASS_RGB) {
      ctx->fill[k] = rgb[k];
      continue;
    }
    // Outside RGB each channel takes one matrix row of four floats: three weights for the colour
    // bytes and an offset. The result is limited to a byte.
    const MFloat *m = ctx->rgb2yuv + 4 * k;
    const MFloat v = m[0] * MFloat(rgb[0]) + m[1] * MFloat(rgb[1]) + m[2] * MFloat(rgb[2]) + m[3];
    ctx->fill[k] = MipClamp255(QvDoubleToInt32(v));
  }
}

// Hue group: hue in degrees, saturation turned into the kernel's factor, the clamp enables.
void SetUpHue(MIPContext *ctx) {
  MInt32 *p = ctx->param;
  // Presets bring no parameter block, so their hue and saturation are set here before the common
  // conversion below.
  if (ctx->effectId == MIP_EFFECT_HUE_PRESET_VIVID) p[0] = 0, p[1] = 50;
  if (ctx->effectId == MIP_EFFECT_HUE_PRESET_MUTED) p[0] = 0, p[1] = -70;
  p[0] = MipClampI(p[0], -180, 180);
  const MInt32 s = p[1];
  // The sign is reversed and 100 percent becomes 65536: saturation 50 gives -32768, -70 gives
  // 45875, and -100 or lower gives 65536. Values above 100 count as 100.
  p[1] = s <= -101 ? 65536 : MInt32(-(MInt64(s < 100 ? s : 100) * 65536 / 100));
  for (int k = 0; k < 3; ++k) {
    // A positive factor means reduced saturation and enables the upper clamp; zero or a negative
    // factor enables the lower one. The other set of flags is not cleared here.
    if (p[1] > 0)
      ctx->clampUpper[k] = 1;
    else
      ctx->clampLower[k] = 1;
  }
}

bool IsHueGroup(MUInt32 id) {
  return id == MIP_EFFECT_HUE_SATURATION || id == MIP_EFFECT_HUE_PRESET_VIVID ||
         id == MIP_EFFECT_HUE_PRESET_MUTED || id == MIP_EFFECT_NEON;
}

// Effects whose kernels exist only for some formats; elsewhere they would copy the image while
// reporting success.
bool KernelTakes(const MIPPixelInfo &pix, MUInt32 id) {
  // This test is narrower than the class mask, which cannot tell one RGB format from another.
  const bool rgb888 = pix.dwColorID == QVCOLOR_RGB888 || pix.dwColorID == QVCOLOR_BGR888;
  switch (id) {
    case MIP_EFFECT_BLUR:
    case MIP_EFFECT_OIL_PAINT:
    case MIP_EFFECT_MILKY:
    case MIP_EFFECT_AUTO_FIX:
    case MIP_EFFECT_CURVE:
      return rgb888;
    case MIP_EFFECT_MODULO:
      // Modulo also takes three-plane images whose chroma is halved in both directions.
      return rgb888 || (pix.lPlanes == 3 && pix.lHDiv[1] == 2 && pix.lVDiv[1] == 2);
    default:
      return true;
  }
}

}  // namespace

// Any class other than RGB and grey counts as YUV.
MUInt32 MipClassBit(MInt32 pixClass) {
  if (pixClass == MIP_CLASS_RGB) return kCatRgb;
  if (pixClass == MIP_CLASS_GREY) return kCatGrey;
  return kCatYuv;
}

bool MipInFusionSetA(MUInt32 id) {
  for (MUInt32 a : kSetA)
    if (a == id) return true;
  return false;
}

bool MipInFusionSetB(MUInt32 id) {
  return MipInFusionSetA(id) && id != MIP_EFFECT_AUTO_LEVEL && id != MIP_EFFECT_AUTO_LEVEL2 &&
         id != MIP_EFFECT_AUTO_COLOR;
}

// The tests for single effects must come before the ID range at the end, because they depend on
// the colour format or exclude an ID outright. Catalogue effects outside the range answer false.
bool MipGeneratesCode(MUInt32 id, MUInt32 colorId) {
  if (!Find(id)) return false;
  if (id == MIP_EFFECT_MERGE || id == MIP_EFFECT_FILL_COLOR) return colorId != QVCOLOR_NV21;
  if (id == MIP_EFFECT_SHARPEN) return colorId == QVCOLOR_RGB565 || colorId == QVCOLOR_BGR565;
  if (id == MIP_EFFECT_BLUR || id == MIP_EFFECT_OIL_PAINT) return false;
  return id >= 0x1300 && id <= 0x4D00 && id != MIP_EFFECT_WATER_COLOR;
}

// Checks the caller's block and copies it to dst, which must have room for the largest block.
// Effects without a block return success, leave dst untouched and ignore block and size.
MRESULT MGetEffectParaToIP(MUInt32 id, MInt32 *dst, const MVoid *block, MInt32 size) {
  const EffectDesc *d = Find(id);
  if (!d) return MERR_UNSUPPORTED;
  switch (d->par) {
    case kParNone:
    case kParPreset:
      return MERR_NONE;
    case kParTexture:
      if (size != MInt32(sizeof(MIPTextureParam)) || !block) return MERR_INVALID_PARAM;
      {
        MIPTextureParam t;
        std::memcpy(&t, block, sizeof t);
        if (t.texture.colorId != QVCOLOR_GRAY8 && t.texture.colorId != QVCOLOR_GRAY8_YCBCR)
          return MERR_INVALID_PARAM;
        std::memcpy(dst, &t, sizeof t);
      }
      return MERR_NONE;
    case kParByte:
      if (size != 1 || !block) return MERR_INVALID_PARAM;
      // The byte is widened to a full word, so the upper bits of dst[0] are zero.
      dst[0] = *static_cast<const MByte *>(block);
      return MERR_NONE;
    case kParTwoWords:
    case kParWords:
      // The size must match the catalogue exactly; a longer block is refused just like a shorter
      // one.
      if (size != d->size || !block) return MERR_INVALID_PARAM;
      std::memcpy(dst, block, MDWord(d->par == kParTwoWords ? 8 : size));
      return MERR_NONE;
  }
  return MERR_UNSUPPORTED;
}

// Relies on ctx->effectId and on parameters that are already clamped. For a blur strength of 5,
// p[0] is 11 by now, so the stage gets 11 lines on each side and a window of 23.
MRESULT MGetBackUpInfo(MIPContext *ctx, MInt32 *windowSum, MIPStage *stage) {
  const EffectDesc *d = Find(ctx->effectId);
  if (!d) return MERR_UNSUPPORTED;
  MInt32 lines = 0, cols = 0;
  switch (d->window) {
    case kWinPoint:
      break;
    case kWinOne:
      lines = cols = 1;
      break;
    case kWinAutoFix:
      lines = cols = ctx->param[28] != 0 ? 16 : 1;
      break;
    case kWinParam:
      lines = cols = ctx->param[0];
      break;
    case kWinFocus:
      // Focus reaches sideways but not up or down: lines stays 0 and the window is one line high.
      cols = 4;
      break;
    case kWinStraighten:
      lines = cols = StraightenReach(ctx->param[0], ctx->srcWidth, ctx->srcHeight);
      break;
    case kWinWarp:
      lines = cols = WarpReach(ctx) + 1;
      break;
  }
  stage->above = stage->below = lines;
  stage->colsLeft = stage->colsRight = cols;
  // The centre line plus the reach on both sides. The height is added to *windowSum, not stored,
  // so the sum runs over the list and the caller must initialise it.
  stage->windowHeight = 2 * lines + 1;
  *windowSum += stage->windowHeight;
  return MERR_NONE;
}

// Sets up the list entry at ctx->curIndex. The steps depend on each other: parameters are copied,
// converted and clamped, then tables are built from them, and the window comes last because it
// reads both. After an error, ctx may already hold the new effect ID and parameters.
MRESULT MGetEffectTInfo(MIPContext *ctx, const MIPEffectList *list, MInt32 *windowSum,
                        MIPStage *stage) {
  const MIPEffect &e = list->pEffects[ctx->curIndex];
  const EffectDesc *d = Find(e.dwEffectID);
  if (!d) return MERR_UNSUPPORTED;
  // Set before the other steps because SetUpHue, ClampParams and MGetBackUpInfo choose their case
  // by it.
  ctx->effectId = e.dwEffectID;
  MRESULT r = MGetEffectParaToIP(e.dwEffectID, ctx->param, e.pParam, e.lParamSize);
  if (r != MERR_NONE) return r;
  if (!(d->classes & MipClassBit(ctx->pix.lClass))) return MERR_UNSUPPORTED;
  const MUInt32 id = e.dwEffectID;
  if (!KernelTakes(ctx->pix, id)) return MERR_UNSUPPORTED;
  // Merge and fill leave early: their opacity is limited in SetUpMerge, and they skip the table
  // build and the chroma flags.
  if (id == MIP_EFFECT_MERGE || id == MIP_EFFECT_FILL_COLOR) {
    SetUpMerge(ctx, e);
    return MGetBackUpInfo(ctx, windowSum, stage);
  }
  if (IsHueGroup(id)) SetUpHue(ctx);
  r = ClampParams(ctx);
  if (r != MERR_NONE) return r;
  r = MipBuildTable(ctx);
  if (r != MERR_NONE) return r;
  SetYuvFlags(ctx, *d, stage);
  return MGetBackUpInfo(ctx, windowSum, stage);
}

MInt32 MIPIsSupport(MUInt32 colorId, MUInt32 effectId) {
  const EffectDesc *d = Find(effectId);
  if (!d) return 0;
  MUInt32 bit;
  // The top four bits of the colour ID give the class; an ID with any other value there is
  // unsupported.
  switch (colorId >> 28) {
    case 1:
      bit = kCatRgb;
      break;
    case 6:
      bit = kCatGrey;
      break;
    case 5:
      bit = kCatYuv;
      break;
    default:
      return 0;
  }
  return (d->support & bit) ? 1 : 0;
}

MInt32 MIPIsSameInOutArea(MUInt32 effectId) {
  // These two IDs answer 1 before the catalogue is consulted, whatever their row says. For the
  // rest, an unknown ID answers 0.
  if (effectId == 0x1500 || effectId == 0x1900) return 1;
  const EffectDesc *d = Find(effectId);
  return d && d->point ? 1 : 0;
}

// A list is mergeable from two entries up, and one entry outside set A rejects it all. Unlike
// MIPIsSupEffMerge, the order of the effects plays no part.
MInt32 MIPMergeable(MUInt32 colorId, const MIPEffectList *list) {
  if (!list || !list->pEffects || list->lEffectCount < 2) return 0;
  if (((colorId >> 28) & 7u) == 0) return 0;
  for (MInt32 i = 0; i < list->lEffectCount; ++i)
    if (!MipInFusionSetA(list->pEffects[i].dwEffectID)) return 0;
  return 1;
}

// The order matters: auto level followed by warm answers 1, but warm followed by auto level
// answers 0, because set B leaves auto level out.
MInt32 MIPIsSupEffMerge(MUInt32 firstId, MUInt32 secondId) {
  return MipInFusionSetA(firstId) && MipInFusionSetB(secondId) ? 1 : 0;
}
