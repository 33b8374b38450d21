// UI utilities: heap bitmaps, copies, windows, fills, colour-order and format conversions.
#include <stdint.h>
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "qvui/qvpostprocess.h"
#include "ui/core/uiutils.h"

namespace {

// Bits per pixel of the formats UTIL_MBitmapCreate makes; 0 for the others.
MInt32 CreateBits(MUInt32 colorId) {
  switch (colorId) {
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
      return 24;
    case QVCOLOR_ARGB8888:
    case QVCOLOR_ABGR8888:
    case QVCOLOR_XRGB8888:
    case QVCOLOR_XBGR8888:
      return 32;
    case QVCOLOR_RGB565:
    case QVCOLOR_BGR565:
      return 16;
    case QVCOLOR_GRAY8:
      return 8;
    case QVCOLOR_TEXTURE_PAYLOAD:
      // Half a byte per pixel. NewBitmap just tests this for being non-zero, because it computes
      // the payload's size on its own path.
      return 4;
    default:
      return 0;
  }
}

bool Is24(MUInt32 id) {
  return id == QVCOLOR_RGB888 || id == QVCOLOR_BGR888;
}

// Row r of plane p.
inline MByte *Row(const MBITMAP *b, int p, MInt32 r) {
  // The row number is widened before the multiplication, so on 64-bit builds the offset of a late
  // row in a large bitmap does not overflow 32 bits.
  return b->plane[p] + (intptr_t)r * b->pitch[p];
}

// True when plane 0 exists and its pitch holds rowBytes.
bool RowsFit(const MBITMAP *b, int64_t rowBytes) {
  // This compares the pitch with one row; that the buffer holds height rows of that pitch is a
  // precondition of the callers. A negative pitch fails for any row size from 0 up.
  return b->plane[0] && b->pitch[0] >= rowBytes;
}

// Copies `rows` rows of `bytes` bytes between planes of their own pitches.
void CopyRows(MByte *dst, MInt32 dstPitch, const MByte *src, MInt32 srcPitch, MInt32 bytes,
              MInt32 rows) {
  // A negative count would turn into a huge size_t in the memcpy calls below.
  if (rows <= 0 || bytes <= 0) return;
  // When both planes are packed, the rows form one block and a single memcpy moves them. With
  // padding on either side the rows go one at a time, and the padding bytes of the target keep
  // their values.
  if (dstPitch == bytes && srcPitch == bytes) {
    memcpy(dst, src, (size_t)bytes * (size_t)rows);
    return;
  }
  for (MInt32 r = 0; r < rows; r++)
    memcpy(dst + (intptr_t)r * dstPitch, src + (intptr_t)r * srcPitch, (size_t)bytes);
}

// Byte masks of eight pixels (24 bytes, three little-endian words) by the byte's place in its
// pixel: kKeep the middle bytes, kFromRight the first bytes (they take the byte two places on),
// kFromLeft the last bytes (they take the byte two places back).
constexpr uint64_t Mask24(int word, int place) {
  // word * 8 + b is the byte's index within the 24-byte group, and its remainder by 3 is its place
  // in the pixel. For word 0 and place 1 the bytes 1, 4 and 7 match, which gives
  // 0xFF0000FF0000FF00.
  uint64_t m = 0;
  for (int b = 0; b < 8; b++)
    if ((word * 8 + b) % 3 == place) m |= (uint64_t)0xFF << (8 * b);
  return m;
}
// In each word the three masks together cover all eight bytes without overlap, so the parts
// selected with them can be joined by OR.
constexpr uint64_t kKeep[3] = {Mask24(0, 1), Mask24(1, 1), Mask24(2, 1)};
constexpr uint64_t kFromRight[3] = {Mask24(0, 0), Mask24(1, 0), Mask24(2, 0)};
constexpr uint64_t kFromLeft[3] = {Mask24(0, 2), Mask24(1, 2), Mask24(2, 2)};

// Swaps bytes 0 and 2 of n 3-byte pixels; in and out may be the same row. Eight pixels at a time
// as one 192-bit number: every first byte takes the byte 16 bits up, every last byte the byte 16
// bits down.
void Swap24Words(MByte *d, const MByte *s, MInt32 n) {
  MInt32 i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t q[3];
    // The whole group is loaded before any of it is written, which is what allows d and s to be
    // the same row. memcpy also spares the rows any alignment requirement.
    memcpy(q, s + 3 * i, 24);
    // Pixels that straddle two words need bytes from the neighbour. Pixel 2 occupies bytes 6, 7
    // and 8: output byte 6 takes byte 8, the lowest of q[1], through q[1] << 48, and output byte 8
    // takes byte 6 through q[0] >> 48. The group begins and ends on a pixel boundary, so the first
    // word needs nothing from below and the last nothing from above.
    const uint64_t o[3] = {
        (q[0] & kKeep[0]) | (((q[0] >> 16) | (q[1] << 48)) & kFromRight[0]) |
            ((q[0] << 16) & kFromLeft[0]),
        (q[1] & kKeep[1]) | (((q[1] >> 16) | (q[2] << 48)) & kFromRight[1]) |
            (((q[1] << 16) | (q[0] >> 48)) & kFromLeft[1]),
        (q[2] & kKeep[2]) | ((q[2] >> 16) & kFromRight[2]) |
            (((q[2] << 16) | (q[1] >> 48)) & kFromLeft[2]),
    };
    memcpy(d + 3 * i, o, 24);
  }
  // The up to seven pixels left over go singly; all three bytes are read before the first is
  // written, again for rows converted in place.
  for (; i < n; i++) {
    const MByte b0 = s[3 * i], b1 = s[3 * i + 1], b2 = s[3 * i + 2];
    d[3 * i] = b2;
    d[3 * i + 1] = b1;
    d[3 * i + 2] = b0;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// x86 processors with a byte shuffle do five pixels per 16-byte vector: the shuffle reverses
// each pixel's outer bytes and keeps the 16th byte, which the next group rewrites (so a row may
// be converted in place). Used while 16 bytes remain to read and write.
__attribute__((target("ssse3"))) void Swap24Vector(MByte *d, const MByte *s, MInt32 n) {
  typedef MByte V16 __attribute__((vector_size(16)));
  MInt32 i = 0;
  // Five pixels are 15 bytes but the vector moves 16, so a sixth pixel must exist for the extra
  // byte. With n = 11 the groups start at 0 and 5 and one pixel is left; with n = 5 the loop does
  // not run at all.
  for (; i + 6 <= n; i += 5) {
    V16 v;
    memcpy(&v, s + 3 * i, 16);
    // Index 15 stays in place: it is the first byte of the next pixel, and an in-place conversion
    // must still find its original value there when the next group is loaded.
    v = __builtin_shufflevector(v, v, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    memcpy(d + 3 * i, &v, 16);
  }
  // The one to five pixels left of a non-empty row go through the word version, which does not
  // read past the row.
  Swap24Words(d + 3 * i, s + 3 * i, n - i);
}

bool HasByteShuffle() {
  // The processor is asked on the first call and the answer is kept, since this is consulted for
  // each row.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

void Swap24(MByte *d, const MByte *s, MInt32 n) {
#if defined(__x86_64__) || defined(__i386__)
  // The vector version contains instructions that fault on a processor without them, so it may be
  // entered only after this test. Both versions write the same bytes.
  if (HasByteShuffle()) return Swap24Vector(d, s, n);
#endif
  Swap24Words(d, s, n);
}

// Swaps bytes 0 and 2 of n 4-byte pixels.
void Swap32Words(MByte *d, const MByte *s, MInt32 n) {
  for (MInt32 i = 0; i < n; i++) {
    MUInt32 v;
    memcpy(&v, s + 4 * i, 4);
    // On a little-endian machine bytes 1 and 3 stay and the outer two of the lower three change
    // places: 0x44332211 becomes 0x44112233.
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    memcpy(d + 4 * i, &v, 4);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels per 32-byte vector where the wide shuffle exists.
__attribute__((target("avx2"))) void Swap32Wide(MByte *d, const MByte *s, MInt32 n) {
  typedef MByte V32 __attribute__((vector_size(32)));
  MInt32 i = 0;
  // Eight 4-byte pixels fill the vector exactly, so unlike the 24-bit version no spare pixel is
  // needed after the group; up to seven pixels remain for the word version.
  for (; i + 8 <= n; i += 8) {
    V32 v;
    memcpy(&v, s + 4 * i, 32);
    v = __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 18, 17,
                                16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31);
    memcpy(d + 4 * i, &v, 32);
  }
  Swap32Words(d + 4 * i, s + 4 * i, n - i);
}

bool HasWideShuffle() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void Swap32(MByte *d, const MByte *s, MInt32 n) {
#if defined(__x86_64__) || defined(__i386__)
  // As with the 24-bit swap, the wide version may be entered only when the processor has its
  // instructions.
  if (HasWideShuffle()) return Swap32Wide(d, s, n);
#endif
  Swap32Words(d, s, n);
}

bool SameSize(const MBITMAP *a, const MBITMAP *b) {
  return a->width == b->width && a->height == b->height;
}

// Describes a bitmap for the post-processor, and its planes and pitches.
void Describe(const MBITMAP *b, MUInt32 colorId, MImageInfo *info, MByte **planes,
              MInt32 *pitches) {
  // The format comes from the parameter and not from the bitmap, so a caller can present the
  // pixels under another format, as UTIL_DrawMBitmapZoom does for bitmaps with alpha.
  info->colorId = colorId;
  info->width = b->width;
  info->height = b->height;
  info->palette = MNull;
  for (int i = 0; i < 3; i++) {
    planes[i] = b->plane[i];
    pitches[i] = b->pitch[i];
  }
}

// The window of a bitmap over the rectangle, moving the planes by bpp bytes per column (the
// clipping rules of UTIL_MBitmapClip).
MRESULT Window(const MBITMAP *source, MBITMAP *view, const MRECT *rect, MInt32 bpp) {
  if (!source || !view || !rect) return MERR_INVALID_PARAM;
  const MRECT r = *rect;
  // Empty and inverted rectangles fail here as well as those beside the source, and *view has not
  // been written yet at this point.
  if (!(r.left < r.right && r.top < r.bottom && r.right > 0 && r.left < source->width &&
        r.bottom > 0 && r.top < source->height))
    return MERR_INVALID_PARAM;
  *view = *source;
  // The far edges are cut to the source first. With a source 100 wide, left = 10 and right = 200
  // give right = 100, a plane shift of 10 * bpp bytes and a width of 90.
  const MInt32 right = r.right < source->width ? r.right : source->width;
  const MInt32 bottom = r.bottom < source->height ? r.bottom : source->height;
  // A left edge of 0 or less leaves the planes where they are, and the width is then the right
  // edge itself: left = -5 and right = 20 give a view of 20 columns. The top edge below follows
  // the same rule.
  if (r.left >= 1) {
    for (int i = 0; i < 3; i++)
      if (view->plane[i]) view->plane[i] += (intptr_t)r.left * bpp;
    view->width = right - r.left;
  } else {
    view->width = right;
  }
  if (r.top >= 1) {
    for (int i = 0; i < 3; i++)
      if (view->plane[i]) view->plane[i] += (intptr_t)r.top * source->pitch[i];
    view->height = bottom - r.top;
  } else {
    view->height = bottom;
  }
  return 0;
}

// Converts the whole source into the whole target with one post-processor; *made tells whether
// the post-processor could be made.
MRESULT Convert(MBITMAP *target, MUInt32 targetId, const MBITMAP *source, MUInt32 sourceId,
                const MPPParam *param, bool *made) {
  MImageInfo dst, src;
  MByte *dp[3], *sp[3];
  MInt32 dpitch[3], spitch[3];
  Describe(target, targetId, &dst, dp, dpitch);
  Describe(source, sourceId, &src, sp, spitch);
  MPPHandle h = MNull;
  // The post-processor lives for this one call. If it cannot be made there is no handle to
  // destroy, and the target has not been written.
  MRESULT res = MPPCreate(&dst, &src, param, &h);
  *made = res == 0;
  if (res != 0) return res;
  res = MPProcess(h, dp, MNull, dpitch, sp, spitch);
  // Destroyed before the result is looked at, so a failed conversion does not leave the handle
  // behind.
  MPPDestroy(h);
  return res;
}

MRESULT To24(const MBITMAP *source, MUInt32 sourceId, MBITMAP **out) {
  // The format must match exactly, because sourceId and not the bitmap's own field is what the
  // post-processor is told.
  if (!source || !out || source->colorId != sourceId || !source->plane[0])
    return MERR_INVALID_PARAM;
  MBITMAP *bmp = UTIL_MBitmapCreate(source->width, source->height, QVCOLOR_RGB888);
  if (!bmp) return MERR_NO_MEMORY;
  MPPParam param;
  memset(&param, 0, sizeof(param));
  bool made;
  const MRESULT res = Convert(bmp, QVCOLOR_RGB888, source, sourceId, &param, &made);
  // Without a post-processor the new bitmap holds nothing useful and is freed here. Past this
  // point it is handed out whatever res is, so a caller must free *out after a failed conversion
  // too.
  if (!made) {
    UTIL_MBitmapFree(bmp);
    return res;
  }
  *out = bmp;
  return res;
}

// Fills every byte of the window with one value (formats listed for the white and black fills).
MRESULT FillBytes(MBITMAP *bitmap, const MRECT *rect, MByte value) {
  if (!bitmap || !rect) return MERR_INVALID_PARAM;
  // In these formats one repeated byte sets the colour channels to their full or zero value. A
  // 32-bit pixel would have its fourth byte overwritten as well, and is refused.
  switch (bitmap->colorId) {
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
    case QVCOLOR_RGB565:
    case QVCOLOR_BGR565:
    case QVCOLOR_GRAY8:
      break;
    default:
      return MERR_INVALID_PARAM;
  }
  const MInt32 bpp = UTIL_GetPixelBytesEX(bitmap->colorId);
  // The pitch is checked against the full width; the clip below cuts the window to the bitmap, so
  // the rows filled stay within what was checked.
  if (!RowsFit(bitmap, (int64_t)bitmap->width * bpp)) return MERR_INVALID_PARAM;
  MBITMAP view;
  MRESULT res = UTIL_MBitmapClip(bitmap, &view, rect);
  if (res != 0) return res;
  // Columns beside the window and the padding at the row ends keep their bytes.
  for (MInt32 r = 0; r < view.height; r++)
    memset(Row(&view, 0, r), value, (size_t)view.width * bpp);
  return 0;
}

// A new heap bitmap; its bytes are 0xFF when white is set, else left for the caller to write.
MBITMAP *NewBitmap(MInt32 width, MInt32 height, MUInt32 colorId, bool white) {
  const MInt32 bits = CreateBits(colorId);
  if (!bits || width <= 0 || height <= 0) return MNull;
  int64_t pitch, size;
  if (colorId == QVCOLOR_TEXTURE_PAYLOAD) {
    // The payload has no rows: its pitch is the byte count of the whole buffer. An odd pixel count
    // rounds down, so 3 x 3 takes 4 bytes.
    size = (int64_t)width * height / 2;
    pitch = size;
  } else {
    // The row's bits are rounded up to whole 32-bit words. Five 24-bit pixels are 120 bits, (120 +
    // 31) / 32 is 4 words, so the pitch is 16 bytes with one byte of padding.
    pitch = ((int64_t)width * bits + 31) / 32 * 4;
    size = pitch * height;
  }
  // A 1 x 1 payload comes to 0 bytes and is refused here. The upper limit also lets the pitch,
  // which for a payload is the whole size, be stored as MInt32 below.
  if (size <= 0 || size > INT32_MAX) return MNull;
  MBITMAP *bmp = (MBITMAP *)MMemAlloc(MNull, sizeof(MBITMAP));
  if (!bmp) return MNull;
  // Zeroing leaves planes 1 and 2 null with a pitch of 0, which is how UTIL_MBitmapSize knows to
  // skip them.
  memset(bmp, 0, sizeof(*bmp));
  bmp->plane[0] = (MByte *)MMemAlloc(MNull, (MDWord)size);
  if (!bmp->plane[0]) {
    // The record is already allocated when the pixel buffer fails, so it must be given back before
    // answering null.
    MMemFree(MNull, bmp);
    return MNull;
  }
  // The fill includes the padding. With white unset the buffer holds undefined bytes, and the
  // caller has to write it fully before handing the bitmap out.
  if (white) memset(bmp->plane[0], 0xFF, (size_t)size);
  bmp->colorId = colorId;
  bmp->width = width;
  bmp->height = height;
  bmp->pitch[0] = (MInt32)pitch;
  return bmp;
}

}  // namespace

MBITMAP *UTIL_MBitmapCreate(MInt32 width, MInt32 height, MUInt32 colorId) {
  return NewBitmap(width, height, colorId, true);
}

MVoid UTIL_MBitmapFree(MBITMAP *bitmap) {
  if (!bitmap) return;
  // The buffer goes before the record that points to it. A window from UTIL_MBitmapClip must not
  // come here: its plane can point into the middle of another bitmap's buffer.
  MMemFree(MNull, bitmap->plane[0]);
  MMemFree(MNull, bitmap);
}

MBool UTIL_IsMBitmapEmpty(const MBITMAP *bitmap) {
  return !bitmap || !bitmap->plane[0] || bitmap->width == 0 || bitmap->height == 0;
}

MDWord UTIL_MBitmapSize(const MBITMAP *bitmap) {
  if (!bitmap) return 0;
  // The payload's pitch is already the total, so multiplying it by the height would overstate the
  // size.
  if (bitmap->colorId == QVCOLOR_TEXTURE_PAYLOAD) return (MDWord)bitmap->pitch[0];
  int64_t total = 0;
  for (int i = 0; i < 3; i++)
    if (bitmap->pitch[i] && bitmap->plane[i]) total += (int64_t)bitmap->pitch[i] * bitmap->height;
  return (MDWord)total;
}

MInt32 UTIL_GetPixelBytesEX(MUInt32 colorId) {
  switch (colorId) {
    case QVCOLOR_GRAY8:
      return 1;
    case QVCOLOR_RGB444:
    case QVCOLOR_RGB555:
    case QVCOLOR_RGB565:
    case QVCOLOR_BGR444:
    case QVCOLOR_BGR555:
    case QVCOLOR_BGR565:
    case QVCOLOR_C2_RGB555_16:
    case QVCOLOR_GRAY16:
      return 2;
    case QVCOLOR_RGB666:
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR666:
    case QVCOLOR_BGR888:
    case QVCOLOR_C2_RGB555_24:
      return 3;
    case QVCOLOR_XRGB8888:
    case QVCOLOR_XBGR8888:
    case QVCOLOR_ARGB8888:
    case QVCOLOR_ABGR8888:
      return 4;
    // Callers take 0 as a format they cannot address by pixel: UTIL_MBitmapCopy answers
    // unsupported and UTIL_MBitmapMerge copies nothing.
    default:
      return 0;
  }
}

MRESULT UTIL_MBitmapCopy(const MBITMAP *source, MBITMAP *target) {
  if (!source || !target || source->colorId != target->colorId || !SameSize(source, target))
    return MERR_INVALID_PARAM;
  const MInt32 w = source->width, h = source->height;
  if (source->colorId == QVCOLOR_TEXTURE_PAYLOAD) {
    const MInt32 count = source->pitch[0];
    if (count < 0 || count > target->pitch[0] ||
        (count && (!source->plane[0] || !target->plane[0])))
      return MERR_INVALID_PARAM;
    if (count) memcpy(target->plane[0], source->plane[0], (size_t)count);
    // The target takes over the source's count, so this becomes the capacity that a later copy
    // into it is measured against.
    target->pitch[0] = count;
    return 0;
  }
  // A bitmap without area counts as copied, before any plane or pitch is looked at.
  if (w <= 0 || h <= 0) return 0;
  if (source->colorId == QVCOLOR_YUV420P) {
    // Chroma columns are rounded up, so a width of 5 has 3 of them. The sum is done in 64 bits
    // because adding 1 to the largest width would overflow.
    const MInt32 cw = (MInt32)(((int64_t)w + 1) / 2);
    // All three planes are checked before the first byte moves, so a bad chroma plane does not
    // leave the target half copied.
    for (int p = 0; p < 3; p++) {
      const MInt32 row = p ? cw : w;
      if (!source->plane[p] || !target->plane[p] || source->pitch[p] < row ||
          target->pitch[p] < row)
        return MERR_INVALID_PARAM;
    }
    CopyRows(target->plane[0], target->pitch[0], source->plane[0], source->pitch[0], w, h);
    // A chroma row serves two luma rows; the last one of an odd height serves one.
    const MInt32 ch = (MInt32)(((int64_t)h + 1) / 2);
    for (int p = 1; p < 3; p++)
      CopyRows(target->plane[p], target->pitch[p], source->plane[p], source->pitch[p], cw, ch);
    return 0;
  }
  const MInt32 bpp = UTIL_GetPixelBytesEX(source->colorId);
  if (!bpp) return MERR_UNSUPPORTED;
  const int64_t row = (int64_t)w * bpp;
  if (!RowsFit(source, row) || !RowsFit(target, row)) return MERR_INVALID_PARAM;
  CopyRows(target->plane[0], target->pitch[0], source->plane[0], source->pitch[0], (MInt32)row, h);
  return 0;
}

MRESULT UTIL_MBitmapClip(const MBITMAP *source, MBITMAP *view, const MRECT *rect) {
  // The source is tested here just so that its format can be read; Window then refuses the null.
  return Window(source, view, rect, source ? UTIL_GetPixelBytesEX(source->colorId) : 0);
}

MRESULT UTIL_MBitmapMerge(MBITMAP *target, const MBITMAP *source, MRECT *rect) {
  if (!target || !source || !rect || !target->plane[0] || !source->plane[0])
    return MERR_INVALID_PARAM;
  const MInt32 bpp = UTIL_GetPixelBytesEX(source->colorId);
  // Pixel sizes are compared, not formats, so merging QVCOLOR_RGB888 into QVCOLOR_BGR888 is
  // accepted and copies the bytes without swapping them.
  if (UTIL_GetPixelBytesEX(target->colorId) != bpp) return MERR_INVALID_PARAM;
  MInt32 sx = 0, sy = 0;
  if (rect->top < 0) {
    // The lowest MInt32 has no positive counterpart, so its negation is replaced by the largest
    // value.
    sy = -(int64_t)rect->top > INT32_MAX ? INT32_MAX : -rect->top;
    rect->top = 0;
  }
  if (rect->left < 0) {
    sx = -(int64_t)rect->left > INT32_MAX ? INT32_MAX : -rect->left;
    rect->left = 0;
  }
  // What the source still has from its start, then what the target has room for.
  const int64_t srcRight = (int64_t)rect->left + ((int64_t)source->width - sx);
  const int64_t srcBottom = (int64_t)rect->top + ((int64_t)source->height - sy);
  if (rect->right > srcRight) rect->right = (MInt32)(srcRight < INT32_MIN ? INT32_MIN : srcRight);
  if (rect->bottom > srcBottom)
    rect->bottom = (MInt32)(srcBottom < INT32_MIN ? INT32_MIN : srcBottom);
  if (rect->bottom > target->height) rect->bottom = target->height;
  if (rect->right > target->width) rect->right = target->width;
  // No overlap is a success with nothing copied, and the rectangle keeps its clipped edges. Two
  // formats without a pixel size pass the comparison above as 0 == 0 and also end here.
  if (rect->right <= rect->left || rect->bottom <= rect->top || !bpp) return 0;
  const MInt32 bytes = (rect->right - rect->left) * bpp;
  const MByte *src = source->plane[0] + (intptr_t)sy * source->pitch[0] + (intptr_t)sx * bpp;
  MByte *dst =
      target->plane[0] + (intptr_t)rect->top * target->pitch[0] + (intptr_t)rect->left * bpp;
  CopyRows(dst, target->pitch[0], src, source->pitch[0], bytes, rect->bottom - rect->top);
  return 0;
}

MRESULT UTIL_DrawMBitmap(MBITMAP *target, const MBITMAP *source, const MRECT *rect,
                         MBool bottomUp) {
  if (UTIL_IsMBitmapEmpty(target) || UTIL_IsMBitmapEmpty(source)) return 1;
  if (!rect) return MERR_INVALID_PARAM;
  if (!RowsFit(target, (int64_t)target->width * 3) || !RowsFit(source, (int64_t)source->width * 3))
    return MERR_INVALID_PARAM;
  // Target columns and rows inside the target; source columns from the rectangle's left.
  const int64_t left = rect->left < 0 ? 0 : rect->left;
  int64_t right = rect->right < target->width ? rect->right : target->width;
  if (right > (int64_t)rect->left + source->width) right = (int64_t)rect->left + source->width;
  const int64_t top = rect->top < 0 ? 0 : rect->top;
  int64_t bottom = rect->bottom < target->height ? rect->bottom : target->height;
  if (bottom > (int64_t)rect->top + source->height) bottom = (int64_t)rect->top + source->height;
  if (right <= left || bottom <= top) return 0;
  const size_t bytes = (size_t)(right - left) * 3;
  const intptr_t srcCol = (intptr_t)(left - rect->left) * 3;
  for (int64_t y = top; y < bottom; y++) {
    // The row is counted from the rectangle's own top, so rows cut off above the target still use
    // up source rows. With top = -1 and a source 5 high, target row 0 has k = 1 and reads row 1,
    // or row 3 when bottomUp is set.
    const int64_t k = y - rect->top;
    const MInt32 srcRow = (MInt32)(bottomUp ? source->height - 1 - k : k);
    memcpy(Row(target, 0, (MInt32)y) + left * 3, Row(source, 0, srcRow) + srcCol, bytes);
  }
  return 0;
}

MRESULT UTIL_MBitmapFillColor32(MBITMAP *bitmap, const MRECT *rect, MUInt32 color, MByte alpha) {
  if (!bitmap || !rect) return MERR_INVALID_PARAM;
  if (bitmap->colorId != QVCOLOR_ARGB8888 && bitmap->colorId != QVCOLOR_ABGR8888_EX)
    return MERR_UNSUPPORTED;
  if (!RowsFit(bitmap, (int64_t)bitmap->width * 4)) return MERR_INVALID_PARAM;
  // Both formats have 4 bytes per pixel, also the one the pixel-size table does not list.
  MBITMAP view;
  MRESULT res = Window(bitmap, &view, rect, 4);
  if (res != 0) return res;
  // The pixel is put together once and then copied. The colour 0x112233 gives the bytes 0x33,
  // 0x22, 0x11 and alpha; for QVCOLOR_ARGB8888 the outer two are exchanged to 0x11, 0x22, 0x33.
  MByte px[4] = {(MByte)color, (MByte)(color >> 8), (MByte)(color >> 16), alpha};
  if (bitmap->colorId == QVCOLOR_ARGB8888) {
    px[0] = (MByte)(color >> 16);
    px[2] = (MByte)color;
  }
  for (MInt32 r = 0; r < view.height; r++) {
    MByte *d = Row(&view, 0, r);
    for (MInt32 x = 0; x < view.width; x++) memcpy(d + 4 * x, px, 4);
  }
  return 0;
}

MRESULT UTIL_MBitmapFillWhiteColor(MBITMAP *bitmap, const MRECT *rect) {
  return FillBytes(bitmap, rect, 0xFF);
}

MRESULT UTIL_MBitmapFillBlackColor(MBITMAP *bitmap, const MRECT *rect) {
  return FillBytes(bitmap, rect, 0);
}

MBool UTIL_RGB2BGR(MBITMAP *bitmap) {
  if (!bitmap || !Is24(bitmap->colorId) || !RowsFit(bitmap, (int64_t)bitmap->width * 3))
    return MFALSE;
  for (MInt32 r = 0; r < bitmap->height; r++) {
    MByte *row = Row(bitmap, 0, r);
    // The row is both input and output, which the swap routines allow because they load pixels
    // before storing them. Padding is left alone.
    Swap24(row, row, bitmap->width);
  }
  bitmap->colorId = QVCOLOR_BGR888;
  return MTRUE;
}

MBool UTIL_RGB2BGR2(MBITMAP *target, const MBITMAP *source) {
  if (!target || !source || !Is24(source->colorId) || !SameSize(target, source)) return MFALSE;
  const int64_t row = (int64_t)source->width * 3;
  if (!RowsFit(source, row) || !RowsFit(target, row)) return MFALSE;
  for (MInt32 r = 0; r < source->height; r++)
    Swap24(Row(target, 0, r), Row(source, 0, r), source->width);
  // Set after the rows are written; the target's earlier format plays no part, as long as its rows
  // hold 3 bytes per pixel.
  target->colorId = source->colorId == QVCOLOR_RGB888 ? QVCOLOR_BGR888 : QVCOLOR_RGB888;
  return MTRUE;
}

MBool UTIL_ReverseGray(MBITMAP *bitmap) {
  // Source and target may be one bitmap because each byte depends just on itself.
  return UTIL_ReverseGray2(bitmap, bitmap);
}

MBool UTIL_ReverseGray2(MBITMAP *target, const MBITMAP *source) {
  if (!target || !source || source->colorId != QVCOLOR_GRAY8 || !SameSize(target, source))
    return MFALSE;
  if (!RowsFit(source, source->width) || !RowsFit(target, source->width)) return MFALSE;
  for (MInt32 r = 0; r < source->height; r++) {
    const MByte *s = Row(source, 0, r);
    MByte *d = Row(target, 0, r);
    for (MInt32 x = 0; x < source->width; x++) d[x] = (MByte)(255 - s[x]);
  }
  return MTRUE;
}

MRESULT UITL_MBitmapMergeGray8Into32(MBITMAP *mask, MBITMAP *bitmap) {
  if (!mask || !bitmap || mask->colorId != QVCOLOR_GRAY8 || bitmap->colorId != QVCOLOR_ARGB8888 ||
      !SameSize(mask, bitmap) || !RowsFit(mask, mask->width) ||
      !RowsFit(bitmap, (int64_t)bitmap->width * 4))
    return MERR_INVALID_PARAM;
  for (MInt32 r = 0; r < mask->height; r++) {
    MByte *m = Row(mask, 0, r);
    MByte *d = Row(bitmap, 0, r);
    for (MInt32 x = 0; x < mask->width; x++) {
      // The mask is inverted first and the alpha takes the new value, so a mask byte of 255
      // becomes 0 and gives alpha 0. The mask stays changed: a second call with it turns it back
      // and stores the opposite alpha.
      m[x] = (MByte)(255 - m[x]);
      d[4 * x + 3] = m[x];
    }
  }
  return 0;
}

MRESULT UTIL_MBitmapFrom24And8To32(const MBITMAP *rgb, const MBITMAP *mask, MBITMAP **out) {
  // The test is on 3 bytes per pixel, so either 24-bit channel order is accepted, and the bytes
  // are carried over in the order they have.
  if (!rgb || !mask || !out || UTIL_GetPixelBytesEX(rgb->colorId) != 3 ||
      mask->colorId != QVCOLOR_GRAY8 || !SameSize(rgb, mask) ||
      !RowsFit(rgb, (int64_t)rgb->width * 3) || !RowsFit(mask, mask->width))
    return MERR_INVALID_PARAM;
  // 32-bit rows have no padding: every byte is written below.
  MBITMAP *bmp = NewBitmap(rgb->width, rgb->height, QVCOLOR_ARGB8888, false);
  if (!bmp) return MERR_NO_MEMORY;
  for (MInt32 r = 0; r < rgb->height; r++) {
    const MByte *s = Row(rgb, 0, r), *m = Row(mask, 0, r);
    MByte *d = Row(bmp, 0, r);
    for (MInt32 x = 0; x < rgb->width; x++) {
      d[4 * x] = s[3 * x];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
      // A mask byte of 0 gives alpha 255. Here the mask itself is left unchanged, unlike in
      // UITL_MBitmapMergeGray8Into32.
      d[4 * x + 3] = (MByte)(255 - m[x]);
    }
  }
  *out = bmp;
  return 0;
}

MRESULT UTIL_MBitmap32FitForOpenGL(const MBITMAP *bitmap, MBITMAP **out) {
  if (!bitmap || !out || bitmap->colorId != QVCOLOR_ARGB8888 ||
      !RowsFit(bitmap, (int64_t)bitmap->width * 4))
    return 0;
  MBITMAP *bmp = NewBitmap(bitmap->width, bitmap->height, QVCOLOR_ARGB8888, false);
  // The out-of-memory code is non-zero like the success value 1, so callers must compare the
  // result with 1 rather than test it for being non-zero.
  if (!bmp) return MERR_NO_MEMORY;
  // The new bitmap's pitch is exactly width * 4, so equal pitches mean the source has no padding
  // either. All rows can then be swapped as one run of pixels, with a single tail at the very end.
  if (bmp->pitch[0] == bitmap->pitch[0]) {
    Swap32(bmp->plane[0], bitmap->plane[0],
           (MInt32)((int64_t)bitmap->pitch[0] / 4 * bitmap->height));
  } else {
    for (MInt32 r = 0; r < bitmap->height; r++)
      Swap32(Row(bmp, 0, r), Row(bitmap, 0, r), bitmap->width);
  }
  *out = bmp;
  return 1;
}

MRESULT UTIL_MBitmapFrom8To24(const MBITMAP *gray, MBITMAP **out) {
  return To24(gray, QVCOLOR_GRAY8, out);
}

MRESULT UTIL_MBitmapFrom16To24(const MBITMAP *rgb565, MBITMAP **out) {
  return To24(rgb565, QVCOLOR_RGB565, out);
}

MRESULT UTIL_DrawMBitmapZoom(MBITMAP *target, const MBITMAP *source, MVoid *unused,
                             MInt32 fitMode) {
  (void)unused;
  if (!target || !source) return MERR_INVALID_PARAM;
  // The post-processor has no alpha class: a 32-bit bitmap with alpha is read as plain 32-bit.
  auto describeAs = [](MUInt32 id) { return id == QVCOLOR_ARGB8888 ? QVCOLOR_XRGB8888 : id; };
  MPPParam param;
  memset(&param, 0, sizeof(param));
  param.dwResampleMode = 1;
  param.dwBlockMode = 256;
  param.dwFitMode = fitMode;
  bool made;
  // The made flag is not needed here: the target belongs to the caller, so there is nothing to
  // free when the post-processor cannot be made.
  return Convert(target, describeAs(target->colorId), source, describeAs(source->colorId), &param,
                 &made);
}

MRESULT UTIL_MBitmapRotate(MVoid *unused, const MBITMAP *source, MBITMAP *target, MInt32 angle) {
  (void)unused;
  if (!source || !target || angle != 90 || source->colorId != QVCOLOR_RGB888 ||
      target->colorId != QVCOLOR_RGB565 || target->width != source->height ||
      target->height != source->width || !RowsFit(source, (int64_t)source->width * 3) ||
      !RowsFit(target, (int64_t)target->width * 2))
    return MERR_INVALID_PARAM;
  const MInt32 h = source->height;
  for (MInt32 y = 0; y < h; y++) {
    const MByte *s = Row(source, 0, y);
    // Source row y becomes target column h - 1 - y, and source column x becomes target row x. In a
    // source 4 wide and 3 high, pixel (0, 0) goes to column 2 of row 0 and pixel (3, 2) to column
    // 0 of row 3.
    MByte *col = target->plane[0] + (intptr_t)(h - 1 - y) * 2;
    for (MInt32 x = 0; x < source->width; x++) {
      // Byte 2 goes to the top five bits, byte 1 to the middle six and byte 0 to the low five; the
      // bits that do not fit are dropped, not rounded. The bytes 0xFF, 0x80, 0x10 give 31 + (32 <<
      // 5) + (2 << 11) = 0x141F.
      const MUInt32 v = ((MUInt32)(s[3 * x + 2] >> 3) << 11) | ((MUInt32)(s[3 * x + 1] >> 2) << 5) |
                        (MUInt32)(s[3 * x] >> 3);
      MByte *d = col + (intptr_t)x * target->pitch[0];
      // Written byte by byte, low byte first, so the stored order does not depend on the machine
      // and an odd pitch causes no unaligned write.
      d[0] = (MByte)v;
      d[1] = (MByte)(v >> 8);
    }
  }
  return 0;
}
