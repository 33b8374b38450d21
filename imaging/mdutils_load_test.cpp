// Bitmap loading: files made by other software against their reference decodes (at the image
// size, half of it and an odd size, in several formats), the size, type and format rules, crops
// of a virtually scaled image, EXIF thumbnails, transparency over the bitmap's content, GIF
// frames, stream positions and the ownership of pixel memory.
#include <gtest/gtest.h>

#include <string>

#include "corpus.h"
#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvmdutils.h"

namespace {

using qvtest::Bitmap;
using qvtest::Bytes;

// Blue, green, red bytes as a 5-6-5 bitmap holds them: the low bits dropped, then widened by
// replication (as ToBgr reads them).
Bytes Quantize565(const Bytes &bgr) {
  // The length must be a multiple of three, as the loop reads whole pixels without a check.
  // Example: a byte of 200 becomes 25 in five bits and reads back as 200 | 6 = 206; in green's six
  // bits it becomes 50 and reads back as 200 | 3 = 203. 255 stays 255, so white survives.
  Bytes out(bgr);
  for (size_t i = 0; i < out.size(); i += 3) {
    const int b = out[i] >> 3, g = out[i + 1] >> 2, r = out[i + 2] >> 3;
    out[i] = uint8_t(b << 3 | b >> 2);
    out[i + 1] = uint8_t(g << 2 | g >> 4);
    out[i + 2] = uint8_t(r << 3 | r >> 2);
  }
  return out;
}

Bytes BgraToBgr(const Bytes &bgra) {
  Bytes out;
  // Alpha is dropped without blending, and the bound i + 3 leaves out an incomplete last pixel
  // instead of reading past the end.
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) out.insert(out.end(), &bgra[i], &bgra[i] + 3);
  return out;
}

struct Target {
  MUInt32 colorId;
  bool yuv;  // compared in YCbCr (planar 4:2:0 bitmaps)
};

// The sizes every file is loaded at: its own, half and an odd one.
std::vector<std::pair<int, int>> Sizes(int w, int h) {
  // The | 1 applies after the division and makes the third size odd on both axes. For 127 x 64 the
  // list is 127 x 64, 63 x 32 and 85 x 39 (84 | 1 and 38 | 1), so the last size also changes the
  // aspect a little.
  return {{w, h}, {w / 2, h / 2}, {(w * 2) / 3 | 1, (h * 3) / 5 | 1}};
}

TEST(BitmapLoad, BmpCorpusAgainstReferenceDecodes) {
  const std::string root = qvtest::CorpusPath("bmp/");
  QVTEST_NEED_CORPUS(!qvtest::ReadFile(root + "g/rgb24.bmp").empty(), "bmp corpus");
  struct {
    // The expected name is kept apart from the file name because several files share one
    // reference: the top-down and the run-length variant of pal8 must both decode to the same
    // picture as pal8.
    const char *file, *expected;
    bool sixteen, scaled;  // scaled: also at other sizes (1-pixel lines vanish in 1 and 4 bits)
  } files[] = {{"rgb24", "rgb24", false, true},  {"rgb32", "rgb24", false, true},
               {"pal8", "pal8", false, true},    {"pal4", "pal4", false, false},
               {"pal1", "pal1", false, false},   {"pal8topdown", "pal8", false, true},
               {"pal8rle", "pal8", false, true}, {"rgb16-565", "rgb16-565", true, true}};
  qvtest::FileApi api;
  for (const auto &f : files) {
    int w = 0, h = 0;
    Bytes bgra;
    // The reference picture also supplies the width and height from which the load sizes are
    // derived, so a failure here has to end the test.
    ASSERT_TRUE(qvtest::ReadPngBgra(qvtest::ReadFile(root + "expected/" + f.expected + ".png"), &w,
                                    &h, &bgra));
    const Bytes want = BgraToBgr(bgra);
    for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_ARGB8888, QVCOLOR_RGB565}) {
      if (f.sixteen && id == QVCOLOR_ARGB8888) continue;  // no line converter for that pair
      for (auto size : Sizes(w, h)) {
        if (!f.scaled && (size.first != w || size.second != h)) continue;
        SCOPED_TRACE(testing::Message() << f.file << " into " << std::hex << id << std::dec << " "
                                        << size.first << "x" << size.second);
        qvtest::MemStream s(qvtest::ReadFile(root + "g/" + f.file + ".bmp"));
        Bitmap b(id, size.first, size.second);
        // Type 0 leaves it to the loader to find the file type from the stream. The bitmap comes
        // without pixel memory, so the loader allocates it at the size set in the record.
        ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
        const Bytes got = qvtest::ToBgr(b.b);
        const bool same = size.first == w && size.second == h;
        Bytes model = same ? want : qvtest::ResizeBgr(want, w, h, size.first, size.second);
        // The reduction to 5-6-5 comes after the resize, because averaging reduced pixels would
        // give values that a 5-6-5 bitmap cannot hold.
        if (id == QVCOLOR_RGB565) model = Quantize565(model);
        const qvtest::Diff d = qvtest::Compare(got, model);
        if (same) {
          // At the image's own size nothing is resampled, so the bytes must match exactly. For the
          // 5-6-5 source a difference of 8 is let through, which is one step of a five-bit channel
          // (256 / 32).
          EXPECT_LE(d.max, f.sixteen ? 8 : 0);
        } else {
          // The BMP decoder samples pixels when it scales; the model averages areas, and these
          // images are all hard edges (a flipped or shifted image is far above this bound).
          // 32 bits with alpha are resampled nearest.
          EXPECT_LE(d.mean, id == QVCOLOR_ARGB8888 ? 45.0 : 36.0);
        }
      }
    }
  }
}

