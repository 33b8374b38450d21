// The tensile generator against a per-pixel model of its forward and inverse mappings (its own
// sine table, direct products), over output formats, masks, targets, clips, values and picture
// placements, with a guard pattern in every byte it must not touch; then the worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animgen/animgen_image_testkit.h"

namespace {

using qvtest::ImageGen;
using qvtest::ImageHandle;
using qvtest::Pixels;
using qvtest::TestBitmap;
// Products of a distance and a row factor pass 32 bits: with a half width of 100 the row factor is
// about 2^26, and 100 times that is about 6.7e9.
typedef long long i64;

// Position and size are in output pixels, and the position may be negative. The mask flag decides
// whether the picture is added with its grey mask or drawn opaque.
struct Picture {
  int w, h, x, y;
  bool mask;
};

struct Scene {
  MUInt32 format;
  int W, H;
  MRECT target, clip;  // all -1: the defaults
  float pinch, stretch, lift;
  std::vector<Picture> pictures;
};

// Converts towards zero and saturates, since a plain cast of NaN or of a value outside the integer
// range is undefined. 19.5 gives 19 and -34.5 gives -34, so negative shares also shrink towards
// zero.
i64 Trunc(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return i64(v);
}

// Half a sine wave in 1/1024ths over 1025 entries: 0 at both ends and 1024 at entry 512. The extra
// entry lets a row at the very bottom of the target index 1024.
const int *Sine() {
  static int t[1025];
  static bool made = false;
  if (!made) {
    for (int i = 0; i <= 1024; ++i) t[i] = int(1024.0 * std::sin(M_PI * i / 1024.0) + 0.5);
    made = true;
  }
  return t;
}

// Model and Rig share this test, so a rectangle the model replaces by its default is exactly one
// that the generator is never given.
bool AllMinusOne(const MRECT &r) {
  return r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
}

// The frame straight from the description of the generator. Returns the output rectangles.
std::vector<MRECT> Model(Pixels &out, const Scene &sc,
                         std::vector<std::unique_ptr<TestBitmap>> &src,
                         std::vector<std::unique_ptr<TestBitmap>> &masks) {
  const int *sine = Sine();
  // The default target ends at width - 1 and height - 1, and the drawing loops stop before right
  // and bottom, so the last column and row of the output stay untouched.
  const MRECT tg = AllMinusOne(sc.target) ? MRECT{0, 0, sc.W - 1, sc.H - 1} : sc.target;
  const MRECT clip = AllMinusOne(sc.clip) ? tg : sc.clip;
  const i64 L = tg.left, T = tg.top, H = tg.bottom - tg.top;
  // Both halves are divisors below, so a target one pixel across, where 1 / 2 is 0, counts as a
  // half of 1.
  i64 hw = (tg.right - tg.left) / 2, hh = H / 2;
  if (hw == 0) hw = 1;
  if (hh == 0) hh = 1;
  // The cap keeps hw * 1024 - P * sine at 1024 or more, so V never divides by zero. For an
  // 80-pixel output hw is 39, and pinch 1.2 gives 45, capped to 38. A negative pinch makes P
  // negative and widens the rows.
  const i64 P = std::min(Trunc(float(hw - 1) * sc.pinch), hw - 1);
  // The new half height may be negative, which turns the picture upside down: hh = 23 with stretch
  // -1.5 gives 23 - 34 = -11. Stretch -1 gives 0, replaced by 1 because iy divides by it.
  i64 NH = hh + Trunc(float(hh) * sc.stretch);
  if (NH == 0) NH = 1;
  // The lift is a share of the full height, not of the half, and a positive one moves the picture
  // up: 200 x 0.1 is 20 rows.
  const i64 D = Trunc(float(H) * sc.lift);
  const i64 RW = 0x10000 / hw;
  // Maps rows 0 to H onto table entries 0 to 1024 with rounding. With H = 200 the step is 5242, so
  // row 100 gives (524200 + 512) >> 10 = 512, the peak of the sine.
  auto index = [&](i64 r) { return (r * (H ? 0x100000 / H : 0x100000) + 512) >> 10; };
  // Width factor of a source row, with 2^26 standing for about 1. For hw = 100 and P = 49 the
  // middle row gives (102400 - 50176) * 655 = 34206720, about 0.51.
  auto S = [&](i64 y) { return (hw * 1024 - P * sine[index(y)]) * RW; };
  // Forward column: the distance from the centre is scaled and rounded. With the middle-row factor
  // above, column 0 lies 100 from the centre, which becomes 51, so it lands at 49.
  auto fx = [&](i64 x, i64 y) { return hw - (((hw - x) * S(y) + (i64(1) << 25)) >> 26); };
  auto fy = [&](i64 y) { return hh - (((hh - y) * (NH * 1024 / hh) + 512) >> 10) - D; };
  // The inverse undoes the lift before scaling back. Its factor is truncated separately from the
  // one in fy, so the two need not be exact inverses of each other.
  auto iy = [&](i64 y) { return hh - (((hh - y - D) * (hh * 1024 / NH) + 512) >> 10); };
  // Inverse width factor in 1/1024ths. It depends on the source row, so iy has to run before ix.
  // For hw = 100 and P = 49 the middle row gives 2007: output column 49 reads source column 0, and
  // column 48 would read -2 and is left alone.
  auto V = [&](i64 y) { return (hw << 20) / (hw * 1024 - P * sine[index(y)]); };
  auto ix = [&](i64 x, i64 y) { return hw - (((hw - x) * V(y) + 512) >> 10); };

  std::vector<MRECT> rects;
  for (size_t i = 0; i < sc.pictures.size(); ++i) {
    const Picture &pic = sc.pictures[i];
    const i64 left = std::max<i64>(tg.left, pic.x) - L, top = std::max<i64>(tg.top, pic.y) - T;
    const i64 right = std::min<i64>(pic.x + pic.w, tg.right) - L;
    const i64 bottom = std::min<i64>(pic.y + pic.h, tg.bottom) - T;
    // A picture wholly outside the target still pushes a rectangle, which keeps the rectangles
    // paired with the pictures by index.
    if (left >= right || top >= bottom) {
      rects.push_back(MRECT{0, 0, 0, 0});
      continue;
    }
    std::vector<i64> xs = {fx(left, top), fx(right, top), fx(left, bottom), fx(right, bottom)};
    // The pinch peaks at the middle row, so a picture crossing that row can have its leftmost or
    // rightmost point there and not at a corner.
    if (top < hh && hh < bottom) {
      xs.push_back(fx(left, hh));
      xs.push_back(fx(right, hh));
    }
    auto clampTo = [](i64 v, i64 lo, i64 hi) { return std::min(std::max(v, lo), hi); };
    const i64 l = clampTo(*std::min_element(xs.begin(), xs.end()), clip.left - L, clip.right - L);
    const i64 r = clampTo(*std::max_element(xs.begin(), xs.end()), clip.left - L, clip.right - L);
    // A negative NH swaps the mapped top and bottom, hence the minimum and maximum.
    const i64 t = clampTo(std::min(fy(top), fy(bottom)), clip.top - T, clip.bottom - T);
    const i64 b = clampTo(std::max(fy(top), fy(bottom)), clip.top - T, clip.bottom - T);
    rects.push_back(MRECT{int(l), int(t), int(r), int(b)});
    // Walks output pixels and reads back through the inverse mapping, so each picture writes a
    // pixel at most once. Later pictures draw over earlier ones.
    for (i64 y = t; y < b; ++y) {
      const i64 sy = iy(y);
      if (sy < top || sy >= bottom) continue;
      for (i64 x = l; x < r; ++x) {
        const i64 sx = ix(x, sy);
        if (sx < left || sx >= right) continue;
        // The 24-bit writers draw only between the picture's edges mapped forward.
        if (out.bpp == 3 && (x < fx(left, sy) || x >= fx(right, sy))) continue;
        const long cx = long(sx + L - pic.x), cy = long(sy + T - pic.y);
        const MByte *s = src[i]->At(cx, cy);
        const int a = pic.mask ? *masks[i]->At(cx, cy) : 255;
        MByte *d = out.At(long(x + L), long(y + T));
        // 32-bit output takes the colours unblended and the mask value as its fourth byte; 24-bit
        // output has no such byte and blends instead.
        if (out.bpp == 4) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = MByte(a);
        } else if (a == 255) {
          // Full mask needs its own branch because the blend falls short of the source: 0 towards
          // 255 at 255 gives 65025 >> 8 = 254.
          d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else if (a != 0) {
          for (int k = 0; k < 3; ++k) d[k] = MByte(d[k] + ((a * (s[k] - d[k])) >> 8));
        }
      }
    }
  }
  return rects;
}

// Sets up the real generator from a scene. The bitmaps stay reachable so that the model can read
// the same sources and masks.
struct Rig {
  ImageGen g{ANIMGEN_CLASS_IMAGE_TENSILE};
  std::unique_ptr<TestBitmap> out;
  std::vector<std::unique_ptr<TestBitmap>> src, masks;

