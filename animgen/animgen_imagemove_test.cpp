// The image move generator against a per-pixel model of the slide, over output formats, masks,
// clips, positions, modes and frames, with a guard pattern in every byte the slide must not
// touch; then the worked examples and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "animgen/animgen_image.h"
#include "animgen/animgen_image_testkit.h"

namespace {

using qvtest::ImageGen;
using qvtest::ImageHandle;
using qvtest::Pixels;
using qvtest::TestBitmap;

struct Picture {
  int w, h, x, y, mode;
  bool mask;
};

struct Scene {
  MUInt32 format;
  int W, H;
  std::vector<Picture> pictures;
  bool narrowClip;
};

const MRECT kNarrowClip = {10, 5, 70, 40};

// Keys (0, 0) and (100, 1): the slide is frame / 100 between them.
float Slide(float frame) {
  if (frame <= 0) return 0;
  if (frame <= 100) return 0 + (1 - 0) * (frame - 0) / (100 - 0);
  return 1;
}

// The slide straight from its description: each picture's destination, clipped, every pixel
// of it written in list order.
void Model(Pixels &out, const Scene &sc, std::vector<std::unique_ptr<TestBitmap>> &src,
           std::vector<std::unique_ptr<TestBitmap>> &masks, float frame) {
  const MRECT clip = sc.narrowClip ? kNarrowClip : MRECT{0, 0, sc.W - 1, sc.H - 1};
  const float p = float(sc.W) * Slide(frame);
  long D = std::isnan(p) ? 0 : long(std::trunc(p));
  D = std::min<long>(std::max<long>(D, 0), sc.W);
  for (size_t i = 0; i < sc.pictures.size(); ++i) {
    const Picture &pic = sc.pictures[i];
    long left;
    if (pic.mode == 1)
      left = pic.x - D;
    else if (pic.mode == 3)
      left = pic.x + sc.W - D;
    else
      continue;
    const long top = pic.y;
    for (long r = std::max<long>(top, clip.top); r < std::min<long>(top + pic.h, clip.bottom);
         ++r) {
      for (long c = std::max<long>(left, clip.left); c < std::min<long>(left + pic.w, clip.right);
           ++c) {
        const MByte *s = src[i]->At(c - left, r - top);
        const int a = pic.mask ? *masks[i]->At(c - left, r - top) : 255;
        MByte *d = out.At(c, r);
        if (out.bpp == 4) {
          d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = MByte(a);
        } else {
          for (int k = 0; k < 3; ++k)
            d[k] = pic.mask ? MByte((d[k] * 256 + a * (s[k] - d[k])) >> 8) : s[k];
        }
      }
    }
  }
}

struct Rig {
  ImageGen g{ANIMGEN_CLASS_IMAGE_MOVE};
  std::unique_ptr<TestBitmap> out;
  std::vector<std::unique_ptr<TestBitmap>> src, masks;

  explicit Rig(const Scene &sc) {
    out.reset(new TestBitmap(sc.format, sc.W, sc.H, 5, 7));
    g.Output(*out);
    for (size_t i = 0; i < sc.pictures.size(); ++i) {
      const Picture &p = sc.pictures[i];
      src.emplace_back(new TestBitmap(QVCOLOR_BGR888, p.w, p.h, 3, uint32_t(100 + i)));
      // Masks with every value, 0 and 255 among them, and a little padding.
      masks.emplace_back(new TestBitmap(QVCOLOR_GRAY8, p.w + 1, p.h, 2, uint32_t(200 + i)));
      for (int y = 0; y < p.h; y += 5) *masks.back()->At(0, y) = 0;
      for (int y = 1; y < p.h; y += 5) *masks.back()->At(1, y) = 255;
      g.Add(ImageHandle(int(i)), *src.back(), p.mask ? masks.back().get() : nullptr);
      g.Position(ImageHandle(int(i)), p.x, p.y);
      g.Value(ImageHandle(int(i)), p.mode);
    }
    g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f);
    g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 100u, 1.0f);
    if (sc.narrowClip)
      g.SetRect(ANIMGEN_IMGPROP_CLIP, kNarrowClip.left, kNarrowClip.top, kNarrowClip.right,
                kNarrowClip.bottom);
  }
};

