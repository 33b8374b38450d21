// The page-turn generator's frame set-up and its two renderers (32-bit and 24-bit outputs).
#ifndef QVUI_ANIMGEN_ANIMGEN_TURNPAGE_H
#define QVUI_ANIMGEN_ANIMGEN_TURNPAGE_H

#include "animgen/animgen_image.h"

// One key: the fold angle in degrees (given as a whole number) and how far the fold has
// travelled, as a fraction of the target width.
typedef struct _tag_AnimGenTurnPageKey {
  MDWord dwFrame;
  MFloat fAngle;
  MFloat fPosition;
  struct _tag_AnimGenTurnPageKey *pNext;
} AnimGenTurnPageKey;

// Q10 sine and cosine of i quarter degrees, i = 0 to 719: 1024 f + 0.5, truncated.
const MInt32 *TurnPageSinTable();
const MInt32 *TurnPageCosTable();

// What both renderers work from. Page coordinates count from the target's left and top; the
// page is W x H pixels (the target's right and bottom are exclusive).
struct TurnPageFrame {
  MBITMAP *out;
  const MBITMAP *src;
  MInt32 bpp;     // of the output
  MInt32 corner;  // 0 top right, 1 bottom right, 2 top left, 3 bottom left
  MFloat angle;   // 0 to 90 degrees
  MInt64 W, H;
  MInt64 tl, tt;          // the target's left and top in the output
  MInt64 cl, cr, ct, cb;  // the clip in page coordinates, inclusive
  MInt64 U, A, B;         // folded width, fold shadow and cast shadow widths
  MInt64 x0, y0, x1, y1;  // the picture in page coordinates, inclusive

  MByte *Out(MInt64 px, MInt64 py) const {
    return out->plane[0] + (tt + py) * out->pitch[0] + (tl + px) * bpp;
  }
  // The source pixel of a page pixel; the picture covers the page, so every page pixel has one.
  const MByte *Src(MInt64 px, MInt64 py) const {
    return src->plane[0] + (py - y0) * src->pitch[0] + (px - x0) * 3;
  }
};

// Set-up steps 1 to 5: 2 for an empty or short output or source, a target or clip outside the
// output, or a clip outside the target.
MRESULT TurnPageCheck(const AnimGenImageRecord *rec, MInt32 bpp, MInt32 corner, MFloat angle,
                      MFloat position, TurnPageFrame *f);
// Step 6: the placement of the first image, stored as its output rectangle; 2 when the picture
// does not cover the page.
MRESULT TurnPagePlace(AnimGenImageRecord *rec, TurnPageFrame *f);

// The renderers: set-up, working memory, pixels. 0, 2 or 4.
MRESULT TurnPageRender32(AnimGenImageRecord *rec, MInt32 corner, MFloat angle, MFloat position);
MRESULT TurnPageRender24(AnimGenImageRecord *rec, MInt32 corner, MFloat angle, MFloat position);

#endif
