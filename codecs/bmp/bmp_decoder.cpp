// BMP decoder core: header parsing, output size, output-line tables and the scan-line loop.
#include "codecs/bmp/bmp_decoder.h"

#include <string.h>

#include "codecs/bmp/bmp_internal.h"
#include "codecs/common/codec_io.h"
#include "qvui/qvmem.h"

// Limits that keep every table index and file offset inside its field: the horizontal index
// table holds 16-bit source positions, and per-line tables are allocated per source line.
#define BMP_MAX_WIDTH 65535
// With this limit, the largest table BuildTables asks for, (lines + 1) * 4 bytes, is 0x01000000 *
// 4 = 64 MiB, well inside what AllocZero accepts.
#define BMP_MAX_HEIGHT 0x00FFFFFF

// Takes a 64-bit size so that callers can multiply without wrapping, and refuses zero, negative or
// over-large sizes before narrowing. The zero fill matters: BMP_DecodeUninit relies on unset
// pointers being null, and BuildTables reads an offset of 0 as a line without data.
static void *AllocZero(MInt64 size) {
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  void *p = MMemAlloc(nullptr, (MDWord)size);
  if (p) MMemSet(p, 0, (MDWord)size);
  return p;
}

// Nulling the pointers is required, because a non-null lineOffset is the flag that the output size
// and line order are fixed. After a failed BuildTables the next scan-line call therefore builds
// again, and BMP_DecodeUninit frees nothing twice.
static void FreeTables(BmpDecoder *d) {
  MMemFree(nullptr, d->xIndex);
  MMemFree(nullptr, d->lineOffset);
  MMemFree(nullptr, d->startX);
  MMemFree(nullptr, d->lineLength);
  d->xIndex = nullptr;
  d->lineOffset = nullptr;
  d->startX = nullptr;
  d->lineLength = nullptr;
}

// Also cleans up a decoder that BMP_DecodeInit gave up on halfway. The stream is not closed here;
// it stays with the caller.
MRESULT BMP_DecodeUninit(BmpDecoder *d) {
  if (!d) return 0;
  MMemFree(nullptr, d->colorTab);
  MMemFree(nullptr, d->readBuf);
  FreeTables(d);
  MMemFree(nullptr, d->lineBuf);
  MMemFree(nullptr, d);
  return 0;
}

static bool ValidBitCount(MUInt32 b) {
  return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
}

