// Image page-turn generator: a page folded over one corner, the flap showing the picture
// mirrored, the uncovered part left to what the output already holds. This file holds the
// component, its keys, the lookup, the trigonometric tables and the set-up shared by the two
// renderers.
#include <math.h>

#include "animgen/animgen_turnpage.h"

namespace {

constexpr MInt32 kCorners = 4;

struct Tables {
  MInt32 sinT[720];
  MInt32 cosT[720];
  Tables() {
    for (int i = 0; i < 720; ++i) {
      const double a = i * 0.25 * 3.14159265358979323846 / 180.0;
      sinT[i] = static_cast<MInt32>(1024.0 * sin(a) + 0.5);
      cosT[i] = static_cast<MInt32>(1024.0 * cos(a) + 0.5);
    }
  }
};

const Tables &TrigTables() {
  static const Tables t;
  return t;
}

AnimGenTurnpageObject *ObjectOf(MHandle hGen) {
  return static_cast<AnimGenTurnpageObject *>(hGen);
}

MRESULT s_AGTP_SetClassProp(MHandle hGen, AnimGenImageRecord *rec, MDWord id, MVoid *value,
                            MDWord size) {
  switch (id) {
    case ANIMGEN_IMGPROP_TURNPAGE_KEY: {
      if (size != 12 || !value) return MERR_INVALID_PARAM;
      AnimGenTurnPageKey k{};
      MInt32 angle;
      MMemCpy(&k.dwFrame, value, 4);
      MMemCpy(&angle, static_cast<MByte *>(value) + 4, 4);
      MMemCpy(&k.fPosition, static_cast<MByte *>(value) + 8, 4);
      k.fAngle = static_cast<MFloat>(angle);
      return AnimGenKeysInsert(rec, k, MERR_NO_MEMORY);
    }
    case ANIMGEN_IMGPROP_CORNER: {
      if (size != 4 || !value) return MERR_INVALID_PARAM;
      MInt32 corner;
      MMemCpy(&corner, value, 4);
      if (corner < 0 || corner >= kCorners) return MERR_INVALID_PARAM;
      ObjectOf(hGen)->lCorner = corner;
      return MERR_NONE;
    }
    case ANIMGEN_IMGPROP_TARGET:
      if (size != sizeof(MRECT) || !value) return MERR_INVALID_PARAM;
      MMemCpy(&rec->rcTarget, value, sizeof(MRECT));
      return MERR_NONE;
    case ANIMGEN_IMGPROP_CLASS_SETTING:
      if (size != 4 || !value) return MERR_INVALID_PARAM;
      MMemCpy(&rec->lClassSetting, value, 4);
      return MERR_NONE;
    default:
      return AnimGenKeyProp<AnimGenTurnPageKey>(rec, id, value, size);
  }
}

// The generation of one frame: 0 without images; 2 without keys or output; then the renderer
// of the output's format (another format draws nothing).
MRESULT s_QVAG_Process(MHandle hGen, MFloat fFrame) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec->pImages) return MERR_NONE;
  if (!rec->pKeys || !rec->pOutput) return MERR_INVALID_PARAM;
  MFloat angle, position;
  AnimGenTurnPageValuesAt(rec, fFrame, &angle, &position);
  AnimGenImageDefaultRects(rec);
  const MInt32 corner = ObjectOf(hGen)->lCorner;
  MRESULT r;
  switch (AnimGenOutputBpp(rec->pOutput->colorId, true)) {
    case 4:
      r = TurnPageRender32(rec, corner, angle, position);
      break;
    case 3:
      r = TurnPageRender24(rec, corner, angle, position);
      break;
    default:
      // An output the page turn cannot draw is refused, as the other image generators do.
      r = MERR_INVALID_PARAM;
      break;
  }
  rec->lGenerated = 1;
  return r;
}

MRESULT s_AGTP_GetNewImage(MHandle hGen, MFloat fFrame, MBITMAP **ppBitmap) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec || !ppBitmap) return MERR_INVALID_PARAM;
  const MRESULT r = s_QVAG_Process(hGen, fFrame);
  if (r == MERR_NONE) *ppBitmap = rec->pOutput;
  return r;
}

// Only 102; a rectangle whose right lies left of its left is reset to zero first.
MRESULT s_AGTP_GetPropEx(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                         MDWord dwSize) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  if (dwPropID != ANIMGEN_IMGPROP_OUTPUT_RECT) return MERR_UNSUPPORTED;
  if (dwSize != sizeof(MRECT) || !pValue) return MERR_INVALID_PARAM;
  AnimGenImageNode *n = AnimGenFindImage(rec, hImage);
  if (!n) return MERR_INVALID_PARAM;
  if (n->rcOutput.right < n->rcOutput.left) n->rcOutput = MRECT{0, 0, 0, 0};
  MMemCpy(pValue, &n->rcOutput, sizeof(MRECT));
  return MERR_NONE;
}

