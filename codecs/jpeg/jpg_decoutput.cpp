// The decoder's image loop and MCU output: samples at each component's own sampling written
// straight into the caller's planes (edge MCUs through a temporary block), raw coefficients, or
// nothing (decoding only to move on or to fill the MCU index); the sequential data layers of
// region reads.
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_tables.h"

// Fills one output block, 8 >> shift samples square, with mid-grey 128. Samples lie step bytes
// apart, so only contiguous ones can go through memset.
MVoid JpgDecStuff(MByte *dst, MInt32 step, MInt32 pitch, MInt32 shift) {
  MInt32 n = 8 >> shift;
  for (MInt32 y = 0; y < n; y++, dst += pitch) {
    if (step == 1) {
      memset(dst, 128, (size_t)n);
    } else {
      for (MInt32 x = 0; x < n; x++) dst[x * step] = 128;
    }
  }
}

static MVoid stuff_part(MByte *dst, MInt32 pitch, MInt32 cols, MInt32 rows) {
  for (MInt32 y = 0; y < rows; y++, dst += pitch) memset(dst, 128, (size_t)cols);
}

// The restart check comes first and for both paths, which is why JpgDecYCbCrLastMCU makes none of
// its own. MCUs beyond scanAcrossIn or scanRowsIn go there to be clipped.
MRESULT JpgDecYCbCrMCU(JpgDecoder *d, MInt32 col, MInt32 row) {
  MRESULT res = JpgDecRestartCheck(d);
  if (res) return res;
  if (d->curCol >= d->scanAcrossIn || d->curRow >= d->scanRowsIn)
    return d->ops.lastMcu(d, col, row);
  JpgBitReader *r = d->reader;
  const MInt32 s = d->shift;
  const JpgIdctFn idct = d->ops.idct[s];
  // JpgDecBlockProducts stores all 64 positions whatever r->limit says, so this path needs a limit
  // of 63 as well as the matching transform.
  if (idct == JpgDQIDCT8_ARMV5 && r->limit >= 63) {
    // Full size: the entropy decoder multiplies out each coefficient it stores, so the transform
    // does not dequantise all 64.
    MInt32 *blk = d->products;
    for (MInt32 b = 0; b < d->scanBlocks; b++) {
      JpgComponent *c = d->blockComp[b];
      res = JpgDecBlockProducts(r, blk, c);
      if (res) {
        // The entropy decoder stores only the coefficients it meets and clears nothing, so
        // leftovers of a failed or cut block would leak into the next one.
        memset(blk, 0, sizeof(d->products));
        return res;
      }
      MByte *dst =
          c->plane + col * 8 * c->hs + d->blockX[b] + (row * 8 * c->vs + d->blockY[b]) * c->pitch;
      if (r->cut) {
        memset(blk, 0, sizeof(d->products));
        JpgDecStuff(dst, 1, c->pitch, 0);
      } else {
        JpgIDCT8Products(dst, blk, c->pitch, c->last, d->scratch);
      }
    }
    return 0;
  }
  MInt16 *blk = d->block;
  for (MInt32 b = 0; b < d->scanBlocks; b++) {
    JpgComponent *c = d->blockComp[b];
    res = JpgDecBlock_ARMV5(r, blk, c);
    if (res) {
      memset(blk, 0, 128);
      return res;
    }
    // col and row count MCUs from the plane pointers, not from the frame's corner. With hs 2, col
    // 3 and blockX 8 the full-size x is 3 * 16 + 8 = 56, and 28 at s = 1.
    MByte *dst = c->plane + ((col * 8 * c->hs + d->blockX[b]) >> s) +
                 ((row * 8 * c->vs + d->blockY[b]) >> s) * c->pitch;
    if (r->cut) {
      memset(blk, 0, 128);
      JpgDecStuff(dst, 1, c->pitch, s);
    } else {
      idct(dst, blk, 1, c->pitch, c->dq, 0, c->last, d->scratch);
    }
  }
  return 0;
}

