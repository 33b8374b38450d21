// Check boxes alone and in a radio box; the static text's text and font.
#include "ui/controls/uicheckbox.h"

#include "ui/controls/uictrl_testutil.h"
#include "ui/controls/uistatictext.h"

namespace {

using ctest::Ctrl;
using ctest::Elem;
using ctest::Fixture;

// The single element is numbered 1, so the text calls further down pass 1 for an element the box
// has and 9 for one it lacks. Its looks carry a text item, which gives those calls something to
// write to.
Ctrl Check(const std::string &name, MDWord id) {
  Ctrl c;
  c.name = name;
  c.classId = UICTRL_CLASS_CHECKBOX;
  c.id = id;
  c.elements = {Elem{1, {0, 0, 10, 10}, ctest::Looks(4, 4, ctest::TextItem(0))}};
  return c;
}

// The state is read in two ways: from the look of element 0, and from the notifications logged for
// the parent P.
TEST(CheckBoxTest, TapsToggleAndSetCheckIsSilent) {
  Fixture f;
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  p.children = {Check("C", 3)};
  ASSERT_NE(f.Make(p), nullptr);
  MHandle c = f.W("C"), e = UIWT_GetElementByIndex(c, 0);
  // Both kinds of release toggle: the plain one takes the box from unchecked to checked, the
  // long-press one takes it back.
  ctest::Msg(c, UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_CHECKED);
  ctest::Msg(c, UIMSG_ID_GESTURE_LONG_PRESS_RELEASE);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_NORMAL);
  const auto got = f.Got("P");
  ASSERT_EQ(got.size(), 2u);
  // The first parameter is the box's ID, 3, and the second the state after the toggle: 1, then 0.
  EXPECT_EQ(got[0].w, 3);
  EXPECT_EQ(got[0].l, 1);
  EXPECT_EQ(got[1].l, 0);
  // Setting the state changes the look but adds no notification, so the parent's count is still 2
  // at the end of this block.
  EXPECT_EQ(UICB_OnSetCheck(c, 1, 0), 0u);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_CHECKED);
  MInt32 checked = 0;
  EXPECT_EQ(ctest::Msg(c, UICB_MSG_GET_CHECK, 0, (QVUI_MsgParam)&checked), 0u);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(f.Got("P").size(), 2u);
  // A disabled parent silences taps.
  UIWT_Block(f.W("P"))->lEnable = 0;
  EXPECT_EQ(UI_CheckBoxOnEvent(c, UIMSG_ID_GESTURE_RELEASE, 0, 0), 3u);
  EXPECT_EQ(f.Look(e), UICTRL_LOOK_CHECKED);
  // Text: the same text twice updates once; an element the box lacks refuses.
  EXPECT_EQ(UICB_OnSetText(c, (QVUI_MsgParam) "on", 9), 2u);
  EXPECT_EQ(UICB_GetText(c), nullptr);
  EXPECT_EQ(UICB_OnSetText(c, (QVUI_MsgParam) "on", 1), 0u);
  EXPECT_STREQ(UICB_GetText(c), "on");
  // The shown text is removed behind the box's back, freed first because the pointer is then
  // dropped. A repeated update would fill it again, so a pointer that stays null proves that the
  // second call with the same text skipped the element.
  UIEA_TextureItem *item = nullptr;
  ASSERT_EQ(UIET_GetTextureItem(e, 0, 0, &item), 0u);
  UTIL_MMemFree(f.app(), item->u.text.pszText);
  item->u.text.pszText = nullptr;
  EXPECT_EQ(UICB_OnSetText(c, (QVUI_MsgParam) "on", 1), 0u);
  EXPECT_EQ(item->u.text.pszText, nullptr) << "redrawn for the same text";
}

