// The engine's textures: keys, entries in holder blocks, loading (single and batch), updating by
// sub-rectangle, deleting, binding to object texture slots, and the construction and destruction
// of GL textures on the thread that owns GL.
#include <string.h>

#include "engine/qvae_engine.h"
#include "engine/qvae_renderloop.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// The unpack alignment used when a load names no upload option.
const MByte kDefaultUploadOption = 4;

// Bytes a texture of the entry's format and size counts for (4 per pixel for a format the colour
// table does not describe).
MUInt32 TextureBytes(const QVAE_TextureEntry *t) {
  // An empty or negative size counts as nothing, which also keeps the casts to unsigned below from
  // turning it into a huge number.
  if (t->lWidth <= 0 || t->lHeight <= 0) return 0;
  const MUInt64 pixels = static_cast<MUInt64>(t->lWidth) * static_cast<MUInt64>(t->lHeight);
  QvColorFormat f;
  const MUInt64 bits = QvColorFormatOf(t->dwColorID, &f) ? f.bitsPerPixel : 32;
  // The limit is tested before multiplying, because pixels times bits could overflow even 64 bits;
  // anything too large saturates at 0xFFFFFFFF. An 8 x 8 texture at 16 bits per pixel gives 64 *
  // 16 / 8 = 128.
  if (pixels > 0xFFFFFFFFull * 8 / bits) return 0xFFFFFFFFu;
  const MUInt64 bytes = pixels * bits / 8;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<MUInt32>(bytes);
}

// Zeroing the record clears key, state, use count and GL name together, which is exactly the form
// s_TakeEntries accepts as free.
void FreeEntry(QVAE_TextureEntry *t) {
  MMemSet(t, 0, sizeof(*t));
}

}  // namespace

static QVAE_TextureEntry *s_FindKey(QVAE_Engine *e, QVAE_TextureKey key,
                                    QVAE_TextureHolder **ppHolder = nullptr) {
  // Free entries carry key 0, so searching for 0 would return one of them as if it were a texture.
  if (key == 0) return nullptr;
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext)
    for (QVAE_TextureEntry &t : h->entries)
      if (t.dwKey == key) {
        if (ppHolder) *ppHolder = h;
        return &t;
      }
  return nullptr;
}

// Appends holder blocks while they cannot hold n more textures, then takes the first n free
// entries (skipping full blocks). Returns how many were taken.
static MInt32 s_TakeEntries(QVAE_Engine *e, MInt32 n, QVAE_TextureEntry **out) {
  // tail points at the link to fill, so the first block goes into pHolders and later ones into
  // pNext by the same code.
  QVAE_TextureHolder **tail = &e->pHolders;
  while (*tail) tail = &(*tail)->pNext;
  // Computed in 64 bits so neither side can wrap. With 3 textures held and n = 40, 43 exceeds the
  // 40 places of two 20-entry blocks, so a third is added.
  while (static_cast<MInt64>(e->lHolderCount) * QVAE_TEXTURES_PER_HOLDER <
         static_cast<MInt64>(n) + e->lTextureCount) {
    QVAE_TextureHolder *h =
        static_cast<QVAE_TextureHolder *>(MMemAlloc(nullptr, sizeof(QVAE_TextureHolder)));
    // Blocks already linked stay for later calls; the caller learns of the shortage from the
    // smaller count returned.
    if (!h) break;
    MMemSet(h, 0, sizeof(*h));
    *tail = h;
    tail = &h->pNext;
    ++e->lHolderCount;
  }
  MInt32 taken = 0;
  // Taken entries are not marked in any way. The caller must give them a key before the next call,
  // or the same ones are handed out again.
  for (QVAE_TextureHolder *h = e->pHolders; h && taken < n; h = h->pNext) {
    if (h->lUploadedCount >= QVAE_TEXTURES_PER_HOLDER) continue;
    for (QVAE_TextureEntry &t : h->entries) {
      if (taken >= n) break;
      if (t.dwKey == 0 && t.byState == QVAE_TEX_FREE) out[taken++] = &t;
    }
  }
  return taken;
}

