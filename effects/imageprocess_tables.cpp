// The look-up tables and buffers that effect set-up builds for the kernels: one builder per
// effect, the composition of fused table effects, the tone-curve spline, and the white-balance
// and lighting tables. Every table is built once per pipeline, never per pixel.
//
// Sections: plain tables and their composition; data tables of single effects, one builder
// each; the shared helpers (clamp tables, sRGB curves, the warp's source position); the
// dispatch by effect.
#include <cstdlib>
#include <cstring>

#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"
#include "qvui/qvmem.h"

namespace {

// The noise generator's starting state: the same on every target and in every pipeline.
constexpr MUInt32 kNoiseSeed = 0x2545F491u;

// The range check comes before the narrowing to MDWord, so an oversized request cannot wrap to a
// small one. Sizes that are zero, negative or above 0x7FFFFFFF give null, which the builders
// report as MERR_NO_MEMORY.
MByte *Alloc(MInt64 size) {
  if (size <= 0 || size > MInt64(0x7FFFFFFF)) return nullptr;
  return static_cast<MByte *>(MMemAlloc(nullptr, MDWord(size)));
}

MByte *AllocZero(MInt64 size) {
  MByte *p = Alloc(size);
  if (p) std::memset(p, 0, size_t(size));
  return p;
}

// A plain table effect's result: one or three 256-entry tables (768 bytes allocated either
// way, so a later composition can widen a single table in place).
struct Lut3 {
  MByte t[3][256];
};

// Installs or composes a plain table. `three` says whether the builder has per-channel tables.
MRESULT InstallPlain(MIPContext *ctx, const Lut3 &own, bool three) {
  // A plain table already in place belongs to the effect that runs first, so the new one is
  // applied to its output. Brighten followed by negative maps 0 to 127 and then to 128.
  if (ctx->lut && (ctx->lutKind & kLutPlain)) {
    MByte *cur = ctx->lut;
    const bool curThree = (ctx->lutKind & kLutThree) != 0;
    if (!three) {
      const MInt32 n = curThree ? 768 : 256;
      for (MInt32 i = 0; i < n; ++i) cur[i] = own.t[0][cur[i]];
      ctx->lutKind = curThree ? kLutKindThree : kLutKindOne;
      if (ctx->lutSize < 256) ctx->lutSize = 256;
      return MERR_NONE;
    }
    // Planes are filled from last to first because a single current table is the source for all
    // three. Writing plane 0 earlier would feed already composed values into the other two.
    for (int k = 2; k >= 0; --k)
      for (int i = 0; i < 256; ++i)
        cur[256 * k + i] = own.t[k][curThree ? cur[256 * k + i] : cur[i]];
    ctx->lutKind = kLutKindThree;
    if (ctx->lutSize < 768) ctx->lutSize = 768;
    return MERR_NONE;
  }
  // Allocates 768 bytes even when only 256 are recorded as the size; the in-place widening above
  // depends on that room.
  MByte *t = Alloc(768);
  if (!t) return MERR_NO_MEMORY;
  std::memcpy(t, own.t, 768);
  MipSetTable(ctx, t, three ? 768 : 256, three ? kLutKindThree : kLutKindOne);
  return MERR_NONE;
}

// Copies the single curve into the other two planes because InstallPlain copies the whole 768
// bytes.
MRESULT One(MIPContext *ctx, MInt32 (*f)(MInt32, const MInt32 *)) {
  Lut3 l;
  for (int i = 0; i < 256; ++i) l.t[0][i] = MByte(f(i, ctx->param));
  std::memcpy(l.t[1], l.t[0], 256);
  std::memcpy(l.t[2], l.t[0], 256);
  return InstallPlain(ctx, l, false);
}

// Both parameters are clamped in the context itself, so the stored values are the ones in effect.
// The bounds also keep the divisor positive: contrast 127 gives a span of 1, and -128 gives 511.
MRESULT BriContrast(MIPContext *ctx) {
  MInt32 *p = ctx->param;
  p[0] = MipClampI(p[0], -128, 127);
  p[1] = MipClampI(p[1], -128, 127);
  return One(ctx, [](MInt32 j, const MInt32 *q) {
    // Stretches the range c..255 - c to 0..255 after adding the brightness. With b = 0 and c = 50
    // the span is 155, and level 100 becomes (50 * 255 + 77) / 155 = 82.
    const MInt32 b = q[0], c = q[1], hi = 255 - c, span = hi - c, x = b + j;
    if (x < c) return 0;
    if (x > hi) return 255;
    return MipClamp255(((x - c) * 255 + span / 2) / span);
  });
}

MRESULT Posterize(MIPContext *ctx) {
  return One(ctx, [](MInt32 i, const MInt32 *q) {
    const MInt32 n = q[0];
    // Step width for n levels, with n capped at 10 and a step of 128 below 2. For n = 4 the step
    // is 64 and the black threshold 16, so level 100 falls in step 1 and becomes its middle, 96.
    const MInt32 s = n < 2 ? 128 : MInt32(256.0 / (n < 10 ? n : 10) + 0.5);
    const MInt32 t = MInt32(s * 0.25 + 0.5);
    if (i < t) return 0;
    const MInt32 v = MInt32((i / s + 0.5) * s);
    return v < 255 ? v : 255;
  });
}

MRESULT Three(MIPContext *ctx, MInt32 (*f)(MInt32, MInt32, const MIPContext *)) {
  Lut3 l;
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) l.t[k][i] = MByte(f(k, i, ctx));
  return InstallPlain(ctx, l, true);
}

// Parameters are percentages added to 100: -100 blacks a channel out, 0 leaves it alone, and 50
// turns 100 into 150.
MRESULT ColorChannels(MIPContext *ctx) {
  for (int k = 0; k < 3; ++k) ctx->param[k] = MipClampI(ctx->param[k], -100, 255);
  return Three(ctx, [](MInt32 k, MInt32 i, const MIPContext *c) {
    return MipClamp255(i * (c->param[k] + 100) / 100);
  });
}

