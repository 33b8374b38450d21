// Widget geometry on the main element's rectangle, subtree mapping, crops, hit testing,
// visibility and enable pushes, and the forwarding to elements.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;
using S = std::vector<std::string>;

// The screen rectangle of an element (UI units; ratio 1).
std::vector<MFloat> RectOf(World &w, MHandle widget, MDWord id) {
  qvtest::RecordedObject *o = w.engine->Find(UIET_GetQVAEObject(UIWT_GetElementByID(widget, id)));
  if (!o) return {};
  return {o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
}

size_t PropCalls(World &w, MDWord prop) {
  size_t n = 0;
  for (const qvtest::EngineCall &c : w.engine->Calls(23))
    if (c.prop == prop) n++;
  return n;
}

// P: main element 1 at (0, 0)-(200, 100), element 2 at (100, 50)-(140, 70); child C: main
// element 1 at (20, 10)-(60, 30).
struct Geometry {
  World w;
  MHandle p, c;
  Geometry() {
    w.engine->modelRects[1] = {0, 0, 200, 100};
    w.engine->modelRects[2] = {100, 50, 140, 70};
    w.engine->modelRects[3] = {20, 10, 60, 30};
    NodeDesc cs;
    cs.name = "C";
    cs.drawOrder = 5;
    cs.elements = {Elem(1, 3, 1, true, true)};
    NodeDesc ps;
    ps.name = "P";
    ps.panel = true;
    ps.elements = {Elem(1, 1, 1, true), Elem(2, 2, 2, false, true)};
    ps.children = {cs};
    p = w.Build(ps);
    c = w.W("C");
  }
};

TEST(GeometryTest, RectanglesAndPoints) {
  Geometry g;
  MRECT r;
  ASSERT_EQ(UIWT_GetScreenRect(g.c, &r), 0u);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.bottom, 30);
  g.w.engine->order.front()->rect[0] = 0.5f;  // P's left: rounded half away from zero
  ASSERT_EQ(UIWT_GetScreenRect(g.p, &r), 0u);
  EXPECT_EQ(r.left, 1);
  g.w.engine->order.front()->rect[0] = 0;
  ASSERT_EQ(UIWT_GetRelativeRect(g.c, &r), 0u);
  EXPECT_EQ(r.left, 20);
  MPOINT pt = {5, 6};
  EXPECT_EQ(UIWT_ClientToScreen(g.c, &pt), 0u);
  EXPECT_EQ(pt.x, 25);
  EXPECT_EQ(pt.y, 16);
  EXPECT_EQ(UIWT_ScreenToClient(g.c, &pt), 0u);
  EXPECT_EQ(pt.x, 5);
  EXPECT_TRUE(UIWT_InRect(g.c, 20, 10));
  EXPECT_TRUE(UIWT_InRect(g.c, 60, 30));  // edges are inside
  EXPECT_FALSE(UIWT_InRect(g.c, 61, 10));
  UTIL_FPOINT centre;
  EXPECT_EQ(UIWT_GetCenterPoint(g.c, &centre), 0u);
  EXPECT_FLOAT_EQ(centre.x, 40);
  EXPECT_FLOAT_EQ(centre.y, 20);
  // An element's rectangle in screen pixels: twice on a screen twice the UI.
  UIAPP_SetRatio(g.w.app(), 2.0f, 2.0f);
  g.w.engine->order[1]->rect[0] = 200;  // element 2 in engine units
  g.w.engine->order[1]->rect[2] = 280;
  EXPECT_EQ(UIWT_SendMessage(g.p, UIMSG_ID_FETCH_ELEM_RECT, 2, (QVUI_MsgParam)&r), 0u);
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.right, 280);
  EXPECT_EQ(r.top, 50);
  for (auto fn : {UIWT_GetScreenRect, UIWT_GetRelativeRect, UIWT_GetStaticRect}) {
    EXPECT_EQ(fn(nullptr, &r), 2u);
    EXPECT_EQ(fn(g.c, nullptr), 2u);
  }
}

