// The list view control.
//
// The cache holds N item widgets, N = view length / item length + 2, kept in item order: entry j
// shows item (index of entry 0) + j. Once per frame the list compares the first item in view with
// the one of the last recycling and rotates the cache so that the widgets that stay in view keep
// their items; the others are announced to the host (0xA080) with their new items. The layout
// holds one cell per item; only the cells of cached items hold a widget. The item widgets besides
// the template come from the host when it has a peer of the list (0xA083), else they are copies of
// the template that the UI library loader makes.
//
// The host may call back into the list while an announcement runs. A new item count or a forced
// refill asked for meanwhile is kept and applied once the outermost walk over the cache is done,
// so no walk ever sees the cache or the layout change under it.
#include "ui/controls/uilistview.h"

#include <string.h>

#include <algorithm>

#include "qvui/qverror.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilcell.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/core/uiutils.h"

namespace {

// Trackball settings of the list's bind.
constexpr MInt32 kMaxSpeed = 3000;
constexpr MInt32 kDeceleration = 400;
// Deferred requests applied after one walk, at most this many rounds; the rest waits for the
// next frame.
constexpr int kDeferredRounds = 4;

struct CacheItem {
  MInt32 index;  // -1: shows no item
  MHandle widget;
  MInt32 visible;
};

struct ListFields {
  MInt32 count;
  MInt32 cacheCount;
  MInt32 lastStart;
  MInt32 focusIndex;
  MHandle focusWidget;
  MInt32 hasFocus;
  MInt32 direction;
  MInt32 itemLength;
  UITB_TRACKBALL *track;
  MHandle layout;
  MByte templatePath[UIWT_LEVEL_INFO_SIZE];
  UILCELL_INFO cellTemplate;
  CacheItem *cache;
  MHandle *snapshot;
  // Walks over the cache in progress, and what was asked for meanwhile.
  MInt32 walking;
  MInt32 hasPendingCount;
  MInt32 pendingCount;
  MInt32 pendingRefill;
  MInt32 draining;
};

ListFields *F(MHandle l) {
  return UICTRL_Fields<UIPanelBlock, ListFields>(l);
}

// The view's length along the scroll axis; a negative extent counts as 0.
MInt32 Extent(MHandle l, const ListFields *f) {
  MRECT r = {0, 0, 0, 0};
  UIWT_GetStaticRect(l, &r);
  const int64_t e =
      f->direction == UILAYOUT_HORIZONTAL ? (int64_t)r.right - r.left : (int64_t)r.bottom - r.top;
  return e < 0 ? 0 : kinetics::Sat32(e);
}

MInt32 Position(const ListFields *f) {
  return f->track ? UITB_GetPos(f->track) : 0;
}

// The first item in view: -position / item length.
MInt32 StartIndex(const ListFields *f) {
  if (f->itemLength <= 0) return 0;
  return kinetics::Sat32(-(int64_t)Position(f) / f->itemLength);
}

// The cell template with the application handle and only the container set.
UILCELL_INFO CellWith(MHandle l, const ListFields *f, MHandle widget) {
  UILCELL_INFO c = f->cellTemplate;
  c.memContext = UIWT_GetApp(l);
  c.flags = UILCELL_FLAG_CONTAINER;
  c.container = widget;
  c.nested = MNull;
  return c;
}

struct Limits {
  MInt32 outerMin, outerMax, innerMin, innerMax;
};

// The scroll limits of the view over the layout's length; 0 when the layout could be measured.
MRESULT ComputeLimits(MHandle l, const ListFields *f, Limits *out) {
  MInt32 fixed = 0, variable = 0;
  const MRESULT res = UILayout_GetSideLength(f->layout, &fixed, &variable);
  if (res != 0) return res;
  const MDWord L = (MDWord)Extent(l, f);
  const MDWord T = (MDWord)variable;
  if (L < T) {
    const int64_t inner = (int64_t)L - (int64_t)T;
    out->innerMin = kinetics::Sat32(inner);
    out->outerMin = kinetics::Sat32(inner - (int64_t)(L / 2));
  } else {
    out->innerMin = 0;
    out->outerMin = kinetics::Sat32(-(int64_t)(T / 2));
  }
  out->innerMax = 0;
  out->outerMax = kinetics::Sat32((int64_t)(L / 2));
  return 0;
}

MVoid SetVisible(MHandle w, MInt32 flag) {
  if (w) UIWT_Block(w)->vt.SetVisible(w, flag);
}

// Before an item notification: the widget of the focused item gets the focus, the others lose it.
MVoid FollowFocus(ListFields *f, MHandle widget, MInt32 index) {
  if (!f->hasFocus || !widget) return;
  if (index == f->focusIndex) {
    UIWT_SendMessage(widget, UIMSG_ID_SET_FOCUS, 0, 0);
    f->focusWidget = widget;
  } else {
    UIWT_SendMessage(widget, UIMSG_ID_KILL_FOCUS, 0, 0);
  }
}

// Announces entry j's item to the host; false when the list went meanwhile.
bool Announce(MHandle l, const UICTRL_Alive &alive, MInt32 j, MInt32 start) {
  ListFields *f = F(l);
  const CacheItem item = f->cache[j];
  if (!item.widget) return true;
  FollowFocus(f, item.widget, item.index);
  // The host may have destroyed the widget while it took or lost the focus.
  if (!alive.alive()) return false;
  if (F(l)->cache[j].widget != item.widget) return true;
  UIListItemInfo info = {item.index, start, f->cacheCount};
  UICTRL_Notify(l, UILV_NTF_ITEM, (QVUI_MsgParam)item.widget, (QVUI_MsgParam)&info);
  return alive.alive();
}

// Empties the cells of the cached items, but for the entries that keep their items when entry j
// is to show item first + j (unless all).
MVoid DetachCells(MHandle l, ListFields *f, int64_t first, bool all) {
  const UILCELL_INFO c = CellWith(l, f, MNull);
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    const MInt32 index = f->cache[j].index;
    if (!all && index == first + j) continue;
    if (index >= 0 && index < UILayout_GetCellCount(f->layout))
      UILayout_SetCellInfo(f->layout, index, &c);
  }
}

