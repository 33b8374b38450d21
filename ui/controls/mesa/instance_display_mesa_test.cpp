// A library instance binding a display on Mesa, as a host does it: a UI library folder made by
// the fixture writers (a display of 320 x 240, an image resource file with a raw bitmap, an
// English string file and a 3D package) under a registered UI folder, a 640 x 480 host window,
// QVUI_Create and QVUI_InitDisplayParam with an OpenGL ES 2 surface on the real engine, the
// library's strings, images and design size through the instance, its top panel with a
// sub-widget through QVUW_Create drawn at twice their rectangles and named by touch-downs,
// frames and idle steps, a deep suspend and resume, and
// destruction; the same display asynchronously, with QVUI_Run on a
// render thread of the host's.
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <string.h>
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "image_resource_writer.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvui.h"
#include "string_file_writer.h"
#include "ui/core/uiapp_resources.h"
#include "ui_library_dir.h"
#include "xul_writer.h"

namespace {

constexpr MInt32 kW = 640, kH = 480;
const QVUI_UID kUID = {{0x12345678u, 1, 2, 3}};

MDWord s_now = 1000;
MDWord Clock(MVoid *) {
  return s_now;
}

// The library's files: the display description of one OpenGL surface of 320 x 240, the names
// of its image resource file and 3D package, its default language "en".
void WriteLibrary(qvtest::UIFolder &folder) {
  qvtest::xul::Library lib;
  lib.resources = {"", "res.dat", "model.bin", "en"};
  std::array<uint32_t, 14> surface{};
  surface[0] = 0xFFF0005u;  // the OpenGL display surface
  surface[5] = 320;
  surface[6] = 240;
  surface[11] = 1;
  lib.surfaces = {surface};
  // Top panel 1 of the package's model 1 with a colour element on object 10 and a sub-widget
  // with an element showing image 7.
  qvtest::xul::Widget panel = qvtest::xul::MakePanel(1);
  panel.classId = 2;
  panel.resourceId = 1;
  panel.width = 320;
  panel.height = 240;
  qvtest::xul::Element colour;
  colour.objectIndex = 10;
  colour.elementId = 1;
  colour.flags = 0x400 | 0x20;
  colour.x = 40;
  colour.y = 30;
  colour.width = 100;
  colour.height = 60;
  // A colour element is a texture without items filled with its background colour (a colour
  // item draws nothing).
  qvtest::xul::Content look;
  look.textureId = 1;
  look.background = 0xFF0000;
  look.width = 100;
  look.height = 60;
  colour.contents = {look};
  panel.elements = {colour};
  qvtest::xul::Widget sub = qvtest::xul::MakeWidget(2);
  sub.classId = 3;
  sub.resourceId = 1;
  sub.width = 20;
  sub.height = 10;
  qvtest::xul::Element picture = colour;
  picture.objectIndex = 11;
  picture.elementId = 1;
  picture.x = 200;
  picture.width = 20;
  picture.height = 10;
  picture.contents[0].width = 20;
  picture.contents[0].height = 10;
  qvtest::xul::Item shown;
  shown.type = 2;
  shown.p[0] = 7;  // the image, no mask, zoom 1 (scaled to the texture)
  shown.p[2] = 1;
  picture.contents[0].items = {shown};
  sub.elements = {picture};
  panel.children = {sub};
  lib.panels = {panel};
  ASSERT_TRUE(folder.Write(kUID, "xul.xbl", qvtest::xul::Build(qvtest::xul::LibraryFile(lib))));
  // A 2 x 1 raw bitmap in 32-bit colour.
  const qvtest::Bytes pixels = {10, 20, 30, 255, 40, 50, 60, 255};
  qvtest::ImageEntry image;
  image.id = 7;
  image.kind = 2;
  image.data = qvtest::RawData(QVCOLOR_ARGB8888, 2, 1, 8, pixels);
  // The same two pixels stored in 24-bit colour (image 8) and grey (image 9).
  qvtest::ImageEntry rgb = image, grey = image;
  rgb.id = 8;
  rgb.data = qvtest::RawData(QVCOLOR_RGB888, 2, 1, 8, {10, 20, 30, 40, 50, 60, 0, 0});
  grey.id = 9;
  grey.data = qvtest::RawData(QVCOLOR_GRAY8, 2, 1, 4, {15, 200, 0, 0});
  ASSERT_TRUE(
      folder.Write(kUID, "res.dat", qvtest::WriteImageResourceFile({image, rgb, grey}).bytes));
  ASSERT_TRUE(folder.Write(kUID, "text_en.dat",
                           qvtest::WriteStringFile({{1, u"Hello"}, {2, u"UI"}}).bytes));
  // A package with a camera and a screen-aligned quad under each element: at distance 1000 one
  // unit is one window pixel, the origin the window's centre, y upwards.
  static qvgltest::Mesh quads[2] = {qvgltest::Mesh::Rect(-240, 60, -40, 180),
                                    qvgltest::Mesh::Rect(80, 160, 120, 180)};
  static MAnimMesh meshes[2];
  for (int i = 0; i < 2; i++) {
    quads[i].Finish();
    quads[i].mesh.indices.lComponentCount = 1;
    quads[i].mesh.indices.lStride = 2;
    meshes[i] = quads[i].mesh;
  }
  MAnimCamera cam = {};
  cam.lCameraID = 1;
  cam.fFieldOfView = 1.2f;
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  MAnimMaterial mat = {};
  mat.lMaterialID = 1;
  mat.fOpacity = 1.0f;
  MAnimObject objs[2] = {};
  for (int i = 0; i < 2; i++) {
    objs[i].lObjectID = 10 + i;
    objs[i].lMeshIndex = i;
    objs[i].transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    objs[i].lDesignWidth = 320;
    objs[i].lDesignHeight = 240;
    objs[i].lProjectionMode = 1;
  }
  MAnim3DModel model = {};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = 2;
  model.pMeshes = meshes;
  model.lMaterialCount = 1;
  model.pMaterials = &mat;
  model.lObjectCount = 2;
  model.pObjects = objs;
  const std::vector<MByte> pkg = qvtest::WritePackage(&model, 1);
  ASSERT_FALSE(pkg.empty());
  ASSERT_TRUE(folder.Write(kUID, "model.bin", qvtest::Bytes(pkg.begin(), pkg.end())));
}

// The window's last frame.
std::vector<MByte> Frame(QVGL_HostWindow *win) {
  std::vector<MByte> px((size_t)kW * kH * 4);
  MBITMAP b = {};
  b.colorId = QVCOLOR_ARGB8888;
  b.width = kW;
  b.height = kH;
  b.pitch[0] = kW * 4;
  b.plane[0] = px.data();
  EXPECT_EQ(QVGLW_ReadHostFrame(win, &b), 0u);
  return px;
}

class InstanceOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    QvTestSetClock(Clock, nullptr);
    WriteLibrary(folder_);
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
  }
  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    if (cm_) QVCM_Destroy(cm_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  MRESULT Open(const QVUI_SyncProcs *sync = nullptr) {
    QVUI_AppInitParam ip = {};
    ip.pSyncProcs = sync;
    MRESULT res = QVUI_Create(cm_, &app_, &ip);
    if (res == 0) res = QVUI_RegisterUIFolder(app_, folder_.Path().c_str());
    const MRECT view = {0, 0, kW, kH};
    if (res == 0) res = QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view);
    return res;
  }
  // Steps until the instance is idle (at most n steps); the last result.
  MRESULT StepToIdle(int n = 20) {
    MRESULT res = 0;
    for (int i = 0; i < n && res != QVUI_STEP_IDLE; i++) {
      s_now += 40;
      res = QVUI_DoStep(app_);
    }
    return res;
  }

  qvtest::UIFolder folder_;
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr, app_ = nullptr;
};

