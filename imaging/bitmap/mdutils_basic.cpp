// The bitmap record's colour formats: the two numberings and their map, the format description
// and the allocation and release of pixel memory. Layouts come from the colour format table.
#include <cstdint>

#include "imaging/bitmap/qvcolor_table.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

// Translates colour format IDs between the two numberings, describes a format's planes and
// subsampling, and allocates and frees the pixel block of a bitmap record. Descriptions of new IDs
// and the allocator take their layouts from QvColorFormatOf, while the old-ID descriptions use
// their own switches. MdBitmapAlloc reads size, format and optional pitches from the record and
// writes planes and pitches back; the record then owns the block through plane[0] until
// MdBitmapFree.
static_assert(sizeof(void *) != 4 || sizeof(MBITMAP) == 36, "bitmap record: 9 words on 32-bit");

namespace {

struct ColorPair {
  MUInt32 oldId;
  MUInt32 newId;
  MUInt32 alternate;
};

// The map between the old and the new numbering. For YUV and 8-bit grey the primary row
// (alternate 0) carries the YCbCr BT.601 variant, the alternate row the same layout with bits
// 12-13 clear. Row order matters: look-ups take the first match.
constexpr MUInt32 Ycc(MUInt32 id) {
  return id | QVCOLOR_MATRIX_YCBCR601;
}
// Old IDs 7 and 11 share both their new IDs, as do 8 and 12, 9 and 14, and 10 and 13. So 11 maps
// to a new ID that maps back to 7, and swapping such rows would change the answer.
constexpr ColorPair g_arrColorPair[] = {
    {1, QVCOLOR_BGR888, 0},
    {2, QVCOLOR_RGB888, 0},
    {3, QVCOLOR_RGB666, 0},
    {4, QVCOLOR_BGR666, 0},
    {5, QVCOLOR_RGB565, 0},
    {6, QVCOLOR_BGR565, 0},
    {7, Ycc(QVCOLOR_YVYU), 0},
    {7, QVCOLOR_YVYU, 1},
    {8, Ycc(QVCOLOR_YUYV), 0},
    {8, QVCOLOR_YUYV, 1},
    {9, Ycc(QVCOLOR_UYVY), 0},
    {9, QVCOLOR_UYVY, 1},
    {10, Ycc(QVCOLOR_VYUY), 0},
    {10, QVCOLOR_VYUY, 1},
    {11, Ycc(QVCOLOR_YVYU), 0},
    {11, QVCOLOR_YVYU, 1},
    {12, Ycc(QVCOLOR_YUYV), 0},
    {12, QVCOLOR_YUYV, 1},
    {13, Ycc(QVCOLOR_VYUY), 0},
    {13, QVCOLOR_VYUY, 1},
    {14, Ycc(QVCOLOR_UYVY), 0},
    {14, QVCOLOR_UYVY, 1},
    {15, Ycc(QVCOLOR_YUV420P), 0},
    {15, QVCOLOR_YUV420P, 1},
    {17, QVCOLOR_RGB444, 0},
    {33, QVCOLOR_BGR444, 0},
    {19, Ycc(QVCOLOR_YUV440P), 0},
    {19, QVCOLOR_YUV440P, 1},
    {20, Ycc(QVCOLOR_YUV422P), 0},
    {20, QVCOLOR_YUV422P, 1},
    {21, Ycc(QVCOLOR_YUV444P), 0},
    {21, QVCOLOR_YUV444P, 1},
    {22, QVCOLOR_PAL1, 0},
    {23, QVCOLOR_PAL2, 0},
    {24, QVCOLOR_PAL4, 0},
    {25, QVCOLOR_PAL8, 0},
    {26, QVCOLOR_GRAY1, 0},
    {27, QVCOLOR_GRAY2, 0},
    {28, QVCOLOR_GRAY4, 0},
    {29, QVCOLOR_GRAY8_YCBCR, 0},
    {29, QVCOLOR_GRAY8, 1},
    {30, QVCOLOR_GRAY16, 0},
    {32, QVCOLOR_RGB555, 0},
    {31, QVCOLOR_BGR555, 0},
    {35, QVCOLOR_ABGR8888, 0},
    {37, QVCOLOR_ARGB8888, 0},
    {39, Ycc(QVCOLOR_YVU420P), 0},
    {39, QVCOLOR_YVU420P, 1},
    {40, Ycc(QVCOLOR_YUV422_PACKED(5)), 0},
    {40, QVCOLOR_YUV422_PACKED(5), 1},
    {41, Ycc(QVCOLOR_YUV422_PACKED(7)), 0},
    {41, QVCOLOR_YUV422_PACKED(7), 1},
    {42, Ycc(QVCOLOR_YUV411P), 0},
    {42, QVCOLOR_YUV411P, 1},
    {43, Ycc(QVCOLOR_YUV441P), 0},
    {43, QVCOLOR_YUV441P, 1},
};
static_assert(sizeof(g_arrColorPair) / sizeof(g_arrColorPair[0]) == 56, "56 rows");

inline void Put(MUInt32 *out, MUInt32 v) {
  if (out != nullptr) *out = v;
}

enum class AllocKind { kOnePlane, kPlanar, kTwoPlane };

}  // namespace

