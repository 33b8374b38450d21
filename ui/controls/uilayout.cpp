// Layout component: the cells' rectangles along one direction, in a line or a grid, and the
// shift of the laid-out cells when the origin moves.
//
// State 0 lays every cell out from the origin; state 1 shifts the cells by the origin's change
// since the last pass; state 2 is current. A full layout that fails stays in state 0, so the
// next pass lays everything out again rather than shifting cells never placed; a shift that
// fails does the same. Sums run in 64 bits and are saturated into the rectangles.
//
// Incremental passes. A complete full layout notes the cells with content, in index order, and
// the extent of all rectangles. From then on a shift that keeps the extent inside 32 bits (so
// that no coordinate would be clamped) adds the move to the layout's lazy move, which every
// cell without content takes as its own when its rectangle is read, and shifts and places only
// the cells with content, in index order as the whole pass would. A full layout while no
// length, cell count or fixed side changed gives every cell the rectangle it has, moved by the
// origin's change: it too moves the cells without content lazily and has the cells with content
// take their rectangles and place their content. Where such a pass fails at a cell, the cells
// after it get back the rectangles they had, as the whole pass would have left them, and the
// layout goes back to whole passes until the next complete full layout.
#include "ui/controls/uilayout.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uilcell.h"
#include "ui/core/uiapp.h"

