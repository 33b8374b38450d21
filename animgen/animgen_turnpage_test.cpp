// The page-turn generator against per-pixel models of its two renderers, written straight from
// their description: their own trigonometric and shade tables, direct products for every
// coordinate and distance, phase by phase, no block copies. Over output formats, corners,
// angles, positions, targets, clips and picture placements, with a guard pattern in every byte
// the fold must not touch; then the worked examples and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "animgen/animgen_image.h"
#include "animgen/animgen_image_testkit.h"
#include "platform/qv_testhooks.h"

namespace {

using qvtest::ImageGen;
using qvtest::ImageHandle;
using qvtest::Pixels;
using qvtest::TestBitmap;
typedef long long i64;

struct Scene {
  MUInt32 format;
  int outW, outH;
  MRECT target, clip;  // all -1: the defaults
  int corner;
  float angle, position;
  int picX, picY, picW, picH;
};

const MRECT kDefault = {-1, -1, -1, -1};

bool AllMinusOne(const MRECT &r) {
  return r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
}

// Q10 sine and cosine of i quarter degrees.
int SinQ(i64 i) {
  return int(1024.0 * std::sin(double(i) * M_PI / 720.0) + 0.5);
}
int CosQ(i64 i) {
  return int(1024.0 * std::cos(double(i) * M_PI / 720.0) + 0.5);
}

i64 Clamp(i64 v, i64 lo, i64 hi) {
  return std::min(std::max(v, lo), hi);
}
i64 Trunc(float v) {
  if (std::isnan(v)) return 0;
  return i64(std::trunc(std::min(std::max(v, -2147483648.0f), 2147483520.0f)));
}

// The model's view of one frame: the page in page coordinates, the picture and the output.
class PageModel {
 public:
  PageModel(const Scene &sc, Pixels &out, const TestBitmap &src) : sc_(sc), out_(out), src_(src) {
    const MRECT tg = AllMinusOne(sc.target) ? MRECT{0, 0, sc.outW - 1, sc.outH - 1} : sc.target;
    const MRECT clip = AllMinusOne(sc.clip) ? tg : sc.clip;
    tl_ = tg.left;
    tt_ = tg.top;
    W_ = tg.right - tg.left;
    H_ = tg.bottom - tg.top;
    cl_ = clip.left - tl_;
    cr_ = clip.right - tl_ - 1;
    ct_ = clip.top - tt_;
    cb_ = clip.bottom - tt_ - 1;
    U_ = Trunc(sc.position * float(W_));
    A_ = W_ / 8;
    B_ = W_ / 30;
    if (U_ > W_ / 2) {
      A_ = W_ / 8 + 2 * (W_ / 4 - W_ / 8);
      B_ = W_ / 30 + 2 * (W_ / 15 - W_ / 30);
    }
    x0_ = sc.picX - tl_;
    y0_ = sc.picY - tt_;
    x1_ = sc.picX + sc.picW - 1 - tl_;
    y1_ = sc.picY + sc.picH - 1 - tt_;
  }

  // The picture at a page pixel; nullptr outside the picture.
  const MByte *Picture(i64 px, i64 py) const {
    if (px < x0_ || px > x1_ || py < y0_ || py > y1_) return nullptr;
    return const_cast<TestBitmap &>(src_).At(long(px - x0_), long(py - y0_));
  }
  bool InClip(i64 px, i64 py) const { return px >= cl_ && px <= cr_ && py >= ct_ && py <= cb_; }
  MByte *Out(i64 px, i64 py) { return out_.At(long(px + tl_), long(py + tt_)); }

  // Corner coordinates to page coordinates.
  i64 PX(i64 x) const { return sc_.corner >= 2 ? W_ - 1 - x : x; }
  i64 PY(i64 r) const { return sc_.corner == 1 || sc_.corner == 3 ? H_ - 1 - r : r; }

