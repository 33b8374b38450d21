// EXIF thumbnails, fit-mode loading and the JPEG file crop.
#include <gtest/gtest.h>

#include "imaging/mdutils_load_internal.h"
#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvexif.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvmdutils.h"

namespace {

using qvtest::Bitmap;
using qvtest::Bytes;

// The JPEG decoded at w x h (the library's own zoom path), as blue, green, red.
Bytes DecodedAt(MHandle cm, const Bytes &jpeg, int w, int h) {
  qvtest::MemStream s(jpeg);
  // The bitmap has a size but no pixels yet, which makes the loader scale the JPEG to w x h and
  // allocate them.
  Bitmap b(QVCOLOR_RGB888, w, h);
  EXPECT_EQ(MdBitmapLoad(cm, s.s, 0, &b.b), 0u);
  return qvtest::ToBgr(b.b);
}

// Rebuilds the thumbnail that JpegWithThumb embeds for the same seed: its pattern uses seed + 1,
// so that image and thumbnail have different pixels. The pattern is blue first, hence the swap
// before encoding.
Bytes ThumbOf(int tw, int th, int seed) {
  qvtest::JpegOpts t;
  t.width = tw;
  t.height = th;
  const Bytes px = qvtest::SwapRedBlue(qvtest::SmoothPattern(tw, th, seed + 1));
  return qvtest::EncodeJpeg(t, &px);
}

TEST(JpegThumb, SizeAndPlainLoad) {
  qvtest::FileApi api;
  // A thumbnail size of 0 x 0 produces a file without a thumbnail.
  const Bytes with = qvtest::JpegWithThumb(320, 240, 160, 120),
              without = qvtest::JpegWithThumb(64, 48, 0, 0);
  qvtest::MemStream s(with), n(without);
  // An arbitrary position away from the start; the call has to find the thumbnail regardless and
  // return the stream to 9.
  MStreamSeek(s.s, MSTREAM_SEEK_BEGIN, 9);
  MInt32 w = -1, h = -1;
  ASSERT_EQ(MdImgGetJPEGThumbSize(api.cm(), s.s, &w, &h), 0u);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(MStreamTell(s.s), 9);
  // Without a thumbnail: the EXIF reader's code.
  MByte *none = nullptr;
  MInt32 noneSize = 0;
  const MRESULT reader = MeGetThumbnailData(n.s, &none, &noneSize);
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(MdImgGetJPEGThumbSize(api.cm(), n.s, &w, &h), reader);
  // The width still held 160 from the first call, so 0 shows that a failing call clears its
  // outputs.
  EXPECT_EQ(w, 0);
  // With a size of 0 x 0 the loader takes over the dimensions of the thumbnail.
  Bitmap b(QVCOLOR_RGB888, 0, 0);
  ASSERT_EQ(MdBitmapLoadJPEGThumb(api.cm(), s.s, &b.b), 0u);
  EXPECT_EQ(b.b.width, 160);
  // The thumbnail of a seed 1 file carries pattern 2. The comparison uses a mean because JPEG
  // coding changes single pixels.
  EXPECT_LE(qvtest::Compare(qvtest::ToBgr(b.b), qvtest::SmoothPattern(160, 120, 2)).mean, 2.0);
  Bitmap c(QVCOLOR_RGB888, 0, 0);
  EXPECT_EQ(MdBitmapLoadJPEGThumb(api.cm(), n.s, &c.b), reader);
  EXPECT_EQ(MdBitmapLoadJPEGThumb2(api.cm(), "/no/such.jpg", &c.b), 0x1008u);
}

TEST(JpegThumb, FittedIntoABox) {
  qvtest::FileApi api;
  const Bytes file = qvtest::JpegWithThumb(320, 240, 160, 120);
  const Bytes thumb = ThumbOf(160, 120, 1);
  // Each case gives the scaled size and the kept rectangle. To fill 80 x 80, a 160 x 120 thumbnail
  // is scaled to height 80 and width 160 * 80 / 120 = 106, rounded down; (106 - 80) / 2 = 13
  // columns are then dropped on the left. Fitting inside gives 80 x 60 with nothing dropped. The
  // last two modes lie outside the range this function accepts.
  struct {
    MInt32 fit, boxW, boxH;
    MRESULT result;
    int sw, sh;
    MRECT kept;
  } cases[] = {
      {MD_FIT_INSIDE_OR_FILL, 80, 80, 0, 106, 80, {13, 0, 93, 80}},
      {MD_FIT_INSIDE, 80, 80, 0, 80, 60, {0, 0, 80, 60}},
      {MD_FIT_BY_ORIENTATION, 80, 80, 0, 106, 80, {13, 0, 93, 80}},  // wider than tall: fill
      {MD_FIT_BY_ORIENTATION_TALL, 80, 80, 0, 80, 60, {0, 0, 80, 60}},
      {MD_FIT_INSIDE_KEEP, 80, 80, 2, 0, 0, {}},
      {-16, 80, 80, 2, 0, 0, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fit);
    qvtest::MemStream s(file);
    MBITMAP b{};
    b.colorId = QVCOLOR_RGB888;
    b.width = c.boxW;
    b.height = c.boxH;
    ASSERT_EQ(MdImgGetJPEGThumb(api.cm(), s.s, &b, c.fit, MFALSE), c.result);
    if (c.result != 0) continue;
    // The record must hold the size of the kept part and not the box it was given.
    ASSERT_EQ(b.width, c.kept.right - c.kept.left);
    ASSERT_EQ(b.height, c.kept.bottom - c.kept.top);
    // The expected pixels come from decoding the same thumbnail at the full scaled size and
    // cropping afterwards, which checks that the decoder's zoom region is the same area.
    const Bytes want = qvtest::CropBgr(DecodedAt(api.cm(), thumb, c.sw, c.sh), c.sw, c.kept.left,
                                       c.kept.top, c.kept.right, c.kept.bottom);
    EXPECT_LE(qvtest::Compare(qvtest::ToBgr(b), want).max, 6);
    MdBitmapFree(&b);
  }
  // A failure leaves the record zeroed.
  qvtest::MemStream none(qvtest::JpegWithThumb(64, 48, 0, 0));
  MBITMAP b{};
  b.colorId = QVCOLOR_RGB888;
  b.width = 80;
  b.height = 80;
  // The file has no thumbnail, so the call fails after its argument check, on the path that frees
  // the record.
  EXPECT_NE(MdImgGetJPEGThumb(api.cm(), none.s, &b, MD_FIT_INSIDE, MFALSE), 0u);
  EXPECT_EQ(b.colorId, 0u);
  EXPECT_EQ(b.width, 0);
}

TEST(FitMode, JpegLetterboxKeepsTheOtherRows) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(400, 300, 0, 0);
  qvtest::MemStream s(jpeg);
  Bitmap b(QVCOLOR_RGB888, 200, 200, true);
  // A recognisable value in each byte, so that rows the fit must not touch can be compared
  // exactly.
  b.Fill(0x21);
  ASSERT_EQ(MdImgGetJPGBitmapWithFitMode(api.cm(), s.s, &b.b, MD_FIT_INSIDE, MFALSE), 0u);
  const Bytes got = qvtest::ToBgr(b.b);
  // 400 x 300 inside 200 x 200 is 200 x 150, which leaves 25 rows free above and below.
  const Bytes image = DecodedAt(api.cm(), jpeg, 200, 150);
  for (int y = 0; y < 200; ++y) {
    // A row has 200 pixels of 3 bytes, hence 600.
    const Bytes row(got.begin() + size_t(y) * 600, got.begin() + size_t(y + 1) * 600);
    if (y < 25 || y >= 175) {
      EXPECT_EQ(row, Bytes(600, 0x21)) << y;
    } else {
      // Bitmap row y shows image row y - 25. A small tolerance is enough since both sides come
      // from the same decoder.
      const Bytes want(image.begin() + size_t(y - 25) * 600, image.begin() + size_t(y - 24) * 600);
      EXPECT_LE(qvtest::Compare(row, want).max, 2) << y;
    }
  }
  // -10 is the first value above the accepted range of -15 to -11.
  EXPECT_EQ(MdImgGetJPGBitmapWithFitMode(api.cm(), s.s, &b.b, -10, MFALSE), 2u);
}

