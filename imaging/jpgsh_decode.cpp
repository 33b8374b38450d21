// The JPEG decoder component: the JPEG decoder of the codecs behind the decoder interface. It
// delivers planar blocks at the image's own chroma sampling for a region aligned to the MCU grid,
// scaled by 1/2, 1/4 or 1/8 inside the decoder: the whole image in one sequential pass the first
// time, any other region MCU row by MCU row (through the decoder's MCU index when it has one).
// RGB-coded images come out as 24-bit pixels.
#include <cstdint>
#include <cstring>

#include "imaging/codec_internal.h"
#include "qvui/qverror.h"
#include "qvui/qvjpeg.h"

namespace {

// Wraps one JPEG decoder in a component whose methods are reached through kJpegTable.
// MDecoder_XQP2Create makes the record, Init opens the decoder and reads the geometry, and SetProp
// then narrows the region or picks a scale. Each such change runs SetCropRegion and Geometry, so
// callers must read block sizes and pitches again before allocating planes for DecScanlines. The
// region has to be set before the output size, because the scale is found by comparing the wanted
// size with that region.
constexpr MInt32 kMaxBitBuffer = 0x20000;

struct JpegComponent {
  // The head must stay the first field: Self casts the MDecoder pointer straight to the whole
  // record.
  MDecoder head;
  MDecoderVTable table;
  MMemContext ctx;
  JpgDecoder *dec;
  MMgr *mgr;
  MInt32 precision, comps;
  MInt32 W, H;
  MInt32 decW, decH;  // decoded region size
  MRECT regionSet;    // as set, in image pixels
  MRECT compRegion;   // block-aligned, in image pixels
  MRECT aligned;      // block-aligned, in decoded pixels
  // Divisor from image pixels to decoded pixels: 1, 2, 4 or 8. Mixing up the two units is the main
  // hazard in this record, since compRegion uses the first and aligned the second.
  MInt32 scale;
  MCodecProgress progress;
  MInt32 native;
  MInt32 rgb;
  // Luma samples per chroma sample across and down, for example 2 and 2 for 4:2:0.
  MInt32 hf, vf;
  MInt32 size[3], pitch[3];
  // Nonzero while the one sequential pass is still available. Init sets it; a smaller region, a
  // reduced scale or the first decode clears it for good.
  MInt32 whole;
  // Index from 0 to 5 into the sampling tables in Init; 4 is grey, which has no chroma planes.
  MInt32 mode;
  MInt32 mcusAcross, mcuRows;
  MInt32 mcuW, mcuH;
};

JpegComponent *Self(MDecoder *d) {
  return reinterpret_cast<JpegComponent *>(d);
}

MInt32 CeilDiv(MInt32 a, MInt32 b) {
  // The sum is formed in 64 bits so that a value near the 31-bit limit does not wrap. CeilDiv(101,
  // 16) is 7.
  return MInt32((int64_t(a) + b - 1) / b);
}

int64_t CeilDiv64(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

MRESULT Map(JpgResult r) {
  return MdUtilsDecodeConvertResult(r);
}

bool IsEmpty(const MRECT &r) {
  return r.right <= r.left || r.bottom <= r.top;
}

// Line pitches and buffer sizes of the region's MCU rows; 4 when a size does not fit 31 bits (a
// huge image's buffers could never be allocated, and the sizes must not wrap).
MRESULT Geometry(JpegComponent *j) {
  const int64_t w = j->aligned.right - j->aligned.left, h = j->aligned.bottom - j->aligned.top;
  // Lines are rounded up to whole MCU rows because the decoder delivers whole rows: 75 lines with
  // 16-line MCUs need room for 80. An empty region still gets one row.
  const int64_t rows = int64_t(j->mcuH) * CeilDiv64(h > 0 ? h : 1, j->mcuH);
  int64_t pitch[3] = {0, 0, 0}, size[3] = {0, 0, 0};
  // Rows of 24-bit pixels are padded to a multiple of four bytes: 10 pixels take 30 bytes and get
  // a pitch of 32.
  if (j->rgb) {
    // Delivered as 24-bit pixels in plane 0.
    pitch[0] = (w * 24 + 31) / 32 * 4;
    size[0] = rows * pitch[0];
  } else {
    // The width is rounded up to whole MCUs and then to four bytes. For a 101 x 75 image in 4:2:0
    // at 8 bits, 7 MCUs of 16 give a luma pitch of 112 and a size of 80 * 112 = 8960; each chroma
    // plane gets a pitch of 56 and 40 lines, so 2240 bytes.
    pitch[0] = (int64_t(j->mcuW) * j->precision * CeilDiv64(w > 0 ? w : 1, j->mcuW) + 31) / 32 * 4;
    size[0] = rows * pitch[0];
    if (j->native != QVOLDCOLOR_GRAY8) {
      pitch[1] = pitch[2] = CeilDiv64(pitch[0], j->hf);
      size[1] = size[2] = pitch[1] * CeilDiv64(rows, j->vf);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (size[i] > INT32_MAX) return MERR_NO_MEMORY;
  // The fields are stored only after all three sizes have passed, so a failure leaves the previous
  // pitches and sizes in place.
  for (int i = 0; i < 3; ++i) {
    j->pitch[i] = MInt32(pitch[i]);
    j->size[i] = MInt32(size[i]);
  }
  return MERR_NONE;
}

// Aligns a crop (decoded pixels) to the MCU grid and makes it the component's region.
void SetCropRegion(JpegComponent *j, MRECT *crop) {
  const int64_t s = j->scale, W = j->W, H = j->H, mw = j->mcuW, mh = j->mcuH;
  auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  // The crop goes back to image pixels, then left and top round down to the MCU grid while right
  // and bottom round up. On a 100 x 75 image with 16-pixel MCUs at scale 1, the crop 10,10,90,70
  // becomes 0,0,96,80.
  int64_t l = mw * (clamp(crop->left * s, W) / mw);
  int64_t t = mh * (clamp(crop->top * s, H) / mh);
  int64_t r = mw * ((clamp(crop->right * s, W) + mw - 1) / mw);
  int64_t b = mh * ((clamp(crop->bottom * s, H) + mh - 1) / mh);
  // The image edge cuts the last MCU, so the bottom of 80 in that example becomes 75.
  if (r > W) r = W;
  if (b > H) b = H;
  // A crop with its edges the wrong way round collapses to an empty region and does not give a
  // negative size.
  if (r < l) r = l;
  if (b < t) b = t;
  j->aligned =
      MRECT{MInt32(l / s), MInt32(t / s), MInt32((r + s - 1) / s), MInt32((b + s - 1) / s)};
  *crop = j->aligned;
  j->compRegion =
      IsEmpty(j->regionSet) ? j->aligned : MRECT{MInt32(l), MInt32(t), MInt32(r), MInt32(b)};
  j->decW = j->aligned.right - j->aligned.left;
  j->decH = j->aligned.bottom - j->aligned.top;
  // The flag is only ever cleared here. Going back to the full image later does not bring the
  // sequential pass back, since it may already have been used.
  const bool wholeImage = l == 0 && t == 0 && r == W && b == H && s == 1;
  if (!wholeImage) j->whole = 0;
}

MRESULT s_JPG_Init(MDecoder *d, MStream stream) {
  if (d == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  JpegComponent *j = Self(d);
  // A component takes one stream through Init; a second call is refused while a decoder exists.
  // After a failed Init the pointer is null again, so another attempt is accepted.
  if (j->dec != nullptr) return MERR_BAD_STATE;
  // The position is taken before the decoder touches the stream, so that fail can put it back for
  // whoever tries the stream next.
  const MInt32 pos = MStreamTell(stream), streamSize = MStreamGetSize(stream);
  MHandle cm = j->head.hQvcm;
  JpgDecoderParams params{};
  params.stream = stream;
  params.indexInterval = MInt32(MdGetGlobalWord(cm, MCODEC_GLOBAL_JPG_INDEX_INTERVAL));
  const MUInt32 bitBuffer = MdGetGlobalWord(cm, MCODEC_GLOBAL_JPG_BITBUF);
  if (bitBuffer != 0) {
    params.bufferSize = MInt32(bitBuffer > MUInt32(INT32_MAX) ? INT32_MAX : bitBuffer);
  } else if (streamSize > 0) {
    // Without a global setting the buffer follows the stream size in steps of 1024, up to
    // kMaxBitBuffer: 5000 bytes give 5120. With neither value known, the size stays 0 from the
    // initialiser.
    const int64_t rounded = (int64_t(streamSize) + 1023) / 1024 * 1024;
    params.bufferSize = MInt32(rounded > kMaxBitBuffer ? kMaxBitBuffer : rounded);
  }
  // Global data 0x92000007 is the zoom path's cap; the decoder reads the platform streams.
  params.streamCallback = nullptr;
  MRESULT r = Map(xqpJpgDecoderCreate(&j->dec, &params));
  auto fail = [&](MRESULT code) {
    MStreamSeek(stream, MSTREAM_SEEK_BEGIN, pos);
    if (j->dec != nullptr) xqpJpgDecoderDestroy(j->dec);
    j->dec = nullptr;
    return code;
  };
  if (r != MERR_NONE) {
    // Cleared so that fail does not pass to the destroy call whatever a failed create may have
    // left there.
    j->dec = nullptr;
    return fail(r);
  }
  MByte mode = 0;
  r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_SAMPLING, &mode, 1));
  if (r != MERR_NONE) return fail(r);
  // The tables below have six entries, so a larger mode would index past their end.
  if (mode > 5) return fail(MERR_UNSUPPORTED);
  j->mode = mode;
  // Mode 5 leaves the ratios open, so they are asked for separately: 2 and 1 are treated as mode
  // 1, 4 and 1 stay mode 5, and any other pair is refused.
  if (mode == 5) {
    MInt32 ratios[2] = {0, 0};
    r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_SUBSAMPLING, ratios, 8));
    if (r != MERR_NONE) return fail(r);
    if (ratios[0] == 2 && ratios[1] == 1) {
      j->mode = 1;
    } else if (!(ratios[0] == 4 && ratios[1] == 1)) {
      return fail(MERR_UNSUPPORTED);
    }
  }
  MInt32 size[2] = {0, 0}, mcu[2] = {0, 0}, counts[2] = {0, 0};
  r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_SIZE, size, 8));
  if (r == MERR_NONE) r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_COMPONENTS, &j->comps, 4));
  if (r == MERR_NONE)
    r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_PRECISION, &j->precision, 4));
  if (r == MERR_NONE) r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_MCU_SIZE, mcu, 8));
  if (r == MERR_NONE) r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_MCU_COUNT, counts, 8));
  if (r != MERR_NONE) return fail(r);
  // Later code divides by the MCU sizes, so zero must not get past this point.
  if (size[0] <= 0 || size[1] <= 0 || mcu[0] <= 0 || mcu[1] <= 0) return fail(MERR_FILE_READ);
  j->W = size[0];
  j->H = size[1];
  j->mcuW = mcu[0];
  j->mcuH = mcu[1];
  j->mcusAcross = counts[0];
  j->mcuRows = counts[1];
  // Until a region is set, the output size is rounded up to even numbers: 75 lines are reported as
  // 76. SetCropRegion later replaces this with the exact size of the region.
  j->decW = (j->W + 1) & ~1;
  j->decH = (j->H + 1) & ~1;
  j->regionSet = j->compRegion = j->aligned = MRECT{0, 0, j->W, j->H};
  j->scale = 1;
  static const MInt32 kNative[6] = {QVOLDCOLOR_YUV420P, QVOLDCOLOR_YUV422P, QVOLDCOLOR_YUV440P,
                                    QVOLDCOLOR_YUV444P, QVOLDCOLOR_GRAY8,   QVOLDCOLOR_YUV411P};
  static const MInt32 kH[6] = {2, 2, 1, 1, 1, 4}, kV[6] = {2, 1, 2, 1, 1, 1};
  j->native = kNative[j->mode];
  j->hf = kH[j->mode];
  j->vf = kV[j->mode];
  MByte rgb = 0;
  r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_RGB, &rgb, 1));
  if (r != MERR_NONE) return fail(r);
  if (rgb != 0) {
    // The interleaving in DecScanlines reads all three planes at the same x and y, so it works
    // only when no component is subsampled.
    if (j->hf != 1 || j->vf != 1 || j->native == QVOLDCOLOR_GRAY8) return fail(MERR_UNSUPPORTED);
    j->rgb = 1;
  }
  j->whole = 1;
  r = Geometry(j);
  if (r != MERR_NONE) return fail(r);
  return MERR_NONE;
}

