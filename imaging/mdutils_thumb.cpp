// Gallery conveniences of the bitmap API: the thumbnail a JPEG carries in its EXIF block (its
// size, or itself, plain or fitted into a box), images fitted into a bitmap (letterboxed or
// cropped, optionally from the thumbnail), and a rectangle of a JPEG cut into a new file band by
// band.
#include <cstdint>
#include <cstring>

#include "imaging/md_safefile.h"
#include "imaging/mdutils_load_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"

namespace {

// Decodes images to fit a bitmap of a given size and cuts a rectangle out of a JPEG. The fit
// functions take the image or thumbnail size, let the fit calculation return a scaled size and the
// part of it to keep, then decode either straight into the bitmap or into a temporary one that
// s_BITMAPPixelCopy or MdBitmapCrop moves across. FitModeCore sits above them and chooses between
// thumbnail and image. CropCore works apart from these: it decodes and encodes alternately, at
// most kBandLines rows at a time, so memory use depends on the width of the rectangle and not on
// its height.
constexpr MInt32 kBandLines = 16;

// The mode of a fit mode for an image of w x h; -1 for a mode outside -15 to -11.
MInt32 ModeOf(MInt32 fitMode, MInt32 w, MInt32 h) {
  // Result 0 shows the whole image inside the box, and 1 covers the box and cuts off the excess.
  // The two orientation modes are opposites for tall and wide images, yet a square image fills the
  // box under both, because the first tests w < h and the second h >= w.
  switch (fitMode) {
    case MD_FIT_INSIDE:
      return 0;
    case MD_FIT_INSIDE_OR_FILL:
      return 1;
    case MD_FIT_BY_ORIENTATION:
      return w < h ? 0 : 1;
    case MD_FIT_BY_ORIENTATION_TALL:
      return h >= w ? 1 : 0;
    case MD_FIT_INSIDE_KEEP:
      return 0;
    default:
      return -1;
  }
}

// Sets a JPEG decoder up for the scaled size and kept rectangle of the fit.
MRESULT SetUpFit(MCodec *c, const MSIZE &scaled, const MRECT &kept, MUInt32 colorId) {
  // The kept rectangle is in pixels of the scaled image, not of the source. For a 160 x 120
  // picture filling 80 x 80 the scaled size is 106 x 80 and the rectangle runs from column 13 to
  // 93.
  MRESULT r = MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, const_cast<MRECT *>(&kept), sizeof(kept));
  if (r == 0) r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, scaled.width, scaled.height);
  if (r == 0) {
    MdSet32(c, MCODEC_PROP_RESIZE, 2);  // its result does not matter
    // The decoder takes the older numbering of pixel formats, so the bitmap's colour id is
    // converted first.
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, MInt32(MdUtilPixelFormatNew2Old(colorId)));
  }
  return r;
}

