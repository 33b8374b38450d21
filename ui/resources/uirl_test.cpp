// The image resource loader on files from the test-side writer, with payloads from libpng and
// libjpeg-turbo: each kind against an independent decode, the 32-bit composition against a
// per-pixel model, the cache (a second lock reads no file, nothing stays in use), the file's
// checks, switching files in a shared cache, and every allocation failed in turn.
#include "ui/resources/uirl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "image_fixtures.h"
#include "image_resource_writer.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "string_file_writer.h"
#include "ui/core/uiutils.h"
#include "ui/resources/uirlmgr.h"

namespace {

using qvtest::Bytes;
using qvtest::ImageEntry;

// The image IDs of the fixture file.
enum : MDWord {
  kPayload = 3,
  kRaw24 = 5,
  kRawGray = 6,
  kRaw565 = 7,
  kRaw32 = 8,
  kPngRgba = 10,
  kPngRgb = 11,
  kPngGray = 12,
  kJpeg = 14,
  kKind0 = 20,
};

constexpr int kW = 13, kH = 7;

// Rows of w pixels of `bpp` bytes padded to `pitch`, from a pattern.
Bytes Rows(int w, int h, int bpp, int pitch, int seed) {
  const Bytes px = qvtest::Pattern(w, h, bpp, seed);
  Bytes out(size_t(pitch) * h, 0xEE);
  for (int y = 0; y < h; ++y) memcpy(&out[size_t(y) * pitch], &px[size_t(y) * w * bpp], w * bpp);
  return out;
}

Bytes PngOf(int colorType, int comps) {
  return qvtest::EncodePng(kW, kH, colorType, 8, qvtest::Pattern(kW, kH, comps, 2));
}

Bytes JpegOf() {
  qvtest::JpegOpts o;
  o.width = 32;
  o.height = 24;
  o.hSamp = o.vSamp = 1;  // 4:4:4: the two decoders differ only in rounding
  o.quality = 95;
  return qvtest::EncodeJpeg(o);
}

std::vector<ImageEntry> FixtureEntries() {
  std::vector<ImageEntry> e;
  Bytes payload(size_t(8 * 4 / 2));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + 1);
  e.push_back({kPayload, 1, qvtest::PayloadData(8, 4, payload)});
  e.push_back({kRaw24, 2, qvtest::RawData(QVCOLOR_RGB888, kW, kH, 44, Rows(kW, kH, 3, 44, 3))});
  e.push_back({kRawGray, 2, qvtest::RawData(QVCOLOR_GRAY8, kW, kH, 13, Rows(kW, kH, 1, 13, 4))});
  e.push_back({kRaw565, 2, qvtest::RawData(QVCOLOR_RGB565, 4, 4, 8, Rows(4, 4, 2, 8, 5))});
  e.push_back({kRaw32, 2, qvtest::RawData(QVCOLOR_ARGB8888, kW, kH, 52, Rows(kW, kH, 4, 52, 6))});
  e.push_back({kPngRgba, 8, PngOf(PNG_COLOR_TYPE_RGBA, 4)});
  e.push_back({kPngRgb, 8, PngOf(PNG_COLOR_TYPE_RGB, 3)});
  e.push_back({kPngGray, 8, PngOf(PNG_COLOR_TYPE_GRAY, 1)});
  e.push_back({kJpeg, 9, JpegOf()});
  e.push_back({kKind0, 0, PngOf(PNG_COLOR_TYPE_RGB, 3)});
  for (ImageEntry &x : e)
    for (size_t i = 0; i < x.info.size(); ++i) x.info[i] = uint8_t(x.id * 16 + i);
  return e;
}

