// The page-turn renderer for 24-bit outputs: quarter degrees, page spans as block copies, shades
// from tables indexed by the horizontal distance in pixels, saturation by table, and the
// uncovered picture shaded just beyond the fold line.
#include <string.h>

#include "animgen/animgen_turnpage.h"

namespace {

// Shade tables larger than this many entries (pages of about 10^5 pixels at flat angles) are
// refused as memory that cannot be had.
constexpr MInt64 kMaxShadeEntries = MInt64(1) << 24;

inline MInt64 Clamp(MInt64 v, MInt64 lo, MInt64 hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline MInt64 Min(MInt64 a, MInt64 b) {
  return a < b ? a : b;
}
inline MInt64 Max(MInt64 a, MInt64 b) {
  return a > b ? a : b;
}

struct Tables {
  MByte *sat = nullptr;  // entry v + 256: v limited to 0..255, v from -256 to 511
  MInt32 *SA = nullptr;  // fold shade by horizontal distance, Ap + 1 entries
  MInt32 *SB = nullptr;  // cast shade by horizontal distance, Bp + 1 entries
  MInt64 Ap = 0, Bp = 0;
  ~Tables() {
    MMemFree(nullptr, SB);
    MMemFree(nullptr, SA);
    MMemFree(nullptr, sat);
  }
};

inline MVoid Shade(MByte *o, const MByte *s, const MByte *sat, MInt32 shade) {
  o[0] = sat[s[0] - shade + 256];
  o[1] = sat[s[1] - shade + 256];
  o[2] = sat[s[2] - shade + 256];
}

// The page picture at page columns [a, b] of page row py, within the clip, in one block.
MVoid CopyPage(const TurnPageFrame &f, MInt64 py, MInt64 a, MInt64 b) {
  a = Max(a, f.cl);
  b = Min(b, f.cr);
  if (a > b) return;
  memcpy(f.Out(a, py), f.Src(a, py), static_cast<size_t>(b - a + 1) * 3);
}

// Shades page columns [a, b] of page row py in place by SA at the distance from column F.
MVoid ShadeBeyond(const TurnPageFrame &f, const Tables &t, MInt64 py, MInt64 a, MInt64 b,
                  MInt64 F) {
  a = Max(a, f.cl);
  b = Min(b, f.cr);
  for (MInt64 x = a; x <= b; ++x) {
    MByte *o = f.Out(x, py);
    const MInt64 k = x > F ? x - F : F - x;
    Shade(o, o, t.sat, t.SA[Min(k, t.Ap)]);
  }
}

MVoid Flat(const TurnPageFrame &f) {
  for (MInt64 py = f.ct; py <= f.cb; ++py) CopyPage(f, py, f.cl, f.cr);
}

MVoid Vertical(const TurnPageFrame &f, const Tables &t) {
  const MInt64 W = f.W, U = f.U, Ap = t.Ap;
  const MInt32 corner = f.corner;
  const bool right = corner == 0 || corner == 1;
  const MInt64 F = right ? (W - 1) - U : U - 1;
  for (MInt64 py = f.ct; py <= f.cb; ++py) {
    if (right) {
      if (f.x0 < (W - 1) - 2 * U) CopyPage(f, py, f.cl, Min(f.cr, (W - 1) - 2 * U));
      if (F < f.x1) {
        const MInt64 hi = Min(2 * F - f.cl, f.x1) - (corner == 1 ? 1 : 0);
        for (MInt64 x = Max(2 * F - f.cr, F); x <= hi; ++x)
          Shade(f.Out(2 * F - x, py), f.Src(x, py), t.sat, t.SA[Min(x - F, Ap)]);
      }
      // The uncovered picture beyond the fold; shades past Ap are 0. Corner 0's range starts
      // at the fold column but, like every write, stays inside the clip.
      ShadeBeyond(f, t, py, Max(F, f.cl), Min(F + Ap, f.cr), F);
    } else {
      if (2 * U - 1 < f.x1) CopyPage(f, py, Max(f.cl, 2 * U - 1), f.cr);
      if (f.x0 < F) {
        const MInt64 hi = Min(F, 2 * F - f.cl);
        for (MInt64 x = Max(2 * F - f.cr, 0); x <= hi; ++x)
          Shade(f.Out(2 * F - x, py), f.Src(x, py), t.sat, t.SA[Min(F - x, Ap)]);
      }
      ShadeBeyond(f, t, py, Max(F - Ap, f.cl), Min(F, f.cr) - (corner == 3 ? 1 : 0), F);
    }
  }
}

struct Corner {
  bool mx, my;
  MInt64 W, H;
  MInt64 PX(MInt64 x) const { return mx ? W - 1 - x : x; }
  MInt64 PY(MInt64 r) const { return my ? H - 1 - r : r; }
};

// The general fold for 0 < q < 360 quarter degrees.
class Fold {
 public:
  Fold(const TurnPageFrame &f, const Tables &t, MInt64 q) : f_(f), t_(t) {
    const MInt32 *sinT = TurnPageSinTable(), *cosT = TurnPageCosTable();
    le45_ = q <= 180;
    s_ = sinT[q];
    c_ = cosT[q];
    s2_ = sinT[2 * q];
    c2_ = cosT[2 * q];
    tan_ = s_ * 1024 / c_;
    cot_ = c_ * 1024 / s_;
    tan2_ = q == 180 ? 0 : s2_ * 1024 / c2_;
    cot2_ = c2_ * 1024 / s2_;
    SS_ = (s_ * s_) >> 5;
    SC_ = (s_ * c_) >> 5;
    S2_ = 2 * SC_;
    C2_ = ((c_ * c_) >> 5) - SS_;
    W_ = f.W;
    H_ = f.H;
    Uc_ = Min(f.U, W_ - 1);
    F_ = (W_ - 1) - Uc_;
    const MInt64 m1 = q < 180 ? tan_ : s2_, m2 = q < 180 ? s2_ : tan_;
    R1_ = Clamp((Uc_ * m1) >> 10, 0, H_ - 1);
    R2_ = Clamp((Uc_ * m2) >> 10, 0, H_ - 1);
    const MInt64 B = f.B;
    if (le45_) {
      R3_ = Max(((Uc_ - B / 2) * s2_) >> 10, 0);
      R4_ = Max(R3_ + ((B * c2_) >> 10), 0);
    } else {
      R3_ = Max((((Uc_ - B / 2) + ((B * cot2_) >> 10)) * s2_) >> 10, 0);
      R4_ = Max(R3_ - ((B * c2_) >> 10), 0);
    }
    k_ = Corner{f.corner == 2 || f.corner == 3, f.corner == 1 || f.corner == 3, W_, H_};
    xlo_ = k_.mx ? W_ - 1 - f.cr : f.cl;
    xhi_ = k_.mx ? W_ - 1 - f.cl : f.cr;
    rlo_ = k_.my ? H_ - 1 - f.cb : f.ct;
    rhi_ = k_.my ? H_ - 1 - f.ct : f.cb;
  }

  MVoid Draw() const {
    for (MInt64 r = Max(rlo_, 0); r <= Min(rhi_, H_ - 1); ++r) {
      const MInt64 xa = F_ + ((r * cot2_) >> 10), xb = F_ + ((r * cot_) >> 10);
      if (r <= R1_) {
        const MInt64 a = Clamp(xa, 0, W_ - 1), b = Clamp(xb, 0, W_ - 1);
        Copy(r, 0, a);
        Flap(r, a + 1, b, b);
        Beyond(r, b);
      } else if (r <= R2_) {
        if (le45_) {
          const MInt64 left = Clamp(xa, 0, W_ - 1);
          const MInt64 right =
              Clamp((W_ - 1) - ((((r * 1024 - Uc_ * tan_) >> 10) * tan2_) >> 10), 0, W_);
          Copy(r, 0, left);
          // From the reflected right edge itself: the flap overwrites that column.
          if (right <= W_ - 1) Copy(r, right, W_ - 1);
          Flap(r, left + 1, right, xb);
        } else {
          const MInt64 left = Clamp(
              F_ + ((Uc_ * c2_) >> 10) - (((r - ((Uc_ * s2_) >> 10)) * tan2_) >> 10), 0, W_ - 1);
          const MInt64 right = Clamp(xb, 0, W_);
          Copy(r, 0, left);
          Flap(r, left + 1, right, xb);
          Beyond(r, right);
        }
      } else {
        Copy(r, 0, W_ - 1);
      }
      CastShadow(r, xa);
    }
  }

 private:
  MVoid Copy(MInt64 r, MInt64 a, MInt64 b) const {
    if (a > b) return;
    if (k_.mx)
      CopyPage(f_, k_.PY(r), W_ - 1 - b, W_ - 1 - a);
    else
      CopyPage(f_, k_.PY(r), a, b);
  }

  // Flap pixels at corner columns [a, b]: the reflected page, shaded by SA at the horizontal
  // distance from the fold column xb when within Ap of it. A pixel that rounding puts just past
  // the fold line takes the shade at the line.
  MVoid Flap(MInt64 r, MInt64 a, MInt64 b, MInt64 xb) const {
    a = Max(a, xlo_);
    b = Min(b, xhi_);
    if (a > b) return;
    MInt64 ax = C2_ * a + S2_ * r + 2 * F_ * SS_;
    MInt64 ay = S2_ * a - C2_ * r - 2 * F_ * SC_;
    MByte *o = f_.Out(k_.PX(a), k_.PY(r));
    const ptrdiff_t step = k_.mx ? -3 : 3;
    const MInt64 shadeFrom = xb - t_.Ap;
    for (MInt64 x = a; x <= b; ++x, ax += C2_, ay += S2_, o += step) {
      const MInt64 xr = Clamp(ax >> 15, 0, W_ - 1), yr = Clamp(ay >> 15, 0, H_ - 1);
      const MByte *s = f_.Src(k_.PX(xr), k_.PY(yr));
      if (x > shadeFrom) {
        Shade(o, s, t_.sat, t_.SA[Clamp(xb - x, 0, t_.Ap)]);
      } else {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
      }
    }
  }

  // The output beyond the fold column xb, shaded by SA at the distance from it.
  MVoid Beyond(MInt64 r, MInt64 xb) const {
    const MInt64 a = Max(xb + 1, xlo_), b = Min(xb + t_.Ap, xhi_);
    if (a > b) return;
    MByte *o = f_.Out(k_.PX(a), k_.PY(r));
    const ptrdiff_t step = k_.mx ? -3 : 3;
    for (MInt64 x = a; x <= b; ++x, o += step) Shade(o, o, t_.sat, t_.SA[x - xb]);
  }

  MVoid CastShadow(MInt64 r, MInt64 xe) const {
    if (!t_.SB) return;  // no shadow on a page this narrow
    MInt64 a, b;
    if (r < R3_) {
      a = xe - t_.Bp;
      b = xe;
    } else if (r < R4_) {
      const MInt64 w = t_.Bp * (R4_ - r) / (R4_ - R3_);
      a = le45_ ? xe - t_.Bp : xe - w;
      b = le45_ ? xe - t_.Bp + w : xe;
    } else {
      return;
    }
    a = Max(a, xlo_);
    b = Min(b, xhi_);
    if (a > b) return;
    MByte *o = f_.Out(k_.PX(a), k_.PY(r));
    const ptrdiff_t step = k_.mx ? -3 : 3;
    for (MInt64 x = a; x <= b; ++x, o += step) Shade(o, o, t_.sat, t_.SB[xe - x]);
  }

  const TurnPageFrame &f_;
  const Tables &t_;
  bool le45_;
  MInt64 s_, c_, s2_, c2_, tan_, cot_, tan2_, cot2_, SS_, SC_, S2_, C2_;
  MInt64 W_, H_, Uc_, F_, R1_, R2_, R3_, R4_;
  MInt64 xlo_, xhi_, rlo_, rhi_;
  Corner k_;
};

// A shade table of n + 1 entries, shade(k) for k = 0 to n; null when it cannot be allocated.
template <class Fn>
MInt32 *ShadeTable(MInt64 n, Fn shade) {
  if (n < 0 || n + 1 > kMaxShadeEntries) return nullptr;
  MInt32 *t = static_cast<MInt32 *>(MMemAlloc(nullptr, static_cast<MDWord>((n + 1) * 4)));
  if (!t) return nullptr;
  for (MInt64 k = 0; k <= n; ++k) t[k] = static_cast<MInt32>(shade(k));
  return t;
}

}  // namespace

MRESULT TurnPageRender24(AnimGenImageRecord *rec, MInt32 corner, MFloat angle, MFloat position) {
  TurnPageFrame f;
  MRESULT r = TurnPageCheck(rec, 3, corner, angle, position, &f);
  if (r != MERR_NONE) return r;
  Tables t;
  t.sat = static_cast<MByte *>(MMemAlloc(nullptr, 768));
  if (!t.sat) return MERR_NO_MEMORY;
  MMemSet(t.sat, 0, 768);
  for (int v = -256; v < 512; ++v)
    t.sat[v + 256] = static_cast<MByte>(v < 0 ? 0 : (v > 255 ? 255 : v));
  r = TurnPagePlace(rec, &f);
  if (r != MERR_NONE) return r;

  const MInt64 q = AnimGenF2I(angle * 4.0f);
  const bool general = q != 0 && q != 360;
  const MInt32 *sinT = TurnPageSinTable();
  t.Ap = general ? f.A * 1024 / sinT[q] : f.A;
  if (general && f.B > 0) {
    const MInt64 Bp = f.B * 1024 / sinT[2 * q];
    t.Bp = Bp;
    t.SB = ShadeTable(Bp, [Bp](MInt64 k) { return (Bp - k) * 120 / Bp; });
    if (!t.SB) return MERR_NO_MEMORY;
  }
  // No fold shadow on a page too narrow to have one.
  const MInt64 Ap = t.Ap;
  t.SA =
      ShadeTable(Ap, [Ap](MInt64 k) { return Ap > 0 ? (Ap - k) * (Ap - k) * 120 / (Ap * Ap) : 0; });
  if (!t.SA) return MERR_NO_MEMORY;

  if (q == 0 || f.U == 0)
    Flat(f);
  else if (q == 360)
    Vertical(f, t);
  else
    Fold(f, t, q).Draw();
  return MERR_NONE;
}
