// JPEG-level EXIF pieces: the metadata block of a JPEG file, its EXIF thumbnail, rewriting the
// pixel dimensions and the thumbnail inside an APP1 Exif block, and APP0 removal.
#include <string.h>

#include <mutex>

#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

bool MeNextSegment(const MByte *block, MUInt32 size, MUInt32 *pos, MeSegment *seg,
                   bool *malformed) {
  *malformed = false;
  const MUInt32 at = *pos;
  if (at >= size) return false;
  if (size - at < 4 || block[at] != 0xFF) {
    *malformed = true;
    return false;
  }
  const MUInt32 length = QvLoadBE16(block + at + 2);
  if (length < 2 || length > size - at - 2) {
    *malformed = true;
    return false;
  }
  seg->at = at;
  seg->marker = block[at + 1];
  seg->length = length;
  seg->size = length + 2;
  *pos = at + seg->size;
  return true;
}

bool MeIsExifApp1(const MByte *block, const MeSegment &seg) {
  return seg.marker == 0xE1 && seg.length >= 8 && memcmp(block + seg.at + 4, "Exif\0\0", 6) == 0;
}

bool MeFindExifApp1(const MByte *block, MUInt32 size, MeSegment *seg) {
  MUInt32 pos = 0;
  bool bad = false;
  while (MeNextSegment(block, size, &pos, seg, &bad))
    if (MeIsExifApp1(block, *seg)) return true;
  return false;
}

MInt32 MeRemoveApp0(MByte *block, MInt32 size) {
  if (!block || size <= 0) return size;
  MUInt32 pos = 0;
  MeSegment seg;
  bool bad = false;
  while (MeNextSegment(block, (MUInt32)size, &pos, &seg, &bad)) {
    if (seg.marker == 0xE0) {
      memmove(block + seg.at, block + seg.at + seg.size, (size_t)size - seg.at - seg.size);
      return size - (MInt32)seg.size;
    }
  }
  return size;
}

bool MeTiffFromApp1(MByte *block, const MeSegment &seg, MeTiff *t) {
  if (seg.size < 18) return false;  // marker, length, "Exif\0\0", 8-byte TIFF header
  t->p = block + seg.at + 10;
  t->len = seg.size - 10;
  t->le = t->p[0] == 'I' && t->p[1] == 'I';
  return true;
}

bool MeIfdCount(const MeTiff &t, MUInt32 off, MUInt32 *count) {
  if (!t.Has(off, 2)) return false;
  const MUInt32 n = t.U16(off);
  if (!t.Has((MUInt64)off + 2, (MUInt64)n * 12 + 4)) return false;
  *count = n;
  return true;
}

bool MeIfdFind(const MeTiff &t, MUInt32 ifd, MUInt16 tag, MUInt32 *entry) {
  MUInt32 n = 0;
  if (!MeIfdCount(t, ifd, &n)) return false;
  for (MUInt32 i = 0; i < n; ++i) {
    const MUInt32 e = ifd + 2 + i * 12;
    if (t.U16(e) == tag) {
      *entry = e;
      return true;
    }
  }
  return false;
}

bool MeIfdPointer(const MeTiff &t, MUInt32 ifd, MUInt16 tag, MUInt32 *offset) {
  MUInt32 e = 0;
  if (!MeIfdFind(t, ifd, tag, &e)) return false;
  const MUInt32 type = t.U16(e + 2);
  if (!MeIsOffsetType(type) || t.U32(e + 4) < 1) return false;
  *offset = type == 3 ? t.U16(e + 8) : t.U32(e + 8);
  return true;
}

bool MeReadMarker(MStream s, MByte *marker, bool *notMarker) {
  *notMarker = false;
  MByte b[2];
  if (!MeReadAll(s, b, 2)) return false;
  if (b[0] != 0xFF) {
    *notMarker = true;
    return false;
  }
  // Fill bytes: any number of FF may precede the marker byte.
  for (int guard = 0; b[1] == 0xFF; ++guard) {
    if (guard > 65536 || !MeReadAll(s, b + 1, 1)) return false;
  }
  *marker = b[1];
  return true;
}

MByte *MeAllocCopyBuffer(MInt32 *size) {
  for (MInt32 n = 32768; n >= 1; n /= 2) {
    MByte *p = (MByte *)MMemAlloc(nullptr, (MDWord)n);
    if (p) {
      *size = n;
      return p;
    }
  }
  *size = 0;
  return nullptr;
}

