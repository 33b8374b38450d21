// Grid view tests: a grid 480 long of 120-pixel cells in 3 columns whose host makes the item
// widgets and records every item announcement, checked against a model of which item each
// widget shows and where it stands.
#include "ui/controls/uigridview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvui.h"
#include "test_clock.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/controls/uitb_trackball.h"
#include "ui/controls/uitbc_conjoin.h"
#include "ui/core/dmtaskrunner.h"
#include "ui/core/uiapp.h"
#include "ui/core/uipanelmgr.h"

namespace {

constexpr MDWord kTemplateId = 7;
constexpr MInt32 kBreadth = 100;  // across the fixed side: 300 / 3 columns

MRESULT Send(MHandle g, MDWord id, QVUI_MsgParam p1 = 0, QVUI_MsgParam p2 = 0) {
  return ctest::Msg(g, id, p1, p2);
}

struct Shape {
  MInt32 extent = 480;
  MInt32 cellLength = 120;
  MInt32 columns = 3;
  MInt32 version = UIWT_VERSION_PEER;
  bool horizontal = false;
  bool underPanel = false;  // the grid under a panel "P"
  std::string tag = "GRIDITEM";
};

// A grid "G" with the template "GRIDITEM"; the host makes each further item widget under the
// grid on 0xA074, logs 0xA070 and takes `hostMs` of the clock for each.
struct Rig {
  TestClock clock{50000};
  ctest::Fixture fix;
  UIP_XulCell cell = {};
  UIP_XulLayout lay = {};
  MHandle grid = nullptr;
  std::vector<MHandle> items;       // every item widget made, the template first
  std::map<MHandle, MInt32> shown;  // widget: the item of its last announcement
  std::vector<MInt32> announced;
  std::vector<MInt32> starts;  // 0xA071
  std::vector<UIItemCreateRecord> creates;
  MDWord hostMs = 0;
  int made = 0;
  // Called inside each item announcement, after it was logged.
  std::function<void(MHandle widget, const UIListItemInfo &info)> onItem;
  std::function<void(MInt32 start)> onStart;
  // What the host hands back for a create request (default: a new sub-widget of the grid).
  std::function<MHandle()> makeItem;

  Shape shape;
  ctest::Ctrl desc;

  explicit Rig(Shape s = {}, bool build = true) : shape(s) {
    cell.word[0] = kTemplateId;
    cell.word[2] = (MDWord)s.cellLength;
    lay.word[2] = UILAYOUT_TYPE_GRID;
    lay.word[3] = s.horizontal ? UILAYOUT_HORIZONTAL : UILAYOUT_VERTICAL;
    lay.word[s.horizontal ? 12 : 13] = (MDWord)s.columns;
    lay.word[14] = 1;
    lay.cells = &cell;
    ctest::Ctrl &c = desc;
    c.name = "G";
    c.classId = UICTRL_CLASS_GRIDVIEW;
    c.panel = true;
    c.version = s.version;
    c.rect = s.horizontal ? MRECT{0, 0, s.extent, 300} : MRECT{0, 0, 300, s.extent};
    c.layout = &lay;
    c.elements = {{1, c.rect, {}, true}};
    c.children = {Item(s.tag, kTemplateId)};
    fix.world.react["G"] = [this](MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
      if (id == UIGV_NTF_CREATE_ITEM) {
        creates.push_back(*(const UIItemCreateRecord *)p1);
        MHandle w = makeItem ? makeItem() : fix.Make(Item("item" + std::to_string(++made)), grid);
        if (w && std::find(items.begin(), items.end(), w) == items.end()) items.push_back(w);
        *(MHandle *)p2 = w;
      } else if (id == UIGV_NTF_ITEM) {
        const UIListItemInfo info = *(const UIListItemInfo *)p2;
        shown[(MHandle)p1] = info.lItemIndex;
        announced.push_back(info.lItemIndex);
        clock.Advance(hostMs);
        if (onItem) onItem((MHandle)p1, info);
      } else if (id == UIGV_NTF_START_INDEX) {
        starts.push_back((MInt32)p2);
        if (onStart) onStart((MInt32)p2);
      }
    };
    if (build) Build();
  }
  // Makes the grid and sends it the init message; its result.
  MRESULT Build() {
    MHandle parent = nullptr;
    if (shape.underPanel) {
      ctest::Ctrl p;
      p.name = "P";
      p.classId = UIP_CLASS;
      p.rect = {0, 0, 1000, 1000};
      p.elements = {{1, p.rect, {}, true}};
      parent = fix.Make(p);
    }
    grid = fix.Make(desc, parent);
    if (!grid) return MERR_BAD_STATE;
    items.insert(items.begin(), UIWT_GetSubByIndex(grid, 0));
    return Send(grid, UIMSG_ID_INIT);
  }
  ctest::Ctrl Item(const std::string &name, MDWord id = 0) const {
    ctest::Ctrl t;
    t.name = name;
    t.id = id;
    t.rect = shape.horizontal ? MRECT{0, 0, shape.cellLength, kBreadth}
                              : MRECT{0, 0, kBreadth, shape.cellLength};
    t.elements = {{1, t.rect, {}, true}};
    return t;
  }

