// The GL layer's one seam to the platform's windows. On Android the EGL display and window
// surface come from the host's native window. Where there is no window system (the Linux builds)
// a native window is a small record of our own, the display is Mesa's surfaceless platform and a
// window surface is a pbuffer of the window's size; the record keeps the last presented frame so
// that tests and the demo can read it back.
#ifndef QVUI_ENGINE_GL_QVGL_WINDOW_H
#define QVUI_ENGINE_GL_QVGL_WINDOW_H

#include <EGL/egl.h>

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

// A native window on hosts without a window system.
typedef struct _tag_QVGL_HostWindow {
  MInt32 width;
  MInt32 height;
  MUInt32
      pixelFormat;  // colour ID the host asked for (recorded; frames read back as QVCOLOR_ARGB8888)
  MByte *pFrame;    // last presented frame: RGBA rows, top row first, width * 4 bytes each
  MInt32 hasFrame;  // 1 once a frame was presented
} QVGL_HostWindow;

// Creates a host window record; null for a size <= 0, a size whose frame does not fit 32 bits,
// no memory or too many live windows.
QVGL_HostWindow *QVGLW_CreateHostWindow(MInt32 width, MInt32 height, MUInt32 pixelFormat);
// Destroys a record made by QVGLW_CreateHostWindow (null is ignored).
void QVGLW_DestroyHostWindow(QVGL_HostWindow *pWindow);
// Copies the last presented frame into a QVCOLOR_ARGB8888 bitmap at least as large as the window
// (rows top first, the bitmap's pitch). 2 for a null or unknown window, a null or too small
// bitmap; 3 for another colour ID; 5 when no frame was presented yet; else 0.
MRESULT QVGLW_ReadHostFrame(const QVGL_HostWindow *pWindow, MBITMAP *pBitmap);

// The EGL display for a native display.
EGLDisplay QVGLW_GetDisplay(MHandle hNativeDisplay);
// Replaces the window bit of EGL_SURFACE_TYPE by the bit of the surface kind this platform
// creates for windows, in a list ended by EGL_NONE (in place). A list without EGL_SURFACE_TYPE
// asks for windows (EGL's default): the attribute is then added when the list has room for it
// (capacity in words, EGL_NONE included).
void QVGLW_MapSurfaceType(EGLint *pList, MInt32 capacityWords);
// Creates the surface for a native window. On failure returns EGL_NO_SURFACE and the EGL error
// in *pError (EGL_BAD_NATIVE_WINDOW for a window this platform does not know).
EGLSurface QVGLW_CreateWindowSurface(EGLDisplay display, EGLConfig config, MHandle hNativeWindow,
                                     EGLint *pError);
// Presents the surface of a native window (keeping the frame in a host window's record).
EGLBoolean QVGLW_SwapBuffers(EGLDisplay display, EGLSurface surface, MHandle hNativeWindow);

#endif
