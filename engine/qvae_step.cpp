// The frame step: DoStep, DoStep_C and DoStep_R, the render list build into the three render
// units, drawing a unit with frustum culling, frame pacing, the engine's hit test and the
// screen rotation.
#include "engine/qvae_step.h"

#include <math.h>
#include <string.h>

#include "engine/qvae_bend.h"
#include "engine/qvae_object.h"
#include "engine/qvae_offscreen.h"
#include "platform/qv_clock.h"
#include "platform/qv_saturate.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

#include "engine/qvae_anim.h"
#include "engine/qvae_util.h"

using namespace qvae;

namespace {

// Marks a ring slot or a sum in the pacing record that holds no measurement yet;
// QVAE_FramePacingDelay compares against it before it trusts either.
constexpr MUInt32 kUnmeasured = 0xFFFFFFFFu;

MFloat Clamp01(MFloat v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Whether the GL layer exists; read under the GL-state mutex because the render loop's thread
// creates and releases it.
bool HasGL(QVAE_Engine *e) {
  QVAE_LockState(e);
  const bool has = e->hGL != nullptr;
  QVAE_UnlockState(e);
  return has;
}

// Grows the working item array by one step; the items keep their vertex copies.
MRESULT GrowItems(QVAE_Engine *e) {
  // An empty array goes from 0 to 50 items, a full one from 50 to 100. If the allocation fails,
  // the old array and its capacity stay as they were.
  const MInt32 cap = e->lItemCapacity + QVAE_RENDER_ITEM_GROWTH;
  const size_t bytes = static_cast<size_t>(cap) * sizeof(QVAE_RenderItem);
  auto *items = static_cast<QVAE_RenderItem *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!items) return MERR_NO_MEMORY;
  // The zeroes matter to CopyBent: a null pBent in a new item tells it to create the vertex
  // buffer.
  MMemSet(items, 0, static_cast<MDWord>(bytes));
  if (e->pItems) {
    // The bytewise copy carries the pBent pointers over to the new array, so only the old array is
    // freed here, not the buffers its items point to.
    memcpy(items, e->pItems, static_cast<size_t>(e->lItemCapacity) * sizeof(QVAE_RenderItem));
    MMemFree(nullptr, e->pItems);
  }
  e->pItems = items;
  e->lItemCapacity = cap;
  return MERR_NONE;
}

// The item's own copy of the object's bent vertices, grown when too small.
MRESULT CopyBent(QVAE_RenderItem *it, const QVAE_ObjectRec *o) {
  // The object must have a bent buffer; BuildItems checks that before it calls.
  const QVAE_VertexBuffer *src = o->pBent;
  const MInt32 count = QVAE_MeshVertexCount(o->pMesh);
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(src->lStride);
  if (!it->pBent) {
    it->pBent = static_cast<QVAE_VertexBuffer *>(MMemAlloc(nullptr, sizeof(QVAE_VertexBuffer)));
    if (!it->pBent) return MERR_NO_MEMORY;
    MMemSet(it->pBent, 0, sizeof(QVAE_VertexBuffer));
    it->lBentCapacity = 0;
  }
  if (bytes > static_cast<size_t>(it->lBentCapacity)) {
    // The new block is allocated before the old one is released, so a failure leaves the item with
    // a buffer that still matches its capacity. The old contents aren't carried over because the
    // copy below replaces them. For example, 100 vertices of stride 12 need 1200 bytes, and a
    // later 80 vertices (960 bytes) reuse the same block.
    MVoid *data = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
    if (!data) return MERR_NO_MEMORY;
    MMemFree(nullptr, it->pBent->pData);
    it->pBent->pData = data;
    it->lBentCapacity = static_cast<MInt32>(bytes);
  }
  // The layout is copied on each call, since a reused item may last have held an object with
  // another vertex format.
  it->pBent->wComponentType = src->wComponentType;
  it->pBent->lComponents = src->lComponents;
  it->pBent->lStride = src->lStride;
  if (bytes && src->pData) memcpy(it->pBent->pData, src->pData, bytes);
  return MERR_NONE;
}

// Brings cameras and lights marked dirty up to date: world becomes base plus animated plus
// one-shot, and the matrix form is derived from it.
void FoldNodes(QVAE_Engine *e) {
  for (QVAE_CameraNode *c = e->pCameras; c; c = c->pNext) {
    if (!c->lDirty) continue;
    Matrix_9_Add(&c->base, &c->animated, &c->world);
    Matrix_9_Add(&c->world, &c->oneShot, &c->world);
    // The one-shot part is now contained in world; clearing it keeps the next fold from applying
    // it a second time.
    Matrix_9_Reset(&c->oneShot);
    Matrix_9_16(&c->world, &c->worldMatrix);
    c->lDirty = 0;
  }
  for (QVAE_Node *n = e->pLights; n; n = n->pNext) {
    if (!n->lDirty) continue;
    Matrix_9_Add(&n->base, &n->animated, &n->world);
    Matrix_9_Add(&n->world, &n->oneShot, &n->world);
    Matrix_9_Reset(&n->oneShot);
    Matrix_9_16(&n->world, &n->worldMatrix);
    n->lDirty = 0;
  }
}

// Transform and colour have separate flags, so a change to one doesn't recompute the other.
void FoldObject(QVAE_ObjectRec *o) {
  if (o->lTransformDirty) {
    Matrix_9_Add(&o->base, &o->persistent, &o->world);
    Matrix_9_Add(&o->world, &o->oneShot, &o->world);
    Matrix_9_Reset(&o->oneShot);
    // The radius uses the freshly folded world scales, so it has to follow the additions above. A
    // farthest offset of (100, 50, 0) with an x scale of 2 gives sqrt(200² + 50²), about 206.2.
    const MFloat sx = o->farthest[0] * o->world.fScaleX;
    const MFloat sy = o->farthest[1] * o->world.fScaleY;
    const MFloat sz = o->farthest[2] * o->world.fScaleZ;
    o->fBoundRadius = sqrtf(sx * sx + sy * sy + sz * sz);
    o->lTransformDirty = 0;
  }
  if (o->lColorDirty) {
    for (int k = 0; k < 4; ++k) {
      // The clamp applies once, to the full sum: 0.9 + 0.3 - 0.4 gives 0.8, where clamping after
      // each addition would give 0.6.
      o->colorCurrent[k] = Clamp01(o->colorBase[k] + o->colorOffset[k] + o->colorOneShot[k]);
      o->colorOneShot[k] = 0.0f;
    }
    o->lColorDirty = 0;
  }
}

// Plain values are copied, but object, mesh, material, camera, light and GLSL variables stay
// pointers to records the item doesn't own. That is why units must be invalidated before such a
// record goes away. pBent and lBent are left to BuildItems.
void FillItem(QVAE_RenderItem *it, QVAE_ObjectRec *o) {
  it->pObject = o;
  it->fAlphaTest = o->fAlphaTest;
  it->byUseType = o->byUseType;
  it->byProjectionMode = o->byProjectionMode;
  it->lDepthGroup = o->lDepthGroup;
  memcpy(it->textures, o->textures, sizeof(it->textures));
  it->pMesh = o->pMesh;
  Matrix_9_16(&o->world, &it->model);
  if (const QVAE_CameraNode *c = o->pCamera) {
    it->fFieldOfView = c->fFieldOfView;
    it->fFar = c->fFar;
    it->fNear = c->fNear;
    Matrix_16_CameraFactor(&c->worldMatrix, &it->eye, &it->target, &it->up);
    it->hCamera = c;
    memcpy(it->eyeOffset, c->eyeOffset, sizeof(it->eyeOffset));
    it->fFrustumShift = c->fFrustumShift;
  } else {
    // Items are reused, so the camera fields are cleared explicitly; otherwise an object without a
    // camera would show those of the item's previous user.
    it->fFieldOfView = it->fFar = it->fNear = 0.0f;
    it->eye = it->target = it->up = Vector3{0.0f, 0.0f, 0.0f};
    it->hCamera = nullptr;
    memset(it->eyeOffset, 0, sizeof(it->eyeOffset));
    it->fFrustumShift = 0.0f;
  }
  it->pMaterial = o->pMaterial;
  memcpy(it->color, o->colorCurrent, sizeof(it->color));
  it->lLightCount = o->lLightCount;
  // A light is handed on only when the count is exactly one; with any other count both light
  // pointers are null.
  if (o->lLightCount == 1 && o->pLight) {
    it->pLight = o->pLight->pLight;
    it->pLightMatrix = &o->pLight->worldMatrix;
  } else {
    it->pLight = nullptr;
    it->pLightMatrix = nullptr;
  }
  it->lWrap = o->lWrap;
  it->lFilter = o->lFilter;
  it->lUIWidth = o->lUIWidth;
  it->lUIHeight = o->lUIHeight;
  // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
  it->lOffsetX = RoundHalfAway(o->fOffset2DX);
  it->lOffsetY = RoundHalfAway(o->fOffset2DY);
  it->lCropEnabled = o->lCropEnabled;
  memcpy(it->cropRect, o->cropRect, sizeof(it->cropRect));
  it->lBentDraw = o->lBentDraw;
  memcpy(it->texOffset, o->texOffset, sizeof(it->texOffset));
  it->lProgramKey = o->lProgramKey;
  it->pGLSLVars = o->pGLSLVars;
  it->lGLSLVarCount = o->lGLSLVarCount;
  it->fEyeSign = 0.0f;
  it->fBoundRadius = o->fBoundRadius;
  memcpy(it->boundCentre, o->boundCentre, sizeof(it->boundCentre));
  it->lLighting = o->lLighting;
  it->lTwoSidedLighting = o->lTwoSidedLighting;
}

// Builds the items into the working array; the count goes to *pCount.
MRESULT BuildItems(QVAE_Engine *e, bool commit, MInt32 *pCount) {
  // Nodes are folded before the objects because FillItem derives eye, target and up from the
  // camera's world matrix. Without commit the items use the last folded transforms, and pending
  // one-shot changes stay for the next step.
  if (commit) FoldNodes(e);
  QVAE_BendFold(e);
  MInt32 count = 0;
  MInt32 group = 0;
  // No mode has been seen yet, so the first visible object opens group 1.
  MInt32 lastMode = -1;
  for (QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext) {
    // Folding comes before the visibility test, so hidden objects also consume their one-shot
    // changes and clear their flags.
    if (commit) FoldObject(o);
    if (!o->lVisible) continue;
    // A group is a run of neighbouring visible objects with the same mode, not a mode as such:
    // modes A, A, B, A give groups 1, 1, 2, 3.
    if (o->byProjectionMode != lastMode) {
      ++group;
      lastMode = o->byProjectionMode;
    }
    o->lDepthGroup = group;
    // Growing moves the array, so this has to happen before a pointer to the item is taken.
    if (count == e->lItemCapacity) {
      const MRESULT r = GrowItems(e);
      if (r != MERR_NONE) return r;
    }
    QVAE_RenderItem *it = &e->pItems[count];
    // A reused item may still carry the 1 of an earlier build.
    it->lBent = 0;
    if (o->pBend && o->pBent) {
      MRESULT r = QVAE_BendVertices(e, o);
      // The item gets its own vertices, so bending the object again for a later build doesn't
      // alter a unit already handed over.
      if (r == MERR_NONE) r = CopyBent(it, o);
      if (r != MERR_NONE) return r;
      it->lBent = 1;
    }
    FillItem(it, o);
    // The offset lasts for one build; it may be cleared only after FillItem has copied it.
    o->texOffset[0] = o->texOffset[1] = o->texOffset[2] = 0.0f;
    ++count;
  }
  *pCount = count;
  return MERR_NONE;
}

// Hands the working array to the next unit, which becomes ready.
QVAE_RenderUnit *PublishUnit(QVAE_Engine *e, MInt32 count) {
  // The arrays are swapped rather than copied: the unit takes the filled one, and its previous
  // array becomes the next working array, along with the vertex buffers of its items. Each array
  // has exactly one holder at a time, and capacities must travel with them.
  QVAE_RenderUnit *u = &e->units[e->lNextUnit];
  QVAE_RenderItem *items = u->pItems;
  const MInt32 cap = u->lCapacity;
  u->pItems = e->pItems;
  u->lCapacity = e->lItemCapacity;
  e->pItems = items;
  e->lItemCapacity = cap;
  u->lItemCount = count;
  // The sequence is the frame's time stamp, by which QVAE_GetRenderUnitList picks the newest unit.
  u->dwSequence = e->dwFrameTime;
  u->byState = QVAE_UNIT_READY;
  e->lRenderItemCount = count;
  e->lNextUnit = (e->lNextUnit + 1) % QVAE_RENDER_UNITS;
  return u;
}

MRESULT AnimStep(QVAE_Engine *e) {
  return s_Anim_Step(e, e->dwFrameTime);
}

// Draws a unit in the mode the engine is in (stereo or plain).
MRESULT DrawUnit(QVAE_Engine *e, QVAE_RenderUnit *u) {
  if (e->byStereoMode != 0) return QVAE_RenderReal3DScene(e, u);
  return QVAE_DrawOut(e, u);
}

// Steps 1 to 7 of DoStep (the pending-release test only when asked).
MRESULT Compute(QVAE_Engine *e, bool testRelease, bool *pBuilt) {
  *pBuilt = false;
  // The null test must come first, because HasGL locks through the engine.
  if (!e || !HasGL(e)) return MERR_INVALID_PARAM;
  // An unchanged scene ends here, before the clock is read or an object visited.
  if (e->dwDirty == 0) return QVAE_STEP_NOTHING;
  const MDWord dirty = e->dwDirty;
  if (testRelease || !e->lSynchronous) {
    QVAE_LockState(e);
    const bool releasing = testRelease && e->byEGLCommand == QVAE_EGL_RELEASE_SURFACE;
    // A ready unit still waits for the render loop: the changes stay recorded for the next
    // step instead of being cleared without a frame that shows them.
    const bool waiting = !e->lSynchronous && QVAE_GetRenderUnitList(e, QVAE_UNIT_READY) != nullptr;
    QVAE_UnlockState(e);
    if (releasing) return QVAE_STEP_NOTHING;
    if (waiting) return QVAE_STEP_NOT_DRAWN;
  }
  // Cleared before the animation step, so a bit set while the step runs survives for the next one;
  // the saved copy is merged back if the build fails.
  e->dwDirty = 0;
  // Set before AnimStep and PublishUnit, which both read it.
  e->dwFrameTime = MGetCurTimeStamp();
  MRESULT r = AnimStep(e);
  if (r == MERR_NONE) {
    // The lock spans build and publish, so the render loop can't pick up a half-filled unit.
    QVAE_LockState(e);
    MInt32 count = 0;
    r = BuildItems(e, true, &count);
    if (r == MERR_NONE) PublishUnit(e, count);
    QVAE_UnlockState(e);
  }
  if (r != MERR_NONE) {
    // No frame was built: what changed must still be drawn by a later step.
    e->dwDirty |= dirty;
    return r;
  }
  *pBuilt = true;
  return MERR_NONE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Render units.

QVAE_RenderUnit *QVAE_GetRenderUnitList(QVAE_Engine *e, MUInt8 state) {
  QVAE_RenderUnit *best = nullptr;
  for (QVAE_RenderUnit &u : e->units) {
    if (u.byState != state) continue;
    if (!best || u.dwSequence > best->dwSequence) best = &u;
  }
  return best;
}

// Unlike a step, this leaves the dirty word, the clock and the animations alone; the unit gets the
// time stamp of the last step as its sequence.
MRESULT QVAE_ObjectStep(QVAE_Engine *e, MBool commit) {
  if (!e) return MERR_INVALID_PARAM;
  MInt32 count = 0;
  const MRESULT r = BuildItems(e, commit != MFALSE, &count);
  if (r != MERR_NONE) return r;
  PublishUnit(e, count);
  return MERR_NONE;
}

// The camera is looked up through each item's object, so those object records must still exist
// when this runs.
static bool s_UnitHolds(const QVAE_RenderUnit &u, const QVAE_ObjectRec *obj,
                        const QVAE_CameraNode *camera) {
  for (MInt32 i = 0; i < u.lItemCount && u.pItems; ++i) {
    const QVAE_ObjectRec *o = u.pItems[i].pObject;
    if (!o) continue;
    if (obj && o == obj) return true;
    if (camera && o->pCamera == camera) return true;
  }
  return false;
}

// The array and its capacity stay with the unit for a later swap in PublishUnit; the zero count
// puts the old items out of reach.
static void s_FreeUnit(QVAE_RenderUnit &u) {
  u.byState = QVAE_UNIT_FREE;
  u.lItemCount = 0;
}

void QVAE_InvalidateUnitsOfObject(QVAE_Engine *e, const QVAE_ObjectRec *obj) {
  if (!e || !obj) return;
  QVAE_LockState(e);
  for (QVAE_RenderUnit &u : e->units)
    if (s_UnitHolds(u, obj, nullptr)) s_FreeUnit(u);
  QVAE_UnlockState(e);
}

void QVAE_InvalidateUnitsOfCamera(QVAE_Engine *e, const QVAE_CameraNode *camera) {
  if (!e || !camera) return;
  QVAE_LockState(e);
  for (QVAE_RenderUnit &u : e->units)
    if (s_UnitHolds(u, nullptr, camera)) s_FreeUnit(u);
  QVAE_UnlockState(e);
}

void QVAE_InvalidateAllUnits(QVAE_Engine *e) {
  if (!e) return;
  QVAE_LockState(e);
  for (QVAE_RenderUnit &u : e->units) s_FreeUnit(u);
  QVAE_UnlockState(e);
}

// ---------------------------------------------------------------------------------------------
// Drawing a unit.

MBool QVAE_Culler(const QVAE_RenderItem *it) {
  Vector4 c = {it->boundCentre[0], it->boundCentre[1], it->boundCentre[2], 1.0f};
  Vector4 w;
  Matrix16MultiplyVector4(&it->model, &c, &w);
  // Dividing by 1 would change nothing, and a w of 0 can't be divided by.
  if (w.w != 0.0f && w.w != 1.0f) {
    w.x /= w.w;
    w.y /= w.w;
    w.z /= w.w;
  }
  for (const MFloat *p : it->frustum) {
    // Plane normals point into the visible volume and need unit length for the comparison with the
    // radius. For the plane (-1, 0, 0, 500) and radius 112, a centre at x = 1000 gives -500 and is
    // culled, while x = 600 gives -100 and is kept.
    if (p[0] * w.x + p[1] * w.y + p[2] * w.z + p[3] < -it->fBoundRadius) return MTRUE;
  }
  return MFALSE;
}

MUInt32 QVAE_FramePacingDelay(QVAE_Engine *e, MUInt32 start) {
  QVAE_FramePacing &p = e->pacing;
  // Unsigned subtraction keeps the difference right when the time stamp wraps around.
  const MUInt32 elapsed = MGetCurTimeStamp() - start;
  if (p.lMode != 0) {
    if (p.lIndex < 0 || p.lIndex >= QVAE_FRAME_RING) p.lIndex = 0;
    // Read before it is overwritten, since the running sum below has to drop this value.
    const MUInt32 replaced = p.adwRing[p.lIndex];
    p.adwRing[p.lIndex] = elapsed;
    p.lIndex = (p.lIndex + 1) % QVAE_FRAME_RING;
    // The ring fills from the front, so a measured last slot means all are measured. Until then
    // there is no pause: the first 24 frames return 0.
    if (p.adwRing[QVAE_FRAME_RING - 1] == kUnmeasured) return 0;
    // First full ring: 25 frames of 10 ms sum to 250, the mean is 10 and the target 11.5, which
    // the lower limit then raises to 15.
    if (p.dwSum == kUnmeasured) {
      MUInt32 sum = 0;
      for (MUInt32 t : p.adwRing) sum += t;
      p.dwSum = sum;
      p.dwTarget = QvFloatToUInt32(static_cast<MFloat>(sum) / 25.0f * 1.15f);
    } else {
      // One value out, one in: with 25 frames of 40 ms, a frame of 70 makes 1000 - 40 + 70 = 1030.
      p.dwSum = p.dwSum - replaced + elapsed;
      const MFloat mean = static_cast<MFloat>(p.dwSum) / 25.0f;
      const MFloat target = static_cast<MFloat>(p.dwTarget);
      // The target moves only when the mean leaves a band, so small variations don't shift it. At
      // a target of 46 the band runs from about 34.8 to 46: a mean of 41.2 keeps it, 48.4 raises
      // it to 55.
      if (mean > target || mean < target / 1.15f / 1.15f)
        p.dwTarget = QvFloatToUInt32(mean * 1.15f);
    }
    if (p.dwTarget < 15) p.dwTarget = 15;
    if (p.dwTarget > 70) p.dwTarget = 70;
  }
  // Fixed mode arrives here directly, with its stored target unclamped. The comparison prevents an
  // unsigned underflow: target 33 leaves 23 after a 10 ms frame and 0 after 40 ms.
  p.dwLastSleep = elapsed < p.dwTarget ? p.dwTarget - elapsed : 0;
  return p.dwLastSleep;
}

void QVAE_MaxFPSLimit(QVAE_Engine *e, MUInt32 start) {
  const MUInt32 pause = QVAE_FramePacingDelay(e, start);
  if (pause) QvSleep(pause);
}

MRESULT QVAE_DrawOut(QVAE_Engine *e, QVAE_RenderUnit *u, MUInt32 *pPause) {
  if (!e || !u || !e->hGL) return MERR_INVALID_PARAM;
  // In synchronous mode the time counts from the start of the step, so animation and build are
  // part of the paced frame; otherwise only the drawing is measured.
  const MUInt32 start = e->lSynchronous ? e->dwFrameTime : MGetCurTimeStamp();
  u->byState = QVAE_UNIT_DRAWING;
  ++e->lFramesDrawn;
  QVGL_Context *gl = e->hGL;
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(gl);
  if (e->gl.QVGLClear) e->gl.QVGLClear(gl, gl->clearColor);
  for (MInt32 i = 0; i < u->lItemCount; ++i) {
    QVAE_RenderItem *it = &u->pItems[i];
    if (it->byUseType == 2 || !it->pObject) continue;
    // The camera is set before the culling test, so culled items get this call too.
    if (e->gl.QVGLSetCamera) e->gl.QVGLSetCamera(gl, it);
    if ((e->lCulling == 0 || !QVAE_Culler(it)) && e->gl.QVGLProcess) e->gl.QVGLProcess(gl, it);
  }
  if (e->fnPostDraw) e->fnPostDraw(e->pPostDrawUser, 0, 0);
  if (e->lTimedHookEnabled && e->fnTimedHook)
    e->fnTimedHook(e->pTimedHookUser, e->dwFrameTime - e->dwTimedHookStart, 1.0f);
  if (e->gl.QVGLDraw) e->gl.QVGLDraw(gl);
  u->byState = QVAE_UNIT_DRAWN;
  if (pPause)
    *pPause = QVAE_FramePacingDelay(e, start);
  else
    QVAE_MaxFPSLimit(e, start);
  return MERR_NONE;
}

// ---------------------------------------------------------------------------------------------
// The step operations.

static MRESULT s_QVAE_DoStep(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  bool built = false;
  const MRESULT r = Compute(e, true, &built);
  if (r != MERR_NONE) return r;
  QVAE_ReleaseFrameReady(e);
  // In asynchronous mode the render loop draws the unit.
  if (!e->lSynchronous) return MERR_NONE;
  QVAE_RenderUnit *u = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY);
  if (!u) return QVAE_STEP_NOTHING;
  DrawUnit(e, u);
  return MERR_NONE;
}

static MRESULT s_QVAE_DoStep_C(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  bool built = false;
  // A pending surface release is not tested here, so it doesn't stop the build.
  const MRESULT r = Compute(e, false, &built);
  if (built) QVAE_ReleaseFrameReady(e);
  return r;
}

static MRESULT s_QVAE_DoStep_R(MHandle hEngine) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e) return MERR_INVALID_PARAM;
  if (!e->lSynchronous) return MERR_BAD_STATE;
  if (!e->hGL) return MERR_INVALID_PARAM;
  QVAE_RenderUnit *u = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY);
  // With nothing new to show, the latest drawn unit is drawn again.
  if (!u) u = QVAE_GetRenderUnitList(e, QVAE_UNIT_DRAWN);
  if (!u) return MERR_NONE;
  DrawUnit(e, u);
  return MERR_NONE;
}

