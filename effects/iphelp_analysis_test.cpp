// The image analyses against models written here and the worked examples: histograms and their
// scaling (also above 6,553,600 pixels), the automatic parameter blocks, and the auto-fix
// estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/ip_ccode_model.h"
#include "platform/qv_testhooks.h"

namespace {

using ipmodel::C3;
using miptest::Image;

// Only plane 0 is filled in, and its memory is borrowed, so `img` must outlive the result. For a
// planar image the other planes stay null, which is enough where a test expects the format to be
// refused.
MBITMAP Bitmap(Image &img) {
  MBITMAP b{};
  b.colorId = img.id, b.width = img.w, b.height = img.h;
  b.pitch[0] = img.pitch[0], b.plane[0] = img.plane(0);
  return b;
}

struct Hists {
  // The four 256-bin tables lie end to end in one vector, prefilled with -7 so that an unwritten
  // bin shows. `set` points into `h`, so `h` must stay declared first, and a copied Hists would
  // still point at the source's tables.
  std::vector<MInt32> h = std::vector<MInt32>(1024, -7);
  MIPHistogramSet set{{h.data(), h.data() + 256, h.data() + 512, h.data() + 768}};
};

// Up to 6553600 pixels the factor is divided first and loses its remainder: 17 x 9 = 153 pixels
// give 42833, so a table adds up to 6553449. Above that the factor would be 0, so the product
// comes first, which needs 64 bits.
long long Scaled(long long count, long long n) {
  return n <= 6553600 ? count * (6553600 / n) : count * 6553600 / n;
}

TEST(Analysis, HistogramsFollowTheChannelOrderAndScale) {
  for (MUInt32 color :
       {QVCOLOR_RGB888, QVCOLOR_BGR888, QVCOLOR_RGB565, QVCOLOR_BGR565, QVCOLOR_GRAY8})
    for (auto wh : std::vector<std::pair<int, int>>{{1, 1}, {17, 9}, {64, 48}}) {
      SCOPED_TRACE(testing::Message() << std::hex << color << std::dec << " " << wh.first);
      Image img(color, wh.first, wh.second);
      img.Random(wh.first);
      MBITMAP b = Bitmap(img);
      Hists got;
      ASSERT_EQ(MIP_GetCommonHistogram(&b, 3, &got.set), 0u);
      std::vector<long long> want(1024, 0);
      for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
          const C3 c = ipmodel::ReadPx(img, x, y);
          if (color == QVCOLOR_GRAY8) {
            // A grey sample counts at the same level in all four tables.
            for (int k = 0; k < 4; ++k) ++want[256 * k + c[0]];
            continue;
          }
          for (int k = 0; k < 3; ++k) ++want[256 * k + c[k]];
          // The weights add up to 32768 = 1 << 15, so a grey pixel keeps its level and white stays
          // at 255.
          ++want[768 + ((9798 * c[0] + 19235 * c[1] + 3735 * c[2]) >> 15)];
        }
      const long long n = 1LL * img.w * img.h;
      for (int i = 0; i < 1024; ++i) ASSERT_EQ(got.h[i], Scaled(want[i], n)) << i;
    }
  // One colour: every histogram holds 6553600 in one bin; red comes first.
  Image one(QVCOLOR_RGB888, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ipmodel::WritePx(one, x, y, {200, 50, 10});
  MBITMAP b = Bitmap(one);
  Hists h;
  ASSERT_EQ(MIP_GetCommonHistogram(&b, 3, &h.set), 0u);
  // 100 pixels times the factor 65536. The luma bin below is 2958700 >> 15 = 90.
  EXPECT_EQ(h.h[200], 6553600);
  EXPECT_EQ(h.h[256 + 50], 6553600);
  EXPECT_EQ(h.h[512 + 10], 6553600);
  EXPECT_EQ(h.h[768 + ((9798 * 200 + 19235 * 50 + 3735 * 10) >> 15)], 6553600);
}

TEST(Analysis, HistogramRequestsAndRefusals) {
  Image grey(QVCOLOR_GRAY8, 8, 8), rgb(QVCOLOR_RGB888, 8, 8), yuv(QVCOLOR_YUV420P, 8, 8);
  grey.Random(1);
  MBITMAP g = Bitmap(grey), r = Bitmap(rgb), y = Bitmap(yuv);
  Hists h;
  EXPECT_EQ(MIP_GetCommonHistogram(&g, 0, &h.set), 0u);  // nothing asked, nothing written
  EXPECT_EQ(h.h[0], -7);
  EXPECT_EQ(MIP_GetCommonHistogram(&g, 3, &h.set), 0u);  // the component part gives 3, ignored
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(h.h[i], h.h[768 + i]);
    EXPECT_EQ(h.h[512 + i], h.h[768 + i]);
  }
  // On grey the component part's refusal is ignored only when the grey part is asked for as well;
  // alone it is the result.
  EXPECT_EQ(MIP_GetCommonHistogram(&g, 1, &h.set), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetHistogramRGB(&g, &h.set), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetCommonHistogram(&y, 2, &h.set), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetHistogramGray(&y, &h.set), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetCommonHistogram(nullptr, 3, &h.set), MERR_INVALID_PARAM);
  EXPECT_EQ(MIP_GetCommonHistogram(&r, 3, nullptr), MERR_INVALID_PARAM);
  struct C {
    const char *what;
    void (*spoil)(MBITMAP &);
  };
  // A pitch of 20 is positive but short of the 24 bytes that 8 pixels of 3 bytes need.
  for (const C &c : {C{"no plane", [](MBITMAP &m) { m.plane[0] = nullptr; }},
                     C{"empty", [](MBITMAP &m) { m.height = 0; }},
                     C{"short pitch", [](MBITMAP &m) { m.pitch[0] = 20; }}}) {
    // A fresh copy per case, so that one spoiled field does not hide the next.
    MBITMAP m = r;
    c.spoil(m);
    EXPECT_EQ(MIP_GetCommonHistogram(&m, 3, &h.set), MERR_INVALID_PARAM) << c.what;
    EXPECT_EQ(MIP_GetHistogram(&m, 0x1600, h.h.data()), MERR_INVALID_PARAM) << c.what;
  }
}