// Fits a JPEG into an allocated bitmap: decoded straight when the kept rectangle has the
// bitmap's size, else centred. `upResample` takes the enlarging modes of the preview.
MRESULT JpgFit(MHandle mgr, MStream stream, MBITMAP *b, MInt32 fitMode, MBool flag,
               bool upResample) {
  // Records the caller's position before the seek below and puts it back on return. The decoder is
  // declared later, so it is destroyed before the position is restored.
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  // After this check ModeOf cannot return -1 here.
  if (fitMode < -15 || fitMode > -11) return MERR_INVALID_PARAM;
  MdCodecOwner codec;
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
  if (r != 0) return r;
  MCodec *c = codec.c;
  MInt32 w = 0, h = 0;
  if ((r = MdGetPair(c, MCODEC_PROP_SIZE, &w, &h)) != 0) return r;
  // Selects the whole picture in source pixels. The zoom region set later by SetUpFit narrows the
  // scaled result instead.
  if ((r = MdSetRect(c, MCODEC_PROP_REGION, 0, 0, w, h)) != 0) return r;
  MSIZE size{w, h};
  MRECT kept{};
  const MSIZE box{b->width, b->height};
  const MInt32 mode = ModeOf(fitMode, w, h);
  // MD_FIT_INSIDE_KEEP has the same mode number as MD_FIT_INSIDE. In this function the two differ
  // only here, where the former stays with the plain calculation even if the caller allows
  // enlarging.
  if (upResample && fitMode != MD_FIT_INSIDE_KEEP) {
    r = MdUtilsCalcFitin_OutSizeUpResample(&size, &kept, &box, mode, flag);
  } else {
    r = MdUtilsCalcFitin_OutSize(&size, &kept, &box, mode, flag);
  }
  if (r == 0) r = SetUpFit(c, size, kept, b->colorId);
  if (r != 0) return r;
  const MInt32 kw = kept.right - kept.left, kh = kept.bottom - kept.top;
  if (kw == b->width && kh == b->height) return MdDecodeInto(c, b);
  // The kept part does not match the bitmap, so it is decoded at its own size and then placed.
  // Decoding directly would give the decoder a target of the wrong dimensions.
  MdBitmapOwner temp;
  if (temp.Alloc(b->colorId, kw, kh) != 0) return MERR_NO_MEMORY;
  if ((r = MdDecodeInto(c, &temp.b)) != 0) return r;
  // A 200 x 150 picture in a 200 x 200 bitmap gets top = 25 and covers rows 25 to 174. The copy
  // does not touch the remaining rows, so the border keeps whatever the caller had painted there.
  const MInt32 left = (b->width - kw) / 2, top = (b->height - kh) / 2;
  return s_BITMAPPixelCopy(b, &temp.b, left, top, left + kw, top + kh, 1);
}

}  // namespace

// With direction 1 the rectangle lies in dst and src is read from its top left corner. With
// another direction the rectangle lies in src and dst is written from its top left corner. Parts
// outside either bitmap are dropped without an error, so a result of 0 does not mean that the
// whole rectangle was copied.
MRESULT s_BITMAPPixelCopy(MBITMAP *dst, const MBITMAP *src, MInt32 left, MInt32 top, MInt32 right,
                          MInt32 bottom, MInt32 direction) {
  if (dst == nullptr || src == nullptr) return MERR_INVALID_PARAM;
  // Both bitmaps must share one colour id whose top four bits are 1. Just plane 0 is copied below,
  // and no pixel conversion takes place.
  if (dst->colorId != src->colorId || (dst->colorId >> 28) != 1) return MERR_UNSUPPORTED;
  if (dst->plane[0] == nullptr || src->plane[0] == nullptr) return MERR_INVALID_PARAM;
  // Negative edges are cut to 0 and the other bitmap is still read or written from its corner, so
  // its content is not shifted: -4, -4, 2, 2 becomes 0, 0, 2, 2. With no negative edge left, the
  // 32-bit differences below cannot overflow.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right < 0) right = 0;
  if (bottom < 0) bottom = 0;
  MUInt32 bpp = 0;
  MdUtilsFormatColorID(dst->colorId, nullptr, nullptr, &bpp, nullptr);
  // Kept in 64 bits so that the offset products of row, pitch and column are computed in 64 bits
  // too.
  const int64_t px = bpp / 8;
  // Clipped to both bitmaps.
  auto clip = [](int64_t v, int64_t limit) { return v < 0 ? 0 : v > limit ? limit : v; };
  if (direction == 1) {
    // For a 5 x 4 dst, a 3 x 3 src and the rectangle 3, 2, 9, 9, the 7 rows are cut to 3 by src
    // and then to 2 by dst. A rectangle starting below dst gives a negative limit and so a
    // negative count, which skips the loop.
    const int64_t rows = clip(clip(bottom - top, src->height), dst->height - top);
    const int64_t cols = clip(clip(right - left, src->width), dst->width - left);
    // The test on cols matters because a negative count would turn into a huge size_t in memcpy.
    for (int64_t i = 0; i < rows && cols > 0; ++i) {
      std::memcpy(dst->plane[0] + (top + i) * dst->pitch[0] + left * px,
                  src->plane[0] + i * src->pitch[0], size_t(cols * px));
    }
  } else {
    // The same clipping with the roles exchanged: dst limits the extent, and src limits what
    // remains after the rectangle's start.
    const int64_t rows = clip(clip(bottom - top, dst->height), src->height - top);
    const int64_t cols = clip(clip(right - left, dst->width), src->width - left);
    for (int64_t i = 0; i < rows && cols > 0; ++i) {
      std::memcpy(dst->plane[0] + i * dst->pitch[0],
                  src->plane[0] + (top + i) * src->pitch[0] + left * px, size_t(cols * px));
    }
  }
  return 0;
}

