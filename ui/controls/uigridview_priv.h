// What the grid view's files share: its fields, and the cache operations that the messages use.
#ifndef QVUI_UI_CONTROLS_UIGRIDVIEW_PRIV_H
#define QVUI_UI_CONTROLS_UIGRIDVIEW_PRIV_H

#include "ui/controls/uigridview.h"
#include "ui/controls/uilali.h"
#include "ui/controls/uitb_trackball.h"

namespace uigv {

struct CacheItem {
  MInt32 index;
  MHandle widget;
  MInt32 visible;
  MInt32 pending;
};

// The template's level information: the library's UID, then the ID path.
struct TemplatePath {
  MDWord uid[4];
  MDWord length;
  MDWord ids[20];
};
static_assert(sizeof(TemplatePath) == UIWT_LEVEL_INFO_SIZE, "the level information is 100 bytes");

struct GridFields {
  MInt32 count;
  MInt32 cacheCount;
  MInt32 lastStart;
  MInt32 focusIndex;
  MInt32 hasFocus;
  MHandle focusWidget;
  MInt32 columns;
  MInt32 direction;
  MInt32 marginLeft, marginTop, marginRight, marginBottom;
  MInt32 cellLength;
  MInt32 scrollState;
  MInt32 spareRows;
  UITB_TRACKBALL *track;
  UILALI_LAYOUT *lali;
  MInt32 taskHandle;
  MInt32 taskRegistered;
  MInt32 lastPos;
  MInt32 displayPending;
  MInt32 pageRows;
  MInt32 elastic;
  TemplatePath templatePath;
  CacheItem *cache;
  // Walks over the cache in progress, and what was asked for meanwhile.
  MInt32 walking;
  MInt32 draining;
  MInt32 hasPendingCount, pendingCount;
  MInt32 hasPendingCache, pendingCache;
  MInt32 pendingRefill;
  MInt32 pendingUpdate;
};

inline GridFields *F(MHandle g) {
  return UICTRL_Fields<UIPanelBlock, GridFields>(g);
}

inline bool Horizontal(const GridFields *f) {
  return f->direction == UILALI_HORIZONTAL;
}

struct Limits {
  MInt32 outerMin, outerMax, innerMin, innerMax;
};

// The scroll limits over the content (paging makes it a whole number of pages long), and
// setting them on the trackball.
MRESULT CalcLimits(MHandle g, const GridFields *f, Limits *out);
MRESULT ApplyLimits(MHandle g, const GridFields *f);

MInt32 Position(const GridFields *f);
// The first item of the first row in view, never below 0.
MInt32 StartIndex(const GridFields *f);
// The relative rectangle's extent along the scroll axis (V).
MInt32 ViewExtent(MHandle g, const GridFields *f);
// Whole rows of the screen rectangle's extent along the scroll axis (S / cell length).
MInt32 RowsInView(MHandle g, const GridFields *f);
MRESULT CropToScreen(MHandle g);
// Moves the focus to the widget of the focused item, or drops it when that item is not cached.
MVoid MoveFocus(GridFields *f);
MVoid UnregisterTask(MHandle g, GridFields *f);

// The operations that walk the cache; each one asked for during a walk waits for its end.
// Follows the trackball, recycles rows and shows the items in view (forced: always).
MRESULT Update(MHandle g, const UICTRL_Alive &alive, bool force);
MRESULT SetCount(MHandle g, const UICTRL_Alive &alive, MInt32 n);
// Announces every cached entry whose item exists.
MRESULT Refill(MHandle g, const UICTRL_Alive &alive);
// The first cache of p entries, or a larger one later.
MRESULT SetCacheCount(MHandle g, const UICTRL_Alive &alive, MInt32 p);
// Applies what was asked for during the walks.
MVoid RunDeferred(MHandle g, const UICTRL_Alive &alive);
// Moves whole rows so that the spare rows lie evenly before and after the view.
MVoid Recentre(MHandle g, GridFields *f);

}  // namespace uigv

#endif
