// The engine's SetProp and GetProp: surface life (release, restore, re-create), GL state
// switches, frame pacing, hooks, stereo parameters, the dirty word, statistics and the version
// text.
#include "engine/qvae_prop.h"

#include <cstdlib>
#include <cstring>

#include "engine/qvae_offscreen.h"
#include "engine/qvae_renderloop.h"
#include "engine/qvae_util.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "platform/qv_saturate.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"

using namespace qvae;

namespace {

// A state command of the GL layer under the GL-state mutex.
MRESULT s_State(QVAE_Engine *e, MInt32 command, MVoid *arg) {
  // Properties that reach this point have already checked that the GL layer exists. The entry
  // itself may still be null, and that gives the "unsupported" result before the mutex is taken.
  if (!e->gl.QVGLOpenglesState) return MERR_UNSUPPORTED;
  // The mutex is held for the whole command, so callers must come here without it. The surface
  // cases unlock before they call.
  QVAE_LockState(e);
  const MRESULT r = e->gl.QVGLOpenglesState(e->hGL, command, arg);
  QVAE_UnlockState(e);
  return r;
}

// A 4-byte integer handed to a state command (an i32 argument).
MRESULT s_StateI32(QVAE_Engine *e, MInt32 command, const MVoid *p) {
  // The layer gets the address of this local, which lives only until s_State returns.
  MInt32 v = ReadValue<MInt32>(p);
  return s_State(e, command, &v);
}

// A stereo factor in -1..1 (NaN refused).
bool s_StereoFactor(const MVoid *p, MFloat *out) {
  const MFloat v = ReadValue<MFloat>(p);
  // The test is a negated range because both comparisons are false for NaN, which then falls into
  // the refusal. Written as "v < -1 || v > 1" it would let NaN pass. Both ends are accepted, and
  // *out stays untouched on refusal.
  if (!(v >= -1.0f && v <= 1.0f)) return false;
  *out = v;
  return true;
}

// 0x2008: frame pacing {fps, mode}.
MRESULT s_SetFramePacing(QVAE_Engine *e, const QVAE_FramePacingParam &v) {
  // Refused before the lock, so the old pacing stays whole. Zero is valid and means no target
  // time.
  if (v.lFPS < 0) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  QVAE_FramePacing &p = e->pacing;
  p.lMode = v.lMode;
  MUInt32 t = 0;
  // Frame time in whole milliseconds, rounded to nearest: 30 fps gives 33.33 + 0.5, stored as 33;
  // 25 fps gives 40. The test above it keeps zero out of the division and leaves t at 0.
  if (v.lFPS > 0) t = QvDoubleToUInt32(1000.0 / static_cast<double>(v.lFPS) + 0.5);
  // Mode 1 restarts the history as if each earlier frame had taken exactly the target time. Ring,
  // sum and index must change together: at 30 fps each entry is 33 and the sum is 825.
  if (v.lMode == 1) {
    const MUInt32 fill = v.lFPS == 0 ? 0xFFFFFFFFu : t;
    for (MUInt32 &r : p.adwRing) r = fill;
    // With 0 fps the sum is the same all-ones mark as the entries, not their total, which would
    // not fit in 32 bits.
    p.dwSum = v.lFPS == 0 ? 0xFFFFFFFFu : QVAE_FRAME_RING * t;
    p.dwTarget = v.lFPS == 0 ? 0 : t;
    p.lIndex = 0;
  } else {
    // Other modes change only the target; ring, sum and index keep what they held.
    p.dwTarget = t;
  }
  QVAE_UnlockState(e);
  return MERR_NONE;
}

// 0x100E: the read-back target of every drawn frame.
MRESULT s_SetReadBack(QVAE_Engine *e, const MVoid *p) {
  QVGL_ReadBackParam v = ReadValue<QVGL_ReadBackParam>(p);
  // Only the value 1 is checked. With any other value the record goes to the layer as it is, so
  // its pointers may be null.
  if (v.on == 1) {
    if (!v.pRect || !v.pTarget) return MERR_INVALID_PARAM;
    const MInt64 w = static_cast<MInt64>(v.pRect->right) - v.pRect->left;
    // The rectangle may run upwards, so top 30 and bottom 0 give height 30, but left must be less
    // than right. Subtracting in 64 bits keeps extreme coordinates from overflowing.
    const MInt64 h = std::llabs(static_cast<MInt64>(v.pRect->bottom) - v.pRect->top);
    if (w <= 0 || h <= 0) return MERR_INVALID_PARAM;
    MBITMAP *bmp = v.pTarget;
    if (bmp->width < w || bmp->height < h) return MERR_INVALID_PARAM;
    if (!QvColorIsRgba32(bmp->colorId)) return MERR_INVALID_PARAM;
    // The caller's own bitmap is cut to the rectangle: 100x100 with {10, 20, 60, 50} becomes
    // 50x30. A later request on this bitmap is measured against the reduced size.
    bmp->width = static_cast<MInt32>(w);
    bmp->height = static_cast<MInt32>(h);
  }
  return s_State(e, QVGL_CMD_READ_BACK, &v);
}

// The result also decides whether the caller marks the scene dirty. A missing GL layer is reported
// as a bad parameter by some properties and as a bad state by others; the tests fix which, and
// neither marks the scene.
MRESULT s_SetProp(QVAE_Engine *e, MDWord id, MVoid *p, MInt32 size) {
  const bool gl = e->hGL != nullptr;
  switch (id) {
    case QVAE_PROP_OFFSCREEN:
      // The flag lives in the creation record, so it is accepted only while that record exists and
      // the layer does not. The value is not read: passing 0 sets the flag too.
      if (gl || !e->pCreateInfo) return MERR_BAD_STATE;
      e->pCreateInfo->offScreen = 1;
      return MERR_NONE;
    case QVAE_PROP_READ_BACK:
      if (!SizeIs(size, sizeof(QVGL_ReadBackParam)) || !gl) return MERR_INVALID_PARAM;
      return s_SetReadBack(e, p);
    case QVAE_PROP_RECREATE_EGL:
    case QVAE_PROP_RESTORE_SURFACE: {
      // The value is read as {native window, native display}: a shorter one is refused.
      if (size < 0 || static_cast<size_t>(size) < sizeof(QVGL_NativeParam))
        return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      QVAE_LockState(e);
      // A command still waiting must not have its window replaced, so this is tested before the
      // native handles are touched.
      const bool pending = e->byEGLCommand != QVAE_EGL_NONE;
      QVAE_UnlockState(e);
      if (pending) return MERR_BAD_STATE;
      QVGL_NativeParam native = ReadValue<QVGL_NativeParam>(p);
      // The new handles go in before the command is posted, because the surface is then made from
      // them. If the layer refuses them, nothing is posted.
      const MRESULT r = s_State(e, QVGL_CMD_NATIVE, &native);
      if (r != MERR_NONE) return r;
      return QVAE_PostEGLCommand(
          e, id == QVAE_PROP_RECREATE_EGL ? QVAE_EGL_RECREATE : QVAE_EGL_RESTORE_SURFACE);
    }
    case QVAE_PROP_PRIMITIVE: {
      if (!SizeIs(size, 1) || !gl) return MERR_INVALID_PARAM;
      MUInt8 v = ReadValue<MUInt8>(p);
      return s_State(e, QVGL_CMD_PRIMITIVE, &v);
    }
    case QVAE_PROP_RELEASE_SURFACE:
      if (!gl) return MERR_BAD_STATE;
      return QVAE_PostEGLCommand(e, QVAE_EGL_RELEASE_SURFACE);
    case QVAE_PROP_READ_TARGET: {
      if (!SizeIs(size, sizeof(QVAE_ReadTargetParam)) || !gl) return MERR_INVALID_PARAM;
      const QVAE_ReadTargetParam v = ReadValue<QVAE_ReadTargetParam>(p);
      // Flag 0 ends the redirection without looking at the bitmap, which may then be null.
      if (v.lFlag == 0) return s_State(e, QVGL_CMD_NO_READ_TARGET, nullptr);
      if (!v.pBitmap) return MERR_INVALID_PARAM;
      return s_State(e, QVGL_CMD_READ_TARGET, v.pBitmap);
    }
    case QVAE_PROP_DITHER:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      return s_StateI32(e, QVGL_CMD_DITHER, p);
    case QVAE_PROP_CULLING:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      QVAE_LockState(e);
      // Any non-zero value is stored as 1.
      e->lCulling = ReadValue<MInt32>(p) != 0 ? 1 : 0;
      QVAE_UnlockState(e);
      return MERR_NONE;
    case QVAE_PROP_BLEND_MODE:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      QVAE_LockState(e);
      e->hGL->separateAlphaBlend = ReadValue<MInt32>(p) != 0 ? 1 : 0;
      QVAE_UnlockState(e);
      return MERR_NONE;
    case QVAE_PROP_1038:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      e->lProp1038 = ReadValue<MInt32>(p);
      return MERR_NONE;
    case QVAE_PROP_ROW_UPLOAD:
      if (!SizeIs(size, 4) || !gl) return MERR_INVALID_PARAM;
      QVAE_LockState(e);
      e->hGL->rowUpload = ReadValue<MInt32>(p) != 0 ? 1 : 0;
      QVAE_UnlockState(e);
      return MERR_NONE;
    case QVAE_PROP_TIMED_HOOK: {
      if (!SizeIs(size, sizeof(QVAE_TimedHookParam))) return MERR_INVALID_PARAM;
      const QVAE_TimedHookParam v = ReadValue<QVAE_TimedHookParam>(p);
      QVAE_LockState(e);
      // Only 1 enables; 2, for example, clears. The fields change under one lock, so a reader
      // holding it cannot pair a function with another hook's user pointer.
      if (v.lEnable == 1) {
        e->fnTimedHook = v.fn;
        e->pTimedHookUser = v.pUser;
        e->dwTimedHookStart = MGetCurTimeStamp();
        e->lTimedHookEnabled = 1;
      } else {
        e->fnTimedHook = nullptr;
        e->pTimedHookUser = nullptr;
        e->dwTimedHookStart = 0;
        e->lTimedHookEnabled = 0;
      }
      QVAE_UnlockState(e);
      return MERR_NONE;
    }
    case QVAE_PROP_STEREO_MODE:
      if (!SizeIs(size, 1) || !gl) return MERR_INVALID_PARAM;
      // The eye framebuffers are GL objects made on this thread: only where this thread owns GL.
      if (!e->lSynchronous) return MERR_BAD_STATE;
      // Switching stereo on resets separation, shift and depth bias, so a caller sets those three
      // afterwards.
      return QVAE_SetStereoMode(e, ReadValue<MUInt8>(p));
    case QVAE_PROP_CLEAR: {
      if (!SizeIs(size, sizeof(QVGL_ClearColorParam))) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      QVGL_ClearColorParam v = ReadValue<QVGL_ClearColorParam>(p);
      return s_State(e, QVGL_CMD_CLEAR_COLOR, &v);
    }
    case QVAE_PROP_DEPTH_TEST:
      if (!SizeIs(size, 4) || !gl) return MERR_INVALID_PARAM;
      return s_StateI32(e, QVGL_CMD_DEPTH_TEST, p);
    case QVAE_PROP_MAKE_CURRENT:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      return s_StateI32(e, QVGL_CMD_MAKE_CURRENT_FLAG, p);
    case QVAE_PROP_STEREO_SEPARATION:
    case QVAE_PROP_STEREO_SHIFT:
    case QVAE_PROP_STEREO_DEPTH_BIAS: {
      MFloat v = 0.0f;
      if (!SizeIs(size, 4) || !s_StereoFactor(p, &v)) return MERR_INVALID_PARAM;
      QVAE_LockState(e);
      // Separation and shift are stored one higher, as 0..2 with 1 as neutral: 0.5 becomes 1.5 and
      // -0.25 becomes 0.75. The depth bias is stored unchanged. GetProp has to undo the same
      // offset.
      if (id == QVAE_PROP_STEREO_SEPARATION)
        e->fStereoSeparation = v + 1.0f;
      else if (id == QVAE_PROP_STEREO_SHIFT)
        e->fStereoShift = v + 1.0f;
      else
        e->fStereoDepthBias = v;
      QVAE_UnlockState(e);
      return MERR_NONE;
    }
    case QVAE_PROP_POST_DRAW_HOOK: {
      if (!SizeIs(size, sizeof(QVAE_PostDrawHookParam))) return MERR_INVALID_PARAM;
      const QVAE_PostDrawHookParam v = ReadValue<QVAE_PostDrawHookParam>(p);
      QVAE_LockState(e);
      // Without a function the user pointer is dropped too, so no stale pointer stays behind.
      e->pPostDrawUser = v.fn ? v.pUser : nullptr;
      e->fnPostDraw = v.fn;
      QVAE_UnlockState(e);
      return MERR_NONE;
    }
    case QVAE_PROP_FRAME_PACING:
      if (!SizeIs(size, sizeof(QVAE_FramePacingParam))) return MERR_INVALID_PARAM;
      return s_SetFramePacing(e, ReadValue<QVAE_FramePacingParam>(p));
    case QVAE_PROP_BLENDING:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      return s_StateI32(e, QVGL_CMD_BLEND, p);
    case QVAE_PROP_FACE_CULLING:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      if (!gl) return MERR_BAD_STATE;
      QVAE_LockState(e);
      // Stored as given, not reduced to 0 or 1, since the value selects a face.
      e->hGL->cullMode = ReadValue<MInt32>(p);
      QVAE_UnlockState(e);
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT s_QVAE_SetProp(MHandle hEngine, MDWord propID, MVoid *pValue, MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  // The pointer must be non-null even for properties that do not read it, such as releasing the
  // surface.
  if (!e || !pValue) return MERR_INVALID_PARAM;
  // Handled apart from s_SetProp, since the marking below would set a bit again right after a 0
  // had cleared the word.
  if (propID == QVAE_PROP_REFRESH) {
    if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
    // Zero drops every pending bit; another value adds one bit and keeps the rest.
    if (ReadValue<MInt32>(pValue) == 0)
      e->dwDirty = 0;
    else
      e->dwDirty |= QVAE_DIRTY_REFRESH;
    return MERR_NONE;
  }
  const MRESULT r = s_SetProp(e, propID, pValue, size);
  // Just these two results leave the word alone. An unknown ID or an error from the layer still
  // marks the scene.
  if (r != MERR_INVALID_PARAM && r != MERR_BAD_STATE) e->dwDirty |= QVAE_DIRTY_ENGINE_PROP;
  return r;
}

// 0x1040: in the asynchronous mode, waits until the render loop has tried to create the layer.
MRESULT s_WaitForGL(QVAE_Engine *e) {
  if (e->lSynchronous || e->hGL) return MERR_NONE;
  QVAE_WaitSemaphore(e, e->hSemGLCreated);
  // The count taken by the wait is given back, so a later caller does not block on a creation that
  // has already been tried.
  if (e->hSemGLCreated && e->fnSemRelease) e->fnSemRelease(e->hSemGLCreated);
  // The semaphore tells only that creation was tried, so the layer itself is looked at again.
  return e->hGL ? MERR_NONE : MERR_BAD_STATE;
}

MRESULT s_QVAE_GetProp(MHandle hEngine, MDWord propID, MVoid *pValue, MInt32 size) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !pValue) return MERR_INVALID_PARAM;
  switch (propID) {
    case QVAE_PROP_IDLE:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(pValue, e->dwDirty == 0 ? 1 : 0);
      return MERR_NONE;
    case QVAE_PROP_WAIT_GL:
      return s_WaitForGL(e);
    case QVAE_PROP_STATISTICS: {
      if (!SizeIs(size, sizeof(QVAE_Statistics))) return MERR_INVALID_PARAM;
      // Filled under the lock so the counters belong together, then written to the caller after
      // unlocking.
      QVAE_Statistics s;
      QVAE_LockState(e);
      s.lFramesDrawn = e->lFramesDrawn;
      s.lTextureCount = e->lTextureCount;
      s.lRenderItems = e->lRenderItemCount;
      s.lActiveAnimations = e->lActiveAnimations;
      s.lTextureBytes = static_cast<MInt32>(e->dwTextureBytes);
      QVAE_UnlockState(e);
      WriteValue(pValue, s);
      return MERR_NONE;
    }
    case QVAE_PROP_STEREO_MODE:
      if (!SizeIs(size, 1)) return MERR_INVALID_PARAM;
      WriteValue<MUInt8>(pValue, e->byStereoMode);
      return MERR_NONE;
    case QVAE_PROP_FRAME_WAITING: {
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      QVAE_LockState(e);
      MInt32 waiting = 0;
      // One ready unit is enough, whichever it is.
      for (const QVAE_RenderUnit &u : e->units)
        if (u.byState == QVAE_UNIT_READY) waiting = 1;
      QVAE_UnlockState(e);
      WriteValue<MInt32>(pValue, waiting);
      return MERR_NONE;
    }
    case QVAE_PROP_ETC1:
      if (!SizeIs(size, 4) || !e->hGL) return MERR_INVALID_PARAM;
      WriteValue<MInt32>(pValue, e->hGL->etc1);
      return MERR_NONE;
    case QVAE_PROP_STEREO_SEPARATION:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      // Takes off the offset added by SetProp, so the caller reads back the -1..1 value it set.
      WriteValue<MFloat>(pValue, e->fStereoSeparation - 1.0f);
      return MERR_NONE;
    case QVAE_PROP_STEREO_SHIFT:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      WriteValue<MFloat>(pValue, e->fStereoShift - 1.0f);
      return MERR_NONE;
    case QVAE_PROP_STEREO_DEPTH_BIAS:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      WriteValue<MFloat>(pValue, e->fStereoDepthBias);
      return MERR_NONE;
    case QVAE_PROP_DIRTY:
      if (!SizeIs(size, 4)) return MERR_INVALID_PARAM;
      WriteValue<MUInt32>(pValue, e->dwDirty);
      return MERR_NONE;
    case QVAE_PROP_VERSION:
      // A minimum, unlike the exact sizes above: 63 is refused, 64 or more accepted. The copy
      // includes the terminating zero, and bytes after it are left as they were.
      if (size < QVAE_VERSION_BUFFER) return MERR_INVALID_PARAM;
      std::memcpy(pValue, QVAE_VERSION_TEXT, sizeof(QVAE_VERSION_TEXT));
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

}  // namespace

void VQVAE_Prop_InitInterface(QVAE_Interface *vt) {
  vt->SetProp = s_QVAE_SetProp;
  vt->GetProp = s_QVAE_GetProp;
}