TEST(GeometryTest, NewScreenRectanglesMapTheSubtree) {
  struct Case {
    const char *what;
    MRECT target;
    bool scaled;
    std::vector<MFloat> child;  // C's element afterwards
  } cases[] = {
      {"same size moves only", {10, 20, 210, 120}, false, {30, 30, 70, 50}},
      {"twice the size about the new centre", {0, 0, 400, 200}, true, {40, 20, 120, 60}},
      {"half the height", {0, 0, 200, 50}, true, {20, 5, 60, 15}},
  };
  for (const Case &c : cases) {
    Geometry g;
    EXPECT_EQ(UIWT_SetScreenRect(g.p, &c.target), 0u) << c.what;
    EXPECT_EQ(PropCalls(g.w, 0x102E) > 0, c.scaled) << c.what;
    std::vector<MFloat> got = RectOf(g.w, g.c, 1);
    ASSERT_EQ(got.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], c.child[i], 1e-3) << c.what << " " << i;
    std::vector<MFloat> main = RectOf(g.w, g.p, 1);
    EXPECT_NEAR(main[0], c.target.left, 1e-3);
    EXPECT_NEAR(main[3], c.target.bottom, 1e-3);
    EXPECT_EQ(g.w.Receivers(UIMSG_ID_GEOMETRY_CHANGED), S{"P"}) << c.what;
  }
}

TEST(GeometryTest, SetRectangleRefusalsAndEmptyExtents) {
  Geometry g;
  MRECT bad = {10, 10, 10, 20};
  EXPECT_EQ(UIWT_SetScreenRect(g.p, &bad), 2u);
  EXPECT_EQ(UIWT_SetScreenRect(g.p, nullptr), 2u);
  // A main element of another style does not take a rectangle.
  ((UIElement *)UIWT_GetMainElement(g.c))->lStyle = 3;
  MRECT r = {0, 0, 10, 10};
  EXPECT_EQ(UIWT_SetScreenRect(g.c, &r), 3u);
  ((UIElement *)UIWT_GetMainElement(g.c))->lStyle = 2;
  // A main element of width 0: the factor is 1, the element only moves.
  qvtest::RecordedObject *o = g.w.engine->Find(UIET_GetQVAEObject(UIWT_GetMainElement(g.c)));
  o->rect[2] = o->rect[0];
  MRECT t = {100, 100, 150, 120};
  EXPECT_EQ(UIWT_SetScreenRect(g.c, &t), 0u);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(o->rect[i]));
  EXPECT_NEAR(o->rect[0], 125, 1e-3);  // the old centre moved onto the new
  EXPECT_NEAR(o->rect[1], 100, 1e-3);
  EXPECT_NEAR(o->rect[3], 120, 1e-3);
  // Resize scales the main element alone; an extent of 0 again gives a factor of 1.
  EXPECT_EQ(UIWT_Resize(g.c, 0, 5), 2u);
  EXPECT_EQ(UIWT_Resize(g.c, 30, 40), 0u);
  for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(o->rect[i]));
  EXPECT_NEAR(o->rect[3] - o->rect[1], 40, 1e-3);
  MRECT rel = {1, 2, 31, 42};
  EXPECT_EQ(UIWT_SetRelativeRect(g.c, &rel), 0u);
  EXPECT_NEAR(o->rect[1], 2, 1e-3);  // the parent's top is 0
}

TEST(GeometryTest, OffsetsAndClientView) {
  Geometry g;
  EXPECT_EQ(UIWT_OffsetPos(g.p, 0, 0), 0u);
  EXPECT_TRUE(g.w.Receivers(UIMSG_ID_GEOMETRY_CHANGED).empty());
  EXPECT_EQ(UIWT_OffsetPos(g.p, 5, -3), 0u);
  EXPECT_EQ(RectOf(g.w, g.c, 1), (std::vector<MFloat>{25, 7, 65, 27}));
  EXPECT_EQ(RectOf(g.w, g.p, 2), (std::vector<MFloat>{105, 47, 145, 67}));
  EXPECT_EQ(g.w.Receivers(UIMSG_ID_GEOMETRY_CHANGED), (S{"C", "P"}));
  // Client view: with flag 1 the widget moves by minus its described rectangle's corner.
  UIWT_Block(g.c)->rect = {10, 20, 110, 220};
  EXPECT_EQ(UIWT_ChangeToClientView(g.c, 1), 0u);
  EXPECT_EQ(RectOf(g.w, g.c, 1), (std::vector<MFloat>{15, -13, 55, 7}));
  EXPECT_EQ(UIWT_ChangeToClientView(g.c, 0), 0u);
  const MRECT &r = UIWT_Block(g.c)->rect;
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 200);
  MPOINT offset = {1, 1};
  EXPECT_EQ(UIWT_SendMessage(g.p, UIMSG_ID_SET_ELEM_OFFSET, 1, (QVUI_MsgParam)&offset), 0u);
  EXPECT_EQ(RectOf(g.w, g.p, 2)[0], 106);
  EXPECT_EQ(UIWT_OnSetElemOffset(g.p, 5, (QVUI_MsgParam)&offset), 2u);
  EXPECT_EQ(UIWT_OnSetElemOffset(g.p, 0, 0), 2u);
}

