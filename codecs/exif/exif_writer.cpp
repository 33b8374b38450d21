// EXIF writer: turns an ExifInfo record into an APP1 Exif block (little-endian TIFF data, IFD
// entries in ascending tag order), optionally with an IFD1 thumbnail and APP2 "FPXR" segments;
// rebuilds a JPEG file around a new block; reads the extra data back from the APP2 segments.
#include <string.h>

#include <initializer_list>
#include <new>

#include "codecs/exif/exif_info.h"
#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

namespace {

// Builds EXIF blocks in two steps and uses them to rewrite JPEG files. Collect turns the record
// into lists of entries, sorts them and fixes all offsets; WriteIfd then writes each list at its
// offset, so pointers between IFDs are known before a byte is written. Both steps share one
// Layout, and the entries may point into the caller's record, which must stay unchanged until the
// block is finished. MeSetExifInfo puts such a block in front of the segments it keeps from the
// input, while MeGetExternStreamData joins the APP2 "FPXR" payloads back together.
enum Patch { P_NONE, P_EXIF, P_GPS, P_INTEROP, P_THUMB };

// One IFD entry before it is written. The value comes from one of three places: `fixed`, the
// borrowed `ext` pointer, or an offset chosen by `patch`. A borrowed pointer is never freed here.
struct WEntry {
  MUInt16 tag, type;
  MUInt32 count;
  MUInt32 bytes;     // the value's size
  const MByte *ext;  // value bytes kept elsewhere (texts), or null for `fixed`
  // The largest inline values are three GPS rationals, 3 * 8 = 24 bytes, which fill the array
  // exactly.
  MByte fixed[24];   // small values, already little-endian
  bool asciiCode;    // the value starts with the character code "ASCII" (8 bytes)
  Patch patch;       // a value filled in once the layout is known
};

// An IFD being collected: a directory followed by its value area. Add does not check the capacity
// of 48, so whoever adds fields must keep count; the EXIF IFD is the fullest, with up to 45
// entries from Collect.
struct WIfd {
  WEntry e[48];
  MInt32 n = 0;
  MUInt32 offset = 0;  // from the TIFF header
  // Values of up to 4 bytes sit inside the entry itself, so only longer ones take room here.
  // WriteIfd applies the same limit; if the two differed, the next IFD would overlap this one's
  // values.
  MUInt32 Values() const {
    MUInt32 v = 0;
    for (MInt32 i = 0; i < n; ++i)
      if (e[i].bytes > 4) v += e[i].bytes;
    return v;
  }
  // A 2-byte entry count, 12 bytes per entry, the 4-byte link to the next IFD, then the values.
  // One entry with a short value gives 2 + 12 + 4 = 18.
  MUInt32 Size() const { return 2 + 12 * (MUInt32)n + 4 + Values(); }
  // Clears the slot, which leaves `ext` null and `patch` at P_NONE. The caller must still set
  // `bytes`, as it depends on the type.
  WEntry &Add(MUInt16 tag, MUInt16 type, MUInt32 count) {
    WEntry &w = e[n++];
    memset(&w, 0, sizeof(w));
    w.tag = tag;
    w.type = type;
    w.count = count;
    return w;
  }
  void Short(MUInt16 tag, MUInt32 v) {
    WEntry &w = Add(tag, 3, 1);
    w.bytes = 2;
    QvStoreLE16(w.fixed, v);
  }
  // A 4-byte pointer entry. Its value stays 0 here because the target's offset is not known until
  // all IFDs have been collected.
  void Long(MUInt16 tag, Patch p) {
    WEntry &w = Add(tag, 4, 1);
    w.bytes = 4;
    w.patch = p;
  }
  // `v` holds count pairs of numerator and denominator. Signed rationals come through here too, as
  // their bit patterns. More than 3 pairs would overrun `fixed`.
  void Rationals(MUInt16 tag, MUInt16 type, const MUInt32 *v, MUInt32 count) {
    WEntry &w = Add(tag, type, count);
    w.bytes = 8 * count;
    for (MUInt32 i = 0; i < count * 2; ++i) QvStoreLE32(w.fixed + i * 4, v[i]);
  }
  // Copies the value at once, so the source may be a local variable. The count must not exceed the
  // 24 bytes of `fixed`.
  void Bytes(MUInt16 tag, MUInt16 type, const void *p, MUInt32 count) {
    WEntry &w = Add(tag, type, count);
    w.bytes = count;
    memcpy(w.fixed, p, count);
  }
  // Stores only the pointer, so the text has to outlive the writing step. `bytes` includes a
  // terminator only if the caller counted one. With `code` set, 8 bytes are added for the
  // character code: the 7 letters of "comment" give a count of 15.
  void Text(MUInt16 tag, MUInt16 type, const MChar *text, MUInt32 bytes, bool code) {
    WEntry &w = Add(tag, type, bytes + (code ? 8 : 0));
    w.bytes = w.count;
    w.ext = (const MByte *)text;
    w.asciiCode = code;
  }
  void Sort() {  // TIFF requires ascending tags
    // Insertion sort; entries with equal tags would keep the order in which they were added.
    for (MInt32 i = 1; i < n; ++i)
      for (MInt32 j = i; j > 0 && e[j - 1].tag > e[j].tag; --j) {
        WEntry t = e[j];
        e[j] = e[j - 1];
        e[j - 1] = t;
      }
  }
};

bool HasText(const MChar *t) {
  return t && t[0];
}

// A zero denominator marks the field as absent. The pair is read from &r.num onward, so `den` has
// to follow `num` directly in the structure.
void Rat(WIfd &f, MUInt16 tag, const MeRational &r) {
  if (r.den) f.Rationals(tag, 5, &r.num, 1);
}
void SRat(WIfd &f, MUInt16 tag, const MeSRational &r) {
  if (r.den) {
    // The casts keep the two's complement bits, so -1/3 is stored as FFFFFFFF and 3.
    const MUInt32 v[2] = {(MUInt32)r.num, (MUInt32)r.den};
    f.Rationals(tag, 10, v, 1);
  }
}
// An EXIF date is 19 characters, as in "2020:01:02 03:04:05", plus a terminator, 20 in all. The
// terminator is set here, so the source field needs none, but it must have 19 readable characters.
void Date(WIfd &f, MUInt16 tag, const MChar *d) {
  if (!d[0]) return;
  MChar tmp[20];
  memcpy(tmp, d, 19);
  tmp[19] = 0;
  f.Bytes(tag, 2, tmp, 20);
}

// The plan of the whole TIFF part, shared by Collect and WriteIfd. All offsets count from the TIFF
// header, not from the start of the segment.
struct Layout {
  WIfd ifd0, exif, interop, gps, ifd1;
  bool hasGps = false, hasInterop = false, hasThumb = false;
  MUInt32 thumbOffset = 0, tiffSize = 0;
};

// Needs a fresh Layout with hasThumb already set. Fields are added in any order and sorted
// afterwards; offsets come last, since each depends on the sizes of all the IFDs before it.
void Collect(const ExifInfo *e, Layout &L, MUInt32 thumbSize) {
  const MUInt16 *c = e->counts;
  // `counts` tells a field that was given from one that is merely zero. This matters for GPS,
  // where a coordinate or altitude of 0 is valid.
  L.hasGps = c[MES_GPSVersionID] || c[MES_GPSLatitudeRef] || c[MES_GPSLatitude] ||
             c[MES_GPSLongitudeRef] || c[MES_GPSLongitude] || c[MES_GPSAltitudeRef] ||
             c[MES_GPSAltitude];
  L.hasInterop = c[MES_InteroperabilityIndex] || c[MES_InteropIfdOffset];

  WIfd &z = L.ifd0;
  if (HasText(e->make)) z.Text(271, 2, e->make, (MUInt32)strlen(e->make) + 1, false);
  if (HasText(e->model)) z.Text(272, 2, e->model, (MUInt32)strlen(e->model) + 1, false);
  if (e->orientation) z.Short(274, e->orientation);
  Rat(z, 282, e->xResolution);
  Rat(z, 283, e->yResolution);
  if (e->resolutionUnit) z.Short(296, e->resolutionUnit);
  if (HasText(e->software)) z.Text(305, 2, e->software, (MUInt32)strlen(e->software) + 1, false);
  if (HasText(e->imageDescription))
    z.Text(270, 2, e->imageDescription, (MUInt32)strlen(e->imageDescription) + 1, false);
  Date(z, 306, e->dateTime);
  if (e->yCbCrPositioning) z.Short(531, e->yCbCrPositioning);
  if (HasText(e->copyright))
    z.Text(33432, 2, e->copyright, (MUInt32)strlen(e->copyright) + 1, false);
  // The EXIF pointer is written even for an otherwise empty record, because the EXIF IFD always
  // holds at least the components configuration.
  z.Long(34665, P_EXIF);
  if (L.hasGps) z.Long(34853, P_GPS);

  WIfd &x = L.exif;
  Rat(x, 33434, e->exposureTime);
  Rat(x, 33437, e->fNumber);
  if (e->isoSpeedRatings && c[MES_ISOSpeedRatings]) {
    const MUInt32 n = c[MES_ISOSpeedRatings];
    WEntry &w = x.Add(34855, 3, n);
    w.bytes = n * 2;
    // One or two 16-bit values fit in the entry. Three need 6 bytes and go to the value area,
    // converted by WriteIfd.
    if (n <= 2) {
      for (MUInt32 i = 0; i < n; ++i) QvStoreLE16(w.fixed + i * 2, e->isoSpeedRatings[i]);
    } else {
      w.ext = (const MByte *)e->isoSpeedRatings;  // converted to little-endian when written
    }
  }
  if (e->exifVersion[0]) x.Bytes(36864, 7, e->exifVersion, 4);
  Date(x, 36867, e->dateTimeOriginal);
  Date(x, 36868, e->dateTimeDigitized);
  // Added without a test, as its bytes may start with zero.
  x.Bytes(37121, 7, e->componentsConfiguration, 4);
  Rat(x, 37122, e->compressedBitsPerPixel);
  SRat(x, 37377, e->shutterSpeedValue);
  Rat(x, 37378, e->apertureValue);
  SRat(x, 37379, e->brightnessValue);
  SRat(x, 37380, e->exposureBiasValue);
  Rat(x, 37381, e->maxApertureValue);
  Rat(x, 37382, e->subjectDistance);
  if (e->subjectLocation[1]) {
    WEntry &w = x.Add(41492, 3, 2);
    w.bytes = 4;
    QvStoreLE16(w.fixed, e->subjectLocation[0]);
    QvStoreLE16(w.fixed + 2, e->subjectLocation[1]);
  }
  Rat(x, 41483, e->flashEnergy);
  if (e->meteringMode) x.Short(37383, e->meteringMode);
  if (e->lightSource) x.Short(37384, e->lightSource);
  if (e->fileSource) x.Bytes(41728, 7, &e->fileSource, 1);
  if (e->sceneType) x.Bytes(41729, 7, &e->sceneType, 1);
  // Flash 0 is a meaningful value, so the count decides when the value is zero. The white balance
  // and the table of shorts below work the same way.
  if (e->flash || c[MES_Flash]) x.Short(37385, e->flash);
  Rat(x, 41493, e->exposureIndex);
  Rat(x, 37386, e->focalLength);
  // A maker note is binary and may contain zero bytes, so its length comes from the count and not
  // from strlen.
  if (e->makerNote) x.Text(37500, 7, e->makerNote, c[MES_MakerNote], false);
  // No terminator is counted here: the type is undefined bytes and the reader takes the length
  // from the entry.
  if (e->userComment) x.Text(37510, 7, e->userComment, (MUInt32)strlen(e->userComment), true);
  if (e->flashpixVersion[0]) x.Bytes(40960, 7, e->flashpixVersion, 4);
  // Fields the record reads and keeps are written back, so that a read -> write -> read round
  // trip loses none of them.
  if (HasText(e->relatedSoundFile))
    x.Text(40964, 2, e->relatedSoundFile, (MUInt32)strlen(e->relatedSoundFile) + 1, false);
  if (HasText(e->oecf)) x.Text(34856, 7, e->oecf, (MUInt32)strlen(e->oecf), false);
  if (HasText(e->spatialFrequencyResponse))
    x.Text(41484, 7, e->spatialFrequencyResponse, (MUInt32)strlen(e->spatialFrequencyResponse),
           false);
  if (e->exposureProgram) x.Short(34850, e->exposureProgram);
  if (e->colorSpace) x.Short(40961, e->colorSpace);
  if (e->sensingMethod) x.Short(41495, e->sensingMethod);
  if (e->pixelXDimension) x.Short(40962, e->pixelXDimension);
  if (e->pixelYDimension) x.Short(40963, e->pixelYDimension);
  if (e->whiteBalance || c[MES_WhiteBalance]) x.Short(41987, e->whiteBalance);
  // Rat would drop a zero denominator; here a set count is enough to write the field, even as 0/0.
  if (e->digitalZoomRatio.den || c[MES_DigitalZoomRatio])
    x.Rationals(41988, 5, &e->digitalZoomRatio.num, 1);
  const struct {
    MUInt16 tag;
    MUInt16 value;
    MInt32 slot;
  } shorts[] = {{41992, e->contrast, MES_Contrast},
                {41993, e->saturation, MES_Saturation},
                {41994, e->sharpness, MES_Sharpness},
                {41990, e->sceneCaptureType, MES_SceneCaptureType},
                {41986, e->exposureMode, MES_ExposureMode},
                {41985, e->customRendered, MES_CustomRendered},
                {41989, e->focalLengthIn35mmFilm, MES_FocalLengthIn35mmFilm},
                {41991, e->gainControl, MES_GainControl}};
  for (const auto &s : shorts)
    if (s.value || c[s.slot]) x.Short(s.tag, s.value);
  if (L.hasInterop) x.Long(40965, P_INTEROP);

  if (L.hasInterop) {
    WIfd &i = L.interop;
    if (e->interoperabilityIndex)
      i.Text(1, 2, e->interoperabilityIndex, (MUInt32)strlen(e->interoperabilityIndex) + 1, false);
    i.Bytes(2, 7, e->interoperabilityVersion, 4);
  }
  if (L.hasGps) {
    WIfd &g = L.gps;
    if (c[MES_GPSVersionID]) g.Bytes(0, 1, e->gpsVersionID, 4);
    // GPS references are a single letter plus a terminator, hence a count of 2.
    const MChar lat[2] = {e->gpsLatitudeRef, 0}, lon[2] = {e->gpsLongitudeRef, 0};
    if (c[MES_GPSLatitudeRef]) g.Bytes(1, 2, lat, 2);
    if (c[MES_GPSLatitude]) g.Rationals(2, 5, &e->gpsLatitude[0].num, 3);
    if (c[MES_GPSLongitudeRef]) g.Bytes(3, 2, lon, 2);
    if (c[MES_GPSLongitude]) g.Rationals(4, 5, &e->gpsLongitude[0].num, 3);
    if (c[MES_GPSAltitudeRef]) g.Bytes(5, 1, &e->gpsAltitudeRef, 1);
    if (c[MES_GPSAltitude]) g.Rationals(6, 5, &e->gpsAltitude.num, 1);
    if (e->gpsAreaInformation)
      g.Text(28, 7, e->gpsAreaInformation, (MUInt32)strlen(e->gpsAreaInformation), true);
  }
  if (L.hasThumb) {
    WIfd &t = L.ifd1;
    static const MUInt32 k72[2] = {72, 1};
    // IFD1 describes a JPEG thumbnail: compression 6, 72/1 in both directions and unit 2, inches.
    // Tags 513 and 514 give its offset and length.
    t.Short(259, 6);
    t.Rationals(282, 5, k72, 1);
    t.Rationals(283, 5, k72, 1);
    t.Short(296, 2);
    t.Long(513, P_THUMB);
    WEntry &len = t.Add(514, 4, 1);
    len.bytes = 4;
    QvStoreLE32(len.fixed, thumbSize);
  }
  // Sorting must happen before WriteIfd, which writes entries in list order. It does not change
  // any size, so the offsets below are unaffected.
  for (WIfd *f : {&L.ifd0, &L.exif, &L.interop, &L.gps, &L.ifd1}) f->Sort();

  // The first IFD follows the 8-byte TIFF header. With only the EXIF pointer in it, it takes 18
  // bytes and the EXIF IFD starts at 26. Absent IFDs take no room and keep offset 0.
  MUInt32 at = 8;
  L.ifd0.offset = at;
  at += L.ifd0.Size();
  L.exif.offset = at;
  at += L.exif.Size();
  if (L.hasInterop) {
    L.interop.offset = at;
    at += L.interop.Size();
  }
  if (L.hasGps) {
    L.gps.offset = at;
    at += L.gps.Size();
  }
  if (L.hasThumb) {
    L.ifd1.offset = at;
    at += L.ifd1.Size();
    // The thumbnail comes straight after IFD1's values and ends the TIFF part.
    L.thumbOffset = at;
    at += thumbSize;
  }
  L.tiffSize = at;
}

// Writes one IFD and its value area at tiff + ifd.offset.
void WriteIfd(MByte *tiff, const WIfd &f, const Layout &L, MUInt32 next) {
  MByte *p = tiff + f.offset;
  QvStoreLE16(p, (MUInt32)f.n);
  // The value area starts after the link field: for one entry at offset 8 that is 8 + 2 + 12 + 4 =
  // 26. It advances in entry order by exactly the sizes that Values() summed.
  MUInt32 value = f.offset + 2 + 12 * (MUInt32)f.n + 4;
  for (MInt32 i = 0; i < f.n; ++i) {
    const WEntry &w = f.e[i];
    MByte *e = p + 2 + 12 * i;
    QvStoreLE16(e, w.tag);
    QvStoreLE16(e + 2, w.type);
    QvStoreLE32(e + 4, w.count);
    MByte *dst = e + 8;
    if (w.bytes > 4) {
      QvStoreLE32(e + 8, value);
      dst = tiff + value;
      value += w.bytes;
    }
    // Pointer entries take their offset from the finished Layout and skip the copy below, which
    // would overwrite it with the zeros in `fixed`.
    switch (w.patch) {
      case P_EXIF:
        QvStoreLE32(dst, L.exif.offset);
        continue;
      case P_GPS:
        QvStoreLE32(dst, L.gps.offset);
        continue;
      case P_INTEROP:
        QvStoreLE32(dst, L.interop.offset);
        continue;
      case P_THUMB:
        QvStoreLE32(dst, L.thumbOffset);
        continue;
      default:
        break;
    }
    if (!w.ext) {
      memcpy(dst, w.fixed, w.bytes);
    } else if (w.tag == 34855) {  // ISO values kept in host order
      const MUInt16 *v = (const MUInt16 *)(const void *)w.ext;
      for (MUInt32 k = 0; k < w.count; ++k) QvStoreLE16(dst + 2 * k, v[k]);
    } else if (w.asciiCode) {
      // The 8-byte character code counts towards `bytes`, so the text itself is 8 shorter.
      memcpy(dst, "ASCII\0\0\0", 8);
      memcpy(dst + 8, w.ext, w.bytes - 8);
    } else {
      memcpy(dst, w.ext, w.bytes);
    }
  }
  // The link holds the offset of the next IFD, or 0 to end the chain.
  QvStoreLE32(p + 2 + 12 * f.n, next);
}

}  // namespace

