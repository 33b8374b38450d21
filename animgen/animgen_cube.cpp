// Image cube generator: a cube turning about its vertical axis with a picture on each of its
// four side faces. Each visible face is drawn as a trapezoid whose far edge is shortened, with
// integer column scales and one reciprocal per screen column.
#include <string.h>

#include "animgen/animgen_cube.h"

namespace {

struct CubeKey {
  MDWord dwFrame;
  MInt32 lAngle;  // degrees, any value
  CubeKey *pNext;
};

// The faces at angle phi for a W x H output.
MVoid MakeFaces(MInt64 W, MInt64 H, MInt64 phi, CubeFace *turning, CubeFace *next) {
  const MInt64 Wa = (90 - phi % 90) * W / 90;
  const MInt64 Y = H * Wa / (6 * W), N = H / 6 - Y;
  const MInt64 d = H < 2 ? 1 : H / 2;
  const MInt64 R = 0x10000 / d;
  *turning = CubeFace{true,        W, d, R, Wa * 1024 / W, W * 1024 / (Wa + 1), d * 1024 - N * 1024,
                      N * 1024 / W};
  *next = CubeFace{false,    W,           d, R, (W - Wa) * 1024 / W, W * 1024 / (W - Wa + 1),
                   d * 1024, Y * 1024 / W};
}

// The face's tables in one block: the column table and, for the writers that go by row spans,
// the span of each row. Null when the block cannot be allocated.
MVoid *MakeTables(CubeDraw *c, bool spans) {
  const MInt32 n = c->rect.right - c->rect.left, rows = c->rect.bottom - c->rect.top;
  const size_t bytes =
      sizeof(CubeColumn) * size_t(n) + (spans ? sizeof(CubeSpan) * size_t(rows) : 0);
  if (bytes > 0x7FFFFFFFu) return nullptr;
  MVoid *block = MMemAlloc(nullptr, static_cast<MDWord>(bytes));
  if (!block) return nullptr;
  CubeColumn *cols = static_cast<CubeColumn *>(block);
  const CubeFace &f = *c->face;
  for (MInt32 i = 0; i < n; ++i) {
    CubeColumn &col = cols[i];
    const MInt64 xs = f.InverseX(c->rect.left + i);
    col = CubeColumn{-1, 0, 0, 0};
    const MInt64 T = f.InverseScale(xs);
    if (xs < c->px || xs >= c->px + c->src->width || T < 0) continue;
    col.sx = static_cast<MInt32>(xs - c->px);
    col.T = static_cast<MInt32>(T);
    col.top =
        static_cast<MInt32>(AnimGenClamp64(f.ForwardY(xs, c->py), c->rect.top, c->rect.bottom));
    col.bottom = static_cast<MInt32>(
        AnimGenClamp64(f.ForwardY(xs, c->py + c->src->height), c->rect.top, c->rect.bottom));
  }
  c->cols = cols;
  if (spans) {
    CubeSpan *sp = reinterpret_cast<CubeSpan *>(cols + n);
    for (MInt32 r = 0; r < rows; ++r) sp[r] = CubeRowSpan(*c, c->rect.top + r);
    c->spans = sp;
  }
  return block;
}

// The 32-bit writer and the plain 24-bit one without a mask: every pixel of a column between
// its projected top and bottom whose nearest source row lies inside the picture. A 32-bit pixel
// takes the mask value (or 0xFF) as its alpha byte.
template <int kBpp>
MVoid DrawNearest(const CubeDraw &c, MBITMAP *out) {
  const MInt64 d = c.face->d, h = c.src->height, py = c.py;
  const MInt32 left = c.rect.left, right = c.rect.right, top = c.rect.top, bottom = c.rect.bottom;
  const MByte *sp = c.src->plane[0];
  const ptrdiff_t spitch = c.src->pitch[0], opitch = out->pitch[0];
  const MByte *mp = c.mask ? c.mask->plane[0] : nullptr;
  const ptrdiff_t mpitch = c.mask ? c.mask->pitch[0] : 0;
  MByte *op = out->plane[0];
  const CubeColumn *cols = c.cols;
  for (MInt32 x0 = left; x0 < right; x0 += kCubeStrip) {
    const MInt32 x1 = right - x0 > kCubeStrip ? x0 + kCubeStrip : right;
    for (MInt32 r = top; r < bottom; ++r) {
      MByte *row = op + static_cast<ptrdiff_t>(r) * opitch;
      const MInt64 dr = d - r;
      for (MInt32 x = x0; x < x1; ++x) {
        const CubeColumn col = cols[x - left];
        if (col.sx < 0 || r < col.top || r >= col.bottom) continue;
        const MInt64 ys = d - ((dr * col.T + 512) >> 10) - py;
        if (ys < 0 || ys >= h) continue;
        const MByte *s = sp + ys * spitch + 3 * col.sx;
        MByte *o = row + static_cast<ptrdiff_t>(x) * kBpp;
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        if (kBpp == 4) o[3] = mp ? mp[ys * mpitch + col.sx] : 0xFF;
      }
    }
  }
}

// Draws one picture. 2 for a bad picture or mask, 4 when the table cannot be allocated.
MRESULT DrawImage(AnimGenImageNode *n, const CubeFace &face, MBITMAP *out, const MRECT &clip,
                  MInt32 bpp, MInt32 setting) {
  CubeDraw c{};
  c.face = &face;
  c.src = n->pSource;
  c.mask = n->pMask;
  c.px = n->lX;
  c.py = n->lY;
  // The trapezoid's corners, kept within a range where the span arithmetic cannot overflow
  // (far beyond any output).
  const MInt64 kFar = MInt64(1) << 30;
  const MInt64 x1 = c.px + c.src->width, y1 = c.py + c.src->height;
  CubeTrapezoid &t = c.trap;
  t.xl = AnimGenClamp64(face.ForwardX(c.px), -kFar, kFar);
  t.xr = AnimGenClamp64(face.ForwardX(x1), -kFar, kFar);
  t.tl = AnimGenClamp64(face.ForwardY(c.px, c.py), -kFar, kFar);
  t.tr = AnimGenClamp64(face.ForwardY(x1, c.py), -kFar, kFar);
  t.bl = AnimGenClamp64(face.ForwardY(c.px, y1), -kFar, kFar);
  t.br = AnimGenClamp64(face.ForwardY(x1, y1), -kFar, kFar);
  c.rect.left = static_cast<MInt32>(AnimGenClamp64(t.xl, clip.left, clip.right));
  c.rect.right = static_cast<MInt32>(AnimGenClamp64(t.xr, clip.left, clip.right));
  c.rect.top =
      static_cast<MInt32>(AnimGenClamp64(t.tl < t.tr ? t.tl : t.tr, clip.top, clip.bottom));
  c.rect.bottom =
      static_cast<MInt32>(AnimGenClamp64(t.bl > t.br ? t.bl : t.br, clip.top, clip.bottom));
  n->rcOutput = c.rect;
  const bool masked24 = bpp == 3 && setting == 0 && c.mask;
  if (masked24) {
    // This writer reports the last column and row it may draw.
    n->rcOutput.right -= 1;
    n->rcOutput.bottom -= 1;
  }
  if (c.rect.left >= c.rect.right || c.rect.top >= c.rect.bottom) return MERR_NONE;
  MVoid *tables = MakeTables(&c, bpp == 3 && c.mask);
  if (!tables) return MERR_NO_MEMORY;
  if (bpp == 4)
    DrawNearest<4>(c, out);
  else if (setting != 0)
    MCube24Smooth(c, out);
  else if (c.mask)
    MCube24(c, out);
  else
    DrawNearest<3>(c, out);
  MMemFree(nullptr, tables);
  return MERR_NONE;
}

// Composites the visible faces of the images into the output within the clip. The value block's
// second word is the angle; setting chooses the 24-bit writer.
MRESULT MCubeImgEx(AnimGenImageNode *images, MInt32 count, MBITMAP *out, const MRECT &clip,
                   const MInt32 *value, MInt32 setting) {
  const MInt32 bpp = AnimGenOutputBpp(out->colorId, false);
  if (bpp == 0 || !AnimGenBitmapOk(out, bpp) || count <= 0) return MERR_INVALID_PARAM;
  if (!AnimGenRectInside(clip, out->width, out->height)) return MERR_INVALID_PARAM;
  const MInt64 phi = ((MInt64(value[1]) % 360) + 360) % 360;
  const MInt32 k = static_cast<MInt32>(phi / 90);
  CubeFace turning, next;
  MakeFaces(out->width, out->height, phi, &turning, &next);
  for (AnimGenImageNode *n = images; n; n = n->pNext) {
    if (!AnimGenSourceOk(n->pSource) || !AnimGenMaskOk(n->pMask, n->pSource))
      return MERR_INVALID_PARAM;
    const CubeFace *face = n->lValue == k ? &turning : n->lValue == (k + 1) % 4 ? &next : nullptr;
    if (!face) continue;
    const MRESULT r = DrawImage(n, *face, out, clip, bpp, setting);
    if (r != MERR_NONE) return r;
  }
  return MERR_NONE;
}

MRESULT s_AGCB_SetClassProp(MHandle, AnimGenImageRecord *rec, MDWord id, MVoid *value,
                            MDWord size) {
  switch (id) {
    case ANIMGEN_IMGPROP_CUBE_KEY: {
      if (size != 8 || !value) return MERR_INVALID_PARAM;
      CubeKey k{};
      MMemCpy(&k.dwFrame, value, 4);
      MMemCpy(&k.lAngle, static_cast<MByte *>(value) + 4, 4);
      return AnimGenKeysInsert(rec, k, MERR_INVALID_PARAM);
    }
    case ANIMGEN_IMGPROP_CLASS_SETTING:
      if (size != 4 || !value) return MERR_INVALID_PARAM;
      MMemCpy(&rec->lClassSetting, value, 4);
      return MERR_NONE;
    default:
      return AnimGenKeyProp<CubeKey>(rec, id, value, size);
  }
}

MRESULT s_AGCB_GetNewImage(MHandle hGen, MFloat fFrame, MBITMAP **ppBitmap) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  bool done;
  MRESULT r = AnimGenImageFrameStart(rec, ppBitmap, &done);
  if (r != MERR_NONE || done) return r;
  const MInt32 value[3] = {0, AnimGenCubeAngleAt(rec, fFrame), 0};
  AnimGenImageDefaultRects(rec);
  r = MCubeImgEx(rec->pImages, QVAG_GetImageCount(rec), rec->pOutput, rec->rcClip, value,
                 rec->lClassSetting);
  return AnimGenImageFrameEnd(rec, ppBitmap, r);
}