// The rows of a bitmap's plane 0, `bytes` per row.
Bytes PlaneRows(const MBITMAP *b, int bytes) {
  Bytes out;
  for (int y = 0; y < b->height; ++y)
    out.insert(out.end(), b->plane[0] + y * b->pitch[0], b->plane[0] + y * b->pitch[0] + bytes);
  return out;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "uirl-XXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
    const UIRLMGR_CreateParam cp = {nullptr, UIRLMGR_NO_LIMIT};
    ASSERT_EQ(UIRLMGR_Create(&cp, &cache_), 0u);
    const UIRL_CreateParam p = {nullptr, codecs_.cm, cache_};
    ASSERT_EQ(UIRL_Create(&p, &loader_), 0u);
  }
  void TearDown() override {
    UIRL_Destroy(loader_);
    UIRLMGR_Destroy(cache_);
    std::filesystem::remove_all(dir_);
  }
  std::string Write(const std::string &name, const std::vector<ImageEntry> &entries) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(qvtest::WriteFile(path, qvtest::WriteImageResourceFile(entries).bytes));
    return path;
  }
  std::string WriteBytes(const std::string &name, const Bytes &bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(qvtest::WriteFile(path, bytes));
    return path;
  }
  void OpenFixture() {
    ASSERT_EQ(UIRL_SetRCFile(loader_, Write("images.res", FixtureEntries()).c_str()), 0u);
  }
  static ImageKey Key(MDWord id, MUInt32 colorId) {
    ImageKey k = {};
    k.uid.dwUID[0] = 0xC0FFEE;
    k.uid.dwUID[1] = 0x10;
    k.dwImageID = id;
    k.dwColorID = colorId;
    return k;
  }
  MRESULT Lock(MDWord id, MUInt32 colorId, MBITMAP **b) {
    const ImageKey k = Key(id, colorId);
    return UIRL_LockBitmap(loader_, &k, b);
  }
  MRESULT Lock32(MDWord id, MBITMAP **b, MBITMAP **plane) {
    const ImageKey k = Key(id, QVCOLOR_ARGB8888);
    return UIRL_LockBitmap32(loader_, &k, b, plane);
  }
  qvtest::CodecManager codecs_;
  std::string dir_;
  MHandle cache_ = nullptr;
  MHandle loader_ = nullptr;
};

TEST(ImageResourceWriterTest, MatchesHandWrittenBytes) {
  ImageEntry raw = {4, 2, qvtest::RawData(QVCOLOR_GRAY8, 1, 1, 4, {9, 8, 7, 6})};
  raw.info.fill(0x33);
  const qvtest::ImageResourceFile f = qvtest::WriteImageResourceFile({raw});
  Bytes expect = {1, 0, 0, 0, 4,  0, 0, 0, 12, 0, 0, 0,  // N, {4, 12}
                  2, 0, 0, 0, 40, 0, 0, 0};              // kind 2, 40 data bytes
  for (uint32_t i = 8; i < 524; ++i) expect.push_back(uint8_t(0xC0 | (i & 0x3F)));
  const uint32_t head[9] = {QVCOLOR_GRAY8, 1,          1,          4,         0x5A5A0004,
                            0x5A5A0005,    0x5A5A0006, 0x5A5A0007, 0x5A5A0008};
  for (uint32_t w : head)
    for (int i = 0; i < 4; ++i) expect.push_back(uint8_t(w >> (8 * i)));
  for (uint8_t v : {9, 8, 7, 6}) expect.push_back(v);
  expect.insert(expect.end(), 32, 0x33);
  EXPECT_EQ(f.bytes, expect);
  EXPECT_EQ(f.offsets, std::vector<uint32_t>{12});
}

