// The bit writer and the baseline Huffman block coder. Headers pass through the same writer as
// raw bytes; entropy-coded bytes get a 0x00 after every 0xFF.
#include "codecs/jpegenc/jpgenc.h"

#include <cstring>

#include "qvui/qvmem.h"

#if defined(__GNUC__)
#define JPGENC_INLINE inline __attribute__((always_inline))
#else
#define JPGENC_INLINE inline
#endif

namespace {

inline MInt32 BitCount(MUInt32 v) {
#if defined(__GNUC__)
  return v ? 32 - __builtin_clz(v) : 0;
#else
  MInt32 n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
#endif
}

// Number of trailing zero bits of a non-zero value.
inline MInt32 TrailingZeros64(MUInt64 v) {
#if defined(__GNUC__)
  return __builtin_ctzll(v);
#else
  MInt32 n = 0;
  while (!(v & 1)) {
    v >>= 1;
    ++n;
  }
  return n;
#endif
}

// Bits of a non-zero magnitude.
inline MInt32 SizeOf(MUInt32 v) {
#if defined(__GNUC__)
  return (31 ^ __builtin_clz(v)) + 1;
#else
  return BitCount(v);
#endif
}

// Accumulates bits (right-aligned) and writes whole bytes with stuffing.
struct BitSink {
  MUInt64 acc;
  MInt32 n;  // bits in acc
  MByte *out;

