// The encoder's public functions and properties.
#include <stdint.h>

#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_source.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// Checks the arguments of the public encoder calls and turns them into steps on the JpgEncoderRec
// behind the handle. Scanline calls run the header step, point the components or the RGB planes at
// the requested band and hand it to ops.image, while MCU requests go to ops.layer by their kind.
// The record carries the state from call to call: the MCU position, headerWritten and the bit
// writer. Several properties are refused once the header is out, because the stream would
// contradict them, so they belong before the first band. Destroying the encoder ends the stream.
static_assert(sizeof(JpgEncoderParams) == 40, "creation record: ten 32-bit words");
// These sizes hold where a pointer fills one 32-bit word. Elsewhere the pointers widen the
// records, so the checks are compiled for 32-bit targets alone.
static_assert(sizeof(JpgReadRequest) == 20, "request record");
#endif

namespace {

inline JpgEncoderRec *Rec(JpgEncoder *e) {
  return static_cast<JpgEncoderRec *>(e);
}

// Copies bytes instead of dereferencing, so the caller's value needs no particular alignment.
inline MInt32 Read32(const MVoid *v) {
  MInt32 x;
  MMemCpy(&x, v, 4);
  return x;
}

// Points the components at band line `first` of the caller's buffer.
JpgResult SetBandInput(JpgEncoderRec *enc, MVoid **planesIn, const MInt32 *pitches, MInt32 first) {
  MByte *const *planes = reinterpret_cast<MByte *const *>(planesIn);
  const MInt32 l = enc->layout;
  if (!planes[0]) return JPG_ERR_PARAM;
  const MInt32 p0 = pitches[0];
  // The product is taken in 64 bits, since a line number times a pitch can exceed 32 bits.
  MByte *p = planes[0] + MInt64(first) * p0;
  JpgEncComponent **c = enc->comp;
  switch (l) {
    case 0:
      c[0]->plane = p, c[0]->pitch = p0;
      break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 21:
    case 22: {
      if (!planes[1] || !planes[2]) return JPG_ERR_PARAM;
      const MInt32 cf = (l == 2 || l == 4) ? first : first / 2;
      c[0]->plane = p, c[0]->pitch = p0;
      for (MInt32 k = 1; k < 3; ++k) {
        c[k]->plane = planes[k] + MInt64(cf) * pitches[k];
        c[k]->pitch = pitches[k];
      }
      break;
    }
    case 5:
      if (!planes[1] || !planes[2]) return JPG_ERR_PARAM;
      // The three colour planes share the first pitch; pitches[1] and pitches[2] are not read
      // here.
      for (MInt32 k = 0; k < 3; ++k) enc->rgbPlane[k] = planes[k] + MInt64(first) * p0;
      enc->rgbPitch = p0;
      break;
    case 16:
      enc->rgbPlane[0] = p;
      enc->rgbPitch = p0;
      break;
    case 6:
      // The stored pitch is half the caller's byte pitch: 256 becomes 128.
      c[0]->plane = p, c[0]->pitch = p0 / 2;
      break;
    default: {
      // One plane of interleaved samples.
      MInt32 off[3], cp;
      // Byte offsets of the three components from the start of the band. Layouts 7 to 10 are the
      // orders of a four-byte group with two luma samples. In 11 to 14 the two chroma components
      // sit on alternate lines, hence the offsets that contain p0.
      switch (l) {
        case 7:
          off[0] = 0, off[1] = 1, off[2] = 3;
          break;
        case 8:
          off[0] = 1, off[1] = 0, off[2] = 2;
          break;
        case 9:
          off[0] = 0, off[1] = 3, off[2] = 1;
          break;
        case 10:
          off[0] = 1, off[1] = 2, off[2] = 0;
          break;
        case 11:
          off[0] = 0, off[1] = 1, off[2] = p0 + 1;
          break;
        case 12:
          off[0] = 0, off[1] = p0 + 1, off[2] = 1;
          break;
        case 13:
          off[0] = 1, off[1] = 0, off[2] = p0;
          break;
        case 14:
          off[0] = 1, off[1] = p0, off[2] = 0;
          break;
        case 15:
          off[0] = 0, off[1] = 1, off[2] = 2;
          break;
        default:
          return JPG_ERR_UNSUPPORTED;
      }
      if (l <= 10)
        cp = enc->sampling == JPG_SAMPLING_420 ? 2 * p0 : p0;
      else if (l <= 14)
        cp = 2 * p0;
      else
        cp = p0;
      c[0]->plane = p + off[0], c[0]->pitch = p0;
      c[1]->plane = p + off[1], c[1]->pitch = cp;
      c[2]->plane = p + off[2], c[2]->pitch = cp;
      break;
    }
  }
  return JPG_OK;
}

// Encodes one band at the current MCU row; the header step must have run, because the line limit
// below depends on headerWritten.
JpgResult EncodeBand(JpgEncoderRec *enc, MVoid **planes, const MInt32 *pitches, MInt32 first,
                     MInt32 lines) {
  const MInt32 l = enc->layout;
  if (enc->layer != JPG_LAYER_YCC && enc->layer != JPG_LAYER_RGB && enc->layer != JPG_LAYER_COEF)
    return JPG_ERR_UNSUPPORTED;
  // The frame header stores the height in 16 bits, so an open-ended image may not grow past 65535
  // lines.
  if (enc->heightUnknown && enc->height + MInt64(lines) > 65535) return JPG_ERR_PARAM;
  if (!enc->heightUnknown && enc->headerWritten) {
    // Lines not yet covered by finished MCU rows. With height 24, vmax 2 and mcuRow 1 this gives
    // 24 - 16 = 8, so a band of 16 lines is cut to 8; at 0 or below the image is full and the band
    // is refused.
    const MInt32 left = enc->height - enc->mcuRow * 8 * enc->vmax;
    if (left <= 0) return JPG_ERR_PARAM;
    if (lines > left) lines = left;
  }
  const JpgResult r = SetBandInput(enc, planes, pitches, first);
  if (r) return r;
  // These layouts have no preview, so a scale set earlier is switched off before the image loop
  // can look at it.
  if (l == 5 || l == 6 || l == 16) enc->previewShift = -1, enc->previewPlanesSet = 0;
  const JpgResult e = enc->ops.image(enc, enc->width, lines);
  if (e) return e;
  if (enc->previewShift >= 0 && enc->previewPlanesSet) {
    const MInt32 s = enc->previewShift;
    for (MInt32 c = 0; c < enc->compCount; ++c) {
      JpgEncComponent *comp = enc->comp[c];
      const MInt32 compLines = lines * comp->v / enc->vmax;
      // Moves the preview on after a successful band. For 16 lines in 4:2:0 at half scale, chroma
      // has 8 lines, shifted right by 1 to 4 rows; a rowDup of 1 doubles that to 8, since the rows
      // are stored twice.
      comp->previewRows += (compLines >> s) << comp->rowDup;
    }
  }
  return JPG_OK;
}

}  // namespace

