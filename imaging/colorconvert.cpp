// The colour-conversion front end: hands decoded lines out in the caller's old colour ID, by a
// direct line converter for the RGB, palette and grey IDs (with their palette and transparency
// settings), or by a post-processor for every other pair. The mode is fixed at creation.
#include <cstring>
#include <initializer_list>

#include "imaging/mdconvert.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvmem.h"

// direct decides which members are valid: state when it is set, pp and wrapper otherwise. The
// unused ones stay null from the memset in MCC_Init.
struct _tag_MCCHandle {
  MPPHandle pp;           // post-process mode
  MdConvertState *state;  // direct mode
  MInt32 direct;
  MdPPWrapper *wrapper;  // post-process mode
};

namespace {

// Compares numeric ranges, so it depends on the order of the QVOLDCOLOR values: an ID added
// between two bounds becomes part of the set.
bool InDirectSet(MUInt32 id) {
  return (id >= QVOLDCOLOR_R8G8B8 && id <= QVOLDCOLOR_B5G6R5) || id == QVOLDCOLOR_R4G4B4 ||
         id == QVOLDCOLOR_GREY8_OUT || (id >= QVOLDCOLOR_INDEX1 && id <= QVOLDCOLOR_B8G8R8A8);
}

// Null both for a null handle and for one in post-process mode, so the setters below answer
// MERR_UNSUPPORTED to either.
MdConvertState *DirectState(MCCHandle h) {
  return h != nullptr && h->direct ? h->state : nullptr;
}

}  // namespace

// Chooses the mode from the two colour IDs and returns a handle to be freed with MCC_Release, or
// null on a missing argument or a failure. codecContext and the YUV matrix arguments matter in
// post-process mode alone.
MCCHandle MCC_Init(MHandle codecContext, MVoid * /*reserved*/, const MRECT *dstRect,
                   const MPixel *dstPixel, const MRECT *srcRect, const MPixel *srcPixel,
                   MBool yuvMatrixFlag, MUInt32 yuvMatrixBits) {
  if (dstRect == nullptr || dstPixel == nullptr || srcRect == nullptr || srcPixel == nullptr) {
    return nullptr;
  }
  MCCHandle h = static_cast<MCCHandle>(MMemAlloc(nullptr, sizeof(*h)));
  if (h == nullptr) return nullptr;
  std::memset(h, 0, sizeof(*h));
  const MUInt32 s = srcPixel->colorId, d = dstPixel->colorId;
  // Two different IDs of the direct set use the line converter. Equal IDs go to the
  // post-processor, with GRAY8 to GRAY8 as the exception.
  if ((s != d && InDirectSet(s) && InDirectSet(d)) ||
      (s == QVOLDCOLOR_GRAY8 && d == QVOLDCOLOR_GRAY8)) {
    h->direct = 1;
    if (MdInitConvert(MDCONVERT_KEY(s, d), &h->state) != MERR_NONE) {
      MMemFree(nullptr, h);
      return nullptr;
    }
    return h;
  }
  MPPParam param{};
  param.dwBlockMode = 256;
  // Right and bottom serve as width and height; left and top are not read, so the rectangles are
  // taken to start at 0, 0.
  MImageInfo dst{MdUtilsOldColorID2New(d), dstRect->right, dstRect->bottom, nullptr};
  MImageInfo src{MdUtilsOldColorID2New(s), srcRect->right, srcRect->bottom, nullptr};
  if (yuvMatrixFlag) {
    for (MImageInfo *info : {&dst, &src})
      if ((info->colorId >> 28) == 5) {
        // The condition picks IDs whose top four bits are 5, such as 0x50000000, and replaces just
        // their matrix bits; bits of yuvMatrixBits outside the mask are dropped.
        info->colorId =
            (info->colorId & ~QVCOLOR_MATRIX_MASK) | (yuvMatrixBits & QVCOLOR_MATRIX_MASK);
      }
  }
  if (MdPPWrapperCreateEx(codecContext, &h->wrapper, &dst, &src, &param, &h->pp) != MERR_NONE) {
    // wrapper is still null from the memset unless the failed call had already stored one.
    MdPPWrapperDestroy(h->wrapper);
    MMemFree(nullptr, h);
    return nullptr;
  }
  return h;
}

