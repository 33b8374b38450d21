// PNG decoder core over libpng 1.6. libpng errors unwind with longjmp to the decoder's own jump
// buffer; every entry point that reaches libpng sets it first and returns 1 when it is taken.
// No C++ object with a destructor lives in a setjmp scope.
#include "codecs/png/png_decoder.h"

#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "codecs/common/codec_io.h"
#include "platform/qv_saturate.h"
#include "qvui/qvmem.h"

#define PNG_CHUNK_LIMIT (8u << 20)
// No single libpng allocation is larger than this: rows of the widest image libpng accepts by
// default fit easily, while a corrupt length field cannot ask for gigabytes.
#define PNG_ALLOC_LIMIT (64u << 20)

struct _tag_PngDecoder {
  png_structp png;
  png_infop info;
  MStream stream;
  MInt32 xPpu;
  MInt32 yPpu;
  MDouble scale;
  MInt32 outRow;  // output rows delivered in the current pass (shrinking path)
  MInt32 rowBufSize;
  MByte *rowBuf;     // one decoded image row (shrinking path)
  MInt32 *colTable;  // per output column: image column
  MInt32 *rowTable;  // per output row: image row
  MInt32 rgbInvert;
  MInt32 passCount;
  MInt32 bgrSet;
  MInt32 outWidth;
  MInt32 outHeight;
  // Image facts and bookkeeping.
  MInt32 width, height, bitDepth, colorType, interlaced, pixelDepth;
  MInt32 heldRow;   // image row (within its pass) held in rowBuf, -1 for none
  MInt64 rowsLeft;  // rows libpng still has to deliver over all passes
  jmp_buf jump;
};

extern "C" {
static void PngError(png_structp png, png_const_charp) {
  PngDecoder *d = (PngDecoder *)png_get_error_ptr(png);
  longjmp(d->jump, 1);
}
static void PngWarning(png_structp, png_const_charp) {}
static png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  if (size == 0 || size > PNG_ALLOC_LIMIT) return nullptr;
  return MMemAlloc(nullptr, (MDWord)size);
}
static void PngFree(png_structp, png_voidp p) {
  MMemFree(nullptr, p);
}
static void PngRead(png_structp png, png_bytep data, size_t length) {
  MStream s = (MStream)png_get_io_ptr(png);
  while (length > 0) {
    const MInt32 step = length > 0x40000000 ? 0x40000000 : (MInt32)length;
    const MInt32 got = MStreamRead(s, data, step);
    if (got != step) png_error(png, "read failure");
    data += got;
    length -= (size_t)got;
  }
}
}

static void FreeRecord(PngDecoder *d) {
  MMemFree(nullptr, d->rowBuf);
  MMemFree(nullptr, d->colTable);
  MMemFree(nullptr, d->rowTable);
  MMemFree(nullptr, d);
}

MRESULT PNG_GetInfoFromFile(MStream stream, MInt32 *width, MInt32 *height, MInt32 *bitsPerPixel) {
  if (!stream || !width || !height || !bitsPerPixel) return 2;
  if (MStreamGetSize(stream) < 26) return 3;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0) != 0) return QV_CODEC_ERR_SEEK;
  MByte sig[4];
  if (MStreamRead(stream, sig, 4) != 4 || sig[0] != 0x89 || sig[1] != 'P' || sig[2] != 'N' ||
      sig[3] != 'G')
    return 3;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 16) != 0) return QV_CODEC_ERR_SEEK;
  MByte ihdr[10];
  if (MStreamRead(stream, ihdr, 10) != 10) return QV_CODEC_ERR_READ;
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0) != 0) return QV_CODEC_ERR_SEEK;
  *width = (MInt32)QvLoadBE32(ihdr);
  *height = (MInt32)QvLoadBE32(ihdr + 4);
  const MInt32 depth = ihdr[8] == 16 ? 8 : ihdr[8];
  MInt32 channels = 3;
  switch (ihdr[9]) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  *bitsPerPixel = depth * channels;
  return 0;
}

