// Internal structures of the post-processor: pixel descriptions, the processor built for one
// pair of image descriptions, and the kernels that run over a rectangle.
#ifndef QVUI_POSTPROCESS_POSTPROCESS_H
#define QVUI_POSTPROCESS_POSTPROCESS_H

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvpostprocess.h"

// Internal layout codes of one side (the colour formats' layouts come from the colour table).
constexpr MUInt32 kPixRgb = 256;
constexpr MUInt32 kPixPacked422First = 512;  // 512..515 the even orders
constexpr MUInt32 kPixYUYV = 513;
constexpr MUInt32 kPixPacked422Odd = 528;    // 528..531 the odd orders (luma pairs)
constexpr MUInt32 kPixPacked444First = 576;  // 576..579
constexpr MUInt32 kPixGrey = 640;
constexpr MUInt32 kPixPlanarVU = 768;   // 768..772: V before U
constexpr MUInt32 kPixPlanarUV = 1024;  // 1024..1028
constexpr MUInt32 kPixI420 = 1025;
constexpr MUInt32 kPixI440 = 1026;
constexpr MUInt32 kPixI422 = 1027;
constexpr MUInt32 kPixI444 = 1028;
// Semi-planar and the packed 16-bit layout keep their colour IDs as codes.
constexpr MUInt32 kPixNV21 = QVCOLOR_NV21;
constexpr MUInt32 kPixNV12 = QVCOLOR_NV12;
constexpr MUInt32 kPixNV16 = QVCOLOR_NV16;
constexpr MUInt32 kPixNV61 = QVCOLOR_NV61;
constexpr MUInt32 kPixPacked16 = QVCOLOR_PACKED16;

// Matrix IDs: bit 0 limited range, bit 1 full range.
constexpr MUInt32 kMatYuv601 = 0x10001;
constexpr MUInt32 kMatYcc601 = 0x10002;
constexpr MUInt32 kMatYuv709 = 0x20001;
constexpr MUInt32 kMatYcc709 = 0x20002;

enum MPPConvKind { kConvYuvYuv = 0, kConvYuvRgb = 1, kConvRgbRgb = 2, kConvRgbYuv = 3 };
enum MPPLayoutKind { kLayoutRgb = 0, kLayoutPacked = 1, kLayoutPlanar = 2 };

struct MPPPixel {
  MUInt32 pixelId;
  MUInt32 width, height;
  MUInt32 matrixId;  // YUV and grey
  MUInt32 bpp;       // RGB and palette
  MUInt32 mask[3];   // red, green, blue
  MInt32 size[3];    // channel widths
  MInt32 pos[3];     // channel positions (lowest set bit)
  const MByte *palette;
  bool isPalette;
  // Layout parameters.
  MInt32 planes;
  MInt32 bytes[3];  // bytes per pixel (per pixel pair for packed 4:2:2 chroma) of each plane
  MInt32 hdiv[3], vdiv[3];
  MInt32 offs[3];  // byte offsets of Y, U, V in a packed pixel
  MPPLayoutKind kind;
};

// Word offsets of the luma, U and V tables inside a YUV-to-RGB conversion table.
constexpr MInt32 kTab24TY = 320, kTab24TU = 576, kTab24TV = 832, kTab24Words = 1088;
constexpr MInt32 kTab16TY = 120, kTab16TU = 376, kTab16TV = 632, kTab16Words = 888;
// Byte ranges of the clamp tables: 8-bit [0, 1280); 5-bit [0, 160); 6-bit [160, 480).
constexpr MInt32 kClamp8End = 1280, kClamp5End = 160, kClamp6End = 480;

struct MPPProcessor {
  MPPParam param;  // the caller's words, adjustments clamped
  MPPPixel dst, src;
  MUInt32 sW, sH, dW, dH;  // after the fit adjustments
  MInt32 sOx, sOy, dOx, dOy;
  MRECT rtSrc;
  MUInt32 stepX, stepY;
  bool swap, mirrorLR, mirrorTB;
  bool resample, chromaInterp1, chromaInterp2;
  MPPConvKind convKind;
  MInt32 blockMode;
  bool oneToOne;
  bool dither;
  // The kernel's view of the destination (divisors and origin exchanged under swap).
  MInt32 kxStep[3];
  MInt32 khdiv[3], kvdiv[3];
  MInt32 kdOx, kdOy;
  int64_t firstCol, lastCol;  // edge thresholds (kernel columns)
  // Conversion table: YUV to RGB (clamp bytes then TY, TU, TV) or RGB to YUV (T0..T7).
  MInt32 *table;
  bool table16;     // 5- and 6-bit clamp tables (16-bit destination with 5/6-bit channels)
  bool tableClamp;  // adjustments can push a channel out of the clamp table: clamp the index
  // The current call.
  MByte *srcPlane[3];
  MInt32 srcPitch[3];
  MByte *dstPlane[3];
  MInt32 dstPitch[3];
  // Test seams: run every rectangle through the generic kernel; observe the strips.
  bool forceGeneric;
  void (*observer)(void *user, int slot, const MRECT *rect);
  void *observerUser;
  int slotIndex;
};

