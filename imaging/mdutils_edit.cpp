// Bitmap editing: crop, quarter turns, mirroring, resampling and colour conversion in one pass
// of the post-processor (created for the call and destroyed at its end), the dithered path to
// 5-6-5, one colour to YUV, and the fill of a rectangle through an optional mask.
#include <cstdint>

#include "imaging/mdutils_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

// Bits of the callers' flip argument. They are 1 and 2, while the post-processor's mirror bits are
// 2 and 4, so RunPass translates them one at a time and drops any other bit.
constexpr MInt32 kFlipLeftRight = 1;
constexpr MInt32 kFlipTopBottom = 2;
// Post-processor flags: bit 0 swaps the axes, bit 1 mirrors left-right, bit 2 top-bottom.
constexpr MInt32 kPPMirrorLeftRight = 2;
constexpr MInt32 kPPMirrorTopBottom = 4;

// Adds a clockwise turn to flags that may already hold mirrors. XOR is used because two mirrors on
// the same side cancel: a left-right flip (2) with a turn of 90 gives 2 ^ 3 = 1, a plain swap of
// the axes. Angles other than the four listed, such as -90 or 360, return false and leave the
// flags alone, so the function is also the validity test for the angle.
bool AngleFlags(MInt32 angle, MInt32 *flags) {
  switch (angle) {
    case 0:
      return true;
    case 90:
      *flags ^= 3;
      return true;
    case 180:
      *flags ^= 6;
      return true;
    case 270:
      *flags ^= 5;
      return true;
    default:
      return false;
  }
}

bool Is565(MUInt32 id) {
  return id == QVCOLOR_RGB565 || id == QVCOLOR_BGR565;
}

MRECT Whole(const MBITMAP *bm) {
  return MRECT{0, 0, bm->width, bm->height};
}

// The checks every form of the general operation makes first: 0, or the code to return.
MRESULT CheckArguments(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect,
                       const MRECT *dstRect, MInt32 angle) {
  // A scratch value: here AngleFlags serves to validate the angle, and RunPass works out the real
  // flags later.
  MInt32 flags = 0;
  if (src == nullptr || dst == nullptr || srcRect == nullptr || dstRect == nullptr ||
      !AngleFlags(angle, &flags)) {
    return MERR_INVALID_PARAM;
  }
  // Sizes are tested before the rectangles, so a bitmap with a zero or negative side reports
  // "unsupported" and not "invalid parameter".
  if (dst->height <= 0 || dst->width <= 0 || src->height <= 0 || src->width <= 0) {
    return MERR_UNSUPPORTED;
  }
  if (!MdUtilIsRectValid(srcRect, src->width, src->height) ||
      !MdUtilIsRectValid(dstRect, dst->width, dst->height)) {
    return MERR_INVALID_PARAM;
  }
  // The destination's planes are looked at after the source's have passed, so when both are bad
  // the source's code is returned.
  MRESULT r = MdCheckBitmapPlanes(src);
  if (r == MERR_NONE) r = MdCheckBitmapPlanes(dst);
  return r;
}

// The planes of a bitmap advanced to the rectangle's top-left pixel (offsets in pointer width).
void PlanesAt(const MBITMAP *bm, const MRECT *rect, MByte **planes) {
  // These starting values describe one plane of 8-bit samples without subsampling; the lookup
  // replaces them with the layout of the bitmap's format.
  MUInt32 hSub = 1, vSub = 1, bpp = 8, count = 1, interleave = 1;
  MdUtilsFormatColorIDEx(bm->colorId, &hSub, &vSub, &bpp, &count, &interleave);
  const intptr_t bytes = intptr_t(bpp / 8);
  planes[0] = bm->plane[0] + intptr_t(rect->left) * bytes + intptr_t(rect->top) * bm->pitch[0];
  planes[1] = bm->plane[1];
  planes[2] = bm->plane[2];
  // Formats with another plane count pass planes 1 and 2 through unmoved.
  if (count == 3) {
    const intptr_t row = intptr_t(rect->top / MInt32(vSub));
    // The multiplication comes before the division so that the offset is rounded down once. With
    // 8-bit samples, hSub and vSub of 2 and interleave 1, a corner at left 5, top 3 gives chroma
    // column 2 and row 1.
    const intptr_t offset = bytes * (intptr_t(rect->left) * MInt32(interleave) / MInt32(hSub));
    planes[1] = bm->plane[1] + offset + row * bm->pitch[1];
    planes[2] = bm->plane[2] + offset + row * bm->pitch[2];
  }
}