TEST(BitmapLoad, CameraJpegsAgainstReferenceDecodes) {
  const std::string dir = qvtest::CorpusPath("jpeg/camera/");
  const char *files[] = {"Canon_40D.jpg", "Canon_PowerShot_S40.jpg", "Kodak_CX7530.jpg",
                         "Fujifilm_FinePix_E500.jpg"};
  QVTEST_NEED_CORPUS(!qvtest::ReadFile(dir + files[0]).empty(), "camera jpegs");
  qvtest::FileApi api;
  for (const char *name : files) {
    const Bytes file = qvtest::ReadFile(dir + name);
    int w = 0, h = 0;
    Bytes full;
    ASSERT_TRUE(qvtest::DecodeJpegBgr(file, 1, &w, &h, &full)) << name;
    for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_ARGB8888, QVCOLOR_RGB565, QVCOLOR_YUV420P}) {
      for (auto size : Sizes(w, h)) {
        SCOPED_TRACE(testing::Message() << name << " into " << std::hex << id << std::dec << " "
                                        << size.first << "x" << size.second);
        qvtest::MemStream s(file);
        Bitmap b(id, size.first, size.second);
        ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
        // Planar YUV bitmaps go through the same conversion to BGR as the others, so the loss from
        // their halved chroma has to fit within the bounds below too.
        const Bytes got = qvtest::ToBgr(b.b);
        const bool same = size.first == w && size.second == h;
        Bytes model = same ? full : qvtest::ResizeBgr(full, w, h, size.first, size.second);
        if (id == QVCOLOR_RGB565) model = Quantize565(model);
        const qvtest::Diff d = qvtest::Compare(got, model);
        // Two decoders (inverse transforms and chroma upsampling differ), plus resampling.
        EXPECT_LE(d.mean, same ? 2.5 : 6.0);
        // The mean catches a shifted or miscolored picture; the much wider maximum leaves room for
        // single pixels at hard edges, where chroma and resampling differ most.
        EXPECT_LE(d.max, same ? 96 : 160);
      }
    }
  }
}

TEST(BitmapLoad, SizeRules) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(40, 30, 0, 0);
  {
    // Width and height 0 without pixels: the image's size, allocated.
    qvtest::MemStream s(jpeg);
    Bitmap b(QVCOLOR_RGB888, 0, 0);
    ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
    EXPECT_EQ(b.b.width, 40);
    EXPECT_EQ(b.b.height, 30);
    EXPECT_NE(b.b.plane[0], nullptr);
  }
  {
    // Pixels of the caller come with their size.
    qvtest::MemStream s(jpeg);
    Bytes mem(64);
    // A bare record is used here because the vector owns the bytes; a bitmap wrapper that frees
    // its planes must not get hold of them.
    MBITMAP b{};
    b.colorId = QVCOLOR_RGB888;
    b.plane[0] = mem.data();
    b.pitch[0] = 12;
    // With width and height 0 the loader would normally take over the image's size, but it cannot
    // know that 40 x 30 pixels fit into this memory. It has to refuse before it writes anything.
    EXPECT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b), 2u);
    // Memory the loader did not allocate still belongs to the caller after a failure, so the
    // pointer must be neither freed nor cleared.
    EXPECT_EQ(b.plane[0], mem.data());
  }
}

