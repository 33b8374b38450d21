// UI utilities that work through the imaging framework: the merge of one bitmap onto another
// (a direct copy, or a blend through a mask and an opacity), masked drawing into a visible part,
// crops, outlines and the placing of a text mask.
//
// The framework's merge blends three channels: a 32-bit bitmap with alpha is shown to it as the
// same layout without alpha, and its alpha bytes are blended beside it, as an 8-bit image through
// the same mask and opacity, so that alpha follows the colour instead of being lost.
#include <stdint.h>
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"
#include "ui/core/uiutils.h"

namespace {

// A rectangle in 64 bits, so that positions plus sizes never overflow.
struct Area {
  int64_t l, t, r, b;
  bool Empty() const { return r <= l || b <= t; }
  int64_t W() const { return r - l; }
  int64_t H() const { return b - t; }
};

Area Placed(const MBITMAP *b, int64_t x, int64_t y) {
  return {x, y, x + b->width, y + b->height};
}

Area Cut(const Area &a, const Area &b) {
  return {a.l > b.l ? a.l : b.l, a.t > b.t ? a.t : b.t, a.r < b.r ? a.r : b.r,
          a.b < b.b ? a.b : b.b};
}

MInt32 Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

MRECT Rect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return {Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)};
}

// True when plane 0 exists and its pitch holds a row of `bytes`.
bool RowsFit(const MBITMAP *b, int64_t bytes) {
  return b->plane[0] && b->pitch[0] >= bytes;
}

// The layout without alpha of a 32-bit format with alpha; 0 for other formats.
MUInt32 WithoutAlpha(MUInt32 id) {
  switch (id) {
    case QVCOLOR_ARGB8888:
    case QVCOLOR_ARGB8888_EX:
      return QVCOLOR_XRGB8888;
    case QVCOLOR_ABGR8888:
    case QVCOLOR_ABGR8888_EX:
      return QVCOLOR_XBGR8888;
    default:
      return 0;
  }
}

// Byte 3 of the pixels of an area of a 32-bit bitmap into an 8-bit bitmap of its size, or back.
MVoid AlphaOut(const MBITMAP *b, int64_t x0, int64_t y0, MBITMAP *grey) {
  for (MInt32 y = 0; y < grey->height; y++) {
    const MByte *s = b->plane[0] + (intptr_t)(y0 + y) * b->pitch[0] + (intptr_t)x0 * 4 + 3;
    MByte *d = grey->plane[0] + (intptr_t)y * grey->pitch[0];
    for (MInt32 x = 0; x < grey->width; x++) d[x] = s[4 * x];
  }
}

MVoid AlphaIn(MBITMAP *b, int64_t x0, int64_t y0, const MBITMAP *grey) {
  for (MInt32 y = 0; y < grey->height; y++) {
    MByte *d = b->plane[0] + (intptr_t)(y0 + y) * b->pitch[0] + (intptr_t)x0 * 4 + 3;
    const MByte *s = grey->plane[0] + (intptr_t)y * grey->pitch[0];
    for (MInt32 x = 0; x < grey->width; x++) d[4 * x] = s[x];
  }
}

