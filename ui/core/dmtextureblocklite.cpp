// Lite texture blocks: one user texture each, a host bitmap (padded to a power of two in mode 0)
// or a render of engine objects.
#include "ui/core/dmtextureblocklite.h"

#include <string.h>

#include "engine/qvae_offscreen.h"
#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/dmtextureblock.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uiutils.h"

namespace {

inline const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// The smallest power of two of at least DMTM_POW2_MIN not below n; 0 above DMTM_POW2_MAX.
MInt32 Pow2(MInt32 n) {
  if (n > DMTM_POW2_MAX) return 0;
  MInt32 p = DMTM_POW2_MIN;
  while (p < n) p <<= 1;
  return p;
}

MRESULT Load(DMTextureBlockLite *b, MBITMAP *bitmap, const MByte *option, QVAE_TextureKey *outKey) {
  if (!b || !bitmap || !outKey || !b->engine) return MERR_INVALID_PARAM;
  if (bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->plane[0]) return MERR_INVALID_PARAM;
  const bool payload = bitmap->colorId == QVCOLOR_TEXTURE_PAYLOAD;
  if (b->mode == DMTM_MODE_SHARED && !payload) {
    const MInt32 w = Pow2(bitmap->width), h = Pow2(bitmap->height);
    if (!w || !h) return MERR_INVALID_PARAM;
    // Padding copies pixel rows: formats without a pixel size cannot be padded.
    if (!UTIL_GetPixelBytesEX(bitmap->colorId)) return MERR_UNSUPPORTED;
    MBITMAP *padded = UTIL_MBitmapCreate(w, h, bitmap->colorId);
    if (!padded) return MERR_NO_MEMORY;
    const MRECT all = {0, 0, w, h};
    if (bitmap->colorId == QVCOLOR_GRAY8) UTIL_MBitmapFillBlackColor(padded, &all);
    MRECT place = {0, 0, bitmap->width, bitmap->height};
    MRESULT res = UTIL_MBitmapMerge(padded, bitmap, &place);
    // The key goes into the block at once: a texture the engine made is deleted with it.
    if (res == 0) res = DMTB_UploadWhole(b->app, b->engine, padded, &b->key, option);
    if (res == 0) {
      b->texHeight = h;
      b->texWidth = w;
      b->rect.left = 0;
      b->rect.top = 0;
      b->rect.right = bitmap->width;
      b->rect.bottom = bitmap->height;
      b->cachedSize = DMTM_CalcBitmapSize(padded, w, h);
      *outKey = b->key;
    }
    UTIL_MBitmapFree(padded);
    return res;
  }
  const MRESULT res = DMTB_UploadWhole(b->app, b->engine, bitmap, &b->key, option);
  if (res != 0) return res;
  b->cachedSize = DMTM_CalcBitmapSize(bitmap, bitmap->width, bitmap->height);
  if (b->mode == DMTM_MODE_SHARED) {
    // A payload is not padded; in mode 0 its texture is whole and its rectangle all of it.
    b->texHeight = bitmap->height;
    b->texWidth = bitmap->width;
    b->rect.left = 0;
    b->rect.top = 0;
    b->rect.right = bitmap->width;
    b->rect.bottom = bitmap->height;
  }
  *outKey = b->key;
  return 0;
}

}  // namespace

MRESULT DMTBL_Create(const DMTBL_CreateParam *param, DMTextureBlockLite **out) {
  if (!param || !out) return MERR_INVALID_PARAM;
  DMTextureBlockLite *b =
      (DMTextureBlockLite *)UTIL_MMemAlloc(param->app, sizeof(DMTextureBlockLite));
  if (!b) return MERR_NO_MEMORY;
  memset(b, 0, sizeof(*b));
  b->engine = param->engine;
  b->app = param->app;
  b->mode = param->mode;
  *out = b;
  return 0;
}

MRESULT DMTBL_Destroy(DMTextureBlockLite *block) {
  if (!block) return MERR_INVALID_PARAM;
  (void)DMTBL_UnloadTexture(block);
  UTIL_MMemFree(block->app, block);
  return 0;
}

