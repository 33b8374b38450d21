// Direct merging: an overlay blended over a 16- or 24-bit RGB bitmap at a position, through an
// optional grey mask at its own position; the key-colour mask builder; and the line compositors
// that lay 32-bit pixels with alpha over 16- and 24-bit lines (the loader's transparent-colour
// path). Weights are the fill's: opacity x 81 x 256, or (255 - m) x opacity x 81 through a mask,
// applied as a step of weight / 2^21 towards the overlay.
#include <cstdint>

#include "imaging/mdutils_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

// The shift rounds down, so the overlay is not quite reached even at opacity 100, where the weight
// is 2,073,600 and a little under 2^21: from 0 towards 200 the result is 197, from 200 towards 0
// it is 200 - 198 = 2. The largest product, 255 x 2,073,600, still fits in 32 bits.
inline MInt32 Step(MInt32 d, MInt32 s, MInt32 weight) {
  return (d + (((s - d) * weight) >> 21)) & 0xFF;
}

inline MUInt32 Load16(const MByte *p) {
  return MUInt32(p[0]) | (MUInt32(p[1]) << 8);
}
inline void Store16(MByte *p, MUInt32 v) {
  p[0] = MByte(v);
  p[1] = MByte(v >> 8);
}
// Takes channels on the 8-bit scale and drops their low 3, 2 and 3 bits. The low channel is
// shifted without a mask, so it must lie within 0 to 255, which Step and Over both keep to.
inline MUInt32 Pack565(MInt32 hi, MInt32 mid, MInt32 lo) {
  return ((MUInt32(hi) << 8) & 0xF800) | ((MUInt32(mid) << 3) & 0x7E0) | (MUInt32(lo) >> 3);
}

bool IsMergeFormat(MUInt32 id) {
  return id == QVCOLOR_RGB565 || id == QVCOLOR_BGR565 || id == QVCOLOR_RGB888 ||
         id == QVCOLOR_BGR888;
}

int64_t Max64(int64_t a, int64_t b) {
  return a > b ? a : b;
}
int64_t Min64(int64_t a, int64_t b) {
  return a < b ? a : b;
}

// Clips the blend to the rectangle shared by destination, overlay and mask, then changes the
// destination in place. The refusals come before the first write, and an empty rectangle is
// success with nothing changed. A null position counts as (0, 0).
MRESULT MergeOld(MBITMAP *dst, const MBITMAP *ov, const MPOINT *pos, const MBITMAP *mask,
                 const MPOINT *maskPos, MInt32 opacity) {
  if (dst == nullptr || ov == nullptr) return MERR_INVALID_PARAM;
  if (mask != nullptr && mask->colorId != QVCOLOR_GRAY8) return MERR_UNSUPPORTED;
  if (dst->height <= 0 || dst->width <= 0 || ov->height <= 0 || ov->width <= 0) {
    return MERR_UNSUPPORTED;
  }
  // The overlay is read with the destination's layout, so it must have the same format.
  if (!IsMergeFormat(dst->colorId) || ov->colorId != dst->colorId) return MERR_UNSUPPORTED;
  if (mask != nullptr && (mask->width <= 0 || mask->height == 0)) return MERR_UNSUPPORTED;
  // Above 100 the weights overflow 32 bits.
  if (opacity < 0 || opacity > 100) return MERR_INVALID_PARAM;
  MRESULT r = MdCheckBitmapPlanes(dst);
  if (r == MERR_NONE) r = MdCheckBitmapPlanes(ov);
  if (r != MERR_NONE) return r;
  if (mask != nullptr && (mask->plane[0] == nullptr || mask->pitch[0] < mask->width)) {
    return MERR_INVALID_PARAM;
  }

  // 64-bit coordinates keep sums such as x + ov->width from overflowing when a position lies near
  // the 32-bit limits.
  const int64_t x = pos != nullptr ? pos->x : 0, y = pos != nullptr ? pos->y : 0;
  const int64_t mx = maskPos != nullptr ? maskPos->x : 0, my = maskPos != nullptr ? maskPos->y : 0;
  const bool bottomUp = mask != nullptr && mask->height < 0;
  const int64_t mh = mask == nullptr ? 0 : (bottomUp ? -int64_t(mask->height) : mask->height);
  int64_t left = Max64(0, x), top = Max64(0, y);
  int64_t right = Min64(dst->width, x + ov->width), bottom = Min64(dst->height, y + ov->height);
  // Outside the mask nothing is blended, so the mask narrows the rectangle as well as weighting
  // it. This also keeps m[X - mx] below inside the mask.
  if (mask != nullptr) {
    left = Max64(left, mx);
    top = Max64(top, my);
    right = Min64(right, mx + mask->width);
    bottom = Min64(bottom, my + mh);
  }
  const bool is16 = dst->colorId == QVCOLOR_RGB565 || dst->colorId == QVCOLOR_BGR565;
  const intptr_t bytes = is16 ? 2 : 3;
  const MInt32 plainWeight = opacity * 81 * 256;
  for (int64_t Y = top; Y < bottom; ++Y) {
    MByte *d = dst->plane[0] + intptr_t(Y) * dst->pitch[0];
    const MByte *o = ov->plane[0] + intptr_t(Y - y) * ov->pitch[0];
    const MByte *m = nullptr;
    if (mask != nullptr) {
      // A negative mask height means rows stored bottom first: with 3 rows, the mask's top line (Y
      // == my) is row 2 in memory.
      const int64_t row = bottomUp ? mh - 1 - (Y - my) : Y - my;
      m = mask->plane[0] + intptr_t(row) * mask->pitch[0];
    }
    for (int64_t X = left; X < right; ++X) {
      // Mask value 0 lets the overlay through most strongly and 255 leaves the destination as it
      // is. The strongest masked weight, 255 x 100 x 81 = 2,065,500, stays just below the plain
      // 2,073,600.
      const MInt32 weight = m != nullptr ? (255 - m[X - mx]) * opacity * 81 : plainWeight;
      MByte *dp = d + intptr_t(X) * bytes;
      const MByte *op = o + intptr_t(X - x) * bytes;
      if (is16) {
        // The fields are widened to the 8-bit scale with zero low bits, so a full 5-bit field
        // counts as 248; they are blended there and cut back to 5-6-5.
        const MUInt32 p = Load16(dp), q = Load16(op);
        Store16(dp, Pack565(Step(MInt32((p & 0xF800) >> 8), MInt32((q & 0xF800) >> 8), weight),
                            Step(MInt32((p & 0x7E0) >> 3), MInt32((q & 0x7E0) >> 3), weight),
                            Step(MInt32((p & 0x1F) << 3), MInt32((q & 0x1F) << 3), weight)));
      } else {
        for (int k = 0; k < 3; ++k) dp[k] = MByte(Step(dp[k], op[k], weight));
      }
    }
  }
  return MERR_NONE;
}

