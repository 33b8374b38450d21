// Full texture blocks: element images packed into shared power-of-two textures (mode 0) or held
// one per exact-size texture (mode 2), with their records and colour preparation.
#include "ui/core/dmtextureblock.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiutils.h"

namespace {

// Each block owns one engine texture, a rectangle allocator for the places in it and a list of
// image records, and calls the engine through the function table its handle points at. The key
// steers the flow: at 0 there is no texture yet and an insert uploads a whole one; afterwards a
// shared block takes further images as sub-image writes, while an exact or payload block is full.
// Records are found by label, and their nodes then serve for updating and for counting references.
// Unreferenced records can be cleared out, which gives their places back but keeps the texture.
inline const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// Turns the list's marker for a bad node into null, so that callers have one value to test.
DMTB_ImgInfo *Record(const DMTextureBlock *b, const DMLINode *node) {
  MVoid *v = DMLI_Value(b->images, node);
  return v == DMLI_INVALID_VALUE ? MNull : (DMTB_ImgInfo *)v;
}

// DMTB_Create registers this with the image list. The callback gets no block, so it asks the list
// for the application whose allocator owns the record.
MVoid s_DMTB_FreeRecord(DMLIList *list, MVoid *record) {
  UTIL_MMemFree(DMLI_GetApp(list), record);
}

// A pre-encoded payload has no pixel rows: its block is its own size and holds it alone.
inline bool IsPayload(MUInt32 colorId) {
  return colorId == QVCOLOR_TEXTURE_PAYLOAD;
}

// Without a GL surface RGB888 pixels keep their order; otherwise they are swapped to BGR before
// upload.
bool KeepsByteOrder(MHandle app) {
  return UIAPP_GetSurfaceID(app) == DMTB_DISPLAY_NO_GL;
}

// Prepares a bitmap of the caller's: *use is the bitmap itself or a prepared copy in *copy, which
// the caller frees. 0, or 4 when the copy cannot be made.
MRESULT PrepareCopy(MHandle app, MBITMAP *bitmap, MBITMAP **copy, MBITMAP **use) {
  *copy = MNull;
  *use = bitmap;
  // The caller's pixels must stay as they are, so the swap goes into a second bitmap. Formats
  // other than RGB888 and GRAY8 need no copy and are used directly.
  if (bitmap->colorId == QVCOLOR_RGB888 && !KeepsByteOrder(app)) {
    *copy = UTIL_MBitmapCreate(bitmap->width, bitmap->height, QVCOLOR_BGR888);
    if (!*copy) return MERR_NO_MEMORY;
    UTIL_RGB2BGR2(*copy, bitmap);
  } else if (bitmap->colorId == QVCOLOR_GRAY8) {
    *copy = UTIL_MBitmapCreate(bitmap->width, bitmap->height, QVCOLOR_GRAY8);
    if (!*copy) return MERR_NO_MEMORY;
    UTIL_ReverseGray2(*copy, bitmap);
  }
  if (*copy) *use = *copy;
  return 0;
}

// Prepares a bitmap the block made itself, in place.
MVoid PrepareInPlace(MHandle app, MBITMAP *bitmap) {
  // Working in place spares a second full-size bitmap, which is allowed because the pixels are not
  // the caller's.
  if (bitmap->colorId == QVCOLOR_RGB888 && !KeepsByteOrder(app))
    UTIL_RGB2BGR(bitmap);
  else if (bitmap->colorId == QVCOLOR_GRAY8)
    UTIL_ReverseGray(bitmap);
}

// Appends a record of the image and copies it out.
MRESULT AddRecord(DMTextureBlock *b, const DMTB_ImgLabel *label, const MRECT &rect,
                  DMLINode *placement, DMTB_ImgInfo *out) {
  DMTB_ImgInfo *r = (DMTB_ImgInfo *)UTIL_MMemAlloc(b->app, sizeof(DMTB_ImgInfo));
  if (!r) return MERR_NO_MEMORY;
  memset(r, 0, sizeof(*r));
  // Listed before it is filled in, so a failed append has just the bare record to free.
  if (!DMLI_PushBack(b->images, r)) {
    UTIL_MMemFree(b->app, r);
    return MERR_BAD_STATE;
  }
  r->label = *label;
  r->lTexWidth = b->width;
  r->lTexHeight = b->height;
  // The key is copied from the block, so the texture must be uploaded before the record is added.
  r->key = b->key;
  // A new record is unreferenced: until DMTB_RefTexture is called on its node, DMTB_ClearCache may
  // drop it.
  r->lRefCount = 0;
  r->rect = rect;
  r->hPlacement = placement;
  r->pBlock = b;
  // The node just appended is the last one. Stored in the record, it lets the holder of a copy
  // come back to this image.
  r->pNode = DMLI_End(b->images);
  if (out) *out = *r;
  return 0;
}

bool SameShape(const MBITMAP *bitmap, MInt32 width, MInt32 height) {
  return bitmap->width == width && bitmap->height == height;
}

// The first image of an empty block.
MRESULT InsertFirst(DMTextureBlock *b, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                    DMTB_ImgInfo *out) {
  const MRECT whole = {0, 0, bitmap->width, bitmap->height};
  if (b->mode == DMTM_MODE_EXACT || IsPayload(b->colorId)) {
    // The image is the texture here, so even one row of difference is refused: a block of 256 x
    // 128 does not take 256 x 127.
    if (!SameShape(bitmap, b->width, b->height)) return MERR_UNSUPPORTED;
    MBITMAP *copy, *use;
    MRESULT res = PrepareCopy(b->app, bitmap, &copy, &use);
    if (res == 0) res = DMTB_UploadWhole(b->app, b->engine, use, &b->key, MNull);
    UTIL_MBitmapFree(copy);
    if (res != 0) return res;
    // The placement is null because the allocator was not asked; code that gives places back tests
    // for that.
    return AddRecord(b, label, whole, MNull, out);
  }
  if (b->mode != DMTM_MODE_SHARED) return MERR_UNSUPPORTED;
  // The first upload defines the whole texture, so the image is merged into a canvas of the
  // block's size. For a block of 1024 x 1024 and an image of 100 x 50, all 1024 x 1024 pixels are
  // uploaded.
  MBITMAP *full = UTIL_MBitmapCreate(b->width, b->height, b->colorId);
  if (!full) return MERR_NO_MEMORY;
  MRECT place;
  DMLINode *handle = MNull;
  MRESULT res = DMRA_InsertRect(b->ra, bitmap->width, bitmap->height, &place, &handle);
  if (res == 0) {
    // The merge gets its own copy of the rectangle, so the one stored in the record stays what the
    // allocator gave.
    MRECT r = place;
    res = UTIL_MBitmapMerge(full, bitmap, &r);
  }
  if (res == 0) {
    PrepareInPlace(b->app, full);
    res = DMTB_UploadWhole(b->app, b->engine, full, &b->key, MNull);
  }
  UTIL_MBitmapFree(full);
  if (res == 0) res = AddRecord(b, label, place, handle, out);
  // Covers a failed merge, upload or record alike: without a record nobody could give the place
  // back later.
  if (res != 0 && handle) DMRA_RemoveRect(b->ra, handle);
  return res;
}

// A later image of a shared block: a place of its own, written with a sub-image update.
MRESULT InsertPacked(DMTextureBlock *b, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                     DMTB_ImgInfo *out) {
  MRECT place;
  DMLINode *handle = MNull;
  // The place comes first, as the write needs its corner. From here on, every failure has to give
  // it back.
  MRESULT res = DMRA_InsertRect(b->ra, bitmap->width, bitmap->height, &place, &handle);
  if (res != 0) return res;
  MBITMAP *copy = MNull, *use = bitmap;
  res = PrepareCopy(b->app, bitmap, &copy, &use);
  if (res == 0 && b->key == DMTB_KEY_INVALID) res = MERR_BAD_STATE;
  if (res == 0) {
    // A failed sub-image write leaves the place white; the image is listed all the same.
    (void)Vt(b->engine)->UpdateTexture(b->engine, b->key, place.left, place.top, use);
    res = AddRecord(b, label, place, handle, out);
  }
  UTIL_MBitmapFree(copy);
  if (res != 0) DMRA_RemoveRect(b->ra, handle);
  return res;
}

}  // namespace

