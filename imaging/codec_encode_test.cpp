// Encoding through the codec factory: creation by file type, the direct, 1-bit and converting
// paths (strips of 32 lines), and the MIEnc handle's properties.
#include <gtest/gtest.h>

#include "md_file_support.h"
#include "qvui/qvcolor.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"

namespace {

using qvtest::Bytes;
using qvtest::EncoderLog;

// A manager whose only JPEG encoder is the recording one.
struct Recording {
  qvtest::CodecManager m{false};
  EncoderLog log;
  // Tests that keep accept at 0 expect the encoder to take whatever format it is offered; a
  // non-zero value names the one format it settles on.
  explicit Recording(MUInt32 accept = 0, MUInt32 sub = MCODEC_SUBTYPE_JPEG) {
    log.accept = accept;
    // The component finds its log through this global pointer, so it is set before any encoder can
    // be created and cleared in the destructor, before log itself goes away.
    qvtest::RecordingEncoder() = &log;
    QVCM_RegisterEx(m.cm, qvtest::kTestRecordingEncoderClass, MCODEC_MAINTYPE_ENCODER, sub, 3,
                    qvtest::TestRecordingEncoderCreate);
  }
  ~Recording() { qvtest::RecordingEncoder() = nullptr; }
  MCodec *Create(MInt32 w, MInt32 h, MUInt32 format, MRESULT *r = nullptr) {
    // The 100, 100 pair ends up in the reserved fields that the encoder sees at initialisation.
    MCodecEncodeParam p{out.s, w, h, format, {100, 100}};
    MCodec *c = nullptr;
    const MRESULT got = MCodec_EncodeCreate(m.cm, &p, MIMG_FILETYPE_JPEG, 0, &c);
    if (r != nullptr) *r = got;
    return c;
  }
  qvtest::OutStream out;
};

TEST(CodecEncode, CreationWithoutAnEncoderLeavesNoHandle) {
  qvtest::CodecManager m;  // decoders only
  qvtest::OutStream out;
  struct {
    MUInt32 type;
    // A known type without a registered encoder gives 0x80000, while a type the factory does not
    // know gives 3.
    MRESULT result;
  } cases[] = {{MIMG_FILETYPE_JPEG, 0x80000}, {0x40000000u, 3}, {0, 3}};
  for (const auto &c : cases) {
    MCodecEncodeParam p{out.s, 8, 8, QVOLDCOLOR_B8G8R8, {100, 100}};
    // Starts as a non-null dummy, so that the null check below proves that the failing call itself
    // cleared the handle.
    MCodec *codec = reinterpret_cast<MCodec *>(1);
    EXPECT_EQ(MCodec_EncodeCreate(m.cm, &p, c.type, 0, &codec), c.result) << c.type;
    EXPECT_EQ(codec, nullptr) << c.type;
    MIEncHandle *h = reinterpret_cast<MIEncHandle *>(1);
    EXPECT_EQ(MIEnc_Create(m.cm, out.s, c.type, 8, 8, QVCOLOR_RGB888, &h), c.result);
    EXPECT_EQ(h, nullptr);
  }
  MIEncHandle *h = nullptr;
  // The Ex variant answers 3 for the same JPEG request that gives 0x80000 above.
  EXPECT_EQ(MIEnc_CreateEx(m.cm, out.s, MIMG_FILETYPE_JPEG, 8, 8, QVCOLOR_RGB888, &h), 3u);
  MCodecEncodeParam zero{out.s, 0, 8, QVOLDCOLOR_B8G8R8, {0, 0}};
  MCodec *codec = nullptr;
  // The empty width is reported as 2 and not as 0x80000, so the size check comes before the search
  // for an encoder.
  EXPECT_EQ(MCodec_EncodeCreate(m.cm, &zero, MIMG_FILETYPE_JPEG, 0, &codec), 2u);
}

TEST(CodecEncode, FailedInitDestroysTheComponent) {
  Recording rec;
  rec.log.failInit = 0x1007;
  MRESULT r = 0;
  EXPECT_EQ(rec.Create(8, 8, QVOLDCOLOR_B8G8R8, &r), nullptr);
  EXPECT_EQ(r, 0x1007u);
  // The component was created before its initialisation failed, so the factory must destroy it
  // exactly once, as the caller gets no handle to do so.
  EXPECT_EQ(rec.log.destroys, 1);
}

TEST(CodecEncode, CreationTellsTheEncoderTheFormatAndWritesBackWhatItTakes) {
  Recording rec(QVOLDCOLOR_R8G8B8);
  MCodecEncodeParam p{rec.out.s, 8, 4, QVOLDCOLOR_B8G8R8, {7, 9}};
  MCodec *c = nullptr;
  ASSERT_EQ(MCodec_EncodeCreate(rec.m.cm, &p, MIMG_FILETYPE_JPEG, 0, &c), 0u);
  // The parameter block is both input and output: B8G8R8 goes in, and the encoder's own R8G8B8
  // comes back.
  EXPECT_EQ(p.format, MUInt32(QVOLDCOLOR_R8G8B8));
  EXPECT_EQ(rec.log.init.width, 8);
  EXPECT_EQ(rec.log.init.reserved[1], 9);
  ASSERT_GE(rec.log.offered.size(), 1u);
  // The caller's format is the first one offered, before the factory falls back to what the
  // encoder takes.
  EXPECT_EQ(rec.log.offered[0], MUInt32(QVOLDCOLOR_B8G8R8));
  MCodec_Destroy(c);
}

TEST(CodecEncode, OneBitLinesFromTwentyFourBits) {
  // Weighted sum 77, 151, 29 against half the range; the caller's pitch is honoured.
  struct {
    // Blue, green, red. The weights add up to 257, so grey 128 gives 32896 and sets the bit, while
    // grey 127 gives 32639 and does not. Blue with red gives 106 * 255 = 27030, also below half.
    MByte px[3];
    int bit;
  } cases[] = {{{128, 128, 128}, 1}, {{127, 127, 127}, 0}, {{0, 255, 255}, 1},
               {{255, 0, 255}, 0},   {{255, 255, 0}, 1},   {{0, 0, 0}, 0}};
  const int n = int(sizeof(cases) / sizeof(cases[0]));
  for (MUInt32 oneBit : {QVOLDCOLOR_INDEX1, QVOLDCOLOR_GRAY1}) {
    Recording rec(oneBit);
    MCodec *c = rec.Create(n, 40, QVOLDCOLOR_B8G8R8);
    ASSERT_NE(c, nullptr);
    MInt32 fmt = QVOLDCOLOR_B8G8R8;
    // Creation settled on the encoder's one-bit format; this states that the lines handed in are
    // still 24-bit, so they have to be converted.
    ASSERT_EQ(MCodec_SetProp(c, MCODEC_PROP_ENCODER_INPUT, &fmt, 4), 0u);
    const int pitch = n * 3 + 13;  // longer than the packed line
    // The filler is bright. If lines were read at the packed 18 bytes instead of the real pitch of
    // 31, the second line would start in filler and come out with white pixels.
    Bytes src(size_t(pitch) * 40, 0xEE);
    for (int y = 0; y < 40; ++y)
      for (int i = 0; i < n; ++i) memcpy(&src[size_t(y) * pitch + i * 3], cases[i].px, 3);
    MByte *planes[3] = {src.data(), nullptr, nullptr};
    MInt32 pitches[3] = {pitch, 0, 0}, lines = 40;
    ASSERT_EQ(MCodec_EncodeScanlines(c, planes, pitches, &lines), 0u);
    EXPECT_EQ(rec.log.strips, (std::vector<MInt32>{32, 8}));
    // Six one-bit pixels fit in one byte, and the line is padded to four.
    EXPECT_EQ(rec.log.pitches[0], 4);
    ASSERT_EQ(rec.log.lines.size(), 40u);
    int want = 0;
    // The leftmost pixel is the highest bit, so the six cases 1, 0, 1, 0, 1, 0 make 0xA8.
    for (int i = 0; i < n; ++i) want |= cases[i].bit << (7 - i);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(rec.log.lines[size_t(y)], want) << y;
    MCodec_Destroy(c);
  }
}

TEST(CodecEncode, ConvertingPathHandsOverStripsOf32) {
  struct {
    // The last strip carries the remainder: 100 lines are three strips of 32 and one of 4, and an
    // exact 32 must not be followed by an empty strip.
    int lines;
    std::vector<MInt32> strips;
  } cases[] = {{100, {32, 32, 32, 4}}, {32, {32}}, {1, {1}}, {65, {32, 32, 1}}};
  for (const auto &k : cases) {
    Recording rec(QVOLDCOLOR_R8G8B8);
    const int w = 5;
    MCodec *c = rec.Create(w, k.lines, QVOLDCOLOR_B8G8R8);
    ASSERT_NE(c, nullptr);
    MInt32 fmt = QVOLDCOLOR_B8G8R8;
    ASSERT_EQ(MCodec_SetProp(c, MCODEC_PROP_ENCODER_INPUT, &fmt, 4), 0u);
    const Bytes src = qvtest::Pattern(w, k.lines, 3);
    MByte *planes[3] = {const_cast<MByte *>(src.data()), nullptr, nullptr};
    MInt32 pitches[3] = {w * 3, 0, 0}, lines = k.lines;
    ASSERT_EQ(MCodec_EncodeScanlines(c, planes, pitches, &lines), 0u);
    // The line count is passed by pointer and must still report the full height after the work was
    // split.
    EXPECT_EQ(lines, k.lines);
    EXPECT_EQ(rec.log.strips, k.strips) << k.lines;
    // Blue, green, red in; red, green, blue out, line for line.
    ASSERT_EQ(rec.log.lines.size(), src.size());
    for (size_t i = 0; i < src.size(); i += 3) {
      EXPECT_EQ(rec.log.lines[i], src[i + 2]);
      EXPECT_EQ(rec.log.lines[i + 2], src[i]);
    }
    MCodec_Destroy(c);
  }
}

TEST(CodecEncode, SameFormatGoesStraightToTheEncoder) {
  Recording rec;
  MCodec *c = rec.Create(4, 50, QVOLDCOLOR_B8G8R8);
  ASSERT_NE(c, nullptr);
  Bytes src = qvtest::Pattern(4, 50, 3);
  MByte *planes[3] = {src.data(), nullptr, nullptr};
  MInt32 pitches[3] = {12, 0, 0}, lines = 50;
  ASSERT_EQ(MCodec_EncodeScanlines(c, planes, pitches, &lines), 0u);
  // Without conversion there is no strip buffer to fill, so all 50 lines arrive in one call and at
  // the caller's bytes unchanged.
  EXPECT_EQ(rec.log.strips, (std::vector<MInt32>{50}));
  EXPECT_EQ(rec.log.lines, src);
  // This call takes no line count; the height given at creation supplies the 50.
  ASSERT_EQ(MCodec_EncodeData(c, src.data(), 12), 0u);
  EXPECT_EQ(rec.log.strips.back(), 50);
  MCodec_Destroy(c);
}

TEST(CodecEncode, ComponentFailureEndsTheStrips) {
  Recording rec(QVOLDCOLOR_R8G8B8);
  rec.log.failLines = 0x1007;
  MCodec *c = rec.Create(4, 100, QVOLDCOLOR_B8G8R8);
  ASSERT_NE(c, nullptr);
  MInt32 fmt = QVOLDCOLOR_B8G8R8;
  MCodec_SetProp(c, MCODEC_PROP_ENCODER_INPUT, &fmt, 4);
  Bytes src(4 * 3 * 100);
  MByte *planes[3] = {src.data(), nullptr, nullptr};
  MInt32 pitches[3] = {12, 0, 0}, lines = 100;
  EXPECT_EQ(MCodec_EncodeScanlines(c, planes, pitches, &lines), 0x1007u);
  // The first strip of 32 fails, so the other 68 lines must never reach the encoder, and its error
  // code comes back as it is.
  EXPECT_EQ(rec.log.strips.size(), 1u);
  MCodec_Destroy(c);
}

TEST(MIEnc, Properties) {
  Recording rec;
  MIEncHandle *h = nullptr;
  ASSERT_EQ(MIEnc_Create(rec.m.cm, rec.out.s, MIMG_FILETYPE_JPEG, 6, 4, QVCOLOR_YUV420P, &h), 0u);
  EXPECT_EQ(rec.log.init.reserved[0], 100);
  // The pair is large enough for both sizes tried below, so a refusal comes from the size rule and
  // not from the buffer.
  MInt32 v = 0, pair[2] = {0, 0};
  struct {
    MUInt32 id;
    MInt32 size;
    MRESULT result;
  } gets[] = {{MCODEC_PROP_SIZE, 8, 0},
              {MCODEC_PROP_SIZE, 4, 2},
              {MCODEC_PROP_QUALITY, 4, 0},
              {MCODEC_PROP_QUALITY, 8, 2},
              {MCODEC_PROP_NATIVE_FORMAT, 4, 0}};
  for (const auto &g : gets) EXPECT_EQ(MIEnc_GetProp(h, g.id, pair, g.size), g.result) << g.id;
  ASSERT_EQ(MIEnc_GetProp(h, MCODEC_PROP_QUALITY, &v, 4), 0u);
  EXPECT_EQ(v, 80);
  v = 55;
  ASSERT_EQ(MIEnc_SetProp(h, MCODEC_PROP_QUALITY, &v, 4), 0u);
  EXPECT_EQ(rec.log.quality, 55);
  // Matrix bits: the four matrices only; a YUV format takes them.
  struct {
    // 0x4000 lies outside the matrix values and 0x1001 has a stray low bit. The accepted 0x1000
    // must stay last, because the native format read afterwards is expected to carry it.
    MInt32 v;
    MRESULT result;
  } matrices[] = {{0x4000, 2}, {0x1001, 2}, {0x3000, 0}, {0x1000, 0}};
  for (const auto &m : matrices) {
    v = m.v;
    EXPECT_EQ(MIEnc_SetProp(h, MCODEC_PROP_YUV_MATRIX, &v, 4), m.result) << std::hex << m.v;
  }
  ASSERT_EQ(MIEnc_GetProp(h, MCODEC_PROP_NATIVE_FORMAT, &v, 4), 0u);
  EXPECT_EQ(MUInt32(v), QVCOLOR_YUV420P | 0x1000u);
  MByte header[3] = {1, 2, 3};
  // An empty header block is refused, although the pointer is valid.
  EXPECT_EQ(MIEnc_SetProp(h, MCODEC_PROP_HEADER_BLOCK, header, 0), 2u);
  ASSERT_EQ(MIEnc_SetProp(h, MCODEC_PROP_HEADER_BLOCK, header, 3), 0u);
  EXPECT_EQ(rec.log.header, Bytes({1, 2, 3}));
  v = MInt32(QVCOLOR_RGB888);
  ASSERT_EQ(MIEnc_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &v, 4), 0u);
  // RGB888 describes the caller's lines only; the last format offered to the encoder is still
  // YUV420P.
  EXPECT_EQ(rec.log.offered.back(), MUInt32(QVOLDCOLOR_YUV420P));
  ASSERT_EQ(MIEnc_GetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &v, 4), 0u);
  EXPECT_EQ(MUInt32(v), QVCOLOR_RGB888);
  EXPECT_EQ(MIEnc_Destroy(h), 0u);
  EXPECT_EQ(MIEnc_Destroy(nullptr), 2u);
  EXPECT_EQ(MIEnc_SetProp(nullptr, MCODEC_PROP_QUALITY, &v, 4), 2u);
}

