// Shared base of the image generators: the record, the image list, the sorted key lists and
// their lookup, the bitmap and rectangle checks, the common frame of GetNewImage and the slots
// the four classes share.
//
// A class defines its key node type (frame first, values, then the link), fills its table with
// VQVAG_Image_InitInterface<...> and overrides what it does differently; its factory is
// AnimGenCreateImage with its object type.
#ifndef QVUI_ANIMGEN_ANIMGEN_IMAGE_H
#define QVUI_ANIMGEN_ANIMGEN_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "animgen/animgen_base.h"
#include "platform/qv_saturate.h"
#include "qvui/qvanimgen.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

// One source image; the list keeps the order of addition and each handle at most once.
typedef struct _tag_AnimGenImageNode {
  MHandle hImage;
  MInt32 lValue;     // property 99: the cube's face, the image move's mode
  MBITMAP *pSource;  // 24-bit picture (required)
  MBITMAP *pMask;    // 8-bit alpha or null
  MInt32 lX;         // property 101: where the picture lies in the output
  MInt32 lY;
  MRECT rcOutput;  // where the last frame drew it (property 102)
  struct _tag_AnimGenImageNode *pNext;
} AnimGenImageNode;

// The record of an image generator, item 3 of the generator object.
struct _tag_AnimGenImageRecord {
  MInt32 lFrameCount;    // property 3
  MInt32 lKeySetting;    // property 6
  MInt32 lGenerated;     // set by GetNewImage, cleared by changes of images, keys, 3 and 6
  MInt32 lClassSetting;  // property 129
  MBITMAP *pOutput;      // property 104: the caller's record, kept by pointer
  MRECT rcTarget;        // property 126; all -1 means the whole output
  MRECT rcClip;          // property 127; all -1 means the target
  AnimGenImageNode *pImages;
  MVoid *pKeys;  // first key node; the node type is the class's
};

// The object of tensile, cube and image move.
typedef struct _tag_AnimGenImageObject {
  const AnimGenerator *pVTable;  // points at vtable below
  MHandle hQvcm;
  AnimGenImageRecord rec;
  AnimGenerator vtable;
} AnimGenImageObject;

// The page turn's object: one class word, the corner, between the record and the table.
typedef struct _tag_AnimGenTurnpageObject {
  const AnimGenerator *pVTable;
  MHandle hQvcm;
  AnimGenImageRecord rec;
  MInt32 lCorner;  // property 110
  AnimGenerator vtable;
} AnimGenTurnpageObject;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AnimGenImageNode) == 44, "AnimGenImageNode is eleven words");
static_assert(sizeof(AnimGenImageRecord) == 60, "AnimGenImageRecord is fifteen words");
static_assert(sizeof(MBITMAP) == 36, "the output bitmap property is 36 bytes");
#endif
static_assert(offsetof(AnimGenImageObject, rec) == offsetof(AnimGenTurnpageObject, rec),
              "both objects hold the record at the same place");
static_assert(offsetof(AnimGenImageObject, hQvcm) == sizeof(MVoid *), "word 1 the manager");

inline AnimGenImageRecord *AnimGenImageRecordOf(MHandle hGen) {
  return hGen ? reinterpret_cast<AnimGenImageRecord *>(static_cast<MByte *>(hGen) +
                                                       offsetof(AnimGenImageObject, rec))
              : nullptr;
}

