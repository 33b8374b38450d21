// The light layout: cell rectangles, attached cells, and placing and moving real widgets.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/controls/uilali.h"
#include "ui/controls/uilayout_testutil.h"

namespace {

using ltest::Box;
using ltest::Scene;

// The defaults give cells of 100 by 100, three to a line. The origin stays at (0, 0) from the
// zeroed struct unless a test sets it.
UILALI_PARAM Param(MHandle app, MInt32 direction, MInt32 count, MInt32 fixed = 300,
                   MInt32 perLine = 3, MInt32 length = 100, Box margins = {0, 0, 0, 0}) {
  UILALI_PARAM p = {};
  p.hApp = app;
  p.lFixedSide = fixed;
  p.lCellLength = length;
  p.lCellsPerLine = perLine;
  p.lDirection = direction;
  p.lMarginLeft = margins.l;
  p.lMarginTop = margins.t;
  p.lMarginRight = margins.r;
  p.lMarginBottom = margins.b;
  p.lCellCount = count;
  return p;
}

// Frees the layout on every way out, including the early return of a failed ASSERT; a layout never
// created is null, which UILALI_Destroy accepts. Declare it after the scene or world that supplies
// the app, so that it is destroyed first.
struct Lali {
  UILALI_LAYOUT *l = nullptr;
  ~Lali() { UILALI_Destroy(l); }
};

TEST(LightLayoutTest, CellRectanglesByDirection) {
  struct {
    MInt32 direction, index;
    Box rect;
  } cases[] = {
      {2, 4, {100, 100, 200, 200}}, {1, 4, {100, 100, 200, 200}}, {2, 1, {100, 0, 200, 100}},
      {1, 1, {0, 100, 100, 200}},   {0, 5, {200, 100, 300, 200}}, {1, 7, {200, 100, 300, 200}},
  };
  for (const auto &c : cases) {
    const UILALI_PARAM p = Param(nullptr, c.direction, 10);
    Lali l;
    ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
    MRECT r;
    EXPECT_EQ(UILALI_GetCellRect(l.l, c.index, &r), 0u);
    EXPECT_TRUE(r == c.rect) << c.direction << " " << c.index << " " << ltest::Str(r);
  }
  // Negative parameters count by their size; the origin moves every rectangle.
  UILALI_PARAM p = Param(nullptr, 2, -10, -300, -3, -100);
  // Index 4 starts at (100, 100) from the origin, so this origin takes it to (105, 93).
  p.lX = 5;
  p.lY = -7;
  Lali l;
  ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
  MRECT r;
  UILALI_GetCellRect(l.l, 4, &r);
  EXPECT_TRUE(r == (Box{105, 93, 205, 193}));
  EXPECT_EQ(UILALI_GetCellCount(l.l), 10);
}

TEST(LightLayoutTest, SideLengths) {
  struct {
    MInt32 count, perLine, variable;
  } cases[] = {{7, 3, 300}, {6, 3, 200}, {1, 3, 100}, {0, 3, 0}, {5, 1, 500}};
  // The cases cover a partly filled last line (7 cells), an exactly full one (6), a single cell,
  // an empty layout and one cell per line.
  for (const auto &c : cases) {
    const UILALI_PARAM p = Param(nullptr, 2, c.count, 300, c.perLine);
    Lali l;
    ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
    // The -1 shows that the empty layout really writes its 0.
    MInt32 fixed = 0, variable = -1;
    EXPECT_EQ(UILALI_GetSideLength(l.l, &fixed, &variable), 0u);
    EXPECT_EQ(fixed, 300);
    EXPECT_EQ(variable, c.variable) << c.count << " cells, " << c.perLine << " per line";
    EXPECT_EQ(UILALI_GetSideLength(l.l, nullptr, nullptr), 0u);
  }
  const UILALI_PARAM bad = Param(nullptr, 2, 4, 300, 0);
  UILALI_LAYOUT *l = nullptr;
  EXPECT_EQ(UILALI_Create(&bad, &l), 2u);
  // A failed create leaves the out pointer alone.
  EXPECT_EQ(l, nullptr);
}

TEST(LightLayoutTest, AttachingAndDetaching) {
  const UILALI_PARAM p = Param(nullptr, 2, 10);
  Lali l;
  ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
  // Only the addresses of these two serve, as distinct widget handles; nothing in this test lays
  // out, so they are never used as widgets.
  MInt32 a = 0, b = 0;
  for (MInt32 i = 0; i < 10; i++) {
    const UILALI_CELL c = {i, (MHandle)&a, i * 2, i * 3};
    EXPECT_EQ(UILALI_AttachCell(l.l, &c), 0u);
  }
  // The two indexes just outside the valid range of 0 to 9.
  const UILALI_CELL out = {10, (MHandle)&a, 0, 0}, neg = {-1, (MHandle)&a, 0, 0};
  EXPECT_EQ(UILALI_AttachCell(l.l, &out), 5u);
  EXPECT_EQ(UILALI_AttachCell(l.l, &neg), 5u);
  // The same index twice keeps one cell, holding the second widget.
  const UILALI_CELL again = {3, (MHandle)&b, 7, 8};
  EXPECT_EQ(UILALI_AttachCell(l.l, &again), 0u);
  EXPECT_EQ(DMLI_Size(l.l->cells), 10u);
  // An index of -9 belongs to no cell, so it shows whether the record was written.
  UILALI_CELL got = {-9, nullptr, 0, 0};
  EXPECT_EQ(UILALI_GetCellInfo(l.l, 3, &got), 0u);
  EXPECT_EQ(got.hWidget, (MHandle)&b);
  EXPECT_EQ(got.lWord2, 7);
  EXPECT_EQ(got.lWord3, 8);
  // Shrinking from 10 to 5 detaches 5 to 9.
  EXPECT_EQ(UILALI_SetCellCount(l.l, 5), 0u);
  EXPECT_EQ(DMLI_Size(l.l->cells), 5u);
  got = {-9, nullptr, 0, 0};
  EXPECT_EQ(UILALI_GetCellInfo(l.l, 7, &got), 0u);
  EXPECT_EQ(got.lIndex, -9);  // untouched
  // Index 7 is now outside the count and gives 5, whereas a second detach of index 2 is inside it
  // but finds no cell and gives 12.
  EXPECT_EQ(UILALI_DetachCell(l.l, 7), 5u);
  EXPECT_EQ(UILALI_DetachCell(l.l, 2), 0u);
  EXPECT_EQ(UILALI_DetachCell(l.l, 2), 12u);
  EXPECT_EQ(UILALI_DetachAll(l.l), 0u);
  EXPECT_EQ(DMLI_Size(l.l->cells), 0u);
  EXPECT_EQ(UILALI_AttachCell(nullptr, &again), 2u);
  EXPECT_EQ(UILALI_GetCellInfo(l.l, 1, nullptr), 2u);
  EXPECT_EQ(UILALI_GetCellCount(nullptr), 0);
  EXPECT_EQ(UILALI_GetDirection(nullptr), 0);
  EXPECT_EQ(UILALI_GetVariableOffset(nullptr), 0);
}

TEST(LightLayoutTest, PlacesThenTranslatesWidgets) {
  // A narrow widget, a wide one and a tall one, all elsewhere at first; the panel at (20, 30).
  Scene s({{500, 500, 540, 520}, {0, 0, 200, 40}, {700, 0, 720, 150}}, {20, 30, 1020, 1030});
  UILALI_PARAM p = Param(s.app(), 2, 9, 300, 3, 100, {10, 5, 30, 5});
  p.lY = 100;
  Lali l;
  ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
  for (MInt32 i = 0; i < 3; i++) {
    const UILALI_CELL c = {i + 3, s.kids[(size_t)i], 0, 0};
    ASSERT_EQ(UILALI_AttachCell(l.l, &c), 0u);
  }
  EXPECT_EQ(UILALI_Layout(l.l), 0u);
  // Cell 3 (0, 200)-(100, 300), less the margins (10, 205)-(70, 295): centred.
  EXPECT_TRUE(Scene::Rel(s.kids[0]) == (Box{20, 240, 60, 260}))
      << ltest::Str(Scene::Rel(s.kids[0]));
  // Cell 4: the wide widget at its left plus the margin, centred vertically.
  EXPECT_TRUE(Scene::Rel(s.kids[1]) == (Box{110, 230, 310, 270}))
      << ltest::Str(Scene::Rel(s.kids[1]));
  // Cell 5: the tall widget centred horizontally, at its top plus the margin.
  EXPECT_TRUE(Scene::Rel(s.kids[2]) == (Box{230, 205, 250, 355}))
      << ltest::Str(Scene::Rel(s.kids[2]));
  // Scrolling only translates.
  EXPECT_EQ(UILALI_OffsetVariableSide(l.l, -30), 0u);
  // The origin was 100 and moved by -30.
  EXPECT_EQ(UILALI_GetVariableOffset(l.l), 70);
  EXPECT_EQ(UILALI_Layout(l.l), 0u);
  EXPECT_TRUE(Scene::Rel(s.kids[0]) == (Box{20, 210, 60, 230}));
  EXPECT_TRUE(Scene::Rel(s.kids[2]) == (Box{230, 175, 250, 325}));
  // The origin has not moved since the last pass, so a second layout must not apply the -30 again.
  EXPECT_EQ(UILALI_Layout(l.l), 0u);
  EXPECT_TRUE(Scene::Rel(s.kids[1]) == (Box{110, 200, 310, 240}));
  // The forced layout places again from the cells.
  UIWT_OffsetPos(s.kids[0], 3, 3);
  // A plain layout would see no change of origin and keep the stray (3, 3). Placing again gives
  // cell 3 a free range of 175 to 265 in y, where the height of 20 starts at (440 - 20) / 2 = 210.
  EXPECT_EQ(UILALI_ForceLayout(l.l), 0u);
  EXPECT_TRUE(Scene::Rel(s.kids[0]) == (Box{20, 210, 60, 230}));
  MInt32 x = 1, y = 1;
  EXPECT_EQ(UILALI_GetPosition(l.l, &x, &y), 0u);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 70);
}

