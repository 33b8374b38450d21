#include "codecs/jpeg/jpg_platform.h"

#include <stdint.h>

#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

MInt32 JpgStreamRead(MVoid *stream, MVoid *buffer, MInt32 count, JpgStreamCallback cb) {
  if (!stream || count <= 0) return 0;
  if (cb) {
    JpgStreamArgs args = {buffer, count};
    return cb(JPG_STREAM_READ, stream, &args);
  }
  return MStreamRead((MStream)stream, buffer, count);
}

MInt32 JpgStreamWrite(MVoid *stream, const MVoid *data, MInt32 count, JpgStreamCallback cb) {
  if (!stream || count <= 0) return 0;
  if (cb) {
    JpgStreamArgs args = {const_cast<MVoid *>(data), count};
    return cb(JPG_STREAM_WRITE, stream, &args);
  }
  return MStreamWrite((MStream)stream, data, count);
}

MInt32 JpgStreamSeek(MVoid *stream, MInt32 origin, MInt32 offset, JpgStreamCallback cb) {
  if (!stream) return 0;
  if (cb) {
    JpgSeekArgs args = {origin, offset};
    return cb(JPG_STREAM_SEEK, stream, &args);
  }
  // The platform stream reports a successful seek as 0, like this layer.
  return MStreamSeek((MStream)stream, origin, offset) == 0 ? 0 : 1;
}

MInt32 JpgStreamTell(MVoid *stream, JpgStreamCallback cb) {
  if (!stream) return 0;
  if (cb) return cb(JPG_STREAM_TELL, stream, nullptr);
  return MStreamTell((MStream)stream);
}

MInt32 JpgStreamFlush(MVoid *stream, JpgStreamCallback cb) {
  if (!stream) return 0;
  if (cb) return cb(JPG_STREAM_FLUSH, stream, nullptr);
  return MStreamFlush((MStream)stream);
}

// Each block starts at a multiple of 16 and keeps, in the 32-bit word just before it, its
// distance from the raw block. The distance is at least 4 so that the word always lies inside
// the raw block, whatever alignment the underlying allocator gives (4 to 19 bytes).
static const MDWord kHeaderRoom = 20;

MVoid *JpgMemAlloc(MDWord size, JpgAllocFn alloc, MVoid **slots, MVoid *user) {
  if (size > 0xFFFFFFFFu - kHeaderRoom) return nullptr;
  MDWord raw_size = size + kHeaderRoom;
  MByte *raw = nullptr;
  if (alloc && slots) {
    for (int i = 0; i < JPG_MEM_SLOTS; i++) {
      if (!slots[i]) {
        raw = (MByte *)alloc(raw_size, user);
        slots[i] = raw;
        break;
      }
    }
  }
  if (!raw) raw = (MByte *)MMemAlloc(nullptr, raw_size);
  if (!raw) return nullptr;
  uintptr_t a = ((uintptr_t)raw + 4 + 15) & ~(uintptr_t)15;
  MByte *block = (MByte *)a;
  MDWord off = (MDWord)(block - raw);
  MMemCpy(block - 4, &off, 4);
  return block;
}

MVoid JpgMemFree(MVoid *block, JpgFreeFn free, MVoid **slots, MVoid *user) {
  if (!block) return;
  MDWord off;
  MMemCpy(&off, (MByte *)block - 4, 4);
  MByte *raw = (MByte *)block - off;
  if (free && slots) {
    for (int i = 0; i < JPG_MEM_SLOTS; i++) {
      if (slots[i] == raw) {
        free(raw, user);
        slots[i] = nullptr;
        return;
      }
    }
  }
  MMemFree(nullptr, raw);
}

MVoid JpgMemCopy(MVoid *dst, const MVoid *src, MDWord length) {
  MMemCpy(dst, src, length);
}

MVoid *JpgMemSet(MVoid *block, MByte value, MDWord length) {
  MMemSet(block, value, length);
  return block;
}
