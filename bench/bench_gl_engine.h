// The animation engine of a component manager started on a 64 x 64 headless window with GL ES,
// as the benchmarks that run the real engine on a pbuffer set it up.
#ifndef QVUI_BENCH_BENCH_GL_ENGINE_H
#define QVUI_BENCH_BENCH_GL_ENGINE_H

#include "engine/gl/qvgl.h"
#include "host/gl/qvgl_window_host.h"
#include "qvui/qvae.h"
#include "qvui/qvcm.h"

// Creates the engine component of `cm` into *engine and *vt (set as soon as it exists, so that
// the caller destroys it on any failure after), initialises it on `win` and registers GL ES.
inline bool BenchStartGlEngine(MHandle cm, QVGL_HostWindow *win, MHandle *engine,
                               const QVAE_Interface **vt) {
  MVoid *obj = nullptr;
  if (QVCM_CreateComponent(cm, QVAE_CLASS_ENGINE, &obj) != 0) return false;
  *engine = obj;
  *vt = *(const QVAE_Interface **)obj;
  QVAE_INIT_PARAM p = {};
  p.hNativeWindow = win;
  p.viewport[2] = p.viewport[3] = 64;
  p.fXRatio = p.fYRatio = 1.0f;
  p.pixelFormat = 1;
  p.lEGLEnable = 1;
  if ((*vt)->Init(obj, &p) != 0) return false;
  const MRESULT gl = QVGL_QVAE_RegisterES(obj);
  return gl == 0 || gl == QVGL_WARN_CONFIG_DIFFERS;
}

#endif
