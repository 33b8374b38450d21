/*
 * Exercises the static pool core through both the Qv functions and the MMem and QVUI wrappers over
 * it. Each fixed test formats a pool in an aligned local buffer, performs a short scripted run of
 * allocations, frees and resizes, then walks the pool's own words to compare tail and free list
 * with exact expected values. The random tests drive a pool and a separate bookkeeping model with
 * the same operations and require equal placement after each step. Refused calls are checked by
 * comparing the buffer byte for byte with a copy taken beforehand.
 */
#include "platform/qv_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvmem.h"

namespace {

// Block headers of 20 bytes leave 12 payload bytes in a one-unit block, and bookkeeping starts at
// word 1 of both headers, so this layout covers the nonzero word offsets that the two 16-byte
// layouts do not.
constexpr QvPoolLayout kEngineLayout = {20, 1, 20, 1, 0};

// Copies the word out because the pool lives in a byte array; reading it through an MDWord pointer
// would break the aliasing rules.
MDWord Word(const void *p) {
  MDWord v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One (index, count) link of the free list; the comparison lets whole lists be checked with
// EXPECT_EQ on vectors.
struct FreeBlock {
  MDWord index, count;
  bool operator==(const FreeBlock &o) const { return index == o.index && count == o.count; }
};

// Snapshot of a pool's bookkeeping, filled by Inspect from the real pool and by Model::State from
// the model, so the two can be compared field by field.
struct PoolState {
  MDWord tailIndex = 0, tailCount = 0;
  std::vector<FreeBlock> freeList;  // in list order
};

// Reads a pool through its header words and checks the free-list invariants: every link names
// a block whose header repeats the link, the list descends, no two free blocks touch, no free
// block touches the tail, and the tail runs to the last unit.
::testing::AssertionResult Inspect(const QvPoolLayout &l, MHandle pool, MDWord units,
                                   PoolState *out) {
  const MByte *p = static_cast<const MByte *>(pool);
  const MByte *hdr = p + 4 * l.headerWord;
  PoolState s;
  s.tailIndex = Word(hdr);
  s.tailCount = Word(hdr + 4);
  // Allocating and freeing only move units across the tail boundary, so this sum must stay at the
  // unit count fixed when the pool was created.
  if (s.tailIndex + s.tailCount != units) {
    return ::testing::AssertionFailure()
           << "tail " << s.tailIndex << "+" << s.tailCount << " does not end at unit " << units;
  }
  MDWord li = Word(hdr + 8), lc = Word(hdr + 12);
  MDWord above = s.tailIndex;  // the free units above the current block start here
  bool first = true;
  while (lc != 0) {
    // Bounds the walk on a damaged list: a pool of this many units cannot hold more free blocks
    // than units.
    if (s.freeList.size() > units) return ::testing::AssertionFailure() << "free list loops";
    const MByte *b = p + l.headerBytes + size_t(li) * kQvPoolUnit + 4 * l.blockWord;
    if (Word(b) != li || Word(b + 4) != lc) {
      return ::testing::AssertionFailure() << "link (" << li << "," << lc << ") but header ("
                                           << Word(b) << "," << Word(b + 4) << ")";
    }
    // Equality fails too, because a block ending exactly where the next one starts should have
    // been merged. With the tail at 8, {7,1} fails since 7 + 1 = 8, while {5,1} passes and then
    // limits the next block to end below 5.
    if (li + lc >= above) {
      return ::testing::AssertionFailure()
             << "block " << li << "+" << lc << (first ? " touches the tail" : " not below") << " ("
             << above << ")";
    }
    s.freeList.push_back({li, lc});
    above = li;
    first = false;
    li = Word(b + 8);
    lc = Word(b + 12);
  }
  // The end link must be the full pair 0, 0; a count of 0 with a leftover index means an unlink or
  // insert wrote only half of it.
  if (li != 0) return ::testing::AssertionFailure() << "list end mark with index " << li;
  if (out) *out = s;
  return ::testing::AssertionSuccess();
}

// Inverts the core's payload address formula. With 16-byte headers a payload 128 bytes into the
// pool gives (128 - 16 - 16) / 32 = unit 3. The division truncates, so the argument must be a
// payload start.
MDWord UnitOf(const QvPoolLayout &l, MHandle pool, const void *payload) {
  return MDWord((static_cast<const MByte *>(payload) - static_cast<const MByte *>(pool) -
                 l.headerBytes - l.blockBytes) /
                kQvPoolUnit);
}

// A 16-aligned buffer, with room for an offset.
struct Buffer {
  // The 64 extra bytes cover up to 15 lost to aligning the start plus the small offsets the tests
  // add.
  explicit Buffer(size_t n) : bytes(n + 64) {}
  MByte *At(size_t offset) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(bytes.data());
    // The outer modulo turns a full step of 16 into 0, so an already aligned vector is used from
    // its first byte. The result is stable across calls because the vector is not resized.
    return bytes.data() + ((16 - a % 16) % 16) + offset;
  }
  std::vector<MByte> bytes;
};

// The sizes sit on both sides of each limit. 19 rounds down to 16, which holds nothing beyond the
// header, so creation fails; 20 gives a valid pool with no units. 79 rounds to 76 and yields (76 -
// 16) / 32 = 1 unit, and 80 yields 2.
TEST(PoolCreate, SizesAndUnitCounts) {
  struct Case {
    MDWord size;
    bool made;
    MDWord units;
  } cases[] = {{0, false, 0}, {16, false, 0},        {19, false, 0}, {20, true, 0},
               {47, true, 0}, {48, true, 1},         {79, true, 1},  {80, true, 2},
               {81, true, 2}, {0x80000, true, 16383}};
  Buffer buf(0x80000);
  for (const Case &c : cases) {
    MHandle pool = MMemMgrCreate(buf.At(0), c.size);
    EXPECT_EQ(pool != nullptr, c.made) << c.size;
    if (pool) {
      EXPECT_EQ(pool, buf.At(0)) << "an aligned buffer keeps its start";
      EXPECT_EQ(QvPoolUnitCount(kQvPlatformPoolLayout, pool), c.units) << c.size;
      EXPECT_TRUE(Inspect(kQvPlatformPoolLayout, pool, c.units, nullptr));
    }
  }
  EXPECT_EQ(MMemMgrCreate(nullptr, 100), nullptr);
  EXPECT_EQ(QVUI_MMemMgrCreate(nullptr, 100), nullptr);
  EXPECT_EQ(QvPoolUnitCount(kQvUiPoolLayout, QVUI_MMemMgrCreate(buf.At(0), 0x80000)), 16383u);
  MMemMgrDestroy(nullptr);
  QVUI_MMemMgrDestroy(nullptr);
}

// Tries every start address modulo 16, since the header must be moved forward until header plus
// block header lands on an aligned payload.
TEST(PoolCreate, PayloadsAreAlignedForAnyType) {
  Buffer buf(4096);
  for (const QvPoolLayout *l : {&kQvPlatformPoolLayout, &kEngineLayout}) {
    for (size_t offset = 0; offset < 16; ++offset) {
      MHandle pool = QvPoolCreate(*l, buf.At(offset), 4000);
      ASSERT_NE(pool, nullptr);
      const size_t skip = static_cast<MByte *>(pool) - buf.At(offset);
      EXPECT_LT(skip, kQvPoolAlign);
      // Bytes skipped at the front come off the usable size before rounding. For the engine layout
      // at offset 0 with 16-byte alignment, 8 are skipped and (3992 - 20) / 32 = 124 units remain.
      EXPECT_EQ(QvPoolUnitCount(*l, pool), (((4000 - skip) & ~size_t(3)) - l->headerBytes) / 32);
      for (int k = 0; k < 5; ++k) {
        // Sizes 1, 41, 81, 121 and 161 take 1, 2, 4, 5 and 6 units, so alignment is checked on
        // blocks starting at varied units.
        void *p = QvPoolAlloc(*l, pool, 1 + 40 * k);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kQvPoolAlign, 0u) << offset;
      }
    }
  }
#if defined(__arm__)
  // The 32-bit target keeps the 4-byte alignment: a 4-aligned buffer is used from its start.
  static_assert(sizeof(void *) == 4, "armhf has 32-bit pointers");
  static_assert(kQvPoolAlign == 4, "armhf pools are 4-aligned");
  EXPECT_EQ(MMemMgrCreate(buf.At(4), 48), buf.At(4));
  // Moving from offset 5 to 8 costs 3 bytes, which leaves 48 of the 51: one header and one unit.
  EXPECT_EQ(MMemMgrCreate(buf.At(5), 51), buf.At(8));
  EXPECT_EQ(QvPoolUnitCount(kQvPlatformPoolLayout, MMemMgrCreate(buf.At(4), 48)), 1u);
#else
  EXPECT_EQ(kQvPoolAlign, alignof(std::max_align_t));
#endif
}

