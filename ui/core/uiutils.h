// UI utilities shared by the UI core and the resource loaders: heap bitmaps (create, copy, clip,
// merge, fill, colour-order and format conversions, rotation), a binary search, whole-file
// reading, debug dumps, rectangle arithmetic with edges inside, fitting, and drawing on 24-bit
// bitmaps.
//
// Bitmaps made here are plain heap bitmaps: the record and one pixel buffer, both from the heap,
// freed with UTIL_MBitmapFree. Only plane 0 is used unless a function says otherwise. Functions
// documented as "1 for success" answer 1 when they did their work and 0 when they did not.
#ifndef QVUI_UI_CORE_UIUTILS_H
#define QVUI_UI_CORE_UIUTILS_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

// ---- bitmap records ----------------------------------------------------------------------

// A new heap bitmap, every byte 0xFF. Rows are padded to 4 bytes; the texture payload
// (QVCOLOR_TEXTURE_PAYLOAD) is one buffer of width * height / 2 bytes whose byte count stands in
// pitch[0]. Null for a format it does not make, a size of 0 or less, a size that does not fit
// 31 bits, or when memory runs out.
MBITMAP *UTIL_MBitmapCreate(MInt32 width, MInt32 height, MUInt32 colorId);
// Frees plane 0 and the record; null is ignored.
MVoid UTIL_MBitmapFree(MBITMAP *bitmap);
// 1 when the bitmap is null, has no plane 0, or a width or height of 0.
MBool UTIL_IsMBitmapEmpty(const MBITMAP *bitmap);
// Bytes held: the payload's count, or pitch * height of every plane with a pitch and a pointer.
MDWord UTIL_MBitmapSize(const MBITMAP *bitmap);
// Bytes per pixel of plane 0, 0 for formats without a fixed pixel size (payload, YUV, others).
MInt32 UTIL_GetPixelBytesEX(MUInt32 colorId);

// Copies the pixels into a bitmap of the same format, width and height, row by row with each
// bitmap's own pitch (planar I420: the chroma rows too). 0; 2 for null or different bitmaps, a
// pitch shorter than a row, or a payload larger than the target holds; 3 for a format it does
// not copy.
MRESULT UTIL_MBitmapCopy(const MBITMAP *source, MBITMAP *target);
// Makes *view a header-only window onto the rectangle of the source (it shares the pixels and is
// never freed). 0, or 2 when the rectangle is empty or lies entirely outside.
MRESULT UTIL_MBitmapClip(const MBITMAP *source, MBITMAP *view, const MRECT *rect);
// Copies the source's rows into the target at the rectangle's top-left corner. The rectangle is
// clipped to the target and to the source (a negative left or top moves the source's start
// instead) and keeps the clipped values. 0; 2 for a null bitmap, plane or rectangle, or
// bitmaps of different pixel sizes.
MRESULT UTIL_MBitmapMerge(MBITMAP *target, const MBITMAP *source, MRECT *rect);
// Lays the source onto the target at the position (null: 0, 0). Without a mask and at opacity
// 100 it copies what overlaps (same format and size of pixel); otherwise it blends through the
// imaging framework's merge, through the 8-bit mask at its own position (null: 0, 0) when one is
// given. 32-bit formats with alpha blend their alpha like the colour. 0; 2 for null bitmaps or
// when the source or the mask does not overlap the target; the merge's codes (3 for formats it
// does not blend or a mask that is not 8-bit grey, 4 no memory).
MRESULT UTIL_MBitmapMergeEX(MHandle hContext, MBITMAP *target, const MBITMAP *source,
                            const MPOINT *position, const MBITMAP *mask, const MPOINT *maskPosition,
                            MInt32 opacity);
// Blends the source (through the mask when it is not empty) into the part of the destination
// rectangle that the clipping rectangle (null: the target) leaves visible, with the source's and
// the mask's top-left corner at that part's corner; nothing outside it changes. 0; 2 for null
// arguments or an empty visible part; the merge's codes.
MRESULT UTIL_DrawMaskMBitmap(MHandle hContext, MBITMAP *target, const MRECT *dest,
                             const MBITMAP *source, const MBITMAP *mask, const MRECT *clip);
