// Whole scenes on Mesa: a package written in the test is attached to a real engine, objects are
// created from it, textures and animations go through the engine's slots, and each DoStep's
// frame is read back from the pbuffer: keyframe motion, bent meshes, draw order, textures of
// each kind, sub-rectangles, masks, alpha test, face culling and point lighting.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "engine/qvae_anim.h"
#include "engine/qvae_bend.h"
#include "engine/qvae_engine_testutil.h"
#include "engine/qvae_prop.h"
#include "engine/qvae_step.h"
#include "host/gl/qvgl_window_host.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "engine_package.h"

using namespace qvaetest;
using qvgltest::Mesh;
using qvgltest::Rgba;

namespace {

constexpr MInt32 kW = 64;
constexpr MInt32 kH = 48;
// The camera stands at (0, 0, 1000) looking at the origin. With tan(fov / 2) = 0.75 and a view
// narrower than 3:2, a perspective object at z = 0 shows 500 units above and below the centre
// in 24 pixels; a screen-aligned one maps one unit to half a pixel (UI width 64 over 32 pixels).
constexpr MFloat kPerspectivePx = 24.0f / 500.0f;
constexpr MFloat kAlignedPx = 0.5f;
constexpr MDWord kStart = 5000;

MDWord g_now = kStart;
MDWord Clock(MVoid *) {
  return g_now;
}

// The model of a test: records are added and the package is written at the end.
struct SceneDef {
  MAnimCamera cam = {};
  std::deque<Mesh> meshes;
  std::vector<MAnimMesh> meshRecs;
  std::vector<MAnimMaterial> mats;
  std::vector<MAnimObject> objs;
  std::vector<MAnimLight> lights;
  std::vector<MAnimBend> bends;
  std::deque<std::vector<MInt32>> ints;
  std::deque<std::vector<MFloat>> floats;
  std::deque<std::vector<AnimGenMatrixList>> lists;
  std::vector<AnimGen3DAnimation> tracks;
  MAnim3DModel model = {};

