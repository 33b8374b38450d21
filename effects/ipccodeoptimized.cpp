// The fast paths of the portable kernels: whole lines with byte pointers and integer arithmetic
// for 24-bit RGB and for the luma plane of YUV images. Pixel bytes take the roles the format
// gives them (red at the format's red byte), and neighbours come from the image, clamped at its
// edges, so the results do not depend on how the caller cuts the image into rectangles.
#include <cstring>
#include <initializer_list>

#include "effects/ip_kernel.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

using mipk::Cl;

// Returned before any pixel is written, so the destination still holds its earlier contents when a
// caller sees it. It is separate from 0, which means done, and from the memory error of Milky and
// AutoFix.
constexpr MInt32 kNotMine = MInt32(MERR_UNSUPPORTED);

// A per-call view that owns nothing. r holds left, top, right and bottom with right and bottom
// exclusive, and src and dst are indexed by plane, then by absolute image row, so x and y are
// image coordinates and not offsets into the rectangle.
struct Fast {
  MIPContext *ctx;
  const MInt32 *r;
  MIPLines *dst, *src;
  const MByte *t;
  const MInt32 *p;
  MInt32 w, h;
  MInt32 ri, gi, bi;  // byte offsets of red, green and blue within a 24-bit pixel
};

MInt32 ClampX(const Fast &f, MInt32 x) {
  return x < 0 ? 0 : (x >= f.w ? f.w - 1 : x);
}
// A clamp-table lookup whose index saturates at the table's ends.
MInt32 K(const MByte *k, MInt64 v) {
  // Only entries 0 to 255 from k are read: v = 300 gives k[255] and v = -5 gives k[0]. A caller
  // may therefore pass a sum of any size.
  return Cl(v) == v ? k[v] : (v < 0 ? k[0] : k[255]);
}

// The weights add up to 32768, so the shift by 15 returns a grey pixel's own value and the result
// stays within 0 to 255, which lets callers index tables with it unchecked.
MInt32 Luma3(const MByte *px, const Fast &f) {
  return (9798 * px[f.ri] + 19235 * px[f.gi] + 3735 * px[f.bi]) >> 15;
}

// Applies out = g(red, green, blue) pixel by pixel over 24-bit lines.
template <class G>
void Rgb888Loop(const Fast &f, G &&g) {
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    const MByte *s = f.src[0][y];
    MByte *d = f.dst[0][y];
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      const MByte *ps = s + 3 * MInt64(x);
      MByte *pd = d + 3 * MInt64(x);
      // The three components are copied before g runs, so g may overwrite them in any order, and
      // one it leaves alone reaches the destination with its source value.
      MInt32 c[3] = {ps[f.ri], ps[f.gi], ps[f.bi]};
      g(x, y, c);
      pd[f.ri] = MByte(c[0]), pd[f.gi] = MByte(c[1]), pd[f.bi] = MByte(c[2]);
    }
  }
}

// Moves each byte away from the mean of its 3x3 neighbourhood by a factor k. With rgb888 false it
// treats plane 0 as one byte per pixel and touches no other plane.
MInt32 Sharpen(const Fast &f, bool rgb888) {
  // 16.16 fixed point: a parameter of 0 gives 65536, a factor of 1 that roughly keeps the pixel,
  // and 25 gives 131072, a factor of 2.
  const MInt64 k = QvDoubleToInt32((f.p[0] / 25.0 + 1) * 65536);
  const MByte *k1024 = f.t + 1024;
  const MInt32 bpp = rgb888 ? 3 : 1;
  // Per chunk of columns: vertical sums of three rows for every byte of the chunk and one column
  // on each side (clamped to the image), then three of them across per output byte.
  constexpr MInt32 kChunk = 512;
  MInt32 v[3 * (kChunk + 2)];
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    // Rows are not clamped here, unlike columns, so the line array must hold usable pointers from
    // one row above the rectangle to one row below it.
    const MByte *up = f.src[0][y - 1], *mid = f.src[0][y], *dn = f.src[0][y + 1];
    for (MInt32 x0 = f.r[0]; x0 < f.r[2]; x0 += kChunk) {
      const MInt32 x1 = x0 + kChunk < f.r[2] ? x0 + kChunk : f.r[2];
      for (MInt32 x = x0 - 1; x <= x1; ++x) {
        const MInt64 o = MInt64(ClampX(f, x)) * bpp;
        // Column x0 - 1 lands in slot 0, so the chunk's first pixel sits at v + bpp and its left
        // neighbour can be read at i - bpp without a special case.
        MInt32 *vs = v + (x - x0 + 1) * bpp;
        for (MInt32 b = 0; b < bpp; ++b) vs[b] = up[o + b] + mid[o + b] + dn[o + b];
      }
      MByte *d = f.dst[0][y] + MInt64(x0) * bpp;
      const MByte *s = mid + MInt64(x0) * bpp;
      const MInt32 *vs = v + bpp;
      for (MInt32 i = 0; i < (x1 - x0) * bpp; ++i) {
        // 3640 / 32768 is just under 1/9, so the mean rounds down: nine bytes of 255 sum to 2295
        // and give 254. With k = 131072 the next line then yields 254 + 2 = 256, which is why the
        // result goes through a table that extends past 255.
        const MInt64 m = (MInt64(vs[i - bpp] + vs[i] + vs[i + bpp]) * 3640) >> 15;
        const MInt64 idx = m + ((k * (s[i] - m) + 0x8000) >> 16);
        // k1024 points 1024 entries into the table, so the limits -1024 and 1279 are table
        // positions 0 and 2303. Strong settings would index outside that span without them.
        d[i] = k1024[idx < -1024 ? -1024 : (idx > 1279 ? 1279 : idx)];
      }
    }
  }
  return 0;
}

