// Display surfaces: one area of the screen with a layout, z order, visibility and colour format,
// and the frames drawn on it in ascending z. The OpenGL surface is the only class: the engine
// draws into the window, so its lock, unlock, flip and update-region operations do nothing.
//
// Object = {block, component manager}; the block is the operation table followed by the fields.
// The generic initialiser fills every slot; a class's create function replaces some.
#ifndef QVUI_UI_CORE_UIDISPSURFACE_H
#define QVUI_UI_CORE_UIDISPSURFACE_H

#include "qvui/qvbitmap.h"
#include "qvui/qvtypes.h"

#define UIDISP_CLASS_SURFACE_GL 0xFFF0005u

// Notification a surface sends its frames before it goes: forget this surface.
#define UIDISP_NOTIFY_DETACH 3

// The Init parameter: fifteen words.
typedef struct _tag_DisplaySurfaceParam {
  MInt32 visible;
  MInt32 type;
  MInt32 left;
  MInt32 top;
  MInt32 width;
  MInt32 height;
  MInt32 z;
  MInt32 values[3];  // kept, not interpreted
  MUInt32 colorId;
  MHandle userData;
  MHandle app;
  MInt32 extra[2];  // not stored
} DisplaySurfaceParam;

typedef struct _tag_DisplayLayout {
  MInt32 left;
  MInt32 top;
  MInt32 width;
  MInt32 height;
} DisplayLayout;

// GetParam's answer: the screen rectangle, z order and colour format.
typedef struct _tag_DisplaySurfaceInfo {
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
  MInt32 z;
  MUInt32 colorId;
} DisplaySurfaceInfo;

typedef struct _tag_DisplaySurfaceInterface {
  /*  0 */ MRESULT (*Init)(MHandle surface, const DisplaySurfaceParam *param);
  /*  1 */ MRESULT (*Destroy)(MHandle surface);
  /*  2 */ MRESULT (*GetTypeID)(MHandle surface, MDWord *classId);
  /*  3 */ MRESULT (*Reserved3)(MHandle surface);
  /*  4 */ MInt32 (*IsVisible)(MHandle surface);
  /*  5 */ MRESULT (*SetVisible)(MHandle surface, MInt32 visible);
  /*  6 */ MRESULT (*SetLayout)(MHandle surface, const DisplayLayout *layout);
  /*  7 */ MRESULT (*GetLayout)(MHandle surface, DisplayLayout *layout);
  /*  8 */ MInt32 (*GetType)(MHandle surface);
  /*  9 */ MUInt32 (*GetCsType)(MHandle surface);
  /* 10 */ MRESULT (*AppendUpdateRegion)(MHandle surface, const MRECT *rect);
  /* 11 */ MRESULT (*Flip)(MHandle surface);
  /* 12 */ MRESULT (*RegFrame)(MHandle surface, MHandle frame, MInt32 z);
  /* 13 */ MRESULT (*UnRegFrame)(MHandle surface, MHandle frame);
  /* 14 */ MRESULT (*SetFrameZOrder)(MHandle surface, MHandle frame, MInt32 z);
  /* 15 */ MRESULT (*Lock)(MHandle surface, MBITMAP **bitmap, MBITMAP **mask);
  /* 16 */ MRESULT (*Unlock)(MHandle surface);
  /* 17 */ MRESULT (*GetParam)(MHandle surface, DisplaySurfaceInfo *info);
  /* 18 */ MRESULT (*DettachAllFrames)(MHandle surface);
} DisplaySurfaceInterface;

typedef struct _tag_DisplayFrameNode {
  struct _tag_DisplayFrameNode *next;
  MInt32 z;
  MHandle frame;
} DisplayFrameNode;

typedef struct _tag_DisplaySurfaceBlock {
  DisplaySurfaceInterface vt;
  MInt32 visible;
  MInt32 type;
  DisplayLayout layout;
  MInt32 z;
  MInt32 values[3];
  MUInt32 colorId;
  DisplayFrameNode **frames;  // a one-word cell holding the first node
  MHandle app;
  MHandle userData;
} DisplaySurfaceBlock;

// Every surface object starts with these two words.
typedef struct _tag_DisplaySurface {
  DisplaySurfaceBlock *block;
  MHandle hQvcm;
} DisplaySurface;

// The operation table of a surface object.
static inline const DisplaySurfaceInterface *UIDISPSUR_Vt(MHandle surface) {
  return &((DisplaySurface *)surface)->block->vt;
}

// Fills every slot with the generic operation.
MVoid QVDISPSUR_InitInterface(DisplaySurfaceInterface *vt);
MRESULT VUIDISPSUR_Init(MHandle surface, const DisplaySurfaceParam *param);
// Detaches every frame (each is told UIDISP_NOTIFY_DETACH and forgets the surface), then frees
// the frame list.
MRESULT VUIDISPSUR_Destroy(MHandle surface);

// Create function of the OpenGL surface (UIDISP_CLASS_SURFACE_GL). 2 null argument, 4 no memory.
MRESULT QVDispSurfaceOpenGL_CreateComponent(MHandle hQvcm, MVoid **object);

// Adds (or subtracts) the surface's left and top to the point; a null point is left alone.
MVoid UIDISPSUR_SurfaceToScreen(MHandle surface, MPOINT *point);
MVoid UIDISPSUR_ScreenToSurface(MHandle surface, MPOINT *point);

#endif
