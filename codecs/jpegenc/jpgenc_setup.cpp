// Encoder creation and release, components and MCU geometry, preview planes, the MCU index
// and the bit writer's buffer.
#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpegenc/jpgenc.h"
#include "codecs/jpegenc/jpgenc_source.h"
#include "qvui/qvmem.h"

namespace {

// Memory comes back zeroed, which JpgEncInit relies on: pointers not yet filled in read as null
// when it has to give up half way.
MVoid *Alloc(JpgEncoderRec *enc, MDWord size) {
  MVoid *p = JpgMemAlloc(size, enc->alloc, enc->slots, enc->user);
  if (p) MMemSet(p, 0, size);
  return p;
}

MVoid Free(JpgEncoderRec *enc, MVoid *p) {
  JpgMemFree(p, enc->free, enc->slots, enc->user);
}

// selectors chooses the default table split, 0 for luma and 1 for chroma; without it the selectors
// already stored stay. The scale table pointers are refreshed in both cases because they follow
// quantSel. An unknown sampling is refused before anything is changed.
JpgResult SetComponents(JpgEncoderRec *enc, MInt32 width, MInt32 height, bool selectors) {
  MInt32 h0, v0;
  switch (enc->sampling) {
    case JPG_SAMPLING_420:
      h0 = 2, v0 = 2;
      break;
    case JPG_SAMPLING_H2V1:
      h0 = 2, v0 = 1;
      break;
    case JPG_SAMPLING_H1V2:
      h0 = 1, v0 = 2;
      break;
    case JPG_SAMPLING_444:
      h0 = 1, v0 = 1;
      break;
    case JPG_SAMPLING_GREY:
      h0 = 1, v0 = 1;
      break;
    default:
      return JPG_ERR_PARAM;
  }
  enc->compCount = enc->sampling == JPG_SAMPLING_GREY ? 1 : 3;
  // Luma blocks plus one block for each chroma component: 4 + 2 = 6 for 4:2:0, 3 for 4:4:4, 1 for
  // grey.
  enc->blocksPerMcu = h0 * v0 + (enc->compCount == 3 ? 2 : 0);
  for (MInt32 c = 0; c < 3; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    comp->id = c + 1;
    comp->index = c;
    comp->h = c == 0 ? h0 : 1;
    comp->v = c == 0 ? v0 : 1;
    if (selectors) {
      comp->quantSel = c == 0 ? 0 : 1;
      comp->dcSel = c == 0 ? 0 : 1;
      comp->acSel = c == 0 ? 0 : 1;
    }
    comp->quantScale = enc->quantScale[comp->quantSel];
    comp->previewDequant = enc->previewDequant[comp->quantSel];
  }
  enc->hmax = h0;
  enc->vmax = v0;
  JpgEncSetImageProp(enc, width, height);
  return JPG_OK;
}

}  // namespace

JpgResult JpgEncSetCompInfo(JpgEncoderRec *enc, MInt32 width, MInt32 height) {
  return SetComponents(enc, width, height, true);
}

JpgResult JpgEncSetCompInfoWithoutQH(JpgEncoderRec *enc, MInt32 width, MInt32 height) {
  return SetComponents(enc, width, height, false);
}

// Lists the blocks of an MCU in coding order, component by component and row by row. For 4:2:0
// entries 0 to 3 are luma at (0,0), (8,0), (0,8) and (8,8), and entries 4 and 5 are Cb and Cr at
// (0,0). JpgEncStreamMCU depends on this order matching the decoder's.
MVoid JpgEncSetBlockLayout(JpgEncoderRec *enc) {
  MInt32 n = 0;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    for (MInt32 v = 0; v < comp->v; ++v)
      for (MInt32 h = 0; h < comp->h; ++h, ++n) {
        enc->blockComp[n] = comp;
        enc->blockXY[n][0] = 8 * h;
        enc->blockXY[n][1] = 8 * v;
      }
  }
}

