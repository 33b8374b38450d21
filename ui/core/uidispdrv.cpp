// Generic display driver: the surface list (a fixed array with a free chain; registered surfaces
// chained from the head entry in ascending z), painting and flipping.
#include "ui/core/uidispdrv.h"

#include <string.h>

#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uidispsurface.h"

namespace {

// Keeps surfaces in one array that carries two chains linked by index: the used entries, in
// ascending z from entry 0, and the free ones. Index 0 ends either chain, because entry 0 is the
// head and holds no surface. Init must allocate the list before surfaces can be registered, looked
// up by type or flipped. The driver only borrows the surface handles and destroys none of them.
inline DisplayDriverBlock *B(MHandle driver) {
  return ((DisplayDriver *)driver)->block;
}

MVoid FreeList(DisplayDriverBlock *b) {
  if (!b->list) return;
  UTIL_MMemFree(b->app, b->list->entries);
  UTIL_MMemFree(b->app, b->list);
  b->list = MNull;
}

MRESULT s_UIDISPDRI_GetTypeID(MHandle driver, MDWord *classId) {
  (void)driver;
  (void)classId;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPDRI_Reserved(MHandle driver) {
  (void)driver;
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPDRI_BeginPaint(MHandle driver) {
  B(driver)->painting = 1;
  return 0;
}

MRESULT s_UIDISPDRI_EndPaint(MHandle driver) {
  // Called through the table so that a driver with its own Flip gets that one. The painting flag
  // is still 1 during the flip and is cleared even if the flip fails.
  const MRESULT res = B(driver)->vt.Flip(driver);
  B(driver)->painting = 0;
  return res;
}

MRESULT s_UIDISPDRI_GetDeviceParam(MHandle driver, DisplayDeviceParam *out) {
  if (!out) return MERR_INVALID_PARAM;
  const DisplayDriverBlock *b = B(driver);
  if (b->list) {
    out->count = b->list->count;
    const DisplaySurfaceListEntry *e = b->list->entries;
    MInt32 n = 0;
    // At most four types are written, while count is the full number: with six surfaces, count is
    // 6 and types holds the four lowest in z.
    for (MInt32 i = e[0].next; i != 0 && n < 4; i = e[i].next)
      out->types[n++] = UIDISPSUR_Vt(e[i].surface)->GetType(e[i].surface);
  } else {
    out->count = 0;
  }
  out->device = b->device;
  out->height = b->height;
  out->width = b->width;
  return 0;
}

MRESULT s_UIDISPDRI_RegSurface(MHandle driver, MHandle surface, MInt32 z) {
  DisplaySurfaceList *list = B(driver)->list;
  if (!surface) return MERR_INVALID_PARAM;
  if (!list) return MERR_UNKNOWN;
  DisplaySurfaceListEntry *e = list->entries;
  for (MInt32 i = e[0].next; i != 0; i = e[i].next)
    if (e[i].surface == surface) return MERR_BAD_STATE;
  const MInt32 slot = list->firstFree;
  if (slot == 0) return MERR_BAD_STATE;
  // Must be read before the slot's next is reused for the z chain below.
  list->firstFree = e[slot].next;
  e[slot].surface = surface;
  e[slot].z = z;
  // After the last entry whose z is not greater: equal z keep their registration order.
  MInt32 prev = 0;
  while (e[prev].next != 0 && e[e[prev].next].z <= z) prev = e[prev].next;
  // With z values 1, 3, 7 in the chain, a new 3 is linked behind the old 3 and before the 7.
  e[slot].next = e[prev].next;
  e[prev].next = slot;
  list->count++;
  return 0;
}

MRESULT s_UIDISPDRI_UnregSurface(MHandle driver, MHandle surface) {
  DisplaySurfaceList *list = B(driver)->list;
  if (!surface) return MERR_INVALID_PARAM;
  if (!list) return MERR_UNKNOWN;
  DisplaySurfaceListEntry *e = list->entries;
  MInt32 prev = 0;
  while (e[prev].next != 0) {
    const MInt32 i = e[prev].next;
    if (e[i].surface != surface) {
      prev = i;
      continue;
    }
    // prev stays put, as its next now names the following entry. The freed slot goes to the front
    // of the free chain, so the next registration takes it. A surface that is not in the chain
    // changes nothing and still gives 0.
    e[prev].next = e[i].next;
    e[i].surface = MNull;
    e[i].z = 0;
    e[i].next = list->firstFree;
    list->firstFree = i;
    list->count--;
  }
  return 0;
}

MRESULT s_UIDISPDRI_GetSurface(MHandle driver, MInt32 type, MHandle *surface) {
  if (!surface) return MERR_INVALID_PARAM;
  *surface = MNull;
  const DisplaySurfaceList *list = B(driver)->list;
  if (!list) return MERR_UNKNOWN;
  const DisplaySurfaceListEntry *e = list->entries;
  // If two surfaces share a type, the one with the lower z is found.
  for (MInt32 i = e[0].next; i != 0; i = e[i].next) {
    if (UIDISPSUR_Vt(e[i].surface)->GetType(e[i].surface) == type) {
      *surface = e[i].surface;
      return 0;
    }
  }
  return MERR_UNKNOWN;
}

MRESULT s_UIDISPDRI_CreateFrame(MHandle driver, const DisplayFrameParam *param, MHandle *frame) {
  (void)driver;
  (void)param;
  (void)frame;
  return MERR_UNSUPPORTED;
}

}  // namespace

// Overwrites these slots, so a driver with its own CreateFrame or Flip has to set them after this
// call.
MVoid UIDISPDRI_InitInterface(DisplayDriverInterface *vt) {
  if (!vt) return;
  vt->Init = VUIDISPDRI_Init;
  vt->Destroy = VUIDISPDRI_Destroy;
  vt->GetTypeID = s_UIDISPDRI_GetTypeID;
  vt->Reserved3 = s_UIDISPDRI_Reserved;
  vt->BeginPaint = s_UIDISPDRI_BeginPaint;
  vt->EndPaint = s_UIDISPDRI_EndPaint;
  vt->GetDeviceParam = s_UIDISPDRI_GetDeviceParam;
  vt->RegSurface = s_UIDISPDRI_RegSurface;
  vt->UnregSurface = s_UIDISPDRI_UnregSurface;
  vt->GetSurface = s_UIDISPDRI_GetSurface;
  vt->CreateFrame = s_UIDISPDRI_CreateFrame;
  vt->Flip = VUIDISPDRI_Flip;
}

MRESULT VUIDISPDRI_Init(MHandle driver, const DisplayDriverParam *param) {
  if (!driver || !param || param->width <= 0 || param->height <= 0) return MERR_INVALID_PARAM;
  DisplayDriverBlock *b = B(driver);
  // Has to run before app is overwritten, since the old list is freed with the app it was
  // allocated from. A repeated Init thus drops all registrations.
  FreeList(b);
  b->width = param->width;
  b->height = param->height;
  b->device = param->device;
  b->app = param->app;
  b->painting = 0;
  const MInt32 capacity = param->capacity < 1 ? 4 : param->capacity;
  // Keeps the byte count for capacity + 1 entries, the extra one being the head, within a signed
  // 32-bit value.
  if (capacity > (MInt32)(0x7FFFFFFF / sizeof(DisplaySurfaceListEntry)) - 1) return MERR_NO_MEMORY;
  const MDWord bytes = (MDWord)((capacity + 1) * sizeof(DisplaySurfaceListEntry));
  DisplaySurfaceList *list = (DisplaySurfaceList *)UTIL_MMemAlloc(b->app, sizeof(*list));
  DisplaySurfaceListEntry *e =
      list ? (DisplaySurfaceListEntry *)UTIL_MMemAlloc(b->app, bytes) : MNull;
  if (!e) {
    UTIL_MMemFree(b->app, list);
    return MERR_NO_MEMORY;
  }
  memset(e, 0, bytes);
  // Chains the free slots: capacity 4 gives 1, 2, 3, 4 and then 0 as the end.
  for (MInt32 i = 1; i <= capacity; i++) e[i].next = i < capacity ? i + 1 : 0;
  e[0].surface = MNull;
  e[0].z = -1;
  e[0].next = 0;
  list->entries = e;
  list->reserved = 0;
  list->firstFree = 1;
  list->capacity = capacity;
  list->count = 0;
  b->list = list;
  return 0;
}

// Releases the list but neither the driver object nor its block; a second call finds no list to
// free.
MRESULT VUIDISPDRI_Destroy(MHandle driver) {
  if (!driver) return MERR_INVALID_PARAM;
  FreeList(B(driver));
  return 0;
}

MRESULT VUIDISPDRI_Flip(MHandle driver) {
  if (!driver) return MERR_INVALID_PARAM;
  const DisplaySurfaceList *list = B(driver)->list;
  if (!list) return 0;
  const DisplaySurfaceListEntry *e = list->entries;
  // A surface with a higher z is flipped after those below it; results of the single flips are not
  // passed on.
  for (MInt32 i = e[0].next; i != 0; i = e[i].next) {
    const DisplaySurfaceInterface *vt = UIDISPSUR_Vt(e[i].surface);
    if (vt->IsVisible(e[i].surface)) vt->Flip(e[i].surface);
  }
  return 0;
}
