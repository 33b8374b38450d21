// The platform's sleep for internal users (the engine's frame pacing). Time stamps come from
// MGetCurTimeStamp (qvui/qvkernel.h); both go through the test hooks of platform/qv_testhooks.h
// when a test installs them, so pacing is tested without real sleeps.
#ifndef QVUI_PLATFORM_QV_CLOCK_H
#define QVUI_PLATFORM_QV_CLOCK_H

#include "qvui/qvtypes.h"

// Sleeps for ms milliseconds (0 returns at once), or calls the test sleep hook instead.
void QvSleep(MDWord ms);

#endif