MVoid DetachAll(MHandle l, ListFields *f) {
  DetachCells(l, f, 0, true);
}

// Puts every cached widget whose item lies in 0 .. n - 1 into its item's cell.
MVoid BindItems(MHandle l, ListFields *f, MInt32 n) {
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    CacheItem &item = f->cache[j];
    if (item.index < 0 || item.index >= n || !item.widget) {
      item.visible = 0;
      continue;
    }
    item.visible = 1;
    const UILCELL_INFO c = CellWith(l, f, item.widget);
    UILayout_SetCellInfo(f->layout, item.index, &c);
    UIWT_SetIndex(item.widget, item.index);
  }
  ((UILAYOUT *)f->layout)->vt.Layout(f->layout);
}

// Shows the widgets of the items in view, hides the others.
MVoid FinalDisplay(MHandle l, ListFields *f, MInt32 n) {
  MInt32 s = StartIndex(f);
  if (s < 0) s = 0;
  const int64_t last = (int64_t)s + Extent(l, f) / f->itemLength + 2;
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    CacheItem &item = f->cache[j];
    if (s <= item.index && item.index <= last && item.index < n) item.visible = 1;
  }
  for (MInt32 j = 0; j < f->cacheCount; j++) SetVisible(f->cache[j].widget, f->cache[j].visible);
}

MRESULT SetCount(MHandle l, const UICTRL_Alive &alive, MInt32 n);
MRESULT Refill(MHandle l, const UICTRL_Alive &alive);

// Applies what the host asked for during the walks; stops when the list went. Walks that run
// meanwhile leave what they defer to this loop.
MVoid RunDeferred(MHandle l, const UICTRL_Alive &alive) {
  if (F(l)->draining) return;
  F(l)->draining = 1;
  for (int round = 0; round < kDeferredRounds && alive.alive(); round++) {
    ListFields *f = F(l);
    if (f->walking) break;
    if (f->hasPendingCount) {
      f->hasPendingCount = 0;
      SetCount(l, alive, f->pendingCount);
    } else if (f->pendingRefill) {
      f->pendingRefill = 0;
      Refill(l, alive);
    } else {
      break;
    }
  }
  if (alive.alive()) F(l)->draining = 0;
}

