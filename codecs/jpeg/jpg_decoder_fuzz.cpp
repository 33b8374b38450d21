// libFuzzer target of the JPEG decoder. Four leading bytes choose what is done with the rest:
//   byte 0: bits 0-1 scale shift; bits 2-3 index (0 none, 1 recorded while decoding, 2 built
//           whole, saved and loaded into a second decoder over the same stream, 3 taken from the
//           input's second part); bit 4 a small reader buffer; bit 5 the stream word replaced;
//           bits 6-7 the path (0 bands, 1 regions, 2 bands then regions, 3 bands of a further
//           frame read from the input's second part with the tables already loaded);
//   byte 1: the regions read (count and seed of their positions, sizes and kinds);
//   bytes 2-3: big-endian length of the first part (the stream the decoder is made on); the
//           rest of the input is the second part. 0, or more than there is, makes it all one part.
// Every query and setting of the decoder's properties is made on the way.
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

MInt32 Progress(MInt32 percent, MVoid *user) {
  // Stops a decode now and then, as a caller may.
  return percent == 50 && (*(const uint8_t *)user & 1);
}

// Output planes for any band or region of the current frame at the current scale: every plane
// as large as the padded frame's luma plus one MCU row of slack, coefficients likewise.
struct Planes {
  bool ok = false;
  MInt32 mcu[2] = {0, 0}, mcus[2] = {0, 0}, blocks = 0, shift = 0;
  int64_t pitch = 0, rows = 0;
  std::vector<uint8_t> px[3];
  std::vector<int16_t> coef;

  explicit Planes(JpgDecoder *d, int sh) : shift(sh) {
    if (xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_SIZE, mcu, 8) != 0 ||
        xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_COUNT, mcus, 8) != 0 ||
        xqpJpgDecoderGetProp(d, JPGDEC_PROP_MCU_BLOCKS, &blocks, 4) != 0)
      return;
    if (mcu[0] <= 0 || mcu[1] <= 0 || mcus[0] <= 0 || mcus[1] <= 0 || blocks <= 0) return;
    pitch = ((int64_t)mcus[0] * mcu[0]) >> shift;
    rows = ((int64_t)(mcus[1] + 2) * mcu[1]) >> shift;
    const int64_t coefs = (int64_t)(mcus[1] + 2) * mcus[0] * blocks * 64;
    // Larger frames would measure the allocator, not the decoder.
    if (pitch <= 0 || pitch * rows > (1 << 20) || coefs > (1 << 21)) return;
    for (auto &p : px) p.assign((size_t)(pitch * rows), 0);
    coef.assign((size_t)coefs, 0);
    ok = true;
  }
  // Plane pointers at the top-left of MCU (x, y), with their pitches.
  void At(int x, int y, MByte **planes, MInt32 *pitches) {
    const int64_t off = ((int64_t)y * mcu[1] >> shift) * pitch + ((int64_t)x * mcu[0] >> shift);
    for (int c = 0; c < 3; c++) {
      planes[c] = px[c].data() + off;
      pitches[c] = (MInt32)pitch;
    }
  }
  void CoefAt(int x, int y, MByte **planes, MInt32 *pitches) {
    const int64_t across = (int64_t)mcus[0] * blocks * 64;
    int16_t *p = coef.data() + y * across + (int64_t)x * blocks * 64;
    for (int c = 0; c < 3; c++) {
      planes[c] = (MByte *)p;
      pitches[c] = (MInt32)across;
    }
  }
};

void Bands(JpgDecoder *d, Planes &pl, MInt32 height) {
  MInt32 y = 0;
  while (y < height) {
    MByte *band[3];
    MInt32 pitch[3];
    pl.At(0, y / (pl.mcu[1] > 0 ? pl.mcu[1] : 1), band, pitch);
    MInt32 n = pl.mcu[1];
    if (xqpJpgDecoderScanlines(d, band, pitch, 0, &n) != 0 || n == 0) break;
    y += n;
  }
}

void Regions(JpgDecoder *d, Planes &pl, uint8_t ctl) {
  uint32_t seed = ctl * 2654435761u + 1;
  const int count = 1 + (ctl & 7);
  for (int i = 0; i < count; i++) {
    seed = seed * 1103515245u + 12345u;
    const int x = (int)((seed >> 8) % (uint32_t)pl.mcus[0]);
    const int y = (int)((seed >> 16) % (uint32_t)pl.mcus[1]);
    const int n = 1 + (int)((seed >> 24) % (uint32_t)(pl.mcus[0] + 1));
    const MByte kind = (seed & 0x30) == 0x30 ? 1 : ((seed & 0x30) == 0x20 ? 0 : 2);
    MByte *planes[3];
    MInt32 pitches[3];
    if (kind == 1)
      pl.CoefAt(x, y, planes, pitches);
    else
      pl.At(x, y, planes, pitches);
    JpgPlaneSet ps = {planes, pitches};
    JpgReadRequest req = {kind, n, x, y, &ps};
    if (kind == 0) req.data = d;
    if (xqpJpgDecoderReadMCUs(d, &req) != 0 && (seed & 1)) break;
  }
}

