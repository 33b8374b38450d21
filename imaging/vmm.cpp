// The paging memory manager: blocks get memory only while locked; when a lock needs room under
// the memory limit, unlocked resident blocks are written to files in the storage folder (lower
// priorities first) and their memory freed, to be read back at their next lock. Files are new
// files of mode 0600 inside the folder, named for this manager only, written and read without
// following symbolic links. Sizes and limits are added in 64 bits.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>

#include "imaging/md_safefile.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"
#include "qvui/qvvmm.h"

namespace {

constexpr MUInt32 kDefaultLimit = 0x7FFFFFFFu;
// A single flag, not a count: however many times a block was locked, one VMM_Unlock makes it
// evictable again.
constexpr MUInt32 kLocked = 1;

}  // namespace

// A block with memory is resident; inFile says that its file holds a copy that counts as current.
// With both set, the block can be evicted without a write. path is null for blocks allocated
// before a storage folder was set, and those are never written out. priority must name the list
// that holds the block, since removal finds the list through it.
struct _tag_VMMBlock {
  MUInt32 size;
  MByte *memory;
  MChar *path;
  MInt32 inFile;
  MUInt32 flags;
  MInt32 priority;
  VMMBlock *prev, *next;
};

// Ordered by last use: new blocks enter at the tail and each lock moves its block there, so the
// head is the block that has gone longest without a lock.
struct VMMList {
  VMMBlock *head, *tail;
};

// memoryInUse sums the sizes of resident blocks and bytesInFiles those of blocks with inFile set,
// so a resident block with a current copy adds to both. The block records and path strings are not
// counted.
struct _tag_VMMManager {
  MMemContext ctx;
  VMMList lists[VMM_PRIORITIES];
  MUInt32 maxMemory;
  MChar *path;
  MUInt32 storageSpace;
  MInt32 pathLength, filePathLength;
  MInt32 nextIndex;
  int64_t memoryInUse;
  int64_t bytesInFiles;
  VMMNotifyFn notify;
  MVoid *notifyUser;
  MUInt32 bytesRead, bytesWritten, totalRead, totalWritten;
  MChar tag[48];  // this manager's part of the file names
};

