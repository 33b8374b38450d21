// The JPEG pixel layout tables.
#include "codecs/common/jpg_layout.h"

// Layer kind by layout.
const MByte jpg_layer_tbl[JPG_LAYOUT_COUNT] = {
    JPG_LAYER_YCC,   JPG_LAYER_YCC,  JPG_LAYER_YCC,    JPG_LAYER_YCC, JPG_LAYER_YCC,
    JPG_LAYER_RGB,   JPG_LAYER_COEF, JPG_LAYER_YCC,    JPG_LAYER_YCC, JPG_LAYER_YCC,
    JPG_LAYER_YCC,   JPG_LAYER_YCC,  JPG_LAYER_YCC,    JPG_LAYER_YCC, JPG_LAYER_YCC,
    JPG_LAYER_YCC,   JPG_LAYER_RGB,  JPG_LAYER_STREAM, JPG_LAYER_YCC, JPG_LAYER_NONE4,
    JPG_LAYER_NONE5, JPG_LAYER_YCC,  JPG_LAYER_YCC};

// Fixed sampling by layout; JPG_SAMPLING_NONE where the creation parameters give it.
const MByte jpg_yuv_tbl[JPG_LAYOUT_COUNT] = {
    JPG_SAMPLING_GREY, JPG_SAMPLING_420,  JPG_SAMPLING_H2V1, JPG_SAMPLING_H1V2,  JPG_SAMPLING_444,
    JPG_SAMPLING_NONE, JPG_SAMPLING_NONE, JPG_SAMPLING_NONE, JPG_SAMPLING_NONE,  JPG_SAMPLING_NONE,
    JPG_SAMPLING_NONE, JPG_SAMPLING_H1V2, JPG_SAMPLING_H1V2, JPG_SAMPLING_H1V2,  JPG_SAMPLING_H1V2,
    JPG_SAMPLING_444,  JPG_SAMPLING_NONE, JPG_SAMPLING_NONE, JPG_SAMPLING_OTHER, JPG_SAMPLING_NONE,
    JPG_SAMPLING_NONE, JPG_SAMPLING_420,  JPG_SAMPLING_420};

const MByte jpg_yccrun_tbl[JPG_LAYOUT_COUNT * 3] = {
    1, 1, 1,  // 0 greyscale
    1, 1, 1,  // 1 planar 4:2:0
    1, 1, 1,  // 2 planar H2V1
    1, 1, 1,  // 3 planar H1V2
    1, 1, 1,  // 4 planar 4:4:4
    1, 1, 1,  // 5 RGB planes
    8, 8, 8,  // 6 coefficients
    2, 4, 4,  // 7 Y0 Cb Y1 Cr
    2, 4, 4,  // 8 Cb Y0 Cr Y1
    2, 4, 4,  // 9 Y0 Cr Y1 Cb
    2, 4, 4,  // 10 Cr Y0 Cb Y1
    2, 2, 2,  // 11 Y C, Cb on even lines
    2, 2, 2,  // 12 Y C, Cr on even lines
    2, 2, 2,  // 13 C Y, Cb on even lines
    2, 2, 2,  // 14 C Y, Cr on even lines
    3, 3, 3,  // 15 Y Cb Cr
    1, 1, 1,  // 16 packed RGB (steps of the converted samples)
    8, 8, 8,  // 17 re-encoding
    1, 1, 1,  // 18 other sampling
    1, 1, 1,  // 19
    1, 1, 1,  // 20
    1, 2, 2,  // 21 Y plane, interleaved chroma
    1, 2, 2,  // 22
};

const MByte jpg_mcumode_tbl[9] = {0, 1, 4, 2, 3, 4, 4, 4, 4};

const MByte jpg_yccsubsample_tbl[5] = {3, 2, 1, 0, 4};
