// Step-wise and line-wise JPEG decoding: intermediate sizes and step counts, results equal to a
// plain load, chroma offset tables against a model, and bands equal to one call.
#include <gtest/gtest.h>

#include "imaging/mdutils_load_internal.h"
#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvpostprocess.h"

namespace {

using qvtest::Bitmap;
using qvtest::Bytes;

// Drives the step loader and the line decoder with generated JPEGs and compares their pixels with
// a plain MdBitmapLoad, a model or a single call. RunSteps takes a load through start, its steps
// and end for one of the three entry points chosen here, and notes the loader's state on the way.
// Two tests make allocations fail one by one to run the cleanup paths. Lossy or resampled results
// are compared within limits, not for equality.
enum Start { kPlain, kEx, kTables };

// Only start is meaningful when the load was refused; the other fields then keep their defaults.
struct StepRun {
  MRESULT start = 0;
  MInt32 steps = 0;
  MdLoadStepState state{};
};

// Starts, records the state, steps through and ends.
StepRun RunSteps(MHandle cm, const Bytes &file, MBITMAP *target, Start kind, MInt32 scale,
                 MInt32 resize, MBool dither, const MInt32 *u = nullptr,
                 const MInt32 *v = nullptr) {
  StepRun run;
  qvtest::MemStream s(file);
  MdLoadStepHandle *h = nullptr;
  switch (kind) {
    case kPlain:
      run.start =
          MdBitmapLoadStart(cm, s.s, MIMG_FILETYPE_JPEG, target, scale, resize, &h, &run.steps);
      break;
    case kEx:
      run.start = MdBitmapLoadStartEx(cm, s.s, MIMG_FILETYPE_JPEG, target, scale, resize, &h,
                                      &run.steps, dither);
      break;
    case kTables:
      run.start = MdBitmapLoadStartExWithUVOffsetTable(cm, s.s, MIMG_FILETYPE_JPEG, target, scale,
                                                       resize, &h, &run.steps, dither, u, v);
      break;
  }
  // A refused start must leave no handle behind, so there is nothing to end.
  if (run.start != 0) {
    EXPECT_EQ(h, nullptr);
    return run;
  }
  // Read before the first step, while the handle is valid and next is still 0.
  run.state = MdLoadStepGetState(h);
  for (MInt32 i = 0; i < run.steps; ++i) EXPECT_EQ(MdBitmapLoadDoStep(h), 0u) << i;
  // The announced number of steps must cover exactly the lines of the decoded bitmap, not those of
  // the target.
  EXPECT_EQ(MdLoadStepGetState(h).next, run.state.decodeH);
  // With an intermediate bitmap the target gets its pixels only here, so callers compare after
  // this returns.
  EXPECT_EQ(MdBitmapLoadEnd(h), 0u);
  return run;
}

// The reference result: the bitmap starts without pixels and gets them from the load.
Bytes Plain(MHandle cm, const Bytes &file, MUInt32 id, int w, int h) {
  qvtest::MemStream s(file);
  Bitmap b(id, w, h);
  EXPECT_EQ(MdBitmapLoad(cm, s.s, 0, &b.b), 0u);
  return qvtest::ToBgr(b.b);
}

TEST(StepLoad, IntermediateSizesAndStepCounts) {
  qvtest::FileApi api;
  const Bytes big = qvtest::JpegWithThumb(1600, 1200, 0, 0);
  struct {
    Start kind;
    int tw, th;
    MInt32 scale;
    // Size of the bitmap the bands are decoded into, which may be larger than the target.
    int dw, dh;
    bool inter;
    // Decoded height over 16, rounded up: 112 lines give 7, 75 give 5 and 637 give 40.
    MInt32 steps;
  } cases[] = {
      {kPlain, 200, 150, 8, 200, 150, true, 10},  // 1600 / 8 is not twice 200: the target's size
      {kPlain, 100, 75, 8, 150, 112, true, 7},    // 200 x 150 is twice the target
      {kEx, 100, 75, 8, 100, 75, false, 5},
      {kEx, 130, 100, 8, 130, 100, false, 7},    // the last band has 4 lines
      {kPlain, 100, 75, 1, 850, 637, true, 40},  // scale 1: the full image is far larger
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " kind " << c.kind);
    Bitmap t(QVCOLOR_RGB888, c.tw, c.th, true);
    // Resize mode 2 is one of the conditions for the reduced intermediate size. At scale 1 it
    // gives (1600 + 100) / 2 = 850 by (1200 + 75) / 2 = 637.
    const StepRun run = RunSteps(api.cm(), big, &t.b, c.kind, c.scale, 2, MFALSE);
    ASSERT_EQ(run.start, 0u);
    EXPECT_EQ(run.state.decodeW, c.dw);
    EXPECT_EQ(run.state.decodeH, c.dh);
    EXPECT_EQ(run.state.intermediate, c.inter);
    EXPECT_EQ(run.steps, c.steps);
    // The result equals a plain load into the same target.
    const qvtest::Diff d =
        qvtest::Compare(qvtest::ToBgr(t.b), Plain(api.cm(), big, QVCOLOR_RGB888, c.tw, c.th));
    // A result that was resampled a second time at the end gets wider limits than one decoded at
    // its final size.
    EXPECT_LE(d.mean, c.inter && c.dw != c.tw ? 2.0 : 0.5);
    EXPECT_LE(d.max, c.inter && c.dw != c.tw ? 24 : 4);
  }
}

