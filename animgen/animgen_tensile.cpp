// Image tensile generator: the picture's sides are drawn in toward the target's vertical centre
// line along a sine profile (most at the middle row), the picture is stretched about the
// target's centre row and lifted. Fixed point throughout: Q10 and Q16 factors, 64-bit Q26
// products for the forward mapping, one division per row for the inverse.
#include <math.h>
#include <string.h>

#include "animgen/animgen_image.h"

namespace {

inline MInt64 Min(MInt64 a, MInt64 b) {
  return a < b ? a : b;
}
inline MInt64 Max(MInt64 a, MInt64 b) {
  return a > b ? a : b;
}

struct TensileKey {
  MDWord dwFrame;
  MFloat afValue[3];  // pinch, stretch, lift
  TensileKey *pNext;
};

// 1025 entries: 1024 sin(i 180 / 1024 degrees) + 0.5, truncated.
const MInt32 *SineTable() {
  struct Table {
    MInt32 v[1025];
    Table() {
      for (int i = 0; i <= 1024; ++i)
        v[i] = static_cast<MInt32>(1024.0 * sin(i * 3.14159265358979323846 / 1024.0) + 0.5);
    }
  };
  static const Table t;
  return t.v;
}

// The frame's mappings, in coordinates relative to the target's left and top.
struct Mapping {
  const MInt32 *sine;
  MInt64 hw, hh, P, D, RW, rowStep, NHq, IQ;

  MInt64 SineIndex(MInt64 r) const { return (r * rowStep + 512) >> 10; }
  // Q10 width at row r before the Q16 reciprocal: hw x 1024 at the top, less at the middle.
  MInt64 RowWidth(MInt64 r) const { return hw * 1024 - P * sine[SineIndex(r)]; }
  MInt64 ForwardX(MInt64 x, MInt64 y) const {
    return hw - (((hw - x) * (RowWidth(y) * RW) + (MInt64(1) << 25)) >> 26);
  }
  MInt64 ForwardY(MInt64 y) const { return hh - (((hh - y) * NHq + 512) >> 10) - D; }
  MInt64 InverseY(MInt64 y) const {
    return hh - (AnimGenAddSat(AnimGenMulSat(hh - y - D, IQ), 512) >> 10);
  }
  // Q10 inverse column scale of a source row.
  MInt64 InverseScale(MInt64 y) const { return (hw << 20) / RowWidth(y); }
  MInt64 InverseX(MInt64 x, MInt64 v) const { return hw - (((hw - x) * v + 512) >> 10); }
};

// Writes one pixel of a 24-bit output through the mask value a.
inline MVoid Blend24(MByte *d, const MByte *s, MInt32 a) {
  if (a == 0) return;
  if (a == 255) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    return;
  }
  for (int i = 0; i < 3; ++i) d[i] = static_cast<MByte>(d[i] + ((a * (s[i] - d[i])) >> 8));
}

// One row of a 24-bit output with a mask: output columns [a, b), the first reading source
// column acc >> 10 (relative to hw) and acc falling by v per column. Four pixels a step, as
// three aligned words, with single pixels before and after.
MVoid MaskedRow24(MByte *row, MInt64 a, MInt64 b, MInt64 acc, MInt64 v, MInt64 hwPlusOrigin,
                  const MByte *srcRow, const MByte *maskRow) {
  MInt64 x = a;
  auto column = [&]() {
    const MInt64 sc = hwPlusOrigin - (acc >> 10);
    acc -= v;
    return sc;
  };
  for (; x < b && (reinterpret_cast<uintptr_t>(row + 3 * x) & 3) != 0; ++x) {
    const MInt64 sc = column();
    Blend24(row + 3 * x, srcRow + 3 * sc, maskRow[sc]);
  }
  for (; x + 4 <= b; x += 4) {
    MInt64 sc[4];
    MInt32 al[4];
    for (int i = 0; i < 4; ++i) {
      sc[i] = column();
      al[i] = maskRow[sc[i]];
    }
    if ((al[0] | al[1] | al[2] | al[3]) == 0) continue;
    MByte px[12];
    memcpy(px, row + 3 * x, sizeof(px));
    for (int i = 0; i < 4; ++i) Blend24(px + 3 * i, srcRow + 3 * sc[i], al[i]);
    memcpy(row + 3 * x, px, sizeof(px));
  }
  for (; x < b; ++x) {
    const MInt64 sc = column();
    Blend24(row + 3 * x, srcRow + 3 * sc, maskRow[sc]);
  }
}

