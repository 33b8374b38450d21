// The viewport decoder: pans in four directions equal a fresh handle's decode of the same view
// while decoding only the exposed strip; quarter turns and mirrors at 1:1 equal an independent
// per-pixel transform; the view follows a turn; scale choice; wrapper mode's palette expansion;
// clean-up when allocations fail.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec_test_support.h"
#include "codecs/jpeg/jpg_test_util.h"
#include "imaging/midec_internal.h"
#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmidec.h"
#include "test_decoders.h"

namespace {

using qvtest::Bytes;

// Encodes small JPEGs in memory, opens them through viewport handles and checks the pixels that
// come back, along with sizes, views and result codes. Viewer ties a stream to a handle, and its
// helpers set properties before Decode asks for lines, because the caller sizes the output buffer
// from the view it has set. Some tests also read the handle's own fields, such as the strip
// counts, to see how much work the last call did. The bitmap and allocation tests drive the handle
// directly.
Bytes Photo(int w, int h) {
  jpgtest::EncOpts o;
  o.width = w;
  o.height = h;
  return jpgtest::Encode(o);
}

// The destructor body runs before the members go, so the handle is destroyed while its stream
// still exists. A constructor cannot return a code, so the creation result is kept in `created`
// for the test to check.
struct Viewer {
  qvtest::MemStream stream;
  MIDecHandle *h = nullptr;
  MRESULT created;
  Viewer(MHandle cm, const Bytes &file, MUInt32 type = 0) : stream(file) {
    created = MIDec_Create(cm, stream.s, type, &h);
  }
  ~Viewer() { MIDec_Destroy(h); }
  MRESULT Set(MUInt32 id, MInt32 v) { return MIDec_SetProp(h, id, &v, 4); }
  MRESULT Target(MInt32 w, MInt32 hh) {
    MInt32 t[2] = {w, hh};
    return MIDec_SetProp(h, MCODEC_PROP_OUTPUT_SIZE, t, 8);
  }
  MRESULT View(MRECT v) { return MIDec_SetProp(h, MCODEC_PROP_ZOOM_REGION, &v, sizeof(v)); }
  // The whole view as `bytes`-per-pixel lines.
  MRESULT Decode(int w, int hh, int bytes, Bytes *out) {
    // Zeroed on each call, so lines the decoder fails to write cannot pass as pixels from an
    // earlier decode.
    out->assign(size_t(w) * hh * bytes, 0);
    MByte *p[3] = {out->data(), nullptr, nullptr};
    MInt32 pitch[3] = {w * bytes, 0, 0};
    MInt32 offset = 0, lines = hh;
    return MIDec_Scanlines(h, p, pitch, &offset, &lines);
  }
};

// The 640 x 480 image is shown at half size, 320 x 240, and views are rectangles in that scaled
// output. Moving the 160 x 120 view by 32 keeps it inside on each side: left runs from 32 to 96
// and bottom from 136 to 200.
TEST(Viewport, PansDecodeOnlyTheExposedStrip) {
  qvtest::CodecManager m;
  const Bytes file = Photo(640, 480);
  const MRECT start{64, 48, 224, 168};
  struct Pan {
    int dx, dy;
  } pans[] = {{32, 0}, {-32, 0}, {0, 32}, {0, -32}};
  for (const Pan &p : pans) {
    // Each pan gets its own handle, so the only block it can reuse is the one from the starting
    // view.
    Viewer v(m.cm, file);
    ASSERT_EQ(v.created, 0u);
    ASSERT_EQ(v.Set(MCODEC_PROP_OUTPUT_FORMAT, QVCOLOR_RGB888), 0u);
    ASSERT_EQ(v.Target(320, 240), 0u);
    ASSERT_EQ(v.View(start), 0u);
    Bytes first;
    ASSERT_EQ(v.Decode(160, 120, 3, &first), 0u);
    // Copied now because the next decode overwrites both counts.
    const MInt32 fullLines = v.h->stripLines, fullColumns = v.h->stripColumns;
    const MRECT moved{start.left + p.dx, start.top + p.dy, start.right + p.dx, start.bottom + p.dy};
    ASSERT_EQ(v.View(moved), 0u);
    Bytes panned;
    ASSERT_EQ(v.Decode(160, 120, 3, &panned), 0u);
    // A sideways pan keeps the full line count and narrows the columns; a vertical pan does the
    // reverse. The bound is the 32 exposed pixels plus 8 for alignment.
    if (p.dx != 0) {
      EXPECT_EQ(v.h->stripLines, fullLines);
      EXPECT_LE(v.h->stripColumns, 32 + 8) << p.dx;  // the new columns, on the block grid
      EXPECT_LT(v.h->stripColumns, fullColumns);
    } else {
      EXPECT_EQ(v.h->stripColumns, fullColumns);
      EXPECT_LE(v.h->stripLines, 32 + 8) << p.dy;
    }
    // This handle has no earlier block to draw on, so exact equality would expose a seam or shift
    // where reused and new pixels meet.
    Viewer fresh(m.cm, file);
    ASSERT_EQ(fresh.Set(MCODEC_PROP_OUTPUT_FORMAT, QVCOLOR_RGB888), 0u);
    ASSERT_EQ(fresh.Target(320, 240), 0u);
    ASSERT_EQ(fresh.View(moved), 0u);
    Bytes want;
    ASSERT_EQ(fresh.Decode(160, 120, 3, &want), 0u);
    EXPECT_EQ(panned, want) << "pan " << p.dx << "," << p.dy;
  }
}

// Source pixel of output (x, y) for a clockwise turn followed by mirroring (1 left-right,
// 2 top-bottom) of a w x h image.
void SourceOf(int rotation, int mirror, int w, int h, int x, int y, int *sx, int *sy) {
  // A quarter turn swaps the sides: 12 x 8 becomes 8 x 12.
  const int ow = rotation % 180 ? h : w, oh = rotation % 180 ? w : h;
  // Mirroring is applied last, so it is undone first, and in output coordinates, hence ow and oh
  // rather than w and h.
  if (mirror == 1) x = ow - 1 - x;
  if (mirror == 2) y = oh - 1 - y;
  switch (rotation) {
    case 0:
      *sx = x;
      *sy = y;
      break;
    // For a 12 x 8 source, output (0, 0) reads source (0, 7): the bottom-left corner moves to the
    // top left.
    case 90:
      *sx = y;
      *sy = h - 1 - x;
      break;
    case 180:
      *sx = w - 1 - x;
      *sy = h - 1 - y;
      break;
    // 270 degrees: output (0, 0) reads source (11, 0) of a 12 x 8 image, its top-right corner.
    default:
      *sx = w - 1 - y;
      *sy = x;
      break;
  }
}

// The bitmap itself is passed in place of a stream, under its own file type. Unequal sides reveal
// swapped dimensions, and random pixels reveal a wrong position that a smooth picture could hide.
TEST(Viewport, TurnsAndMirrorsOfABitmapAtOneToOne) {
  qvtest::CodecManager m(false);
  MBITMAP bm{};
  bm.colorId = QVCOLOR_RGB888;
  bm.width = 12;
  bm.height = 8;
  ASSERT_EQ(MdBitmapAlloc(&bm), 0u);
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(8);
  for (int i = 0; i < bm.pitch[0] * bm.height; ++i) bm.plane[0][i] = MByte(rng());
  for (int rotation : {0, 90, 180, 270})
    for (int mirror : {0, 1, 2}) {
      MIDecHandle *h = nullptr;
      ASSERT_EQ(MIDec_Create(m.cm, reinterpret_cast<MStream>(&bm), MIMG_FILETYPE_MBITMAP, &h), 0u);
      MInt32 v = QVCOLOR_RGB888;
      ASSERT_EQ(MIDec_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &v, 4), 0u);
      ASSERT_EQ(MIDec_SetProp(h, MCODEC_PROP_ROTATION, &rotation, 4), 0u);
      ASSERT_EQ(MIDec_SetProp(h, MCODEC_PROP_MIRROR, &mirror, 4), 0u);
      const int ow = rotation % 180 ? 8 : 12, oh = rotation % 180 ? 12 : 8;
      MInt32 t[2];
      // No target was set, so the size reported here must come from the turn alone.
      ASSERT_EQ(MIDec_GetProp(h, MCODEC_PROP_OUTPUT_SIZE, t, 8), 0u);
      EXPECT_EQ(t[0], ow);
      Bytes out(size_t(ow) * oh * 3);
      MByte *p[3] = {out.data(), nullptr, nullptr};
      MInt32 pitch[3] = {ow * 3, 0, 0};
      MInt32 offset = 0, lines = oh;
      ASSERT_EQ(MIDec_Scanlines(h, p, pitch, &offset, &lines), 0u);
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
          int sx, sy;
          SourceOf(rotation, mirror, 12, 8, x, y, &sx, &sy);
          // Output rows are packed at ow * 3 bytes, while source rows step by the bitmap's own
          // pitch.
          ASSERT_EQ(std::memcmp(&out[(size_t(y) * ow + x) * 3],
                                bm.plane[0] + sy * bm.pitch[0] + sx * 3, 3),
                    0)
              << "rotation " << rotation << " mirror " << mirror << " at " << x << "," << y;
        }
      MIDec_Destroy(h);
    }
  MdBitmapFree(&bm);
}

