// Scene objects, camera nodes and model resources, on a model package written with the
// project's writer: screen rectangles against hand-computed values, camera sharing, the look-at
// camera, object properties, draw order, lookup by element and the clean-up rules.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "engine/qvae_engine_testutil.h"
#include "engine/qvae_object.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

using namespace qvaetest;

namespace {

// The fixture model. Both cameras sit at (0, 0, 1000) looking at the origin with +y up (rotation
// x 90 degrees, scale y 1000 = the distance to the target); tan(fov / 2) = 0.5. Camera 1 is
// perspective, camera 2 orthographic. The mesh is a 200 x 100 rectangle around the origin.
struct Fixture {
  MAnimCamera cams[2] = {};
  MAnimLight light = {};
  MAnimMesh mesh = {};
  float positions[12] = {-100, -50, 0, 100, -50, 0, 100, 50, 0, -100, 50, 0};
  MUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
  MAnimMaterial mat = {};
  MAnimObject objs[6] = {};
  MInt32 lightIdx[1] = {0};
  MAnimBend bends[2] = {};
  MInt32 bendObjs0[1] = {14};
  MInt32 bendObjs1[1] = {15};
  MAnim3DModel model = {};

  Fixture() {
    const S3DMOTIONDATA camT = {1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    for (int i = 0; i < 2; ++i) {
      cams[i].lCameraID = i + 1;
      cams[i].lProjectionType = i;
      cams[i].fFieldOfView = 2.0f * atanf(0.5f);
      cams[i].fFar = 5000;
      cams[i].fNear = 1;
      cams[i].transform = camT;
    }
    light.lLightID = 7;
    light.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 500};
    mesh.lVertexCount = 4;
    mesh.lTriangleCount = 2;
    mesh.indices = {0x1403, 3, 2, {indices}};
    mesh.positions = {0x1406, 3, 12, {positions}};
    mat.lMaterialID = 1;
    mat.fOpacity = 0.8f;
    mat.afDiffuse[0] = 0.5f;
    mat.afDiffuse[1] = 0.25f;
    mat.afDiffuse[2] = 1.0f;
    const MInt32 ids[6] = {10, 11, 12, 13, 14, 15};
    const MInt32 modes[6] = {0, 0, 1, 5, 0, 0};
    for (int i = 0; i < 6; ++i) {
      MAnimObject &o = objs[i];
      o.lObjectID = ids[i];
      o.lProjectionMode = modes[i];
      o.lCameraIndex = ids[i] == 12 ? 1 : 0;
      o.lMaterialIndex = 0;
      o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
      o.lDesignWidth = 480;
      o.lDesignHeight = 800;
    }
    objs[0].plLightIndices = lightIdx;
    objs[0].lLightCount = 1;
    bends[0].lBendID = 0;  // a bad record: objects it names cannot be made
    bends[0].lObjectCount = 1;
    bends[0].plObjectIDs = bendObjs0;
    bends[1].lBendID = 3;
    bends[1].lObjectCount = 1;
    bends[1].plObjectIDs = bendObjs1;
    bends[1].fAmount = 0.5f;
    model.lHead = 1500;
    model.lCameraCount = 2;
    model.pCameras = cams;
    model.lLightCount = 1;
    model.pLights = &light;
    model.lMeshCount = 1;
    model.pMeshes = &mesh;
    model.lObjectCount = 6;
    model.pObjects = objs;
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    model.lBendCount = 2;
    model.pBends = bends;
  }
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture fx;
    pkg_ = WritePackage(&fx.model, 1);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(true, 480, 800, 1.0f));
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_NE(stream_, nullptr);
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
  }
  void TearDown() override {
    f_.Destroy();
    MStreamClose(stream_);
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, id, &o), 0u) << id;
    return o;
  }
  void Rect(QVAE_Object o, MFloat r[4], MDWord id = 0x1007) {
    ASSERT_EQ(f_.vt->GetObjectProp(f_.e, o, id, r, 16), 0u);
  }
  void ExpectRect(QVAE_Object o, MFloat l, MFloat t, MFloat r, MFloat b, MDWord id = 0x1007) {
    MFloat got[4];
    Rect(o, got, id);
    EXPECT_NEAR(got[0], l, 0.01f);
    EXPECT_NEAR(got[1], t, 0.01f);
    EXPECT_NEAR(got[2], r, 0.01f);
    EXPECT_NEAR(got[3], b, 0.01f);
  }
  MRESULT Set(QVAE_Object o, MDWord id, const void *v, MInt32 size) {
    return f_.vt->SetObjectProp(f_.e, o, id, const_cast<void *>(v), size);
  }
  EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
};

