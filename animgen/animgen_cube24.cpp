// The cube's 24-bit face writers: nearest rows with the mask blended (MCube24), and rows
// interpolated in Q10 with the face's top and bottom edges faded into the output. Masked faces
// are drawn row by row over the trapezoid's span, the others over each column's covered rows.
#include "animgen/animgen_cube.h"

MVoid CubeRowSpan(const CubeDraw &c, MInt64 r, MInt64 *pa, MInt64 *pb) {
  const CubeTrapezoid &t = c.trap;
  const MInt64 w = t.xr - t.xl;
  MInt64 a = t.xl, b = t.xr;
  // The slanted top edge cuts the end whose corner lies lower, the bottom edge the end whose
  // corner lies higher; the ends move linearly between the corners.
  if (t.tl > t.tr && r < t.tl) {
    const MInt64 x = t.xl + w * (t.tl - r) / (t.tl - t.tr);
    if (x > a) a = x;
  } else if (t.tr > t.tl && r < t.tr) {
    const MInt64 x = t.xr - w * (t.tr - r) / (t.tr - t.tl);
    if (x < b) b = x;
  }
  if (t.bl < t.br && r >= t.bl) {
    const MInt64 x = t.xl + w * (r + 1 - t.bl) / (t.br - t.bl);
    if (x > a) a = x;
  } else if (t.br < t.bl && r >= t.br) {
    const MInt64 x = t.xr - w * (r + 1 - t.br) / (t.bl - t.br);
    if (x < b) b = x;
  }
  *pa = a > c.rect.left ? a : c.rect.left;
  *pb = b < c.rect.right ? b : c.rect.right;
}

namespace {

inline MVoid Copy3(MByte *o, const MByte *s) {
  o[0] = s[0];
  o[1] = s[1];
  o[2] = s[2];
}

inline MVoid Blend3(MByte *o, const MByte *s, MInt32 a) {
  o[0] = AnimGenBlend(o[0], s[0], a);
  o[1] = AnimGenBlend(o[1], s[1], a);
  o[2] = AnimGenBlend(o[2], s[2], a);
}

// The interpolated value of one pixel from the Q10 source row I of picture column sx; false
// when the row lies outside the picture.
inline bool Smooth(const CubeDraw &c, MInt64 I, MInt32 sx, const MByte *o, MByte *v, MInt64 *row) {
  const MInt64 r = (I >> 10) - c.py, last = c.src->height - 1;
  const MInt32 f = static_cast<MInt32>((I & 1023) >> 2);
  if (r < 0 || r > last) return false;
  const MInt32 pitch = c.src->pitch[0];
  const MByte *s = c.src->plane[0] + r * pitch + 3 * sx;
  *row = r;
  if (r == 0) {
    for (int i = 0; i < 3; ++i) v[i] = static_cast<MByte>((o[i] * 256 + (s[i] - o[i]) * f) >> 8);
  } else if (r == last) {
    for (int i = 0; i < 3; ++i)
      v[i] = static_cast<MByte>(o[i] + (((f - 256) * (o[i] - s[i])) >> 8));
  } else {
    for (int i = 0; i < 3; ++i)
      v[i] = static_cast<MByte>((s[i] * 256 + (s[i + pitch] - s[i]) * f) >> 8);
  }
  return true;
}

}  // namespace

MVoid MCube24(const CubeDraw &c, MBITMAP *out) {
  const MInt64 d = c.face->d, h = c.src->height;
  for (MInt32 r = c.rect.top; r < c.rect.bottom; ++r) {
    MInt64 a, b;
    CubeRowSpan(c, r, &a, &b);
    if (a >= b) continue;
    MByte *row = out->plane[0] + static_cast<ptrdiff_t>(r) * out->pitch[0];
    const MInt64 dr = d - r;
    for (MInt64 x = a; x < b; ++x) {
      const CubeColumn &col = c.cols[x - c.rect.left];
      if (col.sx < 0) continue;
      const MInt64 ys = d - ((dr * col.T + 512) >> 10) - c.py;
      if (ys < 0 || ys >= h) continue;
      const MInt32 alpha = c.mask->plane[0][ys * c.mask->pitch[0] + col.sx];
      const MByte *s = c.src->plane[0] + ys * c.src->pitch[0] + 3 * col.sx;
      MByte *o = row + 3 * x;
      // The span's two end pixels are always blended; the others skip 0 and copy 255.
      if (x == a || x == b - 1 || (alpha != 0 && alpha != 255))
        Blend3(o, s, alpha);
      else if (alpha == 255)
        Copy3(o, s);
    }
  }
}

MVoid MCube24Smooth(const CubeDraw &c, MBITMAP *out) {
  const MInt64 d = c.face->d;
  const MBITMAP *mask = c.mask;
  for (MInt32 r = c.rect.top; r < c.rect.bottom; ++r) {
    MInt64 a = c.rect.left, b = c.rect.right;
    if (mask) CubeRowSpan(c, r, &a, &b);
    MByte *row = out->plane[0] + static_cast<ptrdiff_t>(r) * out->pitch[0];
    const MInt64 d1024 = d * 1024, dr = d - r;
    for (MInt64 x = a; x < b; ++x) {
      const CubeColumn &col = c.cols[x - c.rect.left];
      if (col.sx < 0) continue;
      if (!mask && (r < col.top || r >= col.bottom)) continue;
      MByte *o = row + 3 * x;
      MByte v[3];
      MInt64 sr;
      if (!Smooth(c, d1024 - dr * col.T, col.sx, o, v, &sr)) continue;
      if (!mask) {
        Copy3(o, v);
        continue;
      }
      const MInt32 alpha = mask->plane[0][sr * mask->pitch[0] + col.sx];
      if (alpha == 255)
        Copy3(o, v);
      else if (alpha != 0)
        Blend3(o, v, alpha);
    }
  }
}
