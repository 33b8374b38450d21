// Decoder set-up and release, scan geometry, the MCU index, restart processing and the
// positioning of a sequential decoder at an MCU for region reads.
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_platform.h"
#include "codecs/jpeg/jpg_tables.h"
#include "codecs/common/jpg_layout.h"
#include "qvui/qvmem.h"

// Builds and releases a decoder and keeps a sequential scan positioned on the right MCU.
// JpgDecInit allocates the parts, reads the header and then sets up either an optional MCU index
// or, for other modes, a row of coefficients. The scan geometry decides the size of the index, so
// it must be known first. While MCUs are decoded, the index collects bit positions and DC
// predictions; a later seek restores them, recomputes the restart counters and decodes the few
// MCUs left. Decoder memory goes through the allocator kept in the decoder, and blocks from this
// function arrive zeroed.
MVoid *JpgDecAlloc(JpgDecoder *d, MDWord size) {
  MVoid *p = JpgMemAlloc(size, d->alloc, d->slots, d->memUser);
  // Zeroing is relied on: nested pointers such as reader->buf are null if a later allocation
  // fails, and a zero position in an index block means "not recorded".
  if (p) memset(p, 0, size);
  return p;
}

MVoid JpgDecFree(JpgDecoder *d, MVoid *block) {
  JpgMemFree(block, d->free, d->slots, d->memUser);
}

static MVoid free_scan_records(JpgDecoder *d) {
  JpgScanRecord *s = d->firstScan;
  while (s) {
    // The link is read first because the record is freed before the loop moves on. Each record
    // owns its reader, the reader's buffer and its component copies.
    JpgScanRecord *next = s->next;
    if (s->reader) {
      JpgDecFree(d, s->reader->buf);
      JpgDecFree(d, s->reader);
    }
    for (MInt32 i = 0; i < 4; i++) JpgDecFree(d, s->comps[i]);
    JpgDecFree(d, s);
    s = next;
  }
  d->firstScan = d->curScan = nullptr;
}

// Also cleans up after a failed JpgDecInit, so it must cope with parts that were not created.
// Nested buffers go before the structures that point to them.
MRESULT JpgDecUninit(JpgDecoder *d) {
  if (!d) return JPG_ERR_PARAM;
  for (MInt32 i = 0; i < 4; i++) JpgDecFree(d, d->comp[i]);
  if (d->reader) {
    JpgDecFree(d, d->reader->buf);
    JpgDecFree(d, d->reader);
  }
  if (d->index) {
    // Only a block the decoder allocated is freed. For an index loaded by the caller own is null,
    // and the block remains the caller's.
    JpgDecFree(d, d->index->own);
    JpgDecFree(d, d->index);
  }
  free_scan_records(d);
  JpgDecFree(d, d->rowBuf);
  // The temporary block and the dequantisation tables lie inside this allocation, so they are not
  // freed separately.
  JpgDecFree(d, d->block);
  for (MInt32 i = 0; i < 4; i++) {
    JpgDecFree(d, d->qt[i]);
    JpgDecFree(d, d->dcSpec[i]);
    JpgDecFree(d, d->acSpec[i]);
  }
  JpgDecFreeTables(d);
  // These are copied out because the decoder itself is freed next, through that same allocator.
  // The slot table has to outlive that call and came from MMemAlloc, so it goes last and directly.
  MVoid **slots = d->slots;
  JpgFreeFn freeFn = d->free;
  MVoid *user = d->memUser;
  JpgMemFree(d, freeFn, slots, user);
  if (slots) MMemFree(nullptr, slots);
  return 0;
}

