// The panel: its table, Init and Destroy, its message map, the layout built from the UI library's
// description, scroll limits, the position indicator and the panel's own capture word.
#include "ui/core/uipanel.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "ui/core/uiapp.h"
#include "ui/core/uipanelmgr.h"

namespace {

inline UIPanelBlock *P(MHandle p) {
  return UIP_Block(p);
}

inline UIWidgetBlock *W(MHandle p) {
  return UIWT_Block(p);
}

const UIControlCalls &C() {
  return g_UIControlCalls;
}

// Whether a widget handle is a panel (the description's panel word), so that panel fields are
// only ever read from panels.
bool IsPanel(MHandle w) {
  return w && W(w)->lPanel == 1;
}

// Always 0, and s_UIP_IsFocusable passes this on, so a panel itself is never focusable.
MRESULT s_UIP_CanFocus(MHandle) {
  return 0;
}

MInt32 s_UIP_IsFocusable(MHandle p) {
  return (MInt32)s_UIP_CanFocus(p);
}

// A null procedure is refused, so this slot can replace a user message procedure but not clear
// one.
MRESULT s_UIP_SetUserMsgProc(MHandle p, QVUI_FnMsgProc proc) {
  if (!p || !proc) return MERR_INVALID_PARAM;
  W(p)->fnUserMsgProc = proc;
  return 0;
}

MRESULT s_UIP_SetActive(MHandle p) {
  if (!p) return MERR_INVALID_PARAM;
  if (!P(p)->hPanelMgr) return MERR_BAD_STATE;
  return UIPMGR_SetActive((UIPanelManager *)P(p)->hPanelMgr, p);
}

MInt32 s_UIP_CalcLayoutOffset(MHandle p) {
  return p ? P(p)->lLayoutOffset : 0;
}

// ---- The layout parameter.

MVoid FreeLayoutParam(MHandle app, UILAYOUT_PARAM *lp) {
  // Works on a half-built parameter too: BuildLayoutParam zeroes the cells before filling them, so
  // a cell not reached yet has a null nested pointer and ends the recursion here. The nested
  // parameters go first because their pointers live in the cell array.
  if (!lp) return;
  for (MDWord i = 0; lp->cells && i < lp->cellCount; i++) FreeLayoutParam(app, lp->cells[i].nested);
  UTIL_MMemFree(app, lp->cells);
  UTIL_MMemFree(app, lp);
}

// Builds the layout parameter of a description for a panel of the given rectangle. More than
// UIP_MAX_CELLS cells in all, nesting beyond UIP_MAX_LAYOUT_DEPTH and a nested cell without its
// description give 2; 4 when memory runs out. `budget` counts the cells still allowed.
MRESULT BuildLayoutParam(MHandle app, const UIP_XulLayout *x, const MRECT &rect, MInt32 depth,
                         MDWord *budget, UILAYOUT_PARAM **out) {
  *out = MNull;
  // The top layout has depth 0, so depths 0 to 16 pass and 17 is refused. Together with the cell
  // budget this ends a description that contains itself.
  if (!x || depth > UIP_MAX_LAYOUT_DEPTH) return MERR_INVALID_PARAM;
  const MDWord count = x->word[14];
  // Checked before the subtraction, so the unsigned budget cannot wrap. All layouts of one
  // description share it: with 3 cells on top and a nested layout of 3000, 4096 - 3 - 3000 leaves
  // 1093, and a second use of that nested layout fails.
  if (count > *budget || (count > 0 && !x->cells)) return MERR_INVALID_PARAM;
  *budget -= count;
  UILAYOUT_PARAM *lp = (UILAYOUT_PARAM *)UTIL_MMemAlloc(app, sizeof(UILAYOUT_PARAM));
  if (!lp) return MERR_NO_MEMORY;
  // Fields not set below stay 0, and a null cells pointer lets FreeLayoutParam take the parameter
  // before its cells exist.
  memset(lp, 0, sizeof(*lp));
  const bool horizontal = x->word[3] == UILAYOUT_HORIZONTAL;
  const MInt32 width = (MInt32)((int64_t)rect.right - rect.left);
  const MInt32 height = (MInt32)((int64_t)rect.bottom - rect.top);
  lp->memContext = app;
  lp->type = (MInt32)x->word[2];
  // The description's words go over swapped in pairs: 7, 6, 9, 8 become words 0 to 3.
  lp->words[0] = (MInt32)x->word[7];
  lp->words[1] = (MInt32)x->word[6];
  lp->words[2] = (MInt32)x->word[9];
  lp->words[3] = (MInt32)x->word[8];
  // The fixed side lies across the layout's direction. A panel of 200 by 80 gives 80 fixed and 200
  // other when horizontal, and the reverse for any other direction.
  lp->fixedSide = horizontal ? height : width;
  lp->otherSide = horizontal ? width : height;
  lp->word10 = (MInt32)x->word[5];
  lp->columns = (MInt32)(horizontal ? x->word[12] : x->word[13]);
  lp->direction = (MInt32)x->word[3];
  lp->gravity = (MInt32)x->word[4];
  lp->cellCount = count;
  if (count > 0) {
    lp->cells = (UILCELL_INFO *)UTIL_MMemAlloc(app, count * (MDWord)sizeof(UILCELL_INFO));
    if (!lp->cells) {
      lp->cellCount = 0;
      FreeLayoutParam(app, lp);
      return MERR_NO_MEMORY;
    }
    // Needed for the error exits in the loop below: freeing lp when cell i fails must find null
    // nested pointers in the cells after it.
    memset(lp->cells, 0, count * sizeof(UILCELL_INFO));
  }
  for (MDWord i = 0; i < count; i++) {
    const UIP_XulCell &c = x->cells[i];
    UILCELL_INFO &cell = lp->cells[i];
    // The description orders the margins top, left, bottom, right (words 3 to 6), while the cell's
    // fields are filled as left, top, right, bottom, so the indices cross.
    cell.marginLeft = (MInt32)c.word[4];
    cell.marginTop = (MInt32)c.word[3];
    cell.marginRight = (MInt32)c.word[6];
    cell.marginBottom = (MInt32)c.word[5];
    cell.weight = (MInt32)c.word[2];
    cell.gravity = (MInt32)c.word[1];
    // All four flags are set whatever the values are, so a weight or margin of 0 is also marked as
    // given.
    cell.flags =
        UILCELL_FLAG_CONTAINER | UILCELL_FLAG_WEIGHT | UILCELL_FLAG_MARGINS | UILCELL_FLAG_GRAVITY;
    cell.container = (MHandle)(uintptr_t)c.word[0];  // a widget ID until 0x1000 resolves it
    cell.contentType = c.hasSubLayout ? UILCELL_CONTENT_LAYOUT : UILCELL_CONTENT_WIDGET;
    if (c.hasSubLayout) {
      if (!c.subLayout) {
        FreeLayoutParam(app, lp);
        return MERR_INVALID_PARAM;
      }
      // A nested layout is measured against the whole panel rectangle, not the area of its cell.
      // On failure the inner call has freed its own part and left cell.nested null, so freeing lp
      // afterwards does not free anything twice.
      const MRESULT res = BuildLayoutParam(app, c.subLayout, rect, depth + 1, budget, &cell.nested);
      if (res != 0) {
        FreeLayoutParam(app, lp);
        return res;
      }
    }
  }
  *out = lp;
  return 0;
}

// Replaces every cell's widget ID by the panel's direct sub-widget of that ID.
MRESULT ResolveCells(MHandle panel, UILAYOUT_PARAM *lp) {
  for (MDWord i = 0; i < lp->cellCount; i++) {
    UILCELL_INFO &cell = lp->cells[i];
    // The ID is overwritten in place by the handle. An ID that no direct sub-widget has leaves a
    // null container; that is not an error and the walk goes on.
    cell.container = UIWT_GetSubByID(panel, (MDWord)(uintptr_t)cell.container);
    if (cell.contentType == UILCELL_CONTENT_LAYOUT) {
      if (!cell.nested) return MERR_INVALID_PARAM;
      const MRESULT res = ResolveCells(panel, cell.nested);
      if (res != 0) return res;
    }
  }
  return 0;
}

MVoid DestroyIndicator(MHandle p) {
  UIPanelBlock *b = P(p);
  if (b->hIndicator && C().UILINDI_Destroy) C().UILINDI_Destroy(b->hIndicator);
  // Cleared so that a later call, from a new attach or from VUIP_Destroy, finds nothing left to
  // destroy.
  b->hIndicator = MNull;
}

MVoid DestroyLayout(MHandle layout) {
  if (!layout) return;
  // Slot 1 of the layout's table.
  typedef MRESULT (*DestroyFn)(MHandle);
  // The first word of a layout object points to its function table. A layout without a table or
  // without slot 1 is left alone.
  DestroyFn *vt = *(DestroyFn **)layout;
  if (vt && vt[1]) vt[1](layout);
}

// Attaches the remembered scroll view: a detach request (parameter 0) leaves no indicator.
MRESULT AttachScroll(MHandle p) {
  UIPanelBlock *b = P(p);
  // Cleared before anything can fail, so a request that does not succeed is not tried again by a
  // later 0x1000.
  b->lScrollPending = 0;
  MHandle view = UIWT_GetSubByID(p, b->dwScrollViewID);
  // The lookup comes before the old indicator is destroyed, so an unknown ID leaves the present
  // indicator in place. This holds for a detach request too: it must name a direct sub-widget to
  // have an effect.
  if (!view) return 0;
  DestroyIndicator(p);
  if (b->lScrollParam == 0) return 0;
  const MInt32 v = b->hLayout ? UIP_GetVariableSideLen(p) : 0;
  UILINDI_PARAM ip;
  memset(&ip, 0, sizeof(ip));
  ip.scrollView = view;
  // Layout offsets run negative as the content scrolls, indicator positions run positive, so the
  // limits change places and sign. With a view of 200 and inner limits -100 to 0, the minimum is 0
  // and the maximum 200 + 100 = 300; an offset of -40 gives position 40.
  ip.minimum = b->lInnerMax;
  ip.maximum = (MInt32)((int64_t)v - b->lInnerMin);
  ip.position = (MInt32)(0 - (int64_t)b->lLayoutOffset);
  ip.visibleLength = v;
  if (!C().UILINDI_Create) return MERR_INVALID_PARAM;
  return C().UILINDI_Create(&ip, &b->hIndicator);
}

MInt32 Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

const UIEventMapEntry kPanelMap[] = {
    {UIMSG_ID_INIT, UIP_OnInit},
    {UIMSG_ID_PRE_DESTROY, UIP_OnPreDestroy},
    {UIMSG_ID_DESTROY, UIP_OnDestroy},
    {UIMSG_ID_GESTURE_RELEASE, UIP_OnTouchDownRelease},
    {UIMSG_ID_KEY_DOWN, UIP_OnKeyDown},
    {UIMSG_ID_KEY_UP, UIP_OnKeyUp},
    {UIMSG_ID_PANEL_ACTIVE, UIP_OnActive},
    {UIMSG_ID_ANIM_STATE, UIP_OnAnimationState},
    {UIMSG_ID_ATTACH_SCROLL, UIP_OnAttachScroll},
    {UIMSG_ID_GESTURE_DRAG_BEGIN, UIP_OnDragBegin},
    {UIMSG_ID_GESTURE_DRAG, UIP_OnTouchDrag},
    {UIMSG_ID_GESTURE_FLICK, UIP_OnTouchFlick},
    {UIMSG_ID_GESTURE_DROP, UIP_OnDragEnd},
    {UIMSG_ID_LAYOUT_OFFSET, UIP_OnLayoutOffset},
    {UIMSG_ID_LAYOUT_UNIFORM, UIP_OnLayoutUniform},
    {UIMSG_ID_LAYOUT_STOP, UIP_OnLayoutStop},
    {0, MNull},
};
// Counts the closing entry as well, so index 16 is valid for UI_PanelGetEventEntry and yields
// message 0 with a null handler.
constexpr MInt32 kPanelMapCount = (MInt32)(sizeof(kPanelMap) / sizeof(kPanelMap[0]));
static_assert(kPanelMapCount == 17, "the panel map has 17 entries with the closing one");

}  // namespace

