// Widget geometry, visibility, enable state, textures and the operations that forward a widget
// call to one of its elements. A widget has no geometry of its own: its screen rectangle is its
// main element's, as the animation agent reports it.
#include <math.h>
#include <string.h>

#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uipanel.h"
#include "ui/core/uiwidget.h"
#include "ui/core/dmcomanimmgr.h"
#include "ui/core/uianimagent.h"
#include "ui/core/uianimbind.h"
#include "ui/core/uielement.h"

namespace {

// Block behind a widget handle. It does no null check of its own, so the public functions test the
// handle before they come here.
inline UIWidgetBlock *B(MHandle w) {
  return UIWT_Block(w);
}

// Scale factors below this distance from 1 scale nothing.
constexpr double kUnitScale = 0.0001;

// The factor that takes an extent to a target; 1 for an extent of 0 (or one that is not finite).
double Factor(double target, double current) {
  // An extent of 0 cannot be stretched to any size, so the factor stays 1 and that axis is only
  // moved. Otherwise 150 wanted from 100 gives 1.5.
  if (current == 0.0 || !isfinite(current)) return 1.0;
  const double f = target / current;
  return isfinite(f) ? f : 1.0;
}

MRESULT MainRectF(MHandle w, UTIL_FRECT *r) {
  // Cleared first because several callers ignore the result and go on to compute with the
  // rectangle.
  memset(r, 0, sizeof(*r));
  UIWidgetBlock *b = B(w);
  return UIAA_Get2DObjRect(b->hAgent, UIET_GetID(b->hMainElement), r);
}

// Maps the widget's subtree so that a point at c lands on n + s * (p - c); offsets in double.
MRESULT MapSubtree(MHandle w, double cx, double cy, double nx, double ny, double sx, double sy) {
  UIWidgetBlock *b = B(w);
  // One axis away from 1 is enough to scale, and both factors are then passed on. A pure move
  // skips the scale call for every element.
  const bool scale = fabs(sx - 1.0) >= kUnitScale || fabs(sy - 1.0) >= kUnitScale;
  for (DMLINode *n = DMLI_Begin(b->elemList); n; n = DMLI_Next(b->elemList, n)) {
    MHandle e = DMLI_Value(b->elemList, n);
    if (!e) return MERR_BAD_STATE;
    MFloat p[2] = {0, 0};
    // The centre has to be read before this element is moved, since the offset below is worked out
    // from its old place. An error here stops the walk and leaves the elements already handled in
    // their new place.
    MRESULT res = UIET_GetCenterPoint(e, p);
    if (res != 0) return res;
    // The offset is target minus present place: n + s * (p - c) - p, with the terms in p gathered.
    // For c = 50, n = 300, s = 2 and an element centred at 25, dx = 25 - 100 + 300 = 225, so it
    // lands on 250, which is 300 + 2 * (25 - 50).
    const double dx = (sx - 1.0) * p[0] - sx * cx + nx;
    const double dy = (sy - 1.0) * p[1] - sy * cy + ny;
    UIET_OffsetPosF(e, (MFloat)dx, (MFloat)dy);
    if (scale) UIET_ScaleObject(e, (MFloat)sx, (MFloat)sy);
  }
  for (DMLINode *n = DMLI_Begin(b->subList); n; n = DMLI_Next(b->subList, n)) {
    MHandle s = DMLI_Value(b->subList, n);
    if (!s) return MERR_BAD_STATE;
    UTIL_FPOINT p = {0, 0};
    MRESULT res = UIWT_GetCenterPoint(s, &p);
    if (res != 0) return res;
    // A sub-widget is mapped about its own centre onto the place where the parent's mapping puts
    // that centre. With the same factors this equals applying the parent's mapping to each of its
    // points, so nesting depth does not change the outcome.
    MapSubtree(s, p.x, p.y, (p.x - cx) * sx + nx, (p.y - cy) * sy + ny, sx, sy);
  }
  return 0;
}

typedef MRESULT (*ElemOffsetFn)(MHandle element, MInt32 dx, MInt32 dy);

// Shared walk behind UIWT_OffsetPos and UIWT_offsetViewport, which differ only in the element call
// passed as fn. A zero offset returns early and sends no geometry message. The first element that
// fails ends the walk for this widget, before its sub-widgets are touched.
MRESULT OffsetTree(MHandle w, MInt32 dx, MInt32 dy, ElemOffsetFn fn) {
  if (!w) return MERR_INVALID_PARAM;
  if (dx == 0 && dy == 0) return 0;
  UIWidgetBlock *b = B(w);
  for (DMLINode *n = DMLI_Begin(b->elemList); n; n = DMLI_Next(b->elemList, n)) {
    const MRESULT res = fn(DMLI_Value(b->elemList, n), dx, dy);
    if (res != 0) return res;
  }
  for (DMLINode *n = DMLI_Begin(b->subList); n; n = DMLI_Next(b->subList, n))
    OffsetTree(DMLI_Value(b->subList, n), dx, dy, fn);
  // Sent after the whole subtree has moved. The recursion sends it for each sub-widget too, so
  // children are notified before their parent.
  UIWT_SendMessage(w, UIMSG_ID_GEOMETRY_CHANGED, 0, 0);
  return 0;
}

// Negating INT32_MIN overflows a signed int, so it is clamped to INT32_MAX, one short of the true
// value.
MInt32 Neg(MInt32 v) {
  return v == INT32_MIN ? INT32_MAX : -v;
}

MHandle Element(MHandle w, MDWord id) {
  return UIWT_GetElementByID(w, id);
}

}  // namespace

