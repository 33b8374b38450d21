// The paint task on Mesa: an instance given a real engine through the test seam steps a scene
// in its task runner, tells the host, idles, paces, suspends and resumes, and snapshots.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "engine/qvae_model.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "ui/core/uiapp_testutil.h"
#include "ui/core/uinotifymgr.h"
#include "ui/core/uipaint.h"

#if !defined(__arm__)
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include "engine/gl/qvgl.h"
#include "host/gl/qvgl_window_host.h"
#endif

namespace {

#if !defined(__arm__)
// Mesa unloads its driver at eglTerminate; what it still referenced then looks leaked and cannot
// be attributed. Keep the driver mapped for the life of the program so that the leak checker
// sees its frames (its own leaks are suppressed by module name).
class KeepMesaDriverLoaded : public ::testing::Environment {
 public:
  void SetUp() override {
    EGLDisplay d =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return;
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
          const std::string name = info->dlpi_name ? info->dlpi_name : "";
          if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
            static_cast<std::vector<std::string> *>(data)->push_back(name);
          return 0;
        },
        &drivers);
    for (const std::string &path : drivers)
      dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    eglTerminate(d);
    eglReleaseThread();
  }
};
const ::testing::Environment *const s_keepDriver =
    ::testing::AddGlobalTestEnvironment(new KeepMesaDriverLoaded);
#endif

constexpr MInt32 kW = 64, kH = 48;

MDWord s_now = 5000;
[[maybe_unused]] MDWord TestClock(MVoid *) {
  return s_now;
}

