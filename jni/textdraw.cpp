// One line of text: vertical placement from the ink of "Jg", shortening by bytes with a
// proportional first guess, horizontal placement from the last width measured, then the copy
// into the caller's grey bitmap.
#include "jni/textdraw.h"

#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

constexpr char kEllipsis[] = "...";
constexpr MInt32 kEllipsisLen = 3;
constexpr char kLineProbe[] = "Jg";  // a line's ascender and descender

bool IsContinuation(MChar c) {
  return (static_cast<MByte>(c) & 0xC0u) == 0x80u;
}

// The largest cut at or below n that does not split a UTF-8 sequence. Stray continuation bytes
// (more than a sequence can hold) count as characters of their own.
MInt32 CutFloor(const MChar *text, MInt32 n) {
  MInt32 k = n;
  while (k > 0 && n - k < 3 && IsContinuation(text[k])) --k;
  return k > 0 && IsContinuation(text[k]) ? n : k;
}

// The cut one character before n (n > 0).
MInt32 CutBefore(const MChar *text, MInt32 n) {
  return CutFloor(text, n - 1);
}

MRESULT Measure(const QVJNI_TextRaster *r, const QVJNI_TextPaint *p, const MChar *text, MInt32 len,
                MRECT *b) {
  *b = MRECT{0, 0, 0, 0};
  return r->measure(r->user, p, text, len, b);
}

MInt32 Width(const MRECT &b) {
  return b.right - b.left;
}

// Area side from two rectangle words, saturated to the 32-bit range.
MInt32 Span(MInt32 from, MInt32 to) {
  const MInt64 d = static_cast<MInt64>(to) - from;
  return d > INT32_MAX ? INT32_MAX : (d < INT32_MIN ? INT32_MIN : static_cast<MInt32>(d));
}

}  // namespace

MVoid SetPaint(QVJNI_TextPaint *paint, const QVUI_FontInfo *font) {
  paint->size = static_cast<MFloat>(font->lSize);
  paint->underline = font->lUnderline != 0 ? MTRUE : MFALSE;
  paint->strokeWidth = static_cast<MFloat>(font->lWeight);
  paint->fakeBold = font->lWeight == 1 ? MTRUE : MFALSE;
}

MRESULT QVJNI_GetTextPixelSize(const QVJNI_TextRaster *raster, const MChar *text,
                               const QVUI_FontInfo *font, MInt32 *width, MInt32 *height) {
  if (text == nullptr) return MERR_UNSUPPORTED;
  if (width == nullptr || height == nullptr || font == nullptr || raster == nullptr)
    return MERR_INVALID_PARAM;
  QVJNI_TextPaint paint;
  SetPaint(&paint, font);
  MRECT b;
  const MRESULT res = Measure(raster, &paint, text, static_cast<MInt32>(strlen(text)), &b);
  if (res != MERR_NONE) return res;
  *width = b.right - b.left + 4;
  *height = b.bottom - b.top;
  return MERR_NONE;
}

MRESULT QVJNI_DrawTextToBuf_SingleLine(const QVJNI_TextRaster *raster, const MChar *text,
                                       const QVUI_FontInfo *font, const MRECT *rect,
                                       MBITMAP *bitmap) {
  if (text == nullptr || raster == nullptr || font == nullptr || rect == nullptr ||
      bitmap == nullptr)
    return MERR_INVALID_PARAM;
  const MInt32 W = Span(rect->left, rect->right);
  const MInt32 H = Span(rect->top, rect->bottom);
  if (W <= 0 || H <= 0) return MERR_NONE;
  // Only an 8-bit grey bitmap receives the line; for any other nothing would be written.
  if (bitmap->colorId != QVCOLOR_GRAY8) return MERR_NONE;
  const MInt32 outW = bitmap->width < W ? bitmap->width : W;
  const MInt32 outH = bitmap->height < H ? bitmap->height : H;
  if (outW <= 0 || outH <= 0) return MERR_NONE;
  if (bitmap->plane[0] == nullptr || bitmap->pitch[0] < outW) return MERR_INVALID_PARAM;

  QVJNI_TextPaint paint;
  SetPaint(&paint, font);
  const MDWord align = font->dwAlignment;
  MRECT b;
  MRESULT res = Measure(raster, &paint, kLineProbe, 2, &b);
  if (res != MERR_NONE) return res;
  MInt32 y;
  if (align & QVUI_ALIGN_TOP) {
    y = b.bottom - b.top;
  } else if (!(align & QVUI_ALIGN_BOTTOM)) {
    y = static_cast<MInt32>((static_cast<MInt64>(H) - b.top + b.bottom) >> 1);
  } else {
    y = H;
  }

  const MInt32 len = static_cast<MInt32>(strlen(text));
  res = Measure(raster, &paint, text, len, &b);
  if (res != MERR_NONE) return res;
  const MInt32 w = Width(b);
  MInt32 lastWidth = w;  // the width of the most recent measurement places the line

  // The working text: the whole text when it fits, else a prefix cut on a character boundary and
  // "...". A text longer than the working buffer is always shortened, so that the cut shows.
  MChar work[kQvjniTextMaxBytes + 1];
  MInt32 workLen = len;
  const bool tooLong = len > kQvjniTextMaxBytes;
  if (W < w || tooLong) {
    res = Measure(raster, &paint, kEllipsis, kEllipsisLen, &b);
    if (res != MERR_NONE) return res;
    const MInt32 e = Width(b);
    lastWidth = e;
    const MInt32 keptLen = tooLong ? kQvjniTextMaxBytes : len;
    MInt64 n = W < w ? (static_cast<MInt64>(W) - e) * keptLen / w : keptLen;
    if (n > kQvjniTextMaxPrefix) n = kQvjniTextMaxPrefix;
    MInt32 cut = n > 0 ? CutFloor(text, static_cast<MInt32>(n)) : 0;
    // A text that is only too long may fit whole: measure its prefix in every case.
    MInt64 current = W < w ? w : static_cast<MInt64>(INT32_MAX) + 1;
    while (cut > 0 && current > W) {
      res = Measure(raster, &paint, text, cut, &b);
      if (res != MERR_NONE) return res;
      lastWidth = Width(b);
      current = static_cast<MInt64>(e) + lastWidth;
      if (current <= W) break;
      cut = CutBefore(text, cut);
    }
    memcpy(work, text, static_cast<size_t>(cut));
    memcpy(work + cut, kEllipsis, kEllipsisLen + 1);
    workLen = cut + kEllipsisLen;
  } else {
    memcpy(work, text, static_cast<size_t>(len) + 1);
  }

  MInt32 x;
  if (align & QVUI_ALIGN_LEFT) {
    x = 0;
  } else if (align & QVUI_ALIGN_RIGHT) {
    x = static_cast<MInt32>(static_cast<MInt64>(W) - lastWidth - 4);
  } else {
    x = lastWidth < W ? (W - lastWidth) / 2 : 0;
  }

  // The line is drawn straight into the part of the bitmap that the area covers, on white.
  for (MInt32 r = 0; r < outH; ++r)
    memset(bitmap->plane[0] + static_cast<MInt64>(r) * bitmap->pitch[0], 0xFF,
           static_cast<size_t>(outW));
  const QVJNI_TextCanvas canvas{bitmap->plane[0], outW, outH, bitmap->pitch[0]};
  return raster->draw(raster->user, &paint, work, workLen, x, y, &canvas);
}