// 48 bytes are a 16-byte pool header plus one unit, and 16 payload bytes with their block header
// fill that unit exactly.
TEST(PoolAlloc, OneUnitPoolServesOneBlockAndReusesIt) {
  Buffer buf(48);
  MHandle pool = MMemMgrCreate(buf.At(0), 48);
  void *a = MMemAllocStatic(pool, 16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(MMemAllocStatic(pool, 16), nullptr);
  MMemFreeStatic(pool, a);
  EXPECT_EQ(MMemAllocStatic(pool, 16), a);
  EXPECT_EQ(MMemAllocStatic(nullptr, 16), nullptr);
  EXPECT_EQ(MMemAllocStatic(pool, 0), nullptr);
}

TEST(PoolAlloc, UnitsPerRequest) {
  // Boundaries of (size + 16 + 31) / 32: 16 gives 63 / 32 = 1 and 17 gives 64 / 32 = 2. The last
  // case passes because this layout has no cap.
  struct Case {
    MDWord size, units;
  } cases[] = {{1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}, {10239, 321}, {10240, 321}};
  Buffer buf(0x10000);
  for (const Case &c : cases) {
    // Formatting a new pool for each case makes the tail index equal to the units taken by that
    // single request.
    MHandle pool = MMemMgrCreate(buf.At(0), 0x10000);
    ASSERT_NE(MMemAllocStatic(pool, c.size), nullptr);
    PoolState s;
    ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, 2047, &s));
    EXPECT_EQ(s.tailIndex, c.units) << c.size;
  }
}

