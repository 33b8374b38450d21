// The codec factory's handle and the helpers its decoder components share: creation of a
// component object in the codec memory context, the version every library component reports,
// the property-size rule, and the internal steps that the zoom path, the viewport decoder and
// the bitmap API call.
#ifndef QVUI_IMAGING_CODEC_INTERNAL_H
#define QVUI_IMAGING_CODEC_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "imaging/md_global.h"
#include "qvui/qvbitmap.h"
#include "qvui/qvcm.h"
#include "qvui/qvcolor.h"
#include "qvui/qvcodec.h"
#include "qvui/qvcolorconv.h"
#include "qvui/qvmdutils.h"
#include "qvui/qvmem.h"

// A format of the post-processing step: new colour ID with its description.
struct MCodecPPFormat {
  MUInt32 id;
  MUInt32 hSub, vSub, planes, bpp;
};

// Source lines kept between zoom calls that walk down an image: a strip buffer of decoded
// (scaled) lines with the rectangle it holds.
struct MCodecLineCache {
  MInt32 valid;
  MRECT rect;  // columns and lines held, in decoded coordinates
  MUInt32 format;
  MInt32 shift;
  MInt32 targetW, targetH;
  MByte *block;  // owner of the planes
  MByte *plane[3];
  MInt32 pitch[3];
  MInt32 capacity;  // lines plane 0 can hold
};

struct _tag_MCodec {
  MHandle hQvcm;
  MDecoder *comp;
  MUInt32 classId;
  MInt32 decoding;
  MUInt32 outFormat;     // old ID handed out (decoding) or asked of the encoder
  MUInt32 nativeFormat;  // old ID the component delivers or takes
  MUInt32 ccParams[10];
  MPixel outPixel, nativePixel;
  MCCHandle cc;
  MMgr *mgr;
  // Work buffer the converter reads from.
  MByte *work[3];
  MInt32 workPitch[3];
  MByte *icoMask;
  MInt32 icoMaskPitch;
  MInt32 workSize;
  MInt32 nativePlanes, outPlanes;
  MInt32 width, height;  // image size
  MInt32 decW, decH;     // size of the lines the component delivers
  MInt32 blockMode;
  MByte *palette;       // 256 entries of 4 bytes
  MByte *framePalette;  // the current frame's own palette
  MInt32 transIndex, frameTrans, frameTransIndex;
  MInt32 paletteGiven, passCount, multiPass, workReady, transSwitch;
  MCodecPPFormat ppDst, ppSrc;
  // Zoom path.
  MRECT zoom, prevZoom;
  MInt32 targetW, targetH, zImageW, zImageH;
  MInt32 zoomMode;
  MInt32 resize;
  MUInt32 yuvMatrix;
  MInt32 matrixSet;
  MCodecLineCache cache;
  MUInt32 fileType;
  MInt32 transEnabled;
  MInt32 *chromaTable[2];
  MInt32 rgb565Shortcut;
  // Encoding: the encoder component (comp stays null).
  MEncoder *enc;
};

// ---- components ----------------------------------------------------------------------------

// The memory context of codec objects: global data 0x80000001, the heap when absent.
inline MMemContext MdCodecMemContext(MHandle hQvcm) {
  return static_cast<MMemContext>(MdGetGlobalPtr(hQvcm, QVCM_GLOBAL_MEMCONTEXT));
}

// Allocates a zeroed component object of type T in the codec context; its head points at the
// operation table it holds. T starts with MDecoder head, then MDecoderVTable table and
// MMemContext ctx.
template <class T>
MRESULT MdNewComponent(MHandle hQvcm, MVoid **object, const MDecoderVTable &table) {
  if (hQvcm == nullptr || object == nullptr) return 2;
  const MMemContext ctx = MdCodecMemContext(hQvcm);
  T *o = static_cast<T *>(MMemAlloc(ctx, sizeof(T)));
  if (o == nullptr) return 4;
  std::memset(static_cast<void *>(o), 0, sizeof(T));
  o->table = table;
  o->head.vt = &o->table;
  o->head.hQvcm = hQvcm;
  o->ctx = ctx;
  *object = o;
  return 0;
}