MRESULT UIWT_GetScreenRectF(MHandle w, UTIL_FRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  return MainRectF(w, rect);
}

MRESULT UIWT_GetScreenRect(MHandle w, MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  UTIL_FRECT f;
  MainRectF(w, &f);
  UTIL_FloatRectToRect(&f, rect);
  return 0;
}

// Rectangle measured from the top left corner of the parent's main element; a widget without a
// parent gets its screen rectangle.
MRESULT UIWT_GetRelativeRect(MHandle w, MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  UTIL_FRECT f;
  MainRectF(w, &f);
  MHandle parent = B(w)->hParent;
  if (parent) {
    UTIL_FRECT p;
    MainRectF(parent, &p);
    // Both edges lose the parent's left, which keeps the width. The subtraction is done in float
    // so that conversion to integers happens only once: 30.5 to 80.5 in a parent at 10.5 gives
    // exactly 20 to 70.
    f.left -= p.left;
    f.right -= p.left;
    f.top -= p.top;
    f.bottom -= p.top;
  }
  UTIL_FloatRectToRect(&f, rect);
  return 0;
}

MRESULT UIWT_GetScreenViewPort(MHandle w, MPOINT *point) {
  if (!w || !point) return MERR_INVALID_PARAM;
  MRECT r;
  UIWT_GetScreenRect(w, &r);
  point->x = r.left;
  point->y = r.top;
  return 0;
}

MRESULT UIWT_GetRelativeViewPort(MHandle w, MPOINT *point) {
  if (!w || !point) return MERR_INVALID_PARAM;
  MRECT r;
  UIWT_GetRelativeRect(w, &r);
  point->x = r.left;
  point->y = r.top;
  return 0;
}

// Adds the widget's integer top left corner to the point in place. UIWT_ScreenToClient subtracts
// the same corner, so the two undo each other while the widget stays put.
MRESULT UIWT_ClientToScreen(MHandle w, MPOINT *point) {
  if (!w || !point) return MERR_INVALID_PARAM;
  MPOINT v;
  const MRESULT res = UIWT_GetScreenViewPort(w, &v);
  if (res != 0) return res;
  point->x += v.x;
  point->y += v.y;
  return 0;
}

MRESULT UIWT_ScreenToClient(MHandle w, MPOINT *point) {
  if (!w || !point) return MERR_INVALID_PARAM;
  MPOINT v;
  const MRESULT res = UIWT_GetScreenViewPort(w, &v);
  if (res != 0) return res;
  point->x -= v.x;
  point->y -= v.y;
  return 0;
}

MBool UIWT_InRect(MHandle w, MInt32 x, MInt32 y) {
  if (!w) return MFALSE;
  MRECT r;
  UIWT_GetScreenRect(w, &r);
  return UTIL_IsPtInRect(&r, x, y);
}

