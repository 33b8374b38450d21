// The string loader (see uisl.h).
//
// A text that is not cached is read from the file: the header and the whole index (read anew for
// every miss, so nothing of the file is kept but the stream), a binary search of the index, then
// the text's length and units straight into the caller's buffer. The cache keeps its own copy of
// what the buffer received and whether that copy was cut short, so that a later request with a
// larger buffer reads the file again for the rest.
#include "ui/resources/uisl.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "qvui/qvstream.h"
#include "qvui/qvstring.h"
#include "ui/core/uiutils.h"
#include "ui/resources/uires_index.h"

namespace {

struct CacheEntry {
  MDWord textId;
  MInt32 length;  // units, without the terminator
  MWChar *text;   // length + 1 units, terminated
  MInt32 hits;
  MBool truncated;  // the copy is shorter than the text in the file
};

struct Loader {
  MHandle app;
  MStream stream;
  MChar name[UISL_NAME_SIZE];
  MInt32 count;
  CacheEntry entries[UISL_CACHE_SIZE];
  MDWord fileReads;
};

inline Loader *L(MHandle h) {
  return static_cast<Loader *>(h);
}

// Three-way comparison of IDs as signed numbers (a difference could overflow).
inline MInt32 CompareIds(MDWord a, MDWord b) {
  const MInt32 x = (MInt32)a, y = (MInt32)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

MInt32 CompareCache(const MVoid *key, const MVoid *element) {
  return CompareIds(*static_cast<const MDWord *>(key),
                    static_cast<const CacheEntry *>(element)->textId);
}

void ClearCache(Loader *l) {
  for (MInt32 i = 0; i < l->count; i++) UTIL_MMemFree(l->app, l->entries[i].text);
  l->count = 0;
}

// A copy of n units and a terminator; null when memory runs out.
MWChar *CopyText(MHandle app, const MWChar *text, MInt32 n) {
  MWChar *copy = static_cast<MWChar *>(UTIL_MMemAlloc(app, (MDWord)(n + 1) * sizeof(MWChar)));
  if (!copy) return MNull;
  memcpy(copy, text, (size_t)n * sizeof(MWChar));
  copy[n] = 0;
  return copy;
}

// Reads the text into the buffer (size - 1 units at most, terminated). *copied receives the units
// stored, *truncated whether the text was longer.
MRESULT s_UISL_LoadStringFromFile(Loader *l, MDWord textId, MWChar *buffer, MInt32 size,
                                  MInt32 *copied, MBool *truncated) {
  if (!buffer || !l->stream) return MERR_INVALID_PARAM;
  l->fileReads++;
  const MInt64 fileSize = MStreamGetSize(l->stream);
  MByte head[UISL_HEADER_SIZE];
  if (fileSize < UISL_HEADER_SIZE || !UIRES_ReadAt(l->stream, 0, head, UISL_HEADER_SIZE))
    return MERR_FILE_READ;
  MDWord at = 0;
  const MRESULT res = UIRES_FindInIndex(l->app, l->stream, fileSize, UISL_HEADER_SIZE,
                                        UIRES_Le32(head), textId, &at);
  if (res != 0) return res;
  MByte lenBytes[4];
  if ((MInt64)at + 4 > fileSize || !UIRES_ReadAt(l->stream, at, lenBytes, 4)) return MERR_FILE_READ;
  const MDWord len = UIRES_Le32(lenBytes);
  // The text and its terminator must lie inside the file.
  if (((MInt64)len + 1) * 2 > fileSize - at - 4) return MERR_FILE_READ;
  const MInt32 take = (MInt64)len < (MInt64)size - 1 ? (MInt32)len : size - 1;
  MByte *raw = reinterpret_cast<MByte *>(buffer);
  if (take > 0 && MStreamRead(l->stream, raw, take * 2) != take * 2) return MERR_FILE_READ;
  for (MInt32 i = 0; i < take; i++) buffer[i] = (MWChar)(raw[2 * i] | raw[2 * i + 1] << 8);
  buffer[take] = 0;
  *copied = take;
  *truncated = (MInt64)size - 1 < (MInt64)len;
  return 0;
}

MRESULT OpenPackage(Loader *l, const MChar *name) {
  MSCsCpy(l->name, name);
  l->stream = MStreamOpenFromFileS(name, MSTREAM_MODE_READ);
  return l->stream ? 0 : QVUI_ERR_TEXT_NOT_EXIST;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle.

MRESULT UISL_Create(const UISL_CreateParam *param, MHandle *loader) {
  if (!param || !loader) return MERR_INVALID_PARAM;
  if (param->packageName && MSCsLen(param->packageName) >= UISL_NAME_SIZE)
    return MERR_INVALID_PARAM;
  Loader *l = static_cast<Loader *>(UTIL_MMemAlloc(param->app, sizeof(Loader)));
  if (!l) return MERR_NO_MEMORY;
  memset(l, 0, sizeof(*l));
  l->app = param->app;
  if (param->packageName && OpenPackage(l, param->packageName) != 0) {
    UTIL_MMemFree(param->app, l);
    return MERR_FILE_OPEN;
  }
  *loader = l;
  return 0;
}

MRESULT UISL_Destroy(MHandle loader) {
  Loader *l = L(loader);
  if (!l) return MERR_INVALID_PARAM;
  ClearCache(l);
  if (l->stream) MStreamClose(l->stream);
  UTIL_MMemFree(l->app, l);
  return 0;
}

MRESULT UISL_SetTextPacakge(MHandle loader, const MChar *packageName) {
  Loader *l = L(loader);
  if (!l || !packageName || MSCsLen(packageName) >= UISL_NAME_SIZE) return MERR_INVALID_PARAM;
  if (MSCsCmp(packageName, l->name) == 0) return MERR_INVALID_PARAM;
  ClearCache(l);
  if (l->stream) MStreamClose(l->stream);
  l->stream = MNull;
  return OpenPackage(l, packageName);
}

// ---------------------------------------------------------------------------------------------
// Reading.

MRESULT UISL_LoadString(MHandle loader, MDWord textId, MWChar *buffer, MInt32 size) {
  Loader *l = L(loader);
  if (!l || !buffer || size < 1) return MERR_INVALID_PARAM;
  CacheEntry *hit = static_cast<CacheEntry *>(
      UTIL_BSearch(&textId, l->entries, l->count, sizeof(CacheEntry), CompareCache));
  if (hit) {
    hit->hits++;
    if (size - 1 <= hit->length) {
      memcpy(buffer, hit->text, (size_t)(size - 1) * sizeof(MWChar));
      buffer[size - 1] = 0;
      return 0;
    }
    if (!hit->truncated) {
      memcpy(buffer, hit->text, (size_t)(hit->length + 1) * sizeof(MWChar));
      return 0;
    }
    // The copy was cut short and the caller wants more: read the text again.
    MInt32 n = 0;
    MBool truncated = MFALSE;
    const MRESULT res = s_UISL_LoadStringFromFile(l, textId, buffer, size, &n, &truncated);
    if (res != 0) return res;
    MWChar *copy = CopyText(l->app, buffer, n);
    if (!copy) return MERR_NO_MEMORY;
    UTIL_MMemFree(l->app, hit->text);
    hit->text = copy;
    hit->length = n;
    hit->truncated = truncated;
    return 0;
  }

  MInt32 n = 0;
  MBool truncated = MFALSE;
  const MRESULT res = s_UISL_LoadStringFromFile(l, textId, buffer, size, &n, &truncated);
  if (res != 0) return res;
  MWChar *copy = CopyText(l->app, buffer, n);
  if (!copy) return 0;  // the caller has its text; it just stays uncached
  if (l->count == UISL_CACHE_SIZE) {
    MInt32 victim = 0;
    for (MInt32 i = 1; i < l->count; i++)
      if (l->entries[i].hits < l->entries[victim].hits) victim = i;
    UTIL_MMemFree(l->app, l->entries[victim].text);
    memmove(&l->entries[victim], &l->entries[victim + 1],
            (size_t)(l->count - victim - 1) * sizeof(CacheEntry));
    l->count--;
  }
  MInt32 at = l->count;
  while (at > 0 && CompareIds(l->entries[at - 1].textId, textId) > 0) at--;
  memmove(&l->entries[at + 1], &l->entries[at], (size_t)(l->count - at) * sizeof(CacheEntry));
  l->entries[at] = {textId, n, copy, 1, truncated};
  l->count++;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Inspection.

MInt32 UISL_GetCacheCount(MHandle loader) {
  return loader ? L(loader)->count : 0;
}

MRESULT UISL_GetCacheInfo(MHandle loader, MInt32 index, UISL_CacheInfo *info) {
  const Loader *l = L(loader);
  if (!l || !info || index < 0 || index >= l->count) return MERR_INVALID_PARAM;
  const CacheEntry &e = l->entries[index];
  *info = {e.textId, e.length, e.hits, e.truncated};
  return 0;
}

MDWord UISL_GetFileReads(MHandle loader) {
  return loader ? L(loader)->fileReads : 0;
}