TEST(PoolAlloc, RefusesSizesThatOverflowOrExceedThePool) {
  Buffer buf(4096);
  MHandle pool = MMemMgrCreate(buf.At(0), 4096);
  const std::vector<MByte> before(buf.At(0), buf.At(4096));
  // The pool has 127 units. 127 * 32 - 15 needs 128, one too many. From 0xFFFFFFD1 up, adding 47
  // would wrap in 32 bits: 0xFFFFFFFF would become 46 and look like a one-unit request, so the sum
  // must be made in 64 bits.
  for (MDWord size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFE0u, 127 * 32 - 15u, 0xFFFFFFD1u,
                      0xFFFFFFD0u, 0x80000000u, 4096u}) {
    EXPECT_EQ(MMemAllocStatic(pool, size), nullptr) << size;
  }
  EXPECT_EQ(std::vector<MByte>(buf.At(0), buf.At(4096)), before) << "the pool is unchanged";
  EXPECT_NE(MMemAllocStatic(pool, 127 * 32 - 16), nullptr) << "the whole pool in one block";
}

TEST(PoolAlloc, UiPoolRefuses10240BytesAndServes10239) {
  Buffer buf(0x80000);
  MHandle pool = QVUI_MMemMgrCreate(buf.At(0), 0x80000);
  ASSERT_NE(pool, nullptr);
  // There is ample room for this request, so only the cap can refuse it.
  EXPECT_EQ(QVUI_MMemAllocStatic(pool, 10240), nullptr);
  EXPECT_EQ(QVUI_MMemAllocStatic(pool, 0xFFFFFFFF), nullptr);
  void *p = QVUI_MMemAllocStatic(pool, 10239);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 10239);
  EXPECT_EQ(QVUI_MMemReallocStatic(pool, p, 10240), nullptr) << "the cap holds for realloc";
  // The refused realloc left p valid, so it can still be resized. Going from 321 units to 4
  // happens in place and hands 317 units back to the tail.
  void *q = QVUI_MMemReallocStatic(pool, p, 100);
  EXPECT_EQ(q, p);
  EXPECT_EQ(static_cast<MByte *>(q)[99], 0x5A);
  QVUI_MMemFreeStatic(pool, q);
  PoolState s;
  ASSERT_TRUE(Inspect(kQvUiPoolLayout, pool, 16383, &s));
  EXPECT_EQ(s.tailIndex, 0u);
  // The platform pool has no cap.
  MHandle plain = MMemMgrCreate(buf.At(0), 0x80000);
  // Creating again over the same buffer simply rewrites the bookkeeping words, so the earlier pool
  // needs no cleanup.
  EXPECT_NE(MMemAllocStatic(plain, 10240), nullptr);
}

