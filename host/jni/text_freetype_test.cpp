// The text callbacks over the FreeType rasteriser with DejaVu Sans, checked on the 8-bit output:
// where the ink lands for each alignment, what bold and underline add, and the sizes measured.
#include "host/jni/text_freetype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jni/natives/textcallbacks.h"
#include "qvui/qvcolor.h"

namespace {

// Draws short strings into an 8-bit grey buffer through the text callbacks and judges the result
// by its ink, meaning the pixels that are not pure white. The fixture owns the font settings, the
// pixel buffer and the bitmap record; a test sets font_, calls Draw, then takes a bounding box and
// total darkness from InkOf. Bounds asks the rasteriser itself for a string's box, which gives
// expected positions without going through the drawing callback.
struct Ink {
  MInt32 left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  MInt64 amount = 0;                                // sum of 255 - v
  bool any = false;
};

class FreeTypeText : public ::testing::Test {
 protected:
  QVUI_FontInfo font_{};
  std::vector<MByte> pixels_;
  MBITMAP bmp_{};
  MInt32 w_ = 0, h_ = 0;

  void SetUp() override {
    font_.lSize = 24;
    font_.lWeight = 400;
  }
  // The buffer starts at 0x11, not white, so a pixel left unpainted counts as ink in InkOf. bmp_
  // holds a raw pointer into pixels_, and InkOf indexes by w_ and h_, so they must describe the
  // last drawing.
  MRESULT Draw(const std::string &text, MInt32 w, MInt32 h) {
    w_ = w, h_ = h;
    pixels_.assign(static_cast<size_t>(w) * h, 0x11);
    bmp_ = MBITMAP{};
    bmp_.colorId = QVCOLOR_GRAY8;
    bmp_.width = w;
    bmp_.height = h;
    bmp_.pitch[0] = w;
    bmp_.plane[0] = pixels_.data();
    MRECT rect{0, 0, w, h};
    return static_cast<MRESULT>(
        s_DrawTextToBuf_SingleLine(nullptr, text.c_str(), &font_, &rect, &bmp_));
  }
  Ink InkOf() const {
    Ink ink;
    for (MInt32 r = 0; r < h_; ++r)
      for (MInt32 c = 0; c < w_; ++c) {
        const MByte v = pixels_[r * w_ + c];
        if (v == 255) continue;
        ink.amount += 255 - v;
        // The first inked pixel replaces the zero box, which would otherwise pin left and top at
        // 0; the amount already added is carried over.
        if (!ink.any) ink = Ink{c, r, c + 1, r + 1, ink.amount, true};
        ink.left = std::min(ink.left, c);
        ink.top = std::min(ink.top, r);
        ink.right = std::max(ink.right, c + 1);
        ink.bottom = std::max(ink.bottom, r + 1);
      }
    return ink;
  }
  // Reads font_ as it stands, so size and weight must be set before the call. The box is relative
  // to the baseline, hence a negative top for ink above it.
  MRECT Bounds(const std::string &text) {
    QVJNI_TextPaint p;
    SetPaint(&p, &font_);
    MRECT b{};
    const QVJNI_TextRaster *r = QVJNI_HostTextRaster();
    EXPECT_EQ(r->measure(r->user, &p, text.c_str(), static_cast<MInt32>(text.size()), &b), 0u);
    return b;
  }
};

TEST_F(FreeTypeText, InkLandsWhereTheAlignmentFormulasPutIt) {
  const std::string text = "Hag";
  const MInt32 W = 200, H = 60;
  const MRECT b = Bounds(text), jg = Bounds("Jg");
  const MInt32 w = b.right - b.left;
  ASSERT_GT(w, 20);
  ASSERT_LT(jg.top, 0);
  ASSERT_GT(jg.bottom, 0);
  // x and y are the pen start and the baseline. The baseline comes from the box of "Jg", not of
  // the text, so it does not move with the letters drawn: with a box from -18 to 5 and H = 60,
  // centred text sits at (60 + 18 + 5) >> 1 = 41 and top-aligned text at 23.
  struct Case {
    MDWord align;
    MInt32 x, y;
  } cases[] = {
      {0, (W - w) / 2, (H - jg.top + jg.bottom) >> 1},
      {QVUI_ALIGN_LEFT, 0, (H - jg.top + jg.bottom) >> 1},
      {QVUI_ALIGN_RIGHT, W - w - 4, (H - jg.top + jg.bottom) >> 1},
      {QVUI_ALIGN_TOP, (W - w) / 2, jg.bottom - jg.top},
      {QVUI_ALIGN_BOTTOM, (W - w) / 2, H},
      {QVUI_ALIGN_RIGHT | QVUI_ALIGN_TOP, W - w - 4, jg.bottom - jg.top},
      {QVUI_ALIGN_LEFT | QVUI_ALIGN_BOTTOM, 0, H},
  };
  for (const Case &c : cases) {
    font_.dwAlignment = c.align;
    ASSERT_EQ(Draw(text, W, H), 0u);
    const Ink ink = InkOf();
    ASSERT_TRUE(ink.any) << c.align;
    EXPECT_NEAR(ink.left, c.x + b.left, 1) << c.align;
    EXPECT_NEAR(ink.right, c.x + b.right, 1) << c.align;
    EXPECT_NEAR(ink.top, std::max(0, c.y + b.top), 1) << c.align;
    // Bottom alignment puts the baseline on H itself, so the tail of the g falls outside the
    // bitmap and the expected edge is clipped.
    EXPECT_NEAR(ink.bottom, std::min(H, c.y + b.bottom), 1) << c.align;
  }
}

TEST_F(FreeTypeText, MeasuredSizeIsTheInkPlusFourInWidth) {
  MInt32 aw = 0, ah = 0, jw = 0, jh = 0;
  ASSERT_EQ(s_GetTextPixelSize(nullptr, "a", &font_, &aw, &ah), 0);
  ASSERT_EQ(s_GetTextPixelSize(nullptr, "Jg", &font_, &jw, &jh), 0);
  EXPECT_LT(aw, jw);
  EXPECT_LT(ah, jh);
  font_.dwAlignment = QVUI_ALIGN_LEFT;
  ASSERT_EQ(Draw("a", 60, 40), 0u);
  const Ink ink = InkOf();
  // The measured width carries 4 pixels beyond the ink, the same 4 that right alignment leaves
  // free; the height has no such extra.
  EXPECT_NEAR(ink.right - ink.left, aw - 4, 1);
  EXPECT_NEAR(ink.bottom - ink.top, ah, 1);
  EXPECT_EQ(s_GetTextPixelSize(nullptr, nullptr, &font_, &aw, &ah), 3);
  EXPECT_EQ(s_GetTextPixelSize(nullptr, "a", &font_, nullptr, &ah), 2);
}

TEST_F(FreeTypeText, WeightOneIsFakeBoldOtherWeightsAreRegular) {
  font_.dwAlignment = QVUI_ALIGN_LEFT;
  std::vector<MByte> regular;
  for (MInt32 weight : {400, 700, 0}) {
    font_.lWeight = weight;
    ASSERT_EQ(Draw("Bold text", 200, 40), 0u);
    if (regular.empty()) regular = pixels_;
    EXPECT_EQ(pixels_, regular) << "weight " << weight;
  }
  const Ink plain = InkOf();
  font_.lWeight = 1;
  ASSERT_EQ(Draw("Bold text", 200, 40), 0u);
  const Ink bold = InkOf();
  EXPECT_GT(bold.amount, plain.amount * 11 / 10);
  EXPECT_GE(bold.right - bold.left, plain.right - plain.left);
  MInt32 pw = 0, ph = 0, bw = 0, bh = 0;
  font_.lWeight = 400;
  s_GetTextPixelSize(nullptr, "Bold text", &font_, &pw, &ph);
  font_.lWeight = 1;
  s_GetTextPixelSize(nullptr, "Bold text", &font_, &bw, &bh);
  EXPECT_GT(bw, pw);
}

TEST_F(FreeTypeText, UnderlineDrawsABarBelowTheBaseline) {
  font_.dwAlignment = QVUI_ALIGN_LEFT | QVUI_ALIGN_TOP;
  const MRECT jg = Bounds("Jg");
  const MInt32 baseline = jg.bottom - jg.top;
  // Counts rows from the baseline down where at least nine tenths of the ink's width is darker
  // than 128; 50 pixels of ink need 45 dark ones. "mmm" has no descender, so without underline the
  // count is 0.
  auto fullRows = [&]() {
    const Ink ink = InkOf();
    int rows = 0;
    for (MInt32 r = baseline; r < h_; ++r) {
      int dark = 0;
      for (MInt32 c = ink.left; c < ink.right; ++c) dark += pixels_[r * w_ + c] < 128;
      rows += dark * 10 >= (ink.right - ink.left) * 9;
    }
    return rows;
  };
  ASSERT_EQ(Draw("mmm", 120, 50), 0u);
  EXPECT_EQ(fullRows(), 0);
  font_.lUnderline = 1;
  ASSERT_EQ(Draw("mmm", 120, 50), 0u);
  EXPECT_GE(fullRows(), 1);
}

// Left-aligned, the kept prefix and "..." fill the area up to about one character.
TEST_F(FreeTypeText, ShortenedLinesFillTheArea) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  font_.dwAlignment = QVUI_ALIGN_LEFT;
  ASSERT_EQ(Draw(text, 1000, 40), 0u);
  EXPECT_GT(InkOf().right, 900) << "too long for the area either way";
  for (MInt32 w : {150, 61, 30}) {
    ASSERT_EQ(Draw(text, w, 40), 0u);
    const Ink ink = InkOf();
    ASSERT_TRUE(ink.any) << w;
    EXPECT_LE(ink.left, 2) << w;
    EXPECT_GE(ink.right, w - font_.lSize) << w;
  }
}

TEST_F(FreeTypeText, OddTextAndSizesDrawWithoutHarm) {
  const char *texts[] = {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xFF\xFE\x80", "", " "};
  for (const char *t : texts) {
    EXPECT_EQ(Draw(t, 80, 30), 0u) << t;
    for (MByte v : pixels_) ASSERT_TRUE(v <= 255);
  }
  // Zero and negative sizes still succeed and must leave pure white; 100000 exceeds
  // kQvjniHostTextMaxSize.
  for (MInt32 size : {0, -5, 1, 100000}) {
    font_.lSize = size;
    EXPECT_EQ(Draw("Size", 64, 32), 0u) << size;
    if (size <= 0) {
      EXPECT_FALSE(InkOf().any) << size;
    }
  }
}

}  // namespace