MRESULT s_JPG_Destroy(MDecoder *d) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  JpegComponent *j = Self(d);
  if (j->dec != nullptr) xqpJpgDecoderDestroy(j->dec);
  // The record is freed last, because the decoder and memory manager pointers are read from it.
  MMgrUninit(j->mgr);
  MdFreeComponent(j);
  return MERR_NONE;
}

MRESULT s_JPG_GetTypeID(MDecoder *, MUInt32 *id) {
  if (id == nullptr) return MERR_INVALID_PARAM;
  *id = MCODEC_CLASS_JPEG_DECODER;
  return MERR_NONE;
}

MRESULT s_JPG_GetVersionInfo(MDecoder *, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                             MInt32 length) {
  return MdComponentVersion(major, minor, build, text, length);
}

// Answers describe the current region and scale, so they go stale after each change through
// SetProp. The fixed-size records demand an exact buffer size.
MRESULT s_JPG_GetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  JpegComponent *j = Self(d);
  if (j->dec == nullptr) return MERR_BAD_STATE;
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      return MdPropPut32(buf, size, 4);
    case MCODEC_PROP_SIZE:
      return MdPropPutPair(buf, size, j->W, j->H);
    case MCODEC_PROP_PROGRESS:
      if (size != MInt32(sizeof(MCodecProgress))) return MERR_INVALID_PARAM;
      std::memcpy(buf, &j->progress, sizeof(MCodecProgress));
      return MERR_NONE;
    case MCODEC_PROP_BPP:
      return MdPropPut32(buf, size, j->precision * j->comps);
    case MCODEC_PROP_REGION:
      if (size != MInt32(sizeof(MRECT))) return MERR_INVALID_PARAM;
      std::memcpy(buf, &j->aligned, sizeof(MRECT));
      return MERR_NONE;
    case MCODEC_PROP_OUTPUT_SIZE:
      return MdPropPutPair(buf, size, j->decW, j->decH);
    case MCODEC_PROP_NATIVE_FORMAT:
      // RGB-coded images are held as 4:4:4 internally, but the caller receives interleaved pixels
      // and must be told that format.
      return MdPropPut32(buf, size, j->rgb ? QVOLDCOLOR_B8G8R8 : j->native);
    case 0x1503:
    case 0x1508:
      return MdPropPut32(buf, size, 1);
    case MCODEC_PROP_BLOCK_SIZES:
      if (size != 12) return MERR_INVALID_PARAM;
      std::memcpy(buf, j->size, 12);
      return MERR_NONE;
    case MCODEC_PROP_BLOCK_PITCHES:
      if (size != 12) return MERR_INVALID_PARAM;
      std::memcpy(buf, j->pitch, 12);
      return MERR_NONE;
    case MCODEC_PROP_PROGRESSIVE: {
      MByte m = 0;
      const MRESULT r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_DECODE_MODE, &m, 1));
      return r != MERR_NONE ? r : MdPropPut32(buf, size, m == 1 ? 1 : 0);
    }
    case MCODEC_PROP_RGB_MODE:
      return MdPropPut32(buf, size, j->rgb);
    case MCODEC_PROP_MCU_INDEX:
    case MCODEC_PROP_MCU_INDEX_SIZE: {
      JpgIndexBlock ib{0, nullptr};
      // One query serves both ids: the size id returns only the byte count, and the other copies
      // the block if the caller's buffer is at least that long.
      const MRESULT r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_INDEX, &ib, sizeof(ib)));
      if (r != MERR_NONE) return r;
      if (id == MCODEC_PROP_MCU_INDEX_SIZE) return MdPropPut32(buf, size, ib.size);
      if (size < ib.size) return MERR_BUFFER_OVERFLOW;
      std::memcpy(buf, ib.block, size_t(ib.size));
      return MERR_NONE;
    }
    case MCODEC_PROP_MCU_SIZE:
      return MdPropPutPair(buf, size, j->mcuW, j->mcuH);
    case 0x1501:
      return MERR_UNSUPPORTED;
    default:
      return MERR_INVALID_PARAM;
  }
}