// Box blur with running sums: col holds, for each byte column, the sum over the window's rows, and
// s0 to s2 hold the sum of those across the window's columns. Moving one pixel costs one addition
// and one subtraction per channel, whatever the window size.
MInt32 Blur(const Fast &f) {
  const MInt32 n = f.p[0], half = n / 2;
  // The reciprocal of n with 10 fractional bits, applied once for rows and once for columns. For n
  // = 5 it is 205: a flat area of 100 sums to 2500, the first step gives 500 and the second 100.
  const MInt64 t = QvDoubleToInt32(double(1024.0f / MFloat(n)) + 0.5);
  // Indexed by absolute image column, three sums per pixel, so the space behind lut + 768 must
  // cover the full image width. The sums live in the context because the next call may continue
  // from them.
  MInt32 *col = reinterpret_cast<MInt32 *>(f.ctx->lut + 768);  // column sums of the window rows
  const MInt32 c0 = f.r[0] - half < 0 ? 0 : f.r[0] - half;
  // The extra 1 is needed because the slide after the rectangle's last pixel still reads column
  // r[2] + half; its sum has to be kept up to date too.
  const MInt32 c1 = f.r[2] + half + 1 > f.w ? f.w : f.r[2] + half + 1;
  const MInt64 b0 = 3 * MInt64(c0), b1 = 3 * MInt64(c1);
  MIPContext *ctx = f.ctx;
  // A call that continues the previous one's rows and columns slides the sums it left. Nothing
  // is held at -1, which a rectangle from row 0 would otherwise take for its row above.
  const bool carry = ctx->blurRow >= 0 && ctx->blurRow == f.r[1] - 1 && ctx->blurLeft == c0 &&
                     ctx->blurRight == c1;
  if (carry) {
    // The stored sums belong to the row above this rectangle, so one row enters at the bottom and
    // one leaves at the top. Both row pointers must be usable, also where they lie outside the
    // image.
    const MByte *in = f.src[0][f.r[1] + half], *gone = f.src[0][f.r[1] - half - 1];
    for (MInt64 i = b0; i < b1; ++i) col[i] += in[i] - gone[i];
  } else {
    for (MInt64 i = b0; i < b1; ++i) col[i] = 0;
    for (MInt32 j = -half; j <= half; ++j) {
      const MByte *row = f.src[0][f.r[1] + j];
      for (MInt64 i = b0; i < b1; ++i) col[i] += row[i];
    }
  }
  const MByte *k = f.t + 256;
  auto out = [&](MInt64 sum) {
    const MInt64 v = (t * ((t * sum) >> 10)) >> 10;
    return v > 255 ? k[255] : k[v];
  };
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    // The first row's sums were prepared above; sliding there as well would shift the window by
    // one row too many.
    if (y > f.r[1]) {
      const MByte *in = f.src[0][y + half], *gone = f.src[0][y - half - 1];
      for (MInt64 i = b0; i < b1; ++i) col[i] += in[i] - gone[i];
    }
    MInt64 s0 = 0, s1 = 0, s2 = 0;
    for (MInt32 i = -half; i <= half; ++i) {
      // Columns beyond the edge repeat the edge column: with half = 2 at x = 0 the window is 0, 0,
      // 0, 1, 2. The slide below clamps the same way, dropping a 0 and adding 3, so the sums stay
      // consistent.
      const MInt32 *c = col + 3 * ClampX(f, f.r[0] + i);
      s0 += c[0], s1 += c[1], s2 += c[2];
    }
    MByte *d = f.dst[0][y];
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      MByte *p = d + 3 * MInt64(x);
      p[0] = out(s0), p[1] = out(s1), p[2] = out(s2);
      const MInt32 ai = x + half + 1, ri = x - half;
      const MInt32 *add = col + 3 * (ai < f.w ? ai : f.w - 1), *sub = col + 3 * (ri > 0 ? ri : 0);
      s0 += add[0] - sub[0], s1 += add[1] - sub[1], s2 += add[2] - sub[2];
    }
  }
  // Lets the rectangle directly below, with the same column span, carry on. Only positions are
  // compared, not the source, so the sums must stay untouched between calls; an image begun at row
  // 0 rebuilds them.
  ctx->blurRow = f.r[3] - 1, ctx->blurLeft = c0, ctx->blurRight = c1;
  return 0;
}

