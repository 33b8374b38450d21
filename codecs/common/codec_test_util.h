// Helpers shared by the codec tests: memory streams over byte vectors, corpus paths, PNG files
// decoded by libpng's simplified reader.
#ifndef QVUI_CODECS_COMMON_CODEC_TEST_UTIL_H
#define QVUI_CODECS_COMMON_CODEC_TEST_UTIL_H

#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "qvui/qvstream.h"

namespace qvtest {

// A memory stream over a copy of the bytes; closed on destruction.
class MemStream {
 public:
  explicit MemStream(const std::vector<uint8_t> &bytes) : data_(bytes) {
    // An empty vector may return a null data(), so one padding byte gives the stream a real
    // address; the size passed below is still 0.
    if (data_.empty()) data_.push_back(0);
    s_ = MStreamOpenFromMemoryBlock(data_.data(), (MInt32)bytes.size());
  }
  ~MemStream() {
    // This runs before the members are destroyed, so data_ is still alive while the stream over it
    // is closed.
    if (s_) MStreamClose(s_);
  }
  // A copy would hold the same handle and close it a second time.
  MemStream(const MemStream &) = delete;
  MemStream &operator=(const MemStream &) = delete;
  MStream get() const { return s_; }

 private:
  std::vector<uint8_t> data_;
  MStream s_ = nullptr;
};

// The result is empty both for a file that cannot be opened and for one with no bytes.
inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

inline bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result also
  // reports buffered data that could not be written out.
  return fclose(f) == 0 && ok;
}

inline std::string CorpusDir(const char *sub) {
  return std::string(QVUI_CORPUS_DIR) + "/" + sub;
}

// Declared here and defined below the namespace, after the directory headers are included.
inline std::vector<std::string> ListFiles(const std::string &dir, const char *ext);

// Decodes a PNG file into 8-bit RGBA with libpng's simplified API; empty on failure.
inline std::vector<uint8_t> DecodePngRgba(const std::vector<uint8_t> &file, uint32_t *w,
                                          uint32_t *h) {
  std::vector<uint8_t> px;
  png_image img;
  memset(&img, 0, sizeof img);
  // libpng expects the structure zeroed and its version set before the first call.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) return px;
  // The begin call fills in the file's own format, so RGBA is requested after it, and before
  // PNG_IMAGE_SIZE, which depends on the format: 2 x 3 pixels need 24 bytes.
  img.format = PNG_FORMAT_RGBA;
  px.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows from the top down. The caller's width and height
  // are set only once this succeeds.
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&img);
    px.clear();
    return px;
  }
  *w = img.width;
  *h = img.height;
  return px;
}

}  // namespace qvtest

#include <dirent.h>

#include <algorithm>

inline std::vector<std::string> qvtest::ListFiles(const std::string &dir, const char *ext) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  if (!d) return out;
  const std::string e(ext);
  while (dirent *ent = readdir(d)) {
    std::string n = ent->d_name;
    // The suffix match is case-sensitive, and a name that consists of the extension alone is left
    // out.
    if (n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0) out.push_back(n);
  }
  closedir(d);
  // readdir promises no order; sorting makes runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

#endif