MRESULT s_JPG_SetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  JpegComponent *j = Self(d);
  if (j->dec == nullptr) return MERR_BAD_STATE;
  // This test precedes the switch, so a short size is refused with the same code for every id,
  // known or not.
  if (size <= 3) return MERR_INVALID_PARAM;
  switch (id) {
    case MCODEC_PROP_PROGRESS: {
      if (size != MInt32(sizeof(MCodecProgress))) return MERR_INVALID_PARAM;
      // A null buffer with the right size removes the callback. The empty pair is still handed on
      // below, so that the decoder drops its copy as well.
      if (buf == nullptr) {
        j->progress = MCodecProgress{nullptr, nullptr};
      } else {
        std::memcpy(&j->progress, buf, sizeof(MCodecProgress));
      }
      JpgProgressCallback cb{j->progress.fn, j->progress.user};
      return Map(xqpJpgDecoderSetProp(j->dec, JPGDEC_PROP_PROGRESS, &cb, sizeof(cb)));
    }
    case MCODEC_PROP_REGION: {
      if (buf == nullptr) return MERR_INVALID_PARAM;
      if (size != MInt32(sizeof(MRECT))) return MERR_NONE;
      MRECT r;
      std::memcpy(&r, buf, sizeof(r));
      // Edges before the image clip to 0.
      r.left = r.left < 0 ? 0 : r.left;
      r.top = r.top < 0 ? 0 : r.top;
      r.right = r.right < 0 ? 0 : r.right;
      r.bottom = r.bottom < 0 ? 0 : r.bottom;
      // The region is kept as asked for, apart from the clipping at 0, and not as aligned, because
      // the output size is later matched against these edges.
      j->regionSet = r;
      const int64_t s = j->scale;
      // Left and top round down and right and bottom round up, so no requested pixel is lost: at
      // scale 4, 10 to 90 becomes 2 to 23.
      MRECT crop{MInt32(r.left / s), MInt32(r.top / s), MInt32((int64_t(r.right) + s - 1) / s),
                 MInt32((int64_t(r.bottom) + s - 1) / s)};
      SetCropRegion(j, &crop);
      return Geometry(j);
    }
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (buf == nullptr || size != 8) return MERR_INVALID_PARAM;
      MInt32 wh[2];
      std::memcpy(wh, buf, 8);
      const MRECT &rs = j->regionSet;
      MInt32 scale = 0;
      // The caller names a size, not a scale, so each divisor is tried on the region. For
      // 0,0,100,75 a request of 50 x 38 matches 2, since 75 / 2 rounds up to 38. The smallest
      // matching divisor wins.
      for (MInt32 s : {1, 2, 4, 8}) {
        if (CeilDiv(rs.right, s) - rs.left / s == wh[0] &&
            CeilDiv(rs.bottom, s) - rs.top / s == wh[1]) {
          scale = s;
          break;
        }
      }
      const MRESULT result = scale == 0 ? MERR_UNSUPPORTED : MERR_NONE;
      // An unmatched size is reported as unsupported, but the component does not keep its former
      // scale: it goes back to full size and recomputes the region before returning.
      if (scale == 0) scale = 1;
      MRESULT r = Map(xqpJpgDecoderSetProp(j->dec, JPGDEC_PROP_SCALE, &scale, 4));
      if (r != MERR_NONE) return r;
      // The scale is read back from the decoder so that the crop uses the value really in force
      // there.
      r = Map(xqpJpgDecoderGetProp(j->dec, JPGDEC_PROP_SCALE, &j->scale, 4));
      if (r != MERR_NONE) return r;
      if (!IsEmpty(rs)) {
        const MInt32 s = j->scale;
        MRECT crop{rs.left / s, rs.top / s, CeilDiv(rs.right, s), CeilDiv(rs.bottom, s)};
        SetCropRegion(j, &crop);
        r = Geometry(j);
        if (r != MERR_NONE) return r;
      }
      return result;
    }
    case 0x1508:
      return MERR_NONE;
    case MCODEC_PROP_NEW_STREAM: {
      if (buf == nullptr || size != MInt32(sizeof(MStream))) return MERR_INVALID_PARAM;
      MStream s;
      std::memcpy(&s, buf, sizeof(s));
      // Only the decoder's stream is exchanged; the image size, sampling and region read earlier
      // stay as they are.
      return Map(xqpJpgDecoderSetProp(j->dec, JPGDEC_PROP_STREAM, &s, sizeof(s)));
    }
    case MCODEC_PROP_MCU_INDEX: {
      if (buf == nullptr || size != MInt32(sizeof(JpgIndexBlock))) return MERR_INVALID_PARAM;
      return Map(xqpJpgDecoderSetProp(j->dec, JPGDEC_PROP_INDEX, buf, size));
    }
    case MCODEC_PROP_ORGANISATION:
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_BPP:
    case 0x1501:
      return MERR_UNSUPPORTED;
    default:
      return MERR_INVALID_PARAM;
  }
}