MRESULT UIP_CreateDefault(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  MHandle app = MNull;
  QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE);
  UIPanel *p = (UIPanel *)UTIL_MMemAlloc(app, sizeof(UIPanel));
  if (!p) return MERR_NO_MEMORY;
  memset(p, 0, sizeof(*p));
  // UIP_Block reads the first word of the handle, so this must be set before VUIP_InitInterface
  // uses the block. It points into the same allocation; a bytewise copy of the object would still
  // refer to the old block.
  p->pBlock = &p->block;
  p->hQvcm = hQvcm;
  VUIP_InitInterface(hQvcm, p);
  *object = p;
  return 0;
}

MRESULT VUIP_InitInterface(MHandle hQvcm, MHandle object) {
  // The widget's interface is filled in first and the panel then replaces five of its slots; the
  // others, such as LockImage, stay the widget's.
  const MRESULT res = VUIWT_InitInterface(hQvcm, object);
  if (res != 0) return res;
  UIPanelBlock *b = P(object);
  UIWidgetInterface &vt = b->widget.vt;
  vt.Init = VUIP_Init;
  vt.Destroy = VUIP_Destroy;
  vt.IsFocusable = s_UIP_IsFocusable;
  vt.OnEvent = UI_PanelOnEvent;
  vt.SetUserMsgProc = s_UIP_SetUserMsgProc;
  b->SetActive = s_UIP_SetActive;
  b->CalcLayoutOffset = s_UIP_CalcLayoutOffset;
  b->lOpenGLMode = 0;
  b->hCapture = MNull;
  return 0;
}

