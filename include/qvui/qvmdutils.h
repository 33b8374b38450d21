/* Bitmap utilities of the imaging framework: editing over the post-processor (crop, rotate,
 * flip, resample, convert, fill), the direct merge and the key-colour mask, fit and zoom sizes,
 * raw BMP dumps, and the result lists each operation family maps its codes through.
 *
 * Colours are 0xBBGGRR (red in bits 0-7); opacities are percentages 0 to 100; masks are 8-bit
 * grey bitmaps whose byte m weighs 255 - m; flip flags are bit 0 left-right and bit 1 top-bottom;
 * angles are 0, 90, 180 and 270 degrees (clockwise). "mgr" is the component manager handle. */
#ifndef QVUI_QVMDUTILS_H
#define QVUI_QVMDUTILS_H

#include "qvbitmap.h"
#include "qvmip.h"
#include "qvpostprocess.h"
#include "qvtypes.h"

/* A post-processor owned by a small heap record, destroyed with MdPPWrapperDestroy. */
typedef struct _tag_MdPPWrapper MdPPWrapper;

/* An effect pipeline owned by a heap record: the first field points at the second, which holds
 * the pipeline (or null). Destroyed with MdIPWrapperDestroy. */
typedef struct _tag_MdIPWrapper {
  MIPHandle *self;
  MIPHandle handle;
} MdIPWrapper;

QV_BEGIN_DECLS

/* 0 for 0; the code itself when it is in the list; else the list's first entry. */
QV_API MRESULT MdUtilConvertErrorCode(MRESULT code, const MRESULT *list, MInt32 length);
/* True when the rectangle is non-empty and lies inside width x height. */
QV_API MBool MdUtilIsRectValid(const MRECT *rect, MInt32 width, MInt32 height);
/* Mirrors the rectangle top-bottom inside an area of the given height. */
QV_API MVoid MdUtilFlipUpDownRect(MInt32 height, MRECT *rect);

/* Post-processor wrappers. CreateEx sets param->dwCPUMode to 0 and creates the post-processor;
 * on failure *wrapper is null. CreateEx_Plus first applies the YUV matrix stored as global data
 * (0x92000011 switch, 0x92000010 matrix bits) to YUV and grey descriptions. */
QV_API MRESULT MdPPWrapperCreate(MHandle mgr, MdPPWrapper **wrapper);
QV_API MRESULT MdPPWrapperCreateEx(MHandle mgr, MdPPWrapper **wrapper, const MImageInfo *dst,
                                   const MImageInfo *src, MPPParam *param, MPPHandle *handle);
QV_API MRESULT MdPPWrapperCreateEx_Plus(MHandle mgr, MdPPWrapper **wrapper, const MImageInfo *dst,
                                        const MImageInfo *src, MPPParam *param, MPPHandle *handle);
QV_API MRESULT MdPPWrapperDestroy(MdPPWrapper *wrapper);
QV_API MRESULT MdPPWrapperGetPPAddress(MdPPWrapper *wrapper, MPPHandle **address);
/* Describes one conversion: QVCOLOR_ARGB8888 is seen as QVCOLOR_XRGB8888 and resampled nearest,
 * everything else bilinear; block mode automatic. 2 for heights of different signs or 0. */
QV_API MRESULT MdUtilInitPPPara(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect,
                                const MRECT *dstRect, MPPParam *param, MImageInfo *srcInfo,
                                MImageInfo *dstInfo);

/* The general operation: the source rectangle, turned clockwise by the angle and then mirrored
 * by the flip flags, resampled into the destination rectangle. 2 bad arguments (null, angle,
 * rectangles, pitches), 3 sizes <= 0 or unsupported formats, 4 no memory. */
QV_API MRESULT MdBitmapCropRotFlipResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                           const MRECT *srcRect, const MRECT *dstRect, MInt32 angle,
                                           MInt32 flip);
/* With a non-zero dither value and a 5-6-5 destination, goes through 4:2:0 and dithers. */
QV_API MRESULT MdBitmapCropRotFlipResampleEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                             const MRECT *srcRect, const MRECT *dstRect,
                                             MInt32 angle, MInt32 flip, MInt32 dither);
QV_API MRESULT MdBitmapCropRotFlipResampleEx_Dither(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                                    const MRECT *srcRect, const MRECT *dstRect,
                                                    MInt32 angle, MInt32 flip, MInt32 dither);
QV_API MRESULT MdBitmapFlip(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 flip);
QV_API MRESULT MdBitmapRotate(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 angle);
QV_API MRESULT MdBitmapCrop(MHandle mgr, const MBITMAP *src, MBITMAP *dst, const MRECT *rect);
QV_API MRESULT MdBitmapResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst);
QV_API MRESULT MdBitmapCropResample(MHandle mgr, const MBITMAP *src, MBITMAP *dst,
                                    const MRECT *srcRect, const MRECT *dstRect);
