// Progressive (SOF2) and multi-scan sequential images, decoded one MCU row at a time: every scan
// keeps its own bit reader in its own part of the stream, all scans advance in step into a
// buffer of one MCU row of coefficients, and a complete row is transformed and written out.
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_platform.h"
#include "codecs/jpeg/jpg_tables.h"

// Bytes buffered per scan. Each scan has its own buffer, so this is multiplied by the number of
// scans.
#define JPG_SCAN_BUFFER 512

// Sets up a scan's own reader from the main reader, which must stand at the first entropy-coded
// byte of that scan with the scan's parameters already set.
MRESULT JpgScanHufInit(JpgBitReader *r, JpgDecoder *d) {
  JpgBitReader *m = d->reader;
  r->stream = m->stream;
  r->cb = m->cb;
  r->base = m->base;
  r->natural = m->natural;
  r->extend = m->extend;
  r->ss = m->ss;
  r->ah = m->ah;
  r->al = m->al;
  r->limit = d->progressive ? m->limit : 63;
  r->rstInterval = m->rstInterval;
  r->refill = JpgScanHufRead;
  r->restart = JpgDecRestart;
  r->seekFirst = 1;
  for (MInt32 i = 0; i < 4; i++) {
    r->dc[i] = m->dc[i];
    r->ac[i] = m->ac[i];
  }
  // Rows are decoded after all headers are read, and a later DHT may redefine a table in between,
  // so the tables this scan points to have to outlive that.
  JpgDecShareTables(m);
  r->scanStart = JpgHufBitPos(m);
  // Fill the buffer at the scan start, then put the stream back where the main reader reads.
  r->pos0 = 0x7FFFFFF0;
  // No buffered data, together with a position far out of reach, makes the reset load the buffer
  // afresh.
  r->dataLen = 0;
  MRESULT res = JpgScanHufReset(r, r->scanStart);
  JpgStreamSeek(m->stream, 0, m->streamPos, m->cb);
  return res;
}

// Turns the scan header just parsed into a record with its own reader, component copies and block
// layout, linked in stream order. Refinement scans rely on that order, since they build on earlier
// ones.
MRESULT JpgDecMakeScanRecord(JpgDecoder *d) {
  JpgScanRecord *s = (JpgScanRecord *)JpgDecAlloc(d, sizeof(JpgScanRecord));
  if (!s) return JPG_ERR_MEMORY;
  // Appended first, so that release finds whatever part was made.
  JpgScanRecord **tail = &d->firstScan;
  while (*tail) tail = &(*tail)->next;
  *tail = s;
  s->reader = (JpgBitReader *)JpgDecAlloc(d, sizeof(JpgBitReader));
  if (!s->reader) return JPG_ERR_MEMORY;
  s->reader->size = JPG_SCAN_BUFFER;
  s->reader->buf = (MByte *)JpgDecAlloc(d, JPG_SCAN_BUFFER + JPG_READER_SLACK);
  if (!s->reader->buf) return JPG_ERR_MEMORY;
  s->ns = d->ns;
  for (MInt32 i = 0; i < d->ns; i++) {
    // The scan needs private copies: the next SOS overwrites the table selectors in the shared
    // component, and each scan keeps its own DC prediction.
    s->comps[i] = (JpgComponent *)JpgDecAlloc(d, sizeof(JpgComponent));
    if (!s->comps[i]) return JPG_ERR_MEMORY;
    *s->comps[i] = *d->scanComp[i];
    s->comps[i]->pred = 0;
  }
  MRESULT res = JpgScanHufInit(s->reader, d);
  if (res) return res;
  s->startBit = s->reader->scanStart;
  JpgBitReader *r = s->reader;
  if (d->progressive) {
    // ah is 0 on the first pass over a band and nonzero on a refinement. So ss 0 with ah 0 picks
    // the DC first pass, and ss 1 with ah 2 the AC refinement.
    if (r->ah == 0) {
      s->blockFn = r->ss == 0 ? JpgDecBlockDCFirst : JpgDecBlockACFirst;
    } else {
      s->blockFn = r->ss == 0 ? JpgDecBlockDCRefine : JpgDecBlockACRefine;
    }
    s->isAC = r->ss > 0;
  } else {
    s->blockFn = JpgDecBlock_ARMV5;
  }
  // A single-component scan codes blocks, not MCUs, and leaves out the padding blocks. For width
  // 17 and h 2 of hmax 2 it has 3 blocks across, though two MCUs hold 4.
  if (s->ns == 1) {
    JpgComponent *c = s->comps[0];
    s->blocks = 1;
    s->blockComp[0] = c;
    s->across = c->blocksW;
    s->rows = c->blocksH;
  } else {
    MInt32 n = 0;
    for (MInt32 i = 0; i < s->ns; i++) {
      JpgComponent *c = s->comps[i];
      for (MInt32 v = 0; v < c->v; v++) {
        for (MInt32 h = 0; h < c->h; h++, n++) {
          if (n >= JPG_MAX_BLOCKS) return JPG_ERR_DATA;
          s->blockComp[n] = c;
          // Placed by its own component, whatever the order of the scan's components.
          s->blockSlot[n] = (MByte)(c->firstBlock + v * c->h + h);
        }
      }
    }
    s->blocks = n;
    s->across = d->mcusAcross;
    s->rows = d->mcuRows;
  }
  s->acrossIn = d->scanAcrossIn;
  s->rowsIn = d->scanRowsIn;
  s->firstBlock = s->comps[0]->firstBlock;
  return 0;
}

