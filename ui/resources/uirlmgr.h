// The bitmap cache: the bitmaps that the image loaders of every UI library of an instance have
// decoded, kept by ImageKey with a count of the references callers hold on each. A bitmap nobody
// holds (idle) stays findable until the byte budget needs its room or the cache is cleared, so
// that a texture released and asked for again is not decoded again.
//
// An item matches a key when the UID and image ID are equal and its bitmap's colour format is the
// key's; width and height are stored and not compared. Lookups are linear: the budget bounds the
// bytes, not the number of items.
//
// Memory comes from the application's UI allocator. Not thread-safe: the UI thread uses it.
//
// Internal to ui/resources; the UI core reaches it through its subsystem-4 call table.
#ifndef QVUI_UI_RESOURCES_UIRLMGR_H
#define QVUI_UI_RESOURCES_UIRLMGR_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

// The byte limit a cache gets when its creator gives 0, and the limit that means none.
#define UIRLMGR_DEFAULT_LIMIT 0x100000
#define UIRLMGR_NO_LIMIT (-1)

// How a cached bitmap is freed: given by whoever adds it, called once when the item goes.
typedef MVoid (*UIRLMGR_FreeBitmapFn)(MVoid *context, MBITMAP *bitmap);
typedef struct _tag_UIRLMGR_FreeFunc {
  MVoid *context;
  UIRLMGR_FreeBitmapFn fn;
} UIRLMGR_FreeFunc;

// A limit of 0 gives UIRLMGR_DEFAULT_LIMIT; any other is taken as it is. 2 for a null argument,
// 4 when memory runs out.
MRESULT UIRLMGR_Create(const UIRLMGR_CreateParam *param, MHandle *cache);
// Frees every bitmap through its free function, then the cache. Null is ignored.
MVoid UIRLMGR_Destroy(MHandle cache);

// The first matching item's bitmap, with one more reference held by the caller: 0; 1 when no
// item matches; 2 for a null argument; 4 when the item cannot be marked in use.
MRESULT UIRLMGR_FindItemInCache(MHandle cache, const ImageKey *key, MBITMAP **bitmap);
// Adds the bitmap with one reference held by the caller; the cache then owns it. When it would
// exceed the limit, the idle items go first. 2 for a null argument; 9 when it still does not fit
// (nothing added, the caller keeps the bitmap); 4 when memory runs out (likewise).
MRESULT UIRLMGR_AddItemInCache(MHandle cache, const ImageKey *key, const UIRLMGR_FreeFunc *free,
                               MBITMAP *bitmap);
// Releases one reference; the last makes the item idle (still findable). 2 for a null argument;
// 5 for a bitmap that is not in use.
MRESULT UIRLMGR_UnlockBitmap(MHandle cache, const MBITMAP *bitmap);
// Frees every idle item. 2 for a null cache.
MRESULT UIRLMGR_ClearUnusedCache(MHandle cache);
// Frees every item, in use or not: callers must hold none. 2 for a null cache.
MRESULT UIRLMGR_ClearAllCache(MHandle cache);
// 2 for a null cache or a limit of 0 or less (no limit can be given only at creation).
MRESULT UIRLMGR_SetCacheLimit(MHandle cache, MInt32 limit);
// The limit, 0 for a null cache.
MInt32 UIRLMGR_GetCacheLimit(MHandle cache);
// The bytes of every cached bitmap, 0 for a null cache.
MInt64 UIRLMGR_GetUsedSize(MHandle cache);
// The number of items, and of those in use; 0 for a null cache.
MDWord UIRLMGR_GetItemCount(MHandle cache);
MDWord UIRLMGR_GetInUseCount(MHandle cache);

#endif
