// The asynchronous mode for real: a thread of the test runs QVGL_QVAE_Run over POSIX semaphores
// and mutexes given as the host's synchronisation functions, on the recording GL layer, while
// the test thread steps, uploads textures, hit-tests, releases and restores the surface and
// destroys the engine mid-loop. Every wait of the test has a deadline, so a hang fails instead
// of blocking the run.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "engine/qvae_prop.h"
#include "engine/qvae_renderloop.h"
#include "engine/qvae_step_testutil.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

using namespace qvaetest;
using namespace steptest;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

sem_t g_drawn;
MRESULT OnDrawn(MVoid *, MInt32, MInt32) {
  sem_post(&g_drawn);
  return 0;
}

// Waits for the next drawn frame; false after the deadline.
bool WaitDrawn() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  ts.tv_sec += 20;
  while (sem_timedwait(&g_drawn, &ts) != 0)
    if (errno != EINTR) return false;
  return true;
}

class RenderLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sem_init(&g_drawn, 0, 0);
    pkg_ = WritePackage(&scene_.model, 1);
    ASSERT_TRUE(f_.Create(false));
    QVAE_INIT_PARAM p = InitParam(480, 800);
    p.pSyncProcs = PosixSync();
    ASSERT_EQ(f_.vt->Init(f_.e, &p), 0u);
    stream_ = MStreamOpenFromMemoryBlock(pkg_.data(), static_cast<MInt32>(pkg_.size()));
    ASSERT_EQ(f_.vt->AttachRes(f_.e, stream_, &res_), 0u);
    // The layer exists before the loop starts, so the loop does not create one.
    InstallRecorder(f_.e);
    f_.e->fnPostDraw = OnDrawn;
    f_.e->pacing.lMode = 0;  // no pacing: the loop never sleeps
    f_.e->pacing.dwTarget = 0;
    loop_ = std::async(std::launch::async, [this] {
      loopThread_ = std::this_thread::get_id();
      return QVGL_QVAE_Run(f_.e);
    });
  }
  void TearDown() override {
    DestroyEngine();
    MStreamClose(stream_);
    sem_destroy(&g_drawn);
  }
  // Destroys the engine while the loop may run, and checks that the loop left in time.
  void DestroyEngine() {
    if (!f_.e) return;
    auto destroyed = std::async(std::launch::async, [this] { f_.Destroy(); });
    ASSERT_EQ(destroyed.wait_for(kDeadline), std::future_status::ready) << "Destroy hangs";
    if (loop_.valid()) {
      ASSERT_EQ(loop_.wait_for(kDeadline), std::future_status::ready) << "the loop hangs";
      loopResult_ = loop_.get();
    }
  }
  QVAE_Object Make(MInt32 id) {
    QVAE_Object o = nullptr;
    EXPECT_EQ(f_.vt->CreateObject(f_.e, res_, 1, id, &o), 0u);
    return o;
  }
  // Moves an object the way MoveObject's callers do: a transform change and its dirty bit.
  void MoveTo(QVAE_Object o, MFloat x) {
    o->base.fTransX = x;
    o->lTransformDirty = 1;
    f_.e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT;
  }
  // Steps until a frame is built (the previous one may still wait to be drawn).
  MRESULT StepUntilBuilt() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    MRESULT r;
    while ((r = f_.vt->DoStep(f_.e)) == QVAE_STEP_NOT_DRAWN)
      if (std::chrono::steady_clock::now() > end) break;
    return r;
  }
  // Runs an operation that waits for the loop on another thread, with the deadline.
  template <typename F>
  MRESULT Bounded(F fn) {
    auto fut = std::async(std::launch::async, fn);
    if (fut.wait_for(kDeadline) != std::future_status::ready) {
      ADD_FAILURE() << "a wait for the render loop hangs";
      std::abort();
    }
    return fut.get();
  }
  Scene scene_;
  EngineFixture f_;
  std::vector<MByte> pkg_;
  MStream stream_ = nullptr;
  MInt32 res_ = 0;
  std::future<MRESULT> loop_;
  MRESULT loopResult_ = 0xFFFF;
  std::thread::id loopThread_;  // written before the loop starts, read after it has ended
};

