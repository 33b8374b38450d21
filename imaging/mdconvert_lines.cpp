// The direct line converters: one call converts one line, pixel by pixel, between two old
// colour IDs. Every converter is one loop built from a source reader and a destination writer
// (templates, so each pixel is straight-line code with no call through a table); the swap flag,
// the transparency flag and the masked form are chosen once per line, not per pixel. The
// selection tables at the end name each key's converter, its masked form and its swap flag.
#include <cstdint>
#include <cstring>

#include "imaging/mdconvert.h"

namespace {

// One pixel between reader and writer: the colour channels in the writer's order (before the
// swap), the alpha byte, and for the masked forms whether to leave the pixel and its alpha.
struct Px {
  MInt32 c0, c1, c2, a;
  bool skip;        // masked form: leave the colour bytes
  bool alphaValid;  // masked form: write the alpha byte
};

enum class Rule { kNever, kWhenActive, kAlways };

// The alpha rule of 32-bit sources: the colour over white by the alpha byte, read as an opacity
// (transparency byte 255) or as a transparency.
inline MInt32 AlphaRule(MInt32 s, MInt32 a, bool opacity) {
  if (opacity) {
    if (a == 255) return s;
    if (a == 0) return 255;
    return ((((s - 255) * a) >> 8) - 1) & 0xFF;
  }
  if (a == 0) return s;
  if (a == 255) return 255;
  return s + (((255 - s) * a) >> 8);
}

inline MUInt32 Load16(const MByte *p) {
  return MUInt32(p[0]) | (MUInt32(p[1]) << 8);
}

// The built-in entries of 1- and 2-bit palette sources without a palette.
const MByte kDefaultPalette1[2 * 4] = {0, 0, 0, 0, 255, 255, 255, 255};
const MByte kDefaultPalette2[4 * 4] = {0,   0,   0,   0,   64,  64,  64,  64,
                                       128, 128, 128, 128, 192, 192, 192, 192};

// A packed index or grey value of `kBits` bits, from the most significant bits of each byte.
template <int kBits>
inline MUInt32 PackedValue(const MByte *line, MInt32 i) {
  if (kBits == 8) return line[i];
  const MUInt32 bit = MUInt32(i) * kBits;
  return (line[bit >> 3] >> (8 - kBits - (bit & 7))) & ((1u << kBits) - 1);
}

// ---- source readers -----------------------------------------------------------------------

struct Rgb24 {
  static constexpr int kValueBits = 0;
  explicit Rgb24(const MdConvertState *) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MByte *q = s + 3 * i;
    p.c0 = q[0];
    p.c1 = q[1];
    p.c2 = q[2];
    p.a = 255;
    p.skip = (q[0] | q[1] | q[2]) == 0;
    p.alphaValid = !p.skip;
  }
};

// 16-bit sources, widened by shifting: 5-6-5, 5-5-5 (bits 10-14, 5-9, 0-4), 4-4-4 (8-11, 4-7,
// 0-3); the channels from the most significant field down.
struct W565 {
  static constexpr int kValueBits = 0;
  explicit W565(const MdConvertState *) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MUInt32 w = Load16(s + 2 * i);
    p.c0 = MInt32((w >> 8) & 0xF8);
    p.c1 = MInt32((w >> 3) & 0xFC);
    p.c2 = MInt32((w << 3) & 0xF8);
    p.a = 255;
    p.skip = false;
    p.alphaValid = true;
  }
};
struct W555 {
  static constexpr int kValueBits = 0;
  explicit W555(const MdConvertState *) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MUInt32 w = Load16(s + 2 * i);
    p.c0 = MInt32((w >> 7) & 0xF8);
    p.c1 = MInt32((w >> 2) & 0xF8);
    p.c2 = MInt32((w << 3) & 0xF8);
    p.a = 255;
    p.skip = false;
    p.alphaValid = true;
  }
};
struct W444 {
  static constexpr int kValueBits = 0;
  explicit W444(const MdConvertState *) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MUInt32 w = Load16(s + 2 * i);
    p.c0 = MInt32((w >> 4) & 0xF0);
    p.c1 = MInt32(w & 0xF0);
    p.c2 = MInt32((w << 4) & 0xF0);
    p.a = 255;
    p.skip = false;
    p.alphaValid = true;
  }
};

