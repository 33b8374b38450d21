// Line converters against an independent per-pixel model written from the pixel layouts (by
// channel name, not by byte position), over random lines; the documented vectors; the converter
// state and the front end's modes, palettes and clean-up.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/qv_testhooks.h"
#include "qvui/qvcolor.h"
#include "qvui/qvcolorconv.h"
#include "qvui/qverror.h"

namespace {

// ---- the model ------------------------------------------------------------------------------

struct Rgba {
  // Channels are int, not bytes, so that the signed products in Rule can go below zero before the
  // result is cut to a byte.
  int r, g, b, a;
  bool hasAlpha;  // a 32-bit or grey+alpha source
  unsigned raw;   // index or grey value before widening; for 24-bit the OR of the bytes
};

// Gives the bits per pixel of a source id. The 32-bit ids 34, 36 and 37 reach the default, and so
// does an id not listed, so a new source with another depth needs a case of its own here.
int BitsOf(unsigned id) {
  switch (id) {
    case 1:
    case 2:
      return 24;
    case 5:
    case 6:
    case 30:
    case 31:
    case 32:
    case 33:
      return 16;
    case 22:
    case 26:
      return 1;
    case 23:
    case 27:
      return 2;
    case 24:
    case 28:
      return 4;
    case 25:
    case 29:
    case 18:
      return 8;
    default:
      return 32;
  }
}

// Reads pixel i of a 1-, 2- or 4-bit line, leftmost pixel in the high bits. For 0x1B at 2 bits,
// pixel 1 has bit offset 2, shift 8 - 2 - 2 = 4, and yields 1. These depths divide 8, so a pixel
// never spans two bytes.
unsigned Packed(const uint8_t *line, int i, int bits) {
  const int bit = i * bits;
  return (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Entries a 1- or 2-bit source uses when no palette was set, four bytes each as blue, green, red,
// alpha. In the 2-bit table alpha equals the grey level, so an active transparency flag shows up
// in the expected alpha byte.
const uint8_t kPal1[8] = {0, 0, 0, 0, 255, 255, 255, 255};
const uint8_t kPal2[16] = {0, 0, 0, 0, 64, 64, 64, 64, 128, 128, 128, 128, 192, 192, 192, 192};

// Turns source pixel i into channel values, which Model then writes in the destination's layout.
// Passing a null pal is allowed just for 1- and 2-bit indices: a larger index would run past the
// 16 bytes of kPal2. CheckRow sets a palette for the deeper sources for that reason.
Rgba Decode(unsigned id, const uint8_t *line, int i, const uint8_t *pal) {
  Rgba p{0, 0, 0, 255, false, 0};
  const int bits = BitsOf(id);
  // Below 8 bits q stays at the start of the line and Packed finds the pixel.
  const uint8_t *q = line + (bits >= 8 ? i * (bits / 8) : 0);
  // 16-bit pixels are little-endian words. The second byte is read for that depth alone, so the
  // last pixel of an 8-bit line is not overrun.
  const unsigned w = unsigned(q[0]) | (bits == 16 ? unsigned(q[1]) << 8 : 0);
  switch (id) {
    case 1:
      p.r = q[0];
      p.g = q[1];
      p.b = q[2];
      p.raw = q[0] | q[1] | q[2];
      break;
    case 2:
      p.b = q[0];
      p.g = q[1];
      p.r = q[2];
      p.raw = q[0] | q[1] | q[2];
      break;
    case 5:
      // Widening shifts zeros into the low bits and does not replicate the high ones: 31 becomes
      // 248 and the 6-bit maximum 63 becomes 252, so white does not reach 255.
      p.r = (w >> 11) << 3;
      p.g = ((w >> 5) & 63) << 2;
      p.b = (w & 31) << 3;
      break;
    case 6:
      p.b = (w >> 11) << 3;
      p.g = ((w >> 5) & 63) << 2;
      p.r = (w & 31) << 3;
      break;
    case 22:
    case 23:
    case 24:
    case 25: {
      const unsigned v = bits == 8 ? line[i] : Packed(line, i, bits);
      const uint8_t *e = (pal ? pal : (bits == 1 ? kPal1 : kPal2)) + 4 * v;
      p.b = e[0];
      p.g = e[1];
      p.r = e[2];
      p.a = e[3];
      // The masked forms test the index, not the colour, so an index other than 0 with a black
      // entry is still written.
      p.raw = v;
      break;
    }
    case 26:
    case 27:
    case 28:
    case 29: {
      const unsigned v = bits == 8 ? line[i] : Packed(line, i, bits);
      // The 2-bit step of 85 reaches 255 at 3, while the 4-bit step of 16 stops at 15 * 16 = 240.
      const int g = bits == 1   ? (v ? 255 : 0)
                    : bits == 2 ? int(v) * 85
                    : bits == 4 ? int(v) * 16
                                : int(v);
      p.r = p.g = p.b = g;
      p.raw = v;
      break;
    }
    case 30:
      p.r = p.g = p.b = q[0];
      p.a = q[1];
      p.hasAlpha = true;
      p.raw = q[0];
      break;
    case 31:
      p.b = ((w >> 10) & 31) << 3;
      p.g = ((w >> 5) & 31) << 3;
      p.r = (w & 31) << 3;
      break;
    case 32:
      p.r = ((w >> 10) & 31) << 3;
      p.g = ((w >> 5) & 31) << 3;
      p.b = (w & 31) << 3;
      break;
    case 33:
      p.b = ((w >> 8) & 15) << 4;
      p.g = ((w >> 4) & 15) << 4;
      p.r = (w & 15) << 4;
      break;
    case 34:
      p.a = q[0];
      p.b = q[1];
      p.g = q[2];
      p.r = q[3];
      p.hasAlpha = true;
      break;
    case 36:
      p.r = q[0];
      p.g = q[1];
      p.b = q[2];
      p.a = q[3];
      p.hasAlpha = true;
      break;
    case 37:
      p.b = q[0];
      p.g = q[1];
      p.r = q[2];
      p.a = q[3];
      p.hasAlpha = true;
      break;
  }
  return p;
}

// Blends channel s by alpha a in integer steps. With opacity, a is how much of the source stays
// over white: s = 0, a = 128 gives -32640 >> 8 = -128, less 1 is -129, and the low byte is 127.
// Without it a counts the other way, 255 giving white. The end values 0 and 255 are handled apart
// because the shift would not hit them exactly.
int Rule(int s, int a, bool opacity) {
  if (opacity) return a == 255 ? s : a == 0 ? 255 : ((((s - 255) * a) >> 8) - 1) & 0xFF;
  return a == 0 ? s : a == 255 ? 255 : s + (((255 - s) * a) >> 8);
}

struct Flags {
  // The converter state as CheckRow sets it: active is the GIF transparency flag, opacity a
  // transparent colour of 255 instead of 0, masked fill mode 1.
  bool active, opacity, masked;
};

// The expected destination bytes of one pixel; `out` holds the destination's old bytes.
void Model(unsigned s, unsigned d, const Rgba &in, const Flags &f, uint8_t *out) {
  // The alpha rule changes p, while in keeps the source values that the masked tests below must
  // see.
  Rgba p = in;
  const bool src32 = s == 34 || s == 36 || s == 37;
  const bool palette = s >= 22 && s <= 25, gray = s >= 26 && s <= 30;
  // The alpha rule of 32-bit sources into colour-only destinations.
  if (src32 && !(d >= 34)) {
    // Source 34 applies the rule regardless of the active flag when it goes to 5 or 6 or runs
    // masked. In the remaining cases, and for 36 and 37, the flag decides.
    const bool always = s == 34 && (d == 5 || d == 6 || f.masked);
    if (always || f.active) {
      p.r = Rule(p.r, p.a, f.opacity);
      p.g = Rule(p.g, p.a, f.opacity);
      p.b = Rule(p.b, p.a, f.opacity);
    }
  }
  // Masked forms: which pixels are left, and whether the alpha byte is written.
  bool skip = false, alphaWritten = true;
  if (f.masked) {
    if (palette || gray) {
      skip = p.raw == 0;
      const int bits = BitsOf(s);
      // Among palette sources, the masked 1-bit form writes alpha for each pixel it draws. The
      // deeper ones leave the old alpha byte unless transparency is active.
      if (palette) alphaWritten = !skip && (bits == 1 || f.active);
      if (gray && s != 30) alphaWritten = !skip && bits == 1;
      // Here alpha does not follow skip: a pixel with grey 0 and a nonzero alpha keeps its old
      // colour bytes but still gets the new alpha when transparency is active.
      if (s == 30) alphaWritten = f.active && in.a != 0;
    } else if (s == 1 || s == 2) {
      skip = p.raw == 0;
      alphaWritten = !skip;
    } else if (s == 34) {
      skip = in.a == 0 && in.b == 0 && in.g == 0;
    } else if (s == 36 || s == 37) {
      const bool zero = in.r == 0 && in.g == 0 && in.b == 0;
      // Between 36 and 37 a black pixel is skipped whatever the flag; other destinations need it
      // active. The test reads in because p may already be blended: black with alpha 0 can have
      // become 255 in p.
      skip = (d == 36 || d == 37) ? zero : zero && f.active;
      alphaWritten = !skip;
    }
  }
  // Sources without an alpha channel write opaque. Palette and grey+alpha sources give up their
  // own alpha only when transparency is active, whereas 32-bit sources pass it on always.
  int alpha = 255;
  if (palette) alpha = f.active ? in.a : 255;
  if (s == 30) alpha = f.active ? in.a : 255;
  if (src32) alpha = in.a;

  // Palette sources use weights that sum to 255 and divide by 255; the others use weights that sum
  // to 256 and shift by 8. Both map white to 255, but rounding differs elsewhere, so the two must
  // stay apart. Source 29 is copied as it is.
  auto grey = [&]() {
    if (palette) return (150 * p.g + 76 * p.r + 29 * p.b) / 255;
    if (s == 29) return p.r;
    return (76 * p.r + 150 * p.g + 30 * p.b) >> 8;
  };
  // Skipping means not touching out, so the destination's old random bytes stay in the expected
  // line.
  auto put = [&](int k, int v) {
    if (!skip) out[k] = uint8_t(v);
  };
  auto putAlpha = [&](int k) {
    if (alphaWritten) out[k] = uint8_t(alpha);
  };
  switch (d) {
    case 1:
      put(0, p.r);
      put(1, p.g);
      put(2, p.b);
      break;
    case 2:
      put(0, p.b);
      put(1, p.g);
      put(2, p.r);
      break;
    case 5:
    case 6: {
      const int hi = d == 5 ? p.r : p.b, lo = d == 5 ? p.b : p.r;
      // Red 8, green 4, blue 8 into id 5 gives 1 << 11 | 1 << 5 | 1 = 0x0821, stored low byte
      // first as 0x21, 0x08.
      const unsigned w = ((hi >> 3) << 11) | ((p.g >> 2) << 5) | (lo >> 3);
      put(0, w & 0xFF);
      put(1, w >> 8);
      break;
    }
    case 18:
    case 29:
      // Written without put because no row to 18 or 29 has a masked form, so skip cannot be set
      // here.
      out[0] = uint8_t(grey());
      break;
    case 34:
      putAlpha(0);
      put(1, p.b);
      put(2, p.g);
      put(3, p.r);
      break;
    case 35:
      putAlpha(0);
      put(1, p.r);
      put(2, p.g);
      put(3, p.b);
      break;
    case 36:
      put(0, p.r);
      put(1, p.g);
      put(2, p.b);
      putAlpha(3);
      break;
    case 37:
      put(0, p.b);
      put(1, p.g);
      put(2, p.r);
      putAlpha(3);
      break;
  }
}

// ICO: colour as plain, alpha from the mask bit.
void ModelIco(unsigned d, const Rgba &p, bool transparent, uint8_t *out) {
  // The palette entry's own alpha, p.a, plays no part: a set mask bit gives 0 and a clear one 255.
  const int a = transparent ? 0 : 255;
  if (d == 36) {
    out[0] = uint8_t(p.r);
    out[1] = uint8_t(p.g);
    out[2] = uint8_t(p.b);
  } else {
    out[0] = uint8_t(p.b);
    out[1] = uint8_t(p.g);
    out[2] = uint8_t(p.r);
  }
  out[3] = uint8_t(a);
}

// ---- the rows: every key of the selection tables, with its masked form -----------------------

struct Row {
  // The masked member says that the row also has a masked form, not that it has nothing else. The
  // tests run the plain form of each row too.
  unsigned src, dst;
  bool masked;
};
const Row kRows[] = {
    {1, 2, 1},   {2, 1, 1},   {1, 5, 1},   {2, 6, 1},   {1, 6, 1},   {2, 5, 1},   {1, 18, 0},
    {2, 18, 0},  {1, 29, 0},  {2, 34, 1},  {1, 34, 1},  {1, 36, 1},  {2, 37, 1},  {1, 37, 1},
    {2, 36, 1},  {2, 29, 0},  {5, 1, 0},   {6, 2, 0},   {5, 2, 0},   {6, 1, 0},   {5, 6, 0},
    {6, 5, 0},   {5, 29, 0},  {6, 29, 0},  {22, 1, 1},  {22, 2, 1},  {22, 5, 1},  {22, 6, 1},
    {22, 36, 1}, {22, 37, 1}, {23, 1, 1},  {23, 2, 1},  {23, 5, 1},  {23, 6, 1},  {23, 36, 1},
    {23, 37, 1}, {24, 1, 1},  {24, 2, 1},  {24, 5, 1},  {24, 6, 1},  {24, 18, 0}, {24, 36, 1},
    {24, 37, 1}, {25, 1, 1},  {25, 2, 1},  {25, 5, 1},  {25, 6, 1},  {25, 18, 0}, {25, 29, 0},
    {25, 34, 1}, {25, 35, 1}, {25, 37, 1}, {25, 36, 1}, {29, 29, 0}, {31, 2, 0},  {32, 1, 0},
    {31, 1, 0},  {32, 2, 0},  {31, 6, 0},  {32, 5, 0},  {31, 5, 0},  {32, 6, 0},  {33, 2, 0},
    {33, 1, 0},  {33, 6, 0},  {33, 5, 0},  {34, 2, 1},  {34, 1, 1},  {34, 6, 0},  {34, 5, 0},
    {36, 1, 1},  {37, 2, 1},  {36, 2, 1},  {37, 1, 1},  {36, 5, 1},  {36, 6, 1},  {36, 37, 1},
    {37, 36, 1}, {37, 6, 1},  {37, 5, 1},
};
const unsigned kGraySources[] = {26, 27, 28, 29, 30};
const unsigned kGrayDests[] = {1, 2, 5, 6, 36, 37};
// Kept apart from kRows because these pairs run through MdConvertLine_ICO, which takes a mask line
// as well. The third member is not read for them.
const Row kIcoRows[] = {{1, 36, 0},  {2, 37, 0},  {1, 37, 0},  {2, 36, 0},
                        {22, 36, 0}, {22, 37, 0}, {23, 36, 0}, {23, 37, 0},
                        {24, 36, 0}, {24, 37, 0}, {25, 37, 0}, {25, 36, 0}};

// Adds the 5 by 6 grey pairs to the listed rows, all with a masked form.
std::vector<Row> AllRows() {
  std::vector<Row> rows(std::begin(kRows), std::end(kRows));
  for (unsigned g : kGraySources)
    for (unsigned d : kGrayDests) rows.push_back({g, d, true});
  return rows;
}

int DstBytes(unsigned d) {
  return d == 5 || d == 6 ? 2 : d == 1 || d == 2 ? 3 : d == 18 || d == 29 ? 1 : 4;
}
// Packed lines round up to whole bytes: 5 pixels of 2 bits are 10 bits, so 2 bytes.
int SrcLineBytes(unsigned s, int n) {
  const int bits = BitsOf(s);
  return bits >= 8 ? n * bits / 8 : (n * bits + 7) / 8;
}

// Releases the state on scope exit, which covers the early return of a failed ASSERT. It also runs
// with a null st when no state was made. Copying a guard would release the same state twice.
struct StateGuard {
  MdConvertState *st = nullptr;
  ~StateGuard() { MdUninitConvert(st); }
};

// Runs one row over random lines against the model, in one setting of the flags.
void CheckRow(const Row &row, bool masked, bool active, bool opacity, std::mt19937 &rng) {
  StateGuard g;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(row.src, row.dst), &g.st), 0u);
  std::vector<uint8_t> pal(1024);
  for (auto &b : pal) b = uint8_t(rng());
  const bool palette = row.src >= 22 && row.src <= 25;
  // 1- and 2-bit sources also run on their built-in entries.
  const bool setPalette = palette && (BitsOf(row.src) >= 4 || (rng() & 1));
  if (setPalette) {
    ASSERT_EQ(MdSetPallette(g.st, pal.data(), nullptr), 0u);
  }
  // ConverterState.PaletteTransparency sets the flag before the palette and gets changed entries.
  // In that order the expected colours, which come from the raw pal, would no longer match.
  if (active) MdSetbTransColorGif(g.st, 1);  // after the palette: entries stay as given
  MdSetTransColor(g.st, opacity ? 255 : 0);
  if (masked) {
    ASSERT_EQ(MdSetFillMode(g.st, 1), 0u);
  }
  const Flags f{active, opacity, masked};
  // Steps of 3 from 1 to 67 pass through all remainders modulo 8, so packed lines end at each
  // possible bit position.
  for (int n = 1; n <= 67; n += 3) {
    // The destination has 4 bytes per pixel plus one, whatever the row needs. As want starts as a
    // copy and whole buffers are compared, a write past the last pixel fails the test.
    std::vector<uint8_t> src(SrcLineBytes(row.src, n) + 1), dst(n * 4 + 1), want;
    for (auto &b : src) b = uint8_t(rng() % 4 == 0 ? 0 : rng());  // zeros for the masked forms
    for (auto &b : dst) b = uint8_t(rng());
    want = dst;
    ASSERT_EQ(MdConvertLine(src.data(), dst.data(), n, g.st), 0u);
    for (int i = 0; i < n; ++i) {
      Model(row.src, row.dst, Decode(row.src, src.data(), i, setPalette ? pal.data() : nullptr), f,
            want.data() + i * DstBytes(row.dst));
    }
    ASSERT_EQ(dst, want) << row.src << " to " << row.dst << " n " << n << " masked " << masked
                         << " active " << active << " opacity " << opacity;
  }
}

// The fixed seed makes a failure repeatable, but all rows draw from one generator, so adding or
// moving a row changes the data of those after it. An ASSERT in CheckRow ends that call alone and
// the loop goes on to the next setting.
TEST(LineConverters, EveryRowMatchesTheModel) {
  std::mt19937 rng(7);
  for (const Row &row : AllRows()) {
    // Bit 0 is the active flag and bit 1 the opacity, giving the four combinations.
    for (int flags = 0; flags < 4; ++flags) {
      CheckRow(row, false, flags & 1, flags & 2, rng);
      if (row.masked) CheckRow(row, true, flags & 1, flags & 2, rng);
    }
  }
}

TEST(LineConverters, RowsWithoutMaskedFormRefuseFillMode) {
  for (const Row &row : AllRows()) {
    StateGuard g;
    ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(row.src, row.dst), &g.st), 0u);
    EXPECT_EQ(MdSetFillMode(g.st, 1), row.masked ? 0u : 3u) << row.src << " to " << row.dst;
    // Mode 2 answers 2 on rows without a masked form as well, so a bad value is told apart from a
    // missing form, which is 3.
    EXPECT_EQ(MdSetFillMode(g.st, 2), 2u);
  }
}