TEST(Analysis, LargeImagesKeepTheirHistogram) {
  // 8 megapixels: the factor 6553600 / N would be 0.
  const int w = 4096, h = 2048;
  Image img(QVCOLOR_GRAY8, w, h);
  // The top 512 of 2048 rows hold 10 and the rest 200, one quarter against three.
  for (int y = 0; y < h; ++y) std::memset(&img.At(0, 0, y), y < h / 4 ? 10 : 200, size_t(w));
  MBITMAP b = Bitmap(img);
  Hists hs;
  ASSERT_EQ(MIP_GetHistogramGray(&b, &hs.set), 0u);
  const long long n = 1LL * w * h;
  // Worked out: 1638400 here and 4915200 below. Both divisions are exact, so the two bins add up
  // to 6553600 with no rounding loss.
  EXPECT_EQ(hs.h[768 + 10], n / 4 * 6553600 / n);
  EXPECT_EQ(hs.h[768 + 200], 3 * n / 4 * 6553600 / n);
  EXPECT_EQ(hs.h[768 + 10] + hs.h[768 + 200], 6553600);
}

TEST(Analysis, AutoEffectHistograms) {
  for (MUInt32 color : {QVCOLOR_RGB888, QVCOLOR_RGB565, QVCOLOR_GRAY8})
    for (MUInt32 id : {0x1600u, 0x4500u, 0x4700u}) {
      Image img(color, 13, 7);
      img.Random(id);
      MBITMAP b = Bitmap(img);
      // The bins start at 3 and so does `want`: the function adds to what the caller passes and
      // does not clear it.
      std::vector<MInt32> bins(1024, 3);
      const MRESULT r = MIP_GetHistogram(&b, id, bins.data());
      if (id == 0x4700 && color == QVCOLOR_GRAY8) {
        EXPECT_EQ(r, MERR_UNSUPPORTED);
        continue;
      }
      ASSERT_EQ(r, 0u);
      std::vector<long long> want(1024, 3);
      int lin[256];
      for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // The sRGB curve to linear light, rounded to a level: 128 becomes 55.
        lin[i] = int(255 * (x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4)) + 0.5);
      }
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
          C3 c = ipmodel::ReadPx(img, x, y);
          // Grey counts as luma with neutral chroma, so the second and third tables get all 91
          // pixels in bin 128.
          if (color == QVCOLOR_GRAY8) c[1] = c[2] = 128;
          if (id == 0x4500 && color != QVCOLOR_GRAY8) {
            // For 0x4500 the three components share the first table, 273 counts for 91 pixels; the
            // next two tables must keep their 3s.
            ++want[c[0]], ++want[c[1]], ++want[c[2]];
            continue;
          }
          for (int k = 0; k < 3; ++k) ++want[256 * k + c[k]];
          if (id != 0x4700) continue;
          // For 0x4700 the linear levels go into the same three tables as the plain ones, so a
          // pixel counts twice in each. The fourth table takes the luma of the linear levels, with
          // weights that add up to 1024.
          for (int k = 0; k < 3; ++k) ++want[256 * k + lin[c[k]]];
          ++want[768 + ((306 * lin[c[0]] + 601 * lin[c[1]] + 117 * lin[c[2]]) >> 10)];
        }
      for (int i = 0; i < (id == 0x4700 ? 1024 : 768); ++i) ASSERT_EQ(bins[i], want[i]) << i;
      // For 0x1600 and 0x4500 the fourth table lies outside the loop above and must keep its
      // prefill.
      EXPECT_EQ(bins[1000], id == 0x4700 ? bins[1000] : 3);
    }
  Image yuv(QVCOLOR_YUV420P, 4, 4);
  MBITMAP y = Bitmap(yuv);
  std::vector<MInt32> bins(1024, 0);
  EXPECT_EQ(MIP_GetHistogram(&y, 0x1600, bins.data()), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetHistogram(&y, 0x1800, bins.data()), MERR_INVALID_PARAM);
  Image rgb(QVCOLOR_RGB888, 4, 4);
  MBITMAP r = Bitmap(rgb);
  // Makes the first allocation fail; the call with 0 below switches this off again for the tests
  // that follow.
  QvTestFailAllocation(1);
  EXPECT_EQ(MIP_GetHistogram(&r, 0x4700, bins.data()), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
}

