// Native windows where there is no window system: the display is Mesa's surfaceless platform,
// a window surface is a pbuffer of the window's size, and presenting a frame keeps a copy of it
// in the window record. The rest of the GL layer is the same on every target.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <mutex>

#include "host/gl/qvgl_window_host.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

// Live window records, so that a native window handle is checked before it is used.
constexpr int kMaxWindows = 32;
// Guards the table and the contents of the records in it. Reading or capturing a frame holds it
// throughout, so a concurrent destroy cannot free the pixels halfway.
std::mutex s_windowLock;
QVGL_HostWindow *s_windows[kMaxWindows];

// The caller must hold s_windowLock, and must keep holding it while it uses the record. Only
// addresses are compared, so a stale pointer is never dereferenced here.
bool s_IsLiveLocked(const QVGL_HostWindow *window) {
  if (!window) return false;
  for (QVGL_HostWindow *w : s_windows)
    if (w == window) return true;
  return false;
}

}  // namespace

QVGL_HostWindow *QVGLW_CreateHostWindow(MInt32 width, MInt32 height, MUInt32 pixelFormat) {
  if (width <= 0 || height <= 0) return nullptr;
  // Widened before multiplying: 0x10000 x 0x10000 x 4 is 2^34, which would wrap to 0 in 32 bits.
  // The limit also keeps width * 4 within a signed 32-bit row size.
  const MUInt64 bytes = static_cast<MUInt64>(width) * static_cast<MUInt64>(height) * 4u;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  std::lock_guard<std::mutex> guard(s_windowLock);
  int slot = -1;
  for (int i = 0; i < kMaxWindows; ++i)
    if (!s_windows[i]) {
      slot = i;
      break;
    }
  if (slot < 0) return nullptr;
  auto *window = static_cast<QVGL_HostWindow *>(MMemAlloc(nullptr, sizeof(QVGL_HostWindow)));
  if (!window) return nullptr;
  MMemSet(window, 0, sizeof(*window));
  window->pFrame = static_cast<MByte *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!window->pFrame) {
    MMemFree(nullptr, window);
    return nullptr;
  }
  window->width = width;
  window->height = height;
  window->pixelFormat = pixelFormat;
  // Entered in the table only once both allocations have succeeded, so the failure paths above
  // have no slot to clear.
  s_windows[slot] = window;
  return window;
}

void QVGLW_DestroyHostWindow(QVGL_HostWindow *pWindow) {
  if (!pWindow) return;
  std::lock_guard<std::mutex> guard(s_windowLock);
  // Iterates by reference so that the slot itself is cleared. A pointer that matches no slot, such
  // as one already destroyed, is left alone.
  for (QVGL_HostWindow *&w : s_windows)
    if (w == pWindow) {
      w = nullptr;
      MMemFree(nullptr, pWindow->pFrame);
      MMemFree(nullptr, pWindow);
      return;
    }
}

MRESULT QVGLW_ReadHostFrame(const QVGL_HostWindow *pWindow, MBITMAP *pBitmap) {
  std::lock_guard<std::mutex> guard(s_windowLock);
  // The liveness test comes first because everything after it reads the record's fields.
  if (!s_IsLiveLocked(pWindow) || !pBitmap || !pBitmap->plane[0]) return 2;
  if (pBitmap->colorId != QVCOLOR_ARGB8888) return 3;
  const MInt32 rowBytes = pWindow->width * 4;
  if (pBitmap->width < pWindow->width || pBitmap->height < pWindow->height ||
      pBitmap->pitch[0] < rowBytes)
    return 2;
  if (!pWindow->hasFrame) return 5;
  // Copied row by row because the bitmap's pitch may exceed the row: a 4-pixel window with pitch
  // 32 writes 16 bytes at offsets 0, 32 and 64.
  for (MInt32 y = 0; y < pWindow->height; ++y)
    MMemCpy(pBitmap->plane[0] + static_cast<size_t>(y) * static_cast<size_t>(pBitmap->pitch[0]),
            pWindow->pFrame + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
            static_cast<MDWord>(rowBytes));
  return 0;
}

