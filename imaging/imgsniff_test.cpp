// Format sniffing over small files made in code (and the camera files of the corpus): the
// format, size, kind, depth and result of every format, the stream position left as it was.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "image_fixtures.h"
#include "qvui/qverror.h"
#include "qvui/qvexif.h"
#include "qvui/qvimginfo.h"

namespace {

using qvtest::Bytes;

// An Exif APP1 payload whose IFD1 names a thumbnail (or a zero length).
Bytes ExifWithThumbnail(const Bytes &thumb, bool zeroLength) {
  // The mark is followed by a little-endian TIFF header, and the offsets written below count from
  // its "II".
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  qvtest::Le32(b, 8);
  qvtest::Le16(b, 0);   // IFD0: no entries
  // 14 is the 8-byte header, the 2-byte entry count and the 4-byte link being written here.
  qvtest::Le32(b, 14);  // IFD1 right after
  qvtest::Le16(b, 2);
  // The thumbnail follows the second directory: 14 for its start, 2 for the count, 24 for two
  // entries and 4 for the closing link give 44.
  const uint32_t data = 14 + 2 + 2 * 12 + 4;
  qvtest::Le16(b, 0x201);
  qvtest::Le16(b, 4);
  qvtest::Le32(b, 1);
  qvtest::Le32(b, data);
  qvtest::Le16(b, 0x202);
  qvtest::Le16(b, 4);
  qvtest::Le32(b, 1);
  // With a zero length the offset and the thumbnail's bytes are still there, so the length tag
  // alone must make the walk refuse.
  qvtest::Le32(b, zeroLength ? 0 : uint32_t(thumb.size()));
  qvtest::Le32(b, 0);
  b.insert(b.end(), thumb.begin(), thumb.end());
  return b;
}

// One file with what the sniffer must return and write. The kind is 0, not -1, in the failing
// cases because the sniffer clears it before reading.
struct Case {
  const char *name;
  Bytes file;
  MRESULT result;
  MUInt32 type;
  MInt32 w, h, kind, depth;  // -1: not written
};

// Fills with zeros, mostly to get a bare magic number past the ten-byte minimum.
Bytes Padded(Bytes b, size_t n) {
  b.resize(n, 0);
  return b;
}

std::vector<Case> Cases() {
  using namespace qvtest;
  std::vector<Case> c;
  const Bytes px24(5 * 3 * 4, 0x40);
  c.push_back({"bmp 40 bottom-up", MakeBmp(5, 3, 24, 40, px24), 0, MIMG_FILETYPE_BMP, 5, 3, 0, 24});
  // The negative height must come back as 3.
  c.push_back({"bmp 40 top-down", MakeBmp(5, -3, 24, 40, px24), 0, MIMG_FILETYPE_BMP, 5, 3, 0, 24});
  c.push_back({"bmp 124", MakeBmp(7, 2, 32, 124, Bytes(56)), 0, MIMG_FILETYPE_BMP, 7, 2, 0, 32});
  // A width of 300 needs both bytes of the core header's 16-bit field.
  c.push_back({"bmp 12 os/2", MakeBmp(300, 2, 8, 12, Bytes(600), Bytes(768)), 0, MIMG_FILETYPE_BMP,
               300, 2, 0, 8});
  JpegOpts j;
  j.width = 33;
  j.height = 17;
  j.app1 = {'X', 'M', 'P', 0, 1, 2, 3};
  c.push_back({"jpeg baseline", EncodeJpeg(j), 0, MIMG_FILETYPE_JPEG, 33, 17, 4, 24});
  j.progressive = true;
  c.push_back({"jpeg progressive", EncodeJpeg(j), 0, MIMG_FILETYPE_JPEG, 33, 17, 5, 24});
  // The options object is reused from case to case, so this must be reset or the CMYK file would
  // be progressive too.
  j.progressive = false;
  j.space = JCS_CMYK;
  c.push_back({"jpeg cmyk", EncodeJpeg(j), 0, MIMG_FILETYPE_JPEG, 33, 17, 4, 24});
  j.space = JCS_GRAYSCALE;
  c.push_back({"jpeg grey", EncodeJpeg(j), 0, MIMG_FILETYPE_JPEG, 33, 17, 4, 8});
  c.push_back(
      {"png rgba", EncodePng(3, 2, 6, 8, Bytes(3 * 2 * 4, 9)), 0, MIMG_FILETYPE_PNG, 3, 2, 0, 32});
  // One palette index a pixel: the depth is 4 * 1, and a row of five pixels takes 3 bytes.
  c.push_back({"png palette 4", EncodePng(5, 2, 3, 4, Bytes(3 * 2), false, Bytes(16 * 3, 1)), 0,
               MIMG_FILETYPE_PNG, 5, 2, 0, 4});
  c.push_back({"png grey 16", EncodePng(2, 2, 0, 16, Bytes(8)), 0, MIMG_FILETYPE_PNG, 2, 2, 0, 16});
  c.push_back(
      {"png grey+alpha", EncodePng(2, 2, 4, 8, Bytes(8)), 0, MIMG_FILETYPE_PNG, 2, 2, 0, 16});
  c.push_back({"png rgb interlaced", EncodePng(9, 9, 2, 8, Bytes(9 * 9 * 3, 5), true), 0,
               MIMG_FILETYPE_PNG, 9, 9, 0, 24});
  c.push_back({"gif one", MakeGifSkeleton(12, 7, 1), 0, MIMG_FILETYPE_GIF, 12, 7, 0, 2});
  // The kind stays 0 with three images as well, since this entry point doesn't count them.
  c.push_back({"gif three", MakeGifSkeleton(12, 7, 3), 0, MIMG_FILETYPE_GIF, 12, 7, 0, 2});
  c.push_back(
      {"tiff le", MakeTiff(false, 640, 480, 3, 3, 8), 0, MIMG_FILETYPE_TIFF, 640, 480, 0, 8});
  c.push_back(
      {"tiff be", MakeTiff(true, 640, 480, 3, 3, 8), 0, MIMG_FILETYPE_TIFF, 640, 480, 0, 8});
  // 70000 doesn't fit in 16 bits, so the width must be read as a whole big-endian word.
  c.push_back({"tiff be one value", MakeTiff(true, 70000, 9, 1, 1, 16), 0, MIMG_FILETYPE_TIFF,
               70000, 9, 0, 16});
  // Four samples but three bit counts: refused in the second pass, after the size was written and
  // before the depth.
  c.push_back({"tiff be spp above count", MakeTiff(true, 640, 480, 4, 3, 8), 3, MIMG_FILETYPE_TIFF,
               640, 480, 0, -1});
  c.push_back({"ico", MakeIco(32, 32, 32), 0, MIMG_FILETYPE_ICO, 32, 32, 0, 32});
  c.push_back({"wbmp", MakeWbmp(200, 100), 0, MIMG_FILETYPE_WBMP, 200, 100, 0, 1});
  // The fourth byte is 5 and not 0, which keeps this from being taken for an icon.
  c.push_back({"wbmp 00 00 01 05", Padded({0, 0, 1, 5}, 16), 0, MIMG_FILETYPE_WBMP, 1, 5, 0, 1});
  Bytes svg(150, ' ');
  const std::string tag = "<svg width='1'/>";
  svg.insert(svg.end(), tag.begin(), tag.end());
  // The tag lies within the 200 bytes searched, so the type is found, yet asking for the size
  // gives 3 because no SVG header is parsed.
  c.push_back({"svg at 150", svg, 3, MIMG_FILETYPE_SVG, -1, -1, 0, -1});
  c.push_back({"iso media", Padded({0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, 32), 3, 0, -1, -1, 0, -1});
  // Starts with 'M' but isn't a TIFF, so it goes through the text search and fails there.
  c.push_back({"exe", Padded({0x4D, 0x5A}, 64), 3, 0, -1, -1, 0, -1});
  c.push_back({"swf", Padded({'F', 'W', 'S', 9}, 32), 3, MIMG_FILETYPE_SWF, -1, -1, 0, -1});
  // One byte short of the minimum.
  c.push_back({"nine bytes", Bytes(9, 0xFF), 0x1006, 0, -1, -1, 0, -1});
  // The scan marker comes before a frame header, which ends the search for one.
  c.push_back({"jpeg without frame", Padded({0xFF, 0xD8, 0xFF, 0xDA, 0, 4}, 16), 3,
               MIMG_FILETYPE_JPEG, -1, -1, 0, -1});
  // The magic number matches, but 20 bytes are fewer than the 26 the header needs.
  c.push_back(
      {"short png", Padded({0x89, 'P', 'N', 'G'}, 20), 3, MIMG_FILETYPE_PNG, -1, -1, 0, -1});
  return c;
}

TEST(Sniffing, EveryFormat) {
  for (const Case &c : Cases()) {
    qvtest::MemStream ms(c.file);
    // Starts away from 0 where the file allows it, so that a sniffer that merely rewound would
    // fail the position check.
    const MInt32 start = c.file.size() > 5 ? 5 : 0;
    ASSERT_EQ(MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, start), 0);
    // The starting values 77 and -1 match no expected written result, which shows whether an
    // output was set, cleared or left alone.
    MUInt32 type = 77;
    MSIZE size{-1, -1};
    MInt32 kind = 77, depth = -1;
    EXPECT_EQ(MdUtilsGetImgInfoEx(ms.s, &type, &size, &kind, &depth), c.result) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(size.width, c.w) << c.name;
    EXPECT_EQ(size.height, c.h) << c.name;
    EXPECT_EQ(kind, c.kind) << c.name;
    EXPECT_EQ(depth, c.depth) << c.name;
    EXPECT_EQ(MStreamTell(ms.s), start) << c.name;
    // Only the type asked: no header parse (SVG and SWF succeed).
    type = 0;
    EXPECT_EQ(MdUtilsGetImgInfoEx(ms.s, &type, nullptr, nullptr, nullptr),
              c.type != 0 ? 0u : c.result)
        << c.name;
    EXPECT_EQ(MStreamTell(ms.s), start) << c.name;
  }
}

TEST(Sniffing, GifImageCountAndDecoderlessFallback) {
  struct G {
    int images;
    MInt32 kind;
  } cases[] = {{1, MIMG_KIND_GIF_SINGLE}, {3, MIMG_KIND_GIF_ANIMATED}};
  for (const G &g : cases) {
    qvtest::MemStream ms(qvtest::MakeGifSkeleton(4, 4, g.images));
    MUInt32 type = 0;
    MInt32 kind = 0;
    MSIZE size{};
    // A position inside the file, so that both the sniffer and the image count have something to
    // restore.
    ASSERT_EQ(MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, 7), 0);
    EXPECT_EQ(MImgGetFileInfo(nullptr, ms.s, &type, &size, &kind, nullptr), 0u);
    EXPECT_EQ(type, MIMG_FILETYPE_GIF);
    EXPECT_EQ(kind, g.kind);
    EXPECT_EQ(MStreamTell(ms.s), 7);
  }
  // A GIF whose image data ends early: a short read of a sub-block size.
  Bytes cut = qvtest::MakeGifSkeleton(4, 4, 1);
  cut.resize(cut.size() - 4);
  qvtest::MemStream ms(cut);
  MInt32 kind = 0;
  // The error comes from the image count, which runs because the kind is asked for.
  EXPECT_EQ(MImgGetFileInfo(nullptr, ms.s, nullptr, nullptr, &kind, nullptr), 0x1006u);
  EXPECT_EQ(MdUtilsGetImgInfoEx(nullptr, nullptr, nullptr, nullptr, nullptr), 2u);
}