MRESULT AutoLevel(MIPContext *ctx) {
  return Three(ctx, [](MInt32 k, MInt32 i, const MIPContext *c) {
    // The parameters are laid out as three rows of four words, and only the diagonal and the last
    // column are used here. Slopes and offsets are in 1/256, so a slope of 256 with offset 0 is
    // the identity. The product is 64-bit because a large slope times 255 may not fit 32 bits.
    static constexpr int kSlope[3] = {0, 5, 10}, kOffset[3] = {3, 7, 11};
    const MInt64 v = (MInt64(c->param[kSlope[k]]) * i + c->param[kOffset[k]]) / 256;
    return MipClamp255(v);
  });
}

MRESULT AutoColor(MIPContext *ctx) {
  return Three(ctx, [](MInt32 k, MInt32 i, const MIPContext *c) {
    // The gain is applied in linear light, with 1024 meaning 1.0, and the result is encoded again.
    // Values above 255 return early, so the encoder never gets an input above 1.
    const double x = (MipSrgbLinear(i * 0.00392156862745098) * 255 + 0.5) * c->param[k] / 1024;
    if (x > 255) return 255;
    return MipByteOf(MipSrgbEncode(x * 0.00392156862745098));
  });
}

MRESULT Warm(MIPContext *ctx) {
  return Three(ctx, [](MInt32 k, MInt32 i, const MIPContext *) {
    if (k == 0) return i + 30 < 255 ? i + 30 : 255;
    if (k == 1) return i + 20 < 255 ? i + 20 : 255;
    // Both branches meet at 20, for levels 39 and 40, so this channel falls without a jump and
    // never goes below 20.
    return i < 40 ? 20 : i - 20;
  });
}

MRESULT Cool(MIPContext *ctx) {
  return Three(ctx, [](MInt32 k, MInt32 i, const MIPContext *) {
    if (k == 0) return i > 30 ? i - 30 : 0;
    if (k == 1) return i + 10 < 255 ? i + 10 : 255;
    return i;
  });
}

// Takes ownership of t, and turns a failed allocation into an error, which lets callers pass the
// result of Alloc straight through. Unlike InstallPlain it replaces an existing table instead of
// composing with it.
MRESULT Data(MIPContext *ctx, MByte *t, MInt64 size, MInt32 kind = kLutData) {
  if (!t) return MERR_NO_MEMORY;
  MipSetTable(ctx, t, MInt32(size), kind);
  return MERR_NONE;
}

// Index v + 256 gives v limited to a byte, for v from -256 to 511, so a kernel can clamp a sum or
// difference with one look-up.
MRESULT ClampOnly(MIPContext *ctx, MInt32 kind) {
  MByte *t = Alloc(768);
  if (t) MipFillClamp(t, 768, 256);
  return Data(ctx, t, 768, kind);
}

MRESULT HueTable(MIPContext *ctx) {
  static constexpr MByte kSectors[28] = {16, 8, 0, 0, 8,  16, 0,  0, 0, 16, 8,  0, 0, 8,
                                         16, 0, 8, 0, 16, 0,  16, 0, 8, 0,  16, 8, 0, 0};
  MByte *t = Alloc(540);
  if (!t) return MERR_NO_MEMORY;
  std::memcpy(t, kSectors, 28);
  for (int j = 0; j < 256; ++j) {
    // Reciprocals scaled by 30720, in place of a division per pixel. Entry 0 is set to 0 because
    // there is no reciprocal; the largest entry, 30720 for j = 1, fits 16 bits. They follow the 28
    // leading bytes, making 28 + 512 = 540.
    const MUInt16 v = MUInt16(j == 0 ? 0 : 30720 / j);
    std::memcpy(t + 28 + 2 * j, &v, 2);
  }
  return Data(ctx, t, 540);
}

MRESULT OldPhoto(MIPContext *ctx) {
  // Formats outside the RGB class use fixed tables, joined here into one 2048-byte block: two of
  // 512 bytes, then four of 256.
  if (ctx->pix.lClass != MIP_CLASS_RGB) {
    MByte *t = Alloc(2048);
    if (!t) return MERR_NO_MEMORY;
    std::memcpy(t, mip_tab_04760, 512);
    std::memcpy(t + 512, mip_tab_02293, 512);
    std::memcpy(t + 1024, mip_tab_07612, 256);
    std::memcpy(t + 1280, mip_tabresultY, 256);
    std::memcpy(t + 1536, mip_tabresultU, 256);
    std::memcpy(t + 1792, mip_tabresultV, 256);
    return Data(ctx, t, 2048);
  }
  MByte *t = AllocZero(1536);
  if (!t) return MERR_NO_MEMORY;
  for (int k = 0; k < 256; ++k) {
    // Compresses the input range: 0 maps to about 30 and 255 to about 225. The other two planes
    // are derived from this value a, not from k.
    const MFloat q = MFloat(10200 + 255 * k) / 335.0f;
    const MInt32 a = MInt32(double(q) + 0.5);
    t[256 + k] = MByte(a);
    // Adds a parabola that peaks at a = 127, where it lifts the value by the full 20, and fades
    // towards both ends.
    t[k] =
        MByte(MipClamp255(QvDoubleToInt32(a + (1.0 - (a - 127.0) * (a - 127.0) / 16129.0) * 20)));
    t[512 + k] =
        MByte(MipClamp255(QvDoubleToInt32(a - 30 * (1.075 - 1.0 / ((255 - a) * 0.0625 + 1)))));
  }
  return Data(ctx, t, 1536);
}

