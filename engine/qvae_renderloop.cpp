// The render loop of the asynchronous mode and the EGL commands.
//
// The loop runs on the host's GL thread and holds the GL-loop mutex for its whole life. Each
// round waits for the frame-ready semaphore, then, under the GL-state mutex, does the first
// thing that is pending: an EGL command, texture construction, captures, one GL job, or the
// drawing of the newest ready unit. When it ends it records that under the GL-state mutex and
// releases both done semaphores once more, so that a logic thread that posted work just before
// the end wakes up instead of waiting for ever.
#include "engine/qvae_renderloop.h"

#include "engine/qvae_offscreen.h"
#include "engine/qvae_step.h"
#include "platform/qv_clock.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

void Release(QVAE_Engine *e, MHandle sem) {
  if (sem && e->fnSemRelease) e->fnSemRelease(sem);
}

void FreeUnits(QVAE_Engine *e, bool readyOnly) {
  for (QVAE_RenderUnit &u : e->units) {
    if (readyOnly && u.byState != QVAE_UNIT_READY) continue;
    u.byState = QVAE_UNIT_FREE;
  }
}

}  // namespace

MBool QVAE_RenderLoopEnded(const QVAE_Engine *e) {
  return e && e->lLoopState == QVAE_LOOP_ENDED ? MTRUE : MFALSE;
}

void QVAE_WaitGLJob(QVAE_Engine *e) {
  QVAE_ReleaseFrameReady(e);
  QVAE_WaitSemaphore(e, e->hSemJobDone);
}

MRESULT QVAE_DoEGLWork(QVAE_Engine *e, MBool *pDone, MBool *pEnd) {
  *pDone = MFALSE;
  *pEnd = MFALSE;
  const MUInt8 cmd = e->byEGLCommand;
  if (cmd == QVAE_EGL_NONE) return MERR_NONE;
  QVGL_Context *gl = e->hGL;
  if (!e->lSynchronous && gl) {
    if (cmd == QVAE_EGL_RELEASE_SURFACE || cmd == QVAE_EGL_RECREATE) {
      QVAE_TextureDestruction(e, MFALSE);
      QVAE_DeleteCompositeFBOs(e);
    } else if (cmd == QVAE_EGL_DESTROY) {
      QVAE_TextureDestruction(e, MTRUE);
    }
  }
  MRESULT r = MERR_NONE;
  if (!gl) {
    // Nothing to act on: a destroy has nothing left to release; other commands cannot be done.
    r = cmd == QVAE_EGL_DESTROY ? MERR_NONE : MERR_BAD_STATE;
  } else {
    switch (cmd) {
      case QVAE_EGL_RELEASE_SURFACE:
        r = e->gl.QVGLOpenglesState ? e->gl.QVGLOpenglesState(gl, QVGL_CMD_RELEASE_SURFACE, nullptr)
                                    : MERR_INVALID_PARAM;
        break;
      case QVAE_EGL_RESTORE_SURFACE:
        r = e->gl.QVGLOpenglesState
                ? e->gl.QVGLOpenglesState(gl, QVGL_CMD_RECREATE_SURFACE, nullptr)
                : MERR_INVALID_PARAM;
        break;
      case QVAE_EGL_RECREATE:
        r = e->gl.QVGLOpenglesState ? e->gl.QVGLOpenglesState(gl, QVGL_CMD_RECREATE_EGL, nullptr)
                                    : MERR_INVALID_PARAM;
        break;
      case QVAE_EGL_DESTROY:
        r = e->gl.QVGLRelease ? e->gl.QVGLRelease(gl) : MERR_NONE;
        break;
      default:
        r = MERR_INVALID_PARAM;
        break;
    }
  }
  if (r == MERR_NONE) {
    switch (cmd) {
      case QVAE_EGL_RELEASE_SURFACE:
        FreeUnits(e, true);
        break;
      case QVAE_EGL_RESTORE_SURFACE:
        // The layer built the programs from text again: their variables' locations may differ.
        QVAE_ForgetGLSLLocations(e);
        break;
      case QVAE_EGL_RECREATE:
        FreeUnits(e, false);
        // Nothing of the old context lives on: forget the GL names the engine still holds.
        QVAE_ForgetGLTextures(e);
        QVAE_ForgetFBOs(e);
        QVAE_ForgetGLSLLocations(e);
        break;
      case QVAE_EGL_DESTROY:
        e->hGL = nullptr;
        *pEnd = MTRUE;
        break;
      default:
        break;
    }
    if (cmd != QVAE_EGL_DESTROY) e->byEGLCommand = QVAE_EGL_NONE;
    *pDone = MTRUE;
  } else {
    // The command stays set and the loop stops.
    *pEnd = MTRUE;
  }
  if (!e->lSynchronous) Release(e, e->hSemEGLDone);
  return r;
}

