// Zoom decoding against one post-processor call over the whole image decoded at the same scale:
// one call, strips walking down the image (counting the lines the component decodes, through a
// recording component wrapped around the JPEG component), and a split into regions, byte for
// byte; the set-up rules and the one-call rectangle decode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "codec_test_support.h"
#include "codecs/jpeg/jpg_test_util.h"
#include "imaging/codec_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvpostprocess.h"

namespace {

using qvtest::Bytes;

// Zoomer registers this class beside the manager's own JPEG component, under the same main type
// and subtype, so that a JPEG stream can be opened through the recorder.
constexpr MUInt32 kRecorderClass = 0x8100FF02u;

// A JPEG component that counts the lines its inner component decodes.
struct Recorder {
  // Must stay the first member: the callbacks receive a pointer to head and cast it back to
  // Recorder.
  MDecoder head;
  // Each recorder carries its own table and head.vt points into it, so a Recorder must not be
  // copied or moved once it is set up.
  MDecoderVTable table;
  MDecoder *inner;
  // Running totals over the recorder's life; nothing resets them, so a test that reads them needs
  // a fresh recorder.
  MInt32 lines, calls;
};
// The most recently created recorder that is still alive, which is how a test reaches the counters
// behind the codec handle.
Recorder *g_recorder = nullptr;

MDecoder *Inner(MDecoder *d) {
  return reinterpret_cast<Recorder *>(d)->inner;
}
MRESULT s_Init(MDecoder *d, MStream s) {
  return Inner(d)->vt->Init(Inner(d), s);
}
// The inner component goes first because the wrapper holds the only pointer to it here. The global
// is cleared only if it still names this recorder, so destroying an older one does not hide a
// newer one.
MRESULT s_Destroy(MDecoder *d) {
  Recorder *r = reinterpret_cast<Recorder *>(d);
  r->inner->vt->Destroy(r->inner);
  if (g_recorder == r) g_recorder = nullptr;
  delete r;
  return 0;
}
// Answers with the JPEG decoder's class instead of kRecorderClass, so code that looks at the class
// of the open component treats the recorder as the real decoder.
MRESULT s_Type(MDecoder *, MUInt32 *id) {
  *id = MCODEC_CLASS_JPEG_DECODER;
  return 0;
}
MRESULT s_Version(MDecoder *d, MInt32 *a, MInt32 *b, MInt32 *c, MChar *t, MInt32 n) {
  return Inner(d)->vt->GetVersionInfo(Inner(d), a, b, c, t, n);
}
MRESULT s_Get(MDecoder *d, MUInt32 id, MVoid *b, MInt32 n) {
  return Inner(d)->vt->GetProp(Inner(d), id, b, n);
}
MRESULT s_Set(MDecoder *d, MUInt32 id, MVoid *b, MInt32 n) {
  return Inner(d)->vt->SetProp(Inner(d), id, b, n);
}
// Adds the height of the region set on the inner component at the time of the call, before
// decoding. Lines decoded twice are therefore counted twice, which is what the strip test looks
// for.
MRESULT s_Dec(MDecoder *d, MByte **p, MInt32 *pitch, MInt32 *first, MInt32 *lines) {
  Recorder *r = reinterpret_cast<Recorder *>(d);
  MRECT region{};
  r->inner->vt->GetProp(r->inner, MCODEC_PROP_REGION, &region, sizeof(region));
  r->lines += region.bottom - region.top;
  r->calls++;
  return r->inner->vt->DecScanlines(r->inner, p, pitch, first, lines);
}
// The wrapper is freed and the inner component's error passed on if that component cannot be made;
// g_recorder changes only after success.
MRESULT CreateRecorder(MHandle cm, MVoid **out) {
  Recorder *r = new Recorder{};
  MVoid *inner = nullptr;
  const MRESULT res = MDecoder_XQP2Create(cm, &inner);
  if (res != 0) {
    delete r;
    return res;
  }
  r->inner = static_cast<MDecoder *>(inner);
  r->table =
      MDecoderVTable{s_Init, s_Destroy, s_Type, s_Version, s_Get, s_Set, s_Dec, nullptr, nullptr};
  r->head.vt = &r->table;
  r->head.hQvcm = cm;
  g_recorder = r;
  *out = r;
  return 0;
}

struct Out {
  MUInt32 old;  // output old colour ID
  MUInt32 id;   // its colour ID
  int bytes;
};

Bytes Photo(int w, int h) {
  jpgtest::EncOpts o;
  o.width = w;
  o.height = h;
  o.smooth = false;
  return jpgtest::Encode(o);
}

// The whole target from the whole image decoded at shift s, in one post-processor call.
Bytes Reference(const Bytes &file, int s, int tw, int th, const Out &o, MInt32 alg) {
  qvtest::CodecManager m;
  qvtest::CodecOn d(m.cm, file);
  EXPECT_EQ(d.created, 0u);
  MDecoder *c = d.codec->comp;
  MInt32 img[2];
  c->vt->GetProp(c, MCODEC_PROP_SIZE, img, 8);
  const int k = 1 << s;
  MRECT all{0, 0, img[0], img[1]};
  c->vt->SetProp(c, MCODEC_PROP_REGION, &all, sizeof(all));
  // The decoded size rounds up: 403 x 301 at shift 1 asks for 202 x 151.
  MInt32 size[2] = {(img[0] + k - 1) / k, (img[1] + k - 1) / k};
  EXPECT_EQ(c->vt->SetProp(c, MCODEC_PROP_OUTPUT_SIZE, size, 8), 0u);
  MInt32 sizes[3], pitches[3];
  c->vt->GetProp(c, MCODEC_PROP_BLOCK_SIZES, sizes, 12);
  c->vt->GetProp(c, MCODEC_PROP_BLOCK_PITCHES, pitches, 12);
  Bytes planes[3];
  MByte *p[3];
  for (int i = 0; i < 3; ++i) {
    // Plane sizes and pitches come from the component after the output size is set, since they
    // depend on the reduced picture.
    planes[i].assign(size_t(sizes[i]), 0);
    p[i] = planes[i].data();
  }
  MInt32 first = 0, lines = 0;
  EXPECT_EQ(c->vt->DecScanlines(c, p, pitches, &first, &lines), 0u);
  // The post-processor's source size rounds down instead, with a floor of 1: 403 x 301 at shift 1
  // is 201 x 150, so the partly covered last column and row are decoded but not scaled from.
  const int sw = img[0] >> s > 0 ? img[0] >> s : 1, sh = img[1] >> s > 0 ? img[1] >> s : 1;
  MImageInfo di{o.id, tw, th, nullptr}, si{QVCOLOR_YCBCR420P, sw, sh, nullptr};
  MPPParam param{};
  param.dwResampleMode = alg;
  param.dwBlockMode = 256;
  MPPHandle pp = nullptr;
  EXPECT_EQ(MPPCreate(&di, &si, &param, &pp), 0u);
  Bytes out(size_t(tw) * th * o.bytes, 0);
  MByte *dp[3] = {out.data(), nullptr, nullptr};
  // Rows are packed without padding, the same layout Zoomer::Region writes, so the two buffers can
  // be compared whole.
  MInt32 dpitch[3] = {tw * o.bytes, 0, 0};
  EXPECT_EQ(MPProcess(pp, dp, nullptr, dpitch, p, pitches), 0u);
  MPPDestroy(pp);
  return out;
}

// Owns a manager and a codec opened on it. The destructor body deletes the codec before the member
// manager is destroyed.
struct Zoomer {
  qvtest::CodecManager m;
  qvtest::CodecOn *d = nullptr;
  explicit Zoomer(const Bytes &file) {
    // Registration has to come before the codec is opened, or the recorder would not be among the
    // candidates. That is also why d is a pointer filled in here.
    QVCM_RegisterEx(m.cm, kRecorderClass, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 9,
                    CreateRecorder);
    d = new qvtest::CodecOn(m.cm, file);
  }
  ~Zoomer() { delete d; }
  // Sets a one-pixel placeholder region, then the target size, then the output format, stopping at
  // the first refusal. Region replaces the placeholder later.
  MRESULT Setup(int tw, int th, const Out &o) {
    MRECT none{0, 0, 1, 1};
    MRESULT r = MCodec_SetProp(d->codec, MCODEC_PROP_ZOOM_REGION, &none, sizeof(none));
    MInt32 t[2] = {tw, th};
    if (r == 0) r = MCodec_SetProp(d->codec, MCODEC_PROP_OUTPUT_SIZE, t, 8);
    MInt32 f = MInt32(o.old);
    if (r == 0) r = MCodec_SetProp(d->codec, MCODEC_PROP_OUTPUT_FORMAT, &f, 4);
    return r;
  }
  // Decodes R into `out` (the whole target's buffer) at R's place.
  MRESULT Region(const MRECT &R, int tw, const Out &o, Bytes *out) {
    MRECT r = R;
    MRESULT res = MCodec_SetProp(d->codec, MCODEC_PROP_ZOOM_REGION, &r, sizeof(r));
    if (res != 0) return res;
    // Points at R's top left pixel in the whole target: left 5, top 2 in a 150 wide, 3 byte target
    // starts at (2 * 150 + 5) * 3 = 915.
    MByte *p[3] = {out->data() + (size_t(R.top) * tw + R.left) * o.bytes, nullptr, nullptr};
    MInt32 pitch[3] = {tw * o.bytes, 0, 0};
    MInt32 first = 0, lines = 0;
    return MCodec_DecodeScanlines(d->codec, p, pitch, &first, &lines);
  }
};

struct ZoomCase {
  int w, h, tw, th, shift;
};

TEST(ZoomDecoding, OneCallStripsAndRegionsEqualOnePostProcessorCall) {
  // In these cases shift is the largest halving that still covers the target: 400 wide for 150
  // gives 200 at shift 1, while shift 2 would leave only 100.
  const ZoomCase cases[] = {{400, 300, 150, 113, 1},
                            {400, 300, 90, 67, 2},
                            {400, 300, 40, 30, 3},
                            {400, 300, 300, 225, 0},
                            {403, 301, 201, 150, 1}};
  const Out outs[] = {{QVOLDCOLOR_B8G8R8, QVCOLOR_RGB888, 3},
                      {QVOLDCOLOR_R5G6B5, QVCOLOR_RGB565, 2}};
  for (const ZoomCase &zc : cases) {
    const Bytes file = Photo(zc.w, zc.h);
    for (const Out &o : outs) {
      // Mode 2 equals the resize default that MdNewCodec gives a handle, which Zoomer leaves
      // alone.
      const Bytes ref = Reference(file, zc.shift, zc.tw, zc.th, o, 2);
      {
        Zoomer z(file);
        ASSERT_EQ(z.d->created, 0u);
        ASSERT_EQ(z.Setup(zc.tw, zc.th, o), 0u);
        Bytes out(ref.size(), 0);
        ASSERT_EQ(z.Region(MRECT{0, 0, zc.tw, zc.th}, zc.tw, o, &out), 0u);
        EXPECT_EQ(out, ref) << "one call " << zc.tw << "x" << zc.th << " old " << o.old;
      }
      {
        // Strips of 16 lines walking down: every source line is decoded once.
        Zoomer z(file);
        ASSERT_EQ(z.Setup(zc.tw, zc.th, o), 0u);
        Bytes out(ref.size(), 0);
        // The last strip is cut at the target's height: 113 lines end with a strip of one line,
        // 112 to 113.
        for (int y = 0; y < zc.th; y += 16)
          ASSERT_EQ(z.Region(MRECT{0, y, zc.tw, y + 16 < zc.th ? y + 16 : zc.th}, zc.tw, o, &out),
                    0u);
        EXPECT_EQ(out, ref) << "strips " << zc.tw << "x" << zc.th;
        ASSERT_NE(g_recorder, nullptr);
        // The bound is the scaled height, rounded up, plus two block rows: 301 lines at shift 1
        // allow 151 + 2 * 8 = 167. Decoding overlaps again for each strip would exceed it.
        const int scaledLines = (zc.h + (1 << zc.shift) - 1) >> zc.shift;
        const int grid = 16 >> zc.shift > 0 ? 16 >> zc.shift : 1;
        EXPECT_LE(g_recorder->lines, scaledLines + 2 * grid) << zc.tw << "x" << zc.th;
      }
      {
        // Four regions, each alone.
        Zoomer z(file);
        ASSERT_EQ(z.Setup(zc.tw, zc.th, o), 0u);
        Bytes out(ref.size(), 0);
        // The split is off centre, 78 and 37 for a 150 x 113 target. Right and bottom edges are
        // exclusive, so the four parts cover each pixel once.
        const int mx = zc.tw / 2 + 3, my = zc.th / 3;
        const MRECT parts[] = {
            {0, 0, mx, my}, {mx, 0, zc.tw, my}, {0, my, mx, zc.th}, {mx, my, zc.tw, zc.th}};
        for (const MRECT &p : parts) ASSERT_EQ(z.Region(p, zc.tw, o, &out), 0u);
        EXPECT_EQ(out, ref) << "regions " << zc.tw << "x" << zc.th;
      }
    }
  }
}

TEST(ZoomDecoding, SetUpRules) {
  const Bytes file = Photo(64, 48);
  Zoomer z(file);
  ASSERT_EQ(z.d->created, 0u);
  const Out o{QVOLDCOLOR_B8G8R8, QVCOLOR_RGB888, 3};
  MInt32 bad[2] = {0, 10};
  MRECT none{0, 0, 1, 1};
  ASSERT_EQ(MCodec_SetProp(z.d->codec, MCODEC_PROP_ZOOM_REGION, &none, sizeof(none)), 0u);
  // A zero width is refused with 2 even though a zoom region is already in place.
  EXPECT_EQ(MCodec_SetProp(z.d->codec, MCODEC_PROP_OUTPUT_SIZE, bad, 8), 2u);
  ASSERT_EQ(z.Setup(32, 24, o), 0u);
  Bytes out(32 * 24 * 3);
  EXPECT_EQ(z.Region(MRECT{0, 0, 33, 24}, 32, o, &out), 2u);  // beyond the target
  EXPECT_EQ(z.Region(MRECT{5, 5, 5, 9}, 32, o, &out), 2u);    // empty
  // The zoom cap of the host never turns into a call: it only caps the steps.
  const MUInt32 cap = 1;
  ASSERT_EQ(QVCM_SetGlobalData(z.m.cm, MCODEC_GLOBAL_ZOOM_CAP, &cap, 4), 0u);
  EXPECT_EQ(z.Region(MRECT{0, 0, 32, 24}, 32, o, &out), 0u);
}

TEST(ZoomDecoding, DecodeScaleSizeTable) {
  struct S {
    // Only the shift is compared. 100 x 10 would still be covered at shift 4 (1600 >> 4 is 100),
    // yet 3 is expected; 15 x 15 stays at 0 although 15 >> 2 is 3, still above 2.
    int iw, ih, sw, sh, dw, dh, shift;
  } cases[] = {{1600, 1200, 1600, 1200, 200, 150, 3},   {1600, 1200, 1600, 1200, 400, 300, 2},
               {1600, 1200, 1600, 1200, 500, 375, 1},   {15, 15, 15, 15, 2, 2, 0},
               {1600, 1200, 1600, 1200, 1600, 1200, 0}, {1600, 1200, 1600, 1200, 100, 10, 3}};
  for (const S &c : cases) {
    MSIZE size{};
    MInt32 shift = -1;
    GetDecodeScaleSize(c.iw, c.ih, c.sw, c.sh, c.dw, c.dh, &size, &shift);
    EXPECT_EQ(shift, c.shift) << c.dw << "x" << c.dh;
  }
  MImageInfo d{QVCOLOR_RGB888, 500, 375, nullptr}, s{QVCOLOR_RGB888, 800, 600, nullptr};
  // Mode 8 goes in and a concrete mode comes back: 2 when both sides shrink to 0.625, 1 when the
  // width shrinks to 0.875 and the height stays.
  MInt32 alg = 8;
  ASSERT_EQ(s_SetReizeAlgorithm(&d, &s, &alg), 0u);
  EXPECT_EQ(alg, 2);
  d.width = 700;
  d.height = 600;
  alg = 8;
  s_SetReizeAlgorithm(&d, &s, &alg);
  EXPECT_EQ(alg, 1);
}

TEST(ZoomDecoding, DecodeDataClipsAndRefuses) {
  const Bytes file = Photo(64, 48);
  qvtest::CodecManager m;
  qvtest::CodecOn d(m.cm, file);
  ASSERT_EQ(d.created, 0u);
  MInt32 fmt = QVOLDCOLOR_B8G8R8;
  ASSERT_EQ(MCodec_SetProp(d.codec, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4), 0u);
  Bytes out(64 * 48 * 3, 0);
  // Enlarging is refused with 5, while a zero or NaN scale counts as a bad parameter and gives 2.
  EXPECT_EQ(MCodec_DecodeData(d.codec, 1.5, nullptr, out.data(), 64 * 3), 5u);
  EXPECT_EQ(MCodec_DecodeData(d.codec, 0.0, nullptr, out.data(), 64 * 3), 2u);
  EXPECT_EQ(MCodec_DecodeData(d.codec, std::nan(""), nullptr, out.data(), 64 * 3), 2u);
  const MRECT outside{70, 0, 90, 10};
  EXPECT_EQ(MCodec_DecodeData(d.codec, 0.5, &outside, out.data(), 64 * 3), 2u);
  // The pitch of 60 bytes is wider than a row of 19 pixels (57 bytes), so the count below steps by
  // the pitch and skips the padding.
  ASSERT_EQ(MCodec_DecodeData(d.codec, 0.3, nullptr, out.data(), 20 * 3), 0u);
  // 0.3 of 64 x 48 is 19 x 14 (rounded): a smooth grey-ish picture, nothing left unwritten.
  int written = 0;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 19 * 3; ++x) written += out[size_t(y) * 60 + x] != 0;
  // More than 266 of the 798 bytes must be non-zero; a zero byte can be a genuine colour value, so
  // not all of them are required.
  EXPECT_GT(written, 19 * 14);
}

}  // namespace
