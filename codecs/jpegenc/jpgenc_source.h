// Re-encoding of a decoder's image: taking over its geometry and tables, and the MCU path that
// decodes each block with the decoder's block decoder and codes it again.
#ifndef QVUI_CODECS_JPEGENC_JPGENC_SOURCE_H
#define QVUI_CODECS_JPEGENC_JPGENC_SOURCE_H

#include "codecs/jpegenc/jpgenc.h"

// Fills creation parameters from a decoder; 0, 0x8001 or 0x8008.
JpgResult JpgEncParamsFromDecoder(JpgSourceDecoder *decoder, MVoid *stream,
                                  JpgEncoderParams *params);
// Quantisation tables and selectors, Huffman tables (table mode 1) and the restart interval.
JpgResult JpgEncTakeDecoderTables(JpgEncoderRec *enc, JpgSourceDecoder *decoder, MInt32 tableMode);

#endif