// Payload bytes per APP2 segment. A full one has a length field of 65518 + 15 = 65533, within the
// 16-bit limit.
#define FPXR_CHUNK 65518

// Returns one allocation holding the APP1 segment followed by the APP2 segments, which the caller
// must free. Invalid arguments give 2 and leave the outputs untouched; later failures leave them
// null and 0.
MRESULT MeMakeExifDataWithExternStream(ExifInfo *info, const MByte *thumbnail, MInt32 thumbnailSize,
                                       const MByte *extra, MInt32 extraSize, MByte **block,
                                       MInt32 *size) {
  if (!info || !block || !size || info->kind != 1 || thumbnailSize < 0 || extraSize < 0 ||
      (thumbnailSize > 0 && !thumbnail) || (extraSize > 0 && !extra))
    return 2;
  *block = nullptr;
  *size = 0;
  Layout *L = (Layout *)MMemAlloc(nullptr, sizeof(Layout));
  if (!L) return 4;
  // The memory is raw, so the constructor has to run: Add relies on n starting at 0.
  new (L) Layout();
  L->hasThumb = thumbnail && thumbnailSize > 0;
  Collect(info, *L, L->hasThumb ? (MUInt32)thumbnailSize : 0);
  // Marker 2, length 2 and "Exif\0\0" 6 make 10 bytes before the TIFF header. The length field
  // leaves out the marker, hence the - 2 further down.
  const MUInt64 app1 = 10 + (MUInt64)L->tiffSize;
  // The APP1 length field holds at most 65535: a larger block is refused, never wrapped.
  if (app1 - 2 > ME_MAX_SEGMENT_LENGTH) {
    MMemFree(nullptr, L);
    return 2;
  }
  // Rounds up: 65518 bytes need one segment, 65519 need two.
  const MUInt64 segs = extraSize > 0 ? ((MUInt64)extraSize + FPXR_CHUNK - 1) / FPXR_CHUNK : 0;
  const MUInt64 total = app1 + (MUInt64)extraSize + 17 * segs;
  // The size is handed back as a signed 32-bit number, so a larger total is refused before
  // allocating.
  if (total > 0x7FFFFFFF) {
    MMemFree(nullptr, L);
    return 2;
  }
  MByte *out = (MByte *)MMemAlloc(nullptr, (MDWord)total);
  if (!out) {
    MMemFree(nullptr, L);
    return 4;
  }
  // Zeroing matters: a 1- or 2-byte value leaves the rest of its 4-byte field unwritten, and so do
  // bytes 13 to 16 of each APP2 header.
  memset(out, 0, (size_t)total);
  out[0] = 0xFF;
  out[1] = 0xE1;
  QvStoreBE16(out + 2, (MUInt32)(app1 - 2));
  memcpy(out + 4, "Exif\0\0", 6);
  MByte *tiff = out + 10;
  tiff[0] = 'I';
  tiff[1] = 'I';
  QvStoreLE16(tiff + 2, 42);
  QvStoreLE32(tiff + 4, 8);
  // Only the first IFD links onward, and only to the thumbnail's IFD; the others are reached
  // through pointer entries.
  WriteIfd(tiff, L->ifd0, *L, L->hasThumb ? L->ifd1.offset : 0);
  WriteIfd(tiff, L->exif, *L, 0);
  if (L->hasInterop) WriteIfd(tiff, L->interop, *L, 0);
  if (L->hasGps) WriteIfd(tiff, L->gps, *L, 0);
  if (L->hasThumb) {
    WriteIfd(tiff, L->ifd1, *L, 0);
    memcpy(tiff + L->thumbOffset, thumbnail, (size_t)thumbnailSize);
  }
  MByte *p = out + app1;
  for (MUInt64 i = 0; i < segs; ++i) {
    const MUInt64 from = i * FPXR_CHUNK;
    const MUInt32 n =
        (MUInt32)((MUInt64)extraSize - from < FPXR_CHUNK ? (MUInt64)extraSize - from : FPXR_CHUNK);
    p[0] = 0xFF;
    p[1] = 0xE2;
    // The 17 header bytes include the 2-byte marker, which the length does not count: n + 17 - 2.
    QvStoreBE16(p + 2, n + 15);
    memcpy(p + 4, "FPXR\0\0", 6);
    p[10] = 2;
    QvStoreLE16(p + 11, (MUInt32)i);
    memcpy(p + 17, extra + from, n);
    p += 17 + n;
  }
  MMemFree(nullptr, L);
  *block = out;
  *size = (MInt32)total;
  return 0;
}

