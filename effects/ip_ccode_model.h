// An independent per-pixel model of every effect, written for the tests from the effects'
// definitions. It shares no code with the kernels: it reads a pipeline's parameters and tables
// as data (the tables have tests of their own) and computes each output pixel from the whole
// source image, with rows and columns outside the image taken from its edges.
#ifndef QVUI_EFFECTS_IP_CCODE_MODEL_H
#define QVUI_EFFECTS_IP_CCODE_MODEL_H

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/mip_test_util.h"

namespace ipmodel {

using C3 = std::array<int, 3>;
using miptest::Image;

enum Kind { kRgb, kGrey, kPlanar, kNv21 };

inline Kind KindOf(const Image &img) {
  if (img.id == QVCOLOR_NV21) return kNv21;
  if ((img.id >> 28) == 1) return kRgb;
  if ((img.id >> 28) == 6) return kGrey;
  return kPlanar;
}

// The red, green and blue fields of the packed RGB formats the tests use.
struct RgbFields {
  int bytes;
  unsigned mask[3];
};
inline RgbFields FieldsOf(MUInt32 id) {
  switch (id) {
    case QVCOLOR_RGB565:
      return {2, {0xF800, 0x07E0, 0x001F}};
    case QVCOLOR_BGR565:
      return {2, {0x001F, 0x07E0, 0xF800}};
    case QVCOLOR_RGB444:
      return {2, {0x0F00, 0x00F0, 0x000F}};
    case QVCOLOR_RGB888:
      return {3, {0xFF0000, 0xFF00, 0xFF}};
    case QVCOLOR_BGR888:
      return {3, {0xFF, 0xFF00, 0xFF0000}};
    case QVCOLOR_XRGB8888:
      return {4, {0xFF0000, 0xFF00, 0xFF}};
    default:
      return {0, {0, 0, 0}};
  }
}
inline int Shift(unsigned m) {
  return __builtin_ctz(m);
}
inline int Width(unsigned m) {
  return __builtin_popcount(m);
}

inline C3 ReadPx(Image &img, int x, int y) {
  x = x < 0 ? 0 : (x >= img.w ? img.w - 1 : x);
  y = y < 0 ? 0 : (y >= img.h ? img.h - 1 : y);
  switch (KindOf(img)) {
    case kRgb: {
      const RgbFields f = FieldsOf(img.id);
      const MByte *p = &img.At(0, x, y);
      unsigned w = 0;
      for (int k = 0; k < f.bytes; ++k) w |= unsigned(p[k]) << (8 * k);
      C3 c;
      for (int k = 0; k < 3; ++k)
        c[k] = int(((w & f.mask[k]) >> Shift(f.mask[k])) << (8 - Width(f.mask[k])));
      return c;
    }
    case kGrey:
      return {img.At(0, x, y), 0, 0};
    default:
      return {img.At(0, x, y), img.At(1, x, y), img.At(2, x, y)};
  }
}

inline void WritePx(Image &img, int x, int y, const C3 &c) {
  switch (KindOf(img)) {
    case kRgb: {
      const RgbFields f = FieldsOf(img.id);
      MByte *p = &img.At(0, x, y);
      unsigned w = 0;
      for (int k = 0; k < 3; ++k)
        w |= ((unsigned(c[k]) >> (8 - Width(f.mask[k]))) << Shift(f.mask[k])) & f.mask[k];
      for (int k = 0; k < f.bytes; ++k) p[k] = MByte(w >> (8 * k));
      return;
    }
    case kGrey:
      img.At(0, x, y) = MByte(c[0]);
      return;
    default:
      for (int k = 0; k < 3; ++k) img.At(k, x, y) = MByte(c[k]);
  }
}

inline int Cl(long long v) {
  return v < 0 ? 0 : (v > 255 ? 255 : int(v));
}
inline int Luma(const C3 &c) {
  return (9798 * c[0] + 19235 * c[1] + 3735 * c[2]) >> 15;
}
inline int DLuma(const C3 &c) {
  return int(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]);
}
// The luma row of the full-range BT.601 matrix, in floats.
inline int FLuma(long long a, long long b, long long c) {
  return int(0.0f + 0.299f * float(a) + 0.587f * float(b) + 0.114f * float(c));
}
inline int Mx(const C3 &c) {
  return std::max({c[0], c[1], c[2]});
}
inline int Mn(const C3 &c) {
  return std::min({c[0], c[1], c[2]});
}

struct Ctx {
  MUInt32 id;
  std::vector<MInt32> p;  // parameter words after set-up
  const MByte *t;
  int lutKind;
  int w, h;
  bool rgb, grey;
  MUInt32 noise;
  int spotR2, spotShift, gridShift;
  MInt32 wb[12];
  int clampUp[3], clampLo[3];
  std::vector<MByte> gpen;  // phases, limits, counters
  int gpenCount;
  int above, below;
  MIPTextureParam texture;
  MUInt32 cs = 50, rs = 2596;  // the modulo pattern's generators, restarted at every call
};

inline Ctx FromPipeline(const MIPContext *c) {
  Ctx m{};
  m.id = c->effectId;
  m.p.assign(c->param, c->param + kMipParamWords);
  m.t = c->lut;
  m.lutKind = c->lutKind;
  m.w = c->dstWidth, m.h = c->dstHeight;
  m.rgb = c->pix.lClass == MIP_CLASS_RGB, m.grey = c->pix.lClass == MIP_CLASS_GREY;
  m.noise = c->noiseState;
  m.spotR2 = c->spotR2, m.spotShift = c->spotShift, m.gridShift = c->gridShift;
  std::memcpy(m.wb, c->wb, sizeof m.wb);
  for (int k = 0; k < 3; ++k) m.clampUp[k] = c->clampUpper[k], m.clampLo[k] = c->clampLower[k];
  if (c->workBuf && c->gpenCount) m.gpen.assign(c->workBuf, c->workBuf + 3 * c->gpenCount);
  m.gpenCount = c->gpenCount;
  m.above = c->stages[0].above, m.below = c->stages[0].below;
  std::memcpy(&m.texture, c->param, sizeof m.texture);
  return m;
}

void HueSat(C3 &c, int hue, int s, const MByte *t);
C3 Pixel(Ctx &m, Image &src, int x, int y, bool fast);

// The model of a stage over the whole image, in processing order; `fast` selects the
// arithmetic of the fast paths where they differ.
inline void Run(Ctx &m, Image &src, Image &dst, bool fast, const MInt32 *rect = nullptr) {
  m.cs = 50, m.rs = 2596;
  const int r0 = rect ? rect[0] : 0, r1 = rect ? rect[1] : 0, r2 = rect ? rect[2] : src.w,
            r3 = rect ? rect[3] : src.h;
  for (int y = r1; y < r3; ++y)
    for (int x = r0; x < r2; ++x) {
      C3 o = Pixel(m, src, x, y, fast);
      for (int k = 0; k < 3; ++k) {
        if (m.clampUp[k] && o[k] > 255) o[k] = 255;
        if (m.clampLo[k] && o[k] < 0) o[k] = 0;
      }
      WritePx(dst, x, y, o);
    }
}

}  // namespace ipmodel

#endif