static QVAE_TextureHolder *s_HolderOf(QVAE_Engine *e, const QVAE_TextureEntry *t) {
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext)
    if (t >= h->entries && t < h->entries + QVAE_TEXTURES_PER_HOLDER) return h;
  return nullptr;
}

// Makes no GL call, so GL textures have to be destroyed beforehand through
// QVAE_TextureDestruction. Every entry pointer becomes invalid, those in object slots included.
// The last key is not reset, so later keys continue the sequence.
void QVAE_FreeTextureHolders(QVAE_Engine *e) {
  while (e->pHolders) {
    QVAE_TextureHolder *h = e->pHolders;
    e->pHolders = h->pNext;
    MMemFree(nullptr, h);
  }
  e->lHolderCount = 0;
  e->lTextureCount = 0;
  e->dwTextureBytes = 0;
}

// Releases an entry that never got (or no longer has) a GL texture.
static void s_ReleaseUnloaded(QVAE_Engine *e, QVAE_TextureEntry *t) {
  // Only lTextureCount is adjusted here. For an entry that had a GL texture, the caller first
  // takes off its bytes and the block's uploaded count, since the size is lost once the record is
  // zeroed.
  FreeEntry(t);
  if (e->lTextureCount > 0) --e->lTextureCount;
}

// Performs the work that load and update calls left in the entries; a state together with a source
// bitmap is the request. One failure does not stop the pass: the remaining entries are still
// handled and the first error is returned.
MRESULT QVAE_TextureConstruction(QVAE_Engine *e, MBool *pDone) {
  if (pDone) *pDone = MFALSE;
  if (!e->hGL) return MERR_INVALID_PARAM;
  // If the context cannot be made current, the pass ends before touching an entry, so the requests
  // stay pending and the callers can detect that.
  if (e->gl.QVGLMakeCurrent) {
    const MRESULT r = e->gl.QVGLMakeCurrent(e->hGL);
    if (r != MERR_NONE) return r;
  }
  MRESULT first = MERR_NONE;
  MBool done = MFALSE;
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext) {
    for (QVAE_TextureEntry &t : h->entries) {
      if (!t.pSource) continue;
      MBITMAP *bmp = static_cast<MBITMAP *>(t.pSource);
      if (t.byState == QVAE_TEX_UPLOAD) {
        // Set for an attempt, not for a success, so a caller waiting on the semaphore is also
        // woken when its upload fails.
        done = MTRUE;
        MUInt32 name = 0;
        const MRESULT r = e->gl.QVGLInsertTexture(e->hGL, bmp, &name, t.pUploadOption);
        if (r == MERR_NONE) {
          ++h->lUploadedCount;
          t.dwGLName = name;
          t.byState = QVAE_TEX_LOADED;
          // The bitmap and the option byte belong to the caller and are borrowed only for the
          // upload, so the entry drops both pointers.
          t.pSource = nullptr;
          t.pUploadOption = nullptr;
          t.lUploaded = 1;
          e->dwTextureBytes += TextureBytes(&t);
          if (e->fnTextureEvent) e->fnTextureEvent(e->pTextureEventUser, bmp, 0);
        } else {
          // A failed upload gives its entry and key up; a name the layer made goes too.
          if (name != 0 && e->gl.QVGLDelTexture) e->gl.QVGLDelTexture(e->hGL, name);
          // Bytes and uploaded count need no correction, as they are raised only on success.
          s_ReleaseUnloaded(e, &t);
          if (first == MERR_NONE) first = r;
        }
      } else if (t.byState == QVAE_TEX_UPDATE) {
        done = MTRUE;
        const MRESULT r =
            e->gl.QVGLUpdateSubTexture(e->hGL, t.dwGLName, t.lUpdateX, t.lUpdateY, bmp);
        // Unlike a failed upload, a failed update keeps the entry, its key and its GL texture, and
        // returns to the loaded state so that another update is accepted.
        t.byState = QVAE_TEX_LOADED;
        t.pSource = nullptr;
        if (r == MERR_NONE) {
          t.lUploaded = 1;
          if (e->fnTextureEvent) e->fnTextureEvent(e->pTextureEventUser, bmp, 0);
        } else if (first == MERR_NONE) {
          first = r;
        }
      }
      // Captures (state 2) are performed by the off-screen rendering.
    }
  }
  // Released once after the whole pass, not per entry, to match the single wait made by a load or
  // update call. Synchronous callers never wait, so a release would be left over.
  if (done && !e->lSynchronous && e->hSemJobDone && e->fnSemRelease)
    e->fnSemRelease(e->hSemJobDone);
  if (pDone) *pDone = done;
  return first;
}

