// The shading manager: builds programs from shader text files, attaches them to engine objects
// and sends the values of their variables, repacked into the engine's descriptors.
#include "ui/core/dmshadingmgr.h"

#include <string.h>

#include "engine/qvae_offscreen.h"
#include "platform/ui_alloc.h"
#include "qvui/qverror.h"
#include "qvui/qvstream.h"
#include "ui/core/uiapp.h"

// Every operation here is a thin step between the caller and the engine that is current at the
// time of the call, so nothing about programs or variables is remembered between calls. A build
// loads both texts into temporary buffers, hands them to the engine's function table and frees
// them whatever the engine answers. Attaching writes the resulting key as an object property, and
// sending translates a caller's record into a zeroed engine descriptor. The engine's own result
// codes are returned unchanged.
static_assert(DMSHADING_LOG_SIZE >= QVAE_GLSL_LOG_SIZE, "the log holds what the engine writes");

namespace {

// An engine handle points at an object whose first field is its function table. The handle is
// dereferenced unchecked, so callers test it for null first.
inline const QVAE_Interface *Vt(MHandle engine) {
  return *(const QVAE_Interface **)engine;
}

// The whole file as a zero-terminated text from the UI allocator, or null for a null path, a
// file that does not open, is empty, cannot be held, or reads short.
MChar *ReadText(MHandle app, const MChar *path) {
  if (!path) return MNull;
  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  if (!s) return MNull;
  const MInt32 size = MStreamGetSize(s);
  MChar *text = MNull;
  // size + 1 must fit the allocator's 32-bit request.
  if (size > 0 && (MInt64)size + 1 <= (MInt64)0xFFFFFFFFu) {
    // The extra byte holds the terminator: a file of 100 bytes takes 101.
    text = (MChar *)UTIL_MMemAlloc(app, (MDWord)size + 1);
    if (text && MStreamRead(s, text, size) != size) {
      UTIL_MMemFree(app, text);
      text = MNull;
    }
    if (text) text[size] = 0;
  }
  MStreamClose(s);
  return text;
}

// An out-of-range value becomes 0 instead of an error: Within(4, 1, 4) gives 4, Within(5, 1, 4)
// gives 0. The bounds passed in this file fit a byte, so the cast loses nothing.
inline MUInt8 Within(MInt32 v, MInt32 lo, MInt32 hi) {
  return v >= lo && v <= hi ? (MUInt8)v : 0;
}

}  // namespace

MRESULT DMShading_Create(MHandle app, DMShadingMgr **out) {
  if (!app || !out) return MERR_INVALID_PARAM;
  DMShadingMgr *m = (DMShadingMgr *)UTIL_MMemAlloc(app, sizeof(DMShadingMgr));
  if (!m) return MERR_NO_MEMORY;
  // The block is not zeroed, so a field added to the manager must be set here too.
  m->app = app;
  *out = m;
  return 0;
}

MVoid DMShading_Destroy(DMShadingMgr *mgr) {
  if (mgr) UTIL_MMemFree(mgr->app, mgr);
}

MRESULT DMShading_BuildGLSL(DMShadingMgr *mgr, const DMShading_Paths *paths, MInt32 *programID,
                            MChar *log) {
  if (!mgr) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(mgr->app);
  // Tested before the paths, so a missing engine gives MERR_BAD_STATE even when paths is null.
  if (!engine) return MERR_BAD_STATE;
  if (!paths || !programID) return MERR_INVALID_PARAM;
  MChar *fragment = ReadText(mgr->app, paths->pszFragment);
  MChar *vertex = ReadText(mgr->app, paths->pszVertex);
  MRESULT res = MERR_INVALID_PARAM;
  // One text may have loaded while the other failed; both buffers are therefore released below,
  // outside this test.
  if (vertex && fragment) {
    const QVAE_ProgramSources sources = {vertex, fragment};
    res = Vt(engine)->BuildGLSL(engine, &sources, programID, log);
  }
  UTIL_MMemFree(mgr->app, vertex);
  UTIL_MMemFree(mgr->app, fragment);
  return res;
}

MRESULT DMShading_AttachGLSL(DMShadingMgr *mgr, QVAE_Object object, const MInt32 *programID) {
  if (!mgr || !programID) return MERR_INVALID_PARAM;
  MHandle engine = UIAPP_GetCurQVAE(mgr->app);
  if (!engine) return MERR_INVALID_PARAM;
  MInt32 value = *programID;
  return Vt(engine)->SetObjectProp(engine, object, DMSHADING_PROP_PROGRAM, &value,
                                   (MInt32)sizeof(value));
}

MRESULT DMShading_SendVariable(DMShadingMgr *mgr, QVAE_Object object, MInt32 kind,
                               const MChar *name, const MVoid *record) {
  if (!mgr || !object || !name || !record) return MERR_INVALID_PARAM;
  QVAE_GLSLValue value;
  memset(&value, 0, sizeof(value));
  switch (kind) {
    case DMSHADING_UNIFORM: {
      const DMShading_Uniform *u = (const DMShading_Uniform *)record;
      value.u.uniform.byElementType = Within(u->lType, 0, 1);
      value.u.uniform.byComponents = Within(u->lDimension, 1, 4);
      value.u.uniform.lCount = u->lAmount;
      // The pointer is handed over without copying the values, so they must stay valid during the
      // call.
      value.u.uniform.pData = u->pValues;
      break;
    }
    case DMSHADING_MATRIX: {
      const DMShading_Matrix *m = (const DMShading_Matrix *)record;
      value.u.matrix.bySize = Within(m->lDimension, 2, 4);
      value.u.matrix.lCount = m->lAmount;
      value.u.matrix.pData = m->pValues;
      break;
    }
    case DMSHADING_VECTOR: {
      const DMShading_Vector *v = (const DMShading_Vector *)record;
      value.u.attrib.lComponents = v->lComponents;
      value.u.attrib.lStride = v->lStride;
      value.u.attrib.pData = v->pValues;
      break;
    }
    default:
      return MERR_INVALID_PARAM;
  }
  MHandle engine = UIAPP_GetCurQVAE(mgr->app);
  if (!engine) return MERR_INVALID_PARAM;
  return Vt(engine)->SendGLSLVariable(engine, object, kind, name, &value);
}