// Each kind and format against an independent decode: libpng exactly, libjpeg-turbo within the
// decoder's rounding.
TEST_F(ImageLoaderTest, EachKindEqualsAnIndependentDecode) {
  OpenFixture();
  const std::vector<ImageEntry> entries = FixtureEntries();
  MBITMAP *b = nullptr;
  // A payload is copied unchanged, whatever format was asked for.
  ASSERT_EQ(Lock(kPayload, QVCOLOR_ARGB8888, &b), 0u);
  EXPECT_EQ(b->colorId, QVCOLOR_TEXTURE_PAYLOAD);
  EXPECT_EQ(Bytes(b->plane[0], b->plane[0] + 16),
            Bytes(entries[0].data.begin() + 36, entries[0].data.end()));
  // Raw bitmaps: their rows, each copied with the smaller of the two pitches.
  struct {
    MDWord id;
    int bpp, w, h, stored;
    MUInt32 colorId;
  } raws[] = {{kRaw24, 3, kW, kH, 44, QVCOLOR_RGB888},
              {kRawGray, 1, kW, kH, 13, QVCOLOR_GRAY8},
              {kRaw32, 4, kW, kH, 52, QVCOLOR_ARGB8888}};
  for (const auto &r : raws) {
    ASSERT_EQ(Lock(r.id, QVCOLOR_BGR888, &b), 0u) << r.id;
    EXPECT_EQ(b->colorId, r.colorId);
    const Bytes rows = Rows(r.w, r.h, r.bpp, r.w * r.bpp,
                            r.id == kRaw24     ? 3
                            : r.id == kRawGray ? 4
                                               : 6);
    EXPECT_EQ(PlaneRows(b, r.w * r.bpp), rows) << r.id;
  }
  // Encoded images decode into the format asked for.
  int w = 0, h = 0;
  Bytes bgra;
  ASSERT_TRUE(qvtest::ReadPngBgra(entries[5].data, &w, &h, &bgra));
  ASSERT_EQ(Lock(kPngRgba, QVCOLOR_ARGB8888, &b), 0u);
  EXPECT_EQ(PlaneRows(b, w * 4), bgra);
  ASSERT_TRUE(qvtest::ReadPngBgra(entries[6].data, &w, &h, &bgra));
  ASSERT_EQ(Lock(kPngRgb, QVCOLOR_RGB888, &b), 0u);
  Bytes bgr;
  for (size_t i = 0; i < bgra.size(); i += 4) bgr.insert(bgr.end(), &bgra[i], &bgra[i] + 3);
  EXPECT_EQ(PlaneRows(b, w * 3), bgr);
  ASSERT_EQ(Lock(kPngGray, QVCOLOR_GRAY8, &b), 0u);
  EXPECT_EQ(PlaneRows(b, kW), qvtest::Pattern(kW, kH, 1, 2));
  ASSERT_TRUE(qvtest::DecodeJpegBgr(entries[8].data, 1, &w, &h, &bgr));
  ASSERT_EQ(Lock(kJpeg, QVCOLOR_RGB888, &b), 0u);
  const Bytes ours = PlaneRows(b, w * 3);
  ASSERT_EQ(ours.size(), bgr.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, abs(int(ours[i]) - bgr[i]));
  EXPECT_LE(worst, 3);
}

// The index: IDs 5, 9 and 12; 10 is not there. Signed IDs at both ends are found too.
TEST_F(ImageLoaderTest, FindsImagesByIdOnly) {
  std::vector<ImageEntry> e;
  for (MDWord id : {0x80000000u, 0xFFFFFFF0u, 5u, 9u, 12u, 0x7FFFFFFFu})
    e.push_back({id, 2, qvtest::RawData(QVCOLOR_GRAY8, 1, 1, 4, {uint8_t(id), 0, 0, 0})});
  ASSERT_EQ(UIRL_SetRCFile(loader_, Write("ids.res", e).c_str()), 0u);
  for (const ImageEntry &x : e) {
    MBITMAP *b = nullptr;
    ASSERT_EQ(Lock(x.id, QVCOLOR_GRAY8, &b), 0u) << x.id;
    EXPECT_EQ(b->plane[0][0], uint8_t(x.id));
  }
  MBITMAP *b = nullptr;
  EXPECT_EQ(Lock(10, QVCOLOR_GRAY8, &b), 2u);
  EXPECT_EQ(b, nullptr);
}

