// Memory streams: a caller's block and a chain of chunks, checked against a byte-vector model.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "platform/qvstream_internal.h"
#include "qvui/qvstream.h"

namespace {

// Must equal the stream's own chunk length, since the layout tests and the boundary cases are
// computed from it.
constexpr MInt32 kChunk = 16384;

// The i >> 8 term stops the pattern from repeating every 256 bytes. Bytes 16,384 apart differ by
// 64, so a read served from the wrong chunk at the right position shows up as a mismatch.
std::vector<MByte> Pattern(size_t n, unsigned seed) {
  std::vector<MByte> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<MByte>((i * 131u + seed * 7u + (i >> 8)) & 0xFF);
  return v;
}

// What a memory stream must do, in absolute positions. Bytes keep their values after the data
// size is cut (a later write past the data size does not clear them).
struct Model {
  // Selects two rules: a fixed block cuts writes at its end, and it lets reads run to the end of
  // the block instead of the data size.
  bool fixed;              // over a caller block
  std::vector<MByte> mem;  // the block, or every byte the chain has held
  MInt32 size = 0;
  // Can exceed size, because SetSize cuts the data without moving the position.
  MInt32 pos = 0;

  // Returns the bytes taken. With a 64-byte block, position 64 and the size cut to 10, a 1-byte
  // write returns 0 yet puts the size back to 64.
  MInt32 Write(const MByte *p, MInt32 n) {
    if (n <= 0) return 0;
    if (fixed) n = std::min<MInt32>(n, static_cast<MInt32>(mem.size()) - pos);
    // Even a write that finds no room raises the data size to the position.
    size = std::max(size, pos);
    if (n <= 0) return 0;
    // Storage grows but never shrinks, so bytes beyond a cut are still there when a later write
    // raises the size over them.
    if (!fixed && mem.size() < static_cast<size_t>(pos + n)) mem.resize(pos + n);
    std::copy(p, p + n, mem.begin() + pos);
    pos += n;
    size = std::max(size, pos);
    return n;
  }
  MInt32 Read(MByte *p, MInt32 n) {
    if (n <= 0) return 0;
    // A fixed block cut from 64 to 10 bytes still yields 64 bytes from position 0, while a chain
    // would yield 10.
    MInt32 limit = fixed ? static_cast<MInt32>(mem.size()) : size;
    n = std::min(n, limit - pos);
    if (n <= 0) return 0;
    std::copy(mem.begin() + pos, mem.begin() + pos + n, p);
    pos += n;
    return n;
  }
  // Origins 0, 1 and 2 count from the start, the data end and the position. Any other origin
  // returns 1 and leaves the position alone. The 64-bit sum keeps extreme offsets from wrapping
  // before the clamp.
  MInt32 Seek(MInt32 origin, MInt32 offset) {
    long long t;
    if (origin == 0)
      t = offset;
    else if (origin == 1)
      t = static_cast<long long>(size) + offset;
    else if (origin == 2)
      t = static_cast<long long>(pos) + offset;
    else
      return 1;
    pos = static_cast<MInt32>(std::clamp<long long>(t, 0, size));
    return 0;
  }
  // Can only shorten: a larger value changes nothing, and zero or a negative value empties the
  // stream. The result is the size in force afterwards.
  MInt32 SetSize(MInt32 s) {
    if (s <= 0)
      size = 0;
    else if (s < size)
      size = s;
    return size;
  }
};

// Lengths that land on, just before and just after the chunk boundaries matter most.
MInt32 PickCount(std::mt19937 &rng) {
  // The -5 checks that negative counts are refused; 40000 spans three chunks when the chain starts
  // with a full one.
  static const MInt32 kInteresting[] = {0,      1,          7,          100,   kChunk - 1,
                                        kChunk, kChunk + 1, 2 * kChunk, 40000, -5};
  switch (rng() % 4) {
    case 0:
      return kInteresting[rng() % (sizeof(kInteresting) / sizeof(kInteresting[0]))];
    case 1:
      return static_cast<MInt32>(rng() % 64);
    case 2:
      return static_cast<MInt32>(rng() % 3000);
    default:
      // The largest count is 3 * kChunk - 1, which fits the buffers in RunRandom. Raising this
      // limit means enlarging them as well.
      return static_cast<MInt32>(rng() % (3 * kChunk));
  }
}

MInt32 PickOffset(std::mt19937 &rng, MInt32 size) {
  switch (rng() % 5) {
    case 0: {
      // Near a chunk boundary (for first chunks of 16,384 bytes and others).
      MInt32 k = static_cast<MInt32>(rng() % 5);
      // Gives one byte before, at or after a multiple of the chunk length: k = 2 gives 32767,
      // 32768 or 32769, and k = 0 can give -1.
      return k * kChunk + static_cast<MInt32>(rng() % 3) - 1;
    }
    case 1:
      return size == 0 ? 0 : static_cast<MInt32>(rng() % (size + 1));
    case 2:
      return -static_cast<MInt32>(rng() % 5000);
    case 3:
      return static_cast<MInt32>(rng() % 200000);
    default:
      // The extreme values overflow 32 bits once added to a position or size, so they test the
      // wide arithmetic in the seek.
      return (rng() & 1) ? INT32_MAX : INT32_MIN;
  }
}

// Applies the same operation to the stream and the model, then compares results, position and size
// after every step. The seed fixes the whole sequence, so a reported step can be replayed. A
// failed ASSERT leaves only this function, and the caller still closes the stream.
void RunRandom(MStream s, Model &m, unsigned seed, int steps) {
  std::mt19937 rng(seed);
  std::vector<MByte> buf(3 * kChunk + 100);
  std::vector<MByte> got(buf.size());
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(step);
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2: {
        MInt32 n = PickCount(rng);
        // A negative count fills nothing but is still passed on, so that both sides have to refuse
        // it.
        for (MInt32 i = 0; i < std::max(n, 0); ++i) buf[i] = static_cast<MByte>(rng());
        ASSERT_EQ(MStreamWrite(s, buf.data(), n), m.Write(buf.data(), n));
        break;
      }
      case 3:
      case 4:
      case 5: {
        MInt32 n = PickCount(rng);
        std::vector<MByte> want(buf.size());
        MInt32 r = MStreamRead(s, got.data(), n);
        ASSERT_EQ(r, m.Read(want.data(), n));
        // Only the first r bytes are compared, as got still holds data from earlier reads beyond
        // them.
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + r, want.begin()));
        break;
      }
      case 6:
      case 7: {
        // The value 3 is already an invalid origin, and the next line adds 7 as a second one.
        MInt32 origin = static_cast<MInt32>(rng() % 4);
        if (rng() % 8 == 0) origin = 7;
        MInt32 off = PickOffset(rng, m.size);
        // INT32_MIN has no positive counterpart in 32 bits, so negating it would overflow.
        if (origin != 0 && rng() % 2 && off != INT32_MIN) off = -off;
        ASSERT_EQ(MStreamSeek(s, origin, off), m.Seek(origin, off));
        break;
      }
      case 8: {
        if (rng() % 4 != 0) break;  // cut rarely, so the stream keeps some data
        // The offset picker also supplies negative sizes and sizes above the current one, covering
        // both the emptying and the no-change case.
        MInt32 n = PickOffset(rng, m.size);
        ASSERT_EQ(MStreamSetSize(s, n), m.SetSize(n));
        break;
      }
      default:
        break;
    }
    ASSERT_EQ(MStreamTell(s), m.pos);
    ASSERT_EQ(MStreamGetSize(s), m.size);
  }
  // Finally the whole content must match.
  ASSERT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0), 0);
  m.pos = 0;
  // The extra element keeps the buffer non-empty when the stream holds no data.
  std::vector<MByte> all(m.size + 1);
  ASSERT_EQ(MStreamRead(s, all.data(), m.size), m.size);
  ASSERT_TRUE(std::equal(all.begin(), all.begin() + m.size, m.mem.begin()));
}

