// Helpers the GL layer's source files share; not used outside engine/gl.
#ifndef QVUI_ENGINE_GL_QVGL_INTERNAL_H
#define QVUI_ENGINE_GL_QVGL_INTERNAL_H

#include <GLES2/gl2.h>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_records.h"

// Clears pending GL errors (at most 16), so that the next glGetError speaks of the next call.
inline void QVGL_DrainErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Deletes a program by name, if any, and forgets the name.
inline void QVGL_DeleteProgramName(MUInt32 *name) {
  if (*name) glDeleteProgram(*name);
  *name = 0;
}

// Compiles both shader texts and links them; the program, or 0 with the layer's code in *code
// and the compile or link log in log (logSize bytes, terminated) when log is given.
GLuint QVGL_CompileAndLink(const MChar *vertText, const MChar *fragText, MChar *log, MDWord logSize,
                           MRESULT *code);

// Builds the program of a slot for text programs again from its kept texts when its entry is
// empty; the program name, 0 when there are no texts or the build fails (retried next time).
GLuint QVGL_RebuildBuiltProgram(QVGL_Context *ctx, MInt32 entry);

// Wrap 1 mirrored repeat, 2 repeat, else clamp to edge; filter 1 linear, else nearest.
void QVGL_SetTexturePara(MInt32 wrap, MInt32 filter);

// Half-extents of the near rectangle for the item's projection mode; false for modes >= 4.
bool QVGL_HalfExtents(const QVAE_RenderItem *item, MFloat *w, MFloat *h);

// Forgets the cached attribute and uniform locations (of every entry, or of one entry).
void QVGL_ForgetLocations(QVGL_Context *ctx);
void QVGL_ForgetEntryLocations(QVGL_Context *ctx, MInt32 entry);

#endif
