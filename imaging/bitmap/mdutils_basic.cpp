// The bitmap record's colour formats: the two numberings and their map, the format description
// and the allocation and release of pixel memory.
#include <cstdint>

#include "qvui/qvbitmap.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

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
constexpr ColorPair g_arrColorPair[] = {
    {1, 0x16001777, 0},  {2, 0x16000777, 0},  {3, 0x16000555, 0},  {4, 0x16001555, 0},
    {5, 0x15000454, 0},  {6, 0x15001454, 0},  {7, 0x50001210, 0},  {7, 0x50000210, 1},
    {8, 0x50001010, 0},  {8, 0x50000010, 1},  {9, 0x50001410, 0},  {9, 0x50000410, 1},
    {10, 0x50001610, 0}, {10, 0x50000610, 1}, {11, 0x50001210, 0}, {11, 0x50000210, 1},
    {12, 0x50001010, 0}, {12, 0x50000010, 1}, {13, 0x50001610, 0}, {13, 0x50000610, 1},
    {14, 0x50001410, 0}, {14, 0x50000410, 1}, {15, 0x50001811, 0}, {15, 0x50000811, 1},
    {17, 0x15000333, 0}, {33, 0x15001333, 0}, {19, 0x50001801, 0}, {19, 0x50000801, 1},
    {20, 0x50001810, 0}, {20, 0x50000810, 1}, {21, 0x50001800, 0}, {21, 0x50000800, 1},
    {22, 0x41000000, 0}, {23, 0x42000000, 0}, {24, 0x43000000, 0}, {25, 0x44000000, 0},
    {26, 0x61000000, 0}, {27, 0x62000000, 0}, {28, 0x63000000, 0}, {29, 0x64001000, 0},
    {29, 0x64000000, 1}, {30, 0x65000000, 0}, {32, 0x15000444, 0}, {31, 0x15001444, 0},
    {35, 0x37001777, 0}, {37, 0x37000777, 0}, {39, 0x50001A11, 0}, {39, 0x50000A11, 1},
    {40, 0x50001510, 0}, {40, 0x50000510, 1}, {41, 0x50001710, 0}, {41, 0x50000710, 1},
    {42, 0x50001830, 0}, {42, 0x50000830, 1}, {43, 0x50001803, 0}, {43, 0x50000803, 1},
};
static_assert(sizeof(g_arrColorPair) / sizeof(g_arrColorPair[0]) == 56, "56 rows");

struct FormatDesc {
  MUInt32 hSub, vSub, bpp, planes, interleave;
};

// Describes a new ID; false for IDs that are not bitmap formats.
bool DescribeColorId(MUInt32 id, FormatDesc *d) {
  const MUInt32 cls = id >> 28;
  const MUInt32 depth = (id >> 24) & 0xF;
  switch (cls) {
    case 1:
    case 3:
      if (depth < 4 || depth > 7) return false;
      *d = {1, 1, 8u * (depth - 3), 1, 1};
      return true;
    case 6:
      *d = {1, 1, 8, 1, 1};
      return true;
    case 5: {
      const MUInt32 v = id & ~0x3000u;
      const MUInt32 layout = (v >> 8) & 0xF;
      const MUInt32 sub = v & 0xFF;
      if ((v & 0x0FFFC000u) != 0) return false;
      if (layout < 8) {
        if (sub == 0x10) {
          *d = {1, 1, 16, 1, 1};
          return true;
        }
        if (sub == 0x00 && (layout & 1) == 0) {
          *d = {1, 1, 24, 1, 1};
          return true;
        }
        return false;
      }
      if (layout != 8 && layout != 0xA) return false;
      switch (sub) {
        case 0x00:
          *d = {1, 1, 8, 3, 1};
          return true;
        case 0x01:
          *d = {1, 2, 8, 3, 1};
          return true;
        case 0x10:
          *d = {2, 1, 8, 3, 1};
          return true;
        case 0x11:
          *d = {2, 2, 8, 3, 1};
          return true;
        case 0x03:
          if (layout == 8) {
            *d = {1, 4, 8, 3, 1};
            return true;
          }
          return false;
        case 0x30:
          if (layout == 8) {
            *d = {4, 1, 8, 3, 1};
            return true;
          }
          return false;
        default:
          return false;
      }
    }
    case 7:
      if (id == 0x70000002u) {
        *d = {2, 2, 8, 3, 2};
        return true;
      }
      return false;
    default:
      return false;  // palettes (class 4) and unknown classes
  }
}