// Writes 255 where a pixel has colour B, 0 where it has colour A and a grade elsewhere. Used in
// MergeOld, such a mask hides the overlay at B and shows it at A.
MRESULT MaskBuffer(const MBITMAP *src, MUInt32 colorA, MUInt32 colorB, MBITMAP *mask) {
  if (src == nullptr || mask == nullptr) return MERR_INVALID_PARAM;
  if (mask->colorId != QVCOLOR_GRAY8 || src->colorId != QVCOLOR_RGB888) return MERR_UNSUPPORTED;
  if (src->width != mask->width || src->height != mask->height) return MERR_INVALID_PARAM;
  if (src->width <= 0 || src->height <= 0) return MERR_UNSUPPORTED;
  if (MdCheckBitmapPlanes(src) != MERR_NONE || mask->plane[0] == nullptr ||
      mask->pitch[0] < mask->width) {
    return MERR_INVALID_PARAM;
  }
  // Channels in the pixel's byte order: blue, green, red.
  const MInt32 a[3] = {MInt32((colorA >> 16) & 0xFF), MInt32((colorA >> 8) & 0xFF),
                       MInt32(colorA & 0xFF)};
  const MInt32 b[3] = {MInt32((colorB >> 16) & 0xFF), MInt32((colorB >> 8) & 0xFF),
                       MInt32(colorB & 0xFF)};
  // The grade is measured on one channel, the first in blue, green, red order where the two
  // colours differ. Equal colours have none and would make the divisor below zero, so they are
  // refused before the mask is written.
  int k = 0;
  while (k < 3 && a[k] == b[k]) ++k;
  if (k == 3) return MERR_INVALID_PARAM;
  for (MInt32 y = 0; y < src->height; ++y) {
    const MByte *p = src->plane[0] + intptr_t(y) * src->pitch[0];
    MByte *m = mask->plane[0] + intptr_t(y) * mask->pitch[0];
    for (MInt32 x = 0; x < src->width; ++x, p += 3) {
      MInt32 v;
      if (p[0] == b[0] && p[1] == b[1] && p[2] == b[2]) {
        v = 255;
      } else if (p[0] == a[0] && p[1] == a[1] && p[2] == a[2]) {
        v = 0;
      } else {
        // t runs from 0 at B to 255 at A, also when A is the smaller value, as the signs cancel.
        // With blue 255 for A and 0 for B, a blue of 51 gives t = 51 and mask 204; values beyond
        // an end are clamped to that end's mask.
        const MInt32 t = (p[k] - b[k]) * 255 / (a[k] - b[k]);
        v = t < 0 ? 255 : (t > 255 ? 0 : 255 - t);
      }
      m[x] = MByte(v);
    }
  }
  return MERR_NONE;
}