static bool IsKeptMarker(MByte m) {
  return m == 0xE0 || m == 0xE1 || m == 0xE2 || m == 0xED || m == 0xEE || m == 0xFE;
}

MRESULT MeGetExifData(MStream stream, MByte **block, MInt32 *size) {
  if (!stream || !size) return 2;
  *size = 0;
  if (block) *block = nullptr;
  if (!MeSeekTo(stream, 0)) return QV_CODEC_ERR_SEEK;
  MByte b[2];
  if (!MeReadAll(stream, b, 2)) return QV_CODEC_ERR_READ;
  if (b[0] != 0xFF || b[1] != 0xD8) return 3;
  const MInt32 first = MStreamTell(stream);
  MInt64 total = 0;
  MInt32 segments = 0;
  MByte m = 0;
  bool notMarker = false;
  if (!MeReadMarker(stream, &m, &notMarker)) return notMarker ? 3 : QV_CODEC_ERR_READ;
  if (m == 0xDB) return 0;
  while (m != 0xDA && m != 0xD9) {
    if (!MeMarkerHasNoLength(m)) {
      MByte l[2];
      if (!MeReadAll(stream, l, 2)) return QV_CODEC_ERR_READ;
      const MUInt32 len = QvLoadBE16(l);
      if (len < 2) return 3;
      if (IsKeptMarker(m)) {
        total += len + 2;
        ++segments;
      }
      if (MStreamSeek(stream, MSTREAM_SEEK_CUR, (MInt32)len - 2) != 0) return QV_CODEC_ERR_SEEK;
    }
    if (!MeReadMarker(stream, &m, &notMarker)) return notMarker ? 3 : QV_CODEC_ERR_READ;
  }
  if (!block || total == 0) {
    *size = (MInt32)(total > 0x7FFFFFFF ? 0x7FFFFFFF : total);
    return 0;
  }
  if (total > 0x7FFFFFFF) return 4;
  MByte *out = (MByte *)MMemAlloc(nullptr, (MDWord)total);
  if (!out) return 4;
  MRESULT rc = 0;
  MInt64 at = 0;
  if (!MeSeekTo(stream, first)) rc = QV_CODEC_ERR_SEEK;
  while (!rc && segments > 0) {
    if (!MeReadMarker(stream, &m, &notMarker)) {
      rc = notMarker ? 3 : QV_CODEC_ERR_READ;
      break;
    }
    if (MeMarkerHasNoLength(m)) continue;
    MByte l[2];
    if (!MeReadAll(stream, l, 2)) {
      rc = QV_CODEC_ERR_READ;
      break;
    }
    const MUInt32 len = QvLoadBE16(l);
    if (len < 2) {
      rc = 3;
      break;
    }
    if (!IsKeptMarker(m)) {
      if (MStreamSeek(stream, MSTREAM_SEEK_CUR, (MInt32)len - 2) != 0) rc = QV_CODEC_ERR_SEEK;
      continue;
    }
    if (at + len + 2 > total) {  // the stream changed under us
      rc = 3;
      break;
    }
    out[at] = 0xFF;
    out[at + 1] = m;
    out[at + 2] = l[0];
    out[at + 3] = l[1];
    if (!MeReadAll(stream, out + at + 4, (MInt32)len - 2)) {
      rc = QV_CODEC_ERR_READ;
      break;
    }
    at += len + 2;
    --segments;
  }
  if (rc) {
    MMemFree(nullptr, out);
    return rc;
  }
  *block = out;
  *size = (MInt32)total;
  return 0;
}

MVoid MeFreeExifData(MByte *block) {
  MMemFree(nullptr, block);
}

// Thumbnails handed out: each pointer is registered with the block that owns it, so that
// MeFreeThumbnailData frees only what it handed out and never trusts bytes of the file.
namespace {
struct ThumbNode {
  MByte *thumb;
  MByte *block;
  ThumbNode *next;
};
std::mutex g_thumbLock;
ThumbNode *g_thumbs = nullptr;
}  // namespace

