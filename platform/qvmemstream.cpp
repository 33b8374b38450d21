// Memory streams: over a block the caller owns (fixed size) or over a chain of chunks the
// stream owns (grows by 16,384-byte chunks, never shrinks its storage before close).
//
// The record and the chunks come from the heap (memory context 0).

#include <string.h>

#include <limits.h>

#include "platform/qvstream_internal.h"
#include "qvui/qvmem.h"

static QvMemChunk *NewChunk() {
  QvMemChunk *c = static_cast<QvMemChunk *>(
      MMemAlloc(nullptr, static_cast<MDWord>(sizeof(QvMemChunk) + QV_STREAM_CHUNK_BYTES)));
  if (!c) return nullptr;
  c->length = QV_STREAM_CHUNK_BYTES;
  c->next = nullptr;
  return c;
}

// Makes chunk current, with block start base and position pos inside it.
static inline void EnterChunk(QvStreamRec *s, QvMemChunk *chunk, MInt32 base, MInt32 pos) {
  s->chunks->current = chunk;
  s->data = QvMemChunkData(chunk);
  s->blockLength = chunk->length;
  s->blockStart = base;
  s->position = pos;
}

QvStreamRec *QvStreamMemOpen(MVoid *block, MInt32 size) {
  if (size < 0) return nullptr;
  QvStreamRec *s = static_cast<QvStreamRec *>(MMemAlloc(nullptr, sizeof(QvStreamRec)));
  if (!s) return nullptr;
  memset(s, 0, sizeof(*s));
  s->type = QV_STREAM_TYPE_MEMORY;
  if (block) {
    s->data = block;
    s->blockLength = size;
    s->dataSize = size;
    s->capacity = size;
    return s;
  }
  const MInt32 first = (size == 0 || size > QV_STREAM_CHUNK_BYTES) ? QV_STREAM_CHUNK_BYTES : size;
  MByte *mem = static_cast<MByte *>(
      MMemAlloc(nullptr, static_cast<MDWord>(sizeof(QvMemChunkList) + sizeof(QvMemChunk) + first)));
  if (!mem) {
    MMemFree(nullptr, s);
    return nullptr;
  }
  QvMemChunkList *list = reinterpret_cast<QvMemChunkList *>(mem);
  QvMemChunk *chunk = reinterpret_cast<QvMemChunk *>(mem + sizeof(QvMemChunkList));
  chunk->length = first;
  chunk->next = nullptr;
  list->first = chunk;
  s->chunks = list;
  s->flags = QV_STREAM_FLAG_CHAIN;
  s->capacity = first;
  EnterChunk(s, chunk, 0, 0);
  return s;
}

MInt32 QvStreamMemTell(QvStreamRec *s) {
  return s->blockStart + s->position;
}

MInt32 QvStreamMemGetSize(QvStreamRec *s) {
  return s->dataSize;
}

MInt32 QvStreamMemWrite(QvStreamRec *s, const MVoid *data, MInt32 count) {
  if (!data || count <= 0) return 0;
  const MByte *src = static_cast<const MByte *>(data);
  MInt32 left = count;
  while (left > 0) {
    const MInt32 room = s->blockLength - s->position;
    if (room <= 0) {
      if (!s->chunks) break;  // a caller block never grows
      QvMemChunk *cur = s->chunks->current;
      QvMemChunk *next = cur->next;
      if (!next) {
        // Positions are 32-bit: the chain stops growing before its total length would overflow.
        if (s->capacity > INT32_MAX - QV_STREAM_CHUNK_BYTES) break;
        next = NewChunk();
        if (!next) break;
        cur->next = next;
        s->capacity += QV_STREAM_CHUNK_BYTES;
      }
      EnterChunk(s, next, s->blockStart + cur->length, 0);
      continue;
    }
    const MInt32 n = room < left ? room : left;
    memcpy(static_cast<MByte *>(s->data) + s->position, src, static_cast<size_t>(n));
    s->position += n;
    src += n;
    left -= n;
  }
  const MInt32 at = QvStreamMemTell(s);
  if (at > s->dataSize) s->dataSize = at;
  return count - left;
}

MInt32 QvStreamMemRead(QvStreamRec *s, MVoid *buffer, MInt32 count) {
  if (!buffer || count <= 0) return 0;
  if (s->chunks) {
    // A chain holds valid data only up to the data size.
    const MInt32 avail = s->dataSize - QvStreamMemTell(s);
    if (avail <= 0) return 0;
    if (count > avail) count = avail;
  }
  MByte *dst = static_cast<MByte *>(buffer);
  MInt32 left = count;
  while (left > 0) {
    const MInt32 room = s->blockLength - s->position;
    if (room <= 0) {
      if (!s->chunks) break;
      QvMemChunk *cur = s->chunks->current;
      if (!cur->next) break;
      EnterChunk(s, cur->next, s->blockStart + cur->length, 0);
      continue;
    }
    const MInt32 n = room < left ? room : left;
    memcpy(dst, static_cast<const MByte *>(s->data) + s->position, static_cast<size_t>(n));
    s->position += n;
    dst += n;
    left -= n;
  }
  return count - left;
}

MVoid QvStreamMemSetPointer(QvStreamRec *s, MInt32 target) {
  if (target < 0) target = 0;
  if (target > s->dataSize) target = s->dataSize;
  if (!s->chunks) {
    s->position = target;
    return;
  }
  // A target equal to a chunk's length stays at the end of that chunk.
  QvMemChunk *c = s->chunks->first;
  MInt32 base = 0;
  MInt32 rest = target;
  while (rest > c->length && c->next) {
    rest -= c->length;
    base += c->length;
    c = c->next;
  }
  EnterChunk(s, c, base, rest);
}

MInt32 QvStreamMemSeek(QvStreamRec *s, MInt32 origin, MInt32 offset) {
  MInt64 target;
  switch (origin) {
    case MSTREAM_SEEK_BEGIN:
      target = offset;
      break;
    case MSTREAM_SEEK_END:
      target = static_cast<MInt64>(s->dataSize) + offset;
      break;
    case MSTREAM_SEEK_CUR:
      target = static_cast<MInt64>(QvStreamMemTell(s)) + offset;
      break;
    default:
      return 1;
  }
  if (target < 0) target = 0;
  if (target > s->dataSize) target = s->dataSize;
  QvStreamMemSetPointer(s, static_cast<MInt32>(target));
  return 0;
}

MInt32 QvStreamMemSetSize(QvStreamRec *s, MInt32 size) {
  if (size <= 0)
    s->dataSize = 0;
  else if (size < s->dataSize)
    s->dataSize = size;
  return s->dataSize;
}

MBool QvStreamMemClose(QvStreamRec *s) {
  if (s->chunks) {
    // The first chunk lives in the list header's block.
    QvMemChunk *c = s->chunks->first->next;
    while (c) {
      QvMemChunk *next = c->next;
      MMemFree(nullptr, c);
      c = next;
    }
    MMemFree(nullptr, s->chunks);
  }
  MMemFree(nullptr, s);
  return MTRUE;
}
