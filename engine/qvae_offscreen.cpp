// Off-screen rendering: RenderToTexture (captures and composed renders into texture entries),
// RenderToBitmap, ClearScreen on request, the GL jobs the render loop performs for them, and the
// framebuffer records they use. Programs from shader text are in qvae_glsl.cpp, stereo drawing in
// qvae_stereo.cpp.
#include "engine/qvae_offscreen.h"

#include <cmath>
#include <cstring>

#include "engine/qvae_offscreen_internal.h"
#include "engine/qvae_renderloop.h"
#include "engine/qvae_step.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

namespace {

// Draws selected engine objects, or copies what is already drawn, into a texture entry or a
// caller's bitmap, and clears the screen on request. In synchronous mode an entry point makes its
// GL calls itself; otherwise it stores the request in the engine, waits, and the render loop
// carries it out through QVAE_CaptureConstruction or QVAE_DoPendingGLJob. Stored requests point at
// the caller's memory, so the engine must have dropped them by the time the entry point returns.
// Composed renders run only in synchronous mode and share three framebuffers that the engine keeps
// between calls.
constexpr MByte kTransparent[4] = {0, 0, 0, 0};

// The viewport-sized rectangle in GL coordinates (top above bottom).
MRECT ViewportRect(const QVAE_Engine *e) {
  // Top is the larger value because GL counts y upwards: a viewport of 1280 by 720 gives left 0,
  // top 720, right 1280, bottom 0.
  MRECT r;
  r.left = 0;
  r.top = QVAE_ViewportHeight(e);
  r.right = QVAE_ViewportWidth(e);
  r.bottom = 0;
  return r;
}

// A screen rectangle (y down) in GL coordinates (origin at the bottom); one whose top is already
// above its bottom is taken as it stands.
MRECT ToGLRect(const QVAE_Engine *e, const MInt32 *rect) {
  MRECT r;
  r.left = rect[0];
  r.right = rect[2];
  r.top = rect[1];
  r.bottom = rect[3];
  // With viewport[3] at 720, a screen rectangle from y 100 down to y 300 becomes top 620 and
  // bottom 420, still 200 high.
  if (rect[1] < rect[3]) {
    r.top = e->viewport[3] - rect[1];
    r.bottom = e->viewport[3] - rect[3];
  }
  return r;
}

// Width and height of a rectangle {left, top, right, bottom}; false unless both are positive and
// fit an i32.
bool RectSize(const MInt32 *rect, MInt32 *w, MInt32 *h) {
  // The edges come from the caller and their difference can exceed an MInt32, so the subtraction
  // is done in 64 bits.
  const MInt64 dw = static_cast<MInt64>(rect[2]) - rect[0];
  MInt64 dh = static_cast<MInt64>(rect[3]) - rect[1];
  // Height is accepted in either direction, since the rectangle may be y down or already in GL
  // order; width is not, so right must be greater than left. {10, 300, 110, 100} gives 100 by 200.
  if (dh < 0) dh = -dh;
  if (dw <= 0 || dh <= 0 || dw > 0x7FFFFFFF || dh > 0x7FFFFFFF) return false;
  *w = static_cast<MInt32>(dw);
  *h = static_cast<MInt32>(dh);
  return true;
}

// Handles are compared by address and the list's entries are not dereferenced, so one that is null
// or belongs to no item simply selects nothing.
bool InList(const QVAE_Object *objects, MInt32 count, const QVAE_ObjectRec *obj) {
  if (!objects || !obj) return false;
  for (MInt32 i = 0; i < count; ++i)
    if (objects[i] == obj) return true;
  return false;
}

// Whether an item of the unit is drawn by an off-screen request.
bool Selected(const QVAE_RenderItem &it, const QVAE_Object *objects, MInt32 count) {
  // Items with byUseType 2 stay out even when their object is listed. The list only decides what
  // is drawn; the order is that of the items in the unit.
  return it.byUseType != 2 && InList(objects, count, it.pObject);
}

// Deletes a framebuffer record's GL objects and its colour texture (the record stays).
void DeleteFBOAndTexture(QVAE_Engine *e, QVGL_FBO *fbo) {
  // The texture is deleted by a call of its own, after the framebuffer. A caller that wants to
  // keep the texture sets colorTexture to 0 first, as ComposeToTexture does.
  if (!e->hGL) return;
  if (e->gl.QVGLDeleteFBO) e->gl.QVGLDeleteFBO(e->hGL, fbo);
  if (fbo->colorTexture && e->gl.QVGLDelTexture) e->gl.QVGLDelTexture(e->hGL, fbo->colorTexture);
  fbo->colorTexture = 0;
}

// The entry of a texture key (walks the holder blocks).
QVAE_TextureEntry *FindEntry(QVAE_Engine *e, QVAE_TextureKey key, QVAE_TextureHolder **ph) {
  // Key 0 marks an unused entry, so a search for it would otherwise return the first free slot.
  if (key == 0) return nullptr;
  for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext)
    for (QVAE_TextureEntry &t : h->entries)
      if (t.dwKey == key) {
        if (ph) *ph = h;
        return &t;
      }
  return nullptr;
}