TEST(PoolAlloc, RequestThatFitsNowhereLeavesThePoolUnchanged) {
  Buffer buf(32 * 9 + 16);
  MHandle pool = MMemMgrCreate(buf.At(0), 32 * 9 + 16);  // 9 units
  void *p[9];
  // Nine one-unit blocks use up the tail, so p[k] sits at unit k and the frees below shape the
  // pool exactly.
  for (auto &b : p) b = MMemAllocStatic(pool, 16);
  MMemFreeStatic(pool, p[1]);
  MMemFreeStatic(pool, p[2]);  // free: {1,2}
  MMemFreeStatic(pool, p[5]);  // free: {5,1}
  MMemFreeStatic(pool, p[8]);  // tail: {8,1}
  const std::vector<MByte> before(buf.At(0), buf.At(32 * 9 + 16));
  // Four units are free in total, but the longest run is two, so a three-unit request must fail.
  EXPECT_EQ(MMemAllocStatic(pool, 80), nullptr);  // 3 units
  EXPECT_EQ(std::vector<MByte>(buf.At(0), buf.At(32 * 9 + 16)), before);
  // Tail first, then the highest free block that fits, split from its lower end.
  EXPECT_EQ(MMemAllocStatic(pool, 16), p[8]);
  EXPECT_EQ(MMemAllocStatic(pool, 16), p[5]);
  // Only {1,2} is left; its lower unit is handed out and unit 2 stays behind as the remainder.
  EXPECT_EQ(MMemAllocStatic(pool, 16), p[1]);
  PoolState s;
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, 9, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{2, 1}}));
}

TEST(PoolFree, MergesWithTheTailAndNeighbours) {
  Buffer buf(0x1000);
  MHandle pool = MMemMgrCreate(buf.At(0), 0x1000);
  const MDWord units = QvPoolUnitCount(kQvPlatformPoolLayout, pool);
  PoolState s;

  // The most recent block goes back to the tail.
  void *a = MMemAllocStatic(pool, 40);
  // The block ends at the tail index, so it is absorbed by the tail instead of entering the free
  // list.
  MMemFreeStatic(pool, a);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
  EXPECT_TRUE(s.freeList.empty());

  // Freeing from the lowest address up grows one free block; the last free empties the list.
  void *b[4];
  for (auto &x : b) x = MMemAllocStatic(pool, 16);
  for (int k = 0; k < 3; ++k) {
    MMemFreeStatic(pool, b[k]);
    ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
    EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{0, MDWord(k + 1)}}));
  }
  // Unit 3 joins the tail, which then reaches down to the free block {0,3} and must absorb it in
  // the same call; otherwise a free block would touch the tail.
  MMemFreeStatic(pool, b[3]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
  EXPECT_TRUE(s.freeList.empty());

  // Three blocks: free the first, then the third (joins the tail), then the second.
  void *c[3];
  for (auto &x : c) x = MMemAllocStatic(pool, 30);
  MMemFreeStatic(pool, c[0]);
  // The tail moves down to 4 but {0,2} ends at 2, so the block in between keeps them apart until
  // it is freed as well.
  MMemFreeStatic(pool, c[2]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{0, 2}}));
  EXPECT_EQ(s.tailIndex, 4u);
  MMemFreeStatic(pool, c[1]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
  EXPECT_TRUE(s.freeList.empty());

  // Between two free blocks: all three become one, in the place of the lower one.
  void *d[5];
  for (auto &x : d) x = MMemAllocStatic(pool, 16);
  MMemFreeStatic(pool, d[3]);
  MMemFreeStatic(pool, d[1]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{3, 1}, {1, 1}}));
  // Unit 2 closes the gap: 1 + 1 + 1 = 3 units starting at 1, and the list shrinks from two
  // entries to one.
  MMemFreeStatic(pool, d[2]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{1, 3}}));
  // Merges only with the free block above, so the link that named unit 1 must now name unit 0.
  MMemFreeStatic(pool, d[0]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{0, 4}}));
  MMemFreeStatic(pool, nullptr);
  // With a null pool nothing is freed and d[4] stays allocated, which is why the next line can
  // still free it.
  MMemFreeStatic(nullptr, d[4]);
  MMemFreeStatic(pool, d[4]);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
}