MRESULT FireLight(MIPContext *ctx) {
  MByte *t = Alloc(1536);
  if (!t) return MERR_NO_MEMORY;
  for (int i = 0; i < 256; ++i) {
    // Intensity is tripled and spread over three ramps that fill one after another. Level 85 gives
    // 255, 0, 0; level 170 gives 255, 255, 0; level 255 gives 255, 255, 255.
    const int o = 3 * i;
    t[i] = MByte(o < 255 ? o : 255);
    t[256 + i] = MByte(o <= 255 ? 0 : (o <= 510 ? o + 1 - 256 : 255));
    t[512 + i] = MByte(o <= 510 ? 0 : o + 2 - 512);
    // Rounded luma weights for three channels. They add up to 76 + 150 + 29 = 255, so the sum for
    // a white pixel is exactly 255.
    t[768 + i] = MByte((76 * i + 127) / 255);
    t[1024 + i] = MByte((150 * i + 127) / 255);
    t[1280 + i] = MByte((29 * i + 127) / 255);
  }
  return Data(ctx, t, 1536);
}

// Squared distance term of coordinate m in 1/1024 of the half extent squared, at most 16 bits.
MUInt32 WarpTerm(MInt32 extent, MInt32 m) {
  if (extent <= 1) return 0;  // a single row or column is the centre
  // Works in doubled coordinates so that the centre of an even extent, which lies between two
  // pixels, needs no fraction. The first and last positions give 1024.
  const double d = double(extent - 1 - 2 * MInt64(m)), e = double(extent - 1);
  const double v = d * d / (e * e) * 1024;
  // The caller runs m up to the longer side, so on the shorter axis the term can be far outside
  // the image. The cap keeps it from spilling into the other half of the packed word.
  return v >= 65535 ? 65535u : MUInt32(v);
}

MRESULT Warp(MIPContext *ctx) {
  MInt32 *p = ctx->param;
  const MInt32 w = ctx->dstWidth, h = ctx->dstHeight, n = w > h ? w : h;
  p[1] = MipClampI(p[1], 0, 100);
  const double k = p[0] != 0 ? p[1] * 0.0075 : p[1] * 0.003;
  // Holds 1024 radius factors followed by one packed entry per position along the longer side,
  // hence 4096 + 4 * n bytes.
  MInt32 *t = reinterpret_cast<MInt32 *>(Alloc(4096 + 4 * MInt64(n)));
  if (!t) return MERR_NO_MEMORY;
  for (int i = 1; i < 1024; ++i) {
    // The factor depends on the squared distance and uses 16384 for 1.0. Mode 0 stores the
    // reciprocal, at least 1.0, and other modes store the power itself, at most 1.0. Strength 0
    // makes the exponent 0 and each factor 1.0.
    const double f = std::pow(i / 1024.0, k);
    t[i] = p[0] == 0 ? QvDoubleToInt32(16384.0 / f) : QvDoubleToInt32(f * 16384.0);
  }
  // Index 0 is left out of the loop because a power of zero would put zero in the divisor; the
  // centre takes its neighbour's factor.
  t[0] = t[1];
  // The same index serves as row and column: the high half is the term for row m, the low half the
  // term for column m. MipWarpSource unpacks them in that order.
  for (MInt32 m = 0; m < n; ++m) t[1024 + m] = MInt32((WarpTerm(h, m) << 16) | WarpTerm(w, m));
  return Data(ctx, reinterpret_cast<MByte *>(t), 4096 + 4 * MInt64(n));
}

MRESULT AutoExposure(MIPContext *ctx) {
  MFloat b = MFloat(ctx->param[0]) / 256.0f;
  if (b < 0) b = 0;
  MInt32 lin[256], enc[256], p[256];
  for (int i = 0; i < 256; ++i) {
    lin[i] = MipByteOf(MipSrgbLinear(i * 0.00392156862745098));
    enc[i] = MipByteOf(MipSrgbEncode(i * 0.00392156862745098));
  }
  if (b < 1) {
    const MFloat d = (1 - b) * 16 / 9, q1 = b - d / 2, q0 = (1 - d) - q1;
    p[0] = 0;
    p[1] = MipClampI(QvDoubleToInt32(double(b) + 0.5) * 255, 0, 255);
    for (int i = 2; i < 64; ++i)
      p[i] = MipClampI(QvDoubleToInt32(i * double(b) + 0.5) * 255 / i, 0, 255);
    for (int i = 64; i < 256; ++i) {
      const double t = i / 255.0;
      const MInt64 v = MInt64(QvDoubleToInt32(((d * t + q1) * t + q0) * 255 + 0.5)) * 255 / i;
      p[i] = MipClamp255(v);
    }
  } else {
    if (b > 2) b = 2;
    const double s = b * 255.0 + 0.5;
    // Coefficients of a quadratic that sum to 1, so full input stays full. At b = 1 they are u = 1
    // and v0 = e2 = 0, which is the identity.
    const double u = (17 * double(b) - 8) / 9, v0 = (1 - double(b)) / 9, e2 = (1 - u) - v0;
    const MInt32 lowEnd = QvDoubleToInt32(s * 0.25);
    for (int i = 0; i < 256; ++i) {
      if (i < lowEnd) {
        p[i] = i;
        continue;
      }
      const double hh = i / s, v = (e2 * hh + u) * hh + v0;
      p[i] = v > 1 ? 255 : MipClamp255(QvDoubleToInt32(v * 255 + 0.5));
    }
    const MInt32 lim =
        QvDoubleToInt32(511 / double(b)) < 256 ? QvDoubleToInt32(511 / double(b)) : 256;
    // Rescaling in place works because b is at least 1 here: the source index is never below j, so
    // the entry read has not been overwritten yet. Running the loop downwards would break this.
    for (int j = 0; j < lim; ++j) {
      const MInt32 src = QvDoubleToInt32(j * double(b) + 0.5);
      p[j] = p[src < 255 ? src : 255];
    }
    for (int j = lim; j < 256; ++j) p[j] = 255;
  }
  MByte *t = Alloc(256);
  if (!t) return MERR_NO_MEMORY;
  // Chains the three maps: decode to linear, apply the exposure curve, encode again.
  for (int i = 0; i < 256; ++i) t[i] = MByte(enc[p[lin[i]]]);
  return Data(ctx, t, 256);
}

