// Image format sniffing: the format from the magic bytes at the start of the stream (file names
// are only mapped by extension, never trusted for decoding), then the size, bit depth and kind
// from the format's header. No pixel data is read; the only buffers are the 200-byte text
// search and one block for a TIFF directory. Every exit after the first read puts the stream
// back where the caller had it.
#include <cstdint>
#include <cstring>

#include "imaging/imgsniff.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcodec.h"
#include "qvui/qverror.h"
#include "qvui/qvimginfo.h"
#include "qvui/qvmem.h"

namespace {

constexpr MInt32 kMagicBytes = 10;
constexpr MInt32 kSvgSearchBytes = 200;
constexpr MInt32 kBmpFileHeaderBytes = 14;
constexpr MInt32 kBmpInfoHeaderBytes = 40;
constexpr MInt32 kTiffEntryBytes = 12;

constexpr MUInt16 kTiffTagWidth = 256;
constexpr MUInt16 kTiffTagLength = 257;
constexpr MUInt16 kTiffTagBitsPerSample = 258;
constexpr MUInt16 kTiffTagSamplesPerPixel = 277;
constexpr MUInt16 kTiffTypeShort = 3;
constexpr MUInt16 kTiffTypeLong = 4;
constexpr MUInt16 kExifTagThumbOffset = 0x0201;
constexpr MUInt16 kExifTagThumbLength = 0x0202;

// The parsers report through this, so a null pointer means the caller doesn't want that value and
// the setter drops it. A setter writes at once, so values found before a later failure stay
// written. Width and height also have setters of their own because TIFF keeps them in separate
// tags.
struct Outputs {
  MSIZE *size;
  MInt32 *kind;
  MInt32 *depth;
  void SetSize(MInt32 w, MInt32 h) const {
    if (size != nullptr) {
      size->width = w;
      size->height = h;
    }
  }
  void SetWidth(MInt32 w) const {
    if (size != nullptr) size->width = w;
  }
  void SetHeight(MInt32 h) const {
    if (size != nullptr) size->height = h;
  }
  void SetKind(MInt32 k) const {
    if (kind != nullptr) *kind = k;
  }
  void SetDepth(MInt32 d) const {
    if (depth != nullptr) *depth = d;
  }
};

MUInt16 GetWord(const MByte *p) {
  return MUInt16(p[0] | (p[1] << 8));
}
MUInt32 GetDWord(const MByte *p) {
  // The bytes are widened to unsigned before the shift; as an int, a top byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return MUInt32(p[0]) | (MUInt32(p[1]) << 8) | (MUInt32(p[2]) << 16) | (MUInt32(p[3]) << 24);
}
MUInt16 GetWordBE(const MByte *p) {
  return MUInt16((p[0] << 8) | p[1]);
}
MUInt32 GetDWordBE(const MByte *p) {
  return (MUInt32(p[0]) << 24) | (MUInt32(p[1]) << 16) | (MUInt32(p[2]) << 8) | MUInt32(p[3]);
}

// A short read counts as failure, though the bytes that did arrive may already be in the buffer.
bool ReadExact(MStream s, MVoid *buf, MInt32 n) {
  return MStreamRead(s, buf, n) == n;
}
bool ReadByte(MStream s, MByte *b) {
  return MStreamRead(s, b, 1) == 1;
}
bool SeekTo(MStream s, MInt32 pos) {
  return MStreamSeek(s, MSTREAM_SEEK_BEGIN, pos) == 0;
}
bool Skip(MStream s, MInt32 n) {
  return MStreamSeek(s, MSTREAM_SEEK_CUR, n) == 0;
}

// A big-endian word from the stream; a short read yields 0x1006, which callers take as read.
MUInt16 ReadWord(MStream s) {
  MByte b[2];
  if (!ReadExact(s, b, 2)) return MUInt16(MERR_FILE_READ);
  return GetWordBE(b);
}

// Restores the caller's stream position on every exit.
class PositionGuard {
 public:
  PositionGuard(MStream s, MInt32 pos) : s_(s), pos_(pos) {}
  // A destructor has no way to report a failed seek, so the result is dropped. Copying is deleted
  // so that one guard owns the restore.
  ~PositionGuard() { MStreamSeek(s_, MSTREAM_SEEK_BEGIN, pos_); }
  PositionGuard(const PositionGuard &) = delete;
  PositionGuard &operator=(const PositionGuard &) = delete;

