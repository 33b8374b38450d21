// UI utilities: binary search, whole-file reading, images read out of image package files, and
// the debug dumps of bitmaps.
//
// An image package file is read field by field: a header word (not interpreted), then 12-byte
// directory entries {image ID, byte size, byte offset from the file's start} of consecutive
// image IDs, then the images' JPEG data. The entry of an ID must lie inside the directory (which
// ends where the first image's data begins) and its data inside the file, both checked in 64
// bits before anything is allocated for it.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"
#include "ui/core/uiutils.h"

namespace {

// File code of a file that cannot be opened or read.
constexpr MRESULT kErrFileOpen = MERR_FILE_BASE + 1;
// Longest dump name, terminator included.
constexpr size_t kDumpNameSize = 256;
// Image package files: where the directory starts, the size of an entry, and the result of a
// file that cannot be read or does not hold the image.
constexpr int64_t kPackageDirectory = 4;
constexpr int64_t kPackageEntryBytes = 12;
constexpr MRESULT kErrPackage = MERR_UNKNOWN;

void Put16(MByte *p, MUInt32 v) {
  p[0] = (MByte)v;
  p[1] = (MByte)(v >> 8);
}
void Put32(MByte *p, MUInt32 v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Bits per pixel of a BMP dump; 0 for formats it does not write.
MInt32 DumpBits(MUInt32 colorId) {
  switch (colorId) {
    case QVCOLOR_ABGR8888:
    case QVCOLOR_ARGB8888:
    case QVCOLOR_XRGB8888:
    case QVCOLOR_XBGR8888:
      return 32;
    case QVCOLOR_BGR888:
    case QVCOLOR_RGB888:
      return 24;
    case QVCOLOR_BGR565:
    case QVCOLOR_RGB565:
      return 16;
    case QVCOLOR_GRAY8:
      return 8;
    default:
      return 0;
  }
}

// Writes count bytes; true when all were written.
bool Write(MStream s, const MVoid *data, MInt32 count) {
  return count <= 0 || MStreamWrite(s, data, count) == count;
}

MUInt32 Get32(const MByte *p) {
  return (MUInt32)p[0] | ((MUInt32)p[1] << 8) | ((MUInt32)p[2] << 16) | ((MUInt32)p[3] << 24);
}

// Reads count bytes at a position known to lie inside the file (so below 2^31).
bool ReadAt(MStream s, int64_t at, MVoid *buffer, MInt32 count) {
  return MStreamSeek(s, MSTREAM_SEEK_BEGIN, (MInt32)at) == 0 &&
         MStreamRead(s, buffer, count) == count;
}

struct PackageEntry {
  MUInt32 id, size, offset;
};

bool ReadEntry(MStream s, int64_t at, PackageEntry *e) {
  MByte b[kPackageEntryBytes];
  if (!ReadAt(s, at, b, (MInt32)sizeof(b))) return false;
  e->id = Get32(b);
  e->size = Get32(b + 4);
  e->offset = Get32(b + 8);
  return true;
}

// The image data of the ID in a heap buffer. 0; 1 when it is not there; 4 no memory.
MRESULT ReadPackageImage(MStream s, MUInt32 imageId, MByte **data, MInt32 *size) {
  const int64_t fileSize = MStreamGetSize(s);
  PackageEntry first, e;
  if (fileSize < kPackageDirectory + kPackageEntryBytes ||
      !ReadEntry(s, kPackageDirectory, &first) || imageId < first.id)
    return kErrPackage;
  // No image's data can lie inside the directory, so the directory ends at the latest where the
  // first image's data begins.
  const int64_t end = (int64_t)first.offset < fileSize ? (int64_t)first.offset : fileSize;
  const int64_t at = kPackageDirectory + (int64_t)(imageId - first.id) * kPackageEntryBytes;
  if (at + kPackageEntryBytes > end || !ReadEntry(s, at, &e)) return kErrPackage;
  if (e.size == 0 || (int64_t)e.offset + e.size > fileSize) return kErrPackage;
  MByte *buf = (MByte *)MMemAlloc(MNull, e.size);
  if (!buf) return MERR_NO_MEMORY;
  if (!ReadAt(s, e.offset, buf, (MInt32)e.size)) {
    MMemFree(MNull, buf);
    return kErrPackage;
  }
  *data = buf;
  *size = (MInt32)e.size;
  return 0;
}

// Decodes JPEG data into a new heap bitmap of the colour format at the image's size.
MRESULT DecodePackageImage(MHandle ctx, MByte *data, MInt32 size, MUInt32 colorId, MBITMAP **out) {
  MStream m = MStreamOpenFromMemoryBlock(data, size);
  if (!m) return MERR_NO_MEMORY;
  MBITMAP *bmp = (MBITMAP *)MMemAlloc(MNull, sizeof(MBITMAP));
  if (!bmp) {
    MStreamClose(m);
    return MERR_NO_MEMORY;
  }
  memset(bmp, 0, sizeof(*bmp));
  bmp->colorId = colorId;
  MdImageFileInfo info;
  if (MdGetImgFileInfo(ctx, m, &info) == 0) {
    bmp->width = info.width;
    bmp->height = info.height;
  }
  MStreamSeek(m, MSTREAM_SEEK_BEGIN, 0);
  const MRESULT res = MdBitmapLoad(ctx, m, MIMG_FILETYPE_JPEG, bmp);
  MStreamClose(m);
  if (res != 0) {
    // A failed load has freed the pixel memory it allocated.
    UTIL_MBitmapFree(bmp);
    return res;
  }
  *out = bmp;
  return 0;
}

}  // namespace

MVoid *UTIL_BSearch(const MVoid *key, const MVoid *base, MInt32 count, MInt32 size,
                    UTIL_CompareFn compare) {
  if (!base || size <= 0 || !compare) return MNull;
  const MByte *b = (const MByte *)base;
  // lo is the first index still possible and n the number of candidates from it.
  size_t lo = 0;
  size_t n = count > 0 ? (size_t)count : 0;
  while (n > 0) {
    const size_t h = n / 2;
    if (h == 0) {
      const MByte *e = b + lo * (size_t)size;
      return compare(key, e) == 0 ? (MVoid *)e : MNull;
    }
    const size_t mid = lo + ((n & 1) ? h : h - 1);
    const MByte *e = b + mid * (size_t)size;
    const MInt32 c = compare(key, e);
    if (c == 0) return (MVoid *)e;
    if (c > 0) {
      lo = mid + 1;
      n = h;
    } else {
      n = (n & 1) ? h : h - 1;
    }
  }
  return MNull;
}

MRESULT UTIL_LoadFileMemory(const MChar *path, MVoid **buffer, MInt32 *size) {
  if (!path || !buffer || !size) return MERR_INVALID_PARAM;
  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  if (!s) return kErrFileOpen;
  const MInt32 n = MStreamGetSize(s);
  if (n < 0) {
    MStreamClose(s);
    return kErrFileOpen;
  }
  MByte *data = (MByte *)MMemAlloc(MNull, (MDWord)(n > 0 ? n : 1));
  if (!data) {
    MStreamClose(s);
    return MERR_NO_MEMORY;
  }
  const bool ok = n == 0 || MStreamRead(s, data, n) == n;
  MStreamClose(s);
  if (!ok) {
    MMemFree(MNull, data);
    return kErrFileOpen;
  }
  *buffer = data;
  *size = n;
  return 0;
}

MVoid UTIL_UnloadFileMemory(MVoid *buffer) {
  MMemFree(MNull, buffer);
}

MRESULT UTIL_LockBmpFromFile(MHandle hContext, const MChar *path, MBITMAP **out, MDWord imageId,
                             MUInt32 colorId) {
  if (!out) return MERR_INVALID_PARAM;
  *out = MNull;
  if (!path) return kErrPackage;
  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_READ);
  if (!s) return kErrPackage;
  MByte *data = MNull;
  MInt32 size = 0;
  MRESULT res = ReadPackageImage(s, imageId, &data, &size);
  MStreamClose(s);
  if (res != 0) return res;
  res = DecodePackageImage(hContext, data, size, colorId, out);
  MMemFree(MNull, data);
  return res;
}

