// Re-encoding JPEG files: the byte-limit resize and its quality search, turns and mirrors through
// the block transformer and the decoding route with the EXIF block updated, the band-wise resize
// and the stream copy.
#include <gtest/gtest.h>

#include <string>

#include "imaging/mdutils_load_internal.h"
#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvexif.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"

namespace {

using qvtest::Bitmap;
using qvtest::Bytes;
using qvtest::JpegEncodes;

// The gtest ASSERT returns from the function it stands in, which is why this helper returns void.
// A failed open leaves only the helper, and the calling test runs on without the file.
void WriteFile(const std::string &path, const Bytes &b) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

Bytes Jpeg(int w, int h, int seed = 1) {
  qvtest::JpegOpts o;
  o.width = w;
  o.height = h;
  o.quality = 95;
  const Bytes px = qvtest::SwapRedBlue(qvtest::Pattern(w, h, 3, seed));
  return qvtest::EncodeJpeg(o, &px);
}

TEST(FileResize, NoLimitAndTheSmallImageSearch) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  WriteFile(dir / "small.jpg", Jpeg(320, 200));  // 320 x 200 x 3 = 192000: one search
  // The encode log is shared by the whole process, so it is emptied before each measured call.
  // Otherwise the encodes of an earlier call would be counted with this one.
  JpegEncodes().clear();
  ASSERT_EQ(
      MdFileResize(api.cm(), (dir / "small.jpg").c_str(), 160, 100, 0, (dir / "a.jpg").c_str()),
      0u);
  // A limit of 0 means no limit: one encode at quality 90 and no search.
  ASSERT_EQ(JpegEncodes().size(), 1u);
  EXPECT_EQ(JpegEncodes()[0].quality, 90);
  const Bytes a = qvtest::ReadFile(dir / "a.jpg");
  int w = 0, h = 0;
  Bytes px;
  ASSERT_TRUE(qvtest::DecodeJpegBgr(a, 1, &w, &h, &px));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 100);
  // A limit below the quality-90 size: 90, 80, ... at full size until it fits.
  const MInt32 limit = MInt32(a.size() * 3 / 4);
  JpegEncodes().clear();
  ASSERT_EQ(
      MdFileResize(api.cm(), (dir / "small.jpg").c_str(), 160, 100, limit, (dir / "b.jpg").c_str()),
      0u);
  const auto &log = JpegEncodes();
  // The limit is three quarters of what quality 90 gave for the same picture and size, so the
  // first try must miss it and at least one more has to follow.
  ASSERT_GE(log.size(), 2u);
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].quality, 90 - 10 * MInt32(i));
    EXPECT_EQ(log[i].width, 160);
    // Comparing the two conditions checks both ends of the search: each try before the last is
    // over the limit, so it did not run on too long, and the last one fits, so it did not stop too
    // early.
    EXPECT_EQ(log[i].bytes <= limit, i + 1 == log.size()) << i;
  }
  // What lands in the file is the encode that met the limit, byte count for byte count, not a
  // further one.
  EXPECT_EQ(MInt32(qvtest::ReadFile(dir / "b.jpg").size()), log.back().bytes);
}

TEST(FileResize, TheLargeImageSearch) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  WriteFile(dir / "big.jpg", Jpeg(320, 240));  // 230400 bytes: the half-size estimate first
  JpegEncodes().clear();
  ASSERT_EQ(
      MdFileResize(api.cm(), (dir / "big.jpg").c_str(), 320, 240, 0, (dir / "full.jpg").c_str()),
      0u);
  // The unlimited run gives the size at quality 90, and half of it is a limit that quality 90 at
  // full size cannot meet.
  const MInt32 full90 = JpegEncodes().back().bytes;
  const MInt32 limit = full90 / 2;
  JpegEncodes().clear();
  ASSERT_EQ(
      MdFileResize(api.cm(), (dir / "big.jpg").c_str(), 320, 240, limit, (dir / "out.jpg").c_str()),
      0u);
  const auto &log = JpegEncodes();
  // Half size (160 x 120, four times its bytes against the limit) from 90 down by 10...
  size_t i = 0;
  MInt32 e = 0;
  // The logged width tells the two phases apart. The loop leaves i at the first full-size try and
  // e at the quality of the last half-size one.
  for (; i < log.size() && log[i].width == 160; ++i) {
    EXPECT_EQ(log[i].quality, 90 - 10 * MInt32(i));
    e = log[i].quality;
  }
  ASSERT_GT(i, 0u);
  // Half the width and half the height is a quarter of the pixels, so the estimate multiplies the
  // bytes by four. With a limit of 20000, a half-size result of 5000 bytes or less ends this
  // phase.
  EXPECT_LE(4 * log[i - 1].bytes, limit);
  // ... then full size from the estimate + 10 down by 5 until it fits.
  const MInt32 start = e + 10 < 90 ? e + 10 : 90;
  for (size_t k = i; k < log.size(); ++k) {
    EXPECT_EQ(log[k].width, 320);
    EXPECT_EQ(log[k].quality, start - 5 * MInt32(k - i));
    EXPECT_EQ(log[k].bytes <= limit, k + 1 == log.size());
  }
  EXPECT_LE(MInt32(qvtest::ReadFile(dir / "out.jpg").size()), limit);
}

