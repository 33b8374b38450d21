// The in-memory records of a UI library file: panels, widgets, elements, content entries and items,
// animations, properties, touch bindings, text and compound-animation records, layouts.
//
// Template parameters change single bytes of four record kinds (widget, element, content entry,
// content item; a panel is a widget followed by its panel part) at offsets counted in a fixed
// byte image of 32-bit little-endian words, strings of fixed capacity, and a count word followed
// by a 4-byte reference slot for every array. Each of these records therefore holds its scalars
// as 32-bit words in exactly the image's order (the reference slots are zero words), and keeps the
// arrays' pointers apart, after the image: a patch offset names the same field on every target,
// and a patch can never reach a pointer. A panel's image is its widget part (offsets 0 to 387)
// and its panel part (388 to 479); in memory the widget part's pointers lie between the two.
//
// Records are plain data. The reader owns the cached panel trees and hands out copies (see
// xul_reader.h); nothing here allocates.
//
// Internal to ui/resources: the reader and the loader include it.
#ifndef QVUI_UI_RESOURCES_XUL_RECORDS_H
#define QVUI_UI_RESOURCES_XUL_RECORDS_H

#include <stddef.h>

#include "qvui/qvtypes.h"
#include "ui/resources/xul_format.h"

// Byte sizes of the patchable images.
#define XUL_WIDGET_IMAGE_BYTES 388u
#define XUL_PANEL_IMAGE_BYTES 480u
#define XUL_ELEMENT_IMAGE_BYTES 80u
#define XUL_CONTENT_ENTRY_IMAGE_BYTES 28u
#define XUL_CONTENT_ITEM_IMAGE_BYTES 68u
#define XUL_LAYOUT_IMAGE_BYTES 64u

// Capacities of the string fields (the last byte always stays zero).
#define XUL_TAG_CAPACITY 256u
#define XUL_TEXT_CAPACITY 256u
#define XUL_FACE_NAME_CAPACITY 32u

// Offset of the is-widget flag in the widget image; a patch there is refused.
#define XUL_IS_WIDGET_OFFSET 296u

// Instance kinds of a widget record: a plain widget, a template instance; any other value is an
// array instance.
#define XUL_INSTANCE_PLAIN 0u
#define XUL_INSTANCE_TEMPLATE 1u

// Kind word before a child record: 0 is a panel, any other value a widget.
#define XUL_CHILD_PANEL 0u
// The is-widget flag the reader gives a widget whose file flag was 0.
#define XUL_IS_WIDGET 1u

// Class of every element; the file's class word is read and dropped.
#define XUL_ELEMENT_CLASS_ID 0x7FFF0018u

// Element flag bits.
#define XUL_ELEMENT_FLAG_STYLE3 0x1u
#define XUL_ELEMENT_FLAG_TEXTURES 0x20u
#define XUL_ELEMENT_FLAG_MAIN 0x400u
#define XUL_ELEMENT_FLAG_USE_TYPE1 0x800u
#define XUL_ELEMENT_FLAG_USE_TYPE2 0x8000u

// Content item types; any other type reads as XUL_ITEM_OTHER and carries nothing more.
#define XUL_ITEM_COLOUR 1u
#define XUL_ITEM_IMAGE 2u
#define XUL_ITEM_TEXT 4u
#define XUL_ITEM_OTHER 0xFFFFu

// Property types: 1 and 3 carry an integer, 2 a string; others carry nothing.
#define XUL_PROPERTY_INT 1u
#define XUL_PROPERTY_STRING 2u
#define XUL_PROPERTY_INT3 3u

// Animation mode that repeats at the end.
#define XUL_ANIMATION_REPEAT 2u
// Preset words of an animation record: move parameter, two zoom and two rotate parameters.
#define XUL_PRESET_WORDS 5u

// Layout type whose file record carries the two grid words.
#define XUL_LAYOUT_GRID 3u
// Words of a layout cell that the file carries (word 0: the ID of the child the cell holds).
#define XUL_CELL_WORDS 7u

// Words of a touch record.
#define XUL_TOUCH_WORDS 10u

// Driver class of every display record.
#define XUL_DISPLAY_DRIVER_CLASS 0xF0001u

typedef struct _tag_XulElementRecord XulElementRecord;
typedef struct _tag_XulLayoutInfo XulLayoutInfo;

