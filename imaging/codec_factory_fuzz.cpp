// libFuzzer target: arbitrary bytes through the codec factory with the library's decoders, and
// the parameters taken from the input's first bytes: plain decoding into a chosen output format,
// zoom decoding of a region of a target size, and the viewport decoder with a view, a turn and a
// mirror. Images are capped in size so that a run stays quick.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmidec.h"

namespace {

// 1048576 pixels, for example 1024 by 1024.
constexpr int64_t kMaxPixels = 1 << 20;

// Hands out the parameter bytes one after another. Past the end it yields zeros, so a path may ask
// for more values than there are bytes and still behaves the same for the same input.
struct Params {
  const uint8_t *p;
  size_t n, i;
  uint32_t Next() { return i < n ? p[i++] : 0; }
  // Both ends are included, and hi must not be below lo or the modulus breaks. For Range(1, 64), a
  // 16-bit value of 130 gives 130 % 64 = 2 and so 3; exhausted input gives lo.
  int32_t Range(int32_t lo, int32_t hi) {
    return lo + int32_t((Next() << 8 | Next()) % uint32_t(hi - lo + 1));
  }
};

// With an output size chosen, this path uses exactly the eight parameter bytes: one for the path,
// one for the format, one for the switch, four for the size and one for the zoom.
void Plain(MHandle cm, MStream s, Params &q) {
  MCodec *c = nullptr;
  if (MCodec_CreateDecoderEx(cm, s, 0, 0, nullptr, 0, &c) != 0) return;
  static const MInt32 kOut[] = {QVOLDCOLOR_B8G8R8,   QVOLDCOLOR_R8G8B8, QVOLDCOLOR_R5G6B5,
                                QVOLDCOLOR_B8G8R8A8, QVOLDCOLOR_GRAY8,  QVOLDCOLOR_A8B8G8R8,
                                QVOLDCOLOR_YUV420P};
  MInt32 fmt = kOut[q.Next() % 7];
  MCodec_SetProp(c, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
  MInt32 size[2] = {0, 0};
  MCodec_GetProp(c, MCODEC_PROP_SIZE, size, 8);
  if (q.Next() & 1) {
    MInt32 out[2] = {q.Range(1, 64), q.Range(1, 64)};
    MCodec_SetProp(c, MCODEC_PROP_OUTPUT_SIZE, out, 8);
  }
  MInt32 dec[2] = {0, 0};
  MCodec_GetProp(c, MCODEC_PROP_OUTPUT_SIZE, dec, 8);
  // Without a usable output size from the decoder, the image size stands in; if that is missing
  // too, the check below skips decoding.
  if (dec[0] <= 0 || dec[1] <= 0) {
    dec[0] = size[0];
    dec[1] = size[1];
  }
  if (dec[0] > 0 && dec[1] > 0 && int64_t(dec[0]) * dec[1] <= kMaxPixels) {
    // Four bytes a pixel cover the widest format in kOut, and the extra 16 bytes and 16 lines
    // leave room around each plane.
    const MInt32 pitch = dec[0] * 4 + 16;
    std::vector<MByte> buf(size_t(pitch) * (dec[1] + 16) * 3);
    MByte *planes[3] = {buf.data(), buf.data() + size_t(pitch) * (dec[1] + 16),
                        buf.data() + 2 * size_t(pitch) * (dec[1] + 16)};
    MInt32 pitches[3] = {pitch, pitch, pitch};
    for (int pass = 0; pass < 2; ++pass) {
      // Both values are passed by pointer and may be changed by the call, so each pass sets them
      // again.
      MInt32 first = 0, lines = dec[1];
      MCodec_DecodeScanlines(c, planes, pitches, &first, &lines);
    }
    if (int64_t(size[0]) * size[1] <= kMaxPixels)
      MCodec_DecodeData(c, 0.25 + (q.Next() % 4) * 0.25, nullptr, buf.data(), pitch);
  }
  MCodec_Destroy(c);
}

void Zoom(MHandle cm, MStream s, Params &q) {
  MCodec *c = nullptr;
  if (MCodec_CreateDecoderEx(cm, s, 0, 0, nullptr, 0, &c) != 0) return;
  MInt32 size[2] = {0, 0};
  MCodec_GetProp(c, MCODEC_PROP_SIZE, size, 8);
  // A placeholder that goes in before the target size; the real regions are in target coordinates
  // and can only be drawn once t is known.
  MRECT none{0, 0, 1, 1};
  MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, &none, sizeof(none));
  MInt32 t[2] = {q.Range(1, 300), q.Range(1, 300)};
  if (int64_t(size[0]) * size[1] <= kMaxPixels * 4 &&
      MCodec_SetProp(c, MCODEC_PROP_OUTPUT_SIZE, t, 8) == 0) {
    MInt32 fmt = q.Next() & 1 ? QVOLDCOLOR_B8G8R8 : QVOLDCOLOR_R5G6B5;
    MCodec_SetProp(c, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
    // Holds the whole target picture at three bytes a pixel, which is enough for R5G6B5 too.
    std::vector<MByte> buf(size_t(t[0]) * t[1] * 3 + 64);
    for (int k = 0; k < 3; ++k) {
      // These rectangles may reach past the target on purpose: left can equal the width, and right
      // can be twice it. The setter sees them all, but those outside the target are dropped before
      // decoding, since they would not fit buf.
      MRECT r{q.Range(0, t[0]), q.Range(0, t[1]), 0, 0};
      r.right = r.left + q.Range(1, t[0]);
      r.bottom = r.top + q.Range(1, t[1]);
      if (MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, &r, sizeof(r)) != 0) continue;
      if (r.right > t[0] || r.bottom > t[1]) continue;
      // The region is written at its own place in the target picture. With a target 100 wide, left
      // 20 and top 10 start at byte (10 * 100 + 20) * 3 = 3060.
      MByte *planes[3] = {buf.data() + (size_t(r.top) * t[0] + r.left) * 3, nullptr, nullptr};
      MInt32 pitches[3] = {t[0] * 3, 0, 0};
      MInt32 first = 0, lines = 0;
      MCodec_DecodeScanlines(c, planes, pitches, &first, &lines);
    }
  }
  MCodec_Destroy(c);
}

void Viewport(MHandle cm, MStream s, Params &q) {
  MIDecHandle *h = nullptr;
  if (MIDec_Create(cm, s, 0, &h) != 0) return;
  MInt32 size[2] = {0, 0};
  MIDec_GetProp(h, MCODEC_PROP_SIZE, size, 8);
  MInt32 fmt = q.Next() & 1 ? QVCOLOR_RGB888 : QVCOLOR_RGB565;
  MIDec_SetProp(h, MCODEC_PROP_OUTPUT_FORMAT, &fmt, 4);
  MInt32 t[2] = {q.Range(1, 256), q.Range(1, 256)};
  MIDec_SetProp(h, MCODEC_PROP_OUTPUT_SIZE, t, 8);
  MInt32 rot = 90 * MInt32(q.Next() % 4), mirror = MInt32(q.Next() % 3);
  MIDec_SetProp(h, MCODEC_PROP_ROTATION, &rot, 4);
  MIDec_SetProp(h, MCODEC_PROP_MIRROR, &mirror, 4);
  // Read back after the turn is set, because a quarter turn can swap width and height, and the
  // buffer and views must follow the final size.
  MIDec_GetProp(h, MCODEC_PROP_OUTPUT_SIZE, t, 8);
  std::vector<MByte> buf(size_t(t[0]) * t[1] * 4 + 64);
  for (int k = 0; k < 3 && int64_t(size[0]) * size[1] <= kMaxPixels * 4; ++k) {
    // Left and top stay below the target size, so at least one column and one line remain for the
    // Range calls that follow.
    MRECT v{q.Range(0, t[0] - 1), q.Range(0, t[1] - 1), 0, 0};
    v.right = v.left + q.Range(1, t[0] - v.left);
    v.bottom = v.top + q.Range(1, t[1] - v.top);
    MIDec_SetProp(h, MCODEC_PROP_ZOOM_REGION, &v, sizeof(v));
    MRECT got{};
    // The decoder may settle on another view than the one asked for, so pitch and line count come
    // from what it reports.
    MIDec_GetProp(h, MCODEC_PROP_ZOOM_REGION, &got, sizeof(got));
    const MInt32 w = got.right - got.left, lines0 = got.bottom - got.top;
    if (w <= 0 || lines0 <= 0) continue;
    MByte *planes[3] = {buf.data(), nullptr, nullptr};
    MInt32 pitches[3] = {w * 4, 0, 0};
    MInt32 offset = 0, lines = lines0;
    MIDec_Scanlines(h, planes, pitches, &offset, &lines);
  }
  MIDec_Destroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  Params q{data, 8, 0};
  // The image bytes get a heap block of exactly their own length, so a read past the end leaves
  // the allocation instead of landing in fuzzer data.
  std::vector<uint8_t> file(data + 8, data + size);
  MHandle cm = nullptr;
  if (QVCM_Create(nullptr, &cm) != 0) return 0;
  QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP, 3,
                  MDecoder_BMPCreate);
  QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG, 3,
                  MDecoder_XQP2Create);
  QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG, 3,
                  MDecoder_PNGCreate);
  MStream s = MStreamOpenFromMemoryBlock(file.data(), MInt32(file.size()));
  if (s != nullptr) {
    // This takes the first parameter byte and leaves seven to the chosen path.
    switch (q.Next() % 3) {
      case 0:
        Plain(cm, s, q);
        break;
      case 1:
        Zoom(cm, s, q);
        break;
      default:
        Viewport(cm, s, q);
        break;
    }
    // Each path has destroyed its decoder by now, so nothing still reads from the stream; the
    // manager goes last.
    MStreamClose(s);
  }
  QVCM_Destroy(cm);
  return 0;
}
