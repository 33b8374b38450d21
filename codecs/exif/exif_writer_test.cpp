// Tests of the EXIF writer: block layout, IFD order, APP2 "FPXR" segments, rebuilding a file
// around a new block and reading the extra data back.
#include <gtest/gtest.h>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_internal.h"
#include "codecs/exif/exif_test_util.h"
#include "platform/qv_testhooks.h"

using namespace qvtest;

namespace {

// Checks the EXIF writer from the outside: tests fill a record, build a block and parse the bytes
// again with the TIFF helpers, so layout, entry order and offsets are verified independently of
// the writer. Make is the shared path for successful builds; it copies the block into a vector and
// frees the original, while tests that expect an error call the library directly. Other tests
// place blocks inside real JPEG files, to check segment handling, extra data read back through a
// stream, and unchanged pixels.
Bytes Make(ExifInfo *e, const Bytes &thumb = {}, const Bytes &extra = {}) {
  MByte *block = nullptr;
  MInt32 size = 0;
  EXPECT_EQ(MeMakeExifDataWithExternStream(
                e, thumb.empty() ? nullptr : thumb.data(), (MInt32)thumb.size(),
                extra.empty() ? nullptr : extra.data(), (MInt32)extra.size(), &block, &size),
            0u);
  Bytes b(block, block + size);
  MeFreeExifData(block);
  return b;
}

// Strictly less, so a duplicate tag fails as well as a wrong order.
void ExpectAscending(const TiffIfd &ifd) {
  for (size_t i = 1; i < ifd.entries.size(); ++i)
    EXPECT_LT(ifd.entries[i - 1].tag, ifd.entries[i].tag) << "entry " << i;
}

TEST(ExifWriter, FreshRecordLayout) {
  ExifInfo *e = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&e, 1), 0u);
  const Bytes b = Make(e);
  MeFreeExifInfo(e);
  ASSERT_GE(b.size(), 18u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{0xFF, 0xE1}));
  // The big-endian length leaves out the two marker bytes but counts itself.
  EXPECT_EQ((size_t)(b[2] << 8 | b[3]), b.size() - 2);
  // "Exif\0\0" is followed by the TIFF header: little-endian "II", 42, and the first IFD at offset
  // 8.
  EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 18),
            (Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0}));
  Tiff t = TiffOf(b);
  TiffIfd ifd0, exif;
  ASSERT_TRUE(t.Ifd(8, &ifd0));
  // A fresh record has nothing for IFD0 but the pointer to the EXIF IFD, and without a thumbnail
  // the link is 0.
  ASSERT_EQ(ifd0.entries.size(), 1u);
  EXPECT_EQ(ifd0.entries[0].tag, 34665);
  EXPECT_EQ(ifd0.next, 0u);
  ASSERT_TRUE(t.Ifd(ifd0.entries[0].raw, &exif));
  std::vector<uint16_t> tags;
  for (const auto &x : exif.entries) tags.push_back(x.tag);
  // These fields come from the record's initial values; none of them was set by the test.
  EXPECT_EQ(tags, (std::vector<uint16_t>{36864, 37121, 40960, 40961, 40962, 40963}));
  EXPECT_EQ(exif.Find(36864)->value, Text("0210"));
  EXPECT_EQ(exif.Find(37121)->value, Text("0021"));
  EXPECT_EQ(exif.Find(40960)->value, Text("0100"));
  EXPECT_EQ(exif.Find(40961)->raw, 1u);
  EXPECT_EQ(exif.Find(40962)->raw, 1u);
}

TEST(ExifWriter, InlineAndValueAreaPlacement) {
  struct Case {
    const char *make;
    uint32_t count;
    // The terminator counts: "abc" takes 4 bytes and fits in the entry, while "abcd" takes 5 and
    // moves to the value area.
    bool inlined;
  } cases[] = {{"abc", 4, true}, {"abcd", 5, false}};
  for (const Case &c : cases) {
    ExifInfo *e = nullptr;
    MeCreateExifInfo(&e, 1);
    MeSetExifFieldData(e, 271, c.make, (MInt32)strlen(c.make) + 1);
    const Bytes b = Make(e);
    MeFreeExifInfo(e);
    Tiff t = TiffOf(b);
    TiffIfd ifd0;
    ASSERT_TRUE(t.Ifd(8, &ifd0));
    const TiffEntry *m = ifd0.Find(271);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, 2);
    EXPECT_EQ(m->count, c.count);
    Bytes expect = Text(c.make, 1);
    EXPECT_EQ(m->value, expect);
    if (!c.inlined) {
      // IFD0 has two entries here, the make and the EXIF pointer, so values cannot start before 8
      // + 2 + 24 + 4 = 38.
      EXPECT_GE(m->raw, 8u + 2 + 12 * 2 + 4);
    }
  }
}

