// BMP line readers: offset-table builders, plain and run-length line decoding, nearest-neighbour
// line picking, red/blue swapping and the buffered byte reader over the platform stream.
#include <string.h>

#include "codecs/bmp/bmp_internal.h"
#include "codecs/common/codec_io.h"
#include "qvui/qvmem.h"

// ---------------------------------------------------------------------------------------------
// Buffered reading. The stream position always equals bufFileOffset + validCount.

MInt32 CheckBufSize(BmpDecoder *d, MInt32 n) {
  if (d->validCount - d->readPos >= n) return 1;
  if (n < 0 || n > BMP_READ_BUFFER_SIZE) return 0;
  const MInt32 unread = d->validCount - d->readPos;
  if (unread > 0 && d->readPos > 0) memmove(d->readBuf, d->readBuf + d->readPos, (size_t)unread);
  d->bufFileOffset += d->readPos;
  MInt32 got = MStreamRead(d->stream, d->readBuf + unread, BMP_READ_BUFFER_SIZE - unread);
  if (got < 0) got = 0;
  d->readPos = 0;
  d->validCount = unread + got;
  return d->validCount >= n ? 1 : 0;
}

MInt32 ReadToBuf(BmpDecoder *d, MInt32 n) {
  if (n < 0) n = 0;
  if (n > BMP_READ_BUFFER_SIZE) n = BMP_READ_BUFFER_SIZE;
  d->bufFileOffset += d->validCount;
  MInt32 got = n > 0 ? MStreamRead(d->stream, d->readBuf, n) : 0;
  if (got < 0) got = 0;
  d->validCount = got;
  d->readPos = 0;
  return got == n ? 1 : 0;
}

// Seeks to an absolute file offset and empties the read buffer.
static MInt32 SeekReset(BmpDecoder *d, MInt32 offset) {
  d->validCount = 0;
  d->readPos = 0;
  d->bufFileOffset = offset;
  return MStreamSeek(d->stream, MSTREAM_SEEK_BEGIN, offset) == 0 ? 1 : 0;
}

static inline MInt32 CurFileOffset(const BmpDecoder *d) {
  return d->bufFileOffset + d->readPos;
}

// ---------------------------------------------------------------------------------------------
// Offset tables. Entry i: file offset of source line i in file order; 0 = no data; entry H the
// end of the data. Run-length walks never write past entry H - 1: escapes that would move past
// the last line end the walk.

MRESULT Create_RGB_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts) {
  (void)starts;
  const MInt32 h = d->info.biHeight;
  MInt64 off = d->pixelOffset;
  for (MInt32 i = 0; i <= h; ++i, off += d->srcStride) offsets[i] = (MInt32)off;
  return 0;
}

static inline MUInt16 StartPos(MInt32 x) {
  return (MUInt16)(x > 0xFFFF ? 0xFFFF : x);
}

// Shared walk of RLE8 (positions in bytes) and RLE4 (positions in pixels, two to a byte).
static MRESULT BuildRleOffsets(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts, bool rle4) {
  const MInt32 h = d->info.biHeight;
  const MInt32 limit = rle4 ? d->srcStride * 2 : d->srcStride;
  offsets[0] = d->pixelOffset;
  if (!SeekReset(d, d->pixelOffset)) return QV_CODEC_ERR_SEEK;
  MInt32 cur = 0;
  MInt32 x = 0;
  MRESULT rc = 0;
  for (;;) {
    if (!CheckBufSize(d, 1)) break;
    if (!CheckBufSize(d, 2)) {
      rc = 3;
      break;
    }
    const MInt32 c = d->readBuf[d->readPos];
    const MInt32 v = d->readBuf[d->readPos + 1];
    d->readPos += 2;
    if (c > 0) {
      x = x + c > limit ? limit : x + c;
      continue;
    }
    if (v == 0) {  // end of line
      if (cur + 1 >= h) break;
      offsets[++cur] = CurFileOffset(d);
      x = 0;
    } else if (v == 1) {  // end of bitmap
      break;
    } else if (v == 2) {  // delta
      if (!CheckBufSize(d, 2)) {
        rc = 3;
        break;
      }
      const MInt32 right = d->readBuf[d->readPos];
      const MInt32 down = d->readBuf[d->readPos + 1];
      d->readPos += 2;
      x = x + right > limit ? limit : x + right;
      if (down > 0) {
        if (cur + down >= h) break;
        cur += down;
        offsets[cur] = CurFileOffset(d);
        starts[cur] = StartPos(x);
      }
    } else {  // absolute run of v pixels
      const MInt32 bytes = rle4 ? (v + 1) / 2 : v;
      if (!CheckBufSize(d, bytes)) {
        rc = 3;
        break;
      }
      d->readPos += bytes;
      if ((bytes & 1) && CheckBufSize(d, 1)) d->readPos++;
      x = x + v > limit ? limit : x + v;
    }
  }
  const MInt32 back = d->bufFileOffset;
  if (!SeekReset(d, back) && rc == 0) rc = QV_CODEC_ERR_SEEK;
  offsets[h] = (MInt32)(d->fileSize > 0x7FFFFFFFu ? 0x7FFFFFFF : d->fileSize);
  return rc;
}