  // Writes colour c less shade (each byte limited to 0..255) at page pixel (px, py).
  void Write(i64 px, i64 py, const MByte *c, i64 shade) {
    if (!InClip(px, py)) return;
    MByte *o = Out(px, py);
    MByte v[3];
    for (int k = 0; k < 3; ++k) v[k] = MByte(Clamp(c[k] - shade, 0, 255));
    memcpy(o, v, 3);
    if (out_.bpp == 4) o[3] = 0xFF;
  }
  void Darken(i64 px, i64 py, i64 shade) {
    if (!InClip(px, py)) return;
    MByte *o = Out(px, py);
    for (int k = 0; k < 3; ++k) o[k] = MByte(Clamp(o[k] - shade, 0, 255));
  }
  void CopyCorner(i64 x, i64 r) {
    const i64 px = PX(x), py = PY(r);
    if (InClip(px, py) && px >= x0_ && px <= x1_) Write(px, py, Picture(px, py), 0);
  }

  void Draw32() {
    const i64 t = Trunc(sc_.angle);
    if (t == 0 || U_ == 0) return Flat();
    if (t == 90) return Vertical32();
    General(4 * t, false);
  }
  void Draw24() {
    const i64 q = Trunc(sc_.angle * 4.0f);
    if (q == 0 || U_ == 0) return Flat();
    if (q == 360) return Vertical24();
    General(q, true);
  }

 private:
  void Flat() {
    for (i64 py = ct_; py <= cb_; ++py)
      for (i64 px = cl_; px <= cr_; ++px) Write(px, py, Picture(px, py), 0);
  }

  i64 Fold(i64 d) const { return A_ > 0 ? (A_ - d) * (A_ - d) * 120 / (A_ * A_) : 0; }

  void Vertical32() {
    for (i64 py = ct_; py <= cb_; ++py) {
      if (sc_.corner <= 1) {
        const i64 F = (W_ - 1) - U_;
        if (x0_ < (W_ - 1) - 2 * U_)
          for (i64 px = std::max(cl_, x0_); px <= std::min({cr_, x1_, F}); ++px)
            Write(px, py, Picture(px, py), 0);
        if (F < x1_)
          for (i64 x = std::max(F, x0_); x <= x1_ && 2 * F - x >= cl_; ++x)
            if (2 * F - x <= cr_) Write(2 * F - x, py, Picture(x, py), Fold(std::min(A_, x - F)));
      } else {
        const i64 F = U_ - 1;
        if (2 * U_ - 1 < x1_)
          for (i64 px = std::max({cl_, x0_, F}); px <= std::min(cr_, x1_); ++px)
            Write(px, py, Picture(px, py), 0);
        if (x0_ < F)
          for (i64 x = std::max<i64>(x0_, 0); x <= std::min(x1_, F) && 2 * F - x >= cl_; ++x)
            if (2 * F - x <= cr_) Write(2 * F - x, py, Picture(x, py), Fold(std::min(A_, F - x)));
      }
    }
  }

  // The 24-bit shade tables: fold shade by horizontal distance k (0..Ap) and cast shade.
  i64 SA(i64 k) const { return Ap_ > 0 ? (Ap_ - k) * (Ap_ - k) * 120 / (Ap_ * Ap_) : 0; }
  i64 SB(i64 k) const { return (Bp_ - k) * 120 / Bp_; }

  void Vertical24() {
    Ap_ = A_;
    for (i64 py = ct_; py <= cb_; ++py) {
      const int c = sc_.corner;
      if (c <= 1) {
        const i64 F = (W_ - 1) - U_;
        if (x0_ < (W_ - 1) - 2 * U_)
          for (i64 px = cl_; px <= std::min(cr_, (W_ - 1) - 2 * U_); ++px)
            Write(px, py, Picture(px, py), 0);
        if (F < x1_)
          for (i64 x = std::max(2 * F - cr_, F); x <= std::min(2 * F - cl_, x1_) - (c == 1); ++x)
            Write(2 * F - x, py, Picture(x, py), SA(std::min(x - F, Ap_)));
        // Beyond the fold: corner 0 up to the clip's right (shades past Ap are 0), corner 1 up to
        // Ap; neither leaves the clip.
        const i64 end = c == 0 ? cr_ : std::min(F + Ap_, cr_);
        for (i64 px = std::max(F, cl_); px <= end; ++px) Darken(px, py, SA(std::min(px - F, Ap_)));
      } else {
        const i64 F = U_ - 1;
        if (2 * U_ - 1 < x1_)
          for (i64 px = std::max(cl_, 2 * U_ - 1); px <= cr_; ++px)
            Write(px, py, Picture(px, py), 0);
        if (x0_ < F)
          for (i64 x = std::max<i64>(2 * F - cr_, 0); x <= std::min(F, 2 * F - cl_); ++x)
            Write(2 * F - x, py, Picture(x, py), SA(std::min(F - x, Ap_)));
        for (i64 px = std::max(F - Ap_, cl_); px <= std::min(F, cr_) - (c == 3); ++px)
          Darken(px, py, SA(F - px));
      }
    }
  }