// Gives each pixel the colour of the most common brightness around it. Lumas of an n by n window
// are counted in 32 bins of 8 levels, and the histogram slides along the row instead of being
// rebuilt for each pixel.
MInt32 OilPaint(const Fast &f) {
  const MInt32 n = f.p[0], hh = n >> 1, sh = f.ctx->srcHeight, sw = f.ctx->srcWidth;
  // Rows mirror at the image edges: with 100 rows, -2 becomes 2 and 101 becomes 97. The last step
  // catches images shorter than the window, where the mirrored row could itself be negative.
  auto reflect = [&](MInt32 row) {
    if (row < 0) row = -row;
    if (row > sh - 1) row = 2 * (sh - 1) - row;
    return row < 0 ? 0 : row;
  };
  auto clampCol = [&](MInt32 x) { return x < 0 ? 0 : (x > sw - 1 ? sw - 1 : x); };
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    // Caps the window: n must not exceed 15.
    const MByte *rows[15];
    for (MInt32 j = 0; j < n; ++j) rows[j] = f.src[0][reflect(y - hh + j)];
    MInt32 hist[32] = {};
    MInt32 best = 0, bestCount = 0;
    MByte colour[3] = {0, 0, 0};
    auto add = [&](const MByte *px) {
      const MInt32 bin = Luma3(px, f) >> 3;
      // With >=, a tie goes to the bin filled last, and a further pixel in the leading bin
      // refreshes the colour, so the output is a real pixel's bytes and not an average.
      if (++hist[bin] >= bestCount) {
        best = bin, bestCount = hist[bin];
        colour[0] = px[0], colour[1] = px[1], colour[2] = px[2];
      }
    };
    for (MInt32 j = 0; j < n; ++j)
      for (MInt32 i = 0; i < n; ++i) add(rows[j] + 3 * MInt64(clampCol(f.r[0] - hh + i)));
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      if (x > f.r[0])
        for (MInt32 j = 0; j < n; ++j) {
          // Uses the same clamp as when the pixel was added, so at the edges a repeated column is
          // removed as often as it was counted. For n = 5 at x = 10, column 7 leaves and column 12
          // enters.
          const MInt32 bin = Luma3(rows[j] + 3 * MInt64(clampCol(x - hh - 1)), f) >> 3;
          --hist[bin];
          // Other bins are not searched here; one takes the lead when a later add brings its count
          // up to bestCount.
          if (bin == best) --bestCount;
          add(rows[j] + 3 * MInt64(clampCol(x - hh + n - 1)));
        }
      MByte *d = f.dst[0][y] + 3 * MInt64(x);
      d[0] = colour[0], d[1] = colour[1], d[2] = colour[2];
    }
  }
  return 0;
}

// Darkens a pixel by how far its luma lies above the darkest of its 3x3 neighbours, after lowering
// that minimum by 20. In a flat area of 100 the minimum is 80, the difference 20 and the new luma
// 235. For RGB the pixel's colour difference is then added back.
MInt32 WaterColor(const Fast &f, bool rgb888) {
  const MByte *k = f.t + 256;
  const MInt32 bpp = rgb888 ? 3 : 1;
  auto luma = [&](const MByte *row, MInt32 x) {
    const MByte *px = row + MInt64(ClampX(f, x)) * bpp;
    return rgb888 ? Luma3(px, f) : MInt32(px[0]);
  };
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      MInt32 m = 255;
      for (MInt32 j = -1; j <= 1; ++j)
        for (MInt32 i = -1; i <= 1; ++i) {
          const MInt32 v = luma(f.src[0][y + j], x + i) - 20;
          if (v < m) m = v;
        }
      const MInt32 l = luma(f.src[0][y], x) & 0xFF, dl = l - m;
      if (!rgb888) {
        f.dst[0][y][x] = MByte(dl >= 256 ? 0 : (dl <= 9 ? 255 : 255 - dl));
        continue;
      }
      // The new luma carries 15 fractional bits here to match the colour coefficients below, which
      // are shifted down together with it.
      const MInt64 v = dl >= 256 ? 0 : (dl <= 9 ? 255 * 32768 : (255 - dl) * 32768);
      const MByte *s = f.src[0][y] + 3 * MInt64(x);
      const MInt64 r = s[f.ri], g = s[f.gi], b = s[f.bi];
      // The coefficients of each difference add up to 0, so a grey pixel gives wv = 0 and u = 0
      // and stays grey. In u, 0x400000 is 128 shifted left by 15: it keeps the shifted value
      // positive and is taken off again afterwards.
      const MInt64 wv = (20152 * r - 3277 * b - 16875 * g) >> 15;
      const MInt64 u = ((14287 * b - 4817 * r - 9470 * g + 0x400000) >> 15) - 128;
      MByte *d = f.dst[0][y] + 3 * MInt64(x);
      d[f.bi] = MByte(K(k, (v + 66482 * u) >> 15));
      d[f.gi] = MByte(K(k, (v - 12976 * u - 19038 * wv) >> 15));
      d[f.ri] = MByte(K(k, (v + 37355 * wv) >> 15));
    }
  return 0;
}