MRESULT UIWT_GetCenterPoint(MHandle w, UTIL_FPOINT *point) {
  if (!w || !point) return MERR_INVALID_PARAM;
  UTIL_FRECT f;
  MainRectF(w, &f);
  point->x = (f.left + f.right) * 0.5f;
  point->y = (f.top + f.bottom) * 0.5f;
  return 0;
}

MRESULT UIWT_GetStaticRect(MHandle w, MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  return UIET_GetStaticRect(B(w)->hMainElement, rect);
}

// Unlike the widget rectangles above, this one is multiplied by the app's ratio on each axis
// before it becomes integers. The rectangle is written even when the agent reports an error, so
// check the result before using it.
MRESULT UIWT_GetElementRect(MHandle w, MDWord elementId, MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  UTIL_FRECT f;
  memset(&f, 0, sizeof(f));
  const MRESULT res = UIAA_Get2DObjRect(B(w)->hAgent, elementId, &f);
  MFloat rx = 0, ry = 0;
  UIAPP_GetRatio(B(w)->hApp, &rx, &ry);
  f.left *= rx;
  f.right *= rx;
  f.top *= ry;
  f.bottom *= ry;
  UTIL_FloatRectToRect(&f, rect);
  return res;
}

// Message form of UIWT_GetElementRect: wParam carries the element ID and lParam points to the
// MRECT to be filled.
MRESULT UIWT_OnElementFetchRect(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  return UIWT_GetElementRect(w, (MDWord)wParam, (MRECT *)lParam);
}

// Returns 1 for a hit and 0 for a miss, not an error code. On a miss at the first test out is left
// untouched.
MRESULT s_UIWT_HitTest(MHandle w, MInt32 x, MInt32 y, MHandle *out) {
  if (!w || !UIWT_InRect(w, x, y) || !B(w)->lVisible) return 0;
  if (out) *out = MNull;
  // A disabled widget still takes the hit but leaves out null. The caller's loop stops at that 1,
  // so the point does not fall through to a sibling or to the parent behind it.
  if (!B(w)->lEnable) return 1;
  DMLIList *l = B(w)->subList;
  // Walked from the end of the list, so where sub-widgets overlap the later one wins. The widget
  // itself is the answer only when no sub-widget claims the point.
  for (DMLINode *n = DMLI_End(l); n; n = DMLI_Previous(l, n)) {
    MHandle s = DMLI_Value(l, n);
    if (s && B(s)->vt.HitTest(s, x, y, out)) return 1;
  }
  if (out) *out = w;
  return 1;
}

// Moves and stretches the whole subtree so that the main element fills rect. Only widgets whose
// main element has style 2 accept this. Going from 0..100 to 200..400 in x gives cx = 50, nx = 300
// and sx = 2 for MapSubtree.
MRESULT UIWT_SetScreenRect(MHandle w, const MRECT *rect) {
  if (!w || !rect || !UTIL_IsRect(rect)) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  if (UIET_GetStyle(b->hMainElement) != 2) return MERR_UNSUPPORTED;
  UTIL_FRECT r;
  MainRectF(w, &r);
  const double cx = ((double)r.left + r.right) * 0.5, cy = ((double)r.top + r.bottom) * 0.5;
  const double nx = ((double)rect->left + rect->right) * 0.5;
  const double ny = ((double)rect->top + rect->bottom) * 0.5;
  // Widened to double before subtracting, because the difference of two 32-bit edges may not fit
  // in an MInt32.
  const double sx = Factor((double)rect->right - rect->left, (double)r.right - r.left);
  const double sy = Factor((double)rect->bottom - rect->top, (double)r.bottom - r.top);
  const MRESULT res = MapSubtree(w, cx, cy, nx, ny, sx, sy);
  if (res == 0) UIWT_SendMessage(w, UIMSG_ID_GEOMETRY_CHANGED, 0, 0);
  return res;
}

MRESULT UIWT_SetRelativeRect(MHandle w, const MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  MRECT r = *rect;
  MHandle parent = B(w)->hParent;
  if (parent) {
    MRECT p;
    UIWT_GetScreenRect(parent, &p);
    // The parent's corner turns the relative rectangle into the screen coordinates that
    // UIWT_SetScreenRect expects.
    UTIL_MoveRect(&r, p.left, p.top);
  }
  UIWT_SetScreenRect(w, &r);
  return 0;
}