TEST(LineConverters, IcoRowsTakeAlphaFromTheMask) {
  std::mt19937 rng(11);
  for (const Row &row : kIcoRows) {
    StateGuard g;
    ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(row.src, row.dst), &g.st), 0u);
    std::vector<uint8_t> pal(1024);
    for (auto &b : pal) b = uint8_t(rng());
    // The table holds the sources 1, 2 and 22 to 25, so this comparison is enough to find the
    // palette ones.
    const bool palette = row.src >= 22;
    if (palette) {
      ASSERT_EQ(MdSetPallette(g.st, pal.data(), nullptr), 0u);
    }
    MdSetbTransColorGif(g.st, 1);  // ignored by the ICO converters
    // Without this selection MdConvertLine_ICO returns 5, as IcoMaskBits checks.
    MdSetbICOTransColor(g.st, 1);
    for (int n = 1; n <= 67; n += 5) {
      std::vector<uint8_t> src(SrcLineBytes(row.src, n)), mask((n + 7) / 8), dst(n * 4);
      for (auto &b : src) b = uint8_t(rng());
      for (auto &b : mask) b = uint8_t(rng());
      std::vector<uint8_t> want(dst.size());
      ASSERT_EQ(MdConvertLine_ICO(src.data(), mask.data(), dst.data(), n, g.st), 0u);
      for (int i = 0; i < n; ++i) {
        // Mask bits run from the high bit down, one per pixel, and a set bit means transparent.
        const bool transparent = (mask[i / 8] >> (7 - i % 8)) & 1;
        ModelIco(row.dst, Decode(row.src, src.data(), i, palette ? pal.data() : nullptr),
                 transparent, want.data() + 4 * i);
      }
      ASSERT_EQ(dst, want) << row.src << " to " << row.dst << " n " << n;
    }
  }
}