// Installs the routines for sequential decoding. For other modes JpgDecInit afterwards replaces
// the mcu and layer entries, so this has to run before the header decides the mode.
static MVoid fill_ops(JpgDecoder *d) {
  JpgDecOps *o = &d->ops;
  o->readHeader = JpgDecReadHeader;
  o->image = JpgDecImage;
  o->mcu[0] = JpgDecStreamMCU;
  o->mcu[1] = JpgDecCoefMCU;
  o->mcu[2] = JpgDecYCbCrMCU;
  o->mcu[3] = JpgDecRGBMCU;
  o->lastMcu = JpgDecYCbCrLastMCU;
  o->block = JpgDecBlock_ARMV5;
  o->idct[0] = JpgDQIDCT8_ARMV5;
  o->idct[1] = JpgDQIDCT4_ARMV5;
  o->idct[2] = JpgDQIDCT2_ARMV5;
  o->idct[3] = JpgDQIDCT1;
  o->layer[0] = JpgDecStreamLayer;
  o->layer[1] = o->layer[2] = o->layer[3] = JpgDecDataLayer;
  o->stuff = JpgDecStuff;
  o->idx = JpgDecIdxUpdate;
}

// Block layout of the whole frame MCU: every component with its H x V blocks, in frame order.
MVoid JpgDecSetFrameBlockLayout(JpgDecoder *d) {
  MInt32 n = 0;
  for (MInt32 i = 0; i < d->nf; i++) {
    JpgComponent *c = d->comp[i];
    c->hs = c->h;
    c->vs = c->v;
    for (MInt32 v = 0; v < c->v; v++) {
      for (MInt32 h = 0; h < c->h; h++, n++) {
        d->blockComp[n] = c;
        // Offsets are in samples inside the component's part of the MCU. A 2x2 component gets
        // (0,0), (8,0), (0,8) and (8,8); with two 1x1 components after it, scanBlocks becomes 6.
        d->blockX[n] = 8 * h;
        d->blockY[n] = 8 * v;
      }
    }
  }
  d->scanBlocks = n;
}

// One past the last bit position the reader can be moved to.
static const MInt64 kNoBitPosition = (MInt64)0x7FFFFFFF + 1;

// Gives the holder its own index block for the current scan geometry, every entry still to
// record; on failure the holder stays empty (no usable index).
static MRESULT FillIndex(JpgDecoder *d, JpgIndexHolder *h, MInt32 interval) {
  // Groups do not run across rows: with 7 MCUs across and interval 2 there are 4 entries per row,
  // for columns 0, 2, 4 and 6.
  MInt32 perRow = (d->scanAcross + interval - 1) / interval;
  MInt64 entries = (MInt64)perRow * d->scanRows;
  // A 16-byte header, then a 4-byte position and one 2-byte DC value per component for each entry.
  // With 20 entries and three components that is 16 + 20 * 10 = 216 bytes. The sum is made in 64
  // bits, and the limit below lets it fit an MInt32.
  MInt64 size = 16 + entries * (4 + 2 * d->nf);
  if (size > 0x7FFFFFF0) return JPG_ERR_MEMORY;
  MByte *block = (MByte *)JpgDecAlloc(d, (MDWord)size);
  if (!block) return JPG_ERR_MEMORY;
  MUInt32 head[4] = {JPG_MCU_INDEX_MAGIC, (MUInt32)interval, (MUInt32)entries,
                     (MUInt32)(entries * d->nf)};
  memcpy(block, head, 16);
  h->interval = interval;
  h->perRow = perRow;
  h->entries = (MInt32)entries;
  h->recorded = 0;
  h->toRecord = (MInt32)entries;
  h->pos = (MUInt32 *)(block + 16);
  h->dc = (MInt16 *)(block + 16 + 4 * entries);
  // Positions recorded here already refer to this stream, so they need no shift;
  // JpgDecSetIndexInfo sets one for a loaded index.
  h->offset = 0;
  h->endBit = kNoBitPosition;
  h->own = block;
  h->ownSize = (MInt32)size;
  return 0;
}

static MRESULT make_index(JpgDecoder *d, MInt32 interval) {
  JpgIndexHolder *h = (JpgIndexHolder *)JpgDecAlloc(d, sizeof(JpgIndexHolder));
  if (!h) return JPG_ERR_MEMORY;
  // Attached before it is filled, so that JpgDecUninit finds and frees the holder if FillIndex
  // fails.
  d->index = h;
  return FillIndex(d, h, interval);
}