MUInt32 MdUtilsOldColorID2New(MUInt32 oldId) {
  for (const ColorPair &p : g_arrColorPair)
    if (p.oldId == oldId && p.alternate == 0) return p.newId;
  // An ID with no primary row comes back unchanged, so the result alone does not reveal a failed
  // look-up; 16 gives 16.
  return oldId;
}

MUInt32 MdUtilsNewColorID2Old(MUInt32 newId) {
  for (const ColorPair &p : g_arrColorPair)
    if (p.newId == newId) return p.oldId;
  return newId;
}

MUInt32 MdUtilPixelFormatNew2Old(MUInt32 newId) {
  return MdUtilsNewColorID2Old(newId);
}

// Refuses before writing, so the outputs keep their values on MERR_UNSUPPORTED; null outputs are
// skipped. NV21 reports 3 planes with interleave 2, though its U and V share the same lines.
MRESULT MdUtilsFormatColorIDEx(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub, MUInt32 *bitsPerPixel,
                               MUInt32 *planes, MUInt32 *interleave) {
  QvColorFormat f;
  if (!QvColorFormatOf(colorId, &f) || !(f.uses & QVCOLOR_USE_DESCRIBE)) return MERR_UNSUPPORTED;
  // The codec interface describes every grey format as 8 bits, and packed YUV as unsubsampled.
  const bool subsampled = f.planes > 1;
  Put(hSub, subsampled ? f.hDiv : 1);
  Put(vSub, subsampled ? f.vDiv : 1);
  Put(bitsPerPixel, f.kind == QVCOLOR_KIND_GREY ? 8 : f.bitsPerPixel);
  Put(planes, f.planes);
  Put(interleave, f.interleave);
  return MERR_NONE;
}

MRESULT MdUtilsFormatColorID(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub, MUInt32 *bitsPerPixel,
                             MUInt32 *planes) {
  return MdUtilsFormatColorIDEx(colorId, hSub, vSub, bitsPerPixel, planes, nullptr);
}

