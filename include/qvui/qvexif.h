/* EXIF in JPEG files: the metadata block and its thumbnail, the EXIF info record with its
 * reader and writer, the private trailer after the end-of-image marker, and the insertion of
 * a metadata block into an existing JPEG file. */
#ifndef QVUI_QVEXIF_H
#define QVUI_QVEXIF_H

#include "qvstream.h"
#include "qvtypes.h"

typedef struct _tag_ExifInfo ExifInfo;       /* the EXIF info record (opaque) */
typedef struct _tag_ExtExifInfo ExtExifInfo; /* the private trailer record (opaque) */

/* Record kinds for MeCreateExifInfo / MeGetExifInfo. */
#define ME_EXIFINFO_RESOLUTION 0 /* seven words: kind, three zeros, x and y resolution, unit */
#define ME_EXIFINFO_FULL 1

/* Identifiers of fields without a tag of their own. */
#define ME_TAG_INTEROPERABILITY_INDEX 0xFFFF00F8u
#define ME_EXTFIELD_DATA 0xFFFF00F9u
#define ME_EXTFIELD_DATA_SIZE 0xFFFF00FAu

QV_BEGIN_DECLS

/* Metadata block (the APPn and COM segments of a JPEG) and its thumbnail. */
QV_API MRESULT MeGetExifData(MStream stream, MByte **block, MInt32 *size);
QV_API MVoid MeFreeExifData(MByte *block);
QV_API MRESULT MeGetThumbnailData(MStream stream, MByte **thumbnail, MInt32 *length);
QV_API MVoid MeFreeThumbnailData(MByte *thumbnail);
QV_API MVoid MeReplaceImageSize(MByte *block, MInt32 size, MInt32 width, MInt32 height);
QV_API MRESULT MeReplaceThumbnailInExif(MByte **block, MInt32 *size, const MByte *thumbnail,
                                        MInt32 length);

/* EXIF info record. */
QV_API MRESULT MeCreateExifInfo(ExifInfo **info, MInt32 kind);
QV_API MRESULT MeGetExifInfo(MStream stream, ExifInfo **info, MInt32 kind);
QV_API MVoid MeFreeExifInfo(ExifInfo *info);
QV_API MRESULT MeGetExifFieldData(ExifInfo *info, MUInt32 tag, MVoid *buffer, MInt32 *size);
QV_API MRESULT MeSetExifFieldData(ExifInfo *info, MUInt32 tag, const MVoid *data, MInt32 size);
QV_API MRESULT MeUpdateTagLength(ExifInfo *info, MUInt32 tag);
QV_API MRESULT MeUpdateTagLengthAll(ExifInfo *info);

/* EXIF writer. */
QV_API MRESULT MeMakeExifDataWithExternStream(ExifInfo *info, const MByte *thumbnail,
                                              MInt32 thumbnailSize, const MByte *extra,
                                              MInt32 extraSize, MByte **block, MInt32 *size);
QV_API MRESULT MeMakeExifDataEx(ExifInfo *info, const MByte *thumbnail, MInt32 thumbnailSize,
                                MByte **block, MInt32 *size);
QV_API MRESULT MeMakeExifData(ExifInfo *info, MInt32 placeholderThumbnail, MByte **block,
                              MInt32 *size);
QV_API MRESULT MeSetExifInfo(MStream output, MStream input, ExifInfo *info, const MByte *thumbnail,
                             MInt32 thumbnailSize);
QV_API MRESULT MeGetExternStreamData(MStream stream, MByte **data, MInt32 *size);

/* Private trailer after the end-of-image marker. */
QV_API MRESULT MeCreateExtExifInfo(ExtExifInfo **info);
QV_API MVoid MeFreeExtExifInfo(ExtExifInfo *info);
QV_API MRESULT MeSetExtExifFieldData(ExtExifInfo *info, MUInt32 field, const MVoid *data,
                                     MInt32 size);
QV_API MRESULT MeGetExtExifFieldData(ExtExifInfo *info, MUInt32 field, MVoid *buffer, MInt32 *size);
QV_API MRESULT MeMakeExtExifData(ExtExifInfo *info, MByte **block, MInt32 *size);
QV_API MRESULT MeGetExtExifInfo(MStream stream, ExtExifInfo **info);
QV_API MRESULT MeAddExtExifToJpegFile(MStream stream, const MByte *block, MInt32 size);

/* Insertion of a metadata block into a JPEG file opened for reading and writing. */
QV_API MRESULT MeAddExifToJpegFile(MStream stream, const MByte *block, MInt32 size);
QV_API MRESULT MeAddExifToReservedSpaceInJpegFile(MStream stream, const MByte *block, MInt32 size);

QV_END_DECLS

#endif
