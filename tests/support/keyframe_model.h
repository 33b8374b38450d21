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
inline V3 Cross(const V3 &a, const V3 &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Len(const V3 &a) {
  return std::sqrt(Dot(a, a));
}
inline V3 Unit(const V3 &a) {
  return Mul(1.0 / Len(a), a);
}

// A 4x4 matrix, a[row][col].
struct M4 {
  double a[4][4];
};
inline M4 Ident() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m.a[i][i] = 1;
  return m;
}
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
inline V3 Apply(const M4 &m, const V3 &p) {
  V3 r;
  for (int i = 0; i < 3; ++i)
    r[i] = m.a[i][0] * p[0] + m.a[i][1] * p[1] + m.a[i][2] * p[2] + m.a[i][3];
  return r;
}

struct Rect {
  double left, top, right, bottom;
};

// One object of a scene: its transform, its camera's transform and lens, its mesh and its
// default rectangle (UI units).
struct Object {
  Pose world;
  Pose camera;
  bool ortho;
  double fov;  // radians
  double nearDist;
  std::vector<V3> vertices;  // model space
  Rect rect;
};

// The camera as the generators see it.
struct Camera {
  V3 eye, target, view, up, right;
  double d;
  double X, Y;  // half extents at the target distance
  double Dl, Dr, Dt, Db, cx, cy;
  double Xs, Ys;  // X / (Dr - Dl), Y / (Db - Dt)
};

