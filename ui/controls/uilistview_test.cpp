// List view tests: a vertical list 480 high of 80-pixel items whose host makes the item widgets
// and records every item announcement, checked against a model of which item each widget shows
// and where it stands.
#include "ui/controls/uilistview.h"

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
#include "ui/core/uipanelmgr.h"

namespace {

constexpr MDWord kTemplateId = 7;

MRESULT Send(MHandle l, MDWord id, QVUI_MsgParam p1 = 0, QVUI_MsgParam p2 = 0) {
  return ctest::Msg(l, id, p1, p2);
}

struct Shape {
  MInt32 extent = 480;
  MInt32 itemLength = 80;
  MInt32 version = UIWT_VERSION_PEER;
  MInt32 horizontal = 0;
  std::string tag = "LISTITEM";
};

// A list "L" with the template "LISTITEM"; the host makes each further item widget under the
// list on 0xA083 and logs 0xA080.
struct Rig {
  ctest::Fixture fix;
  UIP_XulCell cell = {};
  UIP_XulLayout lay = {};
  MHandle list = nullptr;
  std::map<MHandle, MInt32> shown;  // widget: the item of its last announcement
  std::vector<MInt32> announced;
  std::vector<UIItemCreateRecord> creates;
  int made = 0;
  // Called inside each item announcement, after it was logged.
  std::function<void(MHandle widget, const UIListItemInfo &info)> onItem;
  // What the host hands back for a create request (default: a new sub-widget of the list).
  std::function<MHandle()> makeItem;

  Shape shape;
  ctest::Ctrl desc;

  explicit Rig(Shape s = {}, bool build = true) : shape(s) {
    cell.word[0] = kTemplateId;
    cell.word[2] = (MDWord)s.itemLength;
    lay.word[2] = UILAYOUT_TYPE_LINEAR;
    lay.word[3] = s.horizontal ? UILAYOUT_HORIZONTAL : UILAYOUT_VERTICAL;
    lay.word[14] = 1;
    lay.cells = &cell;
    ctest::Ctrl &c = desc;
    c.name = "L";
    c.classId = UICTRL_CLASS_LISTVIEW;
    c.panel = true;
    c.version = s.version;
    c.rect = s.horizontal ? MRECT{0, 0, s.extent, 80} : MRECT{0, 0, 200, s.extent};
    c.layout = &lay;
    c.elements = {{1, c.rect, {}, true}};
    c.children = {Item(s.tag, kTemplateId)};
    fix.world.react["L"] = [this](MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
      if (id == UILV_NTF_CREATE_ITEM) {
        creates.push_back(*(const UIItemCreateRecord *)p1);
        *(MHandle *)p2 =
            makeItem ? makeItem() : fix.Make(Item("item" + std::to_string(++made)), list);
      } else if (id == UILV_NTF_ITEM) {
        const UIListItemInfo info = *(const UIListItemInfo *)p2;
        shown[(MHandle)p1] = info.lItemIndex;
        announced.push_back(info.lItemIndex);
        if (onItem) onItem((MHandle)p1, info);
      }
    };
    if (build) Build();
  }
  // Makes the list and sends it the init message; its result.
  MRESULT Build() {
    list = fix.Make(desc);
    return list ? Send(list, UIMSG_ID_INIT) : MERR_BAD_STATE;
  }
  static ctest::Ctrl Item(const std::string &name, MDWord id = 0) {
    ctest::Ctrl t;
    t.name = name;
    t.id = id;
    t.rect = {0, 0, 200, 80};
    t.elements = {{1, {0, 0, 200, 80}, {}, true}};
    return t;
  }