// Deletes the marked textures or, with all set, also each one that has a GL name, whatever its use
// count. As in construction, the pass goes on after an error and returns the first.
MRESULT QVAE_TextureDestruction(QVAE_Engine *e, MBool all) {
  if (!e->hGL) return MERR_INVALID_PARAM;
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
  MRESULT first = MERR_NONE;
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext) {
    for (QVAE_TextureEntry &t : h->entries) {
      if (t.dwKey == 0) continue;
      const bool marked = t.byState == QVAE_TEX_DELETE;
      // Even with all set, an entry still waiting for its upload is passed over, because it has no
      // GL name yet.
      if (!marked && !(all && t.dwGLName != 0)) continue;
      // A marked entry may have lost its name through QVAE_ForgetGLTextures, which already took
      // off its bytes and uploaded count.
      if (t.dwGLName == 0) {
        s_ReleaseUnloaded(e, &t);
        continue;
      }
      // The entry is freed only once the layer reports the GL texture deleted.
      const MRESULT r = e->gl.QVGLDelTexture(e->hGL, t.dwGLName);
      if (r == MERR_NONE) {
        // Must be computed before the release below zeroes the size and format. The subtraction
        // stops at 0 instead of wrapping.
        const MUInt32 bytes = TextureBytes(&t);
        e->dwTextureBytes = e->dwTextureBytes >= bytes ? e->dwTextureBytes - bytes : 0;
        if (h->lUploadedCount > 0) --h->lUploadedCount;
        s_ReleaseUnloaded(e, &t);
      } else {
        // Back to loaded, so the key remains usable and the deletion can be requested again.
        t.byState = QVAE_TEX_LOADED;
        if (first == MERR_NONE) first = r;
      }
    }
  }
  return first;
}

// Drops the GL names without any GL call. Keys, sizes, states and use counts survive, so object
// slots keep pointing at valid entries.
void QVAE_ForgetGLTextures(QVAE_Engine *e) {
  if (!e) return;
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext) {
    for (QVAE_TextureEntry &t : h->entries) {
      if (t.dwKey == 0 || t.dwGLName == 0) continue;
      const MUInt32 bytes = TextureBytes(&t);
      e->dwTextureBytes = e->dwTextureBytes >= bytes ? e->dwTextureBytes - bytes : 0;
      if (h->lUploadedCount > 0) --h->lUploadedCount;
      // A zero name also makes a second call skip the entry, so its bytes are not subtracted
      // twice.
      t.dwGLName = 0;
      t.lUploaded = 0;
    }
  }
}

// Gives back the use taken by the bind and empties the slot; an empty slot is allowed. The texture
// stays loaded even when its count reaches 0. The unbind call holds the state lock around this.
void QVAE_ReleaseTextureSlot(QVAE_TextureSlot *slot) {
  if (slot->pEntry && slot->pEntry->lUseCount > 0) --slot->pEntry->lUseCount;
  MMemSet(slot, 0, sizeof(*slot));
}

// ---------------------------------------------------------------------------------------------
// Loading.