  SceneDef() {
    cam.lCameraID = 1;
    cam.fFieldOfView = 2.0f * atanf(0.75f);
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  }
  MInt32 AddMesh(Mesh m) {
    meshes.push_back(std::move(m));
    return static_cast<MInt32>(meshes.size() - 1);
  }
  MInt32 AddMaterial(MFloat r, MFloat g, MFloat b) {
    MAnimMaterial m = {};
    m.lMaterialID = static_cast<MInt32>(mats.size() + 1);
    m.fOpacity = 1.0f;
    m.afDiffuse[0] = r;
    m.afDiffuse[1] = g;
    m.afDiffuse[2] = b;
    mats.push_back(m);
    return static_cast<MInt32>(mats.size() - 1);
  }
  MAnimObject &AddObject(MInt32 id, MInt32 mesh, MInt32 mat, MInt32 mode = 0) {
    MAnimObject o = {};
    o.lObjectID = id;
    o.lProjectionMode = mode;
    o.lMeshIndex = mesh;
    o.lMaterialIndex = mat;
    o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    o.lDesignWidth = kW;
    o.lDesignHeight = kH;
    objs.push_back(o);
    return objs.back();
  }
  // A track of one object-transform list moving along x from x0 to x1 over the frames.
  void AddMoveTrack(MInt32 id, MInt32 frames, MInt32 fps, MFloat x0, MFloat x1) {
    ints.push_back({0, frames});
    floats.push_back({1, 1, 1, 0, 0, 0, x0, 0, 0, 1, 1, 1, 0, 0, 0, x1, 0, 0});
    AnimGenMatrixList l = {};
    l.lListNo = 1;
    l.lKind = ANIMGEN_KIND_OBJECT;
    l.lKeyCount = 2;
    l.plKeyFrames = ints.back().data();
    l.pfKeyValues = floats.back().data();
    l.lFloatsPerKey = 9;
    lists.push_back({l});
    tracks.push_back({id, 1, lists.back().data(), 0, frames, fps});
  }
  std::vector<MByte> Write() {
    meshRecs.clear();
    for (Mesh &m : meshes) {
      m.Finish();
      // In a package an index element is one u16.
      m.mesh.indices.lComponentCount = 1;
      m.mesh.indices.lStride = 2;
      meshRecs.push_back(m.mesh);
    }
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = static_cast<MInt32>(meshRecs.size());
    model.pMeshes = meshRecs.data();
    model.lMaterialCount = static_cast<MInt32>(mats.size());
    model.pMaterials = mats.data();
    model.lObjectCount = static_cast<MInt32>(objs.size());
    model.pObjects = objs.data();
    model.lLightCount = static_cast<MInt32>(lights.size());
    model.pLights = lights.empty() ? nullptr : lights.data();
    model.lBendCount = static_cast<MInt32>(bends.size());
    model.pBends = bends.empty() ? nullptr : bends.data();
    model.lTrackCount = static_cast<MInt32>(tracks.size());
    model.pTracks = tracks.empty() ? nullptr : tracks.data();
    return qvtest::WritePackage(&model, 1);
  }
};

// A vertical strip x0..x1 by y0..y1 cut into rows bands, counter-clockwise seen from +z.
[[maybe_unused]] Mesh Strip(MFloat x0, MFloat x1, MFloat y0, MFloat y1, int rows) {
  Mesh m;
  for (int i = 0; i <= rows; ++i) {
    const MFloat y = y0 + (y1 - y0) * static_cast<MFloat>(i) / static_cast<MFloat>(rows);
    const MFloat v = static_cast<MFloat>(i) / static_cast<MFloat>(rows);
    m.pos.insert(m.pos.end(), {x0, y, 0, x1, y, 0});
    m.uv.insert(m.uv.end(), {0, v, 1, v});
    m.nrm.insert(m.nrm.end(), {0, 0, 1, 0, 0, 1});
  }
  for (int i = 0; i < rows; ++i) {
    const MUInt16 a = static_cast<MUInt16>(2 * i);
    m.idx.insert(m.idx.end(), {a, static_cast<MUInt16>(a + 1), static_cast<MUInt16>(a + 3), a,
                               static_cast<MUInt16>(a + 3), static_cast<MUInt16>(a + 2)});
  }
  m.Finish();
  return m;
}

[[maybe_unused]] MInt32 FloatBits(MFloat f) {
  MInt32 i;
  memcpy(&i, &f, sizeof(i));
  return i;
}

#if !defined(__arm__)
Rgba At(MInt32 x, MInt32 y) {
  return qvgltest::ReadPixel(x, y);
}
bool IsRed(const Rgba &p) {
  return p.r > 200 && p.g < 60 && p.b < 60;
}
// The first and last column of a row whose pixel is red; {-1, -1} for none.
std::pair<int, int> RedSpan(MInt32 y) {
  std::vector<MByte> row(static_cast<size_t>(kW) * 4);
  glReadPixels(0, y, kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
  int first = -1, last = -1;
  for (int x = 0; x < kW; ++x) {
    const MByte *p = &row[static_cast<size_t>(x) * 4];
    if (!IsRed({p[0], p[1], p[2], p[3]})) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}
double SpanCentre(std::pair<int, int> s) {
  return (s.first + s.second + 1) / 2.0;
}
#endif

class SceneOnMesa : public ::testing::Test {
 protected:
  void SetUp() override {
    QVGL_SKIP_WITHOUT_GPU();
    g_now = kStart;
    QvTestSetClock(Clock, nullptr);
    win_ = QVGLW_CreateHostWindow(kW, kH, QVCOLOR_ARGB8888);
    ASSERT_NE(win_, nullptr);
  }
  void TearDown() override {
    f_.Destroy();
    if (stream_) MStreamClose(stream_);
    if (win_) QVGLW_DestroyHostWindow(win_);
    QvTestSetClock(nullptr, nullptr);
  }
  // Initialises the engine on the window and attaches the scene's package.
  void Start(SceneDef &def) {
    pkg_ = def.Write();
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(kW, kH);
    p.hNativeWindow = win_;
    p.pixelFormat = 1;
    p.quality = quality_;
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    const MRESULT r = QVGL_QVAE_RegisterES(f_.e);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << std::hex << r;
    f_.e->pacing.lMode = 0;
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, id, &o), 0u) << id;
    return o;
  }
  // A frame at time t; expect says whether one must be drawn.
  void StepAt(MDWord t, MRESULT expect = 0) {
    g_now = t;
    ASSERT_EQ(f_.vt->DoStep(f_.e), expect) << "at " << t;
  }
  // Forces a frame after changes the engine does not record as dirty.
  void Refresh() {
    MInt32 one = 1;
    ASSERT_EQ(f_.vt->SetProp(f_.e, QVAE_PROP_REFRESH, &one, 4), 0u);
    ASSERT_EQ(f_.vt->DoStep(f_.e), 0u);
  }
  MRESULT ObjProp(QVAE_Object o, MDWord id, MInt32 v) {
    return f_.vt->SetObjectProp(f_.e, o, id, &v, 4);
  }
  QVAE_TextureKey Texture(MUInt32 color, MInt32 w, MInt32 h, std::vector<MByte> px) {
    pixels_.push_back(std::move(px));
    std::vector<MByte> &data = pixels_.back();
    MBITMAP bm = {
        color, w, h, {static_cast<MInt32>(data.size()) / h, 0, 0}, {data.data(), nullptr, nullptr}};
    static const MByte align = 1;
    QVAE_TextureKey key = 0;
    EXPECT_EQ(f_.vt->LoadTexture(f_.e, &bm, &key, &align), 0u);
    EXPECT_NE(key, 0u);
    return key;
  }
  MRESULT Bind(QVAE_Object o, QVAE_TextureKey key, MInt32 slot, MFloat l = 0, MFloat t = 0,
               MFloat r = 0, MFloat b = 0) {
    const MFloat rect[4] = {l, t, r, b};
    return f_.vt->ObjectBindTexture(f_.e, o, key, rect, slot);
  }

  EngineFixture f_;
  QVGL_HostWindow *win_ = nullptr;
  std::vector<MByte> pkg_;
  std::deque<std::vector<MByte>> pixels_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  MUInt8 quality_ = 0;  // shader precision: 0 low, 1 medium, 2 high
};

// ---------------------------------------------------------------------------------------------
// Keyframe motion.

TEST_F(SceneOnMesa, AKeyframeTrackMovesTheObjectsPixelsFrameByFrame) {
#if !defined(__arm__)
  // 160 units wide (7.7 pixels), moving 400 units right in 20 frames at 10 per second.
  SceneDef def;
  def.AddObject(10, def.AddMesh(Mesh::Rect(-80, -80, 80, 80)), def.AddMaterial(1, 0, 0));
  def.AddMoveTrack(3, 20, 10, 0, 400);
  Start(def);
  QVAE_Object o = Make(10);
  QVAE_Animation a = nullptr;
  ASSERT_EQ(f_.vt->CreateAnimation(f_.e, res_, 1, 3, &a), 0u);
  ASSERT_EQ(f_.vt->AnimationBindObj(f_.e, a, o, 1, 0, nullptr), 0u);
  ASSERT_EQ(f_.vt->AnimationOperate(f_.e, a, QVAE_ANIMOP_PLAY, nullptr), 0u);
  // Where the object stands at each frame (x in units), and the span it covers on screen.
  const struct {
    MDWord t;
    MFloat x;
  } frames[] = {{kStart, 0}, {kStart + 500, 100}, {kStart + 1000, 200}, {kStart + 2000, 400}};
  double lastCentre = -1;
  for (const auto &fr : frames) {
    StepAt(fr.t);
    const std::pair<int, int> s = RedSpan(kH / 2);
    ASSERT_GE(s.first, 0) << "at " << fr.t;
    const double want = kW / 2.0 + fr.x * kPerspectivePx;
    EXPECT_NEAR(SpanCentre(s), want, 1.0) << "at " << fr.t;
    EXPECT_NEAR(s.second - s.first + 1, 160 * kPerspectivePx, 1.5) << "at " << fr.t;
    EXPECT_GT(SpanCentre(s), lastCentre) << "at " << fr.t;
    lastCentre = SpanCentre(s);
  }
  // The start position is left behind.
  EXPECT_FALSE(IsRed(At(kW / 2, kH / 2)));
  // Ended: a later step has nothing new to show, and the last frame stays.
  StepAt(kStart + 3000, QVAE_STEP_NOTHING);
  EXPECT_NEAR(SpanCentre(RedSpan(kH / 2)), kW / 2.0 + 400 * kPerspectivePx, 1.0);
#endif
}

// ---------------------------------------------------------------------------------------------
// Bend deformer.

TEST_F(SceneOnMesa, ABentStripCurlsItsEndsToOneSideAndStraightensAgain) {
#if !defined(__arm__)
  // A strip 100 wide and 800 tall in 16 bands. The gizmo bends along y over the whole strip
  // (limits -1 and 1 in units of its y scale 400); the amount is the angle per 400 units.
  SceneDef def;
  def.AddObject(10, def.AddMesh(Strip(-50, 50, -400, 400, 16)), def.AddMaterial(1, 0, 0));
  static MInt32 bendObjs[1] = {10};
  MAnimBend bend = {};
  bend.lBendID = 5;
  bend.lObjectCount = 1;
  bend.plObjectIDs = bendObjs;
  bend.fAmount = 0.0f;
  bend.alParams[0] = FloatBits(-1.0f);
  bend.alParams[1] = FloatBits(1.0f);
  bend.transform = S3DMOTIONDATA{400, 400, 1, 0, 0, 0, 0, 0, 0};
  def.bends.push_back(bend);
  Start(def);
  QVAE_Object o = Make(10);
  ASSERT_EQ(f_.vt->BendDeformerBindObj(f_.e, nullptr, 5, o, 0, 0), 0u);

  // Rows 300 units above and below the centre (14.4 pixels), and the centre row.
  const MInt32 up = kH / 2 + 14, down = kH / 2 - 15, mid = kH / 2;
  StepAt(kStart);
  // Amount 0: the strip stands straight, 4.8 pixels either side of the centre on every row.
  for (MInt32 y : {up, mid, down}) {
    EXPECT_NEAR(SpanCentre(RedSpan(y)), kW / 2.0, 0.6) << y;
    EXPECT_NEAR(RedSpan(y).second - RedSpan(y).first + 1, 100 * kPerspectivePx, 1.5) << y;
  }
  // Coarse silhouettes: a quarter turn over the length makes an arc of radius 800 / (pi / 2);
  // a point at height y on the arc lies R (1 - cos(asin(y / R))) to the side. A third of a
  // turn more (R = 800 / (2 pi / 3)) brings the ends further over.
  const MFloat kPi = 3.14159265f;
  double lastShift = 0;
  for (MFloat total : {kPi / 2, 2 * kPi / 3}) {
    const MFloat amount[3] = {total / 2, 0, 0};
    ASSERT_EQ(
        f_.vt->SetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, const_cast<MFloat *>(amount), 12),
        0u);
    Refresh();
    const double radius = 800.0 / total;
    const double y = 14.5 / kPerspectivePx;  // the height of row up's centre
    const double arc = radius - sqrt(radius * radius - y * y);
    const double shiftUp = SpanCentre(RedSpan(up)) - kW / 2.0;
    const double shiftDown = SpanCentre(RedSpan(down)) - kW / 2.0;
    EXPECT_NEAR(SpanCentre(RedSpan(mid)), kW / 2.0, 0.6) << total;  // the middle stays
    // Both ends go the same way, by about the arc's offset.
    EXPECT_NEAR(fabs(shiftUp), arc * kPerspectivePx, 1.5) << total;
    EXPECT_NEAR(fabs(shiftDown), arc * kPerspectivePx, 1.5) << total;
    EXPECT_GT(shiftUp * shiftDown, 0.0) << total;
    EXPECT_GT(fabs(shiftUp), lastShift) << total;
    lastShift = fabs(shiftUp);
  }
  // Amount 0 again: base plus animation, which is straight.
  const MFloat zero[3] = {0, 0, 0};
  ASSERT_EQ(
      f_.vt->SetBendDeformerProp(f_.e, 5, QVAE_BENDPROP_AMOUNT, const_cast<MFloat *>(zero), 12),
      0u);
  Refresh();
  EXPECT_NEAR(SpanCentre(RedSpan(up)), kW / 2.0, 0.6);
  EXPECT_NEAR(SpanCentre(RedSpan(down)), kW / 2.0, 0.6);
#endif
}

