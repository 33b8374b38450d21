/*
 * Checks the linked list by hand-written cases and by a long random run against std::list.
 * Integers are stored directly in the pointer-sized values, so no test has to own any pointed-to
 * data. Contents are read by following the links in both directions, which exposes a next or prev
 * link that was not updated. Removed values are recorded through the destroy callback into a
 * vector that g_destroyed points to, so a test has to set that pointer before a list with this
 * callback removes anything.
 */
#include "platform/dmli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"

namespace {

MVoid *V(intptr_t v) {
  return (MVoid *)v;
}
intptr_t I(MVoid *v) {
  return (intptr_t)v;
}

std::vector<intptr_t> Forward(DMLIList *l) {
  std::vector<intptr_t> out;
  for (DMLINode *n = DMLI_Begin(l); n; n = DMLI_Next(l, n)) out.push_back(I(DMLI_Value(l, n)));
  return out;
}

// Walks the prev links from the tail but inserts at the front of the vector, so the result is in
// head-to-tail order and can be compared with the same expected values as Forward.
std::vector<intptr_t> Backward(DMLIList *l) {
  std::vector<intptr_t> out;
  for (DMLINode *n = DMLI_End(l); n; n = DMLI_Previous(l, n))
    out.insert(out.begin(), I(DMLI_Value(l, n)));
  return out;
}

DMLIList *Make(std::initializer_list<intptr_t> values) {
  DMLIList *l = DMLI_Create(nullptr);
  for (intptr_t v : values) DMLI_PushBack(l, V(v));
  return l;
}

// Shared by the tests because the callback's arguments are just the list and the value, with no
// room for a user pointer.
std::vector<intptr_t> *g_destroyed;
MVoid RecordDestroy(DMLIList *, MVoid *value) {
  g_destroyed->push_back(I(value));
}
MBool Equals(MVoid *value, MVoid *key) {
  return value == key;
}
MBool IsEven(MVoid *value, MVoid *) {
  return (I(value) & 1) == 0;
}
// The comparison is strict, so an equal value does not pass and a new duplicate lands behind the
// existing ones it meets first.
MBool GoesBefore(MVoid *existing, MVoid *fresh) {
  return I(fresh) < I(existing);
}
MBool Always(MVoid *, MVoid *) {
  return MTRUE;
}
MBool Never(MVoid *, MVoid *) {
  return MFALSE;
}

TEST(Dmli, EmptyAndNullLists) {
  DMLIList *l = DMLI_Create(nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(DMLI_Front(l), nullptr);
  EXPECT_EQ(DMLI_Back(l), nullptr);
  EXPECT_EQ(DMLI_Value(l, nullptr), DMLI_INVALID_VALUE);
  EXPECT_EQ(DMLI_GetElementByIndex(l, 0), nullptr);
  // Popping an empty list has to leave it usable, with the size still 0 rather than wrapped below
  // zero.
  DMLI_PopFront(l);
  DMLI_PopBack(l);
  EXPECT_EQ(DMLI_Size(l), 0u);
  DMLI_Destroy(l);

  EXPECT_EQ(DMLI_Size(nullptr), 0u);
  EXPECT_EQ(DMLI_PushBack(nullptr, V(1)), MFALSE);
  EXPECT_EQ(DMLI_Erase(nullptr, nullptr), MFALSE);
  EXPECT_EQ(DMLI_GetApp(nullptr), nullptr);
  EXPECT_EQ(DMLI_RegCBDestroyFnc(nullptr, RecordDestroy), nullptr);
  DMLI_Destroy(nullptr);
}

TEST(Dmli, BringToHeadAndTail) {
  DMLIList *l = Make({1, 2, 3});
  // Moving the tail node to the front must also hand the tail over to 2; the append of 4 then
  // shows that the new tail has a working next link.
  EXPECT_TRUE(DMLI_BringToHead(l, DMLI_End(l)));
  EXPECT_EQ(Forward(l), (std::vector<intptr_t>{3, 1, 2}));
  EXPECT_EQ(I(DMLI_Back(l)), 2);
  DMLI_PushBack(l, V(4));
  EXPECT_EQ(Backward(l), (std::vector<intptr_t>{3, 1, 2, 4}));
  DMLI_Destroy(l);

  l = Make({1, 2, 3});
  EXPECT_TRUE(DMLI_BringToTail(l, DMLI_Begin(l)));
  EXPECT_EQ(Forward(l), (std::vector<intptr_t>{2, 3, 1}));
  EXPECT_EQ(I(DMLI_Front(l)), 2);
  EXPECT_TRUE(DMLI_BringToHead(l, DMLI_Begin(l)));  // already there
  EXPECT_EQ(Backward(l), (std::vector<intptr_t>{2, 3, 1}));
  DMLI_Destroy(l);
}

TEST(Dmli, IndexedAccessFollowsChanges) {
  DMLIList *l = Make({10, 20, 30, 40});
  EXPECT_EQ(I(DMLI_Value(l, DMLI_GetElementByIndex(l, 2))), 30);
  // Going from index 2 to 0 and then to 1 makes the cursor walk backwards and then forwards
  // without a restart from the head.
  EXPECT_EQ(I(DMLI_Value(l, DMLI_GetElementByIndex(l, 0))), 10);
  EXPECT_EQ(I(DMLI_Value(l, DMLI_GetElementByIndex(l, 1))), 20);
  EXPECT_EQ(DMLI_GetElementByIndex(l, 4), nullptr);
  // The insertion shifts every index by one, so a cursor kept from the earlier read would give a
  // wrong element for index 0.
  DMLI_PushFront(l, V(5));
  EXPECT_EQ(I(DMLI_Value(l, DMLI_GetElementByIndex(l, 0))), 5);
  // The list is 5, 10, 20, 30, 40 here, and the lookup leaves the cursor on 10. After the erase,
  // index 1 has to give 20, which needs a fresh walk from the head.
  DMLI_Erase(l, DMLI_GetElementByIndex(l, 1));  // the cursor's node goes away
  EXPECT_EQ(I(DMLI_Value(l, DMLI_GetElementByIndex(l, 1))), 20);
  DMLI_Destroy(l);
}

TEST(Dmli, ConditionsAndDeletes) {
  DMLIList *l = Make({3, 7});
  EXPECT_TRUE(DMLI_InsertByCondition(l, V(1), Always));  // passes at the head
  EXPECT_TRUE(DMLI_InsertByCondition(l, V(9), Never));   // never passes: appended
  // The list is 1, 3, 7, 9 at this point; 7 is the first value greater than 5, so 5 goes between 3
  // and 7. The null test on the next line appends the second 5.
  EXPECT_TRUE(DMLI_InsertByCondition(l, V(5), GoesBefore));
  EXPECT_TRUE(DMLI_InsertByCondition(l, V(5), nullptr));
  EXPECT_EQ(Forward(l), (std::vector<intptr_t>{1, 3, 5, 7, 9, 5}));
  EXPECT_EQ(I(DMLI_Value(l, DMLI_Search(l, V(7), Equals))), 7);
  EXPECT_EQ(DMLI_Search(l, V(8), Equals), nullptr);
  EXPECT_EQ(DMLI_Search(l, V(8), nullptr), nullptr);

  std::vector<intptr_t> destroyed;
  g_destroyed = &destroyed;
  EXPECT_EQ(DMLI_RegCBDestroyFnc(l, RecordDestroy), nullptr);
  EXPECT_TRUE(DMLI_DeleteItems(l, V(5)));
  EXPECT_FALSE(DMLI_DeleteItems(l, V(5)));
  EXPECT_FALSE(DMLI_DeleteOne(l, V(42)));
  EXPECT_TRUE(DMLI_DeleteOne(l, V(1)));
  EXPECT_EQ(Forward(l), (std::vector<intptr_t>{3, 7, 9}));
  // Puts two even values next to each other at the tail, so the delete has to go on correctly
  // after erasing a node and has to move the tail twice.
  DMLI_PushBack(l, V(4));
  DMLI_PushBack(l, V(6));
  EXPECT_TRUE(DMLI_DeleteByCondition(l, nullptr, IsEven));
  EXPECT_FALSE(DMLI_DeleteByCondition(l, nullptr, IsEven));
  EXPECT_EQ(Backward(l), (std::vector<intptr_t>{3, 7, 9}));
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{5, 5, 1, 4, 6}));
  destroyed.clear();
  DMLI_Clear(l);
  EXPECT_EQ(destroyed, (std::vector<intptr_t>{3, 7, 9}));  // head to tail
  EXPECT_EQ(DMLI_Size(l), 0u);
  // Pushing after a clear shows that head and tail were reset and that the list can be reused.
  DMLI_PushBack(l, V(11));
  EXPECT_EQ(DMLI_RegCBDestroyFnc(l, nullptr), RecordDestroy);
  DMLI_Destroy(l);
  EXPECT_EQ(destroyed.size(), 3u);  // the callback was removed before the destroy
}

