// UI utilities: rectangles and points with edges inside, fitting, and drawing on 24-bit bitmaps.
#include <stdint.h>
#include <string.h>

#include "platform/qv_saturate.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/uiutils.h"

namespace {

inline MInt32 Min(MInt32 a, MInt32 b) {
  return a < b ? a : b;
}
inline MInt32 Max(MInt32 a, MInt32 b) {
  return a > b ? a : b;
}
// Saturates instead of wrapping. The functions below compute edges in 64 bits and narrow them
// here, so coordinates near the ends of the 32-bit range keep their sign.
inline MInt32 Clamp32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (MInt32)v;
}

// Centres a rectangle of w x h on the frame, without scaling.
void Centre(const MRECT *frame, MRECT *rect, int64_t w, int64_t h) {
  // The shift rounds down for negative differences too: 13 columns on a frame of 10 start at -3 >>
  // 1 = -2 and end at 11, so the odd column sticks out on the left. The right and bottom edges
  // follow from the left and top ones, which keeps the size exact unless an edge saturates.
  const int64_t fw = (int64_t)frame->right - frame->left, fh = (int64_t)frame->bottom - frame->top;
  const int64_t left = frame->left + ((fw - w) >> 1), top = frame->top + ((fh - h) >> 1);
  rect->left = Clamp32(left);
  rect->top = Clamp32(top);
  rect->right = Clamp32(left + w);
  rect->bottom = Clamp32(top + h);
}

// The 3-byte pixel value of a line colour 0xRRGGBB in the bitmap's format.
void LineBytes(MUInt32 color, MUInt32 colorId, MByte px[3]) {
  const MUInt32 r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  // This format packs 6 bits per channel into 18 bits, blue lowest, stored low byte first. Red
  // 0xFF0000 gives 63 << 12 = 0x3F000, so the bytes 00 F0 03. Any other format gets whole bytes in
  // the order blue, green, red.
  if (colorId == QVCOLOR_BGR666) {
    const MUInt32 v = (b >> 2) | ((g >> 2) << 6) | ((r >> 2) << 12);
    px[0] = (MByte)v;
    px[1] = (MByte)(v >> 8);
    px[2] = (MByte)(v >> 16);
  } else {
    px[0] = (MByte)b;
    px[1] = (MByte)g;
    px[2] = (MByte)r;
  }
}

// Shades columns [x0, x1) of rows [y0, y1) (screen coordinates) of a bitmap whose column 0 is
// bitmapLeft and whose row 0 is y = 0, limited to the bitmap's own pixels.
void ShadeBand(MBITMAP *bmp, MInt32 bitmapLeft, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
               MInt32 type) {
  // Only the columns are shifted, because y already counts the bitmap's rows. The limits that
  // follow may turn a band inside out, and such a band is dropped before any pixel is touched.
  x0 -= bitmapLeft;
  x1 -= bitmapLeft;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > bmp->width) x1 = bmp->width;
  if (y1 > bmp->height) y1 = bmp->height;
  if (x1 <= x0 || y1 <= y0) return;
  for (int64_t y = y0; y < y1; y++) {
    MByte *p = bmp->plane[0] + (intptr_t)y * bmp->pitch[0] + (intptr_t)x0 * 3;
    MByte *end = p + (intptr_t)(x1 - x0) * 3;
    switch (type) {
      case UTIL_SHADE_LIGHTEN:
        // Halving first keeps the sum within a byte: 0 becomes 128 and 255 becomes 128 + 127 =
        // 255.
        for (; p < end; p++) *p = (MByte)(128 + *p / 2);
        break;
      case UTIL_SHADE_DARKEN:
        for (; p < end; p++) *p = (MByte)(*p / 2);
        break;
      case UTIL_SHADE_WHITE:
        memset(p, 0xFF, (size_t)(end - p));
        break;
      case UTIL_SHADE_BLACK:
        memset(p, 0, (size_t)(end - p));
        break;
      default:
        return;
    }
  }
}

}  // namespace