// Loads the embedded thumbnail through the general loader, so the bitmap's size and colour id are
// treated as they are for an ordinary image. The final result goes through MdMapResult, while the
// early returns bypass it.
MRESULT MdBitmapLoadJPEGThumbEx(MHandle mgr, MStream stream, MBITMAP *b, MBool dither) {
  if (b == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdThumbnail thumb(stream);
  MRESULT r = thumb.result;
  // An error of the thumbnail reader is passed on as it is. A reader that succeeds without finding
  // a thumbnail counts as an invalid parameter.
  if (r == 0 && thumb.present()) {
    // The memory stream is built on the bytes held by thumb, so thumb has to outlive it. The inner
    // scope ensures that.
    MdMemStream ms(thumb.data, thumb.size);
    if (ms.s == nullptr) return MERR_NO_MEMORY;
    MUInt32 type = 0;
    // The thumbnail's format is detected from its own bytes and not assumed to be JPEG.
    r = MdGetImgFileFormat(mgr, ms.s, &type);
    if (r == 0) r = MdBitmapLoadEx(mgr, ms.s, type, b, dither);
  } else if (r == 0) {
    r = MERR_INVALID_PARAM;
  }
  return MdMapResult(r, g_dwLoadReturn);
}

MRESULT MdBitmapLoadJPEGThumb(MHandle mgr, MStream stream, MBITMAP *bitmap) {
  return MdBitmapLoadJPEGThumbEx(mgr, stream, bitmap, MFALSE);
}

MRESULT MdBitmapLoadJPEGThumbEx2(MHandle mgr, const MChar *path, MBITMAP *bitmap, MBool dither) {
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoadJPEGThumbEx(mgr, f.s, bitmap, dither);
}

MRESULT MdBitmapLoadJPEGThumb2(MHandle mgr, const MChar *path, MBITMAP *bitmap) {
  return MdBitmapLoadJPEGThumbEx2(mgr, path, bitmap, MFALSE);
}

MRESULT MdImgGetJPEGThumbSize(MHandle mgr, MStream stream, MInt32 *width, MInt32 *height) {
  if (stream == nullptr || mgr == nullptr) return MERR_INVALID_PARAM;
  // Both outputs are cleared before any reading, so a failure past this point leaves 0 and not an
  // old value. Either pointer may be null if the caller wants one dimension.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdThumbnail thumb(stream);
  MRESULT r = thumb.result;
  if (r == 0 && thumb.present()) {
    MdMemStream ms(thumb.data, thumb.size);
    if (ms.s == nullptr) return MERR_NO_MEMORY;
    MdImageFileInfo info{};
    r = MdGetImgFileInfo(mgr, ms.s, &info);
    if (r == 0 && width != nullptr) *width = info.width;
    if (r == 0 && height != nullptr) *height = info.height;
  } else if (r == 0) {
    r = MERR_INVALID_PARAM;
  }
  return MdMapResult(r, g_dwLoadReturn);
}

MRESULT MdImgGetJPEGThumb(MHandle mgr, MStream stream, MBITMAP *b, MInt32 fitMode,
                          MBool fitinAllowed) {
  // MD_FIT_INSIDE_KEEP is refused here, unlike in the functions that fit into an existing bitmap.
  // This early return leaves the record untouched, whereas later failures clear it.
  if (b == nullptr || fitMode < -15 || fitMode > -12) return MERR_INVALID_PARAM;
  const MSIZE box{b->width, b->height};
  MRESULT r = 0;
  {
    // The declaration order matters: on leaving the block the decoder goes first, then the stream
    // it reads, then the thumbnail bytes under that stream.
    MdThumbnail thumb(stream);
    MdMemStream ms(thumb.present() ? thumb.data : nullptr, thumb.size);
    MdCodecOwner codec;
    if (thumb.result != 0) {
      r = thumb.result;
    } else if (!thumb.present()) {
      r = MERR_INVALID_PARAM;
    } else if (ms.s == nullptr) {
      r = MERR_NO_MEMORY;
    } else {
      r = MCodec_DecodeCreate(mgr, ms.s, MCODEC_CLASS_JPEG_DECODER, &codec.c);
    }
    // A second attempt at creating the decoder, with the memory stream rewound because the first
    // attempt may have moved it.
    if (r != 0 && ms.s != nullptr && thumb.present()) {
      MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, 0);
      r = MCodec_DecodeCreate(mgr, ms.s, MCODEC_CLASS_JPEG_DECODER, &codec.c);
    }
    MInt32 w = 0, h = 0;
    if (r == 0) r = MdGetPair(codec.c, MCODEC_PROP_SIZE, &w, &h);
    if (r == 0) r = MdSetRect(codec.c, MCODEC_PROP_REGION, 0, 0, w, h);
    MSIZE size{w, h};
    MRECT kept{};
    if (r == 0)
      r = MdUtilsCalcFitin_OutSize(&size, &kept, &box, ModeOf(fitMode, w, h), fitinAllowed);
    if (r == 0) r = SetUpFit(codec.c, size, kept, b->colorId);
    if (r == 0) {
      // On entry the width and height are the box; from here on they are the size of the result. A
      // 160 x 120 thumbnail fitted inside 80 x 80 yields an 80 x 60 bitmap with no border. Planes
      // and pitches are cleared so that the allocation starts from an empty record.
      b->width = kept.right - kept.left;
      b->height = kept.bottom - kept.top;
      b->plane[0] = b->plane[1] = b->plane[2] = nullptr;
      b->pitch[0] = b->pitch[1] = b->pitch[2] = 0;
      if (MdBitmapAlloc(b) != 0) r = MERR_NO_MEMORY;
    }
    if (r == 0) r = MdDecodeInto(codec.c, b);
  }
  // The colour id and box size are lost with the pixels, so a caller must fill the record again
  // before another attempt.
  if (r != 0) {
    MdBitmapFree(b);  // the record is zeroed as well
  }
  return r;
}

