// Light layout.
#include "ui/controls/uilali.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/core/uiwidget.h"

namespace {

using kinetics::Sat32;

// Negating in 64 bits gives even INT32_MIN a positive value, which Sat32 then clamps: -2147483648
// becomes 2147483647 rather than staying negative.
MInt32 Abs32(MInt32 v) {
  return Sat32(v < 0 ? -(int64_t)v : (int64_t)v);
}

bool Horizontal(const UILALI_LAYOUT *l) {
  return l->lDirection == UILALI_HORIZONTAL;
}

bool InRange(const UILALI_LAYOUT *l, MInt32 index) {
  return index >= 0 && index < l->lCellCount;
}

// A linear scan, because the list is in the order of attaching and not of index. UILALI_AttachCell
// looks here first, which is what keeps at most one record per index.
DMLINode *Find(UILALI_LAYOUT *l, MInt32 index) {
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n)) {
    const UILALI_CELL *c = (const UILALI_CELL *)DMLI_Value(l->cells, n);
    if (c && c->lIndex == index) return n;
  }
  return MNull;
}

// Keeps a detached record for the next attach.
MVoid Spare(UILALI_LAYOUT *l, UILALI_CELL *c) {
  if (!c) return;
  // The link overwrites the widget handle, so whoever still needs the widget must read it before
  // the record is spared.
  c->hWidget = (MHandle)l->pSpare;
  l->pSpare = c;
}

// Detaches the cell of node n.
MVoid Detach(UILALI_LAYOUT *l, DMLINode *n) {
  // The record is read out before the erase, since the node cannot be asked for it afterwards.
  UILALI_CELL *c = (UILALI_CELL *)DMLI_Value(l->cells, n);
  DMLI_Erase(l->cells, n);
  Spare(l, c);
}

MRECT CellRect(const UILALI_LAYOUT *l, MInt32 n) {
  const int64_t col = n % l->lCellsPerLine, line = n / l->lCellsPerLine;
  if (Horizontal(l)) {
    const int64_t left = (int64_t)l->lX + line * l->lCellLength;
    const int64_t top = (int64_t)l->lY + col * l->lCellBreadth;
    return {Sat32(left), Sat32(top), Sat32(left + l->lCellLength), Sat32(top + l->lCellBreadth)};
  }
  const int64_t left = (int64_t)l->lX + col * l->lCellBreadth;
  const int64_t top = (int64_t)l->lY + line * l->lCellLength;
  return {Sat32(left), Sat32(top), Sat32(left + l->lCellBreadth), Sat32(top + l->lCellLength)};
}

// One axis: the widget's new start in [lo + marginLo, hi - marginHi], centred when it fits.
int64_t Place(MInt32 lo, MInt32 hi, MInt32 marginLo, MInt32 marginHi, int64_t len) {
  const int64_t a = (int64_t)lo + marginLo, b = (int64_t)hi - marginHi;
  // For a cell from 0 to 100 with margins 10 and 30 the free range is 10 to 70: a length of 40
  // starts at (80 - 40) / 2 = 20, while a length of 200 does not fit and starts at 10.
  return len < b - a ? (a + b - len) / 2 : a;
}

MRESULT SlowLayout(UILALI_LAYOUT *l) {
  MRESULT res = 0;
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n)) {
    const UILALI_CELL *c = (const UILALI_CELL *)DMLI_Value(l->cells, n);
    if (!c) return MERR_BAD_STATE;
    MHandle w = c->hWidget;
    const MRECT r = CellRect(l, c->lIndex);
    MRECT s = {0, 0, 0, 0}, p = {0, 0, 0, 0};
    res = UIWT_GetStaticRect(w, &s);
    if (res != 0) continue;
    MHandle parent = UIWT_Block(w)->hParent;
    // Cell rectangles are relative to the parent, so the widget's rectangle is brought to the same
    // base before the two are compared.
    if (parent && UIWT_GetStaticRect(parent, &p) == 0) UTIL_MoveRect(&s, -p.left, -p.top);
    const int64_t x =
        Place(r.left, r.right, l->lMarginLeft, l->lMarginRight, (int64_t)s.right - s.left);
    const int64_t y =
        Place(r.top, r.bottom, l->lMarginTop, l->lMarginBottom, (int64_t)s.bottom - s.top);
    // Only the difference to the target is applied, so a widget already in place gets a zero move,
    // and its size is left alone.
    res = UIWT_OffsetPos(w, Sat32(x - s.left), Sat32(y - s.top));
  }
  // UILALI_Layout measures its later translations from this origin.
  l->lLastX = l->lX;
  l->lLastY = l->lY;
  return res;
}

}  // namespace