namespace {

using kinetics::Sat32;

UILAYOUT *L(MHandle h) {
  return (UILAYOUT *)h;
}

UILCELL *CellAt(UILAYOUT *l, MInt32 index) {
  if (index < 0) return MNull;
  DMLINode *n = DMLI_GetElementByIndex(l->cells, (MDWord)index);
  return n ? (UILCELL *)DMLI_Value(l->cells, n) : MNull;
}

MInt32 CellLength(UILCELL *cell) {
  MInt32 len = 0;
  UILCell_GetWeight(cell, MNull, &len);
  return len;
}

bool Horizontal(const UILAYOUT *l) {
  return l->lDirection == UILAYOUT_HORIZONTAL;
}

MVoid DestroyCell(DMLIList *, MVoid *value) {
  UILCell_Destroy((UILCELL *)value);
}

// ---- lazy moves and the cells with content

// v moved by d, modulo 2^32: exact wherever the result lies inside 32 bits.
MInt32 Wrap(MInt32 v, MDWord d) {
  return (MInt32)((MDWord)v + d);
}

// The cell's rectangle: the stored one moved by what the layout moved lazily since the cell saw.
// Lazy moves keep every rectangle inside 32 bits, so the wrapping sums are exact.
MRECT RectOf(const UILAYOUT *l, const UILCELL *c) {
  const MDWord dx = l->dwMoveX - c->dwSeenX, dy = l->dwMoveY - c->dwSeenY;
  const MRECT &r = c->rect;
  if (dx == 0 && dy == 0) return r;
  return {Wrap(r.left, dx), Wrap(r.top, dy), Wrap(r.right, dx), Wrap(r.bottom, dy)};
}

MVoid See(const UILAYOUT *l, UILCELL *c) {
  c->dwSeenX = l->dwMoveX;
  c->dwSeenY = l->dwMoveY;
}

// Stores the cell's rectangle as it is now.
MVoid CatchUp(const UILAYOUT *l, UILCELL *c) {
  c->rect = RectOf(l, c);
  See(l, c);
}

// Back to whole passes until the next complete full layout.
MVoid Slow(UILAYOUT *l) {
  l->dwQuick = 0;
  l->lFilledCount = 0;
}

// The position in pFilled of the first entry whose index is not below index.
MInt32 FilledAt(const UILAYOUT *l, MInt32 index) {
  MInt32 lo = 0, hi = l->lFilledCount;
  while (lo < hi) {
    const MInt32 mid = lo + (hi - lo) / 2;
    if (l->pFilled[mid].lIndex < index)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Notes a cell with content; false when memory is short.
bool AddFilled(UILAYOUT *l, MInt32 index, UILCELL *cell) {
  if (l->lFilledCount == l->lFilledCapacity) {
    const int64_t capacity = l->lFilledCapacity < 8 ? 8 : (int64_t)l->lFilledCapacity * 2;
    if (capacity * (int64_t)sizeof(UILAYOUT_FILLED) > 0x7FFFFFFF) return false;
    UILAYOUT_FILLED *grown = (UILAYOUT_FILLED *)UTIL_MMemAlloc(
        l->hApp, (MDWord)(capacity * (int64_t)sizeof(UILAYOUT_FILLED)));
    if (!grown) return false;
    if (l->lFilledCount > 0)
      memcpy(grown, l->pFilled, (size_t)l->lFilledCount * sizeof(UILAYOUT_FILLED));
    UTIL_MMemFree(l->hApp, l->pFilled);
    l->pFilled = grown;
    l->lFilledCapacity = (MInt32)capacity;
  }
  const MInt32 at = FilledAt(l, index);
  memmove(l->pFilled + at + 1, l->pFilled + at,
          (size_t)(l->lFilledCount - at) * sizeof(UILAYOUT_FILLED));
  l->pFilled[at] = {index, cell};
  l->lFilledCount++;
  return true;
}

MVoid DropFilled(UILAYOUT *l, MInt32 index) {
  const MInt32 at = FilledAt(l, index);
  if (at >= l->lFilledCount || l->pFilled[at].lIndex != index) return;
  memmove(l->pFilled + at, l->pFilled + at + 1,
          (size_t)(l->lFilledCount - at - 1) * sizeof(UILAYOUT_FILLED));
  l->lFilledCount--;
}

// Whether moving every rectangle by (dx, dy) keeps the extent inside 32 bits.
bool Fits(const UILAYOUT *l, int64_t dx, int64_t dy) {
  return l->llMinX + dx >= INT32_MIN && l->llMaxX + dx <= INT32_MAX &&
         l->llMinY + dy >= INT32_MIN && l->llMaxY + dy <= INT32_MAX;
}

// After a pass that moved the layout by (dx, dy) failed at the cell of this index: the cells
// after it get back the rectangles they had before the pass.
MVoid Unmove(UILAYOUT *l, MInt32 index, int64_t dx, int64_t dy) {
  if (dx == 0 && dy == 0) return;
  for (DMLINode *n = DMLI_GetElementByIndex(l->cells, (MDWord)index + 1); n;
       n = DMLI_Next(l->cells, n)) {
    UILCELL *cell = (UILCELL *)DMLI_Value(l->cells, n);
    CatchUp(l, cell);
    MRECT &r = cell->rect;
    r = {Sat32(r.left - dx), Sat32(r.top - dy), Sat32(r.right - dx), Sat32(r.bottom - dy)};
  }
}

// The incremental pass after the origin moved by (dx, dy): the cells without content move
// lazily; those with content are brought up to date and, for a full layout, take their
// rectangles again, then place their content.
MRESULT PlaceFilled(UILAYOUT *l, int64_t dx, int64_t dy, bool full) {
  l->dwMoveX += (MDWord)dx;
  l->dwMoveY += (MDWord)dy;
  l->llMinX += dx;
  l->llMaxX += dx;
  l->llMinY += dy;
  l->llMaxY += dy;
  // The content may call back into the layout: the entries are read afresh each time, and a
  // change of the cells ends the walk.
  for (MInt32 k = 0; k < l->lFilledCount && l->dwQuick; k++) {
    const UILAYOUT_FILLED e = l->pFilled[k];
    CatchUp(l, e.pCell);
    MRESULT res = 0;
    if (full) {
      const MRECT r = e.pCell->rect;
      res = UILCell_SetRect(e.pCell, &r);
    }
    if (res == 0) res = UILCell_Layout(e.pCell);
    if (res != 0) {
      if (l->dwQuick) Unmove(l, e.lIndex, dx, dy);
      Slow(l);
      return res;
    }
  }
  return 0;
}

// The total length along the direction: the sum over the rows of their longest cell.
MRESULT ComputeVariable(UILAYOUT *l) {
  if (l->lColumns == 0) return MERR_BAD_STATE;
  const MDWord columns = (MDWord)l->lColumns;
  int64_t total = 0, row = 0;
  MDWord i = 0;
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n), i++) {
    const MInt32 len = CellLength((UILCELL *)DMLI_Value(l->cells, n));
    if (i % columns == 0) {
      total += row;
      row = len;
    } else if (len > row) {
      row = len;
    }
  }
  if (i > 0) total += row;
  l->lVariableSide = Sat32(total);
  return 0;
}

// The longest cell of the row that starts at node n.
MInt32 RowLength(UILAYOUT *l, DMLINode *n) {
  MInt32 longest = CellLength((UILCELL *)DMLI_Value(l->cells, n));
  for (MInt32 k = 1; k < l->lColumns; k++) {
    n = DMLI_Next(l->cells, n);
    if (!n) break;
    const MInt32 len = CellLength((UILCELL *)DMLI_Value(l->cells, n));
    if (len > longest) longest = len;
  }
  return longest;
}

// The first steps of a full layout: the length when it is not known, and the type.
MRESULT PrepareFull(UILAYOUT *l) {
  if (l->lVariableSide == 0) {
    const MRESULT res = ComputeVariable(l);
    if (res != 0) return res;
  }
  const bool grid = l->lType == UILAYOUT_TYPE_GRID;
  if (!grid && l->lType != UILAYOUT_TYPE_LINEAR) return MERR_UNSUPPORTED;
  if (grid && l->lColumns == 0) return MERR_BAD_STATE;
  return 0;
}

// Lays every cell out; a complete pass that changed nothing meanwhile and clamped nothing makes
// the next passes incremental.
MRESULT FullLayout(UILAYOUT *l) {
  Slow(l);
  const MRESULT prepared = PrepareFull(l);
  if (prepared != 0) return prepared;
  const MDWord changes = l->dwChanges;
  bool noted = true;
  int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  const bool grid = l->lType == UILAYOUT_TYPE_GRID;
  const MDWord columns = grid ? (MDWord)l->lColumns : 1;
  const int64_t part = grid ? (int64_t)((MDWord)l->lFixedSide / columns) : l->lFixedSide;
  const int64_t x = l->lX, y = l->lY;
  int64_t b = 0;
  MDWord i = 0;
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n), i++) {
    UILCELL *cell = (UILCELL *)DMLI_Value(l->cells, n);
    const MDWord col = i % columns;
    int64_t w;
    if (grid) {
      if (col == 0) l->lRowLength = RowLength(l, n);
      w = l->lRowLength;
    } else {
      w = CellLength(cell);
    }
    const int64_t across = part * col;
    int64_t e[4];  // left, top, right, bottom
    if (Horizontal(l)) {
      e[0] = x + b, e[1] = y + across, e[2] = x + b + w, e[3] = y + across + part;
    } else {
      e[0] = x + across, e[1] = y + b, e[2] = x + across + part, e[3] = y + b + w;
    }
    if (i == 0) minX = maxX = e[0], minY = maxY = e[1];
    minX = std::min({minX, e[0], e[2]}), maxX = std::max({maxX, e[0], e[2]});
    minY = std::min({minY, e[1], e[3]}), maxY = std::max({maxY, e[1], e[3]});
    const MRECT r = {Sat32(e[0]), Sat32(e[1]), Sat32(e[2]), Sat32(e[3])};
    See(l, cell);
    MRESULT res = UILCell_SetRect(cell, &r);
    if (res == 0) res = UILCell_Layout(cell);
    if (res != 0) return res;
    if (cell->pContainer && noted) noted = AddFilled(l, (MInt32)i, cell);
    if (col == columns - 1) b += w;
  }
  const bool clamped = minX < INT32_MIN || maxX > INT32_MAX || minY < INT32_MIN || maxY > INT32_MAX;
  if (!noted || clamped || l->dwChanges != changes) {
    Slow(l);
    return 0;
  }
  l->llMinX = minX, l->llMaxX = maxX, l->llMinY = minY, l->llMaxY = maxY;
  l->dwQuick = UILAYOUT_QUICK_SHIFT | UILAYOUT_QUICK_FULL;
  return 0;
}