inline void Put(MUInt32 *out, MUInt32 v) {
  if (out != nullptr) *out = v;
}

// Allocation geometry of one ID: bytes of one line of plane 0 (before padding), default pitch of
// plane 0, default chroma pitch, lines of plane 0 and of the chroma planes.
enum class AllocKind { kOnePlane, kPlanar, kTwoPlane };

}  // namespace

MUInt32 MdUtilsOldColorID2New(MUInt32 oldId) {
  for (const ColorPair &p : g_arrColorPair)
    if (p.oldId == oldId && p.alternate == 0) return p.newId;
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

MRESULT MdUtilsFormatColorIDEx(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub, MUInt32 *bitsPerPixel,
                               MUInt32 *planes, MUInt32 *interleave) {
  FormatDesc d{};
  if (!DescribeColorId(colorId, &d)) return MERR_UNSUPPORTED;
  Put(hSub, d.hSub);
  Put(vSub, d.vSub);
  Put(bitsPerPixel, d.bpp);
  Put(planes, d.planes);
  Put(interleave, d.interleave);
  return MERR_NONE;
}

MRESULT MdUtilsFormatColorID(MUInt32 colorId, MUInt32 *hSub, MUInt32 *vSub, MUInt32 *bitsPerPixel,
                             MUInt32 *planes) {
  return MdUtilsFormatColorIDEx(colorId, hSub, vSub, bitsPerPixel, planes, nullptr);
}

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
    case 0x70000002u:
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

  AllocKind kind = AllocKind::kOnePlane;
  int64_t rowBytes = 0;  // bytes a line of plane 0 really holds
  int64_t pitch0 = 0;    // default pitch of plane 0
  int64_t lines0 = H;
  int64_t chromaPitch = 0, chromaRow = 0, chromaLines = 0;
  switch (id) {
    case 0x15000454:
    case 0x15001454:
      rowBytes = W * 2;
      pitch0 = ((W * 16 + 31) >> 5) << 2;
      break;
    case 0x16000555:
    case 0x16001555:
    case 0x16000777:
    case 0x16001777:
      rowBytes = W * 3;
      pitch0 = ((W * 24 + 31) >> 5) << 2;
      break;
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777:
    case 0x37004777:
    case 0x37005777:
      rowBytes = W * 4;
      pitch0 = W * 4;
      break;
    case 0x44000000:
      rowBytes = W;
      pitch0 = ((W * 8 + 31) >> 5) << 2;
      break;
    case 0x64000000:
    case 0x64001000:
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      break;
    case 0x50000800:
    case 0x50001800:
      kind = AllocKind::kPlanar;
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      chromaPitch = W16;
      chromaRow = W;
      chromaLines = H16;
      break;
    case 0x50000810:
    case 0x50001810:
      kind = AllocKind::kPlanar;
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      chromaPitch = W16 / 2;
      chromaRow = (W + 1) / 2;
      chromaLines = H16;
      break;
    case 0x50000801:
    case 0x50001801:
      kind = AllocKind::kPlanar;
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      chromaPitch = W16;
      chromaRow = W;
      chromaLines = H16 / 2;
      break;
    case 0x50000811:
    case 0x50001811:
      kind = AllocKind::kPlanar;
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      chromaPitch = W16 / 2;
      chromaRow = (W + 1) / 2;
      chromaLines = H16 / 2;
      break;
    case 0x70000002:
      kind = AllocKind::kTwoPlane;
      rowBytes = W;
      pitch0 = W16;
      lines0 = H16;
      chromaPitch = W16;
      chromaRow = ((W + 1) / 2) * 2;
      chromaLines = H16 / 2;
      break;
    default:
      return MERR_UNSUPPORTED;
  }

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
    bitmap->plane[1] = block + H16 * p0;
    bitmap->plane[2] = bitmap->plane[1] + p1 * chromaLines;
  } else {
    bitmap->pitch[1] = MInt32(p1);
    bitmap->pitch[2] = MInt32(p2);
    bitmap->plane[2] = block + H16 * p0;
    bitmap->plane[1] = bitmap->plane[2] + 1;
  }
  return MERR_NONE;
}

MRESULT MdBitmapFree(MBITMAP *bitmap) {
  if (bitmap == nullptr) return MERR_INVALID_PARAM;
  if (bitmap->plane[0] != nullptr) MMemFree(nullptr, bitmap->plane[0]);
  *bitmap = MBITMAP{};
  return MERR_NONE;
}