MRESULT UILALI_Create(const UILALI_PARAM *p, UILALI_LAYOUT **out) {
  if (!p || !out) return MERR_INVALID_PARAM;
  const MInt32 perLine = Abs32(p->lCellsPerLine);
  // Only zero is refused here, as Abs32 makes every other value at least 1. Both the breadth below
  // and CellRect divide by it.
  if (perLine < 1) return MERR_INVALID_PARAM;
  UILALI_LAYOUT *l = (UILALI_LAYOUT *)UTIL_MMemAlloc(p->hApp, sizeof(UILALI_LAYOUT));
  if (!l) return MERR_NO_MEMORY;
  // Zeroing also sets the state to UILALI_STATE_FULL and empties the spare chain, so the first
  // UILALI_Layout places every widget.
  memset(l, 0, sizeof(*l));
  l->hApp = p->hApp;
  l->lX = p->lX;
  l->lY = p->lY;
  l->lFixedSide = Abs32(p->lFixedSide);
  l->lCellLength = Abs32(p->lCellLength);
  l->lCellsPerLine = perLine;
  // The division rounds down: a fixed side of 100 with 3 cells gives 33 each and leaves 1 unit
  // unused at the end of the line.
  l->lCellBreadth = l->lFixedSide / perLine;
  l->lDirection = p->lDirection;
  l->lCellCount = Abs32(p->lCellCount);
  l->lMarginLeft = p->lMarginLeft;
  l->lMarginTop = p->lMarginTop;
  l->lMarginRight = p->lMarginRight;
  l->lMarginBottom = p->lMarginBottom;
  l->rect = p->rect;
  l->cells = DMLI_Create(p->hApp);
  if (!l->cells) {
    UTIL_MMemFree(p->hApp, l);
    return MERR_NO_MEMORY;
  }
  *out = l;
  return 0;
}

MVoid UILALI_Destroy(UILALI_LAYOUT *l) {
  if (!l) return;
  // This moves the attached records onto the spare chain, so the loop below frees them together
  // with the earlier ones. It has to run while the list still exists.
  UILALI_DetachAll(l);
  DMLI_Destroy(l->cells);
  while (l->pSpare) {
    // The link lives inside the record, so it is read before the record is freed.
    UILALI_CELL *next = (UILALI_CELL *)l->pSpare->hWidget;
    UTIL_MMemFree(l->hApp, l->pSpare);
    l->pSpare = next;
  }
  UTIL_MMemFree(l->hApp, l);
}

MRESULT UILALI_AttachCell(UILALI_LAYOUT *l, const UILALI_CELL *cell) {
  if (!l || !cell) return MERR_INVALID_PARAM;
  if (!InRange(l, cell->lIndex)) return MERR_BAD_STATE;
  DMLINode *n = Find(l, cell->lIndex);
  if (n) {
    *(UILALI_CELL *)DMLI_Value(l->cells, n) = *cell;
  } else {
    // A spare record is preferred to a new one. It is unlinked before the copy below, which
    // overwrites the link held in hWidget.
    UILALI_CELL *c = l->pSpare;
    if (c)
      l->pSpare = (UILALI_CELL *)c->hWidget;
    else
      c = (UILALI_CELL *)UTIL_MMemAlloc(l->hApp, sizeof(UILALI_CELL));
    if (!c) return MERR_NO_MEMORY;
    *c = *cell;
    if (!DMLI_PushBack(l->cells, c)) {
      // The record is in no list yet; sparing it keeps it owned by the layout, for the next attach
      // or for UILALI_Destroy.
      Spare(l, c);
      return MERR_NO_MEMORY;
    }
  }
  // The new widget has not been placed, and a mere translation would not bring it into its cell.
  l->lState = UILALI_STATE_FULL;
  return 0;
}

MRESULT UILALI_DetachCell(UILALI_LAYOUT *l, MInt32 index) {
  if (!l) return MERR_INVALID_PARAM;
  if (!InRange(l, index)) return MERR_BAD_STATE;
  DMLINode *n = Find(l, index);
  if (!n) return UILALI_ERR_NO_CELL;
  Detach(l, n);
  return 0;
}

MRESULT UILALI_DetachAll(UILALI_LAYOUT *l) {
  if (!l) return MERR_INVALID_PARAM;
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n))
    Spare(l, (UILALI_CELL *)DMLI_Value(l->cells, n));
  // The nodes still point at records that are now on the spare chain, so they are dropped without
  // touching the records.
  DMLI_Clear(l->cells);
  return 0;
}