// One layer of a texture: 68-byte image, no arrays. The words from offset 8 depend on the type
// (indices into `param` below); for text they have the layout of the font description.
typedef struct _tag_XulContentItem {
  MDWord type;    // 0: XUL_ITEM_COLOUR, _IMAGE, _TEXT or _OTHER
  MDWord itemId;  // 4: template key; for text the string resource ID
  MDWord param[7];
  MChar faceName[XUL_FACE_NAME_CAPACITY];  // 36: text only
} XulContentItem;

enum {
  XUL_ITEM_COLOUR_VALUE = 0,  // colour
  XUL_ITEM_IMAGE_ID = 0,      // image: image resource ID, mask image ID, zoom parameter
  XUL_ITEM_MASK_ID = 1,
  XUL_ITEM_ZOOM = 2,
  XUL_ITEM_FONT_MASK = 0,  // text: font field mask, size, weight, alignment, colour, italic,
  XUL_ITEM_FONT_SIZE = 1,  // underline
  XUL_ITEM_FONT_WEIGHT = 2,
  XUL_ITEM_FONT_ALIGN = 3,
  XUL_ITEM_FONT_COLOUR = 4,
  XUL_ITEM_FONT_ITALIC = 5,
  XUL_ITEM_FONT_UNDERLINE = 6
};

// One texture of an element: 28-byte image, then its items.
typedef struct _tag_XulContentEntry {
  MDWord textureId;  // 0: template key
  MDWord word4;
  MDWord background;
  MInt32 width;
  MInt32 height;
  MDWord itemCount;
  MDWord itemRef;  // always 0
  XulContentItem *items;
} XulContentEntry;

typedef struct _tag_XulPropertyRecord {
  MDWord id;
  MDWord type;
  MDWord value;  // types 1 and 3
  MChar *text;   // type 2: a string field of XUL_TEXT_CAPACITY bytes; null for other types
} XulPropertyRecord;

typedef struct _tag_XulMessageRule {
  MDWord messageId;
  MDWord wParam;
  MDWord checkWParam;
  MDWord lParam;
  MDWord checkLParam;
  MDWord operation;
} XulMessageRule;

typedef struct _tag_XulAnimationEvent {
  MDWord extra;
  MDWord messageId;
  MDWord operation;
} XulAnimationEvent;

typedef struct _tag_XulBindingItem {
  MDWord objectIndex;
  MDWord unused;
  MDWord kind;  // 1 object, 2 widget group, 3 camera
} XulBindingItem;

typedef struct _tag_XulBindingGroup {
  MDWord track;
  MDWord itemCount;
  XulBindingItem *items;
} XulBindingGroup;

typedef struct _tag_XulCurvePoint {
  MDWord word;
  MDWord value;
} XulCurvePoint;

// The eleven fields from presetClass to rotateAngle are in the file only when presetFlag is set.
typedef struct _tag_XulAnimationRecord {
  MDWord resourceId;
  MDWord animationId;
  MDWord mode;
  MDWord presetFlag;
  MDWord presetClass;
  MDWord frameCount;
  MDWord frameRate;
  MFloat presetValueA;
  MDWord referenceObject;
  MDWord presetWords[XUL_PRESET_WORDS];
  MFloat rotateAngle;
  MDWord ruleCount;
  MDWord eventCount;
  MDWord groupCount;
  MDWord curveCount;
  XulMessageRule *rules;
  XulAnimationEvent *events;
  XulBindingGroup *groups;
  XulCurvePoint *curve;
} XulAnimationRecord;

typedef struct _tag_XulTouchRecord {
  MDWord animationId;
  MDWord axis;
  MDWord pageCount;
  MDWord phaseLength;
  MDWord phaseCount;
  MDWord reverse;
  MDWord unused[4];
} XulTouchRecord;

typedef struct _tag_XulTextRecord {
  MDWord word[3];
  MChar text[XUL_TEXT_CAPACITY];
} XulTextRecord;

typedef struct _tag_XulObjectIdPair {
  MDWord objectId;
  MDWord word;
} XulObjectIdPair;

typedef struct _tag_XulCompoundStep {
  MDWord word0;
  MDWord word1;
  MDWord unused;
} XulCompoundStep;

