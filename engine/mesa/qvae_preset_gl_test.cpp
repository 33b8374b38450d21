// Preset animations on Mesa: a real engine creates each screen-space generator through
// CreatePreSetAnimation with the words a UI file would give, binds one red quad and plays it
// under the test clock. The quad's read-back bounds at the first, middle and last frame (every
// frame for the turning and transforming presets) are compared with the double-precision model
// of the generator (tests/support/keyframe_model.h, turn_model.h), applied the way the engine
// applies keys: interpolated by frame, scales multiplied, the rest added.
//
// Sections: the scene and the fixture; the screen-space presets; turns and transforms, every
// frame.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <vector>

#include "engine/gl/mesa/qvgl_mesa_env.h"
#include "engine/gl/qvgl_testutil.h"
#include "animgen/animgen_keyframe.h"
#include "engine/qvae_anim.h"
#include "engine/qvae_anim_internal.h"
#include "engine/qvae_engine_testutil.h"
#include "engine/qvae_step.h"
#include "host/gl/qvgl_window_host.h"
#include "engine_package.h"
#include "turn_model.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"

using namespace qvaetest;
using qvgltest::Mesh;

namespace {

constexpr MInt32 kW = 64;
constexpr MInt32 kH = 48;
constexpr MDWord kStart = 5000;
constexpr MInt32 kFrames = 21;  // keys at frames 0 and 20
constexpr MInt32 kRate = 10;    // 2100 ms

MDWord g_now = kStart;
MDWord Clock(MVoid *) {
  return g_now;
}

// One camera at (0, 0, 1000) looking at the origin, one red quad of 160 units.
struct Scene {
  MAnimCamera cam = {};
  Mesh quad = Mesh::Rect(-80, -80, 80, 80);
  MAnimMaterial mat = {};
  MAnimObject obj = {};
  MAnim3DModel model = {};

  std::vector<MByte> Write(const S3DMOTIONDATA &where) {
    cam.lCameraID = 1;
    cam.fFieldOfView = 2.0f * atanf(0.75f);
    cam.fFar = 5000;
    cam.fNear = 1;
    cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
    mat.lMaterialID = 1;
    mat.fOpacity = 1.0f;
    mat.afDiffuse[0] = 1;
    obj.lObjectID = 10;
    obj.transform = where;
    obj.lDesignWidth = kW;
    obj.lDesignHeight = kH;
    quad.mesh.indices.lComponentCount = 1;
    quad.mesh.indices.lStride = 2;
    model.lHead = 1500;
    model.lCameraCount = 1;
    model.pCameras = &cam;
    model.lMeshCount = 1;
    model.pMeshes = &quad.mesh;
    model.lMaterialCount = 1;
    model.pMaterials = &mat;
    model.lObjectCount = 1;
    model.pObjects = &obj;
    return qvtest::WritePackage(&model, 1);
  }
};

QVAE_PresetParam Words(std::initializer_list<MInt32> w) {
  QVAE_PresetParam p;
  memset(&p, 0, sizeof(p));
  int i = 0;
  for (MInt32 v : w) p.alWords[i++] = v;
  return p;
}

// The red pixels' box in pixels from the top-left: left, top, right and bottom exclusive; all
// zero when nothing is red.
struct Box {
  int l = 0, t = 0, r = 0, b = 0;
  bool empty() const { return r <= l; }
};
#if !defined(__arm__)
Box RedBox() {
  std::vector<MByte> px(static_cast<size_t>(kW) * kH * 4);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  Box b{kW, kH, 0, 0};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const MByte *p = &px[(static_cast<size_t>(y) * kW + x) * 4];
      if (!(p[0] > 128 && p[1] < 100 && p[2] < 100)) continue;
      const int top = kH - 1 - y;
      b.l = std::min(b.l, x), b.r = std::max(b.r, x + 1);
      b.t = std::min(b.t, top), b.b = std::max(b.b, top + 1);
    }
  return b.r == 0 ? Box{} : b;
}
#endif

