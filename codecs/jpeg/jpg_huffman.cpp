// Entropy-coded data: the buffered bit reader, Huffman decode tables and the block decoders of
// sequential and progressive scans.
//
// The reader loads bytes into a machine-word accumulator. Every load checks the end of the
// buffered data and refills in the middle of a block when needed, so no data, however long its
// codes, can make the reader run past its buffer. A marker met while loading stays pending (the
// reader stays on its FF) and the accumulator is padded with zero bits; a block that needed
// those padding bits lacked data and is reported as cut (the caller fills it with grey).
#include <string.h>

#include "codecs/jpeg/jpg_decoder.h"
#include "codecs/jpeg/jpg_platform.h"
#include "codecs/jpeg/jpg_tables.h"

#define JPG_ACC_BITS ((MInt32)(sizeof(JpgBitAcc) * 8))
// Bytes kept before the cursor on a refill, so that unread accumulator bytes can be found again.
#define JPG_KEEP_BYTES 32

static MVoid reader_fill(JpgBitReader *r, MInt32 dst, MInt32 want) {
  MInt32 n = 0;
  if (r->seekFirst && JpgStreamSeek(r->stream, 0, r->streamPos, r->cb) != 0) n = -1;
  if (n == 0) n = JpgStreamRead(r->stream, r->buf + dst, want, r->cb);
  if (n < 0) n = 0;
  if (n > want) n = want;
  r->streamPos += n;
  r->dataLen = dst + n;
  if (n < want) {
    // The stream has ended: a synthetic end-of-image marker follows the data.
    r->endFlag = 1;
    r->buf[r->dataLen++] = 0xFF;
    r->buf[r->dataLen++] = 0xD9;
  }
}

MRESULT JpgDecHufInit(JpgBitReader *r, MVoid *stream) {
  r->stream = stream;
  MInt32 t = JpgStreamTell(stream, r->cb);
  r->base = t > 0 ? t : 0;
  r->streamPos = r->base;
  r->pos0 = 0;
  r->endFlag = 0;
  r->marker = 0;
  r->acc = 0;
  r->nbits = 0;
  r->eobrun = 0;
  r->overrun = 0;
  r->cut = 0;
  reader_fill(r, 0, r->size);
  r->next = r->buf;
  return 0;
}

MRESULT JpgHufRead(JpgBitReader *r) {
  if (r->endFlag) return JPG_ERR_DATA;
  MInt32 used = (MInt32)(r->next - r->buf);
  MInt32 keep = used < JPG_KEEP_BYTES ? used : JPG_KEEP_BYTES;
  MInt32 drop = used - keep;
  MInt32 remain = r->dataLen - drop;
  if (remain > JPG_READER_SLACK - 2 - 8) {
    // Called with much data still buffered: nothing to do yet.
    return 0;
  }
  memmove(r->buf, r->buf + drop, (size_t)remain);
  r->pos0 += drop;
  r->next = r->buf + keep;
  reader_fill(r, remain, r->size);
  return 0;
}

MRESULT JpgScanHufRead(JpgBitReader *r) {
  return JpgHufRead(r);
}

MRESULT JpgHufReset(JpgBitReader *r, MInt32 bitPos) {
  if (bitPos < 0) bitPos = 0;
  MInt32 bytePos = bitPos >> 3;
  MInt32 bit = bitPos & 7;
  r->marker = 0;
  r->acc = 0;
  r->nbits = 0;
  r->overrun = 0;
  MInt32 realLen = r->dataLen - (r->endFlag ? 2 : 0);
  if (bytePos >= r->pos0 && bytePos < r->pos0 + realLen) {
    r->next = r->buf + (bytePos - r->pos0);
  } else {
    r->pos0 = bytePos;
    r->endFlag = 0;
    r->streamPos = r->base + bytePos;
    if (JpgStreamSeek(r->stream, 0, r->base + bytePos, r->cb) != 0) {
      r->dataLen = 0;
      r->endFlag = 1;
      r->buf[r->dataLen++] = 0xFF;
      r->buf[r->dataLen++] = 0xD9;
      r->next = r->buf;
      return JPG_ERR_DATA;
    }
    MInt32 saved = r->seekFirst;
    r->seekFirst = 0;
    reader_fill(r, 0, r->size);
    r->seekFirst = saved;
    r->next = r->buf;
  }
  if (bit) {
    const MByte *p = r->next;
    const MByte *end = r->buf + r->dataLen;
    if (p < end) {
      MByte b = *p++;
      if (b == 0xFF && p < end && *p == 0) p++;
      r->acc = b;
      r->nbits = 8 - bit;
      r->next = p;
    }
  }
  return 0;
}

