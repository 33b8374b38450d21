// Light layout: a plain object that places widgets in a regular grid of equal cells. A cell's
// rectangle follows from its number alone, so only the cells that hold a widget are stored
// (attached). The first layout after a change places every attached widget in its cell; after
// that, moves of the variable side only translate them. Detached cell records are kept for the
// next attaches, so recycling the same number of cells allocates no records.
#ifndef QVUI_UI_CONTROLS_UILALI_H
#define QVUI_UI_CONTROLS_UILALI_H

#include "platform/dmli.h"
#include "qvui/qvtypes.h"

// Direction 1 lays cells out in columns along x; every other value in rows along y.
#define UILALI_HORIZONTAL 1
// A detach of an index that holds no cell.
#define UILALI_ERR_NO_CELL 12
// States.
#define UILALI_STATE_FULL 0
#define UILALI_STATE_DONE 1

typedef struct _tag_UILALI_PARAM {
  MHandle hApp;  // owner of the memory
  MInt32 lX, lY;
  MInt32 lFixedSide;     // absolute value taken
  MInt32 lCellLength;    // along the variable side; absolute value taken
  MInt32 lCellsPerLine;  // absolute value taken; must be at least 1
  MInt32 lDirection;
  MInt32 lMarginLeft, lMarginTop, lMarginRight, lMarginBottom;
  MRECT rect;         // kept, not used
  MInt32 lCellCount;  // absolute value taken
} UILALI_PARAM;

typedef struct _tag_UILALI_CELL {
  MInt32 lIndex;
  MHandle hWidget;
  MInt32 lWord2, lWord3;  // stored and returned as given
} UILALI_CELL;

typedef struct _tag_UILALI_LAYOUT {
  MHandle hApp;
  MInt32 lX, lY;
  MInt32 lFixedSide;
  MInt32 lCellLength;
  MInt32 lCellBreadth;  // fixed side / cells per line
  MInt32 lCellsPerLine;
  MInt32 lDirection;
  MInt32 lCellCount;
  MInt32 lMarginLeft, lMarginTop, lMarginRight, lMarginBottom;
  MInt32 lLastX, lLastY;
  MInt32 lState;
  MRECT rect;
  DMLIList *cells;  // UILALI_CELL in the order attached
  // Detached records for reuse, chained through hWidget; freed with the layout.
  UILALI_CELL *pSpare;
} UILALI_LAYOUT;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(UILALI_CELL) == 16, "a light layout cell is four words");
static_assert(sizeof(UILALI_PARAM) == 64, "the light layout parameter is sixteen words");
#endif

QV_BEGIN_DECLS

// 0; 2 for a null argument or fewer than one cell per line; 4 when memory is short.
MRESULT UILALI_Create(const UILALI_PARAM *param, UILALI_LAYOUT **layout);
MVoid UILALI_Destroy(UILALI_LAYOUT *l);
// 5 for an index outside the cell count; 4 when memory is short.
MRESULT UILALI_AttachCell(UILALI_LAYOUT *l, const UILALI_CELL *cell);
// 5 for an index outside the cell count; UILALI_ERR_NO_CELL when none is attached there.
MRESULT UILALI_DetachCell(UILALI_LAYOUT *l, MInt32 index);
MRESULT UILALI_DetachAll(UILALI_LAYOUT *l);
// 0 also when no cell has the index (the out record is then left as it is).
MRESULT UILALI_GetCellInfo(UILALI_LAYOUT *l, MInt32 index, UILALI_CELL *cell);
MRESULT UILALI_GetCellRect(UILALI_LAYOUT *l, MInt32 index, MRECT *rect);
MInt32 UILALI_GetCellCount(UILALI_LAYOUT *l);  // 0 for null
MRESULT UILALI_SetCellCount(UILALI_LAYOUT *l, MInt32 count);
MInt32 UILALI_GetDirection(UILALI_LAYOUT *l);  // 0 for null
// Either out pointer may be null.
MRESULT UILALI_GetPosition(UILALI_LAYOUT *l, MInt32 *x, MInt32 *y);
MRESULT UILALI_GetSideLength(UILALI_LAYOUT *l, MInt32 *fixed, MInt32 *variable);
MInt32 UILALI_GetVariableOffset(UILALI_LAYOUT *l);  // 0 for null
MRESULT UILALI_OffsetVariableSide(UILALI_LAYOUT *l, MInt32 delta);
MRESULT UILALI_Layout(UILALI_LAYOUT *l);
MRESULT UILALI_ForceLayout(UILALI_LAYOUT *l);

QV_END_DECLS

#endif
