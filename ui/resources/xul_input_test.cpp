// The file's codings and the read-ahead buffer.
#include "ui/resources/xul_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xul_writer.h"

namespace {

using qvtest::xul::Bytes;

// Counts the stream accesses of an input.
int g_reads, g_seeks;
MInt32 CountedRead(MStream s, MVoid *b, MInt32 n) {
  ++g_reads;
  return MStreamRead(s, b, n);
}
MInt32 CountedSeek(MStream s, MInt32 origin, MInt32 offset) {
  ++g_seeks;
  return MStreamSeek(s, origin, offset);
}
const XulStreamOps kCounted = {CountedRead, CountedSeek, MStreamGetSize};

// An input over bytes, at offset 0.
struct Input {
  Bytes data;
  MStream stream;
  MByte buffer[XUL_READ_AHEAD_BYTES];
  XulInput in;

  explicit Input(Bytes bytes) : data(std::move(bytes)) {
    stream = MStreamOpenFromMemoryBlock(data.data(), (MInt32)data.size());
    g_reads = g_seeks = 0;
    EXPECT_TRUE(XulInputBind(&in, stream, &kCounted, buffer));
    XulInputMove(&in, 0);
  }
  ~Input() { MStreamClose(stream); }
  MDWord Var() {
    MDWord v = 0xDEADu;
    EXPECT_TRUE(XulInputVar(&in, &v));
    return v;
  }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(XulCoding, VLUIMSBF8) {
  const struct {
    Bytes bytes;
    MDWord value;
  } cases[] = {
      {{0x00}, 0},
      {{0x7F}, 127},
      {{0x81, 0x00}, 128},
      {{0x82, 0x2C}, 300},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu},
      {{0x90, 0x80, 0x80, 0x80, 0x00}, 0},                             // bit 32 is shifted out
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x02}, 0x82},  // the length is not limited
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Input in(Concat({c.bytes, {0x05}}));
    EXPECT_EQ(in.Var(), c.value);
    EXPECT_EQ(in.Var(), 5u);  // the next value starts right after
  }
  // The writer's encoding reads back, every length.
  for (MDWord v : {0u, 1u, 127u, 128u, 16383u, 16384u, 0x1FFFFFu, 0x200000u, 0x0FFFFFFFu,
                   0x10000000u, 0x80000000u, 0xFFFFFFFFu}) {
    Bytes b;
    qvtest::xul::PutVar(b, v);
    Input in(b);
    EXPECT_EQ(in.Var(), v);
  }
}

TEST(XulCoding, EndOfFileLeavesTheFieldAsItWas) {
  Input in({0x81});  // a value cut after its first byte
  MDWord field = 7;
  XulInputField(&in.in, &field);
  EXPECT_EQ(field, 7u);
  EXPECT_FALSE(XulInputVar(&in.in, &field));
  Input dw({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
  MDWord v = 0;
  EXPECT_TRUE(XulInputDWord32(&dw.in, &v));
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_FALSE(XulInputDWord32(&dw.in, &v));  // two bytes left
}

TEST(XulCoding, StringsFillTheirFieldAndConsumeEveryByte) {
  const std::string text300(300, 'a');
  const struct {
    Bytes bytes;       // the string's count and bytes, followed by the value 9
    std::string kept;  // what the 256-byte field holds
  } cases[] = {
      {Concat({{0x82, 0x2C}, Bytes(text300.begin(), text300.end())}), std::string(255, 'a')},
      {{0x06, 'B', 'U', 'T', 'T', 'N', 0}, "BUTTN"},
      {{0x03, 'a', 'b', 'c'}, "abc"},        // no terminator in the file
      {{0x00}, ""},                          // empty
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, ""},  // negative count: empty, no bytes follow
      {{0x88, 0x80, 0x80, 0x80, 0x00}, ""},  // 2^31: negative as well
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kept.size());
    Input in(Concat({c.bytes, {0x09}}));
    MChar field[256];
    memset(field, 0, sizeof(field));
    XulInputString(&in.in, field, sizeof(field));
    EXPECT_EQ(std::string(field), c.kept);
    EXPECT_EQ(field[255], 0);
    EXPECT_EQ(in.Var(), 9u);
  }
  // A string that ends with the file leaves its field zero; one whose count runs far past the
  // end (2^31 - 1 bytes) ends the input without a hang.
  for (const Bytes &b : {Bytes{0x05, 'a', 'b'}, Bytes{0x87, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}}) {
    Input in(b);
    MChar field[8] = {};
    XulInputString(&in.in, field, sizeof(field));
    EXPECT_EQ(std::string(field, 8), std::string(8, '\0'));
    MDWord v;
    EXPECT_FALSE(XulInputVar(&in.in, &v));
  }
}

