// Progress bar redraws read back per column; the scroll bar's thumb and its siblings; the scroll
// view's ranges and the position indicator on a real scroll view.
#include "ui/controls/uibars.h"

#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uilindi.h"
#include "ui/controls/uiscrollview.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

constexpr MDWord kBar = 9, kMask = 10;

Ctrl Progress(MInt32 w, MDWord mask = 0) {
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  Ctrl b;
  b.name = "G";
  b.classId = UICTRL_CLASS_PROGRESSBAR;
  b.elements = {Elem{1, {0, 0, w, 2}, ctest::Looks(4, 4)},
                Elem{2, {0, 0, w, 2}, {{1, w, 2, {ctest::ImageItem(kBar, mask)}}}}};
  p.children = {b};
  return p;
}

// The alpha of each column of the bar's last upload (row 1), or an empty list without one.
std::vector<int> Alpha(Fixture &f) {
  std::vector<int> v;
  const MBITMAP *b = f.ItemBitmap(UIWT_GetElementByIndex(f.W("G"), 1));
  if (!b) return v;
  for (MInt32 x = 0; x < b->width; x++) v.push_back(b->plane[0][b->pitch[0] + 4 * x + 3]);
  return v;
}

TEST(ProgressBarTest, CompletionSwitchesTheColumns) {
  Fixture f;
  f.Image(kBar, 101, 2);
  ASSERT_NE(f.Make(Progress(101)), nullptr);
  MHandle g = f.W("G");
  EXPECT_EQ(f.locked, 0);
  struct Case {
    MDWord percent;
    int opaque;  // columns from the left that are opaque
  };
  for (const Case &c : {Case{50, 50}, Case{100, 101}, Case{0, 0}, Case{1, 1}}) {
    ASSERT_EQ(UIPS_OnSetCompletion(g, 0, c.percent), 0u) << c.percent;
    const std::vector<int> a = Alpha(f);
    ASSERT_EQ(a.size(), 101u);
    for (int x = 0; x < 101; x++) ASSERT_EQ(a[x], x < c.opaque ? 255 : 0) << c.percent << " " << x;
  }
  // Above 100 is refused; the same completion draws nothing.
  EXPECT_EQ(ctest::Msg(g, UIPS_MSG_SET_COMPLETION, 0, 101), 2u);
  MBITMAP *shown = (MBITMAP *)f.ItemBitmap(UIWT_GetElementByIndex(g, 1));
  shown->plane[0][shown->pitch[0] + 3] = 7;
  EXPECT_EQ(UIPS_OnSetCompletion(g, 0, 1), 0u);
  EXPECT_EQ(Alpha(f)[0], 7);
}

TEST(ProgressBarTest, AMaskShapesTheCompletedPartAndAMismatchIsAnError) {
  Fixture f;
  f.Image(kBar, 101, 2);
  f.Grey(kMask, 101, 2, [](MInt32 x) { return (MByte)(x * 2); });
  ASSERT_NE(f.Make(Progress(101, kMask)), nullptr);
  ASSERT_EQ(UIPS_OnSetCompletion(f.W("G"), 0, 50), 0u);
  const std::vector<int> a = Alpha(f);
  for (int x = 0; x < 101; x++) ASSERT_EQ(a[x], x < 50 ? 255 - 2 * x : 0) << x;
  // An image of another size than the bar: the alpha merge fails, and so does the redraw.
  Fixture g;
  g.Image(kBar, 60, 2);
  ASSERT_NE(g.Make(Progress(101)), nullptr);
  const MBITMAP *before = g.ItemBitmap(UIWT_GetElementByIndex(g.W("G"), 1));
  EXPECT_EQ(UIPS_OnSetCompletion(g.W("G"), 0, 50), 2u);
  EXPECT_EQ(g.ItemBitmap(UIWT_GetElementByIndex(g.W("G"), 1)), before);
}