JpgResult xqpJpgEncoderCreate(JpgEncoder **encoder, const JpgEncoderParams *params) {
  if (!encoder || !params) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = MNull;
  // The handle is stored whatever the result, which is why enc starts as null; the caller has to
  // go by the result.
  const JpgResult r = JpgEncInit(&enc, params, MNull, 0);
  *encoder = static_cast<JpgEncoder *>(enc);
  return r;
}

JpgResult xqpJpgEncoderCreateFromDecoder(JpgEncoder **encoder, MVoid *decoder, MVoid *stream,
                                         MInt32 tableMode) {
  if (!encoder || !decoder) return JPG_ERR_PARAM;
  *encoder = MNull;
  if (tableMode < 0 || tableMode > 2) return JPG_ERR_PARAM;
  JpgEncoderParams params;
  // The decoder supplies the creation record, and JpgEncInit then also gets the decoder itself for
  // re-encoding.
  JpgResult r = JpgEncParamsFromDecoder(decoder, stream, &params);
  if (r) return r;
  JpgEncoderRec *enc = MNull;
  r = JpgEncInit(&enc, &params, decoder, tableMode);
  *encoder = static_cast<JpgEncoder *>(enc);
  return r;
}

// Ends the stream and releases the encoder, also when writing fails; the first error is the one
// returned. An encoder that wrote no header leaves no trailer, and an abbreviated one adds none to
// its table stream.
JpgResult xqpJpgEncoderDestroy(JpgEncoder *encoder) {
  if (!encoder) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  JpgResult r = JPG_OK;
  if (!enc->abbreviated && enc->headerWritten) {
    r = JpgEncWriteFileTrailer(enc);
    if (enc->heightUnknown) {
      // The final height is known by now, so the height field in the header is written over after
      // the trailer has gone out.
      const JpgResult s = JpgEncReWriteImageSize(enc);
      if (!r) r = s;
    }
  }
  JpgEncUninit(enc);
  return r;
}

