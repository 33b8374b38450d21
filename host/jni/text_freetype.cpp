// FreeType behind the text rasteriser interface. Glyphs are loaded unhinted, emboldened for fake
// bold, rendered to 8-bit coverage and kept in a small cache of strikes (size and boldness) so
// that measuring a line, measuring its prefixes and drawing it load each glyph once. Pens advance
// in 26.6 units and every glyph lands on a whole pixel, so measuring and drawing agree exactly.
#include "host/jni/text_freetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <math.h>
#include <string.h>

#include <mutex>

#include "qvui/qverror.h"
#include "qvui/qvmem.h"

#ifndef QVUI_TEXT_FONT_PATH
#define QVUI_TEXT_FONT_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace {

struct Glyph {
  MUInt32 cp;      // the character; kNoGlyph marks a free cache slot
  FT_Pos advance;  // 26.6
  MInt32 left;     // ink box relative to the pen, y down
  MInt32 top;
  MInt32 width;
  MInt32 rows;
  MByte *coverage;  // width * rows bytes (heap), null without ink
};

constexpr MUInt32 kNoGlyph = 0xFFFFFFFFu;
constexpr int kStrikes = 4;
constexpr MUInt32 kGlyphSlots = 512;  // a power of two; a strike is emptied when half full

// The glyphs of one size and boldness: an open-addressing table by character.
struct Strike {
  FT_F26Dot6 size = 0;
  bool bold = false;
  MUInt32 lastUse = 0;
  MUInt32 count = 0;
  Glyph *slots = nullptr;  // kGlyphSlots, allocated on first use
};

struct Engine {
  std::mutex lock;
  bool opened = false;
  MRESULT status = MERR_UNSUPPORTED;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_F26Dot6 faceSize = 0;
  MUInt32 clock = 0;
  Strike strikes[kStrikes];
};

Engine s_engine;

MRESULT Open(Engine &e) {
  if (e.opened) return e.status;
  e.opened = true;
  if (FT_Init_FreeType(&e.library) != 0) return e.status;
  if (FT_New_Face(e.library, QVUI_TEXT_FONT_PATH, 0, &e.face) != 0) return e.status;
  e.status = MERR_NONE;
  return e.status;
}

// Decodes one UTF-8 character at text[*at] (at < len); a malformed sequence gives U+FFFD and
// takes one byte.
MUInt32 NextChar(const MChar *text, MInt32 len, MInt32 *at) {
  const MByte *s = reinterpret_cast<const MByte *>(text);
  const MByte c = s[*at];
  MInt32 n = 0;
  MUInt32 cp = 0;
  if (c < 0x80u) {
    *at += 1;
    return c;
  } else if ((c & 0xE0u) == 0xC0u) {
    n = 1, cp = c & 0x1Fu;
  } else if ((c & 0xF0u) == 0xE0u) {
    n = 2, cp = c & 0x0Fu;
  } else if ((c & 0xF8u) == 0xF0u) {
    n = 3, cp = c & 0x07u;
  } else {
    *at += 1;
    return 0xFFFDu;
  }
  if (*at + n >= len) {
    *at += 1;
    return 0xFFFDu;
  }
  for (MInt32 i = 1; i <= n; ++i) {
    if ((s[*at + i] & 0xC0u) != 0x80u) {
      *at += 1;
      return 0xFFFDu;
    }
    cp = (cp << 6) | (s[*at + i] & 0x3Fu);
  }
  *at += n + 1;
  return cp;
}

FT_F26Dot6 SizeOf(const QVJNI_TextPaint *p) {
  MFloat size = p->size;
  if (!(size > 0.0f)) return 0;  // also NaN
  if (size > static_cast<MFloat>(kQvjniHostTextMaxSize)) size = kQvjniHostTextMaxSize;
  return static_cast<FT_F26Dot6>(lroundf(size * 64.0f));
}

void Empty(Strike &s) {
  if (s.slots == nullptr) return;
  for (MUInt32 i = 0; i < kGlyphSlots; ++i) {
    MMemFree(nullptr, s.slots[i].coverage);
    s.slots[i].coverage = nullptr;
    s.slots[i].cp = kNoGlyph;
  }
  s.count = 0;
}