  explicit Rig(const Scene &sc) {
    out.reset(new TestBitmap(sc.format, sc.W, sc.H, 6, 11));
    g.Output(*out);
    for (size_t i = 0; i < sc.pictures.size(); ++i) {
      const Picture &p = sc.pictures[i];
      src.emplace_back(new TestBitmap(QVCOLOR_RGB888, p.w, p.h, 1, uint32_t(300 + i)));
      // The mask is two rows taller than its picture, so the two bitmaps do not share a height.
      masks.emplace_back(new TestBitmap(QVCOLOR_GRAY8, p.w, p.h + 2, 3, uint32_t(400 + i)));
      // Puts a 0 and a 255 into each mask row so that the skipping and copying branches are both
      // met. Where the two columns coincide, as in row 0, the 255 wins.
      for (int y = 0; y < p.h; ++y) {
        *masks.back()->At(y % p.w, y) = 0;
        *masks.back()->At((y * 7) % p.w, y) = 255;
      }
      g.Add(ImageHandle(int(i)), *src.back(), p.mask ? masks.back().get() : nullptr);
      g.Position(ImageHandle(int(i)), p.x, p.y);
    }
    g.Key(ANIMGEN_IMGPROP_TENSILE_KEY, 0u, sc.pinch, sc.stretch, sc.lift);
    if (!AllMinusOne(sc.target))
      g.SetRect(ANIMGEN_IMGPROP_TARGET, sc.target.left, sc.target.top, sc.target.right,
                sc.target.bottom);
    if (!AllMinusOne(sc.clip))
      g.SetRect(ANIMGEN_IMGPROP_CLIP, sc.clip.left, sc.clip.top, sc.clip.right, sc.clip.bottom);
  }
};

TEST(ImageTensile, EqualsThePerPixelModel) {
  const MRECT kDefault{-1, -1, -1, -1};
  const struct {
    MRECT target, clip;
  } frames[] = {
      {kDefault, kDefault},
      {{8, 6, 70, 44}, kDefault},
      {{8, 6, 70, 44}, {2, 10, 50, 47}},
      {{5, 3, 6, 4}, kDefault},  // a target one pixel across
  };
  // Besides single effects, the values take in a bulge (-0.4), a capped pinch (1.2), a flip (-1.5)
  // and a height collapsed to nothing (-1).
  const float values[][3] = {{0, 0, 0},    {0.5f, 0, 0},        {0, 1, 0},
                             {0, 0, 0.1f}, {0.3f, 0.5f, -0.2f}, {-0.4f, -0.5f, 0.3f},
                             {1.2f, 2, 0}, {0.8f, -1.5f, 0},    {0.2f, -1, 0}};
  const std::vector<Picture> pictureSets[] = {
      {{80, 48, 0, 0, false}},
      {{80, 48, 0, 0, true}},
      {{37, 29, 12, 9, true}, {50, 60, -10, -20, false}},
      {{21, 40, 60, 15, true}},
  };
  int runs = 0;
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    for (const auto &fr : frames) {
      for (const auto &v : values) {
        for (const auto &pictures : pictureSets) {
          const Scene sc{format, 80, 48, fr.target, fr.clip, v[0], v[1], v[2], pictures};
          Rig rig(sc);
          // The copy has to be taken before the frame is drawn: the model paints on the same
          // starting bytes, so the comparison also catches writes outside the picture.
          Pixels want = rig.out->Copy();
          const std::vector<MRECT> rects = Model(want, sc, rig.src, rig.masks);
          ASSERT_EQ(rig.g.Frame(3), 0u);
          ASSERT_EQ(rig.out->Diff(want), "")
              << std::hex << format << std::dec << " target " << fr.target.left << " clip "
              << fr.clip.left << " values " << v[0] << "," << v[1] << "," << v[2] << " set "
              << &pictures - pictureSets;
          for (size_t i = 0; i < rects.size(); ++i) {
            const MRECT got = rig.g.OutputRect(ImageHandle(int(i)));
            // The model's zero rectangle stands for a picture that was skipped, and nothing is
            // asserted about the generator's rectangle for it.
            if (rects[i].right == 0 && rects[i].left == 0 && rects[i].top == 0) continue;
            EXPECT_EQ(got.left, rects[i].left);
            EXPECT_EQ(got.top, rects[i].top);
            EXPECT_EQ(got.right, rects[i].right);
            EXPECT_EQ(got.bottom, rects[i].bottom);
          }
          ++runs;
        }
      }
    }
  }
  EXPECT_EQ(runs, 3 * 4 * 9 * 4);
}

