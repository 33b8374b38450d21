// Decoder search and creation: candidates by type and priority (one table of cases over fake
// components), the plug-in registry's decoders tried in priority order, the decoder fallback of
// the image information, the in-memory decoder's regions and bands, ICO and GIF frames through
// the codec, and clean-up when allocations fail (also with a static pool as codec memory).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "imaging/codec_internal.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "test_decoders.h"

namespace {

using qvtest::Bytes;

// ---- fake components ------------------------------------------------------------------------

struct FakeDecoder {
  MDWord classId;
  MDWord sub;
  MDWord priority;
  MRESULT create, init;
};
// Each Fake keeps a pointer into this vector and CreateFake reads it by index, so it must be
// filled before the search and stay unchanged while a codec on a fake is alive.
std::vector<FakeDecoder> g_decoders;
std::vector<MDWord> g_tried;

// The codec sees just the MDecoder at the start, and the callbacks cast that pointer back to Fake,
// so head has to stay the first member. head.vt points at the table inside the same object, hence
// a Fake must not be copied or moved.
struct Fake {
  MDecoder head;
  MDecoderVTable table;
  const FakeDecoder *desc;
};
MRESULT s_FInit(MDecoder *d, MStream) {
  Fake *f = reinterpret_cast<Fake *>(d);
  // Recorded before the result is returned, so decoders whose Init fails count as tried too.
  g_tried.push_back(f->desc->classId);
  return f->desc->init;
}
MRESULT s_FDestroy(MDecoder *d) {
  delete reinterpret_cast<Fake *>(d);
  return 0;
}
MRESULT s_FType(MDecoder *d, MUInt32 *id) {
  *id = reinterpret_cast<Fake *>(d)->desc->classId;
  return 0;
}
MRESULT s_FVersion(MDecoder *, MInt32 *, MInt32 *, MInt32 *, MChar *, MInt32) {
  return 0;
}
// Answers with a pair of integers and copies at most eight bytes, so a four-byte query gets the
// first one alone: the BGR format ID for the native format, 0 for the palette size, 8 for other
// properties.
MRESULT s_FGet(MDecoder *, MUInt32 id, MVoid *buf, MInt32 size) {
  MInt32 v[2] = {id == MCODEC_PROP_NATIVE_FORMAT ? MInt32(QVOLDCOLOR_B8G8R8) : 8, 8};
  if (id == MCODEC_PROP_PALETTE_SIZE) v[0] = 0;
  memcpy(buf, v, size_t(size <= 8 ? size : 8));
  return 0;
}
MRESULT s_FSet(MDecoder *, MUInt32, MVoid *, MInt32) {
  return 2;
}
MRESULT s_FDec(MDecoder *, MByte **, MInt32 *, MInt32 *, MInt32 *) {
  return 0;
}
// A create function gets no user data, so the slot in g_decoders is compiled in as the template
// argument, which gives each slot its own function to register.
template <int kIndex>
MRESULT CreateFake(MHandle cm, MVoid **out) {
  const FakeDecoder &s = g_decoders[kIndex];
  if (s.create != 0) return s.create;
  Fake *f = new Fake{};
  f->desc = &s;
  f->table = MDecoderVTable{s_FInit, s_FDestroy, s_FType, s_FVersion, s_FGet,
                            s_FSet,  s_FDec,     nullptr, nullptr};
  f->head.vt = &f->table;
  f->head.hQvcm = cm;
  *out = f;
  return 0;
}
const QVCM_CreateFunc kCreators[] = {CreateFake<0>, CreateFake<1>, CreateFake<2>,  CreateFake<3>,
                                     CreateFake<4>, CreateFake<5>, CreateFake<6>,  CreateFake<7>,
                                     CreateFake<8>, CreateFake<9>, CreateFake<10>, CreateFake<11>};

struct SearchCase {
  const char *name;
  std::vector<FakeDecoder> descs;
  MUInt32 fileType;
  std::vector<MUInt32> excluded;
  MRESULT result;
  MDWord chosen;
  std::vector<MDWord> tried;
};

TEST(CodecSearch, Cases) {
  const MDWord B = 0x8200A000;  // fake class IDs ascend from here
  const MUInt32 bmp = MIMG_FILETYPE_BMP;
  auto ten = [&](int n, MDWord priority) {
    std::vector<FakeDecoder> v;
    for (int i = 0; i < n; ++i) v.push_back({B + MDWord(i), 1, priority, 0, 3});
    return v;
  };
  // In the second row B + 1 has priority 5 and goes first, its Init fails with 3, and B then
  // succeeds: result 0, tried {B + 1, B}. A failing create behaves differently: its code 4 comes
  // straight back although B could still serve. If each Init fails, the code of the last one tried
  // is returned, here 0x1006 from B. Excluding both matches gives 2, whereas a lack of matching
  // sub types gives MCODEC_ERR_NO_COMPONENT.
  std::vector<SearchCase> cases = {
      {"higher priority first", {{B, 1, 3, 0, 0}, {B + 1, 1, 5, 0, 0}}, bmp, {}, 0, B + 1, {B + 1}},
      {"init failure tries the next",
       {{B, 1, 3, 0, 0}, {B + 1, 1, 5, 0, 3}},
       bmp,
       {},
       0,
       B,
       {B + 1, B}},
      {"creation failure ends it", {{B, 1, 3, 0, 0}, {B + 1, 1, 5, 4, 0}}, bmp, {}, 4, 0, {}},
      {"last init failure returned",
       {{B, 1, 3, 0, 0x1006}, {B + 1, 1, 5, 0, 3}},
       bmp,
       {},
       0x1006,
       0,
       {B + 1, B}},
      {"equal priorities: reverse enumeration",
       {{B, 1, 3, 0, 3}, {B + 1, 1, 3, 0, 3}, {B + 2, 1, 3, 0, 3}},
       bmp,
       {},
       3,
       0,
       {B + 2, B + 1, B}},
      {"any sub type matches", {{B, 0xFFFF, 3, 0, 0}}, bmp, {}, 0, B, {B}},
      {"other sub type does not", {{B, 2, 3, 0, 0}}, bmp, {}, MCODEC_ERR_NO_COMPONENT, 0, {}},
      {"all excluded", {{B, 1, 3, 0, 0}, {B + 1, 1, 5, 0, 0}}, bmp, {B, B + 1}, 2, 0, {}},
      {"one excluded", {{B, 1, 3, 0, 0}, {B + 1, 1, 5, 0, 0}}, bmp, {B + 1}, 0, B, {B}},
      {"eleven: the first ten only", ten(11, 3), bmp, {}, 3, 0, {}},
      {"unknown type", {{B, 1, 3, 0, 0}}, 0x40000, {}, 3, 0, {}},
  };
  // Index 9 is the row with eleven decoders, so a row inserted before it shifts this index. B to B
  // + 10 are registered, the search keeps the first ten, and equal priorities run backwards: tried
  // must be B + 9 down to B, without B + 10.
  cases[9].tried.clear();
  for (int i = 9; i >= 0; --i) cases[9].tried.push_back(B + MDWord(i));
  const Bytes file = qvtest::MakeBmp(2, 2, 24, 40, Bytes(16));
  for (const SearchCase &c : cases) {
    // This replaces the entries that earlier fakes pointed to, which works because the previous
    // round has destroyed its codec.
    g_decoders = c.descs;
    g_tried.clear();
    qvtest::CodecManager m(false);
    for (size_t i = 0; i < g_decoders.size(); ++i) {
      QVCM_RegisterEx(m.cm, g_decoders[i].classId, MCODEC_MAINTYPE_DECODER, g_decoders[i].sub,
                      g_decoders[i].priority, kCreators[i]);
    }
    qvtest::MemStream ms(file);
    MCodec *codec = nullptr;
    const MRESULT r = MCodec_CreateDecoderEx(m.cm, ms.s, c.fileType, 0, c.excluded.data(),
                                             MInt32(c.excluded.size()), &codec);
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_EQ(g_tried, c.tried) << c.name;
    if (codec != nullptr) {
      EXPECT_EQ(codec->classId, c.chosen) << c.name;
      MCodec_Destroy(codec);
    }
  }
}

TEST(CodecSearch, LibraryDecodersByType) {
  qvtest::CodecManager m;
  qvtest::JpegOpts j;
  struct C {
    Bytes file;
    MRESULT result;
    MUInt32 classId;
  } cases[] = {{qvtest::EncodePng(3, 2, 2, 8, Bytes(18)), 0, MCODEC_CLASS_PNG_DECODER},
               {qvtest::EncodeJpeg(j), 0, MCODEC_CLASS_JPEG_DECODER},
               {qvtest::MakeBmp(2, 2, 24, 40, Bytes(16)), 0, MCODEC_CLASS_BMP_DECODER},
               {qvtest::MakeGifSkeleton(2, 2, 1), MCODEC_ERR_NO_COMPONENT, 0},
               {Bytes(64, 0x5A), MCODEC_ERR_NO_COMPONENT, 0}};
  // CodecOn gets no file type here, so the expected class has to follow from the bytes. The GIF
  // ends like the 0x5A filler because this manager has no decoder for it; the ICO and GIF test
  // registers extra ones.
  for (const C &c : cases) {
    qvtest::CodecOn d(m.cm, c.file);
    EXPECT_EQ(d.created, c.result);
    if (d.codec != nullptr) {
      EXPECT_EQ(d.codec->classId, c.classId);
    }
  }
  // DecodeCreate: a named class is the only candidate.
  qvtest::MemStream ms(qvtest::MakeBmp(2, 2, 24, 40, Bytes(16)));
  MCodec *codec = nullptr;
  // The stream holds a BMP, but naming the PNG class rules out a fall-back to another decoder, so
  // this fails with 3 and codec stays null. Class 0 below names none, and the search succeeds on
  // the same stream.
  EXPECT_EQ(MCodec_DecodeCreate(m.cm, ms.s, MCODEC_CLASS_PNG_DECODER, &codec), 3u);
  EXPECT_EQ(codec, nullptr);
  ASSERT_EQ(MCodec_DecodeCreate(m.cm, ms.s, 0, &codec), 0u);
  MCodec_Destroy(codec);
  EXPECT_EQ(MCodec_CreateDecoderEx(nullptr, ms.s, 0, 0, nullptr, 0, &codec), 2u);
  EXPECT_EQ(MCodec_Destroy(nullptr), 2u);
}

TEST(CodecSearch, QuickSortOrder) {
  std::mt19937 rng(4);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + int(rng() % 10);
    QVCMComponentInfo rec[10];
    for (int i = 0; i < n; ++i) rec[i] = {MDWord(i), 0, 0, MDWord(rng() % 4)};
    DoQuickSort(rec, 0, n - 1);
    for (int i = 1; i < n; ++i) ASSERT_LE(rec[i - 1].dwPriority, rec[i].dwPriority);
  }
  // Equal priorities must keep their order. The sort is ascending while the search starts with the
  // highest priority, which is why Cases expects ties in reverse order of registration.
  QVCMComponentInfo same[4] = {{1, 0, 0, 3}, {2, 0, 0, 3}, {3, 0, 0, 3}, {4, 0, 0, 3}};
  DoQuickSort(same, 0, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i].dwClassID, MDWord(i + 1));
}

