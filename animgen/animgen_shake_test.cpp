// The shake generator against the lattice model of lattice_model.h: its two lists, the
// deformed positions of every key, the widest stretch written into the mesh, regeneration from
// the saved positions, meshes of two to five components in buffers of exactly their size,
// unsafe layouts, properties and failures.
#include "animgen/animgen_keyframe_testutil.h"
#include "lattice_model.h"

namespace {

using namespace kftest;
using kfmodel::V3;

// A grid of points over [-1, 1] x [-0.5, 0.5] at the given depths.
std::vector<V3> Grid(int nx, int ny, std::vector<double> depths) {
  std::vector<V3> p;
  for (double z : depths)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        p.push_back({-1 + 2.0 * i / (nx - 1), -0.5 + 1.0 * j / (ny - 1), z});
  return p;
}

class Shake : public Keyframes {
 public:
  // Gives the first object a mesh of these points with `comps` floats a vertex (the first three
  // the position, further ones 7), in a buffer of exactly that size; interleaved puts them
  // behind a leading float in each vertex of an interleaved buffer.
  void SetMesh(const std::vector<V3> &pts, int comps, bool interleaved = false) {
    FakeObj &o = *objs_[0];
    const int lead = interleaved ? 1 : 0, stride = comps + lead;
    o.positions.assign(pts.size() * stride, 7.0f);
    for (size_t v = 0; v < pts.size(); ++v)
      for (int c = 0; c < comps && c < 3; ++c)
        o.positions[v * stride + lead + c] = MFloat(pts[v][c]);
    o.mesh = MAnimMesh{};
    o.mesh.lVertexCount = static_cast<MInt32>(pts.size());
    o.mesh.positions.lComponentCount = comps;
    o.mesh.positions.lStride = stride * 4;
    if (interleaved) {
      o.mesh.pInterleaved = o.positions.data();
      o.mesh.positions.uOffset = 4;
    } else {
      o.mesh.positions.pData = o.positions.data();
    }
    rest_ = pts;
    comps_ = comps;
    lead_ = lead;
  }
  // The mesh's positions now.
  std::vector<V3> MeshNow() const {
    const FakeObj &o = *objs_[0];
    std::vector<V3> out;
    const int stride = comps_ + lead_;
    for (size_t v = 0; v < rest_.size(); ++v) {
      V3 p{0, 0, 0};
      for (int c = 0; c < comps_ && c < 3; ++c) p[c] = o.positions[v * stride + lead_ + c];
      out.push_back(p);
    }
    return out;
  }
  void ExpectVertexKey(const AnimGenMatrixList &l, int key, const std::vector<V3> &want,
                       double tol) {
    const MFloat *k = l.pfKeyValues + static_cast<size_t>(key) * l.lFloatsPerKey;
    for (size_t v = 0; v < want.size(); ++v)
      for (int c = 0; c < comps_; ++c)
        EXPECT_NEAR(k[v * comps_ + c], c < 3 ? want[v][c] : 0.0, tol)
            << "key " << key << " vertex " << v << " component " << c;
  }
  std::vector<V3> rest_;
  int comps_ = 3, lead_ = 0;
};

TEST_F(Shake, MatchesTheModel) {
  struct Case {
    int size[3], order[3];
  } cases[] = {{{5, 5, 5}, {4, 4, 4}},
               {{3, 7, 2}, {2, 3, 5}},
               {{4, 4, 4}, {1, 1, 1}},
               {{6, 5, 3}, {3, 5, 2}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size[0] << c.size[1] << c.size[2] << " orders "
                                      << c.order[0] << c.order[1] << c.order[2]);
    Build(kScenes[0]);
    SetMesh(Grid(9, 5, {0, 0.25, 0.5}), 3);
    Make(ANIMGEN_CLASS_SHAKE);
    AddAll();  // both objects: only the first is shaken
    ASSERT_EQ(Table(gen_)->SetProp(gen_, 12, const_cast<int *>(c.size), 12), 0u);
    ASSERT_EQ(Table(gen_)->SetProp(gen_, 13, const_cast<int *>(c.order), 12), 0u);
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->lID, static_cast<MInt32>(ANIMGEN_CLASS_SHAKE));
    ASSERT_EQ(a->lListCount, 2);
    EXPECT_EQ(a->lEndFrame, 99);
    const AnimGenMatrixList &squash = a->pLists[0], &verts = a->pLists[1];
    EXPECT_EQ(squash.lKind, ANIMGEN_KIND_OBJECT);
    EXPECT_EQ(verts.lKind, ANIMGEN_KIND_VERTICES);
    EXPECT_EQ(verts.lListNo, 2);
    EXPECT_EQ(verts.lFloatsPerKey, static_cast<MInt32>(rest_.size() * 3));
    for (const AnimGenMatrixList *l : {&squash, &verts}) {
      ASSERT_EQ(l->lTargetCount, 1);
      EXPECT_EQ(AnimGenListTargets(l)[0], objs_[0].get());
      ASSERT_EQ(l->lKeyCount, 10);
      for (int i = 0; i < 10; ++i) EXPECT_EQ(l->plKeyFrames[i], 10 * i);
    }
    for (int i = 0; i < 10; ++i) {
      const int e = i < 5 ? i : 9 - i;
      ExpectKey(squash.pfKeyValues + 9 * i, {1, 1, 1 - 0.4 * e / 9, 0, 0, 0, 0, 0, 0}, "squash");
      ExpectVertexKey(verts, i, kfmodel::ShakeKey(rest_, c.size, c.order, e), 1e-5);
    }
    // The first and last keys are the mesh as it was; the mesh keeps the widest stretch.
    for (int key : {0, 9})
      for (size_t v = 0; v < rest_.size(); ++v)
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(verts.pfKeyValues[key * verts.lFloatsPerKey + 3 * v + k], MFloat(rest_[v][k]));
    const std::vector<V3> now = MeshNow();
    for (size_t v = 0; v < rest_.size(); ++v)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(MFloat(now[v][k]), verts.pfKeyValues[5 * verts.lFloatsPerKey + 3 * v + k]);
  }
}