TEST_F(InstanceOnMesa, BindsTheLibraryAndDraws) {
  ASSERT_EQ(Open(), 0u);
  EXPECT_NE(QVUI_GetAnimationEngine(app_), nullptr);
  EXPECT_EQ(QVUI_Initialized(app_), 1);
  MInt32 w = 0, h = 0;
  EXPECT_EQ(QVUI_GetSurfaceSize(app_, &kUID, &w, &h), 0u);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_GT(QVUI_GetModelID(app_, &kUID), 0);
  // Strings of the library's English file (the host has no string function).
  MWChar text[8] = {0};
  ASSERT_EQ(QVUI_LoadString(app_, &kUID, 1, text, 8), 0u);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"Hello");
  // A copy of the raw bitmap.
  MBITMAP bmp = {};
  ASSERT_EQ(QVUI_CreateBitmap(app_, &kUID, 7, &bmp), 0u);
  EXPECT_EQ(bmp.width, 2);
  EXPECT_EQ(bmp.height, 1);
  ASSERT_NE(bmp.plane[0], nullptr);
  // The second pixel (the image loader composes 32-bit textures in its own byte order).
  EXPECT_EQ(bmp.plane[0][5], 50);
  EXPECT_EQ(bmp.plane[0][7], 255);
  EXPECT_EQ(bmp.plane[0][4] + bmp.plane[0][6], 100);
  EXPECT_EQ(QVUI_DestroyBitmap(app_, &bmp), 0u);
  // In 24-bit colour the copy has bytes 0 and 2 of each pixel exchanged (and keeps its colour
  // ID); in grey every value is inverted: against the library's own bitmap of that colour.
  for (MUInt32 colour : {QVCOLOR_RGB888, QVCOLOR_GRAY8}) {
    const MDWord id = colour == QVCOLOR_RGB888 ? 8 : 9;
    ImageKey key = {};
    key.dwImageID = id;
    key.dwColorID = colour;
    MBITMAP *locked = nullptr;
    ASSERT_EQ(UIAPP_LockBitmap(app_, &kUID, &key, &locked), 0u) << std::hex << colour;
    MBITMAP copy = {};
    copy.colorId = colour;
    ASSERT_EQ(QVUI_CreateBitmap(app_, &kUID, id, &copy), 0u) << std::hex << colour;
    ASSERT_EQ(locked->colorId, colour);
    EXPECT_EQ(copy.colorId, colour);
    ASSERT_EQ(copy.width, locked->width);
    for (MInt32 x = 0; x < copy.width; x++) {
      const MByte *in = locked->plane[0], *out = copy.plane[0];
      if (colour == QVCOLOR_RGB888) {
        EXPECT_EQ(out[x * 3], in[x * 3 + 2]);
        EXPECT_EQ(out[x * 3 + 1], in[x * 3 + 1]);
        EXPECT_EQ(out[x * 3 + 2], in[x * 3]);
      } else {
        EXPECT_EQ(out[x], 255 - in[x]);
      }
    }
    EXPECT_EQ(UIAPP_UnlockBitmap(app_, &kUID, locked), 0u);
    EXPECT_EQ(QVUI_DestroyBitmap(app_, &copy), 0u);
  }
  // The texture manager starts with its default limit.
  EXPECT_EQ(QVUI_GetTextureSize(app_), 0x600000);

  // The first step draws; with nothing moving the instance goes idle.
  s_now += 40;
  EXPECT_EQ(QVUI_DoStep(app_), 0u);
  EXPECT_EQ(StepToIdle(), QVUI_STEP_IDLE);
  const std::vector<MByte> before = Frame(win_);

  // A deep suspend stops the steps; a resume draws the same frame again.
  EXPECT_EQ(QVUI_Suspend(app_, 1), 0u);
  EXPECT_EQ(QVUI_DoStep(app_), QVUI_STEP_SUSPENDED);
  EXPECT_EQ(QVUI_Resume(app_), 0u);
  ASSERT_EQ(QVUI_RefreshUI(app_), 0u);
  s_now += 40;
  EXPECT_EQ(QVUI_DoStep(app_), 0u);
  EXPECT_EQ(Frame(win_), before);
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, nullptr), MERR_INVALID_PARAM);
  const MRECT view = {0, 0, kW, kH};
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), MERR_BAD_STATE);
  EXPECT_EQ(QVUI_Destroy(app_), 0u);
  app_ = nullptr;
}