TEST(LineConverters, DocumentedVectors) {
  // Palette entry blue 0x10, green 0x20, red 0xF8.
  const uint8_t pal[1024] = {0x10, 0x20, 0xF8, 0xFF};
  struct V {
    unsigned s, d;
    std::vector<uint8_t> src, want;
  };
  // The first case packs 0xF8 >> 3 = 31, 0x20 >> 2 = 8 and 0x10 >> 3 = 2 into 0xF902, low byte
  // first. The third weighs the same entry: (150 * 32 + 76 * 248 + 29 * 16) / 255 = 94. White from
  // id 5 is 248, 252, 248 after widening, so its grey is 64088 >> 8 = 250 and not 255. The 4-4-4
  // word is 0x0321, blue 3, green 2, red 1.
  const V cases[] = {
      {25, 5, {0}, {0x02, 0xF9}},
      {25, 1, {0}, {0xF8, 0x20, 0x10}},
      {25, 29, {0}, {94}},
      {1, 5, {8, 4, 8}, {0x21, 0x08}},
      {1, 5, {255, 255, 255}, {0xFF, 0xFF}},
      {28, 1, {0xF0}, {240, 240, 240}},
      {27, 1, {0xC0}, {255, 255, 255}},
      {27, 5, {0xC0}, {0xFF, 0xFF}},
      {1, 29, {255, 0, 0}, {75}},
      {5, 29, {0xFF, 0xFF}, {250}},
      // Red only: weighed 76 as in every other grey conversion.
      {5, 29, {0x00, 0xF8}, {73}},
      {6, 29, {0x1F, 0x00}, {73}},
      // 4-4-4 into both channel orders: blue 8-11, green 4-7, red 0-3.
      {33, 2, {0x21, 0x03}, {0x30, 0x20, 0x10}},
      {33, 1, {0x21, 0x03}, {0x10, 0x20, 0x30}},
  };
  for (const V &c : cases) {
    StateGuard g;
    ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(c.s, c.d), &g.st), 0u);
    if (c.s == 25) {
      ASSERT_EQ(MdSetPallette(g.st, pal, nullptr), 0u);
    }
    std::vector<uint8_t> out(c.want.size());
    ASSERT_EQ(MdConvertLine(c.src.data(), out.data(), 1, g.st), 0u);
    EXPECT_EQ(out, c.want) << c.s << " to " << c.d;
  }
}