TEST(MemStreamModel, ChunkChainRandomOperations) {
  // 0 and 20000 give a full first chunk, while the smaller values give a short one and shift later
  // boundaries: 100 puts them at 100, 16484 and so on.
  const MInt32 initial[] = {0, 1, 100, kChunk - 1, kChunk, 20000};
  for (MInt32 init : initial) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "initial " << init << " seed " << seed);
      MStream s = MStreamOpenFromMemoryBlock(nullptr, init);
      ASSERT_NE(s, nullptr);
      // The model starts empty whatever init is, because the initial size of a chain only reserves
      // storage and is not data.
      Model m{false, {}};
      RunRandom(s, m, seed * 1000 + static_cast<unsigned>(init), 400);
      EXPECT_EQ(MStreamClose(s), MTRUE);
    }
  }
}

TEST(MemStreamModel, CallerBlockRandomOperations) {
  const MInt32 sizes[] = {0, 64, kChunk, 3 * kChunk + 5};
  for (MInt32 len : sizes) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "block " << len << " seed " << seed);
      // The 16 extra bytes act as a guard behind the block. They also keep the pointer non-null
      // for length 0; a null block would open a chain instead.
      std::vector<MByte> block = Pattern(static_cast<size_t>(len) + 16, seed);
      const std::vector<MByte> guard(block.begin() + len, block.end());
      MStream s = MStreamOpenFromMemoryBlock(block.data(), len);
      ASSERT_NE(s, nullptr);
      Model m{true, std::vector<MByte>(block.begin(), block.begin() + len)};
      // A caller's block counts as data from the start, unlike a new chain, whose size is 0.
      m.size = len;
      RunRandom(s, m, seed * 77 + static_cast<unsigned>(len), 400);
      EXPECT_EQ(MStreamClose(s), MTRUE);
      // Written in place, and never past the block.
      EXPECT_TRUE(std::equal(m.mem.begin(), m.mem.end(), block.begin()));
      EXPECT_TRUE(std::equal(guard.begin(), guard.end(), block.begin() + len));
    }
  }
}