MRESULT DMTB_UploadWhole(MHandle app, MHandle engine, MBITMAP *bitmap, QVAE_TextureKey *key,
                         const MByte *option) {
  if (!engine || !bitmap || !key) return MERR_INVALID_PARAM;
  const QVAE_Interface *vt = Vt(engine);
  // Loading creates the texture and its key; the update at the end writes the same pixels again
  // into that texture from its corner.
  MRESULT res = vt->LoadTexture(engine, bitmap, key, option);
  if (res != 0) return res;
  // The asynchronous engine uploads on its GL thread already; a payload and a display without
  // GL surface take no second write.
  if (UIAPP_IsAsync(app) == 1 || IsPayload(bitmap->colorId) ||
      UIAPP_GetSurfaceID(app) == DMTB_DISPLAY_NO_GL)
    return 0;
  return vt->UpdateTexture(engine, *key, 0, 0, bitmap);
}

MRESULT DMTB_Create(const DMTB_CreateParam *param, DMTextureBlock **out) {
  if (!param || !out) return MERR_INVALID_PARAM;
  // The engine is kept for the life of the block, because the key has a meaning just in the engine
  // that issued it.
  MHandle engine = UIAPP_GetCurQVAE(param->app);
  if (!engine) return MERR_BAD_STATE;
  DMTextureBlock *b = (DMTextureBlock *)UTIL_MMemAlloc(param->app, sizeof(DMTextureBlock));
  if (!b) return MERR_NO_MEMORY;
  // Zeroing sets the key to 0, meaning no texture, and lets DMTB_Destroy tell what a half-built
  // block has.
  memset(b, 0, sizeof(*b));
  b->app = param->app;
  b->engine = engine;
  b->width = param->width;
  b->height = param->height;
  b->colorId = param->colorId;
  b->mode = param->mode;
  const DMRACreateParam rp = {param->app, param->width, param->height};
  MRESULT res = DMRA_Create(&rp, &b->ra);
  if (res == 0) {
    b->images = DMLI_Create(param->app);
    if (!b->images) res = MERR_NO_MEMORY;
  }
  if (res != 0) {
    DMTB_Destroy(b);
    return res;
  }
  DMLI_RegCBDestroyFnc(b->images, s_DMTB_FreeRecord);
  *out = b;
  return 0;
}

