// The grid view control: its slots, its messages and the handlers the host binding calls.
#include "ui/controls/uigridview.h"

#include <string.h>

#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uigridview_priv.h"
#include "ui/controls/uilcell.h"
#include "ui/controls/uitbc_conjoin.h"

namespace {

using kinetics::Sat32;
using namespace uigv;

// Trackball settings of the grid's bind.
constexpr MInt32 kMaxSpeed = 8000;
constexpr MInt32 kDeceleration = 400;
// Rows cached beyond those in view at init: one partly visible row and four spare ones.
constexpr MInt32 kInitExtraRows = 5;

// First of two set-up stages: it copies the numbers of the layout parameters into the grid's
// fields. The light layout, the trackball bind and the cache are made in UIGV_OnInit, which needs
// these fields. The first cell's length and margins serve for the whole grid.
MRESULT s_UIGV_Init(MHandle g, const UIWidgetInitParam *param) {
  const MRESULT res = VUIP_Init(g, param);
  if (res != 0) return res;
  const UILAYOUT_PARAM *lp = UIP_Block(g)->pLayoutParam;
  if (!lp || lp->cellCount == 0 || !lp->cells) return MERR_BAD_STATE;
  // The spare rows and the light layout divide by the columns, the cache size by the length.
  if (lp->columns < 1 || lp->cells[0].weight <= 0) return MERR_BAD_STATE;
  GridFields *f = F(g);
  f->direction = lp->direction;
  f->columns = lp->columns;
  f->cellLength = lp->cells[0].weight;
  f->marginLeft = lp->cells[0].marginLeft;
  f->marginTop = lp->cells[0].marginTop;
  f->marginRight = lp->cells[0].marginRight;
  f->marginBottom = lp->cells[0].marginBottom;
  // No cache entry ever carries -1, so until an item is chosen the focus finds no widget.
  f->focusIndex = -1;
  return 0;
}

// The order matters. The item task holds the grid as its argument and walks the cache, so it goes
// first; the panel's own teardown comes last, as it needs nothing of the grid's fields.
MRESULT s_UIGV_Destroy(MHandle g) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  UnregisterTask(g, f);
  UILALI_Destroy(f->lali);
  f->lali = MNull;
  UTIL_MMemFree(UIWT_GetApp(g), f->cache);
  f->cache = MNull;
  // With a count of 0, UIGV_ForgetItem loops over no entries, so it touches neither the freed
  // cache nor the destroyed layout.
  f->cacheCount = 0;
  return VUIP_Destroy(g);
}

MRESULT s_UIGV_SetUserMsgProc(MHandle g, QVUI_FnMsgProc proc) {
  if (!g) return MERR_INVALID_PARAM;
  UIWT_Block(g)->fnUserMsgProc = proc;
  return 0;
}