// The layout of the chain: a first chunk of min(initial, 16,384) bytes (16,384 for 0), then
// 16,384-byte chunks, appended only when a write reaches the end.
TEST(MemStream, ChunkLayout) {
  // In the 100/150 case, 100 bytes fill the first chunk and 50 go into a new full-length one.
  // Writing exactly 100 adds no chunk, since growth waits for a byte that has no room.
  struct {
    MInt32 initial, write, first;
    std::vector<MInt32> lengths;
  } cases[] = {
      {0, 40000, kChunk, {kChunk, kChunk, kChunk}},
      {100, 150, 100, {100, kChunk}},
      {100, 100, 100, {100}},
      {20000, 1, kChunk, {kChunk}},
      {kChunk, kChunk + 1, kChunk, {kChunk, kChunk}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.initial);
    MStream s = MStreamOpenFromMemoryBlock(nullptr, c.initial);
    ASSERT_NE(s, nullptr);
    // The public handle is the record pointer itself, which lets the test read the chain directly.
    const QvStreamRec *r = static_cast<const QvStreamRec *>(s);
    EXPECT_EQ(r->type, QV_STREAM_TYPE_MEMORY);
    EXPECT_EQ(r->flags, QV_STREAM_FLAG_CHAIN);
    EXPECT_EQ(r->capacity, c.first);
    EXPECT_EQ(r->dataSize, 0);
    auto data = Pattern(static_cast<size_t>(c.write), 3);
    EXPECT_EQ(MStreamWrite(s, data.data(), c.write), c.write);
    std::vector<MInt32> lengths;
    MInt32 sum = 0;
    for (const QvMemChunk *k = r->chunks->first; k; k = k->next) {
      lengths.push_back(k->length);
      sum += k->length;
    }
    EXPECT_EQ(lengths, c.lengths);
    // Capacity is the total of the chunk lengths, used or not: 100 + 16384 = 16484 in the second
    // case.
    EXPECT_EQ(r->capacity, sum);
    EXPECT_EQ(MStreamGetSize(s), c.write);
    EXPECT_EQ(MStreamClose(s), MTRUE);
  }
}

