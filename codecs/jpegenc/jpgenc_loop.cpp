// Markers (header, restarts, trailer, size rewrite) and the loops over MCUs: whole and edge
// MCUs of samples, coefficient blocks, the request data layer and the MCU index.
#include "codecs/jpegenc/jpgenc.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

namespace {

// Seeks the output: 0 on success. The platform stream's own seek already reports 0 on success.
inline MInt32 Seek(JpgBitWriter *w, MInt32 offset) {
  // With no stream at all the seek counts as done and returns 0, so a writer without a stream does
  // not fail here.
  if (w->streamCallback) return JpgStreamSeek(w->stream, 0, offset, w->streamCallback);
  return w->stream ? MStreamSeek(w->stream, MSTREAM_SEEK_BEGIN, offset) : 0;
}

// High byte first, the byte order of all 16-bit fields in JPEG segments.
inline MVoid Put16(JpgBitWriter *w, MInt32 v) {
  JpgEncPutByte(w, MByte(v >> 8));
  JpgEncPutByte(w, MByte(v));
}

// Baseline allows two DC and two AC tables, so a selector above 1 forces the extended sequential
// frame marker, 0xC1, in JpgEncWriteHeader.
inline bool SofIsBaseline(const JpgEncoderRec *enc) {
  for (MInt32 c = 0; c < enc->compCount; ++c)
    if (enc->comp[c]->dcSel > 1 || enc->comp[c]->acSel > 1) return false;
  return true;
}

MVoid PutDQT(JpgEncoderRec *enc, MInt32 index) {
  JpgBitWriter *w = enc->writer;
  const JpgQuantTable *q = enc->quant[index];
  // 69 bytes are the two marker bytes plus a segment length of 0x43 = 67: 2 for the length itself,
  // 1 for the table index and 64 values.
  MByte seg[69];
  seg[0] = 0xFF, seg[1] = 0xDB, seg[2] = 0, seg[3] = 0x43, seg[4] = MByte(index);
  // The table is kept in natural order but the segment wants zigzag order, so jpg_natural_order
  // gives the source entry for each output place. One byte per value is enough because the values
  // stay at 255 or below.
  for (MInt32 i = 0; i < 64; ++i) seg[5 + i] = MByte(q->value[jpg_natural_order[i]]);
  JpgHufDump(w, seg, 69);
}

// Preview: decoded samples of the block just coded, at the preview scale.
inline MVoid Preview(JpgEncoderRec *enc, JpgEncComponent *comp, MInt32 x, MInt32 y, MInt32 step) {
  const MInt32 s = enc->previewShift;
  // With rowDup set to 1 the pitch doubles, so one step down in the scaled block passes two
  // preview lines.
  const MInt32 pitch = comp->previewPitch << comp->rowDup;
  // The shift scales block positions as well as samples: at s = 1 a block at x = 16 lands on
  // preview column 8.
  MByte *dst = comp->previewPos + (y >> s) * pitch + step * (x >> s);
  enc->ops.idct[s](dst, enc->blockBuf, step, pitch, comp->previewDequant, comp->rowDup,
                   comp->lastIndex, enc->scratch);
}

inline JpgResult CodeSamples(JpgEncoderRec *enc, JpgEncComponent *comp, const MByte *src,
                             MInt32 step, MInt32 pitch, MInt32 x, MInt32 y, MInt32 pstep) {
  MInt16 *blk = enc->blockBuf;
  enc->ops.fdct(blk, src, step, pitch, comp->quantScale);
  const MInt32 dc = blk[0];
  // Clears the low bit of the DC value and adds the quality level, so neighbouring values fall
  // together: with level 3 both 6 and 7 become 9. It has to happen before the block is coded, so
  // that stream and preview use the same DC.
  blk[0] = MInt16(dc + enc->qualityLevel - (dc & 1));
  const JpgResult r = enc->ops.block(enc->writer, blk, comp);
  if (r) return r;
  // Runs after the block coder because it reuses blockBuf and needs the component's lastIndex for
  // the block just coded.
  if (enc->previewShift >= 0 && enc->previewPlanesSet) Preview(enc, comp, x, y, pstep);
  return JPG_OK;
}

// Runs before an MCU is coded, so a restart marker comes only when another MCU follows and never
// after the last one. With an interval of 4, four calls count restartsLeft down to 0; the fifth
// writes the marker, reloads 4 and leaves 3.
inline JpgResult RestartCheck(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  if (!w->restartInterval) return JPG_OK;
  if (w->restartsLeft == 0) {
    const JpgResult r = JpgEncRestart(enc);
    if (r) return r;
  }
  --w->restartsLeft;
  return JPG_OK;
}

// Samples of the current MCU from its top-left corner: to code (columns from the absolute MCU
// column, rows from the component rows still valid below the top of the MCU's row), and to
// read from the caller's plane.
inline MVoid SetVisible(JpgEncoderRec *enc, MInt32 rowOff) {
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    // The column is absolute but the row is relative to the band or request, matching how
    // codedLines and lines are counted. With codedWidth 20, h = 2 and mcuCol 1, x is 16 and visW
    // is 4, which sends the MCU down the edge path.
    const MInt32 x = enc->mcuCol * 8 * comp->h, y = rowOff * 8 * comp->v;
    comp->visW = comp->codedWidth - x;
    comp->visH = comp->codedLines - y;
    comp->readW = comp->width - x;
    comp->readH = comp->lines - y;
  }
}

