// Bitmap saving: the quality rule, refused types, files that decode back, output files that
// replace their target only when complete, and the band rule of the encoder handle.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvmdutils.h"

namespace {

using qvtest::Bytes;

// Checks the save functions in two ways. Tests built on this fixture register a recording encoder
// and read from its log which properties, line counts, creations and destructions reached it. The
// others use a FileApi, save real files and decode them again or look at the folder. The log is
// reached through one global pointer that the constructor sets and the destructor clears, so only
// one fixture may be alive at a time.
struct Recording {
  qvtest::CodecManager m{false};
  qvtest::EncoderLog log;
  explicit Recording(MUInt32 sub) {
    qvtest::RecordingEncoder() = &log;
    // A GIF encoder is registered as well, so that a refused GIF is seen to come from the save
    // functions and not from a missing encoder.
    for (MUInt32 s : {sub, MUInt32(MCODEC_SUBTYPE_GIF)})
      QVCM_RegisterEx(m.cm, qvtest::kTestRecordingEncoderClass + s, MCODEC_MAINTYPE_ENCODER, s, 3,
                      qvtest::TestRecordingEncoderCreate);
  }
  // The log dies with the fixture, so the global pointer must not outlive it.
  ~Recording() { qvtest::RecordingEncoder() = nullptr; }
};

TEST(BitmapSave, QualityRule) {
  struct {
    MInt32 quality;
    MRESULT result;
    MInt32 seen;  // -1: the encoder was destroyed before any quality
  } cases[] = {{0, 0, 3},     {2, 0, 3},    {3, 0, 3},  {57, 0, 57},
               {100, 0, 100}, {101, 2, -1}, {-1, 2, -1}};
  qvtest::Bitmap b(QVCOLOR_RGB888, 8, 4, true);
  for (const auto &c : cases) {
    // A new fixture for each case makes the log start afresh.
    Recording rec(MCODEC_SUBTYPE_JPEG);
    qvtest::OutStream out;
    EXPECT_EQ(MdBitmapSaveEx(rec.m.cm, out.s, MIMG_FILETYPE_JPEG, &b.b, c.quality, QVCOLOR_RGB888),
              c.result)
        << c.quality;
    EXPECT_EQ(rec.log.quality, c.seen) << c.quality;
    // One creation and one destruction are expected for the refused qualities too, because
    // SaveCore checks the quality after creating the encoder.
    EXPECT_EQ(rec.log.inits, 1);
    EXPECT_EQ(rec.log.destroys, 1);
  }
}

TEST(BitmapSave, RefusedAndMissingTypes) {
  Recording rec(MCODEC_SUBTYPE_BMP);
  qvtest::OutStream out;
  qvtest::Bitmap b(QVCOLOR_RGB888, 8, 4, true);
  struct {
    MUInt32 type;
    MRESULT result;
    // Encoder creations per save call.
    int inits;
  } cases[] = {{MIMG_FILETYPE_GIF, 3, 0},
               {MIMG_FILETYPE_WBMP, 3, 0},
               {0, 2, 0},
               {MIMG_FILETYPE_PNG, 2, 0},  // no encoder: the search failure maps to 2
               {MIMG_FILETYPE_BMP, 0, 1}};
  for (const auto &c : cases) {
    // Only the creation count is reset; the switch and quality entries are read after the loop and
    // cover all cases together.
    rec.log.inits = 0;
    EXPECT_EQ(MdBitmapSave(rec.m.cm, out.s, c.type, &b.b), c.result) << c.type;
    EXPECT_EQ(MdBitmapSaveEx(rec.m.cm, out.s, c.type, &b.b, 90, b.b.colorId), c.result);
    // Doubled because each case is saved twice, once through each entry point.
    EXPECT_EQ(rec.log.inits, 2 * c.inits) << c.type;
  }
  EXPECT_EQ(rec.log.bmpSwitch, 1);
  // Still at -1, since no case saves a JPEG and the quality is set for that type alone.
  EXPECT_EQ(rec.log.quality, -1);
  EXPECT_EQ(MdBitmapSave(nullptr, out.s, MIMG_FILETYPE_BMP, &b.b), 2u);
  EXPECT_EQ(MdBitmapSave(rec.m.cm, nullptr, MIMG_FILETYPE_BMP, &b.b), 2u);
  EXPECT_EQ(MdBitmapSave(rec.m.cm, out.s, MIMG_FILETYPE_BMP, nullptr), 2u);
}

TEST(BitmapSave, SavedFilesDecodeBack) {
  qvtest::FileApi api;
  // Odd sizes bring in row padding: 37 pixels of 3 bytes are 111 bytes, stored as 112 in a BMP
  // row.
  const int w = 37, h = 21;
  struct {
    MUInt32 colorId;
    MUInt32 type;
    // Largest and mean difference allowed per sample; 0 demands an exact round trip.
    int maxDiff;
    double maxMean;
  } cases[] = {{QVCOLOR_RGB888, MIMG_FILETYPE_BMP, 0, 0},
               {QVCOLOR_RGB888, MIMG_FILETYPE_PNG, 0, 0},
               {QVCOLOR_ARGB8888, MIMG_FILETYPE_PNG, 0, 0},
               // 5-6-5 widens by a shift; the model replicates the top bits.
               {QVCOLOR_RGB565, MIMG_FILETYPE_BMP, 7, 4},
               {QVCOLOR_RGB888, MIMG_FILETYPE_JPEG, 12, 2},
               {QVCOLOR_YUV420P, MIMG_FILETYPE_JPEG, 12, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colorId << " type " << c.type);
    const bool lossy = c.type == MIMG_FILETYPE_JPEG;
    const Bytes px = lossy ? qvtest::SmoothPattern(w, h) : qvtest::Pattern(w, h, 3);
    qvtest::Bitmap src(c.colorId, w, h, true);
    qvtest::Bitmap rgb(QVCOLOR_RGB888, w, h, true);
    // The pattern is packed at w * 3 bytes a row while the bitmap has its own pitch, so rows are
    // copied one at a time.
    for (int y = 0; y < h; ++y)
      memcpy(rgb.b.plane[0] + y * rgb.b.pitch[0], &px[size_t(y) * w * 3], w * 3);
    ASSERT_EQ(MdBitmapColorConvert(api.cm(), &rgb.b, &src.b), 0u);
    // Taken after the conversion to c.colorId, so the loss of that conversion does not count
    // against the save.
    const Bytes want = qvtest::ToBgr(src.b);
    qvtest::OutStream out;
    ASSERT_EQ(MdBitmapSave(api.cm(), out.s, c.type, &src.b), 0u);
    const Bytes file = out.bytes();
    Bytes got;
    int gw = 0, gh = 0;
    if (c.type == MIMG_FILETYPE_JPEG) {
      ASSERT_TRUE(qvtest::DecodeJpegBgr(file, 1, &gw, &gh, &got));
    } else if (c.type == MIMG_FILETYPE_PNG) {
      Bytes bgra;
      ASSERT_TRUE(qvtest::ReadPngBgra(file, &gw, &gh, &bgra));
      // Drops the fourth byte, alpha, of each pixel to match the three-byte reference.
      for (size_t i = 0; i < bgra.size(); i += 4) got.insert(got.end(), &bgra[i], &bgra[i] + 3);
    } else {
      // 54 bytes are the 14-byte file header and the 40-byte info header; width and height sit at
      // offsets 18 and 22, low byte first.
      ASSERT_GT(file.size(), 54u);
      gw = file[18] | file[19] << 8;
      gh = file[22] | file[23] << 8;
      // Rounds a row up to a multiple of 4: 111 + 3 = 114, and clearing the low two bits gives
      // 112.
      const int row = (gw * 3 + 3) & ~3;
      // BMP rows are stored bottom up, so reading from the last one gives top-down order.
      for (int y = gh - 1; y >= 0; --y)
        got.insert(got.end(), &file[54 + size_t(y) * row], &file[54 + size_t(y) * row] + gw * 3);
    }
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    const qvtest::Diff d = qvtest::Compare(got, want);
    EXPECT_LE(d.max, c.maxDiff);
    EXPECT_LE(d.mean, c.maxMean);
  }
}

TEST(BitmapSave, PathFormsReplaceTheTargetOnlyWhenComplete) {
  qvtest::FileApi api;
  qvtest::TempDir dir;
  const std::string target = dir / "out.bmp";
  qvtest::Bitmap b(QVCOLOR_RGB888, 9, 5, true);
  b.Fill(0x40);
  {
    FILE *f = fopen(target.c_str(), "wb");
    fputs("old", f);
    fclose(f);
  }
  // GIF is refused, WBMP too, and a type without an encoder fails after the encoder search.
  for (MUInt32 type : {MUInt32(MIMG_FILETYPE_GIF), MUInt32(MIMG_FILETYPE_TIFF)}) {
    // Both types fail only after MdBitmapSaveEx2 has opened its output, so this covers an output
    // dropped without a commit.
    EXPECT_NE(MdBitmapSave2(api.cm(), target.c_str(), type, &b.b), 0u) << type;
    EXPECT_EQ(qvtest::ReadFile(target), Bytes({'o', 'l', 'd'}));
  }
  ASSERT_EQ(MdBitmapSaveEx2(api.cm(), target.c_str(), MIMG_FILETYPE_BMP, &b.b, 90, b.b.colorId),
            0u);
  const Bytes file = qvtest::ReadFile(target);
  ASSERT_GT(file.size(), 54u);
  EXPECT_EQ(file[0], 'B');
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing else was left in the folder.
  const std::string count = "ls -A '" + dir.path + "' | wc -l";
  // The -A option lists dot files too, so a leftover working file with a hidden name would be
  // counted.
  FILE *p = popen(count.c_str(), "r");
  int files = 0;
  ASSERT_EQ(fscanf(p, "%d", &files), 1);
  pclose(p);
  EXPECT_EQ(files, 1);
  // The folder does not exist, so opening the output fails and gives the file write error.
  EXPECT_EQ(MdBitmapSave2(api.cm(), (dir / "no/such/dir.bmp").c_str(), MIMG_FILETYPE_BMP, &b.b),
            0x1007u);
}

TEST(EncoderHandle, BandRule) {
  Recording rec(MCODEC_SUBTYPE_JPEG);
  qvtest::OutStream out;
  const MSIZE size{8, 100};
  MdEncoderHandle *h = nullptr;
  ASSERT_EQ(MdEncoder_Create(rec.m.cm, out.s, MIMG_FILETYPE_JPEG, &size, QVCOLOR_RGB888, &h), 0u);
  EXPECT_EQ(rec.log.quality, 85);
  // Two valid band heights, then a band of the wrong width and one of the wrong colour format.
  qvtest::Bitmap b16(QVCOLOR_RGB888, 8, 16, true), b10(QVCOLOR_RGB888, 8, 10, true);
  qvtest::Bitmap wide(QVCOLOR_RGB888, 9, 16, true), other(QVCOLOR_BGR888, 8, 16, true);
  struct {
    MBITMAP *band;
    MRESULT result;
  } steps[] = {{&b16.b, 0}, {&b10.b, 3}, {&wide.b, 2}, {&other.b, 2}, {&b16.b, 0}, {&b16.b, 0},
               {&b16.b, 0}, {&b16.b, 0}, {&b16.b, 0},  {&b10.b, 0},   {&b16.b, 2}};
  // The band of 10 is refused at row 16, as 26 is short of 100, but accepted at row 96. Refused
  // bands do not advance the row, so the six full ones reach 96; the final band finds no lines
  // left.
  for (const auto &s : steps) EXPECT_EQ(MdEncoder_Scanlines(h, s.band), s.result);
  // Six bands of 16, then the last 4 lines of the band of 10.
  EXPECT_EQ(rec.log.strips, (std::vector<MInt32>{16, 16, 16, 16, 16, 16, 4}));
  EXPECT_EQ(MdEncoder_Destroy(h), 0u);
  EXPECT_EQ(MdEncoder_Destroy(nullptr), 2u);
  struct {
    MUInt32 type;
    MRESULT result;
  } creates[] = {{MIMG_FILETYPE_PNG, 3}, {0, 2}, {MIMG_FILETYPE_BMP, 3}};
  for (const auto &c : creates) {
    // A non-null start value shows that a refused create really clears the handle.
    h = reinterpret_cast<MdEncoderHandle *>(1);
    EXPECT_EQ(MdEncoder_Create(rec.m.cm, out.s, c.type, &size, QVCOLOR_RGB888, &h), c.result);
    EXPECT_EQ(h, nullptr);
  }
}

TEST(EncoderHandle, FailingEachAllocationLeaksNothing) {
  qvtest::FileApi api;
  const MSIZE size{24, 20};
  // 20 lines are no multiple of 16, yet they reach the image's end and so pass as the last band.
  qvtest::Bitmap band(QVCOLOR_RGB888, 24, 20, true);
  const int runs = qvtest::FailEachAllocation([&] {
    qvtest::OutStream out;
    MdEncoderHandle *h = nullptr;
    if (MdEncoder_Create(api.cm(), out.s, MIMG_FILETYPE_JPEG, &size, QVCOLOR_RGB888, &h) != 0) {
      EXPECT_EQ(h, nullptr);
      return false;
    }
    const MRESULT r = MdEncoder_Scanlines(h, &band.b);
    // Runs whether or not the band was encoded, because a failed MdEncoder_Scanlines leaves the
    // handle with the caller.
    MdEncoder_Destroy(h);
    return r == 0;
  });
  EXPECT_GT(runs, 2);
}

}  // namespace
