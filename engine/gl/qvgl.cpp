// The engine's EGL and OpenGL ES 2.0 layer: creation of the EGL display, surface and context
// from the engine's creation record, the GL state the layer keeps, the state commands, the
// start and end of a frame, and teardown (programs and textures: qvgl_objects.cpp).
#include "engine/gl/qvgl.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "engine/gl/qvgl_internal.h"
#include "engine/gl/qvgl_window.h"
#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvcolor.h"
#include "qvui/qvglinfo.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

static_assert(sizeof(QVGL_FBO) == 12, "FBO record is three words");
static_assert(sizeof(QVGL_PROCS) == 24 * sizeof(void *), "24 function slots");
static_assert(sizeof(QVGL_ClearColorParam) == 8, "command 10 record");
// The slot order is the interface between engine and layer.
#define QVGL_SLOT(name, n) static_assert(offsetof(QVGL_PROCS, name) == (n) * sizeof(void *), #name);
// Each line ties a member to its position, so inserting or reordering a member in the table stops
// the build instead of sending calls to the wrong function.
QVGL_SLOT(QVGLCreate, 0)
QVGL_SLOT(QVGLClear, 1)
QVGL_SLOT(QVGLRelease, 2)
QVGL_SLOT(QVGLDraw, 3)
QVGL_SLOT(QVGLProcess, 4)
QVGL_SLOT(QVGLHitTest, 5)
QVGL_SLOT(QVGLDelTexture, 6)
QVGL_SLOT(QVGLInsertTexture, 7)
QVGL_SLOT(QVGLSetCamera, 8)
QVGL_SLOT(QVGLOpenglesState, 9)
QVGL_SLOT(QVGLUpdateSubTexture, 10)
QVGL_SLOT(QVGLHitProcess, 11)
QVGL_SLOT(QVGLHitSetCamera, 12)
QVGL_SLOT(QVGLBuildGLSL, 13)
QVGL_SLOT(QVGLCreateFBO, 14)
QVGL_SLOT(QVGLDeleteFBO, 15)
QVGL_SLOT(QVGLBindFBO, 16)
QVGL_SLOT(QVGLCaptureTexture, 17)
QVGL_SLOT(QVGLReadPixels, 18)
QVGL_SLOT(QVGLClearScreen, 19)
QVGL_SLOT(QVGLMakeCurrent, 20)
QVGL_SLOT(QVGLDeleteGLSL, 21)
QVGL_SLOT(QVGLComplexBlend, 22)
QVGL_SLOT(QVGLUpdateFBOTexure, 23)
#undef QVGL_SLOT
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVGL_ReadBackParam) == 20, "command 16 record (engine property 0x100E)");
static_assert(sizeof(QVGL_NativeParam) == 8, "command 13 record");
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// EGL displays: eglTerminate ends a display for the whole process, so each display is
// initialised once and terminated when the last context using it lets go.

struct DisplayRef {
  // A count of zero marks a free slot; the display value is meaningful only while the count is
  // positive. Both fields are guarded by s_displayLock.
  EGLDisplay display;
  MInt32 count;
};
constexpr int kMaxDisplays = 8;
std::mutex s_displayLock;
DisplayRef s_displays[kMaxDisplays];

// Adds a user to a display and initialises it only for the first one. The lock is held across
// eglInitialize, so a second thread can't see the display before it is ready. Returns false when
// all eight slots are taken or EGL refuses; in both cases no slot is claimed. Each success must be
// paired with one s_DisplayRelease.
bool s_DisplayAcquire(EGLDisplay display) {
  std::lock_guard<std::mutex> guard(s_displayLock);
  DisplayRef *free = nullptr;
  for (DisplayRef &d : s_displays) {
    if (d.count > 0 && d.display == display) {
      ++d.count;
      return true;
    }
    // The first free slot is remembered, but the search goes on, because the display may still be
    // registered in a later slot.
    if (d.count == 0 && !free) free = &d;
  }
  if (!free) return false;
  if (!eglInitialize(display, nullptr, nullptr)) return false;
  free->display = display;
  free->count = 1;
  return true;
}

// With two contexts on one display the first release only lowers the count from 2 to 1; the second
// terminates the display. The result is false only when eglTerminate fails.
bool s_DisplayRelease(EGLDisplay display) {
  std::lock_guard<std::mutex> guard(s_displayLock);
  for (DisplayRef &d : s_displays) {
    if (d.count > 0 && d.display == display) {
      if (--d.count > 0) return true;
      // The slot is given up before eglTerminate, so it stays free even when that call fails.
      d.display = EGL_NO_DISPLAY;
      const EGLBoolean ok = eglTerminate(display);
      return ok == EGL_TRUE;
    }
  }
  // A display that is not in the table has no counted users and is terminated directly.
  return eglTerminate(display) == EGL_TRUE;
}

// ---------------------------------------------------------------------------------------------
// Pixel formats: what the built list asks for and what a configuration must have.

constexpr EGLint kAny = EGL_DONT_CARE;
// The two halves differ because EGL treats requested colour sizes as minimums while the later
// check wants exact values. The third row asks for 5, 5, 5 and expects 5, 6, 5; where alpha is not
// asked for, a granted alpha must be 0.
struct FormatRow {
  EGLint request[4];  // red, green, blue, alpha
  EGLint granted[4];
};
constexpr FormatRow kFormats[6] = {
    {{8, 8, 8, kAny}, {8, 8, 8, 0}}, {{8, 8, 8, 8}, {8, 8, 8, 8}},
    {{5, 5, 5, kAny}, {5, 6, 5, 0}}, {{5, 6, 5, 1}, {5, 6, 5, 1}},
    {{4, 4, 4, 4}, {4, 4, 4, 4}},    {{kAny, kAny, kAny, kAny}, {0, 0, 0, 0}},
};

// Bytes per pixel of a bitmap that a frame read can fill (24-bit RGB or 32-bit RGBA, either
// channel order); 0 for any other format.
inline MInt32 s_ReadTargetBytes(MUInt32 colorId) {
  const bool rgb24 = colorId == QVCOLOR_RGB888 || colorId == QVCOLOR_BGR888;
  return rgb24 || QvColorIsRgba32(colorId) ? QvColorBytesPerPixel(colorId) : 0;
}