namespace {

MRESULT s_GetEntryFromPriority(VMMManager *m, MInt32 priority, VMMList **list) {
  if (priority < 0 || priority >= VMM_PRIORITIES) return MERR_INVALID_PARAM;
  *list = &m->lists[priority];
  return MERR_NONE;
}

MVoid s_AddToList(VMMList *l, VMMBlock *b) {
  b->prev = l->tail;
  b->next = nullptr;
  if (l->tail != nullptr) {
    l->tail->next = b;
  } else {
    l->head = b;
  }
  l->tail = b;
}

// The block must really be in this list: a missing neighbour is taken to mean that it is the head
// or tail, so a wrong list would have its ends overwritten.
MVoid s_RemoveFromList(VMMList *l, VMMBlock *b) {
  if (b->prev != nullptr) {
    b->prev->next = b->next;
  } else {
    l->head = b->next;
  }
  if (b->next != nullptr) {
    b->next->prev = b->prev;
  } else {
    l->tail = b->prev;
  }
  b->prev = b->next = nullptr;
}

// "<folder>/vmm_<tag>_<index>.tmp".
MRESULT s_GetFilePathFromIndex(VMMManager *m, MInt32 index, MChar *out, MInt32 length) {
  // A folder kept with its trailing slash gets no second one: "/tmp/" and "/tmp" both give
  // "/tmp/vmm_...".
  const MChar *sep = m->pathLength > 0 && m->path[m->pathLength - 1] == '/' ? "" : "/";
  const int n = snprintf(out, size_t(length), "%s%svmm_%s_%d.tmp", m->path, sep, m->tag, index);
  // snprintf returns the length it needed without the terminator, so n equal to length already
  // means a cut name.
  return n > 0 && n < length ? MERR_NONE : MERR_NO_MEMORY;
}

// Unlinks and subtracts only while inFile is set and then clears it, so a second call does not
// lower bytesInFiles twice.
MVoid DropFile(VMMManager *m, VMMBlock *b) {
  if (b->path != nullptr && b->inFile) {
    unlink(b->path);
    m->bytesInFiles -= b->size;
  }
  b->inFile = 0;
}

// The caller takes the block off its list first. The path is freed after DropFile, which still
// needs it to unlink the file.
MVoid s_ReleaseBlock(VMMManager *m, VMMBlock *b) {
  if (b->memory != nullptr) {
    MMemFree(m->ctx, b->memory);
    m->memoryInUse -= b->size;
  }
  DropFile(m, b);
  MMemFree(m->ctx, b->path);
  MMemFree(m->ctx, b);
}

// Writes one unlocked resident block to its file and frees its memory.
MRESULT WriteOut(VMMManager *m, VMMBlock *b) {
  if (!b->inFile) {
    unlink(b->path);  // a stale copy the block no longer needs (dropped on unlock)
    const MRESULT r = MdWriteNewFile(b->path, b->memory, MInt32(b->size));
    // The memory is kept and inFile stays 0, so a failed write loses no content and the block
    // remains resident.
    if (r != MERR_NONE) return MERR_FILE_WRITE;
    m->bytesWritten += b->size;
    m->totalWritten += b->size;
    b->inFile = 1;
    m->bytesInFiles += b->size;
  }
  MMemFree(m->ctx, b->memory);
  b->memory = nullptr;
  m->memoryInUse -= b->size;
  return MERR_NONE;
}

// Evicts until memoryInUse is at or below target, which may be negative when a block is larger
// than the current limit; then everything evictable goes and the call still fails. Locked blocks
// and blocks without a path are passed over.
MRESULT s_Write2FileAndFreeMemory(VMMManager *m, int64_t target) {
  if (m->memoryInUse <= target) return MERR_NONE;
  if (m->path == nullptr) return MERR_NO_MEMORY;
  MRESULT last = MERR_NO_MEMORY;
  for (MInt32 p = 0; p < VMM_PRIORITIES; ++p) {
    // Priorities 0 to 2 give up the least recently locked block first, the higher ones the most
    // recently locked.
    const bool fromHead = p <= 2;
    VMMBlock *b = fromHead ? m->lists[p].head : m->lists[p].tail;
    while (b != nullptr) {
      VMMBlock *next = fromHead ? b->next : b->prev;
      if (!(b->flags & kLocked) && b->memory != nullptr && b->path != nullptr) {
        const MRESULT r = WriteOut(m, b);
        if (r != MERR_NONE) {
          last = r;
        } else {
          // A later success replaces an earlier write error, so an error is returned only when the
          // last attempted write failed.
          last = MERR_NO_MEMORY;
          if (m->memoryInUse <= target) return MERR_NONE;
        }
      }
      b = next;
    }
  }
  return last;
}

// When eviction alone falls short, the callback is told how many bytes are still missing and may
// unlock or free blocks. The second pass therefore starts over from the lists. A nonzero result
// from the callback ends the attempt and is passed on.
MRESULT s_Write2FileAndFreeMemoryEx(VMMManager *m, int64_t target) {
  MRESULT r = s_Write2FileAndFreeMemory(m, target);
  if (r == MERR_NO_MEMORY && m->notify != nullptr) {
    const int64_t still = m->memoryInUse - target;
    const MRESULT n = m->notify(0, MUInt32(still > 0 ? still : 0), m->notifyUser);
    if (n != MERR_NONE) return n;
    r = s_Write2FileAndFreeMemory(m, target);
  }
  return r;
}

MVoid MoveToTail(VMMManager *m, VMMBlock *b) {
  VMMList *l = &m->lists[b->priority];
  if (l->tail == b) return;
  s_RemoveFromList(l, b);
  s_AddToList(l, b);
}

// Without readBack, a block that was paged out gets memory with undefined content, while inFile
// stays set. A caller that fills it must unlock it as modified, or the next eviction keeps the old
// file and drops the new bytes.
MRESULT s_VMM_Lock(VMMManager *m, VMMBlock *b, bool readBack, MVoid **out) {
  if (m == nullptr || b == nullptr || out == nullptr) return MERR_INVALID_PARAM;
  if (b->memory != nullptr) {
    b->flags |= kLocked;
    MoveToTail(m, b);
    *out = b->memory;
    return MERR_NONE;
  }
  // With a limit of 100 and 60 bytes resident, locking another 60 finds only 40 free, so eviction
  // aims for 100 - 60 = 40 bytes in use.
  if (int64_t(m->maxMemory) - m->memoryInUse < int64_t(b->size)) {
    const MRESULT r = s_Write2FileAndFreeMemoryEx(m, int64_t(m->maxMemory) - b->size);
    if (r != MERR_NONE && r != MERR_NO_MEMORY) return r;
    // Measured again rather than trusting the result, because the callback may have made room and
    // still returned MERR_NO_MEMORY.
    if (int64_t(m->maxMemory) - m->memoryInUse < int64_t(b->size)) {
      MoveToTail(m, b);
      return MERR_NO_MEMORY;
    }
  }
  b->memory = static_cast<MByte *>(MMemAlloc(m->ctx, b->size));
  if (b->memory == nullptr) return MERR_NO_MEMORY;
  if (readBack && b->inFile) {
    if (MdReadFileNoFollow(b->path, b->memory, MInt32(b->size)) != MERR_NONE) {
      // memoryInUse has not been raised yet, so freeing the memory is the whole undo. The file
      // copy stays, and a later lock can try again.
      MMemFree(m->ctx, b->memory);
      b->memory = nullptr;
      return MERR_FILE_READ;
    }
    m->bytesRead += b->size;
    m->totalRead += b->size;
  }
  b->flags |= kLocked;
  m->memoryInUse += b->size;
  MoveToTail(m, b);
  *out = b->memory;
  return MERR_NONE;
}

}  // namespace