// Low and high levels of one histogram as the parameter functions search them.
void Levels(const MInt32 *h, float phi, int *lo, int *hi) {
  // The total leaves out bin 255, though both searches below count it. An empty table gives 0 for
  // both levels, since no sum gets above the threshold 0.
  float total = 0;
  for (int i = 0; i < 255; ++i) total += float(h[i]);
  const float t = float(int(total * phi));
  float s = 0;
  *lo = *hi = 0;
  for (int i = 0; i < 256; ++i)
    if ((s += float(h[i])) > t) {
      *lo = i;
      break;
    }
  s = 0;
  for (int i = 255; i >= 0; --i)
    if ((s += float(h[i])) > t) {
      *hi = i;
      break;
    }
  if (*hi < *lo) std::swap(*lo, *hi);
}

TEST(Analysis, ParameterBlocksFromHistograms) {
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<MInt32> bins(1024, 0);
    // `b` lies 1 to 150 above `a` and reaches 249 at most, so the indices below stay inside their
    // tables.
    const int a = int(rng() % 100), b = a + 1 + int(rng() % 150);
    // The second table is squeezed to half the range, where a later count replaces the one before
    // it, and the third is mirrored. With a = 0 the mirror fills bin 255, the one the total leaves
    // out.
    for (int i = a; i <= b; ++i)
      bins[i] = bins[256 + i / 2] = bins[512 + 255 - i] = bins[768 + i] = int(rng() % 50);
    std::vector<MInt32> blk(12, -1);
    ASSERT_EQ(MIP_GetAutoProcessFormula(bins.data(), 0x1600, blk.data()), 0u);
    // Read as three rows of four, the block has the slopes on the diagonal and the offsets in the
    // last column.
    const int sw[3] = {0, 5, 10}, ow[3] = {3, 7, 11};
    for (int k = 0; k < 3; ++k) {
      int lo, hi;
      Levels(bins.data() + 256 * k, 0.006f, &lo, &hi);
      if (lo == hi) {
        EXPECT_EQ(blk[sw[k]], 256);
        EXPECT_EQ(blk[ow[k]], -1);
        continue;
      }
      const float w = 255.0f / float(hi - lo);
      // With levels 20 and 122, w is 2.5 and the slope 640. The offset is int(-12800 + 0.5) =
      // -12799, because the cast cuts towards zero.
      EXPECT_EQ(blk[sw[k]], int(256 * w + 0.5f));
      EXPECT_EQ(blk[ow[k]], int(-256 * w * float(lo) + 0.5f));
    }
    std::vector<MInt32> b2(12, -1);
    ASSERT_EQ(MIP_GetAutoProcessFormula(bins.data(), 0x4500, b2.data()), 0u);
    int lo, hi;
    Levels(bins.data(), 0.01f, &lo, &hi);
    // This division needs lo and hi to differ; the fixed seed decides which ranges occur.
    const float w = 255.0f / float(hi - lo);
    EXPECT_EQ(b2[5], int(256 * w + 0.5f));
    // Here the offset is cut to a whole level before it is scaled: w = 2.5 and lo = 1 give -2 *
    // 256 = -512.
    EXPECT_EQ(b2[11], int(-w * float(lo)) * 256);
  }
  // Auto level on a channel whose every pixel is 100: low = high, slope 256, offset kept.
  std::vector<MInt32> flat(768, 0);
  flat[100] = flat[256 + 100] = flat[512 + 100] = 5000;
  std::vector<MInt32> blk(12, 77);
  ASSERT_EQ(MIP_GetAutoProcessFormula(flat.data(), 0x1600, blk.data()), 0u);
  EXPECT_EQ(blk[0], 256);
  EXPECT_EQ(blk[3], 77);
  // Auto exposure: highs of 240 give 168, highs of 100 give 388, pure white 1.
  struct E {
    int high, low;
    MInt32 want;
  };
  for (const E &e : {E{240, 2, 168}, E{100, 0, 388}, E{255, 255, 1}}) {
    std::vector<MInt32> h(1024, 0);
    // Equal low and high levels, as in the white case, leave a single filled bin.
    for (int k = 0; k < 4; ++k) h[256 * k + e.low] = h[256 * k + e.high] = 1000;
    std::vector<MInt32> x(12, 0);
    ASSERT_EQ(MIP_GetAutoProcessFormula(h.data(), 0x4700, x.data()), 0u);
    EXPECT_EQ(x[0], e.want) << e.high;
  }
  EXPECT_EQ(MIP_GetAutoProcessFormula(flat.data(), 0x1300, blk.data()), MERR_INVALID_PARAM);
  EXPECT_EQ(MIP_GetAutoProcessFormula(nullptr, 0x1600, blk.data()), MERR_INVALID_PARAM);
}

