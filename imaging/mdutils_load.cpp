// Bitmap loading: an encoded image (stream or path) into a bitmap of the caller's colour format
// and size through the codec factory, resampled when the decoder cannot deliver the size; with
// transparency laid over the bitmap's content, as a crop of a virtually scaled image, from an
// EXIF thumbnail that is large enough, or step by step with dithering into 16-bit bitmaps.
#include <cstdint>
#include <cstring>

#include "imaging/mdutils_load_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvexif.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmem.h"

namespace {

// Turns encoded images into bitmaps by driving a codec through a fixed order of calls: find the
// type, create the decoder, read the image size, set output size and format, ask what size will
// really be delivered, then decode. When that size is not the bitmap's, decoding goes to a
// temporary bitmap that is resampled into the target. The plain, transparent and crop loaders each
// run this sequence with their own handling per file type, and the dithering and thumbnail loaders
// choose between sources and end in the plain one. Public entry points narrow result codes to the
// list of their family.
constexpr MInt32 kInfoHeaderBytes = 40;
constexpr MInt32 kImageInfoBytes = 20;

// An unknown format gives 0, which s_DecodeEx then refuses together with the depths below 8 bits.
MInt32 BitsOf(MUInt32 colorId) {
  MUInt32 bpp = 0;
  return MdUtilsFormatColorID(colorId, nullptr, nullptr, &bpp, nullptr) == 0 ? MInt32(bpp) : 0;
}

// The bytes read are dropped; the loaders use just the result code, so a decoder that cannot give
// its header ends the load before any pixel is decoded.
MRESULT GetInfoHeader(MCodec *c) {
  MByte buf[kInfoHeaderBytes] = {};
  return MCodec_GetProp(c, MCODEC_PROP_INFO_HEADER, buf, kInfoHeaderBytes);
}
// Takes the place of GetInfoHeader for GIF, with the same use: the content is dropped and a
// failure ends the load.
MRESULT GetGifInfo(MCodec *c) {
  MByte buf[kImageInfoBytes] = {};
  return MCodec_GetProp(c, MCODEC_PROP_IMAGE_INFO, buf, kImageInfoBytes);
}

// The fields of a GIF frame that the loaders need. The offsets and the size belong to the frame,
// which can be smaller than the whole image; a non-zero trans marks the frame as having
// transparency.
struct FrameRecord {
  MInt32 left, top, width, height, placement, trans;
};
// Unpacks the codec's raw byte record. On failure *f is left alone, so callers pass a zeroed
// record and check the result.
MRESULT GetFrame(MCodec *c, FrameRecord *f) {
  MByte b[MCODEC_FRAME_INFO_BYTES] = {};
  const MRESULT r = MCodec_GetProp(c, MCODEC_PROP_FRAME_INFO, b, MCODEC_FRAME_INFO_BYTES);
  if (r != 0) return r;
  // Low byte first: the bytes 0x2C 0x01 give 300.
  auto u16 = [&](MInt32 at) { return MInt32(b[at] | (b[at + 1] << 8)); };
  auto i32 = [&](MInt32 at) {
    MInt32 v;
    // Copied rather than read through a cast pointer, as the offset in the byte buffer need not be
    // aligned for a 32-bit value.
    std::memcpy(&v, b + at, 4);
    return v;
  };
  f->left = u16(kFrameLeft);
  f->top = u16(kFrameLeft + 2);
  f->width = u16(MCODEC_FRAME_WIDTH);
  f->height = u16(MCODEC_FRAME_HEIGHT);
  f->placement = i32(kFramePlacement);
  f->trans = i32(kFrameTrans);
  return 0;
}

// The PNG pass count (1 when the decoder does not say).
MInt32 PassCount(MCodec *c) {
  MInt32 v = 0;
  // An answer of 0 or less counts as no answer, since s_DecodeEx refuses a pass count below 1.
  if (MCodec_GetProp(c, MCODEC_PROP_PASSES, &v, 4) == 0 && v > 0) return v;
  return 1;
}

// The size a decoder that scales by itself (keeping the aspect) will deliver. The JPEG zoom path
// delivers the size asked for, GIF frames have their own record, PNG is asked by the caller.
MVoid DeliveredSize(MCodec *c, MUInt32 type, MInt32 *w, MInt32 *h) {
  if (type == MIMG_FILETYPE_JPEG || type == MIMG_FILETYPE_GIF || type == MIMG_FILETYPE_PNG) return;
  MInt32 dw = 0, dh = 0;
  // The two values change together or not at all. When the decoder gives no usable answer the size
  // asked for stands, and the caller then sees no need to resample.
  if (MdGetPair(c, MCODEC_PROP_OUTPUT_SIZE, &dw, &dh) == 0 && dw > 0 && dh > 0) {
    *w = dw;
    *h = dh;
  }
}

MRESULT SetTransIndex(MCodec *c, MByte index) {
  return MCodec_SetProp(c, MCODEC_PROP_TRANS_INDEX, &index, 1);
}

// The format and size rules every loader shares; fills in a size <= 0 from the image.
MRESULT CheckSize(MBITMAP *b, MInt32 w, MInt32 h) {
  if (b->width <= 0 || b->height <= 0) {
    // Pixels the caller provides must come with their size.
    if (b->plane[0] != nullptr) return MERR_INVALID_PARAM;
    // Each missing side is filled on its own, without regard to the aspect: a bitmap of 200x0 for
    // an 800x600 image becomes 200x600.
    if (b->width <= 0) b->width = w;
    if (b->height <= 0) b->height = h;
  }
  return 0;
}

// Exchanges bytes 0 and 2 of each pixel in place, leaving green and alpha. It steps 4 bytes per
// pixel through plane 0, so the bitmap must have a single plane of 32-bit pixels.
MVoid SwapRedBlue(MBITMAP *b) {
  for (MInt32 y = 0; y < b->height; ++y) {
    MByte *p = b->plane[0] + intptr_t(y) * b->pitch[0];
    for (MInt32 x = 0; x < b->width; ++x, p += 4) {
      const MByte t = p[0];
      p[0] = p[2];
      p[2] = t;
    }
  }
}

// Walks both bitmaps by the size of dst, so src must be at least that large; the callers allocate
// it at exactly that size.
MRESULT Composite(const MBITMAP &src, MBITMAP *dst) {
  return s_MergerBuffer(dst->width, dst->height, dst->plane[0], dst->colorId, dst->pitch[0],
                        src.plane[0], src.colorId, src.pitch[0]);
}

MRESULT FileFormat(MHandle mgr, MStream stream, MUInt32 *type) {
  return MdGetImgFileFormat(mgr, stream, type);
}

}  // namespace