  MInt32 lastCount = 0;
  MRESULT Count(MInt32 n) {
    if (n >= 0) lastCount = n;
    return UIGV_OnSetCount(grid, 0, n);
  }
  MVoid RunTasks() { DMTR_DoStep(((UIAPP_Context *)fix.app())->taskRunner); }
  // One frame: the grid's step, then the task runner's later tasks.
  MVoid Frame() {
    clock.Advance(16);
    EXPECT_EQ(Send(grid, UIMSG_ID_ANIM_STATE, UIMSG_ANIM_STEP), 0u);
    RunTasks();
  }
  MInt32 Word(MDWord msg) {
    MInt32 v = -7;
    EXPECT_EQ(Send(grid, msg, 0, (QVUI_MsgParam)&v), 0u);
    return v;
  }
  MInt32 Pos() { return Word(UIGV_MSG_GET_CURSOR_POS); }
  MInt32 Start() { return Word(UIGV_MSG_GET_START_INDEX); }
  MInt32 CacheCount() { return Word(UIGV_MSG_GET_CACHE_COUNT); }
  MHandle Fetch(MInt32 index) {
    MHandle w = (MHandle)this;
    EXPECT_EQ(UIGV_OnFetchItem(grid, index, (QVUI_MsgParam)&w), 0u);
    return w;
  }
  // The trackball of the grid's one bind.
  UITB_TRACKBALL *Track() {
    UITBC_CONJOIN *c = (UITBC_CONJOIN *)UIWT_Block(grid)->hConjoin;
    DMLINode *n = c ? DMLI_Begin(c->items) : nullptr;
    return n ? ((UITBC_BINDITEM *)DMLI_Value(c->items, n))->pTrack : nullptr;
  }
  MLong InnerMin() {
    MLong o0, o1, i0, i1;
    EXPECT_EQ(UITB_GetLimit(Track(), &o0, &o1, &i0, &i1), 0u);
    return i0;
  }
  std::set<MInt32> Announced() const { return {announced.begin(), announced.end()}; }
  bool Idle() {
    for (int f = 0; f < 2000 && !UITB_IsStatic(Track()); f++) Frame();
    Frame();
    Frame();
    return UITB_IsStatic(Track());
  }

