// Tests of the insertion of EXIF blocks into JPEG files: in place, growing, into reserved
// space, on hand-made files and on the camera corpus; files must still decode to the same
// pixels.
#include <gtest/gtest.h>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_internal.h"
#include "codecs/exif/exif_test_util.h"
#include "platform/qv_testhooks.h"
#include "corpus.h"

using namespace qvtest;

namespace {

// An APP1 Exif block of exactly n bytes (the record's block padded with a long maker note).
Bytes ExifBlockOfSize(size_t n) {
  // The record is written twice: once bare to learn its size, then with a maker note that fills
  // the gap up to n. n must be at least size + 12, because the subtraction is unsigned and would
  // wrap to a huge note length.
  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  MByte *block = nullptr;
  MInt32 size = 0;
  MeMakeExifData(e, 0, &block, &size);
  MeFreeExifData(block);
  // A maker note adds one 12-byte entry plus its bytes.
  const size_t note = n - (size_t)size - 12;
  // One byte more than the note length is handed over, for the closing zero. The size check at the
  // end holds only if that zero adds nothing to the block.
  Bytes text(note + 1, 'm');
  text[note] = 0;
  MeSetExifFieldData(e, 37500, text.data(), (MInt32)text.size());
  MeMakeExifData(e, 0, &block, &size);
  Bytes b(block, block + size);
  MeFreeExifData(block);
  MeFreeExifInfo(e);
  EXPECT_EQ(b.size(), n);
  return b;
}

// Runs one insertion on a stream that is local to this function, so callers read the file back
// after the stream object is gone. The start position 5 is neither the beginning nor a segment
// boundary, so a function that merely rewinds would be noticed.
MRESULT Insert(TempFile &f, const Bytes &block, bool reserved = false) {
  FileStream s(f.path());
  MStreamSeek(s.get(), 0, 5);
  const MRESULT rc =
      reserved ? MeAddExifToReservedSpaceInJpegFile(s.get(), block.data(), (MInt32)block.size())
               : MeAddExifToJpegFile(s.get(), block.data(), (MInt32)block.size());
  // Only the plain insertion is held to restoring the position; where the reserved-space variant
  // leaves it is not checked.
  if (!reserved) {
    EXPECT_EQ(MStreamTell(s.get()), 5) << "position restored";
  }
  return rc;
}

// Reads tag 40962 back through the EXIF reader. A file without a readable record gives 0, which no
// test image has as its width, so a lost block shows up as a mismatch.
uint32_t PixelWidthIn(const Bytes &file) {
  MemStream s(file);
  ExifInfo *e = nullptr;
  if (MeGetExifInfo(s.get(), &e, 1)) return 0;
  uint16_t w = 0;
  MInt32 n = 2;
  MeGetExifFieldData(e, 40962, &w, &n);
  MeFreeExifInfo(e);
  return w;
}

// The file is SOI at 0, the old APP1 at 2 to 2001 and the ICC segment from 2002. A 1500-byte block
// fits into the 2000 bytes, so nothing behind it may move.
TEST(ExifInsert, ReplacesAnExifSegmentInPlace) {
  const Bytes jpeg = EncodeJpeg(48, 32);
  const Bytes old = Segment(0xE1, Payload(Text("Exif", 2), 1996));  // 2000 bytes
  const Bytes icc = Segment(0xE2, Payload(Text("ICC_PROFILE", 1), 64));
  const Bytes file = WithSegments(jpeg, {old, icc});
  TempFile f(file);
  const Bytes block = ExifBlockOfSize(1500);
  ASSERT_EQ(Insert(f, block), 0u);
  const Bytes after = f.Read();
  ASSERT_EQ(after.size(), file.size());
  // A length field does not count the two marker bytes: 2000 - 2 = 1998.
  EXPECT_EQ((after[4] << 8) | after[5], 1998);  // the APP1 stretched over its old place
  // The insertion writes the frame size into the block it stores, so the expected copy needs the
  // same rewrite before the bytes can be compared.
  Bytes placed = block;
  MeReplaceImageSize(placed.data(), (MInt32)placed.size(), 48, 32);
  // The comparison starts after the marker and length field, since the length differs: 1498 in the
  // block, 1998 in the file.
  EXPECT_EQ(Bytes(after.begin() + 2 + 4, after.begin() + 2 + 1500),
            Bytes(placed.begin() + 4, placed.end()));
  // The 2000 - 1500 = 500 bytes left over must hold FF, which a JPEG reader skips as fill in front
  // of the next marker.
  EXPECT_EQ(Bytes(after.begin() + 2 + 1500, after.begin() + 2 + 2000), Bytes(500, 0xFF));
  // The ICC profile behind the EXIF segment is kept.
  EXPECT_EQ(Bytes(after.begin() + 2002, after.begin() + 2002 + (long)icc.size()), icc);
  EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));
  EXPECT_EQ(PixelWidthIn(after), 48u);  // the frame size went into the block
}