// Everything of Init that may raise a libpng error.
static MRESULT OpenUnderJump(PngDecoder *d) {
  if (setjmp(d->jump)) return 1;
  png_structp png = d->png;
  png_infop info = d->info;
  png_set_read_fn(png, d->stream, PngRead);
  // A chunk's declared length must not decide how much memory is asked for: ancillary chunks
  // (text, profiles, unknown chunks) are limited to 8 MiB, as libpng's own default build does.
  png_set_chunk_malloc_max(png, PNG_CHUNK_LIMIT);
  // Ancillary chunks this decoder has no use for are skipped unread.
  static const png_byte kIgnored[] = "sPLT\0tEXt\0zTXt\0iTXt\0iCCP\0eXIf\0hIST\0tIME\0sBIT\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnored,
                              (int)(sizeof(kIgnored) - 1) / 5);
  png_set_sig_bytes(png, 4);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, color = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &rx, &ry, &unit)) {
    if (unit == 2) {
      d->xPpu = d->yPpu = 72;
    } else {
      d->xPpu = (MInt32)rx;
      d->yPpu = (MInt32)ry;
    }
  }
  if (depth == 16) png_set_strip_16(png);
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) png_set_sRGB(png, info, intent);
  d->passCount = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d->width = (MInt32)w;
  d->height = (MInt32)h;
  d->bitDepth = depth;
  d->colorType = color;
  d->interlaced = interlace != PNG_INTERLACE_NONE ? 1 : 0;
  d->pixelDepth = png_get_channels(png, info) * png_get_bit_depth(png, info);
  return 0;
}

MRESULT PNG_DecodeInit(MStream stream, PngDecoder **decoder) {
  if (!stream || !decoder) return 2;
  *decoder = nullptr;
  PngDecoder *d = (PngDecoder *)MMemAlloc(nullptr, sizeof(PngDecoder));
  if (!d) return 4;
  MMemSet(d, 0, sizeof(PngDecoder));
  d->stream = stream;
  png_byte sig[4];
  if (MStreamRead(stream, sig, 4) != 4 || png_sig_cmp(sig, 0, 4) != 0) {
    FreeRecord(d);
    return 3;
  }
  d->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, d, PngError, PngWarning, nullptr,
                                    PngMalloc, PngFree);
  if (d->png) d->info = png_create_info_struct(d->png);
  if (!d->png || !d->info) {
    png_destroy_read_struct(d->png ? &d->png : nullptr, nullptr, nullptr);
    FreeRecord(d);
    return 4;
  }
  if (OpenUnderJump(d)) {
    png_destroy_read_struct(&d->png, &d->info, nullptr);
    FreeRecord(d);
    return 1;
  }
  d->outWidth = d->width;
  d->outHeight = d->height;
  d->scale = 1.0;
  d->heldRow = -1;
  d->rowsLeft = (MInt64)d->height * d->passCount;
  *decoder = d;
  return 0;
}

static void FinishUnderJump(PngDecoder *d) {
  if (setjmp(d->jump)) return;
  png_read_end(d->png, nullptr);
}

MRESULT PNG_DecodeUninit(PngDecoder *d) {
  if (!d) return 2;
  FinishUnderJump(d);  // a libpng error while finishing is ignored
  png_destroy_read_struct(&d->png, &d->info, nullptr);
  FreeRecord(d);
  return 0;
}

MRESULT PNG_DecodeSetRGBInvert(PngDecoder *d) {
  if (!d) return 2;
  if (!d->bgrSet) d->rgbInvert = 1;
  return 0;
}

MRESULT PNG_DecodeSetDimension(PngDecoder *d, MInt32 *width, MInt32 *height) {
  if (!d || !width || !height) return 2;
  if (d->bgrSet) {  // the first scan-line call fixed the output size
    *width = d->outWidth;
    *height = d->outHeight;
    return 0;
  }
  const MInt32 W = d->width, H = d->height;
  MInt32 w = *width, h = *height;
  if (w <= 0 || h <= 0) {
    *width = W;
    *height = H;
    return 0;
  }
  if (w > W) w = W;
  if (h > H) h = H;
  const MDouble sx = (MDouble)w / W, sy = (MDouble)h / H;
  const MDouble scale = sx < sy ? sx : sy;
  MInt64 ow = (MInt64)(scale * W + 0.5), oh = (MInt64)(scale * H + 0.5);
  if (ow < 1) ow = 1;
  if (oh < 1) oh = 1;
  if (ow > W) ow = W;
  if (oh > H) oh = H;
  const MInt64 rowBytes = (((MInt64)W * d->pixelDepth + 31) / 32) * 4;
  MInt32 *cols = (MInt32 *)MMemAlloc(nullptr, (MDWord)(ow * 4));
  MInt32 *rows = (MInt32 *)MMemAlloc(nullptr, (MDWord)(oh * 4));
  MByte *buf = rowBytes <= 0x7FFFFFFF ? (MByte *)MMemAlloc(nullptr, (MDWord)rowBytes) : nullptr;
  if (!cols || !rows || !buf) {
    MMemFree(nullptr, cols);
    MMemFree(nullptr, rows);
    MMemFree(nullptr, buf);
    return 4;
  }
  for (MInt64 i = 0; i < ow; ++i) {
    const MInt64 c = (MInt64)(i / scale);
    cols[i] = (MInt32)(c < W ? c : W - 1);
  }
  for (MInt64 i = 0; i < oh; ++i) {
    const MInt64 r = (MInt64)(i / scale);
    rows[i] = (MInt32)(r < H ? r : H - 1);
  }
  MMemSet(buf, 0, (MDWord)rowBytes);
  MMemFree(nullptr, d->colTable);
  MMemFree(nullptr, d->rowTable);
  MMemFree(nullptr, d->rowBuf);
  d->colTable = cols;
  d->rowTable = rows;
  d->rowBuf = buf;
  d->rowBufSize = (MInt32)rowBytes;
  d->scale = scale;
  d->outWidth = (MInt32)ow;
  d->outHeight = (MInt32)oh;
  *width = d->outWidth;
  *height = d->outHeight;
  return 0;
}

