// Pixel-test helpers: bitmaps in exactly sized heap blocks filled with a guard pattern, and byte
// images for independent models to paint on and compare with.
#ifndef QVUI_TESTS_SUPPORT_TEST_BITMAP_H
#define QVUI_TESTS_SUPPORT_TEST_BITMAP_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"

namespace qvtest {

inline int BytesPerPixel(MUInt32 colorId) {
  switch (colorId) {
    case QVCOLOR_ARGB8888:
    case QVCOLOR_ABGR8888:
      return 4;
    case QVCOLOR_GRAY8:
      return 1;
    default:
      return 3;
  }
}

// The blend of the imaging merges and fills, as a model: a component c moved towards t by the
// weight w in units of 2^-21 (rounded down), e.g. w = opacity x 81 x (255 - mask byte).
inline MByte Toward(int c, int t, int64_t w) {
  const int64_t n = int64_t(t - c) * w, d = int64_t(1) << 21;
  int64_t q = n / d;
  if (n % d != 0 && n < 0) q--;
  return MByte(c + q);
}

// A bitmap's bytes, as a model paints them: pitch x height bytes, rows top to bottom.
struct Pixels {
  std::vector<MByte> bytes;
  int w = 0, h = 0, pitch = 0, bpp = 0;
  MByte *At(long x, long y) { return &bytes[size_t(y) * pitch + size_t(x) * bpp]; }
  const MByte *At(long x, long y) const { return &bytes[size_t(y) * pitch + size_t(x) * bpp]; }
};

// A bitmap whose pixels are one heap block of exactly pitch x height bytes (pitch = width x
// bytes per pixel + pad), so that a sanitizer reports any access past it. It starts filled with
// a pattern derived from seed, padding included.
class TestBitmap {
 public:
  TestBitmap(MUInt32 colorId, int w, int h, int pad = 0, uint32_t seed = 1)
      : bpp_(BytesPerPixel(colorId)), size_(size_t(w * BytesPerPixel(colorId) + pad) * h) {
    data_.reset(new MByte[size_ ? size_ : 1]);
    memset(&bm_, 0, sizeof(bm_));
    bm_.colorId = colorId;
    bm_.width = w;
    bm_.height = h;
    bm_.pitch[0] = w * bpp_ + pad;
    bm_.plane[0] = data_.get();
    Fill(seed);
  }
  TestBitmap(const TestBitmap &) = delete;
  TestBitmap &operator=(const TestBitmap &) = delete;

  MBITMAP *bm() { return &bm_; }
  int bpp() const { return bpp_; }
  MByte *At(long x, long y) { return data_.get() + size_t(y) * bm_.pitch[0] + size_t(x) * bpp_; }
  // A pseudo-random pattern (xorshift), the same for the same seed.
  void Fill(uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < size_; ++i) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      data_[i] = MByte(s >> 24);
    }
  }
  void FillValue(MByte v) { memset(data_.get(), v, size_); }
  Pixels Copy() const {
    Pixels p;
    p.bytes.assign(data_.get(), data_.get() + size_);
    p.w = bm_.width;
    p.h = bm_.height;
    p.pitch = bm_.pitch[0];
    p.bpp = bpp_;
    return p;
  }
  // "" when the bytes equal the expected ones, else where the first difference lies.
  std::string Diff(const Pixels &expected) const {
    if (expected.bytes.size() != size_) return "size differs";
    int count = 0;
    std::string first;
    for (size_t i = 0; i < size_; ++i) {
      if (data_[i] == expected.bytes[i]) continue;
      if (count++ == 0) {
        const size_t row = i / bm_.pitch[0], off = i % bm_.pitch[0];
        first = "row " + std::to_string(row) + " column " + std::to_string(off / bpp_) + " byte " +
                std::to_string(off % bpp_) + ": got " + std::to_string(data_[i]) + ", expected " +
                std::to_string(expected.bytes[i]);
      }
    }
    return count ? first + " (" + std::to_string(count) + " bytes differ)" : "";
  }

 private:
  MBITMAP bm_;
  int bpp_;
  size_t size_;
  std::unique_ptr<MByte[]> data_;
};

}  // namespace qvtest

#endif
