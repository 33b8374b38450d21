// Tests of the metadata block, thumbnails, the buffered stream and the EXIF reader.
#include <gtest/gtest.h>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_internal.h"
#include "codecs/exif/exif_test_util.h"
#include "platform/qv_testhooks.h"
#include "corpus.h"

using namespace qvtest;

namespace {

// A big-endian APP1 Exif segment built by hand: IFD0 {XResolution 72/1, ExifIFD}, EXIF IFD
// {PixelXDimension (type), PixelYDimension LONG}.
Bytes BigEndianApp1(uint16_t pixelXType) {
  // The TIFF header: MM for big-endian, 42, and IFD0 at offset 8. All offsets count from here,
  // which is byte 10 of the finished segment (marker 2, length 2, Exif header 6); tests that patch
  // bytes add that 10.
  Bytes t = {'M', 'M', 0, 42, 0, 0, 0, 8};
  auto u16 = [&](uint32_t v) { t.push_back((uint8_t)(v >> 8)), t.push_back((uint8_t)v); };
  auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
  // IFD0 at 8: 2 entries -> 8 + 2 + 24 + 4 = 38; rational at 38, EXIF IFD at 46.
  u16(2);
  // Type 5 is a RATIONAL. Its 8 bytes do not fit the 4-byte value field, so the entry holds the
  // offset 38 instead.
  u16(282), u16(5), u32(1), u32(38);
  u16(34665), u16(4), u32(1), u32(46);
  u32(0);
  u32(72), u32(1);
  u16(2);
  u16(40962), u16(pixelXType), u32(1);
  // A value shorter than 4 bytes sits at the front of the field. In big-endian order 100 is 00 64
  // 00 00 as a SHORT and 00 00 00 64 as a LONG, so a reader that ignores the type gets a wrong
  // number.
  if (pixelXType == 3)
    u16(100), u16(0);
  else
    u32(100);
  u16(40963), u16(4), u32(1), u32(50);
  u32(0);
  Bytes payload = Text("Exif", 2);
  payload.insert(payload.end(), t.begin(), t.end());
  return Segment(0xE1, payload);
}

// Puts an APP5 between the segments that are wanted. It must be left out while APP0, APP1 and the
// comment keep their file order.
TEST(ExifBlock, MetadataSegmentsAreCollectedInFileOrder) {
  const Bytes jpeg = EncodeJpeg(16, 8);
  const Bytes app0 = Segment(0xE0, Payload(Text("JFIF", 1), 14));
  const Bytes app1 = Segment(0xE1, Payload(Text("Exif", 2), 998));
  const Bytes com = Segment(0xFE, Text("note"));
  const Bytes app5 = Segment(0xE5, Text("dropped"));
  const Bytes file = WithSegments(jpeg, {app0, app5, app1, com});
  MemStream s(file);
  MByte *block = nullptr;
  MInt32 size = 0;
  ASSERT_EQ(MeGetExifData(s.get(), &block, &size), 0u);
  Bytes expect = app0;
  expect.insert(expect.end(), app1.begin(), app1.end());
  expect.insert(expect.end(), com.begin(), com.end());
  ASSERT_EQ(size, (MInt32)expect.size());
  // Each segment is its payload plus 4 bytes: 14 + 4, 998 + 4 and 4 + 4.
  EXPECT_EQ(size, 18 + 1002 + 8);
  EXPECT_EQ(Bytes(block, block + size), expect);
  MeFreeExifData(block);

  // The size alone.
  EXPECT_EQ(MeGetExifData(s.get(), nullptr, &size), 0u);
  EXPECT_EQ(size, (MInt32)expect.size());
}

TEST(ExifBlock, FilesWithoutMetadataOrBroken) {
  const Bytes jpeg = EncodeJpeg(8, 8);  // FF DB follows FF D8
  // A length field counts itself, so 1 is impossible. The cut file announces 0x1000 = 4096 bytes
  // but has only one after the length field; running out of data has its own code, 4102, apart
  // from the 3 for bad structure.
  struct Case {
    const char *what;
    Bytes file;
    MRESULT rc;
  } cases[] = {
      {"no metadata", jpeg, 0},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G', 0, 0}, 3},
      {"segment length below 2", WithSegments(jpeg, {Bytes{0xFF, 0xE1, 0, 1}}), 3},
      {"cut inside the segments", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00, 'E'}, 4102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MemStream s(c.file);
    // Both outputs start with values that cannot be right, so the case without metadata proves
    // that they are really set to null and 0.
    MByte *block = (MByte *)1;
    MInt32 size = -1;
    EXPECT_EQ(MeGetExifData(s.get(), &block, &size), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(size, 0);
      EXPECT_EQ(block, nullptr);
    }
    MByte *thumb = nullptr;
    MInt32 len = 0;
    EXPECT_NE(MeGetThumbnailData(s.get(), &thumb, &len), 0u);
    EXPECT_EQ(thumb, nullptr);
  }
}

// A JPEG whose APP1 carries the given thumbnail in IFD1.
Bytes FileWithThumbnail(const Bytes &thumb, ExifInfo *info = nullptr) {
  // Without a record from the caller a default one is made here. Only that one is released below;
  // a record passed in stays the caller's.
  ExifInfo *own = nullptr;
  if (!info) MeCreateExifInfo(&own, 1);
  MByte *block = nullptr;
  MInt32 size = 0;
  EXPECT_EQ(MeMakeExifDataEx(info ? info : own, thumb.data(), (MInt32)thumb.size(), &block, &size),
            0u);
  MeFreeExifInfo(own);
  Bytes app1(block, block + size);
  MeFreeExifData(block);
  return WithSegments(EncodeJpeg(32, 24), {app1});
}

TEST(ExifThumbnail, ComesOutAsAValidJpeg) {
  // The last argument gives this picture other content than the 32 x 24 main image, so handing out
  // the wrong JPEG would not compare equal.
  const Bytes thumb = EncodeJpeg(8, 8, false, 9);
  const Bytes file = FileWithThumbnail(thumb);
  MemStream s(file);
  MByte *t = nullptr;
  MInt32 len = 0;
  ASSERT_EQ(MeGetThumbnailData(s.get(), &t, &len), 0u);
  ASSERT_EQ(len, (MInt32)thumb.size());
  EXPECT_EQ(Bytes(t, t + len), thumb);
  EXPECT_FALSE(DecodeJpeg(Bytes(t, t + len)).empty());
  MeFreeThumbnailData(t);  // frees the whole block (LeakSanitizer checks)
}

TEST(ExifThumbnail, LengthIsCutToTheBlock) {
  const Bytes thumb = EncodeJpeg(8, 8);
  // A length of 0 and one far beyond the block must both give the whole thumbnail, because it
  // reaches to the end of the block.
  for (uint32_t bad : {0u, 0x7FFFFFF0u}) {
    Bytes file = FileWithThumbnail(thumb);
    // Patch the 514 entry's value in place (little-endian TIFF written by the module).
    MemStream probe(file);
    MByte *block = nullptr;
    MInt32 size = 0;
    ASSERT_EQ(MeGetExifData(probe.get(), &block, &size), 0u);
    Bytes b(block, block + size);
    MeFreeExifData(block);
    // This copy of the block serves only to locate the entry; the patch itself goes into the file.
    Tiff t = TiffOf(b);
    TiffIfd ifd0, ifd1;
    ASSERT_TRUE(t.Ifd(t.U32(4), &ifd0));
    ASSERT_TRUE(t.Ifd(ifd0.next, &ifd1));
    // Entries start after the 2-byte count and are 12 bytes each. The scan relies on IFD1 having a
    // 514 entry, which a block written with a thumbnail has.
    size_t entry = ifd0.next + 2;
    while (t.U16(entry) != 514) entry += 12;
    // From TIFF offset to file offset: 2 for SOI, 10 for marker, length and Exif header, then 8
    // past the entry's tag, type and count to its value.
    const size_t fileAt = 2 + 10 + entry + 8;
    for (int k = 0; k < 4; ++k) file[fileAt + k] = (uint8_t)(bad >> (8 * k));
    MemStream s(file);
    MByte *p = nullptr;
    MInt32 len = 0;
    ASSERT_EQ(MeGetThumbnailData(s.get(), &p, &len), 0u);
    EXPECT_EQ(len, (MInt32)thumb.size());  // the thumbnail ends the block
    MeFreeThumbnailData(p);
  }
}

TEST(ExifThumbnail, FreeIgnoresPointersItDidNotHandOut) {
  std::vector<uint8_t> mine(64, 0);
  // The pointer lies 8 bytes inside the vector, so a look at the few bytes in front of it still
  // reads the test's own memory.
  MeFreeThumbnailData(mine.data() + 8);  // ASan would report a bad free
  MeFreeThumbnailData(nullptr);
  EXPECT_EQ(mine, std::vector<uint8_t>(64, 0));  // nothing written before or into the block
}

TEST(ExifThumbnail, ReplacementAndTheSegmentLimit) {
  const Bytes thumb = EncodeJpeg(8, 8);
  const Bytes file = FileWithThumbnail(thumb);
  MemStream s(file);
  MByte *block = nullptr;
  MInt32 size = 0;
  ASSERT_EQ(MeGetExifData(s.get(), &block, &size), 0u);
  const Bytes next = EncodeJpeg(16, 16, false, 1);
  // Block and size go in by address, since the replacement may hand back another block. Only the
  // updated pair may be used and freed afterwards.
  ASSERT_EQ(MeReplaceThumbnailInExif(&block, &size, next.data(), (MInt32)next.size()), 0u);
  // This copy is also the reference for the refused replacement further down.
  Bytes b(block, block + size);
  Bytes rebuilt = WithSegments(EncodeJpeg(8, 8), {b});
  MemStream s2(rebuilt);
  MByte *t = nullptr;
  MInt32 len = 0;
  ASSERT_EQ(MeGetThumbnailData(s2.get(), &t, &len), 0u);
  EXPECT_EQ(Bytes(t, t + len), next);
  MeFreeThumbnailData(t);

  // A thumbnail the APP1 length field cannot hold is refused and the block is unchanged.
  const Bytes huge(70000, 0x11);
  EXPECT_EQ(MeReplaceThumbnailInExif(&block, &size, huge.data(), (MInt32)huge.size()), 2u);
  EXPECT_EQ(Bytes(block, block + size), b);
  MeFreeExifData(block);

  // A block whose APP1 is not Exif.
  Bytes xmp = Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/", 1));
  // The block comes from MMemAlloc like those of the module, because the function under test may
  // free it and MeFreeExifData does so at the end.
  MByte *xb = (MByte *)MMemAlloc(nullptr, (MDWord)xmp.size());
  memcpy(xb, xmp.data(), xmp.size());
  MInt32 xs = (MInt32)xmp.size();
  EXPECT_EQ(MeReplaceThumbnailInExif(&xb, &xs, next.data(), (MInt32)next.size()), 3u);
  MeFreeExifData(xb);
}

TEST(ExifBlock, ImageSizeIsWrittenByEntryType) {
  // 640 is 0x0280. As a LONG it must be stored as 00 00 02 80, as a SHORT as 02 80 00 00; the
  // rewrite has to keep the entry's type.
  struct Case {
    uint16_t xType;
    Bytes xValue;
  } cases[] = {{4, {0, 0, 2, 0x80}}, {3, {2, 0x80, 0, 0}}};
  for (const Case &c : cases) {
    Bytes b = BigEndianApp1(c.xType);
    MeReplaceImageSize(b.data(), (MInt32)b.size(), 640, 480);
    Tiff t = TiffOf(b);
    TiffIfd ifd0, exif;
    ASSERT_TRUE(t.Ifd(8, &ifd0));
    ASSERT_TRUE(t.Ifd(46, &exif));
    // The value field of the first entry in the EXIF IFD: past the 2-byte count and the 8 bytes of
    // tag, type and count, which makes 56.
    const size_t at = 46 + 2 + 8;
    EXPECT_EQ(Bytes(t.p + at, t.p + at + 4), c.xValue);
    // The height entry is a LONG in both cases and must be rewritten whatever the type of the
    // width.
    EXPECT_EQ(exif.Find(40963)->raw, 480u);
  }
  // A null block with a nonzero size must be ignored and not dereferenced.
  MeReplaceImageSize(nullptr, 10, 1, 1);
}

// A little-endian APP1 Exif segment laid out as cameras write it:
//   IFD0 at 8 {XResolution -> 38, ExifIFD -> 46}, next IFD1 at 104; rational at 38;
//   EXIF IFD at 46 {PixelX 100, PixelY 50, MakerNote 16 bytes -> 88}; maker note at 88;
//   IFD1 at 104 {513 thumbnail start, 514 thumbnail length}; the thumbnail at 134.
// With afterThumbnail set to the GPS (34853) or interoperability (40965) pointer tag, IFD0's
// XResolution or the EXIF IFD's MakerNote entry is that pointer instead, to an IFD written after
// the thumbnail (as some writers place it).
struct CameraApp1 {
  // 134 is where IFD1 ends: 104 + 2 + 2 * 12 + 4. Tests overwrite start and length to point the
  // thumbnail at other parts of the block.
  uint32_t thumbStart = 134, thumbLength = 0xFFFFFFFF;  // all ones: the thumbnail's size
  // Type and count of the EXIF IFD pointer entry; its value stays 46 whatever they say.
  uint16_t exifType = 4;
  uint32_t exifCount = 1;
  uint16_t afterThumbnail = 0;
  Bytes thumb = EncodeJpeg(8, 8, false, 5);

