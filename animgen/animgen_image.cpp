// Image generator base: the record operations (defaults, common properties, image list), the
// bitmap and rectangle checks, the common frame of GetNewImage and the shared slots.
#include "animgen/animgen_image.h"

namespace {

// Keeps an image generator's state in one record: its settings and a singly linked list of images
// in the order they were added. The list owns its nodes but only borrows the bitmaps they point
// to. The slots turn a generator handle into its record, refuse a null one and pass the work to
// the record operations. Changes to the list or to the frame and key counts clear lGenerated, and
// the end of a frame sets it. Within a frame the start check must come before the default
// rectangles, which read the output's size.
const AnimGenImageNode *ImageAt(const AnimGenImageRecord *rec, MInt32 lIndex) {
  if (!rec || lIndex < 0) return nullptr;
  const AnimGenImageNode *n = rec->pImages;
  for (MInt32 i = 0; n && i < lIndex; ++i) n = n->pNext;
  return n;
}

// Four times -1 marks a rectangle that has not been set.
bool AllMinusOne(const MRECT &r) {
  return r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
}

}  // namespace

// ---- record operations --------------------------------------------------------------------------

MRESULT QVAG_Init_Image(AnimGenImageRecord *pRec) {
  // The record's pImages must already be null or a valid list, since the release below walks it; a
  // new record therefore has to arrive zeroed.
  if (!pRec) return MERR_INVALID_PARAM;
  // A record that is initialised again releases its images instead of dropping them. The key
  // nodes are the class's: its Init slot frees them first (a new record has none).
  QVAG_RemoveAllImage(pRec);
  pRec->lFrameCount = 100;
  pRec->lKeySetting = 20;
  pRec->lGenerated = 0;
  pRec->lClassSetting = 0;
  pRec->pOutput = nullptr;
  // The real defaults depend on the output's size, which is not known yet;
  // AnimGenImageDefaultRects fills them in.
  pRec->rcTarget = MRECT{-1, -1, -1, -1};
  pRec->rcClip = MRECT{-1, -1, -1, -1};
  return MERR_NONE;
}

// There is nothing to release here, so images, settings and lGenerated stay as they are, and even
// a null record succeeds.
MRESULT QVAG_ClearGenInfo_Image(AnimGenImageRecord *) {
  return MERR_NONE;
}

MRESULT QVAG_SetProp_Image(AnimGenImageRecord *pRec, MDWord dwPropID, MVoid *pValue,
                           MDWord dwSize) {
  if (!pRec || !pValue) return MERR_INVALID_PARAM;
  switch (dwPropID) {
    case ANIMGEN_IMGPROP_FRAME_COUNT:
    case ANIMGEN_IMGPROP_KEY_SETTING: {
      if (dwSize != sizeof(MInt32)) return MERR_INVALID_PARAM;
      MInt32 v;
      MMemCpy(&v, pValue, sizeof(v));
      MInt32 *field =
          dwPropID == ANIMGEN_IMGPROP_FRAME_COUNT ? &pRec->lFrameCount : &pRec->lKeySetting;
      // Only a real change clears lGenerated: setting a frame count of 100 on a fresh record
      // leaves it alone.
      if (v != *field) {
        *field = v;
        pRec->lGenerated = 0;
      }
      return MERR_NONE;
    }
    case ANIMGEN_IMGPROP_OUTPUT:
      if (dwSize != sizeof(MBITMAP)) return MERR_INVALID_PARAM;
      // Unlike the other properties this one is kept by address, so the caller's MBITMAP must
      // outlive its use by the generator.
      pRec->pOutput = static_cast<MBITMAP *>(pValue);
      return MERR_NONE;
    case ANIMGEN_IMGPROP_CLIP:
      if (dwSize != sizeof(MRECT)) return MERR_INVALID_PARAM;
      MMemCpy(&pRec->rcClip, pValue, sizeof(MRECT));
      return MERR_NONE;
    default:
      return MERR_UNSUPPORTED;
  }
}