// The numbers are word positions in the option struct. By the model in the auto-fix test, 0
// switches on the channel levels, 1 balance, 5 saturation, 7 gamma, 9 contrast, 12 sharpness, and
// 14 and 15 the shadow and highlight levels.
MIPAutoFixOption Options(std::vector<int> on) {
  MIPAutoFixOption o{};
  MInt32 w[16] = {};
  for (int i : on) w[i] = 1;
  std::memcpy(&o, w, sizeof w);
  return o;
}

// A smooth image of one tone with a little texture (mean luma about `level`).
Image Scene(MUInt32 color, int w, int h, int level, int spread) {
  Image img(color, w, h);
  // The level is the seed, so equal arguments give equal images. A spread of 0 makes the noise
  // term 0 and the image one flat colour.
  std::mt19937 rng(level);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = std::max(0, std::min(255, level + int(rng() % (2 * spread + 1)) - spread));
      ipmodel::WritePx(img, x, y, {v, std::min(255, v + 5), std::max(0, v - 5)});
    }
  return img;
}

TEST(Analysis, AutoFixExamples) {
  std::vector<MInt32> block(30, 0);
  // Gamma: black +83, white -83, a middle mean 0.
  for (auto c : std::vector<std::pair<int, int>>{{0, 83}, {255, -83}, {135, 0}}) {
    Image img(QVCOLOR_RGB888, 32, 16);
    std::fill(img.buf.begin(), img.buf.end(), MByte(c.first));
    MBITMAP b = Bitmap(img);
    MIPAutoFixOption o = Options({7});
    ASSERT_EQ(MIP_GetAutoFixPara(&b, &o, block.data()), 0u);
    // A mean of 0 gives 2.5 * 100 / 3 = 83 and a mean of 255 gives -2.5 * 100 / 3 = -83; means
    // from 120 to 150 are left alone.
    EXPECT_EQ(o.lGammaValue, c.second);
    EXPECT_EQ(block[4], c.second);
    EXPECT_EQ(block[24], 1);
  }
  // A flat image: sigma below 20 gives white 255 and black 0, no near-grey pixels no balance.
  Image dark = Scene(QVCOLOR_BGR888, 64, 64, 60, 3);
  MBITMAP b = Bitmap(dark);
  MIPAutoFixOption o = Options({1, 9, 12});
  // Preset to nonzero, so that the zeros expected below prove the step wrote them.
  o.lGain[0] = o.lGain[1] = o.lGain[2] = 9;
  ASSERT_EQ(MIP_GetAutoFixPara(&b, &o, block.data()), 0u);
  EXPECT_EQ(o.lWhite, 255);
  EXPECT_EQ(o.lBlack, 0);
  EXPECT_EQ(o.lGain[0], 0);
  EXPECT_EQ(o.lGain[2], 0);
  EXPECT_EQ(block[5], 255);
  EXPECT_EQ(block[6], 0);
  // Sharpness of an image under 64 rows: 0.
  Image low = Scene(QVCOLOR_RGB888, 128, 63, 120, 90);
  b = Bitmap(low);
  o = Options({12});
  o.lSharpnessValue = 55;
  ASSERT_EQ(MIP_GetAutoFixPara(&b, &o, block.data()), 0u);
  EXPECT_EQ(o.lSharpnessValue, 0);
  // Both 24-bit orders are read as the same bytes.
  Image a = Scene(QVCOLOR_RGB888, 70, 66, 90, 60);
  // The same bytes under the other format id.
  Image c = a;
  c.id = QVCOLOR_BGR888;
  std::vector<MInt32> ba(30, 0), bc(30, 0);
  MBITMAP ma = Bitmap(a), mc = Bitmap(c);
  // `oc` is copied before the first call, because the call writes its results into the option
  // struct.
  MIPAutoFixOption oa = Options({0, 1, 5, 7, 9, 12, 14, 15}), oc = oa;
  ASSERT_EQ(MIP_GetAutoFixPara(&ma, &oa, ba.data()), 0u);
  ASSERT_EQ(MIP_GetAutoFixPara(&mc, &oc, bc.data()), 0u);
  EXPECT_EQ(ba, bc);
  // Per-channel levels of a flat channel keep the identity.
  Image flat = Scene(QVCOLOR_RGB888, 40, 40, 100, 0);
  b = Bitmap(flat);
  o = Options({0});
  ASSERT_EQ(MIP_GetAutoFixPara(&b, &o, block.data()), 0u);
  // 1024 is a slope of 1 with 10 fraction bits. One single level moved inwards from both ends
  // leaves low above high, so no stretch is worked out.
  for (int k : {9, 11, 13}) EXPECT_EQ(block[k], 1024);
  for (int k : {10, 12, 14}) EXPECT_EQ(block[k], 0);
}

