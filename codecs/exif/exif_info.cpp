// The EXIF info record: creation, field access by tag, count slots and the reader that fills
// the record from a JPEG's APP1 Exif segment.
#include "codecs/exif/exif_info.h"

#include <string.h>
#include <strings.h>

#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

// Keeps EXIF values in one flat record and lets a single tag table drive lookup, field access,
// release and parsing. A table row ties an identifier and a file tag to a field offset, a storage
// kind and a count slot, so the functions find a row and then choose by its kind. Reading goes
// from the JPEG markers to the APP1 Exif payload, then through the main, Exif, GPS and
// interoperability IFDs. Text, maker note and ISO fields are heap blocks owned by the record, and
// their count slots must stay in step with them.
#define F(id, tag, ifd, kind, field, slot) \
  { id, tag, ifd, kind, (MUInt16)offsetof(ExifInfo, field), slot }

// The kind must agree with the C type of the field, because MeField casts the offset to whatever
// type the kind implies and nothing checks it. The offset is held in 16 bits, so the record has to
// stay below 64 KB.
const MeTagDef kMeTags[] = {
    F(271, 271, MEI_MAIN, MEF_TEXT, make, MES_Make),
    F(272, 272, MEI_MAIN, MEF_TEXT, model, MES_Model),
    F(36867, 36867, MEI_MAIN, MEF_DATE, dateTimeOriginal, MES_DateTimeOriginal),
    F(36868, 36868, MEI_MAIN, MEF_DATE, dateTimeDigitized, MES_DateTimeDigitized),
    F(36864, 36864, MEI_MAIN, MEF_BYTES4, exifVersion, MES_ExifVersion),
    F(282, 282, MEI_MAIN, MEF_RAT, xResolution, MES_XResolution),
    F(283, 283, MEI_MAIN, MEF_RAT, yResolution, MES_YResolution),
    F(296, 296, MEI_MAIN, MEF_U32, resolutionUnit, MES_ResolutionUnit),
    F(37510, 37510, MEI_MAIN, MEF_CODED_TEXT, userComment, MES_UserComment),
    F(40964, 40964, MEI_MAIN, MEF_TEXT, relatedSoundFile, MES_RelatedSoundFile),
    F(34856, 34856, MEI_MAIN, MEF_TEXT, oecf, MES_OECF),
    F(41484, 41484, MEI_MAIN, MEF_TEXT, spatialFrequencyResponse, MES_SpatialFrequencyResponse),
    F(41728, 41728, MEI_MAIN, MEF_BYTE, fileSource, MES_FileSource),
    F(41729, 41729, MEI_MAIN, MEF_BYTE, sceneType, MES_SceneType),
    F(37385, 37385, MEI_MAIN, MEF_U16, flash, MES_Flash),
    F(34855, 34855, MEI_MAIN, MEF_ISO, isoSpeedRatings, MES_ISOSpeedRatings),
    F(41492, 41492, MEI_MAIN, MEF_U16X2, subjectLocation, MES_SubjectLocation),
    F(37384, 37384, MEI_MAIN, MEF_U16, lightSource, MES_LightSource),
    F(34850, 34850, MEI_MAIN, MEF_U16, exposureProgram, MES_ExposureProgram),
    F(40961, 40961, MEI_MAIN, MEF_U16, colorSpace, MES_ColorSpace),
    F(41495, 41495, MEI_MAIN, MEF_U16, sensingMethod, MES_SensingMethod),
    F(37377, 37377, MEI_MAIN, MEF_SRAT, shutterSpeedValue, MES_ShutterSpeedValue),
    F(33437, 33437, MEI_MAIN, MEF_RAT, fNumber, MES_FNumber),
    F(37378, 37378, MEI_MAIN, MEF_RAT, apertureValue, MES_ApertureValue),
    F(37122, 37122, MEI_MAIN, MEF_RAT, compressedBitsPerPixel, MES_CompressedBitsPerPixel),
    F(33434, 33434, MEI_MAIN, MEF_RAT, exposureTime, MES_ExposureTime),
    F(37386, 37386, MEI_MAIN, MEF_RAT, focalLength, MES_FocalLength),
    F(37379, 37379, MEI_MAIN, MEF_SRAT, brightnessValue, MES_BrightnessValue),
    F(37380, 37380, MEI_MAIN, MEF_SRAT, exposureBiasValue, MES_ExposureBiasValue),
    F(37381, 37381, MEI_MAIN, MEF_RAT, maxApertureValue, MES_MaxApertureValue),
    F(37382, 37382, MEI_MAIN, MEF_RAT, subjectDistance, MES_SubjectDistance),
    F(37383, 37383, MEI_MAIN, MEF_U32, meteringMode, MES_MeteringMode),
    F(41483, 41483, MEI_MAIN, MEF_RAT, flashEnergy, MES_FlashEnergy),
    F(41493, 41493, MEI_MAIN, MEF_RAT, exposureIndex, MES_ExposureIndex),
    F(306, 306, MEI_MAIN, MEF_DATE, dateTime, MES_DateTime),
    F(305, 305, MEI_MAIN, MEF_TEXT, software, MES_Software),
    F(274, 274, MEI_MAIN, MEF_U16IN32, orientation, MES_Orientation),
    F(270, 270, MEI_MAIN, MEF_TEXT, imageDescription, MES_ImageDescription),
    F(531, 531, MEI_MAIN, MEF_U16IN32, yCbCrPositioning, MES_YCbCrPositioning),
    F(33432, 33432, MEI_MAIN, MEF_TEXT, copyright, MES_Copyright),
    F(37121, 37121, MEI_MAIN, MEF_BYTES4, componentsConfiguration, MES_ComponentsConfiguration),
    F(40960, 40960, MEI_MAIN, MEF_BYTES4, flashpixVersion, MES_FlashpixVersion),
    F(40962, 40962, MEI_MAIN, MEF_U16, pixelXDimension, MES_PixelXDimension),
    F(40963, 40963, MEI_MAIN, MEF_U16, pixelYDimension, MES_PixelYDimension),
    F(37500, 37500, MEI_MAIN, MEF_MAKERNOTE, makerNote, MES_MakerNote),
    F(0, 0, MEI_GPS, MEF_BYTES4, gpsVersionID, MES_GPSVersionID),
    F(1, 1, MEI_GPS, MEF_BYTE, gpsLatitudeRef, MES_GPSLatitudeRef),
    F(2, 2, MEI_GPS, MEF_RAT3, gpsLatitude, MES_GPSLatitude),
    F(3, 3, MEI_GPS, MEF_BYTE, gpsLongitudeRef, MES_GPSLongitudeRef),
    F(4, 4, MEI_GPS, MEF_RAT3, gpsLongitude, MES_GPSLongitude),
    F(5, 5, MEI_GPS, MEF_BYTE, gpsAltitudeRef, MES_GPSAltitudeRef),
    F(6, 6, MEI_GPS, MEF_RAT, gpsAltitude, MES_GPSAltitude),
    F(41987, 41987, MEI_MAIN, MEF_U16, whiteBalance, MES_WhiteBalance),
    F(41988, 41988, MEI_MAIN, MEF_RAT, digitalZoomRatio, MES_DigitalZoomRatio),
    F(41992, 41992, MEI_MAIN, MEF_U16, contrast, MES_Contrast),
    F(41993, 41993, MEI_MAIN, MEF_U16, saturation, MES_Saturation),
    F(41994, 41994, MEI_MAIN, MEF_U16, sharpness, MES_Sharpness),
    F(41990, 41990, MEI_MAIN, MEF_U16, sceneCaptureType, MES_SceneCaptureType),
    F(28, 28, MEI_GPS, MEF_CODED_TEXT, gpsAreaInformation, MES_GPSAreaInformation),
    F(41986, 41986, MEI_MAIN, MEF_U16, exposureMode, MES_ExposureMode),
    F(ME_TAG_INTEROPERABILITY_INDEX, 1, MEI_INTEROP, MEF_TEXT, interoperabilityIndex,
      MES_InteroperabilityIndex),
    F(34665, 34665, MEI_MAIN, MEF_RO32, exifIfdOffset, MES_ExifIfdOffset),
    F(34853, 34853, MEI_MAIN, MEF_RO32, gpsIfdOffset, MES_GpsIfdOffset),
    F(40965, 40965, MEI_MAIN, MEF_RO32, interopIfdOffset, MES_InteropIfdOffset),
    F(513, 0, MEI_NONE, MEF_RO32, thumbnailOffset, MES_ThumbnailOffset),
    F(514, 0, MEI_NONE, MEF_RO32, thumbnailLength, MES_ThumbnailLength),
    F(41985, 41985, MEI_MAIN, MEF_U16, customRendered, MES_CustomRendered),
    F(41989, 41989, MEI_MAIN, MEF_U16, focalLengthIn35mmFilm, MES_FocalLengthIn35mmFilm),
    F(41991, 41991, MEI_MAIN, MEF_U16, gainControl, MES_GainControl),
    // Reached only through the reader and the writer: interoperability tag 2 has no
    // identifier of its own (it would collide with GPS tag 2).
    F(0xFFFFFFFFu, 2, MEI_INTEROP, MEF_BYTES4, interoperabilityVersion,
      MES_InteroperabilityVersion),
};
#undef F
const MInt32 kMeTagCount = (MInt32)(sizeof(kMeTags) / sizeof(kMeTags[0]));
// Rows name their slot explicitly, so this compares only the number of rows with the number of
// slots. A new tag needs a row here, a field in the record and a new MeSlot value.
static_assert(sizeof(kMeTags) / sizeof(kMeTags[0]) == MES_COUNT, "one slot per tag");