TEST(ImageMove, EqualsThePerPixelModel) {
  const std::vector<Picture> pictureSets[] = {
      {{80, 48, 0, 0, 1, false}},
      {{80, 48, 0, 0, 3, true}},
      {{50, 30, -20, 17, 1, true}, {60, 40, 30, -10, 3, false}},
      {{40, 70, 55, 20, 3, true}, {30, 30, 5, 5, 2, true}, {70, 20, -60, 30, 1, true}},
  };
  int runs = 0;
  for (MUInt32 format : {QVCOLOR_ARGB8888, QVCOLOR_RGB888, QVCOLOR_BGR888}) {
    for (const auto &pictures : pictureSets) {
      for (bool narrow : {false, true}) {
        const Scene sc{format, 80, 48, pictures, narrow};
        for (float frame : {-10.0f, 0.0f, 12.5f, 33.0f, 50.0f, 99.0f, 100.0f, 130.0f}) {
          Rig rig(sc);
          Pixels want = rig.out->Copy();
          Model(want, sc, rig.src, rig.masks, frame);
          MBITMAP *bm = nullptr;
          ASSERT_EQ(rig.g.Frame(frame, &bm), 0u);
          EXPECT_EQ(bm, rig.out->bm());
          ASSERT_EQ(rig.out->Diff(want), "")
              << std::hex << format << std::dec << " set " << &pictures - pictureSets << " narrow "
              << narrow << " frame " << frame;
          ++runs;
        }
      }
    }
  }
  EXPECT_EQ(runs, 192);
}

TEST(ImageMove, SlidesHalfAWidthAtTheMiddleFrame) {
  for (int mode : {1, 3}) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
    TestBitmap out(QVCOLOR_RGB888, 320, 240, 0, 1), src(QVCOLOR_RGB888, 320, 240, 0, 2);
    const Pixels before = out.Copy();
    ASSERT_EQ(g.Output(out), 0u);
    ASSERT_EQ(g.Add(ImageHandle(1), src), 0u);
    ASSERT_EQ(g.Value(ImageHandle(1), mode), 0u);
    ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f), 0u);
    ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 100u, 1.0f), 0u);
    ASSERT_EQ(g.Frame(50), 0u);
    // Mode 1: output columns 0..159 of rows 0..238 show source columns 160..319. Mode 3:
    // output columns 160..318 show source columns 0..158. The last row and column stay.
    const int first = mode == 1 ? 0 : 160, last = mode == 1 ? 159 : 318;
    const int shift = mode == 1 ? 160 : -160;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool drawn = y <= 238 && x >= first && x <= last;
        const MByte *want = drawn ? src.At(x + shift, y) : before.At(x, y);
        ASSERT_EQ(memcmp(out.At(x, y), want, 3), 0) << "mode " << mode << " at " << x << "," << y;
      }
    }
    const MRECT rc = g.OutputRect(ImageHandle(1));
    EXPECT_EQ(rc.left, first);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, mode == 1 ? 160 : 319);
    EXPECT_EQ(rc.bottom, 239);
    // At frame 0 a mode-3 picture lies right of the clip: nothing is drawn, and its output
    // rectangle is where it would have gone.
    if (mode == 3) {
      out.Fill(1);
      ASSERT_EQ(g.Frame(0), 0u);
      EXPECT_EQ(out.Diff(before), "");
      const MRECT off = g.OutputRect(ImageHandle(1));
      EXPECT_EQ(off.left, 320);
      EXPECT_EQ(off.right, 640);
    }
  }
}

// A picture that misses the clip, on any side, draws nothing at all.
TEST(ImageMove, PictureOffTheClipDrawsNothing) {
  const struct {
    int x, y;
  } places[] = {{-81, 0}, {0, -49}, {79, 0}, {0, 47}, {200, 200}, {-500, -500}};
  for (const auto &p : places) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
    TestBitmap out(QVCOLOR_ARGB8888, 80, 48), src(QVCOLOR_RGB888, 80, 48, 0, 3);
    const Pixels before = out.Copy();
    g.Output(out);
    g.Add(ImageHandle(1), src);
    g.Value(ImageHandle(1), 1);
    g.Position(ImageHandle(1), p.x, p.y);
    g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f);
    ASSERT_EQ(g.Frame(0), 0u);
    EXPECT_EQ(out.Diff(before), "") << p.x << "," << p.y;
    const MRECT rc = g.OutputRect(ImageHandle(1));
    EXPECT_EQ(rc.left, p.x);
    EXPECT_EQ(rc.top, p.y);
    EXPECT_EQ(rc.right, p.x + 80);
    EXPECT_EQ(rc.bottom, p.y + 48);
  }
}