// Sets whole lines including their padding, as it works by pitch. Planes that are null are
// skipped, so a bitmap without pixels still returns 0 if its format is known.
MRESULT s_SetMBITMAP(MByte fill, MBITMAP *b) {
  if (b == nullptr) return MERR_INVALID_PARAM;
  MUInt32 hs = 1, vs = 1, planes = 1;
  const MRESULT r = MdUtilsFormatColorID(b->colorId, &hs, &vs, nullptr, &planes);
  if (r != 0) return r;
  if (b->plane[0] != nullptr) std::memset(b->plane[0], fill, size_t(b->height) * b->pitch[0]);
  for (int k = 1; k < 3; ++k) {
    if (b->plane[k] == nullptr) continue;
    // The further planes have fewer lines when the format subsamples vertically: with vs at 2, a
    // height of 480 gives 240 lines.
    const MInt32 lines = b->height / MInt32(vs ? vs : 1);
    std::memset(b->plane[k], fill, size_t(lines) * b->pitch[k]);
  }
  return 0;
}

// Decodes in one of two ways. Without offset, placement or compositing the codec writes straight
// into the planes, which must then hold the full width and height. Otherwise each line goes
// through a one-line buffer, so that it can be clipped to the bitmap and either copied or blended
// by its alpha.
MRESULT s_DecodeEx(MCodec *codec, MInt32 passes, MInt32 placement, MInt32 width, MInt32 height,
                   MBITMAP *b, MInt32 left, MInt32 top, bool composite) {
  if (b == nullptr) return MERR_INVALID_PARAM;
  if (passes <= 0) return MERR_UNKNOWN;
  if (composite && placement != 1) return MERR_INVALID_PARAM;
  const bool placed = composite || placement != 0 || left != 0 || top != 0;
  for (MInt32 pass = 0; pass < passes; ++pass) {
    if (!placed) {
      // Set anew for each pass, because the codec receives their addresses and may change them.
      MInt32 first = 0, lines = height;
      const MRESULT r = MCodec_DecodeScanlines(codec, b->plane, b->pitch, &first, &lines);
      if (r != 0) return r;
      continue;
    }
    MUInt32 planes = 0;
    const MInt32 bpp = BitsOf(b->colorId);
    MdUtilsFormatColorID(b->colorId, nullptr, nullptr, nullptr, &planes);
    // The line path finds a pixel at left * (bpp / 8) in plane 0, which works neither for planar
    // formats nor for pixels smaller than a byte.
    if (planes != 1 || bpp < 8) return MERR_UNSUPPORTED;
    // Compositing reads 4 bytes per pixel, whatever the target's format. Otherwise the line is
    // rounded up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes. The
    // 64-bit product lets the range test below work.
    const int64_t lineBytes =
        composite ? int64_t(width) * 4 : ((int64_t(bpp) * width + 31) >> 5) << 2;
    if (width <= 0 || lineBytes > INT32_MAX) return MERR_INVALID_PARAM;
    MByte *buf = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(lineBytes)));
    if (buf == nullptr) return MERR_NO_MEMORY;
    // Clipped to the bitmap: a frame may lie partly or wholly outside it.
    const MInt32 rows = b->height - top < height ? b->height - top : height;
    // For a bitmap 100 wide and a frame 50 wide, left = 80 leaves 20 columns; left = 120 gives
    // -20, which the loop treats as nothing to write.
    const MInt32 cols = b->width - left < width ? b->width - left : width;
    MRESULT r = 0;
    // Runs over the full frame height even where rows fall outside the bitmap: the decoder hands
    // out lines in sequence, so lines that are not shown still have to be fetched.
    for (MInt32 i = 0; i < height && r == 0; ++i) {
      MByte *planesBuf[3] = {buf, nullptr, nullptr};
      MInt32 pitches[3] = {MInt32(lineBytes), 0, 0};
      MInt32 first = 0, lines = 1;
      r = MCodec_DecodeScanlines(codec, planesBuf, pitches, &first, &lines);
      // The row is placed by the first that the codec reports, not by i, so lines may arrive out
      // of order. An error also lands here and ends the loop through its condition, which leads to
      // the MMemFree below.
      if (r != 0 || lines <= 0 || first < 0 || first >= rows || cols <= 0 || left < 0 || top < 0) {
        continue;
      }
      MByte *row = b->plane[0] + int64_t(top + first) * b->pitch[0] + int64_t(left) * (bpp / 8);
      if (composite) {
        // The buffer holds ARGB lines here, so the caller must have set the codec's output format
        // to that before a compositing decode.
        r = s_MergerLine(cols, row, b->colorId, buf, QVCOLOR_ARGB8888);
      } else {
        std::memcpy(row, buf, size_t(cols) * size_t(bpp / 8));
      }
    }
    // Freed before the result is looked at, so a failed line does not leak the buffer. The next
    // pass allocates its own.
    MMemFree(nullptr, buf);
    if (r != 0) return r;
  }
  return 0;
}