inline JpgResult Progress(JpgEncoderRec *enc, MInt32 percent) {
  // A non-zero return from the callback cancels the encoding; without a callback it simply goes
  // on.
  if (enc->progress && enc->progress(percent, enc->progressUser)) return JPG_ERR_CANCELLED;
  return JPG_OK;
}

}  // namespace

MVoid PutMarker(JpgBitWriter *w, MInt32 code) {
  JpgEncPutByte(w, 0xFF);
  JpgEncPutByte(w, MByte(code));
}

MVoid PutSOF(JpgEncoderRec *enc, MInt32 code) {
  JpgBitWriter *w = enc->writer;
  PutMarker(w, code);
  // Two length bytes, precision, height, width and component count make 8, and each component adds
  // 3: 17 for three components.
  Put16(w, 8 + 3 * enc->compCount);
  JpgEncPutByte(w, 8);
  // A height that is not positive marks the frame as growing: 0 goes into the header, JpgEncImage
  // adds up the band lines, and JpgEncReWriteImageSize can put in the real value later.
  if (enc->height <= 0) enc->heightUnknown = 1;
  // Absolute stream position of the height field: the start offset, the bytes already handed over
  // and those still in the buffer. It must be taken exactly here, after the precision byte and
  // before the height, or the later rewrite hits other header bytes.
  enc->sofOffset = w->streamBase + w->handed + MInt32(w->cursor - w->buffer);
  Put16(w, enc->height > 0 ? enc->height : 0);
  Put16(w, enc->width);
  JpgEncPutByte(w, MByte(enc->compCount));
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const JpgEncComponent *comp = enc->comp[c];
    JpgEncPutByte(w, MByte(comp->id));
    JpgEncPutByte(w, MByte(comp->h * 16 + comp->v));
    JpgEncPutByte(w, MByte(comp->quantSel));
  }
}

MVoid PutSOS(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  PutMarker(w, 0xDA);
  Put16(w, 6 + 2 * enc->compCount);
  JpgEncPutByte(w, MByte(enc->compCount));
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const JpgEncComponent *comp = enc->comp[c];
    JpgEncPutByte(w, MByte(comp->id));
    JpgEncPutByte(w, MByte(comp->dcSel * 16 + comp->acSel));
  }
  // The scan covers coefficients 0 to 63 without successive approximation, as a sequential frame
  // requires.
  JpgEncPutByte(w, 0);
  JpgEncPutByte(w, 0x3F);
  JpgEncPutByte(w, 0);
}

