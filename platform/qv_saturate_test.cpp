/*
 * Pins down the float and double conversions at the values where a plain cast would be undefined:
 * NaN, infinities and numbers outside the target range.
 */
#include "platform/qv_saturate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Conversions, SaturateLikeArm) {
  EXPECT_EQ(QvFloatToInt32(1e20f), INT32_MAX);
  EXPECT_EQ(QvFloatToInt32(-1e20f), INT32_MIN);
  EXPECT_EQ(QvFloatToInt32(NAN), 0);
  // Truncation drops the fraction toward zero; rounding down would give -3.
  EXPECT_EQ(QvFloatToInt32(-2.7f), -2);
  EXPECT_EQ(QvFloatToUInt32(-5.0f), 0u);
  EXPECT_EQ(QvFloatToUInt32(1e20f), UINT32_MAX);
  EXPECT_EQ(QvFloatToUInt32(3.9f), 3u);
}

// One input feeds both targets, so 2147483648.0 saturates as signed but converts exactly as
// unsigned.
TEST(Conversions, DoublesSaturateAtTheExactLimits) {
  struct C {
    double in;
    MInt32 i;
    MUInt32 u;
  } cases[] = {
      {2147483647.9, INT32_MAX, 2147483647u},
      {2147483648.0, INT32_MAX, 2147483648u},
      {-2147483648.9, INT32_MIN, 0u},
      {-0.9, 0, 0u},
      {4294967295.5, INT32_MAX, UINT32_MAX},
      {1e300, INT32_MAX, UINT32_MAX},
      {-INFINITY, INT32_MIN, 0u},
      {NAN, 0, 0u},
      {123.99, 123, 123u},
  };
  for (const C &c : cases) {
    // The streamed input identifies the failing row.
    EXPECT_EQ(QvDoubleToInt32(c.in), c.i) << c.in;
    EXPECT_EQ(QvDoubleToUInt32(c.in), c.u) << c.in;
  }
  EXPECT_EQ(QvFloatToInt32(INFINITY), INT32_MAX);
  EXPECT_EQ(QvFloatToUInt32(-INFINITY), 0u);
  EXPECT_EQ(QvFloatToUInt32(4294967040.0f), 4294967040u);  // the largest float below 2^32
}

}  // namespace
