// The engine's SetProp and GetProp on a recording GL layer: one table over every property (size,
// value, effect, result without a GL layer), the dirty bit rules, frame pacing, stereo factors,
// the read-back records, the EGL commands and the version text; and the operations that make GL
// calls on the caller's thread refused in the asynchronous mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/qvae_offscreen.h"
#include "engine/qvae_prop.h"
#include "engine/qvae_step_testutil.h"
#include "qvui/qvcolor.h"
#include "counting_sync.h"

using namespace qvaetest;
using namespace steptest;

namespace {

// Framebuffer functions for the recorder (it has none of its own).
int g_fbos = 0, g_fboDeletes = 0, g_texDeletes = 0;
MRESULT g_createFBOResult = 0;
MRESULT FCreateFBO(QVGL_Context *, const MRECT *, QVGL_FBO *f) {
  f->frameBuffer = static_cast<MUInt32>(++g_fbos);
  f->colorTexture = static_cast<MUInt32>(100 + g_fbos);
  f->depthBuffer = 1;
  return g_createFBOResult;
}
MRESULT FDeleteFBO(QVGL_Context *, QVGL_FBO *f) {
  ++g_fboDeletes;
  f->frameBuffer = f->depthBuffer = 0;
  return 0;
}
MRESULT FBindFBO(QVGL_Context *, MUInt32) {
  return 0;
}
MRESULT FDelTexture(QVGL_Context *, MUInt32) {
  ++g_texDeletes;
  return 0;
}

class PropTest : public ::testing::Test {
 protected:
  void Start(bool gl = true, bool async = false) {
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(480, 800);
    if (async) p.pSyncProcs = qvtest::CountingSync();  // the asynchronous mode without a GL thread
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    if (gl) {
      InstallRecorder(f_.e);
      f_.e->gl.QVGLCreateFBO = FCreateFBO;
      f_.e->gl.QVGLDeleteFBO = FDeleteFBO;
      f_.e->gl.QVGLBindFBO = FBindFBO;
      f_.e->gl.QVGLDelTexture = FDelTexture;
    }
    g_fbos = g_fboDeletes = g_texDeletes = 0;
    g_createFBOResult = 0;
  }
  void TearDown() override {
    if (f_.e && f_.e->hGL) {
      // The recorder's context is not a layer to release; free what the engine made on it.
      QVAE_SetStereoMode(f_.e, 0);
      f_.e->hGL = nullptr;
    }
    f_.Destroy();
  }
  MRESULT Set(MDWord id, const void *v, MInt32 size) {
    return f_.vt->SetProp(f_.e, id, const_cast<void *>(v), size);
  }
  MRESULT Get(MDWord id, void *v, MInt32 size) { return f_.vt->GetProp(f_.e, id, v, size); }
  EngineFixture f_;
};

// One row per SetProp property: the value (of its real type), the result without a GL layer,
// the state command it issues (-1: none) and what it changes.
struct SetRow {
  MDWord id;
  std::vector<MByte> value;
  MRESULT withoutGL;
  MInt32 command;
  std::function<void(QVAE_Engine *)> check;
};

template <typename T>
std::vector<MByte> Bytes(const T &v) {
  std::vector<MByte> b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}

MRESULT HookFn(MVoid *, MInt32, MInt32) {
  return 0;
}
MRESULT TimedFn(MVoid *, MUInt32, MFloat) {
  return 0;
}
int g_user;

TEST_F(PropTest, EveryPropertyBySizeValueAndEffect) {
  static MBITMAP target = {QVCOLOR_ARGB8888, 100, 100, {400, 0, 0}, {nullptr, nullptr, nullptr}};
  static MRECT rect = {10, 20, 60, 50};
  QVGL_ReadBackParam readBack = {1, 1, 0, &rect, &target};
  QVAE_ReadTargetParam readTarget = {1, &target};
  QVAE_TimedHookParam timed = {1, &g_user, TimedFn};
  QVAE_PostDrawHookParam post = {&g_user, HookFn};
  QVAE_FramePacingParam pacing = {50, 0};
  QVGL_ClearColorParam clear = {1, {1, 2, 3, 4}};
  const std::vector<SetRow> rows = {
      {0x100E, Bytes(readBack), 2, QVGL_CMD_READ_BACK,
       [](QVAE_Engine *) {
         EXPECT_EQ(target.width, 50);
         EXPECT_EQ(target.height, 30);
       }},
      {0x1026, Bytes<MUInt8>(1), 2, QVGL_CMD_PRIMITIVE, nullptr},
      {0x102A, Bytes(readTarget), 2, QVGL_CMD_READ_TARGET, nullptr},
      {0x1031, Bytes<MInt32>(1), 5, QVGL_CMD_DITHER, nullptr},
      {0x1036, Bytes<MInt32>(0), 5, -1, [](QVAE_Engine *e) { EXPECT_EQ(e->lCulling, 0); }},
      {0x1037, Bytes<MInt32>(1), 5, -1,
       [](QVAE_Engine *e) { EXPECT_EQ(e->hGL->separateAlphaBlend, 1); }},
      {0x1038, Bytes<MInt32>(-1), 0, -1, [](QVAE_Engine *e) { EXPECT_EQ(e->lProp1038, -1); }},
      {0x103C, Bytes<MInt32>(1), 2, -1, [](QVAE_Engine *e) { EXPECT_EQ(e->hGL->rowUpload, 1); }},
      {0x103F, Bytes(timed), 0, -1,
       [](QVAE_Engine *e) {
         EXPECT_EQ(e->fnTimedHook, &TimedFn);
         EXPECT_EQ(e->pTimedHookUser, &g_user);
         EXPECT_EQ(e->lTimedHookEnabled, 1);
       }},
      {0x1044, Bytes<MUInt8>(2), 2, QVGL_CMD_STEREO,
       [](QVAE_Engine *e) {
         EXPECT_EQ(e->byStereoMode, 2);
         EXPECT_TRUE(e->pLeftEyeFBO && e->pRightEyeFBO);
       }},
      {0x1045, Bytes(clear), 5, QVGL_CMD_CLEAR_COLOR, nullptr},
      {0x1046, Bytes<MInt32>(0), 2, QVGL_CMD_DEPTH_TEST, nullptr},
      {0x1047, Bytes<MInt32>(0), 5, QVGL_CMD_MAKE_CURRENT_FLAG, nullptr},
      {0x104C, Bytes<MFloat>(0.5f), 0, -1,
       [](QVAE_Engine *e) { EXPECT_FLOAT_EQ(e->fStereoSeparation, 1.5f); }},
      {0x104D, Bytes<MFloat>(-0.25f), 0, -1,
       [](QVAE_Engine *e) { EXPECT_FLOAT_EQ(e->fStereoShift, 0.75f); }},
      {0x104E, Bytes<MFloat>(0.125f), 0, -1,
       [](QVAE_Engine *e) { EXPECT_FLOAT_EQ(e->fStereoDepthBias, 0.125f); }},
      {0x2003, Bytes(post), 0, -1,
       [](QVAE_Engine *e) {
         EXPECT_EQ(e->fnPostDraw, &HookFn);
         EXPECT_EQ(e->pPostDrawUser, &g_user);
       }},
      {0x2008, Bytes(pacing), 0, -1,
       [](QVAE_Engine *e) {
         EXPECT_EQ(e->pacing.lMode, 0);
         EXPECT_EQ(e->pacing.dwTarget, 20u);
       }},
      {0x200D, Bytes<MInt32>(0), 5, QVGL_CMD_BLEND, nullptr},
      {0x200E, Bytes<MInt32>(2), 5, -1, [](QVAE_Engine *e) { EXPECT_EQ(e->hGL->cullMode, 2); }},
  };
  for (const SetRow &row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << "property 0x" << row.id);
    const MInt32 size = static_cast<MInt32>(row.value.size());
    {
      // Without a GL layer.
      PropTest::TearDown();
      Start(false);
      EXPECT_EQ(Set(row.id, row.value.data(), size), row.withoutGL);
    }
    PropTest::TearDown();
    Start(true);
    std::vector<MByte> big(row.value);
    big.push_back(0);
    // A wrong size is refused and marks nothing.
    EXPECT_EQ(Set(row.id, big.data(), size + 1), 2u);
    EXPECT_EQ(Set(row.id, big.data(), size - 1), 2u);
    EXPECT_EQ(f_.e->dwDirty, 0u);
    EXPECT_TRUE(Rec().states.empty());
    // The right size takes effect and marks the scene dirty.
    EXPECT_EQ(Set(row.id, row.value.data(), size), 0u);
    EXPECT_EQ(f_.e->dwDirty, QVAE_DIRTY_ENGINE_PROP);
    if (row.command >= 0)
      EXPECT_EQ(Rec().states, std::vector<MInt32>{row.command});
    else
      EXPECT_TRUE(Rec().states.empty());
    if (row.check) row.check(f_.e);
    EXPECT_EQ(Set(row.id, nullptr, size), 2u);
  }
}

