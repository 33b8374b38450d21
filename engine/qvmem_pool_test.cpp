#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/qv_pool.h"
#include "qvui/qvaemem.h"
#include "qvui/qvmem.h"

namespace {

// A heap block of exactly `size` usable bytes (so ASan sees any write past it), placed so that
// the pool skips no alignment bytes: payloads start 40 bytes after the pool header.
struct PoolBuffer {
  explicit PoolBuffer(MDWord size) {
    // malloc aligns to at least kQvPoolAlign; step forward to the residue the pool keeps.
    const size_t off = (kQvPoolAlign - 40 % kQvPoolAlign) % kQvPoolAlign;
    block = static_cast<MByte *>(malloc(off + size));
    start = block + off;
    memset(start, 0xAB, size);
  }
  ~PoolBuffer() { free(block); }
  MByte *block = nullptr;
  MByte *start = nullptr;
};

MDWord Word(MHandle pool, int i) {
  MDWord w;
  memcpy(&w, static_cast<MByte *>(pool) + 4 * i, 4);
  return w;
}

TEST(EnginePool, CreationAndHeader) {
  EXPECT_EQ(QVAE_MMemMgrCreate(nullptr, 100), nullptr);
  PoolBuffer b(200);
  EXPECT_EQ(QVAE_MMemMgrCreate(b.start, 20), nullptr);  // nothing left after the header
  EXPECT_EQ(QVAE_MMemMgrCreate(b.start, 23), nullptr);
  MHandle empty = QVAE_MMemMgrCreate(b.start, 24);  // a pool without units
  ASSERT_EQ(empty, b.start);
  EXPECT_EQ(QVUR_MMemAllocStatic(empty, 1), nullptr);

  MHandle pool = QVAE_MMemMgrCreate(b.start, 200);
  ASSERT_EQ(pool, b.start);
  EXPECT_EQ(Word(pool, 0), 200u);              // buffer size
  EXPECT_EQ(Word(pool, 1), 0u);                // tail index
  EXPECT_EQ(Word(pool, 2), (200u - 20) / 32);  // tail count: 5 units
  EXPECT_EQ(Word(pool, 4), 0u);                // free list empty
  QVAE_MMemMgrDestroy(nullptr, pool);          // does nothing
  EXPECT_EQ(Word(pool, 2), 5u);
}

TEST(EnginePool, OneUnitServesTwelveBytes) {
  PoolBuffer b(52);
  MHandle pool = QVAE_MMemMgrCreate(b.start, 52);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(QVUR_MMemAllocStatic(pool, 13), nullptr);
  MVoid *p = QVUR_MMemAllocStatic(pool, 12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(QVUR_MMemAllocStatic(pool, 1), nullptr);
  memset(p, 0x11, 12);  // the whole payload is inside the buffer
  QVUR_MMemFreeStatic(pool, p);
  EXPECT_EQ(QVUR_MMemAllocStatic(pool, 12), p);
  EXPECT_EQ(QVUR_MMemAllocStatic(nullptr, 12), nullptr);
  EXPECT_EQ(QVUR_MMemAllocStatic(pool, 0), nullptr);
  QVUR_MMemFreeStatic(nullptr, p);
  QVUR_MMemFreeStatic(pool, nullptr);
}

TEST(EnginePool, BlocksAreCountedFromThePoolHeader) {
  const MDWord size = 20 + 32 * 8;
  PoolBuffer b(size);
  MHandle pool = QVAE_MMemMgrCreate(b.start, size);
  ASSERT_NE(pool, nullptr);
  MByte *base = static_cast<MByte *>(pool);
  // (s + 51) / 32 units: 1..12 bytes one unit, 13..44 two, 45 three.
  MByte *a = static_cast<MByte *>(QVUR_MMemAllocStatic(pool, 12));
  MByte *c = static_cast<MByte *>(QVUR_MMemAllocStatic(pool, 44));
  MByte *d = static_cast<MByte *>(QVUR_MMemAllocStatic(pool, 45));
  ASSERT_TRUE(a && c && d);
  EXPECT_EQ(a, base + 20 + 0 * 32 + 20);
  EXPECT_EQ(c, base + 20 + 1 * 32 + 20);
  EXPECT_EQ(d, base + 20 + 3 * 32 + 20);
  // Block header: word 0 untouched, then index, count, next free pair.
  MDWord h[5];
  memcpy(h, c - 20, 20);
  EXPECT_EQ(h[0], 0xABABABABu);
  EXPECT_EQ(h[1], 1u);
  EXPECT_EQ(h[2], 2u);
  EXPECT_EQ(h[3], 0u);
  EXPECT_EQ(h[4], 0u);
  // The last units fill the buffer exactly: every payload byte is writable.
  MByte *e = static_cast<MByte *>(QVUR_MMemAllocStatic(pool, 32 * 2 - 20));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e + 32 * 2 - 20, b.start + size);
  memset(a, 1, 12);
  memset(c, 2, 44);
  memset(d, 3, 76);
  memset(e, 4, 44);
  EXPECT_EQ(QVUR_MMemAllocStatic(pool, 1), nullptr);
  // Freeing everything merges back into the tail.
  QVUR_MMemFreeStatic(pool, c);
  QVUR_MMemFreeStatic(pool, e);
  QVUR_MMemFreeStatic(pool, a);
  QVUR_MMemFreeStatic(pool, d);
  EXPECT_EQ(Word(pool, 1), 0u);
  EXPECT_EQ(Word(pool, 2), 8u);
  EXPECT_EQ(Word(pool, 4), 0u);
  EXPECT_EQ(Word(pool, 0), size);  // the size word is the pool's own
}

TEST(EnginePool, WrappersFallBackToTheContext) {
  // No pool: plain heap blocks, returned to the heap (ASan checks the pairing).
  MVoid *h = QVAE_MMemPoolAlloc(nullptr, nullptr, 100);
  ASSERT_NE(h, nullptr);
  memset(h, 0, 100);
  QVAE_MMemPoolFree(nullptr, nullptr, h);

  PoolBuffer b(20 + 32 * 2);
  MHandle pool = QVAE_MMemMgrCreate(b.start, 20 + 32 * 2);
  ASSERT_NE(pool, nullptr);
  MVoid *inPool = QVAE_MMemPoolAlloc(pool, nullptr, 40);
  ASSERT_NE(inPool, nullptr);
  EXPECT_TRUE(static_cast<MByte *>(inPool) > b.start &&
              static_cast<MByte *>(inPool) < b.start + 20 + 64);
  MVoid *heap = QVAE_MMemPoolAlloc(pool, nullptr, 40);  // the pool is full
  ASSERT_NE(heap, nullptr);
  EXPECT_FALSE(static_cast<MByte *>(heap) > b.start &&
               static_cast<MByte *>(heap) < b.start + 20 + 64);
  memset(heap, 0, 40);
  QVAE_MMemPoolFree(pool, nullptr, heap);  // outside the pool: MMemFree
  QVAE_MMemPoolFree(pool, nullptr, inPool);
  EXPECT_EQ(Word(pool, 2), 2u);  // back in the tail
  QVAE_MMemPoolFree(pool, nullptr, nullptr);
  MVoid *big = QVAE_MMemPoolAlloc(pool, nullptr, 10000);  // larger than the pool
  ASSERT_NE(big, nullptr);
  QVAE_MMemPoolFree(pool, nullptr, big);
}

}  // namespace
