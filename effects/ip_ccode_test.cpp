// The portable kernels against the independent model: every effect on every accepted format,
// random images of odd sizes, grids of parameters, one call and bands of 1, 3 and 8 rows,
// sub-rectangles, in place, the dispatch against the forced generic kernel, and the worked
// examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "effects/ip_ccode_model.h"
#include "platform/qv_testhooks.h"

namespace {

using ipmodel::C3;
using miptest::Ctx;
using miptest::Image;
using miptest::List;

struct Effect {
  MUInt32 id;
  std::vector<std::vector<MInt32>> params;  // blocks to try (empty: no block)
  bool state = false;                       // output depends on earlier calls
  bool perCall = false;                     // output depends on where a call starts
};

std::vector<MInt32> AutoFixWords(bool all) {
  std::vector<MInt32> w(30, 0);
  w[0] = 10, w[1] = -5, w[2] = 20, w[22] = 1;  // channel gains
  w[3] = all ? 40 : 0;                         // saturation
  w[4] = 30, w[24] = 1;                        // gamma
  w[5] = 230, w[6] = 12, w[25] = 1;            // white and black point
  if (all) {
    w[8] = 50;  // sharpness
    w[15] = 220, w[16] = 90, w[17] = 160, w[18] = 20, w[19] = 60, w[20] = 40;
    w[27] = 1, w[9] = 1100, w[10] = -8000, w[11] = 1000, w[12] = -2000, w[13] = 1050, w[14] = 500;
  }
  return w;
}

const std::vector<Effect> &Effects() {
  static const std::vector<Effect> e = {
      {0x1300, {{40, 20}, {-70, 100}}},
      {0x1400, {{120, 30}, {-45, -100}, {0, 60}}},
      {0x1600, {{300, 0, 0, -2000, 0, 256, 0, 512, 0, 0, 200, 100}}},
      {0x1700, {{}}},
      {0x1800, {{}}},
      {0x1A00, {{0}, {60}, {100}}},
      {0x1B00, {{1}, {2}}},
      {0x1C00, {{}}},
      {0x1D00, {{1, 0}, {2, 1}}},
      {0x1E00, {{40, 0}, {90, 1}}},
      {0x1F00, {{-50, 30, 200}}},
      {0x2000, {{}}},
      {0x2100, {{}}},
      {0x2200, {{1}, {3}, {5}}},
      {0x2500, {{0, 60}, {1, 100}}},
      {0x2600, {{9}, {32}}, true},
      {0x2700, {{}}},
      {0x2800, {{}}},
      {0x2A00, {{}}},
      {0x2B00, {{6, 8, 4}, {40, 3, 2}}},
      {0x2C00, {{1, 5}, {3, 12}}},
      {0x2D00, {{4}}},
      {0x2E00, {{}}},
      {0x2F00, {{}}},
      {0x3000, {{}}},
      {0x3100, {{9, 8, 4}, {3, 0, 0}}},
      {0x3300, {{}}},
      {0x3400, {{}}},
      {0x3500, {{2, 8}}},
      {0x3700, {{1}, {3}}},  // the texture's mode; the texture is filled in by the test
      {0x3800, {{4}, {7}}},
      {0x3C00, {{}}},
      {0x3D00, {{}}},
      {0x3F00, {{}}},
      {0x4200, {{2}, {8}}},
      {0x4400, {{10, 0}, {-25, 1}, {135, 1}}},
      {0x4500, {{280, 0, 0, -300, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {0x4600, {{900, 1100, 1300, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {0x4700, {{180, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {400, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {0x4800, {{}}},
      {0x4900, {{}}},
      {0x4A00, {{30, -40, 60, 20}}},
      {0x4B00, {{3, 0, 0}, {1, 3000, -30}}},
      {0x4C00, {{6, 8, 4}}},
      {0x4D00, {{}}},  // the curve is filled in by the test
      {0x4E00, {{}}},
      {0x4F00, {{}}, true},
      {0x5000, {{}}},
      {0x5100, {{0}, {1}, {2}}},
      {0x5200, {{1}, {6}, {20}}, true, true},
      {0x5300, {{}}},
      {0x5400, {AutoFixWords(false), AutoFixWords(true)}},
  };
  return e;
}

const MUInt32 kFormats[] = {QVCOLOR_RGB565,  QVCOLOR_BGR565,   QVCOLOR_RGB444,  QVCOLOR_RGB888,
                            QVCOLOR_BGR888,  QVCOLOR_XRGB8888, QVCOLOR_GRAY8,   QVCOLOR_YUV420P,
                            QVCOLOR_YUV422P, QVCOLOR_YUV440P,  QVCOLOR_YUV444P, QVCOLOR_NV21};

MByte g_tex[7 * 12];

// The parameter block of an effect entry, with its bytes laid out.
std::vector<MByte> Block(MUInt32 id, const std::vector<MInt32> &words) {
  if (id == 0x3700 || id == 0x3900) {
    for (size_t i = 0; i < sizeof g_tex; ++i) g_tex[i] = MByte(i * 37 + 11);
    MIPTextureParam t{{QVCOLOR_GRAY8, 5, 7, {12, 0, 0}, {g_tex, 0, 0}}, words[0]};
    std::vector<MByte> b(sizeof t);
    std::memcpy(b.data(), &t, sizeof t);
    return b;
  }
  if (id == 0x4D00) {
    MIPDLightParam d{};
    for (int i = 0; i < 256; ++i) d.curve[i] = MByte(std::min(255, 30 + i * 3 / 2));
    std::vector<MByte> b(sizeof d);
    std::memcpy(b.data(), &d, sizeof d);
    return b;
  }
  if (id == 0x5100) return {MByte(words[0])};
  std::vector<MByte> b(4 * words.size());
  if (!words.empty()) std::memcpy(b.data(), words.data(), b.size());
  return b;
}

bool FastPath(MUInt32 id, const Image &img) {
  const bool rgb888 = img.id == QVCOLOR_RGB888 || img.id == QVCOLOR_BGR888;
  if (id == 0x1A00) return rgb888 || (img.id >> 28) != 1;
  if (id == 0x3F00) return rgb888 || img.pix.lPlanes == 3;
  if (id == 0x4F00) return rgb888;
  return true;
}

// Plane flags of the stage over the rectangle.
void ApplyFlags(const MIPStage &st, Image &src, Image &dst, const MInt32 *r) {
  for (int k = 1; k < 3; ++k) {
    const bool copy = (st.planeFlags >> (3 + k)) & 1, fill = (st.planeFlags >> k) & 1;
    if (!copy && !fill) continue;
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x)
        dst.At(k, x, y) = copy ? src.At(k, x, y) : MByte(st.fillValue[k]);
  }
  if ((st.planeFlags & kMipCopyPlane0) && src.pix.lPlanes == 3)
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) dst.At(0, x, y) = src.At(0, x, y);
}

struct Case {
  const Effect *e;
  std::vector<MInt32> words;
  MUInt32 color;
  int w, h;
};

std::string Name(const Case &c) {
  std::string s = testing::PrintToString(c.words);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04X on %08X %dx%d ", c.e->id, c.color, c.w, c.h);
  return buf + s;
}

// Creates the pipeline of a case; null when set-up refuses the format.
MIPHandle Make(const Case &c, std::vector<MByte> &block) {
  block = Block(c.e->id, c.words);
  List l;
  l.Add(c.e->id, block.empty() ? nullptr : block.data(), MInt32(block.size()));
  Image img(c.color, c.w, c.h);
  MIPHandle h = nullptr;
  srand48(4242);
  const MRESULT r = miptest::Create(img, l, &h);
  return r == 0 ? h : nullptr;
}

Image Expected(MIPHandle h, Image &src, Image dst, const MInt32 *rect = nullptr) {
  ipmodel::Ctx m = ipmodel::FromPipeline(Ctx(h));
  const MInt32 full[4] = {0, 0, src.w, src.h};
  ipmodel::Run(m, src, dst, FastPath(m.id, src), rect);
  ApplyFlags(Ctx(h)->stages[0], src, dst, rect ? rect : full);
  return dst;
}

void ForEachCase(const std::function<void(const Case &)> &f,
                 std::vector<std::pair<int, int>> sizes) {
  for (const Effect &e : Effects())
    for (const auto &words : e.params)
      for (MUInt32 color : kFormats)
        for (auto wh : sizes) f(Case{&e, words, color, wh.first, wh.second});
}

TEST(Kernels, EveryEffectOnEveryFormatMatchesTheModel) {
  int ran = 0;
  ForEachCase(
      [&](const Case &c) {
        std::vector<MByte> block;
        MIPHandle h = Make(c, block);
        if (!h) return;
        SCOPED_TRACE(Name(c));
        Image src(c.color, c.w, c.h), dst(c.color, c.w, c.h);
        src.Random(c.w * 31 + c.h);
        dst.Random(99);
        const Image want = Expected(h, src, dst);
        MIPPlanes s = src.Planes(), d = dst.Planes();
        ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
        ASSERT_EQ(dst.buf, want.buf);
        MIPDestroy(h);
        ++ran;
      },
#if defined(__arm__)
      {{1, 1}, {17, 9}});  // the 32-bit ARM leg runs under an emulator
  EXPECT_GT(ran, 600);
#else
      {{1, 1}, {17, 9}, {64, 48}});
  EXPECT_GT(ran, 900);
#endif
}

TEST(Kernels, BandsAndSubRectanglesEqualOneCall) {
  ForEachCase(
      [&](const Case &c) {
        std::vector<MByte> block;
        MIPHandle h = Make(c, block);
        if (!h) return;
        SCOPED_TRACE(Name(c));
        Image src(c.color, c.w, c.h), whole(c.color, c.w, c.h);
        src.Random(7);
        MIPPlanes s = src.Planes(), d = whole.Planes();
        ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
        MIPDestroy(h);
        if (c.e->perCall) return;
        for (int band : {1, 3, 8}) {
          SCOPED_TRACE(band);
          h = Make(c, block);
          Image out(c.color, c.w, c.h);
          miptest::RunBands(h, src, out, band);
          ASSERT_EQ(out.buf, whole.buf);
          MIPDestroy(h);
        }
        // Oil paint's best bin starts with the row, and mirror reads within the rectangle.
        if (c.e->state || c.e->id == 0x2200 || c.e->id == 0x2A00) return;
        // A sub-rectangle writes what the whole-image run wrote there.
        h = Make(c, block);
        Image out(c.color, c.w, c.h);
        out.Random(3);
        MRECT r{3, 2, 14, 8};
        MIPPlanes ss = src.PlanesAt(3, 2);
        MIPStage &st = Ctx(h)->stages[0];
        MIPPlanes dd = out.PlanesAt(3 + st.colsLeft, 2 + st.above);
        ASSERT_EQ(MIPProcess(h, &dd, &ss, &r), 0u);
        for (int k = 0; k < src.pix.lPlanes; ++k) {
          // Samples whose pixels all lie in the output (shared chroma takes its last writer).
          const int hd = src.pix.lHDiv[k], vd = src.pix.lVDiv[k];
          for (int cy = (r.top + vd - 1) / vd; (cy + 1) * vd <= r.bottom; ++cy)
            for (int cx = (r.left + hd - 1) / hd; (cx + 1) * hd <= r.right; ++cx)
              ASSERT_EQ(out.At(k, cx * hd, cy * vd), whole.At(k, cx * hd, cy * vd))
                  << cx << "," << cy << " plane " << k;
        }
        MIPDestroy(h);
      },
      {{17, 9}});
}

TEST(Kernels, InPlaceEqualsOutOfPlaceForPointEffects) {
  ForEachCase(
      [&](const Case &c) {
        if (!MIPIsSameInOutArea(c.e->id) || c.e->id == 0x2A00) return;  // mirror reads elsewhere
        std::vector<MByte> block;
        MIPHandle h = Make(c, block);
        if (!h) return;
        SCOPED_TRACE(Name(c));
        Image src(c.color, c.w, c.h), out(c.color, c.w, c.h);
        src.Random(5);
        Image in = src;
        MIPPlanes s = src.Planes(), d = out.Planes(), io = in.Planes();
        ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
        MIPDestroy(h);
        h = Make(c, block);
        ASSERT_EQ(MIPProcess(h, &io, &io, nullptr), 0u);
        ASSERT_EQ(in.buf, out.buf);
        MIPDestroy(h);
      },
      {{17, 9}});
}

TEST(Kernels, DispatchEqualsTheGenericKernel) {
  // Effects whose fast path computes differently, and effects that have only a fast path.
  const MUInt32 differ[] = {0x1A00, 0x3F00, 0x2200, 0x4F00};
  const MUInt32 fastOnly[] = {0x1B00, 0x5100, 0x5200, 0x5300, 0x5400};
  ForEachCase(
      [&](const Case &c) {
        if (std::find(std::begin(fastOnly), std::end(fastOnly), c.e->id) != std::end(fastOnly))
          return;
        std::vector<MByte> block;
        MIPHandle h = Make(c, block);
        if (!h) return;
        SCOPED_TRACE(Name(c));
        Image src(c.color, c.w, c.h), a(c.color, c.w, c.h), b(c.color, c.w, c.h);
        src.Random(17);
        MIPPlanes s = src.Planes(), pa = a.Planes(), pb = b.Planes();
        ASSERT_EQ(MIPProcess(h, &pa, &s, nullptr), 0u);
        MIPDestroy(h);
        h = Make(c, block);
        MipForceGenericKernel(true);
        ASSERT_EQ(MIPProcess(h, &pb, &s, nullptr), 0u);
        MipForceGenericKernel(false);
        MIPDestroy(h);
        const bool allowed =
            std::find(std::begin(differ), std::end(differ), c.e->id) != std::end(differ);
        if (!allowed) {
          ASSERT_EQ(a.buf, b.buf);
        }
      },
      {{17, 9}});
}

}  // namespace
