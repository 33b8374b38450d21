// Shared pieces of the EXIF module: JPEG segment walking over memory blocks and streams, TIFF
// reading with bounds checks, and the buffered stream.
#ifndef QVUI_CODECS_EXIF_EXIF_INTERNAL_H
#define QVUI_CODECS_EXIF_EXIF_INTERNAL_H

#include "codecs/common/codec_io.h"
#include "qvui/qvexif.h"
#include "qvui/qvstream.h"

// The longest payload a JPEG segment can carry with its length field.
#define ME_MAX_SEGMENT_LENGTH 65535

// ---------------------------------------------------------------------------------------------
// Buffered stream.

typedef struct _tag_MdBS {
  MStream stream;
  MMemContext ctx;
  MInt32 buffered;  // 1 buffered, 0 pass-through
  MInt32 mode;      // 1 read, 2 write
  MByte *buf;
  MInt32 capacity;
  MInt32 valid;
  MInt32 offset;  // stream offset of buf[0]
  MInt32 pos;     // position in buf
} MdBS;

MRESULT MdBSInit(MStream stream, MInt32 mode, MMemContext ctx, MInt32 size, MdBS **out);
MRESULT MdBSUninit(MdBS *bs);
MInt32 MdBSRead(MdBS *bs, MVoid *buffer, MInt32 count);
MInt32 MdBSReadBuf(MdBS *bs, MVoid *buffer, MInt32 count);
MInt32 MdBSPreRead(MdBS *bs, MInt32 count);
MInt32 MdBSWrite(MdBS *bs, const MVoid *data, MInt32 count);
MInt32 MdBSWriteBuf(MdBS *bs, const MVoid *data, MInt32 count);
MInt32 MdBSSeek(MdBS *bs, MInt32 origin, MInt32 offset);
MInt32 MdBSTell(MdBS *bs);
MInt32 MdBSGetSize(MdBS *bs);
MInt32 MdBSFlush(MdBS *bs);

// ---------------------------------------------------------------------------------------------
// Segments of a metadata block: marker FF xx, big-endian length (counting itself), payload.

struct MeSegment {
  MUInt32 at;      // offset of the marker in the block
  MByte marker;    // second marker byte
  MUInt32 length;  // the length field
  MUInt32 size;    // marker + length field + payload = length + 2
};

// Steps to the segment at *pos; false at the end of the block or for a malformed segment (a
// length below 2 or past the block), with *malformed telling which.
bool MeNextSegment(const MByte *block, MUInt32 size, MUInt32 *pos, MeSegment *seg, bool *malformed);
// True when an APP1 segment's payload begins with "Exif" and two zero bytes.
bool MeIsExifApp1(const MByte *block, const MeSegment &seg);
// The first APP1 Exif segment of a block; false when there is none or the block is malformed.
bool MeFindExifApp1(const MByte *block, MUInt32 size, MeSegment *seg);
// Cuts the first APP0 segment out of a block; returns the new size.
MInt32 MeRemoveApp0(MByte *block, MInt32 size);

// ---------------------------------------------------------------------------------------------
// TIFF data with bounds checks; all offsets are from the TIFF header.

struct MeTiff {
  MByte *p;
  MUInt32 len;
  bool le;
  bool Has(MUInt64 off, MUInt64 n) const { return off <= len && n <= len - off; }
  MUInt16 U16(MUInt32 off) const { return le ? QvLoadLE16(p + off) : QvLoadBE16(p + off); }
  MUInt32 U32(MUInt32 off) const { return le ? QvLoadLE32(p + off) : QvLoadBE32(p + off); }
  void Put16(MUInt32 off, MUInt32 v) const {
    le ? QvStoreLE16(p + off, v) : QvStoreBE16(p + off, v);
  }
  void Put32(MUInt32 off, MUInt32 v) const {
    le ? QvStoreLE32(p + off, v) : QvStoreBE32(p + off, v);
  }
};

// Sets up a TIFF view over an APP1 Exif segment of a block; false when the header is cut.
bool MeTiffFromApp1(MByte *block, const MeSegment &seg, MeTiff *t);
// Entry count of the IFD at off when the whole IFD (entries and next offset) lies inside.
bool MeIfdCount(const MeTiff &t, MUInt32 off, MUInt32 *count);
// Value offset of tag in the IFD at off (the offset of its 4-byte value field); false if absent.
bool MeIfdFind(const MeTiff &t, MUInt32 ifd, MUInt16 tag, MUInt32 *entry);
// Types an IFD pointer or another offset may be stored as: SHORT, LONG or IFD. A pointer tag of
// any other type is not followed.
static inline bool MeIsOffsetType(MUInt32 type) {
  return type == 3 || type == 4 || type == 13;
}
// The offset a pointer tag (EXIF, GPS, interoperability IFD) of the IFD at ifd holds; false when
// the tag is absent, of another type than MeIsOffsetType's, or has no value.
bool MeIfdPointer(const MeTiff &t, MUInt32 ifd, MUInt16 tag, MUInt32 *offset);

// ---------------------------------------------------------------------------------------------
// Stream helpers.

// Reads exactly n bytes; false when short.
static inline bool MeReadAll(MStream s, MVoid *buf, MInt32 n) {
  return n == 0 || MStreamRead(s, buf, n) == n;
}
static inline bool MeSeekTo(MStream s, MInt64 off) {
  return off >= 0 && off <= 0x7FFFFFFF && MStreamSeek(s, MSTREAM_SEEK_BEGIN, (MInt32)off) == 0;
}
// Markers that stand alone, without a length: TEM, RSTn, SOI, EOI.
static inline bool MeMarkerHasNoLength(MByte m) {
  return m == 0x01 || (m >= 0xD0 && m <= 0xD9);
}
// Reads the next marker at the stream position, skipping fill bytes; false when short or when
// the bytes there are not a marker.
bool MeReadMarker(MStream s, MByte *marker, bool *notMarker);

// The copy buffer of the file rewriting functions: 32768 bytes asked for, halved down to 1 byte
// when memory is short; null when none could be had.
MByte *MeAllocCopyBuffer(MInt32 *size);

#endif