  // The model, from the count, the scroll position and the geometry alone: every item of a row
  // that overlaps the view is shown by one visible widget announced with that item and standing
  // in that item's cell; every visible widget shows an item of the count, once. With `drained`
  // (the item task done), every cached widget was announced with the item it holds.
  void Check(MInt32 count, bool drained) {
    const MInt32 pos = Pos(), len = shape.cellLength, cols = shape.columns;
    const MInt32 S = shape.extent;
    std::map<MInt32, MHandle> visible;
    for (MHandle w : items) {
      if (!UIWT_Block(w)->lVisible) continue;
      const MInt32 i = UIWT_GetIndex(w);
      ASSERT_TRUE(i >= 0 && i < count) << "visible item " << i << " of " << count;
      EXPECT_TRUE(visible.emplace(i, w).second) << "item " << i << " twice";
      ASSERT_TRUE(shown.count(w)) << "item " << i << " never announced";
      EXPECT_EQ(shown[w], i) << "item " << i << " shows " << shown[w];
      const MRECT r = ltest::Scene::Rel(w);
      const MInt32 along = pos + (i / cols) * len, across = (i % cols) * kBreadth;
      EXPECT_EQ(shape.horizontal ? r.left : r.top, along) << "item " << i;
      EXPECT_EQ(shape.horizontal ? r.top : r.left, across) << "item " << i;
    }
    for (MInt32 row = 0; (int64_t)row * cols < count; row++) {
      const int64_t top = (int64_t)pos + (int64_t)row * len;
      if (top >= S || top + len <= 0) continue;
      for (MInt32 i = row * cols; i < row * cols + cols && i < count; i++) {
        EXPECT_TRUE(visible.count(i)) << "item " << i << " in view not shown; pos " << pos;
        if (visible.count(i)) {
          EXPECT_EQ(Fetch(i), visible[i]);
        }
      }
    }
    EXPECT_EQ(Start(), std::max(0, cols * (-pos / len)));
    std::set<MHandle> cached;
    const MInt32 N = CacheCount();
    const MInt32 s = Start();
    for (MInt32 i = std::max(0, s - 3 * N); i < s + 3 * N && i < count; i++) {
      MHandle w = Fetch(i);
      if (!w) continue;
      EXPECT_TRUE(cached.insert(w).second) << "a widget holds two items";
      EXPECT_EQ(UIWT_GetIndex(w), i);
      if (drained) {
        EXPECT_EQ(shown[w], i) << "item " << i << " not announced";
      }
    }
    EXPECT_LE((MInt32)cached.size(), N);
  }
};

TEST(GridViewTest, CacheSizeLimitsAndMap) {
  Rig r;
  ASSERT_NE(r.grid, nullptr);
  // 3 x (4 rows in view + 5) widgets; the host made all but the template.
  EXPECT_EQ(r.CacheCount(), 27);
  EXPECT_EQ(r.made, 26);
  ASSERT_EQ(r.creates.size(), 26u);
  EXPECT_STREQ(r.creates[0].szClassTag, "GRIDITEM");
  EXPECT_EQ(r.creates[0].hList, r.grid);
  EXPECT_EQ(UI_GridViewGetEventEntryCount(), 30);
  EXPECT_EQ(UI_GridViewGetEventEntry(0)->dwMsgID, UIMSG_ID_INIT);
  EXPECT_EQ(UI_GridViewGetEventEntry(29)->dwMsgID, UIGV_MSG_SET_ELASTIC_INTERVAL);
  EXPECT_EQ(UI_GridViewGetEventEntry(30), nullptr);

  // Elastic interval 240 (half the view); paging makes the content whole pages long.
  struct Case {
    MInt32 count, pageRows;
    MLong innerMin;
  };
  for (const Case &c : {Case{3, 0, 0}, Case{100, 0, -3600}, Case{21, 0, -360}, Case{21, 2, -480},
                        Case{21, 3, -600}, Case{6, 3, 0}, Case{24, 2, -480}}) {
    ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_PAGE, c.pageRows, c.pageRows ? 300 : 0), 0u);
    ASSERT_EQ(r.Count(c.count), 0u);
    ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_PAGE, c.pageRows, c.pageRows ? 300 : 0), 0u);
    MLong o0, o1, i0, i1;
    ASSERT_EQ(UITB_GetLimit(r.Track(), &o0, &o1, &i0, &i1), 0u);
    EXPECT_EQ(i0, c.innerMin) << c.count << " items, pages of " << c.pageRows;
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(o0, c.innerMin - 240);
    EXPECT_EQ(o1, 240);
    MInt32 lo = 1, hi = 1;
    EXPECT_EQ(Send(r.grid, UIGV_MSG_GET_CURSOR_LIMIT, (QVUI_MsgParam)&lo, (QVUI_MsgParam)&hi), 0u);
    EXPECT_EQ(lo, c.innerMin);
    EXPECT_EQ(hi, 0);
  }
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_PAGE, 0, 0), 0u);
  // A new elastic interval moves the outer limits.
  ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_ELASTIC_INTERVAL, 0, -50), 0u);
  MLong o0, o1, i0, i1;
  ASSERT_EQ(UITB_GetLimit(r.Track(), &o0, &o1, &i0, &i1), 0u);
  EXPECT_EQ(o1, 50);
  EXPECT_EQ(o0, i0 - 50);
  // Null out words.
  EXPECT_EQ(Send(r.grid, UIGV_MSG_GET_CURSOR_LIMIT, 0, 0), 2u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_GET_CURSOR_POS, 0, 0), 2u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_LOCUS, 0, 0), 2u);
  EXPECT_EQ(UIGV_OnFetchItem(r.grid, 0, 0), 2u);
  const MLong locus[3] = {UITB_LOCUS_FPF, 0, 0};
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_LOCUS, 0, (QVUI_MsgParam)locus), 0u);
}

// The item task spreads the announcements of what is out of view over frames: it stops once
// more than 10 ms of host time have passed.
TEST(GridViewTest, AnnouncementsAreSpreadOverFrames) {
  struct Case {
    MDWord hostMs;
    std::vector<size_t> perFrame;
  };
  for (const Case &c : {Case{6, {2, 2, 2, 2, 1, 0}}, Case{5, {3, 3, 3, 0}}, Case{0, {9, 0}},
                        Case{20, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}}) {
    Rig r;
    r.hostMs = c.hostMs;
    ASSERT_EQ(r.Count(100), 0u);
    // What is in view (rows 0 to 5 of the display window) is announced at once.
    std::set<MInt32> first;
    for (MInt32 i = 0; i < 18; i++) first.insert(i);
    EXPECT_EQ(r.Announced(), first);
    std::vector<size_t> got;
    for (size_t f = 0; f < c.perFrame.size(); f++) {
      const size_t before = r.announced.size();
      r.Frame();
      got.push_back(r.announced.size() - before);
    }
    EXPECT_EQ(got, c.perFrame) << c.hostMs << " ms per item";
    EXPECT_EQ(r.announced.size(), 27u);
    r.Check(100, true);
  }
}