// One pass of the post-processor, after the argument checks.
MRESULT RunPass(MHandle mgr, const MBITMAP *src, MBITMAP *dst, const MRECT *srcRect,
                const MRECT *dstRect, MInt32 angle, MInt32 flip, MInt32 dither) {
  MPPParam param{};
  MImageInfo srcInfo{}, dstInfo{};
  // The two descriptions take their sizes from the rectangles. That is why the plane pointers are
  // moved to the rectangles' corners below and MPProcess is given no rectangle of its own.
  MRESULT r = MdUtilInitPPPara(src, dst, srcRect, dstRect, &param, &srcInfo, &dstInfo);
  if (r != MERR_NONE) return r;
  MInt32 flags = 0;
  // The flips must go in before the angle. They are set with OR, which cannot cancel a bit:
  // starting from the 3 of a 90 degree turn, OR with 2 would stay 3, where turn plus flip needs 1.
  if (flip & kFlipLeftRight) flags |= kPPMirrorLeftRight;
  if (flip & kFlipTopBottom) flags |= kPPMirrorTopBottom;
  AngleFlags(angle, &flags);
  param.dwFlags = flags;
  // Zero keeps whatever MdUtilInitPPPara chose.
  if (dither != 0) param.dwDither = dither;
  MdPPWrapper *wrapper = nullptr;
  MPPHandle pp = nullptr;
  r = MdPPWrapperCreateEx(mgr, &wrapper, &dstInfo, &srcInfo, &param, &pp);
  if (r == MERR_NONE) {
    MByte *dstPlanes[3], *srcPlanes[3];
    PlanesAt(dst, dstRect, dstPlanes);
    PlanesAt(src, srcRect, srcPlanes);
    r = MPProcess(pp, dstPlanes, nullptr, dst->pitch, srcPlanes, src->pitch);
  }
  // Also reached when the creation failed and the wrapper may still be null, which the call
  // accepts. pp is not released separately: it goes with the wrapper, so it must not be used after
  // this line.
  MdPPWrapperDestroy(wrapper);
  return r;
}

// Failures of the checks and of the pass both leave through the same result list, so callers get
// codes mapped in one way.
MRESULT General(MHandle mgr, const MBITMAP *src, MBITMAP *dst, const MRECT *srcRect,
                const MRECT *dstRect, MInt32 angle, MInt32 flip, MInt32 dither) {
  MRESULT r = CheckArguments(src, dst, srcRect, dstRect, angle);
  if (r == MERR_NONE) r = RunPass(mgr, src, dst, srcRect, dstRect, angle, flip, dither);
  return MdMapResult(r, g_dwResampleReturn);
}

// Sources that may go to 5-6-5 in a single dithered pass. QVCOLOR_YCBCR420P is not among them and
// takes the two-step route.
bool IsPlanarYuv(MUInt32 id) {
  switch (id) {
    case QVCOLOR_YUV444P:
    case QVCOLOR_YUV440P:
    case QVCOLOR_YUV422P:
    case QVCOLOR_YUV420P:
    case QVCOLOR_YVU444P:
    case QVCOLOR_YVU440P:
    case QVCOLOR_YVU422P:
    case QVCOLOR_YVU420P:
      return true;
    default:
      return false;
  }
}

