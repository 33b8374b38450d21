// Bounded copy, append and format.

#include <gtest/gtest.h>

#include <string>

#include "platform/qv_strutil.h"
#include "qvui/qverror.h"

namespace {

// A buffer with guard bytes after `size` usable bytes.
struct Guarded {
  // The string holds size + 8 '#' characters, so a write just past the usable bytes changes a
  // guard.
  explicit Guarded(size_t size) : size(size), mem(size + 8, '#') {}
  char *data() { return &mem[0]; }
  bool GuardIntact() const { return mem.compare(size, 8, "########") == 0; }
  size_t size;
  std::string mem;
};

// The size counts the terminator: "abc" fits in 4 bytes, while 3 bytes keep only "ab".
TEST(StrUtil, CopyFitsOrCuts) {
  struct {
    size_t size;
    const char *src;
    MRESULT rc;
    const char *result;
  } cases[] = {
      {8, "abc", MERR_NONE, "abc"},
      {4, "abc", MERR_NONE, "abc"},
      {3, "abc", MERR_BUFFER_OVERFLOW, "ab"},
      {1, "abc", MERR_BUFFER_OVERFLOW, ""},
      {1, "", MERR_NONE, ""},
  };
  for (const auto &c : cases) {
    Guarded g(c.size);
    EXPECT_EQ(QvStrLCpy(g.data(), static_cast<MDWord>(c.size), c.src), c.rc) << c.size;
    EXPECT_STREQ(g.data(), c.result);
    EXPECT_TRUE(g.GuardIntact());
  }
  // With size 0 there is no room even for a terminator, so the first guard byte must stay '#'.
  Guarded g(0);
  EXPECT_EQ(QvStrLCpy(g.data(), 0, "a"), MERR_BUFFER_OVERFLOW);
  EXPECT_TRUE(g.GuardIntact());
  EXPECT_EQ(QvStrLCpy(nullptr, 4, "a"), MERR_INVALID_PARAM);
  // The null source must be rejected before anything is written, as this buffer has no usable
  // bytes.
  EXPECT_EQ(QvStrLCpy(g.data(), 4, nullptr), MERR_INVALID_PARAM);
}

// In the last row "ab" and its terminator fill all 3 bytes, so the append is cut to nothing and
// the text stays.
TEST(StrUtil, AppendFitsOrCuts) {
  struct {
    size_t size;
    const char *start, *add;
    MRESULT rc;
    const char *result;
  } cases[] = {
      {8, "ab", "cd", MERR_NONE, "abcd"},
      {5, "ab", "cd", MERR_NONE, "abcd"},
      {4, "ab", "cd", MERR_BUFFER_OVERFLOW, "abc"},
      {3, "ab", "cd", MERR_BUFFER_OVERFLOW, "ab"},
  };
  for (const auto &c : cases) {
    Guarded g(c.size);
    // Each start text must fit its row's size with the terminator, or this copy itself would
    // damage the guards.
    strcpy(g.data(), c.start);
    EXPECT_EQ(QvStrLCat(g.data(), static_cast<MDWord>(c.size), c.add), c.rc) << c.size;
    EXPECT_STREQ(g.data(), c.result);
    EXPECT_TRUE(g.GuardIntact());
  }
  // An unterminated buffer is not appended to (and not read past its size).
  Guarded g(4);
  // Copies four characters without a terminator, which leaves the usable bytes full.
  memcpy(g.data(), "abcd", 4);
  EXPECT_EQ(QvStrLCat(g.data(), 4, "x"), MERR_BUFFER_OVERFLOW);
  EXPECT_TRUE(g.GuardIntact());
  EXPECT_EQ(QvStrLCat(nullptr, 4, "x"), MERR_INVALID_PARAM);
}

TEST(StrUtil, FormatFitsOrCuts) {
  Guarded g(8);
  EXPECT_EQ(QvSNPrintf(g.data(), 8, "%d:%s", 12, "ab"), 5);
  EXPECT_STREQ(g.data(), "12:ab");
  EXPECT_EQ(QvSNPrintf(g.data(), 8, "%s", "1234567"), 7);
  // Eight characters need nine bytes, so the result is -1 and the first seven stay, terminated.
  EXPECT_EQ(QvSNPrintf(g.data(), 8, "%s", "12345678"), -1);
  EXPECT_STREQ(g.data(), "1234567");
  EXPECT_TRUE(g.GuardIntact());
  EXPECT_EQ(QvSNPrintf(g.data(), 0, "x"), -1);
  EXPECT_EQ(QvSNPrintf(nullptr, 8, "x"), -1);
}

}  // namespace
