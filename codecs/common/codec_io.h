// Byte-order loaders and the stream result codes shared by the BMP, PNG and EXIF codecs.
#ifndef QVUI_CODECS_COMMON_CODEC_IO_H
#define QVUI_CODECS_COMMON_CODEC_IO_H

#include "qvui/qvtypes.h"

// Stream failures reported by the codec cores.
#define QV_CODEC_ERR_SEEK 4101u
#define QV_CODEC_ERR_READ 4102u
#define QV_CODEC_ERR_WRITE 4103u

// Each loader and store works byte by byte, so p needs no alignment and the host's byte order does
// not matter. The bytes 34 12 load as 0x1234 here and as 0x3412 in QvLoadBE16.
static inline MUInt16 QvLoadLE16(const MByte *p) {
  return (MUInt16)(p[0] | (p[1] << 8));
}
static inline MUInt32 QvLoadLE32(const MByte *p) {
  // The casts come before the shifts because a byte promotes to signed int, where 0x80 << 24 would
  // not fit.
  return (MUInt32)p[0] | ((MUInt32)p[1] << 8) | ((MUInt32)p[2] << 16) | ((MUInt32)p[3] << 24);
}
static inline MUInt16 QvLoadBE16(const MByte *p) {
  return (MUInt16)((p[0] << 8) | p[1]);
}
static inline MUInt32 QvLoadBE32(const MByte *p) {
  return ((MUInt32)p[0] << 24) | ((MUInt32)p[1] << 16) | ((MUInt32)p[2] << 8) | (MUInt32)p[3];
}
// Only the low 16 bits of v are stored: 0x12345 writes 45 23.
static inline void QvStoreLE16(MByte *p, MUInt32 v) {
  p[0] = (MByte)v;
  p[1] = (MByte)(v >> 8);
}
static inline void QvStoreLE32(MByte *p, MUInt32 v) {
  p[0] = (MByte)v;
  p[1] = (MByte)(v >> 8);
  p[2] = (MByte)(v >> 16);
  p[3] = (MByte)(v >> 24);
}
static inline void QvStoreBE16(MByte *p, MUInt32 v) {
  p[0] = (MByte)(v >> 8);
  p[1] = (MByte)v;
}
static inline void QvStoreBE32(MByte *p, MUInt32 v) {
  p[0] = (MByte)(v >> 24);
  p[1] = (MByte)(v >> 16);
  p[2] = (MByte)(v >> 8);
  p[3] = (MByte)v;
}

#endif
