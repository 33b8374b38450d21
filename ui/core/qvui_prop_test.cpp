// Instance properties on a recording engine: every ID with its right and a wrong size, what a
// property does before a display is bound, and the bytes each engine property sends once it is.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/gl/qvgl.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "ui/core/dmtexturemgr.h"
#include "ui/core/uisystem_testutil.h"

namespace {

using uisystest::Display;

constexpr MInt32 kNo = -1;    // the call refuses the ID with 3
constexpr MInt32 kAny = -2;   // set without a value
constexpr MInt32 kList = -3;  // 1 to 128 bytes
constexpr MInt32 kPtr = (MInt32)sizeof(MVoid *);

// Every property: its value size for set and for get.
struct Sizes {
  MDWord id;
  MInt32 set, get;
};
const Sizes kSizes[] = {
    {1, 4, 4},
    {2, 4, 4},
    {3, 4, 4},
    {4, 4, 4},
    {5, (MInt32)sizeof(MBITMAP), kNo},
    {6, kNo, 16},
    {7, kPtr, kNo},
    {8, (MInt32)sizeof(QVUI_ReInitEGL), kNo},
    {9, 16, kNo},
    {10, 4, 4},
    {11, 4, 4},
    {12, kNo, 4},
    {13, 4, kNo},
    {14, kNo, 4},
    {15, 4, 4},
    {16, kList, kNo},
    {17, 4, 4},
    {18, 4, 4},
    {19, 8, 8},
    {20, (MInt32)sizeof(QVUI_ElementRef), kNo},
    {21, kNo, (MInt32)sizeof(QVUI_ElementRef)},
    {22, 4, 4},
    {23, 8, kNo},
    {24, kNo, 4},
    {25, (MInt32)sizeof(QVGL_ReadBackParam), kNo},
    {26, kNo, 4},
    {27, 4, kNo},
    {28, 24, kNo},
    {29, 20, kNo},
    {30, 4, 4},
    {31, 4, 4},
    {32, 4, 4},
    {33, 4, 4},
    {34, kPtr, kPtr},
    {35, kPtr, kPtr},
    {36, kAny, kNo},
    {37, kNo, 4},
    {38, 4, kNo},
    {39, kNo, 4},
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MBITMAP) == 36 && sizeof(QVUI_ReInitEGL) == 12 &&
                  sizeof(QVUI_ElementRef) == 8 && sizeof(QVGL_ReadBackParam) == 20,
              "the pointer records have their 32-bit sizes");
#endif

std::vector<MByte> Bytes(const MVoid *p, size_t n) {
  return std::vector<MByte>((const MByte *)p, (const MByte *)p + n);
}

// The value of the last SetProp the engine got for that property (empty when none).
std::vector<MByte> Sent(qvtest::RecordingEngine *e, MDWord prop) {
  std::vector<MByte> v;
  for (const qvtest::EngineCall &c : e->SetProps())
    if (c.prop == prop) v = c.value;
  return v;
}