MVoid JpgEncSetBandLines(JpgEncoderRec *enc, MInt32 lines) {
  // The caller's planes hold width * H / Hmax samples and lines * V / Vmax lines of a
  // subsampled component (rounded down, as the decoder writes them; at least one). The blocks
  // cover the rounded-up extent; its last column or line is padded from the last one inside.
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    // For a width of 17 at 4:2:0, luma gets 34 / 2 = 17 and chroma a width of 17 / 2 = 8 with a
    // codedWidth of 18 / 2 = 9. If lines is 0, comp->lines becomes 1 but codedLines stays 0.
    const MInt32 w = enc->width * comp->h, l = lines * comp->v;
    comp->width = w / enc->hmax > 0 ? w / enc->hmax : 1;
    comp->lines = l / enc->vmax > 0 ? l / enc->vmax : 1;
    comp->codedWidth = (w + enc->hmax - 1) / enc->hmax;
    comp->codedLines = (l + enc->vmax - 1) / enc->vmax;
  }
  // Layouts 11 to 14 keep one chroma component on the odd lines only: Cr for 11 and 13, Cb for
  // 12 and 14. A one-line band has none of it.
  if (enc->layout >= 11 && enc->layout <= 14)
    enc->comp[(enc->layout == 11 || enc->layout == 13) ? 2 : 1]->lines = lines / 2;
}

// Needs compCount, the component factors, hmax and vmax. It also moves the coding position back to
// the first MCU, so calling it part way through an image starts the count again.
MVoid JpgEncSetImageProp(JpgEncoderRec *enc, MInt32 width, MInt32 height) {
  enc->width = width;
  enc->height = height;
  JpgEncSetBandLines(enc, height);
  JpgEncSetBlockLayout(enc);
  const MInt32 mw = 8 * enc->hmax, mh = 8 * enc->vmax;
  // colsInside and rowsInside count the MCUs that lie wholly in the image, mcuCols and mcuRows
  // those needed to cover it: 1 and 2 for a width of 17 at 4:2:0. A height of 0, which JpgEncInit
  // accepts, gives no rows.
  enc->colsInside = width / mw;
  enc->rowsInside = height > 0 ? height / mh : 0;
  enc->mcuCols = (width + mw - 1) / mw;
  enc->mcuRows = height > 0 ? (height + mh - 1) / mh : 0;
  enc->mcuCol = 0;
  enc->mcuRow = 0;
}

JpgResult JpgSetThumbnailBuffer(JpgEncoderRec *enc, MByte **planes, const MInt32 *pitches) {
  if (enc->previewShift < 0) return JPG_OK;
  const MInt32 layout = enc->layout;
  const MInt32 p0 = pitches[0];
  MInt32 cp1, cp2;
  if ((layout >= 1 && layout <= 4) || layout == 15 || layout == 21 || layout == 22) {
    cp1 = pitches[1], cp2 = pitches[2];
  } else if (layout >= 7 && layout <= 10) {
    cp1 = cp2 = p0;
  } else if (layout >= 11 && layout <= 14) {
    cp1 = cp2 = 2 * p0;
  } else {
    return JPG_ERR_UNSUPPORTED;
  }
  if (layout == 15) cp1 = cp2 = p0;
  if (!planes[0]) return JPG_ERR_PARAM;
  const bool planar = (layout >= 1 && layout <= 4) || layout == 21 || layout == 22;
  if (planar && (!planes[1] || !planes[2])) return JPG_ERR_PARAM;
  MByte *p = planes[0];
  MByte *pos[3];
  switch (layout) {
    // Packed groups of four bytes hold two luma samples and one of each chroma: Y Cb Y Cr here, Cb
    // Y Cr Y for 8, Y Cr Y Cb for 9 and Cr Y Cb Y for 10.
    case 7:
      pos[0] = p, pos[1] = p + 1, pos[2] = p + 3;
      break;
    case 8:
      pos[0] = p + 1, pos[1] = p, pos[2] = p + 2;
      break;
    case 9:
      pos[0] = p, pos[1] = p + 3, pos[2] = p + 1;
      break;
    case 10:
      pos[0] = p + 1, pos[1] = p + 2, pos[2] = p;
      break;
    // Luma and chroma alternate in each line, and one chroma component starts a pitch further
    // down: layout 11 has Y Cb on even lines and Y Cr on odd ones. That is why the chroma pitch is
    // 2 * p0.
    case 11:
      pos[0] = p, pos[1] = p + 1, pos[2] = p + p0 + 1;
      break;
    case 12:
      pos[0] = p, pos[1] = p + p0 + 1, pos[2] = p + 1;
      break;
    case 13:
      pos[0] = p + 1, pos[1] = p, pos[2] = p + p0;
      break;
    case 14:
      pos[0] = p + 1, pos[1] = p + p0, pos[2] = p;
      break;
    case 15:
      pos[0] = p, pos[1] = p + 1, pos[2] = p + 2;
      break;
    default:
      pos[0] = planes[0], pos[1] = planes[1], pos[2] = planes[2];
      break;
  }
  const MInt32 pitch[3] = {p0, cp1, cp2};
  // These layouts have chroma on every line, but 4:2:0 codes one chroma row for two lines, so the
  // chroma components are marked for row duplication.
  const bool dup = layout >= 7 && layout <= 10 && enc->sampling == JPG_SAMPLING_420;
  for (MInt32 c = 0; c < 3; ++c) {
    enc->previewPlane[c] = pos[c];
    enc->previewPitch[c] = pitch[c];
    JpgEncComponent *comp = enc->comp[c];
    comp->previewPitch = pitch[c];
    comp->previewRows = 0;
    comp->rowDup = (c > 0 && dup) ? 1 : 0;
    comp->previewPos = pos[c];
  }
  enc->previewPlanesSet = 1;
  return JPG_OK;
}