// Draws dashed strokes along anti-diagonals over a tone-mapped luma. workBuf holds three runs of
// gpenCount bytes: the diagonal chosen in each band, its dash length and a running counter. The
// counters outlive the call and advance in visiting order, so changing the order of pixels changes
// the dashes.
MInt32 GPen(const Fast &f, bool rgb888) {
  MByte *buf = f.ctx->workBuf;
  const MInt32 m = f.ctx->gpenCount, w = f.w;
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      const MByte *s = f.src[0][y] + MInt64(x) * (rgb888 ? 3 : 1);
      MInt32 e = f.t[rgb888 ? Luma3(s, f) : s[0]];
      MInt32 g, ph;
      // Bands are three anti-diagonals wide, and their numbering restarts at the diagonal through
      // the top right corner. With w = 9, x + y = 7 is band 2, phase 1, and x + y = 8 is band 3,
      // phase 0.
      if (y < w - x - 1)
        g = (x + y) / 3, ph = (x + y) % 3;
      else
        g = (y - (w - x - 1)) / 3 + w / 3, ph = (y - (w - x - 1)) % 3;
      if (g < m && ph == buf[g]) {
        MByte &count = buf[2 * m + g];
        // A dash length of 3 gives three stroked pixels, then one left plain while the counter
        // returns to 0.
        if (count + 1 > buf[m + g]) {
          count = 0;
        } else {
          ++count;
          // Strokes move mid tones toward the other side: 31 to 125 become 81 to 175, and 126 to
          // 214 become 76 to 164. Tones outside both ranges are left alone, so the result always
          // fits a byte.
          if (e >= 31 && e <= 125)
            e += 50;
          else if (e >= 126 && e <= 214)
            e -= 50;
        }
      }
      if (rgb888) {
        MByte *d = f.dst[0][y] + 3 * MInt64(x);
        d[0] = d[1] = d[2] = MByte(e);
      } else {
        f.dst[0][y][x] = MByte(e);
      }
    }
  return 0;
}

// Scatters pixels by taking them from rows picked by two pseudo-random sequences. Both restart
// from fixed seeds on each call and step once per pixel, so repeating a call on the same rectangle
// gives the same pattern.
MInt32 Modulo(const Fast &f, bool rgb888) {
  const MInt32 n = f.p[0], bpp = rgb888 ? 3 : 1;
  MUInt32 cs = 50, rs = 2596;
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      // Relies on unsigned 32-bit wraparound; a signed type would overflow. The top six bits then
      // index 64 table entries.
      cs = cs * 1664525u + 1u;
      rs = rs * 1664525u + 1u;
      const MInt32 jc = f.t[cs >> 26], jr = f.t[rs >> 26];
      const MInt32 sx = x + jc < n ? 0 : x;
      // The row offset jr - n is not clamped, so the line array must be usable over the whole span
      // the table can produce.
      const MByte *s = f.src[0][y + jr - n] + MInt64(sx) * bpp;
      std::memcpy(f.dst[0][y] + MInt64(x) * bpp, s, size_t(bpp));
    }
  return 0;
}

// Smooths the luma, lifts its bright part through a table and adds the pixel's own colour back.
// Lumas are kept in three rolling lines, so each source row is converted once per call.
MInt32 Milky(const Fast &f) {
  const MByte *k = f.t + 256;
  const MInt32 width = f.r[2] - f.r[0] + 2;
  MByte *lines = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(3 * width)));
  if (!lines) return MInt32(MERR_NO_MEMORY);
  std::memset(lines, 0, size_t(3 * width));
  // Luma of rows y - 1, y and y + 1 over the rectangle's columns and one on each side.
  auto fill = [&](MByte *line, MInt32 row) {
    for (MInt32 i = 0; i < width; ++i) {
      const MByte *px = f.src[0][row] + 3 * MInt64(ClampX(f, f.r[0] - 1 + i));
      // The weights add up to 256 and 128 rounds to nearest, so a grey pixel keeps its value.
      line[i] = MByte((77 * px[f.ri] + 150 * px[f.gi] + 29 * px[f.bi] + 128) >> 8);
    }
  };
  MByte *up = lines, *mid = lines + width, *dn = lines + 2 * width;
  fill(up, f.r[1] - 1);
  fill(mid, f.r[1]);
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    fill(dn, y + 1);
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      const MInt32 i = x - f.r[0] + 1;
      MInt32 left = mid[i - 1], right = mid[i + 1];
      if (x == 0) left = right;  // the image's edges take the opposite neighbour
      if (x == f.w - 1) right = left;
      // The centre counts twice and the four direct neighbours once: a centre of 100 among
      // neighbours of 130 gives 720 / 6 = 120.
      const MInt32 l = mid[i], a = (left + up[i] + right + dn[i] + 2 * l) / 6;
      // Only averages above 128 use the table, at offsets 1 to 127; otherwise the unsmoothed luma
      // is kept, so darker areas stay sharp.
      const MInt64 hl = a > 128 ? f.t[768 + a - 128] : l;
      const MByte *s = f.src[0][y] + 3 * MInt64(x);
      const MInt64 r = s[f.ri], g = s[f.gi], b = s[f.bi];
      const MInt64 wv = (40305 * r - 33751 * g - 6553 * b) >> 16;
      const MInt64 u = (28574 * b - 9634 * r - 18940 * g) >> 16;
      MByte *d = f.dst[0][y] + 3 * MInt64(x);
      d[f.ri] = MByte(K(k, ((hl << 16) + 74711 * wv) >> 16));
      d[f.gi] = MByte(K(k, ((hl << 16) - 25952 * u - 38076 * wv) >> 16));
      d[f.bi] = MByte(K(k, ((hl << 16) + 132973 * u) >> 16));
    }
    // Rotates the pointers so that the oldest line becomes the buffer for the next row. The block
    // is freed through lines, since up, mid and dn no longer point where they began.
    MByte *old = up;
    up = mid, mid = dn, dn = old;
  }
  MMemFree(nullptr, lines);
  return 0;
}