// Colour first, alpha last (old IDs 36, 37). `kZeroNeedsActive`: the masked form leaves black
// pixels only while alpha is taken from the source.
template <Rule kRule, bool kZeroNeedsActive>
struct Rgba32 {
  static constexpr int kValueBits = 0;
  explicit Rgba32(const MdConvertState *st) : opacity(st->transColor == 255) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MByte *q = s + 4 * i;
    const MInt32 a = q[3];
    const bool rule = kRule == Rule::kAlways || (kRule == Rule::kWhenActive && kActive);
    p.c0 = rule ? AlphaRule(q[0], a, opacity) : q[0];
    p.c1 = rule ? AlphaRule(q[1], a, opacity) : q[1];
    p.c2 = rule ? AlphaRule(q[2], a, opacity) : q[2];
    p.a = a;
    p.skip = (q[0] | q[1] | q[2]) == 0 && (!kZeroNeedsActive || kActive);
    p.alphaValid = !p.skip;
  }
  bool opacity;
};

// Alpha first (old ID 34): alpha, then the three colour bytes.
template <Rule kRule>
struct Argb32 {
  static constexpr int kValueBits = 0;
  explicit Argb32(const MdConvertState *st) : opacity(st->transColor == 255) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MByte *q = s + 4 * i;
    const MInt32 a = q[0];
    const bool rule = kRule == Rule::kAlways || (kRule == Rule::kWhenActive && kActive);
    p.c0 = rule ? AlphaRule(q[1], a, opacity) : q[1];
    p.c1 = rule ? AlphaRule(q[2], a, opacity) : q[2];
    p.c2 = rule ? AlphaRule(q[3], a, opacity) : q[3];
    p.a = a;
    p.skip = (q[0] | q[1] | q[2]) == 0;
    p.alphaValid = !p.skip;
  }
  bool opacity;
};

// Palette indices: the entry's red, green, blue; its alpha while alpha is taken from the source.
template <int kBits>
struct Index {
  static constexpr int kValueBits = kBits;
  explicit Index(const MdConvertState *st)
      : pal(st->srcPalette != nullptr ? st->srcPalette
                                      : (kBits == 1 ? kDefaultPalette1 : kDefaultPalette2)) {}
  template <bool kActive>
  void Value(MUInt32 v, Px &p) const {
    const MByte *e = pal + 4 * v;
    p.c0 = e[2];
    p.c1 = e[1];
    p.c2 = e[0];
    p.a = kActive ? e[3] : 255;
    p.skip = v == 0;
    // The masked forms write the alpha of 1-bit indices always, of wider ones only from the
    // palette.
    p.alphaValid = !p.skip && (kBits == 1 || kActive);
  }
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    Value<kActive>(PackedValue<kBits>(s, i), p);
  }
  const MByte *pal;
};

// Grey of 1, 2, 4 or 8 bits, widened: 1 bit to 0 or 255, 2 bits by 0x55, 4 bits by a shift.
template <int kBits>
struct Gray {
  static constexpr int kValueBits = kBits;
  explicit Gray(const MdConvertState *) {}
  template <bool kActive>
  void Value(MUInt32 v, Px &p) const {
    const MInt32 g =
        MInt32(kBits == 1 ? v * 255 : (kBits == 2 ? v * 0x55 : (kBits == 4 ? v << 4 : v)));
    p.c0 = p.c1 = p.c2 = g;
    p.a = 255;
    p.skip = v == 0;
    p.alphaValid = !p.skip && kBits == 1;
  }
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    Value<kActive>(PackedValue<kBits>(s, i), p);
  }
};

// Grey then alpha (old ID 30). The masked form writes the alpha byte wherever it comes from the
// source and is not 0, also where the grey is 0 and the colour is left.
struct Gray8A8 {
  static constexpr int kValueBits = 0;
  explicit Gray8A8(const MdConvertState *) {}
  template <bool kActive>
  void Read(const MByte *s, MInt32 i, Px &p) const {
    const MByte *q = s + 2 * i;
    p.c0 = p.c1 = p.c2 = q[0];
    p.a = kActive ? q[1] : 255;
    p.skip = q[0] == 0;
    p.alphaValid = kActive && q[1] != 0;
  }
};

