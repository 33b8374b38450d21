// Internal seams for tests: a controllable clock and allocation failure injection.
// Not part of the exported interface; tests link the static libraries.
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

#endif
