// The memory display frame: an off-screen bitmap of the frame's size and an optional 8-bit mask.
#include <string.h>

#include "qvui/qvcolor.h"
#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uidispframe.h"
#include "ui/core/uiutils.h"

namespace {

// Provides frames that keep their own pixels, apart from those of the surface they are registered
// on. Creation leaves bitmap, mask and colour format zero; SetProp then allocates pixels at the
// frame's current size, and Lock just hands out the two pointers, so a caller must lock again
// after a property change. Rectangle, z order and registration come from the generic operations.
inline DisplayFrameMem *F(MHandle frame) {
  return (DisplayFrameMem *)frame;
}

MBITMAP *NewMask(MHandle frame) {
  return UTIL_MBitmapCreate(UIDISPFRA_GetWidth(frame), UIDISPFRA_GetHeight(frame), QVCOLOR_GRAY8);
}

MRESULT s_UIDISPFM_Destroy(MHandle frame) {
  DisplayFrameMem *f = F(frame);
  UTIL_MBitmapFree(f->bitmap);
  UTIL_MBitmapFree(f->mask);
  f->bitmap = f->mask = MNull;
  VUIDISPFRA_Destroy(frame);
  // Comes last, since f itself lies in the memory released here.
  __UTIL_OBJ_Free(f->hQvcm, frame);
  return 0;
}

MRESULT s_UIDISPFM_GetTypeID(MHandle frame, MDWord *classId) {
  (void)frame;
  if (!classId) return MERR_INVALID_PARAM;
  *classId = UIDISP_CLASS_MEMFRAME;
  return 0;
}

MRESULT s_UIDISPFM_Lock(MHandle frame, MBITMAP **bitmap, MBITMAP **mask) {
  if (!bitmap || !mask) return MERR_INVALID_PARAM;
  *bitmap = F(frame)->bitmap;
  *mask = F(frame)->mask;
  return 0;
}

MRESULT s_UIDISPFM_Unlock(MHandle frame) {
  (void)frame;
  return 0;
}

MRESULT s_UIDISPFM_SetProp(MHandle frame, MDWord id, MInt32 value) {
  DisplayFrameMem *f = F(frame);
  if (id == UIDISPFM_PROP_MASK) {
    if (value == 0) {
      UTIL_MBitmapFree(f->mask);
      f->mask = MNull;
      f->maskFlag = 0;
    } else if (f->maskFlag == 0) {
      // The flag is set only once the mask exists, so a failed allocation leaves the property at
      // 0. A second non-zero value changes nothing while the flag is set.
      if (!f->mask && !(f->mask = NewMask(frame))) return MERR_NO_MEMORY;
      f->maskFlag = value;
    }
    return 0;
  }
  if (id == UIDISPFM_PROP_COLOR) {
    const MUInt32 colorId = (MUInt32)value;
    if (colorId == f->colorId) return 0;
    // The new pixels are made first, so a failure leaves the frame as it was.
    MBITMAP *bitmap =
        UTIL_MBitmapCreate(UIDISPFRA_GetWidth(frame), UIDISPFRA_GetHeight(frame), colorId);
    if (!bitmap) return MERR_NO_MEMORY;
    MBITMAP *mask = MNull;
    // The mask's format does not depend on the colour, but it is made again so that both bitmaps
    // have the frame's present size.
    if (f->maskFlag && !(mask = NewMask(frame))) {
      // The new bitmap is not yet in the frame, so nothing else would free it.
      UTIL_MBitmapFree(bitmap);
      return MERR_NO_MEMORY;
    }
    UTIL_MBitmapFree(f->bitmap);
    UTIL_MBitmapFree(f->mask);
    f->bitmap = bitmap;
    f->mask = mask;
    f->colorId = colorId;
    return 0;
  }
  return MERR_UNSUPPORTED;
}

MRESULT s_UIDISPFM_GetProp(MHandle frame, MDWord id, MInt32 *value) {
  if (!value) return MERR_INVALID_PARAM;
  if (id == UIDISPFM_PROP_MASK) {
    *value = F(frame)->maskFlag;
    return 0;
  }
  if (id == UIDISPFM_PROP_COLOR) {
    *value = (MInt32)F(frame)->colorId;
    return 0;
  }
  return MERR_UNSUPPORTED;
}

}  // namespace

MRESULT UIDISPFM_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  DisplayFrameMem *f =
      (DisplayFrameMem *)UTIL_MMemAlloc(UIAPP_GetAppFromQVCM(hQvcm), sizeof(DisplayFrameMem));
  if (!f) return MERR_NO_MEMORY;
  memset(f, 0, sizeof(*f));
  f->pBlock = &f->block;
  f->hQvcm = hQvcm;
  DisplayFrameInterface *vt = &f->block.vt;
  // Init stays generic, so a frame has no pixels until SetProp gives it a format.
  UIDISPFRA_InitInterface(vt);
  vt->Destroy = s_UIDISPFM_Destroy;
  vt->GetTypeID = s_UIDISPFM_GetTypeID;
  vt->Lock = s_UIDISPFM_Lock;
  vt->Unlock = s_UIDISPFM_Unlock;
  vt->EraseBkColor = UIDISPFRA_EraseBkColorLocked;
  vt->SetProp = s_UIDISPFM_SetProp;
  vt->GetProp = s_UIDISPFM_GetProp;
  *object = f;
  return 0;
}
