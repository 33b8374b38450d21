// The cube's 24-bit face writers: nearest rows with the mask blended (MCube24), and rows
// interpolated in Q10 with the face's top and bottom edges faded into the output. Masked faces
// are drawn row by row over the trapezoid's span, the others over each column's covered rows.
#include "animgen/animgen_cube.h"

CubeSpan CubeRowSpan(const CubeDraw &c, MInt64 r) {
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
  if (a < c.rect.left) a = c.rect.left;
  if (b > c.rect.right) b = c.rect.right;
  if (a > b) a = b;
  return CubeSpan{static_cast<MInt32>(a), static_cast<MInt32>(b)};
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
  const MInt64 d = c.face->d, h = c.src->height, py = c.py;
  const MInt32 left = c.rect.left, right = c.rect.right, top = c.rect.top, bottom = c.rect.bottom;
  const MByte *sp = c.src->plane[0], *mp = c.mask->plane[0];
  const ptrdiff_t spitch = c.src->pitch[0], mpitch = c.mask->pitch[0], opitch = out->pitch[0];
  MByte *op = out->plane[0];
  const CubeColumn *cols = c.cols;
  for (MInt32 x0 = left; x0 < right; x0 += kCubeStrip) {
    const MInt32 x1 = right - x0 > kCubeStrip ? x0 + kCubeStrip : right;
    for (MInt32 r = top; r < bottom; ++r) {
      const CubeSpan span = c.spans[r - top];
      const MInt32 a = span.a > x0 ? span.a : x0, b = span.b < x1 ? span.b : x1;
      MByte *row = op + static_cast<ptrdiff_t>(r) * opitch;
      const MInt64 dr = d - r;
      for (MInt32 x = a; x < b; ++x) {
        const CubeColumn col = cols[x - left];
        if (col.sx < 0) continue;
        const MInt64 ys = d - ((dr * col.T + 512) >> 10) - py;
        if (ys < 0 || ys >= h) continue;
        const MInt32 alpha = mp[ys * mpitch + col.sx];
        const MByte *s = sp + ys * spitch + 3 * col.sx;
        MByte *o = row + 3 * static_cast<ptrdiff_t>(x);
        // The span's two end pixels are always blended; the others skip 0 and copy 255.
        if (x == span.a || x == span.b - 1 || (alpha != 0 && alpha != 255))
          Blend3(o, s, alpha);
        else if (alpha == 255)
          Copy3(o, s);
      }
    }
  }
}

MVoid MCube24Smooth(const CubeDraw &c, MBITMAP *out) {
  const MInt64 d1024 = c.face->d * 1024, d = c.face->d;
  const MInt32 left = c.rect.left, right = c.rect.right, top = c.rect.top, bottom = c.rect.bottom;
  const MBITMAP *mask = c.mask;
  const MByte *mp = mask ? mask->plane[0] : nullptr;
  const ptrdiff_t mpitch = mask ? mask->pitch[0] : 0, opitch = out->pitch[0];
  MByte *op = out->plane[0];
  const CubeColumn *cols = c.cols;
  for (MInt32 x0 = left; x0 < right; x0 += kCubeStrip) {
    const MInt32 x1 = right - x0 > kCubeStrip ? x0 + kCubeStrip : right;
    for (MInt32 r = top; r < bottom; ++r) {
      MInt32 a = x0, b = x1;
      if (mask) {
        const CubeSpan span = c.spans[r - top];
        if (span.a > a) a = span.a;
        if (span.b < b) b = span.b;
      }
      MByte *row = op + static_cast<ptrdiff_t>(r) * opitch;
      const MInt64 dr = d - r;
      for (MInt32 x = a; x < b; ++x) {
        const CubeColumn col = cols[x - left];
        if (col.sx < 0) continue;
        if (!mask && (r < col.top || r >= col.bottom)) continue;
        MByte *o = row + 3 * static_cast<ptrdiff_t>(x);
        MByte v[3];
        MInt64 sr;
        if (!Smooth(c, d1024 - dr * col.T, col.sx, o, v, &sr)) continue;
        if (!mask) {
          Copy3(o, v);
          continue;
        }
        const MInt32 alpha = mp[sr * mpitch + col.sx];
        if (alpha == 255)
          Copy3(o, v);
        else if (alpha != 0)
          Blend3(o, v, alpha);
      }
    }
  }
}
