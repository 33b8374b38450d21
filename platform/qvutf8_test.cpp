// UTF-8 / UCS-2 conversions: the full unit table, buffer-size rules, malformed and cut input.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvui/qvstring.h"

namespace {

using Bytes = std::string;

// The expected sequence of every unit, built from the decoding side: walk every well-formed,
// shortest sequence of one to three bytes and compute the unit it stands for by place value.
const std::vector<Bytes> &ExpectedTable() {
  static const std::vector<Bytes> table = [] {
    std::vector<Bytes> t(65536);
    for (int b = 0; b < 0x80; ++b) t[b] = Bytes(1, static_cast<char>(b));
    for (int lead = 0xC2; lead <= 0xDF; ++lead)
      for (int c = 0x80; c <= 0xBF; ++c) {
        int u = (lead - 0xC0) * 64 + (c - 0x80);
        t[u] = {static_cast<char>(lead), static_cast<char>(c)};
      }
    for (int lead = 0xE0; lead <= 0xEF; ++lead)
      for (int c1 = 0x80; c1 <= 0xBF; ++c1)
        for (int c2 = 0x80; c2 <= 0xBF; ++c2) {
          int u = (lead - 0xE0) * 4096 + (c1 - 0x80) * 64 + (c2 - 0x80);
          if (u < 0x800) continue;  // longer than needed
          t[u] = {static_cast<char>(lead), static_cast<char>(c1), static_cast<char>(c2)};
        }
    return t;
  }();
  return table;
}

TEST(Utf8Table, CoversEveryUnitOnce) {
  const auto &t = ExpectedTable();
  for (int u = 0; u < 65536; ++u) ASSERT_FALSE(t[u].empty()) << u;
  EXPECT_EQ(t[0x7F].size(), 1u);
  EXPECT_EQ(t[0x80].size(), 2u);
  EXPECT_EQ(t[0x7FF].size(), 2u);
  EXPECT_EQ(t[0x800].size(), 3u);
}

// Every unit alone: exact fit, one byte short, measuring, and decoding back.
TEST(Utf8Table, EveryUnitEncodesAndDecodes) {
  const auto &t = ExpectedTable();
  for (int u = 1; u < 65536; ++u) {
    const MWChar src[2] = {static_cast<MWChar>(u), 0};
    const Bytes &want = t[u];
    const MInt32 n = static_cast<MInt32>(want.size());
    ASSERT_EQ(MUnicodeToUTF8(src, nullptr, 0), n) << u;

    char buf[8];
    memset(buf, 0x55, sizeof(buf));
    ASSERT_EQ(MUnicodeToUTF8(src, buf, n + 1), n) << u;
    ASSERT_EQ(Bytes(buf, n), want) << u;
    ASSERT_EQ(buf[n], 0) << u;

    memset(buf, 0x55, sizeof(buf));
    ASSERT_EQ(MUnicodeToUTF8(src, buf, n), 0) << u;
    ASSERT_EQ(buf[0], 0) << u;  // terminated even when it did not fit

    MWChar out[3] = {0x5555, 0x5555, 0x5555};
    ASSERT_EQ(MUTF8ToUnicode(want.c_str(), out, 2), 1) << u;
    ASSERT_EQ(out[0], u);
    ASSERT_EQ(out[1], 0);
    ASSERT_EQ(MUTF8ToUnicode(want.c_str(), nullptr, 0), 1) << u;
    ASSERT_EQ(MUTF8ToUnicode(want.c_str(), out, 1), 0) << u;
  }
}

// All units in one string, through both the terminated and the counted forms.
TEST(Utf8Table, WholeRangeAsOneString) {
  const auto &t = ExpectedTable();
  std::vector<MWChar> units;
  Bytes want;
  for (int u = 1; u < 65536; ++u) {
    units.push_back(static_cast<MWChar>(u));
    want += t[u];
  }
  units.push_back(0);
  const MInt32 n = static_cast<MInt32>(want.size());
  ASSERT_EQ(MUnicodeToUTF8(units.data(), nullptr, 0), n);

  std::vector<char> buf(want.size() + 1);
  ASSERT_EQ(MUnicodeToUTF8(units.data(), buf.data(), n + 1), n);
  EXPECT_EQ(Bytes(buf.data(), n), want);

  // One short: 0, and what was written is a terminated prefix of whole sequences.
  std::fill(buf.begin(), buf.end(), 'x');
  ASSERT_EQ(MUnicodeToUTF8(units.data(), buf.data(), n), 0);
  const size_t cut = strlen(buf.data());
  EXPECT_EQ(cut, want.size() - 3);  // the last unit (0xFFFF) needed three bytes
  EXPECT_EQ(Bytes(buf.data(), cut), want.substr(0, cut));

  std::vector<MWChar> back(units.size());
  ASSERT_EQ(MUTF8ToUnicode(want.c_str(), nullptr, 0), 65535);
  ASSERT_EQ(MUTF8ToUnicode(want.c_str(), back.data(), 65536), 65535);
  EXPECT_EQ(back, units);
  EXPECT_EQ(MUTF8ToUnicode(want.c_str(), back.data(), 65535), 0);
  EXPECT_EQ(back[65534], 0);  // the refused conversion still leaves a terminated prefix

  // Counted forms include the unit 0, written as C0 80.
  std::vector<MWChar> all(65536);
  for (int u = 0; u < 65536; ++u) all[u] = static_cast<MWChar>(u);
  const Bytes counted = Bytes("\xC0\x80", 2) + want;
  std::vector<char> mb(counted.size() + 1, 'x');
  ASSERT_EQ(MWideCharToMultiByte(0, all.data(), 65536, mb.data(), static_cast<MInt32>(mb.size())),
            static_cast<MInt32>(counted.size()));
  EXPECT_EQ(Bytes(mb.data(), counted.size()), counted);
  EXPECT_EQ(mb[counted.size()], 0);

  std::vector<MWChar> wide(65536, 0x5555);
  ASSERT_EQ(MMultiByteToWideChar(0, counted.data(), static_cast<MInt32>(counted.size()),
                                 wide.data(), 65536),
            65536);
  EXPECT_EQ(wide, all);
}

TEST(Utf8Convert, EuroSignSizes) {
  const MWChar euro[] = {0x20AC, 0};
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(MUnicodeToUTF8(euro, buf, 4), 3);
  EXPECT_EQ(Bytes(buf, 4), Bytes("\xE2\x82\xAC\0", 4));
  EXPECT_EQ(MUnicodeToUTF8(euro, buf, 3), 0);
  EXPECT_EQ(MUnicodeToUTF8(euro, nullptr, 0), 3);
}

TEST(Utf8Convert, UnicodeToUtf8Degenerate) {
  const MWChar empty[] = {0};
  const MWChar ab[] = {'a', 'b', 0};
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(MUnicodeToUTF8(nullptr, buf, 4), 0);
  EXPECT_EQ(MUnicodeToUTF8(empty, buf, 4), 0);
  EXPECT_EQ(buf[0], 0);
  buf[0] = 'x';
  EXPECT_EQ(MUnicodeToUTF8(ab, buf, 0), 0);  // no room even for the terminator: untouched
  EXPECT_EQ(MUnicodeToUTF8(ab, buf, -5), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(MUnicodeToUTF8(ab, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(MUnicodeToUTF8(ab, buf, 2), 0);
  EXPECT_STREQ(buf, "a");
  EXPECT_EQ(MUnicodeToUTF8(ab, buf, 3), 2);
  EXPECT_STREQ(buf, "ab");
}

struct DecodeCase {
  const char *name;
  Bytes input;  // terminated by the test's buffer, not by the string
  MInt32 result;
  std::vector<MWChar> units;
};

// Each input lives in a heap block of exactly its bytes plus one 0, so a read past the
// terminator is caught by AddressSanitizer.
TEST(Utf8Convert, Utf8ToUnicodeCases) {
  const DecodeCase cases[] = {
      {"two bytes", "\xC3\xA9", 1, {0xE9}},
      {"mixed", "a\xC3\xA9\xE2\x82\xAC", 3, {'a', 0xE9, 0x20AC}},
      {"four-byte lead", "\xF0\x9F\x98\x80", -1, {}},
      {"lead 0xFF", "ab\xFF", -1, {'a', 'b'}},
      {"continuation as lead", "ab\x80z", -1, {'a', 'b'}},
      {"continuation top bits unchecked", "\xC3\x29", 1, {0xE9}},
      {"two-byte cut by NUL", "a\xC3", 1, {'a'}},
      {"three-byte cut after lead", "a\xE2", 1, {'a'}},
      {"three-byte cut after one", "a\xE2\x82", 1, {'a'}},
      {"empty", "", 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<char[]> in(new char[c.input.size() + 1]);
    memcpy(in.get(), c.input.data(), c.input.size());
    in[c.input.size()] = 0;
    MWChar out[16];
    std::fill(out, out + 16, 0x5555);
    EXPECT_EQ(MUTF8ToUnicode(in.get(), out, 16), c.result);
    for (size_t i = 0; i < c.units.size(); ++i) EXPECT_EQ(out[i], c.units[i]) << i;
    EXPECT_EQ(out[c.units.size()], 0);
    EXPECT_EQ(MUTF8ToUnicode(in.get(), nullptr, 0), c.result);
  }
}

TEST(Utf8Convert, Utf8ToUnicodeSizes) {
  MWChar out[4] = {0x5555, 0x5555, 0x5555, 0x5555};
  EXPECT_EQ(MUTF8ToUnicode("abc", out, 4), 3);
  EXPECT_EQ(MUTF8ToUnicode("abc", nullptr, 0), 3);
  EXPECT_EQ(MUTF8ToUnicode("abc", out, 3), 0);  // as many units as characters: no room for 0
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 0);
  out[0] = 0x5555;
  EXPECT_EQ(MUTF8ToUnicode("abc", out, 0), 0);
  EXPECT_EQ(MUTF8ToUnicode("abc", out, -1), 0);
  EXPECT_EQ(out[0], 0x5555);
  EXPECT_EQ(MUTF8ToUnicode(nullptr, out, 4), 0);
}

TEST(Utf8Convert, MultiByteToWideChar) {
  MWChar out[8];
  // The 0 byte is a unit; conversion goes on after it.
  EXPECT_EQ(MMultiByteToWideChar(0, "a\0b", 3, out, 8), 3);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 'b');
  // The lead's bit 0x20 alone selects three bytes.
  EXPECT_EQ(MMultiByteToWideChar(0, "\xF1\x80\x81", 3, out, 8), 1);
  EXPECT_EQ(out[0], 0x1001);
  EXPECT_EQ(MMultiByteToWideChar(0, "\x81\x82", 2, out, 8), 1);
  EXPECT_EQ(out[0], 0x42);
  // The destination size bounds the count.
  EXPECT_EQ(MMultiByteToWideChar(0, "abcdef", 6, out, 4), 4);
  // Sequences cut by the source length: exact-size heap blocks catch any read past the end.
  const Bytes cut[] = {"A\xE2\x82", "A\xE2", "A\xC3"};
  for (const Bytes &b : cut) {
    std::unique_ptr<char[]> in(new char[b.size()]);
    memcpy(in.get(), b.data(), b.size());
    out[0] = 0;
    EXPECT_EQ(MMultiByteToWideChar(0, in.get(), static_cast<MInt32>(b.size()), out, 8), 1);
    EXPECT_EQ(out[0], 'A');
  }
  // Refused arguments.
  EXPECT_EQ(MMultiByteToWideChar(0, nullptr, 3, out, 8), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "abc", 3, nullptr, 8), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "abc", 0, out, 8), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "abc", -3, out, 8), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "abc", 3, out, 0), 0);
}

