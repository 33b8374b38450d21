// The cube generator against a per-pixel model of its face mapping (direct products, one
// division per pixel), over output formats, both 24-bit writers, masks, angles, clips and face
// placements, with a guard pattern in every byte it must not touch; then the worked examples.
#include <gtest/gtest.h>

#include <cmath>

#include "animgen/animgen_image_testkit.h"
#include "platform/qv_testhooks.h"

namespace {

using qvtest::ImageGen;
using qvtest::ImageHandle;
using qvtest::Pixels;
using qvtest::TestBitmap;
// Checks the cube generator by producing each frame twice, through the generator and through a
// slow integer model, and comparing the pixels. One scene description feeds both sides: the rig
// turns it into bitmaps, images and settings, and the model reads those same bitmaps. The output
// must be copied before the generator draws, because blended pixels depend on what was there.
// Later tests use fixed scenes with pixels worked out by hand, and cover error results and failed
// allocations.
typedef long long i64;

// x and y place the image on the cube face and may be negative. Only face numbers 0 to 3 can come
// into view, so 5 makes an image that is accepted but not drawn.
struct Face {
  int w, h, x, y, face;
  bool mask;
};

struct Scene {
  MUInt32 format;
  int W, H;
  int angle, smoothing;
  bool narrowClip;
  std::vector<Face> faces;
};

// Right and bottom are exclusive: only columns 7 to 60 and rows 4 to 38 may change.
const MRECT kNarrowClip = {7, 4, 61, 39};

i64 Clamp(i64 v, i64 lo, i64 hi) {
  return std::min(std::max(v, lo), hi);
}

// The weight is a / 256, so 0 keeps the old byte exactly, while 255 falls just short of the
// source: out 0 and src 100 give 25500 >> 8 = 99.
MByte Blend(int out, int src, int a) {
  return MByte((out * 256 + a * (src - out)) >> 8);
}

// The frame straight from the description of the cube. Returns the output rectangles.
std::vector<MRECT> Model(Pixels &out, const Scene &sc,
                         std::vector<std::unique_ptr<TestBitmap>> &src,
                         std::vector<std::unique_ptr<TestBitmap>> &masks) {
  // The default edges are exclusive too, so the last column and the last row of the output stay
  // untouched.
  const MRECT clip = sc.narrowClip ? kNarrowClip : MRECT{0, 0, sc.W - 1, sc.H - 1};
  const i64 W = sc.W, H = sc.H;
  // The remainder of a negative angle is negative in C++, hence the added turn: -30 becomes 330,
  // so k is 3 and faces 3 and 0 are in view.
  const i64 phi = ((sc.angle % 360) + 360) % 360, k = phi / 90;
  // Wa is the width left to the turning face; N and Y are the rows that the turning and the next
  // face lose at their far edges, top and bottom. For 80 by 48 at 45 degrees, Wa = 45 * 80 / 90 =
  // 40, Y = 48 * 40 / 480 = 4 and N = 8 - 4 = 4.
  const i64 Wa = (90 - phi % 90) * W / 90, Y = H * Wa / (6 * W), N = H / 6 - Y;
  const i64 d = H < 2 ? 1 : H / 2, R = 0x10000 / d;
  std::vector<MRECT> rects;
  for (size_t i = 0; i < sc.faces.size(); ++i) {
    const Face &f = sc.faces[i];
    rects.push_back(MRECT{0, 0, 0, 0});
    const bool turning = f.face == k, next = f.face == (k + 1) % 4;
    if (!turning && !next) continue;
    // Source column to output column, by a rounded Q10 scale. The turning face is measured from
    // the left edge and the next one from the right, so that they meet near column Wa.
    auto fx = [&](i64 x) {
      return turning ? (x * (Wa * 1024 / W) + 512) >> 10
                     : W - (((W - x) * ((W - Wa) * 1024 / W) + 512) >> 10);
    };
    // The way back, from output to source column. The 1 added to the divisor keeps it above zero
    // when a face has no width: at 89 degrees with W = 80, Wa is 80 / 90 = 0.
    auto ix = [&](i64 x) {
      return turning ? (x * (W * 1024 / (Wa + 1)) + 512) >> 10
                     : W - (((W - x) * (W * 1024 / (W - Wa + 1)) + 512) >> 10);
    };
    // Half the drawn height at source column x, in Q10. It grows from d - N towards d across the
    // turning face and shrinks from d towards d - Y across the next one.
    auto S = [&](i64 x) {
      return turning ? d * 1024 - N * 1024 + x * (N * 1024 / W) : d * 1024 - x * (Y * 1024 / W);
    };
    // Rows are measured from the middle row d. S * R is in Q26, so adding 2^25 rounds the shift.
    // With H = 240 and S = 100 * 1024, row 0 lands on row 20; the product there is about 6.7e9,
    // which needs 64 bits.
    auto fy = [&](i64 x, i64 y) { return d - (((d - y) * (S(x) * R) + (i64(1) << 25)) >> 26); };
    const i64 x0 = f.x, x1 = f.x + f.w, y0 = f.y, y1 = f.y + f.h;
    const i64 xl = fx(x0), xr = fx(x1), tl = fy(x0, y0), tr = fy(x1, y0), bl = fy(x0, y1),
              br = fy(x1, y1);
    const i64 l = Clamp(xl, clip.left, clip.right), r = Clamp(xr, clip.left, clip.right);
    const i64 t = Clamp(std::min(tl, tr), clip.top, clip.bottom);
    const i64 b = Clamp(std::max(bl, br), clip.top, clip.bottom);
    const bool rowWise = out.bpp == 3 && f.mask;  // the masked 24-bit writers go by row spans
    // This changes only the reported rectangle, which then names the last column and row instead
    // of one past them. The loops below still run to r and b.
    const bool inclusive = rowWise && sc.smoothing == 0;
    rects.back() = MRECT{int(l), int(t), int(r - inclusive), int(b - inclusive)};
    for (i64 y = t; y < b; ++y) {
      // The row's span between the trapezoid's slanted edges.
      i64 a = xl, e = xr;
      // With tl = 20, tr = 0 and a face from column 0 to 160, row 10 starts at 160 * 10 / 20 = 80.
      // The strict comparison also keeps the divisor above zero.
      if (tl > tr && y < tl) a = std::max(a, xl + (xr - xl) * (tl - y) / (tl - tr));
      if (tr > tl && y < tr) e = std::min(e, xr - (xr - xl) * (tr - y) / (tr - tl));
      // Row bl is already the first one below the short edge, hence y + 1. With bl = 220 and br =
      // 240, row 229 starts at column 80, mirroring row 10.
      if (bl < br && y >= bl) a = std::max(a, xl + (xr - xl) * (y + 1 - bl) / (br - bl));
      if (br < bl && y >= br) e = std::min(e, xr - (xr - xl) * (y + 1 - br) / (bl - br));
      a = std::max(a, l);
      e = std::min(e, r);
      for (i64 x = l; x < r; ++x) {
        const i64 xs = ix(x);
        if (xs < x0 || xs >= x1) continue;
        // Masked 24-bit faces are cut by the row span; the others by the top and bottom of the
        // source column that this pixel reads, so the two shapes can differ along the slanted
        // edges.
        if (rowWise) {
          if (x < a || x >= e) continue;
        } else if (y < Clamp(fy(xs, y0), t, b) || y >= Clamp(fy(xs, y1), t, b)) {
          continue;
        }
        // The inverse vertical scale in Q10. For d = 120 and a drawn half height of 100 it is
        // 1228, so screen row 20 lies (100 * 1228 + 512) >> 10 = 120 source rows above the middle,
        // which is row 0.
        const i64 T = (d << 20) / S(xs);
        MByte *o = out.At(long(x), long(y));
        const long sx = long(xs - x0);
        if (out.bpp == 4 || sc.smoothing == 0) {
          const i64 ys = d - (((d - y) * T + 512) >> 10);
          if (ys < y0 || ys >= y1) continue;
          const MByte *s = src[i]->At(sx, long(ys - y0));
          const int alpha = f.mask ? *masks[i]->At(sx, long(ys - y0)) : 255;
          if (out.bpp == 4) {
            o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = MByte(alpha);
          } else if (!f.mask) {
            o[0] = s[0], o[1] = s[1], o[2] = s[2];
          } else if (x == a || x == e - 1 || (alpha != 0 && alpha != 255)) {
            // The end columns of a row are blended even at alpha 255 and so may miss the source
            // value by one, while inner columns with 255 are copied. Inner columns with 0 are left
            // alone.
            for (int c = 0; c < 3; ++c) o[c] = Blend(o[c], s[c], alpha);
          } else if (alpha == 255) {
            o[0] = s[0], o[1] = s[1], o[2] = s[2];
          }
          continue;
        }
        // Interpolated rows: the Q10 source row, its whole row and its fraction.
        const i64 I = d * 1024 - (d - y) * T;
        const i64 sr = (I >> 10) - y0, last = f.h - 1;
        const int frac = int((I & 1023) >> 2);
        if (sr < 0 || sr > last) continue;
        const MByte *s = src[i]->At(sx, long(sr));
        MByte v[3];
        for (int c = 0; c < 3; ++c) {
          // The first row fades in from the old output and the last row fades back into it: at
          // frac 64 the first is a quarter source, the last three quarters. A face one row high
          // takes the first branch.
          if (sr == 0)
            v[c] = MByte((o[c] * 256 + (s[c] - o[c]) * frac) >> 8);
          else if (sr == last)
            v[c] = MByte(o[c] + (((frac - 256) * (o[c] - s[c])) >> 8));
          else
            v[c] = MByte((s[c] * 256 + (src[i]->At(sx, long(sr + 1))[c] - s[c]) * frac) >> 8);
        }
        // The mask is not interpolated: its value comes from the whole source row. Row ends get no
        // special treatment here.
        const int alpha = f.mask ? *masks[i]->At(sx, long(sr)) : 255;
        for (int c = 0; c < 3; ++c) {
          if (alpha == 255)
            o[c] = v[c];
          else if (alpha != 0)
            o[c] = Blend(o[c], v[c], alpha);
        }
      }
    }
  }
  return rects;
}

// The generator's image nodes keep pointers to the bitmaps, so these are held by unique_ptr and
// stay in place while the vectors grow.
struct Rig {
  ImageGen g{ANIMGEN_CLASS_IMAGE_CUBE};
  std::unique_ptr<TestBitmap> out;
  std::vector<std::unique_ptr<TestBitmap>> src, masks;

