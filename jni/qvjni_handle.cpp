// The handle table. Slots live in one array that doubles when full; released slots go on a free
// list and come back with the next generation. A hash index from object address to slot (open
// addressing, linear probing, backward-shift deletion) makes interning constant time, so one
// object never gets two handles. One lock guards everything: natives and callbacks may come
// from any thread the Java side uses.
#include "jni/qvjni_handle.h"

#include <atomic>
#include <mutex>

#include "engine/qvae_gone.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

namespace {

struct Slot {
  const MVoid *object;  // null while free
  MVoid *aux;
  QVJNI_HandleKind kind;
  MUInt32 generation;  // 1 .. kQvjniHandleGenerations - 1
  MInt32 nextFree;     // next free slot, -1 at the end of the list
};

constexpr MUInt32 kFirstCapacity = 64;
constexpr MUInt32 kIndexMask = kQvjniHandleMaxSlots - 1;

struct Table {
  Slot *slots = nullptr;
  MUInt32 capacity = 0;  // slots allocated
  MUInt32 used = 0;      // slots ever handed out (the rest were never used)
  MInt32 freeHead = -1;
  MInt32 live = 0;
  MInt32 *index = nullptr;  // 2 * capacity buckets: slot + 1, or 0 when empty
  MUInt32 indexSize = 0;
};

std::mutex s_lock;
Table s_table;
bool s_observing = false;  // the gone observer is installed

// The live handles counted per bucket of their objects' address hash, changed under the lock. An
// object whose bucket counts 0 has no handle: the gone observer learns that from one load,
// without the lock, for most of the objects the core frees.
constexpr MUInt32 kFilterBuckets = 4096;
std::atomic<MUInt32> s_filter[kFilterBuckets];

MUInt32 HashOf(const MVoid *p, MUInt32 size) {
  MUInt64 v = static_cast<MUInt64>(reinterpret_cast<uintptr_t>(p));
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  return static_cast<MUInt32>(v) & (size - 1);
}

MInt32 MakeHandle(MUInt32 slot, MUInt32 generation) {
  return static_cast<MInt32>((generation << kQvjniHandleIndexBits) | slot);
}

// The bucket that holds `object`, or the empty bucket where it would go.
MUInt32 FindBucket(const Table &t, const MVoid *object) {
  MUInt32 b = HashOf(object, t.indexSize);
  while (t.index[b] != 0 && t.slots[t.index[b] - 1].object != object)
    b = (b + 1) & (t.indexSize - 1);
  return b;
}

void IndexInsert(Table &t, MUInt32 slot) {
  t.index[FindBucket(t, t.slots[slot].object)] = static_cast<MInt32>(slot + 1);
}

// Removes the bucket's entry and moves later entries of the probe run back over the hole.
void IndexErase(Table &t, MUInt32 hole) {
  const MUInt32 mask = t.indexSize - 1;
  t.index[hole] = 0;
  for (MUInt32 b = (hole + 1) & mask; t.index[b] != 0; b = (b + 1) & mask) {
    const MUInt32 home = HashOf(t.slots[t.index[b] - 1].object, t.indexSize);
    // The entry may move to the hole when its home does not lie in (hole, b].
    const bool between = hole <= b ? (home > hole && home <= b) : (home > hole || home <= b);
    if (!between) {
      t.index[hole] = t.index[b];
      t.index[b] = 0;
      hole = b;
    }
  }
}

// Doubles the slots and rebuilds the index; on failure nothing changes.
bool Grow(Table &t) {
  const MUInt32 newCap = t.capacity == 0 ? kFirstCapacity : t.capacity * 2;
  if (newCap > kQvjniHandleMaxSlots) return false;
  Slot *slots = static_cast<Slot *>(MMemAlloc(nullptr, newCap * sizeof(Slot)));
  MInt32 *index = static_cast<MInt32 *>(MMemAlloc(nullptr, newCap * 2 * sizeof(MInt32)));
  if (slots == nullptr || index == nullptr) {
    MMemFree(nullptr, slots);
    MMemFree(nullptr, index);
    return false;
  }
  for (MUInt32 i = 0; i < t.capacity; ++i) slots[i] = t.slots[i];
  MMemFree(nullptr, t.slots);
  MMemFree(nullptr, t.index);
  t.slots = slots;
  t.capacity = newCap;
  t.index = index;
  t.indexSize = newCap * 2;
  MMemSet(index, 0, t.indexSize * sizeof(MInt32));
  for (MUInt32 i = 0; i < t.used; ++i)
    if (t.slots[i].object != nullptr) IndexInsert(t, i);
  return true;
}

// The live slot named by a handle when its kind is among `kinds`, or null.
Slot *LiveSlot(Table &t, MInt32 handle, QVJNI_HandleKind kinds) {
  if (handle == 0) return nullptr;
  const MUInt32 h = static_cast<MUInt32>(handle);
  const MUInt32 slot = h & kIndexMask;
  const MUInt32 generation = h >> kQvjniHandleIndexBits;
  if (slot >= t.used) return nullptr;
  Slot &s = t.slots[slot];
  if (s.object == nullptr || s.generation != generation || (s.kind & kinds) == 0) return nullptr;
  return &s;
}

std::atomic<MUInt32> &FilterOf(const MVoid *object) {
  return s_filter[HashOf(object, kFilterBuckets)];
}

// Ends the handle in bucket `b` (which holds an entry).
MVoid ReleaseBucket(Table &t, MUInt32 b) {
  const MUInt32 slot = static_cast<MUInt32>(t.index[b] - 1);
  IndexErase(t, b);
  Slot &s = t.slots[slot];
  FilterOf(s.object).fetch_sub(1, std::memory_order_release);
  s.object = nullptr;
  s.aux = nullptr;
  s.kind = 0;
  // The next generation; 0 is skipped so that no handle is ever 0.
  s.generation = s.generation + 1 < kQvjniHandleGenerations ? s.generation + 1 : 1;
  s.nextFree = t.freeHead;
  t.freeHead = static_cast<MInt32>(slot);
  --t.live;
}

// The observer the engine and the UI core report freed objects to: their handles end.
MVoid ForgetGone(const MVoid *object) {
  if (FilterOf(object).load(std::memory_order_acquire) == 0) return;
  QVJNI_HandleRelease(object);
}

}  // namespace