// One pass at the bitmap's own size and without offset: the codec's output size and format must
// already be set to match the bitmap.
MRESULT MdDecodeInto(MCodec *codec, MBITMAP *b) {
  return s_Decode(codec, 1, 0, b->width, b->height, b, 0, 0);
}

MBool MdUtils_bSupportedFileFormat(MUInt32 t) {
  switch (t) {
    case MIMG_FILETYPE_BMP:
    case MIMG_FILETYPE_JPEG:
    case MIMG_FILETYPE_GIF:
    case MIMG_FILETYPE_PNG:
    case MIMG_FILETYPE_WBMP:
    case MIMG_FILETYPE_TIFF:
    case MIMG_FILETYPE_ICO:
      return MTRUE;
    default:
      return MFALSE;
  }
}

// The stream alone decides the type, so the manager handle is not used. Size, kind and depth are
// not asked for.
MRESULT MdGetImgFileFormat(MHandle, MStream stream, MUInt32 *fileType) {
  if (fileType == nullptr) return MERR_INVALID_PARAM;
  const MRESULT r = MdUtilsGetImgInfoEx(stream, fileType, nullptr, nullptr, nullptr);
  return MdMapResult(r, g_dwFileFrmtReturn);
}

MRESULT MdGetImgFileInfo(MHandle mgr, MStream stream, MdImageFileInfo *info) {
  if (info == nullptr) return MERR_INVALID_PARAM;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  // Cleared first, so a file whose information cannot be read leaves an all-zero record along with
  // the error.
  std::memset(info, 0, sizeof(*info));
  MUInt32 type = 0;
  MSIZE size{0, 0};
  MInt32 kind = 0, bpp = 0;
  MRESULT r = MdUtilsGetImgInfoEx(stream, &type, &size, &kind, &bpp);
  if (r == 0) {
    info->fileType = type;
    info->kind = kind;
    info->width = size.width;
    info->height = size.height;
    info->bitsPerPixel = bpp;
    if (type == MIMG_FILETYPE_GIF) {
      // A GIF's kind is settled by asking a decoder for its second bitmap: a count below 2 gives
      // kind 2, otherwise 3. The 1 set here remains if no decoder can be created, and that error
      // is returned as well.
      info->kind = 1;
      MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
      MdCodecOwner codec;
      r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
      if (r == 0) {
        MInt32 count = 0;
        MCodec_GetProp(codec.c, MCODEC_PROP_SECOND_BITMAP, &count, 4);
        info->kind = count < 2 ? 2 : 3;
      }
    }
  }
  return MdMapResult(r, g_dwFileInfoReturn);
}

MRESULT MdUtilsImgGetFileInfo(MHandle mgr, MStream stream, MUInt32 *fileType, MSIZE *size,
                              MInt32 *kind, MInt32 *bitsPerPixel) {
  return MImgGetFileInfo(mgr, stream, fileType, size, kind, bitsPerPixel);
}

// Answers from the cheapest source that can tell: 32-bit images and ICO files count as transparent
// by depth or type alone, and just PNG and GIF need a decoder. The output is already MFALSE when a
// later step fails.
MRESULT MdUtilsImgIsTransparent(MHandle mgr, MStream stream, MBool *transparent) {
  if (mgr == nullptr || stream == nullptr || transparent == nullptr) return MERR_INVALID_PARAM;
  *transparent = MFALSE;
  MUInt32 type = 0;
  MSIZE size{0, 0};
  MInt32 kind = 0, bpp = 0;
  MdStreamPos pos(stream);
  MRESULT r = MdUtilsImgGetFileInfo(mgr, stream, &type, &size, &kind, &bpp);
  if (r != 0) return r;
  if (bpp == 32) {
    *transparent = MTRUE;
    return 0;
  }
  if (type == MIMG_FILETYPE_ICO) {
    *transparent = MTRUE;
    return 0;
  }
  // The remaining types have no transparency to ask about, so the MFALSE set above is the answer.
  if (type != MIMG_FILETYPE_PNG && type != MIMG_FILETYPE_GIF) return 0;
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner codec;
  r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
  if (r != 0) return r;
  if (type == MIMG_FILETYPE_PNG) {
    MInt32 v = 0;
    r = MCodec_GetProp(codec.c, MCODEC_PROP_TRANS_SWITCH, &v, 4);
    if (r == 0) *transparent = v != 0 ? MTRUE : MFALSE;
  } else {
    FrameRecord f{};
    r = GetFrame(codec.c, &f);
    if (r == 0) *transparent = f.trans != 0 ? MTRUE : MFALSE;
  }
  return r;
}