// A package of one model with one red 400 x 400 quad seen by a camera at z = 1000.
[[maybe_unused]] std::vector<MByte> RedQuadPackage() {
  static MAnimCamera cam = {};
  cam.lCameraID = 1;
  cam.fFieldOfView = 2.0f * atanf(0.5f);
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  static float pos[12] = {-200, -200, 0, 200, -200, 0, 200, 200, 0, -200, 200, 0};
  static MUInt16 idx[6] = {0, 1, 2, 0, 2, 3};
  static MAnimMesh mesh = {};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices = {0x1403 /* GL_UNSIGNED_SHORT */, 1, 2, {idx}};
  mesh.positions = {0x1406 /* GL_FLOAT */, 3, 12, {pos}};
  static MAnimMaterial mat = {};
  mat.fOpacity = 1.0f;
  mat.afDiffuse[0] = 1.0f;
  static MAnimObject obj = {};
  obj.lObjectID = 10;
  obj.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
  obj.lDesignWidth = kW;
  obj.lDesignHeight = kH;
  MAnim3DModel model = {};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = 1;
  model.pMeshes = &mesh;
  model.lObjectCount = 1;
  model.pObjects = &obj;
  model.lMaterialCount = 1;
  model.pMaterials = &mat;
  auto drain = [](MStream s) {
    std::vector<MByte> v((size_t)MStreamGetSize(s));
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
    if (!v.empty()) MStreamRead(s, v.data(), (MInt32)v.size());
    MStreamClose(s);
    return v;
  };
  MStream ms = MStreamOpenFromMemoryBlock(nullptr, 0);
  const MInt32 size = MAnimWrite3DModel(ms, &model);
  std::vector<MByte> body = drain(ms);
  if (size <= 0) return {};
  MStream hs = MStreamOpenFromMemoryBlock(nullptr, 0);
  const MAnimModelEntry entry = {1, (MDWord)size};
  MAnimWrite3DHead(hs, &entry, 8);
  std::vector<MByte> out = drain(hs);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

[[maybe_unused]] MRESULT PaintTask(MVoid *paint) {
  return UIPT_Paint((UIPaint *)paint);
}

TEST(PaintOnMesa, TheFrameLoopDrawsIdlesAndResumes) {
#if defined(__arm__)
  GTEST_SKIP() << "no GL driver under qemu";
#else
  QvTestSetClock(TestClock, nullptr);
  const std::vector<MByte> pkg = RedQuadPackage();
  ASSERT_FALSE(pkg.empty());
  QVGL_HostWindow *win = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
  ASSERT_NE(win, nullptr);
  MHandle cm = nullptr, app = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  uiapptest::Host host;
  const QVUI_AppInitParam ip = uiapptest::InitParam(&host);
  ASSERT_EQ(QVUI_Create(cm, &app, &ip), 0u);

  // The engine the instance's Init registered, on the window.
  MVoid *obj = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &obj), 0u);
  MHandle engine = obj;
  const QVAE_Interface *vt = *(const QVAE_Interface **)engine;
  QVAE_INIT_PARAM p = {};
  p.hNativeWindow = win;
  p.viewport[2] = kW;
  p.viewport[3] = kH;
  p.fXRatio = p.fYRatio = 1.0f;
  p.pixelFormat = 1;
  p.lEGLEnable = 1;
  ASSERT_EQ(vt->Init(engine, &p), 0u);
  const MRESULT gl = QVGL_QVAE_RegisterES(engine);
  ASSERT_TRUE(gl == 0 || gl == QVGL_WARN_CONFIG_DIFFERS) << std::hex << gl;
  MInt32 pacing[2] = {0, 0};  // no pacing: steps return at once
  vt->SetProp(engine, 0x2008, pacing, sizeof(pacing));
  MStream s = MStreamOpenFromMemoryBlock((MVoid *)pkg.data(), (MInt32)pkg.size());
  MInt32 res = 0;
  ASSERT_EQ(vt->AttachRes(engine, s, &res), 0u);
  QVAE_Object quad = nullptr;
  ASSERT_EQ(vt->CreateObject(engine, res, 1, 10, &quad), 0u);

  // The display an UI system would hold, and the paint task in the instance's runner.
  UIPaint *paint = nullptr;
  const UIPT_InitParam pp = {app, engine};
  ASSERT_EQ(UIPT_Create(cm, &pp, &paint), 0u);
  UINotifyMgr *ntf = nullptr;
  const UINTMG_CreateParam np = {app};
  ASSERT_EQ(UINTMG_Create(&np, &ntf), 0u);
  ASSERT_EQ(
      vt->SetCallback(engine, 0, QVAE_CALLBACK_NOTIFY, (QVAE_CallbackProc)UINTMG_CbNotify, ntf),
      0u);
  UIAPP_TestDisplay d = {};
  d.engine = engine;
  d.nativeWindow = win;
  d.displayType = 2;
  d.paint = paint;
  d.notifyMgr = ntf;
  ASSERT_EQ(UIAPP_TestSetDisplay(app, &d), 0u);
  MInt32 task = 0;
  ASSERT_EQ(QVUI_RegisterTask(app, 3, paint, PaintTask, &task), 0u);

  auto frame = [&](std::vector<MByte> *px) {
    std::vector<MByte> buf((size_t)kW * kH * 4);
    MBITMAP b = {};
    b.colorId = QVCOLOR_ARGB8888;
    b.width = kW;
    b.height = kH;
    b.pitch[0] = kW * 4;
    b.plane[0] = buf.data();
    const MRESULT r = QVGLW_ReadHostFrame(win, &b);
    *px = buf;
    return r;
  };
  auto at = [](const std::vector<MByte> &px, int x, int y) { return px[(size_t)(y * kW + x) * 4]; };

  // A drawn frame: 0xB007, 0xB006, and 0 for the host.
  s_now = 5000;
  EXPECT_EQ(QVUI_DoStep(app), 0u);
  EXPECT_EQ(host.Messages(), (std::vector<MDWord>{0xB007, 0xB006}));
  std::vector<MByte> first;
  ASSERT_EQ(frame(&first), 0u);
  EXPECT_GT(at(first, kW / 2, kH / 2), 200);
  EXPECT_LT(at(first, 1, 1), 50);

  // Nothing changed: idle, or 0 while a trackball is moving; 25 frames per second at 40 ms.
  host.calls.clear();
  s_now = 5040;
  EXPECT_EQ(QVUI_DoStep(app), QVUI_STEP_IDLE);
  EXPECT_EQ(host.Messages(), std::vector<MDWord>{0xB007});
  EXPECT_EQ(UIAPP_GetFrameRate(app), 25u);
  int ball;
  UIAPP_ActiveTBC(app, &ball, 1);
  s_now = 5080;
  EXPECT_EQ(QVUI_DoStep(app), 0u);
  UIAPP_ActiveTBC(app, &ball, 0);
  EXPECT_EQ(UIPT_GetQVAEIdle(paint), 1);

  // A deep suspend: no step; after the resume a refresh draws the same picture again.
  EXPECT_EQ(QVUI_Suspend(app, 1), 0u);
  EXPECT_EQ(QVUI_DoStep(app), 1u);
  EXPECT_EQ(QVUI_Resume(app), 0u);
  EXPECT_EQ(QVUI_RefreshUI(app), 0u);
  host.calls.clear();
  EXPECT_EQ(QVUI_DoStep(app), 0u);
  EXPECT_EQ(host.Messages(), (std::vector<MDWord>{0xB007, 0xB006}));
  std::vector<MByte> again;
  ASSERT_EQ(frame(&again), 0u);
  EXPECT_EQ(again, first);

  // The snapshot of the whole screen equals the window's frame.
  std::vector<MByte> shot((size_t)kW * kH * 4, 0x5A);
  MBITMAP sb = {};
  sb.colorId = QVCOLOR_ABGR8888;
  sb.width = kW;
  sb.height = kH;
  sb.pitch[0] = kW * 4;
  sb.plane[0] = shot.data();
  const MRECT full = {0, 0, kW, kH};
  ASSERT_EQ(UIAPP_Snapshot(app, &full, &sb), 0u);
  EXPECT_EQ(shot, first);

  EXPECT_EQ(QVUI_UnregisterTask(app, task), 0u);
  paint->pVTable->Destroy(paint);
  vt->DestroyObject(engine, quad);
  vt->Destroy(engine);
  UINTMG_Destroy(ntf);
  MStreamClose(s);
  EXPECT_EQ(QVUI_Destroy(app), 0u);
  QVCM_Destroy(cm);
  QVGLW_DestroyHostWindow(win);
  QvTestSetClock(nullptr, nullptr);
#endif
}

}  // namespace