// Marks a walk over the cache for its lifetime (unless the list went); the outermost one applies
// the deferred requests when it ends.
class Walk {
 public:
  Walk(MHandle l, const UICTRL_Alive &alive) : l_(l), alive_(alive) { F(l)->walking++; }
  ~Walk() {
    if (!alive_.alive()) return;
    if (--F(l_)->walking == 0) RunDeferred(l_, alive_);
  }
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

 private:
  MHandle l_;
  const UICTRL_Alive &alive_;
};

// Gives entry j item first + j wherever it shows another one, announcing the items inside the
// count; false when the list went.
bool Renumber(MHandle l, const UICTRL_Alive &alive, MInt32 first, bool all) {
  for (MInt32 j = 0; j < F(l)->cacheCount; j++) {
    ListFields *f = F(l);
    const int64_t want = (int64_t)first + j;
    CacheItem &item = f->cache[j];
    if (!all && item.index == want) continue;
    item.index = kinetics::Sat32(want);
    if (want >= 0 && want < f->count && !Announce(l, alive, j, first)) return false;
  }
  return true;
}

MRESULT Recycle(MHandle l, const UICTRL_Alive &alive) {
  ListFields *f = F(l);
  // Inside an announcement the frame's recycling is left to the next frame.
  if (f->walking || !f->cache || f->itemLength <= 0) return 0;
  const MInt32 a = StartIndex(f);
  if (a == f->lastStart) return 0;
  Walk walk(l, alive);
  const int64_t b = f->cache[0].index;
  const int64_t N = f->cacheCount;
  CacheItem *c = f->cache;
  if (a > b && a < b + N)
    std::rotate(c, c + (a - b), c + N);
  else if (a < b && b < a + N)
    std::rotate(c, c + (N - (b - a)), c + N);
  // The widgets that stay in view keep their items and cells; the others leave their cells.
  DetachCells(l, f, a, false);
  if (!Renumber(l, alive, a, false)) return 0;
  f = F(l);
  BindItems(l, f, f->count);
  f->lastStart = a;
  FinalDisplay(l, f, f->count);
  return 0;
}

// Inserts cells old .. n - 1 or removes cells old - 1 down to n; a failure undoes what this call
// changed and returns its code.
MRESULT ResizeCells(MHandle l, ListFields *f, MInt32 old, MInt32 n) {
  UILCELL_INFO fresh = f->cellTemplate;
  fresh.memContext = UIWT_GetApp(l);
  fresh.container = MNull;
  fresh.nested = MNull;
  if (n > old) {
    for (MInt32 i = old; i < n; i++) {
      const MRESULT res = UILayout_InsertCell(f->layout, i, &fresh);
      if (res == 0) continue;
      for (MInt32 k = i - 1; k >= old; k--) UILayout_RemoveCell(f->layout, k);
      return res;
    }
    return 0;
  }
  for (MInt32 i = old - 1; i >= n; i--) {
    const MRESULT res = UILayout_RemoveCell(f->layout, i);
    if (res == 0) continue;
    for (MInt32 k = i + 1; k < old; k++) UILayout_InsertCell(f->layout, k, &fresh);
    return res;
  }
  return 0;
}