// Second set-up stage, where each step feeds the next: the layout gives the content length for the
// limits, the limits go into the bind, and the bind gives the track whose position the updates
// follow. An existing layout means the stage has run before, and it is refused.
MRESULT UIGV_OnInit(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  if (!UIP_Block(g)->hLayout || f->cellLength <= 0 || f->columns < 1 || f->lali)
    return MERR_BAD_STATE;
  UITBC_CONJOIN *conj = (UITBC_CONJOIN *)UIWT_Block(g)->hConjoin;
  if (!conj) return MERR_BAD_STATE;
  UIWT_SetDragStyle(g, UIWT_DRAG_TOUCH);
  f->scrollState = UIGV_SCROLL_IDLE;
  f->spareRows = 0;
  MHandle templ = UIWT_GetSubByIndex(g, 0);
  // MakeItem loads further item widgets from this path, so it is taken from the template, the
  // first sub-widget, before the cache is made.
  if (templ) memcpy(&f->templatePath, UIWT_GetLevelInfo(templ), sizeof(f->templatePath));
  MRECT rel = {0, 0, 0, 0};
  UIWT_GetRelativeRect(g, &rel);
  UILALI_PARAM lp;
  memset(&lp, 0, sizeof(lp));
  lp.hApp = UIWT_GetApp(g);
  // The fixed side lies across the scroll axis: the height of a grid that scrolls horizontally,
  // the width of one that scrolls vertically.
  lp.lFixedSide =
      Sat32(Horizontal(f) ? (int64_t)rel.bottom - rel.top : (int64_t)rel.right - rel.left);
  lp.lCellLength = f->cellLength;
  lp.lCellsPerLine = f->columns;
  lp.lDirection = f->direction;
  lp.lMarginLeft = f->marginLeft;
  lp.lMarginTop = f->marginTop;
  lp.lMarginRight = f->marginRight;
  lp.lMarginBottom = f->marginBottom;
  lp.rect = rel;
  MRESULT res = UILALI_Create(&lp, &f->lali);
  if (res != 0) return res;
  // The overshoot is half the view by default and must be set before CalcLimits, which adds it to
  // the outer limits.
  f->elastic = ViewExtent(g, f) / 2;
  Limits lim = {0, 0, 0, 0};
  // Positions run from 0 down to negative values. With a view of 800, a content of 2000 and an
  // overshoot of 400, the inner limits are -1200 and 0, the outer ones -1600 and 400.
  CalcLimits(g, f, &lim);
  UITBC_BINDPARAM bp;
  memset(&bp, 0, sizeof(bp));
  bp.axis = Horizontal(f) ? UITBC_AXIS_X : UITBC_AXIS_Y;
  bp.outerMin = lim.outerMin;
  bp.outerMax = lim.outerMax;
  bp.innerMin = lim.innerMin;
  bp.innerMax = lim.innerMax;
  bp.maxSpeed = kMaxSpeed;
  bp.deceleration = kDeceleration;
  bp.receiverType = UITBC_RECEIVER_LITE;
  bp.receiverId = (intptr_t)f->lali;
  bp.receiverTarget = f->lali;
  MHandle bind = UITBC_CreateBind(conj, &bp);
  if (!bind) return MERR_BAD_STATE;
  f->track = UITBC_GetTrack(bind);
  // Update moves the layout by the difference from lastPos, so starting at the current position
  // keeps the first update from shifting the cells.
  f->lastPos = Position(f);
  // For example, 3 columns, a screen extent of 800 and cells of 150 give 5 whole rows in view, 10
  // rows with the extra ones, and so 30 entries.
  const int64_t n = (int64_t)f->columns * (RowsInView(g, f) + kInitExtraRows);
  // Making the item widgets may call the host, which can destroy the grid meanwhile.
  UICTRL_Alive alive(g);
  // A count too large for 32 bits goes in as -1, which CreateCache refuses before it allocates,
  // and the caller gets MERR_NO_MEMORY instead of that refusal.
  res = SetCacheCount(g, alive, n > 0x7FFFFFFF ? -1 : (MInt32)n);
  return n > 0x7FFFFFFF ? MERR_NO_MEMORY : res;
}

// The grid's clock: the scroll handlers mostly just set a state and move the trackball, and the
// next animation step carries the change into the layout, the recycling and the announcements.
MRESULT UIGV_OnAnimationState(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  if ((MInt32)p1 != UIMSG_ANIM_STEP) return 0;
  UICTRL_Alive alive(g);
  // What the last frame's walks left over comes first.
  RunDeferred(g, alive);
  // The deferred requests may announce items to the host, so the fields are read only once the
  // grid is known to be still there.
  if (!alive.alive()) return 0;
  GridFields *f = F(g);
  switch (f->scrollState) {
    case UIGV_SCROLL_DRAGGING:
    case UIGV_SCROLL_FLICKING:
      Update(g, alive, false);
      break;
    case UIGV_SCROLL_SETTLING:
      // Settling lasts one step: the forced update lays out and shows the items even when the
      // position has not changed, and then the grid rests.
      Update(g, alive, true);
      if (alive.alive()) F(g)->scrollState = UIGV_SCROLL_IDLE;
      break;
    case UIGV_SCROLL_UNIFORM:
      Update(g, alive, false);
      // Once the trackball stands still, one more step with a forced update follows before the
      // grid is idle.
      if (alive.alive() && UITB_IsStatic(F(g)->track)) F(g)->scrollState = UIGV_SCROLL_SETTLING;
      break;
    default:
      // At rest the grid still follows a position that moved under it (the step in which the
      // trackball came to rest, or limits that clamped it) and shows rows that moved meanwhile.
      if (f->track && (Position(f) != f->lastPos || f->displayPending)) Update(g, alive, false);
      break;
  }
  return 0;
}

// Also serves the geometry change message, since the crop is a copy of the screen rectangle and
// goes stale when the grid moves or changes size.
MRESULT UIGV_OnLayoutMove(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  return CropToScreen(g);
}

MRESULT UIGV_OnGetCursorPos(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = Position(F(g));
  return 0;
}

