// The grid view's cache: the item widgets, their rows' recycling, the updates that follow the
// trackball, the item task and the walks over the cache.
//
// The cache holds N item widgets (a multiple of the columns) in item order: entry j shows item
// (index of entry 0) + j, so the cache covers whole rows. The light layout places the widgets of
// the cached items that exist; its variable side follows the trackball once per frame. When the
// cache no longer reaches a row beyond either edge of the view, whole rows move from the other
// end and are marked for announcement; the item task announces marked entries (0xA070) until
// 10 ms of host time have passed in one run, and an update announces the marked entries in view
// at once.
//
// The host may call back into the grid while an announcement runs. A new item count, a forced
// refill or update and a new cache count asked for meanwhile are kept and applied once the
// outermost walk over the cache is done, so no walk ever sees the cache or the layout change
// under it.
#include <string.h>

#include <algorithm>

#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "ui/controls/kinetics_num.h"
#include "ui/controls/uigridview_priv.h"
#include "ui/core/uiutils.h"

namespace uigv {

using kinetics::Sat32;

// Deferred requests applied after one walk, at most this many rounds; the rest waits for the
// next frame.
constexpr int kDeferredRounds = 4;
// The largest cache the grid allocates.
constexpr uint64_t kMaxCacheBytes = 0x7FFFFFFFu;

// A rectangle's extent along the scroll axis; a negative one counts as 0.
static MInt32 AlongAxis(const GridFields *f, const MRECT &r) {
  const int64_t e = Horizontal(f) ? (int64_t)r.right - r.left : (int64_t)r.bottom - r.top;
  return e < 0 ? 0 : Sat32(e);
}

// S: the screen rectangle's extent along the scroll axis.
static MInt32 ScreenExtent(MHandle g, const GridFields *f) {
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(g, &r);
  return AlongAxis(f, r);
}

// V: the relative rectangle's extent along the scroll axis.
MInt32 ViewExtent(MHandle g, const GridFields *f) {
  MRECT r = {0, 0, 0, 0};
  UIWT_GetRelativeRect(g, &r);
  return AlongAxis(f, r);
}

// Whole rows of the screen extent.
MInt32 RowsInView(MHandle g, const GridFields *f) {
  return ScreenExtent(g, f) / f->cellLength;
}

MInt32 Position(const GridFields *f) {
  return f->track ? UITB_GetPos(f->track) : 0;
}

// The first item of the first row in view, never below 0.
MInt32 StartIndex(const GridFields *f) {
  if (f->cellLength <= 0) return 0;
  const int64_t s = (int64_t)f->columns * (-(int64_t)Position(f) / f->cellLength);
  return s < 0 ? 0 : Sat32(s);
}

static bool InRange(const GridFields *f, MInt32 index) {
  return index >= 0 && index < f->count;
}

static MInt32 Announced(const GridFields *f) {
  return f->cacheCount < f->count ? f->cacheCount : f->count;
}

// The scroll limits of the view over the content; paging makes the content a whole number of
// pages long.
MRESULT CalcLimits(MHandle g, const GridFields *f, Limits *out) {
  MInt32 fixed = 0, variable = 0;
  const MRESULT res = UILALI_GetSideLength(f->lali, &fixed, &variable);
  if (res != 0) return res;
  const int64_t V = ViewExtent(g, f);
  int64_t T = variable;
  if (f->pageRows > 0) {
    const int64_t p = f->pageRows;
    const int64_t rows = kinetics::CeilDiv(f->count, f->columns);
    if (rows % p != 0 && rows > p) T = (int64_t)f->cellLength * kinetics::CeilDiv(rows, p) * p;
  }
  out->innerMax = 0;
  out->outerMax = f->elastic;
  out->innerMin = V < T ? Sat32(V - T) : 0;
  out->outerMin = Sat32((int64_t)out->innerMin - f->elastic);
  return 0;
}

MRESULT ApplyLimits(MHandle g, const GridFields *f) {
  Limits lim;
  const MRESULT res = CalcLimits(g, f, &lim);
  if (res != 0) return res;
  return UITB_SetLimit(f->track, lim.outerMin, lim.outerMax, lim.innerMin, lim.innerMax);
}

static MVoid SetVisible(MHandle w, MInt32 flag) {
  if (w) UIWT_Block(w)->vt.SetVisible(w, flag);
}

MRESULT CropToScreen(MHandle g) {
  MRECT r = {0, 0, 0, 0};
  UIWT_GetScreenRect(g, &r);
  return UIWT_SetCrop(g, &r);
}

// Before an item notification: the widget of the focused item gets the focus, the others lose it.
static MVoid FollowFocus(GridFields *f, MHandle widget, MInt32 index) {
  if (!f->hasFocus || !widget) return;
  if (index == f->focusIndex) {
    UIWT_SendMessage(widget, UIMSG_ID_SET_FOCUS, 0, 0);
    f->focusWidget = widget;
  } else {
    UIWT_SendMessage(widget, UIMSG_ID_KILL_FOCUS, 0, 0);
  }
}

// Moves the focus to the widget of the focused item, or drops it when that item is not cached.
MVoid MoveFocus(GridFields *f) {
  MHandle target = MNull;
  for (MInt32 j = 0; j < f->cacheCount && !target; j++)
    if (f->cache[j].index == f->focusIndex) target = f->cache[j].widget;
  if (f->focusWidget) UIWT_SendMessage(f->focusWidget, UIMSG_ID_KILL_FOCUS, 0, 0);
  f->focusWidget = target;
  if (target) UIWT_SendMessage(target, UIMSG_ID_SET_FOCUS, 0, 0);
}

// Announces entry j's item (its pending flag cleared first); false when the grid went.
static bool Announce(MHandle g, const UICTRL_Alive &alive, MInt32 j) {
  GridFields *f = F(g);
  CacheItem &e = f->cache[j];
  e.pending = 0;
  const MInt32 index = e.index;
  MHandle w = e.widget;
  if (!w) return true;
  FollowFocus(f, w, index);
  // The host may have destroyed the widget while it took or lost the focus.
  if (!alive.alive()) return false;
  f = F(g);
  if (f->cache[j].widget != w) return true;
  UIListItemInfo info = {index, StartIndex(f), Announced(f)};
  UICTRL_Notify(g, UIGV_NTF_ITEM, (QVUI_MsgParam)w, (QVUI_MsgParam)&info);
  return alive.alive();
}

static MVoid DetachAll(GridFields *f) {
  UILALI_DetachAll(f->lali);
}

// Puts every cached widget whose item exists into its cell, with its item index.
static MVoid AttachInRange(GridFields *f) {
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    const CacheItem &e = f->cache[j];
    if (!InRange(f, e.index) || !e.widget) continue;
    const UILALI_CELL cell = {e.index, e.widget, 0, 0};
    UILALI_AttachCell(f->lali, &cell);
    UIWT_SetIndex(e.widget, e.index);
  }
}

