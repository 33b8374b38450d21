// The codec factory's encoding side: an encoder component found by file type like the decoders,
// lines of the caller's format converted into the encoder's input format (by the post-processor
// in strips of 32 lines, or into 1 bit per pixel here), and the MIEnc handle that wraps one
// output file's size, format, quality and header block.
#include <cstdint>
#include <cstring>

#include "imaging/codec_internal.h"
#include "qvui/qverror.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvpostprocess.h"

namespace {

// Creates an encoder and feeds it lines in the format it takes. MCodec_EncodeScanlines compares
// ppSrc, the caller's format, with ppDst, the encoder's, and passes the lines through or converts
// them strip by strip; both ways end in MOld_EncodeScanlines. Creation sets the two formats equal,
// so a caller with other lines must name its format first. The MIEnc calls wrap one such codec and
// translate new colour IDs into the old ones it expects.
constexpr MInt32 kStripLines = 32;

bool IsYuvNew(MUInt32 id) {
  return (id >> 28) == 5;
}

// The post-processor reads and writes 32-bit RGB with alpha as the same layout without alpha.
MUInt32 PPId(MUInt32 id) {
  if (id == QVCOLOR_ARGB8888) return QVCOLOR_XRGB8888;
  if (id == QVCOLOR_ABGR8888) return QVCOLOR_XBGR8888;
  return id;
}

// Lines of 24 bits per pixel into 1 bit per pixel, most significant bit first: a pixel is set
// when its weighted sum reaches half the range.
MRESULT EncodeOneBit(MCodec *c, MByte **planes, const MInt32 *pitches, MInt32 lines) {
  const MInt32 w = c->width;
  // Pads a 1-bit line to 32 bits: a width of 33 gives (33 + 31) / 32 * 4 = 8 bytes.
  const int64_t outPitch = (int64_t(w) + 31) / 32 * 4;
  if (planes[0] == nullptr || pitches[0] < int64_t(w) * 3) return MERR_INVALID_PARAM;
  if (outPitch * kStripLines > INT32_MAX) return MERR_NO_MEMORY;
  MByte *buf = static_cast<MByte *>(MMgrAlloc(c->mgr, MInt32(outPitch * kStripLines)));
  if (buf == nullptr) return MERR_NO_MEMORY;
  MRESULT r = MERR_NONE;
  for (MInt32 u = 0; u < lines && r == MERR_NONE; u += kStripLines) {
    const MInt32 n = lines - u < kStripLines ? lines - u : kStripLines;
    // The loop below sets bits but does not clear them, so the reused strip must start as zeros.
    std::memset(buf, 0, size_t(outPitch * n));
    for (MInt32 y = 0; y < n; ++y) {
      const MByte *src = planes[0] + int64_t(u + y) * pitches[0];
      MByte *dst = buf + outPitch * y;
      for (MInt32 x = 0; x < w; ++x, src += 3) {
        // The weights add up to 257, so white gives 255 * 257 = 65535 and bit 15 marks the upper
        // half. Grey 128 gives 32896 and sets the pixel; grey 127 gives 32639 and does not.
        const MUInt32 sum = MUInt32(src[0]) * 77 + MUInt32(src[1]) * 151 + MUInt32(src[2]) * 29;
        // Pixel 10 lands in byte 10 >> 3 = 1 with the mask 0x80 >> 2 = 0x20.
        if (sum & 0x8000u) dst[x >> 3] |= MByte(0x80u >> (x & 7));
      }
    }
    MByte *strip[3] = {buf, nullptr, nullptr};
    MInt32 stripPitch[3] = {MInt32(outPitch), 0, 0};
    MInt32 count = n;
    r = MOld_EncodeScanlines(c, strip, stripPitch, &count);
  }
  MMgrFree(c->mgr, buf);
  return r;
}

// The post-processor is created once for the full image, while the buffer holds a single strip. An
// error ends the loop, and buffer and wrapper are released on the common way out; strips already
// sent stay with the encoder.
MRESULT EncodeConverted(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 lines) {
  const MInt32 w = c->width;
  const MCodecPPFormat &d = c->ppDst;
  MImageInfo dst{PPId(d.id), w, lines, nullptr};
  MImageInfo src{PPId(c->ppSrc.id), w, lines, nullptr};
  MPPParam param{};
  // An odd width or line count gives mode 1, the rest mode 2: 641 x 480 gives 1, and 642 x 480
  // gives 2 although 642 is not a multiple of 4.
  const bool aligned = w % 4 == 0 && lines % 4 == 0 && (uintptr_t(planes[0]) & 3) == 0;
  param.dwBlockMode = !aligned && (w % 2 != 0 || lines % 2 != 0) ? 1 : 2;
  MdPPWrapper *wrapper = nullptr;
  MPPHandle pp = nullptr;
  MRESULT r = MdPPWrapperCreateEx(c->hQvcm, &wrapper, &dst, &src, &param, &pp);
  if (r != MERR_NONE) return r;
  // Rounds the bytes of a line up to 16: 100 pixels at 24 bits are 300 bytes, so the pitch is 304.
  // The chroma pitch is derived from it by the horizontal subsampling, where a factor of 0 counts
  // as 1 to avoid dividing by zero.
  const int64_t pitch0 = ((int64_t(w) * d.bpp + 7) / 8 + 15) / 16 * 16;
  const bool three = d.planes == 3;
  const MUInt32 hs = d.hSub ? d.hSub : 1, vs = d.vSub ? d.vSub : 1;
  const int64_t chromaPitch = three ? pitch0 / hs : 0;
  const int64_t chromaLines = three ? kStripLines / vs : 0;
  const int64_t total = pitch0 * kStripLines + 2 * chromaPitch * chromaLines;
  MByte *buf = total > 0 && total <= INT32_MAX
                   ? static_cast<MByte *>(MMgrAlloc(c->mgr, MInt32(total)))
                   : nullptr;
  if (buf == nullptr) {
    MdPPWrapperDestroy(wrapper);
    return MERR_NO_MEMORY;
  }
  std::memset(buf, 0, size_t(total));
  MByte *strip[3] = {buf, nullptr, nullptr};
  MInt32 stripPitch[3] = {MInt32(pitch0), MInt32(chromaPitch), MInt32(chromaPitch)};
  if (three) {
    // Plane offsets use the full strip height, so they stay the same when the last strip is
    // shorter: 70 lines go out as 32, 32 and 6.
    strip[1] = buf + pitch0 * kStripLines;
    strip[2] = strip[1] + chromaPitch * chromaLines;
  }
  for (MInt32 u = 0; u < lines && r == MERR_NONE; u += kStripLines) {
    const MInt32 n = lines - u < kStripLines ? lines - u : kStripLines;
    // The rectangle is in image coordinates, so the source planes are passed without an offset for
    // each strip.
    const MRECT rect{0, u, w, u + n};
    const MPOINT at{0, u};  // the strip buffer holds the rectangle from its first line
    r = MPProcessEx(pp, strip, &at, &rect, stripPitch, planes, pitches);
    if (r != MERR_NONE) break;
    MInt32 count = n;
    r = MOld_EncodeScanlines(c, strip, stripPitch, &count);
  }
  MMgrFree(c->mgr, buf);
  MdPPWrapperDestroy(wrapper);
  return r;
}

}  // namespace

