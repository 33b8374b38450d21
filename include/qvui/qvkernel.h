/* Kernel services: millisecond time stamps, mutexes, events, random numbers and buffers for
 * machine code generated at run time. */
#ifndef QVUI_QVKERNEL_H
#define QVUI_QVKERNEL_H

#include "qvtypes.h"

typedef MVoid *MMutex;
typedef MVoid *MEvent;

/* A buffer for generated code: an anonymous private mapping, writable until MCodeUnlock arms
 * it, then readable and executable. */
typedef struct _tag_MCodeBuffer {
  MVoid *address;
  MDWord length;
} MCodeBuffer;

/* MEventWait without a time-out. */
#define MEVENT_WAIT_INFINITE 0xFFFFFFFFu

QV_BEGIN_DECLS

/* Milliseconds of a monotonic clock, wrapping at 32 bits: only differences are meaningful. */
QV_API MDWord MGetCurTimeStamp(void);

QV_API MMutex MMutexCreate(void);
QV_API MRESULT MMutexLock(MMutex mutex);
QV_API MRESULT MMutexUnlock(MMutex mutex);
QV_API MRESULT MMutexDestroy(MMutex mutex);

/* An event keeps no state: a signal wakes one thread waiting at that moment and is lost when
 * none waits. A waiter checks its own condition under a mutex of its own. */
QV_API MEvent MEventCreate(void);
QV_API MRESULT MEventSignal(MEvent event);
/* 0 when woken by a signal; 1 when the time-out (milliseconds) passed or a call failed. */
QV_API MRESULT MEventWait(MEvent event, MDWord timeout);
QV_API MRESULT MEventReset(MEvent event);
QV_API MRESULT MEventDestroy(MEvent event);

QV_API MLong MGetRandomNumber(void);
QV_API MRESULT MSrand(MDWord seed);

QV_API MCodeBuffer *MCodeAlloc(MDWord length);
/* Locks the first `length` bytes into RAM and returns the address to write the code to. When
 * the system's locking limit refuses, the buffer is still usable and the address is returned. */
QV_API MVoid *MCodeLock(MCodeBuffer *buffer, MDWord length);
/* Makes the whole buffer readable and executable (no longer writable) after flushing the caches;
 * `length` is not used. 0 on success, 1 when protecting, flushing or synchronising failed, 2 for
 * a null or unmapped buffer. */
QV_API MRESULT MCodeUnlock(MCodeBuffer *buffer, MDWord length);
QV_API MVoid MCodeFree(MCodeBuffer *buffer);

QV_END_DECLS

#endif