// Shifts every cell; the extent is no longer known.
MRESULT Shift(UILAYOUT *l, int64_t dx, int64_t dy) {
  Slow(l);
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n)) {
    UILCELL *cell = (UILCELL *)DMLI_Value(l->cells, n);
    CatchUp(l, cell);
    MRECT &r = cell->rect;
    r = {Sat32(r.left + dx), Sat32(r.top + dy), Sat32(r.right + dx), Sat32(r.bottom + dy)};
    const MRESULT res = UILCell_Layout(cell);
    if (res != 0) return res;
  }
  return 0;
}

// A change of the cells: a full layout is due and the length is computed again.
MVoid Changed(UILAYOUT *l) {
  l->lState = UILAYOUT_STATE_FULL;
  l->lVariableSide = 0;
  l->dwChanges++;
  Slow(l);
}

MRESULT GetSides(UILAYOUT *l, MInt32 *fixed, MInt32 *variable) {
  if (l->lVariableSide == 0) {
    const MRESULT res = ComputeVariable(l);
    if (res != 0) return res;
  }
  *fixed = l->lFixedSide;
  *variable = l->lVariableSide;
  return 0;
}

// A cell info with this layout's application.
UILCELL_INFO Own(const UILAYOUT *l, const UILCELL_INFO *info) {
  UILCELL_INFO copy = *info;
  copy.memContext = l->hApp;
  return copy;
}

}  // namespace

