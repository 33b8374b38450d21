// Constant tables of the JPEG decoder (also used by the encoder's preview): zig-zag order,
// sign extension, the inverse-transform scale factors per output scale and the coefficient
// limits per scale. The layout tables (jpg_yccrun_tbl, jpg_mcumode_tbl, ...) and the standard
// Huffman and quantisation tables are in codecs/jpegenc/jpgenc_tables.h.
#ifndef QVUI_CODECS_JPEG_JPG_TABLES_H
#define QVUI_CODECS_JPEG_JPG_TABLES_H

#include "qvui/qvtypes.h"

// Zig-zag index to natural (row-major) position, followed by 16 entries of 63 so that a
// position pushed past 63 by a run lands on 63.
extern const MByte jpg_natural_order[80];
// EXTEND: entry s is 1 - 2^s (0 for s = 0).
extern const MInt32 jpg_extend_tbl[16];
// Per scale shift 0 to 3 (8x8, 4x4, 2x2, 1x1 outputs): 64 factors in natural order, 16384 = 1.0.
extern const MInt16 jpg_idct_scale_tbl[4][64];
// Highest zig-zag index whose coefficient the transform of each scale shift uses.
extern const MByte jpg_scalese_tbl[4];
// Sampling mode by Hmax + 3 * Vmax (6 cannot occur).
extern const MByte jpg_yuvsample_tbl[9];

#endif
