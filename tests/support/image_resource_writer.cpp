// Test-side writer of image resource files (see image_resource_writer.h).
#include "image_resource_writer.h"

namespace qvtest {

namespace {

void Le32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// The 36-byte data head: nine words, the given ones at their places, filler elsewhere.
Bytes Head(const std::vector<std::pair<int, uint32_t>> &words) {
  uint32_t w[9];
  // Words not given keep a filler that shows their index, so word 4 reads 0x5A5A0004.
  for (int i = 0; i < 9; ++i) w[i] = 0x5A5A0000u + uint32_t(i);
  // Each index must be 0 to 8, as it is not checked; a repeated index keeps the last value.
  for (const auto &p : words) w[p.first] = p.second;
  Bytes b;
  for (uint32_t v : w) Le32(b, v);
  return b;
}

}  // namespace

Bytes PayloadData(uint32_t width, uint32_t height, const Bytes &payload) {
  Bytes b = Head({{1, width}, {2, height}});
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes RawData(uint32_t colorId, uint32_t width, uint32_t height, uint32_t pitch,
              const Bytes &pixels) {
  Bytes b = Head({{0, colorId}, {1, width}, {2, height}, {3, pitch}});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

ImageResourceFile WriteImageResourceFile(const std::vector<ImageEntry> &entries) {
  ImageResourceFile f;
  Le32(f.bytes, uint32_t(entries.size()));
  // The first header follows the count and the index: at 20 for two entries.
  uint32_t at = uint32_t(4 + 8 * entries.size());
  for (const ImageEntry &e : entries) {
    Le32(f.bytes, e.id);
    Le32(f.bytes, at);
    f.offsets.push_back(at);
    // Steps by the real data size, so sizeDelta never shifts later entries; 100 bytes of kind 1
    // take 524 + 100 + 32 = 656.
    at += kImageHeaderSize + uint32_t(e.data.size()) + (e.kind != 0 ? kImageInfoSize : 0);
  }
  // Must write the same order and lengths as the loop above summed, or the offsets miss their
  // headers.
  for (const ImageEntry &e : entries) {
    Le32(f.bytes, e.kind);
    // Summed in 64 bits, then cut to 32: 10 bytes with delta -11 state 0xFFFFFFFF.
    Le32(f.bytes, uint32_t(int64_t(e.data.size()) + e.sizeDelta));
    for (uint32_t i = 8; i < kImageHeaderSize; ++i) f.bytes.push_back(uint8_t(0xC0 | (i & 0x3F)));
    f.bytes.insert(f.bytes.end(), e.data.begin(), e.data.end());
    if (e.kind != 0) f.bytes.insert(f.bytes.end(), e.info.begin(), e.info.end());
  }
  return f;
}

}  // namespace qvtest
