// Space allocator of a shared texture: the area is cut into 16 x 16 cells with one byte each
// (1 taken, 0 free), and every new image goes to the first position, in reading order, where a
// run of free cells covers it. A placement's handle is the list node that holds it.
#ifndef QVUI_UI_CORE_DMRECTARITHMETIC_H
#define QVUI_UI_CORE_DMRECTARITHMETIC_H

#include "platform/dmli.h"
#include "qvui/qvtypes.h"

#define DMRA_CELL_SIZE 16
// No free position is large enough.
#define DMRA_ERR_NO_ROOM 12

// One placement, counted in cells.
typedef struct _tag_DMRAPlacement {
  MInt32 column;
  MInt32 row;
  MInt32 cellsWide;
  MInt32 cellsHigh;
} DMRAPlacement;

typedef struct _tag_DMRectArithmetic {
  MHandle app;
  MInt32 width;
  MInt32 height;
  MInt32 cellWidth;
  MInt32 cellHeight;
  MInt32 gridWidth;
  MInt32 gridHeight;
  MByte *cells;  // gridWidth x gridHeight, row by row
  DMLIList *placements;
} DMRectArithmetic;

typedef struct _tag_DMRACreateParam {
  MHandle app;
  MInt32 width;
  MInt32 height;
} DMRACreateParam;

// 0; 2 for a null argument or a width or height of 0 or less; 4 no memory (nothing kept).
MRESULT DMRA_Create(const DMRACreateParam *param, DMRectArithmetic **out);
// Places width x height pixels: 0, the pixel rectangle (the area's own size at a cell corner)
// and the handle; 2 for a null argument or a size of 0 or less or larger than the area; 4 no
// memory; DMRA_ERR_NO_ROOM.
MRESULT DMRA_InsertRect(DMRectArithmetic *ra, MInt32 width, MInt32 height, MRECT *rect,
                        DMLINode **handle);
// Frees the placement's cells. 0; 2 for null or a handle that is not one of this allocator's.
MRESULT DMRA_RemoveRect(DMRectArithmetic *ra, DMLINode *handle);
// Removes every placement and clears the map. 0, or 2 for null.
MRESULT DMRA_RemoveAll(DMRectArithmetic *ra);
// Frees the map, the placements and the record; null is ignored.
MVoid DMRA_Destroy(DMRectArithmetic *ra);

#endif