TEST_F(Shake, AFlatMeshStaysFiniteAndStretches) {
  Build(kScenes[0]);
  for (const std::vector<V3> &pts : {Grid(2, 2, {0}), Grid(5, 5, {0.25}), Grid(5, 2, {0, 0})}) {
    SetMesh(pts, 3);
    Make(ANIMGEN_CLASS_SHAKE);
    AddAll();
    const AnimGen3DAnimation *a = Anim();
    ASSERT_NE(a, nullptr);
    const AnimGenMatrixList &l = a->pLists[1];
    for (MInt32 v = 0; v < l.lKeyCount * l.lFloatsPerKey; ++v)
      ASSERT_TRUE(std::isfinite(l.pfKeyValues[v])) << v;
    const int size[3] = {5, 5, 5}, order[3] = {4, 4, 4};
    ExpectVertexKey(l, 4, kfmodel::ShakeKey(pts, size, order, 4), 1e-5);
  }
  // The middle of the left edge of a flat 5 x 5 grid moves out by the full pull.
  SetMesh(Grid(5, 5, {0}), 3);
  Make(ANIMGEN_CLASS_SHAKE);
  AddAll();
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_NEAR(a->pLists[1].pfKeyValues[4 * 75 + 3 * 10], -1 - 4 * (2.0 / 5) * (4.0 / 9), 1e-5);
}

