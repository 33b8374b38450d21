/*
 * Checks the handle table through its public calls: interning, look-up by handle or address,
 * release, aux words, growth, kinds and reports of objects gone. Addresses inside one char array
 * play the native objects, and Resolve looks a handle up for any kind. The table outlives a single
 * test and the tests share addresses, so a test has to end the handles it makes. Several tests
 * take the live count first and compare with that base, so they hold whatever else is live.
 */
#include "jni/qvjni_handle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/qvae_gone.h"
#include "platform/qv_testhooks.h"

namespace {

// Distinct addresses to stand for native objects; never dereferenced by the table.
char g_objects[70000];

MVoid *Obj(int i) {
  return &g_objects[i];
}

// The out pointer starts at 1, not null, so a look-up that refuses the handle without clearing the
// pointer shows up as a non-null result.
MVoid *Resolve(MInt32 h, MRESULT *res = nullptr) {
  MVoid *p = reinterpret_cast<MVoid *>(0x1);
  const MRESULT r = QVJNI_HandleLookup(h, kQvjniKindAny, &p);
  if (res) *res = r;
  return p;
}

TEST(HandleTable, InternsOneHandlePerLiveObjectAndResolvesIt) {
  const MInt32 base = QVJNI_HandleLiveCount();
  const MInt32 a = QVJNI_HandleIntern(Obj(0), kQvjniKindWidget);
  const MInt32 b = QVJNI_HandleIntern(Obj(1), kQvjniKindWidget);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(QVJNI_HandleIntern(Obj(0), kQvjniKindWidget),
            a);  // Java compares handles: the same object, the same int
  EXPECT_EQ(QVJNI_HandleFind(Obj(1), kQvjniKindAny), b);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + 2);
  EXPECT_EQ(Resolve(a), Obj(0));
  EXPECT_EQ(QVJNI_HandleObject<char>(b, kQvjniKindWidget), Obj(1));
  EXPECT_EQ(QVJNI_HandleRelease(Obj(0)), 0u);
  EXPECT_EQ(QVJNI_HandleRelease(Obj(1)), 0u);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

TEST(HandleTable, RefusesNullReleasedAndForgedInts) {
  MRESULT r = 0;
  EXPECT_EQ(QVJNI_HandleIntern(nullptr, kQvjniKindWidget), 0);
  EXPECT_EQ(Resolve(0, &r), nullptr);
  EXPECT_EQ(r, 2u);
  EXPECT_EQ(QVJNI_HandleLookup(0, kQvjniKindAny, nullptr), 2u);
  EXPECT_EQ(QVJNI_HandleRelease(nullptr), 2u);
  EXPECT_EQ(QVJNI_HandleRelease(Obj(7)), 2u);  // never had a handle

  const MInt32 live = QVJNI_HandleIntern(Obj(2), kQvjniKindWidget);
  const MInt32 stale = QVJNI_HandleIntern(Obj(3), kQvjniKindWidget);
  ASSERT_EQ(QVJNI_HandleRelease(Obj(3)), 0u);
  EXPECT_EQ(QVJNI_HandleRelease(Obj(3)), 2u);  // a second release finds nothing
  // Takes the live handle apart to build near misses from it: the low 20 bits are the slot, the
  // high 12 the generation. A handle 0x00300005, for instance, is slot 5 in generation 3.
  const MUInt32 slot = static_cast<MUInt32>(live) & (kQvjniHandleMaxSlots - 1);
  const MUInt32 gen = static_cast<MUInt32>(live) >> kQvjniHandleIndexBits;
  // Plain ints split the same way: 1 and 12345 have generation 0, which no handle carries, while
  // -1 is slot 0xFFFFF in generation 0xFFF and 0x80000000 is slot 0 in generation 0x800.
  const MInt32 forged[] = {
      stale,                                                             // released
      static_cast<MInt32>(slot),                                         // generation 0
      static_cast<MInt32>(((gen + 1) << kQvjniHandleIndexBits) | slot),  // wrong generation
      static_cast<MInt32>((gen << kQvjniHandleIndexBits) |
                          (kQvjniHandleMaxSlots - 1)),  // out of range
      -1,
      1,
      0x7FFFFFFF,
      static_cast<MInt32>(0x80000000u),
      12345,
  };
  for (MInt32 h : forged) {
    EXPECT_EQ(Resolve(h, &r), nullptr) << std::hex << h;
    EXPECT_EQ(r, 2u) << std::hex << h;
    EXPECT_EQ(QVJNI_HandleSetAux(h, Obj(9)), 2u) << std::hex << h;
  }
  EXPECT_EQ(Resolve(live), Obj(2));
  QVJNI_HandleRelease(Obj(2));
}

TEST(HandleTable, ReusedSlotGetsNewIntsThatNeverAreZeroUntilTheGenerationWraps) {
  MInt32 first = QVJNI_HandleIntern(Obj(4), kQvjniKindWidget);
  ASSERT_NE(first, 0);
  QVJNI_HandleRelease(Obj(4));
  std::set<MInt32> seen{first};
  const MUInt32 slot = static_cast<MUInt32>(first) & (kQvjniHandleMaxSlots - 1);
  // The freed slot comes back first; every generation but 0 is used once per cycle.
  for (MUInt32 i = 1; i < kQvjniHandleGenerations - 1; ++i) {
    // Two addresses take turns, so successive uses of the slot are for different objects. With
    // 4096 generations the loop runs for i = 1 to 4094; together with the first handle that gives
    // 4095 distinct ints, one for each non-zero generation.
    const MInt32 h = QVJNI_HandleIntern(Obj(5 + (i & 1)), kQvjniKindWidget);
    ASSERT_NE(h, 0);
    ASSERT_EQ(static_cast<MUInt32>(h) & (kQvjniHandleMaxSlots - 1), slot);
    ASSERT_TRUE(seen.insert(h).second) << "handle repeated after " << i << " reuses";
    ASSERT_EQ(Resolve(first), nullptr);
    QVJNI_HandleRelease(Obj(5 + (i & 1)));
  }
  // After every non-zero generation was used the first int names the slot again.
  EXPECT_EQ(QVJNI_HandleIntern(Obj(4), kQvjniKindWidget), first);
  QVJNI_HandleRelease(Obj(4));
}

TEST(HandleTable, GrowsKeepingEveryHandleAndItsAux) {
  const MInt32 base = QVJNI_HandleLiveCount();
  constexpr int kCount = 20000;
  std::vector<MInt32> handles(kCount);
  for (int i = 0; i < kCount; ++i) {
    handles[i] = QVJNI_HandleIntern(Obj(i), kQvjniKindWidget);
    ASSERT_NE(handles[i], 0) << i;
    // Every 97th object gets an aux word that points to its mirror index: object 97 keeps
    // Obj(19902). As 97 is not a multiple of 3, the releases below end some marked handles and
    // leave others, so survivors with and without an aux word get checked.
    if (i % 97 == 0) {
      ASSERT_EQ(QVJNI_HandleSetAux(handles[i], Obj(kCount - 1 - i)), 0u);
    }
  }
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + kCount);
  // Release every third object; the rest keep their ints, objects and aux words.
  for (int i = 0; i < kCount; i += 3) ASSERT_EQ(QVJNI_HandleRelease(Obj(i)), 0u);
  for (int i = 0; i < kCount; ++i) {
    MVoid *aux = nullptr;
    if (i % 3 == 0) {
      ASSERT_EQ(Resolve(handles[i]), nullptr) << i;
      ASSERT_EQ(QVJNI_HandleFind(Obj(i), kQvjniKindAny), 0) << i;
      continue;
    }
    ASSERT_EQ(Resolve(handles[i]), Obj(i)) << i;
    ASSERT_EQ(QVJNI_HandleIntern(Obj(i), kQvjniKindWidget), handles[i]) << i;
    ASSERT_EQ(QVJNI_HandleGetAux(handles[i], &aux), 0u);
    ASSERT_EQ(aux, i % 97 == 0 ? Obj(kCount - 1 - i) : nullptr) << i;
  }
  for (int i = 0; i < kCount; ++i) {
    if (i % 3 != 0) {
      ASSERT_EQ(QVJNI_HandleRelease(Obj(i)), 0u);
    }
  }
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

TEST(HandleTable, FailedGrowthLeavesTheTableAsItWas) {
  const MInt32 base = QVJNI_HandleLiveCount();
  // Fill until the next intern must grow, then fail that growth.
  std::vector<int> ids;
  MInt32 h = 0;
  for (int i = 0; i < 70000; ++i) {
    // Which intern will need memory is not known beforehand, so the failure is armed before each
    // one. The allocation count is read before disarming and tells whether this intern tried to
    // grow; one that fits in the present slots succeeds as usual.
    QvTestFailAllocation(1);
    h = QVJNI_HandleIntern(Obj(i), kQvjniKindWidget);
    const bool grew = QvTestAllocationCount() > 0;
    QvTestFailAllocation(0);
    if (grew) break;
    ASSERT_NE(h, 0);
    ids.push_back(i);
  }
  EXPECT_EQ(h, 0);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + static_cast<MInt32>(ids.size()));
  for (int i : ids) EXPECT_EQ(Resolve(QVJNI_HandleFind(Obj(i), kQvjniKindAny)), Obj(i));
  // The loop breaks before recording the object whose intern failed, and the indices run without
  // gaps, so the one after the last recorded is that object: ids 0 to 9 give 10. Interning it
  // again shows that the failure did not block a later growth.
  const int next = ids.empty() ? 0 : ids.back() + 1;
  EXPECT_NE(QVJNI_HandleIntern(Obj(next), kQvjniKindWidget), 0);  // grows now
  QVJNI_HandleRelease(Obj(next));
  for (int i : ids) QVJNI_HandleRelease(Obj(i));
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

TEST(HandleTable, AHandleReachesOnlyLookUpsOfItsKind) {
  const MInt32 base = QVJNI_HandleLiveCount();
  EXPECT_EQ(QVJNI_HandleIntern(Obj(10), 0), 0);
  // A kind must be exactly one bit, so none and two are both refused, and neither try makes a
  // handle.
  EXPECT_EQ(QVJNI_HandleIntern(Obj(10), kQvjniKindWidget | kQvjniKindMesh), 0);
  const MInt32 w = QVJNI_HandleIntern(Obj(10), kQvjniKindWidget);
  ASSERT_NE(w, 0);
  MVoid *p = nullptr;
  EXPECT_EQ(QVJNI_HandleLookup(w, kQvjniKindMesh, &p), 2u);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(w, kQvjniKindElement | kQvjniKindMesh), nullptr);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(w, kQvjniKindElement | kQvjniKindWidget), Obj(10));
  EXPECT_EQ(QVJNI_HandleFind(Obj(10), kQvjniKindMesh), 0);
  EXPECT_EQ(QVJNI_HandleFind(Obj(10), kQvjniKindWidget), w);
  // The address now names a mesh record: the widget went unreported, its handle ends.
  const MInt32 m = QVJNI_HandleIntern(Obj(10), kQvjniKindMesh);
  ASSERT_NE(m, 0);
  EXPECT_NE(m, w);
  EXPECT_EQ(Resolve(w), nullptr);
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(m, kQvjniKindMesh), Obj(10));
  EXPECT_EQ(QVJNI_HandleObject<MVoid>(m, kQvjniKindWidget), nullptr);
  // Still one above the base: the second intern ended the widget's handle as it made the mesh's.
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + 1);
  QVJNI_HandleRelease(Obj(10));
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