TEST(StepLoad, RefusedStarts) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(64, 48, 0, 0);
  // 192 bytes are 8 x 8 pixels of 3 bytes.
  const Bytes png = qvtest::EncodePng(8, 8, 2, 8, Bytes(192));
  Bitmap t(QVCOLOR_RGB888, 16, 16, true), empty(QVCOLOR_RGB888, 16, 16);
  struct {
    MUInt32 type;
    MBITMAP *target;
    MInt32 scale, resize;
    MRESULT result;
  } cases[] = {{MIMG_FILETYPE_PNG, nullptr, 3, 9, 3},
               {MIMG_FILETYPE_JPEG, &t.b, 3, 2, 2},
               {MIMG_FILETYPE_JPEG, &t.b, 2, 3, 2},
               {MIMG_FILETYPE_JPEG, nullptr, 2, 2, 2},
               {MIMG_FILETYPE_JPEG, &empty.b, 2, 2, 2}};
  // The three entry points share their checks and so must agree on each case.
  for (const auto &c : cases) {
    qvtest::MemStream s(jpeg);
    MdLoadStepHandle *h = reinterpret_cast<MdLoadStepHandle *>(1);
    MInt32 steps = 0;
    EXPECT_EQ(MdBitmapLoadStart(api.cm(), s.s, c.type, c.target, c.scale, c.resize, &h, &steps),
              c.result);
    EXPECT_EQ(
        MdBitmapLoadStartEx(api.cm(), s.s, c.type, c.target, c.scale, c.resize, &h, &steps, 1),
        c.result);
    EXPECT_EQ(MdBitmapLoadStartExWithUVOffsetTable(api.cm(), s.s, c.type, c.target, c.scale,
                                                   c.resize, &h, &steps, 1, nullptr, nullptr),
              c.result);
  }
  // A step without a handle is an error, while ending without one is allowed.
  EXPECT_EQ(MdBitmapLoadDoStep(nullptr), 2u);
  EXPECT_EQ(MdBitmapLoadEnd(nullptr), 0u);
  // A stream the JPEG decoder cannot open: 3.
  qvtest::MemStream s(png);
  MdLoadStepHandle *h = nullptr;
  MInt32 steps = 0;
  // The type says JPEG but the data is PNG, so this fails only after the handle was allocated; the
  // caller must still get null.
  EXPECT_NE(MdBitmapLoadStart(api.cm(), s.s, MIMG_FILETYPE_JPEG, &t.b, 2, 2, &h, &steps), 0u);
  EXPECT_EQ(h, nullptr);
}