// The strike of a size and boldness, reusing the one used least recently; null without memory.
Strike *StrikeFor(Engine &e, FT_F26Dot6 size, bool bold) {
  Strike *pick = &e.strikes[0];
  for (Strike &s : e.strikes) {
    if (s.slots != nullptr && s.size == size && s.bold == bold) {
      s.lastUse = ++e.clock;
      return &s;
    }
    if (s.lastUse < pick->lastUse) pick = &s;
  }
  if (pick->slots == nullptr) {
    pick->slots = static_cast<Glyph *>(MMemAlloc(nullptr, kGlyphSlots * sizeof(Glyph)));
    if (pick->slots == nullptr) return nullptr;
    for (MUInt32 i = 0; i < kGlyphSlots; ++i)
      pick->slots[i] = Glyph{kNoGlyph, 0, 0, 0, 0, 0, nullptr};
  }
  Empty(*pick);
  pick->size = size;
  pick->bold = bold;
  pick->lastUse = ++e.clock;
  return pick;
}

// The fake-bold stroke: a share of the size that shrinks from 1/24 at 9 pixels to 1/32 at 36.
FT_Pos BoldStrength(FT_F26Dot6 size) {
  const double px = size / 64.0;
  double ratio = 1.0 / 24;
  if (px >= 36) {
    ratio = 1.0 / 32;
  } else if (px > 9) {
    ratio = 1.0 / 24 + (px - 9) / 27 * (1.0 / 32 - 1.0 / 24);
  }
  return static_cast<FT_Pos>(lround(size * ratio));
}

Glyph *Find(Strike &s, MUInt32 cp) {
  MUInt32 i = (cp * 2654435761u) & (kGlyphSlots - 1);
  while (s.slots[i].cp != kNoGlyph && s.slots[i].cp != cp) i = (i + 1) & (kGlyphSlots - 1);
  return &s.slots[i];
}

// The cached glyph of a character, loaded and rendered on first use; null when FreeType fails
// or memory runs out.
const Glyph *GlyphFor(Engine &e, Strike &s, MUInt32 cp) {
  Glyph *g = Find(s, cp);
  if (g->cp == cp) return g;
  if (s.count >= kGlyphSlots / 2) {
    Empty(s);
    g = Find(s, cp);
  }
  if (e.faceSize != s.size) {
    if (FT_Set_Char_Size(e.face, 0, s.size, 72, 72) != 0) return nullptr;
    e.faceSize = s.size;
  }
  if (FT_Load_Char(e.face, cp, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 &&
      FT_Load_Glyph(e.face, 0, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return nullptr;
  FT_GlyphSlot slot = e.face->glyph;
  Glyph made{cp, slot->advance.x, 0, 0, 0, 0, nullptr};
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (s.bold) FT_Outline_Embolden(&slot->outline, BoldStrength(s.size));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 &&
        slot->bitmap.rows > 0) {
      const FT_Bitmap &b = slot->bitmap;
      made.left = slot->bitmap_left;
      made.top = -slot->bitmap_top;
      made.width = static_cast<MInt32>(b.width);
      made.rows = static_cast<MInt32>(b.rows);
      made.coverage = static_cast<MByte *>(
          MMemAlloc(nullptr, static_cast<MDWord>(made.width) * static_cast<MDWord>(made.rows)));
      if (made.coverage == nullptr) return nullptr;
      for (MInt32 r = 0; r < made.rows; ++r)
        memcpy(made.coverage + static_cast<size_t>(r) * made.width, b.buffer + r * b.pitch,
               static_cast<size_t>(made.width));
    }
  }
  *g = made;
  ++s.count;
  return g;
}

// Calls fn(glyph, pen x in whole pixels) for each character of the text; returns the pen's end
// in 26.6 units, or -1 when a glyph cannot be had.
template <typename Fn>
FT_Pos ForEachGlyph(Engine &e, Strike &s, const MChar *text, MInt32 len, Fn fn) {
  FT_Pos pen = 0;
  for (MInt32 at = 0; at < len;) {
    const Glyph *g = GlyphFor(e, s, NextChar(text, len, &at));
    if (g == nullptr) return -1;
    fn(*g, static_cast<MInt32>((pen + 32) >> 6));
    pen += g->advance;
  }
  return pen;
}

MRESULT s_Measure(MVoid *, const QVJNI_TextPaint *paint, const MChar *text, MInt32 len,
                  MRECT *bounds) {
  Engine &e = s_engine;
  std::lock_guard<std::mutex> guard(e.lock);
  *bounds = MRECT{0, 0, 0, 0};
  if (Open(e) != MERR_NONE) return e.status;
  const FT_F26Dot6 size = SizeOf(paint);
  if (size == 0 || text == nullptr || len <= 0) return MERR_NONE;
  Strike *strike = StrikeFor(e, size, paint->fakeBold != 0);
  if (strike == nullptr) return MERR_NO_MEMORY;
  Strike &s = *strike;
  bool any = false;
  MRECT b{0, 0, 0, 0};
  const FT_Pos end = ForEachGlyph(e, s, text, len, [&](const Glyph &g, MInt32 x) {
    if (g.width == 0 || g.rows == 0) return;
    const MRECT r{x + g.left, g.top, x + g.left + g.width, g.top + g.rows};
    if (!any) {
      b = r;
      any = true;
      return;
    }
    if (r.left < b.left) b.left = r.left;
    if (r.top < b.top) b.top = r.top;
    if (r.right > b.right) b.right = r.right;
    if (r.bottom > b.bottom) b.bottom = r.bottom;
  });
  if (end < 0) return MERR_UNKNOWN;
  *bounds = b;
  return MERR_NONE;
}

// Ink over white: each covered pixel keeps (255 - coverage) / 255 of its light.
inline MByte Darken(MByte dst, MByte cov) {
  const MUInt32 t = static_cast<MUInt32>(dst) * (255u - cov) + 128u;
  return static_cast<MByte>((t + (t >> 8)) >> 8);
}

void Blit(const QVJNI_TextCanvas *c, const MByte *src, MInt32 srcPitch, MInt32 x, MInt32 y,
          MInt32 w, MInt32 h) {
  MInt32 sx = 0, sy = 0;
  if (x < 0) sx = -x, w += x, x = 0;
  if (y < 0) sy = -y, h += y, y = 0;
  if (x + w > c->width) w = c->width - x;
  if (y + h > c->height) h = c->height - y;
  if (w <= 0 || h <= 0) return;
  for (MInt32 r = 0; r < h; ++r) {
    const MByte *s = src + static_cast<size_t>(sy + r) * srcPitch + sx;
    MByte *d = c->pixels + static_cast<MInt64>(y + r) * c->pitch + x;
    for (MInt32 i = 0; i < w; ++i)
      if (s[i] != 0) d[i] = Darken(d[i], s[i]);
  }
}

void FillBar(const QVJNI_TextCanvas *c, MInt32 x0, MInt32 x1, MInt32 y0, MInt32 y1) {
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > c->width) x1 = c->width;
  if (y1 > c->height) y1 = c->height;
  for (MInt32 r = y0; r < y1; ++r)
    if (x1 > x0) memset(c->pixels + static_cast<MInt64>(r) * c->pitch + x0, 0, x1 - x0);
}

