// Post-processor set-up (pixel descriptions, steps, fit modes, block mode, conversion tables),
// the processing driver (automatic split, strips, plane positioning) and rectangle mapping.
#include "postprocess/postprocess.h"

#include <cstdint>
#include <cstring>

#include "imaging/bitmap/qvcolor_table.h"
#include "platform/qvhelper.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

static_assert(sizeof(MPPParam) == 68, "the parameter block is 17 words");
static_assert(sizeof(void *) != 4 || sizeof(MImageInfo) == 16, "image description: 4 words");
static_assert(sizeof(void *) != 4 || sizeof(MPPHandleRec) == 16, "handle: 4 words");

namespace {

// Colour matrices, 16.16 fixed point. YUV to RGB: luma gain, V to R, V to G, U to B, U to G,
// R offset, G offset, B offset. RGB to YUV: Y from R, G, B; U from R, G, B; V from R, G, B.
constexpr MInt32 MYUV2RGB601[8] = {0x12B3D, 0x19A58,  0xD106,   0x206BC,
                                   0x64BC,  0xDFDFA4, 0x882D77, 0x116119D};
constexpr MInt32 MYUV2RGB709[8] = {0x12B3D, 0x1CCC0,  0x88F6,   0x21EE6,
                                   0x36CF,  0xF913A9, 0x4D2EB2, 0x12226E9};
constexpr MInt32 MYCBCR2RGB601[8] = {0x10000, 0x166E9,  0xB6D2,   0x1C5A2,
                                     0x581A,  0xB374BC, 0x8775B8, 0xE2D0E5};
constexpr MInt32 MYCBCR2RGB709[8] = {0x10000, 0x19326,  0x77D5,   0x1DB09,
                                     0x2FF3,  0xC9930C, 0x53E426, 0xED844D};
constexpr MInt32 MRGB2YUV601[9] = {0x417B, 0x808E, 0x18F7, 0x25CC, 0x4A37,
                                   0x7000, 0x7000, 0x5DCC, 0x1237};
constexpr MInt32 MRGB2YUV709[9] = {0x2E91, 0x9C9F, 0xFD2,  0x19AD, 0x5653,
                                   0x7000, 0x7000, 0x65BC, 0xA45};
constexpr MInt32 MRGB2YCBCR601[9] = {0x4C8B, 0x9646, 0x1D2F, 0x2B32, 0x54CE,
                                     0x8000, 0x8000, 0x6B2F, 0x14D1};
constexpr MInt32 MRGB2YCBCR709[9] = {0x366D, 0xB717, 0x127C, 0x1D56, 0x62AA,
                                     0x8000, 0x8000, 0x7446, 0xBBD};

MUInt32 MatrixOf(MUInt32 colorId) {
  switch (colorId & QVCOLOR_MATRIX_MASK) {
    case QVCOLOR_MATRIX_YCBCR601:
      return kMatYcc601;
    case QVCOLOR_MATRIX_YUV709:
      return kMatYuv709;
    case QVCOLOR_MATRIX_YCBCR709:
      return kMatYcc709;
    default:
      return kMatYuv601;
  }
}

// The post-processor's own layout codes of the packed and planar YUV formats that have one.
struct PixelCode {
  MUInt32 colorId;
  MUInt32 pixelId;
};
constexpr PixelCode kPixelCodes[] = {
    {QVCOLOR_YUV444_PACKED(0), kPixPacked444First},
    {QVCOLOR_YUV444_PACKED(2), kPixPacked444First + 1},
    {QVCOLOR_YUV444_PACKED(4), kPixPacked444First + 2},
    {QVCOLOR_YUV444_PACKED(6), kPixPacked444First + 3},
    {QVCOLOR_YUYV, kPixYUYV},
    {QVCOLOR_YVYU, kPixPacked422First},
    {QVCOLOR_UYVY, kPixPacked422First + 2},
    {QVCOLOR_VYUY, kPixPacked422First + 3},
    {QVCOLOR_YUV422_PACKED(1), kPixPacked422Odd + 1},
    {QVCOLOR_YUV422_PACKED(3), kPixPacked422Odd},
    {QVCOLOR_YUV422_PACKED(5), kPixPacked422Odd + 2},
    {QVCOLOR_YUV422_PACKED(7), kPixPacked422Odd + 3},
    {QVCOLOR_YUV420P, kPixI420},
    {QVCOLOR_YUV440P, kPixI440},
    {QVCOLOR_YUV422P, kPixI422},
    {QVCOLOR_YUV444P, kPixI444},
    {QVCOLOR_YVU420P, kPixPlanarVU + 1},
    {QVCOLOR_YVU440P, kPixPlanarVU + 2},
    {QVCOLOR_YVU422P, kPixPlanarVU + 3},
    {QVCOLOR_YVU444P, kPixPlanarVU + 4},
};

// The layout code of a format of the colour table.
MUInt32 PixelIdOf(const QvColorFormat &f) {
  switch (f.kind) {
    case QVCOLOR_KIND_RGB:
    case QVCOLOR_KIND_PALETTE:
      return kPixRgb;
    case QVCOLOR_KIND_GREY:
      return kPixGrey;
    case QVCOLOR_KIND_YUV_SEMIPLANAR:
      return f.id;  // kPixNV21, kPixNV12, kPixNV16, kPixNV61
    default:
      break;
  }
  for (const PixelCode &c : kPixelCodes)
    if (c.colorId == f.id) return c.pixelId;
  if (f.kind == QVCOLOR_KIND_YUV_PLANAR) return f.vFirst ? kPixPlanarVU : kPixPlanarUV;
  return f.id;  // kPixPacked16
}

// A channel mask: width bits shifted to shift; shifts of 32 or more give 0.
MUInt32 ChannelMask(MUInt32 width, MUInt32 shift) {
  if (shift >= 32) return 0;
  const uint64_t m = ((uint64_t(1) << width) - 1) << shift;
  return MUInt32(m & 0xFFFFFFFFu);
}

// mul(a, k) = a x k / 256 formed on magnitudes with rounding, sign of a x k.
int64_t Mul(int64_t a, int64_t k) {
  const int64_t m = ((a < 0 ? -a : a) * (k < 0 ? -k : k) + 128) >> 8;
  return ((a < 0) != (k < 0)) ? -m : m;
}

MInt32 ClampAdjust(MInt32 v) {
  return v < -128 ? -128 : (v > 128 ? 128 : v);
}

// Saturating conversion of a non-negative double to u32 (the 32-bit ARM behaviour); values of
// 2^32 or more report overflow.
bool StepFromDouble(double v, MUInt32 *out) {
  if (!(v >= 0.0)) {
    *out = 0;
    return true;
  }
  if (v >= 4294967296.0) return false;
  *out = MUInt32(v);
  return true;
}

bool IsRgbSide(const MPPPixel &s) {
  return s.pixelId == kPixRgb;
}

// Builds the YUV-to-RGB table (kind 1).
MRESULT BuildYuvToRgb(MPPProcessor *p) {
  const MInt32 *w;
  switch (p->src.matrixId) {
    case kMatYcc601:
      w = MYCBCR2RGB601;
      break;
    case kMatYcc709:
      w = MYCBCR2RGB709;
      break;
    case kMatYuv709:
      w = MYUV2RGB709;
      break;
    default:
      w = MYUV2RGB601;
      break;
  }
  const bool grey = p->src.pixelId == kPixGrey;
  const int64_t b = p->param.lBrightness;
  const int64_t c = grey ? 0 : p->param.lContrast;
  const int64_t s = grey ? 0 : p->param.lSaturation;
  const int64_t c1 = c >= 0 ? c : (c >> 1);
  const int64_t s1 = s >= 0 ? s : (s >> 1);
  const int64_t Fc = 256 + 4 * c1, Fs = 256 + 4 * s1;

  // 16-bit destinations whose channels are all 5 or 6 bits wide use the narrow clamp tables;
  // every other destination uses the 8-bit clamp table and shifts when packing.
  bool t16 = p->dst.bpp == 16;
  for (int ch = 0; ch < 3 && t16; ++ch)
    if (p->dst.size[ch] != 5 && p->dst.size[ch] != 6) t16 = false;
  p->table16 = t16;
  auto zOf = [&](int ch) -> int64_t {
    if (!t16) return int64_t(512) * 65536;
    return p->dst.size[ch] == 5 ? int64_t(64) * 524288 : int64_t(288) * 262144;
  };

  const int64_t kY = Mul(w[0], Fc);
  const int64_t kVR = Mul(Mul(w[1], Fs), Fc);
  const int64_t kVG = Mul(Mul(-int64_t(w[2]), Fs), Fc);
  const int64_t kUG = Mul(Mul(-int64_t(w[4]), Fs), Fc);
  const int64_t kUB = Mul(Mul(w[3], Fs), Fc);
  const int64_t cR = b * w[0] - w[5] - ((int64_t(w[1]) * 4 * s1) >> 1);
  const int64_t cG = b * w[0] + w[6] + 0x8000 + (((int64_t(w[2]) + w[4]) * 4 * s1) >> 1);
  const int64_t cB = b * w[0] - w[7] - ((int64_t(w[3]) * 4 * s1) >> 1);
  const int64_t R0 = cR + Mul(0x800000 - cR, -4 * c1) + 0x8000 + zOf(0);
  const int64_t G0 = cG + Mul(0x800000 - cG, -4 * c1) + zOf(1);
  const int64_t B0 = cB + Mul(0x800000 - cB, -4 * c1) + 0x8000 + zOf(2);

  const MInt32 words = t16 ? kTab16Words : kTab24Words;
  MInt32 *t = static_cast<MInt32 *>(MMemAlloc(nullptr, MDWord(words * 4)));
  if (t == nullptr) return MERR_NO_MEMORY;
  MByte *clamp = reinterpret_cast<MByte *>(t);
  if (t16) {
    for (int k = 0; k < kClamp5End; ++k) clamp[k] = MByte(pp::Clamp(k - 64, 0, 31));
    for (int k = kClamp5End; k < kClamp6End; ++k) clamp[k] = MByte(pp::Clamp(k - 288, 0, 63));
  } else {
    for (int k = 0; k < kClamp8End; ++k) clamp[k] = MByte(pp::Clamp(k - 512, 0, 255));
  }
  MInt32 *TY = t + (t16 ? kTab16TY : kTab24TY);
  MInt32 *TU = t + (t16 ? kTab16TU : kTab24TU);
  MInt32 *TV = t + (t16 ? kTab16TV : kTab24TV);
  // Extremes of each part, unwrapped, to know whether the packed 12.4 halves and the 12.20 sums
  // stay exact and every clamp index stays inside its table. Without adjustments they always do;
  // strong contrast can leave the tables, and then the kernels clamp the index.
  int64_t y[2] = {INT64_MAX, INT64_MIN}, uHi[2] = {INT64_MAX, INT64_MIN},
          vHi[2] = {INT64_MAX, INT64_MIN}, uLo[2] = {INT64_MAX, INT64_MIN},
          vLo[2] = {INT64_MAX, INT64_MIN};
  auto upd = [](int64_t *mm, int64_t v) {
    if (v < mm[0]) mm[0] = v;
    if (v > mm[1]) mm[1] = v;
  };
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t ty = i * kY * 16;
    const int64_t ub = (B0 + i * kUB) >> 12, ug = (i * kUG * 16) >> 16;
    const int64_t vr = (R0 + i * kVR) >> 12, vg = ((G0 + i * kVG) * 16) >> 16;
    TY[i] = MInt32(MUInt32(uint64_t(ty)));
    TU[i] = MInt32((MUInt32(uint64_t(ub)) << 16) | (MUInt32(uint64_t(ug)) & 0xFFFFu));
    TV[i] = MInt32((MUInt32(uint64_t(vr)) << 16) | (MUInt32(uint64_t(vg)) & 0xFFFFu));
    upd(y, ty);
    upd(uHi, ub);
    upd(vHi, vr);
    upd(uLo, ug);
    upd(vLo, vg);
  }
  const int64_t gLo[2] = {uLo[0] + vLo[0], uLo[1] + vLo[1]};
  auto fits = [&](const int64_t *part, int ch) {
    if (part[0] < -32768 || part[1] > 32767) return false;
    if (y[1] > INT32_MAX) return false;
    const int64_t sLo = part[0] * 65536 + y[0], sHi = part[1] * 65536 + y[1];
    if (sLo < INT32_MIN || sHi > INT32_MAX) return false;
    int64_t lo = sLo >> 20, hi = sHi >> 20;
    const MInt32 size = p->dst.size[ch];
    if (p->param.dwDither != 0 && size < 8) hi += (1 << (8 - size)) - 1;
    if (t16) {
      lo >>= 8 - size;
      hi >>= 8 - size;
      return size == 5 ? (lo >= 0 && hi < kClamp5End) : (lo >= kClamp5End && hi < kClamp6End);
    }
    return lo >= 0 && hi < kClamp8End;
  };
  p->tableClamp = !(fits(vHi, 0) && fits(gLo, 1) && fits(uHi, 2));
  p->table = t;
  return MERR_NONE;
}