 private:
  MStream s_;
  MInt32 pos_;
};

// Matches the four bytes exactly, in lower case. The bound `i + 4 <= n` keeps the compare inside
// the buffer, and with fewer than four bytes the loop doesn't run.
bool ContainsSvgTag(const MByte *buf, MInt32 n) {
  static const MByte kTag[4] = {'<', 's', 'v', 'g'};
  for (MInt32 i = 0; i + 4 <= n; ++i)
    if (std::memcmp(buf + i, kTag, 4) == 0) return true;
  return false;
}

// The format of the first ten bytes; 0 with 3 for the refused case and a failed text search.
MRESULT TellFormat(MStream s, const MByte *h, MUInt32 *type) {
  *type = 0;
  // A case whose further bytes don't match leaves the type at 0 and falls to the text search
  // below: 4D 5A enters at 'M', fails the second letter and is searched like plain text.
  switch (h[0]) {
    case 0xFF:
      if (h[1] == 0xD8) *type = MIMG_FILETYPE_JPEG;
      break;
    case 'G':
      if (h[1] == 'I' && h[2] == 'F') *type = MIMG_FILETYPE_GIF;
      break;
    case 'B':
      if (h[1] == 'M') *type = MIMG_FILETYPE_BMP;
      break;
    case 0x89:
      if (h[1] == 'P' && h[2] == 'N' && h[3] == 'G') *type = MIMG_FILETYPE_PNG;
      break;
    case 'I':
      if (h[1] == 'I') *type = MIMG_FILETYPE_TIFF;
      break;
    case 'M':
      if (h[1] == 'M') *type = MIMG_FILETYPE_TIFF;
      break;
    case 0x00:
      if (h[1] != 0x00) break;
      // Read as a WBMP, 00 00 01 00 would have a height of 0, which ParseWbmp refuses, so taking
      // it as an icon loses no usable WBMP. 00 00 01 05 differs in the fourth byte and goes on as
      // a WBMP of 1 by 5.
      if ((h[2] == 0x01 || h[2] == 0x02) && h[3] == 0x00) {
        *type = MIMG_FILETYPE_ICO;
      } else if (h[2] == 0x00 && h[4] == 'f' && h[5] == 't') {
        return MERR_UNSUPPORTED;  // an ISO media file, not a WBMP
      } else {
        *type = MIMG_FILETYPE_WBMP;
      }
      break;
    case 'F':
      if (h[1] == 'W' && h[2] == 'S') *type = MIMG_FILETYPE_SWF;
      break;
    default:
      break;
  }
  if (*type != 0) return MERR_NONE;

  // No magic number: an SVG document names its root element early.
  const MInt32 q = MStreamTell(s);
  // The search covers the stream from its beginning, including the ten bytes already examined.
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  MByte *buf = static_cast<MByte *>(MMemAlloc(nullptr, kSvgSearchBytes));
  if (buf == nullptr) {
    MStreamSeek(s, MSTREAM_SEEK_BEGIN, q);
    return MERR_UNSUPPORTED;
  }
  const MInt32 got = MStreamRead(s, buf, kSvgSearchBytes);
  // Fewer than 200 bytes is fine for a short document; the search is limited to what arrived, and
  // an empty or failed read counts as not found.
  const bool found = got > 0 && ContainsSvgTag(buf, got);
  MMemFree(nullptr, buf);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, q);
  if (!found) return MERR_UNSUPPORTED;
  *type = MIMG_FILETYPE_SVG;
  return MERR_NONE;
}

// Reads the header's own size first, then goes back and reads the header whole, so the offsets
// below count from the header's start. The listed sizes share the layout of their first 40 bytes,
// which is all that is needed.
MRESULT ParseBmp(MStream s, const Outputs &o) {
  MByte b[kBmpInfoHeaderBytes] = {};
  if (!SeekTo(s, kBmpFileHeaderBytes)) return MERR_FILE_SEEK;
  if (!ReadExact(s, b, 4)) return MERR_INVALID_PARAM;
  if (!SeekTo(s, kBmpFileHeaderBytes)) return MERR_FILE_SEEK;
  const MUInt32 headerSize = GetDWord(b);
  if (headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    if (!ReadExact(s, b, kBmpInfoHeaderBytes)) return MERR_FILE_READ;
    const MInt32 h = MInt32(GetDWord(b + 8));
    // A negative height marks rows stored top-down, and its absolute value is reported: -3 gives
    // 3. INT32_MIN has no positive counterpart, so it becomes INT32_MAX instead of overflowing on
    // negation.
    o.SetSize(MInt32(GetDWord(b + 4)), h >= 0 ? h : (h == INT32_MIN ? INT32_MAX : -h));
    o.SetDepth(GetWord(b + 14));
  } else {
    // The OS/2 core header: u32 size, u16 width, u16 height, u16 planes, u16 bit count.
    if (!ReadExact(s, b, 12)) return MERR_FILE_READ;
    o.SetSize(GetWord(b + 4), GetWord(b + 6));
    o.SetDepth(GetWord(b + 10));
  }
  return MERR_NONE;
}