// Applies what the host asked for during the walks; stops when the grid went. Walks that run
// meanwhile leave what they defer to this loop. A cache count waits until the item task is done.
MVoid RunDeferred(MHandle g, const UICTRL_Alive &alive) {
  if (F(g)->draining) return;
  F(g)->draining = 1;
  for (int round = 0; round < kDeferredRounds && alive.alive(); round++) {
    GridFields *f = F(g);
    if (f->walking) break;
    if (f->hasPendingCache && !f->taskRegistered) {
      f->hasPendingCache = 0;
      SetCacheCount(g, alive, f->pendingCache);
    } else if (f->hasPendingCount) {
      f->hasPendingCount = 0;
      SetCount(g, alive, f->pendingCount);
    } else if (f->pendingRefill) {
      f->pendingRefill = 0;
      Refill(g, alive);
    } else if (f->pendingUpdate) {
      f->pendingUpdate = 0;
      Update(g, alive, true);
    } else {
      break;
    }
  }
  if (alive.alive()) F(g)->draining = 0;
}

// Marks a walk over the cache for its lifetime (unless the grid went); the outermost one applies
// the deferred requests when it ends.
namespace {

class Walk {
 public:
  Walk(MHandle g, const UICTRL_Alive &alive) : g_(g), alive_(alive) { F(g)->walking++; }
  ~Walk() {
    if (!alive_.alive()) return;
    if (--F(g_)->walking == 0) RunDeferred(g_, alive_);
  }
  Walk(const Walk &) = delete;
  Walk &operator=(const Walk &) = delete;

