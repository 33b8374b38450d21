// The common frame of the control classes.
#include "ui/controls/uictrl_frame.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvstring.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiutils.h"

namespace {

// The update flag that makes the element agent apply a request.
constexpr MDWord kUpdateApply = 0x1u;

}  // namespace

// Builds the object in one block, so a control's handle and its base block share one lifetime. The
// size and offset must describe the same UICTRL_Object instance, which UICTRL_Create ensures by
// taking both from one type. The output pointer is written only on success.
MRESULT UICTRL_CreateObject(MHandle hQvcm, MDWord size, MDWord blockOffset, MInt32 panel,
                            MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MHandle app = MNull;
  QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  MByte *obj = (MByte *)UTIL_MMemAlloc(app, size);
  if (!obj) return MERR_NO_MEMORY;
  // Later code relies on the zeroes: a null pszText with capacity 0, for example, is what
  // UICTRL_SetText takes as no text yet.
  memset(obj, 0, size);
  ((MVoid **)obj)[0] = obj + blockOffset;
  ((MHandle *)obj)[1] = hQvcm;
  // Runs after the header words are set, so the initialiser gets an object whose base block can
  // already be reached. If it fails, the allocation is still owned here and is freed.
  const MRESULT res = panel ? VUIP_InitInterface(hQvcm, obj) : VUIWT_InitInterface(hQvcm, obj);
  if (res != 0) {
    UTIL_MMemFree(app, obj);
    return res;
  }
  *object = obj;
  return 0;
}

// The control is not touched after the send, because a handler may destroy it. A caller that goes
// on using the control afterwards can check with UICTRL_Alive.
MRESULT UICTRL_Notify(MHandle control, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!control) return MERR_INVALID_PARAM;
  MHandle target =
      UIWT_GetVersion(control) == UIWT_VERSION_PEER ? control : UIWT_Block(control)->hParent;
  if (!target) return MERR_UNSUPPORTED;
  return UIWT_SendMessage(target, msgId, p1, p2);
}

MRESULT UICTRL_SetLook(MHandle control, MDWord textureId) {
  if (!control) return MERR_INVALID_PARAM;
  // A control without elements succeeds with nothing done. A failure is not rolled back: with
  // three elements and an error at index 1, element 2 has the new look and element 0 the old one.
  for (MInt32 i = UIWT_GetElementCount(control) - 1; i >= 0; i--) {
    MHandle e = UIWT_GetElementByIndex(control, i);
    if (!e) return MERR_BAD_STATE;
    const MRESULT res = UIET_SetTexture(e, textureId);
    if (res != 0) return res;
  }
  return 0;
}

// Reuses the allocation while the text fits, so the buffer grows but does not shrink until it is
// freed or reloaded.
MRESULT UICTRL_SetText(MHandle app, UICTRL_Text *buffer, const MChar *text) {
  if (!buffer || !text) return MERR_INVALID_PARAM;
  const size_t n = strlen(text);
  // Keeps the length plus its terminator within a signed 32-bit integer, so the casts below lose
  // nothing.
  if (n > 0x7FFFFFFEu) return MERR_INVALID_PARAM;
  // The capacity leaves out the terminator. A buffer made for "Hello" has capacity 5 in 6 bytes;
  // "Hi" is then copied into it, while "Hello!" needs 6 and forces a new block of 7.
  if (!buffer->pszText || (MInt32)n > buffer->lCapacity) {
    UTIL_MMemFree(app, buffer->pszText);
    buffer->pszText = (MChar *)UTIL_MMemAlloc(app, (MDWord)n + 1);
    buffer->lCapacity = buffer->pszText ? (MInt32)n : 0;
    if (!buffer->pszText) return MERR_NO_MEMORY;
  }
  // Copies the terminator too. The text must not lie inside the buffer, since memcpy does not
  // allow overlap.
  memcpy(buffer->pszText, text, n + 1);
  return 0;
}

