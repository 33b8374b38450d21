/*
 * Captures standard error around single log calls and compares the whole line, with an
 * out-of-range priority and a null tag among the cases.
 */
#include "host/jni/android_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HostLog, WritesPriorityTagAndMessageToStandardError) {
  struct Case {
    int prio;
    const char *tag;
    std::string want;
  } cases[] = {
      {ANDROID_LOG_DEBUG, "QVUI", "D QVUI: line 5\n"}, {ANDROID_LOG_ERROR, "x", "E x: line 5\n"},
      {ANDROID_LOG_VERBOSE, "", "V : line 5\n"},       {99, "odd", "? odd: line 5\n"},
      {ANDROID_LOG_INFO, nullptr, "I : line 5\n"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    __android_log_print(c.prio, c.tag, "line %d", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
  }
  testing::internal::CaptureStderr();
  // The 3000 characters exceed the 1024-byte line buffer; the newline is added after the cut, so
  // it must still end the output.
  __android_log_print(ANDROID_LOG_WARN, "long", "%s", std::string(3000, 'a').c_str());
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 8), "W long: ");
  EXPECT_EQ(out.back(), '\n');
}

}  // namespace