MRESULT s_Draw(MVoid *, const QVJNI_TextPaint *paint, const MChar *text, MInt32 len, MInt32 x,
               MInt32 y, const QVJNI_TextCanvas *canvas) {
  Engine &e = s_engine;
  std::lock_guard<std::mutex> guard(e.lock);
  if (Open(e) != MERR_NONE) return e.status;
  const FT_F26Dot6 size = SizeOf(paint);
  if (size == 0 || text == nullptr || len <= 0) return MERR_NONE;
  Strike *strike = StrikeFor(e, size, paint->fakeBold != 0);
  if (strike == nullptr) return MERR_NO_MEMORY;
  Strike &s = *strike;
  const FT_Pos end = ForEachGlyph(e, s, text, len, [&](const Glyph &g, MInt32 pen) {
    const MInt64 gx = static_cast<MInt64>(x) + pen + g.left;
    const MInt64 gy = static_cast<MInt64>(y) + g.top;
    if (gx >= canvas->width || gy >= canvas->height || gx + g.width <= 0 || gy + g.rows <= 0)
      return;
    if (g.coverage == nullptr) return;
    Blit(canvas, g.coverage, g.width, static_cast<MInt32>(gx), static_cast<MInt32>(gy), g.width,
         g.rows);
  });
  if (end < 0) return MERR_UNKNOWN;
  if (paint->underline) {
    // The face's underline, scaled to the size: position below the baseline, thickness.
    const double scale = size / 64.0 / e.face->units_per_EM;
    const double thick = e.face->underline_thickness * scale;
    const double centre = -e.face->underline_position * scale;
    MInt32 t = static_cast<MInt32>(lround(thick));
    if (t < 1) t = 1;
    const MInt64 top = static_cast<MInt64>(y) + lround(centre - thick / 2);
    const MInt64 right = static_cast<MInt64>(x) + ((end + 32) >> 6);
    if (top < canvas->height && top + t > 0 && right > 0 && x < canvas->width)
      FillBar(canvas, x, static_cast<MInt32>(right < canvas->width ? right : canvas->width),
              static_cast<MInt32>(top), static_cast<MInt32>(top + t));
  }
  return MERR_NONE;
}

const QVJNI_TextRaster s_raster{nullptr, s_Measure, s_Draw};

}  // namespace

const QVJNI_TextRaster *QVJNI_HostTextRaster(void) {
  return &s_raster;
}
