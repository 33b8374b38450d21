// Test helpers of the effects engine: images in buffers of their exact size, effect lists,
// access to a pipeline's context, and a recording kernel for the pipeline's tests.
#ifndef QVUI_EFFECTS_MIP_TEST_UTIL_H
#define QVUI_EFFECTS_MIP_TEST_UTIL_H

#include <gtest/gtest.h>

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
    const MUInt32 described = colorId == QVCOLOR_NV21 ? QVCOLOR_EFFECTS_NV21 : colorId;
    mbf_GetPixInfo(described, &pix);
    size_t total = 0;
    if (colorId == QVCOLOR_NV21) {  // luma, then V, U pairs at half height
      pitch[0] = w + extraPitch;
      pitch[1] = pitch[2] = 2 * ((w + 1) / 2) + extraPitch;
      off[2] = size_t(pitch[0]) * h;
      off[1] = off[2] + 1;
      buf.assign(off[2] + size_t(pitch[1]) * ((h + 1) / 2), 0);
      return;
    }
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
      p.plane[k] += (y / pix.lVDiv[k]) * pitch[k] + (x / pix.lHDiv[k]) * Step(k);
    return p;
  }
  MImageInfo Info() const { return MImageInfo{id, w, h, nullptr}; }
  void Random(unsigned seed) {
    std::mt19937 rng(seed);
    for (MByte &b : buf) b = MByte(rng());
  }
  // Byte distance of horizontally adjacent samples of plane k.
  MInt32 Step(int k) const { return id == QVCOLOR_NV21 && k > 0 ? 2 : pix.lBytesPerPixel[k]; }
  MByte &At(int k, MInt32 x, MInt32 y) {
    return buf[off[k] + size_t(y / pix.lVDiv[k]) * pitch[k] + size_t(x / pix.lHDiv[k]) * Step(k)];
  }
};

// Runs the whole width of the image through the pipeline in bands of `band` rows. Each band's
// source rows are in buffers of exactly those rows (spoiled after the call), and the destination
// pointer addresses the output's first pixel. Returns the rectangles reported.
inline std::vector<MRECT> RunBands(MIPHandle h, Image &src, Image &dst, int band) {
  std::vector<MRECT> out;
  MInt32 outBottom = 0;
  for (int top = 0; top < src.h; top += band) {
    const int bottom = top + band < src.h ? top + band : src.h;
    std::vector<std::vector<MByte>> bufs(3);
    MIPPlanes s{};
    for (int k = 0; k < src.pix.lPlanes; ++k) {
      if (src.id == QVCOLOR_NV21 && k == 1) continue;  // U sits inside the V plane's pairs
      const int v = src.pix.lVDiv[k], a = top / v, b = (bottom - 1) / v + 1;
      const auto first = src.buf.begin() + long(src.off[k] + size_t(a) * src.pitch[k]);
      bufs[k].assign(first, first + long(size_t(b - a) * src.pitch[k]));
      s.plane[k] = bufs[k].data();
      s.pitch[k] = src.pitch[k];
    }
    if (src.id == QVCOLOR_NV21) s.plane[1] = s.plane[2] + 1, s.pitch[1] = s.pitch[2];
    MIPPlanes d = dst.PlanesAt(0, outBottom);
    MRECT r{0, top, src.w, bottom};
    EXPECT_EQ(MIPProcess(h, &d, &s, &r), 0u);
    out.push_back(r);
    if (r.bottom > r.top) outBottom = r.bottom;
    for (auto &buf : bufs) std::fill(buf.begin(), buf.end(), MByte(0xEE));
  }
  return out;
}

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