TEST_F(SceneTest, ResourcesAndObjectLookups) {
  MInt32 second = 0;
  EXPECT_EQ(f_.vt->AttachRes(f_.e, nullptr, &second), 2u);
  EXPECT_EQ(f_.vt->AttachRes(f_.e, stream_, nullptr), 2u);
  ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &second), 0u);
  EXPECT_EQ(second, res_ + 1);
  QVAE_Object o = nullptr;
  EXPECT_EQ(f_.vt->CreateObject(f_.e, 99, 1, 10, &o), 2u);    // no such resource
  EXPECT_NE(f_.vt->CreateObject(f_.e, res_, 5, 10, &o), 0u);  // no such model
  EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 5, 10, &o), 2u);  // the failed read stays empty
  EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 77, &o), 2u);  // no such object
  EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 13, &o), 2u);  // projection mode 5
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(f_.e->lObjectSerial, 5);
  EXPECT_EQ(f_.e->pObjectHead, nullptr);
  EXPECT_EQ(f_.vt->DetachRes(f_.e, second), 0u);
  EXPECT_EQ(f_.vt->DetachRes(f_.e, second), 2u);
}

TEST_F(SceneTest, ObjectStartsFromItsModelRecords) {
  QVAE_Object o = Make(10);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->lSerial, 1);
  EXPECT_EQ(o->lObjectID, 10);
  EXPECT_EQ(o->fAlphaTest, -1.0f);
  EXPECT_EQ(o->lVisible, 1);
  EXPECT_EQ(o->lFilter, 1);
  EXPECT_EQ(o->lUIWidth, 480);
  EXPECT_FLOAT_EQ(o->colorCurrent[0], 0.5f);
  EXPECT_FLOAT_EQ(o->colorCurrent[3], 0.8f);
  EXPECT_EQ(o->lLightCount, 1);
  ASSERT_NE(o->pLight, nullptr);
  EXPECT_EQ(o->pLight->lLightID, 7);
  EXPECT_FLOAT_EQ(o->pLight->worldMatrix.m[14], 500.0f);
  EXPECT_FLOAT_EQ(o->boundCentre[0], 0.0f);
  EXPECT_NEAR(o->fBoundRadius, sqrtf(100 * 100 + 50 * 50), 1e-3);
  EXPECT_FLOAT_EQ(o->farthest[0], -100.0f);  // the first of the four equally far corners
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_CREATE_OBJECT, 0u);
  MInt32 count = 0;
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, o, 0x1001, &count, 4), 0u);
  EXPECT_EQ(count, 4);
  // Screen-aligned objects take their UI size from the viewport and the ratios.
  QVAE_Object s = Make(12);
  EXPECT_EQ(s->lUIWidth, 480);
  EXPECT_EQ(s->lUIHeight, 800);
}

