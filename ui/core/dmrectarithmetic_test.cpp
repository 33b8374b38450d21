/*
 * Checks the cell allocator from outside, by the rectangles and results it returns, and from
 * inside, by reading its cell map directly. Fixed examples show the rounding to cells and the
 * reuse of freed space, and bad arguments must be refused without side effects. A random run then
 * compares each position and the map with a simple search written separately here. The last test
 * makes allocations fail one after the other and expects neither a half-built allocator nor marked
 * cells.
 */
#include "ui/core/dmrectarithmetic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "rect_assert.h"

namespace {

// Owns one allocator for the length of a scope, so the tests need no cleanup of their own. It must
// not be copied, because both copies would destroy the same allocator.
struct Allocator {
  DMRectArithmetic *ra = nullptr;
  Allocator(MInt32 w, MInt32 h) {
    const DMRACreateParam p = {nullptr, w, h};
    EXPECT_EQ(DMRA_Create(&p, &ra), 0u);
  }
  ~Allocator() { DMRA_Destroy(ra); }
  MRESULT Insert(MInt32 w, MInt32 h, MRECT *r = nullptr, DMLINode **node = nullptr) {
    MRECT rr;
    DMLINode *n = nullptr;
    // Locals stand in for results the caller does not want, since a null rectangle or handle is
    // refused.
    const MRESULT res = DMRA_InsertRect(ra, w, h, r ? r : &rr, node ? node : &n);
    return res;
  }
};

TEST(DmraTest, PlacesAtTheFirstFreeCellPosition) {
  {
    Allocator a(16, 16);
    MRECT r;
    EXPECT_EQ(a.Insert(16, 16, &r), 0u);
    EXPECT_TRUE(qvtest::RectIs(r, {0, 0, 16, 16}));
    // The area is a single cell and it is taken, so even one pixel finds no room.
    EXPECT_EQ(a.Insert(1, 1), (MRESULT)DMRA_ERR_NO_ROOM);
  }
  {
    Allocator a(64, 64);
    MRECT r;
    EXPECT_EQ(a.Insert(17, 3, &r), 0u);  // two cells across, its own width
    EXPECT_TRUE(qvtest::RectIs(r, {0, 0, 17, 3}));
    // A sum of 2 over three cells shows that the 17 pixels took two cells and left the third free.
    EXPECT_EQ(a.ra->cells[0] + a.ra->cells[1] + a.ra->cells[2], 2);
  }
  {
    Allocator a(64, 64);
    MRECT r1, r2, r3;
    DMLINode *n1 = nullptr;
    EXPECT_EQ(a.Insert(32, 16, &r1, &n1), 0u);
    EXPECT_EQ(a.Insert(16, 16, &r2), 0u);
    // Needs three cells in a row, but the first row has only its last one free, so it goes to the
    // second row.
    EXPECT_EQ(a.Insert(48, 16, &r3), 0u);
    EXPECT_TRUE(qvtest::RectIs(r2, {32, 0, 48, 16}));
    EXPECT_TRUE(qvtest::RectIs(r3, {0, 16, 48, 32}));
    // The freed cells are found again by the next placement that fits there.
    EXPECT_EQ(DMRA_RemoveRect(a.ra, n1), 0u);
    MRECT r4;
    EXPECT_EQ(a.Insert(20, 10, &r4), 0u);
    EXPECT_TRUE(qvtest::RectIs(r4, {0, 0, 20, 10}));
    EXPECT_EQ(DMRA_RemoveAll(a.ra), 0u);
    EXPECT_EQ(DMLI_Size(a.ra->placements), 0u);
    MRECT r5;
    // Fits only if RemoveAll freed each of the 16 cells.
    EXPECT_EQ(a.Insert(64, 64, &r5), 0u);
    EXPECT_TRUE(qvtest::RectIs(r5, {0, 0, 64, 64}));
  }
}

TEST(DmraTest, RefusesBadArguments) {
  DMRectArithmetic *ra = nullptr;
  const DMRACreateParam bad[] = {{nullptr, 0, 16}, {nullptr, 16, 0}, {nullptr, -1, 16}};
  for (const DMRACreateParam &p : bad) EXPECT_EQ(DMRA_Create(&p, &ra), 2u);
  EXPECT_EQ(DMRA_Create(nullptr, &ra), 2u);
  // Each side comes to 2^27 cells, 2^54 together, which is beyond a 32-bit size, so the result is
  // 4 and not 2.
  const DMRACreateParam huge = {nullptr, 0x7FFFFFFF, 0x7FFFFFFF};  // the grid cannot be had
  EXPECT_EQ(DMRA_Create(&huge, &ra), 4u);
  EXPECT_EQ(ra, nullptr);

  Allocator a(32, 32);
  MRECT r;
  DMLINode *n = nullptr;
  // The last two exceed the 32 pixel area by one in width and in height.
  const MInt32 sizes[][2] = {{0, 1}, {1, 0}, {-5, 4}, {33, 1}, {1, 33}};
  for (const auto &s : sizes) EXPECT_EQ(DMRA_InsertRect(a.ra, s[0], s[1], &r, &n), 2u);
  EXPECT_EQ(DMRA_InsertRect(nullptr, 1, 1, &r, &n), 2u);
  EXPECT_EQ(DMRA_InsertRect(a.ra, 1, 1, nullptr, &n), 2u);
  EXPECT_EQ(DMRA_InsertRect(a.ra, 1, 1, &r, nullptr), 2u);

  // A node of another allocator is refused and leaves both as they were.
  Allocator b(32, 32);
  DMLINode *foreign = nullptr;
  ASSERT_EQ(b.Insert(8, 8, nullptr, &foreign), 0u);
  EXPECT_EQ(DMRA_RemoveRect(a.ra, foreign), 2u);
  EXPECT_EQ(DMLI_Size(b.ra->placements), 1u);
  EXPECT_EQ(b.ra->cells[0], 1);
  EXPECT_EQ(DMRA_RemoveRect(a.ra, nullptr), 2u);
  EXPECT_EQ(DMRA_RemoveRect(nullptr, foreign), 2u);
  EXPECT_EQ(DMRA_RemoveAll(nullptr), 2u);
  DMRA_Destroy(nullptr);
}

// A brute-force first fit over a plain cell map: the allocator must agree on every position,
// every refusal and the whole map, through random insertions and removals.
TEST(DmraTest, AgreesWithABruteForceModel) {
  // The numbers are taken straight from the generator, whose output the standard fixes, so each
  // run repeats the same sequence.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    // Most sizes are no multiple of 16, so the last row and column of cells often reach past the
    // area: 200 pixels make 13 cells, or 208.
    const MInt32 w = 1 + (MInt32)(rng() % 200), h = 1 + (MInt32)(rng() % 200);
    Allocator a(w, h);
    const MInt32 gw = (w + 15) / 16, gh = (h + 15) / 16;
    std::vector<char> map((size_t)gw * gh, 0);
    // Keeps each placement's cells beside its handle, so the model can free them without asking
    // the allocator.
    struct Live {
      DMLINode *node;
      MInt32 x, y, cw, ch;
    };
    std::vector<Live> live;
    for (int step = 0; step < 300; step++) {
      if (!live.empty() && rng() % 3 == 0) {
        const size_t k = rng() % live.size();
        const Live l = live[k];
        ASSERT_EQ(DMRA_RemoveRect(a.ra, l.node), 0u);
        for (MInt32 y = l.y; y < l.y + l.ch; y++)
          for (MInt32 x = l.x; x < l.x + l.cw; x++) map[(size_t)y * gw + x] = 0;
        live.erase(live.begin() + (long)k);
      } else {
        // Sizes go up to the whole area, so refusals for lack of room come up as well as
        // placements.
        const MInt32 iw = 1 + (MInt32)(rng() % w), ih = 1 + (MInt32)(rng() % h);
        const MInt32 cw = (iw + 15) / 16, ch = (ih + 15) / 16;
        // Stays at -1 while nothing is found; the first hit ends both loops, which makes this the
        // first fit in reading order.
        MInt32 fx = -1, fy = -1;
        for (MInt32 y = 0; y + ch <= gh && fx < 0; y++)
          for (MInt32 x = 0; x + cw <= gw && fx < 0; x++) {
            bool free = true;
            for (MInt32 yy = y; yy < y + ch && free; yy++)
              for (MInt32 xx = x; xx < x + cw && free; xx++) free = !map[(size_t)yy * gw + xx];
            if (free) fx = x, fy = y;
          }
        MRECT r;
        DMLINode *node = nullptr;
        const MRESULT res = DMRA_InsertRect(a.ra, iw, ih, &r, &node);
        if (fx < 0) {
          ASSERT_EQ(res, (MRESULT)DMRA_ERR_NO_ROOM);
          continue;
        }
        ASSERT_EQ(res, 0u);
        ASSERT_TRUE(qvtest::RectIs(r, {fx * 16, fy * 16, fx * 16 + iw, fy * 16 + ih}));
        for (MInt32 y = fy; y < fy + ch; y++)
          for (MInt32 x = fx; x < fx + cw; x++) map[(size_t)y * gw + x] = 1;
        live.push_back({node, fx, fy, cw, ch});
      }
      // Comparing the whole map also finds cells marked or freed outside the rectangle concerned.
      ASSERT_EQ(0, memcmp(map.data(), a.ra->cells, map.size()));
    }
  }
}

TEST(DmraTest, AllocationFailureLeavesNothing) {
  // Fails the first allocation, then the second and so on, until DMRA_Create gets through; the
  // insertion is then tested on that allocator.
  for (MInt32 n = 1;; n++) {
    DMRectArithmetic *ra = nullptr;
    const DMRACreateParam p = {nullptr, 64, 64};
    QvTestFailAllocation(n);
    const MRESULT res = DMRA_Create(&p, &ra);
    if (res == 0) {
      QvTestFailAllocation(1);  // the placement record
      MRECT r;
      DMLINode *node = nullptr;
      EXPECT_EQ(DMRA_InsertRect(ra, 8, 8, &r, &node), 4u);
      QvTestFailAllocation(2);  // the list node
      EXPECT_EQ(DMRA_InsertRect(ra, 8, 8, &r, &node), 4u);
      QvTestFailAllocation(0);
      EXPECT_EQ(ra->cells[0], 0);  // nothing marked by the failed placements
      DMRA_Destroy(ra);
      break;
    }
    EXPECT_EQ(res, 4u);
    EXPECT_EQ(ra, nullptr);
  }
  QvTestFailAllocation(0);
}

}  // namespace
