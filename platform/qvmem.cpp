// Context-aware allocation, byte operations and the huge-block family.
#include "qvui/qvmem.h"

#include <cstdlib>
#include <cstring>

#include "platform/qv_pool.h"
#include "platform/qv_testhooks.h"

MVoid *MMemAlloc(MMemContext ctx, MDWord size) {
  if (ctx != nullptr) return QvPoolAlloc(kQvPlatformPoolLayout, ctx, size);
  if (QvTestAllocationShouldFail()) return nullptr;
  return std::malloc(size);
}

MVoid MMemFree(MMemContext ctx, MVoid *block) {
  if (block == nullptr) return;
  if (ctx != nullptr) {
    QvPoolFree(kQvPlatformPoolLayout, ctx, block);
  } else {
    std::free(block);
  }
}

// Always the heap, whatever the context. A size of 0 gives a minimal live block rather than
// freeing the old one behind a null result, which callers would read as "failed, old block
// still valid".
MVoid *MMemRealloc(MMemContext /*ctx*/, MVoid *block, MDWord size) {
  if (QvTestAllocationShouldFail()) return nullptr;
  return std::realloc(block, size != 0 ? size : 1);
}

MVoid *MMemSet(MVoid *dst, MByte value, MDWord count) {
  if (dst != nullptr && count != 0) std::memset(dst, value, count);
  return dst;
}

MVoid *MMemCpy(MVoid *dst, const MVoid *src, MDWord count) {
  if (dst != nullptr && src != nullptr && count != 0) std::memcpy(dst, src, count);
  return dst;
}

MVoid *MMemMove(MVoid *dst, const MVoid *src, MDWord count) {
  if (dst != nullptr && src != nullptr && count != 0) std::memmove(dst, src, count);
  return dst;
}

MInt32 MMemCmp(const MVoid *a, const MVoid *b, MDWord count) {
  if (count == 0 || a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  return std::memcmp(a, b, count);
}

MVoid *MHugeMemAlloc(MMemContext /*ctx*/, MDWord size) {
  if (QvTestAllocationShouldFail()) return nullptr;
  return std::malloc(size);
}

MVoid MHugeMemFree(MMemContext /*ctx*/, MVoid *block) {
  std::free(block);
}

MVoid *MHugeMemReAlloc(MMemContext ctx, MVoid *block, MDWord size) {
  return MMemRealloc(ctx, block, size);
}

MVoid *MHugeMemLock(MMemContext /*ctx*/, MVoid *block) {
  return block;
}

MVoid MHugeMemUnlock(MMemContext /*ctx*/, MVoid * /*block*/) {}
