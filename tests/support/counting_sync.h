// The engine's asynchronous mode without a second thread: synchronisation functions whose waits
// return at once (signalled) and which count the locks, unlocks and semaphore releases, so that
// tests see the engine's locking balanced on one thread.
#ifndef QVUI_TESTS_SUPPORT_COUNTING_SYNC_H
#define QVUI_TESTS_SUPPORT_COUNTING_SYNC_H

#include "qvui/qvae.h"

namespace qvtest {

struct SyncCounts {
  int locks = 0;
  int unlocks = 0;
  int releases = 0;
};
inline SyncCounts g_sync;

namespace countingsync {
inline MRESULT SemCreate(MHandle *ph, MInt32, MInt32) {
  static int sems[4];
  static int next = 0;
  *ph = &sems[next++ % 4];
  return 0;
}
inline MRESULT SemWait(MHandle, MInt32, MInt32 *out) {
  *out = 0;
  return 0;
}
inline MRESULT SemRelease(MHandle) {
  ++g_sync.releases;
  return 0;
}
inline MRESULT Nop(MHandle) {
  return 0;
}
inline MRESULT MutexCreate(MHandle *ph) {
  static int m[2];
  static int next = 0;
  *ph = &m[next++ % 2];
  return 0;
}
inline MRESULT Lock(MHandle) {
  ++g_sync.locks;
  return 0;
}
inline MRESULT Unlock(MHandle) {
  ++g_sync.unlocks;
  return 0;
}
}  // namespace countingsync

// The functions, for QVAE_INIT_PARAM::pSyncProcs; the counts start again at 0.
inline const QVAE_SYNC_PROCS *CountingSync() {
  static const QVAE_SYNC_PROCS procs = {countingsync::SemCreate,   countingsync::SemWait,
                                        countingsync::SemRelease,  countingsync::Nop,
                                        countingsync::MutexCreate, countingsync::Lock,
                                        countingsync::Unlock,      countingsync::Nop};
  g_sync = SyncCounts{};
  return &procs;
}

}  // namespace qvtest

#endif
