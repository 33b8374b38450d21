// The position indicator against a scroll view that answers its length and records its thumb.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "ui/controls/uilayout_testutil.h"
#include "ui/controls/uilindi.h"
#include "ui/core/ui_calls.h"

namespace {

// The length is what the test wants answered; each thumb is recorded as a pair of start and end,
// in the order sent.
struct View {
  MInt32 length = 0;
  std::vector<std::pair<QVUI_MsgParam, QVUI_MsgParam>> thumbs;
};
// An event handler gets only a widget handle, so the view of the running test is reached through
// this pointer. One Fixture at a time may be alive.
View *s_view = nullptr;

MRESULT ViewOnEvent(MHandle w, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  if (id == UILINDI_MSG_GET_LENGTH) return (MRESULT)s_view->length;
  if (id == UILINDI_MSG_SET_THUMB) {
    s_view->thumbs.push_back({p1, p2});
    return 0;
  }
  // Everything but the two indicator messages keeps the plain widget behaviour.
  return UI_WidgetOnEvent(w, id, p1, p2);
}

struct Fixture {
  ltest::Scene s{{{0, 0, 10, 200}}};
  View view;
  Fixture() {
    s_view = &view;
    // Only this widget's handler is replaced, so its length comes from view.length and not from
    // its rectangle.
    UIWT_Block(s.kids[0])->vt.OnEvent = ViewOnEvent;
  }
  ~Fixture() { s_view = nullptr; }
};

// In the first case the size is 200 * 250 / 1000 = 50 and the start 200 * 900 / 1000 = 180; 180 +
// 50 passes 200, so the start is pulled back to 150. In the long case 750 and 950 become 250 to
// 1000 in the same way. Far past the maximum the size rounds down to 0, leaving an empty thumb at
// 1000.
TEST(IndicatorTest, TheThumbFollowsThePosition) {
  struct {
    const char *name;
    MInt32 length, minimum, maximum, position, visible;
    MRESULT result;
    QVUI_MsgParam start, end;  // -1: nothing sent
  } cases[] = {
      {"clamped at the end", 200, 0, 1000, 900, 250, 0, 150, 200},
      {"inside", 200, 0, 1000, 100, 250, 0, 20, 70},
      {"before the minimum", 200, 100, 1100, 0, 250, 0, 0, 50},
      {"more visible than the range", 200, 0, 100, 50, 300, 0, 0, 200},
      {"long content does not overflow", 1000, 0, 2000000000, 1900000000, 1500000000, 0, 250, 1000},
      {"far past the maximum", 1000, -2000000000, 2000000000, 2000000000, 10, 0, 1000, 1000},
      {"empty range", 200, 40, 40, 0, 10, 5, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.view.length = c.length;
    const UILINDI_PARAM p = {f.s.kids[0], 77, c.minimum, c.maximum, c.position, c.visible};
    MHandle n = nullptr;
    EXPECT_EQ(UILINDI_Create(&p, &n), c.result);
    // The indicator is handed out even for the empty range, where the result is an error, so it
    // has to be destroyed in each case.
    ASSERT_NE(n, nullptr);
    if (c.start < 0) {
      EXPECT_TRUE(f.view.thumbs.empty());
    } else {
      ASSERT_EQ(f.view.thumbs.size(), 1u);
      EXPECT_EQ(f.view.thumbs[0].first, c.start);
      EXPECT_EQ(f.view.thumbs[0].second, c.end);
    }
    UILINDI_Destroy(n);
  }
}

// Starts without a scroll view, so creating and moving fail with 5 although the indicator exists
// and keeps its values.
TEST(IndicatorTest, PositionsLimitsAndTheScrollView) {
  Fixture f;
  f.view.length = 100;
  const UILINDI_PARAM p = {nullptr, 0, 0, 100, 0, 50};
  MHandle n = nullptr;
  EXPECT_EQ(UILINDI_Create(&p, &n), 5u);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(UILINDI_SetPos(n, 10), 5u);
  // Neither this nor UILINDI_SetLimit sends a thumb; the next UILINDI_SetPos does, which is why
  // just two are recorded below.
  EXPECT_EQ(UILINDI_SetComp(n, f.s.kids[0], UILINDI_SCROLL_VIEW_CLASS), 0u);
  EXPECT_EQ(UILINDI_SetPos(n, 10), 0u);
  EXPECT_EQ(UILINDI_SetLimit(n, 0, 200), 0u);
  EXPECT_EQ(UILINDI_SetPos(n, 100), 0u);
  ASSERT_EQ(f.view.thumbs.size(), 2u);
  // Length 100 over the range 0 to 100 maps one to one: start 10, size 50.
  EXPECT_EQ(f.view.thumbs[0], (std::pair<QVUI_MsgParam, QVUI_MsgParam>{10, 60}));
  // The doubled range halves the scale: start 100 * 100 / 200 = 50, size 100 * 50 / 200 = 25.
  EXPECT_EQ(f.view.thumbs[1], (std::pair<QVUI_MsgParam, QVUI_MsgParam>{50, 75}));
  UILINDI_Destroy(n);
  UILINDI_Destroy(nullptr);
  EXPECT_EQ(UILINDI_Create(nullptr, &n), 2u);
  EXPECT_EQ(UILINDI_SetPos(nullptr, 1), 2u);
  QvTestFailAllocation(1);
  // Any non-null address will do as a marker that a failed creation must not overwrite.
  n = (MHandle)&f;
  EXPECT_EQ(UILINDI_Create(&p, &n), 4u);
  QvTestFailAllocation(0);
  EXPECT_EQ(n, (MHandle)&f);  // untouched
  EXPECT_EQ(g_UIControlCalls.UILINDI_Create, UILINDI_Create);
  EXPECT_EQ(g_UIControlCalls.UILINDI_Destroy, UILINDI_Destroy);
}

}  // namespace