// ---------------------------------------------------------------------------------------------
// GL objects and state.

// Every GL object of the context that dies with its EGL surface or context: the cached and
// built programs, the blend-pass program, the vertex and index buffers and their table.
void s_DeleteGLObjects(QVGL_Context *ctx) {
  // GL deletion acts on the current context, so the callers run s_MakeOwnCurrent first, or have
  // just set the context up. Names and pointers are zeroed afterwards, which makes a second call
  // harmless and lets the buffers be created afresh after a surface or context is rebuilt.
  QVGL_DeleteAllPrograms(ctx);
  QVGL_DeleteProgramName(&ctx->blendProgram);
  if (ctx->vertexBuffer) glDeleteBuffers(1, &ctx->vertexBuffer);
  if (ctx->indexBuffer) glDeleteBuffers(1, &ctx->indexBuffer);
  ctx->vertexBuffer = ctx->indexBuffer = 0;
  MMemFree(nullptr, ctx->pVBOTable);
  ctx->pVBOTable = nullptr;
  ctx->vboTableCount = 0;
}

// Blend function and the two programs every UI needs from its first frame on; then the
// programs built from text come back into their entries (one that fails is tried again at its
// next draw).
MRESULT s_InitGLState(QVGL_Context *ctx) {
  // An off-screen context keeps the blend function it finds.
  if (!ctx->pOffScreen) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (MUInt8 texType : {MUInt8{1}, MUInt8{3}}) {
    GLSL_ProgramKey key = {};
    key.texType = texType;
    // A failure here is fatal for the set-up, and the programs built so far are removed. The
    // rebuilds in the loop below have their results ignored.
    if (!QVGL_BuildProgram(ctx, ctx->precision, &key)) {
      QVGL_DeleteAllPrograms(ctx);
      return QVGL_ERR_PROGRAM;
    }
  }
  for (MInt32 entry = QVGL_BUILT_PROGRAM_FIRST; entry < QVGL_PROGRAM_CACHE_SIZE; ++entry)
    QVGL_RebuildBuiltProgram(ctx, entry);
  return 0;
}

// Only ever raises the flag, which starts at zero from the cleared context. No formats, an
// implausible count or no memory therefore all leave ETC1 unsupported.
void s_ProbeETC1(QVGL_Context *ctx) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  // The upper limit also keeps the allocation below at 256 KB or less.
  if (count <= 0 || count > 0x10000) return;
  auto *formats = static_cast<GLint *>(MMemAlloc(nullptr, static_cast<MDWord>(count) * 4u));
  if (!formats) return;
  glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
  for (GLint i = 0; i < count; ++i)
    if (formats[i] == 0x8D64) ctx->etc1 = 1;
  MMemFree(nullptr, formats);
}

// ---------------------------------------------------------------------------------------------
// EGL set-up and teardown.

inline EGLDisplay s_Dpy(const QVGL_Context *ctx) {
  return static_cast<EGLDisplay>(ctx->eglDisplay);
}
inline EGLSurface s_Srf(const QVGL_Context *ctx) {
  return static_cast<EGLSurface>(ctx->eglSurface);
}
inline EGLContext s_Ctx(const QVGL_Context *ctx) {
  return static_cast<EGLContext>(ctx->eglContext);
}

// *error is written when creation fails and must be read from there: eglGetError resets the error,
// so asking EGL again would lose the reason.
EGLSurface s_CreateSurface(QVGL_Context *ctx, EGLint *error) {
  const auto config = static_cast<EGLConfig>(ctx->eglConfig);
  // For a pixmap surface the window handle field carries the native pixmap.
  if (ctx->pixmapSurface == 1) {
    EGLSurface s = eglCreatePixmapSurface(
        s_Dpy(ctx), config, (EGLNativePixmapType)(uintptr_t)ctx->hNativeWindow, nullptr);
    if (s == EGL_NO_SURFACE) *error = eglGetError();
    return s;
  }
  return QVGLW_CreateWindowSurface(s_Dpy(ctx), config, ctx->hNativeWindow, error);
}

void s_ReadConfigSizes(const QVGL_Context *ctx, QVGL_ConfigSizes *sizes) {
  const auto config = static_cast<EGLConfig>(ctx->eglConfig);
  EGLint v = 0;
  eglGetConfigAttrib(s_Dpy(ctx), config, EGL_RED_SIZE, &v), sizes->red = v;
  eglGetConfigAttrib(s_Dpy(ctx), config, EGL_GREEN_SIZE, &v), sizes->green = v;
  eglGetConfigAttrib(s_Dpy(ctx), config, EGL_BLUE_SIZE, &v), sizes->blue = v;
  eglGetConfigAttrib(s_Dpy(ctx), config, EGL_ALPHA_SIZE, &v), sizes->alpha = v;
  eglGetConfigAttrib(s_Dpy(ctx), config, EGL_SAMPLES, &v), sizes->samples = v;
}