// Builds the RGB-to-YUV table (kind 3): eight arrays of 256 words.
MRESULT BuildRgbToYuv(MPPProcessor *p) {
  const MInt32 *w;
  switch (p->dst.matrixId) {
    case kMatYcc601:
      w = MRGB2YCBCR601;
      break;
    case kMatYcc709:
      w = MRGB2YCBCR709;
      break;
    case kMatYuv709:
      w = MRGB2YUV709;
      break;
    default:
      w = MRGB2YUV601;
      break;
  }
  MInt32 *t = static_cast<MInt32 *>(MMemAlloc(nullptr, 8 * 256 * 4));
  if (t == nullptr) return MERR_NO_MEMORY;
  const MInt32 lumaOffset = (p->dst.matrixId & 1u) ? 16 * 65536 : 0;
  for (MInt32 i = 0; i < 256; ++i) {
    t[0 * 256 + i] = i * w[0] + lumaOffset;
    t[1 * 256 + i] = i * w[1];
    t[2 * 256 + i] = i * w[2];
    t[3 * 256 + i] = -i * w[3];
    t[4 * 256 + i] = -i * w[4];
    t[5 * 256 + i] = 128 * 65536 + i * w[6];
    t[6 * 256 + i] = -i * w[7];
    t[7 * 256 + i] = -i * w[8];
  }
  p->table = t;
  return MERR_NONE;
}