MRESULT MeMakeExifDataEx(ExifInfo *info, const MByte *thumbnail, MInt32 thumbnailSize,
                         MByte **block, MInt32 *size) {
  return MeMakeExifDataWithExternStream(info, thumbnail, thumbnailSize, nullptr, 0, block, size);
}

MRESULT MeMakeExifData(ExifInfo *info, MInt32 placeholderThumbnail, MByte **block, MInt32 *size) {
  static const MByte kPlaceholder[10] = {0};
  return MeMakeExifDataWithExternStream(info, placeholderThumbnail ? kPlaceholder : nullptr,
                                        placeholderThumbnail ? 10 : 0, nullptr, 0, block, size);
}

// Copies count bytes from the input's position to the output through the buffer.
static MRESULT CopyBytes(MStream out, MStream in, MInt64 count, MByte *buf, MInt32 bufSize) {
  // Works in steps of at most bufSize; a count of 0 succeeds without touching either stream. A
  // short read or write ends the copy with an error, though earlier steps are already in the
  // output.
  while (count > 0) {
    const MInt32 step = count > bufSize ? bufSize : (MInt32)count;
    if (!MeReadAll(in, buf, step)) return QV_CODEC_ERR_READ;
    if (MStreamWrite(out, buf, step) != step) return QV_CODEC_ERR_WRITE;
    count -= step;
  }
  return 0;
}

