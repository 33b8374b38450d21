// The EXIF info record: one field per supported tag plus one count slot per tag, and the tag
// table that drives its reader, its field access and its writer.
#ifndef QVUI_CODECS_EXIF_EXIF_INFO_H
#define QVUI_CODECS_EXIF_EXIF_INFO_H

#include <stddef.h>

#include "qvui/qvexif.h"

typedef struct {
  MUInt32 num, den;
} MeRational;
typedef struct {
  MInt32 num, den;
} MeSRational;

// Count slots, one per supported tag.
enum MeSlot {
  MES_Make,
  MES_Model,
  MES_DateTimeOriginal,
  MES_DateTimeDigitized,
  MES_ExifVersion,
  MES_XResolution,
  MES_YResolution,
  MES_ResolutionUnit,
  MES_UserComment,
  MES_RelatedSoundFile,
  MES_OECF,
  MES_SpatialFrequencyResponse,
  MES_FileSource,
  MES_SceneType,
  MES_Flash,
  MES_ISOSpeedRatings,
  MES_SubjectLocation,
  MES_LightSource,
  MES_ExposureProgram,
  MES_ColorSpace,
  MES_SensingMethod,
  MES_ShutterSpeedValue,
  MES_FNumber,
  MES_ApertureValue,
  MES_CompressedBitsPerPixel,
  MES_ExposureTime,
  MES_FocalLength,
  MES_BrightnessValue,
  MES_ExposureBiasValue,
  MES_MaxApertureValue,
  MES_SubjectDistance,
  MES_MeteringMode,
  MES_FlashEnergy,
  MES_ExposureIndex,
  MES_DateTime,
  MES_Software,
  MES_Orientation,
  MES_ImageDescription,
  MES_YCbCrPositioning,
  MES_Copyright,
  MES_ComponentsConfiguration,
  MES_FlashpixVersion,
  MES_PixelXDimension,
  MES_PixelYDimension,
  MES_MakerNote,
  MES_GPSVersionID,
  MES_GPSLatitudeRef,
  MES_GPSLatitude,
  MES_GPSLongitudeRef,
  MES_GPSLongitude,
  MES_GPSAltitudeRef,
  MES_GPSAltitude,
  MES_WhiteBalance,
  MES_DigitalZoomRatio,
  MES_Contrast,
  MES_Saturation,
  MES_Sharpness,
  MES_SceneCaptureType,
  MES_GPSAreaInformation,
  MES_ExposureMode,
  MES_InteroperabilityIndex,
  MES_ExifIfdOffset,
  MES_GpsIfdOffset,
  MES_InteropIfdOffset,
  MES_ThumbnailOffset,
  MES_ThumbnailLength,
  MES_CustomRendered,
  MES_FocalLengthIn35mmFilm,
  MES_GainControl,
  MES_InteroperabilityVersion,
  MES_COUNT
};

