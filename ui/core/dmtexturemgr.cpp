// The texture manager: element images under labels in texture blocks, user textures in lite
// blocks, and the byte budget with its oldest-first eviction.
#include "ui/core/dmtexturemgr.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "ui/core/dmtextureblock.h"
#include "ui/core/dmtextureblocklite.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiutils.h"

namespace {

// A texture of more bytes than 32 bits hold is over any limit.
constexpr MInt64 kMaxNeed = 0xFFFFFFFFll;

// Turns the list's invalid-value sentinel into null, so callers need only one test before they use
// the pointer.
DMTextureBlock *Block(const DMLIList *list, const DMLINode *node) {
  MVoid *v = DMLI_Value(list, node);
  return v == DMLI_INVALID_VALUE ? MNull : (DMTextureBlock *)v;
}

DMTextureBlockLite *Lite(const DMLIList *list, const DMLINode *node) {
  MVoid *v = DMLI_Value(list, node);
  return v == DMLI_INVALID_VALUE ? MNull : (DMTextureBlockLite *)v;
}

// The three pointers are set together and cleared together. They must be cleared before an image
// node, a block node or a block is freed, or FindBlock would read freed memory on its next call.
MVoid Forget(DMTextureMgr *m) {
  m->lastBlock = MNull;
  m->lastBlockNode = MNull;
  m->lastImage = MNull;
}

// The first block, in list order, that holds the label, and its image's node. A label is held
// by one block at most, so the image found last answers when it has the label.
DMTextureBlock *FindBlock(DMTextureMgr *m, const DMTB_ImgLabel *label, DMLINode **image,
                          DMLINode **blockNode) {
  if (m->lastImage) {
    const DMTB_ImgInfo *r = (const DMTB_ImgInfo *)m->lastImage->value;
    // The label is compared with the record as it stands now, so a remembered image whose label
    // has changed simply fails to match and the full walk follows.
    if (r && DMTB_SameLabel(&r->label, label)) {
      if (image) *image = m->lastImage;
      if (blockNode) *blockNode = m->lastBlockNode;
      return m->lastBlock;
    }
  }
  // The nodes are walked directly: a miss visits every image of every block.
  for (DMLINode *n = m->blocks ? m->blocks->head : MNull; n; n = n->next) {
    DMTextureBlock *b = (DMTextureBlock *)n->value;
    DMLINode *img = b && b->images ? b->images->head : MNull;
    for (; img; img = img->next) {
      const DMTB_ImgInfo *r = (const DMTB_ImgInfo *)img->value;
      if (r && DMTB_SameLabel(&r->label, label)) break;
    }
    if (img) {
      m->lastBlock = b;
      m->lastBlockNode = n;
      m->lastImage = img;
      if (image) *image = img;
      if (blockNode) *blockNode = n;
      return b;
    }
  }
  return MNull;
}

DMLINode *FindLite(const DMTextureMgr *m, QVAE_TextureKey key) {
  // Key 0 marks a lite block without a texture, so it must not match one.
  if (key == 0) return MNull;
  for (DMLINode *n = DMLI_Begin(m->userTextures); n; n = DMLI_Next(m->userTextures, n)) {
    const DMTextureBlockLite *b = Lite(m->userTextures, n);
    if (b && b->key == key) return n;
  }
  return MNull;
}

// Deletes the block's texture and drops it from the list; the engine's refusal keeps it listed.
MRESULT DropBlock(DMTextureMgr *m, DMLINode *node) {
  Forget(m);
  DMTextureBlock *b = Block(m->blocks, node);
  // The texture goes first, because a refusal must leave the block listed and its bytes counted.
  // After success the key is 0, so DMTB_Destroy does not ask the engine again.
  const MRESULT res = DMTB_DeleteTexture(b);
  if (res != 0) return res;
  m->usedBytes -= DMTB_GetCacheSize(b);
  DMLI_Erase(m->blocks, node);
  DMTB_Destroy(b);
  return 0;
}

// Frees `bytes` bytes by visiting each block at most once, oldest first: an unreferenced block
// goes, a referenced one loses its unreferenced images and moves to the tail.
MRESULT Evict(DMTextureMgr *m, MInt64 bytes) {
  const MInt64 before = m->usedBytes;
  // The count is fixed before the loop because referenced blocks move to the tail; walking until
  // the list ends would meet them again.
  const MDWord n = DMLI_Size(m->blocks);
  if (n == 0) return bytes <= 0 ? 0 : DMTM_ERR_OVERFLOW;
  for (MDWord i = 0; i < n; i++) {
    DMLINode *node = DMLI_Begin(m->blocks);
    DMTextureBlock *b = Block(m->blocks, node);
    if (!b) return MERR_BAD_STATE;
    if (DMTB_CanDiscard(b)) {
      const MRESULT res = DropBlock(m, node);
      if (res != 0) return res;
    } else {
      // DMTB_ClearCache frees image nodes, and the remembered one may be among them.
      Forget(m);
      // This lowers no byte count, since the texture stays; it only removes records of
      // unreferenced images. With a referenced block A and an unreferenced block B of 4096 bytes
      // each, a request for 4096 clears A, moves it behind B, then drops B and succeeds.
      DMTB_ClearCache(b);
      DMLI_BringToTail(m->blocks, node);
    }
    // The test comes after the visit, so a request for 0 bytes or fewer still handles the oldest
    // block, and drops it if it is unreferenced.
    if (before - m->usedBytes >= bytes) return 0;
  }
  // Less than the request was freed, but what was dropped stays dropped, so a caller may still
  // find that its image fits.
  return DMTM_ERR_OVERFLOW;
}

// The smallest power of two of at least DMTM_POW2_MIN not below n; 0 above DMTM_POW2_MAX.
MInt32 Pow2(MInt32 n) {
  // The bound also keeps the doubling below from overflowing; callers treat 0 as a side that is
  // too large.
  if (n > DMTM_POW2_MAX) return 0;
  // With a minimum of 16, a side of 5 gives 16, 100 gives 128, and 128 stays 128.
  MInt32 p = DMTM_POW2_MIN;
  while (p < n) p <<= 1;
  return p;
}

// Makes room for `need` bytes before a new block is made.
MRESULT MakeRoom(DMTextureMgr *m, MInt64 need, MInt32 mode) {
  if (need > kMaxNeed) return DMTM_ERR_OVERFLOW;
  // Nothing to make room for: with a lowered limit an eviction for 0 bytes would always answer
  // that it freed enough.
  if (need == 0) return 0;
  // Exact mode makes one eviction pass for the full need, not just the shortage: with limit 100,
  // 90 used and 30 needed, 30 bytes must go although 20 would do. If they cannot, the load fails.
  if (mode == DMTM_MODE_EXACT) {
    if (m->usedBytes + need <= m->cacheLimit) return 0;
    return Evict(m, need);
  }
  // Repeats because one pass frees about `need` bytes, which is too little after the limit was
  // lowered: with limit 100, 200 used and 20 needed, passes go on until at most 80 are used.
  while (m->usedBytes + need > m->cacheLimit) {
    // User textures count in usedBytes but are not in this list, so eviction cannot reach them.
    // With no block left the load goes ahead over the limit, where exact mode answers
    // DMTM_ERR_OVERFLOW.
    if (DMLI_Size(m->blocks) == 0) break;  // the new block alone exceeds the limit
    const MRESULT res = Evict(m, need);
    if (res == 0) continue;
    if (res == DMTM_ERR_OVERFLOW) {
      // A pass that freed less than `need` may still have freed enough: with limit 100, 90 used
      // and 30 needed, freeing 20 fits.
      if (m->usedBytes + need > m->cacheLimit) return DMTM_ERR_OVERFLOW;
      break;
    }
    return res;
  }
  return 0;
}

// Steps 4 to 7 of a load: an existing shared block, else a new block of its own.
MRESULT LoadNew(DMTextureMgr *m, const DMTB_ImgLabel *label, MBITMAP *bitmap, MInt32 mode,
                DMTB_ImgInfo *out) {
  const bool payload = bitmap->colorId == QVCOLOR_TEXTURE_PAYLOAD;
  // A payload has no pixel rows to pack: it gets an exact block, shared by nothing else.
  const bool shared = mode == DMTM_MODE_SHARED && !payload;
  if (shared) {
    for (DMLINode *n = DMLI_Begin(m->blocks); n; n = DMLI_Next(m->blocks, n)) {
      DMTextureBlock *b = Block(m->blocks, n);
      // The mode test matters because s_DMTM_LoadUncached can put shared blocks beside exact ones
      // in the same list. Any failure, such as another colour format or no room, just moves on to
      // the next block. A hit costs no budget, as whole blocks are counted, not images.
      if (b && b->mode == DMTM_MODE_SHARED && DMTB_InsertImage(b, label, bitmap, out) == 0)
        return 0;
    }
  }
  MInt32 w = bitmap->width, h = bitmap->height;
  if (shared) {
    w = Pow2(w);
    h = Pow2(h);
    if (!w || !h) return MERR_INVALID_PARAM;
  }
  // The need is that of the whole block: a 100 x 60 image with 4 bytes per pixel takes a 128 x 64
  // block, so 32768 bytes.
  const MInt64 need = DMTM_CalcBitmapSize(bitmap, w, h);
  MRESULT res = MakeRoom(m, need, mode);
  if (res != 0) return res;
  const DMTB_CreateParam cp = {m->app, bitmap->colorId, w, h, mode};
  DMTextureBlock *b = MNull;
  res = DMTB_Create(&cp, &b);
  if (res != 0) return res;
  if (!DMLI_PushBack(m->blocks, b)) {
    DMTB_Destroy(b);
    return MERR_BAD_STATE;
  }
  // Kept in a local so that the failure path takes back exactly the amount added here.
  const MInt64 size = DMTB_GetCacheSize(b);
  m->usedBytes += size;
  res = DMTB_InsertImage(b, label, bitmap, out);
  if (res != 0) {
    Forget(m);
    // A block whose first image failed holds nothing: it goes at once with its bytes.
    DMLI_Erase(m->blocks, DMLI_End(m->blocks));
    m->usedBytes -= size;
    DMTB_Destroy(b);
  }
  return res;
}

// Takes ownership of the block in either case: on failure it is destroyed here, so callers destroy
// it only when the load or render itself failed.
MRESULT AddUserTexture(DMTextureMgr *m, DMTextureBlockLite *b) {
  if (!DMLI_PushBack(m->userTextures, b)) {
    DMTBL_Destroy(b);
    return MERR_BAD_STATE;
  }
  // User textures share the budget with the blocks; userBytes is their part of usedBytes, so both
  // must change together.
  m->usedBytes += b->cachedSize;
  m->userBytes += b->cachedSize;
  return 0;
}

MRESULT LoadOut(DMTextureMgr *m, MBITMAP *bitmap, const MByte *option, bool ex,
                QVAE_TextureKey *outKey) {
  if (!m || !bitmap || !outKey || (ex && !option)) return MERR_INVALID_PARAM;
  const MInt64 need = DMTM_CalcBitmapSize(bitmap, bitmap->width, bitmap->height);
  // A size of 0 means a format without a pixel size, or a payload whose pitch is 0.
  if (need == 0) return DMTM_ERR_TEXTURE;
  // Nothing is evicted for a user texture: if it does not fit now, it is refused.
  if (need > kMaxNeed || m->usedBytes + need > m->cacheLimit) return DMTM_ERR_OVERFLOW;
  // The engine is asked for at each load. Without one the block is still created, but its load
  // answers MERR_INVALID_PARAM and the block is destroyed below.
  const DMTBL_CreateParam cp = {UIAPP_GetCurQVAE(m->app), m->app, m->mode};
  DMTextureBlockLite *b = MNull;
  MRESULT res = DMTBL_Create(&cp, &b);
  if (res != 0) return res;
  QVAE_TextureKey key = 0;
  res = ex ? DMTBL_LoadTextureEx(b, bitmap, option, &key) : DMTBL_LoadTexture(b, bitmap, 0, &key);
  if (res == 0)
    res = AddUserTexture(m, b);
  else
    DMTBL_Destroy(b);
  if (res == 0) *outKey = key;
  return res;
}

}  // namespace