// C4, C8 and CC lie inside the frame range but don't start a frame: taking a Huffman table (C4)
// for one would read table bytes as the image size.
bool IsFrameMarker(MByte m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// From the stream's position: SOI, then markers up to the first frame header.
MRESULT ParseJpeg(MStream s, const Outputs &o) {
  // There is no seek here, since a thumbnail's JPEG starts in the middle of the file. The caller
  // must leave the stream on the FF D8.
  if (ReadWord(s) != 0xFFD8) return MERR_UNSUPPORTED;
  for (;;) {
    MByte m = 0;
    // Looks for the next FF, passing over other bytes, and then over repeated FF fill bytes, so
    // that m ends up as the marker code.
    do {
      if (!ReadByte(s, &m)) return MERR_FILE_READ;
    } while (m != 0xFF);
    do {
      if (!ReadByte(s, &m)) return MERR_FILE_READ;
    } while (m == 0xFF);
    if (IsFrameMarker(m)) {
      if (m == 0xC0) {
        o.SetKind(MIMG_KIND_JPEG_BASELINE);
      } else if (m == 0xC2 || m == 0xC6 || m == 0xCA) {
        o.SetKind(MIMG_KIND_JPEG_PROGRESSIVE);
      } else {
        o.SetKind(MIMG_KIND_OTHER);
      }
      // Steps over the two-byte segment length and the sample precision, which puts height next,
      // then width, then the component count.
      if (!Skip(s, 3)) return MERR_FILE_SEEK;
      const MUInt16 h = ReadWord(s);
      const MUInt16 w = ReadWord(s);
      MByte count = 0;
      if (!ReadByte(s, &count)) return MERR_FILE_READ;
      o.SetSize(w, h);
      // Four components are reported as 24 bits, not 32; otherwise it is eight bits a component,
      // so 1 gives 8 and 3 gives 24.
      o.SetDepth(count == 4 ? 24 : count * 8);
      return MERR_NONE;
    }
    // End of image, or the start of the scan data: a frame header would have to come before
    // either, so the search stops here.
    if (m == 0xD9 || m == 0xDA) return MERR_UNSUPPORTED;
    const MUInt16 length = ReadWord(s);
    // The length includes its own two bytes, already read: 16 leaves 14 to skip. The cast keeps
    // the distance from going negative, so a length of 0 skips 65534 forward and the loop can't
    // move back over the same bytes.
    if (!Skip(s, MUInt16(length - 2))) return MERR_FILE_SEEK;
  }
}

// Reports the logical screen from the 13 bytes at the start of the file, not the size of a frame.
// The low three bits of byte 10 are the depth less one, so a value of 1 gives 2 bits. The kind is
// left alone; CountGifImages finds it.
MRESULT ParseGif(MStream s, const Outputs &o) {
  if (MStreamGetSize(s) <= 12) return MERR_UNSUPPORTED;
  MByte b[13];
  if (!SeekTo(s, 0) || !ReadExact(s, b, 13)) return MERR_UNSUPPORTED;
  o.SetSize(GetWord(b + 6), GetWord(b + 8));
  o.SetDepth((b[10] & 7) + 1);
  return MERR_NONE;
}

MRESULT ParsePng(MStream s, const Outputs &o) {
  // The fields used end at byte 25, so a stream needs at least 26 bytes.
  if (MStreamGetSize(s) <= 25) return MERR_UNSUPPORTED;
  MByte b[10];
  if (!SeekTo(s, 0) || !ReadExact(s, b, 4)) return MERR_FILE_READ;
  if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return MERR_UNSUPPORTED;
  // The header chunk's data starts at 16, after the 8-byte signature and the chunk's length and
  // name. The ten bytes are width, height, bits per channel and colour type.
  if (!SeekTo(s, 16)) return MERR_FILE_SEEK;
  if (!ReadExact(s, b, 10)) return MERR_FILE_READ;
  if (!SeekTo(s, 0)) return MERR_FILE_SEEK;
  // Bits per pixel are bits per channel times channels. Palette images hold one index a pixel, so
  // 4 bits stay 4; grey with alpha at 8 gives 16 and RGBA at 8 gives 32. Colour type 2 keeps the
  // default of 3.
  MInt32 channels = 3;
  switch (b[9]) {
    case 0:
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      break;
  }
  o.SetSize(MInt32(GetDWordBE(b)), MInt32(GetDWordBE(b + 4)));
  o.SetDepth(b[8] * channels);
  return MERR_NONE;
}

// A WBMP multi-byte integer: seven bits a byte, high bit set on all but the last, at most three.
bool GetDimension(MStream s, MUInt16 *value) {
  MUInt16 v = 0;
  // For example, 0x81 0x48 is 1 * 128 + 72 = 200. A short read returns false and leaves the
  // caller's value as it was.
  for (int i = 0; i < 3; ++i) {
    MByte b = 0;
    if (!ReadByte(s, &b)) return false;
    v = MUInt16(v * 128 + (b & 0x7F));
    if ((b & 0x80) == 0) break;
  }
  *value = v;
  return true;
}

// Reads from the current position, so the stream must be at the start of the file;
// s_UtilsGetImgInfo seeks there first. A zero width or height is refused before any output is
// written.
MRESULT ParseWbmp(MStream s, const Outputs &o) {
  MByte b[2];
  if (!ReadExact(s, b, 2)) return MERR_FILE_READ;
  if (b[0] != 0 || b[1] != 0) return MERR_UNSUPPORTED;
  MUInt16 w = 0, h = 0;
  if (!GetDimension(s, &w) || !GetDimension(s, &h)) return MERR_FILE_READ;
  if (w == 0 || h == 0) return MERR_UNSUPPORTED;
  o.SetSize(w, h);
  o.SetDepth(1);
  return MERR_NONE;
}

// A directory entry in host byte order. Depending on type and count, `value` is the value itself
// or a file offset to it.
struct TiffEntry {
  MUInt16 tag, type;
  MUInt32 count, value;
};

// Loads the first directory whole and goes through it twice. The sample count (277) normally comes
// after the bits per sample (258) in a directory sorted by tag, so the depth can't be judged until
// the first pass is done.
MRESULT ParseTiff(MStream s, const Outputs &o) {
  MByte b[8];
  if (!SeekTo(s, 0) || !ReadExact(s, b, 8)) return MERR_FILE_READ;
  bool big;
  if (b[0] == 'I' && b[1] == 'I') {
    big = false;
  } else if (b[0] == 'M' && b[1] == 'M') {
    big = true;
  } else {
    return MERR_UNSUPPORTED;
  }
  auto word = [big](const MByte *p) { return big ? GetWordBE(p) : GetWord(p); };
  auto dword = [big](const MByte *p) { return big ? GetDWordBE(p) : GetDWord(p); };
  if (word(b + 2) != 42) return MERR_UNSUPPORTED;
  const MUInt32 ifd = dword(b + 4);
  // File offsets are unsigned 32-bit but the stream seeks with a signed one, so a larger offset is
  // refused before the cast can turn it negative.
  if (ifd > MUInt32(INT32_MAX) || !SeekTo(s, MInt32(ifd))) return MERR_FILE_SEEK;
  MByte c[2];
  if (!ReadExact(s, c, 2)) return MERR_FILE_READ;
  const MInt32 count = word(c);
  if (count == 0) return MERR_NONE;
  // The count is 16 bits, so the block is at most 65535 * 12 = 786420 bytes and the product can't
  // overflow.
  MByte *raw = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(count) * kTiffEntryBytes));
  if (raw == nullptr) return MERR_NO_MEMORY;
  // Frees the directory on each of the returns below.
  struct Free {
    MByte *p;
    ~Free() { MMemFree(nullptr, p); }
  } release{raw};
  if (!ReadExact(s, raw, count * kTiffEntryBytes)) return MERR_FILE_READ;

  auto entry = [&](MInt32 i) {
    const MByte *p = raw + i * kTiffEntryBytes;
    TiffEntry e{word(p), word(p + 2), dword(p + 4), 0};
    // A single SHORT lies in the first two bytes of the value field; anything longer is an
    // offset, a whole word also in a big-endian file.
    e.value = big && e.type == kTiffTypeShort && e.count == 1 ? GetWordBE(p + 8) : dword(p + 8);
    return e;
  };
  auto scalar = [](const TiffEntry &e) {
    // In a little-endian file a SHORT is the low half of the word, so the mask drops the two
    // padding bytes above it.
    return e.type == kTiffTypeShort ? MUInt32(e.value & 0xFFFF) : e.value;
  };
  // One sample per pixel is assumed when the tag is absent.
  MUInt32 samples = 1;
  for (MInt32 i = 0; i < count; ++i) {
    const TiffEntry e = entry(i);
    if (e.tag == kTiffTagSamplesPerPixel) samples = scalar(e);
    if (e.tag == kTiffTagWidth) o.SetWidth(MInt32(scalar(e)));
    if (e.tag == kTiffTagLength) o.SetHeight(MInt32(scalar(e)));
  }
  // With no depth wanted the second pass is left out, along with its check of the sample count, so
  // such a file can still succeed.
  if (o.depth == nullptr) return MERR_NONE;
  for (MInt32 i = 0; i < count; ++i) {
    const TiffEntry e = entry(i);
    if (e.tag != kTiffTagBitsPerSample) continue;
    // There must be a bit count for each sample. The size is already written by now and stays
    // written when this refuses.
    if (samples > e.count) return MERR_UNSUPPORTED;
    if (e.count == 1) {
      o.SetDepth(MInt32(scalar(e)));
    } else if (e.type == kTiffTypeShort || e.type == kTiffTypeLong) {
      // More values than fit in the entry: the first one, at the entry's offset.
      if (e.value > MUInt32(INT32_MAX) || !SeekTo(s, MInt32(e.value))) return MERR_FILE_SEEK;
      MByte v[4];
      const MInt32 n = e.type == kTiffTypeShort ? 2 : 4;
      if (!ReadExact(s, v, n)) return MERR_FILE_READ;
      o.SetDepth(MInt32(n == 2 ? word(v) : dword(v)));
    }
  }
  return MERR_NONE;
}