// The framework's merge of a source (of the target's format) at pos through the mask at mpos;
// 32-bit bitmaps with alpha blend their alpha as an 8-bit image beside the colour.
MRESULT Blend(MHandle ctx, MBITMAP *target, const MBITMAP *source, MPOINT pos, const MBITMAP *mask,
              MPOINT mpos, MInt32 opacity) {
  const MUInt32 plain = WithoutAlpha(target->colorId);
  if (!plain || source->colorId != target->colorId)
    return MdBitmapMerge(ctx, target, source, &pos, mask, &mpos, opacity);
  if (mask && mask->colorId != QVCOLOR_GRAY8) return MERR_UNSUPPORTED;
  if (target->width <= 0 || target->height <= 0 || source->width <= 0 || source->height <= 0 ||
      (mask && (mask->width <= 0 || mask->height <= 0)))
    return MERR_UNSUPPORTED;
  if (!RowsFit(target, (int64_t)target->width * 4) ||
      !RowsFit(source, (int64_t)source->width * 4) || (mask && !RowsFit(mask, mask->width)))
    return MERR_INVALID_PARAM;
  MBITMAP tx = *target, sx = *source;
  tx.colorId = sx.colorId = plain;
  Area a = Cut({0, 0, target->width, target->height}, Placed(source, pos.x, pos.y));
  if (mask) a = Cut(a, Placed(mask, mpos.x, mpos.y));
  if (a.Empty()) return MdBitmapMerge(ctx, &tx, &sx, &pos, mask, &mpos, opacity);

  MBITMAP *alpha = UTIL_MBitmapCreate((MInt32)a.W(), (MInt32)a.H(), QVCOLOR_GRAY8);
  MBITMAP *over = UTIL_MBitmapCreate((MInt32)a.W(), (MInt32)a.H(), QVCOLOR_GRAY8);
  MRESULT res = MERR_NO_MEMORY;
  if (alpha && over) {
    AlphaOut(target, a.l, a.t, alpha);
    AlphaOut(source, a.l - pos.x, a.t - pos.y, over);
    MBITMAP mv;
    res = 0;
    if (mask) {
      const MRECT mr = Rect(a.l - mpos.x, a.t - mpos.y, a.r - mpos.x, a.b - mpos.y);
      res = UTIL_MBitmapClip(mask, &mv, &mr);
    }
    // The alpha first: a failure leaves the target as it was.
    if (res == 0) res = MdBitmapMerge(ctx, alpha, over, MNull, mask ? &mv : MNull, MNull, opacity);
    if (res == 0) res = MdBitmapMerge(ctx, &tx, &sx, &pos, mask, &mpos, opacity);
    if (res == 0) AlphaIn(target, a.l, a.t, alpha);
  }
  UTIL_MBitmapFree(alpha);
  UTIL_MBitmapFree(over);
  return res;
}

}  // namespace

MRESULT UTIL_MBitmapMergeEX(MHandle hContext, MBITMAP *target, const MBITMAP *source,
                            const MPOINT *position, const MBITMAP *mask, const MPOINT *maskPosition,
                            MInt32 opacity) {
  if (!target || !source) return MERR_INVALID_PARAM;
  const MPOINT pos = position ? *position : MPOINT{0, 0};
  const MPOINT mpos = maskPosition ? *maskPosition : MPOINT{0, 0};
  const Area whole = {0, 0, target->width, target->height};
  const Area over = Cut(whole, Placed(source, pos.x, pos.y));
  if (over.Empty() || (mask && Cut(whole, Placed(mask, mpos.x, mpos.y)).Empty()))
    return MERR_INVALID_PARAM;
  if (mask || opacity != 100) return Blend(hContext, target, source, pos, mask, mpos, opacity);
  // The direct copy of what overlaps: windows of both bitmaps of the overlap's size.
  const MRECT sr = Rect(over.l - pos.x, over.t - pos.y, over.r - pos.x, over.b - pos.y);
  const MRECT tr = Rect(over.l, over.t, over.r, over.b);
  MBITMAP sv, tv;
  MRESULT res = UTIL_MBitmapClip(source, &sv, &sr);
  if (res == 0) res = UTIL_MBitmapClip(target, &tv, &tr);
  if (res == 0) res = UTIL_MBitmapCopy(&sv, &tv);
  return res;
}

MRESULT UTIL_DrawMaskMBitmap(MHandle hContext, MBITMAP *target, const MRECT *dest,
                             const MBITMAP *source, const MBITMAP *mask, const MRECT *clip) {
  if (!target || !dest || !source) return MERR_INVALID_PARAM;
  const Area bound = clip ? Area{clip->left, clip->top, clip->right, clip->bottom}
                          : Area{0, 0, target->width, target->height};
  const Area vis = Cut({dest->left, dest->top, dest->right, dest->bottom}, bound);
  if (vis.Empty()) return MERR_INVALID_PARAM;
  // The source is cut to the visible part's size, so that nothing outside it is drawn.
  MBITMAP sv = *source;
  if (sv.width > vis.W()) sv.width = (MInt32)vis.W();
  if (sv.height > vis.H()) sv.height = (MInt32)vis.H();
  const MPOINT at = {(MInt32)vis.l, (MInt32)vis.t};
  const bool useMask = !UTIL_IsMBitmapEmpty(mask);
  return Blend(hContext, target, &sv, at, useMask ? mask : MNull, at, 100);
}