  MRESULT Count(MInt32 n) { return UILV_OnSetItemCount(list, 0, n); }
  MVoid Frame() { EXPECT_EQ(Send(list, UIMSG_ID_ANIM_STATE, UIMSG_ANIM_STEP), 0u); }
  MInt32 Pos() {
    MInt32 p = 0;
    EXPECT_EQ(Send(list, UILV_MSG_GET_CURSOR_POS, 0, (QVUI_MsgParam)&p), 0u);
    return p;
  }
  MInt32 Start() {
    MInt32 s = -1;
    EXPECT_EQ(UILV_OnGetStartIndex(list, 0, (QVUI_MsgParam)&s), 0u);
    return s;
  }
  std::vector<MHandle> Cache() {
    MInt32 n = 0;
    MHandle *arr = nullptr;
    EXPECT_EQ(Send(list, UILV_MSG_GET_CACHED_ITEMS, (QVUI_MsgParam)&n, (QVUI_MsgParam)&arr), 0u);
    return std::vector<MHandle>(arr, arr + n);
  }
  UITB_TRACKBALL *Track() {
    UITBC_CONJOIN *c = (UITBC_CONJOIN *)UIWT_Block(list)->hConjoin;
    return UITBC_GetTrack(
        UITBC_GetBindHandle(c, UITBC_RECEIVER_LAYOUT, (intptr_t)UIP_Block(list)->hLayout));
  }
  std::set<MInt32> Announced() const { return {announced.begin(), announced.end()}; }

  // The model: items start .. start + N - 1 inside the count are each shown by one visible
  // widget that was announced with that item; every other widget is hidden. With `placed`, each
  // shown widget stands at its item's offset from the scroll position.
  void Check(MInt32 count, bool placed, MInt32 itemLength = 80) {
    const std::vector<MHandle> cache = Cache();
    const MInt32 s = Start(), pos = Pos();
    std::set<MInt32> want;
    for (MInt32 i = s; i < s + (MInt32)cache.size(); i++)
      if (i >= 0 && i < count) want.insert(i);
    std::set<MInt32> got;
    for (MHandle w : cache) {
      if (!w) continue;
      if (!UIWT_Block(w)->lVisible) continue;
      const MInt32 i = UIWT_GetIndex(w);
      EXPECT_TRUE(got.insert(i).second) << "item " << i << " twice";
      ASSERT_TRUE(shown.count(w)) << "item " << i << " never announced";
      EXPECT_EQ(shown[w], i);
      if (placed) {
        EXPECT_EQ(ltest::Scene::Rel(w).top, i * itemLength + pos) << "item " << i;
      }
    }
    EXPECT_EQ(got, want) << "start " << s;
  }
};

TEST(ListViewTest, CacheSizeLimitsAndMap) {
  Rig r;
  ASSERT_NE(r.list, nullptr);
  EXPECT_EQ(r.Cache().size(), 8u);
  EXPECT_EQ(r.made, 7);
  // The host is told the template: its path with the UID of its first element, and its tag.
  ASSERT_EQ(r.creates.size(), 7u);
  EXPECT_STREQ(r.creates[0].szClassTag, "LISTITEM");
  EXPECT_EQ(r.creates[0].hList, r.list);
  EXPECT_EQ(UI_ListViewGetEventEntryCount(), 24);
  EXPECT_EQ(UI_ListViewGetEventEntry(0)->dwMsgID, UIMSG_ID_INIT);
  EXPECT_EQ(UI_ListViewGetEventEntry(24), nullptr);

  struct Case {
    MInt32 count;
    MLong outerMin, outerMax, innerMin, innerMax;
  };
  for (const Case &c : {Case{3, -120, 240, 0, 0}, Case{100, -7760, 240, -7520, 0}}) {
    ASSERT_EQ(r.Count(c.count), 0u);
    MLong o0, o1, i0, i1;
    ASSERT_EQ(UITB_GetLimit(r.Track(), &o0, &o1, &i0, &i1), 0u);
    EXPECT_EQ(o0, c.outerMin) << c.count;
    EXPECT_EQ(o1, c.outerMax) << c.count;
    EXPECT_EQ(i0, c.innerMin) << c.count;
    EXPECT_EQ(i1, c.innerMax) << c.count;
    MInt32 lo = 1, hi = 1;
    EXPECT_EQ(Send(r.list, UILV_MSG_GET_CURSOR_LIMIT, (QVUI_MsgParam)&lo, (QVUI_MsgParam)&hi), 0u);
    EXPECT_EQ(lo, c.innerMin);
    EXPECT_EQ(hi, 0);
  }
  EXPECT_EQ(Send(r.list, UILV_MSG_GET_CURSOR_LIMIT, 0, 0), 2u);
  EXPECT_EQ(Send(r.list, UILV_MSG_GET_CURSOR_POS, 0, 0), 2u);
}

TEST(ListViewTest, RecyclingAnnouncesOnlyWhatScrolledIn) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  EXPECT_EQ(r.Announced(), (std::set<MInt32>{0, 1, 2, 3, 4, 5, 6, 7}));
  r.Frame();
  r.Check(100, true);
  const std::vector<MHandle> before = r.Cache();

