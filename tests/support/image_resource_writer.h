// Test-side writer of a UI library's image resource file, independent of the image loader: the
// count, the index {image ID, offset} and at each offset a 524-byte header {kind, data size, 516
// filler bytes}, the data and, for every kind but 0, 32 bytes of compression information; every
// word little-endian. Texture payloads and raw bitmaps get their 36-byte data head from helpers;
// encoded images are whole files (made with the reference libraries by the tests). Tests break
// the bytes afterwards through the offsets the writer reports.
#ifndef QVUI_TESTS_SUPPORT_IMAGE_RESOURCE_WRITER_H
#define QVUI_TESTS_SUPPORT_IMAGE_RESOURCE_WRITER_H

#include <stdint.h>

#include <array>
#include <vector>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kImageHeaderSize = 524;
constexpr uint32_t kImageDataHeadSize = 36;
constexpr uint32_t kImageInfoSize = 32;

struct ImageEntry {
  uint32_t id = 0;
  uint32_t kind = 0;  // 1 texture payload, 2 raw bitmap, anything else an encoded file
  Bytes data;
  std::array<uint8_t, kImageInfoSize> info{};  // written unless kind is 0
  int64_t sizeDelta = 0;                       // added to the data size the header states
};

struct ImageResourceFile {
  Bytes bytes;
  std::vector<uint32_t> offsets;  // of each entry's header, in index order
};

// The data of a texture payload (words width, height at 4 and 8) and of a raw bitmap (words
// colour ID, width, height, pitch at 0 to 12); the other head words hold filler.
Bytes PayloadData(uint32_t width, uint32_t height, const Bytes &payload);
Bytes RawData(uint32_t colorId, uint32_t width, uint32_t height, uint32_t pitch,
              const Bytes &pixels);

// The entries in the order given (the loader expects them sorted by ID as signed numbers).
ImageResourceFile WriteImageResourceFile(const std::vector<ImageEntry> &entries);

}  // namespace qvtest

#endif