// The stored shift is the base-2 logarithm of the scale, so 8 becomes 3, and -1 means no preview.
// Another value, such as 3, is refused and leaves the old setting in place.
JpgResult JpgEncSetPreviewScale(JpgEncoderRec *enc, MInt32 scale) {
  MInt32 shift;
  switch (scale) {
    case 0:
      shift = -1;
      break;
    case 1:
      shift = 0;
      break;
    case 2:
      shift = 1;
      break;
    case 4:
      shift = 2;
      break;
    case 8:
      shift = 3;
      break;
    default:
      return JPG_ERR_PARAM;
  }
  enc->previewShift = shift;
  if (shift < 0) enc->previewPlanesSet = 0;
  JpgEncCreateDeQuantScale(enc);
  return JPG_OK;
}

static MVoid FreeIndex(JpgEncoderRec *enc) {
  if (!enc->index) return;
  // The block goes first, since its address is kept in the holder. Clearing the pointer lets
  // JpgEncUninit call this again without a double release.
  Free(enc, enc->index->block);
  Free(enc, enc->index);
  enc->index = MNull;
}

JpgResult JpgEncSetIndexInterval(JpgEncoderRec *enc, MInt32 interval) {
  // The encoder owns its index, so an earlier one is released at once.
  FreeIndex(enc);
  if (interval <= 0) return interval == 0 ? JPG_OK : JPG_ERR_PARAM;
  // Each MCU row starts a new interval: 17 MCUs with an interval of 8 need 3 entries.
  const MInt32 perRow = (enc->mcuCols + interval - 1) / interval;
  const MInt64 entries = MInt64(perRow) * enc->mcuRows;
  // A 16-byte head, then a 4-byte position and one 2-byte DC value per component for each entry: 3
  // components and 30 entries take 16 + 30 * 10 = 316. The sum is 64-bit so that the limit test
  // sees the true size; a height of 0 gives no entries and is refused there.
  const MInt64 size = 16 + entries * (4 + 2 * enc->compCount);
  if (entries <= 0 || size > 0x7FFFFFFF) return JPG_ERR_PARAM;
  JpgEncIndexHolder *h = static_cast<JpgEncIndexHolder *>(Alloc(enc, sizeof(JpgEncIndexHolder)));
  if (!h) return JPG_ERR_MEMORY;
  h->block = static_cast<MByte *>(Alloc(enc, MDWord(size)));
  if (!h->block) {
    Free(enc, h);
    return JPG_ERR_MEMORY;
  }
  const MUInt32 head[4] = {JPG_INDEX_MAGIC, MUInt32(interval), MUInt32(entries),
                           MUInt32(entries * enc->compCount)};
  MMemCpy(h->block, head, 16);
  h->interval = interval;
  h->perRow = perRow;
  h->recorded = 0;
  h->toRecord = MInt32(entries);
  // The 4-byte positions come before the 2-byte DC values, which keeps both aligned. With 30
  // entries the DC values start at byte 136.
  h->positions = reinterpret_cast<MUInt32 *>(h->block + 16);
  h->dcValues = reinterpret_cast<MInt16 *>(h->block + 16 + 4 * entries);
  h->blockSize = MInt32(size);
  enc->index = h;
  return JPG_OK;
}

