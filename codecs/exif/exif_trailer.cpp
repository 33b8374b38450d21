// The private trailer: a block of data written after a JPEG's end-of-image marker and found
// from the end of the file. Layout (N data bytes, N + 12 in all): data, value (u16 LE), the two
// version bytes in reverse order, the tag "QV", the total length N + 10 (u32 BE), FF EA.
#include <string.h>

#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

struct _tag_ExtExifInfo {
  MByte marker[2];
  MUInt32 totalLength;
  MChar tag[2];
  MByte version[2];
  MUInt16 value;
  MByte *data;
  MUInt32 held;  // data bytes actually held (the total length may have been set apart)
};

#define TRAILER_TAIL 12

MRESULT MeCreateExtExifInfo(ExtExifInfo **out) {
  if (!out) return 2;
  *out = nullptr;
  ExtExifInfo *x = (ExtExifInfo *)MMemAlloc(nullptr, sizeof(ExtExifInfo));
  if (!x) return 4;
  memset(x, 0, sizeof(*x));
  x->marker[0] = 0xFF;
  x->marker[1] = 0xEA;
  x->totalLength = 10;
  x->tag[0] = 'Q';
  x->tag[1] = 'V';
  x->version[0] = 1;
  x->version[1] = 0;
  x->value = 1;
  *out = x;
  return 0;
}

MVoid MeFreeExtExifInfo(ExtExifInfo *x) {
  if (!x) return;
  MMemFree(nullptr, x->data);
  MMemFree(nullptr, x);
}

MRESULT MeSetExtExifFieldData(ExtExifInfo *x, MUInt32 field, const MVoid *data, MInt32 size) {
  if (!x) return 2;
  if (field == ME_EXTFIELD_DATA) {
    if (data && size > 0) {
      if ((MUInt32)size > 0x7FFFFFFFu - 12) return 2;
      MByte *copy = (MByte *)MMemAlloc(nullptr, (MDWord)size);
      if (!copy) return 4;
      memcpy(copy, data, (size_t)size);
      MMemFree(nullptr, x->data);
      x->data = copy;
      x->held = (MUInt32)size;
      x->totalLength = (MUInt32)size + 10;
    } else {
      MMemFree(nullptr, x->data);
      x->data = nullptr;
      x->held = 0;
      x->totalLength = 10;
    }
  } else if (field == ME_EXTFIELD_DATA_SIZE) {
    if (data && size >= 4) {
      MUInt32 n;
      memcpy(&n, data, 4);
      if (n > 0x7FFFFFFFu - 12) return 2;
      x->totalLength = n + 10;
    } else if (data && size > 0) {
      return 2;  // fewer than the 4 bytes of a size
    } else {
      x->totalLength = 10;
    }
  }
  return 0;
}

MRESULT MeGetExtExifFieldData(ExtExifInfo *x, MUInt32 field, MVoid *buffer, MInt32 *size) {
  if (!x || !size) return 2;
  if (field == ME_EXTFIELD_DATA) {
    // Only bytes held are handed out, whatever size was declared.
    const MInt32 n = (MInt32)x->held;
    if (!buffer) {
      *size = n;
      return 0;
    }
    if (*size < n) return 2;
    if (n) memcpy(buffer, x->data, (size_t)n);
  } else if (field == ME_EXTFIELD_DATA_SIZE) {
    if (!buffer) {
      *size = 4;
      return 0;
    }
    if (*size < 4) return 2;
    const MUInt32 n = x->totalLength - 10;
    memcpy(buffer, &n, 4);
  }
  return 0;
}

MRESULT MeMakeExtExifData(ExtExifInfo *x, MByte **block, MInt32 *size) {
  if (!x || !block || !size) return 2;
  *block = nullptr;
  *size = 0;
  // The block is made from the bytes held, so a declared size never reads past them.
  const MUInt32 n = x->held;
  MByte *out = (MByte *)MMemAlloc(nullptr, n + TRAILER_TAIL);
  if (!out) return 4;
  if (n) memcpy(out, x->data, n);
  MByte *t = out + n;
  QvStoreLE16(t, x->value);
  t[2] = x->version[1];
  t[3] = x->version[0];
  t[4] = (MByte)x->tag[0];
  t[5] = (MByte)x->tag[1];
  QvStoreBE32(t + 6, n + 10);
  t[10] = 0xFF;
  t[11] = 0xEA;
  *block = out;
  *size = (MInt32)(n + TRAILER_TAIL);
  return 0;
}