// Finds the IFD1 thumbnail of the block's APP1 Exif segment: 0, 3 (none), 12 (no usable
// length).
static MRESULT FindThumbnail(MByte *block, MUInt32 size, MByte **thumb, MInt32 *length) {
  MeSegment app1;
  if (!MeFindExifApp1(block, size, &app1)) return 3;
  MeTiff t;
  if (!MeTiffFromApp1(block, app1, &t)) return 3;
  MUInt32 n = 0;
  const MUInt32 ifd0 = t.U32(4);
  if (!MeIfdCount(t, ifd0, &n)) return 3;
  const MUInt32 ifd1 = t.U32(ifd0 + 2 + n * 12);
  if (ifd1 == 0 || ifd1 > app1.length) return 3;
  MUInt32 e = 0;
  if (!MeIfdFind(t, ifd1, 513, &e)) return 3;
  const MUInt64 start = t.U32(e + 8);
  const MUInt64 tiffAt = (MUInt64)(t.p - block);
  if (start >= t.len) return 3;  // the start must lie inside the segment
  MUInt64 len = 0;
  if (MeIfdFind(t, ifd1, 514, &e)) len = t.U32(e + 8);
  // The thumbnail lies inside the APP1: a length past it would hand out the next segments.
  const MUInt64 left = (MUInt64)app1.at + app1.size - (tiffAt + start);
  if (len < 1 || len > left) len = left;
  if (len < 1) return 12;
  if (len < 2 || t.p[start] != 0xFF || t.p[start + 1] != 0xD8) return 3;  // not a JPEG
  *thumb = t.p + start;
  *length = (MInt32)len;
  return 0;
}

MRESULT MeGetThumbnailData(MStream stream, MByte **thumbnail, MInt32 *length) {
  if (!stream || !thumbnail || !length) return 2;
  *thumbnail = nullptr;
  *length = 0;
  MByte *block = nullptr;
  MInt32 size = 0;
  MRESULT rc = MeGetExifData(stream, &block, &size);
  if (rc) return rc;
  if (!block) return 3;
  MByte *thumb = nullptr;
  MInt32 len = 0;
  rc = FindThumbnail(block, (MUInt32)size, &thumb, &len);
  ThumbNode *node = nullptr;
  if (!rc) {
    node = (ThumbNode *)MMemAlloc(nullptr, sizeof(ThumbNode));
    if (!node) rc = 4;
  }
  if (rc) {
    MMemFree(nullptr, block);
    return rc;
  }
  node->thumb = thumb;
  node->block = block;
  {
    std::lock_guard<std::mutex> lock(g_thumbLock);
    node->next = g_thumbs;
    g_thumbs = node;
  }
  *thumbnail = thumb;
  *length = len;
  return 0;
}

MVoid MeFreeThumbnailData(MByte *thumbnail) {
  if (!thumbnail) return;
  ThumbNode *found = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_thumbLock);
    for (ThumbNode **link = &g_thumbs; *link; link = &(*link)->next) {
      if ((*link)->thumb == thumbnail) {
        found = *link;
        *link = found->next;
        break;
      }
    }
  }
  if (!found) return;  // not a pointer this module handed out
  MMemFree(nullptr, found->block);
  MMemFree(nullptr, found);
}

// Writes a value into an entry's value field according to the entry's type.
static void PutEntryValue(const MeTiff &t, MUInt32 entry, MUInt32 value) {
  if (t.U16(entry + 2) == 3) {  // SHORT: the value sits in the first two bytes
    t.Put16(entry + 8, value);
    t.Put16(entry + 10, 0);
  } else {
    t.Put32(entry + 8, value);
  }
}

MVoid MeReplaceImageSize(MByte *block, MInt32 size, MInt32 width, MInt32 height) {
  if (!block || size <= 0) return;
  MeSegment app1;
  if (!MeFindExifApp1(block, (MUInt32)size, &app1)) return;
  MeTiff t;
  if (!MeTiffFromApp1(block, app1, &t)) return;
  MUInt32 exif = 0;
  if (!MeIfdPointer(t, t.U32(4), 34665, &exif)) return;
  MUInt32 n = 0;
  if (!MeIfdCount(t, exif, &n)) return;
  for (MUInt32 i = 0; i < n; ++i) {
    const MUInt32 entry = exif + 2 + i * 12;
    const MUInt16 tag = t.U16(entry);
    if (tag == 40962) PutEntryValue(t, entry, (MUInt32)width);
    if (tag == 40963) PutEntryValue(t, entry, (MUInt32)height);
  }
}