// The bitmap must already have its pixels, since they are the target of the decode and show
// through where the image does not reach.
MRESULT MdImgGetJPGBitmapWithFitMode(MHandle mgr, MStream stream, MBITMAP *b, MInt32 fitMode,
                                     MBool flag) {
  if (stream == nullptr || b == nullptr) return MERR_INVALID_PARAM;
  return JpgFit(mgr, stream, b, fitMode, flag, false);
}

MRESULT MdImgGetBitmapWithFitMode(MHandle mgr, MStream stream, MBITMAP *b, MInt32 fitMode,
                                  MBool flag) {
  if (stream == nullptr) return MERR_INVALID_PARAM;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  if (fitMode < -15 || fitMode > -11 || b == nullptr) return MERR_INVALID_PARAM;
  MUInt32 type = 0;
  MSIZE size{0, 0};
  // The size read here is replaced by the scaled size in the calculation that follows; from then
  // on the source dimensions are no longer available.
  MRESULT r = MdUtilsGetImgInfo(stream, &type, &size, nullptr);
  if (r != 0) return r;
  MRECT kept{};
  const MSIZE box{b->width, b->height};
  r = MdUtilsCalcFitin_OutSize(&size, &kept, &box, ModeOf(fitMode, size.width, size.height), flag);
  if (r != 0) return r;
  // Reading the image information moved the stream, and the loader has to start at the beginning.
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  if (size.width == b->width && size.height == b->height)
    return MdLoadTransCore(mgr, stream, type, b);
  // The temporary bitmap holds the entire scaled image, including parts that a fill cuts off
  // later.
  MdBitmapOwner temp;
  if (temp.Alloc(b->colorId, size.width, size.height) != 0) return MERR_NO_MEMORY;
  // True when the fit cuts nothing off. A 60 x 30 image inside 30 x 30 scales to 30 x 15 and is
  // kept whole. Filling 20 x 20 it scales to 40 x 20 and keeps columns 10 to 29, which takes the
  // other branch.
  const bool inside =
      kept.left == 0 && kept.top == 0 && kept.right == size.width && kept.bottom == size.height;
  if (inside) {
    // The bitmap's centred area under the image, so that transparent pixels keep it.
    const MInt32 left = (b->width - size.width) / 2, top = (b->height - size.height) / 2;
    // Direction 0 lifts the area out of the bitmap, and the later call with direction 1 puts it
    // back at the same place with the image on top. For 30 x 15 in 30 x 30 that is rows 7 to 21.
    r = s_BITMAPPixelCopy(&temp.b, b, left, top, left + size.width, top + size.height, 0);
    if (r == 0) r = MdLoadTransCore(mgr, stream, type, &temp.b);
    if (r == 0)
      r = s_BITMAPPixelCopy(b, &temp.b, left, top, left + size.width, top + size.height, 1);
  } else {
    // Here the bitmap is smaller than the scaled image, so its content is laid under the kept
    // rectangle before loading. The crop then returns exactly that rectangle, with the old content
    // behind transparent pixels.
    r = s_BITMAPPixelCopy(&temp.b, b, kept.left, kept.top, kept.right, kept.bottom, 1);
    if (r == 0) r = MdLoadTransCore(mgr, stream, type, &temp.b);
    if (r == 0) r = MdBitmapCrop(mgr, &temp.b, b, &kept);
  }
  return r;
}

