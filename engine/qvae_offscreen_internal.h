// What the off-screen, custom-program and stereo files of the engine share: an object's variable
// table block, framebuffer records of the viewport's size, drawing one item, and building a
// program from text on the GL thread.
#ifndef QVUI_ENGINE_QVAE_OFFSCREEN_INTERNAL_H
#define QVUI_ENGINE_QVAE_OFFSCREEN_INTERNAL_H

#include <stddef.h>

#include "engine/qvae_offscreen.h"

// GL component types of mesh data.
constexpr MUInt16 QVAE_GL_FLOAT = 0x1406;
constexpr MUInt16 QVAE_GL_UNSIGNED_SHORT = 0x1403;

// The variable table of an object: 16 entries and the descriptors they own, in one block whose
// address is that of the first entry (so that freeing the table pointer frees it all).
struct VariableBlock {
  QVAE_GLSLVariable vars[QVAE_GLSL_VARIABLES];
  QVAE_GLSLValue values[QVAE_GLSL_VARIABLES];
};
static_assert(offsetof(VariableBlock, vars) == 0, "the table starts the block");

inline MInt32 QVAE_ViewportWidth(const QVAE_Engine *e) {
  return e->viewport[2] - e->viewport[0];
}
inline MInt32 QVAE_ViewportHeight(const QVAE_Engine *e) {
  return e->viewport[3] - e->viewport[1];
}

// Sets the item's camera and draws it into the bound framebuffer.
MRESULT QVAE_DrawItem(QVAE_Engine *e, QVAE_RenderItem *it);
// A viewport-sized framebuffer record with a colour texture (nothing is left on failure), and
// its release (GL objects, texture and record; the pointer is cleared).
MRESULT QVAE_NewViewportFBO(QVAE_Engine *e, QVGL_FBO **pp);
void QVAE_FreeFBO(QVAE_Engine *e, QVGL_FBO **pp);

// Builds a program from its texts now (the caller owns GL): the GL layer's result.
MRESULT QVAE_BuildProgramNow(QVAE_Engine *e, const QVAE_ProgramSources *src, MInt32 *pKey,
                             MChar *pLog);

// Fills slots 40 (SendGLSLVariable) and 50 (BuildGLSL).
void VQVAE_Glsl_InitInterface(QVAE_Interface *vt);

#endif
