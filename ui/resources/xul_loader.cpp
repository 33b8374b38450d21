// The UI library loader: life, resource names and the display profile (see xul_loader.h).
#include "ui/resources/xul_loader.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"

namespace {

// The surface words of a profile entry, in the order of the file's words.
constexpr int kEntryWords = XUL_SURFACE_WORDS;
// Rearrange copies its word array over the entry with memcpy, which needs the two sizes to match
// exactly.
static_assert(sizeof(DisplaySurfaceEntry) == kEntryWords * 4, "a surface entry is 14 words");

// The file's surface class (word 0) goes to entry word 11; words 1 to 11 move down by one.
void Rearrange(const XulSurfaceEntry &from, DisplaySurfaceEntry *to) {
  MDWord w[kEntryWords];
  for (int i = 0; i < 11; i++) w[i] = from.word[i + 1];
  w[11] = from.word[0];
  w[12] = from.word[12];
  w[13] = from.word[13];
  memcpy(to, w, sizeof(w));
}

// Copies a zero-terminated name into a buffer of `size` bytes, cut to fit.
void CopyName(MChar *to, MInt32 size, const MChar *from) {
  // The scan stops at the slot's 256 bytes even without a terminator. The size must be at least 1,
  // because size - 1 would wrap in size_t otherwise; a size of 8 keeps at most 7 characters.
  size_t n = strnlen(from, XUL_RESOURCE_SLOT_BYTES);
  if (n > (size_t)size - 1) n = (size_t)size - 1;
  memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life.

MRESULT QVUI_XulLDCreate(const XulLoaderParam *param, MHandle *loader) {
  if (!param || !param->stream || !loader) return MERR_INVALID_PARAM;
  XulLoader *l = static_cast<XulLoader *>(UTIL_MMemAlloc(param->app, sizeof(XulLoader)));
  if (!l) return MERR_NO_MEMORY;
  // The zeroed reader and uid let QVUI_XulLDDestroy take a loader that was only partly built.
  memset(l, 0, sizeof(*l));
  l->app = param->app;
  l->word = param->word;
  const XulReaderParam rp = {param->app, param->word};
  MRESULT res = QVUI_XulRCreate(&rp, &l->reader);
  // Each step runs only while res is 0, so the first failure is the one returned.
  if (res == 0) res = QVUI_XulRLoad(l->reader, param->stream);
  if (res == 0 && param->uid) {
    l->uid = static_cast<QVUI_UID *>(UTIL_MMemAlloc(param->app, sizeof(QVUI_UID)));
    if (l->uid)
      *l->uid = *param->uid;
    else
      res = MERR_NO_MEMORY;
  }
  // All failures after the loader's allocation leave through Destroy, which frees what exists by
  // then.
  if (res != 0) {
    QVUI_XulLDDestroy(l);
    return res;
  }
  *loader = l;
  return 0;
}

MRESULT QVUI_XulLDDestroy(MHandle loader) {
  XulLoader *l = static_cast<XulLoader *>(loader);
  if (!l) return MERR_INVALID_PARAM;
  UTIL_MMemFree(l->app, l->uid);
  if (l->reader) {
    // The tables are unloaded while the reader still exists, and the loader's own block goes last
    // because app and reader are read from it.
    QVUI_XulRUnload(l->reader);
    QVUI_XulRDestroy(l->reader);
  }
  UTIL_MMemFree(l->app, l);
  return 0;
}

MRESULT QVUI_XulLDSetBinID(MHandle loader, MDWord binId) {
  if (!loader) return MERR_INVALID_PARAM;
  static_cast<XulLoader *>(loader)->binId = binId;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Resource names and the display profile.

MRESULT QVUI_XulLDGetResource(MHandle loader, MDWord unused, MChar *imageFile, MInt32 imageFileSize,
                              MChar *package, MInt32 packageSize, MChar *language) {
  const XulLoader *l = static_cast<const XulLoader *>(loader);
  if (!l || !imageFile || !package || !language || imageFileSize < 1 || packageSize < 1)
    return MERR_INVALID_PARAM;
  // Cleared before the allocation and the reader call, so that either failure leaves three empty
  // strings.
  imageFile[0] = package[0] = language[0] = 0;
  MChar *names = static_cast<MChar *>(UTIL_MMemAlloc(l->app, XUL_RESOURCE_BYTES));
  if (!names) return MERR_NO_MEMORY;
  const MRESULT res = QVUI_XulRGetResource(l->reader, unused, names);
  if (res == 0) {
    // The names block is cut into 256-byte slots: the image file starts at byte 256, the package
    // at 512 and the language at 768.
    CopyName(imageFile, imageFileSize, names + 1 * XUL_RESOURCE_SLOT_BYTES);
    CopyName(package, packageSize, names + 2 * XUL_RESOURCE_SLOT_BYTES);
    CopyName(language, XUL_RESOURCE_SLOT_BYTES, names + 3 * XUL_RESOURCE_SLOT_BYTES);
  }
  UTIL_MMemFree(l->app, names);
  return res;
}

MRESULT QVUI_XulLDLockDisplay(MHandle loader, DisplayProfile **profile) {
  const XulLoader *l = static_cast<const XulLoader *>(loader);
  if (!l || !profile) return MERR_INVALID_PARAM;
  *profile = MNull;
  DisplayProfile *p = static_cast<DisplayProfile *>(UTIL_MMemAlloc(l->app, sizeof(DisplayProfile)));
  if (!p) return MERR_NO_MEMORY;
  // Zeroing leaves surfaces null until it is allocated, which the failure path relies on, and
  // gives a profile without surfaces a width and height of 0.
  memset(p, 0, sizeof(*p));
  XulDisplayRecord *d = MNull;
  MRESULT res = QVUI_XulRLockDisplay(l->reader, &d);
  // A record that counts surfaces but has no array is reported as lack of memory; the copy loop
  // below indexes the array without checking it again.
  if (res == 0 && d->surfaceCount > 0 && !d->surfaces) res = MERR_NO_MEMORY;
  if (res == 0 && d->surfaceCount > 0) {
    p->surfaces = static_cast<DisplaySurfaceEntry *>(
        UTIL_MMemAlloc(l->app, d->surfaceCount * (MDWord)sizeof(DisplaySurfaceEntry)));
    if (!p->surfaces) res = MERR_NO_MEMORY;
  }
  if (res == 0) {
    p->driverClass = XULLD_DISPLAY_DRIVER_CLASS;
    p->surfaceCount = (MInt32)d->surfaceCount;
    for (MDWord i = 0; i < d->surfaceCount; i++) Rearrange(d->surfaces[i], &p->surfaces[i]);
    if (d->surfaceCount > 0) {
      // Taken from the file's order, before the shift: the same values sit in words 4 and 5 of the
      // rearranged entry.
      p->width = (MInt32)d->surfaces[0].word[5];
      p->height = (MInt32)d->surfaces[0].word[6];
    }
  }
  // Runs on success and on failure alike. It comes after the loop because the surfaces are read
  // from the reader's record; the profile keeps its own rearranged copies.
  QVUI_XulRUnlockDisplay(l->reader, &d);
  if (res != 0) {
    // Frees a partly built profile through the local p; the caller's reference was set to null at
    // the start and stays so.
    QVUI_XulLDUnlockDisplay(loader, &p);
    return res;
  }
  *profile = p;
  return 0;
}

MRESULT QVUI_XulLDUnlockDisplay(MHandle loader, DisplayProfile **profile) {
  if (!profile) return MERR_INVALID_PARAM;
  DisplayProfile *p = *profile;
  if (!p) return 0;
  // The blocks came from the loader's application: without it they cannot be given back.
  if (!loader) return MERR_INVALID_PARAM;
  const MHandle app = static_cast<const XulLoader *>(loader)->app;
  // The surfaces go first, since their pointer is stored in the profile block.
  UTIL_MMemFree(app, p->surfaces);
  UTIL_MMemFree(app, p);
  *profile = MNull;
  return 0;
}
