/*
 * Checks the memory calls through their public entry points: context allocation, byte helpers,
 * huge blocks and the allocation failure hook. A null context selects the heap and a pool handle
 * selects that pool, which QvPoolContains confirms by address. The hook keeps its armed state and
 * its counter between calls, so a test that arms it must disarm it with 0, or later allocations
 * would fail or be miscounted.
 */
#include "qvui/qvmem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/qv_pool.h"
#include "platform/qv_testhooks.h"

namespace {

TEST(MemContext, NullContextUsesTheHeapAndAPoolContextThePool) {
  void *h = MMemAlloc(nullptr, 100);
  ASSERT_NE(h, nullptr);
  std::memset(h, 1, 100);
  MMemFree(nullptr, h);
  MMemFree(nullptr, nullptr);

  alignas(16) static MByte buffer[1024];
  MHandle pool = MMemMgrCreate(buffer, sizeof buffer);
  void *p = MMemAlloc(pool, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(QvPoolContains(kQvPlatformPoolLayout, pool, p));
  // 2000 bytes cannot fit in the 1024-byte buffer, and the expected null shows that a full pool
  // does not fall back to the heap.
  EXPECT_EQ(MMemAlloc(pool, 2000), nullptr);
  MMemFree(pool, p);
  MMemFree(pool, nullptr);
  EXPECT_EQ(MMemAlloc(pool, 100), p) << "the freed block went back to the pool";
}

TEST(MemContext, ReallocAlwaysWorksOnTheHeap) {
  alignas(16) static MByte buffer[256];
  MHandle pool = MMemMgrCreate(buffer, sizeof buffer);
  for (MMemContext ctx : {static_cast<MMemContext>(nullptr), pool}) {
    MByte *p = static_cast<MByte *>(MMemRealloc(ctx, nullptr, 10));
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 10; ++k) p[k] = MByte(k);
    // 100000 bytes exceed the 256-byte pool many times over, so only the heap can serve this, even
    // when ctx is the pool.
    p = static_cast<MByte *>(MMemRealloc(ctx, p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(QvPoolContains(kQvPlatformPoolLayout, pool, p));
    for (int k = 0; k < 10; ++k) EXPECT_EQ(p[k], k);
    // Size 0 keeps a live block: a null result would read as "failed, old block still valid".
    p = static_cast<MByte *>(MMemRealloc(ctx, p, 0));
    ASSERT_NE(p, nullptr);
    // The block is a heap block whichever context was passed, so it is freed with the null
    // context.
    MMemFree(nullptr, p);
  }
}

TEST(MemBytes, FillCopyMoveCompare) {
  MByte a[16], b[16];
  EXPECT_EQ(MMemSet(a, 0xAB, sizeof a), a);
  for (MByte x : a) EXPECT_EQ(x, 0xAB);
  for (int k = 0; k < 16; ++k) b[k] = MByte(k);
  EXPECT_EQ(MMemCpy(a, b, 16), a);
  EXPECT_EQ(MMemCmp(a, b, 16), 0);
  EXPECT_EQ(MMemMove(a + 2, a, 10), a + 2);  // overlapping, forward
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k + 2], k);
  EXPECT_EQ(MMemMove(a, a + 2, 10), a);  // overlapping, backward
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k], k);
  b[5] = 200;
  // The first difference is at index 5, 5 against 200. The result is negative only if bytes
  // compare as unsigned, since 200 as a signed byte would be -56.
  EXPECT_LT(MMemCmp(a, b, 16), 0);
  EXPECT_GT(MMemCmp(b, a, 16), 0);
  // A count of 5 covers indexes 0 to 4 and stops just before the difference.
  EXPECT_EQ(MMemCmp(a, b, 5), 0);
  // Null pointers and zero counts are harmless.
  EXPECT_EQ(MMemSet(nullptr, 0, 4), nullptr);
  EXPECT_EQ(MMemCpy(nullptr, b, 4), nullptr);
  EXPECT_EQ(MMemCpy(a, nullptr, 4), a);
  EXPECT_EQ(MMemMove(nullptr, b, 4), nullptr);
  EXPECT_EQ(MMemCmp(nullptr, b, 0), 0);
  EXPECT_LT(MMemCmp(nullptr, b, 4), 0);
  EXPECT_GT(MMemCmp(a, nullptr, 4), 0);
}