TEST(Dmli, AllocationFailureLeavesTheListUnchanged) {
  QvTestFailAllocation(1);
  EXPECT_EQ(DMLI_Create(nullptr), nullptr);
  // Make builds its list without another call to the hook, so the test counts on the armed failure
  // having been used up by the create above.
  DMLIList *l = Make({1, 2});
  QvTestFailAllocation(1);
  EXPECT_FALSE(DMLI_PushFront(l, V(0)));
  QvTestFailAllocation(1);
  EXPECT_FALSE(DMLI_InsertAfter(l, DMLI_Begin(l), V(9)));
  QvTestFailAllocation(0);
  EXPECT_EQ(Forward(l), (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(DMLI_Size(l), 2u);
  DMLI_Destroy(l);
}

// A random mix of every operation, checked after each step against std::list, including the
// links in both directions and indexed reads through the cursor.
TEST(Dmli, RandomizedAgainstStdList) {
  // The fixed seed gives the same sequence on each run, so the step number printed on a failure
  // leads back to the same state.
  std::mt19937 rng(20240611);
  DMLIList *l = DMLI_Create(nullptr);
  std::vector<intptr_t> destroyed;
  g_destroyed = &destroyed;
  DMLI_RegCBDestroyFnc(l, RecordDestroy);
  std::list<intptr_t> ref;
  std::vector<intptr_t> expectDestroyed;
  // Looking nodes up by index puts the cursor on the very node that is about to be changed, which
  // is the hardest case for its invalidation.
  auto nodeAt = [&](size_t k) { return DMLI_GetElementByIndex(l, (MDWord)k); };
  for (int step = 0; step < 4000; step++) {
    // Sixteen possible values make duplicates frequent, so deleting by value often meets several
    // matches.
    intptr_t v = (intptr_t)(rng() % 16);
    // The check avoids a remainder by zero on an empty list; k is then 0 and the cases that use it
    // skip themselves.
    size_t k = ref.empty() ? 0 : rng() % ref.size();
    auto it = ref.begin();
    std::advance(it, (long)k);
    switch (rng() % 12) {
      case 0:
        DMLI_PushFront(l, V(v));
        ref.push_front(v);
        break;
      case 1:
        DMLI_PushBack(l, V(v));
        ref.push_back(v);
        break;
      case 2:
        if (!ref.empty()) {
          DMLI_InsertAfter(l, nodeAt(k), V(v));
          ref.insert(std::next(it), v);
        }
        break;
      case 3:
        if (!ref.empty()) {
          // The value is noted before the erase because the iterator is no longer valid
          // afterwards.
          expectDestroyed.push_back(*it);
          EXPECT_TRUE(DMLI_Erase(l, nodeAt(k)));
          ref.erase(it);
        }
        break;
      case 4:
        if (!ref.empty()) {
          expectDestroyed.push_back(ref.front());
          ref.pop_front();
        }
        // Called outside the check so that popping an empty list is exercised too.
        DMLI_PopFront(l);
        break;
      case 5:
        if (!ref.empty()) {
          expectDestroyed.push_back(ref.back());
          ref.pop_back();
        }
        DMLI_PopBack(l);
        break;
      case 6: {
        // Finds the first element greater than v, the same rule as GoesBefore. The list need not
        // be sorted: with 5, 2, 9 and v = 4 the value goes before 5.
        auto pos = ref.begin();
        while (pos != ref.end() && !(v < *pos)) ++pos;
        ref.insert(pos, v);
        DMLI_InsertByCondition(l, V(v), GoesBefore);
        break;
      }
      case 7: {
        bool any = false;
        for (auto x : ref)
          if (x == v) {
            expectDestroyed.push_back(x);
            any = true;
          }
        ref.remove(v);
        EXPECT_EQ(DMLI_DeleteItems(l, V(v)), any ? MTRUE : MFALSE);
        break;
      }
      case 8: {
        auto pos = std::find(ref.begin(), ref.end(), v);
        EXPECT_EQ(DMLI_DeleteOne(l, V(v)), pos != ref.end() ? MTRUE : MFALSE);
        if (pos != ref.end()) {
          expectDestroyed.push_back(v);
          ref.erase(pos);
        }
        break;
      }
      case 9:
        if (!ref.empty()) {
          DMLI_BringToHead(l, nodeAt(k));
          // A splice within one list moves the element without destroying it, matching the
          // expectation that no destroy callback is recorded for this step.
          ref.splice(ref.begin(), ref, it);
        }
        break;
      case 10:
        if (!ref.empty()) {
          DMLI_BringToTail(l, nodeAt(k));
          ref.splice(ref.end(), ref, it);
        }
        break;
      case 11: {
        DMLINode *n = DMLI_Search(l, V(v), Equals);
        auto pos = std::find(ref.begin(), ref.end(), v);
        EXPECT_EQ(n != nullptr, pos != ref.end());
        break;
      }
    }
    ASSERT_EQ(DMLI_Size(l), ref.size());
    std::vector<intptr_t> want(ref.begin(), ref.end());
    ASSERT_EQ(Forward(l), want) << "step " << step;
    ASSERT_EQ(Backward(l), want) << "step " << step;
    if (!ref.empty()) {
      // Read forwards, backwards and at random through the cursor.
      for (size_t i = 0; i < want.size(); i += 3) ASSERT_EQ(I(DMLI_Value(l, nodeAt(i))), want[i]);
      // The index is tested before it is decremented, so an unsigned i runs from the last element
      // down to 0 and the loop ends without using a wrapped value.
      for (size_t i = want.size(); i-- > 0;) ASSERT_EQ(I(DMLI_Value(l, nodeAt(i))), want[i]);
      size_t r = rng() % want.size();
      ASSERT_EQ(I(DMLI_Value(l, nodeAt(r))), want[r]);
      ASSERT_EQ(I(DMLI_Front(l)), want.front());
      ASSERT_EQ(I(DMLI_Back(l)), want.back());
    }
    ASSERT_EQ(destroyed, expectDestroyed);
  }
  // Destroying the list reports the remaining values from head to tail, so they are expected in
  // the order of the reference list.
  for (auto x : ref) expectDestroyed.push_back(x);
  DMLI_Destroy(l);
  EXPECT_EQ(destroyed, expectDestroyed);
}

}  // namespace