// Gives back an entry that LoadTextureByOGLID registered (undoing its counts).
void ReleaseEntry(QVAE_Engine *e, QVAE_TextureEntry *t, QVAE_TextureHolder *h) {
  // The byte count is worked out again at 4 bytes per pixel, so the entry must still have the size
  // it was registered with: 640 by 480 takes 1228800 off the total. The counters stop at 0 instead
  // of wrapping.
  const MUInt64 bytes = static_cast<MUInt64>(t->lWidth > 0 ? t->lWidth : 0) *
                        static_cast<MUInt64>(t->lHeight > 0 ? t->lHeight : 0) * 4u;
  const MUInt32 b = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<MUInt32>(bytes);
  e->dwTextureBytes = e->dwTextureBytes >= b ? e->dwTextureBytes - b : 0;
  if (h && h->lUploadedCount > 0) --h->lUploadedCount;
  if (e->lTextureCount > 0) --e->lTextureCount;
  // Zeroing clears the key, the state and pSource together, so neither FindEntry nor
  // QVAE_CaptureConstruction picks the entry up again. A GL texture is not deleted here; Capture
  // does that itself when it fails.
  MMemSet(t, 0, sizeof(*t));
}

// ---------------------------------------------------------------------------------------------
// Reading back.

MRESULT CheckBitmap(const MBITMAP *bmp, MInt32 w, MInt32 h) {
  // A bitmap larger than the rectangle is accepted; the read then fills only its first h rows and
  // the first w pixels of each.
  if (bmp->width < w || bmp->height < h) return MERR_INVALID_PARAM;
  if (!QvColorIsRgba32(bmp->colorId)) return MERR_UNSUPPORTED;
  // The row size is formed in 64 bits so that a large width cannot wrap; a negative pitch fails
  // the comparison too.
  if (!bmp->plane[0] || static_cast<MInt64>(bmp->pitch[0]) < static_cast<MInt64>(w) * 4)
    return MERR_INVALID_PARAM;
  return MERR_NONE;
}

}  // namespace

// The camera goes first, and an item whose camera cannot be set is not drawn. The target is
// whatever framebuffer is bound, so callers bind theirs beforehand.
MRESULT QVAE_DrawItem(QVAE_Engine *e, QVAE_RenderItem *it) {
  MRESULT r = e->gl.QVGLSetCamera(e->hGL, it);
  if (r == MERR_NONE) r = e->gl.QVGLProcess(e->hGL, it);
  return r;
}

void QVAE_FreeFBO(QVAE_Engine *e, QVGL_FBO **pp) {
  if (!*pp) return;
  DeleteFBOAndTexture(e, *pp);
  MMemFree(nullptr, *pp);
  *pp = nullptr;
}

// Creates a viewport-sized framebuffer record; on failure nothing is left behind.
MRESULT QVAE_NewViewportFBO(QVAE_Engine *e, QVGL_FBO **pp) {
  auto *fbo = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, sizeof(QVGL_FBO)));
  if (!fbo) return MERR_NO_MEMORY;
  // Zeroed so that the clean-up after a failed create finds 0 for whatever was not made.
  MMemSet(fbo, 0, sizeof(*fbo));
  const MRECT rect = ViewportRect(e);
  const MRESULT r = e->gl.QVGLCreateFBO(e->hGL, &rect, fbo);
  if (r != MERR_NONE) {
    DeleteFBOAndTexture(e, fbo);
    MMemFree(nullptr, fbo);
    return r;
  }
  *pp = fbo;
  return MERR_NONE;
}

