// The line algorithm over a rasteriser whose geometry is known exactly: each character is a box
// (wide "W", narrow "i" and ".", the rest half the size; capitals and "J" tall, "gjpqy" with a
// descender), so every expected position follows from the formulas by hand.
#include "jni/textdraw.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "qvui/qvcolor.h"

namespace {

struct Box {
  MInt32 left, top, right, bottom;
};

// The callbacks reach this through `user`. A draw call leaves its text and pen position here, so a
// test sees the line after shortening and placement.
struct FakeRaster {
  struct Call {
    std::string text;
    MInt32 x, y;
  };
  std::vector<Call> draws;
  int measures = 0;
};

// The boxes of the characters of text[0, len) with the pen at 0.
std::vector<Box> Layout(const QVJNI_TextPaint *p, const MChar *text, MInt32 len) {
  const MInt32 s = static_cast<MInt32>(p->size);
  std::vector<Box> boxes;
  MInt32 pen = 0;
  for (MInt32 i = 0; i < len; ++i) {
    const MByte c = static_cast<MByte>(text[i]);
    // Bytes after the first that continue a UTF-8 character add no box, so a two-byte character is
    // as wide as one letter.
    if ((c & 0xC0u) == 0x80u && i > 0) continue;  // a continuation byte of the last character
    // At size 20 a plain character advances 10 and rises 10, "W" advances 20, "i" and "." advance
    // 5, capitals and digits rise 15, and a descender reaches 5 below the baseline.
    MInt32 adv = s / 2, top = -s / 2, bottom = 0;
    if (c == 'W') adv = s;
    if (c == 'i' || c == '.') adv = s / 4;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) top = -s * 3 / 4;
    if (strchr("gjpqy", c) != nullptr && c != 0) bottom = s / 4;
    const MInt32 grow = p->fakeBold ? 1 : 0;
    // The ink stops one column short of the advance, so n plain letters measure 10n - 1 at size
    // 20: "ab" is 19 wide. Fake bold adds one pixel on all four sides and leaves the advance
    // alone, which makes "a" 11 by 12 instead of 9 by 10.
    boxes.push_back({pen - grow, top - grow, pen + adv - 1 + grow, bottom + grow});
    pen += adv;
  }
  return boxes;
}

MRESULT FakeMeasure(MVoid *user, const QVJNI_TextPaint *p, const MChar *text, MInt32 len,
                    MRECT *b) {
  ++static_cast<FakeRaster *>(user)->measures;
  const std::vector<Box> boxes = Layout(p, text, len);
  // With no ink the bounds are left as the caller set them; the code under test zeroes them before
  // it measures, so empty text comes back as 0 by 0.
  if (boxes.empty()) return 0;
  *b = MRECT{boxes[0].left, boxes[0].top, boxes[0].right, boxes[0].bottom};
  for (const Box &x : boxes) {
    b->left = std::min(b->left, x.left);
    b->top = std::min(b->top, x.top);
    b->right = std::max(b->right, x.right);
    b->bottom = std::max(b->bottom, x.bottom);
  }
  return 0;
}

// Records the call, then blackens the boxes row by row. The loop limits keep the ink inside the
// canvas even when the pen starts left of it or the baseline lies below it; right and bottom are
// exclusive.
MRESULT FakeDraw(MVoid *user, const QVJNI_TextPaint *p, const MChar *text, MInt32 len, MInt32 x,
                 MInt32 y, const QVJNI_TextCanvas *c) {
  static_cast<FakeRaster *>(user)->draws.push_back({std::string(text, len), x, y});
  for (const Box &b : Layout(p, text, len))
    for (MInt32 r = std::max(0, y + b.top); r < std::min(c->height, y + b.bottom); ++r)
      for (MInt32 col = std::max(0, x + b.left); col < std::min(c->width, x + b.right); ++col)
        c->pixels[r * c->pitch + col] = 0;
  return 0;
}

class TextLine : public ::testing::Test {
 protected:
  FakeRaster fake_;
  QVJNI_TextRaster raster_{&fake_, FakeMeasure, FakeDraw};
  QVUI_FontInfo font_{};
  std::vector<MByte> pixels_;
  MBITMAP bmp_{};