MRESULT Straighten(MIPContext *ctx) {
  MInt32 *p = ctx->param;
  p[0] = MipClampI(p[0], -360, 360);
  const MInt32 w = ctx->srcWidth, h = ctx->srcHeight, n = w > h ? w : h;
  const double a = p[0] * 3.1415926 / 180.0;
  // Divisor that shrinks the source steps as the angle grows: 1 at no rotation, about 1.414 for a
  // square at 45 degrees. The side ratio is at least 1, so q cannot fall below about 1 and the
  // divisions are well defined.
  const double q =
      std::fabs(std::cos(a)) + double(n) / double(w > h ? h : w) * std::fabs(std::sin(a));
  MInt32 *t = reinterpret_cast<MInt32 *>(Alloc(8 * MInt64(n)));
  if (!t) return MERR_NO_MEMORY;
  const double sa = std::sin(a), ca = std::cos(a);
  // Two tables of n entries in 1/65536 units, sine first and cosine after. Index i + n / 2 holds
  // the step for offset i from the centre; n = 5 covers -2..2.
  for (MInt32 i = -(n / 2); i < n - n / 2; ++i) {
    t[i + n / 2] = QvDoubleToInt32(i * sa * 65536 / q);
    t[n + i + n / 2] = QvDoubleToInt32(i * ca * 65536 / q);
  }
  return Data(ctx, reinterpret_cast<MByte *>(t), 8 * MInt64(n));
}

MRESULT WhiteBalance(MIPContext *ctx) {
  static constexpr MInt32 kPreset[9][2] = {{5000, 10}, {0, 0},     {5500, 10},
                                           {6500, 10}, {7500, 10}, {2850, 0},
                                           {3800, 21}, {5500, 0},  {0, 0}};
  // Only the low byte selects the mode, so 0x108 acts as 8. Modes 1 and 8 have zeros in the preset
  // table because they read temperature and tint from the parameters.
  const MInt32 mode = ctx->param[0] & 0xFF;
  if (mode > 8) return MERR_UNSUPPORTED;
  MInt32 temp = kPreset[mode][0], tint = kPreset[mode][1];
  if (mode == 1 || mode == 8) temp = ctx->param[1], tint = ctx->param[2];
  SetWBTemperatureTint(&temp, &tint, ctx->wb);
  MByte *t = Alloc(512);
  if (!t) return MERR_NO_MEMORY;
  // Kernels get decode and encode curves in one block: sRGB to linear at 0, linear to sRGB at 256.
  for (int i = 0; i < 256; ++i) {
    t[i] = MByte(MipByteOf(MipSrgbLinear(i * 0.00392156862745098)));
    t[256 + i] =
        MByte(MipClamp255(QvDoubleToInt32(MipSrgbEncode(i * 0.00392156862745098) * 255 + 0.5)));
  }
  return Data(ctx, t, 512);
}

MRESULT Glow(MIPContext *ctx) {
  const MInt32 w = ctx->dstWidth, h = ctx->dstHeight, n = w > h ? w : h;
  const double x = (double(h) * h + double(w) * w) * 0.5;
  MUInt32 *t = reinterpret_cast<MUInt32 *>(Alloc(4 * MInt64(n)));
  if (!t) return MERR_NO_MEMORY;
  for (MInt32 i = 0; i < n; ++i) {
    const double dc = double(i - w / 2), dr = double(i - h / 2);
    // Column falloff goes into the low half and row falloff into the high half, relative to half
    // the squared diagonal. At the centre both are about 0.5 * 1.6 * 256 = 204. The column value
    // is made non-negative; the row value may be negative and keeps its sign bits in the high
    // half.
    const MInt32 lo = QvDoubleToInt32(std::fabs(0.5 - dc * dc / x) * 1.6 * 256);
    const MInt32 hi = QvDoubleToInt32((0.5 - dr * dr / x) * 1.6 * 256);
    t[i] = (MUInt32(hi) << 16) | (MUInt32(lo) & 0xFFFFu);
  }
  return Data(ctx, reinterpret_cast<MByte *>(t), 4 * MInt64(n));
}

MRESULT DynamicLighting(MIPContext *ctx) {
  MIPDLightParam blk;
  std::memcpy(&blk, ctx->param, sizeof blk);
  MInt64 g[256];
  for (int i = 6; i < 256; ++i) g[i] = MInt64(blk.curve[i]) * 65536 / i;
  // Gains are curve[i] / i in 1/65536 units. Levels 0 to 4 share the gain of level 5, which avoids
  // dividing by zero and the coarse ratios of tiny divisors.
  g[5] = MInt64(blk.curve[5]) * 65536 / 5;
  for (int i = 0; i < 5; ++i) g[i] = g[5];
  MByte *t = Alloc(65536);
  if (!t) return MERR_NO_MEMORY;
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      // The row picks the gain and the column is the value it is applied to; 32768 rounds. If
      // curve[100] is 150, the gain is 1.5 and entry [100][40] is 60.
      const MInt64 v = (32768 + j * g[i]) >> 16;
      t[256 * i + j] = MByte(v < 255 ? v : 255);
    }
  return Data(ctx, t, 65536);
}

