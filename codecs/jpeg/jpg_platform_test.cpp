// The JPEG library's allocator and stream layer.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <vector>

#include "codecs/jpeg/jpg_platform.h"
#include "qvui/qvstream.h"
#include "platform/qv_testhooks.h"

namespace {

// A caller allocator that hands out blocks at a chosen address modulo 16 and records every
// call, with a guard area before each block to catch writes in front of it.
struct Recorder {
  // Address of each returned block modulo 16, from 0 to 15.
  int misalign = 0;
  bool fail = false;
  std::vector<void *> allocated, freed;
  std::set<void *> live;
};

const int kGuard = 32;

// Places the block after the guard and stores malloc's own pointer just ahead of it for RecFree.
// The copy goes through memcpy because a misaligned block leaves that spot misaligned as well.
void *RecAlloc(MDWord size, void *user) {
  Recorder *r = (Recorder *)user;
  if (r->fail) return nullptr;
  uint8_t *raw = (uint8_t *)malloc(size + kGuard + 16);
  memset(raw, 0xA5, size + kGuard + 16);
  uintptr_t a = ((uintptr_t)raw + kGuard + 15) & ~(uintptr_t)15;
  uint8_t *block = (uint8_t *)a + r->misalign;
  memcpy(block - sizeof(void *) - 4, &raw, sizeof(void *));  // inside the guard, far enough
  r->allocated.push_back(block);
  r->live.insert(block);
  return block;
}

// Logs the block, then fetches the malloc pointer back from in front of it; only blocks of
// RecAlloc can be passed.
void RecFree(void *block, void *user) {
  Recorder *r = (Recorder *)user;
  r->freed.push_back(block);
  r->live.erase(block);
  uint8_t *raw;
  memcpy(&raw, (uint8_t *)block - sizeof(void *) - 4, sizeof(void *));
  free(raw);
}

// Tries all 16 alignments of the raw block. The distance to the aligned block changes with them:
// 16 bytes for remainder 0, the least, 4, for remainder 12, and the most, 19, for remainder 13.
TEST(JpgMem, BlocksAreAlignedAndHeaderStaysInsideTheRawBlock) {
  for (int mis = 0; mis < 16; mis++) {
    SCOPED_TRACE(mis);
    Recorder rec;
    rec.misalign = mis;
    MVoid *slots[JPG_MEM_SLOTS] = {};
    uint8_t *b = (uint8_t *)JpgMemAlloc(100, RecAlloc, slots, &rec);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((uintptr_t)b % 16, 0u);
    ASSERT_EQ(rec.allocated.size(), 1u);
    uint8_t *raw = (uint8_t *)rec.allocated[0];
    // The back-offset word lies within the raw block, and so does the whole usable block.
    EXPECT_GE(b - 4, raw);
    // With the largest distance the block ends at raw + 119, still within the 20 extra bytes.
    EXPECT_LE(b + 100, raw + 100 + 20);
    // Overwrites the whole usable area, so the free below also shows that the offset word lies
    // outside it.
    memset(b, 0, 100);
    JpgMemFree(b, RecFree, slots, &rec);
    ASSERT_EQ(rec.freed.size(), 1u);
    EXPECT_EQ(rec.freed[0], rec.allocated[0]);
  }
}

// The first 18 allocations fill the slots; the next finds none empty and never calls RecAlloc. On
// release, only a raw block found in the slot table goes to RecFree.
TEST(JpgMem, NineteenthBlockComesFromTheHeapAndEachGoesBackToItsSource) {
  Recorder rec;
  MVoid *slots[JPG_MEM_SLOTS] = {};
  std::vector<void *> blocks;
  for (int i = 0; i < JPG_MEM_SLOTS + 1; i++)
    blocks.push_back(JpgMemAlloc(32, RecAlloc, slots, &rec));
  EXPECT_EQ(rec.allocated.size(), (size_t)JPG_MEM_SLOTS);
  for (void *b : blocks) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((uintptr_t)b % 16, 0u);
  }
  // Freed in reverse: the heap block must not reach the caller's free function.
  for (int i = JPG_MEM_SLOTS; i >= 0; i--) JpgMemFree(blocks[i], RecFree, slots, &rec);
  EXPECT_EQ(rec.freed.size(), (size_t)JPG_MEM_SLOTS);
  EXPECT_TRUE(rec.live.empty());
  for (int i = 0; i < JPG_MEM_SLOTS; i++) EXPECT_EQ(slots[i], nullptr);
  // A freed slot is used again.
  void *again = JpgMemAlloc(8, RecAlloc, slots, &rec);
  // The count reaches 19 only if the new block came from RecAlloc again, through an emptied slot.
  EXPECT_EQ(rec.allocated.size(), (size_t)JPG_MEM_SLOTS + 1);
  JpgMemFree(again, RecFree, slots, &rec);
  EXPECT_TRUE(rec.live.empty());
}