MRESULT ParseIco(MStream s, const Outputs &o) {
  MByte dir[6] = {}, ent[16] = {}, info[kBmpInfoHeaderBytes] = {};
  MStreamRead(s, dir, 6);
  // No images, or a directory cut short before its count, which then still reads as 0.
  if (GetWord(dir + 4) == 0) return MERR_UNSUPPORTED;
  // The header reads of the first image are taken as they come: the buffers start zeroed.
  MStreamRead(s, ent, 16);
  const MUInt32 offset = GetDWord(ent + 12);
  if (offset <= MUInt32(INT32_MAX)) SeekTo(s, MInt32(offset));
  MStreamRead(s, info, kBmpInfoHeaderBytes);
  // The height in an icon's bitmap header covers the colour image and the mask below it, so 64
  // means 32 rows.
  o.SetSize(MInt32(GetDWord(info + 4)), MInt32(GetDWord(info + 8)) / 2);
  o.SetDepth(GetWord(info + 14));
  return MERR_NONE;
}

// Moves the stream to the first byte of the JPEG thumbnail in the file's Exif block.
MRESULT WalkToThumbnail(MStream s) {
  MByte b[8];
  if (!ReadExact(s, b, 4) || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) {
    return MERR_INVALID_PARAM;
  }
  MByte m = b[3];
  while (m != 0xE1) {
    // Just the APPn segments E0 to EF may come before the Exif one; another marker ends the walk.
    if (m < 0xE0 || m > 0xEF || !ReadExact(s, b, 2)) return MERR_INVALID_PARAM;
    const MInt32 length = GetWordBE(b);
    if (!Skip(s, length - 2) || !ReadByte(s, &m) || m != 0xFF) return MERR_INVALID_PARAM;
    do {
      if (!ReadByte(s, &m)) return MERR_INVALID_PARAM;
    } while (m == 0xFF);
  }
  if (!ReadExact(s, b, 2)) return MERR_INVALID_PARAM;
  const MUInt32 segment = GetWordBE(b);
  if (!ReadExact(s, b, 6) || std::memcmp(b, "Exif\0\0", 6) != 0) return MERR_INVALID_PARAM;
  // Offsets inside the Exif block count from this point, not from the start of the file.
  const MInt32 tiff = MStreamTell(s);
  if (tiff < 0 || !ReadExact(s, b, 8)) return MERR_INVALID_PARAM;
  const bool big = !(b[0] == 'I' && b[1] == 'I');
  auto word = [big](const MByte *p) { return big ? GetWordBE(p) : GetWord(p); };
  auto dword = [big](const MByte *p) { return big ? GetDWordBE(p) : GetDWord(p); };
  const MUInt32 ifd0 = dword(b + 4);
  // The eight header bytes are already read, so a directory offset below 8 would point back into
  // them.
  if (ifd0 < 8 || ifd0 > 0xFFFF) return MERR_INVALID_PARAM;
  if (ifd0 != 8 && !Skip(s, MInt32(ifd0 - 8))) return MERR_INVALID_PARAM;
  // The first directory's entries, 12 bytes each, are stepped over to reach the link to the second
  // one behind them.
  if (!ReadExact(s, b, 2) || !Skip(s, word(b) * 12)) return MERR_INVALID_PARAM;
  if (!ReadExact(s, b, 4)) return MERR_INVALID_PARAM;
  const MUInt32 ifd1 = dword(b);
  // The segment length counts itself (2) and the Exif mark (6) as well as the TIFF data, hence the
  // 8. Adding in 64 bits keeps an offset near the 32-bit limit from wrapping to a small number and
  // passing.
  if (ifd1 == 0 || uint64_t(ifd1) + 8 >= segment) return MERR_INVALID_PARAM;
  if (!SeekTo(s, tiff + MInt32(ifd1)) || !ReadExact(s, b, 2)) return MERR_INVALID_PARAM;
  const MInt32 count = word(b);
  if (count == 0) return MERR_INVALID_PARAM;
  bool marked = false;
  int64_t thumb = 0;
  for (MInt32 i = 0; i < count; ++i) {
    MByte e[12];
    if (!ReadExact(s, e, 12)) return MERR_INVALID_PARAM;
    const MUInt16 tag = word(e);
    const MUInt32 value = dword(e + 8);
    if (tag == kExifTagThumbOffset) {
      marked = true;
      // Summed in 64 bits because the value can be any 32-bit number; the range is checked after
      // the loop, before the cast.
      thumb = int64_t(tiff) + value;
    } else if (tag == kExifTagThumbLength && value == 0) {
      // A length of zero after the offset means that no thumbnail is stored, so the offset is
      // dropped.
      marked = false;
    }
  }
  if (!marked || thumb > INT32_MAX || !SeekTo(s, MInt32(thumb))) return MERR_INVALID_PARAM;
  return MERR_NONE;
}

}  // namespace

