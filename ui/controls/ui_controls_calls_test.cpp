// The kinetics stand in the UI core's call table from the start, and real host input through
// the real recogniser under the test clock reaches the widgets as the message manager routes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_clock.h"
#include "ui/controls/uigridview.h"
#include "ui/controls/uitb_trackball.h"
#include "ui/controls/uitg_gesture.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiwidget_testutil.h"

namespace {

using wtest::Elem;
using wtest::NodeDesc;
using wtest::World;
using V = std::vector<MDWord>;
using S = std::vector<std::string>;

TEST(ControlCallsTest, TheKineticsAreInstalledByDefault) {
  const UIControlCalls &c = g_UIControlCalls;
  EXPECT_EQ(c.UITG_Create, UITG_Create);
  EXPECT_EQ(c.UITG_Destroy, UITG_Destroy);
  EXPECT_EQ(c.UITG_SetGestureinfo, UITG_SetGestureinfo);
  EXPECT_EQ(c.UITG_TranslateMouseMsg, UITG_TranslateMouseMsg);
  EXPECT_EQ(c.UITG_NeedCheckLongPress, UITG_NeedCheckLongPress);
  EXPECT_EQ(c.UITG_NothingPending, UITG_NothingPending);
  EXPECT_EQ(c.UITB_GetPos, UITB_GetPos);
  EXPECT_EQ(c.UITB_IsStatic, UITB_IsStatic);
  EXPECT_EQ(c.UITB_GetStep, UITB_GetStep);
  EXPECT_EQ(c.UITB_SetPos, UITB_SetPos);
  EXPECT_EQ(c.UITB_SetLimit, UITB_SetLimit);
  EXPECT_EQ(c.UITB_SetMode, UITB_SetMode);
  EXPECT_EQ(c.UITB_SetLocus, UITB_SetLocus);
  EXPECT_EQ(c.UITB_Stop, UITB_Stop);
  EXPECT_EQ(c.UITB_SlowStop, UITB_SlowStop);
  EXPECT_EQ(c.UITB_UniformOffset, UITB_UniformOffset);
  EXPECT_EQ(c.UITB_Auto, UITB_Auto);
  // The message manager of a new instance has a recogniser.
  World w(false);
  EXPECT_NE(UIMSG_GetTouchGesture(w.mm()), nullptr);
  const QVUI_GestureInfo info = {QVUI_GESTURE_MASK_DRAG_RADIUS, 0, 0, 5, 0};
  EXPECT_EQ(UIMSG_SetGestureinfo(w.mm(), &info), 0u);
  EXPECT_EQ(UIMSG_SetGestureinfo(nullptr, &info), 2u);
}

// The instance makes grid views (class 0x7FFFE00C) through this slot.
TEST(ControlCallsTest, TheGridViewIsInstalled) {
  EXPECT_EQ(g_UIControlCalls.UIGridView_CreateComponent, UIGridView_CreateComponent);
}

// P over (0, 0)-(400, 400), its child C over (0, 0)-(200, 400), C's child D over (0, 0)-(50, 50).
struct Screen {
  TestClock clock{10000};
  World w;
  Screen() {
    w.engine->modelRects[1] = {0, 0, 400, 400};
    w.engine->modelRects[2] = {0, 0, 200, 400};
    w.engine->modelRects[3] = {0, 0, 50, 50};
    NodeDesc d;
    d.name = "D";
    d.drawOrder = 2;
    d.elements = {Elem(1, 3, 1, true)};
    NodeDesc c;
    c.name = "C";
    c.drawOrder = 2;
    c.elements = {Elem(1, 2, 1, true)};
    c.children = {d};
    NodeDesc p;
    p.name = "P";
    p.panel = true;
    p.elements = {Elem(1, 1, 1, true)};
    p.children = {c};
    w.Build(p);
    UIMSG_MsgTaskRun(w.mm());
    w.log.clear();
  }
  void At(MDWord t) { clock.Set(t); }
  void Host(MDWord id, MInt32 x, MInt32 y) { EXPECT_EQ(UIAPP_InjectMsg(w.app(), id, x, y), 0u); }
  void Task() { EXPECT_EQ(UIMSG_MsgTaskRun(w.mm()), 0u); }
  // The gestures and capture messages one widget heard.
  V Heard(const std::string &name) {
    V v;
    for (const wtest::Logged &l : w.log)
      if (l.widget == name &&
          ((l.id >= 0x1300 && l.id <= 0x131F) || l.id == 0x114 || l.id == 0x1006 || l.id == 0x1007))
        v.push_back(l.id);
    return v;
  }
};

TEST(InputScenarioTest, TapThenTheSingleTapAfter300ms) {
  Screen s;
  s.At(10000);
  s.Host(0x110A, 20, 20);
  EXPECT_FALSE(UIAPP_CanIdle(s.w.app()));
  s.At(10050);
  s.Host(0x110C, 20, 20);
  EXPECT_FALSE(UIAPP_CanIdle(s.w.app()));  // the finger is up, the single tap waits
  EXPECT_EQ(s.Heard("D"), (V{0x1006, 0x1300, 0x1301, 0x1007}));
  EXPECT_EQ(s.Heard("P"), (V{0x1300, 0x1301}));  // bubbled
  s.At(10300);
  s.Task();  // 250 ms after the tap: not yet single
  EXPECT_EQ(s.w.Receivers(0x1309), S{});
  EXPECT_FALSE(UIAPP_CanIdle(s.w.app()));
  s.At(10351);
  s.Task();
  EXPECT_EQ(s.w.Receivers(0x1309), (S{"D", "C", "P"}));
  EXPECT_TRUE(UIAPP_CanIdle(s.w.app()));
  s.At(10500);
  s.Task();
  EXPECT_EQ(s.w.Receivers(0x1309).size(), 3u);  // once
}

TEST(InputScenarioTest, AResolvingPressBecomesALongPress) {
  Screen s;
  s.At(11000);
  s.Host(0x110A, 100, 100);
  EXPECT_EQ(UIPMGR_GetCapturedPanel(s.w.pm()), s.w.W("C"));
  s.At(11050);
  s.Task();
  s.At(11120);
  s.Task();  // the press has rested 100 ms
  s.At(11310);
  s.Task();  // and 300 ms
  s.At(11330);
  s.Host(0x110C, 100, 100);
  EXPECT_EQ(s.Heard("C"), (V{0x1006, 0x1300, 0x114, 0x1303, 0x1304, 0x1007}));
  EXPECT_EQ(UIPMGR_GetCapturedPanel(s.w.pm()), nullptr);
}

TEST(InputScenarioTest, DragAndFlickAcrossThePanel) {
  Screen s;
  s.At(12000);
  s.Host(0x110A, 300, 300);
  s.At(12020);
  s.Host(0x110B, 300, 330);
  s.At(12040);
  s.Host(0x110B, 300, 360);
  s.At(12060);
  s.Host(0x110C, 300, 380);
  // The drag begin is followed by a drag at once; the flick ends the touch.
  EXPECT_EQ(s.Heard("P"), (V{0x1006, 0x1300, 0x1305, 0x1306, 0x1306, 0x1307, 0x1007}));
  EXPECT_EQ(s.Heard("C"), V{});
  EXPECT_EQ(UIAPP_GetTouchActive(s.w.app()), 0);
}

TEST(InputScenarioTest, ASecondTouchDownAndMatchFollowUps) {
  Screen s;
  UIMSG_SetMatch(s.w.mm(), 1);
  s.At(13000);
  s.Host(0x110A, 20, 20);
  s.At(13050);
  s.Host(0x110C, 20, 20);
  s.At(13100);
  s.Host(0x110A, 22, 21);
  s.At(13150);
  s.Host(0x110C, 22, 21);
  EXPECT_EQ(s.Heard("D"),
            (V{0x1006, 0x1300, 0x1301, 0x1007, 0x1006, 0x1302, 0x1300, 0x1301, 0x1007}));
  s.At(13600);
  s.Task();
  EXPECT_EQ(s.w.Receivers(0x1309), S{});  // a double touch confirms no single tap
}

TEST(InputScenarioTest, ADisabledAncestorSilencesTheGestures) {
  Screen s;
  UIWT_Block(s.w.W("C"))->vt.SetEnable(s.w.W("C"), 0);
  s.At(14000);
  s.Host(0x110A, 20, 20);
  s.At(14050);
  s.Host(0x110C, 20, 20);
  EXPECT_EQ(s.Heard("D"), (V{0x1006, 0x1007}));  // the capture, no gesture
  EXPECT_EQ(s.Heard("C"), V{});
  EXPECT_EQ(s.Heard("P"), (V{0x1300, 0x1301}));
}

}  // namespace
