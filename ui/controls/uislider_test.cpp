// The slider bar: positions per pixels per step, drags, taps in both modes, step buttons, keys,
// messages, and the fill redrawn up to the middle of the cursor.
#include "ui/controls/uislider.h"

#include "ui/controls/uictrl_testutil.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

constexpr MDWord kFill = 9, kFillMask = 10;
constexpr MDWord kSliderId = 6;

// A track of 220 with a cursor of 20 (travel 200), step buttons beside it.
Ctrl Slider(bool vertical = false, MDWord mask = 0) {
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  Ctrl s;
  s.name = "S";
  s.classId = UICTRL_CLASS_SLIDERBAR;
  s.id = kSliderId;
  s.rect = {0, 0, 300, 220};
  const MRECT track = vertical ? MRECT{0, 0, 20, 220} : MRECT{0, 0, 220, 20};
  s.elements = {Elem{1, track, ctest::Looks(4, 4)},
                Elem{2, track, {{1, track.right, track.bottom, {ctest::ImageItem(kFill, mask)}}}},
                Elem{3, {0, 0, 20, 20}, ctest::Looks(4, 4)},
                Elem{4, {230, 0, 250, 20}, ctest::Looks(4, 4)},
                Elem{5, {260, 0, 280, 20}, ctest::Looks(4, 4)}};
  p.children = {s};
  return p;
}

using Notes = std::vector<std::pair<MDWord, QVUI_MsgParam>>;

class SliderTest : public ::testing::Test {
 protected:
  Fixture f;
  MHandle s = nullptr;
  MFloat x0 = 0, y0 = 0;

  void Build(bool vertical = false, MDWord mask = 0) {
    f.Image(kFill, vertical ? 20 : 220, vertical ? 220 : 20);
    ASSERT_NE(f.Make(Slider(vertical, mask)), nullptr);
    s = f.W("S");
    if (vertical) {
      ASSERT_EQ(ctest::Msg(s, UISLB_MSG_SET_PROP, UISLB_PROP_VERTICAL, 1), 0u);
    }
    ASSERT_EQ(ctest::Msg(s, UIMSG_ID_INIT), 0u);
    x0 = f.ObjRect(Cursor())[0];
    y0 = f.ObjRect(Cursor())[1];
  }
  MHandle Cursor() { return UIWT_GetElementByIndex(s, 2); }
  MFloat Offset() { return f.ObjRect(Cursor())[0] - x0; }
  MFloat OffsetY() { return f.ObjRect(Cursor())[1] - y0; }
  MInt32 Pos() {
    MInt32 v = -1;
    EXPECT_EQ(ctest::Msg(s, UISLB_MSG_GET_POS, 0, (QVUI_MsgParam)&v), 0u);
    return v;
  }
  // The notifications the parent heard: (ID, position).
  Notes Heard() {
    Notes v;
    for (const auto &l : f.Got("P")) v.push_back({l.id, l.l});
    f.world.log.clear();
    return v;
  }
  MRESULT Touch(MDWord id, MInt32 x, MInt32 y = 10) {
    return ctest::Msg(s, id, 0, ctest::Pack(x, y));
  }
};

TEST_F(SliderTest, ADragToTheEndReportsNineThenTenAfterTheRange) {
  Build();
  // The fill is shown up to the middle of the cursor.
  const MBITMAP *fill = f.ItemBitmap(UIWT_GetElementByIndex(s, 1));
  ASSERT_NE(fill, nullptr);
  for (MInt32 x = 0; x < 220; x++) ASSERT_EQ(fill->plane[0][4 * x + 3], x < 10 ? 255 : 0) << x;
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 10), 0u);
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_TOUCH, 0}})) << "a tap on the cursor";
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, 110), 0u);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, 210), 0u);
  EXPECT_FLOAT_EQ(Offset(), 200);
  EXPECT_EQ(Pos(), 9);  // 200 / 20.9
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_DRAG_BEGIN, 0},
                            {UICTRL_NTF_SLIDER_POS, 4},
                            {UICTRL_NTF_SLIDER_POS, 9}}));
  fill = f.ItemBitmap(UIWT_GetElementByIndex(s, 1));
  for (MInt32 x = 0; x < 220; x++) ASSERT_EQ(fill->plane[0][4 * x + 3], x < 210 ? 255 : 0) << x;
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DROP, 210), 0u);
  EXPECT_EQ(Heard(),
            (Notes{{UICTRL_NTF_SLIDER_DRAG_END, 9}, {UICTRL_NTF_SLIDER_TOUCH_RELEASE, 9}}));
  // Range 10: 20 pixels a step, the end is 10.
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_RANGE, 10), 0u);
  MInt32 range = 0;
  ctest::Msg(s, UISLB_MSG_GET_RANGE, 0, (QVUI_MsgParam)&range);
  EXPECT_EQ(range, 10);
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 210);
  Touch(UIMSG_ID_GESTURE_DRAG, 209);
  Touch(UIMSG_ID_GESTURE_DRAG, 210);
  EXPECT_EQ(Pos(), 10);
  // Ranges of 0 or below are refused.
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_RANGE, 0), 2u);
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_RANGE, (QVUI_MsgParam)-3), 2u);
  ctest::Msg(s, UISLB_MSG_GET_RANGE, 0, (QVUI_MsgParam)&range);
  EXPECT_EQ(range, 10);
}

