/*
 * Checks the result texts at both ends of the table and just outside it, and the pointer width of
 * the build.
 */
#include "platform/qv_result.h"

#include <gtest/gtest.h>

TEST(ResultText, GenericCodesHaveTheirTexts) {
  EXPECT_STREQ(QvResultText(MERR_UNKNOWN), "unknown");
  EXPECT_STREQ(QvResultText(MERR_INVALID_PARAM), "invalid param");
  EXPECT_STREQ(QvResultText(MERR_BUFFER_OVERFLOW), "buffer over flow");
  EXPECT_STREQ(QvResultText(MERR_GLOBAL_DATA_NOT_EXIST), "global data not exist");
  EXPECT_EQ(QvResultText(MERR_NONE), nullptr);
  // The last code with a text is 13.
  EXPECT_EQ(QvResultText(14), nullptr);
  EXPECT_EQ(QvResultText(QVUI_ERR_BASE), nullptr);
}

// A target other than 32-bit ARM must have 8-byte pointers.
TEST(Target, PointerWidthMatchesTheTarget) {
#if defined(__arm__)
  static_assert(sizeof(void *) == 4, "armhf has 32-bit pointers");
  EXPECT_EQ(sizeof(void *), 4u);
#else
  EXPECT_EQ(sizeof(void *), 8u);
#endif
}
