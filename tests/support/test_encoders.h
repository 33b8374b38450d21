// Test-only encoder and transformer components for the codec factory: a JPEG encoder over the
// project's own JPEG encoder (the header block written as the file's APP segments), BMP and PNG
// encoders, a recording encoder that keeps everything it is given, and a pixel-domain JPEG
// transformer that follows the block-band slot sequence. Register them with QVCM_RegisterEx.
#ifndef QVUI_TESTS_SUPPORT_TEST_ENCODERS_H
#define QVUI_TESTS_SUPPORT_TEST_ENCODERS_H

#include <stdint.h>

#include <vector>

#include "qvui/qvcodec.h"

namespace qvtest {

constexpr MUInt32 kTestBmpEncoderClass = 0x8100F101u;
constexpr MUInt32 kTestPngEncoderClass = 0x8100F104u;
constexpr MUInt32 kTestRecordingEncoderClass = 0x8100F1F0u;

MRESULT TestJpegEncoderCreate(MHandle hQvcm, MVoid **object);
MRESULT TestBmpEncoderCreate(MHandle hQvcm, MVoid **object);
MRESULT TestPngEncoderCreate(MHandle hQvcm, MVoid **object);
MRESULT TestRecordingEncoderCreate(MHandle hQvcm, MVoid **object);
MRESULT TestTransformerCreate(MHandle hQvcm, MVoid **object);
// The JPEG (class 0x81002202), BMP and PNG encoders and the transformer (0x81001802).
void RegisterTestEncoders(MHandle hQvcm, bool transformer = true);

// What the recording encoder was given. Set RecordingEncoder() before creating one.
struct EncoderLog {
  MUInt32 accept = 0;    // old colour ID it takes (0: whatever it is offered)
  int bytesPerLine = 0;  // bytes of each line kept (0: the width x bits of the format)
  MRESULT failInit = 0, failLines = 0;
  MCodecEncodeParam init{};
  int inits = 0, destroys = 0;
  MInt32 quality = -1, bmpSwitch = -1;
  std::vector<uint8_t> header;
  std::vector<MInt32> strips;    // line count of each EncScanlines call
  std::vector<MInt32> pitches;   // pitch 0 of each call
  std::vector<uint8_t> lines;    // every line's bytes, one after the other
  std::vector<MUInt32> offered;  // formats offered through 0x2002
};
EncoderLog *&RecordingEncoder();

// Every file the JPEG encoder finished: its quality, size and bytes (cleared by the test).
struct JpegEncode {
  MInt32 quality, width, height, bytes;
};
std::vector<JpegEncode> &JpegEncodes();

// The transformer's settings and what it saw.
struct TransformerLog {
  MInt32 unitW = 16, unitH = 16;
  int describes = 0, reads = 0, transforms = 0, writes = 0;
  MInt32 code = -1;
  std::vector<uint8_t> exif;
};
TransformerLog &Transformer();

}  // namespace qvtest

#endif