MRESULT DMTM_Create(const DMTM_CreateParam *param, DMTextureMgr **out) {
  if (!param || !out) return MERR_INVALID_PARAM;
  DMTextureMgr *m = (DMTextureMgr *)UTIL_MMemAlloc(param->app, sizeof(DMTextureMgr));
  if (!m) return MERR_NO_MEMORY;
  // Zeroing also sets both byte counters to 0 and leaves FindBlock nothing remembered.
  memset(m, 0, sizeof(*m));
  m->app = param->app;
  m->mode = param->mode;
  m->cacheLimit = param->cacheLimit;
  m->blocks = DMLI_Create(param->app);
  m->userTextures = m->blocks ? DMLI_Create(param->app) : MNull;
  // One test covers both lists, because the second is not created when the first failed.
  if (!m->userTextures) {
    DMLI_Destroy(m->blocks);
    UTIL_MMemFree(param->app, m);
    return MERR_NO_MEMORY;
  }
  *out = m;
  return 0;
}

MVoid DMTM_Destroy(DMTextureMgr *mgr) {
  if (!mgr) return;
  Forget(mgr);
  // Only the blocks are destroyed in this walk; their nodes live until DMLI_Destroy, so stepping
  // on from the current node is valid. References do not hold a block back.
  for (DMLINode *n = DMLI_Begin(mgr->blocks); n; n = DMLI_Next(mgr->blocks, n))
    DMTB_Destroy(Block(mgr->blocks, n));
  for (DMLINode *n = DMLI_Begin(mgr->userTextures); n; n = DMLI_Next(mgr->userTextures, n))
    DMTBL_Destroy(Lite(mgr->userTextures, n));
  DMLI_Destroy(mgr->blocks);
  DMLI_Destroy(mgr->userTextures);
  UTIL_MMemFree(mgr->app, mgr);
}