MInt32 QVJNI_HandleIntern(const MVoid *object, QVJNI_HandleKind kind) {
  if (object == nullptr || kind == 0 || (kind & (kind - 1)) != 0) return 0;
  std::lock_guard<std::mutex> guard(s_lock);
  if (!s_observing) {
    QVAE_SetGoneObserver(ForgetGone);
    s_observing = true;
  }
  Table &t = s_table;
  if (t.indexSize != 0) {
    const MUInt32 b = FindBucket(t, object);
    if (t.index[b] != 0) {
      const MUInt32 slot = static_cast<MUInt32>(t.index[b] - 1);
      if (t.slots[slot].kind == kind) return MakeHandle(slot, t.slots[slot].generation);
      ReleaseBucket(t, b);
    }
  }
  MUInt32 slot;
  if (t.freeHead >= 0) {
    slot = static_cast<MUInt32>(t.freeHead);
    t.freeHead = t.slots[slot].nextFree;
  } else {
    if (t.used == t.capacity && !Grow(t)) return 0;
    slot = t.used++;
    t.slots[slot].generation = 1;
  }
  Slot &s = t.slots[slot];
  s.object = object;
  s.aux = nullptr;
  s.kind = kind;
  s.nextFree = -1;
  IndexInsert(t, slot);
  FilterOf(object).fetch_add(1, std::memory_order_release);
  ++t.live;
  return MakeHandle(slot, s.generation);
}

MInt32 QVJNI_HandleFind(const MVoid *object, QVJNI_HandleKind kinds) {
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> guard(s_lock);
  Table &t = s_table;
  if (t.indexSize == 0) return 0;
  const MUInt32 b = FindBucket(t, object);
  if (t.index[b] == 0) return 0;
  const MUInt32 slot = static_cast<MUInt32>(t.index[b] - 1);
  if ((t.slots[slot].kind & kinds) == 0) return 0;
  return MakeHandle(slot, t.slots[slot].generation);
}

MRESULT QVJNI_HandleLookup(MInt32 handle, QVJNI_HandleKind kinds, MVoid **object) {
  if (object == nullptr) return MERR_INVALID_PARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  const Slot *s = LiveSlot(s_table, handle, kinds);
  *object = s != nullptr ? const_cast<MVoid *>(s->object) : nullptr;
  return s != nullptr ? MERR_NONE : MERR_INVALID_PARAM;
}

MRESULT QVJNI_HandleRelease(const MVoid *object) {
  if (object == nullptr) return MERR_INVALID_PARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  Table &t = s_table;
  if (t.indexSize == 0) return MERR_INVALID_PARAM;
  const MUInt32 b = FindBucket(t, object);
  if (t.index[b] == 0) return MERR_INVALID_PARAM;
  ReleaseBucket(t, b);
  return MERR_NONE;
}

MRESULT QVJNI_HandleSetAux(MInt32 handle, MVoid *aux) {
  std::lock_guard<std::mutex> guard(s_lock);
  Slot *s = LiveSlot(s_table, handle, kQvjniKindAny);
  if (s == nullptr) return MERR_INVALID_PARAM;
  s->aux = aux;
  return MERR_NONE;
}

MRESULT QVJNI_HandleGetAux(MInt32 handle, MVoid **aux) {
  if (aux == nullptr) return MERR_INVALID_PARAM;
  std::lock_guard<std::mutex> guard(s_lock);
  const Slot *s = LiveSlot(s_table, handle, kQvjniKindAny);
  *aux = s != nullptr ? s->aux : nullptr;
  return s != nullptr ? MERR_NONE : MERR_INVALID_PARAM;
}

MInt32 QVJNI_HandleLiveCount(void) {
  std::lock_guard<std::mutex> guard(s_lock);
  return s_table.live;
}