MRESULT UIWT_Resize(MHandle w, MInt32 cx, MInt32 cy) {
  if (!w || cx <= 0 || cy <= 0) return MERR_INVALID_PARAM;
  UTIL_FRECT r;
  const MRESULT res = MainRectF(w, &r);
  if (res != 0) return res;
  const double sx = Factor(cx, (double)r.right - r.left);
  const double sy = Factor(cy, (double)r.bottom - r.top);
  // Only the main element is scaled; other elements and sub-widgets keep their size and place,
  // unlike in UIWT_SetScreenRect.
  UIET_ScaleObject(B(w)->hMainElement, (MFloat)sx, (MFloat)sy);
  UIWT_SendMessage(w, UIMSG_ID_GEOMETRY_CHANGED, 0, 0);
  return 0;
}

MRESULT UIWT_OffsetPos(MHandle w, MInt32 dx, MInt32 dy) {
  return OffsetTree(w, dx, dy, UIET_OffsetPos);
}

MRESULT UIWT_offsetViewport(MHandle w, MInt32 dx, MInt32 dy) {
  return OffsetTree(w, dx, dy, UIET_OffsetViewport);
}

// Works from the rect stored in the block, not from the agent's rectangle. A nonzero flag shifts
// the subtree by minus its corner and leaves the stored rect alone here; zero rebases the stored
// rect and moves nothing.
MRESULT UIWT_ChangeToClientView(MHandle w, MInt32 flag) {
  if (!w) return MERR_INVALID_PARAM;
  MRECT &r = B(w)->rect;
  if (flag) {
    UIWT_OffsetPos(w, Neg(r.left), Neg(r.top));
    return 0;
  }
  // The new value is built in full from the old edges before it is assigned. A rect of 10, 20,
  // 110, 70 becomes 0, 0, 100, 50. The 64-bit subtraction avoids signed overflow.
  r = {0, 0, (MInt32)((int64_t)r.right - r.left), (MInt32)((int64_t)r.bottom - r.top)};
  return 0;
}

MRESULT UIWT_OnSetElemOffset(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  const MPOINT *offset = (const MPOINT *)lParam;
  if (!w || !offset) return MERR_INVALID_PARAM;
  // wParam is an index here, whereas UIWT_OnSetFont and UIWT_OnElementFetchRect take an element
  // ID.
  MHandle e = UIWT_GetElementByIndex(w, (MInt32)wParam);
  if (!e) return MERR_INVALID_PARAM;
  return UIET_OffsetPos(e, offset->x, offset->y);
}

MRESULT UIWT_SetCrop(MHandle w, const MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  MRECT crop = *rect;
  // The request is cut down by each ancestor's stored crop, so a widget cannot show outside them:
  // 0..200 under a parent cropped to 0..100 is kept as 0..100.
  for (MHandle a = B(w)->hParent; a; a = B(a)->hParent)
    UTIL_IntersectRect(&crop, &crop, &B(a)->crop);
  UIWidgetBlock *b = B(w);
  // Must be stored before the recursion below, because each sub-widget reads this field while it
  // climbs its ancestors.
  b->crop = crop;
  for (DMLINode *n = DMLI_Begin(b->elemList); n; n = DMLI_Next(b->elemList, n)) {
    const MRESULT res = UIET_SetObjectCrop(DMLI_Value(b->elemList, n), &crop);
    if (res != 0) return res;
  }
  for (DMLINode *n = DMLI_Begin(b->subList); n; n = DMLI_Next(b->subList, n)) {
    // This replaces the crop a sub-widget had before, so a narrower one set on it earlier is lost
    // and has to be set again.
    const MRESULT res = UIWT_SetCrop(DMLI_Value(b->subList, n), &crop);
    if (res != 0) return res;
  }
  return 0;
}

MRESULT UIWT_GetCrop(MHandle w, MRECT *rect) {
  if (!w || !rect) return MERR_INVALID_PARAM;
  *rect = B(w)->crop;
  return 0;
}

MRESULT UIWT_SetAutoCrop(MHandle w, MInt32 flag) {
  if (!w) return MERR_INVALID_PARAM;
  // Switching the flag off leaves the present crop in place. Switching it on crops here to the
  // screen rectangle of this moment.
  B(w)->lAutoCrop = flag;
  if (!flag) return 0;
  MRECT r;
  UIWT_GetScreenRect(w, &r);
  return UIWT_SetCrop(w, &r);
}