MInt32 DMTM_SetCacheLimit(DMTextureMgr *mgr, MInt32 limit) {
  if (!mgr) return 0;
  const MInt32 previous = mgr->cacheLimit;
  // Lowering the limit evicts nothing by itself; the next load that needs a new block or user
  // texture meets it.
  mgr->cacheLimit = limit;
  return previous;
}

MInt32 DMTM_GetCacheLimit(const DMTextureMgr *mgr) {
  return mgr ? mgr->cacheLimit : 0;
}

MInt64 DMTM_GetCurrentCacheSize(const DMTextureMgr *mgr) {
  return mgr ? mgr->usedBytes : 0;
}

MInt64 DMTM_GetOutTextureSize(const DMTextureMgr *mgr) {
  return mgr ? mgr->userBytes : 0;
}

MInt32 DMTM_GetOutTextureCount(const DMTextureMgr *mgr) {
  return mgr ? (MInt32)DMLI_Size(mgr->userTextures) : 0;
}

MInt32 DMTM_GetMode(const DMTextureMgr *mgr) {
  // Null gives -1 because 0 is a real mode.
  return mgr ? mgr->mode : -1;
}

MInt32 DMTM_GetAlignMode(const MBITMAP *bitmap) {
  if (!bitmap) return 0;
  const MInt32 rest = bitmap->pitch[0] & 3;
  // The largest of 4, 2 and 1 that divides the row pitch: 300 gives 4, 302 gives 2, 303 gives 1.
  return rest == 0 ? 4 : rest == 2 ? 2 : 1;
}

