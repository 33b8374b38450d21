// The normal display driver: the generic driver that also creates frames on its surfaces.
#include <string.h>

#include "qvui/qvcm.h"
#include "qvui/qverror.h"
#include "platform/ui_alloc.h"
#include "ui/core/uiapp_global.h"
#include "ui/core/uidispdrv.h"
#include "ui/core/uidispframe.h"

namespace {

// Builds the driver component and lets it create frames on the surfaces it holds. The create
// function points pBlock at the block inside the same allocation, fills the table with the generic
// operations and then replaces three of them. pBlock and hQvcm must stay first, in this order,
// because UIDISPDRI_Vt reads the object as a DisplayDriver.
struct DriverNormal {
  DisplayDriverBlock *pBlock;
  MHandle hQvcm;
  DisplayDriverBlock block;
};

MRESULT s_UIDISPDRI_Destroy(MHandle driver) {
  // The generic part must run first, since the free releases the block it works on.
  VUIDISPDRI_Destroy(driver);
  __UTIL_OBJ_Free(((DriverNormal *)driver)->hQvcm, driver);
  return 0;
}

MRESULT s_UIDISPDRI_GetTypeID(MHandle driver, MDWord *classId) {
  (void)driver;
  if (!classId) return MERR_INVALID_PARAM;
  *classId = UIDISP_CLASS_DRIVER;
  return 0;
}

MRESULT s_UIDISPDRI_CreateFrame(MHandle driver, const DisplayFrameParam *param, MHandle *frame) {
  if (!param || !frame) return MERR_INVALID_PARAM;
  *frame = MNull;
  MVoid *obj = MNull;
  MRESULT res = QVCM_CreateComponent(((DriverNormal *)driver)->hQvcm, param->frameClass, &obj);
  if (res == 0 && !obj) res = MERR_INVALID_PARAM;
  if (res != 0) return res;
  MHandle surface = MNull;
  res = UIDISPDRI_Vt(driver)->GetSurface(driver, param->surfaceType, &surface);
  if (res == 0) {
    // DisplayFrameInitParam takes z after the rectangle, while DisplayFrameParam has it before, so
    // the values are reordered here by position.
    const DisplayFrameInitParam init = {driver,     surface,        param->left,
                                        param->top, param->right,   param->bottom,
                                        param->z,   param->visible, param->word};
    res = UIDISPFRA_Vt(obj)->Init(obj, &init);
  }
  if (res != 0) {
    UIDISPFRA_Vt(obj)->Destroy(obj);
    return res;
  }
  *frame = obj;
  return 0;
}

}  // namespace

MRESULT UIDISPDRI_CreateComponent(MHandle hQvcm, MVoid **object) {
  if (!hQvcm || !object) return MERR_INVALID_PARAM;
  DriverNormal *d =
      (DriverNormal *)UTIL_MMemAlloc(UIAPP_GetAppFromQVCM(hQvcm), sizeof(DriverNormal));
  if (!d) return MERR_NO_MEMORY;
  memset(d, 0, sizeof(*d));
  d->pBlock = &d->block;
  d->hQvcm = hQvcm;
  DisplayDriverInterface *vt = &d->block.vt;
  // The generic fill writes every slot, so it must come before the three replacements.
  UIDISPDRI_InitInterface(vt);
  vt->Destroy = s_UIDISPDRI_Destroy;
  vt->GetTypeID = s_UIDISPDRI_GetTypeID;
  vt->CreateFrame = s_UIDISPDRI_CreateFrame;
  *object = d;
  return 0;
}