// Writes the start marker, the new block, the kept application segments, then the rest of the
// input. A record whose kind is not 1 yields no block, so the old EXIF is dropped and nothing
// takes its place. After a failure the output may be partly written.
MRESULT MeSetExifInfo(MStream output, MStream input, ExifInfo *info, const MByte *thumbnail,
                      MInt32 thumbnailSize) {
  if (!output || !input || !info) return 2;
  MByte *block = nullptr;
  MInt32 size = 0;
  if (info->kind == 1) {
    // The block is made before the output is touched, so a record that cannot be encoded leaves
    // the output as it was.
    const MRESULT rc = MeMakeExifDataEx(info, thumbnail, thumbnailSize, &block, &size);
    if (rc) return rc;
  }
  MInt32 bufSize = 0;
  MByte *buf = MeAllocCopyBuffer(&bufSize);
  MRESULT rc = buf ? 0 : 4;
  MByte head[2];
  if (!rc && (!MeSeekTo(input, 0) || !MeSeekTo(output, 0))) rc = QV_CODEC_ERR_SEEK;
  if (!rc && !MeReadAll(input, head, 2)) rc = QV_CODEC_ERR_READ;
  if (!rc && (head[0] != 0xFF || head[1] != 0xD8)) rc = 3;
  if (!rc && MStreamWrite(output, head, 2) != 2) rc = QV_CODEC_ERR_WRITE;
  if (!rc && size > 0 && MStreamWrite(output, block, size) != size) rc = QV_CODEC_ERR_WRITE;
  const MInt32 total = MStreamGetSize(input);
  while (!rc) {
    const MInt32 at = MStreamTell(input);
    MByte seg[10];
    if (!MeReadAll(input, seg, 4)) {
      rc = QV_CODEC_ERR_READ;
      break;
    }
    if (seg[0] != 0xFF) {
      rc = 3;
      break;
    }
    const MByte m = seg[1];
    const MUInt32 len = QvLoadBE16(seg + 2);
    if (m == 0xE0 || m == 0xE1 || m == 0xE2) {
      // The length counts its own two bytes, so anything below 2 is malformed and would make len -
      // 2 wrap around.
      if (len < 2) {
        rc = 3;
        break;
      }
      // The old EXIF (APP1 "Exif", APP2 "FPXR") and APP0 are replaced; other APP1 (XMP) and
      // APP2 (ICC profiles) segments are kept.
      MByte id[6] = {0, 0, 0, 0, 0, 0};
      const MUInt32 idLen = len - 2 < 6 ? len - 2 : 6;
      if (!MeReadAll(input, id, (MInt32)idLen)) {
        rc = QV_CODEC_ERR_READ;
        break;
      }
      const bool replaced = m == 0xE0 || (m == 0xE1 && idLen == 6 && !memcmp(id, "Exif\0\0", 6)) ||
                            (m == 0xE2 && idLen >= 5 && !memcmp(id, "FPXR\0", 5));
      if (replaced) {
        // The 4 header bytes and idLen identifier bytes are already read, so only the remainder is
        // skipped.
        if (MStreamSeek(input, MSTREAM_SEEK_CUR, (MInt32)(len - 2 - idLen)) != 0)
          rc = QV_CODEC_ERR_SEEK;
        continue;
      }
      if (!MeSeekTo(input, at)) {
        rc = QV_CODEC_ERR_SEEK;
        break;
      }
      // Copying restarts at the marker, which the length leaves out, hence len + 2.
      rc = CopyBytes(output, input, (MInt64)len + 2, buf, bufSize);
      continue;
    }
    // The first other marker: everything from it to the end goes across unchanged.
    if (!MeSeekTo(input, at)) {
      rc = QV_CODEC_ERR_SEEK;
      break;
    }
    // Copies up to the end of the stream, so the scan data and anything behind the end marker are
    // kept.
    rc = CopyBytes(output, input, (MInt64)total - at, buf, bufSize);
    break;
  }
  MMemFree(nullptr, buf);
  MeFreeExifData(block);
  return rc;
}