TEST(MemHuge, HeapBlocksWithIdentityLock) {
  // Context 1 is not a usable pool address, so the call succeeds only if the context is ignored.
  MByte *p = static_cast<MByte *>(MHugeMemAlloc(reinterpret_cast<MMemContext>(1), 64));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MHugeMemLock(nullptr, p), p);
  MHugeMemUnlock(nullptr, p);
  p[63] = 7;
  p = static_cast<MByte *>(MHugeMemReAlloc(nullptr, p, 1 << 20));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[63], 7);
  MHugeMemFree(nullptr, p);
  MHugeMemFree(nullptr, nullptr);
}

// Every allocator the hook covers fails when armed, once, and counts.
TEST(MemHook, EveryAllocatorCountsAndFailsWhenArmed) {
  alignas(16) static MByte buffer[1024];
  MHandle pool = MMemMgrCreate(buffer, sizeof buffer);
  MHandle ui = QVUI_MMemMgrCreate(buffer + 512, 512);
  void *keep = MMemAllocStatic(pool, 16);
  using Try = void *(*)(MHandle, MHandle, void *);
  // The order is fixed: the index tests in the loop below pick the matching free routine for each
  // entry.
  const Try tries[] = {
      [](MHandle, MHandle, void *) { return MMemAlloc(nullptr, 8); },
      [](MHandle p, MHandle, void *) { return MMemAlloc(p, 8); },
      [](MHandle, MHandle, void *) { return MMemRealloc(nullptr, nullptr, 8); },
      [](MHandle p, MHandle, void *) { return MMemAllocStatic(p, 8); },
      [](MHandle p, MHandle, void *k) { return MMemReallocStatic(p, k, 100); },
      [](MHandle, MHandle u, void *) { return QVUI_MMemAllocStatic(u, 8); },
      [](MHandle, MHandle, void *) { return MHugeMemAlloc(nullptr, 8); },
      [](MHandle, MHandle, void *) { return MHugeMemReAlloc(nullptr, nullptr, 8); },
  };
  int index = 0;
  for (Try t : tries) {
    QvTestFailAllocation(1);
    EXPECT_EQ(t(pool, ui, keep), nullptr) << index;
    EXPECT_EQ(QvTestAllocationCount(), 1) << index;
    // Disarming also restarts the counter, which is why one more call gives 1 again and not 2.
    QvTestFailAllocation(0);
    void *p = t(pool, ui, keep);
    EXPECT_NE(p, nullptr) << index;
    EXPECT_EQ(QvTestAllocationCount(), 1) << index;
    // Entry 4 reallocates keep and may move it, so the new address replaces the old one.
    if (index == 4) keep = p;
    if (index == 1 || index == 3) MMemFreeStatic(pool, p);
    if (index == 5) QVUI_MMemFreeStatic(ui, p);
    if (index == 0 || index == 2 || index == 6 || index == 7) MMemFree(nullptr, p);
    ++index;
  }
  QvTestFailAllocation(3);
  void *a = MMemAlloc(nullptr, 1), *b = MMemAlloc(nullptr, 1);
  EXPECT_EQ(MMemAlloc(nullptr, 1), nullptr);
  void *c = MMemAlloc(nullptr, 1);
  EXPECT_NE(c, nullptr);
  // The failed third call counts too, and the fourth succeeds because an armed failure fires once.
  EXPECT_EQ(QvTestAllocationCount(), 4);
  MMemFree(nullptr, a);
  MMemFree(nullptr, b);
  MMemFree(nullptr, c);
  QvTestFailAllocation(0);
}

}  // namespace
