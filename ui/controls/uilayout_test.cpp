// The layout component, its cells and containers on real widgets of the recording engine.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/controls/uilcell.h"
#include "ui/core/ui_calls.h"

namespace {

using ltest::Box;
using ltest::Cell;
using ltest::CellRects;
using ltest::Param;
using ltest::Pass;
using ltest::Scene;

// Holds one layout handle and destroys it on scope exit, so a test that leaves early through a
// failed ASSERT still releases it. Declare it after the World it was built in: locals go in
// reverse order, so the layout is destroyed first. If creation fails before a handle is stored,
// the destructor passes null to UILayout_Destroy.
struct Layout {
  MHandle h = nullptr;
  ~Layout() { UILayout_Destroy(h); }
};

TEST(LayoutTest, TheClassIsInstalledAndRegisteredByTheInstance) {
  EXPECT_EQ(g_UIControlCalls.UILayout_CreateComponent, UILayout_CreateComponent);
  EXPECT_EQ(g_UIControlCalls.UILayout_Create, UILayout_Create);
  EXPECT_EQ(g_UIControlCalls.UILayout_GetDirection, UILayout_GetDirection);
  EXPECT_EQ(g_UIControlCalls.UILayout_GetSideLength, UILayout_GetSideLength);
  wtest::World w;
  MVoid *obj = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(w.in.cm, UILAYOUT_CLASS, &obj), 0u);
  UILAYOUT *l = (UILAYOUT *)obj;
  // The method table is embedded in the object and pVTable points back at it. Pass() calls through
  // pVTable, so this is what makes a pass reach vt.Layout, and a bytewise copy of the object would
  // still point at the source's table.
  EXPECT_EQ(l->pVTable, &l->vt);
  EXPECT_EQ(l->hQvcm, w.in.cm);
  EXPECT_EQ(l->vt.Init, VUILayout_Init);
  EXPECT_EQ(l->vt.Destroy, VUILayout_Destroy);
  EXPECT_EQ(l->vt.Reserved2, nullptr);
  EXPECT_EQ(l->vt.Reserved3, nullptr);
  EXPECT_EQ(l->vt.Layout, s_UILayout_Layout);
  EXPECT_EQ(l->vt.SetSize, s_UILayout_SetSize);
  EXPECT_EQ(l->lState, UILAYOUT_STATE_FULL);
  // No Layout guard holds this object, so it is released by hand through its own table.
  l->vt.Destroy(l);
  EXPECT_EQ(UILayout_CreateComponent(nullptr, &obj), 2u);
}

// Cells without content: the rectangles alone.
struct RectCase {
  const char *name;
  // Type 1 is a line and 3 a grid; direction 1 runs horizontally and 2 vertically. The fixed value
  // is the extent across the direction, and x, y is the origin that the expected rectangles
  // include. Lines ignore columns, which is why the table gives them 0 and 9.
  MInt32 type, direction, fixed, columns, x, y;
  std::vector<MInt32> lengths;
  std::vector<Box> rects;
  MInt32 width, height;  // the layout's size
};