// The end of the TIFF structure an IFD occupies: its entries, its next-IFD offset and every
// value stored outside an entry that lies inside the data (0 when the IFD is not inside).
static MUInt64 IfdEnd(const MeTiff &t, MUInt32 ifd) {
  static const MByte kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  MUInt32 n = 0;
  if (!MeIfdCount(t, ifd, &n)) return 0;
  MUInt64 end = (MUInt64)ifd + 2 + (MUInt64)n * 12 + 4;
  for (MUInt32 i = 0; i < n; ++i) {
    const MUInt32 e = ifd + 2 + i * 12;
    const MUInt32 type = t.U16(e + 2);
    const MUInt64 bytes = (MUInt64)(type < 14 ? kTypeSize[type] : 0) * t.U32(e + 4);
    const MUInt32 at = t.U32(e + 8);
    if (bytes > 4 && t.Has(at, bytes) && at + bytes > end) end = at + bytes;
  }
  return end;
}

// The end of everything the EXIF data holds besides the thumbnail: IFD0, IFD1, the EXIF, GPS
// and interoperability IFDs, with their values.
static MUInt64 TiffStructureEnd(const MeTiff &t, MUInt32 ifd0, MUInt32 ifd1) {
  MUInt64 end = IfdEnd(t, ifd0);
  const MUInt64 e1 = IfdEnd(t, ifd1);
  if (e1 > end) end = e1;
  MUInt32 sub = 0;
  if (MeIfdPointer(t, ifd0, 34665, &sub)) {
    const MUInt64 ex = IfdEnd(t, sub);
    if (ex > end) end = ex;
    MUInt32 interop = 0;
    if (MeIfdPointer(t, sub, 40965, &interop) && IfdEnd(t, interop) > end) end = IfdEnd(t, interop);
  }
  if (MeIfdPointer(t, ifd0, 34853, &sub) && IfdEnd(t, sub) > end) end = IfdEnd(t, sub);
  return end;
}

MRESULT MeReplaceThumbnailInExif(MByte **blockIo, MInt32 *sizeIo, const MByte *thumbnail,
                                 MInt32 length) {
  if (!blockIo || !*blockIo || !sizeIo || *sizeIo <= 0 || length < 0 || (length && !thumbnail))
    return 2;
  MByte *block = *blockIo;
  const MUInt32 size = (MUInt32)*sizeIo;
  // The first APP1 Exif segment, as the reader finds it (another APP1, such as XMP, may come
  // first).
  MeSegment app1;
  if (!MeFindExifApp1(block, size, &app1)) return 3;
  MeTiff t;
  if (!MeTiffFromApp1(block, app1, &t)) return 3;
  MUInt32 n = 0;
  const MUInt32 ifd0 = t.U32(4);
  if (!MeIfdCount(t, ifd0, &n)) return 3;
  const MUInt32 ifd1 = t.U32(ifd0 + 2 + n * 12);
  MUInt32 n1 = 0;
  if (ifd1 == 0 || !MeIfdCount(t, ifd1, &n1) || n1 == 0) return 0;
  MUInt32 e513 = 0, e514 = 0;
  const bool has513 = MeIfdFind(t, ifd1, 513, &e513);
  const bool has514 = MeIfdFind(t, ifd1, 514, &e514);
  if (!has513) {
    if (has514) PutEntryValue(t, e514, (MUInt32)length);
    return 0;
  }
  const MUInt64 start = t.U32(e513 + 8);
  if (start > t.len) return 3;
  // Everything from the old thumbnail on is dropped: refused when that would drop an IFD or a
  // value of one, or when the old thumbnail is empty (an offset that points anywhere).
  if (start < TiffStructureEnd(t, ifd0, ifd1)) return 3;
  if (has514 && t.U32(e514 + 8) == 0) return 3;
  const MUInt64 thumbAt = (MUInt64)(t.p - block) + start;  // block offset of the old thumbnail
  const MUInt64 app1Len = thumbAt - app1.at - 2 + (MUInt64)length;
  if (app1Len > ME_MAX_SEGMENT_LENGTH) return 2;  // the APP1 length field cannot hold it
  const MUInt64 after = size - (app1.at + app1.size);
  const MUInt64 newSize = thumbAt + (MUInt64)length + after;
  if (newSize > 0x7FFFFFFF) return 2;
  MByte *out = (MByte *)MMemAlloc(nullptr, (MDWord)newSize);
  if (!out) return 4;
  if (has514) PutEntryValue(t, e514, (MUInt32)length);
  memcpy(out, block, (size_t)thumbAt);
  if (length) memcpy(out + thumbAt, thumbnail, (size_t)length);
  memcpy(out + thumbAt + length, block + app1.at + app1.size, (size_t)after);
  QvStoreBE16(out + app1.at + 2, (MUInt32)app1Len);
  MMemFree(nullptr, block);
  *blockIo = out;
  *sizeIo = (MInt32)newSize;
  return 0;
}
