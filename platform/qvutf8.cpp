// Conversion between 16-bit UCS-2 units and UTF-8 of one to three bytes per unit, and the
// byte-to-unit copies.
//
// Every unit maps to exactly one sequence (surrogates are encoded one by one), so no sequence
// needs four bytes. Decoding never reads past the terminating 0 (terminated forms) or past the
// given length (counted forms): a sequence cut short ends the conversion.

#include "qvui/qvstring.h"

#include <limits.h>

static inline MInt32 Utf8Length(MDWord u) {
  return u < 0x80u ? 1 : (u < 0x800u ? 2 : 3);
}

// Writes the sequence of u (of length len) at d.
static inline void Utf8Put(MByte *d, MDWord u, MInt32 len) {
  if (len == 1) {
    d[0] = static_cast<MByte>(u);
  } else if (len == 2) {
    d[0] = static_cast<MByte>(0xC0u | (u >> 6));
    d[1] = static_cast<MByte>(0x80u | (u & 0x3Fu));
  } else {
    d[0] = static_cast<MByte>(0xE0u | (u >> 12));
    d[1] = static_cast<MByte>(0x80u | ((u >> 6) & 0x3Fu));
    d[2] = static_cast<MByte>(0x80u | (u & 0x3Fu));
  }
}

MInt32 MUnicodeToUTF8(const MWChar *src, MChar *dst, MInt32 dstBytes) {
  if (!src) return 0;
  if (!dst) {
    // Measuring: the bytes needed without the terminator.
    MUInt64 total = 0;
    for (const MWChar *s = src; *s; ++s) total += static_cast<MUInt64>(Utf8Length(*s));
    return total > static_cast<MUInt64>(INT32_MAX) ? 0 : static_cast<MInt32>(total);
  }
  if (dstBytes <= 0) return 0;
  MByte *d = reinterpret_cast<MByte *>(dst);
  MInt32 total = 0;
  for (const MWChar *s = src; *s; ++s) {
    const MDWord u = *s;
    const MInt32 len = Utf8Length(u);
    // The terminator must fit after the sequence. On failure the output written so far stays,
    // and it is terminated so that the caller never sees an unterminated buffer.
    if (len >= dstBytes - total) {
      d[total] = 0;
      return 0;
    }
    Utf8Put(d + total, u, len);
    total += len;
  }
  d[total] = 0;
  return total;
}

MInt32 MUTF8ToUnicode(const MChar *src, MWChar *dst, MInt32 dstUnits) {
  if (!src) return 0;
  if (dst && dstUnits <= 0) return 0;
  const MByte *s = reinterpret_cast<const MByte *>(src);
  MInt32 count = 0;
  for (;;) {
    const MDWord b = *s;
    if (b == 0) break;
    MDWord u;
    if (b < 0x80u) {
      u = b;
      s += 1;
    } else if ((b & 0xE0u) == 0xC0u) {
      const MDWord c1 = s[1];
      if (c1 == 0) break;  // cut short by the terminator
      u = ((b & 0x1Fu) << 6) | (c1 & 0x3Fu);
      s += 2;
    } else if ((b & 0xF0u) == 0xE0u) {
      const MDWord c1 = s[1];
      if (c1 == 0) break;
      const MDWord c2 = s[2];
      if (c2 == 0) break;
      u = ((b & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      s += 3;
    } else {
      // A continuation byte or 0xF0..0xFF cannot start a sequence.
      if (dst) dst[count] = 0;
      return -1;
    }
    if (dst) {
      // The unit and the terminator after it must fit.
      if (count + 1 >= dstUnits) {
        dst[count] = 0;
        return 0;
      }
      dst[count] = static_cast<MWChar>(u);
    } else if (count == INT32_MAX) {
      return 0;
    }
    ++count;
  }
  if (dst) dst[count] = 0;
  return count;
}

MInt32 MMultiByteToWideChar(MDWord codePage, const MChar *src, MInt32 srcBytes, MWChar *dst,
                            MInt32 dstUnits) {
  (void)codePage;
  if (!src || !dst || srcBytes <= 0 || dstUnits <= 0) return 0;
  const MByte *s = reinterpret_cast<const MByte *>(src);
  const MByte *end = s + srcBytes;
  MInt32 count = 0;
  while (s < end && count < dstUnits) {
    const MDWord b = *s;
    MDWord u;
    if (b < 0x80u) {
      u = b;
      s += 1;
    } else if (b & 0x20u) {
      if (end - s < 3) break;  // cut short by the end of the source
      u = ((b & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
      s += 3;
    } else {
      if (end - s < 2) break;
      u = ((b & 0x1Fu) << 6) | (s[1] & 0x3Fu);
      s += 2;
    }
    dst[count++] = static_cast<MWChar>(u);
  }
  return count;
}

MInt32 MWideCharToMultiByte(MDWord codePage, const MWChar *src, MInt32 srcUnits, MChar *dst,
                            MInt32 dstBytes) {
  (void)codePage;
  if (!src || !dst || srcUnits <= 0 || dstBytes <= 0) return 0;
  MByte *d = reinterpret_cast<MByte *>(dst);
  MInt32 total = 0;
  for (MInt32 i = 0; i < srcUnits; ++i) {
    const MDWord u = src[i];
    if (u == 0) {
      // The unit 0 is written as two bytes so that the output holds no 0 byte before its end.
      if (2 >= dstBytes - total) break;
      d[total] = 0xC0;
      d[total + 1] = 0x80;
      total += 2;
      continue;
    }
    const MInt32 len = Utf8Length(u);
    if (len >= dstBytes - total) break;
    Utf8Put(d + total, u, len);
    total += len;
  }
  d[total] = 0;
  return total;
}

MInt32 MCharToWChar(const MChar *src, MWChar *dst, MInt32 dstUnits) {
  if (!src || !dst || dstUnits < 0) return 0;
  if (dstUnits == 0) return 1;
  const MByte *s = reinterpret_cast<const MByte *>(src);
  MInt32 n = 0;
  while (n < dstUnits - 1 && s[n]) {
    dst[n] = s[n];
    ++n;
  }
  dst[n] = 0;
  return n + 1;
}

MInt32 MWCharToChar(const MWChar *src, MChar *dst, MInt32 dstBytes) {
  if (!src || !dst || dstBytes < 0) return 0;
  if (dstBytes == 0) return 1;
  MInt32 n = 0;
  while (n < dstBytes - 1 && src[n]) {
    dst[n] = static_cast<MChar>(src[n] & 0xFFu);
    ++n;
  }
  dst[n] = 0;
  return n + 1;
}