// Reads the 12 trailing bytes of a stream of size E and checks that they close a trailer: the
// marker FF EA, the tag "QV" and a length that fits the file. Returns 0, or 4101/4102.
static MRESULT ReadTail(MStream s, MInt32 E, MByte tail[TRAILER_TAIL], bool *valid) {
  *valid = false;
  if (E < TRAILER_TAIL) {
    if (E < 2) return QV_CODEC_ERR_READ;
    if (!MeSeekTo(s, E - 2)) return QV_CODEC_ERR_SEEK;
    if (!MeReadAll(s, tail + 10, 2)) return QV_CODEC_ERR_READ;
    return 0;
  }
  if (!MeSeekTo(s, E - TRAILER_TAIL)) return QV_CODEC_ERR_SEEK;
  if (!MeReadAll(s, tail, TRAILER_TAIL)) return QV_CODEC_ERR_READ;
  const MUInt32 L = QvLoadBE32(tail + 6);
  *valid = tail[10] == 0xFF && tail[11] == 0xEA && tail[4] == 'Q' && tail[5] == 'V' && L >= 10 &&
           (MUInt64)L + 2 <= (MUInt64)E;
  return 0;
}

MRESULT MeGetExtExifInfo(MStream stream, ExtExifInfo **out) {
  if (!stream || !out) return 2;
  *out = nullptr;
  ExtExifInfo *x = nullptr;
  MRESULT rc = MeCreateExtExifInfo(&x);
  if (rc) return rc;
  const MInt32 E = MStreamGetSize(stream);
  MByte tail[TRAILER_TAIL];
  bool valid = false;
  rc = E < 0 ? QV_CODEC_ERR_READ : ReadTail(stream, E, tail, &valid);
  if (!rc && !valid) rc = QV_CODEC_ERR_READ;  // no trailer at the end of this file
  const MUInt32 L = rc ? 0 : QvLoadBE32(tail + 6);
  const MUInt32 n = L >= 10 ? L - 10 : 0;
  if (!rc && n) {
    x->data = (MByte *)MMemAlloc(nullptr, n);
    if (!x->data) rc = 4;
  }
  if (!rc) {
    x->value = QvLoadLE16(tail);
    x->version[1] = tail[2];
    x->version[0] = tail[3];
    x->tag[0] = (MChar)tail[4];
    x->tag[1] = (MChar)tail[5];
    x->totalLength = L;
    x->held = n;
    if (n) {
      if (!MeSeekTo(stream, (MInt64)E - L - 2))
        rc = QV_CODEC_ERR_SEEK;
      else if (!MeReadAll(stream, x->data, (MInt32)n))
        rc = QV_CODEC_ERR_READ;
    }
  }
  if (rc) {
    MeFreeExtExifInfo(x);
    return rc;
  }
  *out = x;
  return 0;
}

MRESULT MeAddExtExifToJpegFile(MStream stream, const MByte *block, MInt32 size) {
  if (!stream || !block || size <= 0) return 2;
  const MInt32 E = MStreamGetSize(stream);
  if (E < 2) return QV_CODEC_ERR_READ;
  MByte tail[TRAILER_TAIL];
  bool valid = false;
  MRESULT rc = ReadTail(stream, E, tail, &valid);
  if (rc) return rc;
  MInt64 at;
  if (valid) {
    // Replace the old trailer: a shorter block is preceded by 0xFF bytes so that it ends where
    // the old one ended.
    const MInt64 B = (MInt64)QvLoadBE32(tail + 6) + 2;
    at = E - B;
    if (!MeSeekTo(stream, at)) return QV_CODEC_ERR_SEEK;
    if (size < B) {
      MInt32 bufSize = 0;
      MByte *buf = MeAllocCopyBuffer(&bufSize);
      if (!buf) return 4;
      memset(buf, 0xFF, (size_t)bufSize);
      MInt64 left = B - size;
      while (left > 0 && !rc) {
        const MInt32 step = left > bufSize ? bufSize : (MInt32)left;
        if (MStreamWrite(stream, buf, step) != step) rc = QV_CODEC_ERR_WRITE;
        left -= step;
      }
      MMemFree(nullptr, buf);
      if (rc) return rc;
    }
  } else if (tail[10] == 0xFF && tail[11] == 0xD9) {
    at = E;
    if (!MeSeekTo(stream, at)) return QV_CODEC_ERR_SEEK;
  } else {
    return QV_CODEC_ERR_READ;  // neither a trailer nor an end-of-image marker: untouched
  }
  return MStreamWrite(stream, block, size) == size ? 0 : QV_CODEC_ERR_WRITE;
}