EGLDisplay QVGLW_GetDisplay(MHandle /*hNativeDisplay*/) {
  return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Edits an attribute list in place so that it asks for pbuffer configs instead of window ones;
// other surface bits stay set.
void QVGLW_MapSurfaceType(EGLint *pList, MInt32 capacityWords) {
  if (!pList) return;
  bool named = false;
  MInt32 n = 0;
  for (; n + 1 < capacityWords && pList[n] != EGL_NONE; n += 2) {
    if (pList[n] != EGL_SURFACE_TYPE) continue;
    named = true;
    if (pList[n + 1] & EGL_WINDOW_BIT)
      pList[n + 1] = (pList[n + 1] & ~EGL_WINDOW_BIT) | EGL_PBUFFER_BIT;
  }
  // EGL assumes a window surface when the list names no type, so the pair is appended. It takes
  // three words from the terminator on: with EGL_NONE at index 4, capacity must be at least 7,
  // else the list stays unchanged.
  if (!named && n < capacityWords && pList[n] == EGL_NONE && n + 3 <= capacityWords) {
    pList[n] = EGL_SURFACE_TYPE;
    pList[n + 1] = EGL_PBUFFER_BIT;
    pList[n + 2] = EGL_NONE;
  }
}

EGLSurface QVGLW_CreateWindowSurface(EGLDisplay display, EGLConfig config, MHandle hNativeWindow,
                                     EGLint *pError) {
  EGLint width = 0, height = 0;
  {
    std::lock_guard<std::mutex> guard(s_windowLock);
    auto *window = static_cast<const QVGL_HostWindow *>(hNativeWindow);
    if (s_IsLiveLocked(window)) {
      width = window->width;
      height = window->height;
    }
  }
  // Live records have a positive width, so zero here means that the handle was not found.
  if (width <= 0) {
    if (pError) *pError = EGL_BAD_NATIVE_WINDOW;
    return EGL_NO_SURFACE;
  }
  const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, attribs);
  if (surface == EGL_NO_SURFACE && pError) *pError = eglGetError();
  return surface;
}

EGLBoolean QVGLW_SwapBuffers(EGLDisplay display, EGLSurface surface, MHandle hNativeWindow) {
  {
    // Keep the frame before presenting it: after a swap the back buffer's contents are undefined.
    std::lock_guard<std::mutex> guard(s_windowLock);
    auto *window = static_cast<QVGL_HostWindow *>(hNativeWindow);
    // glReadPixels works on the current context, so the frame is captured only when this surface
    // is the one being drawn to; otherwise the call just swaps.
    if (s_IsLiveLocked(window) && eglGetCurrentSurface(EGL_DRAW) == surface &&
        surface != EGL_NO_SURFACE) {
      GLint bound = 0;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
      // A bound framebuffer object would be read instead of the surface, so it is unbound for the
      // read and restored afterwards.
      if (bound != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
      GLint packAlignment = 4;
      glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
      // With alignment 8, a 3-pixel row of 12 bytes would be padded to 16 and overrun pFrame,
      // which holds tightly packed rows.
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, window->width, window->height, GL_RGBA, GL_UNSIGNED_BYTE, window->pFrame);
      glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
      if (bound != 0) glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
      if (glGetError() == GL_NO_ERROR) {
        // GL rows run bottom up; the record keeps the top row first.
        const size_t rowBytes = static_cast<size_t>(window->width) * 4u;
        MByte *top = window->pFrame;
        MByte *bottom = window->pFrame + (static_cast<size_t>(window->height) - 1u) * rowBytes;
        // With height 3, rows 0 and 2 are exchanged, then both pointers meet at row 1 and the loop
        // ends.
        for (; top < bottom; top += rowBytes, bottom -= rowBytes)
          for (size_t i = 0; i < rowBytes; ++i) {
            MByte t = top[i];
            top[i] = bottom[i];
            bottom[i] = t;
          }
        window->hasFrame = 1;
      }
    }
  }
  return eglSwapBuffers(display, surface);
}
