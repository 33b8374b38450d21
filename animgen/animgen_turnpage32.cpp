// The page-turn renderer for 32-bit outputs: whole degrees, shades from the perpendicular
// distances to the fold line and to the flap's free edge, every written pixel opaque.
//
// The general fold is worked in corner coordinates (x, r), in which the turned corner is always
// the top right one; Corner maps them to page columns and rows. Per-row and per-column values
// advance by constant increments.
#include <string.h>

#include "animgen/animgen_turnpage.h"

namespace {

inline MInt64 Clamp(MInt64 v, MInt64 lo, MInt64 hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline MInt64 Min(MInt64 a, MInt64 b) {
  return a < b ? a : b;
}
inline MInt64 Max(MInt64 a, MInt64 b) {
  return a > b ? a : b;
}
inline MInt64 Abs(MInt64 v) {
  return v < 0 ? -v : v;
}
inline MByte Darken(MInt32 b, MInt64 shade) {
  const MInt64 v = b - shade;
  return static_cast<MByte>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline MVoid Put(MByte *o, const MByte *s) {
  o[0] = s[0];
  o[1] = s[1];
  o[2] = s[2];
  o[3] = 0xFF;
}
inline MVoid PutShaded(MByte *o, const MByte *s, MInt64 shade) {
  o[0] = Darken(s[0], shade);
  o[1] = Darken(s[1], shade);
  o[2] = Darken(s[2], shade);
  o[3] = 0xFF;
}

// The fold shade at distance d from the fold line: 120 there, 0 at distance A. No shadow when
// the page is too narrow to have one.
inline MInt64 FoldShade(MInt64 A, MInt64 d) {
  return A > 0 ? (A - d) * (A - d) * 120 / (A * A) : 0;
}

// n pixels of three bytes to four, the fourth 0xFF.
MVoid Expand(MByte *__restrict o, const MByte *__restrict s, MInt64 n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four pixels from three words: bytes 0 to 2 as read, byte 3 opaque.
  for (; n >= 4; n -= 4, o += 16, s += 12) {
    MUInt32 w[3], p[4];
    memcpy(w, s, 12);
    p[0] = w[0] | 0xFF000000u;
    p[1] = (w[0] >> 24) | (w[1] << 8) | 0xFF000000u;
    p[2] = (w[1] >> 16) | (w[2] << 16) | 0xFF000000u;
    p[3] = (w[2] >> 8) | 0xFF000000u;
    memcpy(o, p, 16);
  }
#endif
  for (; n > 0; --n, o += 4, s += 3) Put(o, s);
}

// Copies the page picture at page columns [a, b] of page row py, within the clip.
MVoid CopyPage(const TurnPageFrame &f, MInt64 py, MInt64 a, MInt64 b) {
  a = Max(a, Max(f.cl, f.x0));
  b = Min(b, Min(f.cr, f.x1));
  if (a > b) return;
  Expand(f.Out(a, py), f.Src(a, py), b - a + 1);
}

MVoid Flat(const TurnPageFrame &f) {
  for (MInt64 py = Max(f.ct, f.y0); py <= Min(f.cb, f.y1); ++py) CopyPage(f, py, 0, f.W - 1);
}

// The fold along a page column: the strip beyond it mirrored onto the page.
MVoid Vertical(const TurnPageFrame &f) {
  const MInt64 W = f.W, U = f.U, A = f.A;
  const bool right = f.corner == 0 || f.corner == 1;
  const MInt64 F = right ? (W - 1) - U : U - 1;
  for (MInt64 py = Max(f.ct, f.y0); py <= Min(f.cb, f.y1); ++py) {
    if (right) {
      if (f.x0 < (W - 1) - 2 * U) CopyPage(f, py, f.x0, Min(f.x1, F));
      // Source column x lands at 2F - x; columns that land right of the clip are skipped.
      if (F < f.x1) {
        for (MInt64 x = Max(Max(F, f.x0), 2 * F - f.cr); x <= f.x1 && 2 * F - x >= f.cl; ++x)
          PutShaded(f.Out(2 * F - x, py), f.Src(x, py), FoldShade(A, Min(A, x - F)));
      }
    } else {
      if (2 * U - 1 < f.x1) CopyPage(f, py, Max(f.x0, F), f.x1);
      if (f.x0 < F) {
        for (MInt64 x = Max(Max(f.x0, 0), 2 * F - f.cr); x <= Min(f.x1, F) && 2 * F - x >= f.cl;
             ++x)
          PutShaded(f.Out(2 * F - x, py), f.Src(x, py), FoldShade(A, Min(A, F - x)));
      }
    }
  }
}

struct Corner {
  bool mx, my;
  MInt64 W, H;
  MInt64 PX(MInt64 x) const { return mx ? W - 1 - x : x; }
  MInt64 PY(MInt64 r) const { return my ? H - 1 - r : r; }
};

// The general fold for 0 < t < 90 whole degrees.
class Fold {
 public:
  Fold(const TurnPageFrame &f, MInt64 t) : f_(f) {
    const MInt32 *sinT = TurnPageSinTable(), *cosT = TurnPageCosTable();
    le45_ = t <= 45;
    s_ = sinT[4 * t];
    c_ = cosT[4 * t];
    s2_ = sinT[8 * t];
    c2_ = cosT[8 * t];
    tan_ = s_ * 1024 / c_;
    cot_ = c_ * 1024 / s_;
    tan2_ = t == 45 ? 0 : s2_ * 1024 / c2_;
    cot2_ = c2_ * 1024 / s2_;
    Ap_ = f.A * 1024 / s_;
    Bp_ = f.B * 1024 / s2_;
    SS_ = (s_ * s_) >> 5;
    SC_ = (s_ * c_) >> 5;
    S2_ = 2 * SC_;
    C2_ = ((c_ * c_) >> 5) - SS_;
    W_ = f.W;
    H_ = f.H;
    Uc_ = Min(f.U, W_ - 1);
    F_ = (W_ - 1) - Uc_;
    const MInt64 m1 = t < 45 ? tan_ : s2_, m2 = t < 45 ? s2_ : tan_;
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
    // The clip in corner coordinates.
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
      } else if (r <= R2_) {
        MInt64 left, right;
        if (le45_) {
          left = Clamp(xa, 0, W_ - 1);
          right = Clamp((W_ - 1) - ((((r * 1024 - Uc_ * tan_) >> 10) * tan2_) >> 10), 0, W_);
        } else {
          left = Clamp(F_ + ((Uc_ * c2_) >> 10) - (((r - ((Uc_ * s2_) >> 10)) * tan2_) >> 10), 0,
                       W_ - 1);
          right = Clamp(xb, 0, W_);
        }
        Copy(r, 0, left);
        if (le45_ && right < W_ - 1) Copy(r, right + 1, W_ - 1);
        Flap(r, left + 1, right, xb);
      } else {
        Copy(r, 0, W_ - 1);
      }
      CastShadow(r, xa);
    }
  }

 private:
  // The page picture at corner columns [a, b] of row r.
  MVoid Copy(MInt64 r, MInt64 a, MInt64 b) const {
    if (a > b) return;
    if (k_.mx)
      CopyPage(f_, k_.PY(r), W_ - 1 - b, W_ - 1 - a);
    else
      CopyPage(f_, k_.PY(r), a, b);
  }

  // Flap pixels at corner columns [a, b] of row r: the page reflected across the fold line,
  // shaded within A' of the fold line xb.
  MVoid Flap(MInt64 r, MInt64 a, MInt64 b, MInt64 xb) const {
    a = Max(a, xlo_);
    b = Min(b, xhi_);
    if (a > b) return;
    MInt64 ax = C2_ * a + S2_ * r + 2 * F_ * SS_;
    MInt64 ay = S2_ * a - C2_ * r - 2 * F_ * SC_;
    MInt64 ad = s_ * a - c_ * r - s_ * F_;
    MByte *o = f_.Out(k_.PX(a), k_.PY(r));
    const ptrdiff_t step = k_.mx ? -4 : 4;
    const MInt64 shadeFrom = xb - Ap_;
    for (MInt64 x = a; x <= b; ++x, ax += C2_, ay += S2_, ad += s_, o += step) {
      const MInt64 xr = Clamp(ax >> 15, 0, W_ - 1), yr = Clamp(ay >> 15, 0, H_ - 1);
      const MByte *s = f_.Src(k_.PX(xr), k_.PY(yr));
      if (x > shadeFrom)
        PutShaded(o, s, FoldShade(f_.A, Abs(ad >> 10)));
      else
        Put(o, s);
    }
  }

  // The shadow of the flap's free edge xe on the page, darkening what the row holds.
  MVoid CastShadow(MInt64 r, MInt64 xe) const {
    const MInt64 B = f_.B;
    if (B <= 0) return;  // no shadow on a page this narrow
    MInt64 a, b;
    if (r < R3_) {
      a = xe - Bp_;
      b = xe;
    } else if (r < R4_) {
      const MInt64 w = Bp_ * (R4_ - r) / (R4_ - R3_);
      a = le45_ ? xe - Bp_ : xe - w;
      b = le45_ ? xe - Bp_ + w : xe;
    } else {
      return;
    }
    a = Max(a, xlo_);
    b = Min(b, xhi_);
    if (a > b) return;
    MInt64 ad = s2_ * a - c2_ * r - s2_ * F_;
    MByte *o = f_.Out(k_.PX(a), k_.PY(r));
    const ptrdiff_t step = k_.mx ? -4 : 4;
    for (MInt64 x = a; x <= b; ++x, ad += s2_, o += step) {
      const MInt64 shade = (B - Abs(ad >> 10)) * 120 / B;
      o[0] = Darken(o[0], shade);
      o[1] = Darken(o[1], shade);
      o[2] = Darken(o[2], shade);
    }
  }

  const TurnPageFrame &f_;
  bool le45_;
  MInt64 s_, c_, s2_, c2_, tan_, cot_, tan2_, cot2_, Ap_, Bp_, SS_, SC_, S2_, C2_;
  MInt64 W_, H_, Uc_, F_, R1_, R2_, R3_, R4_;
  MInt64 xlo_, xhi_, rlo_, rhi_;
  Corner k_;
};

}  // namespace

MRESULT TurnPageRender32(AnimGenImageRecord *rec, MInt32 corner, MFloat angle, MFloat position) {
  TurnPageFrame f;
  MRESULT r = TurnPageCheck(rec, 4, corner, angle, position, &f);
  if (r != MERR_NONE) return r;
  // Working block: four words of placement per image, of which the page picture's are kept.
  const MInt32 images = QVAG_GetImageCount(rec);
  MInt32 *block = static_cast<MInt32 *>(MMemAlloc(nullptr, static_cast<MDWord>(images) * 16));
  if (!block) return MERR_NO_MEMORY;
  r = TurnPagePlace(rec, &f);
  if (r == MERR_NONE) {
    block[0] = AnimGenSat32(f.x0);
    block[1] = AnimGenSat32(f.y0);
    block[2] = AnimGenSat32(f.x1);
    block[3] = AnimGenSat32(f.y1);
    const MInt64 t = AnimGenF2I(angle);
    if (t == 0 || f.U == 0)
      Flat(f);
    else if (t == 90)
      Vertical(f);
    else
      Fold(f, t).Draw();
  }
  MMemFree(nullptr, block);
  return r;
}
