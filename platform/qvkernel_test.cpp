#include "qvui/qvkernel.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "platform/qv_clock.h"
#include "platform/qv_testhooks.h"

namespace {

MDWord FakeClock(MVoid *user) {
  return *(MDWord *)user;
}

TEST(KernelTime, TestClockReplacesTheRealOne) {
  MDWord now = 0xFFFFFFF0u;
  QvTestSetClock(FakeClock, &now);
  EXPECT_EQ(MGetCurTimeStamp(), 0xFFFFFFF0u);
  now += 0x20;  // wraps; differences stay meaningful
  EXPECT_EQ(MGetCurTimeStamp(), 0x10u);
  EXPECT_EQ((MDWord)(MGetCurTimeStamp() - 0xFFFFFFF0u), 0x20u);
  QvTestSetClock(nullptr, nullptr);
  MDWord a = MGetCurTimeStamp();
  MDWord b = MGetCurTimeStamp();
  EXPECT_LT((MDWord)(b - a), 1000u);  // the real, monotonic clock again
}

void RecordSleep(MDWord ms, MVoid *user) {
  static_cast<std::vector<MDWord> *>(user)->push_back(ms);
}

TEST(KernelTime, SleepLastsItsTimeOrGoesToTheHook) {
  MDWord start = MGetCurTimeStamp();
  QvSleep(30);
  MDWord elapsed = MGetCurTimeStamp() - start;
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 1000u);
  std::vector<MDWord> sleeps;
  QvTestSetSleep(RecordSleep, &sleeps);
  start = MGetCurTimeStamp();
  QvSleep(5000);
  QvSleep(0);
  elapsed = MGetCurTimeStamp() - start;
  QvTestSetSleep(nullptr, nullptr);
  EXPECT_EQ(sleeps, (std::vector<MDWord>{5000, 0}));
  EXPECT_LT(elapsed, 1000u) << "the hook replaces the real sleep";
}

TEST(KernelEvent, TimedWaitReturnsAfterAboutTheTimeOut) {
  MEvent ev = MEventCreate();
  ASSERT_NE(ev, nullptr);
  MDWord start = MGetCurTimeStamp();
  EXPECT_EQ(MEventWait(ev, 150), 1u);
  MDWord elapsed = MGetCurTimeStamp() - start;
  EXPECT_GE(elapsed, 149u);
  EXPECT_LT(elapsed, 1000u);
  // A time-out whose milliseconds push the nanoseconds past a second is normalised.
  start = MGetCurTimeStamp();
  EXPECT_EQ(MEventWait(ev, 999), 1u);
  elapsed = MGetCurTimeStamp() - start;
  EXPECT_GE(elapsed, 998u);
  EXPECT_LT(elapsed, 2500u);
  EXPECT_EQ(MEventDestroy(ev), 0u);
}

TEST(KernelEvent, SignalBeforeTheWaitIsLost) {
  MEvent ev = MEventCreate();
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(MEventSignal(ev), 0u);
  EXPECT_EQ(MEventWait(ev, 30), 1u);
  EXPECT_EQ(MEventReset(ev), 0u);
  EXPECT_EQ(MEventDestroy(ev), 0u);
}

// Each round a waiter blocks without time-out; the main thread signals until that wait has
// returned. Every wait must end with 0 (woken, not a failure) and none may hang.
TEST(KernelEvent, SignalWakesTheWaiterEveryRound) {
  MEvent ev = MEventCreate();
  ASSERT_NE(ev, nullptr);
  constexpr int kRounds = 100;
  std::atomic<int> woken{0};
  std::atomic<bool> failed{false};
  std::thread waiter([&] {
    for (int i = 0; i < kRounds; i++) {
      if (MEventWait(ev, MEVENT_WAIT_INFINITE) != 0) failed = true;
      woken++;
    }
  });
  for (int i = 0; i < kRounds; i++) {
    MDWord start = MGetCurTimeStamp();
    while (woken.load() <= i) {
      ASSERT_EQ(MEventSignal(ev), 0u);
      std::this_thread::yield();
      ASSERT_LT((MDWord)(MGetCurTimeStamp() - start), 10000u) << "waiter never woke";
    }
  }
  waiter.join();
  EXPECT_FALSE(failed.load());
  EXPECT_EQ(MEventDestroy(ev), 0u);
}

// Waits (at most 10 s) until n threads are inside MEventWait on the event, not yet woken.
bool WaitForWaiters(MEvent ev, MInt32 n) {
  for (int i = 0; i < 10000; ++i) {
    if (QvTestEventWaiters(ev) == n) return true;
    usleep(1000);
  }
  return false;
}

