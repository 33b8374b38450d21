// Layout cells: the rectangle from the layout, the info that describes the cell, and the placing
// of the content inside the rectangle less the margins.
//
// A cell owns the nested layout that its info created: that layout goes with the container, on
// a zero handle, on another handle and on a new info.
#include "ui/controls/uilcell.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uilayout.h"

namespace {

using kinetics::Sat32;

// A handle equal to keep stays both alive and owned. That happens when UILCell_SetContainerHandle
// is given the very layout the cell already owns; with MNull the owned layout goes in every case.
MVoid DropOwnLayout(UILCELL *cell, MHandle keep) {
  if (cell->hOwnLayout && cell->hOwnLayout != keep) UILayout_Destroy(cell->hOwnLayout);
  if (cell->hOwnLayout != keep) cell->hOwnLayout = MNull;
}

// The container goes before the layout it may point at. UILContainer_Destroy frees only its own
// record, so a layout made by ApplyContainer has to be destroyed separately here.
MVoid DropContainer(UILCELL *cell) {
  UILContainer_Destroy(cell->pContainer);
  cell->pContainer = MNull;
  DropOwnLayout(cell, MNull);
}

// Points the container at the handle, creating it when there is none.
MRESULT Hold(UILCELL *cell, MHandle handle, MInt32 type) {
  // An existing record is only repointed, which cannot fail for a non-null container. An error
  // from here therefore means that no container was created and that the cell still has none.
  if (cell->pContainer) return UILContainer_SetHandle(cell->pContainer, handle, type);
  const UILCONTAINER p = {cell->hApp, handle, type};
  return UILContainer_Create(&p, &cell->pContainer);
}

// The order keeps a failure harmless to what the cell holds: the new layout is made first, then
// the container is pointed at it, and only then is the old owned layout destroyed. For layout
// content info->container merely says that something is wanted; the handle really held is the one
// UILayout_Create returns.
MRESULT ApplyContainer(UILCELL *cell, const UILCELL_INFO *info) {
  // A zero handle holds nothing, for a nested layout too: no layout is made for it.
  if (!info->container) {
    DropContainer(cell);
    return 0;
  }
  MHandle handle = info->container;
  MHandle made = MNull;
  if (info->contentType == UILCELL_CONTENT_LAYOUT) {
    if (!info->nested) return MERR_INVALID_PARAM;
    // The parameters are copied so that the default context can be filled in without writing to
    // the caller's struct.
    UILAYOUT_PARAM np = *info->nested;
    if (!np.memContext) np.memContext = cell->hApp;
    const MRESULT res = UILayout_Create(&np, &made);
    if (res != 0) return res;
    handle = made;
  }
  // For a nested layout handle is by now the new layout, otherwise it is the caller's widget or
  // element, which the cell does not own.
  const MRESULT res = Hold(cell, handle, info->contentType);
  if (res != 0) {
    UILayout_Destroy(made);
    return res;
  }
  // The container no longer refers to the old layout at this point. For a widget or an element
  // made is still MNull, so the cell ends up owning nothing.
  DropOwnLayout(cell, MNull);
  cell->hOwnLayout = made;
  return 0;
}

// One axis of the placing: the start of content of length len in [lo, hi] less the margins.
MInt32 Place(MInt32 lo, MInt32 hi, MInt32 marginLo, MInt32 marginHi, MInt32 len, MInt32 align) {
  // The 64-bit sum keeps extreme edges and margins from overflowing. With lo 0, hi 100, margins 10
  // and 20 and len 30 the space is 70: centred content starts at (0 + 100 + 10 - 20 - 30) / 2 =
  // 30, end-aligned content at 100 - 20 - 30 = 50.
  const int64_t space = (int64_t)hi - lo - marginLo - marginHi;
  if ((MDWord)space > (MDWord)len) {
    if (align == UILAYOUT_ALIGN_CENTRE)
      return Sat32(((int64_t)lo + hi + marginLo - marginHi - len) / 2);
    if (align == UILAYOUT_ALIGN_END) return Sat32((int64_t)hi - marginHi - len);
  }
  // Start alignment, and also content that leaves no room to align: with the same numbers and len
  // 80 it starts at 10, whatever the alignment.
  return Sat32((int64_t)lo + marginLo);
}

}  // namespace

MRESULT UILCell_Create(const UILCELL_INFO *info, UILCELL **out) {
  if (!info || !out) return MERR_INVALID_PARAM;
  UILCELL *cell = (UILCELL *)UTIL_MMemAlloc(info->memContext, sizeof(UILCELL));
  if (!cell) return MERR_NO_MEMORY;
  // UILCell_SetFullInfo writes just the fields its flags name and ApplyContainer reads pContainer
  // and hOwnLayout, so everything must start as zero.
  memset(cell, 0, sizeof(*cell));
  cell->hApp = info->memContext;
  *out = cell;
  return UILCell_SetFullInfo(cell, info);
}

