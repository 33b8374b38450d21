// Stereo drawing: the per-frame stereo values of each perspective camera node, the two eye
// passes (into the eyes' framebuffers or straight to the screen) and their composition.
#include <cmath>
#include <cstring>

#include "engine/qvae_offscreen.h"
#include "engine/qvae_offscreen_internal.h"
#include "engine/qvae_renderloop.h"
#include "engine/qvae_step.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvkernel.h"
#include "qvui/qvmem.h"

namespace {

// The compose program: even screen columns from the left eye, odd ones from the right.
const MChar kStereoVertex[] =
    "attribute vec3 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "uniform mat4 u_Projection;\n"
    "uniform mat4 u_View;\n"
    "uniform mat4 u_Model;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_Projection * u_View * u_Model * vec4(a_position, 1.0);\n"
    "  v_texCoord = a_texCoord;\n"
    "}\n";
// For a width of 8, the centre of column 0 has h = 0.0625 * 8 / 2 = 0.25 and takes the left eye;
// column 1 has h = 0.75 and takes the right; column 2 has h = 1.25 and is left again. The choice
// rests on the fraction of h, hence high precision where the GPU offers it.
const MChar kStereoFragment[] =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n"
    "uniform sampler2D u_leftTex;\n"
    "uniform sampler2D u_rightTex;\n"
    "uniform float u_WinWidth;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  float h = v_texCoord.x * u_WinWidth / 2.0;\n"
    "  float x = floor(h);\n"
    "  if (h - x < 0.5)\n"
    "    gl_FragColor = texture2D(u_leftTex, v_texCoord);\n"
    "  else\n"
    "    gl_FragColor = texture2D(u_rightTex, v_texCoord);\n"
    "}\n";

MFloat Dot(const Vector3 &a, const Vector3 &b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Normalised(Vector3 v) {
  const MFloat l = std::sqrt(Dot(v, v));
  // A zero vector is returned unchanged rather than divided by zero.
  if (l > 0.0f) {
    v.x /= l;
    v.y /= l;
    v.z /= l;
  }
  return v;
}
Vector3 Cross(const Vector3 &a, const Vector3 &b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Visits the world positions of an item's vertices (float positions only).
template <typename F>
void ForEachWorldVertex(const QVAE_RenderItem &it, F fn) {
  const MAnimMesh *mesh = it.pMesh;
  const MByte *base = nullptr;
  MInt32 stride = 0;
  const MFloat *m = it.model.m;
  static const MFloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MInt32 count = 0;
  if (it.lBent && it.pBent && it.pBent->pData && it.pBent->lComponents >= 3) {
    // Bent vertices are already in world space.
    base = static_cast<const MByte *>(it.pBent->pData);
    // A stride of 0 means tightly packed floats: 3 components give 12 bytes.
    stride = it.pBent->lStride > 0 ? it.pBent->lStride : it.pBent->lComponents * 4;
    m = kIdentity;
    count = mesh ? mesh->lVertexCount : 0;
  } else if (mesh) {
    const MAnimDataDesc &d = mesh->positions;
    // Other position formats are skipped, so such an item has no influence on the depth range.
    if (d.wComponentType != QVAE_GL_FLOAT || d.lComponentCount < 3) return;
    // With an interleaved buffer the positions are found by offset and pData is not used.
    base = mesh->pInterleaved ? static_cast<const MByte *>(mesh->pInterleaved) + d.uOffset
                              : static_cast<const MByte *>(d.pData);
    stride = d.lStride > 0 ? d.lStride : d.lComponentCount * 4;
    count = mesh->lVertexCount;
  }
  if (!base) return;
  for (MInt32 i = 0; i < count; ++i) {
    MFloat p[3];
    // Copied bytewise because an arbitrary offset or stride need not be aligned for floats.
    std::memcpy(p, base + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof(p));
    // The matrix is column-major, with the translation in elements 12 to 14.
    fn(Vector3{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
               m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
               m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]});
  }
}

// Convergence, eye separation, eye offset and frustum shift of each perspective camera node.
void StereoCameras(QVAE_Engine *e, QVAE_RenderUnit *unit) {
  if (unit->lItemCount <= 0) return;
  const MFloat vw = static_cast<MFloat>(QVAE_ViewportWidth(e));
  const MFloat vh = static_cast<MFloat>(QVAE_ViewportHeight(e));
  const MFloat a = vh != 0.0f ? vw / vh : 1.0f;
  for (QVAE_CameraNode *c = e->pCameras; c; c = c->pNext) {
    if (c->lProjectionType == 1) continue;
    const MFloat *w = c->worldMatrix.m;
    const Vector3 eye{w[12], w[13], w[14]};
    // The camera looks along the negated second column of its world matrix and its up is the
    // negated third. Normalising removes any scale, so the depths below are true distances along
    // the view direction.
    const Vector3 forward = Normalised(Vector3{-w[4], -w[5], -w[6]});
    const Vector3 up = Normalised(Vector3{-w[8], -w[9], -w[10]});
    const Vector3 right = Normalised(Cross(forward, up));
    const MFloat nearD = c->fNear, farD = c->fFar;
    // Half the extent of the near plane. Below an aspect of 1.5 it shrinks in proportion, so 0.75
    // halves it; at exactly 1.5 both forms agree and there is no jump.
    MFloat g = std::tan(c->fFieldOfView / 2.0f) * nearD;
    if (a < 1.5f) g = g / 1.5f * a;
    // Deliberately crossed start values: if no vertex qualifies, mn <= mx fails below and the
    // camera is skipped.
    MFloat mn = 1000000.0f, mx = -1000000.0f;
    for (MInt32 i = 0; i < unit->lItemCount; ++i) {
      const QVAE_RenderItem &it = unit->pItems[i];
      if (!it.pObject || it.hCamera != c || !it.pObject->lVisible) continue;
      if (it.byProjectionMode != 0 && it.byProjectionMode != 2) continue;
      ForEachWorldVertex(it, [&](const Vector3 &v) {
        const MFloat d = Dot(Vector3{v.x - eye.x, v.y - eye.y, v.z - eye.z}, forward);
        // The limits are tested separately, so a vertex in front of the near plane can still set
        // mx and one beyond the far plane can still set mn. With far = 5000, a lone vertex at 6000
        // sets mn only, and the range is rejected.
        if (d > nearD && d < mn) mn = d;
        if (d < farD && d > mx) mx = d;
      });
    }
    // Skipping leaves the node's and its items' earlier values as they were. The tests for zero
    // here and on conv protect the divisions below.
    if (!(mn <= mx && mn <= farD && mx >= nearD) || nearD == 0.0f) continue;
    // Midpoint of the visible depths, moved by the bias as a fraction of the near-far range: near
    // 1, far 1001 and bias 0.1 add 100. The result is then clamped to that range.
    MFloat conv = (mn + mx) / 2.0f + (farD - nearD) * e->fStereoDepthBias;
    if (conv < nearD) conv = nearD;
    if (conv > farD) conv = farD;
    if (conv == 0.0f) continue;
    // With g = 0.5, separation 1, near 1 and conv 1000, sep is 0.5 * 2 * 1000 * 0.035 * 0.5 =
    // 17.5. It grows with conv, while the frustum shift below divides conv out again: 17.5 * 1 /
    // 1000 = 0.0175.
    const MFloat sep = g * 2.0f * e->fStereoSeparation * conv / nearD * 0.035f * 0.5f;
    c->fConvergence = conv;
    c->fEyeSeparation = sep;
    c->eyeOffset[0] = sep * right.x;
    c->eyeOffset[1] = sep * right.y;
    c->eyeOffset[2] = sep * right.z;
    c->fFrustumShift = e->fStereoShift * sep * nearD / conv;
    // The unit's items carry the node's values: drawing reads the items only.
    for (MInt32 i = 0; i < unit->lItemCount; ++i) {
      QVAE_RenderItem &it = unit->pItems[i];
      if (it.hCamera != c) continue;
      std::memcpy(it.eyeOffset, c->eyeOffset, sizeof(it.eyeOffset));
      it.fFrustumShift = c->fFrustumShift;
    }
  }
}

// Draws the items for one eye, 1 for left and -1 for right, leaving out use type 2. A failing item
// does not stop the rest; the first error is returned.
MRESULT DrawEye(QVAE_Engine *e, QVAE_RenderUnit *unit, MFloat sign) {
  MRESULT first = MERR_NONE;
  for (MInt32 i = 0; i < unit->lItemCount; ++i) {
    QVAE_RenderItem *it = &unit->pItems[i];
    if (it->byUseType == 2) continue;
    it->fEyeSign = sign;
    const MRESULT r = QVAE_DrawItem(e, it);
    // Cleared after each draw so that no eye sign stays on the item once the pass is over.
    it->fEyeSign = 0.0f;
    if (r != MERR_NONE && first == MERR_NONE) first = r;
  }
  return first;
}

// Draws the two eye textures into the default framebuffer through the compose program.
MRESULT ComposeEyes(QVAE_Engine *e) {
  MInt32 one = 1;
  e->gl.QVGLOpenglesState(e->hGL, QVGL_CMD_FLUSH, &one);
  // Built on first use and kept by key. A failed build leaves the key at 0, so the next frame
  // tries again.
  if (e->lStereoProgram == 0) {
    QVAE_ProgramSources src = {kStereoVertex, kStereoFragment};
    MInt32 key = 0;
    const MRESULT r = QVAE_BuildProgramNow(e, &src, &key, nullptr);
    if (r != MERR_NONE) return r;
    e->lStereoProgram = key;
  }
  // With the identity matrices set below, these corners are clip coordinates and the quad fills
  // the viewport.
  static const MFloat kPositions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  static const MFloat kTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  static const MUInt16 kIndices[6] = {0, 1, 2, 0, 2, 3};
  MAnimDataDesc uv;
  std::memset(&uv, 0, sizeof(uv));
  uv.wComponentType = QVAE_GL_FLOAT;
  uv.lComponentCount = 2;
  uv.lStride = 8;
  uv.pData = const_cast<MFloat *>(kTexCoords);
  MAnimMesh mesh;
  std::memset(&mesh, 0, sizeof(mesh));
  mesh.lVertexCount = 4;
  mesh.lTriangleCount = 2;
  mesh.indices.wComponentType = QVAE_GL_UNSIGNED_SHORT;
  mesh.indices.lComponentCount = 1;
  mesh.indices.lStride = 2;
  mesh.indices.pData = const_cast<MUInt16 *>(kIndices);
  mesh.positions.wComponentType = QVAE_GL_FLOAT;
  mesh.positions.lComponentCount = 3;
  mesh.positions.lStride = 12;
  mesh.positions.pData = const_cast<MFloat *>(kPositions);
  mesh.lTexCoordSetCount = 1;
  mesh.pTexCoords = &uv;

  // Stack entries that only borrow the eye framebuffers' textures. Like the mesh and the
  // variables, they must stay valid until QVGLProcess returns.
  QVAE_TextureEntry eyes[2];
  std::memset(eyes, 0, sizeof(eyes));
  eyes[0].dwGLName = e->pLeftEyeFBO->colorTexture;
  eyes[1].dwGLName = e->pRightEyeFBO->colorTexture;
  for (QVAE_TextureEntry &t : eyes) {
    t.byState = QVAE_TEX_LOADED;
    t.dwColorID = QVCOLOR_ABGR8888;
    t.lWidth = QVAE_ViewportWidth(e);
    t.lHeight = QVAE_ViewportHeight(e);
  }

  // The temporary variable table: the two samplers and the window width.
  const MInt32 units[2] = {0, 1};
  const MFloat width = static_cast<MFloat>(QVAE_ViewportWidth(e));
  // Each pValue points into this same block, and each pData at units or width, so none of them may
  // go out of scope before the draw.
  VariableBlock vars;
  std::memset(&vars, 0, sizeof(vars));
  const char *names[3] = {"u_leftTex", "u_rightTex", "u_WinWidth"};
  for (int i = 0; i < 3; ++i) {
    QVAE_GLSLVariable &v = vars.vars[i];
    v.byType = QVAE_GLSL_UNIFORM;
    std::strcpy(v.szName, names[i]);
    v.lLocation = -1;
    QVAE_GLSLUniformValue &u = vars.values[i].u.uniform;
    // Type 1 goes with the integer texture units, 0 with the float width. Units 0 and 1 match the
    // item's texture slots, left eye first.
    u.byElementType = i < 2 ? 1 : 0;
    u.byComponents = 1;
    u.lCount = 1;
    u.pData = i < 2 ? static_cast<const MVoid *>(&units[i]) : static_cast<const MVoid *>(&width);
    v.pValue = &vars.values[i];
  }

  QVAE_RenderItem item;
  std::memset(&item, 0, sizeof(item));
  item.fAlphaTest = -1.0f;
  item.pMesh = &mesh;
  QVGLU_LoadIdentityf(&item.model);
  for (MFloat &c : item.color) c = 1.0f;
  item.textures[0].pEntry = &eyes[0];
  item.textures[1].pEntry = &eyes[1];
  item.lUIWidth = QVAE_ViewportWidth(e);
  item.lUIHeight = QVAE_ViewportHeight(e);
  item.lProgramKey = e->lStereoProgram;
  item.pGLSLVars = vars.vars;
  item.lGLSLVarCount = 3;

  // The right eye's framebuffer is still bound from its pass; without this the quad would draw
  // into a texture it is reading.
  e->gl.QVGLBindFBO(e->hGL, 0);
  QVGL_Context *ctx = e->hGL;
  QVGLU_LoadIdentityf(&ctx->viewMatrix);
  QVGLU_LoadIdentityf(&ctx->projectionMatrix);
  // The context's matrices were just overwritten and no longer belong to any camera node, so the
  // remembered node is dropped.
  ctx->hLastCameraNode = nullptr;
  return e->gl.QVGLProcess(ctx, &item);
}

}  // namespace

// Draws both eyes and presents once. Past the parameter check every return leaves the unit as
// drawn, errors included, and the frame is counted even if drawing fails.
MRESULT QVAE_RenderReal3DScene(QVAE_Engine *e, QVAE_RenderUnit *unit) {
  if (!e || !unit || !e->hGL) return MERR_INVALID_PARAM;
  unit->byState = QVAE_UNIT_DRAWING;
  ++e->lFramesDrawn;
  const MUInt32 start = MGetCurTimeStamp();
  if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
  e->gl.QVGLBindFBO(e->hGL, 0);
  e->gl.QVGLClear(e->hGL, nullptr);
  // Must precede both passes, since it writes the eye offset and frustum shift into the items they
  // draw.
  StereoCameras(e, unit);

  MRESULT r = MERR_NONE;
  const MUInt8 mode = e->byStereoMode;
  if (mode == 1) {
    // Returns before any eye is drawn, and without presenting or limiting the frame rate.
    if (!e->pLeftEyeFBO || !e->pRightEyeFBO) {
      unit->byState = QVAE_UNIT_DRAWN;
      return MERR_BAD_STATE;
    }
    e->gl.QVGLBindFBO(e->hGL, e->pLeftEyeFBO->frameBuffer);
    e->gl.QVGLClear(e->hGL, nullptr);
    r = DrawEye(e, unit, 1.0f);
    e->gl.QVGLBindFBO(e->hGL, e->pRightEyeFBO->frameBuffer);
    e->gl.QVGLClear(e->hGL, nullptr);
    const MRESULT r2 = DrawEye(e, unit, -1.0f);
    if (r == MERR_NONE) r = r2;
    // Composed even when an eye pass failed; r keeps the earliest error.
    const MRESULT r3 = ComposeEyes(e);
    if (r == MERR_NONE) r = r3;
  } else {
    // Both passes go into the framebuffer cleared above, with no clear between them.
    r = DrawEye(e, unit, 1.0f);
    const MRESULT r2 = DrawEye(e, unit, -1.0f);
    if (r == MERR_NONE) r = r2;
    if (mode != 2) {
      unit->byState = QVAE_UNIT_DRAWN;
      return MERR_INVALID_PARAM;
    }
  }
  const MRESULT d = e->gl.QVGLDraw(e->hGL);
  if (r == MERR_NONE) r = d;
  QVAE_MaxFPSLimit(e, start);
  unit->byState = QVAE_UNIT_DRAWN;
  return r;
}

MRESULT QVAE_SetStereoMode(QVAE_Engine *e, MUInt8 mode) {
  if (!e || !e->hGL) return MERR_INVALID_PARAM;
  QVAE_LockState(e);
  MUInt8 m = mode;
  // The layer is asked first: if it refuses, the engine's mode and framebuffers stay unchanged.
  // The command takes a pointer, hence the local copy, which is reused below to switch the layer
  // back off.
  MRESULT r = e->gl.QVGLOpenglesState(e->hGL, QVGL_CMD_STEREO, &m);
  if (r != MERR_NONE) {
    QVAE_UnlockState(e);
    return r;
  }
  e->byStereoMode = mode;
  if (mode != 0) {
    // Every switch to a non-zero mode resets these values, so custom settings must be applied
    // afterwards.
    e->fStereoSeparation = 1.0f;
    e->fStereoShift = 1.0f;
    e->fStereoDepthBias = 0.0f;
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    // Existing framebuffers are kept, so going from one stereo mode to another allocates nothing
    // new. The right one is not attempted if the left one failed.
    if (!e->pLeftEyeFBO) r = QVAE_NewViewportFBO(e, &e->pLeftEyeFBO);
    if (r == MERR_NONE && !e->pRightEyeFBO) r = QVAE_NewViewportFBO(e, &e->pRightEyeFBO);
    e->gl.QVGLBindFBO(e->hGL, 0);
    if (r != MERR_NONE) {
      // Both are released, even one that existed before this call, so a failure never leaves a
      // single eye behind.
      QVAE_FreeFBO(e, &e->pLeftEyeFBO);
      QVAE_FreeFBO(e, &e->pRightEyeFBO);
      // Without its framebuffers stereo cannot be drawn: it stays off.
      m = 0;
      // The result is not stored, so the caller gets the allocation error.
      e->gl.QVGLOpenglesState(e->hGL, QVGL_CMD_STEREO, &m);
      e->byStereoMode = 0;
    }
  } else {
    // GL objects are deleted in the current context, so ours must be current before the
    // framebuffers are freed.
    if (e->gl.QVGLMakeCurrent) e->gl.QVGLMakeCurrent(e->hGL);
    QVAE_FreeFBO(e, &e->pLeftEyeFBO);
    QVAE_FreeFBO(e, &e->pRightEyeFBO);
  }
  QVAE_UnlockState(e);
  return r;
}