TEST(BitmapLoad, TypeAndFormatRules) {
  qvtest::FileApi api;
  // Four pixels of 3 bytes make rows of 12 bytes, already a multiple of 4, so the 48 bytes are
  // four BMP rows without padding.
  const Bytes bmp = qvtest::MakeBmp(4, 4, 24, 40, Bytes(48, 7));
  const Bytes jpeg = qvtest::JpegWithThumb(32, 16, 0, 0);
  struct {
    const Bytes *file;
    // A non-zero type is not ignored in favor of the stream's content: 0x80 and 0x100 are refused
    // although the stream holds a good BMP. The format rule depends on the file as well, since
    // planar YUV is accepted for the JPEG but gives 3 for the BMP.
    MUInt32 type, colorId;
    MRESULT result;
  } cases[] = {{&bmp, 0, QVCOLOR_YUV420P, 3},
               {&jpeg, 0, QVCOLOR_YUV420P, 0},
               {&bmp, 0x80, QVCOLOR_RGB888, 2},
               {&bmp, 0x100, QVCOLOR_RGB888, 2},
               {&bmp, 0, 0, 2},
               {&bmp, MIMG_FILETYPE_BMP, QVCOLOR_RGB888, 0}};
  for (const auto &c : cases) {
    qvtest::MemStream s(*c.file);
    Bitmap b(c.colorId, 4, 4);
    EXPECT_EQ(MdBitmapLoad(api.cm(), s.s, c.type, &b.b), c.result) << std::hex << c.colorId;
    // Pixel memory must exist exactly when the load succeeded; a failing load has to hand back the
    // record without any.
    EXPECT_EQ(b.b.plane[0] != nullptr, c.result == 0);
  }
  qvtest::MemStream s(bmp);
  // One record serves the failing calls that follow, which works because a failed load puts back
  // what the caller gave. The checks of the plane and the width after them rely on that.
  Bitmap b(QVCOLOR_RGB888, 4, 4);
  EXPECT_EQ(MdBitmapLoad(nullptr, s.s, 0, &b.b), 2u);
  EXPECT_EQ(MdBitmapLoad(api.cm(), nullptr, 0, &b.b), 2u);
  EXPECT_EQ(MdBitmapLoad(api.cm(), s.s, 0, nullptr), 2u);
  // Without a decoder for the type, the search failure maps to 2.
  qvtest::CodecManager bare(false);
  EXPECT_EQ(MdBitmapLoad(bare.cm, s.s, 0, &b.b), 2u);
  EXPECT_EQ(b.b.plane[0], nullptr);
  EXPECT_EQ(b.b.width, 4);
  // A path that cannot be opened has a code of its own, distinct from the 2 for bad arguments.
  EXPECT_EQ(MdBitmapLoad2(api.cm(), "/no/such/file.bmp", 0, &b.b), 0x1008u);
}

TEST(BitmapLoad, StreamPositionIsRestored) {
  qvtest::FileApi api;
  const Bytes png = qvtest::EncodePng(6, 5, 2, 8, qvtest::Pattern(6, 5, 3));
  const Bytes jpeg = qvtest::JpegWithThumb(24, 16, 8, 8);
  for (const Bytes *file : {&png, &jpeg}) {
    qvtest::MemStream s(*file);
    // Starting in the middle of the file tests two things: the loaders must go back to the start
    // to find the header, and must then return to 7. From position 0 a stream that was merely
    // rewound would pass as well.
    MStreamSeek(s.s, MSTREAM_SEEK_BEGIN, 7);
    Bitmap b(QVCOLOR_RGB888, 3, 3);
    ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
    EXPECT_EQ(MStreamTell(s.s), 7);
    Bitmap t(QVCOLOR_RGB888, 3, 3);
    ASSERT_EQ(MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &t.b), 0u);
    EXPECT_EQ(MStreamTell(s.s), 7);
    Bitmap f(QVCOLOR_RGB888, 3, 3);
    ASSERT_EQ(MdBitmapLoadFast(api.cm(), s.s, 0, &f.b), 0u);
    EXPECT_EQ(MStreamTell(s.s), 7);
    MdImageFileInfo info{};
    ASSERT_EQ(MdGetImgFileInfo(api.cm(), s.s, &info), 0u);
    EXPECT_EQ(MStreamTell(s.s), 7);
  }
}