// Sorts each block into inside, clipped or outside the component. Outside blocks are still
// entropy-decoded, since the bit position and the DC prediction of later blocks depend on them.
MRESULT JpgDecYCbCrLastMCU(JpgDecoder *d, MInt32 col, MInt32 row) {
  JpgBitReader *r = d->reader;
  const MInt32 s = d->shift;
  const MInt32 minSize = 1 << s;
  const JpgIdctFn idct = d->ops.idct[s];
  MInt16 *blk = d->block;
  for (MInt32 b = 0; b < d->scanBlocks; b++) {
    JpgComponent *c = d->blockComp[b];
    MRESULT res = JpgDecBlock_ARMV5(r, blk, c);
    if (res) {
      memset(blk, 0, 128);
      return res;
    }
    // Keeps at least one output sample per component: a width of 3 at s = 2 would otherwise give 3
    // >> 2 = 0 columns.
    MInt32 w = c->width > minSize ? c->width : minSize;
    MInt32 h = c->height > minSize ? c->height : minSize;
    // The edge test uses the position in the scan (curCol, curRow), while dst below uses the
    // caller's col and row; the two differ in band and region reads.
    MInt32 x = d->curCol * 8 * c->hs + d->blockX[b];
    MInt32 y = d->curRow * 8 * c->vs + d->blockY[b];
    // For w = 101, a block at x = 96 is clipped (1) and one at x = 104 is outside (2). The
    // vertical cases add 3 or 6, giving a mcumode index from 0 to 8.
    MInt32 hc = x + 8 <= w ? 0 : (x < w ? 1 : 2);
    MInt32 vc = y + 8 <= h ? 0 : (y < h ? 3 : 6);
    MInt32 mode = d->mcumode[hc + vc];
    if (mode == 4) {
      memset(blk, 0, 128);
      continue;
    }
    MByte *dst = c->plane + ((col * 8 * c->hs + d->blockX[b]) >> s) +
                 ((row * 8 * c->vs + d->blockY[b]) >> s) * c->pitch;
    if (mode == 0) {
      if (r->cut) {
        memset(blk, 0, 128);
        JpgDecStuff(dst, 1, c->pitch, s);
      } else {
        idct(dst, blk, 1, c->pitch, c->dq, 0, c->last, d->scratch);
      }
      continue;
    }
    MInt32 n = 8 >> s;
    // Bit 0 of mode clips columns and bit 1 clips rows: w = 101 and x = 96 leave 5 columns at full
    // size, 2 at s = 1.
    MInt32 cols = (mode & 1) ? (w - x) >> s : n;
    MInt32 rows = (mode & 2) ? (h - y) >> s : n;
    if (r->cut) {
      memset(blk, 0, 128);
      stuff_part(dst, c->pitch, cols, rows);
      continue;
    }
    // The transform writes a whole block, so it goes to d->temp first and only the visible part
    // reaches the caller's plane.
    idct(d->temp, blk, 1, n, c->dq, 0, c->last, d->scratch);
    for (MInt32 yy = 0; yy < rows; yy++)
      memcpy(dst + yy * c->pitch, d->temp + yy * n, (size_t)cols);
  }
  return 0;
}

// Decodes straight into the caller's buffer, without dequantising. The limit is raised to 63 so
// that a reduced scale drops no coefficients, and errors leave the loop by break so that it is
// restored.
MRESULT JpgDecCoefMCU(JpgDecoder *d, MInt32 col, MInt32 row) {
  MRESULT res = JpgDecRestartCheck(d);
  if (res) return res;
  JpgBitReader *r = d->reader;
  MInt32 saved = r->limit;
  r->limit = 63;
  JpgComponent *c0 = d->comp[0];
  // The cast comes before the addition, so the pitch here counts 16-bit coefficients, not bytes.
  MInt16 *base = (MInt16 *)c0->plane + row * c0->pitch;
  for (MInt32 b = 0; b < d->scanBlocks; b++) {
    JpgComponent *c = d->blockComp[b];
    // Each block goes to its own component's slot of the frame MCU, whatever the scan order.
    MInt32 slot = c->firstBlock + (d->blockY[b] >> 3) * c->h + (d->blockX[b] >> 3);
    // With 6 blocks per MCU, col 2 and slot 5 start at coefficient (2 * 6 + 5) * 64 = 1088.
    MInt16 *dst = base + (col * d->blocksPerMcu + slot) * 64;
    memset(dst, 0, 128);
    res = JpgDecBlock_ARMV5(r, dst, c);
    if (res) break;
  }
  r->limit = saved;
  return res;
}

// Decodes an MCU without output, to move the reader and the DC predictions on. A limit of 1 keeps
// stores few, and one clear at the end is enough because the values are not used.
MRESULT JpgDecStreamMCU(JpgDecoder *d, MInt32, MInt32) {
  MRESULT res = JpgDecRestartCheck(d);
  if (res) return res;
  JpgBitReader *r = d->reader;
  MInt32 saved = r->limit;
  r->limit = 1;
  MInt16 *blk = d->block;
  for (MInt32 b = 0; b < d->scanBlocks && !res; b++)
    res = JpgDecBlock_ARMV5(r, blk, d->blockComp[b]);
  r->limit = saved;
  memset(blk, 0, 128);
  return res;
}

MRESULT JpgDecRGBMCU(JpgDecoder *, MInt32, MInt32) {
  return 0;
}