// Covers mixed case, several dots and a dot in a folder name. A leading dot, a missing or empty
// extension and a longer one such as "jpeg2" must give 0.
TEST(Sniffing, FileNames) {
  struct N {
    const char *name;
    MUInt32 type;
  } cases[] = {{"photo.JPEG", 2}, {"a.b.png", 8},   {"x.svgz", 0x100}, {".png", 0},
               {"png", 0},        {"x.jpeg2", 0},   {"a.", 0},         {"dir.d/f.Tif", 0x400},
               {"i.icon", 0x800}, {"w.WBMP", 0x20}, {"m.swf", 0x80},   {"g.gif", 4}};
  for (const N &n : cases) EXPECT_EQ(MdUtilsGetFileType(n.name), n.type) << n.name;
  EXPECT_EQ(MdUtilsGetFileType(nullptr), 0u);
}

TEST(Sniffing, ThumbnailMode) {
  // The thumbnail differs from the main image in size and in colour, 16 by 8 grey against 40 by
  // 30, so values taken from the wrong one show up.
  qvtest::JpegOpts t;
  t.width = 16;
  t.height = 8;
  t.space = JCS_GRAYSCALE;
  const Bytes thumb = qvtest::EncodeJpeg(t);
  qvtest::JpegOpts j;
  j.width = 40;
  j.height = 30;
  j.app1 = ExifWithThumbnail(thumb, false);
  qvtest::MemStream good(qvtest::EncodeJpeg(j));
  MUInt32 type = 0;
  MSIZE size{};
  MInt32 kind = 0, depth = 0;
  ASSERT_EQ(MdUtilsGetThumbImgInfoEx(good.s, &type, &size, &kind, &depth), 0u);
  EXPECT_EQ(type, MIMG_FILETYPE_JPEG);
  EXPECT_EQ(size.width, 16);
  EXPECT_EQ(size.height, 8);
  EXPECT_EQ(kind, MIMG_KIND_JPEG_BASELINE);
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(MStreamTell(good.s), 0);

  j.app1 = ExifWithThumbnail(thumb, true);
  qvtest::MemStream zero(qvtest::EncodeJpeg(j));
  EXPECT_EQ(MdUtilsGetThumbImgInfoEx(zero.s, &type, &size, &kind, &depth), 2u);
  qvtest::MemStream png(qvtest::EncodePng(3, 2, 6, 8, Bytes(24)));
  // A PNG is recognised, but the walk to the thumbnail needs a JPEG and returns 2.
  EXPECT_EQ(MdUtilsGetThumbImgInfoEx(png.s, &type, &size, &kind, &depth), 2u);
}

