// The codec memory manager and the JPEG result mapping.
#include <gtest/gtest.h>

#include "platform/qv_testhooks.h"
#include "qvui/qvcodec.h"
#include "qvui/qvmem.h"

namespace {

// Runs the same manager calls against the default context and a static pool, then checks null
// arguments, a failed creation and the JPEG code mapping. Each manager is uninitialised before the
// pool is destroyed, because its own record lives in that context.
TEST(CodecMemory, ManagerAllocatesFromItsContext) {
  alignas(8) static MByte pool[64 * 1024];
  MHandle ctx = MMemMgrCreate(pool, sizeof(pool));
  ASSERT_NE(ctx, nullptr);
  for (MMemContext c : {static_cast<MMemContext>(nullptr), static_cast<MMemContext>(ctx)}) {
    MMgr *m = nullptr;
    ASSERT_EQ(MMgrInit(c, &m), 0u);
    // Preset to a non-null value, so reading null back proves the call wrote it.
    MMemContext got = reinterpret_cast<MMemContext>(1);
    ASSERT_EQ(MMgrGetMemContext(m, &got), 0u);
    EXPECT_EQ(got, c);
    MHandle iram = reinterpret_cast<MHandle>(1);
    EXPECT_EQ(MMgrGetIramMgr(m, &iram), 0u);
    EXPECT_EQ(iram, nullptr);
    EXPECT_EQ(MMgrSetIramMgr(m), 0u);
    MVoid *a = MMgrAlloc(m, 100), *b = MMgrAllocFast(m, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    if (c != nullptr) {
      EXPECT_TRUE(static_cast<MByte *>(a) >= pool && static_cast<MByte *>(a) < pool + sizeof(pool));
    }
    EXPECT_EQ(MMgrAlloc(m, 0), nullptr);
    EXPECT_EQ(MMgrAlloc(m, -4), nullptr);
    MMgrFree(m, a);
    MMgrFree(m, b);
    MMgrFree(m, nullptr);
    EXPECT_EQ(MMgrUninit(m), 0u);
  }
  MMemMgrDestroy(ctx);
  EXPECT_EQ(MMgrAlloc(nullptr, 10), nullptr);
  EXPECT_EQ(MMgrUninit(nullptr), 0u);
  EXPECT_EQ(MMgrSetIramMgr(nullptr), 2u);
  MMemContext out = reinterpret_cast<MMemContext>(1);
  EXPECT_EQ(MMgrGetMemContext(nullptr, &out), 2u);
  EXPECT_EQ(out, nullptr);
  // The manager's own record is the first allocation, so creation reports out of memory. The hook
  // is reset afterwards for later tests.
  QvTestFailAllocation(1);
  MMgr *m = reinterpret_cast<MMgr *>(1);
  EXPECT_EQ(MMgrInit(nullptr, &m), 4u);
  QvTestFailAllocation(0);
}

TEST(CodecMemory, JpegResultMapping) {
  struct C {
    // Only 0x8010 depends on direction: a read error when decoding, a write error when encoding.
    // 0x8040, 0 and 5 have no mapping and pass through unchanged.
    MRESULT jpeg, decode, encode;
  } cases[] = {{0x8001, 2, 2}, {0x8002, 4, 4},           {0x8004, 2, 2},
               {0x8008, 3, 3}, {0x8010, 0x1006, 0x1007}, {0x8020, 0x1007, 0x1007},
               {0x8FFF, 1, 1}, {0x8040, 0x8040, 0x8040}, {0, 0, 0},
               {5, 5, 5}};
  for (const C &c : cases) {
    EXPECT_EQ(MdUtilsDecodeConvertResult(c.jpeg), c.decode) << std::hex << c.jpeg;
    EXPECT_EQ(MdUtilsEncodeConvertResult(c.jpeg), c.encode) << std::hex << c.jpeg;
  }
}

}  // namespace