// The component region, MCU row by MCU row, into the planes.
MRESULT ReadRegion(JpegComponent *j, MByte **planes, const MInt32 *pitches) {
  // Turns the region into MCU columns and rows, the end ones exclusive. With 16-pixel MCUs, 32 to
  // 101 covers columns 2 to 6, so col1 is 7.
  const MInt32 col0 = j->compRegion.left / j->mcuW;
  const MInt32 col1 = CeilDiv(j->compRegion.right, j->mcuW);
  const MInt32 row0 = j->compRegion.top / j->mcuH;
  const MInt32 row1 = CeilDiv(j->compRegion.bottom, j->mcuH);
  // The pointers advance row by row, so they are copied to leave the caller's array unchanged.
  MByte *p[3] = {planes[0], planes[1], planes[2]};
  MInt32 pitch[3] = {pitches[0], pitches[1], pitches[2]};
  // Decoded lines per MCU row: a 16-line MCU at scale 8 yields 2 luma lines and, in 4:2:0, 1
  // chroma line.
  const MInt32 step = j->mcuH / j->scale;
  for (MInt32 row = row0; row < row1; ++row) {
    JpgPlaneSet set{p, pitch};
    JpgReadRequest req{2, col1 - col0, col0, row, &set};
    const MRESULT r = Map(xqpJpgDecoderReadMCUs(j->dec, &req));
    if (r != MERR_NONE) return r;
    p[0] += intptr_t(step) * pitch[0];
    // Modes 0 and 2 halve the chroma vertically. The other colour modes have as many chroma lines
    // as luma, and grey moves only plane 0.
    if (j->mode == 0 || j->mode == 2) {
      p[1] += intptr_t(step / 2) * pitch[1];
      p[2] += intptr_t(step / 2) * pitch[2];
    } else if (j->mode != 4) {
      p[1] += intptr_t(step) * pitch[1];
      p[2] += intptr_t(step) * pitch[2];
    }
  }
  return MERR_NONE;
}