// A null result leaves its slot empty, so the heap block that replaces it has no entry and is
// released to the heap.
TEST(JpgMem, FailingCallerAllocatorFallsBackToTheHeap) {
  Recorder rec;
  rec.fail = true;
  MVoid *slots[JPG_MEM_SLOTS] = {};
  void *b = JpgMemAlloc(64, RecAlloc, slots, &rec);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((uintptr_t)b % 16, 0u);
  for (int i = 0; i < JPG_MEM_SLOTS; i++) EXPECT_EQ(slots[i], nullptr);
  JpgMemFree(b, RecFree, slots, &rec);
  EXPECT_TRUE(rec.freed.empty());
}

TEST(JpgMem, HeapOnlyAndFailures) {
  void *b = JpgMemAlloc(1, nullptr, nullptr, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((uintptr_t)b % 16, 0u);
  JpgMemFree(b, nullptr, nullptr, nullptr);
  JpgMemFree(nullptr, nullptr, nullptr, nullptr);
  // Adding the 20 header bytes would wrap the 32-bit size around to 4, so the request is refused
  // before any allocation.
  EXPECT_EQ(JpgMemAlloc(0xFFFFFFF0u, nullptr, nullptr, nullptr), nullptr);
  QvTestFailAllocation(1);
  EXPECT_EQ(JpgMemAlloc(16, nullptr, nullptr, nullptr), nullptr);
  // The hook is switched off again, as it would otherwise affect later allocations.
  QvTestFailAllocation(0);
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(JpgMemSet(buf, 9, 3), buf);
  EXPECT_EQ(buf[2], 9);
  // The byte past the given length must keep its value.
  EXPECT_EQ(buf[3], 4);
}

struct CallLog {
  std::vector<int> ops;
  int lastOrigin = -1, lastOffset = -1;
};

// The stream handle is the log itself. The results, half the count and 77, are unusual enough to
// show that the layer passes the callback's value through unchanged.
MInt32 LogCb(MInt32 op, MVoid *stream, MVoid *args) {
  CallLog *l = (CallLog *)stream;
  l->ops.push_back(op);
  if (op == JPG_STREAM_READ || op == JPG_STREAM_WRITE) return ((JpgStreamArgs *)args)->count / 2;
  if (op == JPG_STREAM_SEEK) {
    l->lastOrigin = ((JpgSeekArgs *)args)->origin;
    l->lastOffset = ((JpgSeekArgs *)args)->offset;
    return 0;
  }
  if (op == JPG_STREAM_TELL) return 77;
  return 0;
}

TEST(JpgStream, CallbackReceivesEveryOperation) {
  CallLog log;
  uint8_t buf[10];
  EXPECT_EQ(JpgStreamRead(&log, buf, 10, LogCb), 5);
  EXPECT_EQ(JpgStreamWrite(&log, buf, 8, LogCb), 4);
  EXPECT_EQ(JpgStreamSeek(&log, 2, -3, LogCb), 0);
  EXPECT_EQ(JpgStreamTell(&log, LogCb), 77);
  JpgStreamFlush(&log, LogCb);
  // Literal numbers in call order, so a change to an operation code's value fails here.
  EXPECT_EQ(log.ops, (std::vector<int>{0, 1, 3, 4, 2}));
  EXPECT_EQ(log.lastOrigin, 2);
  EXPECT_EQ(log.lastOffset, -3);
}

// Without a callback the calls reach the platform stream. Reading byte 9 after seeking to 9 proves
// that the position really moved.
TEST(JpgStream, PlatformStreamSeeksReportSuccessAsZero) {
  uint8_t block[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  MStream s = MStreamOpenFromMemoryBlock(block, sizeof(block));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(JpgStreamSeek(s, 0, 9, nullptr), 0);
  EXPECT_EQ(JpgStreamTell(s, nullptr), 9);
  uint8_t b = 0;
  EXPECT_EQ(JpgStreamRead(s, &b, 1, nullptr), 1);
  EXPECT_EQ(b, 9);
  EXPECT_NE(JpgStreamSeek(s, 7, 0, nullptr), 0);  // an origin the stream does not know
  MStreamClose(s);
}

// LogCb would write through the null stream if it were called, so these calls must return before
// reaching it.
TEST(JpgStream, NullStreamDoesNothing) {
  uint8_t buf[4];
  EXPECT_EQ(JpgStreamRead(nullptr, buf, 4, LogCb), 0);
  EXPECT_EQ(JpgStreamWrite(nullptr, buf, 4, LogCb), 0);
  EXPECT_EQ(JpgStreamSeek(nullptr, 0, 0, LogCb), 0);
  EXPECT_EQ(JpgStreamTell(nullptr, LogCb), 0);
  EXPECT_EQ(JpgStreamFlush(nullptr, LogCb), 0);
  EXPECT_EQ(JpgStreamRead(nullptr, buf, 4, nullptr), 0);
}

}  // namespace