TEST(BitmapLoad, ScaledLoadsOfSmoothImages) {
  // A decoder that scales by itself keeps the aspect; the loader resamples what it delivers.
  qvtest::FileApi api;
  const int w = 40, h = 30;
  const Bytes px = qvtest::SmoothPattern(w, h);
  Bytes rgb(px), bottomUp;
  // The pattern is in blue, green, red order, while PNG stores red first.
  for (size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
  // BMP rows run from the bottom up, so the last row is appended first.
  for (int y = h - 1; y >= 0; --y) {
    bottomUp.insert(bottomUp.end(), px.begin() + size_t(y) * w * 3,
                    px.begin() + size_t(y + 1) * w * 3);
    // Rows are padded to a multiple of 4 bytes. The outer % 4 turns a padding of 4 into 0: a width
    // of 40 gives 120 bytes and no padding, where 33 would give 99 bytes and one.
    bottomUp.insert(bottomUp.end(), size_t((4 - (w * 3) % 4) % 4), 0);
  }
  const Bytes files[] = {qvtest::EncodePng(w, h, 2, 8, rgb),
                         qvtest::MakeBmp(w, h, 24, 40, bottomUp)};
  for (const Bytes &file : files) {
    // The first size is an exact half; the other two stretch the axes differently, so a decoder
    // that keeps the aspect cannot deliver them and the loader has to resample.
    for (auto size : std::vector<std::pair<int, int>>{{20, 15}, {33, 11}, {13, 29}}) {
      SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
      qvtest::MemStream s(file);
      Bitmap b(QVCOLOR_RGB888, size.first, size.second);
      ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
      const qvtest::Diff d =
          qvtest::Compare(qvtest::ToBgr(b.b), qvtest::ResizeBgr(px, w, h, size.first, size.second));
      // The decoders sample pixels for the size they deliver, the loader resamples bilinearly.
      EXPECT_LE(d.mean, 7.0);
      EXPECT_LE(d.max, 24);
    }
  }
}

// The decoded image cropped and resampled by the library's own operation: the expected crop.
Bytes CropModel(MHandle cm, const MBITMAP &full, const MRECT &src, int w, int h) {
  Bitmap out(full.colorId, w, h, true);
  const MRECT dst{0, 0, w, h};
  // The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
  // value. On failure the comparison in the caller still runs.
  EXPECT_EQ(MdBitmapCropRotFlipResample(cm, &full, &out.b, &src, &dst, 0, 0), 0u);
  return qvtest::ToBgr(out.b);
}

TEST(BitmapLoad, CropOfAVirtuallyScaledImage) {
  qvtest::FileApi api;
  struct {
    bool ico;  // the ICO decoder delivers its own size whatever it is asked
    // The file holds iw x ih pixels; W x H is the virtual size in whose coordinates the crop
    // rectangle is given.
    int iw, ih, W, H;
    // The mapped rectangle is r multiplied by iw / W and ih / H: at 90 x 60 for 30 x 20 the factor
    // is 3, so {3, 2, 9, 7} becomes {9, 6, 27, 21}. In 16.16 the column 35000 is 35000 * 65536 =
    // 2293760000, more than a signed 32-bit value holds.
    MRECT r, mapped;
    int bw, bh;
  } cases[] = {
      // The decoder delivers 400 x 200: R is mapped onto it with 16.16 factors.
      {true, 400, 200, 200, 100, {50, 0, 150, 100}, {100, 0, 300, 200}, 100, 100},
      {true, 400, 200, 200, 100, {50, 0, 150, 100}, {100, 0, 300, 200}, 0, 0},
      {true, 90, 60, 30, 20, {3, 2, 9, 7}, {9, 6, 27, 21}, 0, 0},
      // Far columns: the mapping needs more than 32 bits.
      {true, 40000, 2, 40000, 2, {35000, 0, 35010, 2}, {35000, 0, 35010, 2}, 10, 2},
      {false, 40, 30, 40, 30, {5, 6, 25, 16}, {5, 6, 25, 16}, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " at " << c.W << "x" << c.H);
    const Bytes px = qvtest::Pattern(c.iw, c.ih, 3);
    // The icon's mask is all zero, which marks its pixels as opaque, so transparency plays no part
    // in the crop.
    const Bytes file =
        c.ico ? qvtest::MakeIcoImage(c.iw, c.ih, 24, px, {}, Bytes(size_t(c.iw) * c.ih, 0))
              : qvtest::EncodePng(c.iw, c.ih, 2, 8, qvtest::SwapRedBlue(px));
    // The whole picture is filled from the pattern rather than loaded, so a fault in the loader
    // cannot slip into the expected result. Rows are copied one at a time because the pitch may be
    // larger than the row.
    Bitmap whole(QVCOLOR_RGB888, c.iw, c.ih, true);
    for (int y = 0; y < c.ih; ++y)
      memcpy(whole.b.plane[0] + size_t(y) * whole.b.pitch[0], &px[size_t(y) * c.iw * 3],
             size_t(c.iw) * 3);
    qvtest::MemStream s(file);
    Bitmap b(QVCOLOR_RGB888, c.bw, c.bh);
    ASSERT_EQ(MdBitmapLoadFilewithCropEx(api.cm(), s.s, c.W, c.H, &c.r, &b.b), 0u);
    EXPECT_EQ(MStreamTell(s.s), 0);
    // A bitmap size of 0 stands for the size of the rectangle in virtual coordinates, not of the
    // mapped one: the 90 x 60 case yields 6 x 5 pixels from an 18 x 15 area.
    const int bw = c.bw > 0 ? c.bw : c.r.right - c.r.left,
              bh = c.bh > 0 ? c.bh : c.r.bottom - c.r.top;
    ASSERT_EQ(b.b.width, bw);
    ASSERT_EQ(b.b.height, bh);
    // The bytes can be compared exactly because the model runs the library's own resampler over
    // the same source pixels.
    EXPECT_EQ(qvtest::ToBgr(b.b), CropModel(api.cm(), whole.b, c.mapped, bw, bh));
  }
}

TEST(BitmapLoad, CropArgumentsAndJpeg) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(64, 48, 0, 0);
  const MRECT r{8, 8, 40, 24};
  struct {
    MUInt32 colorId;
    MInt32 W, H;
    // The rectangle has to lie inside the virtual size: a right edge of 80 is refused at a width
    // of 64.
    MRECT rect;
    MRESULT result;
  } cases[] = {{QVCOLOR_ARGB8888, 64, 48, r, 2}, {QVCOLOR_YUV420P, 64, 48, r, 2},
               {QVCOLOR_RGB888, 0, 48, r, 2},    {QVCOLOR_RGB888, 64, 48, {8, 8, 80, 24}, 2},
               {QVCOLOR_RGB888, 64, 48, r, 0},   {QVCOLOR_RGB888, 32, 24, {1, 1, 9, 9}, 0}};
  for (const auto &c : cases) {
    qvtest::MemStream s(jpeg);
    MStreamSeek(s.s, MSTREAM_SEEK_BEGIN, 3);
    Bitmap b(c.colorId, 0, 0);
    EXPECT_EQ(MdBitmapLoadFilewithCrop(api.cm(), s.s, c.W, c.H, &c.rect, &b.b), c.result);
    // Unlike the plain loaders, a successful crop does not return to the starting position but
    // leaves the stream at 0. A refused call leaves it at 3.
    EXPECT_EQ(MStreamTell(s.s), c.result == 0 ? 0 : 3);
    if (c.result != 0) continue;
    // A JPEG crop equals the same area of the whole image decoded at the virtual size.
    qvtest::MemStream w(jpeg);
    Bitmap whole(QVCOLOR_RGB888, c.W, c.H);
    ASSERT_EQ(MdBitmapLoad(api.cm(), w.s, 0, &whole.b), 0u);
    // A rectangle with four odd edges moves one column to the left.
    const bool odd = (c.rect.left & c.rect.top & c.rect.right & c.rect.bottom & 1) != 0;
    const Bytes want = qvtest::CropBgr(qvtest::ToBgr(whole.b), c.W, c.rect.left - odd, c.rect.top,
                                       c.rect.right - odd, c.rect.bottom);
    EXPECT_LE(qvtest::Compare(qvtest::ToBgr(b.b), want).max, 8);
  }
  Bitmap b(QVCOLOR_RGB888, 0, 0);
  EXPECT_EQ(MdBitmapLoadFilewithCrop2(api.cm(), "/no/such/file.jpg", 64, 48, &r, &b.b), 0x1008u);
  // The same missing path with a virtual width of 0 gives 2, which shows that the arguments are
  // checked before the file is opened.
  EXPECT_EQ(MdBitmapLoadFilewithCrop2(api.cm(), "/no/such/file.jpg", 0, 48, &r, &b.b), 2u);
}