MRESULT DMTB_DeleteTexture(DMTextureBlock *block) {
  if (!block) return MERR_INVALID_PARAM;
  if (block->key == 0 || block->key == DMTB_KEY_INVALID || !block->engine) return 0;
  const MRESULT res = Vt(block->engine)->DeleteTexture(block->engine, block->key);
  // A key the engine does not know holds no texture: it is forgotten like a deleted one.
  if (res != 0 && res != MERR_INVALID_PARAM) return res;
  // With the key back at 0, the next insert takes the path for a first image.
  block->key = 0;
  return 0;
}

MVoid DMTB_Destroy(DMTextureBlock *block) {
  if (!block) return;
  // References are not consulted, and nodes and block pointers in copied records end here, so a
  // caller should ask DMTB_CanDiscard first. Places need no single removal, since the allocator
  // goes as a whole.
  DMLI_Destroy(block->images);
  DMRA_Destroy(block->ra);
  if (block->key != 0 && block->key != DMTB_KEY_INVALID && block->engine)
    (void)Vt(block->engine)->DeleteTexture(block->engine, block->key);
  UTIL_MMemFree(block->app, block);
}

MRESULT DMTB_InsertImage(DMTextureBlock *block, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                         DMTB_ImgInfo *out) {
  if (!block || !label || !bitmap || !out || !block->engine) return MERR_INVALID_PARAM;
  // A texture has one pixel format, so every image in the block must share it.
  if (bitmap->colorId != block->colorId) return MERR_UNSUPPORTED;
  if (block->key == 0) return InsertFirst(block, label, bitmap, out);
  // A label already present returns its record, and the new bitmap's pixels are not written.
  if (DMTB_GetImageInfo(block, label, out) == 0) return 0;
  if (block->mode == DMTM_MODE_EXACT || IsPayload(block->colorId)) return DMTM_ERR_TEXTURE;
  if (block->mode != DMTM_MODE_SHARED) return MERR_UNSUPPORTED;
  return InsertPacked(block, label, bitmap, out);
}