// Applies only the parts whose flags are set; the others keep their values. The steps are not
// undone on failure: a bad gravity returns with margins and weight already changed and the
// container not yet looked at.
MRESULT UILCell_SetFullInfo(UILCELL *cell, const UILCELL_INFO *info) {
  if (!cell || !info) return MERR_INVALID_PARAM;
  // UILCell_Destroy passes this same context when it frees the cell.
  cell->hApp = info->memContext;
  cell->dwFlags = info->flags;
  if (info->flags & UILCELL_FLAG_MARGINS) {
    cell->lMarginLeft = info->marginLeft;
    cell->lMarginTop = info->marginTop;
    cell->lMarginRight = info->marginRight;
    cell->lMarginBottom = info->marginBottom;
  }
  if (info->flags & UILCELL_FLAG_WEIGHT) cell->lLength = info->weight;
  if (info->flags & UILCELL_FLAG_GRAVITY) {
    // The alignments go through locals, so a gravity that is refused leaves the old gravity and
    // both alignments in place.
    MInt32 h = 0, v = 0;
    const MRESULT res = UILayout_GravityToAlign(info->gravity, &h, &v);
    if (res != 0) return res;
    cell->lGravity = info->gravity;
    cell->lHAlign = h;
    cell->lVAlign = v;
  }
  if (info->flags & UILCELL_FLAG_CONTAINER) return ApplyContainer(cell, info);
  return 0;
}

// memContext and nested are not filled in, and without a container neither are container and
// contentType, so the caller should set those beforehand. For a nested layout, container is the
// created layout's handle, not the value the info came with.
MRESULT UILCell_GetFullInfo(UILCELL *cell, UILCELL_INFO *info) {
  if (!cell || !info) return MERR_INVALID_PARAM;
  info->marginLeft = cell->lMarginLeft;
  info->marginTop = cell->lMarginTop;
  info->marginRight = cell->lMarginRight;
  info->marginBottom = cell->lMarginBottom;
  info->weight = cell->lLength;
  info->gravity = cell->lGravity;
  info->flags = cell->dwFlags;
  if (cell->pContainer)
    UILContainer_GetHandle(cell->pContainer, &info->container, &info->contentType);
  return 0;
}

// Stores the rectangle and passes on the size less the margins; moving the content is left to
// UILCell_Layout. A rectangle from 10 to 110 with side margins 5 and 15 gives a width of 110 - 15
// - 5 - 10 = 80. Of the content kinds only a nested layout takes the size.
MRESULT UILCell_SetRect(UILCELL *cell, const MRECT *rect) {
  if (!cell || !rect) return MERR_INVALID_PARAM;
  cell->rect = *rect;
  if (!cell->pContainer) return 0;
  const MInt32 w =
      Sat32((int64_t)rect->right - cell->lMarginRight - cell->lMarginLeft - rect->left);
  const MInt32 h =
      Sat32((int64_t)rect->bottom - rect->top - cell->lMarginTop - cell->lMarginBottom);
  return UILContainer_SetSize(cell->pContainer, w, h);
}

MRESULT UILCell_GetRect(UILCELL *cell, MRECT *rect) {
  if (!cell || !rect) return MERR_INVALID_PARAM;
  *rect = cell->rect;
  return 0;
}

// Only stores the values: content keeps its size until the next UILCell_SetRect and its place
// until the next UILCell_Layout.
MRESULT UILCell_SetMargin(UILCELL *cell, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom) {
  if (!cell) return MERR_INVALID_PARAM;
  cell->lMarginLeft = left;
  cell->lMarginTop = top;
  cell->lMarginRight = right;
  cell->lMarginBottom = bottom;
  return 0;
}

MRESULT UILCell_SetWeight(UILCELL *cell, const MInt32 *second, const MInt32 *length) {
  if (!cell) return MERR_INVALID_PARAM;
  if (second) cell->lWeight2 = *second;
  // This is the same field that the weight of an info sets.
  if (length) cell->lLength = *length;
  return 0;
}

MRESULT UILCell_GetWeight(UILCELL *cell, MInt32 *second, MInt32 *length) {
  if (!cell) return MERR_INVALID_PARAM;
  if (second) *second = cell->lWeight2;
  if (length) *length = cell->lLength;
  return 0;
}

MRESULT UILCell_GetContainer(UILCELL *cell, MHandle *handle, MInt32 *type) {
  if (!cell || !handle || !type) return MERR_INVALID_PARAM;
  if (!cell->pContainer) return 0;
  return UILContainer_GetHandle(cell->pContainer, handle, type);
}

MRESULT UILCell_SetContainerHandle(UILCELL *cell, MHandle handle, MInt32 type) {
  if (!cell) return MERR_INVALID_PARAM;
  if (!handle) {
    DropContainer(cell);
    return 0;
  }
  // Hold comes first, so that when it fails the cell still has its own layout.
  const MRESULT res = Hold(cell, handle, type);
  if (res == 0) DropOwnLayout(cell, handle);
  return res;
}

MRESULT UILCell_Layout(UILCELL *cell) {
  if (!cell) return MERR_INVALID_PARAM;
  if (!cell->pContainer) return 0;
  // An element writes no size, so these zeros are what it is aligned with: centred in 0 to 100
  // without margins, it is put at 50.
  MInt32 w = 0, h = 0;
  const MRESULT res = UILContainer_GetSize(cell->pContainer, &w, &h);
  if (res != 0) return res;
  const MRECT &r = cell->rect;
  // Each axis is placed on its own, with its own pair of margins and its own alignment.
  const MInt32 x = Place(r.left, r.right, cell->lMarginLeft, cell->lMarginRight, w, cell->lHAlign);
  const MInt32 y = Place(r.top, r.bottom, cell->lMarginTop, cell->lMarginBottom, h, cell->lVAlign);
  return UILContainer_SetPosition(cell->pContainer, x, y);
}

// Takes the container and a layout the cell made with it; a widget, an element or a layout handed
// in by the caller lives on.
MVoid UILCell_Destroy(UILCELL *cell) {
  if (!cell) return;
  DropContainer(cell);
  UTIL_MMemFree(cell->hApp, cell);
}
