/* The codec factory's shared services: the memory manager every codec handle and decoder
 * component allocates through, and the translation of the JPEG library's result codes. */
#ifndef QVUI_QVCODEC_H
#define QVUI_QVCODEC_H

#include "qvtypes.h"

/* Global data of the component manager that the codec factory reads, each as its first 32-bit
 * word (the memory context, QVCM_GLOBAL_MEMCONTEXT, is pointer-sized). */
#define MCODEC_GLOBAL_IRAM 0x92000001u               /* non-zero: ask for fast memory */
#define MCODEC_GLOBAL_JPG_INDEX_INTERVAL 0x92000005u /* MCU-index interval of the JPEG decoder */
#define MCODEC_GLOBAL_JPG_BITBUF 0x92000006u    /* bit-reader buffer size of the JPEG decoder */
#define MCODEC_GLOBAL_ZOOM_CAP 0x92000007u      /* zoom cap of the zoom path */
#define MCODEC_GLOBAL_YUV_MATRIX 0x92000010u    /* YUV matrix bits (0x0000 to 0x3000) */
#define MCODEC_GLOBAL_YUV_MATRIX_ON 0x92000011u /* non-zero: apply the matrix bits */

/* A codec memory manager: the memory context its blocks come from and a fast (on-chip) memory
 * manager, which this library never provides (always null). */
typedef struct _tag_MMgr {
  MMemContext memContext;
  MHandle iramMgr;
} MMgr;

QV_BEGIN_DECLS

/* Allocates a manager in `ctx` (null: the heap). 0; 2 for a null out pointer; 4. */
QV_API MRESULT MMgrInit(MMemContext ctx, MMgr **mgr);
/* Frees the manager with its own context; null is ignored. Always 0. */
QV_API MRESULT MMgrUninit(MMgr *mgr);
/* A block from the manager's context; null for a null manager or a size <= 0. */
QV_API MVoid *MMgrAlloc(MMgr *mgr, MInt32 size);
QV_API MVoid *MMgrAllocFast(MMgr *mgr, MInt32 size);
/* Returns a block to the manager's context; a null block is ignored. */
QV_API MVoid MMgrFree(MMgr *mgr, MVoid *block);
/* 2 for a null manager, else 0; changes nothing (there is no fast memory). */
QV_API MRESULT MMgrSetIramMgr(MMgr *mgr);
/* Clear *out, then write the fast manager (null) or the memory context; 2 for a null manager. */
QV_API MRESULT MMgrGetIramMgr(MMgr *mgr, MHandle *out);
QV_API MRESULT MMgrGetMemContext(MMgr *mgr, MMemContext *out);

/* JPEG library codes to platform codes; `decoding` selects the decoding column (corrupt data is
 * a read fault when decoding, a write fault when encoding). Other codes pass unchanged. */
QV_API MRESULT MdUtilsConvertResult(MRESULT code, MBool decoding);
QV_API MRESULT MdUtilsDecodeConvertResult(MRESULT code);
QV_API MRESULT MdUtilsEncodeConvertResult(MRESULT code);

QV_END_DECLS

#endif