typedef struct _tag_XulCompoundRecord {
  MDWord id;
  MDWord unused1;
  MDWord mode;
  MDWord unused3;
  MDWord duration;
  MDWord stepCount;
  XulCompoundStep *steps;
} XulCompoundRecord;

// An element: 80-byte image (its file order differs: see the parser), then its arrays.
struct _tag_XulElementRecord {
  MDWord objectIndex;  // 0: template key
  MDWord elementId;
  MDWord classId;  // always XUL_ELEMENT_CLASS_ID
  MDWord flags;
  MDWord word16;
  MDWord wrapType;
  MDWord visible;
  MInt32 x;
  MInt32 y;
  MInt32 width;  // 0 means 4 to the loader
  MInt32 height;
  MDWord contentCount;  // 44
  MDWord contentRef;
  MDWord word52;
  MDWord word56;
  MDWord drawOrder;
  MDWord propertyCount;  // 64
  MDWord propertyRef;
  MDWord animationCount;  // 72
  MDWord animationRef;
  XulContentEntry *contents;
  XulPropertyRecord *properties;
  XulAnimationRecord *animations;
};

// A widget: 388-byte image, then its arrays. A panel record starts with one of these.
typedef struct _tag_XulWidgetRecord {
  MDWord resourceId;  // 0: template key; for a top-level panel the scene ID
  MDWord id;          // 4: key of a path
  MDWord classId;
  MChar tag[XUL_TAG_CAPACITY];  // 12
  MDWord word268;
  MDWord visible;
  MDWord enable;
  MInt32 x;
  MInt32 y;
  MInt32 width;
  MInt32 height;
  MDWord isWidget;  // 296: 0 for a panel record; always agrees with the record's kind
  MDWord frameFlag;
  MDWord defaultFrameType;
  MDWord instanceKind;  // 308
  MDWord deferred;
  MDWord load;
  MDWord drawOrder;
  MDWord reservedCount;  // 324: not in the file
  MDWord reservedRef;
  MDWord elementCount;  // 332
  MDWord elementRef;
  MDWord animationCount;
  MDWord animationRef;
  MDWord textCount;
  MDWord textRef;
  MDWord propertyCount;
  MDWord propertyRef;
  MDWord objectIdCount;
  MDWord objectIdRef;
  MDWord touchCount;
  MDWord touchRef;
  MDWord compoundCount;
  MDWord compoundRef;  // 384
  XulElementRecord *elements;
  XulAnimationRecord *animations;
  XulTextRecord *texts;
  XulPropertyRecord *properties;
  XulObjectIdPair *objectIds;
  XulTouchRecord *touches;
  XulCompoundRecord *compounds;
  size_t copyBytes;  // kept by the reader: the bytes a copy of everything below this record takes
} XulWidgetRecord;

typedef struct _tag_XulLayoutCell XulLayoutCell;

// A layout: 64-byte image, then its cells.
struct _tag_XulLayoutInfo {
  MDWord word0;
  MDWord word1;
  MDWord type;       // XUL_LAYOUT_GRID: grid
  MDWord direction;  // 1 horizontal
  MDWord param[6];   // words 4 to 9
  MDWord word10;
  MDWord word11;
  MDWord gridA;  // only for grids
  MDWord gridB;
  MDWord cellCount;  // 56
  MDWord cellRef;
  XulLayoutCell *cells;
};

// A cell: the seven file words, an eighth word the file does not carry, the sub-layout flag and,
// when it is set, the sub-layout.
struct _tag_XulLayoutCell {
  MDWord word[XUL_CELL_WORDS];
  MDWord word7;
  MDWord hasSubLayout;
  XulLayoutInfo *subLayout;
};

// A panel: the widget record (is-widget flag 0), then the panel part of the image (offsets 388 to
// 479: four words, the has-layout flag, the layout's image, the child count and reference), then
// the children: each a widget or a panel record by its is-widget flag.
typedef struct _tag_XulPanelRecord {
  XulWidgetRecord widget;
  MDWord word388;
  MDWord word392;
  MDWord word396;
  MDWord word400;
  MDWord hasLayout;      // 404
  XulLayoutInfo layout;  // 408: meaningful when hasLayout is set
  MDWord childCount;     // 472
  MDWord childRef;
  XulWidgetRecord **children;
} XulPanelRecord;