MVoid PutDHT(JpgEncoderRec *enc, MInt32 index, MInt32 isAc) {
  JpgEncHuffSpec *huff = isAc ? enc->acSpec[index] : enc->dcSpec[index];
  // The built flag means "code table made but not yet written". Clearing it at the end lets
  // components that share a table call this again without a second segment.
  if (!huff->built) return;
  JpgBitWriter *w = enc->writer;
  MInt32 count = 0;
  for (MInt32 l = 1; l <= 16; ++l) count += huff->bits[l];
  PutMarker(w, 0xC4);
  // 19 is 2 length bytes, 1 class and index byte and the 16 code counts; the symbols follow. The
  // counts are dumped from bits + 1 because entry 0 is not part of the segment.
  Put16(w, 19 + count);
  JpgEncPutByte(w, MByte(index + (isAc ? 16 : 0)));
  JpgHufDump(w, huff->bits + 1, 16);
  JpgHufDump(w, huff->vals, count);
  huff->built = 0;
}

// Tables go out before the scan that uses them: quantisation, frame, Huffman, restart interval,
// scan. The Huffman code tables must have been built by JpgEncCreateHuffTable first, since PutDHT
// skips those that are not.
JpgResult JpgEncWriteHeader(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  const MInt32 sof = SofIsBaseline(enc) ? 0xC0 : 0xC1;
  if (enc->headerWritten) {
    // An abbreviated frame starts with its own frame and scan headers; a call that continues a
    // frame (later bands) must not put them into the middle of the entropy-coded data.
    if (enc->abbreviated && enc->mcuCol == 0 && enc->mcuRow == 0) {
      PutSOF(enc, sof);
      PutSOS(enc);
    }
    return JPG_OK;
  }
  PutMarker(w, 0xD8);
  if (enc->headerBlockLength <= 0 || enc->writeApp0) {
    const MByte app0[18] = {0xFF,
                            0xE0,
                            0x00,
                            0x10,
                            0x4A,
                            0x46,
                            0x49,
                            0x46,
                            0x00,
                            enc->jfifMajor,
                            enc->jfifMinor,
                            MByte(enc->densityUnit),
                            MByte(enc->xDensity >> 8),
                            MByte(enc->xDensity),
                            MByte(enc->yDensity >> 8),
                            MByte(enc->yDensity),
                            0,
                            0};
    JpgHufDump(w, app0, 18);
    enc->writeApp0 = 1;
  }
  if (enc->headerBlockLength > 0) JpgHufDump(w, enc->headerBlock, enc->headerBlockLength);
  // One bit per table selector, so a table shared by two chroma components is written once. Tables
  // whose toWrite flag is clear are left out.
  MInt32 done = 0;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const MInt32 sel = enc->comp[c]->quantSel;
    if ((done & (1 << sel)) || !enc->quant[sel]->toWrite) continue;
    done |= 1 << sel;
    PutDQT(enc, sel);
    enc->quant[sel]->toWrite = 0;
  }
  PutSOF(enc, sof);
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    PutDHT(enc, enc->comp[c]->dcSel, 0);
    PutDHT(enc, enc->comp[c]->acSel, 1);
  }
  if (w->restartInterval) {
    PutMarker(w, 0xDD);
    Put16(w, 4);
    Put16(w, w->restartInterval);
  }
  PutSOS(enc);
  // Loads the full first interval; left at 0, RestartCheck would put a restart marker before the
  // very first MCU.
  w->restartsLeft = w->restartInterval;
  enc->headerWritten = 1;
  return JPG_OK;
}

