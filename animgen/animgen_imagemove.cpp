// Image move generator: each picture slides horizontally by a keyed fraction of the output
// width, out to the left (mode 1) or in from the right (mode 3). Masks become the alpha of a
// 32-bit output or blend the picture into a 24-bit output.
#include <string.h>

#include "animgen/animgen_image.h"

namespace {

constexpr MInt32 kModeOut = 1;
constexpr MInt32 kModeIn = 3;

struct MoveKey {
  MDWord dwFrame;
  MFloat fValue;  // slide as a fraction of the output width
  MoveKey *pNext;
};

// Rows [top, bottom) and columns [left, right) of the output, read from the picture whose
// top-left pixel lies at (x, y).
template <int kBpp>
MVoid Draw(const MBITMAP *out, const MBITMAP *src, const MBITMAP *mask, MInt32 x, MInt32 y,
           MInt32 left, MInt32 top, MInt32 right, MInt32 bottom) {
  const MInt32 n = right - left;
  for (MInt32 r = top; r < bottom; ++r) {
    MByte *d = out->plane[0] + static_cast<ptrdiff_t>(r) * out->pitch[0] +
               static_cast<ptrdiff_t>(left) * kBpp;
    const ptrdiff_t sr = static_cast<ptrdiff_t>(r) - y, sc = static_cast<ptrdiff_t>(left) - x;
    const MByte *s = src->plane[0] + sr * src->pitch[0] + sc * 3;
    const MByte *m = mask ? mask->plane[0] + sr * mask->pitch[0] + sc : nullptr;
    if (kBpp == 4) {
      for (MInt32 i = 0; i < n; ++i, d += 4, s += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = m ? m[i] : 0xFF;
      }
    } else if (!m) {
      memcpy(d, s, static_cast<size_t>(n) * 3);
    } else {
      for (MInt32 i = 0; i < n; ++i, d += 3, s += 3) {
        const MInt32 a = m[i];
        if (a == 0) continue;
        d[0] = AnimGenBlend(d[0], s[0], a);
        d[1] = AnimGenBlend(d[1], s[1], a);
        d[2] = AnimGenBlend(d[2], s[2], a);
      }
    }
  }
}

MRESULT Composite(AnimGenImageRecord *rec, MFloat g) {
  const MBITMAP *out = rec->pOutput;
  const MInt32 bpp = AnimGenOutputBpp(out->colorId, false);
  if (bpp == 0 || !AnimGenBitmapOk(out, bpp)) return MERR_INVALID_PARAM;
  if (!AnimGenRectInside(rec->rcTarget, out->width, out->height) ||
      !AnimGenRectInside(rec->rcClip, out->width, out->height))
    return MERR_INVALID_PARAM;
  const MInt32 W = out->width;
  const MInt64 D = AnimGenClamp64(AnimGenF2I(static_cast<MFloat>(W) * g), 0, W);
  const MRECT &clip = rec->rcClip;
  for (AnimGenImageNode *n = rec->pImages; n; n = n->pNext) {
    const MBITMAP *src = n->pSource;
    if (!AnimGenSourceOk(src) || !AnimGenMaskOk(n->pMask, src)) return MERR_INVALID_PARAM;
    MInt64 left;
    if (n->lValue == kModeOut)
      left = static_cast<MInt64>(n->lX) - D;
    else if (n->lValue == kModeIn)
      left = static_cast<MInt64>(n->lX) + (W - D);
    else
      continue;
    const MInt64 top = n->lY, right = left + src->width, bottom = top + src->height;
    n->rcOutput =
        MRECT{AnimGenSat32(left), AnimGenSat32(top), AnimGenSat32(right), AnimGenSat32(bottom)};
    if (!(top < clip.bottom && bottom >= clip.top && left < clip.right && right >= clip.left))
      continue;  // off the clip: nothing to draw
    const MInt32 t = static_cast<MInt32>(AnimGenClamp64(top, clip.top, clip.bottom));
    const MInt32 l = static_cast<MInt32>(AnimGenClamp64(left, clip.left, clip.right));
    const MInt32 b = static_cast<MInt32>(AnimGenClamp64(bottom, clip.top, clip.bottom));
    const MInt32 r = static_cast<MInt32>(AnimGenClamp64(right, clip.left, clip.right));
    n->rcOutput = MRECT{l, t, r, b};
    if (l >= r || t >= b) continue;
    // A picture that meets the clip starts less than its width left of it, so its left edge
    // fits 32 bits; the clipped rectangle lies inside the picture.
    const MInt32 px = static_cast<MInt32>(left);
    if (bpp == 4)
      Draw<4>(out, src, n->pMask, px, n->lY, l, t, r, b);
    else
      Draw<3>(out, src, n->pMask, px, n->lY, l, t, r, b);
  }
  return MERR_NONE;
}

MRESULT s_AGMV_SetClassProp(MHandle, AnimGenImageRecord *rec, MDWord id, MVoid *value,
                            MDWord size) {
  if (id == ANIMGEN_IMGPROP_MOVE_KEY) {
    if (size != 8 || !value) return MERR_INVALID_PARAM;
    MoveKey k{};
    MMemCpy(&k.dwFrame, value, 4);
    MMemCpy(&k.fValue, static_cast<MByte *>(value) + 4, 4);
    return AnimGenKeysInsert(rec, k, MERR_INVALID_PARAM);
  }
  return AnimGenKeyProp<MoveKey>(rec, id, value, size);
}

MRESULT s_AGMV_GetNewImage(MHandle hGen, MFloat fFrame, MBITMAP **ppBitmap) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  bool done;
  MRESULT r = AnimGenImageFrameStart(rec, ppBitmap, &done);
  if (r != MERR_NONE || done) return r;
  const MFloat g = AnimGenMoveValueAt(rec, fFrame);
  AnimGenImageDefaultRects(rec);
  return AnimGenImageFrameEnd(rec, ppBitmap, Composite(rec, g));
}

MVoid FillSlots(AnimGenerator *t) {
  VQVAG_Image_InitInterface<ANIMGEN_CLASS_IMAGE_MOVE, MoveKey, s_AGMV_SetClassProp>(t, true);
  t->GetNewImage = s_AGMV_GetNewImage;
}

}  // namespace

MFloat AnimGenMoveValueAt(const AnimGenImageRecord *rec, MFloat f) {
  const MoveKey *a, *b;
  AnimGenKeysFind(rec, f, &a, &b);
  return AnimGenKeyValue(f, a, b, a ? a->fValue : 0.0f, b ? b->fValue : 0.0f);
}

MRESULT ANIMGEN_CreateImageMove(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateImage<AnimGenImageObject>(hQvcm, ppGen, FillSlots);
}
