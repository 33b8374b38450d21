// The button on the widget layer: looks, presses and releases with their records, text.
#include "ui/controls/uibutton.h"

#include "ui/controls/uictrl_testutil.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

constexpr MDWord kButtonId = 5, kParentId = 1, kText = 77;

// Builds a panel P holding button B. Both elements have all the looks but only the second carries
// a text item, so the tests can tell which one the text was taken from.
Ctrl ButtonUnder(MInt32 version = 0, std::vector<std::pair<MDWord, MInt32>> props = {}) {
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  p.id = kParentId;
  Ctrl b;
  b.name = "B";
  b.classId = UICTRL_CLASS_BUTTON;
  b.id = kButtonId;
  b.version = version;
  b.props = props;
  b.elements = {Elem{1, {0, 0, 40, 20}, ctest::Looks(4, 4)},
                Elem{2, {0, 0, 40, 20}, ctest::Looks(4, 4, ctest::TextItem(kText))}};
  p.children = {b};
  return p;
}

// Follows one full press through the parent's log, checking the order of the notifications, their
// parameters and the looks at either end.
TEST(ButtonTest, PressThenReleaseNotifiesWithTheRecordsAndSwitchesTheLooks) {
  Fixture f;
  f.strings[kText] = u"OK";
  ASSERT_NE(f.Make(ButtonUnder()), nullptr);
  MHandle b = f.W("B");
  EXPECT_STREQ(UIBT_GetText(b), "OK");
  MHandle e1 = UIWT_GetElementByIndex(b, 0), e2 = UIWT_GetElementByIndex(b, 1);
  // Records are read while they are sent.
  std::vector<UICTRL_PushRecord> pushes;
  std::vector<UICTRL_CommandRecord> commands;
  std::vector<MDWord> looks;
  // The lambda keeps references to the lists and to e1, so it must not be called after this test's
  // locals are gone.
  f.world.react["P"] = [&](MDWord id, QVUI_MsgParam w, QVUI_MsgParam) {
    if (id == UICTRL_NTF_PUSHED) pushes.push_back(*(const UICTRL_PushRecord *)w);
    if (id == UIMSG_ID_COMMAND) commands.push_back(*(const UICTRL_CommandRecord *)w);
    // Samples the look during a notification. Touch down notifies before it switches to pressed
    // and release notifies after switching back, so normal is expected each time.
    if (id >= UICTRL_NTF_RELEASED && id <= UICTRL_NTF_LONG_PRESS) looks.push_back(f.Look(e1));
  };
  // The negative coordinate shows that the packed point reaches the application unchanged.
  const QVUI_MsgParam pt = ctest::Pack(-3, 7);
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, pt), 0u);
  EXPECT_EQ(f.Look(e1), UICTRL_LOOK_PRESSED);
  EXPECT_EQ(f.Look(e2), UICTRL_LOOK_PRESSED);
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_RELEASE, 0, pt), 0u);
  EXPECT_EQ(f.Look(e1), UICTRL_LOOK_NORMAL);
  // Without a host peer the notifications start at the parent.
  EXPECT_EQ(f.GotIds("P"),
            (std::vector<MDWord>{UICTRL_NTF_PUSHED, UICTRL_NTF_RELEASED, UIMSG_ID_COMMAND}));
  EXPECT_TRUE(f.GotIds("B").empty());
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0].hWidget, b);
  // No index was given to this button, so the records carry -1.
  EXPECT_EQ(pushes[0].lIndex, -1);
  EXPECT_EQ(pushes[0].dwID, kButtonId);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].hWidget, b);
  EXPECT_EQ(commands[0].lIndex, -1);
  const auto got = f.Got("P");
  EXPECT_EQ(got[0].l, pt);
  EXPECT_EQ(got[1].w, (QVUI_MsgParam)kButtonId);
  EXPECT_EQ(got[1].l, pt);
  // The command's second parameter is the button's ID; the touch point travels only with the
  // pushed and released notifications.
  EXPECT_EQ(got[2].l, (QVUI_MsgParam)kButtonId);
  // Pushed while the press is told, normal again by the release.
  EXPECT_EQ(looks[0], UICTRL_LOOK_NORMAL);
  EXPECT_EQ(looks[1], UICTRL_LOOK_NORMAL);
}