bool IsPacked(const MPPPixel &s) {
  return s.kind == kLayoutPacked;
}

// Rounds a fit extent or offset to the block mode's alignment.
int64_t AlignDown(int64_t v, MInt32 mode) {
  if (mode == 2) return v & ~int64_t(1);
  if (mode == 3) return v & ~int64_t(3);
  return v;
}
int64_t AlignUp(int64_t v, MInt32 mode) {
  if (mode == 2) return (v + 1) & ~int64_t(1);
  if (mode == 3) return (v + 3) & ~int64_t(3);
  return v;
}

using HandleRec = MPPHandleRec;

}  // namespace

MRESULT MMapPixel(MPPPixel *out, const MImageInfo *info) {
  if (out == nullptr || info == nullptr) return MERR_INVALID_PARAM;
  const MUInt32 id = info->colorId;
  // Bits 12-13 of a YUV, grey or special ID select the side's colour matrix.
  const bool special = (id >> 28) == 7;
  QvColorFormat f;
  if (!QvColorFormatOf(special ? id & ~QVCOLOR_MATRIX_MASK : id, &f) ||
      !(f.uses & QVCOLOR_USE_POSTPROCESS))
    return MERR_UNSUPPORTED;
  MPPPixel s{};
  s.pixelId = PixelIdOf(f);
  s.width = MUInt32(info->width);
  s.height = MUInt32(info->height);
  s.palette = info->palette;
  const MInt32 bytes0 = MInt32((f.bitsPerPixel + 7) / 8);
  s.planes = f.planes;
  s.bytes[0] = bytes0;
  s.hdiv[0] = s.vdiv[0] = 1;
  s.hdiv[1] = s.hdiv[2] = f.hDiv;
  s.vdiv[1] = s.vdiv[2] = f.vDiv;
  if (s.pixelId == kPixRgb) {
    s.isPalette = f.kind == QVCOLOR_KIND_PALETTE;
    s.bpp = f.bitsPerPixel;
    if (!s.isPalette) {
      s.mask[0] = ChannelMask(f.redBits, f.redShift);
      s.mask[1] = ChannelMask(f.greenBits, f.greenShift);
      s.mask[2] = ChannelMask(f.blueBits, f.blueShift);
    }
    s.bytes[1] = s.bytes[2] = bytes0;
    s.kind = kLayoutRgb;
  } else {
    s.matrixId = MatrixOf(id);
    s.bpp = MUInt32(bytes0) * 8;
    if (f.kind == QVCOLOR_KIND_YUV_PACKED) {
      // A chroma sample spans a pixel (4:4:4) or a pixel pair (4:2:2).
      s.bytes[1] = s.bytes[2] = bytes0 * f.hDiv;
      s.offs[0] = f.offY;
      s.offs[1] = f.offU;
      s.offs[2] = f.offV;
      s.kind = kLayoutPacked;
    } else {
      // The caller's plane pointers of a semi-planar side point at its first U and V bytes.
      s.bytes[1] = s.bytes[2] = f.interleave;
      s.kind = kLayoutPlanar;
    }
  }
  *out = s;
  return MERR_NONE;
}