// Builds T over R, with the items A (10), B (20) and the plain widget Q (40). The check box X (30)
// sits inside Q, so it is in the tree but is not a direct item of R.
class RadioTest : public ::testing::Test {
 protected:
  Fixture f;
  MHandle r = nullptr, a = nullptr, b = nullptr;
  UIP_XulLayout layout = {};
  void SetUp() override {
    Ctrl top;
    top.name = "T";
    top.classId = UIP_CLASS;
    Ctrl radio;
    radio.name = "R";
    radio.classId = UICTRL_CLASS_RADIOBOX;
    radio.id = 9;
    radio.layout = &layout;  // converted by the panel's Init; freed by the radio box
    Ctrl inner = Check("X", 30);
    Ctrl plain;
    plain.name = "Q";
    plain.id = 40;
    plain.children = {inner};
    radio.children = {Check("A", 10), Check("B", 20), plain};
    top.children = {radio};
    ASSERT_NE(f.Make(top), nullptr);
    r = f.W("R");
    a = f.W("A");
    b = f.W("B");
    // The radio box gets its init message by hand after the tree is made. The checks that follow
    // then tell that the layout was converted, but that no layout object was built from it.
    ASSERT_EQ(ctest::Msg(r, UIMSG_ID_INIT), 0u);
    ASSERT_NE(UIP_Block(r)->pLayoutParam, nullptr);
    ASSERT_EQ(UIP_Block(r)->hLayout, nullptr) << "the panel map does not run for a radio box";
  }
  // Starts at -1, so a handler that writes nothing cannot pass for unchecked (0) or checked (1).
  MInt32 Checked(MHandle c) {
    MInt32 v = -1;
    UICB_OnGetCheck(c, 0, (QVUI_MsgParam)&v);
    return v;
  }
  // The handler succeeds even when nothing is selected and then leaves the word alone, so 0xDEAD
  // coming back means no selection.
  MDWord Selected() {
    MDWord id = 0xDEAD;
    EXPECT_EQ(UIRB_OnGetCheck(r, (QVUI_MsgParam)&id, 0), 0u);
    return id;
  }
};

