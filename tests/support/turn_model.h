// Test-side double-precision models of the turning and transforming keyframe generators: turns
// about an axis through a point carried to an object's depth, the decomposition of a matrix into
// a transform as the generators do it, and the keys of the second rotate, the transform and the
// multi-step transform, written from their descriptions only.
#ifndef QVUI_TESTS_SUPPORT_TURN_MODEL_H
#define QVUI_TESTS_SUPPORT_TURN_MODEL_H

#include "keyframe_model.h"

namespace kfmodel {

// ---------------------------------------------------------------------------------------------
// Turns.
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

// ---------------------------------------------------------------------------------------------
// Second rotate.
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

// ---------------------------------------------------------------------------------------------
// Transform and multi-step transform.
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

struct TransformDesc {
  double fx = 1, fy = 1;
  PointRef scaleCentre{0, 0, 0}, moveTarget{0, 0, 0}, turnCentre{0, 0, 0};
  int modeX = 0, modeY = 0;
  double moveX = 0, moveY = 0;
  double angle = 0, tilt = 0;
  int axis = 0;
};

// Every object's keys; `frames` receives the frame numbers (the same for every object).
inline std::vector<std::vector<Pose>> TransformKeys(const std::vector<Object> &objs,
                                                    const Rect &screen, const TransformDesc &t,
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

}  // namespace kfmodel

#endif
