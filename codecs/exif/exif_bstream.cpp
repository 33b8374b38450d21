// Buffered stream over the platform stream, used by the EXIF module for small scans.
#include <string.h>

#include "codecs/exif/exif_internal.h"
#include "qvui/qvmem.h"

// Puts one block of memory between the caller and the platform stream, for reading (mode 1) or
// writing (mode 2). offset is the stream position of the first buffered byte, pos the cursor in
// the buffer and valid the end of its data, so the logical position is offset + pos. MdBSPreRead
// refills the buffer for reads; written bytes gather before pos until WritePending sends them. If
// the buffer cannot be allocated, a bare object passes calls straight to the stream. The caller
// still owns the stream after MdBSUninit.
MRESULT MdBSInit(MStream stream, MInt32 mode, MMemContext ctx, MInt32 size, MdBS **out) {
  if (!out) return 2;
  *out = nullptr;
  if ((mode != 1 && mode != 2) || size <= 0 || size > 0x40000000) return 2;
  // Rounds up to a multiple of 64: 1000 gives 1024, while 100 gives 128 and is then raised to 512.
  // The size limit above keeps the addition from overflowing.
  MInt32 cap = (size + 63) / 64 * 64;
  if (cap < 512) cap = 512;
  MdBS *bs = (MdBS *)MMemAlloc(ctx, (MDWord)(sizeof(MdBS) + (MDWord)cap));
  if (bs) {
    memset(bs, 0, sizeof(MdBS));
    bs->buffered = 1;
    // The buffer follows the structure in the same allocation, so a single free releases both.
    bs->buf = (MByte *)(bs + 1);
    bs->capacity = cap;
    const MInt32 here = MStreamTell(stream);
    bs->offset = here > 0 ? here : 0;
  } else {
    bs = (MdBS *)MMemAlloc(ctx, sizeof(MdBS));
    if (!bs) return 4;
    // Zeroing leaves buffered at 0, which is what selects the direct path in the other calls.
    memset(bs, 0, sizeof(MdBS));
  }
  bs->stream = stream;
  bs->ctx = ctx;
  bs->mode = mode;
  *out = bs;
  return 0;
}

// Writes the bytes before the position; true when there were none or all were written.
static bool WritePending(MdBS *bs) {
  if (!bs->buffered || bs->mode != 2 || bs->pos == 0) return true;
  const MInt32 n = bs->pos;
  const MInt32 put = MStreamWrite(bs->stream, bs->buf, n);
  // Nothing was written, so the pending bytes stay in place and a later call can send them again.
  if (put <= 0) return false;
  bs->offset += put;
  bs->pos = 0;
  bs->valid = 0;
  return put == n;
}

MRESULT MdBSUninit(MdBS *bs) {
  if (!bs) return 0;
  // The result is kept because the object is freed even when this last write fails.
  const bool ok = WritePending(bs);
  MMemFree(bs->ctx, bs);
  return ok ? 0 : QV_CODEC_ERR_WRITE;
}

// A result of 1 does not promise count bytes: at the end of the stream fewer may arrive, so
// callers must look at valid - pos.
MInt32 MdBSPreRead(MdBS *bs, MInt32 count) {
  if (!bs || !bs->buffered) return 0;
  if (bs->valid - bs->pos >= count) return 1;
  if (bs->capacity < count) return 0;
  // With capacity 512, valid 512 and pos 500, a request for 128 moves 12 unread bytes to the
  // front, advances offset by 500 and reads on behind them.
  if (bs->capacity - bs->valid < count) {  // make room: drop the bytes already consumed
    const MInt32 unread = bs->valid - bs->pos;
    memmove(bs->buf, bs->buf + bs->pos, (size_t)unread);
    bs->offset += bs->pos;
    bs->pos = 0;
    bs->valid = unread;
  }
  if (MStreamSeek(bs->stream, MSTREAM_SEEK_BEGIN, bs->offset + bs->valid) != 0) return 0;
  MInt32 want = bs->capacity - bs->valid;
  if (want > count) want = count;
  const MInt32 got = MStreamRead(bs->stream, bs->buf + bs->valid, want);
  if (got > 0) bs->valid += got;
  return 1;
}

MInt32 MdBSReadBuf(MdBS *bs, MVoid *buffer, MInt32 count) {
  if (!bs || !buffer || count < 0) return -1;
  MdBSPreRead(bs, count > 128 ? count : 128);
  MInt32 have = bs->valid - bs->pos;
  if (have > count) have = count;
  if (have > 0) memcpy(buffer, bs->buf + bs->pos, (size_t)have);
  bs->pos += have;
  return have;
}