// A classId of 0 searches by file type and takes the first encoder found; another value is created
// directly. *codec is filled at the very end, so a failure after the argument checks leaves it
// null and destroys the half-built codec.
MRESULT MCodec_EncodeCreate(MHandle hQvcm, MCodecEncodeParam *param, MUInt32 fileType,
                            MUInt32 classId, MCodec **codec) {
  if (hQvcm == nullptr || param == nullptr || codec == nullptr) return MERR_INVALID_PARAM;
  *codec = nullptr;
  if (param->width == 0 || param->height == 0) return MERR_INVALID_PARAM;
  MCodec *c = nullptr;
  MRESULT r = MdNewCodec(hQvcm, &c);
  if (r != MERR_NONE) return r;
  c->decoding = 0;
  c->fileType = fileType;
  MUInt32 id = classId;
  if (id == 0) {
    const MUInt32 sub = GetCodecSubType(fileType);
    if (sub == 0) {
      MCodec_Destroy(c);
      return MERR_UNSUPPORTED;
    }
    MUInt32 ids[MCODEC_MAX_CANDIDATES] = {};
    r = MdUtilsFindCodecComponents(hQvcm, MCODEC_MAINTYPE_ENCODER | sub, ids,
                                   MCODEC_MAX_CANDIDATES);
    if (r == MERR_NONE && ids[0] == 0) r = MERR_UNSUPPORTED;
    if (r != MERR_NONE) {
      MCodec_Destroy(c);
      return r;
    }
    id = ids[0];
  }
  MVoid *object = nullptr;
  r = QVCM_CreateComponent(hQvcm, id, &object);
  if (r == MERR_NONE && object == nullptr) r = MERR_INVALID_PARAM;
  if (r != MERR_NONE) {
    MCodec_Destroy(c);
    return r;
  }
  MEncoder *e = static_cast<MEncoder *>(object);
  // From here the codec holds the encoder, and the failure paths below destroy the codec alone.
  c->enc = e;
  e->vt->GetTypeID(e, &c->classId);
  MInt32 native = MInt32(param->format);
  // native goes in as the caller's format and may come back changed. The outcome is stored in
  // param->format before Init, so the encoder starts with that format and the caller can read it
  // there.
  MdEncSet(e, MCODEC_PROP_ENCODER_INPUT, &native, 4);  // the encoder may name what it takes
  c->outFormat = c->nativeFormat = MUInt32(native);
  param->format = c->nativeFormat;
  c->width = c->decW = param->width;
  c->height = c->decH = param->height;
  r = e->vt->Init(e, param);
  if (r == MERR_NONE) {
    c->ppDst = MdPPFormatOfOld(c->nativeFormat);
    c->ppSrc = MdPPFormatOfOld(c->outFormat);
    native = MInt32(c->nativeFormat);
    r = MOld_SetProp(c, MCODEC_PROP_ENCODER_INPUT, &native, 4);
    c->outFormat = c->nativeFormat;
  }
  if (r != MERR_NONE) {
    MCodec_Destroy(c);
    return r;
  }
  *codec = c;
  return MERR_NONE;
}

