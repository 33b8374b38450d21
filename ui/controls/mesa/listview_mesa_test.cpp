// A list view on Mesa, loaded from a UI library by the real loader without a host peer: a list
// 480 high whose item template is 80 high, copied by the loader into the list's other item
// widgets; the host (the top panel's procedure) textures each item widget by its item index on
// every item announcement. After a finger flicks the list up, frame by frame under the test
// clock, the read-back frame shows the items in order at the offsets the list's model gives
// (item i at i x 80 + the scroll position).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/controls/uilistview.h"
#include "ui/core/uiapp.h"
#include "list_library.h"

namespace {

using L = qvtest::ListLibrary;
constexpr MInt32 kW = L::kWidth, kH = L::kHeight, kItem = L::kItem;
constexpr MInt32 kWidgets = kH / kItem + 2;
const QVUI_UID kUID = {{0x4C495354u, 1, 2, 3}};

MDWord s_now = 1000;
MDWord Clock(MVoid *) {
  return s_now;
}

// The colour of item i: bytes 0 and 2 alike (whichever holds red), 25 distinct in a row.
std::array<MByte, 3> ItemColour(MInt32 i) {
  const MByte a = (MByte)(40 + (i % 5) * 50), b = (MByte)(40 + ((i / 5) % 5) * 50);
  return {a, b, a};
}

// The host: on every item announcement the item widget's quad gets the texture of its item.
struct Host {
  MHandle app = nullptr;
  std::map<MInt32, QVAE_TextureKey> textures;  // by item index
  std::map<MHandle, MInt32> shown;             // item widget: its item
  int announcements = 0;

  static MInt32 Proc(MHandle user, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
    Host *h = (Host *)user;
    if (id != UILV_NTF_ITEM) return 0;
    const UIListItemInfo *info = (const UIListItemInfo *)p2;
    h->announcements++;
    h->Texture((MHandle)p1, info->lItemIndex);
    return 0;
  }
  void Texture(MHandle widget, MInt32 index) {
    MHandle engine = UIAPP_GetCurQVAE(app);
    const QVAE_Interface *vt = *(const QVAE_Interface **)engine;
    QVAE_TextureKey &key = textures[index];
    if (!key) {
      std::vector<MByte> px(4 * 4 * 4);
      const std::array<MByte, 3> c = ItemColour(index);
      for (size_t p = 0; p < px.size(); p += 4) {
        px[p] = c[0];
        px[p + 1] = c[1];
        px[p + 2] = c[2];
        px[p + 3] = 255;
      }
      MBITMAP b = {};
      b.colorId = QVCOLOR_ARGB8888;
      b.width = b.height = 4;
      b.pitch[0] = 16;
      b.plane[0] = px.data();
      ASSERT_EQ(vt->LoadTexture(engine, &b, &key, nullptr), 0u);
    }
    QVAE_Object o = UIET_GetQVAEObject(UIWT_GetElementByIndex(widget, 0));
    ASSERT_NE(o, nullptr);
    vt->ObjectUnbindTexture(engine, o, 0);
    const MFloat rect[4] = {0, 0, 4, 4};
    ASSERT_EQ(vt->ObjectBindTexture(engine, o, key, rect, 0), 0u);
    shown[widget] = index;
  }
};

class ListOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    QvTestSetClock(Clock, nullptr);
    ASSERT_TRUE(qvtest::WriteListLibrary(folder_, kUID));
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    QVUI_AppInitParam ip = {};
    ASSERT_EQ(QVUI_Create(cm_, &app_, &ip), 0u);
    ASSERT_EQ(QVUI_RegisterUIFolder(app_, folder_.Path().c_str()), 0u);
    const MRECT view = {0, 0, kW, kH};
    ASSERT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), 0u);
    host_.app = app_;
  }
  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    if (cm_) QVCM_Destroy(cm_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  void Step(MDWord ms = 16) {
    s_now += ms;
    QVUI_DoStep(app_);
  }
  MInt32 Get(MDWord msg) {
    MInt32 v = 0;
    EXPECT_EQ(UIWT_SendMessage(list_, msg, 0, (QVUI_MsgParam)&v), 0u);
    return v;
  }
  // The window's last frame, as rows from the top.
  std::vector<MByte> Frame() { return qvgltest::ReadWindowFrame(win_); }

  qvtest::UIFolder folder_;
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr, app_ = nullptr, top_ = nullptr, list_ = nullptr;
  Host host_;
};

