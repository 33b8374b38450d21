// Layout component (class 0x7FFF0022): places a sequence of cells along one direction, in a
// single line (linear) or in a grid of a fixed column count. Each cell has a length along the
// direction; the other side has a fixed length. Scrolling moves the origin without recomputing
// the cells: the next pass shifts them by the change since the last pass.
//
// Passes cost what the cells with content cost: while no length, cell count or fixed side
// changed since the last complete full layout, a full layout only places the cells with content
// (the others' rectangles cannot have changed), and a shift moves the cells without content as
// a whole, in one step. The results are those of laying out and shifting every cell. A cell's
// length changed behind the layout's back (UILCell_SetWeight on one of its cells) is seen at the
// next full layout after a change of the cells or the size.
#ifndef QVUI_UI_CONTROLS_UILAYOUT_H
#define QVUI_UI_CONTROLS_UILAYOUT_H

#include "platform/dmli.h"
#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

#define UILAYOUT_CLASS 0x7FFF0022u
// Layout types.
#define UILAYOUT_TYPE_LINEAR 1
#define UILAYOUT_TYPE_GRID 3
// Direction 1 runs along x; every other value runs along y.
#define UILAYOUT_VERTICAL 2
// Alignments.
#define UILAYOUT_ALIGN_CENTRE 0
#define UILAYOUT_ALIGN_START 1
#define UILAYOUT_ALIGN_END 2
// States.
#define UILAYOUT_STATE_FULL 0     // a full layout is due
#define UILAYOUT_STATE_SHIFT 1    // laid out; a pending shift is to be applied
#define UILAYOUT_STATE_CURRENT 2  // laid out and current

typedef struct _tag_UILAYOUT_INTERFACE {
  /* 0 */ MRESULT (*Init)(MHandle layout, const UILAYOUT_PARAM *param);
  /* 1 */ MRESULT (*Destroy)(MHandle layout);
  /* 2 */ MRESULT (*Reserved2)(MHandle layout);
  /* 3 */ MRESULT (*Reserved3)(MHandle layout);
  /* 4 */ MRESULT (*Layout)(MHandle layout);
  /* 5 */ MRESULT (*SetSize)(MHandle layout, MInt32 width, MInt32 height);
} UILAYOUT_INTERFACE;

typedef struct _tag_UILAYOUT {
  const UILAYOUT_INTERFACE *pVTable;  // points to vt
  MHandle hQvcm;
  UILAYOUT_INTERFACE vt;
  MInt32 lType;
  MInt32 lX, lY;
  MInt32 lDirection;
  MInt32 lFixedSide;
  MInt32 lVariableSide;  // 0: not computed
  MInt32 lColumns;       // 1 for a linear layout
  MInt32 lHAlign, lVAlign;
  MInt32 lGravity;
  MInt32 lRowLength;
  MInt32 lLastX, lLastY;
  MInt32 lState;
  DMLIList *cells;  // UILCELL, destroyed with the list
  MHandle hApp;
  // Incremental passes. The cells without content are moved lazily: each cell's rectangle is
  // its stored one moved by (dwMoveX, dwMoveY) less the move it has seen, modulo 2^32.
  MDWord dwMoveX, dwMoveY;
  // While UILAYOUT_QUICK_SHIFT: the extent of every cell's rectangle (coordinates unclamped).
  int64_t llMinX, llMaxX, llMinY, llMaxY;
  MDWord dwQuick;    // UILAYOUT_QUICK_...
  MDWord dwChanges;  // counts the changes of cells and size, to see those made during a pass
  MInt32 lFilledCount, lFilledCapacity;
  struct _tag_UILAYOUT_FILLED *pFilled;  // the cells with content, by index
} UILAYOUT;

// A cell with content and its index.
typedef struct _tag_UILAYOUT_FILLED {
  MInt32 lIndex;
  struct _tag_UILCELL *pCell;
} UILAYOUT_FILLED;

// Shifts may move the cells without content as a whole: pFilled lists every cell with content
// and the extent is known, so a shift that keeps it inside 32 bits clamps nothing.
#define UILAYOUT_QUICK_SHIFT 0x1u
// Besides, every rectangle is what a full layout at the last origin gives: a full layout need
// only place the cells with content.
#define UILAYOUT_QUICK_FULL 0x2u

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UILAYOUT_PARAM) == 64, "the layout parameter is sixteen words");
static_assert(sizeof(UILCELL_INFO) == 44, "a cell description is eleven words");
#endif

QV_BEGIN_DECLS

// The create function of UILAYOUT_CLASS: a zeroed object from the application of global data
// 0xA000 with its table filled. 2 null argument, 4 no memory.
MRESULT UILayout_CreateComponent(MHandle hQvcm, MVoid **object);
// Fills slots 0, 1, 4 and 5; 2 for null.
MRESULT UILayout_InitInterface(MHandle layout);
// Creates the component with the parameter's application and runs Init. A failed Init destroys
// the component and leaves *layout null. 2 for a null argument.
MRESULT UILayout_Create(const UILAYOUT_PARAM *param, MHandle *layout);
MRESULT VUILayout_Init(MHandle layout, const UILAYOUT_PARAM *param);
MRESULT VUILayout_Destroy(MHandle layout);
// Slot 4, the layout pass, and slot 5, the size from a container.
MRESULT s_UILayout_Layout(MHandle layout);
MRESULT s_UILayout_SetSize(MHandle layout, MInt32 width, MInt32 height);
// Destroys a layout through its Destroy slot; null is ignored.
MVoid UILayout_Destroy(MHandle layout);

MInt32 UILayout_GetDirection(MHandle layout);  // 0 for null
MRESULT UILayout_GetPosition(MHandle layout, MInt32 *x, MInt32 *y);
MRESULT UILayout_OffsetPosition(MHandle layout, MInt32 dx, MInt32 dy);
MRESULT UILayout_GetVariableOffset(MHandle layout, MInt32 *offset);
MRESULT UILayout_OffsetVariableSide(MHandle layout, MInt32 d);
MRESULT UILayout_GetSideLength(MHandle layout, MInt32 *fixed, MInt32 *variable);
MRESULT UILayout_GetSize(MHandle layout, MInt32 *width, MInt32 *height);
MInt32 UILayout_GetState(MHandle layout);      // -1 for null
MInt32 UILayout_GetCellCount(MHandle layout);  // 0 for null
MRESULT UILayout_GetCellRect(MHandle layout, MInt32 index, MRECT *rect);
MRESULT UILayout_GetCellInfo(MHandle layout, MInt32 index, UILCELL_INFO *info);
MRESULT UILayout_SetCellInfo(MHandle layout, MInt32 index, const UILCELL_INFO *info);
MRESULT UILayout_InsertCell(MHandle layout, MInt32 index, const UILCELL_INFO *info);
MRESULT UILayout_RemoveCell(MHandle layout, MInt32 index);
MRESULT UILayout_RemoveAll(MHandle layout);
// Gravity 0 to 4 into (horizontal, vertical) alignments; other values give (0, 0) and 3.
MRESULT UILayout_GravityToAlign(MInt32 gravity, MInt32 *hAlign, MInt32 *vAlign);

QV_END_DECLS

#endif