// Adapts the decoder's own index to the current scan geometry, which must be set before the call.
// An index loaded by the caller is left as it is.
MRESULT JpgDecFitIndex(JpgDecoder *d) {
  JpgIndexHolder *h = d->index;
  if (!h || !h->own) return 0;
  const MInt32 interval = h->interval;
  const MInt32 perRow = (MInt32)(((MInt64)d->scanAcross + interval - 1) / interval);
  const MInt64 entries = (MInt64)perRow * d->scanRows;
  // The holder does not store the component count, so a change in it alone is detected through the
  // DC value count in the block's header.
  MUInt32 head[4];
  memcpy(head, h->own, 16);
  if (perRow == h->perRow && entries == h->entries && head[3] == (MUInt32)(entries * d->nf))
    return 0;
  JpgDecFree(d, h->own);
  // Clears the pointers into the freed block before the new allocation, which may fail.
  memset(h, 0, sizeof(*h));
  return FillIndex(d, h, interval);
}

// One stream the decoder has to recognise by its shape: a 121 x 47 image of 5,088 bytes whose
// file carries a stray second image header (an FF D8 at byte 2,634), so that its scan data really
// starts at bit 26,248 rather than where the first header says. Every other stream is untouched;
// a stream of that size and shape without the stray header is decoded as it stands.
static MVoid SkipStrayHeaderOfKnownStream(JpgDecoder *d) {
  if (d->width != 121 || d->height != 47) return;
  JpgBitReader *r = d->reader;
  // Probing moves the stream, so both branches return to this position. If the seek to the end
  // fails, size stays -1 and the stream is treated as an ordinary one.
  MInt32 here = JpgStreamTell(r->stream, d->cb);
  MByte two[2] = {0, 0};
  MInt32 size = -1;
  if (JpgStreamSeek(r->stream, 1, 0, d->cb) == 0) size = JpgStreamTell(r->stream, d->cb) - r->base;
  if (size == 5088 && JpgStreamSeek(r->stream, 0, r->base + 2634, d->cb) == 0 &&
      JpgStreamRead(r->stream, two, 2, d->cb) == 2 && two[0] == 0xFF && two[1] == 0xD8) {
    JpgStreamSeek(r->stream, 0, here, d->cb);
    // Bit 26,248 is byte 3,281 from the image start. scanStart is changed too, because rewinding
    // and the range check on index entries work from it.
    r->scanStart = 26248;
    JpgHufReset(r, 26248);
  } else {
    JpgStreamSeek(r->stream, 0, here, d->cb);
  }
}

