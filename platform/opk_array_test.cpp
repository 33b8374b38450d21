/*
 * Tests the growable array of fixed-size elements through its creation, growth, editing, lookup
 * and error paths. Most tests build an owned array with Make, load it with Fill and compare the
 * whole of Contents with an expected list, so a stray shift or leftover element shows up at once.
 * Storage size is measured by Capacity, which leans on the allocation hook. That hook is state
 * shared by the tests: QvTestFailAllocation(1) makes the next allocation fail, and it has to be
 * set back to 0 before ordinary calls resume, or the failure would hit whichever allocation comes
 * next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/qv_pool.h"
#include "platform/qv_testhooks.h"
#include "qvui/opk.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

// The result of the destroy call is dropped here, so the test that checks it holds a raw pointer
// instead. unique_ptr does not call its deleter for a null pointer.
struct ArrayDeleter {
  void operator()(OPK_DArray *a) const { OPK_DArrayDestroy(a); }
};
using Array = std::unique_ptr<OPK_DArray, ArrayDeleter>;

// The check is an EXPECT because the ASSERT macros return without a value and so cannot be used in
// a function that returns one. The default element size of 4 matches MInt32, which Fill and
// Contents rely on.
Array Make(MDWord elementSize = 4, MMemContext ctx = nullptr) {
  OPK_DArray *a = nullptr;
  EXPECT_EQ(OPK_DArrayCreate(elementSize, ctx, &a), MERR_NONE);
  return Array(a);
}

// Reads through GetAt rather than the raw buffer, and takes each element as an MInt32, so it suits
// arrays of 4-byte integers. An empty array gives an empty vector.
std::vector<MInt32> Contents(const OPK_DArray *a) {
  MInt32 n = 0;
  OPK_DArrayGetCount(a, &n);
  std::vector<MInt32> v;
  for (MInt32 i = 0; i < n; ++i) {
    MVoid *e = nullptr;
    OPK_DArrayGetAt(a, i, &e);
    v.push_back(*static_cast<MInt32 *>(e));
  }
  return v;
}

// A failed ASSERT in this helper leaves Fill but not the calling test, which carries on with fewer
// elements.
void Fill(OPK_DArray *a, std::initializer_list<MInt32> values) {
  for (MInt32 v : values) ASSERT_EQ(OPK_DArrayAdd(a, &v, nullptr), MERR_NONE);
}

// The capacity, probed without changing the array: the smallest growth that has to reallocate
// is found with the reallocation made to fail.
MInt32 Capacity(OPK_DArray *a) {
  MInt32 ub = 0;
  OPK_DArrayGetUpperBound(a, &ub);
  // The search keeps the answer within lo..hi. Growth by 1 is the least that can be asked for, and
  // hi itself is not probed but taken as large enough to need a reallocation.
  MInt32 lo = 1, hi = 1 << 24;
  while (lo < hi) {
    const MInt32 mid = lo + (hi - lo) / 2;
    // Armed again for each probe. A growth that fits in the storage allocates nothing and
    // succeeds, while one that does not fit fails and leaves the array alone, so neither outcome
    // changes what is being measured.
    QvTestFailAllocation(1);
    const MRESULT r = OPK_DArrayGrow(a, mid);
    QvTestFailAllocation(0);
    if (r == MERR_NO_MEMORY) {
      hi = mid;
    } else {
      EXPECT_EQ(r, MERR_NONE);
      lo = mid + 1;
    }
  }
  // The smallest failing growth is capacity - count + 1, and the upper bound is count - 1, so
  // their sum is the capacity. With 33 elements in room for 64, growth by 32 is the first to fail
  // and 32 + 32 gives 64. With no storage it is -1 + 1 = 0.
  return ub + lo;
}

TEST(DArrayCreate, ChecksTheElementSizeAndCleansUpOnFailure) {
  // Starts as a bogus non-null pointer, so finding null afterwards proves that the refused call
  // wrote it.
  OPK_DArray *a = reinterpret_cast<OPK_DArray *>(uintptr_t(1));
  // None of these sizes is a positive multiple of four; 4 and 8 are accepted further down.
  for (MDWord size : {0u, 1u, 2u, 6u, 10u}) {
    EXPECT_EQ(OPK_DArrayCreate(size, nullptr, &a), MERR_INVALID_PARAM) << size;
    EXPECT_EQ(a, nullptr);
  }
  EXPECT_EQ(OPK_DArrayCreate(4, nullptr, nullptr), MERR_INVALID_PARAM);
  QvTestFailAllocation(1);
  EXPECT_EQ(OPK_DArrayCreate(4, nullptr, &a), MERR_NO_MEMORY);
  EXPECT_EQ(a, nullptr);
  QvTestFailAllocation(0);

  // The header comes from the context, the storage from the heap.
  alignas(16) static MByte buffer[512];
  MHandle pool = MMemMgrCreate(buffer, sizeof buffer);
  ASSERT_EQ(OPK_DArrayCreate(8, pool, &a), MERR_NONE);
  EXPECT_TRUE(QvPoolContains(kQvPlatformPoolLayout, pool, a));
  // Two 4-byte integers make one 8-byte element. A new array has no storage, so this first add is
  // what allocates it.
  const MInt32 pair[2] = {1, 2};
  ASSERT_EQ(OPK_DArrayAdd(a, pair, nullptr), MERR_NONE);
  MVoid *data = nullptr;
  OPK_DArrayGetBuffer(a, &data);
  EXPECT_FALSE(QvPoolContains(kQvPlatformPoolLayout, pool, data));
  EXPECT_EQ(OPK_DArrayDestroy(a), MERR_NONE);
  // The pool hands out the address the header had, which it could not do if destroy had kept the
  // block. The old pointer is compared as a value and not dereferenced.
  EXPECT_EQ(MMemAllocStatic(pool, 16), static_cast<void *>(a)) << "the header went back";
  EXPECT_EQ(OPK_DArrayDestroy(nullptr), MERR_INVALID_PARAM);
}

TEST(DArrayCapacity, StepsByTheGrowthTable) {
  Array a = Make();
  EXPECT_EQ(Capacity(a.get()), 0);
  std::vector<MInt32> grewAt;
  for (MInt32 i = 1; i <= 1057; ++i) {
    // Setting the hook to 0 also restarts the allocation count, so a non-zero count after the add
    // belongs to that one add.
    QvTestFailAllocation(0);
    MInt32 index = -2;
    ASSERT_EQ(OPK_DArrayAdd(a.get(), &i, &index), MERR_NONE);
    ASSERT_EQ(index, i - 1);
    if (QvTestAllocationCount() != 0) grewAt.push_back(i);
  }
  // Growth happens on the add that finds the storage full. The steps are 32 three times, then 320
  // three times, then 1024: capacities 32, 64, 96, 416, 736, 1056 and at last 1056 + 1024 = 2080.
  EXPECT_EQ(grewAt, (std::vector<MInt32>{1, 33, 65, 97, 417, 737, 1057}));
  EXPECT_EQ(Capacity(a.get()), 2080);

  Array b = Make();
  for (MInt32 i = 0; i < 33; ++i) Fill(b.get(), {i});
  EXPECT_EQ(Capacity(b.get()), 64);
  EXPECT_EQ(OPK_DArrayFreeExtra(b.get()), MERR_NONE);
  // 33 elements rounded up to a multiple of 8.
  EXPECT_EQ(Capacity(b.get()), 40);
  EXPECT_EQ(Contents(b.get()).back(), 32);
  // Explicit growth and sizes: rounded up to 8, never below the elements held.
  EXPECT_EQ(OPK_DArrayGrow(b.get(), 10), MERR_NONE);
  EXPECT_EQ(Capacity(b.get()), 56);  // 40 + 10, rounded
  EXPECT_EQ(OPK_DArraySetSize(b.get(), 100), MERR_NONE);
  EXPECT_EQ(Capacity(b.get()), 104);
  // 33 elements are held, so a size of 32 would cut one off and is refused rather than truncating.
  EXPECT_EQ(OPK_DArraySetSize(b.get(), 32), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArraySetSize(b.get(), -1), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArraySetSize(b.get(), 0), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGrow(b.get(), 0x7FFFFFFF), MERR_NO_MEMORY) << "size arithmetic overflows";
  EXPECT_EQ(Capacity(b.get()), 104);
  // An empty array gives its storage back.
  EXPECT_EQ(OPK_DArrayRemoveAll(b.get()), MERR_NONE);
  // Removing the elements keeps the storage for reuse; it takes FreeExtra on the empty array to
  // release it.
  EXPECT_EQ(Capacity(b.get()), 104);
  EXPECT_EQ(OPK_DArrayFreeExtra(b.get()), MERR_NONE);
  MVoid *data = reinterpret_cast<MVoid *>(uintptr_t(1));
  OPK_DArrayGetBuffer(b.get(), &data);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(Capacity(b.get()), 0);
}

TEST(DArrayAdd, FailedGrowthLeavesTheArrayAsItWas) {
  Array a = Make();
  // 32 elements fill the first growth step exactly, so the next add has to reallocate.
  for (MInt32 i = 0; i < 32; ++i) Fill(a.get(), {i});
  QvTestFailAllocation(1);
  MInt32 v = 99, index = 5;
  EXPECT_EQ(OPK_DArrayAdd(a.get(), &v, &index), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  // The index began as 5, so -1 shows that a failed add overwrites it.
  EXPECT_EQ(index, -1);
  EXPECT_EQ(Contents(a.get()).size(), 32u);
  EXPECT_EQ(Capacity(a.get()), 32);
  EXPECT_EQ(OPK_DArrayAdd(a.get(), nullptr, &index), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayAdd(nullptr, &v, &index), MERR_INVALID_PARAM);
}

// An insert accepts indices from 0 up to and including the count. After the append at 5 the array
// holds six elements, so 6 would still append and 7 is the first index refused.
TEST(DArrayInsert, ShiftsAppendsAndRefuses) {
  Array a = Make();
  Fill(a.get(), {10, 20, 30});
  MInt32 v = 5;
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 0, &v), MERR_NONE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{5, 10, 20, 30}));
  v = 25;
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 3, &v), MERR_NONE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{5, 10, 20, 25, 30}));
  v = 40;
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 5, &v), MERR_NONE) << "index = count appends";
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 7, &v), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), -1, &v), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 0, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{5, 10, 20, 25, 30, 40}));

  Array b = Make();
  Fill(b.get(), {1, 2, 3});
  v = 0;
  EXPECT_EQ(OPK_DArrayInsertAt(b.get(), 3, &v), MERR_NONE);
  EXPECT_EQ(OPK_DArrayInsertAt(b.get(), 5, &v), MERR_INVALID_PARAM) << "one past the count";
}

// The insert needs room first and then a shift through a temporary buffer, and either can fail.
// When the shift fails the new element must be gone again: left at the end it would read 10, 20,
// 30, 15 and break the order a binary search needs. The two failures give different codes.
TEST(DArrayInsert, FailedMoveKeepsASortedArraySorted) {
  Array a = Make();
  Fill(a.get(), {10, 20, 30});
  MInt32 v = 15;
  QvTestFailAllocation(1);  // the move's temporary buffer (the storage has room)
  EXPECT_EQ(OPK_DArrayInsertAt(a.get(), 1, &v), MERR_UNKNOWN);
  QvTestFailAllocation(0);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{10, 20, 30}));
  // A failed growth reports the growth's code.
  Array b = Make();
  QvTestFailAllocation(1);
  EXPECT_EQ(OPK_DArrayInsertAt(b.get(), 0, &v), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  EXPECT_TRUE(Contents(b.get()).empty());
}

TEST(DArrayRemove, RangesAndErrors) {
  // A refused range must leave all three elements, not remove the part that exists: 1 + 3 passes
  // the count of 3. In the last case index + count wraps to a negative number in 32 bits, which a
  // plain comparison with the count would let through.
  struct Case {
    MInt32 index, count;
    MRESULT result;
    std::vector<MInt32> after;
  } cases[] = {
      {1, 2, MERR_NONE, {1}},
      {1, 3, MERR_INVALID_PARAM, {1, 2, 3}},
      {0, 1, MERR_NONE, {2, 3}},
      {0, 3, MERR_NONE, {}},
      {1, 1, MERR_NONE, {1, 3}},
      {3, 1, MERR_INVALID_PARAM, {1, 2, 3}},
      {-1, 1, MERR_INVALID_PARAM, {1, 2, 3}},
      {0, 0, MERR_INVALID_PARAM, {1, 2, 3}},
      {0, -1, MERR_INVALID_PARAM, {1, 2, 3}},
      {2, 0x7FFFFFFF, MERR_INVALID_PARAM, {1, 2, 3}},
  };
  for (const Case &c : cases) {
    // A new array per case, since a successful removal changes the contents.
    Array a = Make();
    Fill(a.get(), {1, 2, 3});
    EXPECT_EQ(OPK_DArrayRemoveAt(a.get(), c.index, c.count), c.result) << c.index << "," << c.count;
    EXPECT_EQ(Contents(a.get()), c.after) << c.index << "," << c.count;
  }
  EXPECT_EQ(OPK_DArrayRemoveAt(nullptr, 0, 1), MERR_INVALID_PARAM);
}

TEST(DArrayAccess, IndicesAndNullArguments) {
  Array a = Make();
  Fill(a.get(), {7, 8});
  // Non-null at first, so null afterwards shows that GetAt writes its output even for an index out
  // of range. It reports such an index through the null pointer and still returns MERR_NONE.
  MVoid *e = reinterpret_cast<MVoid *>(uintptr_t(1));
  EXPECT_EQ(OPK_DArrayGetAt(a.get(), -1, &e), MERR_NONE);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(OPK_DArrayGetAt(a.get(), 2, &e), MERR_NONE);
  EXPECT_EQ(e, nullptr);
  MVoid *buffer = nullptr;
  OPK_DArrayGetBuffer(a.get(), &buffer);
  EXPECT_EQ(OPK_DArrayGetAt(a.get(), 1, &e), MERR_NONE);
  EXPECT_EQ(e, static_cast<MByte *>(buffer) + 4) << "the element inside the storage";
  MBool valid = MFALSE;
  struct Idx {
    MInt32 index;
    MBool valid;
  } idx[] = {{-1, MFALSE}, {0, MTRUE}, {1, MTRUE}, {2, MFALSE}};
  for (const Idx &c : idx) {
    EXPECT_EQ(OPK_DArrayIsValidIndex(a.get(), c.index, &valid), MERR_NONE);
    EXPECT_EQ(valid, c.valid) << c.index;
  }
  MInt32 v = 9;
  EXPECT_EQ(OPK_DArraySetAt(a.get(), 1, &v), MERR_NONE);
  // An index out of range returns MERR_NONE here as well and stores nothing, as the contents below
  // confirm. InsertAt and RemoveAt return an error instead.
  EXPECT_EQ(OPK_DArraySetAt(a.get(), 5, &v), MERR_NONE);
  EXPECT_EQ(OPK_DArraySetAt(a.get(), 0, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{7, 9}));
  MInt32 n = 0;
  EXPECT_EQ(OPK_DArrayGetUpperBound(a.get(), &n), MERR_NONE);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(OPK_DArrayGetCount(nullptr, &n), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGetCount(a.get(), nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGetUpperBound(a.get(), nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGetBuffer(nullptr, &buffer), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayIsValidIndex(a.get(), 0, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGetAt(a.get(), 0, nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayRemoveAll(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayGrow(nullptr, 1), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArraySetSize(nullptr, 1), MERR_INVALID_PARAM);
  EXPECT_EQ(OPK_DArrayFreeExtra(nullptr), MERR_INVALID_PARAM);
}

TEST(DArrayMoveSwap, ReorderAndRefuse) {
  Array a = Make();
  Fill(a.get(), {0, 1, 2, 3, 4});
  MBool done = MFALSE;
  // The second index is where the element ends up: 1 is taken out, 2 and 3 close the gap, and 1
  // lands at index 3.
  EXPECT_EQ(OPK_DArrayMoveElement(a.get(), 1, 3, &done), MERR_NONE);
  EXPECT_EQ(done, MTRUE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{0, 2, 3, 1, 4}));
  EXPECT_EQ(OPK_DArrayMoveElement(a.get(), 4, 0, nullptr), MERR_NONE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{4, 0, 2, 3, 1}));
  EXPECT_EQ(OPK_DArraySwapElement(a.get(), 0, 4, &done), MERR_NONE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{1, 0, 2, 3, 4}));
  // Equal indices are refused just like those out of range. The flag is set to MTRUE before each
  // call so that MFALSE must come from the call.
  struct Bad {
    MInt32 x, y;
  } bad[] = {{2, 2}, {-1, 2}, {2, -1}, {5, 0}, {0, 5}};
  for (const Bad &b : bad) {
    done = MTRUE;
    EXPECT_EQ(OPK_DArrayMoveElement(a.get(), b.x, b.y, &done), MERR_INVALID_PARAM);
    EXPECT_EQ(done, MFALSE);
    done = MTRUE;
    EXPECT_EQ(OPK_DArraySwapElement(a.get(), b.x, b.y, &done), MERR_INVALID_PARAM);
    EXPECT_EQ(done, MFALSE);
  }
  // Both operations go through a temporary buffer, so both can run out of memory. The hook is
  // armed anew for the swap, and the order must survive both failures.
  QvTestFailAllocation(1);
  EXPECT_EQ(OPK_DArrayMoveElement(a.get(), 0, 1, &done), MERR_NO_MEMORY);
  QvTestFailAllocation(1);
  EXPECT_EQ(OPK_DArraySwapElement(a.get(), 0, 1, &done), MERR_NO_MEMORY);
  QvTestFailAllocation(0);
  EXPECT_EQ(done, MFALSE);
  EXPECT_EQ(Contents(a.get()), (std::vector<MInt32>{1, 0, 2, 3, 4}));
}

TEST(DArrayFind, FirstEqualElementOrMinusOne) {
  Array a = Make(8);
  const MInt32 elems[][2] = {{1, 2}, {3, 4}, {1, 2}, {5, 6}};
  for (const auto &e : elems) ASSERT_EQ(OPK_DArrayAdd(a.get(), e, nullptr), MERR_NONE);
  // {1, 2} is stored at 0 and 2, and the first wins. {1, 3} agrees in its first four bytes and {2,
  // 1} holds the same numbers swapped, so both misses show that all eight bytes are compared in
  // order.
  struct Case {
    MInt32 key[2];
    MInt32 index;
  } cases[] = {{{1, 2}, 0}, {{3, 4}, 1}, {{5, 6}, 3}, {{1, 3}, -1}, {{2, 1}, -1}};
  for (const Case &c : cases) {
    MInt32 index = -5;
    EXPECT_EQ(OPK_DArrayFind(a.get(), c.key, &index), MERR_NONE);
    EXPECT_EQ(index, c.index) << c.key[0] << "," << c.key[1];
  }
  MInt32 index = 7;
  Array empty = Make(8);
  EXPECT_EQ(OPK_DArrayFind(empty.get(), elems[0], &index), MERR_NONE);
  EXPECT_EQ(index, -1);
  // The index output is optional for a search, but the key is not.
  EXPECT_EQ(OPK_DArrayFind(a.get(), elems[0], nullptr), MERR_NONE);
  EXPECT_EQ(OPK_DArrayFind(a.get(), nullptr, &index), MERR_INVALID_PARAM);
}

}  // namespace