// Tells the format, then hands the stream to that format's parser. The type is reported even when
// the header is refused. Type and kind are cleared at the start, but size and depth keep the
// caller's values unless a parser writes them.
MRESULT s_UtilsGetImgInfo(MStream stream, MBool thumbnail, MUInt32 *fileType, MSIZE *size,
                          MInt32 *kind, MInt32 *bitsPerPixel) {
  if (stream == nullptr) return MERR_INVALID_PARAM;
  if (fileType != nullptr) *fileType = 0;
  if (kind != nullptr) *kind = MIMG_KIND_NONE;
  const MInt32 start = MStreamTell(stream);
  // Declared before the first seek, so the returns below all restore the position.
  PositionGuard guard(stream, start);
  if (MStreamSeek(stream, MSTREAM_SEEK_BEGIN, 0) != 0) return MERR_FILE_SEEK;
  MByte h[kMagicBytes] = {};
  // A stream shorter than ten bytes is refused even if its first bytes would match a format.
  if (MStreamRead(stream, h, kMagicBytes) < kMagicBytes) return MERR_FILE_READ;
  MUInt32 type = 0;
  const MRESULT told = TellFormat(stream, h, &type);
  if (fileType != nullptr) *fileType = type;
  if (told != MERR_NONE) return told;
  // Asked for the type alone, SVG and SWF succeed here, and thumbnail mode returns without looking
  // for a thumbnail.
  if (size == nullptr && kind == nullptr && bitsPerPixel == nullptr) return MERR_NONE;

  // The JPEG, WBMP and ICO parsers and the thumbnail walk read from the current position, so this
  // seek is needed.
  if (!SeekTo(stream, 0)) return MERR_FILE_SEEK;
  // The walk itself checks for a JPEG, so another format fails there. Afterwards the stream is on
  // the thumbnail, which is parsed like a JPEG file.
  if (thumbnail) {
    const MRESULT walked = WalkToThumbnail(stream);
    if (walked != MERR_NONE) return walked;
    type = MIMG_FILETYPE_JPEG;
  }
  const Outputs o{size, kind, bitsPerPixel};
  switch (type) {
    case MIMG_FILETYPE_BMP:
      return ParseBmp(stream, o);
    case MIMG_FILETYPE_JPEG:
      return ParseJpeg(stream, o);
    case MIMG_FILETYPE_GIF:
      return ParseGif(stream, o);
    case MIMG_FILETYPE_PNG:
      return ParsePng(stream, o);
    case MIMG_FILETYPE_WBMP:
      return ParseWbmp(stream, o);
    case MIMG_FILETYPE_TIFF:
      return ParseTiff(stream, o);
    case MIMG_FILETYPE_ICO:
      return ParseIco(stream, o);
    default:
      return MERR_UNSUPPORTED;  // SVG and SWF carry no header we read
  }
}

