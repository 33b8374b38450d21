// 8-bit string operations under the platform's names, ASCII case mapping, number conversion and
// the small set of 16-bit (UCS-2) string operations.
//
// The 8-bit functions are thin layers over libc. A null pointer never reaches libc: it gives an
// empty or null result instead of a crash. Number conversion gives the same 32-bit results on
// every target (libc's long is 64 bits on the host and 32 bits on ARM).

#include "qvui/qvstring.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "qvui/qverror.h"

MDWord MSCsLen(const MChar *s) {
  return s ? static_cast<MDWord>(strlen(s)) : 0;
}

MChar *MSCsCpy(MChar *dst, const MChar *src) {
  if (!dst || !src) return dst;
  return strcpy(dst, src);
}

MChar *MSCsNCpy(MChar *dst, const MChar *src, MDWord n) {
  if (!dst || !src) return dst;
  return strncpy(dst, src, n);
}

MChar *MSCsCat(MChar *dst, const MChar *src) {
  if (!dst || !src) return dst;
  return strcat(dst, src);
}

// Null sorts before every string and equals only null.
static inline bool NullOrder(const void *a, const void *b, MInt32 *out) {
  if (a && b) return false;
  *out = (a == b) ? 0 : (a ? 1 : -1);
  return true;
}

MInt32 MSCsCmp(const MChar *a, const MChar *b) {
  MInt32 r;
  if (NullOrder(a, b, &r)) return r;
  return strcmp(a, b);
}

MInt32 MSCsNCmp(const MChar *a, const MChar *b, MDWord n) {
  MInt32 r;
  if (n == 0) return 0;
  if (NullOrder(a, b, &r)) return r;
  return strncmp(a, b, n);
}

MInt32 MSCsICmp(const MChar *a, const MChar *b) {
  MInt32 r;
  if (NullOrder(a, b, &r)) return r;
  return strcasecmp(a, b);
}

MInt32 MSCsNICmp(const MChar *a, const MChar *b, MDWord n) {
  MInt32 r;
  if (n == 0) return 0;
  if (NullOrder(a, b, &r)) return r;
  return strncasecmp(a, b, n);
}

MChar *MSCsChr(const MChar *s, MInt32 c) {
  return s ? const_cast<MChar *>(strchr(s, c)) : nullptr;
}

MChar *MSCsRChr(const MChar *s, MInt32 c) {
  return s ? const_cast<MChar *>(strrchr(s, c)) : nullptr;
}

MChar *MSCsStr(const MChar *s, const MChar *pattern) {
  if (!s || !pattern) return nullptr;
  return const_cast<MChar *>(strstr(s, pattern));
}

MDWord MSCsToUL(const MChar *s, MChar **end, MInt32 base) {
  if (!s) {
    if (end) *end = nullptr;
    return 0;
  }
  errno = 0;
  unsigned long v = strtoul(s, end, base);
#if ULONG_MAX > 0xFFFFFFFFul
  // Behave as a 32-bit strtoul: out-of-range magnitudes saturate, negated values wrap modulo 2^32.
  if (v > 0xFFFFFFFFul) {
    const MChar *p = s;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = (*p == '-');
    if (negative && errno != ERANGE && (0ul - v) <= 0xFFFFFFFFul) return static_cast<MDWord>(v);
    return 0xFFFFFFFFu;
  }
#endif
  return static_cast<MDWord>(v);
}

// strtol with the result saturated to 32 bits, as atol and atoi behave on a 32-bit target.
static MInt32 ParseLong32(const MChar *s) {
  if (!s) return 0;
  long v = strtol(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<MInt32>(v);
}

MLong MStol(const MChar *s) {
  return ParseLong32(s);
}

MInt32 MStoi(const MChar *s) {
  return ParseLong32(s);
}

MInt32 MSSprintf(MChar *buffer, const MChar *format, ...) {
  if (!buffer || !format) return -1;
  va_list ap;
  va_start(ap, format);
  int n = vsprintf(buffer, format, ap);
  va_end(ap);
  return n;
}

template <typename T>
static MRESULT MapCase(T *s, unsigned from, unsigned to) {
  if (!s) return MERR_INVALID_PARAM;
  for (; *s; ++s) {
    unsigned c = static_cast<unsigned>(*s);
    if (sizeof(T) == 1) c &= 0xFFu;
    if (c - from <= 25u) *s = static_cast<T>(c - from + to);
  }
  return MERR_NONE;
}

MRESULT MSCsMakeLower(MChar *s) {
  return MapCase(s, 'A', 'a');
}
MRESULT MSCsMakeUpper(MChar *s) {
  return MapCase(s, 'a', 'A');
}
MRESULT MWCsMakeLower(MWChar *s) {
  return MapCase(s, 'A', 'a');
}
MRESULT MWCsMakeUpper(MWChar *s) {
  return MapCase(s, 'a', 'A');
}

MDWord MWCsLen(const MWChar *s) {
  if (!s) return 0;
  const MWChar *p = s;
  while (*p) ++p;
  return static_cast<MDWord>(p - s);
}

MWChar *MWCsCpy(MWChar *dst, const MWChar *src) {
  if (!dst || !src) return nullptr;
  if (dst == src) return dst;
  MWChar *d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

MWChar *MWCsCat(MWChar *dst, const MWChar *src) {
  if (!dst || !src) return nullptr;
  MWChar *d = dst;
  while (*d) ++d;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

MWChar *MWCsStr(const MWChar *s, const MWChar *pattern) {
  if (!s || !pattern) return nullptr;
  if (!*pattern) return const_cast<MWChar *>(s);
  const MWChar first = *pattern;
  for (; *s; ++s) {
    if (*s != first) continue;
    const MWChar *a = s + 1;
    const MWChar *b = pattern + 1;
    while (*b && *a == *b) ++a, ++b;
    if (!*b) return const_cast<MWChar *>(s);
    // The rest of the string is shorter than the pattern: it cannot occur further on.
    if (!*a) return nullptr;
  }
  return nullptr;
}