static MRESULT s_QVAE_LoadBatchTexture(MHandle hEngine, MBITMAP *const *ppBitmaps,
                                       const MByte *const *ppOptions, MInt32 count,
                                       QVAE_TextureKey *pKeys) {
  // Reserves entries under the lock, leaves an upload request in each, then either runs
  // construction itself (synchronous) or waits for the pass that does. The bitmaps and option
  // bytes must stay valid until then.
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !ppBitmaps || !e->hGL || count < 1 || count > QVAE_BATCH_MAX || !pKeys)
    return MERR_INVALID_PARAM;
  QVAE_TextureEntry *entries[QVAE_BATCH_MAX];
  QVAE_LockState(e);
  // Once the render loop has ended nothing would upload: refused instead of waited for.
  if (QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  // Null bitmaps count towards the space needed. A shortage refuses the whole batch before any key
  // is written, and nothing has to be undone because taking does not mark entries.
  if (s_TakeEntries(e, count, entries) < count) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  QVAE_TextureEntry *last = nullptr;
  for (MInt32 i = 0; i < count; ++i) {
    MBITMAP *bmp = ppBitmaps[i];
    QVAE_TextureEntry *t = entries[i];
    if (!bmp) {
      entries[i] = nullptr;  // stays free; its key is not written
      continue;
    }
    // Counted at reservation rather than at upload, so s_TakeEntries also allows for textures that
    // are still pending.
    ++e->lTextureCount;
    FreeEntry(t);
    // Incrementing first makes the first key 1 and keeps 0 free to mean no texture.
    t->dwKey = ++e->dwLastTextureKey;
    t->dwColorID = bmp->colorId;
    t->lWidth = bmp->width;
    t->lHeight = bmp->height;
    const MByte *opt = ppOptions ? ppOptions[i] : nullptr;
    // The entry keeps the pointer, not the byte, which is why the default lives in static storage.
    t->pUploadOption = opt ? opt : &kDefaultUploadOption;
    pKeys[i] = t->dwKey;
    t->byState = QVAE_TEX_UPLOAD;
    t->pSource = bmp;
    last = t;
  }
  QVAE_UnlockState(e);
  QVAE_ReleaseFrameReady(e);
  // With only null bitmaps there is no request, so construction might never release the semaphore
  // waited for below.
  if (!last) return MERR_NONE;

  if (e->lSynchronous) {
    const MRESULT r = QVAE_TextureConstruction(e, nullptr);
    // Entries that did not become textures keep no key: the caller's key is cleared too.
    for (MInt32 i = 0; i < count; ++i) {
      QVAE_TextureEntry *t = entries[i];
      if (!t) continue;
      // Still pending here means construction returned before reaching the entries, for example
      // because the context could not be made current.
      if (t->byState == QVAE_TEX_UPLOAD) s_ReleaseUnloaded(e, t);
      // A released entry has key 0 and so no longer matches the key handed out above.
      if (t->dwKey != pKeys[i]) pKeys[i] = 0;
    }
    return r;
  }
  QVAE_WaitSemaphore(e, e->hSemJobDone);
  QVAE_LockState(e);
  // Entries are taken in the same order construction walks them, so once the last is no longer
  // pending, the earlier ones have been visited too.
  const bool pending = last->byState == QVAE_TEX_UPLOAD && last->pSource;
  QVAE_UnlockState(e);
  return pending ? MERR_UNKNOWN : MERR_NONE;
}

static MRESULT s_QVAE_LoadTexture(MHandle hEngine, MBITMAP *pBitmap, QVAE_TextureKey *pKey,
                                  const MByte *pOption) {
  // The batch call would skip a null bitmap and report success, so it is refused here.
  if (!pBitmap) return MERR_INVALID_PARAM;
  MBITMAP *bitmaps[1] = {pBitmap};
  const MByte *options[1] = {pOption};
  return s_QVAE_LoadBatchTexture(hEngine, bitmaps, options, 1, pKey);
}