kfmodel::Object ModelQuad(const kfmodel::Pose &world, double hw = 80, double hh = 80) {
  kfmodel::Object o;
  o.world = world;
  o.camera = {1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  o.ortho = false;
  o.fov = 2.0 * atan(0.75);
  o.nearDist = 1;
  o.vertices = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
  o.rect = {0, 0, kW, kH};
  return o;
}
const kfmodel::Rect kScreen = {0, 0, kW, kH};

// The keys of one list interpolated at a frame.
kfmodel::Pose At(const std::vector<MInt32> &frames, const std::vector<kfmodel::Pose> &keys,
                 double f) {
  size_t k = 0;
  while (k + 2 < frames.size() && f >= frames[k + 1]) ++k;
  const double span = frames[k + 1] - frames[k];
  const double u = span > 0 ? std::min(1.0, std::max(0.0, (f - frames[k]) / span)) : 1.0;
  kfmodel::Pose p;
  for (int i = 0; i < 9; ++i) p[i] = keys[k][i] + (keys[k + 1][i] - keys[k][i]) * u;
  return p;
}

// The bound of the quad (in pixels) with the object pose changed by a key.
kfmodel::Rect PixelBound(kfmodel::Object o, const kfmodel::Pose &key, bool camera = false) {
  kfmodel::Pose &p = camera ? o.camera : o.world;
  for (int i = 0; i < 9; ++i) p[i] = i < 3 ? p[i] * key[i] : p[i] + key[i];
  const kfmodel::Rect b = kfmodel::Bound(o, kScreen);
  return {b.left * kW, b.top * kH, b.right * kW, b.bottom * kH};
}

class PresetOnMesa : public ::testing::Test {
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
  void Start(const S3DMOTIONDATA &where = {1, 1, 1, 0, 0, 0, 0, 0, 0}) {
    pkg_ = scene_.Write(where);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(kW, kH);
    p.hNativeWindow = win_;
    p.pixelFormat = 1;
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    const MRESULT r = QVGL_QVAE_RegisterES(f_.e);
    ASSERT_TRUE(r == 0 || r == QVGL_WARN_CONFIG_DIFFERS) << std::hex << r;
    f_.e->pacing.lMode = 0;
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
    ASSERT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 10, &obj_), 0u);
  }
  QVAE_Animation Preset(MDWord cls, const QVAE_PresetParam &p, MInt32 bind = 0) {
    // A new object for every animation: the last frame of an earlier one stays on its object.
    EXPECT_EQ(f_.vt->DestroyObject(f_.e, obj_), 0u);
    obj_ = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 10, &obj_), 0u);
    g_now += 10000;
    QVAE_Animation a = nullptr;
    EXPECT_EQ(f_.vt->CreatePreSetAnimation(f_.e, cls, &a, (kFrames << 16) | kRate, &p), 0u);
    if (!a) return nullptr;
    // The first word of the bind parameter is the move generators' direction.
    const QVAE_BlendPoses param = {static_cast<MUInt32>(bind), nullptr, nullptr, 0};
    EXPECT_EQ(f_.vt->AnimationBindObj(f_.e, a, obj_, 1, 0, &param), 0u);
    return a;
  }
  // Plays the animation and returns the red box at the first, middle and last frame.
  std::vector<Box> Play(QVAE_Animation a) {
    std::vector<Box> out;
#if !defined(__arm__)
    EXPECT_EQ(f_.vt->AnimationOperate(f_.e, a, QVAE_ANIMOP_PLAY, nullptr), 0u);
    // Frame f shows at f x duration / (frame count - 1): 105 ms a frame.
    const MDWord start = g_now;
    for (MDWord t : {start, start + 1050u, start + 2100u}) {
      g_now = t;
      EXPECT_EQ(f_.vt->DoStep(f_.e), 0u) << t;
      out.push_back(RedBox());
    }
#endif
    return out;
  }
  // A quad of 2 hw x 2 hh units about its origin in place of the square.
  void SetQuad(MFloat hw, MFloat hh) {
    scene_.quad = Mesh::Rect(-hw, -hh, hw, hh);
    scene_.quad.Finish();  // its records point into the copy
  }
  // Plays the animation and returns the red box at every frame.
  std::vector<Box> PlayAll(QVAE_Animation a) {
    std::vector<Box> out;
#if !defined(__arm__)
    EXPECT_EQ(f_.vt->AnimationOperate(f_.e, a, QVAE_ANIMOP_PLAY, nullptr), 0u);
    const MDWord start = g_now;
    for (MInt32 f = 0; f < kFrames; ++f) {
      g_now = start + 105u * static_cast<MDWord>(f);
      EXPECT_EQ(f_.vt->DoStep(f_.e), 0u) << f;
      out.push_back(RedBox());
    }
#endif
    return out;
  }
  // Compares every frame's box with the model's keys applied to `quad` in its pose.
  void ExpectEveryFrame(const std::vector<Box> &got, const std::vector<MInt32> &frames,
                        const std::vector<kfmodel::Pose> &keys, const kfmodel::Object &quad) {
    ASSERT_EQ(got.size(), static_cast<size_t>(kFrames));
    for (MInt32 f = 0; f < kFrames; ++f) {
      const kfmodel::Rect want = PixelBound(quad, At(frames, keys, f));
      SCOPED_TRACE(::testing::Message() << "frame " << f << " want " << want.left << " " << want.top
                                        << " " << want.right << " " << want.bottom);
      EXPECT_NEAR(got[f].l, std::max(0.0, want.left), 1.0);
      EXPECT_NEAR(got[f].r, std::min<double>(kW, want.right), 1.0);
      EXPECT_NEAR(got[f].t, std::max(0.0, want.top), 1.0);
      EXPECT_NEAR(got[f].b, std::min<double>(kH, want.bottom), 1.0);
    }
  }
  // The generated keys of the animation's only object list.
  const AnimGenMatrixList *List(QVAE_Animation a, MInt32 i = 0) {
    return a && a->pTrack && i < a->pTrack->lListCount ? &a->pTrack->pLists[i] : nullptr;
  }
  // Compares the boxes of the frames in `which` (bits 0, 1, 2 for the first, middle, last).
  void ExpectBoxes(const std::vector<Box> &got, const std::vector<MInt32> &frames,
                   const std::vector<kfmodel::Pose> &keys, bool camera = false,
                   const kfmodel::Pose &where = kfmodel::kIdentity, int which = 7) {
    ASSERT_EQ(got.size(), 3u);
    const double at[3] = {0, 10, 20};
    for (int i = 0; i < 3; ++i) {
      if (!(which & (1 << i))) continue;
      const kfmodel::Rect want = PixelBound(ModelQuad(where), At(frames, keys, at[i]), camera);
      SCOPED_TRACE(::testing::Message() << "frame " << at[i] << " want " << want.left << " "
                                        << want.top << " " << want.right << " " << want.bottom);
      const double l = std::max(0.0, want.left), r = std::min<double>(kW, want.right);
      const double t = std::max(0.0, want.top), b = std::min<double>(kH, want.bottom);
      if (r - l < 1 || b - t < 1) {
        EXPECT_TRUE(got[i].empty() || (got[i].r - got[i].l <= 2 && got[i].b - got[i].t <= 2));
        continue;
      }
      EXPECT_NEAR(got[i].l, l, 1.0);
      EXPECT_NEAR(got[i].r, r, 1.0);
      EXPECT_NEAR(got[i].t, t, 1.0);
      EXPECT_NEAR(got[i].b, b, 1.0);
    }
  }
  // The model's two keys of a move or zoom class.
  static std::vector<kfmodel::Pose> TwoKeys(const kfmodel::Pose &moved, int key) {
    return key == 0 ? std::vector<kfmodel::Pose>{moved, kfmodel::kIdentity}
                    : std::vector<kfmodel::Pose>{kfmodel::kIdentity, moved};
  }

  Scene scene_;
  EngineFixture f_;
  QVGL_HostWindow *win_ = nullptr;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  QVAE_Object obj_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// The screen-space presets.