// One drawing surface of the display: the words in file order (word 0: the surface's class ID).
typedef struct _tag_XulSurfaceEntry {
  MDWord word[XUL_SURFACE_WORDS];
} XulSurfaceEntry;

// The display description.
typedef struct _tag_XulDisplayRecord {
  MDWord driverClass;  // XUL_DISPLAY_DRIVER_CLASS
  MDWord zero1;
  MDWord surfaceWord[4];  // words 3, 4, 5 and 6 of the first surface (0 without surfaces)
  MDWord zero2;
  MDWord surfaceCount;
  XulSurfaceEntry *surfaces;
} XulDisplayRecord;

// The panel of a record whose is-widget flag is 0, else null.
static inline XulPanelRecord *XulAsPanel(XulWidgetRecord *record) {
  return (record && record->isWidget == 0) ? (XulPanelRecord *)record : (XulPanelRecord *)MNull;
}
static inline const XulPanelRecord *XulAsPanelConst(const XulWidgetRecord *record) {
  return (record && record->isWidget == 0) ? (const XulPanelRecord *)record
                                           : (const XulPanelRecord *)MNull;
}

// The image kinds that patches address.
typedef enum {
  XUL_IMAGE_WIDGET,
  XUL_IMAGE_PANEL,
  XUL_IMAGE_ELEMENT,
  XUL_IMAGE_CONTENT_ENTRY,
  XUL_IMAGE_CONTENT_ITEM
} XulImageKind;

// Stores the low 8 bits of value at a byte offset of a record's image. Returns 0, or 2 (and
// changes nothing) for an offset outside the image, on a count or reference slot, on the last byte
// of a string field, or on the is-widget flag.
MRESULT XulPatchImage(XulImageKind kind, MVoid *record, MDWord offset, MDWord value);

// The image fields sit at their image offsets; the pointers follow the images.
static_assert(offsetof(XulContentItem, faceName) == 36, "item image");
static_assert(sizeof(XulContentItem) == XUL_CONTENT_ITEM_IMAGE_BYTES, "item image");
static_assert(offsetof(XulContentEntry, itemCount) == 20, "content entry image");
static_assert(offsetof(XulContentEntry, items) >= XUL_CONTENT_ENTRY_IMAGE_BYTES, "entry image");
static_assert(offsetof(XulElementRecord, contentCount) == 44, "element image");
static_assert(offsetof(XulElementRecord, word52) == 52, "element image");
static_assert(offsetof(XulElementRecord, propertyCount) == 64, "element image");
static_assert(offsetof(XulElementRecord, animationCount) == 72, "element image");
static_assert(offsetof(XulElementRecord, contents) >= XUL_ELEMENT_IMAGE_BYTES, "element image");
static_assert(offsetof(XulWidgetRecord, tag) == 12, "widget image");
static_assert(offsetof(XulWidgetRecord, word268) == 268, "widget image");
static_assert(offsetof(XulWidgetRecord, isWidget) == XUL_IS_WIDGET_OFFSET, "widget image");
static_assert(offsetof(XulWidgetRecord, instanceKind) == 308, "widget image");
static_assert(offsetof(XulWidgetRecord, reservedCount) == 324, "widget image");
static_assert(offsetof(XulWidgetRecord, elementCount) == 332, "widget image");
static_assert(offsetof(XulWidgetRecord, compoundRef) == 384, "widget image");
static_assert(offsetof(XulWidgetRecord, elements) >= XUL_WIDGET_IMAGE_BYTES, "widget image");
static_assert(offsetof(XulLayoutInfo, gridA) == 48, "layout image");
static_assert(offsetof(XulLayoutInfo, cellCount) == 56, "layout image");
static_assert(offsetof(XulLayoutInfo, cells) >= XUL_LAYOUT_IMAGE_BYTES, "layout image");
static_assert(offsetof(XulPanelRecord, hasLayout) - offsetof(XulPanelRecord, word388) == 16,
              "panel image");
#if UINTPTR_MAX == 0xFFFFFFFFu
// With 32-bit pointers the cell is the ten-word cell of the layout description.
static_assert(sizeof(XulLayoutCell) == 40, "a layout cell is ten words");
static_assert(sizeof(XulWidgetRecord) == XUL_WIDGET_IMAGE_BYTES + 8 * 4, "widget record");
#endif

#endif