TEST(PoolFree, DoubleFreeAndForeignPointersAreIgnored) {
  Buffer buf(0x1000);
  MHandle pool = MMemMgrCreate(buf.At(0), 0x1000);
  const MDWord units = QvPoolUnitCount(kQvPlatformPoolLayout, pool);
  void *p[4];
  for (auto &x : p) x = MMemAllocStatic(pool, 16);
  // As the last list entry this block has a next pair of 0, 0, just like an allocated one, so only
  // a walk of the free list can tell that it is free.
  MMemFreeStatic(pool, p[1]);  // standalone free block, last in the list
  MMemFreeStatic(pool, p[2]);  // merged into p[1]'s block: header cleared
  const std::vector<MByte> before(buf.At(0), buf.At(0x1000));
  int onStack = 0;
  // Each entry fails a different way: p[1] overlaps a free block, p[2] has a cleared header, p[0]
  // + 4 is off the unit grid, p[3] + 32 is the first tail unit, the buffer start lies below the
  // first payload, and the address 16 bytes before the end is half a unit off.
  void *bogus[] = {p[1],
                   p[2],
                   static_cast<MByte *>(p[0]) + 4,
                   static_cast<MByte *>(p[3]) + 32,
                   buf.At(0),
                   buf.At(0x1000 - 16),
                   &onStack};
  for (void *b : bogus) {
    MMemFreeStatic(pool, b);
    EXPECT_EQ(MMemReallocStatic(pool, b, 100), nullptr);
    // 100 bytes need 4 units and 1 byte needs 1, so the refusal is tested for requests that would
    // grow and that would shrink p[1]'s stale two-unit block.
    EXPECT_EQ(MMemReallocStatic(pool, b, 1), nullptr);
  }
  EXPECT_EQ(std::vector<MByte>(buf.At(0), buf.At(0x1000)), before);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, nullptr));
  EXPECT_TRUE(QvPoolContains(kQvPlatformPoolLayout, pool, p[0]));
  EXPECT_FALSE(QvPoolContains(kQvPlatformPoolLayout, pool, &onStack));
  // 127 units end 16 bytes before the end of the buffer, so this address is past the last unit.
  EXPECT_FALSE(QvPoolContains(kQvPlatformPoolLayout, pool, buf.At(0x1000)));
  EXPECT_FALSE(QvPoolContains(kQvPlatformPoolLayout, nullptr, p[0]));
}