TEST(LayoutTest, CellRectanglesOfLinesAndGrids) {
  // In a grid the fixed side is divided by the columns, and a row is as long as its longest cell.
  // Horizontal grid: 90 / 3 gives 30 per cell, and lengths 10, 40, 20 make the first run 40 long,
  // so the fourth cell starts at x = 40 and ends at 40 + 30 = 70. Vertical grid: 100 / 2 gives 50,
  // the first row is max(5, 15) = 15 long, the second 30, so the height is 45; the origin's y of
  // 10 is not part of the size.
  const RectCase cases[] = {
      {"vertical line",
       1,
       2,
       300,
       0,
       0,
       0,
       {50, 80, 20},
       {{0, 0, 300, 50}, {0, 50, 300, 130}, {0, 130, 300, 150}},
       300,
       150},
      {"horizontal grid",
       3,
       1,
       90,
       3,
       0,
       0,
       {10, 40, 20, 30},
       {{0, 0, 40, 30}, {0, 30, 40, 60}, {0, 60, 40, 90}, {40, 0, 70, 30}},
       70,
       90},
      {"horizontal line from (5, 7)",
       1,
       1,
       40,
       9,
       5,
       7,
       {10, 20},
       {{5, 7, 15, 47}, {15, 7, 35, 47}},
       30,
       40},
      {"vertical grid, short last row",
       3,
       2,
       100,
       2,
       0,
       10,
       {5, 15, 30},
       {{0, 10, 50, 25}, {50, 10, 100, 25}, {0, 25, 50, 55}},
       100,
       45},
      {"direction 0 lays out vertically",
       1,
       0,
       60,
       1,
       0,
       0,
       {10, 10},
       {{0, 0, 60, 10}, {0, 10, 60, 20}},
       60,
       20},
      {"no cells", 1, 2, 60, 1, 0, 0, {}, {}, 60, 0},
  };
  wtest::World w;
  for (const RectCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UILCELL_INFO> cells;
    for (MInt32 len : c.lengths) cells.push_back(Cell(len));
    // Param keeps a pointer into the vector instead of copying the cells, so the vector must stay
    // alive and must not grow until UILayout_Create has read it.
    const UILAYOUT_PARAM p =
        Param(w.app(), c.type, c.direction, c.fixed, cells, c.columns, c.x, c.y);
    Layout l;
    ASSERT_EQ(UILayout_Create(&p, &l.h), 0u);
    MInt32 width = -1, height = -1;
    // The size is asked for while the state is still FULL: it must be right before a pass has run.
    EXPECT_EQ(UILayout_GetSize(l.h, &width, &height), 0u);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_FULL);
    ASSERT_EQ(Pass(l.h), 0u);
    // A successful pass lowers the state by one step: the full pass computes the rectangles and
    // leaves SHIFT, the next one leaves CURRENT. The rectangles are already final after the first.
    EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_SHIFT);
    const std::vector<MRECT> got = CellRects(l.h);
    ASSERT_EQ(got.size(), c.rects.size());
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_TRUE(got[i] == c.rects[i]) << i << " " << ltest::Str(got[i]);
    EXPECT_EQ(Pass(l.h), 0u);
    EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_CURRENT);
  }
}

TEST(LayoutTest, AScrollShiftsEveryCellWithoutRecomputing) {
  wtest::World w;
  std::vector<UILCELL_INFO> cells = {Cell(50), Cell(80), Cell(20)};
  const UILAYOUT_PARAM p = Param(w.app(), 1, 2, 300, cells);
  Layout l;
  ASSERT_EQ(UILayout_Create(&p, &l.h), 0u);
  Pass(l.h);
  // The second pass brings the layout to CURRENT, so that the SHIFT seen after the offset can only
  // come from the offset.
  Pass(l.h);
  // A changed length is not seen by a shift.
  MInt32 len = 500;
  // The length is changed on the cell itself, behind the layout's back. UILayout_SetCellInfo would
  // set the state to FULL, and the next pass would then recompute with 500.
  UILCell_SetWeight(
      (UILCELL *)DMLI_Value(((UILAYOUT *)l.h)->cells, DMLI_Begin(((UILAYOUT *)l.h)->cells)),
      nullptr, &len);
  EXPECT_EQ(UILayout_OffsetVariableSide(l.h, -25), 0u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_SHIFT);
  MInt32 offset = 0;
  EXPECT_EQ(UILayout_GetVariableOffset(l.h, &offset), 0u);
  EXPECT_EQ(offset, -25);
  EXPECT_EQ(Pass(l.h), 0u);
  const std::vector<MRECT> got = CellRects(l.h);
  // The first cell was 0 to 50 and is now -25 to 25: still 50 long, not 500. The direction is
  // vertical, so the variable offset moves y only.
  EXPECT_TRUE(got[0] == (Box{0, -25, 300, 25}));
  EXPECT_TRUE(got[1] == (Box{0, 25, 300, 105}));
  EXPECT_TRUE(got[2] == (Box{0, 105, 300, 125}));
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_CURRENT);
  // A zero move leaves a current layout current; a move of the origin shifts.
  EXPECT_EQ(UILayout_OffsetVariableSide(l.h, 0), 0u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_CURRENT);
  EXPECT_EQ(UILayout_OffsetPosition(l.h, 3, 0), 0u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_SHIFT);
  Pass(l.h);
  // The two moves add up: x comes from the origin's 3, while y keeps the -25 of the earlier
  // offset.
  EXPECT_TRUE(CellRects(l.h)[0] == (Box{3, -25, 303, 25}));
}