// ---- destination writers ------------------------------------------------------------------

struct Dst24 {
  static constexpr int kBytes = 3;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    if (kMasked && p.skip) return;
    MByte *q = d + 3 * i;
    q[0] = MByte(kRev ? p.c2 : p.c0);
    q[1] = MByte(p.c1);
    q[2] = MByte(kRev ? p.c0 : p.c2);
  }
};

struct Dst565 {
  static constexpr int kBytes = 2;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    if (kMasked && p.skip) return;
    const MUInt32 hi = MUInt32(kRev ? p.c2 : p.c0), lo = MUInt32(kRev ? p.c0 : p.c2);
    const MUInt32 w = ((hi & 0xF8) << 8) | ((MUInt32(p.c1) & 0xFC) << 3) | (lo >> 3);
    d[2 * i] = MByte(w);
    d[2 * i + 1] = MByte(w >> 8);
  }
};

// Colour first, alpha last (36, 37).
struct Dst32 {
  static constexpr int kBytes = 4;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    MByte *q = d + 4 * i;
    if (!kMasked) {
      // One word store: the channels in memory order, little-endian.
      const MUInt32 w = MUInt32(kRev ? p.c2 : p.c0) | (MUInt32(p.c1) << 8) |
                        (MUInt32(kRev ? p.c0 : p.c2) << 16) | (MUInt32(p.a) << 24);
      q[0] = MByte(w);
      q[1] = MByte(w >> 8);
      q[2] = MByte(w >> 16);
      q[3] = MByte(w >> 24);
      return;
    }
    if (!kMasked || !p.skip) {
      q[0] = MByte(kRev ? p.c2 : p.c0);
      q[1] = MByte(p.c1);
      q[2] = MByte(kRev ? p.c0 : p.c2);
    }
    if (!kMasked || p.alphaValid) q[3] = MByte(p.a);
  }
};

// Alpha first (34, 35).
struct Dst32A {
  static constexpr int kBytes = 4;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    MByte *q = d + 4 * i;
    if (!kMasked || !p.skip) {
      q[1] = MByte(kRev ? p.c2 : p.c0);
      q[2] = MByte(p.c1);
      q[3] = MByte(kRev ? p.c0 : p.c2);
    }
    if (!kMasked || p.alphaValid) q[0] = MByte(p.a);
  }
};

// 8-bit grey from red, green, blue (channel 0 is red, or blue when reversed).
struct DstLuma {
  static constexpr int kBytes = 1;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    const MInt32 r = kRev ? p.c2 : p.c0, b = kRev ? p.c0 : p.c2;
    d[i] = MByte((76 * r + 150 * p.c1 + 30 * b) >> 8);
  }
};
// 8-bit grey of palette entries.
struct DstPaletteGrey {
  static constexpr int kBytes = 1;
  template <bool kRev, bool kMasked>
  static void Write(MByte *d, MInt32 i, const Px &p) {
    d[i] = MByte((150 * p.c1 + 76 * p.c0 + 29 * p.c2) / 255);
  }
};

// ---- loops --------------------------------------------------------------------------------

template <class Src, class Dst, bool kRev, bool kMasked, bool kActive>
void Run(const Src &src, const MByte *s, MByte *d, MInt32 n) {
  constexpr int kBits = Src::kValueBits;
  if constexpr (kBits > 0 && !kMasked) {
    // Indices and grey levels: every output pixel once into a table, then one look-up per pixel.
    constexpr int kB = Dst::kBytes;
    MByte table[(1 << kBits) * kB];
    for (MUInt32 v = 0; v < (1u << kBits); ++v) {
      Px p;
      src.template Value<kActive>(v, p);
      Dst::template Write<kRev, false>(table, MInt32(v), p);
    }
    for (MInt32 i = 0; i < n; ++i) {
      std::memcpy(d + intptr_t(i) * kB, table + PackedValue<kBits>(s, i) * kB, kB);
    }
  } else {
    for (MInt32 i = 0; i < n; ++i) {
      Px p;
      src.template Read<kActive>(s, i, p);
      Dst::template Write<kRev, kMasked>(d, i, p);
    }
  }
}

