// Bend deformer generator (0xFE1006): new vertex positions of one engine object, bent around an
// axis. It makes no keyframes; the engine sets the bend parameter (property 33), binds the
// object, asks for its bent vertices (GetNewVertex) and unbinds it again, once per step.
//
// The bend: the gizmo's rotation gives three axes a1, a2, a3; a2 is the bend axis. The part of
// the object within the band [lo, hi] (in units of the gizmo's y scale) along a2 is wrapped
// onto circles around a line parallel to a3 at distance sx / angle along a1; beyond the band's
// ends the object continues straight along the tangents there.
#include <cmath>
#include <cstring>

#include "animgen/animgen_base.h"
#include "animgen/animgen_types.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kBendParamProp = 33;
constexpr MUInt16 kGLFloat = 0x1406;
constexpr MDWord kMaxBytes = 0x7FFFFFFFu;

static_assert(sizeof(AnimGenClassArea::abBendParam) == 12 * sizeof(MFloat),
              "the bend parameter is twelve f32");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AnimGenVertexResult) == 16, "vertex result is four words");
#endif

// The 48-byte bend parameter, in its word order.
struct BendParam {
  S3DMOTIONDATA gizmo;  // scale x, y (z unused), rotation in degrees, centre
  MFloat fAngle;        // radians over the length scale y
  MFloat fLower;        // <= 0, in units of scale y
  MFloat fUpper;        // >= 0, in units of scale y
};
static_assert(sizeof(BendParam) == 48, "bend parameter layout");

// The generators' test for zero: -1e-5 < x < 1e-5, compared in double.
inline bool Tiny(MFloat x) {
  const double d = static_cast<double>(x);
  return d > -1e-5 && d < 1e-5;
}