// Unlike UICTRL_SetText, this replaces the old text only once the new one is complete, so a failed
// load or allocation leaves the buffer as it was.
MRESULT UICTRL_LoadText(MHandle app, const QVUI_UID *uid, MDWord stringId, UICTRL_Text *buffer) {
  if (!buffer) return MERR_INVALID_PARAM;
  MWChar *units = (MWChar *)UTIL_MMemAlloc(app, UICTRL_TEXT_UNITS * sizeof(MWChar));
  if (!units) return MERR_NO_MEMORY;
  memset(units, 0, UICTRL_TEXT_UNITS * sizeof(MWChar));
  MRESULT res = UIAPP_LoadString(app, uid, stringId, units, UICTRL_TEXT_UNITS);
  if (res == 0) {
    // The loader may fill the buffer to its end: the last unit always ends the string.
    units[UICTRL_TEXT_UNITS - 1] = 0;
    // The first call only measures. The result is used as a length without terminator, both for
    // the allocation of n + 1 and as the capacity.
    const MInt32 n = MUnicodeToUTF8(units, MNull, 0);
    MChar *text = (MChar *)UTIL_MMemAlloc(app, (MDWord)n + 1);
    if (!text) {
      res = MERR_NO_MEMORY;
    } else {
      // Ends the string before any conversion, so an empty resource, for which the conversion is
      // skipped, still gives a valid empty text.
      text[0] = 0;
      if (n > 0) MUnicodeToUTF8(units, text, n + 1);
      UTIL_MMemFree(app, buffer->pszText);
      buffer->pszText = text;
      buffer->lCapacity = n;
    }
  }
  UTIL_MMemFree(app, units);
  return res;
}

// Resetting both fields lets the buffer be filled again by UICTRL_SetText.
MVoid UICTRL_FreeText(MHandle app, UICTRL_Text *buffer) {
  if (!buffer) return;
  UTIL_MMemFree(app, buffer->pszText);
  buffer->pszText = MNull;
  buffer->lCapacity = 0;
}

// A buffer without text matches nothing, not even a null text, so a caller that skips equal texts
// still makes its first update.
MBool UICTRL_SameText(const UICTRL_Text *buffer, const MChar *text) {
  return buffer && text && buffer->pszText && strcmp(buffer->pszText, text) == 0;
}

MRESULT UICTRL_UpdateText(MHandle element, MInt32 itemIndex, const MChar *text) {
  UIEA_TextureUpdate u;
  memset(&u, 0, sizeof(u));
  u.dwFlags = kUpdateApply | UIEA_UPDATE_TEXT;
  u.lItemIndex = itemIndex;
  u.pszText = text;
  return UIET_UpdateTexture(element, 0, &u);
}

// A missing property and a stored 0 look the same to the caller, which is why UICTRL_ElementByProp
// reads 0 as no ID given.
MInt32 UICTRL_GetIntProp(MHandle control, MDWord propId) {
  // A property the record lacks (or that is not an integer) leaves the value at 0.
  MInt32 value = 0;
  if (QVUW_GetProp(control, propId, &value, (MInt32)sizeof(value)) != 0) return 0;
  return value;
}

MHandle UICTRL_ElementByProp(MHandle control, MDWord propId, MInt32 defaultIndex) {
  if (!control) return MNull;
  const MInt32 id = propId ? UICTRL_GetIntProp(control, propId) : 0;
  MHandle e = id ? UIWT_GetElementByID(control, (MDWord)id) : MNull;
  if (e) return e;
  // With three elements a negative index becomes 2. With none it stays at -1, and the next line
  // returns null.
  if (defaultIndex < 0) defaultIndex = UIWT_GetElementCount(control) - 1;
  return defaultIndex >= 0 ? UIWT_GetElementByIndex(control, defaultIndex) : MNull;
}

// The cast through int16_t restores the sign: 0xFFF60014 gives x = 20 and y = -10. Either output
// may be null.
MVoid UICTRL_UnpackPoint(QVUI_MsgParam packed, MInt32 *x, MInt32 *y) {
  const MDWord v = (MDWord)packed;
  if (x) *x = (MInt32)(int16_t)(v & 0xFFFFu);
  if (y) *y = (MInt32)(int16_t)(v >> 16);
}