// ---- MdBitmapLoad -------------------------------------------------------------------------

MRESULT MdLoadCore(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *b) {
  if (mgr == nullptr || stream == nullptr || b == nullptr || b->colorId == 0) {
    return MERR_INVALID_PARAM;
  }
  // Type 0 asks for detection from the stream; any other value is taken as given and not compared
  // with the content.
  if (type == 0) {
    const MRESULT r = FileFormat(mgr, stream, &type);
    if (r != 0) return r;
  }
  if (!MdUtils_bSupportedFileFormat(type)) return MERR_INVALID_PARAM;
  // Decoding into YUV formats is offered for JPEG sources alone.
  if (MdIsYuvColor(b->colorId) && type != MIMG_FILETYPE_JPEG) return MERR_UNSUPPORTED;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner codec;
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
  if (r != 0) return r;
  MCodec *c = codec.c;
  MInt32 iw = 0, ih = 0;
  if ((r = MdGetPair(c, MCODEC_PROP_SIZE, &iw, &ih)) != 0) return r;
  MdAllocatedPixels pixels(b);
  // Must come before Ensure: a bitmap without a size takes the image's here, and the pixels are
  // allocated by that size.
  if ((r = CheckSize(b, iw, ih)) != 0) return r;
  if ((r = pixels.Ensure()) != 0) return r;
  MInt32 ow = b->width, oh = b->height;
  if (type == MIMG_FILETYPE_JPEG) r = MdSetRect(c, MCODEC_PROP_ZOOM_REGION, 0, 0, ow, oh);
  if (r == 0) r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, ow, oh);
  if (r == 0 && type == MIMG_FILETYPE_GIF) {
    // A GIF frame may cover just part of the bitmap; what it does not write stays at 0xFF.
    s_SetMBITMAP(0xFF, b);
    r = GetGifInfo(c);
  } else if (r == 0 && type != MIMG_FILETYPE_JPEG) {
    r = GetInfoHeader(c);
  }
  if (r == 0) r = MdSet32(c, MCODEC_PROP_RESIZE, 2);
  if (r == 0)
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, MInt32(MdUtilPixelFormatNew2Old(b->colorId)));
  MInt32 passes = 1;
  if (r == 0 && type == MIMG_FILETYPE_PNG) {
    passes = PassCount(c);
    r = SetTransIndex(c, 255);
    // The size set above is a request. PNG is asked what it will deliver, and the comparison below
    // depends on the answer.
    if (r == 0) r = MdGetPair(c, MCODEC_PROP_OUTPUT_SIZE, &ow, &oh);
  } else if (r == 0 && type == MIMG_FILETYPE_BMP) {
    r = SetTransIndex(c, 0);
    if (r == 0) r = MdSet32(c, MCODEC_PROP_BMP_LINE_ORDER, 1);
  }
  if (r == 0) DeliveredSize(c, type, &ow, &oh);
  if (r != 0) return r;
  // If 400x400 is asked of an 800x600 image and the decoder keeps the aspect, it may deliver
  // 400x300; that goes into a temporary bitmap and is stretched to 400x400. JPEG and GIF do not
  // get here with a different size, as theirs is left at the one requested.
  const bool resample = ow != b->width || oh != b->height;
  MdBitmapOwner temp;
  MBITMAP *target = b;
  if (resample) {
    if ((r = temp.Alloc(b->colorId, ow, oh)) != 0) return r;
    target = &temp.b;
  }
  MInt32 place = 0, left = 0, top = 0;
  if (type == MIMG_FILETYPE_GIF) {
    FrameRecord f{};
    if ((r = GetFrame(c, &f)) != 0) return r;
    // The frame's own placement counts only if the frame is smaller than the output in both
    // directions: in 100x80 a 60x40 frame keeps it, a 100x40 frame gets 1. This has to be decided
    // before ow and oh are replaced by the frame's size.
    place = ow > f.width && oh > f.height ? f.placement : 1;
    ow = f.width;
    oh = f.height;
    left = f.left;
    top = f.top;
    if (resample) s_SetMBITMAP(0xFF, target);
  }
  r = s_Decode(c, passes, place, ow, oh, target, left, top);
  if (r == 0 && resample) r = MdBitmapResample(mgr, target, b);
  // Keep receives the code of the whole chain, so a failed resample counts as a failed load even
  // though decoding succeeded.
  pixels.Keep(r);
  return r;
}

