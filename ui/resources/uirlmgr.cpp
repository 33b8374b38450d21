// The bitmap cache (see uirlmgr.h).
//
// Two lists of the same items: the item list holds every item in the order of insertion and owns
// them (its destroy callback frees the bitmap and the item); the in-use list holds the items with
// references, in the order in which they became used, and owns nothing. Clearing the idle items
// leaves the item list with exactly the items in use, in the in-use list's order; it reorders the
// nodes it keeps instead of building the list anew, so it cannot fail half-way.
#include "ui/resources/uirlmgr.h"

#include <string.h>

#include "platform/dmli.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uiutils.h"

namespace {

struct CacheItem {
  MInt32 refCount;
  MBITMAP *bitmap;
  ImageKey key;
  UIRLMGR_FreeFunc free;
};

struct Cache {
  MHandle app;
  DMLIList *items;
  DMLIList *inUse;
  MInt64 usedBytes;
  MInt32 limit;
};

inline Cache *C(MHandle h) {
  return static_cast<Cache *>(h);
}

bool Matches(const CacheItem *item, const ImageKey *key) {
  return memcmp(&item->key.uid, &key->uid, sizeof(key->uid)) == 0 &&
         item->key.dwImageID == key->dwImageID && item->bitmap &&
         item->bitmap->colorId == key->dwColorID;
}

// Frees an item's bitmap through its free function, then the item.
void DestroyItem(MHandle app, CacheItem *item) {
  if (item->free.fn) item->free.fn(item->free.context, item->bitmap);
  UTIL_MMemFree(app, item);
}

MVoid s_UIRLMGR_CBDestroyCItem(DMLIList *list, MVoid *value) {
  DestroyItem(DMLI_GetApp(list), static_cast<CacheItem *>(value));
}

bool OverLimit(const Cache *c, MInt64 extra) {
  return c->limit != UIRLMGR_NO_LIMIT && c->usedBytes + extra > (MInt64)c->limit;
}

DMLINode *NodeOf(const DMLIList *list, const CacheItem *item) {
  for (DMLINode *n = DMLI_Begin(list); n; n = DMLI_Next(list, n))
    if (DMLI_Value(list, n) == item) return n;
  return MNull;
}

// Removes the item's node from a list without calling the list's destroy callback.
void Unlink(DMLIList *list, const CacheItem *item) {
  DMLINode *n = NodeOf(list, item);
  if (!n) return;
  const DMLI_DestroyFnc cb = DMLI_RegCBDestroyFnc(list, MNull);
  DMLI_Erase(list, n);
  DMLI_RegCBDestroyFnc(list, cb);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle.

MRESULT UIRLMGR_Create(const UIRLMGR_CreateParam *param, MHandle *cache) {
  if (!param || !cache) return MERR_INVALID_PARAM;
  *cache = MNull;
  Cache *c = static_cast<Cache *>(UTIL_MMemAlloc(param->app, sizeof(Cache)));
  if (!c) return MERR_NO_MEMORY;
  memset(c, 0, sizeof(*c));
  c->app = param->app;
  c->limit = param->limit == 0 ? UIRLMGR_DEFAULT_LIMIT : param->limit;
  c->items = DMLI_Create(param->app);
  c->inUse = DMLI_Create(param->app);
  if (!c->items || !c->inUse) {
    UIRLMGR_Destroy(c);
    return MERR_NO_MEMORY;
  }
  DMLI_RegCBDestroyFnc(c->items, s_UIRLMGR_CBDestroyCItem);
  *cache = c;
  return 0;
}

MVoid UIRLMGR_Destroy(MHandle cache) {
  Cache *c = C(cache);
  if (!c) return;
  DMLI_Destroy(c->inUse);
  DMLI_Destroy(c->items);
  UTIL_MMemFree(c->app, c);
}

// ---------------------------------------------------------------------------------------------
// Find, add, unlock.

MRESULT UIRLMGR_FindItemInCache(MHandle cache, const ImageKey *key, MBITMAP **bitmap) {
  Cache *c = C(cache);
  if (!c || !key || !bitmap) return MERR_INVALID_PARAM;
  for (DMLINode *n = DMLI_Begin(c->items); n; n = DMLI_Next(c->items, n)) {
    CacheItem *item = static_cast<CacheItem *>(DMLI_Value(c->items, n));
    if (!Matches(item, key)) continue;
    if (item->refCount == 0 && !DMLI_PushBack(c->inUse, item)) return MERR_NO_MEMORY;
    item->refCount++;
    *bitmap = item->bitmap;
    return 0;
  }
  return MERR_UNKNOWN;
}

MRESULT UIRLMGR_AddItemInCache(MHandle cache, const ImageKey *key, const UIRLMGR_FreeFunc *free,
                               MBITMAP *bitmap) {
  Cache *c = C(cache);
  if (!c || !key || !free || !bitmap) return MERR_INVALID_PARAM;
  const MInt64 size = UTIL_MBitmapSize(bitmap);
  if (OverLimit(c, size)) UIRLMGR_ClearUnusedCache(c);
  if (OverLimit(c, size)) return MERR_BUFFER_OVERFLOW;
  CacheItem *item = static_cast<CacheItem *>(UTIL_MMemAlloc(c->app, sizeof(CacheItem)));
  if (!item) return MERR_NO_MEMORY;
  item->refCount = 1;
  item->bitmap = bitmap;
  item->key = *key;
  item->free = *free;
  if (!DMLI_PushBack(c->items, item)) {
    UTIL_MMemFree(c->app, item);
    return MERR_NO_MEMORY;
  }
  if (!DMLI_PushBack(c->inUse, item)) {
    // The caller keeps the bitmap: take the item out without freeing it.
    Unlink(c->items, item);
    UTIL_MMemFree(c->app, item);
    return MERR_NO_MEMORY;
  }
  c->usedBytes += size;
  return 0;
}

MRESULT UIRLMGR_UnlockBitmap(MHandle cache, const MBITMAP *bitmap) {
  Cache *c = C(cache);
  if (!c || !bitmap) return MERR_INVALID_PARAM;
  for (DMLINode *n = DMLI_Begin(c->inUse); n; n = DMLI_Next(c->inUse, n)) {
    CacheItem *item = static_cast<CacheItem *>(DMLI_Value(c->inUse, n));
    if (item->bitmap != bitmap) continue;
    if (item->refCount <= 0) return MERR_BAD_STATE;
    if (--item->refCount == 0) DMLI_Erase(c->inUse, n);
    return 0;
  }
  return MERR_BAD_STATE;
}

// ---------------------------------------------------------------------------------------------
// Clearing and the limit.

MRESULT UIRLMGR_ClearUnusedCache(MHandle cache) {
  Cache *c = C(cache);
  if (!c) return MERR_INVALID_PARAM;
  bool freed = false;
  for (DMLINode *n = DMLI_Begin(c->items); n;) {
    DMLINode *next = DMLI_Next(c->items, n);
    const CacheItem *item = static_cast<const CacheItem *>(DMLI_Value(c->items, n));
    if (item->refCount == 0) {
      c->usedBytes -= UTIL_MBitmapSize(item->bitmap);
      DMLI_Erase(c->items, n);  // the callback frees the bitmap and the item
      freed = true;
    }
    n = next;
  }
  if (freed) {
    // What is left is what is in use: order it as the in-use list.
    for (DMLINode *u = DMLI_Begin(c->inUse); u; u = DMLI_Next(c->inUse, u)) {
      DMLINode *n = NodeOf(c->items, static_cast<const CacheItem *>(DMLI_Value(c->inUse, u)));
      if (n) DMLI_BringToTail(c->items, n);
    }
  }
  return 0;
}

MRESULT UIRLMGR_ClearAllCache(MHandle cache) {
  Cache *c = C(cache);
  if (!c) return MERR_INVALID_PARAM;
  DMLI_Clear(c->inUse);
  DMLI_Clear(c->items);
  c->usedBytes = 0;
  return 0;
}

MRESULT UIRLMGR_SetCacheLimit(MHandle cache, MInt32 limit) {
  Cache *c = C(cache);
  if (!c || limit <= 0) return MERR_INVALID_PARAM;
  c->limit = limit;
  return 0;
}

MInt32 UIRLMGR_GetCacheLimit(MHandle cache) {
  return cache ? C(cache)->limit : 0;
}

MInt64 UIRLMGR_GetUsedSize(MHandle cache) {
  return cache ? C(cache)->usedBytes : 0;
}

MDWord UIRLMGR_GetItemCount(MHandle cache) {
  return cache ? DMLI_Size(C(cache)->items) : 0;
}

MDWord UIRLMGR_GetInUseCount(MHandle cache) {
  return cache ? DMLI_Size(C(cache)->inUse) : 0;
}
