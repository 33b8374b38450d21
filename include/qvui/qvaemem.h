/* The 3D engine's static memory pool: a buffer supplied by its owner carved into 32-byte units
 * with 20-byte pool and block headers, and wrappers that try the pool first and fall back to a
 * memory context. */
#ifndef QVUI_QVAEMEM_H
#define QVUI_QVAEMEM_H

#include "qvtypes.h"

QV_BEGIN_DECLS

/* The pool handle (the buffer's aligned start), or null for a null buffer or when 20 bytes or
 * less remain after alignment. The pool keeps the buffer size in its first header word. */
QV_API MHandle QVAE_MMemMgrCreate(MVoid *buffer, MDWord size);
/* Does nothing: the pool owns no memory. */
QV_API MVoid QVAE_MMemMgrDestroy(MMemContext ctx, MHandle pool);
/* A payload of at least size bytes, or null (null pool, size 0, no room). */
QV_API MVoid *QVUR_MMemAllocStatic(MHandle pool, MDWord size);
/* Returns a block to the pool; null arguments are ignored. */
QV_API MVoid QVUR_MMemFreeStatic(MHandle pool, MVoid *block);
/* From the pool when one is given and has room, else MMemAlloc(ctx, size). */
QV_API MVoid *QVAE_MMemPoolAlloc(MHandle pool, MMemContext ctx, MDWord size);
/* A block inside the pool goes back to it, any other to MMemFree(ctx, block); null is ignored. */
QV_API MVoid QVAE_MMemPoolFree(MHandle pool, MMemContext ctx, MVoid *block);

QV_END_DECLS

#endif
