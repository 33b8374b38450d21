// The frame step on Mesa: a scene drawn through DoStep into a pbuffer reads back right, and a
// moved object's pixels move between frames.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/qvae_engine_testutil.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "engine_package.h"

#if !defined(__arm__)
#include <GLES2/gl2.h>
#endif

using namespace qvaetest;

namespace {

#if !defined(__arm__)
struct Pixel {
  int r, g, b;
};
Pixel At(MInt32 x, MInt32 y) {
  MByte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}
#endif

TEST(StepOnMesa, AColouredQuadIsDrawnAndMovesWithItsObject) {
#if defined(__arm__)
  GTEST_SKIP() << "no GL driver under qemu";
#else
  // Camera at (0, 0, 1000) looking at the origin, tan(fov / 2) = 0.5: the 64 x 48 view shows
  // about +-666 x +-500 units at z = 0. A 400 x 400 red quad in the middle.
  MAnimCamera cam = {};
  cam.lCameraID = 1;
  cam.fFieldOfView = 2.0f * atanf(0.5f);
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  float pos[12] = {-200, -200, 0, 200, -200, 0, 200, 200, 0, -200, 200, 0};
  MUInt16 idx[6] = {0, 1, 2, 0, 2, 3};
  MAnimMesh mesh = {};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices = {GL_UNSIGNED_SHORT, 1, 2, {idx}};
  mesh.positions = {GL_FLOAT, 3, 12, {pos}};
  MAnimMaterial mat = {};
  mat.fOpacity = 1.0f;
  mat.afDiffuse[0] = 1.0f;
  MAnimObject obj = {};
  obj.lObjectID = 10;
  obj.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
  obj.lDesignWidth = 64;
  obj.lDesignHeight = 48;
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
  std::vector<MByte> pkg = qvtest::WritePackage(&model, 1);
  ASSERT_FALSE(pkg.empty());

  QVGL_HostWindow *win = QVGLW_CreateHostWindow(64, 48, QVCOLOR_ARGB8888);
  ASSERT_NE(win, nullptr);
  {
    EngineFixture f;
    ASSERT_TRUE(f.Create(false));
    QVAE_INIT_PARAM p = InitParam(64, 48);
    p.hNativeWindow = win;
    p.pixelFormat = 1;
    ASSERT_EQ(f.vt->Init(f.e, &p), 0u);
    const MRESULT r = QVGL_QVAE_RegisterES(f.e);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << std::hex << r;
    f.e->pacing.lMode = 0;
    MStream s = MStreamOpenFromMemoryBlock(pkg.data(), static_cast<MInt32>(pkg.size()));
    MInt32 res = 0;
    ASSERT_EQ(f.vt->AttachRes(f.e, s, &res), 0u);
    QVAE_Object o = nullptr;
    ASSERT_EQ(f.vt->CreateObject(f.e, res, 1, 10, &o), 0u);
    ASSERT_EQ(f.vt->DoStep(f.e), 0u);
    const Pixel centre = At(32, 24), corner = At(1, 1);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 50);
    EXPECT_LT(corner.r, 50);  // the clear colour, black
    // Unchanged: nothing to do.
    EXPECT_EQ(f.vt->DoStep(f.e), 0x10001u);
    // Moved right by 400 units: the centre clears, the right part turns red.
    o->base.fTransX = 400.0f;
    o->lTransformDirty = 1;
    f.e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT;
    ASSERT_EQ(f.vt->DoStep(f.e), 0u);
    EXPECT_LT(At(32, 24).r, 50);
    EXPECT_GT(At(52, 24).r, 200);
    ASSERT_EQ(f.vt->DestroyObject(f.e, o), 0u);
    f.Destroy();
    MStreamClose(s);
  }
  QVGLW_DestroyHostWindow(win);
#endif
}

}  // namespace