// An unknown ID still gets the defaults written (divisors 1, 8 bits, one plane) and comes back as
// itself. Known IDs without a pair, such as 34, also come back unchanged, so the return value does
// not tell the two apart.
MUInt32 MdUtilsFormatOldColorID(MUInt32 oldId, MUInt32 *hSub, MUInt32 *vSub, MUInt32 *bitsPerPixel,
                                MUInt32 *planes) {
  MUInt32 h = 1, v = 1, bpp = 8, n = 1;
  bool known = true;
  switch (oldId) {
    case 1:
    case 2:
    case 3:
    case 4:
      bpp = 24;
      break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 30:
    case 31:
    case 32:
    case 33:
    case 40:
    case 41:
      bpp = 16;
      break;
    case 15:
    case 39:
    case QVCOLOR_NV21:  // accepted as an old ID, standing for itself
      h = 2;
      v = 2;
      n = 3;
      break;
    case 19:
      v = 2;
      n = 3;
      break;
    case 20:
      h = 2;
      n = 3;
      break;
    case 21:
      n = 3;
      break;
    case 22:
    case 26:
      bpp = 1;
      break;
    case 23:
    case 27:
      bpp = 2;
      break;
    case 24:
    case 28:
      bpp = 4;
      break;
    case 18:
    case 25:
    case 29:
      break;
    case 34:
    case 35:
    case 36:
    case 37:
      bpp = 32;
      break;
    case 42:
      h = 4;
      n = 3;
      break;
    case 43:
      v = 4;
      n = 3;
      break;
    default:
      known = false;
      break;
  }
  Put(hSub, h);
  Put(vSub, v);
  Put(bitsPerPixel, bpp);
  Put(planes, n);
  return known ? MdUtilsOldColorID2New(oldId) : oldId;
}

// YUV IDs fall to the default too: 15 gives 0 here although MdUtilsFormatOldColorID reports 8 bits
// for it, so 0 does not prove an ID unknown.
MInt32 MdUtilsGetColorDepth(MUInt32 oldId) {
  switch (oldId) {
    case 1:
    case 2:
    case 3:
    case 4:
      return 24;
    case 5:
    case 6:
    case 17:
    case 31:
    case 32:
    case 33:
      return 16;
    case 22:
    case 26:
      return 1;
    case 23:
    case 27:
      return 2;
    case 24:
    case 28:
      return 4;
    case 25:
    case 29:
      return 8;
    case 30:
      return 16;
    case 34:
    case 35:
    case 36:
    case 37:
      return 32;
    default:
      return 0;
  }
}