// Perspective camera, UI 480 x 800 (aspect 0.6 < 1.5): half height 1000 * 0.5 / 1.5 = 333.33,
// half width 333.33 * 0.6 = 200. The rectangle x -100..100, y -50..50 at the target plane maps to
// horizontal fractions 0.25..0.75 and vertical 0.425..0.575 of the 480 x 800 viewport.
TEST_F(SceneTest, ScreenRectanglesFollowMovesAndCameraChanges) {
  QVAE_Object a = Make(10);
  QVAE_Object b = Make(11);
  ExpectRect(a, 120, 340, 360, 460);
  ExpectRect(b, 120, 340, 360, 460);

  // A relative move of 50 along x: 0.375..0.875.
  const S3DMOTIONDATA dx = {1, 1, 1, 0, 0, 0, 50, 0, 0};
  ASSERT_EQ(Set(a, 0x102E, &dx, 36), 0u);
  ExpectRect(a, 180, 340, 420, 460);
  ExpectRect(a, 180, 340, 420, 460, 0x100C);  // the static rectangle moved too

  // Halfway to the camera everything doubles: x -200..200, y -100..100.
  const S3DMOTIONDATA z = {1, 1, 1, 0, 0, 0, 0, 0, 500};
  ASSERT_EQ(Set(a, 0x102D, &z, 36), 0u);
  ExpectRect(a, 0, 280, 480, 520);
  MInt32 ir[4];
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x100B, ir, 16), 0u);
  EXPECT_EQ(ir[0], 0);
  EXPECT_EQ(ir[2], 480);
  EXPECT_EQ(ir[3], 520);

  // A 2D offset of {10, 20} shifts right by 10 and down by 20.
  const MInt32 off[2] = {10, 20};
  ASSERT_EQ(Set(a, 0x1014, off, 8), 0u);
  ExpectRect(a, 10, 300, 490, 540);
  ASSERT_EQ(Set(a, 0x1016, off, 0), 0u);

  // The camera moves 100 along x; both objects share its node: b now spans -200..0 of -200..200.
  const MFloat cam[7] = {90, 0, 0, 100, 0, 1000, 2.0f * atanf(0.5f) * 180.0f / QVAE_PI_F};
  ASSERT_EQ(Set(a, 0x1034, cam, 28), 0u);
  ExpectRect(b, 0, 340, 240, 460);
  MFloat back[7];
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, b, 0x1034, back, 28), 0u);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(back[i], cam[i], 1e-4) << i;
}

// Orthographic camera at distance 1000: half extents are the UI size itself (480 x 800), so x
// -100..100 gives 380/960..580/960 of 480 and y -50..50 gives 750/1600..850/1600 of 800.
TEST_F(SceneTest, OrthographicScreenRectangle) {
  QVAE_Object s = Make(12);
  ExpectRect(s, 190, 375, 290, 425);
}

// Pixel offsets: with m = 1 (every vertex on the target plane) one pixel is 2 * 200 / 480 to the
// right and 2 * 333.33 / 800 down, both 0.8333.
TEST_F(SceneTest, PixelOffsetsBecome3DMoves) {
  QVAE_Object a = Make(10);
  MFloat v[2];
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x101A, v, 8), 0u);
  EXPECT_NEAR(v[0], 0.8333f, 1e-3);
  EXPECT_NEAR(v[1], -0.8333f, 1e-3);
  MFloat x[2] = {0, 12345.0f};
  EXPECT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x1032, x, 2), 2u);  // smaller than what it writes
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x1032, x, 8), 0u);
  EXPECT_NEAR(x[0], 0.8333f, 1e-3);
  EXPECT_EQ(x[1], 12345.0f);  // only 4 bytes are written
  MInt32 q[5] = {6, 12, 0, 0, 0};
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2007, q, 20), 0u);
  MFloat out[3];
  memcpy(out, &q[2], sizeof(out));
  EXPECT_NEAR(out[0], 5.0f, 1e-3);
  EXPECT_NEAR(out[1], -10.0f, 1e-3);

  // Moving by {48, 80} pixels moves the rectangle 48 right and 80 down.
  const MInt32 px[2] = {48, 80};
  ASSERT_EQ(Set(a, 0x2001, px, 8), 0u);
  ExpectRect(a, 168, 420, 408, 540);
  MFloat t[9];
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x102D, t, 36), 0u);
  EXPECT_NEAR(t[6], 40.0f, 1e-3);
  EXPECT_NEAR(t[7], -66.667f, 1e-2);
  // Accumulated: a further {-48, -80} (as floats) brings it back.
  const MFloat back[2] = {-48, -80};
  ASSERT_EQ(Set(a, 0x102B, back, 8), 0u);
  ExpectRect(a, 120, 340, 360, 460);
}

