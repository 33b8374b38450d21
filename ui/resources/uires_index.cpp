// The shared index of the resource files (see uires_index.h).
#include "ui/resources/uires_index.h"

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/core/uiutils.h"

namespace {

// Laid out like a pair in the file, so that the pairs can be read straight into an array of these.
struct IndexEntry {
  MDWord id;
  MDWord offset;
};
static_assert(sizeof(IndexEntry) == 8, "an index entry is two words");

// Three-way comparison of IDs as signed numbers (a difference could overflow).
MInt32 CompareIds(const MVoid *key, const MVoid *element) {
  // As signed numbers, 0x80000000 sorts before 0; the file's pairs must be in that order for the
  // search to work.
  const MInt32 a = *static_cast<const MInt32 *>(key);
  const MInt32 b = (MInt32) static_cast<const IndexEntry *>(element)->id;
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

MBool UIRES_ReadAt(MStream stream, MInt64 offset, MVoid *buffer, MInt32 count) {
  // The seek takes a 32-bit offset, so a larger one is refused before the cast could change it.
  if (offset < 0 || offset > INT32_MAX) return MFALSE;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, (MInt32)offset) != 0) return MFALSE;
  return MStreamRead(stream, buffer, count) == count ? MTRUE : MFALSE;
}

MRESULT UIRES_FindInIndex(MHandle app, MStream stream, MInt64 fileSize, MInt64 at, MDWord count,
                          MDWord id, MDWord *offset) {
  // Multiplied in 64 bits: a count of 0x20000001 would wrap to 8 bytes in 32 bits and pass.
  if ((MInt64)count * (MInt64)sizeof(IndexEntry) > fileSize - at) return MERR_FILE_READ;
  if (count == 0) return MERR_INVALID_PARAM;
  const MDWord bytes = count * (MDWord)sizeof(IndexEntry);
  IndexEntry *index = static_cast<IndexEntry *>(UTIL_MMemAlloc(app, bytes));
  if (!index) return MERR_NO_MEMORY;
  // The answer if the read succeeds but the search finds nothing.
  MRESULT res = MERR_INVALID_PARAM;
  if (!UIRES_ReadAt(stream, at, index, (MInt32)bytes)) {
    res = MERR_FILE_READ;
  } else {
    // The pairs were read as bytes: turn each into its words in place.
    for (MDWord i = 0; i < count; i++) {
      const MByte *p = reinterpret_cast<const MByte *>(&index[i]);
      // Both words are taken out before either is stored, because p points into the entry being
      // overwritten.
      const MDWord entryId = UIRES_Le32(p), entryOffset = UIRES_Le32(p + 4);
      index[i].id = entryId;
      index[i].offset = entryOffset;
    }
    const MInt32 key = (MInt32)id;
    const IndexEntry *e = static_cast<const IndexEntry *>(
        UTIL_BSearch(&key, index, (MInt32)count, sizeof(IndexEntry), CompareIds));
    // *offset is written only on a hit; otherwise the caller's value stays.
    if (e) {
      *offset = e->offset;
      res = 0;
    }
  }
  UTIL_MMemFree(app, index);
  return res;
}