MRESULT MCalMask(MPPProcessor *p) {
  for (MPPPixel *s : {&p->dst, &p->src}) {
    if (s->pixelId != kPixRgb) continue;
    for (int ch = 0; ch < 3; ++ch) {
      s->size[ch] = MGetMaskSize(s->mask[ch]);
      s->pos[ch] = MGetMaskPos(s->mask[ch]);
    }
  }
  return MERR_NONE;
}

void MPPDestroyIn(MPPProcessor *p) {
  if (p == nullptr) return;
  MMemFree(nullptr, p->table);
  MMemFree(nullptr, p);
}

MRESULT MPPCreateIn(const MImageInfo *dstInfo, const MImageInfo *srcInfo, const MPPParam *param,
                    MPPProcessor **out) {
  if (out == nullptr) return MERR_INVALID_PARAM;
  *out = nullptr;
  // 1. Sizes must be positive (they are used as unsigned numbers).
  if (dstInfo == nullptr || srcInfo == nullptr || param == nullptr) return MERR_INVALID_PARAM;
  if (dstInfo->width <= 0 || dstInfo->height <= 0 || srcInfo->width <= 0 || srcInfo->height <= 0)
    return MERR_INVALID_PARAM;
  // The destination area starts at its origin inside the destination planes. The source origin
  // may map before the image: sampling stays inside the source rectangle (checked below).
  if (param->ptDstOrigin.x < 0 || param->ptDstOrigin.y < 0) return MERR_INVALID_PARAM;

  // 2. The processor, zeroed, with the caller's words.
  MPPProcessor *p = static_cast<MPPProcessor *>(MMemAlloc(nullptr, sizeof(MPPProcessor)));
  if (p == nullptr) return MERR_NO_MEMORY;
  std::memset(p, 0, sizeof(*p));
  p->param = *param;
  struct Guard {
    MPPProcessor *p;
    ~Guard() { MPPDestroyIn(p); }
  } guard{p};

  // 3. Both sides.
  MRESULT r = MMapPixel(&p->dst, dstInfo);
  if (r != MERR_NONE) return r;
  r = MMapPixel(&p->src, srcInfo);
  if (r != MERR_NONE) return r;
  // A palette destination would be written with one byte per pixel into rows of 1- or 4-bit
  // pixels; a palette source needs its palette.
  if (p->dst.isPalette) return MERR_UNSUPPORTED;
  if (p->src.isPalette && p->src.palette == nullptr) return MERR_INVALID_PARAM;

  // 4. Flags.
  const MInt32 flags = param->dwFlags;
  p->swap = (flags & 1) != 0;
  p->mirrorLR = (flags & 2) != 0;
  p->mirrorTB = (flags & 4) != 0;
  int64_t dW = dstInfo->width, dH = dstInfo->height;
  int64_t sW = srcInfo->width, sH = srcInfo->height;

  // 5. Steps.
  MUInt32 stepX = 0, stepY = 0;
  if (!StepFromDouble(double(sW) / double(p->swap ? dH : dW) * 65536.0, &stepX) ||
      !StepFromDouble(double(sH) / double(p->swap ? dW : dH) * 65536.0, &stepY))
    return MERR_INVALID_PARAM;

  // 6. Adjustments.
  p->param.lBrightness = ClampAdjust(param->lBrightness);
  p->param.lContrast = ClampAdjust(param->lContrast);
  p->param.lSaturation = ClampAdjust(param->lSaturation);

  // 7. Resampling.
  p->resample = param->dwResampleMode == 2 && !(stepX == 0x10000 && stepY == 0x10000);
  if (p->src.pixelId == kPixRgb) p->chromaInterp1 = p->chromaInterp2 = p->resample;
  p->oneToOne = stepX == 0x10000 && stepY == 0x10000;

  // 8. Layout parameters and masks (MMapPixel filled them).
  MCalMask(p);

  // 9. Source rectangle (from the values before the fit adjustments).
  MInt32 sOx = param->ptSrcOrigin.x, sOy = param->ptSrcOrigin.y;
  MInt32 dOx = param->ptDstOrigin.x, dOy = param->ptDstOrigin.y;
  const MRECT &rs = param->rtSrc;
  if (rs.left != 0 || rs.top != 0 || rs.right != 0 || rs.bottom != 0) {
    p->rtSrc = rs;
  } else {
    if (int64_t(sOx) + sW > INT32_MAX || int64_t(sOy) + sH > INT32_MAX) return MERR_INVALID_PARAM;
    p->rtSrc = MRECT{sOx, sOy, MInt32(sOx + sW), MInt32(sOy + sH)};
  }
  // Sampling reads inside this rectangle: it must be non-empty and not before the planes.
  if (p->rtSrc.left < 0 || p->rtSrc.top < 0 || p->rtSrc.right <= p->rtSrc.left ||
      p->rtSrc.bottom <= p->rtSrc.top)
    return MERR_INVALID_PARAM;
  if (int64_t(dOx) + dW > INT32_MAX || int64_t(dOy) + dH > INT32_MAX) return MERR_INVALID_PARAM;

  // 10. Conversion kind.
  const bool sr = IsRgbSide(p->src), dr = IsRgbSide(p->dst);
  p->convKind = sr ? (dr ? kConvRgbRgb : kConvRgbYuv) : (dr ? kConvYuvRgb : kConvYuvYuv);
  for (MPPPixel *s : {&p->dst, &p->src})
    if (s->pixelId != kPixRgb && s->matrixId != kMatYcc601 && s->matrixId != kMatYcc709 &&
        s->matrixId != kMatYuv709)
      s->matrixId = kMatYuv601;

  // 11. Block mode.
  MInt32 mode = param->dwBlockMode;
  if (mode < 2 || mode > 4) mode = 1;
  const auto isGenericPlanar = [](MUInt32 id) { return id == kPixPlanarVU || id == kPixPlanarUV; };
  if (isGenericPlanar(p->dst.pixelId) || isGenericPlanar(p->src.pixelId) || p->src.isPalette) {
    mode = 1;
  } else {
    if (mode == 4 && !(p->resample && p->src.pixelId == kPixI420 && p->dst.pixelId == kPixI420 &&
                       (flags == 0 || flags == 3 || flags == 5)))
      mode = 3;
    if (mode == 3 && (p->resample || IsPacked(p->src) || IsPacked(p->dst)) && !p->oneToOne)
      mode = 2;
  }

  // 12. Fit modes, only when the steps differ.
  if (stepX != stepY && (param->dwFitMode & 3) != 0) {
    int64_t &eX = p->swap ? dH : dW;
    int64_t &eY = p->swap ? dW : dH;
    MInt32 &oX = p->swap ? dOy : dOx;
    MInt32 &oY = p->swap ? dOx : dOy;
    if (param->dwFitMode & 1) {
      if (stepY < stepX) {
        const int64_t n = AlignDown(eX * sH / sW, mode);
        const int64_t off = AlignUp((eY + 1 - n) >> 1, mode);
        oY = MInt32(oY + off);
        eY -= 2 * off;
        stepY = stepX;
      } else {
        const int64_t n = AlignDown(eY * sW / sH, mode);
        const int64_t off = AlignUp((eX + 1 - n) >> 1, mode);
        oX = MInt32(oX + off);
        eX -= 2 * off;
        stepX = stepY;
      }
    }
    if ((param->dwFitMode & 2) && stepX != stepY) {
      if (stepX < stepY) {
        const int64_t n = AlignDown(eY * sW / eX, mode);
        const int64_t off = AlignDown((sH + 1 - n) >> 1, mode);
        sOy = MInt32(sOy + off);
        sH -= 2 * off;
        stepY = stepX;
      } else {
        const int64_t n = AlignDown(eX * sH / eY, mode);
        const int64_t off = AlignDown((sW + 1 - n) >> 1, mode);
        sOx = MInt32(sOx + off);
        sW -= 2 * off;
        stepX = stepY;
      }
    }
    // An image too thin to fit leaves no area to draw into or sample from.
    if (dW <= 0 || dH <= 0 || sW <= 0 || sH <= 0) return MERR_INVALID_PARAM;
  }
  p->stepX = stepX;
  p->stepY = stepY;
  p->sW = MUInt32(sW);
  p->sH = MUInt32(sH);
  p->dW = MUInt32(dW);
  p->dH = MUInt32(dH);
  p->sOx = sOx;
  p->sOy = sOy;
  p->dOx = dOx;
  p->dOy = dOy;
  p->dither = param->dwDither != 0;

  // 13. Conversion table.
  if (p->convKind == kConvYuvRgb) {
    r = BuildYuvToRgb(p);
    if (r != MERR_NONE) return r;
  } else if (p->convKind == kConvRgbYuv) {
    r = BuildRgbToYuv(p);
    if (r != MERR_NONE) return r;
  }

  // 14. The 1:1 flag after the fit adjustments, and the block modes it rules out.
  if (stepX == 0x10000 && stepY == 0x10000) {
    p->oneToOne = true;
    if (mode == 4) mode = 3;
    if (p->convKind == kConvYuvYuv && mode == 3 &&
        (p->param.lBrightness != 0 || p->param.lContrast != 0 || p->param.lSaturation != 0 ||
         (p->src.matrixId & 3u) != (p->dst.matrixId & 3u)))
      mode = 2;
  }
  p->blockMode = mode;

  // 15, 16. The kernel's view of the destination.
  for (int k = 0; k < 3; ++k) {
    p->kxStep[k] = p->mirrorLR ? -p->dst.bytes[k] : p->dst.bytes[k];
    p->khdiv[k] = p->swap ? p->dst.vdiv[k] : p->dst.hdiv[k];
    p->kvdiv[k] = p->swap ? p->dst.hdiv[k] : p->dst.vdiv[k];
  }
  p->kdOx = p->swap ? dOy : dOx;
  p->kdOy = p->swap ? dOx : dOy;

  // 17. Edge thresholds (64-bit: positions of wide images exceed 32 bits).
  if (stepX == 0 || stepY == 0) return MERR_INVALID_PARAM;
  {
    const int64_t sx = stepX;
    int64_t num = sx / 2 + 0x8000 + (int64_t(p->rtSrc.left) - sOx) * 65536;
    p->firstCol = p->kdOx + num / sx;
    num = sx / 2 + 0x8000 + (int64_t(p->rtSrc.right) - 1 - sOx) * 65536;
    p->lastCol = p->kdOx + 1 + num / sx;
  }
  guard.p = nullptr;
  *out = p;
  return MERR_NONE;
}

