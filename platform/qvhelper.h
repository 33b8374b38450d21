// Rectangle and bit-mask helpers of the post-processing side. Null rectangles are ignored.
#ifndef QVUI_PLATFORM_QVHELPER_H
#define QVUI_PLATFORM_QVHELPER_H

#include "qvui/qvtypes.h"

// Copies the four fields of src to dst.
MVoid RectCopy(MRECT *dst, const MRECT *src);
// Exchanges the axes: {left, top, right, bottom} becomes {top, left, bottom, right}.
MVoid MSwapRect(MRECT *rect);
// Mirrors rect vertically inside frame (top = frame.top + frame.bottom - old bottom, and so on);
// returns frame.
const MRECT *FlipUpDownRect(const MRECT *frame, MRECT *rect);
// Mirrors rect horizontally inside frame; returns frame.
const MRECT *MFlipLeftRightRect(const MRECT *frame, MRECT *rect);
// The number of set bits of mask.
MInt32 MGetMaskSize(MDWord mask);
// The index of the lowest set bit of mask (0 for 0).
MInt32 MGetMaskPos(MDWord mask);

#endif