MRESULT QVAE_ReadRectToBitmap(QVAE_Engine *e, const MRECT *glRect, MBITMAP *bmp) {
  if (!e || !glRect || !bmp || !e->hGL || !e->gl.QVGLReadPixels) return MERR_INVALID_PARAM;
  const MInt32 r4[4] = {glRect->left, glRect->top, glRect->right, glRect->bottom};
  MInt32 w = 0, h = 0;
  // RectSize takes either vertical direction, so the GL order, top above bottom, is tested
  // separately.
  if (!RectSize(r4, &w, &h) || glRect->top < glRect->bottom) return MERR_INVALID_PARAM;
  const MRESULT c = CheckBitmap(bmp, w, h);
  if (c != MERR_NONE) return c;
  // Two positive i32 sides times 4 still fit 64 unsigned bits, and the limit below keeps the
  // allocation size within 31 bits. A read of 1920 by 1080 takes 8294400 bytes.
  const MUInt64 bytes = static_cast<MUInt64>(w) * static_cast<MUInt64>(h) * 4u;
  if (bytes > 0x7FFFFFFFu) return MERR_INVALID_PARAM;
  // The pixels pass through a tightly packed buffer because the bitmap needs its rows in reverse
  // and may have a wider pitch.
  auto *buf = static_cast<MByte *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!buf) return MERR_NO_MEMORY;
  const MRESULT r = e->gl.QVGLReadPixels(e->hGL, glRect, buf);
  if (r == MERR_NONE) {
    // GL rows run bottom-up: the last row read is the bitmap's first.
    const size_t row = static_cast<size_t>(w) * 4u;
    // With h = 3, bitmap row 0 comes from buffer row 2 and row 2 from buffer row 0. Only w * 4
    // bytes are copied, so padding at the end of a bitmap row is left alone.
    for (MInt32 y = 0; y < h; ++y)
      std::memcpy(bmp->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(bmp->pitch[0]),
                  buf + static_cast<size_t>(h - 1 - y) * row, row);
  }
  MMemFree(nullptr, buf);
  return r;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Compositing framebuffers.

MRESULT EnsureCompositeFBOs(QVAE_Engine *e) {
  // The set is made at first need, at the viewport's size of that moment, and reused until
  // QVAE_DeleteCompositeFBOs or QVAE_ForgetFBOs drops it.
  if (!e->pCompositeFBOs) {
    auto *fbos = static_cast<QVGL_FBO *>(MMemAlloc(nullptr, 3 * sizeof(QVGL_FBO)));
    if (!fbos) return MERR_NO_MEMORY;
    MMemSet(fbos, 0, 3 * sizeof(QVGL_FBO));
    const MRECT rect = ViewportRect(e);
    for (int i = 0; i < 3; ++i) {
      const MRESULT r = e->gl.QVGLCreateFBO(e->hGL, &rect, &fbos[i]);
      if (r != MERR_NONE) {
        // Index i is included because the create that failed may have made part of its objects.
        // The engine's pointer is set only when all three exist.
        for (int k = 0; k <= i; ++k) DeleteFBOAndTexture(e, &fbos[k]);
        MMemFree(nullptr, fbos);
        e->gl.QVGLBindFBO(e->hGL, 0);
        return r;
      }
    }
    e->pCompositeFBOs = fbos;
  }
  // Clearing matters most for index 2, which PingPong reads as the empty backdrop of the first
  // item; without it the previous render would show through.
  for (int i = 0; i < 3; ++i) {
    e->gl.QVGLBindFBO(e->hGL, e->pCompositeFBOs[i].frameBuffer);
    e->gl.QVGLClear(e->hGL, kTransparent);
  }
  return MERR_NONE;
}

MRESULT SetBlending(QVAE_Engine *e, MInt32 on) {
  return e->gl.QVGLOpenglesState(e->hGL, QVGL_CMD_BLEND, &on);
}

// Draws one item alone into a framebuffer cleared to transparent black.
MRESULT DrawAlone(QVAE_Engine *e, const QVGL_FBO &fbo, QVAE_RenderItem *it) {
  e->gl.QVGLBindFBO(e->hGL, fbo.frameBuffer);
  e->gl.QVGLClear(e->hGL, kTransparent);
  return QVAE_DrawItem(e, it);
}