TEST_F(SliderTest, DragsPastTheEndsMoveNothing) {
  Build();
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 5);
  Heard();
  // One unit past the left edge: no move, and the next move counts from there.
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, -1), 0u);
  EXPECT_FLOAT_EQ(Offset(), 0);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, 29), 0u);
  EXPECT_FLOAT_EQ(Offset(), 30);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, 500), 0u);
  EXPECT_FLOAT_EQ(Offset(), 30);
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_DRAG_BEGIN, 0}, {UICTRL_NTF_SLIDER_POS, 1}}));
  // A drop without a drag begin still tells the end of the drag.
  Touch(UIMSG_ID_GESTURE_RELEASE, 500);
  Heard();
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 200);
  Touch(UIMSG_ID_GESTURE_FLICK, 200);
  const Notes h = Heard();
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().first, UICTRL_NTF_SLIDER_DRAG_END);
}

TEST_F(SliderTest, TapsStepOrJump) {
  Build();
  // Step mode: a tap on the track beyond the cursor moves one step (trunc 20.9).
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 100), 0u);
  EXPECT_FLOAT_EQ(Offset(), 20);
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_POS, 0}}));
  Touch(UIMSG_ID_GESTURE_RELEASE, 100);
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 5);
  EXPECT_FLOAT_EQ(Offset(), 0);
  // The step buttons: pressed look while held, one step each, less near the end.
  Touch(UIMSG_ID_GESTURE_RELEASE, 5);
  Heard();
  MHandle inc = UIWT_GetElementByIndex(s, 4);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 265), 0u);
  EXPECT_EQ(f.Look(inc), UICTRL_LOOK_PRESSED);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_RELEASE, 265), 0u);
  EXPECT_EQ(f.Look(inc), UICTRL_LOOK_NORMAL);
  EXPECT_FLOAT_EQ(Offset(), 20);
  Heard();
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_POS, 1000), 0u);
  EXPECT_EQ(Pos(), 10);
  EXPECT_FLOAT_EQ(Offset(), 209);
  EXPECT_TRUE(Heard().empty()) << "set-position sends nothing";
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 235);  // the decrease button
  EXPECT_FLOAT_EQ(Offset(), 189);
  Touch(UIMSG_ID_GESTURE_RELEASE, 235);
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_POS, (QVUI_MsgParam)-5), 0u);
  EXPECT_FLOAT_EQ(Offset(), 0);
  Heard();
  // Jump mode: the cursor's middle goes to the tap; a tap on its middle sends nothing.
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_PROP, UISLB_PROP_TAP_MODE, 0), 0u);
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 110), 0u);
  EXPECT_FLOAT_EQ(Offset(), 100);
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_TOUCH, 0}, {UICTRL_NTF_SLIDER_POS, 4}}));
  Touch(UIMSG_ID_GESTURE_RELEASE, 110);
  Heard();
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 110), 0u);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(SliderTest, KeysTapTheEndsOnALaterStep) {
  Build();
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_KEY_DOWN, 4), 0u);
  EXPECT_FLOAT_EQ(Offset(), 0) << "posted, not yet handled";
  EXPECT_EQ(UIMSG_MsgTaskRun(f.world.mm()), 0u);
  EXPECT_FLOAT_EQ(Offset(), 20);
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_KEY_DOWN, 2), 0u);
  UIMSG_MsgTaskRun(f.world.mm());
  EXPECT_FLOAT_EQ(Offset(), 0);
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_KEY_DOWN, 9), 3u);
  EXPECT_EQ(ctest::Msg(s, UIMSG_ID_KEY_UP, 4), 0u);
}

TEST_F(SliderTest, AVerticalSliderReportsWithinTheRange) {
  Build(true);
  // The travel comes from the horizontal extents (0 here): 0.9 pixels a step.
  Touch(UIMSG_ID_GESTURE_TOUCH_DOWN, 10, 10);
  Heard();
  EXPECT_EQ(Touch(UIMSG_ID_GESTURE_DRAG, 10, 200), 0u);
  EXPECT_FLOAT_EQ(OffsetY(), 190);
  EXPECT_EQ(Pos(), 10);
  EXPECT_EQ(Heard(), (Notes{{UICTRL_NTF_SLIDER_DRAG_BEGIN, 0}, {UICTRL_NTF_SLIDER_POS, 10}}));
  // No travel: a range gives 5.
  EXPECT_EQ(ctest::Msg(s, UISLB_MSG_SET_RANGE, 10), 5u);
}

TEST_F(SliderTest, AFillMaskShapesTheFill) {
  f.Grey(kFillMask, 220, 20, [](MInt32 x) { return (MByte)(x & 0x7F); });
  Build(false, kFillMask);
  const MBITMAP *fill = f.ItemBitmap(UIWT_GetElementByIndex(s, 1));
  ASSERT_NE(fill, nullptr);
  for (MInt32 x = 0; x < 220; x++)
    ASSERT_EQ(fill->plane[0][4 * x + 3], x < 10 ? 255 - (x & 0x7F) : 0) << x;
}

}  // namespace