JpgResult JpgEncResizeHuffBuffer(JpgEncoderRec *enc, MInt32 size) {
  if (size <= 0 || enc->headerWritten) return JPG_ERR_PARAM;
  JpgBitWriter *w = enc->writer;
  if (size == w->size) return JPG_OK;
  if (size > 0x7FFFFFFF - JPGENC_SLACK) return JPG_ERR_PARAM;
  // The new buffer is obtained before the old one is given up, so running out of memory leaves the
  // writer as it was. The stored size does not include the slack.
  MByte *buf = static_cast<MByte *>(Alloc(enc, MDWord(size + JPGENC_SLACK)));
  if (!buf) return JPG_ERR_MEMORY;
  Free(enc, w->buffer);
  w->buffer = buf;
  w->size = size;
  JpgEncHufInit(w, w->stream);
  return JPG_OK;
}

// Also clears up after a failed JpgEncInit, hence the test for a missing writer. Tables that were
// allocated as one block are released once, through their first pointer.
JpgResult JpgEncUninit(JpgEncoderRec *enc) {
  if (!enc) return JPG_ERR_PARAM;
  // Copied out because enc is gone before slots is released; the other blocks need slots until
  // then. It came from MMemAlloc, not the caller's allocator, and goes back the same way.
  MVoid **slots = enc->slots;
  Free(enc, enc->rgbBuffer);
  for (MInt32 c = 0; c < 3; ++c) Free(enc, enc->comp[c]);
  if (enc->writer) {
    Free(enc, enc->writer->buffer);
    Free(enc, enc->writer->dc[0]);
    Free(enc, enc->writer);
  }
  FreeIndex(enc);
  Free(enc, enc->blockBuf);
  Free(enc, enc->quant[0]);
  Free(enc, enc->dcSpec[0]);
  Free(enc, enc);
  MMemFree(MNull, slots);
  return JPG_OK;
}

