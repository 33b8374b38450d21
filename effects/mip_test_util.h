// Test helpers of the effects engine: images in buffers of their exact size, effect lists,
// access to a pipeline's context, and a recording kernel for the pipeline's tests.
#ifndef QVUI_EFFECTS_MIP_TEST_UTIL_H
#define QVUI_EFFECTS_MIP_TEST_UTIL_H

#include <cstring>
#include <random>
#include <vector>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"

namespace miptest {

// An image of one colour ID with its planes in one vector (no padding beyond the pitches).
struct Image {
  MUInt32 id = 0;
  MInt32 w = 0, h = 0;
  MIPPixelInfo pix{};
  std::vector<MByte> buf;
  MInt32 pitch[3] = {0, 0, 0};
  size_t off[3] = {0, 0, 0};
  Image() = default;
  Image(MUInt32 colorId, MInt32 width, MInt32 height, MInt32 extraPitch = 0) {
    id = colorId, w = width, h = height;
    const MUInt32 described = colorId == QVCOLOR_NV21 ? 0x70020011u : colorId;
    mbf_GetPixInfo(described, &pix);
    size_t total = 0;
    for (int k = 0; k < pix.lPlanes; ++k) {
      const MInt32 cw = (w + pix.lHDiv[k] - 1) / pix.lHDiv[k];
      const MInt32 ch = (h + pix.lVDiv[k] - 1) / pix.lVDiv[k];
      pitch[k] = cw * pix.lBytesPerPixel[k] + extraPitch;
      off[k] = total;
      total += size_t(pitch[k]) * ch;
    }
    buf.assign(total, 0);
  }
  MByte *plane(int k) { return pix.lPlanes > k ? buf.data() + off[k] : nullptr; }
  MIPPlanes Planes() {
    MIPPlanes p{};
    for (int k = 0; k < pix.lPlanes; ++k) p.plane[k] = plane(k), p.pitch[k] = pitch[k];
    return p;
  }
  // Planes addressing pixel (x, y).
  MIPPlanes PlanesAt(MInt32 x, MInt32 y) {
    MIPPlanes p = Planes();
    for (int k = 0; k < pix.lPlanes; ++k)
      p.plane[k] += (y / pix.lVDiv[k]) * pitch[k] + (x / pix.lHDiv[k]) * pix.lBytesPerPixel[k];
    return p;
  }
  MImageInfo Info() const { return MImageInfo{id, w, h, nullptr}; }
  void Random(unsigned seed) {
    std::mt19937 rng(seed);
    for (MByte &b : buf) b = MByte(rng());
  }
  MByte &At(int k, MInt32 x, MInt32 y) {
    return buf[off[k] + size_t(y / pix.lVDiv[k]) * pitch[k] +
               size_t(x / pix.lHDiv[k]) * pix.lBytesPerPixel[k]];
  }
};

struct List {
  std::vector<MIPEffect> e;
  MIPEffectList l{};
  List &Add(MUInt32 id, void *param = nullptr, MInt32 size = 0) {
    e.push_back(MIPEffect{id, param, size});
    l.pEffects = e.data();
    l.lEffectCount = MInt32(e.size());
    return *this;
  }
  const MIPEffectList *operator&() const { return &l; }
};

inline MIPContext *Ctx(MIPHandle h) {
  return static_cast<MIPContext *>(h[0]);
}

// Creates a pipeline for one image description used as both source and destination.
inline MRESULT Create(const Image &img, const List &list, MIPHandle *h) {
  const MImageInfo i = img.Info();
  return MIPCreate(&i, &i, &list.l, h);
}

// Installs a kernel for the life of the object.
struct KernelSwap {
  MIPKernelFn old;
  explicit KernelSwap(MIPKernelFn fn) : old(MipSetPortableKernel(fn)) {}
  ~KernelSwap() { MipSetPortableKernel(old); }
};

}  // namespace miptest

#endif
