// Test helpers of the layout and the conjoin: a panel with child widgets on the recording
// engine, each widget drawn by one main element whose model rectangle the test chooses, and
// layout parameters built from tables.
#ifndef QVUI_UI_CONTROLS_UILAYOUT_TESTUTIL_H
#define QVUI_UI_CONTROLS_UILAYOUT_TESTUTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui_alloc.h"
#include "ui/controls/uilayout.h"
#include "ui/controls/uilcell.h"
#include "ui/core/uiwidget_testutil.h"

namespace ltest {

struct Box {
  MInt32 l, t, r, b;
};

inline bool operator==(const MRECT &a, const Box &b) {
  return a.left == b.l && a.top == b.t && a.right == b.r && a.bottom == b.b;
}

inline std::string Str(const MRECT &r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

// A panel "P" over panelRect with children "C0", "C1", ... over the given rectangles (screen
// coordinates of their main elements). Model object i + 2 draws child i; 1 draws the panel.
struct Scene {
  wtest::World w;
  MHandle panel = nullptr;
  std::vector<MHandle> kids;

  explicit Scene(const std::vector<Box> &children, Box panelRect = {0, 0, 1000, 1000}) {
    w.engine->modelRects[1] = {(MFloat)panelRect.l, (MFloat)panelRect.t, (MFloat)panelRect.r,
                               (MFloat)panelRect.b};
    wtest::NodeDesc p;
    p.name = "P";
    p.panel = true;
    p.elements = {wtest::Elem(1, 1, 1, true)};
    for (size_t i = 0; i < children.size(); i++) {
      const Box &b = children[i];
      const MInt32 obj = (MInt32)i + 2;
      w.engine->modelRects[obj] = {(MFloat)b.l, (MFloat)b.t, (MFloat)b.r, (MFloat)b.b};
      wtest::NodeDesc c;
      c.name = "C" + std::to_string(i);
      c.id = (MDWord)(100 + i);
      c.drawOrder = (MDWord)(i + 2);
      c.elements = {wtest::Elem(1, (MDWord)obj, 1, true)};
      p.children.push_back(c);
    }
    panel = w.Build(p);
    for (size_t i = 0; i < children.size(); i++) kids.push_back(w.W("C" + std::to_string(i)));
    w.log.clear();
  }
  MHandle app() const { return w.app(); }
  // A child's rectangle relative to the panel.
  static MRECT Rel(MHandle widget) {
    MRECT r = {0, 0, 0, 0};
    EXPECT_EQ(UIWT_GetRelativeRect(widget, &r), 0u);
    return r;
  }
  // How often a message reached a widget.
  int Count(const std::string &name, MDWord id) const {
    int n = 0;
    for (const wtest::Logged &l : w.log) n += l.widget == name && l.id == id;
    return n;
  }
};

// A cell description: length, margins, gravity and what it holds.
inline UILCELL_INFO Cell(MInt32 length, MHandle content = nullptr,
                         MInt32 type = UILCELL_CONTENT_WIDGET, MInt32 gravity = 0,
                         Box margins = {0, 0, 0, 0}) {
  UILCELL_INFO c = {};
  c.marginLeft = margins.l;
  c.marginTop = margins.t;
  c.marginRight = margins.r;
  c.marginBottom = margins.b;
  c.weight = length;
  c.gravity = gravity;
  c.flags =
      UILCELL_FLAG_CONTAINER | UILCELL_FLAG_WEIGHT | UILCELL_FLAG_MARGINS | UILCELL_FLAG_GRAVITY;
  c.container = content;
  c.contentType = type;
  return c;
}

inline UILAYOUT_PARAM Param(MHandle app, MInt32 type, MInt32 direction, MInt32 fixed,
                            std::vector<UILCELL_INFO> &cells, MInt32 columns = 1, MInt32 x = 0,
                            MInt32 y = 0) {
  UILAYOUT_PARAM p = {};
  p.memContext = app;
  p.type = type;
  p.x = x;
  p.y = y;
  p.fixedSide = fixed;
  p.columns = columns;
  p.direction = direction;
  p.cellCount = (MDWord)cells.size();
  p.cells = cells.empty() ? nullptr : cells.data();
  return p;
}

inline std::vector<MRECT> CellRects(MHandle layout) {
  std::vector<MRECT> v;
  for (MInt32 i = 0; i < UILayout_GetCellCount(layout); i++) {
    MRECT r = {0, 0, 0, 0};
    EXPECT_EQ(UILayout_GetCellRect(layout, i, &r), 0u);
    v.push_back(r);
  }
  return v;
}

// While it lives, the UI allocator takes every block from the heap, so that one failed
// allocation reaches the caller instead of being absorbed by the fall-back from the pool.
// Everything made meanwhile must be freed meanwhile.
class HeapOnly {
 public:
  HeapOnly() : saved_(UTIL_SetAppPoolAccessor(nullptr)) {}
  ~HeapOnly() { UTIL_SetAppPoolAccessor(saved_); }
  HeapOnly(const HeapOnly &) = delete;
  HeapOnly &operator=(const HeapOnly &) = delete;

 private:
  UTIL_AppPoolFn saved_;
};

inline MRESULT Pass(MHandle layout) {
  return ((UILAYOUT *)layout)->pVTable->Layout(layout);
}

}  // namespace ltest

#endif