TEST(LineConverters, AlphaRuleAndPackedLines) {
  StateGuard g;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(36, 1), &g.st), 0u);
  MdSetTransColor(g.st, 255);
  // Three pixels as red, green, blue, alpha: a mixed colour and white at half alpha, then grey 9
  // fully transparent.
  const uint8_t px[] = {0, 100, 200, 128, 255, 255, 255, 128, 9, 9, 9, 0};
  uint8_t out[9];
  ASSERT_EQ(MdConvertLine(px, out, 3, g.st), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9),
            (std::vector<uint8_t>{0, 100, 200, 255, 255, 255, 9, 9, 9}));
  // The first pass copied the colours although the value 255 was set; this flag is what turns the
  // rule on. Now 100 becomes 177, white stays white because -1 wraps to 255, and alpha 0 gives
  // white.
  MdSetbTransColorPng(g.st, 1);
  ASSERT_EQ(MdConvertLine(px, out, 3, g.st), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9),
            (std::vector<uint8_t>{127, 177, 227, 255, 255, 255, 255, 255, 255}));

  // A 2-bit line of 5 pixels: 0x1B, 0xC0 are the indices 0, 1, 2, 3, 3.
  StateGuard p;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(27, 1), &p.st), 0u);
  const uint8_t two[] = {0x1B, 0xC0};
  uint8_t grey[15];
  ASSERT_EQ(MdConvertLine(two, grey, 5, p.st), 0u);
  const uint8_t levels[5] = {0, 0x55, 0xAA, 0xFF, 0xFF};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grey[3 * i], levels[i]) << i;

  // 25 to 34 with alpha not taken from the source writes 255.
  StateGuard a;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(25, 34), &a.st), 0u);
  // The entry's alpha is 4, so an output of 255 cannot have come from the palette.
  uint8_t pal[1024] = {1, 2, 3, 4};
  ASSERT_EQ(MdSetPallette(a.st, pal, nullptr), 0u);
  const uint8_t zero = 0;
  uint8_t argb[4];
  ASSERT_EQ(MdConvertLine(&zero, argb, 1, a.st), 0u);
  EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{255, 1, 2, 3}));
}