// Reads the headers in file order, then chooses the line reader and leaves the stream at the pixel
// data. The pointer p is recomputed after each CheckBufSize call, never carried across one. On
// failure it frees nothing itself; BMP_DecodeInit releases whatever was already allocated.
static MRESULT ParseHeaders(BmpDecoder *d) {
  if (!CheckBufSize(d, 14)) return QV_CODEC_ERR_READ;
  const MByte *p = d->readBuf + d->readPos;
  d->magic = GetWordEx(&p);
  d->fileSize = GetDWordEx(&p);
  d->reserved1 = GetWordEx(&p);
  d->reserved2 = GetWordEx(&p);
  d->dataOffset = GetDWordEx(&p);
  d->readPos += 14;
  if (d->magic != 0x4D42) return 3;

  if (!CheckBufSize(d, 4)) return QV_CODEC_ERR_READ;
  // The size field is only peeked at: readPos stays put, so the CheckBufSize call in either branch
  // covers the header including these four bytes.
  const MUInt32 hsize = QvLoadLE32(d->readBuf + d->readPos);
  BmpInfoHeader *h = &d->info;
  if (hsize == 12) {
    if (!CheckBufSize(d, 12)) return QV_CODEC_ERR_READ;
    p = d->readBuf + d->readPos + 4;
    // The 12-byte header is widened to the 40-byte layout. Fields it lacks keep the zeros from
    // AllocZero, so compression is 0, plain pixels, and biClrUsed is 0, which is replaced by the
    // full table size below.
    h->biSize = 40;
    h->biWidth = GetWordEx(&p);
    h->biHeight = GetWordEx(&p);
    h->biPlanes = GetWordEx(&p);
    h->biBitCount = GetWordEx(&p);
    d->readPos += 12;
    d->isWindows = 0;
  } else if (hsize == 40 || hsize == 56 || hsize == 108 || hsize == 124) {
    if (!CheckBufSize(d, (MInt32)hsize)) return QV_CODEC_ERR_READ;
    p = d->readBuf + d->readPos;
    h->biSize = GetDWordEx(&p);
    h->biWidth = (MInt32)GetDWordEx(&p);
    h->biHeight = (MInt32)GetDWordEx(&p);
    h->biPlanes = GetWordEx(&p);
    h->biBitCount = GetWordEx(&p);
    h->biCompression = GetDWordEx(&p);
    h->biSizeImage = GetDWordEx(&p);
    h->biXPelsPerMeter = (MInt32)GetDWordEx(&p);
    h->biYPelsPerMeter = (MInt32)GetDWordEx(&p);
    h->biClrUsed = GetDWordEx(&p);
    h->biClrImportant = GetDWordEx(&p);
    // Headers longer than 40 bytes carry the masks inside, right after the common fields. A
    // 40-byte header has them behind it, where the later block reads them.
    if (hsize > 40 && h->biCompression == BMP_COMPRESSION_BITFIELDS) {
      for (int i = 0; i < 3; ++i) d->masks[i] = GetDWordEx(&p);
    }
    d->readPos += (MInt32)hsize;
    d->isWindows = 1;
  } else {
    return 3;
  }

  // Size validation: the absolute height must exist (INT32_MIN has none).
  if (h->biHeight == (MInt32)0x80000000) return 3;
  // From here on the height is positive and topDown alone carries the line order. The negation
  // needs the INT32_MIN check above, as that value would overflow.
  if (h->biHeight < 0) {
    h->biHeight = -h->biHeight;
    d->topDown = 1;
  }
  if (h->biWidth <= 0 || h->biHeight <= 0) return 3;
  if (h->biWidth > BMP_MAX_WIDTH || h->biHeight > BMP_MAX_HEIGHT) return 3;
  if (!ValidBitCount(h->biBitCount)) return 3;

  const MUInt32 bits = h->biBitCount;
  if (bits < 24) {
    // A 4-bit file may use up to 1 << 4 = 16 colours: a count of 0 means all 16, and 17 is
    // refused. At 16 bits a count of 0 means no palette.
    const MUInt32 full = 1u << (bits <= 16 ? bits : 16);
    if (h->biClrUsed == 0)
      h->biClrUsed = bits <= 8 ? full : 0;
    else if (h->biClrUsed > full)
      return 3;
  } else {
    // A 24- or 32-bit file may carry an optional palette (a display hint for palette devices);
    // its pixels never index it, so it is accepted up to 256 entries and not kept.
    if (h->biClrUsed > 256) return 3;
    h->biClrUsed = 0;
  }

  // These 12 bytes lie between the header and the palette, so they must be consumed before the
  // colour table is read.
  if (h->biCompression == BMP_COMPRESSION_BITFIELDS && hsize == 40) {
    if (!CheckBufSize(d, 12)) return QV_CODEC_ERR_READ;
    p = d->readBuf + d->readPos;
    for (int i = 0; i < 3; ++i) d->masks[i] = GetDWordEx(&p);
    d->readPos += 12;
  }

  const MInt32 colors = (MInt32)h->biClrUsed;
  if (colors > 0) {
    // Entries take four bytes in memory for both file kinds, which is the layout
    // BMP_DecodeGetColorTab hands out.
    d->colorTab = (MByte *)AllocZero((MInt64)colors * 4);
    if (!d->colorTab) return 4;
    if (d->isWindows) {
      if (!CheckBufSize(d, colors * 4)) return QV_CODEC_ERR_READ;
      memcpy(d->colorTab, d->readBuf + d->readPos, (size_t)colors * 4);
      d->readPos += colors * 4;
    } else {
      if (!CheckBufSize(d, colors * 3)) return QV_CODEC_ERR_READ;
      const MByte *s = d->readBuf + d->readPos;
      // Spreads three-byte entries to four; the fourth byte keeps the zero from AllocZero.
      for (MInt32 i = 0; i < colors; ++i) {
        d->colorTab[i * 4 + 0] = s[i * 3 + 0];
        d->colorTab[i * 4 + 1] = s[i * 3 + 1];
        d->colorTab[i * 4 + 2] = s[i * 3 + 2];
      }
      d->readPos += colors * 3;
    }
    // Set only when the palette is shorter than the index range: 8 bits with 4 colours gives 4,
    // while a full 256-entry table leaves 0.
    if (bits <= 8 && colors < (1 << bits)) d->clampIndex = colors;
  }

  // A compression that matches no branch, or RLE with the wrong depth, leaves readLines null. The
  // file still opens and its header can be queried, but BMP_DecodeScanLines answers 3.
  const MUInt32 comp = h->biCompression;
  if (comp == BMP_COMPRESSION_RGB || comp == BMP_COMPRESSION_BITFIELDS) {
    d->readLines = ReadLines_Direct;
    d->buildOffsets = Create_RGB_OffsetTable;
  } else if (comp == BMP_COMPRESSION_RLE8 && bits == 8) {
    d->readLines = ReadLines_Rle8;
    if (d->topDown) return 3;  // run-length bitmaps are bottom-up by definition
    d->buildOffsets = Create_RLE8_OffsetTable;
  } else if (comp == BMP_COMPRESSION_RLE4 && bits == 4) {
    d->readLines = ReadLines_Rle4;
    if (d->topDown) return 3;
    d->buildOffsets = Create_RLE4_OffsetTable;
  }

  d->outWidth = h->biWidth;
  d->outHeight = h->biHeight;
  d->scale = 1.0;
  d->srcStride = (MInt32)BmpStride(h->biWidth, (MInt32)bits);

  if (d->isWindows) {
    if (d->dataOffset > 0x7FFFFFFFu) return 3;
    d->pixelOffset = (MInt32)d->dataOffset;
  } else {
    // 26 is the 14-byte file header plus the 12-byte info header. With 256 colours the pixels
    // start at 26 + 3 * 256 = 794, whatever the file header says.
    d->pixelOffset = bits >= 12 ? 26 : 26 + 3 * colors;
  }
  // Plain lines are addressed by offset arithmetic, which must stay inside a 32-bit offset.
  if (d->readLines == ReadLines_Direct &&
      (MInt64)d->pixelOffset + (MInt64)h->biHeight * d->srcStride > 0x7FFFFFFF)
    return 3;

  if (d->dataOffset > 0x7FFFFFFFu ||
      MStreamSeek(d->stream, MSTREAM_SEEK_BEGIN, (MInt32)d->dataOffset) != 0)
    return QV_CODEC_ERR_SEEK;
  // Empties the read buffer after the seek, so that its contents and bufFileOffset again describe
  // the stream's position.
  d->validCount = 0;
  d->readPos = 0;
  d->bufFileOffset = (MInt32)d->dataOffset;

  d->lineBuf = (MByte *)AllocZero(d->srcStride);
  if (!d->lineBuf) return 4;
  d->rgbInvert = 0;
  return 0;
}