TEST_F(InstanceOnMesa, StartUpFailuresLeaveNoDisplay) {
  QVUI_AppInitParam ip = {};
  ASSERT_EQ(QVUI_Create(cm_, &app_, &ip), 0u);
  ASSERT_EQ(QVUI_RegisterUIFolder(app_, folder_.Path().c_str()), 0u);
  const MRECT view = {0, 0, kW, kH};
  const QVUI_UID unknown = {{9, 9, 9, 9}};
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &unknown, 2, win_, MNull, &view), MERR_BAD_STATE);
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 5, win_, MNull, &view), MERR_UNSUPPORTED);
  MInt32 three = 3;
  ASSERT_EQ(QVUI_SetProp(app_, QVUI_PROP_ANTIALIAS, &three, 4), 0u);
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), MERR_UNSUPPORTED);
  MInt32 zero = 0;
  ASSERT_EQ(QVUI_SetProp(app_, QVUI_PROP_ANTIALIAS, &zero, 4), 0u);
  MInt32 five = 5;
  ASSERT_EQ(QVUI_SetProp(app_, QVUI_PROP_EGL_FORMAT, &five, 4), 0u);
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), MERR_UNSUPPORTED);
  MInt32 one = 1;
  ASSERT_EQ(QVUI_SetProp(app_, QVUI_PROP_EGL_FORMAT, &one, 4), 0u);
  folder_.Remove(kUID, "xul.xbl");
  EXPECT_EQ(QVUI_InitDisplayParam(app_, &kUID, 2, win_, MNull, &view), QVUI_ERR_XBL_NOT_EXIST);
  EXPECT_EQ(QVUI_GetAnimationEngine(app_), nullptr);
  EXPECT_EQ(QVUI_GetTextureSize(app_), 0);
  EXPECT_EQ(QVUI_DoStep(app_), 0u);
}

