// The colour format table. RGB and planar YUV IDs carry their layout in their bit fields (channel
// widths and order; chroma subsampling codes), so their rows are built from the ID by one function
// per family, the same function that describes an unnamed ID of the family; every other row is
// written out.
#include "imaging/bitmap/qvcolor_table.h"

namespace {

constexpr MUInt8 kDescribe = QVCOLOR_USE_DESCRIBE;
constexpr MUInt8 kAlloc = QVCOLOR_USE_ALLOC;
constexpr MUInt8 kPP = QVCOLOR_USE_POSTPROCESS;

constexpr MUInt32 kClassShift = 28;
constexpr MUInt32 kClassRgb = 1, kClassRgbAlpha = 3, kClassYuv = 5, kClassGrey = 6;
constexpr MUInt32 kRedLowBit = 0x1000u;  // RGB: red in the least significant bits
constexpr MUInt32 kYuvLayoutPlanar = 0x8u, kYuvLayoutPlanarVU = 0xAu;

constexpr MUInt32 ClassOf(MUInt32 id) {
  return id >> kClassShift;
}

// An RGB row from the ID: depth nibble 4..7 gives 8, 16, 24 or 32 bits; bits 8-11, 4-7, 0-3 the
// red, green and blue widths minus 1; bit 12 clear puts blue lowest, set puts red lowest. The
// 32-bit IDs with alpha keep it in the fourth byte.
constexpr QvColorFormat RgbRow(MUInt32 id, MUInt8 uses) {
  const MUInt32 depth = (id >> 24) & 0xFu;
  const MUInt8 r = MUInt8(((id >> 8) & 0xFu) + 1), g = MUInt8(((id >> 4) & 0xFu) + 1),
               b = MUInt8((id & 0xFu) + 1);
  const bool redLow = (id & kRedLowBit) != 0;
  QvColorFormat f{};
  f.id = id;
  f.kind = QVCOLOR_KIND_RGB;
  f.uses = uses;
  f.bitsPerPixel = MUInt8(8 * (depth - 3));
  f.planes = 1;
  f.hDiv = f.vDiv = f.interleave = 1;
  f.redBits = r;
  f.greenBits = g;
  f.blueBits = b;
  f.alphaBits = ClassOf(id) == kClassRgbAlpha ? 8 : 0;
  f.redShift = redLow ? 0 : MUInt8(g + b);
  f.greenShift = redLow ? r : b;
  f.blueShift = redLow ? MUInt8(g + r) : 0;
  return f;
}

// A planar YUV row from the ID: layout 8 (U plane first) or 0xA (V first) in bits 8-11, the
// horizontal and vertical chroma subsampling codes in bits 4-7 and 0-3 (divisor = code + 1).
constexpr QvColorFormat PlanarRow(MUInt32 id, MUInt8 uses) {
  QvColorFormat f{};
  f.id = id;
  f.kind = QVCOLOR_KIND_YUV_PLANAR;
  f.uses = uses;
  f.bitsPerPixel = 8;
  f.planes = 3;
  f.hDiv = MUInt8(((id >> 4) & 0xFu) + 1);
  f.vDiv = MUInt8((id & 0xFu) + 1);
  f.interleave = 1;
  f.vFirst = ((id >> 8) & 0xFu) == kYuvLayoutPlanarVU;
  return f;
}

constexpr QvColorFormat Row(MUInt32 id, QvColorKind kind, MUInt8 uses, MUInt8 bpp, MUInt8 planes,
                            MUInt8 hDiv, MUInt8 vDiv, MUInt8 interleave, MUInt8 offY = 0,
                            MUInt8 offU = 0, MUInt8 offV = 0) {
  QvColorFormat f{};
  f.id = id;
  f.kind = kind;
  f.uses = uses;
  f.bitsPerPixel = bpp;
  f.planes = planes;
  f.hDiv = hDiv;
  f.vDiv = vDiv;
  f.interleave = interleave;
  f.offY = offY;
  f.offU = offU;
  f.offV = offV;
  return f;
}

// Packed YUV: 4:4:4 pixels of three bytes, 4:2:2 pixel pairs of four bytes (Y0 and Y1 share one U
// and one V; offY is the first luma byte, the second follows two bytes later). The odd 4:2:2
// orders are stored like the even order below them.
constexpr QvColorFormat Packed444(MUInt32 id, MUInt8 y, MUInt8 u, MUInt8 v) {
  return Row(id, QVCOLOR_KIND_YUV_PACKED, kDescribe | kPP, 24, 1, 1, 1, 1, y, u, v);
}
constexpr QvColorFormat Packed422(MUInt32 id, MUInt8 y, MUInt8 u, MUInt8 v) {
  return Row(id, QVCOLOR_KIND_YUV_PACKED, kDescribe | kPP, 16, 1, 2, 1, 1, y, u, v);
}
// Luma plane plus one plane of chroma pairs; offU and offV place U and V inside a pair.
constexpr QvColorFormat SemiPlanar(MUInt32 id, MUInt8 uses, MUInt8 vDiv, bool vFirst) {
  return Row(id, QVCOLOR_KIND_YUV_SEMIPLANAR, uses, 8, 3, 2, vDiv, 2, 0, vFirst ? 1 : 0,
             vFirst ? 0 : 1);
}

constexpr QvColorFormat kFormats[] = {
    RgbRow(QVCOLOR_RGB565, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_BGR565, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_RGB555, kDescribe | kPP),
    RgbRow(QVCOLOR_BGR555, kDescribe | kPP),
    RgbRow(QVCOLOR_RGB444, kDescribe | kPP),
    RgbRow(QVCOLOR_BGR444, kDescribe | kPP),
    RgbRow(QVCOLOR_RGB666, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_BGR666, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_RGB888, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_BGR888, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_XRGB8888, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_XBGR8888, kDescribe | kAlloc | kPP),
    RgbRow(QVCOLOR_ARGB8888, kDescribe | kAlloc),
    RgbRow(QVCOLOR_ABGR8888, kDescribe | kAlloc),
    RgbRow(QVCOLOR_ARGB8888_EX, kDescribe | kAlloc),
    RgbRow(QVCOLOR_ABGR8888_EX, kDescribe | kAlloc),

    Row(QVCOLOR_PAL1, QVCOLOR_KIND_PALETTE, kPP, 1, 1, 1, 1, 1),
    Row(QVCOLOR_PAL2, QVCOLOR_KIND_PALETTE, 0, 2, 1, 1, 1, 1),
    Row(QVCOLOR_PAL4, QVCOLOR_KIND_PALETTE, kPP, 4, 1, 1, 1, 1),
    Row(QVCOLOR_PAL8, QVCOLOR_KIND_PALETTE, kAlloc | kPP, 8, 1, 1, 1, 1),

    Row(QVCOLOR_GRAY1, QVCOLOR_KIND_GREY, kDescribe, 1, 1, 1, 1, 1),
    Row(QVCOLOR_GRAY2, QVCOLOR_KIND_GREY, kDescribe, 2, 1, 1, 1, 1),
    Row(QVCOLOR_GRAY4, QVCOLOR_KIND_GREY, kDescribe, 4, 1, 1, 1, 1),
    Row(QVCOLOR_GRAY8, QVCOLOR_KIND_GREY, kDescribe | kAlloc | kPP, 8, 1, 1, 1, 1),
    Row(QVCOLOR_GRAY16, QVCOLOR_KIND_GREY, kDescribe, 16, 1, 1, 1, 1),

    Packed444(QVCOLOR_YUV444_PACKED(0), 0, 1, 2),  // Y U V
    Packed444(QVCOLOR_YUV444_PACKED(2), 0, 2, 1),  // Y V U
    Packed444(QVCOLOR_YUV444_PACKED(4), 2, 0, 1),  // U V Y
    Packed444(QVCOLOR_YUV444_PACKED(6), 2, 1, 0),  // V U Y
    Packed422(QVCOLOR_YUYV, 0, 1, 3),
    Packed422(QVCOLOR_YUV422_PACKED(1), 0, 1, 3),
    Packed422(QVCOLOR_YVYU, 0, 3, 1),
    Packed422(QVCOLOR_YUV422_PACKED(3), 0, 3, 1),
    Packed422(QVCOLOR_UYVY, 1, 0, 2),
    Packed422(QVCOLOR_YUV422_PACKED(5), 1, 0, 2),
    Packed422(QVCOLOR_VYUY, 1, 2, 0),
    Packed422(QVCOLOR_YUV422_PACKED(7), 1, 2, 0),

    PlanarRow(QVCOLOR_YUV444P, kDescribe | kAlloc | kPP),
    PlanarRow(QVCOLOR_YUV440P, kDescribe | kAlloc | kPP),
    PlanarRow(QVCOLOR_YUV441P, kDescribe | kPP),
    PlanarRow(QVCOLOR_YUV422P, kDescribe | kAlloc | kPP),
    PlanarRow(QVCOLOR_YUV420P, kDescribe | kAlloc | kPP),
    PlanarRow(QVCOLOR_YUV411P, kDescribe | kPP),
    PlanarRow(QVCOLOR_YVU444P, kDescribe | kPP),
    PlanarRow(QVCOLOR_YVU440P, kDescribe | kPP),
    PlanarRow(QVCOLOR_YVU422P, kDescribe | kPP),
    PlanarRow(QVCOLOR_YVU420P, kDescribe | kPP),

    SemiPlanar(QVCOLOR_NV21, kDescribe | kAlloc | kPP, 2, true),
    SemiPlanar(QVCOLOR_NV12, kPP, 2, false),
    SemiPlanar(QVCOLOR_NV16, kPP, 1, false),
    SemiPlanar(QVCOLOR_NV61, kPP, 1, true),
    // Luma every two bytes from offset 0, chroma every four bytes from offsets 2 and 3.
    Row(QVCOLOR_PACKED16, QVCOLOR_KIND_YUV_PACKED, kPP, 16, 1, 2, 1, 1, 0, 2, 3),
    Row(QVCOLOR_TEXTURE_PAYLOAD, QVCOLOR_KIND_PAYLOAD, 0, 4, 1, 1, 1, 1),
};
constexpr MInt32 kFormatCount = MInt32(sizeof(kFormats) / sizeof(kFormats[0]));

const QvColorFormat *Find(MUInt32 id) {
  for (const QvColorFormat &f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

// An RGB or planar YUV ID without a row, described from its fields; false for any other ID.
bool Derive(MUInt32 id, QvColorFormat *out) {
  const MUInt32 cls = ClassOf(id);
  if (cls == kClassRgb || cls == kClassRgbAlpha) {
    const MUInt32 depth = (id >> 24) & 0xFu;
    if (depth < 4 || depth > 7) return false;
    // The post-processor takes RGB of 16 bits or more without alpha; the description takes all.
    const bool pp = cls == kClassRgb && depth >= 5;
    *out = RgbRow(id, MUInt8(kDescribe | (pp ? kPP : 0)));
    return true;
  }
  if (cls == kClassYuv && (id & 0x0FFFC000u) == 0) {
    const MUInt32 layout = (id >> 8) & 0xFu;
    if (layout != kYuvLayoutPlanar && layout != kYuvLayoutPlanarVU) return false;
    *out = PlanarRow(id, kPP);
    return true;
  }
  return false;
}

}  // namespace

bool QvColorFormatOf(MUInt32 id, QvColorFormat *out) {
  if (out == nullptr) return false;
  const QvColorFormat *f = Find(id);
  MUInt32 matrix = 0;
  const MUInt32 cls = ClassOf(id);
  if (f == nullptr && (cls == kClassYuv || cls == kClassGrey)) {
    matrix = id & QVCOLOR_MATRIX_MASK;
    f = Find(id & ~QVCOLOR_MATRIX_MASK);
  }
  QvColorFormat d{};
  if (f == nullptr) {
    if (!Derive(id & ~matrix, &d)) return false;
    f = &d;
  }
  *out = *f;
  out->matrix = matrix;
  return true;
}

MInt32 QvColorBytesPerPixel(MUInt32 id) {
  QvColorFormat f;
  if (!QvColorFormatOf(id, &f)) return 0;
  return f.bitsPerPixel % 8 == 0 ? f.bitsPerPixel / 8 : 0;
}

const QvColorFormat *QvColorTable(MInt32 *count) {
  if (count != nullptr) *count = kFormatCount;
  return kFormats;
}