MRESULT UTIL_MBitmapCropEX(MHandle hContext, const MBITMAP *source, MBITMAP *target,
                           MPOINT *position) {
  if (!source || !target || !position) return MERR_INVALID_PARAM;
  const int64_t x = position->x, y = position->y;
  const int64_t tx = x < 0 ? -x : 0, ty = y < 0 ? -y : 0;
  const int64_t sx = x < 0 ? 0 : x, sy = y < 0 ? 0 : y;
  int64_t w = (int64_t)target->width - tx, h = (int64_t)target->height - ty;
  if (w > (int64_t)source->width - sx) w = (int64_t)source->width - sx;
  if (h > (int64_t)source->height - sy) h = (int64_t)source->height - sy;
  if (w <= 0 || h <= 0) return MERR_INVALID_PARAM;
  position->x = (MInt32)sx;
  position->y = (MInt32)sy;
  // The crop of the source's area into the target's window of the same size.
  const MRECT sr = Rect(sx, sy, sx + w, sy + h), tr = Rect(tx, ty, tx + w, ty + h);
  return MdBitmapCropRotFlipResample(hContext, source, target, &sr, &tr, 0, 0);
}

MRESULT UTIL_MBitmapFrame(MHandle hContext, MBITMAP *bitmap, MInt32 x, MInt32 y, MInt32 width,
                          MInt32 height, MUInt32 color) {
  if (!bitmap || bitmap->width <= 1 || bitmap->height <= 1) return MERR_INVALID_PARAM;
  const int64_t l = x, t = y, r = (int64_t)x + width, b = (int64_t)y + height;
  const MRECT edges[4] = {Rect(l, t, r, t + 1), Rect(l, t, l + 1, b), Rect(r - 1, t, r, b),
                          Rect(l, b - 1, r, b)};
  MRESULT res = 0;
  for (const MRECT &e : edges) res = MdBitmapFillColor(hContext, bitmap, color, &e, MNull, 100);
  return res;
}

MRESULT UTIL_Drawtext(MHandle hContext, MBITMAP *bitmap, MUInt32 color, MDWord flags,
                      const MRECT *rect, const MBITMAP *mask, MInt32 opacity) {
  if (!bitmap || !rect || !mask) return MERR_INVALID_PARAM;
  switch (bitmap->colorId) {
    case QVCOLOR_RGB565:
    case QVCOLOR_BGR565:
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  if (mask->colorId != QVCOLOR_GRAY8) return MERR_INVALID_PARAM;
  if (mask->width <= 0 || mask->height <= 0 || bitmap->width <= 0 || bitmap->height <= 0)
    return MERR_UNSUPPORTED;
  const MInt32 bpp = UTIL_GetPixelBytesEX(bitmap->colorId);
  if (!RowsFit(bitmap, (int64_t)bitmap->width * bpp) || !RowsFit(mask, mask->width))
    return MERR_INVALID_PARAM;
  const int64_t rw = (int64_t)rect->right - rect->left, rh = (int64_t)rect->bottom - rect->top;
  if (rw <= 0 || rh <= 0) return MERR_INVALID_PARAM;
  const int64_t w = mask->width, h = mask->height;
  // The mask's place in the rectangle; a mask larger than the rectangle is cut to it.
  int64_t top = rect->top, left = rect->left;
  if (h < rh) {
    if ((flags & UTIL_DT_CENTER) || !(flags & (UTIL_DT_TOP | UTIL_DT_BOTTOM)))
      top += (rh - h) >> 1;
    else if (!(flags & UTIL_DT_TOP))
      top = rect->bottom - h;
  }
  if (w < rw) {
    if (flags & UTIL_DT_CENTER)
      left += (rw - w) >> 1;
    else if (flags & UTIL_DT_RIGHT)
      left = rect->right - w;
  }
  const Area place = {left, top, left + (w < rw ? w : rw), top + (h < rh ? h : rh)};
  const Area in = Cut(place, {0, 0, bitmap->width, bitmap->height});
  if (in.Empty()) return MERR_INVALID_PARAM;
  // A window of the bitmap over the place and the matching window of the mask: the fill lays
  // the mask over its bitmap's origin.
  const MRECT br = Rect(in.l, in.t, in.r, in.b);
  const MRECT mr = Rect(in.l - left, in.t - top, in.r - left, in.b - top);
  MBITMAP view, mview;
  MRESULT res = UTIL_MBitmapClip(bitmap, &view, &br);
  if (res == 0) res = UTIL_MBitmapClip(mask, &mview, &mr);
  if (res != 0) return res;
  const MRECT all = {0, 0, view.width, view.height};
  return MdBitmapFillColor(hContext, &view, color, &all, &mview, opacity);
}
