// Tests that read the shared corpus of files made by other software (in place, never copied).
// Without the corpus such a test skips on a developer's machine; where the CI variable is set it
// fails, so that a run without the corpus is never taken for a passing one.
#ifndef QVUI_TESTS_SUPPORT_CORPUS_H
#define QVUI_TESTS_SUPPORT_CORPUS_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace qvtest {

// Whether the run is a CI run: CI is set to anything but empty, "0" or "false".
inline bool InCI() {
  const char *ci = getenv("CI");
  return ci && *ci && strcmp(ci, "0") != 0 && strcmp(ci, "false") != 0;
}

// The path of a file or folder of the corpus.
inline std::string CorpusPath(const std::string &rel) {
  return std::string(QVUI_CORPUS_DIR) + "/" + rel;
}

}  // namespace qvtest

// In a test body: when found is false, fails under CI and skips elsewhere, with the message.
#define QVTEST_NEED_CORPUS(found, what)                                       \
  do {                                                                        \
    if (!(found)) {                                                           \
      if (::qvtest::InCI()) FAIL() << (what) << " (required when CI is set)"; \
      GTEST_SKIP() << (what);                                                 \
    }                                                                         \
  } while (0)

#endif