TEST(InstanceProps, EveryIDWithItsSizeAndAWrongOne) {
  for (bool bound : {false, true}) {
    Display d;
    if (bound) {
      ASSERT_EQ(d.Bind(), 0u);
    }
    MHandle app = d.inst.app;
    MByte buf[256] = {0};
    for (const Sizes &s : kSizes) {
      SCOPED_TRACE(testing::Message() << "ID " << s.id << (bound ? " bound" : ""));
      if (s.set == kNo) {
        EXPECT_EQ(QVUI_SetProp(app, s.id, buf, 4), MERR_UNSUPPORTED);
      } else if (s.set == kList) {
        EXPECT_EQ(QVUI_SetProp(app, s.id, nullptr, 4), MERR_INVALID_PARAM);
      } else if (s.set != kAny) {
        EXPECT_EQ(QVUI_SetProp(app, s.id, buf, s.set + 1), MERR_INVALID_PARAM);
        EXPECT_EQ(QVUI_SetProp(app, s.id, nullptr, s.set), MERR_INVALID_PARAM);
      }
      if (s.get == kNo) {
        EXPECT_EQ(QVUI_GetProp(app, s.id, buf, 4), MERR_UNSUPPORTED);
      } else {
        EXPECT_EQ(QVUI_GetProp(app, s.id, buf, s.get - 1), MERR_INVALID_PARAM);
        EXPECT_EQ(QVUI_GetProp(app, s.id, nullptr, s.get), MERR_INVALID_PARAM);
      }
    }
    for (MDWord id : {0u, 40u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      EXPECT_EQ(QVUI_SetProp(app, id, buf, 4), MERR_UNSUPPORTED) << id;
      EXPECT_EQ(QVUI_GetProp(app, id, buf, 4), MERR_UNSUPPORTED) << id;
    }
    EXPECT_EQ(QVUI_SetProp(nullptr, 4, buf, 4), MERR_INVALID_PARAM);
    EXPECT_EQ(QVUI_GetProp(nullptr, 4, buf, 4), MERR_INVALID_PARAM);
    // The EGL list takes 1 to 128 bytes.
    EXPECT_EQ(QVUI_SetProp(app, 16, buf, 0), MERR_INVALID_PARAM);
    EXPECT_EQ(QVUI_SetProp(app, 16, buf, 129), MERR_INVALID_PARAM);
    EXPECT_EQ(QVUI_SetProp(app, 16, buf, 128), 0u);
  }
}

MInt32 GetInt(MHandle app, MDWord id, MRESULT expect = 0) {
  MInt32 v = -12345;
  EXPECT_EQ(QVUI_GetProp(app, id, &v, 4), expect) << "get " << id;
  return v;
}

MRESULT SetInt(MHandle app, MDWord id, MInt32 v) {
  return QVUI_SetProp(app, id, &v, 4);
}

TEST(InstanceProps, BeforeADisplay) {
  Display d;
  MHandle app = d.inst.app;
  // Stored settings and their starting values.
  EXPECT_EQ(GetInt(app, 3), 17);
  EXPECT_EQ(GetInt(app, 4), -11);
  EXPECT_EQ(GetInt(app, 10), 0);
  EXPECT_EQ(SetInt(app, 10, 2), 0u);
  EXPECT_EQ(GetInt(app, 10), 2);
  EXPECT_EQ(GetInt(app, 11), 0);
  EXPECT_EQ(GetInt(app, 17), 1);
  EXPECT_EQ(GetInt(app, 22), 1);
  EXPECT_EQ(GetInt(app, 33), 1);
  // What needs the display: its code, nothing stored.
  struct {
    MDWord id;
    MRESULT result;
  } const needDisplay[] = {{18, 5}, {38, 5}, {30, 2}, {7, 2}, {15, (MRESULT)-1}};
  for (const auto &c : needDisplay) EXPECT_EQ(SetInt(app, c.id, 7), c.result) << c.id;
  EXPECT_EQ(GetInt(app, 18), 0);
  EXPECT_EQ(GetInt(app, 15), -1);
  const MInt32 two[2] = {1, 2};
  EXPECT_EQ(QVUI_SetProp(app, 19, (MVoid *)two, 8), MERR_BAD_STATE);
  EXPECT_EQ(QVUI_SetProp(app, 23, (MVoid *)two, 8), MERR_BAD_STATE);
  QVGL_ReadBackParam shot = {};
  EXPECT_EQ(QVUI_SetProp(app, 25, &shot, sizeof(shot)), MERR_BAD_STATE);
  MBITMAP bmp = {};
  EXPECT_EQ(QVUI_SetProp(app, 5, &bmp, sizeof(bmp)), MERR_INVALID_PARAM);
  QVUI_ChangeScreen screen = {{0, 0, 100, 100}, 1.0f, 1.0f};
  EXPECT_EQ(QVUI_SetProp(app, 28, &screen, sizeof(screen)), MERR_BAD_STATE);
  QVUI_ReInitEGL egl = {(MHandle)1, (MHandle)2, 0};
  EXPECT_EQ(QVUI_SetProp(app, 8, &egl, sizeof(egl)), 0u);
  MRECT r;
  EXPECT_EQ(QVUI_GetProp(app, 6, &r, sizeof(r)), MERR_BAD_STATE);
  // Without a texture manager: no user textures, and the limit the manager will start with.
  EXPECT_EQ(GetInt(app, 24), 0);
  EXPECT_EQ(GetInt(app, 14), 0);
  EXPECT_EQ(GetInt(app, 1), 0x600000);
  EXPECT_EQ(SetInt(app, 1, 0x100000), 0u);
  EXPECT_EQ(GetInt(app, 1), 0x100000);
  // The EGL list replaces the built-in one at start-up.
  const MInt32 list[5] = {0x3025, 24, 0x3040, 4, 0x3038};
  EXPECT_EQ(QVUI_SetProp(app, 16, (MVoid *)list, sizeof(list)), 0u);
  EXPECT_EQ(QVUI_GetProp(app, 16, (MVoid *)list, sizeof(list)), MERR_UNSUPPORTED);

  ASSERT_EQ(d.Bind(), 0u);
  EXPECT_EQ(DMTM_GetCacheLimit((DMTextureMgr *)UIAPP_GetCurTextureMgr(app)), 0x100000);
  EXPECT_EQ(GetInt(app, 1), 0x100000);
  EXPECT_EQ(d.Engine()->initAttribs, std::vector<MInt32>(list, list + 5));
}

TEST(InstanceProps, TheBytesTheEngineGets) {
  Display d;
  ASSERT_EQ(d.Bind(), 0u);
  MHandle app = d.inst.app;
  qvtest::RecordingEngine *e = d.Engine();

  EXPECT_EQ(SetInt(app, 18, 1), 0u);
  EXPECT_EQ(Sent(e, 0x1046), (std::vector<MByte>{1, 0, 0, 0}));
  EXPECT_EQ(GetInt(app, 18), 1);
  EXPECT_EQ(SetInt(app, 38, 3), 0u);
  EXPECT_EQ(Sent(e, 0x1031), (std::vector<MByte>{3, 0, 0, 0}));
  // Clean state: the clear flag is 0 for mode 1, then the value's low byte.
  const MInt32 clean[2] = {1, 0x12345678};
  EXPECT_EQ(QVUI_SetProp(app, 19, (MVoid *)clean, 8), 0u);
  EXPECT_EQ(Sent(e, 0x1045), (std::vector<MByte>{0, 0, 0, 0, 0, 0, 0, 0x78}));
  MInt32 back[2] = {0, 0};
  EXPECT_EQ(QVUI_GetProp(app, 19, back, 8), 0u);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[1], 0x78);
  const MInt32 fps[2] = {30, 1};
  EXPECT_EQ(QVUI_SetProp(app, 23, (MVoid *)fps, 8), 0u);
  EXPECT_EQ(Sent(e, 0x2008), Bytes(fps, 8));
  // Render mode: 1 or 2, anything else 0, one byte.
  EXPECT_EQ(SetInt(app, 30, 7), 0u);
  EXPECT_EQ(Sent(e, 0x1044), (std::vector<MByte>{0}));
  EXPECT_EQ(SetInt(app, 30, 2), 0u);
  EXPECT_EQ(Sent(e, 0x1044), (std::vector<MByte>{2}));
  e->getValues[0x1044] = {7};
  EXPECT_EQ(GetInt(app, 30), 0);
  e->getValues[0x1044] = {1};
  EXPECT_EQ(GetInt(app, 30), 1);

  // The off-screen target and the read-back records: the engine reads them at later frames, so
  // it gets the instance's copies and the caller's records may go.
  {
    MBITMAP target = {};
    target.colorId = QVCOLOR_ARGB8888;
    target.width = 8;
    EXPECT_EQ(QVUI_SetProp(app, 5, &target, sizeof(target)), 0u);
    const std::vector<MByte> v = Sent(e, 0x102A);
    ASSERT_EQ(v.size(), sizeof(MInt32) + sizeof(MVoid *) + (sizeof(MVoid *) - sizeof(MInt32)));
    MInt32 flag;
    memcpy(&flag, v.data(), 4);
    EXPECT_EQ(flag, 1);
    const MBITMAP *given;
    memcpy(&given, v.data() + sizeof(MVoid *), sizeof(given));
    EXPECT_NE(given, &target);
    memset(&target, 0xAB, sizeof(target));
    EXPECT_EQ(given->width, 8);
  }
  {
    MBITMAP target = {};
    target.width = 16;
    MRECT rect = {1, 2, 3, 4};
    QVGL_ReadBackParam rb = {};
    rb.pTarget = &target;
    rb.pRect = &rect;
    EXPECT_EQ(QVUI_SetProp(app, 25, &rb, sizeof(rb)), 0u);
    const std::vector<MByte> v = Sent(e, 0x100E);
    ASSERT_EQ(v.size(), sizeof(rb));
    QVGL_ReadBackParam given;
    memcpy(&given, v.data(), sizeof(given));
    EXPECT_NE(given.pTarget, &target);
    EXPECT_NE(given.pRect, &rect);
    memset(&target, 0, sizeof(target));
    memset(&rect, 0, sizeof(rect));
    EXPECT_EQ(given.pTarget->width, 16);
    EXPECT_EQ(given.pRect->bottom, 4);
  }

  // Change of screen: the ratio and viewport stored, then ScreenRotate with the 28 bytes.
  QVUI_ChangeScreen screen = {{0, 0, 960, 720}, 3.0f, 3.0f};
  EXPECT_EQ(QVUI_SetProp(app, 28, &screen, sizeof(screen)), 0u);
  const std::vector<qvtest::EngineCall> rot = e->Calls(56);
  ASSERT_EQ(rot.size(), 1u);
  ASSERT_EQ(rot[0].value.size(), 28u);
  EXPECT_EQ(std::vector<MByte>(rot[0].value.begin(), rot[0].value.begin() + 24),
            Bytes(&screen, 24));
  EXPECT_EQ(std::vector<MByte>(rot[0].value.begin() + 24, rot[0].value.end()),
            (std::vector<MByte>{0, 0, 0, 0}));
  MFloat rx = 0, ry = 0;
  UIAPP_GetRatio(app, &rx, &ry);
  EXPECT_EQ(rx, 3.0f);
  // A ratio that cannot divide touch coordinates is refused and changes nothing.
  for (MFloat bad : {0.0f, -1.0f, NAN, INFINITY}) {
    QVUI_ChangeScreen s2 = {{0, 0, 10, 10}, bad, 1.0f};
    EXPECT_EQ(QVUI_SetProp(app, 28, &s2, sizeof(s2)), MERR_INVALID_PARAM) << bad;
    s2 = {{0, 0, 10, 10}, 1.0f, bad};
    EXPECT_EQ(QVUI_SetProp(app, 28, &s2, sizeof(s2)), MERR_INVALID_PARAM) << bad;
  }
  UIAPP_GetRatio(app, &rx, &ry);
  EXPECT_EQ(rx, 3.0f);
  EXPECT_EQ(ry, 3.0f);
  EXPECT_EQ(e->Calls(56).size(), 1u);

  // The update rectangle is not available; the WT type lives in the active library.
  MRECT r;
  EXPECT_EQ(QVUI_GetProp(app, 6, &r, sizeof(r)), MERR_UNSUPPORTED);
  EXPECT_EQ(GetInt(app, 15), 0);
  EXPECT_EQ(SetInt(app, 15, 9), 0u);
  EXPECT_EQ(GetInt(app, 15), 9);
  // The limit after binding goes to the texture manager.
  EXPECT_EQ(SetInt(app, 1, 0x200000), 0u);
  EXPECT_EQ(GetInt(app, 1), 0x200000);
  EXPECT_EQ(GetInt(app, 24), 0);
}

