// Public interface of the JPEG decoder: creation, properties, line bands, runs of MCUs.
#include <stdint.h>
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_tables.h"
#include "qvui/qvjpeg.h"

// Most of these entry points check their arguments and then drive the stage functions through the
// shared decoder handle. Scanlines and MCU reads go through the `ops` table, while properties read
// or change the handle directly. Line output keeps its place in `delivered`, so successive bands
// continue where the last one ended. MCU runs instead name their own column and row. A scale
// change rebuilds the state derived from the shift, so later output depends on it.
JpgResult xqpJpgDecoderCreate(JpgDecoder **decoder, JpgDecoderParams *params) {
  if (!decoder || !params) return JPG_ERR_PARAM;
  *decoder = nullptr;
  return JpgDecInit(decoder, params);
}

JpgResult xqpJpgDecoderDestroy(JpgDecoder *decoder) {
  if (!decoder) return JPG_ERR_PARAM;
  return JpgDecUninit(decoder);
}

// Writes 8 bytes with memcpy, so `value` needs no particular alignment. The caller must have
// checked the size first.
static MVoid put2(MVoid *value, MInt32 a, MInt32 b) {
  MInt32 v[2] = {a, b};
  memcpy(value, v, 8);
}

JpgResult xqpJpgDecoderGetProp(JpgDecoder *d, MInt32 id, MVoid *value, MInt32 size) {
  if (!d || !value) return JPG_ERR_PARAM;
  // Sizes are checked in a switch of their own before anything is written, so a wrong size leaves
  // `value` untouched.
  switch (id) {
    case JPGDEC_PROP_SIZE:
    case JPGDEC_PROP_SCALED_SIZE:
    case JPGDEC_PROP_MCU_COUNT:
    case JPGDEC_PROP_MCU_SIZE:
    case JPGDEC_PROP_SUBSAMPLING:
      if (size != 8) return JPG_ERR_PARAM;
      break;
    case JPGDEC_PROP_PRECISION:
    case JPGDEC_PROP_SCALE:
    case JPGDEC_PROP_COMPONENTS:
    case JPGDEC_PROP_MCU_BLOCKS:
      if (size != 4) return JPG_ERR_PARAM;
      break;
    case JPGDEC_PROP_SAMPLING:
    case JPGDEC_PROP_DECODE_MODE:
    case JPGDEC_PROP_RGB:
      if (size != 1) return JPG_ERR_PARAM;
      break;
    case JPGDEC_PROP_INDEX:
      if (size != (MInt32)sizeof(JpgIndexBlock)) return JPG_ERR_PARAM;
      break;
    case JPGDEC_PROP_BUILD_INDEX:
      break;
    default:
      // An unknown id counts as success and writes nothing, so a caller cannot tell it from a
      // known one by the result.
      return 0;
  }
  switch (id) {
    case JPGDEC_PROP_SIZE:
      put2(value, d->width, d->height);
      break;
    case JPGDEC_PROP_PRECISION:
      *(MInt32 *)value = d->precision;
      break;
    case JPGDEC_PROP_SCALE:
      *(MInt32 *)value = 1 << d->shift;
      break;
    case JPGDEC_PROP_COMPONENTS:
      *(MInt32 *)value = d->nf;
      break;
    case JPGDEC_PROP_SCALED_SIZE: {
      // Rounds down but never below one sample: 1001 x 5 at shift 3 gives 125 and 0, reported as
      // 125 x 1.
      MInt32 w = d->width >> d->shift, h = d->height >> d->shift;
      put2(value, w > 0 ? w : 1, h > 0 ? h : 1);
      break;
    }
    case JPGDEC_PROP_MCU_COUNT:
      put2(value, d->mcusAcross, d->mcuRows);
      break;
    case JPGDEC_PROP_MCU_SIZE:
      put2(value, 8 * d->hmax, 8 * d->vmax);
      break;
    case JPGDEC_PROP_MCU_BLOCKS:
      *(MInt32 *)value = d->blocksPerMcu;
      break;
    case JPGDEC_PROP_SAMPLING:
      *(MByte *)value = d->sampling;
      break;
    case JPGDEC_PROP_SUBSAMPLING:
      // The second component stands for the subsampling of the image. The zero tests guard the
      // divisions below; Hmax 2 with H 1 gives 2. A single-component image reports 1 x 1.
      if (d->nf > 1 && d->comp[1]->h && d->comp[1]->v) {
        put2(value, d->hmax / d->comp[1]->h, d->vmax / d->comp[1]->v);
      } else {
        put2(value, 1, 1);
      }
      break;
    case JPGDEC_PROP_BUILD_INDEX:
      if (d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
      // An index loaded by the caller has a null `own`, so it cannot be rebuilt here.
      if (!d->index || !d->index->own) return JPG_ERR_PARAM;
      return JpgDecMakeIndex(d);
    case JPGDEC_PROP_DECODE_MODE:
      *(MByte *)value = d->mode;
      break;
    case JPGDEC_PROP_RGB:
      *(MByte *)value = d->rgb;
      break;
    case JPGDEC_PROP_INDEX: {
      if (!d->index || !d->index->own) return JPG_ERR_NO_INDEX;
      JpgIndexBlock *ib = (JpgIndexBlock *)value;
      ib->size = d->index->ownSize;
      // Hands out the decoder's own block, not a copy, so the pointer must not be used once the
      // decoder has released it.
      ib->block = d->index->own;
      break;
    }
  }
  return 0;
}

JpgResult xqpJpgDecoderSetProp(JpgDecoder *d, MInt32 id, MVoid *value, MInt32 size) {
  if (!d || !value) return JPG_ERR_PARAM;
  switch (id) {
    case JPGDEC_PROP_SCALE: {
      if (size != 4) return JPG_ERR_PARAM;
      MInt32 v = *(MInt32 *)value;
      MInt32 s;
      // Takes the denominator that the getter returns as 1 << shift, so 8 becomes shift 3. Other
      // values are refused before the decoder is changed.
      if (v == 1) {
        s = 0;
      } else if (v == 2) {
        s = 1;
      } else if (v == 4) {
        s = 2;
      } else if (v == 8) {
        s = 3;
      } else {
        return JPG_ERR_PARAM;
      }
      d->shift = s;
      JpgDecSetDeQuantScale(d, -1);
      // In a progressive image the limit holds the last coefficient of the scan being decoded, so
      // the scale must not overwrite it.
      if (!d->progressive) d->reader->limit = jpg_scalese_tbl[s];
      d->scaledWidth = d->width >> s > 0 ? d->width >> s : 1;
      d->scaledHeight = d->height >> s > 0 ? d->height >> s : 1;
      // The MCUs wholly inside depend on the scale (edge sizes are at least one output sample).
      if (d->mode == JPG_MODE_SEQUENTIAL && d->ns > 0) {
        // The current MCU is saved around the scan set-up and written back, so changing the scale
        // does not move the decoding position.
        MInt32 col = d->curCol, row = d->curRow;
        JpgDecSetScanInfo(d);
        d->curCol = col;
        d->curRow = row;
      }
      return 0;
    }
    case JPGDEC_PROP_PROGRESS: {
      if (size != (MInt32)sizeof(JpgProgressCallback)) return JPG_ERR_PARAM;
      JpgProgressCallback *cb = (JpgProgressCallback *)value;
      d->progress = cb->fn;
      d->progressUser = cb->user;
      return 0;
    }
    case JPGDEC_PROP_INDEX: {
      if (size != (MInt32)sizeof(JpgIndexBlock)) return JPG_ERR_PARAM;
      JpgIndexBlock *ib = (JpgIndexBlock *)value;
      return JpgDecSetIndexInfo(d, ib->size, ib->block);
    }
    case JPGDEC_PROP_STREAM: {
      if (size != (MInt32)sizeof(MVoid *)) return JPG_ERR_PARAM;
      MVoid *stream = *(MVoid **)value;
      d->reader->stream = stream;
      // Each scan record has a reader of its own, and all of them must follow the main reader to
      // the new stream.
      for (JpgScanRecord *s = d->firstScan; s; s = s->next) s->reader->stream = stream;
      return 0;
    }
    default:
      return 0;
  }
}

JpgResult xqpJpgDecoderScanlines(JpgDecoder *d, MByte **planes, const MInt32 *pitches, MInt32,
                                 MInt32 *lineCount) {
  if (!d || !planes || !pitches || !lineCount) return JPG_ERR_PARAM;
  MRESULT res = JpgDecSetPlanes(d, planes, pitches);
  if (res) return res;
  MInt32 lines = *lineCount;
  if (lines < 0) return JPG_ERR_PARAM;
  // The request is clipped to the lines left and the clipped count is returned through
  // `lineCount`. With height 100, MCU height 16 and 96 lines delivered, a request for 16 becomes 4
  // and passes the band check as the last one; 20 lines from the top would fail it.
  MInt32 remaining = d->height - d->delivered;
  if (remaining < 0) remaining = 0;
  if (lines > remaining) lines = remaining;
  *lineCount = lines;
  if (lines == 0) return 0;
  const MInt32 mcuH = 8 * d->vmax;
  // Bands other than the last must be whole MCU rows: the next band starts at an MCU row.
  if (d->delivered + lines < d->height && lines % mcuH != 0) return JPG_ERR_PARAM;
  if (d->state == JPG_STATE_MULTISCAN) JpgDecSetFrameBlockLayout(d);
  d->outKind = JPG_OUT_SAMPLES;
  res = d->ops.image(d, d->width, lines);
  if (res == 0) {
    d->delivered += lines;
  } else {
    // After a failure the position falls back to the start of the current MCU row, capped at the
    // image height. The product is 64-bit so that it cannot overflow.
    MInt64 done = (MInt64)d->curRow * mcuH;
    if (d->state == JPG_STATE_MULTISCAN || d->mode == JPG_MODE_SEQUENTIAL)
      d->delivered = done < d->height ? (MInt32)done : d->height;
  }
  return res;
}

JpgResult xqpJpgDecoderDefaultScanlines(JpgDecoder *d, MByte **planes, const MInt32 *pitches,
                                        MInt32 reserved, MInt32 *lineCount, MVoid *stream) {
  if (!d || !stream) return JPG_ERR_PARAM;
  if (d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
  // Clears the frame and scan progress before the new headers are parsed. The flags for
  // quantisation and Huffman segments are left as they are.
  d->sofSeen = 0;
  d->state = JPG_STATE_HEADERS;
  d->scanCount = 0;
  d->delivered = 0;
  // Index positions of the first stream mean nothing in the new one.
  if (d->index) {
    // The decoder's own index keeps its memory and is marked empty, ready to be recorded again. A
    // loaded one is only detached, not freed.
    if (d->index->own) {
      memset(d->index->pos, 0, (size_t)d->index->entries * 4);
      d->index->recorded = 0;
      d->index->toRecord = d->index->entries;
    } else {
      d->index->pos = nullptr;
      d->index->entries = 0;
    }
  }
  JpgBitReader *r = d->reader;
  // The restart interval is carried over the reader set-up and put back before the headers are
  // read.
  MInt32 interval = r->rstInterval;
  JpgDecHufInit(r, stream);
  r->rstInterval = interval;
  MRESULT res = JpgDecReadHeader(d);
  if (res) return res;
  if (d->state != JPG_STATE_SCAN_FOUND) return JPG_ERR_DATA;
  if (d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
  for (MInt32 i = 0; i < d->nf; i++) {
    // Each component needs both its DC and its AC table before decoding starts; a missing one is a
    // data error.
    if (!r->dc[d->comp[i]->td] || !r->ac[d->comp[i]->ta]) return JPG_ERR_DATA;
  }
  res = JpgDecFitIndex(d);
  if (res) return res;
  MInt32 n = d->sampling == 4 ? 1 : 3;
  for (MInt32 i = 0; i < n && i < d->nf; i++) d->comp[i]->pred = 0;
  res = xqpJpgDecoderScanlines(d, planes, pitches, reserved, lineCount);
  // `lineCount` now holds the clipped count that was added, so `delivered` returns to 0.
  if (res == 0) d->delivered -= *lineCount;
  return res;
}

JpgResult xqpJpgDecoderReadMCUs(JpgDecoder *d, JpgReadRequest *req) {
  if (!d || !req) return JPG_ERR_PARAM;
  if (req->count < 0) return JPG_ERR_PARAM;
  if (req->kind > 3) return JPG_ERR_UNSUPPORTED;
  if (d->state == JPG_STATE_MULTISCAN) {
    if (req->kind != JPG_OUT_COEF && req->kind != JPG_OUT_SAMPLES) return JPG_ERR_UNSUPPORTED;
    // Here the position is checked against the MCU grid of the frame; the sequential path below
    // uses the grid of the scan.
    if (req->column < 0 || req->column >= d->mcusAcross || req->row < 0 || req->row >= d->mcuRows)
      return JPG_ERR_PARAM;
    MRESULT res = JpgDecSetReadProp(d, req);
    if (res) return res;
    return d->ops.layer[req->kind](d, req);
  }
  if (req->kind == JPG_OUT_RGB) return JPG_ERR_UNSUPPORTED;
  if (req->column < 0 || req->column >= d->scanAcross || req->row < 0 || req->row >= d->scanRows)
    return JPG_ERR_PARAM;
  MRESULT res = JpgDecCheckScanTables(d);
  if (res) return res;
  res = JpgDecSetReadProp(d, req);
  if (res) return res;
  if (d->state == JPG_STATE_SCAN_FOUND) d->state = JPG_STATE_DECODING;
  // The seek comes after the request has been set up and just before output, so each run starts at
  // its own column and row, wherever the last one ended.
  res = JpgDecSeekMCU(d, req->column, req->row);
  if (res) return res;
  return d->ops.layer[req->kind](d, req);
}

JpgResult xqpJpgGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *date,
                               MInt32 length) {
  // The date takes 9 bytes, 8 characters and the terminator, so a length of 8 is too short.
  // Without a date buffer the length is ignored.
  if (date && length <= 8) return JPG_ERR_PARAM;
  if (major) *major = 4;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (date) memcpy(date, "08042009", 9);
  return 0;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// On the 32-bit target the records have their fixed sizes.
static_assert(sizeof(JpgDecoderParams) == 36, "JpgDecoderParams is nine 32-bit words");
static_assert(sizeof(JpgReadRequest) == 20, "JpgReadRequest: kind, count, column, row, pointer");
// The property calls compare the caller's size with sizeof, so a change of layout would make them
// refuse callers built with the old one.
static_assert(sizeof(JpgProgressCallback) == 8, "JpgProgressCallback: function, user word");
static_assert(sizeof(JpgIndexBlock) == 8, "JpgIndexBlock: size, pointer");
#endif