// `kBaseRev`: the row writes the reader's channels reversed with the swap flag clear.
template <class Src, class Dst, bool kBaseRev, bool kMasked>
MVoid Convert(const MByte *s, MByte *d, MInt32 n, const MdConvertState *st) {
  const Src src(st);
  const bool rev = (st->swap != 0) != kBaseRev;
  const bool active = st->transActive != 0;
  if (rev) {
    if (active) {
      Run<Src, Dst, true, kMasked, true>(src, s, d, n);
    } else {
      Run<Src, Dst, true, kMasked, false>(src, s, d, n);
    }
  } else if (active) {
    Run<Src, Dst, false, kMasked, true>(src, s, d, n);
  } else {
    Run<Src, Dst, false, kMasked, false>(src, s, d, n);
  }
}

MVoid CopyGray8(const MByte *s, MByte *d, MInt32 n, const MdConvertState *) {
  std::memcpy(d, s, size_t(n));
}

// ICO: colour as the plain row, alpha from the AND mask (a set bit is transparent).
template <class Src, bool kRev>
void RunIco(const Src &src, const MByte *s, const MByte *m, MByte *d, MInt32 n) {
  for (MInt32 i = 0; i < n; ++i) {
    Px p;
    src.template Read<false>(s, i, p);
    p.a = (m[i >> 3] >> (7 - (i & 7))) & 1 ? 0 : 255;
    Dst32::Write<kRev, false>(d, i, p);
  }
}
template <class Src, bool kBaseRev>
MVoid ConvertIco(const MByte *s, const MByte *m, MByte *d, MInt32 n, const MdConvertState *st) {
  const Src src(st);
  if ((st->swap != 0) != kBaseRev) {
    RunIco<Src, true>(src, s, m, d, n);
  } else {
    RunIco<Src, false>(src, s, m, d, n);
  }
}

// Plain and masked form of one row.
template <class Src, class Dst, bool kBaseRev>
constexpr MdLineConverter kPlain = &Convert<Src, Dst, kBaseRev, false>;
template <class Src, class Dst, bool kBaseRev>
constexpr MdLineConverter kMasked = &Convert<Src, Dst, kBaseRev, true>;

using RgbaActive = Rgba32<Rule::kWhenActive, true>;
using RgbaPlain = Rgba32<Rule::kNever, false>;

constexpr MUInt32 K(MUInt32 src, MUInt32 dst) {
  return MDCONVERT_KEY(src, dst);
}

enum : MUInt32 {
  R888 = QVOLDCOLOR_R8G8B8,
  B888 = QVOLDCOLOR_B8G8R8,
  R565 = QVOLDCOLOR_R5G6B5,
  B565 = QVOLDCOLOR_B5G6R5,
  GREY = QVOLDCOLOR_GREY8_OUT,
  I1 = QVOLDCOLOR_INDEX1,
  I2 = QVOLDCOLOR_INDEX2,
  I4 = QVOLDCOLOR_INDEX4,
  I8 = QVOLDCOLOR_INDEX8,
  G1 = QVOLDCOLOR_GRAY1,
  G2 = QVOLDCOLOR_GRAY2,
  G4 = QVOLDCOLOR_GRAY4,
  G8 = QVOLDCOLOR_GRAY8,
  G16 = QVOLDCOLOR_GRAY8A8,
  B555 = QVOLDCOLOR_B5G5R5,
  R555 = QVOLDCOLOR_R5G5B5,
  B444 = QVOLDCOLOR_B4G4R4,
  ABGR = QVOLDCOLOR_A8B8G8R8,
  ARGB = QVOLDCOLOR_A8R8G8B8,
  RGBA = QVOLDCOLOR_R8G8B8A8,
  BGRA = QVOLDCOLOR_B8G8R8A8,
};

}  // namespace

