// Zoom decoding: a rectangle of a JPEG image scaled to a target size, decoded at the largest
// power-of-two reduction the target allows, only the source lines the rectangle needs, strip by
// strip, each strip resampled and converted by the post-processor straight into the caller's
// buffer. Decoded lines that the next strip (or the next call walking down the image) needs again
// stay in the strip buffer instead of being decoded twice. Also the one-call rectangle decode at
// a zoom factor.
#include <cstdint>
#include <cstring>

#include "imaging/codec_internal.h"
#include "platform/qv_saturate.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"

namespace {

constexpr int64_t kStripBudget = 0x20000;  // bytes of source data a strip should touch
constexpr MInt32 kMaxStripLines = 16;

// Rounds up, for a non-negative a and a positive b: 17 over 8 gives 3. The sum is formed in 64
// bits so that it cannot overflow for 32-bit arguments.
MInt32 CeilDiv(int64_t a, int64_t b) {
  return MInt32((a + b - 1) / b);
}

// The strip buffer: decoded lines [top, top + rows) of the column window, planes in one block.
struct StripBuffer {
  MCodecLineCache *c;  // the codec's cache record holds the block between calls
  MInt32 top, rows;
  MInt32 col0, width;  // decoded column of buffer column 0, and the window's width
  MInt32 hSub, vSub, planes, bytes;
};

// The old block is freed first, so on any failure the record is left empty and not half replaced.
// Planar widths round up to 16 and RGB lines to 4 bytes: a width of 17 gives a pitch of 32 for
// grey but 52 for RGB.
MRESULT AllocStrip(MCodecLineCache *c, MUInt32 native, MInt32 width, MInt32 lines) {
  MdFreeLineCache(c);
  const int64_t W = (int64_t(width) + 15) & ~int64_t(15);
  int64_t p0 = W, p1 = 0, chromaRows = 0;
  switch (native) {
    case QVOLDCOLOR_R8G8B8:
    case QVOLDCOLOR_B8G8R8:
      p0 = ((int64_t(width) * 24 + 31) / 32) * 4;
      break;
    case QVOLDCOLOR_YUV420P:
      // A width of 33 rounds to 48, so chroma lines are 24 bytes, and five luma lines need three
      // chroma rows.
      p1 = W / 2;
      chromaRows = (lines + 1) / 2;
      break;
    case QVOLDCOLOR_GRAY8:
      break;
    case QVOLDCOLOR_YUV440P:
      p1 = W;
      chromaRows = (lines + 1) / 2;
      break;
    case QVOLDCOLOR_YUV422P:
      p1 = W / 2;
      chromaRows = lines;
      break;
    case QVOLDCOLOR_YUV444P:
      p1 = W;
      chromaRows = lines;
      break;
    case QVOLDCOLOR_YUV411P:
      p1 = W / 4;
      chromaRows = lines;
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  // Grey and RGB leave p1 and chromaRows at zero, so only plane 0 takes space, and the other two
  // plane pointers merely mark the end of the block.
  const int64_t bytes = p0 * lines + 2 * p1 * chromaRows;
  if (bytes <= 0 || bytes > INT32_MAX) return MERR_NO_MEMORY;
  c->block = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(bytes)));
  if (c->block == nullptr) return MERR_NO_MEMORY;
  std::memset(c->block, 0xFF, size_t(bytes));
  c->plane[0] = c->block;
  c->plane[1] = c->block + p0 * lines;
  c->plane[2] = c->plane[1] + p1 * chromaRows;
  c->pitch[0] = MInt32(p0);
  c->pitch[1] = c->pitch[2] = MInt32(p1);
  c->capacity = lines;
  return MERR_NONE;
}

// The region the component delivers for decoded lines [m0, m1) of the column window (decoded
// coordinates), at shift s; read back block-aligned.
MRESULT SetComponentRegion(MDecoder *d, MInt32 s, MInt32 col0, MInt32 col1, MInt32 m0, MInt32 m1,
                           MInt32 imageW, MInt32 imageH, MRECT *aligned) {
  const int64_t k = int64_t(1) << s;
  // Full-resolution edges, cut at the image, since the last decoded pixel may cover fewer than k
  // source pixels. For an image 100 wide at shift 3, a right edge of 13 becomes 104 and is cut to
  // 100.
  MRECT r{MInt32(col0 * k), MInt32(m0 * k), MInt32(col1 * k < imageW ? col1 * k : imageW),
          MInt32(m1 * k < imageH ? m1 * k : imageH)};
  MRESULT res = MdCompSet(d, MCODEC_PROP_REGION, &r, sizeof(r));
  if (res != MERR_NONE) return res;
  // The reduction is conveyed by the ratio of this size to the region, so it must follow the
  // region and be rounded the same way: the 100 above gives 13 again.
  MInt32 size[2] = {CeilDiv(r.right, k) - MInt32(r.left / k),
                    CeilDiv(r.bottom, k) - MInt32(r.top / k)};
  res = MdCompSet(d, MCODEC_PROP_OUTPUT_SIZE, size, 8);
  if (res != MERR_NONE) return res;
  // The region is set in full-resolution pixels, but callers compare what is read back with
  // decoded columns and lines.
  return MdCompGet(d, MCODEC_PROP_REGION, aligned, sizeof(MRECT));
}