TEST_F(SceneTest, ScreenAlignedOffsetsAreInUIUnits) {
  // Ratio 2: the UI is 240 x 400 and offsets are divided by the ratio.
  f_.e->fXRatio = f_.e->fYRatio = 2.0f;
  QVAE_Object s = Make(12);
  EXPECT_EQ(s->lUIWidth, 240);
  EXPECT_EQ(s->lUIHeight, 400);
  // Orthographic: half width 240, half height 400; one pixel is 2 * 240 / 240 = 2 units, in UI
  // units 1.
  MFloat v[2];
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, s, 0x101A, v, 8), 0u);
  EXPECT_NEAR(v[0], 1.0f, 1e-4);
  EXPECT_NEAR(v[1], -1.0f, 1e-4);
  const MFloat cam[7] = {90, 0, 0, 0, 0, 1000, 30};
  EXPECT_EQ(Set(s, 0x1034, cam, 28), 2u);  // screen-aligned objects keep their camera
}

TEST_F(SceneTest, CameraNodesAreSharedAndFreedWithTheirLastObject) {
  QVAE_Object a = Make(10);
  QVAE_Object b = Make(11);
  QVAE_Camera ca = nullptr, cb = nullptr;
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2005, &ca, sizeof(ca)), 0u);
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, b, 0x2005, &cb, sizeof(cb)), 0u);
  ASSERT_NE(ca, nullptr);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(ca->lRefCount, 2);
  EXPECT_EQ(f_.vt->DestroyCamera(f_.e, ca), 3u);  // belongs to objects

  // A copy made by CreateCamera is not counted; objects moved onto it keep it alive.
  QVAE_Camera copy = nullptr;
  ASSERT_EQ(f_.vt->CreateCamera(f_.e, ca, &copy), 0u);
  EXPECT_EQ(copy->lRefCount, -1);
  EXPECT_EQ(copy->lSerial, 2);
  ASSERT_EQ(Set(b, 0x2005, &copy, sizeof(copy)), 0u);
  EXPECT_EQ(ca->lRefCount, 1);
  EXPECT_EQ(f_.vt->DestroyCamera(f_.e, copy), 3u);
  ASSERT_EQ(Set(b, 0x2005, &ca, sizeof(ca)), 0u);
  EXPECT_EQ(f_.vt->DestroyCamera(f_.e, copy), 0u);
  QVAE_Camera none = nullptr;
  EXPECT_EQ(Set(b, 0x2005, &none, sizeof(none)), 2u);

  ASSERT_EQ(f_.vt->DestroyObject(f_.e, a), 0u);
  EXPECT_EQ(f_.e->pCameras, ca);
  EXPECT_EQ(ca->lRefCount, 1);
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, b), 0u);
  EXPECT_EQ(f_.e->pCameras, nullptr);
  EXPECT_EQ(f_.vt->CreateCamera(f_.e, nullptr, &copy), 2u);
}

struct LookAtCase {
  const char *name;
  MFloat eye[3], target[3], up[3];
};