JpgResult xqpJpgEncoderScanlines(JpgEncoder *encoder, MVoid **planes, const MInt32 *pitches,
                                 MInt32 firstLine, MInt32 lineCount) {
  if (!encoder || !planes || !pitches || lineCount <= 0 || firstLine < 0) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  if (enc->layer != JPG_LAYER_YCC && enc->layer != JPG_LAYER_RGB && enc->layer != JPG_LAYER_COEF)
    return JPG_ERR_UNSUPPORTED;
  // EncodeBand looks at headerWritten, so the header step has to come first.
  enc->ops.header(enc);
  return EncodeBand(enc, planes, pitches, firstLine, lineCount);
}

// Encodes one complete frame to a stream of its own: the writer is restarted on that stream, the
// position and predictors are reset, and the trailer follows the band at once. If the band fails,
// no trailer is written.
JpgResult xqpJpgEncoderDefaultScanlines(JpgEncoder *encoder, MVoid **planes, const MInt32 *pitches,
                                        MInt32 firstLine, MInt32 lineCount, MVoid *stream) {
  if (!encoder || !stream) return JPG_ERR_PARAM;
  if (!planes || !pitches || lineCount <= 0 || firstLine < 0) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  if (enc->layer != JPG_LAYER_YCC && enc->layer != JPG_LAYER_RGB && enc->layer != JPG_LAYER_COEF)
    return JPG_ERR_UNSUPPORTED;
  JpgBitWriter *w = enc->writer;
  JpgEncHufInit(w, stream);
  // DC values are coded as differences from the previous block, and a decoder starts a frame with
  // a predictor of 0.
  for (MInt32 c = 0; c < enc->compCount; ++c) enc->comp[c]->lastDc = 0;
  // Every call makes one whole frame: it starts at the first MCU with fresh restart numbers.
  enc->mcuCol = 0;
  // EncodeBand derives the remaining lines from this row. If row 1 were kept after a 16-line frame
  // with vmax 2, 16 - 16 = 0 lines would be left and the next frame refused.
  enc->mcuRow = 0;
  w->restartNumber = 0;
  w->restartsLeft = w->restartInterval;
  enc->ops.header(enc);
  const JpgResult r = EncodeBand(enc, planes, pitches, firstLine, lineCount);
  if (r) return r;
  return JpgEncWriteFileTrailer(enc);
}

JpgResult xqpJpgEncoderWriteMCUs(JpgEncoder *encoder, JpgReadRequest *request, MInt32 word1,
                                 MInt32 word2) {
  (void)word1, (void)word2;
  if (!encoder || !request) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  enc->ops.header(enc);
  // Requests must continue exactly where the last one stopped, as MCUs are coded in stream order.
  // A refused request leaves the position alone, so the right one can still follow.
  if (request->column != enc->mcuCol || request->row != enc->mcuRow) return JPG_ERR_DATA;
  if (request->kind > 3) return JPG_ERR_UNSUPPORTED;
  const JpgResult r = JpgEncSetWriteProp(enc, request);
  if (r) return r;
  return enc->ops.layer[request->kind](enc, request);
}