const MeTagDef *MeFindTag(MUInt32 id) {
  // The interoperability version row carries this value as its id, so without the early return a
  // caller could reach that row by passing it.
  if (id == 0xFFFFFFFFu) return nullptr;
  for (MInt32 i = 0; i < kMeTagCount; ++i)
    if (kMeTags[i].id == id) return &kMeTags[i];
  return nullptr;
}

// The IFD kind is part of the key because tag numbers repeat between IFDs: tag 1 is the latitude
// reference in the GPS IFD and the interoperability index in the interoperability IFD.
const MeTagDef *MeFindFileTag(MByte ifd, MUInt16 tag) {
  for (MInt32 i = 0; i < kMeTagCount; ++i)
    if (kMeTags[i].ifd == ifd && kMeTags[i].fileTag == tag) return &kMeTags[i];
  return nullptr;
}

// Width in bytes as the field functions exchange it, which is not always the size in the record:
// MEF_U16IN32 occupies 4 bytes but is passed as 2. The owned kinds give 0, so callers handle them
// before asking.
MInt32 MeFieldWidth(MByte kind) {
  switch (kind) {
    case MEF_DATE:
      return 20;
    case MEF_BYTES4:
    case MEF_U32:
    case MEF_U16X2:
    case MEF_RO32:
      return 4;
    case MEF_BYTE:
      return 1;
    case MEF_U16:
    case MEF_U16IN32:
      return 2;
    case MEF_RAT:
    case MEF_SRAT:
      return 8;
    case MEF_RAT3:
      return 24;
    default:
      return 0;
  }
}

