// UI allocator: small blocks from the application's static pool, everything else from the heap.
//
// The application object owns a pool of UTIL_APP_POOL_SIZE bytes (a QVUI_MMemMgrCreate pool over
// a heap buffer). It plugs that pool into the allocator by installing a pool accessor once
// (UTIL_SetAppPoolAccessor) before it hands its handle to anyone. Until an accessor is installed,
// and for a null application, every block comes from the heap.
#ifndef QVUI_PLATFORM_UI_ALLOC_H
#define QVUI_PLATFORM_UI_ALLOC_H

#include "qvui/qvtypes.h"

// Size of the application's pool buffer.
#define UTIL_APP_POOL_SIZE 0x80000u
// The component manager keeps the application handle as global data QVCM_GLOBAL_APP (qvcm.h).

// Fills the application's pool handle and the start of its pool buffer; returns MFALSE when the
// application has no pool (yet). Called with a non-null application only.
typedef MBool (*UTIL_AppPoolFn)(MHandle app, MHandle *pool, const MVoid **buffer);

// Installs the accessor (null removes it) and returns the previous one.
UTIL_AppPoolFn UTIL_SetAppPoolAccessor(UTIL_AppPoolFn accessor);

// A block from the application's pool, or from the heap when there is no pool or the pool
// refuses (requests of 10,240 bytes or more, a full pool); null when both fail.
MVoid *UTIL_MMemAlloc(MHandle app, MDWord size);
// Returns a block from UTIL_MMemAlloc of the same application: to the pool when its address lies
// inside the pool's buffer, else to the heap. A null block is ignored.
MVoid UTIL_MMemFree(MHandle app, MVoid *block);
// Frees a component object: the application is read from the manager's global data
// QVCM_GLOBAL_APP.
MVoid __UTIL_OBJ_Free(MHandle hQvcm, MVoid *block);
// Nothing to check; kept for the library's destroy sequence.
MVoid UTIL_CheckMemory(void);

#endif