TEST(MemStream, ChainWriteSeekRead) {
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(s, nullptr);
  auto data = Pattern(40000, 9);
  EXPECT_EQ(MStreamWrite(s, data.data(), 40000), 40000);
  EXPECT_EQ(MStreamGetSize(s), 40000);
  // 20000 lies in the second chunk, 3616 bytes in, so the seek has to walk past the first.
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 20000), 0);
  MByte got[100];
  EXPECT_EQ(MStreamRead(s, got, 100), 100);
  EXPECT_TRUE(std::equal(got, got + 100, data.begin() + 20000));
  // A seek to exactly a chunk's end, then across it.
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, kChunk), 0);
  EXPECT_EQ(MStreamTell(s), kChunk);
  // It stays at the end of the first chunk rather than at the start of the second.
  const QvStreamRec *r = static_cast<const QvStreamRec *>(s);
  EXPECT_EQ(r->chunks->current, r->chunks->first);
  EXPECT_EQ(r->position, kChunk);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_CUR, -2), 0);
  // Starts at 16382 and takes two bytes from each side of the chunk boundary.
  EXPECT_EQ(MStreamRead(s, got, 4), 4);
  EXPECT_TRUE(std::equal(got, got + 4, data.begin() + kChunk - 2));
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_END, -10), 0);
  EXPECT_EQ(MStreamRead(s, got, 100), 10);
  EXPECT_EQ(MStreamRead(s, got, 100), 0);
  EXPECT_EQ(MStreamClose(s), MTRUE);
}

TEST(MemStream, ShortReadAndFixedBlock) {
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 100);
  auto data = Pattern(100, 1);
  EXPECT_EQ(MStreamWrite(s, data.data(), 100), 100);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 95), 0);
  MByte got[10];
  // Five bytes remain after position 95, although the caller asks for ten.
  EXPECT_EQ(MStreamRead(s, got, 10), 5);
  EXPECT_EQ(MStreamClose(s), MTRUE);

  MByte block[64 + 4] = {};
  block[64] = 0xAB;
  s = MStreamOpenFromMemoryBlock(block, 64);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamGetSize(s), 64);
  auto big = Pattern(100, 2);
  // The write is cut to the 64 bytes of the block. The next write finds no room and returns 0, and
  // the marker at index 64 must survive both.
  EXPECT_EQ(MStreamWrite(s, big.data(), 100), 64);
  EXPECT_EQ(MStreamWrite(s, big.data(), 1), 0);
  EXPECT_EQ(block[64], 0xAB);
  EXPECT_TRUE(std::equal(block, block + 64, big.begin()));
  EXPECT_EQ(MStreamClose(s), MTRUE);  // the caller's block is not freed (ASan would say)
}