// Scrolling through the grid a little at a time, jumping and coming back, in both directions
// of the scroll axis and in both orientations.
TEST(GridViewTest, ScrollingRecyclesRowsAsTheModelSays) {
  for (bool horizontal : {false, true}) {
    Shape s;
    s.horizontal = horizontal;
    Rig r(s);
    ASSERT_NE(r.grid, nullptr);
    ASSERT_EQ(r.Count(100), 0u);
    r.Frame();
    r.Check(100, false);
    const MLong end = r.InnerMin();
    EXPECT_EQ(end, -(34 * 120 - 480));
    for (MLong p = 0; p > end; p -= 37) {
      ASSERT_EQ(UITB_SetPos(r.Track(), p), 0u);
      r.Frame();
      r.Check(100, false);
    }
    ASSERT_EQ(UITB_SetPos(r.Track(), end), 0u);
    r.Frame();
    r.Frame();
    r.Check(100, true);
    // At the end the cache stops at the end of the last row: 101; 100 and 101 stay hidden.
    for (MInt32 i : {100, 101}) {
      ASSERT_NE(r.Fetch(i), nullptr) << i;
      EXPECT_FALSE(UIWT_Block(r.Fetch(i))->lVisible) << i;
    }
    EXPECT_EQ(r.Fetch(102), nullptr);
    // Back up in larger steps, then a jump to the top and one to the middle.
    for (MLong p = end; p < 0; p += 250) {
      ASSERT_EQ(UITB_SetPos(r.Track(), p), 0u);
      r.Frame();
      r.Check(100, false);
    }
    ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 0), 0u);
    r.Frame();
    r.Check(100, false);
    EXPECT_EQ(r.Pos(), 0);
    ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 50), 0u);
    r.Frame();
    r.Frame();
    r.Check(100, true);
    EXPECT_EQ(r.Start(), 48);
    EXPECT_EQ(r.starts.back(), 48);
    // Out of range start indices are refused.
    EXPECT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 100), 2u);
    EXPECT_EQ(UIGV_OnSetStartIndex(r.grid, 0, -1), 2u);
    // A smaller count clamps the position into the new limits.
    ASSERT_EQ(r.Count(20), 0u);
    r.Frame();
    r.Frame();
    r.Check(20, true);
    EXPECT_EQ(r.Pos(), -(7 * 120 - 480));
  }
}

// The end of a drag re-centres the cache: half the spare rows before the view.
TEST(GridViewTest, DragEndRecentresTheCache) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  r.Frame();
  for (MLong p = 0; p >= -1200; p -= 60) {
    ASSERT_EQ(UITB_SetPos(r.Track(), p), 0u);
    r.Frame();
  }
  r.Frame();
  // Scrolling down leaves the spare rows behind: four before the view.
  MInt32 first = 1000;
  for (MInt32 i = 0; i < 100; i++)
    if (r.Fetch(i)) {
      first = i;
      break;
    }
  EXPECT_EQ(first, 18);
  r.fix.world.log.clear();
  ASSERT_EQ(Send(r.grid, UITBR_MSG_BEGIN), 0u);
  ASSERT_EQ(Send(r.grid, UITBR_MSG_STOP), 0u);
  EXPECT_EQ(r.fix.GotIds("G"), (std::vector<MDWord>{UIGV_NTF_DRAG_BEGIN, UIGV_NTF_REST}));
  // Start 30, spare rows 4: two rows (six items) before it.
  EXPECT_NE(r.Fetch(24), nullptr);
  EXPECT_EQ(r.Fetch(23), nullptr);
  r.Frame();
  r.Frame();
  r.Check(100, true);
}

// Uniform moves go p2 at p2 x 1000 / p1 per second, as the list's do; stop leaves an overshoot.
TEST(GridViewTest, UniformMovesOffsetsAndStops) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_LAYOUT_UNIFORM, 0, -600), 2u);
  ASSERT_EQ(Send(r.grid, UIGV_MSG_LAYOUT_UNIFORM, 2000, -600), 0u);
  for (int f = 0; f < 25; f++) r.Frame();  // 400 ms at 300 per second
  EXPECT_NEAR(r.Pos(), -120, 10);
  r.Check(100, false);
  EXPECT_TRUE(r.Idle());
  EXPECT_EQ(r.Pos(), -600);
  r.Check(100, true);

  ASSERT_EQ(UIGV_OnOffset(r.grid, 0, -130), 0u);
  r.Frame();
  EXPECT_EQ(r.Pos(), -730);
  r.Check(100, false);

  // Stop ends a move; during an overshoot it does nothing.
  ASSERT_EQ(Send(r.grid, UIGV_MSG_LAYOUT_UNIFORM, 1000, -600), 0u);
  r.Frame();
  EXPECT_EQ(UIGV_OnStop(r.grid, 0, 0), 0u);
  const MInt32 stopped = r.Pos();
  r.Frame();
  EXPECT_TRUE(UITB_IsStatic(r.Track()));
  EXPECT_EQ(r.Pos(), stopped);
  ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 0), 0u);
  r.Frame();
  ASSERT_EQ(UITB_Flick(r.Track(), 3000), 0u);
  int f = 0;
  while (f++ < 100 && UITB_GetState(r.Track()) != UITB_STATE_OVERSHOOT) r.Frame();
  ASSERT_EQ(UITB_GetState(r.Track()), UITB_STATE_OVERSHOOT);
  EXPECT_EQ(UIGV_OnStop(r.grid, 0, 0), 0u);
  EXPECT_EQ(UITB_GetState(r.Track()), UITB_STATE_OVERSHOOT);
  EXPECT_TRUE(r.Idle());
  EXPECT_EQ(r.Pos(), 0);
  r.Check(100, true);
}

