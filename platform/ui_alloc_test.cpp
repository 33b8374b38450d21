/*
 * Checks which source a UI block comes from and that freeing returns it there. A fixture builds a
 * real pool over a heap buffer and installs an accessor that reads the pool from a fake
 * application, whose address serves as the handle. The tests then allocate through that handle or
 * a null one and compare block addresses with the buffer's range.
 */
#include "platform/ui_alloc.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvmem.h"

namespace {

// A stand-in application: the pool handle and buffer an application object would own.
struct FakeApp {
  MVoid *buffer;
  MHandle pool;
};

MBool FakeAccessor(MHandle app, MHandle *pool, const MVoid **buffer) {
  FakeApp *a = (FakeApp *)app;
  *pool = a->pool;
  *buffer = a->buffer;
  return a->pool ? MTRUE : MFALSE;
}

bool InPool(const FakeApp &a, const void *p) {
  uintptr_t s = (uintptr_t)a.buffer, q = (uintptr_t)p;
  // Offsets 0 to 524287 count as inside. Comparing the distance avoids forming s + size, which
  // could wrap.
  return q >= s && q - s < UTIL_APP_POOL_SIZE;
}

class UiAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.buffer = MMemAlloc(MNull, UTIL_APP_POOL_SIZE);
    ASSERT_NE(app_.buffer, nullptr);
    app_.pool = QVUI_MMemMgrCreate(app_.buffer, UTIL_APP_POOL_SIZE);
    ASSERT_NE(app_.pool, nullptr);
    previous_ = UTIL_SetAppPoolAccessor(FakeAccessor);
  }
  void TearDown() override {
    // The accessor goes first so that no allocation can reach a dying pool; the buffer goes last
    // because the pool lies over it.
    UTIL_SetAppPoolAccessor(previous_);
    QVUI_MMemMgrDestroy(app_.pool);
    MMemFree(MNull, app_.buffer);
  }
  FakeApp app_;
  UTIL_AppPoolFn previous_ = nullptr;
};

TEST_F(UiAllocTest, SmallBlocksComeFromThePoolLargeFromTheHeap) {
  MVoid *small = UTIL_MMemAlloc(&app_, 64);
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(InPool(app_, small));
  UTIL_MMemFree(&app_, small);
  MVoid *again = UTIL_MMemAlloc(&app_, 64);  // the freed block serves the same request
  EXPECT_TRUE(InPool(app_, again));
  UTIL_MMemFree(&app_, again);

  MVoid *large = UTIL_MMemAlloc(&app_, 20000);
  ASSERT_NE(large, nullptr);
  EXPECT_FALSE(InPool(app_, large));
  UTIL_MMemFree(&app_, large);  // back to the heap: LeakSanitizer would see it otherwise

  MVoid *heap = UTIL_MMemAlloc(nullptr, 64);  // no application: the heap
  ASSERT_NE(heap, nullptr);
  EXPECT_FALSE(InPool(app_, heap));
  UTIL_MMemFree(nullptr, heap);
  UTIL_MMemFree(&app_, nullptr);
}

TEST_F(UiAllocTest, FullPoolFallsBackToTheHeap) {
  std::vector<MVoid *> blocks;
  bool sawHeap = false;
  // The 524288-byte buffer holds at most 65 blocks of 8000 bytes (520000), so 200 tries must reach
  // the heap. As 8000 is under the 10,240 limit, only a full pool refuses.
  for (int i = 0; i < 200 && !sawHeap; i++) {
    MVoid *b = UTIL_MMemAlloc(&app_, 8000);
    ASSERT_NE(b, nullptr);
    sawHeap = !InPool(app_, b);
    blocks.push_back(b);
  }
  EXPECT_TRUE(sawHeap);
  for (MVoid *b : blocks) UTIL_MMemFree(&app_, b);
}

TEST_F(UiAllocTest, ObjectFreeFindsTheApplicationThroughTheManager) {
  MHandle cm = nullptr;
  ASSERT_EQ(QVCM_Create(MNull, &cm), 0u);
  MHandle app = &app_;
  // The address of the variable is passed with a pointer's size, so the stored value is the handle
  // itself.
  ASSERT_EQ(QVCM_SetGlobalData(cm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE), 0u);
  MVoid *obj = UTIL_MMemAlloc(&app_, 128);
  ASSERT_TRUE(InPool(app_, obj));
  __UTIL_OBJ_Free(cm, obj);
  MVoid *again = UTIL_MMemAlloc(&app_, 128);
  EXPECT_EQ(again, obj);  // it went back to the pool
  UTIL_MMemFree(&app_, again);
  ASSERT_EQ(QVCM_RemoveGlobalData(cm, QVCM_GLOBAL_APP), 0u);
  MVoid *heap = UTIL_MMemAlloc(nullptr, 16);
  __UTIL_OBJ_Free(cm, heap);  // no application stored: the heap
  __UTIL_OBJ_Free(cm, nullptr);
  EXPECT_EQ(QVCM_Destroy(cm), 0u);
  UTIL_CheckMemory();
}

}  // namespace
