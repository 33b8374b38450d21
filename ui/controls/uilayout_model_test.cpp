// Random layouts (lines and grids, both directions, nested) against an independent model of
// the layout rules: every cell rectangle and every widget's place after a full pass and after
// each of a run of scrolls, which must equal a full layout at the scrolled origin. Then random
// sequences of cell changes, moves, size changes and passes against a model that lays out or
// shifts every cell at every pass.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "ui/controls/uilayout_testutil.h"

namespace {

using ltest::Box;

// ---- the model

struct MLayout;

// One cell of the model. The unique_ptr to a nested layout makes it move-only, so cells are moved
// into their vector.
struct MCell {
  // len runs along the layout's direction, and ml, mt, mr and mb are the margins. The fields are
  // 64 bits wide so that sums can pass 32 bits before Sat cuts them off.
  int64_t len = 0, ml = 0, mt = 0, mr = 0, mb = 0;
  int gravity = 0;
  int kind = 0;  // 0 nothing, 1 a widget, 3 a nested layout
  int widget = -1;
  std::unique_ptr<MLayout> nested;
};

// Only the outermost layout's fixed, x and y are inputs. ModelPass overwrites those of a nested
// layout from the cell that holds it.
struct MLayout {
  int type = 1;  // 1 line, 3 grid
  int dir = 2;
  int64_t fixed = 0;
  int64_t cols = 1;
  int64_t x = 0, y = 0;
  std::vector<MCell> cells;
};

// What a pass should leave behind. ModelPass fills rects in the order in which Collect reads the
// real layouts, so equal indices mean the same layout.
struct Expect {
  std::vector<std::vector<Box>> rects;  // per layout, in depth-first order
  std::vector<Box> widgets;             // per widget, relative to the panel
};

// Coordinates past 32 bits stop at the limits (a nested layout in a cell narrower than its
// margins gets a negative fixed side, whose unsigned share of a grid is huge).
MInt32 Sat(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

bool Across(const MLayout &m) {
  return m.dir == 1;
}

int64_t Columns(const MLayout &m) {
  // A line counts as one column, so the code for grids serves both: every cell is then the last of
  // its row.
  return m.type == 3 ? m.cols : 1;
}

int64_t RowOf(const MLayout &m, size_t i) {
  const int64_t k = Columns(m);
  // A row is as long as its longest cell. With 3 columns and i = 4 the row starts at 3 and cells
  // 3, 4 and 5 are compared; the size check covers a last row that is not full.
  int64_t longest = 0;
  const size_t first = i - i % (size_t)k;
  for (size_t j = first; j < first + (size_t)k && j < m.cells.size(); j++)
    longest = j == first || m.cells[j].len > longest ? m.cells[j].len : longest;
  return longest;
}

int64_t Length(const MLayout &m) {
  int64_t total = 0;
  // Goes from row to row, not from cell to cell. Two columns with lengths 10, 30, 20 give 30 + 20
  // = 50.
  for (size_t i = 0; i < m.cells.size(); i += (size_t)Columns(m)) total += RowOf(m, i);
  return total;
}

// Where content of length len starts on one axis of [lo, hi] less the margins.
int64_t Start(int64_t lo, int64_t hi, int64_t a, int64_t b, int64_t len, int align) {
  // The room is compared unsigned, so a negative room turns huge and the content is still aligned
  // instead of falling back to the start. For 0 to 100 with margins 10 and 20 and length 30, the
  // room is 70: centred starts at 30, end-aligned at 50. Length 80 does not fit and starts at 10,
  // after the first margin.
  const uint32_t room = (uint32_t)(hi - lo - a - b);
  if (room > (uint32_t)len) {
    if (align == 0) return (lo + hi + a - b - len) / 2;
    if (align == 2) return hi - b - len;
  }
  return lo + a;
}

MVoid Align(int gravity, int *h, int *v) {
  // Indexed by gravity, giving (horizontal, vertical): 0 centres both ways, 1 and 2 go to the top
  // and bottom, 3 and 4 to the left and right. The index is not checked, so gravity must be 0 to
  // 4.
  static const int table[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}};
  *h = table[gravity][0];
  *v = table[gravity][1];
}

MVoid ModelPass(const MLayout &m, const std::vector<Box> &sizes, Expect *e) {
  // Keeps an index, not a reference, because the recursive calls add to rects and may move its
  // elements. Taking the slot first also puts a layout ahead of those nested in it.
  const size_t slot = e->rects.size();
  e->rects.emplace_back();
  const int64_t k = Columns(m);
  // The division is unsigned and drops the remainder: 100 over 3 columns gives 33 each. A fixed
  // side of -3 over 2 columns gives 2147483646, which is why the edges need Sat.
  const int64_t part = m.type == 3 ? (int64_t)((uint32_t)m.fixed / (uint32_t)k) : m.fixed;
  int64_t b = 0;
  for (size_t i = 0; i < m.cells.size(); i++) {
    const MCell &c = m.cells[i];
    const int64_t col = (int64_t)i % k;
    // In a grid, a short cell is stretched to the length of its row.
    const int64_t w = m.type == 3 ? RowOf(m, i) : c.len;
    Box r;
    // A vertical grid at (0, 0) with fixed side 100, two columns and lengths 10, 30, 20 has 50 per
    // column and gives (0, 0, 50, 30), (50, 0, 100, 30) and (0, 30, 50, 50).
    if (Across(m))
      r = {Sat(m.x + b), Sat(m.y + part * col), Sat(m.x + b + w), Sat(m.y + part * col + part)};
    else
      r = {Sat(m.x + part * col), Sat(m.y + b), Sat(m.x + part * col + part), Sat(m.y + b + w)};
    e->rects[slot].push_back(r);
    // The offset moves on only after the last column, so all cells of a row start at the same
    // place.
    if (col == k - 1) b += w;
    // The rectangle is already recorded here, so cells without content are checked too.
    if (c.kind == 0) continue;
    int h = 0, v = 0;
    Align(c.gravity, &h, &v);
    const int64_t roomW = (int64_t)r.r - c.mr - c.ml - r.l,
                  roomH = (int64_t)r.b - r.t - c.mt - c.mb;
    if (c.kind == 1) {
      // The size comes from the widget's initial rectangle: placing moves a widget and never
      // resizes it.
      const Box &s = sizes[(size_t)c.widget];
      const int64_t cw = s.r - s.l, ch = s.b - s.t;
      const int64_t px = Start(r.l, r.r, c.ml, c.mr, cw, h),
                    py = Start(r.t, r.b, c.mt, c.mb, ch, v);
      e->widgets[(size_t)c.widget] = {Sat(px), Sat(py), Sat(px + cw), Sat(py + ch)};
    } else {
      MLayout &n = *c.nested;
      // The nested layout's own direction decides which side of the cell becomes its fixed side.
      // This must be set before the recursion, which divides it among the columns.
      n.fixed = Sat(Across(n) ? roomH : roomW);
      // The variable side is the sum of the rows and does not depend on the fixed side, so the
      // nested layout can be aligned before its cells are laid out.
      const int64_t nw = Across(n) ? Length(n) : n.fixed, nh = Across(n) ? n.fixed : Length(n);
      n.x = Sat(Start(r.l, r.r, c.ml, c.mr, nw, h));
      n.y = Sat(Start(r.t, r.b, c.mt, c.mb, nh, v));
      ModelPass(n, sizes, e);
    }
  }
}

// ---- random layouts and their parameters

struct Gen {
  // The seed settles the whole run. Adding, removing or reordering a draw changes every later one,
  // and with it the layouts each seed stands for.
  std::mt19937 rng;
  int widgets = 0;
  explicit Gen(unsigned seed) : rng(seed) {}
  int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  MLayout Make(int depth) {
    MLayout m;
    m.type = In(0, 1) ? 3 : 1;
    m.dir = In(0, 2);  // 0 and 2 both lay out vertically
    m.fixed = In(60, 400);
    m.cols = In(1, 3);
    const int n = In(0, 6);
    for (int i = 0; i < n; i++) {
      MCell c;
      c.len = In(0, 120);
      c.ml = In(0, 15);
      c.mt = In(0, 15);
      c.mr = In(0, 15);
      c.mb = In(0, 15);
      c.gravity = In(0, 4);
      const int pick = In(0, 9);
      // Half the picks ask for a widget. Once 24 are in use, such a pick falls through to the next
      // branch and becomes a nested layout, or an empty cell at depth 2.
      if (pick < 5 && widgets < 24) {
        c.kind = 1;
        // The counter is shared by all depths and never reused, so a widget sits in one cell at
        // most and its expected place is unambiguous.
        c.widget = widgets++;
      } else if (pick < 7 && depth < 2) {
        // No margins around a nested layout, so that its fixed side stays positive.
        c.ml = c.mt = c.mr = c.mb = 0;
        c.kind = 3;
        c.nested.reset(new MLayout(Make(depth + 1)));
      }
      m.cells.push_back(std::move(c));
    }
    return m;
  }
};

// The parameters of a model layout; the storage lives in the holder.
struct Params {
  // Each element has its own allocation, so its address holds while the outer vectors grow. Of
  // relies on this: it keeps a reference to its own cells while the recursion adds more.
  std::vector<std::unique_ptr<std::vector<UILCELL_INFO>>> cells;
  std::vector<std::unique_ptr<UILAYOUT_PARAM>> params;