static MRESULT s_QVAE_HitTest(MHandle hEngine, const MPOINT *pPoint, QVAE_Object *phObject) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pPoint || !phObject) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  QVGL_Context *gl = e->hGL;
  if (!gl || !e->gl.QVGLHitSetCamera || !e->gl.QVGLHitProcess || !e->gl.QVGLHitTest) {
    QVAE_UnlockState(e);
    return MERR_INVALID_PARAM;
  }
  MPOINT pt = *pPoint;
  // Turns the y axis over: in a viewport from 0 to 800, a y of 100 becomes 700.
  pt.y = e->viewport[3] - e->viewport[1] - pt.y;
  MInt32 count = 0;
  // Built without commit, so a hit test between two steps doesn't use up one-shot transforms or
  // colours.
  MRESULT r = BuildItems(e, false, &count);
  if (r != MERR_NONE) {
    QVAE_UnlockState(e);
    return r;
  }
  QVAE_RenderUnit *u = PublishUnit(e, count);
  for (MInt32 i = 0; i < u->lItemCount; ++i) {
    QVAE_RenderItem *it = &u->pItems[i];
    // Use type 1 is left out of hit testing, whereas QVAE_DrawOut leaves out type 2.
    if (it->byUseType == 1 || !it->pObject) continue;
    it->fEyeSign = 0.0f;
    r = e->gl.QVGLHitSetCamera(gl, it);
    if (r == MERR_NONE) r = e->gl.QVGLHitProcess(gl, it, &pt);
    if (r != MERR_NONE) {
      // Marked drawn on failure as well as on success, so that this unit doesn't count as a ready
      // frame waiting for the render loop.
      u->byState = QVAE_UNIT_DRAWN;
      QVAE_UnlockState(e);
      return r;
    }
  }
  u->byState = QVAE_UNIT_DRAWN;
  QVAE_UnlockState(e);
  MHandle hit = nullptr;
  r = e->gl.QVGLHitTest(gl, &hit);
  // The caller's variable is written only on success.
  if (r == MERR_NONE) *phObject = static_cast<QVAE_Object>(hit);
  return r;
}