// With no old segment to take over, the block goes directly behind SOI and the rest of the file
// moves back by exactly its 1000 bytes.
TEST(ExifInsert, GrowsAFileWithoutMetadata) {
  const Bytes jpeg = EncodeJpeg(40, 16);
  TempFile f(jpeg);
  const Bytes block = ExifBlockOfSize(1000);
  ASSERT_EQ(Insert(f, block), 0u);
  const Bytes after = f.Read();
  ASSERT_EQ(after.size(), jpeg.size() + 1000);
  EXPECT_EQ(Bytes(after.begin() + 2 + 1000, after.end()), Bytes(jpeg.begin() + 2, jpeg.end()));
  EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));
  EXPECT_EQ(PixelWidthIn(after), 40u);
}

TEST(ExifInsert, KeepsSegmentsThatAreNotExif) {
  // JFIF APP0, an XMP APP1 and a comment: nothing of them is overwritten; the block goes in
  // after the APP0 (whose copy in the block is dropped).
  const Bytes jpeg = EncodeJpeg(24, 24, true);
  const Bytes xmp = Segment(0xE1, Payload(Text("http://ns.adobe.com/xap/1.0/", 1), 300));
  const Bytes com = Segment(0xFE, Text("hello"));
  // The first 20 bytes are SOI (2) and the APP0 (4 + 14 = 18), so XMP and comment land between the
  // APP0 and the image tables.
  Bytes file(jpeg.begin(), jpeg.begin() + 20);
  file.insert(file.end(), xmp.begin(), xmp.end());
  file.insert(file.end(), com.begin(), com.end());
  file.insert(file.end(), jpeg.begin() + 20, jpeg.end());
  TempFile f(file);
  const Bytes app0 = Segment(0xE0, Payload(Text("JFIF", 1), 14));
  Bytes block = app0;
  const Bytes exif = ExifBlockOfSize(600);
  block.insert(block.end(), exif.begin(), exif.end());
  ASSERT_EQ(Insert(f, block), 0u);
  const Bytes after = f.Read();
  // Expected order: SOI and the file's own APP0, the Exif part of the block, then everything that
  // followed the APP0. Comparing whole files also catches a second APP0.
  Bytes expect(file.begin(), file.begin() + 20);
  Bytes placed = exif;
  MeReplaceImageSize(placed.data(), (MInt32)placed.size(), 24, 24);
  expect.insert(expect.end(), placed.begin(), placed.end());
  expect.insert(expect.end(), file.begin() + 20, file.end());
  EXPECT_EQ(after, expect);
  EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));
}

// Once its APP0 is dropped, the block has nothing left to insert. That counts as success, and the
// file must stay identical to the byte.
TEST(ExifInsert, BlockOfOnlyAnApp0LeavesTheFileAlone) {
  const Bytes jpeg = EncodeJpeg(16, 16, true);
  TempFile f(jpeg);
  const Bytes app0 = Segment(0xE0, Payload(Text("JFIF", 1), 14));
  EXPECT_EQ(Insert(f, app0), 0u);
  EXPECT_EQ(f.Read(), jpeg);
}