MInt64 DMTM_CalcBitmapSize(const MBITMAP *bitmap, MInt32 width, MInt32 height) {
  if (!bitmap) return 0;
  // For a payload the first pitch holds the byte count, so the width and height passed in play no
  // part.
  if (bitmap->colorId == QVCOLOR_TEXTURE_PAYLOAD) return bitmap->pitch[0];
  // The cast widens the whole product: 32768 x 32768 x 4 is 4294967296, one more than 32 bits
  // hold.
  return (MInt64)width * height * UTIL_GetPixelBytesEX(bitmap->colorId);
}

MRESULT DMTM_LoadTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                         DMTB_ImgInfo *out) {
  if (!mgr || !label || !out) return MERR_INVALID_PARAM;
  if (mgr->mode != DMTM_MODE_SHARED && mgr->mode != DMTM_MODE_EXACT) return MERR_UNSUPPORTED;
  if (bitmap && (bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->plane[0]))
    return MERR_INVALID_PARAM;
  DMLINode *image = MNull, *node = MNull;
  DMTextureBlock *b = FindBlock(mgr, label, &image, &node);
  if (b) {
    // A refresh needs pixels; without a refresh, a null bitmap is a plain cache query.
    if (!bitmap && label->lRefresh) return DMTM_ERR_TEXTURE;
    // A refresh may change an exact block's size: the budget follows it.
    // A refresh may drop the image or its block.
    Forget(mgr);
    const MInt64 before = DMTB_GetCacheSize(b);
    const MRESULT res =
        DMTB_UpdateImage(b, image, bitmap, label, bitmap ? label->lRefresh : 0, out);
    // An exact block that grows from 64 x 64 to 128 x 64 at 4 bytes per pixel adds 16384 bytes.
    // The growth is counted without making room for it.
    mgr->usedBytes += DMTB_GetCacheSize(b) - before;
    // A replacement that lost its texture left an empty block behind.
    if (res != 0 && b->key == 0 && DMLI_Size(b->images) == 0) {
      // The line above already counted the block's present size, so that is the amount to take
      // back.
      mgr->usedBytes -= DMTB_GetCacheSize(b);
      DMLI_Erase(mgr->blocks, node);
      DMTB_Destroy(b);
    }
    // DMTM_ERR_TEXTURE is the one answer that leads on to a fresh load, as when DMTB_UpdateImage
    // dropped an image whose size changed. `b` and `node` may be gone by now and must not be used
    // below.
    if (res != DMTM_ERR_TEXTURE) return res;
  }
  if (!bitmap) return DMTM_ERR_TEXTURE;
  return LoadNew(mgr, label, bitmap, mgr->mode, out);
}

