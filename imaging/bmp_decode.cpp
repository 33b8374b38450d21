// The BMP decoder component: the BMP decoder core behind the decoder interface. Lines come out
// in the file's own format (palette indices, 16-bit words, 24- and 32-bit pixels), shrunk by
// the core when a smaller output size is asked for.
#include <cstdint>
#include <cstring>

#include "codecs/bmp/bmp_decoder.h"
#include "imaging/codec_internal.h"
#include "qvui/qverror.h"

namespace {

// State of one decoder. head must stay the first member, because Self casts the interface's
// MDecoder pointer straight to this type.
struct BmpComponent {
  MDecoder head;
  MDecoderVTable table;
  MMemContext ctx;
  BmpDecoder *core;
  MStream stream;
  // Size of the delivered lines: the image size after Init, then whatever size the core accepted
  // in SetProp.
  MInt32 outW, outH;
  MInt32 lineOrder;
  // Set by the first line request that passes its checks. From then on SetProp answers
  // MERR_BAD_STATE.
  MInt32 started;
  MInt32 imgW, imgH, bpp;
  MByte *line;  // one line of the core's length, for callers with another pitch
};

BmpComponent *Self(MDecoder *d) {
  return reinterpret_cast<BmpComponent *>(d);
}

MRESULT s_BMP_Init(MDecoder *d, MStream stream) {
  if (d == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  BmpComponent *b = Self(d);
  b->stream = stream;
  MRESULT r = BMP_GetInfoFromFile(stream, &b->imgW, &b->imgH, &b->bpp);
  if (r != MERR_NONE) return r;
  // Reading the image information may have moved the stream, and the core has to be opened at the
  // start of the file.
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  r = BMP_DecodeInit(stream, &b->core);
  if (r != MERR_NONE) {
    // The other methods take a non-null core as an open one, and Destroy would uninitialise it, so
    // a failed open must leave null here.
    b->core = nullptr;
    return r;
  }
  BMP_DecodeSetInvertion(b->core, b->lineOrder);
  b->outW = b->imgW;
  b->outH = b->imgH;
  return MERR_NONE;
}

// Also works after a failed Init, as a null core is skipped. The component itself goes last
// because its ctx and line are needed just before.
MRESULT s_BMP_Destroy(MDecoder *d) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  BmpComponent *b = Self(d);
  if (b->core != nullptr) BMP_DecodeUninit(b->core);
  MMemFree(b->ctx, b->line);
  MdFreeComponent(b);
  return MERR_NONE;
}

MRESULT s_BMP_GetTypeID(MDecoder *, MUInt32 *id) {
  if (id == nullptr) return MERR_INVALID_PARAM;
  *id = MCODEC_CLASS_BMP_DECODER;
  return MERR_NONE;
}

MRESULT s_BMP_GetVersionInfo(MDecoder *, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                             MInt32 length) {
  return MdComponentVersion(major, minor, build, text, length);
}

// The native old colour ID by depth and channel masks.
MRESULT NativeFormat(BmpComponent *b, MInt32 *out) {
  MUInt32 m[3] = {0, 0, 0};
  // The masks come in the order red, green, blue. When the core reports none, 16-bit pixels are
  // taken as 5-5-5 and 32-bit pixels as blue first.
  const bool masks = BMP_DecodeGetMask(b->core, m) == MERR_NONE;
  switch (b->bpp) {
    case 1:
      *out = QVOLDCOLOR_INDEX1;
      return MERR_NONE;
    case 2:
      *out = QVOLDCOLOR_INDEX2;
      return MERR_NONE;
    case 4:
      *out = QVOLDCOLOR_INDEX4;
      return MERR_NONE;
    case 8:
      *out = QVOLDCOLOR_INDEX8;
      return MERR_NONE;
    case 16:
      // Bit fields other than these layouts would be misread as one of them: refused.
      if (!masks || (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F)) {
        *out = QVOLDCOLOR_R5G5B5;
      } else if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) {
        *out = QVOLDCOLOR_R5G6B5;
      } else if (m[0] == 0x0F00 && m[1] == 0x00F0 && m[2] == 0x000F) {
        *out = QVOLDCOLOR_R4G4B4;
      } else {
        *out = 0;
        return MERR_UNSUPPORTED;
      }
      return MERR_NONE;
    case 24:
      *out = QVOLDCOLOR_B8G8R8;
      return MERR_NONE;
    case 32:
      // The pixels are little-endian words, so a blue mask of 0x000000FF means that blue is the
      // first byte in memory. In the second layout the lowest byte belongs to no colour mask and
      // blue is the second byte.
      if (!masks || (m[0] == 0x00FF0000u && m[1] == 0x0000FF00u && m[2] == 0x000000FFu)) {
        *out = QVOLDCOLOR_B8G8R8A8;
      } else if (m[0] == 0xFF000000u && m[1] == 0x00FF0000u && m[2] == 0x0000FF00u) {
        *out = QVOLDCOLOR_A8B8G8R8;
      } else {
        *out = 0;
        return MERR_UNSUPPORTED;
      }
      return MERR_NONE;
    // An unknown depth gives MERR_UNKNOWN, while a known depth with unlisted masks gives
    // MERR_UNSUPPORTED. Both set the format to 0.
    default:
      *out = 0;
      return MERR_UNKNOWN;
  }
}

