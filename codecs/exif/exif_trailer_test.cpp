// Tests of the private trailer after the JPEG end marker.
#include <gtest/gtest.h>

#include "codecs/exif/exif_test_util.h"
#include "platform/qv_testhooks.h"

using namespace qvtest;

namespace {

// Checks the block that sits after a JPEG's end marker: its byte layout, access to its fields,
// adding it to a file and reading it back. MakeTrailer builds a block through the library and
// ReadTrailerData parses one from a whole file, so the tests can compare plain byte vectors. The
// write tests work on a temporary file and read it again once the stream's scope has ended. Later
// writes in the round-trip test depend on the trailer left by the one before.
Bytes MakeTrailer(const Bytes &data) {
  ExtExifInfo *x = nullptr;
  EXPECT_EQ(MeCreateExtExifInfo(&x), 0u);
  if (!data.empty()) {
    EXPECT_EQ(MeSetExtExifFieldData(x, ME_EXTFIELD_DATA, data.data(), (MInt32)data.size()), 0u);
  }
  MByte *block = nullptr;
  MInt32 size = 0;
  EXPECT_EQ(MeMakeExtExifData(x, &block, &size), 0u);
  Bytes b(block, block + size);
  MMemFree(nullptr, block);
  MeFreeExtExifInfo(x);
  return b;
}

// The data size is asked for first with a null buffer, then the bytes are fetched into a vector of
// that size. A failed read also returns an empty vector, so callers need rc to tell it from a
// trailer without data.
Bytes ReadTrailerData(const Bytes &file, MRESULT *rc) {
  MemStream s(file);
  ExtExifInfo *x = nullptr;
  *rc = MeGetExtExifInfo(s.get(), &x);
  Bytes data;
  if (*rc) {
    EXPECT_EQ(x, nullptr);
    return data;
  }
  MInt32 n = 0;
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA, nullptr, &n), 0u);
  data.resize((size_t)n);
  if (n) {
    EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA, data.data(), &n), 0u);
  }
  MeFreeExtExifInfo(x);
  return data;
}

TEST(ExifTrailer, Layout) {
  // With no data the block is 12 bytes. Its big-endian length of 10 leaves out the closing FF EA.
  EXPECT_EQ(MakeTrailer({}), (Bytes{1, 0, 0, 1, 'Q', 'V', 0, 0, 0, 10, 0xFF, 0xEA}));
  const Bytes three = MakeTrailer({7, 8, 9});
  EXPECT_EQ(three.size(), 15u);
  // The data comes first, so the low length byte moves from index 9 to 3 + 9 = 12 and holds 10 + 3
  // = 13.
  EXPECT_EQ(three[12], 13);
  EXPECT_EQ(Bytes(three.begin(), three.begin() + 3), (Bytes{7, 8, 9}));
}

TEST(ExifTrailer, FieldAccess) {
  ExtExifInfo *x = nullptr;
  ASSERT_EQ(MeCreateExtExifInfo(&x), 0u);
  MInt32 n = 0;
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA_SIZE, nullptr, &n), 0u);
  EXPECT_EQ(n, 4);
  const Bytes data = {1, 2, 3, 4, 5};
  EXPECT_EQ(MeSetExtExifFieldData(x, ME_EXTFIELD_DATA, data.data(), 5), 0u);
  uint32_t size = 0;
  // A buffer smaller than the 4-byte size field is refused with 2, not partly filled.
  n = 3;
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA_SIZE, &size, &n), 2u);
  n = 4;
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA_SIZE, &size, &n), 0u);
  EXPECT_EQ(size, 5u);
  Bytes out(4);
  n = 4;
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA, out.data(), &n), 2u);
  // A declared size beyond the bytes held: the block is made from the bytes held.
  const uint32_t declared = 1000;
  EXPECT_EQ(MeSetExtExifFieldData(x, ME_EXTFIELD_DATA_SIZE, &declared, 4), 0u);
  EXPECT_EQ(MeSetExtExifFieldData(x, ME_EXTFIELD_DATA_SIZE, &declared, 2), 2u);
  MByte *block = nullptr;
  MInt32 bs = 0;
  ASSERT_EQ(MeMakeExtExifData(x, &block, &bs), 0u);
  // Five data bytes plus the 12 fixed ones give 17, and the length byte is 10 + 5 = 15; the
  // declared 1000 reaches neither.
  EXPECT_EQ(bs, 17);
  EXPECT_EQ(block[bs - 3], 15);
  MMemFree(nullptr, block);
  // An unknown field id is accepted and reported as success, unlike a null record.
  EXPECT_EQ(MeSetExtExifFieldData(x, 12345, nullptr, 0), 0u);
  EXPECT_EQ(MeSetExtExifFieldData(nullptr, ME_EXTFIELD_DATA, nullptr, 0), 2u);
  // Null data with size 0 clears the field, and the size query then reports 0.
  EXPECT_EQ(MeSetExtExifFieldData(x, ME_EXTFIELD_DATA, nullptr, 0), 0u);
  EXPECT_EQ(MeGetExtExifFieldData(x, ME_EXTFIELD_DATA, nullptr, &n), 0u);
  EXPECT_EQ(n, 0);
  MeFreeExtExifInfo(x);
  EXPECT_EQ(MeCreateExtExifInfo(nullptr), 2u);
}