TEST(LayoutTest, CellChangesAskForAFullLayout) {
  wtest::World w;
  std::vector<UILCELL_INFO> cells = {Cell(10), Cell(20)};
  const UILAYOUT_PARAM p = Param(w.app(), 1, 2, 100, cells);
  Layout l;
  ASSERT_EQ(UILayout_Create(&p, &l.h), 0u);
  const UILCELL_INFO first = Cell(1), last = Cell(4);
  EXPECT_EQ(UILayout_InsertCell(l.h, 0, &first), 0u);
  // The index equals the count of three at this moment, which appends. The list goes from 1, 10,
  // 20 to 1, 10, 20, 4, and the insertion at 2 then puts the 2 before the 20.
  EXPECT_EQ(UILayout_InsertCell(l.h, 3, &last), 0u);
  const UILCELL_INFO mid = Cell(2);
  EXPECT_EQ(UILayout_InsertCell(l.h, 2, &mid), 0u);
  std::vector<MInt32> lengths;
  for (MInt32 i = 0; i < UILayout_GetCellCount(l.h); i++) {
    UILCELL_INFO info = {};
    EXPECT_EQ(UILayout_GetCellInfo(l.h, i, &info), 0u);
    lengths.push_back(info.weight);
  }
  EXPECT_EQ(lengths, (std::vector<MInt32>{1, 10, 2, 20, 4}));
  MInt32 fixed = 0, variable = 0;
  EXPECT_EQ(UILayout_GetSideLength(l.h, &fixed, &variable), 0u);
  EXPECT_EQ(fixed, 100);
  // 1 + 10 + 2 + 20 + 4 = 37, available without a pass. Removing index 1 below takes away the 10
  // and leaves 27.
  EXPECT_EQ(variable, 37);
  Pass(l.h);
  Pass(l.h);
  EXPECT_EQ(UILayout_RemoveCell(l.h, 1), 0u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_FULL);
  EXPECT_EQ(UILayout_GetSideLength(l.h, &fixed, &variable), 0u);
  EXPECT_EQ(variable, 27);
  // One pass takes the state out of FULL, so that the FULL checked below is the work of
  // UILayout_SetCellInfo.
  Pass(l.h);
  const UILCELL_INFO wide = Cell(50);
  EXPECT_EQ(UILayout_SetCellInfo(l.h, 0, &wide), 0u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_FULL);
  // Four cells are left, so index 4 is the first one past the end. Replacing a cell's info did not
  // change the count.
  EXPECT_EQ(UILayout_RemoveCell(l.h, 4), 5u);
  EXPECT_EQ(UILayout_RemoveCell(l.h, -1), 5u);
  EXPECT_EQ(UILayout_SetCellInfo(l.h, 9, &wide), 5u);
  MRECT r;
  EXPECT_EQ(UILayout_GetCellRect(l.h, 4, &r), 5u);
  EXPECT_EQ(UILayout_RemoveAll(l.h), 0u);
  EXPECT_EQ(UILayout_GetCellCount(l.h), 0);
  EXPECT_EQ(UILayout_GetSideLength(l.h, &fixed, &variable), 0u);
  EXPECT_EQ(variable, 0);
}

