// Fuzz target of the scrolling and page views. The first byte picks a view, whose driver then
// reads host calls with fuzzed values from the rest of the input, interleaved with frames under a
// test clock, and also calls back into the view from inside its notifications (the host may
// destroy an item widget; its entry stays empty and only its item may be missing from the view):
// - list view: a list 480 high of 80-pixel items whose host makes the item widgets and records
//   every item announcement. Every announcement names an item inside the count; after every frame
//   no visible widget shows an item twice or one outside the count, each shows the item it was
//   last announced with, and the list never holds more than its N widgets. After a frame in which
//   the host made no call from inside an announcement, the visible widgets are exactly the model's
//   items start .. start + N - 1 inside the count, each at its item's offset.
// - grid view: a grid 480 high of 120-pixel cells in 3 columns whose host makes the item widgets,
//   records every item announcement and takes up to 7 ms over one. Every announcement names an
//   item inside the count; after every frame no visible widget shows an item twice or one
//   outside the count, each shows the item it was last announced with and is the cached widget
//   of that item, and the grid never has more widgets than its cache count. After a frame in
//   which the host made no call from inside a notification, every item of a row in view is
//   shown, each visible widget in its item's cell.
// - turn page: touch, flip and driven turns with the page's animation ending when it plays. The
//   position stays within the page, the curl within its limit, played ranges run to the flat or
//   the turned page, begin notifications come from a tracked touch and end notifications from an
//   idle control, an idle control tracks no touch, and touches in trigger mode change nothing.
//
// Each view has a driver function of its own; the engine is the recording engine of the shared
// test support.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <set>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "fuzz_input.h"
#include "recording_engine.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uilali.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilistview.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/controls/uiturnpage.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uidispcore.h"
#include "ui/core/uimessagemgr.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipanelmgr.h"

