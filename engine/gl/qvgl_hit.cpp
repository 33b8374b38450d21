// Hit testing on the CPU: each render item's triangles are projected with the item's camera and
// the point is tested against them in normalised device coordinates. The best hit of a pass is
// kept in the context until QVGLHitTest hands it over.
#include <cmath>
#include <cstring>

#include "engine/gl/qvgl.h"
#include "engine/gl/qvgl_internal.h"
#include "engine/gl/qvgl_records.h"
#include "qvui/qvmem.h"

namespace {

constexpr MUInt16 kGLFloat = 0x1406;
// Twice the NDC area below which a triangle counts as degenerate: far below one pixel of any
// screen, far above rounding noise of collinear points.
constexpr MFloat kMinDoubleArea = 1e-9f;

inline MFloat s_Cross(MFloat ax, MFloat ay, MFloat bx, MFloat by) {
  return ax * by - ay * bx;
}

inline bool s_Opposite(MFloat a, MFloat b) {
  return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f);
}

// Projects the mesh's vertices into the context's buffer; false when the item cannot be tested.
bool s_Project(QVGL_Context *ctx, const QVAE_RenderItem *it, const Matrix_16 &mvp) {
  const MAnimMesh *mesh = it->pMesh;
  const MAnimDataDesc &d = mesh->positions;
  const MByte *base = mesh->pInterleaved
                          ? static_cast<const MByte *>(mesh->pInterleaved) + d.uOffset
                          : static_cast<const MByte *>(d.pData);
  if (!base || mesh->lVertexCount <= 0 || d.lComponentCount < 2) return false;
  if (d.wComponentType != kGLFloat && d.wComponentType != 0) return false;
  const MInt32 comps = d.lComponentCount >= 3 ? 3 : 2;
  // A stride of 0 means tightly packed, as for GL's attribute arrays.
  const MInt32 step = d.lStride > 0 ? (d.lStride & ~3) : d.lComponentCount * 4;
  if (step < comps * 4) return false;
  const MUInt64 need = static_cast<MUInt64>(mesh->lVertexCount) * 12u;
  if (need > 0x7FFFFFFFu) return false;
  if (ctx->hitBufferBytes < need) {
    MMemFree(nullptr, ctx->pHitBuffer);
    ctx->pHitBuffer = static_cast<MFloat *>(MMemAlloc(nullptr, static_cast<MDWord>(need)));
    ctx->hitBufferBytes = ctx->pHitBuffer ? static_cast<MUInt32>(need) : 0;
    if (!ctx->pHitBuffer) return false;
  }
  MFloat *out = ctx->pHitBuffer;
  for (MInt32 i = 0; i < mesh->lVertexCount; ++i, out += 3) {
    MFloat p[3] = {0, 0, 0};
    std::memcpy(p, base + static_cast<size_t>(i) * static_cast<size_t>(step),
                static_cast<size_t>(comps) * 4u);
    const Vector4 v = {p[0], p[1], p[2], 1.0f};
    Vector4 c;
    Matrix16MultiplyVector4(&mvp, &v, &c);
    out[0] = c.x / c.w;
    out[1] = c.y / c.w;
    out[2] = c.z / c.w;
  }
  return true;
}

}  // namespace

MRESULT QVGLHitSetCamera(QVGL_Context *pContext, MVoid *pItem) {
  if (!pContext || !pItem) return 0;
  const auto *it = static_cast<const QVAE_RenderItem *>(pItem);
  MFloat w = 0, h = 0;
  if (!QVGL_HalfExtents(it, &w, &h)) return 0;
  QVGLU_Frustum(-w, w, -h, h, it->fNear, it->fFar, &pContext->projectionMatrix);
  QVGLU_LookAtf(&it->eye, &it->target, &it->up, &pContext->viewMatrix);
  // The draw's remembered camera no longer matches the matrices.
  pContext->hLastCameraNode = nullptr;
  return 0;
}