inline Camera CameraOf(const Object &o, const Rect &screen) {
  Camera c;
  const M4 m = Matrix(o.camera);
  for (int i = 0; i < 3; ++i) {
    c.eye[i] = m.a[i][3];
    c.target[i] = m.a[i][3] - m.a[i][1];
    c.up[i] = -m.a[i][2];
  }
  c.d = Len(Sub(c.target, c.eye));
  c.view = Unit(Sub(c.target, c.eye));
  c.up = Unit(c.up);
  c.right = Cross(c.view, c.up);
  const double w = o.rect.right - o.rect.left, h = o.rect.bottom - o.rect.top;
  if (o.ortho) {
    c.X = c.d * w / 1000, c.Y = c.d * h / 1000;
  } else {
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
  Rect b{1e30, 1e30, -1e30, -1e30};
  for (const V3 &p : WorldVertices(o)) {
    const Proj q = Project(c, p);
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
  return c.d / (sum / w.size());
}

// A shift of (sx, sy) screen units at the object's depth.
inline V3 Shift(const Object &o, const Camera &c, double sx, double sy) {
  const V3 s = Add(Mul(2 * sx * c.Xs, c.right), Mul(-2 * sy * c.Ys, c.up));
  return Mul(1.0 / Inter(o, c), s);
}

// Scale fx along the screen's horizontal and fy along its vertical, per world axis.
inline V3 ScreenScale(const Camera &c, double fx, double fy) {
  V3 s;
  for (int a = 0; a < 3; ++a) s[a] = std::fabs(c.right[a]) < 1e-5 ? 1 : c.right[a] * fx;
  for (int a = 0; a < 3; ++a)
    if (std::fabs(c.up[a]) >= 1e-5) s[a] *= fy * c.up[a];
  return s;
}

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

// ---- move in / out ------------------------------------------------------------------------------
// The offset of each object; `directions` is updated where 9 chose one.
inline std::vector<V3> MoveOffsets(const std::vector<Object> &objs, std::vector<int> &directions,
                                   const Rect &screen, const Object *ref) {
  const Rect R = ref ? Bound(*ref, screen) : Rect{0, 0, 1, 1};
  struct Info {
    double gr, kr, gl, kl, gb, kb, gt, kt, ex, ey;
    Camera c;
  };
  std::vector<Info> info;
  for (const Object &o : objs) {
    Info m{};
    m.c = CameraOf(o, screen);
    m.ex = 2 * m.c.X / (m.c.Dr - m.c.Dl), m.ey = 2 * m.c.Y / (m.c.Db - m.c.Dt);
    m.gr = -1e6, m.gl = 1e6, m.gb = -1e6, m.gt = 1e6;
    for (const V3 &p : WorldVertices(o)) {
      const Proj q = Project(m.c, p);
      const double r = ((R.right - m.c.cx) * m.ex - q.h) / m.ex / q.k;
      const double l = ((R.left - m.c.cx) * m.ex - q.h) / m.ex / q.k;
      const double b = (q.v + m.ey * (R.bottom - m.c.cy)) / m.ey / q.k;
      const double t = (q.v + m.ey * (R.top - m.c.cy)) / m.ey / q.k;
      if (r > m.gr) m.gr = r, m.kr = q.k;
      if (l < m.gl) m.gl = l, m.kl = q.k;
      if (b > m.gb) m.gb = b, m.kb = q.k;
      if (t < m.gt) m.gt = t, m.kt = q.k;
    }
    info.push_back(m);
  }
  double D[5] = {0, 0, 0, 0, 0}, best[4] = {0, 0, 0, 0}, A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < objs.size(); ++i) {
    int &d = directions[i];
    if (d < 1 || d > 9) d = 1;
    const Info &m = info[i];
    if (d == 9) {
      const Rect O = Bound(objs[i], screen);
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
      if (a * a + b * b > best[d - 5]) best[d - 5] = a * a + b * b, A[d - 5] = a, B[d - 5] = b;
    }
  }
  std::vector<V3> out;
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

// ---- fly in / out -----------------------------------------------------------------------------
inline std::vector<V3> FlyOffsets(const std::vector<Object> &objs, const Rect &screen) {
  double sx = 0, sy = 0;
  for (const Object &o : objs) {
    const Rect b = Bound(o, screen);
    sx += b.left + b.right, sy += b.top + b.bottom;
  }
  const double mx = sx / (2.0 * objs.size()), my = sy / (2.0 * objs.size());
  std::vector<V3> out;
  for (const Object &o : objs) {
    const Camera c = CameraOf(o, screen);
    double m = 1e300;
    for (const V3 &p : WorldVertices(o)) m = std::min(m, Dot(Sub(p, c.eye), c.view));
    const V3 P =
        Add(c.target, Add(Mul(2 * (mx - 0.5) * c.Xs, c.right), Mul(-2 * (my - 0.5) * c.Ys, c.up)));
    const double g = std::atan(Len(Sub(P, c.target)) / Len(Sub(c.target, c.eye)));
    const double s = (m - o.nearDist) / std::cos(g);
    out.push_back(Mul(-s, Unit(Sub(P, c.eye))));
  }
  return out;
}

// ---- zoom in / out ------------------------------------------------------------------------------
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
    const V3 t = Shift(o, c, (gx + (ox - gx) * 0.01) - ox, (gy + (oy - gy) * 0.01) - oy);
    const V3 s = ScreenScale(c, 0.01, 0.01);
    const Pose pose = WithTranslation(t, s);
    poses.push_back(pose);
    // The shrunk pose applied on top of the object's own: scales multiplied, the rest added.
    Pose sum;
    for (int i = 0; i < 9; ++i) sum[i] = i < 3 ? pose[i] * o.world[i] : pose[i] + o.world[i];
    const M4 m = Matrix(sum);
    Gap gp{-1e6, 0, 1e6, 0, -1e6, 0, 1e6, 0, c};
    for (const V3 &v : o.vertices) {
      const Proj q = Project(c, Apply(m, v));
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
    for (int a = 0; a < 3; ++a) poses[i][6 + a] += s[a];
  }
  return poses;
}

// ---- zoom to a point and second zoom
// -------------------------------------------------------------
inline std::vector<Pose> ZoomPoses(const std::vector<Object> &objs, double zx, double zy, double fx,
                                   double fy, bool aboutGroup, const Rect &screen) {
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

// ---- third zoom ---------------------------------------------------------------------------------
struct PlanKey {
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
    double qx = (g.left + g.right) / 2, qy = (g.top + g.bottom) / 2;
    std::vector<Pose> keys{kIdentity};
    double pFx = 1, pFy = 1;
    V3 t{0, 0, 0};
    for (size_t k = 1; k < plan.size(); ++k) {
      const double Fx = frameCount == 1 ? fx : 1 + (fx - 1) * plan[k].frame / L;
      const double Fy = frameCount == 1 ? fy : 1 + (fy - 1) * plan[k].frame / L;
      const double rx = Fx / pFx, ry = Fy / pFy;
      pFx = Fx, pFy = Fy;
      const double px = plan[k].px, py = plan[k].py;
      double nx, ny;
      if (px >= 0 && py >= 0) {
        nx = px + (ox - px) * rx, ny = py + (oy - py) * ry;
        qx = px + (qx - px) * rx, qy = py + (qy - py) * ry;
      } else {
        nx = -px + (ox - qx) * rx, ny = -py + (oy - qy) * ry;
        qx = -px, qy = -py;
      }
      t = Add(t, Shift(o, c, nx - ox, ny - oy));
      ox = nx, oy = ny;
      keys.push_back(WithTranslation(t, ScreenScale(c, Fx, Fy)));
    }
    out.push_back(keys);
  }
  return out;
}

// ---- turns -------------------------------------------------------------------------------------
// Rotation by deg about a unit axis through a pivot.
inline M4 AxisRotation(double deg, const V3 &u, const V3 &c) {
  const double a = deg * M_PI / 180, co = std::cos(a), si = std::sin(a), t = 1 - co;
  M4 r = Ident();
  const double x = u[0], y = u[1], z = u[2];
  const double R[3][3] = {{t * x * x + co, t * x * y - si * z, t * x * z + si * y},
                          {t * x * y + si * z, t * y * y + co, t * y * z - si * x},
                          {t * x * z - si * y, t * y * z + si * x, t * z * z + co}};
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (int j = 0; j < 3; ++j) r.a[i][j] = R[i][j], s += R[i][j] * c[j];
    r.a[i][3] = c[i] - s;
  }
  return r;
}

