// Bitmap saving through encoder components: a whole bitmap into a stream or a file in one call,
// or a JPEG band by band through an encoder handle. A file is written beside its target and
// takes the target's place only once complete.
#include <cstring>

#include "imaging/md_safefile.h"
#include "imaging/mdutils_load_internal.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmem.h"

namespace {

// Encodes bitmaps through MCodec encoders, either whole in one call or as JPEG bands. The stream
// and path entry points lead to SaveCore, which creates the encoder, sets its properties, names
// the pixel format of the input and hands over the lines; its result is then mapped through
// g_dwSaveReturn. The path forms add an MdOutputFile that is committed only after a successful
// encode. The handle functions keep one encoder open across calls: create, then bands from top to
// bottom, then destroy.
constexpr MInt32 kEncoderWords = 1000;

// Quality 0 to 2 counts as 3; above 100 (unsigned, so negative values too) is refused.
MRESULT QualityOf(MInt32 q, MInt32 *out) {
  if (MUInt32(q) > 100) return MERR_INVALID_PARAM;
  *out = q < 3 ? 3 : q;
  return 0;
}

// The steps stop at the first failure and return the codec's raw code, which the caller maps.
// encoderColorId goes into the creation parameters while b->colorId describes the lines handed in,
// so the two may differ.
MRESULT SaveCore(MHandle mgr, MStream stream, MUInt32 type, const MBITMAP *b, MInt32 quality,
                 MUInt32 encoderColorId) {
  if (stream == nullptr || mgr == nullptr || b == nullptr || type == 0) {
    return MERR_INVALID_PARAM;
  }
  if (type == MIMG_FILETYPE_GIF || type == MIMG_FILETYPE_WBMP) return MERR_UNSUPPORTED;
  MCodecEncodeParam p{stream,
                      b->width,
                      b->height,
                      MdUtilPixelFormatNew2Old(encoderColorId),
                      {kEncoderWords, kEncoderWords}};
  MdCodecOwner codec;
  MRESULT r = MCodec_EncodeCreate(mgr, &p, type, 0, &codec.c);
  if (r != 0) return r;
  if (type == MIMG_FILETYPE_JPEG) {
    MInt32 q = 0;
    // Quality is checked only once the encoder exists, so a refused value such as 101 still
    // creates one; the owner object releases it on this early return.
    if ((r = QualityOf(quality, &q)) != 0) return r;
    r = MdSet32(codec.c, MCODEC_PROP_QUALITY, q);
  } else if (type == MIMG_FILETYPE_BMP) {
    r = MdSet32(codec.c, MCODEC_PROP_BMP_ENCODER, 1);
  }
  if (r == 0) {
    r = MdSet32(codec.c, MCODEC_PROP_ENCODER_INPUT, MInt32(MdUtilPixelFormatNew2Old(b->colorId)));
  }
  if (r == 0) {
    // The codec call gets local copies of the arrays, so the const bitmap's own pointers and
    // pitches stay unchanged.
    MByte *planes[3] = {b->plane[0], b->plane[1], b->plane[2]};
    MInt32 pitches[3] = {b->pitch[0], b->pitch[1], b->pitch[2]};
    MInt32 lines = b->height;
    r = MCodec_EncodeScanlines(codec.c, planes, pitches, &lines);
  }
  return r;
}

bool SaveArgsValid(MHandle mgr, const MVoid *target, MUInt32 type, const MBITMAP *b) {
  return target != nullptr && mgr != nullptr && b != nullptr && type != 0;
}

}  // namespace

MRESULT MdBitmapSaveEx(MHandle mgr, MStream stream, MUInt32 fileType, const MBITMAP *bitmap,
                       MInt32 quality, MUInt32 encoderColorId) {
  return MdMapResult(SaveCore(mgr, stream, fileType, bitmap, quality, encoderColorId),
                     g_dwSaveReturn);
}

MRESULT MdBitmapSave(MHandle mgr, MStream stream, MUInt32 fileType, const MBITMAP *bitmap) {
  // Has to come before the forwarding call, which reads bitmap->colorId.
  if (!SaveArgsValid(mgr, stream, fileType, bitmap)) return MERR_INVALID_PARAM;
  if (fileType == MIMG_FILETYPE_GIF || fileType == MIMG_FILETYPE_WBMP) return MERR_UNSUPPORTED;
  return MdBitmapSaveEx(mgr, stream, fileType, bitmap, 90, bitmap->colorId);
}