MRESULT Create_RLE8_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts) {
  return BuildRleOffsets(d, offsets, starts, false);
}

MRESULT Create_RLE4_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts) {
  return BuildRleOffsets(d, offsets, starts, true);
}

// ---------------------------------------------------------------------------------------------
// Picking and pixel fix-ups.

template <int N>
static inline void PickBytes(const MByte *src, MByte *out, const MUInt16 *idx, MInt32 w) {
  for (MInt32 i = 0; i < w; ++i) {
    const MByte *s = src + (size_t)idx[i] * N;
    for (int k = 0; k < N; ++k) out[k] = s[k];
    out += N;
  }
}

void ResampleLine(BmpDecoder *d, MByte *out) {
  const MByte *src = d->lineBuf;
  const MInt32 w = d->outWidth;
  const MUInt16 *idx = d->xIndex;
  if (w == d->info.biWidth) {
    memcpy(out, src, (size_t)d->srcStride);
    return;
  }
  switch (d->info.biBitCount) {
    case 1:
      for (MInt32 i = 0; i < w; ++i) {
        const MUInt32 s = idx[i];
        if ((src[s >> 3] >> (7 - (s & 7))) & 1) out[i >> 3] |= (MByte)(0x80u >> (i & 7));
      }
      break;
    case 4:
      for (MInt32 i = 0; i < w; ++i) {
        const MUInt32 s = idx[i];
        const MUInt32 nib = (s & 1) ? (src[s >> 1] & 0x0Fu) : (MUInt32)(src[s >> 1] >> 4);
        out[i >> 1] |= (MByte)((i & 1) ? nib : nib << 4);
      }
      break;
    case 8:
      for (MInt32 i = 0; i < w; ++i) out[i] = src[idx[i]];
      break;
    case 16:
      PickBytes<2>(src, out, idx, w);
      break;
    case 24:
      PickBytes<3>(src, out, idx, w);
      break;
    case 32:
      PickBytes<4>(src, out, idx, w);
      break;
    default:
      break;
  }
}

// Palette files whose table holds fewer entries than the bit count can address: indices past
// the table are clamped to its last entry, so no consumer reads past the colour table.
static void ClampIndices(const BmpDecoder *d, MByte *line) {
  const MUInt32 top = (MUInt32)d->clampIndex - 1;  // highest valid index
  const MInt32 w = d->outWidth;
  switch (d->info.biBitCount) {
    case 1:  // only a one-entry table can be short: every index becomes 0
      memset(line, 0, (size_t)((w + 7) / 8));
      break;
    case 4:
      for (MInt32 i = 0; i < (w + 1) / 2; ++i) {
        MUInt32 hi = line[i] >> 4, lo = line[i] & 0x0Fu;
        if (hi > top) hi = top;
        if (lo > top) lo = top;
        line[i] = (MByte)((hi << 4) | lo);
      }
      break;
    case 8:
      for (MInt32 i = 0; i < w; ++i)
        if (line[i] > top) line[i] = (MByte)top;
      break;
    default:
      break;
  }
}

void InvertRgbOrder(MByte *line, MInt32 pixels, MInt32 bitCount, const MUInt32 *masks) {
  switch (bitCount) {
    case 24:
      for (MInt32 i = 0; i < pixels; ++i, line += 3) {
        const MByte t = line[0];
        line[0] = line[2];
        line[2] = t;
      }
      break;
    case 32:
      for (MInt32 i = 0; i < pixels; ++i, line += 4) {
        const MByte t = line[0];
        line[0] = line[2];
        line[2] = t;
      }
      break;
    case 16: {
      const bool is565 = masks && (masks[0] | masks[1] | masks[2]) != 0;
      for (MInt32 i = 0; i < pixels; ++i, line += 2) {
        MUInt32 p = QvLoadLE16(line);
        if (is565)
          p = (p & 0x07E0u) | ((p >> 11) & 0x1Fu) | ((p & 0x1Fu) << 11);
        else
          p = (p & 0x83E0u) | ((p >> 10) & 0x1Fu) | ((p & 0x1Fu) << 10);
        QvStoreLE16(line, p);
      }
      break;
    }
    default:
      break;
  }
}

void BmpInvertColorTable(MByte *table, MInt32 count) {
  for (MInt32 i = 0; i < count; ++i, table += 4) {
    const MByte t = table[0];
    table[0] = table[2];
    table[2] = t;
  }
}

static inline void FinishLine(BmpDecoder *d, MByte *out) {
  if (d->clampIndex) ClampIndices(d, out);
  if (d->rgbInvert) InvertRgbOrder(out, d->outWidth, d->info.biBitCount, d->masks);
}

// ---------------------------------------------------------------------------------------------
// Line readers: `count` output lines from output line linesDone on, one output stride apart.