TEST(CodecEncode, FailingEachAllocationLeaksNothing) {
  Recording rec(QVOLDCOLOR_R8G8B8);
  // The lambda returns true only when creation and encoding both succeeded, which tells the helper
  // that this run met no failure.
  const int runs = qvtest::FailEachAllocation([&] {
    MIEncHandle *h = nullptr;
    const MRESULT r =
        MIEnc_Create(rec.m.cm, rec.out.s, MIMG_FILETYPE_JPEG, 40, 40, QVCOLOR_RGB888, &h);
    if (r != 0) {
      // A failed creation must leave no handle, so there is nothing to destroy on this path.
      EXPECT_EQ(h, nullptr);
      return false;
    }
    Bytes src = qvtest::Pattern(40, 40, 3);
    MByte *planes[3] = {src.data(), nullptr, nullptr};
    MInt32 pitches[3] = {120, 0, 0}, lines = 40;
    MInt32 fmt = MInt32(QVCOLOR_RGB888);
    MIEnc_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
    const MRESULT e = MIEnc_Scanlines(h, planes, pitches, &lines);
    // Destroyed before the result is returned, so that a failed encode releases the handle just
    // like a good one.
    MIEnc_Destroy(h);
    return e == 0;
  });
  // More than two runs shows that the failing allocations really were reached.
  EXPECT_GT(runs, 2);
}

}  // namespace
