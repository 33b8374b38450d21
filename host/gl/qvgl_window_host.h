// The native window of hosts without a window system: a record of our own whose surface is a
// pbuffer of its size and which keeps the last presented frame, so that tests and the demo can
// read it back. Tests and the demo create such windows and hand them to the engine as native
// windows.
#ifndef QVUI_HOST_GL_QVGL_WINDOW_HOST_H
#define QVUI_HOST_GL_QVGL_WINDOW_HOST_H

#include "engine/gl/qvgl_window.h"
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
// (rows top first, the bitmap's pitch). The bytes are GL's as read back: red, green, blue, alpha,
// the order the GL layer gives this colour ID (not the imaging layer's blue, green, red, alpha). 2
// for a null or unknown window, a null or too small bitmap; 3 for another colour ID; 5 when no
// frame was presented yet; else 0.
MRESULT QVGLW_ReadHostFrame(const QVGL_HostWindow *pWindow, MBITMAP *pBitmap);

#endif
