// Codec properties and plain decoding: the codec's own properties (output format, transparent
// colour, YUV matrix, chroma adjust tables, zoom settings) in front of the component's, the
// colour converter between the component's native format and the caller's, the work buffer it
// reads from, line-by-line and block decoding, and the chroma adjustment of decoded YUV.
#include <cstdint>
#include <cstring>

#include "imaging/codec_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"

namespace {

// Keeps settings in front of a decoding component and turns its output into the caller's format. A
// property set through MCodec_SetProp is settled there, or goes on to MOld_SetProp, which builds
// the converter c->cc, and from there to the component. Decoding without a converter lets the
// component write into the caller's planes; with one, it writes into c->work and the converter
// fills the planes. Reading MCODEC_PROP_FRAME_INFO resets size, work buffer, palette and
// transparency, so it belongs before that frame's lines are decoded.
constexpr MInt32 kPaletteBytes = 256 * 4;
constexpr MInt32 kChromaTableBytes = 256 * 4;
constexpr MInt32 kKeepWorkBytes = 0x8000;
constexpr MInt32 kConverterSide = 25600;

// The component is asked on each call and the answer is not kept, so a change of organisation
// counts from the next call. A failed query means line mode.
bool IsBlockMode(MCodec *c) {
  MInt32 org = 0;
  return MdCompGet(c->comp, MCODEC_PROP_ORGANISATION, &org, 4) == MERR_NONE && org == 4;
}

bool IsYuvId(MUInt32 id) {
  return (id >> 28) == 5;
}

// Copies the bytes instead of casting the pointer, since a field in a caller's buffer need not be
// aligned. The value has the machine's byte order.
MUInt32 Word(const MByte *p) {
  MUInt32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// (Re)fills a 1024-byte palette buffer from the component, allocating it when absent.
MRESULT FillPalette(MCodec *c, MByte **buffer) {
  if (*buffer == nullptr) {
    *buffer = static_cast<MByte *>(MMgrAlloc(c->mgr, kPaletteBytes));
    if (*buffer == nullptr) return MERR_NO_MEMORY;
  }
  // Leaves zeros in entries the component does not write, also when the buffer still holds an
  // earlier frame's palette.
  std::memset(*buffer, 0, kPaletteBytes);
  return MdCompGet(c->comp, MCODEC_PROP_PALETTE, *buffer, kPaletteBytes);
}

// Builds the converter from the native to the requested format and makes it current; the
// previous converter and output format stay when it cannot be built.
MRESULT SetOutputFormat(MCodec *c, MUInt32 format) {
  if (!c->decoding) return MERR_UNSUPPORTED;
  if (format == c->outFormat) return MERR_NONE;
  // A line-mode component fills plane 0 line by line: it cannot feed a multi-plane output.
  if (MUtilsGetColorSpacePanes(format) > 1 && !IsBlockMode(c)) return MERR_UNSUPPORTED;
  // The component gets the first chance: if it takes the format, nativeFormat becomes that format
  // and, apart from the JPEG grey case, no converter is needed. If it refuses, the converter
  // starts from the unchanged native format.
  MUInt32 value = format;
  if (MdCompSet(c->comp, MCODEC_PROP_OUTPUT_FORMAT, &value, 4) == MERR_NONE) {
    c->nativeFormat = format;
  }
  // Grey output from a grey JPEG gets a converter although both formats are equal, so its lines go
  // through the work buffer and not straight into the caller's planes.
  const bool jpegGrey = c->classId == MCODEC_CLASS_JPEG_DECODER && format == QVOLDCOLOR_GRAY8 &&
                        c->nativeFormat == QVOLDCOLOR_GRAY8;
  MCCHandle next = nullptr;
  if (format != c->nativeFormat || jpegGrey) {
    MPixel out{}, native{};
    MUtilsFormat2MPixel(format, &out);
    MUtilsFormat2MPixel(c->nativeFormat, &native);
    const MRECT side{0, 0, kConverterSide, kConverterSide};
    std::memset(c->ccParams, 0, sizeof(c->ccParams));
    next = MCC_Init(c->hQvcm, c->ccParams, &side, &out, &side, &native, 0, 0);
    if (next == nullptr) return MERR_UNSUPPORTED;
    c->outPixel = out;
    c->nativePixel = native;
  }
  // The old converter is released once the new one exists, so a failed MCC_Init leaves the codec
  // as it was. A null next is a valid result and means direct decoding.
  MCC_Release(c->cc);
  c->cc = next;
  c->outFormat = format;
  c->paletteGiven = 0;
  if (next == nullptr) return MERR_NONE;
  // Without an alpha channel in the output, transparency is switched off in the codec itself;
  // MCODEC_PROP_FRAME_INFO sets it again from the frame's record.
  if (format != QVOLDCOLOR_R8G8B8A8 && format != QVOLDCOLOR_B8G8R8A8) c->transEnabled = 0;
  // These settings belong to the converter handle, so a new one must be given them again. BMP and
  // ICO get one fixed switch, the other types the values kept in the codec.
  if (c->fileType == MIMG_FILETYPE_BMP) {
    MCC_SetbSupportTransparency(next, 0);
  } else if (c->fileType == MIMG_FILETYPE_ICO) {
    MCC_SetbTransColorICO(next, 1);
  } else {
    MCC_SetbTransColorGif(next, c->frameTrans);
    MCC_SetbTransColorPng(next, c->transSwitch);
    MCC_SetTransColor(next, MByte(c->transIndex));
    MCC_SetbSupportTransparency(next, c->transEnabled);
  }
  return MERR_NONE;
}

// A table has 256 MInt32 offsets, one for each luma value. It is copied, so the caller keeps its
// own buffer. The copy comes from MMemAlloc, not from c->mgr like the palettes, and must be freed
// to match.
MRESULT SetChromaTable(MCodec *c, int which, const MVoid *buffer, MInt32 size) {
  if (size != kChromaTableBytes) return MERR_INVALID_PARAM;
  if (c->chromaTable[which] == nullptr) {
    c->chromaTable[which] = static_cast<MInt32 *>(MMemAlloc(nullptr, kChromaTableBytes));
    if (c->chromaTable[which] == nullptr) return MERR_NO_MEMORY;
  }
  std::memcpy(c->chromaTable[which], buffer, kChromaTableBytes);
  return MERR_NONE;
}

// Works on samples in the component's native format, so it has to run before a converter sees
// them. The width is that of the component's current region.
MRESULT AdjustDelivered(MCodec *c, MByte **planes, const MInt32 *pitches, MInt32 lines) {
  MRECT region{};
  const MRESULT r = MdCompGet(c->comp, MCODEC_PROP_REGION, &region, sizeof(region));
  if (r != MERR_NONE) return r;
  MUInt32 h = 1, v = 1;
  const MUInt32 id = MdUtilsFormatOldColorID(c->nativeFormat, &h, &v, nullptr, nullptr);
  return s_YUVAdjustWithTable(planes, pitches, region.right - region.left, lines, id,
                              c->chromaTable[0], c->chromaTable[1], MInt32(h), MInt32(v));
}

}  // namespace

MCodecPPFormat MdPPFormatOfOld(MUInt32 oldId) {
  MCodecPPFormat f{};
  f.id = MdUtilsFormatOldColorID(oldId, &f.hSub, &f.vSub, &f.bpp, &f.planes);
  return f;
}

bool bNeedAdjust(const MCodec *c) {
  const MUInt32 n = c->nativeFormat;
  const bool planar = n == QVOLDCOLOR_YUV420P || n == QVOLDCOLOR_YUV440P ||
                      n == QVOLDCOLOR_YUV422P || n == QVOLDCOLOR_YUV444P;
  return planar && (c->chromaTable[0] != nullptr || c->chromaTable[1] != nullptr);
}

// Adds to each chroma sample the table offset for the luma sample at its top left, and clamps the
// sum to 0..255 in place. With hSub and vSub 2, sample 3 of chroma row 1 looks up luma x 6, y 2; a
// chroma value of 250 with offset 10 gives 260 and is stored as 255. Colour IDs outside the list
// and missing planes count as nothing to do and return success.
MRESULT s_YUVAdjustWithTable(MByte **planes, const MInt32 *pitches, MInt32 width, MInt32 lines,
                             MUInt32 colorId, const MInt32 *tableU, const MInt32 *tableV,
                             MInt32 hSub, MInt32 vSub) {
  switch (colorId) {
    case QVCOLOR_YUV444P:
    case QVCOLOR_YUV440P:
    case QVCOLOR_YUV422P:
    case QVCOLOR_YUV420P:
    case QVCOLOR_YCBCR444P:
    case QVCOLOR_YCBCR440P:
    case QVCOLOR_YCBCR422P:
    case QVCOLOR_YCBCR420P:
      break;
    default:
      return MERR_NONE;
  }
  if (planes == nullptr || pitches == nullptr || hSub <= 0 || vSub <= 0) return MERR_NONE;
  const MInt32 *tables[2] = {tableU, tableV};
  const MInt32 samples = width / hSub;
  // y walks luma rows in steps of vSub while cy counts chroma rows: 5 lines with vSub 2 visit y 0,
  // 2, 4 and rows 0, 1, 2. The planes must therefore start on a chroma row.
  for (MInt32 y = 0, cy = 0; y < lines; y += vSub, ++cy) {
    const MByte *luma = planes[0] + intptr_t(y) * pitches[0];
    for (int k = 0; k < 2; ++k) {
      if (tables[k] == nullptr) continue;
      MByte *chroma = planes[k + 1] + intptr_t(cy) * pitches[k + 1];
      for (MInt32 x = 0; x < samples; ++x) {
        const MInt32 v = chroma[x] + tables[k][luma[x * hSub]];
        chroma[x] = MByte(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return MERR_NONE;
}

// work[1] and work[2] point into the block that starts at work[0], so one free covers the three
// planes. With workSize at 0, the next InitMemory allocates again.
MVoid MdFreeWorkBuffer(MCodec *c) {
  MMgrFree(c->mgr, c->work[0]);
  MMgrFree(c->mgr, c->icoMask);
  c->work[0] = c->work[1] = c->work[2] = nullptr;
  c->icoMask = nullptr;
  c->workSize = 0;
  c->workReady = 0;
}

// Block mode takes plane sizes and pitches from the component and ignores lines; line mode
// computes one padded pitch and multiplies it by lines. The total is summed in 64 bits and checked
// before it is narrowed for the allocator.
MRESULT InitMemory(MCodec *c, MInt32 lines) {
  c->outPlanes = MUtilsGetColorSpacePanes(c->outFormat);
  c->nativePlanes = MUtilsGetColorSpacePanes(c->nativeFormat);
  int64_t sizes[3] = {0, 0, 0};
  MInt32 pitches[3] = {0, 0, 0};
  if (c->decoding && IsBlockMode(c)) {
    MRECT region{};
    MRESULT r = MdCompGet(c->comp, MCODEC_PROP_REGION, &region, sizeof(region));
    if (r != MERR_NONE) return r;
    c->decW = region.right - region.left;
    c->decH = region.bottom - region.top;
    MInt32 s[3] = {0, 0, 0};
    r = MdCompGet(c->comp, MCODEC_PROP_BLOCK_SIZES, s, sizeof(s));
    if (r == MERR_NONE) r = MdCompGet(c->comp, MCODEC_PROP_BLOCK_PITCHES, pitches, sizeof(pitches));
    if (r != MERR_NONE) return r;
    for (int k = 0; k < 3; ++k) sizes[k] = s[k] < 0 ? 0 : s[k];
    if (c->nativePlanes == 1) c->nativePlanes = 3;
  } else if (c->decoding) {
    if (c->decW == 0 && c->decH == 0) {
      MInt32 size[2] = {0, 0};
      const MRESULT r = MdCompGet(c->comp, MCODEC_PROP_OUTPUT_SIZE, size, 8);
      if (r != MERR_NONE) return r;
      c->decW = size[0];
      c->decH = size[1];
    }
    // Rounds a line up to a multiple of 32 bits: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // is 4, and the pitch is 16 bytes. The 64-bit product lets the check below catch a line too
    // long for MInt32.
    const int64_t pitch =
        ((int64_t(c->decW) * MdUtilsGetColorDepth(c->nativeFormat) + 31) / 32) * 4;
    if (pitch <= 0 || pitch > INT32_MAX) return MERR_INVALID_PARAM;
    pitches[0] = MInt32(pitch);
    sizes[0] = int64_t(lines > 0 ? lines : 1) * pitch;
  } else {
    return MERR_UNSUPPORTED;  // encoding buffers: see the encoder
  }
  const int64_t needed = sizes[0] + sizes[1] + sizes[2];
  if (needed <= 0 || needed > INT32_MAX) return MERR_NO_MEMORY;
  if (c->workSize < needed) {
    MdFreeWorkBuffer(c);
    c->work[0] = static_cast<MByte *>(MMgrAlloc(c->mgr, MInt32(needed)));
    if (c->work[0] == nullptr) return MERR_NO_MEMORY;
    std::memset(c->work[0], 0, size_t(needed));
    c->workSize = MInt32(needed);
    // The mask is one line at 1 bit per pixel, padded to 32 bits: a width of 48 gives ((48 + 31) /
    // 32) * 4 = 8 bytes. It is allocated and freed together with the work buffer.
    if (c->fileType == MIMG_FILETYPE_ICO) {
      c->icoMaskPitch = ((c->decW + 31) / 32) * 4;
      c->icoMask = static_cast<MByte *>(MMgrAlloc(c->mgr, c->icoMaskPitch));
      if (c->icoMask == nullptr) {
        MdFreeWorkBuffer(c);
        return MERR_NO_MEMORY;
      }
      std::memset(c->icoMask, 0, size_t(c->icoMaskPitch));
    }
  }
  for (int k = 0; k < 3; ++k) c->workPitch[k] = pitches[k];
  // The planes follow one another in a single block. In line mode sizes[1] and sizes[2] are 0, so
  // both pointers lie past plane 0 and have no room of their own.
  c->work[1] = c->work[0] + sizes[0];
  c->work[2] = c->work[1] + sizes[1];
  c->workReady = 1;
  return MERR_NONE;
}

MRESULT MOld_SetProp(MCodec *c, MUInt32 id, MVoid *buffer, MInt32 size) {
  if (c == nullptr || size <= 0) return MERR_INVALID_PARAM;
  if (c->enc != nullptr) return MdEncSet(c->enc, id, buffer, size);
  if (c->comp == nullptr) return MERR_BAD_STATE;
  switch (id) {
    case MCODEC_PROP_OUTPUT_FORMAT: {
      MInt32 v = 0;
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      return SetOutputFormat(c, MUInt32(v));
    }
    case MCODEC_PROP_TRANS_INDEX:
      if (size != 1 || buffer == nullptr) return MERR_INVALID_PARAM;
      c->transIndex = *static_cast<const MByte *>(buffer);
      if (c->cc != nullptr) MCC_SetTransColor(c->cc, MByte(c->transIndex));
      return MERR_NONE;
    default:
      return MdCompSet(c->comp, id, buffer, size);
  }
}

MRESULT MOld_GetProp(MCodec *c, MUInt32 id, MVoid *buffer, MInt32 size) {
  if (c == nullptr || buffer == nullptr || size < 4) return MERR_INVALID_PARAM;
  if (id == MCODEC_PROP_OUTPUT_FORMAT) return MdPropPut32(buffer, size, MInt32(c->outFormat));
  if (c->enc != nullptr) return MdEncGet(c->enc, id, buffer, size);
  if (c->comp == nullptr) return MERR_INVALID_PARAM;
  MByte *b = static_cast<MByte *>(buffer);
  switch (id) {
    case MCODEC_PROP_IMAGE_INFO: {
      MRESULT r = MdCompGet(c->comp, id, buffer, size);
      if (r != MERR_NONE || size < 12 || Word(b + 8) == 0) return r;
      return FillPalette(c, &c->palette);
    }
    case MCODEC_PROP_FRAME_INFO: {
      if (size < MCODEC_FRAME_INFO_BYTES) return MERR_INVALID_PARAM;
      // The codec takes the frame's settings only from a record the component filled.
      MRESULT r = MdCompGet(c->comp, id, buffer, size);
      if (r != MERR_NONE) return r;
      // The size is stored as two 16-bit little-endian fields: the bytes 0x80 0x02 give 640.
      c->decW = b[MCODEC_FRAME_WIDTH] | (b[MCODEC_FRAME_WIDTH + 1] << 8);
      c->decH = b[MCODEC_FRAME_HEIGHT] | (b[MCODEC_FRAME_HEIGHT + 1] << 8);
      // The buffer was sized for the previous frame and the converter still holds that frame's
      // palette, so the next decode call has to renew both.
      MdFreeWorkBuffer(c);
      c->paletteGiven = 0;
      const MUInt32 trans = Word(b + MCODEC_FRAME_HAS_TRANS);
      c->transEnabled = trans != 0 ? 1 : 0;
      if (trans != 0) c->frameTransIndex = b[MCODEC_FRAME_TRANS_INDEX];
      c->frameTrans = MInt32(trans);
      // The old frame palette must go, because a frame palette takes precedence over c->palette
      // here and in MOld_DecodeScanlines.
      if (Word(b + MCODEC_FRAME_HAS_PALETTE) == 0) {
        MMgrFree(c->mgr, c->framePalette);
        c->framePalette = nullptr;
        return MERR_NONE;
      }
      return FillPalette(c, &c->framePalette);
    }
    case MCODEC_PROP_PALETTE: {
      const MByte *pal = c->framePalette != nullptr ? c->framePalette : c->palette;
      if (!c->decoding || pal == nullptr) return MdCompGet(c->comp, id, buffer, size);
      std::memcpy(buffer, pal, size_t(size < kPaletteBytes ? size : kPaletteBytes));
      return MERR_NONE;
    }
    default:
      return MdCompGet(c->comp, id, buffer, size);
  }
}

// Cases that return are settled in this layer; those that break out of the switch go on to
// MOld_SetProp. That is how a region or output size still reaches the component when zoom mode is
// off.
MRESULT MCodec_SetProp(MCodec *c, MUInt32 id, MVoid *buffer, MInt32 size) {
  if (c == nullptr || buffer == nullptr) return MERR_INVALID_PARAM;
  switch (id) {
    case MCODEC_PROP_ZOOM_REGION:
      if (c->classId == MCODEC_CLASS_JPEG_DECODER) c->zoomMode = 1;
      if (!c->zoomMode) break;
      if (size != sizeof(MRECT)) return MERR_INVALID_PARAM;
      std::memcpy(&c->zoom, buffer, sizeof(MRECT));
      // The cache survives a change of the top or bottom edge; a different left or right edge
      // makes it invalid.
      if (c->cache.valid &&
          (c->zoom.left != c->prevZoom.left || c->zoom.right != c->prevZoom.right)) {
        c->cache.valid = 0;
      }
      c->prevZoom = c->zoom;
      return MERR_NONE;
    case MCODEC_PROP_REGION:
      if (c->classId == MCODEC_CLASS_JPEG_DECODER) c->zoomMode = 0;
      break;
    case MCODEC_PROP_OUTPUT_SIZE: {
      if (!c->zoomMode) break;
      if (size != 8) return MERR_INVALID_PARAM;
      MInt32 t[2];
      std::memcpy(t, buffer, 8);
      if (t[0] <= 0 || t[1] <= 0) return MERR_INVALID_PARAM;
      c->targetW = t[0];
      c->targetH = t[1];
      MInt32 img[2] = {0, 0};
      const MRESULT r = MdCompGet(c->comp, MCODEC_PROP_SIZE, img, 8);
      c->zImageW = img[0];
      c->zImageH = img[1];
      return r;
    }
    case MCODEC_PROP_RESIZE: {
      MInt32 v = 0;
      if (size < 4) return MERR_INVALID_PARAM;
      std::memcpy(&v, buffer, 4);
      c->resize = v;
      return MERR_NONE;
    }
    case MCODEC_PROP_YUV_MATRIX: {
      MInt32 v = 0;
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      if (v != QVCOLOR_MATRIX_YUV601 && v != QVCOLOR_MATRIX_YCBCR601 &&
          v != QVCOLOR_MATRIX_YUV709 && v != QVCOLOR_MATRIX_YCBCR709) {
        return MERR_INVALID_PARAM;
      }
      c->yuvMatrix = MUInt32(v);
      c->matrixSet = 1;
      // The matrix belongs to the YUV side, which is the source when decoding and the destination
      // when encoding. matrixSet lets the format cases below put the matrix back after they
      // rebuild these records.
      MCodecPPFormat &f = c->decoding ? c->ppSrc : c->ppDst;
      if (IsYuvId(f.id)) f.id = (f.id & ~QVCOLOR_MATRIX_MASK) | c->yuvMatrix;
      return MERR_NONE;
    }
    case MCODEC_PROP_OUTPUT_FORMAT: {
      if (!c->zoomMode) break;
      MInt32 v = 0;
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      // The caller's format goes into ppDst, while the plain layer is set back to the native
      // format. That releases a converter made earlier for another output format.
      c->ppDst = MdPPFormatOfOld(MUInt32(v));
      c->ppSrc = MdPPFormatOfOld(c->nativeFormat);
      if (c->decoding && IsYuvId(c->ppSrc.id) && c->matrixSet) {
        c->ppSrc.id = (c->ppSrc.id & ~QVCOLOR_MATRIX_MASK) | c->yuvMatrix;
      }
      MInt32 native = MInt32(c->nativeFormat);
      const MRESULT r = MOld_SetProp(c, MCODEC_PROP_OUTPUT_FORMAT, &native, 4);
      c->outFormat = c->nativeFormat;
      return r;
    }
    case MCODEC_PROP_ENCODER_INPUT: {
      if (c->decoding) break;
      // The caller's lines are converted into the format the encoder takes.
      MInt32 v = 0;
      if (!MdPropGet32(buffer, size, &v)) return MERR_INVALID_PARAM;
      c->ppSrc = MdPPFormatOfOld(MUInt32(v));
      c->ppDst = MdPPFormatOfOld(c->nativeFormat);
      if (IsYuvId(c->ppDst.id) && c->matrixSet) {
        c->ppDst.id = (c->ppDst.id & ~QVCOLOR_MATRIX_MASK) | c->yuvMatrix;
      }
      MInt32 native = MInt32(c->nativeFormat);
      const MRESULT r = MOld_SetProp(c, MCODEC_PROP_ENCODER_INPUT, &native, 4);
      c->outFormat = c->nativeFormat;
      return r;
    }
    case MCODEC_PROP_CHROMA_TABLE_U:
      return SetChromaTable(c, 0, buffer, size);
    case MCODEC_PROP_CHROMA_TABLE_V:
      return SetChromaTable(c, 1, buffer, size);
    case MCODEC_PROP_RGB565_SHORTCUT:
      return MdPropGet32(buffer, size, &c->rgb565Shortcut) ? MERR_NONE : MERR_INVALID_PARAM;
    default:
      break;
  }
  return MOld_SetProp(c, id, buffer, size);
}

MRESULT MCodec_GetProp(MCodec *c, MUInt32 id, MVoid *buffer, MInt32 size) {
  return MOld_GetProp(c, id, buffer, size);
}

MRESULT MOld_DecodeScanlines(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                             MInt32 *lines) {
  if (c == nullptr || c->comp == nullptr) return MERR_BAD_STATE;
  if (planes == nullptr || pitches == nullptr || lines == nullptr) return MERR_INVALID_PARAM;
  MInt32 first = 0;
  if (firstLine == nullptr) firstLine = &first;
  MDecoder *d = c->comp;
  if (c->cc == nullptr) {
    MRESULT r = d->vt->DecScanlines(d, planes, pitches, firstLine, lines);
    if (r == MERR_NONE && bNeedAdjust(c)) r = AdjustDelivered(c, planes, pitches, *lines);
    return r;
  }
  // The converter gets palette and transparency once; paletteGiven is cleared by a new converter
  // and by a new frame record. The frame's own palette goes before the image's.
  if (!c->paletteGiven) {
    const MByte *pal = c->framePalette != nullptr ? c->framePalette : c->palette;
    if (pal != nullptr) {
      MCC_SetbTransColorGif(c->cc, c->frameTrans);
      if (c->frameTrans) MCC_SetdwTransColorGif(c->cc, MUInt32(c->frameTransIndex));
      const MRESULT r = MCC_SetPalette(c->cc, pal, nullptr);
      if (r != MERR_NONE) return r;
    }
    c->paletteGiven = 1;
  }
  if (!c->workReady) {
    const MRESULT r = InitMemory(c, 1);
    if (r != MERR_NONE) return r;
  }
  if (IsBlockMode(c)) {
    MRESULT r = d->vt->DecScanlines(d, c->work, c->workPitch, firstLine, lines);
    // The correction has to come before MCC_Process, because the tables apply to YUV samples and
    // the converter's output may be RGB.
    if (r == MERR_NONE && bNeedAdjust(c)) r = AdjustDelivered(c, c->work, c->workPitch, *lines);
    if (r != MERR_NONE) return r;
    const MRECT rect{0, 0, c->decW, c->decH};
    r = MCC_Process(c->cc, planes, &rect, pitches, nullptr, c->work, c->workPitch);
    // A buffer above 32768 bytes is not kept between blocks. Clearing workReady makes the next
    // call run InitMemory again, which reads the region and block sizes afresh in case they
    // changed.
    if (r == MERR_NONE && c->workSize > kKeepWorkBytes) MdFreeWorkBuffer(c);
    c->workReady = 0;
    return r;
  }
  // From here on *lines reports the lines already converted, also when an error is returned, so
  // the caller knows how much of its buffer is filled.
  const MInt32 wanted = *lines;
  *lines = 0;
  if (wanted <= 0) return MERR_NONE;
  MByte *dst[3] = {planes[0], planes[1], planes[2]};
  MInt32 done = 0;
  for (MInt32 i = 0; i < wanted; ++i) {
    std::memset(c->work[0], 0, size_t(c->workPitch[0]));
    MInt32 got = 1;
    MRESULT r = d->vt->DecScanlines(d, c->work, c->workPitch, firstLine, &got);
    if (r != MERR_NONE) {
      *lines = done;
      return r;
    }
    if (got <= 0) break;
    if (c->multiPass && *firstLine == 0) {
      if (c->passCount == 1) {
        r = MCC_SetFillMode(c->cc, 1);
        if (r != MERR_NONE) {
          *lines = done;
          return r;
        }
      }
      c->passCount++;
    }
    if (c->fileType == MIMG_FILETYPE_ICO && c->outFormat == QVOLDCOLOR_B8G8R8A8 &&
        c->icoMask != nullptr) {
      // The component copies the AND mask of the line it delivered into the mask line.
      r = MdCompGet(d, MCODEC_PROP_ICO_MASK, c->icoMask, c->icoMaskPitch);
      const MRECT rect{0, 0, c->decW, 1};
      MByte *mask[3] = {c->icoMask, nullptr, nullptr};
      const MInt32 maskPitch[3] = {c->icoMaskPitch, 0, 0};
      if (r == MERR_NONE) {
        r = MCC_Process_ICO(c->cc, dst, &rect, pitches, nullptr, c->work, c->workPitch, mask,
                            maskPitch);
      }
    } else {
      const MRECT rect{0, 0, c->decW, got};
      r = MCC_Process(c->cc, dst, &rect, pitches, nullptr, c->work, c->workPitch);
    }
    if (r != MERR_NONE) {
      *lines = done;
      return r;
    }
    done += got;
    // Advancing plane 0 is enough, as SetOutputFormat refuses multi-plane output for line-mode
    // components.
    dst[0] += intptr_t(pitches[0]) * got;
  }
  *lines = done;
  return MERR_NONE;
}

MRESULT MCodec_DecodeScanlines(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                               MInt32 *lines) {
  if (c != nullptr && c->zoomMode)
    return MdZoomDecodeScanlines(c, planes, pitches, firstLine, lines);
  return MOld_DecodeScanlines(c, planes, pitches, firstLine, lines);
}
