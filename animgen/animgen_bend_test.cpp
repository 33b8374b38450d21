// The bend deformer generator against a fake engine: its slots and properties, the result
// record, the vertex layouts it reads and writes, the failures, and the bent positions compared
// with a geometric model of the bend computed here in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animgen/animgen_base.h"
#include "animgen/animgen_types.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcm.h"

namespace {

constexpr MDWord kBendClass = 0xFE1006u;
constexpr double kPi = 3.14159265358979323846;

// ---- fake engine ------------------------------------------------------------------------------
struct FakeObj {
  S3DMOTIONDATA world;
  MAnimMesh *mesh;
  MRESULT meshErr = 0, nodeErr = 0, matrixErr = 0;
  int meshCalls = 0;
};

int g_engine;

FakeObj *Obj(MHandle e, MHandle o) {
  return e == &g_engine && o ? static_cast<FakeObj *>(o) : nullptr;
}
MRESULT GetNode(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (f->nodeErr) return f->nodeErr;
  *out = f;
  return 0;
}
MRESULT GetMatrix(MHandle e, MHandle o, MInt32 kind, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  if (f->matrixErr) return f->matrixErr;
  if (kind != 0) return 3;
  *out = &f->world;
  return 0;
}
MRESULT GetMesh(MHandle e, MHandle o, MVoid **out) {
  FakeObj *f = Obj(e, o);
  if (!f) return 2;
  ++f->meshCalls;
  if (f->meshErr) return f->meshErr;
  *out = f->mesh;
  return 0;
}

AnimGenInitInfo FakeInfo() {
  AnimGenInitInfo info{};
  info.hEngine = &g_engine;
  info.fnGetNode = GetNode;
  info.fnGetMatrix = GetMatrix;
  info.fnGetMesh = GetMesh;
  return info;
}

const AnimGenerator *Table(MHandle g) {
  return *static_cast<AnimGenerator *const *>(g);
}

S3DMOTIONDATA Motion(float sx, float sy, float sz, float rx, float ry, float rz, float tx, float ty,
                     float tz) {
  return S3DMOTIONDATA{sx, sy, sz, rx, ry, rz, tx, ty, tz};
}
const S3DMOTIONDATA kIdentity = Motion(1, 1, 1, 0, 0, 0, 0, 0, 0);

struct Bend {
  S3DMOTIONDATA gizmo;
  float angle, lower, upper;
};

// ---- reference model (double) -----------------------------------------------------------------
struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(double k, V3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double Dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct M3 {
  double a[3][3];  // row, column
};
M3 Mul(const M3 &p, const M3 &q) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.a[i][j] += p.a[i][k] * q.a[k][j];
  return r;
}
// Rotation about x, then y, then z (degrees), composed from the three elementary rotations.
M3 Rotation(double rx, double ry, double rz) {
  const double x = rx * kPi / 180, y = ry * kPi / 180, z = rz * kPi / 180;
  const M3 Rx = {{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
  const M3 Ry = {{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const M3 Rz = {{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  return Mul(Rz, Mul(Ry, Rx));
}
V3 Column(const M3 &m, int j) {
  return {m.a[0][j], m.a[1][j], m.a[2][j]};
}
V3 WorldOf(const S3DMOTIONDATA &t, V3 p) {
  const M3 R = Rotation(t.fRotateX, t.fRotateY, t.fRotateZ);
  const V3 s = {p.x * t.fScaleX, p.y * t.fScaleY, p.z * t.fScaleZ};
  return V3{Dot({R.a[0][0], R.a[0][1], R.a[0][2]}, s), Dot({R.a[1][0], R.a[1][1], R.a[1][2]}, s),
            Dot({R.a[2][0], R.a[2][1], R.a[2][2]}, s)} +
         V3{t.fTransX, t.fTransY, t.fTransZ};
}

// The bend as a picture, for gizmos whose x and y scales are one length L: in the gizmo's frame
// a point is first brought onto the plane through the circle axis (the line at distance
// rho = L / angle along the first axis, parallel to the third), then turned about that axis by
// its position along the bend axis over rho; past the band's ends it runs on straight along
// the tangent of its own circle there.
V3 ReferenceBend(const Bend &b, V3 P) {
  const M3 R = Rotation(b.gizmo.fRotateX, b.gizmo.fRotateY, b.gizmo.fRotateZ);
  const V3 e1 = Column(R, 0), e2 = Column(R, 1), e3 = Column(R, 2);
  const V3 c = {b.gizmo.fTransX, b.gizmo.fTransY, b.gizmo.fTransZ};
  const double L = b.gizmo.fScaleY, rho = L / b.angle;
  const V3 d = P - c;
  const double X = Dot(d, e1), Y = Dot(d, e2), Z = Dot(d, e3);
  const double lo = L * b.lower, hi = L * b.upper;
  const double Yc = Y > hi ? hi : Y < lo ? lo : Y;
  const double r = X - rho;     // offset from the circle axis
  const double th = -Yc / rho;  // turn about the third axis
  double x = rho + r * std::cos(th), y = r * std::sin(th);
  const double rest = std::fabs(Y - Yc);
  if (rest > 0 && r != 0) {
    // Derivative of (x, y) with respect to Y, continued in the direction the point was going.
    double tx = -r * std::sin(th) * (-1 / rho), ty = r * std::cos(th) * (-1 / rho);
    const double len = std::hypot(tx, ty), dir = Y > hi ? 1 : -1;
    x += rest * dir * tx / len;
    y += rest * dir * ty / len;
  }
  return c + x * e1 + y * e2 + Z * e3;
}

// ---- fixture ------------------------------------------------------------------------------------
class AnimGenBend : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QVCM_Create(nullptr, &cm_), 0u); }
  void TearDown() override {
    QvTestFailAllocation(0);
    if (gen_) {
      EXPECT_EQ(Table(gen_)->Destroy(gen_), 0u);
    }
    QVCM_Destroy(cm_);
  }
  // Created by class ID and set up the way the engine does it.
  void Make() {
    ASSERT_EQ(ANIMGEN_CreateComponent(cm_, kBendClass, &gen_), 0u);
    ASSERT_NE(gen_, nullptr);
    const AnimGenInitInfo info = FakeInfo();
    ASSERT_EQ(T().Init(gen_, &info), 0u);
    MInt32 frames = 32;
    MFloat aspect = 1.5f;
    ASSERT_EQ(T().SetProp(gen_, 1, &g_engine, 4), 0u);
    ASSERT_EQ(T().SetProp(gen_, 2, &aspect, 4), 0u);
    ASSERT_EQ(T().SetProp(gen_, 3, &frames, 4), 0u);
  }
  const AnimGenerator &T() const { return *Table(gen_); }
  AnimGenRecord *Rec() { return AnimGenRecordOf(gen_); }
  MRESULT SetBend(const Bend &b) {
    MFloat words[12];
    std::memcpy(words, &b.gizmo, sizeof(b.gizmo));
    words[9] = b.angle;
    words[10] = b.lower;
    words[11] = b.upper;
    return T().SetProp(gen_, 33, words, sizeof(words));
  }
  // The engine's cycle: bind, ask, unbind.
  MRESULT Step(FakeObj *o, AnimGenVertexResult **res) {
    EXPECT_EQ(T().AddObj(gen_, o, 0), 0u);
    const MRESULT r = T().GetNewVertex(gen_, o, res);
    EXPECT_EQ(T().DeleteObj(gen_, o), 0u);
    return r;
  }
  // A mesh over `pos` with the given component count and tight stride.
  void SetMesh(const std::vector<MFloat> &pos, MInt32 comps) {
    mesh_ = MAnimMesh{};
    mesh_.lVertexCount = static_cast<MInt32>(pos.size()) / comps;
    mesh_.positions.wComponentType = 0x1406;
    mesh_.positions.lComponentCount = comps;
    mesh_.positions.lStride = comps * 4;
    mesh_.positions.pData = const_cast<MFloat *>(pos.data());
    obj_.mesh = &mesh_;
  }
  // Bent positions (three per vertex) of the fixture object.
  std::vector<V3> Bent(const Bend &b) {
    EXPECT_EQ(SetBend(b), 0u);
    AnimGenVertexResult *res = nullptr;
    EXPECT_EQ(Step(&obj_, &res), 0u);
    std::vector<V3> out;
    if (!res) return out;
    const MFloat *f = static_cast<const MFloat *>(res->pData);
    for (MInt32 i = 0; i < mesh_.lVertexCount; ++i)
      out.push_back({f[3 * i], f[3 * i + 1], f[3 * i + 2]});
    return out;
  }

  MHandle cm_ = nullptr;
  MVoid *gen_ = nullptr;
  MAnimMesh mesh_{};
  FakeObj obj_{kIdentity, &mesh_};
};

void ExpectNear(V3 got, V3 want, double tol, const char *what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// ---- slots and properties ----------------------------------------------------------------------

TEST_F(AnimGenBend, FactoryAndSlots) {
  MVoid *out = nullptr;
  EXPECT_EQ(ANIMGEN_CreateDeformerBend(nullptr, &out), 2u);
  EXPECT_EQ(ANIMGEN_CreateDeformerBend(cm_, nullptr), 2u);
  EXPECT_EQ(out, nullptr);
  QvTestFailAllocation(1);
  EXPECT_EQ(ANIMGEN_CreateDeformerBend(cm_, &out), 4u);
  EXPECT_EQ(out, nullptr);
  QvTestFailAllocation(0);

  Make();
  const MVoid *const *slots = reinterpret_cast<const MVoid *const *>(&T());
  for (int i = 0; i < 26; ++i) EXPECT_EQ(slots[i] != nullptr, i <= 19) << "slot " << i;
  MDWord id = 0;
  EXPECT_EQ(T().GetTypeID(gen_, &id), 0u);
  EXPECT_EQ(id, kBendClass);

  // No keyframes of any kind, also with a bound object.
  ASSERT_EQ(T().AddObj(gen_, &obj_, 0), 0u);
  MInt32 n = -1;
  MFloat buf[9];
  AnimGenMatrixList *list = nullptr;
  AnimGen3DAnimation *anim = nullptr;
  EXPECT_EQ(T().Get3DMatrixListCount(gen_, &n), 3u);
  EXPECT_EQ(T().Get3DMatrixListKeyframeCount(gen_, &n, 0), 3u);
  EXPECT_EQ(T().Get3DMatrixListKeyframe(gen_, buf, 0), 3u);
  EXPECT_EQ(T().Get3DMatrixList(gen_, &list, 0), 3u);
  EXPECT_EQ(T().Get3DAnimation(gen_, &anim), 3u);
  EXPECT_EQ(anim, nullptr);
  EXPECT_EQ(n, -1);
}

TEST_F(AnimGenBend, BendParameterProperty) {
  Make();
  const Bend b = {Motion(2, 3, 4, 10, 20, 30, 5, 6, 7), 0.5f, -1.0f, 2.0f};
  Rec()->lGenerated = 1;
  EXPECT_EQ(SetBend(b), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);  // the parameter does not touch the generated flag
  MFloat stored[12];
  std::memcpy(stored, Rec()->cls.abBendParam, sizeof(stored));
  EXPECT_EQ(std::memcmp(stored, &b.gizmo, 36), 0);
  EXPECT_EQ(stored[9], 0.5f);
  EXPECT_EQ(stored[10], -1.0f);
  EXPECT_EQ(stored[11], 2.0f);

  MFloat words[13] = {};
  struct {
    MVoid *value;
    MDWord size;
  } bad[] = {{words, 47}, {words, 49}, {words, 4}, {words, 0}, {nullptr, 48}};
  for (const auto &c : bad) {
    EXPECT_EQ(T().SetProp(gen_, 33, c.value, c.size), 2u) << c.size;
    EXPECT_EQ(std::memcmp(Rec()->cls.abBendParam, stored, sizeof(stored)), 0) << c.size;
  }
  // Other IDs are accepted and ignored; the common ones keep their own rules.
  EXPECT_EQ(T().SetProp(gen_, 34, words, 48), 0u);
  EXPECT_EQ(T().SetProp(gen_, 3, words, 8), 2u);  // a wrong size of a common property
  EXPECT_EQ(Rec()->lFrameCount, 32);
  EXPECT_EQ(T().SetProp(nullptr, 33, words, 48), 2u);
}

// ---- GetNewVertex: contract
// ----------------------------------------------------------------------

TEST_F(AnimGenBend, GetNewVertexNeedsABoundObject) {
  Make();
  const std::vector<MFloat> pos = {0, 1, 0};
  SetMesh(pos, 3);
  AnimGenVertexResult *res = nullptr;
  EXPECT_EQ(T().GetNewVertex(gen_, &obj_, &res), 2u);
  EXPECT_EQ(obj_.meshCalls, 0);  // refused before the engine is asked
  EXPECT_EQ(res, nullptr);

  FakeObj other{kIdentity, &mesh_};
  ASSERT_EQ(T().AddObj(gen_, &other, 0), 0u);
  EXPECT_EQ(T().GetNewVertex(nullptr, &obj_, &res), 2u);
  EXPECT_EQ(T().GetNewVertex(gen_, nullptr, &res), 2u);
  EXPECT_EQ(T().GetNewVertex(gen_, &obj_, nullptr), 2u);
  // Any bound object opens the way; the vertices are those of the object asked for.
  obj_.world = Motion(1, 1, 1, 0, 0, 0, 10, 0, 0);
  ASSERT_EQ(T().GetNewVertex(gen_, &obj_, &res), 0u);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->wDataType, 0x1406);
  EXPECT_EQ(res->lComponentCount, 3);
  EXPECT_EQ(res->lStride, 12);
  EXPECT_EQ(static_cast<const MFloat *>(res->pData)[0], 10.0f);
  EXPECT_EQ(res, &Rec()->cls.vertexResult);

  ASSERT_EQ(T().RemoveAllObj(gen_), 0u);
  EXPECT_EQ(T().GetNewVertex(gen_, &obj_, &res), 2u);
}

TEST_F(AnimGenBend, AccessorErrorsLeaveNoResult) {
  Make();
  const std::vector<MFloat> pos = {0, 1, 0, 0, 2, 0};
  SetMesh(pos, 3);
  AnimGenVertexResult *res = nullptr;
  ASSERT_EQ(Step(&obj_, &res), 0u);  // a result to be dropped by the failures below
  struct Case {
    MRESULT FakeObj::*field;
    MRESULT code;
  } cases[] = {{&FakeObj::meshErr, 12}, {&FakeObj::nodeErr, 0x1006}, {&FakeObj::matrixErr, 3}};
  for (const Case &c : cases) {
    obj_.*c.field = c.code;
    EXPECT_EQ(Step(&obj_, &res), c.code);
    EXPECT_EQ(Rec()->cls.vertexResult.pData, nullptr);
    EXPECT_EQ(Rec()->cls.vertexResult.lComponentCount, 0);
    obj_.*c.field = 0;
  }
  obj_.mesh = nullptr;  // an engine that gives no mesh record
  EXPECT_EQ(Step(&obj_, &res), 2u);
  // An uninitialised generator has no accessors.
  MVoid *bare = nullptr;
  ASSERT_EQ(ANIMGEN_CreateDeformerBend(cm_, &bare), 0u);
  ASSERT_EQ(Table(bare)->AddObj(bare, &obj_, 0), 0u);
  EXPECT_EQ(Table(bare)->GetNewVertex(bare, &obj_, &res), 2u);
  EXPECT_EQ(Table(bare)->Destroy(bare), 0u);
}

TEST_F(AnimGenBend, NoMemoryForTheVerticesIsFourAndRetried) {
  Make();
  const std::vector<MFloat> pos = {0, 1, 0, 0, 2, 0};
  SetMesh(pos, 3);
  ASSERT_EQ(T().AddObj(gen_, &obj_, 0), 0u);
  AnimGenVertexResult *res = nullptr;
  ASSERT_EQ(T().GetNewVertex(gen_, &obj_, &res), 0u);
  QvTestFailAllocation(1);
  EXPECT_EQ(T().GetNewVertex(gen_, &obj_, &res), 4u);
  EXPECT_EQ(Rec()->cls.vertexResult.pData, nullptr);
  QvTestFailAllocation(0);
  ASSERT_EQ(T().GetNewVertex(gen_, &obj_, &res), 0u);
  EXPECT_NE(res->pData, nullptr);
}

// Meshes whose positions cannot be read as their component count of floats per vertex.
TEST_F(AnimGenBend, UnreadableMeshesAreRefused) {
  Make();
  std::vector<MFloat> data(64, 1.0f);
  struct Case {
    const char *what;
    MInt32 count, comps, stride;
    bool interleaved;
    uintptr_t offset;
  } cases[] = {
      {"negative vertex count", -1, 3, 12, false, 0},
      {"no components", 2, 0, 12, false, 0},
      {"negative components", 2, -3, 12, false, 0},
      {"stride below the components", 2, 3, 8, false, 0},
      {"zero stride", 2, 3, 0, false, 0},
      {"negative stride", 2, 3, -12, false, 0},
      {"huge component count", 1, 0x40000000, 0x7FFFFFFC, false, 0},
      {"field past the interleaved vertex", 2, 3, 20, true, 12},
      {"offset far outside", 2, 3, 20, true, ~static_cast<uintptr_t>(0) - 4},
  };
  for (const Case &c : cases) {
    mesh_ = MAnimMesh{};
    mesh_.lVertexCount = c.count;
    mesh_.positions.lComponentCount = c.comps;
    mesh_.positions.lStride = c.stride;
    if (c.interleaved) {
      mesh_.pInterleaved = data.data();
      mesh_.positions.uOffset = c.offset;
    } else {
      mesh_.positions.pData = data.data();
    }
    AnimGenVertexResult *res = nullptr;
    EXPECT_EQ(Step(&obj_, &res), 2u) << c.what;
    EXPECT_EQ(Rec()->cls.vertexResult.pData, nullptr) << c.what;
  }
  // Vertices but no position data.
  mesh_ = MAnimMesh{};
  mesh_.lVertexCount = 1;
  mesh_.positions.lComponentCount = 3;
  mesh_.positions.lStride = 12;
  AnimGenVertexResult *res = nullptr;
  EXPECT_EQ(Step(&obj_, &res), 2u);

  // A mesh without vertices has an empty result (and a live block behind it).
  mesh_.lVertexCount = 0;
  ASSERT_EQ(Step(&obj_, &res), 0u);
  EXPECT_EQ(res->lComponentCount, 3);
  EXPECT_EQ(res->lStride, 12);
  EXPECT_NE(res->pData, nullptr);
}

// The result has the mesh's own component count and stride, exactly vertex count x stride
// bytes (the buffers here are exact, so writing three floats per vertex into a narrower layout
// or reading past the positions would be caught by the address sanitizer).
TEST_F(AnimGenBend, ResultKeepsTheMeshComponentCount) {
  Make();
  const S3DMOTIONDATA world = Motion(2, 1, 1, 0, 0, 90, 1, 2, 3);
  obj_.world = world;
  const Bend bend = {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), static_cast<float>(kPi / 2), -1, 1};
  for (MInt32 comps = 1; comps <= 5; ++comps) {
    SCOPED_TRACE(comps);
    const MInt32 n = 4;
    std::vector<MFloat> pos(static_cast<size_t>(n * comps));
    for (size_t i = 0; i < pos.size(); ++i) pos[i] = 0.25f * static_cast<float>(i + 1);
    SetMesh(pos, comps);
    ASSERT_EQ(SetBend(bend), 0u);
    AnimGenVertexResult *res = nullptr;
    ASSERT_EQ(Step(&obj_, &res), 0u);
    EXPECT_EQ(res->wDataType, 0x1406);
    EXPECT_EQ(res->lComponentCount, comps);
    EXPECT_EQ(res->lStride, comps * 4);
    const MFloat *f = static_cast<const MFloat *>(res->pData);
    for (MInt32 v = 0; v < n; ++v) {
      const MFloat *in = pos.data() + v * comps;
      V3 p = {in[0], comps > 1 ? in[1] : 0.0, comps > 2 ? in[2] : 0.0};  // missing ones are 0
      const V3 want = ReferenceBend(bend, WorldOf(world, p));
      const double w[3] = {want.x, want.y, want.z};
      for (MInt32 j = 0; j < comps && j < 3; ++j) EXPECT_NEAR(f[v * comps + j], w[j], 1e-4);
      for (MInt32 j = 3; j < comps; ++j) EXPECT_EQ(f[v * comps + j], in[j]);  // carried over
    }
  }
}

TEST_F(AnimGenBend, InterleavedPositionsAreReadAtTheirOffset) {
  Make();
  // Vertices of {u, v, x, y, z, pad}: the position at byte offset 8 of a 24-byte vertex.
  const std::vector<MFloat> data = {9, 9, 0, 0.5f, 0, 9, 9, 9, 0, 1.5f, 0, 9, 9, 9, 0, -2, 0, 9};
  mesh_ = MAnimMesh{};
  mesh_.lVertexCount = 3;
  mesh_.positions.lComponentCount = 3;
  mesh_.positions.lStride = 24;
  mesh_.positions.uOffset = 8;
  mesh_.pInterleaved = const_cast<MFloat *>(data.data());
  const Bend bend = {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), static_cast<float>(kPi / 2), -1, 1};
  const std::vector<V3> got = Bent(bend);
  ASSERT_EQ(got.size(), 3u);
  ExpectNear(got[0], ReferenceBend(bend, {0, 0.5, 0}), 1e-5, "in the band");
  ExpectNear(got[1], ReferenceBend(bend, {0, 1.5, 0}), 1e-5, "past the upper end");
  ExpectNear(got[2], ReferenceBend(bend, {0, -2, 0}), 1e-5, "past the lower end");
}

// ---- GetNewVertex: geometry ------------------------------------------------------------------

// A parameter that does not bend leaves only the object's world transform.
TEST_F(AnimGenBend, StraightParametersOnlyTransform) {
  Make();
  const std::vector<MFloat> pos = {0, 0, 0, 1, 2, 3, -1, 0.5f, 2, 0.3f, -4, 1};
  SetMesh(pos, 3);
  obj_.world = Motion(1.5f, 2, 0.5f, 30, -45, 60, 3, -2, 1);
  const S3DMOTIONDATA g = Motion(1, 1, 1, 10, 20, 30, 0.5f, 0.5f, 0);
  const Bend cases[] = {
      {g, 0.0f, -1, 1},      // no angle
      {g, 1.0f, 0, 0},       // both limits 0
      {g, 1.0f, -1, -0.5f},  // upper limit negative
      {g, 1.0f, 0.5f, 1},    // lower limit positive
  };
  for (const Bend &b : cases) {
    const std::vector<V3> got = Bent(b);
    ASSERT_EQ(got.size(), 4u);
    for (int v = 0; v < 4; ++v)
      ExpectNear(got[v], WorldOf(obj_.world, {pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]}), 1e-5,
                 "straight");
  }
}

// Identity gizmo, scales 1, a quarter turn over the band [-1, 1].
TEST_F(AnimGenBend, QuarterTurn) {
  Make();
  const std::vector<MFloat> pos = {0, 1, 0, 0, 2, 0, 0, 0, 0, 0.7f, 0, -3, 0, -1, 0, 0, 0.5f, 0};
  SetMesh(pos, 3);
  const Bend b = {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), static_cast<float>(kPi / 2), -1, 1};
  const std::vector<V3> got = Bent(b);
  ASSERT_EQ(got.size(), 6u);
  const double r = 2 / kPi;  // the bend radius: a quarter circle one unit long
  ExpectNear(got[0], {r, r, 0}, 1e-5, "end of the bent part");
  ExpectNear(got[1], {r + 1, r, 0}, 1e-5, "one unit along the tangent");
  ExpectNear(got[2], {0, 0, 0}, 0, "on the bend plane");
  ExpectNear(got[3], {0.7f, 0, -3}, 0, "on the bend plane, off the axis");
  ExpectNear(got[4], {r, -r, 0}, 1e-5, "lower end");
  ExpectNear(got[5], {r - r * std::cos(kPi / 4), r * std::sin(kPi / 4), 0}, 1e-5, "half way");
}

