// Record trees: where their memory comes from, how they are parsed from a file and how they are
// copied. Used by the reader only.
//
// A tree never frees single records: a parsed panel keeps every record of its tree in one arena
// (chunks from the UI allocator), and a copy is one block sized exactly before it is filled. So a
// failed parse or copy is undone by releasing one arena or one block, and nothing can leak half a
// tree.
//
// Bounds: panels nest at most XUL_PATH_MAX levels (a deeper child could not be named by a path),
// layouts at most XUL_LAYOUT_DEPTH_MAX levels; deeper trees are refused. The copy and free walks
// follow parsed trees only, so they are bounded the same way.
//
// Internal to ui/resources.
#ifndef QVUI_UI_RESOURCES_XUL_TREE_H
#define QVUI_UI_RESOURCES_XUL_TREE_H

#include <stddef.h>

#include "qvui/qvtypes.h"
#include "ui/resources/xul_input.h"
#include "ui/resources/xul_records.h"

// Most levels of nested layouts (the panel's own layout is level 1).
#define XUL_LAYOUT_DEPTH_MAX 8u

// Records and their arrays are carved at this alignment.
constexpr size_t kXulRecordAlign = alignof(void *) > 4 ? alignof(void *) : 4;

constexpr size_t XulAlignUp(size_t bytes) {
  return (bytes + kXulRecordAlign - 1) & ~(kXulRecordAlign - 1);
}

typedef struct _tag_XulArenaChunk XulArenaChunk;

// Zero-filled allocations that are released together.
typedef struct _tag_XulArena {
  MHandle app;
  XulArenaChunk *chunks;
  MByte *next;
  size_t left;
  size_t grow;  // size of the next chunk
} XulArena;

void XulArenaInit(XulArena *arena, MHandle app);
// count * size zero-filled bytes, aligned for any record; null when the product overflows or
// memory runs out.
MVoid *XulArenaAlloc(XulArena *arena, MDWord count, size_t size);
void XulArenaRelease(XulArena *arena);

// Parses a top-level panel record at the input's position into a zeroed record from the arena.
// Returns 0; 4 when memory runs out or a count exceeds the bytes left in the file (every record
// takes at least one byte); QVUI_ERR_XUL_WIDGET or QVUI_ERR_XUL_LAYOUT beyond the nesting bounds.
// On failure the arena holds the partial tree and must be released.
MRESULT XulParsePanel(XulInput *in, XulArena *arena, XulPanelRecord **out);

// Bytes of a record of the record's kind (widget or panel).
size_t XulRecordBytes(const XulWidgetRecord *record);

// Fills `copy` (room for a record of the source's kind) with a copy of `source` whose arrays are
// new copies carved from [*next, end): exactly source->copyBytes bytes. Shares nothing with
// the source.
// Returns false (with the arrays that did not fit left empty) when the room was too small.
bool XulCopyRecord(const XulWidgetRecord *source, XulWidgetRecord *copy, MByte **next, MByte *end);

#endif