MRESULT SetCount(MHandle l, const UICTRL_Alive &alive, MInt32 n) {
  ListFields *f = F(l);
  if (n < 0) return MERR_INVALID_PARAM;
  if (!f->layout) return MERR_BAD_STATE;
  if (f->walking) {
    f->hasPendingCount = 1;
    f->pendingCount = n;
    return 0;
  }
  const MInt32 old = f->count;
  if (n == old) return 0;
  const MRESULT res = ResizeCells(l, f, old, n);
  if (res != 0) return res;
  Walk walk(l, alive);
  DetachAll(l, f);
  const MInt32 s = StartIndex(f);
  for (MInt32 j = 0; j < F(l)->cacheCount; j++) {
    f = F(l);
    const int64_t want = (int64_t)s + j;
    CacheItem &item = f->cache[j];
    if (want < n) {
      item.index = kinetics::Sat32(want);
      if (want >= 0 && !Announce(l, alive, j, s)) return 0;
    } else {
      item.index = -1;
      item.visible = 0;
    }
  }
  f = F(l);
  BindItems(l, f, n);
  Limits lim;
  if (ComputeLimits(l, f, &lim) == 0 && f->track)
    UITB_SetLimit(f->track, lim.outerMin, lim.outerMax, lim.innerMin, lim.innerMax);
  if (StartIndex(f) >= n && f->track)
    UITB_SetPos(f->track, kinetics::Sat32((int64_t)f->itemLength * (1 - (int64_t)n)));
  // The entries hold the items from s: the next frame recycles whenever the view's start is
  // another (a start of 0 taken as recycled would leave the items from s in a view moved to 0).
  f->lastStart = s;
  FinalDisplay(l, f, n);
  f->count = n;
  return 0;
}

// Every cached widget gets the item start + j again; those inside the count are announced.
MRESULT Refill(MHandle l, const UICTRL_Alive &alive) {
  ListFields *f = F(l);
  if (f->walking) {
    f->pendingRefill = 1;
    return 0;
  }
  if (!f->cache) return 0;
  Walk walk(l, alive);
  const MInt32 s = StartIndex(f);
  // When the view moved since the last recycling the entries take other items, so their widgets
  // change cells too (else a widget would show its new item in its old item's cell).
  bool moved = false;
  for (MInt32 j = 0; j < f->cacheCount && !moved; j++) moved = f->cache[j].index != (int64_t)s + j;
  if (moved) DetachAll(l, f);
  if (!Renumber(l, alive, s, true) || !moved) return 0;
  f = F(l);
  BindItems(l, f, f->count);
  f->lastStart = s;
  FinalDisplay(l, f, f->count);
  return 0;
}

// Moves the focus to the widget of the focused item, or drops it when that item is not cached.
MVoid MoveFocus(ListFields *f) {
  MHandle target = MNull;
  for (MInt32 j = 0; j < f->cacheCount && !target; j++)
    if (f->cache[j].index == f->focusIndex) target = f->cache[j].widget;
  if (f->focusWidget) UIWT_SendMessage(f->focusWidget, UIMSG_ID_KILL_FOCUS, 0, 0);
  f->focusWidget = target;
  if (target) UIWT_SendMessage(target, UIMSG_ID_SET_FOCUS, 0, 0);
}

MRESULT CropToScreen(MHandle l) {
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(l, &r);
  return UIWT_SetCrop(l, &r);
}

bool IsSub(MHandle l, MHandle w) {
  DMLIList *subs = UIWT_GetSubList(l);
  for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n))
    if (DMLI_Value(subs, n) == w) return true;
  return false;
}

// Asks the host for an item widget; null unless it is a sub-widget of the list not yet cached.
MHandle HostItem(MHandle l, const UICTRL_Alive &alive, MHandle templ, MHandle element,
                 MInt32 made) {
  ListFields *f = F(l);
  UIItemCreateRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.hList = l;
  memcpy(rec.path, f->templatePath, sizeof(rec.path));
  QVUI_UID uid = {};
  UIET_GetUID(element, &uid);
  memcpy(rec.path, &uid, sizeof(uid));
  MChar tag[UIWT_CLASS_NAME_SIZE];
  memset(tag, 0, sizeof(tag));
  UIWT_GetClassName(templ, tag);
  tag[UIWT_CLASS_NAME_SIZE - 1] = 0;
  const size_t n = strnlen(tag, UILV_CLASS_TAG_SIZE - 1);
  memcpy(rec.szClassTag, tag, n);
  MHandle widget = MNull;
  UICTRL_Notify(l, UILV_NTF_CREATE_ITEM, (QVUI_MsgParam)&rec, (QVUI_MsgParam)&widget);
  if (!alive.alive() || !widget || widget == l || !IsSub(l, widget)) return MNull;
  f = F(l);
  for (MInt32 j = 0; j < made; j++)
    if (f->cache[j].widget == widget) return MNull;
  return widget;
}