MRESULT DMTBL_LoadTexture(DMTextureBlockLite *block, MBITMAP *bitmap, MByte option,
                          QVAE_TextureKey *outKey) {
  (void)option;
  return Load(block, bitmap, MNull, outKey);
}

MRESULT DMTBL_LoadTextureEx(DMTextureBlockLite *block, MBITMAP *bitmap, const MByte *option,
                            QVAE_TextureKey *outKey) {
  if (!block || !option) return MERR_INVALID_PARAM;
  // The engine may read the byte after the call returns: the copy lives in the block.
  block->option = *option;
  return Load(block, bitmap, &block->option, outKey);
}

MRESULT DMTBL_RenderToTexture(DMTextureBlockLite *block, const QVAE_Object *objects, MInt32 count,
                              const MRECT *rect, MByte flag, MUInt16 value, const MByte *clearColor,
                              QVAE_TextureKey *outKey) {
  (void)flag;
  (void)value;
  if (!block || !rect || !clearColor || !outKey || !block->engine) return MERR_INVALID_PARAM;
  block->texWidth = rect->right - rect->left;
  block->texHeight = rect->bottom - rect->top;
  block->rect.left = 0;
  block->rect.top = 0;
  block->rect.right = block->texWidth;
  block->rect.bottom = block->texHeight;
  const MInt32 screen[4] = {rect->left, rect->top, rect->right, rect->bottom};
  QVAE_RenderRequest req;
  memset(&req, 0, sizeof(req));
  req.phObjects = objects;
  req.lObjectCount = count;
  req.plRect = screen;
  for (int i = 0; i < 4; i++) req.clearColor[i] = clearColor[i];
  req.lMode = 0;
  QVAE_TextureKey key = 0;
  const MRESULT res = Vt(block->engine)->RenderToTexture(block->engine, &req, &key);
  if (res != 0) return res;
  block->key = key;
  block->cachedSize = 0;
  *outKey = key;
  return 0;
}

MRESULT DMTBL_UnloadTexture(DMTextureBlockLite *block) {
  if (!block || !block->engine) return MERR_INVALID_PARAM;
  if (block->key == 0) return 0;
  const MRESULT res = Vt(block->engine)->DeleteTexture(block->engine, block->key);
  // A key the engine does not know holds no texture: it is forgotten like a deleted one.
  if (res != 0 && res != MERR_INVALID_PARAM) return res;
  block->key = 0;
  block->cachedSize = 0;
  return 0;
}

QVAE_TextureKey DMTBL_GetTxrID(const DMTextureBlockLite *block) {
  return block ? block->key : 0;
}

MInt64 DMTBL_GetCachedSize(const DMTextureBlockLite *block) {
  return block ? block->cachedSize : 0;
}

MInt32 DMTBL_GetRefCount(const DMTextureBlockLite *block) {
  return block ? block->refCount : 0;
}

MRESULT DMTBL_RefTexture(DMTextureBlockLite *block) {
  if (!block) return MERR_INVALID_PARAM;
  block->refCount++;
  return 0;
}

MRESULT DMTBL_UnRefTexture(DMTextureBlockLite *block) {
  if (!block) return MERR_INVALID_PARAM;
  if (block->refCount <= 0) return DMTM_ERR_TEXTURE;
  block->refCount--;
  return 0;
}

MBool DMTBL_CanDiscard(const DMTextureBlockLite *block) {
  return block && block->refCount == 0 ? MTRUE : MFALSE;
}

MRESULT DMTBL_GetHeightAndWidth(const DMTextureBlockLite *block, MInt32 *height, MInt32 *width) {
  if (!block || !height || !width) return MERR_INVALID_PARAM;
  *height = block->texHeight;
  *width = block->texWidth;
  return 0;
}

MRESULT DMTBL_GetRect(const DMTextureBlockLite *block, MRECT *rect) {
  if (!block || !rect) return MERR_INVALID_PARAM;
  *rect = block->rect;
  return 0;
}