MRESULT GPen(MIPContext *ctx) {
  // One group more than width / 3 + height / 3: the last anti-diagonal group of an image whose
  // height is not a multiple of 3 has that index.
  const MInt64 m = ctx->dstWidth / 3 + ctx->dstHeight / 3 + 1;
  MByte *buf = AllocZero(3 * m);
  if (!buf) return MERR_NO_MEMORY;
  // Draws from the process-wide lrand48 state, which is not seeded here, so the pattern depends on
  // earlier draws. The first m bytes hold 0..2, the next m hold 10..29, and the last m start at
  // zero.
  for (MInt64 i = 0; i < m; ++i) buf[i] = MByte(lrand48() % 3);
  for (MInt64 i = 0; i < m; ++i) buf[m + i] = MByte(lrand48() % 20 + 10);
  MByte *t = Alloc(256);
  if (!t) {
    // Both allocations must succeed before the context is touched, so a failure here just drops
    // buf and leaves the old work buffer in place.
    MMemFree(nullptr, buf);
    return MERR_NO_MEMORY;
  }
  // Linear ramp between two flat ends: 36 gives 0, 128 gives 128 and 219 already reaches 255.
  for (int i = 0; i < 256; ++i) t[i] = MByte(i <= 35 ? 0 : (i >= 220 ? 255 : 255 * (i - 36) / 183));
  MMemFree(nullptr, ctx->workBuf);
  ctx->workBuf = buf;
  ctx->workBufSize = MInt32(3 * m);
  ctx->gpenCount = MInt32(m);
  return Data(ctx, t, 256);
}

bool IsRgb888(const MIPContext *ctx) {
  return ctx->pix.dwColorID == QVCOLOR_RGB888 || ctx->pix.dwColorID == QVCOLOR_BGR888;
}

MRESULT Sharpen(MIPContext *ctx) {
  // Formats that reach the generic kernel read one strength per row; the fast paths read a
  // clamp table.
  if (ctx->pix.lClass == MIP_CLASS_RGB && !IsRgb888(ctx)) {
    const MInt64 w = ctx->dstWidth, h = ctx->dstHeight, a = ctx->param[0];
    MInt64 r = (h * h + w * w) / 4;
    // A 1 x 1 image gives (1 + 1) / 4 = 0, which would be a zero divisor in the loop below.
    if (r == 0) r = 1;
    MInt32 *t = reinterpret_cast<MInt32 *>(Alloc(4 * h));
    if (!t) return MERR_NO_MEMORY;
    for (MInt64 i = 0; i < h; ++i) {
      const MInt64 d = (i - w / 2) * (i - w / 2) + h * h / 4;
      t[i] = MInt32(((a + a * d / r) * 384) >> 8);
    }
    return Data(ctx, reinterpret_cast<MByte *>(t), 4 * h);
  }
  MByte *t = Alloc(2304);
  // A wider range than the usual clamp table: index v + 1024 covers v from -1024 to 1279.
  if (t) MipFillClamp(t, 2304, 1024);
  return Data(ctx, t, 2304);
}

MRESULT HighlightShadow(MIPContext *ctx) {
  MByte *t = Alloc(1024);
  if (!t) return MERR_NO_MEMORY;
  const MRESULT r = aceHighlightsShadowsTable(ctx->param, t);
  if (r != MERR_NONE) {
    // Data has not taken the table yet, so the error path has to free it here.
    MMemFree(nullptr, t);
    return r;
  }
  MipFillClamp(t + 256, 768, 256);
  return Data(ctx, t, 1024);
}

MRESULT AutoFix(MIPContext *ctx) {
  const MInt32 *w = ctx->param;
  // Layout: three gain tables at 0, three tone tables at 768, two curves of 256 words at 2560 and
  // 3584, and a clamp table at 4608. Parts whose controls are off stay zero, except the tone
  // tables, which start as the identity.
  MByte *t = AllocZero(5376);
  if (!t) return MERR_NO_MEMORY;
  MipFillClamp(t + 4608, 768, 256);
  if (w[22] || w[0] || w[1] || w[2]) {
    const MInt32 src[3] = {w[2], w[1], w[0]};
    for (int k = 0; k < 3; ++k) {
      // Percent to a gain in 1/1024: 50 gives 1536, which is 1.5. The source words are taken in
      // reverse order, so table 0 belongs to w[2].
      const MInt64 gain = QvDoubleToInt32((MFloat(src[k]) / 100.0f + 1.0f) * 1024.0f);
      for (int i = 0; i < 256; ++i) t[256 * k + i] = MByte(MipClamp255((i * gain) >> 10));
    }
  }
  MByte *tone = t + 768;
  for (int i = 0; i < 256; ++i) tone[i] = MByte(i);
  if (w[24] || w[4]) {
    // The exponent is 100 / (w[4] + 100): 0 gives 1 and 100 gives 0.5. Dividing by k keeps 255 at
    // 255 for any exponent.
    const MFloat e = MFloat(300.0 / (3.0 * w[4] + 300.0));
    const double k = std::pow(255.0, double(e)) / 255.0;
    for (int i = 0; i < 256; ++i) {
      const MInt32 v = QvDoubleToInt32(std::pow(double(i), double(e)) / k);
      tone[i] = MByte(w[4] >= 1 ? MipClamp255(v) : v);
    }
  }
  std::memcpy(tone + 256, tone, 256);
  std::memcpy(tone + 512, tone, 256);
  // Equal end points would divide by zero, so that case leaves the tones alone. Otherwise w[6] is
  // mapped to 0 and w[5] to 255, on top of the tone curve already in the table.
  if ((w[25] || w[5] || w[6]) && w[5] != w[6]) {
    const double white = w[5], black = w[6];
    const MInt64 b0 = QvDoubleToInt32(black * 255 / (black - white) * 1024);
    const MInt64 s = QvDoubleToInt32(255 / (white - black) * 1024);
    for (int i = 0; i < 768; ++i) tone[i] = MByte(MipClamp255((b0 + s * tone[i]) >> 10));
  }
  if (w[27]) {
    static constexpr int kWords[3][2] = {{14, 13}, {12, 11}, {10, 9}};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 256; ++i) {
        MByte &e = tone[256 * k + i];
        // Each channel gets its own offset and gain in 1/1024, applied to the tone built so far;
        // this is why the three copies had to be made first.
        e = MByte(MipClamp255((MInt64(w[kWords[k][0]]) + MInt64(w[kWords[k][1]]) * e) >> 10));
      }
  }
  MInt32 curve[256];
  if (w[19] != 0) {
    std::memset(curve, 0, sizeof curve);
    const MInt64 k = QvDoubleToInt32(w[19] / 20.0 * 256 + 0.5);
    const MInt32 v = w[18] & 0xFF, top = w[16];
    // Runs upwards because entries above top are scaled from curve[top], which must already be
    // computed. Entries below v stay zero.
    for (MInt32 i = v; i < 256; ++i) {
      if (i <= top) {
        curve[i] = MInt32((k * ExpTable1[i - v]) >> 18);
      } else {
        const MInt32 d = ExpTable[i - top];
        curve[i] = d == 0 ? 0 : MInt32((MInt64(curve[top]) * 1024 / d) >> 2);
      }
    }
    std::memcpy(t + 2560, curve, sizeof curve);
  }
  if (w[20] != 0) {
    std::memset(curve, 0, sizeof curve);
    const MInt64 k = QvDoubleToInt32(-w[20] / 20.0 * 256 + 0.5);
    const MInt32 o = w[15] & 0xFF, bottom = w[17];
    // The mirror case runs downwards, so curve[bottom] is ready before the lower entries that
    // decay from it.
    for (MInt32 i = 255; i >= bottom; --i)
      curve[i] = MInt32((k * ExpTable1[std::abs(o - i)]) >> 18);
    for (MInt32 i = bottom - 1; i >= 0; --i) {
      const MInt32 d = ExpTable[bottom - i];
      curve[i] = d == 0 ? 0 : MInt32((MInt64(curve[bottom]) * 1024 / d) >> 2);
    }
    if (o >= 1) curve[o] = curve[o - 1];
    std::memcpy(t + 3584, curve, sizeof curve);
  }
  return Data(ctx, t, 5376);
}