TEST(FitMode, AnyFormatLetterboxAndFill) {
  qvtest::FileApi api;
  const int w = 60, h = 30;
  const Bytes px = qvtest::SmoothPattern(w, h);
  const Bytes png = qvtest::EncodePng(w, h, 2, 8, qvtest::SwapRedBlue(px));
  // The 60 x 30 image becomes 30 x 15 inside 30 x 30 and starts at row (30 - 15) / 2 = 7. To fill
  // 20 x 20 it becomes 40 x 20, of which columns 10 to 29 remain. The two cases take the two
  // different branches of the function.
  struct {
    MInt32 fit;
    int bw, bh;
    MRECT place;  // where the image lands in the bitmap (letterbox) or all of it (fill)
    int sw, sh;
    MRECT kept;
  } cases[] = {{MD_FIT_INSIDE, 30, 30, {0, 7, 30, 22}, 30, 15, {0, 0, 30, 15}},
               {MD_FIT_INSIDE_OR_FILL, 20, 20, {0, 0, 20, 20}, 40, 20, {10, 0, 30, 20}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fit);
    qvtest::MemStream s(png);
    Bitmap b(QVCOLOR_RGB888, c.bw, c.bh, true);
    b.Fill(0x66);
    ASSERT_EQ(MdImgGetBitmapWithFitMode(api.cm(), s.s, &b.b, c.fit, MFALSE), 0u);
    const Bytes got = qvtest::ToBgr(b.b);
    // The reference is scaled by the test's own resize and not by the library, so the limit on the
    // mean difference below is wider than in the JPEG test.
    const Bytes scaled = qvtest::ResizeBgr(px, w, h, c.sw, c.sh);
    const Bytes want =
        qvtest::CropBgr(scaled, c.sw, c.kept.left, c.kept.top, c.kept.right, c.kept.bottom);
    const Bytes area =
        qvtest::CropBgr(got, c.bw, c.place.left, c.place.top, c.place.right, c.place.bottom);
    EXPECT_LE(qvtest::Compare(area, want).mean, 7.0);
    // Applies to the letterbox case: the 7 rows above the image, 7 * 90 bytes, must still hold the
    // fill value exactly.
    if (c.place.top > 0) {
      EXPECT_EQ(Bytes(got.begin(), got.begin() + c.bw * 3 * c.place.top),
                Bytes(size_t(c.bw) * 3 * c.place.top, 0x66));
    }
  }
}