TEST(ExifTrailer, WriteAndReadBack) {
  const Bytes jpeg = EncodeJpeg(16, 16);
  TempFile f(jpeg);
  const Bytes first = MakeTrailer(Bytes(28, 0x33));  // 40 bytes
  {
    FileStream s(f.path());
    ASSERT_EQ(MeAddExtExifToJpegFile(s.get(), first.data(), (MInt32)first.size()), 0u);
  }
  Bytes after = f.Read();
  EXPECT_EQ(after.size(), jpeg.size() + 40);
  MRESULT rc;
  EXPECT_EQ(ReadTrailerData(after, &rc), Bytes(28, 0x33));
  EXPECT_EQ(rc, 0u);
  // Decoding gives the same pixels, so the added bytes do not disturb the image.
  EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));

  // A 20-byte block over the 40-byte trailer: 20 bytes of 0xFF, then the block; same size.
  const Bytes second = MakeTrailer(Bytes(8, 0x44));
  ASSERT_EQ(second.size(), 20u);
  {
    FileStream s(f.path());
    ASSERT_EQ(MeAddExtExifToJpegFile(s.get(), second.data(), 20), 0u);
  }
  after = f.Read();
  ASSERT_EQ(after.size(), jpeg.size() + 40);
  EXPECT_EQ(Bytes(after.begin() + (long)jpeg.size(), after.begin() + (long)jpeg.size() + 20),
            Bytes(20, 0xFF));
  EXPECT_EQ(ReadTrailerData(after, &rc), Bytes(8, 0x44));

  // A longer block than the old trailer starts where the old one started (after the fill).
  const Bytes third = MakeTrailer(Bytes(100, 0x55));
  {
    FileStream s(f.path());
    ASSERT_EQ(MeAddExtExifToJpegFile(s.get(), third.data(), (MInt32)third.size()), 0u);
  }
  after = f.Read();
  // The 20-byte trailer began 20 bytes after the JPEG, so the 112-byte block starts there and the
  // fill stays in front of it.
  EXPECT_EQ(after.size(), jpeg.size() + 20 + 112);
  EXPECT_EQ(ReadTrailerData(after, &rc), Bytes(100, 0x55));
}

TEST(ExifTrailer, FilesWithoutATrailerAreLeftAlone) {
  const Bytes block = MakeTrailer({1, 2});
  Bytes other = EncodeJpeg(8, 8);
  other.push_back(0x00);  // ends neither with FF D9 nor with a trailer
  Bytes fakeEa = EncodeJpeg(8, 8);
  fakeEa.insert(fakeEa.end(), {0, 0, 0, 0, 'X', 'Y', 0, 0, 0, 10, 0xFF, 0xEA});  // no "QV"
  Bytes badLength = EncodeJpeg(8, 8);
  // The length 0x7FFFFFFF reaches far beyond the start of the file.
  badLength.insert(badLength.end(), {1, 0, 0, 1, 'Q', 'V', 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xEA});
  Bytes shortLength = EncodeJpeg(8, 8);
  // A length of 4 is below the 10 that even an empty block carries.
  shortLength.insert(shortLength.end(), {1, 0, 0, 1, 'Q', 'V', 0, 0, 0, 4, 0xFF, 0xEA});
  for (const Bytes *file : {&other, &fakeEa, &badLength, &shortLength}) {
    TempFile f(*file);
    {
      FileStream s(f.path());
      EXPECT_EQ(MeAddExtExifToJpegFile(s.get(), block.data(), (MInt32)block.size()), 4102u);
    }
    // A refused write must leave every byte of the file as it was.
    EXPECT_EQ(f.Read(), *file);
    MRESULT rc;
    ReadTrailerData(*file, &rc);
    EXPECT_EQ(rc, 4102u);
  }
  MRESULT rc;
  // One byte cannot hold the two-byte ending, so reading must fail; the exact code is left open.
  ReadTrailerData(Bytes{0xFF}, &rc);
  EXPECT_NE(rc, 0u);
  EXPECT_EQ(MeAddExtExifToJpegFile(nullptr, block.data(), 1), 2u);
}

TEST(ExifTrailer, AllocationFailuresAreCleanedUp) {
  Bytes file = EncodeJpeg(8, 8);
  const Bytes t = MakeTrailer(Bytes(50, 9));
  file.insert(file.end(), t.begin(), t.end());
  bool completed = false;
  // Each round makes the n-th allocation fail, until a round finishes with fewer than n
  // allocations and must succeed.
  for (int n = 1; n < 10 && !completed; ++n) {
    MemStream s(file);
    QvTestFailAllocation(n);
    ExtExifInfo *x = nullptr;
    const MRESULT rc = MeGetExtExifInfo(s.get(), &x);
    // The count tells whether the failure was reached; it is read before the hook is switched off.
    const bool injected = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (injected) {
      EXPECT_EQ(rc, 4u);
      EXPECT_EQ(x, nullptr);
    } else {
      completed = rc == 0;
    }
    MeFreeExtExifInfo(x);
  }
  EXPECT_TRUE(completed);
}

}  // namespace
