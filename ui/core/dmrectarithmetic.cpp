// Cell-map allocator of a shared texture.
#include "ui/core/dmrectarithmetic.h"

#include <stdint.h>
#include <string.h>

#include "qvui/qverror.h"
#include "platform/ui_alloc.h"

namespace {

// Registered as the list's destroy callback, so the list owns the placement records: erasing a
// node, clearing or destroying the list frees them, and no other code may.
MVoid FreePlacement(DMLIList *list, MVoid *value) {
  UTIL_MMemFree(DMLI_GetApp(list), value);
}

// True when the cw x ch cells at (x, y) are all free; rows are tested top down and the first
// taken cell ends the test.
bool IsFree(const DMRectArithmetic *ra, MInt32 x, MInt32 y, MInt32 cw, MInt32 ch) {
  // No bounds are checked here; the caller keeps x + cw and y + ch within the grid.
  for (MInt32 r = y; r < y + ch; r++) {
    const MByte *row = ra->cells + (size_t)r * (size_t)ra->gridWidth + (size_t)x;
    for (MInt32 c = 0; c < cw; c++)
      if (row[c]) return false;
  }
  return true;
}

void Mark(DMRectArithmetic *ra, const DMRAPlacement *p, MByte value) {
  for (MInt32 r = p->row; r < p->row + p->cellsHigh; r++)
    memset(ra->cells + (size_t)r * (size_t)ra->gridWidth + (size_t)p->column, value,
           (size_t)p->cellsWide);
}

bool InsideGrid(const DMRectArithmetic *ra, const DMRAPlacement *p) {
  // The sums are formed in 64 bits, so a large column or width cannot wrap and pass the test.
  return p->column >= 0 && p->row >= 0 && p->cellsWide >= 0 && p->cellsHigh >= 0 &&
         (int64_t)p->column + p->cellsWide <= ra->gridWidth &&
         (int64_t)p->row + p->cellsHigh <= ra->gridHeight;
}

}  // namespace

MRESULT DMRA_Create(const DMRACreateParam *param, DMRectArithmetic **out) {
  if (!param || !out || param->width <= 0 || param->height <= 0) return MERR_INVALID_PARAM;
  *out = MNull;
  // Rounds up to whole cells, so 17 pixels need (17 + 15) / 16 = 2. In 64 bits the addition cannot
  // overflow even for the largest width.
  const int64_t gw = ((int64_t)param->width + DMRA_CELL_SIZE - 1) / DMRA_CELL_SIZE;
  const int64_t gh = ((int64_t)param->height + DMRA_CELL_SIZE - 1) / DMRA_CELL_SIZE;
  const int64_t cells = gw * gh;
  // The allocator takes a 32-bit size, and a larger count would be cut short by the cast below.
  if (cells > UINT32_MAX) return MERR_NO_MEMORY;
  DMRectArithmetic *ra = (DMRectArithmetic *)UTIL_MMemAlloc(param->app, sizeof(DMRectArithmetic));
  if (!ra) return MERR_NO_MEMORY;
  // DMRA_Destroy may get this record half built, and must then find null pointers in it.
  memset(ra, 0, sizeof(*ra));
  ra->app = param->app;
  ra->width = param->width;
  ra->height = param->height;
  ra->cellWidth = DMRA_CELL_SIZE;
  ra->cellHeight = DMRA_CELL_SIZE;
  ra->gridWidth = (MInt32)gw;
  ra->gridHeight = (MInt32)gh;
  ra->cells = (MByte *)UTIL_MMemAlloc(param->app, (MDWord)cells);
  // Made only when the map exists, so the one test below covers both failures.
  ra->placements = ra->cells ? DMLI_Create(param->app) : MNull;
  if (!ra->placements) {
    DMRA_Destroy(ra);
    return MERR_NO_MEMORY;
  }
  memset(ra->cells, 0, (size_t)cells);
  DMLI_RegCBDestroyFnc(ra->placements, FreePlacement);
  *out = ra;
  return 0;
}

MRESULT DMRA_InsertRect(DMRectArithmetic *ra, MInt32 width, MInt32 height, MRECT *rect,
                        DMLINode **handle) {
  if (!ra || !rect || !handle || width <= 0 || height <= 0 || width > ra->width ||
      height > ra->height)
    return MERR_INVALID_PARAM;
  const MInt32 cw = (MInt32)(((int64_t)width + DMRA_CELL_SIZE - 1) / DMRA_CELL_SIZE);
  const MInt32 ch = (MInt32)(((int64_t)height + DMRA_CELL_SIZE - 1) / DMRA_CELL_SIZE);
  // The size check above keeps this bound at 0 or more. In a grid 4 cells wide, an image of 2
  // cells is tried at columns 0 to 2.
  for (MInt32 y = 0; y <= ra->gridHeight - ch; y++) {
    for (MInt32 x = 0; x <= ra->gridWidth - cw; x++) {
      if (!IsFree(ra, x, y, cw, ch)) continue;
      DMRAPlacement *p = (DMRAPlacement *)UTIL_MMemAlloc(ra->app, sizeof(DMRAPlacement));
      if (!p) return MERR_NO_MEMORY;
      p->column = x;
      p->row = y;
      p->cellsWide = cw;
      p->cellsHigh = ch;
      // Pushed before the cells are marked, so a failure leaves no marks to undo. Being last, its
      // node is what DMLI_End gives as the handle.
      if (!DMLI_PushBack(ra->placements, p)) {
        UTIL_MMemFree(ra->app, p);
        return MERR_NO_MEMORY;
      }
      Mark(ra, p, 1);
      rect->left = x * DMRA_CELL_SIZE;
      rect->top = y * DMRA_CELL_SIZE;
      // The rectangle keeps the requested size: 17 pixels at column 0 end at 17, although the
      // cells up to 32 are taken.
      rect->right = rect->left + width;
      rect->bottom = rect->top + height;
      *handle = DMLI_End(ra->placements);
      return 0;
    }
  }
  return DMRA_ERR_NO_ROOM;
}

MRESULT DMRA_RemoveRect(DMRectArithmetic *ra, DMLINode *handle) {
  if (!ra || !handle) return MERR_INVALID_PARAM;
  // Only a node of this allocator's list is taken, never a foreign or stale pointer.
  DMLINode *node = DMLI_Begin(ra->placements);
  while (node && node != handle) node = DMLI_Next(ra->placements, node);
  if (!node) return MERR_INVALID_PARAM;
  DMRAPlacement *p = (DMRAPlacement *)DMLI_Value(ra->placements, node);
  if (!p) return MERR_INVALID_PARAM;
  // Must come before the erase, which frees the record p points to.
  if (InsideGrid(ra, p)) Mark(ra, p, 0);
  DMLI_Erase(ra->placements, node);
  return 0;
}

MRESULT DMRA_RemoveAll(DMRectArithmetic *ra) {
  if (!ra) return MERR_INVALID_PARAM;
  // Handles given out earlier are invalid from here on, as their nodes are gone.
  DMLI_Clear(ra->placements);
  memset(ra->cells, 0, (size_t)ra->gridWidth * (size_t)ra->gridHeight);
  return 0;
}

MVoid DMRA_Destroy(DMRectArithmetic *ra) {
  if (!ra) return;
  DMLI_Destroy(ra->placements);
  // The record goes last, since its app is still read for both frees.
  UTIL_MMemFree(ra->app, ra->cells);
  UTIL_MMemFree(ra->app, ra);
}
