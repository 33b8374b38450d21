// Constant tables of the JPEG encoder: pixel layouts, standard quantisation and Huffman tables,
// the reduced AC tables, the forward-transform scale factors and the colour conversion table.
#ifndef QVUI_CODECS_JPEGENC_JPGENC_TABLES_H
#define QVUI_CODECS_JPEGENC_JPGENC_TABLES_H

#include "qvui/qvtypes.h"

// Number of pixel layouts (JpgLayout 0 to 22).
#define JPG_LAYOUT_COUNT 23

// Layer kinds of a layout.
#define JPG_LAYER_STREAM 0  // re-encoding of a decoder's entropy data
#define JPG_LAYER_COEF 1    // quantised coefficient blocks
#define JPG_LAYER_YCC 2     // Y, Cb, Cr samples
#define JPG_LAYER_RGB 3     // R, G, B samples
#define JPG_LAYER_NONE4 4   // no encoding path
#define JPG_LAYER_NONE5 5   // no encoding path

// Sampling modes.
#define JPG_SAMPLING_420 0
#define JPG_SAMPLING_H2V1 1
#define JPG_SAMPLING_H1V2 2
#define JPG_SAMPLING_444 3
#define JPG_SAMPLING_GREY 4
#define JPG_SAMPLING_OTHER 5
#define JPG_SAMPLING_NONE 6  // the layout does not fix the sampling

extern const MByte jpg_layer_tbl[JPG_LAYOUT_COUNT];
extern const MByte jpg_yuv_tbl[JPG_LAYOUT_COUNT];
// Sample steps of Y, Cb and Cr within a line, indexed by layout * 3 + component.
extern const MByte jpg_yccrun_tbl[JPG_LAYOUT_COUNT * 3];
// Edge-block classification: horizontal (0, 1, 2) + vertical (0, 3, 6).
extern const MByte jpg_mcumode_tbl[9];
// RGB conversion mode by sampling 0 to 4.
extern const MByte jpg_yccsubsample_tbl[5];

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

#endif
