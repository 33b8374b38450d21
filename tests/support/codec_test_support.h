// Helpers of the codec factory tests: a component manager with the library's decoders, codec
// handles over memory streams, and decoding whole images through them. Header only.
#ifndef QVUI_TESTS_SUPPORT_CODEC_TEST_SUPPORT_H
#define QVUI_TESTS_SUPPORT_CODEC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <vector>

#include "image_fixtures.h"
#include "qvui/qvcm.h"
#include "qvui/qvcodec.h"

namespace qvtest {

// A component manager with the BMP, JPEG and PNG decoders registered.
struct CodecManager {
  MHandle cm = nullptr;
  explicit CodecManager(bool decoders = true) {
    EXPECT_EQ(QVCM_Create(nullptr, &cm), 0u);
    if (decoders) {
      QVCM_RegisterEx(cm, MCODEC_CLASS_BMP_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_BMP,
                      MCODEC_DECODER_PRIORITY, MDecoder_BMPCreate);
      QVCM_RegisterEx(cm, MCODEC_CLASS_JPEG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_JPEG,
                      MCODEC_DECODER_PRIORITY, MDecoder_XQP2Create);
      QVCM_RegisterEx(cm, MCODEC_CLASS_PNG_DECODER, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_PNG,
                      MCODEC_DECODER_PRIORITY, MDecoder_PNGCreate);
    }
  }
  ~CodecManager() {
    if (cm != nullptr) QVCM_Destroy(cm);
  }
  CodecManager(const CodecManager &) = delete;
  CodecManager &operator=(const CodecManager &) = delete;
};

// A decoding handle over a memory copy of the bytes.
struct CodecOn {
  MemStream stream;
  MCodec *codec = nullptr;
  MRESULT created = 0;
  CodecOn(MHandle cm, const Bytes &file, MUInt32 type = 0) : stream(file) {
    created = MCodec_CreateDecoderEx(cm, stream.s, type, 0, nullptr, 0, &codec);
  }
  ~CodecOn() {
    if (codec != nullptr) MCodec_Destroy(codec);
  }
  CodecOn(const CodecOn &) = delete;
  CodecOn &operator=(const CodecOn &) = delete;
  MInt32 Get32(MUInt32 id) {
    MInt32 v = -1;
    EXPECT_EQ(MCodec_GetProp(codec, id, &v, 4), 0u) << std::hex << id;
    return v;
  }
};

// Every line of a line-mode handle in its output format, `bytes` per pixel, line by line.
inline MRESULT DecodeLines(MCodec *c, int w, int h, int bytes, Bytes *out, int pitch = 0) {
  if (pitch == 0) pitch = w * bytes;
  out->assign(size_t(pitch) * h, 0);
  MByte *planes[3] = {out->data(), nullptr, nullptr};
  MInt32 pitches[3] = {pitch, 0, 0};
  MInt32 first = 0, lines = h;
  const MRESULT r = MCodec_DecodeScanlines(c, planes, pitches, &first, &lines);
  if (r == 0 && lines != h) return 0x7FFF;
  return r;
}

}  // namespace qvtest

#endif
