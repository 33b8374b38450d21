// The application of a component manager: the handle stored as global data 0xA000, where every
// create function of the UI finds the instance whose allocator it uses.
#ifndef QVUI_UI_CORE_UIAPP_GLOBAL_H
#define QVUI_UI_CORE_UIAPP_GLOBAL_H

#include "qvui/qvtypes.h"

// The application handle stored under QVCM_GLOBAL_APP, or null (no manager, nothing stored).
MHandle UIAPP_GetAppFromQVCM(MHandle hQvcm);

#endif