MRESULT DMTB_UpdateImage(DMTextureBlock *block, DMLINode *node, MBITMAP *bitmap,
                         const DMTB_ImgLabel *label, MInt32 refresh, DMTB_ImgInfo *out) {
  (void)label;
  if (!block || !node) return MERR_INVALID_PARAM;
  DMTB_ImgInfo *rec = Record(block, node);
  if (!rec) return MERR_INVALID_PARAM;
  if (block->mode != DMTM_MODE_SHARED && block->mode != DMTM_MODE_EXACT) return MERR_UNSUPPORTED;
  // Without a refresh or a bitmap this is a plain lookup of the record.
  if (!refresh || !bitmap) {
    if (out) *out = *rec;
    return 0;
  }
  if (block->key == DMTB_KEY_INVALID) return MERR_BAD_STATE;
  // The size is compared with the image's own place, not with the texture: a place from 64,0 to
  // 192,32 accepts 128 x 32.
  const bool same =
      bitmap->colorId == block->colorId &&
      SameShape(bitmap, rec->rect.right - rec->rect.left, rec->rect.bottom - rec->rect.top);
  if (block->mode == DMTM_MODE_EXACT || IsPayload(block->colorId)) {
    MBITMAP *copy, *use;
    MRESULT res = MERR_NONE;
    // A payload cannot be written as a sub-image, so even one of equal size goes through
    // replacement.
    if (same && !IsPayload(bitmap->colorId)) {
      if (block->key == 0) return MERR_BAD_STATE;
      res = PrepareCopy(block->app, bitmap, &copy, &use);
      if (res == 0) res = Vt(block->engine)->UpdateTexture(block->engine, block->key, 0, 0, use);
      UTIL_MBitmapFree(copy);
      if (res != 0) return res;
    } else {
      // Another size or format: the texture is replaced, and block and record follow it.
      res = PrepareCopy(block->app, bitmap, &copy, &use);
      if (res != 0) return res;
      res = DMTB_DeleteTexture(block);
      if (res != 0) {
        UTIL_MBitmapFree(copy);
        return res;
      }
      block->width = bitmap->width;
      block->height = bitmap->height;
      block->colorId = bitmap->colorId;
      res = DMTB_UploadWhole(block->app, block->engine, use, &block->key, MNull);
      UTIL_MBitmapFree(copy);
      // The stored record follows the new texture, but copies handed out earlier do not and may
      // hold the old key.
      rec->key = block->key;
      rec->lTexWidth = block->width;
      rec->lTexHeight = block->height;
      rec->rect.left = 0;
      rec->rect.top = 0;
      rec->rect.right = bitmap->width;
      rec->rect.bottom = bitmap->height;
      // The node is erased in this branch, so it must return before the record is copied out
      // below.
      if (res != 0) {
        // The old texture is gone and no new one came: the image goes too.
        DMLI_Erase(block->images, node);
        return res;
      }
    }
    if (out) *out = *rec;
    return 0;
  }
  if (!same) {
    // The write would leave the image's place: a referenced image cannot change its shape, an
    // unreferenced one gives its place back and is loaded anew.
    if (rec->lRefCount > 0) return MERR_UNSUPPORTED;
    // The placement is read from the record, so it is given back before the erase. The caller must
    // not use the node after this.
    if (rec->hPlacement) DMRA_RemoveRect(block->ra, rec->hPlacement);
    DMLI_Erase(block->images, node);
    return DMTM_ERR_TEXTURE;
  }
  MBITMAP *copy, *use;
  const MRESULT res = PrepareCopy(block->app, bitmap, &copy, &use);
  if (res != 0) return res;
  (void)Vt(block->engine)
      ->UpdateTexture(block->engine, block->key, rec->rect.left, rec->rect.top, use);
  UTIL_MBitmapFree(copy);
  if (out) *out = *rec;
  return 0;
}

DMLINode *DMTB_FindImage(const DMTextureBlock *block, const DMTB_ImgLabel *label) {
  if (!block || !label) return MNull;
  for (DMLINode *n = DMLI_Begin(block->images); n; n = DMLI_Next(block->images, n)) {
    const DMTB_ImgInfo *r = Record(block, n);
    if (r && DMTB_SameLabel(&r->label, label)) return n;
  }
  return MNull;
}

