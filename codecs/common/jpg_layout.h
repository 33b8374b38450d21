// The JPEG pixel layouts (JpgLayout 0 to 22) as both the encoder and the decoder read them: the
// layer kind and sampling of each layout, the sample steps of its components within a line, the
// edge-block classification and the RGB conversion mode by sampling.
#ifndef QVUI_CODECS_COMMON_JPG_LAYOUT_H
#define QVUI_CODECS_COMMON_JPG_LAYOUT_H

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

#endif
