// The text-drawing callback against a hand-written FreeType loop over the same face and size:
// a line that fits (24 characters) and a line that must be shortened (200 characters into room
// for about 30). The loop loads and renders each glyph it shows and blends it onto white; the
// shortened case measures advances until the ellipsis no longer fits, as a careful caller would.
// After the runs, a summary prints our time over the loop's, with the goal beside it.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench_pairs.h"
#include "host/jni/text_freetype.h"
#include "jni/textdraw.h"
#include "qvui/qvcolor.h"

namespace {

constexpr MInt32 kSize = 20;
constexpr MInt32 kH = 32;

struct Canvas {
  std::vector<MByte> pixels;
  MBITMAP bmp{};
  Canvas(MInt32 w, MInt32 h) : pixels(static_cast<size_t>(w) * h, 255) {
    bmp.colorId = QVCOLOR_GRAY8;
    bmp.width = w;
    bmp.height = h;
    bmp.pitch[0] = w;
    bmp.plane[0] = pixels.data();
  }
};

// The peer: FreeType called directly, no cache, no layout beyond the pen.
struct Loop {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Loop() {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face);
  }
  FT_Pos Advance(char c) {
    FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    return face->glyph->advance.x;
  }
  void Render(const char *text, size_t n, FT_Pos pen, MInt32 baseline, Canvas &c) {
    for (size_t i = 0; i < n; ++i) {
      FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
      const FT_GlyphSlot g = face->glyph;
      const MInt32 x0 = static_cast<MInt32>((pen + 32) >> 6) + g->bitmap_left;
      const MInt32 y0 = baseline - g->bitmap_top;
      for (unsigned r = 0; r < g->bitmap.rows; ++r) {
        const MInt32 y = y0 + static_cast<MInt32>(r);
        if (y < 0 || y >= c.bmp.height) continue;
        for (unsigned k = 0; k < g->bitmap.width; ++k) {
          const MInt32 x = x0 + static_cast<MInt32>(k);
          if (x < 0 || x >= c.bmp.width) continue;
          const MByte cov = g->bitmap.buffer[r * g->bitmap.pitch + k];
          MByte &d = c.pixels[static_cast<size_t>(y) * c.bmp.width + x];
          d = static_cast<MByte>(d * (255 - cov) / 255);
        }
      }
      pen += g->advance.x;
    }
  }
  void Draw(const std::string &text, Canvas &c) {
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    std::fill(c.pixels.begin(), c.pixels.end(), 255);
    const FT_Pos room = static_cast<FT_Pos>(c.bmp.width) << 6;
    FT_Pos width = 0;
    for (char ch : text) width += Advance(ch);
    if (width <= room) {
      Render(text.data(), text.size(), (room - width) / 2, kH * 3 / 4, c);
      return;
    }
    const FT_Pos dots = 3 * Advance('.');
    size_t n = 0;
    FT_Pos kept = 0;
    while (n < text.size()) {
      const FT_Pos a = Advance(text[n]);
      if (kept + a + dots > room) break;
      kept += a;
      ++n;
    }
    const std::string shown = text.substr(0, n) + "...";
    Render(shown.data(), shown.size(), 0, kH * 3 / 4, c);
  }
};

std::vector<BenchPairJob> &Jobs() {
  static std::vector<BenchPairJob> jobs;
  if (!jobs.empty()) return jobs;
  static Loop loop;
  static Canvas fitCanvas(320, kH), shortCanvas(300, kH);
  static QVUI_FontInfo font{};
  font.lSize = kSize;
  font.lWeight = 400;
  static const std::string fit = "Settings: Display & Wifi";  // 24 characters
  static std::string longText;
  for (int i = 0; i < 200; ++i) longText += "The quick brown fox jumps over the lazy dog. "[i % 45];
  jobs.push_back({"fitting 24 chars", "freetype loop", 1.3,
                  [] {
                    const MRECT r{0, 0, fitCanvas.bmp.width, kH};
                    QVJNI_DrawTextToBuf_SingleLine(QVJNI_HostTextRaster(), fit.c_str(), &font, &r,
                                                   &fitCanvas.bmp);
                    benchmark::DoNotOptimize(fitCanvas.pixels.data());
                  },
                  [] {
                    loop.Draw(fit, fitCanvas);
                    benchmark::DoNotOptimize(fitCanvas.pixels.data());
                  }});
  jobs.push_back({"shortened 200 chars", "freetype loop", 2.5,
                  [] {
                    const MRECT r{0, 0, shortCanvas.bmp.width, kH};
                    QVJNI_DrawTextToBuf_SingleLine(QVJNI_HostTextRaster(), longText.c_str(), &font,
                                                   &r, &shortCanvas.bmp);
                    benchmark::DoNotOptimize(shortCanvas.pixels.data());
                  },
                  [] {
                    loop.Draw(longText, shortCanvas);
                    benchmark::DoNotOptimize(shortCanvas.pixels.data());
                  }});
  return jobs;
}

}  // namespace

int main(int argc, char **argv) {
  BenchRegisterPairs(Jobs());
  BenchRunRegistered(argc, argv);
  // Medians of ours and the peer's time per call (batches of 50).
  BenchPairReport(Jobs(), {22, 14, "job", 2, 2}, {BenchWallUs, 50, 21, 50});
  return 0;
}