  // Two items forward: entries 2..7 move to the front, only items 8 and 9 are announced.
  r.announced.clear();
  ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 2), 0u);
  r.Frame();
  EXPECT_EQ(r.announced, (std::vector<MInt32>{8, 9}));
  std::vector<MHandle> after = r.Cache();
  EXPECT_EQ(std::vector<MHandle>(after.begin(), after.begin() + 6),
            std::vector<MHandle>(before.begin() + 2, before.end()));
  r.Check(100, true);

  // A jump of 20 announces every widget; one back announces one.
  r.announced.clear();
  ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 22), 0u);
  r.Frame();
  EXPECT_EQ(r.announced.size(), 8u);
  r.announced.clear();
  ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 21), 0u);
  r.Frame();
  EXPECT_EQ(r.announced, (std::vector<MInt32>{21}));
  r.Check(100, true);

  // The same count again does nothing; an uncached item leaves the caller's word alone.
  r.announced.clear();
  EXPECT_EQ(r.Count(100), 0u);
  EXPECT_TRUE(r.announced.empty());
  MHandle word = (MHandle)&r;
  EXPECT_EQ(UILV_OnFetchItem(r.list, 3, (QVUI_MsgParam)&word), 0u);
  EXPECT_EQ(word, (MHandle)&r);
  EXPECT_EQ(UILV_OnFetchItem(r.list, 21, (QVUI_MsgParam)&word), 0u);
  EXPECT_EQ(UIWT_GetIndex(word), 21);

  // Shrinking below the start puts the last item at the top, clamped: the end of the list.
  ASSERT_EQ(r.Count(10), 0u);
  EXPECT_EQ(r.Pos(), -(10 * 80 - 480));
  r.Frame();
  EXPECT_EQ(r.Start(), 4);
  r.Check(10, true);
  // Out of range start and focus indices are refused.
  EXPECT_EQ(UILV_OnSetStartIndex(r.list, 0, 10), 2u);
  EXPECT_EQ(UILV_OnSetStartIndex(r.list, 0, -1), 2u);
  EXPECT_EQ(Send(r.list, UILV_MSG_SET_ITEM_FOCUS, 0, 10), 2u);
}

TEST(ListViewTest, MovesFitAndMeasure) {
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  EXPECT_EQ(UILV_OnLayoutUniform(r.list, 0, 100), 2u);
  // A long distance over a short time: the speed is worked out in 64 bits.
  EXPECT_EQ(UILV_OnLayoutUniform(r.list, 1, -3000000), 0u);
  EXPECT_FALSE(UITB_IsStatic(r.Track()));
  EXPECT_EQ(UILV_OnLayoutStop(r.list, 0, 0), 0u);
  r.Frame();
  MInt32 still = 0;
  EXPECT_EQ(Send(r.list, UILV_MSG_IS_STATIC, 0, (QVUI_MsgParam)&still), 0u);
  EXPECT_EQ(still, 1);
  ASSERT_EQ(UITB_SetPos(r.Track(), -250), 0u);
  EXPECT_EQ(Send(r.list, UILV_MSG_FIT_START_ITEM), 0u);
  EXPECT_EQ(r.Pos(), -240);
  r.Frame();
  MRECT rect = {};
  EXPECT_EQ(Send(r.list, UILV_MSG_MEASURE_ITEM, 5, (QVUI_MsgParam)&rect), 0u);
  EXPECT_EQ(rect.bottom - rect.top, 80);
  EXPECT_EQ(Send(r.list, UILV_MSG_MEASURE_ITEM, 500, (QVUI_MsgParam)&rect), 0u);
  EXPECT_EQ(rect.bottom - rect.top, 0);
}

