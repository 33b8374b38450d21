// Vector, matrix and camera maths of the generators, and the projection of engine objects
// onto the render screen. Single precision throughout; trigonometry and square roots are the
// double-precision libm functions on widened floats. Kept apart from the engine's own maths:
// the generators convert angles with their own pi and treat tiny angles their own way.
#include <cmath>
#include <cstring>

#include "animgen/animgen_base.h"
#include "animgen/animgen_types.h"

namespace {

// Both angle conversions share this single-precision value, so a half turn in radians inside this
// file is exactly kPi; getMotionData relies on that when it subtracts kPi.
constexpr MFloat kPi = 3.1415927f;

MFloat DegToRad(MFloat deg) {
  return deg * kPi / 180.0f;
}
MFloat RadToDeg(MFloat rad) {
  return rad / kPi * 180.0f;
}

MFloat Sqrt(MFloat x) {
  return static_cast<MFloat>(std::sqrt(static_cast<double>(x)));
}
MFloat Sin(MFloat x) {
  return static_cast<MFloat>(std::sin(static_cast<double>(x)));
}
MFloat Cos(MFloat x) {
  return static_cast<MFloat>(std::cos(static_cast<double>(x)));
}
MFloat Atan2(MFloat y, MFloat x) {
  return static_cast<MFloat>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
// An argument outside [-1, 1] gives NaN, so callers must pass a ratio such as a matrix entry over
// its column length.
MFloat Asin(MFloat x) {
  return static_cast<MFloat>(std::asin(static_cast<double>(x)));
}

// Sine and cosine of an angle in radians; a magnitude below 1e-5 counts as exactly 0.
void SinCos(MFloat rad, MFloat *s, MFloat *c) {
  // The limit is about 0.00057 degrees. Snapping to 0 and 1 keeps near-zero rotations from leaving
  // tiny off-axis entries in the matrices of ConvertMatrix.
  if (std::fabs(static_cast<double>(rad)) < 1e-5) {
    *s = 0.0f;
    *c = 1.0f;
  } else {
    *s = Sin(rad);
    *c = Cos(rad);
  }
}

// A wrapper that lets vectors be returned by value and nested in expressions; its v member is
// handed to the pointer-based V3D functions.
struct Vec {
  MFloat v[3];
};

Vec Sub(const Vec &a, const Vec &b) {
  return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]}};
}
Vec Add(const Vec &a, const Vec &b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]}};
}
Vec Mul(MFloat k, const Vec &a) {
  return {{k * a.v[0], k * a.v[1], k * a.v[2]}};
}
MFloat Dot(const Vec &a, const Vec &b) {
  return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

// The camera frame of a camera matrix: it looks along its negative second axis, with its
// negative third axis up.
struct CameraFrame {
  // After FrameOf, view, up and right have unit length unless an axis of the matrix is zero, and
  // right is view cross up.
  Vec eye, target, view, up, right;
  MFloat distance;
};

// The target lies one second-axis length from the eye, so the camera's Y scale becomes the target
// distance. With no rotation, Y scale 1000 and the eye at the origin, target is (0, -1000, 0),
// view (0, -1, 0), up (0, 0, -1), right (1, 0, 0) and distance 1000.
CameraFrame FrameOf(const Matrix_16 &c) {
  CameraFrame f;
  GetCameraInfo(&c, f.eye.v, f.target.v, f.up.v);
  V3DMinusV3D(f.view.v, f.target.v, f.eye.v);
  f.distance = GetDisFrom2Point(f.target.v, f.eye.v);
  V3DNormalize(f.view.v);
  V3DNormalize(f.up.v);
  // The cross product needs both inputs normalized first; it is not normalized itself and has unit
  // length only because view and up are perpendicular.
  V3DForkV3D(f.right.v, f.view.v, f.up.v);
  return f;
}

// What the generator functions read of one object through the engine accessors.
struct ObjectView {
  // Both records are borrowed from the engine and not freed here. The mesh stays null and world
  // stays zero when LoadObject runs without the mesh.
  const MAnimCamera *camera = nullptr;
  const MAnimMesh *mesh = nullptr;
  Matrix_16 world{};
  CameraFrame frame{};
  MFloat X = 0, Y = 0;  // half extents of the visible area at the target distance
  // Edges of the default rectangle as fractions of the render screen size, followed by the centre
  // of that rectangle.
  MFloat Dl = 0, Dr = 0, Dt = 0, Db = 0, cx = 0, cy = 0;
};

// Reads the object: camera, [mesh, node], default and render rectangles, [world matrix],
// camera matrix, in this order; the first accessor error is returned. A missing accessor or a
// record the engine did not give counts as a bad argument.
MRESULT LoadObject(const AnimGenRecord *rec, MHandle obj, bool withMesh, ObjectView *o) {
  const AnimGenInitInfo &in = rec->info;
  const MHandle eng = in.hEngine;
  MVoid *p = nullptr;
  MRESULT r;
  // The accessors that each load needs are checked before the engine is called at all; the two for
  // the mesh are checked only when a mesh is wanted.
  if (!in.fnGetCamera || !in.fnGetDefaultScreenSize || !in.fnGetRenderScreenSize || !in.fnGetMatrix)
    return MERR_INVALID_PARAM;
  if ((r = in.fnGetCamera(eng, obj, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  o->camera = static_cast<const MAnimCamera *>(p);
  if (withMesh) {
    if (!in.fnGetMesh || !in.fnGetNode) return MERR_INVALID_PARAM;
    // The pointer is cleared before each accessor, so one that reports success without storing
    // anything is caught by the null check instead of passing on the previous record.
    p = nullptr;
    if ((r = in.fnGetMesh(eng, obj, &p)) != MERR_NONE) return r;
    if (!p) return MERR_INVALID_PARAM;
    o->mesh = static_cast<const MAnimMesh *>(p);
    p = nullptr;
    if ((r = in.fnGetNode(eng, obj, &p)) != MERR_NONE) return r;
  }
  MRECT D{}, S{};
  if ((r = in.fnGetDefaultScreenSize(eng, obj, &D)) != MERR_NONE) return r;
  if ((r = in.fnGetRenderScreenSize(eng, &S)) != MERR_NONE) return r;
  if (withMesh) {
    p = nullptr;
    // Selector 0 asks for the object's own motion and selector 1, further down, for the camera's.
    // Both arrive as scale, rotation and translation and must go through ConvertMatrix.
    if ((r = in.fnGetMatrix(eng, obj, 0, &p)) != MERR_NONE) return r;
    if (!p) return MERR_INVALID_PARAM;
    ConvertMatrix(&o->world, static_cast<const S3DMOTIONDATA *>(p));
  }
  p = nullptr;
  if ((r = in.fnGetMatrix(eng, obj, 1, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  Matrix_16 cm;
  ConvertMatrix(&cm, static_cast<const S3DMOTIONDATA *>(p));
  o->frame = FrameOf(cm);

  // View extent at the target distance.
  const MFloat d = o->frame.distance;
  // Widening to 64 bits before subtracting keeps extreme rectangle edges from overflowing a 32-bit
  // difference.
  const MFloat wD = static_cast<MFloat>(static_cast<MInt64>(D.right) - D.left);
  const MFloat hD = static_cast<MFloat>(static_cast<MInt64>(D.bottom) - D.top);
  // Here the half extents grow linearly with distance: at distance 1000 a rectangle of 800 by 600
  // gives X = 800 and Y = 600.
  if (o->camera->lProjectionType != 0) {
    o->X = d * wD / 1000.0f;
    o->Y = d * hD / 1000.0f;
  } else {
    const MFloat aspect = wD / hD;
    // The field of view goes straight into tan, so it is in radians, and it spans the width of a
    // frame whose aspect is at least 1.5.
    o->X = static_cast<MFloat>(static_cast<double>(d) *
                               std::tan(static_cast<double>(o->camera->fFieldOfView / 2.0f)));
    if (aspect >= 1.5f) {
      o->Y = o->X / aspect;
    } else {
      // For narrower frames the height of a 1.5 frame is held and the width shrinks. If the
      // tangent step gave X = 300, aspect 2 yields 300 by 150, while aspect 1 yields 200 by 200.
      // Both branches agree at exactly 1.5, so the extents do not jump there.
      o->Y = o->X / 1.5f;
      o->X = o->Y * aspect;
    }
  }
  const MFloat wS = static_cast<MFloat>(static_cast<MInt64>(S.right) - S.left);
  const MFloat hS = static_cast<MFloat>(static_cast<MInt64>(S.bottom) - S.top);
  // For a screen 640 wide, a default rectangle from 160 to 480 gives Dl = 0.25, Dr = 0.75 and cx =
  // 0.5.
  o->Dl = static_cast<MFloat>(D.left) / wS;
  o->Dr = static_cast<MFloat>(D.right) / wS;
  o->Dt = static_cast<MFloat>(D.top) / hS;
  o->Db = static_cast<MFloat>(D.bottom) / hS;
  o->cx = (o->Dl + o->Dr) / 2.0f;
  o->cy = (o->Dt + o->Db) / 2.0f;
  return MERR_NONE;
}

// Calls fn with the world position of every vertex of the mesh. A mesh without position data,
// with a non-positive vertex count or a stride too small for three floats has no vertices.
template <typename Fn>
void ForEachVertex(const MAnimMesh *mesh, const Matrix_16 &world, Fn fn) {
  if (!mesh || mesh->lVertexCount <= 0) return;
  // Positions sit either at an offset inside the interleaved block, which takes precedence, or in
  // an array of their own.
  const MByte *base = mesh->pInterleaved
                          ? static_cast<const MByte *>(mesh->pInterleaved) + mesh->positions.uOffset
                          : static_cast<const MByte *>(mesh->positions.pData);
  // The stride is rounded down to a multiple of four bytes before the size check: 14 becomes 12
  // and is accepted, 11 becomes 8 and is refused.
  const MInt32 stride = mesh->positions.lStride & ~3;
  if (!base || stride < static_cast<MInt32>(3 * sizeof(MFloat))) return;
  for (MInt32 i = 0; i < mesh->lVertexCount; ++i) {
    Vec p;
    // The copy avoids any alignment demand on the engine's buffer, and multiplying as size_t keeps
    // the offset of a large mesh from overflowing 32 bits.
    std::memcpy(p.v, base + static_cast<size_t>(i) * static_cast<size_t>(stride), sizeof(p.v));
    TransformMatrix(&world, p.v);
    fn(p);
  }
}

// Depths below this are at the eye's plane: such a vertex has no projection.
bool UsableDepth(MFloat depth) {
  // Only the magnitude is tested, so negative depths pass; a NaN depth fails the comparison and is
  // rejected.
  return std::fabs(static_cast<double>(depth)) >= 1e-6;
}

// The projection of a world point onto the target plane: depth factor k and the offsets h and
// v from the target along right and up.
struct Projected {
  MFloat k, h, v;
};

// The ray from the eye through p is stretched until its depth equals d. With the eye at the
// origin, view (0, -1, 0), right (1, 0, 0) and d = 1000, the point (100, -500, 0) has depth 500,
// so k = 2, it lands on (200, -1000, 0) and h = 200. On false, out is left unwritten.
bool Project(const Vec &eye, const Vec &target, const Vec &view, const Vec &up, const Vec &right,
             MFloat d, const Vec &p, Projected *out) {
  const Vec rel = Sub(p, eye);
  const MFloat depth = Dot(rel, view);
  if (!UsableDepth(depth)) return false;
  out->k = d / depth;
  const Vec onPlane = Sub(Add(eye, Mul(out->k, rel)), target);
  out->h = Dot(onPlane, right);
  out->v = Dot(onPlane, up);
  return true;
}

MFloat MeanDepth(const MAnimMesh *mesh, const Matrix_16 &world, const Vec &eye, const Vec &view,
                 MFloat targetDistance) {
  return AnimGenMeanDepth(mesh, &world, eye.v, view.v, targetDistance);
}

// Maps a bound in [0, 1] of the object's area onto the whole screen.
void MapToScreen(MFloat top, MFloat bottom, MFloat left, MFloat right, MFloat Dt, MFloat Db,
                 MFloat Dl, MFloat Dr, AnimGenProjRect *out) {
  // A linear blend without clamping: with Dt = 0.25 and Db = 0.75, a bound of 0.5 maps to 0.5 and
  // one of 1.5 to 1.0, so objects reaching beyond their area keep their true extent.
  out->fTop = Dt + (Db - Dt) * top;
  out->fBottom = Dt + (Db - Dt) * bottom;
  out->fLeft = Dl + (Dr - Dl) * left;
  out->fRight = Dl + (Dr - Dl) * right;
}

// Brings a onto ref + (-range, range) when it is so far off that stepping by 360 would not
// finish (or not change the value at all); angles that are not finite are left alone.
MFloat Reduce(MFloat a, MFloat ref) {
  const double diff = static_cast<double>(a) - static_cast<double>(ref);
  // Differences of up to ten turns are returned unchanged and left to the callers' loops, so
  // ordinary angles get no extra rounding here. For a = 7300 and ref = 10 the difference 7290
  // leaves 90, giving 100.
  if (std::fabs(diff) <= 3600.0) return a;
  return static_cast<MFloat>(static_cast<double>(ref) + std::fmod(diff, 360.0));
}

// Shifts the angle by whole turns until it is within half a turn of ref: 350 against 10 becomes
// -10. A difference of exactly 180 is stepped down and then up again, so it ends above ref.
void NearestAngle(MFloat *a, MFloat ref) {
  if (!std::isfinite(*a) || !std::isfinite(ref)) return;
  MFloat x = Reduce(*a, ref);
  if (x < 0.0f) x += 360.0f;
  // Far from zero a turn may be below the float's resolution: stop when a step changes nothing.
  while (x - ref >= 180.0f && x - 360.0f != x) x -= 360.0f;
  while (x - ref <= -180.0f && x + 360.0f != x) x += 360.0f;
  *a = x;
}

}  // namespace

// Mean depth of the object's vertices along the view direction; the target distance when the
// mean cannot be formed (no vertices, or a mean at the eye's plane).
MFloat AnimGenMeanDepth(const MAnimMesh *mesh, const Matrix_16 *world, const MFloat *eye,
                        const MFloat *view, MFloat targetDistance) {
  const Vec e{{eye[0], eye[1], eye[2]}}, v{{view[0], view[1], view[2]}};
  MFloat sum = 0.0f;
  MInt32 n = 0;
  ForEachVertex(mesh, *world, [&](const Vec &p) {
    // Depths are signed distances along view, so their mean is the depth of the average vertex
    // position. This needs v to have unit length.
    sum += Dot(Sub(p, e), v);
    ++n;
  });
  if (n == 0) return targetDistance;
  const MFloat m = sum / static_cast<MFloat>(n);
  return UsableDepth(m) ? m : targetDistance;
}

// ---- vectors ------------------------------------------------------------------------------------

MFloat *V3DMinusV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB) {
  // With a null argument the output is left as it was. The results are held in locals before the
  // first store, so pOut may be the same array as pA or pB; the other vector functions below
  // follow the same pattern.
  if (!pOut || !pA || !pB) return pOut;
  const MFloat x = pA[0] - pB[0], y = pA[1] - pB[1], z = pA[2] - pB[2];
  pOut[0] = x;
  pOut[1] = y;
  pOut[2] = z;
  return pOut;
}

MFloat *V3DAddV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB) {
  if (!pOut || !pA || !pB) return pOut;
  const MFloat x = pA[0] + pB[0], y = pA[1] + pB[1], z = pA[2] + pB[2];
  pOut[0] = x;
  pOut[1] = y;
  pOut[2] = z;
  return pOut;
}

MFloat *V3DMultik(MFloat *pOut, MFloat k, const MFloat *pV) {
  if (!pOut || !pV) return pOut;
  const MFloat x = k * pV[0], y = k * pV[1], z = k * pV[2];
  pOut[0] = x;
  pOut[1] = y;
  pOut[2] = z;
  return pOut;
}

MFloat *V3DForkV3D(MFloat *pOut, const MFloat *pA, const MFloat *pB) {
  if (!pOut || !pA || !pB) return pOut;
  // The order of the operands sets the sign: swapping pA and pB reverses the result, which would
  // mirror the camera's right vector.
  const MFloat x = pA[1] * pB[2] - pA[2] * pB[1];
  const MFloat y = pA[2] * pB[0] - pA[0] * pB[2];
  const MFloat z = pA[0] * pB[1] - pA[1] * pB[0];
  pOut[0] = x;
  pOut[1] = y;
  pOut[2] = z;
  return pOut;
}

MFloat V3DDotV3D(const MFloat *pA, const MFloat *pB) {
  if (!pA || !pB) return 0.0f;
  return pA[0] * pB[0] + pA[1] * pB[1] + pA[2] * pB[2];
}

MFloat GetDisFrom2Point(const MFloat *pA, const MFloat *pB) {
  if (!pA || !pB) return 0.0f;
  MFloat d[3];
  V3DMinusV3D(d, pA, pB);
  return Sqrt(V3DDotV3D(d, d));
}

MFloat V3DNormalize(MFloat *pV) {
  if (!pV) return 0.0f;
  // A zero vector is left unchanged rather than divided by zero. The return value is the third
  // component after scaling, not the length.
  const MFloat len = Sqrt(V3DDotV3D(pV, pV));
  if (len > 0.0f) {
    pV[0] /= len;
    pV[1] /= len;
    pV[2] /= len;
  }
  return pV[2];
}

MBool IsFloatZero(MFloat x) {
  // Both limits are exclusive, and NaN compares false and so counts as not zero.
  const double d = static_cast<double>(x);
  return (d > -1e-5 && d < 1e-5) ? MTRUE : MFALSE;
}

// ---- matrices and transforms ------------------------------------------------------------------

MFloat TransformMatrix(const Matrix_16 *pM, MFloat *pPoint) {
  if (!pM || !pPoint) return 0.0f;
  // Matrices are stored by columns with the translation in elements 12 to 14. The point is taken
  // as having w = 1 and there is no division by w, so this suits affine matrices only. The point
  // is overwritten, hence the copies of x, y and z.
  const MFloat *m = pM->m;
  const MFloat x = pPoint[0], y = pPoint[1], z = pPoint[2];
  pPoint[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  pPoint[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  pPoint[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
  return pPoint[0];
}

MVoid Matrix_Multiply(Matrix_16 *pOut, const Matrix_16 *pA, const Matrix_16 *pB) {
  if (!pOut || !pA || !pB) return;
  // The product is pA times pB, so a point is transformed by pB first and pA second. Building it
  // in a temporary allows pOut to be one of the inputs.
  Matrix_16 t;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      MFloat s = 0.0f;
      for (int k = 0; k < 4; ++k) s += pA->m[4 * k + r] * pB->m[4 * c + k];
      t.m[4 * c + r] = s;
    }
  }
  *pOut = t;
}

MVoid ConvertMatrix(Matrix_16 *pOut, const S3DMOTIONDATA *pIn) {
  if (!pOut || !pIn) return;
  MFloat sx, cx, sy, cy, sz, cz;
  SinCos(DegToRad(pIn->fRotateX), &sx, &cx);
  SinCos(DegToRad(pIn->fRotateY), &sy, &cy);
  SinCos(DegToRad(pIn->fRotateZ), &sz, &cz);
  MFloat *m = pOut->m;
  // Each column is a rotated axis times its scale, so a point is scaled first, then turned about
  // x, y and z in that order, and finally translated. With scale 2 and 90 degrees about z, (1, 0,
  // 0) goes to about (0, 2, 0). getMotionData and NormalizeMotionData depend on this order.
  m[0] = pIn->fScaleX * (cz * cy);
  m[1] = pIn->fScaleX * (sz * cy);
  m[2] = pIn->fScaleX * -sy;
  m[3] = 0.0f;
  m[4] = pIn->fScaleY * (cz * sy * sx - sz * cx);
  m[5] = pIn->fScaleY * (sz * sy * sx + cz * cx);
  m[6] = pIn->fScaleY * (cy * sx);
  m[7] = 0.0f;
  m[8] = pIn->fScaleZ * (cz * sy * cx + sz * sx);
  m[9] = pIn->fScaleZ * (sz * sy * cx - cz * sx);
  m[10] = pIn->fScaleZ * (cy * cx);
  m[11] = 0.0f;
  m[12] = pIn->fTransX;
  m[13] = pIn->fTransY;
  m[14] = pIn->fTransZ;
  m[15] = 1.0f;
}

MVoid getMotionData(const Matrix_16 *pIn, S3DMOTIONDATA *pOut) {
  if (!pIn || !pOut) return;
  const MFloat *m = pIn->m;
  // For matrices built by ConvertMatrix these sums are all 1, and each scale is simply the length
  // of its column, so it is never negative.
  const MFloat wx = m[3] + m[15], wy = m[7] + m[15], wz = m[11] + m[15];
  const MFloat Sx = Sqrt((m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) / (wx * wx));
  const MFloat Sy = Sqrt((m[4] * m[4] + m[5] * m[5] + m[6] * m[6]) / (wy * wy));
  const MFloat Sz = Sqrt((m[8] * m[8] + m[9] * m[9] + m[10] * m[10]) / (wz * wz));
  pOut->fScaleX = Sx;
  pOut->fScaleY = Sy;
  pOut->fScaleZ = Sz;
  pOut->fTransX = m[12] / m[15];
  pOut->fTransY = m[13] / m[15];
  pOut->fTransZ = m[14] / m[15];

  // Entries divided by their scale are cosines and sines; above this limit the axis is within
  // about 0.26 degrees of the direction tested. The cases are tried in order and set the known
  // angles exactly instead of recovering them from nearly vanishing terms.
  const double kOne = 0.99999;
  MFloat rx, ry, rz;  // radians, except where a right angle is set directly
  bool rxDeg = false, ryDeg = false, rzDeg = false;
  if (m[0] / Sx > kOne) {
    rx = Atan2(m[6] / Sy, m[10] / Sz);
    ry = 0.0f;
    rz = 0.0f;
  } else if (m[1] / Sx > kOne) {
    rx = Atan2(m[6] / Sy, m[10] / Sz);
    ry = 0.0f;
    rz = 90.0f;
    rzDeg = true;
  } else if (m[6] / Sy > kOne) {
    rx = 90.0f;
    rxDeg = true;
    ry = 0.0f;
    rz = Atan2(m[1], m[0]);
  } else if (-m[2] / Sx > kOne) {
    // At y = 90 the x and z turns act about the same axis and only their difference can be
    // recovered. It is put into x and z becomes 0: (30, 90, 10) comes back as about (20, 90, 0).
    rx = Atan2(m[4] / Sy, m[8] / Sz);
    ry = 90.0f;
    ryDeg = true;
    rz = 0.0f;
  } else if (m[2] / Sx > kOne) {
    // At y = -90 the sum of x and z survives, offset by half a turn, which the subtraction
    // removes. For (30, -90, 10) atan2 gives -140 degrees, less 180 is -320, and the wrap below
    // makes it 40; y is reported as 270.
    rx = Atan2(m[4] / Sy, m[8] / Sz) - kPi;
    ry = -90.0f;
    ryDeg = true;
    rz = 0.0f;
  } else {
    rx = Atan2(m[6] / Sy, m[10] / Sz);
    // The arcsine keeps y within 90 degrees of zero, so a larger turn returns as an equivalent
    // triple: (0, 120, 0) comes back as about (180, 60, 180).
    ry = -Asin(m[2] / Sx);
    rz = Atan2(m[1], m[0]);
  }
  MFloat deg[3] = {rxDeg ? rx : RadToDeg(rx), ryDeg ? ry : RadToDeg(ry), rzDeg ? rz : RadToDeg(rz)};
  // One added turn is enough, because the lowest value possible is about -360, from the case that
  // subtracts kPi.
  for (MFloat &a : deg)
    if (a < 0.0f) a += 360.0f;
  pOut->fRotateX = deg[0];
  pOut->fRotateY = deg[1];
  pOut->fRotateZ = deg[2];
}

MVoid getMatrixDirectly4R(Matrix_16 *pOut, const MFloat *pAxisRotation) {
  if (!pOut || !pAxisRotation) return;
  // The input is seven floats: the angle in degrees, the axis, then a point the axis passes
  // through. The axis must already have unit length, since it is not normalized here.
  const MFloat a = DegToRad(pAxisRotation[0]);
  const MFloat x = pAxisRotation[1], y = pAxisRotation[2], z = pAxisRotation[3];
  const MFloat px = pAxisRotation[4], py = pAxisRotation[5], pz = pAxisRotation[6];
  const MFloat c = Cos(a), s = Sin(a), t = 1.0f - c;
  MFloat *m = pOut->m;
  m[0] = t * x * x + c;
  m[4] = t * x * y - s * z;
  m[8] = t * x * z + s * y;
  m[1] = t * x * y + s * z;
  m[5] = t * y * y + c;
  m[9] = t * y * z - s * x;
  m[2] = t * x * z - s * y;
  m[6] = t * y * z + s * x;
  m[10] = t * z * z + c;
  m[3] = m[7] = m[11] = 0.0f;
  // The translation is the point minus its rotated image, which keeps points on the axis in place.
  // For 90 degrees about z through (1, 0, 0) the image is (0, 1, 0), so the translation is (1, -1,
  // 0).
  m[12] = px - (m[0] * px + m[4] * py + m[8] * pz);
  m[13] = py - (m[1] * px + m[5] * py + m[9] * pz);
  m[14] = pz - (m[2] * px + m[6] * py + m[10] * pz);
  m[15] = 1.0f;
}

MVoid MotionAdd(S3DMOTIONDATA *pOut, const S3DMOTIONDATA *pA, const S3DMOTIONDATA *pB) {
  if (!pOut || !pA || !pB) return;
  // Fields are combined one by one, scales multiplied and angles and offsets added, which in
  // general differs from multiplying the two matrices. The local result lets pOut be pA or pB.
  S3DMOTIONDATA r;
  r.fScaleX = pA->fScaleX * pB->fScaleX;
  r.fScaleY = pA->fScaleY * pB->fScaleY;
  r.fScaleZ = pA->fScaleZ * pB->fScaleZ;
  r.fRotateX = pA->fRotateX + pB->fRotateX;
  r.fRotateY = pA->fRotateY + pB->fRotateY;
  r.fRotateZ = pA->fRotateZ + pB->fRotateZ;
  r.fTransX = pA->fTransX + pB->fTransX;
  r.fTransY = pA->fTransY + pB->fTransY;
  r.fTransZ = pA->fTransZ + pB->fTransZ;
  *pOut = r;
}

MVoid NormalizeMotionData(S3DMOTIONDATA *pM, const S3DMOTIONDATA *pRef) {
  if (!pM || !pRef) return;
  // Rewrites the angles as the equivalent triple close to pRef, so that the values do not jump
  // between the two. Scale and translation are untouched, and the fields are stored only at the
  // end, after pRef has been read for the last time.
  MFloat rx = pM->fRotateX, ry = pM->fRotateY, rz = pM->fRotateZ;
  const MFloat ax = pRef->fRotateX;
  if (std::isfinite(rx) && std::isfinite(ax)) {
    // Whole turns of rx change nothing; only the last half turns flip y and z.
    rx = Reduce(rx, ax);
    // Turning x by half a turn is the same rotation with z turned by half a turn and y
    // mirrored about 90.
    // As in NearestAngle, a half turn below the float's resolution ends the stepping.
    while (rx - ax >= 90.0f && rx - 180.0f != rx) {
      // All three angles must change together to keep the rotation. Against a reference of zeros,
      // (170, 10, 0) becomes (-10, 170, -180), and the NearestAngle calls then turn z into 180.
      rx -= 180.0f;
      rz -= 180.0f;
      ry = 180.0f - ry;
    }
    // A difference of exactly 90 is stepped down by the first loop and back up by this one, which
    // also restores y and z apart from whole turns.
    while (rx - ax <= -90.0f && rx + 180.0f != rx) {
      rx += 180.0f;
      rz += 180.0f;
      ry = 180.0f - ry;
    }
  }
  NearestAngle(&rx, ax);
  NearestAngle(&ry, pRef->fRotateY);
  NearestAngle(&rz, pRef->fRotateZ);
  pM->fRotateX = rx;
  pM->fRotateY = ry;
  pM->fRotateZ = rz;
}

// ---- camera -------------------------------------------------------------------------------------

MVoid GetCameraInfo(const Matrix_16 *pC, MFloat *pEye, MFloat *pSecond, MFloat *pThird) {
  if (!pC || !pEye || !pSecond || !pThird) return;
  const MFloat *c = pC->m;
  pEye[0] = c[12];
  pEye[1] = c[13];
  pEye[2] = c[14];
  // The second axis is used at its full length, not normalized, because that length carries the
  // target distance.
  pSecond[0] = pEye[0] - c[4];
  pSecond[1] = pEye[1] - c[5];
  pSecond[2] = pEye[2] - c[6];
  pThird[0] = -c[8];
  pThird[1] = -c[9];
  pThird[2] = -c[10];
}

MVoid GetCameraNormal(const Matrix_16 *pC, MFloat *pView, MFloat *pUp, MFloat *pRight) {
  if (!pC || !pView || !pUp || !pRight) return;
  // Going through FrameOf gives the same unit vectors that LoadObject uses for the projections.
  const CameraFrame f = FrameOf(*pC);
  std::memcpy(pView, f.view.v, sizeof(f.view.v));
  std::memcpy(pUp, f.up.v, sizeof(f.up.v));
  std::memcpy(pRight, f.right.v, sizeof(f.right.v));
}

// ---- generator functions ----------------------------------------------------------------------

MRESULT QVAG_GetObjCameraInfo(const AnimGenRecord *pRec, MHandle hObject,
                              AnimGenCameraInfo *pInfo) {
  if (!pRec || !pInfo) return MERR_INVALID_PARAM;
  ObjectView o;
  const MRESULT r = LoadObject(pRec, hObject, false, &o);
  // The caller's structure is written only after the whole load has succeeded, so an error leaves
  // it unchanged.
  if (r != MERR_NONE) return r;
  AnimGenCameraInfo &c = *pInfo;
  c.fNear = o.camera->fNear;
  std::memcpy(c.afEye, o.frame.eye.v, sizeof(c.afEye));
  std::memcpy(c.afTarget, o.frame.target.v, sizeof(c.afTarget));
  std::memcpy(c.afView, o.frame.view.v, sizeof(c.afView));
  std::memcpy(c.afUp, o.frame.up.v, sizeof(c.afUp));
  std::memcpy(c.afRight, o.frame.right.v, sizeof(c.afRight));
  c.fTargetDis = o.frame.distance;
  c.fViewX = o.X;
  c.fViewY = o.Y;
  // Dividing by the share of the screen the object's area covers extends the half extent to the
  // whole screen: a view half width of 200 over half the screen gives 400.
  c.fScreenX = o.X / (o.Dr - o.Dl);
  c.fScreenY = o.Y / (o.Db - o.Dt);
  c.fDt = o.Dt;
  c.fDb = o.Db;
  c.fDr = o.Dr;
  c.fDl = o.Dl;
  c.fCx = o.cx;
  c.fCy = o.cy;
  return MERR_NONE;
}

MRESULT QVAG_GetObjCameraProj(const AnimGenRecord *pRec, MHandle hObject, AnimGenProjRect *pRect) {
  if (!pRec || !pRect) return MERR_INVALID_PARAM;
  *pRect = AnimGenProjRect{0.0f, 1.0f, 1.0f, 0.0f};
  // Without an object the default rectangle just stored is the answer. It also stays in place when
  // loading fails.
  if (!hObject) return MERR_NONE;
  ObjectView o;
  const MRESULT r = LoadObject(pRec, hObject, true, &o);
  if (r != MERR_NONE) return r;
  // The starting bounds lie far outside normal results so that the first projected vertex replaces
  // them. If no vertex can be projected, they are mapped to the screen as they are.
  MFloat top = 1e7f, left = 1e7f, bottom = -1e8f, right = -1e8f;
  const CameraFrame &f = o.frame;
  ForEachVertex(o.mesh, o.world, [&](const Vec &p) {
    Projected q;
    if (!Project(f.eye, f.target, f.view, f.up, f.right, f.distance, p, &q)) return;
    // Offsets from -X to X map to 0 to 1: with X = 200, h = 100 gives 0.75. The vertical offset is
    // subtracted because up is positive in the scene while screen fractions grow downwards.
    const MFloat x = (o.X + q.h) / (2.0f * o.X);
    const MFloat y = (o.Y - q.v) / (2.0f * o.Y);
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  });
  MapToScreen(top, bottom, left, right, o.Dt, o.Db, o.Dl, o.Dr, pRect);
  return MERR_NONE;
}

MRESULT QVAG_GetObjCameraProj_Ex(const AnimGenRecord *pRec, const MVoid *pMesh,
                                 const Matrix_16 *pWorld, const AnimGenCameraInfo *pCam,
                                 AnimGenProjRect *pRect) {
  // This variant makes no engine calls; the camera values come from the caller, whose view, up and
  // right must be perpendicular unit vectors.
  if (!pRec || !pRect || !pMesh || !pWorld || !pCam) return MERR_INVALID_PARAM;
  const Vec eye{{pCam->afEye[0], pCam->afEye[1], pCam->afEye[2]}};
  const Vec target{{pCam->afTarget[0], pCam->afTarget[1], pCam->afTarget[2]}};
  const Vec view{{pCam->afView[0], pCam->afView[1], pCam->afView[2]}};
  const Vec up{{pCam->afUp[0], pCam->afUp[1], pCam->afUp[2]}};
  const Vec rt{{pCam->afRight[0], pCam->afRight[1], pCam->afRight[2]}};
  const MFloat X = pCam->fScreenX, Y = pCam->fScreenY;
  MFloat top = 1000.0f, left = 1000.0f, bottom = -1000.0f, right = -1000.0f;
  ForEachVertex(static_cast<const MAnimMesh *>(pMesh), *pWorld, [&](const Vec &p) {
    Projected q;
    if (!Project(eye, target, view, up, rt, pCam->fTargetDis, p, &q)) return;
    const MFloat x = (X + q.h) / (2.0f * X);
    const MFloat y = (Y - q.v) / (2.0f * Y);
    if (x < left) left = x;
    if (x > right) right = x;
    if (y < top) top = y;
    if (y > bottom) bottom = y;
  });
  MapToScreen(top, bottom, left, right, pCam->fDt, pCam->fDb, pCam->fDl, pCam->fDr, pRect);
  return MERR_NONE;
}

MRESULT QVAG_GetObjsMoveInfo(const AnimGenRecord *pRec, AnimGenMoveInfo *pInfos) {
  if (!pRec) return MERR_INVALID_PARAM;
  // An empty list succeeds before pInfos is examined, so a null array is accepted when there are
  // no objects.
  if (!pRec->pObjList) return MERR_NONE;
  if (!pInfos) return MERR_INVALID_PARAM;
  AnimGenProjRect R;
  // The rectangle of the reference object is found once and serves as the goal for every object in
  // the list.
  MRESULT r = QVAG_GetObjCameraProj(pRec, pRec->hRefObject, &R);
  if (r != MERR_NONE) return r;
  AnimGenMoveInfo *out = pInfos;
  // The array needs one entry per list node, in list order. If an object fails to load, the
  // entries before it are already filled.
  for (const AnimGenObjNode *n = pRec->pObjList; n; n = n->pNext, ++out) {
    ObjectView o;
    if ((r = LoadObject(pRec, n->hObject, true, &o)) != MERR_NONE) return r;
    const CameraFrame &f = o.frame;
    AnimGenMoveInfo mi{};
    std::memcpy(mi.afView, f.view.v, sizeof(mi.afView));
    std::memcpy(mi.afUp, f.up.v, sizeof(mi.afUp));
    std::memcpy(mi.afRight, f.right.v, sizeof(mi.afRight));
    // Full width of the whole screen in scene units at the target distance: X = 200 with an area
    // covering half the screen gives 800.
    const MFloat ex = 2.0f * o.X / (o.Dr - o.Dl);
    const MFloat ey = 2.0f * o.Y / (o.Db - o.Dt);
    mi.fFullX = ex;
    mi.fFullY = ey;
    mi.fRightGap = -1e6f;
    mi.fLeftGap = 1e6f;
    mi.fBottomGap = -1e6f;
    mi.fTopGap = 1e6f;
    ForEachVertex(o.mesh, o.world, [&](const Vec &p) {
      Projected q;
      if (!Project(f.eye, f.target, f.view, f.up, f.right, f.distance, p, &q)) return;
      // The distance from the vertex to the reference's right edge, as a fraction of the screen
      // width, divided by k to bring it back to the vertex's own depth. With ex = 800, fRight =
      // 0.75, cx = 0.5, h = 100 and k = 2 it is (200 - 100) / 800 / 2 = 0.0625.
      const MFloat rc = ((R.fRight - o.cx) * ex - q.h) / ex / q.k;
      // For vertices in front of the eye, the largest gap is the move to the right that brings
      // even the last vertex to the edge. The left side keeps the smallest for the same reason.
      // The k of the deciding vertex is stored with its gap because the two belong together.
      if (rc > mi.fRightGap) {
        mi.fRightGap = rc;
        mi.fRightFactor = q.k;
      }
      const MFloat lc = ((R.fLeft - o.cx) * ex - q.h) / ex / q.k;
      if (lc < mi.fLeftGap) {
        mi.fLeftGap = lc;
        mi.fLeftFactor = q.k;
      }
      // The vertical offset is added here because v grows upwards and screen fractions grow
      // downwards, so a positive gap is a move down.
      const MFloat bc = (q.v + ey * (R.fBottom - o.cy)) / ey / q.k;
      if (bc > mi.fBottomGap) {
        mi.fBottomGap = bc;
        mi.fBottomFactor = q.k;
      }
      const MFloat tc = (q.v + ey * (R.fTop - o.cy)) / ey / q.k;
      if (tc < mi.fTopGap) {
        mi.fTopGap = tc;
        mi.fTopFactor = q.k;
      }
    });
    *out = mi;
  }
  return MERR_NONE;
}

MRESULT QVAG_GetObjProjInfo(const AnimGenRecord *pRec, MHandle hObject,
                            const AnimGenProjRect *pBound, MFloat *pPoints) {
  if (!pRec || !pBound || !pPoints) return MERR_INVALID_PARAM;
  ObjectView o;
  const MRESULT r = LoadObject(pRec, hObject, true, &o);
  if (r != MERR_NONE) return r;
  const CameraFrame &f = o.frame;
  const MFloat m = MeanDepth(o.mesh, o.world, f.eye, f.view, f.distance);
  // A point on the view axis at the object's mean depth; the plane through it perpendicular to the
  // view receives the bound's points.
  const Vec Q = Add(f.eye, Mul(m, f.view));
  // Extents are known at the target distance and shrink with depth: for distance 1000 and mean
  // depth 500 the ratio is 2, so a screen 800 wide there is 400 wide at the object.
  const MFloat ratio = f.distance / GetDisFrom2Point(Q.v, f.eye.v);
  const MFloat sx = 2.0f * o.X / (o.Dr - o.Dl) / ratio;
  const MFloat sy = 2.0f * o.Y / (o.Db - o.Dt) / ratio;
  // The points come out as top left, bottom left, top right, bottom right and centre, three floats
  // each, so pPoints must hold 15 floats.
  const MFloat xs[5] = {pBound->fLeft, pBound->fLeft, pBound->fRight, pBound->fRight,
                        (pBound->fLeft + pBound->fRight) / 2.0f};
  const MFloat ys[5] = {pBound->fTop, pBound->fBottom, pBound->fTop, pBound->fBottom,
                        (pBound->fTop + pBound->fBottom) / 2.0f};
  for (int i = 0; i < 5; ++i) {
    // The y term is negated because screen fractions grow downwards while the up vector points the
    // other way.
    const Vec w = Add(Add(Q, Mul(-(ys[i] - o.cy) * sy, f.up)), Mul((xs[i] - o.cx) * sx, f.right));
    std::memcpy(pPoints + 3 * i, w.v, sizeof(w.v));
  }
  return MERR_NONE;
}

MFloat QVAG_GetNearDis(const AnimGenRecord *pRec, MHandle hObject) {
  // This starting value is also the result when the object cannot be loaded or has no vertices, so
  // callers see a very large distance instead of an error code.
  MFloat nearest = 1e8f;
  if (!pRec) return nearest;
  ObjectView o;
  if (LoadObject(pRec, hObject, true, &o) != MERR_NONE) return nearest;
  ForEachVertex(o.mesh, o.world, [&](const Vec &p) {
    const MFloat depth = Dot(Sub(p, o.frame.eye), o.frame.view);
    if (depth < nearest) nearest = depth;
  });
  return nearest;
}

MFloat QVAG_GetInterValue(const AnimGenRecord *pRec, MHandle hObject) {
  if (!pRec) return 1.0f;
  ObjectView o;
  if (LoadObject(pRec, hObject, true, &o) != MERR_NONE) return 1.0f;
  const CameraFrame &f = o.frame;
  // This is the depth factor k of Project taken at the mean depth: distance 1000 and mean depth
  // 500 give 2. A mesh without vertices falls back to the target distance and gives 1, the same
  // value as a failed load.
  return f.distance / MeanDepth(o.mesh, o.world, f.eye, f.view, f.distance);
}

MFloat QVAG_GetInterValueEx(const AnimGenRecord *pRec, MHandle hObject,
                            const AnimGenCameraInfo *pCam) {
  if (!pRec || !pCam) return 1.0f;
  const AnimGenInitInfo &in = pRec->info;
  // Only the mesh and the object's motion are read from the engine, so unlike QVAG_GetInterValue
  // this works without the camera and screen accessors. Failures also give the neutral factor 1.
  if (!in.fnGetMesh || !in.fnGetMatrix) return 1.0f;
  MVoid *mesh = nullptr, *motion = nullptr;
  if (in.fnGetMesh(in.hEngine, hObject, &mesh) != MERR_NONE || !mesh) return 1.0f;
  if (in.fnGetMatrix(in.hEngine, hObject, 0, &motion) != MERR_NONE || !motion) return 1.0f;
  Matrix_16 world;
  ConvertMatrix(&world, static_cast<const S3DMOTIONDATA *>(motion));
  const Vec eye{{pCam->afEye[0], pCam->afEye[1], pCam->afEye[2]}};
  const Vec view{{pCam->afView[0], pCam->afView[1], pCam->afView[2]}};
  const MFloat d = pCam->fTargetDis;
  return d / MeanDepth(static_cast<const MAnimMesh *>(mesh), world, eye, view, d);
}

MRESULT QVAG_GetObjCenter(const AnimGenRecord *pRec, MHandle hObject, MFloat *pCenter) {
  if (!pRec || !pCenter) return MERR_INVALID_PARAM;
  ObjectView o;
  const MRESULT r = LoadObject(pRec, hObject, true, &o);
  if (r != MERR_NONE) return r;
  const CameraFrame &f = o.frame;
  // The result lies on the view axis at the mean depth of the vertices; their sideways offset from
  // that axis is not included.
  const Vec c = Add(f.eye, Mul(MeanDepth(o.mesh, o.world, f.eye, f.view, f.distance), f.view));
  std::memcpy(pCenter, c.v, sizeof(c.v));
  return MERR_NONE;
}
