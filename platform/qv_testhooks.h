// Internal seams for tests, all in one place: allocation failure injection, a controllable clock
// and sleep, and the post-processor's seams. Not part of the exported interface; tests link the
// static libraries.
#ifndef QVUI_PLATFORM_QV_TESTHOOKS_H
#define QVUI_PLATFORM_QV_TESTHOOKS_H

#include "qvui/qvtypes.h"

// Makes the n-th allocation from now fail (1 = the next one); 0 turns failure injection off.
// Counts every allocation made through MMemAlloc, MMemRealloc, the static pools and MHugeMem*.
void QvTestFailAllocation(MInt32 n);
// The number of allocations counted since the last QvTestFailAllocation call.
MInt32 QvTestAllocationCount(void);
// True when the allocation being made now must fail (called by the allocators).
bool QvTestAllocationShouldFail(void);

// Replaces the clock behind MGetCurTimeStamp; a null function restores the real clock.
typedef MDWord (*QvTestClockFn)(MVoid *user);
void QvTestSetClock(QvTestClockFn fn, MVoid *user);

// Replaces the sleep behind QvSleep (platform/qv_clock.h; frame pacing sleeps through it); a null
// function restores the real sleep.
typedef void (*QvTestSleepFn)(MDWord ms, MVoid *user);
void QvTestSetSleep(QvTestSleepFn fn, MVoid *user);

// Makes a step of the INI file rewrite fail once (the next time it is taken): the sync of the
// temporary file, or its rename over the old file. 0 turns failure injection off.
#define QVTEST_FILE_SYNC 1u
#define QVTEST_FILE_RENAME 2u
void QvTestFailFileStep(MDWord steps);
// True when the file step being taken now must fail (called by the INI rewrite).
bool QvTestFileStepShouldFail(MDWord step);

// The number of threads inside MEventWait on an event, read under the event's lock: a test can
// signal while it knows a thread waits.
MInt32 QvTestEventWaiters(MVoid *event);

// The post-processor's seams (implemented in postprocess/): the processor of a slot (0..2) of a
// handle, forcing every rectangle through the generic kernel, and an observer of the rectangles
// (destination coordinates) each slot processes (null turns it off).
struct MPPProcessor;
const struct MPPProcessor *MPPTestProcessor(MHandle h, int slot);
void MPPTestForceGeneric(MHandle h, bool on);
typedef void (*MPPTestRectFn)(void *user, int slot, const MRECT *rect);
void MPPTestSetRectObserver(MHandle h, MPPTestRectFn fn, void *user);

#endif
