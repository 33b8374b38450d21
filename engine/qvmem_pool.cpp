// The engine's static pool: the shared pool core with 20-byte pool and block headers. Word 0
// of the pool header holds the buffer size; the core keeps its four bookkeeping words after it.
// Word 0 of a block header is never written. Units start 20 + 32 i bytes from the start of the
// pool header, so the last unit ends inside the buffer.
#include "platform/qv_pool.h"
#include "qvui/qvaemem.h"
#include "qvui/qvmem.h"

namespace {
constexpr QvPoolLayout kEnginePoolLayout = {20, 1, 20, 1, 0};
}  // namespace

MHandle QVAE_MMemMgrCreate(MVoid *buffer, MDWord size) {
  MHandle pool = QvPoolCreate(kEnginePoolLayout, buffer, size);
  if (pool) static_cast<MDWord *>(pool)[0] = size;
  return pool;
}

MVoid QVAE_MMemMgrDestroy(MMemContext ctx, MHandle pool) {
  (void)ctx;
  (void)pool;
}

MVoid *QVUR_MMemAllocStatic(MHandle pool, MDWord size) {
  return QvPoolAlloc(kEnginePoolLayout, pool, size);
}

MVoid QVUR_MMemFreeStatic(MHandle pool, MVoid *block) {
  QvPoolFree(kEnginePoolLayout, pool, block);
}

MVoid *QVAE_MMemPoolAlloc(MHandle pool, MMemContext ctx, MDWord size) {
  if (pool) {
    MVoid *p = QvPoolAlloc(kEnginePoolLayout, pool, size);
    if (p) return p;
  }
  return MMemAlloc(ctx, size);
}

MVoid QVAE_MMemPoolFree(MHandle pool, MMemContext ctx, MVoid *block) {
  if (!block) return;
  if (pool && QvPoolContains(kEnginePoolLayout, pool, block)) {
    QvPoolFree(kEnginePoolLayout, pool, block);
    return;
  }
  MMemFree(ctx, block);
}
