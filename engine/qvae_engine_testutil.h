// Test helpers shared by the engine's tests: an initialised engine, a model package written with
// the project's writer, and a recording stand-in for the GL layer's function table.
#ifndef QVUI_ENGINE_QVAE_ENGINE_TESTUTIL_H
#define QVUI_ENGINE_QVAE_ENGINE_TESTUTIL_H

#include <string.h>

#include <vector>

#include "engine/qvae_engine.h"
#include "qvui/qvcm.h"
#include "qvui/qvmem.h"
#include "engine_package.h"

namespace qvaetest {

// A component manager and an engine made through it.
struct EngineFixture {
  MHandle cm = nullptr;
  QVAE_Engine *e = nullptr;
  const QVAE_Interface *vt = nullptr;
  // Creates and (unless init is false) initialises the engine synchronously on a viewport.
  bool Create(bool init = true, MInt32 w = 480, MInt32 h = 800, MFloat ratio = 1.0f);
  void Destroy();
  ~EngineFixture() { Destroy(); }
};

// Makes an init parameter for the synchronous mode.
inline QVAE_INIT_PARAM InitParam(MInt32 w, MInt32 h, MFloat ratio = 1.0f) {
  QVAE_INIT_PARAM p;
  memset(&p, 0, sizeof(p));
  p.viewport[2] = w;
  p.viewport[3] = h;
  p.fXRatio = ratio;
  p.fYRatio = ratio;
  p.lEGLEnable = 1;
  return p;
}

inline bool EngineFixture::Create(bool init, MInt32 w, MInt32 h, MFloat ratio) {
  if (QVCM_Create(nullptr, &cm) != 0) return false;
  MVoid *obj = nullptr;
  if (QVAE_CreateComponent(cm, &obj) != 0) return false;
  e = static_cast<QVAE_Engine *>(obj);
  vt = e->pVTable;
  if (!init) return true;
  const QVAE_INIT_PARAM p = InitParam(w, h, ratio);
  return vt->Init(e, &p) == 0;
}

inline void EngineFixture::Destroy() {
  if (e) vt->Destroy(e);
  e = nullptr;
  if (cm) QVCM_Destroy(cm);
  cm = nullptr;
}

// The recording stand-in for the GL layer.
struct FakeGL {
  int inserts = 0, updates = 0, deletes = 0, releases = 0, fboDeletes = 0;
  int failInsertAt = 0;  // the n-th insert fails (1-based); 0: never
  bool failUpdate = false;
  bool failDelete = false;
  bool failFBO = false;
  bool insertLeavesName = false;  // a failing insert still reports a name
  MUInt32 nextName = 100;
  std::vector<MUInt32> live;  // GL names not yet deleted
};
FakeGL &Fake();
// Installs the stand-in into an engine (fresh counters).
void InstallFakeGL(QVAE_Engine *e);

// Writes a package holding one model (ID modelID) with the project's writer.
using qvtest::WritePackage;  // tests/support/engine_package.h

}  // namespace qvaetest

#endif
