// Host touch injected into the instance, through the message manager and the real recogniser,
// under the test clock, stepped
// with QVUI_DoStep: a tap on a button reports the push, the release and the command; a press
// dragged off and dropped reports no command; a drag on a slider moves its cursor.
#include <gtest/gtest.h>

#include "qvui/qvui.h"
#include "test_clock.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uislider.h"
#include "ui/core/uipanelmgr.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

MRESULT MessageTask(MVoid *mm) {
  return UIMSG_MsgTaskRun((UIMessageManager *)mm);
}
MRESULT PanelTask(MVoid *pm) {
  return UIPMGR_TaskRun((UIPanelManager *)pm);
}

// A panel over the screen holding a button at (100, 100)-(200, 140) and a slider below it.
struct Host {
  TestClock clock{50000};
  Fixture f;
  Host() {
    Ctrl p;
    p.name = "P";
    p.classId = UIP_CLASS;
    p.rect = {0, 0, 1000, 1000};
    p.elements = {Elem{1, {0, 0, 1000, 1000}, {}, true}};
    Ctrl b;
    b.name = "B";
    b.classId = UICTRL_CLASS_BUTTON;
    b.id = 5;
    b.rect = {100, 100, 200, 140};
    b.elements = {Elem{1, {0, 0, 100, 40}, ctest::Looks(4, 4), true}};
    Ctrl s;
    s.name = "S";
    s.classId = UICTRL_CLASS_SLIDERBAR;
    s.id = 6;
    s.rect = {100, 300, 320, 320};
    s.elements = {Elem{1, {0, 0, 220, 20}, ctest::Looks(4, 4), true},
                  Elem{2, {0, 0, 220, 20}, {{1, 220, 20, {ctest::ImageItem(9)}}}},
                  Elem{3, {0, 0, 20, 20}, ctest::Looks(4, 4)}};
    p.children = {b, s};
    f.Image(9, 220, 20);
    MHandle panel = f.Make(p);
    EXPECT_NE(panel, nullptr);
    f.AddPanel(panel);
    MInt32 h;
    EXPECT_EQ(QVUI_RegisterTask(f.app(), 1, f.world.mm(), MessageTask, &h), 0u);
    EXPECT_EQ(QVUI_RegisterTask(f.app(), 2, f.world.pm(), PanelTask, &h), 0u);
    Steps(2);
    f.world.log.clear();
  }
  void Touch(MDWord id, MInt32 x, MInt32 y) { EXPECT_EQ(UIAPP_InjectMsg(f.app(), id, x, y), 0u); }
  void Steps(int n, MDWord ms = 16) {
    for (int i = 0; i < n; i++) {
      clock.Advance(ms);
      QVUI_DoStep(f.app());
    }
  }
};

constexpr MDWord kDown = QVUI_MSG_TOUCH_DOWN, kMove = QVUI_MSG_TOUCH_MOVE, kUp = QVUI_MSG_TOUCH_UP;

TEST(ControlTouchTest, ATapOnAButtonPushesReleasesAndCommands) {
  Host h;
  MHandle look = UIWT_GetElementByIndex(h.f.W("B"), 0);
  h.Touch(kDown, 150, 120);
  h.Steps(2);
  EXPECT_EQ(h.f.GotIds("P"), std::vector<MDWord>{UICTRL_NTF_PUSHED});
  EXPECT_EQ(h.f.Look(look), UICTRL_LOOK_PRESSED);
  h.Touch(kUp, 150, 120);
  h.Steps(30);
  EXPECT_EQ(h.f.GotIds("P"),
            (std::vector<MDWord>{UICTRL_NTF_PUSHED, UICTRL_NTF_RELEASED, UIMSG_ID_COMMAND}));
  EXPECT_EQ(h.f.Look(look), UICTRL_LOOK_NORMAL);
  // The release's point is the packed touch point.
  MInt32 x = 0, y = 0;
  UICTRL_UnpackPoint(h.f.Got("P")[1].l, &x, &y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 120);
}

TEST(ControlTouchTest, APressDraggedOffAndDroppedGivesNoCommand) {
  Host h;
  h.Touch(kDown, 150, 120);
  h.Steps(2);
  for (MInt32 x = 180; x <= 420; x += 60) {
    h.Touch(kMove, x, 120);
    h.Steps(1);
  }
  h.Steps(20, 40);  // the finger rests: the drag ends in a drop, not a flick
  h.Touch(kUp, 420, 120);
  h.Steps(30);
  const std::vector<MDWord> got = h.f.GotIds("P");
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front(), UICTRL_NTF_PUSHED);
  EXPECT_EQ(got.back(), UICTRL_NTF_RELEASED);
  for (MDWord id : got) EXPECT_NE(id, UIMSG_ID_COMMAND);
}

TEST(ControlTouchTest, ADragMovesTheSliderCursor) {
  Host h;
  MHandle s = h.f.W("S");
  h.Touch(kDown, 110, 310);
  h.Steps(2);
  for (MInt32 x = 130; x <= 190; x += 20) {
    h.Touch(kMove, x, 310);
    h.Steps(1);
  }
  h.Steps(20, 40);
  h.Touch(kUp, 190, 310);
  h.Steps(30);
  MInt32 pos = -1;
  UISLB_OnGetPos(s, 0, (QVUI_MsgParam)&pos);
  EXPECT_EQ(pos, 3);  // 80 pixels at 20.9 a step
  const std::vector<MDWord> got = h.f.GotIds("P");
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), UICTRL_NTF_SLIDER_TOUCH);
  EXPECT_NE(std::find(got.begin(), got.end(), UICTRL_NTF_SLIDER_DRAG_BEGIN), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), UICTRL_NTF_SLIDER_DRAG_END), got.end());
  EXPECT_EQ(got.back(), UICTRL_NTF_SLIDER_TOUCH_RELEASE);
}

}  // namespace
