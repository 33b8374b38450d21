// Engine component: creation through the component manager, the operation table, Init and its
// clean-up on every failure, the synchronisation functions, callbacks and Destroy.
#include <gtest/gtest.h>

#include <vector>

#include "engine/qvae_engine_testutil.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvanimgen.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"

namespace qvaetest {

FakeGL &Fake() {
  // One shared record serves all the fake functions, which get no test pointer of their own. It
  // lives as long as the program, so InstallFakeGL resets it for each use.
  static FakeGL f;
  return f;
}

namespace {
// Only its being non-null matters: the fakes ignore the context and never dereference it.
QVGL_Context *const kFakeContext = reinterpret_cast<QVGL_Context *>(static_cast<uintptr_t>(0x40));

MRESULT FakeMakeCurrent(QVGL_Context *) {
  return 0;
}
MRESULT FakeInsert(QVGL_Context *, const MBITMAP *, MUInt32 *name, const MByte *) {
  FakeGL &f = Fake();
  ++f.inserts;
  // The number is 1-based and compared after counting: a value of 1 fails the first insert, and 0
  // never matches.
  if (f.failInsertAt == f.inserts) {
    // Plays an upload that fails after GL has already made a texture name. The name is then live
    // and must be deleted like any other.
    if (f.insertLeavesName) {
      *name = f.nextName++;
      f.live.push_back(*name);
    }
    return 0x501;
  }
  *name = f.nextName++;
  f.live.push_back(*name);
  return 0;
}
MRESULT FakeUpdate(QVGL_Context *, MUInt32, MInt32, MInt32, const MBITMAP *) {
  ++Fake().updates;
  return Fake().failUpdate ? 0x502 : 0;
}
MRESULT FakeDelete(QVGL_Context *, MUInt32 name) {
  FakeGL &f = Fake();
  // Attempts are counted, not successes. A failing delete also leaves the name in the live list.
  ++f.deletes;
  if (f.failDelete) return 0x503;
  for (size_t i = 0; i < f.live.size(); ++i)
    if (f.live[i] == name) {
      f.live.erase(f.live.begin() + static_cast<long>(i));
      return 0;
    }
  return 0x504;  // not a live name
}
MRESULT FakeRelease(QVGL_Context *) {
  ++Fake().releases;
  return 0;
}
MRESULT FakeDeleteFBO(QVGL_Context *, QVGL_FBO *) {
  // Counted before the result is chosen, so a test can check that each framebuffer was tried even
  // though each call failed.
  ++Fake().fboDeletes;
  return Fake().failFBO ? 0x505 : 0;
}
}  // namespace

void InstallFakeGL(QVAE_Engine *e) {
  Fake() = FakeGL();
  // Procedures that are not faked stay null instead of holding leftovers.
  memset(&e->gl, 0, sizeof(e->gl));
  e->gl.QVGLMakeCurrent = FakeMakeCurrent;
  e->gl.QVGLInsertTexture = FakeInsert;
  e->gl.QVGLUpdateSubTexture = FakeUpdate;
  e->gl.QVGLDelTexture = FakeDelete;
  e->gl.QVGLRelease = FakeRelease;
  e->gl.QVGLDeleteFBO = FakeDeleteFBO;
  // A non-null context is what sends a synchronous Destroy down its GL branch. It has to be set
  // after Init, which refuses an engine that already has one.
  e->hGL = kFakeContext;
}

}  // namespace qvaetest

using namespace qvaetest;

namespace {

MRESULT OtherCreate(MHandle, MVoid **obj) {
  // The address is only a placeholder; the test expects this function to be refused at
  // registration.
  static int dummy;
  *obj = &dummy;
  return 0;
}

TEST(EngineComponent, FirstRegistrationOfTheClassIsTheEngine) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  ASSERT_EQ(QVCM_RegisterEx(cm, QVAE_CLASS_ENGINE, 0, 0, 0, QVAE_CreateComponent), 0u);
  // A later registration of the same ID (as the move-out generator's would be) is refused.
  EXPECT_EQ(QVCM_RegisterEx(cm, QVAE_CLASS_ENGINE, 0, 0, 0, OtherCreate), 5u);
  MVoid *obj = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &obj), 0u);
  QVAE_Engine *e = static_cast<QVAE_Engine *>(obj);
  // The engine is read through the component manager's own view of a component, so its first two
  // fields must be laid out to match.
  const QVCMComponent *c = static_cast<const QVCMComponent *>(obj);
  EXPECT_EQ(c->pVTable, &e->vtable);
  EXPECT_EQ(c->hQvcm, cm);
  // Creating the engine leaves 0xFE0001 as it was.
  MVoid *second = nullptr;
  ASSERT_EQ(QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &second), 0u);
  EXPECT_NE(second, obj);
  // Destroy works on the handle it is given, so one engine's table can destroy another. The first
  // engine goes last because the table being called lies inside it.
  EXPECT_EQ(e->vtable.Destroy(second), 0u);
  EXPECT_EQ(e->vtable.Destroy(obj), 0u);
  QVCM_Destroy(cm);
}