MUInt32 MdUtilsGetFileType(const MChar *fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return 0;
  // The search starts at the second character, so a name such as ".png" has no extension, while
  // "a.b.png" uses its last dot.
  const MChar *dot = std::strrchr(fileName + 1, '.');
  if (dot == nullptr || dot[1] == '\0') return 0;
  struct Ext {
    const char *name;
    MUInt32 type;
  };
  // The entries must be in lower case, since just the caller's side is lowered in the comparison.
  static const Ext kExts[] = {
      {"bmp", MIMG_FILETYPE_BMP},  {"jpg", MIMG_FILETYPE_JPEG},  {"jpeg", MIMG_FILETYPE_JPEG},
      {"gif", MIMG_FILETYPE_GIF},  {"png", MIMG_FILETYPE_PNG},   {"wbmp", MIMG_FILETYPE_WBMP},
      {"swf", MIMG_FILETYPE_SWF},  {"svg", MIMG_FILETYPE_SVG},   {"svgz", MIMG_FILETYPE_SVG},
      {"tif", MIMG_FILETYPE_TIFF}, {"tiff", MIMG_FILETYPE_TIFF}, {"ico", MIMG_FILETYPE_ICO},
      {"icon", MIMG_FILETYPE_ICO},
  };
  const MChar *ext = dot + 1;
  auto lower = [](MChar c) { return c >= 'A' && c <= 'Z' ? MChar(c - 'A' + 'a') : c; };
  for (const Ext &e : kExts) {
    size_t i = 0;
    while (e.name[i] != '\0' && lower(ext[i]) == e.name[i]) ++i;
    // Both strings must end together, so "jpeg2" doesn't match "jpeg". The comparison stops at the
    // end of a shorter extension, because its zero byte differs from the entry's letter.
    if (e.name[i] == '\0' && ext[i] == '\0') return e.type;
  }
  return 0;
}