TEST(FitMode, LoadWithFitModeSources) {
  qvtest::FileApi api;
  // Image 640 x 480 (seed 5), thumbnail 160 x 120 (seed 6): the pixels tell which was used.
  const Bytes file = qvtest::JpegWithThumb(640, 480, 160, 120, 5);
  const Bytes thumb = ThumbOf(160, 120, 5);
  // With source 0 the 160 x 120 thumbnail suffices for 80 x 60 but not for 200 x 150. Source 1
  // takes the image even where the thumbnail would do, and source 2 takes the thumbnail even
  // though it has to be enlarged.
  struct {
    MInt32 source;
    int bw, bh;
    bool fromThumb;
  } cases[] = {{0, 80, 60, true}, {0, 200, 150, false}, {1, 80, 60, false}, {2, 200, 150, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.bw);
    qvtest::MemStream s(file);
    Bitmap b(QVCOLOR_RGB888, c.bw, c.bh);
    ASSERT_EQ(MdBitmapLoadWithFitMode(api.cm(), s.s, 0, &b.b, MD_FIT_INSIDE, c.source), 0u);
    const Bytes got = qvtest::ToBgr(b.b);
    // Both candidates are computed from the original patterns, without decoding the file again.
    const Bytes fromImage =
        qvtest::ResizeBgr(qvtest::SmoothPattern(640, 480, 5), 640, 480, c.bw, c.bh);
    const Bytes fromThumb =
        qvtest::ResizeBgr(qvtest::SmoothPattern(160, 120, 6), 160, 120, c.bw, c.bh);
    const double dThumb = qvtest::Compare(got, fromThumb).mean,
                 dImage = qvtest::Compare(got, fromImage).mean;
    // Whichever candidate is closer shows the source that was used. The limit after it makes sure
    // that the closer one is also a real match and not just the better of two bad ones.
    EXPECT_EQ(dThumb < dImage, c.fromThumb) << dThumb << " " << dImage;
    EXPECT_LE(c.fromThumb ? dThumb : dImage, 4.0);
  }
  // The first two are refused before any allocation: a colour id whose top four bits are not 1,
  // and a source above 2. Fit mode -16 is noticed only by the fit function, when the pixels
  // already exist.
  struct {
    MUInt32 colorId;
    MInt32 fit, source;
  } refused[] = {{QVCOLOR_YUV420P, MD_FIT_INSIDE, 1},
                 {QVCOLOR_RGB888, MD_FIT_INSIDE, 3},
                 {QVCOLOR_RGB888, -16, 1}};
  for (const auto &r : refused) {
    qvtest::MemStream s(file);
    Bitmap b(r.colorId, 20, 20);
    EXPECT_EQ(MdBitmapLoadWithFitMode(api.cm(), s.s, 0, &b.b, r.fit, r.source), 2u);
    // Covers the late failure as well: pixels allocated during the call must be gone after an
    // error.
    EXPECT_EQ(b.b.plane[0], nullptr);
  }
  Bitmap b(QVCOLOR_RGB888, 20, 20);
  EXPECT_EQ(MdBitmapLoadWithFitMode2(api.cm(), "/no/such.jpg", 0, &b.b, MD_FIT_INSIDE, 1), 0x1008u);
}