TEST(LineConverters, IcoMaskBits) {
  StateGuard g;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(1, 36), &g.st), 0u);
  std::vector<uint8_t> src(30, 7), dst(40);
  // Ten pixels take two mask bytes: 0x80 marks pixel 0, and 0x40 in the second byte marks pixel 8
  // + 1 = 9.
  const uint8_t mask[] = {0x80, 0x40};
  EXPECT_EQ(MdConvertLine_ICO(src.data(), mask, dst.data(), 10, g.st), 5u);  // none selected
  MdSetbICOTransColor(g.st, 1);
  ASSERT_EQ(MdConvertLine_ICO(src.data(), mask, dst.data(), 10, g.st), 0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(dst[4 * i + 3], i == 0 || i == 9 ? 0 : 255) << i;
}

TEST(ConverterState, PaletteTransparency) {
  // PNG transparency without alpha output: entries composited over white.
  StateGuard png;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(25, 1), &png.st), 0u);
  MdSetbTransColorPng(png.st, 1);
  // Two entries of the same colour, with alpha 0 and 255: the first must turn white and the second
  // stay as it is, read out as red 30, green 20, blue 10.
  uint8_t pal[1024] = {10, 20, 30, 0, 10, 20, 30, 255};
  ASSERT_EQ(MdSetPallette(png.st, pal, nullptr), 0u);
  const uint8_t idx[] = {0, 1};
  uint8_t out[6];
  ASSERT_EQ(MdConvertLine(idx, out, 2, png.st), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{255, 255, 255, 30, 20, 10}));

  // GIF transparency with alpha output: the transparent index gets alpha 0, the others 255.
  StateGuard gif;
  // The index, the flag and the alpha support are all set before the palette, since the entries
  // are adjusted when the palette is set.
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(25, 37), &gif.st), 0u);
  MdSetbTransColorGif(gif.st, 1);
  MdSetdwTransColorGif(gif.st, 5);
  MdSetbSupportTransparency(gif.st, 1);
  uint8_t gp[1024];
  // The alpha bytes of the entries used below are neither 0 nor 255, for example 21 for entry 0,
  // so the expected alphas cannot be copies of the palette's.
  for (int i = 0; i < 1024; ++i) gp[i] = uint8_t(i * 7);
  ASSERT_EQ(MdSetPallette(gif.st, gp, nullptr), 0u);
  uint8_t line[6] = {4, 5, 6, 0, 255, 5}, bgra[24];
  ASSERT_EQ(MdConvertLine(line, bgra, 6, gif.st), 0u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bgra[4 * i + 3], line[i] == 5 ? 0 : 255) << i;
    // The transparent index keeps its blue byte; just its alpha differs.
    EXPECT_EQ(bgra[4 * i], gp[4 * line[i]]) << i;
  }

  // GIF transparency without alpha output: the transparent index is white.
  StateGuard white;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(25, 2), &white.st), 0u);
  MdSetbTransColorGif(white.st, 1);
  MdSetdwTransColorGif(white.st, 0);
  ASSERT_EQ(MdSetPallette(white.st, gp, nullptr), 0u);
  // Reads the indices 0 and 255 from the middle of line: index 0 is the transparent one here, and
  // 255 must keep its colour.
  ASSERT_EQ(MdConvertLine(line + 3, out, 2, white.st), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(out[3], gp[4 * 255]);
}

