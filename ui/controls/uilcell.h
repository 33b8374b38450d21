// Layout cells and containers. A cell is a rectangle given by its layout, with margins, a length
// along the layout's direction, a gravity and optionally a container: the widget, element or
// nested layout placed in it. The cell aligns its content inside its rectangle less the margins;
// the container measures and moves each kind of content.
#ifndef QVUI_UI_CONTROLS_UILCELL_H
#define QVUI_UI_CONTROLS_UILCELL_H

#include "qvui/qvtypes.h"
#include "ui/core/ui_calls.h"

// A widget moved into its cell hears this (params 0).
#define UILCONTAINER_MSG_MOVED 0xB004u

typedef struct _tag_UILCONTAINER {
  MHandle hApp;
  MHandle hHandle;  // the widget, the element or the nested layout
  MInt32 lType;     // UILCELL_CONTENT_...
} UILCONTAINER;

typedef struct _tag_UILCELL {
  MHandle hApp;
  MRECT rect;
  MInt32 lMarginLeft, lMarginTop, lMarginRight, lMarginBottom;
  MInt32 lWeight2;  // kept for UILCell_SetWeight / UILCell_GetWeight only
  MInt32 lLength;
  MInt32 lHAlign, lVAlign;
  MInt32 lGravity;
  MDWord dwFlags;
  UILCONTAINER *pContainer;
  MHandle hOwnLayout;  // the nested layout this cell's info created; destroyed with it
  // The layout's lazy move (UILAYOUT dwMoveX, dwMoveY) when rect was last brought up to date:
  // the cell's rectangle is rect moved by what the layout moved since. Modulo 2^32: the moved
  // rectangle lies inside 32 bits, so wrapping sums give it exactly.
  MDWord dwSeenX, dwSeenY;
} UILCELL;

QV_BEGIN_DECLS

// Cells: 2 for a null cell or argument.
// The cell is handed out even when applying the info fails; that error is returned.
MRESULT UILCell_Create(const UILCELL_INFO *info, UILCELL **cell);
MRESULT UILCell_SetFullInfo(UILCELL *cell, const UILCELL_INFO *info);
MRESULT UILCell_GetFullInfo(UILCELL *cell, UILCELL_INFO *info);
MRESULT UILCell_SetRect(UILCELL *cell, const MRECT *rect);
MRESULT UILCell_GetRect(UILCELL *cell, MRECT *rect);
MRESULT UILCell_SetMargin(UILCELL *cell, MInt32 left, MInt32 top, MInt32 right, MInt32 bottom);
// Either pointer may be null.
MRESULT UILCell_SetWeight(UILCELL *cell, const MInt32 *second, const MInt32 *length);
MRESULT UILCell_GetWeight(UILCELL *cell, MInt32 *second, MInt32 *length);
// 0 with nothing written when there is no container.
MRESULT UILCell_GetContainer(UILCELL *cell, MHandle *handle, MInt32 *type);
// A non-zero handle updates or creates the container; 0 destroys it.
MRESULT UILCell_SetContainerHandle(UILCELL *cell, MHandle handle, MInt32 type);
MRESULT UILCell_Layout(UILCELL *cell);
MVoid UILCell_Destroy(UILCELL *cell);

// Containers: 2 for null; 3 for an unknown content type.
MRESULT UILContainer_Create(const UILCONTAINER *param, UILCONTAINER **container);
MRESULT UILContainer_SetHandle(UILCONTAINER *c, MHandle handle, MInt32 type);
MRESULT UILContainer_GetHandle(UILCONTAINER *c, MHandle *handle, MInt32 *type);
// An element writes nothing (it counts as size 0).
MRESULT UILContainer_GetSize(UILCONTAINER *c, MInt32 *width, MInt32 *height);
MRESULT UILContainer_SetSize(UILCONTAINER *c, MInt32 width, MInt32 height);
// (x, y) relative to the parent widget.
MRESULT UILContainer_SetPosition(UILCONTAINER *c, MInt32 x, MInt32 y);
MVoid UILContainer_Destroy(UILCONTAINER *c);

QV_END_DECLS

#endif