QV_API MRESULT MdBitmapColorConvert(MHandle mgr, const MBITMAP *src, MBITMAP *dst);
QV_API MRESULT MdBitmapResampleEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 dither);
QV_API MRESULT MdBitmapColorConvertEx(MHandle mgr, const MBITMAP *src, MBITMAP *dst, MInt32 dither);

/* One colour through the post-processor's BT.601 YUV or YCbCr matrix. */
QV_API MRESULT MdUtilRGB2YUV(MHandle mgr, MByte red, MByte green, MByte blue, MByte *y, MByte *u,
                             MByte *v);
QV_API MRESULT MdUtilRGB2YUV_YCbCr(MHandle mgr, MByte red, MByte green, MByte blue, MByte *y,
                                   MByte *u, MByte *v);

/* Fills the rectangle (clipped to the bitmap) with the colour at the opacity, through the mask
 * laid over the bitmap's origin when one is given. 5-6-5, 24-bit RGB and 4:2:0 bitmaps. */
QV_API MRESULT MdBitmapFillColor(MHandle mgr, MBITMAP *bitmap, MUInt32 color, const MRECT *rect,
                                 const MBITMAP *mask, MInt32 opacity);

/* Blends an overlay of the destination's format (5-6-5 or 24-bit RGB) at the position, through
 * the mask at its own position when given. Null positions count as (0, 0). */
QV_API MRESULT MdBitmapMergeOld(MHandle mgr, MBITMAP *dst, const MBITMAP *overlay,
                                const MPOINT *position, const MBITMAP *mask,
                                const MPOINT *maskPosition, MInt32 opacity);
/* Lays the overlay (of the destination's format) over the destination with its top-left corner
 * at the position (null: (0, 0)), at the opacity (1..100), through the mask (0x64000000) at its
 * own position, in place through the effects engine. RGB, grey, planar YUV and 0x70000002.
 * 2 null or bad bitmaps; 3 other formats or sizes <= 0; the engine's codes as they are. */
QV_API MRESULT MdBitmapMerge(MHandle mgr, MBITMAP *dst, const MBITMAP *overlay,
                             const MPOINT *position, const MBITMAP *mask,
                             const MPOINT *maskPosition, MInt32 opacity);
/* Create an effect pipeline (MIPCreate, MIPCreateMerge) and its wrapper. 0 with both outputs
 * set; otherwise the pipeline's code and a null wrapper. */
QV_API MRESULT MdIPWrapperCreateEX(MHandle mgr, MdIPWrapper **wrapper, const MImageInfo *src,
                                   const MImageInfo *dst, const MIPEffectList *list,
                                   MIPHandle *handle);
QV_API MRESULT MdIPMergeWrapperCreateEX(MHandle mgr, MdIPWrapper **wrapper, const MImageInfo *src,
                                        const MImageInfo *dst, const MImageInfo *overlay,
                                        const MImageInfo *mask, const MIPEffectList *list,
                                        MIPHandle *handle);
/* Destroys the wrapper's pipeline and the wrapper; null is accepted. 0. */
QV_API MRESULT MdIPWrapperDestroy(MdIPWrapper *wrapper);

/* Fills an 8-bit grey mask from a QVCOLOR_RGB888 image by two key colours: B gives 255, A gives 0,
 * colours between are graded on the first channel (blue, green, red) in which A and B differ. */
QV_API MRESULT MdGetMaskBuffer(const MBITMAP *src, MUInt32 colorA, MUInt32 colorB, MBITMAP *mask);

/* Fit sizes. Ratios in 1/1024 units. A box or size <= 0 changes nothing. */
QV_API MVoid MdUtilsCalcFitinSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                                  MDouble *scale);
QV_API MVoid MdUtilsCalcFitoutSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                                   MDouble *scale);
/* The size to scale an image to and the rectangle of the scaled image to keep (mode 0: fit in;
 * otherwise fit out and crop the box from the centre, or fit in where allowed). 2 for null
 * arguments or sizes <= 0. */
QV_API MRESULT MdUtilsCalcFitin_OutSize(MSIZE *size, MRECT *rect, const MSIZE *box, MInt32 mode,
                                        MBool fitinAllowed);
QV_API MRESULT MdUtilsCalcFitin_OutSizeUpResample(MSIZE *size, MRECT *rect, const MSIZE *box,
                                                  MInt32 mode, MBool fitinAllowed);
/* Each value times the factor, rounded; a zoomed size is at least 1. */
QV_API MVoid MdUtilsCalcZoomSize(MInt32 *width, MInt32 *height, MDouble factor);
QV_API MVoid MdUtilsCalcZoomRegion(MRECT *rect, MDouble factor);

/* Writes a raw pixel buffer (rows as a BMP stores them) as a BMP file. 1 on success, 0 when the
 * file cannot be written or the arguments are bad. */
QV_API MInt32 MdUtilsSaveAsBmp(const MChar *path, const MByte *pixels, MInt32 width, MInt32 height,
                               MInt32 bitsPerPixel);

QV_END_DECLS

#endif
