// Off-screen rendering, programs built from shader text and stereo drawing: the records of the
// off-screen operations (slots 20, 40, 50, 62, 63), and the functions that the frame step and the
// render loop call into.
//
// Who calls what:
//   - DoStep and DoStep_R, when the stereo mode (engine->byStereoMode) is not 0, draw the unit
//     they chose with QVAE_RenderReal3DScene instead of QVAE_DrawOut. The render loop always
//     draws plainly.
//   - The render loop, under the GL-state mutex, after QVAE_TextureConstruction did nothing:
//     QVAE_CaptureConstruction (captures posted by RenderToTexture); when that did nothing too:
//     QVAE_DoPendingGLJob (one posted GLSL build, render to bitmap or clear screen).
//   - s_DoEGLWork, asynchronous mode, before EGL commands 1 and 3: QVAE_DeleteCompositeFBOs;
//     after a restored surface or a re-created EGL: QVAE_ForgetGLSLLocations; after a
//     re-created EGL: QVAE_ForgetFBOs.
//   - The engine's properties (qvae_prop.cpp) switch stereo through QVAE_SetStereoMode.
#ifndef QVUI_ENGINE_QVAE_OFFSCREEN_H
#define QVUI_ENGINE_QVAE_OFFSCREEN_H

#include "engine/gl/qvgl_draw.h"
#include "engine/qvae_engine.h"

// The argument of RenderToTexture (slot 20).
typedef struct _tag_QVAE_RenderRequest {
  const QVAE_Object *phObjects;  // objects to draw, or null: capture the screen region
  MInt32 lObjectCount;
  const MInt32 *plRect;  // left, top, right, bottom in screen pixels (y down)
  MByte clearColor[4];   // R, G, B, A
  MInt32 lMode;          // 0 capture, non-zero compose
} QVAE_RenderRequest;

// The argument of RenderToBitmap (slot 62).
typedef struct _tag_QVAE_BitmapRequest {
  const QVAE_Object *phObjects;
  MInt32 lObjectCount;
  MInt32 rect[4];  // left, top, right, bottom in screen pixels (y down)
  MByte clearColor[4];
  MInt32 lMode;
} QVAE_BitmapRequest;

// The program sources of BuildGLSL (slot 50).
typedef struct _tag_QVAE_ProgramSources {
  const MChar *pVertex;
  const MChar *pFragment;
} QVAE_ProgramSources;

// The value descriptor of SendGLSLVariable (slot 40): by the variable type, a
// QVAE_GLSLUniformValue (0), QVAE_GLSLMatrixValue (1) or QVAE_GLSLAttribValue (2) of
// engine/gl/qvgl_draw.h. The table keeps its own copy of the descriptor; the data stay the
// caller's and must live as long as the object draws with them.
struct _tag_QVAE_GLSLValue {
  union {
    QVAE_GLSLUniformValue uniform;
    QVAE_GLSLMatrixValue matrix;
    QVAE_GLSLAttribValue attrib;
  } u;
};
typedef struct _tag_QVAE_GLSLValue QVAE_GLSLValue;

// BuildGLSL's log buffer: the slot takes no size, so callers give at least this many bytes (the
// shading manager's callers pass 1024); the log is written and terminated within it.
#define QVAE_GLSL_LOG_SIZE 1024

// Fills slots 20 (RenderToTexture), 40 (SendGLSLVariable), 50 (BuildGLSL), 62 (RenderToBitmap)
// and 63 (ClearScreen).
void VQVAE_Offscreen_InitInterface(QVAE_Interface *vt);

// Stereo drawing of one built unit (DoStep and DoStep_R with stereo on; synchronous mode). Marks
// the unit drawing, draws both eyes, composes them (mode 1), presents with QVGLDraw, paces the
// frame (QVAE_MaxFPSLimit) and marks the unit drawn. 0; 2 for a null argument or a stereo mode
// other than 1 and 2 (the passes are drawn, nothing is presented); a GL error.
MRESULT QVAE_RenderReal3DScene(QVAE_Engine *e, QVAE_RenderUnit *unit);

// Performs the pending captures (texture entries in state 2) on the thread that owns GL. *pDone
// (may be null) tells whether there was any; in the asynchronous mode the GL-job-done semaphore
// is released when there was. The first error is returned.
MRESULT QVAE_CaptureConstruction(QVAE_Engine *e, MBool *pDone);

// Performs one posted GL job on the GL thread, in the order GLSL build, render to bitmap, clear
// screen: makes the context current, runs the job, clears its request fields and releases the
// GL-job-done semaphore. MTRUE when a job was done.
MBool QVAE_DoPendingGLJob(QVAE_Engine *e);

// Deletes the three compositing framebuffers and their textures (and forgets the records).
void QVAE_DeleteCompositeFBOs(QVAE_Engine *e);

// After the programs built from text were built again (surface restored, EGL re-created): every
// object's variables look their locations up again at the next draw.
void QVAE_ForgetGLSLLocations(QVAE_Engine *e);

// After the EGL context was re-created: the framebuffer records (compositing, render to bitmap,
// the eyes') name objects of the old context; they are forgotten without GL calls, and the eyes'
// framebuffers are created again in the new context while stereo is on (when that fails stereo
// goes off).
void QVAE_ForgetFBOs(QVAE_Engine *e);

// Switches the stereo mode (engine property 0x1044): GL state command 19, then the framebuffers
// of the two eyes are created (non-zero mode) or deleted (0). 0 or the error.
MRESULT QVAE_SetStereoMode(QVAE_Engine *e, MUInt8 mode);

// Reads the rectangle {left, top, right, bottom} in GL coordinates (top above bottom) of the
// bound framebuffer into a bitmap of colour QVCOLOR_ARGB8888 or QVCOLOR_ABGR8888, last row first,
// at the bitmap's own pitch. 0; 2 bad rectangle or bitmap; 3 format; 4 no memory; the read's error.
MRESULT QVAE_ReadRectToBitmap(QVAE_Engine *e, const MRECT *glRect, MBITMAP *bmp);

#endif