// The vignette of the curve effect.
MInt32 Curve(const Fast &f) {
  // Mode 0 applies a curve per channel, mode 1 shifts the channels and stretches their spread, and
  // mode 2 does the vignette alone. A higher value counts as done with nothing written.
  const MInt32 mode = f.p[0] & 0xFF;
  if (mode > 2) return 0;
  const MInt64 sh = f.ctx->srcHeight, sw = f.ctx->srcWidth;
  // Scales for the squared distance, chosen so that tt below reaches 1024 at 175/256 of the height
  // or 145/256 of the width from the centre.
  const MFloat qy = 1048576.0f / MFloat(175 * sh), qx = 1048576.0f / MFloat(145 * sw);
  const MUInt64 fy = MUInt64(QvFloatToUInt32(qy * qy)), fx = MUInt64(QvFloatToUInt32(qx * qx));
  const MInt32 *rec = reinterpret_cast<const MInt32 *>(f.t + 1536);
  const MByte *k = f.t + 256;
  // A piecewise linear S-curve whose bends lie at 64 and 192, since 26240 = 410 * 64 and upOff =
  // upMul * 192. With red's constants 64 becomes 23 and 192 becomes 202.
  auto scurve = [](MInt64 v, MInt32 upMul, MInt32 upOff, MInt32 k1, MInt32 k2) {
    if (v >= 128) {
      const MInt64 d = upMul * v - upOff;
      return Cl((1024 * v - (d < 0 ? -d : d) + k1) >> 10);
    }
    const MInt64 d = 410 * v - 26240;
    return Cl((1024 * v + (d < 0 ? -d : d) - k2) >> 10);
  };
  Rgb888Loop(f, [&](MInt32 x, MInt32 y, MInt32 *c) {
    MInt32 &red = c[0], &green = c[1], &blue = c[2];
    if (mode == 0) {
      red = scurve(Cl(red + 20), 410, 78720, 10854, 41574);
      green = scurve(Cl(green + 20), 819, 157248, 42189, 36454);
      blue = scurve(Cl(blue - 10), 819, 157248, 47309, 31334);
    } else if (mode == 1) {
      MInt32 v[3] = {Cl(blue + 80), Cl(green + 10), Cl(red - 80)};  // in byte order b, g, r
      int ix = 0, in = 0;
      for (int j = 1; j < 3; ++j) {
        if (v[j] > v[ix]) ix = j;
        if (v[j] < v[in]) in = j;
      }
      // Happens when the three values are equal and both indices stay 0. Without distinct indices
      // im would be 3, past the end of v.
      if (ix == in) in = ix == 0 ? 1 : 0;
      const int im = 3 - ix - in;
      const MInt64 mx = v[ix], mn = v[in], md = v[im], s = mx + mn, l = s >> 1;
      MInt64 nmx, nmn, nmd;
      if (mx == mn) {
        nmx = nmn = nmd = l;
      } else {
        // Measures where the middle value lies between lowest and highest, so it can be placed in
        // the new range. The equal case is handled before this, so rec is never read at 0 here.
        const MInt64 hv = (MInt64(rec[mx - mn]) * (md - mn)) >> 6;
        // The split keeps rec's index within 1 to 255: the sum is at most 255 in the lower half,
        // and 511 - s takes over from 256 up.
        if (l < 128) {
          const MInt64 wv = l * (Cl(((mx - mn) * rec[s]) >> 8) >> 1);
          nmn = Cl((l * 65536 - wv * 256) >> 16);
          nmx = Cl((l * 65536 + wv * 256) >> 16);
          nmd = Cl((nmn * 131072 + hv * wv) >> 17);
        } else {
          const MInt64 wv = (511 - 2 * l) * (Cl(((mx - mn) * rec[511 - s]) >> 8) >> 1);
          nmn = Cl((l * 65536 - wv * 128) >> 16);
          nmx = Cl((l * 65536 + wv * 128) >> 16);
          nmd = Cl((nmn * 262144 + hv * wv) >> 18);
        }
      }
      v[ix] = MInt32(nmx), v[in] = MInt32(nmn), v[im] = MInt32(nmd);
      blue = f.t[1024 + v[0]], green = f.t[1024 + v[1]], red = f.t[1024 + v[2]];
    }
    // The centre lies at 120/256 of the height and 135/256 of the width, slightly above and to the
    // right of the middle. Coordinates are scaled by 256 to stay integral.
    const MInt64 dy = MInt64(y) * 256 - 120 * sh, dx = MInt64(x) * 256 - 135 * sw;
    const MUInt64 ay = MUInt64(dy * dy), ax = MUInt64(dx * dx);
    // Tests by division before multiplying, so the products cannot wrap around and make a distant
    // pixel look near. The zero checks protect the divisions.
    const bool huge = (fy && ay > (MUInt64(1) << 62) / fy) || (fx && ax > (MUInt64(1) << 62) / fx);
    const MUInt64 d = huge ? 0 : ay * fy + ax * fx;
    const MUInt64 tt = d >> 30;
    // The darkening amount in 256ths. The pieces meet: tt = 512 and 513 both give 60, and 1126
    // gives 232, the cap beyond it.
    MInt64 m;
    if (huge || d >= (MUInt64(1) << 62) || tt > 1126)
      m = 232;
    else if (tt > 512)
      m = Cl((MInt64(tt) * 4605 - 1375260) >> 14);
    else
      m = Cl((MInt64(tt) * MInt64(tt) * 240) >> 20);
    // With m = 60, a component of 200 becomes 200 * 196 / 256 = 153.
    for (int j = 0; j < 3; ++j) c[j] = K(k, (MInt64(c[j]) * 256 - m * c[j]) >> 8);
  });
  return 0;
}