MRESULT MPPCreate(const MImageInfo *dst, const MImageInfo *src, const MPPParam *param,
                  MPPHandle *handle) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  *handle = nullptr;
  if (param == nullptr) return MERR_INVALID_PARAM;
  HandleRec *h = static_cast<HandleRec *>(MMemAlloc(nullptr, sizeof(HandleRec)));
  if (h == nullptr) return MERR_NO_MEMORY;
  std::memset(h, 0, sizeof(*h));
  h->blockMode = param->dwBlockMode;
  MRESULT r = MERR_NONE;
  if (param->dwBlockMode == 256) {
    for (int k = 0; k < 3 && r == MERR_NONE; ++k) {
      MPPParam copy = *param;
      copy.dwBlockMode = k + 1;
      r = MPPCreateIn(dst, src, &copy, &h->slot[k]);
    }
  } else {
    r = MPPCreateIn(dst, src, param, &h->slot[0]);
  }
  if (r != MERR_NONE) {
    MPPDestroy(h);
    return r;
  }
  *handle = h;
  return MERR_NONE;
}

MVoid MPPDestroy(MPPHandle handle) {
  if (handle == nullptr) return;
  HandleRec *h = static_cast<HandleRec *>(handle);
  for (MPPProcessor *p : h->slot) MPPDestroyIn(p);
  MMemFree(nullptr, h);
}