TEST(FileResize, AnUnmeetableLimitKeepsTheOldOutput) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  WriteFile(dir / "in.jpg", Jpeg(320, 240));
  WriteFile(dir / "out.jpg", Bytes{'o', 'l', 'd'});
  // No quality the search tries brings a 320 x 240 picture down to 100 bytes. The call gives 2,
  // and the three marker bytes must still be in the output file.
  EXPECT_EQ(
      MdFileResize(api.cm(), (dir / "in.jpg").c_str(), 320, 240, 100, (dir / "out.jpg").c_str()),
      2u);
  EXPECT_EQ(qvtest::ReadFile(dir / "out.jpg"), Bytes({'o', 'l', 'd'}));
  // A resize onto its own source reads the whole source first.
  const Bytes before = qvtest::ReadFile(dir / "in.jpg");
  // Source and output are the same path here, so opening the output for writing before the source
  // is read would destroy the picture.
  ASSERT_EQ(MdFileResize(api.cm(), (dir / "in.jpg").c_str(), 100, 75, 0, (dir / "in.jpg").c_str()),
            0u);
  int w = 0, h = 0;
  Bytes px;
  ASSERT_TRUE(qvtest::DecodeJpegBgr(qvtest::ReadFile(dir / "in.jpg"), 1, &w, &h, &px));
  EXPECT_EQ(w, 100);
  // A source that does not exist has a code of its own, 0x1008. The zero width is tried on a file
  // that does exist, so the 2 can only come from the size.
  struct {
    const char *src;
    MInt32 w;
    MRESULT result;
  } cases[] = {{"none.jpg", 10, 0x1008}, {"in.jpg", 0, 2}};
  for (const auto &c : cases)
    EXPECT_EQ(MdFileResize(api.cm(), (dir / c.src).c_str(), c.w, 10, 0, (dir / "x.jpg").c_str()),
              c.result);
  WriteFile(dir / "p.png", qvtest::EncodePng(4, 4, 2, 8, Bytes(48)));
  EXPECT_EQ(MdFileResize(api.cm(), (dir / "p.png").c_str(), 4, 4, 0, (dir / "x.jpg").c_str()), 2u);
}

// Maps a band of the destination back to the source area it is drawn from. Codes 3, 5, 6 and 7
// swap the axes, so their destination is 50 wide and a band of rows becomes a band of source
// columns.
TEST(SourceRect, EveryTransformCode) {
  const MRECT a{10, 20, 110, 70};  // a 100 x 50 source area
  struct {
    MInt32 code;
    MRECT d, want;
  } cases[] = {{0, {0, 0, 100, 16}, {10, 20, 110, 36}}, {1, {0, 0, 30, 16}, {80, 20, 110, 36}},
               {2, {0, 0, 100, 16}, {10, 54, 110, 70}}, {3, {0, 0, 50, 16}, {10, 20, 26, 70}},
               {4, {0, 0, 100, 16}, {10, 54, 110, 70}}, {5, {0, 0, 50, 16}, {94, 20, 110, 70}},
               {6, {0, 16, 50, 32}, {26, 20, 42, 70}},  {7, {0, 16, 50, 32}, {78, 20, 94, 70}}};
  for (const auto &c : cases) {
    // Worked for code 7: destination rows 16 to 32 count from the right edge of the area, 110 - 32
    // = 78 to 110 - 16 = 94, over the full height 20 to 70. Code 6 counts from the left instead:
    // 10 + 16 = 26 to 10 + 32 = 42.
    const MRECT s = s_GetSourceImageRect(c.d, a, c.code);
    EXPECT_EQ(s.left, c.want.left) << c.code;
    EXPECT_EQ(s.top, c.want.top) << c.code;
    EXPECT_EQ(s.right, c.want.right) << c.code;
    EXPECT_EQ(s.bottom, c.want.bottom) << c.code;
  }
}

