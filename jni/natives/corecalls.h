// The instance functions that the property, input, binding and resource natives call, through
// one table, so that a test can record what a native hands the core (records, sizes, messages)
// without a display. The table starts out as the real functions.
#ifndef QVUI_JNI_NATIVES_CORECALLS_H
#define QVUI_JNI_NATIVES_CORECALLS_H

#include "qvui/qvui.h"

struct QVJNI_CoreCalls {
  MRESULT (*SetProp)(MHandle app, MDWord id, MVoid *value, MInt32 size);
  MRESULT (*GetProp)(MHandle app, MDWord id, MVoid *value, MInt32 size);
  MRESULT (*InjectSysMessage)(MHandle app, MDWord id, QVUI_MsgParam p1, QVUI_MsgParam p2);
  MRESULT(*InitDisplayParam)
  (MHandle app, const QVUI_UID *uid, MInt32 displayType, MHandle window, MHandle deviceContext,
   const MRECT *viewport);
  MRESULT (*Hittest)(MHandle app, MInt32 x, MInt32 y, MHandle *widget, MDWord *elementId);
  MRESULT (*Snapshot)(MHandle app, const MRECT *rect, MBITMAP *bitmap);
  MRESULT (*CreateBitmap)(MHandle app, const QVUI_UID *uid, MDWord imageId, MBITMAP *bitmap);
  MRESULT (*DestroyBitmap)(MHandle app, MBITMAP *bitmap);
  MRESULT(*LoadString)
  (MHandle app, const QVUI_UID *uid, MDWord textId, MWChar *buffer, MInt32 capacity);
};

// The table in use; never null.
const QVJNI_CoreCalls *QVJNI_Core(void);
// Replaces the table (null restores the real functions); for tests.
MVoid QVJNI_SetCoreCalls(const QVJNI_CoreCalls *calls);
// The real functions.
const QVJNI_CoreCalls *QVJNI_RealCoreCalls(void);

#endif