  void SetUp() override {
    font_.lSize = 20;
    font_.lWeight = 400;
  }
  void MakeBitmap(MInt32 w, MInt32 h, MInt32 pitch, MUInt32 colorId = QVCOLOR_GRAY8) {
    // 0x5A is neither ink (0) nor white (255), so a byte the drawing has not touched can be told
    // apart.
    pixels_.assign(static_cast<size_t>(pitch) * (h + 1), 0x5A);  // one sentinel row after
    bmp_ = MBITMAP{};
    bmp_.colorId = colorId;
    bmp_.width = w;
    bmp_.height = h;
    bmp_.pitch[0] = pitch;
    bmp_.plane[0] = pixels_.data();
  }
  // Draws into an area of w x h and a bitmap of the same size; the one drawing call.
  FakeRaster::Call Draw(const std::string &text, MInt32 w, MInt32 h, MDWord align) {
    font_.dwAlignment = align;
    MakeBitmap(w > 0 ? w : 1, h > 0 ? h : 1, (w > 0 ? w : 1) + 3);
    // The corner at (5, 7) must not show in the pen position: only the size of the area counts.
    const MRECT rect{5, 7, 5 + w, 7 + h};
    fake_.draws.clear();
    EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, text.c_str(), &font_, &rect, &bmp_), 0u);
    EXPECT_EQ(fake_.draws.size(), 1u);
    return fake_.draws.empty() ? FakeRaster::Call{} : fake_.draws[0];
  }
  MInt32 WidthOf(const std::string &text) {
    QVJNI_TextPaint p;
    SetPaint(&p, &font_);
    MRECT b{};
    FakeMeasure(&fake_, &p, text.c_str(), static_cast<MInt32>(text.size()), &b);
    return b.right - b.left;
  }
};

TEST_F(TextLine, PixelSizeIsTheInkBoxPlusFourInWidth) {
  MInt32 w = 0, h = 0;
  ASSERT_EQ(QVJNI_GetTextPixelSize(&raster_, "a", &font_, &w, &h), 0u);
  EXPECT_EQ(w, 9 + 4);
  EXPECT_EQ(h, 10);
  ASSERT_EQ(QVJNI_GetTextPixelSize(&raster_, "Jg", &font_, &w, &h), 0u);
  EXPECT_EQ(w, 19 + 4);
  EXPECT_EQ(h, 20);
  ASSERT_EQ(QVJNI_GetTextPixelSize(&raster_, "", &font_, &w, &h), 0u);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 0);
  font_.lWeight = 1;  // fake bold grows the ink
  ASSERT_EQ(QVJNI_GetTextPixelSize(&raster_, "a", &font_, &w, &h), 0u);
  EXPECT_EQ(w, 11 + 4);
  EXPECT_EQ(h, 12);

  EXPECT_EQ(QVJNI_GetTextPixelSize(&raster_, nullptr, &font_, &w, &h), 3u);
  EXPECT_EQ(QVJNI_GetTextPixelSize(&raster_, "a", &font_, nullptr, &h), 2u);
  EXPECT_EQ(QVJNI_GetTextPixelSize(&raster_, "a", &font_, &w, nullptr), 2u);
  EXPECT_EQ(QVJNI_GetTextPixelSize(&raster_, "a", nullptr, &w, &h), 2u);
}

TEST_F(TextLine, PaintFollowsTheFont) {
  // Only weight 1 turns on fake bold, so 700 does not, and any non-zero underline value counts, -1
  // included.
  struct Case {
    MInt32 weight, underline;
    MBool bold, under;
  } cases[] = {{1, 0, MTRUE, MFALSE},
               {400, 0, MFALSE, MFALSE},
               {700, 5, MFALSE, MTRUE},
               {0, -1, MFALSE, MTRUE}};
  for (const Case &c : cases) {
    font_.lWeight = c.weight;
    font_.lUnderline = c.underline;
    QVJNI_TextPaint p;
    SetPaint(&p, &font_);
    EXPECT_EQ(p.fakeBold, c.bold) << c.weight;
    EXPECT_EQ(p.underline, c.under) << c.underline;
    EXPECT_EQ(p.strokeWidth, static_cast<MFloat>(c.weight));
    EXPECT_EQ(p.size, 20.0f);
  }
}