  // The general fold at q quarter degrees (32 bits: q = 4t).
  void General(i64 q, bool is24) {
    const i64 s = SinQ(q), c = CosQ(q), s2 = SinQ(2 * q), c2 = CosQ(2 * q);
    const bool le45 = q <= 180;
    const i64 tanT = s * 1024 / c, cotT = c * 1024 / s;
    const i64 tan2T = q == 180 ? 0 : s2 * 1024 / c2, cot2T = c2 * 1024 / s2;
    Ap_ = A_ * 1024 / s;
    Bp_ = B_ * 1024 / s2;
    const i64 SS = (s * s) >> 5, CC = (c * c) >> 5, SC = (s * c) >> 5, S2 = 2 * SC, C2 = CC - SS;
    const i64 Uc = std::min(U_, W_ - 1), F = (W_ - 1) - Uc;
    const i64 m1 = q < 180 ? tanT : s2, m2 = q < 180 ? s2 : tanT;
    const i64 R1 = Clamp(Uc * m1 >> 10, 0, H_ - 1), R2 = Clamp(Uc * m2 >> 10, 0, H_ - 1);
    auto xa = [&](i64 r) { return F + (r * cot2T >> 10); };
    auto xb = [&](i64 r) { return F + (r * cotT >> 10); };

    auto flap = [&](i64 x, i64 r, i64 xbShade) {
      const i64 xr = Clamp((C2 * x + S2 * r + 2 * F * SS) >> 15, 0, W_ - 1);
      const i64 yr = Clamp((S2 * x - C2 * r - 2 * F * SC) >> 15, 0, H_ - 1);
      const i64 px = PX(x), py = PY(r);
      if (!InClip(px, py)) return;
      const MByte *col = Picture(PX(xr), PY(yr));
      i64 shade = 0;
      if (x > xbShade - Ap_) {
        if (is24) {
          shade = SA(std::max<i64>(xbShade - x, 0));  // past the line by rounding: at the line
        } else {
          const i64 dA = std::llabs((s * x - c * r - s * F) >> 10);
          shade = Fold(dA);
        }
      }
      Write(px, py, col, shade);
    };
    auto beyond = [&](i64 r, i64 xbc) {
      for (i64 x = xbc + 1; x <= xbc + Ap_; ++x) Darken(PX(x), PY(r), SA(x - xbc));
    };

    for (i64 r = 0; r < H_; ++r) {
      if (r <= R1) {
        const i64 a = Clamp(xa(r), 0, W_ - 1), b = Clamp(xb(r), 0, W_ - 1);
        for (i64 x = 0; x <= a; ++x) CopyCorner(x, r);
        for (i64 x = a + 1; x <= b; ++x) flap(x, r, b);
        if (is24) beyond(r, b);
      } else if (r <= R2) {
        i64 left, right;
        if (le45) {
          left = Clamp(xa(r), 0, W_ - 1);
          right = Clamp((W_ - 1) - ((((r * 1024 - Uc * tanT) >> 10) * tan2T) >> 10), 0, W_);
        } else {
          left = Clamp(F + (Uc * c2 >> 10) - (((r - (Uc * s2 >> 10)) * tan2T) >> 10), 0, W_ - 1);
          right = Clamp(xb(r), 0, W_);
        }
        for (i64 x = 0; x <= left; ++x) CopyCorner(x, r);
        if (le45 && right < W_ - 1)
          for (i64 x = right + 1; x <= W_ - 1; ++x) CopyCorner(x, r);
        for (i64 x = left + 1; x <= right; ++x) flap(x, r, xb(r));
        if (is24 && !le45) beyond(r, right);
      } else {
        for (i64 x = 0; x < W_; ++x) CopyCorner(x, r);
      }
    }

    // The flap's shadow on the page, over what the phases drew.
    if (B_ <= 0) return;
    i64 R3, R4;
    if (le45) {
      R3 = std::max<i64>((Uc - B_ / 2) * s2 >> 10, 0);
      R4 = std::max<i64>(R3 + (B_ * c2 >> 10), 0);
    } else {
      R3 = std::max<i64>(((Uc - B_ / 2) + (B_ * cot2T >> 10)) * s2 >> 10, 0);
      R4 = std::max<i64>(R3 - (B_ * c2 >> 10), 0);
    }
    auto cast = [&](i64 x, i64 r, i64 xe) {
      if (is24) {
        Darken(PX(x), PY(r), SB(xe - x));
      } else {
        const i64 dB = std::llabs((s2 * x - c2 * r - s2 * F) >> 10);
        Darken(PX(x), PY(r), (B_ - dB) * 120 / B_);
      }
    };
    for (i64 r = 0; r < R4; ++r) {
      const i64 xe = xa(r);
      i64 a, b;
      if (r < R3) {
        a = xe - Bp_;
        b = xe;
      } else if (le45) {
        a = xe - Bp_;
        b = a + Bp_ * (R4 - r) / (R4 - R3);
      } else {
        a = xe - Bp_ * (R4 - r) / (R4 - R3);
        b = xe;
      }
      // Columns off the page are off the clip too.
      for (i64 x = std::max<i64>(a, 0); x <= std::min(b, W_ - 1); ++x) cast(x, r, xe);
    }
  }