// The record must be initialised: a non-null plane[0] is taken as an earlier block and freed, and
// non-zero pitches are taken as presets. That includes pitches left by an earlier allocation,
// which are refused if the new lines no longer fit. Failures return before the record is changed.
MRESULT MdBitmapAlloc(MBITMAP *bitmap) {
  if (bitmap == nullptr) return MERR_INVALID_PARAM;
  const MInt32 w = bitmap->width;
  const MInt32 h = bitmap->height;
  if (w <= 0 || h <= 0) return MERR_UNSUPPORTED;
  // All sizes in 64 bits: a block must stay addressable through 32-bit pitches and offsets.
  const int64_t W = w, H = h;
  const int64_t W16 = (W + 15) & ~int64_t(15);
  const int64_t H16 = (H + 15) & ~int64_t(15);
  const MUInt32 id = bitmap->colorId;

  // The formats the allocator takes, with the BT.601 matrices only.
  QvColorFormat f;
  if (!QvColorFormatOf(id, &f) || !(f.uses & QVCOLOR_USE_ALLOC)) return MERR_UNSUPPORTED;
  if (f.matrix != QVCOLOR_MATRIX_YUV601 && f.matrix != QVCOLOR_MATRIX_YCBCR601)
    return MERR_UNSUPPORTED;
  AllocKind kind = AllocKind::kOnePlane;
  int64_t rowBytes = 0;  // bytes a line of plane 0 really holds
  int64_t pitch0 = 0;    // default pitch of plane 0
  int64_t lines0 = H;
  int64_t chromaPitch = 0, chromaRow = 0, chromaLines = 0;
  if (f.planes == 1 && f.kind != QVCOLOR_KIND_GREY) {
    // RGB and palette lines are padded to 4 bytes.
    rowBytes = W * (f.bitsPerPixel / 8);
    // Rounds the bits of a line up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4
    // words or 16 bytes, while rowBytes is 15.
    pitch0 = ((W * f.bitsPerPixel + 31) >> 5) << 2;
  } else {
    // Grey and YUV planes: lines of 16-aligned pitch, 16-aligned line counts.
    rowBytes = W;
    pitch0 = W16;
    lines0 = H16;
    if (f.planes == 3) {
      kind = f.interleave == 2 ? AllocKind::kTwoPlane : AllocKind::kPlanar;
      // For 17 x 17 YUV420P the chroma pitch is 32 / 2 = 16 with 16 lines, and a line really holds
      // (17 + 1) / 2 = 9 bytes. For NV21 the interleave of 2 doubles pitch and row, since U and V
      // alternate.
      chromaPitch = W16 / f.hDiv * f.interleave;
      chromaRow = (W + f.hDiv - 1) / f.hDiv * f.interleave;
      chromaLines = H16 / f.vDiv;
    }
  }

  // Must come before the narrowing to MInt32 below: 0x40000000 pixels of 32 bits need a pitch of
  // 4294967296.
  if (pitch0 > INT32_MAX) return MERR_NO_MEMORY;
  int64_t p0 = pitch0, p1 = 0, p2 = 0;
  int64_t size = 0;
  if (kind == AllocKind::kOnePlane) {
    if (bitmap->pitch[0] != 0) {
      // A preset pitch is kept, but it must hold a whole line.
      if (bitmap->pitch[0] < rowBytes) return MERR_INVALID_PARAM;
      p0 = bitmap->pitch[0];
    }
    size = p0 * lines0;
  } else {
    p1 = p2 = chromaPitch;
    // Multi-plane presets count only as a set; if one of them is zero, the defaults replace all
    // three.
    if (bitmap->pitch[0] != 0 && bitmap->pitch[1] != 0 && bitmap->pitch[2] != 0) {
      if (bitmap->pitch[0] < rowBytes || bitmap->pitch[1] < chromaRow ||
          (kind == AllocKind::kPlanar && bitmap->pitch[2] < chromaRow))
        return MERR_INVALID_PARAM;
      p0 = bitmap->pitch[0];
      p1 = bitmap->pitch[1];
      p2 = bitmap->pitch[2];
    }
    if (kind == AllocKind::kPlanar)
      size = p0 * lines0 + (p1 + p2) * chromaLines;
    else
      size = p0 * lines0 + p1 * chromaLines;
  }
  if (size <= 0 || size > INT32_MAX) return MERR_NO_MEMORY;

  MByte *block = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(size)));
  if (block == nullptr) return MERR_NO_MEMORY;
  // The old block goes only once the new one exists, so a failed allocation leaves the record with
  // its earlier pixels.
  if (bitmap->plane[0] != nullptr) MMemFree(nullptr, bitmap->plane[0]);
  MMemSet(block, 0, MDWord(size));
  bitmap->plane[0] = block;
  bitmap->pitch[0] = MInt32(p0);
  if (kind == AllocKind::kOnePlane) {
    bitmap->pitch[1] = 0;
    bitmap->pitch[2] = 0;
  } else if (kind == AllocKind::kPlanar) {
    bitmap->pitch[1] = MInt32(p1);
    bitmap->pitch[2] = MInt32(p2);
    // The planes follow one another in one block: for 17 x 17 YUV420P, U starts at 32 * 32 = 1024
    // and V at 1024 + 16 * 16 = 1280.
    bitmap->plane[1] = block + H16 * p0;
    bitmap->plane[2] = bitmap->plane[1] + p1 * chromaLines;
  } else {
    bitmap->pitch[1] = MInt32(p1);
    bitmap->pitch[2] = MInt32(p2);
    // V comes first in the pair, as in NV21, the one two-plane format the table marks for
    // allocation; a U-first format would need these offsets swapped.
    bitmap->plane[2] = block + H16 * p0;
    bitmap->plane[1] = bitmap->plane[2] + 1;
  }
  return MERR_NONE;
}

MRESULT MdBitmapFree(MBITMAP *bitmap) {
  if (bitmap == nullptr) return MERR_INVALID_PARAM;
  // Planes 1 and 2 point into the same block and must not be freed on their own. The reset below
  // clears size, format and pitches too, so they must be set again before the next allocation.
  if (bitmap->plane[0] != nullptr) MMemFree(nullptr, bitmap->plane[0]);
  *bitmap = MBITMAP{};
  return MERR_NONE;
}
