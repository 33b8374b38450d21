// RGB input: each MCU is converted to Y, Cb and Cr at the encoder's sampling, two by two pixels
// at a time so that chroma is averaged in the same pass, and then coded as samples. Cb and Cr
// are found together, through the table whose words hold both (jpg_rgb2ycc_chroma_tbl), and
// averaged together.
#include "codecs/jpegenc/jpgenc.h"

#if defined(__GNUC__)
#define JPGENC_INLINE inline __attribute__((always_inline))
#else
#define JPGENC_INLINE inline
#endif

namespace {

// Y of a pixel, and its Cb and Cr (each the sum shifted right by 16, below 256) as the low
// bytes of the two halves of one word, so that sums of up to 256 of them keep apart.
struct Ycc {
  MInt32 y;
  MUInt64 c;
};

constexpr MUInt64 kHalves = 0x000000FF000000FFull;

// An MCU reads 16 lines at once, more streams than the processor follows ahead on its own, so
// each line's bytes this far ahead are asked for before they are needed (a hint only: it reads
// nothing and never faults, past the end of the picture included).
constexpr ptrdiff_t kAhead = 512;

JPGENC_INLINE void Prefetch(const MByte *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p + kAhead);
#else
  (void)p;
#endif
}

// The lines at rp, and at gp and bp for separate planes.
template <MInt32 kStep>
JPGENC_INLINE void PrefetchLine(const MByte *rp, ptrdiff_t go, ptrdiff_t bo) {
  Prefetch(rp);
  if (kStep != 3) {
    Prefetch(rp + go);
    Prefetch(rp + bo);
  }
}

JPGENC_INLINE Ycc Convert(const MInt32 *t, const MUInt64 *tc, MInt32 r, MInt32 g, MInt32 b) {
  Ycc o;
  o.y = (t[r] + t[256 + g] + t[512 + b]) >> 16;
  o.c = ((tc[r] + tc[256 + g] + tc[512 + b]) >> 16) & kHalves;
  return o;
}

JPGENC_INLINE void PutChroma(MByte *cb, MByte *cr, MUInt64 c) {
  *cb = MByte(c);
  *cr = MByte(c >> 32);
}

// The rounded means of two and of four pixels' chroma, both halves at once.
JPGENC_INLINE MUInt64 Mean2(MUInt64 a, MUInt64 b) {
  return (a + b + 0x0000000100000001ull) >> 1;
}
JPGENC_INLINE MUInt64 Mean4(MUInt64 a, MUInt64 b, MUInt64 c, MUInt64 d) {
  return (a + b + c + d + 0x0000000200000002ull) >> 2;
}

// Stores the Y of the pixel at p (green at p + go, blue at p + bo) and returns its chroma word.
template <MInt32 kGo, MInt32 kBo>
JPGENC_INLINE MUInt64 Pixel(const MInt32 *t, const MUInt64 *tc, const MByte *p, ptrdiff_t go,
                            ptrdiff_t bo, MByte *y) {
  const MInt32 r = p[0], g = p[kGo ? kGo : go], b = p[kBo ? kBo : bo];
  *y = MByte((t[r] + t[256 + g] + t[512 + b]) >> 16);
  return ((tc[r] + tc[256 + g] + tc[512 + b]) >> 16) & kHalves;
}

// A whole 16 x 16 MCU at 4:2:0: the loop of ConvertMcu with every cell complete and the trip
// counts known. Packed pixels (kStep 3) are read from one pointer per line. The four chroma
// words of a cell are summed as they come, with the rounding of the mean, so that few values
// stay live.
template <MInt32 kStep>
void ConvertFull420(const MInt32 *t, const MUInt64 *tc, const MByte *rp, const MByte *gp,
                    const MByte *bp, MInt32 pitch, MByte *yb, MByte *cbb, MByte *crb) {
  constexpr MInt32 kGo = kStep == 3 ? 1 : 0, kBo = kStep == 3 ? 2 : 0;
  const ptrdiff_t go = gp - rp, bo = bp - rp;
  for (MInt32 y = 0; y < 16; y += 2, rp += 2 * ptrdiff_t(pitch), yb += 32, cbb += 8, crb += 8) {
    const MByte *r0 = rp, *r1 = rp + pitch;
    PrefetchLine<kStep>(r0, go, bo);
    PrefetchLine<kStep>(r1, go, bo);
    // Unrolled, so that every offset of a line is a constant.
#pragma GCC unroll 8
    for (MInt32 x = 0; x < 16; x += 2) {
      const MInt32 o = x * kStep;
      MUInt64 c = 0x0000000200000002ull;
      c += Pixel<kGo, kBo>(t, tc, r0 + o, go, bo, yb + x);
      c += Pixel<kGo, kBo>(t, tc, r0 + o + kStep, go, bo, yb + x + 1);
      c += Pixel<kGo, kBo>(t, tc, r1 + o, go, bo, yb + 16 + x);
      c += Pixel<kGo, kBo>(t, tc, r1 + o + kStep, go, bo, yb + 16 + x + 1);
      PutChroma(cbb + (x >> 1), crb + (x >> 1), c >> 2);
    }
  }
}

