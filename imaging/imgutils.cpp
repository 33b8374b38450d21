// Helpers the whole bitmap API shares: the result lists and their mapping, the rectangle check,
// the post-processor wrapper (a heap record that owns one post-processor for a caller), and the
// description of one conversion for the post-processor.
#include <cstdint>
#include <initializer_list>

#include "imaging/md_global.h"
#include "imaging/mdutils_internal.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

// Shared support for bitmap operations: argument checks, error translation and set-up of the
// post-processor. A caller usually fills a parameter block and two image descriptions with
// MdUtilInitPPPara, then passes them to one of the wrapper creators, which owns the post-processor
// until MdPPWrapperDestroy. Each error table lists the codes one kind of operation may return, and
// MdUtilConvertErrorCode replaces any other code with the table's first entry. That makes the
// order inside a table significant: the first entry is the fallback.
const MRESULT g_dwFillColorReturn[3] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED};
const MRESULT g_dwResampleReturn[3] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED};
const MRESULT g_dwGetMaskBufReturn[2] = {MERR_INVALID_PARAM, MERR_UNSUPPORTED};
const MRESULT g_dwMergeReturn[3] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED};
const MRESULT g_dwLoadReturn[6] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED,
                                   MERR_FILE_SEEK,     MERR_FILE_READ, MERR_FILE_OPEN};
const MRESULT g_dwSaveReturn[5] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED,
                                   MERR_FILE_WRITE, MERR_FILE_FULL};
const MRESULT g_dwFileResizeReturn[8] = {MERR_INVALID_PARAM,  MERR_NO_MEMORY, MERR_UNSUPPORTED,
                                         MERR_FILE_NOT_EXIST, MERR_FILE_OPEN, MERR_FILE_SEEK,
                                         MERR_FILE_READ,      MERR_FILE_WRITE};
const MRESULT g_dwFileFrmtReturn[4] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_FILE_SEEK,
                                       MERR_FILE_READ};
const MRESULT g_dwFileInfoReturn[5] = {MERR_INVALID_PARAM, MERR_NO_MEMORY, MERR_UNSUPPORTED,
                                       MERR_FILE_SEEK, MERR_FILE_READ};

// The wrapper: its first field addresses its second, the post-processor.
struct _tag_MdPPWrapper {
  MPPHandle *handleAddress;
  MPPHandle handle;
};

MRESULT MdUtilConvertErrorCode(MRESULT code, const MRESULT *list, MInt32 length) {
  if (code == MERR_NONE) return MERR_NONE;
  if (list == nullptr) return MERR_INVALID_PARAM;
  // The length comes from the caller and must match the table passed, since nothing here can check
  // it.
  for (MInt32 i = 0; i < length; ++i)
    if (list[i] == code) return code;
  // An unlisted failure stays a failure but changes its code: with g_dwGetMaskBufReturn,
  // MERR_NO_MEMORY comes back as MERR_INVALID_PARAM.
  return list[0];
}

MBool MdUtilIsRectValid(const MRECT *rect, MInt32 width, MInt32 height) {
  if (rect == nullptr) return MFALSE;
  // The extents are computed in 64 bits so that edges far apart, such as a very negative left with
  // a large right, cannot wrap into a plausible size.
  const int64_t w = int64_t(rect->right) - rect->left, h = int64_t(rect->bottom) - rect->top;
  return w > 0 && h > 0 && rect->left >= 0 && rect->top >= 0 && rect->right <= width &&
                 rect->bottom <= height
             ? MTRUE
             : MFALSE;
}

MVoid MdUtilFlipUpDownRect(MInt32 height, MRECT *rect) {
  if (rect == nullptr) return;
  const MInt32 top = rect->top;
  rect->top = MInt32(int64_t(height) - rect->bottom);
  rect->bottom = MInt32(int64_t(height) - top);
}

MRESULT MdPPWrapperCreate(MHandle /*mgr*/, MdPPWrapper **wrapper) {
  if (wrapper == nullptr) return MERR_INVALID_PARAM;
  MdPPWrapper *w = static_cast<MdPPWrapper *>(MMemAlloc(nullptr, sizeof(MdPPWrapper)));
  if (w == nullptr) return MERR_NO_MEMORY;
  w->handle = nullptr;
  // The address points into the record itself, so the record must not be copied or moved while it
  // is in use.
  w->handleAddress = &w->handle;
  *wrapper = w;
  return MERR_NONE;
}

MRESULT MdPPWrapperCreateEx(MHandle mgr, MdPPWrapper **wrapper, const MImageInfo *dst,
                            const MImageInfo *src, MPPParam *param, MPPHandle *handle) {
  // The output is cleared before any check, so a caller that ignores the error still holds null
  // and not a stale wrapper.
  if (wrapper != nullptr) *wrapper = nullptr;
  if (wrapper == nullptr || dst == nullptr || src == nullptr || param == nullptr) {
    return MERR_INVALID_PARAM;
  }
  param->dwCPUMode = 0;
  MdPPWrapper *w = nullptr;
  MRESULT r = MdPPWrapperCreate(mgr, &w);
  if (r != MERR_NONE) return r;
  // The post-processor is written straight into w->handle through this address, which is why the
  // next line can test it.
  r = MPPCreate(dst, src, param, w->handleAddress);
  // A create call that reports success but yields no handle is turned into an error, so a returned
  // wrapper holds a usable handle.
  if (r == MERR_NONE && w->handle == nullptr) r = MERR_UNKNOWN;
  if (r != MERR_NONE) {
    MdPPWrapperDestroy(w);
    return r;
  }
  *wrapper = w;
  if (handle != nullptr) *handle = w->handle;
  return MERR_NONE;
}