  explicit Rig(const Scene &sc) {
    out.reset(new TestBitmap(sc.format, sc.W, sc.H, 3, 21));
    g.Output(*out);
    for (size_t i = 0; i < sc.faces.size(); ++i) {
      const Face &f = sc.faces[i];
      src.emplace_back(new TestBitmap(QVCOLOR_BGR888, f.w, f.h, 2, uint32_t(500 + i)));
      // The mask is larger than its face, so stepping through it with the source's dimensions
      // would go wrong.
      masks.emplace_back(new TestBitmap(QVCOLOR_GRAY8, f.w + 3, f.h + 1, 1, uint32_t(600 + i)));
      // Each row gets a fully masked and a fully opaque pixel. Where both fall on one column the
      // 255 stays, being written last.
      for (int y = 0; y < f.h; ++y) {
        *masks.back()->At((y * 3) % f.w, y) = 0;
        *masks.back()->At((y * 5 + 1) % f.w, y) = 255;
      }
      g.Add(ImageHandle(int(i)), *src.back(), f.mask ? masks.back().get() : nullptr);
      g.Position(ImageHandle(int(i)), f.x, f.y);
      g.Value(ImageHandle(int(i)), f.face);
    }
    g.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0u, MInt32(sc.angle));
    g.SetInt(ANIMGEN_IMGPROP_CLASS_SETTING, sc.smoothing);
    if (sc.narrowClip)
      g.SetRect(ANIMGEN_IMGPROP_CLIP, kNarrowClip.left, kNarrowClip.top, kNarrowClip.right,
                kNarrowClip.bottom);
  }
};