TEST(ListViewTest, FocusFollowsTheFocusedItem) {
  Rig r;
  ASSERT_EQ(r.Count(20), 0u);
  ASSERT_EQ(Send(r.list, UILV_MSG_SET_ITEM_FOCUS, 0, 3), 0u);
  MInt32 focus = -5;
  EXPECT_EQ(Send(r.list, UILV_MSG_GET_ITEM_FOCUS, 0, (QVUI_MsgParam)&focus), 0u);
  EXPECT_EQ(focus, 3);
  r.fix.world.log.clear();
  ASSERT_EQ(Send(r.list, UIMSG_ID_SET_FOCUS), 0u);
  MHandle w3 = nullptr;
  ASSERT_EQ(UILV_OnFetchItem(r.list, 3, (QVUI_MsgParam)&w3), 0u);
  int focusSets = 0;
  for (const wtest::Logged &l : r.fix.world.log)
    focusSets += l.id == UIMSG_ID_SET_FOCUS && r.fix.W(l.widget) == w3;
  EXPECT_EQ(focusSets, 1);
  // A moving list refuses a focus change.
  ASSERT_EQ(UILV_OnLayoutUniform(r.list, 1000, -400), 0u);
  EXPECT_EQ(Send(r.list, UILV_MSG_SET_ITEM_FOCUS, 0, 4), 5u);
}

// An item widget the host destroys (between frames, or inside an announcement of its own item
// or of another) is forgotten: its entry stays empty, and the frames, announcements, focus moves,
// counts and the list's destroy that follow never reach it.
TEST(ListViewTest, AnItemWidgetTheHostDestroysIsForgotten) {
  struct Case {
    const char *name;
    MInt32 item;     // the focused item, whose widget goes unless it is the announced one
    MInt32 trigger;  // -1: between frames; else the item whose announcement destroys it
    bool announced;  // the announced widget goes
  };
  // Moving the start from 0 to 6 hands the widgets of items 0 .. 5 to items 8 .. 13.
  for (const Case &c : {Case{"template", 0, -1, false}, Case{"item 2", 2, -1, false},
                        Case{"its own", 8, 8, true}, Case{"another's", 6, 8, false}}) {
    SCOPED_TRACE(c.name);
    Rig r;
    ASSERT_EQ(r.Count(100), 0u);
    ASSERT_EQ(Send(r.list, UILV_MSG_SET_ITEM_FOCUS, 0, c.item), 0u);
    ASSERT_EQ(Send(r.list, UIMSG_ID_SET_FOCUS), 0u);
    MHandle gone = nullptr;
    if (!c.announced) {
      ASSERT_EQ(UILV_OnFetchItem(r.list, c.item, (QVUI_MsgParam)&gone), 0u);
    }
    bool destroyed = false;
    auto destroy = [&](MHandle w) {
      destroyed = true;
      gone = w;
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(QVUW_Destroy(w), 0u);
    };
    if (c.trigger < 0) {
      destroy(gone);
    } else {
      r.onItem = [&](MHandle w, const UIListItemInfo &info) {
        if (!destroyed && info.lItemIndex == c.trigger) destroy(c.announced ? w : gone);
      };
      ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 6), 0u);
    }
    r.Frame();
    ASSERT_TRUE(destroyed);
    for (MInt32 start : {3, 0, 40}) {
      ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, start), 0u);
      r.Frame();
    }
    EXPECT_EQ(UILV_OnForceUpdate(r.list, 0, 0), 0u);
    EXPECT_EQ(Send(r.list, UIMSG_ID_KILL_FOCUS), 0u);
    EXPECT_EQ(Send(r.list, UIMSG_ID_SET_FOCUS), 0u);
    EXPECT_EQ(r.Count(30), 0u);
    r.Frame();
    const std::vector<MHandle> cache = r.Cache();
    EXPECT_EQ(std::count(cache.begin(), cache.end(), nullptr), 1);
    EXPECT_EQ(std::count(cache.begin(), cache.end(), gone), 0);
    for (MHandle w : cache)
      if (w && UIWT_Block(w)->lVisible) {
        EXPECT_EQ(r.shown[w], UIWT_GetIndex(w));
      }
  }
}