// Rows with their keys, swap off then swap on.
#define MD_ROW(src, dst, plain, masked, swap) \
  { K(src, dst), plain, masked, swap }
#define MD_PAL_ROWS(I, B)                                                                        \
  MD_ROW(I, R888, (kPlain<Index<B>, Dst24, false>), (kMasked<Index<B>, Dst24, false>), 0),       \
      MD_ROW(I, B888, (kPlain<Index<B>, Dst24, false>), (kMasked<Index<B>, Dst24, false>), 1),   \
      MD_ROW(I, R565, (kPlain<Index<B>, Dst565, false>), (kMasked<Index<B>, Dst565, false>), 0), \
      MD_ROW(I, B565, (kPlain<Index<B>, Dst565, false>), (kMasked<Index<B>, Dst565, false>), 1)
#define MD_PAL_RGBA_ROWS(I, B)                                                             \
  MD_ROW(I, RGBA, (kPlain<Index<B>, Dst32, false>), (kMasked<Index<B>, Dst32, false>), 0), \
      MD_ROW(I, BGRA, (kPlain<Index<B>, Dst32, false>), (kMasked<Index<B>, Dst32, false>), 1)
#define MD_GRAY_ROWS(G, S)                                                         \
  MD_ROW(G, R888, (kPlain<S, Dst24, false>), (kMasked<S, Dst24, false>), 0),       \
      MD_ROW(G, B888, (kPlain<S, Dst24, false>), (kMasked<S, Dst24, false>), 0),   \
      MD_ROW(G, R565, (kPlain<S, Dst565, false>), (kMasked<S, Dst565, false>), 0), \
      MD_ROW(G, B565, (kPlain<S, Dst565, false>), (kMasked<S, Dst565, false>), 0), \
      MD_ROW(G, RGBA, (kPlain<S, Dst32, false>), (kMasked<S, Dst32, false>), 0),   \
      MD_ROW(G, BGRA, (kPlain<S, Dst32, false>), (kMasked<S, Dst32, false>), 0)

