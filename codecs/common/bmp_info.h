// The Windows bitmap info header with which the BMP and PNG cores describe their output, and the
// little-endian readers of BMP data: at a byte cursor (advancing it) and from a platform stream
// (returning the count of bytes read).
#ifndef QVUI_CODECS_COMMON_BMP_INFO_H
#define QVUI_CODECS_COMMON_BMP_INFO_H

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

// The 40-byte Windows bitmap info header; the BMP and PNG cores describe their output with it.
typedef struct _tag_BmpInfoHeader {
  MUInt32 biSize;
  MInt32 biWidth;
  MInt32 biHeight;
  MUInt16 biPlanes;
  MUInt16 biBitCount;
  MUInt32 biCompression;
  MUInt32 biSizeImage;
  MInt32 biXPelsPerMeter;
  MInt32 biYPelsPerMeter;
  MUInt32 biClrUsed;
  MUInt32 biClrImportant;
} BmpInfoHeader;

static_assert(sizeof(BmpInfoHeader) == 40, "BmpInfoHeader is 40 bytes");

#define BMP_COMPRESSION_RGB 0u
#define BMP_COMPRESSION_RLE8 1u
#define BMP_COMPRESSION_RLE4 2u
#define BMP_COMPRESSION_BITFIELDS 3u

MUInt16 GetWordEx(const MByte **cursor);
MUInt32 GetDWordEx(const MByte **cursor);
// 40, 4 or 2 bytes read from the stream: the count read (0 on a stream error).
MInt32 ReadBmpInfoHeader(MStream stream, BmpInfoHeader *header);
MInt32 ReadDWordFromBmpStream(MStream stream, MUInt32 *value);
MInt32 ReadWordFromBmpStream(MStream stream, MUInt16 *value);
// A byte-swapped copy of an info header (every field reversed); nothing in the system calls it.
void FlipBmpInfoHeader(const BmpInfoHeader *header, BmpInfoHeader *out);

#endif