// The faults this class mends, each shown on a small list.
TEST(ListViewTest, BadGeometryAndCounts) {
  {  // An item length of 0 fails Init (the cache size divides by it).
    Shape s;
    s.itemLength = 0;
    Rig r(s);
    EXPECT_EQ(r.list, nullptr);
  }
  {  // A view of negative extent keeps two widgets, not billions.
    Shape s;
    s.extent = -40;
    Rig r(s);
    ASSERT_NE(r.list, nullptr);
    EXPECT_EQ(r.Cache().size(), 2u);
  }
  Rig r;
  EXPECT_EQ(r.Count(-1), 2u);
  ASSERT_EQ(r.Count(5), 0u);
  // Force update announces only items that exist.
  r.announced.clear();
  EXPECT_EQ(UILV_OnForceUpdate(r.list, 0, 0), 0u);
  EXPECT_EQ(r.announced, (std::vector<MInt32>{0, 1, 2, 3, 4}));
}

TEST(ListViewTest, ACellChangeThatFailsIsUndone) {
  Rig r;
  ASSERT_EQ(r.Count(4), 0u);
  MHandle layout = UIP_Block(r.list)->hLayout;
  ltest::HeapOnly heap;
  QvTestFailAllocation(5);
  const MRESULT res = r.Count(40);
  QvTestFailAllocation(0);
  EXPECT_NE(res, 0u);
  EXPECT_EQ(UILayout_GetCellCount(layout), 4);
  r.Frame();
  r.Check(4, true);
}

TEST(ListViewTest, TheClassTagIsBoundedAndForeignWidgetsAreRefused) {
  // A tag longer than the record's 256 bytes arrives cut and terminated.
  Shape s;
  s.tag = std::string(300, 'x');
  Rig r(s);
  ASSERT_FALSE(r.creates.empty());
  EXPECT_EQ(strnlen(r.creates[0].szClassTag, UILV_CLASS_TAG_SIZE), (size_t)UILV_CLASS_TAG_SIZE - 1);

  // A host that hands back the list itself, a widget of another tree, or one widget twice: those
  // entries stay empty.
  Rig h(Shape{}, false);
  ctest::Ctrl other = Rig::Item("other");
  MHandle stranger = h.fix.Make(other);
  MHandle once = nullptr;
  int asks = 0;
  h.makeItem = [&]() -> MHandle {
    switch (asks++) {
      case 0:
        return h.list;
      case 1:
        return stranger;
      case 2:
        return once = h.fix.Make(Rig::Item("once"), h.list);
      case 3:
        return once;
      default:
        return h.fix.Make(Rig::Item("w" + std::to_string(asks)), h.list);
    }
  };
  ASSERT_EQ(h.Build(), 0u);
  const std::vector<MHandle> cache = h.Cache();
  ASSERT_EQ(cache.size(), 8u);
  EXPECT_EQ(std::count(cache.begin(), cache.end(), nullptr), 3);
  EXPECT_EQ(std::count(cache.begin(), cache.end(), once), 1);
  EXPECT_EQ(std::count(cache.begin(), cache.end(), stranger), 0);
  ASSERT_EQ(h.Count(30), 0u);
  h.Frame();
  // The list works with the widgets it has.
  EXPECT_EQ(UILV_OnSetStartIndex(h.list, 0, 3), 0u);
  h.Frame();
  EXPECT_EQ(h.Start(), 3);
}