MRESULT JpgScanHufReset(JpgBitReader *r, MInt32 bitPos) {
  MRESULT res = JpgHufReset(r, bitPos);
  r->rstLeft = r->rstInterval;
  r->eobrun = 0;
  r->rstNext = 0;
  return res;
}

MInt32 JpgHufBitPos(const JpgBitReader *r) {
  const MByte *p = r->next;
  MInt32 unread = r->nbits;
  while (unread >= 8) {
    p--;
    if (p > r->buf && p[0] == 0 && p[-1] == 0xFF) p--;
    unread -= 8;
  }
  if (unread == 0) return (r->pos0 + (MInt32)(p - r->buf)) * 8;
  const MByte *q = p - 1;
  if (q > r->buf && q[0] == 0 && q[-1] == 0xFF) q--;
  return (r->pos0 + (MInt32)(q - r->buf)) * 8 + 8 - unread;
}

MVoid JpgHufAlign(JpgBitReader *r) {
  r->acc = 0;
  r->nbits = 0;
}

MInt32 JpgHufReadByte(JpgBitReader *r) {
  if (r->next >= r->buf + r->dataLen) {
    if (r->endFlag) {
      r->overrun = 1;
      return 0;
    }
    JpgHufRead(r);
    if (r->next >= r->buf + r->dataLen) {
      r->overrun = 1;
      return 0;
    }
  }
  return *r->next++;
}

MInt32 JpgHufReadWord(JpgBitReader *r) {
  MInt32 hi = JpgHufReadByte(r);
  return (hi << 8) | JpgHufReadByte(r);
}

MVoid JpgHufSkip(JpgBitReader *r, MInt32 count) {
  while (count > 0) {
    MInt32 avail = (MInt32)(r->buf + r->dataLen - r->next);
    if (avail >= count) {
      r->next += count;
      return;
    }
    count -= avail;
    r->next += avail;
    if (r->endFlag) {
      r->overrun = 1;
      return;
    }
    JpgHufRead(r);
  }
}

