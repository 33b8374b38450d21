// Decoder components for tests only: a GIF decoder (palette indices, frames with their own
// palettes and transparency) and an ICO decoder (24-bit or 8-bit images with their AND mask),
// registered under class IDs of their own, and a writer of small GIF files for them.
#ifndef QVUI_TESTS_SUPPORT_TEST_DECODERS_H
#define QVUI_TESTS_SUPPORT_TEST_DECODERS_H

#include <stdint.h>

#include <vector>

#include "qvui/qvcodec.h"

namespace qvtest {

constexpr MUInt32 kTestGifClass = 0x8100F003u;
constexpr MUInt32 kTestIcoClass = 0x8100F009u;

MRESULT TestGifDecoderCreate(MHandle hQvcm, MVoid **object);
MRESULT TestIcoDecoderCreate(MHandle hQvcm, MVoid **object);
// Registers both with the manager (sub types GIF and ICO).
void RegisterTestDecoders(MHandle hQvcm);

struct GifFrame {
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> indices;  // w x h
  std::vector<uint8_t> palette;  // a local colour table (3 bytes an entry), or empty
  int transparent = -1;          // transparent index, or -1
};
// A GIF of the screen size with a global colour table (3 bytes an entry; empty: none).
std::vector<uint8_t> MakeGif(int w, int h, const std::vector<uint8_t> &globalPalette,
                             const std::vector<GifFrame> &frames);

// An ICO of one image: 24-bit pixels (blue, green, red, bottom-up rows) or 8-bit indices with a
// 256-entry palette, and its AND mask (1 = transparent), rows top first as given.
std::vector<uint8_t> MakeIcoImage(int w, int h, int bpp, const std::vector<uint8_t> &pixelsTopDown,
                                  const std::vector<uint8_t> &palette,
                                  const std::vector<uint8_t> &maskTopDown);

}  // namespace qvtest

#endif