const MdConvertRow g_mdConvertRows[] = {
    // 24-bit sources.
    MD_ROW(R888, B888, (kPlain<Rgb24, Dst24, true>), (kMasked<Rgb24, Dst24, true>), 0),
    MD_ROW(B888, R888, (kPlain<Rgb24, Dst24, true>), (kMasked<Rgb24, Dst24, true>), 0),
    MD_ROW(R888, R565, (kPlain<Rgb24, Dst565, false>), (kMasked<Rgb24, Dst565, false>), 0),
    MD_ROW(B888, B565, (kPlain<Rgb24, Dst565, false>), (kMasked<Rgb24, Dst565, false>), 0),
    MD_ROW(R888, B565, (kPlain<Rgb24, Dst565, false>), (kMasked<Rgb24, Dst565, false>), 1),
    MD_ROW(B888, R565, (kPlain<Rgb24, Dst565, false>), (kMasked<Rgb24, Dst565, false>), 1),
    MD_ROW(R888, GREY, (kPlain<Rgb24, DstLuma, false>), nullptr, 0),
    MD_ROW(B888, GREY, (kPlain<Rgb24, DstLuma, false>), nullptr, 1),
    MD_ROW(R888, G8, (kPlain<Rgb24, DstLuma, false>), nullptr, 0),
    MD_ROW(B888, ABGR, (kPlain<Rgb24, Dst32A, false>), (kMasked<Rgb24, Dst32A, false>), 0),
    MD_ROW(R888, ABGR, (kPlain<Rgb24, Dst32A, false>), (kMasked<Rgb24, Dst32A, false>), 1),
    MD_ROW(R888, RGBA, (kPlain<Rgb24, Dst32, false>), (kMasked<Rgb24, Dst32, false>), 0),
    MD_ROW(B888, BGRA, (kPlain<Rgb24, Dst32, false>), (kMasked<Rgb24, Dst32, false>), 0),
    MD_ROW(R888, BGRA, (kPlain<Rgb24, Dst32, false>), (kMasked<Rgb24, Dst32, false>), 1),
    MD_ROW(B888, RGBA, (kPlain<Rgb24, Dst32, false>), (kMasked<Rgb24, Dst32, false>), 1),
    MD_ROW(B888, G8, (kPlain<Rgb24, DstLuma, true>), nullptr, 0),
    // 5-6-5 sources.
    MD_ROW(R565, R888, (kPlain<W565, Dst24, false>), nullptr, 0),
    MD_ROW(B565, B888, (kPlain<W565, Dst24, false>), nullptr, 0),
    MD_ROW(R565, B888, (kPlain<W565, Dst24, false>), nullptr, 1),
    MD_ROW(B565, R888, (kPlain<W565, Dst24, false>), nullptr, 1),
    MD_ROW(R565, B565, (kPlain<W565, Dst565, true>), nullptr, 0),
    MD_ROW(B565, R565, (kPlain<W565, Dst565, true>), nullptr, 0),
    MD_ROW(R565, G8, (kPlain<W565, DstLuma, false>), nullptr, 0),
    MD_ROW(B565, G8, (kPlain<W565, DstLuma, true>), nullptr, 0),
    // Palette sources.
    MD_PAL_ROWS(I1, 1),
    MD_PAL_RGBA_ROWS(I1, 1),
    MD_PAL_ROWS(I2, 2),
    MD_PAL_RGBA_ROWS(I2, 2),
    MD_PAL_ROWS(I4, 4),
    MD_ROW(I4, GREY, (kPlain<Index<4>, DstPaletteGrey, false>), nullptr, 0),
    MD_PAL_RGBA_ROWS(I4, 4),
    MD_PAL_ROWS(I8, 8),
    MD_ROW(I8, GREY, (kPlain<Index<8>, DstPaletteGrey, false>), nullptr, 0),
    MD_ROW(I8, G8, (kPlain<Index<8>, DstPaletteGrey, false>), nullptr, 0),
    MD_ROW(I8, ABGR, (kPlain<Index<8>, Dst32A, true>), (kMasked<Index<8>, Dst32A, true>), 0),
    MD_ROW(I8, ARGB, (kPlain<Index<8>, Dst32A, true>), (kMasked<Index<8>, Dst32A, true>), 1),
    MD_ROW(I8, BGRA, (kPlain<Index<8>, Dst32, true>), (kMasked<Index<8>, Dst32, true>), 0),
    MD_ROW(I8, RGBA, (kPlain<Index<8>, Dst32, true>), (kMasked<Index<8>, Dst32, true>), 1),
    // Grey sources.
    MD_GRAY_ROWS(G1, Gray<1>),
    MD_GRAY_ROWS(G2, Gray<2>),
    MD_GRAY_ROWS(G4, Gray<4>),
    MD_GRAY_ROWS(G8, Gray<8>),
    MD_ROW(G8, G8, &CopyGray8, nullptr, 0),
    MD_GRAY_ROWS(G16, Gray8A8),
    // 5-5-5 and 4-4-4 sources.
    MD_ROW(B555, B888, (kPlain<W555, Dst24, false>), nullptr, 0),
    MD_ROW(R555, R888, (kPlain<W555, Dst24, false>), nullptr, 0),
    MD_ROW(B555, R888, (kPlain<W555, Dst24, false>), nullptr, 1),
    MD_ROW(R555, B888, (kPlain<W555, Dst24, false>), nullptr, 1),
    MD_ROW(B555, B565, (kPlain<W555, Dst565, false>), nullptr, 0),
    MD_ROW(R555, R565, (kPlain<W555, Dst565, false>), nullptr, 0),
    MD_ROW(B555, R565, (kPlain<W555, Dst565, false>), nullptr, 1),
    MD_ROW(R555, B565, (kPlain<W555, Dst565, false>), nullptr, 1),
    MD_ROW(B444, B888, (kPlain<W444, Dst24, false>), nullptr, 0),
    MD_ROW(B444, R888, (kPlain<W444, Dst24, false>), nullptr, 1),
    MD_ROW(B444, B565, (kPlain<W444, Dst565, false>), nullptr, 0),
    MD_ROW(B444, R565, (kPlain<W444, Dst565, false>), nullptr, 1),
    // 32-bit sources.
    MD_ROW(ABGR, B888, (kPlain<Argb32<Rule::kWhenActive>, Dst24, false>),
           (kMasked<Argb32<Rule::kAlways>, Dst24, false>), 0),
    MD_ROW(ABGR, R888, (kPlain<Argb32<Rule::kWhenActive>, Dst24, false>),
           (kMasked<Argb32<Rule::kAlways>, Dst24, false>), 1),
    MD_ROW(ABGR, B565, (kPlain<Argb32<Rule::kAlways>, Dst565, false>), nullptr, 0),
    MD_ROW(ABGR, R565, (kPlain<Argb32<Rule::kAlways>, Dst565, false>), nullptr, 1),
    MD_ROW(RGBA, R888, (kPlain<RgbaActive, Dst24, false>), (kMasked<RgbaActive, Dst24, false>), 0),
    MD_ROW(BGRA, B888, (kPlain<RgbaActive, Dst24, false>), (kMasked<RgbaActive, Dst24, false>), 0),
    MD_ROW(RGBA, B888, (kPlain<RgbaActive, Dst24, false>), (kMasked<RgbaActive, Dst24, false>), 1),
    MD_ROW(BGRA, R888, (kPlain<RgbaActive, Dst24, false>), (kMasked<RgbaActive, Dst24, false>), 1),
    MD_ROW(RGBA, R565, (kPlain<RgbaActive, Dst565, false>), (kMasked<RgbaActive, Dst565, false>),
           0),
    MD_ROW(RGBA, B565, (kPlain<RgbaActive, Dst565, false>), (kMasked<RgbaActive, Dst565, false>),
           1),
    MD_ROW(RGBA, BGRA, (kPlain<RgbaPlain, Dst32, true>), (kMasked<RgbaPlain, Dst32, true>), 0),
    MD_ROW(BGRA, RGBA, (kPlain<RgbaPlain, Dst32, true>), (kMasked<RgbaPlain, Dst32, true>), 0),
    MD_ROW(BGRA, B565, (kPlain<RgbaActive, Dst565, false>), (kMasked<RgbaActive, Dst565, false>),
           0),
    MD_ROW(BGRA, R565, (kPlain<RgbaActive, Dst565, false>), (kMasked<RgbaActive, Dst565, false>),
           1),
};
const size_t g_mdConvertRowCount = sizeof(g_mdConvertRows) / sizeof(g_mdConvertRows[0]);

