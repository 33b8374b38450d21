// The frame step of the engine: the render list build into render units, drawing a unit with
// frustum culling and frame pacing, the engine's hit test and the screen rotation.
#ifndef QVUI_ENGINE_QVAE_STEP_H
#define QVUI_ENGINE_QVAE_STEP_H

#include "engine/qvae_engine.h"

// Results of the step operations beyond the generic ones.
#define QVAE_STEP_NOTHING 0x10001    // nothing changed, or nothing to draw
#define QVAE_STEP_NOT_DRAWN 0x10002  // asynchronous mode: the last built frame still waits
#define QVAE_ERR_SCREEN_RECT 0x15    // ScreenRotate: the rectangle's top is not above its bottom
#define QVAE_RENDER_ITEM_GROWTH 50   // the item arrays grow by this many items when full

// The argument of ScreenRotate.
struct _tag_QVAE_ScreenInfo {
  MInt32 rect[4];  // left, top, right, bottom
  MFloat fXRatio;
  MFloat fYRatio;
};
typedef struct _tag_QVAE_ScreenInfo QVAE_ScreenInfo;

// Builds the render list (with commit: animated changes are folded into world transforms and
// colours first) into the working item array and hands it to the next render unit, which
// becomes ready. Takes no lock: callers that share units with a render loop hold the GL-state
// mutex. 4 when the item array cannot grow; a bend generator's error.
MRESULT QVAE_ObjectStep(QVAE_Engine *e, MBool commit);

// Among the units in a state, the one with the highest sequence (the lower index of equal
// sequences); null when none is in that state.
QVAE_RenderUnit *QVAE_GetRenderUnitList(QVAE_Engine *e, MUInt8 state);

// Draws a unit: clear, the items with their cameras (culled ones skipped when culling is on),
// the hooks, present; the unit ends drawn. Then frame pacing: the sleep happens here, or, with
// pPause, its length goes to *pPause for the caller to sleep once it has let go of the GL-state
// mutex (the render loop).
MRESULT QVAE_DrawOut(QVAE_Engine *e, QVAE_RenderUnit *unit, MUInt32 *pPause = nullptr);

// Whether the item's bounding sphere lies wholly behind one of its frustum planes.
MBool QVAE_Culler(const QVAE_RenderItem *item);

// Frame pacing after a frame that started at the time stamp start: updates the pacing record and
// returns the milliseconds left to the target frame time (also kept as its last sleep), or 0;
// QVAE_MaxFPSLimit sleeps them through the platform's sleep.
MUInt32 QVAE_FramePacingDelay(QVAE_Engine *e, MUInt32 start);
void QVAE_MaxFPSLimit(QVAE_Engine *e, MUInt32 start);

// Frees every render unit that holds an item of the object (or, for a camera, an item drawn
// with it; for a resource, every unit), under the GL-state mutex. Called before the record goes
// away, so that no unit, ready or drawn, is ever drawn with a freed record.
void QVAE_InvalidateUnitsOfObject(QVAE_Engine *e, const QVAE_ObjectRec *obj);
void QVAE_InvalidateUnitsOfCamera(QVAE_Engine *e, const QVAE_CameraNode *camera);
void QVAE_InvalidateAllUnits(QVAE_Engine *e);

// Fills DoStep, HitTest, DoStep_C, DoStep_R and ScreenRotate.
void VQVAE_Step_InitInterface(QVAE_Interface *vt);

#endif