// Each edge saturates on its own, so a rectangle pushed against the end of the range loses size:
// edges 5 apart that both pass INT32_MAX end up equal.
MRECT *UTIL_MoveRect(MRECT *rect, MInt32 dx, MInt32 dy) {
  rect->left = Clamp32((int64_t)rect->left + dx);
  rect->right = Clamp32((int64_t)rect->right + dx);
  rect->top = Clamp32((int64_t)rect->top + dy);
  rect->bottom = Clamp32((int64_t)rect->bottom + dy);
  return rect;
}

// Grows the rectangle by dx and dy on every side, or shrinks it when they are negative. Nothing
// stops it from turning over: a width of 10 with dx = -6 ends with left 4 to the right of where
// right ends up minus 2, so callers test the result with UTIL_IsRect.
MRECT *UTIL_TransRect(MRECT *rect, MInt32 dx, MInt32 dy) {
  rect->left = Clamp32((int64_t)rect->left - dx);
  rect->top = Clamp32((int64_t)rect->top - dy);
  rect->right = Clamp32((int64_t)rect->right + dx);
  rect->bottom = Clamp32((int64_t)rect->bottom + dy);
  return rect;
}

MBool UTIL_IsRect(const MRECT *rect) {
  return rect->left < rect->right && rect->top < rect->bottom;
}

