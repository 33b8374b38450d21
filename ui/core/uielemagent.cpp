// The element agent: texture descriptions with their items, their updates, and the drawing of a
// texture into the agent's 32-bit bitmap.
#include "ui/core/uielemagent.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvstring.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uielement.h"
#include "ui/core/uitextelemmgr.h"
#include "ui/core/uiutils.h"

namespace {

// Alpha handed to the 32-bit fills, both for a texture's background and for the colour bitmap of a
// text.
constexpr MByte kOpaque = 255;

// The list reports a failed lookup with its own marker value. Turning that into null lets callers
// test one value for both a failed lookup and a stored null.
UIEA_Texture *Tex(const DMLIList *list, const DMLINode *node) {
  MVoid *v = DMLI_Value(list, node);
  return v == DMLI_INVALID_VALUE ? MNull : (UIEA_Texture *)v;
}

UIEA_TextureItem *Item(const DMLIList *list, const DMLINode *node) {
  MVoid *v = DMLI_Value(list, node);
  return v == DMLI_INVALID_VALUE ? MNull : (UIEA_TextureItem *)v;
}

// A copy of a string, at most `limit` bytes with its terminator, from the UI allocator.
MChar *CopyText(MHandle app, const MChar *text, size_t limit) {
  // Comparing n + 1 keeps one byte for the terminator: with a limit of 4, "abcdef" is copied as
  // "abc". Callers that want the whole string pass the largest size_t.
  size_t n = 0;
  while (n + 1 < limit && text[n]) n++;
  MChar *copy = (MChar *)UTIL_MMemAlloc(app, (MDWord)(n + 1));
  if (!copy) return MNull;
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// A face name copied within its 32 bytes, always terminated.
MVoid CopyFace(MChar *dst, const MChar *src) {
  // Taken from the field itself, so the bound follows the struct. A name of 40 characters keeps
  // its first 31, and the rest of the field is zeroed so no old bytes stay behind a shorter name.
  const size_t size = sizeof(((QVUI_FontInfo *)0)->szFaceName);
  size_t n = 0;
  while (n + 1 < size && src[n]) n++;
  memcpy(dst, src, n);
  memset(dst + n, 0, size - n);
}

// Frees what an item owns and zeroes its payload; 3 for a kind without payload.
MRESULT s_UIEA_ClearTxrItemInfo(MHandle app, UIEA_TextureItem *item) {
  // The kind selects the union member, so it must still describe the present payload when this
  // runs. It is left unchanged; callers that switch an item to another kind clear first and set
  // the new kind afterwards.
  switch (item->dwKind) {
    case UIEA_ITEM_COLOR:
      item->u.dwColor = 0;
      return 0;
    case UIEA_ITEM_IMAGE:
      // An image item holds only resource IDs and a flag, so there is nothing to free.
      memset(&item->u.image, 0, sizeof(item->u.image));
      return 0;
    case UIEA_ITEM_TEXT:
      // The text is the item's own heap copy, made by CopyText.
      UTIL_MMemFree(app, item->u.text.pszText);
      memset(&item->u.text, 0, sizeof(item->u.text));
      return 0;
    case UIEA_ITEM_BITMAP:
    case UIEA_ITEM_BITMAP_EX:
      UTIL_MBitmapFree(item->u.bitmap.pBitmap);
      UTIL_MBitmapFree(item->u.bitmap.pMask);
      memset(&item->u.bitmap, 0, sizeof(item->u.bitmap));
      return 0;
    default:
      return MERR_UNSUPPORTED;
  }
}

MVoid s_UIEA_TextureItem_CBDestroy(DMLIList *list, MVoid *value) {
  // The payload goes first, because clearing it reads the kind stored in the item.
  UIEA_TextureItem *item = (UIEA_TextureItem *)value;
  s_UIEA_ClearTxrItemInfo(DMLI_GetApp(list), item);
  UTIL_MMemFree(DMLI_GetApp(list), item);
}

MVoid s_UIEA_Texture_CBDestroy(DMLIList *list, MVoid *value) {
  UIEA_Texture *t = (UIEA_Texture *)value;
  // The item list goes before the texture that holds the only pointer to it. Its items are
  // released by the callback that CopyTexture registers on that list.
  DMLI_Destroy(t->items);
  UTIL_MMemFree(DMLI_GetApp(list), t);
}

UIEA_Texture *NewTexture(MHandle app, MDWord id) {
  UIEA_Texture *t = (UIEA_Texture *)UTIL_MMemAlloc(app, sizeof(UIEA_Texture));
  if (t) {
    // Zeroing leaves the texture without items, size or output keys, so a texture made only from
    // an ID cannot be drawn until it is given a size.
    memset(t, 0, sizeof(*t));
    t->dwTextureID = id;
  }
  return t;
}

// A copy of a description's item: kind, zoom and the payload of kinds 1, 2 and 4 (texts
// copied). 0; 1 for a kind that is dropped; 4 no memory.
MRESULT CopyItem(MHandle app, const UIEA_TextureItem *src, UIEA_TextureItem **out) {
  *out = MNull;
  // Bitmap items are not taken from a description; they come into being through
  // UIEA_UpdateTexture. The result 1 tells CopyTexture to skip the entry and go on.
  if (src->dwKind != UIEA_ITEM_COLOR && src->dwKind != UIEA_ITEM_IMAGE &&
      src->dwKind != UIEA_ITEM_TEXT)
    return 1;
  UIEA_TextureItem *item = (UIEA_TextureItem *)UTIL_MMemAlloc(app, sizeof(UIEA_TextureItem));
  if (!item) return MERR_NO_MEMORY;
  memset(item, 0, sizeof(*item));
  item->dwKind = src->dwKind;
  item->dwZoom = src->dwZoom;
  if (src->dwKind == UIEA_ITEM_COLOR) item->u.dwColor = src->u.dwColor;
  if (src->dwKind == UIEA_ITEM_IMAGE) item->u.image = src->u.image;
  if (src->dwKind == UIEA_ITEM_TEXT) {
    const UIEA_TextPayload &t = src->u.text;
    item->u.text.lTextGiven = t.lTextGiven;
    item->u.text.dwStringID = t.dwStringID;
    item->u.text.font = t.font;
    // The struct assignment above copied the name as raw bytes. Copying it again guarantees a
    // terminator even when the source filled the whole field.
    CopyFace(item->u.text.font.szFaceName, t.font.szFaceName);
    // A null text stays null after the zeroing, so an item that names its string by ID needs no
    // allocation here.
    if (t.pszText) {
      item->u.text.pszText = CopyText(app, t.pszText, (size_t)-1);
      if (!item->u.text.pszText) {
        UTIL_MMemFree(app, item);
        return MERR_NO_MEMORY;
      }
    }
  }
  *out = item;
  return 0;
}

// A texture of a description with copies of its items. 0 or 4 (nothing kept).
MRESULT CopyTexture(MHandle app, const UIElementTexture *d, UIEA_Texture **out) {
  UIEA_Texture *t = NewTexture(app, d->dwTextureID);
  if (!t) return MERR_NO_MEMORY;
  t->dwBgColor = d->dwBgColor;
  t->lWidth = d->lWidth;
  t->lHeight = d->lHeight;
  // A description without an item array gets no list at all, which is why users of the items field
  // test it for null first.
  if (d->pItems) {
    t->items = DMLI_Create(app);
    if (!t->items) {
      UTIL_MMemFree(app, t);
      return MERR_NO_MEMORY;
    }
    DMLI_RegCBDestroyFnc(t->items, s_UIEA_TextureItem_CBDestroy);
    for (MDWord i = 0; i < d->dwItemCount; i++) {
      UIEA_TextureItem *item = MNull;
      const MRESULT res = CopyItem(app, &d->pItems[i], &item);
      // A dropped kind shortens the list, so item indexes count the kept items: from colour,
      // bitmap, text, the text ends up at index 1, not 2.
      if (res == 1) continue;
      if (res == 0 && DMLI_PushBack(t->items, item)) continue;
      // An item that could not be pushed is not in the list, so destroying the list would miss it;
      // it is freed by hand first.
      if (item) s_UIEA_TextureItem_CBDestroy(t->items, item);
      DMLI_Destroy(t->items);
      UTIL_MMemFree(app, t);
      return MERR_NO_MEMORY;
    }
  }
  *out = t;
  return 0;
}

// The first texture with the ID, stopping at a null entry.
UIEA_Texture *FindTexture(const UIElemAgent *a, MDWord id, MInt32 *index, bool *broken) {
  // The index counts list positions from 0 and is written only on a match. With duplicate IDs the
  // earliest texture wins. A null entry ends the search, and only a caller that passes broken can
  // tell this from an ID that is not there.
  MInt32 i = 0;
  if (broken) *broken = false;
  for (DMLINode *n = DMLI_Begin(a->textures); n; n = DMLI_Next(a->textures, n), i++) {
    UIEA_Texture *t = Tex(a->textures, n);
    if (!t) {
      if (broken) *broken = true;
      return MNull;
    }
    if (t->dwTextureID == id) {
      if (index) *index = i;
      return t;
    }
  }
  return MNull;
}

// Fills the caller's storage and returns a pointer to it, or null when the element gives no UID.
// The result lives only as long as that storage.
const QVUI_UID *ElementUID(const UIElemAgent *a, QVUI_UID *uid) {
  memset(uid, 0, sizeof(*uid));
  if (UIET_GetUID(a->element, uid) != 0) return MNull;
  return uid;
}

// Gives the agent's bitmap and mask back: borrowed ones to the image-resource cache, which kept
// them locked while the agent held them, its own to the heap.
MVoid Release(UIElemAgent *a) {
  // The flag covers both pointers at once: bitmap and mask are either both borrowed or both owned.
  // Mixing them would send a bitmap back to the wrong place.
  if (a->borrowed) {
    QVUI_UID uid;
    const QVUI_UID *u = ElementUID(a, &uid);
    if (a->bitmap) UIAPP_UnlockBitmap(a->app, u, a->bitmap);
    if (a->mask) UIAPP_UnlockBitmap(a->app, u, a->mask);
  } else {
    UTIL_MBitmapFree(a->bitmap);
    UTIL_MBitmapFree(a->mask);
  }
  // Cleared together with the flag so that a second call, or one after a failed allocation, does
  // not give the same bitmaps back twice.
  a->bitmap = MNull;
  a->mask = MNull;
  a->borrowed = 0;
}

// Before an item draws over a borrowed bitmap or mask: private copies take their place (the
// cached image is never written), and the drawn texture becomes the element's own.
MRESULT OwnBitmaps(UIElemAgent *a) {
  // Owned bitmaps can be drawn on as they are, so callers may run this before each drawing step.
  if (!a->borrowed) return 0;
  MBITMAP *bmp = MNull, *mask = MNull;
  const MBITMAP *src = a->bitmap;
  if (src && src->colorId != QVCOLOR_TEXTURE_PAYLOAD) {
    bmp = UTIL_MBitmapCreate(src->width, src->height, src->colorId);
    if (bmp) UTIL_MBitmapCopy(src, bmp);
  } else {
    // A payload has no pixels to draw over: the drawing starts on a white texture.
    bmp = UTIL_MBitmapCreate(a->width, a->height, QVCOLOR_ARGB8888);
  }
  // A borrowed image may have come without a mask. A new one of the texture's size is made then,
  // so a successful switch leaves both bitmaps present.
  if (a->mask) {
    mask = UTIL_MBitmapCreate(a->mask->width, a->mask->height, a->mask->colorId);
    if (mask) UTIL_MBitmapCopy(a->mask, mask);
  } else {
    mask = UTIL_MBitmapCreate(a->width, a->height, QVCOLOR_GRAY8);
  }
  // On failure the agent still holds its borrowed pair, because nothing was given back yet.
  if (!bmp || !mask) {
    UTIL_MBitmapFree(bmp);
    UTIL_MBitmapFree(mask);
    return MERR_NO_MEMORY;
  }
  // Only now, after the copies are made, since the borrowed bitmaps were their source. Release
  // also clears the borrowed flag, so the new pair counts as owned.
  Release(a);
  a->bitmap = bmp;
  a->mask = mask;
  a->userID = (intptr_t)a->element;
  a->maskID = (intptr_t)a->element;
  return 0;
}

MRESULT Merge(UIElemAgent *a, MBITMAP *target, const MBITMAP *source, const MBITMAP *mask) {
  // DrawBitmap relies on this test: an item with only a mask passes a null source, and an agent
  // without a mask passes a null target.
  if (!target || !source) return MERR_INVALID_PARAM;
  return UTIL_MBitmapMergeEX(a->hQvcm, target, source, MNull, mask, MNull, 100);
}

MVoid DrawImage(UIElemAgent *a, const UIEA_TextureItem *item) {
  // Counted even when nothing gets drawn below, so a later bitmap item does not take itself for
  // the first one.
  a->imageCount++;
  a->reflect = item->u.image.lReflect == 1 ? 1 : 0;
  if (item->u.image.dwImageID == 0) return;
  QVUI_UID uid;
  const QVUI_UID *u = ElementUID(a, &uid);
  if (!u) return;
  UIAPP_ImageRequest req;
  memset(&req, 0, sizeof(req));
  req.key.dwImageID = item->u.image.dwImageID;
  req.key.dwColorID = a->colorSpace;
  MBITMAP *bmp = MNull, *mask = MNull;
  // The cache is asked for a mask only when the item names one above the minimum ID; otherwise it
  // is handed a null output and mask stays null.
  const bool wantMask = item->u.image.dwMaskID > UIEA_MASK_ID_MIN;
  if (UIAPP_LockBitmap32(a->app, u, &req.key, &bmp, wantMask ? &mask : MNull) != 0) return;
  // Two cases are taken over without drawing: a texture payload, at whatever size, and an image of
  // exactly the texture's size. For a 64 by 64 texture a 64 by 64 image is borrowed, while a 32 by
  // 32 one is merged or zoomed in below.
  if (bmp && (bmp->colorId == QVCOLOR_TEXTURE_PAYLOAD ||
              (bmp->width == a->width && bmp->height == a->height))) {
    // Borrowed: it stays locked until the agent draws again or goes.
    Release(a);
    a->bitmap = bmp;
    a->useSource = 1;
    // A borrowed image is identified by its resource ID instead of the element, since its pixels
    // come from the cache and not from this element's drawing.
    a->userID = (intptr_t)item->u.image.dwImageID;
    a->borrowed = 1;
    if (mask) {
      a->mask = mask;
      a->useMask = 1;
      a->maskID = (intptr_t)item->u.image.dwMaskID;
    }
    return;
  }
  // The agent may still hold a borrowed image from an earlier item, so it must own its bitmaps
  // before this one is drawn on top.
  if (bmp && OwnBitmaps(a) == 0) {
    if (item->dwZoom == 0)
      Merge(a, a->bitmap, bmp, MNull);
    else
      UTIL_DrawMBitmapZoom(a->bitmap, bmp, MNull, (MInt32)item->dwZoom);
    a->useSource = 1;
    // The agent can be without a mask here: a text drawn earlier leaves it null, with its coverage
    // in the bitmap's alpha.
    if (mask && a->mask) {
      if (item->dwZoom == 0)
        Merge(a, a->mask, mask, mask);
      else
        UTIL_DrawMBitmapZoom(a->mask, mask, MNull, (MInt32)item->dwZoom);
      a->useMask = 1;
    }
  }
  // The pixels have been copied by now, so unlike in the borrowed case nothing needs the locks any
  // longer. They are also released when OwnBitmaps failed.
  if (bmp) UIAPP_UnlockBitmap(a->app, u, bmp);
  if (mask) UIAPP_UnlockBitmap(a->app, u, mask);
}

// A 32-bit bitmap of the coverage's size: the colour's bytes as a 24-bit pixel of that colour
// space holds them (R, G, B for QVCOLOR_BGR888; B, G, R for QVCOLOR_RGB888) and 255 minus the
// coverage as alpha.
MRESULT Compose(const MBITMAP *cover, MDWord colour, MUInt32 colorSpace, MBITMAP **out) {
  MBITMAP *bmp = UTIL_MBitmapCreate(cover->width, cover->height, QVCOLOR_ARGB8888);
  if (!bmp) return MERR_NO_MEMORY;
  // Colour 0x112233 gives the bytes 11, 22, 33 in hexadecimal. For QVCOLOR_RGB888 the outer two
  // are exchanged, giving 33, 22, 11.
  MByte px[3] = {(MByte)(colour >> 16), (MByte)(colour >> 8), (MByte)colour};
  if (colorSpace == QVCOLOR_RGB888) {
    px[0] = (MByte)colour;
    px[2] = (MByte)(colour >> 16);
  }
  for (MInt32 y = 0; y < cover->height; y++) {
    // Rows are found through each bitmap's own pitch, since a row may be longer than its pixels
    // and the two formats differ in bytes per pixel.
    const MByte *m = cover->plane[0] + (size_t)y * cover->pitch[0];
    MByte *d = bmp->plane[0] + (size_t)y * bmp->pitch[0];
    for (MInt32 x = 0; x < cover->width; x++, d += 4) {
      d[0] = px[0];
      d[1] = px[1];
      d[2] = px[2];
      // Coverage 0 becomes alpha 255, 64 becomes 191 and 255 becomes 0.
      d[3] = (MByte)(255 - m[x]);
    }
  }
  *out = bmp;
  return 0;
}

// Decides in DrawText which fill is used for a display colour space that is not 24-bit.
bool Is32(MUInt32 colorId) {
  return colorId == QVCOLOR_ARGB8888 || colorId == QVCOLOR_ABGR8888_EX;
}

MVoid DrawText(UIElemAgent *a, const UIEA_TextureItem *item) {
  a->imageCount++;
  const UIEA_TextPayload &t = item->u.text;
  MChar utf8[UIEA_TEXT_BYTES];
  const MChar *text = MNull;
  // A text set on the item is used directly; otherwise the string is loaded by its ID into stack
  // buffers. These belong to the function's outer scope where text still points at them during the
  // drawing.
  if (t.lTextGiven) {
    text = t.pszText;
  } else {
    MWChar wide[UIEA_TEXT_UNITS];
    memset(wide, 0, sizeof(wide));
    QVUI_UID uid;
    if (UIAPP_LoadString(a->app, ElementUID(a, &uid), t.dwStringID, wide, UIEA_TEXT_UNITS) == 0) {
      // The last unit is forced to zero so that the conversion finds an end even if the loaded
      // string filled the buffer.
      wide[UIEA_TEXT_UNITS - 1] = 0;
      if (MUnicodeToUTF8(wide, utf8, (MInt32)sizeof(utf8)) > 0 || wide[0] == 0) {
        utf8[sizeof(utf8) - 1] = 0;
        text = utf8;
      }
    }
  }
  if (text) {
    // In a 24-bit display colour space the coloured coverage is composed straight into the
    // 32-bit bitmap: the same bytes as filling a colour bitmap and combining it.
    const bool direct = a->colorSpace == QVCOLOR_BGR888 || a->colorSpace == QVCOLOR_RGB888;
    MBITMAP *colour = direct ? MNull : UTIL_MBitmapCreate(a->width, a->height, a->colorSpace);
    MBITMAP *cover = UTIL_MBitmapCreate(a->width, a->height, QVCOLOR_GRAY8);
    const MRECT all = {0, 0, a->width, a->height};
    // The colour bitmap is required only on the path that uses it; the direct path needs just the
    // coverage.
    if ((direct || colour) && cover) {
      const MDWord c = t.font.dwColor;
      // The other fill takes the colour with its lowest and third bytes exchanged: 0x00112233 is
      // passed as 0x00332211, with the remaining two bytes unchanged.
      if (!direct && Is32(a->colorSpace))
        UTIL_MBitmapFillColor32(colour, &all, c, kOpaque);
      else if (!direct)
        MdBitmapFillColor(a->hQvcm, colour,
                          (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF), &all, MNull,
                          100);
      UTIL_MBitmapFillBlackColor(cover, &all);
      // Font and rectangle are handed over as local copies, so the item's stored font cannot be
      // altered by the drawing call.
      QVUI_FontInfo font = t.font;
      MRECT rect = all;
      const MRESULT res = UIAPP_DrawTextToBuf(a->app, text, &font, &rect, cover);
      a->useMask = 1;
      MBITMAP *combined = MNull;
      const bool made =
          res == 0 && (direct ? Compose(cover, c, a->colorSpace, &combined) == 0
                              : UTIL_MBitmapFrom24And8To32(colour, cover, &combined) == 0);
      // The combined bitmap replaces whatever earlier items had drawn. If drawing or combining
      // failed, the previous bitmap and mask stay in place.
      if (made) {
        Release(a);
        a->bitmap = combined;
        // No separate mask is needed, as the coverage now sits in the alpha byte. Callers of
        // UIEA_GenerateTextureByFlag must therefore accept a null mask.
        a->mask = MNull;
        a->useSource = 1;
        a->useMask = 1;
        a->userID = (intptr_t)a->element;
        a->maskID = (intptr_t)a->element;
      }
    }
    UTIL_MBitmapFree(colour);
    UTIL_MBitmapFree(cover);
  }
  // The flag keeps the element from being added to the text manager again each time its texture is
  // redrawn. It is never cleared in the agent's life.
  if (!a->textElement) {
    a->textElement = 1;
    UITEMGR_AddTextElem((UITextElemMgr *)UIAPP_GetTextElemMgr(a->app), a->element);
  }
}

bool HasPixels(const MBITMAP *b) {
  return b && b->plane[0] && b->width > 0 && b->height > 0;
}

MVoid DrawBitmap(UIElemAgent *a, const UIEA_TextureItem *item) {
  // Read before the increment, so it is true only if no image, text or bitmap item came earlier in
  // this drawing.
  const bool first = a->imageCount == 0;
  a->imageCount++;
  const UIEA_BitmapPayload &p = item->u.bitmap;
  a->userID = (intptr_t)p.pBitmap;
  a->maskID = (intptr_t)p.pMask;
  if (p.pBitmap) a->useSource = 1;
  // An item with neither bitmap nor mask leaves a borrowed image borrowed. When private copies are
  // made, OwnBitmaps puts the element in place of the two IDs set above.
  if ((p.pBitmap || p.pMask) && OwnBitmaps(a) != 0) return;
  if (!p.pMask) {
    // Merge refuses a null source, so the bitmap is known to exist once it returns 0, and its size
    // can be read. The mask needs its own test, as a text leaves the agent without one.
    if (Merge(a, a->bitmap, p.pBitmap, MNull) == 0 && HasPixels(a->mask)) {
      const MRECT r = {0, 0, p.pBitmap->width, p.pBitmap->height};
      // A clipped view limits the fill to the area the bitmap's size covers, leaving the rest of
      // the mask as earlier items made it.
      MBITMAP view;
      if (UTIL_MBitmapClip(a->mask, &view, &r) == 0) UTIL_MBitmapFillBlackColor(&view, &r);
    }
    return;
  }
  a->useMask = 1;
  // The first item's bitmap and mask are merged in whole. Later ones are merged through their own
  // mask, so that what lies outside it keeps the earlier drawing.
  if (first) {
    if (p.pBitmap && Merge(a, a->bitmap, p.pBitmap, MNull) != 0) return;
    Merge(a, a->mask, p.pMask, MNull);
  } else {
    if (Merge(a, a->bitmap, p.pBitmap, p.pMask) != 0) return;
    Merge(a, a->mask, p.pMask, p.pMask);
  }
}

// A copy of a host bitmap of its size and colour space; null without one or without memory.
MBITMAP *CopyHostBitmap(const MBITMAP *b) {
  if (!b) return MNull;
  MBITMAP *copy = UTIL_MBitmapCreate(b->width, b->height, b->colorId);
  if (copy && UTIL_MBitmapCopy(b, copy) != 0) {
    UTIL_MBitmapFree(copy);
    copy = MNull;
  }
  return copy;
}

}  // namespace

MVoid UIEA_DefaultFontInfo(QVUI_FontInfo *font) {
  if (!font) return;
  // Zeroing first leaves alignment, italic, underline and the flags at 0; only size, weight,
  // colour and face get defaults.
  memset(font, 0, sizeof(*font));
  font->lSize = QVUI_FONT_DEFAULT_SIZE;
  font->lWeight = QVUI_FONT_DEFAULT_WEIGHT;
  font->dwColor = QVUI_FONT_DEFAULT_COLOR;
  CopyFace(font->szFaceName, QVUI_FONT_DEFAULT_FACE);
}

MRESULT UIEA_Create(const UIEA_CreateParam *param, UIElemAgent **out) {
  if (!param || !out) return MERR_INVALID_PARAM;
  UIElemAgent *a = (UIElemAgent *)UTIL_MMemAlloc(param->app, sizeof(UIElemAgent));
  if (!a) return MERR_NO_MEMORY;
  // The null bitmaps and cleared borrowed flag let UIEA_Destroy run on an agent that is only
  // partly built.
  memset(a, 0, sizeof(*a));
  a->app = param->app;
  a->hQvcm = param->hQvcm;
  a->element = param->element;
  a->colorSpace = param->colorSpace;
  a->userID = (intptr_t)param->element;
  a->maskID = (intptr_t)param->element;
  a->useMask = 1;
  a->textures = DMLI_Create(param->app);
  if (!a->textures) {
    UTIL_MMemFree(param->app, a);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(a->textures, s_UIEA_Texture_CBDestroy);
  if (param->pTextures) {
    for (MDWord i = 0; i < param->dwTextureCount; i++) {
      UIEA_Texture *t = MNull;
      MRESULT res = CopyTexture(param->app, &param->pTextures[i], &t);
      if (res == 0 && !DMLI_PushBack(a->textures, t)) {
        // The list did not take the texture, so the destroy callback is called directly to free it
        // along with its items.
        s_UIEA_Texture_CBDestroy(a->textures, t);
        res = MERR_NO_MEMORY;
      }
      if (res != 0) {
        // Frees the textures copied so far. The output is written only on success, so the caller's
        // pointer is untouched here.
        UIEA_Destroy(a);
        return res;
      }
    }
  }
  *out = a;
  return 0;
}

MRESULT UIEA_Destroy(UIElemAgent *agent) {
  if (!agent) return MERR_INVALID_PARAM;
  DMLI_Destroy(agent->textures);
  // Comes before the agent is freed and needs the element still alive: giving back borrowed
  // bitmaps asks the element for its UID.
  Release(agent);
  UTIL_MMemFree(agent->app, agent);
  return 0;
}

// Draws the texture's items in list order over a fresh bitmap and mask, each item on top of what
// the agent holds then. The results stay the agent's: the caller must not free them, and they are
// valid only until the next drawing or UIEA_Destroy.
MRESULT UIEA_GenerateTextureByFlag(UIElemAgent *agent, MDWord textureID, MBITMAP **bitmap,
                                   MBITMAP **mask) {
  if (!agent || !bitmap || !mask) return MERR_INVALID_PARAM;
  UIEA_Texture *t = FindTexture(agent, textureID, MNull, MNull);
  // Only the enabled state falls back, to the first texture in the list; another ID that is not
  // found is an error.
  if (!t && textureID == UIET_TEXTURE_ENABLED)
    t = Tex(agent->textures, DMLI_Begin(agent->textures));
  if (!t) return MERR_INVALID_PARAM;
  // Kept in the agent because the item drawing reads the size from there, both for new bitmaps and
  // to decide whether an image can be borrowed.
  agent->width = t->lWidth;
  agent->height = t->lHeight;
  agent->wrap = t->dwWrap;
  if (t->lWidth <= 0 || t->lHeight <= 0) return MERR_INVALID_PARAM;
  // The previous result goes only after the ID and size have been accepted, so a call refused for
  // either of them leaves the last drawn pair in place.
  Release(agent);
  agent->imageCount = 0;
  agent->useSource = 0;
  agent->useMask = 0;
  agent->bitmap = UTIL_MBitmapCreate(t->lWidth, t->lHeight, QVCOLOR_ARGB8888);
  agent->mask = UTIL_MBitmapCreate(t->lWidth, t->lHeight, QVCOLOR_GRAY8);
  if (!agent->bitmap || !agent->mask) {
    Release(agent);
    return MERR_NO_MEMORY;
  }
  // Drawn texts and bitmaps name themselves; until then the element does.
  agent->userID = (intptr_t)agent->element;
  agent->maskID = (intptr_t)agent->element;
  const UIEA_TextureItem *first = t->items ? Item(t->items, DMLI_Begin(t->items)) : MNull;
  // The background is filled only when the list has no first item or that item is of kind 0. A
  // first item with another kind draws on the bitmap as it was created.
  if (!first || first->dwKind == 0) {
    const MRECT all = {0, 0, t->lWidth, t->lHeight};
    UTIL_MBitmapFillColor32(agent->bitmap, &all, t->dwBgColor, kOpaque);
  }
  agent->useSource = 1;
  if (t->items) {
    for (DMLINode *n = DMLI_Begin(t->items); n; n = DMLI_Next(t->items, n)) {
      const UIEA_TextureItem *item = Item(t->items, n);
      // Leaves the loop, not just the switch below, so items behind a null entry are not drawn.
      if (!item) break;
      switch (item->dwKind) {
        case UIEA_ITEM_IMAGE:
          DrawImage(agent, item);
          break;
        case UIEA_ITEM_TEXT:
          DrawText(agent, item);
          break;
        case UIEA_ITEM_BITMAP:
        case UIEA_ITEM_BITMAP_EX:
          DrawBitmap(agent, item);
          break;
        default:
          break;  // colour items are kept, not drawn
      }
    }
  }
  *bitmap = agent->bitmap;
  *mask = agent->mask;
  return 0;
}

// Changes the stored description only; the agent's bitmap shows it after the next
// UIEA_GenerateTextureByFlag. Image, colour and text with font are three exclusive groups: flags
// from two of them, such as colour and text, change none of the three, while the value and
// background flags still apply.
MRESULT UIEA_UpdateTexture(UIElemAgent *agent, MInt32 textureIndex,
                           const UIEA_TextureUpdate *update) {
  if (!agent || !update) return MERR_INVALID_PARAM;
  UIEA_Texture *t = MNull;
  if (UIEA_GetTextureByIndex(agent, textureIndex, &t) != 0 || !t->items) return MERR_INVALID_PARAM;
  if (update->lItemIndex < 0) return MERR_INVALID_PARAM;
  DMLINode *n = DMLI_GetElementByIndex(t->items, (MDWord)update->lItemIndex);
  UIEA_TextureItem *item = n ? Item(t->items, n) : MNull;
  if (!item) return MERR_INVALID_PARAM;
  const MDWord f = update->dwFlags;
  const MDWord image = UIEA_UPDATE_IMAGE | UIEA_UPDATE_IMAGE_MASK;
  const MDWord textFont = UIEA_UPDATE_TEXT | UIEA_UPDATE_FONT;
  if ((f & image) && !(f & (UIEA_UPDATE_COLOR | textFont))) {
    // Frees the old text or bitmaps while the kind still names them, before the new kind is
    // written.
    s_UIEA_ClearTxrItemInfo(agent->app, item);
    if (update->lSourceKind == UIEA_SOURCE_RESOURCE) {
      item->dwKind = UIEA_ITEM_IMAGE;
      item->u.image.dwImageID = update->dwImageID;
      item->u.image.dwMaskID = update->dwMaskID;
      item->u.image.lReflect = (f & UIEA_UPDATE_REFLECT) ? 1 : 0;
      agent->loadReflect = (f & UIEA_UPDATE_REFLECT) ? 1 : 0;
    } else {
      item->dwKind =
          update->lSourceKind == UIEA_SOURCE_BITMAP ? UIEA_ITEM_BITMAP : UIEA_ITEM_BITMAP_EX;
      item->u.bitmap.dwWord1 = update->dwImageID;
      item->u.bitmap.dwWord2 = update->dwMaskID;
      // Without copying, the two bitmap pointers stay null from the clearing above and only the
      // two words are kept. With it, the item owns its copies and the host may drop its bitmaps.
      if (!(f & UIEA_UPDATE_NO_COPY)) {
        item->u.bitmap.pBitmap = CopyHostBitmap(update->pBitmap);
        item->u.bitmap.pMask = CopyHostBitmap(update->pMask);
        item->u.bitmap.lReflect = (f & UIEA_UPDATE_REFLECT) ? 1 : 0;
        agent->loadReflect = (f & UIEA_UPDATE_REFLECT) ? 1 : 0;
      }
    }
    agent->useMask = (f & UIEA_UPDATE_IMAGE_MASK) ? 1 : 0;
  }
  if ((f & UIEA_UPDATE_COLOR) && !(f & (image | textFont))) {
    s_UIEA_ClearTxrItemInfo(agent->app, item);
    item->dwKind = UIEA_ITEM_COLOR;
    item->u.dwColor = update->dwColor;
  }
  if ((f & textFont) && !(f & (image | UIEA_UPDATE_COLOR))) {
    // An item that already is a text keeps its string and font, so an update can change one
    // without the other. Another kind starts from the default font.
    if (item->dwKind != UIEA_ITEM_TEXT) {
      s_UIEA_ClearTxrItemInfo(agent->app, item);
      item->dwKind = UIEA_ITEM_TEXT;
      UIEA_DefaultFontInfo(&item->u.text.font);
      item->u.text.font.dwFlags = 0;
    }
    bool ok = true;
    if (f & UIEA_UPDATE_TEXT) {
      // The new text is copied before the old one is freed, so the given pointer may be the item's
      // own string. If the copy fails, the old text stays and the font is not touched. A null text
      // counts as an empty one.
      MChar *copy = CopyText(agent->app, update->pszText ? update->pszText : "", (size_t)-1);
      if (copy) {
        UTIL_MMemFree(agent->app, item->u.text.pszText);
        item->u.text.pszText = copy;
        item->u.text.lTextGiven = 1;
      } else {
        ok = false;
      }
    }
    if (ok) {
      // Merged by the flags inside the given font: with only QVUI_FONT_SIZE set there, the item
      // keeps its colour, weight and face.
      if (f & UIEA_UPDATE_FONT) UIEA_SetFontInfo(&item->u.text.font, &update->font);
      agent->useMask = 1;
    }
  }
  if (f & UIEA_UPDATE_VALUE) item->dwValue = update->dwItemValue;
  if (f & UIEA_UPDATE_BG_COLOR) t->dwBgColor = update->dwTextureColor;
  return 0;
}

MRESULT UIEA_InsertTexture(UIElemAgent *agent, MDWord textureID, const QVAE_TextureKey keys[5]) {
  if (!agent || !keys) return MERR_INVALID_PARAM;
  bool broken = false;
  // A null entry makes the search inconclusive, so nothing is added that might repeat an existing
  // ID.
  UIEA_Texture *t = FindTexture(agent, textureID, MNull, &broken);
  if (broken) return MERR_BAD_STATE;
  if (t) {
    // Null keys leave the stored ones alone: with only keys[2] given, the other stored keys
    // remain. The ready flag reflects this call alone and ends at 0 when the given keys are all
    // null.
    t->lReadyOut = 0;
    for (int i = 0; i < UIEA_OUT_KEYS; i++) {
      if (!keys[i]) continue;
      t->outKeys[i] = keys[i];
      t->lReadyOut = 1;
    }
    return 0;
  }
  t = NewTexture(agent->app, textureID);
  if (!t) return MERR_NO_MEMORY;
  t->lReadyOut = 1;
  // The parameter is really a pointer, so the size is taken from the destination array. A new
  // texture takes the keys as they are, null ones included.
  memcpy(t->outKeys, keys, sizeof(t->outKeys));
  if (!DMLI_PushBack(agent->textures, t)) s_UIEA_Texture_CBDestroy(agent->textures, t);
  return 0;
}

MRESULT UIEA_RemoveTexture(UIElemAgent *agent, MDWord textureID) {
  if (!agent) return MERR_INVALID_PARAM;
  for (DMLINode *n = DMLI_Begin(agent->textures); n; n = DMLI_Next(agent->textures, n)) {
    const UIEA_Texture *t = Tex(agent->textures, n);
    if (!t) return MERR_BAD_STATE;
    // Returning at once keeps the loop from stepping on from an erased node. With duplicate IDs
    // only the first texture goes.
    if (t->dwTextureID == textureID)
      return DMLI_Erase(agent->textures, n) ? 0 : (MRESULT)MERR_BAD_STATE;
  }
  return MERR_INVALID_PARAM;
}

// The ID is read and written: an exact match leaves it as it is, while the fallback replaces it,
// so the caller then works with a texture that exists.
MBool UIEA_FindTextureByID(const UIElemAgent *agent, MDWord *textureID) {
  if (!agent || !textureID || DMLI_Size(agent->textures) == 0) return MFALSE;
  const UIEA_Texture *fallback = MNull;
  for (DMLINode *n = DMLI_Begin(agent->textures); n; n = DMLI_Next(agent->textures, n)) {
    const UIEA_Texture *t = Tex(agent->textures, n);
    if (!t) return MFALSE;
    if (t->dwTextureID == *textureID) return MTRUE;
    // Only remembered, because an exact match may still follow further down the list.
    if (t->dwTextureID == UIEA_FALLBACK_TEXTURE) fallback = t;
  }
  if (!fallback) return MFALSE;
  *textureID = UIEA_FALLBACK_TEXTURE;
  return MTRUE;
}

// The output may be null, which makes this a plain test for existence. The texture handed out
// still belongs to the agent and is gone once removed.
MRESULT UIEA_GetTextureByID(const UIElemAgent *agent, MDWord textureID, UIEA_Texture **out) {
  if (!agent) return MERR_INVALID_PARAM;
  bool broken = false;
  UIEA_Texture *t = FindTexture(agent, textureID, MNull, &broken);
  if (broken) return MERR_BAD_STATE;
  if (!t) return MERR_INVALID_PARAM;
  if (out) *out = t;
  return 0;
}

MRESULT UIEA_GetTextureByIndex(const UIElemAgent *agent, MInt32 index, UIEA_Texture **out) {
  if (!agent || !out || index < 0) return MERR_INVALID_PARAM;
  DMLINode *n = DMLI_GetElementByIndex(agent->textures, (MDWord)index);
  // A position past the end is MERR_BAD_STATE, whereas a negative one was already refused as
  // MERR_INVALID_PARAM.
  UIEA_Texture *t = n ? Tex(agent->textures, n) : MNull;
  if (!t) return MERR_BAD_STATE;
  *out = t;
  return 0;
}

MInt32 UIEA_GetTextureIndexByID(const UIElemAgent *agent, MDWord textureID) {
  if (!agent) return -1;
  MInt32 index = -1;
  return FindTexture(agent, textureID, &index, MNull) ? index : -1;
}

MRESULT UIEA_GetTextureSize(const UIElemAgent *agent, MDWord textureID, MInt32 *width,
                            MInt32 *height) {
  if (!agent || !width || !height) return MERR_INVALID_PARAM;
  const UIEA_Texture *t = FindTexture(agent, textureID, MNull, MNull);
  if (!t) return MERR_INVALID_PARAM;
  *width = t->lWidth;
  *height = t->lHeight;
  return 0;
}

// Takes effect at the next drawing; the present bitmap keeps its size. Values are stored
// unchecked, and it is the drawing that refuses sizes of 0 or less.
MRESULT UIEA_SetTextureSize(UIElemAgent *agent, MDWord textureID, MInt32 width, MInt32 height) {
  if (!agent) return MERR_INVALID_PARAM;
  UIEA_Texture *t = FindTexture(agent, textureID, MNull, MNull);
  if (!t) return MERR_INVALID_PARAM;
  t->lWidth = width;
  t->lHeight = height;
  return 0;
}

MRESULT UIEA_GetTextureItem(const UIElemAgent *agent, MInt32 textureIndex, MInt32 itemIndex,
                            UIEA_TextureItem **out) {
  if (!agent) return MERR_INVALID_PARAM;
  UIEA_Texture *t = MNull;
  if (UIEA_GetTextureByIndex(agent, textureIndex, &t) != 0 || !t->items || itemIndex < 0)
    return MERR_BAD_STATE;
  // The position counts kept items, so description entries dropped by CopyItem have no index.
  DMLINode *n = DMLI_GetElementByIndex(t->items, (MDWord)itemIndex);
  UIEA_TextureItem *item = n ? Item(t->items, n) : MNull;
  if (!item) return MERR_BAD_STATE;
  if (out) *out = item;
  return 0;
}

MRESULT UIEA_GetFontinfo(const UIElemAgent *agent, MDWord textureID, QVUI_FontInfo *out) {
  if (!agent || !out) return MERR_INVALID_PARAM;
  const UIEA_Texture *t = FindTexture(agent, textureID, MNull, MNull);
  // Only the first item is looked at: a texture whose text comes after an image is reported as
  // MERR_INVALID_PARAM.
  const UIEA_TextureItem *item = t && t->items ? Item(t->items, DMLI_Begin(t->items)) : MNull;
  if (!item || item->dwKind != UIEA_ITEM_TEXT) return MERR_INVALID_PARAM;
  const QVUI_FontInfo &f = item->u.text.font;
  out->dwFlags = f.dwFlags;
  out->lSize = f.lSize;
  out->lWeight = f.lWeight;
  out->dwAlignment = f.dwAlignment;
  out->dwColor = f.dwColor;
  out->lItalic = f.lItalic;
  out->lUnderline = f.lUnderline;
  CopyFace(out->szFaceName, f.szFaceName);
  return 0;
}

MRESULT UIEA_SetFontInfo(QVUI_FontInfo *font, const QVUI_FontInfo *source) {
  // With no flag set there is nothing to take over, and this is reported as an error with the font
  // unchanged.
  if (!font || !source || source->dwFlags == 0) return MERR_INVALID_PARAM;
  // The flags choose the fields and are not stored themselves, so the target's own dwFlags stays
  // as it was.
  const MDWord f = source->dwFlags;
  if (f & QVUI_FONT_SIZE) font->lSize = source->lSize;
  if (f & QVUI_FONT_WEIGHT) font->lWeight = source->lWeight;
  if (f & QVUI_FONT_ALIGNMENT) font->dwAlignment = source->dwAlignment;
  if (f & QVUI_FONT_COLOR) font->dwColor = source->dwColor;
  if (f & QVUI_FONT_ITALIC) font->lItalic = source->lItalic;
  if (f & QVUI_FONT_UNDERLINE) font->lUnderline = source->lUnderline;
  if (f & QVUI_FONT_FACE) CopyFace(font->szFaceName, source->szFaceName);
  return 0;
}

MHandle UIEA_GetApp(const UIElemAgent *agent) {
  return agent ? agent->app : MNull;
}
UIElement *UIEA_GetElementHandle(const UIElemAgent *agent) {
  return agent ? agent->element : MNull;
}
// Holds the element pointer, an image resource ID or a host bitmap pointer, depending on which
// item was drawn last and how.
intptr_t UIEA_GetUserID(const UIElemAgent *agent) {
  return agent ? agent->userID : 0;
}
intptr_t UIEA_GetMaskID(const UIElemAgent *agent) {
  return agent ? agent->maskID : 0;
}
MInt32 UIEA_GetUseSrcAttr(const UIElemAgent *agent) {
  return agent ? agent->useSource : 0;
}
MInt32 UIEA_GetUseMaskAttr(const UIElemAgent *agent) {
  return agent ? agent->useMask : 0;
}
MInt32 UIEA_GetLoadReflectAttr(const UIElemAgent *agent) {
  return agent ? agent->loadReflect : 0;
}
MInt32 UIEA_GetReflectAttr(const UIElemAgent *agent) {
  return agent ? agent->reflect : 0;
}
MDWord UIEA_GetTextureWrapType(const UIElemAgent *agent) {
  return agent ? agent->wrap : 0;
}
// Nonzero while the bitmap is locked in the image-resource cache; such pixels must not be written
// to.
MInt32 UIEA_FromRes(const UIElemAgent *agent) {
  return agent ? agent->borrowed : 0;
}
MInt32 UIEA_TextElement(const UIElemAgent *agent) {
  return agent ? agent->textElement : 0;
}
// The answer is 0 for a null agent too, since the argument is not read.
MInt32 UIEA_GetMergedFlag(const UIElemAgent *agent) {
  (void)agent;
  return 0;
}