// The picture turned clockwise by the angle, then mirrored (1 left-right, 2 top-bottom).
Bytes Transform(const Bytes &src, int w, int h, int angle, int flip, int *ow, int *oh) {
  // A quarter turn swaps width and height; the byte count stays the same, so the output can take
  // the size of the source.
  const bool x = angle == 90 || angle == 270;
  *ow = x ? h : w;
  *oh = x ? w : h;
  Bytes out(src.size());
  for (int y = 0; y < *oh; ++y)
    for (int xx = 0; xx < *ow; ++xx) {
      // The loop walks the output and looks up the source pixel for each position. The mirror was
      // applied last, so it is undone first, and the turn after it.
      int dx = (flip & 1) ? *ow - 1 - xx : xx, dy = (flip & 2) ? *oh - 1 - y : y;
      int sx = dx, sy = dy;
      // For a 48 x 32 source turned by 90, output pixel (0, 0) comes from column 0, row 31: the
      // bottom left corner moves to the top left, which is clockwise.
      if (angle == 90) sx = dy, sy = h - 1 - dx;
      if (angle == 180) sx = w - 1 - dx, sy = h - 1 - dy;
      // Output pixel (0, 0) comes from column w - 1, row 0: the top right corner moves to the top
      // left.
      if (angle == 270) sx = w - 1 - dy, sy = dx;
      memcpy(&out[(size_t(y) * *ow + xx) * 3], &src[(size_t(sy) * w + sx) * 3], 3);
    }
  return out;
}

// A JPEG with an EXIF block holding a thumbnail.
Bytes JpegWithExif(int w, int h, int tw, int th) {
  qvtest::JpegOpts j;
  j.width = w;
  j.height = h;
  j.quality = 95;
  // The thumbnail is a complete JPEG of its own, with another pattern than the main picture.
  qvtest::JpegOpts t;
  t.width = tw;
  t.height = th;
  t.quality = 95;
  const Bytes tp = qvtest::SwapRedBlue(qvtest::Pattern(tw, th, 3, 4));
  j.app1 = qvtest::ExifWithThumbnail(qvtest::EncodeJpeg(t, &tp), false);
  const Bytes px = qvtest::SwapRedBlue(qvtest::SmoothPattern(w, h, 2));
  Bytes b = qvtest::EncodeJpeg(j, &px);
  return b;
}