// The ping-pong of a composed render over the selected items of the unit, skipping the first
// `skip` of them. Returns the index of the framebuffer written last (2 when none) in *pLast and
// the one that would be written next in *pNext.
MRESULT PingPong(QVAE_Engine *e, QVAE_RenderUnit *unit, const QVAE_Object *objects, MInt32 count,
                 MInt32 skip, int *pLast, int *pNext) {
  // Buffer 0 holds one item alone, while 1 and 2 take turns as result and accumulated input,
  // because GL does not define sampling a texture that is being rendered into. For items A, B and
  // C the results land in 1, 2 and 1: A is blended with the empty 2, B with 1, C with 2. The call
  // then ends with last 1 and next 2.
  QVGL_FBO *f = e->pCompositeFBOs;
  int cur = 1, prev = 2;
  MInt32 seen = 0;
  for (MInt32 i = 0; i < unit->lItemCount; ++i) {
    QVAE_RenderItem *it = &unit->pItems[i];
    if (!Selected(*it, objects, count)) continue;
    // Counts selected items only, skipped ones included: with skip 1 the first selected item is
    // passed over and the later ones are drawn.
    if (seen++ < skip) continue;
    MRESULT r = DrawAlone(e, f[0], it);
    if (r != MERR_NONE) return r;
    e->gl.QVGLBindFBO(e->hGL, f[cur].frameBuffer);
    e->gl.QVGLClear(e->hGL, kTransparent);
    r = e->gl.QVGLComplexBlend(e->hGL, f[0].colorTexture, f[prev].colorTexture, &f[cur]);
    if (r != MERR_NONE) return r;
    const int t = cur;
    cur = prev;
    prev = t;
  }
  *pLast = prev;
  *pNext = cur;
  return MERR_NONE;
}

// The first selected item of the unit, or null.
QVAE_RenderItem *FirstSelected(QVAE_RenderUnit *unit, const QVAE_Object *objects, MInt32 count) {
  for (MInt32 i = 0; i < unit->lItemCount; ++i)
    if (Selected(unit->pItems[i], objects, count)) return &unit->pItems[i];
  return nullptr;
}

// Builds a render list without commit and takes the unit it made.
QVAE_RenderUnit *BuildUnit(QVAE_Engine *e, MRESULT *pr) {
  *pr = QVAE_ObjectStep(e, MFALSE);
  if (*pr != MERR_NONE) return nullptr;
  QVAE_RenderUnit *u = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY);
  // A step that succeeds without leaving a ready unit is turned into an error, so a null return
  // always comes with an error code in *pr.
  if (!u) *pr = MERR_INVALID_PARAM;
  return u;
}

// ---------------------------------------------------------------------------------------------
// RenderToTexture.

// The composed render into a texture (caller's thread, synchronous mode).
MRESULT ComposeToTexture(QVAE_Engine *e, const QVAE_RenderRequest *req, QVAE_TextureKey *pKey) {
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
  MRESULT r = EnsureCompositeFBOs(e);
  if (r != MERR_NONE) return r;
  QVAE_RenderUnit *unit = BuildUnit(e, &r);
  if (!unit) {
    // EnsureCompositeFBOs leaves its last framebuffer bound, so binding 0 is needed on this early
    // way out too.
    e->gl.QVGLBindFBO(e->hGL, 0);
    return r;
  }
  // Blending by GL state is off while QVGLComplexBlend does the combining. There is no return
  // between here and the line that switches it on again.
  SetBlending(e, 0);
  int last = 2, next = 1;
  r = PingPong(e, unit, req->phObjects, req->lObjectCount, 0, &last, &next);
  // Marked drawn even when the ping-pong failed, so that the unit does not stay in the ready list.
  unit->byState = QVAE_UNIT_DRAWN;
  if (r == MERR_NONE) {
    // The result is the whole framebuffer: it is registered, and replaced, at its own size.
    QVGL_FBO &result = e->pCompositeFBOs[last];
    QVAE_OGLTexture tex;
    tex.lWidth = QVAE_ViewportWidth(e);
    tex.lHeight = QVAE_ViewportHeight(e);
    tex.lGLName = static_cast<MInt32>(result.colorTexture);
    tex.lFlipped = 0;
    QVAE_TextureKey key = 0;
    r = e->vtable.LoadTextureByOGLID(e, &tex, &key);
    if (r == MERR_NONE) {
      const MRECT rect = ViewportRect(e);
      // The colour texture now belongs to the new key, so the framebuffer gets a replacement;
      // otherwise the next composed render would draw over the caller's texture.
      const MRESULT u = e->gl.QVGLUpdateFBOTexure(e->hGL, &result, &rect);
      if (u != MERR_NONE) {
        // The framebuffer must not go on rendering into the texture now owned by the key.
        e->gl.QVGLDeleteFBO(e->hGL, &result);
        // Set to 0 before the shared clean-up, which would otherwise delete the texture just
        // handed to the key. The render itself still counts as done: r stays MERR_NONE, the key is
        // returned, and the next composed render creates the framebuffers anew.
        result.colorTexture = 0;
        QVAE_DeleteCompositeFBOs(e);
      }
      *pKey = key;
    }
  }
  SetBlending(e, 1);
  e->gl.QVGLBindFBO(e->hGL, 0);
  return r;
}