TEST(LightLayoutTest, CreateAndAttachFailCleanly) {
  wtest::World w;
  ltest::HeapOnly heap;
  const UILALI_PARAM p = Param(w.app(), 2, 4);
  // Each round makes a later allocation fail, first within the create and, once that succeeds,
  // within the attach. The loop ends when neither call reaches the allocation chosen for it.
  for (MInt32 n = 1;; n++) {
    UILALI_LAYOUT *l = nullptr;
    QvTestFailAllocation(n);
    const MRESULT res = UILALI_Create(&p, &l);
    // The count is read before the next QvTestFailAllocation, which starts it again.
    bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (res != 0) {
      EXPECT_EQ(res, 4u);
      EXPECT_EQ(l, nullptr);
      continue;
    }
    const UILALI_CELL c = {1, nullptr, 0, 0};
    // An argument of 0 would turn the failure off, so the number is kept at 1 or more.
    QvTestFailAllocation(n > 1 ? n - 1 : 1);
    const MRESULT attach = UILALI_AttachCell(l, &c);
    hit = hit || QvTestAllocationCount() >= (n > 1 ? n - 1 : 1);
    QvTestFailAllocation(0);
    // A failed attach must not leave a node behind.
    EXPECT_EQ(DMLI_Size(l->cells), attach == 0 ? 1u : 0u);
    UILALI_Destroy(l);
    if (!hit) break;
  }
}