// Groups the kinds whose field is an owned MChar pointer. MEF_ISO is owned too, but holds 16-bit
// values and gets its own branch wherever ownership matters.
static bool IsText(MByte kind) {
  return kind == MEF_TEXT || kind == MEF_CODED_TEXT || kind == MEF_MAKERNOTE;
}

MUInt32 MeTextLength(const ExifInfo *info, const MeTagDef *def) {
  const MChar *text = MeField<MChar *>(info, def);
  if (!text) return 0;
  // Maker notes may contain zero bytes, so strlen would stop early; the count slot is the only
  // record of their length.
  if (def->kind == MEF_MAKERNOTE) return info->counts[def->slot];
  return (MUInt32)strlen(text);
}

// Counts components, not bytes: MEF_RAT3 gives 3 although it is 24 bytes wide, and MEF_U16X2 gives
// 2 for its 4 bytes.
static MUInt16 FixedCount(const MeTagDef *def) {
  switch (def->kind) {
    case MEF_DATE:
      return 20;
    case MEF_BYTES4:
      return 4;
    case MEF_RAT3:
      return 3;
    case MEF_U16X2:
      return 2;
    default:
      return 1;
  }
}

// Builds one of two unrelated layouts behind the same pointer type. The leading kind word tells
// them apart later: 0 for the short resolution record, 1 for the full one. The caller owns the
// result.
MRESULT MeCreateExifInfo(ExifInfo **out, MInt32 kind) {
  if (!out) return 2;
  *out = nullptr;
  if (kind == ME_EXIFINFO_RESOLUTION) {
    MeResolutionInfo *r = (MeResolutionInfo *)MMemAlloc(nullptr, sizeof(MeResolutionInfo));
    if (!r) return 4;
    // Clearing the record also sets its kind to 0, which the field functions test to refuse it.
    memset(r, 0, sizeof(*r));
    r->xResolution = r->yResolution = 300;
    // Unit 2 is the inch in EXIF, so the defaults mean 300 dots per inch.
    r->resolutionUnit = 2;
    *out = (ExifInfo *)r;
    return 0;
  }
  if (kind != ME_EXIFINFO_FULL) return 4;
  ExifInfo *e = (ExifInfo *)MMemAlloc(nullptr, sizeof(ExifInfo));
  if (!e) return 4;
  // Owned pointers must start as null, since setting or freeing a field releases the old pointer.
  // The count slots also start at 0 and stay so for the defaults below until a set or an update
  // call fills them.
  memset(e, 0, sizeof(*e));
  e->kind = 1;
  // Exactly four characters are copied without a terminator, because the field is four bytes wide
  // and must not be treated as a C string.
  memcpy(e->exifVersion, "0210", 4);
  e->colorSpace = 1;
  memcpy(e->componentsConfiguration, "0021", 4);
  memcpy(e->flashpixVersion, "0100", 4);
  e->pixelXDimension = 1;
  e->pixelYDimension = 1;
  *out = e;
  return 0;
}