// Converts one colour by running a 1x1 image through the post-processor, so the result follows the
// same conversion, including the manager's settings, as a bitmap would. The outputs are optional
// and keep their values on failure.
MRESULT OneColorToYuv(MHandle mgr, MUInt32 yuvId, MByte red, MByte green, MByte blue, MByte *y,
                      MByte *u, MByte *v) {
  MImageInfo src{QVCOLOR_RGB888, 1, 1, nullptr};
  MImageInfo dst{yuvId, 1, 1, nullptr};
  MPPParam param{};
  param.dwBlockMode = 0x100;
  MdPPWrapper *wrapper = nullptr;
  MPPHandle pp = nullptr;
  MRESULT r = MdPPWrapperCreateEx(mgr, &wrapper, &dst, &src, &param, &pp);
  if (r != MERR_NONE) return r;
  // RGB888 stores blue at the lowest address. The buffers are 16 bytes long to match the pitch of
  // 16 given for each plane.
  MByte pixel[16] = {blue, green, red};
  MByte planes[3][16] = {};
  MByte *dstPlanes[3] = {planes[0], planes[1], planes[2]};
  MByte *srcPlanes[3] = {pixel, nullptr, nullptr};
  const MInt32 pitches[3] = {16, 16, 16};
  const MRECT rect{0, 0, 1, 1};
  r = MPProcess(pp, dstPlanes, &rect, pitches, srcPlanes, pitches);
  MdPPWrapperDestroy(wrapper);
  if (r != MERR_NONE) return r;
  // Written after the pass has succeeded; a caller that needs one component passes null for the
  // others.
  if (y != nullptr) *y = planes[0][0];
  if (u != nullptr) *u = planes[1][0];
  if (v != nullptr) *v = planes[2][0];
  return MERR_NONE;
}

}  // namespace

// The turn is applied first and the flip to the turned image. A difference in size between the
// rectangles, after the turn, is made up by resampling.
MRESULT MdBitmapCropRotFlipResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                    const MRECT *srcRect, const MRECT *dstRect, MInt32 angle,
                                    MInt32 flip) {
  return General(mgr, src, dst, srcRect, dstRect, angle, flip, 0);
}

// Hands the dither value to a single pass whatever the formats are; choosing between one pass and
// two is the work of MdBitmapCropRotFlipResampleEx.
MRESULT MdBitmapCropRotFlipResampleEx_Dither(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                             const MRECT *srcRect, const MRECT *dstRect,
                                             MInt32 angle, MInt32 flip, MInt32 dither) {
  return General(mgr, src, dst, srcRect, dstRect, angle, flip, dither);
}

MRESULT MdBitmapCropRotFlipResampleEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                      const MRECT *srcRect, const MRECT *dstRect, MInt32 angle,
                                      MInt32 flip, MInt32 dither) {
  // General would make these checks too, but the lines below already read both colour ids and the
  // rectangles and size a temporary bitmap from the destination.
  const MRESULT checked = CheckArguments(src, dst, srcRect, dstRect, angle);
  if (checked != MERR_NONE) return MdMapResult(checked, g_dwResampleReturn);
  // Dithering applies to 5-6-5 destinations; for other formats the request is dropped and the
  // plain operation runs.
  if (dither == 0 || !Is565(dst->colorId)) {
    return MdBitmapCropRotFlipResample(mgr, src, dst, srcRect, dstRect, angle, flip);
  }
  if (IsPlanarYuv(src->colorId) && srcRect->bottom == dstRect->bottom && angle == 0 && flip == 0) {
    return MdBitmapCropRotFlipResampleEx_Dither(mgr, src, dst, srcRect, dstRect, 0, 0, dither);
  }
  // Through 4:2:0 of the destination's size, then dithered into the destination rectangle only
  // (the rest of the destination keeps its pixels).
  MBITMAP temp{};
  // The temporary bitmap has the destination's full size, not the rectangle's, so that dstRect is
  // valid in both and needs no shifting between the two passes.
  temp.colorId = QVCOLOR_YUV420P;
  temp.width = dst->width;
  temp.height = dst->height;
  MRESULT r = MdBitmapAlloc(&temp);
  if (r == MERR_NONE)
    r = MdBitmapCropRotFlipResample(mgr, src, &temp, srcRect, dstRect, angle, flip);
  if (r == MERR_NONE) {
    // The same rectangle on both sides makes this pass 1:1. Angle and flip are zero because the
    // first pass has already applied them; repeating them would turn the image twice.
    r = MdBitmapCropRotFlipResampleEx_Dither(mgr, &temp, dst, dstRect, dstRect, 0, 0, dither);
  }
  // Runs after a failed allocation or first pass as well, so no path past the allocation leaves
  // without it.
  MdBitmapFree(&temp);
  // The passes return mapped codes already; this mapping is for a failure of MdBitmapAlloc.
  return MdMapResult(r, g_dwResampleReturn);
}

// The null test has to come first, because Whole reads both bitmaps before the general checks run.
MRESULT MdBitmapFlip(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 flip) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  const MRECT s = Whole(src), d = Whole(dst);
  return MdBitmapCropRotFlipResample(mgr, src, dst, &s, &d, 0, flip);
}