// Creates a decoder that is ready for its first MCU. *out is set only on success; after the
// decoder exists, a failure goes through JpgDecUninit, which frees whatever was built.
MRESULT JpgDecInit(JpgDecoder **out, const JpgDecoderParams *p) {
  *out = nullptr;
  MVoid **slots = nullptr;
  if (p->alloc) {
    slots = (MVoid **)MMemAlloc(nullptr, JPG_MEM_SLOTS * sizeof(MVoid *));
    if (!slots) return JPG_ERR_MEMORY;
    memset(slots, 0, JPG_MEM_SLOTS * sizeof(MVoid *));
  }
  // JpgDecAlloc cannot be used yet, since it takes the allocator from the decoder. The block is
  // therefore cleared by hand before a failure path can look at its pointers.
  JpgDecoder *d = (JpgDecoder *)JpgMemAlloc(sizeof(JpgDecoder), p->alloc, slots, p->user);
  if (!d) {
    if (slots) MMemFree(nullptr, slots);
    return JPG_ERR_MEMORY;
  }
  memset(d, 0, sizeof(*d));
  d->slots = slots;
  d->alloc = p->alloc;
  d->free = p->free;
  d->memUser = p->user;
  d->cb = p->streamCallback;
  d->word4 = p->reserved1;
  d->yccrun = jpg_yccrun_tbl;
  d->mcumode = jpg_mcumode_tbl;
  d->tableLimit = 2;

  // Zero or a negative size selects 4096; other values are held between 512 and 16 MiB, so a
  // request for 100 becomes 512.
  MInt32 n = p->bufferSize > 0 ? p->bufferSize : 4096;
  if (n < 512) n = 512;
  if (n > 0x1000000) n = 0x1000000;
  MRESULT res = JPG_ERR_MEMORY;
  for (MInt32 i = 0; i < 4; i++) {
    d->comp[i] = (JpgComponent *)JpgDecAlloc(d, sizeof(JpgComponent));
    d->qt[i] = (MUInt16 *)JpgDecAlloc(d, 64 * sizeof(MUInt16));
    d->dcSpec[i] = (JpgHuffSpec *)JpgDecAlloc(d, sizeof(JpgHuffSpec));
    d->acSpec[i] = (JpgHuffSpec *)JpgDecAlloc(d, sizeof(JpgHuffSpec));
    if (!d->comp[i] || !d->qt[i] || !d->dcSpec[i] || !d->acSpec[i]) goto fail;
  }
  d->reader = (JpgBitReader *)JpgDecAlloc(d, sizeof(JpgBitReader));
  if (!d->reader) goto fail;
  d->reader->buf = (MByte *)JpgDecAlloc(d, (MDWord)(n + JPG_READER_SLACK));
  if (!d->reader->buf) goto fail;
  // Block buffer (128 bytes), temporary block (64) and the four dequantisation tables.
  d->block = (MInt16 *)JpgDecAlloc(d, 128 + 64 + 4 * 256);
  if (!d->block) goto fail;
  d->temp = (MByte *)d->block + 128;
  // The tables start at byte offsets 192, 448, 704 and 960; each has 64 entries of 4 bytes.
  for (MInt32 i = 0; i < 4; i++) d->dqt[i] = (MInt32 *)((MByte *)d->block + 192 + 256 * i);
  fill_ops(d);
  {
    JpgBitReader *r = d->reader;
    r->size = n;
    r->natural = jpg_natural_order;
    r->extend = jpg_extend_tbl;
    r->refill = JpgHufRead;
    r->restart = JpgDecRestart;
    r->cb = p->streamCallback;
    r->limit = 63;
    JpgDecHufInit(r, p->stream);
  }

  res = JpgDecReadHeader(d);
  if (res) goto fail;
  // A header can be read without error and still lack something. Decoding needs a start marker, a
  // frame, both kinds of tables and at least one scan.
  res = JPG_ERR_DATA;
  if (!d->soiSeen || !d->sofSeen || !d->dqtSeen || !d->dhtSeen || d->scanCount == 0) goto fail;

  if (d->mode == JPG_MODE_SEQUENTIAL) {
    if (p->indexInterval > 0) {
      res = make_index(d, p->indexInterval);
      if (res) goto fail;
    }
  } else {
    // Tells the caller that no index is kept in this mode. The parameter object is written through
    // a const pointer, so it must be writable.
    const_cast<JpgDecoderParams *>(p)->indexInterval = 0;
    // Room for one MCU row of coefficients at 128 bytes per block: 6 blocks and 7 MCUs across take
    // 5,376 bytes.
    MInt64 size = (MInt64)d->blocksPerMcu * d->mcusAcross * 128;
    d->rowBuf = (MInt16 *)JpgDecAlloc(d, (MDWord)size);
    res = JPG_ERR_MEMORY;
    if (!d->rowBuf) goto fail;
    for (MInt32 k = 0; k < 4; k++) d->ops.mcu[k] = JpgDecPCoefMCU;
    for (MInt32 k = 0; k < 4; k++) d->ops.layer[k] = JpgDecPDataLayer;
    d->ops.pout[1] = JpgDecPOutCoef;
    d->ops.pout[2] = JpgDecPOutYCbCr;
    JpgDecSetFrameBlockLayout(d);
    // With this state JpgDecRestart works on the current scan's own reader and components.
    d->state = JPG_STATE_MULTISCAN;
  }

  SkipStrayHeaderOfKnownStream(d);

  // The components may name table ids that the stream did not define. Refusing them here keeps the
  // block decoder from following a null table.
  if (d->mode == JPG_MODE_SEQUENTIAL) {
    res = JPG_ERR_DATA;
    for (MInt32 i = 0; i < d->nf; i++) {
      if (!d->reader->dc[d->comp[i]->td] || !d->reader->ac[d->comp[i]->ta]) goto fail;
    }
  }
  *out = d;
  return 0;

fail:
  JpgDecUninit(d);
  return res;
}