// The output is left alone on failure, and a null one is accepted.
MRESULT UICTRL_DisplayColor(MHandle app, MUInt32 *colorId) {
  QVUI_DisplayInfo info;
  memset(&info, 0, sizeof(info));
  const MRESULT res = UIAPP_GetDisplayInfo(app, &info);
  if (res == 0 && colorId) *colorId = (MUInt32)info.lColorID;
  return res;
}

namespace {

// Locks an image resource as a 32-bit bitmap in a colour space and hands it to the copier, then
// gives it back; the first error wins.
template <class Copy>
MRESULT WithLocked(MHandle app, const QVUI_UID *uid, MDWord imageId, MUInt32 colorId, Copy copy) {
  ImageKey key;
  memset(&key, 0, sizeof(key));
  key.dwImageID = imageId;
  key.dwColorID = colorId;
  MBITMAP *bitmap = MNull;
  MRESULT res = UIAPP_LockBitmap32(app, uid, &key, &bitmap, MNull);
  if (res != 0) return res;
  if (!bitmap) return MERR_BAD_STATE;
  res = copy(bitmap);
  // The unlock must run even when the copy failed, or the resource would stay locked. Its own code
  // counts only if the copy succeeded.
  const MRESULT unlock = UIAPP_UnlockBitmap(app, uid, bitmap);
  return res != 0 ? res : unlock;
}

// The caller owns the result. A bitmap whose copy failed is freed here, so the output is set only
// to a complete one.
MRESULT CopyOf(const MBITMAP *source, MUInt32 colorId, MBITMAP **out) {
  MBITMAP *b = UTIL_MBitmapCreate(source->width, source->height, colorId);
  if (!b) return MERR_NO_MEMORY;
  const MRESULT res = UTIL_MBitmapCopy(source, b);
  if (res != 0) {
    UTIL_MBitmapFree(b);
    return res;
  }
  *out = b;
  return 0;
}

}  // namespace

// The copy is made in the colour space that the locked bitmap reports, not the one requested, so
// source and copy always agree.
MRESULT UICTRL_CopyImage32(MHandle app, const QVUI_UID *uid, MDWord imageId, MUInt32 colorId,
                           MBITMAP **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = MNull;
  return WithLocked(app, uid, imageId, colorId,
                    [&](MBITMAP *b) { return CopyOf(b, b->colorId, out); });
}

MRESULT UICTRL_CopyImageGray(MHandle app, const QVUI_UID *uid, MDWord imageId, MBITMAP **out) {
  if (!out) return MERR_INVALID_PARAM;
  *out = MNull;
  ImageKey key;
  memset(&key, 0, sizeof(key));
  key.dwImageID = imageId;
  key.dwColorID = QVCOLOR_GRAY8;
  MBITMAP *bitmap = MNull;
  MRESULT res = UIAPP_LockBitmap(app, uid, &key, &bitmap);
  if (res != 0) return res;
  if (!bitmap) return MERR_BAD_STATE;
  // A bitmap that arrives in another colour space is refused rather than converted, and is still
  // unlocked below.
  res = bitmap->colorId == QVCOLOR_GRAY8 ? CopyOf(bitmap, QVCOLOR_GRAY8, out) : MERR_BAD_STATE;
  const MRESULT unlock = UIAPP_UnlockBitmap(app, uid, bitmap);
  return res != 0 ? res : unlock;
}

// Fills row by row and steps by the pitch, since a row may be longer in memory than its width. The
// caller owns the bitmap.
MBITMAP *UICTRL_GrayBitmap(MInt32 width, MInt32 height, MByte value) {
  MBITMAP *b = UTIL_MBitmapCreate(width, height, QVCOLOR_GRAY8);
  if (b)
    for (MInt32 y = 0; y < height; y++) memset(b->plane[0] + (size_t)y * b->pitch[0], value, width);
  return b;
}

