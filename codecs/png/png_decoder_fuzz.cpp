// libFuzzer target: the PNG decoder core over libpng on arbitrary bytes, at full size and
// shrunk, through every pass.
#include <stddef.h>
#include <stdint.h>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  DecodeAll(data, size, false);
  DecodeAll(data, size, true);
  return 0;
}