TEST(ImageCube, EqualsThePerPixelModel) {
  const std::vector<Face> faceSets[] = {
      {{80, 48, 0, 0, 0, false},
       {80, 48, 0, 0, 1, false},
       {80, 48, 0, 0, 2, false},
       {80, 48, 0, 0, 3, false}},
      {{80, 48, 0, 0, 0, true},
       {80, 48, 0, 0, 1, true},
       {80, 48, 0, 0, 2, true},
       {80, 48, 0, 0, 3, true}},
      {{50, 30, 12, 9, 0, true},
       {61, 52, -7, -3, 1, false},
       {30, 20, 45, 25, 2, true},
       {70, 40, 20, 2, 3, true},
       {20, 20, 5, 5, 5, true}},
      {{90, 60, -20, -6, 1, true}, {17, 11, 60, 30, 0, false}, {40, 30, 30, 10, 3, false}},
  };
  // These sit on, just before and just after quarter turns, where a face's width reaches zero, and
  // include a negative angle and one above 360.
  const int angles[] = {0, 1, 10, 45, 89, 90, 91, 135, 200, 270, 314, 359, -30, 450};
  int runs = 0;
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    for (int smoothing : {0, 1}) {
      if (format == QVCOLOR_ARGB8888 && smoothing) continue;  // 32 bits ignore the setting
      for (bool narrow : {false, true}) {
        for (const auto &faces : faceSets) {
          for (int angle : angles) {
            const Scene sc{format, 80, 48, angle, smoothing, narrow, faces};
            Rig rig(sc);
            Pixels want = rig.out->Copy();
            const std::vector<MRECT> rects = Model(want, sc, rig.src, rig.masks);
            ASSERT_EQ(rig.g.Frame(7), 0u);
            ASSERT_EQ(rig.out->Diff(want), "")
                << std::hex << format << std::dec << " smoothing " << smoothing << " narrow "
                << narrow << " set " << &faces - faceSets << " angle " << angle;
            for (size_t i = 0; i < rects.size(); ++i) {
              // A face out of view keeps the model's zero rectangle, and the generator's answer
              // for it is not compared.
              if (rects[i].left == 0 && rects[i].right == 0 && rects[i].bottom == 0) continue;
              const MRECT got = rig.g.OutputRect(ImageHandle(int(i)));
              EXPECT_EQ(memcmp(&got, &rects[i], sizeof(MRECT)), 0)
                  << "face " << i << " angle " << angle << ": " << got.left << "," << got.top << ","
                  << got.right << "," << got.bottom;
            }
            ++runs;
          }
        }
      }
    }
  }
  // Five format and smoothing pairs, two clips, four face sets and fourteen angles make 560
  // frames.
  EXPECT_EQ(runs, 5 * 2 * 4 * 14);
}