TEST(PoolRealloc, GrowCopiesThePayloadAndShrinkFreesTheRest) {
  Buffer buf(0x1000);
  MHandle pool = MMemMgrCreate(buf.At(0), 0x1000);
  const MDWord units = QvPoolUnitCount(kQvPlatformPoolLayout, pool);
  PoolState s;

  MByte *a = static_cast<MByte *>(MMemAllocStatic(pool, 48));  // 2 units
  void *guard = MMemAllocStatic(pool, 16);                     // keeps a away from the tail
  for (int k = 0; k < 48; ++k) a[k] = MByte(k + 1);
  EXPECT_EQ(MMemReallocStatic(pool, a, 40), a) << "the same unit count keeps the block";
  // The new block takes units 3 to 9 before units 0 and 1 are released. The copy covers the old
  // block's full capacity, 2 * 32 - 16 = 48 bytes.
  MByte *g = static_cast<MByte *>(MMemReallocStatic(pool, a, 200));  // 7 units, from the tail
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, a);
  for (int k = 0; k < 48; ++k) ASSERT_EQ(g[k], k + 1);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{0, 2}}));

  // Shrink 7 units to 1 with the tail right after: 6 units join the tail.
  EXPECT_EQ(MMemReallocStatic(pool, g, 10), g);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 4u);
  EXPECT_EQ(g[9], 10);

  // Shrink 4 units to 1 next to a free block above: the 3 units merge with it.
  MMemFreeStatic(pool, g);                                      // tail back to 3
  MByte *f = static_cast<MByte *>(MMemAllocStatic(pool, 100));  // units 3..6
  void *h = MMemAllocStatic(pool, 16);                          // unit 7
  // Holds unit 8 so that freeing unit 7 makes a list entry instead of joining the tail.
  void *tail = MMemAllocStatic(pool, 16);                       // unit 8
  MMemFreeStatic(pool, h);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{7, 1}, {0, 2}}));
  // The spare units 4 to 6 end where the free block {7,1} begins, which gives {4,4}.
  EXPECT_EQ(MMemReallocStatic(pool, f, 16), f);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{4, 4}, {0, 2}}));

  // A growth that fits nowhere fails and keeps the block.
  EXPECT_EQ(MMemReallocStatic(pool, f, 0x1000), nullptr);
  EXPECT_EQ(MMemReallocStatic(pool, f, 0), nullptr);
  EXPECT_EQ(MMemReallocStatic(nullptr, f, 10), nullptr);
  EXPECT_EQ(MMemReallocStatic(pool, nullptr, 10), nullptr);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.freeList, (std::vector<FreeBlock>{{4, 4}, {0, 2}}));
  MMemFreeStatic(pool, f);
  MMemFreeStatic(pool, guard);
  // The two frees before this one have joined units 0 to 7 into one block, so releasing unit 8
  // lets the tail absorb everything.
  MMemFreeStatic(pool, tail);
  ASSERT_TRUE(Inspect(kQvPlatformPoolLayout, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
}

TEST(PoolLayout, EngineLayoutUses20ByteHeadersAndLeavesWordZeroAlone) {
  Buffer buf(256);
  // The fill pattern makes any write to a word that belongs to the caller visible.
  std::memset(buf.At(0), 0xEE, 256);
  // With 16-byte alignment the start must be 8 past a boundary, since 8 + 20 + 20 = 48; then no
  // byte is skipped and 52 bytes give exactly one unit.
  MHandle pool = QvPoolCreate(kEngineLayout, buf.At(0) + (kQvPoolAlign == 4 ? 0 : 8), 52);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(Word(pool), 0xEEEEEEEEu) << "word 0 of the pool header belongs to the caller";
  EXPECT_EQ(QvPoolUnitCount(kEngineLayout, pool), 1u);
  // 13 + 20 + 31 = 64 makes two units, while 12 bytes give 63 and fit in one.
  EXPECT_EQ(QvPoolAlloc(kEngineLayout, pool, 13), nullptr);
  MByte *p = static_cast<MByte *>(QvPoolAlloc(kEngineLayout, pool, 12));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, static_cast<MByte *>(pool) + 40);
  EXPECT_EQ(Word(p - 20), 0xEEEEEEEEu) << "word 0 of the block header is never written";
  EXPECT_EQ(Word(p - 16), 0u);
  EXPECT_EQ(Word(p - 12), 1u);
  QvPoolFree(kEngineLayout, pool, p);
  EXPECT_TRUE(Inspect(kEngineLayout, pool, 1, nullptr));
  EXPECT_EQ(QvPoolAlloc(kEngineLayout, pool, 12), p);
}

TEST(PoolHook, InjectedFailureLeavesThePoolUnchanged) {
  Buffer buf(0x400);
  MHandle pool = MMemMgrCreate(buf.At(0), 0x400);
  void *a = MMemAllocStatic(pool, 16);
  const std::vector<MByte> before(buf.At(0), buf.At(0x400));
  // The heap allocation below counts as the first and the pool realloc as the second, so the
  // failure lands in the realloc. A final count of 2 also shows that the wrapper does not count
  // the same call again.
  QvTestFailAllocation(2);
  void *heap = MMemAlloc(nullptr, 8);
  EXPECT_NE(heap, nullptr);
  MMemFree(nullptr, heap);
  EXPECT_EQ(MMemReallocStatic(pool, a, 100), nullptr);
  EXPECT_EQ(QvTestAllocationCount(), 2);
  EXPECT_EQ(std::vector<MByte>(buf.At(0), buf.At(0x400)), before);
  // Counting is expected to restart here, so 1 means the very next allocation.
  QvTestFailAllocation(1);
  EXPECT_EQ(MMemAllocStatic(pool, 16), nullptr);
  EXPECT_NE(MMemAllocStatic(pool, 16), nullptr) << "only the n-th allocation fails";
  QvTestFailAllocation(0);
}