  const Scene &sc_;
  Pixels &out_;
  const TestBitmap &src_;
  i64 tl_, tt_, W_, H_, cl_, cr_, ct_, cb_, U_, A_, B_, x0_, y0_, x1_, y1_;
  i64 Ap_ = 0, Bp_ = 1;
};

struct Rig {
  ImageGen g{ANIMGEN_CLASS_IMAGE_TURNPAGE};
  TestBitmap out, src;
  explicit Rig(const Scene &sc)
      : out(sc.format, sc.outW, sc.outH, 7, 31), src(QVCOLOR_RGB888, sc.picW, sc.picH, 5, 32) {
    g.Output(out);
    g.Add(ImageHandle(1), src);
    g.Position(ImageHandle(1), sc.picX, sc.picY);
    g.SetInt(ANIMGEN_IMGPROP_CORNER, sc.corner);
    // The angle key holds whole degrees; frame 1 between keys at 0 and 2 halves the sum of
    // the two angles given, so any quarter degree can be reached.
    const MInt32 lo = MInt32(std::floor(sc.angle)), hi = MInt32(std::ceil(sc.angle));
    g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, lo, sc.position);
    g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 1000u, hi, sc.position);
    if (!AllMinusOne(sc.target))
      g.SetRect(ANIMGEN_IMGPROP_TARGET, sc.target.left, sc.target.top, sc.target.right,
                sc.target.bottom);
    if (!AllMinusOne(sc.clip))
      g.SetRect(ANIMGEN_IMGPROP_CLIP, sc.clip.left, sc.clip.top, sc.clip.right, sc.clip.bottom);
  }
  // The frame at which the keys give the scene's angle.
  static float FrameOf(const Scene &sc) {
    const float lo = std::floor(sc.angle);
    return lo == sc.angle ? 0.0f : (sc.angle - lo) * 1000.0f;
  }
};

