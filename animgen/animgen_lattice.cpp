// Free-form deformation lattice: an axis-aligned box around a set of vertices, a grid of control
// points over it and tensor-product B-spline weights that carry a control point's displacement
// to the vertices.
//
// In each direction with c control points and order p, the knots are uniform on [0, 1] (knot j
// is j / (c - 1)), clamped to 0 below and to just above 1 past the end, so that 1 still falls in
// the last span. Control point i carries the basis N(i - p / 2, p). The basis functions that
// start before the first point's or end after the last point's belong to virtual points beyond
// the ends, which coincide with the end points: the end points carry them too. Of those there
// are p - p / 2 - 1 before the start and p / 2 - 1 after the end, so that every basis function
// that is not zero inside the box belongs to exactly one point and the weights sum to 1 for any
// order (with an odd order the shift p / 2 rounds down, which leaves one more virtual point at
// the start than at the end).
#include <cstring>

#include "qvui/qvanimgen.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

constexpr MDWord kMaxBytes = 0x7FFFFFFFu;
constexpr MUInt32 kPastEndKnotBits = 0x3F800008u;  // the knot past the last: just above 1

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AnimGenFFDVertex) == 24, "deformable vertex is six floats");
static_assert(sizeof(AnimGenControlPoint) == 24, "control point is six floats");
static_assert(sizeof(AnimGenLattice) == 76, "lattice record is nineteen words");
#endif

MFloat PastEndKnot() {
  MFloat f;
  std::memcpy(&f, &kPastEndKnotBits, sizeof(f));
  return f;
}

MFloat Knot(MInt64 j, MInt32 last) {
  if (j < 0) return 0.0f;
  if (j <= last) return last > 0 ? static_cast<MFloat>(j) / static_cast<MFloat>(last) : 0.0f;
  return PastEndKnot();
}

// Cox-de Boor recursion over the knots of a direction; i may lie outside the control points.
MFloat Basis(MInt64 i, MInt32 k, MFloat x, MInt32 last) {
  const MFloat ti = Knot(i, last), tik = Knot(i + k, last);
  if (x < ti || x >= tik) return 0.0f;
  if (k == 1) return 1.0f;
  const MFloat tik1 = Knot(i + k - 1, last), ti1 = Knot(i + 1, last);
  const MFloat w1 = tik1 == ti ? 0.0f : (x - ti) / (tik1 - ti);
  const MFloat w2 = tik == ti1 ? 0.0f : (tik - x) / (tik - ti1);
  return Basis(i, k - 1, x, last) * w1 + Basis(i + 1, k - 1, x, last) * w2;
}

// The weight of control point i of c in one direction of order p at x, with the basis
// functions of the virtual points beyond the ends folded onto the end points.
MFloat DirectionWeight(MInt32 i, MInt32 c, MInt32 p, MFloat x) {
  const MInt32 h = p / 2, last = c - 1;
  MFloat w = Basis(static_cast<MInt64>(i) - h, p, x, last);
  if (i == 0)
    for (MInt32 q = h + 1 - p; q <= -1; ++q) w += Basis(static_cast<MInt64>(q) - h, p, x, last);
  if (i == last)
    for (MInt64 q = c; q <= static_cast<MInt64>(c) + h - 2; ++q) w += Basis(q - h, p, x, last);
  return w;
}

bool ValidOrder(MInt32 p) {
  return p >= 1 && p <= QVAG_LATTICE_MAX_ORDER;
}

bool Inside(const AnimGenLattice *lat, MInt32 i, MInt32 j, MInt32 k) {
  return lat->pppPoints && i >= 0 && i < lat->lSizeS && j >= 0 && j < lat->lSizeT && k >= 0 &&
         k < lat->lSizeU;
}

// Frees a grid of l rows, of which those not yet allocated are null.
void FreeGrid(AnimGenControlPoint ***grid, MInt32 l, MInt32 m) {
  if (!grid) return;
  for (MInt32 i = 0; i < l; ++i) {
    if (!grid[i]) continue;
    for (MInt32 j = 0; j < m; ++j) MMemFree(nullptr, grid[i][j]);
    MMemFree(nullptr, grid[i]);
  }
  MMemFree(nullptr, grid);
}

MVoid *ZeroedArray(MInt32 count, size_t size) {
  const MUInt64 bytes = static_cast<MUInt64>(count) * size;
  if (bytes == 0 || bytes > kMaxBytes) return nullptr;
  MVoid *p = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
  if (p) MMemSet(p, 0, static_cast<MDWord>(bytes));
  return p;
}