// ---- numbers ----------------------------------------------------------------------------------
// Float to integer as 32-bit ARM converts: truncation, NaN to 0, out of range to the limits.
inline MInt32 AnimGenF2I(MFloat f) {
  return QvFloatToInt32(f);
}
inline MInt64 AnimGenClamp64(MInt64 v, MInt64 lo, MInt64 hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
inline MInt32 AnimGenSat32(MInt64 v) {
  return static_cast<MInt32>(AnimGenClamp64(v, INT32_MIN, INT32_MAX));
}
// Products and sums of caller geometry that may pass 64 bits saturate instead.
inline MInt64 AnimGenMulSat(MInt64 a, MInt64 b) {
  MInt64 r;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return r;
}
inline MInt64 AnimGenAddSat(MInt64 a, MInt64 b) {
  MInt64 r;
  if (__builtin_add_overflow(a, b, &r)) return a < 0 ? INT64_MIN : INT64_MAX;
  return r;
}
// The generators' blend of a colour byte toward a source byte by an 8-bit mask value.
inline MByte AnimGenBlend(MInt32 out, MInt32 src, MInt32 alpha) {
  return static_cast<MByte>((out * 256 + alpha * (src - out)) >> 8);
}

// ---- bitmaps and rectangles ---------------------------------------------------------------------
// Pixels present, a positive size and a pitch that holds a row of bytesPerPixel pixels.
bool AnimGenBitmapOk(const MBITMAP *bm, MInt32 bytesPerPixel);
// A source picture: one of the two 24-bit formats, pixels, size and pitch.
bool AnimGenSourceOk(const MBITMAP *bm);
// No mask, or an 8-bit mask of at least the source's size.
bool AnimGenMaskOk(const MBITMAP *mask, const MBITMAP *source);
// 0 <= left <= right <= width and 0 <= top <= bottom <= height.
bool AnimGenRectInside(const MRECT &r, MInt32 width, MInt32 height);
// Bytes per pixel of a 24- or 32-bit RGB output format, 0 for any other.
inline MInt32 AnimGenOutputBpp(MUInt32 colorId, bool abgr32) {
  if (colorId == QVCOLOR_RGB888 || colorId == QVCOLOR_BGR888) return 3;
  if (colorId == QVCOLOR_ARGB8888 || (abgr32 && colorId == QVCOLOR_ABGR8888)) return 4;
  return 0;
}

// ---- key lists
// ------------------------------------------------------------------------------------- A key node:
// the frame, the class's values, the link. Frames are compared unsigned.
template <class K>
MVoid AnimGenKeysClear(AnimGenImageRecord *rec) {
  K *k = static_cast<K *>(rec->pKeys);
  while (k) {
    K *next = k->pNext;
    MMemFree(nullptr, k);
    k = next;
  }
  rec->pKeys = nullptr;
}

// Overwrites the key of the same frame or links a new node in at its place in frame order.
// noMemory is what the class answers when the node cannot be allocated.
template <class K>
MRESULT AnimGenKeysInsert(AnimGenImageRecord *rec, const K &key, MRESULT noMemory) {
  K **link = reinterpret_cast<K **>(&rec->pKeys);
  while (*link && (*link)->dwFrame < key.dwFrame) link = &(*link)->pNext;
  if (*link && (*link)->dwFrame == key.dwFrame) {
    K *next = (*link)->pNext;
    **link = key;
    (*link)->pNext = next;
  } else {
    K *node = static_cast<K *>(MMemAlloc(nullptr, sizeof(K)));
    if (!node) return noMemory;
    *node = key;
    node->pNext = *link;
    *link = node;
  }
  rec->lGenerated = 0;
  return MERR_NONE;
}

// Property 125: removes the first key of the frame; 2 for an empty list or a wrong size.
template <class K>
MRESULT AnimGenKeysDelete(AnimGenImageRecord *rec, const MVoid *value, MDWord size) {
  if (size != 4 || !value || !rec->pKeys) return MERR_INVALID_PARAM;
  MDWord frame;
  MMemCpy(&frame, value, sizeof(frame));
  for (K **link = reinterpret_cast<K **>(&rec->pKeys); *link; link = &(*link)->pNext) {
    if ((*link)->dwFrame == frame) {
      K *node = *link;
      *link = node->pNext;
      MMemFree(nullptr, node);
      break;
    }
  }
  rec->lGenerated = 0;
  return MERR_NONE;
}

// The keys around frame f: before (null when f is at or before the first key) and after (null
// when f is past the last key). The list must not be empty.
template <class K>
MVoid AnimGenKeysFind(const AnimGenImageRecord *rec, MFloat f, const K **before, const K **after) {
  const K *k = static_cast<const K *>(rec->pKeys);
  *before = nullptr;
  while (k && !(f <= static_cast<MFloat>(k->dwFrame))) {
    *before = k;
    k = k->pNext;
  }
  *after = k;
}

// One float value at frame f between the keys that AnimGenKeysFind gave.
template <class K>
MFloat AnimGenKeyValue(MFloat f, const K *before, const K *after, MFloat vBefore, MFloat vAfter) {
  if (!before) {
    const MFloat F = static_cast<MFloat>(after->dwFrame);
    return after->dwFrame == 0 ? vAfter : f * vAfter / F;
  }
  if (!after) return vBefore;
  const MFloat Fa = static_cast<MFloat>(before->dwFrame);
  const MFloat Fb = static_cast<MFloat>(after->dwFrame);
  return vBefore + (vAfter - vBefore) * (f - Fa) / (Fb - Fa);
}

// The values the four classes look up at a frame, as GetNewImage uses them: the image move's
// slide, the tensile's pinch, stretch and lift, the cube's angle (integer rule) and the page
// turn's angle and position (limited to 0..90 and 0..1). The key list must not be empty.
MFloat AnimGenMoveValueAt(const AnimGenImageRecord *rec, MFloat f);
MVoid AnimGenTensileValuesAt(const AnimGenImageRecord *rec, MFloat f, MFloat v[3]);
MInt32 AnimGenCubeAngleAt(const AnimGenImageRecord *rec, MFloat f);
MVoid AnimGenTurnPageValuesAt(const AnimGenImageRecord *rec, MFloat f, MFloat *angle,
                              MFloat *position);

// ---- object, slots and the common frame
// ------------------------------------------------------------- Allocates the zeroed object of an
// image class, fills its table, points word 0 at it.
template <class Obj>
MRESULT AnimGenCreateImage(MHandle hQvcm, MVoid **ppGen, MVoid (*fillSlots)(AnimGenerator *)) {
  if (!hQvcm || !ppGen) return MERR_INVALID_PARAM;
  MVoid *p = nullptr;
  const MRESULT r = AnimGenAllocObject(hQvcm, sizeof(Obj), &p);
  if (r != MERR_NONE) return r;
  Obj *obj = static_cast<Obj *>(p);
  fillSlots(&obj->vtable);
  obj->pVTable = &obj->vtable;
  *ppGen = obj;
  return MERR_NONE;
}

// Target and clip rectangles that are all -1 take their defaults and keep them.
MVoid AnimGenImageDefaultRects(AnimGenImageRecord *rec);

// The common start of GetNewImage: 0 with *done set when there are no images (the output bitmap
// is stored); 2 for null arguments, images without keys or no output bitmap.
MRESULT AnimGenImageFrameStart(AnimGenImageRecord *rec, MBITMAP **ppBitmap, bool *done);
// The common end: sets the generated flag, stores the output on success, returns the result.
MRESULT AnimGenImageFrameEnd(AnimGenImageRecord *rec, MBITMAP **ppBitmap, MRESULT r);

AnimGenImageNode *AnimGenFindImage(const AnimGenImageRecord *rec, MHandle hImage);

MRESULT s_QVAGI_GetVersionInfo(MHandle hGen, MVoid *pInfo);
MRESULT s_QVAGI_AddObj(MHandle hGen, MHandle hObject, MInt32 lBind);
MRESULT s_QVAGI_DeleteObj(MHandle hGen, MHandle hObject);
MRESULT s_QVAGI_RemoveAllObj(MHandle hGen);
MRESULT s_QVAGI_GetNewTextureCount(MHandle hGen, MInt32 *plCount);
MRESULT s_QVAGI_GetNewTexture(MHandle hGen, MInt32 lIndex, MHandle *phTexture);
MRESULT s_QVAGI_GetProp(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize);
MRESULT s_QVAGI_SetCallback(MHandle hGen, MVoid *pfnCallback, MVoid *pUserData);
MRESULT s_QVAGI_GetNewObjCount(MHandle hGen, MInt32 *plCount);
MRESULT s_QVAGI_GetListCount(MHandle hGen, MInt32 *plCount);
MRESULT s_QVAGI_GetKeyframeCount(MHandle hGen, MInt32 *plCount, MInt32 lIndex);
MRESULT s_QVAGI_GetKeyframe(MHandle hGen, MFloat *pfValues, MInt32 lIndex);
MRESULT s_QVAGI_GetMatrixList(MHandle hGen, AnimGenMatrixList **ppList, MInt32 lIndex);
MRESULT s_QVAGI_Get3DAnimation(MHandle hGen, AnimGen3DAnimation **ppAnimation);
MRESULT s_QVAGI_GetNewObj(MHandle hGen, MInt32 lIndex, MHandle *phObject);
MRESULT s_QVAGI_AddImage(MHandle hGen, MHandle hImage, MBITMAP *pSource, MBITMAP *pMask);
MRESULT s_QVAGI_DeleteImage(MHandle hGen, MHandle hImage);
MRESULT s_QVAGI_RemoveAllImage(MHandle hGen);
MRESULT s_QVAGI_GetPropEx(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                          MDWord dwSize);
// SetPropEx of classes with a per-image value (99) and of those without.
MRESULT s_QVAGI_SetPropExValue(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                               MDWord dwSize);
MRESULT s_QVAGI_SetPropExPosition(MHandle hGen, MHandle hImage, MDWord dwPropID, MVoid *pValue,
                                  MDWord dwSize);

// A class's own properties, called for the IDs the common ones do not know.
typedef MRESULT (*AnimGenImageClassProp)(MHandle hGen, AnimGenImageRecord *rec, MDWord id,
                                         MVoid *value, MDWord size);

namespace animgen_image_slots {

// Init: the record's defaults; keys and images held from before are freed.
template <class K>
MRESULT Init(MHandle hGen, const AnimGenInitInfo *) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  AnimGenKeysClear<K>(rec);
  return QVAG_Init_Image(rec);
}

template <class K>
MRESULT Destroy(MHandle hGen) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  QVAG_RemoveAllImage(rec);
  AnimGenKeysClear<K>(rec);
  AnimGenFreeObject(hGen);
  return MERR_NONE;
}

