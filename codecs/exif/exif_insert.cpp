// Insertion of a metadata block (normally an APP1 Exif block) into an existing JPEG file, in
// place, through a stream opened for reading and writing. Only a region that has been verified
// is replaced: the file's APP1 Exif segment with the APP2 "FPXR" segments right behind it.
#include <string.h>

#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

namespace {

struct Buffer {
  MByte *p = nullptr;
  MInt32 size = 0;
  ~Buffer() { MMemFree(nullptr, p); }
};

bool IsSof(MByte m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}
bool IsAppOrCom(MByte m) {
  return (m >= 0xE0 && m <= 0xEF) || m == 0xFE;
}

// The file-start test: does an APP0 come before the first table? The stream position is kept.
bool StartsWithApp0(MStream s) {
  MdBS *bs = nullptr;
  const MInt32 here = MStreamTell(s);
  if (MdBSInit(s, 1, nullptr, 1024, &bs) != 0) return false;
  bool result = false;
  MByte b[4];
  if (MdBSSeek(bs, MSTREAM_SEEK_BEGIN, 0) == 0 && MdBSRead(bs, b, 2) == 2 && b[0] == 0xFF &&
      b[1] == 0xD8) {
    for (int guard = 0; guard < 4096; ++guard) {
      if (MdBSRead(bs, b, 4) != 4 || b[0] != 0xFF) break;
      if (b[1] == 0xE0) {
        result = true;
        break;
      }
      if (b[1] == 0xDB || b[1] == 0xDA || b[1] == 0xD9) break;
      const MUInt32 len = QvLoadBE16(b + 2);
      if (len < 2 || MdBSSeek(bs, MSTREAM_SEEK_CUR, (MInt32)len - 2) != 0) break;
    }
  }
  MdBSUninit(bs);
  if (here >= 0) MStreamSeek(s, MSTREAM_SEEK_BEGIN, here);
  return result;
}

// Walks from FF D8 to the first SOF and reads the frame size: 0, 3, 4101, 4102.
MRESULT ReadFrameSize(MStream s, MInt32 *width, MInt32 *height) {
  if (!MeSeekTo(s, 0)) return QV_CODEC_ERR_SEEK;
  MByte b[8];
  if (!MeReadAll(s, b, 2)) return QV_CODEC_ERR_READ;
  if (b[0] != 0xFF || b[1] != 0xD8) return 3;
  for (;;) {
    MByte m = 0;
    bool notMarker = false;
    if (!MeReadMarker(s, &m, &notMarker)) return notMarker ? 3 : QV_CODEC_ERR_READ;
    if (m == 0xDA || m == 0xD9) return 3;
    if (MeMarkerHasNoLength(m)) continue;
    if (!MeReadAll(s, b, 2)) return QV_CODEC_ERR_READ;
    const MUInt32 len = QvLoadBE16(b);
    if (len < 2) return 3;
    if (IsSof(m)) {
      if (len < 7 || !MeReadAll(s, b, 5)) return len < 7 ? 3 : QV_CODEC_ERR_READ;
      *height = QvLoadBE16(b + 1);
      *width = QvLoadBE16(b + 3);
      return 0;
    }
    if (MStreamSeek(s, MSTREAM_SEEK_CUR, (MInt32)len - 2) != 0) return QV_CODEC_ERR_SEEK;
  }
}

// Appends count bytes (of any value) at the end of the file.
MRESULT Append(MStream s, MInt64 count, Buffer &buf) {
  if (MStreamSeek(s, MSTREAM_SEEK_END, 0) != 0) return QV_CODEC_ERR_SEEK;
  memset(buf.p, 0, (size_t)buf.size);
  while (count > 0) {
    const MInt32 step = count > buf.size ? buf.size : (MInt32)count;
    if (MStreamWrite(s, buf.p, step) != step) return QV_CODEC_ERR_WRITE;
    count -= step;
  }
  return 0;
}

// Moves count bytes from one offset to a higher one, last chunk first, so that overlapping
// ranges move safely.
MRESULT MoveUp(MStream s, MInt64 from, MInt64 to, MInt64 count, Buffer &buf) {
  while (count > 0) {
    const MInt32 step = count > buf.size ? buf.size : (MInt32)count;
    count -= step;
    if (!MeSeekTo(s, from + count)) return QV_CODEC_ERR_SEEK;
    if (!MeReadAll(s, buf.p, step)) return QV_CODEC_ERR_READ;
    if (!MeSeekTo(s, to + count)) return QV_CODEC_ERR_SEEK;
    if (MStreamWrite(s, buf.p, step) != step) return QV_CODEC_ERR_WRITE;
  }
  return 0;
}

MRESULT WriteFill(MStream s, MInt64 count, Buffer &buf) {
  memset(buf.p, 0xFF, (size_t)buf.size);
  while (count > 0) {
    const MInt32 step = count > buf.size ? buf.size : (MInt32)count;
    if (MStreamWrite(s, buf.p, step) != step) return QV_CODEC_ERR_WRITE;
    count -= step;
  }
  return 0;
}

// A private copy of the caller's block, with the APP0 rule applied and its segments checked:
// 0, 2 (malformed or without an APP1 Exif segment), 4. An empty result (*size 0) means there
// is nothing to write.
MRESULT PrepareBlock(MStream s, const MByte *block, MInt32 size, Buffer &work) {
  work.p = (MByte *)MMemAlloc(nullptr, (MDWord)size);
  if (!work.p) return 4;
  memcpy(work.p, block, (size_t)size);
  work.size = size;
  if (StartsWithApp0(s)) work.size = MeRemoveApp0(work.p, work.size);
  if (work.size == 0) return 0;
  MUInt32 pos = 0;
  MeSegment seg;
  bool bad = false, exif = false;
  while (MeNextSegment(work.p, (MUInt32)work.size, &pos, &seg, &bad))
    exif = exif || MeIsExifApp1(work.p, seg);
  if (bad || !exif) return 2;
  return 0;
}

// One segment of the file read at its offset; false at anything that is not a whole segment.
bool ReadSegmentHead(MStream s, MInt64 at, MByte *marker, MUInt32 *length, MByte id[6]) {
  MByte b[4];
  if (!MeSeekTo(s, at) || !MeReadAll(s, b, 4) || b[0] != 0xFF || b[1] == 0xFF) return false;
  *marker = b[1];
  if (MeMarkerHasNoLength(b[1])) {
    *length = 0;
    return true;
  }
  *length = QvLoadBE16(b + 2);
  if (*length < 2) return false;
  memset(id, 0, 6);
  const MUInt32 n = *length - 2 < 6 ? *length - 2 : 6;
  return MeReadAll(s, id, (MInt32)n);
}

MRESULT AddExif(MStream s, const MByte *block, MInt32 size) {
  MByte b[2];
  if (!MeSeekTo(s, 0)) return QV_CODEC_ERR_SEEK;
  if (!MeReadAll(s, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return (MRESULT)-1;

  // The contiguous APPn/COM segments after FF D8: find the APP1 Exif segment and the FPXR
  // segments behind it.
  MInt64 at = 2, exifAt = -1, exifEnd = -1, afterApp0 = 2;
  bool absorbing = false;
  for (;;) {
    MByte m = 0, id[6];
    MUInt32 len = 0;
    if (!ReadSegmentHead(s, at, &m, &len, id) || !IsAppOrCom(m)) break;
    const MInt64 end = at + 2 + len;
    if (at == 2 && m == 0xE0) afterApp0 = end;
    if (exifAt < 0 && m == 0xE1 && len >= 8 && memcmp(id, "Exif\0\0", 6) == 0) {
      exifAt = at;
      exifEnd = end;
      absorbing = true;
    } else if (absorbing && m == 0xE2 && memcmp(id, "FPXR\0", 5) == 0) {
      exifEnd = end;
    } else {
      absorbing = false;
    }
    at = end;
  }
  // Without an Exif segment the block goes in without replacing anything: after a leading
  // APP0, else right after FF D8.
  const MInt64 R = exifAt >= 0 ? exifAt : afterApp0;
  const MInt64 L = exifAt >= 0 ? exifEnd - exifAt : 0;

  Buffer work;
  MRESULT rc = PrepareBlock(s, block, size, work);
  if (rc || work.size == 0) return rc;
  Buffer buf;
  buf.p = MeAllocCopyBuffer(&buf.size);
  if (!buf.p) return 4;
  MInt32 w = 0, h = 0;
  rc = ReadFrameSize(s, &w, &h);
  if (rc) return rc;
  MeReplaceImageSize(work.p, work.size, w, h);
  const MInt32 T = MStreamGetSize(s);
  if (T < 0 || R + L > T) return QV_CODEC_ERR_READ;

  const MInt64 n = work.size;
  if (n > L) {
    rc = Append(s, n - L, buf);
    if (!rc) rc = MoveUp(s, R + L, R + n, T - R - L, buf);
    if (rc) return rc;
  } else if (n < L) {
    // Stretch the block's last segment over the rest of the region when its length field can
    // say so (not an FPXR segment, whose length is its data); otherwise the rest becomes fill
    // bytes before the next marker.
    MUInt32 pos = 0;
    MeSegment seg, last = {0, 0, 0, 0};
    bool bad = false;
    while (MeNextSegment(work.p, (MUInt32)work.size, &pos, &seg, &bad)) last = seg;
    const bool fpxr =
        last.marker == 0xE2 && last.size >= 9 && memcmp(work.p + last.at + 4, "FPXR\0", 5) == 0;
    if (!fpxr && last.length + (L - n) <= ME_MAX_SEGMENT_LENGTH)
      QvStoreBE16(work.p + last.at + 2, (MUInt32)(last.length + (L - n)));
  }
  if (!MeSeekTo(s, R)) return QV_CODEC_ERR_SEEK;
  if (MStreamWrite(s, work.p, work.size) != work.size) return QV_CODEC_ERR_WRITE;
  if (n < L) rc = WriteFill(s, L - n, buf);
  return rc;
}

MRESULT AddReserved(MStream s, const MByte *block, MInt32 size) {
  Buffer work;
  MRESULT rc = PrepareBlock(s, block, size, work);
  if (rc || work.size == 0) return rc;
  if (work.p[1] != 0xE1) return 2;  // the block must begin with its APP1 segment
  MInt32 w = 0, h = 0;
  rc = ReadFrameSize(s, &w, &h);
  if (rc) return rc;
  MeReplaceImageSize(work.p, work.size, w, h);

  // The reserved segment: the first APP1 Exif segment before the scan.
  MInt64 at = 2;
  MUInt32 F = 0;
  for (;;) {
    MByte m = 0, id[6];
    MUInt32 len = 0;
    if (!ReadSegmentHead(s, at, &m, &len, id)) return 3;
    if (m == 0xDA || m == 0xD9) return (MRESULT)-1;  // no APP1 Exif segment to fill
    if (m == 0xE1 && len >= 8 && memcmp(id, "Exif\0\0", 6) == 0) {
      F = len;
      break;
    }
    at += 2 + len;
  }
  const MInt64 G = (MInt64)F + 2;
  if (G >= work.size) {
    if (!MeSeekTo(s, at + 4)) return QV_CODEC_ERR_SEEK;
    return MStreamWrite(s, work.p + 4, work.size - 4) == work.size - 4 ? 0 : 3;
  }
  Buffer buf;
  buf.p = MeAllocCopyBuffer(&buf.size);
  if (!buf.p) return 4;
  const MInt32 T = MStreamGetSize(s);
  if (T < 0 || at + G > T) return QV_CODEC_ERR_READ;
  rc = Append(s, work.size - G, buf);
  if (!rc) rc = MoveUp(s, at + G, at + work.size, T - at - G, buf);
  if (rc) return rc;
  if (!MeSeekTo(s, at)) return QV_CODEC_ERR_SEEK;
  if (MStreamWrite(s, work.p, work.size) != work.size) return QV_CODEC_ERR_WRITE;
  return MeSeekTo(s, (MInt64)T + work.size - G) ? 0 : QV_CODEC_ERR_SEEK;
}

}  // namespace

MRESULT MeAddExifToJpegFile(MStream stream, const MByte *block, MInt32 size) {
  if (!stream || !block || size <= 0) return 2;
  const MInt32 here = MStreamTell(stream);
  const MRESULT rc = AddExif(stream, block, size);
  if (here >= 0) MStreamSeek(stream, MSTREAM_SEEK_BEGIN, here);
  return rc;
}

MRESULT MeAddExifToReservedSpaceInJpegFile(MStream stream, const MByte *block, MInt32 size) {
  if (!stream || !block || size <= 0) return 2;
  MByte b[2];
  if (!MeSeekTo(stream, 0)) return QV_CODEC_ERR_SEEK;
  if (!MeReadAll(stream, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return 3;
  return AddReserved(stream, block, size);
}
