// Test-only GIF and ICO decoder components (see test_decoders.h). Small and strict: they read
// what the tests write and refuse anything else.
#include "test_decoders.h"

#include <string.h>

#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"
#include "qvui/qvstream.h"

namespace qvtest {
namespace {

// Low byte first, as GIF and ICO both store their words; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// ---- GIF writer: 8-bit literal codes with a clear code before the table would grow ----------

void WriteLzw(std::vector<uint8_t> &out, const std::vector<uint8_t> &indices) {
  // With 8-bit literals the codes 0 to 255 stand for themselves, 256 clears the table and 257 ends
  // the data, so every code starts out 9 bits wide.
  const int minCode = 8, clear = 256, end = 257;
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs codes from the low bit up. At most 7 bits wait in acc between calls, so it holds no more
  // than 16 after a 9-bit code is added.
  auto emit = [&](int code) {
    acc |= uint32_t(code) << bits;
    bits += 9;
    while (bits >= 8) {
      data.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  emit(clear);
  int run = 0;
  for (uint8_t v : indices) {
    // A reader adds one table entry for each code after the first, starting at 258. After 254
    // literals its table has 258 + 253 = 511 entries; one more would make 512 and widen the codes
    // to 10 bits, while emit keeps writing 9. The clear code restarts the count in time.
    if (run == 254) {
      emit(clear);
      run = 0;
    }
    emit(v);
    ++run;
  }
  emit(end);
  if (bits > 0) data.push_back(uint8_t(acc));
  out.push_back(uint8_t(minCode));
  // The format stores the data in blocks of at most 255 bytes, each behind its length: 600 bytes
  // become 255, 255 and 90. A zero length ends the chain.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = data.size() - i < 255 ? data.size() - i : 255;
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  out.push_back(0);
}

// The smallest b of at least 1 with 2^b >= entries: 1 or 2 entries give 1, 5 give 3, 256 give 8.
// The flag bytes hold b - 1 in three bits, so a table may have at most 256 entries.
int TableBits(size_t entries) {
  int b = 1;
  while ((size_t(1) << b) < entries) ++b;
  return b;
}

// A GIF table has a power of two of entries, so the palette is padded with black: 5 colours are
// written as 8. The size must come from TableBits, as the flag byte announcing the table does.
void WriteTable(std::vector<uint8_t> &out, const std::vector<uint8_t> &pal) {
  const size_t n = size_t(1) << TableBits(pal.size() / 3);
  std::vector<uint8_t> t(pal);
  t.resize(n * 3, 0);
  out.insert(out.end(), t.begin(), t.end());
}

}  // namespace

std::vector<uint8_t> MakeGif(int w, int h, const std::vector<uint8_t> &global,
                             const std::vector<GifFrame> &frames) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, uint32_t(w));
  Put16(b, uint32_t(h));
  // Bit 7 announces a table and the low bits hold its size code: 5 colours need 3 bits, which
  // gives 0x82.
  b.push_back(global.empty() ? 0 : uint8_t(0x80 | (TableBits(global.size() / 3) - 1)));
  b.push_back(0);
  b.push_back(0);
  if (!global.empty()) WriteTable(b, global);
  for (const GifFrame &f : frames) {
    // A graphic control block stands before each image, opaque ones included. Its flag bit 0 says
    // whether the index in the seventh byte is transparent; s_GifInit reads just these two fields.
    b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(f.transparent >= 0 ? 1 : 0), 0, 0,
                       uint8_t(f.transparent >= 0 ? f.transparent : 0), 0});
    b.push_back(0x2C);
    Put16(b, uint32_t(f.left));
    Put16(b, uint32_t(f.top));
    Put16(b, uint32_t(f.w));
    Put16(b, uint32_t(f.h));
    b.push_back(f.palette.empty() ? 0 : uint8_t(0x80 | (TableBits(f.palette.size() / 3) - 1)));
    if (!f.palette.empty()) WriteTable(b, f.palette);
    WriteLzw(b, f.indices);
  }
  b.push_back(0x3B);
  return b;
}