TEST(XulCoding, DecimalStrings) {
  const struct {
    std::string bytes;  // written with its count, no terminator added
    float value;
  } cases[] = {
      {std::string("-0.25\0", 6), -0.25f},
      {std::string("-1.5\0", 5), -1.5f},
      {std::string("2-\0", 3), -2.0f},  // the sign may come anywhere
      {std::string("1e3\0", 4), 0.0f},  // any other byte: 0, no sign
      {std::string("-1e3\0", 5), 0.0f},
      {"12", 1.0f},  // the last byte is taken for the terminator
      {"1", 0.0f},   // count 1
      {"", 0.0f},
      {std::string("12.5\0", 5), 12.5f},
      {std::string("0.125\0", 6), 0.125f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bytes);
    Bytes b;
    qvtest::xul::PutBytes(b, c.bytes);
    b.push_back(0x09);
    Input in(b);
    float v = 42.0f;
    XulInputDecimal(&in.in, &v);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(in.Var(), 9u);
  }
}

TEST(XulCoding, DecimalStringsExamineOnlyTheStagedBytes) {
  // 300 bytes: "1.5", zeros up to the 256 staged bytes, then an 'x' that is consumed and dropped.
  std::string s = "1.5" + std::string(253, '0') + "x" + std::string(42, '0') + '\0';
  ASSERT_EQ(s.size(), 300u);
  Bytes b;
  qvtest::xul::PutBytes(b, s);
  b.push_back(0x09);
  Input in(b);
  float v = 0;
  XulInputDecimal(&in.in, &v);
  EXPECT_EQ(v, 1.5f);
  EXPECT_EQ(in.Var(), 9u);
  // An 'x' among the staged bytes still gives 0.
  s[200] = 'x';
  EXPECT_EQ(XulDecimalToFloat((const MByte *)s.data(), 300), 0.0f);
}

TEST(XulInputBuffer, MovesInsideTheBufferCostNoStreamAccess) {
  Bytes data(8000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (MByte)(i % 127);
  Input in(data);
  EXPECT_EQ(g_seeks, 1);
  EXPECT_EQ(g_reads, 1);
  const struct {
    MInt64 offset;
    int accesses;  // seeks + reads
  } moves[] = {
      {100, 0},  {0, 0},    {3071, 0}, {3072, 2},
      {6143, 0}, {3072, 0}, {3071, 2},  // before the buffer now
      {7999, 2}, {5000, 2},
  };
  for (const auto &m : moves) {
    SCOPED_TRACE(m.offset);
    const int before = g_reads + g_seeks;
    ASSERT_TRUE(XulInputMove(&in.in, m.offset));
    EXPECT_EQ(g_reads + g_seeks - before, m.accesses);
    EXPECT_EQ(XulInputTell(&in.in), m.offset);
    EXPECT_EQ(in.Var(), (MDWord)(m.offset % 127));
  }
  // Reading across the end of the buffer refills it once, without a seek.
  Input fresh(data);
  ASSERT_TRUE(XulInputMove(&fresh.in, 3070));
  for (MInt64 at = 3070; at < 3080; ++at) EXPECT_EQ(fresh.Var(), (MDWord)(at % 127));
  EXPECT_EQ(g_reads, 2);
  EXPECT_EQ(g_seeks, 1);
  EXPECT_EQ(XulInputLeft(&fresh.in), 8000 - 3080);
}

TEST(XulInputBuffer, MovesOutOfReach) {
  Input in(Bytes(100, 0x01));
  for (MInt64 offset : {(MInt64)100, (MInt64)0x7FFFFFFF, (MInt64)0x80000000, (MInt64)0xFFFFFFFF}) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(XulInputMove(&in.in, offset));
    MDWord v = 3;
    EXPECT_FALSE(XulInputVar(&in.in, &v));
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(XulInputLeft(&in.in), 0);
  }
  // An offset past 2^31 - 1 is not even tried.
  const int before = g_seeks;
  XulInputMove(&in.in, 0x80000000);
  EXPECT_EQ(g_seeks, before);
  // The next good move reads again.
  EXPECT_TRUE(XulInputMove(&in.in, 99));
  EXPECT_EQ(in.Var(), 1u);
}

}  // namespace
