// The effects engine's pixel-format description: the three shapes it works on (packed RGB of
// 16, 24 or 32 bits, 8-bit grey, three-plane YUV), the colour matrices, and the mask helpers.
#include "effects/mip_internal.h"
#include "qvui/qvcolor.h"

// Row-major 3 x 4 matrices: output k = m[4k]·c0 + m[4k+1]·c1 + m[4k+2]·c2 + m[4k+3].
const MFloat MIP_RGB2YCbCr601[12] = {0.299f,  0.587f, 0.114f,  0.0f,     -0.1686f, -0.3311f,
                                     0.4997f, 128.0f, 0.4998f, -0.4185f, -0.0813f, 128.0f};
// The fourth column folds in the 128 bias of the two chroma inputs, so callers pass raw bytes:
// -179.52 is -128 x 1.4025.
const MFloat MIP_YCbCr6012RGB[12] = {1.0f,     0.0f,        1.4025f, -179.52f, 1.0f, -0.34434f,
                                     -0.7144f, 135.518723f, 1.0f,    1.77305f, 0.0f, -226.950394f};
const MFloat MIP_RGB2YUV601[12] = {0.2558f, 0.5022f, 0.0975f, 16.0f,    -0.1476f, -0.2897f,
                                   0.4372f, 128.0f,  0.4373f, -0.3662f, -0.0711f, 128.0f};
const MFloat MIP_YUV6012RGB[12] = {1.16895f, 0.0f,      1.60289f,  -223.872482f,
                                   1.16895f, -0.39353f, -0.81646f, 136.175522f,
                                   1.16895f, 2.02634f,  0.0f,      -278.068787f};
// The luma weights add up to 0.8556, so white (255, 255, 255) lands near 234 and black on 16. Each
// chroma row sums to about zero, which keeps greys at 128.
const MFloat MIP_RGB2YUV709[12] = {0.1819f, 0.6119f, 0.0618f, 16.0f,    -0.1002f, -0.3372f,
                                   0.4375f, 128.0f,  0.4375f, -0.3974f, -0.0401f, 128.0f};
const MFloat MIP_YUV7092RGB[12] = {1.1689f, 0.0f,     1.7998f, -249.076797f,
                                   1.1689f, -0.2141f, -0.535f, 77.182404f,
                                   1.1689f, 2.1207f,  0.0f,    -290.152008f};
const MFloat MIP_RGB2YCbCr709[12] = {0.2126f, 0.7152f, 0.0722f, 0.0f,     -0.1146f, -0.3854f,
                                     0.5f,    128.0f,  0.5f,    -0.4542f, -0.0458f, 128.0f};
const MFloat MIP_YCbCr7092RGB[12] = {1.0f,     0.0f,       1.5748f, -201.574402f, 1.0f, -0.1873f,
                                     -0.4681f, 83.891197f, 1.0f,    1.8556f,      0.0f, -237.5168f};
// Identity with zero offsets, handed out by mbf_GetMatrix for IDs whose top nibble is 1 to 4.
const MFloat MIP_StdMATRIX[12] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};