// Hands out a decoder only on success; after any failure past the first check *decoder is null.
// The stream is kept for later reads, so it must outlive the decoder.
MRESULT BMP_DecodeInit(MStream stream, BmpDecoder **decoder) {
  if (!decoder) return 2;
  *decoder = nullptr;
  if (!stream) return 2;
  BmpDecoder *d = (BmpDecoder *)AllocZero(sizeof(BmpDecoder));
  if (!d) return 4;
  d->stream = stream;
  d->readBuf = (MByte *)MMemAlloc(nullptr, BMP_READ_BUFFER_SIZE);
  if (!d->readBuf) {
    BMP_DecodeUninit(d);
    return 4;
  }
  // The headers are read from the current position; remember it for offset bookkeeping.
  const MInt32 start = MStreamTell(stream);
  d->bufFileOffset = start > 0 ? start : 0;
  const MRESULT rc = ParseHeaders(d);
  if (rc) {
    BMP_DecodeUninit(d);
    return rc;
  }
  *decoder = d;
  return 0;
}

// A toggle, not a setter: two calls with a non-zero flag cancel out, and flag 0 changes nothing.
// It is ignored once the tables exist, because BuildTables has already put the lines in order.
MRESULT BMP_DecodeSetInvertion(BmpDecoder *d, MInt32 flag) {
  if (!d) return 2;
  if (flag && d->linesDone == 0 && !d->lineOffset) d->topDown = d->topDown == 0 ? 1 : 0;
  return 0;
}