MRESULT s_BMP_GetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  BmpComponent *b = Self(d);
  if (b->core == nullptr) return MERR_BAD_STATE;
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      return MdPropPut32(buf, size, 2);
    case MCODEC_PROP_SIZE:
      return MdPropPutPair(buf, size, b->imgW, b->imgH);
    case MCODEC_PROP_PALETTE_SIZE: {
      MInt32 n = 0;
      // With a null table the core reports just the length, in bytes: 256 entries of four bytes
      // give 1024.
      const MRESULT r = BMP_DecodeGetColorTab(b->core, nullptr, &n);
      return r != MERR_NONE ? r : MdPropPut32(buf, size, n);
    }
    case MCODEC_PROP_PALETTE: {
      // The table may declare more entries than the caller's buffer holds: copy only `size`.
      MInt32 n = 0;
      MRESULT r = BMP_DecodeGetColorTab(b->core, nullptr, &n);
      // An image without a palette is no error: the core's result is returned and buf stays as it
      // was.
      if (r != MERR_NONE || n <= 0 || size <= 0) return r;
      if (n <= size) return BMP_DecodeGetColorTab(b->core, static_cast<MByte *>(buf), &n);
      // The core gets room for the whole table, and the caller receives its beginning. With n =
      // 1024 and size = 64 that is the first 16 entries.
      MByte *all = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(n)));
      if (all == nullptr) return MERR_NO_MEMORY;
      r = BMP_DecodeGetColorTab(b->core, all, &n);
      if (r == MERR_NONE) std::memcpy(buf, all, size_t(size));
      MMemFree(nullptr, all);
      return r;
    }
    case MCODEC_PROP_PROGRESS:
    case MCODEC_PROP_REGION:
      return MERR_UNSUPPORTED;
    case MCODEC_PROP_BPP:
      return MdPropPut32(buf, size, b->bpp);
    case MCODEC_PROP_OUTPUT_SIZE:
      return MdPropPutPair(buf, size, b->outW, b->outH);
    case MCODEC_PROP_NATIVE_FORMAT: {
      if (size != 4) return MERR_INVALID_PARAM;
      MInt32 f = 0;
      const MRESULT r = NativeFormat(b, &f);
      // Copied on failure too, so a refused layout leaves 0 in buf beside the error code.
      std::memcpy(buf, &f, 4);
      return r;
    }
    case MCODEC_PROP_TRANSPARENT:
      return MdPropPut32(buf, size, b->bpp == 32 ? 1 : 0);
    case MCODEC_PROP_BMP_KIND: {
      MInt32 kind = 0;
      const MRESULT r = BMP_DecodeGetBmpType(b->core, &kind);
      return r != MERR_NONE ? r : MdPropPut32(buf, size, kind);
    }
    case MCODEC_PROP_BMP_MASKS: {
      if (size != 12) return MERR_INVALID_PARAM;
      MUInt32 m[3] = {0, 0, 0};
      const MRESULT r = BMP_DecodeGetMask(b->core, m);
      if (r == MERR_NONE) std::memcpy(buf, m, 12);
      return r;
    }
    case MCODEC_PROP_BMP_LINE_ORDER:
      return MdPropPut32(buf, size, 0);
    case MCODEC_PROP_INFO_HEADER: {
      if (size != sizeof(BmpInfoHeader)) return MERR_INVALID_PARAM;
      BmpInfoHeader h;
      const MRESULT r = BMP_DecodeGetInfoHeader(b->core, &h);
      if (r == MERR_NONE) std::memcpy(buf, &h, sizeof(h));
      return r;
    }
    default:
      return MERR_INVALID_PARAM;
  }
}