TEST_F(PresetOnMesa, MoveInAndOut) {
#if !defined(__arm__)
  Start({1, 1, 1, 0, 0, 0, 100, 50, 0});
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, 100, 50, 0};
  struct Case {
    MDWord cls;
    MInt32 direction;
    QVAE_PresetParam words;
  } cases[] = {
      {ANIMGEN_CLASS_MOVE_OUT, 1, Words({0x2, 0, 1})},  // direction from word 2
      {ANIMGEN_CLASS_MOVE_IN, 4, Words({0, 0, 0})},     // direction from the bind word
      {ANIMGEN_CLASS_MOVE_OUT, 9, Words({0x2, 0, 9})},  // automatic
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cls << std::dec << " " << c.direction);
    QVAE_Animation a = Preset(c.cls, c.words, c.direction);
    ASSERT_NE(a, nullptr);
    const std::vector<Box> got = Play(a);
    std::vector<int> dirs{c.direction};
    const kfmodel::V3 off = kfmodel::MoveOffsets({ModelQuad(where)}, dirs, kScreen, nullptr)[0];
    const int key = c.cls == ANIMGEN_CLASS_MOVE_IN ? 0 : 1;
    ExpectBoxes(got, {0, 20}, TwoKeys(kfmodel::WithTranslation(off), key), false, where);
    // Move out ends off screen; move in starts there.
    EXPECT_TRUE(got[key == 1 ? 2 : 0].empty());
    EXPECT_FALSE(got[key == 1 ? 0 : 2].empty());
    ASSERT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
  }
