// The key plan of the third zoom: the frames at which a picture-viewer zoom changes its fixed
// point, and the fixed point of every stretch. Zooming in, the picture grows about the screen's
// centre until it fills the screen, then heads for the zoom centre. Zooming out, a picture that
// overflows the screen keeps its edges on the screen's edges, pivots about the edge that reached
// one, and recentres once it fits.
#include <limits>

#include "animgen/animgen_keyframe.h"

namespace {

// Builds the plan event by event. An event moves the last key to the event's frame and appends
// a new last key at frame L whose pivot has one coordinate replaced. A conditional event whose
// factor is not reached, or any event whose factor is not finite, ends the plan.
class PlanBuilder {
 public:
  PlanBuilder(ZoomPlan *plan, MFloat L, MFloat fx, MFloat fy) : p_(plan), L_(L), fx_(fx), fy_(fy) {}

  void Start(MFloat px, MFloat py) {
    p_->count = 2;
    p_->keys[0] = ZoomPlanKey{0.0f, 0.0f, 0.0f};
    p_->keys[1] = ZoomPlanKey{L_, px, py};
  }
  bool open() const { return open_; }

  // An x event (factor k, pivot x := x) when cond holds; `always` skips the comparison.
  void X(MFloat k, MFloat x, bool always = false) { Add(k, always || k >= fx_, true, x); }
  void Y(MFloat k, MFloat y, bool always = false) { Add(k, always || k >= fy_, false, y); }

  // The x edge: left when kL is preferred, else right; the left edge's test may be strict.
  void XEdge(MFloat kL, MFloat kR, bool preferStrict, bool condStrict) {
    const bool left = preferStrict ? kL > kR : kL >= kR;
    if (left)
      Add(kL, condStrict ? kL > fx_ : kL >= fx_, true, 0.0f);
    else
      Add(kR, kR >= fx_, true, 1.0f);
  }
  void YEdge(MFloat kT, MFloat kB, bool preferStrict) {
    const bool top = preferStrict ? kT > kB : kT >= kB;
    if (top)
      Add(kT, kT >= fy_, false, 0.0f);
    else
      Add(kB, kB >= fy_, false, 1.0f);
  }

 private:
  void Add(MFloat k, bool reached, bool xAxis, MFloat coord) {
    if (!open_) return;
    if (!std::isfinite(k) || !reached || p_->count >= kZoomPlanMaxKeys) {
      open_ = false;
      return;
    }
    const MFloat f = xAxis ? fx_ : fy_;
    ZoomPlanKey &last = p_->keys[p_->count - 1];
    last.frame = (1.0f - k) * L_ / (1.0f - f);
    ZoomPlanKey next{L_, last.px, last.py};
    (xAxis ? next.px : next.py) = coord;
    p_->keys[p_->count++] = next;
  }

  ZoomPlan *p_;
  MFloat L_, fx_, fy_;
  bool open_ = true;
};

// The greater of two ratios; a ratio that is not finite never wins.
MFloat Greater(MFloat a, MFloat b) {
  const MFloat lo = -std::numeric_limits<MFloat>::infinity();
  if (!std::isfinite(a)) a = lo;
  if (!std::isfinite(b)) b = lo;
  return a > b ? a : b;
}

}  // namespace

