// The pipeline through a recording kernel: the band protocol with its backup rings, placement of
// merges, restarts, rectangle arithmetic, plane fills, the interior and border split over stage
// functions, several stages against the stages run one after another, the refusals and the
// clean-up of every failed allocation.
//
// Sections: the recording kernel and its model; bands and restarts; merges; rectangle arithmetic;
// plane flags; the split over stage functions; several stages; refusals; allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/mip_test_util.h"
#include "platform/qv_testhooks.h"

namespace {

using miptest::Ctx;
using miptest::Image;
using miptest::KernelSwap;
using miptest::List;

struct Call {
  MUInt32 effect;
  MInt32 rect[4];
};
std::vector<Call> g_calls;

// Vertical reach of the recording kernel's window effects.
MInt32 Reach(const MIPContext *c) {
  if (c->effectId == MIP_EFFECT_SHARPEN) return 1;
  if (c->effectId == MIP_EFFECT_EMBOSS) return c->param[0];
  return 0;
}

// Records the call; applies plain tables per byte, averages three rows `Reach` apart for the
// window effects, and copies otherwise (plane 0 only; the other planes are copied).
MInt32 Recorder(MIPContext *c, const MInt32 *r, MIPLines *dst, MIPLines *src, MIPLines *,
                MIPLines) {
  g_calls.push_back(Call{c->effectId, {r[0], r[1], r[2], r[3]}});
  const MIPPixelInfo &pix = c->pix;
  const MInt32 a = Reach(c);
  for (int k = 0; k < pix.lPlanes; ++k) {
    const MInt32 v = pix.lVDiv[k], hd = pix.lHDiv[k], b = pix.lBytesPerPixel[k];
    for (MInt32 y = r[1] / v; y <= (r[3] - 1) / v; ++y)
      for (MInt32 x = r[0] / hd * b; x < ((r[2] - 1) / hd + 1) * b; ++x) {
        MByte out = src[k][y][x];
        if (k == 0 && (c->lutKind & kLutPlain)) out = c->lut[out];
        if (k == 0 && a) out = MByte((src[0][y - a][x] + src[0][y][x] + src[0][y + a][x]) / 3);
        dst[k][y][x] = out;
      }
  }
  return 0;
}

// The model of one recorder stage over a whole plane-0 image.
std::vector<MByte> ModelStage(const std::vector<MByte> &s, int w, int h, int bpp, int a,
                              const MByte *lut) {
  std::vector<MByte> d(s.size());
  const int pitch = w * bpp;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < pitch; ++x) {
      MByte v = s[y * pitch + x];
      if (lut) v = lut[v];
      if (a) {
        const int up = std::max(0, y - a), dn = std::min(h - 1, y + a);
        v = MByte((s[up * pitch + x] + s[y * pitch + x] + s[dn * pitch + x]) / 3);
      }
      d[y * pitch + x] = v;
    }
  return d;
}

// Runs the image through the pipeline in bands of `band` rows, with the source rows of each
// band in a buffer of exactly that many rows (refilled for every band) and the destination
// pointer at the output's first row; returns the rows reported.
std::vector<std::array<MInt32, 4>> Bands(MIPHandle h, Image &src, Image &dst, int band) {
  std::vector<std::array<MInt32, 4>> out;
  MInt32 outBottom = 0;
  const int pitch = src.pitch[0];
  for (int top = 0; top < src.h; top += band) {
    const int bottom = std::min(src.h, top + band);
    std::vector<MByte> buf(size_t(bottom - top) * pitch);
    std::memcpy(buf.data(), src.plane(0) + size_t(top) * pitch, buf.size());
    MIPPlanes s{{buf.data(), 0, 0}, {pitch, 0, 0}};
    MIPPlanes d = dst.PlanesAt(0, outBottom);
    MRECT r{0, top, src.w, bottom};
    EXPECT_EQ(MIPProcess(h, &d, &s, &r), 0u);
    out.push_back({r.left, r.top, r.right, r.bottom});
    if (r.bottom > r.top) outBottom = r.bottom;
    std::fill(buf.begin(), buf.end(), 0xEE);  // the next band may not read these bytes
  }
  return out;
}

class Pipeline : public testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  KernelSwap swap{Recorder};
};

