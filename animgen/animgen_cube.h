// The cube generator's face model, shared by its 32-bit writer and its two 24-bit writers.
#ifndef QVUI_ANIMGEN_ANIMGEN_CUBE_H
#define QVUI_ANIMGEN_ANIMGEN_CUBE_H

#include "animgen/animgen_image.h"

// The two faces seen at an angle: the one turning away (its far edge at the left) and the next
// one coming in from the right. Coordinates are output coordinates of the unturned picture.
struct CubeFace {
  bool turning;
  MInt64 W, d, R;
  MInt64 fwd, inv;     // Q10 column scales: screen from picture and picture from screen
  MInt64 base, slope;  // column scale S(x) = base + x * slope (turning) or base - x * slope

  MInt64 ForwardX(MInt64 x) const {
    return turning ? (AnimGenMulSat(x, fwd) + 512) >> 10
                   : W - ((AnimGenMulSat(W - x, fwd) + 512) >> 10);
  }
  MInt64 InverseX(MInt64 x) const {
    return turning ? (AnimGenMulSat(x, inv) + 512) >> 10
                   : W - ((AnimGenMulSat(W - x, inv) + 512) >> 10);
  }
  MInt64 Scale(MInt64 x) const {
    const MInt64 s = AnimGenMulSat(x, slope);
    return turning ? AnimGenAddSat(base, s) : AnimGenAddSat(base, s == INT64_MIN ? INT64_MAX : -s);
  }
  MInt64 ForwardY(MInt64 x, MInt64 y) const {
    const MInt64 k = AnimGenMulSat(Scale(x), R);
    return d - (AnimGenAddSat(AnimGenMulSat(d - y, k), MInt64(1) << 25) >> 26);
  }
  // Q10 inverse row scale T of a picture column; -1 where the scale is not positive (never
  // for the columns a face reads).
  MInt64 InverseScale(MInt64 x) const {
    const MInt64 s = Scale(x);
    return s > 0 ? (d << 20) / s : -1;
  }
};

// The per-column table of a face: for each screen column of its rectangle the picture column
// read there (-1 outside the picture), T, and the rows the picture covers in that column.
struct CubeColumn {
  MInt32 sx;
  MInt32 T;
  MInt32 top;
  MInt32 bottom;
};

// The span of one row of a face's trapezoid: columns [a, b) (empty when a >= b).
struct CubeSpan {
  MInt32 a;
  MInt32 b;
};

// The writers walk a face in vertical strips of this many columns, row by row inside a strip,
// so that the source rows a strip reads stay in the cache from one output row to the next.
constexpr MInt32 kCubeStrip = 64;

// The face's projected trapezoid: its left and right columns and the rows of its four corners.
struct CubeTrapezoid {
  MInt64 xl, xr, tl, tr, bl, br;
};

// One visible face about to be drawn: picture, mask, placement, rectangle, table.
struct CubeDraw {
  const CubeFace *face;
  const MBITMAP *src;
  const MBITMAP *mask;
  MInt64 px, py;  // where the picture's top-left pixel lies in the unturned output
  MRECT rect;     // exclusive right and bottom
  CubeTrapezoid trap;
  const CubeColumn *cols;  // one per column of rect
  const CubeSpan *spans;   // one per row of rect, for the writers that go by row spans
};

// The 24-bit writers: nearest rows with the mask blended (MCube24) and interpolated rows with
// soft top and bottom edges.
MVoid MCube24(const CubeDraw &c, MBITMAP *out);
MVoid MCube24Smooth(const CubeDraw &c, MBITMAP *out);
// The row span of a face's trapezoid, within the rectangle.
CubeSpan CubeRowSpan(const CubeDraw &c, MInt64 r);

#endif