TEST(PixelCopy, ClipsToBothBitmaps) {
  Bitmap dst(QVCOLOR_RGB888, 5, 4, true), src(QVCOLOR_RGB888, 3, 3, true),
      other(QVCOLOR_RGB565, 3, 3, true);
  src.Fill(0x77);
  // The dst is 5 x 4 and the src 3 x 3. Negative edges become 0, so the second case copies 2 x 2;
  // the third is limited by the src to 3 x 3. In the fourth the rectangle lies in the src, where 2
  // x 2 pixels remain from 1, 1. The last lies wholly outside and must succeed without copying.
  struct {
    MInt32 l, t, r, b, dir;
    int copied;  // pixels of dst that change
  } cases[] = {{3, 2, 9, 9, 1, 2 * 2},   {-4, -4, 2, 2, 1, 2 * 2}, {0, 0, 99, 99, 1, 3 * 3},
               {1, 1, 99, 99, 0, 2 * 2}, {0, 0, 1, 1, 0, 1},       {9, 9, 12, 12, 1, 0}};
  for (const auto &c : cases) {
    dst.Fill(0);
    ASSERT_EQ(s_BITMAPPixelCopy(&dst.b, &src.b, c.l, c.t, c.r, c.b, c.dir), 0u);
    const Bytes got = qvtest::ToBgr(dst.b);
    int changed = 0;
    // Looking at the first byte of each pixel is enough because the src is filled with one value
    // and the dst was cleared.
    for (size_t i = 0; i < got.size(); i += 3) changed += got[i] == 0x77;
    EXPECT_EQ(changed, c.copied) << c.l << "," << c.t << " dir " << c.dir;
  }
  // Different colour ids give 3, unsupported, while a null bitmap gives 2, invalid parameter.
  EXPECT_EQ(s_BITMAPPixelCopy(&dst.b, &other.b, 0, 0, 1, 1, 1), 3u);
  EXPECT_EQ(s_BITMAPPixelCopy(nullptr, &src.b, 0, 0, 1, 1, 1), 2u);
}