MRESULT UILALI_GetCellInfo(UILALI_LAYOUT *l, MInt32 index, UILALI_CELL *cell) {
  if (!l || !cell) return MERR_INVALID_PARAM;
  DMLINode *n = Find(l, index);
  if (n) *cell = *(const UILALI_CELL *)DMLI_Value(l->cells, n);
  return 0;
}

// The rectangle is computed from the index alone, so no cell needs to be attached there and the
// cell count is not consulted.
MRESULT UILALI_GetCellRect(UILALI_LAYOUT *l, MInt32 index, MRECT *rect) {
  if (!l || !rect) return MERR_INVALID_PARAM;
  *rect = CellRect(l, index);
  return 0;
}

MInt32 UILALI_GetCellCount(UILALI_LAYOUT *l) {
  return l ? l->lCellCount : 0;
}

MRESULT UILALI_SetCellCount(UILALI_LAYOUT *l, MInt32 count) {
  if (!l) return MERR_INVALID_PARAM;
  count = Abs32(count);
  if (count < l->lCellCount) {
    DMLINode *n = DMLI_Begin(l->cells);
    while (n) {
      // The successor is fetched first because Detach may erase n.
      DMLINode *next = DMLI_Next(l->cells, n);
      const UILALI_CELL *c = (const UILALI_CELL *)DMLI_Value(l->cells, n);
      if (!c) return MERR_BAD_STATE;
      if (c->lIndex >= count) Detach(l, n);
      n = next;
    }
  }
  l->lCellCount = count;
  l->lState = UILALI_STATE_FULL;
  return 0;
}

MInt32 UILALI_GetDirection(UILALI_LAYOUT *l) {
  return l ? l->lDirection : 0;
}

MRESULT UILALI_GetPosition(UILALI_LAYOUT *l, MInt32 *x, MInt32 *y) {
  if (!l) return MERR_INVALID_PARAM;
  if (x) *x = l->lX;
  if (y) *y = l->lY;
  return 0;
}

MRESULT UILALI_GetSideLength(UILALI_LAYOUT *l, MInt32 *fixed, MInt32 *variable) {
  if (!l) return MERR_INVALID_PARAM;
  if (fixed) *fixed = l->lFixedSide;
  // An empty layout has no lines.
  const int64_t lines = l->lCellCount > 0 ? (l->lCellCount - 1) / l->lCellsPerLine + 1 : 0;
  // Seven cells at 3 per line make 6 / 3 + 1 = 3 lines, so 300 for a cell length of 100; six cells
  // make 5 / 3 + 1 = 2.
  if (variable) *variable = Sat32(lines * l->lCellLength);
  return 0;
}

MInt32 UILALI_GetVariableOffset(UILALI_LAYOUT *l) {
  if (!l) return 0;
  return Horizontal(l) ? l->lX : l->lY;
}

// Only the origin changes here. The widgets follow at the next UILALI_Layout, and the state is
// kept so that the cheap translation still applies.
MRESULT UILALI_OffsetVariableSide(UILALI_LAYOUT *l, MInt32 delta) {
  if (!l) return MERR_INVALID_PARAM;
  MInt32 &v = Horizontal(l) ? l->lX : l->lY;
  v = Sat32((int64_t)v + delta);
  return 0;
}

MRESULT UILALI_Layout(UILALI_LAYOUT *l) {
  if (!l) return MERR_INVALID_PARAM;
  if (l->lState == UILALI_STATE_FULL) {
    const MRESULT res = SlowLayout(l);
    l->lState = UILALI_STATE_DONE;
    return res;
  }
  if (l->lState != UILALI_STATE_DONE) return 0;
  // The move is taken from the origin last applied, so several offsets between two layouts add up
  // to one: from 100 by -30 and then -20 gives a single dy of -50.
  const MInt32 dx = Sat32((int64_t)l->lX - l->lLastX), dy = Sat32((int64_t)l->lY - l->lLastY);
  if (dx == 0 && dy == 0) return 0;
  for (DMLINode *n = DMLI_Begin(l->cells); n; n = DMLI_Next(l->cells, n)) {
    const UILALI_CELL *c = (const UILALI_CELL *)DMLI_Value(l->cells, n);
    if (!c) return MERR_BAD_STATE;
    // The widget's rectangle is not read, so a displacement it got from elsewhere stays until a
    // full placement.
    UIWT_OffsetPos(c->hWidget, dx, dy);
  }
  l->lLastX = l->lX;
  l->lLastY = l->lY;
  return 0;
}

// Places from the cells whatever the state, for when widgets were moved or resized without the
// layout being told.
MRESULT UILALI_ForceLayout(UILALI_LAYOUT *l) {
  if (!l) return MERR_INVALID_PARAM;
  const MRESULT res = SlowLayout(l);
  l->lState = UILALI_STATE_DONE;
  return res;
}
