// Test driver for the image generators: one generator made by class ID through the component
// manager, with helpers for its properties, keys, images and frames. Used by the tests only.
#ifndef QVUI_ANIMGEN_ANIMGEN_IMAGE_TESTKIT_H
#define QVUI_ANIMGEN_ANIMGEN_IMAGE_TESTKIT_H

#include <stdint.h>
#include <string.h>

#include "qvui/qvanimgen.h"
#include "qvui/qvcm.h"
#include "test_bitmap.h"

namespace qvtest {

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
