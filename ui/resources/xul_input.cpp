// Buffered reading of a UI library file and its codings (see xul_input.h).
#include "ui/resources/xul_input.h"

#include <limits.h>

const XulStreamOps g_xulDefaultStreamOps = {MStreamRead, MStreamSeek, MStreamGetSize};

bool XulInputBind(XulInput *in, MStream stream, const XulStreamOps *ops, MByte *buffer) {
  in->stream = stream;
  in->ops = ops;
  in->buffer = buffer;
  in->pos = 0;
  in->valid = 0;
  in->end = 0;
  // Until a move succeeds, both Refill and XulInputLeft treat the input as ended, even though the
  // file size is already known.
  in->stuck = true;  // nothing is read before the first move
  const MInt32 size = ops->size(stream);
  in->size = size > 0 ? size : 0;
  return size >= 0;
}

// Drops whatever is still buffered, so callers refill when pos has reached valid. On failure end
// keeps the stream position, and XulInputTell then returns exactly that.
bool XulInputRefill(XulInput *in) {
  in->pos = 0;
  in->valid = 0;
  if (in->stuck) return false;
  const MInt32 got = in->ops->read(in->stream, in->buffer, (MInt32)XUL_READ_AHEAD_BYTES);
  if (got <= 0) return false;
  // The count is capped at the buffer size, since pos and valid index the buffer directly.
  in->valid = got > (MInt32)XUL_READ_AHEAD_BYTES ? XUL_READ_AHEAD_BYTES : (MDWord)got;
  in->end += in->valid;
  return true;
}

bool XulInputMove(XulInput *in, MInt64 offset) {
  // The buffer holds file offsets from end - valid up to, but not including, end. After a first
  // full fill (end 3072, valid 3072) offset 100 just sets pos to 100, while offset 3072 needs a
  // seek.
  if (!in->stuck && offset >= in->end - in->valid && offset < in->end) {
    in->pos = (MDWord)(offset - (in->end - in->valid));
    return true;
  }
  in->pos = 0;
  in->valid = 0;
  // Set before the checks so that each early return leaves the input at its end; cleared once the
  // seek has succeeded.
  in->stuck = true;
  if (offset < 0 || offset > INT32_MAX) return false;
  if (in->ops->seek(in->stream, MSTREAM_SEEK_BEGIN, (MInt32)offset) != 0) return false;
  in->stuck = false;
  // Must precede the refill, which adds the bytes it reads: a move to 7999 in an 8000-byte file
  // ends with end at 8000 and valid at 1.
  in->end = offset;
  return XulInputRefill(in);
}

void XulInputSkip(XulInput *in, MInt64 n) {
  if (n <= 0) return;
  const MDWord buffered = in->valid - in->pos;
  if (n <= (MInt64)buffered) {
    in->pos += (MDWord)n;
    return;
  }
  if (in->stuck) return;
  // The stream already stands at end, so the buffered bytes count towards the skip. With end and
  // valid at 3072 and pos at 3070, skipping 10 uses 2 buffered bytes and moves to 3080.
  const MInt64 target = in->end + (n - buffered);
  in->pos = in->valid;
  if (target >= in->size) {
    // Past the end: nothing more can be read, and no stream access is needed to know it.
    in->stuck = true;
    in->pos = 0;
    in->valid = 0;
    return;
  }
  XulInputMove(in, target);
}

bool XulInputDWord32(XulInput *in, MDWord *value) {
  MDWord v = 0;
  for (int i = 0; i < 4; ++i) {
    if (in->pos == in->valid && !XulInputRefill(in)) return false;
    v = (v << 8) | in->buffer[in->pos++];
  }
  *value = v;
  return true;
}

// Copies up to n bytes into dst; returns false when the file ends first.
static bool ReadBytes(XulInput *in, MByte *dst, MDWord n) {
  while (n > 0) {
    if (in->pos == in->valid && !XulInputRefill(in)) return false;
    MDWord take = in->valid - in->pos;
    if (take > n) take = n;
    memcpy(dst, in->buffer + in->pos, take);
    in->pos += take;
    dst += take;
    n -= take;
  }
  return true;
}

void XulInputString(XulInput *in, MChar *field, MDWord capacity) {
  MDWord n = 0;
  // A count with bit 31 set is negative here: the field stays empty and nothing is skipped after
  // the count.
  if (!XulInputVar(in, &n) || (MInt32)n <= 0) return;
  const MDWord keep = n < capacity ? n : capacity - 1;
  if (!ReadBytes(in, (MByte *)field, keep)) {
    // The failed read may have stored part of the string already; clearing it restores the zero
    // field.
    memset(field, 0, keep);
    return;
  }
  XulInputSkip(in, (MInt64)(n - keep));
}

void XulInputDecimal(XulInput *in, MFloat *value) {
  MDWord n = 0;
  if (!XulInputVar(in, &n)) return;
  if ((MInt32)n <= 0) {
    *value = 0.0f;
    return;
  }
  MByte staged[XUL_DECIMAL_STAGE_BYTES];
  const MDWord keep = n < XUL_DECIMAL_STAGE_BYTES ? n : XUL_DECIMAL_STAGE_BYTES;
  if (!ReadBytes(in, staged, keep)) return;
  XulInputSkip(in, (MInt64)(n - keep));
  *value = XulDecimalToFloat(staged, n);
}

MFloat XulDecimalToFloat(const MByte *staged, MDWord n) {
  if (n < 2) return 0.0f;
  // The last byte is the terminator; only staged bytes are examined.
  MDWord examine = n - 1;
  // For n = 300, 299 bytes precede the terminator but only 256 were staged, so 256 are examined.
  if (examine > XUL_DECIMAL_STAGE_BYTES) examine = XUL_DECIMAL_STAGE_BYTES;
  MFloat value = 0.0f;
  MFloat divisor = 1.0f;
  bool fraction = false;
  bool negative = false;
  for (MDWord i = 0; i < examine; ++i) {
    const MByte c = staged[i];
    if (c >= '0' && c <= '9') {
      if (fraction) {
        divisor *= 10.0f;
        // "0.25" adds 2 / 10, then 5 / 100. A further '.' changes nothing.
        value = value + (MFloat)(c - '0') / divisor;
      } else {
        value = value * 10.0f + (MFloat)c - 48.0f;
      }
    } else if (c == '.') {
      fraction = true;
    } else if (c == '-') {
      negative = true;
    } else {
      return 0.0f;
    }
  }
  return negative ? -value : value;
}