MVoid MeFreeExifInfo(ExifInfo *e) {
  if (!e) return;
  // Only the full record has owned pointers. The short one is much smaller, so applying the table
  // offsets to it would read past its end.
  if (e->kind == 1) {
    for (MInt32 i = 0; i < kMeTagCount; ++i)
      if (IsText(kMeTags[i].kind) || kMeTags[i].kind == MEF_ISO)
        MMemFree(nullptr, MeField<MVoid *>(e, &kMeTags[i]));
  }
  MMemFree(nullptr, e);
}

// Brings one count slot in line with its field. Text is measured again, and fixed-size kinds get
// their component count whatever value they hold. Maker notes and ISO arrays cannot be measured
// from their contents, so their slot is only cleared when the pointer is null and otherwise left
// as the setter or reader wrote it.
static void UpdateSlot(ExifInfo *e, const MeTagDef *def) {
  MUInt16 &slot = e->counts[def->slot];
  if (IsText(def->kind)) {
    if (def->kind != MEF_MAKERNOTE) {
      const MUInt32 n = MeTextLength(e, def);
      // Slots are 16 bits wide, so a text of 70000 characters is recorded as 65535 instead of
      // wrapping to 4464.
      slot = (MUInt16)(n > 0xFFFF ? 0xFFFF : n);
    } else if (!MeField<MChar *>(e, def)) {
      slot = 0;
    }
  } else if (def->kind == MEF_ISO) {
    if (!e->isoSpeedRatings) slot = 0;
  } else {
    slot = FixedCount(def);
  }
}

MRESULT MeUpdateTagLength(ExifInfo *e, MUInt32 tag) {
  // The short resolution record has no count slots, so only kind 1 may go on.
  if (!e || e->kind != 1) return 2;
  const MeTagDef *def = MeFindTag(tag);
  if (!def) return 3;
  UpdateSlot(e, def);
  return 0;
}

MRESULT MeUpdateTagLengthAll(ExifInfo *e) {
  if (!e || e->kind != 1) return 2;
  for (MInt32 i = 0; i < kMeTagCount; ++i) UpdateSlot(e, &kMeTags[i]);
  return 0;
}

// Works in two calls: with a null buffer it reports the size needed, then with a buffer it copies.
// Text sizes include the terminator, so "ABC" asks for 4 bytes. An absent text gives size 0 and
// leaves the buffer untouched.
MRESULT MeGetExifFieldData(ExifInfo *e, MUInt32 tag, MVoid *buffer, MInt32 *size) {
  if (!e || !size || e->kind != 1) return 2;
  const MeTagDef *def = MeFindTag(tag);
  if (!def) return 3;
  if (IsText(def->kind)) {
    const MUInt32 len = MeTextLength(e, def);
    if (len == 0) {
      *size = 0;
      return 0;
    }
    if (!buffer) {
      *size = (MInt32)len + 1;
      return 0;
    }
    if (*size < (MInt32)len + 1) return 2;
    memcpy(buffer, MeField<MChar *>(e, def), len);
    ((MByte *)buffer)[len] = 0;
    return 0;
  }
  if (def->kind == MEF_ISO) {
    // The slot may hold a leftover value when there is no array, so the pointer decides first.
    const MInt32 n = e->isoSpeedRatings ? e->counts[def->slot] : 0;
    if (n > 2) return 2;
    if (!buffer) {
      *size = n * 2;
      return 0;
    }
    if (*size < n * 2) return 2;
    if (n) memcpy(buffer, e->isoSpeedRatings, (size_t)n * 2);
    return 0;
  }
  const MInt32 width = MeFieldWidth(def->kind);
  if (!buffer) {
    *size = width;
    return 0;
  }
  // Fixed-size fields need the exact width, while the text and ISO branches accept a larger
  // buffer.
  if (*size != width) return 2;
  if (def->kind == MEF_U16IN32) {
    // Narrowing by value picks the low 16 bits on any host; copying two bytes straight from the
    // 32-bit field would take the wrong half on a big-endian machine.
    const MUInt16 v = (MUInt16)MeField<MUInt32>(e, def);
    memcpy(buffer, &v, 2);
  } else {
    memcpy(buffer, &MeField<MByte>(e, def), (size_t)width);
  }
  return 0;
}