MInt32 MdBSRead(MdBS *bs, MVoid *buffer, MInt32 count) {
  if (!bs || !buffer) return -1;
  if (!bs->buffered || bs->mode != 1) return MStreamRead(bs->stream, buffer, count);
  if (bs->capacity >= count) return MdBSReadBuf(bs, buffer, count);
  // The request exceeds the buffer, so unread buffered bytes are fetched again from the stream.
  // With offset 1000 and pos 20, reading 600 bytes starts at 1020 and leaves offset at 1620 with
  // an empty buffer.
  const MInt32 logical = bs->offset + bs->pos;
  if (MStreamSeek(bs->stream, MSTREAM_SEEK_BEGIN, logical) != 0) return -1;
  const MInt32 got = MStreamRead(bs->stream, buffer, count);
  bs->offset = logical + (got > 0 ? got : 0);
  bs->pos = 0;
  bs->valid = 0;
  return got;
}

MInt32 MdBSWriteBuf(MdBS *bs, const MVoid *data, MInt32 count) {
  if (!bs || !data || count < 0) return 0;
  if (bs->capacity - bs->pos >= count) {
    memcpy(bs->buf + bs->pos, data, (size_t)count);
    bs->pos += count;
    if (bs->valid < bs->pos) bs->valid = bs->pos;
    return 1;
  }
  // Older bytes must go out before the new ones are buffered or written directly, or their order
  // would change.
  if (!WritePending(bs)) return 0;
  if (bs->capacity >= count) {
    memcpy(bs->buf, data, (size_t)count);
    bs->pos = bs->valid = count;
    return 1;
  }
  const MInt32 put = MStreamWrite(bs->stream, data, count);
  if (put <= 0) return 0;
  bs->offset += put;
  return put == count ? 1 : 0;
}

MInt32 MdBSWrite(MdBS *bs, const MVoid *data, MInt32 count) {
  if (!bs) return 0;
  if (!bs->buffered) return MStreamWrite(bs->stream, data, count);
  if (bs->mode == 2) return MdBSWriteBuf(bs, data, count);
  return 0;
}

MInt32 MdBSSeek(MdBS *bs, MInt32 origin, MInt32 offset) {
  if (!bs) return -1;
  if (!bs->buffered) return MStreamSeek(bs->stream, origin, offset);
  // Pending bytes belong at the old position, so they are written before the stream moves. This
  // shifts pos into offset and leaves their sum, used for a relative seek, unchanged.
  if (bs->mode == 2 && !WritePending(bs)) return -1;
  MInt64 target;
  if (origin == MSTREAM_SEEK_BEGIN)
    target = offset;
  else if (origin == MSTREAM_SEEK_CUR)
    target = (MInt64)bs->offset + bs->pos + offset;
  else
    return -1;
  if (target < 0 || target > 0x7FFFFFFF) return -1;
  // A target inside the buffer moves only the cursor: with offset 1000 and valid 128, 1050 sets
  // pos to 50, while 1128 needs a real seek. The stream may stay elsewhere, as MdBSPreRead seeks
  // before it reads.
  if (target >= bs->offset && target < (MInt64)bs->offset + bs->valid) {
    bs->pos = (MInt32)(target - bs->offset);
    return 0;
  }
  if (MStreamSeek(bs->stream, MSTREAM_SEEK_BEGIN, (MInt32)target) != 0) return -1;
  bs->offset = (MInt32)target;
  bs->pos = 0;
  bs->valid = 0;
  return 0;
}

MInt32 MdBSTell(MdBS *bs) {
  if (!bs) return -1;
  if (!bs->buffered) return MStreamTell(bs->stream);
  if (bs->mode != 1 && bs->mode != 2) return -1;
  return bs->offset + bs->pos;
}

MInt32 MdBSGetSize(MdBS *bs) {
  if (!bs) return -1;
  // Pending bytes are sent first so that the size can include them.
  WritePending(bs);
  return MStreamGetSize(bs->stream);
}

MInt32 MdBSFlush(MdBS *bs) {
  if (!bs) return 0;
  // A buffered reader has nothing to flush and reports 0, the same value as a failure.
  if (bs->buffered && bs->mode == 1) return 0;
  if (!WritePending(bs)) return 0;
  return MStreamFlush(bs->stream) ? 1 : 0;
}