TEST(LayoutTest, BadParametersAndNulls) {
  wtest::World w;
  std::vector<UILCELL_INFO> cells = {Cell(10)};
  struct {
    const char *name;
    MInt32 type, gravity, columns;
    // The expected results of creation and of a pass; the latter counts only where creation
    // succeeds. An unknown type passes creation and is refused by the pass, while a bad gravity or
    // a grid without columns is refused at once.
    MRESULT create, pass;
  } cases[] = {
      {"gravity 5", 1, 5, 1, 3, 0},
      {"gravity -1", 1, -1, 1, 3, 0},
      {"grid of 0 columns", 3, 0, 0, 5, 0},
      {"type 2", 2, 0, 1, 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UILAYOUT_PARAM p = Param(w.app(), c.type, 2, 100, cells, c.columns);
    p.gravity = c.gravity;
    // Starts as a non-null address so that the check below proves a failed creation clears the
    // caller's handle.
    MHandle h = (MHandle)&p;
    EXPECT_EQ(UILayout_Create(&p, &h), c.create);
    if (c.create != 0) {
      EXPECT_EQ(h, nullptr);
      continue;
    }
    EXPECT_EQ(Pass(h), c.pass);
    EXPECT_EQ(Pass(h), c.pass);  // a failed full layout is tried again
    UILayout_Destroy(h);
  }
  MHandle h = nullptr;
  EXPECT_EQ(UILayout_Create(nullptr, &h), 2u);
  // On a null handle the functions that return a value give 0, and those that return a result code
  // give 2.
  EXPECT_EQ(UILayout_GetDirection(nullptr), 0);
  EXPECT_EQ(UILayout_GetCellCount(nullptr), 0);
  MInt32 a = 0, b = 0;
  EXPECT_EQ(UILayout_GetSideLength(nullptr, &a, &b), 2u);
  EXPECT_EQ(UILayout_GetSize(nullptr, &a, &b), 2u);
  EXPECT_EQ(UILayout_OffsetVariableSide(nullptr, 1), 2u);
  EXPECT_EQ(s_UILayout_Layout(nullptr), 2u);
}

TEST(LayoutTest, GravityToAlignment) {
  // Columns are gravity, horizontal alignment, vertical alignment and result. In an alignment 0 is
  // centre, 1 start and 2 end. A gravity outside 0 to 4 returns 3 and yields centre for both.
  const MInt32 table[][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0, 2, 0}, {3, 1, 0, 0},
                             {4, 2, 0, 0}, {5, 0, 0, 3}, {-3, 0, 0, 3}};
  for (const auto &t : table) {
    // 9 is no alignment, so a value left unwritten shows up, in the error cases too.
    MInt32 h = 9, v = 9;
    EXPECT_EQ(UILayout_GravityToAlign(t[0], &h, &v), (MRESULT)t[3]) << t[0];
    EXPECT_EQ(h, t[1]) << t[0];
    EXPECT_EQ(v, t[2]) << t[0];
  }
}

TEST(LayoutTest, SizeFromAContainerFollowsTheDirection) {
  wtest::World w;
  std::vector<UILCELL_INFO> none;
  // The container offers 120 by 40. Direction 1 takes the height as its fixed side; the others,
  // the unknown 7 included, take the width as a vertical layout does. The 5 given at creation is
  // replaced.
  const MInt32 table[][2] = {{1, 40}, {2, 120}, {0, 120}, {7, 120}};  // direction, fixed side
  for (const auto &t : table) {
    const UILAYOUT_PARAM p = Param(w.app(), 1, t[0], 5, none);
    Layout l;
    ASSERT_EQ(UILayout_Create(&p, &l.h), 0u);
    EXPECT_EQ(s_UILayout_SetSize(l.h, 120, 40), 0u);
    MInt32 fixed = 0, variable = 0;
    EXPECT_EQ(UILayout_GetSideLength(l.h, &fixed, &variable), 0u);
    EXPECT_EQ(fixed, t[1]) << "direction " << t[0];
    EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_FULL);
  }
}