TEST(HandleTable, AnObjectReportedGoneLosesItsHandle) {
  const MInt32 base = QVJNI_HandleLiveCount();
  const MInt32 e = QVJNI_HandleIntern(Obj(11), kQvjniKindElement);
  ASSERT_NE(e, 0);
  QVAE_ReportGone(Obj(12));  // no handle: nothing changes
  EXPECT_EQ(QVJNI_HandleLiveCount(), base + 1);
  QVAE_ReportGone(Obj(11));
  EXPECT_EQ(Resolve(e), nullptr);
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
  // A new object at the address gets a new int; the old one stays refused.
  const MInt32 again = QVJNI_HandleIntern(Obj(11), kQvjniKindElement);
  EXPECT_NE(again, e);
  EXPECT_EQ(Resolve(e), nullptr);
  QVJNI_HandleRelease(Obj(11));
  // An array of three 4-byte records: handles of its first and last go, the next object's stays.
  const MInt32 first = QVJNI_HandleIntern(Obj(20), kQvjniKindMesh);
  const MInt32 last = QVJNI_HandleIntern(Obj(28), kQvjniKindMesh);
  const MInt32 after = QVJNI_HandleIntern(Obj(32), kQvjniKindMesh);
  // Three records of 4 bytes from Obj(20) start at 20, 24 and 28 and end before 32, so Obj(32) is
  // the first address outside the array and must keep its handle. The report has already ended the
  // other two, which is why only Obj(32) is released.
  QVAE_ReportGoneArray(Obj(20), 3, 4);
  EXPECT_EQ(Resolve(first), nullptr);
  EXPECT_EQ(Resolve(last), nullptr);
  EXPECT_EQ(Resolve(after), Obj(32));
  QVJNI_HandleRelease(Obj(32));
  EXPECT_EQ(QVJNI_HandleLiveCount(), base);
}

}  // namespace
