// Kernel services over POSIX: monotonic time stamps, mutexes, events, lrand48 and code buffers.
#include "qvui/qvkernel.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#if defined(__arm__)
#include <sys/syscall.h>
#endif

#include <atomic>

#include "platform/qv_clock.h"
#include "platform/qv_testhooks.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

std::atomic<QvTestClockFn> s_clockFn{nullptr};
std::atomic<MVoid *> s_clockUser{nullptr};
std::atomic<QvTestSleepFn> s_sleepFn{nullptr};
std::atomic<MVoid *> s_sleepUser{nullptr};

struct MutexRec {
  pthread_mutex_t mutex;
};

// The event keeps no state between waits: `waiters` counts the threads inside MEventWait and
// `wakeups` the signals granted to them, so that a signal wakes exactly one thread that is
// waiting and a spurious return of the condition wait is not mistaken for a signal.
struct EventRec {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  MDWord waiters;
  MDWord wakeups;
};

timespec MonotonicNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

}  // namespace

void QvTestSetClock(QvTestClockFn fn, MVoid *user) {
  s_clockUser.store(user);
  s_clockFn.store(fn);
}

void QvTestSetSleep(QvTestSleepFn fn, MVoid *user) {
  s_sleepUser.store(user);
  s_sleepFn.store(fn);
}

