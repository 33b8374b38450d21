// 8-bit and 16-bit string operations, case mapping and number conversion.

#include <gtest/gtest.h>

#include <vector>

#include "qvui/qverror.h"
#include "qvui/qvstring.h"

namespace {

// Widens each byte to one unit and adds the terminator. The cast keeps bytes from 0x80 up from
// being sign-extended where char is signed. The vector owns the units, so it must outlive any
// pointer taken from data().
std::vector<MWChar> W(const char *s) {
  std::vector<MWChar> w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  w.push_back(0);
  return w;
}

TEST(String, NarrowOperationsFollowLibc) {
  char buf[32];
  EXPECT_EQ(MSCsLen("hello"), 5u);
  EXPECT_EQ(MSCsCpy(buf, "ab"), buf);
  EXPECT_EQ(MSCsCat(buf, "cd"), buf);
  EXPECT_STREQ(buf, "abcd");
  // The buffer still holds "abcd", so the zeros checked next must come from the padding and not
  // from earlier content.
  EXPECT_EQ(MSCsNCpy(buf, "xy", 4), buf);
  EXPECT_EQ(memcmp(buf, "xy\0\0", 4), 0);  // strncpy pads with zeros
  EXPECT_LT(MSCsCmp("abc", "abd"), 0);
  EXPECT_EQ(MSCsNCmp("abcX", "abcY", 3), 0);
  EXPECT_EQ(MSCsICmp("HeLLo", "hello"), 0);
  EXPECT_EQ(MSCsNICmp("ABCx", "abcy", 3), 0);
  EXPECT_NE(MSCsNICmp("ABCx", "abcy", 4), 0);
  const char *s = "a/b/c";
  EXPECT_EQ(MSCsChr(s, '/'), s + 1);
  EXPECT_EQ(MSCsRChr(s, '/'), s + 3);
  EXPECT_EQ(MSCsStr(s, "b/"), s + 2);
  EXPECT_EQ(MSCsStr(s, "x"), nullptr);
  // The result counts the characters without the terminator.
  EXPECT_EQ(MSSprintf(buf, "%d-%s", 42, "x"), 4);
  EXPECT_STREQ(buf, "42-x");
}

// Narrow copy and append return the destination when only the source is null, while the wide
// versions return null if either is. Comparisons place null before the empty string.
TEST(String, NullArgumentsDoNotCrash) {
  char buf[4] = "ab";
  EXPECT_EQ(MSCsLen(nullptr), 0u);
  EXPECT_EQ(MSCsCpy(nullptr, "a"), nullptr);
  EXPECT_EQ(MSCsCpy(buf, nullptr), buf);
  EXPECT_EQ(MSCsCat(buf, nullptr), buf);
  EXPECT_EQ(MSCsNCpy(nullptr, "a", 2), nullptr);
  // Shows that the calls with a null source left the buffer alone.
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(MSCsCmp(nullptr, nullptr), 0);
  EXPECT_LT(MSCsCmp(nullptr, ""), 0);
  EXPECT_GT(MSCsICmp("", nullptr), 0);
  EXPECT_EQ(MSCsChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(MSCsRChr(nullptr, 'a'), nullptr);
  EXPECT_EQ(MSCsStr(nullptr, "a"), nullptr);
  EXPECT_EQ(MSCsStr("a", nullptr), nullptr);
  EXPECT_EQ(MSCsToUL(nullptr, nullptr, 10), 0u);
  EXPECT_EQ(MStol(nullptr), 0);
  EXPECT_EQ(MStoi(nullptr), 0);
  EXPECT_EQ(MSSprintf(nullptr, "x"), -1);
  EXPECT_EQ(MSSprintf(buf, nullptr), -1);
  EXPECT_EQ(MWCsLen(nullptr), 0u);
  MWChar w[2] = {'a', 0};
  EXPECT_EQ(MWCsCpy(nullptr, w), nullptr);
  EXPECT_EQ(MWCsCpy(w, nullptr), nullptr);
  EXPECT_EQ(MWCsCat(nullptr, w), nullptr);
  EXPECT_EQ(MWCsCat(w, nullptr), nullptr);
  EXPECT_EQ(MWCsStr(nullptr, w), nullptr);
  EXPECT_EQ(MWCsStr(w, nullptr), nullptr);
}

// The numbers are the same on a 64-bit host and the 32-bit target.
TEST(String, NumberConversionIs32Bit) {
  // 2147483648 fits a 64-bit long and is clamped by the conversion code, while
  // 99999999999999999999 overflows even that, so strtol saturates first. Text after the number is
  // ignored, and text without a number gives 0.
  struct {
    const char *text;
    MInt32 value;
  } signedCases[] = {
      {"123", 123},
      {"  -45xyz", -45},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999", INT32_MAX},
      {"abc", 0},
  };
  for (const auto &c : signedCases) {
    EXPECT_EQ(MStoi(c.text), c.value) << c.text;
    EXPECT_EQ(MStol(c.text), c.value) << c.text;
  }
  // The last field is how many characters the end pointer must have passed, including leading
  // blanks and the sign. "-5" wraps to 2^32 - 5, which is 0xFFFFFFFB, but the magnitude of "
  // -4294967296" needs 33 bits, so it saturates instead. Base 0 takes the base from the prefix, so
  // "0x1Fz" is read as hex up to the z.
  struct {
    const char *text;
    int base;
    MDWord value;
    size_t used;
  } unsignedCases[] = {
      {"4294967295", 10, 0xFFFFFFFFu, 10},
      {"4294967296", 10, 0xFFFFFFFFu, 10},
      {"ff", 16, 0xFFu, 2},
      {"0x1Fz", 0, 0x1Fu, 4},
      {"-1", 10, 0xFFFFFFFFu, 2},
      {"-5", 10, 0xFFFFFFFBu, 2},
      {" -4294967296", 10, 0xFFFFFFFFu, 12},
      {"zz", 10, 0u, 0},
  };
  for (const auto &c : unsignedCases) {
    MChar *end = nullptr;
    EXPECT_EQ(MSCsToUL(c.text, &end, c.base), c.value) << c.text;
    // For "zz" nothing is converted, and the end pointer must equal the start.
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
}

TEST(String, CaseMappingTouchesAsciiLettersOnly) {
  // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges, so a bound that is
  // off by one changes them: '[' - 'A' is 26, just above the 25 allowed. The bytes from 0x80 up
  // check values that are negative where char is signed.
  char s[] = "aZ@[`{\x80\xC3\xA9mIx";
  EXPECT_EQ(MSCsMakeUpper(s), MERR_NONE);
  EXPECT_STREQ(s, "AZ@[`{\x80\xC3\xA9MIX");
  EXPECT_EQ(MSCsMakeLower(s), MERR_NONE);
  EXPECT_STREQ(s, "az@[`{\x80\xC3\xA9mix");

  // Units whose low byte is a letter are not letters.
  MWChar w[] = {'a', 'Z', 0x141, 0x161, 0xE9, 0xFF41, '@', 0};
  EXPECT_EQ(MWCsMakeUpper(w), MERR_NONE);
  const MWChar up[] = {'A', 'Z', 0x141, 0x161, 0xE9, 0xFF41, '@', 0};
  EXPECT_EQ(memcmp(w, up, sizeof(up)), 0);
  EXPECT_EQ(MWCsMakeLower(w), MERR_NONE);
  const MWChar low[] = {'a', 'z', 0x141, 0x161, 0xE9, 0xFF41, '@', 0};
  EXPECT_EQ(memcmp(w, low, sizeof(low)), 0);

  EXPECT_EQ(MSCsMakeLower(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MSCsMakeUpper(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MWCsMakeLower(nullptr), MERR_INVALID_PARAM);
  EXPECT_EQ(MWCsMakeUpper(nullptr), MERR_INVALID_PARAM);
}

TEST(WideString, LengthCopyAppend) {
  auto hello = W("hello");
  EXPECT_EQ(MWCsLen(hello.data()), 5u);
  MWChar buf[16];
  // The filler makes a missing terminator or a write too far visible.
  std::fill(buf, buf + 16, 0x5555);
  EXPECT_EQ(MWCsCpy(buf, hello.data()), buf);
  EXPECT_EQ(MWCsLen(buf), 5u);
  EXPECT_EQ(buf[5], 0);
  // Copying a string onto itself must leave it intact.
  EXPECT_EQ(MWCsCpy(buf, buf), buf);
  EXPECT_EQ(MWCsLen(buf), 5u);
  auto tail = W(" world");
  EXPECT_EQ(MWCsCat(buf, tail.data()), buf);
  auto want = W("hello world");
  EXPECT_EQ(memcmp(buf, want.data(), want.size() * sizeof(MWChar)), 0);
  // "hello world" takes units 0 to 10 and its terminator unit 11, so unit 12 must still hold the
  // filler.
  EXPECT_EQ(buf[12], 0x5555);  // nothing written past the terminator
}

TEST(WideString, Search) {
  // The repeated "abc" tests restarting after a partial match: "abcd" fails at 0 on its fourth
  // unit and must still be found at 3. For "abcde" the string ends in the middle of the match at
  // 3, which ends the search early.
  auto s = W("abcabcd");
  struct {
    const char *pattern;
    int at;  // -1: not found
  } cases[] = {
      {"", 0},  {"abc", 0},    {"bca", 1},       {"abcd", 3},
      {"d", 6}, {"abcde", -1}, {"abcabcdx", -1}, {"x", -1},
  };
  for (const auto &c : cases) {
    auto p = W(c.pattern);
    const MWChar *r = MWCsStr(s.data(), p.data());
    if (c.at < 0)
      EXPECT_EQ(r, nullptr) << c.pattern;
    else
      EXPECT_EQ(r, s.data() + c.at) << c.pattern;
  }
  auto empty = W("");
  auto a = W("a");
  // An empty pattern matches at the start, even in an empty string.
  EXPECT_EQ(MWCsStr(empty.data(), empty.data()), empty.data());
  EXPECT_EQ(MWCsStr(empty.data(), a.data()), nullptr);
}

}  // namespace