MRESULT MCC_Process(MCCHandle handle, MByte **dstPlanes, const MRECT *rect,
                    const MInt32 *dstPitches, MVoid * /*reserved*/, MByte **srcPlanes,
                    const MInt32 *srcPitches) {
  if (handle == nullptr || dstPlanes == nullptr || rect == nullptr || dstPitches == nullptr ||
      srcPlanes == nullptr || srcPitches == nullptr) {
    return MERR_INVALID_PARAM;
  }
  if (!handle->direct) {
    return MPProcess(handle->pp, dstPlanes, rect, dstPitches, srcPlanes, srcPitches);
  }
  // In direct mode the rectangle gives a size, not a position: {10, 20, 110, 30} converts 10 lines
  // of 100 pixels beginning at the plane pointers, which the caller must have advanced already.
  const MInt32 lines = rect->bottom - rect->top, count = rect->right - rect->left;
  if (lines < 0 || count < 0) return MERR_INVALID_PARAM;
  // Empty rectangles succeed before the plane pointers are looked at, so these may be null then.
  if (lines == 0 || count == 0) return MERR_NONE;
  const MByte *s = srcPlanes[0];
  MByte *d = dstPlanes[0];
  if (s == nullptr || d == nullptr) return MERR_INVALID_PARAM;
  for (MInt32 y = 0; y < lines; ++y) {
    const MRESULT r = MdConvertLine(s, d, count, handle->state);
    // Lines converted before the failure remain in the destination.
    if (r != MERR_NONE) return r;
    s += srcPitches[0];
    d += dstPitches[0];
  }
  return MERR_NONE;
}

MRESULT MCC_Process_ICO(MCCHandle handle, MByte **dstPlanes, const MRECT *rect,
                        const MInt32 *dstPitches, MVoid * /*reserved*/, MByte **srcPlanes,
                        const MInt32 *srcPitches, MByte **maskPlanes, const MInt32 *maskPitches) {
  if (handle == nullptr || !handle->direct || dstPlanes == nullptr || rect == nullptr ||
      dstPitches == nullptr || srcPlanes == nullptr || srcPitches == nullptr ||
      maskPlanes == nullptr || maskPitches == nullptr) {
    return MERR_INVALID_PARAM;
  }
  const MInt32 lines = rect->bottom - rect->top, count = rect->right - rect->left;
  if (lines < 0 || count < 0) return MERR_INVALID_PARAM;
  // Tested ahead of the empty rectangle, so a converter without an ICO routine is reported even
  // when there is nothing to convert.
  if (handle->state->convertIco == nullptr) return MERR_BAD_STATE;
  if (lines == 0 || count == 0) return MERR_NONE;
  const MByte *s = srcPlanes[0], *m = maskPlanes[0];
  MByte *d = dstPlanes[0];
  if (s == nullptr || d == nullptr || m == nullptr) return MERR_INVALID_PARAM;
  for (MInt32 y = 0; y < lines; ++y) {
    const MRESULT r = MdConvertLine_ICO(s, m, d, count, handle->state);
    if (r != MERR_NONE) return r;
    s += srcPitches[0];
    m += maskPitches[0];
    d += dstPitches[0];
  }
  return MERR_NONE;
}

MRESULT MCC_Align(MCCHandle handle, MRECT *a, MRECT *b) {
  if (handle == nullptr) return MERR_INVALID_PARAM;
  if (handle->direct) return MERR_UNSUPPORTED;
  // The rectangles change places: b is passed first, a second.
  return MPPAlign(handle->pp, b, a);
}

MVoid MCC_Release(MCCHandle handle) {
  if (handle == nullptr) return;
  if (handle->direct) {
    MdUninitConvert(handle->state);
  } else {
    // pp came from the wrapper's creation call and is not released separately.
    MdPPWrapperDestroy(handle->wrapper);
  }
  MMemFree(nullptr, handle);
}

MRESULT MCC_SetPalette(MCCHandle handle, const MByte *srcPalette, const MByte *dstPalette) {
  MdConvertState *st = DirectState(handle);
  return st == nullptr ? MERR_UNSUPPORTED : MdSetPallette(st, srcPalette, dstPalette);
}

// The transparency settings: 0 on a direct handle, 3 otherwise.
#define MCC_SETTING(name, setter, type)         \
  MRESULT name(MCCHandle handle, type value) {  \
    MdConvertState *st = DirectState(handle);   \
    if (st == nullptr) return MERR_UNSUPPORTED; \
    setter(st, value);                          \
    return MERR_NONE;                           \
  }
// MERR_NONE from these means that the handle was direct; it says nothing about whether the value
// suits the converter.
MCC_SETTING(MCC_SetTransColor, MdSetTransColor, MByte)
MCC_SETTING(MCC_SetbTransColorGif, MdSetbTransColorGif, MBool)
MCC_SETTING(MCC_SetdwTransColorGif, MdSetdwTransColorGif, MUInt32)
MCC_SETTING(MCC_SetbTransColorPng, MdSetbTransColorPng, MBool)
MCC_SETTING(MCC_SetbSupportTransparency, MdSetbSupportTransparency, MBool)
MCC_SETTING(MCC_SetbTransColorICO, MdSetbICOTransColor, MBool)
#undef MCC_SETTING