void ExpectModel(const Scene &scene, const std::string &what) {
  Rig rig(scene);
  // The model draws the angle the keys give at the frame (within a float step of the scene's).
  Scene sc = scene;
  MFloat position;
  AnimGenTurnPageValuesAt(AnimGenImageRecordOf(rig.g.gen()), Rig::FrameOf(scene), &sc.angle,
                          &position);
  ASSERT_NEAR(sc.angle, scene.angle, 1e-4) << what;
  Pixels want = rig.out.Copy();
  PageModel m(sc, want, rig.src);
  if (qvtest::BytesPerPixel(sc.format) == 4)
    m.Draw32();
  else
    m.Draw24();
  MBITMAP *bm = nullptr;
  ASSERT_EQ(rig.g.Frame(Rig::FrameOf(sc), &bm), 0u) << what;
  EXPECT_EQ(bm, rig.out.bm());
  ASSERT_EQ(rig.out.Diff(want), "") << what;
  const MRECT rc = rig.g.OutputRect(ImageHandle(1));
  EXPECT_EQ(rc.left, sc.picX);
  EXPECT_EQ(rc.right, sc.picX + sc.picW);
}

std::string Describe(const Scene &sc) {
  return "format " + std::to_string(sc.format) + " corner " + std::to_string(sc.corner) +
         " angle " + std::to_string(sc.angle) + " position " + std::to_string(sc.position) +
         " target " + std::to_string(sc.target.left) + " clip " + std::to_string(sc.clip.left) +
         " picture " + std::to_string(sc.picX) + "," + std::to_string(sc.picY);
}

TEST(ImageTurnPage, EqualsThePerPixelModels) {
  const struct {
    MRECT target, clip;
    int picX, picY, picW, picH;
  } frames[] = {
      {kDefault, kDefault, 0, 0, 96, 64},
      {{6, 4, 90, 60}, {10, 8, 80, 55}, 3, -2, 90, 70},
      {{0, 0, 96, 64}, {0, 20, 96, 64}, -5, -4, 101, 68},
  };
  const float angles[] = {0, 0.9f, 1, 10, 22.6f, 30, 44.75f, 45, 45.25f, 60, 89.9f, 90};
  const float positions[] = {0, 0.25f, 0.5f, 0.6f, 1};
  int runs = 0;
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_ABGR8888, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    for (const auto &fr : frames) {
      for (int corner = 0; corner < 4; ++corner) {
        for (float angle : angles) {
          for (float position : positions) {
            if ((format == QVCOLOR_ABGR8888 || format == QVCOLOR_BGR888) && corner != 3) continue;
            const Scene sc{format, 96,       64,      fr.target, fr.clip, corner,
                           angle,  position, fr.picX, fr.picY,   fr.picW, fr.picH};
            ExpectModel(sc, Describe(sc));
            if (HasFatalFailure()) return;
            ++runs;
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 2 * 3 * 4 * 12 * 5 + 2 * 3 * 12 * 5);
}

// Narrow pages have no fold shadow (W < 8) or no cast shadow (W < 30); a wide page at a flat
// angle needs shade tables of about 10^5 entries with 64-bit products.
TEST(ImageTurnPage, NarrowAndWidePagesEqualTheModels) {
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    for (int W : {7, 29}) {
      for (float angle : {1.0f, 30.0f, 60.0f, 90.0f}) {
        for (int corner = 0; corner < 4; ++corner) {
          const Scene sc{format, W + 1, 20, kDefault, kDefault, corner, angle, 0.7f, 0, 0, W, 19};
          ExpectModel(sc, Describe(sc));
        }
      }
    }
    for (float position : {0.3f, 0.6f}) {
      const Scene sc{format, 4001, 24, kDefault, kDefault, 0, 1.0f, position, 0, 0, 4000, 23};
      ExpectModel(sc, Describe(sc));
    }
  }
}

// Angles past 90 and positions past 1 draw as 90 and 1; a NaN position as 0.
TEST(ImageTurnPage, OutOfRangeKeysDrawAsTheirLimits) {
  const struct {
    MInt32 angle;
    float position;
    MInt32 limitAngle;
    float limitPosition;
  } cases[] = {{120, 0.5f, 90, 0.5f},
               {90, 1.5f, 90, 1.0f},
               {30, 1.5f, 30, 1.0f},
               {30, std::numeric_limits<float>::quiet_NaN(), 30, 0.0f},
               {-40, 0.5f, 0, 0.5f}};
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    for (const auto &c : cases) {
      for (int corner : {0, 3}) {
        TestBitmap src(QVCOLOR_RGB888, 96, 64, 0, 5);
        std::unique_ptr<TestBitmap> outs[2];
        for (int k = 0; k < 2; ++k) {
          ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
          outs[k].reset(new TestBitmap(format, 97, 65, 0, 6));
          g.Output(*outs[k]);
          g.Add(ImageHandle(1), src);
          g.SetInt(ANIMGEN_IMGPROP_CORNER, corner);
          g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, k ? c.limitAngle : c.angle,
                k ? c.limitPosition : c.position);
          ASSERT_EQ(g.Frame(0), 0u);
        }
        EXPECT_EQ(outs[0]->Diff(outs[1]->Copy()), "") << c.angle << " " << c.position;
      }
    }
  }
}