TEST(EngineComponent, ComesFromTheComponentsMemoryContext) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  // The pool lives inside this buffer, which makes it possible to prove by address where the
  // engine was allocated.
  std::vector<MByte> buffer(64 * 1024);
  MHandle pool = MMemMgrCreate(buffer.data(), static_cast<MDWord>(buffer.size()));
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(QVCM_SetGlobalData(cm, QVCM_GLOBAL_MEMCONTEXT, &pool, QVCM_GLOBAL_PTR_SIZE), 0u);
  MVoid *obj = nullptr;
  ASSERT_EQ(QVAE_CreateComponent(cm, &obj), 0u);
  const MByte *p = static_cast<const MByte *>(obj);
  // An address inside the buffer can only have come from the pool.
  EXPECT_TRUE(p >= buffer.data() && p < buffer.data() + buffer.size());
  // The context may change later; the object still goes back where it came from.
  MHandle none = nullptr;
  QVCM_SetGlobalData(cm, QVCM_GLOBAL_MEMCONTEXT, &none, QVCM_GLOBAL_PTR_SIZE);
  // The engine must go back before the pool is destroyed. Had it looked up the context again, it
  // would find null here and free to the wrong place.
  EXPECT_EQ(static_cast<QVAE_Engine *>(obj)->vtable.Destroy(obj), 0u);
  MMemMgrDestroy(pool);
  QVCM_Destroy(cm);
}

TEST(EngineComponent, RegistersTheImageGenerators) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  const MDWord classes[] = {ANIMGEN_CLASS_IMAGE_TENSILE, ANIMGEN_CLASS_IMAGE_TURNPAGE,
                            ANIMGEN_CLASS_IMAGE_CUBE, ANIMGEN_CLASS_IMAGE_MOVE};
  for (MDWord id : classes) {
    MVoid *gen = nullptr;
    // Nothing has registered these classes yet. Without this check, the success further down would
    // not prove that creating the engine registered them.
    EXPECT_NE(QVCM_CreateComponent(cm, id, &gen), 0u) << std::hex << id;
  }
  MVoid *engine = nullptr;
  ASSERT_EQ(QVAE_CreateComponent(cm, &engine), 0u);
  for (MDWord id : classes) {
    MVoid *gen = nullptr;
    ASSERT_EQ(QVCM_CreateComponent(cm, id, &gen), 0u) << std::hex << id;
    ASSERT_NE(gen, nullptr);
    // A generator object starts with the pointer to its operation table, which is read here
    // without knowing the object's own type.
    const AnimGenerator *t = *static_cast<AnimGenerator *const *>(gen);
    MDWord type = 0;
    EXPECT_EQ(t->GetTypeID(gen, &type), 0u);
    EXPECT_EQ(type, id);
    EXPECT_EQ(t->Destroy(gen), 0u);
  }
  EXPECT_EQ(static_cast<QVAE_Engine *>(engine)->vtable.Destroy(engine), 0u);
  QVCM_Destroy(cm);
}

TEST(EngineComponent, CreateArguments) {
  MVoid *obj = nullptr;
  EXPECT_EQ(QVAE_CreateComponent(nullptr, &obj), 2u);
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(nullptr, &cm), 0u);
  EXPECT_EQ(QVAE_CreateComponent(cm, nullptr), 2u);
  // Makes the next allocation fail, which is the engine object itself; 0 switches the failure off
  // again.
  QvTestFailAllocation(1);
  EXPECT_EQ(QVAE_CreateComponent(cm, &obj), 4u);
  QvTestFailAllocation(0);
  // A failed creation leaves the caller's pointer alone, so it keeps the null it started with.
  EXPECT_EQ(obj, nullptr);
  QVCM_Destroy(cm);
}