 private:
  MHandle g_;
  const UICTRL_Alive &alive_;
};

}  // namespace

static MRESULT s_UIGV_SendMsgTask(MVoid *user);

MVoid UnregisterTask(MHandle g, GridFields *f) {
  if (!f->taskRegistered) return;
  QVUI_UnregisterTask(UIWT_GetApp(g), f->taskHandle);
  f->taskRegistered = 0;
  f->taskHandle = 0;
}

static MVoid RegisterTask(MHandle g, GridFields *f) {
  UnregisterTask(g, f);
  MInt32 handle = 0;
  if (QVUI_RegisterTask(UIWT_GetApp(g), UIGV_TASK_PRIORITY, g, s_UIGV_SendMsgTask, &handle) != 0)
    return;
  f->taskHandle = handle;
  f->taskRegistered = 1;
}

// Announces the marked entries whose items exist, until more than the budget of host time has
// passed; unregisters itself once none is left.
static MRESULT s_UIGV_SendMsgTask(MVoid *user) {
  MHandle g = (MHandle)user;
  if (!g) return 0;
  if (F(g)->walking) return 0;
  UICTRL_Alive alive(g);
  const MDWord t0 = MGetCurTimeStamp();
  {
    Walk walk(g, alive);
    for (MInt32 j = 0; j < F(g)->cacheCount; j++) {
      GridFields *f = F(g);
      if (!f->cache[j].pending || !InRange(f, f->cache[j].index)) continue;
      if (!Announce(g, alive, j)) return 0;
      if (MGetCurTimeStamp() - t0 > UIGV_TASK_BUDGET_MS) return 0;
    }
    UnregisterTask(g, F(g));
  }
  return 0;
}

// Row recycling, tail to head: the last k entries become the k items before entry 0's. The
// entries turn in place, so a recycling needs no memory.
static MRESULT TailToHead(MHandle g, GridFields *f, int64_t rows) {
  const int64_t N = f->cacheCount;
  CacheItem *c = f->cache;
  const int64_t first = c[0].index;
  int64_t k = rows * f->columns;
  if (k > first) k = first;
  if (k <= 0) return 0;
  if (k >= N) {
    for (int64_t i = 0; i < N; i++) c[i].index = Sat32(c[i].index - k);
  } else {
    for (int64_t i = N - k; i < N; i++)
      if ((int64_t)c[i].index - N < 0) return MERR_BAD_STATE;
    std::rotate(c, c + (N - k), c + N);
    for (int64_t i = 0; i < k; i++) {
      c[i].index = Sat32((int64_t)c[i].index - N);
      c[i].visible = 1;
    }
  }
  const int64_t marked = k < N ? k : N;
  for (int64_t i = 0; i < marked; i++)
    if (InRange(f, c[i].index)) c[i].pending = 1;
  RegisterTask(g, f);
  return 0;
}