  UILAYOUT_PARAM *Of(const MLayout &m, MHandle app, const std::vector<MHandle> &kids) {
    cells.emplace_back(new std::vector<UILCELL_INFO>());
    std::vector<UILCELL_INFO> &v = *cells.back();
    for (const MCell &c : m.cells) {
      UILCELL_INFO i = ltest::Cell((MInt32)c.len, nullptr, 0, c.gravity,
                                   {(MInt32)c.ml, (MInt32)c.mt, (MInt32)c.mr, (MInt32)c.mb});
      if (c.kind == 1) {
        i.container = kids[(size_t)c.widget];
        i.contentType = UILCELL_CONTENT_WIDGET;
      } else if (c.kind == 3) {
        // Not a handle, merely non-null; the content is described by nested. After creation,
        // Collect reads the real layout's handle from this field.
        i.container = (MHandle)1;
        i.contentType = UILCELL_CONTENT_LAYOUT;
        i.nested = Of(*c.nested, app, kids);
      }
      v.push_back(i);
    }
    params.emplace_back(new UILAYOUT_PARAM(ltest::Param(app, m.type, m.dir, (MInt32)m.fixed, v,
                                                        (MInt32)m.cols, (MInt32)m.x, (MInt32)m.y)));
    return params.back().get();
  }
};

// Every cell rectangle of the layout and its nested layouts, in depth-first order.
MVoid Collect(MHandle layout, std::vector<std::vector<MRECT>> *out) {
  out->push_back(ltest::CellRects(layout));
  for (MInt32 i = 0; i < UILayout_GetCellCount(layout); i++) {
    // Zeroed for each cell, so that nothing from the previous cell can lead into a wrong nested
    // layout.
    UILCELL_INFO info = {};
    UILayout_GetCellInfo(layout, i, &info);
    if ((info.flags & UILCELL_FLAG_CONTAINER) && info.container &&
        info.contentType == UILCELL_CONTENT_LAYOUT)
      Collect(info.container, out);
  }
}

MVoid Compare(const Expect &want, MHandle layout, const std::vector<MHandle> &kids,
              const char *when) {
  std::vector<std::vector<MRECT>> got;
  Collect(layout, &got);
  // The count checks come before the indexing they protect. An ASSERT leaves only this function,
  // so the calling test goes on.
  ASSERT_EQ(got.size(), want.rects.size()) << when;
  for (size_t l = 0; l < got.size(); l++) {
    ASSERT_EQ(got[l].size(), want.rects[l].size()) << when;
    for (size_t i = 0; i < got[l].size(); i++)
      EXPECT_TRUE(got[l][i] == want.rects[l][i])
          << when << ": layout " << l << " cell " << i << " " << ltest::Str(got[l][i]);
  }
  for (size_t i = 0; i < kids.size(); i++)
    EXPECT_TRUE(ltest::Scene::Rel(kids[i]) == want.widgets[i])
        << when << ": widget " << i << " " << ltest::Str(ltest::Scene::Rel(kids[i]));
}

TEST(LayoutModelTest, RandomLayoutsMatchTheModel) {
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Gen g(seed);
    MLayout m = g.Make(0);
    m.x = g.In(-50, 50);
    m.y = g.In(-50, 50);
    std::vector<Box> sizes;
    // The number of widgets is known only after Make has drawn the whole tree.
    for (int i = 0; i < g.widgets; i++) {
      const int x = g.In(0, 800), y = g.In(0, 800);
      sizes.push_back({x, y, x + g.In(0, 150), y + g.In(0, 150)});
    }
    ltest::Scene s(sizes);
    Params holder;
    const UILAYOUT_PARAM *p = holder.Of(m, s.app(), s.kids);
    MHandle layout = nullptr;
    ASSERT_EQ(UILayout_Create(p, &layout), 0u);
    MInt32 width = 0, height = 0;
    EXPECT_EQ(UILayout_GetSize(layout, &width, &height), 0u);
    // Checked before the first pass: the size must be right without one.
    EXPECT_EQ(Across(m) ? width : height, Length(m));
    ASSERT_EQ(ltest::Pass(layout), 0u);
    Expect want;
    want.widgets = sizes;  // a widget in no cell stays where it was
    ModelPass(m, sizes, &want);
    Compare(want, layout, s.kids, "full");
    for (int step = 0; step < 4; step++) {
      const MInt32 d = g.In(-300, 300);
      ASSERT_EQ(UILayout_OffsetVariableSide(layout, d), 0u);
      ASSERT_EQ(ltest::Pass(layout), 0u);
      // The full pass leaves the state at SHIFT, so the first scroll pass reaches CURRENT even
      // when d is 0.
      EXPECT_EQ(UILayout_GetState(layout), UILAYOUT_STATE_CURRENT);
      if (Across(m))
        m.x += d;
      else
        m.y += d;
      Expect shifted;
      shifted.widgets = want.widgets;
      // The model has no shift here. It lays everything out again at the new origin, which the
      // real layout's shift must equal.
      ModelPass(m, sizes, &shifted);
      Compare(shifted, layout, s.kids, "scrolled");
      want = shifted;
    }
    UILayout_Destroy(layout);
  }
}