// A reference model: free units as a coalesced interval map plus the tail; allocation takes the
// tail first, then the highest free interval that is large enough, from its lower end.
class Model {
 public:
  explicit Model(MDWord units) : units_(units) {}
  // Returns the first unit of the block or -1. The 64-bit result keeps -1 distinct from every
  // MDWord index.
  int64_t Alloc(MDWord n) {
    if (units_ - tail_ >= n) {
      tail_ += n;
      return tail_ - n;
    }
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) {
      if (it->second >= n) {
        // Start and count are copied first because erasing the entry invalidates the iterator.
        // Taking 1 unit from {1,2} returns 1 and stores {2,1}.
        const MDWord i = it->first, c = it->second;
        free_.erase(i);
        if (c > n) free_[i + n] = c - n;
        return i;
      }
    }
    return -1;
  }
  // Merges below, then above, and tests the tail last, so an interval grown by its neighbours can
  // still join the tail. With {0,3} free and the tail at 4, freeing unit 3 gives {0,4}, which ends
  // at 4 and moves the tail to 0. The caller must pass a block that is really allocated.
  void Free(MDWord i, MDWord n) {
    auto next = free_.lower_bound(i);
    if (next != free_.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == i) {
        i = prev->first;
        n += prev->second;
        free_.erase(prev);
      }
    }
    if (next != free_.end() && i + n == next->first) {
      n += next->second;
      free_.erase(next);
    }
    if (i + n == tail_) {
      tail_ = i;
    } else {
      free_[i] = n;
    }
  }
  PoolState State() const {
    PoolState s;
    s.tailIndex = tail_;
    s.tailCount = units_ - tail_;
    // The map ascends by start unit, so walking it backwards gives the pool's list order.
    for (auto it = free_.rbegin(); it != free_.rend(); ++it)
      s.freeList.push_back({it->first, it->second});
    return s;
  }

 private:
  MDWord units_, tail_ = 0;
  std::map<MDWord, MDWord> free_;
};

