/*
 * Tests the search, whole-file loading, package image loading, bitmap dumps and tracing against
 * results worked out separately: the standard library's search, hand-built bytes, a BMP decoder
 * and a reference JPEG decode. Tests that touch files use a fixture with a temporary directory of
 * its own, so names can repeat between tests. Result codes are compared as plain numbers: 1 for a
 * package that cannot be read, 2 for a bad parameter, 3 for an unsupported format, 4 for no memory
 * and 0x1001 for a file that cannot be opened or read. Failed allocations are simulated through a
 * hook that has to be reset with 0 before other code allocates.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_decoder.h"
#include "image_package_writer.h"
#include "md_file_support.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvstream.h"
#include "ui/core/uiutils.h"

namespace {

class UtilFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uiutils-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the name is valid for dir_ only after it succeeds.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string Write(const std::string &name, const std::vector<MByte> &bytes) const {
    const std::string path = Path(name);
    // The stream is a temporary that is destroyed at the end of this statement, so the bytes are
    // flushed and the file closed before the path is handed out. Opening truncates, so a reused
    // name holds only the new bytes.
    std::ofstream(path, std::ios::binary)
        .write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return path;
  }
  static std::vector<MByte> Read(const std::string &path) {
    // A file that does not exist reads as an empty vector, so a missing dump shows up as a size or
    // content mismatch.
    std::ifstream f(path, std::ios::binary);
    return std::vector<MByte>((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
  }
  std::string dir_;
};

// The key comes first: UTIL_BSearch moves right on a positive result. Comparing instead of
// subtracting keeps extreme values from overflowing.
MInt32 CompareInt(const MVoid *key, const MVoid *element) {
  const MInt32 a = *(const MInt32 *)key, b = *(const MInt32 *)element;
  return a < b ? -1 : a > b;
}

TEST(UtilSearchTest, AgreesWithBinarySearch) {
  // With four elements, key 7 probes index 1 (3), then index 2 (5), then the single candidate left
  // at index 3. Key 4 also goes to index 1 and then 2, where the upper half shrinks to no
  // candidates and the search ends without a hit.
  const MInt32 odd[] = {1, 3, 5, 7};
  struct {
    MInt32 key;
    bool found;
  } cases[] = {{7, true}, {1, true}, {4, false}, {0, false}, {8, false}, {3, true}};
  for (const auto &c : cases) {
    const MInt32 *hit = (const MInt32 *)UTIL_BSearch(&c.key, odd, 4, 4, CompareInt);
    EXPECT_EQ(hit != nullptr, c.found) << c.key;
    if (hit) {
      EXPECT_EQ(*hit, c.key);
    }
  }
  const MInt32 key = 1;
  // A count of zero or less means no candidates; a null base, an element size of 0 and a null
  // comparison are turned down before anything is compared.
  EXPECT_EQ(UTIL_BSearch(&key, odd, 0, 4, CompareInt), nullptr);
  EXPECT_EQ(UTIL_BSearch(&key, odd, -3, 4, CompareInt), nullptr);
  EXPECT_EQ(UTIL_BSearch(&key, nullptr, 4, 4, CompareInt), nullptr);
  EXPECT_EQ(UTIL_BSearch(&key, odd, 4, 0, CompareInt), nullptr);
  EXPECT_EQ(UTIL_BSearch(&key, odd, 4, 4, nullptr), nullptr);

  std::mt19937 rng(1);
  for (int round = 0; round < 2000; round++) {
    // Up to 39 values from -30 to 29, so there are empty arrays and many duplicates, while the
    // keys from -32 to 32 pass both ends. With duplicates any equal element may be returned, so
    // only its value and its place inside the array are checked, not its index.
    std::vector<MInt32> v(rng() % 40);
    for (MInt32 &x : v) x = (MInt32)(rng() % 60) - 30;
    std::sort(v.begin(), v.end());
    for (MInt32 k = -32; k <= 32; k++) {
      const MInt32 *hit =
          (const MInt32 *)UTIL_BSearch(&k, v.data(), (MInt32)v.size(), 4, CompareInt);
      ASSERT_EQ(hit != nullptr, std::binary_search(v.begin(), v.end(), k)) << round << " " << k;
      if (hit) {
        ASSERT_EQ(*hit, k);
        ASSERT_TRUE(hit >= v.data() && hit < v.data() + v.size());
      }
    }
  }
}

TEST_F(UtilFileTest, LoadFileMemory) {
  const std::string path = Path("data.bin");
  std::ofstream(path, std::ios::binary) << "hello";
  MVoid *buf = nullptr;
  MInt32 size = 0;
  ASSERT_EQ(UTIL_LoadFileMemory(path.c_str(), &buf, &size), 0u);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(0, memcmp(buf, "hello", 5));
  UTIL_UnloadFileMemory(buf);
  // An empty file is a success with size 0. The loader still allocates one byte for it, so the
  // buffer has to be released like any other.
  const std::string empty = Path("empty.bin");
  std::ofstream(empty, std::ios::binary).close();
  ASSERT_EQ(UTIL_LoadFileMemory(empty.c_str(), &buf, &size), 0u);
  EXPECT_EQ(size, 0);
  UTIL_UnloadFileMemory(buf);
  EXPECT_EQ(UTIL_LoadFileMemory(Path("missing").c_str(), &buf, &size), 0x1001u);
  EXPECT_EQ(UTIL_LoadFileMemory(nullptr, &buf, &size), 2u);
  EXPECT_EQ(UTIL_LoadFileMemory(path.c_str(), nullptr, &size), 2u);
  // The buffer is the only allocation the call keeps; every failure leaves nothing behind.
  for (MInt32 n = 1; n < 8; n++) {
    // Fails the n-th allocation until the call succeeds. A stream that cannot be opened gives
    // 0x1001 and a failed buffer gives 4. The hook is reset before the result is looked at, so
    // that the test's own work is not hit.
    QvTestFailAllocation(n);
    buf = nullptr;
    const MRESULT res = UTIL_LoadFileMemory(path.c_str(), &buf, &size);
    QvTestFailAllocation(0);
    if (res == 0) {
      UTIL_UnloadFileMemory(buf);
      break;
    }
    EXPECT_TRUE(res == 4u || res == 0x1001u) << res;
  }
  UTIL_UnloadFileMemory(nullptr);
}

TEST_F(UtilFileTest, GreyDumpIsTheHandWrittenFile) {
  MBITMAP *g = UTIL_MBitmapCreate(3, 2, QVCOLOR_GRAY8);
  ASSERT_NE(g, nullptr);
  const MByte px[2][3] = {{1, 2, 3}, {4, 5, 6}};
  // Copied row by row because the pitch is 4 bytes for 3 pixels; the fourth byte keeps what the
  // bitmap was created with.
  for (int y = 0; y < 2; y++) memcpy(g->plane[0] + y * g->pitch[0], px[y], 3);
  const std::string path = Path("grey.bmp");
  ASSERT_EQ(UTIL_SaveMBitmap(g, path.c_str()), 0u);
  UTIL_MBitmapFree(g);

  // The pixels start at 1078 = 14 + 40 + 256 * 4: file header, info header and palette. Two rows
  // of 4 bytes bring the file to 1086.
  std::vector<MByte> want(1078 + 2 * 4, 0);
  // Stores the low n bytes of v, lowest first: 1086 (0x43E) becomes 3E 04 00 00.
  auto put = [&](size_t at, MUInt32 v, int n) {
    for (int i = 0; i < n; i++) want[at + i] = (MByte)(v >> (8 * i));
  };
  want[0] = 'B';
  want[1] = 'M';
  put(2, 1086, 4);
  put(10, 1078, 4);
  put(14, 40, 4);
  put(18, 3, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 8, 2);
  // Palette entry i has three equal colour bytes and a zero fourth byte, which makes index i the
  // grey level i.
  for (int i = 0; i < 256; i++) put(54 + 4 * i, (MUInt32)(i | i << 8 | i << 16), 4);
  // Bottom row first, each padded to 4 bytes (the bitmap's own padding bytes, 0xFF).
  const MByte rows[8] = {4, 5, 6, 0xFF, 1, 2, 3, 0xFF};
  memcpy(&want[1078], rows, 8);
  EXPECT_EQ(Read(path), want);
}

// Dumps of every depth read back through the BMP decoder core.
TEST_F(UtilFileTest, BmpDumpsReadBack) {
  struct {
    MUInt32 id;
    MInt32 bits;
  } cases[] = {{QVCOLOR_ARGB8888, 32}, {QVCOLOR_XBGR8888, 32}, {QVCOLOR_RGB888, 24},
               {QVCOLOR_BGR888, 24},   {QVCOLOR_RGB565, 16},   {QVCOLOR_GRAY8, 8}};
  std::mt19937 rng(2);
  for (const auto &c : cases) {
    MBITMAP *b = UTIL_MBitmapCreate(5, 3, c.id);
    ASSERT_NE(b, nullptr);
    // Fills the whole pixel memory, row padding included, which is why only the pixel bytes of a
    // row are compared below.
    for (MDWord i = 0; i < UTIL_MBitmapSize(b); i++) b->plane[0][i] = (MByte)rng();
    const std::string path = Path("dump.bmp");
    ASSERT_EQ(UTIL_SaveMBitmap(b, path.c_str()), 0u);
    MStream s = MStreamOpenFromFileS(path.c_str(), MSTREAM_MODE_READ);
    ASSERT_NE(s, nullptr);
    BmpDecoder *d = nullptr;
    ASSERT_EQ(BMP_DecodeInit(s, &d), 0u);
    BmpInfoHeader h;
    ASSERT_EQ(BMP_DecodeGetInfoHeader(d, &h), 0u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biBitCount, c.bits);
    // 16-bit dumps are marked 3 because their channel masks follow the info header, which moves
    // their pixels from 54 to 70.
    EXPECT_EQ(h.biCompression, c.bits == 16 ? 3u : 0u);
    if (c.bits == 16) {
      MUInt32 masks[3] = {};
      ASSERT_EQ(BMP_DecodeGetMask(d, masks), 0u);
      EXPECT_EQ(masks[0], 0xF800u);
      EXPECT_EQ(masks[1], 0x07E0u);
      EXPECT_EQ(masks[2], 0x001Fu);
    }
    // stride is a row in the file, rounded up to 4 bytes, and row its pixel bytes: 16 and 15 for
    // 24 bits, 12 and 10 for 16 bits, 8 and 5 for 8 bits.
    const MInt32 stride = (c.bits * 5 + 31) / 32 * 4, row = 5 * c.bits / 8;
    std::vector<MByte> lines((size_t)stride * 3);
    MInt32 first = -1, got = 0;
    ASSERT_EQ(BMP_DecodeScanLines(d, lines.data(), 3, &first, &got), 0u);
    EXPECT_EQ(got, 3);
    // Lines come in file order: the bitmap's last row first.
    for (MInt32 k = 0; k < 3; k++)
      EXPECT_EQ(
          0, memcmp(&lines[(size_t)k * stride], b->plane[0] + (2 - k) * b->pitch[0], (size_t)row))
          << std::hex << c.id << " line " << k;
    // The decoder was opened on the stream, so it is released before the stream is closed.
    BMP_DecodeUninit(d);
    MStreamClose(s);
    UTIL_MBitmapFree(b);
  }
  MBITMAP *yuv = UTIL_MBitmapCreate(4, 4, QVCOLOR_GRAY8);
  // A grey bitmap relabelled is enough here, since the format is refused before the pixels are
  // read or the file is opened; hence no file may appear.
  yuv->colorId = QVCOLOR_YUV420P;
  EXPECT_EQ(UTIL_SaveMBitmap(yuv, Path("none.bmp").c_str()), 3u);
  EXPECT_FALSE(std::filesystem::exists(Path("none.bmp")));
  UTIL_MBitmapFree(yuv);
  EXPECT_EQ(UTIL_SaveMBitmap(nullptr, Path("x").c_str()), 2u);
}

TEST_F(UtilFileTest, RawDumpsAppendUnderTheirNames) {
  // Grey rows are written at their width, 3 bytes, the others at their pitch: 6 bytes of 5-6-5
  // pixels become 8, and 9 bytes of 24-bit pixels become 12.
  struct {
    MUInt32 id;
    const char *name;
    MInt32 rowBytes;  // per luma row written
  } cases[] = {{QVCOLOR_GRAY8, "p3x2.grey", 3},
               {QVCOLOR_RGB565, "p3x2.rgb16", 8},
               {QVCOLOR_ARGB8888, "p3x2.RGB32", 12},
               {QVCOLOR_XBGR8888, "p3x2.RGB32", 12},
               {QVCOLOR_RGB888, "p3x2.RGB24", 12}};
  for (const auto &c : cases) {
    MBITMAP *b = UTIL_MBitmapCreate(3, 2, c.id);
    const std::string prefix = Path("p");
    UTIL_DumpRawFile(prefix.c_str(), b);
    EXPECT_EQ(Read(Path(c.name)).size(), (size_t)c.rowBytes * 2) << c.name;
    // Dumps append and the two 32-bit formats share a name, so without this the second would
    // measure 48 bytes instead of 24. The file count at the end relies on it too.
    std::filesystem::remove(Path(c.name));
    UTIL_MBitmapFree(b);
  }
  // I420: every luma row's pitch, then (h + 1) / 2 rows of each chroma plane; appended twice.
  std::vector<MByte> buf(8 * 3 + 2 * 4 * 2);
  // The planes lie back to back at 0, 24 and 32 of 40 bytes, so one dump must equal the buffer.
  // The rising values reveal a swapped or shifted plane.
  for (size_t i = 0; i < buf.size(); i++) buf[i] = (MByte)i;
  MBITMAP yuv{};
  yuv.colorId = QVCOLOR_YUV420P;
  yuv.width = 5;
  yuv.height = 3;
  yuv.pitch[0] = 8;
  yuv.pitch[1] = yuv.pitch[2] = 4;
  yuv.plane[0] = buf.data();
  yuv.plane[1] = buf.data() + 24;
  yuv.plane[2] = buf.data() + 32;
  UTIL_DumpRawFile(Path("y").c_str(), &yuv);
  UTIL_DumpRawFile(Path("y").c_str(), &yuv);
  std::vector<MByte> twice = buf;
  twice.insert(twice.end(), buf.begin(), buf.end());
  EXPECT_EQ(Read(Path("y5x3.i420")), twice);
  // A name that does not fit writes nothing; a bitmap without pixels neither.
  const std::string longPrefix = Path(std::string(300, 'n'));
  // The 300-character name exceeds the 256-byte name buffer, and the dump gives up before opening
  // a file instead of using a cut name.
  UTIL_DumpRawFile(longPrefix.c_str(), &yuv);
  yuv.plane[0] = nullptr;
  UTIL_DumpRawFile(Path("z").c_str(), &yuv);
  UTIL_DumpRawFile(Path("z").c_str(), nullptr);
  size_t files = 0;
  for (const auto &e : std::filesystem::directory_iterator(dir_)) (void)e, files++;
  EXPECT_EQ(files, 1u);
}

// Three JPEGs of different sizes under the IDs 0x300 to 0x302.
constexpr MDWord kFirstImage = 0x300;
// Each image has its own dimensions, so an entry mixed up with another shows as a wrong width or
// height.
std::vector<qvtest::Bytes> PackageImages() {
  std::vector<qvtest::Bytes> images;
  const int sizes[3][2] = {{16, 8}, {24, 16}, {8, 24}};
  for (const auto &s : sizes) {
    qvtest::JpegOpts o;
    o.width = s[0];
    o.height = s[1];
    o.hSamp = o.vSamp = 1;  // no chroma upsampling for the decoders to differ in
    images.push_back(qvtest::EncodeJpeg(o));
  }
  return images;
}

TEST_F(UtilFileTest, LockBmpFromFileDecodesTheImageOfTheID) {
  const std::vector<qvtest::Bytes> images = PackageImages();
  const std::string path = Write("pack.bin", qvtest::ImagePackage::Write(kFirstImage, images));
  qvtest::CodecManager m;
  for (size_t k = 0; k < images.size(); k++)
    for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_ARGB8888, QVCOLOR_RGB565}) {
      SCOPED_TRACE(testing::Message() << "image " << k << " as " << std::hex << id);
      int w = 0, h = 0;
      qvtest::Bytes ref;
      // The reference comes from the JPEG bytes as they were before packing, so a wrong directory
      // lookup cannot affect both sides.
      ASSERT_TRUE(qvtest::DecodeJpegBgr(images[k], 1, &w, &h, &ref));
      MBITMAP *b = nullptr;
      ASSERT_EQ(UTIL_LockBmpFromFile(m.cm, path.c_str(), &b, kFirstImage + (MDWord)k, id), 0u);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->colorId, id);
      EXPECT_EQ(b->width, w);
      EXPECT_EQ(b->height, h);
      // Two decoders (and 5-6-5 rounding) differ a little.
      EXPECT_LE(qvtest::Compare(qvtest::ToBgr(*b), ref).mean, id == QVCOLOR_RGB565 ? 4.0 : 2.5);
      UTIL_MBitmapFree(b);
    }
}

TEST_F(UtilFileTest, LockBmpFromFileRefusesWhatThePackageDoesNotHold) {
  typedef qvtest::ImagePackage P;
  const std::vector<MByte> good = P::Write(kFirstImage, PackageImages());
  const MUInt32 fileSize = (MUInt32)good.size();
  // The numbers sit on the edges of the reader's checks. ID distance 0x15555556 times 12 is 2^32 +
  // 8, so the entry is at 2^32 + 12; in 32 bits that would wrap to 12, inside the directory. A
  // file cut to 30 bytes still has the first entry, but the third would span 28 to 40. Offset 0
  // keeps the data inside the file yet points it at the package's own header, so only the decoder
  // can refuse it.
  struct {
    const char *what;
    MDWord id;
    size_t patchAt;  // 0: no patch
    MUInt32 value;
    size_t keep;   // bytes of the file kept; 0: all
    bool decoded;  // the data was handed to the decoder
  } cases[] = {
      {"below the first ID", kFirstImage - 1, 0, 0, 0, false},
      {"past the directory", kFirstImage + 3, 0, 0, 0, false},
      {"entry position past 32 bits", kFirstImage + 0x15555556u, 0, 0, 0, false},
      {"first ID near the top", 0xFFFFFFFFu, P::IdAt(0), 0xFFFFFFF0u, 0, false},
      {"size past the file", kFirstImage + 1, P::SizeAt(1), fileSize, 0, false},
      {"offset + size past 32 bits", kFirstImage + 1, P::OffsetAt(1), 0xFFFFFF00u, 0, false},
      {"size 0", kFirstImage + 2, P::SizeAt(2), 0, 0, false},
      {"shorter than one entry", kFirstImage, 0, 0, 10, false},
      {"directory cut by the file", kFirstImage + 2, 0, 0, 30, false},
      {"data that is no JPEG", kFirstImage + 1, P::OffsetAt(1), 0, 0, true},
  };
  qvtest::CodecManager m;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that patches and cuts do not add up.
    std::vector<MByte> bytes = good;
    if (c.patchAt) P::Put(bytes, c.patchAt, c.value);
    if (c.keep) bytes.resize(c.keep);
    const std::string path = Write("bad.bin", bytes);
    MBITMAP *b = (MBITMAP *)&bytes;  // anything but null
    // Disarms the hook and restarts its count, so the count checked below covers this call alone.
    QvTestFailAllocation(0);
    const MRESULT r = UTIL_LockBmpFromFile(m.cm, path.c_str(), &b, c.id, QVCOLOR_RGB888);
    EXPECT_EQ(b, nullptr);
    if (c.decoded) {
      EXPECT_NE(r, 0u);
    } else {
      EXPECT_EQ(r, 1u);
      EXPECT_EQ(QvTestAllocationCount(), 1);  // the file stream only: nothing for the entry
    }
  }
  MBITMAP *b = nullptr;
  const std::string path = Write("good.bin", good);
  EXPECT_EQ(UTIL_LockBmpFromFile(m.cm, Path("missing").c_str(), &b, kFirstImage, QVCOLOR_RGB888),
            1u);
  // A null path gives the same 1 as a missing file, whereas a null result pointer gives 2.
  EXPECT_EQ(UTIL_LockBmpFromFile(m.cm, nullptr, &b, kFirstImage, QVCOLOR_RGB888), 1u);
  EXPECT_EQ(UTIL_LockBmpFromFile(m.cm, path.c_str(), nullptr, kFirstImage, QVCOLOR_RGB888), 2u);
  EXPECT_EQ(b, nullptr);
  // Every allocation failed in turn: the image or nothing handed out, and nothing left behind.
  for (MInt32 n = 1;; n++) {
    QvTestFailAllocation(n);
    b = nullptr;
    const MRESULT r = UTIL_LockBmpFromFile(m.cm, path.c_str(), &b, kFirstImage + 1, QVCOLOR_RGB888);
    // Read before the hook is reset, because that restarts the count. A count below n means the
    // armed failure was never reached: every allocation has had its turn, and this unhindered run
    // must succeed and end the loop.
    const bool hit = QvTestAllocationCount() >= n;
    QvTestFailAllocation(0);
    if (!hit) {
      ASSERT_EQ(r, 0u);
      UTIL_MBitmapFree(b);
      break;
    }
    // A failure the load gets round (the size query) still gives the image.
    EXPECT_EQ(b != nullptr, r == 0) << n;
    UTIL_MBitmapFree(b);
  }
}

TEST_F(UtilFileTest, TraceAppendsText) {
  const std::string path = Path("trace.txt");
  // Only the characters are written, without a terminator, so two calls join to "abc" and a
  // newline.
  EXPECT_EQ(UTIL_Trace2File(path.c_str(), "ab"), 1);
  EXPECT_EQ(UTIL_Trace2File(path.c_str(), "c\n"), 1);
  const std::vector<MByte> text = Read(path);
  EXPECT_EQ(std::string(text.begin(), text.end()), "abc\n");
  EXPECT_EQ(UTIL_Trace2File(Path("no/such/dir").c_str(), "x"), 0);
  UI_Trace("nothing", 1);
  UI_TraceFloat("nothing", 1.0f);
}

}  // namespace