// A command from inside item 12's widget reaches the grid's parents with 12 in its record.
TEST(GridViewTest, CommandsFromItemsCarryTheItemIndex) {
  Shape s;
  s.underPanel = true;
  Rig r(s);
  ASSERT_EQ(r.Count(40), 0u);
  ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 9), 0u);
  r.Frame();
  MHandle item = r.Fetch(12);
  ASSERT_NE(item, nullptr);
  ctest::Ctrl b;
  b.name = "B";
  b.rect = {0, 0, 50, 50};
  b.elements = {{1, b.rect, {}, true}};
  MHandle button = r.fix.Make(b, item);
  ASSERT_NE(button, nullptr);
  MInt32 atParent = -1;
  r.fix.world.react["P"] = [&](MDWord id, QVUI_MsgParam p1, QVUI_MsgParam) {
    if (id == UIMSG_ID_COMMAND) atParent = ((const UICTRL_CommandRecord *)p1)->lIndex;
  };
  UICTRL_CommandRecord rec = {button, -1};
  UIWT_SendMessage(button, UIMSG_ID_COMMAND, (QVUI_MsgParam)&rec, 0);
  EXPECT_EQ(atParent, 12);
  EXPECT_EQ(rec.lIndex, 12);

  // The grid itself, a widget outside it and no record.
  UICTRL_CommandRecord self = {r.grid, -1};
  EXPECT_EQ(Send(r.grid, UIMSG_ID_COMMAND, (QVUI_MsgParam)&self), 5u);
  UICTRL_CommandRecord outside = {r.fix.W("P"), -1};
  EXPECT_EQ(Send(r.grid, UIMSG_ID_COMMAND, (QVUI_MsgParam)&outside), 5u);
  EXPECT_EQ(outside.lIndex, -1);
  EXPECT_EQ(Send(r.grid, UIMSG_ID_COMMAND, 0), 2u);
  UICTRL_CommandRecord inside = {button, -1};
  EXPECT_EQ(Send(r.grid, UIMSG_ID_COMMAND, (QVUI_MsgParam)&inside), 3u);
  EXPECT_EQ(inside.lIndex, 12);
}

TEST(GridViewTest, FocusFollowsTheFocusedItem) {
  Rig r;
  ASSERT_EQ(r.Count(30), 0u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_ITEM_FOCUS, 0, 31), 2u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_ITEM_FOCUS, 0, -1), 2u);
  ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_ITEM_FOCUS, 0, 4), 0u);
  EXPECT_EQ(r.Word(UIGV_MSG_GET_ITEM_FOCUS), 4);
  r.fix.world.log.clear();
  ASSERT_EQ(Send(r.grid, UIMSG_ID_SET_FOCUS), 0u);
  MHandle w4 = r.Fetch(4);
  auto focusSets = [&](MHandle w) {
    int n = 0;
    for (const wtest::Logged &l : r.fix.world.log)
      n += l.id == UIMSG_ID_SET_FOCUS && r.fix.W(l.widget) == w;
    return n;
  };
  EXPECT_EQ(focusSets(w4), 1);
  // A refill runs the follow-up before each announcement: item 4 gets the focus again.
  EXPECT_EQ(Send(r.grid, UIGV_MSG_FORCE_UPDATE), 0u);
  EXPECT_EQ(focusSets(w4), 2);
  ASSERT_EQ(Send(r.grid, UIMSG_ID_KILL_FOCUS), 0u);
  EXPECT_EQ(Send(r.grid, UIGV_MSG_FORCE_UPDATE), 0u);
  EXPECT_EQ(focusSets(w4), 2);
}