// "ab" is 19 wide; "Jg" spans -15 .. 5 around the baseline.
TEST_F(TextLine, PlacesTheLineByItsAlignmentBits) {
  // `w` is the area's width; its height is 40. Centred, "ab" gets x = (100 - 19) / 2 = 40 and y =
  // (40 + 15 + 5) >> 1 = 30. At width 19 right alignment gives 19 - 19 - 4 = -4, so the pen may
  // start outside the area.
  struct Case {
    MDWord align;
    MInt32 w, x, y;
  } cases[] = {
      {0, 100, 40, 30},                                   // centred: (W - w) / 2, (H - T + B) >> 1
      {QVUI_ALIGN_LEFT, 100, 0, 30},                      //
      {QVUI_ALIGN_RIGHT, 100, 77, 30},                    // W - w - 4
      {QVUI_ALIGN_LEFT | QVUI_ALIGN_RIGHT, 100, 0, 30},   // left wins
      {QVUI_ALIGN_TOP, 100, 40, 20},                      // B - T
      {QVUI_ALIGN_BOTTOM, 100, 40, 40},                   // H
      {QVUI_ALIGN_TOP | QVUI_ALIGN_BOTTOM, 100, 40, 20},  // top wins
      {QVUI_ALIGN_RIGHT | QVUI_ALIGN_BOTTOM, 100, 77, 40},  //
      {0, 19, 0, 30},                                       // exactly as wide: not centred
      {QVUI_ALIGN_RIGHT, 19, -4, 30},                       //
  };
  for (const Case &c : cases) {
    const FakeRaster::Call call = Draw("ab", c.w, 40, c.align);
    EXPECT_EQ(call.text, "ab") << c.align;
    EXPECT_EQ(call.x, c.x) << c.align << " " << c.w;
    EXPECT_EQ(call.y, c.y) << c.align;
  }
  // Odd sizes round the centre down.
  const FakeRaster::Call call = Draw("ab", 30, 7, 0);
  EXPECT_EQ(call.x, 5);
  EXPECT_EQ(call.y, 13);
}

TEST_F(TextLine, ShortensWithAnEllipsisThatFits) {
  const std::string alpha = "abcdefghijklmnopqrst";  // 199 wide; "..." is 14
  const std::string a300(300, 'a');
  const std::string a259(259, 'a'), a260(260, 'a');
  std::string accents = "a";
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";  // 301 bytes, characters at odd offsets
  std::string accents10;
  for (int i = 0; i < 10; ++i) accents10 += "\xC3\xA9";
  // `x` comes from the last width measured, which is that of the prefix without its "...": eight
  // letters are 79 wide, so (100 - 79) / 2 = 10. The areas 4000 wide have room for the whole text,
  // which leaves its length as the one reason to shorten.
  struct Case {
    const char *name;
    std::string text;
    MInt32 w;
    MDWord align;
    std::string drawn;
    MInt32 x;
  } cases[] = {
      {"fits", "Hello", 100, 0, "Hello", 25},
      // n = (100 - 14) * 20 / 199 = 8, and 8 letters and "..." fit; placed by the prefix.
      {"twice as wide", alpha, 100, 0, "abcdefgh...", 10},
      {"twice as wide, right", alpha, 100, QVUI_ALIGN_RIGHT, "abcdefgh...", 100 - 79 - 4},
      // The estimate is negative: "..." alone, placed by its own width.
      {"narrower than the ellipsis", alpha, 10, 0, "...", 0},
      {"one letter kept", alpha, 25, 0, "a...", 8},
      // n = 2, then 1: neither "WW..." nor "W..." fits: "..." placed by "W" (19).
      {"nothing fits", "WWiiiiiiii", 30, 0, "...", 5},
      // Too long for the working text: 256 bytes and "...", even though it is not too wide.
      {"300 bytes", a300, 4000, 0, std::string(256, 'a') + "...", 720},
      {"259 bytes", a259, 4000, QVUI_ALIGN_LEFT, a259, 0},
      {"260 bytes", a260, 4000, QVUI_ALIGN_LEFT, std::string(256, 'a') + "...", 0},
      // 256 falls inside a character: the cut moves back to 255.
      {"long UTF-8", accents, 4000, QVUI_ALIGN_LEFT, accents.substr(0, 255) + "...", 0},
      // n = (50 - 14) * 20 / 99 = 7, inside the fourth character: three kept.
      {"UTF-8 estimate", accents10, 50, QVUI_ALIGN_LEFT, accents10.substr(0, 6) + "...", 0},
  };
  for (const Case &c : cases) {
    const FakeRaster::Call call = Draw(c.text, c.w, 40, c.align);
    EXPECT_EQ(call.text, c.drawn) << c.name;
    EXPECT_EQ(call.x, c.x) << c.name;
    // Measures the joined line afresh: "a..." is 24 wide in an area of 25. "..." alone is left
    // out, since it is drawn even where its 14 pixels exceed the area, as in the case of width 10.
    if (call.text != c.text && call.text.size() > 3) {
      EXPECT_LE(WidthOf(call.text), c.w) << c.name;
    }
  }
}