// Without a host peer the list copies its template through the library loader; a load that
// fails (here: no UI library behind the instance) stops the copies, and the list works with the
// template alone.
TEST(ListViewTest, WithoutAHostPeerAFailedCopyStopsCreating) {
  Shape s;
  s.version = 0;
  Rig r(s);
  ASSERT_NE(r.list, nullptr);
  EXPECT_TRUE(r.creates.empty());
  const std::vector<MHandle> cache = r.Cache();
  ASSERT_EQ(cache.size(), 8u);
  EXPECT_EQ(std::count(cache.begin(), cache.end(), nullptr), 7);
  EXPECT_EQ(UIWT_GetSubCount(r.list), 1);
  ASSERT_EQ(r.Count(20), 0u);
  ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 5), 0u);
  r.Frame();
  // The one widget shows an item of the view at its offset (its announcements go to the parent,
  // which this list has not).
  const MInt32 i = UIWT_GetIndex(cache[0]);
  EXPECT_GE(i, 5);
  EXPECT_LT(i, 13);
  EXPECT_TRUE(UIWT_Block(cache[0])->lVisible);
  EXPECT_EQ(ltest::Scene::Rel(cache[0]).top, i * 80 + r.Pos());
}

// A new count that brings the view back to the top (the content fits, or the start lies beyond
// the new end) shows the items from 0 at the next frame, whatever start the widgets had.
TEST(ListViewTest, ACountThatMovesTheViewToTheTopShowsItsItems) {
  struct Case {
    MInt32 start, count;
  };
  for (const Case &c : {Case{3, 5}, Case{21, 3}, Case{21, 1}, Case{2, 6}}) {
    Rig r;
    ASSERT_EQ(r.Count(100), 0u);
    ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, c.start), 0u);
    r.Frame();
    ASSERT_EQ(r.Count(c.count), 0u);
    UILV_OnLayoutStop(r.list, 0, 0);
    r.Frame();
    SCOPED_TRACE(std::to_string(c.start) + " -> " + std::to_string(c.count));
    EXPECT_EQ(r.Start(), 0);
    r.Check(c.count, true);
  }
}

// A refill after the view moved but before the next frame gives the widgets their new items:
// each stands in its new item's cell at once, and no cell keeps a widget that moved on.
TEST(ListViewTest, ARefillAfterAMoveRebindsTheCells) {
  for (MInt32 from : {0, 10}) {
    Rig r;
    ASSERT_EQ(r.Count(100), 0u);
    ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, from), 0u);
    r.Frame();
    ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, from == 0 ? 4 : 6), 0u);
    ASSERT_EQ(UILV_OnForceUpdate(r.list, 0, 0), 0u);
    // The layout follows the scroll position at the frame.
    r.Check(100, false);
    r.Frame();
    r.Check(100, true);
  }
}

// Host calls from inside announcements: new counts, start indices and refills are applied after
// the walk, so the cache always matches the model.
TEST(ListViewTest, HostCallsInsideAnnouncements) {
  Rig r;
  ASSERT_EQ(r.Count(50), 0u);
  int calls = 0;
  r.onItem = [&](MHandle, const UIListItemInfo &info) {
    if (calls++ > 0) return;
    EXPECT_EQ(r.Count(30), 0u);
    EXPECT_EQ(UILV_OnForceUpdate(r.list, 0, 0), 0u);
    EXPECT_EQ(UILV_OnSetStartIndex(r.list, 0, info.lItemIndex), 0u);
  };
  ASSERT_EQ(UILV_OnSetStartIndex(r.list, 0, 40), 0u);
  r.Frame();
  r.onItem = nullptr;
  r.Frame();
  r.Frame();
  r.Check(30, true);
}