MRESULT PostProcessGetVersionInfo(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text,
                                  MInt32 textLength) {
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 0;
  if (build != nullptr) *build = 8;
  if (text != nullptr && textLength > 8) {
    std::memset(text, 0, 9);
    std::memcpy(text, "04132010", 8);
  }
  return MERR_NONE;
}

const MPPProcessor *MPPTestProcessor(MPPHandle h, int slot) {
  if (h == nullptr || slot < 0 || slot > 2) return nullptr;
  return static_cast<HandleRec *>(h)->slot[slot];
}

void MPPTestForceGeneric(MPPHandle h, bool on) {
  if (h == nullptr) return;
  for (MPPProcessor *p : static_cast<HandleRec *>(h)->slot)
    if (p != nullptr) p->forceGeneric = on;
}

// ---------------------------------------------------------------------------------------------
// Driver.

namespace {

void ClampInto(const MRECT &r, MRECT *s) {
  s->left = pp::Clamp(s->left, r.left, r.right);
  s->right = pp::Clamp(s->right, r.left, r.right);
  s->top = pp::Clamp(s->top, r.top, r.bottom);
  s->bottom = pp::Clamp(s->bottom, r.top, r.bottom);
}

bool Empty(const MRECT &r) {
  return r.right <= r.left || r.bottom <= r.top;
}

MInt32 DivTrunc(MInt32 v, MInt32 a) {
  return v / a;
}

}  // namespace

void MPPTestSetRectObserver(MPPHandle h, MPPTestRectFn fn, void *user) {
  if (h == nullptr) return;
  for (int k = 0; k < 3; ++k) {
    MPPProcessor *p = static_cast<HandleRec *>(h)->slot[k];
    if (p == nullptr) continue;
    p->observer = fn;
    p->observerUser = user;
    p->slotIndex = k;
  }
}

MRESULT MProcessImage_C(MPPProcessor *p, const MRECT *strip) {
  if (p == nullptr || strip == nullptr) return MERR_INVALID_PARAM;
  const MRECT &S = *strip;
  if (p->observer != nullptr) p->observer(p->observerUser, p->slotIndex, strip);
  // 1. Destination planes at the strip's first pixel (in the destination's own layout).
  MByte *dst[3] = {nullptr, nullptr, nullptr};
  MInt32 dPitch[3];
  if (p->dstPlane[0] == nullptr) return MERR_NONE;
  const MInt32 row = p->mirrorTB ? S.bottom - 1 : S.top;
  const MInt32 col = p->mirrorLR ? S.right - 1 : S.left;
  for (int k = 0; k < 3; ++k) {
    dPitch[k] = p->mirrorTB ? -p->dstPitch[k] : p->dstPitch[k];
    if (p->dstPlane[k] == nullptr) continue;
    dst[k] = p->dstPlane[k] + intptr_t(row / p->dst.vdiv[k]) * p->dstPitch[k] +
             intptr_t(col / p->dst.hdiv[k]) * p->dst.bytes[k];
  }
  // 2. The strip in source orientation, in destination-origin coordinates.
  MRECT k = S;
  const MRECT area{p->dOx, p->dOy, MInt32(p->dOx + p->dW), MInt32(p->dOy + p->dH)};
  if (p->mirrorTB) FlipUpDownRect(&area, &k);
  if (p->mirrorLR) MFlipLeftRightRect(&area, &k);
  if (p->swap) MSwapRect(&k);
  // 3. The kernels.
  return ANY_ANY_Bilinear_No_Table(&k, dPitch, p->srcPitch, dst, p->srcPlane, p);
}