// Auto fix of one pixel's bytes through the curves and the saturation scaling.
void AutoFixPixel(const Fast &f, MByte *px) {
  const MInt32 *p = f.p;
  const MByte *t = f.t, *kc = f.t + 4864;
  if (p[22] || p[2] || p[1] || p[0])
    px[0] = t[512 + px[0]], px[1] = t[256 + px[1]], px[2] = t[px[2]];
  if (p[3]) {
    // 10-bit fixed point: 50 gives a factor of 1.5, stored as 1536.
    const MInt32 factor = QvDoubleToInt32((p[3] / 100.0 + 1) * 1024);
    MipSaturationScale(px, px + 1, px + 2, factor, kc - 256);
  }
  // Runs whatever the parameters are, so these three tables must be filled even when no other
  // correction is on. The steps are not interchangeable, as each takes the bytes left by the one
  // before.
  px[0] = t[768 + px[0]], px[1] = t[1024 + px[1]], px[2] = t[1280 + px[2]];
  if (p[19]) {
    // Signed 32-bit offsets per byte value. The 256 entries fill 1024 bytes and end at 3584, where
    // the table of the next step begins.
    const MInt32 *s = reinterpret_cast<const MInt32 *>(t + 2560);
    for (int j = 0; j < 3; ++j) px[j] = MByte(K(kc, MInt64(px[j]) + s[px[j]]));
  }
  if (p[20]) {
    const MInt32 *g = reinterpret_cast<const MInt32 *>(t + 3584);
    // One amount, looked up by the pixel's luma, is taken from the three bytes alike, which keeps
    // the differences between them unless one saturates.
    const MInt64 kk = g[(9798 * px[2] + 19235 * px[1] + 3735 * px[0]) >> 15];
    for (int j = 0; j < 3; ++j) px[j] = MByte(K(kc, px[j] - kk));
  }
}

// Without sharpening, pixels are corrected one by one. With it, the neighbours must be corrected
// first, so rows pass through a three-line buffer, which also keeps each row from being corrected
// three times.
MInt32 AutoFix(const Fast &f) {
  if (!f.p[8]) {
    for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
      for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
        MByte px[3];
        std::memcpy(px, f.src[0][y] + 3 * MInt64(x), 3);
        AutoFixPixel(f, px);
        std::memcpy(f.dst[0][y] + 3 * MInt64(x), px, 3);
      }
    return 0;
  }
  // Sharpening reads the corrected neighbours: three corrected rows over the rectangle's columns
  // and one on each side, taken from the image (its edge rows and columns repeated).
  const MInt32 width = f.r[2] - f.r[0] + 2;
  MByte *buf = static_cast<MByte *>(MMemAlloc(nullptr, MDWord(9 * width)));
  if (!buf) return MInt32(MERR_NO_MEMORY);
  auto fill = [&](MByte *line, MInt32 row) {
    for (MInt32 i = 0; i < width; ++i) {
      std::memcpy(line + 3 * i, f.src[0][row] + 3 * MInt64(ClampX(f, f.r[0] - 1 + i)), 3);
      AutoFixPixel(f, line + 3 * i);
    }
  };
  MByte *up = buf, *mid = buf + 3 * width, *dn = buf + 6 * width;
  fill(up, f.r[1] - 1);
  fill(mid, f.r[1]);
  const MInt64 k = QvDoubleToInt32((f.p[8] / 20.0 + 1) * 65536);
  const MByte *k1024 = nullptr;
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y) {
    fill(dn, y + 1);
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      const MInt32 i = x - f.r[0] + 1;
      MByte *d = f.dst[0][y] + 3 * MInt64(x);
      for (int j = 0; j < 3; ++j) {
        const MInt32 v = mid[3 * i + j];
        // Rows get no such exception: the top and bottom rows are sharpened with whatever the line
        // array supplies beyond them.
        if (x == 0 || x == f.w - 1) {  // the image's first and last columns stay unsharpened
          d[j] = MByte(v);
          continue;
        }
        MInt32 s = 0;
        for (const MByte *row : {up, mid, dn})
          s += row[3 * (i - 1) + j] + row[3 * i + j] + row[3 * (i + 1) + j];
        const MInt64 m = (MInt64(s) * 3640) >> 15;
        const MInt64 o = m + ((k * (v - m) + 0x8000) >> 16);
        // Clamps directly, without the lookup table that Sharpen uses for the same formula.
        d[j] = MByte(o < 0 ? 0 : (o > 254 ? 255 : o));
      }
    }
    MByte *old = up;
    up = mid, mid = dn, dn = old;
  }
  (void)k1024;
  MMemFree(nullptr, buf);
  return 0;
}

