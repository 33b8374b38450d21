// The OpenGL display surface: the engine draws into the window, so locking, flipping and update
// regions have nothing to do.
#include <string.h>

#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uidispsurface.h"

namespace {

// pBlock points at the block inside the same allocation, so a byte copy of this struct would still
// refer to the original's block.
struct SurfaceOpenGL {
  DisplaySurfaceBlock *pBlock;
  MHandle hQvcm;
  DisplaySurfaceBlock block;
};

// The common teardown runs first because it still needs the surface. hQvcm is read from the
// surface as an argument, before the memory that holds it is released.
MRESULT s_QVDispSurfaceOpenGL_Destroy(MHandle surface) {
  VUIDISPSUR_Destroy(surface);
  __UTIL_OBJ_Free(((SurfaceOpenGL *)surface)->hQvcm, surface);
  return 0;
}

MRESULT s_QVDispSurfaceOpenGL_GetTypeID(MHandle surface, MDWord *classId) {
  (void)surface;
  if (!classId) return MERR_INVALID_PARAM;
  *classId = UIDISP_CLASS_SURFACE_GL;
  return 0;
}

MRESULT s_QVDispSurfaceOpenGL_AppendUpdateRegion(MHandle surface, const MRECT *rect) {
  (void)surface;
  (void)rect;
  return 0;
}

MRESULT s_QVDispSurfaceOpenGL_Flip(MHandle surface) {
  (void)surface;
  return 0;
}

// Neither output is written, so after a 0 result the caller's pointers hold what they held before.
// Only a null mask is refused; a null bitmap passes.
MRESULT s_QVDispSurfaceOpenGL_Lock(MHandle surface, MBITMAP **bitmap, MBITMAP **mask) {
  (void)surface;
  (void)bitmap;
  return mask ? 0 : MERR_INVALID_PARAM;
}

MRESULT s_QVDispSurfaceOpenGL_Unlock(MHandle surface) {
  (void)surface;
  return 0;
}

}  // namespace

MRESULT QVDispSurfaceOpenGL_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  SurfaceOpenGL *s =
      (SurfaceOpenGL *)UTIL_MMemAlloc(UIAPP_GetAppFromQVCM(hQvcm), sizeof(SurfaceOpenGL));
  if (!s) return MERR_NO_MEMORY;
  memset(s, 0, sizeof(*s));
  s->pBlock = &s->block;
  s->hQvcm = hQvcm;
  // Set after the memset, which would wipe it.
  s->block.z = -1;
  DisplaySurfaceInterface *vt = &s->block.vt;
  // Fills the table before the six assignments below, so that these entries win over whatever it
  // stores there.
  QVDISPSUR_InitInterface(vt);
  vt->Destroy = s_QVDispSurfaceOpenGL_Destroy;
  vt->GetTypeID = s_QVDispSurfaceOpenGL_GetTypeID;
  vt->AppendUpdateRegion = s_QVDispSurfaceOpenGL_AppendUpdateRegion;
  vt->Flip = s_QVDispSurfaceOpenGL_Flip;
  vt->Lock = s_QVDispSurfaceOpenGL_Lock;
  vt->Unlock = s_QVDispSurfaceOpenGL_Unlock;
  *object = s;
  return 0;
}