// Crops the target-sized area at the position of the source into the target (the imaging
// framework's crop). A negative x or y starts the target's window further in instead; the area is
// cut to the source. *position becomes the source corner used. 0; 2 for null arguments or a
// target entirely beside the source; the crop's codes.
MRESULT UTIL_MBitmapCropEX(MHandle hContext, const MBITMAP *source, MBITMAP *target,
                           MPOINT *position);
// A one-pixel outline of {x, y, x + width, y + height} in the colour (0xBBGGRR) through four fills
// (top row, left column, right column, bottom row), clipped to the bitmap. The last fill's result;
// 2 for a null bitmap or one not wider and taller than 1 pixel.
MRESULT UTIL_MBitmapFrame(MHandle hContext, MBITMAP *bitmap, MInt32 x, MInt32 y, MInt32 width,
                          MInt32 height, MUInt32 color);
// Copies (right - left) * 3 bytes of source rows into target rows top to bottom - 1 from column
// left (24-bit bitmaps); with bottomUp the source is read from its last row upwards. Only bytes
// inside both bitmaps are touched. 0; 1 when either bitmap is empty; 2 for a null rectangle.
MRESULT UTIL_DrawMBitmap(MBITMAP *target, const MBITMAP *source, const MRECT *rect, MBool bottomUp);

// Fills the window of a 32-bit bitmap (QVCOLOR_ARGB8888, QVCOLOR_ABGR8888_EX) with the colour's
// bytes (0 and 2 swapped for QVCOLOR_ARGB8888) and the alpha byte. 0; 2 for a null argument or
// a window outside; 3 for another format.
MRESULT UTIL_MBitmapFillColor32(MBITMAP *bitmap, const MRECT *rect, MUInt32 color, MByte alpha);
// Sets every byte of the window to 0xFF (white) or 0 (black): 24-bit, 16-bit and 8-bit grey
// bitmaps. 0; 2 for a null argument, another format, or a window outside.
MRESULT UTIL_MBitmapFillWhiteColor(MBITMAP *bitmap, const MRECT *rect);
MRESULT UTIL_MBitmapFillBlackColor(MBITMAP *bitmap, const MRECT *rect);

// ---- colour order and format conversions -------------------------------------------------

// Swaps bytes 0 and 2 of every 24-bit pixel in place; the format becomes QVCOLOR_BGR888. 1, or 0
// for a bitmap that is not 24-bit.
MBool UTIL_RGB2BGR(MBITMAP *bitmap);
// Writes the 24-bit source with bytes 0 and 2 swapped into a target of its size, which gets the
// other 24-bit format. 1, or 0 when formats or sizes do not match.
MBool UTIL_RGB2BGR2(MBITMAP *target, const MBITMAP *source);
// 255 - v for every grey value, in place (1) or into a grey target of the same size (1, else 0).
MBool UTIL_ReverseGray(MBITMAP *bitmap);
MBool UTIL_ReverseGray2(MBITMAP *target, const MBITMAP *source);
// Inverts the 8-bit mask in place and stores the inverted values as the alpha bytes of the
// QVCOLOR_ARGB8888 bitmap of the same size. 0, or 2.
MRESULT UITL_MBitmapMergeGray8Into32(MBITMAP *mask, MBITMAP *bitmap);
// A new QVCOLOR_ARGB8888 bitmap: bytes 0-2 of the 24-bit pixel and 255 - mask. 0; 2 for a null
// argument or different sizes or formats; 4 no memory.
MRESULT UTIL_MBitmapFrom24And8To32(const MBITMAP *rgb, const MBITMAP *mask, MBITMAP **out);
// A new QVCOLOR_ARGB8888 bitmap with bytes 0 and 2 of every pixel swapped. 1; 4 no memory; 0 (and
// *out untouched) for another format or a null argument.
MRESULT UTIL_MBitmap32FitForOpenGL(const MBITMAP *bitmap, MBITMAP **out);
// A new QVCOLOR_RGB888 bitmap converted by the post-processor from an 8-bit grey or a
// QVCOLOR_RGB565 bitmap. The conversion's result; the new bitmap is handed out also when the
// conversion itself fails. 2 for null arguments or another source format; 4 no memory; the
// post-processor's code (nothing handed out) when it cannot be made.
MRESULT UTIL_MBitmapFrom8To24(const MBITMAP *gray, MBITMAP **out);
MRESULT UTIL_MBitmapFrom16To24(const MBITMAP *rgb565, MBITMAP **out);
// Resizes the whole source into the whole target with the post-processor (nearest sampling,
// automatic blocks, fitMode as its fit-mode word). The conversion's result; 2 for null bitmaps;
// the post-processor's code when it cannot be made (the target is then untouched).
MRESULT UTIL_DrawMBitmapZoom(MBITMAP *target, const MBITMAP *source, MVoid *unused, MInt32 fitMode);
// A quarter turn clockwise of a QVCOLOR_RGB888 source into a QVCOLOR_RGB565 target of the
// swapped size; only the angle 90. 0, or 2.
MRESULT UTIL_MBitmapRotate(MVoid *unused, const MBITMAP *source, MBITMAP *target, MInt32 angle);

