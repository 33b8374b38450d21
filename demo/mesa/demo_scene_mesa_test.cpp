// The demo's library on Mesa, driven natively: the generated library bound on a 480 x 800 host
// window, its screen loaded through a host of peers (as the Java binding loads it), the page's
// image bound to the page that turns, then a tap on the button, a flick of the list and a drag
// of the page, each change checked in its region of the frame. Frames are written as PNG files
// when QVUI_DEMO_NATIVE_FRAMES names a folder.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/demo_scene.h"
#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvui.h"
#include "ui/controls/uibutton.h"
#include "ui/controls/uilistview.h"
#include "ui/core/uiapp.h"
#include "ui/resources/xul_format.h"
#include "ui_library_dir.h"

namespace {

using qvdemo::Rect;

constexpr MDWord kButtonPushed = 0xA001u;
constexpr MDWord kTurnForwardBegin = 0xA092u, kTurnForwardEnd = 0xA090u;
// Class messages of the list (its item count) and the turn page (its front and back textures).
constexpr MDWord kSetItemCount = 0x2053u, kBindPageTextures = 0x20F0u;
constexpr MDWord kCreateChild = 0x1002u;
// The element of a list item that shows its text.
constexpr QVUI_MsgParam kItemTextElement = 2;

MDWord s_now = 1000;
MDWord Clock(MVoid *) {
  return s_now;
}

// Text as full ink over the middle of its rectangle, one block per character: enough to see
// that a text item was drawn in its colour.
MInt32 DrawText(MHandle, const MChar *text, const QVUI_FontInfo *, MRECT *r, MBITMAP *b) {
  const MInt32 w = r->right - r->left, h = r->bottom - r->top;
  const MInt32 n = (MInt32)strlen(text), cell = 12;
  const MInt32 x0 = (w - n * cell) / 2;
  for (MInt32 y = 0; y < h; y++)
    for (MInt32 x = 0; x < w; x++) {
      const bool ink =
          y > h / 3 && y < 2 * h / 3 && x >= x0 && x < x0 + n * cell && (x - x0) % cell < cell - 3;
      b->plane[0][y * b->pitch[0] + x] = ink ? 0 : 255;
    }
  return 0;
}
MInt32 MeasureText(MHandle, const MChar *text, const QVUI_FontInfo *, MInt32 *w, MInt32 *h) {
  *w = (MInt32)strlen(text) * 12;
  *h = 20;
  return 0;
}

// The host of the widgets' peers, as the Java binding is one: the screen is loaded in the peer
// mode, so every new panel asks for its children (0x1002) and the list for its item widgets
// (0xA083); the host creates each under the parent it is given and numbers the list's items as
// they are announced (0xA080). Every message is logged.
struct Host {
  MHandle app = nullptr;
  std::vector<MDWord> ids;
  std::vector<MHandle> items;
};
MInt32 Proc(MHandle user, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2) {
  Host *h = (Host *)user;
  h->ids.push_back(id);
  auto create = [h](const XulPath &path, MHandle parent, MHandle *out) {
    QVUI_UID uid;
    memcpy(uid.dwUID, path.uid, sizeof(uid.dwUID));
    return QVUW_CreateSceneNode(h->app, &uid, path.ids, path.length, parent, Proc, h, out);
  };
  if (id == kCreateChild) {
    MHandle child = nullptr;
    EXPECT_EQ(create(((const XulCreateRecord *)p2)->path, (MHandle)p1, &child), 0u);
  } else if (id == UILV_NTF_CREATE_ITEM) {
    const UIItemCreateRecord *rec = (const UIItemCreateRecord *)p1;
    XulPath path;
    memcpy(&path, rec->path, sizeof(path));
    MHandle item = nullptr;
    EXPECT_EQ(create(path, rec->hList, &item), 0u);
    h->items.push_back(item);
    *(MHandle *)p2 = item;
  } else if (id == UILV_NTF_ITEM) {
    const UIListItemInfo *info = (const UIListItemInfo *)p2;
    const std::string text = "Item " + std::to_string(info->lItemIndex + 1);
    QVUW_SendMessage((MHandle)p1, UIBT_MSG_SET_TEXT, (QVUI_MsgParam)text.c_str(), kItemTextElement);
  }
  return 3;
}

using Frame = std::vector<MByte>;  // R, G, B, A per pixel, rows top first

struct Rgb {
  int r, g, b;
};
Rgb Colour(MDWord rgb) {
  return {(int)(rgb >> 16) & 255, (int)(rgb >> 8) & 255, (int)rgb & 255};
}

class DemoOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QvTestSetClock(Clock, nullptr);
    ASSERT_TRUE(qvdemo::WriteDemoLibrary(folder_.Path()));
    win_ = QVGLW_CreateHostWindow(qvdemo::kWidth, qvdemo::kHeight, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    QVUI_AppInitParam ip = {};
    ip.fnDrawText = DrawText;
    ip.fnMeasureText = MeasureText;
    ASSERT_EQ(QVUI_Create(cm_, &app_, &ip), 0u);
    ASSERT_EQ(QVUI_RegisterUIFolder(app_, folder_.Path().c_str()), 0u);
    for (int i = 0; i < 4; i++) uid_.dwUID[i] = qvdemo::kUid[i];
    const MRECT view = {0, 0, qvdemo::kWidth, qvdemo::kHeight};
    ASSERT_EQ(QVUI_InitDisplayParam(app_, &uid_, 2, win_, MNull, &view), 0u);
    host_.app = app_;
    ASSERT_EQ(UIAPP_SetVersion(app_, UIWT_VERSION_PEER), 0u);
    ASSERT_EQ(QVUW_Create(app_, &uid_, qvdemo::kPanelId, Proc, &host_, &panel_), 0u);
    ASSERT_EQ(UIAPP_SetVersion(app_, 0), 0u);
    Step();
    // The list's items, and the first page's image on both sides of the page that turns.
    MHandle list = QVUW_GetSubWidget(panel_, qvdemo::kListId);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(QVUW_SendMessage(list, kSetItemCount, 0, qvdemo::kItemCount), 0u);
    MHandle page = QVUW_GetSubWidget(panel_, qvdemo::kPageId);
    ASSERT_NE(page, nullptr);
    MBITMAP bmp = {};
    bmp.colorId = QVCOLOR_ARGB8888;
    ASSERT_EQ(QVUI_CreateBitmap(app_, &uid_, qvdemo::kPageImage, &bmp), 0u);
    MDWord texture = 0;
    ASSERT_EQ(QVUI_LoadTexture(app_, &bmp, 0, &texture), 0u);
    QVUI_DestroyBitmap(app_, &bmp);
    const QVAE_TextureKey keys[2] = {(QVAE_TextureKey)texture, (QVAE_TextureKey)texture};
    ASSERT_EQ(QVUW_SendMessage(page, kBindPageTextures, 0, (QVUI_MsgParam)keys), 0u);
  }
  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    if (cm_) QVCM_Destroy(cm_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) {
      s_now += 40;
      QVUI_DoStep(app_);
    }
  }
  void Touch(MDWord id, MInt32 x, MInt32 y) {
    ASSERT_EQ(QVUI_InjectSysMessage(app_, id, x, y), 0u);
    Step();
  }
  Frame Read(const char *name) {
    Frame px((size_t)qvdemo::kWidth * qvdemo::kHeight * 4);
    MBITMAP b = {};
    b.colorId = QVCOLOR_ARGB8888;
    b.width = qvdemo::kWidth;
    b.height = qvdemo::kHeight;
    b.pitch[0] = qvdemo::kWidth * 4;
    b.plane[0] = px.data();
    EXPECT_EQ(QVGLW_ReadHostFrame(win_, &b), 0u);
    if (const char *dir = getenv("QVUI_DEMO_NATIVE_FRAMES"))
      Save(std::string(dir) + "/" + name, px);
    return px;
  }
  static void Save(const std::string &path, const Frame &f) {
    FILE *out = fopen(path.c_str(), "wb");
    if (!out) return;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_init_io(p, out);
    png_set_IHDR(p, info, qvdemo::kWidth, qvdemo::kHeight, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (int y = 0; y < qvdemo::kHeight; y++)
      png_write_row(p, (png_bytep)&f[(size_t)y * qvdemo::kWidth * 4]);
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    fclose(out);
  }
  static Rgb At(const Frame &f, int x, int y) {
    const MByte *p = &f[((size_t)y * qvdemo::kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the region within tol of the colour.
  static int Count(const Frame &f, const Rect &r, Rgb c, int tol = 12) {
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) {
        const Rgb p = At(f, x, y);
        if (abs(p.r - c.r) <= tol && abs(p.g - c.g) <= tol && abs(p.b - c.b) <= tol) n++;
      }
    return n;
  }
  static int Area(const Rect &r) { return (r.right - r.left) * (r.bottom - r.top); }
  // The rows of the region whose first column does not show an item.
  static std::vector<int> Gaps(const Frame &f, const Rect &r) {
    std::vector<int> rows;
    const Rgb item = Colour(qvdemo::kItemColour);
    for (int y = r.top; y < r.bottom; y++) {
      const Rgb p = At(f, r.left + 2, y);
      if (abs(p.r - item.r) + abs(p.g - item.g) + abs(p.b - item.b) > 24) rows.push_back(y);
    }
    return rows;
  }
  // Pixels of the region that differ between two frames.
  static int Changed(const Frame &a, const Frame &b, const Rect &r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) {
        const Rgb p = At(a, x, y), q = At(b, x, y);
        if (abs(p.r - q.r) + abs(p.g - q.g) + abs(p.b - q.b) > 24) n++;
      }
    return n;
  }

  qvtest::UIFolder folder_;
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr, app_ = nullptr, panel_ = nullptr;
  QVUI_UID uid_ = {};
  Host host_;
};

TEST_F(DemoOnMesa, TheScreenAnswersTapFlickAndDrag) {
  Step(10);
  const Frame start = Read("start.png");
  // The title: its colour with ink of the text colour on it; the button in its colour.
  const Rect title = qvdemo::kTitle, button = qvdemo::kButton;
  EXPECT_GT(Count(start, title, Colour(qvdemo::kTitleColour)), Area(title) / 2);
  EXPECT_GT(Count(start, title, Colour(qvdemo::kTitleTextColour)), 200);
  EXPECT_GT(Count(start, button, Colour(qvdemo::kButtonColour)), Area(button) / 2);
  EXPECT_EQ(Count(start, {0, 0, 16, 16}, Colour(qvdemo::kBackgroundColour)), 256);

  // A tap: pressed while the finger is down, reported to the host.
  const MInt32 bx = (button.left + button.right) / 2, by = (button.top + button.bottom) / 2;
  Touch(QVUI_MSG_TOUCH_DOWN, bx, by);
  Step(2);
  const Frame pressed = Read("pressed.png");
  EXPECT_GT(Count(pressed, button, Colour(qvdemo::kButtonPressedColour)), Area(button) / 2);
  EXPECT_NE(std::find(host_.ids.begin(), host_.ids.end(), kButtonPushed), host_.ids.end());
  Touch(QVUI_MSG_TOUCH_UP, bx, by);
  Step(5);
  EXPECT_GT(Count(Read("released.png"), button, Colour(qvdemo::kButtonColour)), Area(button) / 2);

  // The list shows numbered items in every row; a flick upwards scrolls it on by some items and
  // a part of one: the gaps between the items stand elsewhere.
  const Rect list = qvdemo::kList;
  const Frame before = Read("list_before.png");
  EXPECT_GT(Count(before, list, Colour(qvdemo::kItemColour)), Area(list) / 2);
  EXPECT_GT(Count(before, list, Colour(qvdemo::kItemTextColour)), 4 * 100);
  const MInt32 lx = (list.left + list.right) / 2;
  Touch(QVUI_MSG_TOUCH_DOWN, lx, list.bottom - 20);
  for (int i = 1; i <= 4; i++) Touch(QVUI_MSG_TOUCH_MOVE, lx, list.bottom - 20 - 40 * i);
  Touch(QVUI_MSG_TOUCH_UP, lx, list.bottom - 180);
  Step(30);
  const Frame scrolled = Read("list_scrolled.png");
  EXPECT_GT(Count(scrolled, list, Colour(qvdemo::kItemColour)), Area(list) / 2);
  EXPECT_NE(Gaps(before, list), Gaps(scrolled, list));
  EXPECT_GT(Changed(before, scrolled, list), Area(list) / 20);

  // A drag to the left turns the page: it bends, then lies turned.
  const Rect page = qvdemo::kPage;
  const Frame flat = Read("page_flat.png");
  const MInt32 py = (page.top + page.bottom) / 2;
  host_.ids.clear();
  Touch(QVUI_MSG_TOUCH_DOWN, page.right - 10, py);
  for (int i = 1; i <= 4; i++) Touch(QVUI_MSG_TOUCH_MOVE, page.right - 10 - 30 * i, py - 4 * i);
  Step(2);
  const Frame curling = Read("page_curling.png");
  EXPECT_GT(Changed(flat, curling, page), Area(page) / 20);
  Touch(QVUI_MSG_TOUCH_UP, page.right - 130, py - 16);
  Step(80);
  Read("page_turned.png");
  EXPECT_NE(std::find(host_.ids.begin(), host_.ids.end(), kTurnForwardBegin), host_.ids.end());
  EXPECT_NE(std::find(host_.ids.begin(), host_.ids.end(), kTurnForwardEnd), host_.ids.end());
}

}  // namespace