MRESULT UIWT_InvalidateRect(MHandle w, const MRECT *rect, MInt32 flag) {
  if (!w) return MERR_INVALID_PARAM;
  if (flag) UIWT_SendMessage(w, UIMSG_ID_ERASE_BACKGROUND, (QVUI_MsgParam)rect, 0);
  return 0;
}

MRESULT s_UIWT_SetVisible(MHandle w, MInt32 flag) {
  if (!w || B(w)->lVisible == flag) return 0;
  // Stored before the walk, since UIWT_RepresentVisible takes no flag. Only this widget's own flag
  // changes; sub-widgets keep theirs, so showing the parent again does not reveal a child that was
  // hidden by itself.
  B(w)->lVisible = flag;
  return UIWT_RepresentVisible(w);
}

MRESULT UIWT_RepresentVisible(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  UIWidgetBlock *b = B(w);
  // Every item is told, so that nothing keeps showing that should hide; the first error is kept.
  MRESULT first = 0;
  for (DMLINode *n = DMLI_Begin(b->subList); n; n = DMLI_Next(b->subList, n)) {
    MHandle s = DMLI_Value(b->subList, n);
    const MRESULT res = s ? UIWT_RepresentVisible(s) : MERR_INVALID_PARAM;
    if (res != 0 && first == 0) first = res;
  }
  for (DMLINode *n = DMLI_Begin(b->elemList); n; n = DMLI_Next(b->elemList, n)) {
    MHandle e = DMLI_Value(b->elemList, n);
    const MRESULT res = e ? UIET_RepresentVisible(e) : MERR_INVALID_PARAM;
    if (res != 0 && first == 0) first = res;
  }
  return first;
}

// Effective visibility: one hidden ancestor is enough to make the answer false, whatever the
// widget's own flag says.
MBool UIWT_RepresentIsVisible(MHandle w) {
  if (!w) return MFALSE;
  for (MHandle x = w; x; x = B(x)->hParent)
    if (!B(x)->lVisible) return MFALSE;
  return MTRUE;
}

MRESULT s_UIWT_SetEnable(MHandle w, MInt32 flag) {
  if (!w) return MERR_INVALID_PARAM;
  // Compared as true or false, so going from 1 to 2 counts as no change and neither bumps the
  // epoch nor sets textures again.
  if ((B(w)->lEnable != 0) == (flag != 0)) return 0;
  B(w)->lEnable = flag;
  UIMessageManager *mm = (UIMessageManager *)UIAPP_GetMsgMgr(B(w)->hApp);
  if (mm) mm->enableEpoch++;
  // Only this widget's own elements change texture. Sub-widgets keep their flag and look, though
  // UIWT_RepresentIsEnable now answers false for them when this widget is disabled.
  return UIWT_SetTexture(w, flag ? UIWT_TEXTURE_ENABLED : UIWT_TEXTURE_DISABLED);
}

MBool UIWT_RepresentIsEnable(MHandle w) {
  if (!w) return MFALSE;
  for (MHandle x = w; x; x = B(x)->hParent)
    if (!B(x)->lEnable) return MFALSE;
  return MTRUE;
}

MRESULT UIWT_SetTexture(MHandle w, MDWord textureId) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->elemList;
  MRESULT res = 0;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    res = UIET_SetTexture(DMLI_Value(l, n), textureId);
  return res;
}

MRESULT UIWT_LoadTexture(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->elemList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) UIET_LoadTexture(DMLI_Value(l, n));
  return 0;
}

// Every element is asked to unload even after a failure, and the first error is the one returned.
MRESULT UIWT_UnloadTexture(MHandle w) {
  if (!w) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->elemList;
  MRESULT first = 0;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    const MRESULT res = UIET_UnloadTexture(DMLI_Value(l, n));
    if (res != 0 && first == 0) first = res;
  }
  return first;
}

MRESULT UIWT_SetElemMatrix(MHandle w, MDWord elementId, const QVUW_OBJMatrix *matrix) {
  MHandle e = Element(w, elementId);
  if (!e || !matrix) return MERR_INVALID_PARAM;
  return UIET_SetMatrix(e, matrix);
}

