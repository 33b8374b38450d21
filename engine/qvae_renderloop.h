// The render loop of the asynchronous mode (`QVGL_QVAE_Run`), the EGL commands and the way the
// logic thread posts GL work to the loop and waits for it.
#ifndef QVUI_ENGINE_QVAE_RENDERLOOP_H
#define QVUI_ENGINE_QVAE_RENDERLOOP_H

#include "engine/qvae_engine.h"

// Render loop states (the engine's lLoopState).
#define QVAE_LOOP_NOT_STARTED 0
#define QVAE_LOOP_RUNNING 1
#define QVAE_LOOP_ENDED 2

QV_BEGIN_DECLS

// The render loop; runs on the host's GL thread until the GL layer is released. 2 for a null
// engine or the synchronous mode; the GL layer's creation error; otherwise 0.
MRESULT QVGL_QVAE_Run(MHandle hEngine);

QV_END_DECLS

// Performs the pending EGL command; called with the GL-state mutex held (or on the only thread
// in the synchronous mode). *pDone tells whether a command was performed, *pEnd whether the
// render loop must end (command 4, or a failed command, which stays set).
MRESULT QVAE_DoEGLWork(QVAE_Engine *e, MBool *pDone, MBool *pEnd);
// The same without the report of whether a command was performed.
MRESULT QVAE_DoEGLWork(QVAE_Engine *e, MBool *pEnd);

// Posts an EGL command (1 release surface, 2 restore, 3 recreate EGL) and waits for it: 5 when
// the GL layer does not exist, another command is pending or the render loop has ended. The
// synchronous mode performs it at once and returns its error; the asynchronous mode returns 1
// when the command is still set after the wait (it failed), else 0.
MRESULT QVAE_PostEGLCommand(QVAE_Engine *e, MUInt8 command);

// For the posters of GL jobs. With the GL-state mutex held: true once the render loop has ended,
// after which nothing will perform a posted job (refuse the post with 5). After posting and
// unlocking, QVAE_WaitGLJob releases the frame-ready semaphore and waits on the GL-job-done
// semaphore; the loop releases that semaphore after every job it attempts and once more when it
// ends, so the wait always returns. The caller then checks under the mutex whether its job is
// still posted.
MBool QVAE_RenderLoopEnded(const QVAE_Engine *e);
void QVAE_WaitGLJob(QVAE_Engine *e);

#endif