// One row per GetProp property: size and the value read.
TEST_F(PropTest, EveryReadablePropertyBySize) {
  Start();
  f_.e->dwDirty = 0x2004;
  f_.e->lFramesDrawn = 7;
  f_.e->lTextureCount = 3;
  f_.e->lRenderItemCount = 9;
  f_.e->lActiveAnimations = 2;
  f_.e->dwTextureBytes = 4096;
  f_.e->hGL->etc1 = 1;
  f_.e->units[1].byState = QVAE_UNIT_READY;
  struct Row {
    MDWord id;
    MInt32 size;
    std::vector<MByte> want;
  };
  const QVAE_Statistics stats = {7, 3, 9, 2, 4096};
  const std::vector<Row> rows = {
      {0x1011, 4, Bytes<MInt32>(0)},       {0x1041, sizeof(QVAE_Statistics), Bytes(stats)},
      {0x1044, 1, Bytes<MUInt8>(0)},       {0x1048, 4, Bytes<MInt32>(1)},
      {0x1049, 4, Bytes<MInt32>(1)},       {0x104C, 4, Bytes<MFloat>(0.0f)},
      {0x104D, 4, Bytes<MFloat>(0.0f)},    {0x104E, 4, Bytes<MFloat>(0.0f)},
      {0x104F, 4, Bytes<MUInt32>(0x2004)},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << "property 0x" << row.id);
    std::vector<MByte> got(static_cast<size_t>(row.size) + 1, 0xEE);
    EXPECT_EQ(Get(row.id, got.data(), row.size + 1), 2u);
    EXPECT_EQ(Get(row.id, got.data(), row.size - 1), 2u);
    EXPECT_EQ(Get(row.id, got.data(), row.size), 0u);
    EXPECT_EQ(std::vector<MByte>(got.begin(), got.begin() + row.size), row.want);
    EXPECT_EQ(got[static_cast<size_t>(row.size)], 0xEE);  // nothing beyond the value
    EXPECT_EQ(Get(row.id, nullptr, row.size), 2u);
  }
  MInt32 idle = 0;
  f_.e->dwDirty = 0;
  EXPECT_EQ(Get(0x1011, &idle, 4), 0u);
  EXPECT_EQ(idle, 1);
  // Without a GL layer the ETC1 flag cannot be read.
  f_.e->hGL = nullptr;
  EXPECT_EQ(Get(0x1049, &idle, 4), 2u);
  // 0x1040 writes nothing and, in the synchronous mode, returns at once.
  MByte none = 0x5A;
  EXPECT_EQ(Get(0x1040, &none, 0), 0u);
  EXPECT_EQ(none, 0x5A);
  EXPECT_EQ(Get(0x1006, &idle, 4), 3u);
}