MRESULT VMM_Create(MMemContext ctx, VMMManager **manager) {
  if (manager == nullptr) return MERR_INVALID_PARAM;
  VMMManager *m = static_cast<VMMManager *>(MMemAlloc(ctx, sizeof(VMMManager)));
  if (m == nullptr) return MERR_NO_MEMORY;
  // Zeroing gives empty lists, no folder, no callback and a first file index of 0.
  memset(static_cast<void *>(m), 0, sizeof(*m));
  m->ctx = ctx;
  m->maxMemory = kDefaultLimit;
  m->storageSpace = kDefaultLimit;
  *manager = m;
  return MERR_NONE;
}

MVoid VMM_Destroy(VMMManager *m) {
  if (m == nullptr) return;
  for (VMMList &l : m->lists) {
    // Locked blocks are released too, which ends every pointer handed out by a lock. Each block
    // leaves the list before it is freed, so l.head never points at freed memory.
    while (l.head != nullptr) {
      VMMBlock *b = l.head;
      s_RemoveFromList(&l, b);
      s_ReleaseBlock(m, b);
    }
  }
  MMemFree(m->ctx, m->path);
  MMemFree(m->ctx, m);
}

MRESULT VMM_SetStoragePath(VMMManager *m, const MChar *folder) {
  if (m == nullptr || folder == nullptr) return MERR_INVALID_PARAM;
  // The folder can be set only once, as existing blocks already hold full paths built from it.
  if (m->path != nullptr) return MERR_BAD_STATE;
  size_t n = strlen(folder);
  if (n == 0) return MERR_INVALID_PARAM;
  m->path = static_cast<MChar *>(MMemAlloc(m->ctx, MDWord(n + 1)));
  if (m->path == nullptr) return MERR_NO_MEMORY;
  memcpy(m->path, folder, n + 1);
  if (n > 1 && m->path[n - 1] == '\\') m->path[--n] = '\0';
  m->pathLength = MInt32(n);
  // 80 covers the longest name: "/vmm_" 5, tag 47, "_" 1, a signed 32-bit index 11 and ".tmp" 4
  // make 68.
  m->filePathLength = MInt32(n) + 80;
  MdUniqueTag(m->tag, sizeof(m->tag));
  // Probe the folder with a file of this manager's own.
  MRESULT r = MERR_NONE;
  MChar *probe = static_cast<MChar *>(MMemAlloc(m->ctx, MDWord(m->filePathLength + 1)));
  if (probe == nullptr) r = MERR_NO_MEMORY;
  // Blocks are numbered from 0, so index -1 keeps the probe's name apart from theirs.
  if (r == MERR_NONE) r = s_GetFilePathFromIndex(m, -1, probe, m->filePathLength + 1);
  if (r == MERR_NONE) {
    static const MByte kTest[4] = {'t', 'e', 's', 't'};
    r = MdWriteNewFile(probe, kTest, 4);
    if (r == MERR_NONE) {
      MByte back[4] = {};
      if (MdReadFileNoFollow(probe, back, 4) != MERR_NONE || memcmp(back, kTest, 4) != 0) {
        r = MERR_FILE_READ;
      }
      unlink(probe);
    }
  }
  MMemFree(m->ctx, probe);
  // Clearing the path after a failed probe lets the caller try another folder.
  if (r != MERR_NONE) {
    MMemFree(m->ctx, m->path);
    m->path = nullptr;
    m->pathLength = m->filePathLength = 0;
  }
  return r;
}