TEST(InstanceProps, MessageAndPanelManagers) {
  Display d;
  MHandle app = d.inst.app;
  EXPECT_EQ(SetInt(app, 31, 1), 0u);
  EXPECT_EQ(GetInt(app, 31), 1);
  EXPECT_EQ(SetInt(app, 32, 1), 0u);
  EXPECT_EQ(GetInt(app, 32), 1);
  // No hit test yet: 12 and nothing written.
  QVUI_ElementRef hit = {(MHandle)&d, 77};
  EXPECT_EQ(QVUI_GetProp(app, 21, &hit, sizeof(hit)), 12u);
  EXPECT_EQ(hit.hWidget, (MHandle)&d);
  EXPECT_EQ(hit.dwElementID, 77u);
}

TEST(InstanceProps, HostFunctions) {
  Display d;
  MHandle app = d.inst.app;
  QVUI_FnDrawText draw = nullptr;
  EXPECT_EQ(QVUI_GetProp(app, 34, &draw, sizeof(draw)), 0u);
  EXPECT_EQ(draw, uiapptest::HostDraw);
  QVUI_FnDrawText none = nullptr;
  EXPECT_EQ(QVUI_SetProp(app, 34, &none, sizeof(none)), 0u);
  EXPECT_EQ(QVUI_GetProp(app, 34, &draw, sizeof(draw)), 0u);
  EXPECT_EQ(draw, nullptr);
  QVUI_FnMeasureText measure = nullptr;
  EXPECT_EQ(QVUI_GetProp(app, 35, &measure, sizeof(measure)), 0u);
  EXPECT_EQ(measure, uiapptest::HostMeasure);
}

}  // namespace