MRESULT UILayout_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MHandle app = MNull;
  QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  UILAYOUT *l = (UILAYOUT *)UTIL_MMemAlloc(app, sizeof(UILAYOUT));
  if (!l) return MERR_NO_MEMORY;
  memset(l, 0, sizeof(*l));
  l->pVTable = &l->vt;
  l->hQvcm = hQvcm;
  l->hApp = app;
  UILayout_InitInterface(l);
  *object = l;
  return 0;
}

MRESULT UILayout_InitInterface(MHandle layout) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT_INTERFACE &vt = L(layout)->vt;
  vt.Init = VUILayout_Init;
  vt.Destroy = VUILayout_Destroy;
  vt.Layout = s_UILayout_Layout;
  vt.SetSize = s_UILayout_SetSize;
  return 0;
}

MRESULT UILayout_Create(const UILAYOUT_PARAM *param, MHandle *layout) {
  if (!param || !layout) return MERR_INVALID_PARAM;
  *layout = MNull;
  MVoid *object = MNull;
  MRESULT res = QVCM_CreateComponent(UIAPP_GetQVCM(param->memContext), UILAYOUT_CLASS, &object);
  if (res != 0) return res;
  if (!object) return MERR_NO_MEMORY;
  const UILAYOUT_INTERFACE *vt = L(object)->pVTable;
  res = vt->Init ? vt->Init(object, param) : MERR_UNSUPPORTED;
  if (res != 0) {
    UILayout_Destroy(object);
    return res;
  }
  *layout = object;
  return 0;
}

MRESULT VUILayout_Init(MHandle layout, const UILAYOUT_PARAM *p) {
  if (!layout || !p) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  l->hApp = p->memContext;
  l->lType = p->type;
  l->lX = p->x;
  l->lY = p->y;
  l->lDirection = p->direction;
  l->lFixedSide = p->fixedSide;
  l->lColumns = p->type == UILAYOUT_TYPE_GRID ? p->columns : 1;
  l->lGravity = p->gravity;
  MRESULT res = UILayout_GravityToAlign(p->gravity, &l->lHAlign, &l->lVAlign);
  if (res != 0) return res;
  l->cells = DMLI_Create(l->hApp);
  if (!l->cells) return MERR_NO_MEMORY;
  DMLI_RegCBDestroyFnc(l->cells, DestroyCell);
  if (p->cellCount && !p->cells) return MERR_INVALID_PARAM;
  for (MDWord i = 0; i < p->cellCount; i++) {
    const UILCELL_INFO info = Own(l, &p->cells[i]);
    UILCELL *cell = MNull;
    res = UILCell_Create(&info, &cell);
    if (res != 0) {
      UILCell_Destroy(cell);
      return res;
    }
    if (!DMLI_PushBack(l->cells, cell)) {
      UILCell_Destroy(cell);
      return MERR_UNKNOWN;
    }
  }
  return ComputeVariable(l);
}

MRESULT VUILayout_Destroy(MHandle layout) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  DMLI_Destroy(l->cells);
  UTIL_MMemFree(l->hApp, l->pFilled);
  UTIL_MMemFree(l->hApp, l);
  return 0;
}

MVoid UILayout_Destroy(MHandle layout) {
  if (!layout) return;
  const UILAYOUT_INTERFACE *vt = L(layout)->pVTable;
  if (vt && vt->Destroy) vt->Destroy(layout);
}