MRESULT QVAE_DoEGLWork(QVAE_Engine *e, MBool *pEnd) {
  MBool done = MFALSE;
  return QVAE_DoEGLWork(e, &done, pEnd);
}

MRESULT QVAE_PostEGLCommand(QVAE_Engine *e, MUInt8 command) {
  if (!e) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  if (!e->hGL || e->byEGLCommand != QVAE_EGL_NONE || QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  e->byEGLCommand = command;
  if (e->lSynchronous) {
    MBool done = MFALSE, end = MFALSE;
    const MRESULT r = QVAE_DoEGLWork(e, &done, &end);
    QVAE_UnlockState(e);
    return r;
  }
  QVAE_UnlockState(e);
  QVAE_ReleaseFrameReady(e);
  QVAE_WaitSemaphore(e, e->hSemEGLDone);
  QVAE_LockState(e);
  const bool stillSet = e->byEGLCommand == command;
  QVAE_UnlockState(e);
  return stillSet ? MERR_UNKNOWN : MERR_NONE;
}

// One round of the loop after the frame-ready semaphore was signalled; false when the loop ends.
static bool s_Round(QVAE_Engine *e, MRESULT *pResult) {
  QVAE_LockState(e);
  MBool done = MFALSE, end = MFALSE;
  const MRESULT r = QVAE_DoEGLWork(e, &done, &end);
  if (end) {
    *pResult = r;
    QVAE_UnlockState(e);
    return false;
  }
  if (done) {
    QVAE_UnlockState(e);
    return true;
  }
  MBool built = MFALSE;
  QVAE_TextureConstruction(e, &built);
  if (!built) QVAE_CaptureConstruction(e, &built);
  if (built) {
    QVAE_UnlockState(e);
    return true;
  }
  if (QVAE_DoPendingGLJob(e)) {
    QVAE_UnlockState(e);
    return true;
  }
  MUInt32 pause = 0;
  if (QVAE_RenderUnit *u = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY)) {
    QVAE_DrawOut(e, u, &pause);
    if (QVAE_GetRenderUnitList(e, QVAE_UNIT_READY)) QVAE_TextureDestruction(e, MFALSE);
  }
  QVAE_UnlockState(e);
  // The pacing sleep (up to 70 ms) happens outside the GL-state mutex, so steps and hit tests
  // on the logic thread do not wait for it.
  if (pause) QvSleep(pause);
  return true;
}

MRESULT QVGL_QVAE_Run(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || e->lSynchronous) return MERR_INVALID_PARAM;
  e->fnMutexLock(e->hMutexGLLoop);
  QVAE_LockState(e);
  e->lLoopState = QVAE_LOOP_RUNNING;
  const bool haveGL = e->hGL != nullptr;
  QVAE_UnlockState(e);

  MRESULT result = MERR_NONE;
  bool run = true;
  if (!haveGL) {
    const MRESULT r = QVGL_QVAE_RegisterES(e);
    if (r != MERR_NONE && r != QVGL_WARN_CONFIG_DIFFERS) {
      result = r;
      run = false;
    }
  }
  while (run) {
    QVAE_LockState(e);
    const bool alive = e->hGL != nullptr;
    QVAE_UnlockState(e);
    if (!alive) break;
    if (QVAE_WaitSemaphore(e, e->hSemFrameReady) != 0) continue;
    run = s_Round(e, &result);
  }

  QVAE_LockState(e);
  e->lLoopState = QVAE_LOOP_ENDED;
  // Whoever posted a job or command that will now never be done is woken.
  Release(e, e->hSemJobDone);
  Release(e, e->hSemEGLDone);
  QVAE_UnlockState(e);
  e->fnMutexUnlock(e->hMutexGLLoop);
  return result;
}
