// PNG decoder core over libpng: decodes line by line from a platform stream, optionally shrunk
// by nearest-neighbour picking. Used by the imaging framework's PNG decoder component; not
// exported.
#ifndef QVUI_CODECS_PNG_PNG_DECODER_H
#define QVUI_CODECS_PNG_PNG_DECODER_H

#include "codecs/common/bmp_info.h"
#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

typedef struct _tag_PngDecoder PngDecoder;

// What PNG_DecodeGetPngInfo reports, eleven 32-bit fields in this order.
typedef struct _tag_PngDecodeInfo {
  MInt32 interlaced;    // 1 or 0
  MInt32 passCount;     // 1, or 7 for an interlaced image
  MInt32 scaledHeight;  // each the integer part of image size * scale + 0.5
  MInt32 scaledWidth;
  MInt32 pixelDepth;  // bits per decoded pixel (16-bit samples are cut to 8)
  MInt32 bitDepth;
  MInt32 paletteEntries;
  MInt32 rowBytes;
  MInt32 xPixelsPerUnit;
  MInt32 yPixelsPerUnit;
  MInt32 hasTransparency;  // 1 when a tRNS chunk is present
} PngDecodeInfo;

static_assert(sizeof(PngDecodeInfo) == 44, "PngDecodeInfo is eleven 32-bit fields");

MRESULT PNG_GetInfoFromFile(MStream stream, MInt32 *width, MInt32 *height, MInt32 *bitsPerPixel);
MRESULT PNG_DecodeInit(MStream stream, PngDecoder **decoder);
MRESULT PNG_DecodeUninit(PngDecoder *decoder);
MRESULT PNG_DecodeSetRGBInvert(PngDecoder *decoder);
MRESULT PNG_DecodeSetDimension(PngDecoder *decoder, MInt32 *width, MInt32 *height);
// Delivers one output line per call (a count above 1 still delivers one line).
MRESULT PNG_DecodeScanLines(PngDecoder *decoder, MByte *buffer, MInt32 count, MInt32 *firstLine,
                            MInt32 *linesDone);
MRESULT PNG_DecodeGetInfoHeader(PngDecoder *decoder, BmpInfoHeader *header);
MRESULT PNG_DecodeGetColorTab(PngDecoder *decoder, MByte *buffer, MInt32 *size);
MRESULT PNG_DecodeGetPngInfo(PngDecoder *decoder, PngDecodeInfo *info);

#endif