// The divisor is 256 but alpha ends at 255, so alpha 255 from 0 towards 255 would give 254. The
// line functions therefore copy opaque pixels instead of calling this.
inline MInt32 Over(MInt32 d, MInt32 s, MInt32 a) {
  return d + ((a * (s - d)) >> 8);
}

// QVCOLOR_ARGB8888 pixels over one destination line; `kBgr`: 24-bit blue first (QVCOLOR_RGB888),
// else red first; 5-6-5 `kRedHigh`: red in the high field.
template <bool kBgr>
void Merge24(MInt32 n, MByte *d, const MByte *s) {
  for (MInt32 i = 0; i < n; ++i, d += 3, s += 4) {
    const MInt32 a = s[3];
    if (a == 0) continue;
    const MInt32 c0 = kBgr ? s[0] : s[2], c2 = kBgr ? s[2] : s[0];
    if (a == 255) {
      d[0] = MByte(c0);
      d[1] = s[1];
      d[2] = MByte(c2);
    } else {
      d[0] = MByte(Over(d[0], c0, a));
      d[1] = MByte(Over(d[1], s[1], a));
      d[2] = MByte(Over(d[2], c2, a));
    }
  }
}

template <bool kRedHigh>
void Merge565(MInt32 n, MByte *d, const MByte *s) {
  for (MInt32 i = 0; i < n; ++i, d += 2, s += 4) {
    const MInt32 a = s[3];
    if (a == 0) continue;
    const MInt32 hiS = kRedHigh ? s[2] : s[0], loS = kRedHigh ? s[0] : s[2];
    MUInt32 w;
    if (a == 255) {
      w = ((MUInt32(hiS) & 0xF8) << 8) | ((MUInt32(s[1]) & 0xFC) << 3) | (MUInt32(loS) >> 3);
    } else {
      const MUInt32 p = Load16(d);
      w = Pack565(Over(MInt32((p & 0xF800) >> 8), hiS, a), Over(MInt32((p & 0x7E0) >> 3), s[1], a),
                  Over(MInt32((p & 0x1F) << 3), loS, a));
    }
    Store16(d, w);
  }
}

typedef void (*MergeLineFn)(MInt32, MByte *, const MByte *);

// A null result stands for an unsupported pair of formats, which s_MergerLine turns into
// MERR_INVALID_PARAM.
MergeLineFn MergerFor(MUInt32 dstColorId, MUInt32 srcColorId) {
  if (srcColorId != QVCOLOR_ARGB8888) return nullptr;
  switch (dstColorId) {
    case QVCOLOR_RGB888:
      return &Merge24<true>;
    case QVCOLOR_BGR888:
      return &Merge24<false>;
    case QVCOLOR_RGB565:
      return &Merge565<true>;
    case QVCOLOR_BGR565:
      return &Merge565<false>;
    default:
      return nullptr;
  }
}

}  // namespace

MRESULT s_MergerLine(MInt32 width, MByte *dst, MUInt32 dstColorId, const MByte *src,
                     MUInt32 srcColorId) {
  const MergeLineFn fn = MergerFor(dstColorId, srcColorId);
  if (fn == nullptr || dst == nullptr || src == nullptr) return MERR_INVALID_PARAM;
  // A width of zero or less is success without a write, once formats and pointers have passed.
  if (width > 0) fn(width, dst, src);
  return MERR_NONE;
}

MRESULT s_MergerBuffer(MInt32 width, MInt32 lines, MByte *dst, MUInt32 dstColorId, MInt32 dstPitch,
                       const MByte *src, MUInt32 srcColorId, MInt32 srcPitch) {
  // The arguments are checked by s_MergerLine, so a bad one is refused at the first line before
  // anything is written. Pitches are in bytes; with no lines the result is MERR_NONE.
  for (MInt32 y = 0; y < lines; ++y) {
    const MRESULT r = s_MergerLine(width, dst, dstColorId, src, srcColorId);
    if (r != MERR_NONE) return r;
    dst += dstPitch;
    src += srcPitch;
  }
  return MERR_NONE;
}

MRESULT MdBitmapMergeOld(MHandle /*mgr*/, MBITMAP *dst, const MBITMAP *overlay,
                         const MPOINT *position, const MBITMAP *mask, const MPOINT *maskPosition,
                         MInt32 opacity) {
  return MdMapResult(MergeOld(dst, overlay, position, mask, maskPosition, opacity),
                     g_dwMergeReturn);
}

MRESULT MdGetMaskBuffer(const MBITMAP *src, MUInt32 colorA, MUInt32 colorB, MBITMAP *mask) {
  return MdMapResult(MaskBuffer(src, colorA, colorB, mask), g_dwGetMaskBufReturn);
}