// Zero values copy the picture; stretch, lift and pinch move rows and columns as described.
TEST(ImageTensile, ValuesMovePixelsAsDescribed) {
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888}) {
    {
      ImageGen g(ANIMGEN_CLASS_IMAGE_TENSILE);
      TestBitmap out(format, 320, 240, 0, 1), src(QVCOLOR_RGB888, 320, 240, 0, 2);
      const Pixels before = out.Copy();
      g.Output(out);
      g.Add(ImageHandle(1), src);
      g.Key(ANIMGEN_IMGPROP_TENSILE_KEY, 0u, 0.0f, 0.0f, 0.0f);
      ASSERT_EQ(g.Frame(0), 0u);
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          // Only the colour bytes are compared, as the 32-bit output also gets a mask byte that
          // the source does not have.
          const MByte *want = x < 319 && y < 239 ? src.At(x, y) : before.At(x, y);
          ASSERT_EQ(memcmp(out.At(x, y), want, 3), 0) << x << "," << y;
        }
      const MRECT rc = g.OutputRect(ImageHandle(1));
      EXPECT_EQ(rc.right, 319);
      EXPECT_EQ(rc.bottom, 239);
    }
    // A 200 x 200 target at (10, 20): hw = hh = 100.
    const struct {
      float pinch, stretch, lift;
      // Coordinates are relative to the target's corner. In the lift case, output row 180 maps
      // back to source row 200, one past the last, so it must stay as it was.
      int outX, outY, srcX, srcY;  // an output pixel and the source pixel it shows
      int guardX, guardY;          // an output pixel left alone
    } cases[] = {
        {0, 1, 0, 100, 0, 100, 50, -1, -1},       // stretch 1: row 50 lands at row 0
        {0, 0, 0.1f, 100, 0, 100, 20, 100, 180},  // lift 0.1: up by 20 rows
        {0.5f, 0, 0, 49, 100, 0, 100, 48, 100},   // pinch 0.5: P = 49, 100 x 0.51 at the middle row
        {0.5f, 0, 0, 0, 0, 0, 0, -1, -1},         // and none at the top row
    };
    for (const auto &c : cases) {
      ImageGen g(ANIMGEN_CLASS_IMAGE_TENSILE);
      TestBitmap out(format, 230, 240, 0, 3), src(QVCOLOR_RGB888, 200, 200, 0, 4);
      const Pixels before = out.Copy();
      g.Output(out);
      g.Add(ImageHandle(1), src);
      g.Position(ImageHandle(1), 10, 20);
      g.SetRect(ANIMGEN_IMGPROP_TARGET, 10, 20, 210, 220);
      g.Key(ANIMGEN_IMGPROP_TENSILE_KEY, 0u, c.pinch, c.stretch, c.lift);
      ASSERT_EQ(g.Frame(0), 0u);
      EXPECT_EQ(memcmp(out.At(10 + c.outX, 20 + c.outY), src.At(c.srcX, c.srcY), 3), 0)
          << c.pinch << " " << c.stretch << " " << c.lift;
      // A guard of -1 means there is none. Otherwise the whole pixel is compared, including the
      // fourth byte of 32-bit output.
      if (c.guardX >= 0) {
        EXPECT_EQ(memcmp(out.At(10 + c.guardX, 20 + c.guardY),
                         before.At(10 + c.guardX, 20 + c.guardY), out.bpp()),
                  0);
      }
    }
  }
}