static MRESULT s_QVAE_ScreenRotate(MHandle hEngine, const QVAE_ScreenInfo *pInfo) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pInfo) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  if (!e->hGL) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  const MInt32 *rc = pInfo->rect;
  // An equal top and bottom is refused too. The test precedes all writes, so a refused rectangle
  // leaves both viewports and the dirty word unchanged.
  if (rc[1] >= rc[3]) {
    QVAE_UnlockState(e);
    return QVAE_ERR_SCREEN_RECT;
  }
  for (int i = 0; i < 4; ++i) e->viewport[i] = rc[i];
  // The layer keeps its viewport as left, bottom, right, top.
  e->hGL->viewport[0] = rc[0];
  // Top and bottom trade places: (0, 0, 800, 480) is stored in the layer as (0, 480, 800, 0).
  e->hGL->viewport[1] = rc[3];
  e->hGL->viewport[2] = rc[2];
  e->hGL->viewport[3] = rc[1];
  e->fXRatio = pInfo->fXRatio;
  e->fYRatio = pInfo->fYRatio;
  // Without this bit the next step could find nothing changed and skip the redraw.
  e->dwDirty |= QVAE_DIRTY_SCREEN_ROTATE;
  QVAE_UnlockState(e);
  return MERR_NONE;
}

void VQVAE_Step_InitInterface(QVAE_Interface *vt) {
  vt->DoStep = s_QVAE_DoStep;
  vt->HitTest = s_QVAE_HitTest;
  vt->DoStep_C = s_QVAE_DoStep_C;
  vt->DoStep_R = s_QVAE_DoStep_R;
  vt->ScreenRotate = s_QVAE_ScreenRotate;
}