#endif
}

TEST_F(PresetOnMesa, ZoomInAndOut) {
#if !defined(__arm__)
  Start({1, 1, 1, 0, 0, 0, -150, 80, 0});
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, -150, 80, 0};
  struct Case {
    MDWord cls;
    QVAE_PresetParam words;  // fade flag clear: the far end fades within one frame
    int setting;
  } cases[] = {
      {ANIMGEN_CLASS_ZOOM_IN, Words({0x6, 0, 0, 1}), 1},   // the group's own centre
      {ANIMGEN_CLASS_ZOOM_OUT, Words({0x6, 0, 0, 6}), 6},  // above the top edge
      {ANIMGEN_CLASS_ZOOM_IN, Words({0x6, 0, 0, 8}), 8},   // left of the left edge
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cls << std::dec << " " << c.setting);
    QVAE_Animation a = Preset(c.cls, c.words);
    ASSERT_NE(a, nullptr);
    const std::vector<Box> got = Play(a);
    const kfmodel::Pose pose =
        kfmodel::ShrunkPoses({ModelQuad(where)}, c.setting, kScreen, nullptr)[0];
    const int key = c.cls == ANIMGEN_CLASS_ZOOM_IN ? 0 : 1;
    // The tiny end is transparent: zoom in starts as an unseen speck.
    EXPECT_TRUE(got[key == 0 ? 0 : 2].empty());
    ExpectBoxes(got, {0, 20}, TwoKeys(pose, key), false, where, key == 0 ? 6 : 3);
    ASSERT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
  }
#endif
}

TEST_F(PresetOnMesa, ZoomToPointAndSecondZoom) {
#if !defined(__arm__)
  Start({1, 1, 1, 0, 0, 0, -150, 80, 0});
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, -150, 80, 0};
  struct Case {
    MDWord cls;
    QVAE_PresetParam words;
    double zx, zy, fx, fy;
  } cases[] = {
      {ANIMGEN_CLASS_ZOOMEX, Words({0x1E, 100, 2500, 7500, 50, 80}), 0.25, 0.75, 0.5, 0.8},
      {ANIMGEN_CLASS_ZOOM, Words({0x1E, 0, 5000, 5000, 2000, 1500}), 0.5, 0.5, 2, 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.cls);
    QVAE_Animation a = Preset(c.cls, c.words);
    ASSERT_NE(a, nullptr);
    const std::vector<Box> got = Play(a);
    const kfmodel::Pose pose = kfmodel::ZoomPoses({ModelQuad(where)}, c.zx, c.zy, c.fx, c.fy,
                                                  c.cls == ANIMGEN_CLASS_ZOOMEX, kScreen)[0];
    ExpectBoxes(got, {0, 20}, TwoKeys(pose, 1), false, where);
    ASSERT_EQ(f_.vt->DestroyAnimation(f_.e, a), 0u);
  }