// Input for the test plug-in: four magic bytes, width and height as 16-bit values, then the pixels
// without row padding. For w = 4, h = 3 that is 8 + 36 = 44 bytes, with the pixels at offset 8.
Bytes RawFile(int w, int h) {
  Bytes b = {'Q', 'V', 'R', 'W'};
  qvtest::Le16(b, uint32_t(w));
  qvtest::Le16(b, uint32_t(h));
  for (int i = 0; i < w * h * 3; ++i) b.push_back(uint8_t(i * 7));
  return b;
}

TEST(CodecSearch, RegistryPlugInsInPriorityOrder) {
  const std::string ini =
      std::string(testing::TempDir()) + "qvui_codec_registry_" + std::to_string(getpid()) + ".ini";
  // Section names are class IDs in decimal: 2164322560 is 0x8100F100. SUB_TYPE 65535 is the 0xFFFF
  // that matches any sub type. The stream is a temporary, so the file is flushed and closed at the
  // end of this statement, before a manager is given its path.
  std::ofstream(ini) << "[2164269055]\nMAIN_TYPE=16777216\nSUB_TYPE=65535\nPRIORITY=4\npath="
                     << QVUI_IMAGING_TEST_PLUGIN
                     << "\n[2164322560]\nMAIN_TYPE=16777216\nSUB_TYPE=65535\nPRIORITY=6\npath="
                     << QVUI_IMAGING_TEST_PLUGIN << "\n";
  for (int w : {4, 5}) {
    qvtest::CodecManager m;
    ASSERT_EQ(QVCM_SetDynComponentRegPath(m.cm, ini.c_str()), 0u);
    const Bytes raw = RawFile(w, 3);
    {
      qvtest::MemStream ms(raw);
      MCodec *codec = nullptr;
      ASSERT_EQ(MCodec_CreateDecoderEx(m.cm, ms.s, 0, 0x55, nullptr, 0, &codec), 0u) << w;
      // Priority 6 takes even widths; the multi-format class (4) the rest, opened by type.
      EXPECT_EQ(codec->classId, w % 2 == 0 ? 0x8100F100u : MCODEC_CLASS_MULTI_DECODER);
      if (w % 2 == 1) {
        MInt32 v = 0;
        ASSERT_EQ(MCodec_GetProp(codec, 0x7001, &v, 4), 0u);
        EXPECT_EQ(v, 0x10055);
      }
      Bytes lines;
      MInt32 fmt = QVOLDCOLOR_B8G8R8;
      ASSERT_EQ(MCodec_SetProp(codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
      ASSERT_EQ(qvtest::DecodeLines(codec, w, 3, 3, &lines), 0u);
      EXPECT_EQ(Bytes(lines.begin(), lines.end()), Bytes(raw.begin() + 8, raw.end()));
      MCodec_Destroy(codec);
    }
    // No magic matches: the image information asks the decoders.
    qvtest::MemStream ms(raw);
    // Starting at 3 instead of 0 gives the last check of the loop its point: the position must
    // return to where the caller had it, not to the beginning.
    MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, 3);
    MUInt32 type = 0;
    MSIZE size{};
    MInt32 kind = 0, depth = 0;
    ASSERT_EQ(MImgGetFileInfo(m.cm, ms.s, &type, &size, &kind, &depth), 0u);
    EXPECT_EQ(type, MIMG_FILETYPE_BY_DECODER);
    EXPECT_EQ(kind, MIMG_KIND_OTHER);
    EXPECT_EQ(size.width, w);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(MStreamTell(ms.s), 3);
  }
  std::remove(ini.c_str());
}

// ---- the in-memory decoder --------------------------------------------------------------------

TEST(MBitmapComponent, RegionsAndBands) {
  qvtest::CodecManager m(false);
  MVoid *o = nullptr;
  ASSERT_EQ(MDecoder_MBitmapCreate(m.cm, &o), 0u);
  MDecoder *d = static_cast<MDecoder *>(o);
  MBITMAP bm{};
  bm.colorId = QVCOLOR_RGB888;
  bm.width = 100;
  bm.height = 400;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  // Marks each row with its number modulo 256 in the first byte. Rows 150 to 249, read back later,
  // stay below the wrap and are distinct.
  for (int y = 0; y < 400; ++y) bm.plane[0][y * bm.pitch[0]] = MByte(y);
  ASSERT_EQ(d->vt->Init(d, reinterpret_cast<MStream>(&bm)), 0u);
  const MRECT bad[] = {{0, 0, 101, 10}, {10, 0, 10, 5}, {-1, 0, 5, 5}, {0, 7, 5, 7}};
  for (MRECT r : bad) EXPECT_EQ(d->vt->SetProp(d, MCODEC_PROP_REGION, &r, sizeof(r)), 2u);
  MRECT got{};
  ASSERT_EQ(d->vt->GetProp(d, MCODEC_PROP_REGION, &got, sizeof(got)), 0u);
  EXPECT_EQ(got.right, 100);
  // Four bands of 100 lines: the region 150..249 comes from bands 1 and 2.
  MBITMAP bands[4];
  for (int k = 0; k < 4; ++k) {
    // The bands are views: each copies the description and points 100 rows further into the pixels
    // that bm owns. Band 1 starts at row 100, band 2 at row 200.
    bands[k] = bm;
    bands[k].height = 100;
    bands[k].plane[0] = bm.plane[0] + k * 100 * bm.pitch[0];
  }
  // Four bytes short of four bitmaps, so not a whole number of entries. The size expression of the
  // next call multiplies out to 0, which is refused as well.
  EXPECT_EQ(d->vt->SetProp(d, MCODEC_PROP_BANDS, bands, sizeof(MBITMAP) * 4 - 4), 2u);
  EXPECT_EQ(d->vt->SetProp(d, MCODEC_PROP_BANDS, bands, 0x7FFFFFFF / MInt32(sizeof(MBITMAP)) * 0),
            2u);
  ASSERT_EQ(d->vt->SetProp(d, MCODEC_PROP_BANDS, bands, sizeof(bands)), 0u);
  MRECT r{0, 150, 100, 250};
  ASSERT_EQ(d->vt->SetProp(d, MCODEC_PROP_REGION, &r, sizeof(r)), 0u);
  Bytes out(size_t(300) * 100);
  MByte *p[3] = {out.data(), nullptr, nullptr};
  MInt32 pitch[3] = {300, 0, 0};
  MInt32 first = 0, lines = 0;
  ASSERT_EQ(d->vt->DecScanlines(d, p, pitch, &first, &lines), 0u);
  for (int y = 0; y < 100; ++y) EXPECT_EQ(out[size_t(y) * 300], MByte(150 + y)) << y;
  // More bands than lines, and regions below what three bands of 133 lines cover, are refused.
  MBITMAP many[2] = {bm, bm};
  many[0].height = many[1].height = 200;
  MBITMAP small = bm;
  small.height = 1;
  MVoid *o2 = nullptr;
  ASSERT_EQ(MDecoder_MBitmapCreate(m.cm, &o2), 0u);
  MDecoder *d2 = static_cast<MDecoder *>(o2);
  ASSERT_EQ(d2->vt->Init(d2, reinterpret_cast<MStream>(&small)), 0u);
  EXPECT_EQ(d2->vt->SetProp(d2, MCODEC_PROP_BANDS, many, sizeof(many)), 2u);
  d2->vt->Destroy(d2);
  MBITMAP three[3] = {bands[0], bands[1], bands[2]};
  for (MBITMAP &b : three) b.height = 133;
  ASSERT_EQ(d->vt->SetProp(d, MCODEC_PROP_BANDS, three, sizeof(three)), 0u);
  // Three bands of 133 lines cover rows 0 to 398, so row 399 of this region has no band.
  MRECT below{0, 390, 100, 400};
  EXPECT_EQ(d->vt->SetProp(d, MCODEC_PROP_REGION, &below, sizeof(below)), 2u);
  d->vt->Destroy(d);
  MdBitmapFree(&bm);
}

// ---- ICO and GIF frames through the codec -----------------------------------------------------

TEST(CodecTestDecoders, IcoMaskAndGifFramePalettes) {
  qvtest::CodecManager m;
  qvtest::RegisterTestDecoders(m.cm);
  const int w = 10, h = 2;
  Bytes px(size_t(w) * h * 3), mask(size_t(w) * h, 0);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 3);
  // Transparent pixels at both ends of row 0 and the start of row 1. Column 9 lies past the first
  // eight, so in a mask of one bit per pixel it falls into the second byte of its row.
  mask[0] = mask[9] = mask[10] = 1;
  qvtest::CodecOn ico(m.cm, qvtest::MakeIcoImage(w, h, 24, px, Bytes(), mask), MIMG_FILETYPE_ICO);
  ASSERT_EQ(ico.created, 0u);
  MInt32 fmt = QVOLDCOLOR_B8G8R8A8;
  ASSERT_EQ(MCodec_SetProp(ico.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
  Bytes out;
  ASSERT_EQ(qvtest::DecodeLines(ico.codec, w, h, 4, &out), 0u);
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(out[4 * i + 3], mask[size_t(i)] ? 0 : 255) << i;
    EXPECT_EQ(out[4 * i], px[3 * size_t(i)]) << i;
  }

  // Two frames: the second has its own palette and a transparent index.
  qvtest::GifFrame a, b;
  a.w = b.w = 3;
  a.h = b.h = 1;
  a.indices = {0, 1, 2};
  b.indices = {1, 0, 1};
  b.palette = {9, 8, 7, 6, 5, 4};
  b.transparent = 0;
  // Palettes are written as RGB and the output is BGR: index 0 of the shared palette, 10, 20, 30,
  // comes out as 30, 20, 10.
  const Bytes gif = qvtest::MakeGif(3, 1, {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 12, 13}, {a, b});
  qvtest::CodecOn g(m.cm, gif, MIMG_FILETYPE_GIF);
  ASSERT_EQ(g.created, 0u);
  fmt = QVOLDCOLOR_B8G8R8;
  ASSERT_EQ(MCodec_SetProp(g.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
  MByte rec[MCODEC_FRAME_INFO_BYTES];
  // The frame information is read before each decode, and the second such pair of calls delivers
  // the second frame.
  ASSERT_EQ(MCodec_GetProp(g.codec, MCODEC_PROP_FRAME_INFO, rec, sizeof(rec)), 0u);
  ASSERT_EQ(qvtest::DecodeLines(g.codec, 3, 1, 3, &out), 0u);
  EXPECT_EQ(out, (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70}));
  ASSERT_EQ(MCodec_GetProp(g.codec, MCODEC_PROP_FRAME_INFO, rec, sizeof(rec)), 0u);
  ASSERT_EQ(qvtest::DecodeLines(g.codec, 3, 1, 3, &out), 0u);
  // Index 0 is transparent (white without alpha output), index 1 is (6, 5, 4) of the frame.
  EXPECT_EQ(out, (Bytes{4, 5, 6, 255, 255, 255, 4, 5, 6}));
}

// ---- clean-up
// ------------------------------------------------------------------------------------

TEST(CodecCleanUp, EveryAllocationFailureLeavesNothing) {
  qvtest::CodecManager m;
  qvtest::JpegOpts j;
  j.width = 40;
  j.height = 30;
  const Bytes files[] = {qvtest::MakeBmp(4, 3, 8, 40, Bytes(12, 1), Bytes(1024, 7)),
                         qvtest::EncodePng(5, 4, 3, 8, Bytes(20, 1), false, Bytes(768, 3)),
                         qvtest::EncodeJpeg(j)};
  for (const Bytes &file : files) {
    // Round n makes the nth allocation fail. The loop ends in the first round whose n exceeds the
    // number of allocations made: if a full run needs 12, rounds 1 to 12 each lose one, and round
    // 13 runs undisturbed and must succeed.
    for (int n = 1;; ++n) {
      qvtest::MemStream ms(file);
      MCodec *codec = nullptr;
      QvTestFailAllocation(n);
      MRESULT r = MCodec_CreateDecoderEx(m.cm, ms.s, 0, 0, nullptr, 0, &codec);
      MInt32 fmt = QVOLDCOLOR_B8G8R8;
      if (r == 0) r = MCodec_SetProp(codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
      MInt32 size[2] = {0, 0};
      if (r == 0) r = MCodec_GetProp(codec, MCODEC_PROP_SIZE, size, 8);
      Bytes out(size_t(size[0] > 0 ? size[0] : 1) * (size[1] > 0 ? size[1] : 1) * 3 + 64);
      if (r == 0) {
        MByte *p[3] = {out.data(), nullptr, nullptr};
        MInt32 pitch[3] = {size[0] * 3, 0, 0};
        MInt32 first = 0, lines = size[1];
        r = MCodec_DecodeScanlines(codec, p, pitch, &first, &lines);
      }
      // Read before the hook is switched off and before Destroy, so the number covers creation to
      // decoding.
      const MInt32 count = QvTestAllocationCount();
      QvTestFailAllocation(0);
      MCodec_Destroy(codec);
      if (n > count) {
        EXPECT_EQ(r, 0u);
        break;
      }
    }
  }
}

TEST(CodecCleanUp, StaticPoolIsEmptyAfterDestroy) {
  static MByte buffer[1 << 20];
  MHandle pool = MMemMgrCreate(buffer, sizeof(buffer));
  ASSERT_NE(pool, nullptr);
  // The largest block of the pool.
  auto largest = [&]() {
    // Bisection by trial allocation: lo is 0 or a size that fitted, hi the buffer size or one that
    // did not. A block that fits is freed at once, so probing does not use up the pool. The search
    // stops when the two are at most 64 apart.
    MDWord lo = 0, hi = sizeof(buffer);
    while (lo + 64 < hi) {
      const MDWord mid = (lo + hi) / 2;
      MVoid *p = MMemAllocStatic(pool, mid);
      if (p != nullptr) {
        MMemFreeStatic(pool, p);
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  const MDWord empty = largest();
  {
    // The manager works on the pool, so this block ends its life before the final measurement and
    // before the pool is destroyed.
    qvtest::CodecManager m;
    ASSERT_EQ(QVCM_SetGlobalData(m.cm, QVCM_GLOBAL_MEMCONTEXT, &pool, QVCM_GLOBAL_PTR_SIZE), 0u);
    qvtest::JpegOpts j;
    struct F {
      Bytes file;
      int w, h;
    } files[] = {{qvtest::EncodeJpeg(j), j.width, j.height},
                 {qvtest::MakeBmp(4, 3, 8, 40, Bytes(12, 1), Bytes(1024, 3)), 4, 3}};
    for (const F &f : files) {
      qvtest::CodecOn d(m.cm, f.file);
      ASSERT_EQ(d.created, 0u);
      MInt32 fmt = QVOLDCOLOR_B8G8R8;
      ASSERT_EQ(MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
      Bytes out;
      // The line pitch is rounded up to a multiple of 4: width 4 gives 12 bytes and stays 12,
      // width 5 would turn 15 into 16.
      ASSERT_EQ(qvtest::DecodeLines(d.codec, f.w, f.h, 3, &out, ((f.w * 3 + 3) / 4) * 4), 0u);
      EXPECT_LT(largest(), empty);  // the codec's memory is in the pool
    }
  }
  EXPECT_EQ(largest(), empty);
  MMemMgrDestroy(pool);
}

}  // namespace