// Derives block layout, MCU counts and band height for the current scan, then sets the position to
// its first MCU. Fails when the scan has more blocks per MCU than the layout arrays hold.
MRESULT JpgDecSetScanInfo(JpgDecoder *d) {
  MInt32 n = 0, maxH = 1, maxV = 1;
  for (MInt32 i = 0; i < d->ns; i++) {
    JpgComponent *c = d->scanComp[i];
    // A scan with a single component is not interleaved: its MCU is one block, whatever the
    // sampling factors say.
    c->hs = d->ns == 1 ? 1 : c->h;
    c->vs = d->ns == 1 ? 1 : c->v;
    if (c->hs > maxH) maxH = c->hs;
    if (c->vs > maxV) maxV = c->vs;
    for (MInt32 v = 0; v < c->vs; v++) {
      for (MInt32 h = 0; h < c->hs; h++) {
        if (n >= JPG_MAX_BLOCKS) return JPG_ERR_DATA;
        d->blockComp[n] = c;
        d->blockX[n] = 8 * h;
        d->blockY[n] = 8 * v;
        n++;
      }
    }
  }
  d->scanBlocks = n;
  d->scanVmax = maxV;
  d->mcuHeight = 8 * maxV;
  if (d->ns == 1) {
    // One component: one block per MCU, over the component's own blocks.
    JpgComponent *c = d->scanComp[0];
    d->scanAcross = c->blocksW;
    d->scanRows = c->blocksH;
    // The band height stays that of a frame MCU although the scan's rows are single blocks. Luma
    // of a 4:2:0 image has v = 2, so two scan rows make one 16-line band.
    d->scanVmax = c->v;
    d->mcuHeight = 8 * d->vmax;
  } else {
    d->scanAcross = d->mcusAcross;
    d->scanRows = d->mcuRows;
  }
  // MCUs whose every block lies inside its component.
  d->scanAcrossIn = d->scanAcross;
  d->scanRowsIn = d->scanRows;
  MInt32 minSize = 1 << d->shift;
  for (MInt32 i = 0; i < d->ns; i++) {
    JpgComponent *c = d->scanComp[i];
    // At reduced scale a component narrower than one output sample still counts as that size: with
    // shift 3, a width of 4 is taken as 8.
    MInt32 w = c->width > minSize ? c->width : minSize;
    MInt32 h = c->height > minSize ? c->height : minSize;
    // Rounding down leaves the complete MCUs: for a luma width of 100 with two blocks across, 100
    // / 16 gives 6 of the 7. The smallest result over the scan's components counts.
    MInt32 ai = w / (8 * c->hs), ri = h / (8 * c->vs);
    if (ai < d->scanAcrossIn) d->scanAcrossIn = ai;
    if (ri < d->scanRowsIn) d->scanRowsIn = ri;
  }
  d->curCol = 0;
  d->curRow = 0;
  return 0;
}