MRESULT s_DMTM_LoadUncached(DMTextureMgr *mgr, const DMTB_ImgLabel *label, MBITMAP *bitmap,
                            DMTB_ImgInfo *out) {
  if (!mgr || !label || !bitmap || !out) return MERR_INVALID_PARAM;
  if (bitmap->width <= 0 || bitmap->height <= 0 || !bitmap->plane[0]) return MERR_INVALID_PARAM;
  // Skips FindBlock and asks for shared mode whatever mode the manager has.
  return LoadNew(mgr, label, bitmap, DMTM_MODE_SHARED, out);
}

MRESULT DMTM_RefTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label) {
  if (!mgr || !label) return MERR_INVALID_PARAM;
  DMLINode *image = MNull;
  DMTextureBlock *b = FindBlock(mgr, label, &image, MNull);
  // The count belongs to the image, but one referenced image is enough to keep its whole block
  // from eviction.
  return b ? DMTB_RefTexture(b, image) : DMTM_ERR_TEXTURE;
}

MRESULT DMTM_UnRefTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label) {
  if (!mgr || !label) return MERR_INVALID_PARAM;
  DMLINode *image = MNull;
  DMTextureBlock *b = FindBlock(mgr, label, &image, MNull);
  // Reaching 0 frees nothing: the image stays cached until an eviction or an unload takes it.
  return b ? DMTB_UnRefTexture(b, image) : DMTM_ERR_TEXTURE;
}

MRESULT DMTM_UnloadTexture(DMTextureMgr *mgr, const DMTB_ImgLabel *label) {
  if (!mgr || !label) return MERR_INVALID_PARAM;
  DMLINode *node = MNull;
  DMTextureBlock *b = FindBlock(mgr, label, MNull, &node);
  if (!b) return DMTM_ERR_TEXTURE;
  // A block is unloaded whole or not at all. While any of its images is referenced this answers 0
  // and changes nothing; otherwise the other images in the block go as well.
  if (!DMTB_CanDiscard(b)) return 0;
  return DropBlock(mgr, node);
}

MRESULT DMTM_ChangeUserID(DMTextureMgr *mgr, MInt32 kind, intptr_t userID, intptr_t newUserID) {
  if (!mgr) return MERR_INVALID_PARAM;
  DMTB_ImgLabel label;
  // The UID stays zero and takes part in the comparison, so only an image whose four UID words are
  // 0 is found.
  memset(&label, 0, sizeof(label));
  label.lKind = kind;
  label.lUserID = userID;
  DMLINode *image = MNull;
  DMTextureBlock *b = FindBlock(mgr, &label, &image, MNull);
  return b ? DMTB_ChangeUserID(b, image, newUserID) : DMTM_ERR_TEXTURE;
}

MRESULT DMTM_ClearUnRefCache(DMTextureMgr *mgr, MInt64 bytes) {
  if (!mgr) return MERR_INVALID_PARAM;
  return Evict(mgr, bytes);
}

MRESULT DMTM_ClearCache(DMTextureMgr *mgr) {
  if (!mgr) return MERR_INVALID_PARAM;
  MRESULT first = 0;
  DMLINode *n = DMLI_Begin(mgr->blocks);
  while (n) {
    // Read first, because DropBlock erases the current node. A refused block stays listed, the
    // walk goes on, and the first error is returned.
    DMLINode *next = DMLI_Next(mgr->blocks, n);
    const MRESULT res = DropBlock(mgr, n);
    if (res != 0 && first == 0) first = res;
    n = next;
  }
  return first;
}

MRESULT DMTM_LoadOutTexture(DMTextureMgr *mgr, MBITMAP *bitmap, MByte option,
                            QVAE_TextureKey *outKey) {
  (void)option;
  return LoadOut(mgr, bitmap, MNull, false, outKey);
}

