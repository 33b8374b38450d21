// Constant tables of the JPEG encoder: standard quantisation and Huffman tables, the reduced AC
// tables, the forward-transform scale factors and the colour conversion table. The pixel layout
// tables, which the decoder reads too, are in codecs/common/jpg_layout.h.
#ifndef QVUI_CODECS_JPEGENC_JPGENC_TABLES_H
#define QVUI_CODECS_JPEGENC_JPGENC_TABLES_H

#include "codecs/common/jpg_layout.h"
#include "qvui/qvtypes.h"

extern const MUInt16 jpg_std_luminance_quant_tbl[64];
extern const MUInt16 jpg_std_chrominance_quant_tbl[64];
extern const MUInt16 jpg_aanscale_tbl[64];
extern const MUInt32 jpg_invquant_tbl[256];

// Huffman tables: 17 bytes (a leading 0 and 16 counts), then the symbols.
extern const MByte jpg_bits_dc_luminance[17];
extern const MByte jpg_val_dc_luminance[12];
extern const MByte jpg_bits_dc_chrominance[17];
extern const MByte jpg_val_dc_chrominance[12];
extern const MByte jpg_bits_ac_luminance[17];
extern const MByte jpg_val_ac_luminance[162];
extern const MByte jpg_bits_ac_chrominance[17];
extern const MByte jpg_val_ac_chrominance[162];
extern const MByte jpg_bits_ac_luminance_clip[17];
extern const MByte jpg_val_ac_luminance_clip[41];
extern const MByte jpg_bits_ac_chrominance_clip[17];
extern const MByte jpg_val_ac_chrominance_clip[41];

// RGB to YCbCr: eight sub-tables of 256 entries with 16 fractional bits.
extern const MInt32 jpg_rgb2ycc_tbl[2048];
// Its Cb and Cr entries for R, G and B (three sub-tables of 256) as one word each: the Cb entry
// plus the Cr entry times 2^32. Every Cb and Cr sum lies in [0, 2^24), so the sum of three words
// holds the Cb sum in its low half and the Cr sum in its high half, exactly.
extern const MUInt64 jpg_rgb2ycc_chroma_tbl[768];

#endif