// Reports the inner limits only, without the overshoot; on an error the host's variables stay
// untouched.
MRESULT UIGV_OnGetCursorLimit(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g || !p1 || !p2) return MERR_INVALID_PARAM;
  MLong o0 = 0, o1 = 0, i0 = 0, i1 = 0;
  const MRESULT res = UITB_GetLimit(F(g)->track, &o0, &o1, &i0, &i1);
  if (res != 0) return res;
  *(MInt32 *)p1 = i0;
  *(MInt32 *)p2 = i1;
  return 0;
}

MRESULT UIGV_OnDragBegin(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(g);
  // Only a drag that starts at rest is told to the host; one that catches a grid still moving just
  // takes over the state.
  if (F(g)->scrollState == UIGV_SCROLL_IDLE) {
    UICTRL_Notify(g, UIGV_NTF_DRAG_BEGIN, 0, (QVUI_MsgParam)g);
    if (!alive.alive()) return 0;
  }
  F(g)->scrollState = UIGV_SCROLL_DRAGGING;
  return 0;
}

MRESULT UIGV_OnDragEnd(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  // Spare rows are evened out now that the scroll is over. With 4 spare rows, 3 columns, start
  // index 30 and a cache that begins at item 27, one row lies before the view where two should, so
  // the last row moves to the front and the cache begins at 24.
  Recentre(g, f);
  // Set before the notification, so a scroll that the host starts from within it keeps its own
  // state.
  f->scrollState = UIGV_SCROLL_IDLE;
  UICTRL_Notify(g, UIGV_NTF_REST, 0, (QVUI_MsgParam)g);
  return 0;
}

MRESULT UIGV_OnFlick(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  F(g)->scrollState = UIGV_SCROLL_FLICKING;
  return 0;
}

MRESULT UIGV_OnGetCacheCount(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = F(g)->cacheCount;
  return 0;
}

// Only acknowledges the message; the task, the layout and the cache are released in
// s_UIGV_Destroy.
MRESULT UIGV_OnDestroy(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  return g ? 0 : MERR_INVALID_PARAM;
}

MRESULT UIGV_OnSetCacheCount(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  // A layout exists only after the columns and the cell length were checked, and SetCacheCount
  // divides by both.
  if (!F(g)->lali) return MERR_BAD_STATE;
  UICTRL_Alive alive(g);
  // Clamped rather than cast, as a cast would turn 0x100000005 into 5. A negative count becomes
  // -1, which SetCacheCount refuses. A count below the present one never shrinks the cache.
  const MInt32 p = p2 > 0x7FFFFFFF ? 0x7FFFFFFF : p2 < 0 ? -1 : (MInt32)p2;
  return SetCacheCount(g, alive, p);
}

MRESULT UIGV_OnUpdate(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(g);
  return Update(g, alive, true);
}

// Announces every cached item again, marked or not and in view or not, whereas UIGV_OnUpdate
// announces just the marked ones in view.
MRESULT UIGV_OnForceUpdate(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(g);
  return Refill(g, alive);
}

// A command from inside an item widget leaves with that widget's item index and goes on.
MRESULT UIGV_OnCommand(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!g || !p1) return MERR_INVALID_PARAM;
  UICTRL_CommandRecord *rec = (UICTRL_CommandRecord *)p1;
  MHandle w = rec->hWidget;
  if (!w || w == g) return MERR_BAD_STATE;
  while (w && UIWT_Block(w)->hParent != g) w = UIWT_Block(w)->hParent;
  if (!w) return MERR_BAD_STATE;
  // The climb ended at the grid's direct child, whose index was set to its item when it was
  // attached to its cell; it is not the position in the cache.
  rec->lIndex = UIWT_GetIndex(w);
  return MERR_UNSUPPORTED;
}

MRESULT UIGV_OnSetPage(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  if (!f->track) return MERR_BAD_STATE;
  if (p1 == 0 || p2 == 0) {
    f->pageRows = 0;
    return UITB_SetClip(f->track, 0, 0);
  }
  f->pageRows = p1 < 0 ? 0 : Sat32(p1);
  // The clip is one page long: 3 rows of 150 make 450.
  UITB_SetClip(f->track, 1, Sat32((int64_t)f->pageRows * f->cellLength));
  UITB_SetMinSpeed(f->track, Sat32(p2));
  // Paging rounds the content up to whole pages, which moves the inner limit: 10 rows in pages of
  // 3 count as 12, so cells of 150 make 1800 instead of 1500.
  return ApplyLimits(g, f);
}