TEST(BitmapLoad, FastLoadTakesALargeEnoughThumbnail) {
  qvtest::FileApi api;
  const Bytes file = qvtest::JpegWithThumb(640, 480, 160, 120, 3);
  qvtest::JpegOpts t;
  t.width = 160;
  t.height = 120;
  // Thumbnail and main image carry different patterns, so the comparison tells which of the two
  // was decoded, not just whether the size is right.
  const Bytes thumbPx = qvtest::SmoothPattern(160, 120, 4);
  const Bytes imagePx = qvtest::SmoothPattern(640, 480, 3);
  struct {
    int w, h;
    // The thumbnail serves only if it covers the target on both axes; one column or row more than
    // 160 x 120 falls back to the main image. A target of 0 x 0 takes the thumbnail together with
    // its size, so the result is 160 wide and not 640.
    bool thumb;
  } cases[] = {{160, 120, true}, {161, 120, false}, {160, 121, false}, {0, 0, true}};
  for (const auto &c : cases) {
    qvtest::MemStream s(file);
    Bitmap b(QVCOLOR_RGB888, c.w, c.h);
    ASSERT_EQ(MdBitmapLoadFast(api.cm(), s.s, 0, &b.b), 0u) << c.w;
    const int w = b.b.width, h = b.b.height;
    if (c.thumb) {
      ASSERT_EQ(w, 160);
      EXPECT_LE(qvtest::Compare(qvtest::ToBgr(b.b), thumbPx).mean, 2.0) << c.w;
    } else {
      EXPECT_LE(
          qvtest::Compare(qvtest::ToBgr(b.b), qvtest::ResizeBgr(imagePx, 640, 480, w, h)).mean, 3.0)
          << c.w;
    }
  }
}

