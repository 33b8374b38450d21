/* The bitmap API's file side: loading any supported image into a bitmap of a chosen format and
 * size (with transparency, crops, EXIF thumbnails, fit modes, step by step or line by line),
 * saving through encoder components, cutting a rectangle of a JPEG into a new file, re-encoding
 * JPEG files to a byte limit, turning and mirroring them, and encoding through the codec
 * factory. "mgr" is the component manager handle; file types are those of qvimginfo.h. */
#ifndef QVUI_QVMDFILE_H
#define QVUI_QVMDFILE_H

#include "qvbitmap.h"
#include "qvcodec.h"
#include "qvstream.h"
#include "qvtypes.h"

/* What MdGetImgFileInfo reports. */
typedef struct _tag_MdImageFileInfo {
  MUInt32 fileType;
  MInt32 kind;
  MInt32 width;
  MInt32 height;
  MInt32 bitsPerPixel;
} MdImageFileInfo;

typedef struct _tag_MdEncoderHandle MdEncoderHandle;
typedef struct _tag_MdLoadStepHandle MdLoadStepHandle;
typedef struct _tag_MdDecoderHandle MdDecoderHandle;
typedef struct _tag_MdStreamResizeHandle MdStreamResizeHandle;
typedef struct _tag_MIEncHandle MIEncHandle;

/* Fit modes of the thumbnail and fit-mode loaders. */
#define MD_FIT_INSIDE (-15)
#define MD_FIT_INSIDE_OR_FILL (-14)
#define MD_FIT_BY_ORIENTATION (-13)
#define MD_FIT_BY_ORIENTATION_TALL (-12)
#define MD_FIT_INSIDE_KEEP (-11)

QV_BEGIN_DECLS

/* Loading. The bitmap names its colour ID; a width or height <= 0 takes the image's, a bitmap
 * without pixel memory is allocated (and freed again when the load fails). */
QV_API MRESULT MdBitmapLoad(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoad2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadEx(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap,
                              MBool dither);
QV_API MRESULT MdBitmapLoadEx2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap,
                               MBool dither);