namespace {

// Source 0 uses the thumbnail if it is at least as large as the bitmap both ways, 1 uses the image
// itself, and 2 prefers the thumbnail whatever its size.
MRESULT FitModeCore(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *b, MInt32 fitMode,
                    MInt32 source) {
  if (stream == nullptr) return MERR_INVALID_PARAM;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  if (type == 0) {
    const MRESULT r = MdGetImgFileFormat(mgr, stream, &type);
    if (r != 0) return r;
  }
  // These refusals come before the pixels are allocated, so they leave the bitmap as it was.
  if (!MdUtils_bSupportedFileFormat(type) || b == nullptr || source < 0 || source > 2 ||
      (b->colorId >> 28) != 1) {
    return MERR_INVALID_PARAM;
  }
  // Provides pixels if the bitmap has none. Keep at the end receives the result, and after an
  // error the pixels allocated here do not stay in the bitmap.
  MdAllocatedPixels pixels(b);
  MRESULT r = pixels.Ensure();
  if (r != 0) return r;
  const bool jpeg = type == MIMG_FILETYPE_JPEG;
  // Used for the direct case and as the fallback after a thumbnail. It may run after other reads
  // because both functions rewind the stream themselves.
  auto image = [&]() {
    return jpeg ? MdImgGetJPGBitmapWithFitMode(mgr, stream, b, fitMode, MFALSE)
                : MdImgGetBitmapWithFitMode(mgr, stream, b, fitMode, MFALSE);
  };
  if (source == 1 || !jpeg) {
    r = image();
  } else {
    // The reader's error code is not examined: a JPEG without a usable thumbnail simply falls
    // through to the image.
    MdThumbnail thumb(stream);
    MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
    bool done = false;
    if (thumb.present()) {
      MdMemStream ms(thumb.data, thumb.size);
      if (ms.s != nullptr && source == 0) {
        MdImageFileInfo info{};
        // For an 80 x 60 bitmap a 160 x 120 thumbnail is enough, but for 200 x 150 it is not and
        // the image is decoded.
        if (MdGetImgFileInfo(mgr, ms.s, &info) == 0 && info.width >= b->width &&
            info.height >= b->height) {
          r = MdImgGetJPGBitmapWithFitMode(mgr, ms.s, b, fitMode, MFALSE);
          done = r == 0;
        }
      } else if (ms.s != nullptr) {
        MdImageFileInfo info{};
        // This asks for the size of the image, not of the thumbnail. If the image is itself
        // smaller than the bitmap both ways, the plain fit is used; otherwise the thumbnail may be
        // enlarged to stand in for the larger image.
        r = MdGetImgFileInfo(mgr, stream, &info);
        if (r == 0 && info.width < b->width && info.height < b->height) {
          r = MdImgGetJPGBitmapWithFitMode(mgr, ms.s, b, fitMode, MFALSE);
        } else if (r == 0) {
          r = JpgFit(mgr, ms.s, b, fitMode, MFALSE, true);
        }
        done = r == 0;
      }
    }
    // A failed attempt with the thumbnail is not final, since its error is overwritten by the
    // result of decoding the image.
    if (!done) r = image();
  }
  pixels.Keep(r);
  return r;
}

}  // namespace