// Writes nothing: a JPEG decoder that delivers no line.
struct Silent {
  // The head must stay the first member: the library holds a pointer to it, and the destroy
  // function casts that pointer back to Silent.
  MDecoder head;
  MDecoderVTable table;
};
MRESULT SilentCreate(MHandle cm, MVoid **out) {
  Silent *s = new Silent{};
  // The entries are positional, so their order has to follow MDecoderVTable.
  s->table = MDecoderVTable{[](MDecoder *, MStream) -> MRESULT { return 0; },
                            [](MDecoder *d) -> MRESULT {
                              // Frees the object together with its table, so neither may be used
                              // after this call.
                              delete reinterpret_cast<Silent *>(d);
                              return 0;
                            },
                            [](MDecoder *, MUInt32 *id) -> MRESULT {
                              *id = 0x8100FEEE;
                              return 0;
                            },
                            nullptr,
                            [](MDecoder *, MUInt32 id, MVoid *buf, MInt32 size) -> MRESULT {
                              // One array answers both kinds of query. A size request copies both
                              // values as 64 x 48, and a request for the native format copies the
                              // first, which the next line replaces.
                              MInt32 v[2] = {64, 48};
                              if (id == MCODEC_PROP_NATIVE_FORMAT) v[0] = QVOLDCOLOR_B8G8R8;
                              // Other properties are refused, whereas setting any property
                              // succeeds, so the setup of the crop gets as far as decoding.
                              if (id != MCODEC_PROP_SIZE && id != MCODEC_PROP_NATIVE_FORMAT &&
                                  id != MCODEC_PROP_OUTPUT_SIZE)
                                return 2;
                              memcpy(buf, v, size_t(size));
                              return 0;
                            },
                            [](MDecoder *, MUInt32, MVoid *, MInt32) -> MRESULT { return 0; },
                            [](MDecoder *, MByte **, MInt32 *, MInt32 *, MInt32 *lines) -> MRESULT {
                              *lines = 0;
                              // Success combined with a line count of 0 is the case under test; an
                              // error code here would end the crop in the ordinary way.
                              return 0;
                            },
                            nullptr,
                            nullptr};
  // The table is part of the same object, so the pointer stays valid as long as the decoder
  // exists.
  s->head.vt = &s->table;
  s->head.hQvcm = cm;
  *out = s;
  return 0;
}

TEST(JpgFileCrop, OddEdgesBandsAndArguments) {
  qvtest::EncoderLog log;
  // The recording encoder finds the log through this global pointer, which is why the local log
  // has to be unhooked later in the test.
  qvtest::RecordingEncoder() = &log;
  qvtest::FileApi api(false);
  QVCM_RegisterEx(api.cm(), qvtest::kTestRecordingEncoderClass, MCODEC_MAINTYPE_ENCODER,
                  MCODEC_SUBTYPE_JPEG, 3, qvtest::TestRecordingEncoderCreate);
  const Bytes jpeg = qvtest::JpegWithThumb(64, 48, 0, 0);
  // The strips are the line counts handed to the encoder. Rows 1 to 19 are 18 lines, sent as 16
  // and 2. With four odd edges a row and a column are dropped, leaving 17 lines as 16 and 1. The
  // 20 lines of the last case go as 16 and 4.
  struct {
    MRECT r;
    int w, h;
    std::vector<MInt32> strips;
  } cases[] = {{{2, 1, 17, 19}, 15, 18, {16, 2}},
               {{1, 1, 17, 19}, 15, 17, {16, 1}},  // four odd edges: right and bottom less one
               {{0, 0, 8, 20}, 8, 20, {16, 4}}};
  for (const auto &c : cases) {
    // Assigns to the same object, so the encoder's pointer remains valid while the earlier strips
    // disappear.
    log = qvtest::EncoderLog{};
    qvtest::MemStream s(jpeg);
    qvtest::OutStream out;
    ASSERT_EQ(MdBitmapJpgFileCrop(api.cm(), s.s, 64, 48, &c.r, MIMG_FILETYPE_JPEG, out.s), 0u);
    EXPECT_EQ(log.init.width, c.w);
    EXPECT_EQ(log.init.height, c.h);
    EXPECT_EQ(log.strips, c.strips);
    EXPECT_EQ(log.quality, 90);
  }
  // The remaining calls are refused for their arguments and need no recording.
  qvtest::RecordingEncoder() = nullptr;
  const MRECT r{0, 0, 8, 8};
  qvtest::MemStream s(jpeg), png(qvtest::EncodePng(4, 4, 2, 8, Bytes(48)));
  qvtest::OutStream out;
  // One wrong argument in each case: an output type that the crop does not write, a width of 0, no
  // rectangle, and a source that is a PNG.
  struct {
    MStream src;
    MInt32 W;
    const MRECT *rect;
    MUInt32 type;
  } refused[] = {{s.s, 64, &r, MIMG_FILETYPE_GIF},
                 {s.s, 0, &r, MIMG_FILETYPE_JPEG},
                 {s.s, 64, nullptr, MIMG_FILETYPE_JPEG},
                 {png.s, 64, &r, MIMG_FILETYPE_JPEG}};
  for (const auto &f : refused)
    EXPECT_EQ(MdBitmapJpgFileCrop(api.cm(), f.src, f.W, 48, f.rect, f.type, out.s), 2u);
}