MRESULT MdBitmapLoad(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap) {
  return MdMapResult(MdLoadCore(mgr, stream, fileType, bitmap), g_dwLoadReturn);
}

MRESULT MdBitmapLoad2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap) {
  MdFileStream f(path, 1);
  // A path that cannot be opened returns MERR_FILE_OPEN directly, without passing through the code
  // list of the stream form.
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoad(mgr, f.s, fileType, bitmap);
}

// ---- transparency -------------------------------------------------------------------------

MRESULT MdLoadTransCore(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *caller) {
  if (mgr == nullptr || stream == nullptr || caller == nullptr || caller->colorId == 0) {
    return MERR_INVALID_PARAM;
  }
  if (type == 0) {
    const MRESULT r = FileFormat(mgr, stream, &type);
    if (r != 0) return r;
  }
  if (!MdUtils_bSupportedFileFormat(type)) return MERR_INVALID_PARAM;
  if (MdIsYuvColor(caller->colorId) && type != MIMG_FILETYPE_JPEG) return MERR_UNSUPPORTED;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner codec;
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
  if (r != 0) return r;
  MCodec *c = codec.c;
  MInt32 iw = 0, ih = 0;
  if ((r = MdGetPair(c, MCODEC_PROP_SIZE, &iw, &ih)) != 0) return r;
  MdAllocatedPixels pixels(caller);
  if ((r = CheckSize(caller, iw, ih)) != 0) return r;
  if ((r = pixels.Ensure()) != 0) return r;
  // 0x37005777 is worked on as 0x37000777 and its red and blue exchanged at the end.
  const bool swapped = caller->colorId == QVCOLOR_ABGR8888_EX;
  // Copied after Ensure, so the copy has the final size and plane pointers. It shares the caller's
  // pixels, while the changed colour format stays out of the caller's structure.
  MBITMAP work = *caller;
  if (swapped) work.colorId = QVCOLOR_ARGB8888;
  MBITMAP *b = &work;
  MInt32 ow = b->width, oh = b->height;
  if (type == MIMG_FILETYPE_JPEG) r = MdSetRect(c, MCODEC_PROP_ZOOM_REGION, 0, 0, ow, oh);
  if (r == 0) r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, ow, oh);
  if (r == 0 && type == MIMG_FILETYPE_GIF) {
    r = GetGifInfo(c);
  } else if (r == 0 && type != MIMG_FILETYPE_JPEG) {
    r = GetInfoHeader(c);
  }
  if (r == 0) r = MdSet32(c, MCODEC_PROP_RESIZE, 2);
  MInt32 passes = 1, place = 0, left = 0, top = 0;
  bool trans = false;
  if (r == 0 && type == MIMG_FILETYPE_PNG) {
    passes = PassCount(c);
    r = SetTransIndex(c, 255);
    if (r == 0) r = MdGetPair(c, MCODEC_PROP_OUTPUT_SIZE, &ow, &oh);
    MInt32 v = 0;
    // A decoder that cannot answer this question does not fail the load; the image is then treated
    // as opaque.
    if (r == 0 && MCodec_GetProp(c, MCODEC_PROP_TRANS_SWITCH, &v, 4) == 0) trans = v != 0;
  } else if (r == 0 && type == MIMG_FILETYPE_BMP) {
    r = SetTransIndex(c, 0);
    if (r == 0) r = MdSet32(c, MCODEC_PROP_BMP_LINE_ORDER, 1);
    if (r == 0) DeliveredSize(c, type, &ow, &oh);
  } else if (r == 0 && type == MIMG_FILETYPE_GIF) {
    FrameRecord f{};
    r = GetFrame(c, &f);
    // A frame larger than the image in either direction is placed as 1. If GetFrame failed, these
    // values come from a zeroed record and the check of r below stops the load before they are
    // used.
    place = iw < f.width || ih < f.height ? 1 : f.placement;
    trans = f.trans != 0;
    left = f.left;
    top = f.top;
    ow = f.width;
    oh = f.height;
  } else if (r == 0 && type == MIMG_FILETYPE_ICO) {
    trans = true;
    DeliveredSize(c, type, &ow, &oh);
  } else if (r == 0) {
    DeliveredSize(c, type, &ow, &oh);
  }
  if (r != 0) return r;
  // Targets with their own alpha channel take the decoder's pixels as they are. Blending over
  // existing content happens only for formats other than these two.
  const bool rgba = b->colorId == QVCOLOR_ARGB8888 || b->colorId == QVCOLOR_ABGR8888;
  const MInt32 bmpOld = MInt32(MdUtilPixelFormatNew2Old(b->colorId));
  const MInt32 argbOld = MInt32(MdUtilPixelFormatNew2Old(QVCOLOR_ARGB8888));
  MdBitmapOwner t1, t2;
  if (ow != b->width || oh != b->height) {
    // Scaling comes before blending: the ARGB picture is resampled together with its alpha and
    // then laid over the bitmap, so the caller's existing pixels are never resampled themselves.
    if (trans && !rgba) {
      r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, argbOld);
      if (r == 0) r = t1.Alloc(QVCOLOR_ARGB8888, ow, oh);
      if (r == 0) r = s_Decode(c, passes, place, ow, oh, &t1.b, left, top);
      if (r == 0) r = t2.Alloc(QVCOLOR_ARGB8888, b->width, b->height);
      if (r == 0) r = MdBitmapResample(mgr, &t1.b, &t2.b);
      if (r == 0) r = Composite(t2.b, b);
    } else {
      r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, bmpOld);
      if (r == 0) r = t1.Alloc(b->colorId, ow, oh);
      if (r == 0) r = s_Decode(c, passes, place, ow, oh, &t1.b, left, top);
      if (r == 0) r = MdBitmapResample(mgr, &t1.b, b);
    }
  } else if (trans && !rgba && type == MIMG_FILETYPE_GIF) {
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, argbOld);
    // Blends line by line straight into the bitmap, with no full-size temporary. Placement is
    // passed as 1 because s_DecodeEx refuses compositing with any other value.
    if (r == 0) r = s_DecodeEx(c, passes, 1, ow, oh, b, left, top, true);
  } else if (trans && !rgba && (type == MIMG_FILETYPE_ICO || type == MIMG_FILETYPE_PNG)) {
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, argbOld);
    // The picture is decoded completely first, so a PNG of several passes is blended over the
    // content once and not once per pass.
    if (r == 0) r = t1.Alloc(QVCOLOR_ARGB8888, ow, oh);
    if (r == 0) r = s_Decode(c, passes, place, ow, oh, &t1.b, left, top);
    if (r == 0) r = Composite(t1.b, b);
  } else {
    // Nothing to blend and no size to change: the decoder writes the bitmap's own format directly.
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, bmpOld);
    if (r == 0) r = s_Decode(c, passes, place, ow, oh, b, left, top);
  }
  if (r == 0 && swapped) SwapRedBlue(b);
  pixels.Keep(r);
  return r;
}