TEST(EngineComponent, TableHas65SlotsWithTheEmptyOnesNull) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  // The table is viewed as a plain array of function pointers, so that each slot can be tested by
  // number whatever its signature. The pointers are compared with null but not called.
  void (*slots[65])();
  static_assert(sizeof(slots) == sizeof(QVAE_Interface), "65 slots");
  memcpy(slots, f.vt, sizeof(slots));
  for (int i = 0; i < 65; ++i) {
    // Seven slots are meant to be empty: 2, 3 and 28 to 32. The other 58 must be filled, so a
    // group missing from the table set-up shows here by slot number.
    const bool empty = i == 2 || i == 3 || (i >= 28 && i <= 32);
    EXPECT_EQ(slots[i] == nullptr, empty) << "slot " << i;
  }
  // An engine property outside the tables answers "unsupported".
  MInt32 v = 0;
  EXPECT_EQ(f.vt->SetProp(f.e, 0x1006, &v, 4), 3u);
  // Animation operations exist: a null animation is a bad argument.
  EXPECT_EQ(f.vt->AnimationOperate(f.e, nullptr, 1, nullptr), 2u);
}

TEST(EngineInit, RecordsWhatTheGLLayerNeeds) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  QVAE_INIT_PARAM p = InitParam(480, 800, 1.5f);
  // The four viewport values all differ, so a wrong exchange in the record can't go unnoticed.
  p.viewport[0] = 10;
  p.viewport[1] = 20;
  const MInt32 attribs[3] = {0x3024, 8, 0x3038};
  p.pAttribList = attribs;
  p.lAttribBytes = sizeof(attribs);
  p.quality = 2;
  p.pixelFormat = 3;
  p.pixmapSurface = 1;
  p.samples = 4;
  p.lEGLEnable = 7;
  int window = 0, display = 0;
  p.hNativeWindow = &window;
  p.hNativeDisplay = &display;
  ASSERT_EQ(f.vt->Init(f.e, &p), 0u);
  const QVAE_GLCreateInfo *info = f.e->pCreateInfo;
  ASSERT_NE(info, nullptr);
  const MByte black[4] = {0, 0, 0, 0xFF};
  EXPECT_EQ(memcmp(info->clearColor, black, 4), 0);
  ASSERT_NE(info->pAttribList, nullptr);
  // A different address with equal bytes proves a copy. Its length is three 4-byte values, 12
  // bytes.
  EXPECT_NE(info->pAttribList, attribs);
  EXPECT_EQ(info->lAttribBytes, 12);
  EXPECT_EQ(memcmp(info->pAttribList, attribs, sizeof(attribs)), 0);
  // Input left 10, top 20, right 480, bottom 800 becomes left, bottom, right, top. The engine's
  // own viewport, checked further down, keeps top 20 and bottom 800.
  const MInt32 swapped[4] = {10, 800, 480, 20};
  EXPECT_EQ(memcmp(info->viewport, swapped, sizeof(swapped)), 0);
  EXPECT_EQ(info->quality, 2);
  EXPECT_EQ(info->pixelFormat, 3);
  EXPECT_EQ(info->pixmapSurface, 1);
  EXPECT_EQ(info->samples, 4);
  EXPECT_EQ(info->eglEnable, 7);
  EXPECT_EQ(info->hNativeWindow, &window);
  EXPECT_EQ(info->hNativeDisplay, &display);
  EXPECT_EQ(info->offScreen, 0);
  EXPECT_EQ(f.e->viewport[1], 20);
  EXPECT_EQ(f.e->viewport[3], 800);
  EXPECT_EQ(f.e->fXRatio, 1.5f);
  EXPECT_EQ(f.e->lSynchronous, 1);
  EXPECT_EQ(f.e->lCulling, 1);
  EXPECT_EQ(f.e->pacing.lMode, 1);
  EXPECT_EQ(f.e->pacing.dwSum, 0xFFFFFFFFu);
  // Index 24 is the last of the 25 ring entries, so the fill reached the end.
  EXPECT_EQ(f.e->pacing.adwRing[24], 0xFFFFFFFFu);
  EXPECT_EQ(f.e->fStereoSeparation, 1.0f);
  EXPECT_EQ(f.e->fStereoShift, 1.0f);
  EXPECT_EQ(f.e->fStereoDepthBias, 0.0f);
  // The synchronous mode has handles too, from the default functions; Init relies on them to
  // recognise an engine that is already initialised.
  EXPECT_NE(f.e->hSemFrameReady, nullptr);
  EXPECT_NE(f.e->hMutexGLState, nullptr);
  // A second Init would orphan the first one's records.
  EXPECT_EQ(f.vt->Init(f.e, &p), 5u);

  // The alpha of 0x80 differs from the default's 0xFF, so a colour copied without its fourth byte
  // would fail. A second engine is needed because the first can't be initialised again.
  const MByte red[4] = {0xFF, 0, 0, 0x80};
  EngineFixture g;
  ASSERT_TRUE(g.Create(false));
  QVAE_INIT_PARAM q = InitParam(4, 4);
  q.pClearColor = red;
  ASSERT_EQ(g.vt->Init(g.e, &q), 0u);
  EXPECT_EQ(memcmp(g.e->pCreateInfo->clearColor, red, 4), 0);
  EXPECT_EQ(g.e->pCreateInfo->pAttribList, nullptr);
}

