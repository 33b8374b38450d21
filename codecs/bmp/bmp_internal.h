// The BMP decoder handle and the line readers shared by bmp_decoder.cpp and bmp_lines.cpp.
#ifndef QVUI_CODECS_BMP_BMP_INTERNAL_H
#define QVUI_CODECS_BMP_BMP_INTERNAL_H

#include "codecs/bmp/bmp_decoder.h"

#define BMP_READ_BUFFER_SIZE 10240

typedef MRESULT (*BmpLineReader)(BmpDecoder *d, MByte *buffer, MInt32 count);
typedef MRESULT (*BmpOffsetBuilder)(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts);

struct _tag_BmpDecoder {
  MStream stream;
  MByte *readBuf;
  MInt32 validCount;
  MInt32 readPos;
  MUInt16 magic;
  MUInt32 fileSize;
  MUInt16 reserved1;
  MUInt16 reserved2;
  MUInt32 dataOffset;
  BmpInfoHeader info;  // height kept as its absolute value
  MByte *colorTab;     // info.biClrUsed entries of 4 bytes
  MUInt32 masks[3];
  MInt32 isWindows;
  MInt32 linesDone;
  MInt32 topDown;
  MInt32 pixelOffset;
  MInt32 outWidth;
  MInt32 outHeight;
  MDouble scale;
  MUInt16 *xIndex;     // per output pixel: source pixel
  MInt32 *lineOffset;  // per output line: file offset of the source line, 0 = no data
  MUInt16 *startX;     // per output line (RLE only): position where a delta entered the line
  MInt16 *lineLength;  // per output line: encoded bytes to prefetch (0 = none)
  MByte *lineBuf;      // one source line
  MInt32 rgbInvert;
  BmpLineReader readLines;
  BmpOffsetBuilder buildOffsets;
  // Derived at Init.
  MInt32 srcStride;      // bytes of one source line
  MInt32 outStride;      // bytes of one output line (fixed at the first scan-line call)
  MInt32 bufFileOffset;  // file offset of readBuf[0]
  MInt32 clampIndex;     // palette files with fewer colours than indices: highest valid index + 1
};

MRESULT Create_RGB_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts);
MRESULT Create_RLE8_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts);
MRESULT Create_RLE4_OffsetTable(BmpDecoder *d, MInt32 *offsets, MUInt16 *starts);
MRESULT ReadLines_Direct(BmpDecoder *d, MByte *buffer, MInt32 count);
MRESULT ReadLines_Rle8(BmpDecoder *d, MByte *buffer, MInt32 count);
MRESULT ReadLines_Rle4(BmpDecoder *d, MByte *buffer, MInt32 count);
void ResampleLine(BmpDecoder *d, MByte *out);
void InvertRgbOrder(MByte *line, MInt32 pixels, MInt32 bitCount, const MUInt32 *masks);
void BmpInvertColorTable(MByte *table, MInt32 count);
MInt32 CheckBufSize(BmpDecoder *d, MInt32 n);
MInt32 ReadToBuf(BmpDecoder *d, MInt32 n);

// Stride of a line of `pixels` pixels at `bitCount` bits, padded to 32 bits.
static inline MInt64 BmpStride(MInt64 pixels, MInt32 bitCount) {
  return ((pixels * bitCount + 31) / 32) * 4;
}

#endif