MRESULT MOld_EncodeScanlines(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  if (c == nullptr || c->enc == nullptr) return MERR_INVALID_PARAM;
  return c->enc->vt->EncScanlines(c->enc, planes, pitches, lines);
}

MRESULT MCodec_EncodeScanlines(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  if (c == nullptr || c->enc == nullptr) return MERR_INVALID_PARAM;
  if (planes == nullptr || pitches == nullptr || lines == nullptr) return MERR_INVALID_PARAM;
  const MUInt32 pal8 = MdUtilsOldColorID2New(QVOLDCOLOR_INDEX8);
  // For an encoder that takes 8-bit indexes the lines go through unchanged whatever ppSrc says, so
  // the caller must supply indexes.
  if (c->ppSrc.id == c->ppDst.id || c->ppDst.id == pal8) {
    return MOld_EncodeScanlines(c, planes, pitches, lines);
  }
  if (*lines <= 0) return MERR_NONE;
  // Both converting paths get the count by value, so *lines keeps the caller's number.
  if (c->ppDst.bpp == 1 && c->ppSrc.bpp == 24) return EncodeOneBit(c, planes, pitches, *lines);
  return EncodeConverted(c, planes, pitches, *lines);
}

// Sends the image in one call and skips conversion, so the buffer must hold c->height lines in the
// encoder's input format, in a single plane.
MRESULT MCodec_EncodeData(MCodec *c, MByte *buffer, MInt32 pitch) {
  if (c == nullptr) return MERR_INVALID_PARAM;
  MByte *planes[3] = {buffer, nullptr, nullptr};
  MInt32 pitches[3] = {pitch, 0, 0};
  MInt32 lines = c->height;
  return MOld_EncodeScanlines(c, planes, pitches, &lines);
}

// ---- MIEnc ----------------------------------------------------------------------------------

struct _tag_MIEncHandle {
  MHandle hQvcm;
  MMemContext ctx;
  MStream stream;
  MUInt32 fileType;
  MInt32 width, height;
  // format stands for the encoder's side and requested for the caller's; they start equal and can
  // differ after MIEnc_SetProp.
  MUInt32 format;     // new colour ID
  MUInt32 requested;  // new colour ID
  MInt32 quality;
  // The caller's pointer, not a copy; MIEnc_Destroy does not free it.
  const MVoid *header;
  MInt32 headerSize;
  MUInt32 matrix;
  MCodec *codec;
};

MRESULT MIEnc_Create(MHandle hQvcm, MStream stream, MUInt32 fileType, MInt32 width, MInt32 height,
                     MUInt32 colorId, MIEncHandle **handle) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  *handle = nullptr;
  const MMemContext ctx = MdCodecMemContext(hQvcm);
  MIEncHandle *h = static_cast<MIEncHandle *>(MMemAlloc(ctx, sizeof(MIEncHandle)));
  if (h == nullptr) return MERR_NO_MEMORY;
  // Zeroing leaves codec null, which lets MIEnc_Destroy clean up when MCodec_EncodeCreate fails.
  std::memset(static_cast<void *>(h), 0, sizeof(*h));
  h->hQvcm = hQvcm;
  h->ctx = ctx;
  h->stream = stream;
  h->fileType = fileType;
  h->width = width;
  h->height = height;
  h->format = h->requested = colorId;
  h->quality = 80;
  MCodecEncodeParam p{stream, width, height, MdUtilsNewColorID2Old(colorId), {100, 100}};
  const MRESULT r = MCodec_EncodeCreate(hQvcm, &p, fileType, 0, &h->codec);
  if (r != MERR_NONE) {
    MIEnc_Destroy(h);
    return r;
  }
  *handle = h;
  return MERR_NONE;
}

