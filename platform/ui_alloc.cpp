// UI allocator over the application's static pool and the heap.
#include "platform/ui_alloc.h"

#include <stdint.h>

#include <atomic>

#include "qvui/qvcm.h"
#include "qvui/qvmem.h"

namespace {

std::atomic<UTIL_AppPoolFn> s_poolAccessor{nullptr};

// The pool of an application, or false when it has none.
bool GetPool(MHandle app, MHandle *pool, const MVoid **buffer) {
  if (!app) return false;
  UTIL_AppPoolFn fn = s_poolAccessor.load();
  if (!fn) return false;
  *pool = MNull;
  *buffer = MNull;
  return fn(app, pool, buffer) && *pool && *buffer;
}

}  // namespace

UTIL_AppPoolFn UTIL_SetAppPoolAccessor(UTIL_AppPoolFn accessor) {
  return s_poolAccessor.exchange(accessor);
}

MVoid *UTIL_MMemAlloc(MHandle app, MDWord size) {
  MHandle pool;
  const MVoid *buffer;
  if (GetPool(app, &pool, &buffer)) {
    MVoid *block = QVUI_MMemAllocStatic(pool, size);
    if (block) return block;
  }
  return MMemAlloc(MNull, size);
}

MVoid UTIL_MMemFree(MHandle app, MVoid *block) {
  if (!block) return;
  MHandle pool;
  const MVoid *buffer;
  if (GetPool(app, &pool, &buffer)) {
    // The pool buffer is itself a live heap block, so no heap block can start inside it.
    uintptr_t start = (uintptr_t)buffer;
    uintptr_t p = (uintptr_t)block;
    if (p >= start && p - start < UTIL_APP_POOL_SIZE) {
      QVUI_MMemFreeStatic(pool, block);
      return;
    }
  }
  MMemFree(MNull, block);
}

MVoid __UTIL_OBJ_Free(MHandle hQvcm, MVoid *block) {
  if (!block) return;
  MHandle app = MNull;
  if (hQvcm && QVCM_GetGlobalData(hQvcm, QVCM_GLOBAL_APP, &app, QVCM_GLOBAL_PTR_SIZE) != 0)
    app = MNull;
  UTIL_MMemFree(app, block);
}

MVoid UTIL_CheckMemory(void) {}