MRESULT Dither(MIPContext *ctx) {
  static constexpr MByte kMatrix[16] = {1, 15, 2, 12, 9, 5, 10, 6, 3, 13, 0, 14, 11, 7, 8, 4};
  MByte *t = Alloc(528);
  if (!t) return MERR_NO_MEMORY;
  std::memcpy(t, kMatrix, 16);
  // Splits each level into a multiple of 16 at offset 16 and a remainder at offset 272, the latter
  // in the same 0..15 range as the matrix. Level 20 gives 32 and 8, level 100 gives 144 and 4,
  // level 200 gives 208 and 4.
  for (int v = 0; v < 256; ++v) {
    int q;
    if (v <= 48)
      q = (2 * v) & ~15;
    else if (v <= 63)
      q = 96;
    else if (v <= 79)
      q = 112;
    else if (v <= 143)
      q = (v & ~15) + 48;
    else if (v <= 159)
      q = 176;
    else if (v <= 191)
      q = 192;
    else if (v <= 223)
      q = 208;
    else
      q = 224;
    int r;
    if (v == 0 || v == 48)
      r = 0;
    else if (v <= 47)
      r = (v % 8) * 2;
    else if (v <= 128)
      r = v % 16;
    else if (v == 129)
      r = 1;
    else
      r = ((v % 32) + 1) >> 1;
    t[16 + v] = MByte(q);
    t[272 + v] = MByte(r);
  }
  return Data(ctx, t, 528);
}

MRESULT Sketch(MIPContext *ctx) {
  const MInt32 thr = ctx->param[0], lim = ctx->param[1] != 0 ? 255 : thr + 128;
  const bool rgb = ctx->pix.lClass == MIP_CLASS_RGB;
  MByte *t = Alloc(256);
  if (!t) return MERR_NO_MEMORY;
  for (int i = 0; i < 256; ++i) {
    MInt32 e = i;
    if (!rgb) {
      // For formats outside the RGB class small edge values are raised, close to double near 0 and
      // fading to no change from 100 upwards.
      const double u = 0.707 + 0.00293 * (i < 100 ? i : 100);
      e = QvDoubleToInt32(i / (u * u));
    }
    // Values below the threshold count as no edge and come out as 255. Above lim the entry is 0;
    // in between it is inverted, so 100 gives 155.
    if (e < thr) e = 0;
    t[i] = MByte(e > lim ? 0 : (255 - e) & 0xFF);
  }
  return Data(ctx, t, 256);
}

MRESULT MoonNight(MIPContext *ctx) {
  MByte *t = Alloc(1024);
  if (!t) return MERR_NO_MEMORY;
  MipFillClamp(t, 768, 256);
  for (int j = 0; j < 256; ++j)
    t[768 + j] = MByte(QvDoubleToInt32(std::sin(j * 0.0981746875 - 1.570795) * 31 + 73));
  return Data(ctx, t, 1024);
}

MRESULT ContrastStretch(MIPContext *ctx) {
  MByte *t = Alloc(256);
  if (!t) return MERR_NO_MEMORY;
  // Stretches 10..200 to the full range: 10 gives 0, 105 gives 127 and 200 gives 255.
  for (int n = 0; n < 256; ++n) t[n] = MByte(n < 10 ? 0 : (n > 200 ? 255 : (255 * n - 2550) / 190));
  return Data(ctx, t, 256);
}