// Reads the next image row into `row` (null: decode and drop); keeps the bookkeeping.
static void ReadRow(PngDecoder *d, MByte *row) {
  png_read_row(d->png, row, nullptr);
  --d->rowsLeft;
}

template <int N>
static void PickWide(const PngDecoder *d, MByte *out) {
  const MByte *src = d->rowBuf;
  const MInt32 *cols = d->colTable;
  const MInt32 w = d->outWidth;
  if (!d->interlaced) {  // every byte is written: the caller's line need not be clear
    for (MInt32 i = 0; i < w; ++i, out += N) {
      const MByte *s = src + (size_t)cols[i] * N;
      for (int k = 0; k < N; ++k) out[k] = s[k];
    }
  } else {  // passes build the line up: only this pass's (non-zero) bytes are added
    for (MInt32 i = 0; i < w; ++i, out += N) {
      const MByte *s = src + (size_t)cols[i] * N;
      for (int k = 0; k < N; ++k)
        if (s[k]) out[k] = s[k];
    }
  }
}

static void PickNarrow(const PngDecoder *d, MByte *out, MInt32 bits) {
  const MByte *src = d->rowBuf;
  const MInt32 *cols = d->colTable;
  const MInt32 w = d->outWidth;
  const MInt32 perByte = 8 / bits;
  const MUInt32 mask = (1u << bits) - 1;
  for (MInt32 i = 0; i < w; ++i) {
    const MUInt32 c = (MUInt32)cols[i];
    const MUInt32 v = (src[c / perByte] >> ((perByte - 1 - c % perByte) * bits)) & mask;
    const MUInt32 shift = (MUInt32)((perByte - 1 - i % perByte) * bits);
    MByte &o = out[i / perByte];
    if (!d->interlaced) o = (MByte)(o & ~(mask << shift));
    o = (MByte)(o | (v << shift));
  }
}

// Reads what the next output line needs; *pick asks the caller to pick it from the row buffer
// (outside the setjmp scope).
static MRESULT ScanUnderJump(PngDecoder *d, MByte *buffer, MInt32 *firstLine, MInt32 *linesDone,
                             MInt32 *pick) {
  if (setjmp(d->jump)) return 1;
  if (!d->bgrSet) {
    if (!d->rgbInvert) png_set_bgr(d->png);
    d->bgrSet = 1;
  }
  if (d->rowsLeft <= 0) {  // the image is complete
    *firstLine = d->outHeight;
    *linesDone = 0;
    return 0;
  }
  if (d->scale == 1.0 || !d->rowBuf) {
    *firstLine = (MInt32)png_get_current_row_number(d->png);
    ReadRow(d, buffer);
    *linesDone = 1;
    return 0;
  }
  const MInt32 H = d->height;
  MInt32 rowNo = (MInt32)png_get_current_row_number(d->png);
  if (rowNo == 0) {  // a pass begins
    d->outRow = 0;
    MMemSet(d->rowBuf, 0, (MDWord)d->rowBufSize);
    ReadRow(d, d->rowBuf);
    d->heldRow = 0;
    rowNo = 1;
  }
  if (d->outRow >= d->outHeight) {  // this pass delivered all its lines: on to the next
    for (; rowNo < H && rowNo != 0; ++rowNo) ReadRow(d, nullptr);
    if (d->rowsLeft <= 0) {
      *firstLine = d->outHeight;
      *linesDone = 0;
      return 0;
    }
    MMemSet(d->rowBuf, 0, (MDWord)d->rowBufSize);
    ReadRow(d, d->rowBuf);
    d->heldRow = 0;
    d->outRow = 0;
  }
  const MInt32 want = d->rowTable[d->outRow];
  while (d->heldRow < want && d->rowsLeft > 0) {
    MMemSet(d->rowBuf, 0, (MDWord)d->rowBufSize);
    ReadRow(d, d->rowBuf);
    ++d->heldRow;
  }
  *pick = 1;
  *firstLine = d->outRow;
  ++d->outRow;
  *linesDone = 1;
  return 0;
}