TEST(Viewport, ViewFollowsTheTurnAndScaleChoice) {
  qvtest::CodecManager m;
  Viewer v(m.cm, Photo(400, 300));
  ASSERT_EQ(v.created, 0u);
  ASSERT_EQ(v.Target(400, 300), 0u);
  ASSERT_EQ(v.View(MRECT{0, 0, 100, 50}), 0u);
  ASSERT_EQ(v.Set(MCODEC_PROP_ROTATION, 90), 0u);
  MInt32 t[2];
  MRECT view;
  ASSERT_EQ(MIDec_GetProp(v.h, MCODEC_PROP_OUTPUT_SIZE, t, 8), 0u);
  ASSERT_EQ(MIDec_GetProp(v.h, MCODEC_PROP_ZOOM_REGION, &view, sizeof(view)), 0u);
  EXPECT_EQ(t[0], 300);
  EXPECT_EQ(t[1], 400);
  // Turning clockwise maps x to 300 - y and y to x. The old bottom edge 50 becomes left 250, the
  // old top 0 becomes right 300, and the old right edge 100 becomes the new bottom.
  EXPECT_EQ(view.left, 250);
  EXPECT_EQ(view.top, 0);
  EXPECT_EQ(view.right, 300);
  EXPECT_EQ(view.bottom, 100);
  // Only quarter turns are accepted.
  EXPECT_EQ(v.Set(MCODEC_PROP_ROTATION, 45), 2u);
  // After the turn the output is 300 wide, so a right edge of 301 is refused although it would
  // have fitted the unturned 400.
  EXPECT_EQ(v.View(MRECT{0, 0, 301, 10}), 2u);

  struct S {
    int w, h, tw, th, decoded;
  } cases[] = {{2000, 1500, 500, 375, 500}, {64, 48, 12, 9, 64}};
  for (const S &c : cases) {
    Viewer s(m.cm, Photo(c.w, c.h));
    ASSERT_EQ(s.Set(MCODEC_PROP_OUTPUT_FORMAT, QVCOLOR_RGB888), 0u);
    ASSERT_EQ(s.Target(c.tw, c.th), 0u);
    Bytes out;
    ASSERT_EQ(s.Decode(c.tw, c.th, 3, &out), 0u);
    MInt32 decoded[2];
    // Asked of the component directly, because the handle's own output size is the target and
    // would not show the decoding scale.
    ASSERT_EQ(s.h->comp->vt->GetProp(s.h->comp, MCODEC_PROP_OUTPUT_SIZE, decoded, 8), 0u);
    EXPECT_EQ(decoded[0], c.decoded) << c.tw;
  }
}