// The destination's size is not adapted to the turn. A 10x6 source turned by 90 needs a 6x10
// destination to stay 1:1; with another size the image is resampled to fit.
MRESULT MdBitmapRotate(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 angle) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  const MRECT s = Whole(src), d = Whole(dst);
  return MdBitmapCropRotFlipResample(mgr, src, dst, &s, &d, angle, 0);
}

MRESULT MdBitmapCrop(MHandle mgr, const MBITMAP *src, MBITMAP *dst, const MRECT *rect) {
  if (src == nullptr || dst == nullptr || rect == nullptr) return MERR_INVALID_PARAM;
  // The cut lands at the destination's origin in its own size, so nothing is scaled and a larger
  // destination keeps its other pixels. The differences are taken in 64 bits because extreme edges
  // would overflow a signed 32-bit subtraction; the general checks then judge the rectangle
  // itself.
  const MRECT d{0, 0, MInt32(int64_t(rect->right) - rect->left),
                MInt32(int64_t(rect->bottom) - rect->top)};
  return MdBitmapCropRotFlipResample(mgr, src, dst, rect, &d, 0, 0);
}

MRESULT MdBitmapResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  const MRECT s = Whole(src), d = Whole(dst);
  return MdBitmapCropRotFlipResample(mgr, src, dst, &s, &d, 0, 0);
}

// Needs no null test here: it reads nothing itself, and CheckArguments covers all four pointers.
MRESULT MdBitmapCropResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst, const MRECT *srcRect,
                             const MRECT *dstRect) {
  return MdBitmapCropRotFlipResample(mgr, src, dst, srcRect, dstRect, 0, 0);
}

// Insists on equal sizes, which makes the resampling below 1:1, so that only the format changes.
MRESULT MdBitmapColorConvert(MHandle mgr, const MBITMAP *src, MBITMAP *dst) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  if (src->width != dst->width || src->height != dst->height) return MERR_UNSUPPORTED;
  return MdBitmapResample(mgr, src, dst);
}

MRESULT MdBitmapResampleEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 dither) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  const MRECT s = Whole(src), d = Whole(dst);
  return MdBitmapCropRotFlipResampleEx(mgr, src, dst, &s, &d, 0, 0, dither);
}

MRESULT MdBitmapColorConvertEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 dither) {
  if (src == nullptr || dst == nullptr) return MERR_INVALID_PARAM;
  if (src->width != dst->width || src->height != dst->height) return MERR_UNSUPPORTED;
  return MdBitmapResampleEx(mgr, src, dst, dither);
}

MRESULT MdUtilRGB2YUV(MHandle mgr, MByte red, MByte green, MByte blue, MByte *y, MByte *u,
                      MByte *v) {
  return OneColorToYuv(mgr, QVCOLOR_YUV420P, red, green, blue, y, u, v);
}

// Differs from MdUtilRGB2YUV in the target format alone, and so in the range of the result:
// without a stored matrix, white has a Y of 255 here and 234 there.
MRESULT MdUtilRGB2YUV_YCbCr(MHandle mgr, MByte red, MByte green, MByte blue, MByte *y, MByte *u,
                            MByte *v) {
  return OneColorToYuv(mgr, QVCOLOR_YCBCR420P, red, green, blue, y, u, v);
}

// ---- fill ----------------------------------------------------------------------------------