// Loads a copy of the item template from the UI library under the list; false when the loader
// fails or makes nothing.
bool CopyTemplate(MHandle l, const ListFields *f, MHandle *out) {
  // The template path: the library's UID, the number of IDs in use, the IDs.
  QVUI_UID uid;
  MDWord length = 0;
  MDWord ids[(UIWT_LEVEL_INFO_SIZE - sizeof(uid) - sizeof(length)) / sizeof(MDWord)];
  memcpy(&uid, f->templatePath, sizeof(uid));
  memcpy(&length, f->templatePath + sizeof(uid), sizeof(length));
  memcpy(ids, f->templatePath + sizeof(uid) + sizeof(length), sizeof(ids));
  static_assert(sizeof(uid) + sizeof(length) + sizeof(ids) == UIWT_LEVEL_INFO_SIZE,
                "the template path is a UID, a length and the IDs");
  if (length == 0 || length > sizeof(ids) / sizeof(ids[0])) return false;
  MHandle w = MNull;
  if (UIAPP_LoadWidget(UIWT_GetApp(l), &uid, ids, length, l, MNull, &w) != 0 || !w) return false;
  *out = w;
  return true;
}

MRESULT s_UILV_Init(MHandle l, const UIWidgetInitParam *param) {
  const MRESULT res = VUIP_Init(l, param);
  if (res != 0) return res;
  const UILAYOUT_PARAM *lp = UIP_Block(l)->pLayoutParam;
  if (!lp || lp->cellCount == 0 || !lp->cells) return MERR_BAD_STATE;
  ListFields *f = F(l);
  // The cache size divides by the item length.
  if (lp->cells[0].weight <= 0) return MERR_BAD_STATE;
  f->itemLength = lp->cells[0].weight;
  f->direction = lp->direction;
  f->focusIndex = -1;
  f->count = 0;
  f->lastStart = 0;
  memset(f->templatePath, 0, sizeof(f->templatePath));
  return 0;
}

MRESULT s_UILV_Destroy(MHandle l) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  const MHandle app = UIWT_GetApp(l);
  UTIL_MMemFree(app, f->snapshot);
  f->snapshot = MNull;
  UTIL_MMemFree(app, f->cache);
  f->cache = MNull;
  f->cacheCount = 0;
  return VUIP_Destroy(l);
}

MRESULT s_UILV_SetUserMsgProc(MHandle l, QVUI_FnMsgProc proc) {
  if (!l) return MERR_INVALID_PARAM;
  UIWT_Block(l)->fnUserMsgProc = proc;
  return 0;
}

