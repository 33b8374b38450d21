// Random layouts (lines and grids, both directions, nested) against an independent model of
// the layout rules: every cell rectangle and every widget's place after a full pass and after
// each of a run of scrolls, which must equal a full layout at the scrolled origin.
#include <gtest/gtest.h>

#include <stdint.h>

#include <memory>
#include <random>
#include <vector>

#include "ui/controls/uilayout_testutil.h"

namespace {

using ltest::Box;

// ---- the model

struct MLayout;

struct MCell {
  int64_t len = 0, ml = 0, mt = 0, mr = 0, mb = 0;
  int gravity = 0;
  int kind = 0;  // 0 nothing, 1 a widget, 3 a nested layout
  int widget = -1;
  std::unique_ptr<MLayout> nested;
};

struct MLayout {
  int type = 1;  // 1 line, 3 grid
  int dir = 2;
  int64_t fixed = 0;
  int64_t cols = 1;
  int64_t x = 0, y = 0;
  std::vector<MCell> cells;
};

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
  return m.type == 3 ? m.cols : 1;
}

int64_t RowOf(const MLayout &m, size_t i) {
  const int64_t k = Columns(m);
  int64_t longest = 0;
  const size_t first = i - i % (size_t)k;
  for (size_t j = first; j < first + (size_t)k && j < m.cells.size(); j++)
    longest = j == first || m.cells[j].len > longest ? m.cells[j].len : longest;
  return longest;
}

int64_t Length(const MLayout &m) {
  int64_t total = 0;
  for (size_t i = 0; i < m.cells.size(); i += (size_t)Columns(m)) total += RowOf(m, i);
  return total;
}

// Where content of length len starts on one axis of [lo, hi] less the margins.
int64_t Start(int64_t lo, int64_t hi, int64_t a, int64_t b, int64_t len, int align) {
  const uint32_t room = (uint32_t)(hi - lo - a - b);
  if (room > (uint32_t)len) {
    if (align == 0) return (lo + hi + a - b - len) / 2;
    if (align == 2) return hi - b - len;
  }
  return lo + a;
}

MVoid Align(int gravity, int *h, int *v) {
  static const int table[5][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}};
  *h = table[gravity][0];
  *v = table[gravity][1];
}

MVoid ModelPass(const MLayout &m, const std::vector<Box> &sizes, Expect *e) {
  const size_t slot = e->rects.size();
  e->rects.emplace_back();
  const int64_t k = Columns(m);
  const int64_t part = m.type == 3 ? (int64_t)((uint32_t)m.fixed / (uint32_t)k) : m.fixed;
  int64_t b = 0;
  for (size_t i = 0; i < m.cells.size(); i++) {
    const MCell &c = m.cells[i];
    const int64_t col = (int64_t)i % k;
    const int64_t w = m.type == 3 ? RowOf(m, i) : c.len;
    Box r;
    if (Across(m))
      r = {Sat(m.x + b), Sat(m.y + part * col), Sat(m.x + b + w), Sat(m.y + part * col + part)};
    else
      r = {Sat(m.x + part * col), Sat(m.y + b), Sat(m.x + part * col + part), Sat(m.y + b + w)};
    e->rects[slot].push_back(r);
    if (col == k - 1) b += w;
    if (c.kind == 0) continue;
    int h = 0, v = 0;
    Align(c.gravity, &h, &v);
    const int64_t roomW = (int64_t)r.r - c.mr - c.ml - r.l,
                  roomH = (int64_t)r.b - r.t - c.mt - c.mb;
    if (c.kind == 1) {
      const Box &s = sizes[(size_t)c.widget];
      const int64_t cw = s.r - s.l, ch = s.b - s.t;
      const int64_t px = Start(r.l, r.r, c.ml, c.mr, cw, h),
                    py = Start(r.t, r.b, c.mt, c.mb, ch, v);
      e->widgets[(size_t)c.widget] = {Sat(px), Sat(py), Sat(px + cw), Sat(py + ch)};
    } else {
      MLayout &n = *c.nested;
      n.fixed = Sat(Across(n) ? roomH : roomW);
      const int64_t nw = Across(n) ? Length(n) : n.fixed, nh = Across(n) ? n.fixed : Length(n);
      n.x = Sat(Start(r.l, r.r, c.ml, c.mr, nw, h));
      n.y = Sat(Start(r.t, r.b, c.mt, c.mb, nh, v));
      ModelPass(n, sizes, e);
    }
  }
}

// ---- random layouts and their parameters

struct Gen {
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
      if (pick < 5 && widgets < 24) {
        c.kind = 1;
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
      EXPECT_EQ(UILayout_GetState(layout), UILAYOUT_STATE_CURRENT);
      if (Across(m))
        m.x += d;
      else
        m.y += d;
      Expect shifted;
      shifted.widgets = want.widgets;
      ModelPass(m, sizes, &shifted);
      Compare(shifted, layout, s.kids, "scrolled");
      want = shifted;
    }
    UILayout_Destroy(layout);
  }
}

}  // namespace