TEST_F(SceneTest, LookAtCameraRoundTrips) {
  QVAE_Object a = Make(10);
  Fixture fx;
  const LookAtCase cases[] = {
      {"down the z axis", {0, 0, 1000}, {0, 0, 0}, {0, 1, 0}},
      {"oblique", {100, 200, 300}, {-50, 0, 100}, {0, 1, -1}},
      {"horizontal, up along y", {0, 0, 0}, {10, 0, 0}, {0, 2, 0}},
      {"looking up", {5, 5, 5}, {5, 5, 50}, {1, 0, 0}},
      {"upside down", {0, 0, 100}, {0, 0, 0}, {0, -1, 0}},
  };
  for (const LookAtCase &c : cases) {
    QVAE_CameraLookAt v = {};
    v.fFieldOfView = 60;
    v.fFar = 4000;
    v.fNear = 2;
    memcpy(v.eye, c.eye, sizeof(v.eye));
    memcpy(v.target, c.target, sizeof(v.target));
    memcpy(v.up, c.up, sizeof(v.up));
    v.pRecord = &fx.cams[0];
    ASSERT_EQ(Set(a, 0x2004, &v, sizeof(v)), 0u) << c.name;
    QVAE_CameraLookAt g = {};
    ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2004, &g, sizeof(g)), 0u);
    EXPECT_NEAR(g.fFieldOfView, 60.0f, 1e-3);
    EXPECT_EQ(g.fFar, 4000.0f);
    EXPECT_EQ(g.pRecord, &fx.cams[0]);
    MFloat fw[3], gf[3], up[3];
    MFloat fl = 0, gl = 0, ul = 0;
    for (int k = 0; k < 3; ++k) {
      fw[k] = c.target[k] - c.eye[k];
      gf[k] = g.target[k] - g.eye[k];
      up[k] = c.up[k];
      fl += fw[k] * fw[k];
      gl += gf[k] * gf[k];
      ul += up[k] * up[k];
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(g.eye[k], c.eye[k], 0.01f) << c.name;
      EXPECT_NEAR(gf[k] / sqrtf(gl), fw[k] / sqrtf(fl), 0.01f) << c.name;
      EXPECT_NEAR(g.up[k], up[k] / sqrtf(ul), 0.01f) << c.name;
    }
  }
  // Refusals leave the camera as it is.
  QVAE_CameraLookAt bad = {};
  const QVAE_CameraLookAt good = {60, 4000, 2, {0, 0, 10}, {0, 0, 0}, {0, 1, 0}, &fx.cams[0]};
  struct {
    const char *name;
    void (*change)(QVAE_CameraLookAt *);
  } refusals[] = {
      {"no record", [](QVAE_CameraLookAt *v) { v->pRecord = nullptr; }},
      {"fov 0", [](QVAE_CameraLookAt *v) { v->fFieldOfView = 0; }},
      {"fov 180", [](QVAE_CameraLookAt *v) { v->fFieldOfView = 180; }},
      {"eye at target", [](QVAE_CameraLookAt *v) { v->target[2] = 10; }},
      {"zero up", [](QVAE_CameraLookAt *v) { v->up[1] = 0; }},
      {"up not perpendicular", [](QVAE_CameraLookAt *v) { v->up[2] = 0.1f; }},
  };
  QVAE_CameraLookAt before = {};
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2004, &before, sizeof(before)), 0u);
  for (const auto &r : refusals) {
    bad = good;
    r.change(&bad);
    EXPECT_EQ(Set(a, 0x2004, &bad, sizeof(bad)), 2u) << r.name;
  }
  QVAE_CameraLookAt after = {};
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2004, &after, sizeof(after)), 0u);
  EXPECT_EQ(memcmp(&before, &after, sizeof(after)), 0);
  EXPECT_EQ(Set(a, 0x2004, &good, 52 + 1), 2u);
}

