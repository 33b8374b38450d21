// A substitute engine for the keyframe generator tests: objects with a camera, a four-vertex
// mesh, a default rectangle and their double-precision models (keyframe_model.h), the engine
// accessors over them with a switch that makes one of them fail, camera set-ups, scenes and the
// test fixture that creates a generator of a class and binds the objects.
#ifndef QVUI_ANIMGEN_ANIMGEN_KEYFRAME_TESTUTIL_H
#define QVUI_ANIMGEN_ANIMGEN_KEYFRAME_TESTUTIL_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animgen/animgen_keyframe.h"
#include "keyframe_model.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"

namespace kftest {

using kfmodel::Pose;
using kfmodel::V3;

// ---------------------------------------------------------------------------------------------
// A substitute engine.
struct FakeObj {
  MAnimObject node;  // the model object record the engine gives as the object's node
  S3DMOTIONDATA world;
  S3DMOTIONDATA camera;
  MAnimCamera cam;
  MAnimMesh mesh;
  std::vector<MFloat> positions;
  MRECT rect;
  kfmodel::Object model;
};

inline MRECT g_screen = {0, 0, 480, 320};
inline int g_engine;
// Accessor failure injection: the accessor with this index (0 camera, 1 mesh, 2 node,
// 3 default rectangle, 4 render rectangle, 5 matrix) answers with g_failCode.
inline int g_failAccessor = -1;
inline MRESULT g_failCode = 0;

inline FakeObj *Obj(MHandle e, MHandle o) {
  return e && o ? static_cast<FakeObj *>(o) : nullptr;
}
inline MRESULT GetNode(MHandle e, MHandle o, MVoid **out) {
  if (!Obj(e, o)) return 2;
  if (g_failAccessor == 2) return g_failCode;
  *out = &static_cast<FakeObj *>(o)->node;
  return 0;
}
inline MRESULT GetMatrix(MHandle e, MHandle o, MInt32 kind, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (g_failAccessor == 5) return g_failCode;
  if (kind == 0)
    *out = &f->world;
  else if (kind == 1)
    *out = &f->camera;
  else
    return 3;
  return 0;
}
inline MRESULT GetMesh(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (g_failAccessor == 1) return g_failCode;
  *out = &f->mesh;
  return 0;
}
inline MRESULT GetCamera(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (g_failAccessor == 0) return g_failCode;
  *out = &f->cam;
  return 0;
}
inline MRESULT GetRender(MHandle e, MRECT *r) {
  if (!e) return 2;
  if (g_failAccessor == 4) return g_failCode;
  *r = g_screen;
  return 0;
}
inline MRESULT GetDefault(MHandle e, MHandle o, MRECT *r) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (g_failAccessor == 3) return g_failCode;
  *r = f->rect;
  return 0;
}
inline MRESULT GetMaterialID(MHandle e, MHandle o, MHandle *id) {
  if (!Obj(e, o)) return 2;
  *id = o;
  return 0;
}

inline AnimGenInitInfo Info() {
  AnimGenInitInfo info{};
  info.hEngine = &g_engine;
  info.fnGetNode = GetNode;
  info.fnGetMatrix = GetMatrix;
  info.fnGetMesh = GetMesh;
  info.fnGetCamera = GetCamera;
  info.fnGetRenderScreenSize = GetRender;
  info.fnGetDefaultScreenSize = GetDefault;
  info.fnGetMaterialID = GetMaterialID;
  return info;
}

inline S3DMOTIONDATA ToMotion(const Pose &p) {
  return S3DMOTIONDATA{MFloat(p[0]), MFloat(p[1]), MFloat(p[2]), MFloat(p[3]), MFloat(p[4]),
                       MFloat(p[5]), MFloat(p[6]), MFloat(p[7]), MFloat(p[8])};
}

// Camera set-ups: a camera at distance d looking down -z, one tilted, and an orthographic one.
enum CameraKind { kStraight, kTilted, kOrtho };
inline Pose CameraPose(CameraKind k) {
  if (k == kTilted) return {1, 10, 1, 85, 5, 10, 0.5, -1, 10};
  return {1, 10, 1, 90, 0, 0, 0, 0, 10};
}

inline std::unique_ptr<FakeObj> MakeObj(CameraKind cam, const Pose &world, double w, double h,
                                        const MRECT &rect) {
  auto f = std::make_unique<FakeObj>();
  kfmodel::Object &m = f->model;
  m.world = world;
  m.camera = CameraPose(cam);
  m.ortho = cam == kOrtho;
  m.fov = M_PI / 3;
  m.nearDist = 1;
  m.vertices = {{-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {w / 2, h / 2, 0}, {-w / 2, h / 2, 0}};
  m.rect = {double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)};
  f->world = ToMotion(world);
  f->node = MAnimObject{};
  f->node.transform = f->world;
  f->camera = ToMotion(m.camera);
  f->cam = MAnimCamera{};
  f->cam.lProjectionType = m.ortho ? 1 : 0;
  f->cam.fFieldOfView = MFloat(m.fov);
  f->cam.fNear = MFloat(m.nearDist);
  for (const V3 &v : m.vertices)
    for (double c : v) f->positions.push_back(MFloat(c));
  f->mesh = MAnimMesh{};
  f->mesh.lVertexCount = 4;
  f->mesh.positions.lComponentCount = 3;
  f->mesh.positions.lStride = 12;
  f->mesh.positions.pData = f->positions.data();
  f->rect = rect;
  return f;
}

