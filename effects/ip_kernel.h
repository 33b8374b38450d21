// Internal to the portable kernels: the pixel layouts the generic kernel is instantiated for,
// the per-call state and the small helpers that both the point and the window effects use.
#ifndef QVUI_EFFECTS_IP_KERNEL_H
#define QVUI_EFFECTS_IP_KERNEL_H

#include <cstring>

#include "effects/mip_internal.h"

namespace mipk {

// Packed RGB of B bytes per pixel; components are the top 8 bits of each field (low bits of a
// narrower field stay 0), written back from their top bits; bits of no field are written 0.
template <int B>
struct RgbLayout {
  static constexpr bool kRgb = true, kChroma = false;
  static constexpr int kPlanes = 1;
  MInt32 pos[3], width[3];
  MUInt32 mask[3];
  explicit RgbLayout(const MIPPixelInfo &p) {
    for (int k = 0; k < 3; ++k) {
      pos[k] = p.lChannelPos[k], width[k] = p.lChannelWidth[k];
      mask[k] = (1u << width[k]) - 1;
    }
  }
  void Rows(MIPLines *l, MInt32 y, MByte **rows) const { rows[0] = l[0][y]; }
  void Read(MByte *const *rows, MInt32 x, MInt32 *c) const {
    const MByte *p = rows[0] + MInt64(x) * B;
    MUInt32 w = p[0] | (MUInt32(p[1]) << 8);
    if (B >= 3) w |= MUInt32(p[2]) << 16;
    if (B >= 4) w |= MUInt32(p[3]) << 24;
    for (int k = 0; k < 3; ++k) c[k] = MInt32(((w >> pos[k]) << (32 - width[k])) >> 24);
  }
  void Write(MByte *const *rows, MInt32 x, const MInt32 *c) const {
    MByte *p = rows[0] + MInt64(x) * B;
    MUInt32 w = 0;
    for (int k = 0; k < 3; ++k) w |= ((MUInt32(c[k]) >> (8 - width[k])) & mask[k]) << pos[k];
    p[0] = MByte(w), p[1] = MByte(w >> 8);
    if (B >= 3) p[2] = MByte(w >> 16);
    if (B >= 4) p[3] = MByte(w >> 24);
  }
};

struct GreyLayout {
  static constexpr bool kRgb = false, kChroma = false;
  static constexpr int kPlanes = 1;
  explicit GreyLayout(const MIPPixelInfo &) {}
  void Rows(MIPLines *l, MInt32 y, MByte **rows) const { rows[0] = l[0][y]; }
  void Read(MByte *const *rows, MInt32 x, MInt32 *c) const {
    c[0] = rows[0][x];
    c[1] = c[2] = 0;
  }
  void Write(MByte *const *rows, MInt32 x, const MInt32 *c) const { rows[0][x] = MByte(c[0]); }
};

// Three planes, the chroma planes divided by H horizontally and V vertically; S is the byte step
// of one chroma sample (2 where the two chroma planes interleave).
template <int H, int V, int S>
struct PlanarLayout {
  static constexpr bool kRgb = false, kChroma = H > 1 || V > 1;
  static constexpr int kPlanes = 3, kV = V, kH = H, kS = S;
  explicit PlanarLayout(const MIPPixelInfo &) {}
  void Rows(MIPLines *l, MInt32 y, MByte **rows) const {
    rows[0] = l[0][y], rows[1] = l[1][y / V], rows[2] = l[2][y / V];
  }
  static MInt64 Cx(MInt32 x) { return MInt64(x / H) * S; }
  void Read(MByte *const *rows, MInt32 x, MInt32 *c) const {
    c[0] = rows[0][x], c[1] = rows[1][Cx(x)], c[2] = rows[2][Cx(x)];
  }
  void Write(MByte *const *rows, MInt32 x, const MInt32 *c) const {
    rows[0][x] = MByte(c[0]), rows[1][Cx(x)] = MByte(c[1]), rows[2][Cx(x)] = MByte(c[2]);
  }
};

// The per-call state of the generic kernel.
struct Env {
  MIPContext *ctx;
  const MInt32 *r;
  MIPLines *dst, *src, *ovl;
  MIPLines mask;
  const MByte *t;
  const MInt32 *p;
  MInt32 w, h, sw, sh;
  MFloat m0, m1, m2, m3;  // luma row of the RGB-to-YUV matrix
  MInt32 c0, c1;          // first and last source column a read may reach
};

inline MInt32 Luma(const MInt32 *c) {
  return (9798 * c[0] + 19235 * c[1] + 3735 * c[2]) >> 15;
}
inline MInt32 DLuma(const MInt32 *c) {
  return QvDoubleToInt32(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]);
}
// The matrix's luma row over three values, truncated.
inline MInt32 MLuma(const Env &e, MInt64 c0, MInt64 c1, MInt64 c2) {
  return QvFloatToInt32(e.m3 + e.m0 * MFloat(c0) + e.m1 * MFloat(c1) + e.m2 * MFloat(c2));
}
inline MInt32 Cl(MInt64 v) {
  return MipClamp255(v);
}
inline MInt32 Max3(const MInt32 *c) {
  return c[0] > c[1] ? (c[0] > c[2] ? c[0] : c[2]) : (c[1] > c[2] ? c[1] : c[2]);
}
inline MInt32 Min3(const MInt32 *c) {
  return c[0] < c[1] ? (c[0] < c[2] ? c[0] : c[2]) : (c[1] < c[2] ? c[1] : c[2]);
}

// The columns a stage may read from its source lines: the ones they hold (a cut rectangle, or
// what the previous stage wrote into its ring), within the image.
inline void SourceColumns(const MIPContext *ctx, MInt32 *first, MInt32 *last) {
  const MInt32 *c = ctx->srcCols;
  const bool held = c[0] < c[1];
  *first = held && c[0] > 0 ? c[0] : 0;
  *last = (held && c[1] < ctx->dstWidth ? c[1] : ctx->dstWidth) - 1;
}

// Reads pixel (x, y) of a set of line arrays with the column clamped to the source columns.
template <class L>
inline void Get(const L &lay, const Env &e, MIPLines *lines, MInt32 y, MInt32 x, MInt32 *c) {
  MByte *rows[3];
  lay.Rows(lines, y, rows);
  lay.Read(rows, x < e.c0 ? e.c0 : (x > e.c1 ? e.c1 : x), c);
}

// Clamp enables at write-back.
inline void ClampOut(const MIPContext *ctx, MInt32 *o) {
  for (int k = 0; k < 3; ++k) {
    if (ctx->clampUpper[k] && o[k] > 255) o[k] = 255;
    if (ctx->clampLower[k] && o[k] < 0) o[k] = 0;
  }
}

// The window effects of the generic kernel (ip_ccode_window.cpp).
template <class L>
void GenericWindow(const L &lay, Env &e);

}  // namespace mipk

#endif
