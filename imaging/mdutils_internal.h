// Internal declarations shared by the bitmap utilities: the result lists of the operation
// families, the line compositors and the common body of the fit calculations.
#ifndef QVUI_IMAGING_MDUTILS_INTERNAL_H
#define QVUI_IMAGING_MDUTILS_INTERNAL_H

#include <cstdint>
#include <limits>

#include "qvui/qvbitmap.h"
#include "qvui/qvmdutils.h"

// The codes each family of bitmap operations may return; the first entry is the fallback.
extern const MRESULT g_dwFillColorReturn[3];
extern const MRESULT g_dwResampleReturn[3];
extern const MRESULT g_dwGetMaskBufReturn[2];
extern const MRESULT g_dwMergeReturn[3];
extern const MRESULT g_dwLoadReturn[6];
extern const MRESULT g_dwSaveReturn[5];
extern const MRESULT g_dwFileResizeReturn[8];
extern const MRESULT g_dwFileFrmtReturn[4];
extern const MRESULT g_dwFileInfoReturn[5];

template <size_t N>
inline MRESULT MdMapResult(MRESULT code, const MRESULT (&list)[N]) {
  return MdUtilConvertErrorCode(code, list, MInt32(N));
}

// Lays QVCOLOR_ARGB8888 lines (bytes blue, green, red, alpha) over 24-bit or 5-6-5 lines by their
// alpha. 2 for a null line or an unsupported pair; the buffer form stops at the first failure.
MRESULT s_MergerLine(MInt32 width, MByte *dst, MUInt32 dstColorId, const MByte *src,
                     MUInt32 srcColorId);
MRESULT s_MergerBuffer(MInt32 width, MInt32 lines, MByte *dst, MUInt32 dstColorId, MInt32 dstPitch,
                       const MByte *src, MUInt32 srcColorId, MInt32 srcPitch);

// The common body of the fit calculations; `upResample` also enlarges a size inside the box.
MVoid _CalcFitImageSize(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                        MDouble *scale, MBool fitIn);
MVoid _CalcFitImageSizeUpResample(MInt32 boxWidth, MInt32 boxHeight, MInt32 *width, MInt32 *height,
                                  MDouble *scale, MBool fitIn);

// Checks a bitmap's planes against its format and width: every plane the format has is set and
// its pitch holds a line. 0, 2 for a missing plane or a short pitch, 3 for an undescribed ID.
MRESULT MdCheckBitmapPlanes(const MBITMAP *bitmap);

#endif