TEST_F(Pipeline, TwoBandsReadTheRingAfterTheBufferIsRefilled) {
  Image src(QVCOLOR_GRAY8, 5, 16), dst(QVCOLOR_GRAY8, 5, 16);
  src.Random(1);
  MInt32 amount = 50;
  List l;
  l.Add(MIP_EFFECT_SHARPEN, &amount, 4);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(src, l, &h), 0u);
  const auto rects = Bands(h, src, dst, 8);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (std::array<MInt32, 4>{0, 0, 5, 7}));
  EXPECT_EQ(rects[1], (std::array<MInt32, 4>{0, 7, 5, 16}));
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].rect[1], 7);
  EXPECT_EQ(dst.buf, ModelStage(src.buf, 5, 16, 1, 1, nullptr));
  MIPDestroy(h);
}

TEST_F(Pipeline, BandsOfAnyHeightEqualOneCall) {
  for (MUInt32 color : {QVCOLOR_GRAY8, QVCOLOR_RGB888, QVCOLOR_RGB565})
    for (MInt32 depth : {1, 2, 3})
      for (int band : {1, 3, 8, 100}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << color << std::dec << " " << depth << " " << band);
        Image src(color, 7, 17), dst(color, 7, 17);
        src.Random(band + depth);
        MInt32 p[2] = {depth, 0};
        List l;
        l.Add(MIP_EFFECT_EMBOSS, p, 8);
        MIPHandle h = nullptr;
        ASSERT_EQ(miptest::Create(src, l, &h), 0u);
        Bands(h, src, dst, band);
        EXPECT_EQ(dst.buf, ModelStage(src.buf, 7, 17, src.pix.lBytesPerPixel[0], depth, nullptr));
        MIPDestroy(h);
      }
}

TEST_F(Pipeline, BottomUpImagesUseTheAbsoluteHeightAndKeepMemoryOrder) {
  Image src(QVCOLOR_GRAY8, 6, 16), dst(QVCOLOR_GRAY8, 6, 16);
  src.Random(3);
  MImageInfo info{QVCOLOR_GRAY8, 6, -16, nullptr};
  MInt32 amount = 10;
  List l;
  l.Add(MIP_EFFECT_SHARPEN, &amount, 4);
  MIPHandle h = nullptr;
  ASSERT_EQ(MIPCreate(&info, &info, &l.l, &h), 0u);
  Bands(h, src, dst, 3);
  EXPECT_EQ(dst.buf, ModelStage(src.buf, 6, 16, 1, 1, nullptr));
  MIPDestroy(h);
}

TEST_F(Pipeline, ACallThatDoesNotContinueRestartsTheBands) {
  Image src(QVCOLOR_GRAY8, 5, 16), dst(QVCOLOR_GRAY8, 5, 16);
  MInt32 amount = 1;
  List l;
  l.Add(MIP_EFFECT_SHARPEN, &amount, 4);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(src, l, &h), 0u);
  MIPPlanes s = src.Planes(), d = dst.Planes();
  MRECT r{0, 0, 5, 8};
  ASSERT_EQ(MIPProcess(h, &d, &s, &r), 0u);
  EXPECT_EQ(r.bottom, 7);
  MRECT jump{0, 4, 5, 12};  // not at the previous bottom: no rows of the ring count
  s = src.PlanesAt(0, 4);
  ASSERT_EQ(MIPProcess(h, &d, &s, &jump), 0u);
  EXPECT_EQ((std::array<MInt32, 4>{jump.left, jump.top, jump.right, jump.bottom}),
            (std::array<MInt32, 4>{0, 5, 5, 11}));
  MRECT next{0, 12, 5, 16};  // continues: the ring holds rows 10 and 11
  s = src.PlanesAt(0, 12);
  ASSERT_EQ(MIPProcess(h, &d, &s, &next), 0u);
  EXPECT_EQ(next.top, 11);
  EXPECT_EQ(MIPCalcRectReset(h), 0u);
  MRECT again{0, 8, 5, 12};
  s = src.PlanesAt(0, 8);
  ASSERT_EQ(MIPProcess(h, &d, &s, &again), 0u);
  EXPECT_EQ(again.top, 9);
  // A call whose columns differ restarts too.
  MRECT narrow{1, 12, 4, 16};
  s = src.PlanesAt(1, 12);
  ASSERT_EQ(MIPProcess(h, &d, &s, &narrow), 0u);
  EXPECT_EQ((std::array<MInt32, 4>{narrow.left, narrow.top, narrow.right, narrow.bottom}),
            (std::array<MInt32, 4>{2, 13, 3, 16}));
  MIPDestroy(h);
}