std::vector<uint8_t> MakeIcoImage(int w, int h, int bpp, const std::vector<uint8_t> &px,
                                  const std::vector<uint8_t> &palette,
                                  const std::vector<uint8_t> &mask) {
  std::vector<uint8_t> b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes, and their mask
  // row of 5 bits takes 4. s_IcoInit computes both sizes the same way.
  const int row = ((w * bpp + 31) / 32) * 4, maskRow = ((w + 31) / 32) * 4;
  const int table = bpp == 8 ? 1024 : 0;
  const uint32_t bytes = uint32_t(40 + table + row * h + maskRow * h);
  // The directory keeps each side in one byte, where 256 turns into 0, the format's way of writing
  // 256.
  b.push_back(uint8_t(w));
  b.push_back(uint8_t(h));
  b.push_back(0);
  b.push_back(0);
  Put16(b, 1);
  Put16(b, uint32_t(bpp));
  Put32(b, bytes);
  // The image starts right after the 6-byte file header and its single 16-byte directory entry.
  Put32(b, 22);
  Put32(b, 40);
  Put32(b, uint32_t(w));
  // The height in an ICO's bitmap header counts the colour rows and the mask rows together, hence
  // twice h; s_IcoInit halves it again.
  Put32(b, uint32_t(2 * h));
  Put16(b, 1);
  Put16(b, uint32_t(bpp));
  // The fields so far take 16 bytes of the 40-byte bitmap header; these zeros fill the rest.
  for (int i = 0; i < 24; ++i) b.push_back(0);
  if (bpp == 8) {
    std::vector<uint8_t> t(palette);
    t.resize(1024, 0);
    b.insert(b.end(), t.begin(), t.end());
  }
  const int bytesPerPixel = bpp / 8;
  // Input rows run top to bottom but the file stores the bottom row first. Starting each line as
  // zeros also supplies the padding.
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> line(size_t(row), 0);
    memcpy(line.data(), px.data() + size_t(y) * w * bytesPerPixel, size_t(w) * bytesPerPixel);
    b.insert(b.end(), line.begin(), line.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> line(size_t(maskRow), 0);
    // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
    for (int x = 0; x < w; ++x)
      if (mask[size_t(y) * w + x]) line[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

namespace {

// ---- components -----------------------------------------------------------------------------

std::vector<uint8_t> ReadAll(MStream s) {
  std::vector<uint8_t> b;
  const MInt32 size = MStreamGetSize(s);
  if (size <= 0) return b;
  b.resize(size_t(size));
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  if (MStreamRead(s, b.data(), size) != size) b.clear();
  return b;
}

// Init decodes the whole file into frames; Get and Dec then serve the current one. frame is that
// frame's index and line the next row to deliver. head must stay the first member, since the
// callbacks cast the MDecoder pointer straight to this struct.
struct GifDecoder {
  MDecoder head;
  MDecoderVTable table;
  struct Frame {
    int left, top, w, h, transparent;
    std::vector<uint8_t> pal;  // 4-byte entries
    std::vector<uint8_t> px;
  };
  int w, h;
  std::vector<uint8_t> global;  // 4-byte entries
  std::vector<Frame> frames;
  int frame, line;
};

// Joins the data blocks first, because codes may straddle them, then decodes until want bytes are
// there. On success *next points past the block chain, where the caller goes on parsing.
bool LzwDecode(const uint8_t *p, const uint8_t *end, std::vector<uint8_t> *out, size_t want,
               const uint8_t **next) {
  if (p >= end) return false;
  const int minCode = *p++;
  if (minCode < 2 || minCode > 8) return false;
  std::vector<uint8_t> data;
  while (p < end && *p != 0) {
    const size_t n = *p++;
    if (size_t(end - p) < n) return false;
    data.insert(data.end(), p, p + n);
    p += n;
  }
  if (p >= end) return false;
  *next = p + 1;
  const int clear = 1 << minCode, stop = clear + 1;
  std::vector<std::vector<uint8_t>> dict;
  auto reset = [&]() {
    // The two extra slots stay empty for the clear and stop codes, so that the first string added
    // gets the number clear + 2, which is 258 for 8-bit data.
    dict.assign(size_t(clear + 2), std::vector<uint8_t>());
    for (int i = 0; i < clear; ++i) dict[size_t(i)] = {uint8_t(i)};
  };
  reset();
  int size = minCode + 1, prev = -1;
  size_t bit = 0;
  while (out->size() < want) {
    // Running out of bits before want pixels is an error, unlike a stop code, which ends the loop
    // early without one.
    if ((bit + size_t(size)) > data.size() * 8) return false;
    int code = 0;
    // Codes are stored from the low bit up and may cross bytes, the mirror of the packing in
    // WriteLzw.
    for (int k = 0; k < size; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
    if (code == clear) {
      reset();
      size = minCode + 1;
      prev = -1;
      continue;
    }
    if (code == stop) break;
    std::vector<uint8_t> entry;
    if (code < int(dict.size())) {
      entry = dict[size_t(code)];
      // The new string is the previous one plus the first byte of this one. The first code after a
      // clear has no previous string and adds nothing; a table of 4096 is full, and decoding goes
      // on with it unchanged.
      if (prev >= 0 && dict.size() < 4096) {
        std::vector<uint8_t> add = dict[size_t(prev)];
        add.push_back(entry[0]);
        dict.push_back(add);
      }
    } else if (prev >= 0 && code == int(dict.size())) {
      // The code names the string about to be added, which must be the previous one followed by
      // its own first byte. With 8-bit data, code 5 followed by 258 gives 5, then 5 5.
      entry = dict[size_t(prev)];
      entry.push_back(entry[0]);
      dict.push_back(entry);
    } else {
      return false;
    }
    out->insert(out->end(), entry.begin(), entry.end());
    prev = code;
    // The width grows once the table fills the present range: at 512 entries 9 bits become 10. It
    // stops at 12, the format's limit.
    if (int(dict.size()) == (1 << size) && size < 12) ++size;
  }
  // Cuts off what the last string wrote beyond the frame, or fills up with index 0 after an early
  // stop code.
  out->resize(want);
  return true;
}

// Turns red, green, blue into 4-byte entries of blue, green, red and 255: 10, 20, 30 becomes 30,
// 20, 10, 255.
std::vector<uint8_t> Entries(const uint8_t *t, size_t n) {
  std::vector<uint8_t> e(n * 4);
  for (size_t i = 0; i < n; ++i) {
    e[4 * i] = t[3 * i + 2];
    e[4 * i + 1] = t[3 * i + 1];
    e[4 * i + 2] = t[3 * i];
    e[4 * i + 3] = 255;
  }
  return e;
}

// Parses the whole file up front. A missing signature or a file without frames returns 3, data
// that breaks off or does not parse 0x1006. Frames read before an error stay in the object until
// s_GifDestroy frees it.
MRESULT s_GifInit(MDecoder *d, MStream s) {
  GifDecoder *g = reinterpret_cast<GifDecoder *>(d);
  const std::vector<uint8_t> b = ReadAll(s);
  if (b.size() < 13 || memcmp(b.data(), "GIF", 3) != 0) return 3;
  g->w = b[6] | b[7] << 8;
  g->h = b[8] | b[9] << 8;
  const uint8_t *p = b.data() + 13, *end = b.data() + b.size();
  if (b[10] & 0x80) {
    const size_t n = size_t(1) << ((b[10] & 7) + 1);
    if (size_t(end - p) < 3 * n) return 0x1006;
    g->global = Entries(p, n);
    p += 3 * n;
  }
  int transparent = -1;
  // The end of the data also ends the loop, so a file without the trailer byte is accepted.
  while (p < end && *p != 0x3B) {
    if (*p == 0x21) {
      if (end - p < 3) return 0x1006;
      // Remembered for the next image only; the image branch resets it, so an image without a
      // control block of its own is opaque.
      if (p[1] == 0xF9 && end - p >= 8) transparent = (p[3] & 1) ? p[6] : -1;
      p += 2;
      while (p < end && *p != 0) p += *p + 1;
      ++p;
    } else if (*p == 0x2C) {
      if (end - p < 10) return 0x1006;
      GifDecoder::Frame f;
      f.left = p[1] | p[2] << 8;
      f.top = p[3] | p[4] << 8;
      f.w = p[5] | p[6] << 8;
      f.h = p[7] | p[8] << 8;
      const uint8_t flags = p[9];
      p += 10;
      if (flags & 0x80) {
        // The reverse of the size code in MakeGif: a value of 2 means 2^3 = 8 entries of 3 bytes.
        const size_t n = size_t(1) << ((flags & 7) + 1);
        if (size_t(end - p) < 3 * n) return 0x1006;
        f.pal = Entries(p, n);
        p += 3 * n;
      }
      f.transparent = transparent;
      transparent = -1;
      if (!LzwDecode(p, end, &f.px, size_t(f.w) * f.h, &p)) return 0x1006;
      g->frames.push_back(f);
    } else {
      return 0x1006;
    }
  }
  return g->frames.empty() ? 3 : 0;
}

MRESULT s_GifDestroy(MDecoder *d) {
  delete reinterpret_cast<GifDecoder *>(d);
  return 0;
}
MRESULT s_GifType(MDecoder *, MUInt32 *id) {
  *id = kTestGifClass;
  return 0;
}
// Shared by both decoders. Each output may be null, and the text buffer is left untouched.
MRESULT s_Version(MDecoder *, MInt32 *a, MInt32 *b, MInt32 *c, MChar *, MInt32) {
  if (a) *a = 1;
  if (b) *b = 0;
  if (c) *c = 0;
  return 0;
}

// Answers a property of fixed size: the caller's buffer must have exactly that size, or 2 is
// returned and nothing is copied.
MRESULT Put(MVoid *buf, MInt32 size, const MVoid *v, MInt32 n) {
  if (buf == nullptr || size != n) return 2;
  memcpy(buf, v, size_t(n));
  return 0;
}

// Needs a successful Init, since it indexes the current frame before looking at the property. A
// frame's own palette takes precedence over the global one, and palette sizes are in bytes, 4 for
// each entry.
MRESULT s_GifGet(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  GifDecoder *g = reinterpret_cast<GifDecoder *>(d);
  const GifDecoder::Frame &f = g->frames[size_t(g->frame)];
  const std::vector<uint8_t> &pal = f.pal.empty() ? g->global : f.pal;
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      v = 1;
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_SIZE: {
      const MInt32 wh[2] = {g->w, g->h};
      return Put(buf, size, wh, 8);
    }
    case MCODEC_PROP_OUTPUT_SIZE: {
      const MInt32 wh[2] = {f.w, f.h};
      return Put(buf, size, wh, 8);
    }
    case MCODEC_PROP_NATIVE_FORMAT:
      v = QVOLDCOLOR_INDEX8;
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_PALETTE_SIZE:
      v = MInt32(pal.size());
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_PALETTE:
      if (buf == nullptr) return 2;
      // A smaller buffer gets the beginning of the palette and a larger one is filled only as far
      // as the palette goes.
      memcpy(buf, pal.data(), size_t(size < MInt32(pal.size()) ? size : MInt32(pal.size())));
      return 0;
    case MCODEC_PROP_TRANSPARENT:
      v = f.transparent >= 0 ? 1 : 0;
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_IMAGE_INFO: {
      if (buf == nullptr || size < 12) return 2;
      MUInt32 rec[3] = {MUInt32(g->frames.size()), 0, g->global.empty() ? 0u : 1u};
      memcpy(buf, rec, 12);
      return 0;
    }
    // This query is also what moves to the next frame. Asking again before all lines are delivered
    // describes the same frame, and the last frame stays current.
    case MCODEC_PROP_FRAME_INFO: {
      if (buf == nullptr || size < MCODEC_FRAME_INFO_BYTES) return 2;
      // A frame whose lines were all delivered gives way to the next one.
      if (g->line >= f.h && g->frame + 1 < int(g->frames.size())) {
        ++g->frame;
        g->line = 0;
      }
      // Looked up again because f, bound at the top, still refers to the frame before a step
      // forward.
      const GifDecoder::Frame &cur = g->frames[size_t(g->frame)];
      uint8_t rec[MCODEC_FRAME_INFO_BYTES] = {};
      rec[MCODEC_FRAME_WIDTH] = uint8_t(cur.w);
      rec[MCODEC_FRAME_WIDTH + 1] = uint8_t(cur.w >> 8);
      rec[MCODEC_FRAME_HEIGHT] = uint8_t(cur.h);
      rec[MCODEC_FRAME_HEIGHT + 1] = uint8_t(cur.h >> 8);
      rec[MCODEC_FRAME_LEFT] = uint8_t(cur.left);
      rec[MCODEC_FRAME_TOP] = uint8_t(cur.top);
      rec[MCODEC_FRAME_HAS_PALETTE] = cur.pal.empty() ? 0 : 1;
      rec[MCODEC_FRAME_HAS_TRANS] = cur.transparent >= 0 ? 1 : 0;
      rec[MCODEC_FRAME_TRANS_INDEX] = uint8_t(cur.transparent >= 0 ? cur.transparent : 0);
      // The loaders' view of the record: position at bytes 0 and 2, line placement at 20.
      rec[0] = uint8_t(cur.left);
      rec[1] = uint8_t(cur.left >> 8);
      rec[2] = uint8_t(cur.top);
      rec[3] = uint8_t(cur.top >> 8);
      rec[20] = 1;
      memcpy(buf, rec, sizeof(rec));
      return 0;
    }
    case MCODEC_PROP_SECOND_BITMAP:
      v = MInt32(g->frames.size());
      return Put(buf, size, &v, 4);
    default:
      return 2;
  }
}

// The output size is the frame's: a request is taken and has no effect.
MRESULT s_GifSet(MDecoder *, MUInt32 id, MVoid *, MInt32) {
  return id == MCODEC_PROP_OUTPUT_SIZE ? 0 : 2;
}

// Delivers up to *lines rows of palette indices from where the last call stopped and sets *lines
// to the number copied, 0 once the frame is done. It does not change frames; that takes a frame
// info query.
MRESULT s_GifDec(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *first, MInt32 *lines) {
  GifDecoder *g = reinterpret_cast<GifDecoder *>(d);
  const GifDecoder::Frame &f = g->frames[size_t(g->frame)];
  MInt32 n = 0;
  if (first) *first = g->line;
  for (; n < *lines && g->line < f.h; ++n, ++g->line) {
    // The signed row offset lets a negative pitch fill the target upwards.
    memcpy(planes[0] + intptr_t(n) * pitches[0], f.px.data() + size_t(g->line) * f.w, size_t(f.w));
  }
  *lines = n;
  return 0;
}

// ---- ICO ------------------------------------------------------------------------------------

struct IcoDecoder {
  MDecoder head;
  MDecoderVTable table;
  int w, h, bpp;
  std::vector<uint8_t> pal;   // 4-byte entries
  std::vector<uint8_t> px;    // top-down rows of w x bpp/8
  std::vector<uint8_t> mask;  // top-down rows of (w + 31) / 32 x 4 bytes
  int line;
};

MRESULT s_IcoInit(MDecoder *d, MStream s) {
  IcoDecoder *c = reinterpret_cast<IcoDecoder *>(d);
  const std::vector<uint8_t> b = ReadAll(s);
  if (b.size() < 62 || b[0] != 0 || b[2] != 1) return 3;
  // Bytes 18 to 21 are the image offset in the first directory entry; the size and depth are then
  // taken from the bitmap header, not from the directory.
  const uint32_t off = b[18] | b[19] << 8 | b[20] << 16 | uint32_t(b[21]) << 24;
  if (off + 40 > b.size()) return 0x1006;
  const uint8_t *h = b.data() + off;
  c->w = h[4] | h[5] << 8;
  c->h = (h[8] | h[9] << 8) / 2;
  c->bpp = h[14];
  if ((c->bpp != 24 && c->bpp != 8) || c->w <= 0 || c->h <= 0) return 3;
  const uint8_t *p = h + 40;
  if (c->bpp == 8) {
    c->pal.assign(p, p + 1024);
    p += 1024;
  }
  const int row = ((c->w * c->bpp + 31) / 32) * 4, maskRow = ((c->w + 31) / 32) * 4;
  if (size_t(p - b.data()) + size_t(row + maskRow) * c->h > b.size()) return 0x1006;
  c->px.resize(size_t(c->w) * c->h * (c->bpp / 8));
  c->mask.resize(size_t(maskRow) * c->h);
  // Turns the bottom-up rows round. Colour rows lose their padding, mask rows keep it, which is
  // why s_IcoGet steps through the mask by maskRow.
  for (int y = 0; y < c->h; ++y) {
    memcpy(c->px.data() + size_t(c->h - 1 - y) * c->w * (c->bpp / 8), p + size_t(y) * row,
           size_t(c->w) * (c->bpp / 8));
    memcpy(c->mask.data() + size_t(c->h - 1 - y) * maskRow,
           p + size_t(row) * c->h + size_t(y) * maskRow, size_t(maskRow));
  }
  return 0;
}

MRESULT s_IcoDestroy(MDecoder *d) {
  delete reinterpret_cast<IcoDecoder *>(d);
  return 0;
}
MRESULT s_IcoType(MDecoder *, MUInt32 *id) {
  *id = kTestIcoClass;
  return 0;
}

MRESULT s_IcoGet(MDecoder *d, MUInt32 id, MVoid *buf, MInt32 size) {
  IcoDecoder *c = reinterpret_cast<IcoDecoder *>(d);
  MInt32 v = 0;
  switch (id) {
    case MCODEC_PROP_ORGANISATION:
      v = 1;
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_SIZE:
    case MCODEC_PROP_OUTPUT_SIZE: {
      const MInt32 wh[2] = {c->w, c->h};
      return Put(buf, size, wh, 8);
    }
    case MCODEC_PROP_NATIVE_FORMAT:
      v = c->bpp == 8 ? QVOLDCOLOR_INDEX8 : QVOLDCOLOR_B8G8R8;
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_PALETTE_SIZE:
      v = MInt32(c->pal.size());
      return Put(buf, size, &v, 4);
    case MCODEC_PROP_PALETTE:
      if (buf == nullptr) return 2;
      memcpy(buf, c->pal.data(),
             size_t(size < MInt32(c->pal.size()) ? size : MInt32(c->pal.size())));
      return 0;
    case MCODEC_PROP_ICO_MASK: {
      // The AND mask of the line delivered last.
      const int maskRow = ((c->w + 31) / 32) * 4;
      // Until a row has been delivered there is no mask row to give. The buffer must hold at least
      // the used bits, 2 bytes for a width of 10, though the padded row has 4.
      if (buf == nullptr || size < (c->w + 7) / 8 || c->line == 0) return 2;
      memcpy(buf, c->mask.data() + size_t(c->line - 1) * maskRow,
             size_t(size < maskRow ? size : maskRow));
      return 0;
    }
    case MCODEC_PROP_INFO_HEADER: {
      if (buf == nullptr || size != 40) return 2;
      memset(buf, 0, 40);
      // The last word packs two 16-bit fields, 1 plane below and the depth above: 24 bits give
      // 0x180001. The height is that of the picture, not the doubled one of the file.
      const MInt32 head[4] = {40, c->w, c->h, 1 | (c->bpp << 16)};
      memcpy(buf, head, sizeof(head));
      return 0;
    }
    default:
      return 2;
  }
}

MRESULT s_IcoSet(MDecoder *, MUInt32 id, MVoid *, MInt32) {
  return id == MCODEC_PROP_OUTPUT_SIZE ? 0 : 2;
}

MRESULT s_IcoDec(MDecoder *d, MByte **planes, MInt32 *pitches, MInt32 *first, MInt32 *lines) {
  IcoDecoder *c = reinterpret_cast<IcoDecoder *>(d);
  MInt32 n = 0;
  if (first) *first = c->line;
  const size_t row = size_t(c->w) * (c->bpp / 8);
  for (; n < *lines && c->line < c->h; ++n, ++c->line) {
    memcpy(planes[0] + intptr_t(n) * pitches[0], c->px.data() + size_t(c->line) * row, row);
  }
  *lines = n;
  return 0;
}

template <class T>
MRESULT Create(MHandle cm, MVoid **out, const MDecoderVTable &t) {
  if (cm == nullptr || out == nullptr) return 2;
  T *o = new T{};
  o->table = t;
  o->head.vt = &o->table;
  o->head.hQvcm = cm;
  *out = o;
  return 0;
}

}  // namespace

MRESULT TestGifDecoderCreate(MHandle cm, MVoid **out) {
  return Create<GifDecoder>(cm, out,
                            MDecoderVTable{s_GifInit, s_GifDestroy, s_GifType, s_Version, s_GifGet,
                                           s_GifSet, s_GifDec, nullptr, nullptr});
}

MRESULT TestIcoDecoderCreate(MHandle cm, MVoid **out) {
  return Create<IcoDecoder>(cm, out,
                            MDecoderVTable{s_IcoInit, s_IcoDestroy, s_IcoType, s_Version, s_IcoGet,
                                           s_IcoSet, s_IcoDec, nullptr, nullptr});
}

// The IDs must match what s_GifType and s_IcoType report.
void RegisterTestDecoders(MHandle cm) {
  QVCM_RegisterEx(cm, kTestGifClass, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_GIF, 3,
                  TestGifDecoderCreate);
  QVCM_RegisterEx(cm, kTestIcoClass, MCODEC_MAINTYPE_DECODER, MCODEC_SUBTYPE_ICO, 3,
                  TestIcoDecoderCreate);
}

}  // namespace qvtest
