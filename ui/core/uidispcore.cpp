// Display core: builds the driver and up to four surfaces from a display profile.
#include "ui/core/uidispcore.h"

#include <string.h>

#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispsurface.h"

namespace {

// Turns a display profile into one driver and its surfaces. The profile is checked first, then the
// driver is created and initialised, then each surface is created, initialised and registered with
// that driver. The driver handle doubles as the sign of a built core: Init refuses a core that has
// one, GetProp refuses one that has none. A build that fails part way is torn down whole, so no
// half-built display remains.
inline DisplayCore *C(MHandle core) {
  return (DisplayCore *)core;
}

// The driver goes first, because the generic one keeps the surface handles in its list. Null
// handles are skipped and each one is cleared, so this also works on a half-built core, and a
// second call finds nothing to do.
MVoid Teardown(DisplayCore *c) {
  if (c->driver) UIDISPDRI_Vt(c->driver)->Destroy(c->driver);
  c->driver = MNull;
  for (MHandle &s : c->surfaces) {
    if (s) UIDISPSUR_Vt(s)->Destroy(s);
    s = MNull;
  }
}

// Creates a component and refuses a call that succeeds without an object.
MRESULT Create(MHandle hQvcm, MDWord classId, MHandle *object) {
  MVoid *obj = MNull;
  MRESULT res = QVCM_CreateComponent(hQvcm, classId, &obj);
  // Build calls through the handle's function table right after a success, so a null object has to
  // become an error here.
  if (res == 0 && !obj) res = MERR_INVALID_PARAM;
  *object = res == 0 ? obj : MNull;
  return res;
}

MRESULT Build(DisplayCore *c, const DisplayProfile *p) {
  MRESULT res = Create(c->hQvcm, p->driverClass, &c->driver);
  if (res == 0) {
    // The surface count becomes the capacity of the generic driver's list, which must exist before
    // the loop below registers surfaces in it.
    const DisplayDriverParam dp = {p->app, p->width, p->height, p->surfaceCount, p->device};
    res = UIDISPDRI_Vt(c->driver)->Init(c->driver, &dp);
  }
  for (MInt32 i = 0; res == 0 && i < p->surfaceCount; i++) {
    const DisplaySurfaceEntry &e = p->surfaces[i];
    res = Create(c->hQvcm, e.classId, &c->surfaces[i]);
    if (res != 0) break;
    // The three values are rotated on the way: entry values {10, 20, 30} reach the surface as {20,
    // 30, 10}.
    const DisplaySurfaceParam sp = {e.visible,
                                    e.type,
                                    e.left,
                                    e.top,
                                    e.width,
                                    e.height,
                                    e.z,
                                    {e.values[1], e.values[2], e.values[0]},
                                    UIDISP_SURFACE_COLOR,
                                    p->userData,
                                    p->app,
                                    {e.extra[0], e.extra[1]}};
    MHandle s = c->surfaces[i];
    res = UIDISPSUR_Vt(s)->Init(s, &sp);
    if (res == 0) res = UIDISPDRI_Vt(c->driver)->RegSurface(c->driver, s, e.z);
  }
  if (res != 0) Teardown(c);
  return res;
}

// Checks a profile before anything is made from it.
MRESULT CheckProfile(const DisplayProfile *p) {
  if (!p) return MERR_INVALID_PARAM;
  // Build indexes the core's fixed surface array up to this count. Zero passes and gives a driver
  // without surfaces; the surfaces pointer may then be null.
  if (p->surfaceCount > UIDISP_MAX_SURFACES) return MERR_UNSUPPORTED;
  if (p->surfaceCount > 0 && !p->surfaces) return MERR_INVALID_PARAM;
  return 0;
}

MRESULT s_UIDISPCORE_Init(MHandle core, const DisplayProfile *profile) {
  MRESULT res = CheckProfile(profile);
  if (res != 0) return res;
  if (C(core)->driver) return MERR_BAD_STATE;
  return Build(C(core), profile);
}

MRESULT s_UIDISPCORE_Destroy(MHandle core) {
  if (!core) return MERR_INVALID_PARAM;
  Teardown(C(core));
  __UTIL_OBJ_Free(C(core)->hQvcm, core);
  return 0;
}

MRESULT s_UIDISPCORE_GetTypeID(MHandle core, MDWord *classId) {
  (void)core;
  if (!classId) return MERR_INVALID_PARAM;
  *classId = UIDISP_CLASS_CORE;
  return 0;
}

MRESULT s_UIDISPCORE_Reserved(MHandle core) {
  (void)core;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPCORE_GetProp(MHandle core, MDWord id, MVoid *record, MInt32 size, MInt32 ignored) {
  (void)ignored;
  MHandle driver = C(core)->driver;
  if (!driver || (id != UIDISPCORE_PROP_DEVICE && id != UIDISPCORE_PROP_SURFACE))
    return MERR_UNSUPPORTED;
  if (!record) return MERR_INVALID_PARAM;
  if (id == UIDISPCORE_PROP_DEVICE) {
    if (size < (MInt32)sizeof(DisplayDeviceParam)) return MERR_INVALID_PARAM;
    return UIDISPDRI_Vt(driver)->GetDeviceParam(driver, (DisplayDeviceParam *)record);
  }
  if (size < (MInt32)sizeof(DisplaySurfaceQuery)) return MERR_INVALID_PARAM;
  // The record is input and output at once: its type selects the surface, and the other fields are
  // written only after both calls succeed.
  DisplaySurfaceQuery *q = (DisplaySurfaceQuery *)record;
  MHandle surface = MNull;
  MRESULT res = UIDISPDRI_Vt(driver)->GetSurface(driver, q->type, &surface);
  if (res != 0) return res;
  if (!surface) return MERR_INVALID_PARAM;
  DisplaySurfaceInfo info;
  res = UIDISPSUR_Vt(surface)->GetParam(surface, &info);
  if (res != 0) return res;
  q->left = info.left;
  q->top = info.top;
  q->right = info.right;
  q->bottom = info.bottom;
  q->z = info.z;
  q->colorId = info.colorId;
  return 0;
}

MRESULT s_UIDISPCORE_SetProp(MHandle core, MDWord id, MVoid *value, MInt32 size) {
  (void)core;
  (void)id;
  (void)value;
  (void)size;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPCORE_ChangeProfile(MHandle core, const DisplayProfile *profile) {
  if (!core) return MERR_INVALID_PARAM;
  MRESULT res = CheckProfile(profile);
  if (res != 0) return res;
  DisplayCore *c = C(core);
  // The new profile has passed its check by now, so a rejected one leaves the old display
  // standing. Frames are detached while driver and surfaces still exist. If the rebuild fails, the
  // core stays empty; the old display is not restored.
  for (MHandle s : c->surfaces)
    if (s) UIDISPSUR_Vt(s)->DettachAllFrames(s);
  Teardown(c);
  return Build(c, profile);
}

}  // namespace

MRESULT UIDISPCORE_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  DisplayCore *c = (DisplayCore *)UTIL_MMemAlloc(UIAPP_GetAppFromQVCM(hQvcm), sizeof(DisplayCore));
  if (!c) return MERR_NO_MEMORY;
  // Init and Teardown take a null handle as not built, so the block must start zeroed.
  memset(c, 0, sizeof(*c));
  c->vtp = &c->vt;
  c->hQvcm = hQvcm;
  c->vt.Init = s_UIDISPCORE_Init;
  c->vt.Destroy = s_UIDISPCORE_Destroy;
  c->vt.GetTypeID = s_UIDISPCORE_GetTypeID;
  c->vt.Reserved3 = s_UIDISPCORE_Reserved;
  c->vt.GetProp = s_UIDISPCORE_GetProp;
  c->vt.SetProp = s_UIDISPCORE_SetProp;
  c->vt.ChangeProfile = s_UIDISPCORE_ChangeProfile;
  *object = c;
  return 0;
}

MHandle UIDISPCORE_GetDriver(MHandle core) {
  return core ? C(core)->driver : MNull;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
#include "qvui/qvui.h"
#include "ui/core/uidispframe.h"
// These sizes hold only where a pointer is one four-byte word: nine words make 36 bytes. Adding a
// field to one of these records stops the 32-bit build here.
static_assert(sizeof(DisplayProfile) == 36, "a display profile is nine words");
static_assert(sizeof(DisplaySurfaceEntry) == 56, "a surface entry is fourteen words");
static_assert(sizeof(DisplayDeviceParam) == 32, "the device parameter is eight words");
static_assert(sizeof(QVUI_DisplayInfo) == 28, "the display information is seven words");
static_assert(sizeof(DisplaySurfaceParam) == 60, "the surface parameter is fifteen words");
static_assert(sizeof(DisplayFrameInitParam) == 36, "the frame parameter is nine words");
static_assert(sizeof(DisplayFrameParam) == 36, "the frame request is nine words");
static_assert(sizeof(DisplayDriverParam) == 20, "the driver parameter is five words");
static_assert(sizeof(DisplaySurfaceList) == 20, "the surface list header is five words");
#endif