TEST(Utf8Convert, WideCharToMultiByte) {
  const MWChar src[] = {'A', 0x20AC, 0, 'z'};
  char buf[16];
  // Room is needed for the sequence and the terminator; the first unit that does not fit ends it.
  struct {
    MInt32 units, size, result;
    Bytes bytes;
  } cases[] = {
      {4, 16, 7, Bytes("A\xE2\x82\xAC\xC0\x80z", 7)},
      {2, 16, 4, "A\xE2\x82\xAC"},
      {4, 5, 4, "A\xE2\x82\xAC"},
      {4, 4, 1, "A"},
      {4, 6, 4, "A\xE2\x82\xAC"},  // C0 80 needs 2 + terminator
      {4, 1, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(MWideCharToMultiByte(0, src, c.units, buf, c.size), c.result);
    EXPECT_EQ(Bytes(buf, c.result), c.bytes);
    EXPECT_EQ(buf[c.result], 0);
  }
  EXPECT_EQ(MWideCharToMultiByte(0, nullptr, 4, buf, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, src, 4, nullptr, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, src, 0, buf, 16), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, src, 4, buf, 0), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, src, 4, buf, -1), 0);
}

TEST(Utf8Convert, ByteUnitCopies) {
  const MWChar five[] = {'h', 0x1234, 'l', 'l', 'o', 0};
  char b[8];
  memset(b, 'x', sizeof(b));
  EXPECT_EQ(MWCharToChar(five, b, 4), 4);
  EXPECT_EQ(Bytes(b, 4), Bytes("h\x34l\0", 4));
  EXPECT_EQ(MWCharToChar(five, b, 8), 6);
  EXPECT_EQ(MWCharToChar(five, b, 1), 1);
  EXPECT_EQ(b[0], 0);
  b[0] = 'x';
  EXPECT_EQ(MWCharToChar(five, b, 0), 1);
  EXPECT_EQ(b[0], 'x');

  MWChar w[8];
  std::fill(w, w + 8, 0x5555);
  EXPECT_EQ(MCharToWChar("a\xE9z", w, 8), 4);
  EXPECT_EQ(w[0], 'a');
  EXPECT_EQ(w[1], 0xE9);  // zero-extended, not sign-extended
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(MCharToWChar("abcdef", w, 3), 3);
  EXPECT_EQ(w[2], 0);
  w[0] = 0x5555;
  EXPECT_EQ(MCharToWChar("abc", w, 0), 1);
  EXPECT_EQ(w[0], 0x5555);
  EXPECT_EQ(MCharToWChar("abc", w, 1), 1);
  EXPECT_EQ(w[0], 0);

  EXPECT_EQ(MCharToWChar(nullptr, w, 8), 0);
  EXPECT_EQ(MCharToWChar("a", nullptr, 8), 0);
  EXPECT_EQ(MWCharToChar(nullptr, b, 8), 0);
  EXPECT_EQ(MWCharToChar(five, nullptr, 8), 0);
}

}  // namespace