MRESULT MdBitmapLoadWithTransColor(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap) {
  return MdMapResult(MdLoadTransCore(mgr, stream, fileType, bitmap), g_dwLoadReturn);
}

MRESULT MdBitmapLoadWithTransColor2(MHandle mgr, const MChar *path, MUInt32 fileType,
                                    MBITMAP *bitmap) {
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoadWithTransColor(mgr, f.s, fileType, bitmap);
}

// ---- crop of a virtually scaled image -----------------------------------------------------

namespace {

// W and H are the size the whole image is imagined to have, and rect is the part of it to load.
// JPEG decodes just that part through its zoom region. Other types are decoded whole at whatever
// size the decoder delivers; the rectangle is then mapped into that size, cut out and resampled.
MRESULT LoadCropCore(MHandle mgr, MStream stream, MInt32 W, MInt32 H, const MRECT *rect,
                     MBITMAP *b) {
  if (stream == nullptr || mgr == nullptr || W <= 0 || H <= 0 || rect == nullptr ||
      !MdUtilIsRectValid(rect, W, H) || b == nullptr) {
    return MERR_INVALID_PARAM;
  }
  MdStreamPos pos(stream);
  MUInt32 type = 0;
  if (FileFormat(mgr, stream, &type) != 0 || !MdUtils_bSupportedFileFormat(type)) {
    return MERR_INVALID_PARAM;
  }
  // The top four bits of the format must be 1: an ID such as 0x37000777 gives 3 and is refused.
  if ((b->colorId >> 28) != 1) return MERR_INVALID_PARAM;
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MdCodecOwner codec;
  MRESULT r = MCodec_DecodeCreate(mgr, stream, 0, &codec.c);
  if (r != 0) return r;
  MCodec *c = codec.c;
  MRECT R = *rect;
  MInt32 dw = W, dh = H;
  if (type == MIMG_FILETYPE_JPEG) {
    // Applies the rule of the centred rectangle in the fit calculations: with four odd edges the
    // region moves one column left. {101, 51, 301, 151} becomes {100, 51, 300, 151}, still 200
    // wide.
    if ((R.left & 1) && (R.top & 1) && (R.right & 1) && (R.bottom & 1)) {
      R.left -= 1;
      R.right -= 1;
    }
    r = MCodec_SetProp(c, MCODEC_PROP_ZOOM_REGION, &R, sizeof(R));
    if (r == 0) r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, W, H);
  } else {
    r = MdSetPair(c, MCODEC_PROP_OUTPUT_SIZE, W, H);
    if (r == 0 && type == MIMG_FILETYPE_GIF) {
      s_SetMBITMAP(0xFF, b);
      r = GetGifInfo(c);
    } else if (r == 0) {
      r = GetInfoHeader(c);
    }
  }
  if (r == 0) r = MdSet32(c, MCODEC_PROP_RESIZE, 2);
  if (r == 0)
    r = MdSet32(c, MCODEC_PROP_OUTPUT_FORMAT, MInt32(MdUtilPixelFormatNew2Old(b->colorId)));
  MInt32 passes = 1;
  if (r == 0 && type == MIMG_FILETYPE_PNG) {
    passes = PassCount(c);
    r = SetTransIndex(c, 255);
    if (r == 0) r = MdGetPair(c, MCODEC_PROP_OUTPUT_SIZE, &dw, &dh);
  } else if (r == 0 && type == MIMG_FILETYPE_BMP) {
    r = SetTransIndex(c, 0);
    if (r == 0) r = MdSet32(c, MCODEC_PROP_BMP_LINE_ORDER, 1);
  }
  if (r == 0 && type != MIMG_FILETYPE_JPEG) DeliveredSize(c, type, &dw, &dh);
  if (r != 0) return r;
  MdAllocatedPixels pixels(b);
  // A missing size is filled from the crop rectangle here, not from the image as in the other
  // loaders.
  if ((r = CheckSize(b, R.right - R.left, R.bottom - R.top)) != 0) return r;
  if ((r = pixels.Ensure()) != 0) return r;
  const MInt32 rw = R.right - R.left, rh = R.bottom - R.top;
  MdBitmapOwner temp;
  if (type == MIMG_FILETYPE_JPEG) {
    // The codec delivers exactly the region, so a temporary bitmap is needed only when the target
    // has another size.
    if (rw == b->width && rh == b->height) {
      r = s_Decode(c, passes, 0, rw, rh, b, 0, 0);
    } else {
      r = temp.Alloc(b->colorId, rw, rh);
      if (r == 0) r = s_Decode(c, passes, 0, rw, rh, &temp.b, 0, 0);
      if (r == 0) r = MdBitmapResample(mgr, &temp.b, b);
    }
  } else {
    MInt32 place = 0, left = 0, top = 0, fw = dw, fh = dh;
    if (type == MIMG_FILETYPE_GIF) {
      FrameRecord f{};
      if ((r = GetFrame(c, &f)) != 0) return r;
      place = f.placement;
      left = f.left;
      top = f.top;
      fw = f.width;
      fh = f.height;
    }
    // Direct decoding requires both that the bitmap equals the delivered size and that the
    // rectangle covers all of it; otherwise there is something to cut or scale.
    const bool whole = R.left == 0 && R.top == 0 && R.right == dw && R.bottom == dh;
    if (dw != b->width || dh != b->height || !whole) {
      r = temp.Alloc(b->colorId, dw, dh);
      if (r == 0 && type == MIMG_FILETYPE_GIF) s_SetMBITMAP(0xFF, &temp.b);
      if (r == 0) r = s_Decode(c, passes, place, fw, fh, &temp.b, left, top);
      if (r == 0) {
        // R in the decoded image, with 16.16 factors.
        const int64_t fx = (int64_t(dw) << 16) / W, fy = (int64_t(dh) << 16) / H;
        MRECT s;
        // Adding 0x8000 rounds to the nearest pixel. With W = 800 and a delivered width of 400, fx
        // is 32768, and R.left = 101 maps to 50.5, rounded to 51. The right edge is this plus the
        // scaled width, not a mapping of R.right.
        s.left = MInt32((fx * R.left + 0x8000) >> 16);
        s.right = MInt32(s.left + ((int64_t(rw) * fx + 0x8000) >> 16));
        // Rounding both the start and the width up can pass the edge: with dw = 3, W = 6, R.left =
        // 1 and rw = 5, left is 1 and the width 3, so right would be 4 and is cut to 3.
        if (s.right > dw) s.right = dw;
        s.top = MInt32((fy * R.top + 0x8000) >> 16);
        s.bottom = MInt32(s.top + ((int64_t(rh) * fy + 0x8000) >> 16));
        if (s.bottom > dh) s.bottom = dh;
        const MRECT d{0, 0, b->width, b->height};
        r = MdBitmapCropRotFlipResample(mgr, &temp.b, b, &s, &d, 0, 0);
      }
    } else {
      r = s_Decode(c, passes, place, fw, fh, b, left, top);
    }
  }
  pixels.Keep(r);
  // A successful load leaves the stream at its beginning, whatever its position was at the call;
  // failures skip this step.
  if (r == 0) {
    codec.Reset();  // a decoder may still read while it is destroyed
    pos.Release();
    MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  }
  return r;
}