MBool VMM_IsSetStorageSpace(VMMManager *m) {
  return m != nullptr && m->path != nullptr ? MTRUE : MFALSE;
}

// The limit is consulted only by VMM_Alloc; evictions do not check it.
MRESULT VMM_SetStorageSpace(VMMManager *m, MUInt32 bytes) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  m->storageSpace = bytes;
  return MERR_NONE;
}

MRESULT VMM_SetMaxMem(VMMManager *m, MUInt32 bytes) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  // Lowering the limit below current use evicts first; if that fails, the old limit stays in
  // force.
  if (m->maxMemory != 0 && int64_t(bytes) < m->memoryInUse) {
    const MRESULT r = s_Write2FileAndFreeMemoryEx(m, bytes);
    if (r != MERR_NONE) return r;
  }
  m->maxMemory = bytes;
  return MERR_NONE;
}

MRESULT VMM_SetNotify(VMMManager *m, VMMNotifyFn fn, MVoid *user) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  m->notify = fn;
  m->notifyUser = user;
  return MERR_NONE;
}

MRESULT VMM_Alloc(VMMManager *m, MUInt32 size, MInt32 priority, VMMBlock **block) {
  if (m == nullptr || block == nullptr || size == 0) return MERR_INVALID_PARAM;
  // The 64-bit cast on the first term makes the whole sum 64-bit. Only resident and paged-out
  // bytes count, so blocks that were never locked take up no room here.
  const int64_t room = int64_t(m->maxMemory) + m->storageSpace - m->memoryInUse - m->bytesInFiles;
  if (size > m->maxMemory || int64_t(size) > room) return MERR_NO_MEMORY;
  VMMList *list = nullptr;
  if (s_GetEntryFromPriority(m, priority, &list) != MERR_NONE) return MERR_INVALID_PARAM;
  VMMBlock *b = static_cast<VMMBlock *>(MMemAlloc(m->ctx, sizeof(VMMBlock)));
  if (b == nullptr) return MERR_NO_MEMORY;
  memset(static_cast<void *>(b), 0, sizeof(*b));
  b->size = size;
  b->priority = priority;
  if (m->path != nullptr) {
    b->path = static_cast<MChar *>(MMemAlloc(m->ctx, MDWord(m->filePathLength + 1)));
    if (b->path == nullptr ||
        s_GetFilePathFromIndex(m, m->nextIndex, b->path, m->filePathLength + 1) != 0) {
      MMemFree(m->ctx, b->path);
      MMemFree(m->ctx, b);
      return MERR_NO_MEMORY;
    }
    // Advanced only once the name was built, so a failed allocation uses up no index.
    m->nextIndex++;
  }
  s_AddToList(list, b);
  *block = b;
  return MERR_NONE;
}

