// The PNG decoder component: the PNG decoder core (over libpng) behind the decoder interface.
// Lines come out with 16-bit samples cut to 8 bits, colour pixels blue first; interlaced images
// pass by pass.
#include <cstring>

#include "codecs/png/png_decoder.h"
#include "imaging/codec_internal.h"
#include "qvui/qverror.h"

namespace {

// Adapts the PNG core to the decoder function table. Creation only builds the component; Init then
// reads the header, rewinds the stream and opens the core, which the property and line calls need
// and without which they report a bad state. Queries are answered partly from sizes saved at Init
// and partly by asking the core. Destroy closes the core and frees the component.
struct PngComponent {
  MDecoder head;
  MDecoderVTable table;
  MMemContext ctx;
  PngDecoder *core;
  MStream stream;
  MInt32 outW, outH;
  MInt32 imgW, imgH;
  MInt32 bpp;  // as the header gives it, halved above 32
};

// Valid because `head` is the first member, so both pointers share one address.
PngComponent *Self(MDecoder *d) {
  return reinterpret_cast<PngComponent *>(d);
}

MRESULT s_PNG_Init(MDecoder *d, MStream stream) {
  if (d == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  PngComponent *p = Self(d);
  p->stream = stream;
  // Reading the header moves the stream. The core parses the file from its beginning again, so the
  // starting position is restored, which need not be zero.
  const MInt32 pos = MStreamTell(stream);
  MRESULT r = PNG_GetInfoFromFile(stream, &p->imgW, &p->imgH, &p->bpp);
  if (r != MERR_NONE) return r;
  // 48 becomes 24 and 64 becomes 32, matching lines whose samples are cut to 8 bits.
  if (p->bpp > 32) p->bpp /= 2;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, pos) != 0) return MERR_FILE_SEEK;
  r = PNG_DecodeInit(stream, &p->core);
  if (r != MERR_NONE) {
    // Cleared so that later calls report a bad state and Destroy does not close a core that never
    // opened.
    p->core = nullptr;
    return r;
  }
  // The output starts at full size and changes only when the core accepts a new one.
  p->outW = p->imgW;
  p->outH = p->imgH;
  return MERR_NONE;
}

// The core is closed before the memory holding its pointer is freed. The stream is not closed here
// and stays with the caller.
MRESULT s_PNG_Destroy(MDecoder *d) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  PngComponent *p = Self(d);
  if (p->core != nullptr) PNG_DecodeUninit(p->core);
  MdFreeComponent(p);
  return MERR_NONE;
}

MRESULT s_PNG_GetTypeID(MDecoder *, MUInt32 *id) {
  if (id == nullptr) return MERR_INVALID_PARAM;
  *id = MCODEC_CLASS_PNG_DECODER;
  return MERR_NONE;
}

MRESULT s_PNG_GetVersionInfo(MDecoder *, MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                             MInt32 length) {
  return MdComponentVersion(major, minor, build, text, length);
}

// A null buffer asks only for the byte count. A failure counts as zero, which callers take to mean
// that there is no palette.
MInt32 PaletteBytes(PngComponent *p) {
  MInt32 n = 0;
  return PNG_DecodeGetColorTab(p->core, nullptr, &n) == MERR_NONE ? n : 0;
}

// The native format follows the depth the core delivers (16-bit samples already cut to 8).
MRESULT NativeFormat(PngComponent *p, MInt32 *out) {
  PngDecodeInfo info{};
  const MRESULT r = PNG_DecodeGetPngInfo(p->core, &info);
  if (r != MERR_NONE) return r;
  // Depths up to 8 are ambiguous, since the same bit count can mean indices or grey levels; the
  // presence of a palette decides.
  const bool palette = PaletteBytes(p) > 0;
  switch (info.pixelDepth) {
    case 1:
      *out = palette ? QVOLDCOLOR_INDEX1 : QVOLDCOLOR_GRAY1;
      return MERR_NONE;
    case 2:
      *out = palette ? QVOLDCOLOR_INDEX2 : QVOLDCOLOR_GRAY2;
      return MERR_NONE;
    case 4:
      *out = palette ? QVOLDCOLOR_INDEX4 : QVOLDCOLOR_GRAY4;
      return MERR_NONE;
    case 8:
      *out = palette ? QVOLDCOLOR_INDEX8 : QVOLDCOLOR_GRAY8;
      return MERR_NONE;
    // Samples are already 8 bits here, so 16 bits per pixel can only be grey with alpha.
    case 16:
      *out = QVOLDCOLOR_GRAY8A8;
      return MERR_NONE;
    case 24:
      *out = QVOLDCOLOR_B8G8R8;
      return MERR_NONE;
    case 32:
      *out = QVOLDCOLOR_B8G8R8A8;
      return MERR_NONE;
    default:
      *out = 0;
      return MERR_UNKNOWN;
  }
}