MRESULT UIGV_OnLayoutUniform(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  const MInt32 duration = (MInt32)p1;
  // Tested after the cast, because the 32-bit value is the divisor below.
  if (duration == 0) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  const MInt32 distance = (MInt32)p2;
  // The speed is the distance per 1000 units of the duration: -300 over 500 gives -600. The
  // product is formed in 64 bits so that a long distance cannot overflow.
  const MRESULT res =
      UITB_UniformOffset(f->track, distance, Sat32((int64_t)distance * 1000 / duration));
  f->scrollState = UIGV_SCROLL_UNIFORM;
  return res;
}

MRESULT UIGV_OnSetItemFocus(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  if (p2 < 0 || p2 > f->count) return MERR_INVALID_PARAM;
  const MInt32 index = (MInt32)p2;
  if (index == f->focusIndex) return 0;
  if (!f->cache) return MERR_INVALID_PARAM;
  // Kept even while the grid has no focus. If the item is not cached, MoveFocus leaves no widget
  // focused, and FollowFocus gives the focus once the item is announced.
  f->focusIndex = index;
  if (f->hasFocus) MoveFocus(f);
  return 0;
}

MRESULT UIGV_OnGetItemFocus(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = F(g)->focusIndex;
  return 0;
}

MRESULT UIGV_OnSetFocus(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  // Set before the cache is tested, so items announced later still take the focus.
  f->hasFocus = 1;
  if (!f->cache) return MERR_INVALID_PARAM;
  MoveFocus(f);
  return 0;
}

MRESULT UIGV_OnKillFocus(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  f->hasFocus = 0;
  MHandle w = f->focusWidget;
  // Cleared before the message goes out, so a handler that calls back finds no focused widget. The
  // focus index stays, and the next focus returns to the same item.
  f->focusWidget = MNull;
  if (w) UIWT_SendMessage(w, UIMSG_ID_KILL_FOCUS, 0, 0);
  return 0;
}

MRESULT UIGV_OnSetLocus(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  // The first word is the locus; the words after it are handed on in place as its parameters.
  const MLong *words = (const MLong *)p2;
  return UITB_SetLocus(F(g)->track, words[0], words + 1);
}

MRESULT UIGV_OnSetElasticInterval(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  if (!f->track) return MERR_BAD_STATE;
  // The sign is dropped, in 64 bits because the absolute value of -2147483648 does not fit in 32.
  f->elastic = Sat32(kinetics::Abs64((int64_t)(MInt32)p2));
  // Only the outer limits change: inner limits of -1200 and 0 with an interval of 100 give -1300
  // and 100.
  return ApplyLimits(g, f);
}

constexpr UIEventMapEntry kGridMap[] = {
    {UIMSG_ID_INIT, UIGV_OnInit},
    {UIMSG_ID_ANIM_STATE, UIGV_OnAnimationState},
    {UILCONTAINER_MSG_MOVED, UIGV_OnLayoutMove},
    {UIGV_MSG_SET_COUNT, UIGV_OnSetCount},
    {UIGV_MSG_SET_START_INDEX, UIGV_OnSetStartIndex},
    {UIGV_MSG_GET_START_INDEX, UIGV_OnGetStartIndex},
    {UIGV_MSG_FETCH_ITEM, UIGV_OnFetchItem},
    {UIGV_MSG_GET_CURSOR_POS, UIGV_OnGetCursorPos},
    {UIGV_MSG_GET_CURSOR_LIMIT, UIGV_OnGetCursorLimit},
    {UITBR_MSG_BEGIN, UIGV_OnDragBegin},
    {UITBR_MSG_STOP, UIGV_OnDragEnd},
    {UIMSG_ID_GESTURE_DROP, UIGV_OnFlick},
    {UIMSG_ID_GESTURE_FLICK, UIGV_OnFlick},
    {UIGV_MSG_GET_CACHE_COUNT, UIGV_OnGetCacheCount},
    {UIMSG_ID_DESTROY, UIGV_OnDestroy},
    {UIGV_MSG_SET_CACHE_COUNT, UIGV_OnSetCacheCount},
    {UIGV_MSG_UPDATE, UIGV_OnUpdate},
    {UIGV_MSG_FORCE_UPDATE, UIGV_OnForceUpdate},
    {UIMSG_ID_COMMAND, UIGV_OnCommand},
    {UIGV_MSG_SET_PAGE, UIGV_OnSetPage},
    {UIGV_MSG_OFFSET, UIGV_OnOffset},
    {UIGV_MSG_STOP, UIGV_OnStop},
    {UIGV_MSG_LAYOUT_UNIFORM, UIGV_OnLayoutUniform},
    {UIGV_MSG_SET_ITEM_FOCUS, UIGV_OnSetItemFocus},
    {UIGV_MSG_GET_ITEM_FOCUS, UIGV_OnGetItemFocus},
    {UIMSG_ID_SET_FOCUS, UIGV_OnSetFocus},
    {UIMSG_ID_KILL_FOCUS, UIGV_OnKillFocus},
    {UIMSG_ID_GEOMETRY_CHANGED, UIGV_OnLayoutMove},
    {UIGV_MSG_SET_LOCUS, UIGV_OnSetLocus},
    {UIGV_MSG_SET_ELASTIC_INTERVAL, UIGV_OnSetElasticInterval},
    {0, MNull},
};
// The closing null row is left out of the count, and the assertion below must be changed along
// with the table.
constexpr MInt32 kGridMapCount = (MInt32)(sizeof(kGridMap) / sizeof(kGridMap[0])) - 1;
static_assert(kGridMapCount == 30, "the grid view's map has 30 entries");

}  // namespace