MRESULT VMM_Free(VMMManager *m, VMMBlock *b) {
  if (m == nullptr || b == nullptr) return MERR_INVALID_PARAM;
  VMMList *list = nullptr;
  if (s_GetEntryFromPriority(m, b->priority, &list) != MERR_NONE) return MERR_INVALID_PARAM;
  s_RemoveFromList(list, b);
  s_ReleaseBlock(m, b);
  return MERR_NONE;
}

MRESULT VMM_Lock(VMMManager *m, VMMBlock *b, MVoid **memory) {
  return s_VMM_Lock(m, b, true, memory);
}

MRESULT VMM_Lock2(VMMManager *m, VMMBlock *b, MVoid **memory) {
  return s_VMM_Lock(m, b, false, memory);
}

MRESULT VMM_Unlock(VMMManager *m, VMMBlock *b, MBool modified) {
  if (m == nullptr || b == nullptr) return MERR_INVALID_PARAM;
  b->flags &= ~kLocked;
  // A modified block's file copy is out of date, so it is dropped and the next eviction writes
  // again. When the block is not resident the file is its only content and must stay.
  if (modified && b->memory != nullptr) DropFile(m, b);
  return MERR_NONE;
}

MRESULT VMM_SetPriority(VMMManager *m, VMMBlock *b, MInt32 priority) {
  if (m == nullptr || b == nullptr) return MERR_INVALID_PARAM;
  if (priority == b->priority) return MERR_NONE;
  VMMList *from = nullptr, *to = nullptr;
  if (s_GetEntryFromPriority(m, b->priority, &from) != MERR_NONE ||
      s_GetEntryFromPriority(m, priority, &to) != MERR_NONE) {
    return MERR_INVALID_PARAM;
  }
  s_RemoveFromList(from, b);
  // The block enters the new list as its most recently used one. Asking for the priority it
  // already has leaves the order alone.
  s_AddToList(to, b);
  b->priority = priority;
  return MERR_NONE;
}

MRESULT VMM_ReadWriteReset(VMMManager *m) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  // The running totals are left alone, so they keep counting across resets.
  m->bytesRead = m->bytesWritten = 0;
  return MERR_NONE;
}

MRESULT VMM_ReadWriteGetBytes(VMMManager *m, MUInt32 *read, MUInt32 *written) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  if (read != nullptr) *read = m->bytesRead;
  if (written != nullptr) *written = m->bytesWritten;
  return MERR_NONE;
}

MRESULT VMM_ReadWriteGetTotalBytes(VMMManager *m, MUInt32 *read, MUInt32 *written) {
  if (m == nullptr) return MERR_INVALID_PARAM;
  if (read != nullptr) *read = m->totalRead;
  if (written != nullptr) *written = m->totalWritten;
  return MERR_NONE;
}

MRESULT VMM_GetInfo(VMMManager *m, VMMInfo *info) {
  if (m == nullptr || info == nullptr) return MERR_INVALID_PARAM;
  int64_t locked = 0;
  for (const VMMList &l : m->lists)
    for (const VMMBlock *b = l.head; b != nullptr; b = b->next)
      if ((b->flags & kLocked) && b->memory != nullptr) locked += b->size;
  // Saturates instead of wrapping: 5,000,000,000 is reported as 4,294,967,295.
  auto clamp = [](int64_t v) { return MUInt32(v < 0 ? 0 : v > UINT32_MAX ? UINT32_MAX : v); };
  *info = VMMInfo{m->maxMemory, m->storageSpace, clamp(m->memoryInUse), clamp(m->bytesInFiles),
                  clamp(locked)};
  return MERR_NONE;
}