TEST(ConverterState, NothingReadsAMissingPalette) {
  // Sources 24 and 25 have no built-in entries. With a state the missing palette gives 5 at
  // conversion; MdConvertRGB takes no palette at all and refuses the pair with 3.
  for (unsigned s : {24u, 25u}) {
    StateGuard g;
    ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(s, 5), &g.st), 0u);
    uint8_t src[4] = {}, dst[8];
    EXPECT_EQ(MdConvertLine(src, dst, 4, g.st), 5u);
    EXPECT_EQ(MdConvertRGB(src, dst, s, 5, 4), 3u);
  }
  uint8_t src[3] = {0x12, 0x34, 0x56}, dst[3];
  EXPECT_EQ(MdConvertRGB(src, dst, 1, 2, 1), 0u);
  EXPECT_EQ(dst[0], 0x56);
  EXPECT_EQ(MdConvertRGB(src, dst, 1, 3, 1), 3u);
  EXPECT_EQ(MdConvertRGB(nullptr, dst, 1, 2, 1), 2u);
  // Starts as a non-null dummy so that the null check afterwards proves that a failed init clears
  // the pointer.
  MdConvertState *st = reinterpret_cast<MdConvertState *>(1);
  EXPECT_EQ(MdInitConvert(MDCONVERT_KEY(1, 3), &st), 3u);
  EXPECT_EQ(st, nullptr);
  MByte *palette = nullptr;
  MUInt32 word = 1;
  StateGuard g;
  ASSERT_EQ(MdInitConvert(MDCONVERT_KEY(1, 25), &g.st), 3u);
  EXPECT_EQ(MdGetPalette(nullptr, &palette, &word), 2u);
}