TEST(BitmapLoad, FileInfoAndGifKinds) {
  qvtest::FileApi api;
  std::vector<uint8_t> pal(256 * 3, 9);
  qvtest::GifFrame f{0, 0, 4, 3, Bytes(12, 1), {}, -1};
  const Bytes one = qvtest::MakeGif(4, 3, pal, {f}), two = qvtest::MakeGif(4, 3, pal, {f, f});
  struct {
    const Bytes *file;
    bool decoders;
    MRESULT result;
    // The kind is 2 for a single frame and 3 for more than one. It is 1 when no decoder is
    // registered to look at the frames.
    MInt32 kind;
  } cases[] = {{&one, true, 0, 2}, {&two, true, 0, 3}, {&one, false, 2, 1}};
  for (const auto &c : cases) {
    qvtest::CodecManager bare(true);
    if (c.decoders) qvtest::RegisterTestDecoders(bare.cm);
    qvtest::MemStream s(*c.file);
    MdImageFileInfo info{};
    EXPECT_EQ(MdGetImgFileInfo(bare.cm, s.s, &info), c.result);
    // These fields are checked for the failing case too: even without a decoder, when the call
    // returns 2, the type and the width must be filled in.
    EXPECT_EQ(info.fileType, MUInt32(MIMG_FILETYPE_GIF));
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.width, 4);
  }
  EXPECT_EQ(MdGetImgFileInfo(api.cm(), nullptr, nullptr), 2u);
  qvtest::MemStream s(one);
  MUInt32 type = 0;
  EXPECT_EQ(MdGetImgFileFormat(api.cm(), s.s, &type), 0u);
  EXPECT_EQ(type, MUInt32(MIMG_FILETYPE_GIF));
  EXPECT_EQ(MdGetImgFileFormat(api.cm(), s.s, nullptr), 2u);
  const MUInt32 loadable[] = {1, 2, 4, 8, 0x20, 0x400, 0x800};
  // The loop tries the 13 single bits from 1 to 0x1000, so the six that are not in the list, such
  // as 0x10 and 0x80, are checked to be refused.
  for (MUInt32 t = 1; t != 0 && t <= 0x1000; t <<= 1) {
    bool want = false;
    for (MUInt32 l : loadable) want = want || l == t;
    EXPECT_EQ(MdUtils_bSupportedFileFormat(t) != 0, want) << t;
  }
}

