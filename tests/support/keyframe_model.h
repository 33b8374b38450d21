// Test-side double-precision models of the screen-space keyframe generators, written from their
// descriptions only: a camera looks along its negative second axis with its negative third axis
// up, objects project through a pinhole onto the plane through the camera's target, and every
// generator's keys are computed here again in double.
#ifndef QVUI_TESTS_SUPPORT_KEYFRAME_MODEL_H
#define QVUI_TESTS_SUPPORT_KEYFRAME_MODEL_H

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kfmodel {

using V3 = std::array<double, 3>;
using Pose = std::array<double, 9>;  // scale x, y, z; rotation x, y, z (degrees); translation
// The pose that changes nothing: unit scales, no rotation, no translation. PlanPoses uses it as
// the first key of each object.
const Pose kIdentity = {1, 1, 1, 0, 0, 0, 0, 0, 0};

inline V3 Sub(const V3 &a, const V3 &b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline V3 Add(const V3 &a, const V3 &b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline V3 Mul(double k, const V3 &a) {
  return {k * a[0], k * a[1], k * a[2]};
}
inline double Dot(const V3 &a, const V3 &b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// Right-handed product, so view x up gives the screen's right: (0, 0, -1) x (0, 1, 0) = (1, 0, 0).
inline V3 Cross(const V3 &a, const V3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Len(const V3 &a) {
  return std::sqrt(Dot(a, a));
}
// The vector must not have zero length, as its length is the divisor.
inline V3 Unit(const V3 &a) {
  return Mul(1.0 / Len(a), a);
}

// A 4x4 matrix, a[row][col].
struct M4 {
  // Points are column vectors, so the translation sits in a[0..2][3] and column n is the image of
  // axis n; CameraOf reads its directions straight from the columns.
  double a[4][4];
};
inline M4 Ident() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m.a[i][i] = 1;
  return m;
}
// The product x * y applies y first. The zero start of r matters because the loop accumulates into
// it.
inline M4 Mul(const M4 &x, const M4 &y) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
  return r;
}
inline M4 Rot(int axis, double deg) {
  const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
  M4 m = Ident();
  // Taking the two other axes in cyclic order gives the same turning sense for all three: axis 0
  // turns y towards z, axis 1 turns z towards x, axis 2 turns x towards y.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m.a[i][i] = c;
  m.a[i][j] = -s;
  m.a[j][i] = s;
  m.a[j][j] = c;
  return m;
}
// Translation, then rotations about z, y and x, then scale (x is applied first).
inline M4 Matrix(const Pose &p) {
  M4 s = Ident(), t = Ident();
  for (int i = 0; i < 3; ++i) {
    s.a[i][i] = p[i];
    t.a[i][3] = p[6 + i];
  }
  return Mul(t, Mul(Rot(2, p[5]), Mul(Rot(1, p[4]), Mul(Rot(0, p[3]), s))));
}
// Affine only: the bottom row is ignored and there is no division by w. Perspective is left to
// Project.
inline V3 Apply(const M4 &m, const V3 &p) {
  V3 r;
  for (int i = 0; i < 3; ++i)
    r[i] = m.a[i][0] * p[0] + m.a[i][1] * p[1] + m.a[i][2] * p[2] + m.a[i][3];
  return r;
}

// Vertical values grow downwards. The same type serves two units: UI units for the screen and an
// object's default rectangle, and fractions of the screen (0 to 1 across it) for what Bound and
// Group return.
struct Rect {
  double left, top, right, bottom;
};

// One object of a scene: its transform, its camera's transform and lens, its mesh and its
// default rectangle (UI units).
struct Object {
  Pose world;
  Pose camera;
  // Selects only how CameraOf derives the half extents; Project divides by depth in both cases.
  bool ortho;
  double fov;  // radians
  // Read by FlyOffsets alone, as the depth at which the nearest vertex ends.
  double nearDist;
  std::vector<V3> vertices;  // model space
  // Needs a nonzero width and height: CameraOf divides by both differences once they are expressed
  // as fractions of the screen.
  Rect rect;
};

// The camera as the generators see it.
struct Camera {
  // Eye and target are world points; view, up and right are unit vectors perpendicular to each
  // other, right and up spanning the target plane.
  V3 eye, target, view, up, right;
  double d;
  double X, Y;  // half extents at the target distance
  // The default rectangle's edges and centre as fractions of the screen size.
  double Dl, Dr, Dt, Db, cx, cy;
  // Half the plane distance that corresponds to one whole screen width or height, hence the factor
  // 2 wherever a screen shift becomes a plane shift.
  double Xs, Ys;  // X / (Dr - Dl), Y / (Db - Dt)
};

// Builds the camera frame from the camera's pose, then the half extents that the default rectangle
// covers on the target plane. With scale (1, 1000, 1), rotation (90, 0, 0) and translation (0, 0,
// 1000), the eye is at z = 1000, the target is the origin, up is +y and right is +x.
inline Camera CameraOf(const Object &o, const Rect &screen) {
  Camera c;
  const M4 m = Matrix(o.camera);
  for (int i = 0; i < 3; ++i) {
    c.eye[i] = m.a[i][3];
    // Column 1 still carries the pose's y scale, so that scale is the target distance d.
    c.target[i] = m.a[i][3] - m.a[i][1];
    c.up[i] = -m.a[i][2];
  }
  c.d = Len(Sub(c.target, c.eye));
  c.view = Unit(Sub(c.target, c.eye));
  // Column 2 carries the z scale, which has to be removed before the cross product for right to be
  // a unit vector.
  c.up = Unit(c.up);
  c.right = Cross(c.view, c.up);
  const double w = o.rect.right - o.rect.left, h = o.rect.bottom - o.rect.top;
  if (o.ortho) {
    // At d = 1000 a rectangle 160 wide gets X = 160, so it spans 320 plane units, two for each UI
    // unit.
    c.X = c.d * w / 1000, c.Y = c.d * h / 1000;
  } else {
    // The field of view fixes the horizontal extent down to an aspect of 1.5. For narrower
    // rectangles the vertical extent stays at its 1.5 value and the width shrinks instead: with d
    // * tan(fov / 2) = 3 and a = 1, Y = 2 and X = 2. Both branches agree at exactly 1.5.
    const double a = w / h;
    c.X = c.d * std::tan(o.fov / 2);
    if (a >= 1.5) {
      c.Y = c.X / a;
    } else {
      c.Y = c.X / 1.5;
      c.X = c.Y * a;
    }
  }
  const double sw = screen.right - screen.left, sh = screen.bottom - screen.top;
  c.Dl = o.rect.left / sw, c.Dr = o.rect.right / sw;
  c.Dt = o.rect.top / sh, c.Db = o.rect.bottom / sh;
  c.cx = (c.Dl + c.Dr) / 2, c.cy = (c.Dt + c.Db) / 2;
  c.Xs = c.X / (c.Dr - c.Dl), c.Ys = c.Y / (c.Db - c.Dt);
  return c;
}

// A world point's depth factor k and its offsets h, v on the target plane.
struct Proj {
  double k, h, v;
};
// Follows the ray from the eye through p to the target plane. A point at half the target distance
// has k = 2, so moving it by 1 parallel to the plane moves its projection by 2. Dividing a plane
// distance by k therefore gives the world distance, which the generators below rely on. The
// point's depth must not be zero.
inline Proj Project(const Camera &c, const V3 &p) {
  const V3 rel = Sub(p, c.eye);
  Proj r;
  r.k = c.d / Dot(rel, c.view);
  const V3 g = Sub(Add(c.eye, Mul(r.k, rel)), c.target);
  r.h = Dot(g, c.right);
  r.v = Dot(g, c.up);
  return r;
}

inline std::vector<V3> WorldVertices(const Object &o) {
  std::vector<V3> out;
  const M4 m = Matrix(o.world);
  for (const V3 &v : o.vertices) out.push_back(Apply(m, v));
  return out;
}

// Projected bound in normalized screen coordinates.
inline Rect Bound(const Object &o, const Rect &screen) {
  const Camera c = CameraOf(o, screen);
  // The inverted start lets the first vertex set all four edges; an object without vertices keeps
  // it, so its bound is not a usable rectangle.
  Rect b{1e30, 1e30, -1e30, -1e30};
  for (const V3 &p : WorldVertices(o)) {
    const Proj q = Project(c, p);
    // Maps the plane to 0..1 within the object's own rectangle; v is subtracted because it points
    // up while screen values grow downwards. The return then places this inside the rectangle's
    // part of the screen.
    const double x = (c.X + q.h) / (2 * c.X), y = (c.Y - q.v) / (2 * c.Y);
    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  }
  return {c.Dl + (c.Dr - c.Dl) * b.left, c.Dt + (c.Db - c.Dt) * b.top,
          c.Dl + (c.Dr - c.Dl) * b.right, c.Dt + (c.Db - c.Dt) * b.bottom};
}

// Target distance over the mean depth of the vertices (1 without vertices).
inline double Inter(const Object &o, const Camera &c) {
  const std::vector<V3> w = WorldVertices(o);
  if (w.empty()) return 1;
  double sum = 0;
  for (const V3 &p : w) sum += Dot(Sub(p, c.eye), c.view);
  // This is the k of the mean depth, a single factor standing for the whole object.
  return c.d / (sum / w.size());
}

// A shift of (sx, sy) screen units at the object's depth.
inline V3 Shift(const Object &o, const Camera &c, double sx, double sy) {
  // Screen shift to plane shift, with sy negated because up is the opposite of the screen's
  // downward direction. Dividing by the depth factor makes a far object travel further: at twice
  // the target distance the factor is 0.5 and the world shift doubles.
  const V3 s = Add(Mul(2 * sx * c.Xs, c.right), Mul(-2 * sy * c.Ys, c.up));
  return Mul(1.0 / Inter(o, c), s);
}

// Scale fx along the screen's horizontal and fy along its vertical, per world axis.
inline V3 ScreenScale(const Camera &c, double fx, double fy) {
  V3 s;
  // World axes that the screen direction does not touch keep factor 1. With right = (1, 0, 0) and
  // up = (0, 1, 0) the result is (fx, fy, 1).
  for (int a = 0; a < 3; ++a) s[a] = std::fabs(c.right[a]) < 1e-5 ? 1 : c.right[a] * fx;
  for (int a = 0; a < 3; ++a)
    if (std::fabs(c.up[a]) >= 1e-5) s[a] *= fy * c.up[a];
  return s;
}

// The union of the objects' bounds. Its centre is that of the enclosing rectangle, not the mean of
// the objects' centres that FlyOffsets uses.
inline Rect Group(const std::vector<Object> &objs, const Rect &screen) {
  Rect g{1e30, 1e30, -1e30, -1e30};
  for (const Object &o : objs) {
    const Rect b = Bound(o, screen);
    g.left = std::min(g.left, b.left), g.top = std::min(g.top, b.top);
    g.right = std::max(g.right, b.right), g.bottom = std::max(g.bottom, b.bottom);
  }
  return g;
}

inline Pose WithTranslation(const V3 &t, const V3 &scale = {1, 1, 1}) {
  return {scale[0], scale[1], scale[2], 0, 0, 0, t[0], t[1], t[2]};
}

// ---------------------------------------------------------------------------------------------
// Move in / out.
// The offset of each object; `directions` is updated where 9 chose one.
inline std::vector<V3> MoveOffsets(const std::vector<Object> &objs, std::vector<int> &directions,
                                   const Rect &screen, const Object *ref) {
  // The region to leave: the reference object's bound, or the whole screen without one.
  const Rect R = ref ? Bound(*ref, screen) : Rect{0, 0, 1, 1};
  struct Info {
    // For each edge, the world distance (in units of ex or ey) that takes the last vertex past it,
    // and that vertex's depth factor. The factors start at 0 and are divisors later, so each
    // object needs at least one vertex.
    double gr, kr, gl, kl, gb, kb, gt, kt, ex, ey;
    Camera c;
  };
  std::vector<Info> info;
  for (const Object &o : objs) {
    Info m{};
    m.c = CameraOf(o, screen);
    // Plane units per screen width and per screen height.
    m.ex = 2 * m.c.X / (m.c.Dr - m.c.Dl), m.ey = 2 * m.c.Y / (m.c.Db - m.c.Dt);
    m.gr = -1e6, m.gl = 1e6, m.gb = -1e6, m.gt = 1e6;
    for (const V3 &p : WorldVertices(o)) {
      const Proj q = Project(m.c, p);
      const double r = ((R.right - m.c.cx) * m.ex - q.h) / m.ex / q.k;
      const double l = ((R.left - m.c.cx) * m.ex - q.h) / m.ex / q.k;
      const double b = (q.v + m.ey * (R.bottom - m.c.cy)) / m.ey / q.k;
      const double t = (q.v + m.ey * (R.top - m.c.cy)) / m.ey / q.k;
      // The greatest distance wins, so that the whole object gets past the edge. A vertex at 0.7
      // of the width with k = 2 has a gap of 0.3 to the right edge, giving r = 0.15; multiplying
      // by k later restores 0.3.
      if (r > m.gr) m.gr = r, m.kr = q.k;
      if (l < m.gl) m.gl = l, m.kl = q.k;
      if (b > m.gb) m.gb = b, m.kb = q.k;
      if (t < m.gt) m.gt = t, m.kt = q.k;
    }
    info.push_back(m);
  }
  // Distances shared by all objects of one direction, in screen units: D for 1 right, 2 left, 3
  // up, 4 down; A (vertical) and B (horizontal) for 5 up-left, 6 up-right, 7 down-left, 8
  // down-right. Starting at 0 means an object already outside is not pulled back.
  double D[5] = {0, 0, 0, 0, 0}, best[4] = {0, 0, 0, 0}, A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < objs.size(); ++i) {
    int &d = directions[i];
    // Out-of-range values become 1, also in the caller's vector, which must have an entry for each
    // object.
    if (d < 1 || d > 9) d = 1;
    const Info &m = info[i];
    if (d == 9) {
      const Rect O = Bound(objs[i], screen);
      // Twice the distance between the two centres. In each quadrant t is |dy| - |dx|, so the
      // larger offset picks a straight direction and near-equal ones the diagonal. For a centre at
      // (0.8, 0.6) on the whole screen, dx = 0.6, dy = 0.2 and t = -0.4, which gives 1, right.
      const double dx = (O.right + O.left) - (R.right + R.left);
      const double dy = (O.top + O.bottom) - (R.top + R.bottom);
      double t;
      int pos, neg, mid;
      if (dx >= 0 && dy >= 0)
        t = dy - dx, pos = 4, neg = 1, mid = 8;
      else if (dx >= 0)
        t = -dy - dx, pos = 3, neg = 1, mid = 6;
      else if (dy >= 0)
        t = dy + dx, pos = 4, neg = 2, mid = 7;
      else
        t = dx - dy, pos = 3, neg = 2, mid = 5;
      d = t > 0.2 ? pos : t < -0.2 ? neg : mid;
    }
    const double gr = m.gr * m.kr, gl = m.gl * m.kl, gb = m.gb * m.kb, gt = m.gt * m.kt;
    if (d == 1) D[1] = std::max(D[1], gr);
    if (d == 2) D[2] = std::min(D[2], gl);
    if (d == 3) D[3] = std::min(D[3], gt);
    if (d == 4) D[4] = std::max(D[4], gb);
    if (d >= 5) {
      const double a = d <= 6 ? gt : gb, b = (d == 5 || d == 7) ? gl : gr;
      // Both components come from the one object with the longest diagonal, keeping the pair's
      // slope rather than mixing maxima of different objects.
      if (a * a + b * b > best[d - 5]) best[d - 5] = a * a + b * b, A[d - 5] = a, B[d - 5] = b;
    }
  }
  std::vector<V3> out;
  // A second pass is needed because the shared distances are known only once all objects were
  // seen. Each object turns them into a world move with its own depth factor: with gaps of 0.3 and
  // 0.7 to the right, both cross 0.7 of the screen and keep their arrangement.
  for (size_t i = 0; i < objs.size(); ++i) {
    const Info &m = info[i];
    const int d = directions[i];
    double r = 0, u = 0;
    if (d == 1) r = D[1] * m.ex / m.kr;
    if (d == 2) r = D[2] * m.ex / m.kl;
    if (d == 3) u = -D[3] * m.ey / m.kt;
    if (d == 4) u = -D[4] * m.ey / m.kb;
    if (d >= 5) {
      u = -A[d - 5] * m.ey / (d <= 6 ? m.kt : m.kb);
      r = B[d - 5] * m.ex / ((d == 5 || d == 7) ? m.kl : m.kr);
    }
    out.push_back(Add(Mul(r, m.c.right), Mul(u, m.c.up)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Fly in / out.
inline std::vector<V3> FlyOffsets(const std::vector<Object> &objs, const Rect &screen) {
  double sx = 0, sy = 0;
  for (const Object &o : objs) {
    const Rect b = Bound(o, screen);
    sx += b.left + b.right, sy += b.top + b.bottom;
  }
  // The mean of the objects' centres; the 2 comes from summing both edges instead of their
  // midpoint.
  const double mx = sx / (2.0 * objs.size()), my = sy / (2.0 * objs.size());
  std::vector<V3> out;
  for (const Object &o : objs) {
    const Camera c = CameraOf(o, screen);
    // Depth of the vertex nearest to the camera, measured along the view direction.
    double m = 1e300;
    for (const V3 &p : WorldVertices(o)) m = std::min(m, Dot(Sub(p, c.eye), c.view));
    const V3 P =
        Add(c.target, Add(Mul(2 * (mx - 0.5) * c.Xs, c.right), Mul(-2 * (my - 0.5) * c.Ys, c.up)));
    // The angle between the view direction and the ray to P, the point of the target plane under
    // the common centre. A move of s along that ray changes the depth by s * cos(g), so s brings
    // the nearest vertex exactly to nearDist: with P at the target, depth 1000 and nearDist 1, s
    // is 999.
    const double g = std::atan(Len(Sub(P, c.target)) / Len(Sub(c.target, c.eye)));
    const double s = (m - o.nearDist) / std::cos(g);
    // Negative, so the object travels towards the eye.
    out.push_back(Mul(-s, Unit(Sub(P, c.eye))));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Zoom in / out.
inline std::vector<Pose> ShrunkPoses(const std::vector<Object> &objs, int setting,
                                     const Rect &screen, const Object *ref) {
  const Rect g = Group(objs, screen);
  const double gx = (g.left + g.right) / 2, gy = (g.top + g.bottom) / 2;
  const Rect R = ref ? Bound(*ref, screen) : Rect{0, 0, 1, 1};
  struct Gap {
    double r, kr, l, kl, b, kb, t, kt;
    Camera c;
  };
  std::vector<Pose> poses;
  std::vector<Gap> gaps;
  for (const Object &o : objs) {
    const Camera c = CameraOf(o, screen);
    const Rect b = Bound(o, screen);
    const double ox = (b.left + b.right) / 2, oy = (b.top + b.bottom) / 2;
    // The centre keeps a hundredth of its distance to the group's centre: with gx = 0.5 and ox =
    // 0.9 it goes to 0.504, a shift of -0.396.
    const V3 t = Shift(o, c, (gx + (ox - gx) * 0.01) - ox, (gy + (oy - gy) * 0.01) - oy);
    const V3 s = ScreenScale(c, 0.01, 0.01);
    const Pose pose = WithTranslation(t, s);
    poses.push_back(pose);
    // The shrunk pose applied on top of the object's own: scales multiplied, the rest added.
    Pose sum;
    for (int i = 0; i < 9; ++i) sum[i] = i < 3 ? pose[i] * o.world[i] : pose[i] + o.world[i];
    // The gaps are measured on the shrunk object, since the further move has to carry that one out
    // of R.
    const M4 m = Matrix(sum);
    Gap gp{-1e6, 0, 1e6, 0, -1e6, 0, 1e6, 0, c};
    for (const V3 &v : o.vertices) {
      const Proj q = Project(c, Apply(m, v));
      // Unlike in MoveOffsets, the gaps stay in plane units and are not divided by the screen's
      // width, so the moves below need no factor to convert them back.
      const double rc = ((R.right - c.cx) * 2 * c.Xs - q.h) / q.k;
      const double lc = ((R.left - c.cx) * 2 * c.Xs - q.h) / q.k;
      const double bc = (q.v + (R.bottom - c.cy) * 2 * c.Ys) / q.k;
      const double tc = (q.v + (R.top - c.cy) * 2 * c.Ys) / q.k;
      if (rc > gp.r) gp.r = rc, gp.kr = q.k;
      if (lc < gp.l) gp.l = lc, gp.kl = q.k;
      if (bc > gp.b) gp.b = bc, gp.kb = q.k;
      if (tc < gp.t) gp.t = tc, gp.kt = q.k;
    }
    gaps.push_back(gp);
  }
  // 9 right, 8 left, 7 down, 6 up, 5 down-right, 4 down-left, 3 up-right, 2 up-left. 1 matches no
  // case below, so the objects stay shrunk at the group's centre.
  if (setting < 1 || setting > 9) setting = 9;
  double A = 0, Bv = 0, best = 0;
  for (const Gap &gp : gaps) {
    if (setting == 9) A = std::max(A, gp.r * gp.kr);
    if (setting == 8) A = std::min(A, gp.l * gp.kl);
    if (setting == 7) A = std::max(A, gp.b * gp.kb);
    if (setting == 6) A = std::min(A, gp.t * gp.kt);
    if (setting >= 2 && setting <= 5) {
      const double a = setting <= 3 ? gp.t * gp.kt : gp.b * gp.kb;
      const double b = (setting == 2 || setting == 4) ? gp.l * gp.kl : gp.r * gp.kr;
      if (a * a + b * b > best) best = a * a + b * b, A = a, Bv = b;
    }
  }
  for (size_t i = 0; i < objs.size(); ++i) {
    const Gap &gp = gaps[i];
    V3 s{0, 0, 0};
    if (setting == 9) s = Mul(A / gp.kr, gp.c.right);
    if (setting == 8) s = Mul(A / gp.kl, gp.c.right);
    if (setting == 7) s = Mul(-A / gp.kb, gp.c.up);
    if (setting == 6) s = Mul(-A / gp.kt, gp.c.up);
    if (setting >= 2 && setting <= 5) {
      const double kh = (setting == 2 || setting == 4) ? gp.kl : gp.kr;
      const double kv = setting <= 3 ? gp.kt : gp.kb;
      s = Sub(Mul(Bv / kh, gp.c.right), Mul(A / kv, gp.c.up));
    }
    // Adds the exit move to the translation part; gaps and poses are in the order of objs.
    for (int a = 0; a < 3; ++a) poses[i][6 + a] += s[a];
  }
  return poses;
}

// ---------------------------------------------------------------------------------------------
// Zoom to a point and second zoom.
inline std::vector<Pose> ZoomPoses(const std::vector<Object> &objs, double zx, double zy, double fx,
                                   double fy, bool aboutGroup, const Rect &screen) {
  // About the group, its centre lands on (zx, zy); otherwise (zx, zy) is the fixed point. With zx
  // = 0.5, gx = 0.3, ox = 0.4 and fx = 2, the centre goes to 0.7 in the first case and to 0.3 in
  // the second.
  const Rect g = Group(objs, screen);
  const double gx = (g.left + g.right) / 2, gy = (g.top + g.bottom) / 2;
  std::vector<Pose> out;
  for (const Object &o : objs) {
    const Camera c = CameraOf(o, screen);
    const Rect b = Bound(o, screen);
    const double ox = (b.left + b.right) / 2, oy = (b.top + b.bottom) / 2;
    // Where the centre goes.
    const double nx = aboutGroup ? zx + (ox - gx) * fx : zx + (ox - zx) * fx;
    const double ny = aboutGroup ? zy + (oy - gy) * fy : zy + (oy - zy) * fy;
    out.push_back(WithTranslation(Shift(o, c, nx - ox, ny - oy), ScreenScale(c, fx, fy)));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Third zoom.
struct PlanKey {
  // A point with both coordinates at least 0 is a fixed point of the step's zoom; if either is
  // negative, the negated pair is where the tracked group centre moves to.
  double frame, px, py;
};
// The keys of every object from a plan (frames as planned, before truncation).
inline std::vector<std::vector<Pose>> PlanPoses(const std::vector<Object> &objs,
                                                const std::vector<PlanKey> &plan, double fx,
                                                double fy, int frameCount, const Rect &screen) {
  const Rect g = Group(objs, screen);
  const double L = frameCount - 1;
  std::vector<std::vector<Pose>> out;
  for (const Object &o : objs) {
    const Camera c = CameraOf(o, screen);
    const Rect b = Bound(o, screen);
    double ox = (b.left + b.right) / 2, oy = (b.top + b.bottom) / 2;
    // The group's centre, carried along from step to step beside the object's own.
    double qx = (g.left + g.right) / 2, qy = (g.top + g.bottom) / 2;
    std::vector<Pose> keys{kIdentity};
    double pFx = 1, pFy = 1;
    V3 t{0, 0, 0};
    for (size_t k = 1; k < plan.size(); ++k) {
      // The zoom grows linearly over the frames: with 31 frames and fx = 4, frame 10 gives 2 and
      // frame 20 gives 3. A single frame takes the full factor, as L would be a zero divisor.
      const double Fx = frameCount == 1 ? fx : 1 + (fx - 1) * plan[k].frame / L;
      const double Fy = frameCount == 1 ? fy : 1 + (fy - 1) * plan[k].frame / L;
      // The centres already include the previous step, so they are scaled by the ratio only: 3 / 2
      // = 1.5 in that example.
      const double rx = Fx / pFx, ry = Fy / pFy;
      pFx = Fx, pFy = Fy;
      const double px = plan[k].px, py = plan[k].py;
      double nx, ny;
      if (px >= 0 && py >= 0) {
        nx = px + (ox - px) * rx, ny = py + (oy - py) * ry;
        qx = px + (qx - px) * rx, qy = py + (qy - py) * ry;
      } else {
        // Uses the old group centre, so it has to come before qx and qy are overwritten.
        nx = -px + (ox - qx) * rx, ny = -py + (oy - qy) * ry;
        qx = -px, qy = -py;
      }
      // Shifts add up because each starts at the previous centre, whereas the scale in the key is
      // the whole factor from the start.
      t = Add(t, Shift(o, c, nx - ox, ny - oy));
      ox = nx, oy = ny;
      keys.push_back(WithTranslation(t, ScreenScale(c, Fx, Fy)));
    }
    out.push_back(keys);
  }
  return out;
}

}  // namespace kfmodel

#endif