MRESULT UIWT_GetElemMatrix(MHandle w, MDWord elementId, QVUW_OBJMatrix *matrix) {
  MHandle e = Element(w, elementId);
  if (!e || !matrix) return MERR_INVALID_PARAM;
  return UIET_GetMatrix(e, matrix);
}

MRESULT UIWT_SetElementLighting(MHandle w, MDWord elementId, MInt32 flag) {
  MHandle e = Element(w, elementId);
  if (!e) return MERR_INVALID_PARAM;
  return UIET_SetLighting(e, flag);
}

MRESULT UIWT_SetElementTwoSideLighting(MHandle w, MDWord elementId, MInt32 flag) {
  MHandle e = Element(w, elementId);
  if (!e) return MERR_INVALID_PARAM;
  return UIET_SetTwoSideLighting(e, flag);
}

MRESULT UIWT_OnSetFont(MHandle w, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  MHandle e = Element(w, (MDWord)wParam);
  if (!e) return MERR_INVALID_PARAM;
  return UIET_SetFont(e, (const QVUI_FontInfo *)lParam);
}

MRESULT UIWT_SetElementProp(MHandle w, const UIWT_ElementPropRecord *record) {
  if (!w || !record) return MERR_INVALID_PARAM;
  MHandle e = Element(w, record->dwElementID);
  if (!e) return MERR_INVALID_PARAM;
  if (record->dwKind == 1) UIET_SetWrapType(e, 1);
  return MERR_UNSUPPORTED;
}

MVoid *UIWT_GetPropByPropID(MHandle w, MDWord propId) {
  if (!w) return MNull;
  DMLIList *l = B(w)->propList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    MVoid *r = DMLI_Value(l, n);
    // Each record starts with its MDWord ID. The pointer returned is the list's own record, not a
    // copy, so writing through it changes the widget's property.
    if (r && *(const MDWord *)r == propId) return r;
  }
  return MNull;
}

MRESULT UIWT_SetPropByPropID(MHandle w, const MVoid *record) {
  if (!w || !record) return MERR_INVALID_PARAM;
  DMLIList *l = B(w)->propList;
  const MDWord id = *(const MDWord *)record;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) {
    MVoid *r = DMLI_Value(l, n);
    if (!r) return MERR_BAD_STATE;
    if (*(const MDWord *)r == id) {
      // Overwrites an existing record in place and never adds one; an unknown ID is an error. The
      // caller's record must be at least UIWT_PROPERTY_SIZE bytes long. memmove also allows it to
      // be the very pointer that UIWT_GetPropByPropID returned.
      memmove(r, record, UIWT_PROPERTY_SIZE);
      return 0;
    }
  }
  return MERR_INVALID_PARAM;
}

MBool UIWT_IsMyQVAEObj(MHandle w, QVAE_Object object, MHandle *element) {
  MHandle e = MNull;
  if (w && object) {
    // An ID of 0 is taken as not found. The output is written in either case, so a miss sets it to
    // null.
    const MDWord id = UIAA_FindElementID(B(w)->hAgent, object);
    e = id ? UIWT_GetElementByID(w, id) : MNull;
  }
  if (element) *element = e;
  return e ? MTRUE : MFALSE;
}

MBool UIWT_HitTestElement(MHandle w, MInt32 x, MInt32 y, MHandle *owner, MDWord *elementId) {
  if (!w) return MFALSE;
  MPOINT p = {x, y};
  MHandle e = MNull;
  // The agent picks the element here, without the rectangle, visibility and enable tests of
  // s_UIWT_HitTest. When it finds nothing, both outputs stay as they were.
  if (UIAA_HitTest(B(w)->hAgent, &p, &e) != 0 || !e) return MFALSE;
  if (owner) *owner = UIET_GetParent(e);
  const MDWord id = UIET_GetID(e);
  if (elementId) *elementId = id;
  // An element whose ID is 0 counts as a miss, although the outputs have been filled by then; go
  // by the return value.
  return id != 0 ? MTRUE : MFALSE;
}

MInt32 UIWT_IsOpenGLMode(MHandle w) {
  if (!w) return 0;
  // The mode is a property of the top panel, so the widget only passes the question on.
  return UIP_IsOpenGLMode(UIWT_GetTopPanel(w));
}