MRESULT QVGLHitProcess(QVGL_Context *pContext, MVoid *pItem, const MPOINT *pPoint) {
  if (!pContext || !pItem || !pPoint) return QVGL_ERR_NULL_ARG;
  const auto *it = static_cast<const QVAE_RenderItem *>(pItem);
  const MAnimMesh *mesh = it->pMesh;
  if (!mesh) return QVGL_ERR_NULL_ARG;
  if (it->color[3] > -1e-6f && it->color[3] < 1e-6f) return 0;
  const MInt32 x = pPoint->x, y = pPoint->y;
  if (it->lCropEnabled == 1 &&
      (x < it->cropRect[0] || x > it->cropRect[2] || y < it->cropRect[3] || y > it->cropRect[1]))
    return 0;

  const MInt64 x0 = static_cast<MInt64>(pContext->viewport[0]) + it->lOffsetX;
  const MInt64 y0 = static_cast<MInt64>(pContext->viewport[3]) + it->lOffsetY;
  const MInt64 w = static_cast<MInt64>(pContext->viewport[2]) - pContext->viewport[0];
  const MInt64 h = static_cast<MInt64>(pContext->viewport[1]) - pContext->viewport[3];
  if (w <= 0 || h <= 0) return 0;
  const MFloat px = 2.0f * static_cast<MFloat>(x - x0 - w / 2) / static_cast<MFloat>(w);
  const MFloat py = 2.0f * static_cast<MFloat>(y - y0 - h / 2) / static_cast<MFloat>(h);

  const MInt64 g = it->lDepthGroup, G = pContext->hitBestGroup;
  if (g < G) return 0;  // a lower group never beats the best hit
  const bool newGroup = g > G;
  const auto *indices = static_cast<const MByte *>(mesh->indices.pData);
  if (!indices || mesh->lTriangleCount <= 0) return 0;
  Matrix_16 mvp;
  matmul(&mvp, &pContext->projectionMatrix, &pContext->viewMatrix);
  matmul(&mvp, &mvp, &it->model);
  if (!s_Project(pContext, it, mvp)) return 0;

  const MFloat *v = pContext->pHitBuffer;
  const MInt32 V = mesh->lVertexCount;
  const bool perspective = it->byProjectionMode == 0 || it->byProjectionMode == 2;
  const bool aligned = it->byProjectionMode == 1 || it->byProjectionMode == 3;
  bool won = false;
  for (MInt32 t = 0; t < mesh->lTriangleCount; ++t) {
    MUInt16 idx[3];
    std::memcpy(idx, indices + static_cast<size_t>(t) * 6u, sizeof(idx));
    if (idx[0] >= V || idx[1] >= V || idx[2] >= V) continue;
    const MFloat *A = v + idx[0] * 3, *B = v + idx[1] * 3, *C = v + idx[2] * 3;
    // Strict ranges also refuse NaN (a vertex at w = 0).
    if (!(A[2] > -1.0f && A[2] < 1.0f && B[2] > -1.0f && B[2] < 1.0f && C[2] > -1.0f &&
          C[2] < 1.0f))
      continue;
    if (!std::isfinite(A[0]) || !std::isfinite(A[1]) || !std::isfinite(B[0]) ||
        !std::isfinite(B[1]) || !std::isfinite(C[0]) || !std::isfinite(C[1]))
      continue;
    const MFloat ax = A[0] - px, ay = A[1] - py, bx = B[0] - px, by = B[1] - py;
    const MFloat cx = C[0] - px, cy = C[1] - py;
    const MFloat e1 = s_Cross(ax, ay, bx, by);
    const MFloat e2 = s_Cross(bx, by, cx, cy);
    const MFloat e3 = s_Cross(cx, cy, ax, ay);
    // A triangle of (nearly) no area covers no point; its depth would be 0 / 0.
    const MFloat sum = e1 + e2 + e3;
    if (!(std::fabs(sum) > kMinDoubleArea)) continue;
    if (s_Opposite(e1, e2) || s_Opposite(e2, e3) || s_Opposite(e3, e1)) continue;
    const MFloat z = (A[2] * e2 + B[2] * e3 + C[2] * e1) / sum;
    // Below -1 is in front of the near plane; NaN never becomes a depth.
    if (!(z >= -1.0f)) continue;
    if (newGroup) {
      // The first group above the best one wins outright; its own triangles keep the nearest
      // depth for the items of the group that follow.
      if (perspective && (!won || pContext->hitBestDepth > z)) pContext->hitBestDepth = z;
      won = true;
    } else if (aligned) {
      won = true;
    } else if (perspective && pContext->hitBestDepth > z) {
      pContext->hitBestDepth = z;
      won = true;
    }
  }
  if (won) {
    pContext->hitBestGroup = static_cast<MUInt32>(g);
    pContext->hitBestObject = it->pObject;
  }
  return 0;
}

MRESULT QVGLHitTest(QVGL_Context *pContext, MHandle *phObject) {
  if (!pContext || !phObject) return QVGL_ERR_NULL_ARG;
  *phObject = pContext->hitBestObject;
  pContext->hitBestDepth = QVGL_HIT_DEPTH_START;
  pContext->hitBestGroup = 0;
  pContext->hitBestObject = nullptr;
  return 0;
}
