// Re-encoding of a decoder's image without a full decode: the quantised coefficients of every
// block are decoded with the decoder's block decoder and coded again with the encoder's tables.
#include "codecs/jpegenc/jpgenc_source.h"

#include "codecs/jpeg/jpg_decoder.h"
#include "qvui/qvmem.h"

namespace {

inline JpgDecoder *Dec(JpgSourceDecoder *d) {
  return static_cast<JpgDecoder *>(d);
}

// Encoder layout by the decoder's sampling mode.
const MInt32 kLayoutBySampling[6] = {1, 2, 3, 4, 0, 18};

}  // namespace

JpgResult JpgEncParamsFromDecoder(JpgSourceDecoder *decoder, MVoid *stream,
                                  JpgEncoderParams *params) {
  JpgDecoder *d = Dec(decoder);
  // Also keeps the index into the six-entry table in range.
  if (d->sampling > 5) return JPG_ERR_UNSUPPORTED;
  // Only a sequential single scan can be read block by block in stream order.
  if (d->progressive || d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
  const MInt32 layout = kLayoutBySampling[d->sampling];
  // The decoder is changed as well: its layout is set to match the encoder's.
  d->layout = MByte(layout);
  MMemSet(params, 0, sizeof(*params));
  params->stream = stream;
  params->width = d->width;
  params->height = d->height;
  // The writer gets a buffer of the reader's size; 0 lets JpgEncInit fall back to 4096.
  params->bufferSize = d->reader ? d->reader->size : 0;
  params->layout = MByte(layout);
  params->sampling = d->sampling;
  params->alloc = d->alloc;
  params->free = d->free;
  return JPG_OK;
}

JpgResult JpgEncTakeDecoderTables(JpgEncoderRec *enc, JpgSourceDecoder *decoder, MInt32 tableMode) {
  JpgDecoder *d = Dec(decoder);
  if (d->nf != enc->compCount) return JPG_ERR_UNSUPPORTED;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    // A lone component is coded one block per MCU whatever its factors, so those are compared only
    // when there are more.
    const JpgComponent *src = d->comp[c];
    // The MCUs are re-encoded block for block, so both sides must have the same block layout.
    if (enc->compCount > 1 && (src->h != comp->h || src->v != comp->v)) return JPG_ERR_UNSUPPORTED;
    if (src->tq < 0 || src->tq > 3) return JPG_ERR_UNSUPPORTED;
    comp->quantSel = src->tq;
    comp->quantScale = enc->quantScale[comp->quantSel];
    comp->previewDequant = enc->previewDequant[comp->quantSel];
    // A table with values above 255 cannot be written as an 8-bit DQT nor scaled here.
    const MUInt16 *q = d->qt[src->tq];
    for (MInt32 k = 0; k < 64; ++k)
      if (q[k] > 255) return JPG_ERR_UNSUPPORTED;
  }
  // Tables that no component uses were not checked above and are cut to their low byte, 300 to 44
  // for instance; for the checked ones the mask changes nothing.
  for (MInt32 t = 0; t < 4; ++t)
    for (MInt32 k = 0; k < 64; ++k) enc->quant[t]->value[k] = MUInt16(d->qt[t][k] & 0xFF);
  JpgEncCreateQuantScale(enc);
  enc->quality = 0;
  enc->qualityLevel = 1;
  // Other modes leave dcSel and acSel at the encoder's defaults and take nothing from the
  // decoder's Huffman tables.
  if (tableMode == 1) {
    for (MInt32 c = 0; c < enc->compCount; ++c) {
      const JpgComponent *src = d->comp[c];
      if (src->td < 0 || src->td > 3 || src->ta < 0 || src->ta > 3) return JPG_ERR_UNSUPPORTED;
      enc->comp[c]->dcSel = src->td;
      enc->comp[c]->acSel = src->ta;
    }
    for (MInt32 t = 0; t < 4; ++t) {
      MMemCpy(enc->dcSpec[t]->bits, d->dcSpec[t]->bits, 17);
      MMemCpy(enc->dcSpec[t]->vals, d->dcSpec[t]->vals, 256);
      MMemCpy(enc->acSpec[t]->bits, d->acSpec[t]->bits, 17);
      MMemCpy(enc->acSpec[t]->vals, d->acSpec[t]->vals, 256);
      enc->dcSpec[t]->built = enc->acSpec[t]->built = 0;
    }
  }
  enc->writer->restartInterval = d->reader ? d->reader->rstInterval : 0;
  return JPG_OK;
}

JpgResult JpgEncStreamMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  (void)col, (void)row;
  JpgDecoder *d = Dec(enc->decoder);
  JpgBitWriter *w = enc->writer;
  if (w->restartInterval) {
    // The restart comes before the MCU that needs it: with an interval of 4, MCUs 0 to 3 count
    // down to 0 and MCU 4 triggers it. The last MCU is therefore not followed by one.
    if (w->restartsLeft == 0) {
      const JpgResult r = JpgEncRestart(enc);
      if (r) return r;
    }
    --w->restartsLeft;
  }
  JpgResult r = JpgDecRestartCheck(d);
  if (r) return r;
  MInt16 *blk = enc->blockBuf;
  for (MInt32 b = 0; b < enc->blocksPerMcu; ++b) {
    // Cleared for each block, so no coefficient of the previous one remains.
    MMemSet(blk, 0, 64 * sizeof(MInt16));
    r = d->ops.block(d->reader, blk, d->blockComp[b]);
    if (r) return r;
    r = enc->ops.block(w, blk, enc->blockComp[b]);
    if (r) return r;
  }
  return JPG_OK;
}

JpgResult JpgEncStreamLayer(JpgEncoderRec *enc, JpgReadRequest *req) {
  JpgDecoder *d = static_cast<JpgDecoder *>(req->data);
  if (!d || !d->reader) return JPG_ERR_PARAM;
  if (d->progressive || d->mode != JPG_MODE_SEQUENTIAL || d->scanBlocks != enc->blocksPerMcu ||
      d->nf != enc->compCount)
    return JPG_ERR_UNSUPPORTED;
  enc->writer->se = 63;
  // The reader's limit is changed for this call and put back below; the loop leaves by break,
  // never by return, so that this also happens on errors.
  const MInt32 limit = d->reader->limit;
  d->reader->limit = 63;
  enc->decoder = d;
  JpgResult r = JPG_OK;
  while (req->count > 0) {
    if (enc->mcuRow >= enc->mcuRows) {
      r = JPG_ERR_DATA;
      break;
    }
    // Both indexes are updated while decoder and encoder still stand at the start of the MCU.
    d->ops.idx(d);
    enc->ops.index(enc);
    r = JpgEncStreamMCU(enc, enc->mcuCol, enc->mcuRow);
    if (r) break;
    // Lowered only after success, so after an error the request still counts the failed MCU. The
    // position stays in the encoder, and a later call goes on from there.
    --req->count;
    if (++enc->mcuCol == enc->mcuCols) {
      enc->mcuCol = 0;
      ++enc->mcuRow;
    }
    JpgDecAdvanceMCU(d);
  }
  d->reader->limit = limit;
  return r;
}