// Looking for a character's start, the cut goes back at most three bytes; from 256 it finds only
// continuation bytes down to 253 and stays at 256. The fake gives the whole run a single box, so
// the length alone causes the shortening.
TEST_F(TextLine, StrayContinuationBytesAreCutAsCharacters) {
  const std::string text(300, '\x80');
  const FakeRaster::Call call = Draw(text, 4000, 40, QVUI_ALIGN_LEFT);
  EXPECT_EQ(call.text, std::string(256, '\x80') + "...");
}

TEST_F(TextLine, WritesTheInkIntoTheCoveredPartOfTheBitmapOnly) {
  font_.dwAlignment = QVUI_ALIGN_LEFT | QVUI_ALIGN_TOP;  // "a" inks columns 0-8, rows 10-19
  // The cases are an exact fit, a bitmap smaller than the area, which cuts the ink to columns 0-5
  // and rows 10-11, and an area smaller than the bitmap, where rows from 15 and columns from 9
  // keep their old bytes.
  struct Case {
    MInt32 areaW, areaH, bmpW, bmpH;
  } cases[] = {{30, 24, 30, 24}, {30, 24, 6, 12}, {9, 15, 30, 24}};
  for (const Case &c : cases) {
    const MInt32 pitch = c.bmpW + 5;
    MakeBitmap(c.bmpW, c.bmpH, pitch);
    const MRECT rect{-3, 2, -3 + c.areaW, 2 + c.areaH};
    ASSERT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, "a", &font_, &rect, &bmp_), 0u);
    const MInt32 w = std::min(c.areaW, c.bmpW), h = std::min(c.areaH, c.bmpH);
    // Running one row past the bitmap and across the full pitch takes in the sentinel row and the
    // five padding bytes of a row, where a write outside would show.
    for (MInt32 r = 0; r <= c.bmpH; ++r) {
      for (MInt32 col = 0; col < pitch; ++col) {
        const MByte v = pixels_[r * pitch + col];
        MByte want = 0x5A;
        if (r < h && col < w) want = (r >= 10 && r < 20 && col < 9) ? 0 : 255;
        ASSERT_EQ(v, want) << c.areaW << "x" << c.areaH << " row " << r << " col " << col;
      }
    }
  }
}

TEST_F(TextLine, LeavesBitmapsAloneThatCannotOrNeedNotReceiveTheLine) {
  // An empty or inverted area and a bitmap that is not grey are settled with 0 before plane and
  // pitch are looked at. The huge area spans 2^32 - 1, which would wrap to -1 in 32 bits and pass
  // for empty; saturated instead, it is cut to the 16-pixel bitmap, and the pitch of 15 then gives
  // 2.
  struct Case {
    const char *name;
    MRECT rect;
    MUInt32 colorId;
    MInt32 pitch;
    bool nullPlane;
    MRESULT result;
  } cases[] = {
      {"empty area", {0, 0, 0, 20}, QVCOLOR_GRAY8, 16, false, 0},
      {"inverted area", {0, 20, 16, 0}, QVCOLOR_GRAY8, 16, false, 0},
      {"not grey", {0, 0, 16, 20}, QVCOLOR_RGB888, 48, false, 0},
      {"pitch below the width", {0, 0, 16, 20}, QVCOLOR_GRAY8, 15, false, 2},
      {"negative pitch", {0, 0, 16, 20}, QVCOLOR_GRAY8, -16, false, 2},
      {"no plane", {0, 0, 16, 20}, QVCOLOR_GRAY8, 16, true, 2},
      {"huge area", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, QVCOLOR_GRAY8, 15, false, 2},
  };
  for (const Case &c : cases) {
    MakeBitmap(16, 20, 48, c.colorId);
    // The pitch under test goes in after MakeBitmap, which sizes the buffer from the pitch it is
    // given; -16 there would turn into a huge unsigned size.
    bmp_.pitch[0] = c.pitch;
    if (c.nullPlane) bmp_.plane[0] = nullptr;
    fake_.draws.clear();
    EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, "abc", &font_, &c.rect, &bmp_), c.result)
        << c.name;
    EXPECT_TRUE(fake_.draws.empty()) << c.name;
    for (MByte v : pixels_) ASSERT_EQ(v, 0x5A) << c.name;
  }
  const MRECT rect{0, 0, 16, 20};
  EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, nullptr, &font_, &rect, &bmp_), 2u);
  EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, "a", nullptr, &rect, &bmp_), 2u);
  EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, "a", &font_, nullptr, &bmp_), 2u);
  EXPECT_EQ(QVJNI_DrawTextToBuf_SingleLine(&raster_, "a", &font_, &rect, nullptr), 2u);
}

}  // namespace