TEST(StepLoad, DitheringTakesStripsOnlyFor565) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(96, 64, 0, 0);
  struct {
    MUInt32 id;
    bool strip;
  } cases[] = {{QVCOLOR_RGB888, false}, {QVCOLOR_RGB565, true}, {QVCOLOR_BGR565, true}};
  for (const auto &c : cases) {
    Bitmap t(c.id, 48, 32, true);
    // Asks for scale 8, which the loader halves to 2, since 96 / 4 = 24 is narrower than 48.
    const StepRun run = RunSteps(api.cm(), jpeg, &t.b, kEx, 8, 2, MTRUE);
    ASSERT_EQ(run.start, 0u);
    EXPECT_EQ(run.state.strip, c.strip) << std::hex << c.id;
    const qvtest::Diff d = qvtest::Compare(qvtest::ToBgr(t.b), Plain(api.cm(), jpeg, c.id, 48, 32));
    EXPECT_LE(d.mean, 3.0);  // dithered against truncated
  }
  // MdBitmapLoadEx takes the same way for a 5-6-5 bitmap with pixels.
  Bitmap t(QVCOLOR_RGB565, 48, 32, true), u(QVCOLOR_RGB565, 48, 32, true),
      none(QVCOLOR_RGB565, 48, 32);
  qvtest::MemStream s(jpeg);
  ASSERT_EQ(MdBitmapLoadEx(api.cm(), s.s, 0, &t.b, MTRUE), 0u);
  ASSERT_EQ(RunSteps(api.cm(), jpeg, &u.b, kEx, 8, 2, MTRUE).start, 0u);
  // Equal byte for byte, unlike the comparison with the plain load, because both results come from
  // the same dithered steps.
  EXPECT_EQ(qvtest::ToBgr(t.b), qvtest::ToBgr(u.b));
  // The dithered way needs a bitmap that already has pixels.
  EXPECT_EQ(MdBitmapLoadEx(api.cm(), s.s, 0, &none.b, MTRUE), 2u);
}

TEST(StepLoad, OffsetTablesAgainstAModel) {
  qvtest::FileApi api;
  const int w = 64, h = 48;
  const Bytes jpeg = qvtest::JpegWithThumb(w, h, 0, 0, 7);
  MInt32 tu[256], tv[256];
  for (int i = 0; i < 256; ++i) {
    // Shifts chroma up for bright luma and down for dark, so a wrong luma index shows in the
    // result.
    tu[i] = i > 128 ? 40 : -25;
    // Beyond the range of a byte in both directions: odd luma always ends at 255 and even luma at
    // 0.
    tv[i] = (i & 1) ? 300 : -300;  // clamped at both ends
  }
  struct {
    const MInt32 *u, *v;
  } cases[] = {{tu, tv}, {tu, nullptr}, {nullptr, tv}};
  // A null table must leave its own plane alone while the other plane still moves.
  for (const auto &c : cases) {
    // Model: the YUV decode, each chroma sample moved by the table entry of the luma sample at
    // its top-left, clamped, then the library's dithered conversion.
    Bitmap yuv(QVCOLOR_YCBCR420P, w, h);
    qvtest::MemStream s(jpeg);
    ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &yuv.b), 0u);
    for (int k = 1; k < 3; ++k) {
      const MInt32 *t = k == 1 ? c.u : c.v;
      if (t == nullptr) continue;
      // One chroma row for two luma rows and one column for two, so chroma (x, y / 2) takes its
      // offset from luma (2x, y).
      for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w / 2; ++x) {
          MByte &p = yuv.b.plane[k][size_t(y / 2) * yuv.b.pitch[k] + x];
          p = MByte(qvtest::Clamp8(p + t[yuv.b.plane[0][size_t(y) * yuv.b.pitch[0] + x * 2]]));
        }
    }
    Bitmap model(QVCOLOR_RGB565, w, h, true);
    MImageInfo dst{QVCOLOR_RGB565, w, h, nullptr}, src{QVCOLOR_YCBCR420P, w, h, nullptr};
    MPPParam param{};
    // The same settings StartCore uses for its strips, so that only the offsets are under test.
    param.dwResampleMode = 2;
    param.dwBlockMode = 0x100;
    param.dwDither = 1;
    MPPHandle pp = nullptr;
    ASSERT_EQ(MPPCreate(&dst, &src, &param, &pp), 0u);
    // Converts in bands of 16 rows like the loader. The YUV bitmap is complete here, so its planes
    // are passed as they are.
    for (int y = 0; y < h; y += 16) {
      const MRECT band{0, y, w, y + 16 < h ? y + 16 : h};
      ASSERT_EQ(MPProcess(pp, model.b.plane, &band, model.b.pitch, yuv.b.plane, yuv.b.pitch), 0u);
    }
    MPPDestroy(pp);
    Bitmap t(QVCOLOR_RGB565, w, h, true), plain(QVCOLOR_RGB565, w, h, true);
    ASSERT_EQ(RunSteps(api.cm(), jpeg, &t.b, kTables, 8, 2, MTRUE, c.u, c.v).start, 0u);
    ASSERT_EQ(RunSteps(api.cm(), jpeg, &plain.b, kEx, 8, 2, MTRUE).start, 0u);
    const Bytes got = qvtest::ToBgr(t.b);
    // Checked from both sides: near the model, and clearly away from a load without tables, which
    // would be missed if the tables were ignored.
    EXPECT_LE(qvtest::Compare(got, qvtest::ToBgr(model.b)).mean, 2.0);
    EXPECT_GE(qvtest::Compare(got, qvtest::ToBgr(plain.b)).mean, 6.0);
  }
}