JpgResult JpgEncRestart(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  // Markers must start on a byte boundary, so the pending bits are padded out first.
  JpgResult r = JpgEncPadByte(w);
  const JpgResult a = JpgEncPutByte(w, 0xFF);
  const JpgResult b = JpgEncPutByte(w, MByte(0xD0 + w->restartNumber));
  // The earliest failure is the one reported, but the state below is updated in either case.
  if (!r) r = a ? a : b;
  // Restart numbers cycle through 0 to 7, giving markers 0xD0 to 0xD7.
  w->restartNumber = (w->restartNumber + 1) & 7;
  // A decoder resets its DC prediction at each restart marker, so the encoder must start again
  // from 0 too.
  for (MInt32 c = 0; c < enc->compCount; ++c) enc->comp[c]->lastDc = 0;
  w->restartsLeft = w->restartInterval;
  return r;
}

JpgResult JpgEncWriteFileTrailer(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  // Same order as at a restart: pad to a byte, then the end marker. Only then is the writer's
  // buffer emptied, and the stream itself is flushed only if that worked.
  JpgEncPadByte(w);
  PutMarker(w, 0xD9);
  const JpgResult r = JpgHufFlush(w);
  if (!r) JpgStreamFlush(w->stream, w->streamCallback);
  return r;
}

// Needs the sofOffset set by PutSOF, and the header bytes must already have left the writer's
// buffer, because it writes to the stream directly.
JpgResult JpgEncReWriteImageSize(JpgEncoderRec *enc) {
  JpgBitWriter *w = enc->writer;
  MVoid *s = w->stream;
  const MInt32 end = JpgStreamTell(s, w->streamCallback);
  if (Seek(w, enc->sofOffset)) return JPG_ERR_DATA;
  // Height before width, the order of the two fields in the frame header, so one run of four bytes
  // covers both.
  const MByte bytes[4] = {MByte(enc->height >> 8), MByte(enc->height), MByte(enc->width >> 8),
                          MByte(enc->width)};
  for (MInt32 i = 0; i < 4; ++i)
    if (JpgStreamWrite(s, bytes + i, 1, w->streamCallback) != 1) return JPG_ERR_DATA;
  // Back to the end, so that anything the caller appends lands after the image.
  if (end > enc->sofOffset + 4 && Seek(w, end)) return JPG_ERR_DATA;
  JpgStreamFlush(s, w->streamCallback);
  return JPG_OK;
}

// Codes one band of lines. The loop's col and row address the band's planes, while mcuCol and
// mcuRow keep the place in the whole image, so mcuRow carries on from band to band.
JpgResult JpgEncImage(JpgEncoderRec *enc, MInt32 width, MInt32 lines) {
  (void)width;
  const MInt32 mh = 8 * enc->vmax;
  if (enc->heightUnknown) {
    enc->height += lines;
    // With vmax 2 an MCU is 16 lines high: a height of 40 gives 2 complete rows and 3 rows in all.
    enc->rowsInside = enc->height / mh;
    enc->mcuRows = (enc->height + mh - 1) / mh;
  }
  enc->bandLines = lines;
  JpgEncSetBandLines(enc, lines);
  if (enc->previewShift >= 0 && enc->previewPlanesSet) {
    for (MInt32 c = 0; c < enc->compCount; ++c) {
      JpgEncComponent *comp = enc->comp[c];
      // Starts the band's preview below the preview rows already counted for the component.
      comp->previewPos = enc->previewPlane[c] + comp->previewRows * comp->previewPitch;
    }
  }
  JpgEncSetBlockLayout(enc);
  const MInt32 rows = (lines + mh - 1) / mh;
  const JpgEncMcuFn mcu = enc->ops.mcu[enc->layer];
  for (MInt32 row = 0; row < rows; ++row) {
    for (MInt32 col = 0; col < enc->mcuCols; ++col) {
      // The index entry and the visible sizes must be set before the MCU is coded: the entry
      // records the position and DC values ahead of it, and the MCU function chooses its path by
      // visW and visH.
      enc->ops.index(enc);
      SetVisible(enc, row);
      const JpgResult r = mcu(enc, col, row);
      if (r) return r;
      ++enc->mcuCol;
    }
    enc->mcuCol = 0;
    ++enc->mcuRow;
    if (Progress(enc, enc->mcuRows ? enc->mcuRow * 100 / enc->mcuRows : 100))
      return JPG_ERR_CANCELLED;
  }
  return Progress(enc, 100);
}