MFloat Dot(const MFloat *a, const MFloat *b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

MRESULT QVAG_CreateLattice(const AnimGenFFDVertex *pVertices, MInt32 lCount, MInt32 l, MInt32 m,
                           MInt32 n, MInt32 lOrderS, MInt32 lOrderT, MInt32 lOrderU,
                           AnimGenLattice *pLattice) {
  if (!pVertices || !pLattice || lCount < 1 || l < 2 || m < 2 || n < 2) return MERR_INVALID_PARAM;
  if (!ValidOrder(lOrderS) || !ValidOrder(lOrderT) || !ValidOrder(lOrderU))
    return MERR_INVALID_PARAM;
  pLattice->pppPoints = nullptr;
  pLattice->lSizeS = pLattice->lSizeT = pLattice->lSizeU = 0;
  const MUInt64 rows = static_cast<MUInt64>(l) * static_cast<MUInt64>(m);
  const MUInt64 bytes = rows * static_cast<MUInt64>(n) * sizeof(AnimGenControlPoint) +
                        rows * sizeof(AnimGenControlPoint *) +
                        static_cast<MUInt64>(l) * sizeof(AnimGenControlPoint **);
  if (bytes > kMaxBytes) return MERR_NO_MEMORY;  // a grid no allocation could hold

  MFloat lo[3], hi[3];
  std::memcpy(lo, pVertices[0].afPos, sizeof(lo));
  std::memcpy(hi, lo, sizeof(hi));
  for (MInt32 v = 1; v < lCount; ++v)
    for (int a = 0; a < 3; ++a) {
      const MFloat p = pVertices[v].afPos[a];
      if (p < lo[a]) lo[a] = p;
      if (p > hi[a]) hi[a] = p;
    }

  AnimGenControlPoint ***grid =
      static_cast<AnimGenControlPoint ***>(ZeroedArray(l, sizeof(AnimGenControlPoint **)));
  if (!grid) return MERR_NO_MEMORY;
  for (MInt32 i = 0; i < l; ++i) {
    grid[i] = static_cast<AnimGenControlPoint **>(ZeroedArray(m, sizeof(AnimGenControlPoint *)));
    if (!grid[i]) {
      FreeGrid(grid, l, m);
      return MERR_NO_MEMORY;
    }
    for (MInt32 j = 0; j < m; ++j) {
      AnimGenControlPoint *row =
          static_cast<AnimGenControlPoint *>(ZeroedArray(n, sizeof(AnimGenControlPoint)));
      if (!row) {
        FreeGrid(grid, l, m);
        return MERR_NO_MEMORY;
      }
      for (MInt32 k = 0; k < n; ++k) {
        row[k].afPos[0] = static_cast<MFloat>(i) / static_cast<MFloat>(l - 1);
        row[k].afPos[1] = static_cast<MFloat>(j) / static_cast<MFloat>(m - 1);
        row[k].afPos[2] = static_cast<MFloat>(k) / static_cast<MFloat>(n - 1);
      }
      grid[i][j] = row;
    }
  }

  std::memcpy(pLattice->afOrigin, lo, sizeof(lo));
  const MFloat zero3[3] = {0.0f, 0.0f, 0.0f};
  std::memcpy(pLattice->afS, zero3, sizeof(zero3));
  std::memcpy(pLattice->afT, zero3, sizeof(zero3));
  std::memcpy(pLattice->afU, zero3, sizeof(zero3));
  pLattice->afS[0] = hi[0] - lo[0];
  pLattice->afT[1] = hi[1] - lo[1];
  pLattice->afU[2] = hi[2] - lo[2];
  pLattice->pppPoints = grid;
  pLattice->lSizeS = l;
  pLattice->lSizeT = m;
  pLattice->lSizeU = n;
  pLattice->lOrderS = lOrderS;
  pLattice->lOrderT = lOrderT;
  pLattice->lOrderU = lOrderU;
  return MERR_NONE;
}

MRESULT QVAG_ComputeSTUs(AnimGenFFDVertex *pVertices, MInt32 lCount,
                         const AnimGenLattice *pLattice) {
  if (!pVertices || !pLattice) return MERR_INVALID_PARAM;
  const MFloat *S = pLattice->afS, *T = pLattice->afT, *U = pLattice->afU;
  const MFloat D = determinate(S, T, U);
  const MFloat *axes[3] = {S, T, U};
  for (MInt32 v = 0; v < lCount; ++v) {
    AnimGenFFDVertex &x = pVertices[v];
    MFloat d[3];
    for (int a = 0; a < 3; ++a) d[a] = x.afPos[a] - pLattice->afOrigin[a];
    if (D != 0.0f) {
      // Cramer's rule for d = s S + t T + u U.
      x.afSTU[0] = determinate(d, T, U) / D;
      x.afSTU[1] = determinate(S, d, U) / D;
      x.afSTU[2] = determinate(S, T, d) / D;
      continue;
    }
    // A flat box: each coordinate on its own axis, the middle along an axis without extent.
    for (int a = 0; a < 3; ++a) {
      const MFloat len2 = Dot(axes[a], axes[a]);
      x.afSTU[a] = len2 != 0.0f ? Dot(d, axes[a]) / len2 : 0.5f;
    }
  }
  return MERR_NONE;
}

MFloat determinate(const MFloat *pA, const MFloat *pB, const MFloat *pC) {
  if (!pA || !pB || !pC) return 0.0f;
  return pA[0] * (pB[1] * pC[2] - pB[2] * pC[1]) - pA[1] * (pB[0] * pC[2] - pB[2] * pC[0]) +
         pA[2] * (pB[0] * pC[1] - pB[1] * pC[0]);
}

MFloat CompKnot(MInt32 lIndex, MInt32, MInt32 lLast) {
  return Knot(lIndex, lLast);
}

MFloat BSplineBase(MInt32 i, MInt32 k, MInt32, MFloat x, MInt32 lLast) {
  if (!ValidOrder(k)) return 0.0f;
  return Basis(i, k, x, lLast);
}

MRESULT moveLatticeControlPoints(AnimGenLattice *pLattice, MInt32 i, MInt32 j, MInt32 k,
                                 const MFloat *pDisplacement) {
  if (!pLattice || !pDisplacement || !Inside(pLattice, i, j, k)) return MERR_INVALID_PARAM;
  MFloat *p = pLattice->pppPoints[i][j][k].afPos;
  for (int a = 0; a < 3; ++a) p[a] += pDisplacement[a];
  return MERR_NONE;
}

MRESULT moveVerticeLocal(AnimGenFFDVertex *pVertex, const AnimGenLattice *pLattice, MInt32 i,
                         MInt32 j, MInt32 k, const MFloat *pDisplacement) {
  if (!pVertex || !pLattice || !pDisplacement || !Inside(pLattice, i, j, k))
    return MERR_INVALID_PARAM;
  const AnimGenLattice &L = *pLattice;
  if (!ValidOrder(L.lOrderS) || !ValidOrder(L.lOrderT) || !ValidOrder(L.lOrderU))
    return MERR_INVALID_PARAM;
  const MFloat w = DirectionWeight(i, L.lSizeS, L.lOrderS, pVertex->afSTU[0]) *
                   DirectionWeight(j, L.lSizeT, L.lOrderT, pVertex->afSTU[1]) *
                   DirectionWeight(k, L.lSizeU, L.lOrderU, pVertex->afSTU[2]);
  for (int a = 0; a < 3; ++a) pVertex->afPos[a] += w * pDisplacement[a];
  return MERR_NONE;
}

MRESULT QVAG_FFD_Move(AnimGenLattice *pLattice, AnimGenFFDVertex *pVertices, MInt32 lCount,
                      MInt32 i, MInt32 j, MInt32 k, const MFloat *pDisplacement) {
  if (!pVertices && lCount > 0) return MERR_INVALID_PARAM;
  const MRESULT r = moveLatticeControlPoints(pLattice, i, j, k, pDisplacement);
  if (r != MERR_NONE) return r;
  for (MInt32 v = 0; v < lCount; ++v)
    moveVerticeLocal(&pVertices[v], pLattice, i, j, k, pDisplacement);
  return MERR_NONE;
}

MRESULT QVAG_DestroyLattice(AnimGenLattice *pLattice) {
  if (!pLattice) return MERR_INVALID_PARAM;
  FreeGrid(pLattice->pppPoints, pLattice->lSizeS, pLattice->lSizeT);
  pLattice->pppPoints = nullptr;
  pLattice->lSizeS = pLattice->lSizeT = pLattice->lSizeU = 0;
  return MERR_NONE;
}