struct Vertical {
  ImageGen g{ANIMGEN_CLASS_IMAGE_TURNPAGE};
  TestBitmap out, src;
  Pixels before;
  // A 200-column page (output 201 wide, default rectangles), position 0.25: U = 50, A = 25.
  Vertical(MUInt32 format, int corner)
      : out(format, 201, 30, 0, 8), src(QVCOLOR_RGB888, 200, 29, 0, 9) {
    src.FillValue(200);
    before = out.Copy();
    g.Output(out);
    g.Add(ImageHandle(1), src);
    g.SetInt(ANIMGEN_IMGPROP_CORNER, corner);
    g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(90), 0.25f);
    EXPECT_EQ(g.Frame(0), 0u);
  }
};

TEST(ImageTurnPage, VerticalFoldAsDescribed) {
  // Corner 0: F = 149; columns 99..149 show source columns 199..149 mirrored; column 149 is
  // darkened by 120, column 124 not at all; columns 150.. keep their old content (32 bits) or
  // are shaded by SA[1] to SA[25] (24 bits, which also shades column 149 twice: 240 in all).
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    Vertical v(format, 0);
    const int y = 10;
    const bool is24 = format == QVCOLOR_RGB888;
    EXPECT_EQ(v.out.At(149, y)[0], is24 ? 0 : 200 - 120);
    EXPECT_EQ(v.out.At(124, y)[0], 200);
    EXPECT_EQ(v.out.At(99, y)[0], 200);
    EXPECT_EQ(v.out.At(98, y)[0], 200);
    if (!is24) {
      EXPECT_EQ(v.out.At(149, y)[3], 0xFF);
      for (int x = 150; x < 201; ++x)
        EXPECT_EQ(memcmp(v.out.At(x, y), v.before.At(x, y), 4), 0) << x;
    } else {
      for (int x = 150; x <= 174; ++x) {
        const int k = x - 149, shade = (25 - k) * (25 - k) * 120 / (25 * 25);
        EXPECT_EQ(v.out.At(x, y)[1], std::max(0, v.before.At(x, y)[1] - shade)) << x;
      }
      EXPECT_EQ(memcmp(v.out.At(175, y), v.before.At(175, y), 3), 0);
    }
  }
  // Corner 2: F = 49; columns 49..98 hold source columns 49 down to 0, columns 99 on the page.
  TestBitmap src(QVCOLOR_RGB888, 200, 29, 0, 10);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 29; ++y) src.At(x, y)[0] = MByte(x);
  ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
  TestBitmap out(QVCOLOR_ARGB8888, 201, 30, 0, 11);
  g.Output(out);
  g.Add(ImageHandle(1), src);
  g.SetInt(ANIMGEN_IMGPROP_CORNER, 2);
  g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(90), 0.25f);
  ASSERT_EQ(g.Frame(0), 0u);
  EXPECT_EQ(out.At(49, 5)[0], 49 - 120 < 0 ? 0 : 49 - 120);
  EXPECT_EQ(out.At(98, 5)[0], 0);
  EXPECT_EQ(out.At(99, 5)[0], 99);
  EXPECT_EQ(out.At(199, 5)[0], 199);
}