TEST(ImageMove, ShiftFollowsTheKeysAndStaysWithinTheWidth) {
  const struct {
    std::vector<std::pair<MDWord, float>> keys;
    float frame;
    int leftEdge;  // the output rectangle's left for a mode-1 picture at x = 0
  } cases[] = {
      {{{50, 1.0f}}, 25, -50},   // single key: frame 25 gives 0.5
      {{{50, 1.0f}}, 80, -100},  // after it: 1.0
      {{{0, 1.5f}}, 10, -100},   // the shift stops at the width
      {{{0, -2.0f}}, 10, 0},     // and at 0
      {{{0, std::numeric_limits<float>::quiet_NaN()}}, 10, 0},
      {{{0, 1e30f}}, 10, -100},
  };
  for (const auto &c : cases) {
    // A picture below the clip draws nothing, so its output rectangle shows the unclipped
    // destination.
    ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
    TestBitmap out(QVCOLOR_ARGB8888, 100, 10), src(QVCOLOR_RGB888, 100, 10);
    g.Output(out);
    g.Add(ImageHandle(1), src);
    g.Value(ImageHandle(1), 1);
    g.Position(ImageHandle(1), 0, 1000);
    for (auto k : c.keys) ASSERT_EQ(g.Key(ANIMGEN_IMGPROP_MOVE_KEY, k.first, k.second), 0u);
    ASSERT_EQ(g.Frame(c.frame), 0u);
    EXPECT_EQ(g.OutputRect(ImageHandle(1)).left, c.leftEdge) << c.frame;
  }
}

TEST(ImageMove, MaskBecomesTheAlphaOfA32BitOutput) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
  TestBitmap out(QVCOLOR_ARGB8888, 8, 4), src(QVCOLOR_BGR888, 8, 4, 0, 9),
      mask(QVCOLOR_GRAY8, 8, 4);
  mask.FillValue(128);
  g.Output(out);
  g.Add(ImageHandle(1), src, &mask);
  g.Value(ImageHandle(1), 1);
  g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f);
  ASSERT_EQ(g.Frame(0), 0u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(memcmp(out.At(x, y), src.At(x, y), 3), 0);
      EXPECT_EQ(out.At(x, y)[3], 0x80);
    }
}

TEST(ImageMove, ImageOfAnotherModeKeepsItsRectangle) {
  ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
  TestBitmap out(QVCOLOR_RGB888, 40, 20), src(QVCOLOR_RGB888, 40, 20, 0, 4);
  g.Output(out);
  g.Add(ImageHandle(1), src);
  g.Value(ImageHandle(1), 1);
  g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.25f);
  ASSERT_EQ(g.Frame(0), 0u);
  const MRECT drawn = g.OutputRect(ImageHandle(1));
  const Pixels before = out.Copy();
  g.Value(ImageHandle(1), 2);
  ASSERT_EQ(g.Frame(0), 0u);
  EXPECT_EQ(out.Diff(before), "");
  const MRECT kept = g.OutputRect(ImageHandle(1));
  EXPECT_EQ(memcmp(&kept, &drawn, sizeof(MRECT)), 0);
}

TEST(ImageMove, BadOutputOrPictureIsRefusedAfterEarlierPictures) {
  // A bad output: 2, the flag set, no bitmap returned.
  for (MUInt32 format : {QVCOLOR_ABGR8888, QVCOLOR_GRAY8, QVCOLOR_RGB565}) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
    TestBitmap out(format, 8, 8), src(QVCOLOR_RGB888, 8, 8);
    g.Output(out);
    g.Add(ImageHandle(1), src);
    g.Value(ImageHandle(1), 1);
    g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f);
    MBITMAP *bm = nullptr;
    EXPECT_EQ(g.Frame(0, &bm), 2u) << std::hex << format;
    EXPECT_EQ(bm, nullptr);
  }
  // A bad second picture (32-bit source, grey mask of another format): the first stays drawn.
  for (int fault = 0; fault < 3; ++fault) {
    ImageGen g(ANIMGEN_CLASS_IMAGE_MOVE);
    TestBitmap out(QVCOLOR_RGB888, 8, 8, 0, 1), good(QVCOLOR_RGB888, 8, 8, 0, 2);
    TestBitmap bad(fault == 0 ? QVCOLOR_ARGB8888 : QVCOLOR_RGB888, 8, 8);
    TestBitmap mask(fault == 1 ? QVCOLOR_RGB888 : QVCOLOR_GRAY8, 8, 8);
    if (fault == 2) bad.bm()->plane[0] = nullptr;
    g.Output(out);
    g.Add(ImageHandle(1), good);
    g.Value(ImageHandle(1), 1);
    g.Add(ImageHandle(2), bad, &mask);
    g.Value(ImageHandle(2), 1);
    g.Key(ANIMGEN_IMGPROP_MOVE_KEY, 0u, 0.0f);
    EXPECT_EQ(g.Frame(0), 2u) << fault;
    EXPECT_EQ(memcmp(out.At(3, 3), good.At(3, 3), 3), 0);
    EXPECT_EQ(AnimGenImageRecordOf(g.gen())->lGenerated, 1);
  }
}

}  // namespace