MBool UTIL_IsRectEqual(const MRECT *a, const MRECT *b) {
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

MBool UTIL_IsRectInRect(const MRECT *inner, const MRECT *outer) {
  return inner && outer && inner->left >= outer->left && inner->top >= outer->top &&
         inner->right <= outer->right && inner->bottom <= outer->bottom;
}

// Shared edges count as an intersection: {0, 0, 5, 5} and {5, 0, 9, 5} intersect although their
// common part has no width. UTIL_OutClipRect and UTIL_DrawCropShadow both work with this meaning.
MBool UTIL_IsRectIntersected(const MRECT *a, const MRECT *b) {
  return a->bottom >= b->top && b->bottom >= a->top && a->right >= b->left && b->right >= a->left;
}

// The right and bottom edges belong to the rectangle here, so {0, 0, 10, 10} contains the point
// (10, 10).
MBool UTIL_IsPtInRect(const MRECT *rect, MInt32 x, MInt32 y) {
  return rect->left <= x && x <= rect->right && rect->top <= y && y <= rect->bottom;
}

// Rectangles that merely touch give an empty result that keeps its coordinates; rectangles apart
// give all zeros. The result is built before it is stored, so out may be a or b.
MRECT *UTIL_IntersectRect(MRECT *out, const MRECT *a, const MRECT *b) {
  const MRECT r = {Max(a->left, b->left), Max(a->top, b->top), Min(a->right, b->right),
                   Min(a->bottom, b->bottom)};
  if (r.right < r.left || r.bottom < r.top)
    memset(out, 0, sizeof(*out));
  else
    *out = r;
  return out;
}

// An empty or inverted rectangle does not stretch the result. When neither is a real one, b is
// passed on as it is.
MRECT *UTIL_MergeRect(MRECT *out, const MRECT *a, const MRECT *b) {
  if (UTIL_IsRect(a) && UTIL_IsRect(b)) {
    const MRECT r = {Min(a->left, b->left), Min(a->top, b->top), Max(a->right, b->right),
                     Max(a->bottom, b->bottom)};
    *out = r;
  } else if (UTIL_IsRect(a)) {
    *out = *a;
  } else {
    *out = *b;
  }
  return out;
}

MPOINT *UTIL_RectCenter(MPOINT *out, const MRECT *rect) {
  if (rect->right >= rect->left && rect->bottom >= rect->top) {
    // The sum needs 64 bits, and the shift rounds down, so edges -3 and 0 give -2.
    out->x = (MInt32)(((int64_t)rect->left + rect->right) >> 1);
    out->y = (MInt32)(((int64_t)rect->top + rect->bottom) >> 1);
  } else {
    out->x = 0;
    out->y = 0;
  }
  return out;
}

MRESULT UTIL_FloatPointToPoint(const UTIL_FPOINT *in, MPOINT *out) {
  if (!in || !out) return MERR_INVALID_PARAM;
  // Half is added whatever the sign, unlike in UTIL_FloatRectToRect, which moves negative values
  // away from 0: -1.5 is converted from -1.0 here and from -2.0 there.
  out->x = QvFloatToInt32(in->x + 0.5f);
  out->y = QvFloatToInt32(in->y + 0.5f);
  return 0;
}

MRESULT UTIL_FloatRectToRect(const UTIL_FRECT *in, MRECT *out) {
  if (!in || !out) return MERR_INVALID_PARAM;
  auto round = [](MFloat v) { return QvFloatToInt32(v < 0 ? v - 0.5f : v + 0.5f); };
  out->left = round(in->left);
  out->top = round(in->top);
  out->right = round(in->right);
  out->bottom = round(in->bottom);
  return 0;
}

// Splits the part of a outside b into four pieces. With a = {0, 0, 10, 10} and b = {2, 3, 6, 7}
// they are {0, 0, 2, 10} on the left, {2, 0, 6, 3} above, {6, 0, 10, 10} on the right and {2, 7,
// 6, 10} below. The side pieces take the full height, so the pieces don't overlap. Some may be
// empty without being zero. The array is cleared before a and b are read, so neither may lie in
// it.
MRESULT UTIL_OutClipRect(const MRECT *a, const MRECT *b, MRECT out[4]) {
  if (!a || !b || !out) return MERR_INVALID_PARAM;
  memset(out, 0, 4 * sizeof(MRECT));
  if (!UTIL_IsRectIntersected(a, b)) {
    // With nothing in common, a is returned whole in the second slot, not the first.
    out[1] = *a;
    return 0;
  }
  MRECT i;
  UTIL_IntersectRect(&i, a, b);
  if (UTIL_IsRectEqual(&i, a)) return 0;
  out[0] = {a->left, a->top, i.left, a->bottom};
  out[1] = {i.left, a->top, i.right, i.top};
  out[2] = {i.right, a->top, a->right, a->bottom};
  out[3] = {i.left, i.bottom, i.right, a->bottom};
  return 0;
}

// Shrinks the rectangle into the frame with its proportions kept, but never enlarges it; scale is
// in thousandths. A 200 x 200 rectangle in a 100 x 50 frame has sx = 500 and sy = 250, so the
// height fills the frame and the width becomes 200 * 250 / 1000 = 50, placed from 25 to 75.
MRESULT UTIL_GetFitinSize(const MRECT *frame, MRECT *rect, MInt32 *scale) {
  if (!frame || !rect) return MERR_INVALID_PARAM;
  const int64_t fw = (int64_t)frame->right - frame->left, fh = (int64_t)frame->bottom - frame->top;
  const int64_t w = (int64_t)rect->right - rect->left, h = (int64_t)rect->bottom - rect->top;
  // An extent of 0 (or less) never limits; with neither limiting the rectangle is centred.
  const bool wLimits = w > 0 && w > fw, hLimits = h > 0 && h > fh;
  if (!wLimits && !hLimits) {
    Centre(frame, rect, w, h);
    if (scale) *scale = 1000;
    return 0;
  }
  // The huge value makes an extent of 0 or less lose the comparison, so the other extent decides.
  // At least one of the two limits at this point, so both can't be huge.
  const int64_t sx = w > 0 ? fw * 1000 / w : INT64_MAX;
  const int64_t sy = h > 0 ? fh * 1000 / h : INT64_MAX;
  if (sy < sx) {
    const int64_t s = w * sy;
    int64_t left = frame->left + ((fw - s / 1000) >> 1);
    const int64_t width = (s / 500) >> 1;
    int64_t right = left + width;
    // Keeps a very narrow result one pixel wide: 10 x 2000 in a 100 x 100 frame scales by 50 to a
    // width of 0, and the left edge moves from 50 to 49.
    if (width == 0) left -= 1;
    rect->left = Clamp32(left);
    rect->right = Clamp32(right);
    rect->top = frame->top;
    rect->bottom = frame->bottom;
    if (scale) *scale = Clamp32(sy);
  } else {
    const int64_t s = h * sx;
    int64_t top = frame->top + ((fh - s / 1000) >> 1);
    const int64_t height = (s / 500) >> 1;
    int64_t bottom = top + height;
    if (height == 0) top -= 1;
    rect->left = frame->left;
    rect->right = frame->right;
    rect->top = Clamp32(top);
    rect->bottom = Clamp32(bottom);
    if (scale) *scale = Clamp32(sx);
  }
  return 0;
}

// Only a rectangle larger than the frame in both directions is scaled, and it then becomes the
// frame itself. Any other is centred at its own size and cut to the frame: 80 x 200 on {0, 0, 100,
// 50} gives {10, 0, 90, 50} with scale 1000.
MRESULT UTIL_GetFitoutSize(const MRECT *frame, MRECT *rect, MInt32 *scale) {
  if (!frame || !rect) return MERR_INVALID_PARAM;
  const int64_t fw = (int64_t)frame->right - frame->left, fh = (int64_t)frame->bottom - frame->top;
  const int64_t w = (int64_t)rect->right - rect->left, h = (int64_t)rect->bottom - rect->top;
  if (fw < w && fh < h) {
    // Both extents exceed the frame's, so neither is 0 unless the frame is inverted.
    const int64_t sy = h > 0 ? fh * 1000 / h : 1000, sx = w > 0 ? fw * 1000 / w : 1000;
    *rect = *frame;
    if (scale) *scale = Clamp32(sy < sx ? sy : sx);
    return 0;
  }
  Centre(frame, rect, w, h);
  rect->left = Max(rect->left, frame->left);
  rect->top = Max(rect->top, frame->top);
  rect->right = Min(rect->right, frame->right);
  rect->bottom = Min(rect->bottom, frame->bottom);
  if (scale) *scale = 1000;
  return 0;
}

MRESULT UTIL_DrawLine(MBITMAP *bitmap, const MRECT *area, MInt32 x0, MInt32 y0, MInt32 x1,
                      MInt32 y1, const UTIL_LineStyle *style, MUInt32 colorId) {
  if (!bitmap || !area || !style || !bitmap->plane[0]) return MERR_INVALID_PARAM;
  const MRECT a = *area;
  // Both end points belong to the line, while the area's right and bottom edges lie outside it.
  // Slanted lines and unknown modes also return 0 without drawing.
  if ((x0 < a.left && x1 < a.left) || (x0 >= a.right && x1 >= a.right) ||
      (y0 < a.top && y1 < a.top) || (y0 >= a.bottom && y1 >= a.bottom))
    return 0;
  if (style->mode != UTIL_LINE_SOLID && style->mode != UTIL_LINE_DASHED) return 0;
  int64_t from, to;
  const bool horizontal = y0 == y1;
  if (horizontal) {
    from = Max(Min(x0, x1), a.left);
    to = (int64_t)a.right - 1;
    if (Max(x0, x1) < to) to = Max(x0, x1);
  } else if (x0 == x1) {
    from = Max(Min(y0, y1), a.top);
    to = (int64_t)a.bottom - 1;
    if (Max(y0, y1) < to) to = Max(y0, y1);
  } else {
    return 0;
  }
  MByte px[3];
  LineBytes(style->color, colorId, px);
  // Rows are as long as the area's 24-bit rows; only bytes inside the bitmap's buffer and its
  // width are written.
  const int64_t rowLen = (((int64_t)a.right - a.left) * 24 + 31) / 32 * 4;
  const int64_t limit = (int64_t)bitmap->pitch[0] * bitmap->height;
  // Bit 2 of k makes dashes of four pixels with gaps of four. k starts at the clipped beginning,
  // so the pattern starts with a dash at the first visible pixel, whichever way the end points
  // were given.
  for (int64_t v = from, k = 0; v <= to; v++, k++) {
    if (style->mode == UTIL_LINE_DASHED && (k & 4)) continue;
    const int64_t x = horizontal ? v : x0, y = horizontal ? y0 : v;
    const int64_t col = x - a.left;
    if (y < 0 || col < 0 || col >= bitmap->width) continue;
    const int64_t at = y * rowLen + col * 3;
    if (at + 3 > limit) continue;
    memcpy(bitmap->plane[0] + at, px, 3);
  }
  return 0;
}

MRESULT UTIL_DrawRectangle(MBITMAP *bitmap, const MRECT *area, const MRECT *rect,
                           const MRECT *bounds, const UTIL_LineStyle *style, MUInt32 colorId) {
  if (!rect || !bounds) return MERR_INVALID_PARAM;
  // Clipping the rectangle before drawing moves a side beyond the bounds onto their edge, so the
  // outline stays closed. The right and bottom sides lie on r and b themselves; where r equals the
  // area's right edge, UTIL_DrawLine skips that side.
  const MInt32 l = Max(rect->left, bounds->left), t = Max(rect->top, bounds->top);
  const MInt32 r = Min(rect->right, bounds->right), b = Min(rect->bottom, bounds->bottom);
  MRESULT res = UTIL_DrawLine(bitmap, area, l, t, r, t, style, colorId);
  if (res == 0) res = UTIL_DrawLine(bitmap, area, r, t, r, b, style, colorId);
  if (res == 0) res = UTIL_DrawLine(bitmap, area, r, b, l, b, style, colorId);
  if (res == 0) res = UTIL_DrawLine(bitmap, area, l, b, l, t, style, colorId);
  return res;
}

MRESULT UTIL_DrawCropShadow(MBITMAP *bitmap, const MRECT *bitmapRect, const MRECT *crop,
                            const MRECT *area, MInt32 shadeType) {
  if (!bitmap || !bitmapRect || !area || !bitmap->plane[0]) return MERR_INVALID_PARAM;
  // ShadeBand writes 3 bytes per pixel up to the bitmap's width, so a shorter pitch would let a
  // row run into the next.
  if (bitmap->pitch[0] < (int64_t)bitmap->width * 3) return MERR_INVALID_PARAM;
  const MInt32 type = shadeType & 0xFF;
  const MRECT &B = *bitmapRect;
  MRECT S;
  UTIL_IntersectRect(&S, &B, area);
  // Every band is limited to the bitmap rectangle, then to the bitmap's own pixels.
  auto band = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (x0 < B.left) x0 = B.left;
    if (y0 < B.top) y0 = B.top;
    if (x1 > B.right) x1 = B.right;
    if (y1 > B.bottom) y1 = B.bottom;
    ShadeBand(bitmap, B.left, x0, y0, x1, y1, type);
  };
  // Without a crop that meets the area, the whole area is shaded.
  if (!crop || !UTIL_IsRectIntersected(crop, &S)) {
    band(S.left, S.top, S.right, S.bottom);
    return 0;
  }
  const MRECT &K = *crop;
  // The bands above and below the crop take the full width and the side bands only the rows
  // between, so a crop with its edges in order has no pixel shaded twice, which would lighten or
  // darken it again. For S = {0, 0, 10, 10} and K = {2, 3, 6, 7} these are rows 0 to 2, rows 7 to
  // 9, then columns 0 to 1 and 6 to 9 of rows 3 to 6. A crop reaching past S inverts a band, and
  // ShadeBand drops it.
  band(S.left, S.top, S.right, K.top);
  band(S.left, K.bottom, S.right, S.bottom);
  const MInt32 top = Max(K.top, S.top), bottom = Min(K.bottom, S.bottom);
  band(S.left, top, K.left, bottom);
  band(K.right, top, S.right, bottom);
  return 0;
}