// A 16 by 16 region delivered as 16 by 16 means no reduction. It is applied before a new region is
// set up and again on leaving, so that no scale from one call carries over into the next.
MRESULT ResetZoomScale(MDecoder *d) {
  MRECT r{0, 0, 16, 16};
  MRESULT res = MdCompSet(d, MCODEC_PROP_REGION, &r, sizeof(r));
  if (res != MERR_NONE) return res;
  MInt32 size[2] = {16, 16};
  return MdCompSet(d, MCODEC_PROP_OUTPUT_SIZE, size, 8);
}

// Moves the buffer's lines from decoded line `newTop` on to its first line.
void ShiftStrip(StripBuffer &b, MInt32 newTop) {
  const MInt32 drop = newTop - b.top;
  if (drop <= 0) return;
  MCodecLineCache *c = b.c;
  const MInt32 keep = b.rows - drop;
  if (keep > 0) {
    // Source and destination overlap whenever more lines are kept than dropped, so this must be
    // memmove.
    std::memmove(c->plane[0], c->plane[0] + intptr_t(drop) * c->pitch[0],
                 size_t(keep) * c->pitch[0]);
    if (b.planes == 3) {
      // The division is exact only when drop is a multiple of vSub; otherwise chroma would slip
      // against luma. With vSub 2, dropping 16 lines and keeping 9 moves 8 chroma rows away and
      // keeps 5.
      const MInt32 cdrop = drop / b.vSub, ckeep = CeilDiv(keep, b.vSub);
      for (int k = 1; k < 3; ++k) {
        std::memmove(c->plane[k], c->plane[k] + intptr_t(cdrop) * c->pitch[k],
                     size_t(ckeep) * c->pitch[k]);
      }
    }
  }
  b.top = newTop;
  // When nothing is left, the buffer is empty but already stands at newTop, ready for the next
  // decode.
  b.rows = keep > 0 ? keep : 0;
}

// Decodes lines [from, to) of the column window into the buffer below its lines.
MRESULT DecodeInto(MCodec *codec, StripBuffer &b, MInt32 s, MInt32 from, MInt32 to) {
  MCodecLineCache *c = b.c;
  MRECT aligned{};
  MRESULT r = SetComponentRegion(codec->comp, s, b.col0, b.col0 + b.width, from, to, codec->zImageW,
                                 codec->zImageH, &aligned);
  if (r != MERR_NONE) return r;
  // The component delivers its whole aligned region: it must start in the buffer and fit it.
  if (aligned.left != b.col0 || aligned.top < b.top || aligned.top > b.top + b.rows ||
      aligned.bottom - b.top > c->capacity || aligned.right - aligned.left > c->pitch[0]) {
    return MERR_NO_MEMORY;
  }
  // The aligned region may begin above the requested line, inside the lines already held. These
  // are then decoded again to the same place, which is why the check allows any top within the
  // held rows.
  const MInt32 at = aligned.top - b.top;
  MByte *planes[3] = {c->plane[0] + intptr_t(at) * c->pitch[0], nullptr, nullptr};
  if (b.planes == 3) {
    planes[1] = c->plane[1] + intptr_t(at / b.vSub) * c->pitch[1];
    planes[2] = c->plane[2] + intptr_t(at / b.vSub) * c->pitch[2];
  }
  MInt32 first = 0, lines = aligned.bottom - aligned.top;
  r = MOld_DecodeScanlines(codec, planes, c->pitch, &first, &lines);
  if (r != MERR_NONE) return r;
  // Counts the lines really delivered, which can go past the requested end; the next strip may
  // then need no decoding at all.
  b.rows = aligned.bottom - b.top;
  return MERR_NONE;
}

}  // namespace

// Clears the whole record and not just the pointer, so valid, capacity and the planes cannot
// outlive the block, and a second call does not free it twice.
MVoid MdFreeLineCache(MCodecLineCache *c) {
  MMemFree(nullptr, c->block);
  *c = MCodecLineCache{};
}