MRESULT s_BMP_SetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  BmpComponent *b = Self(d);
  // Output size and line order can change only between a successful Init and the first line
  // request. This check precedes the one on the buffer, so a late call gets MERR_BAD_STATE
  // whatever it passes.
  if (b->core == nullptr || b->started) return MERR_BAD_STATE;
  if (buf == nullptr || size <= 3) return MERR_INVALID_PARAM;
  switch (id) {
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 wh[2];
      std::memcpy(wh, buf, 8);
      // The core may replace both values with a size it can deliver. That size is kept for the
      // stride calculation and handed back in buf, so the caller has to read it again: asking for
      // a width of 400 on an image 4 pixels wide returns 4.
      const MRESULT r = BMP_DecodeSetDimension(b->core, &wh[0], &wh[1]);
      if (r != MERR_NONE) return r;
      b->outW = wh[0];
      b->outH = wh[1];
      std::memcpy(buf, wh, 8);
      return MERR_NONE;
    }
    case MCODEC_PROP_BMP_LINE_ORDER: {
      MInt32 v = 0;
      if (!MdPropGet32(buf, size, &v)) return MERR_INVALID_PARAM;
      return BMP_DecodeSetInvertion(b->core, v);
    }
    // These properties cannot be set and answer MERR_UNSUPPORTED; an ID without a case here gives
    // MERR_INVALID_PARAM.
    case MCODEC_PROP_ORGANISATION:
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_PROGRESS:
    case MCODEC_PROP_BPP:
    case MCODEC_PROP_REGION:
    case MCODEC_PROP_NATIVE_FORMAT:
    case MCODEC_PROP_BMP_KIND:
    case MCODEC_PROP_BMP_MASKS:
    case MCODEC_PROP_INFO_HEADER:
      return MERR_UNSUPPORTED;
    default:
      return MERR_INVALID_PARAM;
  }
}

// The core writes lines of its own length one after another; a caller whose pitch differs gets
// them line by line through a line of that length (a shorter pitch is never written past).
MRESULT s_BMP_DecScanlines(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                           MInt32 *lines) {
  if (d == nullptr || planes == nullptr || lines == nullptr || planes[0] == nullptr) {
    return MERR_INVALID_PARAM;
  }
  BmpComponent *b = Self(d);
  if (b->core == nullptr) return MERR_BAD_STATE;
  b->started = 1;
  // Lines are padded to whole 32-bit words, and 64-bit arithmetic keeps a large width from
  // overflowing. Five pixels of 24 bits give (120 + 31) / 32 = 4 words, or 16 bytes.
  const int64_t stride = ((int64_t(b->outW) * b->bpp + 31) / 32) * 4;
  MInt32 first = 0, done = 0;
  // Here the core writes straight into the caller's plane, which needs room for *lines times
  // stride bytes.
  if (pitches == nullptr || pitches[0] == stride) {
    const MRESULT r = BMP_DecodeScanLines(b->core, planes[0], *lines, &first, &done);
    if (firstLine != nullptr) *firstLine = first;
    *lines = done;
    return r;
  }
  if (stride <= 0 || stride > INT32_MAX) return MERR_INVALID_PARAM;
  // Allocated on first need and kept until Destroy. Its length stays right for later calls because
  // started now blocks any change of outW.
  if (b->line == nullptr) {
    b->line = static_cast<MByte *>(MMemAlloc(b->ctx, MDWord(stride)));
    if (b->line == nullptr) return MERR_NO_MEMORY;
  }
  // With a stride of 16, a pitch of 15 copies 15 bytes of each line, and a pitch of 20 copies 16
  // and leaves the last 4 untouched.
  const size_t copy = size_t(pitches[0] > 0 && pitches[0] < stride ? pitches[0] : stride);
  const MInt32 wanted = *lines;
  MInt32 total = 0;
  MRESULT r = MERR_NONE;
  for (MInt32 i = 0; i < wanted; ++i) {
    MInt32 one = 0, f = 0;
    r = BMP_DecodeScanLines(b->core, b->line, 1, &f, &one);
    // A call that yields no line ends the loop without an error, so the caller has to look at the
    // returned count.
    if (r != MERR_NONE || one == 0) break;
    // Only the first call's index describes the whole batch.
    if (i == 0) first = f;
    // The offset is signed, so a negative pitch puts each later line at a lower address than
    // planes[0].
    std::memcpy(planes[0] + intptr_t(i) * pitches[0], b->line, copy);
    ++total;
  }
  // Filled in after an error as well, so the lines decoded before it are still counted.
  if (firstLine != nullptr) *firstLine = first;
  *lines = total;
  return r;
}

// The entries are positional and must follow the member order of MDecoderVTable. The last two
// slots stay empty.
const MDecoderVTable kBmpTable = {s_BMP_Init,           s_BMP_Destroy, s_BMP_GetTypeID,
                                  s_BMP_GetVersionInfo, s_BMP_GetProp, s_BMP_SetProp,
                                  s_BMP_DecScanlines,   nullptr,       nullptr};

}  // namespace

MRESULT MDecoder_BMPCreate(MHandle hQvcm, MVoid **object) {
  return MdNewComponent<BmpComponent>(hQvcm, object, kBmpTable);
}