void QvSleep(MDWord ms) {
  QvTestSleepFn fn = s_sleepFn.load();
  if (fn) {
    fn(ms, s_sleepUser.load());
    return;
  }
  if (ms == 0) return;
  timespec left = {static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

MDWord MGetCurTimeStamp(void) {
  QvTestClockFn fn = s_clockFn.load();
  if (fn) return fn(s_clockUser.load());
  // A monotonic clock: the stamps measure intervals, and a step of the wall clock must not
  // make them jump.
  timespec ts = MonotonicNow();
  MUInt64 ms = (MUInt64)ts.tv_sec * 1000u + ((MUInt64)ts.tv_nsec / 1000u + 500u) / 1000u;
  return (MDWord)ms;
}

MMutex MMutexCreate(void) {
  MutexRec *rec = (MutexRec *)MMemAlloc(MNull, sizeof(MutexRec));
  if (!rec) return MNull;
  if (pthread_mutex_init(&rec->mutex, nullptr) != 0) {
    MMemFree(MNull, rec);
    return MNull;
  }
  return rec;
}

MRESULT MMutexLock(MMutex mutex) {
  if (!mutex) return MERR_INVALID_PARAM;
  return pthread_mutex_lock(&((MutexRec *)mutex)->mutex) == 0 ? MERR_NONE : MERR_UNKNOWN;
}

MRESULT MMutexUnlock(MMutex mutex) {
  if (!mutex) return MERR_INVALID_PARAM;
  return pthread_mutex_unlock(&((MutexRec *)mutex)->mutex) == 0 ? MERR_NONE : MERR_UNKNOWN;
}

MRESULT MMutexDestroy(MMutex mutex) {
  if (!mutex) return MERR_NONE;
  pthread_mutex_destroy(&((MutexRec *)mutex)->mutex);
  MMemFree(MNull, mutex);
  return MERR_NONE;
}

MEvent MEventCreate(void) {
  EventRec *rec = (EventRec *)MMemAlloc(MNull, sizeof(EventRec));
  if (!rec) return MNull;
  rec->waiters = 0;
  rec->wakeups = 0;
  if (pthread_mutex_init(&rec->mutex, nullptr) != 0) {
    MMemFree(MNull, rec);
    return MNull;
  }
  // Time-outs are measured on the monotonic clock, like the time stamps.
  pthread_condattr_t attr;
  bool ok = pthread_condattr_init(&attr) == 0;
  if (ok) {
    ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
         pthread_cond_init(&rec->cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
  }
  if (!ok) {
    pthread_mutex_destroy(&rec->mutex);
    MMemFree(MNull, rec);
    return MNull;
  }
  return rec;
}

MRESULT MEventSignal(MEvent event) {
  if (!event) return MERR_INVALID_PARAM;
  EventRec *rec = (EventRec *)event;
  // Taking the event's mutex means a thread that has entered MEventWait cannot miss the signal
  // between its check and its wait.
  if (pthread_mutex_lock(&rec->mutex) != 0) return MERR_UNKNOWN;
  MRESULT res = MERR_NONE;
  if (rec->wakeups < rec->waiters) {
    rec->wakeups++;
    if (pthread_cond_signal(&rec->cond) != 0) {
      rec->wakeups--;
      res = MERR_UNKNOWN;
    }
  }
  if (pthread_mutex_unlock(&rec->mutex) != 0) res = MERR_UNKNOWN;
  return res;
}

MRESULT MEventWait(MEvent event, MDWord timeout) {
  if (!event) return MERR_INVALID_PARAM;
  EventRec *rec = (EventRec *)event;
  if (pthread_mutex_lock(&rec->mutex) != 0) return MERR_UNKNOWN;
  timespec deadline = MonotonicNow();
  if (timeout != MEVENT_WAIT_INFINITE) {
    deadline.tv_sec += (time_t)(timeout / 1000u);
    deadline.tv_nsec += (long)(timeout % 1000u) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      deadline.tv_sec += 1;
    }
  }
  rec->waiters++;
  int rc = 0;
  while (rec->wakeups == 0 && rc == 0) {
    if (timeout == MEVENT_WAIT_INFINITE)
      rc = pthread_cond_wait(&rec->cond, &rec->mutex);
    else
      rc = pthread_cond_timedwait(&rec->cond, &rec->mutex, &deadline);
  }
  bool woken = rec->wakeups > 0;
  if (woken) rec->wakeups--;
  rec->waiters--;
  int urc = pthread_mutex_unlock(&rec->mutex);
  return (woken && urc == 0) ? MERR_NONE : MERR_UNKNOWN;
}

MInt32 QvTestEventWaiters(MVoid *event) {
  EventRec *rec = (EventRec *)event;
  pthread_mutex_lock(&rec->mutex);
  const MInt32 n = (MInt32)(rec->waiters - rec->wakeups);
  pthread_mutex_unlock(&rec->mutex);
  return n;
}

MRESULT MEventReset(MEvent event) {
  (void)event;
  return MERR_NONE;
}

MRESULT MEventDestroy(MEvent event) {
  if (!event) return MERR_INVALID_PARAM;
  EventRec *rec = (EventRec *)event;
  pthread_cond_destroy(&rec->cond);
  pthread_mutex_destroy(&rec->mutex);
  MMemFree(MNull, rec);
  return MERR_NONE;
}

MLong MGetRandomNumber(void) {
  return (MLong)lrand48();
}

MRESULT MSrand(MDWord seed) {
  srand48((long)seed);
  return MERR_NONE;
}

MCodeBuffer *MCodeAlloc(MDWord length) {
  if (length == 0) return MNull;
  MCodeBuffer *buf = (MCodeBuffer *)MMemAlloc(MNull, sizeof(MCodeBuffer));
  if (!buf) return MNull;
  void *mem = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    MMemFree(MNull, buf);
    return MNull;
  }
  buf->address = mem;
  buf->length = length;
  return buf;
}

MVoid *MCodeLock(MCodeBuffer *buffer, MDWord length) {
  if (!buffer || !buffer->address || length > buffer->length) return MNull;
  if (length != 0 && mlock(buffer->address, length) != 0) {
    // The locked-memory limit (RLIMIT_MEMLOCK) may refuse; the code still runs unlocked.
    if (errno != ENOMEM && errno != EPERM && errno != EAGAIN) return MNull;
  }
  return buffer->address;
}

MRESULT MCodeUnlock(MCodeBuffer *buffer, MDWord length) {
  (void)length;  // the whole buffer is armed
  if (!buffer || !buffer->address) return MERR_INVALID_PARAM;
  char *start = (char *)buffer->address;
  char *end = start + buffer->length;
  // Unlocking pages that were never locked (the limit refused) is harmless.
  munlock(start, buffer->length);
  bool ok = true;
#if defined(__arm__)
  // ARM's cache-flush system call: makes the instruction cache see the new code.
  if (syscall(0xF0002, start, end, 0) != 0) ok = false;
#else
  __builtin___clear_cache(start, end);
#endif
  if (mprotect(start, buffer->length, PROT_READ | PROT_EXEC) != 0) ok = false;
  if (msync(start, buffer->length, MS_INVALIDATE | MS_SYNC) != 0) ok = false;
  return ok ? MERR_NONE : MERR_UNKNOWN;
}

MVoid MCodeFree(MCodeBuffer *buffer) {
  if (!buffer) return;
  if (buffer->address) munmap(buffer->address, buffer->length);
  MMemFree(MNull, buffer);
}
