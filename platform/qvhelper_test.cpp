/*
 * Runs the rectangle helpers on small fixed rectangles and the mask helpers on a table of masks
 * with known results. The flips share one rectangle, so each starts from what the previous one
 * left.
 */
#include "platform/qvhelper.h"

#include <gtest/gtest.h>

namespace {

bool Same(const MRECT &a, const MRECT &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Helper, RectCopySwapAndFlips) {
  MRECT r = {0, 0, 0, 0};
  const MRECT src = {1, 2, 3, 4};
  RectCopy(&r, &src);
  EXPECT_TRUE(Same(r, src));
  MSwapRect(&r);
  EXPECT_TRUE(Same(r, MRECT{2, 1, 4, 3}));

  const MRECT frame = {10, 20, 110, 220};
  MRECT v = {30, 40, 50, 70};
  EXPECT_EQ(FlipUpDownRect(&frame, &v), &frame);
  // The frame edges add up to 20 + 220 = 240, so top is 240 - 70 and bottom 240 - 40.
  EXPECT_TRUE(Same(v, MRECT{30, 170, 50, 200}));
  FlipUpDownRect(&frame, &v);
  EXPECT_TRUE(Same(v, MRECT{30, 40, 50, 70})) << "flipping twice restores";
  EXPECT_EQ(MFlipLeftRightRect(&frame, &v), &frame);
  EXPECT_TRUE(Same(v, MRECT{70, 40, 90, 70}));

  // These two calls pass by returning without a crash; nothing is compared.
  RectCopy(nullptr, &src);
  MSwapRect(nullptr);
  EXPECT_EQ(FlipUpDownRect(&frame, nullptr), &frame);
}

TEST(Helper, MaskSizeAndPosition) {
  // Masks 0 and 1 both give position 0; only the size tells them apart.
  struct Case {
    MDWord mask;
    MInt32 size, pos;
  } cases[] = {{0, 0, 0},           {1, 1, 0},           {0x0000FF00, 8, 8}, {0xF800, 5, 11},
               {0x80000000, 1, 31}, {0xFFFFFFFF, 32, 0}, {0x00FF0000, 8, 16}};
  for (const Case &c : cases) {
    EXPECT_EQ(MGetMaskSize(c.mask), c.size) << std::hex << c.mask;
    EXPECT_EQ(MGetMaskPos(c.mask), c.pos) << std::hex << c.mask;
  }
}

}  // namespace
