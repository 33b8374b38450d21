// The message texts of result codes.
#ifndef QVUI_JNI_QVJNI_ERRORS_H
#define QVUI_JNI_QVJNI_ERRORS_H

#include "qvui/qvtypes.h"

// The text of a result code, or null for a code without one.
const MChar *QVJNI_ErrorText(MInt32 code);

#endif
