// BMP decoder core: reads Windows and OS/2 bitmaps from a platform stream and hands out lines
// in the file's own pixel format, optionally shrunk by nearest-neighbour picking. Used by the
// imaging framework's BMP decoder component; not exported.
#ifndef QVUI_CODECS_BMP_BMP_DECODER_H
#define QVUI_CODECS_BMP_BMP_DECODER_H

#include "codecs/common/bmp_info.h"
#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"

typedef struct _tag_BmpDecoder BmpDecoder;

MRESULT BMP_DecodeInit(MStream stream, BmpDecoder **decoder);
MRESULT BMP_DecodeUninit(BmpDecoder *decoder);
MRESULT BMP_DecodeSetInvertion(BmpDecoder *decoder, MInt32 flag);
MRESULT BMP_DecodeSetRGBInvert(BmpDecoder *decoder);
MRESULT BMP_DecodeSetDimension(BmpDecoder *decoder, MInt32 *width, MInt32 *height);
MRESULT BMP_DecodeScanLines(BmpDecoder *decoder, MByte *buffer, MInt32 count, MInt32 *firstLine,
                            MInt32 *linesDone);
MRESULT BMP_DecodeGetBmpType(BmpDecoder *decoder, MInt32 *type);
MRESULT BMP_DecodeGetMask(BmpDecoder *decoder, MUInt32 *masks);
MRESULT BMP_DecodeGetInfoHeader(BmpDecoder *decoder, BmpInfoHeader *header);
MRESULT BMP_DecodeGetColorTab(BmpDecoder *decoder, MByte *buffer, MInt32 *size);
MRESULT BMP_GetFileInfo(MStream stream, BmpInfoHeader *header);
MRESULT BMP_GetInfoFromFile(MStream stream, MInt32 *width, MInt32 *height, MInt32 *bitCount);

#endif