MRESULT s_PNG_GetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr || buf == nullptr) return MERR_INVALID_PARAM;
  PngComponent *p = Self(d);
  if (p->core == nullptr) return MERR_BAD_STATE;
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      return MdPropPut32(buf, size, 1);
    case MCODEC_PROP_SIZE:
      return MdPropPutPair(buf, size, p->imgW, p->imgH);
    case MCODEC_PROP_PALETTE_SIZE:
      return MdPropPut32(buf, size, PaletteBytes(p));
    case MCODEC_PROP_PALETTE: {
      MInt32 n = PaletteBytes(p);
      // An image without a palette is not an error: the call succeeds and leaves the buffer
      // untouched.
      if (n <= 0 || size <= 0) return MERR_NONE;
      MByte all[256 * 4];
      if (n > MInt32(sizeof(all))) return MERR_INVALID_PARAM;
      const MRESULT r = PNG_DecodeGetColorTab(p->core, all, &n);
      // The table is fetched whole and then trimmed, so a short buffer receives the leading
      // entries instead of being overrun.
      if (r == MERR_NONE) std::memcpy(buf, all, size_t(size < n ? size : n));
      return r;
    }
    case MCODEC_PROP_PROGRESS:
    case MCODEC_PROP_REGION:
      return MERR_UNSUPPORTED;
    case MCODEC_PROP_BPP: {
      BmpInfoHeader h;
      const MRESULT r = PNG_DecodeGetInfoHeader(p->core, &h);
      return r != MERR_NONE ? r : MdPropPut32(buf, size, h.biBitCount);
    }
    case MCODEC_PROP_OUTPUT_SIZE:
      return MdPropPutPair(buf, size, p->outW, p->outH);
    case MCODEC_PROP_NATIVE_FORMAT: {
      if (size != 4) return MERR_INVALID_PARAM;
      MInt32 f = 0;
      const MRESULT r = NativeFormat(p, &f);
      // Written on failure too; an unknown depth leaves zero in the buffer beside the error code.
      std::memcpy(buf, &f, 4);
      return r;
    }
    case MCODEC_PROP_PNG:
      return MdPropPut32(buf, size, 1);
    case MCODEC_PROP_TRANSPARENT:
    case MCODEC_PROP_TRANS_SWITCH: {
      PngDecodeInfo info{};
      const MRESULT r = PNG_DecodeGetPngInfo(p->core, &info);
      if (r != MERR_NONE) return r;
      // Depths 16 and 32 carry an alpha channel. Other depths count as transparent only if the
      // core flags it.
      const bool alpha = info.hasTransparency || info.pixelDepth == 32 || info.pixelDepth == 16;
      return MdPropPut32(buf, size, alpha ? 1 : 0);
    }
    case MCODEC_PROP_INFO_HEADER: {
      if (size != sizeof(BmpInfoHeader)) return MERR_INVALID_PARAM;
      BmpInfoHeader h;
      const MRESULT r = PNG_DecodeGetInfoHeader(p->core, &h);
      if (r == MERR_NONE) std::memcpy(buf, &h, sizeof(h));
      return r;
    }
    case MCODEC_PROP_PASSES: {
      PngDecodeInfo info{};
      const MRESULT r = PNG_DecodeGetPngInfo(p->core, &info);
      return r != MERR_NONE ? r : MdPropPut32(buf, size, info.passCount);
    }
    default:
      return MERR_INVALID_PARAM;
  }
}

MRESULT s_PNG_SetProp(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  if (d == nullptr) return MERR_INVALID_PARAM;
  PngComponent *p = Self(d);
  if (p->core == nullptr) return MERR_BAD_STATE;
  if (buf == nullptr || size <= 3) return MERR_INVALID_PARAM;
  switch (id) {
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 wh[2];
      std::memcpy(wh, buf, 8);
      // Passed by pointer so that the core can adjust the request. What it leaves there is stored
      // and copied back, so the caller must size its lines from the returned pair. A refusal
      // changes neither.
      const MRESULT r = PNG_DecodeSetDimension(p->core, &wh[0], &wh[1]);
      if (r != MERR_NONE) return r;
      p->outW = wh[0];
      p->outH = wh[1];
      std::memcpy(buf, wh, 8);
      return MERR_NONE;
    }
    // These ids are known but read-only, so they get a different code from ids the component does
    // not recognise.
    case MCODEC_PROP_ORGANISATION:
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_PALETTE_SIZE:
    case MCODEC_PROP_PALETTE:
    case MCODEC_PROP_PROGRESS:
    case MCODEC_PROP_BPP:
    case MCODEC_PROP_REGION:
    case MCODEC_PROP_NATIVE_FORMAT:
      return MERR_UNSUPPORTED;
    default:
      return MERR_INVALID_PARAM;
  }
}

// One core call per line; the first failing line ends the call with its code.
MRESULT s_PNG_DecScanlines(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                           MInt32 *lines) {
  // firstLine is missing from this test because it is optional; the other pointers are used
  // unconditionally.
  if (d == nullptr || planes == nullptr || pitches == nullptr || lines == nullptr) {
    return MERR_INVALID_PARAM;
  }
  PngComponent *p = Self(d);
  if (p->core == nullptr) return MERR_BAD_STATE;
  const MInt32 wanted = *lines;
  MByte *line = planes[0];
  MInt32 total = 0, first = 0;
  MRESULT r = MERR_NONE;
  for (MInt32 i = 0; i < wanted; ++i) {
    MInt32 done = 0;
    r = PNG_DecodeScanLines(p->core, line, 1, &first, &done);
    if (r != MERR_NONE) break;
    total += done;
    // Steps by the caller's pitch, so padding between rows is left alone.
    line += pitches[0];
  }
  // Reached after a failure as well, so the caller learns how many lines were delivered before the
  // error.
  if (firstLine != nullptr) *firstLine = first;
  *lines = total;
  return r;
}

// The entries follow the table's declared order; the last two are null, so this component supplies
// no function for them.
const MDecoderVTable kPngTable = {s_PNG_Init,           s_PNG_Destroy, s_PNG_GetTypeID,
                                  s_PNG_GetVersionInfo, s_PNG_GetProp, s_PNG_SetProp,
                                  s_PNG_DecScanlines,   nullptr,       nullptr};

}  // namespace

// No stream is involved yet, so the component cannot decode until Init has succeeded.
MRESULT MDecoder_PNGCreate(MHandle hQvcm, MVoid **object) {
  return MdNewComponent<PngComponent>(hQvcm, object, kPngTable);
}