// ---- cells and containers

struct PlaceCase {
  const char *name;
  MInt32 gravity;
  // Four insets from the cell's edges, not the corners of a rectangle.
  Box margins;
  Box content;  // the widget's rectangle before
  MInt32 x, y;  // its top left after
};

TEST(LayoutCellTest, ContentIsAlignedInsideTheMargins) {
  // The cell is 100 by 50, so margins of 10 leave a room of 80 by 30 starting at (10, 10). Content
  // of 40 by 20 is centred at 10 + (80 - 40) / 2 = 30 and 10 + (30 - 20) / 2 = 15; at the end it
  // sits at 10 + 40 = 50. Content larger than the room starts at the margin whatever the gravity,
  // not at a negative offset. The odd room is 99 wide: 59 / 2 gives 29.
  const PlaceCase cases[] = {
      {"centre", 0, {10, 10, 10, 10}, {500, 500, 540, 520}, 30, 15},
      {"end, centre", 4, {10, 10, 10, 10}, {500, 500, 540, 520}, 50, 15},
      {"centre, start", 1, {10, 10, 10, 10}, {500, 500, 540, 520}, 30, 10},
      {"start, centre", 3, {10, 10, 10, 10}, {500, 500, 540, 520}, 10, 15},
      {"centre, end", 2, {10, 10, 10, 10}, {500, 500, 540, 520}, 30, 20},
      {"wider and taller than the room", 4, {10, 10, 10, 10}, {0, 0, 90, 40}, 10, 10},
      {"exactly the room", 2, {10, 5, 10, 5}, {0, 0, 80, 40}, 10, 5},
      {"odd room rounds toward zero", 0, {0, 0, 1, 0}, {300, 300, 340, 320}, 29, 15},
  };
  for (const PlaceCase &c : cases) {
    SCOPED_TRACE(c.name);
    Scene s({c.content});
    UILCELL_INFO info = Cell(50, s.kids[0], UILCELL_CONTENT_WIDGET, c.gravity, c.margins);
    // Cell() leaves memContext zero, so a cell created directly, without a layout around it, is
    // given the app handle here.
    info.memContext = s.app();
    UILCELL *cell = nullptr;
    ASSERT_EQ(UILCell_Create(&info, &cell), 0u);
    const MRECT r = {0, 0, 100, 50};
    EXPECT_EQ(UILCell_SetRect(cell, &r), 0u);
    EXPECT_EQ(UILCell_Layout(cell), 0u);
    // The panel lies at (0, 0), so positions relative to it compare directly with the cell's
    // rectangle.
    const MRECT got = Scene::Rel(s.kids[0]);
    EXPECT_EQ(got.left, c.x);
    EXPECT_EQ(got.top, c.y);
    // A widget is moved and not resized, even when it is wider than the room.
    EXPECT_EQ(got.right - got.left, c.content.r - c.content.l);
    UILCell_Destroy(cell);
  }
}

TEST(LayoutCellTest, AMovedWidgetHearsItOnce) {
  Scene s({{0, 0, 40, 20}});
  UILCELL_INFO info = Cell(50, s.kids[0], UILCELL_CONTENT_WIDGET, 3);
  info.memContext = s.app();
  UILCELL *cell = nullptr;
  ASSERT_EQ(UILCell_Create(&info, &cell), 0u);
  const MRECT r = {0, 100, 100, 150};
  UILCell_SetRect(cell, &r);
  EXPECT_EQ(UILCell_Layout(cell), 0u);
  // Gravity 3 is start across and centre down: y = 100 + (50 - 20) / 2 = 115.
  EXPECT_TRUE(Scene::Rel(s.kids[0]) == (Box{0, 115, 40, 135}));
  EXPECT_EQ(UILCell_Layout(cell), 0u);  // in place already
  // Scene clears the log after building, so this counts the layouts alone: the first moves the
  // widget, the second finds it in place and sends nothing.
  EXPECT_EQ(s.Count("C0", UILCONTAINER_MSG_MOVED), 1);
  UILCell_Destroy(cell);
}