inline std::vector<V3> Placed(const Object &o, const Pose &pose) {
  std::vector<V3> out;
  const M4 m = Matrix(pose);
  for (const V3 &v : o.vertices) out.push_back(Apply(m, v));
  return out;
}

// Mean depth of world points along the view direction; the target distance without any.
inline double MeanDepth(const std::vector<V3> &w, const Camera &c) {
  if (w.empty()) return c.d;
  double m = 0;
  for (const V3 &p : w) m += Dot(Sub(p, c.eye), c.view);
  return m / w.size();
}

// The screen point (x, y) on the plane at depth m along the view direction.
inline V3 PointAtDepth(const Camera &c, double m, double x, double y) {
  const V3 Q = Add(c.eye, Mul(m, c.view));
  const double r = c.d / std::fabs(m);
  const double sx = 2 * c.Xs / r, sy = 2 * c.Ys / r;
  return Add(Q, Add(Mul(-(y - c.cy) * sy, c.up), Mul((x - c.cx) * sx, c.right)));
}

// The screen point (x, y) at the object's mean depth.
inline V3 AtDepth(const Object &o, const Camera &c, double x, double y) {
  return PointAtDepth(c, MeanDepth(WorldVertices(o), c), x, y);
}

// The transform of a matrix: scale, angles in degrees in [0, 360) for the order of Matrix (x
// first), translation. A rotation whose leading cosine lies within 1e-5 of a right angle's
// counts as exactly at it, as the generators decompose.
inline Pose Decompose(const M4 &M) {
  auto col = [&](int j) {
    return std::sqrt(M.a[0][j] * M.a[0][j] + M.a[1][j] * M.a[1][j] + M.a[2][j] * M.a[2][j]) /
           std::fabs(M.a[3][j] + M.a[3][3]);
  };
  const double Sx = col(0), Sy = col(1), Sz = col(2);
  const double m0 = M.a[0][0], m1 = M.a[1][0], m2 = M.a[2][0], m4 = M.a[0][1];
  const double m6 = M.a[2][1], m8 = M.a[0][2], m10 = M.a[2][2];
  const double k = 0.99999, deg = 180 / M_PI;
  double rx, ry, rz;
  if (m0 / Sx > k) {
    rx = std::atan2(m6 / Sy, m10 / Sz) * deg, ry = 0, rz = 0;
  } else if (m1 / Sx > k) {
    rx = std::atan2(m6 / Sy, m10 / Sz) * deg, ry = 0, rz = 90;
  } else if (m6 / Sy > k) {
    rx = 90, ry = 0, rz = std::atan2(m1, m0) * deg;
  } else if (-m2 / Sx > k) {
    rx = std::atan2(m4 / Sy, m8 / Sz) * deg, ry = 90, rz = 0;
  } else if (m2 / Sx > k) {
    rx = (std::atan2(m4 / Sy, m8 / Sz) - M_PI) * deg, ry = -90, rz = 0;
  } else {
    rx = std::atan2(m6 / Sy, m10 / Sz) * deg, ry = -std::asin(m2 / Sx) * deg;
    rz = std::atan2(m1, m0) * deg;
  }
  Pose p = {
      Sx, Sy, Sz, rx, ry, rz, M.a[0][3] / M.a[3][3], M.a[1][3] / M.a[3][3], M.a[2][3] / M.a[3][3]};
  for (int i = 3; i < 6; ++i)
    if (p[i] < 0) p[i] += 360;
  return p;
}