// ---- front end ------------------------------------------------------------------------------

MCCHandle Init(unsigned s, unsigned d, MInt32 w = 4, MInt32 h = 2) {
  // One rectangle serves as source and destination, so no scaling is asked for. The pixel
  // descriptors carry just the colour id, with their other members zero.
  const MRECT r{0, 0, w, h};
  MPixel sp{}, dp{};
  sp.colorId = s;
  dp.colorId = d;
  return MCC_Init(nullptr, nullptr, &r, &dp, &r, &sp, 0, 0);
}

TEST(ColorConvertFrontEnd, Modes) {
  struct Case {
    unsigned s, d;
    // Whether a handle is expected, and whether it runs a line converter directly or goes through
    // the post-processor.
    bool made, direct;
  };
  // Equal ids alone do not make a handle direct: 29 to 29 is a row of the line converters, while 1
  // to 1 is not and goes to the post-processor.
  const Case cases[] = {{25, 5, true, true},  {15, 5, true, false}, {1, 1, true, false},
                        {29, 29, true, true}, {1, 3, false, false}, {7, 5, true, false}};
  for (const Case &c : cases) {
    MCCHandle h = Init(c.s, c.d);
    ASSERT_EQ(h != nullptr, c.made) << c.s << " to " << c.d;
    if (h == nullptr) continue;
    MRECT a{0, 0, 1, 1}, b{};
    // Settings and ICO need a direct handle; alignment a post-processor.
    EXPECT_EQ(MCC_SetTransColor(h, 1), c.direct ? 0u : 3u);
    EXPECT_EQ(MCC_Align(h, &a, &b), c.direct ? 3u : 0u);
    MByte *planes[3] = {nullptr, nullptr, nullptr};
    MInt32 pitches[3] = {0, 0, 0};
    if (!c.direct) {
      EXPECT_EQ(MCC_Process_ICO(h, planes, &a, pitches, nullptr, planes, pitches, planes, pitches),
                2u);
    }
    MCC_Release(h);
  }
  // A null handle gives 3 from the setter but 2 from MCC_Align, and releasing it is accepted.
  EXPECT_EQ(MCC_SetFillMode(nullptr, 1), 3u);
  EXPECT_EQ(MCC_Align(nullptr, nullptr, nullptr), 2u);
  MCC_Release(nullptr);
}

TEST(ColorConvertFrontEnd, DirectStripsAndFillMode) {
  MCCHandle h = Init(25, 5, 3, 2);
  ASSERT_NE(h, nullptr);
  // Each row has three indices and a padding byte, 9, within a pitch of 4. The second row reverses
  // the first, so a wrong pitch or row order changes the result.
  uint8_t src[2][4] = {{0, 1, 2, 9}, {2, 1, 0, 9}};
  uint8_t dst[2][8] = {};
  MByte *sp[3] = {src[0], nullptr, nullptr}, *dp[3] = {dst[0], nullptr, nullptr};
  const MInt32 spitch[3] = {4, 0, 0}, dpitch[3] = {8, 0, 0};
  const MRECT rect{0, 0, 3, 2};
  EXPECT_EQ(MCC_Process(h, dp, &rect, dpitch, nullptr, sp, spitch), 5u);  // palette not yet set
  // Entry 0 is black, entry 1 has red 0xF8 and entry 2 blue 0xF8, which become 0xF800 and 0x001F
  // in id 5.
  uint8_t pal[1024] = {0, 0, 0, 0, 0, 0, 0xF8, 0, 0xF8, 0, 0, 0};
  ASSERT_EQ(MCC_SetPalette(h, pal, nullptr), 0u);
  ASSERT_EQ(MCC_Process(h, dp, &rect, dpitch, nullptr, sp, spitch), 0u);
  EXPECT_EQ(dst[0][2] | dst[0][3] << 8, 0xF800);
  EXPECT_EQ(dst[1][0] | dst[1][1] << 8, 0x001F);
  EXPECT_EQ(MCC_SetFillMode(h, 2), 2u);
  ASSERT_EQ(MCC_SetFillMode(h, 1), 0u);
  // A known fill makes skipped pixels visible. Index 0 is pixel 0 of the first row and pixel 2 of
  // the second, hence byte offsets 0 and 4.
  std::memset(dst, 0xAA, sizeof(dst));
  ASSERT_EQ(MCC_Process(h, dp, &rect, dpitch, nullptr, sp, spitch), 0u);
  EXPECT_EQ(dst[0][0], 0xAA);  // index 0 left alone
  EXPECT_EQ(dst[1][4], 0xAA);
  EXPECT_EQ(MCC_Process_ICO(h, dp, &rect, dpitch, nullptr, sp, spitch, sp, spitch), 5u);
  MCC_Release(h);

  MCCHandle rgb = Init(5, 1);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(MCC_SetFillMode(rgb, 1), 3u);
  MCC_Release(rgb);
}