// An item widget the host destroys (between frames, or inside an announcement of its own item
// or of another) is forgotten: its entry stays empty, and the frames, announcements, focus moves,
// counts and the grid's destroy that follow never reach it.
TEST(GridViewTest, AnItemWidgetTheHostDestroysIsForgotten) {
  struct Case {
    const char *name;
    MInt32 item;     // the focused item, whose widget goes unless the announced one does
    bool between;    // destroyed between frames, else inside an announcement while scrolling
    bool announced;  // the announced widget goes
  };
  for (const Case &c : {Case{"template", 0, true, false}, Case{"item 4", 4, true, false},
                        Case{"its own", 4, false, true}, Case{"another's", 4, false, false}}) {
    SCOPED_TRACE(c.name);
    Rig r;
    ASSERT_EQ(r.Count(100), 0u);
    for (int i = 0; i < 20; i++) r.Frame();
    ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_ITEM_FOCUS, 0, c.item), 0u);
    ASSERT_EQ(Send(r.grid, UIMSG_ID_SET_FOCUS), 0u);
    MHandle gone = c.announced ? nullptr : r.Fetch(c.item);
    bool destroyed = false;
    auto destroy = [&](MHandle w) {
      destroyed = true;
      gone = w;
      ASSERT_NE(w, nullptr);
      r.items.erase(std::remove(r.items.begin(), r.items.end(), w), r.items.end());
      EXPECT_EQ(QVUW_Destroy(w), 0u);
    };
    if (c.between) {
      destroy(gone);
    } else {
      r.onItem = [&](MHandle w, const UIListItemInfo &) {
        if (!destroyed) destroy(c.announced ? w : gone);
      };
      // Past the cached rows: the widgets take new items.
      ASSERT_EQ(UITB_SetPos(r.Track(), -1500), 0u);
    }
    for (int i = 0; i < 50 && !destroyed; i++) r.Frame();
    ASSERT_TRUE(destroyed);
    r.onItem = nullptr;
    for (MLong pos : {-400, 0, -2500}) {
      ASSERT_EQ(UITB_SetPos(r.Track(), pos), 0u);
      for (int i = 0; i < 20; i++) r.Frame();
    }
    EXPECT_EQ(Send(r.grid, UIGV_MSG_FORCE_UPDATE), 0u);
    EXPECT_EQ(Send(r.grid, UIMSG_ID_KILL_FOCUS), 0u);
    EXPECT_EQ(Send(r.grid, UIMSG_ID_SET_FOCUS), 0u);
    ASSERT_EQ(r.Count(50), 0u);
    for (int i = 0; i < 20; i++) r.Frame();
    for (MInt32 i = 0; i < 50; i++) EXPECT_NE(r.Fetch(i), gone) << i;
    for (MHandle w : r.items)
      if (UIWT_Block(w)->lVisible) {
        EXPECT_EQ(r.shown[w], UIWT_GetIndex(w));
      }
  }
}

// The faults this class mends, each on a small grid.
TEST(GridViewTest, BadGeometryIsRefused) {
  struct Case {
    MInt32 columns, cellLength;
  };
  for (const Case &c : {Case{0, 120}, Case{-2, 120}, Case{3, 0}, Case{3, -120}}) {
    Shape s;
    s.columns = c.columns;
    s.cellLength = c.cellLength;
    Rig r(s, false);
    EXPECT_EQ(r.fix.Make(r.desc), nullptr) << c.columns << " columns of " << c.cellLength;
  }
  // Without a host peer the copies come from the UI library, which this fixture lacks.
  Shape s;
  s.version = 0;
  Rig r(s, false);
  EXPECT_EQ(r.Build(), 5u);
}

TEST(GridViewTest, CountsAndRefillsStayInsideTheCount) {
  Rig r;
  EXPECT_EQ(r.Count(-1), 2u);
  ASSERT_EQ(r.Count(5), 0u);
  r.Frame();
  r.Check(5, true);
  r.announced.clear();
  EXPECT_EQ(Send(r.grid, UIGV_MSG_FORCE_UPDATE), 0u);
  EXPECT_EQ(r.announced, (std::vector<MInt32>{0, 1, 2, 3, 4}));
  r.announced.clear();
  EXPECT_EQ(Send(r.grid, UIGV_MSG_UPDATE), 0u);
  EXPECT_TRUE(r.announced.empty());
  r.Check(5, true);
}

// Growing the cache: the new rows take the items after the last cached one and are announced.
TEST(GridViewTest, CacheCountGrowsWithTheNextItems) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  // Refused while announcements are pending, and below the rows in view.
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 40), 5u);
  r.Frame();
  r.Frame();
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 14), 5u);
  ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 30), 0u);
  r.Frame();
  r.Frame();
  // Huge counts do not fit: 4, and the cache stays as it was, spare rows included: the end of a
  // drag re-centres it as before.
  for (QVUI_MsgParam huge :
       {(QVUI_MsgParam)0x7FFFFFFF, (QVUI_MsgParam)0x40000000, (QVUI_MsgParam)0x10000001})
    EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, huge), 4u) << huge;
  EXPECT_EQ(r.CacheCount(), 27);
  ASSERT_EQ(Send(r.grid, UITBR_MSG_STOP), 0u);
  r.Check(100, false);
  r.Frame();
  r.Frame();
  r.Check(100, true);
  const MInt32 last = [&] {
    MInt32 l = -1;
    for (MInt32 i = 0; i < 100; i++)
      if (r.Fetch(i)) l = i;
    return l;
  }();
  // 30 wanted: 6 spare rows, 3 x (4 + 1 + 6) entries.
  r.announced.clear();
  ASSERT_EQ(Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 30), 0u);
  EXPECT_EQ(r.CacheCount(), 33);
  r.Frame();
  r.Frame();
  std::set<MInt32> added;
  for (MInt32 i = last + 1; i <= last + 6; i++) added.insert(i);
  EXPECT_EQ(r.Announced(), added);
  for (MInt32 i : added) EXPECT_NE(r.Fetch(i), nullptr) << i;
  r.Check(100, true);
  // Shrinking is ignored; the same size again does nothing.
  EXPECT_EQ(Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 20), 0u);
  EXPECT_EQ(r.CacheCount(), 33);
  // The grid goes on scrolling with its larger cache.
  for (MLong p = r.Pos(); p > r.InnerMin(); p -= 97) {
    ASSERT_EQ(UITB_SetPos(r.Track(), p), 0u);
    r.Frame();
    r.Check(100, false);
  }
}