TEST(RotateFlip, EveryAngleAndFlipThroughBothRoutes) {
  qvtest::FileApi api;
  // 48 x 32 is whole block units (lossless route); 40 x 24 is not (decoding route).
  for (const auto &size : std::vector<std::pair<int, int>>{{48, 32}, {40, 24}}) {
    const Bytes file = JpegWithExif(size.first, size.second, 24, 16);
    int w = 0, h = 0;
    Bytes src, thumbSrc;
    // The expected pixels start from the decoded file, not from the pattern, so the loss of the
    // first encoding does not count as an error of the turn.
    ASSERT_TRUE(qvtest::DecodeJpegBgr(file, 1, &w, &h, &src));
    // 48 and 32 are both multiples of 16, while 40 leaves 8 over.
    const bool lossless = size.first % 16 == 0 && size.second % 16 == 0;
    for (int angle : {0, 90, 180, 270}) {
      for (int flip : {0, 1, 2, 3}) {
        // No turn and no mirror is refused with 2, as the next test checks.
        if (angle == 0 && flip == 0) continue;
        SCOPED_TRACE(testing::Message()
                     << size.first << "x" << size.second << " angle " << angle << " flip " << flip);
        qvtest::Transformer() = qvtest::TransformerLog{};
        qvtest::MemStream in(file);
        qvtest::OutStream out;
        // Starting at 3 shows that the call finds the beginning of the JPEG by itself and puts the
        // position back afterwards.
        MStreamSeek(in.s, MSTREAM_SEEK_BEGIN, 3);
        ASSERT_EQ(MdFileRotateFlip(api.cm(), in.s, out.s, angle, flip), 0u);
        EXPECT_EQ(MStreamTell(in.s), 3);
        EXPECT_EQ(qvtest::Transformer().writes > 0, lossless);
        // Flip 3 is both mirrors: the turn by a further 180 degrees.
        const int a = flip == 3 ? (angle + 180) % 360 : angle, f = flip == 3 ? 0 : flip;
        int ow = 0, oh = 0;
        const Bytes want = Transform(src, w, h, a, f, &ow, &oh);
        const Bytes result = out.bytes();
        int gw = 0, gh = 0;
        Bytes got;
        ASSERT_TRUE(qvtest::DecodeJpegBgr(result, 1, &gw, &gh, &got));
        ASSERT_EQ(gw, ow);
        ASSERT_EQ(gh, oh);
        const qvtest::Diff d = qvtest::Compare(got, want);
        // The decoding route encodes the picture again, so the pixels can only be close. The
        // thumbnail gets a wider margin further down.
        EXPECT_LE(d.mean, 4.0);
        // The EXIF block: the new pixel size (written for a real change) and the thumbnail turned
        // the same way.
        qvtest::MemStream o(result);
        ExifInfo *info = nullptr;
        ASSERT_EQ(MeGetExifInfo(o.s, &info, 1), 0u);
        if (a != 0 || f != 0) {
          MUInt16 ex = 0, ey = 0;
          MInt32 n = 2;
          EXPECT_EQ(MeGetExifFieldData(info, 0xA002, &ex, &n), 0u);
          // The size is passed by address and may have been changed by the first call, so it is
          // set again to the two bytes of a MUInt16.
          n = 2;
          EXPECT_EQ(MeGetExifFieldData(info, 0xA003, &ey, &n), 0u);
          EXPECT_EQ(ex, ow);
          EXPECT_EQ(ey, oh);
        }
        MeFreeExifInfo(info);
        MByte *thumb = nullptr;
        MInt32 tlen = 0;
        ASSERT_EQ(MeGetThumbnailData(o.s, &thumb, &tlen), 0u);
        // The bytes are copied out before the library's buffer is freed.
        const Bytes tb(thumb, thumb + tlen);
        MeFreeThumbnailData(thumb);
        Bytes tsrc, tgot;
        int tw = 0, th = 0, tw2 = 0, th2 = 0;
        qvtest::MemStream i2(file);
        MByte *t0 = nullptr;
        MInt32 t0len = 0;
        ASSERT_EQ(MeGetThumbnailData(i2.s, &t0, &t0len), 0u);
        ASSERT_TRUE(qvtest::DecodeJpegBgr(Bytes(t0, t0 + t0len), 1, &tw, &th, &tsrc));
        MeFreeThumbnailData(t0);
        ASSERT_TRUE(qvtest::DecodeJpegBgr(tb, 1, &tw2, &th2, &tgot));
        int tow = 0, toh = 0;
        const Bytes twant = Transform(tsrc, tw, th, a, f, &tow, &toh);
        ASSERT_EQ(tw2, tow);
        EXPECT_LE(qvtest::Compare(tgot, twant).mean, 12.0);
      }
    }
  }
}