namespace {

// A broken invariant ends the run as a crash libFuzzer reports.
#define VIEWS_REQUIRE(cond)        \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

struct Input : qvtest::FuzzInput {
  // Mostly small values, sometimes any 32-bit value.
  MInt32 Value() {
    const uint8_t k = U8();
    if (k < 0xA0) return (MInt32)(int8_t)U8() * 3;
    if (k < 0xE0) return I16();
    return I32();
  }
};

// ---- The instance the views live on: the recording engine, a display, a clock, the tasks.

struct Elem {
  MDWord id;
  MRECT rect;
};

struct World {
  MHandle cm = nullptr, app = nullptr;
  qvtest::RecordingEngine *engine = nullptr;
  UINotifyMgr *notify = nullptr;
  DisplayCoreInterface coreVt = {};
  DisplayCore core = {};
  UIEA_TextureItem colour = {};
  UIElementTexture texture = {};
  MDWord nextObj = 1;
  MDWord now = 50000;
  Input *in = nullptr;
  int depth = 0;  // host calls running inside notifications
};
World *s_w = nullptr;

MDWord Clock(MVoid *) {
  return s_w ? s_w->now : 0;
}

// Elements as the loader makes them; the engine object stands where the element does.
MHandle LoadElement(MHandle, MHandle widget, const MVoid *record) {
  const Elem *e = (const Elem *)record;
  UIElementInitParam d;
  memset(&d, 0, sizeof(d));
  d.dwElemID = e->id;
  d.dwObjID = s_w->nextObj++;
  d.lVisible = 1;
  d.hWidget = widget;
  d.dwClassID = UIET_CLASS;
  d.lStyle = UIET_STYLE_2D;
  d.lX = e->rect.left;
  d.lY = e->rect.top;
  d.lWidth = e->rect.right - e->rect.left;
  d.lHeight = e->rect.bottom - e->rect.top;
  d.hFrameTypeWidget = widget;
  d.hApp = s_w->app;
  d.lHasTextures = 1;
  d.dwTextureCount = 1;
  d.pTextures = &s_w->texture;
  d.lDrawOrder = 1;
  d.lMainElement = 1;
  MInt32 x = e->rect.left, y = e->rect.top;
  for (MHandle p = widget; p; p = UIWT_Block(p)->hParent) {
    x += UIWT_Block(p)->rect.left;
    y += UIWT_Block(p)->rect.top;
  }
  s_w->engine->modelRects[(MInt32)d.dwObjID] = {(MFloat)x, (MFloat)y, (MFloat)(x + d.lWidth),
                                                (MFloat)(y + d.lHeight)};
  MHandle element = nullptr;
  if (UIET_Create(s_w->cm, &d, &element) != 0) {
    if (element) ((UIElement *)element)->pVTable->Destroy(element);
    return nullptr;
  }
  return element;
}

// A widget of a class as the loader makes it, with one element over its rectangle; a panel class
// of the host's version gets the host procedure with `user` as its user data.
MHandle Make(MDWord classId, MDWord id, MHandle parent, const MRECT &rect,
             const UIP_XulLayout *layout, bool panel, QVUI_FnMsgProc proc, MVoid *user) {
  UIPanelInitParam pp;
  memset(&pp, 0, sizeof(pp));
  UIWidgetInitParam &d = pp.widget;
  d.hApp = s_w->app;
  d.hParent = parent;
  d.hLoader = (MHandle)s_w;
  d.rect = rect;
  d.dwClassType = d.dwClassID = classId;
  d.lPanel = panel ? 1 : 0;
  d.lVisible = d.lEnable = 1;
  d.dwID = id;
  d.lFrameFlag = 1;
  d.lDefaultFrameType = -1;
  d.dwDrawOrder = 1;
  d.lVersion = proc ? UIWT_VERSION_PEER : 0;
  d.pLayout = layout;
  pp.hPanelMgr = UIAPP_GetPanelMgr(s_w->app);
  const Elem e = {1, {0, 0, rect.right - rect.left, rect.bottom - rect.top}};
  const UIWT_ElementRef ref = {0, &e};
  d.dwElementCount = 1;
  d.pElements = &ref;
  MHandle w = nullptr;
  if (UIWT_Create(s_w->cm, &d, &w) != 0) {
    if (w) UIWT_Block(w)->vt.Destroy(w);
    return nullptr;
  }
  if (parent && UIWT_AddSub(parent, w) != 0) return nullptr;  // the parent owns it then
  if (proc) {
    UIWT_SetUserData(w, (MHandle)user);
    UIWT_Block(w)->vt.SetUserMsgProc(w, proc);
  }
  return w;
}

MRESULT MessageTask(MVoid *mm) {
  return UIMSG_MsgTaskRun((UIMessageManager *)mm);
}
MRESULT PanelTask(MVoid *pm) {
  return UIPMGR_TaskRun((UIPanelManager *)pm);
}

// One frame of the instance, 16 ms later.
MVoid Step() {
  s_w->now += 16;
  QVUI_DoStep(s_w->app);
}

// Frames through the instance; a frame without host calls from inside the view's announcements
// leaves the view exactly as its model says (check).
template <typename Run>
MVoid ViewFrames(Run &r, int frames, MVoid (*check)(const Run &, bool)) {
  for (int f = 0; f < frames; f++) {
    const int before = r.inside;
    Step();
    if (s_w->depth == 0) check(r, r.inside == before);
  }
}

// A finger drags over the view at column x and leaves it, frame by frame.
template <typename Run>
MVoid ViewFlick(Run &r, Input &in, MInt32 x, MVoid (*check)(const Run &, bool)) {
  MInt32 y = 40 + in.U8() % 400;
  const MInt32 dy = (MInt32)(int8_t)in.U8();
  const int moves = in.U8() % 8;
  UIAPP_InjectMsg(s_w->app, 0x110A, x, y);
  ViewFrames(r, 1, check);
  for (int m = 0; m < moves; m++) {
    y += dy;
    UIAPP_InjectMsg(s_w->app, 0x110B, x, y);
    ViewFrames(r, 1, check);
  }
  s_w->now += in.U8() % 40;
  UIAPP_InjectMsg(s_w->app, 0x110C, x, y);
}

// ---- List view.

constexpr MDWord kTemplateId = 7;
constexpr MInt32 kViewLength = 480, kItemLength = 80;
constexpr MInt32 kCache = kViewLength / kItemLength + 2;

struct ListRun {
  MHandle list = nullptr;
  std::map<MHandle, MInt32> shown;  // widget: the item of its last announcement
  int inside = 0;                   // host calls made from inside announcements
  int made = 0;                     // item widgets the host made
  int gone = 0;                     // item widgets the host destroyed
};

MInt32 Cells(const ListRun &r) {
  return UILayout_GetCellCount(UIP_Block(r.list)->hLayout);
}

MVoid ListCall(ListRun &r, Input &in, bool inside);

MInt32 ListHost(MHandle user, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  ListRun &r = *(ListRun *)user;
  if (id == UILV_NTF_CREATE_ITEM) {
    const UIItemCreateRecord *rec = (const UIItemCreateRecord *)p1;
    VIEWS_REQUIRE(rec->hList == r.list && rec->szClassTag[UILV_CLASS_TAG_SIZE - 1] == 0);
    MHandle item =
        Make(UIWT_CLASS, 0, r.list, {0, 0, 200, kItemLength}, nullptr, false, nullptr, nullptr);
    r.made += item != nullptr;
    *(MHandle *)p2 = item;
  } else if (id == UILV_NTF_ITEM) {
    const UIListItemInfo *info = (const UIListItemInfo *)p2;
    MHandle item = (MHandle)p1;
    // Only items that exist are announced, by widgets of the list.
    VIEWS_REQUIRE(info->lItemIndex >= 0 && info->lItemIndex < Cells(r));
    VIEWS_REQUIRE(info->lCacheCount == kCache);
    VIEWS_REQUIRE(item && UIWT_Block(item)->hParent == r.list);
    r.shown[item] = info->lItemIndex;
    World *w = s_w;
    if (w->depth < 3 && w->in && (w->in->U8() & 3) == 0) {
      w->depth++;
      r.inside++;
      ListCall(r, *w->in, true);
      w->depth--;
    }
  }
  return 0;
}

MInt32 ListStart(const ListRun &r) {
  MInt32 s = 0;
  UILV_OnGetStartIndex(r.list, 0, (QVUI_MsgParam)&s);
  return s;
}

// The checks after a frame; `exact` also compares the visible widgets with the model.
MVoid ListCheck(const ListRun &r, bool exact) {
  MInt32 n = 0;
  MHandle *arr = nullptr;
  VIEWS_REQUIRE(UIWT_SendMessage(r.list, UILV_MSG_GET_CACHED_ITEMS, (QVUI_MsgParam)&n,
                                 (QVUI_MsgParam)&arr) == 0);
  VIEWS_REQUIRE(n == kCache && r.made == kCache - 1);
  VIEWS_REQUIRE(DMLI_Size(UIWT_GetSubList(r.list)) == kCache - r.gone);
  const MInt32 count = Cells(r), s = ListStart(r);
  MInt32 pos = 0;
  UIWT_SendMessage(r.list, UILV_MSG_GET_CURSOR_POS, 0, (QVUI_MsgParam)&pos);
  std::set<MHandle> widgets;
  std::set<MInt32> items;
  int empty = 0;
  for (MInt32 j = 0; j < n; j++) {
    MHandle item = arr[j];
    if (!item) {
      empty++;
      continue;
    }
    VIEWS_REQUIRE(widgets.insert(item).second);
    if (!UIWT_Block(item)->lVisible) continue;
    const MInt32 i = UIWT_GetIndex(item);
    VIEWS_REQUIRE(i >= 0 && i < count && items.insert(i).second);
    auto it = r.shown.find(item);
    VIEWS_REQUIRE(it != r.shown.end() && it->second == i);
    if (exact) {
      MRECT rect = {0, 0, 0, 0};
      UIWT_GetRelativeRect(item, &rect);
      VIEWS_REQUIRE((int64_t)rect.top == (int64_t)i * kItemLength + pos);
    }
  }
  if (!exact) return;
  std::set<MInt32> want;
  for (int64_t i = s; i < (int64_t)s + kCache; i++)
    if (i >= 0 && i < count) want.insert((MInt32)i);
  // The entries of destroyed widgets stay empty: their items are missing, no others.
  VIEWS_REQUIRE(empty == r.gone);
  for (MInt32 i : items) VIEWS_REQUIRE(want.count(i));
  VIEWS_REQUIRE(want.size() - items.size() <= (size_t)empty);
}

MVoid ListFrames(ListRun &r, int frames) {
  ViewFrames(r, frames, ListCheck);
}

MVoid ListCall(ListRun &r, Input &in, bool inside) {
  MHandle l = r.list;
  MHandle fetched = MNull;
  MRECT rect;
  MInt32 op = in.U8() % (inside ? 10 : 15);
  if (inside && op == 9) op = 13;
  switch (op) {
    case 0: {  // counts: mostly small, sometimes up to a few thousand, sometimes negative
      const uint8_t k = in.U8();
      const MInt32 n = k < 0xC0   ? (MInt32)(in.U8() % 120)
                       : k < 0xF0 ? (MInt32)((MUInt16)in.I16() % 4000)
                                  : -1 - (MInt32)in.U8();
      const MRESULT res = UILV_OnSetItemCount(l, 0, n);
      VIEWS_REQUIRE(n >= 0 || res == MERR_INVALID_PARAM);
      break;
    }
    case 1:
      UILV_OnSetStartIndex(l, 0, in.U8() & 1 ? in.Value() : (MInt32)(in.U8() % 130));
      break;
    case 2:
      UILV_OnForceUpdate(l, 0, 0);
      break;
    case 3:
      UILV_OnLayoutOffset(l, 0, in.Value());
      break;
    case 4:
      UILV_OnFetchItem(l, in.Value(), (QVUI_MsgParam)&fetched);
      break;
    case 5:
      UIWT_SendMessage(l, UILV_MSG_SET_ITEM_FOCUS, 0, in.Value());
      break;
    case 6:
      UILV_OnLayoutUniform(l, in.Value(), in.Value());
      break;
    case 7:
      UILV_OnLayoutStop(l, 0, 0);
      break;
    case 8:  // a frame message straight to the list (its recycling waits when inside)
      UIWT_SendMessage(l, UIMSG_ID_ANIM_STATE, UIMSG_ANIM_STEP, 0);
      break;
    case 9:
      UIWT_SendMessage(l, UILV_MSG_FIT_START_ITEM, 0, 0);
      break;
    case 10:
      UIWT_SendMessage(l, in.U8() & 1 ? UIMSG_ID_SET_FOCUS : UIMSG_ID_KILL_FOCUS, 0, 0);
      break;
    case 11:
      UIWT_SendMessage(l, UILV_MSG_MEASURE_ITEM, in.Value(), (QVUI_MsgParam)&rect);
      break;
    case 12:
      ViewFlick(r, in, 100, ListCheck);
      break;
    case 13: {  // the host destroys one of the item widgets
      MInt32 n = 0;
      MHandle *arr = nullptr;
      UIWT_SendMessage(l, UILV_MSG_GET_CACHED_ITEMS, (QVUI_MsgParam)&n, (QVUI_MsgParam)&arr);
      MHandle item = n > 0 && arr ? arr[in.U8() % n] : MNull;
      if (item && QVUW_Destroy(item) == 0) {
        r.gone++;
        r.shown.erase(item);
      }
      break;
    }
    default:
      ListFrames(r, 1 + in.U8() % 8);
      break;
  }
}

MVoid DriveList(Input &in) {
  ListRun r;
  UIP_XulCell cell = {};
  cell.word[0] = kTemplateId;
  cell.word[2] = kItemLength;
  UIP_XulLayout layout = {};
  layout.word[2] = UILAYOUT_TYPE_LINEAR;
  layout.word[3] = UILAYOUT_VERTICAL;
  layout.word[14] = 1;
  layout.cells = &cell;
  r.list = Make(UICTRL_CLASS_LISTVIEW, 1, nullptr, {0, 0, 200, kViewLength}, &layout, true,
                ListHost, &r);
  if (!r.list) return;
  if (!Make(UIWT_CLASS, kTemplateId, r.list, {0, 0, 200, kItemLength}, nullptr, false, nullptr,
            nullptr) ||
      UIWT_SendMessage(r.list, UIMSG_ID_INIT, 0, 0) != 0 ||
      UIPMGR_AddPanel((UIPanelManager *)UIAPP_GetPanelMgr(s_w->app), r.list) != 0) {
    UIWT_Block(r.list)->vt.Destroy(r.list);
    return;
  }
  s_w->in = &in;
  for (int steps = 0; in.More() && steps < 300; steps++) ListCall(r, in, false);
  s_w->in = nullptr;
  // Left alone, the list comes to rest and shows the model's items.
  UILV_OnLayoutStop(r.list, 0, 0);
  ListFrames(r, 2);
  ListCheck(r, true);
  // The panel manager destroys the list with the instance.
}

// ---- Grid view.

constexpr MDWord kGridTemplateId = 9;
constexpr MInt32 kGridLength = 480, kCellLength = 120, kColumns = 3, kCellBreadth = 100;

struct GridRun {
  MHandle grid = nullptr;
  std::map<MHandle, MInt32> shown;  // widget: the item of its last announcement
  std::vector<MHandle> items;       // every item widget not destroyed, the template first
  int inside = 0;                   // host calls made from inside notifications
  int gone = 0;                     // item widgets the host destroyed
};

// The item count in force: the light layout's cells (the trackball's receiver).
MInt32 GridCells(const GridRun &r) {
  UITBC_CONJOIN *c = (UITBC_CONJOIN *)UIWT_Block(r.grid)->hConjoin;
  DMLINode *n = DMLI_Begin(c->items);
  const UITBC_BINDITEM *item = (const UITBC_BINDITEM *)DMLI_Value(c->items, n);
  return UILALI_GetCellCount((UILALI_LAYOUT *)UITBR_GetRecvHandle(item->pReceiver));
}

MInt32 GridWord(const GridRun &r, MDWord msg) {
  MInt32 v = 0;
  UIWT_SendMessage(r.grid, msg, 0, (QVUI_MsgParam)&v);
  return v;
}

MVoid GridCall(GridRun &r, Input &in, bool inside);

MInt32 GridHost(MHandle user, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  GridRun &r = *(GridRun *)user;
  if (id == UIGV_NTF_CREATE_ITEM) {
    const UIItemCreateRecord *rec = (const UIItemCreateRecord *)p1;
    VIEWS_REQUIRE(rec->hList == r.grid && rec->szClassTag[UILV_CLASS_TAG_SIZE - 1] == 0);
    MHandle item = Make(UIWT_CLASS, 0, r.grid, {0, 0, kCellBreadth, kCellLength}, nullptr, false,
                        nullptr, nullptr);
    if (item) r.items.push_back(item);
    *(MHandle *)p2 = item;
    return 0;
  }
  if (id == UIGV_NTF_ITEM) {
    const UIListItemInfo *info = (const UIListItemInfo *)p2;
    MHandle item = (MHandle)p1;
    // Only items that exist are announced, by widgets of the grid.
    VIEWS_REQUIRE(info->lItemIndex >= 0 && info->lItemIndex < GridCells(r));
    VIEWS_REQUIRE(info->lStartIndex >= 0 && info->lCacheCount <= GridCells(r));
    VIEWS_REQUIRE(info->lCacheCount <= GridWord(r, UIGV_MSG_GET_CACHE_COUNT));
    VIEWS_REQUIRE(item && UIWT_Block(item)->hParent == r.grid);
    r.shown[item] = info->lItemIndex;
    // The host takes its time over some items; the item task stops after 10 ms.
    s_w->now += s_w->in ? s_w->in->U8() % 8 : 0;
  } else if (id != UIGV_NTF_START_INDEX && id != UIGV_NTF_DRAG_BEGIN && id != UIGV_NTF_REST) {
    return 0;
  }
  World *w = s_w;
  if (w->depth < 3 && w->in && (w->in->U8() & 3) == 0) {
    w->depth++;
    r.inside++;
    GridCall(r, *w->in, true);
    w->depth--;
  }
  return 0;
}

// The checks after a frame; `exact` also compares what is visible with the model: every item of
// a row that overlaps the view shown by a widget standing in that item's cell.
MVoid GridCheck(const GridRun &r, bool exact) {
  const MInt32 N = GridWord(r, UIGV_MSG_GET_CACHE_COUNT);
  VIEWS_REQUIRE(N > 0 && N % kColumns == 0 && (MInt32)r.items.size() <= N);
  const MInt32 count = GridCells(r), pos = GridWord(r, UIGV_MSG_GET_CURSOR_POS);
  std::set<MInt32> visible;
  for (MHandle item : r.items) {
    if (!UIWT_Block(item)->lVisible) continue;
    const MInt32 i = UIWT_GetIndex(item);
    VIEWS_REQUIRE(i >= 0 && i < count && visible.insert(i).second);
    auto it = r.shown.find(item);
    VIEWS_REQUIRE(it != r.shown.end() && it->second == i);
    MHandle fetched = MNull;
    UIGV_OnFetchItem(r.grid, i, (QVUI_MsgParam)&fetched);
    VIEWS_REQUIRE(fetched == item);
    if (exact) {
      MRECT rect = {0, 0, 0, 0};
      UIWT_GetRelativeRect(item, &rect);
      VIEWS_REQUIRE((int64_t)rect.top == (int64_t)(i / kColumns) * kCellLength + pos);
      VIEWS_REQUIRE(rect.left == (i % kColumns) * kCellBreadth);
    }
  }
  if (!exact) return;
  const int64_t start = (int64_t)kColumns * (-(int64_t)pos / kCellLength);
  VIEWS_REQUIRE(GridWord(r, UIGV_MSG_GET_START_INDEX) == (start < 0 ? 0 : start));
  int missing = 0;
  for (int64_t row = 0; row * kColumns < count; row++) {
    const int64_t top = (int64_t)pos + row * kCellLength;
    if (top >= kGridLength) break;
    if (top + kCellLength <= 0) continue;
    for (int64_t i = row * kColumns; i < (row + 1) * kColumns && i < count; i++)
      missing += !visible.count((MInt32)i);
  }
  // The entries of destroyed widgets stay empty: at most their items are missing.
  VIEWS_REQUIRE(missing <= r.gone);
}

MVoid GridFrames(GridRun &r, int frames) {
  ViewFrames(r, frames, GridCheck);
}

MVoid GridCall(GridRun &r, Input &in, bool inside) {
  MHandle g = r.grid;
  MHandle fetched = MNull;
  MInt32 op = in.U8() % (inside ? 14 : 17);
  if (inside && op == 13) op = 15;
  switch (op) {
    case 0: {  // counts: mostly small, sometimes up to a few thousand, sometimes negative
      const uint8_t k = in.U8();
      const MInt32 n = k < 0xC0   ? (MInt32)(in.U8() % 120)
                       : k < 0xF0 ? (MInt32)((MUInt16)in.I16() % 4000)
                                  : -1 - (MInt32)in.U8();
      const MRESULT res = UIGV_OnSetCount(g, 0, n);
      VIEWS_REQUIRE(n >= 0 || res == MERR_INVALID_PARAM);
      break;
    }
    case 1:
      UIGV_OnSetStartIndex(g, 0, in.U8() & 1 ? in.Value() : (MInt32)(in.U8() % 130));
      break;
    case 2:
      UIWT_SendMessage(g, UIGV_MSG_FORCE_UPDATE, 0, 0);
      break;
    case 3:
      UIGV_OnOffset(g, 0, in.Value());
      break;
    case 4:
      UIGV_OnFetchItem(g, in.Value(), (QVUI_MsgParam)&fetched);
      break;
    case 5:
      UIWT_SendMessage(g, UIGV_MSG_SET_ITEM_FOCUS, 0, in.Value());
      break;
    case 6:
      UIWT_SendMessage(g, UIGV_MSG_LAYOUT_UNIFORM, in.Value(), in.Value());
      break;
    case 7:
      UIGV_OnStop(g, 0, 0);
      break;
    case 8:  // a frame message straight to the grid (its update waits when inside)
      UIWT_SendMessage(g, UIMSG_ID_ANIM_STATE, UIMSG_ANIM_STEP, 0);
      break;
    case 9: {  // cache counts: mostly near the start's, sometimes far too many
      const MInt32 p = in.U8() & 1 ? (MInt32)((MDWord)in.I32() | 0x10000000u) : in.U8() % 60;
      UIWT_SendMessage(g, UIGV_MSG_SET_CACHE_COUNT, 0, p);
      break;
    }
    case 10:
      UIWT_SendMessage(g, UIGV_MSG_UPDATE, 0, 0);
      break;
    case 11:
      UIWT_SendMessage(g, UIGV_MSG_SET_PAGE, in.U8() % 4, in.U8() & 1 ? 200 : 0);
      break;
    case 12:
      UIWT_SendMessage(g, UIGV_MSG_SET_ELASTIC_INTERVAL, 0, in.Value());
      break;
    case 13:
      UIWT_SendMessage(g, in.U8() & 1 ? UIMSG_ID_SET_FOCUS : UIMSG_ID_KILL_FOCUS, 0, 0);
      break;
    case 14:
      ViewFlick(r, in, 150, GridCheck);
      break;
    case 15: {  // the host destroys one of the item widgets
      if (r.items.empty()) break;
      const size_t k = in.U8() % r.items.size();
      MHandle item = r.items[k];
      if (QVUW_Destroy(item) == 0) {
        r.items.erase(r.items.begin() + (long)k);
        r.shown.erase(item);
        r.gone++;
      }
      break;
    }
    default:
      GridFrames(r, 1 + in.U8() % 8);
      break;
  }
}

MVoid DriveGrid(Input &in) {
  GridRun r;
  UIP_XulCell cell = {};
  cell.word[0] = kGridTemplateId;
  cell.word[2] = kCellLength;
  UIP_XulLayout layout = {};
  layout.word[2] = UILAYOUT_TYPE_GRID;
  layout.word[3] = UILAYOUT_VERTICAL;
  layout.word[13] = kColumns;
  layout.word[14] = 1;
  layout.cells = &cell;
  r.grid = Make(UICTRL_CLASS_GRIDVIEW, 1, nullptr, {0, 0, kColumns * kCellBreadth, kGridLength},
                &layout, true, GridHost, &r);
  if (!r.grid) return;
  MHandle templ = Make(UIWT_CLASS, kGridTemplateId, r.grid, {0, 0, kCellBreadth, kCellLength},
                       nullptr, false, nullptr, nullptr);
  if (templ) r.items.push_back(templ);
  if (!templ || UIWT_SendMessage(r.grid, UIMSG_ID_INIT, 0, 0) != 0 ||
      UIPMGR_AddPanel((UIPanelManager *)UIAPP_GetPanelMgr(s_w->app), r.grid) != 0) {
    UIWT_Block(r.grid)->vt.Destroy(r.grid);
    return;
  }
  s_w->in = &in;
  for (int steps = 0; in.More() && steps < 300; steps++) GridCall(r, in, false);
  s_w->in = nullptr;
  // Left alone, the grid comes to rest and shows the model's items.
  UIGV_OnStop(r.grid, 0, 0);
  GridFrames(r, 100);
  GridCheck(r, true);
  // The panel manager destroys the grid with the instance.
}

// ---- Turn page.

constexpr MInt32 kPageResource = 41;
constexpr MDWord kAnimEnd = 0x10001u;

struct PageRun {
  MHandle tp = nullptr;
  size_t ops = 0;  // animation operations seen
  bool playing = false;
};

MRESULT LoadPage(MHandle, MInt32 *h) {
  *h = kPageResource;
  return 0;
}

MVoid PageCall(PageRun &r, Input &in, bool inside);

MInt32 PageHost(MHandle user, MDWord id, QVUI_MsgParam, QVUI_MsgParam) {
  PageRun &r = *(PageRun *)user;
  const UITP_TURNPAGE *t = UITP_Fields(r.tp);
  if (id == UITP_NTF_FORWARD_END || id == UITP_NTF_BACK_END) {
    VIEWS_REQUIRE(t->idle == 1 && t->dragMode == 0 && t->target == 0);
  } else if (id == UITP_NTF_FORWARD_BEGIN || id == UITP_NTF_BACK_BEGIN) {
    VIEWS_REQUIRE(t->tracking == 1 && t->idle == 0);
  } else {
    return 0;
  }
  World *w = s_w;
  if (w->depth < 3 && w->in && (w->in->U8() & 3) == 0) {
    w->depth++;
    PageCall(r, *w->in, true);
    w->depth--;
  }
  return 0;
}

// The page's state after every call, and the animation operations it made since the last look.
MVoid PageCheck(PageRun &r) {
  const UITP_TURNPAGE *t = UITP_Fields(r.tp);
  VIEWS_REQUIRE(t->position >= 0 && t->position <= t->end);
  VIEWS_REQUIRE(fabsf(t->curl) <= UITP_CURL_LIMIT);
  // A turn's end ends the tracking of the finger that was down through it.
  VIEWS_REQUIRE(!(t->idle && t->tracking));
  const qvtest::RecordingEngine *e = s_w->engine;
  for (; r.ops < e->animOps.size(); r.ops++) {
    if (e->animOps[r.ops].op == 1) r.playing = true;
    if (e->animOps[r.ops].op == 6) r.playing = false;
  }
  for (const std::vector<MInt32> &range : e->playRanges) {
    VIEWS_REQUIRE(range.size() == 2 && range[0] >= 0 && range[0] <= (MInt32)UITP_END);
    VIEWS_REQUIRE((range[1] == 0 || range[1] == (MInt32)UITP_END) && range[0] != range[1]);
  }
  s_w->engine->playRanges.clear();
}

QVUI_MsgParam PagePoint(Input &in) {
  const MInt32 x = in.U8() & 1 ? in.I16() : (MInt32)(in.U8() % 160) * 2;
  const MInt32 y = in.U8() & 1 ? in.I16() : (MInt32)(in.U8() % 200) * 2;
  return (QVUI_MsgParam)(((MDWord)(MUInt16)y << 16) | (MUInt16)x);
}

MVoid PageCall(PageRun &r, Input &in, bool inside) {
  static const MDWord kTouch[] = {0x1300u, 0x1305u, 0x1306u, 0x1301u, 0x1304u, 0x1308u, 0x1307u};
  MHandle tp = r.tp;
  UITP_TURNPAGE *t = UITP_Fields(tp);
  const uint8_t op = in.U8() % (inside ? 12 : 16);
  if (op < 7) {
    // Touches; in trigger mode they answer 1 and change nothing.
    const UITP_TURNPAGE before = *t;
    const MRESULT res = UIWT_SendMessage(tp, kTouch[op], 0, PagePoint(in));
    if (before.triggerMode) VIEWS_REQUIRE(res == 1 && memcmp(&before, t, sizeof(before)) == 0);
  } else {
    MFloat nine[9] = {};
    MRECT rect = {0, 0, 0, 0};
    switch (op) {
      case 7:
        UIWT_SendMessage(tp, UITP_MSG_FLIP_START, in.U8() % 3, PagePoint(in));
        break;
      case 8:
        UIWT_SendMessage(tp, UITP_MSG_FLIP_MOVE, 0, PagePoint(in));
        break;
      case 9:
        UIWT_SendMessage(tp, in.U8() & 1 ? UITP_MSG_FLIP_RELEASE : UITP_MSG_FLIP_CANCEL, 0, 0);
        break;
      case 10:
        UIWT_SendMessage(tp, in.U8() & 1 ? UITP_MSG_TURN_ON : UITP_MSG_TURN_OFF, in.U8() & 1, 0);
        break;
      case 11:  // the animation reaches the end of the range it plays
        if (r.playing) {
          r.playing = false;
          UIWT_SendMessage(tp, UIMSG_ID_ANIM_STATE, kAnimEnd, UITP_ANIM_ID);
        }
        break;
      case 12:
        UIWT_SendMessage(tp, UITP_MSG_SET_TRIGGER_MODE, 0, in.U8() % 4 == 0);
        break;
      case 13: {
        const MRECT r2 = {in.Value(), in.Value(), in.Value(), in.Value()};
        UIWT_SendMessage(tp, UITP_MSG_SET_RECT, 0, (QVUI_MsgParam)&r2);
        UIWT_SendMessage(tp, UITP_MSG_GET_FLIP_RECT, 0, (QVUI_MsgParam)&rect);
        UIWT_SendMessage(tp, UITP_MSG_GET_FLIP_MATRIX, 0, (QVUI_MsgParam)nine);
        UIWT_SendMessage(tp, UITP_MSG_OFFSET_FLIP_MATRIX, 0, (QVUI_MsgParam)nine);
        break;
      }
      case 14:
        UIWT_SendMessage(tp, UITP_MSG_HIDE, 0, in.U8() & 1);
        break;
      default:
        for (int f = in.U8() % 4; f >= 0; f--) Step();
        break;
    }
  }
  PageCheck(r);
}

MVoid DrivePage(Input &in) {
  PageRun r;
  const bool landscape = in.U8() & 1;
  auto savedP = g_UIResourceCalls.UIUL_LoadP;
  auto savedL = g_UIResourceCalls.UIUL_LoadL;
  g_UIResourceCalls.UIUL_LoadP = LoadPage;
  g_UIResourceCalls.UIUL_LoadL = LoadPage;
  s_w->engine->keepPlayRanges = true;
  const MRECT rect = landscape ? MRECT{0, 0, 400, 300} : MRECT{0, 0, 300, 400};
  r.tp = Make(UICTRL_CLASS_TURNPAGE, 1, nullptr, rect, nullptr, true, PageHost, &r);
  if (r.tp && UIWT_SendMessage(r.tp, UIMSG_ID_INIT, 0, 0) == 0 &&
      UIPMGR_AddPanel((UIPanelManager *)UIAPP_GetPanelMgr(s_w->app), r.tp) == 0) {
    QVAE_TextureKey keys[2] = {0, 0};
    UIWT_SendMessage(r.tp, UITP_MSG_BIND_TEXTURE, 0, (QVUI_MsgParam)keys);
    s_w->in = &in;
    for (int steps = 0; in.More() && steps < 300; steps++) PageCall(r, in, false);
    s_w->in = nullptr;
  } else if (r.tp) {
    UIWT_Block(r.tp)->vt.Destroy(r.tp);
  }
  g_UIResourceCalls.UIUL_LoadP = savedP;
  g_UIResourceCalls.UIUL_LoadL = savedL;
}

// The drivers, by the input's first byte.
using Driver = MVoid (*)(Input &);
constexpr Driver kDrivers[] = {DriveList, DrivePage, DriveGrid};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{{data, size}};
  const Driver drive = kDrivers[in.U8() % (sizeof(kDrivers) / sizeof(kDrivers[0]))];
  World w;
  s_w = &w;
  QvTestSetClock(Clock, nullptr);
  w.colour.dwKind = UIEA_ITEM_COLOR;
  w.colour.u.dwColor = 0x0000FFu;
  w.texture = {1, 0, 4, 4, 1, &w.colour};
  MHandle (*savedLoader)(MHandle, MHandle, const MVoid *) = g_UIResourceCalls.QVUI_XulLDLoadElement;
  g_UIResourceCalls.QVUI_XulLDLoadElement = LoadElement;
  QVCM_Create(nullptr, &w.cm);
  qvtest::RegisterRecordingEngine(w.cm);
  const UINTMG_CreateParam np = {nullptr};
  UINTMG_Create(&np, &w.notify);
  QVUI_AppInitParam p = {};
  if (QVUI_Create(w.cm, &w.app, &p) == 0) {
    MVoid *e = nullptr;
    QVCM_CreateComponent(w.cm, QVAE_CLASS_ENGINE, &e);
    w.engine = (qvtest::RecordingEngine *)e;
    w.coreVt.GetProp = [](MHandle, MDWord, MVoid *record, MInt32, MInt32) -> MRESULT {
      DisplaySurfaceQuery *q = (DisplaySurfaceQuery *)record;
      q->right = 1000;
      q->bottom = 1000;
      q->colorId = QVCOLOR_ARGB8888;
      return 0;
    };
    w.core.vtp = &w.coreVt;
    UIAPP_TestDisplay d = {};
    d.engine = e;
    d.notifyMgr = w.notify;
    d.xulLoader = &w;
    d.dispCore = &w.core;
    UIAPP_TestSetDisplay(w.app, &d);
    UIAPP_SetRatio(w.app, 1.0f, 1.0f);
    const MRECT view = {0, 0, 1000, 1000};
    UIAPP_SetViewPort(w.app, &view);
    const DMTM_CreateParam tp = {w.app, DMTM_MODE_EXACT, DMTM_DEFAULT_CACHE_LIMIT};
    DMTextureMgr *tm = nullptr;
    DMTM_Create(&tp, &tm);
    ((UIAPP_Context *)w.app)->textureMgr = tm;
    MInt32 h = 0;
    QVUI_RegisterTask(w.app, 1, UIAPP_GetMsgMgr(w.app), MessageTask, &h);
    QVUI_RegisterTask(w.app, 2, UIAPP_GetPanelMgr(w.app), PanelTask, &h);
    if (w.engine) drive(in);
    QVUI_Destroy(w.app);
  }
  // Nothing called the engine with an object or animation that was gone.
  if (w.engine) {
    VIEWS_REQUIRE(w.engine->staleObjectCalls == 0 && w.engine->staleAnimCalls == 0);
    w.engine->pVTable->Destroy(w.engine);
  }
  UINTMG_Destroy(w.notify);
  QVCM_Destroy(w.cm);
  g_UIResourceCalls.QVUI_XulLDLoadElement = savedLoader;
  QvTestSetClock(nullptr, nullptr);
  s_w = nullptr;
  return 0;
}