TEST_F(SceneTest, PropertyValuesAndRefusals) {
  QVAE_Object a = Make(10);
  f_.e->dwDirty = 0;
  MInt32 v = 0;
  EXPECT_EQ(Set(a, 0x1006, &v, 4), 3u);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_OBJECT_PROP, 0u);  // marked dirty all the same
  EXPECT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x1006, &v, 4), 3u);
  EXPECT_EQ(Set(nullptr, 0x1009, &v, 4), 2u);
  EXPECT_EQ(Set(a, 0x1009, nullptr, 4), 2u);

  struct Case {
    MDWord id;
    MInt32 size;
    MUInt32 value;
    MRESULT want;
  };
  const auto f32 = [](float x) {
    MUInt32 u;
    memcpy(&u, &x, 4);
    return u;
  };
  const Case cases[] = {
      {0x1009, 2, 0, 2}, {0x100F, 4, f32(1.5f), 2}, {0x100F, 4, f32(-0.1f), 2}, {0x1033, 4, 2, 2},
      {0x1033, 4, 0, 0}, {0x103B, 4, 3, 2},         {0x103B, 4, 2, 0},          {0x103D, 4, 1, 2},
      {0x1030, 2, 0, 2}, {0x104B, 4, 1, 0},         {0x200F, 4, 1, 0},          {0x2010, 4, 1, 0},
      {0x1035, 4, 9, 0}, {0x102D, 32, 0, 2},        {0x1025, 4, 0, 2},
  };
  for (const Case &c : cases) {
    MUInt32 buf[9] = {c.value};
    EXPECT_EQ(Set(a, c.id, buf, c.size), c.want) << std::hex << c.id;
  }
  EXPECT_EQ(a->lFilter, 0);
  EXPECT_EQ(a->lWrap, 2);
  EXPECT_EQ(a->lBentDraw, 1);

  const MUInt8 use3 = 3, use2 = 2;
  EXPECT_EQ(Set(a, 0x103D, &use3, 1), 2u);
  EXPECT_EQ(Set(a, 0x103D, &use2, 1), 0u);
  MUInt8 use = 0;
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x103D, &use, 1), 0u);
  EXPECT_EQ(use, 2);

  const MFloat one = 1.0f, half = 0.5f;
  ASSERT_EQ(Set(a, 0x103E, &half, 4), 0u);
  EXPECT_EQ(a->fAlphaTest, 0.5f);
  ASSERT_EQ(Set(a, 0x103E, &one, 4), 0u);
  EXPECT_EQ(a->fAlphaTest, -1.0f);

  // Opacity moves the offset by the change.
  const MFloat op = 0.3f;
  ASSERT_EQ(Set(a, 0x100F, &op, 4), 0u);
  MFloat got = 0;
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x100F, &got, 4), 0u);
  EXPECT_FLOAT_EQ(got, 0.3f);
  EXPECT_NEAR(a->colorOffset[3], -0.5f, 1e-6);

  // Crop: top-down rectangles are stored in GL coordinates, others as given.
  const MInt32 crop[4] = {10, 100, 200, 300};
  ASSERT_EQ(Set(a, 0x1013, crop, 16), 0u);
  EXPECT_EQ(a->lCropEnabled, 1);
  EXPECT_EQ(a->cropRect[1], 700);
  EXPECT_EQ(a->cropRect[3], 500);
  const MInt32 glCrop[4] = {10, 300, 200, 100};
  ASSERT_EQ(Set(a, 0x1013, glCrop, 16), 0u);
  EXPECT_EQ(a->cropRect[1], 300);
  EXPECT_EQ(a->cropRect[3], 100);
  ASSERT_EQ(Set(a, 0x1015, crop, 0), 0u);
  EXPECT_EQ(a->lCropEnabled, 0);

  // Material: all values checked first.
  Fixture fx;
  QVAE_MaterialValue m = {
      0.5f, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, &fx.mat};
  m.specular[2] = 1.5f;
  EXPECT_EQ(Set(a, 0x2006, &m, sizeof(m)), 2u);
  EXPECT_FLOAT_EQ(a->colorCurrent[0], 0.5f);
  m.specular[2] = 0.9f;
  ASSERT_EQ(Set(a, 0x2006, &m, sizeof(m)), 0u);
  QVAE_MaterialValue g = {};
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2006, &g, sizeof(g)), 0u);
  EXPECT_EQ(memcmp(&g, &m, sizeof(g)), 0);
  EXPECT_NEAR(a->colorOffset[0], 0.4f - 0.5f, 1e-6);

  // Mesh replacement.
  QVAE_MeshValue mv = {};
  EXPECT_EQ(Set(a, 0x2002, &mv, sizeof(mv)), 2u);
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2002, &mv, sizeof(mv)), 0u);
  EXPECT_EQ(mv.pMesh, a->pMesh);
  EXPECT_EQ(mv.lWord, 4);

  S3DMOTIONDATA base;
  ASSERT_EQ(f_.vt->GetObjectProp(f_.e, a, 0x2009, &base, 36), 0u);
  EXPECT_EQ(base.fScaleX, 1.0f);
}

