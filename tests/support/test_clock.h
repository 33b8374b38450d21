// A manual clock behind MGetCurTimeStamp for the lifetime of the object: tests set or advance
// the time and nothing sleeps.
#ifndef QVUI_TESTS_SUPPORT_TEST_CLOCK_H
#define QVUI_TESTS_SUPPORT_TEST_CLOCK_H

#include "platform/qv_testhooks.h"
#include "qvui/qvtypes.h"

class TestClock {
 public:
  explicit TestClock(MDWord start = 0) : now_(start) { QvTestSetClock(&TestClock::Read, this); }
  ~TestClock() { QvTestSetClock(nullptr, nullptr); }
  TestClock(const TestClock &) = delete;
  TestClock &operator=(const TestClock &) = delete;

  MDWord Now() const { return now_; }
  void Set(MDWord t) { now_ = t; }
  void Advance(MDWord ms) { now_ += ms; }

 private:
  static MDWord Read(MVoid *user) { return static_cast<TestClock *>(user)->now_; }
  MDWord now_;
};

#endif