inline MFloat Dot3(const MFloat *a, const MFloat *b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// float(x * f(a)) with the trigonometric function taken in double.
inline MFloat MulCos(MFloat x, MFloat a) {
  return static_cast<MFloat>(static_cast<double>(x) * std::cos(static_cast<double>(a)));
}
inline MFloat MulSin(MFloat x, MFloat a) {
  return static_cast<MFloat>(static_cast<double>(x) * std::sin(static_cast<double>(a)));
}

// Everything of the bend that does not depend on the vertex.
struct BendSetup {
  bool bends;
  MFloat a1[3], a2[3], a3[3];  // gizmo axes (columns of its rotation); a2 is the bend axis
  MFloat c[3];                 // centre
  MFloat rho;                  // sx / angle: where the circle centre lies along a1
  MFloat rhoDiv;               // rho, or 1e-7 when it is zero, for the divisions
  MFloat radius;               // |sy / angle|
  MFloat signT;                // sign of the angle
  MFloat hu, hl;               // lengths of the band above and below the centre
};

BendSetup MakeSetup(const BendParam &p) {
  BendSetup s{};
  const MFloat t = p.fAngle, lo = p.fLower, hi = p.fUpper;
  s.bends = !(hi < 0.0f || lo > 0.0f || t == 0.0f || (lo == 0.0f && hi == 0.0f));
  if (!s.bends) return s;
  S3DMOTIONDATA rot = {1.0f, 1.0f, 1.0f, p.gizmo.fRotateX, p.gizmo.fRotateY, p.gizmo.fRotateZ,
                       0.0f, 0.0f, 0.0f};
  Matrix_16 R;
  ConvertMatrix(&R, &rot);
  for (int i = 0; i < 3; ++i) {
    s.a1[i] = R.m[i];
    s.a2[i] = R.m[4 + i];
    s.a3[i] = R.m[8 + i];
  }
  s.c[0] = p.gizmo.fTransX;
  s.c[1] = p.gizmo.fTransY;
  s.c[2] = p.gizmo.fTransZ;
  const MFloat sx = p.gizmo.fScaleX, sy = p.gizmo.fScaleY;
  s.rho = sx / t;
  s.rhoDiv = Tiny(s.rho) ? 1e-7f : s.rho;
  s.radius = std::fabs(sy / t);
  s.signT = t / std::fabs(t);
  s.hu = sy * hi;
  s.hl = -sy * lo;
  return s;
}

// Bends the world point p in place.
inline void BendPoint(const BendSetup &s, MFloat *p) {
  const MFloat d[3] = {p[0] - s.c[0], p[1] - s.c[1], p[2] - s.c[2]};
  // The circle centre, moved along a3 to the point's own a3 coordinate.
  MFloat o[3] = {s.rho * s.a1[0], s.rho * s.a1[1], s.rho * s.a1[2]};
  const MFloat dOff[3] = {d[0] - o[0], d[1] - o[1], d[2] - o[2]};
  const MFloat along3 = Dot3(dOff, s.a3);
  for (int i = 0; i < 3; ++i) o[i] = o[i] + along3 * s.a3[i];
  const MFloat q[3] = {d[0] - o[0], d[1] - o[1], d[2] - o[2]};
  const MFloat w = Dot3(q, s.a2);  // position along the bend axis
  const MFloat u = Dot3(q, s.a1);  // signed distance from the circle centre across the axis
  if (Tiny(w)) return;

  const MFloat absW = std::fabs(w);
  const MFloat signW = w / absW;
  const MFloat k = -(s.radius * u / std::fabs(s.rhoDiv)) * signW * s.signT;
  MFloat a = 0.0f, aEnd = 0.0f, H = 0.0f, I = 0.0f;
  const MFloat limit = w > 0.0f ? s.hu : s.hl;
  if (!Tiny(k)) {
    const MFloat g = u / s.rhoDiv;
    a = std::fabs(w * g / k);
    aEnd = std::fabs(limit * g / k);
    H = -u / std::fabs(k);
    I = k >= 0.0f ? 1.0f : -1.0f;
  }
  MFloat e1, e2;  // the new point relative to o, along a1 and a2
  if (absW < limit) {
    e1 = MulCos(u, a);
    e2 = MulSin(k, a);
  } else {
    // Past the band's end: the end of the arc, then straight on along its tangent.
    const MFloat e = absW - limit;
    e1 = MulCos(u, aEnd);
    e2 = MulSin(k, aEnd);
    const MFloat t1 = MulSin(e * H, aEnd);
    const MFloat t2 = MulCos(e * I, aEnd);
    for (int i = 0; i < 3; ++i) {
      const MFloat arc = o[i] + e1 * s.a1[i] + e2 * s.a2[i];
      p[i] = arc + t1 * s.a1[i] + t2 * s.a2[i] + s.c[i];
    }
    return;
  }
  for (int i = 0; i < 3; ++i) p[i] = o[i] + e1 * s.a1[i] + e2 * s.a2[i] + s.c[i];
}

// Where a mesh's positions are: the first vertex and the distance between vertices (the
// stride rounded down to whole floats). False when they cannot be read as the mesh's
// component count of floats per vertex without leaving the vertex.
bool PositionLayout(const MAnimMesh *mesh, MInt32 comps, const MByte **base, size_t *stride) {
  if (mesh->positions.lStride <= 0) return false;
  const MUInt64 stride4 = static_cast<MUInt64>(mesh->positions.lStride) & ~static_cast<MUInt64>(3);
  const MUInt64 offset = mesh->pInterleaved ? static_cast<MUInt64>(mesh->positions.uOffset) : 0;
  const MUInt64 bytes = static_cast<MUInt64>(comps) * sizeof(MFloat);
  if (bytes > stride4 || offset > stride4 - bytes) return false;
  *base = mesh->pInterleaved ? static_cast<const MByte *>(mesh->pInterleaved) + offset
                             : static_cast<const MByte *>(mesh->positions.pData);
  *stride = static_cast<size_t>(stride4);
  return *base != nullptr;
}

// The per-vertex loop. N = min(components, 3) floats are read (missing ones count as 0),
// transformed, bent and written; any further components are copied afterwards.
template <int N>
void BendVertices(const MByte *src, size_t srcStride, MInt32 count, const Matrix_16 &world,
                  const BendSetup &setup, MFloat *out, size_t outFloats) {
  const MFloat *m = world.m;
  for (MInt32 i = 0; i < count; ++i) {
    MFloat v[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(v, src + static_cast<size_t>(i) * srcStride, N * sizeof(MFloat));
    MFloat p[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                   m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                   m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
    if (setup.bends) BendPoint(setup, p);
    MFloat *dst = out + static_cast<size_t>(i) * outFloats;
    for (int j = 0; j < N; ++j) dst[j] = p[j];
  }
}

MRESULT s_BEND_NoKeyframes(AnimGenRecord *) {
  return MERR_UNSUPPORTED;
}

MRESULT s_BEND_SetClassProp(AnimGenRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id != kBendParamProp) return MERR_NONE;
  if (size != sizeof(rec->cls.abBendParam) || !value) return MERR_INVALID_PARAM;
  // The parameter is read on every GetNewVertex; it does not invalidate anything generated.
  std::memcpy(rec->cls.abBendParam, value, sizeof(rec->cls.abBendParam));
  return MERR_NONE;
}

MRESULT s_BEND_Get3DMatrixListCount(MHandle, MInt32 *) {
  return MERR_UNSUPPORTED;
}
MRESULT s_BEND_Get3DMatrixListKeyframeCount(MHandle, MInt32 *, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_BEND_Get3DMatrixListKeyframe(MHandle, MFloat *, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_BEND_Get3DMatrixList(MHandle, AnimGenMatrixList **, MInt32) {
  return MERR_UNSUPPORTED;
}
MRESULT s_BEND_Get3DAnimation(MHandle, AnimGen3DAnimation **) {
  return MERR_UNSUPPORTED;
}

MRESULT s_BEND_GetNewVertex(MHandle hGen, MHandle hObject, AnimGenVertexResult **ppResult) {
  AnimGenRecord *rec = AnimGenRecordOf(hGen);
  if (!rec || !hObject || !ppResult || !rec->pObjList) return MERR_INVALID_PARAM;
  QVAG_ClearGenInfo(rec);

  const AnimGenInitInfo &in = rec->info;
  if (!in.fnGetMesh || !in.fnGetNode || !in.fnGetMatrix) return MERR_INVALID_PARAM;
  MVoid *p = nullptr;
  MRESULT r = in.fnGetMesh(in.hEngine, hObject, &p);
  if (r != MERR_NONE) return r;
  const MAnimMesh *mesh = static_cast<const MAnimMesh *>(p);
  if (!mesh) return MERR_INVALID_PARAM;
  p = nullptr;
  if ((r = in.fnGetNode(in.hEngine, hObject, &p)) != MERR_NONE) return r;
  p = nullptr;
  if ((r = in.fnGetMatrix(in.hEngine, hObject, 0, &p)) != MERR_NONE) return r;
  if (!p) return MERR_INVALID_PARAM;
  Matrix_16 world;
  ConvertMatrix(&world, static_cast<const S3DMOTIONDATA *>(p));

  // The result has the mesh's own component count: the engine sizes its copy from the mesh.
  const MInt32 count = mesh->lVertexCount;
  const MInt32 comps = mesh->positions.lComponentCount;
  if (count < 0 || comps <= 0 || static_cast<MUInt64>(comps) * sizeof(MFloat) > kMaxBytes)
    return MERR_INVALID_PARAM;
  const MByte *src = nullptr;
  size_t srcStride = 0;
  if (count > 0 && !PositionLayout(mesh, comps, &src, &srcStride)) return MERR_INVALID_PARAM;
  const MUInt64 outStride = static_cast<MUInt64>(comps) * sizeof(MFloat);
  const MUInt64 bytes = static_cast<MUInt64>(count) * outStride;
  if (bytes > kMaxBytes) return MERR_NO_MEMORY;
  // A mesh without vertices still gets a block, so that the result's data is never null.
  MFloat *out =
      static_cast<MFloat *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes > 0 ? bytes : outStride)));
  if (!out) return MERR_NO_MEMORY;

  BendParam param;
  std::memcpy(&param, rec->cls.abBendParam, sizeof(param));
  const BendSetup setup = MakeSetup(param);
  const size_t outFloats = static_cast<size_t>(comps);
  if (comps == 1)
    BendVertices<1>(src, srcStride, count, world, setup, out, outFloats);
  else if (comps == 2)
    BendVertices<2>(src, srcStride, count, world, setup, out, outFloats);
  else
    BendVertices<3>(src, srcStride, count, world, setup, out, outFloats);
  if (comps > 3) {
    // Components past the position's three are carried over as they are.
    const size_t extra = (outFloats - 3) * sizeof(MFloat);
    for (MInt32 i = 0; i < count; ++i)
      std::memcpy(out + static_cast<size_t>(i) * outFloats + 3,
                  src + static_cast<size_t>(i) * srcStride + 3 * sizeof(MFloat), extra);
  }

  AnimGenVertexResult &res = rec->cls.vertexResult;
  res.wDataType = kGLFloat;
  res.lComponentCount = comps;
  res.lStride = static_cast<MInt32>(outStride);
  res.pData = out;
  *ppResult = &res;
  return MERR_NONE;
}

MVoid VBEND_InitInterface(AnimGenerator *t) {
  VQVAG_InitInterface<ANIMGEN_CLASS_DEFORMER_BEND, s_BEND_NoKeyframes, s_BEND_SetClassProp>(t);
  t->Get3DMatrixListCount = s_BEND_Get3DMatrixListCount;
  t->Get3DMatrixListKeyframeCount = s_BEND_Get3DMatrixListKeyframeCount;
  t->Get3DMatrixListKeyframe = s_BEND_Get3DMatrixListKeyframe;
  t->Get3DMatrixList = s_BEND_Get3DMatrixList;
  t->Get3DAnimation = s_BEND_Get3DAnimation;
  t->GetNewVertex = s_BEND_GetNewVertex;
}

}  // namespace

MRESULT ANIMGEN_CreateDeformerBend(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateKeyframe(hQvcm, ppGen, VBEND_InitInterface);
}