// One signal before any wait is lost; each signal given while threads wait wakes exactly one of
// them: with two waiters and two signals during their waits, exactly one wakes per signal and no
// wake-up is left over for a later wait.
TEST(KernelEvent, EachSignalDuringAWaitWakesExactlyOneWaiter) {
  MEvent ev = MEventCreate();
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(MEventSignal(ev), 0u);  // before the waits: lost
  std::atomic<int> woken{0}, failed{0};
  auto waitOnce = [&] {
    if (MEventWait(ev, 10000) == 0)
      woken++;
    else
      failed++;
  };
  std::thread a(waitOnce), b(waitOnce);
  // Failures are expected, not asserted, so that the threads are always joined (their waits end
  // after 10 s at the latest).
  EXPECT_TRUE(WaitForWaiters(ev, 2));  // the early signal woke neither
  EXPECT_EQ(woken.load(), 0);
  EXPECT_EQ(MEventSignal(ev), 0u);
  EXPECT_TRUE(WaitForWaiters(ev, 1));
  // The woken thread may be scheduled late on a loaded machine: wait for it, then give a second
  // wake-up the time to show.
  for (int i = 0; i < 10000 && woken.load() == 0; ++i) usleep(1000);
  usleep(50000);
  EXPECT_EQ(woken.load(), 1);
  EXPECT_EQ(MEventSignal(ev), 0u);
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(MEventWait(ev, 50), 1u);  // nothing owed
  EXPECT_EQ(MEventDestroy(ev), 0u);
}

TEST(KernelEvent, NullHandles) {
  EXPECT_EQ(MEventSignal(nullptr), 2u);
  EXPECT_EQ(MEventWait(nullptr, 1), 2u);
  EXPECT_EQ(MEventDestroy(nullptr), 2u);
  EXPECT_EQ(MMutexLock(nullptr), 2u);
  EXPECT_EQ(MMutexUnlock(nullptr), 2u);
  EXPECT_EQ(MMutexDestroy(nullptr), 0u);
}

TEST(KernelMutex, ExcludesAnotherThread) {
  MMutex m = MMutexCreate();
  ASSERT_NE(m, nullptr);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; i++) {
      MMutexLock(m);
      long v = counter;
      counter = v + 1;
      MMutexUnlock(m);
    }
  };
  std::thread t(work);
  work();
  t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(MMutexDestroy(m), 0u);
}

TEST(KernelAlloc, CreateFunctionsFailCleanly) {
  QvTestFailAllocation(1);
  EXPECT_EQ(MMutexCreate(), nullptr);
  QvTestFailAllocation(1);
  EXPECT_EQ(MEventCreate(), nullptr);
  QvTestFailAllocation(1);
  EXPECT_EQ(MCodeAlloc(64), nullptr);
  QvTestFailAllocation(0);
}

TEST(KernelRandom, SeedRepeatsTheSequence) {
  MSrand(1234);
  MLong a[4];
  for (auto &v : a) v = MGetRandomNumber();
  MSrand(1234);
  for (auto v : a) EXPECT_EQ(MGetRandomNumber(), v);
  for (auto v : a) EXPECT_GE(v, 0);
}

// The permissions of the mapping that holds `p`, from /proc/self/maps ("r-xp" and the like).
std::string MappingPerms(const void *p) {
  FILE *f = fopen("/proc/self/maps", "r");
  if (!f) return "";
  char line[512];
  std::string perms;
  uintptr_t a = (uintptr_t)p;
  while (fgets(line, sizeof line, f)) {
    unsigned long lo, hi;
    char pr[8];
    if (sscanf(line, "%lx-%lx %7s", &lo, &hi, pr) == 3 && a >= lo && a < hi) {
      perms = pr;
      break;
    }
  }
  fclose(f);
  return perms;
}

TEST(KernelCode, GeneratedFunctionRuns) {
  EXPECT_EQ(MCodeAlloc(0), nullptr);
  MCodeFree(nullptr);
  EXPECT_EQ(MCodeUnlock(nullptr, 0), 2u);

  MCodeBuffer *buf = MCodeAlloc(4096);
  ASSERT_NE(buf, nullptr);
  EXPECT_EQ(MCodeLock(buf, 8192), nullptr);  // beyond the buffer
  MByte *code = (MByte *)MCodeLock(buf, 4096);
  ASSERT_NE(code, nullptr);
#if defined(__x86_64__)
  const MByte fn[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
#elif defined(__arm__)
  // A32: mov r0, #42; bx lr
  const MDWord words[] = {0xE3A0002Au, 0xE12FFF1Eu};
  MByte fn[sizeof(words)];
  memcpy(fn, words, sizeof(words));
#else
#error "no test code for this processor"
#endif
  memcpy(code, fn, sizeof(fn));
  ASSERT_EQ(MCodeUnlock(buf, 4096), 0u);
  std::string perms = MappingPerms(code);
  EXPECT_EQ(perms.substr(0, 3), "r-x");  // executable and no longer writable
  int (*f)(void);
  memcpy(&f, &code, sizeof(f));
  EXPECT_EQ(f(), 42);
  MCodeFree(buf);
}

}  // namespace
