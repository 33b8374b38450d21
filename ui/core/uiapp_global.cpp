// The application stored as the component manager's global data.
#include "ui/core/uiapp_global.h"

#include "qvui/qvcm.h"

MHandle UIAPP_GetAppFromQVCM(MHandle hQvcm) {
  MHandle app = MNull;
  if (!hQvcm || QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE) != 0)
    return MNull;
  return app;
}