MRESULT s_UILayout_Layout(MHandle layout) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  MRESULT res = 0;
  const int64_t dx = (int64_t)l->lX - l->lLastX, dy = (int64_t)l->lY - l->lLastY;
  if (l->lState == UILAYOUT_STATE_FULL) {
    if ((l->dwQuick & UILAYOUT_QUICK_FULL) && Fits(l, dx, dy)) {
      res = PrepareFull(l);
      if (res == 0) res = PlaceFilled(l, dx, dy, true);
      if (res != 0) Slow(l);
    } else {
      res = FullLayout(l);
    }
    if (res == 0) l->lState = UILAYOUT_STATE_SHIFT;
  } else if (l->lState == UILAYOUT_STATE_SHIFT) {
    res = (l->dwQuick & UILAYOUT_QUICK_SHIFT) && Fits(l, dx, dy) ? PlaceFilled(l, dx, dy, false)
                                                                 : Shift(l, dx, dy);
    l->lState = res == 0 ? UILAYOUT_STATE_CURRENT : UILAYOUT_STATE_FULL;
  }
  l->lLastX = l->lX;
  l->lLastY = l->lY;
  return res;
}

MRESULT s_UILayout_SetSize(MHandle layout, MInt32 width, MInt32 height) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  // Every direction but horizontal lays out vertically, here as in the pass.
  const MInt32 fixed = Horizontal(l) ? height : width;
  if (fixed != l->lFixedSide) {
    // The cells' sides change at the next full layout, which lays every cell out.
    l->dwQuick &= ~UILAYOUT_QUICK_FULL;
    l->dwChanges++;
  }
  l->lFixedSide = fixed;
  return 0;
}

MInt32 UILayout_GetDirection(MHandle layout) {
  return layout ? L(layout)->lDirection : 0;
}

MRESULT UILayout_GetPosition(MHandle layout, MInt32 *x, MInt32 *y) {
  if (!layout || !x || !y) return MERR_INVALID_PARAM;
  *x = L(layout)->lX;
  *y = L(layout)->lY;
  return 0;
}

MRESULT UILayout_OffsetPosition(MHandle layout, MInt32 dx, MInt32 dy) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  l->lX = Sat32((int64_t)l->lX + dx);
  l->lY = Sat32((int64_t)l->lY + dy);
  if ((dx || dy) && l->lState == UILAYOUT_STATE_CURRENT) l->lState = UILAYOUT_STATE_SHIFT;
  return 0;
}

MRESULT UILayout_GetVariableOffset(MHandle layout, MInt32 *offset) {
  if (!layout || !offset) return MERR_INVALID_PARAM;
  *offset = Horizontal(L(layout)) ? L(layout)->lX : L(layout)->lY;
  return 0;
}

MRESULT UILayout_OffsetVariableSide(MHandle layout, MInt32 d) {
  if (!layout) return MERR_INVALID_PARAM;
  return Horizontal(L(layout)) ? UILayout_OffsetPosition(layout, d, 0)
                               : UILayout_OffsetPosition(layout, 0, d);
}

MRESULT UILayout_GetSideLength(MHandle layout, MInt32 *fixed, MInt32 *variable) {
  if (!layout || !fixed || !variable) return MERR_INVALID_PARAM;
  return GetSides(L(layout), fixed, variable);
}

MRESULT UILayout_GetSize(MHandle layout, MInt32 *width, MInt32 *height) {
  if (!layout || !width || !height) return MERR_INVALID_PARAM;
  MInt32 fixed = 0, variable = 0;
  const MRESULT res = GetSides(L(layout), &fixed, &variable);
  if (res != 0) return res;
  const bool h = Horizontal(L(layout));
  *width = h ? variable : fixed;
  *height = h ? fixed : variable;
  return 0;
}

MInt32 UILayout_GetState(MHandle layout) {
  return layout ? L(layout)->lState : -1;
}

MInt32 UILayout_GetCellCount(MHandle layout) {
  return layout ? (MInt32)DMLI_Size(L(layout)->cells) : 0;
}

MRESULT UILayout_GetCellRect(MHandle layout, MInt32 index, MRECT *rect) {
  if (!layout || !rect) return MERR_INVALID_PARAM;
  UILCELL *cell = CellAt(L(layout), index);
  if (!cell) return MERR_BAD_STATE;
  *rect = RectOf(L(layout), cell);
  return 0;
}