// The composition against a model built from the loader's own plain loads: RGBA bytes, the alpha
// 255 minus the plane (the same image as grey), or 255 without a plane.
TEST_F(ImageLoaderTest, ComposesThirtyTwoBitTextures) {
  OpenFixture();
  struct {
    MDWord id;
    MUInt32 colour;  // what the image loads as
    bool swap;       // bytes 0 and 2 change places
    bool grey;       // a grey image: spread to 24 bits by the bitmap utilities first
  } cases[] = {{kPngRgba, QVCOLOR_ARGB8888, true, false},
               {kRaw32, QVCOLOR_ARGB8888, true, false},
               {kPngRgb, QVCOLOR_BGR888, false, false},
               {kJpeg, QVCOLOR_BGR888, false, false},
               {kRawGray, QVCOLOR_GRAY8, false, true}};
  for (const auto &c : cases) {
    for (bool withPlane : {false, true}) {
      SCOPED_TRACE(testing::Message() << "image " << c.id << (withPlane ? " with plane" : ""));
      const bool thirtyTwo = c.colour == QVCOLOR_ARGB8888;
      MBITMAP *colour = nullptr, *grey = nullptr;
      ASSERT_EQ(Lock(c.id, c.colour, &colour), 0u);
      if (withPlane && !thirtyTwo) {
        ASSERT_EQ(Lock(c.id, QVCOLOR_GRAY8, &grey), 0u);
      }
      MBITMAP *spread = nullptr;
      if (c.grey) {
        ASSERT_EQ(UTIL_MBitmapFrom8To24(colour, &spread), 0u);
      }
      const MBITMAP *source = spread ? spread : colour;
      MBITMAP *out = nullptr, *plane = reinterpret_cast<MBITMAP *>(1);
      ASSERT_EQ(Lock32(c.id, &out, withPlane ? &plane : nullptr), 0u);
      if (withPlane) {
        EXPECT_EQ(plane, nullptr);
      }
      ASSERT_EQ(out->colorId, QVCOLOR_ARGB8888);
      ASSERT_EQ(out->width, colour->width);
      ASSERT_EQ(out->height, colour->height);
      const int bpp = thirtyTwo ? 4 : 3;
      for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
          const MByte *s = source->plane[0] + y * source->pitch[0] + x * bpp;
          const MByte *o = out->plane[0] + y * out->pitch[0] + x * 4;
          MByte want[4] = {s[0], s[1], s[2], 255};
          if (c.swap) std::swap(want[0], want[2]);
          if (thirtyTwo)
            want[3] = s[3];
          else if (grey)
            want[3] = MByte(255 - grey->plane[0][y * grey->pitch[0] + x]);
          ASSERT_EQ(Bytes(o, o + 4), Bytes(want, want + 4)) << x << "," << y;
        }
      UTIL_MBitmapFree(spread);
      UIRL_UnlockBitmap(loader_, out);
      UIRL_UnlockBitmap(loader_, colour);
      if (grey) UIRL_UnlockBitmap(loader_, grey);
      EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 0u);
      UIRLMGR_ClearAllCache(cache_);  // the next round composes anew
    }
  }
  // The plane of a raw bitmap is the bitmap itself: a 24-bit one has no 8-bit plane to merge.
  MBITMAP *bad = nullptr, *badPlane = nullptr;
  EXPECT_EQ(Lock32(kRaw24, &bad, &badPlane), 2u);
  EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 0u);
  // A payload is its own texture; its plane is handed out too. A 16-bit image is not composed.
  MBITMAP *out = nullptr, *plane = nullptr;
  ASSERT_EQ(Lock32(kPayload, &out, &plane), 0u);
  EXPECT_EQ(out->colorId, QVCOLOR_TEXTURE_PAYLOAD);
  ASSERT_NE(plane, nullptr);
  EXPECT_NE(plane, out);
  EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 2u);
  EXPECT_EQ(UIRL_UnlockBitmap(loader_, out), 0u);
  EXPECT_EQ(UIRL_UnlockBitmap(loader_, plane), 0u);
  EXPECT_EQ(Lock32(kRaw565, &out, nullptr), 3u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(UIRLMGR_GetItemCount(cache_), 2u);  // the payload and its plane only
}