TEST(JpgFileCrop, ABandWithoutLinesEndsTheCrop) {
  qvtest::FileApi api;
  // Registers the silent decoder under the same id that its own table reports.
  QVCM_RegisterEx(api.cm(), 0x8100FEEE, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 9,
                  SilentCreate);
  qvtest::MemStream s(qvtest::JpegWithThumb(64, 48, 0, 0));
  qvtest::OutStream out;
  // 16 rows make up a single band, so the very first request already delivers nothing.
  const MRECT r{0, 0, 16, 16};
  // 0x1006 is the read error that the crop sets itself, since the decoder reported success.
  EXPECT_EQ(MdBitmapJpgFileCrop(api.cm(), s.s, 64, 48, &r, MIMG_FILETYPE_BMP, out.s), 0x1006u);
}

TEST(JpgFileCrop, OutputsEqualTheAreaOfAFullDecode) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  const Bytes jpeg = qvtest::JpegWithThumb(96, 64, 0, 0);
  const std::string src = dir / "in.jpg";
  FILE *f = fopen(src.c_str(), "wb");
  fwrite(jpeg.data(), 1, jpeg.size(), f);
  fclose(f);
  // In coordinates of the 72 x 48 scaling, not of the 96 x 64 file. The area is 48 x 34, so its
  // rows need bands of 16, 16 and 2, and a misplaced seam between them would show in the
  // comparison.
  const MRECT r{10, 6, 58, 40};
  // The whole picture decoded once at the target size serves as the reference for the three output
  // types.
  const Bytes whole = DecodedAt(api.cm(), jpeg, 72, 48);
  const Bytes want = qvtest::CropBgr(whole, 72, r.left, r.top, r.right, r.bottom);
  struct {
    MUInt32 type;
    int maxDiff;
  } cases[] = {{MIMG_FILETYPE_BMP, 12}, {MIMG_FILETYPE_PNG, 12}, {MIMG_FILETYPE_JPEG, 24}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    // The name has no extension, and the load below passes type 0, so the format has to be
    // recognised from the file's content.
    const std::string out = dir / ("out" + std::to_string(c.type));
    ASSERT_EQ(MdBitmapJpgFileCrop2(api.cm(), src.c_str(), 72, 48, &r, c.type, out.c_str()), 0u);
    qvtest::MemStream o(qvtest::ReadFile(out));
    Bitmap b(QVCOLOR_RGB888, 0, 0);
    ASSERT_EQ(MdBitmapLoad(api.cm(), o.s, 0, &b.b), 0u);
    ASSERT_EQ(b.b.width, 48);
    ASSERT_EQ(b.b.height, 34);
    // BMP and PNG hold 5-6-5 lines; JPEG is coded twice.
    const qvtest::Diff d = qvtest::Compare(qvtest::ToBgr(b.b), want);
    EXPECT_LE(d.max, c.maxDiff);
    EXPECT_LE(d.mean, 4.0);
  }
  // A missing source gives 0x1006, and the call returns before the output is opened.
  EXPECT_EQ(MdBitmapJpgFileCrop2(api.cm(), (dir / "none.jpg").c_str(), 72, 48, &r, 2,
                                 (dir / "x").c_str()),
            0x1006u);
}

}  // namespace