TEST(GeometryTest, CropsNestWithinTheAncestors) {
  Geometry g;
  MRECT parent = {0, 0, 100, 100};
  EXPECT_EQ(UIWT_SetCrop(g.p, &parent), 0u);
  MRECT child = {50, -20, 300, 60};
  EXPECT_EQ(UIWT_SetCrop(g.c, &child), 0u);
  MRECT got;
  EXPECT_EQ(UIWT_GetCrop(g.c, &got), 0u);
  EXPECT_EQ(got.left, 50);
  EXPECT_EQ(got.top, 0);
  EXPECT_EQ(got.right, 100);
  EXPECT_EQ(got.bottom, 60);
  // The elements received it (0x1013); setting the parent again re-crops the child too.
  MRECT small = {0, 0, 30, 30};
  EXPECT_EQ(UIWT_SetCrop(g.p, &small), 0u);
  UIWT_GetCrop(g.c, &got);
  EXPECT_EQ(got.right, 30);
  EXPECT_GE(PropCalls(g.w, 0x1013), 5u);
  // Auto-crop: the widget is cropped to its screen rectangle now and at every step.
  EXPECT_EQ(UIWT_SetAutoCrop(g.c, 1), 0u);
  UIWT_GetCrop(g.c, &got);
  EXPECT_EQ(got.left, 20);
  EXPECT_EQ(got.right, 30);  // still within the parent's
  EXPECT_EQ(UIWT_SetCrop(nullptr, &small), 2u);
}

TEST(GeometryTest, HitTestSlot) {
  World w;
  w.engine->modelRects[1] = {0, 0, 100, 100};
  w.engine->modelRects[2] = {10, 10, 60, 60};
  w.engine->modelRects[3] = {40, 40, 90, 90};
  NodeDesc a;
  a.name = "A";
  a.elements = {Elem(1, 2, 1, true)};
  a.drawOrder = 2;
  NodeDesc b = a;
  b.name = "B";
  b.elements = {Elem(1, 3, 1, true)};
  b.drawOrder = 3;
  NodeDesc p;
  p.name = "P";
  p.panel = true;
  p.elements = {Elem(1, 1, 1, true)};
  p.children = {a, b};
  MHandle pw = w.Build(p);
  auto hit = [&](MInt32 x, MInt32 y, MHandle *out) {
    *out = nullptr;
    return UIWT_Block(pw)->vt.HitTest(pw, x, y, out);
  };
  MHandle out;
  EXPECT_EQ(hit(50, 50, &out), 1u);  // overlap: the later sub-widget
  EXPECT_EQ(out, w.W("B"));
  EXPECT_EQ(hit(20, 20, &out), 1u);
  EXPECT_EQ(out, w.W("A"));
  EXPECT_EQ(hit(95, 5, &out), 1u);
  EXPECT_EQ(out, pw);
  EXPECT_EQ(hit(150, 5, &out), 0u);
  UIWT_Block(w.W("B"))->vt.SetEnable(w.W("B"), 0);
  EXPECT_EQ(hit(50, 50, &out), 1u);  // disabled: claims the point, gives nobody
  EXPECT_EQ(out, nullptr);
  UIWT_Block(w.W("B"))->vt.SetVisible(w.W("B"), 0);
  EXPECT_EQ(hit(50, 50, &out), 1u);  // hidden: the next below
  EXPECT_EQ(out, w.W("A"));
  EXPECT_EQ(UIWT_Block(pw)->vt.HitTest(nullptr, 1, 1, &out), 0u);
}