// kMode: 0 no averaging, 1 vertical pairs, 2 horizontal pairs, 3 2 x 2, 4 no chroma.
template <MInt32 kStep, MInt32 kMode>
void ConvertMcu(const MInt32 *t, const MUInt64 *tc, const MByte *rp, const MByte *gp,
                const MByte *bp, MInt32 pitch, MInt32 w, MInt32 h, MByte *yb, MInt32 ypitch,
                MByte *cbb, MByte *crb) {
  constexpr bool kAvgH = kMode == 2 || kMode == 3;
  constexpr bool kAvgV = kMode == 1 || kMode == 3;
  constexpr MInt32 cpitch = 8;
  for (MInt32 y = 0; y < h; y += 2) {
    const bool two = y + 1 < h;
    const ptrdiff_t yo = ptrdiff_t(y) * pitch;
    const MByte *r0 = rp + yo, *g0 = gp + yo, *b0 = bp + yo;
    const MByte *r1 = r0 + pitch, *g1 = g0 + pitch, *b1 = b0 + pitch;
    PrefetchLine<kStep>(r0, g0 - r0, b0 - r0);
    if (two) PrefetchLine<kStep>(r1, g1 - r1, b1 - r1);
    MByte *y0 = yb + y * ypitch, *y1 = y0 + ypitch;
    MByte *cb0 = cbb + (kAvgV ? (y >> 1) : y) * cpitch,
          *cr0 = crb + (kAvgV ? (y >> 1) : y) * cpitch;
    for (MInt32 x = 0; x < w; x += 2) {
      const bool wide = x + 1 < w;
      const MInt32 o = x * kStep;
      const Ycc a = Convert(t, tc, r0[o], g0[o], b0[o]);
      y0[x] = MByte(a.y);
      const MInt32 cx = kAvgH ? (x >> 1) : x;
      if (wide && two) {
        const Ycc b = Convert(t, tc, r0[o + kStep], g0[o + kStep], b0[o + kStep]);
        const Ycc c = Convert(t, tc, r1[o], g1[o], b1[o]);
        const Ycc d = Convert(t, tc, r1[o + kStep], g1[o + kStep], b1[o + kStep]);
        y0[x + 1] = MByte(b.y);
        y1[x] = MByte(c.y);
        y1[x + 1] = MByte(d.y);
        if (kMode == 3) {
          PutChroma(cb0 + cx, cr0 + cx, Mean4(a.c, b.c, c.c, d.c));
        } else if (kMode == 2) {
          PutChroma(cb0 + cx, cr0 + cx, Mean2(a.c, b.c));
          PutChroma(cb0 + cx + cpitch, cr0 + cx + cpitch, Mean2(c.c, d.c));
        } else if (kMode == 1) {
          PutChroma(cb0 + cx, cr0 + cx, Mean2(a.c, c.c));
          PutChroma(cb0 + cx + 1, cr0 + cx + 1, Mean2(b.c, d.c));
        } else if (kMode == 0) {
          PutChroma(cb0 + cx, cr0 + cx, a.c);
          PutChroma(cb0 + cx + 1, cr0 + cx + 1, b.c);
          PutChroma(cb0 + cx + cpitch, cr0 + cx + cpitch, c.c);
          PutChroma(cb0 + cx + cpitch + 1, cr0 + cx + cpitch + 1, d.c);
        }
      } else if (two) {
        // Odd last column: a vertical pair.
        const Ycc c = Convert(t, tc, r1[o], g1[o], b1[o]);
        y1[x] = MByte(c.y);
        if (kMode == 4) continue;
        if (kAvgV) {
          PutChroma(cb0 + cx, cr0 + cx, Mean2(a.c, c.c));
        } else {
          PutChroma(cb0 + cx, cr0 + cx, a.c);
          PutChroma(cb0 + cx + cpitch, cr0 + cx + cpitch, c.c);
        }
      } else if (wide) {
        // Odd last row: a horizontal pair.
        const Ycc b = Convert(t, tc, r0[o + kStep], g0[o + kStep], b0[o + kStep]);
        y0[x + 1] = MByte(b.y);
        if (kMode == 4) continue;
        if (kAvgH) {
          PutChroma(cb0 + cx, cr0 + cx, Mean2(a.c, b.c));
        } else {
          PutChroma(cb0 + cx, cr0 + cx, a.c);
          PutChroma(cb0 + cx + 1, cr0 + cx + 1, b.c);
        }
      } else if (kMode != 4) {
        PutChroma(cb0 + cx, cr0 + cx, a.c);
      }
    }
  }
}