// ---------------------------------------------------------------------------------------------
// Draw order.

TEST_F(SceneOnMesa, TheObjectOrderDecidesWhichIsOnTop) {
#if !defined(__arm__)
  // A big red quad and a small green one over the same centre, both at z = 0. Screen-aligned
  // objects are drawn without a depth test: the later one covers. Perspective ones at the same
  // depth keep the first (depth test "less").
  const struct {
    MInt32 mode;
    MFloat unitsPerPx;
    bool laterWins;
  } rows[] = {{1, 1.0f / kAlignedPx, true}, {0, 1.0f / kPerspectivePx, false}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.mode);
    SceneDef def;
    const MFloat big = 16 * row.unitsPerPx, small = 5 * row.unitsPerPx;
    def.AddObject(10, def.AddMesh(Mesh::Rect(-big, -big, big, big)), def.AddMaterial(1, 0, 0),
                  row.mode);
    def.AddObject(11, def.AddMesh(Mesh::Rect(-small, -small, small, small)),
                  def.AddMaterial(0, 1, 0), row.mode);
    Start(def);
    QVAE_Object red = Make(10);
    QVAE_Object green = Make(11);
    ASSERT_EQ(ObjProp(green, 0x1033, 0), 0u);
    const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255};
    StepAt(kStart);
    // Created in order red, green.
    EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), row.laterWins ? kGreen : kRed));
    EXPECT_TRUE(qvgltest::Near(At(kW / 2 + 10, kH / 2), kRed));  // only red there
    ASSERT_EQ(f_.vt->MoveObject(f_.e, green, 2), 0u);            // green to the head
    StepAt(kStart + 20);
    EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), row.laterWins ? kRed : kGreen));
    ASSERT_EQ(f_.vt->MoveObjectTo(f_.e, green, red, 1), 0u);  // green after red again
    StepAt(kStart + 40);
    EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), row.laterWins ? kGreen : kRed));
    f_.Destroy();
    MStreamClose(stream_);
    stream_ = nullptr;
  }
