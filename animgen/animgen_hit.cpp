// Hit generator (0xFE0009): turns and moves one object's camera so that it looks squarely at the
// object and the object's quad just fills the render screen. The object's four screen corners
// span the plane the camera faces; the change from the camera's current pose to the new one is
// the last key of a camera-node list.
#include <initializer_list>

#include "animgen/animgen_keyframe.h"
#include "qvui/qvmem.h"

namespace {

constexpr MFloat kCornerWeight = 800.0f;
constexpr double kNoCorner = 2147483648.0;

// The hit generator's own tolerance: |v| < 0.01.
bool NearZero(MFloat v) {
  return std::fabs(static_cast<double>(v)) < 0.01;
}

void Unit(MFloat *v) {
  V3DNormalize(v);
}

// Column 0 of the new camera matrix from its columns 1 {X1, Y1, Z1} and 2 {X2, Y2, Z2}; false
// when no orientation candidate fits.
bool ColumnZero(const MFloat *c1, const MFloat *c2, MFloat *c0) {
  const MFloat X1 = c1[0], Y1 = c1[1], Z1 = c1[2], X2 = c2[0], Y2 = c2[1], Z2 = c2[2];
  if (IsFloatZero(Z1) && IsFloatZero(Z2)) {
    c0[0] = 0, c0[1] = 0, c0[2] = X1 * Y2 > 0 ? 1.0f : -1.0f;
    return true;
  }
  if (IsFloatZero(Z1)) {
    c0[0] = Z2 * Y1, c0[1] = -Z2 * X1, c0[2] = IsFloatZero(X1) ? -X2 / Y1 : Y2 / X1;
    return true;
  }
  if (IsFloatZero(Z2)) {
    c0[0] = -Z1 * Y2, c0[1] = Z1 * X2, c0[2] = IsFloatZero(X2) ? X1 / Y2 : -Y1 / X2;
    return true;
  }
  const MFloat angles[2] = {
      static_cast<MFloat>(std::atan2(static_cast<double>(Z1), static_cast<double>(Z2))),
      static_cast<MFloat>(std::atan2(-static_cast<double>(Z1), -static_cast<double>(Z2)))};
  for (int cand = 0; cand < 4; ++cand) {
    const MFloat th = angles[cand / 2];
    const MFloat sign = cand % 2 == 0 ? 1.0f : -1.0f;
    const double sinTh = std::sin(static_cast<double>(th));
    const MFloat s = static_cast<MFloat>(sinTh);
    const MFloat c = static_cast<MFloat>(std::cos(static_cast<double>(th)));
    MFloat a = static_cast<MFloat>(static_cast<double>(Z1) / sinTh);
    if (a > 1.0f) a = 1.0f;
    if (a < -1.0f) a = -1.0f;
    const MFloat phi = static_cast<MFloat>(std::acos(static_cast<double>(a)));
    const MFloat g = static_cast<MFloat>(std::sin(static_cast<double>(sign * phi)));
    const MFloat D1 = s * s * g * g + c * c;
    const MFloat D2 = s * s + g * c * c * g;
    const MFloat A = (s * Y1 * g - c * X1) / D1;
    const MFloat A2 = (c * Y2 * g + s * X2) / D2;
    if (!NearZero(A - A2)) continue;
    const MFloat F = (X1 * s * g + Y1 * c) / D1;
    const MFloat F2 = (X2 * c * g - Y2 * s) / D2;
    if (!NearZero(F - F2)) continue;
    c0[0] = a * F, c0[1] = a * A, c0[2] = -g;
    return true;
  }
  return false;
}

MRESULT s_HIT_Process(AnimGenRecord *rec) {
  // Zero or several objects: no keyframes.
  if (QVAG_GetObjCount(rec) != 1) return MERR_NONE;
  const MHandle target = rec->pObjList->hObject;
  MRESULT r = AnimGenAllocAnimation(rec, ANIMGEN_CLASS_HIT, 1);
  if (r != MERR_NONE) return r;
  KfObject o;
  if ((r = KfLoadObject(rec, target, &o)) != MERR_NONE) return r;
  const MInt32 frames[2] = {0, KfLastFrame(rec)};
  if ((r = KfObjectList(rec, 0, 1, ANIMGEN_KIND_CAMERA, target, 2, frames)) != MERR_NONE) return r;
  const MInt32 count = KfVertexCount(o.mesh);
  if (count == 0) return MERR_INVALID_PARAM;

  // Visible half extents at the target distance; an orthographic camera spans the default
  // rectangle's larger side over 1000 units.
  const AnimGenCameraInfo &c = o.cam;
  const MFloat d = c.fTargetDis;
  const MFloat w =
      static_cast<MFloat>(static_cast<MInt64>(o.defaultRect.right) - o.defaultRect.left);
  const MFloat h =
      static_cast<MFloat>(static_cast<MInt64>(o.defaultRect.bottom) - o.defaultRect.top);
  const MFloat aspect = w / h;
  MFloat hw, hh;
  if (o.camera->lProjectionType == 0) {
    hw = static_cast<MFloat>(static_cast<double>(d) *
                             std::tan(static_cast<double>(o.camera->fFieldOfView / 2.0f)));
    if (aspect >= 1.5f) {
      hh = hw / aspect;
    } else {
      hh = hw / 1.5f;
      hw = aspect * hh;
    }
  } else {
    const MFloat ortho = d * w / 1000.0f;
    if (aspect >= 1.0f)
      hw = ortho, hh = ortho / aspect;
    else
      hw = aspect * ortho, hh = ortho;
  }
  const MFloat RW =
      static_cast<MFloat>(static_cast<MInt64>(o.renderRect.right) - o.renderRect.left);
  const MFloat RH =
      static_cast<MFloat>(static_cast<MInt64>(o.renderRect.bottom) - o.renderRect.top);
  const MFloat l0 = static_cast<MFloat>(o.defaultRect.left) / RW;
  const MFloat wf = static_cast<MFloat>(o.defaultRect.right) / RW - l0;
  const MFloat t0 = static_cast<MFloat>(o.defaultRect.top) / RH;
  const MFloat hf = static_cast<MFloat>(o.defaultRect.bottom) / RH - t0;
  const MFloat Xs = hw / wf, Ys = hh / hf;

  // Screen positions and world points of the vertices.
  const MUInt64 bytes = static_cast<MUInt64>(count) * 5 * sizeof(MFloat);
  if (bytes > 0x7FFFFFFFu) return MERR_NO_MEMORY;
  MFloat *work = static_cast<MFloat *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (!work) return MERR_NO_MEMORY;
  MFloat *sx = work, *sy = work + count, *world = work + 2 * static_cast<size_t>(count);
  MFloat minX = 10000000.0f, minY = 10000000.0f, maxX = -100000000.0f, maxY = -100000000.0f;
  MInt32 j = 0;
  KfForEachVertex(o.mesh, o.world, [&](const MFloat *p) {
    const MFloat rel[3] = {p[0] - c.afEye[0], p[1] - c.afEye[1], p[2] - c.afEye[2]};
    const MFloat k = d / V3DDotV3D(rel, c.afView);
    MFloat g[3];
    for (int a = 0; a < 3; ++a) g[a] = c.afEye[a] + k * rel[a] - c.afTarget[a];
    const MFloat x = V3DDotV3D(g, c.afRight), y = V3DDotV3D(g, c.afUp);
    sx[j] = l0 + wf * ((2.0f * Xs - (Xs - x)) / (2.0f * Xs));
    sy[j] = t0 + hf * ((2.0f * Ys - (Ys + y)) / (2.0f * Ys));
    std::memcpy(world + 3 * static_cast<size_t>(j), p, 3 * sizeof(MFloat));
    if (sx[j] < minX) minX = sx[j];
    if (sx[j] > maxX) maxX = sx[j];
    if (sy[j] < minY) minY = sy[j];
    if (sy[j] > maxY) maxY = sy[j];
    ++j;
  });

  // The four corners: top-left, top-right, bottom-right, bottom-left, each the nearest vertex
  // not taken yet, vertical distances weighed by the aspect.
  const MFloat q = kCornerWeight / rec->fAspect;
  const MFloat cornerX[4] = {minX, maxX, maxX, minX}, cornerY[4] = {minY, minY, maxY, maxY};
  MInt32 found[4] = {-1, -1, -1, -1};
  for (int corner = 0; corner < 4; ++corner) {
    double best = kNoCorner;
    for (MInt32 v = 0; v < count; ++v) {
      bool taken = false;
      for (int p = 0; p < corner; ++p) taken = taken || found[p] == v;
      if (taken) continue;
      const MFloat dx = sx[v] - cornerX[corner], dy = sy[v] - cornerY[corner];
      const MFloat dist = dx * dx * kCornerWeight * kCornerWeight + dy * dy * q * q;
      if (static_cast<double>(dist) < best) {
        best = dist;
        found[corner] = v;
      }
    }
  }
  MFloat TL[3], TR[3], BR[3], BL[3];
  MFloat *pts[4] = {TL, TR, BR, BL};
  bool quad = true;
  for (int corner = 0; corner < 4; ++corner) {
    if (found[corner] < 0) {
      quad = false;
      break;
    }
    std::memcpy(pts[corner], world + 3 * static_cast<size_t>(found[corner]), 3 * sizeof(MFloat));
  }
  MMemFree(nullptr, work);
  if (!quad) return MERR_UNSUPPORTED;

  // The new camera frame in front of the quad's plane.
  MFloat Q[3], V[3], W[3], K[3];
  for (int a = 0; a < 3; ++a) {
    Q[a] = (TR[a] + TL[a] + BL[a] + BR[a]) * 0.25f;
    V[a] = TL[a] - BL[a];
    W[a] = BR[a] - BL[a];
  }
  const MFloat width = GetDisFrom2Point(BL, BR), height = GetDisFrom2Point(TL, BL);
  // Corners that span no quad: a side of zero length, or sides along one line.
  if (!(width > 0.0f) || !(height > 0.0f)) return MERR_UNSUPPORTED;
  Unit(V);
  Unit(W);
  V3DForkV3D(K, W, V);
  if (!(V3DDotV3D(K, K) > 0.0f)) return MERR_UNSUPPORTED;
  const MFloat z = RW / RH <= width / height ? 2.0f * Xs / width : 2.0f * Ys / height;
  const MFloat e = d / z;
  Matrix_16 m{};
  for (int a = 0; a < 3; ++a) {
    const MFloat eye = Q[a] + e * K[a], tgt = Q[a] + (e - d) * K[a];
    m.m[4 + a] = eye - tgt;
    m.m[8 + a] = -V[a];
    m.m[12 + a] = eye;
  }
  m.m[15] = 1.0f;
  if (!ColumnZero(&m.m[4], &m.m[8], &m.m[0])) return MERR_UNSUPPORTED;

  S3DMOTIONDATA mo;
  getMotionData(&m, &mo);
  for (MFloat *angle : {&mo.fRotateX, &mo.fRotateY, &mo.fRotateZ})
    if (*angle > 180.0f) *angle -= 360.0f;
  const S3DMOTIONDATA &cm = o.cameraMotion;
  MFloat *key = KfKey(rec, 0, 1);
  key[0] = mo.fScaleX / cm.fScaleX;
  key[1] = mo.fScaleY / cm.fScaleY;
  key[2] = mo.fScaleZ / cm.fScaleZ;
  key[3] = mo.fRotateX - cm.fRotateX;
  key[4] = mo.fRotateY - cm.fRotateY;
  key[5] = mo.fRotateZ - cm.fRotateZ;
  key[6] = mo.fTransX - cm.fTransX;
  key[7] = mo.fTransY - cm.fTransY;
  key[8] = mo.fTransZ - cm.fTransZ;
  return MERR_NONE;
}

// Hit has no properties of its own.
MRESULT s_HIT_SetClassProp(AnimGenRecord *, MDWord, MVoid *, MDWord) {
  return MERR_NONE;
}

MVoid VHIT_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_HIT, s_HIT_Process, s_HIT_SetClassProp>(t);
}

}  // namespace

MRESULT ANIMGEN_CreateHT(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VHIT_InitInterface);
}