MRESULT UILV_OnInit(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  f->layout = UIP_Block(l)->hLayout;
  if (!f->layout || f->itemLength <= 0 || f->track) return MERR_BAD_STATE;
  UITBC_CONJOIN *conj = (UITBC_CONJOIN *)UIWT_Block(l)->hConjoin;
  if (!conj) return MERR_BAD_STATE;
  Limits lim = {0, 0, 0, 0};
  ComputeLimits(l, f, &lim);
  UITBC_BINDPARAM bp;
  memset(&bp, 0, sizeof(bp));
  bp.axis = f->direction == UILAYOUT_HORIZONTAL ? UITBC_AXIS_X : UITBC_AXIS_Y;
  bp.outerMin = lim.outerMin;
  bp.outerMax = lim.outerMax;
  bp.innerMin = lim.innerMin;
  bp.innerMax = lim.innerMax;
  bp.maxSpeed = kMaxSpeed;
  bp.deceleration = kDeceleration;
  bp.receiverType = UITBC_RECEIVER_LAYOUT;
  bp.receiverId = (intptr_t)f->layout;
  bp.receiverTarget = f->layout;
  MHandle bind = UITBC_CreateBind(conj, &bp);
  if (!bind) return MERR_BAD_STATE;
  f->track = UITBC_GetTrack(bind);
  UIWT_SetDragStyle(l, UIWT_DRAG_TOUCH);
  MHandle templ = UIWT_GetSubByIndex(l, 0);
  if (templ) memcpy(f->templatePath, UIWT_GetLevelInfo(templ), sizeof(f->templatePath));
  if (UILayout_GetCellInfo(f->layout, 0, &f->cellTemplate) != 0) return MERR_BAD_STATE;
  UILayout_RemoveAll(f->layout);

  const MDWord N = (MDWord)Extent(l, f) / (MDWord)f->itemLength + 2;
  UICTRL_Alive alive(l);
  if (templ && (uint64_t)N * sizeof(CacheItem) <= 0x7FFFFFFFu) {
    f->cache = (CacheItem *)UTIL_MMemAlloc(UIWT_GetApp(l), N * (MDWord)sizeof(CacheItem));
    if (f->cache) {
      memset(f->cache, 0, N * sizeof(CacheItem));
      f->cacheCount = (MInt32)N;
      for (MDWord i = 0; i < N; i++) f->cache[i].index = (MInt32)i;
      f->cache[0].widget = templ;
      SetVisible(templ, 0);
      for (MDWord i = 1; i < N; i++) {
        MHandle element = UIWT_GetElementByIndex(templ, 0);
        if (!element) break;
        // A host peer makes the item widgets; without one the loader copies the template.
        MHandle w = MNull;
        if (UIWT_GetVersion(l) == UIWT_VERSION_PEER) {
          w = HostItem(l, alive, templ, element, (MInt32)i);
          if (!alive.alive()) return 0;
        } else if (!CopyTemplate(l, F(l), &w)) {
          break;
        }
        f = F(l);
        if (!w) continue;
        f->cache[i].widget = w;
        SetVisible(w, 0);
      }
    }
  }
  CropToScreen(l);
  return SetCount(l, alive, F(l)->count);
}

MRESULT UILV_OnGetCursorPos(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = Position(F(l));
  return 0;
}

MRESULT UILV_OnGetCursorLimit(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!l || !p1 || !p2) return MERR_INVALID_PARAM;
  MLong o0 = 0, o1 = 0, i0 = 0, i1 = 0;
  const MRESULT res = UITB_GetLimit(F(l)->track, &o0, &o1, &i0, &i1);
  if (res != 0) return res;
  *(MInt32 *)p1 = i0;
  *(MInt32 *)p2 = i1;
  return 0;
}

MRESULT UILV_OnAnimationState(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  if ((p1 & 0xFFFF) != UIMSG_ANIM_STEP) return 0;
  UICTRL_Alive alive(l);
  // What the last frame's walks left over comes first.
  RunDeferred(l, alive);
  if (!alive.alive()) return 0;
  return Recycle(l, alive);
}

MRESULT UILV_OnDragBegin(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  UICTRL_Notify(l, UILV_NTF_DRAG_BEGIN, 0, (QVUI_MsgParam)l);
  return 0;
}

MRESULT UILV_OnDragEnd(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  UICTRL_Notify(l, UILV_NTF_DRAG_END, 0, (QVUI_MsgParam)l);
  return 0;
}

MRESULT UILV_OnLayoutMove(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  return CropToScreen(l);
}

MRESULT UILV_OnIsStatic(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = UITB_IsStatic(F(l)->track);
  return 0;
}

MRESULT UILV_OnFitStartItem(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  const int64_t len = f->itemLength;
  const int64_t pos = len > 0 ? len * -(-(int64_t)Position(f) / len) : 0;
  return UITB_SetPos(f->track, kinetics::Sat32(pos));
}

MRESULT UILV_OnMeasureItem(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  MRECT *r = (MRECT *)p2;
  if (UILayout_GetCellRect(F(l)->layout, (MInt32)p1, r) != 0) *r = MRECT{0, 0, 0, 0};
  return 0;
}