TEST_F(RadioTest, TapsSelectOneItemAndTellOnlyTheSelection) {
  EXPECT_EQ(Selected(), 0xDEADu) << "nothing selected: the word stays";
  ctest::Msg(a, UIMSG_ID_GESTURE_RELEASE);
  // The tap on B has to do two things: check B and clear A, which the tap before had checked.
  ctest::Msg(b, UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(Checked(a), 0);
  EXPECT_EQ(Checked(b), 1);
  EXPECT_EQ(Selected(), 20u);
  // The toggles stop at the radio box; its parent hears the selections.
  EXPECT_TRUE(f.world.Receivers(UICTRL_NTF_CHECK_TOGGLED) == (std::vector<std::string>{"R", "R"}));
  auto got = f.Got("T");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, UICTRL_NTF_RADIO_SELECTED);
  // Here the first parameter is the radio box's own ID, 9, and the second the ID of the item
  // chosen: 10 for A, then 20 for B.
  EXPECT_EQ(got[0].w, 9);
  EXPECT_EQ(got[0].l, 10);
  EXPECT_EQ(got[1].l, 20);
  // A tap on the selection re-checks it and tells nothing.
  ctest::Msg(b, UIMSG_ID_GESTURE_RELEASE);
  // A check box on its own would have gone back to 0 on this second tap.
  EXPECT_EQ(Checked(b), 1);
  EXPECT_EQ(f.Got("T").size(), 2u);
  // A tap on A again makes A the selection.
  ctest::Msg(a, UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(Checked(a), 1);
  EXPECT_EQ(Checked(b), 0);
  EXPECT_EQ(Selected(), 10u);
}

TEST_F(RadioTest, SelectByIdAndTogglesOfStrangers) {
  ctest::Msg(a, UIMSG_ID_GESTURE_RELEASE);
  // Drops what the tap on A logged, so the empty log expected below speaks only of the calls that
  // follow.
  f.world.log.clear();
  EXPECT_EQ(ctest::Msg(r, UIRB_MSG_SET_CHECK, 20), 0u);
  EXPECT_EQ(Checked(a), 0);
  EXPECT_EQ(Checked(b), 1);
  EXPECT_EQ(Selected(), 20u);
  EXPECT_TRUE(f.Got("T").empty()) << "selection by message is not announced";
  // ID 0 is refused as a bad argument (2), while an ID that matches no direct item gives 5.
  // Neither disturbs the selection, which is still 20 afterwards.
  EXPECT_EQ(UIRB_OnSetCheck(r, 0, 0), 2u);
  EXPECT_EQ(UIRB_OnSetCheck(r, 77, 0), 5u);
  EXPECT_EQ(UIRB_OnSetCheck(r, 30, 0), 5u) << "not a direct item";
  EXPECT_EQ(Selected(), 20u);
  // A toggle from a widget that is no item of the radio box changes nothing.
  EXPECT_EQ(ctest::Msg(r, UICTRL_NTF_CHECK_TOGGLED, 77, 1), 5u);
  ctest::Msg(f.W("X"), UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(Checked(b), 1);
  EXPECT_EQ(Selected(), 20u);
  EXPECT_TRUE(f.Got("T").empty());
  // The selected item destroyed: no selection any more.
  UIWT_EraseSub(r, b);
  f.world.Forget("B");
  MDWord id = 0xDEAD;
  UIRB_OnGetCheck(r, (QVUI_MsgParam)&id, 0);
  EXPECT_EQ(id, 0xDEADu);
  // Selecting must still work when the previous selection no longer exists and there is nothing to
  // clear.
  ctest::Msg(a, UIMSG_ID_GESTURE_RELEASE);
  EXPECT_EQ(Selected(), 10u);
}

TEST(StaticTextTest, InitSetTextAndFont) {
  Fixture f;
  // The text item below is made with 5, so the init message has to turn this UTF-16 string into
  // the UTF-8 text that the get-text handler returns.
  f.strings[5] = u"Title";
  UIEA_TextureItem text = ctest::TextItem(5);
  text.u.text.font.dwFlags = 0x7F;
  text.u.text.font.lSize = 21;
  text.u.text.font.dwColor = 0x112233u;
  Ctrl p;
  p.name = "P";
  p.classId = UIP_CLASS;
  Ctrl s;
  s.name = "S";
  s.classId = UICTRL_CLASS_STATICTEXT;
  s.elements = {Elem{1, {0, 0, 40, 10}, {{1, 40, 10, {text}}}}};
  // N and E are copies of S that differ only in name and elements, so their failures can come only
  // from the elements.
  Ctrl bad = s;
  bad.name = "N";
  bad.elements = {Elem{1, {0, 0, 40, 10}, ctest::Looks(4, 4)}};
  Ctrl none = s;
  none.name = "E";
  none.elements = {};
  p.children = {s, bad, none};
  ASSERT_NE(f.Make(p), nullptr);
  MHandle t = f.W("S");
  // Starts non-null, so the null seen after the call proves that the handler wrote it.
  const MChar *out = "x";
  EXPECT_EQ(UIST_OnGetText(t, (QVUI_MsgParam)&out, 0), 0u);
  EXPECT_EQ(out, nullptr) << "before the init message";
  ASSERT_EQ(ctest::Msg(t, UIMSG_ID_INIT), 0u);
  UIST_OnGetText(t, (QVUI_MsgParam)&out, 0);
  EXPECT_STREQ(out, "Title");
  QVUI_FontInfo font = {};
  EXPECT_EQ(UIST_OnGetFont(t, (QVUI_MsgParam)&font, 0), 0u);
  EXPECT_EQ(font.lSize, 21);
  // Not a text item, no element: the init message fails; set-text and set-font give 5.
  EXPECT_EQ(ctest::Msg(f.W("N"), UIMSG_ID_INIT), 2u);
  EXPECT_EQ(ctest::Msg(f.W("E"), UIMSG_ID_INIT), 2u);
  EXPECT_EQ(UIST_OnSetText(f.W("E"), (QVUI_MsgParam) "a", 0), 5u);
  EXPECT_EQ(UIST_OnSetFont(f.W("E"), (QVUI_MsgParam)&font, 0), 5u);
  // The same text redraws nothing.
  MHandle e = UIWT_GetElementByIndex(t, 0);
  UIEA_TextureItem *item = nullptr;
  ASSERT_EQ(UIET_GetTextureItem(e, 0, 0, &item), 0u);
  // The control already holds this text from the init message, so the item's own text pointer
  // stays null. The different text after it does reach the item.
  EXPECT_EQ(UIST_OnSetText(t, (QVUI_MsgParam) "Title", 0), 0u);
  EXPECT_EQ(item->u.text.pszText, nullptr);
  EXPECT_EQ(UIST_OnSetText(t, (QVUI_MsgParam) "New", 0), 0u);
  EXPECT_STREQ(item->u.text.pszText, "New");
  // Mask 8 changes the colour only, of the control's font and of the shown one.
  QVUI_FontInfo colour = {};
  colour.dwFlags = 8;
  colour.dwColor = 0xABCDEFu;
  // A size outside the mask: the control's font must keep 21, and the shown font must not take 99.
  colour.lSize = 99;
  EXPECT_EQ(ctest::Msg(t, UIST_MSG_SET_FONT, (QVUI_MsgParam)&colour), 0u);
  UIST_OnGetFont(t, (QVUI_MsgParam)&font, 0);
  EXPECT_EQ(font.dwColor, 0xABCDEFu);
  EXPECT_EQ(font.lSize, 21);
  EXPECT_EQ(item->u.text.font.dwColor, 0xABCDEFu);
  EXPECT_NE(item->u.text.font.lSize, 99);
  // With an empty mask even the colour is ignored, so 1 must not replace 0xABCDEF.
  colour.dwFlags = 0;
  colour.dwColor = 1;
  ctest::Msg(t, UIST_MSG_SET_FONT, (QVUI_MsgParam)&colour);
  UIST_OnGetFont(t, (QVUI_MsgParam)&font, 0);
  EXPECT_EQ(font.dwColor, 0xABCDEFu);
}

}  // namespace
