/* Memory: context-aware allocation (heap or static pool), byte operations, huge blocks and the
 * two static pools (the platform's and the UI's, which refuses requests of 10,240 bytes or more).
 */
#ifndef QVUI_QVMEM_H
#define QVUI_QVMEM_H

#include "qvtypes.h"

/* Allocation calls come in families told apart by their first argument: the general and huge-block
   ones take a context, the static ones a pool handle from a create call, so a pool must be created
   before its first request. */
QV_BEGIN_DECLS

QV_API MVoid *MMemAlloc(MMemContext ctx, MDWord size);
QV_API MVoid MMemFree(MMemContext ctx, MVoid *block);
/* The block pointer is passed by value, so the caller's copy cannot be updated here; carry on with
   the returned address. */
QV_API MVoid *MMemRealloc(MMemContext ctx, MVoid *block, MDWord size);
/* The fill value is a single byte and the count is in bytes: four 32-bit words need 16. */
QV_API MVoid *MMemSet(MVoid *dst, MByte value, MDWord count);
QV_API MVoid *MMemCpy(MVoid *dst, const MVoid *src, MDWord count);
QV_API MVoid *MMemMove(MVoid *dst, const MVoid *src, MDWord count);
QV_API MInt32 MMemCmp(const MVoid *a, const MVoid *b, MDWord count);

QV_API MVoid *MHugeMemAlloc(MMemContext ctx, MDWord size);
QV_API MVoid MHugeMemFree(MMemContext ctx, MVoid *block);
QV_API MVoid *MHugeMemReAlloc(MMemContext ctx, MVoid *block, MDWord size);
QV_API MVoid *MHugeMemLock(MMemContext ctx, MVoid *block);
QV_API MVoid MHugeMemUnlock(MMemContext ctx, MVoid *block);

QV_API MHandle MMemMgrCreate(MVoid *buffer, MDWord size);
QV_API MVoid MMemMgrDestroy(MHandle pool);
QV_API MVoid *MMemAllocStatic(MHandle pool, MDWord size);
QV_API MVoid MMemFreeStatic(MHandle pool, MVoid *block);
QV_API MVoid *MMemReallocStatic(MHandle pool, MVoid *block, MDWord size);

/* Returns the same MHandle type as MMemMgrCreate, so the compiler will not catch a handle passed
   to the other pool's calls; keep each with its own family. */
QV_API MHandle QVUI_MMemMgrCreate(MVoid *buffer, MDWord size);
QV_API MVoid QVUI_MMemMgrDestroy(MHandle pool);
QV_API MVoid *QVUI_MMemAllocStatic(MHandle pool, MDWord size);
QV_API MVoid QVUI_MMemFreeStatic(MHandle pool, MVoid *block);
QV_API MVoid *QVUI_MMemReallocStatic(MHandle pool, MVoid *block, MDWord size);

QV_END_DECLS

#endif
