// What a step of an unchanged scene costs: nothing per object. With the dirty word clear, DoStep
// returns 0x10001 without reading the clock, folding or visiting any object, building a render
// list, touching a render unit or calling the GL layer, whatever the size of the scene.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/qvae_step_testutil.h"
#include "qvui/qvstream.h"

using namespace qvaetest;
using namespace steptest;

namespace {

// A clock that counts how often it is read.
struct CountingClock {
  MDWord now = 1000;
  int reads = 0;
  static MDWord Read(MVoid *user) {
    auto *c = static_cast<CountingClock *>(user);
    ++c->reads;
    return c->now;
  }
};

class UnchangedSceneTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    pkg_ = WritePackage(&scene_.model, 1);
    ASSERT_FALSE(pkg_.empty());
    ASSERT_TRUE(f_.Create());
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
    InstallRecorder(f_.e);
    QvTestSetClock(CountingClock::Read, &clock_);
  }
  void TearDown() override {
    QvTestSetClock(nullptr, nullptr);
    if (f_.e) f_.e->hGL = nullptr;  // the recorder's context is not the layer's to release
    f_.Destroy();
    if (stream_) MStreamClose(stream_);
  }
  // The calls the recording layer has seen.
  static int GLCalls() {
    Recorder &r = Rec();
    std::lock_guard<std::mutex> g(r.m);
    return r.makeCurrent + r.clears + r.cameras + r.presents + r.releases +
           static_cast<int>(r.drawn.size() + r.states.size() + r.hitItems.size()) +
           r.inserts.load();
  }
  Scene scene_;
  EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  CountingClock clock_;
};

TEST_P(UnchangedSceneTest, DoStepDoesNoPerObjectWork) {
  const int n = GetParam();
  std::vector<QVAE_Object> objects;
  for (int i = 0; i < n; ++i) {
    QVAE_Object o = nullptr;
    ASSERT_EQ(f_.vt->CreateObject(f_.e, res_, 1, 10 + i % 2, &o), 0u);
    objects.push_back(o);
  }
  ASSERT_EQ(f_.vt->DoStep(f_.e), 0u);
  ASSERT_EQ(Rec().drawn.size(), static_cast<size_t>(n));
  ASSERT_EQ(f_.e->lRenderItemCount, n);

  // Marks that any visit of an object would wipe: a build resets the texture coordinate offset,
  // a fold clears the transform and colour flags. The dirty word stays clear.
  for (QVAE_Object o : objects) {
    o->texOffset[0] = 0.25f;
    o->lTransformDirty = 1;
    o->lColorDirty = 1;
  }
  ASSERT_EQ(f_.e->dwDirty, 0u);
  ResetRecorder();
  clock_.reads = 0;
  QVAE_RenderUnit units[QVAE_RENDER_UNITS];
  memcpy(units, f_.e->units, sizeof(units));
  const MInt32 nextUnit = f_.e->lNextUnit;
  const QVAE_RenderItem *working = f_.e->pItems;
  const MInt32 drawn = f_.e->lFramesDrawn;

  for (int k = 0; k < 3; ++k) EXPECT_EQ(f_.vt->DoStep(f_.e), 0x10001u);

  EXPECT_EQ(GLCalls(), 0);
  EXPECT_EQ(clock_.reads, 0);
  EXPECT_EQ(f_.e->lFramesDrawn, drawn);
  EXPECT_EQ(f_.e->lNextUnit, nextUnit);
  EXPECT_EQ(f_.e->pItems, working);
  EXPECT_EQ(memcmp(units, f_.e->units, sizeof(units)), 0);
  int visited = 0;
  for (QVAE_Object o : objects)
    if (o->texOffset[0] != 0.25f || o->lTransformDirty != 1 || o->lColorDirty != 1) ++visited;
  EXPECT_EQ(visited, 0);

  // The same scene with a change is built in full: the marks were real.
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ASSERT_EQ(f_.vt->DoStep(f_.e), 0u);
  EXPECT_EQ(Rec().drawn.size(), static_cast<size_t>(n));
  for (QVAE_Object o : objects) {
    EXPECT_EQ(o->texOffset[0], 0.0f);
    EXPECT_EQ(o->lTransformDirty, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(SceneSizes, UnchangedSceneTest, ::testing::Values(10, 100, 1000));

}  // namespace