TEST_F(PropTest, VersionText) {
  Start();
  char buf[64];
  EXPECT_EQ(Get(0x4000, buf, 63), 2u);
  EXPECT_EQ(Get(0x4000, buf, 64), 0u);
  EXPECT_STREQ(buf, "[QVAE]QVAE Version: Nov 15 2011 16:09:01 SVN:29027\r\n");
}

TEST_F(PropTest, DirtyWordRules) {
  Start();
  MInt32 v = 5;
  // An ID outside the table: 3, and the scene is marked all the same.
  EXPECT_EQ(Set(0x1006, &v, 4), 3u);
  EXPECT_EQ(f_.e->dwDirty, QVAE_DIRTY_ENGINE_PROP);
  // 0x100A: 0 clears the word, another value forces a step; neither sets 0x2000.
  v = 0;
  EXPECT_EQ(Set(0x100A, &v, 4), 0u);
  EXPECT_EQ(f_.e->dwDirty, 0u);
  v = 9;
  EXPECT_EQ(Set(0x100A, &v, 4), 0u);
  EXPECT_EQ(f_.e->dwDirty, QVAE_DIRTY_REFRESH);
  EXPECT_EQ(Set(0x100A, &v, 2), 2u);
  // A refused value marks nothing.
  f_.e->dwDirty = 0;
  MFloat big = 1.5f;
  EXPECT_EQ(Set(0x104C, &big, 4), 2u);
  EXPECT_EQ(f_.e->dwDirty, 0u);
}

