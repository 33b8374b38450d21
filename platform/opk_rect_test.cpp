/*
 * Tests the rectangle and point functions with small tables of inputs and expected fields, plus
 * the null arguments of most calls. The setters return the pointer they were handed, so many
 * checks compare the result with the address of the variable. Within a test, later steps often
 * build on the rectangle or point the earlier ones left, so their order matters. Outputs are
 * usually preset to values that differ from the expected ones, so that a call which writes nothing
 * is noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "qvui/opk.h"
#include "rect_assert.h"

namespace {

TEST(Rect, RightAndBottomAreExclusive) {
  const MRECT r = {0, 0, 10, 10};
  // Points on the left and top edges are inside, those at 10 on either axis are outside, and 9 is
  // the last coordinate that counts.
  struct Case {
    MInt32 x, y;
    MBool in;
  } cases[] = {{0, 0, 1},  {9, 9, 1},  {10, 5, 0},  {5, 10, 0},
               {-1, 5, 0}, {5, -1, 0}, {10, 10, 0}, {0, 9, 1}};
  for (const Case &c : cases) EXPECT_EQ(OPK_PtInRect(&r, c.x, c.y), c.in) << c.x << "," << c.y;
  EXPECT_EQ(OPK_PtInRect(nullptr, 0, 0), MFALSE);
  EXPECT_EQ(OPK_GetRectWidth(&r), 10);
  EXPECT_EQ(OPK_GetRectHeight(&r), 10);
  EXPECT_EQ(OPK_GetRectWidth(nullptr), 0);
  MSIZE s = {-1, -1};
  EXPECT_EQ(OPK_GetRectSize(&s, &r), &s);
  EXPECT_EQ(s.width, 10);
  OPK_GetRectSize(&s, nullptr);
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);

  // Covers zero width, zero height and reversed edges, which are all empty without being null. The
  // last entry lies wholly at negative coordinates and still has an area of 1.
  struct EmptyCase {
    MRECT r;
    MBool empty, null;
  } empties[] = {{{0, 0, 0, 0}, 1, 1}, {{0, 0, 1, 1}, 0, 0}, {{5, 0, 5, 9}, 1, 0},
                 {{0, 5, 9, 5}, 1, 0}, {{3, 0, 2, 9}, 1, 0}, {{-5, -5, -4, -4}, 0, 0}};
  for (const EmptyCase &c : empties) {
    EXPECT_EQ(OPK_IsRectEmpty(&c.r), c.empty);
    EXPECT_EQ(OPK_IsRectNull(&c.r), c.null);
  }
  EXPECT_EQ(OPK_IsRectEmpty(nullptr), MTRUE);
  EXPECT_EQ(OPK_IsRectNull(nullptr), MFALSE);
}

TEST(Rect, SetOffsetInflateNormalize) {
  MRECT r;
  EXPECT_EQ(OPK_SetRect(&r, 1, 2, 3, 4), &r);
  EXPECT_TRUE(qvtest::RectIs(r, 1, 2, 3, 4));
  EXPECT_EQ(OPK_OffsetRect(&r, 10, -20), &r);
  // All four edges shift by the same offset, so the size stays 2 by 2. The inflation below then
  // moves left from 11 to 10, top from -18 to -20, right from 13 to 16 and bottom from -16 to -12.
  EXPECT_TRUE(qvtest::RectIs(r, 11, -18, 13, -16));
  EXPECT_EQ(OPK_InflateRect(&r, 1, 2, 3, 4), &r);
  EXPECT_TRUE(qvtest::RectIs(r, 10, -20, 16, -12));
  OPK_SetRect(&r, 9, 8, 1, 2);
  EXPECT_EQ(OPK_NormalizeRect(&r), &r);
  EXPECT_TRUE(qvtest::RectIs(r, 1, 2, 9, 8));
  EXPECT_EQ(OPK_SetRectEmpty(&r), &r);
  EXPECT_TRUE(qvtest::RectIs(r, 0, 0, 0, 0));
  // Sums wrap instead of overflowing.
  OPK_SetRect(&r, 0, 0, INT32_MAX, INT32_MAX);
  OPK_OffsetRect(&r, 1, 1);
  // Right and bottom pass INT32_MAX and come round to INT32_MIN, while left and top merely become
  // 1.
  EXPECT_TRUE(qvtest::RectIs(r, 1, 1, INT32_MIN, INT32_MIN));
  EXPECT_EQ(OPK_SetRect(nullptr, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(OPK_SetRectEmpty(nullptr), nullptr);
  EXPECT_EQ(OPK_OffsetRect(nullptr, 1, 1), nullptr);
  EXPECT_EQ(OPK_InflateRect(nullptr, 1, 1, 1, 1), nullptr);
  EXPECT_EQ(OPK_NormalizeRect(nullptr), nullptr);
}

TEST(Rect, CornersAndCentre) {
  // The x edges add up to the odd negative number -3, which tells rounding down from rounding
  // toward zero. The y edges add up to 1, which halves to 0 either way.
  const MRECT r = {-3, -3, 0, 4};
  MPOINT p;
  EXPECT_EQ(OPK_RectTopLeft(&p, &r), &p);
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, -3);
  OPK_RectBottomRight(&p, &r);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 4);
  OPK_RectCenterPoint(&p, &r);
  EXPECT_EQ(p.x, -2) << "halved by an arithmetic shift";
  EXPECT_EQ(p.y, 0);
  // The x edges add up to more than 32 bits can hold, so the centre is right only if the sum is
  // made in a wider type.
  const MRECT big = {INT32_MAX - 2, 0, INT32_MAX, 2};
  OPK_RectCenterPoint(&p, &big);
  EXPECT_EQ(p.x, INT32_MAX - 1);
  // The three functions share one signature, so a single loop covers their handling of null.
  for (auto f : {OPK_RectTopLeft, OPK_RectBottomRight, OPK_RectCenterPoint}) {
    p = {5, 5};
    EXPECT_EQ(f(&p, nullptr), &p);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(p.y, -1);
    EXPECT_EQ(f(nullptr, &r), nullptr);
  }
}

TEST(Rect, IntersectUnionEqual) {
  // The second and third pairs share an edge and the last pair lies apart. None of them meets, yet
  // their union is still the box around both, gap included.
  struct Case {
    MRECT a, b;
    MBool meets;
    MRECT inter;
    MRECT uni;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, {0, 0, 0, 0}, {0, 0, 20, 10}},  // touching
      {{0, 0, 10, 10}, {0, 10, 10, 20}, 0, {0, 0, 0, 0}, {0, 0, 10, 20}},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, 1, {2, 2, 3, 3}, {0, 0, 10, 10}},
      {{0, 0, 1, 1}, {50, 50, 60, 60}, 0, {0, 0, 0, 0}, {0, 0, 60, 60}},
  };
  for (const Case &c : cases) {
    // Preset to sevens, so a row that expects zeros shows that a failed intersection clears the
    // result.
    MRECT out = {7, 7, 7, 7};
    EXPECT_EQ(OPK_IntersectRect(&out, &c.a, &c.b), c.meets);
    EXPECT_TRUE(qvtest::RectIs(out, c.inter.left, c.inter.top, c.inter.right, c.inter.bottom));
    EXPECT_EQ(OPK_UnionRect(&out, &c.a, &c.b), MTRUE);
    EXPECT_TRUE(qvtest::RectIs(out, c.uni.left, c.uni.top, c.uni.right, c.uni.bottom));
  }
  // Two empty rectangles at the same place are the case where the union fails too; it then clears
  // its output like the intersection.
  const MRECT e = {0, 0, 0, 0};
  MRECT out = {7, 7, 7, 7};
  EXPECT_EQ(OPK_UnionRect(&out, &e, &e), MFALSE);
  EXPECT_TRUE(qvtest::RectIs(out, 0, 0, 0, 0));
  EXPECT_EQ(OPK_IntersectRect(&out, nullptr, &e), MFALSE);
  EXPECT_EQ(OPK_UnionRect(nullptr, &e, &e), MFALSE);

  const MRECT a = {1, 2, 3, 4}, same = {1, 2, 3, 4};
  EXPECT_EQ(OPK_EqualRect(&a, &same), MTRUE);
  // Each variant differs from the original in one field, so a comparison that skipped a field
  // would be caught.
  for (MRECT b : {MRECT{0, 2, 3, 4}, MRECT{1, 0, 3, 4}, MRECT{1, 2, 0, 4}, MRECT{1, 2, 3, 0}}) {
    EXPECT_EQ(OPK_EqualRect(&a, &b), MFALSE);
  }
  EXPECT_EQ(OPK_EqualRect(&a, nullptr), MFALSE);
  // Two null pointers do not count as equal.
  EXPECT_EQ(OPK_EqualRect(nullptr, nullptr), MFALSE);
}

TEST(Point, SetOffsetEqual) {
  MPOINT p;
  // The offset undoes the position exactly, from 3, -4 back to the origin, which the equality
  // checks below depend on.
  EXPECT_EQ(OPK_PointSet(&p, 3, -4), &p);
  EXPECT_EQ(OPK_PointOffset(&p, -3, 4), &p);
  EXPECT_EQ(OPK_PointIsEqual(&p, 0, 0), MTRUE);
  EXPECT_EQ(OPK_PointIsEqual(&p, 0, 1), MFALSE);
  EXPECT_EQ(OPK_PointIsEqual(nullptr, 0, 0), MFALSE);
  EXPECT_EQ(OPK_PointSet(nullptr, 1, 1), nullptr);
  EXPECT_EQ(OPK_PointOffset(nullptr, 1, 1), nullptr);
}

}  // namespace
