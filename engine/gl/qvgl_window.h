// The GL layer's one seam to the platform's windows. On Android the EGL display and window
// surface come from the host's native window. Where there is no window system (the Linux builds)
// the build takes these functions from the stand-in in host/gl: a native window is a small record
// of its own (host/gl/qvgl_window_host.h), the display is Mesa's surfaceless platform and a window
// surface is a pbuffer of the window's size.
#ifndef QVUI_ENGINE_GL_QVGL_WINDOW_H
#define QVUI_ENGINE_GL_QVGL_WINDOW_H

#include <EGL/egl.h>

#include "qvui/qvtypes.h"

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
