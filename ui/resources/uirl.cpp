// The image resource loader (see uirl.h).
//
// Loading: the index is read anew for every image not cached; payloads and raw bitmaps are read
// straight into the bitmap's plane (row by row when the stored pitch differs from the bitmap's),
// encoded images into one buffer that a memory stream hands to the imaging framework.
//
// The 32-bit composition takes cache references on the colour image and the plane it finds; each
// is handed to the caller (a texture payload and its plane) or released before it returns, and
// every temporary bitmap is freed. Composed results are cached under a key of their own, so a
// second request costs one cache search.
#include "ui/resources/uirl.h"

#include <string.h>

#include "platform/ui_alloc.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdfile.h"
#include "qvui/qvstream.h"
#include "qvui/qvstring.h"
#include "ui/core/uiutils.h"
#include "ui/resources/uirlmgr.h"
#include "ui/resources/uires_index.h"

namespace {

// Words added to UID word 1 to make the keys of a composition differ from the plain key.
constexpr MDWord kComposedMark = 0x80000000u;
constexpr MDWord kPlaneMark = 0x40000000u;

struct Loader {
  MHandle app;
  MHandle qvcm;
  MChar name[UIRL_NAME_SIZE];
  MHandle cache;
  MStream stream;
  MDWord fileLoads;
};

inline Loader *L(MHandle h) {
  return static_cast<Loader *>(h);
}

// Where an image stands in the file and what its header says.
struct ImageHeader {
  MInt64 offset;  // of the header
  MDWord kind;
  MDWord size;  // of the data
};

ImageKey Derived(const ImageKey &key, MDWord mark, MUInt32 colorId) {
  ImageKey k = key;
  k.uid.dwUID[1] += mark;
  k.dwColorID = colorId;
  return k;
}

MVoid s_UIRL_FreeBitmap(MVoid *, MBITMAP *bitmap) {
  UTIL_MBitmapFree(bitmap);
}

const UIRLMGR_FreeFunc kFree = {MNull, s_UIRL_FreeBitmap};

// Finds the image: its header's kind and size, checked against the file.
MRESULT s_UIRL_GetImgOffsetAndHeaderInFile(Loader *l, MDWord imageId, ImageHeader *h) {
  if (!l->stream) return MERR_INVALID_PARAM;
  const MInt64 fileSize = MStreamGetSize(l->stream);
  MByte word[8];
  if (fileSize < 4 || !UIRES_ReadAt(l->stream, 0, word, 4)) return MERR_FILE_READ;
  MDWord offset = 0;
  const MRESULT res =
      UIRES_FindInIndex(l->app, l->stream, fileSize, 4, UIRES_Le32(word), imageId, &offset);
  if (res != 0) return res;
  if ((MInt64)offset + UIRL_HEADER_SIZE > fileSize || !UIRES_ReadAt(l->stream, offset, word, 8))
    return MERR_FILE_READ;
  h->offset = offset;
  h->kind = UIRES_Le32(word);
  h->size = UIRES_Le32(word + 4);
  if ((MInt64)h->size > fileSize - offset - UIRL_HEADER_SIZE) return MERR_FILE_READ;
  return 0;
}

// Reads `rows` rows of `bytes` bytes from the stream's position, each stored `stride` bytes apart,
// into the plane.
bool ReadRows(MStream s, MByte *plane, MInt32 pitch, MInt32 bytes, MInt32 rows, MInt32 stride) {
  if (bytes == pitch && stride == pitch) return MStreamRead(s, plane, pitch * rows) == pitch * rows;
  for (MInt32 r = 0; r < rows; r++) {
    if (MStreamRead(s, plane + (intptr_t)r * pitch, bytes) != bytes) return false;
    if (stride > bytes && r + 1 < rows && MStreamSeek(s, MSTREAM_SEEK_CUR, stride - bytes) != 0)
      return false;
  }
  return true;
}

// A texture payload or a raw bitmap, read into a new bitmap.
MRESULT LoadStored(Loader *l, const ImageHeader &h, MBITMAP **out) {
  MByte head[UIRL_DATA_HEAD_SIZE];
  if (h.size < UIRL_DATA_HEAD_SIZE ||
      !UIRES_ReadAt(l->stream, h.offset + UIRL_HEADER_SIZE, head, UIRL_DATA_HEAD_SIZE))
    return MERR_FILE_READ;
  const MInt64 room = (MInt64)h.size - UIRL_DATA_HEAD_SIZE;
  const MInt32 width = (MInt32)UIRES_Le32(head + 4), height = (MInt32)UIRES_Le32(head + 8);
  if (width <= 0 || height <= 0) return MERR_FILE_READ;
  if (h.kind == UIRL_KIND_PAYLOAD) {
    // The payload holds half a byte per pixel.
    const MInt64 bytes = (MInt64)width * height / 2;
    if (bytes > room) return MERR_FILE_READ;
    MBITMAP *b = UTIL_MBitmapCreate(width, height, QVCOLOR_TEXTURE_PAYLOAD);
    if (!b) return MERR_INVALID_PARAM;
    const MInt32 n = (MInt64)b->pitch[0] < bytes ? b->pitch[0] : (MInt32)bytes;
    if (MStreamRead(l->stream, b->plane[0], n) != n) {
      UTIL_MBitmapFree(b);
      return MERR_FILE_READ;
    }
    *out = b;
    return 0;
  }
  const MUInt32 colorId = UIRES_Le32(head);
  const MInt32 stride = (MInt32)UIRES_Le32(head + 12);
  // The stored rows must hold the bitmap's pixels, and the data the stored rows.
  const MInt64 rowBytes = (MInt64)width * UTIL_GetPixelBytesEX(colorId);
  if (stride <= 0 || rowBytes > stride || (MInt64)stride * height > room) return MERR_FILE_READ;
  MBITMAP *b = UTIL_MBitmapCreate(width, height, colorId);
  if (!b) return MERR_INVALID_PARAM;
  const MInt32 bytes = stride < b->pitch[0] ? stride : b->pitch[0];
  if (!ReadRows(l->stream, b->plane[0], b->pitch[0], bytes, height, stride)) {
    UTIL_MBitmapFree(b);
    return MERR_FILE_READ;
  }
  *out = b;
  return 0;
}

// An encoded image decoded into a new bitmap of the key's colour format; with adjust, a 32-bit
// image becomes QVCOLOR_ARGB8888 and a 24-bit one asked for as that QVCOLOR_BGR888, and the key
// takes the format.
MRESULT LoadEncoded(Loader *l, const ImageHeader &h, ImageKey *key, bool adjust, MBITMAP **out) {
  if (h.size == 0) return MERR_FILE_READ;
  MByte *data = static_cast<MByte *>(UTIL_MMemAlloc(l->app, h.size));
  if (!data) return MERR_NO_MEMORY;
  MRESULT res = 0;
  MStream ms = MNull;
  MBITMAP *b = MNull;
  if (!UIRES_ReadAt(l->stream, h.offset + UIRL_HEADER_SIZE, data, (MInt32)h.size)) {
    res = MERR_FILE_READ;
  } else if (!(ms = MStreamOpenFromMemoryBlock(data, (MInt32)h.size))) {
    res = MERR_UNKNOWN;
  } else {
    MdImageFileInfo info;
    res = MdGetImgFileInfo(l->qvcm, ms, &info);
    if (res == 0) {
      if (adjust && info.bitsPerPixel == 32) key->dwColorID = QVCOLOR_ARGB8888;
      if (adjust && info.bitsPerPixel == 24 && key->dwColorID == QVCOLOR_ARGB8888)
        key->dwColorID = QVCOLOR_BGR888;
      b = UTIL_MBitmapCreate(info.width, info.height, key->dwColorID);
      if (!b) res = MERR_NO_MEMORY;
    }
    if (res == 0) {
      memset(b->plane[0], 0, UTIL_MBitmapSize(b));
      res = MdBitmapLoad(l->qvcm, ms, info.fileType, b);
      if (res != 0) {
        UTIL_MBitmapFree(b);
        b = MNull;
      }
    }
  }
  if (ms) MStreamClose(ms);
  UTIL_MMemFree(l->app, data);
  if (res == 0) *out = b;
  return res;
}

MRESULT s_UIRL_LoadBitmapFromFile(Loader *l, ImageKey *key, bool adjust, MBITMAP **out) {
  l->fileLoads++;
  ImageHeader h;
  const MRESULT res = s_UIRL_GetImgOffsetAndHeaderInFile(l, key->dwImageID, &h);
  if (res != 0) return res;
  if (h.kind == UIRL_KIND_PAYLOAD || h.kind == UIRL_KIND_RAW) return LoadStored(l, h, out);
  return LoadEncoded(l, h, key, adjust, out);
}

// A texture payload loads as one whatever format was asked for, so a lookup that misses also
// tries the payload under the same key.
MRESULT FindLoaded(Loader *l, const ImageKey &key, MBITMAP **out) {
  if (UIRLMGR_FindItemInCache(l->cache, &key, out) == 0) return 0;
  if (key.dwColorID == QVCOLOR_TEXTURE_PAYLOAD) return MERR_UNKNOWN;
  const ImageKey payload = Derived(key, 0, QVCOLOR_TEXTURE_PAYLOAD);
  return UIRLMGR_FindItemInCache(l->cache, &payload, out) == 0 ? 0 : MERR_UNKNOWN;
}

// A bitmap of the composition and where it came from: a cache reference (released unless handed
// out) or a temporary (freed).
struct Held {
  Loader *l = MNull;
  MBITMAP *bitmap = MNull;
  bool cached = false;
  ~Held() {
    if (!bitmap) return;
    if (cached)
      UIRLMGR_UnlockBitmap(l->cache, bitmap);
    else
      UTIL_MBitmapFree(bitmap);
  }
  MBITMAP *Release() {
    MBITMAP *b = bitmap;
    bitmap = MNull;
    return b;
  }
};

// Takes the bitmap of the key from the cache or loads it (adjusted); a payload, or any bitmap
// when cacheFresh is set, is added to the cache.
MRESULT Take(Loader *l, ImageKey key, bool cacheFresh, Held *held) {
  held->l = l;
  if (FindLoaded(l, key, &held->bitmap) == 0) {
    held->cached = true;
    return 0;
  }
  MBITMAP *b = MNull;
  MRESULT res = s_UIRL_LoadBitmapFromFile(l, &key, true, &b);
  if (res != 0) return res;
  if (cacheFresh || b->colorId == QVCOLOR_TEXTURE_PAYLOAD) {
    res = UIRLMGR_AddItemInCache(l->cache, &key, &kFree, b);
    if (res != 0) {
      UTIL_MBitmapFree(b);
      return res;
    }
    held->cached = true;
  }
  held->bitmap = b;
  return 0;
}

// A 24-bit image and its plane (null: an all-black one, so all opaque) into a new RGBA bitmap.
MRESULT Compose24(const MBITMAP *image, const MBITMAP *plane, MBITMAP **out) {
  if (plane) {
    if (plane->width != image->width || plane->height != image->height) return MERR_INVALID_PARAM;
    return UTIL_MBitmapFrom24And8To32(image, plane, out);
  }
  MBITMAP *black = UTIL_MBitmapCreate(image->width, image->height, QVCOLOR_GRAY8);
  if (!black) return MERR_NO_MEMORY;
  const MRECT all = {0, 0, image->width, image->height};
  MRESULT res = UTIL_MBitmapFillBlackColor(black, &all);
  if (res == 0) res = UTIL_MBitmapFrom24And8To32(image, black, out);
  UTIL_MBitmapFree(black);
  return res;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle and the file.

MRESULT UIRL_Create(const UIRL_CreateParam *param, MHandle *loader) {
  if (!param || !loader) return MERR_INVALID_PARAM;
  Loader *l = static_cast<Loader *>(UTIL_MMemAlloc(param->app, sizeof(Loader)));
  if (!l) return MERR_NO_MEMORY;
  memset(l, 0, sizeof(*l));
  l->app = param->app;
  l->qvcm = param->qvcm;
  l->cache = param->resMgr;
  *loader = l;
  return 0;
}

MRESULT UIRL_Destroy(MHandle loader) {
  Loader *l = L(loader);
  if (!l) return MERR_INVALID_PARAM;
  if (l->stream) MStreamClose(l->stream);
  UTIL_MMemFree(l->app, l);
  return 0;
}

MRESULT UIRL_SetRCFile(MHandle loader, const MChar *name) {
  Loader *l = L(loader);
  if (!l || !name) return MERR_INVALID_PARAM;
  const MDWord length = MSCsLen(name);
  if (length < 1 || length >= UIRL_NAME_SIZE) return MERR_INVALID_PARAM;
  if (MSCsICmp(name, l->name) == 0) return 0;
  MStream s = MStreamOpenFromFileS(name, MSTREAM_MODE_READ);
  if (!s) return QVUI_ERR_RESOURCE_NOT_EXIST;
  if (l->stream) MStreamClose(l->stream);
  l->stream = s;
  MSCsCpy(l->name, name);
  // The cache is shared by every library: only what nobody holds may go.
  UIRLMGR_ClearUnusedCache(l->cache);
  return 0;
}

MRESULT UIRL_GetCompressInfo(MHandle loader, MDWord imageId, MInt32 *flag,
                             MByte info[UIRL_COMPRESS_INFO_SIZE]) {
  Loader *l = L(loader);
  if (!l || !flag || !info) return MERR_INVALID_PARAM;
  *flag = 0;
  memset(info, 0, UIRL_COMPRESS_INFO_SIZE);
  if (!l->stream) return 0;
  ImageHeader h;
  const MRESULT res = s_UIRL_GetImgOffsetAndHeaderInFile(l, imageId, &h);
  if (res != 0 || h.kind == 0) return res;
  const MInt64 at = h.offset + UIRL_HEADER_SIZE + h.size;
  if (at + UIRL_COMPRESS_INFO_SIZE > MStreamGetSize(l->stream) ||
      !UIRES_ReadAt(l->stream, at, info, UIRL_COMPRESS_INFO_SIZE)) {
    memset(info, 0, UIRL_COMPRESS_INFO_SIZE);
    return MERR_FILE_READ;
  }
  *flag = 1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Locking.

MRESULT UIRL_LockBitmap(MHandle loader, const ImageKey *key, MBITMAP **bitmap) {
  Loader *l = L(loader);
  if (!l || !key || !bitmap) return MERR_INVALID_PARAM;
  *bitmap = MNull;
  if (FindLoaded(l, *key, bitmap) == 0) return 0;
  ImageKey k = *key;
  MBITMAP *b = MNull;
  MRESULT res = s_UIRL_LoadBitmapFromFile(l, &k, false, &b);
  if (res != 0) return res;
  res = UIRLMGR_AddItemInCache(l->cache, &k, &kFree, b);
  if (res != 0) {
    UTIL_MBitmapFree(b);
    return res;
  }
  *bitmap = b;
  return 0;
}

MRESULT UIRL_LockBitmap32(MHandle loader, const ImageKey *key, MBITMAP **bitmap, MBITMAP **plane) {
  Loader *l = L(loader);
  if (!l || !key || !bitmap) return MERR_INVALID_PARAM;
  *bitmap = MNull;
  if (plane) *plane = MNull;
  const ImageKey composed = Derived(*key, kComposedMark, QVCOLOR_ARGB8888);
  if (UIRLMGR_FindItemInCache(l->cache, &composed, bitmap) == 0) return 0;

  Held image, mask;
  MRESULT res = Take(l, *key, false, &image);
  if (res != 0) return res;
  const bool payload = image.bitmap->colorId == QVCOLOR_TEXTURE_PAYLOAD;
  if (plane) {
    res = Take(l, Derived(*key, kPlaneMark, QVCOLOR_GRAY8), payload, &mask);
    if (res != 0) return res;
  }

  MBITMAP *result = MNull;
  Held expanded;  // a grey image made 24-bit
  expanded.l = l;
  switch (image.bitmap->colorId) {
    case QVCOLOR_TEXTURE_PAYLOAD:
      // The payload is the texture: both references go to the caller.
      *bitmap = image.Release();
      if (plane) *plane = mask.Release();
      return 0;
    case QVCOLOR_ARGB8888:
      res = UTIL_MBitmap32FitForOpenGL(image.bitmap, &result);
      res = res == 1 ? 0 : (res == MERR_NO_MEMORY ? MERR_NO_MEMORY : MERR_INVALID_PARAM);
      break;
    case QVCOLOR_GRAY8:
      res = UTIL_MBitmapFrom8To24(image.bitmap, &expanded.bitmap);
      if (res == 0) res = Compose24(expanded.bitmap, mask.bitmap, &result);
      break;
    case QVCOLOR_RGB888:
    case QVCOLOR_BGR888:
      res = Compose24(image.bitmap, mask.bitmap, &result);
      break;
    default:
      return MERR_UNSUPPORTED;
  }
  if (res != 0) return res;
  res = UIRLMGR_AddItemInCache(l->cache, &composed, &kFree, result);
  if (res != 0) {
    UTIL_MBitmapFree(result);
    return res;
  }
  *bitmap = result;
  return 0;
}

MRESULT UIRL_UnlockBitmap(MHandle loader, const MBITMAP *bitmap) {
  Loader *l = L(loader);
  if (!l || !bitmap) return MERR_INVALID_PARAM;
  return UIRLMGR_UnlockBitmap(l->cache, bitmap);
}

MDWord UIRL_GetFileLoads(MHandle loader) {
  return loader ? L(loader)->fileLoads : 0;
}