// There is no way back to the file's channel order, and a call after the first scan-line call is
// silently ignored.
MRESULT BMP_DecodeSetRGBInvert(BmpDecoder *d) {
  if (!d) return 2;
  if (!d->lineOffset) d->rgbInvert = 1;
  return 0;
}

// Width and height are a box on entry and the chosen size on return. The picture is fitted inside
// with its proportions kept: 100x50 into 10x10 gives ratios 10 and 5, the larger wins, and the
// output is 10x5 with scale 10.
MRESULT BMP_DecodeSetDimension(BmpDecoder *d, MInt32 *width, MInt32 *height) {
  if (!d || !width || !height) return 2;
  if (d->lineOffset) {  // the first scan-line call fixed the size
    *width = d->outWidth;
    *height = d->outHeight;
    return 0;
  }
  const MInt32 W = d->info.biWidth, H = d->info.biHeight;
  const MInt32 w = *width, h = *height;
  // Being smaller in one direction is enough: 100x50 into 200x25 becomes 50x25. A zero or negative
  // side, or a box at least as large as the picture, selects full size.
  if (w > 0 && h > 0 && (w < W || h < H)) {
    const MDouble rx = (MDouble)W / w, ry = (MDouble)H / h;
    MInt64 ow, oh;
    if (rx > ry) {
      ow = w;
      oh = (MInt64)((MDouble)w * H / W + 0.5);
      d->scale = rx;
    } else {
      oh = h;
      ow = (MInt64)((MDouble)W * h / H + 0.5);
      d->scale = ry;
    }
    // Rounding can reach 0 for very flat pictures: 2000x1 into 3x3 computes height 0, which is
    // raised to 1.
    if (ow < 1) ow = 1;
    if (oh < 1) oh = 1;
    if (ow > W) ow = W;
    if (oh > H) oh = H;
    d->outWidth = (MInt32)ow;
    d->outHeight = (MInt32)oh;
  } else {
    d->outWidth = W;
    d->outHeight = H;
    d->scale = 1.0;
  }
  *width = d->outWidth;
  *height = d->outHeight;
  return 0;
}

// Truncates, so scale 2 picks 0, 2, 4 and so on. The result stays below limit, which keeps
// offsets[k + 1] in BuildTables inside its table.
static inline MInt32 PickIndex(MInt32 i, MDouble scale, MInt32 limit) {
  const MInt64 k = (MInt64)(i * scale);
  return (MInt32)(k < limit ? k : limit - 1);
}

