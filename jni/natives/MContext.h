// The instance natives of MContext and the host callbacks of an instance.
#ifndef QVUI_JNI_NATIVES_MCONTEXT_H
#define QVUI_JNI_NATIVES_MCONTEXT_H

#include "qvui/qvbitmap.h"
#include "qvui/qvui.h"

// A new component manager with the BMP, JPEG and PNG decoder components registered, or null
// (no memory).
MHandle InitQVCM(MVoid);
// Clears the init parameter and fills in the callbacks (synchronous mode); null is ignored.
MVoid Init_APP_INITPARAM(QVUI_AppInitParam *param);

// The application message procedure: before each paint, the shading listener may send its
// variables; every message answers 0.
MInt32 s_MsgProc(MHandle user, MDWord msg, QVUI_MsgParam p1, QVUI_MsgParam p2);
// A string of the host's service: 0 with at most 259 units and a terminator in the buffer; 3
// when there is no environment, no service, no string or the service throws (the core then
// reads the library's own file); 2 for a null buffer or a length <= 0.
MInt32 s_LoadString(MHandle user, MDWord id, MWChar *buffer, MInt32 length);
// A bitmap of the host's service: 0 after copying its record into `bitmap`; 3 as for strings;
// 2 for a null record or a returned bitmap that names no live bitmap.
MInt32 s_LoadBitmap(MHandle user, MDWord id, MBITMAP *bitmap);
// One log line to the context's print listener, byte by byte; always 0.
MInt32 UIAppLog(MHandle user, const MChar *text);

#endif
