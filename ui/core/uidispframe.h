// Display frames: rectangles drawn on a surface. The normal frame is a window onto its surface's
// pixels; the memory frame owns an off-screen bitmap and an optional 8-bit mask.
//
// Object = {block, component manager, class data}; the block is the operation table followed by
// the fields. The generic initialiser fills every slot; a class's create function replaces some.
#ifndef QVUI_UI_CORE_UIDISPFRAME_H
#define QVUI_UI_CORE_UIDISPFRAME_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

#define UIDISP_CLASS_FRAME 0xFF10001u
#define UIDISP_CLASS_MEMFRAME 0xFF10003u

// Memory-frame properties: the mask flag and the colour format.
#define UIDISPFM_PROP_MASK 0xF001u
#define UIDISPFM_PROP_COLOR 0xF002u

// The z order that MoveToTop gives.
#define UIDISP_Z_TOP 0x7FFFFFFF

// The Init parameter: nine words.
typedef struct _tag_DisplayFrameInitParam {
  MHandle driver;
  MHandle surface;
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
  MInt32 z;
  MInt32 visible;
  MInt32 word;  // kept, not interpreted
} DisplayFrameInitParam;

// A frame object: a key and a value the frame keeps for its users.
typedef struct _tag_DisplayFrameObj {
  MVoid *key;
  MVoid *value;
} DisplayFrameObj;

typedef struct _tag_DisplayFrameObjNode {
  struct _tag_DisplayFrameObjNode *next;
  MVoid *key;
  MVoid *value;
} DisplayFrameObjNode;

typedef struct _tag_DisplayFrameInterface {
  /*  0 */ MRESULT (*Init)(MHandle frame, const DisplayFrameInitParam *param);
  /*  1 */ MRESULT (*Destroy)(MHandle frame);
  /*  2 */ MRESULT (*GetTypeID)(MHandle frame, MDWord *classId);
  /*  3 */ MRESULT (*Reserved3)(MHandle frame);
  /*  4 */ MInt32 (*GetVisible)(MHandle frame);
  /*  5 */ MRESULT (*SetVisible)(MHandle frame, MInt32 visible);
  /*  6 */ MRESULT (*SetClipRect)(MHandle frame, const MRECT *rect);
  /*  7 */ MRESULT (*Update)(MHandle frame, const MRECT *rects, MInt32 count);
  /*  8 */ MRESULT (*Lock)(MHandle frame, MBITMAP **bitmap, MBITMAP **mask);
  /*  9 */ MRESULT (*Unlock)(MHandle frame);
  /* 10 */ MRESULT (*InsertFrameObj)(MHandle frame, const DisplayFrameObj *obj);
  /* 11 */ MRESULT (*RemoveFrameObj)(MHandle frame, MVoid *key);
  /* 12 */ MRESULT (*MoveToTop)(MHandle frame);
  /* 13 */ MRESULT (*Restore)(MHandle frame);
  /* 14 */ MRESULT (*OnDispSurfaceNotify)(MHandle frame, MInt32 code, MInt32 arg);
  /* 15 */ MRESULT (*EraseBkColor)(MHandle frame, const MRECT *rect);
  /* 16 */ MRESULT (*GetCsType)(MHandle frame, MUInt32 *colorId);
  /* 17 */ MRESULT (*SetProp)(MHandle frame, MDWord id, MInt32 value);
  /* 18 */ MRESULT (*GetProp)(MHandle frame, MDWord id, MInt32 *value);
} DisplayFrameInterface;

typedef struct _tag_DisplayFrameBlock {
  DisplayFrameInterface vt;
  MInt32 visible;
  MRECT rect;  // in surface coordinates
  MHandle surface;
  MHandle driver;
  DisplayFrameObjNode *objects;  // newest first
  MInt32 z;
  MInt32 homeZ;
  MInt32 word;
} DisplayFrameBlock;

// Every frame object starts with these two words.
typedef struct _tag_DisplayFrame {
  DisplayFrameBlock *block;
  MHandle hQvcm;
} DisplayFrame;

// The normal frame: windows onto its surface's bitmap and mask, filled by Lock.
typedef struct _tag_DisplayFrameNormal {
  DisplayFrameBlock *pBlock;
  MHandle hQvcm;
  MBITMAP bitmap;
  MBITMAP mask;
  DisplayFrameBlock block;
} DisplayFrameNormal;

// The memory frame: its own bitmap and 8-bit mask (both may be null).
typedef struct _tag_DisplayFrameMem {
  DisplayFrameBlock *pBlock;
  MHandle hQvcm;
  MBITMAP *bitmap;
  MBITMAP *mask;
  MInt32 maskFlag;
  MUInt32 colorId;
  DisplayFrameBlock block;
} DisplayFrameMem;

static inline const DisplayFrameInterface *UIDISPFRA_Vt(MHandle frame) {
  return &((DisplayFrame *)frame)->block->vt;
}

// Fills every slot with the generic operation.
MVoid UIDISPFRA_InitInterface(DisplayFrameInterface *vt);
MRESULT VUIDISPFRA_Init(MHandle frame, const DisplayFrameInitParam *param);
MRESULT VUIDISPFRA_Destroy(MHandle frame);
// EraseBkColor of the frames that hold pixels: locks the frame (its own Lock), fills the
// rectangle (null: the whole frame) of the bitmap handed out with black, unlocks; Lock's result.
MRESULT UIDISPFRA_EraseBkColorLocked(MHandle frame, const MRECT *rect);

// Create functions of the normal (UIDISP_CLASS_FRAME) and memory (UIDISP_CLASS_MEMFRAME)
// frames. 2 null argument, 4 no memory.
MRESULT UIDISPFRA_CreateComponent(MHandle hQvcm, MVoid **object);
MRESULT UIDISPFM_CreateComponent(MHandle hQvcm, MVoid **object);

MInt32 UIDISPFRA_GetWidth(MHandle frame);
MInt32 UIDISPFRA_GetHeight(MHandle frame);
// (left, top) of the frame on its surface. 0, or 2 for null.
MRESULT UIDISPFRA_GetViewPort(MHandle frame, MPOINT *point);
// Screen to frame coordinates: 0; 5 without surface; 2 for null.
MRESULT UIDISPFRA_ScreenToFrame(MHandle frame, MPOINT *point);
// Frame to screen coordinates; nothing without surface or point.
MVoid UIDISPFRA_FrameToScreen(MHandle frame, MPOINT *point);

#endif