TEST_F(Shake, RegenerationStartsFromTheSavedMesh) {
  Build(kScenes[0]);
  SetMesh(Grid(6, 4, {0, 0.5, 1}), 3);
  Make(ANIMGEN_CLASS_SHAKE);
  AddAll();
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  const AnimGenMatrixList *l = &a->pLists[1];
  const std::vector<MFloat> first(l->pfKeyValues, l->pfKeyValues + 10 * l->lFloatsPerKey);
  const std::vector<V3> stretched = MeshNow();
  ASSERT_EQ(SetInt(3, 60), 0u);
  a = Anim();
  ASSERT_NE(a, nullptr);
  l = &a->pLists[1];
  EXPECT_EQ(std::vector<MFloat>(l->pfKeyValues, l->pfKeyValues + 10 * l->lFloatsPerKey), first);
  EXPECT_EQ(MeshNow(), stretched);
  // Another first object saves its own mesh.
  ASSERT_EQ(Table(gen_)->DeleteObj(gen_, objs_[0].get()), 0u);
  a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(AnimGenListTargets(&a->pLists[1])[0], objs_[1].get());
  EXPECT_EQ(a->pLists[1].lFloatsPerKey, 4 * 3);
  ExpectKey(a->pLists[1].pfKeyValues, {-1.5, -1, 0, 1.5, -1, 0, 1.5, 1, 0}, "its own mesh");
}

TEST_F(Shake, ComponentCountsFitExactBuffers) {
  // Two to five components, packed or interleaved behind another float, each in a buffer of
  // exactly its size (AddressSanitizer reports any write past it); components past the
  // position stay as they were in the mesh and are 0 in the keys.
  const std::vector<V3> pts = Grid(5, 3, {-0.5, 0, 0.5});
  for (int comps = 2; comps <= 5; ++comps)
    for (bool interleaved : {false, true}) {
      SCOPED_TRACE(::testing::Message() << comps << " components, interleaved " << interleaved);
      Build(kScenes[0]);
      std::vector<V3> flat = pts;
      if (comps < 3)
        for (V3 &p : flat) p[2] = 0;
      SetMesh(flat, comps, interleaved);
      Make(ANIMGEN_CLASS_SHAKE);
      AddAll();
      const AnimGen3DAnimation *a = Anim();
      ASSERT_NE(a, nullptr);
      const AnimGenMatrixList &l = a->pLists[1];
      EXPECT_EQ(l.lFloatsPerKey, static_cast<MInt32>(pts.size()) * comps);
      const int size[3] = {5, 5, 5}, order[3] = {4, 4, 4};
      for (int key : {0, 3, 5})
        ExpectVertexKey(l, key, kfmodel::ShakeKey(flat, size, order, key < 5 ? key : 4), 1e-5);
      const int stride = comps + (interleaved ? 1 : 0);
      for (size_t v = 0; v < pts.size(); ++v) {
        if (interleaved) {
          EXPECT_EQ(objs_[0]->positions[v * stride], 7.0f);
        }
        for (int c = 3; c < comps; ++c)
          EXPECT_EQ(objs_[0]->positions[v * stride + (interleaved ? 1 : 0) + c], 7.0f);
      }
    }
}

TEST_F(Shake, UnsafeLayoutsAreRefused) {
  struct Case {
    const char *name;
    MInt32 count, comps, stride;
    bool interleaved;
    uintptr_t offset;
    bool data;
  } cases[] = {
      {"stride below the components", 4, 3, 8, false, 0, true},
      {"no stride", 4, 3, 0, false, 0, true},
      {"negative stride", 4, 3, -12, false, 0, true},
      {"offset past the vertex", 4, 3, 16, true, 8, true},
      {"no components", 4, 0, 12, false, 0, true},
      {"negative count", -1, 3, 12, false, 0, true},
      {"no data", 4, 3, 12, false, 0, false},
  };
  Build(kScenes[0]);
  objs_[0]->positions.assign(64, 0.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MAnimMesh &m = objs_[0]->mesh;
    m = MAnimMesh{};
    m.lVertexCount = c.count;
    m.positions.lComponentCount = c.comps;
    m.positions.lStride = c.stride;
    if (c.interleaved) {
      m.pInterleaved = objs_[0]->positions.data();
      m.positions.uOffset = c.offset;
    } else if (c.data) {
      m.positions.pData = objs_[0]->positions.data();
    }
    Make(ANIMGEN_CLASS_SHAKE);
    AddAll();
    Anim(2);
    EXPECT_EQ(Rec()->anim.pLists, nullptr);
  }
  // Without vertices there is nothing to deform: the lists stand, the vertex keys are empty.
  objs_[0]->mesh = MAnimMesh{};
  objs_[0]->mesh.positions.lComponentCount = 3;
  Make(ANIMGEN_CLASS_SHAKE);
  AddAll();
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->pLists[1].lFloatsPerKey, 0);
  EXPECT_EQ(a->pLists[1].lKeyCount, 10);
}

