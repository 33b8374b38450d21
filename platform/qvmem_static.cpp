// The two static pools with public entry points: the platform's (MMem*Static) and the UI's
// (QVUI_MMem*), which refuses requests of 10,240 bytes or more. Both run on the shared core.
#include "qvui/qvmem.h"

#include "platform/qv_pool.h"

MHandle MMemMgrCreate(MVoid *buffer, MDWord size) {
  return QvPoolCreate(kQvPlatformPoolLayout, buffer, size);
}

MVoid MMemMgrDestroy(MHandle /*pool*/) {}

MVoid *MMemAllocStatic(MHandle pool, MDWord size) {
  return QvPoolAlloc(kQvPlatformPoolLayout, pool, size);
}

MVoid MMemFreeStatic(MHandle pool, MVoid *block) {
  QvPoolFree(kQvPlatformPoolLayout, pool, block);
}

MVoid *MMemReallocStatic(MHandle pool, MVoid *block, MDWord size) {
  return QvPoolRealloc(kQvPlatformPoolLayout, pool, block, size);
}

MHandle QVUI_MMemMgrCreate(MVoid *buffer, MDWord size) {
  return QvPoolCreate(kQvUiPoolLayout, buffer, size);
}

MVoid QVUI_MMemMgrDestroy(MHandle /*pool*/) {}

MVoid *QVUI_MMemAllocStatic(MHandle pool, MDWord size) {
  return QvPoolAlloc(kQvUiPoolLayout, pool, size);
}

MVoid QVUI_MMemFreeStatic(MHandle pool, MVoid *block) {
  QvPoolFree(kQvUiPoolLayout, pool, block);
}

MVoid *QVUI_MMemReallocStatic(MHandle pool, MVoid *block, MDWord size) {
  return QvPoolRealloc(kQvUiPoolLayout, pool, block, size);
}
