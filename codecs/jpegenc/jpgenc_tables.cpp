// Constant tables of the JPEG encoder.
#include "codecs/jpegenc/jpgenc_tables.h"

#include <array>
#include <cstdint>

// ITU-T T.81 Annex K, Tables K.1 and K.2, natural order.
const MUInt16 jpg_std_luminance_quant_tbl[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const MUInt16 jpg_std_chrominance_quant_tbl[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// round(4096 / (s_u * s_v)), s_0 = 1, s_k = sqrt(2) * cos(k * pi / 16).
const MUInt16 jpg_aanscale_tbl[64] = {
    4096,  2953, 3135,  3483,  4096,  5213,  7568,  14846, 2953,  2129,  2260,  2511, 2953,
    3759,  5457, 10703, 3135,  2260,  2399,  2666,  3135,  3990,  5793,  11363, 3483, 2511,
    2666,  2962, 3483,  4433,  6436,  12625, 4096,  2953,  3135,  3483,  4096,  5213, 7568,
    14846, 5213, 3759,  3990,  4433,  5213,  6635,  9633,  18895, 7568,  5457,  5793, 6436,
    7568,  9633, 13985, 27432, 14846, 10703, 11363, 12625, 14846, 18895, 27432, 53809};

namespace {
constexpr std::array<MUInt32, 256> MakeInvQuant() {
  std::array<MUInt32, 256> t{};
  // Zero has no reciprocal; its entry equals that of 1, which avoids a division by zero.
  t[0] = 32768;
  // Adding v / 2 turns the truncating division into rounding: for 3, (32768 + 1) / 3 is 10923,
  // where plain truncation gives 10922.
  for (MUInt32 v = 1; v < 256; ++v) t[v] = (32768u + v / 2) / v;  // round(32768 / v)
  return t;
}
constexpr std::array<MUInt32, 256> kInvQuant = MakeInvQuant();

// Coefficients rounded to multiples of 2^-16.
constexpr MInt32 kFix029900 = 19595, kFix058700 = 38470, kFix011400 = 7471;
// 11059 + 21709 and 27439 + 5329 both make 32768, the weight kHalf of the remaining channel. Equal
// R, G and B therefore cancel, and grey gets a chroma of exactly 128.
constexpr MInt32 kFix016874 = 11059, kFix033126 = 21709, kFix041869 = 27439;
constexpr MInt32 kFix008131 = 5329, kHalf = 32768;

// Sub-tables start at multiples of 256: Y from R, G and B at 0, 256 and 512, Cb at 768, 1024 and
// 1280, Cr at 1280, 1536 and 1792. The one at 1280 serves both B in Cb and R in Cr, since both
// weights are one half.
constexpr std::array<MInt32, 2048> MakeRgb2Ycc() {
  std::array<MInt32, 2048> t{};
  for (MInt32 i = 0; i < 256; ++i) {
    t[i] = kFix029900 * i;
    t[256 + i] = kFix058700 * i;
    // The rounding half is added once, in the B entries, so a sum of three entries needs only a
    // shift by 16. The Y weights add to 65536, so white gives exactly 255.
    t[512 + i] = kFix011400 * i + kHalf;
    t[768 + i] = -kFix016874 * i;
    t[1024 + i] = -kFix033126 * i;
    // Holds the offset of 128 and the rounding term for the whole sum. The - 1 keeps the peak in
    // range: 32768 * 255 + 8388608 + 32767 is 2^24 - 1, which shifts to 255; one more would give
    // 256.
    t[1280 + i] = kHalf * i + (128 << 16) + kHalf - 1;
    t[1536 + i] = -kFix041869 * i;
    t[1792 + i] = -kFix008131 * i;
  }
  return t;
}
constexpr std::array<MInt32, 2048> kRgb2Ycc = MakeRgb2Ycc();

// Cb (low half) and Cr (high half) entries of R, G and B in one word each.
constexpr std::array<MUInt64, 768> MakeRgb2YccChroma() {
  std::array<MUInt64, 768> t{};
  // Start of the Cb and Cr sub-table for R, G and B in turn; 1280 appears in both lists because it
  // is shared.
  const MInt32 cb[3] = {768, 1024, 1280}, cr[3] = {1280, 1536, 1792};
  // A negative Cb entry is sign-extended and borrows from the high half. Unsigned arithmetic
  // wraps, so the borrow cancels once all three words are added and the Cb sum is not negative: R
  // = 1 gives -11059, and the B entry adds at least 8421375.
  for (MInt32 k = 0; k < 3; ++k)
    for (MInt32 i = 0; i < 256; ++i)
      t[256 * k + i] =
          MUInt64(int64_t(kRgb2Ycc[cb[k] + i])) + (MUInt64(int64_t(kRgb2Ycc[cr[k] + i])) << 32);
  return t;
}
constexpr std::array<MUInt64, 768> kRgb2YccChroma = MakeRgb2YccChroma();

// The extremes of a sum of one entry from each of three sub-tables.
constexpr bool SumsWithin(MInt32 a, MInt32 b, MInt32 c, int64_t lo, int64_t hi) {
  int64_t mn = 0, mx = 0;
  for (MInt32 base : {a, b, c}) {
    int64_t l = kRgb2Ycc[base], h = kRgb2Ycc[base];
    for (MInt32 i = 1; i < 256; ++i) {
      l = kRgb2Ycc[base + i] < l ? kRgb2Ycc[base + i] : l;
      h = kRgb2Ycc[base + i] > h ? kRgb2Ycc[base + i] : h;
    }
    mn += l;
    mx += h;
  }
  return mn >= lo && mx < hi;
}
// Both sums run from 65535 to 16777215, just below 2^24. A changed coefficient or bias that broke
// the packing would stop the build here.
static_assert(SumsWithin(768, 1024, 1280, 0, int64_t(1) << 24) &&
                  SumsWithin(1280, 1536, 1792, 0, int64_t(1) << 24),
              "Cb and Cr sums fit the halves of one word");

}  // namespace

// A plain array can't be initialised from a std::array, so the macros spell out each element. The
// elements are constant expressions, so the table is ready before any run-time initialiser could
// read it.
const MUInt32 jpg_invquant_tbl[256] = {
#define Q(i) kInvQuant[i]
#define Q8(i) Q(i), Q(i + 1), Q(i + 2), Q(i + 3), Q(i + 4), Q(i + 5), Q(i + 6), Q(i + 7)
#define Q64(i) \
  Q8(i), Q8(i + 8), Q8(i + 16), Q8(i + 24), Q8(i + 32), Q8(i + 40), Q8(i + 48), Q8(i + 56)
    Q64(0), Q64(64), Q64(128), Q64(192)};

// Eight blocks of 256, in the same order as in kRgb2Ycc.
const MInt32 jpg_rgb2ycc_tbl[2048] = {
#define R(i) kRgb2Ycc[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) \
  R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
#define R256(i) R64(i), R64(i + 64), R64(i + 128), R64(i + 192)
    R256(0), R256(256), R256(512), R256(768), R256(1024), R256(1280), R256(1536), R256(1792)};

const MUInt64 jpg_rgb2ycc_chroma_tbl[768] = {
#define C(i) kRgb2YccChroma[i]
#define C8(i) C(i), C(i + 1), C(i + 2), C(i + 3), C(i + 4), C(i + 5), C(i + 6), C(i + 7)
#define C64(i) \
  C8(i), C8(i + 8), C8(i + 16), C8(i + 24), C8(i + 32), C8(i + 40), C8(i + 48), C8(i + 56)
#define C256(i) C64(i), C64(i + 64), C64(i + 128), C64(i + 192)
    C256(0), C256(256), C256(512)};
#undef Q
#undef Q8
#undef Q64
#undef R
#undef R8
#undef R64
#undef R256
#undef C
#undef C8
#undef C64
#undef C256

// ITU-T T.81 Annex K, Tables K.3 to K.6.
const MByte jpg_bits_dc_luminance[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The symbols are the bit sizes of DC differences; the counts of each DC table add up to these 12.
const MByte jpg_val_dc_luminance[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const MByte jpg_bits_dc_chrominance[17] = {0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const MByte jpg_val_dc_chrominance[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const MByte jpg_bits_ac_luminance[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// The high four bits of a symbol are the run of zeros and the low four the size of the next
// coefficient; 0x00 ends the block and 0xf0 stands for 16 zeros. Symbols are listed by code
// length, so 0x01 and 0x02 have the 2-bit codes and 0x00 a 4-bit one.
const MByte jpg_val_ac_luminance[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const MByte jpg_bits_ac_chrominance[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
// Here the end of block comes first and has a 2-bit code.
const MByte jpg_val_ac_chrominance[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Reduced AC tables: runs 0 to 3 with sizes 1 to 10 and the end of block.
const MByte jpg_bits_ac_luminance_clip[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 4};
// One end of block plus 4 runs times 10 sizes make 41. Longer runs have no code, not even 0xf0, so
// blocks coded with this table must not contain them. Counts up to length 15 equal the full
// table's; only the 16-bit codes drop, from 125 to 4.
const MByte jpg_val_ac_luminance_clip[41] = {
    0x00, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x16, 0x15, 0x07, 0x08, 0x14, 0x26, 0x09,
    0x0A, 0x25, 0x13, 0x24, 0x34, 0x33, 0x12, 0x23, 0x32, 0x11, 0x17, 0x18, 0x19, 0x1A,
    0x22, 0x21, 0x27, 0x28, 0x29, 0x2A, 0x31, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A};
const MByte jpg_bits_ac_chrominance_clip[17] = {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 0, 0};
// The symbols keep their order from the full chrominance table, with the others left out. The
// counts match it up to length 14, and no longer codes remain.
const MByte jpg_val_ac_chrominance_clip[41] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x07, 0x13, 0x22,
    0x32, 0x08, 0x14, 0x09, 0x23, 0x33, 0x15, 0x0A, 0x16, 0x24, 0x34, 0x25, 0x17, 0x18,
    0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A};