MRESULT UTIL_SaveMBitmap(const MBITMAP *bitmap, const MChar *path) {
  if (!bitmap || !path || !bitmap->plane[0]) return MERR_INVALID_PARAM;
  const MInt32 bits = DumpBits(bitmap->colorId);
  if (!bits || bitmap->width <= 0 || bitmap->height <= 0) return MERR_UNSUPPORTED;
  const int64_t rowBytes = ((int64_t)bits * bitmap->width + 31) / 32 * 4;
  const MUInt32 offset = bits == 16 ? 70 : bits == 8 ? 1078 : 54;
  const int64_t fileSize = rowBytes * bitmap->height + offset;
  if (fileSize > INT32_MAX) return MERR_UNSUPPORTED;

  MByte header[1078];
  memset(header, 0, sizeof(header));
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, (MUInt32)fileSize);
  Put32(header + 10, offset);
  Put32(header + 14, 40);
  Put32(header + 18, (MUInt32)bitmap->width);
  Put32(header + 22, (MUInt32)bitmap->height);
  Put16(header + 26, 1);
  Put16(header + 28, (MUInt32)bits);
  if (bits == 16) {
    Put32(header + 30, 3);
    Put32(header + 54, 0xF800);
    Put32(header + 58, 0x07E0);
    Put32(header + 62, 0x001F);
  } else if (bits == 8) {
    for (MUInt32 i = 0; i < 256; i++)
      header[54 + 4 * i] = header[55 + 4 * i] = header[56 + 4 * i] = (MByte)i;
  }

  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_WRITE);
  if (!s) return kErrFileOpen;
  bool ok = Write(s, header, (MInt32)offset);
  // A row of the file holds what the bitmap's row has (its pitch) and zero padding after it.
  MByte *row = (MByte *)MMemAlloc(MNull, (MDWord)rowBytes);
  ok = ok && row;
  const MInt32 have = bitmap->pitch[0] < rowBytes ? bitmap->pitch[0] : (MInt32)rowBytes;
  if (have <= 0) ok = false;
  for (MInt32 r = bitmap->height - 1; ok && r >= 0; r--) {
    memset(row + have, 0, (size_t)(rowBytes - have));
    memcpy(row, bitmap->plane[0] + (intptr_t)r * bitmap->pitch[0], (size_t)have);
    ok = Write(s, row, (MInt32)rowBytes);
  }
  MMemFree(MNull, row);
  ok = MStreamClose(s) && ok;
  return ok ? 0 : kErrFileOpen;
}