TEST(ImageTensile, MaskValuesInA24BitOutput) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_TENSILE);
  TestBitmap out(QVCOLOR_RGB888, 41, 9, 0, 5), src(QVCOLOR_RGB888, 41, 9, 0, 6);
  TestBitmap mask(QVCOLOR_GRAY8, 41, 9);
  // Only 0 and 255 are used, the two mask values whose result is exactly the old output or exactly
  // the source.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 41; ++x) *mask.At(x, y) = x < 20 ? 0 : 255;
  const Pixels before = out.Copy();
  g.Output(out);
  g.Add(ImageHandle(1), src, &mask);
  g.Key(ANIMGEN_IMGPROP_TENSILE_KEY, 0u, 0.0f, 0.0f, 0.0f);
  ASSERT_EQ(g.Frame(0), 0u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(memcmp(out.At(x, y), x < 20 ? before.At(x, y) : src.At(x, y), 3), 0)
          << x << "," << y;
}

TEST(ImageTensile, ClassPropertiesAndRefusals) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_TENSILE);
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CLASS_SETTING, 1), 3u);
  EXPECT_EQ(g.SetInt(ANIMGEN_IMGPROP_CORNER, 1), 3u);
  MInt32 rc[4] = {1, 2, 3, 4};
  EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_TARGET, rc, 12), 2u);
  EXPECT_EQ(g.Set(ANIMGEN_IMGPROP_TARGET, rc, 16), 0u);
  // A 32-bit source or an unknown output format: 2; images before a bad one stay drawn.
  TestBitmap out(QVCOLOR_RGB888, 8, 8, 0, 1), good(QVCOLOR_RGB888, 8, 8, 0, 2);
  TestBitmap bad(QVCOLOR_ARGB8888, 8, 8);
  ImageGen h(ANIMGEN_CLASS_IMAGE_TENSILE);
  h.Output(out);
  // The order matters: the good picture comes first, so it is already in the output when the
  // second one ends the frame with 2.
  h.Add(ImageHandle(1), good);
  h.Add(ImageHandle(2), bad);
  h.Key(ANIMGEN_IMGPROP_TENSILE_KEY, 0u, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(h.Frame(0), 2u);
  EXPECT_EQ(memcmp(out.At(2, 2), good.At(2, 2), 3), 0);
  TestBitmap grey(QVCOLOR_GRAY8, 8, 8);
  h.Output(grey);
  EXPECT_EQ(h.Frame(0), 2u);
}

}  // namespace