TEST_F(Shake, PropertiesAndFailures) {
  Build(kScenes[0]);
  SetMesh(Grid(4, 4, {0, 0.5, 1}), 3);
  Make(ANIMGEN_CLASS_SHAKE);
  // No objects: nothing.
  const AnimGen3DAnimation *a = Anim();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lListCount, 0);
  EXPECT_EQ(a->pLists, nullptr);
  AddAll();
  ASSERT_NE(Anim(), nullptr);
  MInt32 v[3] = {5, 5, 5};
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 12, v, 12), 0u);
  v[0] = v[1] = v[2] = 4;
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 13, v, 12), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 12, v, 8), 2u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 13, nullptr, 12), 2u);
  EXPECT_EQ(SetInt(7, 1), 0u);
  EXPECT_EQ(Rec()->lGenerated, 1);
  // Lattices it cannot lay: 2.
  const MInt32 bad[][2][3] = {{{1, 5, 5}, {4, 4, 4}},
                              {{5, 5, 5}, {4, 0, 4}},
                              {{5, 5, 5}, {4, 4, QVAG_LATTICE_MAX_ORDER + 1}}};
  for (const auto &b : bad) {
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 12, const_cast<MInt32 *>(b[0]), 12), 0u);
    EXPECT_EQ(Table(gen_)->SetProp(gen_, 13, const_cast<MInt32 *>(b[1]), 12), 0u);
    Anim(2);
  }
  const MInt32 good[3] = {3, 3, 3};
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 12, const_cast<MInt32 *>(good), 12), 0u);
  EXPECT_EQ(Table(gen_)->SetProp(gen_, 13, const_cast<MInt32 *>(good), 12), 0u);
  ASSERT_NE(Anim(), nullptr);
  // The mesh accessor's error ends generation; the other accessors are not asked.
  for (int accessor = 0; accessor <= 5; ++accessor) {
    g_failAccessor = accessor;
    g_failCode = 0x77;
    ASSERT_EQ(SetInt(3, 40 + accessor), 0u);
    AnimGen3DAnimation *got = nullptr;
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &got), accessor == 1 ? 0x77u : 0u) << accessor;
  }
  g_failAccessor = -1;
}

TEST_F(Shake, FailingEachAllocationGivesFourAndLeaksNothing) {
  // The first generation, which also saves the mesh, with each allocation failing in turn.
  Build(kScenes[0]);
  SetMesh(Grid(3, 3, {0, 0.5, 1}), 4);
  Make(ANIMGEN_CLASS_SHAKE);
  AddAll();
  QvTestFailAllocation(0);
  ASSERT_NE(Anim(), nullptr);
  const MInt32 allocations = QvTestAllocationCount();
  ASSERT_GT(allocations, 10);
  for (MInt32 n = 1; n <= allocations; ++n) {
    SetMesh(Grid(3, 3, {0, 0.5, 1}), 4);
    Make(ANIMGEN_CLASS_SHAKE);
    AddAll();
    QvTestFailAllocation(n);
    AnimGen3DAnimation *a = nullptr;
    EXPECT_EQ(Table(gen_)->Get3DAnimation(gen_, &a), 4u) << n;
    QvTestFailAllocation(0);
    EXPECT_EQ(Rec()->anim.pLists, nullptr);
    ASSERT_NE(Anim(), nullptr) << n;
  }
}

}  // namespace