// Creates display, configuration, surface and context and makes them current. Every failure
// undoes what was done. *granted tells whether the configuration serves the requested format
// (only looked at with checkFormat).
MRESULT s_EGLSetUp(QVGL_Context *ctx, bool checkFormat, bool *granted) {
  *granted = true;
  // Without EGL the host owns the GL context and has it current, so there is nothing to create and
  // the layer counts as ready at once.
  if (!ctx->eglEnable) {
    ctx->ready = 1;
    return 0;
  }
  MRESULT result = 0;
  bool acquired = false;
  EGLDisplay display = QVGLW_GetDisplay(ctx->hNativeDisplay);
  if (display == EGL_NO_DISPLAY) return QVGL_ERR_NO_DISPLAY;
  ctx->eglDisplay = display;
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLConfig config = nullptr;
  EGLint count = 0, error = EGL_SUCCESS;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

  if (!s_DisplayAcquire(display)) {
    // A full display table also ends here; unless EGL reports a bad display, the result is
    // QVGL_ERR_INITIALIZE.
    result = eglGetError() == EGL_BAD_DISPLAY ? QVGL_ERR_BAD_DISPLAY : QVGL_ERR_INITIALIZE;
    goto fail;
  }
  // From here on the failure path owes one s_DisplayRelease; without this flag it could drop a
  // count held by another context.
  acquired = true;
  // The first configuration in EGL's own order is taken; none leaves it null, and surface
  // creation then reports the bad configuration.
  if (!eglChooseConfig(display, ctx->pAttribList, &config, 1, &count) ||
      eglGetError() != EGL_SUCCESS) {
    result = QVGL_ERR_CHOOSE_CONFIG;
    goto fail;
  }
  if (count < 1) config = nullptr;
  ctx->eglConfig = config;
  surface = s_CreateSurface(ctx, &error);
  if (surface == EGL_NO_SURFACE) {
    result = error == EGL_BAD_CONFIG          ? QVGL_ERR_BAD_CONFIG
             : error == EGL_BAD_NATIVE_WINDOW ? QVGL_ERR_BAD_NATIVE_WINDOW
                                              : QVGL_ERR_SURFACE;
    goto fail;
  }
  ctx->eglSurface = surface;
  context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    error = eglGetError();
    result = error == EGL_BAD_CONFIG      ? QVGL_ERR_BAD_CONFIG
             : error == EGL_BAD_DISPLAY   ? QVGL_ERR_BAD_DISPLAY
             : error == EGL_BAD_ATTRIBUTE ? QVGL_ERR_BAD_ATTRIBUTE
                                          : QVGL_ERR_CONTEXT;
    goto fail;
  }
  ctx->eglContext = context;
  // Program building and the buffer calls that follow set-up need a current context, so set-up is
  // not complete before this succeeds.
  if (!eglMakeCurrent(display, surface, surface, context) || eglGetError() != EGL_SUCCESS) {
    result = QVGL_ERR_MAKE_CURRENT;
    goto fail;
  }
  // A mismatch is only reported through *granted; the surface and context stay in use.
  if (checkFormat && ctx->pixelFormat != QVGL_FORMAT_ANY) {
    QVGL_ConfigSizes sizes;
    s_ReadConfigSizes(ctx, &sizes);
    *granted = QVGL_IsConfigGranted(ctx->pixelFormat, ctx->samples, &sizes) != MFALSE;
  }
  ctx->ready = 1;
  return 0;

// Undone in reverse order, with the display last because the other two calls need it. Clearing
// pAttribList after freeing it keeps s_FreeContext from freeing it a second time.
fail:
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  ctx->eglContext = ctx->eglSurface = ctx->eglConfig = nullptr;
  MMemFree(nullptr, ctx->pAttribList);
  ctx->pAttribList = nullptr;
  if (acquired) s_DisplayRelease(display);
  ctx->eglDisplay = nullptr;
  return result;
}