// A PNG of which the left half is transparent, the right half opaque.
Bytes HalfTransparentPng(int w, int h, Bytes *bgr) {
  Bytes rgba(size_t(w) * h * 4);
  bgr->assign(size_t(w) * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t *p = &rgba[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(10 + x * 7);
      p[1] = uint8_t(20 + y * 9);
      p[2] = 200;
      // Transparent pixels keep real colors under their alpha of 0, so a loader that ignored the
      // alpha would write them and be noticed. For a width of 12, columns 0 to 5 are transparent.
      p[3] = x < w / 2 ? 0 : 255;
      uint8_t *q = &(*bgr)[(size_t(y) * w + x) * 3];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  return qvtest::EncodePng(w, h, 6, 8, rgba);
}

TEST(BitmapLoad, TransparentPixelsKeepTheBitmap) {
  qvtest::FileApi api;
  const int w = 12, h = 6;
  Bytes image;
  const Bytes png = HalfTransparentPng(w, h, &image);
  for (MUInt32 id : {QVCOLOR_RGB888, QVCOLOR_RGB565}) {
    SCOPED_TRACE(testing::Message() << std::hex << id);
    qvtest::MemStream s(png);
    Bitmap b(id, w, h, true);
    b.Fill(0x5A);
    // The background is read back rather than assumed to be 0x5A per channel: in 5-6-5 the word
    // 0x5A5A splits into the fields 11, 18 and 26, which widen to three different bytes.
    const Bytes before = qvtest::ToBgr(b.b);
    ASSERT_EQ(MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &b.b), 0u);
    const Bytes got = qvtest::ToBgr(b.b);
    Bytes want = id == QVCOLOR_RGB565 ? Quantize565(image) : image;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 2; ++x)
        for (int c = 0; c < 3; ++c) {
          const size_t i = (size_t(y) * w + x) * 3 + c;
          // Where the image is transparent, the expected pixel is what the bitmap held before the
          // load.
          want[i] = before[i];
        }
    EXPECT_EQ(got, want);
  }
  // Into 32 bits with alpha the image is delivered as it is; 0x37005777 has red and blue
  // exchanged.
  for (MUInt32 id : {QVCOLOR_ARGB8888, QVCOLOR_ABGR8888_EX}) {
    qvtest::MemStream s(png);
    Bitmap b(id, w, h, true);
    ASSERT_EQ(MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &b.b), 0u);
    Bytes alpha;
    const Bytes got = qvtest::ToBgr(b.b, &alpha);
    // The alpha is checked along the first row, which is enough because it depends on the column
    // alone.
    for (int x = 0; x < w; ++x) EXPECT_EQ(alpha[size_t(x)], x < w / 2 ? 0 : 255) << x;
    for (size_t i = 0; i < got.size(); i += 3) {
      // Colors under an alpha of 0 are left out of the comparison, since they have no visible
      // effect.
      if (alpha[i / 3] == 255) {
        EXPECT_EQ(Bytes(&got[i], &got[i] + 3), Bytes(&image[i], &image[i] + 3));
      }
    }
  }
}

TEST(BitmapLoad, TransparentGifAndIcoOverTheBitmap) {
  qvtest::FileApi api;
  Bytes pal(256 * 3, 0);
  for (int i = 0; i < 256; ++i) {
    // Red rises and green falls with the index, so each entry is unique and exchanged channels
    // would show up in the checks below.
    pal[size_t(i) * 3] = uint8_t(i);
    pal[size_t(i) * 3 + 1] = uint8_t(255 - i);
    pal[size_t(i) * 3 + 2] = 77;
  }
  Bytes idx(8 * 4);
  // The opaque pixels use the indices 41 to 71, so they cannot collide with the transparent index
  // 5.
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint8_t(i % 3 == 0 ? 5 : 40 + i);
  const Bytes gif = qvtest::MakeGif(8, 4, pal, {{0, 0, 8, 4, idx, {}, 5}});
  qvtest::MemStream s(gif);
  Bitmap b(QVCOLOR_RGB888, 8, 4, true);
  b.Fill(0x33);
  ASSERT_EQ(MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &b.b), 0u);
  const Bytes got = qvtest::ToBgr(b.b);
  for (size_t i = 0; i < idx.size(); ++i) {
    const uint8_t *p = &got[i * 3];
    if (idx[i] == 5) {
      EXPECT_EQ(Bytes(p, p + 3), Bytes(3, 0x33)) << i;
    } else {
      EXPECT_EQ(p[2], idx[i]) << i;  // red from the palette's first byte
      EXPECT_EQ(p[1], 255 - idx[i]) << i;
    }
  }
  // ICO: the AND mask marks transparent pixels.
  const int w = 4, hh = 2;
  Bytes px(size_t(w) * hh * 3, 0xC0), mask(size_t(w) * hh, 0);
  mask[0] = 1;  // pixel (0, 0) transparent
  qvtest::MemStream ico(qvtest::MakeIcoImage(w, hh, 24, px, {}, mask));
  Bitmap bi(QVCOLOR_RGB888, w, hh, true);
  bi.Fill(0x11);
  ASSERT_EQ(MdBitmapLoadWithTransColor(api.cm(), ico.s, 0, &bi.b), 0u);
  const Bytes gi = qvtest::ToBgr(bi.b);
  EXPECT_EQ(Bytes(&gi[0], &gi[3]), Bytes(3, 0x11));
  EXPECT_EQ(Bytes(&gi[3], &gi[6]), Bytes(3, 0xC0));
}