TEST(ExifWriter, EveryIfdIsInAscendingTagOrder) {
  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  // The fields are set out of tag order on purpose, for example 305 before 270; a writer that kept
  // this order would fail.
  MeSetExifFieldData(e, 271, "Make", 5);
  MeSetExifFieldData(e, 305, "Soft", 5);
  MeSetExifFieldData(e, 270, "Description", 12);
  MeSetExifFieldData(e, 306, "2020:01:02 03:04:05", 20);
  const uint32_t rat[2] = {1, 100};
  for (MUInt32 tag : {33434u, 33437u, 37377u, 37378u, 41483u, 37386u})
    MeSetExifFieldData(e, tag, rat, 8);
  const uint16_t loc[2] = {10, 20};
  MeSetExifFieldData(e, 41492, loc, 4);
  const uint16_t one = 1;
  MeSetExifFieldData(e, 37385, &one, 2);
  MeSetExifFieldData(e, 41987, &one, 2);
  MeSetExifFieldData(e, 37510, "comment", 8);
  MeSetExifFieldData(e, 37500, "mk\0note", 8);
  // This field makes the writer add the interoperability IFD, reached through tag 40965 in the
  // EXIF IFD.
  MeSetExifFieldData(e, ME_TAG_INTEROPERABILITY_INDEX, "R98", 4);
  const uint32_t lat[6] = {1, 1, 2, 1, 3, 1};
  // Tags 3, 4 and 28 belong to the GPS IFD. The six numbers are three rationals, 24 bytes, the
  // largest value an entry holds by itself.
  MeSetExifFieldData(e, 4, lat, 24);
  MeSetExifFieldData(e, 3, "E", 1);
  MeSetExifFieldData(e, 28, "area", 5);
  const Bytes thumb = EncodeJpeg(8, 8);
  const Bytes b = Make(e, thumb);
  Tiff t = TiffOf(b);
  TiffIfd ifd0, exif, gps, interop, ifd1;
  ASSERT_TRUE(t.Ifd(8, &ifd0));
  ASSERT_TRUE(t.Ifd(ifd0.Find(34665)->raw, &exif));
  ASSERT_TRUE(t.Ifd(ifd0.Find(34853)->raw, &gps));
  ASSERT_TRUE(t.Ifd(exif.Find(40965)->raw, &interop));
  // IFD1 has no pointer entry; it is found through IFD0's link.
  ASSERT_TRUE(t.Ifd(ifd0.next, &ifd1));
  for (const TiffIfd *f : {&ifd0, &exif, &gps, &interop, &ifd1}) ExpectAscending(*f);
  // The comment is stored behind the 8-byte code "ASCII\0\0\0", without its terminator.
  Bytes comment = Text("ASCII", 3);
  for (char ch : std::string("comment")) comment.push_back((uint8_t)ch);
  EXPECT_EQ(exif.Find(37510)->value, comment);
  // Eight bytes were set and seven come back: the zero in the middle stays, the closing one is not
  // part of the value.
  EXPECT_EQ(exif.Find(37500)->value, (Bytes{'m', 'k', 0, 'n', 'o', 't', 'e'}));  // binary kept
  // The test never sets the GPS version; it has to appear once other GPS fields are present.
  EXPECT_EQ(gps.Find(0)->value, (Bytes{2, 2, 0, 0}));
  EXPECT_EQ(gps.Find(3)->value, (Bytes{'E', 0}));
  EXPECT_EQ(interop.Find(1)->value, Text("R98", 1));
  EXPECT_EQ(ifd1.Find(259)->raw, 6u);
  EXPECT_EQ(ifd1.Find(514)->raw, (uint32_t)thumb.size());
  // The offset in tag 513 counts from the TIFF header, so it is added to t.p and not to the start
  // of the block.
  const uint32_t at = ifd1.Find(513)->raw;
  EXPECT_EQ(Bytes(t.p + at, t.p + at + thumb.size()), thumb);
  MeFreeExifInfo(e);
}