namespace {

constexpr MUInt32 kSpecialYuv = QVCOLOR_EFFECTS_NV21;  // luma plus chroma at half width and height

MInt32 YuvClassOf(MUInt32 id) {
  switch (id & QVCOLOR_MATRIX_MASK) {
    case QVCOLOR_MATRIX_YUV601:
      return MIP_CLASS_YUV601;
    case QVCOLOR_MATRIX_YCBCR601:
      return MIP_CLASS_YCBCR601;
    case QVCOLOR_MATRIX_YUV709:
      return MIP_CLASS_YUV709;
    default:
      return MIP_CLASS_YCBCR709;
  }
}

// The two low nibbles of the ID hold the chroma divisors less one: a low byte of 0x10 gives h = 2
// and v = 1. Plane 0 stays at full size. dwColorID must be set before the call.
void ThreePlaneLayout(MIPPixelInfo *info) {
  const MUInt32 id = info->dwColorID;
  const MInt32 h = MInt32((id >> 4) & 0xF) + 1, v = MInt32(id & 0xF) + 1;
  for (int k = 0; k < 3; ++k) {
    info->lBytesPerPixel[k] = 1;
    info->lHDiv[k] = k == 0 ? 1 : h;
    info->lVDiv[k] = k == 0 ? 1 : v;
  }
  info->lPlanes = 3;
}

// The 64-bit shift lets a field run past bit 31; the cast then drops the excess. FieldMask(6, 5)
// is 63 << 5 = 0x7E0.
MUInt32 FieldMask(MInt32 width, MInt32 pos) {
  if (pos >= 32) return 0;
  const MUInt64 m = ((MUInt64(1) << width) - 1) << pos;
  return MUInt32(m);
}

// Class and bits per pixel; false for an ID that is not described.
bool ClassAndDepth(MIPPixelInfo *info) {
  const MUInt32 id = info->dwColorID;
  switch ((id >> 24) & 0xF) {
    case 4:
      info->lBitsPerPixel = 8;
      break;
    case 5:
      info->lBitsPerPixel = 16;
      break;
    case 6:
      info->lBitsPerPixel = 24;
      break;
    case 7:
      info->lBitsPerPixel = 32;
      break;
    // An unlisted depth code leaves lBitsPerPixel as the caller had it, so the depth tests below
    // rely on the struct having been zeroed.
    default:
      break;
  }
  switch (id >> 28) {
    case 5:
      // For this family the nibble at bits 8 to 11 must be 8; the depth is then set to 8 whatever
      // the first switch chose.
      if (((id >> 8) & 0xF) != 8) return false;
      info->lBitsPerPixel = 8;
      info->lClass = YuvClassOf(id);
      return true;
    case 1:
      // The class is written before the depth is tested, so a refused ID can still leave lClass
      // set. The grey case does the same.
      info->lClass = MIP_CLASS_RGB;
      return info->lBitsPerPixel == 16 || info->lBitsPerPixel == 24 || info->lBitsPerPixel == 32;
    case 6:
      info->lClass = MIP_CLASS_GREY;
      return info->lBitsPerPixel == 8;
    case 7:
      // The whole ID has to match, because the top nibble alone does not tell this format from
      // others in its family.
      if (id != kSpecialYuv) return false;
      info->lClass = MIP_CLASS_YUV_SPECIAL;
      info->lBitsPerPixel = 8;
      return true;
    default:
      return false;
  }
}

}  // namespace