TEST(LayoutCellTest, AnElementCountsAsSizeZero) {
  // The widget's main element over (0, 0)-(100, 50); its second element over (7, 3)-(27, 13).
  wtest::World w;
  w.engine->modelRects[1] = {0, 0, 1000, 1000};
  w.engine->modelRects[2] = {0, 0, 100, 50};
  w.engine->modelRects[3] = {7, 3, 27, 13};
  wtest::NodeDesc c;
  c.name = "C";
  c.elements = {wtest::Elem(1, 2, 1, true), wtest::Elem(2, 3, 2)};
  wtest::NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.elements = {wtest::Elem(1, 1, 1, true)};
  p.children = {c};
  w.Build(p);
  MHandle e = UIWT_GetElementByID(w.W("C"), 2);
  ASSERT_NE(e, nullptr);
  UILCELL_INFO info = Cell(50, e, UILCELL_CONTENT_ELEMENT);
  info.memContext = w.app();
  UILCELL *cell = nullptr;
  ASSERT_EQ(UILCell_Create(&info, &cell), 0u);
  const MRECT r = {0, 0, 100, 50};
  EXPECT_EQ(UILCell_SetRect(cell, &r), 0u);
  EXPECT_EQ(UILCell_Layout(cell), 0u);
  MRECT er;
  EXPECT_EQ(UIET_GetRect(e, &er), 0u);
  // The element's top left lands on the cell's centre, 100 / 2 and 50 / 2. Counting its real size
  // of 20 by 10 would give (40, 20).
  EXPECT_EQ(er.left, 50);
  EXPECT_EQ(er.top, 25);
  UILCell_Destroy(cell);
}

TEST(LayoutCellTest, ContainerErrors) {
  Scene s({{0, 0, 10, 10}});
  // Creation accepts the unknown content type 7; each use of the container then returns 3.
  // UILContainer_SetHandle changes handle and type of the same container for the cases that
  // follow.
  const UILCONTAINER bad = {s.app(), s.kids[0], 7};
  UILCONTAINER *c = nullptr;
  ASSERT_EQ(UILContainer_Create(&bad, &c), 0u);
  MInt32 w = 0, h = 0;
  EXPECT_EQ(UILContainer_GetSize(c, &w, &h), 3u);
  EXPECT_EQ(UILContainer_SetSize(c, 1, 1), 3u);
  EXPECT_EQ(UILContainer_SetPosition(c, 1, 1), 3u);
  // A widget without a parent cannot be placed; the panel is such a widget.
  EXPECT_EQ(UILContainer_SetHandle(c, s.panel, UILCELL_CONTENT_WIDGET), 0u);
  EXPECT_EQ(UILContainer_SetPosition(c, 1, 1), 5u);
  EXPECT_EQ(UILContainer_SetHandle(c, nullptr, UILCELL_CONTENT_LAYOUT), 0u);
  EXPECT_EQ(UILContainer_SetSize(c, 1, 1), 2u);
  UILContainer_Destroy(c);
  EXPECT_EQ(UILContainer_Create(nullptr, &c), 2u);
  UILCELL_INFO info = Cell(5, s.kids[0], UILCELL_CONTENT_WIDGET, 9);
  info.memContext = s.app();
  UILCELL *cell = nullptr;
  EXPECT_EQ(UILCell_Create(&info, &cell), 3u);  // handed out all the same
  ASSERT_NE(cell, nullptr);
  MHandle held = nullptr;
  MInt32 type = 0;
  EXPECT_EQ(UILCell_GetContainer(cell, &held, &type), 0u);
  EXPECT_EQ(held, nullptr);  // the bad gravity ended the info first
  // The cell came with an error code but still belongs to the caller, who must destroy it.
  UILCell_Destroy(cell);
}

