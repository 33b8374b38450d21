// The codec memory manager: binds every codec allocation to one memory context, so a host that
// stores a static pool as the codec memory context gets all codec buffers from it. It also maps
// the JPEG library's result codes onto the platform's.
#include "qvui/qvcodec.h"
#include "qvui/qverror.h"
#include "qvui/qvjpeg.h"
#include "qvui/qvmem.h"

MRESULT MMgrInit(MMemContext ctx, MMgr **mgr) {
  if (mgr == nullptr) return MERR_INVALID_PARAM;
  MMgr *m = static_cast<MMgr *>(MMemAlloc(ctx, sizeof(MMgr)));
  if (m == nullptr) return MERR_NO_MEMORY;
  m->memContext = ctx;
  m->iramMgr = nullptr;
  *mgr = m;
  return MERR_NONE;
}

MRESULT MMgrUninit(MMgr *mgr) {
  if (mgr != nullptr) MMemFree(mgr->memContext, mgr);
  return MERR_NONE;
}

MVoid *MMgrAlloc(MMgr *mgr, MInt32 size) {
  if (mgr == nullptr || size <= 0) return nullptr;
  return MMemAlloc(mgr->memContext, MDWord(size));
}

MVoid *MMgrAllocFast(MMgr *mgr, MInt32 size) {
  return MMgrAlloc(mgr, size);
}

MVoid MMgrFree(MMgr *mgr, MVoid *block) {
  if (mgr == nullptr || block == nullptr) return;
  MMemFree(mgr->memContext, block);
}

MRESULT MMgrSetIramMgr(MMgr *mgr) {
  return mgr == nullptr ? MERR_INVALID_PARAM : MERR_NONE;
}

MRESULT MMgrGetIramMgr(MMgr *mgr, MHandle *out) {
  if (out != nullptr) *out = nullptr;
  if (mgr == nullptr || out == nullptr) return MERR_INVALID_PARAM;
  *out = mgr->iramMgr;
  return MERR_NONE;
}

MRESULT MMgrGetMemContext(MMgr *mgr, MMemContext *out) {
  if (out != nullptr) *out = nullptr;
  if (mgr == nullptr || out == nullptr) return MERR_INVALID_PARAM;
  *out = mgr->memContext;
  return MERR_NONE;
}

MRESULT MdUtilsConvertResult(MRESULT code, MBool decoding) {
  switch (code) {
    case JPG_ERR_PARAM:
    case JPG_ERR_RANGE:
      return MERR_INVALID_PARAM;
    case JPG_ERR_MEMORY:
      return MERR_NO_MEMORY;
    case JPG_ERR_UNSUPPORTED:
      return MERR_UNSUPPORTED;
    case JPG_ERR_DATA:
      return decoding ? MERR_FILE_READ : MERR_FILE_WRITE;
    case JPG_ERR_WRITE:
      return MERR_FILE_WRITE;
    case JPG_ERR_CANCELLED:
      return MERR_UNKNOWN;
    default:
      return code;
  }
}

MRESULT MdUtilsDecodeConvertResult(MRESULT code) {
  return MdUtilsConvertResult(code, MTRUE);
}

MRESULT MdUtilsEncodeConvertResult(MRESULT code) {
  return MdUtilsConvertResult(code, MFALSE);
}