// Fills tables for every source line through buildOffsets, then keeps only the lines and columns
// the output needs. The two full-size tables are temporary and are freed on every path.
static MRESULT BuildTables(BmpDecoder *d) {
  const MInt32 W = d->info.biWidth, H = d->info.biHeight;
  const MInt32 ow = d->outWidth, oh = d->outHeight;
  const bool rle = d->readLines != ReadLines_Direct;
  // The extra entry lets the last source line, k = H - 1, read offsets[k + 1] when its length is
  // computed.
  MInt32 *offsets = (MInt32 *)AllocZero(((MInt64)H + 1) * 4);
  MUInt16 *starts = (MUInt16 *)AllocZero((MInt64)H * 2);
  d->xIndex = (MUInt16 *)AllocZero((MInt64)ow * 2);
  d->lineOffset = (MInt32 *)AllocZero(((MInt64)oh + 1) * 4);
  d->lineLength = (MInt16 *)AllocZero((MInt64)oh * 2);
  d->startX = rle ? (MUInt16 *)AllocZero((MInt64)oh * 2) : nullptr;
  MRESULT rc = 0;
  if (!offsets || !starts || !d->xIndex || !d->lineOffset || !d->lineLength || (rle && !d->startX))
    rc = 4;
  if (!rc) rc = d->buildOffsets(d, offsets, starts);
  if (!rc) {
    for (MInt32 i = 0; i < ow; ++i) d->xIndex[i] = (MUInt16)PickIndex(i, d->scale, W);
    for (MInt32 j = 0; j < oh; ++j) {
      const MInt32 k = PickIndex(j, d->scale, H);
      d->lineOffset[j] = offsets[k];
      // Lines without data, or whose successor has none, prefetch nothing; the reader still
      // pulls bytes through the buffer on demand.
      MInt64 len = (MInt64)offsets[k + 1] - offsets[k];
      if (offsets[k] == 0 || len < 0) len = 0;
      // lineLength is a signed 16-bit field, so a 180000-byte line is recorded as 32767.
      if (len > 0x7FFF) len = 0x7FFF;
      d->lineLength[j] = (MInt16)len;
      if (rle) d->startX[j] = starts[k];
    }
    // Output runs from the bottom row up, so a top-down file has its picked lines reversed. The
    // parallel tables must be swapped together, or a line would be read with another line's length
    // or start position.
    if (d->topDown && oh >= 2) {
      for (MInt32 j = 0, e = oh - 1; j < e; ++j, --e) {
        MInt32 to = d->lineOffset[j];
        d->lineOffset[j] = d->lineOffset[e];
        d->lineOffset[e] = to;
        MInt16 tl = d->lineLength[j];
        d->lineLength[j] = d->lineLength[e];
        d->lineLength[e] = tl;
        if (rle) {
          MUInt16 ts = d->startX[j];
          d->startX[j] = d->startX[e];
          d->startX[e] = ts;
        }
      }
    }
  }
  MMemFree(nullptr, offsets);
  MMemFree(nullptr, starts);
  if (rc) FreeTables(d);
  return rc;
}

// Delivers the next lines in sequence; there is no way to go back. The first call fixes size and
// line order by building the tables. The buffer must hold count * outStride bytes after clamping,
// and firstLine may be null.
MRESULT BMP_DecodeScanLines(BmpDecoder *d, MByte *buffer, MInt32 count, MInt32 *firstLine,
                            MInt32 *linesDone) {
  if (!d || !buffer || !linesDone) return 2;
  if (!d->readLines) {
    *linesDone = 0;
    return 3;  // a compression this decoder has no reader for
  }
  if (count < 0) count = 0;
  // With 3 lines in total and 2 delivered, a request for 10 becomes 1. Once all are delivered,
  // calls succeed with 0 lines.
  if (count > d->outHeight - d->linesDone) count = d->outHeight - d->linesDone;
  *linesDone = count;
  if (!d->lineOffset) {
    d->outStride = (MInt32)BmpStride(d->outWidth, d->info.biBitCount);
    const MRESULT rc = BuildTables(d);
    if (rc) {
      *linesDone = 0;
      return rc;
    }
  }
  // Run-length data can skip pixels and whole lines; those come out as 0 because of this clearing.
  // Only the clamped number of lines is touched.
  if (count > 0) MMemSet(buffer, 0, (MDWord)((MInt64)count * d->outStride));
  const MRESULT rc = count > 0 ? d->readLines(d, buffer, count) : 0;
  if (firstLine) *firstLine = d->linesDone;
  d->linesDone += count;
  return rc;
}