// Recycling: the records of cells detached in any way serve the next attaches, so only the
// list's nodes are allocated; a failed node allocation gives 4 and keeps the record.
TEST(LightLayoutTest, DetachedRecordsServeTheNextAttaches) {
  wtest::World w;
  ltest::HeapOnly heap;
  const UILALI_PARAM p = Param(w.app(), 2, 9);
  Lali l;
  ASSERT_EQ(UILALI_Create(&p, &l.l), 0u);
  MInt32 a = 0;
  // Attaches three cells from index first on, with lWord3 set to the negated index so that a stale
  // record would show.
  auto attach = [&](MInt32 first) {
    for (MInt32 i = first; i < first + 3; i++) {
      const UILALI_CELL c = {i, (MHandle)&a, i, -i};
      ASSERT_EQ(UILALI_AttachCell(l.l, &c), 0u);
    }
  };
  attach(0);
  const std::vector<std::function<void()>> detaches = {
      [&] { EXPECT_EQ(UILALI_DetachAll(l.l), 0u); },
      [&] {
        // All nine indexes are tried though only three hold cells, so the results are not checked.
        for (MInt32 i = 0; i < 9; i++) UILALI_DetachCell(l.l, i);
      },
      [&] {
        // Shrinking to 0 detaches every cell; growing back to 9 makes the indexes valid again for
        // the next attaches.
        EXPECT_EQ(UILALI_SetCellCount(l.l, 0), 0u);
        EXPECT_EQ(UILALI_SetCellCount(l.l, 9), 0u);
      },
  };
  for (size_t k = 0; k < detaches.size(); k++) {
    detaches[k]();
    EXPECT_EQ(DMLI_Size(l.l->cells), 0u) << k;
    // Restarts the count after the detaching, so that only the three attaches are measured.
    QvTestFailAllocation(0);
    // The rounds start at 0, 3 and 6, so a reused record gets another index than it had before.
    attach(3 * (MInt32)(k % 3));
    // One list node per cell; new records as well would make it 6.
    EXPECT_EQ(QvTestAllocationCount(), 3) << k;
    UILALI_CELL got = {0, nullptr, 0, 0};
    EXPECT_EQ(UILALI_GetCellInfo(l.l, 3 * (MInt32)(k % 3) + 2, &got), 0u);
    // While spare, the record held the chain link in this field, so the attach must have put the
    // widget back.
    EXPECT_EQ(got.hWidget, (MHandle)&a) << k;
    EXPECT_EQ(got.lWord3, -(3 * (MInt32)(k % 3) + 2)) << k;
  }
  // Leaves three records on the spare chain.
  EXPECT_EQ(UILALI_DetachAll(l.l), 0u);
  const UILALI_CELL c = {4, (MHandle)&a, 0, 0};
  // More failures than records kept: each one must give its record back.
  for (int t = 0; t < 4; t++) {
    // With a spare record at hand the first allocation is the list node, so it is the push that
    // fails.
    QvTestFailAllocation(1);
    EXPECT_EQ(UILALI_AttachCell(l.l, &c), 4u);
  }
  QvTestFailAllocation(0);
  EXPECT_EQ(DMLI_Size(l.l->cells), 0u);
  EXPECT_EQ(UILALI_AttachCell(l.l, &c), 0u);
  // Just the node: had the failures above lost their records, the chain would be empty and a new
  // record would be counted too.
  EXPECT_EQ(QvTestAllocationCount(), 1);
}

}  // namespace