// A cell's nested layouts: each info makes one, owned by the cell; a zero handle makes none.
TEST(LayoutCellTest, ACellOwnsTheNestedLayoutItsInfoMade) {
  wtest::World w;
  ltest::HeapOnly heap;  // a lost layout is the leak checker's to find
  std::vector<UILCELL_INFO> inner = {Cell(10), Cell(30)};
  UILAYOUT_PARAM np = Param(w.app(), 1, 1, 20, inner);
  // The handle 1 is no real object: with content type LAYOUT a non-zero value only asks for a
  // layout to be built from info.nested. UILCell_GetContainer returns the layout that was built,
  // not the 1.
  UILCELL_INFO info = Cell(60, (MHandle)1, UILCELL_CONTENT_LAYOUT);
  info.memContext = w.app();
  info.nested = &np;
  UILCELL *cell = nullptr;
  ASSERT_EQ(UILCell_Create(&info, &cell), 0u);
  MHandle nested = nullptr;
  MInt32 type = 0;
  EXPECT_EQ(UILCell_GetContainer(cell, &nested, &type), 0u);
  EXPECT_EQ(type, UILCELL_CONTENT_LAYOUT);
  EXPECT_EQ(UILayout_GetCellCount(nested), 2);
  // Placed in a cell (0, 0)-(200, 60): sized to 60 across, 40 long, centred.
  const MRECT r = {0, 0, 200, 60};
  EXPECT_EQ(UILCell_SetRect(cell, &r), 0u);
  EXPECT_EQ(UILCell_Layout(cell), 0u);
  MInt32 x = 0, y = 0;
  UILayout_GetPosition(nested, &x, &y);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 0);
  // The nested layout is horizontal, so its fixed side becomes the cell's height of 60 in place of
  // the 20 given. Its length is 10 + 30 = 40, centred at (200 - 40) / 2 = 80; the second cell
  // starts after the first one's 10, at 90, and ends at 120.
  EXPECT_TRUE(CellRects(nested)[1] == (Box{90, 0, 120, 60}));
  // A new info, another handle and a zero handle each let the previous layout go (LSan).
  EXPECT_EQ(UILCell_SetFullInfo(cell, &info), 0u);
  MHandle second = nullptr;
  UILCell_GetContainer(cell, &second, &type);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(UILCell_SetFullInfo(cell, &info), 0u);
  EXPECT_EQ(UILCell_SetContainerHandle(cell, nullptr, 0), 0u);
  // A marker address: an empty cell reports success and leaves the caller's handle untouched, so
  // the marker must survive the call.
  MHandle none = (MHandle)&type;
  EXPECT_EQ(UILCell_GetContainer(cell, &none, &type), 0u);
  EXPECT_EQ(none, (MHandle)&type);
  EXPECT_EQ(UILCell_SetFullInfo(cell, &info), 0u);
  // The address of np only serves as a handle other than the nested layout's. No cell layout runs
  // while the cell holds it.
  EXPECT_EQ(UILCell_SetContainerHandle(cell, (MHandle)&np, UILCELL_CONTENT_WIDGET), 0u);
  EXPECT_EQ(UILCell_SetContainerHandle(cell, nullptr, 0), 0u);
  // Content type 3 with handle 0 makes no layout.
  info.container = nullptr;
  EXPECT_EQ(UILCell_SetFullInfo(cell, &info), 0u);
  EXPECT_EQ(UILCell_GetContainer(cell, &none, &type), 0u);
  EXPECT_EQ(none, (MHandle)&type);
  // hOwnLayout holds the layout the cell made and must free; it is null when the info made none.
  EXPECT_EQ(cell->hOwnLayout, nullptr);
  // Destroyed with its nested layout.
  info.container = (MHandle)1;
  EXPECT_EQ(UILCell_SetFullInfo(cell, &info), 0u);
  UILCell_Destroy(cell);
}

