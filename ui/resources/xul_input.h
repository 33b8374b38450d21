// Buffered reading of a UI library file: a 3,072-byte read-ahead over the stream, the file's
// integer and string codings, and moves to absolute offsets that cost no stream access when the
// byte is already buffered.
//
// Two kinds of reads: the table reads (DWord32, VLUIMSBF8) report the end of the file, while the
// field reads inside records never fail: a field that meets the end of the file keeps the value it
// had (records are zero-filled before parsing), and the next field meets the end again. A move
// that the stream refuses (an offset past 2^31 - 1, a failed seek) leaves the input at the end of
// the file until the next move.
//
// The input reaches the stream through a table of three operations, so that tests can count the
// stream accesses.
//
// Internal to ui/resources.
#ifndef QVUI_UI_RESOURCES_XUL_INPUT_H
#define QVUI_UI_RESOURCES_XUL_INPUT_H

#include <string.h>

#include "qvui/qvstream.h"
#include "qvui/qvtypes.h"
#include "ui/resources/xul_format.h"

// The stream operations the input uses; by default MStreamRead, MStreamSeek and MStreamGetSize.
typedef struct _tag_XulStreamOps {
  MInt32 (*read)(MStream stream, MVoid *buffer, MInt32 count);
  MInt32 (*seek)(MStream stream, MInt32 origin, MInt32 offset);
  MInt32 (*size)(MStream stream);
} XulStreamOps;

extern const XulStreamOps g_xulDefaultStreamOps;

typedef struct _tag_XulInput {
  MStream stream;
  const XulStreamOps *ops;
  MByte *buffer;  // XUL_READ_AHEAD_BYTES
  MDWord pos;     // next unread byte in the buffer
  MDWord valid;   // bytes in the buffer
  MInt64 end;     // file offset just past the buffered bytes (the stream's position)
  MInt64 size;    // bytes in the file
  bool stuck;     // a move failed: the end of the file until the next move
} XulInput;

// Binds a stream and an empty buffer of XUL_READ_AHEAD_BYTES; the file size is asked once.
// False when the stream cannot report its size.
bool XulInputBind(XulInput *in, MStream stream, const XulStreamOps *ops, MByte *buffer);

// Refills the empty buffer from the stream; false at the end of the file.
bool XulInputRefill(XulInput *in);

// Moves to an absolute file offset; false when no byte can be read there.
bool XulInputMove(XulInput *in, MInt64 offset);

// Skips n bytes (beyond the buffer by moving the stream).
void XulInputSkip(XulInput *in, MInt64 n);

// The absolute offset of the next byte, and the bytes left after it.
static inline MInt64 XulInputTell(const XulInput *in) {
  return in->end - in->valid + in->pos;
}
static inline MInt64 XulInputLeft(const XulInput *in) {
  if (in->stuck) return 0;
  const MInt64 left = in->size - XulInputTell(in);
  return left > 0 ? left : 0;
}

// One VLUIMSBF8; false at the end of the file (the value is then left unchanged).
static inline bool XulInputVar(XulInput *in, MDWord *value) {
  MDWord v = 0;
  MDWord pos = in->pos;
  for (;;) {
    if (pos == in->valid) {
      in->pos = pos;
      if (!XulInputRefill(in)) return false;
      pos = 0;
    }
    const MByte b = in->buffer[pos++];
    v = (v << 7) | (b & 0x7Fu);
    if (!(b & 0x80u)) break;
  }
  in->pos = pos;
  *value = v;
  return true;
}

// A record field: one VLUIMSBF8, left unchanged at the end of the file.
static inline void XulInputField(XulInput *in, MDWord *field) {
  (void)XulInputVar(in, field);
}
static inline void XulInputFieldSigned(XulInput *in, MInt32 *field) {
  MDWord v;
  if (XulInputVar(in, &v)) *field = (MInt32)v;
}

// One DWord32 (big-endian); false at the end of the file.
bool XulInputDWord32(XulInput *in, MDWord *value);

// A string into a zero-filled field of `capacity` bytes: the first capacity - 1 bytes are kept and
// all are consumed. At the end of the file the field is left zero.
void XulInputString(XulInput *in, MChar *field, MDWord capacity);

// A decimal string (see XulDecimalToFloat); left unchanged at the end of the file.
void XulInputDecimal(XulInput *in, MFloat *value);

#endif