JpgResult JpgEncInit(JpgEncoderRec **out, const JpgEncoderParams *params, JpgSourceDecoder *decoder,
                     MInt32 tableMode) {
  *out = MNull;
  MVoid **slots = MNull;
  if (params->alloc) {
    slots = static_cast<MVoid **>(MMemAlloc(MNull, JPGENC_SLOTS * sizeof(MVoid *)));
    if (!slots) return JPG_ERR_MEMORY;
    MMemSet(slots, 0, JPGENC_SLOTS * sizeof(MVoid *));
  }
  JpgEncoderRec *enc = static_cast<JpgEncoderRec *>(
      JpgMemAlloc(sizeof(JpgEncoderRec), params->alloc, slots, params->user));
  if (!enc) {
    MMemFree(MNull, slots);
    return JPG_ERR_MEMORY;
  }
  MMemSet(enc, 0, sizeof(JpgEncoderRec));
  enc->slots = slots;
  enc->alloc = params->alloc;
  enc->free = params->free;
  enc->user = params->user;
  enc->streamCallback = params->streamCallback;
  enc->abbreviated = params->abbreviated;
  enc->width = params->width;
  enc->height = params->height;
  enc->previewShift = -1;
  enc->jfifMajor = 1;
  enc->jfifMinor = 1;
  enc->densityUnit = 0;
  enc->xDensity = 1;
  enc->yDensity = 1;
  enc->yccrun = jpg_yccrun_tbl;
  enc->mcumode = jpg_mcumode_tbl;
  enc->yccsubsample = jpg_yccsubsample_tbl;

  // r, layout and bufSize are initialised ahead of the first goto fail, and later locals sit in
  // inner braces, because C++ does not let a goto jump past an initialisation into its scope.
  JpgResult r = JPG_OK;
  const MInt32 layout = params->layout;
  const MInt32 bufSize = params->bufferSize > 0 ? params->bufferSize : 4096;
  // The frame header holds 16-bit sizes.
  if (layout >= JPG_LAYOUT_COUNT || params->width <= 0 || params->width > 65535 ||
      params->height < 0 || params->height > 65535 || params->bufferSize < 0 ||
      bufSize > 0x7FFFFFFF - JPGENC_SLACK) {
    r = JPG_ERR_PARAM;
    goto fail;
  }
  enc->layout = MByte(layout);
  enc->layer = jpg_layer_tbl[layout];
  if (jpg_yuv_tbl[layout] != JPG_SAMPLING_NONE) {
    enc->sampling = jpg_yuv_tbl[layout];
  } else {
    enc->sampling = params->sampling;
    // These packed layouts halve the chroma across, which samplings 2 to 4 do not, so those become
    // 1.
    if (layout >= 7 && layout <= 10 && enc->sampling > 1) enc->sampling = 1;
  }
  enc->compCount = enc->sampling == JPG_SAMPLING_GREY ? 1 : 3;

  // Memory: components, writer, blocks, tables.
  for (MInt32 c = 0; c < 3; ++c) {
    enc->comp[c] = static_cast<JpgEncComponent *>(Alloc(enc, sizeof(JpgEncComponent)));
    if (!enc->comp[c]) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
  }
  {
    // Quantisation scale tables, preview tables, the block buffer and the temporary block.
    const MDWord tables = 4 * sizeof(JpgQuantScale) + 4 * 64 * sizeof(MInt32);
    MByte *b = static_cast<MByte *>(Alloc(enc, 64 * sizeof(MInt16) + 64 + tables));
    if (!b) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
    // One allocation in three parts: 128 bytes of coefficients, the 64-byte temporary block at 128
    // and the tables from 192. blockBuf is its start and thus the pointer to release.
    enc->blockBuf = reinterpret_cast<MInt16 *>(b);
    enc->tempBlock = b + 128;
    MByte *t = b + 192;
    for (MInt32 i = 0; i < 4; ++i) {
      enc->quantScale[i] = reinterpret_cast<JpgQuantScale *>(t + i * sizeof(JpgQuantScale));
      enc->previewDequant[i] =
          reinterpret_cast<MInt32 *>(t + 4 * sizeof(JpgQuantScale) + i * 64 * sizeof(MInt32));
    }
  }
  // The scale table pointers must be in place by now, since the components copy them. A bad
  // sampling value from the caller is caught here.
  r = JpgEncSetCompInfo(enc, params->width, params->height);
  if (r) goto fail;
  if (enc->layer == JPG_LAYER_RGB) {
    enc->rgbBuffer = static_cast<MByte *>(Alloc(enc, 64 * 6));
    if (!enc->rgbBuffer) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
  }
  {
    JpgBitWriter *w = static_cast<JpgBitWriter *>(Alloc(enc, sizeof(JpgBitWriter)));
    if (!w) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
    enc->writer = w;
    w->streamCallback = params->streamCallback;
    w->buffer = static_cast<MByte *>(Alloc(enc, MDWord(bufSize + JPGENC_SLACK)));
    // Four DC tables of 12 codes, for the difference sizes 0 to 11 of baseline JPEG, then from
    // entry 48 four AC tables of 256, one code per symbol byte.
    JpgHuffCode *codes =
        static_cast<JpgHuffCode *>(Alloc(enc, (4 * 12 + 4 * 256) * sizeof(JpgHuffCode)));
    w->dc[0] = codes;
    if (!w->buffer || !codes) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
    for (MInt32 i = 0; i < 4; ++i) {
      w->dc[i] = codes + 12 * i;
      w->ac[i] = codes + 48 + 256 * i;
    }
    w->size = bufSize;
    w->se = 63;
    w->ss = 0;
    w->naturalOrder = jpg_natural_order;
    w->flush = JpgHufFlush;
    w->restart = JpgEncRestart;
    JpgEncHufInit(w, params->stream);
    enc->headerStream = params->stream;
  }
  {
    MByte *q = static_cast<MByte *>(Alloc(enc, 4 * sizeof(JpgQuantTable)));
    MByte *h = static_cast<MByte *>(Alloc(enc, 8 * sizeof(JpgEncHuffSpec)));
    enc->quant[0] = reinterpret_cast<JpgQuantTable *>(q);
    enc->dcSpec[0] = reinterpret_cast<JpgEncHuffSpec *>(h);
    if (!q || !h) {
      r = JPG_ERR_MEMORY;
      goto fail;
    }
    for (MInt32 i = 0; i < 4; ++i) {
      enc->quant[i] = reinterpret_cast<JpgQuantTable *>(q) + i;
      enc->dcSpec[i] = reinterpret_cast<JpgEncHuffSpec *>(h) + i;
      enc->acSpec[i] = reinterpret_cast<JpgEncHuffSpec *>(h) + 4 + i;
    }
  }
  enc->ops.header = JpgEncWriteHeader;
  enc->ops.image = JpgEncImage;
  enc->ops.mcu[0] = JpgEncStreamMCU;
  enc->ops.mcu[1] = JpgEncCoefMCU;
  enc->ops.mcu[2] = JpgEncYCbCrMCU;
  enc->ops.mcu[3] = JpgEncRGBMCU;
  enc->ops.edgeMcu = JpgEncYCbCrLastMCU;
  enc->ops.fdct = JpgFDCTQ_ARMV5;
  enc->ops.block = JpgEncBlock_ARMV5;
  if (enc->layer == JPG_LAYER_RGB) {
    enc->ops.rgb = JpgEncRGB2YCbCr;
    enc->rgb2ycc = jpg_rgb2ycc_tbl;
    enc->rgb2yccChroma = jpg_rgb2ycc_chroma_tbl;
  }
  enc->ops.idct[0] = JpgDQIDCT8_ARMV5;
  enc->ops.idct[1] = JpgDQIDCT4_ARMV5;
  enc->ops.idct[2] = JpgDQIDCT2_ARMV5;
  enc->ops.idct[3] = JpgDQIDCT1;
  enc->ops.layer[0] = JpgEncStreamLayer;
  enc->ops.layer[1] = JpgEncDataLayer;
  enc->ops.layer[2] = JpgEncDataLayer;
  enc->ops.layer[3] = JpgEncDataLayer;
  enc->ops.index = JpgEncIdxUpdate;

  if (decoder) {
    r = JpgEncTakeDecoderTables(enc, decoder, tableMode);
    if (r) goto fail;
  } else {
    JpgSetQuality(enc, 85);
    tableMode = 0;
  }
  // Mode 1 has its Huffman tables from the decoder already and skips this. Modes 0 and 2 share the
  // standard DC tables and differ in the AC ones.
  if (tableMode == 0 || tableMode == 2) {
    GetStdHuffTable(enc->dcSpec[0], jpg_bits_dc_luminance, jpg_val_dc_luminance);
    GetStdHuffTable(enc->dcSpec[1], jpg_bits_dc_chrominance, jpg_val_dc_chrominance);
    if (tableMode == 0) {
      GetStdHuffTable(enc->acSpec[0], jpg_bits_ac_luminance, jpg_val_ac_luminance);
      GetStdHuffTable(enc->acSpec[1], jpg_bits_ac_chrominance, jpg_val_ac_chrominance);
    } else {
      GetStdHuffTable(enc->acSpec[0], jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip);
      GetStdHuffTable(enc->acSpec[1], jpg_bits_ac_chrominance_clip, jpg_val_ac_chrominance_clip);
    }
  }
  r = JpgEncCreateHuffTable(enc);
  if (r) goto fail;
  // The counter starts full, so that with an interval of 4 the first restart comes before MCU 4.
  // Left at 0, JpgEncStreamMCU would restart before the very first MCU.
  enc->writer->restartsLeft = enc->writer->restartInterval;

  if (enc->abbreviated) {
    JpgEncWriteHeader(enc);
    r = JpgHufFlush(enc->writer);
    if (r) goto fail;
    JpgStreamFlush(enc->writer->stream, enc->streamCallback);
  }
  *out = enc;
  return JPG_OK;

fail:
  JpgEncUninit(enc);
  return r;
}