MRESULT UICTRL_UpdateBitmap(MHandle element, MBITMAP *bitmap, MBITMAP *mask) {
  if (!element || !bitmap) return MERR_INVALID_PARAM;
  UIEA_TextureUpdate u;
  memset(&u, 0, sizeof(u));
  u.dwFlags = kUpdateApply | UIEA_UPDATE_IMAGE;
  u.lItemIndex = 0;
  u.pBitmap = bitmap;
  u.pMask = mask;
  return UIET_UpdateTexture(element, 0, &u);
}

namespace {

// The columns [a, b) of a rectangle on row y, clipped to [0, width); empty when the row misses.
void Span(const MRECT *r, MInt32 y, MInt32 width, MInt32 *a, MInt32 *b) {
  *a = *b = 0;
  if (!r || y < r->top || y >= r->bottom) return;
  *a = r->left < 0 ? 0 : r->left;
  *b = r->right > width ? width : r->right;
  // A rectangle wholly to the right must come out empty, not negative: columns 12 to 20 at width
  // 10 give a = 12 and b = 10, so b is raised to 12.
  if (*b < *a) *b = *a;
}

// The product is taken in 64 bits, so a huge width cannot wrap round and pass as a short row.
bool Fits(const MBITMAP *b, MUInt32 colorId, MInt32 bytes) {
  return b && b->colorId == colorId && b->plane[0] && b->width > 0 && b->height > 0 &&
         b->pitch[0] >= (int64_t)b->width * bytes;
}

}  // namespace

MRESULT UICTRL_CoverAlpha(MBITMAP *coverage, const MBITMAP *source, const MRECT *r1, MByte first,
                          const MRECT *r2, MByte second, MBITMAP *image) {
  const bool fast =
      Fits(coverage, QVCOLOR_GRAY8, 1) && Fits(image, QVCOLOR_ARGB8888, 4) &&
      image->width == coverage->width && image->height == coverage->height &&
      (!source || (Fits(source, QVCOLOR_GRAY8, 1) && source->width == coverage->width &&
                   source->height == coverage->height));
  if (!fast) {
    // The general path, with the codes of the steps it is made of.
    if (source) {
      const MRESULT res = UTIL_MBitmapCopy(source, coverage);
      if (res != 0) return res;
    }
    auto fill = [&](const MRECT *r, MByte v) {
      // This path knows only black and white: a value of 128 would be filled as 255 here but
      // stored as 128 by the loop below. Hence the rule that the values are 0 or 255.
      if (r) v ? UTIL_MBitmapFillWhiteColor(coverage, r) : UTIL_MBitmapFillBlackColor(coverage, r);
    };
    fill(r1, first);
    fill(r2, second);
    return UITL_MBitmapMergeGray8Into32(coverage, image);
  }
  const MInt32 w = coverage->width;
  for (MInt32 y = 0; y < coverage->height; y++) {
    // The qualifier promises that the two rows do not overlap, so the coverage and the image must
    // have separate pixel memory.
    MByte *__restrict m = coverage->plane[0] + (size_t)y * coverage->pitch[0];
    MByte *__restrict d = image->plane[0] + (size_t)y * image->pitch[0];
    if (source) memcpy(m, source->plane[0] + (size_t)y * source->pitch[0], (size_t)w);
    MInt32 a, b;
    Span(r1, y, w, &a, &b);
    if (b > a) memset(m + a, first, (size_t)(b - a));
    // Written after r1, so r2 wins where the two overlap.
    Span(r2, y, w, &a, &b);
    if (b > a) memset(m + a, second, (size_t)(b - a));
    for (MInt32 x = 0; x < w; x++) {
      // Coverage 255 becomes alpha 0, and 0 becomes 255; the alpha is byte 3 of each pixel, so
      // byte 11 for x = 2. The coverage itself stays inverted, so a later call without a source
      // starts from these inverted values.
      const MByte v = (MByte)(255 - m[x]);
      m[x] = v;
      d[4 * x + 3] = v;
    }
  }
  return 0;
}