#endif
}

// ---------------------------------------------------------------------------------------------
// Textures, sub-rectangles, masks and alpha test. A 400-unit quad covers 19 pixels; the probes
// sit 5 pixels off the centre, in its quarters.

constexpr MInt32 kL = kW / 2 - 5, kR = kW / 2 + 5, kB = kH / 2 - 5, kT = kH / 2 + 5;
const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
           kWhite = {255, 255, 255, 255}, kBlack = {0, 0, 0, 255};

[[maybe_unused]] std::vector<MByte> Rgba8(std::initializer_list<Rgba> px) {
  std::vector<MByte> out;
  for (const Rgba &p : px)
    out.insert(out.end(), {static_cast<MByte>(p.r), static_cast<MByte>(p.g),
                           static_cast<MByte>(p.b), static_cast<MByte>(p.a)});
  return out;
}

class TexturedQuad : public SceneOnMesa {
 protected:
  // One white quad (the colour of untextured draws), created and drawn.
  void StartQuad() {
    SceneDef def;
    def.AddObject(10, def.AddMesh(Mesh::Rect(-200, -200, 200, 200)), def.AddMaterial(1, 1, 1));
    def.AddObject(11, def.AddMesh(Mesh::Rect(-200, -200, 200, 200)), def.AddMaterial(0, 1, 0));
    Start(def);
    o_ = Make(10);
    // Nearest texels, so that each probe reads one texel's exact colour.
    ASSERT_EQ(ObjProp(o_, 0x1033, 0), 0u);
  }
  QVAE_Object o_ = nullptr;
};

