/* Diagnostics of the engine's OpenGL ES layer: its version text and a formatter for one
 * diagnostic line. Nothing inside the library calls them; they are offered to hosts. */
#ifndef QVUI_QVGLINFO_H
#define QVUI_QVGLINFO_H

#include "qvtypes.h"

QV_BEGIN_DECLS

/* Copies the layer's version text "SVN:29027" (10 bytes with the terminating zero) into buffer,
 * which must hold at least 10 bytes. 2 for a null buffer, else 0. */
QV_API MRESULT QVGL_GetVersion(MChar *buffer);

/* Formats one diagnostic line "<time stamp>\t<label>:\t <code in hex>\r\n": kind 1 takes the
 * pending EGL error, kind 2 the pending GL error (fetching clears it), kind 0 the given value. The
 * line has no destination; 0 is returned. A null label formats as an empty text. */
QV_API MRESULT QVGLLogWrite(MInt32 kind, const MChar *label, MUInt32 value);

QV_END_DECLS

#endif