MRESULT UIP_Create(MHandle hQvcm, const UIWidgetInitParam *param, MHandle *panel) {
  return UIWT_Create(hQvcm, param, panel);
}

MRESULT VUIP_Init(MHandle p, const UIWidgetInitParam *param) {
  if (!p || !param) return MERR_INVALID_PARAM;
  // The caller must pass the widget part of a full UIPanelInitParam, since the panel's words are
  // read from behind it.
  const UIPanelInitParam *pp = (const UIPanelInitParam *)param;
  UIPanelBlock *b = P(p);
  b->hPanelMgr = pp->hPanelMgr;
  b->lOpenGLMode = pp->lOpenGLMode;
  const MRESULT res = VUIWT_Init(p, param);
  if (res != 0) return res;
  if (!param->pLayout) return 0;
  MDWord budget = UIP_MAX_CELLS;
  // The result waits in pLayoutParam with widget IDs in its cells; UIP_OnInit turns them into
  // handles and makes the layout.
  return BuildLayoutParam(b->widget.hApp, (const UIP_XulLayout *)param->pLayout, b->widget.rect, 0,
                          &budget, &b->pLayoutParam);
}

MRESULT VUIP_Destroy(MHandle p) {
  if (!p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  // The panel's own objects go before VUIWT_Destroy, which ends the widget part, because the block
  // and its hApp are still needed here. A layout parameter is left only when UIP_OnInit did not
  // get as far as creating the layout.
  DestroyIndicator(p);
  DestroyLayout(b->hLayout);
  b->hLayout = MNull;
  FreeLayoutParam(b->widget.hApp, b->pLayoutParam);
  b->pLayoutParam = MNull;
  return VUIWT_Destroy(p);
}

MRESULT UI_PanelOnEvent(MHandle p, MDWord msgId, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  // UI_WidgetOnEvent is handed over as the base handler. For UIMSG_ID_PANEL_ACTIVE both the
  // widget's and the panel's handler run, so each direct sub-widget hears that message twice.
  return UIWT_MapOnEvent(kPanelMap, kPanelMapCount, UI_WidgetOnEvent, p, msgId, wParam, lParam);
}

const UIEventMapEntry *UI_PanelGetEventEntry(MInt32 index) {
  if (index < 0 || index >= kPanelMapCount) return MNull;
  return &kPanelMap[index];
}

MInt32 UI_PanelGetEventEntryCount(void) {
  return kPanelMapCount;
}

MRESULT UIP_UpdateLimitOffset(MHandle p) {
  if (!p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  if (!b->hLayout) return MERR_BAD_STATE;
  const int64_t v = UIP_GetVariableSideLen(p);
  MInt32 first = 0, c = 0;
  const MRESULT res = C().UILayout_GetSideLength
                          ? C().UILayout_GetSideLength(b->hLayout, &first, &c)
                          : MERR_INVALID_PARAM;
  if (res != 0) return res;
  // The outer limits reach half a view beyond the resting range. View 200 with content 300 gives
  // inner -100 to 0 and outer -200 to 100.
  b->lOuterMax = Clamp32(v / 2);
  b->lInnerMax = 0;
  if ((MDWord)v >= (MDWord)c) {
    // Content that fits has one resting position, 0. View 200 with content 150 gives inner 0 to 0
    // and outer -75 to 100.
    b->lInnerMin = 0;
    b->lOuterMin = Clamp32(-((int64_t)c / 2));
  } else {
    b->lInnerMin = Clamp32(v - c);
    b->lOuterMin = Clamp32((v - c) - v / 2);
  }
  struct _tag_UITBC_CONJOIN *conj = (struct _tag_UITBC_CONJOIN *)b->widget.hConjoin;
  MHandle bind = conj && C().UITBC_GetBindHandle
                     ? C().UITBC_GetBindHandle(conj, UITBC_RECEIVER_LAYOUT, (intptr_t)b->hLayout)
                     : MNull;
  // By now the new limits are stored in the block, so they hold even when the layout has no
  // binding and the call returns an error.
  if (!bind) return MERR_BAD_STATE;
  if (!C().UITBC_SetLimit) return MERR_INVALID_PARAM;
  return C().UITBC_SetLimit(conj, bind, b->lOuterMin, b->lOuterMax, b->lInnerMin, b->lInnerMax);
}

MInt32 UIP_GetVariableSideLen(MHandle p) {
  if (!p || !IsPanel(p) || !P(p)->hLayout) return 0;
  const MRECT &r = P(p)->widget.rect;
  // Anything but a horizontal answer, including a missing direction call, selects the height.
  const bool horizontal =
      C().UILayout_GetDirection && C().UILayout_GetDirection(P(p)->hLayout) == UILAYOUT_HORIZONTAL;
  return horizontal ? (MInt32)((int64_t)r.right - r.left) : (MInt32)((int64_t)r.bottom - r.top);
}

MInt32 UIP_IsOpenGLMode(MHandle p) {
  if (!p) return 0;
  // A panel inside another tree takes the widget's path, which answers with the mode of the top
  // panel; only a panel without a parent reads its own word.
  if (W(p)->hParent) return UIWT_IsOpenGLMode(p);
  return IsPanel(p) ? P(p)->lOpenGLMode : 0;
}

MHandle UIP_GetWidget(MHandle p, MDWord id) {
  return UIWT_GetWidget(p, id);
}

MInt32 UIP_GetUISystemID(MHandle p) {
  if (!p || !IsPanel(p) || !P(p)->hPanelMgr) return -1;
  return UIPMGR_GetUISubID((UIPanelManager *)P(p)->hPanelMgr);
}

MHandle UIP_GetCapture(MHandle p) {
  return p && IsPanel(p) ? P(p)->hCapture : MNull;
}

MRESULT UIP_SetCapture(MHandle p, MHandle widget) {
  if (!p || !widget || widget == p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  if (b->hCapture == widget) return 0;
  // The old holder is told while the capture word still names it, so UIP_GetCapture called from
  // its handler returns the loser. The message carries the loser and the new holder.
  if (b->hCapture)
    UIWT_SendMessage(b->hCapture, UIMSG_ID_CAPTURE_LOST, (QVUI_MsgParam)b->hCapture,
                     (QVUI_MsgParam)widget);
  b->hCapture = widget;
  return 0;
}

MRESULT UIP_ReleaseCapture(MHandle p, MHandle widget) {
  if (!p || !widget || widget == p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  // Only the present holder can release. Both message parameters are 0 here, which tells a plain
  // release from a takeover by another widget.
  if (b->hCapture != widget) return MERR_BAD_STATE;
  UIWT_SendMessage(widget, UIMSG_ID_CAPTURE_LOST, 0, 0);
  b->hCapture = MNull;
  return 0;
}

MRESULT UIP_OnInit(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  if (!p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  // Set before the layout is made, so even if that fails, later attach requests are carried out at
  // once instead of being remembered.
  b->lInitDone = 1;
  if (b->pLayoutParam) {
    MRESULT res = ResolveCells(p, b->pLayoutParam);
    if (res != 0) return res;
    res = C().UILayout_Create ? C().UILayout_Create(b->pLayoutParam, &b->hLayout)
                              : MERR_INVALID_PARAM;
    if (res != 0) {
      b->hLayout = MNull;
      return res;
    }
    // Clearing the parameter is also what keeps a second 0x1000 from making another layout.
    FreeLayoutParam(b->widget.hApp, b->pLayoutParam);
    b->pLayoutParam = MNull;
  }
  // Comes after the layout exists, since AttachScroll takes the visible length from it and would
  // use 0 without one.
  return b->lScrollPending ? AttachScroll(p) : 0;
}

MRESULT UIP_OnPreDestroy(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  if (!p) return MERR_INVALID_PARAM;
  DMLIList *l = W(p)->subList;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n))
    UIWT_PostMessage(DMLI_Value(l, n), UIMSG_ID_PRE_DESTROY, 0, 0);
  return 0;
}

MRESULT UIP_OnDestroy(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnTouchDownRelease(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? MERR_UNSUPPORTED : MERR_INVALID_PARAM;
}

MRESULT UIP_OnKeyDown(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnKeyUp(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnActive(MHandle p, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!p) return MERR_INVALID_PARAM;
  // Every failure of the widget's handler is reported as a bad state, so its own code is lost to
  // the sender.
  return UIWT_OnPanelActive(p, wParam, lParam) == 0 ? 0 : MERR_BAD_STATE;
}

MRESULT UIP_OnAnimationState(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnAttachScroll(MHandle p, QVUI_MsgParam wParam, QVUI_MsgParam lParam) {
  if (!p) return MERR_INVALID_PARAM;
  UIPanelBlock *b = P(p);
  // There is one remembered request; several before 0x1000 overwrite each other and the last one
  // counts.
  b->dwScrollViewID = (MDWord)wParam;
  b->lScrollParam = lParam;
  b->lScrollPending = 1;
  // Before 0x1000 there is no layout to measure: the panel's initialisation attaches it.
  if (!b->lInitDone) return 0;
  return AttachScroll(p);
}

MRESULT UIP_OnDragBegin(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  if (!p) return MERR_INVALID_PARAM;
  // Without a layout there is nothing to drag, so the panel leaves the capture alone.
  if (!P(p)->hLayout) return MERR_UNSUPPORTED;
  UIPanelManager *pm = (UIPanelManager *)UIAPP_GetPanelMgr(W(p)->hApp);
  if (!pm) return MERR_INVALID_PARAM;
  return UIPMGR_SetCapture(pm, p, UIPMGR_CAPTURE_NORMAL);
}

MRESULT UIP_OnTouchDrag(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? MERR_UNSUPPORTED : MERR_INVALID_PARAM;
}

MRESULT UIP_OnTouchFlick(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? MERR_UNSUPPORTED : MERR_INVALID_PARAM;
}

MRESULT UIP_OnDragEnd(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  if (!p) return MERR_INVALID_PARAM;
  // Ending a drag does not release the capture taken in UIP_OnDragBegin.
  return P(p)->hLayout ? 0 : MERR_UNSUPPORTED;
}

MRESULT UIP_OnLayoutOffset(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnLayoutUniform(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIP_OnLayoutStop(MHandle p, QVUI_MsgParam, QVUI_MsgParam) {
  return p ? 0 : MERR_INVALID_PARAM;
}