TEST_F(InstanceOnMesa, TopPanelThroughTheLibrary) {
  ASSERT_EQ(Open(), 0u);
  struct Log {
    int messages = 0;
  } log;
  auto proc = [](MHandle user, MDWord, QVUI_MsgParam, QVUI_MsgParam) -> MInt32 {
    ((Log *)user)->messages++;
    return 0;
  };
  MHandle panel = nullptr;
  EXPECT_EQ(QVUW_Create(app_, &kUID, 99, proc, &log, &panel), MERR_INVALID_PARAM);
  ASSERT_EQ(QVUW_Create(app_, &kUID, 1, proc, &log, &panel), 0u);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(QVUW_GetID(panel), 1u);
  EXPECT_EQ(QVUW_GetUserData(panel), (MHandle)&log);
  EXPECT_EQ(QVUI_GetActivePanel(app_), panel);
  EXPECT_TRUE(QVUW_IsVisible(panel, 1));
  ASSERT_EQ(QVUW_GetSubCount(panel), 1);
  MHandle sub = QVUW_GetSubWidget(panel, 2);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(QVUW_GetParent(sub), panel);
  EXPECT_TRUE(QVUW_IsVisible(sub, 1));
  s_now += 40;
  EXPECT_EQ(QVUI_DoStep(app_), 0u);
  EXPECT_EQ(StepToIdle(), QVUI_STEP_IDLE);
  // Each element at twice its rectangle: the colour element's red fills (80, 60)-(280, 180)
  // exactly, the picture (its two pixels scaled, left darker than right) (400, 60)-(440, 80);
  // everything else stays black.
  const std::vector<MByte> f = Frame(win_);
  auto pixel = [&f](int x, int y) {
    const MByte *p = &f[((size_t)y * kW + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const MRECT red = {80, 60, 280, 180}, picture = {400, 60, 440, 80};
  const std::array<int, 4> kRed = {255, 0, 0, 255}, kBlack = {0, 0, 0, 255};
  int wrong = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      const std::array<int, 4> px = pixel(x, y);
      const bool inRed = x >= red.left && x < red.right && y >= red.top && y < red.bottom;
      const bool inPicture =
          x >= picture.left && x < picture.right && y >= picture.top && y < picture.bottom;
      if (inRed ? px != kRed : inPicture ? px == kBlack || px[0] == 255 : px != kBlack) wrong++;
    }
  EXPECT_EQ(wrong, 0);
  const std::array<int, 4> left = pixel(401, 70), right = pixel(438, 70);
  EXPECT_LT(left[0] + left[1] + left[2], right[0] + right[1] + right[2]);
  // A touch-down names the element under it: the panel's colour element, then the picture.
  const struct {
    MInt32 x, y;
    MHandle widget;
  } touches[] = {{100, 80, panel}, {410, 70, sub}};
  for (const auto &t : touches) {
    ASSERT_EQ(QVUI_InjectSysMessage(app_, QVUI_MSG_TOUCH_DOWN, t.x, t.y), 0u);
    s_now += 40;
    QVUI_DoStep(app_);
    QVUI_ElementRef hit = {};
    ASSERT_EQ(QVUI_GetProp(app_, QVUI_PROP_HIT_ELEMENT, &hit, sizeof(hit)), 0u) << t.x;
    EXPECT_EQ(hit.hWidget, t.widget) << t.x;
    EXPECT_EQ(hit.dwElementID, 1u) << t.x;
    ASSERT_EQ(QVUI_InjectSysMessage(app_, QVUI_MSG_TOUCH_UP, t.x, t.y), 0u);
    StepToIdle();
  }
  // Destroying the sub-widget, then the panel, leaves an instance that destroys cleanly.
  EXPECT_EQ(QVUW_Destroy(sub), 0u);
  EXPECT_EQ(QVUW_GetSubCount(panel), 0);
  EXPECT_EQ(QVUW_Destroy(panel), 0u);
  EXPECT_EQ(QVUI_GetActivePanel(app_), nullptr);
}

// The host's synchronisation functions over POSIX semaphores and mutexes, in the host's order.
MRESULT SemCreate(MHandle *ph, MInt32 initial, MInt32) {
  sem_t *s = new sem_t;
  sem_init(s, 0, (unsigned)initial);
  *ph = s;
  return 0;
}
MRESULT SemDestroy(MHandle h) {
  sem_destroy((sem_t *)h);
  delete (sem_t *)h;
  return 0;
}
MRESULT SemWait(MHandle h, MInt32, MInt32 *out) {
  while (sem_wait((sem_t *)h) != 0) {
  }
  if (out) *out = 0;
  return 0;
}
MRESULT SemRelease(MHandle h) {
  sem_post((sem_t *)h);
  return 0;
}
MRESULT MutexCreate(MHandle *ph) {
  pthread_mutex_t *m = new pthread_mutex_t;
  pthread_mutex_init(m, nullptr);
  *ph = m;
  return 0;
}
MRESULT MutexDestroy(MHandle h) {
  pthread_mutex_destroy((pthread_mutex_t *)h);
  delete (pthread_mutex_t *)h;
  return 0;
}
MRESULT MutexLock(MHandle h) {
  pthread_mutex_lock((pthread_mutex_t *)h);
  return 0;
}
MRESULT MutexUnlock(MHandle h) {
  pthread_mutex_unlock((pthread_mutex_t *)h);
  return 0;
}
const QVUI_SyncProcs kHostSync = {SemCreate,   SemDestroy,   SemWait,   SemRelease,
                                  MutexCreate, MutexDestroy, MutexLock, MutexUnlock};

constexpr auto kDeadline = std::chrono::seconds(20);

TEST_F(InstanceOnMesa, AsynchronouslyOnTheHostsRenderThread) {
  // The frame a synchronous instance draws of the library.
  ASSERT_EQ(Open(), 0u);
  s_now += 40;
  ASSERT_EQ(QVUI_DoStep(app_), 0u);
  const std::vector<MByte> wanted = Frame(win_);
  ASSERT_EQ(QVUI_Destroy(app_), 0u);
  app_ = nullptr;

  ASSERT_EQ(Open(&kHostSync), 0u);
  MHandle app = app_;
  std::future<MRESULT> loop =
      std::async(std::launch::async, [app] { return QVUI_Run(app, nullptr, nullptr); });
  // The engine answers once its GL side stands on the render thread.
  auto ready = std::async(std::launch::async, [app] { return QVUI_Initialized(app); });
  ASSERT_EQ(ready.wait_for(kDeadline), std::future_status::ready) << "the GL side never stands";
  EXPECT_EQ(ready.get(), 1);
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  // Steps build frames for the render thread: 0 once a frame was handed over, 0x80000002 while
  // the thread has not drawn the last one yet.
  int built = 0;
  while (built < 3 && std::chrono::steady_clock::now() < end) {
    s_now += 40;
    QVUI_RefreshUI(app_);
    const MRESULT res = QVUI_DoStep(app_);
    ASSERT_TRUE(res == 0 || res == QVUI_STEP_BUSY || res == QVUI_STEP_IDLE) << std::hex << res;
    if (res == 0) built++;
  }
  EXPECT_EQ(built, 3);
  // The render thread presents what the synchronous instance drew.
  bool same = false;
  while (!same && std::chrono::steady_clock::now() < end) {
    same = win_->hasFrame && Frame(win_) == wanted;
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(same) << win_->hasFrame;
  // Destroying the instance while the loop runs ends the loop.
  auto destroyed = std::async(std::launch::async, [app] { return QVUI_Destroy(app); });
  ASSERT_EQ(destroyed.wait_for(kDeadline), std::future_status::ready) << "destroy hangs";
  EXPECT_EQ(destroyed.get(), 0u);
  app_ = nullptr;
  ASSERT_EQ(loop.wait_for(kDeadline), std::future_status::ready) << "the loop hangs";
  loop.get();
}

}  // namespace