TEST_F(Pipeline, MergePlacement) {
  Image dst(QVCOLOR_RGB888, 200, 200), ovl(QVCOLOR_RGB888, 50, 40), mask(QVCOLOR_GRAY8, 30, 30);
  const MImageInfo di = dst.Info(), oi = ovl.Info(), mi = mask.Info();
  MInt32 p[2] = {100, 0};
  List l;
  l.Add(MIP_EFFECT_MERGE, p, 8);
  MIPHandle h = nullptr;
  ASSERT_EQ(MIPCreateMerge(&di, &di, &oi, nullptr, &l.l, &h), 0u);
  MIPPlanes d = dst.Planes(), o = ovl.Planes();
  MIPPlacement pl{0, 0, 200, 200, 10, 20, 0, 0};
  ASSERT_EQ(MIPMerge(h, &d, &d, &o, nullptr, &pl), 0u);
  EXPECT_EQ((std::array<MInt32, 4>{pl.left, pl.top, pl.right, pl.bottom}),
            (std::array<MInt32, 4>{10, 20, 60, 60}));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].rect[0], 10);
  EXPECT_EQ(g_calls[0].rect[3], 60);
  EXPECT_EQ(MIPMerge(h, &d, &d, nullptr, nullptr, &pl), MERR_INVALID_PARAM);  // overlay needed
  MIPDestroyMerge(h);
  // With a mask as well, the rectangle is also the mask's; an overlay outside gives nothing.
  ASSERT_EQ(MIPCreateMerge(&di, &di, &oi, &mi, &l.l, &h), 0u);
  MIPPlanes m = mask.Planes();
  MIPPlacement pm{0, 0, 200, 200, 10, 20, 25, 5};
  ASSERT_EQ(MIPMerge(h, &d, &d, &o, &m, &pm), 0u);
  EXPECT_EQ((std::array<MInt32, 4>{pm.left, pm.top, pm.right, pm.bottom}),
            (std::array<MInt32, 4>{25, 20, 55, 35}));
  EXPECT_EQ(MIPMerge(h, &d, &d, &o, nullptr, &pm), MERR_INVALID_PARAM);  // mask needed
  g_calls.clear();
  MIPPlacement away{0, 0, 200, 200, 300, 20, 25, 5};
  EXPECT_EQ(MIPMerge(h, &d, &d, &o, &m, &away), 0u);
  EXPECT_TRUE(g_calls.empty());
  MIPDestroyMerge(h);
}

TEST_F(Pipeline, RectangleArithmeticAndMaxOutLine) {
  Image img(QVCOLOR_RGB888, 16, 16);
  MInt32 amount = 5, emb[2] = {2, 0};
  List l;
  l.Add(MIP_EFFECT_SHARPEN, &amount, 4);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(img, l, &h), 0u);
  struct C {
    MRECT out, in, wantOut, wantIn;
  };
  const C cases[] = {
      {{2, 3, 10, 9}, {}, {2, 3, 10, 9}, {1, 2, 11, 10}},
      {{1, 1, 15, 15}, {}, {0, 0, 16, 16}, {0, 0, 16, 16}},
      {{}, {0, 0, 16, 8}, {0, 0, 16, 7}, {0, 0, 16, 8}},
      {{}, {0, 8, 16, 16}, {0, 9, 16, 16}, {0, 8, 16, 16}},
      {{}, {3, 4, 9, 12}, {4, 5, 8, 11}, {3, 4, 9, 12}},
      {{}, {4, 4, 6, 6}, {0, 0, 0, 0}, {4, 4, 6, 6}},
  };
  for (const C &c : cases) {
    MRECT o = c.out, i = c.in;
    ASSERT_EQ(MIPCalcRect(h, &o, &i), 0u);
    EXPECT_EQ(
        std::vector<MInt32>({o.left, o.top, o.right, o.bottom}),
        std::vector<MInt32>({c.wantOut.left, c.wantOut.top, c.wantOut.right, c.wantOut.bottom}));
    EXPECT_EQ(std::vector<MInt32>({i.left, i.top, i.right, i.bottom}),
              std::vector<MInt32>({c.wantIn.left, c.wantIn.top, c.wantIn.right, c.wantIn.bottom}));
  }
  MUInt32 lines = 0;
  EXPECT_EQ(MIPGetMaxOutLine(h, 8, &lines), 0u);
  EXPECT_EQ(lines, 9u);
  EXPECT_EQ(MIPCalcRect(h, nullptr, nullptr), MERR_INVALID_PARAM);
  MIPDestroy(h);
  List two;  // two stages: the sums of both windows
  two.Add(MIP_EFFECT_SHARPEN, &amount, 4).Add(MIP_EFFECT_EMBOSS, emb, 8);
  ASSERT_EQ(miptest::Create(img, two, &h), 0u);
  EXPECT_EQ(MIPGetMaxOutLine(h, 8, &lines), 0u);
  EXPECT_EQ(lines, 11u);
  EXPECT_EQ(MIPGetMaxOutLine(h, 15, &lines), 0u);
  EXPECT_EQ(lines, 16u);
  MRECT o{5, 5, 9, 9}, i{};
  ASSERT_EQ(MIPCalcRect(h, &o, &i), 0u);
  EXPECT_EQ(std::vector<MInt32>({i.left, i.top, i.right, i.bottom}),
            std::vector<MInt32>({2, 2, 12, 12}));
  MIPDestroy(h);
}