// Copies a property out. The size must match exactly, and an unknown id returns JPG_OK with the
// value untouched.
JpgResult xqpJpgEncoderGetProp(JpgEncoder *encoder, MInt32 id, MVoid *value, MInt32 size) {
  if (!encoder || !value) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  switch (id) {
    case JPGENC_PROP_QUALITY:
      if (size != 4) return JPG_ERR_PARAM;
      MMemCpy(value, &enc->quality, 4);
      return JPG_OK;
    case JPGENC_PROP_PREVIEW_SIZE: {
      if (size != MInt32(sizeof(JpgEncSize))) return JPG_ERR_PARAM;
      // With the preview off this also succeeds without writing, so the caller should preset the
      // record.
      if (enc->previewShift < 0) return JPG_OK;
      const MInt32 s = enc->previewShift;
      // Covers whole MCUs, not just the image: 40 x 24 in 4:2:0 has 3 x 2 MCUs, so 48 x 32, or 12
      // x 8 with a shift of 2.
      JpgEncSize v = {(enc->mcuCols * 8 * enc->hmax) >> s, (enc->mcuRows * 8 * enc->vmax) >> s};
      MMemCpy(value, &v, sizeof(v));
      return JPG_OK;
    }
    case JPGENC_PROP_QUALITY_MODE:
      if (size != 4) return JPG_ERR_PARAM;
      MMemCpy(value, &enc->qualityMode, 4);
      return JPG_OK;
    case JPGENC_PROP_INDEX: {
      if (size != MInt32(sizeof(JpgEncIndexInfo))) return JPG_ERR_PARAM;
      if (!enc->index) return JPG_ERR_NO_INDEX;
      // Hands out the holder's own pointer and no copy of the block, so the bytes must be read
      // while the encoder exists.
      JpgEncIndexInfo v = {enc->index->blockSize, enc->index->block};
      MMemCpy(value, &v, sizeof(v));
      return JPG_OK;
    }
    default:
      return JPG_OK;
  }
}

static JpgResult SetQuality(JpgEncoderRec *enc, MInt32 q) {
  if (q == enc->quality) return JPG_OK;
  // Without abbreviated frames the tables already written would no longer match the data.
  if (enc->headerWritten && !enc->abbreviated) return JPG_ERR_PARAM;
  JpgSetQuality(enc, q);
  if (!enc->abbreviated) return JPG_OK;
  // Flags the tables as due, so that the header step writes them again. The Huffman codes need no
  // rebuilding, because quality changes just the quantiser.
  enc->dcSpec[0]->built = enc->dcSpec[1]->built = 1;
  enc->acSpec[0]->built = enc->acSpec[1]->built = 1;
  enc->quant[0]->toWrite = enc->quant[1]->toWrite = 1;
  enc->headerWritten = 0;
  JpgBitWriter *w = enc->writer;
  // The table header goes back to the creation stream, also after frames went elsewhere.
  JpgEncHufInit(w, enc->headerStream);
  if (w->streamCallback)
    JpgStreamSeek(w->stream, 0, 0, w->streamCallback);
  else if (w->stream)
    MStreamSeek(w->stream, MSTREAM_SEEK_BEGIN, 0);
  // The writer was started before the seek to the beginning, so its base is set to the rewound
  // position by hand.
  w->streamBase = 0;
  JpgEncWriteHeader(enc);
  // The writer's buffer goes to the stream first, then the stream itself is flushed.
  const JpgResult r = JpgHufFlush(w);
  JpgStreamFlush(w->stream, w->streamCallback);
  return r;
}