static bool IsGpsSlot(const MeTagDef *def) {
  return def->ifd == MEI_GPS;
}

// Replaces one field with a copy of the caller's data and then refreshes its count slot. For text,
// maker notes and ISO values, missing or too short data clears the field; for fixed-size kinds it
// is an error.
MRESULT MeSetExifFieldData(ExifInfo *e, MUInt32 tag, const MVoid *data, MInt32 size) {
  if (!e || e->kind != 1) return 2;
  const MeTagDef *def = MeFindTag(tag);
  // Offsets and thumbnail fields can be read through the field functions but not set, and give the
  // same code as an unknown tag.
  if (!def || def->kind == MEF_RO32) return 3;
  if (IsText(def->kind)) {
    MChar *&text = MeField<MChar *>(e, def);
    if (data && size > 0) {
      if (size > ME_MAX_SEGMENT_LENGTH) return 2;  // no segment could carry it
      MChar *copy = (MChar *)MMemAlloc(nullptr, (MDWord)size + 1);
      // The old text is released only after the new copy exists, so a failed allocation leaves the
      // field as it was, and data may even point into the old text.
      if (!copy) return 4;
      memcpy(copy, data, (size_t)size);
      // Callers need not supply a terminator. For text kinds, later length checks stop at the
      // first zero, so a supplied terminator does no harm.
      copy[size] = 0;
      MMemFree(nullptr, text);
      text = copy;
      if (def->kind == MEF_MAKERNOTE) {
        // The size counts a terminating zero like every text; the bytes before it are kept.
        e->counts[def->slot] = (MUInt16)(size - 1);
        // A size of 1 is just the terminator, meaning an empty note, so the field goes back to
        // null with count 0. A size of 5 keeps 4 bytes.
        if (size - 1 == 0) {
          MMemFree(nullptr, text);
          text = nullptr;
        }
      }
    } else {
      MMemFree(nullptr, text);
      text = nullptr;
    }
  } else if (def->kind == MEF_ISO) {
    if (data && size >= 2) {
      if (size > ME_MAX_SEGMENT_LENGTH) return 2;
      // The size is in bytes and an odd last byte is dropped: 5 bytes give 2 values.
      const MInt32 n = size / 2;
      MUInt16 *copy = (MUInt16 *)MMemAlloc(nullptr, (MDWord)n * 2);
      if (!copy) return 4;
      memcpy(copy, data, (size_t)n * 2);
      MMemFree(nullptr, e->isoSpeedRatings);
      e->isoSpeedRatings = copy;
      e->counts[def->slot] = (MUInt16)n;
    } else {
      MMemFree(nullptr, e->isoSpeedRatings);
      // The slot is not touched here; UpdateSlot at the end sees the null pointer and sets it to
      // 0.
      e->isoSpeedRatings = nullptr;
    }
  } else {
    const MInt32 width = MeFieldWidth(def->kind);
    if (!data || size != width) return 2;
    if (def->kind == MEF_U16IN32) {
      MUInt16 v;
      memcpy(&v, data, 2);
      // Assigning through a 16-bit value clears the upper half of the 32-bit field.
      MeField<MUInt32>(e, def) = v;
    } else {
      memcpy(&MeField<MByte>(e, def), data, (size_t)width);
    }
  }
  // The first GPS field set on a record without a GPS version also supplies version 2.2.0.0.
  // Setting the version itself is left out, because the caller's bytes are already stored and
  // UpdateSlot marks them below.
  if (IsGpsSlot(def) && e->counts[MES_GPSVersionID] == 0 && def->slot != MES_GPSVersionID) {
    static const MByte kVersion[4] = {2, 2, 0, 0};
    memcpy(e->gpsVersionID, kVersion, 4);
    e->counts[MES_GPSVersionID] = 4;
  }
  UpdateSlot(e, def);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Reader.

static MUInt32 TypeSize(MUInt16 type) {
  // Sizes in bytes of the TIFF field types. An unknown type gives 0, which makes the value length
  // 0 in ReadIfd, so the entry is skipped.
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:  // IFD: an offset
      return 4;
    case 5:
    case 10:
    case 12:
      return 8;
    default:
      return 0;
  }
}

