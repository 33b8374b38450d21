// Display driver: keeps the registered surfaces in ascending z order (equal z in registration
// order) in a fixed array with a free chain, reports the device, flips the visible surfaces and
// creates frames.
#ifndef QVUI_UI_CORE_UIDISPDRV_H
#define QVUI_UI_CORE_UIDISPDRV_H

#include "qvui/qvtypes.h"

#define UIDISP_CLASS_DRIVER 0xF0001u

// The Init parameter: five words.
typedef struct _tag_DisplayDriverParam {
  MHandle app;
  MInt32 width;
  MInt32 height;
  MInt32 capacity;  // surfaces the list holds; below 1 means 4
  MInt32 device;
} DisplayDriverParam;

// GetDeviceParam's answer: eight words.
typedef struct _tag_DisplayDeviceParam {
  MInt32 count;
  MInt32 types[4];  // of the first four registered surfaces in z order
  MInt32 device;
  MInt32 height;
  MInt32 width;
} DisplayDeviceParam;

// CreateFrame's parameter: nine words.
typedef struct _tag_DisplayFrameParam {
  MInt32 surfaceType;
  MInt32 z;
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
  MDWord frameClass;
  MInt32 visible;
  MInt32 word;
} DisplayFrameParam;

// One entry of the surface list; entry 0 is the head of the chain of registered surfaces.
typedef struct _tag_DisplaySurfaceListEntry {
  MHandle surface;
  MInt32 z;
  MInt32 next;  // index of the next entry, 0 ends a chain
} DisplaySurfaceListEntry;

typedef struct _tag_DisplaySurfaceList {
  DisplaySurfaceListEntry *entries;  // capacity + 1
  MInt32 reserved;
  MInt32 firstFree;
  MInt32 capacity;
  MInt32 count;
} DisplaySurfaceList;

typedef struct _tag_DisplayDriverInterface {
  /*  0 */ MRESULT (*Init)(MHandle driver, const DisplayDriverParam *param);
  /*  1 */ MRESULT (*Destroy)(MHandle driver);
  /*  2 */ MRESULT (*GetTypeID)(MHandle driver, MDWord *classId);
  /*  3 */ MRESULT (*Reserved3)(MHandle driver);
  /*  4 */ MRESULT (*BeginPaint)(MHandle driver);
  /*  5 */ MRESULT (*EndPaint)(MHandle driver);
  /*  6 */ MRESULT (*GetDeviceParam)(MHandle driver, DisplayDeviceParam *out);
  /*  7 */ MRESULT (*RegSurface)(MHandle driver, MHandle surface, MInt32 z);
  /*  8 */ MRESULT (*UnregSurface)(MHandle driver, MHandle surface);
  /*  9 */ MRESULT (*GetSurface)(MHandle driver, MInt32 type, MHandle *surface);
  /* 10 */ MRESULT (*CreateFrame)(MHandle driver, const DisplayFrameParam *param, MHandle *frame);
  /* 11 */ MRESULT (*Flip)(MHandle driver);
} DisplayDriverInterface;

typedef struct _tag_DisplayDriverBlock {
  DisplayDriverInterface vt;
  DisplaySurfaceList *list;
  MInt32 width;
  MInt32 height;
  MInt32 device;
  MInt32 painting;
  MHandle app;
} DisplayDriverBlock;

typedef struct _tag_DisplayDriver {
  DisplayDriverBlock *block;
  MHandle hQvcm;
} DisplayDriver;

static inline const DisplayDriverInterface *UIDISPDRI_Vt(MHandle driver) {
  return &((DisplayDriver *)driver)->block->vt;
}

// Fills every slot with the generic operation.
MVoid UIDISPDRI_InitInterface(DisplayDriverInterface *vt);
MRESULT VUIDISPDRI_Init(MHandle driver, const DisplayDriverParam *param);
MRESULT VUIDISPDRI_Destroy(MHandle driver);
MRESULT VUIDISPDRI_Flip(MHandle driver);

// Create function of the normal driver (UIDISP_CLASS_DRIVER). 2 null argument, 4 no memory.
MRESULT UIDISPDRI_CreateComponent(MHandle hQvcm, MVoid **object);

#endif