// Index 0 is the only visible colour and index 1 is transparent. The rows are 0 1 0 1 and 1 1 0 0,
// so each holds both painted and skipped pixels.
TEST(Viewport, WrapperModeExpandsPaletteFrames) {
  qvtest::CodecManager m;
  qvtest::RegisterTestDecoders(m.cm);
  const std::vector<uint8_t> pal = {0x30, 0x20, 0x10, 1, 2, 3};  // red, green, blue per entry
  qvtest::GifFrame f;
  f.w = 4;
  f.h = 2;
  f.indices = {0, 1, 0, 1, 1, 1, 0, 0};
  f.transparent = 1;
  const Bytes gif = qvtest::MakeGif(4, 2, pal, {f});
  Viewer v(m.cm, gif);
  ASSERT_EQ(v.created, 0u);
  ASSERT_TRUE(v.h->wrapper);
  MInt32 fmt = 0;
  ASSERT_EQ(MIDec_GetProp(v.h, MCODEC_PROP_NATIVE_FORMAT, &fmt, 4), 0u);
  EXPECT_EQ(MUInt32(fmt), QVCOLOR_PAL8);
  MBITMAP second{};
  second.colorId = QVCOLOR_RGB565;
  second.width = 4;
  second.height = 2;
  ASSERT_EQ(MdBitmapAlloc(&second), 0u);
  // Only the colour id differs from the accepted bitmap, so the refusal must come from the 8-bit
  // depth.
  MBITMAP grey = second;
  grey.colorId = QVCOLOR_GRAY8;
  EXPECT_EQ(MIDec_SetProp(v.h, MCODEC_PROP_SECOND_BITMAP, &grey, sizeof(grey)), 3u);
  ASSERT_EQ(MIDec_SetProp(v.h, MCODEC_PROP_SECOND_BITMAP, &second, sizeof(second)), 0u);
  MByte rec[MCODEC_FRAME_INFO_BYTES];
  // Read for its side effect: the wrapper keeps a copy of the record, and the expansion takes the
  // frame width and transparent index from that copy.
  ASSERT_EQ(MIDec_GetProp(v.h, MCODEC_PROP_FRAME_INFO, rec, sizeof(rec)), 0u);
  MByte line[8];
  for (int y = 0; y < 2; ++y) {
    MByte *p[3] = {line, nullptr, nullptr};
    MInt32 pitch[3] = {8, 0, 0};
    MInt32 offset = 0, lines = 1;
    // One line per call; the returned offset also picks the row of the second bitmap that is
    // painted.
    ASSERT_EQ(MIDec_Scanlines(v.h, p, pitch, &offset, &lines), 0u);
    EXPECT_EQ(offset, y);
  }
  const auto px = [&](int x, int y) {
    return second.plane[0][y * second.pitch[0] + 2 * x] |
           second.plane[0][y * second.pitch[0] + 2 * x + 1] << 8;
  };
  EXPECT_EQ(px(0, 0), 0x3102);  // blue 0x10, green 0x20, red 0x30
  EXPECT_EQ(px(1, 0), 0);       // the transparent index is left as it was
  EXPECT_EQ(px(0, 1), 0);
  EXPECT_EQ(px(3, 1), 0x3102);
  MdBitmapFree(&second);
}

