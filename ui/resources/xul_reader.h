// The reader of a UI library file ("xul.xbl"), used by the XUL loader (one reader per library).
//
// Loading reads only the version, the top table and the section tables. A top-level panel is
// parsed the first time it is locked and then cached for the reader's life; widgets asked for by
// ID path come back as deep copies that the caller may change and must release. Templates and
// arrays are expanded here: the reader copies the source widget and applies the template
// parameters (single-byte patches, see xul_records.h) to the copy.
//
// Ownership:
// - records from QVUI_XulRLock belong to the cache and stay valid until the reader is destroyed
//   (also after QVUI_XulRUnload); callers neither change nor free them;
// - records from QVUI_XulRLockWidget, QVUI_XulRLockTemplateWidget and QVUI_XulRLockArrayWidgets
//   are copies owned by the caller, released with any of the three unlock functions. A copy
//   shares nothing with the cache. The records of one lock are consecutive records of one kind
//   (widgets, or panels when the source is a panel); XulRecordAt steps through them;
// - the display record belongs to the caller until QVUI_XulRUnlockDisplay.
// A lock that fails hands out nothing, except where stated: a template or array whose patching
// stops at a failed parameter still hands out its copies (with the parameters before the failure
// applied), and a display whose surfaces cannot be allocated still hands out its record.
//
// Bounds: a path holds at most XUL_PATH_MAX IDs; template and array expansions nest at most
// XUL_EXPANSION_DEPTH_MAX levels (which also stops a file whose templates lead back to
// themselves); the copies of one array take at most XUL_ARRAY_BYTES_MAX bytes.
//
// Memory comes from the application's UI allocator. Not thread-safe: one thread loads the UI.
//
// Internal to ui/resources.
#ifndef QVUI_UI_RESOURCES_XUL_READER_H
#define QVUI_UI_RESOURCES_XUL_READER_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"
#include "ui/resources/xul_format.h"
#include "ui/resources/xul_records.h"

// Most levels of template and array expansion in one lock.
#define XUL_EXPANSION_DEPTH_MAX 8u
// Most bytes the copies of one array may take.
#define XUL_ARRAY_BYTES_MAX (16u << 20)

typedef struct _tag_XulReader XulReader;

typedef struct _tag_XulReaderParam {
  MHandle app;    // whose UI allocator the reader uses (null: the heap)
  MDWord unused;  // handed on by the loader, not used
} XulReaderParam;

// 2 for a null argument; 4 when memory runs out.
MRESULT QVUI_XulRCreate(const XulReaderParam *param, XulReader **reader);
// Binds the stream (which stays the caller's) and reads the tables. 2 for a null reader, 0x1008
// for a null stream, 5 for a version other than 1 or the end of the file inside the tables, 4 for
// a table count of 2^31 or more or one larger than the bytes left allow. Tables read before a
// failure stay.
MRESULT QVUI_XulRLoad(XulReader *reader, MStream stream);
// Frees the tables and the buffer and forgets the stream; the panel cache stays. Returns 0.
MRESULT QVUI_XulRUnload(XulReader *reader);
// Destroys the cache and the reader. Returns 0.
MRESULT QVUI_XulRDestroy(XulReader *reader);
MHandle QVUI_XulRGetApp(const XulReader *reader);

// The cached record of a top-level panel, parsed on first use. 2 for a null argument or a panel ID
// the panel section does not hold; 5 without tables or a panel section; 4 when memory runs out or
// a count is impossible; 0x80040002 or 0x80040006 when panels or layouts nest too deeply. A failed
// parse caches nothing.
MRESULT QVUI_XulRLock(XulReader *reader, MDWord panelId, XulPanelRecord **record);
// Does nothing: cached records stay cached. Returns 0.
MRESULT QVUI_XulRUnlock(XulReader *reader, XulPanelRecord *record);

// Resolves an ID path (top-level panel ID, then each child's ID; after a widget that is not last,
// the next ID is searched among the children of the same panel) to a copy of the widget or panel
// it names. A template instance resolves to its template's copy (count 1), an array instance to
// its array's copies (count copies, possibly 0 with no record); both are found by the record's
// resource ID. `position` receives the sum of the {x, y} of the panel and of every record on the
// way, `sceneId` the top-level panel's resource ID. 2 for a null argument, an empty path, one of
// more than XUL_PATH_MAX IDs or an ID not found; otherwise the failure of what it locks.
MRESULT QVUI_XulRLockWidget(XulReader *reader, MDWord length, const MDWord *path,
                            XulWidgetRecord **record, MDWord *count, MPOINT *position,
                            MDWord *sceneId);
// Releases a copy (all records of its lock) and clears the reference. 2 for a null reader or
// reference, or a record that no lock handed out; 0 for an empty reference.
MRESULT QVUI_XulRUnlockWidget(XulReader *reader, XulWidgetRecord **record);

// A copy of the template's source with its parameters applied in file order; patching stops at
// the first parameter that fails, and its result is returned. 2 for a null argument or a template
// ID the section does not hold; 5 without tables, a panel section or a template section; 4 when
// memory runs out; 0x80040002 when expansions nest too deeply.
MRESULT QVUI_XulRLockTemplateWidget(XulReader *reader, MDWord templateId, XulWidgetRecord **record);
MRESULT QVUI_XulRUnLockTemplateWidget(XulReader *reader, XulWidgetRecord **record);

// `count` consecutive copies of the array's source (none when the count is 0); each parameter
// patches the copy its copy index names, in file order, stopping at the first failure (a copy
// index not below the count gives 2). Codes as for templates, with the array section; 4 also when
// the copies would exceed XUL_ARRAY_BYTES_MAX.
MRESULT QVUI_XulRLockArrayWidgets(XulReader *reader, MDWord arrayId, XulWidgetRecord **records,
                                  MDWord *count);
MRESULT QVUI_XulRUnLockArrayWidgets(XulReader *reader, XulWidgetRecord **records);

// Applies one template parameter: the target path [widget resource ID, element object index,
// content entry texture ID, content item ID] selects the record whose byte image is patched (an
// item matches only with type 1, 2 or 4). 0 for an empty path; 3 for a path longer than 4; 2 for
// a null argument, a target not found, or a refused offset (see XulPatchImage). The reader is not
// used.
MRESULT QVUI_XulRChangeWidgetInfo(XulReader *reader, MDWord length, const MDWord *path,
                                  MDWord offset, MDWord value, XulWidgetRecord *record);

// The four resource-name strings into the 256-byte slots of a XUL_RESOURCE_BYTES buffer. 2 for a
// null argument; 5 without a resource section or its entry 0.
MRESULT QVUI_XulRGetResource(XulReader *reader, MDWord unused, MChar *names);

// The display description. 2 for a null argument; 5 without a display section or its entry 0; 4
// when memory runs out.
MRESULT QVUI_XulRLockDisplay(XulReader *reader, XulDisplayRecord **display);
// 2 for a null reader or reference; 0 for an empty reference.
MRESULT QVUI_XulRUnlockDisplay(XulReader *reader, XulDisplayRecord **display);

// Record `index` of the consecutive records of one lock.
static inline XulWidgetRecord *XulRecordAt(XulWidgetRecord *records, MDWord index) {
  if (!records) return (XulWidgetRecord *)MNull;
  if (records->isWidget) return records + index;
  return &((XulPanelRecord *)records)[index].widget;
}

#endif
