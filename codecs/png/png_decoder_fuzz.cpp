// libFuzzer target: the PNG decoder core over libpng on arbitrary bytes, at full size and
// shrunk, through every pass. libpng checks every chunk's CRC, so the target first writes the
// right CRC into every chunk of a copy of the input and decodes that: mutated chunks reach the
// decoder instead of failing their check. The input as it is is decoded once too.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "codecs/png/png_decoder.h"
#include "qvui/qvmem.h"

static void DecodeAll(const uint8_t *data, size_t size, bool shrink) {
  MStream s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), (MInt32)size);
  if (!s) return;
  MInt32 w = 0, h = 0, bpp = 0;
  PNG_GetInfoFromFile(s, &w, &h, &bpp);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  PngDecoder *d = nullptr;
  if (PNG_DecodeInit(s, &d) == 0) {
    PngDecodeInfo info;
    PNG_DecodeGetPngInfo(d, &info);
    // Images whose rows or pixel count are huge are only opened: decoding them would measure
    // the allocator, not the decoder.
    if ((int64_t)info.rowBytes * info.scaledHeight * info.passCount <= (16 << 20)) {
      if (shrink) {
        MInt32 rw = (info.scaledWidth + 1) / 2, rh = (info.scaledHeight + 2) / 3;
        PNG_DecodeSetDimension(d, &rw, &rh);
        PNG_DecodeSetRGBInvert(d);
      }
      BmpInfoHeader bih;
      PNG_DecodeGetInfoHeader(d, &bih);
      MInt32 tab = 0;
      PNG_DecodeGetColorTab(d, nullptr, &tab);
      std::vector<uint8_t> colors((size_t)tab + 1);
      PNG_DecodeGetColorTab(d, colors.data(), &tab);
      std::vector<uint8_t> line(((size_t)info.rowBytes + 64));
      const int64_t lines = (int64_t)bih.biHeight * info.passCount;
      for (int64_t i = 0; i < lines; ++i) {
        MInt32 first = 0, done = 0;
        if (PNG_DecodeScanLines(d, line.data(), 1, &first, &done) != 0 || done == 0) break;
      }
    }
    PNG_DecodeUninit(d);
  }
  MStreamClose(s);
}

// The input with the CRC of every complete chunk after the 8-byte signature recomputed.
static std::vector<uint8_t> FixCrcs(const uint8_t *data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  size_t at = 8;
  while (at + 12 <= size) {
    const uint32_t length = (uint32_t)out[at] << 24 | (uint32_t)out[at + 1] << 16 |
                            (uint32_t)out[at + 2] << 8 | out[at + 3];
    if (length > size - at - 12) break;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), &out[at + 4], (uInt)length + 4);
    uint8_t *c = &out[at + 8 + length];
    c[0] = (uint8_t)(crc >> 24), c[1] = (uint8_t)(crc >> 16), c[2] = (uint8_t)(crc >> 8);
    c[3] = (uint8_t)crc;
    at += 12 + length;
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const std::vector<uint8_t> fixed = FixCrcs(data, size);
  DecodeAll(fixed.data(), size, false);
  DecodeAll(fixed.data(), size, true);
  if (memcmp(fixed.data(), data, size) != 0) DecodeAll(data, size, false);
  return 0;
}
