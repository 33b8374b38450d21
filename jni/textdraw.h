// Measuring and drawing one line of text for the core's text callbacks. The placement and
// shortening algorithm lives here; the glyphs come from a rasteriser behind QVJNI_TextRaster,
// so the algorithm runs (and is tested) on every target with any rasteriser.
#ifndef QVUI_JNI_TEXTDRAW_H
#define QVUI_JNI_TEXTDRAW_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"
#include "qvui/qvui.h"

// How a line is painted: always black, upright, anti-aliased, in the default face.
struct QVJNI_TextPaint {
  MFloat size;         // pixels
  MFloat strokeWidth;  // the font weight (no visible effect when filling)
  MBool underline;
  MBool fakeBold;
};

// An 8-bit grey target: 255 where nothing is drawn, 0 under full ink.
struct QVJNI_TextCanvas {
  MByte *pixels;
  MInt32 width;
  MInt32 height;
  MInt32 pitch;
};

// What the algorithm needs of a rasteriser.
struct QVJNI_TextRaster {
  MVoid *user;
  // The ink bounds of the first `len` bytes of UTF-8 `text`, rounded out to whole pixels and
  // relative to the pen at (0, 0) on the baseline (top negative above it); all 0 for no ink.
  MRESULT(*measure)
  (MVoid *user, const QVJNI_TextPaint *paint, const MChar *text, MInt32 len, MRECT *bounds);
  // Darkens the canvas with the ink of the text, the pen starting at (x, y) on the baseline;
  // nothing outside the canvas is touched.
  MRESULT(*draw)
  (MVoid *user, const QVJNI_TextPaint *paint, const MChar *text, MInt32 len, MInt32 x, MInt32 y,
   const QVJNI_TextCanvas *canvas);
};

// The longest text kept for drawing, and the most bytes kept before the ellipsis.
constexpr MInt32 kQvjniTextMaxBytes = 259;
constexpr MInt32 kQvjniTextMaxPrefix = 256;

// Fills a paint from a font description.
MVoid SetPaint(QVJNI_TextPaint *paint, const QVUI_FontInfo *font);
// Ink size of the text: width R - L + 4, height B - T. 3 for null text; 2 for null outputs,
// font or rasteriser; else the rasteriser's result.
MRESULT QVJNI_GetTextPixelSize(const QVJNI_TextRaster *raster, const MChar *text,
                               const QVUI_FontInfo *font, MInt32 *width, MInt32 *height);
// Draws the text as one line into an 8-bit grey bitmap, placed by the font's alignment bits in
// an area the size of `rect`, shortened with "..." when it is too wide or too long. 2 for null
// text or a null argument, or a grey bitmap whose plane or pitch cannot hold the area; 0 without
// drawing for an empty area or a bitmap that is not 8-bit grey.
MRESULT QVJNI_DrawTextToBuf_SingleLine(const QVJNI_TextRaster *raster, const MChar *text,
                                       const QVUI_FontInfo *font, const MRECT *rect,
                                       MBITMAP *bitmap);

#endif
