// libFuzzer target: creates a decoder over the input, reads its properties, decodes it in bands
// at a scale chosen by the input, reads a few regions and destroys it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "qvui/qvjpeg.h"

namespace {

struct Input {
  const uint8_t *data;
  int size;
  int pos;
};

MInt32 ReadCb(MInt32 op, MVoid *stream, MVoid *args) {
  Input *in = (Input *)stream;
  if (op == 0) {
    JpgStreamArgs *a = (JpgStreamArgs *)args;
    int n = a->count < in->size - in->pos ? a->count : in->size - in->pos;
    if (n > 0) memcpy(a->data, in->data + in->pos, (size_t)n);
    in->pos += n > 0 ? n : 0;
    return n > 0 ? n : 0;
  }
  if (op == 3) {
    JpgSeekArgs *a = (JpgSeekArgs *)args;
    int base = a->origin == 0 ? 0 : a->origin == 1 ? in->size : in->pos;
    int p = base + a->offset;
    if (p < 0 || p > in->size) return 1;
    in->pos = p;
    return 0;
  }
  if (op == 4) return in->pos;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  // The first byte chooses the scale, the index interval and the region reads.
  const uint8_t ctl = data[0];
  Input in = {data + 1, (int)size - 1, 0};
  JpgDecoderParams p = {};
  p.stream = &in;
  p.streamCallback = ReadCb;
  p.indexInterval = (ctl >> 2) & 3;
  p.bufferSize = (ctl & 0x40) ? 512 : 0;
  JpgDecoder *d = nullptr;
  if (xqpJpgDecoderCreate(&d, &p) != 0) return 0;
  MInt32 size2[2] = {0, 0}, mcu[2] = {0, 0}, mcus[2] = {0, 0}, sub[2] = {1, 1}, nc = 0;
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SIZE, size2, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_SIZE, mcu, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_COUNT, mcus, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SUBSAMPLING, sub, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_COMPONENTS, &nc, 4);
  MInt32 scale = 1 << (ctl & 3);
  xqpJpgDecoderSetProp(d, JPGDEC_PROP_SCALE, &scale, 4);
  const int shift = ctl & 3;
  // Planes for whole MCU rows of the padded frame, enough for any band.
  const int64_t pw = ((int64_t)mcus[0] * mcu[0]) >> shift;
  const int64_t ph = ((int64_t)mcus[1] * mcu[1]) >> shift;
  if (pw * ph <= (1 << 22) && pw > 0 && ph > 0) {
    std::vector<uint8_t> planes[3];
    MByte *ptr[3];
    MInt32 pitch[3];
    for (int c = 0; c < 3; c++) {
      int w = (int)(c == 0 ? pw : pw / sub[0] + 1), h = (int)(c == 0 ? ph : ph / sub[1] + 1);
      planes[c].resize((size_t)w * h);
      ptr[c] = planes[c].data();
      pitch[c] = w;
    }
    if (ctl & 0x80) {
      int y = 0;
      while (y < size2[1]) {
        MInt32 n = mcu[1];
        MByte *band[3];
        for (int c = 0; c < 3; c++) {
          int cy = (int)(((int64_t)y * (c == 0 ? 1 : 1) / (c == 0 ? 1 : sub[1])) >> shift);
          band[c] = ptr[c] + (size_t)cy * pitch[c];
        }
        if (xqpJpgDecoderScanlines(d, band, pitch, 0, &n) != 0 || n == 0) break;
        y += n;
      }
    } else {
      JpgPlaneSet ps = {ptr, pitch};
      for (int i = 0; i < 3; i++) {
        JpgReadRequest req = {2, 2, (i * 7) % (mcus[0] > 0 ? mcus[0] : 1),
                              (mcus[1] - 1 - i * 3) > 0 ? mcus[1] - 1 - i * 3 : 0, &ps};
        if (xqpJpgDecoderReadMCUs(d, &req) != 0) break;
      }
    }
  }
  xqpJpgDecoderDestroy(d);
  return 0;
}