TEST(RotateFlip, CodesArgumentsAndTheMissingTransformer) {
  qvtest::FileApi api;
  const Bytes file = JpegWithExif(48, 32, 24, 16);
  qvtest::Transformer() = qvtest::TransformerLog{};
  qvtest::MemStream in(file);
  qvtest::OutStream out;
  ASSERT_EQ(MdFileRotateFlip(api.cm(), in.s, out.s, 90, 1), 0u);
  // A clockwise quarter turn followed by a left-right mirror just swaps rows and columns: output
  // (x, y) is source (y, x). The rectangle table above has the same meaning for code 6.
  EXPECT_EQ(qvtest::Transformer().code, 6);
  struct {
    MInt32 angle, flip;
  } refused[] = {{0, 0}, {45, 0}, {90, 4}, {-90, 1}};
  // In turn: nothing to do, an angle that is no multiple of 90, a flip above 3, and a negative
  // angle, which is not wrapped round to 270.
  for (const auto &r : refused)
    EXPECT_EQ(MdFileRotateFlip(api.cm(), in.s, out.s, r.angle, r.flip), 2u);
  // Without a transformer: 2, both streams where they were.
  qvtest::FileApi bare(true, false);
  qvtest::MemStream in2(file);
  qvtest::OutStream out2;
  // Positions other than 0 make a rewind visible, which would otherwise look the same as a
  // restored position.
  MStreamSeek(in2.s, MSTREAM_SEEK_BEGIN, 11);
  MStreamWrite(out2.s, "abc", 3);
  EXPECT_EQ(MdFileRotateFlip(bare.cm(), in2.s, out2.s, 90, 0), 2u);
  EXPECT_EQ(MStreamTell(in2.s), 11);
  EXPECT_EQ(MStreamTell(out2.s), 3);
  qvtest::MemStream png(qvtest::EncodePng(4, 4, 2, 8, Bytes(48)));
  EXPECT_EQ(MdFileRotateFlip(api.cm(), png.s, out.s, 90, 0), 2u);
}

TEST(RotateFlip, IndexIntervalGetsItsOldValueBack) {
  const Bytes file = JpegWithExif(48, 32, 24, 16);
  struct {
    bool set;
    MUInt32 before, after;
  } cases[] = {{true, 7, 7}, {false, 0, 0}};
  for (const auto &c : cases) {
    // Each case gets a fresh FileApi, so the 7 set in the first cannot show up in the case that
    // sets nothing.
    qvtest::FileApi api;
    if (c.set) QVCM_SetGlobalData(api.cm(), MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &c.before, 4);
    qvtest::MemStream in(file);
    qvtest::OutStream out;
    ASSERT_EQ(MdFileRotateFlip(api.cm(), in.s, out.s, 180, 0), 0u);
    // 99 is neither expected result, so a read that stores nothing is noticed.
    MUInt32 v = 99;
    QVCM_GetGlobalData(api.cm(), MCODEC_GLOBAL_JPG_INDEX_INTERVAL, &v, 4);
    EXPECT_EQ(v, c.after);
  }
}

TEST(RotateFlip, PathForm) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  WriteFile(dir / "in.jpg", JpegWithExif(40, 24, 24, 16));
  WriteFile(dir / "out.jpg", Bytes{'o', 'l', 'd'});
  ASSERT_EQ(
      MdFileRotateFlip2(api.cm(), (dir / "in.jpg").c_str(), (dir / "out.jpg").c_str(), 270, 0), 0u);
  int w = 0, h = 0;
  Bytes px;
  ASSERT_TRUE(qvtest::DecodeJpegBgr(qvtest::ReadFile(dir / "out.jpg"), 1, &w, &h, &px));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 40);
  qvtest::FileApi bare(true, false);
  EXPECT_EQ(
      MdFileRotateFlip2(bare.cm(), (dir / "in.jpg").c_str(), (dir / "out.jpg").c_str(), 90, 0), 2u);
  EXPECT_EQ(w, 24);  // the output of the failed turn never replaced the file
  ASSERT_TRUE(qvtest::DecodeJpegBgr(qvtest::ReadFile(dir / "out.jpg"), 1, &w, &h, &px));
  EXPECT_EQ(h, 40);
  // A missing source gives 2 here, where MdFileResize gives 0x1008.
  EXPECT_EQ(MdFileRotateFlip2(api.cm(), (dir / "none.jpg").c_str(), (dir / "o.jpg").c_str(), 90, 0),
            2u);
}