TEST_F(ListOnMesa, AFlickedListShowsItsItemsInOrderAtTheModelsOffsets) {
  ASSERT_EQ(UIAPP_LoadPanel(app_, &kUID, L::kTop, nullptr, &top_), 0u);
  ASSERT_NE(top_, nullptr);
  // The list tells its parent; the host listens there.
  UIWT_SetUserData(top_, (MHandle)&host_);
  UIWT_Block(top_)->vt.SetUserMsgProc(top_, Host::Proc);
  list_ = UIWT_GetSubByIndex(top_, 0);
  ASSERT_NE(list_, nullptr);
  Step();
  // The loader copied the template into the list's other item widgets.
  ASSERT_EQ(UIWT_GetSubCount(list_), kWidgets);
  MInt32 n = 0;
  MHandle *cache = nullptr;
  ASSERT_EQ(
      UIWT_SendMessage(list_, UILV_MSG_GET_CACHED_ITEMS, (QVUI_MsgParam)&n, (QVUI_MsgParam)&cache),
      0u);
  ASSERT_EQ(n, kWidgets);
  const std::vector<MHandle> widgets(cache, cache + n);
  for (MInt32 j = 0; j < n; j++) {
    ASSERT_NE(widgets[j], nullptr) << j;
    EXPECT_EQ(UIWT_Block(widgets[j])->dwID, L::kTemplate) << j;
    EXPECT_EQ(UIWT_Block(widgets[j])->hParent, list_) << j;
  }
  ASSERT_EQ(UILV_OnSetItemCount(list_, 0, 100), 0u);
  EXPECT_EQ(host_.announcements, kWidgets);
  for (int i = 0; i < 3; i++) Step();

  // A finger drags up from y 400 to 120 in 60-pixel moves and lets go.
  ASSERT_EQ(QVUI_InjectSysMessage(app_, QVUI_MSG_TOUCH_DOWN, 80, 400), 0u);
  for (MInt32 y = 360; y >= 120; y -= 60) {
    Step();
    ASSERT_EQ(QVUI_InjectSysMessage(app_, QVUI_MSG_TOUCH_MOVE, 80, y), 0u);
  }
  Step();
  Step(5);
  ASSERT_EQ(QVUI_InjectSysMessage(app_, QVUI_MSG_TOUCH_UP, 80, 100), 0u);
  int frames = 0;
  for (; frames < 600 && (frames < 2 || !Get(UILV_MSG_IS_STATIC)); frames++) Step();
  Step();
  Step();
  EXPECT_LT(frames, 600);
  const MInt32 pos = Get(UILV_MSG_GET_CURSOR_POS);
  // The list moved on after the finger left, further than the drag.
  EXPECT_LT(pos, -300);
  // The widgets stay those the loader made.
  ASSERT_EQ(
      UIWT_SendMessage(list_, UILV_MSG_GET_CACHED_ITEMS, (QVUI_MsgParam)&n, (QVUI_MsgParam)&cache),
      0u);
  // Each visible widget was textured with the item it shows.
  for (MInt32 j = 0; j < n; j++)
    if (UIWT_Block(cache[j])->lVisible) {
      EXPECT_EQ(host_.shown[cache[j]], UIWT_GetIndex(cache[j])) << j;
    }
  std::vector<MHandle> after(cache, cache + n);
  std::sort(after.begin(), after.end());
  std::vector<MHandle> made = widgets;
  std::sort(made.begin(), made.end());
  EXPECT_EQ(after, made);

  // Row by row down the middle column: the colour of item (y - pos) / 80, a pixel of slack at
  // each item's edges (the renderer's colours come within a few steps of the texture's).
  const std::vector<MByte> f = Frame();
  int wrong = 0, rows = 0;
  for (MInt32 y = 0; y < kH; y++) {
    const MInt32 content = y - pos;
    if (content % kItem == 0 || content % kItem == kItem - 1) continue;
    const std::array<MByte, 3> want = ItemColour(content / kItem);
    const MByte *p = &f[((size_t)y * kW + kW / 2) * 4];
    rows++;
    for (int c = 0; c < 3; c++)
      if (abs((int)p[c] - (int)want[c]) > 10) {
        wrong++;
        break;
      }
  }
  EXPECT_GT(rows, kH - 20);
  EXPECT_EQ(wrong, 0) << "position " << pos;
}

}  // namespace