// Reads element index of an array of 1, 2 or 4 byte numbers, without sign extension. There is no
// bounds check here: ReadIfd has already checked the entry's whole value range. Eight-byte types
// give 0, and StoreEntry does not call it for them.
static MUInt32 ReadNumber(const MeTiff &t, MUInt32 at, MUInt16 type, MUInt32 index) {
  switch (TypeSize(type)) {
    case 1:
      return t.p[at + index];
    case 2:
      return t.U16(at + index * 2);
    case 4:
      return t.U32(at + index * 4);
    default:
      return 0;
  }
}

static MChar *CopyText(const MByte *src, MUInt32 n, MUInt32 *outLen, bool binary) {
  // File text may lack a terminator, so the search is limited to n bytes. Binary data keeps all n
  // bytes, zeros included. The reported length leaves out the zero added at the end.
  const MUInt32 len = binary ? n : (MUInt32)strnlen((const char *)src, n);
  MChar *s = (MChar *)MMemAlloc(nullptr, len + 1);
  if (!s) return nullptr;
  memcpy(s, src, len);
  s[len] = 0;
  *outLen = len;
  return s;
}

// Stores one entry's value; false only when memory ran out.
static bool StoreEntry(ExifInfo *e, const MeTiff &t, const MeTagDef *def, MUInt16 type,
                       MUInt32 count, MUInt32 at, MUInt32 bytes) {
  // The slot is written only when a value is stored. Entries with an unsuitable type or count
  // return true without touching field or slot, so reading goes on with the next entry. A repeated
  // tag replaces the earlier value.
  MUInt16 &slot = e->counts[def->slot];
  const MUInt16 cappedCount = (MUInt16)(count > 0xFFFF ? 0xFFFF : count);
  switch (def->kind) {
    case MEF_TEXT:
    case MEF_MAKERNOTE:
    case MEF_CODED_TEXT: {
      const MByte *src = t.p + at;
      MUInt32 n = bytes;
      if (def->kind == MEF_CODED_TEXT) {
        // The 8-byte character code has to be present, and Unicode text is passed over because the
        // field is a zero-terminated byte string.
        if (n < 8 || strncasecmp((const char *)src, "Unicode", 7) == 0) return true;
        src += 8;
        n -= 8;
      }
      MUInt32 len = 0;
      MChar *s = CopyText(src, n, &len, def->kind == MEF_MAKERNOTE);
      if (!s) return false;
      MChar *&text = MeField<MChar *>(e, def);
      MMemFree(nullptr, text);
      text = s;
      slot = (MUInt16)(len > 0xFFFF ? 0xFFFF : len);
      return true;
    }
    case MEF_DATE: {
      MChar *d = &MeField<MChar>(e, def);
      memset(d, 0, 20);
      // At most 19 characters are copied, so the twentieth byte remains zero and the date is
      // terminated even when the file's value is not.
      memcpy(d, t.p + at, bytes < 19 ? bytes : 19);
      slot = 20;
      return true;
    }
    case MEF_BYTES4: {
      MByte *d = &MeField<MByte>(e, def);
      memset(d, 0, 4);
      memcpy(d, t.p + at, bytes < 4 ? bytes : 4);
      slot = cappedCount;
      return true;
    }
    case MEF_BYTE:
      MeField<MByte>(e, def) = bytes ? t.p[at] : 0;
      slot = cappedCount;
      return true;
    case MEF_U16:
    case MEF_U16IN32:
    case MEF_U32:
    case MEF_U16X2:
    case MEF_RO32: {
      // Whole-number fields accept any type of 1, 2 or 4 bytes, so a dimension written as a 32-bit
      // number still lands in its 16-bit field, cut to the low 16 bits.
      if (TypeSize(type) == 0 || TypeSize(type) > 4 || count < 1) return true;
      // Offsets (the IFD pointers among them) are followed only when stored as one: the same
      // rule as the block functions', so that both walk the same IFD.
      if (def->kind == MEF_RO32 && !MeIsOffsetType(type)) return true;
      const MUInt32 v = ReadNumber(t, at, type, 0);
      if (def->kind == MEF_U16) MeField<MUInt16>(e, def) = (MUInt16)v;
      if (def->kind == MEF_U16IN32) MeField<MUInt32>(e, def) = (MUInt16)v;
      if (def->kind == MEF_U32 || def->kind == MEF_RO32) MeField<MUInt32>(e, def) = v;
      if (def->kind == MEF_U16X2) {
        MUInt16 *d = &MeField<MUInt16>(e, def);
        d[0] = (MUInt16)v;
        // The second number is read only when the entry holds two, since the checked range covers
        // just count elements.
        d[1] = count >= 2 ? (MUInt16)ReadNumber(t, at, type, 1) : 0;
      }
      slot = cappedCount;
      return true;
    }
    case MEF_RAT:
    case MEF_SRAT:
    case MEF_RAT3: {
      // Signed and unsigned rationals are both accepted and kept as raw 32-bit halves; the field's
      // own type decides how they are later understood.
      if (type != 5 && type != 10) return true;
      const MUInt32 n = def->kind == MEF_RAT3 ? 3 : 1;
      // Coordinates need all three rationals; with fewer, the whole field is left alone rather
      // than half filled.
      if (count < n) return true;
      MUInt32 *d = &MeField<MUInt32>(e, def);
      for (MUInt32 i = 0; i < n; ++i) {
        d[i * 2] = t.U32(at + i * 8);
        d[i * 2 + 1] = t.U32(at + i * 8 + 4);
      }
      slot = cappedCount;
      return true;
    }
    case MEF_ISO: {
      if (TypeSize(type) != 2 || count < 1) return true;
      // With a 2-byte type, count * 2 equals the value length that ReadIfd has already found
      // inside the data, so the multiplication cannot overflow.
      MUInt16 *v = (MUInt16 *)MMemAlloc(nullptr, count * 2);
      if (!v) return false;
      for (MUInt32 i = 0; i < count; ++i) v[i] = (MUInt16)ReadNumber(t, at, type, i);
      MMemFree(nullptr, e->isoSpeedRatings);
      e->isoSpeedRatings = v;
      slot = cappedCount;
      return true;
    }
    default:
      return true;
  }
}