MRESULT Decode(JpegComponent *j, MByte **planes, MInt32 *pitches) {
  if (j->whole) {
    // Cleared before the call, so even a failed pass is not repeated; the next decode goes through
    // ReadRegion.
    j->whole = 0;
    MInt32 lines = j->compRegion.bottom - j->compRegion.top;
    return Map(xqpJpgDecoderScanlines(j->dec, planes, pitches, 0, &lines));
  }
  return ReadRegion(j, planes, pitches);
}

void CopyColumn(MByte *plane, MInt32 pitch, MInt32 rows, MInt32 to, MInt32 from) {
  for (MInt32 y = 0; y < rows; ++y)
    plane[intptr_t(y) * pitch + to] = plane[intptr_t(y) * pitch + from];
}
void CopyLine(MByte *plane, MInt32 pitch, MInt32 bytes, MInt32 to, MInt32 from) {
  std::memcpy(plane + intptr_t(to) * pitch, plane + intptr_t(from) * pitch, size_t(bytes));
}

// Samples the decoder leaves unwritten at the edges (a scaled column half outside the image, a
// chroma sample of an odd luma size) are copies of their neighbours.
void FixEdges(JpegComponent *j, MByte **planes, const MInt32 *pitches) {
  const MInt32 pw = j->aligned.right - j->aligned.left, ph = j->aligned.bottom - j->aligned.top;
  const MInt32 n = j->native;
  const bool planar = n == QVOLDCOLOR_YUV420P || n == QVOLDCOLOR_YUV440P ||
                      n == QVOLDCOLOR_YUV422P || n == QVOLDCOLOR_YUV444P;
  const MInt32 cw = CeilDiv(pw, j->hf), ch = CeilDiv(ph, j->vf);
  // True when the last decoded column reaches past the image. With width 101 at scale 2 the region
  // ends at 51, and 51 * 2 is more than 101, so column 50 is copied from 49 and chroma column 25
  // from 24.
  if (int64_t(j->aligned.right) * j->scale > j->W && pw > 1) {
    CopyColumn(planes[0], pitches[0], ph, pw - 1, pw - 2);
    if (planar && cw >= 2) {
      for (int k = 1; k < 3; ++k) CopyColumn(planes[k], pitches[k], ch, cw - 1, cw - 2);
    }
  } else if (pw % 2 == 1 && pw > 1 && j->hf == 2 && planar) {
    // An odd luma width leaves half a chroma sample: for 101 columns, chroma column 50 is copied
    // from 49.
    for (int k = 1; k < 3; ++k) CopyColumn(planes[k], pitches[k], ch, pw / 2, pw / 2 - 1);
  } else if (n == QVOLDCOLOR_YUV411P && pw % 4 != 0 && pw > 4) {
    // With four luma columns per chroma sample, the remainder after the last full group is filled:
    // for 101 columns, column 25 is copied from 24.
    for (int k = 1; k < 3; ++k)
      for (MInt32 c = pw / 4; c < cw; ++c) CopyColumn(planes[k], pitches[k], ch, c, pw / 4 - 1);
  }
  const MInt32 cbytes = planar ? cw : 0;
  // Lines are mended after columns, so that a copied line already carries the corrected last
  // sample, corner included.
  if (int64_t(j->aligned.bottom) * j->scale > j->H && ph > 1) {
    CopyLine(planes[0], pitches[0], pw, ph - 1, ph - 2);
    if (planar && ch >= 2) {
      for (int k = 1; k < 3; ++k) CopyLine(planes[k], pitches[k], cbytes, ch - 1, ch - 2);
    }
  } else if (ph % 2 == 1 && j->vf == 2 && planar && ph / 2 >= 1) {
    for (int k = 1; k < 3; ++k) CopyLine(planes[k], pitches[k], cbytes, ph / 2, ph / 2 - 1);
  }
}