template <class T>
MVoid MdFreeComponent(T *o) {
  MMemFree(o->ctx, o);
}

// Version 2.0.2 "01252007", as every library decoder component reports it.
MRESULT MdComponentVersion(MInt32 *major, MInt32 *minor, MInt32 *build, MChar *text, MInt32 length);

// Property values read and written by size; false when the size does not fit.
inline bool MdPropGet32(const MVoid *buffer, MInt32 size, MInt32 *v) {
  if (buffer == nullptr || size != 4) return false;
  std::memcpy(v, buffer, 4);
  return true;
}
inline MRESULT MdPropPut32(MVoid *buffer, MInt32 size, MInt32 v) {
  if (buffer == nullptr || size != 4) return 2;
  std::memcpy(buffer, &v, 4);
  return 0;
}
inline MRESULT MdPropPutPair(MVoid *buffer, MInt32 size, MInt32 a, MInt32 b) {
  if (buffer == nullptr || size != 8) return 2;
  const MInt32 v[2] = {a, b};
  std::memcpy(buffer, v, 8);
  return 0;
}

// Calls on a component through its table.
inline MRESULT MdCompGet(MDecoder *c, MUInt32 id, MVoid *buf, MInt32 size) {
  return c->vt->GetProp(c, id, buf, size);
}
inline MRESULT MdCompSet(MDecoder *c, MUInt32 id, MVoid *buf, MInt32 size) {
  return c->vt->SetProp(c, id, buf, size);
}

inline MRESULT MdEncGet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  return e->vt->GetProp(e, id, buf, size);
}
inline MRESULT MdEncSet(MEncoder *e, MUInt32 id, MVoid *buf, MInt32 size) {
  return e->vt->SetProp(e, id, buf, size);
}

// ---- codec steps ----------------------------------------------------------------------------

// A zeroed handle with the codec defaults (decoding) and its memory manager.
MRESULT MdNewCodec(MHandle hQvcm, MCodec **out);
MUInt32 GetCodecSubType(MUInt32 fileType);
MVoid DoQuickSort(QVCMComponentInfo *records, MInt32 first, MInt32 last);
// Opens a candidate component on the stream (multi-format: init argument, then InitWithType or
// InitWithName when `name` is given).
// A failure of the component's creation sets *notCreated (the search then ends).
MRESULT MdOpenComponent(MHandle hQvcm, MUInt32 classId, MStream stream, MUInt32 fileType,
                        MUInt32 initArg, MVoid *name, bool withName, bool *notCreated,
                        MDecoder **out);

MRESULT MOld_SetProp(MCodec *codec, MUInt32 id, MVoid *buffer, MInt32 size);
MRESULT MOld_GetProp(MCodec *codec, MUInt32 id, MVoid *buffer, MInt32 size);
MRESULT MOld_EncodeScanlines(MCodec *codec, MByte **planes, MInt32 *pitches, MInt32 *lines);
MRESULT MOld_DecodeScanlines(MCodec *codec, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                             MInt32 *lines);
MRESULT InitMemory(MCodec *codec, MInt32 lines);
MVoid MdFreeWorkBuffer(MCodec *codec);
bool bNeedAdjust(const MCodec *codec);
MRESULT s_YUVAdjustWithTable(MByte **planes, const MInt32 *pitches, MInt32 width, MInt32 lines,
                             MUInt32 colorId, const MInt32 *tableU, const MInt32 *tableV,
                             MInt32 hSub, MInt32 vSub);
MRESULT MdZoomDecodeScanlines(MCodec *codec, MByte **planes, MInt32 *pitches, MInt32 *firstLine,
                              MInt32 *lines);
MVoid MdFreeLineCache(MCodecLineCache *cache);
MVoid GetDecodeScaleSize(MInt32 imageW, MInt32 imageH, MInt32 srcW, MInt32 srcH, MInt32 dstW,
                         MInt32 dstH, MSIZE *size, MInt32 *shift);
MRESULT s_SetReizeAlgorithm(const MImageInfo *dst, const MImageInfo *src, MInt32 *algorithm);
// A post-processing format from an old ID.
MCodecPPFormat MdPPFormatOfOld(MUInt32 oldId);

#endif