// Reads the supported entries of one IFD; stops at the first entry whose value lies outside
// the data. False only when memory ran out.
static bool ReadIfd(ExifInfo *e, const MeTiff &t, MUInt32 ifd, MByte kind) {
  MUInt32 n = 0;
  if (!t.Has(ifd, 2)) return true;
  n = t.U16(ifd);
  for (MUInt32 i = 0; i < n; ++i) {
    // Entries are 12 bytes each after a 2-byte count: with the IFD at 8, entry 1 starts at 8 + 2 +
    // 12 = 22. The 64-bit sum keeps a huge IFD offset from wrapping back into the data.
    const MUInt64 entry = (MUInt64)ifd + 2 + (MUInt64)i * 12;
    if (!t.Has(entry, 12)) return true;
    const MUInt32 at = (MUInt32)entry;
    MUInt16 tag = t.U16(at);
    const MUInt16 type = t.U16(at + 2);
    const MUInt32 count = t.U32(at + 4);
    if (kind == MEI_MAIN) {  // version and dimension tags some writers store byte-swapped
      // Swapping the bytes of 40960 (0xA000) gives 160 (0x00A0), and likewise 40961 gives 416,
      // 40962 gives 672 and 40963 gives 928.
      if (tag == 160) tag = 40960;
      if (tag == 416) tag = 40961;
      if (tag == 672) tag = 40962;
      if (tag == 928) tag = 40963;
    }
    const MeTagDef *def = MeFindFileTag(kind, tag);
    if (!def) continue;
    // Computed in 64 bits, because a count near the 32-bit limit times 8 would otherwise wrap to a
    // small length and pass the range check.
    const MUInt64 bytes = (MUInt64)TypeSize(type) * count;
    if (bytes == 0) continue;
    MUInt64 where = (MUInt64)at + 8;
    // Values of up to 4 bytes sit in the entry itself; longer ones are replaced by an offset from
    // the start of the TIFF data. Two 16-bit numbers are therefore read in place, while a single
    // rational is fetched through the offset.
    if (bytes > 4) where = t.U32(at + 8);
    if (!t.Has(where, bytes)) return true;
    if (!StoreEntry(e, t, def, type, count, (MUInt32)where, (MUInt32)bytes)) return false;
  }
  return true;
}