// Does the restart check for edge MCUs as well, before handing them to edgeMcu, which must not
// repeat it. One component short of samples is enough to send the whole MCU there.
JpgResult JpgEncYCbCrMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  JpgResult r = RestartCheck(enc);
  if (r) return r;
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    const JpgEncComponent *comp = enc->comp[c];
    if (comp->visW < 8 * comp->h || comp->visH < 8 * comp->v)
      return enc->ops.edgeMcu(enc, col, row);
  }
  const MByte *run = enc->yccrun + enc->layout * 3;
  for (MInt32 b = 0; b < enc->blocksPerMcu; ++b) {
    JpgEncComponent *comp = enc->blockComp[b];
    // Block offset inside the MCU plus the MCU's own origin, in component samples: offset 8 with h
    // = 2 and col 3 gives x = 56.
    const MInt32 x = enc->blockXY[b][0] + 8 * comp->h * col;
    const MInt32 y = enc->blockXY[b][1] + 8 * comp->v * row;
    // Bytes between two samples of the component, greater than 1 where components are interleaved.
    // The preview is written with the same spacing.
    const MInt32 step = run[comp->index];
    r = CodeSamples(enc, comp, comp->plane + ptrdiff_t(y) * comp->pitch + x * step, step,
                    comp->pitch, x, y, step);
    if (r) return r;
  }
  return JPG_OK;
}

JpgResult JpgEncYCbCrLastMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  const MByte *run = enc->yccrun + enc->layout * 3;
  MByte *tmp = enc->tempBlock;
  for (MInt32 b = 0; b < enc->blocksPerMcu; ++b) {
    JpgEncComponent *comp = enc->blockComp[b];
    const MInt32 xb = enc->blockXY[b][0], yb = enc->blockXY[b][1];
    const MInt32 x = xb + 8 * comp->h * col;
    const MInt32 y = yb + 8 * comp->v * row;
    const MInt32 step = run[comp->index];
    const MInt32 vx = comp->visW - xb, vy = comp->visH - yb;
    // The horizontal state (whole, partly or not covered) is 0, 1 or 2 and the vertical one 0, 3
    // or 6, so their sum picks one of nine entries. With visW 12, the block at xb = 8 has 4
    // columns left and gets 1. The copy path needs at least one column and one line, so entries
    // for uncovered blocks have to be 4.
    const MInt32 hz = vx >= 8 ? 0 : (vx > 0 ? 1 : 2);
    const MInt32 vt = vy >= 8 ? 0 : (vy > 0 ? 3 : 6);
    MInt32 mode = enc->mcumode[hz + vt];
    // The last column and line of the caller's plane, from the plane's origin: at an odd edge
    // of a subsampled component the plane ends before the coded samples do, possibly in the MCU
    // before. A plane without lines (the odd-line chroma of a one-line band) gives grey.
    const MInt32 rx = comp->readW - xb, ry = comp->readH - yb;
    // When col equals mcuCol, lastX comes to width - 1: with width 13 and a block at x = 8,
    // columns 13 to 15 repeat column 12. The clamp to 0 keeps the index inside the plane.
    const MInt32 lastX = x + rx - 1 > 0 ? x + rx - 1 : 0, lastY = y + ry - 1 > 0 ? y + ry - 1 : 0;
    if (comp->width <= 0 || comp->lines <= 0) mode = 4;
    const MByte *src = comp->plane + ptrdiff_t(y) * comp->pitch + x * step;
    JpgResult r;
    // Reading in place needs eight readable columns and lines as well, because the coded size may
    // be larger than the plane.
    if (mode == 0 && rx >= 8 && ry >= 8) {
      r = CodeSamples(enc, comp, src, step, comp->pitch, x, y, step);
    } else {
      if (mode == 4) {
        MMemSet(tmp, 128, 64);
      } else {
        // Samples past the plane repeat its last column and line.
        const MInt32 cols = vx < 8 ? vx : 8, rows = vy < 8 ? vy : 8;
        for (MInt32 i = 0; i < rows; ++i) {
          const MInt32 sy = y + i < lastY ? y + i : lastY;
          const MByte *s = comp->plane + ptrdiff_t(sy) * comp->pitch;
          MByte *d = tmp + i * 8;
          for (MInt32 j = 0; j < cols; ++j)
            d[j] = s[ptrdiff_t(x + j < lastX ? x + j : lastX) * step];
          for (MInt32 j = cols; j < 8; ++j) d[j] = d[cols - 1];
        }
        for (MInt32 i = rows; i < 8; ++i) MMemCpy(tmp + i * 8, tmp + (rows - 1) * 8, 8);
      }
      // The patched block is a tight 8x8 array, hence step 1 and pitch 8; x, y and step still
      // place its preview.
      r = CodeSamples(enc, comp, tmp, 1, 8, x, y, step);
    }
    if (r) return r;
  }
  return JPG_OK;
}