TEST(GridViewTest, TheClassTagIsBoundedAndForeignWidgetsAreRefused) {
  Shape s;
  s.tag = std::string(300, 'x');
  Rig r(s);
  ASSERT_FALSE(r.creates.empty());
  EXPECT_EQ(strnlen(r.creates[0].szClassTag, UILV_CLASS_TAG_SIZE), (size_t)UILV_CLASS_TAG_SIZE - 1);

  // A host that hands back the grid itself, a widget of another tree, or one widget twice: those
  // entries stay empty.
  Rig h(Shape{}, false);
  MHandle stranger = h.fix.Make(h.Item("other"));
  MHandle once = nullptr;
  int asks = 0;
  h.makeItem = [&]() -> MHandle {
    switch (asks++) {
      case 0:
        return h.grid;
      case 1:
        return stranger;
      case 2:
        return once = h.fix.Make(h.Item("once"), h.grid);
      case 3:
        return once;
      default:
        return h.fix.Make(h.Item("w" + std::to_string(asks)), h.grid);
    }
  };
  ASSERT_EQ(h.Build(), 0u);
  ASSERT_EQ(h.Count(100), 0u);
  h.Frame();
  h.Frame();
  std::set<MHandle> cached;
  int empty = 0;
  for (MInt32 i = 0; i < 27; i++) {
    MHandle w = h.Fetch(i);
    empty += w == nullptr;
    if (w) {
      EXPECT_TRUE(cached.insert(w).second);
    }
  }
  EXPECT_EQ(empty, 3);
  EXPECT_EQ(cached.count(stranger), 0u);
  EXPECT_EQ(cached.count(h.grid), 0u);
  // The grid works with the widgets it has.
  ASSERT_EQ(UIGV_OnSetStartIndex(h.grid, 0, 60), 0u);
  h.Frame();
  EXPECT_EQ(h.Start(), 60);
}

// Host calls from inside announcements: a new count, start index, refill and cache count are
// applied after the walk, so the grid always matches the model.
TEST(GridViewTest, HostCallsInsideAnnouncements) {
  struct Case {
    const char *what;
    std::function<void(Rig &, MInt32 item)> call;
    MInt32 count;
  };
  const std::vector<Case> cases = {
      {"count", [](Rig &r, MInt32) { EXPECT_EQ(r.Count(40), 0u); }, 40},
      {"start", [](Rig &r, MInt32 i) { EXPECT_EQ(UIGV_OnSetStartIndex(r.grid, 0, i), 0u); }, 100},
      {"refill", [](Rig &r, MInt32) { EXPECT_EQ(Send(r.grid, UIGV_MSG_FORCE_UPDATE), 0u); }, 100},
      {"update", [](Rig &r, MInt32) { EXPECT_EQ(Send(r.grid, UIGV_MSG_UPDATE), 0u); }, 100},
      {"cache", [](Rig &r, MInt32) { Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 36); }, 100},
      {"all",
       [](Rig &r, MInt32 i) {
         r.Count(70);
         Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, 33);
         UIGV_OnSetStartIndex(r.grid, 0, i);
         Send(r.grid, UIGV_MSG_FORCE_UPDATE);
       },
       70},
  };
  for (const Case &c : cases) {
    for (int where = 0; where < 2; where++) {
      Rig r;
      ASSERT_EQ(r.Count(100), 0u);
      r.Frame();
      r.Frame();
      int calls = 0;
      auto once = [&](MInt32 item) {
        if (calls > 0) return;
        calls++;
        c.call(r, item);
      };
      if (where == 0)
        r.onItem = [&](MHandle, const UIListItemInfo &info) { once(info.lItemIndex); };
      else
        r.onStart = [&](MInt32 s) { once(s); };
      ASSERT_EQ(UIGV_OnSetStartIndex(r.grid, 0, 45), 0u);
      r.Frame();
      r.Frame();
      EXPECT_EQ(calls, 1) << c.what;
      r.onItem = nullptr;
      r.onStart = nullptr;
      for (int f = 0; f < 10; f++) r.Frame();
      SCOPED_TRACE(std::string(c.what) + (where ? " in 0xA071" : " in 0xA070"));
      r.Check(c.count, true);
    }
  }
}