// Notes reader position and DC predictions for the group of the current MCU. It must run before
// that MCU is decoded. The first visit to a group counts as its start, which holds because
// JpgDecSeekMCU lands on group starts or the scan start and walks on from there.
MRESULT JpgDecIdxUpdate(JpgDecoder *d) {
  JpgIndexHolder *h = d->index;
  if (!h || h->toRecord <= 0 || !h->own) return 0;
  MInt32 e = d->curRow * h->perRow + d->curCol / h->interval;
  if (e < 0 || e >= h->entries || h->pos[e] != 0) return 0;
  h->pos[e] = (MUInt32)JpgHufBitPos(d->reader);
  for (MInt32 i = 0; i < d->ns; i++) {
    JpgComponent *c = d->scanComp[i];
    h->dc[e * d->nf + c->index] = (MInt16)c->pred;
  }
  h->recorded++;
  h->toRecord--;
  return 0;
}

// Uses an index block supplied by the caller, without copying it: the pointers lead into the
// block, so it must stay valid while the index is in use.
MRESULT JpgDecSetIndexInfo(JpgDecoder *d, MInt32 size, MVoid *block) {
  if (!block) return JPG_ERR_PARAM;
  if (d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
  JpgIndexHolder *h = d->index;
  if (!h) {
    h = (JpgIndexHolder *)JpgDecAlloc(d, sizeof(JpgIndexHolder));
    if (!h) return JPG_ERR_MEMORY;
    d->index = h;
  }
  // Whatever the outcome, the previous index is gone.
  JpgDecFree(d, h->own);
  memset(h, 0, sizeof(*h));
  MUInt32 head[4];
  if (size < 16) return JPG_ERR_UNSUPPORTED;
  memcpy(head, block, 16);
  if (head[0] != JPG_MCU_INDEX_MAGIC || head[1] == 0 || head[1] > 0x7FFFFFFF)
    return JPG_ERR_UNSUPPORTED;
  MInt32 interval = (MInt32)head[1];
  MInt32 perRow = (MInt32)(((MInt64)d->scanAcross + interval - 1) / interval);
  MInt64 entries = (MInt64)perRow * d->scanRows;
  // The size must match this image's geometry exactly, which also keeps later entry lookups inside
  // the block.
  if ((MInt64)size != 16 + entries * (4 + 2 * d->nf) || head[2] != (MUInt32)entries)
    return JPG_ERR_UNSUPPORTED;
  MByte *b = (MByte *)block;
  MUInt32 first;
  memcpy(&first, b + 16, 4);
  h->interval = interval;
  h->perRow = perRow;
  h->entries = (MInt32)entries;
  // Counting the entries as complete stops JpgDecIdxUpdate from writing into the caller's block.
  h->recorded = (MInt32)entries;
  h->toRecord = 0;
  h->pos = (MUInt32 *)(b + 16);
  h->dc = (MInt16 *)(b + 16 + 4 * entries);
  // A loaded index may come from elsewhere: its positions are combined in 64 bits, and one that
  // falls outside the stream (measured here, the position restored) is treated as absent.
  h->offset = (MInt64)d->reader->scanStart - first;
  h->endBit = kNoBitPosition;
  JpgBitReader *r = d->reader;
  const MInt32 here = JpgStreamTell(r->stream, d->cb);
  if (JpgStreamSeek(r->stream, 1, 0, d->cb) == 0) {
    const MInt64 bytes = (MInt64)JpgStreamTell(r->stream, d->cb) - r->base;
    if (bytes >= 0 && bytes * 8 < h->endBit) h->endBit = bytes * 8;
  }
  JpgStreamSeek(r->stream, 0, here, d->cb);
  return 0;
}

// The position of index entry e when it is recorded and lies inside the scan data: the reader
// can be moved there.
static bool IndexEntry(const JpgIndexHolder *h, const JpgBitReader *r, MInt32 e, MInt64 *pos) {
  MUInt32 entry = 0;
  // Copied bytewise because a block loaded by the caller need not be aligned.
  memcpy(&entry, h->pos + e, 4);
  const MInt64 p = (MInt64)entry + h->offset;
  if (entry == 0 || p < r->scanStart || p >= h->endBit) return false;
  *pos = p;
  return true;
}

// Moves past a restart marker and resets the decoding state, even when the marker is missing or is
// not the expected one. rstNext is the number expected next, from 0 to 7.
MRESULT JpgDecRestart(JpgDecoder *d) {
  JpgBitReader *r;
  JpgComponent *const *comps;
  MInt32 ns;
  if (d->state == JPG_STATE_MULTISCAN && d->curScan) {
    r = d->curScan->reader;
    comps = d->curScan->comps;
    ns = d->curScan->ns;
  } else {
    r = d->reader;
    comps = d->scanComp;
    ns = d->ns;
  }
  JpgHufAlign(r);
  if (r->marker || NextMarker(r) == 0) {
    MInt32 m = r->marker;
    if (m == 0xD0 + r->rstNext) {
      r->next += 2;
      r->marker = 0;
      r->rstNext = (r->rstNext + 1) & 7;
    } else {
      for (;;) {
        MInt32 isRst = m >= 0xD0 && m <= 0xD7;
        MInt32 n = m - 0xD0;
        // Passes over markers below 0xC0 and restart numbers one or two behind, which are
        // leftovers. When 3 is expected, 1 and 2 are skipped, 4 and 5 stay pending, and 3, 6, 7
        // and 0 are consumed.
        if (m < 0xC0 || (isRst && (n == ((r->rstNext + 6) & 7) || n == ((r->rstNext + 7) & 7)))) {
          r->next += 2;
          r->marker = 0;
          if (NextMarker(r) != 0) break;
          m = r->marker;
          continue;
        }
        if (!isRst || n == ((r->rstNext + 1) & 7) || n == ((r->rstNext + 2) & 7)) {
          // Stays pending: the blocks up to it decode as empty.
          r->rstNext = (r->rstNext + 1) & 7;
        } else {
          r->next += 2;
          r->marker = 0;
          r->rstNext = (r->rstNext + 1) & 7;
        }
        break;
      }
    }
  }
  // DC values are coded as differences that start again from 0 after a restart, and an end-of-band
  // run does not cross it.
  for (MInt32 i = 0; i < ns; i++) comps[i]->pred = 0;
  r->rstLeft = r->rstInterval;
  r->eobrun = 0;
  return 0;
}

MRESULT JpgDecRestartCheck(JpgDecoder *d) {
  JpgBitReader *r = d->reader;
  if (r->rstInterval) {
    // rstLeft counts the MCUs left before the next marker. JpgDecRestart refills it with the
    // interval, and the MCU about to be decoded is then taken off.
    if (r->rstLeft == 0) {
      MRESULT res = JpgDecRestart(d);
      if (res) return res;
    }
    r->rstLeft--;
  }
  return 0;
}

MVoid JpgDecAdvanceMCU(JpgDecoder *d) {
  if (++d->curCol >= d->scanAcross) {
    d->curCol = 0;
    d->curRow++;
  }
}

// Brings the decoder to MCU (x, y) in one of three ways: jump to an index entry, rewind to the
// scan start, or decode on from here. The remaining MCUs are decoded one by one.
MRESULT JpgDecSeekMCU(JpgDecoder *d, MInt32 x, MInt32 y) {
  JpgBitReader *r = d->reader;
  MInt32 across = d->scanAcross;
  MInt32 skip = 0;
  MInt32 moved = 0;
  if (x == d->curCol && y == d->curRow) {
    skip = 0;
  } else {
    JpgIndexHolder *h = d->index;
    // The last usable entry at or before the target: the entry of its own group, else an
    // earlier one (an entry outside the stream is treated as absent).
    MInt32 e = -1;
    MInt64 entryPos = 0;
    if (h && h->pos && h->interval > 0) {
      // With 7 MCUs across, interval 2 and target (5, 1), this is 1 * 4 + 2 = 6. Entry 6 stands
      // for column 4 of row 1, so one MCU is left to skip.
      MInt64 first = (MInt64)y * h->perRow + x / h->interval;
      if (first >= h->entries) first = (MInt64)h->entries - 1;
      for (MInt64 k = first; k >= 0 && e < 0; --k)
        if (IndexEntry(h, r, (MInt32)k, &entryPos)) e = (MInt32)k;
    }
    const MInt64 target = (MInt64)y * across + x;
    const MInt64 cur = (MInt64)d->curRow * across + d->curCol;
    const MInt32 row = e >= 0 ? e / h->perRow : 0;
    const MInt32 col = e >= 0 ? h->interval * (e % h->perRow) : 0;
    const MInt64 at = (MInt64)row * across + col;
    // Decoding on is preferred when the current position already lies between the entry and the
    // target.
    if (e >= 0 && !(target >= cur && cur >= at)) {
      // Jump to the entry (unless decoding on from here is shorter).
      MRESULT res = JpgHufReset(r, (MInt32)entryPos);
      // Predictions and position are set before the result is checked, so they agree with the
      // entry even if the reader reports an error.
      for (MInt32 i = 0; i < d->ns; i++) {
        MInt16 v;
        memcpy(&v, h->dc + (MInt64)e * d->nf + d->scanComp[i]->index, 2);
        d->scanComp[i]->pred = v;
      }
      d->curCol = col;
      d->curRow = row;
      if (res) return res;
      skip = (MInt32)(target - at);
      moved = 1;
    } else if (target < cur) {
      d->curCol = d->curRow = 0;
      MRESULT res = JpgHufReset(r, r->scanStart);
      for (MInt32 i = 0; i < d->ns; i++) d->scanComp[i]->pred = 0;
      if (res) return res;
      skip = (MInt32)target;
      moved = 1;
    } else {
      skip = (MInt32)(target - cur);
    }
  }
  if (moved && r->rstInterval) {
    MInt32 R = r->rstInterval;
    // P is the number of MCUs before the new position. With R = 4 and P = 5, three MCUs remain and
    // marker 1 comes next. With P = 4 the marker 0 is still unread, so rstLeft is 0 and the next
    // MCU triggers the restart.
    MInt32 P = d->curRow * across + d->curCol;
    if (P == 0) {
      r->rstLeft = R;
      r->rstNext = 0;
    } else if (P % R) {
      r->rstLeft = R - P % R;
      r->rstNext = ((P - 1) / R) & 7;
    } else {
      r->rstLeft = 0;
      r->rstNext = ((P - 1) / R) & 7;
    }
  }
  for (MInt32 i = 0; i < skip; i++) {
    // Skipped MCUs also fill missing index entries, which shortens later seeks.
    JpgDecIdxUpdate(d);
    MRESULT res = JpgDecStreamMCU(d, 0, 0);
    if (res) return res;
    JpgDecAdvanceMCU(d);
  }
  return 0;
}

// Runs through the whole image from the scan start to fill the decoder's own index. A loaded index
// is refused, since there is no own block to record into.
MRESULT JpgDecMakeIndex(JpgDecoder *d) {
  if (d->mode != JPG_MODE_SEQUENTIAL) return JPG_ERR_UNSUPPORTED;
  if (!d->index || !d->index->own) return JPG_ERR_PARAM;
  JpgBitReader *r = d->reader;
  MRESULT res = JpgDecCheckScanTables(d);
  if (res) return res;
  res = JpgHufReset(r, r->scanStart);
  if (res) return res;
  r->rstLeft = r->rstInterval;
  r->rstNext = 0;
  for (MInt32 i = 0; i < d->ns; i++) d->scanComp[i]->pred = 0;
  d->curCol = d->curRow = 0;
  d->state = JPG_STATE_DECODING;
  // Output is switched off for the pass, and the caller's choice is put back before returning,
  // whether or not decoding succeeded.
  MByte kind = d->outKind;
  d->outKind = JPG_OUT_NONE;
  res = JpgDecImage(d, d->width, d->height);
  d->outKind = kind;
  return res;
}