// Picks the shift from the larger of the two ratios, so the decoded picture is not smaller than
// the target in either direction. For 800 by 600 to 300 by 150 the ratios are 0.375 and 0.25;
// 0.375 gives shift 1 and 400 by 300, and resampling does the rest.
MVoid GetDecodeScaleSize(MInt32 imageW, MInt32 imageH, MInt32 srcW, MInt32 srcH, MInt32 dstW,
                         MInt32 dstH, MSIZE *size, MInt32 *shift) {
  const double rx = srcW > 0 ? double(dstW) / srcW : 1.0, ry = srcH > 0 ? double(dstH) / srcH : 1.0;
  const double ratio = rx > ry ? rx : ry;
  MInt32 s = 0;
  MSIZE out{srcW, srcH};
  // Images of up to 15 pixels on a side are decoded at full size, whatever the ratio.
  if (imageW <= 15 || imageH <= 15) {
    s = 0;
  } else if (ratio == 0.125 || ratio == 0.25 || ratio == 0.5) {
    s = ratio == 0.125 ? 3 : ratio == 0.25 ? 2 : 1;
    // At an exact power of two the target size itself is used, so no rounding can make the two
    // differ by a pixel.
    out = MSIZE{dstW, dstH};
  } else if (ratio < 0.125) {
    // Shift 3 is the strongest reduction; anything smaller is left to the resampler. The size
    // rounds up, so 801 gives 101.
    s = 3;
    out = MSIZE{(srcW + 7) / 8, (srcH + 7) / 8};
  } else if (ratio < 0.25) {
    s = 2;
    out = MSIZE{(srcW + 3) / 4, (srcH + 3) / 4};
  } else if (ratio < 0.5) {
    s = 1;
    out = MSIZE{(srcW + 1) / 2, (srcH + 1) / 2};
  }
  if (size != nullptr) *size = out;
  if (shift != nullptr) *shift = s;
}

MRESULT s_SetReizeAlgorithm(const MImageInfo *dst, const MImageInfo *src, MInt32 *algorithm) {
  if (dst == nullptr || src == nullptr || algorithm == nullptr) return MERR_INVALID_PARAM;
  // Only the value 8 is resolved here; other values pass through. It becomes 2 when the target has
  // less than 80 percent of the source's area, else 1: from 100 by 100, a target of 79 by 100
  // gives 2 and 80 by 100 gives 1.
  if (*algorithm == 8) {
    const int64_t d = int64_t(dst->width) * dst->height, s = int64_t(src->width) * src->height;
    *algorithm = d * 10 < s * 8 ? 2 : 1;
  }
  return MERR_NONE;
}

