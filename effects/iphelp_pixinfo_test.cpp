// The pixel-format description: the three shapes, refused IDs, the channel layout of packed RGB
// and the matrix selection.
#include <gtest/gtest.h>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"

namespace {

// hdiv1 and vdiv1 are compared for three-plane rows alone, so one-plane rows put 0 there. In a
// refused row, bits = 0 means the depth is not checked.
struct PixCase {
  MUInt32 id;
  MRESULT result;
  MInt32 cls, planes, bits;
  MInt32 bpp0, hdiv1, vdiv1;
  MUInt32 mask[3];
};

// Accepted rows are checked field by field and then again through mbf_GetPixFormat. Refused rows
// also pin down what the early return leaves behind in the struct.
TEST(PixInfo, DescribesTheThreeShapesAndRefusesTheRest) {
  const PixCase cases[] = {
      {QVCOLOR_YUV420P, 0, MIP_CLASS_YUV601, 3, 8, 1, 2, 2, {0, 0, 0}},
      {QVCOLOR_YCBCR420P, 0, MIP_CLASS_YCBCR601, 3, 8, 1, 2, 2, {0, 0, 0}},
      {QVCOLOR_YUV420P | QVCOLOR_MATRIX_YUV709, 0, MIP_CLASS_YUV709, 3, 8, 1, 2, 2, {0, 0, 0}},
      {QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR709, 0, MIP_CLASS_YCBCR709, 3, 8, 1, 2, 2, {0, 0, 0}},
      {QVCOLOR_YUV422P, 0, MIP_CLASS_YUV601, 3, 8, 1, 2, 1, {0, 0, 0}},
      {QVCOLOR_YUV441P, 0, MIP_CLASS_YUV601, 3, 8, 1, 1, 4, {0, 0, 0}},
      {QVCOLOR_RGB888, 0, MIP_CLASS_RGB, 1, 24, 3, 0, 0, {0xFF0000, 0xFF00, 0xFF}},
      {QVCOLOR_BGR888, 0, MIP_CLASS_RGB, 1, 24, 3, 0, 0, {0xFF, 0xFF00, 0xFF0000}},
      {QVCOLOR_RGB565, 0, MIP_CLASS_RGB, 1, 16, 2, 0, 0, {0xF800, 0x07E0, 0x001F}},
      {QVCOLOR_BGR565, 0, MIP_CLASS_RGB, 1, 16, 2, 0, 0, {0x001F, 0x07E0, 0xF800}},
      {QVCOLOR_BGR444, 0, MIP_CLASS_RGB, 1, 16, 2, 0, 0, {0x00F, 0x0F0, 0xF00}},
      {QVCOLOR_XRGB8888, 0, MIP_CLASS_RGB, 1, 32, 4, 0, 0, {0xFF0000, 0xFF00, 0xFF}},
      {QVCOLOR_GRAY8, 0, MIP_CLASS_GREY, 1, 8, 1, 0, 0, {0, 0, 0}},
      {QVCOLOR_GRAY8_YCBCR, 0, MIP_CLASS_GREY, 1, 8, 1, 0, 0, {0, 0, 0}},
      {QVCOLOR_EFFECTS_NV21, 0, MIP_CLASS_YUV_SPECIAL, 3, 8, 1, 2, 2, {0, 0, 0}},
      {QVCOLOR_YVYU, MERR_INVALID_PARAM, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
      {QVCOLOR_YVU420P, MERR_INVALID_PARAM, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
      {QVCOLOR_GRAY16, MERR_INVALID_PARAM, MIP_CLASS_GREY, 0, 0, 0, 0, 0, {0, 0, 0}},
      {QVCOLOR_NV21, MERR_INVALID_PARAM, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
      {0x14000777u, MERR_INVALID_PARAM, MIP_CLASS_RGB, 0, 8, 0, 0, 0, {0, 0, 0}},
      {QVCOLOR_PAL8, MERR_INVALID_PARAM, 0, 0, 0, 0, 0, 0, {0, 0, 0}},
      {QVCOLOR_ARGB8888, MERR_INVALID_PARAM, 0, 0, 32, 0, 0, 0, {0, 0, 0}},
  };
  for (const PixCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    // Zeroing matters: the refused rows expect class 0 where ClassAndDepth gives up before writing
    // one, and an unknown depth code leaves the depth untouched.
    MIPPixelInfo p{};
    ASSERT_EQ(mbf_GetPixInfo(c.id, &p), c.result);
    EXPECT_EQ(p.dwColorID, c.id);
    // Compared for refused rows too. 0x14000777 has family 1 and depth code 4, so the class
    // becomes RGB before its 8 bits are turned down.
    EXPECT_EQ(p.lClass, c.cls);
    if (c.result != 0) {
      if (c.bits) {
        EXPECT_EQ(p.lBitsPerPixel, c.bits);
      }
      continue;
    }
    EXPECT_EQ(p.lPlanes, c.planes);
    EXPECT_EQ(p.lBitsPerPixel, c.bits);
    EXPECT_EQ(p.lBytesPerPixel[0], c.bpp0);
    EXPECT_EQ(p.lHDiv[0], 1);
    EXPECT_EQ(p.lVDiv[0], 1);
    // The horizontal divisor is read from plane 1 and the vertical one from plane 2, so the two
    // checks between them touch both chroma planes.
    if (c.planes == 3) {
      EXPECT_EQ(p.lHDiv[1], c.hdiv1);
      EXPECT_EQ(p.lVDiv[2], c.vdiv1);
      EXPECT_EQ(p.lBytesPerPixel[2], 1);
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(p.dwChannelMask[k], c.mask[k]);
      // YUV and grey rows have zero masks and nothing more to compare; the struct's zeroes are
      // confirmed by the line above.
      if (!c.mask[k]) continue;
      EXPECT_EQ(p.lChannelWidth[k], mbf_GetMaskSize(c.mask[k]));
      EXPECT_EQ(p.lChannelPos[k], mbf_GetMaskPos(c.mask[k]));
    }
    // Starts from a fresh struct holding just the ID, so class and depth cannot be left over from
    // the full call.
    MIPPixelInfo f{};
    f.dwColorID = c.id;
    EXPECT_EQ(mbf_GetPixFormat(&f), 0u);
    EXPECT_EQ(f.lClass, c.cls);
    EXPECT_EQ(f.lBitsPerPixel, c.bits);
  }
}

TEST(PixInfo, MaskHelpersAndPartialFills) {
  EXPECT_EQ(mbf_GetMaskPos(0x07E0), 5);
  EXPECT_EQ(mbf_GetMaskSize(0x07E0), 6);
  EXPECT_EQ(mbf_GetMaskPos(0), 0);
  // With two separate bits set, the position is that of the lower one.
  EXPECT_EQ(mbf_GetMaskPos(0x81), 0);
  EXPECT_EQ(mbf_GetMaskSize(0), 0);
  // All 32 bits set is the upper end of the count.
  EXPECT_EQ(mbf_GetMaskSize(0xFFFFFFFFu), 32);
  MIPPixelInfo p{};
  p.dwColorID = QVCOLOR_RGB565;
  EXPECT_EQ(mbf_GetRGBPixelInfo(&p), MERR_INVALID_PARAM);  // class not set yet
  // Class and depth are set by hand here, standing in for mbf_GetPixFormat. The depth of 16 is
  // what yields the 2 bytes per pixel checked below.
  p.lClass = MIP_CLASS_RGB;
  p.lBitsPerPixel = 16;
  EXPECT_EQ(mbf_GetRGBPixelInfo(&p), 0u);
  EXPECT_EQ(p.dwChannelMask[0], 0xF800u);
  EXPECT_EQ(p.lBytesPerPixel[0], 2);
  // The YUV fill needs no class, just the ID. 4:2:2 halves the chroma width and keeps its height,
  // hence divisors 2 and 1.
  MIPPixelInfo y{};
  y.dwColorID = QVCOLOR_YUV422P;
  EXPECT_EQ(mbf_GetYUVPixelInfo(&y), 0u);
  EXPECT_EQ(y.lPlanes, 3);
  EXPECT_EQ(y.lHDiv[1], 2);
  EXPECT_EQ(y.lVDiv[1], 1);
}

// Compares addresses, not coefficients: mbf_GetMatrix returns pointers to the shared tables, so
// the right table is the whole result.
TEST(PixInfo, MatrixSelection) {
  struct M {
    MUInt32 id;
    MRESULT r;
    // The expected pointers also apply to refused IDs, where the full-range 601 pair set up front
    // must survive.
    const MFloat *rgb2yuv, *yuv2rgb;
  };
  const M cases[] = {
      {QVCOLOR_RGB565, 0, MIP_StdMATRIX, MIP_StdMATRIX},
      {QVCOLOR_ARGB8888, 0, MIP_StdMATRIX, MIP_StdMATRIX},
      {QVCOLOR_PAL8, 0, MIP_StdMATRIX, MIP_StdMATRIX},
      {QVCOLOR_YUV420P, 0, MIP_RGB2YUV601, MIP_YUV6012RGB},
      {QVCOLOR_YCBCR420P, 0, MIP_RGB2YCbCr601, MIP_YCbCr6012RGB},
      {QVCOLOR_YUV420P | QVCOLOR_MATRIX_YUV709, 0, MIP_RGB2YUV709, MIP_YUV7092RGB},
      {QVCOLOR_YUV420P | QVCOLOR_MATRIX_YCBCR709, 0, MIP_RGB2YCbCr709, MIP_YCbCr7092RGB},
      {QVCOLOR_GRAY8, 0, MIP_RGB2YUV601, MIP_YUV6012RGB},
      {QVCOLOR_YUYV, MERR_INVALID_PARAM, MIP_RGB2YCbCr601, MIP_YCbCr6012RGB},
      {QVCOLOR_NV21, MERR_UNSUPPORTED, MIP_RGB2YCbCr601, MIP_YCbCr6012RGB},
  };
  for (const M &c : cases) {
    MIPPixelInfo p{};
    p.dwColorID = c.id;
    // Starting from null shows that the outputs are written even when the call returns an error.
    const MFloat *a = nullptr, *b = nullptr;
    EXPECT_EQ(mbf_GetMatrix(&a, &b, &p), c.r) << std::hex << c.id;
    EXPECT_EQ(a, c.rgb2yuv) << std::hex << c.id;
    EXPECT_EQ(b, c.yuv2rgb) << std::hex << c.id;
  }
  // The forward and backward BT.601 full-range pair undo each other within a level.
  const MFloat rgb[3] = {200, 30, 90};
  // Kept as floats with no rounding or clipping in between, so the check measures the matrices
  // alone.
  MFloat yuv[3], back[3];
  for (int k = 0; k < 3; ++k) {
    // Row k starts at entry 4k. For k = 0 the sum is 59.8 + 17.61 + 10.26 = 87.67, with offset 0.
    const MFloat *m = MIP_RGB2YCbCr601 + 4 * k;
    yuv[k] = m[0] * rgb[0] + m[1] * rgb[1] + m[2] * rgb[2] + m[3];
  }
  for (int k = 0; k < 3; ++k) {
    const MFloat *m = MIP_YCbCr6012RGB + 4 * k;
    back[k] = m[0] * yuv[0] + m[1] * yuv[1] + m[2] * yuv[2] + m[3];
    // One level of slack covers coefficients rounded to a few decimals; red, for one, comes back
    // as about 199.99.
    EXPECT_NEAR(back[k], rgb[k], 1.0f);
  }
}

}  // namespace