struct MPPHandleRec {
  MInt32 blockMode;
  MPPProcessor *slot[3];
};

// Kernel convention: rectangle in source orientation (kernel view), destination pitches,
// source pitches, destination planes (positioned at the strip's first pixel), source planes
// (image origin), processor. 0 when the kernel did the work, 3 when the case is not its own.
typedef MRESULT (*MPPKernel)(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                             MByte **dst, MByte **src, const MPPProcessor *p);

MRESULT MPPCreateIn(const MImageInfo *dst, const MImageInfo *src, const MPPParam *param,
                    MPPProcessor **out);
void MPPDestroyIn(MPPProcessor *p);
MRESULT MMapPixel(MPPPixel *out, const MImageInfo *info);
MRESULT MCalMask(MPPProcessor *p);
MRESULT MPProcessIn(MPPProcessor *p, MByte **dstPlanes, const MRECT *rect, const MInt32 *dstPitches,
                    MByte **srcPlanes, const MInt32 *srcPitches);
MRESULT MProcessImage_C(MPPProcessor *p, const MRECT *strip);
MRESULT ANY_ANY_Bilinear_No_Table(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                                  MByte **dst, MByte **src, const MPPProcessor *p);
MRESULT ANY_ANY_C_SLOW(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                       MByte **dst, MByte **src, const MPPProcessor *p);
MRESULT ANY_ANY_C_FAST_R8G8B8(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch,
                              MByte **dst, MByte **src, const MPPProcessor *p);
MRESULT YUV2YUV_Fast(const MRECT *rect, const MInt32 *dstPitch, const MInt32 *srcPitch, MByte **dst,
                     MByte **src, const MPPProcessor *p);

// One byte plane of a tile copied with swapped axes: column p of row q reads src[q][so[p]] and
// writes dst[q][dof[p]]; at most kMPPCopyCols columns.
constexpr MInt32 kMPPCopyCols = 256;
struct MPPPlaneCopy {
  const MByte *const *src;
  const MInt32 *so;
  MByte *const *dst;
  const intptr_t *dof;
  MInt32 cols, rows;
  // The caller's word that the tile is laid out evenly: source lines equally spaced, destination
  // rows on consecutive bytes (ascending or descending), samples one byte apart (two for the
  // interleaved planes of MPPCopyTransposedPair) and destination columns equally spaced.
  bool even;
};
void MPPCopyTransposed(const MPPPlaneCopy &g);
// Whether a[k] - a[0] == k * (a[1] - a[0]) for every k < n, and, when step is not 0, a[1] - a[0] ==
// step (n >= 2). Branch-free, so that the compiler can vectorize it.
template <typename T>
inline bool MPPEvenRun(const T *a, MInt32 n, intptr_t step) {
  if (n < 2) return false;
  const intptr_t d = intptr_t(a[1] - a[0]);
  intptr_t bad = step != 0 ? d ^ step : 0;
  for (MInt32 k = 2; k < n; ++k) bad |= intptr_t(a[k] - a[0]) ^ (intptr_t(k) * d);
  return bad == 0;
}
// Two planes whose source samples are interleaved: b reads the byte after each byte a reads (the
// same offsets, b.src[q] == a.src[q] + 1).
void MPPCopyTransposedPair(const MPPPlaneCopy &a, const MPPPlaneCopy &b);
// An evenly laid out region without tables: row q, column p reads src[q * ls + p * st] and
// writes dst[q * rs + p * ds], rs 1 or -1. With st 2 and dst2 not null the bytes after the
// samples (interleaved chroma) go to dst2[q * rs + p * ds2] as well.
struct MPPEvenCopy {
  const MByte *src;
  intptr_t ls;
  MByte *dst;
  intptr_t rs, ds;
  MByte *dst2;
  intptr_t ds2;
  MInt32 cols, rows;
};
void MPPCopyTransposedEven(const MPPEvenCopy &e);