MVoid FillSlots(AnimGenerator *t) {
  VQVAG_Image_InitInterface<ANIMGEN_CLASS_IMAGE_CUBE, CubeKey, s_AGCB_SetClassProp>(t, true);
  t->GetNewImage = s_AGCB_GetNewImage;
}

}  // namespace

// The integer form of the key lookup: truncating products and quotients.
MInt32 AnimGenCubeAngleAt(const AnimGenImageRecord *rec, MFloat f) {
  const CubeKey *a, *b;
  AnimGenKeysFind(rec, f, &a, &b);
  if (!a) {
    if (b->dwFrame == 0) return b->lAngle;
    const MInt64 p = AnimGenF2I(f * static_cast<MFloat>(b->lAngle));
    return AnimGenSat32(p / static_cast<MInt32>(b->dwFrame));
  }
  if (!b) return a->lAngle;
  const MFloat Fa = static_cast<MFloat>(a->dwFrame), Fb = static_cast<MFloat>(b->dwFrame);
  const MFloat dv = static_cast<MFloat>(MInt64(b->lAngle) - a->lAngle);
  return AnimGenSat32(MInt64(a->lAngle) + AnimGenF2I(dv * (f - Fa) / (Fb - Fa)));
}

MRESULT ANIMGEN_CreateImageCube(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateImage<AnimGenImageObject>(hQvcm, ppGen, FillSlots);
}