// Fails the first allocation, then the second, and so on, until n exceeds the number creation
// makes. At that point no failure was triggered, so creation must succeed and the loop ends.
TEST(Viewport, EveryAllocationFailureInCreationLeavesNothing) {
  qvtest::CodecManager m;
  const Bytes file = Photo(64, 48);
  for (int n = 1;; ++n) {
    qvtest::MemStream ms(file);
    MIDecHandle *h = nullptr;
    // Armed after the stream is built, so that only allocations made during creation are hit.
    QvTestFailAllocation(n);
    const MRESULT r = MIDec_Create(m.cm, ms.s, 0, &h);
    const MInt32 count = QvTestAllocationCount();
    QvTestFailAllocation(0);
    // Creation may survive a failed allocation; a handle returned that way must still decode.
    if (r == 0) {
      Bytes out(64 * 48 * 3);
      MInt32 fmt = QVCOLOR_RGB888;
      MIDec_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
      MByte *p[3] = {out.data(), nullptr, nullptr};
      MInt32 pitch[3] = {64 * 3, 0, 0};
      MInt32 offset = 0, lines = 48;
      EXPECT_EQ(MIDec_Scanlines(h, p, pitch, &offset, &lines), 0u);
    }
    MIDec_Destroy(h);
    if (n > count) {
      EXPECT_EQ(r, 0u);
      break;
    }
    // A handle comes back exactly when the result is zero, so a failed creation leaves the caller
    // nothing to release.
    EXPECT_EQ(h == nullptr, r != 0) << n;
  }
}

}  // namespace