TEST(MemStream, SetSize) {
  auto data = Pattern(100, 4);
  MStream chain = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MStreamWrite(chain, data.data(), 100), 100);
  // Asking for 200 does not extend the stream, so the 100 bytes written remain the size.
  EXPECT_EQ(MStreamSetSize(chain, 200), 100);
  EXPECT_EQ(MStreamSetSize(chain, 10), 10);
  EXPECT_EQ(MStreamSeek(chain, MSTREAM_SEEK_BEGIN, 0), 0);
  MByte got[100];
  EXPECT_EQ(MStreamRead(chain, got, 100), 10);
  // A position left past the cut reads nothing.
  EXPECT_EQ(MStreamSetSize(chain, 5), 5);
  EXPECT_EQ(MStreamRead(chain, got, 100), 0);
  EXPECT_EQ(MStreamSetSize(chain, -3), 0);
  EXPECT_EQ(MStreamGetSize(chain), 0);
  EXPECT_EQ(MStreamClose(chain), MTRUE);

  std::vector<MByte> block(data);
  MStream fixed = MStreamOpenFromMemoryBlock(block.data(), 100);
  EXPECT_EQ(MStreamSetSize(fixed, 10), 10);
  EXPECT_EQ(MStreamGetSize(fixed), 10);
  // The target is 10 + 50 = 60, clamped to the cut size of 10 and not to the block's 100 bytes.
  EXPECT_EQ(MStreamSeek(fixed, MSTREAM_SEEK_END, 50), 0);
  EXPECT_EQ(MStreamTell(fixed), 10);
  EXPECT_EQ(MStreamClose(fixed), MTRUE);
}

TEST(MemStream, SeekOriginsAndClamping) {
  auto data = Pattern(50, 5);
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MStreamWrite(s, data.data(), 50), 50);
  // Each step starts from the position the previous one left. After 20, CUR 5 gives 25; END -5
  // gives 45; the two bad origins keep 45; the remaining targets clamp to 0 or 50.
  struct {
    MInt32 origin, offset, result, pos;
  } steps[] = {
      {MSTREAM_SEEK_BEGIN, 20, 0, 20},
      {MSTREAM_SEEK_CUR, 5, 0, 25},
      {MSTREAM_SEEK_END, -5, 0, 45},
      {7, 3, 1, 45},
      {-1, 3, 1, 45},
      {MSTREAM_SEEK_BEGIN, -10, 0, 0},
      {MSTREAM_SEEK_END, 10, 0, 50},
      {MSTREAM_SEEK_CUR, INT32_MAX, 0, 50},
      {MSTREAM_SEEK_END, INT32_MIN, 0, 0},
  };
  for (const auto &st : steps) {
    EXPECT_EQ(MStreamSeek(s, st.origin, st.offset), st.result) << st.origin << " " << st.offset;
    EXPECT_EQ(MStreamTell(s), st.pos);
  }
  EXPECT_EQ(MStreamClose(s), MTRUE);
}

TEST(MemStream, BadArguments) {
  // A negative initial size is refused, with or without a block.
  MByte block[8];
  EXPECT_EQ(MStreamOpenFromMemoryBlock(nullptr, -1), nullptr);
  EXPECT_EQ(MStreamOpenFromMemoryBlock(block, -1), nullptr);
  EXPECT_EQ(MStreamOpenFromMemoryBlock(nullptr, INT32_MIN), nullptr);

  MStream s = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MStreamWrite(s, block, -1), 0);
  EXPECT_EQ(MStreamWrite(s, nullptr, 4), 0);
  EXPECT_EQ(MStreamWrite(s, block, 8), 8);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MStreamRead(s, block, -1), 0);
  EXPECT_EQ(MStreamRead(s, nullptr, 4), 0);
  // The refused reads must not have moved the position.
  EXPECT_EQ(MStreamTell(s), 0);
  EXPECT_EQ(MStreamFlush(s), MTRUE);
  EXPECT_EQ(MStreamClose(s), MTRUE);

  // On a null handle, transfers and copies report 0 bytes, seek, tell and size calls return -1,
  // and flush and close return MFALSE.
  EXPECT_EQ(MStreamRead(nullptr, block, 4), 0);
  EXPECT_EQ(MStreamWrite(nullptr, block, 4), 0);
  EXPECT_EQ(MStreamSeek(nullptr, 0, 0), -1);
  EXPECT_EQ(MStreamTell(nullptr), -1);
  EXPECT_EQ(MStreamGetSize(nullptr), -1);
  EXPECT_EQ(MStreamSetSize(nullptr, 1), -1);
  EXPECT_EQ(MStreamFlush(nullptr), MFALSE);
  EXPECT_EQ(MStreamClose(nullptr), MFALSE);
  EXPECT_EQ(MStreamCopy(nullptr, nullptr, 10), 0);
}

