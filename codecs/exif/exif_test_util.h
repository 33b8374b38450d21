// Fixtures of the EXIF tests: small JPEG files encoded and decoded with the test-only
// reference codec, segment builders, streams read back into vectors, temporary files.
#ifndef QVUI_CODECS_EXIF_EXIF_TEST_UTIL_H
#define QVUI_CODECS_EXIF_EXIF_TEST_UTIL_H

#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// jpeglib.h needs stdio.h first.
#include <jpeglib.h>

#include <string>
#include <vector>

#include "codecs/common/codec_test_util.h"
#include "jpeg_reference.h"
#include "qvui/qvexif.h"
#include "qvui/qvmem.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// A baseline JPEG of w x h pixels; with `jfif` it carries the usual APP0.
inline Bytes EncodeJpeg(int w, int h, bool jfif = false, int seed = 3) {
  std::vector<uint8_t> px((size_t)w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        px[((size_t)y * w + x) * 3 + k] = (uint8_t)((x * 7 + y * 5 + k * 40 + seed) & 0xFF);
  return RefEncodeJpeg(px, w, h, 3, [jfif](jpeg_compress_struct &c) {
    c.write_JFIF_header = jfif ? TRUE : FALSE;
    jpeg_set_quality(&c, 85, TRUE);
  });
}

struct JpegErr {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
inline void JpegErrorExit(j_common_ptr c) {
  longjmp(reinterpret_cast<JpegErr *>(c->err)->jump, 1);
}
inline void JpegSilent(j_common_ptr) {}

// Decoded RGB pixels of a JPEG; empty when it does not decode.
inline Bytes DecodeJpeg(const Bytes &file, int *w = nullptr, int *h = nullptr) {
  static jpeg_decompress_struct d;  // outside the setjmp frame's automatic objects
  static JpegErr err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.output_message = JpegSilent;
  Bytes px;
  jpeg_create_decompress(&d);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    px.clear();
    return px;
  }
  jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  px.resize((size_t)d.output_width * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = px.data() + (size_t)d.output_scanline * d.output_width * 3;
    jpeg_read_scanlines(&d, &r, 1);
  }
  if (w) *w = (int)d.output_width;
  if (h) *h = (int)d.output_height;
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return px;
}

// A segment FF marker, length, payload.
inline Bytes Segment(uint8_t marker, const Bytes &payload) {
  Bytes s = {0xFF, marker, (uint8_t)((payload.size() + 2) >> 8), (uint8_t)(payload.size() + 2)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}
inline Bytes Text(const char *t, size_t pad = 0) {
  Bytes b(t, t + strlen(t));
  b.resize(b.size() + pad, 0);
  return b;
}
// A payload of exactly n bytes that starts with `head`.
inline Bytes Payload(const Bytes &head, size_t n, uint8_t fill = 0x5A) {
  Bytes b = head;
  b.resize(n, fill);
  return b;
}
// The JPEG with the given segments placed right after FF D8.
inline Bytes WithSegments(const Bytes &jpeg, const std::vector<Bytes> &segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto &s : segments) out.insert(out.end(), s.begin(), s.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Everything in a stream, from its start.
inline Bytes StreamBytes(MStream s) {
  const MInt32 n = MStreamGetSize(s);
  Bytes b(n > 0 ? (size_t)n : 0);
  MStreamSeek(s, 0, 0);
  if (n > 0) MStreamRead(s, b.data(), n);
  return b;
}

// A temporary file holding bytes, removed on destruction.
class TempFile {
 public:
  explicit TempFile(const Bytes &content) {
    char name[] = "/tmp/qvexifXXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path_ = name;
    WriteFile(path_, content);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string &path() const { return path_; }
  Bytes Read() const { return ReadFile(path_); }

 private:
  std::string path_;
};

// A stream over a file opened for update; closed on destruction.
class FileStream {
 public:
  explicit FileStream(const std::string &path) : s_(MStreamOpenFromFileS(path.c_str(), 4)) {}
  ~FileStream() {
    if (s_) MStreamClose(s_);
  }
  MStream get() const { return s_; }

 private:
  MStream s_;
};

// An independent reading of the TIFF data of an APP1 Exif segment, for checking written blocks.
struct TiffEntry {
  uint16_t tag, type;
  uint32_t count;
  Bytes value;
  uint32_t raw;  // the value field as a number
};
struct TiffIfd {
  std::vector<TiffEntry> entries;
  uint32_t next = 0;
  const TiffEntry *Find(uint16_t tag) const {
    for (const auto &e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
};
struct Tiff {
  const uint8_t *p = nullptr;
  size_t len = 0;
  bool le = true;
  uint32_t U16(size_t o) const { return le ? p[o] | p[o + 1] << 8 : p[o] << 8 | p[o + 1]; }
  uint32_t U32(size_t o) const {
    return le ? (uint32_t)(p[o] | p[o + 1] << 8 | p[o + 2] << 16) | (uint32_t)p[o + 3] << 24
              : (uint32_t)p[o] << 24 | (uint32_t)(p[o + 1] << 16 | p[o + 2] << 8 | p[o + 3]);
  }
  // False when anything lies outside the data.
  bool Ifd(uint32_t off, TiffIfd *out) const {
    if (off + 2 > len) return false;
    const uint32_t n = U16(off);
    if (off + 2 + n * 12 + 4 > len) return false;
    static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    for (uint32_t i = 0; i < n; ++i) {
      const size_t e = off + 2 + i * 12;
      TiffEntry t;
      t.tag = (uint16_t)U16(e);
      t.type = (uint16_t)U16(e + 2);
      t.count = U32(e + 4);
      t.raw = U32(e + 8);
      const size_t bytes = (t.type < 13 ? sizes[t.type] : 0) * (size_t)t.count;
      const size_t at = bytes <= 4 ? e + 8 : t.raw;
      if (at + bytes > len) return false;
      t.value.assign(p + at, p + at + bytes);
      out->entries.push_back(t);
    }
    out->next = U32(off + 2 + n * 12);
    return true;
  }
};
// The TIFF view of the first APP1 Exif segment of a block; len 0 when there is none.
inline Tiff TiffOf(const Bytes &block) {
  Tiff t;
  size_t at = 0;
  while (at + 4 <= block.size() && block[at] == 0xFF) {
    const size_t len = (size_t)block[at + 2] << 8 | block[at + 3];
    if (block[at + 1] == 0xE1 && len >= 16 && at + 2 + len <= block.size() &&
        memcmp(&block[at + 4], "Exif\0\0", 6) == 0) {
      t.p = &block[at + 10];
      t.len = len - 8;
      t.le = t.p[0] == 'I';
      return t;
    }
    at += 2 + len;
  }
  return t;
}

}  // namespace qvtest

#endif