// On success the caller owns the returned buffer. A file without any extra data is reported as 3,
// not as an empty result.
MRESULT MeGetExternStreamData(MStream stream, MByte **data, MInt32 *size) {
  if (!stream || !data || !size) return 2;
  *data = nullptr;
  *size = 0;
  MByte *block = nullptr;
  MInt32 bsize = 0;
  MRESULT rc = MeGetExifData(stream, &block, &bsize);
  if (rc) return rc;
  // One walk measures and the same walk copies, so every byte handed out is written.
  MInt64 total = 0;
  // Pass 0 adds up the payload sizes and allocates; pass 1 copies with the same tests, so it
  // cannot exceed the measured total.
  for (int pass = 0; pass < 2 && !rc; ++pass) {
    MUInt32 pos = 0;
    MeSegment seg;
    bool bad = false;
    MInt64 at = 0;
    while (MeNextSegment(block, (MUInt32)bsize, &pos, &seg, &bad)) {
      if (seg.marker != 0xE2 || seg.size < 10 || memcmp(block + seg.at + 4, "FPXR\0", 5) != 0)
        continue;  // APP1 Exif, XMP, ICC profiles and the rest carry no extra data
      // Data starts 17 bytes into the segment; a shorter one would make the subtraction below
      // wrap.
      if (seg.size < 17) {
        rc = 3;
        break;
      }
      const MUInt32 n = seg.size - 17;
      if (pass == 1) memcpy(*data + at, block + seg.at + 17, n);
      at += n;
    }
    // A walk that stopped on a damaged segment fails the call, even if some payload was found
    // before it.
    if (!rc && bad) rc = 3;
    if (rc) break;
    if (pass == 0) {
      total = at;
      if (total == 0) {
        rc = 3;
        break;
      }
      *data = (MByte *)MMemAlloc(nullptr, (MDWord)total);
      if (!*data) rc = 4;
    }
  }
  MeFreeExifData(block);
  if (rc) {
    MMemFree(nullptr, *data);
    *data = nullptr;
    return rc;
  }
  *size = (MInt32)total;
  return 0;
}