TEST_F(RenderLoopTest, StepsUploadsHitTestsSurfaceAndDestroyMidLoop) {
  QVAE_Object a = Make(10);
  ASSERT_EQ(StepUntilBuilt(), 0u);
  ASSERT_TRUE(WaitDrawn());

  // A texture upload waits for the loop's construction.
  MByte px[4] = {1, 2, 3, 4};
  MBITMAP bmp = {QVCOLOR_ARGB8888, 1, 1, {4, 0, 0}, {px, nullptr, nullptr}};
  QVAE_TextureKey key = 0;
  EXPECT_EQ(Bounded([&] { return f_.vt->LoadTexture(f_.e, &bmp, &key, nullptr); }), 0u);
  EXPECT_NE(key, 0u);
  EXPECT_EQ(Rec().inserts.load(), 1);

  // The hit test takes the GL-state mutex against the loop.
  Rec().hitResult = a;
  const MPOINT pt = {5, 5};
  QVAE_Object hit = nullptr;
  EXPECT_EQ(f_.vt->HitTest(f_.e, &pt, &hit), 0u);
  EXPECT_EQ(hit, a);

  // Surface release and restore are performed by the loop.
  EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE); }), 0u);
  EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RESTORE_SURFACE); }), 0u);
  {
    std::lock_guard<std::mutex> g(Rec().m);
    EXPECT_EQ(Rec().states, (std::vector<MInt32>{0, 1}));
  }

  // Many steps race with the drawing; the last change is the one on the screen.
  for (int i = 1; i <= 200; ++i) {
    a->base.fTransX = static_cast<MFloat>(i);
    a->lTransformDirty = 1;
    f_.e->dwDirty |= QVAE_DIRTY_MOVE_OBJECT;
    const MRESULT r = f_.vt->DoStep(f_.e);
    ASSERT_TRUE(r == 0 || r == QVAE_STEP_NOT_DRAWN) << std::hex << r;
  }
  // Unless the last step above built its frame already, the change is still recorded.
  const MRESULT last = StepUntilBuilt();
  ASSERT_TRUE(last == 0 || last == QVAE_STEP_NOTHING) << std::hex << last;
  for (;;) {
    ASSERT_TRUE(WaitDrawn());
    std::lock_guard<std::mutex> g(Rec().m);
    if (!Rec().items.empty() && Rec().items.back().model.m[12] == 200.0f) break;
  }

  // Destroy while the loop runs: the loop releases the layer and leaves.
  DestroyEngine();
  EXPECT_EQ(loopResult_, 0u);
  EXPECT_EQ(Rec().releases, 1);
}

// Everything the logic thread does, interleaved with frames the loop is drawing, and the engine
// destroyed while the last frame may still be waiting or drawing.
std::atomic<int> g_timedCalls{0};
MRESULT OnTimed(MVoid *, MUInt32, MFloat) {
  ++g_timedCalls;
  return 0;
}

TEST_F(RenderLoopTest, InterleavedWorkAndDestroyWithAFrameInFlight) {
  QVAE_Object a = Make(10);
  QVAE_Object b = Make(11);
  // The timed hook reads the frame's time stamp on the loop's thread.
  g_timedCalls = 0;
  QVAE_TimedHookParam timed = {1, nullptr, OnTimed};
  ASSERT_EQ(f_.vt->SetProp(f_.e, QVAE_PROP_TIMED_HOOK, &timed, sizeof(timed)), 0u);
  MByte px[4] = {1, 2, 3, 4};
  MBITMAP bmp = {QVCOLOR_ARGB8888, 1, 1, {4, 0, 0}, {px, nullptr, nullptr}};
  const MPOINT pt = {5, 5};
  int built = 0;
  for (int i = 1; i <= 120; ++i) {
    MoveTo(a, static_cast<MFloat>(i));
    const MRESULT r = f_.vt->DoStep(f_.e);
    ASSERT_TRUE(r == 0 || r == QVAE_STEP_NOT_DRAWN) << std::hex << r;
    if (r == 0) ++built;
    if (i % 4 == 0) {
      QVAE_Object hit = nullptr;
      EXPECT_EQ(f_.vt->HitTest(f_.e, &pt, &hit), 0u);
    }
    if (i % 10 == 0) {
      // Upload, bind, unbind and delete a texture while frames come and go.
      QVAE_TextureKey key = 0;
      ASSERT_EQ(Bounded([&] { return f_.vt->LoadTexture(f_.e, &bmp, &key, nullptr); }), 0u);
      EXPECT_EQ(f_.vt->ObjectBindTexture(f_.e, a, key, nullptr, 0), 0u);
      EXPECT_EQ(StepUntilBuilt(), 0u);
      EXPECT_EQ(f_.vt->ObjectUnbindTexture(f_.e, a, 0), 0u);
      EXPECT_EQ(f_.vt->DeleteTexture(f_.e, key), 0u);
    }
    if (i % 15 == 0) {
      // An object goes while a unit that holds it may be waiting or drawing.
      EXPECT_EQ(f_.vt->DestroyObject(f_.e, b), 0u);
      b = Make(11);
    }
    if (i % 30 == 0) {
      EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE); }), 0u);
      EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RESTORE_SURFACE); }), 0u);
    }
  }
  EXPECT_GT(built, 0);
  EXPECT_GT(g_timedCalls.load(), 0);
  MoveTo(a, 1000.0f);
  ASSERT_EQ(StepUntilBuilt(), 0u);
  DestroyEngine();
  EXPECT_EQ(loopResult_, 0u);
  EXPECT_EQ(Rec().releases, 1);
}