MVoid FillSlots(AnimGenerator *t) {
  VQVAG_Image_InitInterface<ANIMGEN_CLASS_IMAGE_TURNPAGE, AnimGenTurnPageKey, s_AGTP_SetClassProp>(
      t, true);
  t->GetNewImage = s_AGTP_GetNewImage;
  t->GetPropEx = s_AGTP_GetPropEx;
}

}  // namespace

// Angle and position at frame f, limited to what the renderers draw: 0 to 90 degrees and 0 to 1
// (NaN gives 0).
MVoid AnimGenTurnPageValuesAt(const AnimGenImageRecord *rec, MFloat f, MFloat *angle,
                              MFloat *position) {
  const AnimGenTurnPageKey *a, *b;
  AnimGenKeysFind(rec, f, &a, &b);
  const MFloat t = AnimGenKeyValue(f, a, b, a ? a->fAngle : 0.0f, b ? b->fAngle : 0.0f);
  const MFloat p = AnimGenKeyValue(f, a, b, a ? a->fPosition : 0.0f, b ? b->fPosition : 0.0f);
  *angle = t > 0.0f ? (t < 90.0f ? t : 90.0f) : 0.0f;
  *position = p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f;
}

const MInt32 *TurnPageSinTable() {
  return TrigTables().sinT;
}

const MInt32 *TurnPageCosTable() {
  return TrigTables().cosT;
}

MRESULT TurnPageCheck(const AnimGenImageRecord *rec, MInt32 bpp, MInt32 corner, MFloat angle,
                      MFloat position, TurnPageFrame *f) {
  MBITMAP *out = rec->pOutput;
  if (!AnimGenBitmapOk(out, bpp)) return MERR_INVALID_PARAM;
  // The page is read as three bytes a pixel, whatever the source's format says.
  const MBITMAP *src = rec->pImages->pSource;
  if (!AnimGenBitmapOk(src, 3)) return MERR_INVALID_PARAM;
  const MRECT &tg = rec->rcTarget, &clip = rec->rcClip;
  if (!AnimGenRectInside(tg, out->width, out->height) ||
      !AnimGenRectInside(clip, out->width, out->height))
    return MERR_INVALID_PARAM;
  if (clip.left < tg.left || clip.right > tg.right || clip.top < tg.top || clip.bottom > tg.bottom)
    return MERR_INVALID_PARAM;
  f->out = out;
  f->src = src;
  f->bpp = bpp;
  f->corner = corner;
  f->angle = angle;
  f->W = MInt64(tg.right) - tg.left;
  f->H = MInt64(tg.bottom) - tg.top;
  f->tl = tg.left;
  f->tt = tg.top;
  f->cl = MInt64(clip.left) - tg.left;
  f->cr = MInt64(clip.right) - tg.left - 1;
  f->ct = MInt64(clip.top) - tg.top;
  f->cb = MInt64(clip.bottom) - tg.top - 1;
  f->U = AnimGenF2I(position * static_cast<MFloat>(f->W));
  const MInt64 W = f->W;
  f->A = W / 8;
  f->B = W / 30;
  if (f->U > W / 2) {
    f->A = W / 8 + 2 * (W / 4 - W / 8);
    f->B = W / 30 + 2 * (W / 15 - W / 30);
  }
  return MERR_NONE;
}

MRESULT TurnPagePlace(AnimGenImageRecord *rec, TurnPageFrame *f) {
  AnimGenImageNode *n = rec->pImages;
  const MInt64 x = n->lX, y = n->lY, w = n->pSource->width, h = n->pSource->height;
  n->rcOutput = MRECT{n->lX, n->lY, AnimGenSat32(x + w), AnimGenSat32(y + h)};
  f->x0 = x - f->tl;
  f->x1 = x + w - 1 - f->tl;
  f->y0 = y - f->tt;
  f->y1 = y + h - 1 - f->tt;
  if (f->x0 > 0 || f->x1 < f->W - 1 || f->y0 > 0 || f->y1 < f->H - 1) return MERR_INVALID_PARAM;
  return MERR_NONE;
}

MRESULT ANIMGEN_CreateImageTurnpage(MHandle hQvcm, MVoid **ppGen) {
  return AnimGenCreateImage<AnimGenTurnpageObject>(hQvcm, ppGen, FillSlots);
}