MRESULT QVAG_SetProp_ImageEx(AnimGenImageRecord *pRec, MHandle hImage, MDWord dwPropID,
                             MVoid *pValue, MDWord dwSize) {
  if (!pRec) return MERR_INVALID_PARAM;
  // The property is tested before the value, so an unknown one gives MERR_UNSUPPORTED even with a
  // null pValue. s_QVAGI_SetPropExValue relies on that result to try its own property.
  if (dwPropID != ANIMGEN_IMGPROP_POSITION) return MERR_UNSUPPORTED;
  if (dwSize != 2 * sizeof(MInt32) || !pValue) return MERR_INVALID_PARAM;
  AnimGenImageNode *n = AnimGenFindImage(pRec, hImage);
  if (!n) return MERR_INVALID_PARAM;
  MInt32 xy[2];
  MMemCpy(xy, pValue, sizeof(xy));
  n->lX = xy[0];
  n->lY = xy[1];
  return MERR_NONE;
}

MRESULT QVAG_AddImage(AnimGenImageRecord *pRec, MHandle hImage, MBITMAP *pSource, MBITMAP *pMask) {
  if (!pRec) return MERR_INVALID_PARAM;
  // Adding a known handle again succeeds but keeps the old bitmaps; to replace them, delete the
  // image first.
  if (AnimGenFindImage(pRec, hImage)) return MERR_NONE;
  pRec->lGenerated = 0;
  AnimGenImageNode *node =
      static_cast<AnimGenImageNode *>(MMemAlloc(nullptr, sizeof(AnimGenImageNode)));
  if (!node) return MERR_NO_MEMORY;
  // Zeroing gives a new image position 0, 0, value 0, an empty output rectangle and a null pNext,
  // which ends the list.
  MMemSet(node, 0, sizeof(*node));
  // The source is tested after the allocation, so the node has to be freed here, and a null source
  // with no memory left reports MERR_NO_MEMORY.
  if (!pSource) {
    MMemFree(nullptr, node);
    return MERR_INVALID_PARAM;
  }
  node->hImage = hImage;
  node->pSource = pSource;
  node->pMask = pMask;
  // Following the address of each link lets an empty list and a longer one be handled alike.
  AnimGenImageNode **tail = &pRec->pImages;
  while (*tail) tail = &(*tail)->pNext;
  *tail = node;
  return MERR_NONE;
}

MRESULT QVAG_DeleteImage(AnimGenImageRecord *pRec, MHandle hImage) {
  if (!pRec) return MERR_INVALID_PARAM;
  if (!pRec->pImages) return MERR_NONE;
  // Cleared even when the handle turns out to be unknown, which still counts as success.
  pRec->lGenerated = 0;
  for (AnimGenImageNode **link = &pRec->pImages; *link; link = &(*link)->pNext) {
    if ((*link)->hImage == hImage) {
      AnimGenImageNode *node = *link;
      *link = node->pNext;
      MMemFree(nullptr, node);
      // One match is enough, because QVAG_AddImage does not add a handle twice.
      break;
    }
  }
  return MERR_NONE;
}

MRESULT QVAG_RemoveAllImage(AnimGenImageRecord *pRec) {
  if (!pRec) return MERR_INVALID_PARAM;
  AnimGenImageNode *n = pRec->pImages;
  while (n) {
    // The link must be read before its node is freed.
    AnimGenImageNode *next = n->pNext;
    MMemFree(nullptr, n);
    n = next;
  }
  pRec->pImages = nullptr;
  pRec->lGenerated = 0;
  return MERR_NONE;
}

MInt32 QVAG_GetImageCount(const AnimGenImageRecord *pRec) {
  // A null record gives -1, which keeps it apart from an empty list with 0.
  if (!pRec) return -1;
  MInt32 count = 0;
  for (const AnimGenImageNode *n = pRec->pImages; n; n = n->pNext) ++count;
  return count;
}

MHandle QVAG_GetImageID(const AnimGenImageRecord *pRec, MInt32 lIndex) {
  const AnimGenImageNode *n = ImageAt(pRec, lIndex);
  return n ? n->hImage : nullptr;
}