MRESULT Curve(MIPContext *ctx) {
  const bool mode1 = (ctx->param[0] & 0xFF) == 1;
  const MInt32 size = mode1 ? 3584 : 1536;
  MByte *t = Alloc(size);
  if (!t) return MERR_NO_MEMORY;
  MipFillClamp(t, 768, 256);
  for (int e = 0; e < 768; ++e)
    t[768 + e] = MByte(e == 0 ? 0 : MipClamp255((1434 * (e - 1) - 397263) >> 10));
  if (mode1)
    for (int m = 0; m < 512; ++m) {
      // Reciprocals in 1/65536 for mode 1; entry m serves divisor m + 1, so there is no division
      // by zero.
      const MInt32 v = 65536 / (m + 1);
      std::memcpy(t + 1536 + 4 * m, &v, 4);
    }
  return Data(ctx, t, size);
}

// param[0] is a divisor here and must be nonzero when the table is built.
MRESULT Modulo(MIPContext *ctx) {
  MByte *t = Alloc(64);
  if (!t) return MERR_NO_MEMORY;
  for (int i = 0; i < 64; ++i) t[i] = MByte(i % ctx->param[0]);
  return Data(ctx, t, 64);
}

MRESULT Milky(MIPContext *ctx) {
  MByte *t = Alloc(896);
  if (!t) return MERR_NO_MEMORY;
  MipFillClamp(t, 768, 256);
  for (int j = 128; j < 256; ++j) {
    // Stores the upper half only, with entry 0 standing for level 128. Level 144 gains 13 * 4 = 52
    // and becomes 196; the result is capped at 255.
    const MInt32 v = j + 13 * MInt32(std::sqrt(double(j - 128)));
    t[768 + j - 128] = MByte(v < 255 ? v : 255);
  }
  return Data(ctx, t, 896);
}

MRESULT Grid(MIPContext *ctx) {
  const MInt32 c = ctx->param[0];
  ctx->gridShift = c < 10 ? 16 : (c < 100 ? 20 : 24);
  MByte *t = Alloc(MInt64(c) + 769);
  if (!t) return MERR_NO_MEMORY;
  // Marks the positions across one cell: 2 on both borders, 0 right beside them and 1 inside, so c
  // = 8 gives 2 0 1 1 1 1 1 0 2. The clamp table follows at c + 1, hence the size c + 769.
  for (MInt32 k = 0; k <= c; ++k) t[k] = 1;
  t[1] = t[c - 1] = 0;
  t[0] = t[c] = 2;
  if (c == 2) t[1] = 0;
  MipFillClamp(t + c + 1, 768, 256);
  return Data(ctx, t, MInt64(c) + 769);
}

MRESULT Blur(MIPContext *ctx) {
  // The clamp table is followed by 12 zeroed bytes per source column, so the size depends on the
  // image width.
  const MInt64 size = 768 + 12 * MInt64(ctx->srcWidth);
  MByte *t = AllocZero(size);
  if (t) MipFillClamp(t, 768, 256);
  return Data(ctx, t, size);
}

MRESULT OilPaint(MIPContext *ctx) {
  // The window has 2 * radius + 1 rows. The buffer has room for one pointer per row, 128 spare
  // bytes and the rows at three bytes per pixel. It goes to workBuf and leaves any look-up table
  // alone.
  const MInt64 n = 2 * MInt64(ctx->param[0]) + 1;
  const MInt64 size = n * MInt64(sizeof(MByte *)) + 128 + n * ctx->srcWidth * 3;
  MByte *buf = AllocZero(size);
  if (!buf) return MERR_NO_MEMORY;
  MMemFree(nullptr, ctx->workBuf);
  ctx->workBuf = buf;
  ctx->workBufSize = MInt32(size);
  return MERR_NONE;
}

MRESULT Spotlight(MIPContext *ctx) {
  MInt64 r = ctx->param[0];
  if (r < 1) {
    ctx->spotR2 = 1;
    ctx->spotShift = 0;
    return MERR_NONE;
  }
  // Finds the smallest shift that brings the squared radius to 1024 or less: radius 100 gives
  // 10000 and shift 4, since 10000 >> 3 is 1250 and >> 4 is 625. The radius must not exceed 46340,
  // or its square no longer fits spotR2.
  const MInt64 r2 = r * r;
  MInt32 s = 0;
  while ((r2 >> s) > 1024) ++s;
  ctx->spotR2 = MInt32(r2);
  ctx->spotShift = s;
  return MERR_NONE;
}

}  // namespace

// Entry v + centre holds v limited to 0..255, so the table covers v from -centre to n - centre -
// 1. An index outside that range reads past the table.
void MipFillClamp(MByte *out, MInt32 n, MInt32 centre) {
  for (MInt32 k = 0; k < n; ++k) out[k] = MByte(MipClampI(k - centre, 0, 255));
}

// sRGB decoding for t in 0..1: a straight line near black, where the power curve is too steep, and
// a power of 2.4 above. MipSrgbEncode is its counterpart.
double MipSrgbLinear(double t) {
  return t <= 0.03928 ? t / 12.92 : std::pow((t + 0.055) / 1.055, 2.4);
}

double MipSrgbEncode(double t) {
  return t <= 0.00304 ? 12.92 * t : 1.055 * std::pow(t, 0.4166666666666667) - 0.055;
}

MInt32 MipByteOf(double x) {
  return MipClamp255(QvDoubleToInt32(x * 255 + 0.5));
}

// The context takes ownership of table and frees the previous one first, so never pass the current
// ctx->lut back in; in-place composition changes the fields directly instead.
void MipSetTable(MIPContext *ctx, MByte *table, MInt32 size, MInt32 kind) {
  MMemFree(nullptr, ctx->lut);
  ctx->lut = table;
  ctx->lutSize = size;
  ctx->lutKind = kind;
}

void MipFreeTable(MIPContext *ctx) {
  MipSetTable(ctx, nullptr, 0, 0);
}