static MRESULT s_QVAE_UpdateTexture(MHandle hEngine, QVAE_TextureKey key, MInt32 x, MInt32 y,
                                    MBITMAP *pBitmap) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pBitmap) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  QVAE_TextureEntry *t = s_FindKey(e, key);
  if (!t) {
    QVAE_UnlockState(e);
    return MERR_INVALID_PARAM;
  }
  // An update needs an existing GL texture, and an entry holds only one request at a time.
  if (t->byState != QVAE_TEX_LOADED || QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  t->byState = QVAE_TEX_UPDATE;
  t->pSource = pBitmap;
  t->lUpdateX = x;
  t->lUpdateY = y;
  t->lUploaded = 0;
  QVAE_UnlockState(e);
  QVAE_ReleaseFrameReady(e);
  if (e->lSynchronous) {
    const MRESULT r = QVAE_TextureConstruction(e, nullptr);
    if (t->byState == QVAE_TEX_UPDATE) {
      // Construction did not get to it (no GL layer): the texture stays as it was.
      t->byState = QVAE_TEX_LOADED;
      t->pSource = nullptr;
      t->lUploaded = 1;
    }
    return r;
  }
  QVAE_WaitSemaphore(e, e->hSemJobDone);
  QVAE_LockState(e);
  // Still in the update state after the wait means no pass has handled the request.
  const bool pending = t->byState == QVAE_TEX_UPDATE;
  QVAE_UnlockState(e);
  return pending ? MERR_UNKNOWN : MERR_NONE;
}

static MRESULT s_QVAE_DeleteTexture(MHandle hEngine, QVAE_TextureKey key) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  QVAE_TextureEntry *t = s_FindKey(e, key);
  if (!t) {
    QVAE_UnlockState(e);
    return MERR_INVALID_PARAM;
  }
  // Slots hold pointers to the entry, so freeing it now would leave them on a free or reused
  // record.
  if (t->lUseCount > 0) {
    QVAE_UnlockState(e);
    return QVAE_ERR_TEXTURE_IN_USE;
  }
  // No GL texture exists yet, so the request is simply withdrawn.
  if (t->byState == QVAE_TEX_UPLOAD) {
    s_ReleaseUnloaded(e, t);
    QVAE_UnlockState(e);
    return MERR_NONE;
  }
  // Only a mark: GL deletion belongs to QVAE_TextureDestruction. Outside synchronous mode this
  // call returns before that happens, so a GL error is not reported here.
  t->byState = QVAE_TEX_DELETE;
  t->pSource = nullptr;
  QVAE_UnlockState(e);
  if (e->lSynchronous) return QVAE_TextureDestruction(e, MFALSE);
  return MERR_NONE;
}

static MRESULT s_QVAE_LoadTextureByOGLID(MHandle hEngine, const QVAE_OGLTexture *pTex,
                                         QVAE_TextureKey *pKey) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pTex || !pKey) return MERR_INVALID_PARAM;
  QVAE_TextureEntry *t = nullptr;
  if (s_TakeEntries(e, 1, &t) < 1) return MERR_BAD_STATE;
  QVAE_TextureHolder *h = s_HolderOf(e, t);
  FreeEntry(t);
  t->dwKey = ++e->dwLastTextureKey;
  // The engine takes the name over: deleting the key later deletes this GL texture too.
  t->dwGLName = static_cast<MUInt32>(pTex->lGLName);
  t->byState = QVAE_TEX_LOADED;
  // The format is assumed rather than queried, so the texture counts 4 bytes per pixel.
  t->dwColorID = QVCOLOR_ABGR8888;
  t->lUploaded = 1;
  t->lWidth = pTex->lWidth;
  t->lHeight = pTex->lHeight;
  t->lFlipped = pTex->lFlipped;
  ++e->lTextureCount;
  if (h) ++h->lUploadedCount;
  e->dwTextureBytes += TextureBytes(t);
  *pKey = t->dwKey;
  return MERR_NONE;
}

