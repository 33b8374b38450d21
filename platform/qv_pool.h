// Static memory pool core: one allocator shared by every static pool of the system.
//
// A pool carves a buffer owned by its creator into 32-byte units and keeps all of its
// bookkeeping inside that buffer; it allocates nothing and destroying it releases nothing.
//
// Layout in the buffer (all words are 32-bit unsigned, stored in native byte order):
//
//   pool header   `headerBytes` bytes at the aligned start of the buffer. Four bookkeeping
//                 words begin at word `headerWord`:
//                   [headerWord + 0] tail index: first unit of the never-used tail (the tail
//                                    always runs to the last unit of the pool)
//                   [headerWord + 1] tail count: units in the tail
//                   [headerWord + 2] free-list head index
//                   [headerWord + 3] free-list head count (0: the free list is empty)
//                 Words before `headerWord` belong to the caller (the engine's pool keeps its
//                 buffer size in word 0); the core never touches them.
//   units         unit i starts headerBytes + 32*i bytes after the pool header. The number of
//                 units is tail index + tail count.
//   block         a run of whole units; its first `blockBytes` bytes are the block header,
//                 with four words from word `blockWord` on:
//                   [blockWord + 0] unit index of the block
//                   [blockWord + 1] unit count of the block
//                   [blockWord + 2] next free index  } only for a block in the free list;
//                   [blockWord + 3] next free count  } 0, 0 for an allocated block
//                 The payload follows the block header, so n units carry 32*n - blockBytes
//                 bytes and a request of s bytes takes (s + blockBytes + 31) / 32 units.
//
// The free list is singly linked through the (next index, next count) pairs, in descending
// order of unit index, fully coalesced, and no free block touches the tail. Allocation takes
// the tail first, then the first free block that is large enough (its lower units); freeing
// merges with the tail and with neighbouring free blocks.
//
// Alignment: the pool header is placed at the first address of the buffer from which every
// payload is aligned to kQvPoolAlign: alignof(max_align_t) on 64-bit hosts (16 on x86-64), 4 on
// 32-bit targets, where the header sits at the first 4-aligned address.
//
// Robustness: sizes whose unit arithmetic would overflow, requests larger than the pool and
// requests at or above the layout's cap are refused with null. Free and realloc check the block
// header against the pool's unit range and the free list; a pointer that was freed already or
// that does not belong to the pool is ignored by free and refused (null) by realloc.
//
// The core is not thread-safe: a pool is used by one thread at a time.
//
// Every allocation made through QvPoolAlloc / QvPoolRealloc is counted by the allocation-failure
// hook of platform/qv_testhooks.h, so wrappers must not count again.
//
// Example, the engine's pool (20-byte headers, buffer size in word 0 of the pool header):
//   static const QvPoolLayout kEngine = {20, 1, 20, 1, 0};
//   MHandle pool = QvPoolCreate(kEngine, buffer, size);
//   if (pool) static_cast<MDWord *>(pool)[0] = size;
//   void *p = QvPoolAlloc(kEngine, pool, 100);
//   if (QvPoolContains(kEngine, pool, p)) QvPoolFree(kEngine, pool, p);
#ifndef QVUI_PLATFORM_QV_POOL_H
#define QVUI_PLATFORM_QV_POOL_H

#include <cstddef>

#include "qvui/qvtypes.h"

struct QvPoolLayout {
  MDWord headerBytes;  // bytes of the pool header (a multiple of 4, at least 4 * (headerWord + 4))
  MDWord headerWord;   // index of the tail-index word inside the pool header
  MDWord blockBytes;   // bytes of a block header (a multiple of 4, below 32)
  MDWord blockWord;    // index of the unit-index word inside the block header
  MDWord requestCap;   // requests of this many bytes or more are refused; 0 means no cap
};

// Bytes per unit.
constexpr MDWord kQvPoolUnit = 32;

// Alignment of every payload handed out by a pool.
constexpr size_t kQvPoolAlign = sizeof(void *) == 4 ? 4 : alignof(std::max_align_t);

// The platform's pool (MMemMgrCreate ...): 16-byte headers, no cap.
constexpr QvPoolLayout kQvPlatformPoolLayout = {16, 0, 16, 0, 0};
// The UI's pool (QVUI_MMemMgrCreate ...): the same, refusing requests of 10,240 bytes or more.
constexpr QvPoolLayout kQvUiPoolLayout = {16, 0, 16, 0, 10240};

static_assert(kQvPlatformPoolLayout.headerBytes == 16 && kQvPlatformPoolLayout.blockBytes == 16,
              "the platform pool has 16-byte pool and block headers");
static_assert(kQvPoolUnit % kQvPoolAlign == 0, "units keep payloads aligned");

// Formats a pool over [buffer, buffer + size). Returns the pool handle (the address of the pool
// header inside the buffer), or null when the buffer is null or too small for the header.
MHandle QvPoolCreate(const QvPoolLayout &layout, MVoid *buffer, MDWord size);

// A payload of at least `size` bytes, or null (null pool, size 0, size at or above the cap, no
// room). The pool is unchanged on failure.
MVoid *QvPoolAlloc(const QvPoolLayout &layout, MHandle pool, MDWord size);

// Returns a block to the pool. Null arguments, foreign pointers and blocks already free are
// ignored.
MVoid QvPoolFree(const QvPoolLayout &layout, MHandle pool, MVoid *payload);

// Resizes a block: the same payload when the unit count does not change or the block shrinks
// (the spare units are freed), else a new block with the old payload copied and the old block
// freed. Null (the old block untouched) for a null pool or payload, size 0, a refused size, no
// room, or a pointer that is not a live block of this pool.
MVoid *QvPoolRealloc(const QvPoolLayout &layout, MHandle pool, MVoid *payload, MDWord size);

// True when `address` lies inside the pool's units (from the first unit to the end of the last).
MBool QvPoolContains(const QvPoolLayout &layout, MHandle pool, const MVoid *address);

// Total number of units of the pool (0 for a null pool).
MDWord QvPoolUnitCount(const QvPoolLayout &layout, MHandle pool);

#endif