TEST(ColorConvertFrontEnd, PostProcessModeConverts) {
  // 4:2:0 (old 15) of one grey level to 24-bit through the post-processor.
  MCCHandle h = Init(15, 2, 4, 2);
  ASSERT_NE(h, nullptr);
  // A 4 by 2 picture in 4:2:0 has 8 luma samples and 2 of each chroma plane; 24-bit output needs 4
  // * 2 * 3 = 24 bytes.
  uint8_t y[8], u[2], v[2], out[24] = {};
  std::memset(y, 128, 8);
  // Chroma 128 is neutral, so the three output channels should all come out near the luma.
  std::memset(u, 128, 2);
  std::memset(v, 128, 2);
  MByte *sp[3] = {y, u, v}, *dp[3] = {out, nullptr, nullptr};
  const MInt32 spitch[3] = {4, 2, 2}, dpitch[3] = {12, 0, 0};
  const MRECT rect{0, 0, 4, 2};
  ASSERT_EQ(MCC_Process(h, dp, &rect, dpitch, nullptr, sp, spitch), 0u);
  for (uint8_t b : out) EXPECT_NEAR(b, 128, 2);
  MCC_Release(h);

  // Old ID 15 is YCbCr (full range); the matrix flag replaces the YUV side's matrix, here by
  // limited-range YUV, where luma 235 is white.
  const MRECT r{0, 0, 4, 2};
  MPixel s{}, d{};
  s.colorId = 15;
  d.colorId = 2;
  std::memset(y, 235, 8);
  for (MBool flag : {0, 1}) {
    MCCHandle m = MCC_Init(nullptr, nullptr, &r, &d, &r, &s, flag, QVCOLOR_MATRIX_YUV601);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(MCC_Process(m, dp, &rect, dpitch, nullptr, sp, spitch), 0u);
    // With the flag, limited range stretches (235 - 16) * 255 / 219 to 255; without it, full range
    // leaves 235.
    EXPECT_NEAR(out[0], flag ? 255 : 235, 1);
    MCC_Release(m);
  }
}

TEST(ColorConvertFrontEnd, FormatUtilities) {
  EXPECT_EQ(MUtilsGetColorSpacePanes(16), 0);
  EXPECT_EQ(MUtilsGetColorSpacePanes(38), 0);
  EXPECT_EQ(MUtilsGetColorSpacePanes(7), 0);
  EXPECT_EQ(MUtilsGetColorSpacePanes(15), 3);
  EXPECT_EQ(MUtilsGetColorSpacePanes(21), 3);
  EXPECT_EQ(MUtilsGetColorSpacePanes(18), 1);
  EXPECT_EQ(MUtilsGetColorSpacePanes(37), 1);
  MPixel p;
  // Filled with 0xFF so that the zeros read after the refused id prove that the call cleared the
  // structure.
  std::memset(&p, 0xFF, sizeof(p));
  EXPECT_EQ(MUtilsFormat2MPixel(16, &p), 3u);
  EXPECT_EQ(p.colorId, 0u);
  EXPECT_EQ(p.mask[2], 0u);
  ASSERT_EQ(MUtilsFormat2MPixel(31, &p), 0u);
  EXPECT_EQ(p.colorId, 31u);
  EXPECT_EQ(p.bitsPerPixel, 16u);
  // 0x7C00 covers bits 10 to 14, the field Decode reads as blue for id 31.
  EXPECT_EQ(p.mask[0], 0x7C00u);
  EXPECT_EQ(MUtilsFormat2MPixel(1, nullptr), 2u);
}

TEST(ColorConvertFrontEnd, EveryAllocationFailureLeavesNothing) {
  // 25 to 5 makes a direct handle and 15 to 2 a post-processor one, so both ways of building a
  // handle are walked.
  for (unsigned s : {25u, 15u}) {
    // Fails the first allocation, then the second, and so on. The loop has no bound of its own: it
    // ends once n exceeds the allocations made, for example at n = 4 if a full run needs 3.
    for (int n = 1;; ++n) {
      QvTestFailAllocation(n);
      MCCHandle h = Init(s, s == 25 ? 5 : 2);
      MRESULT pal = 0;
      if (h != nullptr && s == 25) {
        uint8_t palette[1024] = {};
        pal = MCC_SetPalette(h, palette, nullptr);
      }
      // The count is read before the hook is switched off and the handle released, so it belongs
      // to the setup steps above.
      const MInt32 count = QvTestAllocationCount();
      QvTestFailAllocation(0);
      MCC_Release(h);
      if (n > count) {
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(pal, 0u);
        break;
      }
      // A failure must show either as a null handle or as 4 from the palette call; a run that
      // looks successful would mean the error was swallowed.
      EXPECT_TRUE(h == nullptr || pal == 4u) << s << " failing allocation " << n;
    }
  }
}

}  // namespace