MRESULT s_JPG_DecScanlines(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                           MInt32 *lines) {
  if (d == nullptr || planes == nullptr || pitches == nullptr) return MERR_INVALID_PARAM;
  JpegComponent *j = Self(d);
  if (j->dec == nullptr) return MERR_BAD_STATE;
  if (firstLine != nullptr) *firstLine = j->compRegion.top;
  if (lines != nullptr) *lines = j->decH;
  if (!j->rgb) {
    const MRESULT r = Decode(j, planes, pitches);
    if (r == MERR_NONE) FixEdges(j, planes, pitches);
    return r;
  }
  // RGB-coded: the three components through planes of their own, then interleaved blue first.
  const MInt32 w = ((j->decW + 7) / 8) * 8 + 8 * j->scale, h = ((j->decH + 7) / 8) * 8 + 8;
  // The sizes are rounded up with spare columns and lines around the region. For a 10 x 9 image
  // with 8 x 8 MCUs, w and h are both 24, so a plane takes 24 * 32 = 768 bytes.
  const int64_t planeBytes = int64_t(j->mcuW) * CeilDiv(w, j->mcuW) * (h + j->mcuH);
  if (planeBytes * 3 > INT32_MAX) return MERR_NO_MEMORY;
  MByte *tmp = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(planeBytes * 3)));
  if (tmp == nullptr) return MERR_NO_MEMORY;
  const MInt32 tp = j->mcuW * CeilDiv(w, j->mcuW);
  MByte *tplanes[3] = {tmp, tmp + planeBytes, tmp + 2 * planeBytes};
  MInt32 tpitches[3] = {tp, tp, tp};
  // Samples that neither the decoder nor FixEdges writes are then 0 and not leftover heap
  // contents.
  std::memset(tmp, 0, size_t(planeBytes) * 3);
  const MRESULT r = Decode(j, tplanes, tpitches);
  if (r == MERR_NONE) {
    FixEdges(j, tplanes, tpitches);
    for (MInt32 y = 0; y < j->decH; ++y) {
      MByte *o = planes[0] + intptr_t(y) * pitches[0];
      const intptr_t row = intptr_t(y) * tp;
      for (MInt32 x = 0; x < j->decW; ++x) {
        // Plane 2 goes first and plane 0 last: pixel 5 fills bytes 15, 16 and 17 from planes 2, 1
        // and 0.
        o[3 * x] = tplanes[2][row + x];
        o[3 * x + 1] = tplanes[1][row + x];
        o[3 * x + 2] = tplanes[0][row + x];
      }
    }
  }
  MMemFree(nullptr, tmp);
  return r;
}

// The entries are positional and must follow the field order of MDecoderVTable; the last two are
// left null.
const MDecoderVTable kJpegTable = {s_JPG_Init,           s_JPG_Destroy, s_JPG_GetTypeID,
                                   s_JPG_GetVersionInfo, s_JPG_GetProp, s_JPG_SetProp,
                                   s_JPG_DecScanlines,   nullptr,       nullptr};

}  // namespace

MRESULT MDecoder_XQP2Create(MHandle hQvcm, MVoid **object) {
  MRESULT r = MdNewComponent<JpegComponent>(hQvcm, object, kJpegTable);
  if (r != MERR_NONE) return r;
  JpegComponent *j = static_cast<JpegComponent *>(*object);
  r = MMgrInit(j->ctx, &j->mgr);
  if (r != MERR_NONE) {
    // The memory manager did not start, so only the record is freed here and Destroy is not used.
    // The output is then cleared so that the caller cannot keep a pointer to freed memory.
    MdFreeComponent(j);
    *object = nullptr;
    return r;
  }
  if (MdGetGlobalWord(hQvcm, MCODEC_GLOBAL_IRAM) != 0) MMgrSetIramMgr(j->mgr);
  return MERR_NONE;
}