#endif
}

TEST_F(PresetOnMesa, ThirdZoomFollowsItsPlan) {
#if !defined(__arm__)
  Start({1, 1, 1, 0, 0, 0, -250, 150, 0});
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, -250, 150, 0};
  // Zoom in three times towards (0.3, 0.4): first about the screen's centre until the quad
  // reaches an edge, then about the zoom centre.
  QVAE_Animation a = Preset(ANIMGEN_CLASS_ZOOMQVPV, Words({0x1E, 0, 3000, 4000, 3000, 3000}));
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = Play(a);
  const kfmodel::Rect g = kfmodel::Bound(ModelQuad(where), kScreen);
  ZoomPlan plan;
  AnimGenBuildZoomPlan({MFloat(g.top), MFloat(g.bottom), MFloat(g.right), MFloat(g.left)}, 0.3f,
                       0.4f, 3, 3, kFrames, &plan);
  ASSERT_EQ(plan.count, 3);
  std::vector<kfmodel::PlanKey> keys;
  std::vector<MInt32> frames;
  for (MInt32 k = 0; k < plan.count; ++k) {
    keys.push_back(kfmodel::PlanKey{plan.keys[k].frame, plan.keys[k].px, plan.keys[k].py});
    frames.push_back(static_cast<MInt32>(plan.keys[k].frame));
  }
  const auto poses = kfmodel::PlanPoses({ModelQuad(where)}, keys, 3, 3, kFrames, kScreen)[0];
  ExpectBoxes(got, frames, poses, false, where);
#endif
}

TEST_F(PresetOnMesa, HitFillsTheScreenHeightWithTheSquare) {
#if !defined(__arm__)
  Start({1, 1, 1, 0, 25, 0, 150, 100, -200});
  const kfmodel::Pose where = {1, 1, 1, 0, 25, 0, 150, 100, -200};
  QVAE_Animation a = Preset(ANIMGEN_CLASS_HIT, Words({0}));
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = Play(a);
  const AnimGenMatrixList *l = List(a);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->lKind, ANIMGEN_KIND_CAMERA);
  kfmodel::Pose k1;
  for (int i = 0; i < 9; ++i) k1[i] = l->pfKeyValues[9 + i];
  // The first frame is the scene as it stands, the middle one the camera half way.
  ExpectBoxes(got, {0, 20}, {kfmodel::kIdentity, k1}, true, where, 3);
  // The last: the square faces the camera and fills the screen's height.
  EXPECT_NEAR(got[2].t, 0, 1);
  EXPECT_NEAR(got[2].b, kH, 1);
  EXPECT_NEAR(got[2].r - got[2].l, kH, 1.5);
  EXPECT_NEAR((got[2].l + got[2].r) / 2.0, kW / 2.0, 1);
#endif
}