// Row recycling, head to tail: the first k entries become the k items after the last entry's;
// the cache stops at the end of the last row.
static MRESULT HeadToTail(MHandle g, GridFields *f, int64_t rows) {
  const int64_t N = f->cacheCount;
  CacheItem *c = f->cache;
  const int64_t last = c[N - 1].index;
  const int64_t cols = f->columns, n = f->count;
  int64_t k = rows * cols;
  if (last + k > n) k = n % cols != 0 ? cols * (n / cols + 1) - last - 1 : n - last - 1;
  if (k <= 0) return 0;
  if (k >= N) {
    for (int64_t i = 0; i < N; i++) c[i].index = Sat32(c[i].index + k);
  } else {
    std::rotate(c, c + k, c + N);
    for (int64_t i = N - k; i < N; i++) {
      c[i].index = Sat32((int64_t)c[i].index + N);
      if (c[i].index >= n) c[i].visible = 0;
    }
  }
  for (int64_t i = k < N ? N - k : 0; i < N; i++)
    if (InRange(f, c[i].index)) c[i].pending = 1;
  RegisterTask(g, f);
  return 0;
}

// The leading and trailing edges of a rectangle along the scroll axis.
static int64_t Lead(const GridFields *f, const MRECT &r) {
  return Horizontal(f) ? r.left : r.top;
}
static int64_t Trail(const GridFields *f, const MRECT &r) {
  return Horizontal(f) ? r.right : r.bottom;
}

// Rows to move so that the cache reaches one row beyond the edge: |(length - d) / length + 1|.
static int64_t RowsFor(const GridFields *f, int64_t d) {
  const int64_t r = ((int64_t)f->cellLength - d) / f->cellLength + 1;
  return r < 0 ? -r : r;
}

// Moves rows from one end of the cache to the other when the cache no longer reaches a row
// beyond the view; the recycling's result (0 without one).
static MRESULT Recycle(MHandle g, GridFields *f) {
  if (f->cacheCount <= 0) return 0;
  MRECT screen = {0, 0, 0, 0};
  UIWT_GetScreenRect(g, &screen);
  const MRECT view = {0, 0, screen.right - screen.left, screen.bottom - screen.top};
  const CacheItem &head = f->cache[0];
  const CacheItem &tail = f->cache[f->cacheCount - 1];
  MRECT cell = {0, 0, 0, 0};
  UILALI_GetCellRect(f->lali, head.index, &cell);
  const int64_t d0 = Lead(f, view) - Lead(f, cell);
  int direction = 0;
  int64_t rows = 0;
  if (head.index > 0 && d0 < f->cellLength) {
    direction = -1;
    rows = RowsFor(f, d0);
  } else {
    UILALI_GetCellRect(f->lali, tail.index, &cell);
    const int64_t d1 = Trail(f, cell) - Trail(f, view);
    if ((int64_t)tail.index < (int64_t)f->count - 1 && d1 < f->cellLength) {
      direction = 1;
      rows = RowsFor(f, d1);
    }
  }
  if (direction == 0) return 0;
  DetachAll(f);
  const MRESULT res = direction < 0 ? TailToHead(g, f, rows) : HeadToTail(g, f, rows);
  AttachInRange(f);
  UILALI_Layout(f->lali);
  f->displayPending = 1;
  return res;
}

// Follows the trackball, recycles rows, tells a new start index, and (when forced or when the
// display changed) shows the items in view and announces the marked ones among them.
MRESULT Update(MHandle g, const UICTRL_Alive &alive, bool force) {
  GridFields *f = F(g);
  if (!f->lali || !f->track || !f->cache) return 0;
  if (f->walking) {
    // Inside an announcement: a forced update waits for the walk, the frame's for the next frame.
    if (force) f->pendingUpdate = 1;
    return 0;
  }
  Walk walk(g, alive);
  const MInt32 pos = Position(f);
  const MInt32 d = Sat32((int64_t)pos - f->lastPos);
  if (d != 0 || force) {
    UILALI_OffsetVariableSide(f->lali, d);
    if (force)
      UILALI_ForceLayout(f->lali);
    else
      UILALI_Layout(f->lali);
  }
  f->lastPos = pos;
  const MRESULT recycled = Recycle(g, f);
  const MInt32 s = StartIndex(f);
  if (s != f->lastStart) {
    f->lastStart = s;
    f->displayPending = 1;
    UICTRL_Notify(g, UIGV_NTF_START_INDEX, (QVUI_MsgParam)g, (QVUI_MsgParam)s);
    if (!alive.alive()) return 0;
    f = F(g);
  }
  if (!force && !f->displayPending) return recycled;
  f->displayPending = 0;
  const int64_t window = (int64_t)f->columns * (RowsInView(g, f) + 2);
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    CacheItem &e = f->cache[j];
    e.visible = e.index >= s && e.index <= s + window - 1 && e.index < f->count;
    SetVisible(e.widget, e.visible);
  }
  for (MInt32 j = 0; j < F(g)->cacheCount; j++) {
    f = F(g);
    const CacheItem &e = f->cache[j];
    if (!e.visible || !e.pending || !InRange(f, e.index)) continue;
    if (!Announce(g, alive, j)) return 0;
  }
  return recycled;
}