MRESULT MdUtilsGetImgInfoEx(MStream stream, MUInt32 *fileType, MSIZE *size, MInt32 *kind,
                            MInt32 *bitsPerPixel) {
  return s_UtilsGetImgInfo(stream, MFALSE, fileType, size, kind, bitsPerPixel);
}

MRESULT MdUtilsGetImgInfo(MStream stream, MUInt32 *fileType, MSIZE *size, MInt32 *bitsPerPixel) {
  return s_UtilsGetImgInfo(stream, MFALSE, fileType, size, nullptr, bitsPerPixel);
}

MRESULT MdUtilsGetThumbImgInfoEx(MStream stream, MUInt32 *fileType, MSIZE *size, MInt32 *kind,
                                 MInt32 *bitsPerPixel) {
  return s_UtilsGetImgInfo(stream, MTRUE, fileType, size, kind, bitsPerPixel);
}

namespace {

// Sub-blocks up to the zero-size terminator. `strict`: a failed skip is 5 (image data).
MRESULT SkipSubBlocks(MStream s, bool strict) {
  for (;;) {
    MByte n = 0;
    if (!ReadByte(s, &n)) return MERR_FILE_READ;
    if (n == 0) return MERR_NONE;
    // For an extension a failed skip is let pass, and the next size read decides whether the walk
    // can go on.
    if (!Skip(s, n) && strict) return MERR_BAD_STATE;
  }
}

bool SkipColorTable(MStream s, MByte flags) {
  if ((flags & 0x80) == 0) return true;
  // The low three bits give the number of colours as a power of two: 0x81 means 2^2 = 4 colours of
  // three bytes, 12 bytes in all.
  return Skip(s, 3 * (1 << ((flags & 7) + 1)));
}

// Counts a GIF's images up to two: kind 2 for one, 3 for more.
MRESULT CountGifImages(MStream s, MInt32 *kind) {
  const MInt32 start = MStreamTell(s);
  PositionGuard guard(s, start);
  if (start != 0 && !SeekTo(s, 0)) return MERR_FILE_SEEK;
  MByte b[6];
  if (!ReadExact(s, b, 6)) return MERR_FILE_READ;
  if (b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return MERR_BAD_STATE;
  if (!ReadExact(s, b, 4)) return MERR_INVALID_PARAM;  // logical screen width and height
  // Flags, background index and pixel aspect; the flags say whether a global colour table follows.
  if (!ReadExact(s, b, 3)) return MERR_FILE_READ;
  SkipColorTable(s, b[0]);
  MInt32 images = 0;
  for (;;) {
    MByte block = 0;
    // A file that ends between blocks, without a trailer, is accepted with the images seen so far.
    if (!ReadByte(s, &block)) break;
    if (block == 0x2C) {
      MByte flags = 0, lzw = 0;
      // Steps over the image's position and size, four 16-bit numbers, to its flags.
      if (!Skip(s, 8)) return MERR_BAD_STATE;
      if (!ReadByte(s, &flags)) return MERR_FILE_READ;
      SkipColorTable(s, flags);
      // The minimum code size stands before the sub-blocks. It is read just to get past it; taken
      // as a block size it would throw the walk off.
      if (!ReadByte(s, &lzw)) return MERR_FILE_READ;
      const MRESULT r = SkipSubBlocks(s, true);
      if (r != MERR_NONE) return r;
      // Two images settle the answer, so the rest of the file isn't read.
      if (++images == 2) {
        *kind = MIMG_KIND_GIF_ANIMATED;
        return MERR_NONE;
      }
    } else if (block == 0x21) {
      MByte label = 0;
      if (!ReadByte(s, &label)) return MERR_FILE_READ;
      const MRESULT r = SkipSubBlocks(s, false);
      if (r != MERR_NONE) return r;
    } else {
      break;  // trailer or anything else
    }
  }
  *kind = MIMG_KIND_GIF_SINGLE;
  return MERR_NONE;
}

// No magic matched: ask the decoder components whether one of them takes the stream.
MRESULT FileInfoFromDecoder(MHandle cm, MStream s, MUInt32 *type, MSIZE *size, MInt32 *kind,
                            MInt32 *depth) {
  if (kind != nullptr) *kind = MIMG_KIND_NONE;
  const MInt32 start = MStreamTell(s);
  PositionGuard guard(s, start);
  MStreamSeek(s, MSTREAM_SEEK_BEGIN, 0);
  MCodec *codec = nullptr;
  const MRESULT r = MCodec_CreateDecoderEx(cm, s, 0, 0, nullptr, 0, &codec);
  // The guard puts the stream back on this return too, whatever the decoders read while trying it.
  if (r != MERR_NONE) return r;
  *type = MIMG_FILETYPE_BY_DECODER;
  if (size != nullptr || kind != nullptr || depth != nullptr) {
    MInt32 wh[2] = {0, 0};
    // The 8 is the byte size of the two integers. A property that can't be read is no error; the
    // caller's size then stays as it was.
    if (MCodec_GetProp(codec, MCODEC_PROP_SIZE, wh, 8) == MERR_NONE && size != nullptr) {
      size->width = wh[0];
      size->height = wh[1];
    }
    if (kind != nullptr) *kind = MIMG_KIND_OTHER;
    MInt32 native = 0;
    if (MCodec_GetProp(codec, MCODEC_PROP_NATIVE_FORMAT, &native, 4) == MERR_NONE &&
        depth != nullptr) {
      MUInt32 bpp = 0;
      MdUtilsFormatOldColorID(MUInt32(native), nullptr, nullptr, &bpp, nullptr);
      *depth = MInt32(bpp);
    }
  }
  // Destroyed before the guard runs, so the position is restored after the codec has finished with
  // the stream.
  MCodec_Destroy(codec);
  return MERR_NONE;
}

}  // namespace

// Adds two steps to the sniffer: the decoder components when no format was recognised, and the
// image count for a GIF whose kind is wanted. A recognised format with a refused header, such as
// SVG, keeps its error and isn't offered to a decoder.
MRESULT MImgGetFileInfo(MHandle codecContext, MStream stream, MUInt32 *fileType, MSIZE *size,
                        MInt32 *kind, MInt32 *bitsPerPixel) {
  // Kept locally because the choices below need the type even when the caller passes null for it.
  MUInt32 type = 0;
  MRESULT r = s_UtilsGetImgInfo(stream, MFALSE, &type, size, kind, bitsPerPixel);
  if (type == 0 && codecContext != nullptr && r != MERR_NONE) {
    if (stream == nullptr) return MERR_INVALID_PARAM;
    r = FileInfoFromDecoder(codecContext, stream, &type, size, kind, bitsPerPixel);
  } else if (type == MIMG_FILETYPE_GIF && r == MERR_NONE && kind != nullptr) {
    // If the count fails its error becomes the result, with the size and depth already written and
    // the kind still MIMG_KIND_NONE.
    r = CountGifImages(stream, kind);
  }
  if (fileType != nullptr) *fileType = type;
  return r;
}