TEST(EngineInit, RefusesBadArguments) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  EXPECT_EQ(f.vt->Init(nullptr, nullptr), 2u);
  EXPECT_EQ(f.vt->Init(f.e, nullptr), 2u);
  QVAE_INIT_PARAM p = InitParam(480, 800);
  p.viewport[1] = p.viewport[3] = 100;  // bottom equal to top
  EXPECT_EQ(f.vt->Init(f.e, &p), 2u);
  EXPECT_EQ(f.e->pCreateInfo, nullptr);
  p = InitParam(480, 800);
  p.lAttribBytes = 8;  // a length without a list
  EXPECT_EQ(f.vt->Init(f.e, &p), 2u);
  EXPECT_EQ(f.e->pCreateInfo, nullptr);
  p = InitParam(480, 800);
  // The refusals before this changed nothing, so the same engine still accepts a valid call.
  EXPECT_EQ(f.vt->Init(f.e, &p), 0u);
}

TEST(EngineInit, EveryAllocationFailureLeavesNothingBehind) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  const MInt32 attribs[2] = {0x3024, 0x3038};
  QVAE_INIT_PARAM p = InitParam(480, 800);
  p.pAttribList = attribs;
  p.lAttribBytes = sizeof(attribs);
  int failures = 0;
  // Each round lets one later allocation fail, until Init gets through. Here n = 1 hits the
  // creation record and n = 2 the attribute copy; at n = 3 there is no third allocation to fail
  // and Init succeeds.
  for (MInt32 n = 1; n < 20; ++n) {
    QvTestFailAllocation(n);
    const MRESULT r = f.vt->Init(f.e, &p);
    // Switched off before the checks, so a failure still pending can't strike an unrelated
    // allocation.
    QvTestFailAllocation(0);
    if (r == 0) break;
    ++failures;
    EXPECT_EQ(r, 4u) << n;
    EXPECT_EQ(f.e->pCreateInfo, nullptr) << n;
    EXPECT_EQ(f.e->hSemFrameReady, nullptr) << n;
  }
  // The exact count ties the test to Init's allocations: adding one to Init means changing this
  // number.
  EXPECT_EQ(failures, 2);  // the creation record and the attribute copy
  EXPECT_NE(f.e->pCreateInfo, nullptr);
}

// Host synchronisation functions that count what they make and can fail the n-th create.
struct HostSync {
  // A failAt of 0 never fails, since creates is already at least 1 when the two are compared.
  int creates = 0, destroys = 0, locks = 0, unlocks = 0, releases = 0, failAt = 0;
  std::vector<MHandle> live;
};
HostSync g_sync;
// Their addresses serve as distinct handles and the contents are never used. The create count is
// the index, so slot 0 stays unused and a test may make at most 63 between resets.
int g_handles[64];

