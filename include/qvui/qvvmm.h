/* The paging memory manager: large blocks allocated by size and priority that have memory only
 * while locked; when a lock needs room, unlocked blocks are written to temporary files in a
 * storage folder and read back at their next lock. One manager is used by one thread at a time. */
#ifndef QVUI_QVVMM_H
#define QVUI_QVVMM_H

#include "qvtypes.h"

typedef struct _tag_VMMManager VMMManager;
typedef struct _tag_VMMBlock VMMBlock;

/* Called with (0, bytes still to free, user data) when a swap-out cannot make enough room; 0
 * has the swap-out tried once more. */
typedef MRESULT (*VMMNotifyFn)(MInt32 reason, MUInt32 bytes, MVoid *user);

typedef struct _tag_VMMInfo {
  MUInt32 maxMemory;
  MUInt32 storageSpace;
  MUInt32 memoryInUse;
  MUInt32 bytesInFiles;
  MUInt32 lockedBytes;
} VMMInfo;

#define VMM_PRIORITIES 5

QV_BEGIN_DECLS

QV_API MRESULT VMM_Create(MMemContext ctx, VMMManager **manager);
QV_API MVoid VMM_Destroy(VMMManager *manager);
/* A folder for the block files (new files of mode 0600 named for this manager only). 0; 2; 4;
 * 5 when a path is set already; 0x1006, 0x1007, 0x1008 when the folder fails its probe. */
QV_API MRESULT VMM_SetStoragePath(VMMManager *manager, const MChar *folder);
QV_API MBool VMM_IsSetStorageSpace(VMMManager *manager);
QV_API MRESULT VMM_SetStorageSpace(VMMManager *manager, MUInt32 bytes);
QV_API MRESULT VMM_SetMaxMem(VMMManager *manager, MUInt32 bytes);
QV_API MRESULT VMM_SetNotify(VMMManager *manager, VMMNotifyFn fn, MVoid *user);
QV_API MRESULT VMM_Alloc(VMMManager *manager, MUInt32 size, MInt32 priority, VMMBlock **block);
QV_API MRESULT VMM_Free(VMMManager *manager, VMMBlock *block);
/* Lock reads a swapped-out block back; Lock2 gives memory of undefined content. */
QV_API MRESULT VMM_Lock(VMMManager *manager, VMMBlock *block, MVoid **memory);
QV_API MRESULT VMM_Lock2(VMMManager *manager, VMMBlock *block, MVoid **memory);
/* A non-zero `modified` drops the block's file copy. */
QV_API MRESULT VMM_Unlock(VMMManager *manager, VMMBlock *block, MBool modified);
QV_API MRESULT VMM_SetPriority(VMMManager *manager, VMMBlock *block, MInt32 priority);
QV_API MRESULT VMM_ReadWriteReset(VMMManager *manager);
QV_API MRESULT VMM_ReadWriteGetBytes(VMMManager *manager, MUInt32 *read, MUInt32 *written);
QV_API MRESULT VMM_ReadWriteGetTotalBytes(VMMManager *manager, MUInt32 *read, MUInt32 *written);
QV_API MRESULT VMM_GetInfo(VMMManager *manager, VMMInfo *info);

QV_END_DECLS

#endif