// Scans to the next marker; the reader stays on its FF and the code becomes the pending marker.
MRESULT NextMarker(JpgBitReader *r) {
  for (;;) {
    if (r->buf + r->dataLen - r->next < 2) {
      if (r->endFlag) {
        r->overrun = 1;
        return JPG_ERR_DATA;
      }
      JpgHufRead(r);
      continue;
    }
    const MByte *p = r->next;
    if (p[0] != 0xFF) {
      // Fast scan for the next FF within the buffered data.
      const MByte *end = r->buf + r->dataLen - 1;
      const MByte *f = (const MByte *)memchr(p, 0xFF, (size_t)(end - p));
      r->next = f ? f : end;
      continue;
    }
    if (p[1] == 0xFF) {
      r->next = p + 1;
      continue;
    }
    if (p[1] == 0) {
      r->next = p + 2;
      continue;
    }
    r->marker = p[1];
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Huffman decode tables.

namespace {
struct TableNode {
  TableNode *next;
  MInt32 shared;  // a scan record holds this table: a redefinition needs a new one
  MInt32 pad[2];
  JpgDecodeTable table;
};
}  // namespace

static MRESULT build_table(JpgDecodeTable *t, const JpgHuffSpec *huff) {
  MInt32 total = 0;
  for (MInt32 l = 1; l <= 16; l++) total += huff->bits[l];
  if (total > 256) return JPG_ERR_PARAM;
  memset(t->look, 0, sizeof(t->look));
  MInt32 code = 0;
  MInt32 k = 0;
  for (MInt32 l = 1; l <= 16; l++) {
    MInt32 n = huff->bits[l];
    if (n) {
      t->valoff[l] = k - code;
      for (MInt32 i = 0; i < n; i++, k++, code++) {
        if (code >= (1 << l)) return JPG_ERR_PARAM;
        if (l <= 9) {
          MInt32 shift = 9 - l;
          MUInt16 e = (MUInt16)((huff->vals[k] << 8) | l);
          MInt32 first = code << shift;
          for (MInt32 j = 0; j < (1 << shift); j++) t->look[first + j] = e;
        }
      }
      t->maxcode[l] = code - 1;
    } else {
      t->maxcode[l] = -1;
      t->valoff[l] = 0;
    }
    code <<= 1;
  }
  t->maxcode[0] = -1;
  t->maxcode[17] = 0x7FFFFFFF;
  memcpy(t->vals, huff->vals, 256);
  // The combined table, from the canonical codes again (their validity is checked above).
  for (MInt32 i = 0; i < (1 << JPG_FULL_BITS); i++) t->full[i] = JPG_FULL_OTHER;
  code = 0;
  k = 0;
  for (MInt32 l = 1; l <= JPG_FULL_BITS; l++, code <<= 1) {
    for (MInt32 i = 0; i < huff->bits[l]; i++, k++, code++) {
      const MInt32 sym = huff->vals[k], s = sym & 15, run = sym >> 4;
      const MInt32 rest = JPG_FULL_BITS - l;
      const MInt32 first = code << rest;
      if (s == 0) {
        const MInt32 e = JPG_FULL_OTHER | run << 8 | l;
        for (MInt32 j = 0; j < (1 << rest); j++) t->full[first + j] = e;
        continue;
      }
      if (l + s > JPG_FULL_BITS) continue;
      const MInt32 tail = rest - s;
      for (MInt32 raw = 0; raw < (1 << s); raw++) {
        const MInt32 v = raw < (1 << (s - 1)) ? raw - (1 << s) + 1 : raw;
        const MInt32 e = (MInt32)(((MUInt32)v << 16) | (MUInt32)(run << 8) | (MUInt32)(l + s));
        for (MInt32 j = 0; j < (1 << tail); j++) t->full[first + (raw << tail) + j] = e;
      }
    }
  }
  return 0;
}

MRESULT JpgDecSetHuffTable(JpgDecoder *d, MInt32 index, MInt32 ac) {
  if (index < 0 || index > 3) return JPG_ERR_PARAM;
  JpgDecodeTable **slot = ac ? &d->reader->ac[index] : &d->reader->dc[index];
  const JpgHuffSpec *huff = ac ? d->acSpec[index] : d->dcSpec[index];
  TableNode *node = nullptr;
  if (*slot) {
    node = (TableNode *)((MByte *)*slot - offsetof(TableNode, table));
    if (node->shared) node = nullptr;
  }
  if (!node) {
    node = (TableNode *)JpgDecAlloc(d, sizeof(TableNode));
    if (!node) return JPG_ERR_MEMORY;
    node->next = (TableNode *)d->tableList;
    d->tableList = node;
  }
  MRESULT res = build_table(&node->table, huff);
  if (res) {
    *slot = nullptr;
    return res;
  }
  *slot = &node->table;
  return 0;
}

// Marks the tables of a reader as held by a scan record.
MVoid JpgDecShareTables(JpgBitReader *r) {
  for (MInt32 i = 0; i < 4; i++) {
    if (r->dc[i]) ((TableNode *)((MByte *)r->dc[i] - offsetof(TableNode, table)))->shared = 1;
    if (r->ac[i]) ((TableNode *)((MByte *)r->ac[i] - offsetof(TableNode, table)))->shared = 1;
  }
}

MVoid JpgDecFreeTables(JpgDecoder *d) {
  TableNode *n = (TableNode *)d->tableList;
  while (n) {
    TableNode *next = n->next;
    JpgDecFree(d, n);
    n = next;
  }
  d->tableList = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Bit access inside a block, on local copies of the reader state. In the reader the unread bits
// are the low `nbits` bits of the accumulator; inside a block they are its top `nbits` bits, so
// that the next bits are one constant shift away and consuming bits is one shift. The bits below
// them are zero or the leading bits of the next data byte.

// The top n bits of a word; n from 1 to the word's size.
#define TOP_BITS(x, n) ((x) >> (JPG_ACC_BITS - (n)))

#define BITS_LOCALS                                                        \
  MInt32 nbits = r->nbits;                                                 \
  JpgBitAcc acc = nbits ? r->acc << (JPG_ACC_BITS - nbits) : (JpgBitAcc)0; \
  MInt32 vbits = 0;                                                        \
  MInt32 marker = r->marker;                                               \
  const MByte *p = r->next;                                                \
  const MByte *lim = r->buf + r->dataLen - 1

// The next machine word of data, first byte most significant.
static inline JpgBitAcc load_be(const MByte *p) {
  JpgBitAcc v = 0;
  for (size_t i = 0; i < sizeof(JpgBitAcc); i++) v = (v << 8) | p[i];
  return v;
}

// True when some byte of x is 0xFF.
static inline bool has_ff(JpgBitAcc x) {
  const JpgBitAcc ones = (JpgBitAcc)-1 / 255;  // 0x0101...
  JpgBitAcc y = ~x;
  return ((y - ones) & ~y & (ones << 7)) != 0;
}

// Loads bytes until the accumulator is nearly full; pads with zero bits at a marker. The common
// case appends a whole word's worth of bytes at once when none of them is 0xFF (the part of the
// word beyond the whole bytes taken lands below the unread bits: the next byte's leading bits).
// Used with at most JPG_ACC_BITS - 8 bits loaded.
#define FILL_BITS()                                                                      \
  do {                                                                                   \
    if (lim - p >= (MInt32)sizeof(JpgBitAcc)) { /* a pending marker's FF fails has_ff */ \
      JpgBitAcc x_ = load_be(p);                                                         \
      if (!has_ff(x_)) {                                                                 \
        MInt32 n_ = (JPG_ACC_BITS - 1 - nbits) >> 3;                                     \
        acc |= x_ >> nbits;                                                              \
        p += n_;                                                                         \
        nbits += n_ * 8;                                                                 \
        break;                                                                           \
      }                                                                                  \
    }                                                                                    \
    acc = nbits ? acc & ((JpgBitAcc)-1 << (JPG_ACC_BITS - nbits)) : (JpgBitAcc)0;        \
    while (nbits <= JPG_ACC_BITS - 8) {                                                  \
      if (marker) {                                                                      \
        nbits += 8;                                                                      \
        vbits += 8;                                                                      \
        continue;                                                                        \
      }                                                                                  \
      if (p >= lim) {                                                                    \
        r->next = p;                                                                     \
        if (r->endFlag || r->refill(r) != 0 || r->next >= r->buf + r->dataLen - 1) {     \
          marker = 0xD9;                                                                 \
          p = r->next;                                                                   \
        } else {                                                                         \
          p = r->next;                                                                   \
        }                                                                                \
        lim = r->buf + r->dataLen - 1;                                                   \
        continue;                                                                        \
      }                                                                                  \
      JpgBitAcc c_ = *p;                                                                 \
      if (c_ == 0xFF) {                                                                  \
        MByte c2_ = p[1];                                                                \
        if (c2_ == 0) {                                                                  \
          p += 2;                                                                        \
        } else if (c2_ == 0xFF) {                                                        \
          p++;                                                                           \
          continue;                                                                      \
        } else {                                                                         \
          marker = c2_;                                                                  \
          continue;                                                                      \
        }                                                                                \
      } else {                                                                           \
        p++;                                                                             \
      }                                                                                  \
      acc |= c_ << (JPG_ACC_BITS - 8 - nbits);                                           \
      nbits += 8;                                                                        \
    }                                                                                    \
  } while (0)

// Bits a symbol and its value can take: with a 64-bit accumulator one fill serves both.
#define JPG_FILL_BELOW (JPG_ACC_BITS >= 64 ? 32 : 16)

#define CONSUME(n) \
  do {             \
    acc <<= (n);   \
    nbits -= (n);  \
  } while (0)

#define HUFF_DECODE(tbl, sym)                                        \
  do {                                                               \
    if (nbits < JPG_FILL_BELOW) FILL_BITS();                         \
    MUInt32 e_ = (tbl)->look[(MUInt32)TOP_BITS(acc, 9)];             \
    if (e_) {                                                        \
      CONSUME((MInt32)(e_ & 15));                                    \
      sym = (MInt32)(e_ >> 8);                                       \
    } else {                                                         \
      MInt32 l_ = 10;                                                \
      MInt32 code_ = (MInt32)TOP_BITS(acc, 10);                      \
      while (code_ > (tbl)->maxcode[l_]) {                           \
        if (++l_ > 16) break;                                        \
        code_ = (MInt32)TOP_BITS(acc, l_);                           \
      }                                                              \
      if (l_ > 16) {                                                 \
        sym = 0; /* not a code: decodes as 0 and consumes nothing */ \
      } else {                                                       \
        CONSUME(l_);                                                 \
        sym = (tbl)->vals[((tbl)->valoff[l_] + code_) & 255];        \
      }                                                              \
    }                                                                \
  } while (0)

// n from 1 to 16.
#define GET_BITS(n, v)              \
  do {                              \
    if (nbits < (n)) FILL_BITS();   \
    v = (MInt32)TOP_BITS(acc, (n)); \
    CONSUME(n);                     \
  } while (0)

#define SKIP_BITS(n)              \
  do {                            \
    if (nbits < (n)) FILL_BITS(); \
    CONSUME(n);                   \
  } while (0)

// EXTEND without a branch: adds 1 - 2^s when the top bit of the s-bit value is 0.
#define EXTEND(v, s)                                                                       \
  do {                                                                                     \
    (v) += ((MInt32)(~0u << (s)) + 1) & -(MInt32)(((MUInt32)(v) - (1u << ((s)-1))) >> 31); \
  } while (0)

// A DC difference through the canonical decode of table tbl: its size s and, for a size above 0,
// its value v; a size above 11 (more than any difference of 8-bit samples needs) ends the block
// with a data error (res, then done).
#define DECODE_DC_DIFF(tbl, s, v) \
  do {                            \
    HUFF_DECODE(tbl, s);          \
    if (s) {                      \
      if ((s) > 11) {             \
        res = JPG_ERR_DATA;       \
        goto done;                \
      }                           \
      GET_BITS(s, v);             \
      EXTEND(v, s);               \
    }                             \
  } while (0)

// An AC symbol of the block decoder's table act through the canonical decode: its zero run and
// value size; a size above 10 (more than any coefficient of 8-bit samples needs) ends the block
// with a data error (res, then done).
#define DECODE_RUN_SIZE(run, s) \
  do {                          \
    MInt32 rs_;                 \
    HUFF_DECODE(act, rs_);      \
    (run) = rs_ >> 4;           \
    (s) = rs_ & 15;             \
    if ((s) > 10) {             \
      res = JPG_ERR_DATA;       \
      goto done;                \
    }                           \
  } while (0)

// Writes the local state back (unread bits low again); the padding bits after a marker are
// dropped, and a block that consumed them is marked cut.
#define BITS_STORE()                                   \
  do {                                                 \
    acc = nbits ? TOP_BITS(acc, nbits) : (JpgBitAcc)0; \
    if (vbits) {                                       \
      if (nbits < vbits) {                             \
        r->cut = 1;                                    \
        acc = 0;                                       \
        nbits = 0;                                     \
      } else {                                         \
        acc >>= vbits;                                 \
        nbits -= vbits;                                \
      }                                                \
    }                                                  \
    r->acc = acc;                                      \
    r->nbits = nbits;                                  \
    r->marker = marker;                                \
    r->next = p;                                       \
  } while (0)

// Symbols decoded from the combined table between two fills: each takes at most JPG_FULL_BITS,
// and a fill leaves at least JPG_ACC_BITS - 8 bits.
#define JPG_GROUP ((JPG_ACC_BITS - 8) / JPG_FULL_BITS)

// The next JPG_FULL_BITS bits (at least that many are loaded).
#define PEEK_FULL() ((MUInt32)TOP_BITS(acc, JPG_FULL_BITS))

// Tops the accumulator up to at least JPG_ACC_BITS - 8 bits when it holds fewer and the next
// machine word of data holds no 0xFF, else loads byte by byte when fewer than a group's bits are
// left. Which bytes are loaded, and in which order, is the same either way: only how early.
#define FILL_GROUP()                                                         \
  do {                                                                       \
    if (nbits <= JPG_ACC_BITS - 8 && lim - p >= (MInt32)sizeof(JpgBitAcc)) { \
      const JpgBitAcc x_ = load_be(p);                                       \
      if (!has_ff(x_)) {                                                     \
        acc |= x_ >> nbits;                                                  \
        p += (JPG_ACC_BITS - 1 - nbits) >> 3;                                \
        nbits |= JPG_ACC_BITS - 8;                                           \
        break;                                                               \
      }                                                                      \
    }                                                                        \
    if (nbits < JPG_GROUP * JPG_FULL_BITS) FILL_BITS();                      \
  } while (0)

// One block of a sequential scan. kAll: every coefficient is stored (coefficient limit 63).
// Symbols whose code and value bits fit the combined table's look-ahead decode in one look-up;
// the others go through the canonical decode, which reads the same bits.
// Stores coefficient value v at natural position pos: as it is (MInt16), or multiplied by the
// dequantisation table with 32-bit wrapping (MInt32), what the transform computes from it.
static inline MVoid put_coef(MInt16 *block, const MInt32 *, MInt32 pos, MInt32 v) {
  block[pos] = (MInt16)v;
}
static inline MVoid put_coef(MInt32 *block, const MInt32 *dq, MInt32 pos, MInt32 v) {
  block[pos] = (MInt32)((MUInt32)(MInt32)(MInt16)v * (MUInt32)dq[pos]);
}

template <bool kAll, typename Out>
static inline MRESULT decode_block(JpgBitReader *r, Out *block, JpgComponent *c) {
  r->cut = 0;
  BITS_LOCALS;
  const JpgDecodeTable *dct = r->dc[c->td];
  const JpgDecodeTable *act = r->ac[c->ta];
  const MByte *nat = jpg_natural_order;
  const MInt32 limit = kAll ? 63 : r->limit;
  MInt32 s, v = 0, last = 0, k = 1;
  MRESULT res = 0;

  if (nbits < JPG_FILL_BELOW) FILL_BITS();
  {
    // A DC category (symbol below 16) whose code and bits fit: one look-up.
    const MInt32 f = dct->full[PEEK_FULL()];
    if ((f & 15) != 0 && (f & 0xF00) == 0) {
      CONSUME(f & 15);
      v = f >> 16;
    } else {
      DECODE_DC_DIFF(dct, s, v);
    }
  }
  {
    MInt16 pred = (MInt16)(c->pred + v);
    c->pred = pred;
    put_coef(block, c->dq, 0, pred);
  }

  while (k <= limit) {
    MInt32 f;
    FILL_GROUP();
    for (int g = 0; g < JPG_GROUP; g++) {
      f = act->full[PEEK_FULL()];
      if (f & JPG_FULL_OTHER) goto special;
      CONSUME(f & 15);
      k += (f >> 8) & 15;
      if (!kAll && k > limit && limit < 63) {
        // Beyond what the transform of this scale reads: not stored.
        k++;
        goto skip;
      }
      put_coef(block, c->dq, nat[k], f >> 16);
      last = k;
      k++;
      if (k > limit) goto ended;
    }
    continue;
  special:
    if (f & 15) {
      // Size 0: end of block, or a run of 16 (whatever the run).
      CONSUME(f & 15);
      if ((f & 0xF00) == 0) goto eob;
      k += 16;
      continue;
    }
    {
      MInt32 run;
      DECODE_RUN_SIZE(run, s);
      if (s) {
        k += run;
        GET_BITS(s, v);
        EXTEND(v, s);
        if (!kAll && k > limit && limit < 63) {
          k++;
          goto skip;
        }
        put_coef(block, c->dq, nat[k], v);
        last = k;
        k++;
      } else if (run) {
        k += 16;
      } else {
        goto eob;
      }
    }
  }
ended:
skip:
  if (!kAll) {
    // Past the coefficient limit: decode the rest of the block without storing it.
    while (k < 64) {
      if (nbits < JPG_FILL_BELOW) FILL_BITS();
      const MInt32 f = act->full[PEEK_FULL()];
      if (f & 15) {
        CONSUME(f & 15);
        if (!(f & JPG_FULL_OTHER)) {
          k += ((f >> 8) & 15) + 1;
        } else if (f & 0xF00) {
          k += 16;
        } else {
          break;
        }
        continue;
      }
      MInt32 run;
      DECODE_RUN_SIZE(run, s);
      if (s) {
        k += run + 1;
        SKIP_BITS(s);
      } else if (run) {
        k += 16;
      } else {
        break;
      }
    }
  }
eob:
  c->last = last;
done:
  BITS_STORE();
  if (res) c->last = 63;
  return res;
}

MRESULT JpgDecBlock_ARMV5(JpgBitReader *r, MInt16 *block, JpgComponent *c) {
  if (r->marker && r->nbits == 0) {
    r->cut = 1;
    return 0;
  }
  return r->limit >= 63 ? decode_block<true>(r, block, c) : decode_block<false>(r, block, c);
}

MRESULT JpgDecBlockProducts(JpgBitReader *r, MInt32 *block, JpgComponent *c) {
  if (r->marker && r->nbits == 0) {
    r->cut = 1;
    return 0;
  }
  return decode_block<true>(r, block, c);
}

// ---------------------------------------------------------------------------------------------
// Progressive block decoders (successive approximation, spectral selection).

MRESULT JpgDecBlockDCFirst(JpgBitReader *r, MInt16 *block, JpgComponent *c) {
  if (r->marker && r->nbits == 0) return 0;
  BITS_LOCALS;
  MInt32 s, v = 0;
  MRESULT res = 0;
  DECODE_DC_DIFF(r->dc[c->td], s, v);
  {
    MInt16 pred = (MInt16)(c->pred + v);
    c->pred = pred;
    block[0] = (MInt16)(pred * (1 << r->al));
  }
done:
  BITS_STORE();
  return res;
}

MRESULT JpgDecBlockDCRefine(JpgBitReader *r, MInt16 *block, JpgComponent *) {
  if (r->marker && r->nbits == 0) return 0;
  BITS_LOCALS;
  MInt32 bit;
  GET_BITS(1, bit);
  if (bit) block[0] = (MInt16)(block[0] | (1 << r->al));
  BITS_STORE();
  return 0;
}

MRESULT JpgDecBlockACFirst(JpgBitReader *r, MInt16 *block, JpgComponent *c) {
  if (r->marker && r->nbits == 0) return 0;
  if (r->eobrun > 0) {
    r->eobrun--;
    return 0;
  }
  BITS_LOCALS;
  const JpgDecodeTable *act = r->ac[c->ta];
  const MByte *nat = jpg_natural_order;
  const MInt32 se = r->limit, al = r->al;
  MRESULT res = 0;
  for (MInt32 k = r->ss; k <= se; k++) {
    MInt32 rs, v;
    HUFF_DECODE(act, rs);
    MInt32 run = rs >> 4, s = rs & 15;
    if (s) {
      if (s > 10) {
        res = JPG_ERR_DATA;
        break;
      }
      k += run;
      GET_BITS(s, v);
      EXTEND(v, s);
      block[nat[k]] = (MInt16)(v * (1 << al));
    } else if (run == 15) {
      k += 15;
    } else {
      MInt32 eob = 1 << run;
      if (run) {
        GET_BITS(run, v);
        eob += v;
      }
      r->eobrun = eob - 1;
      break;
    }
  }
  BITS_STORE();
  return res;
}

MRESULT JpgDecBlockACRefine(JpgBitReader *r, MInt16 *block, JpgComponent *c) {
  if (r->marker && r->nbits == 0) return 0;
  BITS_LOCALS;
  const JpgDecodeTable *act = r->ac[c->ta];
  const MByte *nat = jpg_natural_order;
  const MInt32 se = r->limit;
  const MInt32 p1 = 1 << r->al, m1 = -(1 << r->al);
  MInt32 k = r->ss;
  MInt32 eobrun = r->eobrun;
  MRESULT res = 0;
  if (eobrun == 0) {
    for (; k <= se; k++) {
      MInt32 rs, bit, v;
      HUFF_DECODE(act, rs);
      MInt32 run = rs >> 4, s = rs & 15;
      if (s) {
        if (s != 1) {
          res = JPG_ERR_DATA;
          goto done;
        }
        GET_BITS(1, bit);
        s = bit ? p1 : m1;
      } else if (run != 15) {
        eobrun = 1 << run;
        if (run) {
          GET_BITS(run, v);
          eobrun += v;
        }
        break;
      }
      do {
        MInt16 *coef = block + nat[k];
        if (*coef != 0) {
          GET_BITS(1, bit);
          if (bit && (*coef & p1) == 0) *coef = (MInt16)(*coef >= 0 ? *coef + p1 : *coef + m1);
        } else {
          if (--run < 0) break;
        }
        k++;
      } while (k <= se);
      if (s) block[nat[k]] = (MInt16)s;
    }
  }
  if (eobrun > 0) {
    for (; k <= se; k++) {
      MInt16 *coef = block + nat[k];
      if (*coef != 0) {
        MInt32 bit;
        GET_BITS(1, bit);
        if (bit && (*coef & p1) == 0) *coef = (MInt16)(*coef >= 0 ? *coef + p1 : *coef + m1);
      }
    }
    eobrun--;
  }
done:
  r->eobrun = eobrun;
  BITS_STORE();
  return res;
}