TEST(ListViewTest, RandomHostCallsMatchTheModel) {
  std::mt19937 rng(1234);
  for (int run = 0; run < 6; run++) {
    Rig r;
    ASSERT_NE(r.list, nullptr);
    MInt32 count = 0;
    r.onItem = [&](MHandle, const UIListItemInfo &info) {
      EXPECT_GE(info.lItemIndex, 0);
      EXPECT_EQ(info.lCacheCount, 8);
      if (rng() % 7 != 0) return;
      switch (rng() % 3) {
        case 0:
          r.Count((MInt32)(rng() % 60));
          break;
        case 1:
          UILV_OnForceUpdate(r.list, 0, 0);
          break;
        default:
          UILV_OnSetStartIndex(r.list, 0, (QVUI_MsgParam)(rng() % 60));
      }
    };
    for (int step = 0; step < 120; step++) {
      switch (rng() % 6) {
        case 0:
          count = (MInt32)(rng() % 60);
          r.Count(count);
          break;
        case 1:
          UILV_OnSetStartIndex(r.list, 0, (QVUI_MsgParam)(rng() % 60));
          break;
        case 2:
          UILV_OnLayoutOffset(r.list, 0, (QVUI_MsgParam)((MInt32)(rng() % 801) - 400));
          break;
        case 3:
          UILV_OnForceUpdate(r.list, 0, 0);
          break;
        default:
          break;
      }
      r.Frame();
    }
    r.onItem = nullptr;
    for (int f = 0; f < 200 && !UITB_IsStatic(r.Track()); f++) r.Frame();
    r.Frame();
    r.Frame();
    // The count the list holds is the last one applied.
    const MInt32 cells = UILayout_GetCellCount(UIP_Block(r.list)->hLayout);
    r.Check(cells, true);
    EXPECT_LE(r.Cache().size(), 8u);
  }
}

MRESULT MessageTask(MVoid *mm) {
  return UIMSG_MsgTaskRun((UIMessageManager *)mm);
}
MRESULT PanelTask(MVoid *pm) {
  return UIPMGR_TaskRun((UIPanelManager *)pm);
}

// A finger flicks the list up through the host's touch input; frame by frame through
// QVUI_DoStep under the test clock the widgets keep showing the model's items at its offsets.
TEST(ListViewTest, AFlickUnderTheClockKeepsTheModel) {
  TestClock clock(20000);
  Rig r;
  ASSERT_EQ(r.Count(100), 0u);
  r.fix.AddPanel(r.list);
  MInt32 h;
  ASSERT_EQ(QVUI_RegisterTask(r.fix.app(), 1, r.fix.world.mm(), MessageTask, &h), 0u);
  ASSERT_EQ(QVUI_RegisterTask(r.fix.app(), 2, r.fix.world.pm(), PanelTask, &h), 0u);
  auto step = [&]() {
    clock.Advance(16);
    QVUI_DoStep(r.fix.app());
    r.Check(100, true);
  };
  step();
  EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110A, 100, 400), 0u);
  for (MInt32 y = 360; y >= 120; y -= 60) {
    step();
    EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110B, 100, y), 0u);
  }
  step();
  clock.Advance(5);
  EXPECT_EQ(UIAPP_InjectMsg(r.fix.app(), 0x110C, 100, 100), 0u);
  int frames = 0;
  for (; frames < 600 && (frames < 2 || !UITB_IsStatic(r.Track())); frames++) step();
  step();
  EXPECT_LT(frames, 600);
  // The list moved on after the finger left: further than the drag itself.
  EXPECT_LT(r.Pos(), -300);
  EXPECT_GT(r.Start(), 3);
  // It began and ended the motion with its notifications.
  const std::vector<MDWord> ids = r.fix.GotIds("L");
  EXPECT_NE(std::find(ids.begin(), ids.end(), UILV_NTF_DRAG_BEGIN), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), UILV_NTF_DRAG_END), ids.end());
}

TEST(ListViewTest, ManyItemsKeepTheirWidgetsAndMemory) {
  Rig r;
  ASSERT_EQ(r.Count(10000), 0u);
  r.Frame();
  for (int f = 0; f < 1000; f++) {
    UITB_SetPos(r.Track(), -(MLong)(f * 37));
    r.Frame();
  }
  EXPECT_EQ(r.Cache().size(), 8u);
  EXPECT_EQ(r.made, 7);
  r.Check(10000, true);
}

TEST(ListViewTest, CreateAndInitFailCleanlyWithEachAllocationFailed) {
  bool whole = false;
  for (MInt32 n = 1; n < 400 && !whole; n++) {
    Rig r(Shape{}, false);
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
    if (r.list && UIP_Block(r.list)->hLayout) r.Count(20);
  }
  EXPECT_TRUE(whole);
}

}  // namespace
