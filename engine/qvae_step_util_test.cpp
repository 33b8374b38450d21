// Shared by the frame-step, render-loop and bend tests (see qvae_step_testutil.h); linked into
// the test programs only.
#include "engine/qvae_step_testutil.h"

#include <string.h>

namespace steptest {

namespace {

// A single context serves every install: InstallRecorder zeroes it and hands out its address, so a
// second engine would share the first one's state. The recording procs themselves ignore it and
// work on Rec().
QVGL_Context s_context;

MRESULT RMakeCurrent(QVGL_Context *) {
  std::lock_guard<std::mutex> g(Rec().m);
  ++Rec().makeCurrent;
  return 0;
}
MRESULT RClear(QVGL_Context *, const MByte *) {
  std::lock_guard<std::mutex> g(Rec().m);
  ++Rec().clears;
  return 0;
}
MRESULT RDraw(QVGL_Context *) {
  std::lock_guard<std::mutex> g(Rec().m);
  ++Rec().presents;
  return 0;
}
MRESULT RRelease(QVGL_Context *) {
  std::lock_guard<std::mutex> g(Rec().m);
  ++Rec().releases;
  return 0;
}
// A plane (a, b, c, d) accepts a point when a*x + b*y + c*z + d >= 0. Zero normals with d = 1 give
// 1 >= 0 everywhere, so only plane 0 can reject: with cullX = 50, x = 40 gives 10 (inside) and x =
// 60 gives -10 (outside). It takes no lock, so RSetCamera can call it while holding the
// recorder's.
void Planes(QVAE_RenderItem *it, MFloat cullX) {
  for (auto &p : it->frustum) p[0] = p[1] = p[2] = 0.0f, p[3] = 1.0f;
  // -x + cullX >= 0 inside.
  it->frustum[0][0] = -1.0f;
  it->frustum[0][3] = cullX;
}
MRESULT RSetCamera(QVGL_Context *, MVoid *item) {
  std::lock_guard<std::mutex> g(Rec().m);
  ++Rec().cameras;
  Planes(static_cast<QVAE_RenderItem *>(item), Rec().cullX);
  return 0;
}
MRESULT RProcess(QVGL_Context *, MVoid *item) {
  std::lock_guard<std::mutex> g(Rec().m);
  auto *it = static_cast<QVAE_RenderItem *>(item);
  Rec().drawn.push_back(it->pObject);
  // A copy by value, so later changes to the caller's item do not alter the record; pointers
  // inside it still refer to the caller's data.
  Rec().items.push_back(*it);
  return 0;
}
MRESULT RState(QVGL_Context *, MInt32 command, MVoid *) {
  std::lock_guard<std::mutex> g(Rec().m);
  // Recorded before the result is returned, so a command made to fail through stateResult still
  // appears in the list.
  Rec().states.push_back(command);
  return Rec().stateResult;
}
// Ignores cullX and counts no camera: hit testing neither culls the fixture nor disturbs the
// drawing counts.
MRESULT RHitSetCamera(QVGL_Context *, MVoid *item) {
  Planes(static_cast<QVAE_RenderItem *>(item), 1e30f);
  return 0;
}
MRESULT RHitProcess(QVGL_Context *, MVoid *item, const MPOINT *pt) {
  std::lock_guard<std::mutex> g(Rec().m);
  Rec().hitItems.push_back(*static_cast<QVAE_RenderItem *>(item));
  Rec().hitPoint = *pt;
  return Rec().hitProcessResult;
}
MRESULT RHitTest(QVGL_Context *, MHandle *ph) {
  *ph = Rec().hitResult;
  return 0;
}
// Names start above 100: the first insert after a reset yields 1 + 100 = 101. The counter is
// atomic, so no lock is needed.
MRESULT RInsert(QVGL_Context *, const MBITMAP *, MUInt32 *name, const MByte *) {
  *name = static_cast<MUInt32>(++Rec().inserts) + 100;
  return 0;
}
MRESULT RDelTexture(QVGL_Context *, MUInt32) {
  return 0;
}
MRESULT RDeleteFBO(QVGL_Context *, QVGL_FBO *) {
  std::lock_guard<std::mutex> g(Rec().m);
  Rec().fboDeleters.push_back(std::this_thread::get_id());
  return 0;
}

// Synchronisation over POSIX.
MRESULT SemCreate(MHandle *ph, MInt32 initial, MInt32) {
  // The handle is the heap pointer itself; SemDestroy must be called once to free it.
  sem_t *s = new sem_t;
  sem_init(s, 0, static_cast<unsigned>(initial));
  *ph = s;
  return 0;
}
MRESULT SemWait(MHandle h, MInt32, MInt32 *out) {
  // sem_wait also returns non-zero when a signal interrupts it; retrying ensures that a return
  // means a count was really taken.
  while (sem_wait(static_cast<sem_t *>(h)) != 0) {
  }
  if (out) *out = 0;
  return 0;
}
MRESULT SemRelease(MHandle h) {
  sem_post(static_cast<sem_t *>(h));
  return 0;
}
MRESULT SemDestroy(MHandle h) {
  sem_destroy(static_cast<sem_t *>(h));
  delete static_cast<sem_t *>(h);
  return 0;
}
MRESULT MutexCreate(MHandle *ph) {
  pthread_mutex_t *m = new pthread_mutex_t;
  // Default attributes: the mutex is not recursive, so a thread must not lock it again while
  // holding it.
  pthread_mutex_init(m, nullptr);
  *ph = m;
  return 0;
}
MRESULT MutexLock(MHandle h) {
  pthread_mutex_lock(static_cast<pthread_mutex_t *>(h));
  return 0;
}
MRESULT MutexUnlock(MHandle h) {
  pthread_mutex_unlock(static_cast<pthread_mutex_t *>(h));
  return 0;
}
MRESULT MutexDestroy(MHandle h) {
  pthread_mutex_destroy(static_cast<pthread_mutex_t *>(h));
  delete static_cast<pthread_mutex_t *>(h);
  return 0;
}

MDWord ClockNow(MVoid *user) {
  return static_cast<Clock *>(user)->now.load();
}
// Returns at once instead of blocking: from now = 1000, a sleep of 16 logs 16 and moves the clock
// to 1016.
void ClockSleep(MUInt32 ms, MVoid *user) {
  Clock *c = static_cast<Clock *>(user);
  c->sleeps.push_back(ms);
  c->now += ms;
}

}  // namespace

Recorder &Rec() {
  static Recorder r;
  return r;
}

void ResetRecorder() {
  Recorder &r = Rec();
  // The mutex is not recursive, so the caller must not hold it. Fields are reset one by one
  // because the mutex and the atomic cannot be assigned from a fresh Recorder; a new field needs
  // its own line here.
  std::lock_guard<std::mutex> g(r.m);
  r.drawn.clear();
  r.items.clear();
  r.cameras = r.clears = r.presents = r.makeCurrent = r.releases = 0;
  r.states.clear();
  r.stateResult = 0;
  r.cullX = 1e30f;
  r.hitItems.clear();
  r.hitPoint = {0, 0};
  r.hitResult = nullptr;
  r.hitProcessResult = 0;
  r.inserts = 0;
  r.fboDeleters.clear();
}

void FillRecorderProcs(QVGL_PROCS *p) {
  // Procs not set below, QVGLBindFBO among them, stay null; engine code that calls one unchecked
  // needs it filled in first.
  memset(p, 0, sizeof(*p));
  p->QVGLMakeCurrent = RMakeCurrent;
  p->QVGLClear = RClear;
  p->QVGLDraw = RDraw;
  p->QVGLRelease = RRelease;
  p->QVGLSetCamera = RSetCamera;
  p->QVGLProcess = RProcess;
  p->QVGLOpenglesState = RState;
  p->QVGLHitSetCamera = RHitSetCamera;
  p->QVGLHitProcess = RHitProcess;
  p->QVGLHitTest = RHitTest;
  p->QVGLInsertTexture = RInsert;
  p->QVGLDelTexture = RDelTexture;
  p->QVGLDeleteFBO = RDeleteFBO;
}

void InstallRecorder(QVAE_Engine *e) {
  // Also restores cullX, stateResult and the hit results, so a test must set those after
  // installing.
  ResetRecorder();
  memset(&s_context, 0, sizeof(s_context));
  FillRecorderProcs(&e->gl);
  e->hGL = &s_context;
}

const QVAE_SYNC_PROCS *PosixSync() {
  static const QVAE_SYNC_PROCS procs = {SemCreate,   SemWait,   SemRelease,  SemDestroy,
                                        MutexCreate, MutexLock, MutexUnlock, MutexDestroy};
  return &procs;
}

void Clock::Install() {
  // The hooks keep a raw pointer to this clock, so it must stay alive and in place until
  // Uninstall.
  QvTestSetClock(ClockNow, this);
  QvTestSetSleep(ClockSleep, this);
}

void Clock::Uninstall() {
  QvTestSetClock(nullptr, nullptr);
  QvTestSetSleep(nullptr, nullptr);
}

// The model, mesh and bend point at this object's own members, so a copied Scene would still refer
// to the original's arrays.
Scene::Scene() {
  cam.lCameraID = 1;
  cam.lProjectionType = 0;
  cam.fFieldOfView = 2.0f * atanf(0.5f);
  cam.fFar = 5000;
  cam.fNear = 1;
  cam.transform = S3DMOTIONDATA{1, 1000, 1, 90, 0, 0, 0, 0, 1000};
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  // 0x1403 and 0x1406 are GL_UNSIGNED_SHORT and GL_FLOAT. The strides are tightly packed: 2 bytes
  // per index, and 3 floats * 4 = 12 bytes per position.
  mesh.indices = {0x1403, 1, 2, {indices}};
  mesh.positions = {0x1406, 3, 12, {positions}};
  mat.lMaterialID = 1;
  mat.fOpacity = 1.0f;
  mat.afDiffuse[0] = 1.0f;
  for (int i = 0; i < 8; ++i) {
    MAnimObject &o = objs[i];
    o.lObjectID = 10 + i;
    o.lProjectionMode = i == 2 ? 1 : 0;
    o.lCameraIndex = 0;
    o.lMaterialIndex = 0;
    o.transform = S3DMOTIONDATA{1, 1, 1, 0, 0, 0, 0, 0, 0};
    o.lDesignWidth = 480;
    o.lDesignHeight = 800;
  }
  bend.lBendID = 5;
  bend.lObjectCount = 2;
  bend.plObjectIDs = bendObjs;
  bend.fAmount = 0.25f;
  bend.alParams[0] = 7;
  bend.alParams[1] = 8;
  bend.transform = S3DMOTIONDATA{1, 2, 3, 0, 0, 0, 0, 0, 0};
  model.lHead = 1500;
  model.lCameraCount = 1;
  model.pCameras = &cam;
  model.lMeshCount = 1;
  model.pMeshes = &mesh;
  model.lObjectCount = 8;
  model.pObjects = objs;
  model.lMaterialCount = 1;
  model.pMaterials = &mat;
  model.lBendCount = 1;
  model.pBends = &bend;
}

}  // namespace steptest