TEST_F(PropTest, StereoFactors) {
  Start();
  const MFloat bad[] = {1.5f, -1.01f, NAN, INFINITY};
  for (MFloat f : bad)
    for (MDWord id : {0x104Cu, 0x104Du, 0x104Eu}) EXPECT_EQ(Set(id, &f, 4), 2u) << id << " " << f;
  MFloat v = -1.0f;
  EXPECT_EQ(Set(0x104C, &v, 4), 0u);
  EXPECT_FLOAT_EQ(f_.e->fStereoSeparation, 0.0f);
  MFloat got = 7;
  EXPECT_EQ(Get(0x104C, &got, 4), 0u);
  EXPECT_FLOAT_EQ(got, -1.0f);
  // Switching stereo on resets the three.
  v = 0.5f;
  Set(0x104D, &v, 4);
  Set(0x104E, &v, 4);
  MUInt8 mode = 1;
  EXPECT_EQ(Set(0x1044, &mode, 1), 0u);
  EXPECT_FLOAT_EQ(f_.e->fStereoSeparation, 1.0f);
  EXPECT_FLOAT_EQ(f_.e->fStereoShift, 1.0f);
  EXPECT_FLOAT_EQ(f_.e->fStereoDepthBias, 0.0f);
  EXPECT_EQ(g_fbos, 2);
  // Again: the framebuffers exist and are not made twice.
  EXPECT_EQ(Set(0x1044, &mode, 1), 0u);
  EXPECT_EQ(g_fbos, 2);
  mode = 0;
  EXPECT_EQ(Set(0x1044, &mode, 1), 0u);
  EXPECT_EQ(f_.e->pLeftEyeFBO, nullptr);
  EXPECT_EQ(f_.e->pRightEyeFBO, nullptr);
  EXPECT_EQ(g_fboDeletes, 2);
  EXPECT_EQ(g_texDeletes, 2);  // their textures go too
}

TEST_F(PropTest, StereoFramebufferFailureLeavesStereoOff) {
  Start();
  g_createFBOResult = QVGL_ERR_FBO_INCOMPLETE;
  MUInt8 mode = 1;
  EXPECT_EQ(Set(0x1044, &mode, 1), static_cast<MRESULT>(QVGL_ERR_FBO_INCOMPLETE));
  EXPECT_EQ(f_.e->pLeftEyeFBO, nullptr);
  EXPECT_EQ(f_.e->pRightEyeFBO, nullptr);
  EXPECT_EQ(f_.e->byStereoMode, 0);
  MUInt8 got = 9;
  EXPECT_EQ(Get(0x1044, &got, 1), 0u);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(Rec().states, (std::vector<MInt32>{QVGL_CMD_STEREO, QVGL_CMD_STEREO}));
}

