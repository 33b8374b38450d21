// Pixel-test helpers of the UI core on Mesa: an instance whose display (through the test seam) is
// a real engine on a host window with a package of white quads, and read-back probes.
//
// The camera stands at (0, 0, 1000) with tan(fov / 2) = 0.75: a 400-unit quad at the origin
// covers 19 pixels of the 64 x 48 window; the probes sit 5 pixels off the centre, in its
// quarters. The window's row 0 is its bottom row.
#ifndef QVUI_UI_CORE_GL_UIGL_TESTUTIL_H
#define QVUI_UI_CORE_GL_UIGL_TESTUTIL_H

#include <gtest/gtest.h>
#include <math.h>

#include <deque>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine/qvae_model.h"
#include "engine/qvae_prop.h"
#include "engine_package.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "qvui/qvui.h"
#include "ui/core/uiapp.h"

namespace uigltest {

using qvgltest::Rgba;
constexpr MInt32 kW = 64;
constexpr MInt32 kH = 48;
constexpr MInt32 kL = kW / 2 - 5, kR = kW / 2 + 5, kB = kH / 2 - 5, kT = kH / 2 + 5;
const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
           kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

inline MDWord &Now() {
  static MDWord now = 5000;
  return now;
}
inline MDWord Clock(MVoid *) {
  return Now();
}

// Quads of the package: object IDs 10, 11, ... each a white quad x0..x1 by y0..y1 at z = 0.
struct Quad {
  MFloat x0, y0, x1, y1;
};

class UIOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    QvTestSetClock(Clock, nullptr);
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
    ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u);
    QVUI_AppInitParam ip = {};
    ip.hUserData = this;
    ip.fnDrawText = drawText_;
    ASSERT_EQ(QVUI_Create(cm_, &app_, &ip), 0u);
  }
  void TearDown() override {
    if (app_) QVUI_Destroy(app_);
    if (engine_) vt_->Destroy(engine_);
    if (stream_) MStreamClose(stream_);
    if (cm_) QVCM_Destroy(cm_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  // The engine on the window with the quads' package, given to the instance as its display.
  // With colours, quad i has a material of colour i (else all share a white one). A projection
  // mode other than 0 makes the objects screen-aligned and the camera orthographic.
  void Start(const std::vector<Quad> &quads, MFloat ratio = 1.0f,
             const std::vector<Rgba> &colours = {}, MInt32 projection = 0) {
    static MAnimCamera cam = {};
    cam.lCameraID = 1;
    cam.fFieldOfView = 2.0f * atanf(0.75f);
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    cam.lProjectionType = projection ? 1 : 0;
    meshes_.clear();
    std::vector<MAnimMesh> meshRecs;
    std::vector<MAnimObject> objs;
    std::vector<MAnimMaterial> mats(colours.empty() ? 1 : colours.size());
    for (size_t i = 0; i < mats.size(); i++) {
      MAnimMaterial &mat = mats[i];
      mat = {};
      mat.lMaterialID = 1 + (MInt32)i;
      mat.fOpacity = 1.0f;
      const Rgba c = colours.empty() ? kWhite : colours[i];
      mat.afDiffuse[0] = c.r / 255.0f;
      mat.afDiffuse[1] = c.g / 255.0f;
      mat.afDiffuse[2] = c.b / 255.0f;
    }
    for (size_t i = 0; i < quads.size(); i++) {
      meshes_.push_back(qvgltest::Mesh::Rect(quads[i].x0, quads[i].y0, quads[i].x1, quads[i].y1));
      qvgltest::Mesh &m = meshes_.back();
      m.Finish();
      m.mesh.indices.lComponentCount = 1;
      m.mesh.indices.lStride = 2;
      meshRecs.push_back(m.mesh);
      MAnimObject o = {};
      o.lObjectID = 10 + (MInt32)i;
      o.lMeshIndex = (MInt32)i;
      o.lMaterialIndex = colours.empty() ? 0 : (MInt32)i;
      o.lProjectionMode = projection;
      o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      o.lDesignWidth = kW;
      o.lDesignHeight = kH;
      objs.push_back(o);
    }
    MAnim3DModel model = {};
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = (MInt32)meshRecs.size();
    model.pMeshes = meshRecs.data();
    model.lMaterialCount = (MInt32)mats.size();
    model.pMaterials = mats.data();
    model.lObjectCount = (MInt32)objs.size();
    model.pObjects = objs.data();
    pkg_ = qvtest::WritePackage(&model, 1);
    ASSERT_FALSE(pkg_.empty());
    MVoid *obj = nullptr;
    ASSERT_EQ(QVCM_CreateComponent(cm_, QVAE_CLASS_ENGINE, &obj), 0u);
    engine_ = obj;
    vt_ = *(const QVAE_Interface **)engine_;
    QVAE_INIT_PARAM p = {};
    p.hNativeWindow = win_;
    p.viewport[2] = kW;
    p.viewport[3] = kH;
    p.fXRatio = p.fYRatio = ratio;
    p.pixelFormat = 1;
    p.lEGLEnable = 1;
    ASSERT_EQ(vt_->Init(engine_, &p), 0u);
    const MRESULT gl = QVGL_QVAE_RegisterES(engine_);
    ASSERT_TRUE(gl == 0 || gl == QVGL_WARN_CONFIG_DIFFERS) << std::hex << gl;
    MInt32 pacing[2] = {0, 0};
    vt_->SetProp(engine_, QVAE_PROP_FRAME_PACING, pacing, sizeof(pacing));
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), (MInt32)pkg_.size());
    ASSERT_EQ(vt_->AttachRes(engine_, stream_, &res_), 0u);
    UIAPP_TestDisplay d = {};
    d.engine = engine_;
    d.nativeWindow = win_;
    d.displayType = 2;
    ASSERT_EQ(UIAPP_TestSetDisplay(app_, &d), 0u);
    UIAPP_SetRatio(app_, ratio, ratio);
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(vt_->CreateObject(engine_, res_, 1, id, &o), 0u) << id;
    // Nearest texels, so that each probe reads one texel's exact colour.
    MInt32 nearest = 0;
    EXPECT_EQ(vt_->SetObjectProp(engine_, o, 0x1033, &nearest, 4), 0u);
    return o;
  }
  MRESULT Show(QVAE_Object o, MInt32 visible) {
    return vt_->SetObjectProp(engine_, o, 0x1009, &visible, 4);
  }
  // Draws a frame.
  void Draw() {
    Now() += 20;
    MInt32 one = 1;
    ASSERT_EQ(vt_->SetProp(engine_, QVAE_PROP_REFRESH, &one, 4), 0u);
    ASSERT_EQ(vt_->DoStep(engine_), 0u);
  }
  static Rgba At(MInt32 x, MInt32 y) { return qvgltest::ReadPixel(x, y); }

  QVUI_FnDrawText drawText_ = nullptr;  // set before SetUp runs to give the instance one
  QVGL_HostWindow *win_ = nullptr;
  MHandle cm_ = nullptr, app_ = nullptr, engine_ = nullptr;
  const QVAE_Interface *vt_ = nullptr;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  std::vector<MByte> pkg_;
  std::deque<qvgltest::Mesh> meshes_;
};

// Pixels of a 32-bit bitmap: bytes R, G, B, A.
inline std::vector<MByte> Rgba8(std::initializer_list<Rgba> px) {
  std::vector<MByte> out;
  for (const Rgba &p : px) out.insert(out.end(), {(MByte)p.r, (MByte)p.g, (MByte)p.b, (MByte)p.a});
  return out;
}

}  // namespace uigltest

#endif