// The zoom rectangle is in target coordinates, and planes point at its top-left corner, not at the
// target's origin. After the parameter checks, one route decodes straight into planes and the
// other goes through the strip buffer; both meet at the clean-up, so later errors are carried in
// result instead of returned at once.
MRESULT MdZoomDecodeScanlines(MCodec *c, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                              MInt32 *lines) {
  if (c == nullptr || c->comp == nullptr) return MERR_BAD_STATE;
  if (planes == nullptr || pitches == nullptr || lines == nullptr) return MERR_INVALID_PARAM;
  const MRECT R = c->zoom;
  const MInt32 TW = c->targetW, TH = c->targetH;
  if (TW <= 0 || TH <= 0) return MERR_INVALID_PARAM;
  if (R.left < 0 || R.top < 0 || R.left >= R.right || R.top >= R.bottom || R.right > TW ||
      R.bottom > TH) {
    return MERR_INVALID_PARAM;
  }
  // The image size is asked for once and kept in the codec for later calls.
  if (c->zImageW <= 0 || c->zImageH <= 0) {
    MInt32 img[2] = {0, 0};
    const MRESULT r = MdCompGet(c->comp, MCODEC_PROP_SIZE, img, 8);
    if (r != MERR_NONE) return r;
    c->zImageW = img[0];
    c->zImageH = img[1];
  }
  const MInt32 W = c->zImageW, H = c->zImageH;
  // Formats not set yet follow the component: the source from its native format, and the target
  // from the source, which means no conversion.
  if (c->ppSrc.id == 0) c->ppSrc = MdPPFormatOfOld(c->nativeFormat);
  if (c->ppDst.id == 0) c->ppDst = c->ppSrc;

  // 1. Steps in 16.16; a cap from the host (global data) limits both alike.
  int64_t hs = (int64_t(W) << 16) / TW, vs = (int64_t(H) << 16) / TH;
  // Whole source pixels per target pixel; zero means no limit.
  const int64_t cap = int64_t(MdGetGlobalWord(c->hQvcm, MCODEC_GLOBAL_ZOOM_CAP)) << 16;
  if (cap > 0) {
    if (hs > cap) hs = cap;
    if (vs > cap) vs = cap;
  }
  // 2. The component's progress callback; the codec reports progress itself over strips.
  MCodecProgress progress{nullptr, nullptr};
  // If the component has no such property, progress stays null and no reporting takes place.
  MdCompGet(c->comp, MCODEC_PROP_PROGRESS, &progress, sizeof(progress));
  // 3. 4. The source rectangle of R at full resolution and the decoding shift.
  const MRECT S{MInt32((hs * R.left) >> 16), MInt32((vs * R.top) >> 16),
                MInt32((hs * R.right + 0x8000) >> 16), MInt32((vs * R.bottom + 0x8000) >> 16)};
  // For example, an image of 4000 by 3000 with a target of 1000 by 750 has steps of 4.0. The
  // rectangle 0, 0, 500, 375 then covers 2000 by 1500 source pixels, the ratio is 0.25 and the
  // shift becomes 2, which makes the decoded image 1000 by 750 and the mapping one to one.
  MInt32 s = 0;
  GetDecodeScaleSize(W, H, S.right - S.left, S.bottom - S.top, R.right - R.left, R.bottom - R.top,
                     nullptr, &s);
  const MInt32 SW = (W >> s) > 0 ? (W >> s) : 1, SH = (H >> s) > 0 ? (H >> s) : 1;
  // 32-bit RGB with alpha goes through the post-processor as its layout without alpha; the
  // alpha bytes are made opaque after each strip.
  const bool alpha = c->ppDst.id == QVCOLOR_ARGB8888 || c->ppDst.id == QVCOLOR_ABGR8888;
  const MUInt32 ppDstId = c->ppDst.id == QVCOLOR_ARGB8888   ? QVCOLOR_XRGB8888
                          : c->ppDst.id == QVCOLOR_ABGR8888 ? QVCOLOR_XBGR8888
                                                            : c->ppDst.id;
  MImageInfo dstInfo{ppDstId, TW, TH, nullptr}, srcInfo{c->ppSrc.id, SW, SH, nullptr};
  const MInt32 dstBytes = c->ppDst.id == QVCOLOR_NV21 ? 2 : MInt32(c->ppDst.bpp / 8);
  const MInt32 srcBytes = MInt32(c->ppSrc.bpp / 8) > 0 ? MInt32(c->ppSrc.bpp / 8) : 1;
  // Decoded lines per target line in 16.16, as opposed to vs, which counts full-resolution lines.
  const int64_t vs2 = (int64_t(SH) << 16) / TH;
  // 5. Strip height: a strip's source data near the budget, at most 16 lines.
  int64_t a = 2;
  // This is twice the bytes per pixel over all planes, to stay in whole numbers: 6 for
  // unsubsampled chroma, 3 when it is halved both ways, 4 otherwise. Packed formats keep 2, which
  // srcBytes then scales.
  if (c->ppSrc.planes == 3) a = c->ppSrc.hSub == c->ppSrc.vSub ? (6 >> (c->ppSrc.hSub - 1)) : 4;
  const int64_t perLine = a * SW * srcBytes;
  const MInt32 rh = R.bottom - R.top;
  MInt32 strip = 1;
  // Shifting vs2 by 12 leaves sixteen times the step, so this is the data behind 16 target lines,
  // and the last shift undoes the doubling. Halved chroma 4000 wide at step 1.0 gives 12000 * 16 /
  // 2 = 96000, which is within the budget, so strips get 16 lines.
  if (((perLine * (vs2 >> 12)) >> 1) <= kStripBudget) {
    strip = rh < kMaxStripLines ? rh : kMaxStripLines;
  } else {
    for (MInt32 g : {8, 4, 2, 1}) {
      // Here the doubled byte count is used as it is. At a width of 6000 and step 1.0, 8 lines
      // count as 144000 and are too many, while 4 lines count as 72000 and fit. One line is
      // accepted whatever it costs, so strip cannot stay unset.
      if (g * perLine * vs2 <= kStripBudget << 16 || g == 1) {
        strip = rh < g ? rh : g;
        break;
      }
    }
  }
  const bool oneToOne = TW == SW && TH == SH;
  const MInt32 entryResize = c->resize;
  MdPPWrapper *wrapper = nullptr;
  MRESULT result = MERR_NONE;
  bool ownProgress = false;
  bool done = false;

  // 7. 8. Direct decoding into the caller's planes: same formats, 1:1, edges on the grid.
  const MInt32 gx = 8 * MInt32(c->ppDst.hSub), gy = 8 * MInt32(c->ppDst.vSub);
  if (oneToOne && c->ppDst.id == c->ppSrc.id && S.left % gx == 0 && S.right % gx == 0 &&
      S.top % gy == 0 && S.bottom % gy == 0) {
    result = ResetZoomScale(c->comp);
    MRECT aligned{};
    if (result == MERR_NONE) {
      result = SetComponentRegion(c->comp, s, R.left, R.right, R.top, R.bottom, W, H, &aligned);
    }
    if (result == MERR_NONE && aligned.left == R.left && aligned.top == R.top &&
        aligned.right == R.right && aligned.bottom == R.bottom) {
      MInt32 first = 0, n = rh;
      // A failed decode is not final here: done stays false and the strip route below tries the
      // same rectangle. It is also taken when the component's alignment differs from R, as the
      // caller's planes have no room for extra pixels.
      if (MOld_DecodeScanlines(c, planes, pitches, &first, &n) == MERR_NONE) done = true;
    }
    if (result != MERR_NONE) done = true;  // a set-up failure ends the call
  }

  StripBuffer buf{};
  // The strip buffer works on the codec's own cache record, so its block can survive this call.
  buf.c = &c->cache;
  buf.hSub = MInt32(c->ppSrc.hSub);
  buf.vSub = MInt32(c->ppSrc.vSub);
  buf.planes = MInt32(c->ppSrc.planes);
  buf.bytes = srcBytes;

  if (!done) {
    // 9. 10. Resampling set-up.
    MInt32 alg = oneToOne ? 1 : c->resize;
    s_SetReizeAlgorithm(&dstInfo, &srcInfo, &alg);
    MPPParam param{};
    // The matrix bit is taken off so that the planar formats are recognised with either setting.
    const MUInt32 base = c->ppSrc.id & ~QVCOLOR_MATRIX_YCBCR601;
    const bool planarYuv = base == QVCOLOR_YUV444P || base == QVCOLOR_YUV440P ||
                           base == QVCOLOR_YUV422P || base == QVCOLOR_YUV420P;
    if (c->rgb565Shortcut && (c->ppDst.id == QVCOLOR_RGB565 || c->ppDst.id == QVCOLOR_BGR565) &&
        planarYuv) {
      alg = 1;
      param.dwDither = 1;
    }
    // Method 2 also reads neighbouring pixels, so each source rectangle is widened by two on every
    // side and then cut at the decoded image.
    const MInt32 overlap = alg == 2 ? 2 : 0;  // decoded pixels (2 << s at full resolution)
    param.dwResampleMode = alg;
    param.dwBlockMode = 256;
    MPPHandle pp = nullptr;
    result = MdPPWrapperCreateEx(c->hQvcm, &wrapper, &dstInfo, &srcInfo, &param, &pp);
    MRECT whole = R, src{};
    if (result == MERR_NONE) result = MPPAlign(pp, &whole, &src);
    if (result == MERR_NONE) result = ResetZoomScale(c->comp);
    MRECT aligned{};
    const MInt32 col0 = src.left - overlap > 0 ? src.left - overlap : 0;
    const MInt32 col1 = src.right + overlap < SW ? src.right + overlap : SW;
    if (result == MERR_NONE) {
      // A trial with the first line only: what matters is how far the component widens the
      // columns, since that fixes the buffer's left edge and width for all strips.
      result = SetComponentRegion(c->comp, s, col0, col1, 0, 1, W, H, &aligned);
    }
    // The buffer: the aligned column window, the largest strip's lines plus the block grid.
    MInt32 mcu[2] = {16, 16};
    if (result == MERR_NONE && MdCompGet(c->comp, MCODEC_PROP_MCU_SIZE, mcu, 8) != MERR_NONE) {
      mcu[0] = mcu[1] = 16;
    }
    // Block height in decoded lines: 16 source lines at shift 2 are 4, and the value never drops
    // below 1 because it is used as a divisor.
    const MInt32 gridRows = (mcu[1] >> s) > 0 ? (mcu[1] >> s) : 1;
    MInt32 maxSpan = 0;
    // A dry run over the same strips as the real loop finds the tallest source span, so that one
    // allocation serves them all.
    for (MInt32 y = R.top; result == MERR_NONE && y < R.bottom; y += strip) {
      MRECT d{R.left, y, R.right, y + strip < R.bottom ? y + strip : R.bottom}, sr{};
      result = MPPAlign(pp, &d, &sr);
      if (sr.bottom - sr.top > maxSpan) maxSpan = sr.bottom - sr.top;
    }
    // Room for the span, the overlap and a partial block at both ends, as a multiple of 16. A span
    // of 34 with overlap 2 and 8 grid rows needs 58 and gets 64.
    const MInt32 capacity = ((maxSpan + 2 * overlap + 2 * gridRows + 4 + 15) / 16) * 16;
    buf.col0 = aligned.left;
    buf.width = aligned.right - aligned.left;
    // A line cache from the previous call is the strip buffer when it matches this call.
    MCodecLineCache &cache = c->cache;
    // Held lines are only usable if they were decoded at the same shift, in the same format, for
    // the same target and over exactly the same columns; a smaller buffer than this call needs is
    // replaced as well.
    const bool reuse = result == MERR_NONE && cache.valid && cache.block != nullptr &&
                       cache.shift == s && cache.format == c->ppSrc.id && cache.targetW == TW &&
                       cache.targetH == TH && cache.rect.left == buf.col0 &&
                       cache.rect.right == buf.col0 + buf.width && cache.capacity >= capacity;
    if (reuse) {
      buf.top = cache.rect.top;
      buf.rows = cache.rect.bottom - cache.rect.top;
    } else if (result == MERR_NONE) {
      result = AllocStrip(&cache, c->nativeFormat, buf.width, capacity);
    }
    // Stays cleared until all strips have succeeded, so an error on the way cannot leave
    // half-filled lines marked as usable.
    cache.valid = 0;
    // 11. The caller's planes move back from R's top-left to the target's origin.
    MByte *dst[3] = {planes[0], planes[1], planes[2]};
    if (result == MERR_NONE) {
      // The post-processor addresses pixels by target position. With left 20, top 10, 3 bytes a
      // pixel and a pitch of 300, the pointer moves back 60 + 3000 bytes, and pixel 20, 10 falls
      // on planes[0] again.
      dst[0] = planes[0] - intptr_t(R.left) * dstBytes - intptr_t(R.top) * pitches[0];
      if (c->ppDst.planes == 3 && c->ppDst.id != QVCOLOR_NV21) {
        for (int k = 1; k < 3; ++k) {
          dst[k] = planes[k] - intptr_t(R.left / MInt32(c->ppDst.hSub)) -
                   intptr_t(R.top / MInt32(c->ppDst.vSub)) * pitches[k];
        }
      }
    }
    // 12. Progress over strips is the codec's own.
    if (result == MERR_NONE && progress.fn != nullptr && rh > strip) {
      // The component would otherwise report its own percentage for every small decode; its
      // callback is put back during clean-up.
      MCodecProgress none{nullptr, nullptr};
      MdCompSet(c->comp, MCODEC_PROP_PROGRESS, &none, sizeof(none));
      ownProgress = true;
    }
    // 13. Strips.
    for (MInt32 y = R.top; result == MERR_NONE && y < R.bottom; y += strip) {
      MRECT d{R.left, y, R.right, y + strip < R.bottom ? y + strip : R.bottom}, sr{};
      result = MPPAlign(pp, &d, &sr);
      if (result != MERR_NONE) break;
      const MInt32 need0 = sr.top - overlap > 0 ? sr.top - overlap : 0;
      const MInt32 need1 = sr.bottom + overlap < SH ? sr.bottom + overlap : SH;
      const MInt32 alignedTop = (need0 / gridRows) * gridRows;
      if (need0 < buf.top || need0 >= buf.top + buf.rows) {
        buf.top = alignedTop;  // nothing useful held: start over at the strip
        buf.rows = 0;
      } else if (need1 > buf.top + buf.c->capacity) {
        // The strip begins within the held lines but does not fit behind them, so lines above its
        // block are dropped and the rest move up. If it does fit, new lines are simply appended.
        ShiftStrip(buf, alignedTop);
      }
      // Only lines not yet held are decoded, and none when the previous strip already brought them
      // all.
      if (need1 > buf.top + buf.rows) result = DecodeInto(c, buf, s, buf.top + buf.rows, need1);
      if (result != MERR_NONE) break;
      MCodecLineCache *cb = buf.c;
      // As with dst, the pointer moves back to the decoded image's origin, because the source
      // rectangle is addressed in decoded coordinates.
      MByte *srcPlanes[3] = {
          cb->plane[0] - intptr_t(buf.top) * cb->pitch[0] - intptr_t(buf.col0) * srcBytes, nullptr,
          nullptr};
      if (buf.planes == 3) {
        for (int k = 1; k < 3; ++k) {
          srcPlanes[k] = cb->plane[k] - intptr_t(buf.top / buf.vSub) * cb->pitch[k] -
                         intptr_t(buf.col0 / buf.hSub);
        }
      }
      result = MPProcess(pp, dst, &d, pitches, srcPlanes, cb->pitch);
      if (result == MERR_NONE && alpha) {
        for (MInt32 row = d.top; row < d.bottom; ++row) {
          // This starts from the caller's unshifted pointer, so the rectangle's corner is
          // subtracted from row and column.
          MByte *p = planes[0] + intptr_t(row - R.top) * pitches[0] + intptr_t(d.left - R.left) * 4;
          for (MInt32 x = d.left; x < d.right; ++x, p += 4) p[3] = 0xFF;
        }
      }
      if (result == MERR_NONE && ownProgress) {
        // Measured at the end of the strip: a rectangle of 40 lines in strips of 16 reports 40, 80
        // and 100.
        const MInt32 pct = MInt32(int64_t(d.bottom - R.top) * 100 / rh);
        const MInt32 stop = progress.fn(pct, progress.user);
        // A non-zero answer from the callback stops the loop and becomes the call's result.
        if (stop != 0) result = MRESULT(stop);
      }
    }
    // 14. Lines for the next call below R with the same edges.
    if (result == MERR_NONE && R.bottom < TH && cache.block != nullptr) {
      // Lines are kept only when the target goes on below R. A caller walking down the picture
      // then finds its overlap here; after the last rows or an error the block is freed.
      cache.valid = 1;
      cache.rect = MRECT{buf.col0, buf.top, buf.col0 + buf.width, buf.top + buf.rows};
      cache.format = c->ppSrc.id;
      cache.shift = s;
      cache.targetW = TW;
      cache.targetH = TH;
    } else {
      MdFreeLineCache(&cache);
    }
  }
  // 15. Clean-up on every path.
  const MRESULT reset = ResetZoomScale(c->comp);
  *lines = rh;
  if (firstLine != nullptr) *firstLine = R.top;
  c->resize = entryResize;
  MdPPWrapperDestroy(wrapper);
  // Catches calls that ended before the cache was marked valid. On the direct route, lines kept by
  // an earlier call remain.
  if (!c->cache.valid) MdFreeLineCache(&c->cache);
  if (ownProgress) MdCompSet(c->comp, MCODEC_PROP_PROGRESS, &progress, sizeof(progress));
  // The first error wins; a failed reset is reported only when everything else went well.
  return result != MERR_NONE ? result : reset;
}

