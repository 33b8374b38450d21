// Bounded copies, appends and formatting into fixed buffers.

#include "platform/qv_strutil.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "qvui/qverror.h"

MRESULT QvStrLCpy(MChar *dst, MDWord size, const MChar *src) {
  if (!dst || !src) return MERR_INVALID_PARAM;
  if (size == 0) return MERR_BUFFER_OVERFLOW;
  const size_t len = strlen(src);
  if (len < size) {
    memcpy(dst, src, len + 1);
    return MERR_NONE;
  }
  memcpy(dst, src, size - 1);
  dst[size - 1] = 0;
  return MERR_BUFFER_OVERFLOW;
}

MRESULT QvStrLCat(MChar *dst, MDWord size, const MChar *src) {
  if (!dst || !src) return MERR_INVALID_PARAM;
  // The existing text must be terminated inside the buffer; otherwise nothing is appended.
  const MChar *z = static_cast<const MChar *>(memchr(dst, 0, size));
  if (!z) return MERR_BUFFER_OVERFLOW;
  const MDWord used = static_cast<MDWord>(z - dst);
  return QvStrLCpy(dst + used, size - used, src);
}

MInt32 QvSNPrintf(MChar *dst, MDWord size, const MChar *format, ...) {
  if (!dst || size == 0) return -1;
  if (!format) {
    dst[0] = 0;
    return -1;
  }
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(dst, size, format, ap);
  va_end(ap);
  if (n < 0) {
    dst[0] = 0;
    return -1;
  }
  if (static_cast<MDWord>(n) >= size) return -1;  // cut; vsnprintf terminated it
  return n;
}