// The same rotation with every angle within half a turn of the reference's, x within 90 degrees.
inline void Normalize(Pose &m, const Pose &ref) {
  while (m[3] - ref[3] >= 90) m[3] -= 180, m[5] -= 180, m[4] = 180 - m[4];
  while (m[3] - ref[3] <= -90) m[3] += 180, m[5] += 180, m[4] = 180 - m[4];
  for (int i = 3; i < 6; ++i) {
    if (m[i] < 0) m[i] += 360;
    while (m[i] - ref[i] >= 180) m[i] -= 360;
    while (m[i] - ref[i] <= -180) m[i] += 360;
  }
}

// The key of a turned matrix relative to the own transform t0, its angles brought next to prev
// (which becomes the decomposed transform). `scale` replaces the decomposed scale ratio.
inline Pose TurnKey(const M4 &M, const Pose &t0, Pose &prev, const V3 *scale = nullptr) {
  Pose d = Decompose(M);
  Normalize(d, prev);
  prev = d;
  Pose key;
  for (int i = 0; i < 3; ++i) key[i] = scale ? (*scale)[i] : d[i] / t0[i];
  for (int i = 3; i < 9; ++i) key[i] = d[i] - t0[i];
  return key;
}

// ---- second rotate ------------------------------------------------------------------------------
// n keys of a turn by `angle` about the view direction through the screen point (x, y) at the
// object's mean depth.
inline std::vector<Pose> ScreenTurnKeys(const Object &o, const Rect &screen, double angle, int n,
                                        double x, double y) {
  const Camera c = CameraOf(o, screen);
  const V3 pivot = AtDepth(o, c, x, y);
  Pose prev = o.world;
  std::vector<Pose> keys;
  for (int j = 0; j < n; ++j) {
    const M4 M = Mul(AxisRotation(j * angle / (n - 1), c.view, pivot), Matrix(o.world));
    keys.push_back(TurnKey(M, o.world, prev));
  }
  return keys;
}

// ---- transform and multi-step transform ---------------------------------------------------------
// A pose with a delta applied: scales multiplied, the rest added.
inline Pose Plus(const Pose &delta, const Pose &t) {
  Pose p;
  for (int i = 0; i < 9; ++i) p[i] = i < 3 ? delta[i] * t[i] : delta[i] + t[i];
  return p;
}

// The projected bound of the object in a pose, measured against the per-screen extents.
inline Rect BoundEx(const Object &o, const Rect &screen, const Pose &pose) {
  const Camera c = CameraOf(o, screen);
  Rect b{1000, 1000, -1000, -1000};
  for (const V3 &p : Placed(o, pose)) {
    const Proj q = Project(c, p);
    const double x = (c.Xs + q.h) / (2 * c.Xs), y = (c.Ys - q.v) / (2 * c.Ys);
    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
  }
  return {c.Dl + (c.Dr - c.Dl) * b.left, c.Dt + (c.Db - c.Dt) * b.top,
          c.Dl + (c.Dr - c.Dl) * b.right, c.Dt + (c.Db - c.Dt) * b.bottom};
}

inline Rect GroupEx(const std::vector<Object> &objs, const Rect &screen,
                    const std::vector<Pose> &deltas) {
  Rect g{1000, 1000, -1000, -1000};
  for (size_t i = 0; i < objs.size(); ++i) {
    const Rect b = BoundEx(objs[i], screen, Plus(deltas[i], objs[i].world));
    g.left = std::min(g.left, b.left), g.top = std::min(g.top, b.top);
    g.right = std::max(g.right, b.right), g.bottom = std::max(g.bottom, b.bottom);
  }
  return g;
}

// A point reference {type, x, y}: 1 the point, 2 fractions of the group's bound, 3 of the
// object's own; other types keep the point.
struct PointRef {
  int type;
  double x, y;
};
inline void Resolve(const PointRef &r, const Rect *group, const Rect *own, double &px, double &py) {
  const Rect *b = r.type == 2 ? group : r.type == 3 ? own : nullptr;
  if (r.type == 1) px = r.x, py = r.y;
  if (b) px = b->left + (b->right - b->left) * r.x, py = b->top + (b->bottom - b->top) * r.y;
}