// The capture of one texture entry (state 2).
MRESULT Capture(QVAE_Engine *e, QVAE_TextureEntry *t) {
  const auto *req = static_cast<const QVAE_RenderRequest *>(t->pSource);
  const MRECT rect = ToGLRect(e, req->plRect);
  // With objects, the ready unit is drawn into a temporary framebuffer of the rectangle's size,
  // whose texture becomes the entry's. Without them, the region is captured as it stands.
  if (req->phObjects && req->lObjectCount > 0) {
    QVAE_RenderUnit *unit = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY);
    if (!unit) return MERR_INVALID_PARAM;
    QVGL_FBO fbo = {0, 0, 0};
    MRESULT r = e->gl.QVGLCreateFBO(e->hGL, &rect, &fbo);
    if (r != MERR_NONE) {
      DeleteFBOAndTexture(e, &fbo);
      return r;
    }
    t->dwGLName = fbo.colorTexture;
    e->gl.QVGLBindFBO(e->hGL, fbo.frameBuffer);
    e->gl.QVGLClear(e->hGL, req->clearColor);
    for (MInt32 i = 0; i < unit->lItemCount && r == MERR_NONE; ++i) {
      QVAE_RenderItem *it = &unit->pItems[i];
      if (!Selected(*it, req->phObjects, req->lObjectCount)) continue;
      // The framebuffer is only as large as the rectangle, so the item moves until the rectangle's
      // lower left corner is the origin. With left 100 and bottom 420, an item at offset 150, 500
      // is drawn at 50, 80, and its crop rectangle moves along.
      it->lOffsetX -= rect.left;
      it->lOffsetY -= rect.bottom;
      it->cropRect[0] -= rect.left;
      it->cropRect[2] -= rect.left;
      it->cropRect[1] -= rect.bottom;
      it->cropRect[3] -= rect.bottom;
      r = QVAE_DrawItem(e, it);
      // Put back even when drawing failed: the item belongs to the unit, which PlainRenderToBitmap
      // may draw again at its screen position.
      it->lOffsetX += rect.left;
      it->lOffsetY += rect.bottom;
      it->cropRect[0] += rect.left;
      it->cropRect[2] += rect.left;
      it->cropRect[1] += rect.bottom;
      it->cropRect[3] += rect.bottom;
    }
    // Only the framebuffer goes here. Its texture lives on as the entry's, unless an item failed
    // to draw, in which case it is deleted just below.
    e->gl.QVGLDeleteFBO(e->hGL, &fbo);
    unit->byState = QVAE_UNIT_DRAWN;
    if (r != MERR_NONE) {
      if (fbo.colorTexture) e->gl.QVGLDelTexture(e->hGL, fbo.colorTexture);
      t->dwGLName = 0;
      return r;
    }
  } else {
    MUInt32 name = 0;
    const MRESULT r = e->gl.QVGLCaptureTexture(e->hGL, &rect, &name);
    if (r != MERR_NONE) {
      if (name) e->gl.QVGLDelTexture(e->hGL, name);
      return r;
    }
    t->dwGLName = name;
  }
  t->byState = QVAE_TEX_LOADED;
  t->lFlipped = 1;
  // The request is the caller's memory and may vanish once the caller goes on, so the pointer is
  // not kept past the capture.
  t->pSource = nullptr;
  return MERR_NONE;
}

