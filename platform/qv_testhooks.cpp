// Failure injection for tests: the allocators ask QvTestAllocationShouldFail once per allocation,
// the INI rewrite QvTestFileStepShouldFail before its sync and rename. The counters are relaxed
// atomics updated by plain loads and stores, so the check costs two uncontended memory accesses and
// never a locked instruction.
#include "platform/qv_testhooks.h"

#include <atomic>

namespace {
std::atomic<MInt32> s_count{0};      // allocations counted since the last QvTestFailAllocation
std::atomic<MInt32> s_failAt{0};     // the count at which the allocation fails; 0: never
std::atomic<MDWord> s_fileSteps{0};  // file steps still to fail once
}  // namespace

void QvTestFailAllocation(MInt32 n) {
  s_count.store(0, std::memory_order_relaxed);
  s_failAt.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

MInt32 QvTestAllocationCount(void) {
  return s_count.load(std::memory_order_relaxed);
}

bool QvTestAllocationShouldFail(void) {
  const MInt32 count = s_count.load(std::memory_order_relaxed) + 1;
  s_count.store(count, std::memory_order_relaxed);
  if (count != s_failAt.load(std::memory_order_relaxed)) return false;
  s_failAt.store(0, std::memory_order_relaxed);
  return true;
}

void QvTestFailFileStep(MDWord steps) {
  s_fileSteps.store(steps);
}

bool QvTestFileStepShouldFail(MDWord step) {
  return (s_fileSteps.fetch_and(~step) & step) != 0;
}