TEST(ExifWriter, PlaceholderThumbnailAndSizeLimit) {
  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  MByte *block = nullptr;
  MInt32 size = 0;
  ASSERT_EQ(MeMakeExifData(e, 1, &block, &size), 0u);
  const Bytes b(block, block + size);
  MeFreeExifData(block);
  Tiff t = TiffOf(b);
  TiffIfd ifd0, ifd1;
  ASSERT_TRUE(t.Ifd(8, &ifd0));
  ASSERT_TRUE(t.Ifd(ifd0.next, &ifd1));
  // The placeholder is 10 bytes long, enough to give the block an IFD1.
  EXPECT_EQ(ifd1.Find(514)->raw, 10u);

  // An APP1 past 65,535 bytes is refused rather than written with a wrapped length.
  const Bytes big(65600, 0xAB);
  // An invalid pointer as the starting value shows that the refused call itself sets the output to
  // null.
  block = (MByte *)1;
  EXPECT_EQ(MeMakeExifDataEx(e, big.data(), (MInt32)big.size(), &block, &size), 2u);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(MeMakeExifData(nullptr, 0, &block, &size), 2u);
  MeFreeExifInfo(e);
}

TEST(ExifWriter, FpxrSegments) {
  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  // The same record without extra data gives the size of the APP1 part, where the APP2 segments
  // must begin.
  const Bytes app1 = Make(e);
  struct Case {
    size_t size;
    // Expected length fields, each payload plus 15. 65518 just fills one segment (65533), while
    // 65519 leaves a single byte for a second one (16).
    std::vector<size_t> lengths;
  } cases[] = {{65518, {65533}}, {65519, {65533, 16}}, {5, {20}}};
  for (const Case &c : cases) {
    Bytes extra(c.size);
    // The pattern repeats every 256 bytes, and 65518 is not a multiple of that, so a second
    // segment that wrongly started from the beginning again would show up.
    for (size_t i = 0; i < extra.size(); ++i) extra[i] = (uint8_t)(i * 31 + 7);
    const Bytes b = Make(e, {}, extra);
    EXPECT_EQ(b.size(), app1.size() + c.size + 17 * c.lengths.size());
    size_t at = app1.size();
    for (size_t i = 0; i < c.lengths.size(); ++i) {
      ASSERT_LT(at + 17, b.size());
      EXPECT_EQ(b[at + 1], 0xE2);
      EXPECT_EQ((size_t)(b[at + 2] << 8 | b[at + 3]), c.lengths[i]);
      EXPECT_EQ(memcmp(&b[at + 4], "FPXR\0\0\2", 7), 0);
      // The low byte of the segment's index, counted from 0.
      EXPECT_EQ(b[at + 11], i);
      // The length leaves out the marker, so 2 is added to reach the next segment.
      at += 2 + c.lengths[i];
    }
    // Read back through a file: an ICC profile APP2 in front must not matter.
    const Bytes icc = Segment(0xE2, Payload(Text("ICC_PROFILE", 1), 300));
    const Bytes file = WithSegments(EncodeJpeg(8, 8), {icc, b});
    MemStream s(file);
    MByte *data = nullptr;
    MInt32 n = 0;
    ASSERT_EQ(MeGetExternStreamData(s.get(), &data, &n), 0u);
    EXPECT_EQ(Bytes(data, data + n), extra);
    MMemFree(nullptr, data);
    // FPXR segments standing before the APP1 are read as well: every byte handed out is data.
    Bytes before = Bytes(b.begin() + (long)app1.size(), b.end());
    before.insert(before.end(), app1.begin(), app1.end());
    const Bytes swapped = WithSegments(EncodeJpeg(8, 8), {before});
    MemStream s2(swapped);
    ASSERT_EQ(MeGetExternStreamData(s2.get(), &data, &n), 0u);
    EXPECT_EQ(Bytes(data, data + n), extra);
    MMemFree(nullptr, data);
  }
  MeFreeExifInfo(e);
  const Bytes plain = WithSegments(EncodeJpeg(8, 8), {app1});
  MemStream s(plain);
  MByte *data = nullptr;
  MInt32 n = 0;
  // An EXIF block alone has no extra data, which counts as an error and not as a result of size 0.
  EXPECT_EQ(MeGetExternStreamData(s.get(), &data, &n), 3u);
}

