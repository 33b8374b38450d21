// Fit and zoom sizes: fitting an image inside a box or covering the box with it (aspect kept),
// choosing the scaled size and the centred rectangle to keep, and scaling sizes and rectangles
// by a zoom factor. Ratios are 1/1024 units as the loaders have always computed them; products
// are 64-bit so no size up to the 32-bit limit overflows.
#include <cstdint>

#include "imaging/mdutils_internal.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"

namespace {

// (int)(v + 0.5), converted the way 32-bit ARM converts (saturating, NaN to 0).
MInt32 RoundToInt32(MDouble v) {
  return QvDoubleToInt32(v + 0.5);
}

MInt32 Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : MInt32(v);
}

void Fit(MInt32 bw, MInt32 bh, MInt32 *width, MInt32 *height, MDouble *scale, bool fitIn,
         bool enlarge) {
  if (width == nullptr || height == nullptr) return;
  const int64_t w = *width, h = *height;
  if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0) return;
  if (!enlarge && w <= bw && h <= bh) {
    if (scale != nullptr) *scale = 1.0;
    return;
  }
  const int64_t rw = (w << 10) / bw, rh = (h << 10) / bh;
  // A ratio that truncates to 0 (a side over 1024 times smaller than the box's) decides and
  // divides by nothing: the exact 64-bit proportion takes its place.
  const bool exact = rw == 0 || rh == 0;
  const bool widthWider = exact ? w * bh > h * bw : rw > rh;
  const bool widthNarrower = exact ? w * bh < h * bw : rw < rh;
  if ((fitIn && widthWider) || (!fitIn && widthNarrower)) {
    const int64_t v = exact ? h * bw / w : (h << 10) / rw;
    const MInt32 nh = Clamp32(v < 1 ? 1 : v);
    *width = bw;
    *height = nh;
    if (scale != nullptr) *scale = MDouble(nh) / MDouble(h);
  } else {
    const int64_t v = exact ? w * bh / h : (w << 10) / rh;
    MInt32 nw = Clamp32(v < 1 ? 1 : v);
    // Truncating the height's ratio can leave the width a little over the box: fitting in keeps
    // the whole image inside it.
    if (fitIn && nw > bw) nw = bw;
    *height = bh;
    *width = nw;
    if (scale != nullptr) *scale = MDouble(nw) / MDouble(w);
  }
}

// The box centred in the scaled image; edges all odd move left by one column.
void CentreBox(MInt32 sw, MInt32 sh, MInt32 bw, MInt32 bh, MRECT *rect) {
  rect->left = MInt32((int64_t(sw) - bw) >> 1);
  rect->top = MInt32((int64_t(sh) - bh) >> 1);
  rect->right = rect->left + bw;
  rect->bottom = rect->top + bh;
  if ((rect->left & 1) && (rect->right & 1) && (rect->top & 1) && (rect->bottom & 1)) {
    rect->left -= 1;
    rect->right -= 1;
  }
}

bool SizesValid(const MSIZE *size, const MRECT *rect, const MSIZE *box) {
  return size != nullptr && rect != nullptr && box != nullptr && size->width > 0 &&
         size->height > 0 && box->width > 0 && box->height > 0;
}

}  // namespace

MVoid _CalcFitImageSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                        MDouble *scale, MBool fitIn) {
  Fit(boxWidth, boxHeight, width, height, scale, fitIn != 0, false);
}

MVoid _CalcFitImageSizeUpResample(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                                  MDouble *scale, MBool fitIn) {
  Fit(boxWidth, boxHeight, width, height, scale, fitIn != 0, true);
}

MVoid MdUtilsCalcFitinSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                           MDouble *scale) {
  Fit(boxWidth, boxHeight, width, height, scale, true, false);
}

MVoid MdUtilsCalcFitoutSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                            MDouble *scale) {
  Fit(boxWidth, boxHeight, width, height, scale, false, false);
}

MRESULT MdUtilsCalcFitin_OutSize(MSIZE *size, MRECT *rect, const MSIZE *box, MInt32 mode,
                                 MBool fitinAllowed) {
  if (!SizesValid(size, rect, box)) return MERR_INVALID_PARAM;
  const MInt32 w = size->width, h = size->height, bw = box->width, bh = box->height;
  bool fitOut = false;
  if (mode != 0 && !(w <= bw && h <= bh)) {
    const bool oneWay = (w > bw && h < bh) || (w < bw && h > bh);
    fitOut = !(oneWay && fitinAllowed);
  }
  MSIZE s = *size;
  if (fitOut) {
    Fit(bw, bh, &s.width, &s.height, nullptr, false, false);
    CentreBox(s.width, s.height, bw, bh, rect);
  } else {
    Fit(bw, bh, &s.width, &s.height, nullptr, true, false);
    *rect = MRECT{0, 0, s.width, s.height};
  }
  *size = s;
  return MERR_NONE;
}

MRESULT MdUtilsCalcFitin_OutSizeUpResample(MSIZE *size, MRECT *rect, const MSIZE *box, MInt32 mode,
                                           MBool fitinAllowed) {
  if (!SizesValid(size, rect, box)) return MERR_INVALID_PARAM;
  const MInt32 w = size->width, h = size->height, bw = box->width, bh = box->height;
  const bool fitIn = mode == 0 || (fitinAllowed && (w < bw || h < bh));
  MSIZE s = *size;
  Fit(bw, bh, &s.width, &s.height, nullptr, fitIn, true);
  if (fitIn) {
    *rect = MRECT{0, 0, s.width, s.height};
  } else {
    CentreBox(s.width, s.height, bw, bh, rect);
  }
  *size = s;
  return MERR_NONE;
}

MVoid MdUtilsCalcZoomSize(MInt32 *width, MInt32 *height, MDouble factor) {
  if (width == nullptr || height == nullptr) return;
  const MInt32 w = RoundToInt32(*width * factor);
  const MInt32 h = RoundToInt32(*height * factor);
  *width = w <= 0 ? 1 : w;
  *height = h <= 0 ? 1 : h;
}

MVoid MdUtilsCalcZoomRegion(MRECT *rect, MDouble factor) {
  if (rect == nullptr) return;
  rect->left = RoundToInt32(rect->left * factor);
  rect->top = RoundToInt32(rect->top * factor);
  rect->right = RoundToInt32(rect->right * factor);
  rect->bottom = RoundToInt32(rect->bottom * factor);
}