TEST(ExifInsert, RefusedInputs) {
  const Bytes jpeg = EncodeJpeg(16, 16);
  const Bytes block = ExifBlockOfSize(300);
  // Each case gives the result of the plain insertion and of the reserved-space one. The malformed
  // block announces 0x4000 = 16384 bytes but is only 4 long. The last case differs by function:
  // plain insertion adds a segment and returns 0, while the reserved one finds no Exif APP1 and
  // returns -1.
  struct Case {
    const char *what;
    Bytes file, block;
    MRESULT rc, reservedRc;
  } cases[] = {
      {"not a JPEG", Bytes{1, 2, 3, 4, 5, 6}, block, (MRESULT)-1, 3},
      {"no SOF before the scan", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}, block, 3, 3},
      {"block without an APP1 Exif segment", jpeg, Segment(0xFE, Text("x")), 2, 2},
      {"malformed block", jpeg, Bytes{0xFF, 0xE1, 0x40, 0}, 2, 2},
      {"no APP1 Exif to fill",
       WithSegments(jpeg, {Segment(0xE1, Payload(Text("http://ns.adobe.com/xap/1.0/", 1), 400))}),
       block, 0, (MRESULT)-1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Each variant gets its own copy of the file, because the plain insertion may succeed and
      // change it.
      TempFile f(c.file);
      EXPECT_EQ(Insert(f, c.block), c.rc);
      // A refusal must come before the first write, so after any error the file still has its old
      // bytes.
      if (c.rc) {
        EXPECT_EQ(f.Read(), c.file);
      }
    }
    TempFile f(c.file);
    EXPECT_EQ(Insert(f, c.block, true), c.reservedRc);
    if (c.reservedRc) {
      EXPECT_EQ(f.Read(), c.file);
    }
  }
  // A null stream, a size of 0 and a null block give 2, the same code as a block that cannot be
  // used.
  EXPECT_EQ(MeAddExifToJpegFile(nullptr, block.data(), 10), 2u);
  MemStream s(jpeg);
  EXPECT_EQ(MeAddExifToJpegFile(s.get(), block.data(), 0), 2u);
  EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(s.get(), nullptr, 10), 2u);
}

TEST(ExifInsert, ReservedSpace) {
  const Bytes jpeg = EncodeJpeg(32, 16);
  const Bytes reserved = Segment(0xE1, Payload(Text("Exif", 2), 4092));  // 4096 bytes
  const Bytes file = WithSegments(jpeg, {reserved});
  {
    TempFile f(file);
    // 3000 bytes fit into the 4096 reserved, so the file keeps its size and the segment its length
    // of 4096 - 2 = 4094.
    const Bytes block = ExifBlockOfSize(3000);
    ASSERT_EQ(Insert(f, block, true), 0u);
    const Bytes after = f.Read();
    ASSERT_EQ(after.size(), file.size());
    EXPECT_EQ((after[4] << 8) | after[5], 4094);  // the reserved length stays
    EXPECT_EQ(PixelWidthIn(after), 32u);
    EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));
  }
  {
    TempFile f(file);
    // 6000 bytes do not fit. The old segment is replaced and the file grows by 6000 - 4096 = 1904
    // bytes, instead of the call failing.
    const Bytes block = ExifBlockOfSize(6000);
    ASSERT_EQ(Insert(f, block, true), 0u);
    const Bytes after = f.Read();
    ASSERT_EQ(after.size(), file.size() + 6000 - 4096);
    Bytes placed = block;
    MeReplaceImageSize(placed.data(), (MInt32)placed.size(), 32, 16);
    EXPECT_EQ(Bytes(after.begin() + 2, after.begin() + 6002), placed);
    EXPECT_EQ(DecodeJpeg(after), DecodeJpeg(jpeg));
  }
}