void AnimGenBuildZoomPlan(const AnimGenProjRect &group, MFloat zx, MFloat zy, MFloat fx, MFloat fy,
                          MInt32 frameCount, ZoomPlan *plan) {
  const MFloat l = group.fLeft, t = group.fTop, r = group.fRight, b = group.fBottom;
  const MFloat gx = (l + r) / 2.0f, gy = (t + b) / 2.0f;
  const MFloat L = static_cast<MFloat>(static_cast<MDWord>(frameCount - 1));
  PlanBuilder pb(plan, L, fx, fy);

  const MFloat kL = (0.0f - zx) / (l - zx), kR = (1.0f - zx) / (r - zx);
  const MFloat kT = (0.0f - zy) / (t - zy), kB = (1.0f - zy) / (b - zy);
  const MFloat kW = 1.0f / (r - l), kH = 1.0f / (b - t);
  const MFloat kCx = (1.0f - 2.0f * l) / (r - l), kCy = (1.0f - 2.0f * t) / (b - t);
  const MFloat Ex = Greater(kL / fx, kR / fx), Ey = Greater(kT / fy, kB / fy);

  if (fx >= 1.0f) {
    if (l >= 0.0f || t >= 1.0f) {
      pb.Start(0.5f, 0.5f);
      const MFloat K = Greater(-0.5f / (l - 0.5f), -0.5f / (t - 0.5f));
      if (!(K >= fx)) {
        // Grows about the screen's centre until it reaches the screen's edges.
        plan->keys[1].frame = L * (K - 1.0f) / (fx - 1.0f);
        plan->keys[2] = ZoomPlanKey{L, zx, zy};
        plan->count = 3;
      }
    } else {
      pb.Start(zx, zy);
    }
  } else if (l <= 0.0f && t <= 0.0f) {
    // Both axes overflow.
    pb.Start(zx, zy);
    if (Ex > Ey) {
      pb.XEdge(kL, kR, false, true);
      if (Ey >= kW / fx) {
        pb.YEdge(kT, kB, false);
        if (kW / fx > kH / fy) {
          pb.X(kW, 0.5f, true);
          pb.Y(kH, 0.5f);
        } else {
          pb.Y(kH, 0.5f, true);
          pb.X(kW, 0.5f);
        }
      } else {
        pb.X(kW, 0.5f);
        pb.YEdge(kT, kB, false);
        pb.Y(kH, 0.5f);
      }
    } else {
      pb.YEdge(kT, kB, true);
      if (Ex >= kH / fy) {
        pb.XEdge(kL, kR, false, false);
        if (kH / fy > kW / fx) {
          pb.Y(kH, 0.5f, true);
          pb.X(kW, 0.5f);
        } else {
          pb.X(kW, 0.5f, true);
          pb.Y(kH, 0.5f);
        }
      } else {
        pb.Y(kH, 0.5f);
        pb.XEdge(kL, kR, false, false);
        pb.X(kW, 0.5f);
      }
    }
  } else if (l <= 0.0f && gy > 0.5f) {
    // Overflows horizontally and lies low: width fit and vertical centring.
    pb.Start(zx, t);
    if (Ex >= kCy / fy) {
      pb.XEdge(kL, kR, false, false);
      if (kCy / fy > kW / fx) {
        pb.Y(kCy, 0.5f, true);
        pb.X(kW, 0.5f);
      } else {
        pb.X(kW, 0.5f, true);
        pb.Y(kCy, 0.5f);
      }
    } else {
      pb.Y(kCy, 0.5f);
      pb.XEdge(kL, kR, false, false);
      pb.X(kW, 0.5f);
    }
  } else if (l <= 0.0f) {
    pb.Start(zx, 0.5f);
    pb.XEdge(kL, kR, false, false);
    pb.X(kW, 0.5f);
  } else if (t <= 0.0f && gx > 0.5f) {
    // Overflows vertically and lies to the right: height fit and horizontal centring.
    pb.Start(l, zy);
    if (Ey >= kCx / fx) {
      pb.YEdge(kT, kB, false);
      if (kCx / fx > kH / fy) {
        pb.X(kCx, 0.5f, true);
        pb.Y(kH, 0.5f);
      } else {
        pb.Y(kH, 0.5f, true);
        pb.X(kCx, 0.5f);
      }
    } else {
      pb.X(kCx, 0.5f);
      pb.YEdge(kT, kB, false);
      pb.Y(kH, 0.5f);
    }
  } else if (t <= 0.0f) {
    pb.Start(0.5f, zy);
    pb.YEdge(kT, kB, false);
    pb.Y(kH, 0.5f);
  } else if (b <= 1.0f && r <= 1.0f) {
    pb.Start(0.5f, 0.5f);
  } else if (r > 1.0f) {
    pb.Start(l, 0.5f);
    pb.X(kW, 0.5f);
  } else {
    pb.Start(0.5f, t);
    pb.Y(kH, 0.5f);
  }

  // Event frames that a factor of 1 or an edge at the centre made infinite or not a number, and
  // events added past their axis's factor, are brought into 0..L in ascending order.
  MFloat prev = 0.0f;
  plan->keys[0].frame = 0.0f;
  for (MInt32 k = 1; k < plan->count; ++k) {
    MFloat f = plan->keys[k].frame;
    if (!(f >= prev)) f = prev;
    if (f > L) f = L;
    plan->keys[k].frame = f;
    prev = f;
  }
  plan->keys[plan->count - 1].frame = L;
  if (frameCount == 1) {
    plan->keys[1].px = plan->keys[plan->count - 1].px;
    plan->keys[1].py = plan->keys[plan->count - 1].py;
    plan->count = 2;
  }
}