TEST(StepLoad, EndResamplesWhenOneSideDiffers) {
  // A 16 x 1200 image into 1 x 75 at scale 8: the reduced 2 x 150 is twice the target, the
  // intermediate is 1 x 112: only its height differs from the target's.
  qvtest::FileApi api;
  const Bytes tall = qvtest::JpegWithThumb(16, 1200, 0, 0);
  Bitmap t(QVCOLOR_RGB888, 1, 75, true);
  // Width and height must both be compared at the end: a check of the width alone would copy the
  // first 75 of 112 rows instead of scaling.
  const StepRun run = RunSteps(api.cm(), tall, &t.b, kPlain, 8, 2, MFALSE);
  ASSERT_EQ(run.start, 0u);
  EXPECT_EQ(run.state.decodeW, 1);
  EXPECT_EQ(run.state.decodeH, 112);
  EXPECT_LE(qvtest::Compare(qvtest::ToBgr(t.b), Plain(api.cm(), tall, QVCOLOR_RGB888, 1, 75)).mean,
            3.0);
}

// 64 x 48 at scale 2 is 32 x 24, the target's own size, so the load ends in the plane-by-plane
// copy and not in a resample.
TEST(StepLoad, EndCopiesEveryPlane) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(64, 48, 0, 0, 3);
  Bitmap t(QVCOLOR_YUV420P, 32, 24, true);
  // Clears the target so that a chroma plane left out of the copy would stay at 0 and be noticed.
  t.Fill(0);
  ASSERT_EQ(RunSteps(api.cm(), jpeg, &t.b, kPlain, 2, 2, MFALSE).start, 0u);
  qvtest::MemStream s(jpeg);
  Bitmap p(QVCOLOR_YUV420P, 32, 24);
  ASSERT_EQ(MdBitmapLoad(api.cm(), s.s, 0, &p.b), 0u);
  // Only chroma is compared; for 32 x 24 in 4:2:0 each of these planes is 16 x 12.
  for (int k = 1; k < 3; ++k) {
    for (int y = 0; y < 12; ++y) {
      const Bytes a(t.b.plane[k] + y * t.b.pitch[k], t.b.plane[k] + y * t.b.pitch[k] + 16);
      const Bytes b(p.b.plane[k] + y * p.b.pitch[k], p.b.plane[k] + y * p.b.pitch[k] + 16);
      EXPECT_LE(qvtest::Compare(a, b).max, 2) << "plane " << k << " row " << y;
    }
  }
}

TEST(StepLoad, FailingEachAllocationLeaksNothing) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(128, 96, 0, 0);
  // An all-zero table changes no pixels but still makes the loader allocate its table block.
  MInt32 table[256] = {};
  for (Start kind : {kPlain, kEx, kTables}) {
    SCOPED_TRACE(kind);
    // A 5-6-5 target makes the two dithered starts allocate the strip and the post-processor as
    // well.
    Bitmap t(QVCOLOR_RGB565, 40, 30, true);
    const int runs = qvtest::FailEachAllocation([&] {
      qvtest::MemStream s(jpeg);
      MdLoadStepHandle *h = nullptr;
      MInt32 steps = 0;
      MRESULT r = kind == kPlain ? MdBitmapLoadStart(api.cm(), s.s, 2, &t.b, 4, 2, &h, &steps)
                  : kind == kEx  ? MdBitmapLoadStartEx(api.cm(), s.s, 2, &t.b, 4, 2, &h, &steps, 1)
                                : MdBitmapLoadStartExWithUVOffsetTable(api.cm(), s.s, 2, &t.b, 4, 2,
                                                                       &h, &steps, 1, table, table);
      if (r != 0) {
        EXPECT_EQ(h, nullptr);
        return false;
      }
      for (MInt32 i = 0; i < steps && r == 0; ++i) r = MdBitmapLoadDoStep(h);
      // Called only after success: a failed step has already freed the handle, and ending it again
      // would free it twice.
      if (r == 0) MdBitmapLoadEnd(h);
      return r == 0;
    });
    EXPECT_GT(runs, 2);
  }
}