// The cache starts over at item 0 and the limits are recomputed. Called from within an
// announcement, the new count is only stored, and 0 is returned before it takes effect.
MRESULT UIGV_OnSetCount(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  if (p2 < 0 || p2 > 0x7FFFFFFF) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(g);
  return SetCount(g, alive, (MInt32)p2);
}

MRESULT UIGV_OnSetStartIndex(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  if (p2 < 0 || p2 >= f->count) return MERR_INVALID_PARAM;
  if (!f->track) return MERR_BAD_STATE;
  MLong o0 = 0, o1 = 0, i0 = 0, i1 = 0;
  UITB_GetLimit(f->track, &o0, &o1, &i0, &i1);
  // The row of the item, not the item itself, goes to the leading edge. With 3 columns and cells
  // of 150, item 31 lies in row 10, at -1500; an inner limit of -1200 holds it there, and the
  // start index becomes 24.
  int64_t pos = -((int64_t)p2 / f->columns) * f->cellLength;
  if (pos < i0) pos = i0;
  if (pos > i1) pos = i1;
  UITB_SetPos(f->track, Sat32(pos));
  // Rows move and items are announced at the next animation step, not in this call.
  f->scrollState = UIGV_SCROLL_SETTLING;
  return 0;
}

// Computed from the trackball's position, so it may run ahead of the last start index the host was
// told.
MRESULT UIGV_OnGetStartIndex(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = StartIndex(F(g));
  return 0;
}

// An item that is not cached gives a null handle and still returns 0, so the caller must test the
// handle.
MRESULT UIGV_OnFetchItem(MHandle g, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!g || !p2) return MERR_INVALID_PARAM;
  const GridFields *f = F(g);
  MHandle w = MNull;
  for (MInt32 j = 0; j < f->cacheCount && !w; j++)
    if (f->cache[j].index == p1) w = f->cache[j].widget;
  *(MHandle *)p2 = w;
  return 0;
}

MRESULT UIGV_OnOffset(MHandle g, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  const MRESULT res = UITB_Offset(f->track, (MInt32)p2, 0);
  f->scrollState = UIGV_SCROLL_SETTLING;
  return res;
}

MRESULT UIGV_OnStop(MHandle g, QVUI_MsgParam, QVUI_MsgParam) {
  if (!g) return MERR_INVALID_PARAM;
  GridFields *f = F(g);
  // An overshoot finds its way back into the limits by itself.
  if (UITB_GetState(f->track) == UITB_STATE_OVERSHOOT) return 0;
  const MRESULT res = UITB_Stop(f->track);
  // The forced update of the next step brings the cells to where the trackball stopped.
  f->scrollState = UIGV_SCROLL_SETTLING;
  return res;
}

MRESULT UIGridView_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIPanelBlock, GridFields>(hQvcm, 1, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UIGV_Init;
  vt.Destroy = s_UIGV_Destroy;
  vt.OnEvent = UI_GridViewOnEvent;
  vt.SetUserMsgProc = s_UIGV_SetUserMsgProc;
  return 0;
}

// An index outside the table gives null, and so does 30, the closing row.
const UIEventMapEntry *UI_GridViewGetEventEntry(MInt32 index) {
  return index >= 0 && index < kGridMapCount ? &kGridMap[index] : MNull;
}

MInt32 UI_GridViewGetEventEntryCount(void) {
  return kGridMapCount;
}

MRESULT UI_GridViewOnEvent(MHandle g, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kGridMap, kGridMapCount, UI_PanelOnEvent, g, msgId, p1, p2);
}