// The layer belongs to the loop's thread: Destroy makes no GL call of its own in this mode, not
// even for the stereo framebuffers, whose GL objects go with the layer.
TEST_F(RenderLoopTest, DestroyLeavesTheLayerToTheLoopsThread) {
  Make(10);
  ASSERT_EQ(StepUntilBuilt(), 0u);
  ASSERT_TRUE(WaitDrawn());
  // As stereo leaves them: two framebuffer records, made under the GL-state mutex.
  QVGL_FBO *eyes[2];
  for (QVGL_FBO *&f : eyes) {
    f = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, sizeof(QVGL_FBO)));
    ASSERT_NE(f, nullptr);
    MMemSet(f, 0, sizeof(QVGL_FBO));
  }
  QVAE_LockState(f_.e);
  f_.e->pLeftEyeFBO = eyes[0];
  f_.e->pRightEyeFBO = eyes[1];
  QVAE_UnlockState(f_.e);
  // A frame in flight when the engine goes.
  f_.e->dwDirty |= QVAE_DIRTY_REFRESH;
  ASSERT_EQ(StepUntilBuilt(), 0u);
  DestroyEngine();
  EXPECT_EQ(loopResult_, 0u);
  std::lock_guard<std::mutex> g(Rec().m);
  for (const std::thread::id &t : Rec().fboDeleters) EXPECT_EQ(t, loopThread_);
}

TEST_F(RenderLoopTest, WaitsEndAndPostsAreRefusedOnceTheLoopHasStopped) {
  Make(10);
  ASSERT_EQ(StepUntilBuilt(), 0u);
  ASSERT_TRUE(WaitDrawn());
  // A failing surface release ends the loop; the poster is woken and told it failed.
  Rec().stateResult = 0x8009;
  EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RELEASE_SURFACE); }), 1u);
  ASSERT_EQ(loop_.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(loop_.get(), 0x8009u);
  EXPECT_TRUE(QVAE_RenderLoopEnded(f_.e));
  // Nothing will perform new work: refused at once instead of waited for.
  MByte px[4] = {};
  MBITMAP bmp = {QVCOLOR_ARGB8888, 1, 1, {4, 0, 0}, {px, nullptr, nullptr}};
  QVAE_TextureKey key = 0;
  EXPECT_EQ(Bounded([&] { return f_.vt->LoadTexture(f_.e, &bmp, &key, nullptr); }), 5u);
  f_.e->byEGLCommand = 0;
  EXPECT_EQ(Bounded([&] { return QVAE_PostEGLCommand(f_.e, QVAE_EGL_RESTORE_SURFACE); }), 5u);
  // The failed release left the layer in place; it is not the engine's to release here.
  f_.e->hGL = nullptr;
}

// A pacing sleep that blocks until the test opens the gate, and tells when it has begun.
struct SleepGate {
  std::mutex m;
  std::condition_variable cv;
  bool sleeping = false;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
};
void GateSleep(MDWord, MVoid *user) {
  auto *g = static_cast<SleepGate *>(user);
  std::unique_lock<std::mutex> l(g->m);
  g->sleeping = true;
  g->cv.notify_all();
  g->cv.wait(l, [g] { return g->open; });
}
MDWord FrozenClock(MVoid *) {
  return 1000;
}

TEST_F(RenderLoopTest, AHitTestDuringAPacedFrameDoesNotWaitForTheSleep) {
  QVAE_Object a = Make(10);
  ASSERT_NE(a, nullptr);
  SleepGate gate;
  // Frames take no time on the frozen clock, so the loop sleeps the whole 50 ms target.
  QvTestSetClock(FrozenClock, nullptr);
  QvTestSetSleep(GateSleep, &gate);
  // However the test ends: the gate opens and the loop ends before the hooks (and the gate) go.
  struct Restore {
    std::function<void()> fn;
    ~Restore() { fn(); }
  } restore{[this, &gate] {
    gate.Open();
    DestroyEngine();
    QvTestSetSleep(nullptr, nullptr);
    QvTestSetClock(nullptr, nullptr);
  }};
  f_.e->pacing.dwTarget = 50;
  ASSERT_EQ(StepUntilBuilt(), 0u);
  {
    std::unique_lock<std::mutex> l(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(l, kDeadline, [&] { return gate.sleeping; }))
        << "the loop never paced a frame";
  }
  auto hit = std::async(std::launch::async, [this] {
    const MPOINT pt = {240, 400};
    QVAE_Object found = nullptr;
    return f_.vt->HitTest(f_.e, &pt, &found);
  });
  const bool finished = hit.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  gate.Open();
  EXPECT_TRUE(finished) << "the hit test waited for the render loop's pacing sleep";
  EXPECT_EQ(hit.get(), 0u);
}

TEST_F(RenderLoopTest, DestroyBeforeAnyFrameEndsTheLoop) {
  // The host starts its GL thread before it may destroy the engine; wait for the loop to run.
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    QVAE_LockState(f_.e);
    const bool running = f_.e->lLoopState == QVAE_LOOP_RUNNING;
    QVAE_UnlockState(f_.e);
    if (running) break;
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::yield();
  }
  DestroyEngine();
  EXPECT_EQ(loopResult_, 0u);
  EXPECT_EQ(Rec().releases, 1);
}

}  // namespace