TEST_F(PropTest, FramePacing) {
  Start();
  QVAE_FramePacingParam p = {30, 1};
  EXPECT_EQ(Set(0x2008, &p, sizeof(p)), 0u);
  EXPECT_EQ(f_.e->pacing.dwTarget, 33u);
  for (MUInt32 t : f_.e->pacing.adwRing) EXPECT_EQ(t, 33u);
  EXPECT_EQ(f_.e->pacing.dwSum, 825u);
  EXPECT_EQ(f_.e->pacing.lIndex, 0);
  p = {0, 1};
  EXPECT_EQ(Set(0x2008, &p, sizeof(p)), 0u);
  for (MUInt32 t : f_.e->pacing.adwRing) EXPECT_EQ(t, 0xFFFFFFFFu);
  EXPECT_EQ(f_.e->pacing.dwSum, 0xFFFFFFFFu);
  EXPECT_EQ(f_.e->pacing.dwTarget, 0u);
  // Another mode sets the target only.
  f_.e->pacing.adwRing[3] = 40;
  p = {25, 2};
  EXPECT_EQ(Set(0x2008, &p, sizeof(p)), 0u);
  EXPECT_EQ(f_.e->pacing.dwTarget, 40u);
  EXPECT_EQ(f_.e->pacing.adwRing[3], 40u);
  EXPECT_EQ(f_.e->pacing.lMode, 2);
  p = {-1, 0};
  EXPECT_EQ(Set(0x2008, &p, sizeof(p)), 2u);
}

TEST_F(PropTest, ReadBackRecordIsChecked) {
  Start();
  MBITMAP bmp = {QVCOLOR_ABGR8888, 40, 40, {160, 0, 0}, {nullptr, nullptr, nullptr}};
  MRECT rect = {0, 0, 50, 30};  // wider than the bitmap
  QVGL_ReadBackParam p = {1, 0, 0, &rect, &bmp};
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 2u);
  rect = {0, 30, 20, 0};  // top below... any order: height 30
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 0u);
  EXPECT_EQ(bmp.width, 20);
  EXPECT_EQ(bmp.height, 30);
  bmp.colorId = QVCOLOR_RGB888;
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 2u);
  p.pRect = nullptr;
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 2u);
  p.pTarget = nullptr;
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 2u);
  // Off: the record is passed on without the checks.
  p.on = 0;
  Rec().states.clear();
  EXPECT_EQ(Set(0x100E, &p, sizeof(p)), 0u);
  EXPECT_EQ(Rec().states, std::vector<MInt32>{QVGL_CMD_READ_BACK});
  // 0x102A: a null bitmap with the flag is refused; flag 0 swaps again.
  QVAE_ReadTargetParam t = {1, nullptr};
  EXPECT_EQ(Set(0x102A, &t, sizeof(t)), 2u);
  t.lFlag = 0;
  Rec().states.clear();
  EXPECT_EQ(Set(0x102A, &t, sizeof(t)), 0u);
  EXPECT_EQ(Rec().states, std::vector<MInt32>{QVGL_CMD_NO_READ_TARGET});
  // The layer's refusal of a format it cannot fill passes through.
  Rec().stateResult = 3;
  bmp.colorId = QVCOLOR_GRAY8;
  t = {1, &bmp};
  EXPECT_EQ(Set(0x102A, &t, sizeof(t)), 3u);
  Rec().stateResult = 0;
}

TEST_F(PropTest, TimedHookClearsWithAnotherValue) {
  Start();
  QVAE_TimedHookParam h = {1, &g_user, TimedFn};
  EXPECT_EQ(Set(0x103F, &h, sizeof(h)), 0u);
  h.lEnable = 2;
  EXPECT_EQ(Set(0x103F, &h, sizeof(h)), 0u);
  EXPECT_EQ(f_.e->fnTimedHook, nullptr);
  EXPECT_EQ(f_.e->pTimedHookUser, nullptr);
  EXPECT_EQ(f_.e->lTimedHookEnabled, 0);
  QVAE_PostDrawHookParam post = {&g_user, nullptr};
  EXPECT_EQ(Set(0x2003, &post, sizeof(post)), 0u);
  EXPECT_EQ(f_.e->fnPostDraw, nullptr);
}