const MdIcoConvertRow g_mdIcoConvertRows[] = {
    {K(R888, RGBA), &ConvertIco<Rgb24, false>, 0},  {K(B888, BGRA), &ConvertIco<Rgb24, false>, 0},
    {K(R888, BGRA), &ConvertIco<Rgb24, false>, 1},  {K(B888, RGBA), &ConvertIco<Rgb24, false>, 1},
    {K(I1, RGBA), &ConvertIco<Index<1>, false>, 0}, {K(I1, BGRA), &ConvertIco<Index<1>, false>, 1},
    {K(I2, RGBA), &ConvertIco<Index<2>, false>, 0}, {K(I2, BGRA), &ConvertIco<Index<2>, false>, 1},
    {K(I4, RGBA), &ConvertIco<Index<4>, false>, 0}, {K(I4, BGRA), &ConvertIco<Index<4>, false>, 1},
    {K(I8, BGRA), &ConvertIco<Index<8>, true>, 0},  {K(I8, RGBA), &ConvertIco<Index<8>, true>, 1},
};
const size_t g_mdIcoConvertRowCount = sizeof(g_mdIcoConvertRows) / sizeof(g_mdIcoConvertRows[0]);

const MdConvertRow *MdFindConvertRow(MUInt32 key) {
  for (size_t i = 0; i < g_mdConvertRowCount; ++i)
    if (g_mdConvertRows[i].key == key) return &g_mdConvertRows[i];
  return nullptr;
}

const MdIcoConvertRow *MdFindIcoConvertRow(MUInt32 key) {
  for (size_t i = 0; i < g_mdIcoConvertRowCount; ++i)
    if (g_mdIcoConvertRows[i].key == key) return &g_mdIcoConvertRows[i];
  return nullptr;
}