TEST(ImageTurnPage, PropertiesAndRefusals) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
  const AnimGenTurnpageObject *obj = static_cast<const AnimGenTurnpageObject *>(g.gen());
  // Corners 0..3 only.
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CORNER, 3), 0u);
  for (MInt32 bad : {4, -1, 100}) EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CORNER, bad), 2u);
  EXPECT_EQ(obj->lCorner, 3);
  MInt32 v = 1;
  EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_CORNER, &v, 8), 2u);
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CLASS_SETTING, 7), 0u);
  EXPECT_EQ(AnimGenImageRecordOf(g.gen())->lClassSetting, 7);
  EXPECT_EQ(g.SetRect(ANIMGEN_IMGPROP_TARGET, 1, 2, 3, 4), 0u);

  // An output the page turn cannot draw: 2, nothing drawn, no bitmap returned.
  {
    ImageGen h(ANIMGEN_CLASS_IMAGE_TURNPAGE);
    TestBitmap out(QVCOLOR_GRAY8, 40, 20), src(QVCOLOR_RGB888, 40, 20);
    const Pixels before = out.Copy();
    h.Output(out);
    h.Add(ImageHandle(1), src);
    h.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(30), 0.5f);
    MBITMAP *bm = nullptr;
    EXPECT_EQ(h.Frame(0, &bm), 2u);
    EXPECT_EQ(bm, nullptr);
    EXPECT_EQ(out.Diff(before), "");
  }
  // A picture that does not cover the page (placed at x = 1): 2, its rectangle still stored.
  // The source's format is not read: a 32-bit source is read as three bytes a pixel.
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    ImageGen h(ANIMGEN_CLASS_IMAGE_TURNPAGE);
    TestBitmap out(format, 40, 20), src(QVCOLOR_RGB888, 40, 20);
    const Pixels before = out.Copy();
    h.Output(out);
    h.Add(ImageHandle(1), src);
    h.Position(ImageHandle(1), 1, 0);
    h.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, MInt32(30), 0.5f);
    EXPECT_EQ(h.Frame(0), 2u);
    EXPECT_EQ(out.Diff(before), "");
    const MRECT rc = h.OutputRect(ImageHandle(1));
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.right, 41);
    EXPECT_EQ(rc.bottom, 20);
    // A clip outside the target.
    h.Position(ImageHandle(1), 0, 0);
    h.SetRect(ANIMGEN_IMGPROP_TARGET, 5, 0, 39, 19);
    h.SetRect(ANIMGEN_IMGPROP_CLIP, 4, 0, 20, 10);
    EXPECT_EQ(h.Frame(0), 2u);
    EXPECT_EQ(out.Diff(before), "");
  }
  // A rectangle whose right lies left of its left reads back as zero.
  {
    ImageGen h(ANIMGEN_CLASS_IMAGE_TURNPAGE);
    TestBitmap src(QVCOLOR_RGB888, 4, 4);
    h.Add(ImageHandle(1), src);
    AnimGenImageRecordOf(h.gen())->pImages->rcOutput = MRECT{5, 6, 2, 9};
    const MRECT rc = h.OutputRect(ImageHandle(1));
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.bottom, 0);
    EXPECT_EQ(AnimGenImageRecordOf(h.gen())->pImages->rcOutput.top, 0);
  }
}

// Each allocation of a frame failed in turn: 4, no bitmap, and the next frame draws.
TEST(ImageTurnPage, FailedAllocationsGiveNoMemory) {
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    for (MInt32 angle : {0, 30, 90}) {
      ImageGen g(ANIMGEN_CLASS_IMAGE_TURNPAGE);
      TestBitmap out(format, 97, 65), src(QVCOLOR_RGB888, 96, 64);
      g.Output(out);
      g.Add(ImageHandle(1), src);
      g.Key(ANIMGEN_IMGPROP_TURNPAGE_KEY, 0u, angle, 0.5f);
      QvTestFailAllocation(0);
      ASSERT_EQ(g.Frame(0), 0u);
      const MInt32 count = QvTestAllocationCount();
      EXPECT_EQ(count, format == QVCOLOR_ARGB8888 ? 1 : (angle == 30 ? 3 : 2));
      for (MInt32 n = 1; n <= count; ++n) {
        QvTestFailAllocation(n);
        MBITMAP *bm = nullptr;
        EXPECT_EQ(g.Frame(0, &bm), 4u) << n;
        EXPECT_EQ(bm, nullptr);
        QvTestFailAllocation(0);
        EXPECT_EQ(g.Frame(0, &bm), 0u);
      }
    }
  }
}

}  // namespace
