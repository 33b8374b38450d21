/* Colour conversion of decoded lines between old colour IDs (qvcolor.h, QVOLDCOLOR_*): direct
 * line converters for the RGB, palette and grey IDs, driven by a small state that carries the
 * palette and the transparency settings, and a front end that uses them or a post-processor. */
#ifndef QVUI_QVCOLORCONV_H
#define QVUI_QVCOLORCONV_H

#include "qvtypes.h"

/* A pixel description: old colour ID, bits per pixel, three channel masks, two unused words. */
typedef struct _tag_MPixel {
  MUInt32 colorId;
  MUInt32 bitsPerPixel;
  MUInt32 mask[3];
  MUInt32 reserved[2];
} MPixel;

typedef struct _tag_MCCHandle *MCCHandle;          /* the front end */
typedef struct _tag_MdConvertState MdConvertState; /* a direct converter's state */

/* A converter key: source old ID << 16 | destination old ID. */
#define MDCONVERT_KEY(src, dst) ((MUInt32)(src) << 16 | (MUInt32)(dst))

QV_BEGIN_DECLS

/* Front end. Direct line conversion when source and destination differ and both are RGB,
 * palette, grey or 32-bit IDs, or both are 8-bit grey; a post-processor otherwise (the YUV
 * matrix bits replace those of YUV IDs when the flag is set). Rectangles give width (right) and
 * height (bottom). Null when memory runs out or the pair cannot be converted. */
QV_API MCCHandle MCC_Init(MHandle codecContext, MVoid *reserved, const MRECT *dstRect,
                          const MPixel *dstPixel, const MRECT *srcRect, const MPixel *srcPixel,
                          MBool yuvMatrixFlag, MUInt32 yuvMatrixBits);
/* Converts the rectangle; in direct mode the plane pointers address its first pixel. 0; 2 bad
 * arguments; 5 a palette source whose palette was never set; the post-processor's result. */
QV_API MRESULT MCC_Process(MCCHandle handle, MByte **dstPlanes, const MRECT *rect,
                           const MInt32 *dstPitches, MVoid *reserved, MByte **srcPlanes,
                           const MInt32 *srcPitches);
/* As MCC_Process with a 1-bit AND mask per line (a set bit is transparent). Direct mode only:
 * 2 otherwise; 5 when no ICO converter was selected (MCC_SetbTransColorICO). */
QV_API MRESULT MCC_Process_ICO(MCCHandle handle, MByte **dstPlanes, const MRECT *rect,
                               const MInt32 *dstPitches, MVoid *reserved, MByte **srcPlanes,
                               const MInt32 *srcPitches, MByte **maskPlanes,
                               const MInt32 *maskPitches);
/* Post-process mode only (3 in direct mode): MPPAlign(post-processor, b, a). */
QV_API MRESULT MCC_Align(MCCHandle handle, MRECT *a, MRECT *b);
QV_API MVoid MCC_Release(MCCHandle handle);
/* Settings of a direct handle (3 for a post-process handle). */
QV_API MRESULT MCC_SetPalette(MCCHandle handle, const MByte *srcPalette, const MByte *dstPalette);
QV_API MRESULT MCC_SetTransColor(MCCHandle handle, MByte transColor);
QV_API MRESULT MCC_SetbTransColorGif(MCCHandle handle, MBool flag);
QV_API MRESULT MCC_SetdwTransColorGif(MCCHandle handle, MUInt32 index);
QV_API MRESULT MCC_SetbTransColorPng(MCCHandle handle, MBool flag);
QV_API MRESULT MCC_SetbSupportTransparency(MCCHandle handle, MBool flag);
QV_API MRESULT MCC_SetbTransColorICO(MCCHandle handle, MBool flag);
QV_API MRESULT MCC_SetFillMode(MCCHandle handle, MInt32 mode);

/* Planes of an old ID: 1, 3, or 0 for IDs this front end does not know. */
QV_API MInt32 MUtilsGetColorSpacePanes(MUInt32 oldColorId);
/* 0; 2 for a null record; 3 (record zeroed) for an unknown ID. */
QV_API MRESULT MUtilsFormat2MPixel(MUInt32 oldColorId, MPixel *pixel);

/* Converter state. MdInitConvert: 0; 3 no converter for the key; 4 no memory (state null). */
QV_API MRESULT MdInitConvert(MUInt32 key, MdConvertState **state);
QV_API MVoid MdUninitConvert(MdConvertState *state);
/* One line of `count` pixels. 0; 2 null arguments; 5 no palette for a 4- or 8-bit palette
 * source; MdConvertLine_ICO also 5 when no ICO converter was selected. */
QV_API MRESULT MdConvertLine(const MByte *src, MByte *dst, MInt32 count, MdConvertState *state);
QV_API MRESULT MdConvertLine_ICO(const MByte *src, const MByte *mask, MByte *dst, MInt32 count,
                                 MdConvertState *state);
/* Palettes of 4-byte entries blue, green, red, alpha; the source palette takes the transparency
 * settings made before. 0; 2 null state; 4 no memory. */
QV_API MRESULT MdSetPallette(MdConvertState *state, const MByte *srcPalette,
                             const MByte *dstPalette);
/* Mode 1 selects the converter that leaves pixels whose source is zero. 0; 2; 3 none. */
QV_API MRESULT MdSetFillMode(MdConvertState *state, MInt32 mode);
QV_API MVoid MdSetTransColor(MdConvertState *state, MByte transColor);
QV_API MVoid MdSetbTransColorGif(MdConvertState *state, MBool flag);
QV_API MVoid MdSetdwTransColorGif(MdConvertState *state, MUInt32 index);
QV_API MVoid MdSetbTransColorPng(MdConvertState *state, MBool flag);
QV_API MVoid MdSetbSupportTransparency(MdConvertState *state, MBool flag);
QV_API MVoid MdSetbICOTransColor(MdConvertState *state, MBool flag);
QV_API MRESULT MdGetPalette(MdConvertState *state, MByte **palette, MUInt32 *reserved);
/* One line without a palette. 0; 2 null lines; 3 no converter for the pair, or a 4- or 8-bit
 * palette source. */
QV_API MRESULT MdConvertRGB(const MByte *src, MByte *dst, MUInt32 srcColorId, MUInt32 dstColorId,
                            MInt32 count);

QV_END_DECLS

#endif