MRESULT MPProcessIn(MPPProcessor *p, MByte **dstPlanes, const MRECT *rect, const MInt32 *dstPitches,
                    MByte **srcPlanes, const MInt32 *srcPitches) {
  if (p == nullptr || dstPlanes == nullptr || dstPitches == nullptr || srcPlanes == nullptr ||
      srcPitches == nullptr)
    return MERR_INVALID_PARAM;
  // 1. Clip to the destination area.
  const MRECT area{p->dOx, p->dOy, MInt32(p->dOx + p->dW), MInt32(p->dOy + p->dH)};
  MRECT c = area;
  if (rect != nullptr) {
    c = *rect;
    if (c.left < area.left) c.left = area.left;
    if (c.top < area.top) c.top = area.top;
    if (c.right > area.right) c.right = area.right;
    if (c.bottom > area.bottom) c.bottom = area.bottom;
  }
  // 2. Planes and pitches of this call.
  auto store = [](const MPPPixel &s, MByte **planes, const MInt32 *pitches, MByte **outPl,
                  MInt32 *outPitch) {
    if (s.planes == 3) {
      const bool vu = s.pixelId >= kPixPlanarVU && s.pixelId <= kPixPlanarVU + 4;
      outPl[0] = planes[0];
      outPl[1] = vu ? planes[2] : planes[1];
      outPl[2] = vu ? planes[1] : planes[2];
      outPitch[0] = pitches[0];
      outPitch[1] = vu ? pitches[2] : pitches[1];
      outPitch[2] = vu ? pitches[1] : pitches[2];
    } else {
      for (int k = 0; k < 3; ++k) {
        outPl[k] = planes[0] != nullptr ? planes[0] + s.offs[k] : nullptr;
        outPitch[k] = pitches[0];
      }
    }
  };
  store(p->src, srcPlanes, srcPitches, p->srcPlane, p->srcPitch);
  store(p->dst, dstPlanes, dstPitches, p->dstPlane, p->dstPitch);
  if (p->dstPlane[0] == nullptr || p->srcPlane[0] == nullptr) return MERR_INVALID_PARAM;
  // A planar side needs all its planes (a grey source reads plane 0 only).
  if (p->dst.planes == 3 && p->dst.pixelId != kPixGrey &&
      (p->dstPlane[1] == nullptr || p->dstPlane[2] == nullptr))
    return MERR_INVALID_PARAM;
  if (p->src.planes == 3 && (p->srcPlane[1] == nullptr || p->srcPlane[2] == nullptr))
    return MERR_INVALID_PARAM;
  if (Empty(c)) return MERR_NONE;
  // 3. One piece, or strips of 32 (64) lines when the axes are swapped.
  if (!p->swap) {
    MProcessImage_C(p, &c);
    return MERR_NONE;
  }
  const MInt32 h = p->param.dwCPUMode == 4 ? 64 : 32;
  MInt32 k = 0;
  const MInt32 lines = c.bottom - c.top;
  for (; lines - k > h; k += h) {
    const MRECT s{c.left, c.top + k, c.right, c.top + k + h};
    MProcessImage_C(p, &s);
  }
  const MRECT last{c.left, c.top + k, c.right, c.bottom};
  MProcessImage_C(p, &last);
  return MERR_NONE;
}

MRESULT MPProcess(MPPHandle handle, MByte **dstPlanes, const MRECT *dstRect,
                  const MInt32 *dstPitches, MByte **srcPlanes, const MInt32 *srcPitches) {
  if (handle == nullptr || dstPlanes == nullptr || dstPitches == nullptr || srcPlanes == nullptr ||
      srcPitches == nullptr || dstPlanes[0] == nullptr || srcPlanes[0] == nullptr)
    return MERR_INVALID_PARAM;
  HandleRec *h = static_cast<HandleRec *>(handle);
  MPPProcessor *p1 = h->slot[0];
  if (p1 == nullptr) return MERR_BAD_STATE;
  if (h->blockMode != 256) {
    return MPProcessIn(p1, dstPlanes, dstRect, dstPitches, srcPlanes, srcPitches);
  }
  // 1. The rectangle.
  const MRECT R = dstRect != nullptr
                      ? *dstRect
                      : MRECT{p1->dOx, p1->dOy, MInt32(p1->dOx + p1->dW), MInt32(p1->dOy + p1->dH)};
  // 2. Alignment of the interior.
  const MPPProcessor *p4 = h->slot[2];
  const bool aligned =
      (dstPitches[0] & 3) == 0 && (srcPitches[0] & 3) == 0 && (uintptr_t(dstPlanes[0]) & 3) == 0 &&
      (uintptr_t(srcPlanes[0]) & 3) == 0 &&
      ((!p4->mirrorLR && !p4->mirrorTB) || ((p4->dW & 3) == 0 && (p4->dH & 3) == 0));
  const MInt32 a = aligned ? 4 : 2;
  // 3. Interior.
  MRECT I;
  I.left = DivTrunc(MInt32(int64_t(R.left) + a - 1), a) * a;
  I.top = DivTrunc(MInt32(int64_t(R.top) + a - 1), a) * a;
  I.right = DivTrunc(R.right, a) * a;
  I.bottom = DivTrunc(R.bottom, a) * a;
  if (I.right < I.left) I.left = I.right;
  if (I.bottom < I.top) I.top = I.bottom;
  MRESULT r = MERR_NONE;
  if (I.left < I.right && I.top < I.bottom) {
    r = MPProcessIn(h->slot[aligned ? 2 : 1], dstPlanes, &I, dstPitches, srcPlanes, srcPitches);
    if (r != MERR_NONE) return r;
  }
  // 4. The four border strips.
  const MRECT strips[4] = {{R.left, R.top, R.right, I.top},
                           {R.left, I.bottom, R.right, R.bottom},
                           {R.left, I.top, I.left, I.bottom},
                           {I.right, I.top, R.right, I.bottom}};
  const bool differs[4] = {I.top != R.top, I.bottom != R.bottom, I.left != R.left,
                           I.right != R.right};
  for (int k = 0; k < 4; ++k) {
    if (!differs[k]) continue;
    MRECT s = strips[k];
    ClampInto(R, &s);
    if (Empty(s)) continue;
    r = MPProcessIn(p1, dstPlanes, &s, dstPitches, srcPlanes, srcPitches);
    if (r != MERR_NONE) return r;
  }
  return MERR_NONE;
}

