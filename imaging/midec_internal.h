// The viewport decoder's handle, shared by its native and wrapper modes.
#ifndef QVUI_IMAGING_MIDEC_INTERNAL_H
#define QVUI_IMAGING_MIDEC_INTERNAL_H

#include "imaging/codec_internal.h"
#include "qvui/qvmidec.h"

struct MIDecFormat {
  MUInt32 id;
  MInt32 hSub, vSub, bpp, planes, interleave;
};

struct MIDecSlot {
  MRECT rect;  // decoded rectangle held
  MByte *block;
  MInt32 size;
  MByte *plane[3];
  MInt32 pitch[3];
  MInt32 planeSize0;
};

struct _tag_MIDecHandle {
  MHandle hQvcm;
  MMgr *mgr;
  MInt32 valid;
  MDecoder *comp;
  MInt32 ownsComp;
  MIDecFormat native, out;
  MInt32 resize;
  MInt32 width, height;
  MInt32 transIndex;
  MUInt32 matrix;
  MInt32 targetW, targetH;
  MRECT view;
  MInt32 rotation, mirror, orientation;
  MInt32 blockMode;
  MUInt32 fileType, classId;
  // Wrapper mode.
  MInt32 expand;
  MByte frame[MCODEC_FRAME_INFO_BYTES];
  MBITMAP second;
  MdPPWrapper *pp;
  MIDecSlot slot[2];
  MInt32 prevSlot, nextSlot;
  MInt32 reuseOff;
  MInt32 prevScale;
  MUInt32 prevFormat;
  MInt32 wrapper;
  MCodec *codec;
  // What the last call decoded (for tests and benchmarks): lines and columns of the part.
  MInt32 stripLines, stripColumns;
};

MRESULT s_MIDec_Create(MHandle hQvcm, MStream stream, MVoid *name, MUInt32 fileType,
                       MUInt32 initArg, const MUInt32 *excluded, MInt32 excludedCount,
                       MDecoder *component, MIDecHandle **out);
MRESULT MIDec_Wrapper_SetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size);
MRESULT MIDec_Wrapper_GetProp(MIDecHandle *h, MUInt32 id, MVoid *buf, MInt32 size);
MRESULT MIDec_Wrapper_Scanlines(MIDecHandle *h, MByte **planes, MInt32 *pitches, MInt32 *lineOffset,
                                MInt32 *lines);

#endif
