// The stream record shared by the generic stream functions (qvstream.cpp) and the memory
// stream operations (qvmemstream.cpp). Internal: hosts only ever see the MStream handle.
#ifndef QVUI_PLATFORM_QVSTREAM_INTERNAL_H
#define QVUI_PLATFORM_QVSTREAM_INTERNAL_H

#include "qvui/qvstream.h"

#define QV_STREAM_TYPE_FILE 1
#define QV_STREAM_TYPE_MEMORY 2

// Flags word of a memory stream that owns a chain of chunks.
#define QV_STREAM_FLAG_CHAIN 0x1001u

// Every chunk after the first has this many bytes.
#define QV_STREAM_CHUNK_BYTES 16384

// A chunk of a memory stream that owns its storage; its data follows the header.
struct QvMemChunk {
  MInt32 length;
  QvMemChunk *next;
};

// Allocated together with the first chunk, which follows it.
struct QvMemChunkList {
  QvMemChunk *first;
  QvMemChunk *current;
};

struct QvStreamRec {
  MVoid *data;             // FILE * of a file stream; data of the current block of a memory stream
  MInt32 type;             // QV_STREAM_TYPE_*
  MInt32 blockLength;      // bytes in the current chunk, or the whole caller block
  MInt32 position;         // inside the current block
  MDWord flags;            // QV_STREAM_FLAG_CHAIN for a chunk chain, else 0
  QvMemChunkList *chunks;  // null over a caller block
  MInt32 dataSize;         // valid bytes
  MInt32 capacity;         // bytes allocated or given so far
  // Offset from the start of the current chunk's first byte, so that the position from the
  // start is found without walking the chain (0 over a caller block).
  MInt32 blockStart;
};

static inline MByte *QvMemChunkData(QvMemChunk *chunk) {
  return reinterpret_cast<MByte *>(chunk + 1);
}

// Memory stream operations behind the generic functions for type QV_STREAM_TYPE_MEMORY.
// A negative size is refused (null); a null block opens a chain.
QvStreamRec *QvStreamMemOpen(MVoid *block, MInt32 size);
MInt32 QvStreamMemRead(QvStreamRec *s, MVoid *buffer, MInt32 count);
MInt32 QvStreamMemWrite(QvStreamRec *s, const MVoid *data, MInt32 count);
MInt32 QvStreamMemSeek(QvStreamRec *s, MInt32 origin, MInt32 offset);
MInt32 QvStreamMemTell(QvStreamRec *s);
// Moves to an absolute position, clamped to 0 .. data size.
MVoid QvStreamMemSetPointer(QvStreamRec *s, MInt32 target);
MInt32 QvStreamMemGetSize(QvStreamRec *s);
MInt32 QvStreamMemSetSize(QvStreamRec *s, MInt32 size);
MBool QvStreamMemClose(QvStreamRec *s);

#endif