JpgResult JpgEncCoefMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  JpgResult r = RestartCheck(enc);
  if (r) return r;
  const JpgEncComponent *c0 = enc->comp[0];
  // The pitch counts 16-bit coefficients, so doubling it gives bytes. The 64-bit product keeps
  // large images from overflowing.
  const MByte *base = c0->plane + MInt64(row) * c0->pitch * 2;
  for (MInt32 b = 0; b < enc->blocksPerMcu; ++b) {
    // Blocks lie in MCU order in a single plane, 64 coefficients or 128 bytes each: col 2 with 6
    // blocks per MCU and b = 1 starts at byte 1664. The coder works on a copy, not on the caller's
    // data.
    MMemCpy(enc->blockBuf, base + (MInt64(col) * enc->blocksPerMcu + b) * 128, 128);
    r = enc->ops.block(enc->writer, enc->blockBuf, enc->blockComp[b]);
    if (r) return r;
  }
  return JPG_OK;
}

// Points the components at the request's planes. Each error return comes before the first
// assignment, so a refused request leaves the earlier planes in place.
JpgResult JpgEncSetWriteProp(JpgEncoderRec *enc, JpgReadRequest *req) {
  if (req->kind == 0) return JPG_OK;
  if (req->kind > 2) return JPG_ERR_UNSUPPORTED;
  const JpgPlaneSet *set = static_cast<const JpgPlaneSet *>(req->data);
  if (!set || !set->planes || !set->pitches) return JPG_ERR_PARAM;
  MByte *const *planes = static_cast<MByte *const *>(set->planes);
  const MInt32 *pitches = set->pitches;
  if (!planes[0]) return JPG_ERR_PARAM;
  if (req->kind == 1) {
    if (enc->layer != JPG_LAYER_COEF) return JPG_ERR_UNSUPPORTED;
    enc->comp[0]->plane = planes[0];
    enc->comp[0]->pitch = pitches[0];
    return JPG_OK;
  }
  const MInt32 l = enc->layout;
  MByte *p = planes[0];
  const MInt32 p0 = pitches[0];
  JpgEncComponent **c = enc->comp;
  if (l == 0) {
    c[0]->plane = p, c[0]->pitch = p0;
  } else if ((l >= 1 && l <= 4) || l == 21 || l == 22) {
    if (!planes[1] || !planes[2]) return JPG_ERR_PARAM;
    for (MInt32 i = 0; i < 3; ++i) c[i]->plane = planes[i], c[i]->pitch = pitches[i];
  } else if (l == 7) {
    // 4:2:0 takes chroma from every other line, as the band path does.
    const MInt32 cp = enc->sampling == JPG_SAMPLING_420 ? 2 * p0 : p0;
    c[0]->plane = p, c[0]->pitch = p0;
    c[1]->plane = p + 1, c[1]->pitch = cp;
    c[2]->plane = p + 3, c[2]->pitch = cp;
  } else if (l == 11) {
    c[0]->plane = p, c[0]->pitch = p0;
    // Chroma lines alternate in this layout: the second component reads the even lines and the
    // third the odd ones, so each skips a line by doubling the pitch.
    c[1]->plane = p + 1, c[1]->pitch = 2 * p0;
    c[2]->plane = p + p0 + 1, c[2]->pitch = 2 * p0;
  } else {
    return JPG_ERR_UNSUPPORTED;
  }
  return JPG_OK;
}