MRESULT ReadLines_Direct(BmpDecoder *d, MByte *buffer, MInt32 count) {
  const bool sameWidth = d->outWidth == d->info.biWidth;
  for (MInt32 j = 0; j < count; ++j) {
    MByte *out = buffer + (size_t)j * (size_t)d->outStride;
    const MInt32 line = d->linesDone + j;
    if (MStreamSeek(d->stream, MSTREAM_SEEK_BEGIN, d->lineOffset[line]) != 0)
      return QV_CODEC_ERR_SEEK;
    // At full width the source line is the output line: read it in place.
    MByte *dst = sameWidth ? out : d->lineBuf;
    const MInt32 got = MStreamRead(d->stream, dst, d->srcStride);
    if (got != d->srcStride) {
      if (sameWidth) memset(out, 0, (size_t)d->outStride);
      return QV_CODEC_ERR_READ;
    }
    if (!sameWidth) ResampleLine(d, out);
    FinishLine(d, out);
  }
  return 0;
}

// Positions the buffered reader at an encoded line and prefetches its encoded length.
static MRESULT StartRleLine(BmpDecoder *d, MInt32 line) {
  if (!SeekReset(d, d->lineOffset[line])) return QV_CODEC_ERR_SEEK;
  ReadToBuf(d, d->lineLength[line]);
  return 0;
}

// The two RLE depths differ only in what a position is (a byte or a nibble) and how runs and
// literals are stored; the escape walk is shared.
struct Rle8 {
  static MInt32 Positions(MInt32 stride) { return stride; }
  static MInt32 LiteralBytes(MInt32 v) { return v; }
  static void Run(MByte *lb, MInt32 x, MInt32 n, MInt32 v) { memset(lb + x, v, (size_t)n); }
  static void Literal(MByte *lb, MInt32 x, MInt32 n, const MByte *src) {
    memcpy(lb + x, src, (size_t)n);
  }
};

static inline void PutNibble(MByte *lb, MInt32 x, MUInt32 nib) {
  lb[x >> 1] |= (MByte)((x & 1) ? nib : nib << 4);
}

struct Rle4 {
  static MInt32 Positions(MInt32 stride) { return stride * 2; }
  static MInt32 LiteralBytes(MInt32 v) { return (v + 1) / 2; }
  static void Run(MByte *lb, MInt32 x, MInt32 n, MInt32 v) {
    const MUInt32 hi = (MUInt32)v >> 4, lo = (MUInt32)v & 0x0Fu;
    for (MInt32 k = 0; k < n; ++k) PutNibble(lb, x + k, (k & 1) ? lo : hi);
  }
  static void Literal(MByte *lb, MInt32 x, MInt32 n, const MByte *src) {
    for (MInt32 k = 0; k < n; ++k) {
      const MUInt32 b = src[k >> 1];
      PutNibble(lb, x + k, (k & 1) ? (b & 0x0Fu) : (b >> 4));
    }
  }
};

template <typename Depth>
static MRESULT ReadLinesRle(BmpDecoder *d, MByte *buffer, MInt32 count) {
  const MInt32 S = d->srcStride;
  const MInt32 P = Depth::Positions(S);  // positions in a source line
  MByte *lb = d->lineBuf;
  for (MInt32 j = 0; j < count; ++j) {
    MByte *out = buffer + (size_t)j * (size_t)d->outStride;
    const MInt32 line = d->linesDone + j;
    if (d->lineOffset[line] == 0) continue;
    memset(lb, 0, (size_t)S);
    MRESULT rc = StartRleLine(d, line);
    if (rc) return rc;
    MInt32 x = d->startX[line] > P ? P : d->startX[line];
    for (;;) {
      if (!CheckBufSize(d, 2)) {
        rc = 3;
        break;
      }
      const MByte *p = d->readBuf + d->readPos;
      const MInt32 c = p[0], v = p[1];
      d->readPos += 2;
      if (c > 0) {
        const MInt32 n = x + c > P ? P - x : c;
        if (n > 0) Depth::Run(lb, x, n, v);
        x = x + c > P ? P : x + c;
        continue;
      }
      if (v == 0 || v == 1) break;
      if (v == 2) {
        if (!CheckBufSize(d, 2)) {
          rc = 3;
          break;
        }
        const MInt32 right = d->readBuf[d->readPos], down = d->readBuf[d->readPos + 1];
        d->readPos += 2;
        if (down > 0) break;
        x = x + right > P ? P : x + right;
        continue;
      }
      const MInt32 bytes = Depth::LiteralBytes(v);
      if (!CheckBufSize(d, bytes)) {
        rc = 3;
        break;
      }
      const MInt32 n = x + v > P ? P - x : v;
      if (n > 0) Depth::Literal(lb, x, n, d->readBuf + d->readPos);
      d->readPos += bytes;
      if ((bytes & 1) && CheckBufSize(d, 1)) d->readPos++;
      x = x + v > P ? P : x + v;
    }
    ResampleLine(d, out);
    FinishLine(d, out);
    if (rc) return rc;
  }
  return 0;
}

MRESULT ReadLines_Rle8(BmpDecoder *d, MByte *buffer, MInt32 count) {
  return ReadLinesRle<Rle8>(d, buffer, count);
}

MRESULT ReadLines_Rle4(BmpDecoder *d, MByte *buffer, MInt32 count) {
  return ReadLinesRle<Rle4>(d, buffer, count);
}