TEST(GeometryTest, VisibilityAndEnableReachTheElements) {
  Geometry g;
  NodeDesc d;
  d.name = "D";
  d.visible = 0;
  d.elements = {Elem(1, 3, 1, true)};
  MHandle dw = g.w.Build(d, g.c);
  auto shown = [&](MHandle w) {
    qvtest::RecordedObject *o = g.w.engine->Find(UIET_GetQVAEObject(UIWT_GetMainElement(w)));
    return o && o->visible;
  };
  EXPECT_TRUE(shown(g.c));
  EXPECT_FALSE(shown(dw));
  UIWidgetInterface &pv = UIWT_Block(g.p)->vt;
  EXPECT_EQ(pv.SetVisible(g.p, 0), 0u);
  EXPECT_FALSE(shown(g.p));
  EXPECT_FALSE(shown(g.c));
  EXPECT_FALSE(UIWT_RepresentIsVisible(g.c));
  const size_t pushes = PropCalls(g.w, 0x1009);
  EXPECT_EQ(pv.SetVisible(g.p, 0), 0u);  // unchanged: nothing pushed
  EXPECT_EQ(PropCalls(g.w, 0x1009), pushes);
  EXPECT_EQ(pv.SetVisible(g.p, 1), 0u);
  EXPECT_TRUE(shown(g.c));
  EXPECT_FALSE(shown(dw));  // its own flag is 0
  // Enable switches the elements' textures: 3 disabled, 1 enabled.
  EXPECT_EQ(pv.SetEnable(g.p, 0), 0u);
  EXPECT_EQ(((UIElement *)UIWT_GetElementByID(g.p, 2))->dwCurTextureID, 3u);
  EXPECT_FALSE(UIWT_RepresentIsEnable(g.c));
  EXPECT_EQ(pv.SetEnable(g.p, 7), 0u);  // any non-zero counts as enabled
  EXPECT_EQ(((UIElement *)UIWT_GetElementByID(g.p, 2))->dwCurTextureID, 1u);
  EXPECT_EQ(UIWT_Block(g.p)->lEnable, 7);
  EXPECT_EQ(pv.SetEnable(nullptr, 1), 2u);
  EXPECT_EQ(UIWT_SendMessage(g.c, UIMSG_ID_SET_FOCUS, 0, 0), 0u);
  EXPECT_EQ(((UIElement *)UIWT_GetMainElement(g.c))->dwCurTextureID, 7u);
}

TEST(GeometryTest, ForwardingToElements) {
  Geometry g;
  const UIWT_ElementPropRecord wrap = {2, 1, 9};
  EXPECT_EQ(UIWT_SetElementProp(g.p, &wrap), 3u);  // done, and still 3
  const UIWT_ElementPropRecord missing = {7, 1, 9};
  EXPECT_EQ(UIWT_SetElementProp(g.p, &missing), 2u);
  EXPECT_EQ(UIWT_SetElementLighting(g.p, 7, 1), 2u);
  EXPECT_EQ(UIWT_SetElemMatrix(g.p, 1, nullptr), 2u);
  EXPECT_EQ(UIWT_OnSetFont(g.p, 9, 0), 2u);
  // Properties by ID: read and overwrite.
  World &w = g.w;
  UIWidgetInitParam d = {};
  d.hApp = w.app();
  d.dwClassID = UIWT_CLASS;
  d.lFrameFlag = 1;
  MByte props[2][UIWT_PROPERTY_SIZE] = {};
  props[0][0] = 5;
  props[1][0] = 6;
  props[1][8] = 'x';
  d.dwPropCount = 2;
  d.pProps = props;
  MHandle x = nullptr;
  ASSERT_EQ(UIWT_Create(w.in.cm, &d, &x), 0u);
  MByte *p6 = (MByte *)UIWT_GetPropByPropID(x, 6);
  ASSERT_NE(p6, nullptr);
  EXPECT_EQ(p6[8], 'x');
  EXPECT_EQ(UIWT_GetPropByPropID(x, 7), nullptr);
  props[1][8] = 'y';
  EXPECT_EQ(UIWT_SetPropByPropID(x, props[1]), 0u);
  EXPECT_EQ(p6[8], 'y');
  props[1][0] = 7;
  EXPECT_EQ(UIWT_SetPropByPropID(x, props[1]), 2u);
  UIWT_Block(x)->vt.Destroy(x);
}

}  // namespace