MRESULT DMTM_LoadOutTextureEx(DMTextureMgr *mgr, MBITMAP *bitmap, const MByte *option,
                              QVAE_TextureKey *outKey) {
  return LoadOut(mgr, bitmap, option, true, outKey);
}

MRESULT DMTM_RenderToTexture(DMTextureMgr *mgr, const QVAE_Object *objects, MInt32 count,
                             const MRECT *rect, MByte flag, MUInt16 value, const MByte *clearColor,
                             QVAE_TextureKey *outKey) {
  if (!mgr || !rect || !clearColor || !outKey) return MERR_INVALID_PARAM;
  const DMTBL_CreateParam cp = {UIAPP_GetCurQVAE(mgr->app), mgr->app, mgr->mode};
  DMTextureBlockLite *b = MNull;
  MRESULT res = DMTBL_Create(&cp, &b);
  if (res != 0) return res;
  QVAE_TextureKey key = 0;
  // A render is not checked against the limit, and its cached size is 0, so it adds nothing to the
  // byte counters.
  res = DMTBL_RenderToTexture(b, objects, count, rect, flag, value, clearColor, &key);
  if (res == 0)
    res = AddUserTexture(mgr, b);
  else
    DMTBL_Destroy(b);
  if (res == 0) *outKey = key;
  return res;
}

MRESULT DMTM_UnloadOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key) {
  if (!mgr) return MERR_INVALID_PARAM;
  DMLINode *n = FindLite(mgr, key);
  DMTextureBlockLite *b = n ? Lite(mgr->userTextures, n) : MNull;
  if (!b || b->refCount > 0) return DMTM_ERR_TEXTURE;
  // Read before the unload, which sets the cached size to 0.
  const MInt64 size = b->cachedSize;
  const MRESULT res = DMTBL_UnloadTexture(b);
  if (res != 0) return res;
  mgr->usedBytes -= size;
  mgr->userBytes -= size;
  DMLI_Erase(mgr->userTextures, n);
  DMTBL_Destroy(b);
  return 0;
}

MRESULT DMTM_RefOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key) {
  if (!mgr) return MERR_INVALID_PARAM;
  DMLINode *n = FindLite(mgr, key);
  return n ? DMTBL_RefTexture(Lite(mgr->userTextures, n)) : DMTM_ERR_TEXTURE;
}

MRESULT DMTM_UnRefOutTexture(DMTextureMgr *mgr, QVAE_TextureKey key) {
  if (!mgr) return MERR_INVALID_PARAM;
  DMLINode *n = FindLite(mgr, key);
  return n ? DMTBL_UnRefTexture(Lite(mgr->userTextures, n)) : DMTM_ERR_TEXTURE;
}

MInt32 DMTM_GetOutRefCount(const DMTextureMgr *mgr, QVAE_TextureKey key) {
  if (!mgr) return 0;
  DMLINode *n = FindLite(mgr, key);
  // An unknown key gives 0 as well, so 0 does not prove that the texture exists.
  return n ? DMTBL_GetRefCount(Lite(mgr->userTextures, n)) : 0;
}

MRESULT DMTM_GetOutTextureInfo(const DMTextureMgr *mgr, QVAE_TextureKey key, DMTB_ImgInfo *out) {
  if (!mgr || !out) return MERR_INVALID_PARAM;
  DMLINode *n = FindLite(mgr, key);
  const DMTextureBlockLite *b = n ? Lite(mgr->userTextures, n) : MNull;
  if (!b) return DMTM_ERR_TEXTURE;
  // Only the kind is written; the label's other fields keep what the caller had in them.
  out->label.lKind = DMTB_KIND_OUT_TEXTURE;
  out->key = b->key;
  out->lRefCount = b->refCount;
  // The rectangle is the picture, the sizes below are the texture: a 100 x 60 bitmap padded in
  // mode 0 gives right 100 and bottom 60 in a 128 x 64 texture.
  out->rect = b->rect;
  out->lTexWidth = b->texWidth;
  out->lTexHeight = b->texHeight;
  // This really points to a lite block, so it must not be passed to the DMTB functions. The
  // manager still owns it, and it ends with DMTM_UnloadOutTexture or DMTM_Destroy.
  out->pBlock = (struct _tag_DMTextureBlock *)(MVoid *)b;
  return 0;
}