MVoid UTIL_DumpRawFile(const MChar *prefix, const MBITMAP *bitmap) {
  if (!prefix || !bitmap || !bitmap->plane[0]) return;
  const char *format;
  switch (bitmap->colorId) {
    case QVCOLOR_GRAY8:
      format = "%s%dx%d.grey";
      break;
    case QVCOLOR_YUV420P:
      format = "%s%dx%d.i420";
      break;
    case QVCOLOR_RGB565:
      format = "%s%dx%d.rgb16";
      break;
    case QVCOLOR_ARGB8888:
    case QVCOLOR_ABGR8888:
    case QVCOLOR_XRGB8888:
    case QVCOLOR_XBGR8888:
      format = "%s%dx%d.RGB32";
      break;
    default:
      format = "%s%dx%d.RGB24";
      break;
  }
  char name[kDumpNameSize];
  const int len =
      snprintf(name, sizeof(name), format, prefix, (int)bitmap->width, (int)bitmap->height);
  if (len < 0 || (size_t)len >= sizeof(name)) return;
  MStream s = MStreamOpenFromFileS(name, MSTREAM_MODE_APPEND);
  if (!s) return;
  const MInt32 rowBytes = bitmap->colorId == QVCOLOR_GRAY8 ? bitmap->width : bitmap->pitch[0];
  bool ok = true;
  for (MInt32 r = 0; ok && r < bitmap->height; r++)
    ok = Write(s, bitmap->plane[0] + (intptr_t)r * bitmap->pitch[0], rowBytes);
  if (bitmap->plane[1]) {
    const MInt32 rows = (MInt32)(((int64_t)bitmap->height + 1) / 2);
    for (int p = 1; p < 3; p++) {
      if (!bitmap->plane[p]) continue;
      for (MInt32 r = 0; ok && r < rows; r++)
        ok = Write(s, bitmap->plane[p] + (intptr_t)r * bitmap->pitch[p], bitmap->pitch[p]);
    }
  }
  MStreamClose(s);
}

MBool UTIL_Trace2File(const MChar *path, const MChar *text) {
  if (!path || !text) return MFALSE;
  MStream s = MStreamOpenFromFileS(path, MSTREAM_MODE_APPEND);
  if (!s) return MFALSE;
  MStreamWrite(s, text, (MInt32)strlen(text));
  return MStreamClose(s);
}

MVoid UI_Trace(const MChar *text, MInt32 value) {
  (void)text;
  (void)value;
}

MVoid UI_TraceFloat(const MChar *text, MFloat value) {
  (void)text;
  (void)value;
}
