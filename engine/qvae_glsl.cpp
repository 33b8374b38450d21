// Programs built from shader text and their variables: BuildGLSL (slot 50) builds on the thread
// that owns GL (posting the job in the asynchronous mode), SendGLSLVariable (slot 40) keeps up to
// 16 named variables per object with their own copies of the value descriptors.
#include <cmath>
#include <cstring>

#include "engine/qvae_offscreen.h"
#include "engine/qvae_offscreen_internal.h"
#include "engine/qvae_renderloop.h"
#include "engine/qvae_step.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

// Builds in the calling thread, so that thread must be allowed to use GL. The context is made
// current first when the layer supplies that entry. Without a log buffer the size passed is 0.
MRESULT QVAE_BuildProgramNow(QVAE_Engine *e, const QVAE_ProgramSources *src, MInt32 *pKey,
                             MChar *pLog) {
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
  QVGL_ShaderTexts texts;
  texts.pVertex = src->pVertex;
  texts.pFragment = src->pFragment;
  return e->gl.QVGLBuildGLSL(e->hGL, &texts, pKey, pLog, pLog ? QVAE_GLSL_LOG_SIZE : 0);
}

// In the synchronous mode the build runs right here and its own result is returned. Otherwise the
// pointers are posted in the engine, and the caller's buffers must stay valid until this returns.
static MRESULT s_QVAE_BuildGLSL(MHandle hEngine, const QVAE_ProgramSources *src, MInt32 *pKey,
                                MChar *pLog) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  if (!e || !src || !src->pVertex || !src->pFragment || !pKey) return MERR_INVALID_PARAM;
  if (!e->hGL) return MERR_BAD_STATE;
  if (e->lSynchronous) return QVAE_BuildProgramNow(e, src, pKey, pLog);
  QVAE_LockState(e);
  // Tested under the same lock that posts the job, so nothing is posted once the loop is seen to
  // have ended.
  if (QVAE_RenderLoopEnded(e)) {
    QVAE_UnlockState(e);
    return MERR_BAD_STATE;
  }
  e->pGLSLSources = const_cast<QVAE_ProgramSources *>(src);
  e->plGLSLKey = pKey;
  e->pGLSLLog = pLog;
  QVAE_UnlockState(e);
  QVAE_WaitGLJob(e);
  QVAE_LockState(e);
  // A pointer still set after the wait means the job was not taken, which gives MERR_UNKNOWN.
  const MRESULT r = e->pGLSLSources ? MERR_UNKNOWN : MERR_NONE;
  // A job still posted is withdrawn: the caller's buffers are not to be touched after return.
  e->pGLSLSources = nullptr;
  e->plGLSLKey = nullptr;
  e->pGLSLLog = nullptr;
  QVAE_UnlockState(e);
  return r;
}

static MRESULT s_QVAE_SendGLSLVariable(MHandle hEngine, QVAE_Object hObject, MInt32 type,
                                       const MChar *pName, const QVAE_GLSLValue *pValue) {
  QVAE_Engine *e = QVAE_FromHandle(hEngine);
  QVAE_ObjectRec *o = hObject;
  if (!e || !o || !pName || o->lProgramKey == 0) return MERR_INVALID_PARAM;
  // Accepts names of at most QVAE_GLSL_NAME_MAX characters; the search range has one more byte for
  // the terminator.
  const void *nul = std::memchr(pName, 0, QVAE_GLSL_NAME_MAX + 1);
  if (!nul) return MERR_INVALID_PARAM;
  const size_t len = static_cast<const MChar *>(nul) - pName;
  const bool described = type >= QVAE_GLSL_UNIFORM && type <= QVAE_GLSL_ATTRIBUTE;
  // The type is kept in one byte: 256 would be stored as 0 and never match its own entry again.
  if (type < 0 || type > 0xFF) return MERR_INVALID_PARAM;
  if (described && !pValue) return MERR_INVALID_PARAM;

  QVAE_LockState(e);
  auto *block = reinterpret_cast<VariableBlock *>(o->pGLSLVars);
  if (!block) {
    block = static_cast<VariableBlock *>(MMemAlloc(nullptr, sizeof(VariableBlock)));
    if (!block) {
      QVAE_UnlockState(e);
      return MERR_NO_MEMORY;
    }
    MMemSet(block, 0, sizeof(*block));
    // The object keeps the address of vars, and the cast above turns it back into the block, so
    // vars must stay the first member of VariableBlock.
    o->pGLSLVars = block->vars;
    o->lGLSLVarCount = 0;
  }
  MInt32 index = -1;
  for (MInt32 i = 0; i < o->lGLSLVarCount; ++i) {
    const QVAE_GLSLVariable &v = block->vars[i];
    // Type and name together identify a variable, so one name sent under two types takes two
    // entries.
    if (v.byType == type && std::strcmp(v.szName, pName) == 0) index = i;
  }
  if (index < 0) {
    // A full table refuses new variables only; those already in it can still be updated.
    if (o->lGLSLVarCount >= QVAE_GLSL_VARIABLES) {
      QVAE_UnlockState(e);
      return MERR_INVALID_PARAM;
    }
    index = o->lGLSLVarCount++;
  }
  QVAE_GLSLVariable &v = block->vars[index];
  v.byType = static_cast<MUInt8>(type);
  std::memset(v.szName, 0, sizeof(v.szName));
  std::memcpy(v.szName, pName, len);
  v.lLocation = -1;
  // The table's own copy of the descriptor, renewed on every send so that a new value counts.
  QVAE_GLSLValue &d = block->values[index];
  std::memset(&d, 0, sizeof(d));
  if (type == QVAE_GLSL_UNIFORM)
    std::memcpy(&d.u.uniform, pValue, sizeof(d.u.uniform));
  else if (type == QVAE_GLSL_MATRIX)
    std::memcpy(&d.u.matrix, pValue, sizeof(d.u.matrix));
  else if (type == QVAE_GLSL_ATTRIBUTE)
    std::memcpy(&d.u.attrib, pValue, sizeof(d.u.attrib));
  // Points into the block, not at the caller's descriptor. Types outside the described range are
  // stored with no value.
  v.pValue = described ? static_cast<MVoid *>(&d) : nullptr;
  QVAE_UnlockState(e);
  return MERR_NONE;
}

// Sets the locations of all listed objects back to -1, the state a fresh send leaves, while names
// and values stay. It takes no lock itself.
void QVAE_ForgetGLSLLocations(QVAE_Engine *e) {
  if (!e) return;
  for (QVAE_ObjectRec *o = e->pObjectHead; o; o = o->pNext) {
    auto *vars = static_cast<QVAE_GLSLVariable *>(o->pGLSLVars);
    if (!vars) continue;
    for (MInt32 i = 0; i < o->lGLSLVarCount && i < QVAE_GLSL_VARIABLES; ++i) vars[i].lLocation = -1;
  }
}

void VQVAE_Glsl_InitInterface(QVAE_Interface *vt) {
  vt->SendGLSLVariable = s_QVAE_SendGLSLVariable;
  vt->BuildGLSL = s_QVAE_BuildGLSL;
}