MInt32 mbf_GetMaskSize(MUInt32 mask) {
  MInt32 n = 0;
  // Each turn clears the lowest set bit, so 0x07E0 takes six turns. Gaps in the mask do not count.
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

MInt32 mbf_GetMaskPos(MUInt32 mask) {
  // Without this exit the loop below would spin forever on an empty mask. The result 0 is
  // therefore shared with masks that have bit 0 set.
  if (mask == 0) return 0;
  MInt32 n = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// Needs lClass and lBitsPerPixel already filled, as ClassAndDepth does; the class is checked here,
// the depth is not.
MRESULT mbf_GetRGBPixelInfo(MIPPixelInfo *info) {
  if (!info || info->lClass != MIP_CLASS_RGB) return MERR_INVALID_PARAM;
  const MUInt32 id = info->dwColorID;
  // Width nibbles are stored less one: 4, 5, 4 stand for a 5-6-5 layout.
  const MInt32 w0 = MInt32((id >> 8) & 0xF) + 1, w1 = MInt32((id >> 4) & 0xF) + 1,
               w2 = MInt32(id & 0xF) + 1;
  if (id & 0x1000u) {  // first channel in the least significant bits
    info->dwChannelMask[0] = FieldMask(w0, 0);
    info->dwChannelMask[1] = FieldMask(w1, w0);
    info->dwChannelMask[2] = FieldMask(w2, w0 + w1);
  } else {
    // The last channel sits lowest. With 5-6-5 the masks become 0x001F for channel 2, 0x07E0 for
    // channel 1 and 0xF800 for channel 0.
    info->dwChannelMask[2] = FieldMask(w2, 0);
    info->dwChannelMask[1] = FieldMask(w1, w2);
    info->dwChannelMask[0] = FieldMask(w0, w2 + w1);
  }
  // Width and position are read back from the masks, so a field cut off at bit 32 reports the bits
  // that remain.
  for (int k = 0; k < 3; ++k) {
    info->lChannelWidth[k] = mbf_GetMaskSize(info->dwChannelMask[k]);
    info->lChannelPos[k] = mbf_GetMaskPos(info->dwChannelMask[k]);
  }
  // Taken from the depth, not from the channel widths: a 4-4-4 layout in 16 bits uses 12 of them
  // but still steps by 2 bytes.
  info->lBytesPerPixel[0] = info->lBitsPerPixel / 8;
  info->lPlanes = 1;
  info->lHDiv[0] = info->lVDiv[0] = 1;
  return MERR_NONE;
}

MRESULT mbf_GetYUVPixelInfo(MIPPixelInfo *info) {
  if (!info) return MERR_INVALID_PARAM;
  ThreePlaneLayout(info);
  return MERR_NONE;
}

MRESULT mbf_GetPixFormat(MIPPixelInfo *info) {
  if (!info) return MERR_INVALID_PARAM;
  return ClassAndDepth(info) ? MERR_NONE : MERR_INVALID_PARAM;
}

MRESULT mbf_GetPixInfo(MUInt32 colorId, MIPPixelInfo *info) {
  if (!info) return MERR_INVALID_PARAM;
  // Stored before the ID is judged, so it stays set on refusal. Nothing here clears the struct;
  // fields a class has no use for, such as the masks of a grey format, keep the caller's values.
  info->dwColorID = colorId;
  if (!ClassAndDepth(info)) return MERR_INVALID_PARAM;
  switch (info->lClass) {
    case MIP_CLASS_RGB:
      return mbf_GetRGBPixelInfo(info);
    case MIP_CLASS_GREY:
      info->lBytesPerPixel[0] = 1;
      info->lPlanes = 1;
      info->lHDiv[0] = info->lVDiv[0] = 1;
      return MERR_NONE;
    default:  // the YUV classes and the special format
      ThreePlaneLayout(info);
      return MERR_NONE;
  }
}

MRESULT mbf_GetMatrix(const MFloat **rgb2yuv, const MFloat **yuv2rgb, const MIPPixelInfo *info) {
  if (!rgb2yuv || !yuv2rgb || !info) return MERR_INVALID_PARAM;
  *rgb2yuv = MIP_RGB2YCbCr601;
  *yuv2rgb = MIP_YCbCr6012RGB;
  // From here on the outputs already hold the full-range 601 pair, so both error returns below
  // still leave usable pointers.
  const MUInt32 id = info->dwColorID;
  const MUInt32 cls = id >> 28;
  // Wider than what mbf_GetPixInfo accepts: IDs it refuses, such as palette or ARGB ones, get the
  // identity here.
  if (cls >= 1 && cls <= 4) {
    *rgb2yuv = *yuv2rgb = MIP_StdMATRIX;
    return MERR_NONE;
  }
  // Grey (6) goes on to the matrix choice like YUV. Family 7 is unsupported, including the special
  // format that mbf_GetPixInfo does describe.
  if (cls != 5 && cls != 6) return MERR_UNSUPPORTED;
  if (cls == 5 && ((id >> 8) & 0xF) != 8) return MERR_INVALID_PARAM;
  switch (id & QVCOLOR_MATRIX_MASK) {
    case QVCOLOR_MATRIX_YUV601:
      *rgb2yuv = MIP_RGB2YUV601;
      *yuv2rgb = MIP_YUV6012RGB;
      break;
    case QVCOLOR_MATRIX_YCBCR601:
      break;
    case QVCOLOR_MATRIX_YUV709:
      *rgb2yuv = MIP_RGB2YUV709;
      *yuv2rgb = MIP_YUV7092RGB;
      break;
    default:
      *rgb2yuv = MIP_RGB2YCbCr709;
      *yuv2rgb = MIP_YCbCr7092RGB;
      break;
  }
  return MERR_NONE;
}

// pix must come from a successful mbf_GetPixInfo, since lHDiv is used as a divisor.
MRESULT MipCheckBitmap(const MBITMAP *bitmap, const MIPPixelInfo *pix) {
  if (!bitmap || bitmap->width < 1 || bitmap->height < 1) return MERR_INVALID_PARAM;
  const MInt64 w = bitmap->width;
  for (MInt32 k = 0; k < pix->lPlanes; ++k) {
    if (!bitmap->plane[k]) return MERR_INVALID_PARAM;
    // Rounds the plane width up before multiplying: width 5 with divisor 2 needs (5 + 1) / 2 = 3
    // bytes. The 64-bit type keeps the product from overflowing.
    const MInt64 need = (w + pix->lHDiv[k] - 1) / pix->lHDiv[k] * pix->lBytesPerPixel[k];
    if (MInt64(bitmap->pitch[k]) < need) return MERR_INVALID_PARAM;
  }
  return MERR_NONE;
}