// Draws one picture whose part inside the target is [pl, pr) x [pt, pb) (target coordinates)
// into the projected rectangle [l, r) x [t, b).
template <int kBpp>
MVoid DrawImage(const Mapping &m, const MBITMAP *out, const AnimGenImageNode *n, MInt64 L, MInt64 T,
                MInt64 pl, MInt64 pt, MInt64 pr, MInt64 pb, MInt64 l, MInt64 t, MInt64 r,
                MInt64 b) {
  const MBITMAP *src = n->pSource;
  const MBITMAP *mask = n->pMask;
  // Source column of target column x is x + ox, source row of target row y is y + oy.
  const MInt64 ox = L - n->lX, oy = T - n->lY;
  for (MInt64 yp = t; yp < b; ++yp) {
    const MInt64 sy = m.InverseY(yp);
    if (sy < pt || sy >= pb) continue;
    const MInt64 v = m.InverseScale(sy);
    MByte *row = out->plane[0] + (yp + T) * out->pitch[0] + L * kBpp;
    const MByte *srcRow = src->plane[0] + (sy + oy) * src->pitch[0];
    const MByte *maskRow = mask ? mask->plane[0] + (sy + oy) * mask->pitch[0] : nullptr;
    if (kBpp == 4) {
      MInt64 acc = (m.hw - l) * v + 512;
      for (MInt64 x = l; x < r; ++x, acc -= v) {
        const MInt64 sx = m.hw - (acc >> 10);
        if (sx < pl || sx >= pr) continue;
        const MByte *s = srcRow + 3 * (sx + ox);
        MByte *d = row + 4 * x;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = maskRow ? maskRow[sx + ox] : 0xFF;
      }
      continue;
    }
    // The row's span: the picture's left and right edges mapped forward at this source row,
    // narrowed to the columns whose source column lies inside the picture. The inverse
    // mapping is monotonic, so the pixels between the ends need no test.
    MInt64 a = m.ForwardX(pl, sy), e = m.ForwardX(pr, sy);
    if (a < l) a = l;
    if (e > r) e = r;
    while (a < e && m.InverseX(a, v) < pl) ++a;
    while (a < e && m.InverseX(e - 1, v) >= pr) --e;
    if (a >= e) continue;
    if (!maskRow) {
      MInt64 acc = (m.hw - a) * v + 512;
      for (MInt64 x = a; x < e; ++x, acc -= v) {
        const MByte *s = srcRow + 3 * (m.hw - (acc >> 10) + ox);
        MByte *d = row + 3 * x;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    } else {
      MaskedRow24(row, a, e, (m.hw - a) * v + 512, v, m.hw + ox, srcRow, maskRow);
    }
  }
}

MRESULT Composite(AnimGenImageRecord *rec, const MFloat v[3]) {
  const MBITMAP *out = rec->pOutput;
  const MInt32 bpp = AnimGenOutputBpp(out->colorId, false);
  if (bpp == 0 || !AnimGenBitmapOk(out, bpp)) return MERR_INVALID_PARAM;
  const MRECT &tg = rec->rcTarget, &clip = rec->rcClip;
  if (!AnimGenRectInside(tg, out->width, out->height) ||
      !AnimGenRectInside(clip, out->width, out->height))
    return MERR_INVALID_PARAM;

  Mapping m;
  m.sine = SineTable();
  const MInt64 L = tg.left, T = tg.top, H = MInt64(tg.bottom) - tg.top;
  m.hw = (MInt64(tg.right) - tg.left) / 2;
  if (m.hw == 0) m.hw = 1;
  m.hh = H / 2;
  if (m.hh == 0) m.hh = 1;
  m.P = AnimGenF2I(static_cast<MFloat>(m.hw - 1) * v[0]);
  if (m.P > m.hw - 1) m.P = m.hw - 1;
  MInt64 NH = m.hh + AnimGenF2I(static_cast<MFloat>(m.hh) * v[1]);
  if (NH == 0) NH = 1;
  m.D = AnimGenF2I(static_cast<MFloat>(H) * v[2]);
  m.RW = 0x10000 / m.hw;
  m.rowStep = H != 0 ? 0x100000 / H : 0x100000;
  m.NHq = NH * 1024 / m.hh;
  m.IQ = m.hh * 1024 / NH;
  // The clip relative to the target.
  const MInt64 cl = MInt64(clip.left) - L, cr = MInt64(clip.right) - L;
  const MInt64 ct = MInt64(clip.top) - T, cb = MInt64(clip.bottom) - T;

  for (AnimGenImageNode *n = rec->pImages; n; n = n->pNext) {
    const MBITMAP *src = n->pSource;
    if (!AnimGenSourceOk(src) || !AnimGenMaskOk(n->pMask, src)) return MERR_INVALID_PARAM;
    // The part of the picture inside the target, relative to the target.
    const MInt64 left = Max(n->lX, L) - L, top = Max(n->lY, T) - T;
    const MInt64 right = Min(MInt64(n->lX) + src->width, tg.right) - L;
    const MInt64 bottom = Min(MInt64(n->lY) + src->height, tg.bottom) - T;
    if (left >= right || top >= bottom) continue;

    // The projected rectangle: the corners mapped forward and, when the picture spans the
    // middle row, its edges there, where the pinch is largest.
    MInt64 xl = m.ForwardX(left, top), xr = xl;
    auto extend = [&](MInt64 x) {
      xl = Min(xl, x);
      xr = Max(xr, x);
    };
    extend(m.ForwardX(right, top));
    extend(m.ForwardX(left, bottom));
    extend(m.ForwardX(right, bottom));
    if (top < m.hh && m.hh < bottom) {
      extend(m.ForwardX(left, m.hh));
      extend(m.ForwardX(right, m.hh));
    }
    const MInt64 y0 = m.ForwardY(top), y1 = m.ForwardY(bottom);
    MInt64 yt = Min(y0, y1), yb = Max(y0, y1);
    xl = AnimGenClamp64(xl, cl, cr);
    xr = AnimGenClamp64(xr, cl, cr);
    yt = AnimGenClamp64(yt, ct, cb);
    yb = AnimGenClamp64(yb, ct, cb);
    n->rcOutput = MRECT{static_cast<MInt32>(xl), static_cast<MInt32>(yt), static_cast<MInt32>(xr),
                        static_cast<MInt32>(yb)};
    if (bpp == 4)
      DrawImage<4>(m, out, n, L, T, left, top, right, bottom, xl, yt, xr, yb);
    else
      DrawImage<3>(m, out, n, L, T, left, top, right, bottom, xl, yt, xr, yb);
  }
  return MERR_NONE;
}

MRESULT s_AGTS_SetClassProp(MHandle, AnimGenImageRecord *rec, MDWord id, MVoid *value,
                            MDWord size) {
  switch (id) {
    case ANIMGEN_IMGPROP_TENSILE_KEY: {
      if (size != 16 || !value) return MERR_INVALID_PARAM;
      TensileKey k{};
      MMemCpy(&k.dwFrame, value, 4);
      MMemCpy(k.afValue, static_cast<MByte *>(value) + 4, 12);
      return AnimGenKeysInsert(rec, k, MERR_NO_MEMORY);
    }
    case ANIMGEN_IMGPROP_TARGET:
      if (size != sizeof(MRECT) || !value) return MERR_INVALID_PARAM;
      MMemCpy(&rec->rcTarget, value, sizeof(MRECT));
      return MERR_NONE;
    default:
      return AnimGenKeyProp<TensileKey>(rec, id, value, size);
  }
}

MRESULT s_AGTS_GetNewImage(MHandle hGen, MFloat fFrame, MBITMAP **ppBitmap) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  bool done;
  MRESULT r = AnimGenImageFrameStart(rec, ppBitmap, &done);
  if (r != MERR_NONE || done) return r;
  MFloat v[3];
  AnimGenTensileValuesAt(rec, fFrame, v);
  AnimGenImageDefaultRects(rec);
  return AnimGenImageFrameEnd(rec, ppBitmap, Composite(rec, v));
}

MVoid FillSlots(AnimGenerator *t) {
  VQVAG_Image_InitInterface<ANIMGEN_CLASS_IMAGE_TENSILE, TensileKey, s_AGTS_SetClassProp>(t, false);
  t->GetNewImage = s_AGTS_GetNewImage;
}

}  // namespace

MVoid AnimGenTensileValuesAt(const AnimGenImageRecord *rec, MFloat f, MFloat v[3]) {
  const TensileKey *a, *b;
  AnimGenKeysFind(rec, f, &a, &b);
  for (int i = 0; i < 3; ++i)
    v[i] = AnimGenKeyValue(f, a, b, a ? a->afValue[i] : 0.0f, b ? b->afValue[i] : 0.0f);
}

MRESULT ANIMGEN_CreateImageTensile(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateImage<AnimGenImageObject>(hQvcm, ppGen, FillSlots);
}