MRESULT HostCreate(MHandle *h) {
  ++g_sync.creates;
  if (g_sync.creates == g_sync.failAt) {
    *h = nullptr;
    return 1;
  }
  *h = &g_handles[g_sync.creates];
  g_sync.live.push_back(*h);
  return 0;
}
MRESULT HostSemCreate(MHandle *h, MInt32 initial, MInt32 maximum) {
  // Holds Init to semaphores that start empty and can count to 100.
  EXPECT_EQ(initial, 0);
  EXPECT_EQ(maximum, 100);
  return HostCreate(h);
}
MRESULT HostDestroy(MHandle h) {
  // Semaphores and mutexes share this function and one live list. A handle that is destroyed
  // twice, or was never made, fails the test that is running.
  ++g_sync.destroys;
  for (size_t i = 0; i < g_sync.live.size(); ++i)
    if (g_sync.live[i] == h) {
      g_sync.live.erase(g_sync.live.begin() + static_cast<long>(i));
      return 0;
    }
  ADD_FAILURE() << "destroyed a handle that was not live";
  return 1;
}
MRESULT HostWait(MHandle, MInt32, MInt32 *out) {
  *out = 0;
  return 0;
}
MRESULT HostRelease(MHandle) {
  ++g_sync.releases;
  return 0;
}
MRESULT HostLock(MHandle) {
  ++g_sync.locks;
  return 0;
}
MRESULT HostUnlock(MHandle) {
  ++g_sync.unlocks;
  return 0;
}
// The order is create, wait, release and destroy for semaphores, then create, lock, unlock and
// destroy for mutexes. Mutexes use HostCreate directly, as they have no counts to check.
const QVAE_SYNC_PROCS kHostSync = {HostSemCreate, HostWait, HostRelease, HostDestroy,
                                   HostCreate,    HostLock, HostUnlock,  HostDestroy};

TEST(EngineInit, AFailedSynchronisationObjectUndoesTheOthers) {
  // Init creates four semaphores and then two mutexes, so 1 to 4 fail a semaphore and 5 and 6 a
  // mutex. With failAt 5 the four semaphores exist already, and all of them must be destroyed
  // again.
  for (int failAt = 1; failAt <= 6; ++failAt) {
    EngineFixture f;
    ASSERT_TRUE(f.Create(false));
    g_sync = HostSync();
    g_sync.failAt = failAt;
    QVAE_INIT_PARAM p = InitParam(480, 800);
    p.pSyncProcs = &kHostSync;
    EXPECT_EQ(f.vt->Init(f.e, &p), 1u) << failAt;
    // An empty list also shows that the host's own destroy function was used: the default would
    // have dropped the handles and left them here.
    EXPECT_TRUE(g_sync.live.empty()) << failAt;
    EXPECT_EQ(f.e->pCreateInfo, nullptr);
    // The engine can be initialised again.
    g_sync = HostSync();
    EXPECT_EQ(f.vt->Init(f.e, &p), 0u);
    EXPECT_EQ(g_sync.live.size(), 6u);
    EXPECT_EQ(f.e->lSynchronous, 0);
    // The engine is destroyed inside the round because the next one resets the shared record, and
    // its handles would then no longer count as live.
    f.Destroy();
    EXPECT_TRUE(g_sync.live.empty());
  }
}

TEST(EngineDestroy, AsynchronousEngineWakesTheLoopAndWaitsForIt) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  g_sync = HostSync();
  QVAE_INIT_PARAM p = InitParam(480, 800);
  p.pSyncProcs = &kHostSync;
  ASSERT_EQ(f.vt->Init(f.e, &p), 0u);
  // No render loop runs here and the host lock never blocks, so only the sequence of calls is
  // tested.
  f.Destroy();
  EXPECT_EQ(g_sync.releases, 1);  // the frame-ready semaphore
  EXPECT_EQ(g_sync.locks, 2);     // GL-state mutex, then GL-loop mutex
  EXPECT_EQ(g_sync.unlocks, 2);
  // Four semaphores and two mutexes, each destroyed once.
  EXPECT_EQ(g_sync.destroys, 6);
  EXPECT_TRUE(g_sync.live.empty());
}

TEST(EngineDestroy, WithoutInitOrGLLayer) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  EXPECT_EQ(f.vt->Destroy(nullptr), 2u);
  EXPECT_EQ(f.vt->Destroy(f.e), 0u);
  // The engine is already gone, so the fixture must not keep a pointer to it.
  f.e = nullptr;
  // Initialised but the GL layer never created: the creation record goes with the engine.
  EngineFixture g;
  ASSERT_TRUE(g.Create(true));
  EXPECT_NE(g.e->pCreateInfo, nullptr);
}