MRESULT DMTB_GetImageInfo(const DMTextureBlock *block, const DMTB_ImgLabel *label,
                          DMTB_ImgInfo *out) {
  if (!block || !label) return MERR_INVALID_PARAM;
  DMLINode *n = DMTB_FindImage(block, label);
  if (!n) return DMTM_ERR_TEXTURE;
  // The search returns just nodes that have a record, so this one needs no null test.
  if (out) *out = *Record(block, n);
  return 0;
}

MBool DMTB_InBlock(const DMTextureBlock *block, const DMTB_ImgLabel *label) {
  return DMTB_FindImage(block, label) ? MTRUE : MFALSE;
}

// An empty block can be discarded; a null one cannot.
MBool DMTB_CanDiscard(const DMTextureBlock *block) {
  if (!block) return MFALSE;
  for (DMLINode *n = DMLI_Begin(block->images); n; n = DMLI_Next(block->images, n)) {
    const DMTB_ImgInfo *r = Record(block, n);
    if (r && r->lRefCount != 0) return MFALSE;
  }
  return MTRUE;
}

MRESULT DMTB_ClearCache(DMTextureBlock *block) {
  if (!block) return MERR_INVALID_PARAM;
  DMLINode *n = DMLI_Begin(block->images);
  while (n) {
    // The successor is fetched first, because the current node may be erased below.
    DMLINode *next = DMLI_Next(block->images, n);
    const DMTB_ImgInfo *r = Record(block, n);
    if (!r) return MERR_BAD_STATE;
    if (r->lRefCount == 0) {
      if (r->hPlacement) DMRA_RemoveRect(block->ra, r->hPlacement);
      DMLI_Erase(block->images, n);
    }
    n = next;
  }
  return 0;
}

MRESULT DMTB_RefTexture(DMTextureBlock *block, DMLINode *node) {
  DMTB_ImgInfo *r = block && node ? Record(block, node) : MNull;
  if (!r) return DMTM_ERR_TEXTURE;
  r->lRefCount++;
  return 0;
}

MRESULT DMTB_UnRefTexture(DMTextureBlock *block, DMLINode *node) {
  DMTB_ImgInfo *r = block && node ? Record(block, node) : MNull;
  if (!r) return DMTM_ERR_TEXTURE;
  // Refusing here keeps the count from going below zero when releases outnumber references.
  if (r->lRefCount <= 0) return MERR_BAD_STATE;
  r->lRefCount--;
  return 0;
}

MRESULT DMTB_ChangeUserID(DMTextureBlock *block, DMLINode *node, intptr_t userID) {
  DMTB_ImgInfo *r = block && node ? Record(block, node) : MNull;
  if (!r) return DMTM_ERR_TEXTURE;
  // Pixels, place and references stay as they are. Other records are not checked for the same
  // label.
  r->label.lUserID = userID;
  return 0;
}

MInt64 DMTB_GetCacheSize(const DMTextureBlock *block) {
  if (!block) return 0;
  // The cast makes the whole product 64-bit: 32768 x 32768 at 4 bytes is 4294967296, one more than
  // 32 bits hold.
  return (MInt64)block->width * block->height * UTIL_GetPixelBytesEX(block->colorId);
}

// Adds up the places in use, not the texture: one image of 100 x 50 at 4 bytes counts 20000, while
// DMTB_GetCacheSize gives 4194304 for its block of 1024 x 1024.
MInt64 DMTB_GetImageSize(const DMTextureBlock *block) {
  if (!block) return 0;
  const MInt32 bpp = UTIL_GetPixelBytesEX(block->colorId);
  MInt64 total = 0;
  for (DMLINode *n = DMLI_Begin(block->images); n; n = DMLI_Next(block->images, n)) {
    const DMTB_ImgInfo *r = Record(block, n);
    if (!r) return MERR_BAD_STATE;
    total += (MInt64)(r->rect.right - r->rect.left) * (r->rect.bottom - r->rect.top) * bpp;
  }
  return total;
}

MUInt32 DMTB_GetColorFormat(const DMTextureBlock *block) {
  return block ? block->colorId : 0;
}