AnimGenImageNode *AnimGenFindImage(const AnimGenImageRecord *rec, MHandle hImage) {
  for (AnimGenImageNode *n = rec->pImages; n; n = n->pNext)
    if (n->hImage == hImage) return n;
  return nullptr;
}

// ---- checks
// -------------------------------------------------------------------------------------------

bool AnimGenBitmapOk(const MBITMAP *bm, MInt32 bytesPerPixel) {
  if (!bm || !bm->plane[0] || bm->width <= 0 || bm->height <= 0) return false;
  // The product is taken in 64 bits so that a huge width cannot overflow and pass. A width of 80
  // at 3 bytes needs a pitch of at least 240; a negative pitch fails.
  return static_cast<MInt64>(bm->pitch[0]) >= static_cast<MInt64>(bm->width) * bytesPerPixel;
}

bool AnimGenSourceOk(const MBITMAP *bm) {
  return bm && (bm->colorId == QVCOLOR_RGB888 || bm->colorId == QVCOLOR_BGR888) &&
         AnimGenBitmapOk(bm, 3);
}

bool AnimGenMaskOk(const MBITMAP *mask, const MBITMAP *source) {
  // No mask is valid. With a mask, source is read unchecked, so it must be known to be non-null. A
  // larger mask is accepted: 83 by 49 serves a source of 80 by 48.
  if (!mask) return true;
  return mask->colorId == QVCOLOR_GRAY8 && AnimGenBitmapOk(mask, 1) &&
         mask->width >= source->width && mask->height >= source->height;
}

bool AnimGenRectInside(const MRECT &r, MInt32 width, MInt32 height) {
  // Right and bottom may equal the size, as exclusive edges do: for a width of 80, 80 passes and
  // 81 fails. Empty rectangles pass too.
  return r.left >= 0 && r.left <= r.right && r.right <= width && r.top >= 0 && r.top <= r.bottom &&
         r.bottom <= height;
}

// ---- the common frame
// ----------------------------------------------------------------------------------

MVoid AnimGenImageDefaultRects(AnimGenImageRecord *rec) {
  // The target goes first because an unset clip copies it. A 320 by 240 output gives {0, 0, 319,
  // 239}. The results are stored, so later frames find them set.
  if (AllMinusOne(rec->rcTarget))
    rec->rcTarget = MRECT{0, 0, rec->pOutput->width - 1, rec->pOutput->height - 1};
  if (AllMinusOne(rec->rcClip)) rec->rcClip = rec->rcTarget;
}

MRESULT AnimGenImageFrameStart(AnimGenImageRecord *rec, MBITMAP **ppBitmap, bool *done) {
  *done = false;
  if (!rec || !ppBitmap) return MERR_INVALID_PARAM;
  // With no images the output is handed back as it is, and neither keys nor an output are
  // required; done tells the caller to stop.
  if (!rec->pImages) {
    *ppBitmap = rec->pOutput;
    *done = true;
    return MERR_NONE;
  }
  if (!rec->pKeys || !rec->pOutput) return MERR_INVALID_PARAM;
  return MERR_NONE;
}

MRESULT AnimGenImageFrameEnd(AnimGenImageRecord *rec, MBITMAP **ppBitmap, MRESULT r) {
  // Set for a failed frame too, but then *ppBitmap is left as the caller had it.
  rec->lGenerated = 1;
  if (r != MERR_NONE) return r;
  *ppBitmap = rec->pOutput;
  return MERR_NONE;
}

// ---- shared slots
// -------------------------------------------------------------------------------------

MRESULT s_QVAGI_GetVersionInfo(MHandle hGen, MVoid *) {
  return hGen ? MERR_NONE : MERR_INVALID_PARAM;
}

// The keyframe slots: 3, or 2 for a null generator.
#define QVAGI_UNSUPPORTED(name, ...)                     \
  MRESULT name(MHandle hGen, __VA_ARGS__) {              \
    return hGen ? MERR_UNSUPPORTED : MERR_INVALID_PARAM; \
  }