MRESULT MPProcessEx(MPPHandle handle, MByte **dstPlanesAtPoint, const MPOINT *point,
                    const MRECT *dstRect, const MInt32 *dstPitches, MByte **srcPlanes,
                    const MInt32 *srcPitches) {
  if (handle == nullptr || dstPlanesAtPoint == nullptr || point == nullptr || dstPitches == nullptr)
    return MERR_INVALID_PARAM;
  const MPPProcessor *p = static_cast<HandleRec *>(handle)->slot[0];
  if (p == nullptr) return MERR_BAD_STATE;
  MByte *planes[3] = {nullptr, nullptr, nullptr};
  const MUInt32 x = MUInt32(point->x), y = MUInt32(point->y);
  const int n = p->dst.planes == 3 ? 3 : 1;
  for (int k = 0; k < n; ++k) {
    if (dstPlanesAtPoint[k] == nullptr) continue;
    // Bytes per pixel of the plane itself: two for the interleaved chroma of two-plane layouts.
    planes[k] = dstPlanesAtPoint[k] - intptr_t(y / MUInt32(p->dst.vdiv[k])) * dstPitches[k] -
                intptr_t(p->dst.bytes[k]) * intptr_t(x / MUInt32(p->dst.hdiv[k]));
  }
  return MPProcess(handle, planes, dstRect, dstPitches, srcPlanes, srcPitches);
}

namespace {

bool AnyWord(const MRECT &r) {
  return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

void MirrorAndSwap(MRECT *r, const MRECT &area, MInt32 flags) {
  if (flags & 4) FlipUpDownRect(&area, r);
  if (flags & 2) MFlipLeftRightRect(&area, r);
  if (flags & 1) MSwapRect(r);
}

}  // namespace

// Rectangles are mapped relative to the origins: the given rectangle loses its side's origin, is
// mirrored inside that side's area {0, 0, width, height} and turned into the other side's
// orientation, mapped by the steps, clamped (a source rectangle against the source rectangle
// made relative to the source origin) and given the other side's origin.
MRESULT MPPAlign(MPPHandle handle, MRECT *dstRect, MRECT *srcRect) {
  if (handle == nullptr || dstRect == nullptr || srcRect == nullptr) return MERR_INVALID_PARAM;
  const MPPProcessor *p = static_cast<HandleRec *>(handle)->slot[0];
  if (p == nullptr) return MERR_BAD_STATE;
  const bool bil = (p->param.dwResampleMode & 2) != 0;
  const MInt32 flags = p->param.dwFlags & 7;
  if (AnyWord(*srcRect)) {
    if (AnyWord(*dstRect)) return MERR_INVALID_PARAM;
    // Source to destination: the mirrors apply in source orientation, so with swapped axes the
    // two mirror bits trade places.
    MInt32 f = flags;
    if (f == 5)
      f = 3;
    else if (f == 3)
      f = 5;
    MRECT s{srcRect->left - p->sOx, srcRect->top - p->sOy, srcRect->right - p->sOx,
            srcRect->bottom - p->sOy};
    MirrorAndSwap(&s, MRECT{0, 0, MInt32(p->sW), MInt32(p->sH)}, f);
    const int64_t v = p->swap ? p->stepX : p->stepY;
    const int64_t hs = p->swap ? p->stepY : p->stepX;
    const int64_t offV = bil ? 0x8000 - v / 2 : 0, offH = bil ? 0x8000 - hs / 2 : 0;
    auto lo = [](int64_t a, int64_t off, int64_t st) {
      const int64_t n = a * 65536 + off;
      return (n > 0 ? n : 0) / st;
    };
    int64_t top = lo(s.top, offV, v), bottom = lo(int64_t(s.bottom) - 1, offV, v) + 1;
    int64_t left = lo(s.left, offH, hs), right = lo(int64_t(s.right) - 1, offH, hs) + 1;
    if (bottom > p->dH) bottom = p->dH;
    if (right > p->dW) right = p->dW;
    *dstRect = MRECT{MInt32(left + p->dOx), MInt32(top + p->dOy), MInt32(right + p->dOx),
                     MInt32(bottom + p->dOy)};
    return MERR_NONE;
  }
  // Destination to source.
  MRECT d{dstRect->left - p->dOx, dstRect->top - p->dOy, dstRect->right - p->dOx,
          dstRect->bottom - p->dOy};
  MirrorAndSwap(&d, MRECT{0, 0, MInt32(p->dW), MInt32(p->dH)}, flags);
  const int64_t sx = p->stepX, sy = p->stepY;
  const int64_t offX = bil ? sx / 2 - 0x8000 : 0, offY = bil ? sy / 2 - 0x8000 : 0;
  const int64_t e = bil ? 3 : 1;
  int64_t left = (d.left * sx + offX) >> 16;
  int64_t top = (d.top * sy + offY) >> 16;
  int64_t right = ((int64_t(d.right) - 1) * sx + offX) >> 16;
  int64_t bottom = ((int64_t(d.bottom) - 1) * sy + offY) >> 16;
  right += e;
  bottom += e;
  const int64_t rl = int64_t(p->rtSrc.left) - p->sOx, rt = int64_t(p->rtSrc.top) - p->sOy;
  const int64_t rr = int64_t(p->rtSrc.right) - p->sOx, rb = int64_t(p->rtSrc.bottom) - p->sOy;
  for (int64_t *v : {&left, &top, &right, &bottom})
    if (*v < 0) *v = 0;
  if (left < rl) left = rl;
  if (top < rt) top = rt;
  if (right > rr) right = rr;
  if (bottom > rb) bottom = rb;
  *srcRect = MRECT{MInt32(left + p->sOx), MInt32(top + p->sOy), MInt32(right + p->sOx),
                   MInt32(bottom + p->sOy)};
  return MERR_NONE;
}
