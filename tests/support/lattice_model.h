// Test-side double-precision model of the free-form deformation lattice: the Cox-de Boor basis
// over the lattice's knots, each control point's weight with the basis functions of the virtual
// points beyond the ends folded onto the end points, and the shake generator's keys.
#ifndef QVUI_TESTS_SUPPORT_LATTICE_MODEL_H
#define QVUI_TESTS_SUPPORT_LATTICE_MODEL_H

#include <algorithm>
#include <vector>

#include "keyframe_model.h"

namespace kfmodel {

// ---------------------------------------------------------------------------------------------
// Deformation lattice.
// Knot j of a direction whose last control point is `last`: 0 below 0, j / last up to last, just
// above 1 past it (1.000001 as a float: 1 + 8 / 2^23).
inline double Knot(int j, int last) {
  return j < 0 ? 0 : j <= last ? double(j) / last : 1 + 8.0 / 8388608.0;
}

// The Cox-de Boor basis N(i, k) at x.
inline double BSpline(int i, int k, double x, int last) {
  if (x < Knot(i, last) || x >= Knot(i + k, last)) return 0;
  if (k == 1) return 1;
  const double ti = Knot(i, last), ti1 = Knot(i + 1, last), tk = Knot(i + k, last),
               tk1 = Knot(i + k - 1, last);
  const double w1 = tk1 == ti ? 0 : (x - ti) / (tk1 - ti);
  const double w2 = tk == ti1 ? 0 : (tk - x) / (tk - ti1);
  return BSpline(i, k - 1, x, last) * w1 + BSpline(i + 1, k - 1, x, last) * w2;
}

// The weight of control point i of c in a direction of order p at x: its own basis, and for
// the end points those of the virtual points beyond the ends (p - p / 2 - 1 before the start,
// p / 2 - 1 after the end), so that the weights of the c points sum to 1 on [0, 1].
inline double LatticeWeight(int i, int c, int p, double x) {
  const int h = p / 2;
  double w = BSpline(i - h, p, x, c - 1);
  if (i == 0)
    for (int q = h + 1 - p; q <= -1; ++q) w += BSpline(q - h, p, x, c - 1);
  if (i == c - 1)
    for (int q = c; q <= c + h - 2; ++q) w += BSpline(q - h, p, x, c - 1);
  return w;
}

// The local coordinates of points in their bounding box (the middle along an axis without
// extent).
inline std::vector<V3> BoxCoordinates(const std::vector<V3> &pts, V3 *extent = nullptr) {
  V3 lo = pts[0], hi = pts[0];
  for (const V3 &p : pts)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  std::vector<V3> out;
  for (const V3 &p : pts) {
    V3 c;
    for (int a = 0; a < 3; ++a) c[a] = hi[a] > lo[a] ? (p[a] - lo[a]) / (hi[a] - lo[a]) : 0.5;
    out.push_back(c);
  }
  if (extent) *extent = Sub(hi, lo);
  return out;
}

// The shake's key with excursion e: the middles of the box's left and right faces pulled
// outwards by e fifths of its width.
inline std::vector<V3> ShakeKey(const std::vector<V3> &rest, const int size[3], const int order[3],
                                int e) {
  V3 extent;
  const std::vector<V3> stu = BoxCoordinates(rest, &extent);
  const double d = e * (extent[0] / 5);
  const int j = size[1] / 2, k = size[2] / 2;
  std::vector<V3> out = rest;
  for (size_t v = 0; v < rest.size(); ++v) {
    const double wt = LatticeWeight(j, size[1], order[1], stu[v][1]) *
                      LatticeWeight(k, size[2], order[2], stu[v][2]);
    const double wl = LatticeWeight(0, size[0], order[0], stu[v][0]) * wt;
    const double wr = LatticeWeight(size[0] - 1, size[0], order[0], stu[v][0]) * wt;
    out[v][0] += -d * wl + d * wr;
  }
  return out;
}

}  // namespace kfmodel

#endif
