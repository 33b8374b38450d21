// Test-side writer of image package files: a header word, one 12-byte little-endian directory
// entry {image ID, byte size, byte offset} per image with consecutive IDs, then the images' bytes
// in order. Tests write sound packages and then break one field through the entry offsets.
// Header only.
#ifndef QVUI_TESTS_SUPPORT_IMAGE_PACKAGE_WRITER_H
#define QVUI_TESTS_SUPPORT_IMAGE_PACKAGE_WRITER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace qvtest {

struct ImagePackage {
  static constexpr size_t kDirectory = 4;
  static constexpr size_t kEntryBytes = 12;
  // Where the fields of entry k lie.
  static size_t IdAt(size_t k) { return kDirectory + kEntryBytes * k; }
  static size_t SizeAt(size_t k) { return IdAt(k) + 4; }
  static size_t OffsetAt(size_t k) { return IdAt(k) + 8; }

  // The package of the images, entry 0 with the first ID; the header word holds the count.
  static std::vector<uint8_t> Write(uint32_t firstId,
                                    const std::vector<std::vector<uint8_t>> &images) {
    std::vector<uint8_t> out(kDirectory + kEntryBytes * images.size());
    Put(out, 0, uint32_t(images.size()));
    for (size_t k = 0; k < images.size(); ++k) {
      Put(out, IdAt(k), firstId + uint32_t(k));
      Put(out, SizeAt(k), uint32_t(images[k].size()));
      Put(out, OffsetAt(k), uint32_t(out.size()));
      out.insert(out.end(), images[k].begin(), images[k].end());
    }
    return out;
  }

  static void Put(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  }
};

}  // namespace qvtest

#endif