inline const AnimGenerator *Table(MVoid *g) {
  return *static_cast<AnimGenerator *const *>(g);
}

const MRECT kFull = {0, 0, 480, 320};
const MRECT kInset = {40, 20, 440, 300};

// A scene: one camera kind, one default rectangle, two quads at two depths (and a third,
// the reference, for the classes that take one).
struct Scene {
  const char *name;
  CameraKind cam;
  MRECT rect;
  bool withRef;
};
const Scene kScenes[] = {
    {"straight", kStraight, kFull, false}, {"straight inset ref", kStraight, kInset, true},
    {"tilted", kTilted, kFull, true},      {"tilted inset", kTilted, kInset, false},
    {"ortho", kOrtho, kFull, false},       {"ortho inset ref", kOrtho, kInset, true},
};

class Keyframes : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u); }
  void TearDown() override {
    QvTestFailAllocation(0);
    g_failAccessor = -1;
    if (gen_) {
      EXPECT_EQ(Table(gen_)->Destroy(gen_), 0u);
    }
    QVCM_Destroy(cm_);
  }

  void Build(const Scene &s) {
    objs_.clear();
    objs_.push_back(MakeObj(s.cam, {1, 1, 1, 0, 0, 0, -1.5, 0.5, 0}, 2, 1.5, s.rect));
    objs_.push_back(MakeObj(s.cam, {1, 1, 1, 0, 0, 20, 2, -1, -5}, 3, 2, s.rect));
    ref_ = s.withRef ? MakeObj(s.cam, {1, 1, 1, 0, 0, 0, 0.5, 0.5, 0}, 4, 3, s.rect) : nullptr;
  }
  std::vector<kfmodel::Object> Models() const {
    std::vector<kfmodel::Object> m;
    for (const auto &o : objs_) m.push_back(o->model);
    return m;
  }
  kfmodel::Rect Screen() const {
    return {double(g_screen.left), double(g_screen.top), double(g_screen.right),
            double(g_screen.bottom)};
  }

  void Make(MDWord cls, MInt32 frames = 100) {
    if (gen_) Table(gen_)->Destroy(gen_);
    gen_ = nullptr;
    ASSERT_EQ(ANIMGEN_CreateComponent(cm_, cls, &gen_), 0u);
    ASSERT_NE(gen_, nullptr);
    const AnimGenInitInfo info = Info();
    ASSERT_EQ(Table(gen_)->Init(gen_, &info), 0u);
    ASSERT_EQ(SetInt(3, frames), 0u);
  }
  void AddAll(MInt32 bind = 0) {
    for (auto &o : objs_) ASSERT_EQ(Table(gen_)->AddObj(gen_, o.get(), bind), 0u);
  }
  MRESULT SetInt(MDWord id, MInt32 v, MDWord size = 4) {
    return Table(gen_)->SetProp(gen_, id, &v, size);
  }
  MRESULT SetPair(MDWord id, MFloat a, MFloat b) {
    MFloat v[2] = {a, b};
    return Table(gen_)->SetProp(gen_, id, v, 8);
  }
  MRESULT SetRef(MHandle h) { return Table(gen_)->SetProp(gen_, 4, &h, sizeof(h)); }
  MRESULT SetFloat(MDWord id, MFloat v) { return Table(gen_)->SetProp(gen_, id, &v, 4); }
  // A point reference {type, x, y} (properties 34, 35, 36 of the transforms).
  MRESULT SetPoint(MDWord id, MInt32 type, MFloat x, MFloat y) {
    AnimGenPointRef p = {type, x, y};
    return Table(gen_)->SetProp(gen_, id, &p, sizeof(p));
  }
  // The transform's move {mode x, mode y, x, y} (property 37).
  MRESULT SetMove(MInt32 modeX, MInt32 modeY, MFloat x, MFloat y) {
    struct {
      MInt32 modes[2];
      MFloat xy[2];
    } m = {{modeX, modeY}, {x, y}};
    return Table(gen_)->SetProp(gen_, 37, &m, sizeof(m));
  }
  // One step of the multi-step transform {number from 1, end, fx, fy, angle} (property 39).
  MRESULT SetStep(MDWord number, MInt32 end, MFloat fx, MFloat fy, MFloat angle) {
    struct {
      MDWord number;
      MInt32 end;
      MFloat f[3];
    } st = {number, end, {fx, fy, angle}};
    return Table(gen_)->SetProp(gen_, 39, &st, sizeof(st));
  }
  AnimGen3DAnimation *Anim(MRESULT want = 0) {
    AnimGen3DAnimation *a = nullptr;
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), want);
    return a;
  }
  AnimGenRecord *Rec() { return AnimGenRecordOf(gen_); }

  MHandle cm_ = nullptr;
  MVoid *gen_ = nullptr;
  std::vector<std::unique_ptr<FakeObj>> objs_;
  std::unique_ptr<FakeObj> ref_;
};

inline void ExpectKey(const MFloat *got, const Pose &want, const char *what) {
  for (int i = 0; i < 9; ++i) {
    const double tol = 1e-4 * std::max(1.0, std::fabs(want[i]));
    EXPECT_NEAR(got[i], want[i], tol) << what << " value " << i;
  }
}

inline Pose Translation(const V3 &t) {
  return kfmodel::WithTranslation(t);
}

}  // namespace kftest

#endif
