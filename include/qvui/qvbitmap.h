/* The bitmap record of the imaging framework, its colour format identifiers and their
 * description, and the allocation and release of a bitmap's pixel memory. */
#ifndef QVUI_QVBITMAP_H
#define QVUI_QVBITMAP_H

#include "qvtypes.h"

/* A bitmap: a colour format, a size and up to three planes with their line pitches. The record
 * belongs to whoever declares it; the pixel memory from MdBitmapAlloc is one heap block whose
 * address is plane[0] (plane[1] and plane[2] point inside it). */
typedef struct __tag_MBITMAP {
  MUInt32 colorId; /* a colour ID (bit fields: class, depth, matrix or order, layout) */
  MInt32 width;
  MInt32 height;
  MInt32 pitch[3];
  MByte *plane[3];
} MBITMAP, *LPMBITMAP;

QV_BEGIN_DECLS

/* Allocates and zero-fills the pixel memory for colorId, width, height and preset pitches.
 * 0; 2 for a null record or a preset pitch smaller than a line; 3 for a size <= 0 or an ID
 * that cannot be allocated; 4 when memory runs out or the block would not be addressable. */
QV_API MRESULT MdBitmapAlloc(MBITMAP *bitmap);
/* Releases plane[0] (when non-null) and zeroes the record. 0, or 2 for a null record. */
QV_API MRESULT MdBitmapFree(MBITMAP *bitmap);

/* Maps between the old numbering of the codec interface and colour IDs; an ID without a row in
 * the pair table passes through unchanged. */
QV_API MUInt32 MdUtilsOldColorID2New(MUInt32 oldId);
QV_API MUInt32 MdUtilsNewColorID2Old(MUInt32 newId);
QV_API MUInt32 MdUtilPixelFormatNew2Old(MUInt32 newId);

/* Describes a colour ID: chroma subsampling, bits per pixel (of plane 0), plane count and chroma
 * interleave. Each output may be null. 0, or 3 (no output written) for an ID not described. */
QV_API MRESULT MdUtilsFormatColorIDEx(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub,
                                      MUInt32 *bitsPerPixel, MUInt32 *planes, MUInt32 *interleave);
QV_API MRESULT MdUtilsFormatColorID(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub,
                                    MUInt32 *bitsPerPixel, MUInt32 *planes);
/* Describes an old ID and returns its new ID (or the argument itself). */
QV_API MUInt32 MdUtilsFormatOldColorID(MUInt32 oldId, MUInt32 *hSub, MUInt32 *vSub,
                                       MUInt32 *bitsPerPixel, MUInt32 *planes);
/* Bits per pixel of an old ID, or 0. */
QV_API MInt32 MdUtilsGetColorDepth(MUInt32 oldId);

QV_END_DECLS

#endif
