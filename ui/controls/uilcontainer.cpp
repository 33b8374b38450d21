// Layout containers: what a cell holds, measured and moved by its kind: a widget (through the
// widget's geometry), an element (moved only; it counts as size 0) or a nested layout.
#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilcell.h"
#include "ui/core/uielement.h"
#include "ui/core/uiwidget.h"

namespace {

using kinetics::Sat32;

// Static rectangles share one coordinate system while x and y count from the parent, so the
// parent's corner is added before the widget's is taken off. With x 20, the parent's left at 100
// and the widget's at 110, the widget moves by 20 + 100 - 110 = 10.
MRESULT PlaceWidget(MHandle w, MInt32 x, MInt32 y) {
  if (!w) return MERR_INVALID_PARAM;
  MHandle parent = UIWT_Block(w)->hParent;
  if (!parent) return MERR_BAD_STATE;
  MRECT s, p;
  MRESULT res = UIWT_GetStaticRect(w, &s);
  if (res == 0) res = UIWT_GetStaticRect(parent, &p);
  if (res != 0) return res;
  const MInt32 dx = Sat32((int64_t)x + p.left - s.left);
  const MInt32 dy = Sat32((int64_t)y + p.top - s.top);
  // A widget already in place hears no message, so repeated layouts stay quiet.
  if (dx == 0 && dy == 0) return 0;
  res = UIWT_OffsetPos(w, dx, dy);
  // A list view, for one, answers this by setting its crop rectangle anew.
  UIWT_SendMessage(w, UILCONTAINER_MSG_MOVED, 0, 0);
  return res;
}

// Unlike a widget, an element has its rectangle compared with x and y directly, with no parent
// corner added.
MRESULT PlaceElement(MHandle e, MInt32 x, MInt32 y) {
  MRECT r;
  const MRESULT res = UIET_GetRect(e, &r);
  if (res != 0) return res;
  const MInt32 dx = Sat32((int64_t)x - r.left), dy = Sat32((int64_t)y - r.top);
  if (dx == 0 && dy == 0) return 0;
  return UIET_OffsetPos(e, dx, dy);
}

// There is no early return for a zero offset: the nested layout places its own cells on every
// call, even when it has not moved itself.
MRESULT PlaceLayout(MHandle l, MInt32 x, MInt32 y) {
  MInt32 cx = 0, cy = 0;
  MRESULT res = UILayout_GetPosition(l, &cx, &cy);
  if (res != 0) return res;
  res = UILayout_OffsetPosition(l, Sat32((int64_t)x - cx), Sat32((int64_t)y - cy));
  if (res != 0) return res;
  return s_UILayout_Layout(l);
}

}  // namespace

// Copies the parameters without checking the type; an unknown one only shows as MERR_UNSUPPORTED
// when the container is measured, sized or moved. The copied hApp is the context the record is
// later freed with.
MRESULT UILContainer_Create(const UILCONTAINER *param, UILCONTAINER **container) {
  if (!param || !container) return MERR_INVALID_PARAM;
  UILCONTAINER *c = (UILCONTAINER *)UTIL_MMemAlloc(param->hApp, sizeof(UILCONTAINER));
  if (!c) return MERR_NO_MEMORY;
  *c = *param;
  *container = c;
  return 0;
}

// hApp stays as it was, since the record must be freed with the context it was allocated from.
MRESULT UILContainer_SetHandle(UILCONTAINER *c, MHandle handle, MInt32 type) {
  if (!c) return MERR_INVALID_PARAM;
  c->hHandle = handle;
  c->lType = type;
  return 0;
}

MRESULT UILContainer_GetHandle(UILCONTAINER *c, MHandle *handle, MInt32 *type) {
  if (!c || !handle || !type) return MERR_INVALID_PARAM;
  *handle = c->hHandle;
  *type = c->lType;
  return 0;
}

MRESULT UILContainer_GetSize(UILCONTAINER *c, MInt32 *width, MInt32 *height) {
  if (!c || !width || !height) return MERR_INVALID_PARAM;
  switch (c->lType) {
    case UILCELL_CONTENT_WIDGET: {
      MRECT r;
      const MRESULT res = UIWT_GetRelativeRect(c->hHandle, &r);
      if (res != 0) return res;
      *width = Sat32((int64_t)r.right - r.left);
      *height = Sat32((int64_t)r.bottom - r.top);
      return 0;
    }
    // The outputs stay untouched, so the caller has to preset them, as UILCell_Layout does with 0.
    case UILCELL_CONTENT_ELEMENT:
      return 0;
    case UILCELL_CONTENT_LAYOUT:
      return UILayout_GetSize(c->hHandle, width, height);
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT UILContainer_SetSize(UILCONTAINER *c, MInt32 width, MInt32 height) {
  if (!c) return MERR_INVALID_PARAM;
  switch (c->lType) {
    case UILCELL_CONTENT_WIDGET:
    // Widgets and elements keep their own size in a cell; accepting the call lets UILCell_SetRect
    // treat all kinds alike.
    case UILCELL_CONTENT_ELEMENT:
      return 0;
    case UILCELL_CONTENT_LAYOUT:
      if (!c->hHandle) return MERR_INVALID_PARAM;
      return s_UILayout_SetSize(c->hHandle, width, height);
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT UILContainer_SetPosition(UILCONTAINER *c, MInt32 x, MInt32 y) {
  if (!c) return MERR_INVALID_PARAM;
  switch (c->lType) {
    case UILCELL_CONTENT_WIDGET:
      return PlaceWidget(c->hHandle, x, y);
    case UILCELL_CONTENT_ELEMENT:
      return PlaceElement(c->hHandle, x, y);
    case UILCELL_CONTENT_LAYOUT:
      return PlaceLayout(c->hHandle, x, y);
    default:
      return MERR_UNSUPPORTED;
  }
}

// Frees the record and never the content. Null is accepted, which lets DropContainer call this for
// a cell that holds nothing.
MVoid UILContainer_Destroy(UILCONTAINER *c) {
  if (c) UTIL_MMemFree(c->hApp, c);
}