TEST_F(SceneTest, DrawOrderAndLookupByElement) {
  QVAE_Object a = Make(10), b = Make(11), c = Make(15);
  const auto pos = [&](QVAE_Object o) {
    MInt32 v[2] = {0, 0};
    EXPECT_EQ(f_.vt->GetObjectProp(f_.e, o, 0x100D, v, 8), 0u);
    EXPECT_EQ(v[0], 3);
    return v[1];
  };
  EXPECT_EQ(pos(a), 1);
  EXPECT_EQ(pos(c), 3);
  f_.e->dwDirty = 0;
  ASSERT_EQ(f_.vt->MoveObject(f_.e, a, 2), 0u);  // already the head
  EXPECT_EQ(pos(a), 1);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_MOVE_OBJECT, 0u);
  ASSERT_EQ(f_.vt->MoveObject(f_.e, a, 1), 0u);  // b a c
  EXPECT_EQ(pos(a), 2);
  ASSERT_EQ(f_.vt->MoveObject(f_.e, c, 0), 0u);  // b c a
  EXPECT_EQ(pos(a), 3);
  ASSERT_EQ(f_.vt->MoveObject(f_.e, a, 2), 0u);  // a b c
  ASSERT_EQ(f_.vt->MoveObject(f_.e, a, 3), 0u);  // b c a
  EXPECT_EQ(pos(b), 1);
  EXPECT_EQ(f_.e->pObjectTail, a);
  EXPECT_EQ(f_.vt->MoveObject(f_.e, a, 4), 2u);
  EXPECT_EQ(f_.vt->MoveObjectTo(f_.e, a, b, 2), 3u);
  EXPECT_EQ(f_.vt->MoveObjectTo(f_.e, a, a, 0), 2u);
  ASSERT_EQ(f_.vt->MoveObjectTo(f_.e, a, b, 0), 0u);  // a b c
  EXPECT_EQ(pos(a), 1);
  ASSERT_EQ(f_.vt->MoveObjectTo(f_.e, a, c, 1), 0u);  // b c a
  EXPECT_EQ(pos(a), 3);

  int widget = 0;
  QVUI_ElemInfo info = {static_cast<MInt32>(sizeof(QVUI_ElemInfo)), &widget, 5};
  EXPECT_EQ(Set(b, 0x101C, &info, 8), 2u);
  ASSERT_EQ(Set(b, 0x101C, &info, sizeof(info)), 0u);
  QVUI_ElemInfo info2 = {static_cast<MInt32>(sizeof(QVUI_ElemInfo)), &widget, 6};
  ASSERT_EQ(Set(c, 0x101C, &info2, sizeof(info2)), 0u);
  QVAE_Object found = nullptr;
  ASSERT_EQ(f_.vt->GetObjectByExtraInfo(f_.e, &info2, &found), 0u);
  EXPECT_EQ(found, c);
  EXPECT_EQ(f_.e->pLookupCache, c);
  QVUI_ElemInfo missing = {static_cast<MInt32>(sizeof(QVUI_ElemInfo)), &widget, 7};
  found = a;
  EXPECT_EQ(f_.vt->GetObjectByExtraInfo(f_.e, &missing, &found), 50u);
  EXPECT_EQ(found, nullptr);
  f_.e->dwDirty = 0;
  ASSERT_EQ(f_.vt->MoveObjectToElem(f_.e, a, &info, 0), 0u);  // a b c
  EXPECT_EQ(pos(a), 1);
  EXPECT_NE(f_.e->dwDirty & QVAE_DIRTY_MOVE_OBJECT_TO_ELEM, 0u);
  EXPECT_EQ(f_.vt->MoveObjectToElem(f_.e, a, &missing, 0), 50u);
  // A destroyed object leaves the lookup cache.
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, c), 0u);
  EXPECT_EQ(f_.e->pLookupCache, nullptr);
  EXPECT_EQ(f_.vt->GetObjectByExtraInfo(f_.e, &info2, &found), 50u);
}

TEST_F(SceneTest, ElementInfoCopiesWhatTheSizeHolds) {
  QVAE_Object o = Make(10);
  ASSERT_NE(o, nullptr);
  int widget = 0;
  QVUI_ElemInfo info = {static_cast<MInt32>(sizeof(QVUI_ElemInfo)), &widget, 5};
  ASSERT_EQ(Set(o, 0x101C, &info, sizeof(info)), 0u);
  // Size 4: a buffer of exactly one word (on the heap, so a longer read would be caught), whose
  // word alone replaces the record's first field.
  auto *word = static_cast<MInt32 *>(MMemAlloc(nullptr, sizeof(MInt32)));
  ASSERT_NE(word, nullptr);
  *word = 99;
  EXPECT_EQ(Set(o, 0x101C, word, 4), 0u);
  MMemFree(nullptr, word);
  EXPECT_EQ(o->elemInfo.lSize, 99);
  EXPECT_EQ(o->elemInfo.hWidget, &widget);
  EXPECT_EQ(o->elemInfo.lElemID, 5);
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, o), 0u);
}

