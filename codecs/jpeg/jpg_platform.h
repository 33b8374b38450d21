// The JPEG library's thin layer to the outside world: five stream operations that go to a
// caller's stream callback or to the platform streams, and an aligned allocator that goes to a
// caller's allocator pair (tracked in an 18-slot table) or to the heap. Shared by the decoder and
// the encoder.
#ifndef QVUI_CODECS_JPEG_JPG_PLATFORM_H
#define QVUI_CODECS_JPEG_JPG_PLATFORM_H

#include "qvui/qvjpeg.h"
#include "qvui/qvtypes.h"

// Number of blocks that can come from a caller's allocator at one time.
#define JPG_MEM_SLOTS 18

// Stream operation codes of JpgStreamCallback.
#define JPG_STREAM_READ 0
#define JPG_STREAM_WRITE 1
#define JPG_STREAM_FLUSH 2
#define JPG_STREAM_SEEK 3
#define JPG_STREAM_TELL 4

// A null stream makes every operation return 0 without doing anything.
MInt32 JpgStreamRead(MVoid *stream, MVoid *buffer, MInt32 count, JpgStreamCallback cb);
MInt32 JpgStreamWrite(MVoid *stream, const MVoid *data, MInt32 count, JpgStreamCallback cb);
// 0 on success.
MInt32 JpgStreamSeek(MVoid *stream, MInt32 origin, MInt32 offset, JpgStreamCallback cb);
MInt32 JpgStreamTell(MVoid *stream, JpgStreamCallback cb);
MInt32 JpgStreamFlush(MVoid *stream, JpgStreamCallback cb);

// Returns a 16-byte-aligned block of at least `size` bytes, or null. The slot table (18 words,
// may be null when no allocator is given) records the raw blocks of the caller's allocator.
MVoid *JpgMemAlloc(MDWord size, JpgAllocFn alloc, MVoid **slots, MVoid *user);
// Releases a block of JpgMemAlloc to the allocator that produced it; null is ignored.
MVoid JpgMemFree(MVoid *block, JpgFreeFn free, MVoid **slots, MVoid *user);
MVoid JpgMemCopy(MVoid *dst, const MVoid *src, MDWord length);
MVoid *JpgMemSet(MVoid *block, MByte value, MDWord length);

#endif