MRESULT BMP_DecodeGetBmpType(BmpDecoder *d, MInt32 *type) {
  if (!d || !type) return 2;
  *type = d->isWindows ? 0 : 1;
  return 0;
}

MRESULT BMP_DecodeGetMask(BmpDecoder *d, MUInt32 *masks) {
  if (!d || !masks) return 2;
  if (d->info.biCompression != BMP_COMPRESSION_BITFIELDS) return 5;
  memcpy(masks, d->masks, sizeof(d->masks));
  return 0;
}

// Reports the output size, which may be smaller than the file's, and a positive height. The other
// fields stay as parsed, so biSizeImage still refers to the file.
MRESULT BMP_DecodeGetInfoHeader(BmpDecoder *d, BmpInfoHeader *header) {
  if (!d || !header) return 2;
  *header = d->info;
  header->biWidth = d->outWidth;
  header->biHeight = d->outHeight;
  return 0;
}

// Call with a null buffer to learn the size in bytes, then again with room for it.
MRESULT BMP_DecodeGetColorTab(BmpDecoder *d, MByte *buffer, MInt32 *size) {
  if (!d || !size) return 2;
  const MInt32 count = (MInt32)d->info.biClrUsed;
  *size = d->colorTab ? count * 4 : 0;
  if (d->colorTab && count > 0 && buffer) {
    memcpy(buffer, d->colorTab, (size_t)count * 4);
    // The exchange is done on the caller's copy, so the stored table keeps the file's order and
    // repeated calls agree.
    if (d->rgbInvert) BmpInvertColorTable(buffer, count);
  }
  return 0;
}

// Works without a decoder by seeking to absolute position 14, past the file header, whose magic is
// not checked. The stream position is left moved, so a caller must seek back before
// BMP_DecodeInit.
MRESULT BMP_GetFileInfo(MStream stream, BmpInfoHeader *header) {
  if (!stream || !header) return 2;
  memset(header, 0, sizeof(*header));
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 14) != 0) return QV_CODEC_ERR_SEEK;
  MUInt32 hsize = 0;
  if (ReadDWordFromBmpStream(stream, &hsize) != 4) return QV_CODEC_ERR_READ;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 14) != 0) return QV_CODEC_ERR_SEEK;
  if (hsize == 40 || hsize == 56 || hsize == 108 || hsize == 124) {
    if (ReadBmpInfoHeader(stream, header) != 40) return QV_CODEC_ERR_READ;
    if (header->biHeight < 0)
      header->biHeight = header->biHeight == (MInt32)0x80000000 ? 0x7FFFFFFF : -header->biHeight;
    return 0;
  }
  MUInt16 w = 0, h = 0, planes = 0, bits = 0;
  if (ReadDWordFromBmpStream(stream, &hsize) != 4 || ReadWordFromBmpStream(stream, &w) != 2 ||
      ReadWordFromBmpStream(stream, &h) != 2 || ReadWordFromBmpStream(stream, &planes) != 2 ||
      ReadWordFromBmpStream(stream, &bits) != 2)
    return QV_CODEC_ERR_READ;
  header->biSize = hsize;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = planes;
  header->biBitCount = bits;
  header->biCompression = 0;
  const MInt64 image = BmpStride(w, bits) * h;
  // The 64-bit product is capped so that it does not wrap in the 32-bit field.
  header->biSizeImage = (MUInt32)(image > 0xFFFFFFFFll ? 0xFFFFFFFFll : image);
  return 0;
}

// Each output pointer may be null when that value is not wanted; on failure none of them is
// written.
MRESULT BMP_GetInfoFromFile(MStream stream, MInt32 *width, MInt32 *height, MInt32 *bitCount) {
  BmpInfoHeader h;
  const MRESULT rc = BMP_GetFileInfo(stream, &h);
  if (rc) return rc;
  if (width) *width = h.biWidth;
  if (height) *height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (bitCount) *bitCount = h.biBitCount;
  return 0;
}