TEST_F(PresetOnMesa, FlyKeysOnARealSceneAndRefusedAsPresets) {
  Start({1, 1, 1, 0, 0, 0, 100, -50, -300});
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, 100, -50, -300};
  for (MDWord cls : {ANIMGEN_CLASS_FLY_IN, ANIMGEN_CLASS_FLY_OUT}) {
    QVAE_Animation a = nullptr;
    const QVAE_PresetParam p = Words({0});
    EXPECT_EQ(f_.vt->CreatePreSetAnimation(f_.e, cls, &a, (kFrames << 16) | kRate, &p), 3u);
    EXPECT_EQ(a, nullptr);
  }
  for (MDWord cls : {ANIMGEN_CLASS_FLY_IN, ANIMGEN_CLASS_FLY_OUT}) {
    MVoid *gen = nullptr;
    ASSERT_EQ(ANIMGEN_CreateComponent(f_.e->hQvcm, cls, &gen), 0u);
    ASSERT_NE(gen, nullptr);
    const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
    AnimGenInitInfo info;
    QVAE_PresetInitInfo(f_.e, &info);
    ASSERT_EQ(t->Init(gen, &info), 0u);
    MInt32 frames = kFrames;
    ASSERT_EQ(t->SetProp(gen, 3, &frames, 4), 0u);
    ASSERT_EQ(t->AddObj(gen, obj_, 0), 0u);
    AnimGen3DAnimation *anim = nullptr;
    ASSERT_EQ(t->Get3DAnimation(gen, &anim), 0u);
    ASSERT_EQ(anim->lListCount, 1);
    const kfmodel::V3 off = kfmodel::FlyOffsets({ModelQuad(where)}, kScreen)[0];
    const MFloat *key = anim->pLists[0].pfKeyValues + (cls == ANIMGEN_CLASS_FLY_IN ? 0 : 9);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(key[6 + i], off[i], 1e-4 * std::max(1.0, fabs(off[i])));
    EXPECT_EQ(t->Destroy(gen), 0u);
  }
}

TEST_F(PresetOnMesa, ParticlesGetTheirSettingsAndPlayNothing) {
  Start();
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  ASSERT_EQ(
      f_.vt->CreatePreSetAnimation(f_.e, ANIMGEN_CLASS_PARTICLE, &a, (kFrames << 16) | kRate, &p),
      0u);
  const AnimGenRecord *r = AnimGenRecordOf(a->pGenerator);
  EXPECT_EQ(r->cls.alParticle[1], kW);
  EXPECT_EQ(r->cls.alParticle[2], -kH);
  EXPECT_EQ(r->lFrameCount, kFrames);
  // Nothing is generated to play: the engine has no track to start.
  f_.vt->AnimationOperate(f_.e, a, QVAE_ANIMOP_PLAY, nullptr);
  EXPECT_EQ(a->pTrack, nullptr);
  EXPECT_EQ(r->lGenerated, 0);
}

// ---------------------------------------------------------------------------------------------
// Turns and transforms, every frame.

std::vector<MInt32> Frames(MInt32 n) {
  std::vector<MInt32> f;
  for (MInt32 j = 0; j < n; ++j) f.push_back(j * (kFrames - 1) / (n - 1));
  return f;
}

MInt32 Bits(MFloat f) {
  MInt32 w;
  memcpy(&w, &f, 4);
  return w;
}

TEST_F(PresetOnMesa, RotateTurnsAWideQuadUpright) {
#if !defined(__arm__)
  // A 2:1 quad turned about the view axis through the screen's centre is 1:2 at a quarter turn.
  SetQuad(200, 100);
  Start({1, 1, 1, 0, 0, 0, 0, 0, 0});
  const kfmodel::Object quad = ModelQuad(kfmodel::kIdentity, 200, 100);
  QVAE_Animation a = Preset(ANIMGEN_CLASS_ROTATE, Words({0xA, 0, 3, 0, 9000}));
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = PlayAll(a);
  ExpectEveryFrame(got, Frames(kFrames),
                   kfmodel::ScreenTurnKeys(quad, kScreen, 90, kFrames, 0.5, 0.5), quad);
  const Box &first = got.front(), &last = got.back();
  EXPECT_NEAR(first.r - first.l, 2 * (first.b - first.t), 1.5);
  EXPECT_NEAR(last.b - last.t, 2 * (last.r - last.l), 1.5);
  EXPECT_NEAR(last.b - last.t, first.r - first.l, 1.0);
#endif
}