// Decodes one MCU of an interleaved scan (col = MCU column) or one block of a single-component
// scan (col = block column, row = block row within the MCU row) into the row buffer.
MRESULT JpgDecPCoefMCU(JpgDecoder *d, MInt32 col, MInt32 row) {
  JpgScanRecord *s = d->curScan;
  JpgBitReader *r = s->reader;
  // The interval counts the units of this scan: MCUs if interleaved, else single blocks.
  if (r->rstInterval) {
    if (r->rstLeft == 0) JpgDecRestart(d);
    r->rstLeft--;
  }
  const MInt32 bpm = d->blocksPerMcu;
  // Progressive scans add to what earlier scans left in the block, so only sequential ones may
  // clear it.
  const MInt32 clear = !d->progressive;
  if (s->ns == 1) {
    JpgComponent *c = s->comps[0];
    // Finds the block's place in the interleaved row buffer. With h 2, firstBlock 0 and 6 blocks
    // per MCU, column 3 in row 1 is slot 3 of MCU 1, which is block 9.
    MInt32 slot = c->firstBlock + (col % c->h) + row * c->h;
    MInt16 *blk = d->rowBuf + ((col / c->h) * bpm + slot) * 64;
    if (clear) memset(blk, 0, 128);
    return s->blockFn(r, blk, c);
  }
  MInt16 *base = d->rowBuf + col * bpm * 64;
  for (MInt32 i = 0; i < s->blocks; i++) {
    MInt16 *blk = base + s->blockSlot[i] * 64;
    if (clear) memset(blk, 0, 128);
    MRESULT res = s->blockFn(r, blk, s->blockComp[i]);
    if (res) return res;
  }
  return 0;
}

// Decodes frame MCU row `mcuRow` of every scan into the row buffer.
static MRESULT decode_row(JpgDecoder *d, MInt32 mcuRow) {
  // Coefficients of the previous row must go, because progressive scans accumulate into this
  // buffer.
  memset(d->rowBuf, 0, (size_t)d->blocksPerMcu * d->mcusAcross * 128);
  // At shift 3 a block yields a single sample, which needs only the DC value, so AC scans are not
  // read at all.
  const MInt32 skipAC = d->progressive && d->shift == 3 && d->outKind != JPG_OUT_COEF;
  for (JpgScanRecord *s = d->firstScan; s; s = s->next) {
    if (skipAC && s->isAC) continue;
    d->curScan = s;
    if (!d->progressive)
      s->reader->limit = d->outKind == JPG_OUT_COEF ? 63 : jpg_scalese_tbl[d->shift];
    MRESULT res = 0;
    if (s->ns > 1) {
      for (MInt32 x = 0; x < s->across && !res; x++) res = JpgDecPCoefMCU(d, x, 0);
    } else {
      JpgComponent *c = s->comps[0];
      for (MInt32 b = 0; b < c->v && !res; b++) {
        // In MCU row 2 a component with v 2 covers block rows 4 and 5. If it has only 5 rows, row
        // 5 was never coded and the loop stops.
        MInt32 brow = mcuRow * c->v + b;
        if (brow >= s->rows) break;
        for (MInt32 a = 0; a < s->across && !res; a++) res = JpgDecPCoefMCU(d, a, b);
      }
    }
    if (res) {
      d->curScan = nullptr;
      return res;
    }
  }
  d->curScan = nullptr;
  return 0;
}

