// A stage reads only the columns its source rows hold: a rectangle cut on the left or right, or
// what the stage before it wrote into its ring. Geometric effects reach any column, so these
// runs go out of bounds (under the address sanitizer) when reads are clamped to the image instead.
#include <gtest/gtest.h>

#include <vector>

#include "effects/mip_test_util.h"

namespace {

using miptest::Image;
using miptest::List;

// Runs columns [left, right) of the image through the pipeline in bands of `band` rows, each
// band's source rows in a buffer of exactly those rows and columns.
void RunCutBands(MIPHandle h, Image &src, Image &dst, int left, int right, int band) {
  const int bpp = src.pix.lBytesPerPixel[0], bytes = (right - left) * bpp;
  MInt32 outBottom = 0;
  for (int top = 0; top < src.h; top += band) {
    const int bottom = top + band < src.h ? top + band : src.h;
    std::vector<MByte> buf(size_t(bottom - top) * bytes);
    for (int y = top; y < bottom; ++y)
      std::memcpy(&buf[size_t(y - top) * bytes], &src.At(0, left, y), size_t(bytes));
    MIPPlanes s{{buf.data(), nullptr, nullptr}, {bytes, 0, 0}};
    MIPPlanes d = dst.PlanesAt(left, outBottom);
    MRECT r{left, top, right, bottom};
    EXPECT_EQ(MIPProcess(h, &d, &s, &r), 0u);
    if (r.bottom > r.top) outBottom = r.bottom;
    std::fill(buf.begin(), buf.end(), MByte(0xEE));
  }
}

TEST(PipelineColumns, StagesReadOnlyTheColumnsTheirRowsHold) {
  // Angles far outside a quarter turn reach far beyond the window the stage keeps.
  MInt32 steep[2] = {150, 1}, slight[2] = {-40, 0}, wild[2] = {1895825407, 0};
  const std::vector<std::vector<MIPEffect>> lists = {
      {{MIP_EFFECT_STRAIGHTEN, steep, 8}},
      {{MIP_EFFECT_STRAIGHTEN, slight, 8}, {MIP_EFFECT_STRAIGHTEN, steep, 8}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_STRAIGHTEN, steep, 8}},
      {{MIP_EFFECT_STRAIGHTEN, wild, 8}},
      {{MIP_EFFECT_NEGATIVE, nullptr, 0}, {MIP_EFFECT_STRAIGHTEN, wild, 8}},
  };
  const int w = 30, hgt = 22;
  const int cuts[][2] = {{0, w}, {7, w}, {0, 19}, {5, 24}, {0, 4}, {20, 25}};
  for (const auto &entries : lists)
    for (const auto &cut : cuts)
      for (int band : {3, hgt}) {
        SCOPED_TRACE(testing::Message() << entries.size() << " stages, columns " << cut[0] << ".."
                                        << cut[1] << ", bands of " << band);
        Image src(QVCOLOR_RGB888, w, hgt), dst(QVCOLOR_RGB888, w, hgt);
        src.Random(unsigned(cut[0] * 31 + band));
        List l;
        for (const MIPEffect &e : entries) l.Add(e.dwEffectID, e.pParam, e.lParamSize);
        MIPHandle h = nullptr;
        ASSERT_EQ(miptest::Create(src, l, &h), 0u);
        RunCutBands(h, src, dst, cut[0], cut[1], band);
        MIPDestroy(h);
      }
}

// A later stage keeps its rows within its own window: a blur with a wide window before a
// straighten gives exactly what the two effects give one after the other.
TEST(PipelineColumns, LaterStagesClampRowsToTheirOwnWindow) {
  MInt32 radius[1] = {1};
  MInt32 steep[2] = {150, 1}, wild[2] = {1895825407, 0}, slight[2] = {-40, 1};
  const int w = 30, hgt = 22;
  for (MInt32 *angle : {steep, wild, slight})
    for (int band : {3, hgt}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle[0] << ", bands of " << band);
      Image src(QVCOLOR_RGB888, w, hgt), mid(QVCOLOR_RGB888, w, hgt), one(QVCOLOR_RGB888, w, hgt),
          both(QVCOLOR_RGB888, w, hgt);
      src.Random(unsigned(angle[0] + band));
      List blur, straighten, pipeline;
      blur.Add(MIP_EFFECT_BLUR, radius, 4);
      straighten.Add(MIP_EFFECT_STRAIGHTEN, angle, 8);
      pipeline.Add(MIP_EFFECT_BLUR, radius, 4).Add(MIP_EFFECT_STRAIGHTEN, angle, 8);
      MIPHandle hb = nullptr, hs = nullptr, hp = nullptr;
      ASSERT_EQ(miptest::Create(src, blur, &hb), 0u);
      ASSERT_EQ(miptest::Create(src, straighten, &hs), 0u);
      ASSERT_EQ(miptest::Create(src, pipeline, &hp), 0u);
      miptest::RunBands(hb, src, mid, hgt);
      miptest::RunBands(hs, mid, one, hgt);
      miptest::RunBands(hp, src, both, band);
      EXPECT_EQ(both.buf, one.buf);
      MIPDestroy(hb);
      MIPDestroy(hs);
      MIPDestroy(hp);
    }
}

}  // namespace
