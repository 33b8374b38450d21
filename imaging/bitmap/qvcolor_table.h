// The colour format table: what every colour ID of qvui/qvcolor.h means in memory (storage bits per
// pixel, planes, chroma divisors, channel widths and positions, component order), described once.
// The bitmap record, the post-processor, the GL layer and the engine read their layouts here
// instead of decoding an ID's bit fields themselves.
//
// Look-ups are for set-up code (a post-processor's creation, a bitmap's allocation, a texture
// upload), never per pixel: callers keep what they need of the description.
#ifndef QVUI_IMAGING_BITMAP_QVCOLOR_TABLE_H
#define QVUI_IMAGING_BITMAP_QVCOLOR_TABLE_H

#include "qvui/qvcolor.h"
#include "qvui/qvtypes.h"

// How a format stores its pixels.
enum QvColorKind : MUInt8 {
  QVCOLOR_KIND_RGB,             // packed RGB in one plane, with or without alpha
  QVCOLOR_KIND_PALETTE,         // palette indices, packed from the most significant bit of a byte
  QVCOLOR_KIND_GREY,            // one plane of grey (or luma)
  QVCOLOR_KIND_YUV_PACKED,      // one plane of packed Y, U, V (4:4:4 pixels or 4:2:2 pixel pairs)
  QVCOLOR_KIND_YUV_PLANAR,      // three planes Y, U, V (or Y, V, U)
  QVCOLOR_KIND_YUV_SEMIPLANAR,  // a luma plane and one plane of interleaved chroma pairs
  QVCOLOR_KIND_PAYLOAD,         // a pre-encoded texture payload (no pixel layout)
};

// Which parts of the system take a format.
enum : MUInt8 {
  QVCOLOR_USE_DESCRIBE = 1,     // described by MdUtilsFormatColorIDEx
  QVCOLOR_USE_ALLOC = 2,        // allocated by MdBitmapAlloc (BT.601 matrices only)
  QVCOLOR_USE_POSTPROCESS = 4,  // converted by the post-processor
};

struct QvColorFormat {
  MUInt32 id;      // the ID as listed (bits 12-13 clear for YUV and grey)
  MUInt32 matrix;  // bits 12-13 of the ID looked up (YUV and grey): QVCOLOR_MATRIX_*
  QvColorKind kind;
  MUInt8 uses;          // QVCOLOR_USE_*
  MUInt8 bitsPerPixel;  // storage bits of one pixel in plane 0 (payload: 4, one ETC1 nibble)
  MUInt8 planes;        // 1, or 3 for planar and semi-planar YUV
  MUInt8 hDiv, vDiv;    // chroma divisors: planes 1 and 2, or the chroma of a packed pair
  MUInt8 interleave;    // 2 when U and V share one plane (semi-planar), else 1
  MUInt8 redBits, greenBits, blueBits, alphaBits;  // RGB channel widths
  MUInt8 redShift, greenShift, blueShift;          // RGB channel positions (lowest bit)
  MUInt8 offY, offU, offV;  // packed YUV: byte offsets in a pixel or pixel pair;
                            // semi-planar: offU and offV of the chroma pair
  bool vFirst;              // planar: the V plane comes before the U plane
};

// Describes a colour ID; false (out untouched) for an ID that is no format of the table. YUV and
// grey IDs are found with any matrix in bits 12-13 (reported in out->matrix). RGB IDs name their
// channel widths in their low bits, and planar YUV IDs their chroma divisors, so IDs of those two
// families that have no row of their own are described from those fields (for the
// post-processor, and RGB also for MdUtilsFormatColorIDEx).
bool QvColorFormatOf(MUInt32 id, QvColorFormat *out);

// Bytes of one pixel of plane 0, or 0 for an ID that is not in the table or stores less than a
// byte per pixel.
MInt32 QvColorBytesPerPixel(MUInt32 id);

// The 32-bit RGBA formats with 8-bit alpha that textures, frame reads and off-screen renders take
// (either channel order); inline for drawing code.
inline bool QvColorIsRgba32(MUInt32 id) {
  return id == QVCOLOR_ARGB8888 || id == QVCOLOR_ABGR8888;
}

// The rows of the table, for its tests.
const QvColorFormat *QvColorTable(MInt32 *count);

#endif