TEST(ExifInsert, CopyBufferShrinksWhenMemoryIsShort) {
  for (int fail : {1, 2, 3}) {
    // The hook makes the allocation with this number fail; 0 switches it off.
    QvTestFailAllocation(fail);
    MInt32 size = 0;
    MByte *buf = MeAllocCopyBuffer(&size);
    QvTestFailAllocation(0);
    // Failure 1 hits the first request, so the buffer comes at half size, 16384. Failures 2 and 3
    // are never reached, because the first request already succeeds with 32768.
    EXPECT_EQ(size, 32768 >> (fail == 1 ? 1 : 0)) << fail;
    MMemFree(nullptr, buf);
  }
  // Every allocation failure while growing a file ends in 4 or, once the copy buffer could be
  // had at a smaller size, in a file that still decodes.
  const Bytes jpeg = EncodeJpeg(40, 40);
  const Bytes block = ExifBlockOfSize(2000);
  bool completed = false;
  // n moves the failure one allocation further each round. The loop ends with the first successful
  // run that makes fewer than n allocations, which means every allocation has failed once; the
  // limit of 12 stops it otherwise.
  for (int n = 1; n < 12 && !completed; ++n) {
    TempFile g(jpeg);
    MRESULT rc;
    bool injected;
    {
      FileStream s(g.path());
      QvTestFailAllocation(n);
      rc = MeAddExifToJpegFile(s.get(), block.data(), (MInt32)block.size());
      // The count is read while the hook is still set, and the hook is cleared before the checks,
      // so a failure still pending cannot hit later code.
      injected = QvTestAllocationCount() >= n;
      QvTestFailAllocation(0);
    }
    if (!injected) completed = rc == 0;
    if (rc == 0) {
      EXPECT_EQ(DecodeJpeg(g.Read()), DecodeJpeg(jpeg)) << n;
    } else {
      EXPECT_EQ(rc, 4u) << n;
    }
  }
  EXPECT_TRUE(completed);
}

TEST(ExifInsert, CameraFilesStillDecode) {
  const std::string dir = CorpusDir("jpeg/camera");
  const auto files = ListFiles(dir, ".jpg");
  QVTEST_NEED_CORPUS(!files.empty(), "camera corpus not found at " + dir);
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFile(dir + "/" + name);
    const Bytes pixels = DecodeJpeg(file);
    ASSERT_FALSE(pixels.empty());
    MemStream s(file);
    ExifInfo *e = nullptr;
    if (MeGetExifInfo(s.get(), &e, 1) != 0) continue;
    // Each file is tried with two blocks made from its own record: one without a thumbnail and one
    // enlarged by this thumbnail.
    const Bytes thumb = EncodeJpeg(64, 48, false, 5);
    MByte *b = nullptr;
    MInt32 n = 0;
    ASSERT_EQ(MeMakeExifData(e, 0, &b, &n), 0u);
    const Bytes small(b, b + n);
    MeFreeExifData(b);
    ASSERT_EQ(MeMakeExifDataEx(e, thumb.data(), (MInt32)thumb.size(), &b, &n), 0u);
    const Bytes grown(b, b + n);
    MeFreeExifData(b);
    // The four texts are copied out now because the record is freed before the insertions. A tag
    // that is absent leaves the zeroed buffer, hence an empty string. The tags and their order
    // must match the list used for the second read.
    const auto before = [&] {
      std::vector<std::string> v;
      for (MUInt32 tag : {271u, 272u, 306u, 36867u}) {
        char text[256] = {0};
        MInt32 sz = sizeof text;
        MeGetExifFieldData(e, tag, text, &sz);
        v.push_back(text);
      }
      return v;
    }();
    MeFreeExifInfo(e);
    for (const Bytes *block : {&small, &grown}) {
      for (bool reserved : {false, true}) {
        // Every combination of block and function starts from the untouched camera file, so one
        // insertion never builds on another.
        TempFile f(file);
        ASSERT_EQ(Insert(f, *block, reserved), 0u);
        const Bytes after = f.Read();
        EXPECT_EQ(DecodeJpeg(after), pixels) << (reserved ? "reserved" : "in place");
        MemStream s2(after);
        ExifInfo *e2 = nullptr;
        ASSERT_EQ(MeGetExifInfo(s2.get(), &e2, 1), 0u);
        for (size_t i = 0; i < 4; ++i) {
          char text[256] = {0};
          MInt32 sz = sizeof text;
          MeGetExifFieldData(e2, std::vector<MUInt32>{271, 272, 306, 36867}[i], text, &sz);
          EXPECT_EQ(before[i], std::string(text));
        }
        MeFreeExifInfo(e2);
        // Only the enlarged block has a known thumbnail; the other was written without one.
        if (block == &grown) {
          MByte *t = nullptr;
          MInt32 len = 0;
          ASSERT_EQ(MeGetThumbnailData(s2.get(), &t, &len), 0u);
          EXPECT_EQ(Bytes(t, t + len), thumb);
          MeFreeThumbnailData(t);
        }
      }
    }
  }
}

}  // namespace