TEST(StreamResize, FortyLinesInThreeSteps) {
  qvtest::FileApi api;
  qvtest::MemStream in(Jpeg(160, 80));
  qvtest::OutStream out;
  MInt32 w = 60, h = 40;
  MdStreamResizeHandle *handle = nullptr;
  ASSERT_EQ(MdStreamResize_Init(api.cm(), in.s, out.s, &w, &h, &handle), 0u);
  // 0 means there is more to do. The end is reported by 0x80002, so a caller must not take each
  // value other than 0 for a failure.
  const MRESULT steps[] = {0, 0, 0x80002};
  for (MRESULT s : steps) EXPECT_EQ(MdStreamResize_DoStep(handle), s);
  EXPECT_EQ(MdStreamResize_End(handle), 0u);
  EXPECT_EQ(MdStreamResize_End(nullptr), 2u);
  int gw = 0, gh = 0;
  Bytes got;
  ASSERT_TRUE(qvtest::DecodeJpegBgr(out.bytes(), 1, &gw, &gh, &got));
  EXPECT_EQ(gw, 60);
  EXPECT_EQ(gh, 40);
  qvtest::MemStream png(qvtest::EncodePng(4, 4, 2, 8, Bytes(48)));
  EXPECT_EQ(MdStreamResize_Init(api.cm(), png.s, out.s, &w, &h, &handle), 3u);
  // The variable still held the handle already ended above, so the null shows that a failing Init
  // clears it and leaves nothing to end twice.
  EXPECT_EQ(handle, nullptr);
  MInt32 zero = 0;
  EXPECT_EQ(MdStreamResize_Init(api.cm(), in.s, out.s, &zero, &h, &handle), 2u);
  // Without sizes: the image's.
  ASSERT_EQ(MdStreamResize_Init(api.cm(), in.s, out.s, nullptr, nullptr, &handle), 0u);
  MRESULT r = 0;
  int n = 0;
  while ((r = MdStreamResize_DoStep(handle)) == 0) ++n;
  EXPECT_EQ(r, 0x80002u);
  // The loop counts only the steps that returned 0. The 80 lines of the source take those four and
  // a fifth that returns 0x80002.
  EXPECT_EQ(n, 4);
  MdStreamResize_End(handle);
}

TEST(CopyStream, CopiesAndStopsWhenNothingMoves) {
  qvtest::TempDir dir;
  const Bytes data = qvtest::Pattern(50, 40, 3);
  WriteFile(dir / "src", data);
  qvtest::MemStream src(data);
  qvtest::OutStream out;
  ASSERT_EQ(MdUtilCopyStream(src.s, out.s), 0u);
  EXPECT_EQ(out.bytes(), data);
  // A null output is accepted and gives 0, while a null source, at the end of this test, gives 2.
  EXPECT_EQ(MdUtilCopyStream(src.s, nullptr), 0u);
  // A source that can only be written reads nothing; an output that can only be read takes
  // nothing.
  MStream writeOnly = MStreamOpenFromFileS((dir / "src").c_str(), MSTREAM_MODE_APPEND);
  ASSERT_NE(writeOnly, nullptr);
  // The codes tell the sides apart: 0x1006 when the source yields nothing, 0x1007 when the output
  // takes nothing.
  EXPECT_EQ(MdUtilCopyStream(writeOnly, out.s), 0x1006u);
  MStreamClose(writeOnly);
  MStream readOnly = MStreamOpenFromFileS((dir / "src").c_str(), 1);
  EXPECT_EQ(MdUtilCopyStream(src.s, readOnly), 0x1007u);
  MStreamClose(readOnly);
  EXPECT_EQ(MdUtilCopyStream(nullptr, out.s), 2u);
}

TEST(Reencode, FailingEachAllocationLeaksNothing) {
  qvtest::FileApi api;
  const Bytes file = JpegWithExif(40, 24, 24, 16);
  // Variants 0 and 1 turn by 90 and 180, and variant 2 runs the band-wise resize. At 40 x 24 the
  // turns take the decoding route.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    const int runs = qvtest::FailEachAllocation([&] {
      qvtest::MemStream in(file);
      qvtest::OutStream out;
      // The streams are made inside the lambda, so their own allocations can be the ones that
      // fail.
      if (out.s == nullptr) return false;
      if (variant < 2)
        return MdFileRotateFlip(api.cm(), in.s, out.s, variant == 0 ? 90 : 180, 0) == 0;
      MInt32 w = 20, h = 12;
      MdStreamResizeHandle *h2 = nullptr;
      if (MdStreamResize_Init(api.cm(), in.s, out.s, &w, &h, &h2) != 0) {
        // A failed Init must leave no handle, because this path returns without calling End.
        // EXPECT is used since ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(h2, nullptr);
        return false;
      }
      MRESULT r = 0;
      while ((r = MdStreamResize_DoStep(h2)) == 0) {
      }
      // A failing step also leaves the loop, with some other code, and End still has to release
      // the handle. Only 0x80002 counts as a completed run.
      MdStreamResize_End(h2);
      return r == 0x80002;
    });
    EXPECT_GT(runs, 2);
  }
}

}  // namespace