MRESULT SetCount(MHandle g, const UICTRL_Alive &alive, MInt32 n) {
  GridFields *f = F(g);
  if (n < 0) return MERR_INVALID_PARAM;
  if (!f->lali || !f->track || !f->cache) return MERR_BAD_STATE;
  if (f->walking) {
    f->hasPendingCount = 1;
    f->pendingCount = n;
    return 0;
  }
  DetachAll(f);
  UILALI_SetCellCount(f->lali, n);
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    f->cache[j].index = j;
    f->cache[j].pending = j < n;
  }
  RegisterTask(g, f);
  f->count = n;
  AttachInRange(f);
  UILALI_Layout(f->lali);
  ApplyLimits(g, f);
  Update(g, alive, true);
  if (alive.alive()) F(g)->scrollState = UIGV_SCROLL_IDLE;
  return 0;
}

// Every cached entry whose item exists is announced again with its item.
MRESULT Refill(MHandle g, const UICTRL_Alive &alive) {
  GridFields *f = F(g);
  if (f->walking) {
    f->pendingRefill = 1;
    return 0;
  }
  if (!f->cache) return 0;
  Walk walk(g, alive);
  for (MInt32 j = 0; j < F(g)->cacheCount; j++) {
    if (!InRange(F(g), F(g)->cache[j].index)) continue;
    if (!Announce(g, alive, j)) return 0;
  }
  return 0;
}

static bool IsSub(MHandle g, MHandle w) {
  DMLIList *subs = UIWT_GetSubList(g);
  for (DMLINode *n = DMLI_Begin(subs); n; n = DMLI_Next(subs, n))
    if (DMLI_Value(subs, n) == w) return true;
  return false;
}

static bool Holds(const CacheItem *items, MInt32 count, MHandle w) {
  for (MInt32 j = 0; j < count; j++)
    if (items[j].widget == w) return true;
  return false;
}

// An item widget from the host (version 2 grids) or a copy of the template. 0 and the widget
// (null when the host handed back none that may serve: not a sub-widget of the grid, or cached
// already); a load's error.
static MRESULT MakeItem(MHandle g, const UICTRL_Alive &alive, MHandle templ, const CacheItem *made,
                        MInt32 madeCount, const CacheItem *old, MInt32 oldCount, MHandle *out) {
  *out = MNull;
  MHandle element = UIWT_GetElementByIndex(templ, 0);
  if (!element) return MERR_BAD_STATE;
  GridFields *f = F(g);
  if (UIWT_GetVersion(g) != UIWT_VERSION_PEER) {
    const TemplatePath &p = f->templatePath;
    const bool hasUid = p.uid[0] | p.uid[1] | p.uid[2] | p.uid[3];
    const MDWord length = p.length < 20 ? p.length : 20;
    return UIAPP_LoadWidget(UIWT_GetApp(g), hasUid ? (const QVUI_UID *)p.uid : MNull, p.ids, length,
                            g, MNull, out);
  }
  UIItemCreateRecord rec;
  memset(&rec, 0, sizeof(rec));
  rec.hList = g;
  memcpy(rec.path, &f->templatePath, sizeof(rec.path));
  QVUI_UID uid = {};
  UIET_GetUID(element, &uid);
  memcpy(rec.path, &uid, sizeof(uid));
  MChar tag[UIWT_CLASS_NAME_SIZE];
  memset(tag, 0, sizeof(tag));
  UIWT_GetClassName(templ, tag);
  memcpy(rec.szClassTag, tag, strnlen(tag, UILV_CLASS_TAG_SIZE - 1));
  MHandle widget = MNull;
  UIWT_SendMessage(g, UIGV_NTF_CREATE_ITEM, (QVUI_MsgParam)&rec, (QVUI_MsgParam)&widget);
  if (!alive.alive()) return 0;
  if (!widget || widget == g || !IsSub(g, widget) || Holds(made, madeCount, widget) ||
      Holds(old, oldCount, widget))
    return 0;
  *out = widget;
  return 0;
}

