// libFuzzer target: the BMP decoder core on arbitrary bytes, at full size and shrunk, with
// every setter, in small and large scan-line steps.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "codecs/bmp/bmp_decoder.h"
#include "codecs/bmp/bmp_internal.h"
#include "qvui/qvmem.h"

static void DecodeAll(const uint8_t *data, size_t size, int variant) {
  MStream s = MStreamOpenFromMemoryBlock(const_cast<uint8_t *>(data), (MInt32)size);
  if (!s) return;
  MInt32 w = 0, h = 0, bits = 0;
  BMP_GetInfoFromFile(s, &w, &h, &bits);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  BmpDecoder *d = nullptr;
  if (BMP_DecodeInit(s, &d) == 0) {
    if (variant & 1) {
      MInt32 rw = 1 + (MInt32)(size % 37), rh = 1 + (MInt32)(size % 23);
      BMP_DecodeSetDimension(d, &rw, &rh);
    }
    if (variant & 2) BMP_DecodeSetInvertion(d, 1);
    if (variant & 2) BMP_DecodeSetRGBInvert(d);
    BmpInfoHeader info;
    BMP_DecodeGetInfoHeader(d, &info);
    MInt32 tab = 0;
    BMP_DecodeGetColorTab(d, nullptr, &tab);
    std::vector<uint8_t> colors((size_t)tab);
    BMP_DecodeGetColorTab(d, colors.data(), &tab);
    MUInt32 masks[3];
    BMP_DecodeGetMask(d, masks);
    const size_t stride = (size_t)BmpStride(info.biWidth, info.biBitCount);
    // Huge declared pictures are only opened: their tables measure the allocator, not the
    // decoder (the limits themselves are tested by the unit tests).
    MInt32 step = (variant & 1) ? 3 : 64;
    if ((int64_t)w * (h < 0 ? -(int64_t)h : h) > (4 << 20)) step = 0;
    // Keep memory bounded for huge declared sizes: a few chunks are enough to reach every path.
    if (step > 0 && stride * (size_t)step <= (64u << 20)) {
      std::vector<uint8_t> buf(stride * (size_t)step);
      for (int guard = 0; guard < 4096; ++guard) {
        MInt32 first = 0, done = 0;
        if (BMP_DecodeScanLines(d, buf.data(), step, &first, &done) != 0 || done == 0) break;
      }
    }
    BMP_DecodeUninit(d);
  }
  MStreamClose(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  DecodeAll(data, size, 0);
  DecodeAll(data, size, 3);
  return 0;
}
