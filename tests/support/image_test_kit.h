// Pixel-test helpers for the image generators: bitmaps in exactly sized heap blocks filled with
// a guard pattern, byte images for the independent models to paint on, and a small driver for
// one generator created through the component manager.
#ifndef QVUI_TESTS_SUPPORT_IMAGE_TEST_KIT_H
#define QVUI_TESTS_SUPPORT_IMAGE_TEST_KIT_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "qvui/qvanimgen.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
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

// One image generator made by class ID through the component manager, initialised.
class ImageGen {
 public:
  explicit ImageGen(MDWord classId) {
    QVCM_Create(nullptr, &cm_);
    ANIMGEN_CreateComponent(cm_, classId, &gen_);
    if (gen_) T()->Init(gen_, nullptr);
  }
  ~ImageGen() {
    if (gen_) T()->Destroy(gen_);
    QVCM_Destroy(cm_);
  }
  ImageGen(const ImageGen &) = delete;
  ImageGen &operator=(const ImageGen &) = delete;

  MHandle gen() const { return gen_; }
  const AnimGenerator *T() const { return *static_cast<AnimGenerator *const *>(gen_); }

  MRESULT Set(MDWord id, const void *value, MDWord size) {
    return T()->SetProp(gen_, id, const_cast<void *>(value), size);
  }
  MRESULT SetInt(MDWord id, MInt32 v) { return Set(id, &v, 4); }
  MRESULT SetRect(MDWord id, MInt32 l, MInt32 t, MInt32 r, MInt32 b) {
    const MInt32 v[4] = {l, t, r, b};
    return Set(id, v, sizeof(v));
  }
  MRESULT Output(TestBitmap &b) { return Set(ANIMGEN_IMGPROP_OUTPUT, b.bm(), sizeof(MBITMAP)); }
  // A key: the frame word followed by the value words as given.
  template <class... V>
  MRESULT Key(MDWord id, MDWord frame, V... values) {
    MByte buf[4 + 4 * sizeof...(V)];
    memcpy(buf, &frame, 4);
    size_t at = 4;
    const int dummy[] = {0, (memcpy(buf + at, &values, 4), at += 4, 0)...};
    (void)dummy;
    return Set(id, buf, sizeof(buf));
  }
  MRESULT Add(MHandle image, TestBitmap &src, TestBitmap *mask = nullptr) {
    return T()->AddImage(gen_, image, src.bm(), mask ? mask->bm() : nullptr);
  }
  MRESULT Position(MHandle image, MInt32 x, MInt32 y) {
    const MInt32 v[2] = {x, y};
    return T()->SetPropEx(gen_, image, ANIMGEN_IMGPROP_POSITION, const_cast<MInt32 *>(v), 8);
  }
  MRESULT Value(MHandle image, MInt32 v) {
    return T()->SetPropEx(gen_, image, ANIMGEN_IMGPROP_IMAGE_VALUE, &v, 4);
  }
  MRECT OutputRect(MHandle image) {
    MRECT r{-7, -7, -7, -7};
    T()->GetPropEx(gen_, image, ANIMGEN_IMGPROP_OUTPUT_RECT, &r, sizeof(r));
    return r;
  }
  MRESULT Frame(MFloat f, MBITMAP **out = nullptr) {
    MBITMAP *p = nullptr;
    const MRESULT r = T()->GetNewImage(gen_, f, &p);
    if (out) *out = p;
    return r;
  }

 private:
  MHandle cm_ = nullptr;
  MHandle gen_ = nullptr;
};

// An image handle for tests: any distinct non-null value.
inline MHandle ImageHandle(int n) {
  return reinterpret_cast<MHandle>(static_cast<uintptr_t>(0x1000 + 16 * n));
}

}  // namespace qvtest

#endif