TEST_F(TexturedQuad, AnRgbaTextureCoversTheQuadBottomRowFirst) {
#if !defined(__arm__)
  StartQuad();
  const QVAE_TextureKey key = Texture(QVCOLOR_ARGB8888, 2, 2, Rgba8({kRed, kGreen, kBlue, kWhite}));
  StepAt(kStart);
  EXPECT_TRUE(qvgltest::Near(At(kL, kB), kWhite));  // not bound yet: the material's colour
  ASSERT_EQ(Bind(o_, key, 0), 0u);
  StepAt(kStart + 20);
  EXPECT_TRUE(qvgltest::Near(At(kL, kB), kRed));
  EXPECT_TRUE(qvgltest::Near(At(kR, kB), kGreen));
  EXPECT_TRUE(qvgltest::Near(At(kL, kT), kBlue));
  EXPECT_TRUE(qvgltest::Near(At(kR, kT), kWhite));
  EXPECT_TRUE(qvgltest::Near(At(2, 2), kBlack));  // outside the quad: the clear colour
  ASSERT_EQ(f_.vt->ObjectUnbindTexture(f_.e, o_, 0), 0u);
  StepAt(kStart + 40);
  EXPECT_TRUE(qvgltest::Near(At(kR, kB), kWhite));
#endif
}