// A second lock reads no file; after the last unlock nothing is in use (the colour image and
// plane a composition took are released).
TEST_F(ImageLoaderTest, SecondLocksComeFromTheCache) {
  OpenFixture();
  for (MDWord id : {kPngRgb, kPayload, kRawGray, kJpeg}) {
    SCOPED_TRACE(id);
    MBITMAP *first = nullptr, *second = nullptr, *p1 = nullptr, *p2 = nullptr;
    ASSERT_EQ(Lock32(id, &first, &p1), 0u);
    const MDWord loads = UIRL_GetFileLoads(loader_);
    ASSERT_EQ(Lock32(id, &second, &p2), 0u);
    EXPECT_EQ(UIRL_GetFileLoads(loader_), loads);
    EXPECT_EQ(second, first);
    EXPECT_EQ(p2, p1);
    for (MBITMAP *b : {first, second, p1, p2}) {
      if (b) {
        EXPECT_EQ(UIRL_UnlockBitmap(loader_, b), 0u);
      }
    }
    EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 0u);
    MBITMAP *plain = nullptr;
    ASSERT_EQ(Lock(id, QVCOLOR_GRAY8, &plain), 0u);
    const MDWord plainLoads = UIRL_GetFileLoads(loader_);
    ASSERT_EQ(Lock(id, QVCOLOR_GRAY8, &plain), 0u);
    EXPECT_EQ(UIRL_GetFileLoads(loader_), plainLoads);
    UIRL_UnlockBitmap(loader_, plain);
    UIRL_UnlockBitmap(loader_, plain);
    EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 0u);
  }
  // A full cache gives 9 and keeps nothing.
  UIRLMGR_ClearAllCache(cache_);
  UIRLMGR_SetCacheLimit(cache_, 100);
  MBITMAP *b = nullptr;
  EXPECT_EQ(Lock(kRaw24, QVCOLOR_RGB888, &b), 9u);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Lock32(kRaw24, &b, nullptr), 9u);
  EXPECT_EQ(UIRLMGR_GetItemCount(cache_), 0u);
}

