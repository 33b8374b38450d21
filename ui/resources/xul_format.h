// The binary UI library file ("xul.xbl"): its constants and the two path records that the loader
// exchanges with the host.
//
// The file is a version word, a top table of {section ID, offset} pairs and one section table of
// {entry ID, offset} pairs per section; every record lies at the offset its entry names. Integers
// are DWord32 (four bytes, big-endian: only the version and the table pairs) or VLUIMSBF8 (seven
// bits per byte, most significant group first, bit 7 set while more bytes follow; accumulated in
// 32 bits, so bits above bit 31 are lost). A string is a VLUIMSBF8 byte count and that many raw
// bytes, copied into a zero-filled field of fixed capacity: at most capacity - 1 bytes are kept,
// all of them are consumed. A decimal string holds a number in ASCII.
//
// Internal to ui/resources: the reader and the loader include it.
#ifndef QVUI_UI_RESOURCES_XUL_FORMAT_H
#define QVUI_UI_RESOURCES_XUL_FORMAT_H

#include <stddef.h>

#include "qvui/qvtypes.h"

// The only version the reader accepts.
#define XUL_FILE_VERSION 1u

// Sections are addressed by their position in the top table; their IDs are not interpreted.
#define XUL_SECTION_PANELS 0u
#define XUL_SECTION_RESOURCES 1u
#define XUL_SECTION_DISPLAY 2u
#define XUL_SECTION_TEMPLATES 3u
#define XUL_SECTION_ARRAYS 4u
#define XUL_SECTION_USED 5u

// Bytes one {ID, offset} pair takes in the top table and in a section table.
#define XUL_TABLE_ENTRY_BYTES 8u

// Bytes of the reader's read-ahead buffer.
#define XUL_READ_AHEAD_BYTES 3072u

// Bytes in which a decimal string is staged; the bytes beyond are consumed and dropped.
#define XUL_DECIMAL_STAGE_BYTES 256u

// The resource names: four strings of 256 bytes (slot 0 unused; image resource file, 3D model
// package, default language code).
#define XUL_RESOURCE_SLOTS 4u
#define XUL_RESOURCE_SLOT_BYTES 256u
#define XUL_RESOURCE_BYTES (XUL_RESOURCE_SLOTS * XUL_RESOURCE_SLOT_BYTES)

// Words of one display surface entry.
#define XUL_SURFACE_WORDS 14u

// Most IDs in a path: the top-level panel and each child on the way down.
#define XUL_PATH_MAX 20u
// Most IDs in a template parameter's target path: widget, element, content entry, content item.
#define XUL_TARGET_PATH_MAX 4u

// Bytes of the widget tag in a create record.
#define XUL_TAG_BYTES 256u

// Names one widget of one UI library: passed by reference across the native interface and read
// by the host binding by offset, so the layout is fixed on every target.
typedef struct _tag_XulPath {
  MDWord uid[4];             // the library's 128-bit UID as four 32-bit words
  MDWord length;             // IDs in use, 0 to 20
  MDWord ids[XUL_PATH_MAX];  // top-level panel ID, then each child's ID; the rest zero
} XulPath;

// The parameter of the "create this child" message: the host reads the tag to choose the class of
// the peer it creates.
typedef struct _tag_XulCreateRecord {
  XulPath path;
  MChar tag[XUL_TAG_BYTES];  // the widget's tag, NUL-terminated
} XulCreateRecord;

static_assert(sizeof(XulPath) == 100, "a path record is 100 bytes");
static_assert(offsetof(XulPath, length) == 16 && offsetof(XulPath, ids) == 20, "path layout");
static_assert(sizeof(XulCreateRecord) == 356, "a create record is 356 bytes");
static_assert(offsetof(XulCreateRecord, tag) == 100, "the host reads the tag at offset 100");

// Converts a decimal string that the file gave n bytes for, staged in `staged` (at most
// XUL_DECIMAL_STAGE_BYTES bytes of it): digits, one '.', and '-' anywhere; the last of the n bytes
// is taken to be the terminator. Any other byte gives 0.0.
MFloat XulDecimalToFloat(const MByte *staged, MDWord n);

#endif