// The checked size of a cache of n entries; false when it does not fit.
static bool CacheBytes(int64_t n, MDWord *bytes) {
  if (n <= 0 || (uint64_t)n > kMaxCacheBytes / sizeof(CacheItem)) return false;
  *bytes = (MDWord)((uint64_t)n * sizeof(CacheItem));
  return true;
}

// The first cache: p entries, entry 0 the template.
static MRESULT CreateCache(MHandle g, const UICTRL_Alive &alive, MInt32 p) {
  GridFields *f = F(g);
  if (p <= 0) return MERR_BAD_STATE;
  const int64_t spare = (int64_t)p / f->columns - RowsInView(g, f) - 1;
  MDWord bytes = 0;
  if (!CacheBytes(p, &bytes)) return MERR_NO_MEMORY;
  MHandle templ = UIWT_GetSubByIndex(g, 0);
  if (!templ) return MERR_BAD_STATE;
  CacheItem *cache = (CacheItem *)UTIL_MMemAlloc(UIWT_GetApp(g), bytes);
  if (!cache) return MERR_NO_MEMORY;
  memset(cache, 0, bytes);
  f->cache = cache;
  f->cacheCount = p;
  f->spareRows = spare < 0 ? 0 : Sat32(spare);
  for (MInt32 i = 0; i < p; i++) cache[i].index = i;
  cache[0].widget = templ;
  SetVisible(templ, 0);
  Walk walk(g, alive);
  for (MInt32 i = 1; i < p; i++) {
    MHandle w = MNull;
    const MRESULT res = MakeItem(g, alive, templ, F(g)->cache, i, MNull, 0, &w);
    if (!alive.alive()) return 0;
    if (res != 0) return res;
    F(g)->cache[i].widget = w;
    SetVisible(w, 0);
  }
  return 0;
}

// A larger cache: the new entries take the items after the last cached one.
static MRESULT GrowCache(MHandle g, const UICTRL_Alive &alive, MInt32 n) {
  GridFields *f = F(g);
  MDWord bytes = 0;
  if (!CacheBytes(n, &bytes)) return MERR_NO_MEMORY;
  MHandle templ = UIWT_GetSubByIndex(g, 0);
  if (!templ) return MERR_BAD_STATE;
  CacheItem *fresh = (CacheItem *)UTIL_MMemAlloc(UIWT_GetApp(g), bytes);
  if (!fresh) return MERR_NO_MEMORY;
  memset(fresh, 0, bytes);
  const MInt32 old = f->cacheCount;
  memcpy(fresh, f->cache, (size_t)old * sizeof(CacheItem));
  const int64_t last = f->cache[old - 1].index;
  for (MInt32 i = old; i < n; i++) fresh[i].index = Sat32(last + 1 + (i - old));
  MRESULT res = 0;
  {
    Walk walk(g, alive);
    for (MInt32 i = old; i < n && res == 0; i++) {
      MHandle w = MNull;
      res = MakeItem(g, alive, templ, fresh + old, i - old, F(g)->cache, old, &w);
      if (!alive.alive()) {
        UTIL_MMemFree(UIWT_GetApp(g), fresh);
        return 0;
      }
      fresh[i].widget = w;
      SetVisible(w, 0);
    }
    // The entries not made stay empty; the cache keeps whole rows.
    f = F(g);
    UTIL_MMemFree(UIWT_GetApp(g), f->cache);
    f->cache = fresh;
    f->cacheCount = n;
    const int64_t spare = (int64_t)n / f->columns - RowsInView(g, f) - 1;
    f->spareRows = spare < 0 ? 0 : Sat32(spare);
    bool marked = false;
    for (MInt32 i = old; i < n; i++) {
      CacheItem &e = fresh[i];
      if (!InRange(f, e.index) || !e.widget) continue;
      e.pending = 1;
      marked = true;
      const UILALI_CELL cell = {e.index, e.widget, 0, 0};
      UILALI_AttachCell(f->lali, &cell);
      UIWT_SetIndex(e.widget, e.index);
    }
    UILALI_Layout(f->lali);
    f->displayPending = 1;
    if (marked) RegisterTask(g, f);
  }
  if (!alive.alive()) return 0;
  Update(g, alive, false);
  return res;
}