template <MInt32 kStep>
void ConvertByMode(MInt32 mode, const MInt32 *t, const MUInt64 *tc, const MByte *r, const MByte *g,
                   const MByte *b, MInt32 pitch, MInt32 w, MInt32 h, MByte *yb, MInt32 ypitch,
                   MByte *cb, MByte *cr) {
  switch (mode) {
    case 0:
      ConvertMcu<kStep, 0>(t, tc, r, g, b, pitch, w, h, yb, ypitch, cb, cr);
      break;
    case 1:
      ConvertMcu<kStep, 1>(t, tc, r, g, b, pitch, w, h, yb, ypitch, cb, cr);
      break;
    case 2:
      ConvertMcu<kStep, 2>(t, tc, r, g, b, pitch, w, h, yb, ypitch, cb, cr);
      break;
    case 3:
      if (w == 16 && h == 16 && ypitch == 16)
        ConvertFull420<kStep>(t, tc, r, g, b, pitch, yb, cb, cr);
      else
        ConvertMcu<kStep, 3>(t, tc, r, g, b, pitch, w, h, yb, ypitch, cb, cr);
      break;
    default:
      ConvertMcu<kStep, 4>(t, tc, r, g, b, pitch, w, h, yb, ypitch, cb, cr);
      break;
  }
}

}  // namespace

MVoid JpgEncRGB2YCbCr(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  const MInt32 mw = 8 * enc->hmax, mh = 8 * enc->vmax;
  const bool packed = enc->layout == 16;
  const MInt32 step = packed ? 3 : 1;
  const MInt32 pitch = enc->rgbPitch;
  const ptrdiff_t off = ptrdiff_t(mh) * row * pitch + ptrdiff_t(mw) * col * step;
  const MByte *r = enc->rgbPlane[0] + off;
  const MByte *g = packed ? r + 1 : enc->rgbPlane[1] + off;
  const MByte *b = packed ? r + 2 : enc->rgbPlane[2] + off;
  MInt32 w = enc->width - mw * col;
  if (w > mw) w = mw;
  MInt32 h = enc->bandLines - mh * row;
  if (h > mh) h = mh;
  JpgEncComponent *c0 = enc->comp[0];
  MByte *yb = enc->rgbBuffer;
  MByte *cb = yb + 64 * c0->h * c0->v;
  MByte *cr = cb + 64;
  const MInt32 mode = enc->yccsubsample[enc->sampling];
  if (packed)
    ConvertByMode<3>(mode, enc->rgb2ycc, enc->rgb2yccChroma, r, g, b, pitch, w, h, yb, 8 * c0->h,
                     cb, cr);
  else
    ConvertByMode<1>(mode, enc->rgb2ycc, enc->rgb2yccChroma, r, g, b, pitch, w, h, yb, 8 * c0->h,
                     cb, cr);
  MByte *planes[3] = {yb, cb, cr};
  for (MInt32 c = 0; c < enc->compCount; ++c) {
    JpgEncComponent *comp = enc->comp[c];
    comp->plane = planes[c];
    comp->pitch = 8 * comp->h;
    comp->visW = (w * comp->h + enc->hmax - 1) / enc->hmax;
    comp->visH = (h * comp->v + enc->vmax - 1) / enc->vmax;
    comp->readW = comp->visW;  // the converted MCU holds every sample it codes
    comp->readH = comp->visH;
  }
}

JpgResult JpgEncRGBMCU(JpgEncoderRec *enc, MInt32 col, MInt32 row) {
  enc->ops.rgb(enc, col, row);
  return JpgEncYCbCrMCU(enc, 0, 0);
}