TEST(MemStream, AllocationFailures) {
  // Open: the record, then the list with its first chunk; either failing gives null (and no leak).
  for (MInt32 n = 1; n <= 2; ++n) {
    QvTestFailAllocation(n);
    EXPECT_EQ(MStreamOpenFromMemoryBlock(nullptr, 0), nullptr) << n;
    QvTestFailAllocation(0);
  }
  MByte block[4];
  // Over a caller's block the record is the only allocation, so failing the first one covers this
  // path.
  QvTestFailAllocation(1);
  EXPECT_EQ(MStreamOpenFromMemoryBlock(block, 4), nullptr);
  QvTestFailAllocation(0);

  // A chain that cannot grow stops writing and reports what it wrote.
  MStream s = MStreamOpenFromMemoryBlock(nullptr, 100);
  ASSERT_NE(s, nullptr);
  auto data = Pattern(20000, 6);
  QvTestFailAllocation(2);  // the first new chunk succeeds, the second fails
  // 100 bytes fill the first chunk and 16384 the one that could be added, so 16484 of the 20000
  // are stored.
  EXPECT_EQ(MStreamWrite(s, data.data(), 20000), 100 + kChunk);
  QvTestFailAllocation(0);
  EXPECT_EQ(MStreamGetSize(s), 100 + kChunk);
  // The remaining 3516 bytes continue at the position where the failed write stopped, and the full
  // read below proves that nothing was lost or doubled.
  EXPECT_EQ(MStreamWrite(s, data.data() + 100 + kChunk, 20000 - 100 - kChunk),
            20000 - 100 - kChunk);
  EXPECT_EQ(MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0), 0);
  std::vector<MByte> got(20000);
  EXPECT_EQ(MStreamRead(s, got.data(), 20000), 20000);
  EXPECT_EQ(got, data);
  EXPECT_EQ(MStreamClose(s), MTRUE);
}

TEST(MemStream, CopyBetweenStreams) {
  // More than one 128 KiB step, into a chain and into a block that is too small.
  const MInt32 n = 0x20000 * 2 + 1234;
  auto data = Pattern(static_cast<size_t>(n), 8);
  MStream src = MStreamOpenFromMemoryBlock(data.data(), n);
  MStream dst = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MStreamCopy(src, dst, n + 500), n);  // stops when nothing more is read
  EXPECT_EQ(MStreamGetSize(dst), n);
  EXPECT_EQ(MStreamSeek(dst, MSTREAM_SEEK_BEGIN, 0), 0);
  std::vector<MByte> got(static_cast<size_t>(n));
  EXPECT_EQ(MStreamRead(dst, got.data(), n), n);
  EXPECT_EQ(got, data);

  EXPECT_EQ(MStreamSeek(src, MSTREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MStreamCopy(src, dst, 1000), 1000);
  EXPECT_EQ(MStreamTell(src), 1000);

  std::vector<MByte> small(5000);
  MStream fixed = MStreamOpenFromMemoryBlock(small.data(), 5000);
  // The source stands at 1000 after the copy above, so the block receives source bytes 1000 to
  // 5999.
  EXPECT_EQ(MStreamCopy(src, fixed, n), 5000);  // the short write ends the copy
  EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin() + 1000));

  EXPECT_EQ(MStreamCopy(src, fixed, 0), 0);
  EXPECT_EQ(MStreamCopy(src, fixed, -4), 0);
  QvTestFailAllocation(1);  // the copy buffer
  EXPECT_EQ(MStreamCopy(src, dst, 10), 0);
  QvTestFailAllocation(0);
  EXPECT_EQ(MStreamClose(fixed), MTRUE);
  EXPECT_EQ(MStreamClose(dst), MTRUE);
  EXPECT_EQ(MStreamClose(src), MTRUE);
}

}  // namespace
