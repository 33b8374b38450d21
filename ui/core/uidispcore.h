// Display core: builds the display pipeline (one driver, up to four surfaces) from a display
// profile, answers device and surface information, and rebuilds it for a new profile.
#ifndef QVUI_UI_CORE_UIDISPCORE_H
#define QVUI_UI_CORE_UIDISPCORE_H

#include "qvui/qvcolor.h"
#include "qvui/qvtypes.h"

#define UIDISP_CLASS_CORE 0xFF00001u
// The most surfaces a core holds.
#define UIDISP_MAX_SURFACES 4
// The colour format of surfaces built from a profile.
#define UIDISP_SURFACE_COLOR QVCOLOR_BGR888

// GetProp IDs: the driver's device parameter, and the information of one surface.
#define UIDISPCORE_PROP_DEVICE 1
#define UIDISPCORE_PROP_SURFACE 2

// One surface of a profile: fourteen words.
typedef struct _tag_DisplaySurfaceEntry {
  MInt32 type;  // also the index under which the UI system keeps the surface's frame
  MInt32 z;
  MInt32 left;
  MInt32 top;
  MInt32 width;
  MInt32 height;
  MInt32 unused;
  MInt32 values[3];  // entry words 7, 8 and 9: kept by the surface
  MInt32 visible;
  MDWord classId;
  MInt32 extra[2];  // handed to the surface's Init, not stored
} DisplaySurfaceEntry;

// A display profile: nine words, owned by whoever made it.
typedef struct _tag_DisplayProfile {
  MInt32 reserved;
  MDWord driverClass;
  MInt32 surfaceCount;
  DisplaySurfaceEntry *surfaces;
  MHandle userData;
  MHandle app;
  MInt32 device;
  MInt32 width;  // of surface entry 0
  MInt32 height;
} DisplayProfile;

// GetProp 2's record: a surface type in, that surface's information out.
typedef struct _tag_DisplaySurfaceQuery {
  MInt32 type;
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
  MInt32 z;
  MUInt32 colorId;
} DisplaySurfaceQuery;

typedef struct _tag_DisplayCoreInterface {
  /* 0 */ MRESULT (*Init)(MHandle core, const DisplayProfile *profile);
  /* 1 */ MRESULT (*Destroy)(MHandle core);
  /* 2 */ MRESULT (*GetTypeID)(MHandle core, MDWord *classId);
  /* 3 */ MRESULT (*Reserved3)(MHandle core);
  /* 4 */ MRESULT (*GetProp)(MHandle core, MDWord id, MVoid *record, MInt32 size, MInt32 ignored);
  /* 5 */ MRESULT (*SetProp)(MHandle core, MDWord id, MVoid *value, MInt32 size);
  /* 6 */ MRESULT (*ChangeProfile)(MHandle core, const DisplayProfile *profile);
} DisplayCoreInterface;

typedef struct _tag_DisplayCore {
  const DisplayCoreInterface *vtp;  // points to vt below
  MHandle hQvcm;
  MHandle driver;
  MHandle surfaces[UIDISP_MAX_SURFACES];
  DisplayCoreInterface vt;
} DisplayCore;

// Create function of the core (UIDISP_CLASS_CORE). 2 null argument, 4 no memory.
MRESULT UIDISPCORE_CreateComponent(MHandle hQvcm, MVoid **object);
// The core's driver, null for a null core.
MHandle UIDISPCORE_GetDriver(MHandle core);

#endif