TEST(GridViewTest, RandomHostCallsMatchTheModel) {
  std::mt19937 rng(4321);
  for (int run = 0; run < 6; run++) {
    Rig r;
    ASSERT_NE(r.grid, nullptr);
    r.hostMs = run % 3 * 3;
    bool inside = false;
    auto call = [&](bool inside) {
      switch (rng() % 7) {
        case 0:
          r.Count((MInt32)(rng() % 90));
          break;
        case 1:
          UIGV_OnSetStartIndex(r.grid, 0, (QVUI_MsgParam)(rng() % 90));
          break;
        case 2:
          UIGV_OnOffset(r.grid, 0, (QVUI_MsgParam)((MInt32)(rng() % 801) - 400));
          break;
        case 3:
          Send(r.grid, UIGV_MSG_FORCE_UPDATE);
          break;
        case 4:
          Send(r.grid, UIGV_MSG_SET_CACHE_COUNT, 0, (QVUI_MsgParam)(rng() % 40));
          break;
        case 5:
          Send(r.grid, UIGV_MSG_LAYOUT_UNIFORM, (QVUI_MsgParam)(rng() % 500 + 1),
               (QVUI_MsgParam)((MInt32)(rng() % 1001) - 500));
          break;
        default:
          if (!inside) Send(r.grid, UIGV_MSG_UPDATE);
      }
    };
    r.onItem = [&](MHandle, const UIListItemInfo &info) {
      EXPECT_GE(info.lItemIndex, 0);
      EXPECT_GE(info.lStartIndex, 0);
      EXPECT_LE(info.lCacheCount, r.CacheCount());
      if (rng() % 9 == 0) {
        call(true);
        inside = true;
      }
    };
    r.onStart = [&](MInt32) {
      if (rng() % 4 == 0) {
        call(true);
        inside = true;
      }
    };
    for (int step = 0; step < 150; step++) {
      if (rng() % 3 == 0) call(false);
      inside = false;
      r.Frame();
      // A frame without calls from inside shows what the model says at once.
      if (!inside) {
        SCOPED_TRACE("step " + std::to_string(step));
        r.Check(r.lastCount, false);
      }
    }
    r.onItem = nullptr;
    r.onStart = nullptr;
    ASSERT_TRUE(r.Idle());
    for (int f = 0; f < 10; f++) r.Frame();
    // The count the grid holds is the last one asked for.
    SCOPED_TRACE("run " + std::to_string(run));
    r.Check(r.lastCount, true);
    EXPECT_LE((MInt32)r.items.size(), r.CacheCount());
  }
}

MRESULT MessageTask(MVoid *mm) {
  return UIMSG_MsgTaskRun((UIMessageManager *)mm);
}
MRESULT PanelTask(MVoid *pm) {
  return UIPMGR_TaskRun((UIPanelManager *)pm);
}

// A finger flicks the grid up through the host's touch input; frame by frame through
// QVUI_DoStep under the test clock the widgets keep showing the model's items at its offsets,
// also once the grid came to rest.
TEST(GridViewTest, AFlickUnderTheClockKeepsTheModel) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  r.fix.AddPanel(r.grid);
  MInt32 h;
  ASSERT_EQ(QVUI_RegisterTask(r.fix.app(), 1, r.fix.world.mm(), MessageTask, &h), 0u);
  ASSERT_EQ(QVUI_RegisterTask(r.fix.app(), 2, r.fix.world.pm(), PanelTask, &h), 0u);
  auto step = [&]() {
    r.clock.Advance(16);
    QVUI_DoStep(r.fix.app());
    r.Check(100, false);
  };
  step();
  EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110A, 100, 400), 0u);
  for (MInt32 y = 360; y >= 120; y -= 60) {
    step();
    EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110B, 100, y), 0u);
  }
  step();
  r.clock.Advance(5);
  EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110C, 100, 100), 0u);
  int frames = 0;
  for (; frames < 600 && (frames < 2 || !UITB_IsStatic(r.Track())); frames++) step();
  EXPECT_LT(frames, 600);
  for (int f = 0; f < 5; f++) step();
  r.Check(100, true);
  EXPECT_LT(r.Pos(), -300);
  const std::vector<MDWord> ids = r.fix.GotIds("G");
  EXPECT_NE(std::find(ids.begin(), ids.end(), UIGV_NTF_DRAG_BEGIN), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), UIGV_NTF_REST), ids.end());
}

TEST(GridViewTest, ManyItemsKeepTheirWidgets) {
  Rig r;
  ASSERT_EQ(r.Count(10000), 0u);
  for (int f = 0; f < 1000; f++) {
    UITB_SetPos(r.Track(), -(MLong)(f * 151));
    r.Frame();
  }
  r.Frame();
  r.Frame();
  EXPECT_EQ(r.CacheCount(), 27);
  EXPECT_EQ(r.made, 26);
  r.Check(10000, true);
}

TEST(GridViewTest, CreateAndInitFailCleanlyWithEachAllocationFailed) {
  bool whole = false;
  // One row in view, six widgets.
  Shape s;
  s.extent = 120;
  s.columns = 1;
  for (MInt32 n = 1; n < 600 && !whole; n++) {
    Rig r(s, false);
    {
      ltest::HeapOnly heap;
      QvTestFailAllocation(n);
      const MRESULT res = r.Build();
      whole = QvTestAllocationCount() < n;
      QvTestFailAllocation(0);
      if (whole) {
        EXPECT_EQ(res, 0u);
      }
    }
    // Whatever was made works or goes with the fixture.
    if (r.grid) {
      UIGV_OnSetCount(r.grid, 0, 20);
      r.Frame();
    }
  }
  EXPECT_TRUE(whole);
}

}  // namespace