// ---- search and files --------------------------------------------------------------------

// Compares the key with an element: negative, 0 or positive like key - element.
typedef MInt32 (*UTIL_CompareFn)(const MVoid *key, const MVoid *element);
// The address of an element of the sorted array that compares equal to the key, or null.
MVoid *UTIL_BSearch(const MVoid *key, const MVoid *base, MInt32 count, MInt32 size,
                    UTIL_CompareFn compare);
// Reads a whole file into one heap buffer. 0; 2 null argument; 0x1001 when the file cannot be
// opened or read; 4 no memory.
MRESULT UTIL_LoadFileMemory(const MChar *path, MVoid **buffer, MInt32 *size);
MVoid UTIL_UnloadFileMemory(MVoid *buffer);
// Reads image imageId out of an image package file (a header word, then 12-byte directory
// entries {image ID, byte size, byte offset} of consecutive IDs, then JPEG data) into a new heap
// bitmap of the colour format at the image's size, freed with UTIL_MBitmapFree. 0; 1 when the
// file cannot be read, the ID lies outside the directory (which ends where the first image's data
// begins) or the entry's data outside the file;
// 2 for a null out pointer; 4 no memory; the decoder's code. *out is null on every failure.
MRESULT UTIL_LockBmpFromFile(MHandle hContext, const MChar *path, MBITMAP **out, MDWord imageId,
                             MUInt32 colorId);

// ---- debug output ------------------------------------------------------------------------

// Writes a 32-, 24-, 16-bit or grey bitmap as a bottom-up BMP file. 0; 2 null argument; 3
// another format; 0x1001 when the file cannot be written.
MRESULT UTIL_SaveMBitmap(const MBITMAP *bitmap, const MChar *path);
// Appends the raw rows to "<prefix><width>x<height>.<kind>"; a name longer than 255 bytes, a null
// bitmap or one without plane 0 writes nothing.
MVoid UTIL_DumpRawFile(const MChar *prefix, const MBITMAP *bitmap);
// Appends the text (without terminator) to the file: the close's result, 0 when it cannot open.
MBool UTIL_Trace2File(const MChar *path, const MChar *text);
MVoid UI_Trace(const MChar *text, MInt32 value);
MVoid UI_TraceFloat(const MChar *text, MFloat value);

// ---- rectangles and points (edges inside) ------------------------------------------------

typedef struct _tag_UTIL_FPOINT {
  MFloat x;
  MFloat y;
} UTIL_FPOINT;

typedef struct _tag_UTIL_FRECT {
  MFloat left;
  MFloat top;
  MFloat right;
  MFloat bottom;
} UTIL_FRECT;