TEST_F(Pipeline, PlaneFlagsFillAndCopyChroma) {
  struct C {
    MUInt32 id;
    std::vector<MInt32> p;
    int fillU, fillV;  // -1: chroma copied from the source
  };
  const C cases[] = {
      {MIP_EFFECT_GREY, {}, 128, 128},          {MIP_EFFECT_MOONLIGHT, {}, 147, 110},
      {MIP_EFFECT_GREY_NEGATIVE, {}, 128, 128}, {MIP_EFFECT_EMBOSS, {1, 1}, 128, 128},
      {MIP_EFFECT_EMBOSS, {1, 0}, -1, -1},      {MIP_EFFECT_GLOW, {}, -1, -1},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    Image src(QVCOLOR_YUV420P, 17, 9), dst(QVCOLOR_YUV420P, 17, 9);
    src.Random(5);
    std::vector<MInt32> p = c.p;
    List l;
    l.Add(c.id, p.empty() ? nullptr : p.data(), MInt32(4 * p.size()));
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(src, l, &h), 0u);
    MIPPlanes s = src.Planes(), d = dst.Planes();
    ASSERT_EQ(MIPProcess(h, &d, &s, nullptr), 0u);
    for (int k = 1; k < 3; ++k)
      for (MInt32 y = 0; y < 9; ++y)
        for (MInt32 x = 0; x < 17; ++x) {
          const int want = c.fillU < 0 ? src.At(k, x, y) : (k == 1 ? c.fillU : c.fillV);
          ASSERT_EQ(dst.At(k, x, y), want) << k << " " << x << " " << y;
        }
    if (c.id == MIP_EFFECT_GREY) {  // luma copied from the source by the plane flags
      for (MInt32 y = 0; y < 9; ++y)
        for (MInt32 x = 0; x < 17; ++x) ASSERT_EQ(dst.At(0, x, y), src.At(0, x, y));
    }
    MIPDestroy(h);
  }
}

// Stage functions that record their rectangles.
std::vector<std::pair<char, std::array<MInt32, 4>>> g_split;
void Rec1(const MInt32 *r, MIPLines *, MIPLines *, MIPLines *, MIPLines *) {
  g_split.push_back({'1', {r[0], r[1], r[2], r[3]}});
}
void Rec4(const MInt32 *r, MIPLines *, MIPLines *, MIPLines *, MIPLines *) {
  g_split.push_back({'4', {r[0], r[1], r[2], r[3]}});
}