TEST_F(SceneTest, FailedCreationUndoesItsSteps) {
  // Object 14 is named by a bend record with ID 0: refused after the object was linked and its
  // camera node made.
  QVAE_Object o = nullptr;
  EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 14, &o), 2u);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(f_.e->pObjectHead, nullptr);
  EXPECT_EQ(f_.e->pObjectTail, nullptr);
  EXPECT_EQ(f_.e->pCameras, nullptr);
  // With an object holding the node, the failed one leaves its count as it was.
  QVAE_Object a = Make(10);
  EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 14, &o), 2u);
  EXPECT_EQ(a->pCamera->lRefCount, 1);
  EXPECT_EQ(f_.e->pObjectHead, a);
  EXPECT_EQ(f_.e->pObjectTail, a);
  EXPECT_EQ(f_.e->lObjectSerial, 3);
  // Every allocation failure while making object 15 (and its bend deformer) leaves nothing.
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, a), 0u);
  for (MInt32 n = 1; n < 20; ++n) {
    QvTestFailAllocation(n);
    const MRESULT r = f_.vt->CreateObject(f_.e, res_, 1, 15, &o);
    QvTestFailAllocation(0);
    if (r == 0) break;
    EXPECT_EQ(f_.e->pObjectHead, nullptr) << n;
    EXPECT_EQ(f_.e->pCameras, nullptr) << n;
    EXPECT_EQ(f_.e->pBends, nullptr) << n;
  }
  ASSERT_NE(f_.e->pBends, nullptr);
  EXPECT_EQ(f_.e->pBends->pRecord->lBendID, 3);
  EXPECT_EQ(f_.e->pBends->dwID, 1u);
}

TEST_F(SceneTest, DestroyedObjectsAreForgottenAndResourcesStayWhileUsed) {
  QVAE_Object a = Make(15);
  QVAE_BendDeformer *bend = f_.e->pBends;
  ASSERT_NE(bend, nullptr);
  // Bound to the deformer (as the bend binding will do) and drawn in a unit.
  a->pBend = bend;
  bend->plBoundSerials[0] = a->lSerial;
  bend->lBoundCount = 1;
  QVAE_RenderItem item = {};
  item.pObject = a;
  f_.e->units[0].pItems = &item;
  f_.e->units[0].lItemCount = 1;
  f_.e->units[0].byState = QVAE_UNIT_DRAWN;
  EXPECT_EQ(f_.vt->DetachRes(f_.e, res_), 5u);
  QVAE_ObjectRec stranger = {};
  EXPECT_EQ(f_.vt->DestroyObject(f_.e, &stranger), 2u);
  EXPECT_EQ(f_.vt->DestroyObject(f_.e, nullptr), 2u);
  ASSERT_EQ(f_.vt->DestroyObject(f_.e, a), 0u);
  EXPECT_EQ(f_.vt->DestroyObject(f_.e, a), 2u);  // not an object any more
  EXPECT_EQ(bend->lBoundCount, 0);
  // The unit that held it is never drawn again.
  EXPECT_EQ(f_.e->units[0].byState, QVAE_UNIT_FREE);
  EXPECT_EQ(f_.e->units[0].lItemCount, 0);
  f_.e->units[0].pItems = nullptr;
  f_.e->units[0].lItemCount = 0;
  // Nothing uses the resource now: it goes, with its deformer and the parser.
  ASSERT_EQ(f_.vt->DetachRes(f_.e, res_), 0u);
  EXPECT_EQ(f_.e->pBends, nullptr);
  EXPECT_EQ(f_.e->pParser, nullptr);
  EXPECT_EQ(f_.vt->DetachRes(f_.e, res_), 2u);
}

TEST_F(SceneTest, EngineDestroyTakesTheWholeScene) {
  Make(10);
  Make(11);
  Make(12);
  Make(15);
  QVAE_Camera copy = nullptr;
  ASSERT_EQ(f_.vt->CreateCamera(f_.e, f_.e->pCameras, &copy), 0u);
  // TearDown destroys the engine; LeakSanitizer checks that nothing stays.
}

}  // namespace