MRECT *UTIL_MoveRect(MRECT *rect, MInt32 dx, MInt32 dy);
MRECT *UTIL_TransRect(MRECT *rect, MInt32 dx, MInt32 dy);
MBool UTIL_IsRect(const MRECT *rect);
MBool UTIL_IsRectEqual(const MRECT *a, const MRECT *b);
MBool UTIL_IsRectInRect(const MRECT *inner, const MRECT *outer);
MBool UTIL_IsRectIntersected(const MRECT *a, const MRECT *b);
MBool UTIL_IsPtInRect(const MRECT *rect, MInt32 x, MInt32 y);
MRECT *UTIL_IntersectRect(MRECT *out, const MRECT *a, const MRECT *b);
MRECT *UTIL_MergeRect(MRECT *out, const MRECT *a, const MRECT *b);
MPOINT *UTIL_RectCenter(MPOINT *out, const MRECT *rect);
MRESULT UTIL_FloatPointToPoint(const UTIL_FPOINT *in, MPOINT *out);
MRESULT UTIL_FloatRectToRect(const UTIL_FRECT *in, MRECT *out);
// The parts of a outside b, as four rectangles (left strip, above, right strip, below).
MRESULT UTIL_OutClipRect(const MRECT *a, const MRECT *b, MRECT out[4]);
// Fits the rectangle into the frame keeping its aspect; *scale (may be null) in thousandths.
MRESULT UTIL_GetFitinSize(const MRECT *frame, MRECT *rect, MInt32 *scale);
// Gives the rectangle the frame's when it is larger both ways, else centres and cuts it.
MRESULT UTIL_GetFitoutSize(const MRECT *frame, MRECT *rect, MInt32 *scale);

// ---- drawing on 24-bit bitmaps -----------------------------------------------------------

#define UTIL_LINE_SOLID 1
#define UTIL_LINE_DASHED 2

typedef struct _tag_UTIL_LineStyle {
  MInt32 mode;    // UTIL_LINE_SOLID or UTIL_LINE_DASHED; anything else draws nothing
  MUInt32 color;  // 0xRRGGBB
} UTIL_LineStyle;

// Shade types of UTIL_DrawCropShadow.
#define UTIL_SHADE_LIGHTEN 0
#define UTIL_SHADE_DARKEN 1
#define UTIL_SHADE_WHITE 2
#define UTIL_SHADE_BLACK 3

// A horizontal or vertical line clipped to the area, whose width the bitmap has (its first row
// at y = 0). 0; 2 for a null argument.
MRESULT UTIL_DrawLine(MBITMAP *bitmap, const MRECT *area, MInt32 x0, MInt32 y0, MInt32 x1,
                      MInt32 y1, const UTIL_LineStyle *style, MUInt32 colorId);
// The rectangle, clipped to the bounds, as four lines.
MRESULT UTIL_DrawRectangle(MBITMAP *bitmap, const MRECT *area, const MRECT *rect,
                           const MRECT *bounds, const UTIL_LineStyle *style, MUInt32 colorId);
// Shades the part of the area outside the crop rectangle (null: all of it); the bitmap covers
// bitmapRect's columns from its left and rows from 0.
MRESULT UTIL_DrawCropShadow(MBITMAP *bitmap, const MRECT *bitmapRect, const MRECT *crop,
                            const MRECT *area, MInt32 shadeType);

// Placement flags of UTIL_Drawtext. Vertically: centred with UTIL_DT_CENTER or without TOP and
// BOTTOM; horizontally: centred with UTIL_DT_CENTER, else at the right with UTIL_DT_RIGHT, else at
// the left.
#define UTIL_DT_BOTTOM 0x01u
#define UTIL_DT_CENTER 0x02u
#define UTIL_DT_RIGHT 0x10u
#define UTIL_DT_TOP 0x20u

// Places the 8-bit text mask (0 full ink, 255 none) in the rectangle by the flags, cut to the
// rectangle and the bitmap, and fills the bitmap with the colour (0xBBGGRR) through it at the
// opacity (0 to 100). 16- and 24-bit RGB bitmaps. The fill's result; 2 for null arguments, an
// empty rectangle, a place outside the bitmap, a mask that is not 8-bit grey or pitches shorter
// than a row; 3 for another bitmap format or an empty mask.
MRESULT UTIL_Drawtext(MHandle hContext, MBITMAP *bitmap, MUInt32 color, MDWord flags,
                      const MRECT *rect, const MBITMAP *mask, MInt32 opacity);

#endif