// Writes MCU (d->curCol + col) of the row buffer as samples at offset (col, row) of the planes.
MRESULT JpgDecPOutYCbCr(JpgDecoder *d, MInt32 col, MInt32 row) {
  const MInt32 s = d->shift;
  // Small components count as at least 1 << s wide and high, so that scaling still leaves one
  // sample.
  const MInt32 minSize = 1 << s;
  const JpgIdctFn idct = d->ops.idct[s];
  const MInt32 x0 = d->curCol + col;
  MInt16 *base = d->rowBuf + x0 * d->blocksPerMcu * 64;
  for (MInt32 b = 0; b < d->blocksPerMcu; b++) {
    JpgComponent *c = d->blockComp[b];
    MInt16 *blk = base + b * 64;
    MInt32 w = c->width > minSize ? c->width : minSize;
    MInt32 h = c->height > minSize ? c->height : minSize;
    MInt32 x = x0 * 8 * c->h + d->blockX[b];
    MInt32 y = d->curRow * 8 * c->v + d->blockY[b];
    // Classifies the block as inside, cut by the edge or fully outside, across (0, 1, 2) and down
    // (0, 3, 6); the sum picks one of nine mcumode entries.
    MInt32 hc = x + 8 <= w ? 0 : (x < w ? 1 : 2);
    MInt32 vc = y + 8 <= h ? 0 : (y < h ? 3 : 6);
    MInt32 mode = d->mcumode[hc + vc];
    if (mode == 4) continue;
    MByte *dst = c->plane + ((col * 8 * c->h + d->blockX[b]) >> s) +
                 ((row * 8 * c->v + d->blockY[b]) >> s) * c->pitch;
    if (mode == 0) {
      idct(dst, blk, 1, c->pitch, c->dq, 0, 63, d->scratch);
      continue;
    }
    MInt32 n = 8 >> s;
    // A cut block is transformed into temp and only its visible part copied, so nothing is written
    // past the component's edge. At shift 1 with w 20 and x 16, 2 of 4 columns are copied.
    MInt32 cols = (mode & 1) ? (w - x) >> s : n;
    MInt32 rows = (mode & 2) ? (h - y) >> s : n;
    idct(d->temp, blk, 1, n, c->dq, 0, 63, d->scratch);
    for (MInt32 yy = 0; yy < rows; yy++)
      memcpy(dst + yy * c->pitch, d->temp + yy * n, (size_t)cols);
  }
  return 0;
}

MRESULT JpgDecPOutCoef(JpgDecoder *d, MInt32 col, MInt32 row) {
  JpgComponent *c0 = d->comp[0];
  const MInt32 x0 = d->curCol + col;
  // The pitch is counted in coefficients here, not bytes, since the plane pointer is cast first.
  MInt16 *dst = (MInt16 *)c0->plane + row * c0->pitch + col * d->blocksPerMcu * 64;
  memcpy(dst, d->rowBuf + x0 * d->blocksPerMcu * 64, (size_t)d->blocksPerMcu * 128);
  return 0;
}

// Decodes the next rows into the planes, starting at their top on each call. The line count is
// rounded up to whole MCU rows: 20 lines at 16 per row take 2.
MRESULT JpgDecPImage(JpgDecoder *d, MInt32 lines) {
  const MInt32 mcuH = 8 * d->vmax;
  const MInt32 rows = (lines + mcuH - 1) / mcuH;
  d->curCol = 0;
  for (MInt32 i = 0; i < rows && d->curRow < d->mcuRows; i++) {
    MRESULT res = decode_row(d, d->curRow);
    if (res) return res;
    for (MInt32 x = 0; x < d->mcusAcross; x++) JpgDecPOutYCbCr(d, x, i);
    MInt32 stop = d->progress && d->progress(i * 100 / rows, d->progressUser);
    // The row is already written, so it counts as done even when the callback cancels.
    d->curRow++;
    if (stop) return JPG_ERR_CANCELLED;
  }
  return 0;
}

// Delivers req->count MCUs from a given column and row on. What is left in count at the end was
// beyond the last row.
MRESULT JpgDecPDataLayer(JpgDecoder *d, JpgReadRequest *req) {
  if (req->kind != JPG_OUT_COEF && req->kind != JPG_OUT_SAMPLES) return JPG_ERR_UNSUPPORTED;
  MInt32 x = req->column, y = req->row;
  // The readers only move forward, so an earlier row means rewinding every scan to its start with
  // cleared predictions. This includes a row delivered only in part, as curRow has already passed
  // it.
  if (y < d->curRow) {
    for (JpgScanRecord *s = d->firstScan; s; s = s->next) {
      s->col = s->row = 0;
      for (MInt32 i = 0; i < s->ns; i++) s->comps[i]->pred = 0;
      MRESULT res = JpgScanHufReset(s->reader, s->startBit);
      if (res) return res;
    }
    d->curRow = 0;
  }
  // Skipped rows still have to be decoded, because their coded length is not known in advance.
  while (d->curRow < y) {
    MRESULT res = decode_row(d, d->curRow);
    if (res) return res;
    d->curRow++;
  }
  MInt32 rowOff = 0;
  while (req->count > 0 && d->curRow < d->mcuRows) {
    MRESULT res = decode_row(d, d->curRow);
    if (res) return res;
    // Only the first row starts at column x. With 10 MCUs across, x 7 and count 15, the rows give
    // 3, 10 and 2.
    MInt32 n = d->mcusAcross - x;
    if (n > req->count) n = req->count;
    d->curCol = x;
    for (MInt32 j = 0; j < n; j++) d->ops.pout[req->kind](d, j, rowOff);
    d->curCol = 0;
    req->count -= n;
    d->curRow++;
    x = 0;
    rowOff++;
  }
  return 0;
}