// Uses the Exif reader as the reference: where it yields a thumbnail with a readable JPEG header,
// the sniffer must report the same size, depth and kind, and elsewhere it must fail.
TEST(Sniffing, CameraThumbnailsAgreeWithTheExifReader) {
  const std::string dir = std::string(QVUI_CORPUS_DIR) + "/jpeg/camera";
  DIR *d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << "missing corpus folder " << dir;
  int files = 0, thumbs = 0;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".jpg") continue;
    const Bytes file = qvtest::ReadFile(dir + "/" + name);
    ASSERT_FALSE(file.empty()) << name;
    ++files;
    qvtest::MemStream ms(file);
    MByte *thumb = nullptr;
    MInt32 length = 0;
    const MRESULT exif = MeGetThumbnailData(ms.s, &thumb, &length);
    qvtest::JpegHeader ref;
    if (exif == 0) ref = qvtest::ReadJpegHeader(thumb, size_t(length));
    // The reference header has been taken from the buffer by now, so it can be released.
    MeFreeThumbnailData(thumb);
    // The Exif reader may have moved the stream; the sniffing starts from a known position.
    MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, 0);
    MUInt32 type = 0;
    MSIZE size{};
    MInt32 kind = 0, depth = 0;
    const MRESULT r = MdUtilsGetThumbImgInfoEx(ms.s, &type, &size, &kind, &depth);
    if (!ref.ok) {
      EXPECT_NE(r, 0u) << name;
      continue;
    }
    ++thumbs;
    ASSERT_EQ(r, 0u) << name;
    EXPECT_EQ(size.width, ref.width) << name;
    EXPECT_EQ(size.height, ref.height) << name;
    // The same rule as in the JPEG parser: four components count as 24 bits.
    EXPECT_EQ(depth, ref.comps == 4 ? 24 : ref.comps * 8) << name;
    EXPECT_EQ(kind, ref.progressive ? MIMG_KIND_JPEG_PROGRESSIVE : MIMG_KIND_JPEG_BASELINE) << name;
  }
  closedir(d);
  // Without these minimums the test would pass on a folder with no usable files.
  EXPECT_GT(files, 10);
  EXPECT_GT(thumbs, 5);
}

}  // namespace