// A full layout that fails stays due: the next pass lays every cell out, not only shifts.
TEST(LayoutTest, AFailedFullLayoutIsTriedAgain) {
  Scene s({{0, 0, 40, 10}, {0, 0, 40, 10}, {0, 0, 40, 10}});
  // The middle widget loses its parent for a while: it cannot be placed.
  UIWT_Block(s.kids[1])->hParent = nullptr;
  std::vector<UILCELL_INFO> cells = {Cell(20, s.kids[0], 1, 3), Cell(20, s.kids[1], 1, 3),
                                     Cell(20, s.kids[2], 1, 3)};
  const UILAYOUT_PARAM p = Param(s.app(), 1, 2, 100, cells);
  Layout l;
  ASSERT_EQ(UILayout_Create(&p, &l.h), 0u);
  // 5 is the container's answer for a widget without a parent, passed up through the cell and the
  // layout.
  EXPECT_EQ(Pass(l.h), 5u);
  EXPECT_EQ(UILayout_GetState(l.h), UILAYOUT_STATE_FULL);
  UIWT_Block(s.kids[1])->hParent = s.panel;
  EXPECT_EQ(Pass(l.h), 0u);
  // The third cell spans 40 to 60 and the widget is 10 high, so it sits at 40 + (20 - 10) / 2 =
  // 45.
  EXPECT_TRUE(Scene::Rel(s.kids[2]) == (Box{0, 45, 40, 55})) << ltest::Str(Scene::Rel(s.kids[2]));
}

TEST(LayoutTest, CreationFailsCleanlyWithEachAllocationFailed) {
  wtest::World w;
  ltest::HeapOnly heap;
  std::vector<UILCELL_INFO> inner = {Cell(10), Cell(30)};
  UILAYOUT_PARAM np = Param(w.app(), 1, 1, 20, inner);
  std::vector<UILCELL_INFO> cells = {Cell(5), Cell(6, (MHandle)1, UILCELL_CONTENT_LAYOUT), Cell(7)};
  cells[1].nested = &np;
  const UILAYOUT_PARAM p = Param(w.app(), 3, 2, 100, cells, 2);
  int failures = 0;
  // Each round makes the n-th allocation fail. The sweep ends at the first n that creation does
  // not reach; that round must succeed, and its layout is destroyed while heap is still alive.
  for (MInt32 n = 1;; n++) {
    MHandle h = nullptr;
    QvTestFailAllocation(n);
    const MRESULT res = UILayout_Create(&p, &h);
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!hit) {
      EXPECT_EQ(res, 0u);
      UILayout_Destroy(h);
      break;
    }
    // A success here would mean that a failed allocation was swallowed.
    ASSERT_NE(res, 0u) << n;
    EXPECT_EQ(h, nullptr) << n;
    failures++;
  }
  // Keeps the sweep from passing emptily: a creation that never met the failing allocation would
  // end the loop in its first round.
  EXPECT_GE(failures, 9);
  // Inserting a cell fails cleanly too.
  MHandle h = nullptr;
  ASSERT_EQ(UILayout_Create(&p, &h), 0u);
  // The inserted cell carries a nested layout, so the failures strike inside that one as well. A
  // failed insertion must leave the count at 3; the first that completes ends the loop, so the
  // count grows to 4 just once.
  for (MInt32 n = 1;; n++) {
    QvTestFailAllocation(n);
    const MRESULT res = UILayout_InsertCell(h, 1, &cells[1]);
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!hit) break;
    EXPECT_NE(res, 0u);
    EXPECT_EQ(UILayout_GetCellCount(h), 3);
  }
  EXPECT_EQ(UILayout_GetCellCount(h), 4);
  UILayout_Destroy(h);
}

}  // namespace