TEST_F(TexturedQuad, ASubRectangleSelectsOneBlockOfTheTexture) {
#if !defined(__arm__)
  StartQuad();
  // 4 x 4 texels in 2 x 2 blocks: red, green in rows 0 and 1; blue, white in rows 2 and 3.
  std::vector<MByte> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::vector<MByte> one =
          Rgba8({y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite)});
      px.insert(px.end(), one.begin(), one.end());
    }
  const QVAE_TextureKey key = Texture(QVCOLOR_ARGB8888, 4, 4, px);
  const struct {
    MFloat l, t, r, b;
    Rgba want;
  } rows[] = {{0, 0, 2, 2, kRed}, {2, 0, 4, 2, kGreen}, {0, 2, 2, 4, kBlue}, {2, 2, 4, 4, kWhite}};
  MDWord t = kStart;
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << row.l << "," << row.t);
    ASSERT_EQ(Bind(o_, key, 0, row.l, row.t, row.r, row.b), 0u);
    StepAt(t += 20);
    for (MInt32 x : {kL, kR})
      for (MInt32 y : {kB, kT}) EXPECT_TRUE(qvgltest::Near(At(x, y), row.want));
    ASSERT_EQ(f_.vt->ObjectUnbindTexture(f_.e, o_, 0), 0u);
  }
#endif
}

TEST_F(TexturedQuad, AnAlphaMaskCutsTheObjectsColour) {
#if !defined(__arm__)
  StartQuad();
  QVAE_Object green = Make(11);
  ASSERT_EQ(ObjProp(green, 0x1033, 0), 0u);
  ASSERT_EQ(ObjProp(o_, 0x1009, 0), 0u);  // only the green one
  const QVAE_TextureKey mask = Texture(QVCOLOR_GRAY8, 2, 1, {255, 0});
  ASSERT_EQ(Bind(green, mask, 1), 0u);
  StepAt(kStart);
  EXPECT_TRUE(qvgltest::Near(At(kL, kH / 2), kGreen));
  EXPECT_TRUE(qvgltest::Near(At(kR, kH / 2), kBlack));
  // The mask over an RGBA picture: the picture's colour where the mask is set.
  const QVAE_TextureKey pic = Texture(QVCOLOR_ARGB8888, 1, 1, Rgba8({kBlue}));
  ASSERT_EQ(Bind(green, pic, 0), 0u);
  StepAt(kStart + 20);
  EXPECT_TRUE(qvgltest::Near(At(kL, kH / 2), kBlue));
  EXPECT_TRUE(qvgltest::Near(At(kR, kH / 2), kBlack));
#endif
}

TEST_F(TexturedQuad, TheAlphaTestDropsTexelsBelowItsThreshold) {
#if !defined(__arm__)
  StartQuad();
  const QVAE_TextureKey key =
      Texture(QVCOLOR_ARGB8888, 2, 1, Rgba8({{255, 0, 0, 255}, {255, 0, 0, 64}}));
  ASSERT_EQ(Bind(o_, key, 0), 0u);
  const Rgba blended = {64, 0, 0, 255};
  const struct {
    MFloat threshold;
    Rgba right;
  } rows[] = {{-1.0f, blended}, {0.5f, kBlack}, {0.2f, blended}, {0.0f, blended}};
  MDWord t = kStart;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.threshold);
    MFloat v = row.threshold;
    ASSERT_EQ(f_.vt->SetObjectProp(f_.e, o_, 0x103E, &v, 4), 0u);
    StepAt(t += 20);
    EXPECT_TRUE(qvgltest::Near(At(kL, kH / 2), kRed));
    EXPECT_TRUE(qvgltest::Near(At(kR, kH / 2), row.right, 3));
  }