MRESULT SetCacheCount(MHandle g, const UICTRL_Alive &alive, MInt32 p) {
  GridFields *f = F(g);
  if (!f->cache) {
    const MRESULT res = CreateCache(g, alive, p);
    if (alive.alive()) CropToScreen(g);
    return res;
  }
  const int64_t rows = RowsInView(g, f);
  int64_t least = (int64_t)f->columns * (rows + 1);
  if (f->count < least) least = f->count;
  if (p < least) return MERR_BAD_STATE;
  if (f->walking) {
    f->hasPendingCache = 1;
    f->pendingCache = p;
    return 0;
  }
  const int64_t spare = (int64_t)p / f->columns - rows;
  const int64_t n = (int64_t)f->columns * (rows + 1 + spare);
  if (n == f->cacheCount) return 0;
  MRESULT res = 0;
  if (n > f->cacheCount) {
    if (f->taskRegistered)
      res = MERR_BAD_STATE;
    else if (n > 0x7FFFFFFF)
      res = MERR_NO_MEMORY;
    else
      res = GrowCache(g, alive, (MInt32)n);
  }
  if (alive.alive()) CropToScreen(g);
  return res;
}

// Moves whole rows so that the spare rows lie evenly before and after the view.
MVoid Recentre(MHandle g, GridFields *f) {
  if (f->walking || !f->cache || f->spareRows <= 0) return;
  const MInt32 first = f->cache[0].index, last = f->cache[f->cacheCount - 1].index;
  if (first == 0 || (int64_t)last >= (int64_t)f->count - 1) return;
  const int64_t b = ((int64_t)StartIndex(f) - first) / f->columns;
  const int64_t c = f->spareRows / 2;
  if (b == c) return;
  DetachAll(f);
  if (b < c)
    TailToHead(g, f, c - b);
  else
    HeadToTail(g, f, b - c);
  AttachInRange(f);
  UILALI_Layout(f->lali);
  f->displayPending = 1;
}

}  // namespace uigv

MVoid UIGV_ForgetItem(MHandle g, MHandle widget) {
  using namespace uigv;
  if (!g || !widget) return;
  GridFields *f = F(g);
  if (f->focusWidget == widget) f->focusWidget = MNull;
  for (MInt32 j = 0; j < f->cacheCount; j++) {
    CacheItem &e = f->cache[j];
    if (e.widget != widget) continue;
    // Only the cell of a cached item may hold its widget.
    UILALI_CELL cell = {-1, MNull, 0, 0};
    if (InRange(f, e.index) && UILALI_GetCellInfo(f->lali, e.index, &cell) == 0 &&
        cell.hWidget == widget)
      UILALI_DetachCell(f->lali, e.index);
    e.widget = MNull;
    e.visible = 0;
    e.pending = 0;
  }
}
