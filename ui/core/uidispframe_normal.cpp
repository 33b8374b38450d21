// The normal display frame: a window onto its surface's pixels.
#include <string.h>

#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uidispsurface.h"
#include "ui/core/uiutils.h"

namespace {

// Gives access to the part of a surface's pixels that lies under the frame's rectangle. Lock locks
// the surface and clips its bitmap and mask into the two MBITMAP headers stored in the frame;
// Unlock passes on to the surface, so a successful Lock needs its Unlock while the frame is still
// attached. The frame allocates no pixels itself.
inline DisplayFrameNormal *F(MHandle frame) {
  return (DisplayFrameNormal *)frame;
}

MRESULT s_UIDISPFRA_Destroy(MHandle frame) {
  // Unregisters the frame while its memory still exists.
  VUIDISPFRA_Destroy(frame);
  __UTIL_OBJ_Free(F(frame)->hQvcm, frame);
  return 0;
}

MRESULT s_UIDISPFRA_GetTypeID(MHandle frame, MDWord *classId) {
  (void)frame;
  if (!classId) return MERR_INVALID_PARAM;
  *classId = UIDISP_CLASS_FRAME;
  return 0;
}

MRESULT s_UIDISPFRA_Lock(MHandle frame, MBITMAP **bitmap, MBITMAP **mask) {
  DisplayFrameNormal *f = F(frame);
  MHandle surface = f->block.surface;
  if (!bitmap || !mask || !surface) return MERR_INVALID_PARAM;
  MBITMAP *sb = MNull, *sm = MNull;
  const MRESULT res = UIDISPSUR_Vt(surface)->Lock(surface, &sb, &sm);
  if (res != 0) return res;
  // The windows are cut anew at each Lock, so they follow a rectangle changed by SetClipRect. A
  // surface without a bitmap leaves the stored header as it was, and that is still handed out.
  if (sb) UTIL_MBitmapClip(sb, &f->bitmap, &f->block.rect);
  if (sm) UTIL_MBitmapClip(sm, &f->mask, &f->block.rect);
  *bitmap = &f->bitmap;
  *mask = sm ? &f->mask : MNull;
  return 0;
}

MRESULT s_UIDISPFRA_Unlock(MHandle frame) {
  MHandle surface = F(frame)->block.surface;
  if (!surface) return MERR_INVALID_PARAM;
  return UIDISPSUR_Vt(surface)->Unlock(surface);
}

}  // namespace

MRESULT UIDISPFRA_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  DisplayFrameNormal *f =
      (DisplayFrameNormal *)UTIL_MMemAlloc(UIAPP_GetAppFromQVCM(hQvcm), sizeof(DisplayFrameNormal));
  if (!f) return MERR_NO_MEMORY;
  memset(f, 0, sizeof(*f));
  f->pBlock = &f->block;
  f->hQvcm = hQvcm;
  DisplayFrameInterface *vt = &f->block.vt;
  UIDISPFRA_InitInterface(vt);
  vt->Destroy = s_UIDISPFRA_Destroy;
  vt->GetTypeID = s_UIDISPFRA_GetTypeID;
  vt->Lock = s_UIDISPFRA_Lock;
  vt->Unlock = s_UIDISPFRA_Unlock;
  vt->EraseBkColor = UIDISPFRA_EraseBkColorLocked;
  *object = f;
  return 0;
}