// Rotated and moved gizmos, both angle signs, unequal limits, a moved object: every vertex of
// a grid against the geometric model.
TEST_F(AnimGenBend, GeneralBendsMatchTheModel) {
  Make();
  std::vector<MFloat> pos;
  for (int i = -3; i <= 3; ++i)
    for (int j = -6; j <= 6; ++j)
      for (int k = -1; k <= 1; ++k) {
        pos.push_back(0.37f * static_cast<float>(i) + 0.01f);
        pos.push_back(0.41f * static_cast<float>(j) + 0.013f);
        pos.push_back(0.5f * static_cast<float>(k));
      }
  SetMesh(pos, 3);
  struct Case {
    S3DMOTIONDATA world;
    Bend bend;
  } cases[] = {
      {kIdentity, {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), 1.2f, -0.5f, 1.5f}},
      {kIdentity, {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), -1.2f, -0.5f, 1.5f}},
      {Motion(1, 1, 1, 0, 0, 0, 0.2f, -0.1f, 0.3f),
       {Motion(2, 2, 5, 0, 0, 0, 0.5f, 0.25f, -1), 2.5f, -0.25f, 0.75f}},
      {Motion(1.2f, 0.8f, 1, 15, -20, 35, 0.5f, 1, -2),
       {Motion(1.5f, 1.5f, 1, 30, 45, -60, 0.4f, 1.1f, -1.9f), 3.0f, -0.6f, 0.4f}},
      {Motion(1, 1, 1, 0, 90, 0, 0, 0, 0),
       {Motion(0.8f, 0.8f, 1, -70, 10, 200, -0.3f, 0, 0.2f), -4.0f, -1, 1}},
      {kIdentity, {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), 1.0f, 0.0f, 2.0f}},   // only upwards
      {kIdentity, {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), 1.0f, -2.0f, 0.0f}},  // only downwards
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(index++);
    obj_.world = c.world;
    const std::vector<V3> got = Bent(c.bend);
    ASSERT_EQ(got.size(), pos.size() / 3);
    for (size_t v = 0; v < got.size(); ++v) {
      const V3 p = WorldOf(c.world, {pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]});
      const V3 want = ReferenceBend(c.bend, p);
      const double tol = 2e-5 * (1 + std::sqrt(Dot(want, want)));
      EXPECT_NEAR(got[v].x, want.x, tol) << v;
      EXPECT_NEAR(got[v].y, want.y, tol) << v;
      EXPECT_NEAR(got[v].z, want.z, tol) << v;
    }
  }
}