// Maps a target pixel to its source using the table built by Warp. That table must have been made
// for the same size, as its tail is indexed by both x and y.
void MipWarpSource(const MInt32 *table, MInt32 w, MInt32 h, MInt32 x, MInt32 y, MInt32 *sx,
                   MInt32 *sy) {
  const MUInt32 r = (MUInt32(table[1024 + y]) >> 16) + (MUInt32(table[1024 + x]) & 0xFFFFu);
  // A squared distance of 1024 or more lies outside the ellipse that touches the image edges;
  // those pixels stay where they are, and the factor table ends there as well.
  if (r >= 1024) {
    *sx = x;
    *sy = y;
    return;
  }
  // Scales the offset from the centre by p, where 16384 is 1.0. With p = 16384 the x expression
  // reduces to (32768 * x + 8192) >> 15 = x, so a neutral factor moves nothing.
  const MInt64 p = table[r];
  *sx = MInt32(((2 * MInt64(x) + 1 - w) * p + MInt64(w) * 16384 - 8192) >> 15);
  *sy = MInt32(h - 1 - (((MInt64(h) - 2 * MInt64(y) - 1) * p + MInt64(h) * 16384 - 8192) >> 15));
}

// Picks the builder by effect ID. Several builders clamp ctx->param in place, and some fill work
// buffers or scalar fields instead of a table. The image sizes, pixel format and parameters must
// be set before the call.
MRESULT MipBuildTable(MIPContext *ctx) {
  switch (ctx->effectId) {
    case MIP_EFFECT_BRIGHT_CONTRAST:
      return BriContrast(ctx);
    case MIP_EFFECT_NEGATIVE:
      return One(ctx, [](MInt32 i, const MInt32 *) { return 255 - i; });
    case MIP_EFFECT_SOLARIZE:
      return One(
          ctx, [](MInt32 i, const MInt32 *) { return i <= 127 ? i : (i == 128 ? 127 : 255 - i); });
    case MIP_EFFECT_BRIGHTEN:
      return One(ctx, [](MInt32 i, const MInt32 *) { return (i + 255) >> 1; });
    case MIP_EFFECT_POSTERIZE:
      return Posterize(ctx);
    case MIP_EFFECT_COLOR_CHANNELS:
      return ColorChannels(ctx);
    case MIP_EFFECT_AUTO_LEVEL:
    case MIP_EFFECT_AUTO_LEVEL2:
      return AutoLevel(ctx);
    case MIP_EFFECT_AUTO_COLOR:
      return AutoColor(ctx);
    case MIP_EFFECT_WARM:
      return Warm(ctx);
    case MIP_EFFECT_COOL:
      return Cool(ctx);
    case MIP_EFFECT_AUTO_EXPOSURE:
      return AutoExposure(ctx);
    case MIP_EFFECT_HUE_SATURATION:
    case MIP_EFFECT_HUE_PRESET_VIVID:
    case MIP_EFFECT_HUE_PRESET_MUTED:
    case MIP_EFFECT_NEON:
      return HueTable(ctx);
    case MIP_EFFECT_OLD_PHOTO:
      return OldPhoto(ctx);
    case MIP_EFFECT_FIRE_LIGHT:
      return FireLight(ctx);
    case MIP_EFFECT_WARP:
      return Warp(ctx);
    case MIP_EFFECT_STRAIGHTEN:
      return Straighten(ctx);
    case MIP_EFFECT_WHITE_BALANCE:
      return WhiteBalance(ctx);
    case MIP_EFFECT_GLOW:
      return Glow(ctx);
    case MIP_EFFECT_DYNAMIC_LIGHTING:
      return DynamicLighting(ctx);
    case MIP_EFFECT_GPEN:
      return GPen(ctx);
    case MIP_EFFECT_SHARPEN:
      return Sharpen(ctx);
    case MIP_EFFECT_HIGHLIGHT_SHADOW:
      return HighlightShadow(ctx);
    case MIP_EFFECT_AUTO_FIX:
      return AutoFix(ctx);
    case MIP_EFFECT_DITHER:
      return Dither(ctx);
    case MIP_EFFECT_SKETCH:
      return Sketch(ctx);
    case MIP_EFFECT_MOON_NIGHT:
      return MoonNight(ctx);
    case MIP_EFFECT_CONTRAST_STRETCH:
      return ContrastStretch(ctx);
    case MIP_EFFECT_CURVE:
      return Curve(ctx);
    case MIP_EFFECT_MODULO:
      return Modulo(ctx);
    case MIP_EFFECT_MILKY:
      return Milky(ctx);
    case MIP_EFFECT_GRID3D:
      return Grid(ctx);
    case MIP_EFFECT_BLUR:
      return Blur(ctx);
    case MIP_EFFECT_OIL_PAINT:
      return OilPaint(ctx);
    case MIP_EFFECT_SPOTLIGHT:
      return Spotlight(ctx);
    case MIP_EFFECT_NOISE:
      ctx->noiseState = kNoiseSeed;
      return ClampOnly(ctx, kLutData);
    case MIP_EFFECT_WATER_COLOR:
      // Same bytes as the other clamp tables, but stored under its own kind so that it can be told
      // apart later.
      return ClampOnly(ctx, kLutKindClampWater);
    case MIP_EFFECT_EMBOSS:
    case MIP_EFFECT_CARTOON:
    case MIP_EFFECT_MOONLIGHT:
    case MIP_EFFECT_CARTOON_COLOR:
    case MIP_EFFECT_TEXTURE:
    case MIP_EFFECT_TEXTURE2:
      return ClampOnly(ctx, kLutData);
    case MIP_EFFECT_MOSAIC:
      ctx->mosaicWhole = ctx->pix.lBitsPerPixel == 24 ? 1 : 0;
      return MERR_NONE;
    default:  // grey, despeckle, grey negative, mirror, focus, focal black and white
      return MERR_NONE;
  }
}