  Bytes Make() const {
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) { t.push_back((uint8_t)v), t.push_back((uint8_t)(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
      u16(tag), u16(type), u32(count), u32(value);
    };
    u16(2);
    // The first offset behind the thumbnail, where the extra IFD is placed.
    const uint32_t after = 134 + (uint32_t)thumb.size();
    if (afterThumbnail == 34853)
      entry(34853, 4, 1, after);
    else
      entry(282, 5, 1, 38);
    // Stored in little-endian order, 46 reads the same from the first two bytes as from all four,
    // so the entry also works when its type is SHORT.
    entry(34665, exifType, exifCount, 46);
    u32(104);
    u32(72), u32(1);
    // Three entries take 2 + 36 + 4 = 42 bytes, so this IFD ends at 88, where the maker note
    // begins.
    u16(3);
    entry(40962, 4, 1, 100);
    entry(40963, 4, 1, 50);
    if (afterThumbnail == 40965)
      entry(40965, 4, 1, after);
    else
      entry(37500, 7, 16, 88);
    u32(0);
    // The bytes run from A0 to AF, so a test can tell from the last one that the note was not cut
    // or moved.
    for (int i = 0; i < 16; ++i) t.push_back((uint8_t)(0xA0 + i));
    u16(2);
    entry(513, 4, 1, thumbStart);
    entry(514, 4, 1, thumbLength == 0xFFFFFFFF ? (uint32_t)thumb.size() : thumbLength);
    u32(0);
    // The offsets above are written as plain numbers. This check fails as soon as an entry is
    // added or removed without adjusting them.
    EXPECT_EQ(t.size(), 134u);
    t.insert(t.end(), thumb.begin(), thumb.end());
    // An IFD with a single entry whose 4 bytes fit the value field. Written low byte first, 0x0202
    // becomes 02 02 00 00 and, in the next line, 0x00383952 becomes 52 39 38 00.
    if (afterThumbnail == 34853) u16(1), entry(0, 1, 4, 0x0202), u32(0);      // GPSVersionID 2.2
    if (afterThumbnail == 40965) u16(1), entry(1, 2, 4, 0x00383952), u32(0);  // "R98"
    Bytes payload = Text("Exif", 2);
    payload.insert(payload.end(), t.begin(), t.end());
    return Segment(0xE1, payload);
  }
};

// A block of heap memory the replacement may free and reallocate.
struct HeapBlock {
  // Pointer and size are public because the replacement gets their addresses and may change both.
  MByte *p = nullptr;
  MInt32 size = 0;
  explicit HeapBlock(const Bytes &b)
      : p((MByte *)MMemAlloc(nullptr, (MDWord)b.size())), size((MInt32)b.size()) {
    memcpy(p, b.data(), b.size());
  }
  // Frees whatever p points to by then, which may be the block made by the replacement and not the
  // one allocated here.
  ~HeapBlock() { MeFreeExifData(p); }
  // Returns a copy, so a state saved before the replacement stays valid when the block itself is
  // freed.
  Bytes Get() const { return Bytes(p, p + size); }
};

Bytes Concat(const std::vector<Bytes> &parts) {
  Bytes out;
  for (const Bytes &b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// The old thumbnail region is dropped only when it follows every IFD and value: otherwise the
// block is left as it was. An Exif APP1 after another APP1 (XMP) is found.
TEST(ExifThumbnail, ReplacementKeepsEveryIfd) {
  // Differs in size and content from the 8 x 8 thumbnail it replaces, so both the moved end of the
  // APP1 and the new bytes can be seen.
  const Bytes next = EncodeJpeg(16, 16, false, 1);
  const Bytes xmp = Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/", 1));
  enum Shape { kPlain, kXmpFirst, kGpsAfterThumbnail, kInteropAfterThumbnail };
  // Start and length place the old thumbnail region against the layout of CameraApp1: 60 + 40 runs
  // over the EXIF IFD (46 to 87) into the maker note, 110 + 20 lies within IFD1 (104 to 133).
  // Cutting out such a region would destroy entries, so 3 is expected. A length of 0 is refused
  // here even at the right start, although MeGetThumbnailData accepts it.
  struct Case {
    const char *what;
    uint32_t start, length;
    Shape shape;
    MRESULT rc;
  } cases[] = {
      {"after every IFD", 134, 0xFFFFFFFF, kPlain, 0},
      {"behind an XMP APP1", 134, 0xFFFFFFFF, kXmpFirst, 0},
      {"at IFD0, length 0", 8, 0, kPlain, 3},
      {"at IFD0", 8, 100, kPlain, 3},
      {"inside the EXIF IFD", 60, 40, kPlain, 3},
      {"inside the maker note", 90, 40, kPlain, 3},
      {"inside IFD1", 110, 20, kPlain, 3},
      {"after every IFD, length 0", 134, 0, kPlain, 3},
      {"before the GPS IFD", 134, 0xFFFFFFFF, kGpsAfterThumbnail, 3},
      {"before the interoperability IFD", 134, 0xFFFFFFFF, kInteropAfterThumbnail, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CameraApp1 a;
    a.thumbStart = c.start;
    a.thumbLength = c.length;
    a.afterThumbnail = c.shape == kGpsAfterThumbnail       ? 34853
                       : c.shape == kInteropAfterThumbnail ? 40965
                                                           : 0;
    // A segment behind the APP1 shows whether the data after the thumbnail is carried along when
    // the APP1 changes its length.
    const Bytes com = Segment(0xFE, Text("after"));
    HeapBlock b(c.shape == kXmpFirst ? Concat({xmp, a.Make(), com}) : Concat({a.Make(), com}));
    const Bytes before = b.Get();
    ASSERT_EQ(MeReplaceThumbnailInExif(&b.p, &b.size, next.data(), (MInt32)next.size()), c.rc);
    // After a refusal the block must be the same to the byte, not merely still readable.
    if (c.rc) {
      EXPECT_EQ(b.Get(), before);
      continue;
    }
    // The IFDs and the maker note are intact, the new thumbnail ends the APP1, the segments
    // after it follow.
    const Bytes got = b.Get();
    Tiff t = TiffOf(got);
    TiffIfd ifd0, exif, ifd1;
    // IFD0 and the EXIF IFD are looked up at their old offsets, so the test also proves that they
    // did not move.
    ASSERT_TRUE(t.Ifd(8, &ifd0));
    ASSERT_TRUE(t.Ifd(46, &exif));
    ASSERT_TRUE(t.Ifd(ifd0.next, &ifd1));
    // The sixteenth byte of the maker note, A0 + 15 = AF.
    EXPECT_EQ(exif.Find(37500)->value[15], 0xAF);
    EXPECT_EQ(ifd1.Find(514)->raw, next.size());
    // The new data starts at 134 like the old, and the 514 entry checked above carries its new
    // length.
    EXPECT_EQ(Bytes(t.p + 134, t.p + 134 + next.size()), next);
    EXPECT_EQ(Bytes(got.end() - (long)com.size(), got.end()), com);
    // The result is also read back through the thumbnail reader, which must agree with the direct
    // look at the bytes.
    MemStream s(WithSegments(EncodeJpeg(8, 8), {got}));
    MByte *thumb = nullptr;
    MInt32 len = 0;
    ASSERT_EQ(MeGetThumbnailData(s.get(), &thumb, &len), 0u);
    EXPECT_EQ(Bytes(thumb, thumb + len), next);
    MeFreeThumbnailData(thumb);
  }
}

// The thumbnail handed out is a JPEG inside the APP1: a length past the APP1 is cut at its end,
// and data that does not start with SOI is no thumbnail.
TEST(ExifThumbnail, HandedOutOnlyFromInsideTheApp1) {
  // The first three cases start at the thumbnail and must all yield it whole, whether the length
  // is right, too large or 0. The last two point at 02 00 in IFD0 and at A2 A3 in the maker note;
  // neither is FF D8, so 3 is expected.
  struct Case {
    const char *what;
    uint32_t start, length;
    MRESULT rc;
    MInt32 got;  // expected length; -1 the whole thumbnail
  } cases[] = {
      {"exact", 134, 0xFFFFFFFF, 0, -1},
      {"past the APP1", 134, 100000, 0, -1},
      {"length 0", 134, 0, 0, -1},
      {"at IFD0", 8, 0, 3, 0},
      {"inside the maker note", 90, 10, 3, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CameraApp1 a;
    a.thumbStart = c.start;
    a.thumbLength = c.length;
    // If the length were cut at the end of the file and not of the APP1, bytes of this comment
    // would follow the thumbnail and the comparison would fail.
    const Bytes com = Segment(0xFE, Text("a comment after the APP1"));
    MemStream s(WithSegments(EncodeJpeg(8, 8), {a.Make(), com}));
    MByte *thumb = nullptr;
    MInt32 len = 0;
    ASSERT_EQ(MeGetThumbnailData(s.get(), &thumb, &len), c.rc);
    if (c.rc) {
      EXPECT_EQ(thumb, nullptr);
      continue;
    }
    EXPECT_EQ(Bytes(thumb, thumb + len), a.thumb);
    MeFreeThumbnailData(thumb);
  }
}

// The EXIF IFD pointer is followed only when stored as an offset (SHORT, LONG, IFD), by the
// reader and by the image-size rewrite alike.
TEST(ExifReader, IfdPointersOfOtherTypesAreNotFollowed) {
  // Types 4, 13 and 3 are the offset types. 2, 7 and 5 are ASCII, UNDEFINED and RATIONAL, and the
  // last case is a LONG with count 0, which has no value. The value field holds 46 in all of them,
  // so only type and count decide.
  struct Case {
    uint16_t type;
    uint32_t count;
    bool followed;
  } cases[] = {{4, 1, true},  {13, 1, true}, {3, 1, true}, {2, 8, false},
               {7, 4, false}, {5, 1, false}, {4, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " count " << c.count);
    CameraApp1 a;
    a.exifType = c.type;
    a.exifCount = c.count;
    const Bytes app1 = a.Make();
    MemStream s(WithSegments(EncodeJpeg(8, 8), {app1}));
    ExifInfo *info = nullptr;
    ASSERT_EQ(MeGetExifInfo(s.get(), &info, ME_EXIFINFO_FULL), 0u);
    // When the pointer is not followed, the size stays 0 in the record; the 1 that
    // MeCreateExifInfo puts into a new record is not expected here.
    EXPECT_EQ(info->pixelXDimension, c.followed ? 100 : 0);
    EXPECT_EQ(info->pixelYDimension, c.followed ? 50 : 0);
    MeFreeExifInfo(info);
    Bytes b = app1;
    MeReplaceImageSize(b.data(), (MInt32)b.size(), 640, 480);
    TiffIfd exif;
    // The test goes to offset 46 directly, past the pointer, and so sees whether the rewrite
    // touched the IFD when it should have left it alone.
    ASSERT_TRUE(TiffOf(b).Ifd(46, &exif));
    EXPECT_EQ(exif.Find(40962)->raw, c.followed ? 640u : 100u);
    EXPECT_EQ(exif.Find(40963)->raw, c.followed ? 480u : 50u);
  }
}

TEST(ExifBuffered, CapacityReadSeekAndWrite) {
  Bytes data(3000);
  // Neighbouring bytes differ by 7 and the pattern repeats only after 256, so a read that is off
  // by a few bytes is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
  MemStream s(data);
  // The expected capacities fit a request rounded up to a multiple of 64, with 512 as the least:
  // 100 gives 512, 513 gives 576 (9 * 64) and 1000 gives 1024.
  struct Cap {
    MInt32 size, cap;
  } caps[] = {{100, 512}, {1000, 1024}, {513, 576}};
  for (const Cap &c : caps) {
    MdBS *bs = nullptr;
    ASSERT_EQ(MdBSInit(s.get(), 1, nullptr, c.size, &bs), 0u);
    EXPECT_EQ(bs->capacity, c.cap);
    // The next MdBSInit uses the same stream, so closing the buffer must not close the stream
    // underneath.
    MdBSUninit(bs);
  }
  MdBS *bs = nullptr;
  // Only modes 1 and 2 exist, and a size of 0 is refused as well; both give 2.
  EXPECT_EQ(MdBSInit(s.get(), 3, nullptr, 100, &bs), 2u);
  EXPECT_EQ(MdBSInit(s.get(), 1, nullptr, 0, &bs), 2u);
  ASSERT_EQ(MdBSInit(s.get(), 1, nullptr, 512, &bs), 0u);
  uint8_t buf[2000];
  EXPECT_EQ(MdBSRead(bs, buf, 10), 10);
  EXPECT_EQ(buf[9], data[9]);
  // A relative seek counts from the position the caller has reached, 10, and not from the
  // underlying stream, which may already have been read further ahead. The next byte read must
  // therefore be data[15].
  EXPECT_EQ(MdBSSeek(bs, MSTREAM_SEEK_CUR, 5), 0);
  EXPECT_EQ(MdBSTell(bs), 15);
  EXPECT_EQ(MdBSRead(bs, buf, 1), 1);
  EXPECT_EQ(buf[0], data[15]);
  EXPECT_EQ(MdBSSeek(bs, MSTREAM_SEEK_BEGIN, 2500), 0);
  // Only 500 of the 3000 bytes lie behind offset 2500. The short count is the result, not an
  // error.
  EXPECT_EQ(MdBSRead(bs, buf, 1000), 500);  // larger than the buffer: read directly
  EXPECT_EQ(buf[0], data[2500]);
  EXPECT_EQ(MdBSTell(bs), 3000);
  EXPECT_EQ(MdBSFlush(bs), 0);  // read mode
  EXPECT_EQ(MdBSGetSize(bs), 3000);
  MdBSUninit(bs);

  MStream out = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_EQ(MdBSInit(out, 2, nullptr, 64, &bs), 0u);
  // A write returns 1 for success and not the number of bytes. 300 bytes fit into the buffer; the
  // 1500 that follow are more than it holds, so the buffered part has to go out ahead of them to
  // keep the order.
  EXPECT_EQ(MdBSWrite(bs, data.data(), 300), 1);
  EXPECT_EQ(MdBSWrite(bs, data.data() + 300, 1500), 1);
  // The position includes bytes that are still in the buffer.
  EXPECT_EQ(MdBSTell(bs), 1800);
  // Nothing has been flushed explicitly, so MdBSUninit has to write out the rest. The stream may
  // be inspected only after it, and stays open for the caller to close.
  EXPECT_EQ(MdBSUninit(bs), 0u);
  EXPECT_EQ(StreamBytes(out), Bytes(data.begin(), data.begin() + 1800));
  MStreamClose(out);
}

// ---------------------------------------------------------------------------------------------
// The record.

TEST(ExifRecord, DefaultsAndKinds) {
  ExifInfo *e = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&e, 1), 0u);
  char v[4];
  MInt32 n = 4;
  ASSERT_EQ(MeGetExifFieldData(e, 36864, v, &n), 0u);
  // Version fields are four characters without a closing zero, so they are compared as memory and
  // not as strings.
  EXPECT_EQ(memcmp(v, "0210", 4), 0);
  ASSERT_EQ(MeGetExifFieldData(e, 40960, v, &n), 0u);
  EXPECT_EQ(memcmp(v, "0100", 4), 0);
  uint16_t u = 0;
  n = 2;
  MeGetExifFieldData(e, 40961, &u, &n);
  EXPECT_EQ(u, 1);
  MeGetExifFieldData(e, 40962, &u, &n);
  EXPECT_EQ(u, 1);
  MeFreeExifInfo(e);

  ASSERT_EQ(MeCreateExifInfo(&e, 0), 0u);
  // Kind 0 creates a different, smaller record behind the same pointer type. It must be cast
  // before use, and the same function frees it.
  const MeResolutionInfo *r = (const MeResolutionInfo *)e;
  EXPECT_EQ(r->xResolution, 300u);
  EXPECT_EQ(r->yResolution, 300u);
  EXPECT_EQ(r->resolutionUnit, 2u);
  MeFreeExifInfo(e);
  // An unknown kind gives 4, while a missing output pointer gives 2.
  EXPECT_EQ(MeCreateExifInfo(&e, 2), 4u);
  EXPECT_EQ(MeCreateExifInfo(nullptr, 1), 2u);
}

TEST(ExifRecord, FieldAccess) {
  ExifInfo *e = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&e, 1), 0u);
  MInt32 n = -1;
  // A null buffer asks for the size alone. A text that was never set is no error but has size 0.
  EXPECT_EQ(MeGetExifFieldData(e, 271, nullptr, &n), 0u);
  EXPECT_EQ(n, 0);
  uint16_t w = 640;
  EXPECT_EQ(MeSetExifFieldData(e, 40962, &w, 2), 0u);
  uint32_t w4 = 640;
  // The size must match the 2-byte field exactly; a wider integer is refused and not narrowed.
  EXPECT_EQ(MeSetExifFieldData(e, 40962, &w4, 4), 2u);
  EXPECT_EQ(MeGetExifFieldData(e, 12345, nullptr, &n), 3u);
  // The EXIF IFD offset can be read but not set. It is 0 in a record that was not read from a
  // file.
  EXPECT_EQ(MeSetExifFieldData(e, 34665, &w4, 4), 3u);  // read-only
  n = 4;
  EXPECT_EQ(MeGetExifFieldData(e, 34665, &w4, &n), 0u);
  EXPECT_EQ(w4, 0u);
  EXPECT_EQ(MeGetExifFieldData(nullptr, 271, nullptr, &n), 2u);

  const uint16_t iso3[3] = {100, 200, 400};
  // Three values are taken by the set call, but reading the field then gives 2. Setting two
  // values, 4 bytes, makes it readable again.
  EXPECT_EQ(MeSetExifFieldData(e, 34855, iso3, 6), 0u);
  EXPECT_EQ(MeGetExifFieldData(e, 34855, nullptr, &n), 2u);
  EXPECT_EQ(MeSetExifFieldData(e, 34855, iso3, 4), 0u);
  uint16_t iso[2];
  n = 4;
  EXPECT_EQ(MeGetExifFieldData(e, 34855, iso, &n), 0u);
  EXPECT_EQ(iso[1], 200);

  // The size of a text includes its closing zero, so 5 characters count as 6. A buffer of 5 is
  // refused and the text is not shortened to fit.
  EXPECT_EQ(MeSetExifFieldData(e, 271, "Maker", 6), 0u);
  EXPECT_EQ(MeGetExifFieldData(e, 271, nullptr, &n), 0u);
  EXPECT_EQ(n, 6);
  char text[8];
  n = 5;
  EXPECT_EQ(MeGetExifFieldData(e, 271, text, &n), 2u);  // too small
  n = 8;
  EXPECT_EQ(MeGetExifFieldData(e, 271, text, &n), 0u);
  EXPECT_STREQ(text, "Maker");
  // Null data with size 0 clears the field, which then reports size 0 like one never set.
  EXPECT_EQ(MeSetExifFieldData(e, 271, nullptr, 0), 0u);
  EXPECT_EQ(MeGetExifFieldData(e, 271, nullptr, &n), 0u);
  EXPECT_EQ(n, 0);

  // A GPS field set alone brings GPSVersionID 2.2.0.0 with it.
  const uint32_t lat[6] = {48, 1, 51, 1, 30, 1};
  EXPECT_EQ(MeSetExifFieldData(e, 2, lat, 24), 0u);
  uint8_t ver[4];
  n = 4;
  EXPECT_EQ(MeGetExifFieldData(e, 0, ver, &n), 0u);
  EXPECT_EQ(Bytes(ver, ver + 4), (Bytes{2, 2, 0, 0}));

  // Fixed fields of every width.
  struct Fixed {
    MUInt32 tag;
    MInt32 width;
  } fixed[] = {{1, 1},     {41728, 1}, {274, 2},   {531, 2},  {41989, 2},  {296, 4}, {37383, 4},
               {41492, 4}, {282, 8},   {37377, 8}, {306, 20}, {36867, 20}, {4, 24}};
  for (const Fixed &f : fixed) {
    SCOPED_TRACE(f.tag);
    uint8_t in[24], out[24];
    for (int i = 0; i < 24; ++i) in[i] = (uint8_t)(i + 1);
    // A size one too large must be refused before the exact one is accepted. The query that
    // follows has to report the width by itself, since n was set to 0.
    EXPECT_EQ(MeSetExifFieldData(e, f.tag, in, f.width + 1), 2u);
    EXPECT_EQ(MeSetExifFieldData(e, f.tag, in, f.width), 0u);
    n = 0;
    EXPECT_EQ(MeGetExifFieldData(e, f.tag, nullptr, &n), 0u);
    EXPECT_EQ(n, f.width);
    EXPECT_EQ(MeGetExifFieldData(e, f.tag, out, &n), 0u);
    EXPECT_EQ(memcmp(in, out, (size_t)f.width), 0);
  }
  MeFreeExifInfo(e);
}

// Reads every supported field of a record as bytes, for comparisons.
std::vector<Bytes> AllFields(ExifInfo *e) {
  // Every tag adds one entry, an empty one if it is skipped or has no value. Position i thus means
  // the same tag in every result, which the comparison of two records depends on.
  std::vector<Bytes> out;
  for (MInt32 i = 0; i < kMeTagCount; ++i) {
    const MeTagDef &d = kMeTags[i];
    MInt32 n = 0;
    Bytes b;
    if (d.id == 0xFFFFFFFFu || d.kind == MEF_RO32) {
      out.push_back(b);
      continue;
    }
    // The first call gets the size and the second the bytes; n carries the size from one to the
    // other.
    if (MeGetExifFieldData(e, d.id, nullptr, &n) == 0 && n > 0) {
      b.resize((size_t)n);
      EXPECT_EQ(MeGetExifFieldData(e, d.id, b.data(), &n), 0u) << d.id;
    }
    out.push_back(b);
  }
  return out;
}

TEST(ExifReader, BigEndianAndStructureFaults) {
  const Bytes jpeg = EncodeJpeg(8, 8);
  const Bytes app1 = BigEndianApp1(3);
  ExifInfo *e = nullptr;
  {
    const Bytes file = WithSegments(jpeg, {app1});
    MemStream s(file);
    ASSERT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    uint32_t r[2];
    MInt32 n = 8;
    ASSERT_EQ(MeGetExifFieldData(e, 282, r, &n), 0u);
    EXPECT_EQ(r[0], 72u);
    EXPECT_EQ(r[1], 1u);
    uint16_t x = 0;
    n = 2;
    MeGetExifFieldData(e, 40962, &x, &n);
    EXPECT_EQ(x, 100);
    MeGetExifFieldData(e, 40963, &x, &n);
    EXPECT_EQ(x, 50);  // a LONG value is taken into the 16-bit field
    MeFreeExifInfo(e);
  }
  {
    // The EXIF IFD's entry count runs past the segment: IFD0's fields stay, result 0.
    Bytes bad = app1;
    // Overwrites the high byte of the entry count, turning 2 into 0x7F02 = 32514 entries, far more
    // than the segment can hold.
    bad[10 + 46] = 0x7F;
    const Bytes file = WithSegments(jpeg, {bad});
    MemStream s(file);
    ASSERT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    uint32_t r[2];
    MInt32 n = 8;
    MeGetExifFieldData(e, 282, r, &n);
    EXPECT_EQ(r[0], 72u);
    MeFreeExifInfo(e);
  }
  {
    // A sub-IFD offset pointing back at IFD0 is read once, not followed round in a loop.
    Bytes loop = app1;
    // Reaches the last byte of the EXIF pointer's value: 10 to the TIFF header, 8 to IFD0, 2 for
    // the count, 12 for the first entry, 8 to the value and 3 to its low byte. The 46 there
    // becomes 8.
    loop[10 + 8 + 2 + 12 + 8 + 3] = 8;
    const Bytes file = WithSegments(jpeg, {loop});
    MemStream s(file);
    ASSERT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    uint32_t off = 0;
    MInt32 n = 4;
    MeGetExifFieldData(e, 34665, &off, &n);
    EXPECT_EQ(off, 8u);
    MeFreeExifInfo(e);
  }
  {
    // A date longer than its 20-character field is cut to the field.
    Bytes t = {'I', 'I', 42, 0, 8, 0,  0, 0, 1, 0, 0x32, 0x01, 2,
               0,   100, 0,  0, 0, 26, 0, 0, 0, 0, 0,    0,    0};
    // The text starts right behind the single-entry IFD, 8 + 2 + 12 + 4 = 26, and has the 100
    // characters the entry announces, without a closing zero.
    t.resize(26 + 100, '7');
    Bytes payload = Text("Exif", 2);
    payload.insert(payload.end(), t.begin(), t.end());
    const Bytes file = WithSegments(jpeg, {Segment(0xE1, payload)});
    MemStream s(file);
    ASSERT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    char date[20];
    MInt32 n = 20;
    ASSERT_EQ(MeGetExifFieldData(e, 306, date, &n), 0u);
    // 19 characters are left because the last of the 20 bytes must be the closing zero; without it
    // the string would run past the buffer.
    EXPECT_EQ(std::string(date), std::string(19, '7'));
    MeFreeExifInfo(e);
  }
  {
    // An XMP APP1 in front of the Exif one is passed over.
    const Bytes xmp = Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/", 20));
    const Bytes file = WithSegments(jpeg, {xmp, app1});
    MemStream s(file);
    EXPECT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    MeFreeExifInfo(e);
  }
  // Nearly every failure gives -1. Only a file that ends within the 2-byte length field gives
  // 4102.
  struct Case {
    const char *what;
    Bytes file;
    MInt32 kind;
    MRESULT rc;
  } cases[] = {
      {"no APP1", jpeg, 1, (MRESULT)-1},
      {"not a JPEG", Bytes{0xFF, 0xD9, 3, 4}, 1, (MRESULT)-1},
      {"kind 0", WithSegments(jpeg, {app1}), 0, (MRESULT)-1},
      {"APP1 of 8 bytes", WithSegments(jpeg, {Segment(0xE1, Text("Exif", 2))}), 1, (MRESULT)-1},
      {"APP1 cut", Bytes(app1.begin(), app1.begin() + 30), 1, (MRESULT)-1},
      {"cut before the APP1", Bytes(app1.begin(), app1.begin() + 3), 1, 4102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = c.file;
    // Some cases are written as bare segments; they get SOI in front here so that the reader
    // reaches the part the case is about.
    if (f[0] != 0xFF || f[1] != 0xD8) f.insert(f.begin(), {0xFF, 0xD8});
    MemStream s(f);
    // The output starts as a non-null value, so every failing call must be seen to reset it to
    // null.
    e = (ExifInfo *)1;
    EXPECT_EQ(MeGetExifInfo(s.get(), &e, c.kind), c.rc);
    EXPECT_EQ(e, nullptr);
  }
}

TEST(ExifReader, AllocationFailuresAreCleanedUp) {
  ExifInfo *src = nullptr;
  MeCreateExifInfo(&src, 1);
  MeSetExifFieldData(src, 271, "Make", 5);
  // A maker note is binary data: the zero in the middle must not end it, so the size of 5 counts
  // and not the string length.
  MeSetExifFieldData(src, 37500, "n\0te", 5);
  const uint16_t iso[1] = {100};
  MeSetExifFieldData(src, 34855, iso, 2);
  MByte *block = nullptr;
  MInt32 size = 0;
  // The block is built before the hook is set, so that the failures hit only the reader.
  ASSERT_EQ(MeMakeExifData(src, 0, &block, &size), 0u);
  const Bytes file = WithSegments(EncodeJpeg(8, 8), {Bytes(block, block + size)});
  MeFreeExifData(block);
  MeFreeExifInfo(src);
  bool completed = false;
  // Moves the failure through the allocations of one read, one per round, until a round makes
  // fewer than n. Text, maker note and ISO values in the file give the reader fields to fill.
  for (int n = 1; n < 30 && !completed; ++n) {
    MemStream s(file);
    QvTestFailAllocation(n);
    ExifInfo *e = nullptr;
    const MRESULT rc = MeGetExifInfo(s.get(), &e, 1);
    const bool injected = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (injected) {
      // Either the out-of-memory code or the general -1 is accepted, but a half-filled record must
      // never be handed out.
      EXPECT_TRUE(rc == 4u || rc == (MRESULT)-1) << n;
      EXPECT_EQ(e, nullptr);
    } else {
      completed = rc == 0;
    }
    MeFreeExifInfo(e);
  }
  EXPECT_TRUE(completed);
}

// ---------------------------------------------------------------------------------------------
// Camera files: every block reads, thumbnails decode, and a write -> read round trip keeps
// every field.

TEST(ExifCorpus, CameraFilesReadAndRoundTrip) {
  const std::string dir = CorpusDir("jpeg/camera");
  const auto files = ListFiles(dir, ".jpg");
  QVTEST_NEED_CORPUS(!files.empty(), "camera corpus not found at " + dir);
  int thumbs = 0, bigEndian = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    const Bytes file = ReadFile(dir + "/" + f);
    MemStream s(file);
    MByte *block = nullptr;
    MInt32 size = 0;
    ASSERT_EQ(MeGetExifData(s.get(), &block, &size), 0u);
    const Bytes b(block, block + size);
    MeFreeExifData(block);
    // Files without a TIFF part have length 0 and do not count for either byte order.
    if (TiffOf(b).len && !TiffOf(b).le) ++bigEndian;

    ExifInfo *e = nullptr;
    // Such a file has no record to compare, so the reader has to say -1 and the rest of the round
    // is skipped.
    if (!TiffOf(b).len) {  // a file without EXIF (JFIF and makers' segments only)
      EXPECT_EQ(MeGetExifInfo(s.get(), &e, 1), (MRESULT)-1);
      continue;
    }
    ASSERT_EQ(MeGetExifInfo(s.get(), &e, 1), 0u);
    MByte *t = nullptr;
    MInt32 len = 0;
    const MRESULT trc = MeGetThumbnailData(s.get(), &t, &len);
    if (trc == 0) {
      ++thumbs;
      EXPECT_FALSE(DecodeJpeg(Bytes(t, t + len)).empty()) << "thumbnail does not decode";
      MeFreeThumbnailData(t);
    } else {
      // A camera file need not have a thumbnail; of the failures only 3 and 12 are accepted.
      EXPECT_TRUE(trc == 3u || trc == 12u) << trc;
    }
    const auto before = AllFields(e);
    MByte *nb = nullptr;
    MInt32 ns = 0;
    // The module writes little-endian data, so for a big-endian camera file the round trip also
    // converts the byte order, and the field values must survive that.
    ASSERT_EQ(MeMakeExifData(e, 0, &nb, &ns), 0u);
    const Bytes rewritten = WithSegments(EncodeJpeg(8, 8), {Bytes(nb, nb + ns)});
    MeFreeExifData(nb);
    MemStream s2(rewritten);
    ExifInfo *e2 = nullptr;
    ASSERT_EQ(MeGetExifInfo(s2.get(), &e2, 1), 0u);
    const auto after = AllFields(e2);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(before[i], after[i]) << "tag " << kMeTags[i].id;
    MeFreeExifInfo(e);
    MeFreeExifInfo(e2);
  }
  // These counts guard the corpus: without more than five thumbnails and at least one big-endian
  // file, the loop could pass without having tested those paths.
  EXPECT_GT(thumbs, 5);
  EXPECT_GT(bigEndian, 0);
}

}  // namespace