MRESULT MCC_SetFillMode(MCCHandle handle, MInt32 mode) {
  MdConvertState *st = DirectState(handle);
  // Unlike the settings above, this passes on the setter's own result.
  return st == nullptr ? MERR_UNSUPPORTED : MdSetFillMode(st, mode);
}

MInt32 MUtilsGetColorSpacePanes(MUInt32 id) {
  if (InDirectSet(id)) return 1;
  if (id == QVOLDCOLOR_YUV420P || (id >= QVOLDCOLOR_YUV440P && id <= QVOLDCOLOR_YUV444P)) return 3;
  return 0;
}

MRESULT MUtilsFormat2MPixel(MUInt32 id, MPixel *pixel) {
  if (pixel == nullptr) return MERR_INVALID_PARAM;
  // Cleared before the lookup, so an unknown ID leaves the caller with a zeroed pixel along with
  // MERR_UNSUPPORTED.
  std::memset(pixel, 0, sizeof(*pixel));
  struct Row {
    MUInt32 id, bpp, m0, m1, m2;
  };
  // Each row holds the bits per pixel and three channel masks. R5G6B5 has 0x1F, 0x7E0, 0xF800 and
  // B5G6R5 the same in reverse, so m0 is red in both. The planar YUV rows carry 0 bits and no
  // masks, and the 32-bit rows have no masks either.
  static const Row kRows[] = {
      {QVOLDCOLOR_R8G8B8, 24, 0xFF, 0xFF00, 0xFF0000},
      {QVOLDCOLOR_B8G8R8, 24, 0xFF0000, 0xFF00, 0xFF},
      {QVOLDCOLOR_R6G6B6, 24, 0x3F000, 0xFC0, 0x3F},
      {QVOLDCOLOR_B6G6R6, 24, 0x3F, 0xFC0, 0x3F000},
      {QVOLDCOLOR_R5G6B5, 16, 0x1F, 0x7E0, 0xF800},
      {QVOLDCOLOR_B5G6R5, 16, 0xF800, 0x7E0, 0x1F},
      {QVOLDCOLOR_YUV420P, 0, 0, 0, 0},
      {QVOLDCOLOR_R4G4B4, 16, 0xF, 0xF0, 0xF00},
      {QVOLDCOLOR_GREY8_OUT, 8, 0, 0, 0},
      {QVOLDCOLOR_YUV440P, 0, 0, 0, 0},
      {QVOLDCOLOR_YUV422P, 0, 0, 0, 0},
      {QVOLDCOLOR_YUV444P, 0, 0, 0, 0},
      {QVOLDCOLOR_INDEX1, 1, 0xFF, 0xFF, 0xFF},
      {QVOLDCOLOR_INDEX2, 2, 0xFF, 0xFF, 0xFF},
      {QVOLDCOLOR_INDEX4, 4, 0xFF, 0xFF, 0xFF},
      {QVOLDCOLOR_INDEX8, 8, 0xFF, 0xFF, 0xFF},
      {QVOLDCOLOR_GRAY1, 1, 0, 0, 0},
      {QVOLDCOLOR_GRAY2, 2, 0, 0, 0},
      {QVOLDCOLOR_GRAY4, 4, 0, 0, 0},
      {QVOLDCOLOR_GRAY8, 8, 0, 0, 0},
      {QVOLDCOLOR_GRAY8A8, 16, 0, 0, 0},
      {QVOLDCOLOR_B5G5R5, 16, 0x7C00, 0x3E0, 0x1F},
      {QVOLDCOLOR_R5G5B5, 16, 0x1F, 0x3E0, 0x7C00},
      {QVOLDCOLOR_B4G4R4, 16, 0xF00, 0xF0, 0xF},
      {QVOLDCOLOR_A8B8G8R8, 32, 0, 0, 0},
      {QVOLDCOLOR_A8R8G8B8, 32, 0, 0, 0},
      {QVOLDCOLOR_R8G8B8A8, 32, 0, 0, 0},
      {QVOLDCOLOR_B8G8R8A8, 32, 0, 0, 0},
  };

  for (const Row &r : kRows) {
    if (r.id != id) continue;
    pixel->colorId = id;
    pixel->bitsPerPixel = r.bpp;
    pixel->mask[0] = r.m0;
    pixel->mask[1] = r.m1;
    pixel->mask[2] = r.m2;
    return MERR_NONE;
  }
  return MERR_UNSUPPORTED;
}