TEST_F(Pipeline, InteriorAndBorderSplitOverStageFunctions) {
  using R = std::array<MInt32, 4>;
  using Calls = std::vector<std::pair<char, R>>;
  struct C {
    const char *what;
    MUInt32 color, effect;
    MInt32 extraPitch, misalign;
    MRECT rect;
    Calls want;
  };
  const C cases[] = {
      {"565 brightness",
       QVCOLOR_RGB565,
       MIP_EFFECT_BRIGHT_CONTRAST,
       0,
       0,
       {1, 1, 11, 5},
       {{'4', {4, 1, 8, 5}}, {'1', {1, 1, 4, 5}}, {'1', {8, 1, 11, 5}}}},
      {"420 negative",
       QVCOLOR_YUV420P,
       MIP_EFFECT_NEGATIVE,
       0,
       0,
       {0, 1, 16, 8},
       {{'4', {0, 2, 16, 8}}, {'1', {0, 1, 16, 2}}}},
      {"420 odd bottom",
       QVCOLOR_YUV420P,
       MIP_EFFECT_NEGATIVE,
       0,
       0,
       {2, 0, 14, 7},
       {{'4', {4, 0, 12, 6}}, {'1', {2, 6, 14, 7}}, {'1', {2, 0, 4, 6}}, {'1', {12, 0, 14, 6}}}},
      {"misaligned plane",
       QVCOLOR_RGB565,
       MIP_EFFECT_NEGATIVE,
       0,
       1,
       {1, 1, 11, 5},
       {{'1', {1, 1, 11, 5}}}},
      {"odd pitch",
       QVCOLOR_RGB565,
       MIP_EFFECT_NEGATIVE,
       2,
       0,
       {0, 0, 16, 8},
       {{'1', {0, 0, 16, 8}}}},
      {"narrow", QVCOLOR_RGB565, MIP_EFFECT_NEGATIVE, 0, 0, {1, 0, 3, 8}, {{'1', {1, 0, 3, 8}}}},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(c.what);
    Image img(c.color, 16, 8, c.extraPitch);
    std::vector<MByte> shifted(img.buf.size() + 8);
    MInt32 bc[2] = {10, 10};
    List l;
    l.Add(c.effect, c.effect == MIP_EFFECT_BRIGHT_CONTRAST ? bc : nullptr,
          c.effect == MIP_EFFECT_BRIGHT_CONTRAST ? 8 : 0);
    MIPHandle h = nullptr;
    ASSERT_EQ(miptest::Create(img, l, &h), 0u);
    Ctx(h)->codeGen = 1;
    Ctx(h)->fn1x1[0] = Rec1;
    Ctx(h)->fn4x2[0] = Rec4;
    MIPPlanes p = img.Planes();
    if (c.misalign)
      p.plane[0] = reinterpret_cast<MByte *>((reinterpret_cast<uintptr_t>(shifted.data()) + 4) &
                                             ~uintptr_t(3)) +
                   1;
    MRECT r = c.rect;
    g_split.clear();
    ASSERT_EQ(MIPProcess(h, &p, &p, &r), 0u);
    EXPECT_EQ(g_split, c.want);
    EXPECT_TRUE(g_calls.empty());
    MIPDestroy(h);
  }
  // Chroma planes whose pitch is not a multiple of 4 keep the whole rectangle in one function.
  Image img(QVCOLOR_YUV420P, 16, 8);
  std::vector<MByte> chroma(10 * 4 * 2);
  List l;
  l.Add(MIP_EFFECT_NEGATIVE);
  MIPHandle h = nullptr;
  ASSERT_EQ(miptest::Create(img, l, &h), 0u);
  Ctx(h)->codeGen = 1;
  Ctx(h)->fn1x1[0] = Rec1;
  Ctx(h)->fn4x2[0] = Rec4;
  MIPPlanes p = img.Planes();
  p.plane[1] = chroma.data(), p.plane[2] = chroma.data() + 40, p.pitch[1] = p.pitch[2] = 10;
  g_split.clear();
  MRECT r{0, 0, 16, 8};
  ASSERT_EQ(MIPProcess(h, &p, &p, &r), 0u);
  EXPECT_EQ(g_split, (Calls{{'1', {0, 0, 16, 8}}}));
  MIPDestroy(h);
  // A merge goes whole to one function: the 4x2 one when everything is aligned.
  Image dst(QVCOLOR_RGB888, 16, 8), ovl(QVCOLOR_RGB888, 16, 8);
  const MImageInfo di = dst.Info(), oi = ovl.Info();
  MInt32 op[2] = {50, 0};
  List m;
  m.Add(MIP_EFFECT_MERGE, op, 8);
  ASSERT_EQ(MIPCreateMerge(&di, &di, &oi, nullptr, &m.l, &h), 0u);
  Ctx(h)->codeGen = 1;
  Ctx(h)->fn1x1[0] = Rec1;
  Ctx(h)->fn4x2[0] = Rec4;
  MIPPlanes d = dst.Planes(), o = ovl.Planes();
  for (const auto &pc : std::vector<std::pair<MIPPlacement, char>>{
           {{0, 0, 16, 8, 0, 0, 0, 0}, '4'}, {{0, 0, 16, 8, 1, 0, 0, 0}, '1'}}) {
    MIPPlacement pl = pc.first;
    g_split.clear();
    ASSERT_EQ(MIPMerge(h, &d, &d, &o, nullptr, &pl), 0u);
    ASSERT_EQ(g_split.size(), 1u);
    EXPECT_EQ(g_split[0].first, pc.second);
  }
  MIPDestroy(h);
}

