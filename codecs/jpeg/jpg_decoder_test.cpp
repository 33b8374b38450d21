// Decodes fixtures made by the reference codec in every supported variant and compares the
// planes with the reference decoder's planes at native sampling.
#include <gtest/gtest.h>

#include "codecs/jpeg/jpg_test_util.h"
#include "corpus.h"

using namespace jpgtest;

namespace {

struct Variant {
  const char *name;
  int w, h;
  int comps;
  int hf[3], vf[3];
  bool progressive, optimize, rgb, multiscan, sixteen;
  int restart;
  int quality;
};

// clang-format off
const Variant kVariants[] = {
    {"420_64x48", 64, 48, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, false, 0, 85},
    {"420_17x9", 17, 9, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, false, 0, 85},
    {"420_101x75", 101, 75, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, false, 0, 90},
    {"420_1x1", 1, 1, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, false, 0, 85},
    {"422_101x75", 101, 75, 3, {2, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 85},
    {"440_101x75", 101, 75, 3, {1, 1, 1}, {2, 1, 1}, false, false, false, false, false, 0, 85},
    {"444_101x75", 101, 75, 3, {1, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 95},
    {"411_101x75", 101, 75, 3, {4, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 85},
    {"211x3_33x21", 33, 21, 3, {2, 2, 2}, {1, 1, 1}, false, false, false, false, false, 0, 85},
    {"grey_101x75", 101, 75, 1, {1, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 85},
    {"grey_1x1", 1, 1, 1, {1, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 85},
    {"rgb_444_40x30", 40, 30, 3, {1, 1, 1}, {1, 1, 1}, false, false, true, false, false, 0, 90},
    {"sof1_16bit_40x30", 40, 30, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, true, 0, 85},
    {"optimized_101x75", 101, 75, 3, {2, 1, 1}, {2, 1, 1}, false, true, false, false, false, 0, 85},
    {"restart3_101x75", 101, 75, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, false, false, 3, 85},
    {"restart1_grey_17x9", 17, 9, 1, {1, 1, 1}, {1, 1, 1}, false, false, false, false, false, 1, 85},
    {"q100_444_48x40", 48, 40, 3, {1, 1, 1}, {1, 1, 1}, false, false, false, false, false, 0, 100},
    {"prog_420_101x75", 101, 75, 3, {2, 1, 1}, {2, 1, 1}, true, false, false, false, false, 0, 85},
    {"prog_422_17x9", 17, 9, 3, {2, 1, 1}, {1, 1, 1}, true, false, false, false, false, 0, 85},
    {"prog_grey_101x75", 101, 75, 1, {1, 1, 1}, {1, 1, 1}, true, false, false, false, false, 0, 85},
    {"prog_444_restart_40x30", 40, 30, 3, {1, 1, 1}, {1, 1, 1}, true, false, false, false, false, 2, 85},
    {"multiscan_420_101x75", 101, 75, 3, {2, 1, 1}, {2, 1, 1}, false, false, false, true, false, 0, 85},
    {"multiscan_444_17x9", 17, 9, 3, {1, 1, 1}, {1, 1, 1}, false, false, false, true, false, 0, 85},
};
// clang-format on

std::vector<uint8_t> EncodeVariant(const Variant &v, bool smooth = false) {
  EncOpts o;
  o.width = v.w;
  o.height = v.h;
  o.comps = v.comps;
  for (int c = 0; c < 3; c++) {
    o.h[c] = v.hf[c];
    o.v[c] = v.vf[c];
  }
  o.progressive = v.progressive;
  o.optimize = v.optimize;
  o.rgb = v.rgb;
  o.multiscan = v.multiscan;
  o.sixteenBit = v.sixteen;
  o.restartMcus = v.restart;
  o.quality = v.quality;
  o.smooth = smooth;
  return Encode(o);
}

class VariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(VariantTest, FullScaleMatchesReference) {
  const Variant &v = GetParam();
  Fixture f(EncodeVariant(v));
  Geometry g;
  ASSERT_TRUE(ReadGeometry(f.data, &g));
  Planes ref;
  ASSERT_TRUE(RefDecode(f.data, &ref));
  ASSERT_EQ(f.Create(), 0u);
  Planes ours;
  ASSERT_EQ(f.DecodeAll(g, 1, 0, &ours), 0u);
  ASSERT_EQ(ours.size(), ref.size());
  for (size_t c = 0; c < ours.size(); c++) {
    double mean = 0;
    int m = MaxDiff(ours[c], ref[c], &mean);
    EXPECT_GE(m, 0) << "component " << c;
    EXPECT_LE(m, 1) << "component " << c << " mean " << mean;
  }
}

// Reduced scales: the transforms of this decoder average the area of each output sample (the
// reference's reduced transforms sample it instead), so the comparison is with the reference's
// full-size planes averaged over 2x2, 4x4 or 8x8 areas, with a tolerance on every sample and on
// the mean, on a smooth picture (sharp detail aliases differently under the two filters).
const int kScaledMax[4] = {1, 3, 3, 2};
const double kScaledMean[4] = {0.5, 1.25, 1.25, 1.25};

Plane BoxAverage(const Plane &p, int shift, int w, int h) {
  Plane o;
  o.w = w;
  o.h = h;
  o.px.resize((size_t)w * h);
  int n = 1 << shift;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int sum = 0, cnt = 0;
      for (int yy = y * n; yy < y * n + n && yy < p.h; yy++) {
        for (int xx = x * n; xx < x * n + n && xx < p.w; xx++, cnt++) sum += p.at(xx, yy);
      }
      o.px[(size_t)y * w + x] = (uint8_t)(cnt ? (sum + cnt / 2) / cnt : 0);
    }
  }
  return o;
}

TEST_P(VariantTest, ReducedScalesMatchAveragedReference) {
  const Variant &v = GetParam();
  std::vector<uint8_t> data = EncodeVariant(v, true);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  Planes ref;
  ASSERT_TRUE(RefDecode(data, &ref));
  for (int shift = 1; shift <= 3; shift++) {
    Fixture f(data);
    Planes ours;
    ASSERT_EQ(f.Create(), 0u);
    ASSERT_EQ(f.DecodeAll(g, 1 << shift, 0, &ours), 0u);
    for (size_t c = 0; c < ours.size(); c++) {
      // Only whole output samples of whole blocks: partial edge areas average fewer pixels.
      int w = (ref[c].w >> shift) > 0 ? (ref[c].w >> shift) : 1;
      int h = (ref[c].h >> shift) > 0 ? (ref[c].h >> shift) : 1;
      Plane avg = BoxAverage(ref[c], shift, w, h);
      double mean = 0;
      int m = MaxDiff(ours[c], avg, &mean);
      EXPECT_GE(m, 0) << "shift " << shift << " component " << c;
      EXPECT_LE(m, kScaledMax[shift]) << "shift " << shift << " component " << c;
      EXPECT_LE(mean, kScaledMean[shift]) << "shift " << shift << " component " << c;
    }
  }
}

// Decoding in bands of one MCU row gives the same planes as one call, at every scale.
TEST_P(VariantTest, BandsOfMcuRowsEqualOneCall) {
  const Variant &v = GetParam();
  std::vector<uint8_t> data = EncodeVariant(v);
  Geometry g;
  ASSERT_TRUE(ReadGeometry(data, &g));
  for (int scale = 1; scale <= 8; scale *= 2) {
    Fixture a(data), b(data);
    ASSERT_EQ(a.Create(), 0u);
    ASSERT_EQ(b.Create(), 0u);
    Planes whole, banded;
    ASSERT_EQ(a.DecodeAll(g, scale, 0, &whole), 0u);
    ASSERT_EQ(b.DecodeAll(g, scale, 8 * g.vmax, &banded), 0u);
    for (size_t c = 0; c < whole.size(); c++)
      EXPECT_EQ(whole[c].px, banded[c].px) << "scale " << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VariantTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace

namespace {

// Real photographs hold detail above what the reduced transforms keep (the area average keeps
// part of it), so at 1/2 and 1/4 only the mean difference is bounded; 1/8 is the block average.
const double kCorpusScaledMean[4] = {0, 6.0, 6.0, 1.0};

std::string CorpusPath(const char *rel) {
  return std::string(QVUI_CORPUS_DIR) + "/jpeg/" + rel;
}

// Every camera file and the reference codec's baseline images decode at 1/1 within 1 of the
// reference, and at the reduced scales close to the reference's planes averaged over the area.
TEST(Corpus, RealFilesMatchReference) {
  std::vector<std::string> files = {"reference/testorig.jpg", "reference/testimgint.jpg"};
  std::string dir = CorpusPath("camera");
  FILE *ls = popen(("ls " + dir + "/*.jpg 2>/dev/null").c_str(), "r");
  if (ls) {
    char line[1024];
    while (fgets(line, sizeof(line), ls)) {
      std::string f(line);
      while (!f.empty() && (f.back() == '\n' || f.back() == '\r')) f.pop_back();
      files.push_back(f.substr(CorpusPath("").size()));
    }
    pclose(ls);
  }
  QVTEST_NEED_CORPUS(!ReadFile(CorpusPath(files[0].c_str())).empty(), "JPEG corpus not found");
  int checked = 0;
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> data = ReadFile(CorpusPath(name.c_str()));
    ASSERT_FALSE(data.empty());
    Geometry g;
    ASSERT_TRUE(ReadGeometry(data, &g));
    Planes ref;
    ASSERT_TRUE(RefDecode(data, &ref));
    Fixture f(data);
    ASSERT_EQ(f.Create(), 0u);
    Planes ours;
    ASSERT_EQ(f.DecodeAll(g, 1, 8 * g.vmax, &ours), 0u);
    for (size_t c = 0; c < ours.size(); c++) {
      int m = MaxDiff(ours[c], ref[c]);
      EXPECT_GE(m, 0) << "component " << c;
      EXPECT_LE(m, 1) << "component " << c;
    }
    for (int shift = 1; shift <= 3; shift++) {
      Fixture fs(data);
      ASSERT_EQ(fs.Create(), 0u);
      Planes p;
      ASSERT_EQ(fs.DecodeAll(g, 1 << shift, 0, &p), 0u) << "shift " << shift;
      for (size_t c = 0; c < p.size(); c++) {
        int w = (ref[c].w >> shift) > 0 ? (ref[c].w >> shift) : 1;
        int h = (ref[c].h >> shift) > 0 ? (ref[c].h >> shift) : 1;
        double mean = 0;
        int m = MaxDiff(p[c], BoxAverage(ref[c], shift, w, h), &mean);
        EXPECT_GE(m, 0) << "shift " << shift << " component " << c;
        EXPECT_LE(mean, kCorpusScaledMean[shift]) << "shift " << shift << " component " << c;
        if (shift == 3) {
          EXPECT_LE(m, 4) << "component " << c;
        }
      }
    }
    checked++;
  }
  EXPECT_GE(checked, 2);
}

TEST(Corpus, ArithmeticAnd12BitAreUnsupported) {
  for (const char *name : {"reference/testimgari.jpg", "reference/monkey12.jpg"}) {
    std::vector<uint8_t> data = ReadFile(CorpusPath(name));
    QVTEST_NEED_CORPUS(!data.empty(), std::string("JPEG corpus file not found: ") + name);
    Fixture f(data);
    EXPECT_EQ(f.Create(), JPG_ERR_UNSUPPORTED) << name;
    EXPECT_EQ(f.dec, nullptr);
  }
}

}  // namespace