TEST(EngineDestroy, FreesEverythingWhenGLStepsFail) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(true));
  InstallFakeGL(f.e);
  // Two pixels of four bytes each give the row length of 8.
  MBITMAP bmp = {QVCOLOR_ARGB8888, 2, 2, {8, 0, 0}, {nullptr, nullptr, nullptr}};
  QVAE_TextureKey key = 0;
  ASSERT_EQ(f.vt->LoadTexture(f.e, &bmp, &key, nullptr), 0u);
  // The records are left unfilled because the fake only counts the calls and never reads them.
  f.e->pCompositeFBOs = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, 3 * sizeof(QVGL_FBO)));
  f.e->pBitmapFBO = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, sizeof(QVGL_FBO)));
  f.e->pLeftEyeFBO = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, sizeof(QVGL_FBO)));
  f.e->pRightEyeFBO = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, sizeof(QVGL_FBO)));
  f.e->pItems = static_cast<QVAE_RenderItem *>(MMemAlloc(nullptr, 2 * sizeof(QVAE_RenderItem)));
  // Destroy looks at pBent in each item up to the capacity, so the memory must not hold random
  // pointers.
  memset(f.e->pItems, 0, 2 * sizeof(QVAE_RenderItem));
  f.e->lItemCapacity = 2;
  QVAE_VertexBuffer *vb = static_cast<QVAE_VertexBuffer *>(MMemAlloc(nullptr, sizeof(*vb)));
  vb->pData = MMemAlloc(nullptr, 64);
  // The buffer hangs on the second item while the item count was never set, so it is freed only if
  // the clean-up goes by capacity.
  f.e->pItems[1].pBent = vb;
  // Set after the texture was loaded, so only the clean-up meets the failures.
  Fake().failFBO = true;
  Fake().failDelete = true;
  f.Destroy();  // LeakSanitizer proves nothing stays
  EXPECT_EQ(Fake().releases, 1);
  // Left eye, right eye, bitmap and three composite framebuffers make six, each tried once
  // although every call fails.
  EXPECT_EQ(Fake().fboDeletes, 6);
  // The failing deletes leave their names in the shared list, which is emptied so they don't carry
  // over.
  Fake().live.clear();
}

TEST(EngineCallbacks, KindsAndSlots) {
  EngineFixture f;
  ASSERT_TRUE(f.Create(false));
  // Any function address will do, because the callbacks are stored here and never called.
  auto fn = reinterpret_cast<QVAE_CallbackProc>(&HostLock);
  int user = 0;
  EXPECT_EQ(f.vt->SetCallback(nullptr, 0, 1, fn, &user), 2u);
  // Slots run from 0 to 3, so 4 and -1 are the nearest values outside on either side.
  EXPECT_EQ(f.vt->SetCallback(f.e, 4, 1, fn, &user), 2u);
  EXPECT_EQ(f.vt->SetCallback(f.e, -1, 1, fn, &user), 2u);
  // Kinds 2 and 5 lie next to the supported 1, 3 and 4. An unknown kind gives 3, while a bad index
  // gives 2.
  EXPECT_EQ(f.vt->SetCallback(f.e, 0, 2, fn, &user), 3u);
  EXPECT_EQ(f.vt->SetCallback(f.e, 0, 5, fn, &user), 3u);
  EXPECT_EQ(f.vt->SetCallback(f.e, 3, 1, fn, &user), 0u);
  EXPECT_EQ(f.vt->SetCallback(f.e, 1, 1, fn, &user), 0u);
  EXPECT_EQ(f.e->lNotifyCount, 2);
  EXPECT_EQ(f.e->notify[3].pUser, &user);
  // A user pointer passed along with a null function does not keep the slot in use: the count
  // falls from 2 to 1.
  EXPECT_EQ(f.vt->SetCallback(f.e, 3, 1, nullptr, &user), 0u);
  EXPECT_EQ(f.e->lNotifyCount, 1);
  EXPECT_EQ(f.e->notify[3].fn, nullptr);
  // Kinds 3 and 4 ignore the index.
  EXPECT_EQ(f.vt->SetCallback(f.e, 99, 3, fn, &user), 0u);
  EXPECT_EQ(f.vt->SetCallback(f.e, 99, 4, fn, &user), 0u);
  EXPECT_NE(f.e->fnLog, nullptr);
  EXPECT_NE(f.e->fnTextureEvent, nullptr);
  EXPECT_EQ(f.e->pTextureEventUser, &user);
  EXPECT_EQ(f.vt->SetCallback(f.e, 0, 4, nullptr, nullptr), 0u);
  EXPECT_EQ(f.e->fnTextureEvent, nullptr);
}

}  // namespace