// Whatever the scales, the bend happens in the plane of the gizmo's first two axes: every
// point keeps its coordinate along the third, and points on the bend plane stay put.
TEST_F(AnimGenBend, UnequalScalesBendWithinThePlane) {
  Make();
  std::vector<MFloat> pos;
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) {
      pos.push_back(0.3f * static_cast<float>(i));
      pos.push_back(0.45f * static_cast<float>(j));
      pos.push_back(0.2f * static_cast<float>(i - j));
    }
  SetMesh(pos, 3);
  const Bend b = {Motion(2.0f, 0.5f, 1, 20, -35, 50, 0.1f, 0.2f, 0.3f), 1.7f, -1.5f, 1.0f};
  const std::vector<V3> got = Bent(b);
  ASSERT_EQ(got.size(), pos.size() / 3);
  const M3 R = Rotation(20, -35, 50);
  const V3 a2 = Column(R, 1), a3 = Column(R, 2), c = {0.1, 0.2, 0.3};
  for (size_t v = 0; v < got.size(); ++v) {
    const V3 p = {pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]};
    EXPECT_NEAR(Dot(got[v] - c, a3), Dot(p - c, a3), 1e-5) << v;
    if (std::fabs(Dot(p - c, a2)) < 1e-7) ExpectNear(got[v], p, 1e-6, "bend plane");
  }
}

// The engine's rhythm: the same generator bends again on every step with the parameter of
// that step; each result replaces the previous one, and Destroy releases the last.
TEST_F(AnimGenBend, RepeatedStepsFollowTheParameter) {
  Make();
  const std::vector<MFloat> pos = {0, 1, 0, 0, 3, 0};
  SetMesh(pos, 3);
  for (int step = 0; step < 8; ++step) {
    const float angle = 0.25f * static_cast<float>(step);
    const Bend b = {Motion(1, 1, 1, 0, 0, 0, 0, 0, 0), angle, -1, 1};
    const std::vector<V3> got = Bent(b);
    ASSERT_EQ(got.size(), 2u);
    const V3 want = step == 0 ? V3{0, 1, 0} : ReferenceBend(b, {0, 1, 0});
    ExpectNear(got[0], want, 1e-5, "step");
    EXPECT_EQ(QVAG_GetObjCount(Rec()), 0);
  }
}

}  // namespace