MRESULT s_QVAE_RenderToTexture(MHandle hEngine, const QVAE_RenderRequest *req,
                               QVAE_TextureKey *pKey) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !req || !pKey || !req->plRect || !e->hGL) return MERR_INVALID_PARAM;
  if (req->phObjects == nullptr && req->lObjectCount > 0) return MERR_INVALID_PARAM;
  MInt32 w = 0, h = 0;
  if (!RectSize(req->plRect, &w, &h)) return MERR_INVALID_PARAM;
  if (req->lMode != 0) {
    // The composed render makes its GL calls on this thread: only where this thread owns GL.
    if (!e->lSynchronous) return MERR_BAD_STATE;
    return ComposeToTexture(e, req, pKey);
  }

  QVAE_LockState(e);
  // Without a running loop nobody would carry out the capture, so the request is turned down
  // before anything is posted.
  if (!e->lSynchronous && QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  QVAE_TextureKey key = 0;
  // Registers the entry at its final size with GL name 0, which reserves the key; Capture fills in
  // the real name.
  QVAE_OGLTexture tex = {w, h, 0, 1};
  if (e->vtable.LoadTextureByOGLID(e, &tex, &key) != MERR_NONE) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  QVAE_TextureHolder *holder = nullptr;
  QVAE_TextureEntry *t = FindEntry(e, key, &holder);
  // The capture state together with a non-null pSource is what QVAE_CaptureConstruction looks for,
  // so these lines post the job.
  t->byState = QVAE_TEX_CAPTURE;
  t->lUploaded = 0;
  t->pSource = const_cast<QVAE_RenderRequest *>(req);
  MRESULT r = MERR_NONE;
  // Capture takes a ready unit from the list when it draws objects, so one is built now. A capture
  // of the region alone needs none.
  if (req->phObjects && req->lObjectCount > 0) r = QVAE_ObjectStep(e, MFALSE);
  if (r != MERR_NONE) {
    ReleaseEntry(e, t, holder);
    QVAE_UnlockState(e);
    return r;
  }
  QVAE_UnlockState(e);
  QVAE_ReleaseFrameReady(e);

  if (e->lSynchronous) {
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    r = Capture(e, t);
    if (r != MERR_NONE) {
      ReleaseEntry(e, t, holder);
      return r;
    }
    *pKey = key;
    return MERR_NONE;
  }
  QVAE_WaitSemaphore(e, e->hSemJobDone);
  *pKey = key;
  QVAE_LockState(e);
  // Looked up by key again, because the state was unlocked during the wait and the entry may have
  // changed.
  t = FindEntry(e, key, &holder);
  r = MERR_NONE;
  if (t && t->byState == QVAE_TEX_CAPTURE) {
    // Not captured: the entry goes, so that no later capture reads the caller's request.
    ReleaseEntry(e, t, holder);
    r = MERR_UNKNOWN;
  }
  QVAE_UnlockState(e);
  return r;
}

// ---------------------------------------------------------------------------------------------
// RenderToBitmap.

// The plain render into the render-to-bitmap framebuffer, read back into the bitmap.
MRESULT PlainRenderToBitmap(QVAE_Engine *e, MBITMAP *bmp, const QVAE_BitmapRequest *req) {
  // A ready unit is preferred, but one already drawn will do, so a bitmap can be made when no new
  // unit has been built.
  QVAE_RenderUnit *unit = QVAE_GetRenderUnitList(e, QVAE_UNIT_READY);
  if (!unit) unit = QVAE_GetRenderUnitList(e, QVAE_UNIT_DRAWN);
  if (!unit) return MERR_BAD_STATE;
  if (!e->pBitmapFBO) {
    const MRESULT r = QVAE_NewViewportFBO(e, &e->pBitmapFBO);
    if (r != MERR_NONE) return r;
  }
  e->gl.QVGLBindFBO(e->hGL, e->pBitmapFBO->frameBuffer);
  e->gl.QVGLClear(e->hGL, req->clearColor);
  for (MInt32 i = 0; i < unit->lItemCount; ++i) {
    QVAE_RenderItem *it = &unit->pItems[i];
    if (!Selected(*it, req->phObjects, req->lObjectCount)) continue;
    const MRESULT r = QVAE_DrawItem(e, it);
    if (r != MERR_NONE) {
      e->gl.QVGLBindFBO(e->hGL, 0);
      return r;
    }
  }
  unit->byState = QVAE_UNIT_DRAWN;
  // This framebuffer covers the whole viewport and the items keep their screen positions, so the
  // rectangle is cut out only when reading; Capture shifts the items instead.
  const MRECT rect = ToGLRect(e, req->rect);
  const MRESULT r = QVAE_ReadRectToBitmap(e, &rect, bmp);
  e->gl.QVGLBindFBO(e->hGL, 0);
  return r;
}