MRESULT UILV_OnGetCachedItem(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!l || !p1 || !p2) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  const MHandle app = UIWT_GetApp(l);
  *(MInt32 *)p1 = f->cacheCount;
  UTIL_MMemFree(app, f->snapshot);
  f->snapshot = MNull;
  *(MHandle **)p2 = MNull;
  if (f->cacheCount <= 0) return 0;
  f->snapshot = (MHandle *)UTIL_MMemAlloc(app, (MDWord)f->cacheCount * (MDWord)sizeof(MHandle));
  if (!f->snapshot) return MERR_NO_MEMORY;
  for (MInt32 j = 0; j < f->cacheCount; j++) f->snapshot[j] = f->cache[j].widget;
  *(MHandle **)p2 = f->snapshot;
  return 0;
}

MRESULT UILV_OnSetItemFocus(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  const MInt32 index = (MInt32)p2;
  if (p2 < 0 || p2 >= f->count) return MERR_INVALID_PARAM;
  if (!UITB_IsStatic(f->track)) return MERR_BAD_STATE;
  if (index == f->focusIndex) return 0;
  f->focusIndex = index;
  if (f->hasFocus) MoveFocus(f);
  return 0;
}

MRESULT UILV_OnGetItemFocus(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = F(l)->focusIndex;
  return 0;
}

MRESULT UILV_OnSetFocus(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  f->hasFocus = 1;
  if (!f->cache) return MERR_INVALID_PARAM;
  MoveFocus(f);
  return 0;
}

MRESULT UILV_OnKillFocus(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  f->hasFocus = 0;
  if (f->focusWidget) UIWT_SendMessage(f->focusWidget, UIMSG_ID_KILL_FOCUS, 0, 0);
  return 0;
}

constexpr UIEventMapEntry kListMap[] = {
    {UIMSG_ID_INIT, UILV_OnInit},
    {UILV_MSG_SET_ITEM_COUNT, UILV_OnSetItemCount},
    {UILV_MSG_GET_CURSOR_POS, UILV_OnGetCursorPos},
    {UILV_MSG_GET_CURSOR_LIMIT, UILV_OnGetCursorLimit},
    {UIMSG_ID_ANIM_STATE, UILV_OnAnimationState},
    {UILV_MSG_SET_START_INDEX, UILV_OnSetStartIndex},
    {UITBR_MSG_BEGIN, UILV_OnDragBegin},
    {UITBR_MSG_STOP, UILV_OnDragEnd},
    {UILV_MSG_FETCH_ITEM, UILV_OnFetchItem},
    {UILV_MSG_GET_START_INDEX, UILV_OnGetStartIndex},
    {UILCONTAINER_MSG_MOVED, UILV_OnLayoutMove},
    {UILV_MSG_IS_STATIC, UILV_OnIsStatic},
    {UILV_MSG_FIT_START_ITEM, UILV_OnFitStartItem},
    {UILV_MSG_MEASURE_ITEM, UILV_OnMeasureItem},
    {UILV_MSG_LAYOUT_OFFSET, UILV_OnLayoutOffset},
    {UILV_MSG_LAYOUT_UNIFORM, UILV_OnLayoutUniform},
    {UILV_MSG_LAYOUT_STOP, UILV_OnLayoutStop},
    {UILV_MSG_FORCE_UPDATE, UILV_OnForceUpdate},
    {UILV_MSG_GET_CACHED_ITEMS, UILV_OnGetCachedItem},
    {UILV_MSG_SET_ITEM_FOCUS, UILV_OnSetItemFocus},
    {UILV_MSG_GET_ITEM_FOCUS, UILV_OnGetItemFocus},
    {UIMSG_ID_SET_FOCUS, UILV_OnSetFocus},
    {UIMSG_ID_KILL_FOCUS, UILV_OnKillFocus},
    {UIMSG_ID_GEOMETRY_CHANGED, UILV_OnLayoutMove},
    {0, MNull},
};
constexpr MInt32 kListMapCount = (MInt32)(sizeof(kListMap) / sizeof(kListMap[0])) - 1;
static_assert(kListMapCount == 24, "the list view's map has 24 entries");

}  // namespace

MRESULT UILV_OnSetItemCount(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l) return MERR_INVALID_PARAM;
  if (p2 < 0 || p2 > 0x7FFFFFFF) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(l);
  return SetCount(l, alive, (MInt32)p2);
}