QV_API MRESULT MdBitmapLoadFast(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadFastEx(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *bitmap,
                                  MBool dither);
QV_API MRESULT MdBitmapLoadFast2(MHandle mgr, const MChar *path, MUInt32 fileType, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadFastEx2(MHandle mgr, const MChar *path, MUInt32 fileType,
                                   MBITMAP *bitmap, MBool dither);
/* The part `rect` of the image as it would appear scaled to width x height. */
QV_API MRESULT MdBitmapLoadFilewithCrop(MHandle mgr, MStream stream, MInt32 width, MInt32 height,
                                        const MRECT *rect, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadFilewithCropEx(MHandle mgr, MStream stream, MInt32 width, MInt32 height,
                                          const MRECT *rect, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadFilewithCrop2(MHandle mgr, const MChar *path, MInt32 width,
                                         MInt32 height, const MRECT *rect, MBITMAP *bitmap);
/* Transparent pixels of the image leave the bitmap's pixels. */
QV_API MRESULT MdBitmapLoadWithTransColor(MHandle mgr, MStream stream, MUInt32 fileType,
                                          MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadWithTransColor2(MHandle mgr, const MChar *path, MUInt32 fileType,
                                           MBITMAP *bitmap);
QV_API MRESULT MdGetImgFileFormat(MHandle mgr, MStream stream, MUInt32 *fileType);
QV_API MRESULT MdGetImgFileInfo(MHandle mgr, MStream stream, MdImageFileInfo *info);
QV_API MBool MdUtils_bSupportedFileFormat(MUInt32 fileType);
QV_API MRESULT MdUtilsImgGetFileInfo(MHandle mgr, MStream stream, MUInt32 *fileType, MSIZE *size,
                                     MInt32 *kind, MInt32 *bitsPerPixel);
QV_API MRESULT MdUtilsImgIsTransparent(MHandle mgr, MStream stream, MBool *transparent);

/* Saving through encoder components. Quality 1 to 100 (0 to 2 count as 3). The path forms
 * replace the target only when the whole file was written. */
QV_API MRESULT MdBitmapSave(MHandle mgr, MStream stream, MUInt32 fileType, const MBITMAP *bitmap);
QV_API MRESULT MdBitmapSaveEx(MHandle mgr, MStream stream, MUInt32 fileType, const MBITMAP *bitmap,
                              MInt32 quality, MUInt32 encoderColorId);
QV_API MRESULT MdBitmapSave2(MHandle mgr, const MChar *path, MUInt32 fileType,
                             const MBITMAP *bitmap);
QV_API MRESULT MdBitmapSaveEx2(MHandle mgr, const MChar *path, MUInt32 fileType,
                               const MBITMAP *bitmap, MInt32 quality, MUInt32 encoderColorId);
QV_API MRESULT MdEncoder_Create(MHandle mgr, MStream stream, MUInt32 fileType, const MSIZE *size,
                                MUInt32 colorId, MdEncoderHandle **handle);
QV_API MRESULT MdEncoder_Scanlines(MdEncoderHandle *handle, const MBITMAP *bitmap);
QV_API MRESULT MdEncoder_Destroy(MdEncoderHandle *handle);

/* Encoding through the codec factory. */
QV_API MRESULT MCodec_EncodeCreate(MHandle mgr, MCodecEncodeParam *param, MUInt32 fileType,
                                   MUInt32 classId, MCodec **codec);
QV_API MRESULT MCodec_EncodeScanlines(MCodec *codec, MByte **planes, MInt32 *pitches,
                                      MInt32 *lines);
QV_API MRESULT MCodec_EncodeData(MCodec *codec, MByte *buffer, MInt32 pitch);
QV_API MRESULT MIEnc_Create(MHandle mgr, MStream stream, MUInt32 fileType, MInt32 width,
                            MInt32 height, MUInt32 colorId, MIEncHandle **handle);
QV_API MRESULT MIEnc_CreateEx(MHandle mgr, MStream stream, MUInt32 fileType, MInt32 width,
                              MInt32 height, MUInt32 colorId, MIEncHandle **handle);
QV_API MRESULT MIEnc_SetProp(MIEncHandle *handle, MUInt32 id, MVoid *buffer, MInt32 size);
QV_API MRESULT MIEnc_GetProp(MIEncHandle *handle, MUInt32 id, MVoid *buffer, MInt32 size);
QV_API MRESULT MIEnc_Scanlines(MIEncHandle *handle, MByte **planes, MInt32 *pitches, MInt32 *lines);
QV_API MRESULT MIEnc_Destroy(MIEncHandle *handle);

/* EXIF thumbnails and fit modes. */
QV_API MRESULT MdBitmapLoadJPEGThumb(MHandle mgr, MStream stream, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadJPEGThumbEx(MHandle mgr, MStream stream, MBITMAP *bitmap, MBool dither);
QV_API MRESULT MdBitmapLoadJPEGThumb2(MHandle mgr, const MChar *path, MBITMAP *bitmap);
QV_API MRESULT MdBitmapLoadJPEGThumbEx2(MHandle mgr, const MChar *path, MBITMAP *bitmap,
                                        MBool dither);
QV_API MRESULT MdImgGetJPEGThumbSize(MHandle mgr, MStream stream, MInt32 *width, MInt32 *height);
QV_API MRESULT MdImgGetJPEGThumb(MHandle mgr, MStream stream, MBITMAP *bitmap, MInt32 fitMode,
                                 MBool fitinAllowed);
QV_API MRESULT MdImgGetJPGBitmapWithFitMode(MHandle mgr, MStream stream, MBITMAP *bitmap,
                                            MInt32 fitMode, MBool fitinAllowed);
QV_API MRESULT MdImgGetBitmapWithFitMode(MHandle mgr, MStream stream, MBITMAP *bitmap,
                                         MInt32 fitMode, MBool fitinAllowed);
/* Source 0: the EXIF thumbnail when large enough; 1: the image; 2: a preview from the
 * thumbnail. */
QV_API MRESULT MdBitmapLoadWithFitMode(MHandle mgr, MStream stream, MUInt32 fileType,
                                       MBITMAP *bitmap, MInt32 fitMode, MInt32 source);
QV_API MRESULT MdBitmapLoadWithFitMode2(MHandle mgr, const MChar *path, MUInt32 fileType,
                                        MBITMAP *bitmap, MInt32 fitMode, MInt32 source);
/* A rectangle of a JPEG scaled to width x height, into a new BMP (1), JPEG (2) or PNG (8). */
QV_API MRESULT MdBitmapJpgFileCrop(MHandle mgr, MStream source, MInt32 width, MInt32 height,
                                   const MRECT *rect, MUInt32 outputType, MStream output);
QV_API MRESULT MdBitmapJpgFileCrop2(MHandle mgr, const MChar *source, MInt32 width, MInt32 height,
                                    const MRECT *rect, MUInt32 outputType, const MChar *output);

/* Step-wise and line-wise JPEG decoding. */
QV_API MRESULT MdBitmapLoadStart(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *target,
                                 MInt32 scale, MInt32 resize, MdLoadStepHandle **handle,
                                 MInt32 *steps);
QV_API MRESULT MdBitmapLoadStartEx(MHandle mgr, MStream stream, MUInt32 fileType, MBITMAP *target,
                                   MInt32 scale, MInt32 resize, MdLoadStepHandle **handle,
                                   MInt32 *steps, MBool dither);
QV_API MRESULT MdBitmapLoadStartExWithUVOffsetTable(MHandle mgr, MStream stream, MUInt32 fileType,
                                                    MBITMAP *target, MInt32 scale, MInt32 resize,
                                                    MdLoadStepHandle **handle, MInt32 *steps,
                                                    MBool dither, const MInt32 *tableU,
                                                    const MInt32 *tableV);
QV_API MRESULT MdBitmapLoadDoStep(MdLoadStepHandle *handle);
QV_API MRESULT MdBitmapLoadEnd(MdLoadStepHandle *handle);
QV_API MRESULT MdDecoder_Create(MHandle mgr, MStream stream, MUInt32 fileType, const MSIZE *size,
                                MUInt32 colorId, MdDecoderHandle **handle);
QV_API MRESULT MdDecoder_Scanlines(MdDecoderHandle *handle, MBITMAP *bitmap);
QV_API MRESULT MdDecoder_Destroy(MdDecoderHandle *handle);

/* Re-encoding JPEG files. */
QV_API MRESULT MdFileResize(MHandle mgr, const MChar *source, MInt32 width, MInt32 height,
                            MInt32 byteLimit, const MChar *output);
QV_API MRESULT MdFileRotateFlip(MHandle mgr, MStream source, MStream output, MInt32 angle,
                                MInt32 flip);
QV_API MRESULT MdFileRotateFlip2(MHandle mgr, const MChar *source, const MChar *output,
                                 MInt32 angle, MInt32 flip);
QV_API MRESULT MdStreamResize_Init(MHandle mgr, MStream source, MStream output, MInt32 *width,
                                   MInt32 *height, MdStreamResizeHandle **handle);
QV_API MRESULT MdStreamResize_DoStep(MdStreamResizeHandle *handle);
QV_API MRESULT MdStreamResize_End(MdStreamResizeHandle *handle);
QV_API MRESULT MdUtilCopyStream(MStream source, MStream output);

QV_END_DECLS

#endif