// What the file states is checked against the file before anything is allocated or copied.
TEST_F(ImageLoaderTest, MalformedFilesAreRefused) {
  const std::vector<ImageEntry> good = FixtureEntries();
  const qvtest::ImageResourceFile f = qvtest::WriteImageResourceFile(good);
  auto put = [](Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  const size_t raw = f.offsets[1] + 524;  // the RGB888 raw bitmap's data head
  const size_t pay = f.offsets[0] + 524;
  struct {
    const char *what;
    Bytes bytes;
    MDWord id;
    MRESULT expect;
  } cases[] = {
      {"count past the file", put(f.bytes, 0, 0x20000000u), kRaw24, 0x1006},
      {"count of all ones", put(f.bytes, 0, 0xFFFFFFFFu), kRaw24, 0x1006},
      {"offset past the file", put(f.bytes, 4 + 8 + 4, 0x7FFFFFF0u), kRaw24, 0x1006},
      {"offset of all ones", put(f.bytes, 4 + 8 + 4, 0xFFFFFFFFu), kRaw24, 0x1006},
      {"data past the file", put(f.bytes, f.offsets[1] + 4, 0x7FFFFFFFu), kRaw24, 0x1006},
      {"rows past the data", put(f.bytes, raw + 8, 100), kRaw24, 0x1006},
      {"pitch past the data", put(f.bytes, raw + 12, 0x10000000u), kRaw24, 0x1006},
      {"negative pitch", put(f.bytes, raw + 12, 0xFFFFFFFCu), kRaw24, 0x1006},
      {"width 0", put(f.bytes, raw + 4, 0), kRaw24, 0x1006},
      {"negative height", put(f.bytes, raw + 8, 0xFFFFFFFFu), kRaw24, 0x1006},
      {"payload past the data", put(f.bytes, pay + 8, 64), kPayload, 0x1006},
      {"data shorter than its head", put(f.bytes, f.offsets[0] + 4, 20), kPayload, 0x1006},
      {"rows shorter than the pixels", put(f.bytes, raw + 4, 15), kRaw24, 0x1006},
      {"width past the rows", put(f.bytes, raw + 4, 0x7FFFFFF0u), kRaw24, 0x1006},
      {"format the utilities do not make", put(f.bytes, raw, QVCOLOR_YUV420P), kRaw24, 2},
      {"an empty encoded image", put(f.bytes, f.offsets[5] + 4, 0), kPngRgba, 0x1006},
      {"file cut inside the index", Bytes(f.bytes.begin(), f.bytes.begin() + 30), kRaw24, 0x1006},
      {"empty file", {}, kRaw24, 0x1006},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(UIRL_SetRCFile(loader_, WriteBytes(std::string("bad") + c.what, c.bytes).c_str()),
              0u);
    MBITMAP *b = nullptr;
    EXPECT_EQ(Lock(c.id, QVCOLOR_RGB888, &b), c.expect) << c.what;
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(Lock32(c.id, &b, nullptr), c.expect) << c.what;
  }
  // Bytes that no decoder takes give the imaging framework's failure.
  std::vector<ImageEntry> junk = {{1, 8, Bytes(64, 0x42)}};
  ASSERT_EQ(UIRL_SetRCFile(loader_, Write("junk.res", junk).c_str()), 0u);
  MBITMAP *b = nullptr;
  EXPECT_NE(Lock(1, QVCOLOR_RGB888, &b), 0u);
  EXPECT_EQ(UIRLMGR_GetItemCount(cache_), 0u);
}

TEST_F(ImageLoaderTest, CompressionInformation) {
  MInt32 flag = -1;
  MByte info[UIRL_COMPRESS_INFO_SIZE];
  EXPECT_EQ(UIRL_GetCompressInfo(loader_, kJpeg, &flag, info), 0u);  // no file yet
  EXPECT_EQ(flag, 0);
  OpenFixture();
  const std::vector<ImageEntry> e = FixtureEntries();
  for (const ImageEntry &x : e) {
    memset(info, 0xFF, sizeof(info));
    ASSERT_EQ(UIRL_GetCompressInfo(loader_, x.id, &flag, info), 0u) << x.id;
    EXPECT_EQ(flag, x.kind != 0 ? 1 : 0);
    const Bytes want = x.kind != 0 ? Bytes(x.info.begin(), x.info.end()) : Bytes(32, 0);
    EXPECT_EQ(Bytes(info, info + 32), want) << x.id;
  }
  EXPECT_EQ(UIRL_GetCompressInfo(loader_, 99, &flag, info), 2u);
  EXPECT_EQ(UIRL_GetCompressInfo(loader_, kJpeg, nullptr, info), 2u);
  EXPECT_EQ(UIRL_GetCompressInfo(nullptr, kJpeg, &flag, info), 2u);
  // Information cut off by the end of the file.
  const Bytes bytes = qvtest::WriteImageResourceFile({e[1]}).bytes;
  ASSERT_EQ(
      UIRL_SetRCFile(loader_, WriteBytes("cut.res", Bytes(bytes.begin(), bytes.end() - 1)).c_str()),
      0u);
  EXPECT_EQ(UIRL_GetCompressInfo(loader_, e[1].id, &flag, info), 0x1006u);
  EXPECT_EQ(flag, 0);
}

// The cache is shared by every library: switching files frees only what nobody holds, and a file
// that cannot be opened changes nothing.
TEST_F(ImageLoaderTest, SwitchingFilesKeepsWhatOthersHold) {
  const std::string first = Write("first.res", FixtureEntries());
  ASSERT_EQ(UIRL_SetRCFile(loader_, first.c_str()), 0u);
  MBITMAP *held = nullptr, *idle = nullptr;
  ASSERT_EQ(Lock(kRaw24, QVCOLOR_RGB888, &held), 0u);
  ASSERT_EQ(Lock(kRawGray, QVCOLOR_GRAY8, &idle), 0u);
  UIRL_UnlockBitmap(loader_, idle);
  // The same name in other letters changes nothing.
  std::string upper = first;
  for (size_t i = upper.size() - 9; i < upper.size(); ++i) upper[i] = char(toupper(upper[i]));
  EXPECT_EQ(UIRL_SetRCFile(loader_, upper.c_str()), 0u);
  EXPECT_EQ(UIRLMGR_GetItemCount(cache_), 2u);
  // A missing file: 0x8000000D, and the current file still serves.
  EXPECT_EQ(UIRL_SetRCFile(loader_, (dir_ + "/missing.res").c_str()), 0x8000000Du);
  MBITMAP *b = nullptr;
  EXPECT_EQ(Lock(kPngGray, QVCOLOR_GRAY8, &b), 0u);
  UIRL_UnlockBitmap(loader_, b);
  // Another file: the idle bitmaps go, the held one stays valid.
  std::vector<ImageEntry> other = {
      {kRaw24, 2, qvtest::RawData(QVCOLOR_GRAY8, 1, 1, 4, {1, 2, 3, 4})}};
  ASSERT_EQ(UIRL_SetRCFile(loader_, Write("second.res", other).c_str()), 0u);
  EXPECT_EQ(UIRLMGR_GetItemCount(cache_), 1u);
  EXPECT_EQ(held->colorId, QVCOLOR_RGB888);
  EXPECT_EQ(UIRL_UnlockBitmap(loader_, held), 0u);
  struct {
    std::string name;
    MRESULT expect;
  } names[] = {{"", 2}, {std::string(256, 'n'), 2}, {std::string(255, 'n'), 0x8000000D}};
  for (const auto &n : names) EXPECT_EQ(UIRL_SetRCFile(loader_, n.name.c_str()), n.expect);
  EXPECT_EQ(UIRL_SetRCFile(loader_, nullptr), 2u);
  EXPECT_EQ(UIRL_SetRCFile(nullptr, first.c_str()), 2u);
  // Without a file the locks give 2.
  MHandle fresh = nullptr;
  const UIRL_CreateParam p = {nullptr, codecs_.cm, cache_};
  ASSERT_EQ(UIRL_Create(&p, &fresh), 0u);
  EXPECT_EQ(Lock(kRaw24, QVCOLOR_RGB888, &b), 0u);  // the loader with the second file
  UIRL_UnlockBitmap(loader_, b);
  const ImageKey k = Key(kRaw24, QVCOLOR_ARGB8888);
  EXPECT_EQ(UIRL_LockBitmap(fresh, &k, &b), 2u);
  EXPECT_EQ(UIRL_LockBitmap32(fresh, &k, &b, nullptr), 2u);
  EXPECT_EQ(UIRL_Destroy(fresh), 0u);
  EXPECT_EQ(UIRL_Destroy(nullptr), 2u);
  EXPECT_EQ(UIRL_UnlockBitmap(loader_, nullptr), 2u);
}

TEST_F(ImageLoaderTest, EachAllocationFailedInTurn) {
  OpenFixture();
  for (MInt32 n = 1;; ++n) {
    MHandle l = nullptr;
    const UIRL_CreateParam p = {nullptr, codecs_.cm, cache_};
    QvTestFailAllocation(n);
    const MRESULT res = UIRL_Create(&p, &l);
    QvTestFailAllocation(0);
    if (res == 0) {
      UIRL_Destroy(l);
      break;
    }
    EXPECT_EQ(res, 4u);
  }
  for (MDWord id : {kPngRgb, kRawGray, kPayload, kJpeg}) {
    for (MInt32 n = 1;; ++n) {
      MBITMAP *b = nullptr, *plane = nullptr;
      QvTestFailAllocation(n);
      const MRESULT res = Lock32(id, &b, &plane);
      QvTestFailAllocation(0);
      if (res == 0) {
        UIRL_UnlockBitmap(loader_, b);
        if (plane) UIRL_UnlockBitmap(loader_, plane);
        UIRLMGR_ClearAllCache(cache_);
        break;
      }
      EXPECT_NE(res, 0u);
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(UIRLMGR_GetInUseCount(cache_), 0u) << id << " " << n;
      UIRLMGR_ClearAllCache(cache_);
    }
  }
}

}  // namespace