MRESULT MdBitmapLoadWithFitMode(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap,
                                MInt32 fitMode, MInt32 source) {
  return MdMapResult(FitModeCore(mgr, stream, fileType, bitmap, fitMode, source), g_dwLoadReturn);
}

MRESULT MdBitmapLoadWithFitMode2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap,
                                 MInt32 fitMode, MInt32 source) {
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoadWithFitMode(mgr, f.s, fileType, bitmap, fitMode, source);
}

// ---- JPEG file crop -----------------------------------------------------------------------

namespace {

// W and H are the size the JPEG is scaled to, and the rectangle is in those coordinates. A 96 x 64
// file taken at 72 x 48 with the rectangle 10, 6, 58, 40 gives an output of 48 x 34.
MRESULT CropCore(MHandle mgr, MStream source, MInt32 W, MInt32 H, const MRECT *rect,
                 MUInt32 outputType, MStream output) {
  if (mgr == nullptr || source == nullptr || rect == nullptr || output == nullptr || W <= 0 ||
      H <= 0 || !MdUtilIsRectValid(rect, W, H) ||
      (outputType != MIMG_FILETYPE_BMP && outputType != MIMG_FILETYPE_JPEG &&
       outputType != MIMG_FILETYPE_PNG)) {
    return MERR_INVALID_PARAM;
  }
  MUInt32 type = 0;
  if (MdGetImgFileFormat(mgr, source, &type) != 0 || type != MIMG_FILETYPE_JPEG) {
    return MERR_INVALID_PARAM;
  }
  MdStreamPos pos(source);
  MStreamSeek(source, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner dec;
  MRESULT r = MCodec_DecodeCreate(mgr, source, 0, &dec.c);
  if (r != 0) return r;
  MRECT R = *rect;
  // Trims only when all four edges are odd: 1, 1, 17, 19 becomes 15 x 17, while 2, 1, 17, 19 stays
  // 15 x 18. Two odd edges lie at least 2 apart, so a non-empty rectangle remains non-empty.
  if ((R.left & 1) && (R.top & 1) && (R.right & 1) && (R.bottom & 1)) {
    R.right -= 1;
    R.bottom -= 1;
  }
  r = MCodec_SetProp(dec.c, MCODEC_PROP_ZOOM_REGION, &R, sizeof(R));
  if (r == 0) r = MdSetPair(dec.c, MCODEC_PROP_OUTPUT_SIZE, W, H);
  if (r == 0) r = MdSet32(dec.c, MCODEC_PROP_RESIZE, 2);
  MInt32 native = 0;
  if (r == 0) r = MCodec_GetProp(dec.c, MCODEC_PROP_NATIVE_FORMAT, &native, 4);
  // JPEG output keeps the decoder's native format, so no colour conversion is requested between
  // decoder and encoder. BMP and PNG receive 5-6-5 pixels.
  const MInt32 format = outputType == MIMG_FILETYPE_JPEG ? native : MInt32(QVOLDCOLOR_R5G6B5);
  if (r == 0) r = MdSet32(dec.c, MCODEC_PROP_OUTPUT_FORMAT, format);
  if (r != 0) return r;
  const MInt32 rw = R.right - R.left;
  MCodecEncodeParam p{output, rw, R.bottom - R.top, MUInt32(format), {1000, 1000}};
  MdCodecOwner enc;
  r = MCodec_EncodeCreate(mgr, &p, outputType, 0, &enc.c);
  if (r == 0 && outputType == MIMG_FILETYPE_JPEG) r = MdSet32(enc.c, MCODEC_PROP_QUALITY, 90);
  MdBitmapOwner band;
  // Room for the chroma sample a band starting on an odd row or column also touches.
  if (r == 0) r = band.Alloc(MdUtilsOldColorID2New(MUInt32(format)), rw + 2, kBandLines + 2);
  if (r == 0) r = MdSet32(enc.c, MCODEC_PROP_ENCODER_INPUT, format);
  // The step is the number of lines delivered, not the number requested, so a short band is
  // continued from where it stopped. Rows 1 to 19 are requested as 1 to 17 and 17 to 19.
  for (MInt32 top = R.top; r == 0 && top < R.bottom;) {
    const MInt32 bottom = top + kBandLines < R.bottom ? top + kBandLines : R.bottom;
    r = MdSetRect(dec.c, MCODEC_PROP_ZOOM_REGION, R.left, top, R.right, bottom);
    MInt32 first = 0, lines = bottom - top;
    if (r == 0) r = MCodec_DecodeScanlines(dec.c, band.b.plane, band.b.pitch, &first, &lines);
    // A band that delivers no line ends the crop (it would be asked for again and again).
    if (r == 0 && lines <= 0) r = MERR_FILE_READ;
    if (r == 0) {
      // The encoder gets its own copy of the count through a pointer, so that lines still holds
      // what the decoder delivered when top advances.
      MInt32 n = lines;
      r = MCodec_EncodeScanlines(enc.c, band.b.plane, band.b.pitch, &n);
    }
    if (r == 0) top += lines;
  }
  // Success gives up the saved position of the source; after an error it is still restored.
  if (r == 0) pos.Release();
  return r;
}

}  // namespace

MRESULT MdBitmapJpgFileCrop(MHandle mgr, MStream source, MInt32 width, MInt32 height,
                            const MRECT *rect, MUInt32 outputType, MStream output) {
  return MdMapResult(CropCore(mgr, source, width, height, rect, outputType, output),
                     g_dwLoadReturn);
}

MRESULT MdBitmapJpgFileCrop2(MHandle mgr, const MChar *source, MInt32 width, MInt32 height,
                             const MRECT *rect, MUInt32 outputType, const MChar *output) {
  // Repeats the checks of CropCore before any file is opened, so that a refused call does not
  // reach the output path.
  if (mgr == nullptr || source == nullptr || rect == nullptr || output == nullptr || width <= 0 ||
      height <= 0 || !MdUtilIsRectValid(rect, width, height) ||
      (outputType != MIMG_FILETYPE_BMP && outputType != MIMG_FILETYPE_JPEG &&
       outputType != MIMG_FILETYPE_PNG)) {
    return MERR_INVALID_PARAM;
  }
  MdFileStream in(source, 1);
  // An unreadable source is reported as MERR_FILE_READ here, not as MERR_FILE_OPEN as in the other
  // functions that take a path.
  if (in.s == nullptr) return MERR_FILE_READ;
  MdOutputFile out;
  MRESULT r = out.Open(output);
  // Failures to open the output are folded into MERR_FILE_WRITE, except for lack of memory.
  if (r != 0) return r == MERR_NO_MEMORY ? r : MRESULT(MERR_FILE_WRITE);
  r = MdBitmapJpgFileCrop(mgr, in.s, width, height, rect, outputType, out.stream());
  // The output is committed only after a complete crop, and a failing commit becomes the result of
  // the call.
  if (r == 0) r = MdMapResult(out.Commit(), g_dwLoadReturn);
  return r;
}