MRESULT MdPPWrapperCreateEx_Plus(MHandle mgr, MdPPWrapper **wrapper, const MImageInfo *dst,
                                 const MImageInfo *src, MPPParam *param, MPPHandle *handle) {
  // Null descriptions cannot be copied below, so the plain variant gets them and gives its usual
  // refusal, clearing the wrapper too.
  if (dst == nullptr || src == nullptr) {
    return MdPPWrapperCreateEx(mgr, wrapper, dst, src, param, handle);
  }
  // The matrix bits are changed in local copies, so the caller's descriptions keep their colour
  // ids.
  MImageInfo d = *dst, s = *src;
  if (MdGetGlobalWord(mgr, MCODEC_GLOBAL_YUV_MATRIX_ON) != 0) {
    const MUInt32 bits = MdGetGlobalWord(mgr, MCODEC_GLOBAL_YUV_MATRIX) & QVCOLOR_MATRIX_MASK;
    for (MImageInfo *info : {&d, &s}) {
      const MUInt32 cls = info->colorId >> 28;
      // Only ids whose top four bits are 5 or 6 take the global matrix setting; the old matrix
      // bits are masked out first so that the two settings do not mix.
      if (cls == 5 || cls == 6) info->colorId = (info->colorId & ~QVCOLOR_MATRIX_MASK) | bits;
    }
  }
  return MdPPWrapperCreateEx(mgr, wrapper, &d, &s, param, handle);
}

MRESULT MdPPWrapperDestroy(MdPPWrapper *wrapper) {
  // Null counts as already destroyed, so clean-up code can call this without a test.
  if (wrapper == nullptr) return MERR_NONE;
  if (wrapper->handle != nullptr) MPPDestroy(wrapper->handle);
  MMemFree(nullptr, wrapper);
  return MERR_NONE;
}

MRESULT MdPPWrapperGetPPAddress(MdPPWrapper *wrapper, MPPHandle **address) {
  if (wrapper == nullptr || address == nullptr || wrapper->handleAddress == nullptr) {
    return MERR_INVALID_PARAM;
  }
  *address = wrapper->handleAddress;
  return MERR_NONE;
}

MRESULT MdUtilInitPPPara(const MBITMAP *src, const MBITMAP *dst, const MRECT *srcRect,
                         const MRECT *dstRect, MPPParam *param, MImageInfo *srcInfo,
                         MImageInfo *dstInfo) {
  if (src == nullptr || dst == nullptr || param == nullptr || srcInfo == nullptr ||
      dstInfo == nullptr) {
    return MERR_INVALID_PARAM;
  }
  // Zero heights and a mix of positive and negative heights are refused, because the descriptions
  // below carry only the absolute height and would lose the difference in direction.
  if (src->height == 0 || dst->height == 0 || (src->height < 0) != (dst->height < 0)) {
    return MERR_INVALID_PARAM;
  }
  // The post-processor sees alpha formats as their colour part and must not blend alpha.
  auto describe = [](const MBITMAP *bm, const MRECT *rect, MImageInfo *info) {
    info->colorId = bm->colorId == QVCOLOR_ARGB8888 ? QVCOLOR_XRGB8888 : bm->colorId;
    // A rectangle sets the described size on its own and is not checked here; MdUtilIsRectValid is
    // the check for it.
    if (rect != nullptr) {
      info->width = rect->right - rect->left;
      info->height = rect->bottom - rect->top;
    } else {
      info->width = bm->width;
      info->height = bm->height < 0 ? -bm->height : bm->height;
    }
    info->palette = nullptr;
  };
  describe(src, srcRect, srcInfo);
  describe(dst, dstRect, dstInfo);
  param->dwBlockMode = 0x100;
  param->dwResampleMode =
      src->colorId == QVCOLOR_ARGB8888 || dst->colorId == QVCOLOR_ARGB8888 ? 1 : 2;
  return MERR_NONE;
}

// The bitmap itself must not be null. Pitches are compared with the bytes one line needs, rounded
// up: 10 pixels at 1 bit need 2 bytes.
MRESULT MdCheckBitmapPlanes(const MBITMAP *bm) {
  MUInt32 hSub = 1, vSub = 1, bpp = 0, planes = 0, interleave = 1;
  if (MdUtilsFormatColorIDEx(bm->colorId, &hSub, &vSub, &bpp, &planes, &interleave) != 0) {
    return MERR_UNSUPPORTED;
  }
  const int64_t line0 = (int64_t(bm->width) * bpp + 7) / 8;
  if (bm->plane[0] == nullptr || bm->pitch[0] < line0) return MERR_INVALID_PARAM;
  if (planes == 3) {
    // Chroma width rounds up, so an odd luma width keeps its last chroma sample: 101 pixels at
    // hSub 2 need 51 samples.
    const int64_t cw = (int64_t(bm->width) + hSub - 1) / hSub;
    const int64_t line = cw * (bpp / 8) * interleave;
    for (int k = 1; k < 3; ++k)
      if (bm->plane[k] == nullptr || bm->pitch[k] < line) {
        return MERR_INVALID_PARAM;
      }
  }
  return MERR_NONE;
}