// Ends surface, context and (for the last user) the display. Handles are forgotten as they go,
// so that a teardown stopped by an error can be repeated.
MRESULT s_EGLTeardown(QVGL_Context *ctx) {
  // Cleared before the first step that can fail, so a half torn down context is never taken for a
  // usable one.
  ctx->ready = 0;
  if (!ctx->eglEnable || !ctx->eglDisplay) return 0;
  EGLDisplay display = s_Dpy(ctx);
  // A surface without a context is destroyed directly. Otherwise both are unbound first, since EGL
  // postpones the destruction of objects that are still current.
  if (ctx->eglSurface && !ctx->eglContext) {
    if (!eglDestroySurface(display, s_Srf(ctx))) return QVGL_ERR_DESTROY_SURFACE;
    ctx->eglSurface = nullptr;
  } else {
    if (ctx->eglSurface && !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
      return QVGL_ERR_MAKE_CURRENT;
    if (ctx->eglContext) {
      if (!eglDestroyContext(display, s_Ctx(ctx))) return QVGL_ERR_DESTROY_CONTEXT;
      ctx->eglContext = nullptr;
    }
    if (ctx->eglSurface) {
      if (!eglDestroySurface(display, s_Srf(ctx))) return QVGL_ERR_DESTROY_SURFACE;
      ctx->eglSurface = nullptr;
    }
  }
  ctx->eglConfig = nullptr;
  // Forgotten before the release, so that a repeated teardown returns early and does not lower the
  // display's count twice. After QVGL_ERR_TERMINATE a second QVGLRelease therefore gets through
  // and frees the context.
  ctx->eglDisplay = nullptr;
  if (!s_DisplayRelease(display)) return QVGL_ERR_TERMINATE;
  return 0;
}

// Frees what the context owns on the heap (not GL or EGL objects) and the context itself.
void s_FreeContext(QVGL_Context *ctx) {
  // The read-back and read-target bitmaps are not freed here: the context only borrows those
  // pointers from the host.
  MMemFree(nullptr, ctx->pHitBuffer);
  MMemFree(nullptr, ctx->pVBOTable);
  MMemFree(nullptr, ctx->pAttribList);
  MMemFree(nullptr, ctx->pOffScreen);
  MMemFree(nullptr, ctx->pProgramLocations);
  for (MChar *texts : ctx->builtTexts) MMemFree(nullptr, texts);
  MMemFree(nullptr, ctx);
}

// ---------------------------------------------------------------------------------------------
// Frames.

void s_SetClearColor(const QVGL_Context *ctx, const MByte *color) {
  // A null colour selects the one kept in the context. Bytes map to 0..1, so 255 gives 1.0 and 51
  // gives 0.2.
  const MByte *c = color ? color : ctx->clearColor;
  glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

// QVGLDraw and QVGLClearScreen ignore the result, so a failed swap is not reported to the engine.
MBool s_Swap(QVGL_Context *ctx) {
  return QVGLW_SwapBuffers(s_Dpy(ctx), s_Srf(ctx), ctx->hNativeWindow);
}

// Reads the rectangle (x, y, w, h) of the GL frame (rows bottom up) into a bitmap of a 24- or
// 32-bit RGB format. The read goes into a temporary RGBA block (the one format GLES2 always
// reads) and is copied row by row with the bitmap's pitch; rows are copied top for bottom when
// flip is set, red and blue exchanged when swap is set.
MRESULT s_ReadFrameInto(MInt32 x, MInt32 y, MInt64 width, MInt64 height, MBITMAP *bitmap, bool swap,
                        bool flip) {
  // Gives 3 or 4 for an accepted format; the bitmap's format may have been changed since the
  // command that registered it.
  const MInt32 bpp = s_ReadTargetBytes(bitmap->colorId);
  if (bpp == 0) return QVGL_ERR_UNSUPPORTED;
  // The sizes arrive as 64-bit values because they can be differences of two 32-bit coordinates.
  // They are compared with the bitmap before being narrowed, so the casts below lose nothing.
  if (!bitmap->plane[0] || width <= 0 || height <= 0 || bitmap->width < width ||
      bitmap->height < height || bitmap->pitch[0] < width * bpp)
    return QVGL_ERR_INVALID_PARAM;
  const MInt32 w = static_cast<MInt32>(width), h = static_cast<MInt32>(height);
  const MUInt64 bytes = static_cast<MUInt64>(w) * static_cast<MUInt64>(h) * 4u;
  // The product is formed in 64 bits: 32768 by 32768 pixels need 4 GB, which would wrap to 0 in 32
  // bits and allocate far too little.
  if (bytes > 0x7FFFFFFFu) return QVGL_ERR_INVALID_PARAM;
  auto *rgba = static_cast<MByte *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!rgba) return 4;
  // GL errors stay queued until read, so older ones are removed first; otherwise an earlier
  // failure would be taken for a failed read.
  QVGL_DrainErrors();
  // RGBA rows are multiples of four bytes, so with this alignment GL adds no padding and rowBytes
  // is the exact stride of the block.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (glGetError() != GL_NO_ERROR) {
    MMemFree(nullptr, rgba);
    return QVGL_ERR_READ_PIXELS;
  }
  const size_t rowBytes = static_cast<size_t>(w) * 4u;
  for (MInt32 row = 0; row < h; ++row) {
    // With flip and a height of 4, bitmap row 0 takes GL row 3 and row 3 takes row 0. Without flip
    // the bitmap's first row is the bottom row of the frame.
    const MByte *src = rgba + static_cast<size_t>(flip ? h - 1 - row : row) * rowBytes;
    MByte *dst =
        bitmap->plane[0] + static_cast<size_t>(row) * static_cast<size_t>(bitmap->pitch[0]);
    for (MInt32 i = 0; i < w; ++i, src += 4, dst += bpp) {
      dst[0] = swap ? src[2] : src[0];
      dst[1] = src[1];
      dst[2] = swap ? src[0] : src[2];
      // A 3-byte bitmap has no alpha byte; writing one would overwrite the next pixel or run past
      // the end of the row.
      if (bpp == 4) dst[3] = src[3];
    }
  }
  MMemFree(nullptr, rgba);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// State commands with EGL work.

// GL names are per context: before deleting this context's objects make it current, so that
// another engine's context on this thread does not lose objects of the same names.
void s_MakeOwnCurrent(QVGL_Context *ctx) {
  // Does nothing when makeCurrent is off, which leaves the choice of context to the host, or when
  // the context is already current. The result of eglMakeCurrent is not checked.
  if (ctx->ready && ctx->eglEnable && ctx->makeCurrent && ctx->eglSurface &&
      eglGetCurrentContext() != s_Ctx(ctx))
    eglMakeCurrent(s_Dpy(ctx), s_Srf(ctx), s_Srf(ctx), s_Ctx(ctx));
}

// Gives up the surface but keeps display, configuration and context, so that s_RecreateSurface can
// later bind a new surface to the same context. The GL objects must go first, while the context is
// still current.
MRESULT s_ReleaseSurface(QVGL_Context *ctx) {
  if (!ctx->ready) return QVGL_ERR_RELEASE_NOT_READY;
  s_MakeOwnCurrent(ctx);
  s_DeleteGLObjects(ctx);
  // Set before the EGL calls, so that after a failure there the next step is s_RecreateSurface,
  // which clears away a surface left behind.
  ctx->ready = 0;
  if (ctx->eglEnable) {
    if (!eglMakeCurrent(s_Dpy(ctx), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
      return QVGL_ERR_MAKE_CURRENT;
    if (ctx->eglSurface) {
      if (!eglDestroySurface(s_Dpy(ctx), s_Srf(ctx))) return QVGL_ERR_DESTROY_SURFACE;
      ctx->eglSurface = nullptr;
    }
  }
  return 0;
}

// Counterpart of s_ReleaseSurface, accepted only while the context is not ready. It uses the
// current hNativeWindow, so a new window has to be set with QVGL_CMD_NATIVE beforehand. ready is
// set last, so a failed attempt can be repeated.
MRESULT s_RecreateSurface(QVGL_Context *ctx) {
  if (ctx->ready) return QVGL_ERR_RECREATE_READY;
  if (!ctx->eglEnable) {
    const MRESULT r = s_InitGLState(ctx);
    if (r) return r;
    ctx->ready = 1;
    return 0;
  }
  if (ctx->eglSurface) {  // left over from an earlier failed attempt
    eglDestroySurface(s_Dpy(ctx), s_Srf(ctx));
    ctx->eglSurface = nullptr;
  }
  EGLint error = EGL_SUCCESS;
  EGLSurface surface = s_CreateSurface(ctx, &error);
  // An EGL error counts as failure even when a surface was returned; that surface is destroyed
  // because the context does not know it yet.
  if (surface == EGL_NO_SURFACE || eglGetError() != EGL_SUCCESS) {
    if (surface != EGL_NO_SURFACE) eglDestroySurface(s_Dpy(ctx), surface);
    return QVGL_ERR_SURFACE;
  }
  if (!eglMakeCurrent(s_Dpy(ctx), surface, surface, s_Ctx(ctx))) {
    eglDestroySurface(s_Dpy(ctx), surface);
    return QVGL_ERR_MAKE_CURRENT;
  }
  // Stored before the GL set-up: if that fails, the next attempt finds the surface here and
  // destroys it first.
  ctx->eglSurface = surface;
  const MRESULT r = s_InitGLState(ctx);
  if (r) return r;
  ctx->ready = 1;
  return 0;
}

// Rebuilds everything including display and context, for a changed native display as well as a
// changed window. The teardown works on the stored eglDisplay, so QVGL_CMD_NATIVE may replace the
// native handles before this runs.
MRESULT s_RecreateEGL(QVGL_Context *ctx) {
  if (!ctx->ready) return QVGL_ERR_REINIT_NOT_READY;
  s_MakeOwnCurrent(ctx);
  s_DeleteGLObjects(ctx);
  MRESULT r = s_EGLTeardown(ctx);
  if (r) return r;
  bool granted = true;
  // The format is not compared again, so a differing configuration gives no warning here, unlike
  // in QVGLCreate.
  r = s_EGLSetUp(ctx, false, &granted);
  if (r) return r;
  r = s_InitGLState(ctx);
  // s_EGLSetUp has already marked the context ready, which must be taken back when its programs
  // can't be built.
  if (r) ctx->ready = 0;
  return r;
}

// Clamps instead of wrapping: 0 minus INT32_MIN is 2147483648, which becomes INT32_MAX.
inline MInt32 s_Saturate(MInt64 v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<MInt32>(v);
}

// Registers a rectangle that QVGLDraw copies into the host's bitmap on each frame until the
// command is sent with on other than 1. The rectangle is copied, but the bitmap is kept by pointer
// and must stay alive while registered. Its format is checked here; size and pitch are checked
// when the frame is read.
MRESULT s_ReadBackCommand(QVGL_Context *ctx, const QVGL_ReadBackParam *p) {
  if (p->on != 1) {
    ctx->readX = ctx->readTopY = ctx->readRightX = ctx->readBottomY = 0;
    ctx->readSwapRB = ctx->readFlip = 0;
    ctx->pReadBack = nullptr;
    return 0;
  }
  if (!p->pRect || !p->pTarget) return QVGL_ERR_NULL_ARG;
  if (!s_ReadTargetBytes(p->pTarget->colorId)) return QVGL_ERR_UNSUPPORTED;
  const MRECT &r = *p->pRect;
  ctx->readX = r.left;
  ctx->readRightX = r.right;
  if (r.top < r.bottom) {
    // Top-down screen coordinates: convert to GL's bottom-up rows.
    const MInt64 h = static_cast<MInt64>(ctx->viewport[1]) - ctx->viewport[3];
    // With viewport[1] = 800 and viewport[3] = 0, a rectangle from top 100 to bottom 300 becomes
    // rows 700 and 500; QVGLDraw then reads 200 rows upwards from row 500.
    ctx->readTopY = s_Saturate(h - r.top);
    ctx->readBottomY = s_Saturate(h - r.bottom);
  } else {
    // Here top is not smaller than bottom, so the values are taken as GL rows already. Equal
    // values give a height of zero, which the read rejects.
    ctx->readTopY = r.top;
    ctx->readBottomY = r.bottom;
  }
  ctx->readSwapRB = p->swapRB;
  ctx->readFlip = p->flip;
  ctx->pReadBack = p->pTarget;
  return 0;
}

// Copies a command's argument out of the untyped pointer; null returns false and leaves *out
// untouched. The caller of the command must pass a record of exactly the type that command
// expects, as nothing here can check it.
template <typename T>
bool s_Arg(MVoid *arg, T *out) {
  if (!arg) return false;
  *out = *static_cast<const T *>(arg);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pixel formats and configurations.

MInt32 QVGL_BuildAttribList(MUInt8 pixelFormat, MUInt8 pixmapSurface, MUInt8 samples,
                            MInt32 *pList) {
  if (!pList) return 0;
  // A format number beyond the table falls back to the row without colour demands instead of
  // indexing past the end.
  const FormatRow &row = kFormats[pixelFormat <= QVGL_FORMAT_ANY ? pixelFormat : QVGL_FORMAT_ANY];
  MInt32 n = 0;
  const EGLint sizeNames[4] = {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE};
  for (int i = 0; i < 4; ++i) {
    pList[n++] = sizeNames[i];
    pList[n++] = row.request[i];
  }
  pList[n++] = EGL_SURFACE_TYPE;
  pList[n++] = pixmapSurface == 1 ? EGL_PIXMAP_BIT : EGL_WINDOW_BIT;
  pList[n++] = EGL_RENDERABLE_TYPE;
  pList[n++] = EGL_OPENGL_ES2_BIT;
  pList[n++] = EGL_DEPTH_SIZE;
  pList[n++] = 16;
  if (samples > 0) {
    pList[n++] = EGL_SAMPLE_BUFFERS;
    pList[n++] = 1;
    pList[n++] = EGL_SAMPLES;
    pList[n++] = samples;
  }
  pList[n++] = EGL_NONE;
  // The count includes the terminator: 8 words for colours, 6 for surface type, renderable type
  // and depth, 4 more with multisampling and 1 for EGL_NONE, so 15 or 19. The caller's array must
  // hold the longer list.
  return n;
}

// Compares for equality, since eglChooseConfig may return more than was asked for. Format 0
// granted with 8 alpha bits fails because 0 is expected, and 4 requested samples granted as 8 fail
// too. The unrestricted format passes before pGranted is looked at, so null is allowed there.
MBool QVGL_IsConfigGranted(MUInt8 pixelFormat, MUInt8 samples, const QVGL_ConfigSizes *pGranted) {
  if (pixelFormat == QVGL_FORMAT_ANY) return MTRUE;
  if (!pGranted || pixelFormat > QVGL_FORMAT_ANY) return MFALSE;
  const EGLint *want = kFormats[pixelFormat].granted;
  return pGranted->red == want[0] && pGranted->green == want[1] && pGranted->blue == want[2] &&
                 pGranted->alpha == want[3] && pGranted->samples == samples
             ? MTRUE
             : MFALSE;
}

// ---------------------------------------------------------------------------------------------
// Creation and release.

MRESULT QVGLCreate(QVAE_GLCreateInfo *pInfo, QVGL_Context **ppContext) {
  if (!pInfo || !ppContext) return QVGL_ERR_NULL_ARG;
  auto *ctx = static_cast<QVGL_Context *>(MMemAlloc(nullptr, sizeof(QVGL_Context)));
  if (!ctx) return QVGL_ERR_CONTEXT_NO_MEMORY;
  // The cleanup paths rely on this: s_FreeContext and s_DeleteGLObjects run on partly filled
  // contexts and must find null pointers and zero names.
  MMemSet(ctx, 0, sizeof(*ctx));

  ctx->hNativeWindow = pInfo->hNativeWindow;
  ctx->hNativeDisplay = pInfo->hNativeDisplay;
  ctx->precision = pInfo->quality;
  for (int i = 0; i < 4; ++i) {
    ctx->viewport[i] = pInfo->viewport[i];
    ctx->clearColor[i] = pInfo->clearColor[i];
  }
  ctx->pixelFormat = pInfo->pixelFormat;
  ctx->pixmapSurface = pInfo->pixmapSurface;
  ctx->samples = pInfo->samples;
  ctx->eglEnable = pInfo->eglEnable;
  ctx->hitBestDepth = QVGL_HIT_DEPTH_START;
  ctx->primitiveMode = GL_TRIANGLES;
  ctx->clearColorFlag = 1;
  ctx->depthTest = 1;
  ctx->blending = 1;
  ctx->separateAlphaBlend = 1;
  ctx->dither = 1;
  ctx->makeCurrent = 1;
  // The allocation itself acts as the off-screen flag: s_InitGLState looks at the pointer, not at
  // the value stored in it.
  if (pInfo->offScreen) {
    ctx->pOffScreen = static_cast<MInt32 *>(MMemAlloc(nullptr, sizeof(MInt32)));
    if (!ctx->pOffScreen) {
      s_FreeContext(ctx);
      return QVGL_ERR_OFFSCREEN_NO_MEMORY;
    }
    *ctx->pOffScreen = pInfo->offScreen;
  }

  if (ctx->eglEnable) {
    const MInt32 bytes = pInfo->lAttribBytes;
    if (pInfo->pAttribList && bytes > 0) {
      // The host's list, cut to whole words and always ended by EGL_NONE, so that EGL never
      // reads past the copy even when the host's list lacks its terminator.
      // Whole (name, value) pairs only: a trailing name without its value is dropped.
      const MInt32 words = (bytes / 4) & ~1;
      // A host list of 30 bytes holds 7 whole words, of which 6 are kept as 3 pairs. Of the 9
      // words allocated, one takes EGL_NONE and two are spare; the full capacity is passed to
      // QVGLW_MapSurfaceType.
      ctx->pAttribList =
          static_cast<MInt32 *>(MMemAlloc(nullptr, static_cast<MDWord>(words + 3) * 4u));
      if (!ctx->pAttribList) {
        s_FreeContext(ctx);
        return QVGL_ERR_ATTRIB_NO_MEMORY;
      }
      MMemCpy(ctx->pAttribList, pInfo->pAttribList, static_cast<MDWord>(words) * 4u);
      ctx->pAttribList[words] = EGL_NONE;
      // The host chose its own attributes, so there is no format to compare with, and the check in
      // s_EGLSetUp is switched off.
      ctx->pixelFormat = QVGL_FORMAT_ANY;
      QVGLW_MapSurfaceType(ctx->pAttribList, words + 3);
    } else {
      ctx->pAttribList = static_cast<MInt32 *>(MMemAlloc(nullptr, QVGL_ATTRIB_LIST_MAX_WORDS * 4u));
      if (!ctx->pAttribList) {
        s_FreeContext(ctx);
        return QVGL_ERR_ATTRIB_NO_MEMORY;
      }
      QVGL_BuildAttribList(ctx->pixelFormat, ctx->pixmapSurface, ctx->samples, ctx->pAttribList);
      QVGLW_MapSurfaceType(ctx->pAttribList, QVGL_ATTRIB_LIST_MAX_WORDS);
    }
  }

  bool granted = true;
  MRESULT result = s_EGLSetUp(ctx, true, &granted);
  if (result) {
    // s_EGLSetUp has already undone its EGL work, so only the heap memory is left to free.
    s_FreeContext(ctx);
    return result;
  }
  result = s_InitGLState(ctx);
  if (result) {
    // The order matters: the GL objects can be deleted only while the context exists, and the
    // teardown still reads fields of the record that is freed last.
    s_DeleteGLObjects(ctx);
    s_EGLTeardown(ctx);
    s_FreeContext(ctx);
    return result;
  }
  s_ProbeETC1(ctx);
  *ppContext = ctx;
  // The warning is a success: the context has been handed over and must be released by the caller.
  return granted ? 0 : QVGL_WARN_CONFIG_DIFFERS;
}

// On an EGL error the context is not freed and stays valid, so the call can be repeated. Each step
// before that point clears what it released, so the repetition skips it. After a return of 0 the
// pointer is dead.
MRESULT QVGLRelease(QVGL_Context *pContext) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  s_MakeOwnCurrent(pContext);
  s_DeleteGLObjects(pContext);
  MMemFree(nullptr, pContext->pHitBuffer);
  pContext->pHitBuffer = nullptr;
  pContext->hitBufferBytes = 0;
  const MRESULT result = s_EGLTeardown(pContext);
  if (result) return result;
  s_FreeContext(pContext);
  return 0;
}

MRESULT QVGLMakeCurrent(QVGL_Context *pContext) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  // With EGL or makeCurrent switched off this succeeds without doing anything, as the host then
  // manages the current context.
  if (pContext->eglEnable && pContext->makeCurrent &&
      !eglMakeCurrent(s_Dpy(pContext), s_Srf(pContext), s_Srf(pContext), s_Ctx(pContext)))
    return QVGL_ERR_MAKE_CURRENT;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Frames.

MRESULT QVGLClear(QVGL_Context *pContext, const MByte *pColor) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  if (pContext->dither)
    glEnable(GL_DITHER);
  else
    glDisable(GL_DITHER);
  pContext->hLastCameraNode = nullptr;
  // glClear obeys the depth mask and the scissor box. With depth writes left off by the previous
  // frame the depth buffer would keep its old values, and an active scissor would clear only part
  // of the screen.
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  if (pContext->clearColorFlag == 1) {
    s_SetClearColor(pContext, pColor);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    // The colour buffer keeps its contents in this mode and pColor is ignored.
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  return 0;
}

// Ends a frame: first the registered rectangle is read back, then the frame goes either to the
// read target or to the screen. Reading comes before the swap because the back buffer's contents
// are generally undefined after it. A failed read-back returns at once, so that frame is neither
// copied to the target nor shown.
MRESULT QVGLDraw(QVGL_Context *pContext) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  glFlush();
  if (pContext->pReadBack) {
    const MRESULT r =
        s_ReadFrameInto(pContext->readX, pContext->readBottomY,
                        static_cast<MInt64>(pContext->readRightX) - pContext->readX,
                        static_cast<MInt64>(pContext->readTopY) - pContext->readBottomY,
                        pContext->pReadBack, pContext->readSwapRB == 1, pContext->readFlip == 1);
    if (r) return r;
  }
  if (pContext->pReadTarget) {
    MBITMAP *target = pContext->pReadTarget;
    // The read starts at the lower left corner and covers the bitmap's full size, unflipped, so
    // the first bitmap row is the bottom of the frame. Returning here skips the swap.
    return s_ReadFrameInto(0, 0, target->width, target->height, target, false, false);
  }
  if (pContext->eglEnable) s_Swap(pContext);
  return 0;
}

// Clears and shows the colour several times, so that each buffer of a swap chain can be reached:
// with two buffers a count of 2 covers both. A count of zero or less only sets the clear colour.
MRESULT QVGLClearScreen(QVGL_Context *pContext, MInt32 count, const MByte *pColor) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  s_SetClearColor(pContext, pColor);
  for (MInt32 i = 0; i < count; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    if (pContext->eglEnable) s_Swap(pContext);
  }
  return 0;
}

// The rectangle is in GL rows, with top above bottom. The buffer must hold width * height * 4
// bytes: left 10, right 110, bottom 20 and top 70 give 100 by 50 pixels, or 20000 bytes.
MRESULT QVGLReadPixels(QVGL_Context *pContext, const MRECT *pRect, MVoid *pBuffer) {
  if (!pContext || !pRect || !pBuffer) return QVGL_ERR_NULL_ARG;
  glFlush();
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  QVGL_DrainErrors();
  glReadPixels(pRect->left, pRect->bottom, pRect->right - pRect->left, pRect->top - pRect->bottom,
               GL_RGBA, GL_UNSIGNED_BYTE, pBuffer);
  return glGetError() != GL_NO_ERROR ? QVGL_ERR_READ_PIXELS : 0;
}

// ---------------------------------------------------------------------------------------------
// State commands.

MRESULT QVGLOpenglesState(QVGL_Context *pContext, MInt32 command, MVoid *pArg) {
  if (!pContext) return QVGL_ERR_NULL_ARG;
  MInt32 i32 = 0;
  MUInt8 u8 = 0;
  // Most commands just store a value in the context and make no GL call themselves; the surface,
  // EGL and flush commands act at once. Those that need an argument return QVGL_ERR_NULL_ARG for
  // null and change nothing.
  switch (command) {
    case QVGL_CMD_RELEASE_SURFACE:
      return s_ReleaseSurface(pContext);
    case QVGL_CMD_RECREATE_SURFACE:
      return s_RecreateSurface(pContext);
    case QVGL_CMD_CLEAR_FLAG:
      pContext->stateFlag = 0;
      return 0;
    case QVGL_CMD_SET_FLAG:
      pContext->stateFlag = 1;
      return 0;
    case QVGL_CMD_NO_READ_TARGET:
      pContext->pReadTarget = nullptr;
      return 0;
    case QVGL_CMD_READ_TARGET: {
      auto *target = static_cast<MBITMAP *>(pArg);
      if (!target) return QVGL_ERR_NULL_ARG;
      if (!s_ReadTargetBytes(target->colorId)) return QVGL_ERR_UNSUPPORTED;
      // Kept by pointer, so the bitmap must outlive its registration; QVGL_CMD_NO_READ_TARGET ends
      // it. While it is set, QVGLDraw does not swap.
      pContext->pReadTarget = target;
      return 0;
    }
    case QVGL_CMD_CLEAR_COLOR: {
      QVGL_ClearColorParam p;
      if (!s_Arg(pArg, &p)) return QVGL_ERR_NULL_ARG;
      pContext->clearColorFlag = p.clearColorFlag;
      for (int k = 0; k < 4; ++k) pContext->clearColor[k] = p.color[k];
      return 0;
    }
    case QVGL_CMD_DEPTH_TEST:
      if (!s_Arg(pArg, &i32)) return QVGL_ERR_NULL_ARG;
      pContext->depthTest = i32;
      return 0;
    case QVGL_CMD_PRIMITIVE:
      if (!s_Arg(pArg, &u8)) return QVGL_ERR_NULL_ARG;
      // The GL modes run from GL_POINTS (0) to GL_TRIANGLE_FAN (6); a value such as 7 becomes
      // GL_TRIANGLES instead of causing a GL error at each draw.
      pContext->primitiveMode = u8 <= GL_TRIANGLE_FAN ? u8 : GL_TRIANGLES;
      return 0;
    case QVGL_CMD_NATIVE: {
      QVGL_NativeParam p;
      if (!s_Arg(pArg, &p)) return QVGL_ERR_NULL_ARG;
      // Storing the handles leaves the existing surface alone. A following surface recreation uses
      // the new window; the new display takes effect only with QVGL_CMD_RECREATE_EGL.
      pContext->hNativeWindow = p.hNativeWindow;
      pContext->hNativeDisplay = p.hNativeDisplay;
      return 0;
    }
    case QVGL_CMD_RECREATE_EGL:
      return s_RecreateEGL(pContext);
    case QVGL_CMD_DITHER:
      if (!s_Arg(pArg, &i32)) return QVGL_ERR_NULL_ARG;
      pContext->dither = i32;
      return 0;
    case QVGL_CMD_READ_BACK: {
      auto *p = static_cast<const QVGL_ReadBackParam *>(pArg);
      if (!p) return QVGL_ERR_NULL_ARG;
      return s_ReadBackCommand(pContext, p);
    }
    case QVGL_CMD_BLEND:
      if (!s_Arg(pArg, &i32)) return QVGL_ERR_NULL_ARG;
      pContext->blending = i32;
      return 0;
    case QVGL_CMD_FLUSH:
      if (!s_Arg(pArg, &i32)) return QVGL_ERR_NULL_ARG;
      if (i32 == 1) glFlush();
      return 0;
    case QVGL_CMD_STEREO:
      if (!s_Arg(pArg, &u8)) return QVGL_ERR_NULL_ARG;
      pContext->stereoMode = u8;
      return 0;
    case QVGL_CMD_MAKE_CURRENT_FLAG:
      if (!s_Arg(pArg, &i32)) return QVGL_ERR_NULL_ARG;
      pContext->makeCurrent = i32;
      return 0;
    default:
      return QVGL_ERR_BAD_COMMAND;
  }
}

// ---------------------------------------------------------------------------------------------
// The table and its installation into an engine.

void QVGL_GetProcs(QVGL_PROCS *pProcs) {
  if (!pProcs) return;
  // Fills all 24 slots whose positions are fixed by the assertions at the top; a new function
  // needs an entry in both places.
  pProcs->QVGLCreate = QVGLCreate;
  pProcs->QVGLClear = QVGLClear;
  pProcs->QVGLRelease = QVGLRelease;
  pProcs->QVGLDraw = QVGLDraw;
  pProcs->QVGLProcess = QVGLProcess;
  pProcs->QVGLHitTest = QVGLHitTest;
  pProcs->QVGLDelTexture = QVGLDelTexture;
  pProcs->QVGLInsertTexture = QVGLInsertTexture;
  pProcs->QVGLSetCamera = QVGLSetCamera;
  pProcs->QVGLOpenglesState = QVGLOpenglesState;
  pProcs->QVGLUpdateSubTexture = QVGLUpdateSubTexture;
  pProcs->QVGLHitProcess = QVGLHitProcess;
  pProcs->QVGLHitSetCamera = QVGLHitSetCamera;
  pProcs->QVGLBuildGLSL = QVGLBuildGLSL;
  pProcs->QVGLCreateFBO = QVGLCreateFBO;
  pProcs->QVGLDeleteFBO = QVGLDeleteFBO;
  pProcs->QVGLBindFBO = QVGLBindFBO;
  pProcs->QVGLCaptureTexture = QVGLCaptureTexture;
  pProcs->QVGLReadPixels = QVGLReadPixels;
  pProcs->QVGLClearScreen = QVGLClearScreen;
  pProcs->QVGLMakeCurrent = QVGLMakeCurrent;
  pProcs->QVGLDeleteGLSL = QVGLDeleteGLSL;
  pProcs->QVGLComplexBlend = QVGLComplexBlend;
  pProcs->QVGLUpdateFBOTexure = QVGLUpdateFBOTexure;
}

// Installs the layer into an engine and creates its context. A context that already exists makes
// it return 2, so an engine is bound only once. Creation runs under the engine's GL state mutex if
// lock functions are given.
MRESULT QVGL_RegisterLayer(const QVGL_EngineBinding *pBinding) {
  if (!pBinding || !pBinding->ppCreateInfo || !pBinding->ppContext || !pBinding->pProcs ||
      !*pBinding->ppCreateInfo || *pBinding->ppContext)
    return 2;
  // Must come first, since the context is created through the table.
  QVGL_GetProcs(pBinding->pProcs);
  if (pBinding->fnMutexLock) pBinding->fnMutexLock(pBinding->hGLStateMutex);
  QVGL_Context *ctx = nullptr;
  const MRESULT result = pBinding->pProcs->QVGLCreate(*pBinding->ppCreateInfo, &ctx);
  // The differing-configuration warning also delivers a context. QVGLCreate copies what it needs
  // from the record, so the record and its attribute list can be freed now; after a real failure
  // they stay with the engine.
  if (result == 0 || result == QVGL_WARN_CONFIG_DIFFERS) {
    *pBinding->ppContext = ctx;
    QVAE_GLCreateInfo *info = *pBinding->ppCreateInfo;
    MMemFree(nullptr, info->pAttribList);
    MMemFree(nullptr, info);
    *pBinding->ppCreateInfo = nullptr;
  }
  if (pBinding->fnMutexUnlock) pBinding->fnMutexUnlock(pBinding->hGLStateMutex);
  // Signalled after a failed creation too, so that a waiting thread wakes up; it comes after the
  // unlock, so that the thread does not run straight into the held mutex.
  if (pBinding->fnSemRelease) pBinding->fnSemRelease(pBinding->hGLCreatedSem);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Diagnostics offered to hosts.

MRESULT QVGL_GetVersion(MChar *buffer) {
  if (!buffer) return 2;
  // The size includes the terminating zero, and the caller's buffer must have room for the whole
  // text.
  MMemCpy(buffer, QVGL_VERSION_TEXT, sizeof(QVGL_VERSION_TEXT));
  return 0;
}

// Kinds 1 and 2 replace the given value with the pending EGL or GL error. Fetching it also removes
// it, so a later error check by the caller no longer sees it.
MRESULT QVGLLogWrite(MInt32 kind, const MChar *label, MUInt32 value) {
  MUInt32 code = value;
  if (kind == 1)
    code = static_cast<MUInt32>(eglGetError());
  else if (kind == 2)
    code = static_cast<MUInt32>(glGetError());
  char line[256];
  std::snprintf(line, sizeof(line), "%u\t%s:\t %x\r\n", static_cast<unsigned>(MGetCurTimeStamp()),
                label ? label : "", static_cast<unsigned>(code));
  // The line has no destination in this system.
  (void)line;
  return 0;
}