// The composed render into a bitmap (synchronous mode).
MRESULT ComposeToBitmap(QVAE_Engine *e, MBITMAP *bmp, const QVAE_BitmapRequest *req) {
  MRESULT r = EnsureCompositeFBOs(e);
  if (r != MERR_NONE) return r;
  QVAE_RenderUnit *unit = BuildUnit(e, &r);
  if (!unit) {
    e->gl.QVGLBindFBO(e->hGL, 0);
    return r;
  }
  SetBlending(e, 0);
  int last = 2, next = 1;
  // The first selected item is skipped and drawn afterwards into the buffer the ping-pong would
  // have used next, which leaves the blended result of the others intact. With a single object
  // nothing is blended: last stays 2, which is still clear, and the object goes into 1.
  r = PingPong(e, unit, req->phObjects, req->lObjectCount, 1, &last, &next);
  QVAE_RenderItem *first = FirstSelected(unit, req->phObjects, req->lObjectCount);
  if (r == MERR_NONE && first) r = DrawAlone(e, e->pCompositeFBOs[next], first);
  if (r == MERR_NONE && !first) {
    // Besides clearing, this binds the target that the fill and the read below work on, which
    // DrawAlone does in the other case.
    e->gl.QVGLBindFBO(e->hGL, e->pCompositeFBOs[next].frameBuffer);
    e->gl.QVGLClear(e->hGL, kTransparent);
  }
  unit->byState = QVAE_UNIT_DRAWN;
  // Blending is needed again before the fill, so that the first object stays visible where the
  // others are transparent.
  SetBlending(e, 1);
  // The blended result of the others goes over the first object.
  if (r == MERR_NONE) r = QVGLFillScreen(e->hGL, e->pCompositeFBOs[last].colorTexture);
  if (r == MERR_NONE) {
    const MRECT rect = ToGLRect(e, req->rect);
    r = QVAE_ReadRectToBitmap(e, &rect, bmp);
  }
  e->gl.QVGLBindFBO(e->hGL, 0);
  return r;
}

MRESULT s_QVAE_RenderToBitmap(MHandle hEngine, const QVAE_BitmapRequest *req, MBITMAP *bmp) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !req || !bmp || !e->hGL) return MERR_INVALID_PARAM;
  if (req->phObjects == nullptr && req->lObjectCount > 0) return MERR_INVALID_PARAM;
  MInt32 w = 0, h = 0;
  if (!RectSize(req->rect, &w, &h)) return MERR_INVALID_PARAM;
  // Checked before posting, so that a bad size or format is reported to the caller at once.
  const MRESULT c = CheckBitmap(bmp, w, h);
  if (c != MERR_NONE) return c;

  QVAE_LockState(e);
  if (!e->lSynchronous && QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  e->pRenderBitmap = bmp;
  e->pRenderBitmapRequest = const_cast<QVAE_BitmapRequest *>(req);
  QVAE_UnlockState(e);
  if (!e->lSynchronous) {
    QVAE_WaitGLJob(e);
    QVAE_LockState(e);
    // The loop clears pRenderBitmap after running the job, so a pointer still set means that the
    // job was not reached.
    const MRESULT r = e->pRenderBitmap ? MERR_UNKNOWN : MERR_NONE;
    // A job still posted is withdrawn: the caller's bitmap is not to be touched after return.
    e->pRenderBitmap = nullptr;
    e->pRenderBitmapRequest = nullptr;
    QVAE_UnlockState(e);
    return r;
  }
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
  MRESULT r;
  const bool objects = req->phObjects && req->lObjectCount > 0;
  // A non-zero mode wins even without objects. In mode 0 with no objects nothing is drawn, and the
  // rectangle is read straight from the framebuffer bound now.
  if (req->lMode != 0) {
    r = ComposeToBitmap(e, bmp, req);
  } else if (objects) {
    r = PlainRenderToBitmap(e, bmp, req);
  } else {
    const MRECT rect = ToGLRect(e, req->rect);
    r = QVAE_ReadRectToBitmap(e, &rect, bmp);
  }
  e->pRenderBitmap = nullptr;
  e->pRenderBitmapRequest = nullptr;
  return r;
}

// ---------------------------------------------------------------------------------------------
// ClearScreen.

MRESULT s_QVAE_ClearScreen(MHandle hEngine, MInt32 count, const MByte *pColor) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !e->hGL) return MERR_INVALID_PARAM;
  // A count of zero or less asks for nothing and succeeds. A positive lClearCount is also the mark
  // of a posted job, so no other value is ever posted.
  if (count <= 0) return MERR_NONE;
  if (e->lSynchronous) {
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    return e->gl.QVGLClearScreen(e->hGL, count, pColor);
  }
  QVAE_LockState(e);
  if (QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  e->lClearCount = count;
  e->pClearColor = pColor;
  QVAE_UnlockState(e);
  QVAE_WaitGLJob(e);
  // A clear the loop did not get to is withdrawn, so that nothing reads the caller's colour later.
  QVAE_LockState(e);
  e->lClearCount = 0;
  e->pClearColor = nullptr;
  QVAE_UnlockState(e);
  return MERR_NONE;
}

}  // namespace