// No string is registered for the text ID here, which also covers a button whose text fails to
// load.
TEST(ButtonTest, DropAndCancelEndAPressWithoutACommand) {
  Fixture f;
  ASSERT_NE(f.Make(ButtonUnder()), nullptr);
  MHandle b = f.W("B");
  EXPECT_EQ(UIBT_GetText(b), nullptr);  // the string could not be loaded
  // A release without a press is refused and sends nothing.
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_RELEASE, 0, 0), 5u);
  EXPECT_TRUE(f.GotIds("P").empty());
  ctest::Msg(b, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, 0);
  // Dragging leaves the button pushed, which is why the drop after it can still report a release.
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_DRAG, 0, 0), 3u);
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_DROP, 0, ctest::Pack(90, 5)), 3u);
  // A drop is told as released, with no command after it.
  EXPECT_EQ(f.GotIds("P"), (std::vector<MDWord>{UICTRL_NTF_PUSHED, UICTRL_NTF_RELEASED}));
  EXPECT_EQ(UIBT_GetButtonState(b), UIBT_STATE_NORMAL);
  ctest::Msg(b, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, 0);
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_CANCEL, 0, 0), 3u);
  EXPECT_EQ(UIBT_GetButtonState(b), UIBT_STATE_NORMAL);
  // With no press left to end, the result is the same 3 as for a real cancel, so the state and not
  // the result shows what a cancel did.
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_CANCEL, 0, 0), 3u);
  // A long press tells the index.
  UIWT_SetIndex(b, 4);
  // The button is not pushed at this point: a long press checks only that the button is enabled.
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_GESTURE_LONG_PRESS, 0, 0), 3u);
  EXPECT_EQ(f.Got("P").back().id, UICTRL_NTF_LONG_PRESS);
  EXPECT_EQ(f.Got("P").back().l, 4);
  // A disabled button ignores touches.
  UIWT_Block(b)->lEnable = 0;
  f.world.log.clear();
  // Setting a state by message does not look at the enable flag, so it succeeds on a disabled
  // button.
  EXPECT_EQ(UIBT_OnSetButtonState(b, 0, 0), 0u);
  // Calls the event function directly, so the 3 is the touch handler's own answer.
  EXPECT_EQ(UI_ButtonOnEvent(b, UIMSG_ID_GESTURE_TOUCH_DOWN, 0, 0), 3u);
  EXPECT_TRUE(f.GotIds("P").empty());
}

