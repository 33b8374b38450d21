// The index that the image resource file and the string files share: a count of {ID, offset}
// pairs of 32-bit little-endian words, sorted by ID as a signed number, read from the file anew
// for every lookup and searched with UTIL_BSearch. A count whose pairs the file cannot hold is
// refused before anything is allocated for them.
//
// Internal to ui/resources.
#ifndef QVUI_UI_RESOURCES_UIRES_INDEX_H
#define QVUI_UI_RESOURCES_UIRES_INDEX_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

// The little-endian word at p.
static inline MDWord UIRES_Le32(const MByte *p) {
  return (MDWord)p[0] | (MDWord)p[1] << 8 | (MDWord)p[2] << 16 | (MDWord)p[3] << 24;
}

// Moves to the absolute offset and reads count bytes; false when either falls short.
MBool UIRES_ReadAt(MStream stream, MInt64 offset, MVoid *buffer, MInt32 count);

// Finds the ID among the count pairs that start at `at` in a file of fileSize bytes: 0 and the
// pair's offset; 2 when the ID is not there (or the count is 0); 0x1006 when the pairs do not fit
// in the file or cannot be read; 4 when memory runs out.
MRESULT UIRES_FindInIndex(MHandle app, MStream stream, MInt64 fileSize, MInt64 at, MDWord count,
                          MDWord id, MDWord *offset);

#endif