bool CropArgsValid(MHandle mgr, MStream stream, MInt32 W, MInt32 H, const MRECT *rect,
                   const MBITMAP *b) {
  return mgr != nullptr && stream != nullptr && W > 0 && H > 0 && rect != nullptr &&
         MdUtilIsRectValid(rect, W, H) && b != nullptr;
}

}  // namespace

MRESULT MdBitmapLoadFilewithCropEx(MHandle mgr, MStream stream, MInt32 width, MInt32 height,
                                   const MRECT *rect, MBITMAP *bitmap) {
  return MdMapResult(LoadCropCore(mgr, stream, width, height, rect, bitmap), g_dwLoadReturn);
}

MRESULT MdBitmapLoadFilewithCrop(MHandle mgr, MStream stream, MInt32 width, MInt32 height,
                                 const MRECT *rect, MBITMAP *bitmap) {
  // Bad arguments are answered here with a plain MERR_INVALID_PARAM, before the inner form maps
  // codes through its list.
  if (!CropArgsValid(mgr, stream, width, height, rect, bitmap)) return MERR_INVALID_PARAM;
  return MdBitmapLoadFilewithCropEx(mgr, stream, width, height, rect, bitmap);
}

MRESULT MdBitmapLoadFilewithCrop2(MHandle mgr, const MChar *path, MInt32 width, MInt32 height,
                                  const MRECT *rect, MBITMAP *bitmap) {
  // Checked before the file is opened, so bad arguments are reported as such even if the path
  // cannot be opened.
  if (path == nullptr || mgr == nullptr || width <= 0 || height <= 0 || rect == nullptr ||
      !MdUtilIsRectValid(rect, width, height) || bitmap == nullptr) {
    return MERR_INVALID_PARAM;
  }
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoadFilewithCropEx(mgr, f.s, width, height, rect, bitmap);
}