JpgResult xqpJpgEncoderSetProp(JpgEncoder *encoder, MInt32 id, MVoid *value, MInt32 size) {
  if (!encoder || !value) return JPG_ERR_PARAM;
  JpgEncoderRec *enc = Rec(encoder);
  switch (id) {
    case JPGENC_PROP_QUALITY:
      if (size < 4) return JPG_ERR_PARAM;
      return SetQuality(enc, Read32(value));
    case JPGENC_PROP_HEADER_BLOCK:
      if (size < 0) return JPG_ERR_PARAM;
      // Keeps the pointer, so the caller's block must stay valid for as long as a header may still
      // be written.
      enc->headerBlock = static_cast<const MByte *>(value);
      enc->headerBlockLength = size;
      return JPG_OK;
    case JPGENC_PROP_PROGRESS: {
      if (size != MInt32(sizeof(JpgProgressCallback))) return JPG_ERR_PARAM;
      JpgProgressCallback cb;
      MMemCpy(&cb, value, sizeof(cb));
      enc->progress = cb.fn;
      enc->progressUser = cb.user;
      return JPG_OK;
    }
    case JPGENC_PROP_PREVIEW_SCALE:
      if (size < 4) return JPG_ERR_PARAM;
      return JpgEncSetPreviewScale(enc, Read32(value));
    case JPGENC_PROP_PREVIEW_PLANES: {
      if (size != MInt32(sizeof(JpgPlaneSet))) return JPG_ERR_PARAM;
      JpgPlaneSet set;
      MMemCpy(&set, value, sizeof(set));
      if (!set.planes || !set.pitches) return JPG_ERR_PARAM;
      return JpgSetThumbnailBuffer(enc, static_cast<MByte **>(set.planes), set.pitches);
    }
    case JPGENC_PROP_IMAGE_SIZE: {
      if (size != MInt32(sizeof(JpgEncSize))) return JPG_ERR_PARAM;
      JpgEncSize v;
      MMemCpy(&v, value, sizeof(v));
      // Zero is allowed for the height but not for the width.
      if (v.width <= 0 || v.width > 65535 || v.height < 0 || v.height > 65535) return JPG_ERR_PARAM;
      JpgEncSetImageProp(enc, v.width, v.height);
      return JPG_OK;
    }
    case JPGENC_PROP_RESTART_INTERVAL: {
      if (size != 4) return JPG_ERR_PARAM;
      const MInt32 v = Read32(value);
      // The interval travels in the header: once that is out it can no longer change.
      if (v < 0 || v > 65535 || enc->headerWritten) return JPG_ERR_PARAM;
      enc->writer->restartInterval = v;
      // The countdown starts from the new interval, so the first restart comes after v MCUs.
      enc->writer->restartsLeft = v;
      return JPG_OK;
    }
    case JPGENC_PROP_SAMPLING: {
      if (size != 1) return JPG_ERR_PARAM;
      MByte v = *static_cast<const MByte *>(value);
      // The layouts that fix their sampling, and a frame header already written, keep theirs.
      if (jpg_yuv_tbl[enc->layout] != JPG_SAMPLING_NONE || enc->headerWritten) return JPG_ERR_PARAM;
      // These packed layouts hold one chroma pair for two luma samples on a line, so a sampling of
      // 3, for example, is lowered to 1.
      if (enc->layout >= 7 && enc->layout <= 10 && v > 1) v = 1;
      const MByte old = enc->sampling;
      enc->sampling = v;
      JpgResult r = JpgEncSetCompInfoWithoutQH(enc, enc->width, enc->height);
      if (r) {
        // Brings back the old sampling and its geometry, leaving the encoder usable after a
        // refused value.
        enc->sampling = old;
        JpgEncSetCompInfoWithoutQH(enc, enc->width, enc->height);
        return r;
      }
      JpgEncCreateQuantScale(enc);
      JpgEncCreateDeQuantScale(enc);
      return JpgEncCreateHuffTable(enc);
    }
    case JPGENC_PROP_BUFFER_SIZE:
      if (size != 4) return JPG_ERR_PARAM;
      return JpgEncResizeHuffBuffer(enc, Read32(value));
    case JPGENC_PROP_ROTATION: {
      if (size != 4) return JPG_ERR_PARAM;
      // Just the quarter turns are held back here, so 180 is passed on even after the header.
      const MInt32 deg = Read32(value);
      // Transposed tables after the tables went out would no longer match them.
      if ((deg == 90 || deg == 270) && enc->headerWritten && !enc->abbreviated)
        return JPG_ERR_PARAM;
      return JpgEncRotateDQT(enc, deg);
    }
    case JPGENC_PROP_QUALITY_MODE:
      if (size != 4) return JPG_ERR_PARAM;
      return JpgEncSetQualityMode(enc, Read32(value));
    case JPGENC_PROP_INDEX_INTERVAL:
      if (size != 4) return JPG_ERR_PARAM;
      // An index records MCUs from the first one on.
      if (enc->mcuCol || enc->mcuRow) return JPG_ERR_PARAM;
      return JpgEncSetIndexInterval(enc, Read32(value));
    default:
      return JPG_OK;
  }
}