// ---- sequences of changes against whole passes

// One flat layout as whole passes leave it: the state machine, every cell's rectangle and every
// widget's place.
struct Whole {
  // Unlike MCell, a cell keeps its rectangle between passes, because a shift starts from the last
  // one, with any clamping it has suffered.
  struct C {
    int64_t len = 0;
    Box margins = {0, 0, 0, 0};
    int gravity = 0;
    int widget = -1;
    MRECT rect = {0, 0, 0, 0};
  };
  int type = 1, dir = 2;
  int64_t cols = 1, fixed = 0;
  // lastX and lastY are the origin at the last pass, and a shift moves by the difference.
  MInt32 x = 0, y = 0, lastX = 0, lastY = 0;
  int state = UILAYOUT_STATE_FULL;
  std::vector<C> cells;
  std::vector<Box> sizes, widgets;
  std::vector<bool> orphan;
  // Widgets once placed far out lose their exact place to the engine's float coordinates.
  std::vector<bool> exact;

  int64_t Cols() const { return type == 3 ? cols : 1; }
  int64_t Row(size_t i) const {
    const size_t first = i - i % (size_t)Cols();
    int64_t longest = 0;
    for (size_t j = first; j < first + (size_t)Cols() && j < cells.size(); j++)
      longest = j == first || cells[j].len > longest ? cells[j].len : longest;
    return longest;
  }
  // Places cell i's widget; false when it cannot be placed.
  bool Place(size_t i) {
    const C &c = cells[i];
    if (c.widget < 0) return true;
    // Fails before anything is written, so an orphan keeps its last recorded place.
    if (orphan[(size_t)c.widget]) return false;
    int h = 0, v = 0;
    Align(c.gravity, &h, &v);
    const Box &s = sizes[(size_t)c.widget];
    const int64_t cw = s.r - s.l, ch = s.b - s.t;
    const MRECT &r = c.rect;
    const int64_t px = Start(r.left, r.right, c.margins.l, c.margins.r, cw, h);
    const int64_t py = Start(r.top, r.bottom, c.margins.t, c.margins.b, ch, v);
    const Box to = {Sat(px), Sat(py), Sat(px + cw), Sat(py + ch)};
    // Several cells may hold the same widget. Cells are placed in index order, so the last one
    // decides where it ends up.
    widgets[(size_t)c.widget] = to;
    // 4194304, a quarter of the 16777216 up to which a 32-bit float holds every whole number. Once
    // past it, a widget stays inexact for the rest of the sequence.
    const MInt32 far = 1 << 22;
    if (std::max({std::abs((int64_t)to.l), std::abs((int64_t)to.t), std::abs((int64_t)to.r),
                  std::abs((int64_t)to.b)}) > far)
      exact[(size_t)c.widget] = false;
    return true;
  }
  bool Full() {
    const int64_t k = Cols();
    const int64_t part = type == 3 ? (int64_t)((uint32_t)fixed / (uint32_t)k) : fixed;
    int64_t b = 0;
    for (size_t i = 0; i < cells.size(); i++) {
      const int64_t col = (int64_t)i % k, w = type == 3 ? Row(i) : cells[i].len;
      const int64_t across = part * col;
      cells[i].rect =
          dir == 1 ? MRECT{Sat(x + b), Sat(y + across), Sat(x + b + w), Sat(y + across + part)}
                   : MRECT{Sat(x + across), Sat(y + b), Sat(x + across + part), Sat(y + b + w)};
      // The failing cell and those before it have their new rectangles, while later ones keep the
      // old. The test compares this partial result as well.
      if (!Place(i)) return false;
      if (col == k - 1) b += w;
    }
    return true;
  }
  bool Shift() {
    // Taken in 64 bits, since the difference of two 32-bit origins can be twice as large.
    const int64_t dx = (int64_t)x - lastX, dy = (int64_t)y - lastY;
    for (size_t i = 0; i < cells.size(); i++) {
      MRECT &r = cells[i].rect;
      // Each edge is clamped on its own and the loss is kept. An edge at 100 moved by 2147483647
      // stops at 2147483647, and moving back gives 0, not 100. Only a full layout restores it.
      r = {Sat(r.left + dx), Sat(r.top + dy), Sat(r.right + dx), Sat(r.bottom + dy)};
      if (!Place(i)) return false;
    }
    return true;
  }
  // A pass: false when it failed.
  bool Pass() {
    bool ok = true;
    if (state == UILAYOUT_STATE_FULL) {
      ok = Full();
      // A full layout leads to SHIFT, not CURRENT, so the next pass still runs a shift, by zero if
      // nothing moved.
      if (ok) state = UILAYOUT_STATE_SHIFT;
    } else if (state == UILAYOUT_STATE_SHIFT) {
      ok = Shift();
      // A failed shift has moved only some of the cells, so the next pass must lay out everything
      // again.
      state = ok ? UILAYOUT_STATE_CURRENT : UILAYOUT_STATE_FULL;
    }
    // The origin is recorded even after a failure.
    lastX = x;
    lastY = y;
    return ok;
  }
  void Move(int64_t dx, int64_t dy) {
    x = Sat(x + dx);
    y = Sat(y + dy);
    // The requested move counts, even if clamping left the origin where it was. A due full layout
    // stays due.
    if ((dx || dy) && state == UILAYOUT_STATE_CURRENT) state = UILAYOUT_STATE_SHIFT;
  }
};