// The test seams (MPPTestProcessor, MPPTestForceGeneric, MPPTestSetRectObserver) are declared
// with the platform's other test hooks in platform/qv_testhooks.h.

// Shared helpers of the kernels.
namespace pp {

inline MInt32 Clamp(MInt32 v, MInt32 lo, MInt32 hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Arithmetic shift right of a 32-bit word sum, computed without signed overflow.
inline MInt32 SumShift20(MInt32 a, MInt32 b) {
  return MInt32(MUInt32(a) + MUInt32(b)) >> 20;
}
inline MInt32 GreenShift20(MInt32 tu, MInt32 tv, MInt32 ty) {
  return MInt32(((MUInt32(tu) + MUInt32(tv)) << 16) + MUInt32(ty)) >> 20;
}

// 16.16 source position of kernel coordinate k (64-bit: large images overflow 32 bits).
inline int64_t Position(MInt32 srcOrigin, MInt32 k, MInt32 dstOrigin, MUInt32 step, bool bilinear) {
  int64_t g = int64_t(srcOrigin) * 65536 + (int64_t(k) - dstOrigin) * int64_t(step);
  if (bilinear) g += int64_t(step / 2) - 0x8000;
  return g;
}

inline MInt32 Lerp(MInt32 a, MInt32 b, MInt32 c, MInt32 d, MInt32 fx, MInt32 fy) {
  const MInt32 top = (a * 65536 + (b - a) * fx) >> 16;
  const MInt32 bot = (c * 65536 + (d - c) * fx) >> 16;
  return ((top * 65536 + (bot - top) * fy) >> 16) & 0xFF;
}

// Words in little-endian byte order, whatever the host's order (one load or store on the
// little-endian targets).
inline bool LittleEndian() {
  const MUInt32 one = 1;
  MByte b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}
inline uint64_t Load64LE(const MByte *p) {
  uint64_t v = 0;
  if (LittleEndian()) {
    std::memcpy(&v, p, 8);
    return v;
  }
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}
inline void Store64LE(MByte *p, uint64_t v) {
  if (LittleEndian()) {
    std::memcpy(p, &v, 8);
    return;
  }
  for (int k = 0; k < 8; ++k) p[k] = MByte(v >> (8 * k));
}
inline void Store32LE(MByte *p, MUInt32 v) {
  if (LittleEndian()) {
    std::memcpy(p, &v, 4);
    return;
  }
  for (int k = 0; k < 4; ++k) p[k] = MByte(v >> (8 * k));
}

// Source row of kernel row i: the row and vertical weight as the generic kernel finds them.
struct RowPos {
  MInt32 row;
  MInt32 fy;
};
inline RowPos RowAt(const MPPProcessor &P, MInt32 i, bool bil) {
  const int64_t gy = Position(P.sOy, i, P.kdOy, P.stepY, bil);
  int64_t r = gy >> 16;
  MInt32 fy = 0;
  if (r < P.rtSrc.top) {
    r = P.rtSrc.top;
  } else {
    fy = MInt32(gy - (r << 16));
  }
  if (r > P.rtSrc.bottom - 1) r = P.rtSrc.bottom - 1;
  return RowPos{MInt32(r), fy};
}
// The line of source plane k for source row `row`, and its second line for interpolation.
inline const MByte *PlaneLine(const MPPProcessor &P, MByte *const *src, const MInt32 *pitch, int k,
                              MInt32 row, const MByte **second) {
  const MInt32 vd = P.src.vdiv[k];
  const MInt32 last = (P.rtSrc.bottom - 1) / vd;
  MInt32 pr = row / vd, pr2;
  if (pr >= last) {
    pr = pr2 = last;
  } else {
    pr2 = (row + 1) / vd != row / vd ? pr + 1 : pr;
  }
  if (second != nullptr) *second = src[k] + intptr_t(pr2) * pitch[k];
  return src[k] + intptr_t(pr) * pitch[k];
}
// Kernel columns [a, b) of a rectangle whose positions need no edge clamping.
inline void InteriorColumns(const MPPProcessor &P, const MRECT &K, MInt32 *a, MInt32 *b) {
  int64_t lo = P.firstCol > K.left ? P.firstCol : K.left;
  int64_t hi = P.lastCol - 1 < K.right ? P.lastCol - 1 : K.right;
  if (lo > K.right) lo = K.right;
  if (hi < lo) hi = lo;
  *a = MInt32(lo);
  *b = MInt32(hi);
}

}  // namespace pp

#endif