struct _tag_ExifInfo {
  MUInt32 kind;
  MChar *make;
  MChar *model;
  MChar dateTimeOriginal[20];
  MChar dateTimeDigitized[20];
  MByte exifVersion[4];
  MeRational xResolution;
  MeRational yResolution;
  MUInt32 resolutionUnit;
  MChar *userComment;
  MChar *relatedSoundFile;
  MChar *oecf;
  MChar *spatialFrequencyResponse;
  MByte fileSource;
  MByte sceneType;
  MUInt16 flash;
  MUInt16 *isoSpeedRatings;
  MUInt16 subjectLocation[2];
  MUInt16 lightSource;
  MUInt16 exposureProgram;
  MUInt16 colorSpace;
  MUInt16 sensingMethod;
  MeSRational shutterSpeedValue;
  MeRational fNumber;
  MeRational apertureValue;
  MeRational compressedBitsPerPixel;
  MeRational exposureTime;
  MeRational focalLength;
  MeSRational brightnessValue;
  MeSRational exposureBiasValue;
  MeRational maxApertureValue;
  MeRational subjectDistance;
  MUInt32 meteringMode;
  MeRational flashEnergy;
  MeRational exposureIndex;
  MChar dateTime[20];
  MChar *software;
  MUInt32 orientation;  // a u16 in a 4-byte slot
  MChar *imageDescription;
  MUInt32 yCbCrPositioning;  // a u16 in a 4-byte slot
  MChar *copyright;
  MByte componentsConfiguration[4];
  MByte flashpixVersion[4];
  MUInt16 pixelXDimension;
  MUInt16 pixelYDimension;
  MChar *makerNote;  // binary: its byte count is its count slot (a zero byte follows)
  MUInt16 counts[MES_COUNT];
  MByte gpsVersionID[4];
  MChar gpsLatitudeRef;
  MeRational gpsLatitude[3];
  MChar gpsLongitudeRef;
  MeRational gpsLongitude[3];
  MByte gpsAltitudeRef;
  MeRational gpsAltitude;
  MUInt16 whiteBalance;
  MeRational digitalZoomRatio;
  MUInt16 contrast;
  MUInt16 saturation;
  MUInt16 sharpness;
  MUInt16 sceneCaptureType;
  MChar *gpsAreaInformation;
  MUInt16 exposureMode;
  MChar *interoperabilityIndex;
  MUInt32 exifIfdOffset;
  MUInt32 gpsIfdOffset;
  MUInt32 interopIfdOffset;
  MUInt32 thumbnailOffset;
  MUInt32 thumbnailLength;
  MUInt16 customRendered;
  MUInt16 focalLengthIn35mmFilm;
  MUInt16 gainControl;
  MByte interoperabilityVersion[4];
};

// The short resolution record (kind 0).
typedef struct {
  MUInt32 kind;
  MUInt32 reserved[3];
  MUInt32 xResolution;
  MUInt32 yResolution;
  MUInt32 resolutionUnit;
} MeResolutionInfo;

enum MeFieldKind : MByte {
  MEF_TEXT,        // owned zero-terminated text
  MEF_CODED_TEXT,  // owned text stored in the file behind an 8-byte character code
  MEF_MAKERNOTE,   // owned bytes, any value
  MEF_DATE,        // 20 characters
  MEF_BYTES4,      // 4 bytes kept as stored
  MEF_BYTE,        // 1 byte or character
  MEF_U16,
  MEF_U16IN32,  // a u16 kept in a u32
  MEF_U32,
  MEF_U16X2,
  MEF_RAT,
  MEF_SRAT,
  MEF_RAT3,
  MEF_ISO,   // owned array of u16
  MEF_RO32,  // read-only u32 (IFD offsets, thumbnail fields)
};

enum MeIfdKind : MByte { MEI_MAIN, MEI_GPS, MEI_INTEROP, MEI_NONE };

struct MeTagDef {
  MUInt32 id;       // the identifier used by the field functions
  MUInt16 fileTag;  // the tag in its IFD
  MByte ifd;        // MeIfdKind (IFD0 and EXIF IFD tags share MEI_MAIN)
  MByte kind;       // MeFieldKind
  MUInt16 offset;   // field offset in the record
  MByte slot;       // MeSlot
};

extern const MeTagDef kMeTags[];
extern const MInt32 kMeTagCount;

const MeTagDef *MeFindTag(MUInt32 id);
const MeTagDef *MeFindFileTag(MByte ifd, MUInt16 tag);
MInt32 MeFieldWidth(MByte kind);
// The length of an owned text field (its count slot for maker notes).
MUInt32 MeTextLength(const ExifInfo *info, const MeTagDef *def);

template <typename T>
static inline T &MeField(ExifInfo *info, const MeTagDef *def) {
  return *reinterpret_cast<T *>(reinterpret_cast<MByte *>(info) + def->offset);
}
template <typename T>
static inline const T &MeField(const ExifInfo *info, const MeTagDef *def) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const MByte *>(info) + def->offset);
}

#endif