TEST(Analysis, AutoFixRefusalsAndFailures) {
  Image rgb = Scene(QVCOLOR_RGB888, 70, 66, 90, 60), yuv(QVCOLOR_YUV420P, 8, 8);
  MBITMAP b = Bitmap(rgb), y = Bitmap(yuv);
  std::vector<MInt32> block(30, 5);
  MIPAutoFixOption o = Options({5, 12});
  EXPECT_EQ(MIP_GetAutoFixPara(&y, &o, block.data()), MERR_UNSUPPORTED);
  EXPECT_EQ(MIP_GetAutoFixPara(&b, &o, nullptr), MERR_INVALID_PARAM);
  // The prefill is still there: the refused calls left this word alone.
  EXPECT_EQ(block[22], 5);
  // Each allocation failing in turn: the first two before any block word is written, the
  // saturation's table and the sharpness accumulators each make their step give 4.
  for (const std::vector<int> &on :
       {std::vector<int>{5}, std::vector<int>{12}, std::vector<int>{5, 12}})
    for (MInt32 n = 1;; ++n) {
      // Both are reset for each try, since an earlier one may have written to them.
      std::fill(block.begin(), block.end(), 5);
      o = Options(on);
      QvTestFailAllocation(n);
      const MRESULT r = MIP_GetAutoFixPara(&b, &o, block.data());
      const bool reached = QvTestAllocationCount() >= n;
      QvTestFailAllocation(0);
      if (!reached) {
        EXPECT_EQ(r, 0u);
        break;
      }
      EXPECT_EQ(r, MERR_NO_MEMORY) << n;
      if (n <= 2) {
        EXPECT_EQ(block[22], 5) << n;
      }
    }
  MIPDLightParam dl{};
  EXPECT_EQ(MIP_GetDLightPara(&b, 101, 50, &dl), MERR_INVALID_PARAM);
  EXPECT_EQ(MIP_GetDLightPara(&b, 50, -1, &dl), MERR_INVALID_PARAM);
  EXPECT_EQ(MIP_GetDLightPara(&b, 50, 50, nullptr), MERR_INVALID_PARAM);
  ASSERT_EQ(MIP_GetDLightPara(&b, 50, 40, &dl), 0u);
  MByte direct[256];
  // The block must carry the same 256-byte curve that the direct call builds from the same two
  // numbers.
  ASSERT_EQ(MdDL_CreateParam(&b, 50, 40, direct), 0u);
  EXPECT_EQ(std::memcmp(direct, dl.curve, 256), 0);
}

}  // namespace