TEST_F(PropTest, OffScreenFlagOnlyBeforeTheLayer) {
  Start(false);
  MInt32 v = 0;
  EXPECT_EQ(Set(0x1008, &v, 0), 0u);
  EXPECT_EQ(f_.e->pCreateInfo->offScreen, 1);
  PropTest::TearDown();
  Start(true);
  EXPECT_EQ(Set(0x1008, &v, 4), 5u);
}

TEST_F(PropTest, EGLCommands) {
  Start();
  QVGL_NativeParam native = {reinterpret_cast<MHandle>(0x10), reinterpret_cast<MHandle>(0x20)};
  // The window record is read: a shorter value is refused.
  EXPECT_EQ(Set(0x1029, &native, sizeof(native) - 1), 2u);
  EXPECT_EQ(Set(0x1022, &native, 4), 2u);
  // Synchronous: performed at once.
  EXPECT_EQ(Set(0x1028, &native, 0), 0u);
  EXPECT_EQ(Rec().states, std::vector<MInt32>{QVGL_CMD_RELEASE_SURFACE});
  EXPECT_EQ(f_.e->byEGLCommand, QVAE_EGL_NONE);
  Rec().states.clear();
  EXPECT_EQ(Set(0x1029, &native, sizeof(native)), 0u);
  EXPECT_EQ(Rec().states, (std::vector<MInt32>{QVGL_CMD_NATIVE, QVGL_CMD_RECREATE_SURFACE}));
  // A command still pending: 5, and the window is not replaced.
  f_.e->byEGLCommand = QVAE_EGL_RELEASE_SURFACE;
  Rec().states.clear();
  EXPECT_EQ(Set(0x1028, &native, 0), 5u);
  EXPECT_EQ(Set(0x1022, &native, sizeof(native)), 5u);
  EXPECT_TRUE(Rec().states.empty());
  f_.e->byEGLCommand = QVAE_EGL_NONE;
  // A failing command returns the layer's error.
  Rec().stateResult = QVGL_ERR_SURFACE;
  EXPECT_EQ(Set(0x1028, &native, 0), static_cast<MRESULT>(QVGL_ERR_SURFACE));
  Rec().stateResult = 0;
  f_.e->byEGLCommand = QVAE_EGL_NONE;
}

// Operations that would make GL calls on the caller's thread are refused in the asynchronous
// mode, before any GL function is reached.
TEST_F(PropTest, CallerThreadGLIsRefusedInTheAsynchronousMode) {
  Start(true, true);
  MUInt8 mode = 1;
  EXPECT_EQ(Set(0x1044, &mode, 1), 5u);
  EXPECT_EQ(g_fbos, 0);
  EXPECT_EQ(f_.e->byStereoMode, 0);
  EXPECT_TRUE(Rec().states.empty());
  QVAE_Object none[1] = {nullptr};
  const MInt32 rect[4] = {0, 0, 10, 10};
  QVAE_RenderRequest req = {none, 1, rect, {0, 0, 0, 0}, 1};
  QVAE_TextureKey key = 0;
  EXPECT_EQ(f_.vt->RenderToTexture(f_.e, &req, &key), 5u);
  EXPECT_EQ(g_fbos, 0);
  EXPECT_EQ(f_.e->pCompositeFBOs, nullptr);
  EXPECT_EQ(key, 0u);
}

// 0x1040 in the asynchronous mode without a layer waits for the layer's creation, releases the
// semaphore again, and reports 5 when the layer still does not exist.
TEST_F(PropTest, WaitForTheLayer) {
  Start(false, true);
  MByte v = 0;
  EXPECT_EQ(Get(0x1040, &v, 1), 5u);
  InstallRecorder(f_.e);
  EXPECT_EQ(Get(0x1040, &v, 1), 0u);
}

}  // namespace