// A horizontal scroll bar 200 long among two siblings and a second scroll bar.
Ctrl ScrollFamily(MInt32 direction = UISB_HORIZONTAL) {
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  Ctrl s;
  s.name = "S";
  s.classId = UICTRL_CLASS_SCROLLBAR;
  s.rect = direction == UISB_VERTICAL ? MRECT{0, 0, 10, 200} : MRECT{0, 0, 200, 10};
  s.props = {{UISB_PROP_DIRECTION, direction}};
  s.elements = {Elem{1, {0, 0, 200, 10}, ctest::Looks(4, 4)},
                Elem{2, {0, 0, 100, 10}, ctest::Looks(4, 4)}};
  Ctrl a;
  a.name = "A";
  a.elements = {Elem{1, {0, 0, 10, 10}, {}}};
  Ctrl s2 = s;
  s2.name = "S2";
  p.children = {a, s, s2};
  return p;
}

// The product of the scales along x and y that the engine object was given.
std::pair<MFloat, MFloat> Scale(Fixture &f, MHandle element) {
  std::pair<MFloat, MFloat> s = {1.0f, 1.0f};
  const QVAE_Object o = UIET_GetQVAEObject(element);
  for (const qvtest::EngineCall &c : f.world.engine->calls)
    if (c.slot == 23 && c.prop == 0x102Eu && !c.handles.empty() && c.handles[0] == (MHandle)o) {
      MFloat m[2];
      memcpy(m, c.value.data(), sizeof(m));
      s.first *= m[0];
      s.second *= m[1];
    }
  return s;
}

struct Moves {
  Fixture &f;
  MFloat x0, y0, tx0, ty0, tw0;
  explicit Moves(Fixture &fx)
      : f(fx),
        x0(f.ObjRect(El("A", 0))[0]),
        y0(f.ObjRect(El("A", 0))[1]),
        tx0(f.ObjRect(El("S", 1))[0]),
        ty0(f.ObjRect(El("S", 1))[1]),
        tw0(f.ObjRect(El("S", 1))[2] - f.ObjRect(El("S", 1))[0]) {}
  MHandle El(const char *w, MInt32 i) { return UIWT_GetElementByIndex(f.W(w), i); }
  MFloat Sibling() { return f.ObjRect(El("A", 0))[0] - x0; }
  MFloat SiblingY() { return f.ObjRect(El("A", 0))[1] - y0; }
  MFloat Thumb() { return f.ObjRect(El("S", 1))[0] - tx0; }
};

TEST(ScrollBarTest, ThumbScaleLimitsAndSiblingMoves) {
  Fixture f;
  ASSERT_NE(f.Make(ScrollFamily()), nullptr);
  MHandle s = f.W("S");
  Moves m(f);
  // After init: display length 1000 on a 200 track, the thumb 0.2 of its 100 units.
  EXPECT_NEAR(Scale(f, m.El("S", 1)).first, 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(Scale(f, m.El("S", 1)).second, 1.0f);
  ASSERT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, ctest::Pack(50, 5)), 0u);
  EXPECT_EQ(f.Look(m.El("S", 0)), UICTRL_LOOK_PRESSED);
  // 10 thumb pixels move the siblings by 50 the other way; the second scroll bar stays.
  const MFloat s2x = f.ObjRect(UIWT_GetElementByIndex(f.W("S2"), 1))[0];
  ASSERT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(60, 5)), 0u);
  EXPECT_FLOAT_EQ(m.Thumb(), 10);
  EXPECT_FLOAT_EQ(m.Sibling(), -50);
  EXPECT_FLOAT_EQ(f.ObjRect(UIWT_GetElementByIndex(f.W("S2"), 1))[0], s2x);
  // Past the far end: the thumb stops at 160 and the siblings move only by its part.
  ASSERT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(400, 5)), 0u);
  EXPECT_FLOAT_EQ(m.Thumb(), 160);
  EXPECT_FLOAT_EQ(m.Sibling(), -800);
  // Past the near end, one unit beyond the left edge: back to 0, not thrown to the far end.
  ASSERT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(-1, 5)), 0u);
  EXPECT_FLOAT_EQ(m.Thumb(), 0);
  EXPECT_FLOAT_EQ(m.Sibling(), 0);
  ctest::Msg(s, UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(f.Look(m.El("S", 0)), UICTRL_LOOK_NORMAL);
  // Display length 300: ratio 0.667, the factor 1.5 truncated to 1.
  EXPECT_EQ(ctest::Msg(s, UISB_MSG_SET_DISPLAY_LENGTH, 0, 0), 2u);
  ASSERT_EQ(ctest::Msg(s, UISB_MSG_SET_DISPLAY_LENGTH, 0, 300), 0u);
  ctest::Msg(s, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, ctest::Pack(0, 5));
  const MFloat before = m.Sibling();
  ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(30, 5));
  EXPECT_FLOAT_EQ(m.Sibling() - before, -30);
  // A content far longer than the track: the content offset saturates instead of overflowing.
  ASSERT_EQ(ctest::Msg(s, UISB_MSG_SET_DISPLAY_LENGTH, 0, (QVUI_MsgParam)0xFFFFFFFFu), 0u);
  ctest::Msg(s, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, ctest::Pack(0, 5));
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(150, 5)), 0u);
  EXPECT_LT(m.Sibling(), -2.0e9f);
}