// The scale transform of a screen-plane scale by (fx, fy) about (px, py).
inline Pose ScaleAbout(const Object &o, const Rect &screen, double px, double py, double fx,
                       double fy) {
  const Camera c = CameraOf(o, screen);
  const Rect b = BoundEx(o, screen, o.world);
  const double hc = (b.left + b.right) / 2, vc = (b.top + b.bottom) / 2;
  const V3 shift = Add(Mul(((hc - px) * fx + px - hc) * 2 * c.Xs, c.right),
                       Mul(((vc - py) * fy + py - vc) * -2 * c.Ys, c.up));
  const double inter = c.d / MeanDepth(WorldVertices(o), c);
  return WithTranslation(Mul(1 / inter, shift), ScreenScale(c, fx, fy));
}

// The axis a choice names (1 right, 2 up, 3 view), turned by the tilt; false for no axis.
inline bool TurnAxis(const Camera &c, int choice, double tilt, V3 &axis) {
  if (choice < 1 || choice > 3) return false;
  axis = choice == 1 ? c.right : choice == 2 ? c.up : c.view;
  if (std::fabs(tilt) > 0.001)
    axis = Apply(AxisRotation(tilt, choice == 3 ? c.up : c.view, {0, 0, 0}), axis);
  return true;
}

// The key of a delta pose turned by deg about the axis through (px, py) at the posed depth.
inline Pose TurnedKey(const Object &o, const Rect &screen, const Pose &delta, double px, double py,
                      bool hasAxis, const V3 &axis, double deg, Pose &prev) {
  const Camera c = CameraOf(o, screen);
  const Pose pose = Plus(delta, o.world);
  const V3 pivot = PointAtDepth(c, MeanDepth(Placed(o, pose), c), px, py);
  Pose unit = pose;
  unit[0] = unit[1] = unit[2] = 1;
  const M4 R = hasAxis ? AxisRotation(deg, axis, pivot) : Ident();
  const V3 scale = {delta[0], delta[1], delta[2]};
  return TurnKey(Mul(R, Matrix(unit)), o.world, prev, &scale);
}

struct TransformSpec {
  double fx = 1, fy = 1;
  PointRef scaleCentre{0, 0, 0}, moveTarget{0, 0, 0}, turnCentre{0, 0, 0};
  int modeX = 0, modeY = 0;
  double moveX = 0, moveY = 0;
  double angle = 0, tilt = 0;
  int axis = 0;
};