// Codes req->count MCUs from the current position and may stop and resume in the middle of a row.
// colOff and rowOff start at 0 for each request because they address its planes, not the image.
JpgResult JpgEncDataLayer(JpgEncoderRec *enc, JpgReadRequest *req) {
  const JpgEncMcuFn mcu = enc->ops.mcu[req->kind];
  MInt32 colOff = 0, rowOff = 0;
  // Component rows valid below the request's first MCU row.
  JpgEncSetBandLines(enc, enc->height);
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    // Component rows covered by earlier MCU rows: 48 for mcuRow 3 with v = 2.
    const MInt32 above = enc->mcuRow * 8 * comp->v;
    comp->codedLines -= above;
    // The request's planes hold at least one line, as a band's do.
    if (comp->lines > 0) comp->lines = comp->lines - above > 0 ? comp->lines - above : 1;
  }
  while (req->count > 0) {
    if (enc->mcuRow >= enc->mcuRows) return JPG_ERR_DATA;
    enc->ops.index(enc);
    SetVisible(enc, rowOff);
    const JpgResult r = mcu(enc, colOff, rowOff);
    if (r) return r;
    // Counted down only after success, so after an error count still holds the MCUs not coded.
    --req->count;
    ++colOff;
    if (++enc->mcuCol == enc->mcuCols) {
      enc->mcuCol = 0;
      ++enc->mcuRow;
      colOff = 0;
      ++rowOff;
    }
  }
  return JPG_OK;
}

MVoid JpgEncIdxUpdate(JpgEncoderRec *enc) {
  JpgEncIndexHolder *h = enc->index;
  if (!h || h->toRecord <= 0) return;
  // With perRow 5 and interval 4, mcuRow 2 and mcuCol 8 give entry 12. MCUs 9 to 11 give 12 as
  // well, but by then it is recorded and the checks below drop them.
  const MInt32 entry = enc->mcuRow * h->perRow + enc->mcuCol / h->interval;
  // recorded + toRecord stays constant as entries are filled, so it is the end of the table.
  if (entry >= h->recorded + h->toRecord) return;
  if (h->positions[entry]) return;
  // Entries are filled strictly in order. It also stops a second write when the stored position
  // was itself 0.
  if (entry != h->recorded) return;
  // The block was sized for the component count it was made with.
  MUInt32 head[4];
  MMemCpy(head, h->block, sizeof(head));
  // The quotient of the two header words is the component count of the block; a zero divisor gives
  // 0, and then no DC values are stored.
  const MInt32 nf = head[2] ? MInt32(head[3] / head[2]) : 0;
  h->positions[entry] = MUInt32(JpgEncBitPosition(enc->writer));
  for (MInt32 c = 0; c < nf; ++c)
    h->dcValues[entry * nf + c] = MInt16(c < enc->compCount ? enc->comp[c]->lastDc : 0);
  ++h->recorded;
  --h->toRecord;
}