MRESULT UILV_OnSetStartIndex(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l) return MERR_INVALID_PARAM;
  ListFields *f = F(l);
  if (p2 < 0 || p2 >= f->count) return MERR_INVALID_PARAM;
  if (!f->track) return MERR_BAD_STATE;
  UITB_SetPos(f->track, kinetics::Sat32(-(int64_t)p2 * f->itemLength));
  return 0;
}

MRESULT UILV_OnGetStartIndex(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  *(MInt32 *)p2 = StartIndex(F(l));
  return 0;
}

MRESULT UILV_OnFetchItem(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!l || !p2) return MERR_INVALID_PARAM;
  const ListFields *f = F(l);
  for (MInt32 j = 0; j < f->cacheCount; j++)
    if (f->cache[j].index == p1) {
      *(MHandle *)p2 = f->cache[j].widget;
      break;
    }
  return 0;
}

MRESULT UILV_OnLayoutOffset(MHandle l, QVUI_MsgParam, QVUI_MsgParam p2) {
  if (!l) return MERR_INVALID_PARAM;
  return UITB_Offset(F(l)->track, (MInt32)p2, 0);
}

MRESULT UILV_OnLayoutUniform(MHandle l, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (!l) return MERR_INVALID_PARAM;
  const MInt32 duration = (MInt32)p1;
  if (duration == 0) return MERR_INVALID_PARAM;
  const MInt32 distance = (MInt32)p2;
  return UITB_UniformOffset(F(l)->track, distance,
                            kinetics::Sat32((int64_t)distance * 1000 / duration));
}

MRESULT UILV_OnLayoutStop(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  return UITB_Stop(F(l)->track);
}

MRESULT UILV_OnForceUpdate(MHandle l, QVUI_MsgParam, QVUI_MsgParam) {
  if (!l) return MERR_INVALID_PARAM;
  UICTRL_Alive alive(l);
  return Refill(l, alive);
}

MVoid UILV_ForgetItem(MHandle l, MHandle widget) {
  if (!l || !widget) return;
  ListFields *f = F(l);
  if (f->focusWidget == widget) f->focusWidget = MNull;
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    CacheItem &item = f->cache[j];
    if (item.widget != widget) continue;
    // Only the cell of a cached item may hold its widget.
    UILCELL_INFO cell;
    memset(&cell, 0, sizeof(cell));
    if (item.index >= 0 && item.index < UILayout_GetCellCount(f->layout) &&
        UILayout_GetCellInfo(f->layout, item.index, &cell) == 0 && cell.container == widget) {
      const UILCELL_INFO empty = CellWith(l, f, MNull);
      UILayout_SetCellInfo(f->layout, item.index, &empty);
    }
    item.widget = MNull;
    item.visible = 0;
  }
  for (MInt32 j = 0; f->snapshot && j < f->cacheCount; j++)
    if (f->snapshot[j] == widget) f->snapshot[j] = MNull;
}

MRESULT UILV_CreateComponent(MHandle hQvcm, MVoid **object) {
  const MRESULT res = UICTRL_Create<UIPanelBlock, ListFields>(hQvcm, 1, object);
  if (res != 0) return res;
  UIWidgetInterface &vt = UIWT_Block(*object)->vt;
  vt.Init = s_UILV_Init;
  vt.Destroy = s_UILV_Destroy;
  vt.OnEvent = UI_ListViewOnEvent;
  vt.SetUserMsgProc = s_UILV_SetUserMsgProc;
  return 0;
}

const UIEventMapEntry *UI_ListViewGetEventEntry(MInt32 index) {
  return index >= 0 && index < kListMapCount ? &kListMap[index] : MNull;
}

MInt32 UI_ListViewGetEventEntryCount(void) {
  return kListMapCount;
}

MRESULT UI_ListViewOnEvent(MHandle l, MDWord msgId, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  return UIWT_MapOnEvent(kListMap, kListMapCount, UI_PanelOnEvent, l, msgId, p1, p2);
}
