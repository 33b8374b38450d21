// Fuzz target for the layouts: the bytes build a layout component (line or grid, cells with
// margins, gravities and nested layouts two deep) and a light layout, then run operations on
// both: passes, scrolls, moves, cell inserts, removals and updates, sizes, attaches, detaches
// and cell counts. Allocations fail now and then. Beyond the sanitizers: a current layout stays
// current; a pass leaves the cell rectangles that laying out or shifting every cell gives (a
// failed one, those up to a cell and the old ones after it); and a light layout's cell
// rectangles follow from their numbers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <deque>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvui.h"
#include "ui/controls/uilali.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilcell.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t U8() { return p_ < end_ ? *p_++ : 0; }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= (uint32_t)U8() << (8 * i);
    return (int32_t)v;
  }
  // Mostly small values, sometimes any 32-bit value.
  int32_t Value() {
    const uint8_t kind = U8();
    if (kind < 0xC0) return (int32_t)(int8_t)U8() * 4;
    if (kind < 0xF0) return (int32_t)(int16_t)(U8() | (U8() << 8));
    return I32();
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A content handle that is never followed: the container refuses its unknown type first.
int s_opaque;

// Parameters and the cell arrays they point to, kept until the layout is made (a deque keeps
// its elements in place as it grows).
struct Params {
  std::deque<std::vector<UILCELL_INFO>> cells;
  std::deque<UILAYOUT_PARAM> params;
};

UILCELL_INFO CellFrom(Reader &in, MHandle app, int depth, Params *store);

UILAYOUT_PARAM *ParamFrom(Reader &in, MHandle app, int depth, Params *store) {
  if (store->params.size() >= 32) return nullptr;
  UILAYOUT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.memContext = app;
  const uint8_t type = in.U8();
  p.type = type < 0x70 ? 1 : type < 0xF0 ? 3 : type;
  p.x = in.Value();
  p.y = in.Value();
  p.fixedSide = in.Value();
  p.columns = in.U8() % 6;
  p.direction = in.U8() % 4;
  p.gravity = in.U8() % 7;
  const MDWord n = in.U8() % 7;
  store->cells.emplace_back();
  const size_t slot = store->cells.size() - 1;
  for (MDWord i = 0; i < n; i++) {
    UILCELL_INFO c = CellFrom(in, app, depth, store);
    store->cells[slot].push_back(c);
  }
  p.cellCount = (MDWord)store->cells[slot].size();
  p.cells = store->cells[slot].empty() ? nullptr : store->cells[slot].data();
  store->params.push_back(p);
  return &store->params.back();
}

UILCELL_INFO CellFrom(Reader &in, MHandle app, int depth, Params *store) {
  UILCELL_INFO c;
  memset(&c, 0, sizeof(c));
  c.memContext = app;
  c.marginLeft = in.Value();
  c.marginTop = in.Value();
  c.marginRight = in.Value();
  c.marginBottom = in.Value();
  c.weight = in.Value();
  c.gravity = in.U8() % 7;
  c.flags = in.U8() & 0xF;
  const uint8_t kind = in.U8() % 4;
  if (kind == 1 && depth < 2) {
    c.contentType = UILCELL_CONTENT_LAYOUT;
    c.container = (in.U8() & 1) ? (MHandle)&s_opaque : nullptr;
    c.nested = ParamFrom(in, app, depth + 1, store);
  } else if (kind == 2) {
    c.contentType = 7;  // unknown: refused before the handle is read
    c.container = (MHandle)&s_opaque;
  }
  return c;
}

void CheckLightRects(UILALI_LAYOUT *l, int32_t n) {
  MRECT a, b;
  if (n < 0 || n > INT32_MAX - l->lCellsPerLine || UILALI_GetCellRect(l, n, &a) != 0) return;
  UILALI_GetCellRect(l, n + l->lCellsPerLine, &b);
  // The next line lies one cell length further along the variable side, where nothing saturated.
  const bool across = l->lDirection == UILALI_HORIZONTAL;
  const int64_t from = across ? a.left : a.top, to = across ? b.left : b.top;
  const int64_t limit = (int64_t)1 << 30;
  if (from > -limit && from < limit && to > -limit && to < limit)
    Check(to - from == l->lCellLength);
}

std::vector<MRECT> Rects(MHandle layout) {
  std::vector<MRECT> v((size_t)UILayout_GetCellCount(layout));
  for (size_t i = 0; i < v.size(); i++) UILayout_GetCellRect(layout, (MInt32)i, &v[i]);
  return v;
}

bool Same(const MRECT &a, const MRECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

MInt32 Sat(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (MInt32)v;
}

// The rectangles of laying out every cell from the layout's origin (a line or a grid).
std::vector<MRECT> Whole(MHandle layout) {
  const UILAYOUT *l = (const UILAYOUT *)layout;
  std::vector<int64_t> len((size_t)UILayout_GetCellCount(layout));
  for (size_t i = 0; i < len.size(); i++) {
    UILCELL_INFO info;
    memset(&info, 0, sizeof(info));
    UILayout_GetCellInfo(layout, (MInt32)i, &info);
    len[i] = info.weight;
  }
  const bool grid = l->lType == UILAYOUT_TYPE_GRID;
  const size_t k = grid ? (size_t)(uint32_t)l->lColumns : 1;
  const int64_t part = grid ? (int64_t)((uint32_t)l->lFixedSide / (uint32_t)k) : l->lFixedSide;
  std::vector<MRECT> v(len.size());
  int64_t b = 0, row = 0;
  for (size_t i = 0; i < len.size(); i++) {
    const size_t col = i % k;
    if (col == 0) {
      row = len[i];
      for (size_t j = i + 1; j < i + k && j < len.size(); j++) row = len[j] > row ? len[j] : row;
    }
    const int64_t w = grid ? row : len[i], across = part * (int64_t)col;
    if (l->lDirection == UILAYOUT_HORIZONTAL)
      v[i] = {Sat(l->lX + b), Sat(l->lY + across), Sat(l->lX + b + w), Sat(l->lY + across + part)};
    else
      v[i] = {Sat(l->lX + across), Sat(l->lY + b), Sat(l->lX + across + part), Sat(l->lY + b + w)};
    if (col == k - 1) b += w;
  }
  return v;
}

// One pass, checked against laying out or shifting every cell.
void CheckedPass(MHandle layout) {
  const UILAYOUT *l = (const UILAYOUT *)layout;
  const MInt32 before = UILayout_GetState(layout);
  const int64_t dx = (int64_t)l->lX - l->lLastX, dy = (int64_t)l->lY - l->lLastY;
  const std::vector<MRECT> was = Rects(layout);
  std::vector<MRECT> want = was;
  const bool known =
      l->lType == UILAYOUT_TYPE_LINEAR || (l->lType == UILAYOUT_TYPE_GRID && l->lColumns);
  if (before == UILAYOUT_STATE_FULL && known) want = Whole(layout);
  if (before == UILAYOUT_STATE_SHIFT)
    for (MRECT &r : want)
      r = {Sat(r.left + dx), Sat(r.top + dy), Sat(r.right + dx), Sat(r.bottom + dy)};
  const MRESULT res = s_UILayout_Layout(layout);
  if (before == UILAYOUT_STATE_CURRENT) Check(UILayout_GetState(layout) == before);
  const std::vector<MRECT> got = Rects(layout);
  Check(got.size() == was.size());
  size_t p = 0;
  while (p < got.size() && Same(got[p], want[p])) p++;
  Check(res != 0 || p == got.size());
  for (size_t j = p; j < got.size(); j++) Check(Same(got[j], was[j]));
}

MHandle App() {
  static MHandle app = nullptr;
  if (!app) {
    MHandle cm = nullptr;
    QVCM_Create(nullptr, &cm);
    QVUI_AppInitParam p;
    memset(&p, 0, sizeof(p));
    QVUI_Create(cm, &app, &p);
  }
  return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MHandle app = App();
  if (!app) return 0;
  Reader in(data, size);
  const uint8_t failAt = in.U8();
  MHandle layout = nullptr;
  {
    Params store;
    const UILAYOUT_PARAM *p = ParamFrom(in, app, 0, &store);
    QvTestFailAllocation(failAt < 0x20 ? failAt : 0);
    if (p) UILayout_Create(p, &layout);
    QvTestFailAllocation(0);
  }
  UILALI_PARAM lp;
  memset(&lp, 0, sizeof(lp));
  lp.hApp = app;
  lp.lX = in.Value();
  lp.lY = in.Value();
  lp.lFixedSide = in.Value();
  lp.lCellLength = in.Value();
  lp.lCellsPerLine = in.Value();
  lp.lDirection = in.U8() % 3;
  lp.lMarginLeft = in.Value();
  lp.lMarginTop = in.Value();
  lp.lMarginRight = in.Value();
  lp.lMarginBottom = in.Value();
  lp.lCellCount = in.Value();
  UILALI_LAYOUT *lali = nullptr;
  UILALI_Create(&lp, &lali);

  for (int ops = 0; in.More() && ops < 200; ops++) {
    const uint8_t op = in.U8();
    QvTestFailAllocation((op & 0x80) ? in.U8() % 4 : 0);
    const int32_t a = in.Value(), b = in.Value();
    switch (op & 0x1F) {
      case 0:
      case 1:
        if (layout) CheckedPass(layout);
        break;
      case 2:
        UILayout_OffsetVariableSide(layout, a);
        break;
      case 3:
        UILayout_OffsetPosition(layout, a, b);
        break;
      case 4:
      case 5: {
        Params store;
        const UILCELL_INFO c = CellFrom(in, app, 1, &store);
        if (op & 1)
          UILayout_InsertCell(layout, a % 10, &c);
        else
          UILayout_SetCellInfo(layout, a % 10, &c);
        break;
      }
      case 6:
        UILayout_RemoveCell(layout, a % 10);
        break;
      case 7:
        if ((a & 7) == 0) UILayout_RemoveAll(layout);
        break;
      case 8: {
        MInt32 w = 0, h = 0;
        UILayout_GetSize(layout, &w, &h);
        UILayout_GetSideLength(layout, &w, &h);
        MRECT r;
        UILayout_GetCellRect(layout, a % 10, &r);
        UILCELL_INFO info;
        memset(&info, 0, sizeof(info));
        UILayout_GetCellInfo(layout, b % 10, &info);
        break;
      }
      case 9:
        if (layout) s_UILayout_SetSize(layout, a, b);
        break;
      case 10: {
        const UILALI_CELL c = {a % 64, nullptr, b, a};
        UILALI_AttachCell(lali, &c);
        break;
      }
      case 11:
        UILALI_DetachCell(lali, a % 64);
        break;
      case 12:
        UILALI_SetCellCount(lali, a % 80);
        break;
      case 13:
        UILALI_OffsetVariableSide(lali, a);
        break;
      case 14:
        UILALI_Layout(lali);
        break;
      case 15:
        UILALI_ForceLayout(lali);
        break;
      case 16: {
        MInt32 f = 0, v = 0, x = 0, y = 0;
        UILALI_GetSideLength(lali, &f, &v);
        UILALI_GetPosition(lali, &x, &y);
        UILALI_CELL c;
        UILALI_GetCellInfo(lali, a % 64, &c);
        if (lali) CheckLightRects(lali, a % 1000);
        break;
      }
      case 17:
        if ((a & 15) == 0) UILALI_DetachAll(lali);
        break;
      default:
        break;
    }
    QvTestFailAllocation(0);
  }
  UILayout_Destroy(layout);
  UILALI_Destroy(lali);
  return 0;
}