  inline void Drain32() {
    // n >= 32: write the top 32 bits.
    const MUInt32 word = MUInt32(acc >> (n - 32));
    n -= 32;
    // A byte of 0xFF needs a stuffing byte; most words have none.
    const MUInt32 inv = ~word;
    if (((inv - 0x01010101u) & ~inv & 0x80808080u) == 0) {
      out[0] = MByte(word >> 24);
      out[1] = MByte(word >> 16);
      out[2] = MByte(word >> 8);
      out[3] = MByte(word);
      out += 4;
    } else {
      for (MInt32 sh = 24; sh >= 0; sh -= 8) {
        const MByte b = MByte(word >> sh);
        *out++ = b;
        if (b == 0xFF) *out++ = 0;
      }
    }
  }
  inline void Put(MUInt32 bits, MInt32 len) {
    acc = (acc << len) | bits;
    n += len;
    if (n >= 32) Drain32();
  }
  inline void DrainBytes() {
    while (n >= 8) {
      const MByte b = MByte(acc >> (n - 8));
      n -= 8;
      *out++ = b;
      if (b == 0xFF) *out++ = 0;
    }
  }
};

// The non-zero AC coefficients of a block in natural order as bits of the zig-zag mask that
// EncodeBlock walks (zig-zag index k at bit k): per row of eight coefficients, the eight
// "non-zero" flags index a table of that row's mask bits.
struct RowMasks {
  MUInt64 bits[8][256];
};

const RowMasks &ZigZagMasks() {
  static const RowMasks m = [] {
    RowMasks t{};
    MInt32 zz[64];
    for (MInt32 k = 0; k < 64; ++k) zz[jpg_natural_order[k]] = k;
    for (MInt32 r = 0; r < 8; ++r)
      for (MInt32 f = 0; f < 256; ++f) {
        MUInt64 b = 0;
        for (MInt32 c = 0; c < 8; ++c) {
          const MInt32 k = zz[r * 8 + c];
          if ((f >> c) & 1 && k > 0) b |= MUInt64(1) << k;
        }
        t.bits[r][f] = b;
      }
    return t;
  }();
  return m;
}

inline bool HostLittleEndian() {
  const MUInt16 one = 1;
  MByte b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

// The zig-zag mask of the block's non-zero AC coefficients 1 to se. The flags are found for the
// whole block at once as bytes of 0 or 1 (a loop the compiler vectorizes); one multiply gathers
// the eight flags of a row into the bits of one byte (byte c of the word to bit c: the partial
// products land on distinct bits, so nothing carries into the top byte).
inline MUInt64 AcMask(const MInt16 *block, MInt32 se, const MByte *natural) {
  MUInt64 mask = 0;
  if (natural == jpg_natural_order && HostLittleEndian()) {
    const RowMasks &t = ZigZagMasks();
    MByte nz[64];
    for (MInt32 k = 0; k < 64; ++k) nz[k] = MByte(block[k] != 0);
    for (MInt32 r = 0; r < 8; ++r) {
      MUInt64 f;
      std::memcpy(&f, nz + r * 8, 8);
      mask |= t.bits[r][(f * 0x0102040810204080ull) >> 56];
    }
  } else {
    for (MInt32 k = 1; k <= se; ++k) mask |= MUInt64(block[natural[k]] != 0) << k;
  }
  if (se < 63) mask &= (MUInt64(2) << se) - 1;
  return mask;
}

// Codes one block starting at out, whose first byte holds bitsUsed pending bits. Returns 0 or
// 0x8004; on success *end is the byte that holds the remaining pending bits and *bits their count.
JPGENC_INLINE JpgResult EncodeBlock(MByte *out, MInt32 bitsUsed, const MInt16 *block,
                                    JpgEncComponent *comp, const JpgHuffCode *dc,
                                    const JpgHuffCode *ac, MInt32 se, const MByte *natural,
                                    MByte **end, MInt32 *bits, MInt32 *newDc, MInt32 *lastIndex) {
  BitSink s;
  s.out = out;
  s.n = bitsUsed;
  s.acc = bitsUsed ? MUInt64(out[0] >> (8 - bitsUsed)) : 0;

  const MInt32 dcVal = block[0];
  const MInt32 diff = dcVal - comp->lastDc;
  const MInt32 dsign = diff >> 31;  // 0 or -1
  MInt32 size = BitCount(MUInt32((diff ^ dsign) - dsign));
  if (size > 11) return JPG_ERR_RANGE;
  if (!dc[size].length) return JPG_ERR_RANGE;
  // The code, then diff (or diff - 1 when negative) in size bits, as for the AC values below.
  s.Put((MUInt32(dc[size].code - dsign) << size) + MUInt32(diff + dsign), dc[size].length + size);

  // Non-zero AC coefficients as bits, zig-zag index k at bit k, then visited in order.
  MUInt64 mask = AcMask(block, se, natural);
  MInt32 prev = 0;  // zig-zag index of the previous non-zero coefficient (0: the DC)
  while (mask) {
    const MInt32 k = TrailingZeros64(mask);
    mask &= mask - 1;
    MInt32 run = k - prev - 1;
    prev = k;
    if (run >= 16) {
      const JpgHuffCode zrl = ac[0xF0];
      do {
        if (!zrl.length) return JPG_ERR_RANGE;
        s.Put(zrl.code, zrl.length);
        run -= 16;
      } while (run >= 16);
    }
    const MInt32 v = block[natural[k]];
    const MInt32 sign = v >> 31;  // 0 or -1
    size = SizeOf(MUInt32((v ^ sign) - sign));
    if (size > 10) return JPG_ERR_RANGE;
    const JpgHuffCode c = ac[run * 16 + size];
    if (!c.length) return JPG_ERR_RANGE;
    // The code, then v (or v - 1 when negative) in size bits: for a negative v its low size
    // bits are 2^size + v - 1, so the code goes up by one and v - 1 is added to it.
    s.Put((MUInt32(c.code - sign) << size) + MUInt32(v + sign), c.length + size);
  }
  const MInt32 last = prev ? prev + 1 : 0;
  if (prev < se) {
    if (!ac[0].length) return JPG_ERR_RANGE;
    s.Put(ac[0].code, ac[0].length);
  }
  s.DrainBytes();
  if (s.n) *s.out = MByte((s.acc << (8 - s.n)) & 0xFF);
  *end = s.out;
  *bits = s.n;
  *newDc = dcVal;
  *lastIndex = last;
  return JPG_OK;
}

}  // namespace

MVoid JpgEncHufInit(JpgBitWriter *w, MVoid *stream) {
  w->stream = stream;
  MMemSet(w->buffer, 0, MDWord(w->size + JPGENC_SLACK));
  w->cursor = w->buffer;
  w->bytesLeft = w->size;
  w->handed = 0;
  w->bitsUsed = 0;
  w->failed = 0;
  w->streamBase = JpgStreamTell(stream, w->streamCallback);
}

JpgResult JpgHufFlush(JpgBitWriter *w) {
  const MInt32 count = MInt32(w->cursor - w->buffer);
  if (count > 0) {
    const MInt32 written = JpgStreamWrite(w->stream, w->buffer, count, w->streamCallback);
    if (written != count) w->failed = 1;
    if (w->bitsUsed) w->buffer[0] = *w->cursor;
    w->handed += count;
  }
  w->cursor = w->buffer;
  w->bytesLeft = w->size;
  return w->failed ? JPG_ERR_WRITE : JPG_OK;
}

JpgResult JpgEncPutByte(JpgBitWriter *w, MByte value) {
  *w->cursor++ = value;
  if (--w->bytesLeft <= 0) return JpgHufFlush(w);
  return JPG_OK;
}

JpgResult JpgHufDump(JpgBitWriter *w, const MByte *data, MInt32 length) {
  JpgResult r = JPG_OK;
  while (length > 0) {
    MInt32 n = w->bytesLeft < length ? w->bytesLeft : length;
    MMemCpy(w->cursor, data, MDWord(n));
    w->cursor += n;
    w->bytesLeft -= n;
    data += n;
    length -= n;
    if (w->bytesLeft <= 0) {
      const JpgResult f = JpgHufFlush(w);
      if (!r) r = f;
    }
  }
  return r;
}

JpgResult JpgEncPadByte(JpgBitWriter *w) {
  if (!w->bitsUsed) return JPG_OK;
  const MByte b = MByte(*w->cursor | (0xFFu >> w->bitsUsed));
  w->bitsUsed = 0;
  JpgResult r = JpgEncPutByte(w, b);
  if (b == 0xFF) {
    const JpgResult s = JpgEncPutByte(w, 0);
    if (!r) r = s;
  }
  return r;
}

MInt32 JpgEncBitPosition(const JpgBitWriter *w) {
  return (w->handed + MInt32(w->cursor - w->buffer)) * 8 + w->bitsUsed;
}

JpgResult JpgEncBlock_ARMV5(JpgBitWriter *w, MInt16 *block, JpgEncComponent *comp) {
  // Make sure a worst-case block fits behind the cursor before coding it without checks.
  if (w->bytesLeft + JPGENC_SLACK < JPGENC_MAX_BLOCK_BYTES) {
    const JpgResult f = JpgHufFlush(w);
    if (f) return f;
  }
  const JpgHuffCode *dc = w->dc[comp->dcSel];
  const JpgHuffCode *ac = w->ac[comp->acSel];
  MByte *end;
  MInt32 bits, newDc, last;
  if (w->bytesLeft + JPGENC_SLACK >= JPGENC_MAX_BLOCK_BYTES) {
    const MByte saved = *w->cursor;
    const JpgResult r = EncodeBlock(w->cursor, w->bitsUsed, block, comp, dc, ac, w->se,
                                    w->naturalOrder, &end, &bits, &newDc, &last);
    if (r) {
      *w->cursor = saved;
      return r;
    }
    w->bytesLeft -= MInt32(end - w->cursor);
    w->cursor = end;
    w->bitsUsed = bits;
  } else {
    // A buffer smaller than one worst-case block: code into a local buffer and copy.
    MByte tmp[JPGENC_MAX_BLOCK_BYTES + 8];
    tmp[0] = *w->cursor;
    const JpgResult r = EncodeBlock(tmp, w->bitsUsed, block, comp, dc, ac, w->se, w->naturalOrder,
                                    &end, &bits, &newDc, &last);
    if (r) return r;
    w->bitsUsed = 0;
    const JpgResult d = JpgHufDump(w, tmp, MInt32(end - tmp));
    *w->cursor = *end;
    w->bitsUsed = bits;
    if (d) return d;
  }
  comp->lastDc = newDc;
  comp->lastIndex = last;
  if (w->bytesLeft < 0) return JpgHufFlush(w);
  return JPG_OK;
}