TEST(ScrollBarTest, VerticalBarsAndBadDirections) {
  Fixture f;
  ASSERT_NE(f.Make(ScrollFamily(UISB_VERTICAL)), nullptr);
  MHandle s = f.W("S");
  Moves m(f);
  EXPECT_NEAR(Scale(f, m.El("S", 1)).second, 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(Scale(f, m.El("S", 1)).first, 1.0f);
  ctest::Msg(s, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, ctest::Pack(5, 0));
  ASSERT_EQ(ctest::Msg(s, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(500, 4)), 0u);
  EXPECT_FLOAT_EQ(m.SiblingY(), -20);
  EXPECT_FLOAT_EQ(m.Sibling(), 0);
  // The init message crops the parent to the bar; without a parent it gives 5.
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_INIT), 0u);
  Ctrl lone = ScrollFamily().children[1];
  lone.name = "L";
  MHandle l = f.Make(lone);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(ctest::Msg(l, UIMSG_ID_INIT), 5u);
  ctest::Msg(l, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, ctest::Pack(0, 0));
  EXPECT_EQ(ctest::Msg(l, UIMSG_ID_GESTURE_DRAG, 0, ctest::Pack(10, 0)), 5u);
  // A track of length 0 leaves the thumb unscaled.
  Ctrl flat = ScrollFamily().children[1];
  flat.name = "F";
  flat.rect = {0, 0, 0, 10};
  MHandle z = f.Make(flat);
  ASSERT_NE(z, nullptr);
  EXPECT_FLOAT_EQ(Scale(f, UIWT_GetElementByIndex(z, 1)).first, 1.0f);
}

TEST(ScrollViewTest, RangesCropTheIndicator) {
  Fixture f;
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  Ctrl v;
  v.name = "V";
  v.classId = UICTRL_CLASS_SCROLLVIEW;
  v.elements = {Elem{1, {0, 0, 10, 300}, ctest::Looks(4, 4)}};
  p.children = {v};
  ASSERT_NE(f.Make(p), nullptr);
  MHandle w = f.W("V");
  MInt32 a = 7, b = 7;
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_GET_RANGE, (QVUI_MsgParam)&a, (QVUI_MsgParam)&b), 0u);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_GET_LENGTH), 10u);
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_SET_PROP, 2, 1), 0u);
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_GET_LENGTH), 10u);
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_SET_PROP, UISV_PROP_VERTICAL, 1), 0u);
  EXPECT_EQ(ctest::Msg(w, UISV_MSG_GET_LENGTH), 300u);
  // The position indicator of a panel drives it: 100 of 600 in view at 300 is 150 to 200.
  const UILINDI_PARAM ip = {w, 0, 0, 600, 300, 100};
  MHandle n = nullptr;
  ASSERT_EQ(UILINDI_Create(&ip, &n), 0u);
  ctest::Msg(w, UISV_MSG_GET_RANGE, (QVUI_MsgParam)&a, (QVUI_MsgParam)&b);
  EXPECT_EQ(a, 150);
  EXPECT_EQ(b, 200);
  UILINDI_Destroy(n);
  const auto &crop = ((qvtest::RecordedObject *)UIET_GetQVAEObject(UIWT_GetElementByIndex(w, 0)))
                         ->props.at(UIET_OBJPROP_CROP);
  MInt32 c[4];
  memcpy(c, crop.data(), sizeof(c));
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 150);
  EXPECT_EQ(c[2], 10);
  EXPECT_EQ(c[3], 200);
  EXPECT_EQ(UI_ScrollViewOnEvent(nullptr, UISV_MSG_GET_LENGTH, 0, 0), 2u);
}

}  // namespace