TEST(ButtonTest, StatesByMessage) {
  Fixture f;
  ASSERT_NE(f.Make(ButtonUnder()), nullptr);
  MHandle b = f.W("B");
  MHandle e = UIWT_GetElementByIndex(b, 0);
  struct Case {
    QVUI_MsgParam state;
    MRESULT result;
    MDWord look;
  };
  // Focused (3) and -1 are refused and leave the normal look; the three accepted states follow,
  // each different from the one before so that the look really has to switch.
  const Case cases[] = {{3, 2, UICTRL_LOOK_NORMAL},
                        {(QVUI_MsgParam)-1, 2, UICTRL_LOOK_NORMAL},
                        {2, 0, UICTRL_LOOK_DISABLED},
                        {1, 0, UICTRL_LOOK_PRESSED},
                        {0, 0, UICTRL_LOOK_NORMAL}};
  for (const Case &c : cases) {
    EXPECT_EQ(ctest::Msg(b, UIBT_MSG_SET_STATE, c.state, 0), c.result) << c.state;
    EXPECT_EQ(f.Look(e), c.look) << c.state;
  }
  // The disabled look leaves the button enabled.
  ctest::Msg(b, UIBT_MSG_SET_STATE, 2, 0);
  // The disabled state and the enable flag are separate: the touch handlers test only the flag.
  EXPECT_EQ(UIWT_Block(b)->lEnable, 1);
  MInt32 state = -1;
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_GET_STATE, (QVUI_MsgParam)&state, 0), 0u);
  EXPECT_EQ(state, 2);
  // A null output pointer is refused with 2, the invalid-parameter result.
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_GET_STATE, 0, 0), 2u);
  // The same state switches nothing: a texture set behind the button's back stays.
  UIET_SetTexture(e, UICTRL_LOOK_CHECKED);
  // State 2 is already set, so the call returns before it reaches the elements.
  EXPECT_EQ(UIBT_SetButtonState(b, 2), 0u);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_CHECKED);
  // Focus: told, then shown.
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_SET_FOCUS, 0, 0), 0u);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_FOCUSED);
  EXPECT_EQ(ctest::Msg(b, UIMSG_ID_KILL_FOCUS, 0, 0), 0u);
  // Each focus change sends one notification.
  EXPECT_EQ(f.GotIds("P"), (std::vector<MDWord>{UICTRL_NTF_GOT_FOCUS, UICTRL_NTF_LOST_FOCUS}));
}

TEST(ButtonTest, TextIsCopiedCutAndTerminated) {
  Fixture f;
  f.strings[kText] = u"Hello";
  // The property points the button at element 1, overriding the choice that found the text of
  // element 2 in the first test.
  ASSERT_NE(f.Make(ButtonUnder(0, {{UIBT_PROP_TEXT_ELEMENT, 1}})), nullptr);
  MHandle b = f.W("B");
  // The text element named by the property: element 1 has no text item.
  EXPECT_EQ(UIBT_GetText(b), nullptr);
  // There is no element 9, so the call fails before the text is stored.
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_SET_TEXT, (QVUI_MsgParam) "Longer text", 9), 2u);
  EXPECT_EQ(UIBT_GetText(b), nullptr);
  // The second parameter picks the element to update, so element 2 can show the text although the
  // property names element 1.
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_SET_TEXT, (QVUI_MsgParam) "Longer text", 2), 0u);
  UIEA_TextureItem *item = nullptr;
  ASSERT_EQ(UIET_GetTextureItem(UIWT_GetElementByID(b, 2), 0, 0, &item), 0u);
  EXPECT_STREQ(item->u.text.pszText, "Longer text");
  // A shorter text after a longer one makes the capacity differ from the length, which the next
  // check relies on.
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_SET_TEXT, (QVUI_MsgParam) "Short", 2), 0u);
  MInt32 len = 0;
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_GET_TEXT_LEN, (QVUI_MsgParam)&len, 0), 0u);
  EXPECT_EQ(len, 11);  // the capacity held before
  // Copies stop at the text's end and at the caller's size, always terminated.
  struct Case {
    QVUI_MsgParam size;
    const char *want;
  };
  // The sizes cover ample room, an exact fit with the NUL, a cut text, and room for the NUL alone.
  for (const Case &c : {Case{64, "Short"}, Case{6, "Short"}, Case{3, "Sh"}, Case{1, ""}}) {
    char out[64];
    // The filler makes any byte written too far visible to the last check of the loop.
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(ctest::Msg(b, UIBT_MSG_GET_TEXT, (QVUI_MsgParam)out, c.size), 0u);
    EXPECT_STREQ(out, c.want) << c.size;
    // For sizes below 7 this is the first byte past the caller's buffer, such as out[3] for size
    // 3. For 64 it is out[7], beyond the NUL that "Short" puts at out[5].
    EXPECT_EQ(out[c.size < 7 ? c.size : 7], 'x') << "written past the text or the size";
  }
  EXPECT_EQ(ctest::Msg(b, UIBT_MSG_GET_TEXT, 0, 8), 2u);
}

}  // namespace
