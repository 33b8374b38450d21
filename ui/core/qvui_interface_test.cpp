// The instance's functions on a recording engine and stand-in loaders: what each answers before
// a display is bound and after, the display and library queries, and bitmaps of a library's
// images.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/ui_calls.h"
#include "ui/core/uiapp_resources.h"
#include "ui/core/uisystem_testutil.h"

namespace {

using uisystest::Display;
using uisystest::kUID;
using uisystest::kUID2;

TEST(InstanceInterface, BeforeADisplay) {
  Display d;
  MHandle app = d.inst.app;
  QVUI_DisplayInfo info;
  EXPECT_EQ(QVUI_GetDisplayInfo(app, 0, &info), MERR_BAD_STATE);
  EXPECT_EQ(QVUI_GetDisplayInfo(app, 0, nullptr), MERR_INVALID_PARAM);
  MInt32 w = -1, h = -1;
  EXPECT_EQ(QVUI_GetSurfaceSize(app, &kUID, &w, &h), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_GetModelID(app, &kUID), (MInt32)MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_GetModelID(nullptr, &kUID), 0);
  EXPECT_EQ(QVUI_GetAnimationEngine(app), nullptr);
  MRECT r = {0, 0, 10, 10};
  MBITMAP bmp = {};
  EXPECT_EQ(QVUI_Snapshot(app, &r, &bmp), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_ClearScreen(app, 0, nullptr), MERR_INVALID_PARAM);
  MWChar text[8];
  EXPECT_EQ(QVUI_LoadString(app, &kUID, 1, text, 0), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_LoadString(app, &kUID, 1, nullptr, 8), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_LoadString(app, &kUID, 1, text, 8), MERR_BAD_STATE);
  MDWord tex = 0;
  EXPECT_EQ(QVUI_LoadTexture(app, nullptr, 0, &tex), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_GetTextureSize(app), 0);
  EXPECT_FALSE(QVUI_IsUsedTexture(app, 1));
  EXPECT_EQ(QVUI_InitDisplayParam(nullptr, &kUID, 2, nullptr, nullptr, &r), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_InitDisplayParam(app, &kUID, 2, nullptr, nullptr, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_InjectSysMessage(nullptr, QVUI_MSG_TOUCH_DOWN, 1, 1), MERR_INVALID_PARAM);
}

TEST(InstanceInterface, DisplayAndLibraryQueries) {
  Display d;
  d.Library(kUID2);
  ASSERT_EQ(d.Bind(), 0u);
  MHandle app = d.inst.app;
  EXPECT_EQ(QVUI_GetAnimationEngine(app), (MHandle)d.Engine());
  MInt32 w = 0, h = 0;
  EXPECT_EQ(QVUI_GetSurfaceSize(app, &kUID, &w, &h), 0u);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(QVUI_GetSurfaceSize(app, nullptr, &w, &h), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_GetModelID(app, &kUID), 1);
  // A second library opens on first use and attaches its own package.
  EXPECT_EQ(QVUI_GetModelID(app, &kUID2), 2);
  const QVUI_UID missing = {{9, 9, 9, 9}};
  EXPECT_EQ(QVUI_GetModelID(app, &missing), (MInt32)MERR_BAD_STATE);
  EXPECT_EQ(QVUI_GetSurfaceSize(app, &missing, &w, &h), MERR_INVALID_PARAM);
  QVUI_DisplayInfo info;
  memset(&info, 0xFF, sizeof(info));
  EXPECT_EQ(QVUI_GetDisplayInfo(app, 12345, &info), 0u);
  EXPECT_EQ(info.lDisplayType, 2);
  EXPECT_EQ(info.lRight - info.lLeft, 320);
  // The screen rectangle goes to the engine's read-back field by field.
  MRECT r = {1, 2, 30, 40};
  MBITMAP bmp = {};
  EXPECT_EQ(QVUI_Snapshot(app, &r, &bmp), 0u);
  const qvtest::BitmapRequest &req = d.Engine()->lastBitmapRequest;
  EXPECT_EQ(req.objects, nullptr);
  EXPECT_EQ(req.count, 0);
  EXPECT_EQ(req.rect[0], 1);
  EXPECT_EQ(req.rect[3], 40);
  EXPECT_EQ(req.mode, 0);
  EXPECT_EQ(d.Engine()->lastBitmap, &bmp);
  EXPECT_EQ(QVUI_GetTextureSize(app), 0x600000);
}

// A 2 x 2 image in 32-bit colour: the source behind the application's locks.
struct Source {
  MByte pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  MBITMAP bitmap = {};
  MBITMAP mask = {};
  MRESULT result = 0;
  int locked = 0;
  ImageKey key = {};
  static MRESULT Lock32(MVoid *user, const ImageKey *key, MBITMAP **bmp, MBITMAP **mask) {
    Source *s = (Source *)user;
    s->key = *key;
    if (s->result) return s->result;
    s->bitmap.colorId = QVCOLOR_ARGB8888;
    s->bitmap.width = s->bitmap.height = 2;
    s->bitmap.pitch[0] = 8;
    s->bitmap.plane[0] = s->pixels;
    *bmp = &s->bitmap;
    *mask = &s->mask;
    s->locked += 2;
    return 0;
  }
  static MRESULT Unlock(MVoid *user, MBITMAP *) {
    ((Source *)user)->locked--;
    return 0;
  }
};

TEST(InstanceInterface, BitmapOfALibraryImage) {
  Display d;
  MHandle app = d.inst.app;
  Source src;
  const UIAPP_TestImageSource s = {Source::Lock32, Source::Unlock, &src};
  UIAPP_TestSetImageSource(app, &s);
  MBITMAP bmp = {};
  bmp.width = 2;
  bmp.height = 2;
  ASSERT_EQ(QVUI_CreateBitmap(app, &kUID, 7, &bmp), 0u);
  EXPECT_EQ(src.key.dwImageID, 7u);
  EXPECT_EQ(src.key.dwColorID, (MUInt32)QVCOLOR_ARGB8888);
  EXPECT_EQ(src.locked, 0);
  EXPECT_EQ(bmp.colorId, (MUInt32)QVCOLOR_ARGB8888);
  ASSERT_NE(bmp.plane[0], nullptr);
  EXPECT_NE(bmp.plane[0], src.pixels);
  EXPECT_EQ(memcmp(bmp.plane[0], src.pixels, 16), 0);
  EXPECT_EQ(QVUI_DestroyBitmap(app, &bmp), 0u);
  EXPECT_EQ(bmp.plane[0], nullptr);
  EXPECT_EQ(QVUI_DestroyBitmap(app, &bmp), 0u);
  // Colour 0 is 32-bit colour and stays in the record when the lock fails; an ID no bitmap can
  // be made in is refused.
  src.result = 0x1008;
  bmp = {};
  EXPECT_EQ(QVUI_CreateBitmap(app, &kUID, 7, &bmp), 0x1008u);
  EXPECT_EQ(bmp.colorId, (MUInt32)QVCOLOR_ARGB8888);
  EXPECT_EQ(bmp.plane[0], nullptr);
  bmp.colorId = QVCOLOR_YUV420P;
  EXPECT_EQ(QVUI_CreateBitmap(app, &kUID, 7, &bmp), MERR_INVALID_PARAM);
  EXPECT_EQ(QVUI_CreateBitmap(app, &kUID, 7, nullptr), MERR_INVALID_PARAM);
  UIAPP_TestSetImageSource(app, nullptr);
}

}  // namespace

namespace {

// A gesture recogniser that keeps the coordinates of each host touch it is given.
struct TouchLog {
  static inline std::vector<std::pair<MLong, MLong>> seen;
  UIControlCalls saved = g_UIControlCalls;
  TouchLog() {
    seen.clear();
    g_UIControlCalls.UITG_Create = [](MHandle *, struct _tag_UITG_GESTURE **out) -> MRESULT {
      *out = (struct _tag_UITG_GESTURE *)&seen;
      return 0;
    };
    g_UIControlCalls.UITG_Destroy = [](struct _tag_UITG_GESTURE *) -> MRESULT { return 0; };
    g_UIControlCalls.UITG_TranslateMouseMsg = [](struct _tag_UITG_GESTURE *,
                                                 UIMSG_Message *m) -> MBool {
      seen.push_back({m->x, m->y});
      return 0;
    };
  }
  ~TouchLog() { g_UIControlCalls = saved; }
};

TEST(InstanceInterface, TouchCoordinatesAreDividedByTheRatio) {
  TouchLog log;
  Display d;
  MHandle app = d.inst.app;
  struct {
    MFloat rx, ry;
    QVUI_MsgParam x, y;
    MLong ux, uy;
  } const cases[] = {
      {1.5f, 2.0f, 300, 500, 200, 250},
      {0.75f, 1.0f, 300, 7, 400, 7},
      // A finger past the left or top edge: small negative numbers, truncated toward zero.
      {1.5f, 2.0f, -3, -1, -2, 0},
      // A ratio that cannot divide leaves the screen coordinates.
      {0.0f, NAN, 300, 500, 300, 500},
      {INFINITY, -INFINITY, 300, 500, 300, 500},
      // Beyond 32 bits the quotient saturates.
      {0.5f, 0.5f, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1},
  };
  for (const auto &c : cases) {
    UIAPP_SetRatio(app, c.rx, c.ry);
    TouchLog::seen.clear();
    for (MDWord id : {QVUI_MSG_TOUCH_DOWN, QVUI_MSG_TOUCH_MOVE, QVUI_MSG_TOUCH_UP})
      EXPECT_EQ(QVUI_InjectSysMessage(app, id, c.x, c.y), 0u);
    ASSERT_EQ(TouchLog::seen.size(), 3u);
    for (const auto &s : TouchLog::seen) {
      EXPECT_EQ(s.first, c.ux) << c.rx << " " << c.x;
      EXPECT_EQ(s.second, c.uy) << c.ry << " " << c.y;
    }
  }
  // While suspended, input is refused.
  ASSERT_EQ(d.Bind(), 0u);
  ASSERT_EQ(QVUI_Suspend(app, 0), 0u);
  EXPECT_EQ(QVUI_InjectSysMessage(app, QVUI_MSG_TOUCH_DOWN, 1, 1), MERR_BAD_STATE);
}

}  // namespace