TEST_F(Pipeline, SeveralStagesEqualTheirStagesOneAfterAnother) {
  MInt32 amount = 7, emb[2] = {2, 0}, post = 4;
  struct C {
    const char *what;
    std::vector<MIPEffect> e;
  };
  const C cases[] = {
      {"table then window", {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_SHARPEN, &amount, 4}}},
      {"window then table", {{MIP_EFFECT_EMBOSS, emb, 8}, {MIP_EFFECT_POSTERIZE, &post, 4}}},
      {"three",
       {{MIP_EFFECT_SHARPEN, &amount, 4},
        {MIP_EFFECT_NEGATIVE, nullptr, 0},
        {MIP_EFFECT_EMBOSS, emb, 8}}},
  };
  const int w = 9, hgt = 17;
  for (const C &c : cases)
    for (int band : {1, 3, 8, hgt}) {
      SCOPED_TRACE(testing::Message() << c.what << " bands of " << band);
      Image src(QVCOLOR_RGB888, w, hgt), dst(QVCOLOR_RGB888, w, hgt);
      src.Random(11);
      List l;
      for (const MIPEffect &e : c.e) l.Add(e.dwEffectID, e.pParam, e.lParamSize);
      MIPHandle h = nullptr;
      ASSERT_EQ(miptest::Create(src, l, &h), 0u);
      ASSERT_EQ(Ctx(h)->stageCount, MInt32(c.e.size()));
      // The model: each stage alone over the whole image, one after another.
      std::vector<MByte> model = src.buf;
      for (MInt32 j = 0; j < Ctx(h)->stageCount; ++j) {
        const MIPContext *s = MipStageContext(h, j);
        model = ModelStage(model, w, hgt, 3, Reach(s), (s->lutKind & kLutPlain) ? s->lut : nullptr);
      }
      Bands(h, src, dst, band);
      EXPECT_EQ(dst.buf, model);
      MIPDestroy(h);
    }
}

