// Helpers of the frame-step, render-loop and bend tests: a recording GL layer behind a real
// (zeroed) layer context, POSIX semaphores and mutexes as the host's synchronisation functions,
// a controllable clock and the fixture scene.
#ifndef QVUI_ENGINE_QVAE_STEP_TESTUTIL_H
#define QVUI_ENGINE_QVAE_STEP_TESTUTIL_H

#include <math.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/qvae_engine_testutil.h"
#include "engine/qvae_step.h"
#include "platform/qv_testhooks.h"

namespace steptest {

// The recording layer. Only one engine uses it at a time.
struct Recorder {
  std::mutex m;
  std::vector<QVAE_ObjectRec *> drawn;  // QVGLProcess, in order
  std::vector<QVAE_RenderItem> items;   // copies of the drawn items
  int cameras = 0, clears = 0, presents = 0, makeCurrent = 0, releases = 0;
  std::vector<MInt32> states;  // QVGLOpenglesState commands
  MRESULT stateResult = 0;
  MFloat cullX = 1e30f;  // SetCamera writes the plane x <= cullX (and five that accept all)
  // Hit testing: items hit-tested, the point seen, the object reported.
  std::vector<QVAE_RenderItem> hitItems;
  MPOINT hitPoint = {0, 0};
  MHandle hitResult = nullptr;
  MRESULT hitProcessResult = 0;
  std::atomic<int> inserts{0};
  std::vector<std::thread::id> fboDeleters;  // the thread of each QVGLDeleteFBO
};
Recorder &Rec();
void ResetRecorder();
// Installs the recording layer into an engine, with a zeroed context of its own.
void InstallRecorder(QVAE_Engine *e);
// The layer's procs (also for the render loop to install when it creates the layer).
void FillRecorderProcs(QVGL_PROCS *procs);

// POSIX semaphores and mutexes in the engine's synchronisation functions.
const QVAE_SYNC_PROCS *PosixSync();

// The controllable clock; Sleep advances it.
struct Clock {
  std::atomic<MDWord> now{1000};
  std::vector<MUInt32> sleeps;
  void Install();
  void Uninstall();
};

// The fixture model: one perspective camera at (0, 0, 1000) looking at the origin (tan(fov/2)
// = 0.5), a 200 x 100 rectangle mesh and eight objects (IDs 10..17) with projection modes
// {0, 0, 1, 0, 0, 0, 0, 0}; object 16 is named by bend record 5 (object 17 too).
struct Scene {
  MAnimCamera cam = {};
  MAnimMesh mesh = {};
  float positions[12] = {-100, -50, 0, 100, -50, 0, 100, 50, 0, -100, 50, 0};
  MUInt16 indices[6] = {0, 1, 2, 0, 2, 3};
  MAnimMaterial mat = {};
  MAnimObject objs[8] = {};
  MAnimBend bend = {};
  MInt32 bendObjs[2] = {16, 17};
  MAnim3DModel model = {};
  Scene();
};

}  // namespace steptest

#endif