MRESULT MdBitmapSaveEx2(MHandle mgr, const MChar *path, MUInt32 fileType, const MBITMAP *bitmap,
                        MInt32 quality, MUInt32 encoderColorId) {
  // Bad arguments are refused before an output file is opened.
  if (!SaveArgsValid(mgr, path, fileType, bitmap)) return MERR_INVALID_PARAM;
  MdOutputFile out;
  MRESULT r = out.Open(path);
  // Out of memory keeps its own code; other open failures, such as a missing folder, become
  // MERR_FILE_WRITE.
  if (r != 0) return r == MERR_NO_MEMORY ? r : MRESULT(MERR_FILE_WRITE);
  r = MdBitmapSaveEx(mgr, out.stream(), fileType, bitmap, quality, encoderColorId);
  // After a failed encode the file is never committed, so the target keeps its old content.
  if (r == 0) r = MdMapResult(out.Commit(), g_dwSaveReturn);
  return r;
}

MRESULT MdBitmapSave2(MHandle mgr, const MChar *path, MUInt32 fileType, const MBITMAP *bitmap) {
  if (!SaveArgsValid(mgr, path, fileType, bitmap)) return MERR_INVALID_PARAM;
  return MdBitmapSaveEx2(mgr, path, fileType, bitmap, 90, bitmap->colorId);
}

// ---- encoder handle -----------------------------------------------------------------------

struct _tag_MdEncoderHandle {
  MCodec *codec;
  MInt32 width, height;
  MUInt32 colorId;
  // Lines encoded so far, and so the image row at which the next band starts.
  MInt32 next;
};

// *handle is cleared before the other checks and set only when each step has succeeded, so a
// caller never sees a half-built handle.
MRESULT MdEncoder_Create(MHandle mgr, MStream stream, MUInt32 fileType, const MSIZE *size,
                         MUInt32 colorId, MdEncoderHandle **handle) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  *handle = nullptr;
  if (stream == nullptr || mgr == nullptr || size == nullptr || fileType == 0) {
    return MERR_INVALID_PARAM;
  }
  if (fileType != MIMG_FILETYPE_JPEG) return MERR_UNSUPPORTED;
  MdEncoderHandle *h = static_cast<MdEncoderHandle *>(MMemAlloc(nullptr, sizeof(MdEncoderHandle)));
  if (h == nullptr) return MERR_NO_MEMORY;
  *h = MdEncoderHandle{nullptr, size->width, size->height, colorId, 0};
  const MInt32 old = MInt32(MdUtilPixelFormatNew2Old(colorId));
  MCodecEncodeParam p{
      stream, size->width, size->height, MUInt32(old), {kEncoderWords, kEncoderWords}};
  // The codec field starts as null, which lets the cleanup below tell whether an encoder was
  // created.
  MRESULT r = MCodec_EncodeCreate(mgr, &p, fileType, 0, &h->codec);
  if (r == 0) r = MdSet32(h->codec, MCODEC_PROP_QUALITY, 85);
  if (r == 0) r = MdSet32(h->codec, MCODEC_PROP_ENCODER_INPUT, old);
  if (r != 0) {
    if (h->codec != nullptr) MCodec_Destroy(h->codec);
    MMemFree(nullptr, h);
    return MdMapResult(r, g_dwSaveReturn);
  }
  *handle = h;
  return 0;
}

MRESULT MdEncoder_Scanlines(MdEncoderHandle *h, const MBITMAP *b) {
  if (h == nullptr || b == nullptr) return MERR_INVALID_PARAM;
  // Bands of 16 lines; a shorter band only as the last one.
  if (b->height % 16 != 0 && h->next + b->height < h->height) return MERR_UNSUPPORTED;
  if (h->codec == nullptr || b->width != h->width || h->next >= h->height ||
      b->colorId != h->colorId) {
    return MERR_INVALID_PARAM;
  }
  // Cuts the last band to the lines still due: with height 100 and next 96, a band of 10 gives n =
  // 4.
  MInt32 n = h->height - h->next < b->height ? h->height - h->next : b->height;
  MByte *planes[3] = {b->plane[0], b->plane[1], b->plane[2]};
  MInt32 pitches[3] = {b->pitch[0], b->pitch[1], b->pitch[2]};
  const MRESULT r = MCodec_EncodeScanlines(h->codec, planes, pitches, &n);
  // Moves on by the count the codec reports; a failed call leaves next where it was.
  if (r == 0 && n > 0) h->next += n;
  return r;
}

// Also needed after a failed MdEncoder_Scanlines, which does not release the handle.
MRESULT MdEncoder_Destroy(MdEncoderHandle *h) {
  if (h == nullptr) return MERR_INVALID_PARAM;
  if (h->codec != nullptr) MCodec_Destroy(h->codec);
  MMemFree(nullptr, h);
  return 0;
}