// Runs the state machine until the requested lines are done or the image ends. Position stays in
// the decoder, so the next call carries on from there; 0 lines reads just the headers of a
// sequential scan.
MRESULT JpgDecImage(JpgDecoder *d, MInt32, MInt32 lines) {
  MInt32 rowsDone = 0;
  for (;;) {
    switch (d->state) {
      case JPG_STATE_HEADERS: {
        MRESULT res = d->ops.readHeader(d);
        if (res) {
          // The image data is complete: what follows it does not matter.
          d->state = JPG_STATE_END;
          return 0;
        }
        continue;
      }
      case JPG_STATE_SCAN_FOUND:
        d->state = JPG_STATE_DECODING;
        continue;
      case JPG_STATE_DECODING: {
        // Converts frame lines to this scan's MCU rows, rounding up: 20 lines with scanVmax 1,
        // vmax 2 and mcuHeight 8 give (10 + 7) / 8 = 2.
        MInt32 rows = (lines * d->scanVmax / d->vmax + d->mcuHeight - 1) / d->mcuHeight;
        if (d->outKind == JPG_OUT_NONE && lines >= d->height) rows = d->scanRows;
        JpgMcuFn fn = d->ops.mcu[d->outKind];
        while (rowsDone < rows && d->state == JPG_STATE_DECODING) {
          for (MInt32 x = d->curCol; x < d->scanAcross; x++) {
            // The MCU functions read curCol and curRow, so the advance must wait until the MCU is
            // decoded.
            JpgDecIdxUpdate(d);
            MRESULT res = fn(d, x, rowsDone);
            if (res) return res;
            JpgDecAdvanceMCU(d);
          }
          rowsDone++;
          if (d->curRow >= d->scanRows) {
            d->state = JPG_STATE_HEADERS;
            break;
          }
          // The percentage is of this call's rows, and a non-zero return cancels between rows. The
          // last row of a scan leaves the loop before reaching this.
          if (d->progress && d->progress(rowsDone * 100 / rows, d->progressUser))
            return JPG_ERR_CANCELLED;
        }
        if (d->state == JPG_STATE_DECODING) return 0;
        continue;
      }
      case JPG_STATE_END:
        return 0;
      case JPG_STATE_MULTISCAN:
        return JpgDecPImage(d, lines);
      default:
        return JPG_ERR_DATA;
    }
  }
}

MRESULT JpgDecSetPlanes(JpgDecoder *d, MByte **planes, const MInt32 *pitches) {
  static const MByte kLayouts[6] = {1, 2, 3, 4, 0, 18};
  if (d->sampling > 5) return JPG_ERR_UNSUPPORTED;
  MInt32 n = d->sampling == 4 ? 1 : d->nf;
  // All pointers are checked before any is stored, so a null plane leaves the components as they
  // were.
  for (MInt32 k = 0; k < n; k++) {
    if (!planes[k]) return JPG_ERR_PARAM;
  }
  for (MInt32 k = 0; k < n; k++) {
    d->comp[k]->plane = planes[k];
    d->comp[k]->pitch = pitches[k];
  }
  d->layout = kLayouts[d->sampling];
  return 0;
}

MRESULT JpgDecSetReadProp(JpgDecoder *d, JpgReadRequest *req) {
  if (req->kind == 0) return 0;
  if (req->kind > 2) return JPG_ERR_UNSUPPORTED;
  JpgPlaneSet *ps = (JpgPlaneSet *)req->data;
  if (!ps || !ps->planes || !ps->pitches) return JPG_ERR_PARAM;
  MByte **planes = (MByte **)ps->planes;
  if (req->kind == 1) {
    if (!planes[0]) return JPG_ERR_PARAM;
    // Every component gets the one coefficient buffer; JpgDecCoefMCU takes its base from component
    // 0 and finds each block by slot.
    for (MInt32 k = 0; k < d->nf; k++) {
      d->comp[k]->plane = planes[0];
      d->comp[k]->pitch = ps->pitches[0];
    }
  } else {
    MRESULT res = JpgDecSetPlanes(d, planes, ps->pitches);
    if (res) return res;
  }
  if (d->state == JPG_STATE_MULTISCAN) JpgDecSetFrameBlockLayout(d);
  d->outKind = req->kind;
  return 0;
}

MRESULT JpgDecStreamLayer(JpgDecoder *d, JpgReadRequest *req) {
  req->data = d;
  req->count = 0;
  return 0;
}

// Reads up to count MCUs from the current position, stopping early at the scan's end; count then
// holds what was not read.
MRESULT JpgDecDataLayer(JpgDecoder *d, JpgReadRequest *req) {
  MInt32 colOff = 0, rowOff = 0;
  JpgMcuFn fn = d->ops.mcu[d->outKind];
  while (req->count > 0 && d->curRow < d->scanRows) {
    JpgDecIdxUpdate(d);
    MRESULT res = fn(d, colOff, rowOff);
    if (res) return res;
    JpgDecAdvanceMCU(d);
    req->count--;
    colOff++;
    // Offsets restart at the plane's left when the scan row wraps: 4 MCUs from column 3 of 5 land
    // at (0,0), (1,0), (0,1), (1,1).
    if (d->curCol == 0) {
      colOff = 0;
      rowOff++;
    }
  }
  return 0;
}