TEST(LayoutModelTest, ChangeSequencesMatchWholePasses) {
  constexpr int kWidgets = 6;
  for (unsigned seed = 1; seed <= 60; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Gen g(seed);
    Whole m;
    for (int i = 0; i < kWidgets; i++) {
      const int x = g.In(0, 500), y = g.In(0, 500);
      m.sizes.push_back({x, y, x + g.In(0, 120), y + g.In(0, 120)});
    }
    m.widgets = m.sizes;
    m.orphan.assign(kWidgets, false);
    m.exact.assign(kWidgets, true);
    ltest::Scene s(m.sizes);
    m.type = g.In(0, 1) ? 3 : 1;
    m.dir = g.In(0, 2);
    m.cols = g.In(1, 3);
    m.fixed = g.In(60, 400);
    m.x = g.In(-50, 50);
    m.y = g.In(-50, 50);
    // A cell's description and the model's cell, from random choices.
    auto make = [&](bool all, const Whole::C &was, UILCELL_INFO *info) {
      Whole::C c = was;
      // A third of the draws leave the cell empty at once, and -1 in the others does too. Widgets
      // can repeat between cells.
      c.widget = g.In(0, 2) ? g.In(-1, kWidgets - 1) : -1;
      if (all) {
        // Three times in four the length stays, so many changes leave the lengths alone, the case
        // in which a full layout may place only the cells with content.
        c.len = g.In(0, 3) ? was.len : g.In(0, 90);
        c.margins = {g.In(0, 9), g.In(0, 9), g.In(0, 9), g.In(0, 9)};
        c.gravity = g.In(0, 4);
      }
      *info = ltest::Cell((MInt32)c.len, c.widget < 0 ? nullptr : s.kids[(size_t)c.widget], 1,
                          c.gravity, c.margins);
      // Only the content, as the list view rebinds its cells.
      if (!all) info->flags = UILCELL_FLAG_CONTAINER;
      return c;
    };
    std::vector<UILCELL_INFO> initial;
    for (int i = g.In(0, 12); i > 0; i--) {
      UILCELL_INFO info;
      Whole::C c = make(true, Whole::C{}, &info);
      m.cells.push_back(c);
      initial.push_back(info);
    }
    const UILAYOUT_PARAM p =
        ltest::Param(s.app(), m.type, m.dir, (MInt32)m.fixed, initial, (MInt32)m.cols, m.x, m.y);
    MHandle layout = nullptr;
    ASSERT_EQ(UILayout_Create(&p, &layout), 0u);
    for (int step = 0; step < 200; step++) {
      const int op = g.In(0, 99);
      const MInt32 n = (MInt32)m.cells.size();
      // The ranges set how often each operation comes up, with passes at 30 in 100. When there are
      // no cells, a draw for changing one falls through to a scroll and a draw for removal to a
      // size change.
      if (op < 30) {
        EXPECT_EQ(ltest::Pass(layout) != 0, !m.Pass()) << "step " << step;
      } else if (op < 55 && n > 0) {
        const MInt32 i = g.In(0, n - 1);
        UILCELL_INFO info;
        // make starts from a copy of the cell, so its rectangle stays until the next pass, as it
        // must in the real layout.
        m.cells[(size_t)i] = make(g.In(0, 3) == 0, m.cells[(size_t)i], &info);
        EXPECT_EQ(UILayout_SetCellInfo(layout, i, &info), 0u);
        m.state = UILAYOUT_STATE_FULL;
      } else if (op < 70) {
        // Small scrolls; in every other sequence also many that run the cells past 32 bits.
        const bool far = seed % 2 == 1 && g.In(0, 2) == 0;
        // 2000000000 just fits in 32 bits, so two such steps the same way run the origin into the
        // limit.
        const int64_t d = far ? (g.In(0, 1) ? 1 : -1) * 2000000000LL : g.In(-300, 300);
        EXPECT_EQ(UILayout_OffsetVariableSide(layout, (MInt32)d), 0u);
        m.Move(m.dir == 1 ? d : 0, m.dir == 1 ? 0 : d);
      } else if (op < 75) {
        const MInt32 dx = g.In(-40, 40), dy = g.In(-40, 40);
        EXPECT_EQ(UILayout_OffsetPosition(layout, dx, dy), 0u);
        m.Move(dx, dy);
      } else if (op < 84) {
        // n is included and appends the cell.
        const MInt32 i = g.In(0, n);
        UILCELL_INFO info;
        // The new cell has an all-zero rectangle until a pass places it, and the others keep
        // theirs.
        Whole::C c = make(true, Whole::C{}, &info);
        EXPECT_EQ(UILayout_InsertCell(layout, i, &info), 0u);
        m.cells.insert(m.cells.begin() + i, c);
        m.state = UILAYOUT_STATE_FULL;
      } else if (op < 91 && n > 0) {
        const MInt32 i = g.In(0, n - 1);
        EXPECT_EQ(UILayout_RemoveCell(layout, i), 0u);
        m.cells.erase(m.cells.begin() + i);
        m.state = UILAYOUT_STATE_FULL;
      } else if (op < 95) {
        // The same fixed side or another; the state stays.
        const MInt32 side = g.In(0, 1) ? (MInt32)m.fixed : g.In(60, 400);
        // Width and height are equal, so the fixed side is the same in either direction. The
        // rectangles must not change until the next full layout.
        EXPECT_EQ(s_UILayout_SetSize(layout, side, side), 0u);
        m.fixed = side;
      } else if (op < 99) {
        // A widget that loses its parent cannot be placed, and the pass fails at its cell.
        const int w = g.In(0, kWidgets - 1);
        m.orphan[(size_t)w] = !m.orphan[(size_t)w];
        UIWT_Block(s.kids[(size_t)w])->hParent = m.orphan[(size_t)w] ? nullptr : s.panel;
      } else {
        EXPECT_EQ(UILayout_RemoveAll(layout), 0u);
        m.cells.clear();
        m.state = UILAYOUT_STATE_FULL;
      }
      // State, rectangles and places are compared after every operation, not just after passes.
      // The first mismatch ends the test, since later steps would build on it.
      ASSERT_EQ(UILayout_GetState(layout), m.state) << "step " << step << " op " << op;
      const std::vector<MRECT> got = ltest::CellRects(layout);
      ASSERT_EQ(got.size(), m.cells.size());
      for (size_t i = 0; i < got.size(); i++)
        ASSERT_TRUE(got[i] == (Box{m.cells[i].rect.left, m.cells[i].rect.top, m.cells[i].rect.right,
                                   m.cells[i].rect.bottom}))
            << "step " << step << " op " << op << " cell " << i << " " << ltest::Str(got[i])
            << " wants " << ltest::Str(m.cells[i].rect);
      for (size_t w = 0; w < (size_t)kWidgets; w++) {
        // An orphan is compared again once it has its parent back, against the place it was last
        // given.
        if (!m.exact[w] || m.orphan[w]) continue;
        ASSERT_TRUE(ltest::Scene::Rel(s.kids[w]) == m.widgets[w])
            << "step " << step << " op " << op << " widget " << w << " "
            << ltest::Str(ltest::Scene::Rel(s.kids[w]));
      }
    }
    for (size_t w = 0; w < (size_t)kWidgets; w++) UIWT_Block(s.kids[w])->hParent = s.panel;
    UILayout_Destroy(layout);
  }
}

}  // namespace