TEST_F(Pipeline, Refusals) {
  Image rgb(QVCOLOR_RGB888, 16, 16), yuv(QVCOLOR_YUV420P, 16, 16);
  const MImageInfo ri = rgb.Info();
  MInt32 amount = 3, op[2] = {50, 0};
  MIPHandle h = nullptr;
  List neg;
  neg.Add(MIP_EFFECT_NEGATIVE);
  MIPEffectList empty{neg.e.data(), 0, 0};
  EXPECT_EQ(MIPCreate(&ri, &ri, &empty, &h), MERR_INVALID_PARAM);
  MIPEffectList nullEntries{nullptr, 1, 0};
  EXPECT_EQ(MIPCreate(&ri, &ri, &nullEntries, &h), MERR_INVALID_PARAM);
  EXPECT_EQ(MIPCreate(nullptr, &ri, &neg.l, &h), MERR_INVALID_PARAM);
  EXPECT_EQ(MIPCreate(&ri, &ri, &neg.l, nullptr), MERR_INVALID_PARAM);
  struct D {
    MImageInfo src, dst;
    MRESULT r;
  };
  const D descs[] = {
      {{QVCOLOR_RGB888, 16, 16, 0}, {QVCOLOR_RGB888, 17, 16, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_RGB888, 16, 16, 0}, {QVCOLOR_RGB888, 16, 15, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_RGB888, 16, 16, 0}, {QVCOLOR_RGB888, 16, -16, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_RGB888, 16, 16, 0}, {QVCOLOR_BGR888, 16, 16, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_RGB888, 0, 16, 0}, {QVCOLOR_RGB888, 0, 16, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_YUV441P, 16, 16, 0}, {QVCOLOR_YUV441P, 16, 16, 0}, MERR_UNSUPPORTED},
      {{QVCOLOR_YUV411P, 16, 16, 0}, {QVCOLOR_YUV411P, 16, 16, 0}, MERR_UNSUPPORTED},
      {{QVCOLOR_YUYV, 16, 16, 0}, {QVCOLOR_YUYV, 16, 16, 0}, MERR_INVALID_PARAM},
      {{QVCOLOR_RGB888, 16, -16, 0}, {QVCOLOR_RGB888, 16, -16, 0}, 0},
  };
  for (const D &d : descs) {
    h = nullptr;
    EXPECT_EQ(MIPCreate(&d.src, &d.dst, &neg.l, &h), d.r) << std::hex << d.dst.colorId;
    MIPDestroy(h);
  }
  List mergeAndMore;  // a merge beside other entries would lose its overlay
  mergeAndMore.Add(MIP_EFFECT_MERGE, op, 8).Add(MIP_EFFECT_NEGATIVE);
  EXPECT_EQ(MIPCreateMerge(&ri, &ri, &ri, nullptr, &mergeAndMore.l, &h), MERR_UNSUPPORTED);
  List twoOnYuv;  // two stages only for RGB
  twoOnYuv.Add(MIP_EFFECT_SHARPEN, &amount, 4).Add(MIP_EFFECT_NEGATIVE);
  EXPECT_EQ(miptest::Create(yuv, twoOnYuv, &h), MERR_UNSUPPORTED);
  List shortBlock;
  shortBlock.Add(MIP_EFFECT_BRIGHT_CONTRAST, &amount, 4);
  EXPECT_EQ(miptest::Create(rgb, shortBlock, &h), MERR_INVALID_PARAM);
  // Sizes whose line arrays do not fit in memory give 4, computed without overflow.
  const MImageInfo tall{QVCOLOR_GRAY8, 1, 0x7FFFFFF0, 0};
  EXPECT_EQ(MIPCreate(&tall, &tall, &neg.l, &h), MERR_NO_MEMORY);

  ASSERT_EQ(miptest::Create(rgb, neg, &h), 0u);
  MIPPlanes p = rgb.Planes();
  MRECT bad{4, 4, 4, 8};
  EXPECT_EQ(MIPProcess(h, &p, &p, &bad), MERR_INVALID_PARAM);
  EXPECT_EQ(MIPProcess(h, nullptr, &p, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MIPProcess(nullptr, &p, &p, nullptr), MERR_INVALID_PARAM);
  MIPPlanes none{};
  EXPECT_EQ(MIPProcess(h, &none, &p, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MIPFreeMemory(h), 0u);
  EXPECT_EQ(MIPProcess(h, &p, &p, nullptr), MERR_BAD_STATE);
  EXPECT_EQ(MIPDestroy(h), 0u);
  EXPECT_EQ(MIPDestroy(nullptr), 0u);
}

TEST_F(Pipeline, VersionInfo) {
  MInt32 a = 0, b = 0, c = 0;
  MChar text[12];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(ImageProcessGetVersionInfo(&a, &b, &c, text, 8), 0u);
  EXPECT_EQ(a * 100 + b * 10 + c, 108);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(ImageProcessGetVersionInfo(&a, &b, &c, text, 12), 0u);
  EXPECT_STREQ(text, "11072008");
  EXPECT_EQ(text[9], 'x');
}

TEST_F(Pipeline, TheWarpReachesOverTheWholeDestination) {
  for (MInt32 dir : {0, 1})
    for (MInt32 s : {0, 40, 100}) {
      Image img(QVCOLOR_RGB888, 64, 48);
      MInt32 p[2] = {dir, s};
      List l;
      l.Add(MIP_EFFECT_WARP, p, 8);
      MIPHandle h = nullptr;
      ASSERT_EQ(miptest::Create(img, l, &h), 0u);
      const MInt32 *t = reinterpret_cast<const MInt32 *>(Ctx(h)->lut);
      long long m = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          const unsigned r = (unsigned(t[1024 + y]) >> 16) + (unsigned(t[1024 + x]) & 0xFFFF);
          if (r >= 1024) continue;
          const long long pv = t[r];
          const long long sx = ((2LL * x + 1 - 64) * pv + 64 * 16384 - 8192) >> 15;
          const long long sy = 47 - (((48LL - 2 * y - 1) * pv + 48 * 16384 - 8192) >> 15);
          m = std::max({m, std::llabs(sx - x), std::llabs(sy - y)});
        }
      EXPECT_EQ(Ctx(h)->stages[0].above, m + 1) << dir << " " << s;
      MIPDestroy(h);
    }
}

TEST_F(Pipeline, EveryFailedAllocationGivesFourAndLeaksNothing) {
  Image rgb(QVCOLOR_RGB888, 17, 9), mask(QVCOLOR_GRAY8, 17, 9);
  MInt32 amount = 20, op[2] = {60, 0}, hs[4] = {10, 20, 30, 40};
  std::vector<MInt32> fix(30, 1);
  fix[28] = 0;
  const MImageInfo ri = rgb.Info(), mi = mask.Info();
  struct C {
    const char *what;
    std::vector<MIPEffect> e;
    bool merge;
  };
  const C cases[] = {
      {"sharpen", {{MIP_EFFECT_SHARPEN, &amount, 4}}, false},
      {"two stages", {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_SHARPEN, &amount, 4}}, false},
      {"three stages",
       {{MIP_EFFECT_SHARPEN, &amount, 4},
        {MIP_EFFECT_GPEN, nullptr, 0},
        {MIP_EFFECT_HIGHLIGHT_SHADOW, hs, 16}},
       false},
      {"fused", {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_WARM, nullptr, 0}}, false},
      {"auto fix", {{MIP_EFFECT_AUTO_FIX, fix.data(), 120}}, false},
      {"merge", {{MIP_EFFECT_MERGE, op, 8}}, true},
  };
  for (const C &c : cases) {
    SCOPED_TRACE(c.what);
    List l;
    for (const MIPEffect &e : c.e) l.Add(e.dwEffectID, e.pParam, e.lParamSize);
    int failures = 0;
    for (MInt32 n = 1;; ++n) {
      MIPHandle h = nullptr;
      QvTestFailAllocation(n);
      const MRESULT r =
          c.merge ? MIPCreateMerge(&ri, &ri, &ri, &mi, &l.l, &h) : MIPCreate(&ri, &ri, &l.l, &h);
      const bool reached = QvTestAllocationCount() >= n;
      QvTestFailAllocation(0);
      if (!reached) {
        ASSERT_EQ(r, 0u);
        // Processing allocates the backup rings: failing it gives 4 and a later call works.
        MIPPlanes p = rgb.Planes(), m = mask.Planes();
        MIPPlacement pl{0, 0, 17, 9, 0, 0, 0, 0};
        QvTestFailAllocation(1);
        const MRESULT pr =
            c.merge ? MIPMerge(h, &p, &p, &p, &m, &pl) : MIPProcess(h, &p, &p, nullptr);
        QvTestFailAllocation(0);
        EXPECT_EQ(pr, MERR_NO_MEMORY);
        pl = MIPPlacement{0, 0, 17, 9, 0, 0, 0, 0};
        EXPECT_EQ(c.merge ? MIPMerge(h, &p, &p, &p, &m, &pl) : MIPProcess(h, &p, &p, nullptr), 0u);
        MIPDestroy(h);
        break;
      }
      // -1: the code buffer of a generated kernel (32-bit ARM).
      EXPECT_TRUE(r == MERR_NO_MEMORY || r == MRESULT(-1)) << n << ": " << r;
      EXPECT_EQ(h, nullptr);
      ++failures;
    }
    EXPECT_GT(failures, 1);
  }
}

TEST(PipelineSeam, ThePortableKernelIsInstalledByDefault) {
  EXPECT_EQ(MipPortableKernel(), &MIPEffectProcess_C);
  MIPKernelFn old = MipSetPortableKernel(Recorder);
  EXPECT_EQ(old, &MIPEffectProcess_C);
  MipSetPortableKernel(nullptr);
  EXPECT_EQ(MipPortableKernel(), &MIPEffectProcess_C);
}

}  // namespace