void Properties(JpgDecoder *d, Input *again, uint8_t ctl) {
  MInt32 v2[2], v = 0;
  MByte b = 0;
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SIZE, v2, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_PRECISION, &v, 4);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_COMPONENTS, &v, 4);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SCALED_SIZE, v2, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SUBSAMPLING, v2, 8);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SAMPLING, &b, 1);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_DECODE_MODE, &b, 1);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_RGB, &b, 1);
  xqpJpgDecoderGetProp(d, JPGDEC_PROP_SCALE, &v, 4);
  if (ctl & 0x20) {
    MVoid *word = again;
    xqpJpgDecoderSetProp(d, JPGDEC_PROP_STREAM, &word, sizeof(word));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > (1 << 20)) return 0;
  const uint8_t ctl = data[0], regions = data[1];
  const int rest = (int)size - 4;
  int first = (data[2] << 8) | data[3];
  if (first == 0 || first > rest) first = rest;
  const uint8_t *body = data + 4;
  const int shift = ctl & 3, indexMode = (ctl >> 2) & 3, path = ctl >> 6;
  Input in = {body, first, 0}, again = {body, first, 0}, second = {body + first, rest - first, 0};

  JpgDecoderParams p = {};
  p.stream = &in;
  p.streamCallback = ReadCb;
  p.indexInterval = indexMode == 1 ? 1 + (regions >> 6) : (indexMode == 2 ? 2 : 0);
  p.bufferSize = (ctl & 0x10) ? 512 : 0;
  JpgDecoder *d = nullptr;
  if (xqpJpgDecoderCreate(&d, &p) != 0) return 0;
  MInt32 scale = 1 << shift;
  xqpJpgDecoderSetProp(d, JPGDEC_PROP_SCALE, &scale, 4);
  JpgProgressCallback progress = {Progress, (MVoid *)&regions};
  xqpJpgDecoderSetProp(d, JPGDEC_PROP_PROGRESS, &progress, sizeof(progress));
  Properties(d, &again, ctl);

  JpgDecoder *use = d, *loaded = nullptr;
  Input in2 = {body, first, 0};
  std::vector<uint8_t> saved;
  if (indexMode == 2) {
    // Build the whole index, save it and load it into a decoder over the same data.
    MByte dummy = 0;
    JpgIndexBlock ib = {};
    if (xqpJpgDecoderGetProp(d, JPGDEC_PROP_BUILD_INDEX, &dummy, 1) == 0 &&
        xqpJpgDecoderGetProp(d, JPGDEC_PROP_INDEX, &ib, sizeof(ib)) == 0 && ib.block &&
        ib.size > 0) {
      saved.assign((const uint8_t *)ib.block, (const uint8_t *)ib.block + ib.size);
      JpgDecoderParams p2 = p;
      p2.stream = &in2;
      p2.indexInterval = 0;
      if (xqpJpgDecoderCreate(&loaded, &p2) == 0) {
        xqpJpgDecoderSetProp(loaded, JPGDEC_PROP_SCALE, &scale, 4);
        JpgIndexBlock load = {(MInt32)saved.size(), saved.data()};
        xqpJpgDecoderSetProp(loaded, JPGDEC_PROP_INDEX, &load, sizeof(load));
        use = loaded;
      }
    }
  } else if (indexMode == 3 && path != 3 && second.size >= 16) {
    // An index block from the input (aligned copy): mostly refused, sometimes taken.
    saved.assign(second.data, second.data + second.size);
    JpgIndexBlock load = {(MInt32)saved.size(), saved.data()};
    xqpJpgDecoderSetProp(d, JPGDEC_PROP_INDEX, &load, sizeof(load));
  }

  // Lines are counted at full size; the planes hold them scaled.
  MInt32 dim[2] = {0, 0};
  xqpJpgDecoderGetProp(use, JPGDEC_PROP_SIZE, dim, 8);
  if (path == 3) {
    // A further frame from the second part: its markers are read first (no lines), then the
    // planes are sized for it.
    MByte one[3] = {0, 0, 0};
    MByte *none[3] = {one, one + 1, one + 2};
    MInt32 pitches[3] = {1, 1, 1}, zero = 0;
    if (xqpJpgDecoderDefaultScanlines(use, none, pitches, 0, &zero, &second) == 0) {
      xqpJpgDecoderGetProp(use, JPGDEC_PROP_SIZE, dim, 8);
      Planes pl(use, shift);
      if (pl.ok) Bands(use, pl, dim[1]);
    }
  } else {
    Planes pl(use, shift);
    if (pl.ok) {
      if (path != 1) Bands(use, pl, dim[1]);
      if (path != 0) Regions(use, pl, regions);
    }
  }
  if (loaded) xqpJpgDecoderDestroy(loaded);
  xqpJpgDecoderDestroy(d);
  return 0;
}