// Three unmasked faces of exactly the output's size. No position is set, and a new image node is
// zeroed, so each lies at 0, 0.
struct Plain {
  ImageGen g{ANIMGEN_CLASS_IMAGE_CUBE};
  TestBitmap out, face0, face1, face2;
  explicit Plain(MUInt32 format, int angle)
      : out(format, 320, 240, 0, 1),
        face0(QVCOLOR_RGB888, 320, 240, 0, 2),
        face1(QVCOLOR_RGB888, 320, 240, 0, 3),
        face2(QVCOLOR_RGB888, 320, 240, 0, 4) {
    g.Output(out);
    TestBitmap *faces[] = {&face0, &face1, &face2};
    for (int i = 0; i < 3; ++i) {
      g.Add(ImageHandle(i), *faces[i]);
      g.Value(ImageHandle(i), i);
    }
    g.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0u, MInt32(angle));
  }
};

TEST(ImageCube, FaceGeometryAsDescribed) {
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    {
      // Angle 0: face 0 fills the output; screen column 318 reads source column 317 (the
      // inverse scale is 327680 / 321 = 1020); face 1 has no width.
      Plain p(format, 0);
      const Pixels before = p.out.Copy();
      ASSERT_EQ(p.g.Frame(0), 0u);
      for (int y : {0, 100, 238}) {
        EXPECT_EQ(memcmp(p.out.At(318, y), p.face0.At(317, y), 3), 0) << y;
        EXPECT_EQ(memcmp(p.out.At(0, y), p.face0.At(0, y), 3), 0) << y;
        EXPECT_EQ(memcmp(p.out.At(319, y), before.At(319, y), 3), 0) << y;
      }
      EXPECT_EQ(memcmp(p.out.At(100, 239), before.At(100, 239), 3), 0);
      const MRECT r1 = p.g.OutputRect(ImageHandle(1));
      EXPECT_EQ(r1.left, r1.right);
    }
    {
      // Angle 45: Wa = 160, Y = N = 20. Both far edges lose 20 rows top and bottom; the
      // shared edge at column 160 is full height.
      Plain p(format, 45);
      const Pixels before = p.out.Copy();
      ASSERT_EQ(p.g.Frame(0), 0u);
      const MRECT r0 = p.g.OutputRect(ImageHandle(0)), r1 = p.g.OutputRect(ImageHandle(1));
      EXPECT_EQ(r0.left, 0);
      EXPECT_EQ(r0.right, 160);
      EXPECT_EQ(r0.top, 0);
      EXPECT_EQ(r1.left, 160);
      EXPECT_EQ(r1.right, 319);
      // The far edges are 200 rows high, from 20 to 219, so rows 19 and 220 must keep their old
      // bytes. Column 318 is the last one inside the default clip.
      for (int x : {0, 318}) {
        EXPECT_EQ(memcmp(p.out.At(x, 19), before.At(x, 19), 3), 0) << x;
        EXPECT_NE(memcmp(p.out.At(x, 20), before.At(x, 20), 3), 0) << x;
        EXPECT_NE(memcmp(p.out.At(x, 219), before.At(x, 219), 3), 0) << x;
        EXPECT_EQ(memcmp(p.out.At(x, 220), before.At(x, 220), 3), 0) << x;
      }
      EXPECT_EQ(memcmp(p.out.At(0, 20), p.face0.At(0, 0), 3), 0);
      EXPECT_NE(memcmp(p.out.At(159, 0), before.At(159, 0), 3), 0);
      EXPECT_NE(memcmp(p.out.At(160, 0), before.At(160, 0), 3), 0);
    }
  }
}