// Writes the rectangle, given in full-size image coordinates, to dst at its zoomed size. JPEG
// decodes only the region at a power-of-two reduction and resamples the remainder; other types
// decode the whole picture at the zoomed size and copy the part out.
MRESULT MCodec_DecodeData(MCodec *c, MDouble zoom, const MRECT *rect, MByte *dst, MInt32 dstPitch) {
  if (c == nullptr || c->comp == nullptr || !c->decoding || zoom > 1.0) return MERR_BAD_STATE;
  // Written as a negated comparison so that a NaN zoom, which passes the check above, is refused
  // as well.
  if (!(zoom > 0.0) || dst == nullptr) return MERR_INVALID_PARAM;
  MRECT r = rect != nullptr ? *rect : MRECT{0, 0, c->width, c->height};
  auto zoomed = [zoom](MInt32 v) { return QvDoubleToInt32(v * zoom + 0.5); };
  MRECT Z{zoomed(r.left), zoomed(r.top), zoomed(r.right), zoomed(r.bottom)};
  // A very small rectangle still yields one pixel each way.
  if (Z.right < Z.left + 1) Z.right = Z.left + 1;
  if (Z.bottom < Z.top + 1) Z.bottom = Z.top + 1;
  const MInt32 outBytes = MdUtilsGetColorDepth(c->outFormat) / 8;
  if (outBytes <= 0) return MERR_UNSUPPORTED;

  if (c->classId == MCODEC_CLASS_JPEG_DECODER) {
    // Becomes the largest reduction that does not fall below the zoom: for 0.3, halving gives 0.5
    // and is taken, while a quarter gives 0.25 and is not.
    MInt32 s = 1;
    while (s < 8 && 1.0 / (s * 2) >= zoom) s *= 2;
    if (r.left < 0 || r.top < 0 || r.left >= c->width || r.top >= c->height)
      return MERR_INVALID_PARAM;
    if (r.right > c->width) {
      r.right = c->width;
      // The zoomed edge has to follow the clipped one, or the cut area would be stretched over the
      // former width.
      Z.right = zoomed(r.right);
    }
    if (r.bottom > c->height) {
      r.bottom = c->height;
      Z.bottom = zoomed(r.bottom);
    }
    if (r.right <= r.left || r.bottom <= r.top) return MERR_INVALID_PARAM;
    MRESULT res = MdCompSet(c->comp, MCODEC_PROP_REGION, &r, sizeof(r));
    MInt32 size[2] = {CeilDiv(r.right, s) - r.left / s, CeilDiv(r.bottom, s) - r.top / s};
    if (res == MERR_NONE) res = MdCompSet(c->comp, MCODEC_PROP_OUTPUT_SIZE, size, 8);
    MRECT aligned{};
    if (res == MERR_NONE) res = MdCompGet(c->comp, MCODEC_PROP_REGION, &aligned, sizeof(aligned));
    if (res != MERR_NONE) return res;
    // The converter was set up for the previous geometry, so it is released and the work buffer
    // marked as not ready before memory is prepared for this region.
    MCC_Release(c->cc);
    c->cc = nullptr;
    c->workReady = 0;
    res = InitMemory(c, 1);
    MInt32 first = 0, lines = 0;
    if (res == MERR_NONE)
      res = c->comp->vt->DecScanlines(c->comp, c->work, c->workPitch, &first, &lines);
    if (res != MERR_NONE) return res;
    // The decoded area of the rectangle, clipped to what was decoded.
    const MInt32 dl = r.left / s - aligned.left, dt = r.top / s - aligned.top;
    MInt32 sw = CeilDiv(r.right, s) - r.left / s, sh = CeilDiv(r.bottom, s) - r.top / s;
    if (dl + sw > c->decW) sw = c->decW - dl;
    if (dt + sh > c->decH) sh = c->decH - dt;
    if (dl < 0 || dt < 0 || sw <= 0 || sh <= 0) return MERR_INVALID_PARAM;
    MPixel out{}, native{};
    MUtilsFormat2MPixel(c->outFormat, &out);
    MUtilsFormat2MPixel(c->nativeFormat, &native);
    const MRECT dr{0, 0, Z.right - Z.left, Z.bottom - Z.top}, srr{0, 0, sw, sh};
    // This converter also does the remaining scaling, from sw by sh to the zoomed size, and lives
    // for this call only.
    MCCHandle cc = MCC_Init(c->hQvcm, c->ccParams, &dr, &out, &srr, &native, 0, 0);
    if (cc == nullptr) return MERR_UNSUPPORTED;
    MUInt32 h = 1, v = 1;
    MdUtilsFormatOldColorID(c->nativeFormat, &h, &v, nullptr, nullptr);
    const MInt32 nb = MdUtilsGetColorDepth(c->nativeFormat) / 8 > 0
                          ? MdUtilsGetColorDepth(c->nativeFormat) / 8
                          : 1;
    // Chroma offsets are divided by the subsampling factors, so that all planes start at the same
    // picture position.
    MByte *sp[3] = {c->work[0] + intptr_t(dt) * c->workPitch[0] + intptr_t(dl) * nb,
                    c->work[1] + intptr_t(dt / MInt32(v)) * c->workPitch[1] + dl / MInt32(h),
                    c->work[2] + intptr_t(dt / MInt32(v)) * c->workPitch[2] + dl / MInt32(h)};
    MByte *dp[3] = {dst, nullptr, nullptr};
    const MInt32 dpitch[3] = {dstPitch, 0, 0};
    res = MCC_Process(cc, dp, &dr, dpitch, nullptr, sp, c->workPitch);
    MCC_Release(cc);
    // Up to 32 KiB the work buffer is kept for the next call; a larger one is returned at once.
    if (c->workSize > 0x8000) MdFreeWorkBuffer(c);
    c->workReady = 0;
    return res;
  }

  MInt32 one = 1;
  // The result is not checked, so a component that does not know this property carries on.
  MdCompSet(c->comp, MCODEC_PROP_BMP_LINE_ORDER, &one, 4);
  MInt32 size[2] = {0, 0};
  MRESULT res = MdCompGet(c->comp, MCODEC_PROP_SIZE, size, 8);
  if (res != MERR_NONE) return res;
  MInt32 out[2] = {QvDoubleToInt32(size[0] * zoom + 0.5), QvDoubleToInt32(size[1] * zoom + 0.5)};
  if (out[0] <= 0) out[0] = 1;
  if (out[1] <= 0) out[1] = 1;
  res = MdCompSet(c->comp, MCODEC_PROP_OUTPUT_SIZE, out, 8);
  if (res != MERR_NONE) return res;
  // The component may settle on another size than the one asked for, and the buffer, decW and decH
  // must match what it delivers.
  MdCompGet(c->comp, MCODEC_PROP_OUTPUT_SIZE, out, 8);
  MInt32 passes = 1;
  if (MdCompGet(c->comp, MCODEC_PROP_PASSES, &passes, 4) == MERR_NONE) c->transIndex = 255;
  if (passes <= 0) return MERR_NO_MEMORY;
  // Lines are padded to four bytes: 5 pixels of 3 bytes take 16.
  const int64_t pitch = (int64_t(out[0]) * outBytes * 8 + 31) / 32 * 4;
  const int64_t bytes = pitch * out[1];
  if (bytes <= 0 || bytes > INT32_MAX) return MERR_NO_MEMORY;
  MByte *tmp = static_cast<MByte *>(MMgrAlloc(c->mgr, MInt32(bytes)));
  if (tmp == nullptr) return MERR_NO_MEMORY;
  std::memset(tmp, 0, size_t(bytes));
  c->decW = out[0];
  c->decH = out[1];
  // All passes write to the same buffer, which is not cleared in between, so a later pass can
  // build on the lines of an earlier one.
  for (MInt32 p = 0; p < passes && res == MERR_NONE; ++p) {
    MByte *planes[3] = {tmp, nullptr, nullptr};
    MInt32 pitches[3] = {MInt32(pitch), 0, 0};
    MInt32 first = 0, lines = out[1];
    res = MOld_DecodeScanlines(c, planes, pitches, &first, &lines);
  }
  // Z clipped to the decoded output.
  const MInt32 zr = Z.right < out[0] ? Z.right : out[0], zb = Z.bottom < out[1] ? Z.bottom : out[1];
  // Only what was decoded is copied; any part of dst beyond the right or bottom edge of the output
  // keeps its old bytes.
  for (MInt32 y = Z.top; y < zb && zr > Z.left; ++y) {
    std::memcpy(dst + intptr_t(y - Z.top) * dstPitch,
                tmp + intptr_t(y) * pitch + intptr_t(Z.left) * outBytes,
                size_t(zr - Z.left) * outBytes);
  }
  MMgrFree(c->mgr, tmp);
  return res;
}