MRESULT MIEnc_CreateEx(MHandle, MStream, MUInt32, MInt32, MInt32, MUInt32, MIEncHandle **) {
  return MERR_UNSUPPORTED;
}

// IDs without a case go to MOld_SetProp and so straight to the encoder, past the cases in
// MCodec_SetProp.
MRESULT MIEnc_SetProp(MIEncHandle *h, MUInt32 id, MVoid *buffer, MInt32 size) {
  if (h == nullptr || h->codec == nullptr) return MERR_INVALID_PARAM;
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_SIZE:
      return MdPropPutPair(buffer, size, h->width, h->height);
    case MCODEC_PROP_OUTPUT_FORMAT: {
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      // The buffer works both ways: it brings the format of the caller's lines and, on success,
      // takes back the encoder's native format as a new ID. requested keeps the caller's value
      // even when the codec refuses it.
      h->requested = MUInt32(v);
      MInt32 old = MInt32(MdUtilsNewColorID2Old(MUInt32(v)));
      const MRESULT r = MCodec_SetProp(h->codec, MCODEC_PROP_ENCODER_INPUT, &old, 4);
      if (r == MERR_NONE) {
        MdPropPut32(buffer, size, MInt32(MdUtilsOldColorID2New(h->codec->nativeFormat)));
      }
      return r;
    }
    case MCODEC_PROP_YUV_MATRIX:
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      if (v != QVCOLOR_MATRIX_YUV601 && v != QVCOLOR_MATRIX_YCBCR601 &&
          v != QVCOLOR_MATRIX_YUV709 && v != QVCOLOR_MATRIX_YCBCR709) {
        return MERR_INVALID_PARAM;
      }
      h->matrix = MUInt32(v);
      // ppDst is written directly here, and MCODEC_PROP_OUTPUT_FORMAT rebuilds it, so the matrix
      // has to be set after the format.
      if (IsYuvNew(h->format)) {
        h->format = (h->format & ~QVCOLOR_MATRIX_MASK) | h->matrix;
        h->codec->ppDst.id = h->format;
      }
      return MERR_NONE;
    case MCODEC_PROP_NATIVE_FORMAT:
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      h->format = MUInt32(v);
      return MERR_NONE;
    case MCODEC_PROP_QUALITY:
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      h->quality = v;
      return MCodec_SetProp(h->codec, id, buffer, size);
    case MCODEC_PROP_HEADER_BLOCK:
      if (buffer == nullptr || size < 1 || size > 0xFFFF) return MERR_INVALID_PARAM;
      h->header = buffer;
      h->headerSize = size;
      return MCodec_SetProp(h->codec, id, buffer, size);
    default:
      return MOld_SetProp(h->codec, id, buffer, size);
  }
}

// Size, formats and quality are answered from the handle without asking the encoder.
MRESULT MIEnc_GetProp(MIEncHandle *h, MUInt32 id, MVoid *buffer, MInt32 size) {
  if (h == nullptr || h->codec == nullptr) return MERR_INVALID_PARAM;
  switch (id) {
    case MCODEC_PROP_SIZE:
      return MdPropPutPair(buffer, size, h->width, h->height);
    case MCODEC_PROP_OUTPUT_FORMAT:
      return MdPropPut32(buffer, size, MInt32(h->requested));
    case MCODEC_PROP_NATIVE_FORMAT:
      return MdPropPut32(buffer, size, MInt32(h->format));
    case MCODEC_PROP_QUALITY:
      return MdPropPut32(buffer, size, h->quality);
    default:
      return MOld_GetProp(h->codec, id, buffer, size);
  }
}

MRESULT MIEnc_Scanlines(MIEncHandle *h, MByte **planes, MInt32 *pitches, MInt32 *lines) {
  if (h == nullptr) return MERR_INVALID_PARAM;
  return MCodec_EncodeScanlines(h->codec, planes, pitches, lines);
}

// The codec goes first, because its pointer is stored in the handle.
MRESULT MIEnc_Destroy(MIEncHandle *h) {
  if (h == nullptr) return MERR_INVALID_PARAM;
  if (h->codec != nullptr) MCodec_Destroy(h->codec);
  MMemFree(h->ctx, h);
  return MERR_NONE;
}