// Angles wrap: 450 draws as 90 (face 1 alone fills the output, face 2 has no width) and -90
// as 270.
TEST(ImageCube, AnglesTakenModulo360) {
  for (const auto &pair : {std::make_pair(450, 90), std::make_pair(-90, 270)}) {
    Plain a(QVCOLOR_RGB888, pair.first), b(QVCOLOR_RGB888, pair.second);
    ASSERT_EQ(a.g.Frame(0), 0u);
    ASSERT_EQ(b.g.Frame(0), 0u);
    EXPECT_EQ(a.out.Diff(b.out.Copy()), "") << pair.first;
  }
  Plain p(QVCOLOR_RGB888, 90);
  ASSERT_EQ(p.g.Frame(0), 0u);
  EXPECT_EQ(memcmp(p.out.At(200, 100), p.face1.At(199, 100), 3), 0);  // 200 x 1020 / 1024
  const MRECT r2 = p.g.OutputRect(ImageHandle(2));
  EXPECT_EQ(r2.left, r2.right);
}

TEST(ImageCube, MasksAndFaceNumbers) {
  // A mask of 0x80 becomes the 32-bit alpha; a 24-bit face with a mask of 0 changes nothing,
  // even at the ends of its rows.
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_CUBE);
    TestBitmap out(format, 64, 40, 0, 1), src(QVCOLOR_RGB888, 64, 40, 0, 2);
    TestBitmap mask(QVCOLOR_GRAY8, 64, 40);
    mask.FillValue(format == QVCOLOR_ARGB8888 ? 0x80 : 0);
    const Pixels before = out.Copy();
    g.Output(out);
    g.Add(ImageHandle(1), src, &mask);
    g.Value(ImageHandle(1), 0);
    g.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0u, MInt32(30));
    ASSERT_EQ(g.Frame(0), 0u);
    if (format == QVCOLOR_ARGB8888) {
      EXPECT_EQ(out.At(5, 20)[3], 0x80);
    } else {
      EXPECT_EQ(out.Diff(before), "");
    }
  }
  // Face 5 is never drawn; a 32-bit source stops the frame with 2 after earlier faces.
  ImageGen g(ANIMGEN_CLASS_IMAGE_CUBE);
  TestBitmap out(QVCOLOR_RGB888, 64, 40, 0, 1), src(QVCOLOR_RGB888, 64, 40, 0, 2);
  TestBitmap wide(QVCOLOR_ARGB8888, 64, 40);
  const Pixels before = out.Copy();
  g.Output(out);
  g.Add(ImageHandle(1), src);
  g.Value(ImageHandle(1), 5);
  g.Key(ANIMGEN_IMGPROP_CUBE_KEY, 0u, MInt32(0));
  ASSERT_EQ(g.Frame(0), 0u);
  EXPECT_EQ(out.Diff(before), "");
  g.Value(ImageHandle(1), 0);
  // A new image has face number 0, so this one is in view at angle 0 and is reached after image 1
  // has been drawn.
  g.Add(ImageHandle(2), wide);
  EXPECT_EQ(g.Frame(0), 2u);
  EXPECT_EQ(memcmp(out.At(10, 10), src.At(10, 10), 3), 0);
}

TEST(ImageCube, ClassPropertiesAndTableFailure) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_CUBE);
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CLASS_SETTING, 1), 0u);
  MInt32 v = 1;
  EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_CLASS_SETTING, &v, 2), 2u);
  EXPECT_EQ(g.SetRect(ANIMGEN_IMGPROP_TARGET, 0, 0, 1, 1), 3u);
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CORNER, 1), 3u);
  // Each visible face allocates its column table; failing either gives 4 and no bitmap.
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    for (int setting : {0, 1}) {
      for (int fail = 1; fail <= 2; ++fail) {
        Plain p(format, 45);
        p.g.SetInt(ANIMGEN_IMGPROP_CLASS_SETTING, setting);
        MBITMAP *bm = nullptr;
        // Armed only after the scene is built, because adding an image allocates its list node.
        QvTestFailAllocation(fail);
        EXPECT_EQ(p.g.Frame(0, &bm), 4u) << fail;
        QvTestFailAllocation(0);
        EXPECT_EQ(bm, nullptr);
        EXPECT_EQ(p.g.Frame(0, &bm), 0u);
      }
    }
  }
}

}  // namespace