TEST_F(PresetOnMesa, TheRotationPropertyChangesTheTurn) {
#if !defined(__arm__)
  // Created for a quarter turn about the view axis, then set by the animation property to tip
  // back by 60 degrees about the screen's right axis.
  SetQuad(200, 100);
  Start({1, 1, 1, 0, 0, 0, 0, 0, 0});
  const kfmodel::Object quad = ModelQuad(kfmodel::kIdentity, 200, 100);
  QVAE_Animation a = Preset(ANIMGEN_CLASS_ROTATE, Words({0xA, 0, 3, 0, 9000}));
  ASSERT_NE(a, nullptr);
  MInt32 w[6] = {1, Bits(-60.0f), Bits(0.0f), 0, 0, 0};
  ASSERT_EQ(f_.vt->SetAnimationProp(f_.e, a, QVAE_ANIMPROP_ROTATION, w, sizeof(w)), 0u);
  const std::vector<Box> got = PlayAll(a);
  // The right axis through the centre at the quad's depth: the quad tips back and grows shorter.
  const kfmodel::Camera c = kfmodel::CameraOf(quad, kScreen);
  const kfmodel::V3 pivot = kfmodel::AtDepth(quad, c, 0.5, 0.5);
  std::vector<kfmodel::Pose> keys;
  kfmodel::Pose prev = quad.world;
  for (MInt32 j = 0; j < kFrames; ++j) {
    const kfmodel::M4 M =
        kfmodel::Mul(kfmodel::AxisRotation(-60.0 * j / (kFrames - 1), c.right, pivot),
                     kfmodel::Matrix(quad.world));
    keys.push_back(kfmodel::TurnKey(M, quad.world, prev));
  }
  ExpectEveryFrame(got, Frames(kFrames), keys, quad);
  EXPECT_NEAR(got.back().b - got.back().t, (got.front().b - got.front().t) / 2.0, 1.5);
#endif
}

TEST_F(PresetOnMesa, SecondRotateTurnsAboutAScreenPoint) {
#if !defined(__arm__)
  SetQuad(120, 60);
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, 150, 0, 0};
  Start({1, 1, 1, 0, 0, 0, 150, 0, 0});
  const kfmodel::Object quad = ModelQuad(where, 120, 60);
  // Sixty degrees about the point a quarter of the way in from the left, half way down.
  QVAE_Animation a = Preset(ANIMGEN_CLASS_ROTATE2, Words({0xA, 0, 2500, 5000, 6000}));
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = PlayAll(a);
  ExpectEveryFrame(got, Frames(kFrames),
                   kfmodel::ScreenTurnKeys(quad, kScreen, 60, kFrames, 0.25, 0.5), quad);
  // The quad right of the point swings down (clockwise as the camera sees it) and towards it.
  EXPECT_GT(got.back().t, got.front().t + 3);
  EXPECT_LT(got.back().r, got.front().r - 3);
#endif
}

TEST_F(PresetOnMesa, TransformScalesAndMoves) {
#if !defined(__arm__)
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, -150, 60, 0};
  Start({1, 1, 1, 0, 0, 0, -150, 60, 0});
  const kfmodel::Object quad = ModelQuad(where);
  // Move by a quarter of the width to the right; scale 1.5 across and 2 down about the middle.
  const QVAE_PresetParam p = Words({0x3, 1, 0, 0, 0x0001, 2500, 0, 1, 5000, 5000, 1500, 2000});
  QVAE_Animation a = Preset(ANIMGEN_CLASS_TRANSFORM, p);
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = PlayAll(a);
  kfmodel::TransformDesc t;
  t.fx = 1.5, t.fy = 2;
  t.scaleCentre = {1, 0.5, 0.5};
  t.moveTarget = {1, 0, 0};
  t.modeX = 1, t.moveX = 0.25;
  std::vector<int> frames;
  const auto keys = kfmodel::TransformKeys({quad}, kScreen, t, kFrames, frames);
  ExpectEveryFrame(got, std::vector<MInt32>(frames.begin(), frames.end()), keys[0], quad);
  EXPECT_NEAR(got.back().r - got.back().l, 1.5 * (got.front().r - got.front().l), 1.5);
  EXPECT_NEAR(got.back().b - got.back().t, 2 * (got.front().b - got.front().t), 1.5);
