// Assertions on pixel rectangles ({left, top, right, bottom}, right and bottom exclusive): a
// mismatch prints both rectangles.
#ifndef QVUI_TESTS_SUPPORT_RECT_ASSERT_H
#define QVUI_TESTS_SUPPORT_RECT_ASSERT_H

#include <gtest/gtest.h>

#include "qvui/qvtypes.h"

namespace qvtest {

inline ::testing::AssertionResult RectIs(const MRECT &r, MInt32 left, MInt32 top, MInt32 right,
                                         MInt32 bottom) {
  if (r.left == left && r.top == top && r.right == right && r.bottom == bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}, expected {"
         << left << ", " << top << ", " << right << ", " << bottom << "}";
}

inline ::testing::AssertionResult RectIs(const MRECT &r, const MRECT &want) {
  return RectIs(r, want.left, want.top, want.right, want.bottom);
}

}  // namespace qvtest

#endif
