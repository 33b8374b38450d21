/* Image format sniffing: an image's format from the first bytes of its stream, and its size,
 * bit depth and kind from the format's header, without decoding pixels. Every function leaves
 * the stream at the position it had. */
#ifndef QVUI_QVIMGINFO_H
#define QVUI_QVIMGINFO_H

#include "qvstream.h"
#include "qvtypes.h"

/* File types, one bit per format. */
#define MIMG_FILETYPE_BMP 0x1u
#define MIMG_FILETYPE_JPEG 0x2u
#define MIMG_FILETYPE_GIF 0x4u
#define MIMG_FILETYPE_PNG 0x8u
#define MIMG_FILETYPE_WBMP 0x20u
#define MIMG_FILETYPE_SWF 0x80u
#define MIMG_FILETYPE_SVG 0x100u
#define MIMG_FILETYPE_TIFF 0x400u
#define MIMG_FILETYPE_ICO 0x800u
/* An MBITMAP record passed in place of a stream (the in-memory decoder). */
#define MIMG_FILETYPE_MBITMAP 0x1000u
/* A format recognised only by a decoder component. */
#define MIMG_FILETYPE_BY_DECODER 0xFFFFFFFFu

/* Image kinds. */
#define MIMG_KIND_NONE 0
#define MIMG_KIND_OTHER 1 /* by a decoder component, or a JPEG frame other than below */
#define MIMG_KIND_GIF_SINGLE 2
#define MIMG_KIND_GIF_ANIMATED 3
#define MIMG_KIND_JPEG_BASELINE 4
#define MIMG_KIND_JPEG_PROGRESSIVE 5

QV_BEGIN_DECLS

/* The file type of a name's extension (after the last '.', ignoring case), 0 when unknown. */
QV_API MUInt32 MdUtilsGetFileType(const MChar *fileName);
/* Sniffs the stream: type, size (width, height), kind and bits per pixel, each output optional.
 * Type and kind are cleared first; size and depth keep their values where the format gives
 * none. 0; 2, 3, 4, 0x1005 seek failed, 0x1006 short read. */
QV_API MRESULT MdUtilsGetImgInfoEx(MStream stream, MUInt32 *fileType, MSIZE *size, MInt32 *kind,
                                   MInt32 *bitsPerPixel);
QV_API MRESULT MdUtilsGetImgInfo(MStream stream, MUInt32 *fileType, MSIZE *size,
                                 MInt32 *bitsPerPixel);
/* As MdUtilsGetImgInfoEx for the JPEG thumbnail in a JPEG file's Exif block; 2 without one. */
QV_API MRESULT MdUtilsGetThumbImgInfoEx(MStream stream, MUInt32 *fileType, MSIZE *size,
                                        MInt32 *kind, MInt32 *bitsPerPixel);
/* The sniffer, a GIF's image count as its kind, and, when no magic matches and a component
 * manager is given, the decoder components' answer. */
QV_API MRESULT MImgGetFileInfo(MHandle codecContext, MStream stream, MUInt32 *fileType, MSIZE *size,
                               MInt32 *kind, MInt32 *bitsPerPixel);

QV_END_DECLS

#endif