static MRESULT s_QVAE_GetTextureInfo(MHandle hEngine, QVAE_TextureKey key,
                                     QVAE_TextureInfo *pInfo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pInfo) return MERR_INVALID_PARAM;
  // An unknown key is not an error: the caller gets MERR_NONE and an all-zero record, recognisable
  // by lKey 0.
  MMemSet(pInfo, 0, sizeof(*pInfo));
  QVAE_LockState(e);
  const QVAE_TextureEntry *t = s_FindKey(e, key);
  if (t) {
    pInfo->lKey = static_cast<MInt32>(t->dwKey);
    pInfo->lGLName = static_cast<MInt32>(t->dwGLName);
    pInfo->lColorID = static_cast<MInt32>(t->dwColorID);
    pInfo->lUseCount = t->lUseCount;
    pInfo->lWidth = t->lWidth;
    pInfo->lHeight = t->lHeight;
    pInfo->lFlipped = t->lFlipped;
  }
  QVAE_UnlockState(e);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// Object texture slots.

static MRESULT s_QVAE_ObjectBindTexture(MHandle hEngine, QVAE_Object o, QVAE_TextureKey key,
                                        const MFloat *pRect, MInt32 slot) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || slot < 0 || slot >= QVAE_BIND_TEXTURE_SLOTS) return MERR_INVALID_PARAM;
  // Slot 2 accepts a texture but no rectangle.
  if (pRect && slot == 2) return MERR_INVALID_PARAM;
  QVAE_TextureSlot &s = o->textures[slot];
  // The old texture must be unbound first; overwriting the pointer would leave its use count
  // raised for good.
  if (s.pEntry) return QVAE_ERR_SLOT_TAKEN;
  QVAE_LockState(e);
  QVAE_TextureEntry *t = s_FindKey(e, key);
  if (!t) {
    QVAE_UnlockState(e);
    return QVAE_ERR_NO_TEXTURE;
  }
  // Lookup and count share one hold of the lock, so a delete cannot free the entry in between.
  ++t->lUseCount;
  QVAE_UnlockState(e);
  s.pEntry = t;
  if (pRect)
    memcpy(s.rect, pRect, sizeof(s.rect));
  else
    MMemSet(s.rect, 0, sizeof(s.rect));
  e->dwDirty |= QVAE_DIRTY_BIND_TEXTURE;
  return MERR_NONE;
}

static MRESULT s_QVAE_ObjectUnbindTexture(MHandle hEngine, QVAE_Object o, MInt32 slot) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !o || slot < 0 || slot >= QVAE_TEXTURE_SLOTS) return MERR_INVALID_PARAM;
  QVAE_TextureSlot &s = o->textures[slot];
  // Unbinding an empty slot succeeds and leaves the dirty flags alone.
  if (s.pEntry) {
    QVAE_LockState(e);
    QVAE_ReleaseTextureSlot(&s);
    QVAE_UnlockState(e);
    e->dwDirty |= QVAE_DIRTY_UNBIND_TEXTURE;
  }
  return MERR_NONE;
}

// Sets only the texture entries of the table; the rest is left as it was.
void VQVAE_Texture_InitInterface(QVAE_Interface *vt) {
  vt->LoadTexture = s_QVAE_LoadTexture;
  vt->DeleteTexture = s_QVAE_DeleteTexture;
  vt->ObjectBindTexture = s_QVAE_ObjectBindTexture;
  vt->ObjectUnbindTexture = s_QVAE_ObjectUnbindTexture;
  vt->UpdateTexture = s_QVAE_UpdateTexture;
  vt->LoadBatchTexture = s_QVAE_LoadBatchTexture;
  vt->GetTextureInfo = s_QVAE_GetTextureInfo;
  vt->LoadTextureByOGLID = s_QVAE_LoadTextureByOGLID;
}