// Emboss and sketch on the luma plane of 4:2:0 images.
MInt32 EmbossLuma(const Fast &f) {
  const MInt32 d = f.p[0];
  // The table is centred at 384, and differences of -255 to 255 read entries 129 to 639. The
  // column x + d is clamped, while row y + d has to be present in the line array.
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x)
      f.dst[0][y][x] = f.t[384 + f.src[0][y][x] - f.src[0][y + d][ClampX(f, x + d)]];
  return 0;
}

MInt32 SketchLuma(const Fast &f) {
  const bool mode = f.p[1] != 0;
  for (MInt32 y = f.r[1]; y < f.r[3]; ++y)
    for (MInt32 x = f.r[0]; x < f.r[2]; ++x) {
      MInt32 a[9];
      for (MInt32 j = 0; j < 3; ++j)
        for (MInt32 i = 0; i < 3; ++i) a[3 * j + i] = f.src[0][y - 1 + j][ClampX(f, x - 1 + i)];
      // Two diagonal gradients, bottom left against top right and bottom right against top left.
      // Their weights cancel out, so a flat area gives 0. With rows of 50, 50 and 100 both are 100
      // and e becomes 200.
      const MInt32 ga = (a[7] - a[1]) + a[6] + a[3] - a[2] - a[5];
      const MInt32 gb = (a[7] - a[1]) + a[5] + a[8] - a[3] - a[0];
      const MInt32 e = 2 * ((ga < 0 ? -ga : ga) > (gb < 0 ? -gb : gb) ? (ga < 0 ? -ga : ga)
                                                                      : (gb < 0 ? -gb : gb));
      const MInt32 s = f.t[e < 255 ? e : 255], c = a[4];
      // With mode off, the line is drawn over the image only where it is at most 180 and darker
      // than the pixel: s = 120 over c = 200 writes 120, while s = 190 keeps 200.
      f.dst[0][y][x] = MByte(mode ? s : ((s <= 180 && s < c) ? s : c));
    }
  return 0;
}

}  // namespace

MInt32 MergeProcessOptimized(MIPContext *ctx, const MInt32 *rect, MIPLines *dst, MIPLines *src,
                             MIPLines *ovl, MIPLines mask) {
  return MIPEffectProcess_C_Slow(ctx, rect, dst, src, ovl, mask);
}