TEST(BitmapLoad, GifFrameOutsideASmallerBitmapIsClipped) {
  qvtest::FileApi api;
  Bytes pal(256 * 3, 0x44);
  // A 40 x 20 screen with one 10 x 20 frame at column 30; the bitmap is 20 x 10, so the frame
  // lies beyond the decode bitmap.
  const Bytes gif = qvtest::MakeGif(40, 20, pal, {{30, 0, 10, 20, Bytes(200, 3), {}, -1}});
  // For the frame outside the bitmap success is the whole check: both loaders have to clip it away
  // rather than report an error.
  for (bool trans : {false, true}) {
    qvtest::MemStream s(gif);
    Bitmap b(QVCOLOR_RGB888, 20, 10, true);
    const MRESULT r = trans ? MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &b.b)
                            : MdBitmapLoad(api.cm(), s.s, 0, &b.b);
    EXPECT_EQ(r, 0u) << trans;
  }
  // The same frame inside a bitmap of the screen's size lands at its place.
  qvtest::MemStream s(gif);
  Bitmap b(QVCOLOR_RGB888, 40, 20, true);
  ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &b.b), 0u);
  const Bytes got = qvtest::ToBgr(b.b);
  // Columns 29 and 30 of row 5 lie on either side of the frame's left edge, so a frame placed one
  // column off fails one of the two checks.
  EXPECT_EQ(got[(5 * 40 + 29) * 3], 0xFF);  // left of the frame: the white fill
  EXPECT_EQ(got[(5 * 40 + 30) * 3], 0x44);
}

TEST(BitmapLoad, FailingEachAllocationLeaksNothing) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(48, 32, 16, 16);
  const Bytes png = qvtest::EncodePng(20, 10, 6, 8, Bytes(800, 0x80));
  const MRECT r{4, 4, 20, 12};
  // The variant's lowest bit picks the file and the rest picks the loader: 0 and 1 are the plain
  // load of JPEG and PNG, 5 is the crop of the PNG.
  for (int variant = 0; variant < 6; ++variant) {
    SCOPED_TRACE(variant);
    const int runs = qvtest::FailEachAllocation([&] {
      // The stream and the bitmap are made anew inside the lambda, so a run that failed halfway
      // leaves no state for the next one.
      qvtest::MemStream s(variant % 2 == 0 ? jpeg : png);
      // The crop rectangle is 16 x 8, so a 17 x 9 bitmap makes the crop go through resampling and
      // its allocations as well.
      Bitmap b(QVCOLOR_RGB888, 17, 9);
      MRESULT res = 0;
      switch (variant / 2) {
        case 0:
          res = MdBitmapLoad(api.cm(), s.s, 0, &b.b);
          break;
        case 1:
          res = MdBitmapLoadWithTransColor(api.cm(), s.s, 0, &b.b);
          break;
        default:
          res = MdBitmapLoadFilewithCrop(api.cm(), s.s, 24, 16, &r, &b.b);
          break;
      }
      if (res != 0) {
        EXPECT_EQ(b.b.plane[0], nullptr);
      }
      return res == 0;
    });
    // The lower bound guards the test itself: if the load succeeded at once, hardly any failure
    // path would have been exercised.
    EXPECT_GT(runs, 2);
  }
}

TEST(BitmapLoad, TransparencyQuery) {
  qvtest::FileApi api;
  Bytes pal(256 * 3, 1);
  struct {
    Bytes file;
    // The answer follows from the format, not from the pixels: an icon whose mask marks nothing
    // transparent still counts, and so does a 32-bit PNG. A GIF counts when its frame names a
    // transparent index; -1 stands for none.
    MBool want;
  } cases[] = {
      {qvtest::EncodePng(3, 2, 6, 8, Bytes(24, 9)), MTRUE},  // 32 bits
      {qvtest::EncodePng(3, 2, 2, 8, Bytes(18, 9)), MFALSE},
      {qvtest::MakeBmp(3, 2, 24, 40, Bytes(24, 3)), MFALSE},
      {qvtest::MakeGif(4, 3, pal, {{0, 0, 4, 3, Bytes(12, 1), {}, 1}}), MTRUE},
      {qvtest::MakeGif(4, 3, pal, {{0, 0, 4, 3, Bytes(12, 1), {}, -1}}), MFALSE},
      {qvtest::MakeIcoImage(4, 2, 24, Bytes(24, 5), {}, Bytes(8, 0)), MTRUE},
  };
  for (const auto &c : cases) {
    qvtest::MemStream s(c.file);
    // The start value 7 is neither of the two answers, so a call that returned 0 without writing
    // its result would be caught.
    MBool t = 7;
    EXPECT_EQ(MdUtilsImgIsTransparent(api.cm(), s.s, &t), 0u);
    EXPECT_EQ(t, c.want);
  }
  MBool t = MFALSE;
  qvtest::MemStream s(cases[0].file);
  EXPECT_EQ(MdUtilsImgIsTransparent(nullptr, s.s, &t), 2u);
  EXPECT_EQ(MdUtilsImgIsTransparent(api.cm(), s.s, nullptr), 2u);
}

}  // namespace