TEST(LineDecoder, BandsEqualOneCall) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(120, 90, 0, 0);
  const MSIZE size{60, 45};
  qvtest::MemStream s(jpeg);
  // A position other than 0, so that its return after the destroy can be told from a plain rewind.
  MStreamSeek(s.s, MSTREAM_SEEK_BEGIN, 5);
  MdDecoderHandle *h = nullptr;
  ASSERT_EQ(MdDecoder_Create(api.cm(), s.s, 0, &size, QVCOLOR_RGB888, &h), 0u);
  Bitmap band(QVCOLOR_RGB888, 60, 16, true), wrong(QVCOLOR_RGB888, 59, 16, true),
      other(QVCOLOR_BGR888, 60, 16, true);
  // The two refused bands must not use up lines; the three good ones that follow still cover the
  // whole image.
  EXPECT_EQ(MdDecoder_Scanlines(h, &wrong.b), 2u);
  EXPECT_EQ(MdDecoder_Scanlines(h, &other.b), 2u);
  Bytes bands;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(MdDecoder_Scanlines(h, &band.b), 0u);
    const Bytes b = qvtest::ToBgr(band.b);
    // 45 lines come as 16, 16 and 13, so only 13 rows of the last band are taken.
    bands.insert(bands.end(), b.begin(), b.begin() + (i < 2 ? 16 : 13) * 60 * 3);
  }
  EXPECT_EQ(MdDecoder_Scanlines(h, &band.b), 2u);  // all lines delivered
  EXPECT_EQ(MdDecoder_Destroy(h), 0u);
  // Creating the decoder rewound the stream, and destroying it must put the position back.
  EXPECT_EQ(MStreamTell(s.s), 5);
  Bitmap whole(QVCOLOR_RGB888, 60, 45, true);
  ASSERT_EQ(MdDecoder_Create(api.cm(), s.s, MIMG_FILETYPE_JPEG, &size, QVCOLOR_RGB888, &h), 0u);
  // A bitmap as high as the output takes all lines in one call, which gives the reference for the
  // bands.
  ASSERT_EQ(MdDecoder_Scanlines(h, &whole.b), 0u);
  MdDecoder_Destroy(h);
  EXPECT_LE(qvtest::Compare(bands, qvtest::ToBgr(whole.b)).max, 1);
  // Without a size: the image's.
  ASSERT_EQ(MdDecoder_Create(api.cm(), s.s, 0, nullptr, QVCOLOR_RGB888, &h), 0u);
  Bitmap full(QVCOLOR_RGB888, 120, 90, true);
  // The decoder must have taken 120 x 90 from the image, or this width would be refused.
  EXPECT_EQ(MdDecoder_Scanlines(h, &full.b), 0u);
  MdDecoder_Destroy(h);
  EXPECT_EQ(MdDecoder_Destroy(nullptr), 0u);
  qvtest::MemStream png(qvtest::EncodePng(4, 4, 2, 8, Bytes(48)));
  // Detection succeeds with type 0 but finds PNG. h still holds the address of the destroyed
  // decoder, so the null check below shows that it was cleared.
  EXPECT_EQ(MdDecoder_Create(api.cm(), png.s, 0, &size, QVCOLOR_RGB888, &h), 2u);
  EXPECT_EQ(h, nullptr);
  // Colour format 0 is refused before the stream is looked at.
  EXPECT_EQ(MdDecoder_Create(api.cm(), s.s, 0, &size, 0, &h), 2u);
}

TEST(LineDecoder, FailingEachAllocationLeaksNothing) {
  qvtest::FileApi api;
  const Bytes jpeg = qvtest::JpegWithThumb(64, 48, 0, 0);
  const MSIZE size{32, 24};
  Bitmap band(QVCOLOR_RGB888, 32, 24, true);
  const int runs = qvtest::FailEachAllocation([&] {
    qvtest::MemStream s(jpeg);
    MdDecoderHandle *h = nullptr;
    if (MdDecoder_Create(api.cm(), s.s, 0, &size, QVCOLOR_RGB888, &h) != 0) {
      EXPECT_EQ(h, nullptr);
      return false;
    }
    const MRESULT r = MdDecoder_Scanlines(h, &band.b);
    // Unlike the step loader, a failed call leaves the handle alive, so it is destroyed in both
    // cases.
    MdDecoder_Destroy(h);
    return r == 0;
  });
  EXPECT_GT(runs, 2);
}

}  // namespace