#endif
}

// ---------------------------------------------------------------------------------------------
// Faces.

TEST_F(SceneOnMesa, FaceCullingHidesTheChosenFaceOnly) {
#if !defined(__arm__)
  SceneDef def;
  def.AddObject(10, def.AddMesh(Mesh::Rect(-400, -200, -40, 200)), def.AddMaterial(1, 0, 0));
  def.AddObject(11, def.AddMesh(Mesh::Rect(40, -200, 400, 200, 0, false)),
                def.AddMaterial(1, 0, 0));
  Start(def);
  Make(10);  // left, facing the camera
  Make(11);  // right, facing away
  const struct {
    MInt32 mode;
    bool front, back;
  } rows[] = {{0, true, true}, {2, true, false}, {1, false, true}, {0, true, true}};
  MDWord t = kStart;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.mode);
    MInt32 v = row.mode;
    ASSERT_EQ(f_.vt->SetProp(f_.e, QVAE_PROP_FACE_CULLING, &v, 4), 0u);
    g_now = t += 20;
    Refresh();
    EXPECT_EQ(IsRed(At(kW / 2 - 6, kH / 2)), row.front);
    EXPECT_EQ(IsRed(At(kW / 2 + 6, kH / 2)), row.back);
  }
#endif
}

// ---------------------------------------------------------------------------------------------
// Lighting.

TEST_F(SceneOnMesa, APointLightLightsTheFaceItShinesOnOrBothWhenTwoSided) {
#if !defined(__arm__)
  // A red quad 400 units wide at z = 0, its normals towards the camera (+z), and a white point
  // light 500 units in front of or behind its centre. The lighting is per vertex: each corner
  // gets ambient + diffuse x max(0, n . l), with l the unit vector from the corner to the light,
  // plus a specular term (here 0: no specular colour). With no ambient colour a corner's red is
  // 500 / |(200, 200, 500)| = 0.87, the same at all four, so every pixel of the quad has it.
  // Two-sided lighting adds the same sum for the reversed normal.
  // Distances of hundreds of units need high vertex precision: at low and medium precision Mesa
  // computes in 16-bit floats, whose range (65504) the squared lengths of normalize() exceed.
  quality_ = 2;
  const int lit = static_cast<int>(255.0 * 500.0 / sqrt(200.0 * 200.0 * 2 + 500.0 * 500.0) + 0.5);
  const struct {
    MFloat lightZ;
    MInt32 twoSided;
    int red;
  } rows[] = {{500, 0, lit}, {500, 1, lit}, {-500, 0, 0}, {-500, 1, lit}};
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << row.lightZ << " two-sided " << row.twoSided);
    SceneDef def;
    MAnimLight light = {};
    light.lLightID = 7;
    light.afColor[0] = light.afColor[1] = light.afColor[2] = 1.0f;
    light.byLightType = 0;  // point
    light.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, row.lightZ};
    def.lights.push_back(light);
    static MInt32 lightList[1] = {0};  // indices into the model's lights
    MAnimObject &o =
        def.AddObject(10, def.AddMesh(Mesh::Rect(-200, -200, 200, 200)), def.AddMaterial(1, 0, 0));
    o.lLightCount = 1;
    o.plLightIndices = lightList;
    def.mats.back().fShininess = 15.0f;
    Start(def);
    QVAE_Object obj = Make(10);
    StepAt(kStart);
    EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), kRed));  // unlit: the material's colour
    ASSERT_EQ(ObjProp(obj, 0x200F, 1), 0u);
    ASSERT_EQ(ObjProp(obj, 0x2010, row.twoSided), 0u);
    Refresh();
    const Rgba want = {row.red, 0, 0, 255};
    EXPECT_TRUE(qvgltest::Near(At(kW / 2, kH / 2), want, 2));
    EXPECT_TRUE(qvgltest::Near(At(kL, kT), want, 2));
    EXPECT_TRUE(qvgltest::Near(At(2, 2), kBlack));
    f_.Destroy();
    MStreamClose(stream_);
    stream_ = nullptr;
  }
#endif
}

}  // namespace