namespace {

// c moved towards t by weight / 2^21 of the way, rounded down.
inline MInt32 Blend(MInt32 c, MInt32 t, MInt32 weight) {
  // The shift is taken as arithmetic, so negative steps also round down: at the largest weight,
  // 2073600, going from 0 to 255 ends at 252 and from 255 to 0 at 2. The product stays below 2^31
  // as long as opacity is at most 100.
  return (c + (((t - c) * weight) >> 21)) & 0xFF;
}

// Gives each pixel its blending weight. The mask is borrowed, and its top-left pixel lies on the
// bitmap's origin, not on the corner of the filled rectangle.
struct FillWeights {
  const MBITMAP *mask;
  MInt32 opacity;
  // The weight at (x, y) and whether it came from the mask.
  MInt32 At(MInt32 x, MInt32 y, bool *masked) const {
    // Upper bounds are enough, since Fill has clipped the coordinates to zero or more. Pixels
    // beyond a small mask count as unmasked.
    if (mask != nullptr && x < mask->width && y < mask->height) {
      *masked = true;
      const MInt32 m = mask->plane[0][intptr_t(y) * mask->pitch[0] + x];
      // Mask byte 0 lets the colour through and 255 keeps the old pixel. The largest value is 255
      // * 100 * 81 = 2065500, slightly below the unmasked maximum.
      return (255 - m) * opacity * 81;
    }
    *masked = false;
    return opacity * 81 * 256;
  }
};

void Fill565(MBITMAP *bm, const MRECT &a, MInt32 r, MInt32 g, MInt32 b, const FillWeights &w) {
  const bool redHigh = bm->colorId == QVCOLOR_RGB565;
  // The target for the top five bits is red in RGB565 and blue in BGR565; the lowest five bits
  // take the other one.
  const MInt32 hiT = redHigh ? r : b, loT = redHigh ? b : r;
  const MUInt16 solid = MUInt16(((hiT & 0xF8) << 8) | ((g & 0xFC) << 3) | (loT >> 3));
  for (MInt32 y = a.top; y < a.bottom; ++y) {
    MByte *line = bm->plane[0] + intptr_t(y) * bm->pitch[0];
    for (MInt32 x = a.left; x < a.right; ++x) {
      MByte *q = line + 2 * intptr_t(x);
      bool masked = false;
      const MInt32 weight = w.At(x, y, &masked);
      MUInt32 out;
      // Even the full weight is less than 2^21, so Blend would stop short of the colour; an
      // unmasked pixel at opacity 100 is therefore written directly. Masked pixels are blended at
      // every opacity.
      if (!masked && w.opacity == 100) {
        out = solid;
      } else {
        const MUInt32 p = MUInt32(q[0]) | (MUInt32(q[1]) << 8);
        // Each field is widened to eight bits with its low bits zero, blended there and cut back
        // to its width. From black towards white at opacity 50, a five-bit field reaches 122 and
        // keeps 120.
        const MInt32 hi = Blend(MInt32((p & 0xF800) >> 8), hiT, weight);
        const MInt32 mid = Blend(MInt32((p & 0x7E0) >> 3), g, weight);
        const MInt32 lo = Blend(MInt32((p & 0x1F) << 3), loT, weight);
        out = ((MUInt32(hi) << 8) & 0xF800) | ((MUInt32(mid) << 3) & 0x7E0) | (MUInt32(lo) >> 3);
      }
      q[0] = MByte(out);
      q[1] = MByte(out >> 8);
    }
  }
}

void Fill24(MBITMAP *bm, const MRECT &a, MInt32 r, MInt32 g, MInt32 b, const FillWeights &w) {
  const bool bgr = bm->colorId == QVCOLOR_RGB888;
  // The target in memory order, so that the loop over k needs no knowledge of the format: RGB888
  // has blue first, BGR888 red first.
  const MInt32 t[3] = {bgr ? b : r, g, bgr ? r : b};
  for (MInt32 y = a.top; y < a.bottom; ++y) {
    MByte *line = bm->plane[0] + intptr_t(y) * bm->pitch[0];
    for (MInt32 x = a.left; x < a.right; ++x) {
      MByte *q = line + 3 * intptr_t(x);
      bool masked = false;
      const MInt32 weight = w.At(x, y, &masked);
      for (int k = 0; k < 3; ++k)
        q[k] = MByte(!masked && w.opacity == 100 ? t[k] : Blend(q[k], t[k], weight));
    }
  }
}

// Expects even edges, which Fill provides, so that each chroma sample touched belongs to a 2x2
// block lying wholly inside the area. There is no direct write at opacity 100: luma 0 filled with
// 234 ends at 231.
void Fill420(MBITMAP *bm, const MRECT &a, MInt32 yT, MInt32 uT, MInt32 vT, const FillWeights &w) {
  for (MInt32 y = a.top; y < a.bottom; ++y) {
    MByte *luma = bm->plane[0] + intptr_t(y) * bm->pitch[0];
    MByte *cu = bm->plane[1] + intptr_t(y / 2) * bm->pitch[1];
    MByte *cv = bm->plane[2] + intptr_t(y / 2) * bm->pitch[2];
    for (MInt32 x = a.left; x < a.right; ++x) {
      bool masked = false;
      const MInt32 weight = w.At(x, y, &masked);
      luma[x] = MByte(Blend(luma[x], yT, weight));
      // Chroma is blended once for each 2x2 block, at its top-left pixel and with that pixel's
      // mask weight. Doing it for all four pixels would move the sample four times.
      if (((x | y) & 1) == 0) {
        cu[x / 2] = MByte(Blend(cu[x / 2], uT, weight));
        cv[x / 2] = MByte(Blend(cv[x / 2], vT, weight));
      }
    }
  }
}

MRESULT Fill(MHandle mgr, MBITMAP *bm, MUInt32 color, const MRECT *rect, const MBITMAP *mask,
             MInt32 opacity) {
  if (bm == nullptr || rect == nullptr) return MERR_INVALID_PARAM;
  // Above 100 the weights overflow 32 bits.
  if (opacity < 0 || opacity > 100) return MERR_INVALID_PARAM;
  // Nothing would change, so this succeeds before the bitmap's size, format or planes are looked
  // at. With a mask, opacity 0 goes on through the checks and blends with weight 0.
  if (mask == nullptr && opacity == 0) return MERR_NONE;
  if (bm->height <= 0 || bm->width <= 0) return MERR_UNSUPPORTED;
  if (mask != nullptr) {
    if (mask->height <= 0 || mask->width <= 0) return MERR_UNSUPPORTED;
    if (mask->colorId != QVCOLOR_GRAY8) return MERR_INVALID_PARAM;
    if (mask->plane[0] == nullptr || mask->pitch[0] < mask->width) return MERR_INVALID_PARAM;
  }
  const MUInt32 id = bm->colorId;
  const bool yuv = id == QVCOLOR_YUV420P || id == QVCOLOR_YCBCR420P;
  if (!Is565(id) && id != QVCOLOR_RGB888 && id != QVCOLOR_BGR888 && !yuv) return MERR_UNSUPPORTED;
  const MRESULT planes = MdCheckBitmapPlanes(bm);
  if (planes != MERR_NONE) return planes;

  // A rectangle lying outside the bitmap comes out of this clipping with left >= right or top >=
  // bottom, which is later treated as success with nothing to do.
  MRECT a{rect->left > 0 ? rect->left : 0, rect->top > 0 ? rect->top : 0,
          rect->right < bm->width ? rect->right : bm->width,
          rect->bottom < bm->height ? rect->bottom : bm->height};
  // The colour holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
  const MInt32 r = MInt32(color & 0xFF), g = MInt32((color >> 8) & 0xFF),
               b = MInt32((color >> 16) & 0xFF);
  const FillWeights w{mask, opacity};
  if (yuv) {
    MByte yT = 0, uT = 0, vT = 0;
    // The conversion comes before the test for an empty area, so its failure is reported even when
    // no pixel would be filled.
    const MRESULT c = id == QVCOLOR_YUV420P
                          ? MdUtilRGB2YUV(mgr, MByte(r), MByte(g), MByte(b), &yT, &uT, &vT)
                          : MdUtilRGB2YUV_YCbCr(mgr, MByte(r), MByte(g), MByte(b), &yT, &uT, &vT);
    if (c != MERR_NONE) return c;
    // All four edges round down to even positions to keep to whole chroma blocks. An area from 2
    // to 3 becomes 2 to 2 and fills nothing.
    a.left &= ~1;
    a.top &= ~1;
    a.right &= ~1;
    a.bottom &= ~1;
    if (a.left < a.right && a.top < a.bottom) Fill420(bm, a, yT, uT, vT, w);
    return MERR_NONE;
  }
  if (a.left >= a.right || a.top >= a.bottom) return MERR_NONE;
  if (Is565(id)) {
    Fill565(bm, a, r, g, b, w);
  } else {
    Fill24(bm, a, r, g, b, w);
  }
  return MERR_NONE;
}

}  // namespace

MRESULT MdBitmapFillColor(MHandle mgr, MBITMAP *bitmap, MUInt32 color, const MRECT *rect,
                          const MBITMAP *mask, MInt32 opacity) {
  return MdMapResult(Fill(mgr, bitmap, color, rect, mask, opacity), g_dwFillColorReturn);
}