#endif
}

TEST_F(PresetOnMesa, MultiStepTransformGrowsThenShrinks) {
#if !defined(__arm__)
  const kfmodel::Pose where = {1, 1, 1, 0, 0, 0, 100, -40, 0};
  Start({1, 1, 1, 0, 0, 0, 100, -40, 0});
  const kfmodel::Object quad = ModelQuad(where);
  // Twice the size by key 9 about the screen's middle, back by the last key.
  const MInt32 numbers[2] = {1, 2}, ends[2] = {10, kFrames}, fx[2] = {2000, 1000},
               fy[2] = {2000, 1000};
  const QVAE_PresetMultiStep m = {2, numbers, ends, 1, 5000, 5000, fx, fy, 0, 0, 0, 0, nullptr, 0};
  QVAE_Animation a =
      Preset(ANIMGEN_CLASS_TRANSFORM_EX, *reinterpret_cast<const QVAE_PresetParam *>(&m));
  ASSERT_NE(a, nullptr);
  const std::vector<Box> got = PlayAll(a);
  const auto keys = kfmodel::StepKeys({quad}, kScreen, {{10, 2, 2, 0}, {kFrames, 1, 1, 0}},
                                      {1, 0.5, 0.5}, {0, 0, 0}, 0, kFrames);
  ExpectEveryFrame(got, Frames(kFrames), keys[0], quad);
  const int w0 = got[0].r - got[0].l, w9 = got[9].r - got[9].l, w20 = got[20].r - got[20].l;
  EXPECT_NEAR(w9, 2 * w0, 1.5);
  EXPECT_NEAR(w20, w0, 1.0);
  for (int f = 1; f < kFrames; ++f) {
    const int w = got[f].r - got[f].l, before = got[f - 1].r - got[f - 1].l;
    if (f <= 9) {
      EXPECT_GE(w, before) << f;
    } else if (f >= 11) {
      EXPECT_LE(w, before) << f;
    }
  }
#endif
}

TEST_F(PresetOnMesa, ShakeIsRefusedAsAPresetAndDeformsByClassID) {
  SetQuad(100, 50);
  Start();
  QVAE_Animation a = nullptr;
  const QVAE_PresetParam p = Words({0});
  EXPECT_EQ(
      f_.vt->CreatePreSetAnimation(f_.e, ANIMGEN_CLASS_SHAKE, &a, (kFrames << 16) | kRate, &p), 3u);
  EXPECT_EQ(a, nullptr);
  MVoid *gen = nullptr;
  ASSERT_EQ(ANIMGEN_CreateComponent(f_.e->hQvcm, ANIMGEN_CLASS_SHAKE, &gen), 0u);
  ASSERT_NE(gen, nullptr);
  const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
  AnimGenInitInfo info;
  QVAE_PresetInitInfo(f_.e, &info);
  ASSERT_EQ(t->Init(gen, &info), 0u);
  ASSERT_EQ(t->AddObj(gen, obj_, 0), 0u);
  AnimGen3DAnimation *anim = nullptr;
  ASSERT_EQ(t->Get3DAnimation(gen, &anim), 0u);
  ASSERT_EQ(anim->lListCount, 2);
  const AnimGenMatrixList &l = anim->pLists[1];
  EXPECT_EQ(l.lKind, ANIMGEN_KIND_VERTICES);
  ASSERT_EQ(l.lFloatsPerKey, 12);
  // The quad's own corners: flat in depth, with the corners where the pull has no weight.
  const MFloat corners[12] = {-100, -50, 0, 100, -50, 0, 100, 50, 0, -100, 50, 0};
  for (int key : {0, 5, 9})
    for (int i = 0; i < 12; ++i) EXPECT_EQ(l.pfKeyValues[key * 12 + i], corners[i]) << key;
  EXPECT_EQ(t->Destroy(gen), 0u);
}

}  // namespace