MRESULT UILayout_GetCellInfo(MHandle layout, MInt32 index, UILCELL_INFO *info) {
  if (!layout || !info) return MERR_INVALID_PARAM;
  UILCELL *cell = CellAt(L(layout), index);
  return cell ? UILCell_GetFullInfo(cell, info) : MERR_BAD_STATE;
}

MRESULT UILayout_SetCellInfo(MHandle layout, MInt32 index, const UILCELL_INFO *info) {
  if (!layout || !info) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  UILCELL *cell = CellAt(l, index);
  if (!cell) return MERR_BAD_STATE;
  const UILCELL_INFO own = Own(l, info);
  const MInt32 length = cell->lLength;
  const bool had = cell->pContainer != MNull;
  const MRESULT res = UILCell_SetFullInfo(cell, &own);
  l->lState = UILAYOUT_STATE_FULL;
  l->dwChanges++;
  // Another length moves the cells after this one: the next full layout lays every cell out.
  if (cell->lLength != length) l->dwQuick &= ~UILAYOUT_QUICK_FULL;
  const bool has = cell->pContainer != MNull;
  if (l->dwQuick && has != had) {
    if (!has)
      DropFilled(l, index);
    else if (!AddFilled(l, index, cell))
      Slow(l);
  }
  return res;
}

MRESULT UILayout_InsertCell(MHandle layout, MInt32 index, const UILCELL_INFO *info) {
  if (!layout || !info) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  const UILCELL_INFO own = Own(l, info);
  UILCELL *cell = MNull;
  const MRESULT res = UILCell_Create(&own, &cell);
  if (res != 0) {
    UILCell_Destroy(cell);
    return res;
  }
  See(l, cell);
  const MDWord count = DMLI_Size(l->cells);
  MBool ok;
  if (index <= 0)
    ok = DMLI_PushFront(l->cells, cell);
  else if ((MDWord)index >= count)
    ok = DMLI_PushBack(l->cells, cell);
  else
    ok = DMLI_InsertAfter(l->cells, DMLI_GetElementByIndex(l->cells, (MDWord)index - 1), cell);
  if (!ok) {
    UILCell_Destroy(cell);
    return MERR_UNKNOWN;
  }
  Changed(l);
  return 0;
}

MRESULT UILayout_RemoveCell(MHandle layout, MInt32 index) {
  if (!layout) return MERR_INVALID_PARAM;
  UILAYOUT *l = L(layout);
  if (index < 0) return MERR_BAD_STATE;
  DMLINode *n = DMLI_GetElementByIndex(l->cells, (MDWord)index);
  if (!n) return MERR_BAD_STATE;
  const MBool ok = DMLI_Erase(l->cells, n);
  Changed(l);
  return ok ? 0 : MERR_UNKNOWN;
}

MRESULT UILayout_RemoveAll(MHandle layout) {
  if (!layout) return MERR_INVALID_PARAM;
  DMLI_Clear(L(layout)->cells);
  Changed(L(layout));
  return 0;
}

MRESULT UILayout_GravityToAlign(MInt32 gravity, MInt32 *hAlign, MInt32 *vAlign) {
  if (!hAlign || !vAlign) return MERR_INVALID_PARAM;
  static const MInt32 kAlign[5][2] = {{UILAYOUT_ALIGN_CENTRE, UILAYOUT_ALIGN_CENTRE},
                                      {UILAYOUT_ALIGN_CENTRE, UILAYOUT_ALIGN_START},
                                      {UILAYOUT_ALIGN_CENTRE, UILAYOUT_ALIGN_END},
                                      {UILAYOUT_ALIGN_START, UILAYOUT_ALIGN_CENTRE},
                                      {UILAYOUT_ALIGN_END, UILAYOUT_ALIGN_CENTRE}};
  const bool known = gravity >= 0 && gravity <= 4;
  *hAlign = known ? kAlign[gravity][0] : UILAYOUT_ALIGN_CENTRE;
  *vAlign = known ? kAlign[gravity][1] : UILAYOUT_ALIGN_CENTRE;
  return known ? 0 : MERR_UNSUPPORTED;
}
