// Texts of the generic result codes, as the host binding reports them.
#ifndef QVUI_PLATFORM_QV_RESULT_H
#define QVUI_PLATFORM_QV_RESULT_H

#include "qvui/qverror.h"

// "unknown", "invalid param", ... for the codes 1 to 13; null for any other code.
const MChar *QvResultText(MRESULT code);

#endif