// Picks a fast path by effect and pixel format. A result of 0 means handled, including cases that
// leave the pixels alone; kNotMine means the pair has no path here. ovl and mask matter only to
// the merge and fill branch.
MInt32 MIPEffectProcess_C_Optimized(MIPContext *ctx, const MInt32 *rect, MIPLines *dst,
                                    MIPLines *src, MIPLines *ovl, MIPLines mask) {
  const MIPPixelInfo &pix = ctx->pix;
  const bool rgb888 = pix.dwColorID == QVCOLOR_RGB888 || pix.dwColorID == QVCOLOR_BGR888;
  const bool planar = pix.lPlanes == 3;
  const bool yuv420 = planar && pix.lHDiv[1] == 2 && pix.lVDiv[1] == 2;
  const bool grey = pix.lClass == MIP_CLASS_GREY;
  Fast f{ctx, rect, dst, src, ctx->lut, ctx->param, ctx->dstWidth, ctx->dstHeight, 0, 1, 2};
  // Channel positions are bit offsets, so 16, 8 and 0 become byte offsets 2, 1 and 0.
  if (rgb888)
    f.ri = pix.lChannelPos[0] / 8, f.gi = pix.lChannelPos[1] / 8, f.bi = pix.lChannelPos[2] / 8;
  // Comes before the effect is looked at, so an empty rectangle succeeds even for an unsupported
  // pair, and Blur's carried position is not changed by it.
  if (rect[0] >= rect[2] || rect[1] >= rect[3]) return 0;
  switch (ctx->effectId) {
    case MIP_EFFECT_MERGE:
    case MIP_EFFECT_FILL_COLOR:
      return pix.lClass == MIP_CLASS_YUV_SPECIAL
                 ? MergeProcessOptimized(ctx, rect, dst, src, ovl, mask)
                 : kNotMine;
    case MIP_EFFECT_BRIGHT_CONTRAST:
    case MIP_EFFECT_AUTO_LEVEL:
    case MIP_EFFECT_NEGATIVE:
    case MIP_EFFECT_COLOR_CHANNELS:
    case MIP_EFFECT_SOLARIZE:
    case MIP_EFFECT_AUTO_LEVEL2:
    case MIP_EFFECT_AUTO_COLOR: {
      if (!rgb888 || !(ctx->lutKind & kLutPlain)) return kNotMine;
      // Either three tables 256 bytes apart or one shared by the channels; an offset of 0 makes
      // the three pointers equal, so a single loop serves both.
      const MInt32 o1 = (ctx->lutKind & kLutThree) ? 256 : 0;
      const MByte *t0 = f.t, *t1 = f.t + o1, *t2 = f.t + 2 * o1;
      for (MInt32 y = rect[1]; y < rect[3]; ++y) {
        const MByte *s = src[0][y] + 3 * MInt64(rect[0]);
        MByte *d = dst[0][y] + 3 * MInt64(rect[0]);
        for (MInt32 x = rect[0]; x < rect[2]; ++x, s += 3, d += 3) {
          const MByte r = t0[s[f.ri]], g = t1[s[f.gi]], b = t2[s[f.bi]];
          d[f.ri] = r, d[f.gi] = g, d[f.bi] = b;
        }
      }
      return 0;
    }
    case MIP_EFFECT_GREY:
      if (yuv420) return 0;  // the plane flags copy the luma and fill the chroma
      if (!rgb888) return kNotMine;
      Rgb888Loop(f, [](MInt32, MInt32, MInt32 *c) { c[0] = c[1] = c[2] = mipk::Luma(c); });
      return 0;
    case MIP_EFFECT_OLD_PHOTO:
      if (!rgb888) return kNotMine;
      Rgb888Loop(f, [&](MInt32, MInt32, MInt32 *c) {
        // The midpoint of the smallest and largest component, 125 for (200, 100, 50), picks one
        // entry from each of three tables.
        const MInt32 k = (mipk::Min3(c) + mipk::Max3(c)) >> 1;
        c[0] = f.t[k], c[1] = f.t[256 + k], c[2] = f.t[512 + k];
      });
      return 0;
    case MIP_EFFECT_DYNAMIC_LIGHTING:
      if (!rgb888) return kNotMine;
      Rgb888Loop(f, [&](MInt32, MInt32, MInt32 *c) {
        // The table has one 256-byte row per possible maximum: (200, 100, 50) looks its three
        // components up in row 200.
        const MByte *row = f.t + 256 * mipk::Max3(c);
        c[0] = row[c[0]], c[1] = row[c[1]], c[2] = row[c[2]];
      });
      return 0;
    case MIP_EFFECT_MOON_NIGHT:
      if (!rgb888) return kNotMine;
      Rgb888Loop(f, [&](MInt32, MInt32, MInt32 *c) {
        const MInt32 w[3] = {f.t[768 + c[0]], f.t[768 + c[1]], f.t[768 + c[2]]};
        // The components pass through their table before the weighting. A weighted luma of 110
        // gives k = 100, then 53 for red and blue and 132 for green.
        const MInt32 k = Cl(mipk::DLuma(w) - 10);
        c[0] = c[2] = Cl(k - 47), c[1] = Cl(k + 32);
      });
      return 0;
    case MIP_EFFECT_CONTRAST_STRETCH:
      if (!rgb888) return kNotMine;
      Rgb888Loop(f, [&](MInt32, MInt32, MInt32 *c) { c[0] = f.t[c[0]], c[1] = f.t[c[1]]; });
      return 0;
    case MIP_EFFECT_CURVE:
      return rgb888 ? Curve(f) : kNotMine;
    case MIP_EFFECT_SHARPEN:
      if (rgb888) return Sharpen(f, true);
      // For grey and planar images plane 0 alone is sharpened; chroma is not written here.
      if (grey || (planar && pix.lHDiv[1] <= 2 && pix.lVDiv[1] <= 2)) return Sharpen(f, false);
      return kNotMine;
    case MIP_EFFECT_BLUR:
      return rgb888 ? Blur(f) : kNotMine;
    case MIP_EFFECT_EMBOSS:
      return yuv420 ? EmbossLuma(f) : kNotMine;
    case MIP_EFFECT_SKETCH:
      return yuv420 ? SketchLuma(f) : kNotMine;
    case MIP_EFFECT_OIL_PAINT:
      return rgb888 ? OilPaint(f) : kNotMine;
    case MIP_EFFECT_WATER_COLOR:
      if (rgb888) return WaterColor(f, true);
      return planar ? WaterColor(f, false) : kNotMine;
    case MIP_EFFECT_GPEN:
      if (rgb888) return GPen(f, true);
      return pix.lClass != MIP_CLASS_RGB ? GPen(f, false) : kNotMine;
    case MIP_EFFECT_MODULO:
      if (rgb888) return Modulo(f, true);
      return yuv420 ? Modulo(f, false) : kNotMine;
    case MIP_EFFECT_MILKY:
      return rgb888 ? Milky(f) : kNotMine;
    case MIP_EFFECT_AUTO_FIX:
      return rgb888 ? AutoFix(f) : kNotMine;
    default:
      return kNotMine;
  }
}
