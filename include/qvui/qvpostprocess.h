/* Post-processing: converts a rectangle of one image into another in one pass (colour format,
 * nearest or bilinear resampling, quarter turns and mirroring). */
#ifndef QVUI_QVPOSTPROCESS_H
#define QVUI_QVPOSTPROCESS_H

#include "qvtypes.h"

/* One side of a conversion: colour ID, size, palette (4-byte entries blue, green, red, unused;
 * one per index value, only read for palette sources). */
typedef struct _tag_MImageInfo {
  MUInt32 colorId;
  MInt32 width;
  MInt32 height;
  MByte *palette;
} MImageInfo;

/* The 68-byte parameter block, copied at creation. */
typedef struct _tag_MPPParam {
  MInt32 dwResampleMode; /* 2 bilinear, anything else nearest */
  MInt32 dwFlags;        /* bit 0 swap axes, bit 1 mirror left-right, bit 2 mirror top-bottom */
  MInt32 dwCPUMode;      /* 4: strips of 64 lines when the axes are swapped */
  MInt32 dwBlockMode;    /* 1 per pixel, 2 blocks of 2x2, 3 blocks of 4x4, 4, 256 automatic */
  MInt32 dwFitMode;      /* bit 0 fit inside, bit 1 fill (only when the steps differ) */
  MInt32 dwDither;       /* carry the cut-off bits into the next pixel (YUV to narrow RGB) */
  MInt32 lBrightness;    /* -128..128, YUV or grey to RGB only */
  MInt32 lContrast;      /* -128..128 */
  MInt32 lSaturation;    /* -128..128 */
  MPOINT ptSrcOrigin;
  MPOINT ptDstOrigin;
  MRECT rtSrc; /* the source pixels sampling may touch; all 0: source origin plus size */
} MPPParam;

typedef MHandle MPPHandle;

QV_BEGIN_DECLS

/* Creates a post-processor for the pair of descriptions. 0; 2 bad arguments (null pointers, sizes
 * <= 0, negative origins, an empty or negative source rectangle, steps out of range); 3 an
 * unsupported colour ID; 4 no memory. On failure *handle is null. */
QV_API MRESULT MPPCreate(const MImageInfo *dst, const MImageInfo *src, const MPPParam *param,
                         MPPHandle *handle);
/* Frees a post-processor; null is ignored. */
QV_API MVoid MPPDestroy(MPPHandle handle);
/* Converts the destination rectangle (null: the whole destination area). Planes and pitches are
 * arrays of three; one-plane formats read entry 0 only. 0, or 2 for null arguments. */
QV_API MRESULT MPProcess(MPPHandle handle, MByte **dstPlanes, const MRECT *dstRect,
                         const MInt32 *dstPitches, MByte **srcPlanes, const MInt32 *srcPitches);
/* As MPProcess, with destination plane pointers that address the pixel at *point. */
QV_API MRESULT MPProcessEx(MPPHandle handle, MByte **dstPlanesAtPoint, const MPOINT *point,
                           const MRECT *dstRect, const MInt32 *dstPitches, MByte **srcPlanes,
                           const MInt32 *srcPitches);
/* Given exactly one of the rectangles (a non-zero word), fills in the other: the source pixels a
 * destination rectangle needs, or the destination pixels a source rectangle covers. 2 when both
 * are given or an argument is null. */
QV_API MRESULT MPPAlign(MPPHandle handle, MRECT *dstRect, MRECT *srcRect);
/* Version 1.0.8; the text "04132010" when the buffer holds more than 8 bytes. Always 0. */
QV_API MRESULT PostProcessGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                                         MInt32 textLength);

QV_END_DECLS

#endif