TEST(ExifWriter, SetExifInfoRebuildsTheFile) {
  const Bytes jpeg = EncodeJpeg(40, 24, true);
  const Bytes oldExif = Segment(0xE1, Payload(Text("Exif", 2), 200));
  const Bytes xmp = Segment(0xE1, Payload(Text("http://ns.adobe.com/xap/1.0/", 1), 120));
  const Bytes icc = Segment(0xE2, Payload(Text("ICC_PROFILE", 1), 90));
  const Bytes fpxr = Segment(0xE2, Payload(Text("FPXR", 1), 40));
  // jpeg begins with its JFIF APP0; the others follow it.
  Bytes input(jpeg.begin(), jpeg.begin() + 20);
  // Two segments to be replaced and two to be kept, mixed so that the loop has to go on after each
  // kind.
  for (const Bytes *s : {&oldExif, &xmp, &icc, &fpxr})
    input.insert(input.end(), s->begin(), s->end());
  // The first 20 bytes were the start marker, 2, and the JFIF segment, 18; the image's other
  // segments follow here.
  input.insert(input.end(), jpeg.begin() + 20, jpeg.end());

  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  MeSetExifFieldData(e, 271, "Maker", 6);
  const Bytes block = Make(e);
  MemStream in(input);
  MStream out = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_EQ(MeSetExifInfo(out, in.get(), e, nullptr, 0), 0u);
  const Bytes result = StreamBytes(out);
  MStreamClose(out);
  Bytes expect = {0xFF, 0xD8};
  // The new block comes first, then XMP and ICC in their old order. The JFIF segment, the old EXIF
  // and the FPXR segment are gone.
  for (const Bytes *s : {&block, &xmp, &icc}) expect.insert(expect.end(), s->begin(), s->end());
  // Everything from the first segment that is not APP0, APP1 or APP2 must be identical to the
  // source.
  expect.insert(expect.end(), jpeg.begin() + 20, jpeg.end());
  EXPECT_EQ(result, expect);
  EXPECT_EQ(DecodeJpeg(result), DecodeJpeg(jpeg));
  MStream out2 = MStreamOpenFromMemoryBlock(nullptr, 0);
  EXPECT_EQ(MeSetExifInfo(out2, nullptr, e, nullptr, 0), 2u);
  MStreamClose(out2);
  MeFreeExifInfo(e);
}

TEST(ExifWriter, AllocationFailuresAreCleanedUp) {
  ExifInfo *e = nullptr;
  MeCreateExifInfo(&e, 1);
  MeSetExifFieldData(e, 271, "Make", 5);
  const Bytes extra(1000, 1);
  const Bytes thumb = EncodeJpeg(8, 8);
  bool completed = false;
  // The writer allocates the layout and then the output block, so rounds 1 and 2 fail and round 3
  // completes. The bound of 10 only stops a writer that never succeeds.
  for (int n = 1; n < 10 && !completed; ++n) {
    QvTestFailAllocation(n);
    MByte *block = nullptr;
    MInt32 size = 0;
    const MRESULT rc = MeMakeExifDataWithExternStream(e, thumb.data(), (MInt32)thumb.size(),
                                                      extra.data(), 1000, &block, &size);
    const bool injected = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (injected) {
      EXPECT_EQ(rc, 4u);
      // A failure must not hand out a half-built block, whichever allocation it hit.
      EXPECT_EQ(block, nullptr);
    } else {
      completed = rc == 0;
    }
    MeFreeExifData(block);
  }
  // Without this check the test would pass even if every round had failed.
  EXPECT_TRUE(completed);
  MeFreeExifInfo(e);
}

}  // namespace