// The common properties first; their answers, a size error or an unknown image included, are
// passed on. Then the class's own.
template <AnimGenImageClassProp kClassProp>
MRESULT SetProp(MHandle hGen, MDWord dwPropID, MVoid *pValue, MDWord dwSize) {
  AnimGenImageRecord *rec = AnimGenImageRecordOf(hGen);
  if (!rec) return MERR_INVALID_PARAM;
  const MRESULT r = QVAG_SetProp_Image(rec, dwPropID, pValue, dwSize);
  if (r != MERR_UNSUPPORTED) return r;
  return kClassProp(hGen, rec, dwPropID, pValue, dwSize);
}

}  // namespace animgen_image_slots

// Fills the slots the image classes share; GetNewVertex stays null, GetNewImage and SetProp
// are the class's.
template <MDWord kClassID, class K, AnimGenImageClassProp kClassProp>
MVoid VQVAG_Image_InitInterface(AnimGenerator *t, bool perImageValue) {
  t->Init = animgen_image_slots::Init<K>;
  t->Destroy = animgen_image_slots::Destroy<K>;
  t->GetTypeID = animgen_slots::GetTypeID<kClassID>;
  t->GetVersionInfo = s_QVAGI_GetVersionInfo;
  t->AddObj = s_QVAGI_AddObj;
  t->DeleteObj = s_QVAGI_DeleteObj;
  t->RemoveAllObj = s_QVAGI_RemoveAllObj;
  t->GetNewTextureCount = s_QVAGI_GetNewTextureCount;
  t->GetNewTexture = s_QVAGI_GetNewTexture;
  t->SetProp = animgen_image_slots::SetProp<kClassProp>;
  t->GetProp = s_QVAGI_GetProp;
  t->SetCallback = s_QVAGI_SetCallback;
  t->GetNewObjCount = s_QVAGI_GetNewObjCount;
  t->Get3DMatrixListCount = s_QVAGI_GetListCount;
  t->Get3DMatrixListKeyframeCount = s_QVAGI_GetKeyframeCount;
  t->Get3DMatrixListKeyframe = s_QVAGI_GetKeyframe;
  t->Get3DMatrixList = s_QVAGI_GetMatrixList;
  t->Get3DAnimation = s_QVAGI_Get3DAnimation;
  t->GetNewObj = s_QVAGI_GetNewObj;
  t->AddImage = s_QVAGI_AddImage;
  t->DeleteImage = s_QVAGI_DeleteImage;
  t->RemoveAllImage = s_QVAGI_RemoveAllImage;
  t->SetPropEx = perImageValue ? s_QVAGI_SetPropExValue : s_QVAGI_SetPropExPosition;
  t->GetPropEx = s_QVAGI_GetPropEx;
}

// Key properties 125 and 128, the same in every class; 3 for another ID.
template <class K>
MRESULT AnimGenKeyProp(AnimGenImageRecord *rec, MDWord id, MVoid *value, MDWord size) {
  if (id == ANIMGEN_IMGPROP_DELETE_KEY) return AnimGenKeysDelete<K>(rec, value, size);
  if (id == ANIMGEN_IMGPROP_CLEAR_KEYS) {
    AnimGenKeysClear<K>(rec);
    return MERR_NONE;
  }
  return MERR_UNSUPPORTED;
}

#endif