MRESULT QVAE_CaptureConstruction(QVAE_Engine *e, MBool *pDone) {
  MBool done = MFALSE;
  MRESULT first = MERR_NONE;
  if (e && e->hGL) {
    for (QVAE_TextureHolder *h = e->pHolders; h; h = h->pNext) {
      for (QVAE_TextureEntry &t : h->entries) {
        if (t.dwKey == 0 || t.byState != QVAE_TEX_CAPTURE || !t.pSource) continue;
        // The context is made current once, just before the first capture, so a pass that finds
        // none makes no GL call.
        if (!done && e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
        done = MTRUE;
        const MRESULT r = Capture(e, &t);
        if (r != MERR_NONE) {
          // One failed capture does not stop the pass: its entry is released, the remaining ones
          // are still tried, and the first error is returned.
          ReleaseEntry(e, &t, h);
          if (first == MERR_NONE) first = r;
        }
      }
    }
    if (done && !e->lSynchronous) e->fnSemRelease(e->hSemJobDone);
  }
  if (pDone) *pDone = done;
  return first;
}

MBool QVAE_DoPendingGLJob(QVAE_Engine *e) {
  if (!e || !e->hGL) return MFALSE;
  // The request fields double as job flags: a non-null pointer or a positive count means posted.
  // They are emptied after the job, so that it does not run twice, and before the semaphore is
  // released, so that the waiting caller finds them cleared.
  if (e->pGLSLSources) {
    QVAE_BuildProgramNow(e, static_cast<const QVAE_ProgramSources *>(e->pGLSLSources), e->plGLSLKey,
                         e->pGLSLLog);
    e->pGLSLSources = nullptr;
    e->plGLSLKey = nullptr;
    e->pGLSLLog = nullptr;
  } else if (e->pRenderBitmap) {
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    PlainRenderToBitmap(e, e->pRenderBitmap,
                        static_cast<const QVAE_BitmapRequest *>(e->pRenderBitmapRequest));
    e->pRenderBitmap = nullptr;
    e->pRenderBitmapRequest = nullptr;
  } else if (e->lClearCount > 0) {
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    e->gl.QVGLClearScreen(e->hGL, e->lClearCount, e->pClearColor);
    e->lClearCount = 0;
    e->pClearColor = nullptr;
  } else {
    return MFALSE;
  }
  if (e->hSemJobDone && e->fnSemRelease) e->fnSemRelease(e->hSemJobDone);
  return MTRUE;
}

void QVAE_DeleteCompositeFBOs(QVAE_Engine *e) {
  if (!e || !e->pCompositeFBOs) return;
  for (int i = 0; i < 3; ++i) DeleteFBOAndTexture(e, &e->pCompositeFBOs[i]);
  MMemFree(nullptr, e->pCompositeFBOs);
  // Null tells EnsureCompositeFBOs to create the set again at the next composed render.
  e->pCompositeFBOs = nullptr;
}

void QVAE_ForgetFBOs(QVAE_Engine *e) {
  if (!e) return;
  QVGL_FBO **records[] = {&e->pCompositeFBOs, &e->pBitmapFBO, &e->pLeftEyeFBO, &e->pRightEyeFBO};
  for (QVGL_FBO **pp : records) {
    // Only the memory is freed. GL names are numbers local to a context, so deleting the old ones
    // now could hit new objects that carry the same numbers.
    MMemFree(nullptr, *pp);
    *pp = nullptr;
  }
  if (e->byStereoMode == 0 || !e->hGL) return;
  // Only the eyes' framebuffers are made right away; the compositing and bitmap ones are created
  // by their users on demand.
  MRESULT r = QVAE_NewViewportFBO(e, &e->pLeftEyeFBO);
  if (r == MERR_NONE) r = QVAE_NewViewportFBO(e, &e->pRightEyeFBO);
  e->gl.QVGLBindFBO(e->hGL, 0);
  // Stereo needs both eyes, so a single framebuffer is given up as well, and the GL state and the
  // engine's mode are switched off together to stay in step.
  if (r != MERR_NONE) {
    QVAE_FreeFBO(e, &e->pLeftEyeFBO);
    QVAE_FreeFBO(e, &e->pRightEyeFBO);
    MUInt8 off = 0;
    e->gl.QVGLOpenglesState(e->hGL, QVGL_CMD_STEREO, &off);
    e->byStereoMode = 0;
  }
}

void VQVAE_Offscreen_InitInterface(QVAE_Interface *vt) {
  vt->RenderToTexture = s_QVAE_RenderToTexture;
  vt->RenderToBitmap = s_QVAE_RenderToBitmap;
  vt->ClearScreen = s_QVAE_ClearScreen;
}