// ---- dithering and thumbnails -------------------------------------------------------------

MRESULT MdBitmapLoadEx(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *b, MBool dither) {
  if (stream == nullptr || mgr == nullptr || b == nullptr || b->colorId == 0) {
    return MERR_INVALID_PARAM;
  }
  if (type == 0) {
    const MRESULT r = FileFormat(mgr, stream, &type);
    if (r != 0) return MdMapResult(r, g_dwLoadReturn);
  }
  // Dithering applies just to JPEG into the two 16-bit formats. For any other combination the flag
  // has no effect and the plain loader runs.
  if (dither && type == MIMG_FILETYPE_JPEG &&
      (b->colorId == QVCOLOR_RGB565 || b->colorId == QVCOLOR_BGR565)) {
    // The stepwise path takes the bitmap as it is: unlike the plain loader it fills in no size and
    // allocates no pixels, so the caller must provide both.
    if (b->plane[0] == nullptr || b->width <= 0 || b->height <= 0) return MERR_INVALID_PARAM;
    MdLoadStepHandle *h = nullptr;
    MInt32 steps = 0;
    MRESULT r = MdBitmapLoadStartEx(mgr, stream, type, b, 8, 2, &h, &steps, MTRUE);
    if (r != 0) return r;
    // The start call sets the number of steps, and the loop stops at the first failure. Codes from
    // this path are returned unmapped.
    for (MInt32 i = 0; i < steps && r == 0; ++i) r = MdBitmapLoadDoStep(h);
    if (r == 0) MdBitmapLoadEnd(h);  // a failing step ended the load itself
    return r;
  }
  return MdBitmapLoad(mgr, stream, type, b);
}

MRESULT MdBitmapLoadEx2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap,
                        MBool dither) {
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  // Mapped here because the dithering path of MdBitmapLoadEx can return codes outside the list.
  return MdMapResult(MdBitmapLoadEx(mgr, f.s, fileType, bitmap, dither), g_dwLoadReturn);
}

// Takes hold of the buffer that the destructor frees, so the thumbnail object must live as long as
// anything reads its data.
MdThumbnail::MdThumbnail(MStream s) {
  result = MeGetThumbnailData(s, &data, &size);
}
MdThumbnail::~MdThumbnail() {
  if (data != nullptr) MeFreeThumbnailData(data);
}

// Tries the embedded thumbnail first and loads the full image only if that does not succeed. A
// missing, small or damaged thumbnail is therefore not an error to the caller.
MRESULT MdBitmapLoadFastEx(MHandle mgr, MStream stream, MUInt32 type, MBITMAP *b, MBool dither) {
  if (b == nullptr || stream == nullptr) return MERR_INVALID_PARAM;
  MdStreamPos pos(stream);
  MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
  MRESULT r = 1;
  bool loaded = false;
  {
    MdThumbnail thumb(stream);
    if (thumb.present()) {
      // Declared after thumb, so the memory stream is destroyed before the thumbnail's data is
      // freed.
      MdMemStream ms(thumb.data, thumb.size);
      MdImageFileInfo info{};
      // The thumbnail must reach the bitmap in both directions, so it is never enlarged: one of
      // 160x120 serves a 160x120 bitmap, but a 200x120 bitmap gets the full image.
      if (ms.s != nullptr && MdGetImgFileInfo(mgr, ms.s, &info) == 0 && info.width >= b->width &&
          info.height >= b->height) {
        MStreamSeek(ms.s, MSTREAM_SEEK_BEGIN, 0);
        // Uses the type found in the thumbnail's own data; the caller's type describes the outer
        // file, which may differ.
        r = MdBitmapLoadEx(mgr, ms.s, info.fileType, b, dither);
        loaded = r == 0;
      }
    }
  }
  if (!loaded) {
    // Reading the thumbnail may have moved the stream, so the full load starts again from the
    // beginning.
    MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0);
    r = MdBitmapLoadEx(mgr, stream, type, b, dither);
  }
  return MdMapResult(r, g_dwLoadReturn);
}

MRESULT MdBitmapLoadFast(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap) {
  return MdBitmapLoadFastEx(mgr, stream, fileType, bitmap, MFALSE);
}

MRESULT MdBitmapLoadFastEx2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap,
                            MBool dither) {
  MdFileStream f(path, 1);
  if (f.s == nullptr) return MERR_FILE_OPEN;
  return MdBitmapLoadFastEx(mgr, f.s, fileType, bitmap, dither);
}

MRESULT MdBitmapLoadFast2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap) {
  return MdBitmapLoadFastEx2(mgr, path, fileType, bitmap, MFALSE);
}