MRESULT PNG_DecodeScanLines(PngDecoder *d, MByte *buffer, MInt32 count, MInt32 *firstLine,
                            MInt32 *linesDone) {
  if (!d || !buffer || !firstLine || !linesDone || count <= 0) return 2;
  MInt32 first = 0, done = 0, pick = 0;
  const MRESULT rc = ScanUnderJump(d, buffer, &first, &done, &pick);
  if (rc == 0 && pick) {
    switch (d->pixelDepth) {
      case 1:
      case 2:
      case 4:
        PickNarrow(d, buffer, d->pixelDepth);
        break;
      case 8:
        PickWide<1>(d, buffer);
        break;
      case 16:
        PickWide<2>(d, buffer);
        break;
      case 24:
        PickWide<3>(d, buffer);
        break;
      case 32:
        PickWide<4>(d, buffer);
        break;
      default:
        break;
    }
  }
  *firstLine = first;
  *linesDone = rc ? 0 : done;
  return rc;
}

MRESULT PNG_DecodeGetInfoHeader(PngDecoder *d, BmpInfoHeader *h) {
  if (!d || !h) return 2;
  memset(h, 0, sizeof(*h));
  const MInt32 w = d->outWidth < 1 ? 1 : d->outWidth;
  const MInt32 ht = d->outHeight < 1 ? 1 : d->outHeight;
  h->biSize = 40;
  h->biWidth = w;
  h->biHeight = ht;
  h->biPlanes = 1;
  h->biBitCount = (MUInt16)d->pixelDepth;
  const MInt64 image = (((MInt64)d->pixelDepth * w + 31) / 32) * 4 * ht;
  h->biSizeImage = (MUInt32)(image > 0xFFFFFFFFll ? 0xFFFFFFFFll : image);
  h->biXPelsPerMeter = d->xPpu;
  h->biYPelsPerMeter = d->yPpu;
  return 0;
}

MRESULT PNG_DecodeGetColorTab(PngDecoder *d, MByte *buffer, MInt32 *size) {
  if (!d || !size) return 2;
  png_colorp pal = nullptr;
  int count = 0;
  if (!png_get_PLTE(d->png, d->info, &pal, &count) || !pal) count = 0;
  *size = count * 4;
  if (!buffer || count == 0) return 0;
  png_bytep alpha = nullptr;
  int nAlpha = 0;
  if (!png_get_tRNS(d->png, d->info, &alpha, &nAlpha, nullptr) || !alpha) nAlpha = 0;
  for (int i = 0; i < count; ++i) {
    MByte *e = buffer + i * 4;
    if (d->rgbInvert) {
      e[0] = pal[i].red, e[1] = pal[i].green, e[2] = pal[i].blue;
    } else {
      e[0] = pal[i].blue, e[1] = pal[i].green, e[2] = pal[i].red;
    }
    e[3] = i < nAlpha ? alpha[i] : 255;
  }
  return 0;
}

MRESULT PNG_DecodeGetPngInfo(PngDecoder *d, PngDecodeInfo *r) {
  if (!d || !r) return 2;
  d->passCount = png_set_interlace_handling(d->png);
  png_colorp pal = nullptr;
  int count = 0;
  if (!png_get_PLTE(d->png, d->info, &pal, &count)) count = 0;
  r->interlaced = d->interlaced;
  r->passCount = d->passCount;
  r->scaledHeight = QvDoubleToInt32(d->height * d->scale + 0.5);
  r->scaledWidth = QvDoubleToInt32(d->width * d->scale + 0.5);
  r->pixelDepth = d->pixelDepth;
  r->bitDepth = d->bitDepth;
  r->paletteEntries = count;
  const size_t rb = png_get_rowbytes(d->png, d->info);
  r->rowBytes = (MInt32)(rb > 0x7FFFFFFF ? 0x7FFFFFFF : rb);
  r->xPixelsPerUnit = d->xPpu;
  r->yPixelsPerUnit = d->yPpu;
  r->hasTransparency = png_get_valid(d->png, d->info, PNG_INFO_tRNS) ? 1 : 0;
  return 0;
}
