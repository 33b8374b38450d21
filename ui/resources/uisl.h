// The string loader of a UI library: reads texts by ID from the library's string file of the
// current language into a caller's UTF-16 buffer, and keeps the last texts asked for in a cache of
// UISL_CACHE_SIZE entries, sorted by ID (a hit is one binary search and one copy). When the cache
// is full, the entry with the fewest hits goes.
//
// String file, all words 32-bit little-endian: N, 32 bytes not read, N entries {text ID, offset}
// in ascending order of the ID (as a signed number); at each offset L, then L + 1 UTF-16 units
// (little-endian): the text and a terminating 0. A count, offset or length that the file cannot
// hold is refused (0x1006) before anything is read or allocated for it.
//
// Memory comes from the application's UI allocator. Not thread-safe: the UI thread uses it.
//
// Internal to ui/resources; the UI core reaches it through its subsystem-4 call table.
#ifndef QVUI_UI_RESOURCES_UISL_H
#define QVUI_UI_RESOURCES_UISL_H

#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

#define UISL_CACHE_SIZE 32
// Bytes of the package name field: a name must be shorter.
#define UISL_NAME_SIZE 256
// Bytes of the string file's header, before its index.
#define UISL_HEADER_SIZE 36

// With a package name, opens it: 0x1008 (and nothing created) when it cannot be opened. 2 for a
// null argument or a name of UISL_NAME_SIZE characters or more; 4 when memory runs out.
MRESULT UISL_Create(const UISL_CreateParam *param, MHandle *loader);
// Frees the cached texts, closes the file and frees the loader. 2 for null, else 0.
MRESULT UISL_Destroy(MHandle loader);
// Switches to another package: the cache is emptied and the current file closed, then the new one
// opened: 0, or 0x8000000E when it cannot be (the name is kept; reads then give 2). 2 for a null
// argument, a name of UISL_NAME_SIZE characters or more, or the current name (case counts).
MRESULT UISL_SetTextPacakge(MHandle loader, const MChar *packageName);
// Copies the text into the buffer, cut to size - 1 units, and terminates it. 2 for a null loader
// or buffer, a size below 1, no open file, or an ID neither the cache nor the file holds; 0x1006
// for a file that cannot hold what its index says; 4 when memory runs out.
MRESULT UISL_LoadString(MHandle loader, MDWord textId, MWChar *buffer, MInt32 size);

// Inspection, for tests: the cached entries (in their order) and the number of texts read from
// the file so far.
typedef struct _tag_UISL_CacheInfo {
  MDWord textId;
  MInt32 length;
  MInt32 hits;
  MBool truncated;
} UISL_CacheInfo;
MInt32 UISL_GetCacheCount(MHandle loader);
MRESULT UISL_GetCacheInfo(MHandle loader, MInt32 index, UISL_CacheInfo *info);
MDWord UISL_GetFileReads(MHandle loader);

#endif