// These slots look only at the handle; their output parameters are not written.
QVAGI_UNSUPPORTED(s_QVAGI_AddObj, MHandle, MInt32)
QVAGI_UNSUPPORTED(s_QVAGI_DeleteObj, MHandle)
QVAGI_UNSUPPORTED(s_QVAGI_GetNewTextureCount, MInt32 *)
QVAGI_UNSUPPORTED(s_QVAGI_GetNewTexture, MInt32, MHandle *)
QVAGI_UNSUPPORTED(s_QVAGI_GetProp, MDWord, MVoid *, MDWord)
QVAGI_UNSUPPORTED(s_QVAGI_SetCallback, MVoid *, MVoid *)
QVAGI_UNSUPPORTED(s_QVAGI_GetNewObjCount, MInt32 *)
QVAGI_UNSUPPORTED(s_QVAGI_GetListCount, MInt32 *)
QVAGI_UNSUPPORTED(s_QVAGI_GetKeyframeCount, MInt32 *, MInt32)
QVAGI_UNSUPPORTED(s_QVAGI_GetKeyframe, MFloat *, MInt32)
QVAGI_UNSUPPORTED(s_QVAGI_GetMatrixList, AnimGenMatrixList **, MInt32)
QVAGI_UNSUPPORTED(s_QVAGI_Get3DAnimation, AnimGen3DAnimation **)
QVAGI_UNSUPPORTED(s_QVAGI_GetNewObj, MInt32, MHandle *)
#undef QVAGI_UNSUPPORTED

MRESULT s_QVAGI_RemoveAllObj(MHandle hGen) {
  // Written out by hand because the macro needs at least one parameter after the handle.
  return hGen ? MERR_UNSUPPORTED : MERR_INVALID_PARAM;
}

MRESULT s_QVAGI_AddImage(MHandle hGen, MHandle hImage, MBITMAP *pSource, MBITMAP *pMask) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  // The null handle is refused here, not in QVAG_AddImage, so a null from QVAG_GetImageID can mean
  // that no image has that index.
  if (!rec || !hImage) return MERR_INVALID_PARAM;
  return QVAG_AddImage(rec, hImage, pSource, pMask);
}

MRESULT s_QVAGI_DeleteImage(MHandle hGen, MHandle hImage) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec || !hImage) return MERR_INVALID_PARAM;
  return QVAG_DeleteImage(rec, hImage);
}

MRESULT s_QVAGI_RemoveAllImage(MHandle hGen) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  return QVAG_RemoveAllImage(rec);
}

MRESULT s_QVAGI_SetPropExPosition(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                                  MDWord dwSize) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  return QVAG_SetProp_ImageEx(rec, hImage, dwPropID, pValue, dwSize);
}

MRESULT s_QVAGI_SetPropExValue(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                               MDWord dwSize) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  const MRESULT r = QVAG_SetProp_ImageEx(rec, hImage, dwPropID, pValue, dwSize);
  // Any other result is final: a position of the wrong size fails here and is not tried as an
  // image value.
  if (r != MERR_UNSUPPORTED) return r;
  if (dwPropID != ANIMGEN_IMGPROP_IMAGE_VALUE) return MERR_UNSUPPORTED;
  if (dwSize != sizeof(MInt32) || !pValue) return MERR_INVALID_PARAM;
  AnimGenImageNode *n = AnimGenFindImage(rec, hImage);
  if (!n) return MERR_INVALID_PARAM;
  MMemCpy(&n->lValue, pValue, sizeof(MInt32));
  return MERR_NONE;
}

MRESULT s_QVAGI_GetPropEx(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                          MDWord dwSize) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  if (dwPropID != ANIMGEN_IMGPROP_OUTPUT_RECT) return MERR_UNSUPPORTED;
  if (dwSize != sizeof(MRECT) || !pValue) return MERR_INVALID_PARAM;
  const AnimGenImageNode *n = AnimGenFindImage(rec, hImage);
  if (!n) return MERR_INVALID_PARAM;
  // Still all zero if nothing has written the rectangle since the image was added.
  MMemCpy(pValue, &n->rcOutput, sizeof(MRECT));
  return MERR_NONE;
}