// Finds the first APP1 Exif segment before the first table or scan and reads its TIFF data.
static MRESULT ReadExifSegment(MStream s, MByte **tiff, MUInt32 *len) {
  // Scans from the start of the stream whatever its current position, and does not restore that
  // position afterwards. On success the caller owns the returned buffer.
  if (!MeSeekTo(s, 0)) return QV_CODEC_ERR_SEEK;
  MByte b[8];
  if (!MeReadAll(s, b, 2)) return QV_CODEC_ERR_READ;
  if (b[0] != 0xFF || b[1] != 0xD8) return (MRESULT)-1;
  for (;;) {
    MByte m = 0;
    bool notMarker = false;
    if (!MeReadMarker(s, &m, &notMarker)) return notMarker ? (MRESULT)-1 : QV_CODEC_ERR_READ;
    // A quantization table, the start of scan or the end of image ends the search.
    if (m == 0xDB || m == 0xDA || m == 0xD9) return (MRESULT)-1;
    if (MeMarkerHasNoLength(m)) continue;
    if (!MeReadAll(s, b, 2)) return QV_CODEC_ERR_READ;
    const MUInt32 length = QvLoadBE16(b);
    if (length < 2) return (MRESULT)-1;
    // The segment length counts its own two bytes, which have been read by now.
    MUInt32 skip = length - 2;
    // Eight bytes are the least that can hold the length field and the 6-byte Exif identifier.
    if (m == 0xE1 && length >= 8) {
      if (!MeReadAll(s, b, 6)) return QV_CODEC_ERR_READ;
      skip -= 6;
      if (memcmp(b, "Exif\0\0", 6) == 0) {
        // A length of 8 means the identifier is followed by no TIFF data at all.
        if (length <= 8) return (MRESULT)-1;
        MByte *buf = (MByte *)MMemAlloc(nullptr, length - 8);
        if (!buf) return (MRESULT)-1;
        if (!MeReadAll(s, buf, (MInt32)(length - 8))) {
          MMemFree(nullptr, buf);
          return (MRESULT)-1;
        }
        *tiff = buf;
        *len = length - 8;
        return 0;
      }
      // Another APP1 (XMP and the like): passed over.
    }
    // Skip holds what is left of the segment, already reduced by 6 if an APP1 identifier was read,
    // so the seek lands on the next marker.
    if (skip && MStreamSeek(s, MSTREAM_SEEK_CUR, (MInt32)skip) != 0) return QV_CODEC_ERR_SEEK;
  }
}

MRESULT MeGetExifInfo(MStream stream, ExifInfo **out, MInt32 kind) {
  if (!stream || !out) return 2;
  *out = nullptr;
  if (kind != ME_EXIFINFO_FULL) return (MRESULT)-1;
  ExifInfo *e = (ExifInfo *)MMemAlloc(nullptr, sizeof(ExifInfo));
  if (!e) return 4;
  // This record gets none of the defaults of MeCreateExifInfo, so tags missing from the file stay
  // zero with a zero count. The null pointers also let MeFreeExifInfo run on a partly filled
  // record.
  memset(e, 0, sizeof(*e));
  e->kind = 1;
  MByte *tiff = nullptr;
  MUInt32 len = 0;
  MRESULT rc = ReadExifSegment(stream, &tiff, &len);
  if (rc) {
    MeFreeExifInfo(e);
    return rc;
  }
  MeTiff t;
  t.p = tiff;
  t.len = len;
  // Only "II" selects little-endian reading; any other start leaves the flag false.
  t.le = len >= 2 && tiff[0] == 'I' && tiff[1] == 'I';
  bool ok = true;
  // The header takes 8 bytes, with the offset of the first IFD at byte 4. Shorter data skips the
  // parsing and still returns an empty record with success.
  if (t.Has(0, 8)) {
    const MUInt32 ifd0 = t.U32(4);
    ok = ReadIfd(e, t, ifd0, MEI_MAIN);
    // Each sub-IFD is visited once; their offsets come from the record, never from a chain.
    if (ok && e->exifIfdOffset) ok = ReadIfd(e, t, e->exifIfdOffset, MEI_MAIN);
    if (ok && e->gpsIfdOffset) ok = ReadIfd(e, t, e->gpsIfdOffset, MEI_GPS);
    // This comes after the Exif IFD because the interoperability offset is normally stored there
    // and would still be zero earlier.
    if (ok && e->interopIfdOffset) ok = ReadIfd(e, t, e->interopIfdOffset, MEI_INTEROP);
  }
  MMemFree(nullptr, tiff);
  // Nothing fills the thumbnail fields.
  e->thumbnailOffset = e->thumbnailLength = 0;
  e->counts[MES_ThumbnailOffset] = e->counts[MES_ThumbnailLength] = 0;
  // An allocation failure discards everything read so far, so the caller gets either a finished
  // record or null.
  if (!ok) {
    MeFreeExifInfo(e);
    return (MRESULT)-1;
  }
  *out = e;
  return 0;
}