// Runs one seeded sequence on pool and model. The values come straight from mt19937, whose output
// the standard fixes, so a failing step can be reproduced from its seed.
void RandomRun(const QvPoolLayout &l, MDWord bufferSize, uint32_t seed, int steps) {
  Buffer buf(bufferSize);
  MHandle pool = QvPoolCreate(l, buf.At(0), bufferSize);
  ASSERT_NE(pool, nullptr);
  const MDWord units = QvPoolUnitCount(l, pool);
  Model model(units);
  // A block the test holds: size counts the leading bytes known to carry the pattern, which may be
  // fewer than were last requested, and fill is the value of byte 0.
  struct Live {
    MByte *p;
    MDWord size, units;
    MByte fill;
  };
  std::vector<Live> live;
  std::mt19937 rng(seed);
  auto units_for = [&](MDWord s) { return (s + l.blockBytes + 31) / 32; };
  // About 70% of requests are at most 64 bytes, which keeps the pool fragmented, and about 5% may
  // reach a third of the buffer, which provokes refusals.
  auto pick_size = [&]() -> MDWord {
    const uint32_t r = rng() % 100;
    if (r < 70) return 1 + rng() % 64;
    if (r < 95) return 1 + rng() % 600;
    return 1 + rng() % (bufferSize / 3);
  };
  auto verify = [&](const Live &b) {
    for (MDWord k = 0; k < b.size; ++k) {
      if (b.p[k] != MByte(b.fill + k)) {
        // Reports without ASSERT, because a fatal assertion needs a void function and this lambda
        // returns a result.
        ADD_FAILURE() << "payload damaged at unit " << UnitOf(l, pool, b.p) << " byte " << k;
        return false;
      }
    }
    return true;
  };
  MByte nextFill = 1;
  for (int step = 0; step < steps; ++step) {
    // Half the steps allocate, three in ten free and two in ten resize; with no live block the
    // step must allocate.
    const uint32_t op = rng() % 10;
    if (op < 5 || live.empty()) {
      const MDWord size = pick_size();
      MByte *p = static_cast<MByte *>(QvPoolAlloc(l, pool, size));
      const int64_t expect = model.Alloc(units_for(size));
      if (expect < 0) {
        ASSERT_EQ(p, nullptr) << "step " << step;
      } else {
        ASSERT_NE(p, nullptr) << "step " << step;
        // Equal success is not enough: the block must also start at the unit the model predicts.
        ASSERT_EQ(UnitOf(l, pool, p), MDWord(expect)) << "step " << step;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % kQvPoolAlign, 0u);
        Live b{p, size, units_for(size), nextFill++};
        for (MDWord k = 0; k < size; ++k) p[k] = MByte(b.fill + k);
        live.push_back(b);
      }
    } else if (op < 8) {
      const size_t k = rng() % live.size();
      ASSERT_TRUE(verify(live[k]));
      QvPoolFree(l, pool, live[k].p);
      model.Free(UnitOf(l, pool, live[k].p), live[k].units);
      // Fills the gap with the last entry, which avoids shifting the vector; the order of live
      // blocks does not matter.
      live[k] = live.back();
      live.pop_back();
    } else {
      const size_t k = rng() % live.size();
      Live &b = live[k];
      ASSERT_TRUE(verify(b));
      const MDWord size = pick_size();
      MDWord n2 = units_for(size);
      MByte *q = static_cast<MByte *>(QvPoolRealloc(l, pool, b.p, size));
      // b.p still names the old block here, and the model needs its unit in both the shrinking and
      // the growing case.
      const MDWord i = UnitOf(l, pool, b.p);
      if (n2 == b.units) {
        ASSERT_EQ(q, b.p);
      } else if (n2 < b.units) {
        ASSERT_EQ(q, b.p);
        model.Free(i + n2, b.units - n2);
      } else {
        // Allocates before freeing, as the pool does. In the other order the model could place the
        // new block over the old one's units.
        const int64_t expect = model.Alloc(n2);
        if (expect < 0) {
          ASSERT_EQ(q, nullptr);
          // A refused growth keeps the old block, so its pointer and unit count are restored
          // before the record is updated.
          q = b.p;
          n2 = b.units;
        } else {
          ASSERT_NE(q, nullptr);
          ASSERT_EQ(UnitOf(l, pool, q), MDWord(expect));
          model.Free(i, b.units);
        }
      }
      // Growing from 40 to 200 bytes leaves only 40 with the pattern, and shrinking from 200 to 10
      // leaves 10. A block that neither moved nor changed its unit count keeps all its bytes, so
      // its size stays.
      if (q != b.p || n2 != b.units) b.size = std::min(size, b.size);
      b.p = q;
      b.units = n2;
      ASSERT_TRUE(verify(b));
    }
    PoolState s;
    // Checking after every step ties a broken invariant to the operation that caused it.
    ASSERT_TRUE(Inspect(l, pool, units, &s)) << "step " << step;
    const PoolState m = model.State();
    ASSERT_EQ(s.tailIndex, m.tailIndex) << "step " << step;
    ASSERT_EQ(s.freeList, m.freeList) << "step " << step;
    // Reading every live payload is costly, so this sweep for damage to blocks the step did not
    // touch runs only now and then.
    if (step % 256 == 0) {
      for (const Live &b : live) ASSERT_TRUE(verify(b));
    }
  }
  // Releasing all blocks in arbitrary order must merge the pool back into one tail, whatever state
  // the run ended in.
  for (const Live &b : live) QvPoolFree(l, pool, b.p);
  PoolState s;
  ASSERT_TRUE(Inspect(l, pool, units, &s));
  EXPECT_EQ(s.tailIndex, 0u);
  EXPECT_TRUE(s.freeList.empty());
}

TEST(PoolRandom, PlatformLayoutMatchesTheModel) {
  RandomRun(kQvPlatformPoolLayout, 0x8000, 1u, 60000);
  // 255 units instead of 1023, so the pool fills sooner and searches the free list more often.
  RandomRun(kQvPlatformPoolLayout, 0x2000, 2u, 30000);
}

TEST(PoolRandom, UiAndEngineLayoutsMatchTheModel) {
  // The largest size drawn is 0x4000 / 3 = 5461 bytes, below this layout's cap, so the model needs
  // no notion of a cap.
  RandomRun(kQvUiPoolLayout, 0x4000, 3u, 30000);
  RandomRun(kEngineLayout, 0x4000, 4u, 30000);
}

}  // namespace