// Every object's keys; `frames` receives the frame numbers (the same for every object).
inline std::vector<std::vector<Pose>> TransformKeys(const std::vector<Object> &objs,
                                                    const Rect &screen, const TransformSpec &t,
                                                    int frameCount, std::vector<int> &frames) {
  const size_t n = objs.size();
  double px = 0, py = 0;
  std::vector<Pose> scale(n, kIdentity), move(n, kIdentity);
  if (!(std::fabs(t.fx - 1) < 1e-5 && std::fabs(t.fy - 1) < 1e-5)) {
    const Rect g = GroupEx(objs, screen, std::vector<Pose>(n, kIdentity));
    Resolve(t.scaleCentre, &g, nullptr, px, py);
    for (size_t i = 0; i < n; ++i) {
      const Rect b = BoundEx(objs[i], screen, objs[i].world);
      if (t.scaleCentre.type == 3) Resolve(t.scaleCentre, nullptr, &b, px, py);
      scale[i] = ScaleAbout(objs[i], screen, px, py, t.fx, t.fy);
    }
  }
  const Rect g = GroupEx(objs, screen, scale);
  Resolve(t.moveTarget, &g, nullptr, px, py);
  for (size_t i = 0; i < n; ++i) {
    const Object &o = objs[i];
    const Camera c = CameraOf(o, screen);
    const Pose pose = Plus(scale[i], o.world);
    const Rect b = BoundEx(o, screen, pose);
    if (t.moveTarget.type == 3) Resolve(t.moveTarget, nullptr, &b, px, py);
    const double u = t.modeX == 1   ? 2 * c.Xs * t.moveX
                     : t.modeX == 2 ? 2 * c.Xs * (t.moveX - px)
                                    : 0;
    const double v = t.modeY == 1   ? 2 * c.Ys * t.moveY
                     : t.modeY == 2 ? 2 * c.Ys * (t.moveY - py)
                                    : 0;
    double p = 1e5;
    for (const V3 &q : Placed(o, pose)) p = std::min(p, c.d / Dot(Sub(q, c.eye), c.view));
    move[i] = WithTranslation(Sub(Mul(u / p, c.right), Mul(v / p, c.up)));
  }
  const int E = std::max(frameCount - 1, 0);
  std::vector<std::vector<Pose>> out(n);
  if (std::fabs(t.angle) < 1e-5) {
    frames = {0, E};
    for (size_t i = 0; i < n; ++i) {
      Pose end = scale[i];
      for (int a = 6; a < 9; ++a) end[a] += move[i][a];
      out[i] = {kIdentity, end};
    }
    return out;
  }
  const int L = std::max(frameCount, 2);
  frames.clear();
  std::vector<Pose> prev;
  for (const Object &o : objs) prev.push_back(o.world);
  for (int k = 0; k < L; ++k) {
    frames.push_back(k * E / (L - 1));
    const double w = double(k) / (L - 1);
    std::vector<Pose> d(n);
    for (size_t i = 0; i < n; ++i) {
      d[i] = kIdentity;
      for (int a = 0; a < 3; ++a) d[i][a] = 1 + (scale[i][a] - 1) * w;
      for (int a = 6; a < 9; ++a) d[i][a] = (scale[i][a] + move[i][a]) * w;
    }
    const Rect g = GroupEx(objs, screen, d);
    Resolve(t.turnCentre, &g, nullptr, px, py);
    for (size_t i = 0; i < n; ++i) {
      const Object &o = objs[i];
      const Rect b = BoundEx(o, screen, Plus(d[i], o.world));
      if (t.turnCentre.type == 3) Resolve(t.turnCentre, nullptr, &b, px, py);
      V3 axis{0, 0, 0};
      const bool has = TurnAxis(CameraOf(o, screen), t.axis, t.tilt, axis);
      out[i].push_back(
          TurnedKey(o, screen, d[i], px, py, has, axis, k * t.angle / (L - 1), prev[i]));
    }
  }
  return out;
}

struct Step {
  int end;
  double fx, fy, angle;
};

// Every object's keys of a multi-step transform: one a frame, at its own frame number.
inline std::vector<std::vector<Pose>> StepKeys(const std::vector<Object> &objs, const Rect &screen,
                                               const std::vector<Step> &steps,
                                               const PointRef &scaleCentre,
                                               const PointRef &turnCentre, int axis,
                                               int frameCount) {
  const int L = std::max(frameCount, 1);
  const Rect g = GroupEx(objs, screen, std::vector<Pose>(objs.size(), kIdentity));
  double px = 0, py = 0;
  std::vector<std::vector<Pose>> out;
  for (const Object &o : objs) {
    const Rect own = BoundEx(o, screen, o.world);
    std::vector<Pose> keys(L, kIdentity);
    Pose before = kIdentity, prev = o.world;
    double angleBefore = 0;
    int K = 0, covered = 0;
    for (const Step &s : steps) {
      const int J = std::min(std::max(s.end, 0), L);
      Resolve(scaleCentre, &g, &own, px, py);
      const Pose S = ScaleAbout(o, screen, px, py, s.fx, s.fy);
      const int m = J - K - 1;
      for (int k = K; k < J; ++k) {
        const double a = m > 0 ? double(k - K) / m : 1, b = m > 0 ? double(J - 1 - k) / m : 0;
        Resolve(turnCentre, &g, &own, px, py);
        Pose d = kIdentity;
        for (int c = 0; c < 3; ++c) d[c] = 1 + (S[c] - 1) * a + (before[c] - 1) * b;
        for (int c = 6; c < 9; ++c) d[c] = S[c] * a + before[c] * b;
        V3 ax{0, 0, 0};
        const bool has = TurnAxis(CameraOf(o, screen), axis, 0, ax);
        keys[k] = TurnedKey(o, screen, d, px, py, has, ax, s.angle * a + angleBefore * b, prev);
      }
      covered = std::max(covered, J);
      before = S, angleBefore = s.angle, K = J;
    }
    for (int k = covered; k < L; ++k) keys[k] = covered > 0 ? keys[covered - 1] : kIdentity;
    out.push_back(keys);
  }
  return out;
}

// ---- deformation lattice ------------------------------------------------------------------------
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
