// OPK dynamic array: a growable array of fixed-size elements. The header comes from the array's
// memory context, the element storage always from the heap.
#include <cstdint>
#include <cstring>

#include "qvui/opk.h"
#include "qvui/qverror.h"
#include "qvui/qvmem.h"

struct _tag_OPK_DArray {
  MVoid *data;         // element storage, null while the capacity is 0
  MInt32 capacity;     // elements the storage holds
  MInt32 upperBound;   // index of the last element, -1 when empty
  MDWord elementSize;  // bytes per element, a nonzero multiple of 4
  MMemContext ctx;     // for the header and the temporary element buffers
};

#if defined(__arm__)
static_assert(sizeof(void *) == 4, "armhf has 32-bit pointers");
static_assert(sizeof(_tag_OPK_DArray) == 20, "the array header is 20 bytes on the target");
#endif

namespace {

// Does no range check. Callers pass a valid index, or the slot after the last element once Grow
// has made room for it.
inline MByte *At(const OPK_DArray *a, MInt32 i) {
  return static_cast<MByte *>(a->data) + size_t(i) * a->elementSize;
}

// An empty array has an upper bound of -1, so no index passes and no separate check for emptiness
// is needed.
inline bool ValidIndex(const OPK_DArray *a, MInt32 i) {
  return i >= 0 && i <= a->upperBound;
}

// The next capacity by the growth table.
MInt64 TableGrowth(MInt64 c) {
  if (c <= 64) return c + 32;
  if (c <= 1024) return c + 320;
  if (c <= 5120) return c + 1024;
  if (c <= 20480) return c + 512;
  if (c <= 204800) return c + 128;
  return c + 32;
}

// Sets the capacity to s elements, rounded up to a multiple of 8, and refuses any s too small for
// the current elements. The header is updated after the reallocation has succeeded, so on failure
// it keeps its old pointer and capacity. Zero is accepted for an empty array alone, and then
// releases the storage.
MRESULT SetCapacity(OPK_DArray *a, MInt64 s) {
  if (a->upperBound < 0 && s == 0) {
    MMemFree(nullptr, a->data);
    a->data = nullptr;
    a->capacity = 0;
    return MERR_NONE;
  }
  if (s <= 0 || s <= a->upperBound) return MERR_INVALID_PARAM;
  // Rounds up to the next multiple of 8: 5 becomes 8, 42 becomes 48, and 8 stays 8.
  s = (s + 7) & ~MInt64(7);
  if (s <= MInt64(a->upperBound) + 1 || s == a->capacity) return MERR_NONE;
  // Calculated in 64 bits so that the limits below see the true size. The capacity has to fit an
  // MInt32 and the byte count an MDWord, or the casts further down would cut them off.
  const MUInt64 bytes = MUInt64(s) * a->elementSize;
  if (s > INT32_MAX || bytes > UINT32_MAX) return MERR_NO_MEMORY;
  MVoid *data = MMemRealloc(nullptr, a->data, MDWord(bytes));
  if (data == nullptr) return MERR_NO_MEMORY;
  a->data = data;
  a->capacity = MInt32(s);
  return MERR_NONE;
}

// Makes room for more elements. A positive n asks for that many and enlarges the capacity by n; -1
// asks for one and follows the growth table; 0 takes a table step even when there is room.
MRESULT Grow(OPK_DArray *a, MInt64 n) {
  // This is the index the last element would have after the addition, so it has to be below the
  // capacity. With 30 elements, room for 32 and n = 10 it is 39, so the capacity becomes 42,
  // rounded to 48.
  const MInt64 need = MInt64(a->upperBound) + (n < 0 ? -n : n);
  if (n != 0 && need < a->capacity) return MERR_NONE;
  const MInt64 s = n > 0 ? MInt64(a->capacity) + n : TableGrowth(a->capacity);
  return SetCapacity(a, s);
}

// Moves element f to t, shifting the elements between by one place.
MRESULT Move(OPK_DArray *a, MInt32 f, MInt32 t) {
  const size_t es = a->elementSize;
  // The buffer is obtained before any element is touched, so a failure leaves the order unchanged.
  // InsertAt relies on that to undo its append.
  MVoid *tmp = MMemAlloc(a->ctx, MDWord(es));
  if (tmp == nullptr) return MERR_NO_MEMORY;
  std::memcpy(tmp, At(a, f), es);
  if (f < t) {
    // Moving 0 to 2 in A, B, C, D copies B and C down one place and then puts A at 2, giving B, C,
    // A, D. The ranges overlap, so memmove is required.
    std::memmove(At(a, f), At(a, f + 1), size_t(t - f) * es);
  } else {
    std::memmove(At(a, t + 1), At(a, t), size_t(f - t) * es);
  }
  std::memcpy(At(a, t), tmp, es);
  MMemFree(a->ctx, tmp);
  return MERR_NONE;
}

}  // namespace

// No element storage is allocated here; the first add or grow does that. The output is set to null
// before the other checks, so a failed create does not leave an old pointer behind.
MRESULT OPK_DArrayCreate(MDWord elementSize, MMemContext ctx, OPK_DArray **array) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  *array = nullptr;
  if (elementSize == 0 || elementSize % 4 != 0) return MERR_INVALID_PARAM;
  OPK_DArray *a = static_cast<OPK_DArray *>(MMemAlloc(ctx, sizeof(OPK_DArray)));
  if (a == nullptr) return MERR_NO_MEMORY;
  a->data = nullptr;
  a->capacity = 0;
  a->upperBound = -1;
  a->elementSize = elementSize;
  a->ctx = ctx;
  *array = a;
  return MERR_NONE;
}

MRESULT OPK_DArrayDestroy(OPK_DArray *array) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  MMemFree(nullptr, array->data);
  MMemFree(array->ctx, array);
  return MERR_NONE;
}

MRESULT OPK_DArrayGetCount(const OPK_DArray *array, MInt32 *count) {
  if (array == nullptr || count == nullptr) return MERR_INVALID_PARAM;
  *count = array->upperBound + 1;
  return MERR_NONE;
}

MRESULT OPK_DArrayGetUpperBound(const OPK_DArray *array, MInt32 *upperBound) {
  if (array == nullptr || upperBound == nullptr) return MERR_INVALID_PARAM;
  *upperBound = array->upperBound;
  return MERR_NONE;
}

// The pointer is null while the capacity is 0, and it goes stale as soon as a later call
// reallocates or frees the storage.
MRESULT OPK_DArrayGetBuffer(const OPK_DArray *array, MVoid **buffer) {
  if (array == nullptr || buffer == nullptr) return MERR_INVALID_PARAM;
  *buffer = array->data;
  return MERR_NONE;
}

MRESULT OPK_DArrayIsValidIndex(const OPK_DArray *array, MInt32 index, MBool *valid) {
  if (array == nullptr || valid == nullptr) return MERR_INVALID_PARAM;
  *valid = ValidIndex(array, index) ? MTRUE : MFALSE;
  return MERR_NONE;
}

// An index out of range is not an error: the result is MERR_NONE with a null element, so callers
// have to check the pointer as well.
MRESULT OPK_DArrayGetAt(const OPK_DArray *array, MInt32 index, MVoid **element) {
  if (array == nullptr || element == nullptr) return MERR_INVALID_PARAM;
  *element = ValidIndex(array, index) ? At(array, index) : nullptr;
  return MERR_NONE;
}

// An index out of range changes nothing and still returns MERR_NONE.
MRESULT OPK_DArraySetAt(OPK_DArray *array, MInt32 index, const MVoid *element) {
  if (array == nullptr || element == nullptr) return MERR_INVALID_PARAM;
  if (ValidIndex(array, index)) std::memcpy(At(array, index), element, array->elementSize);
  return MERR_NONE;
}

MRESULT OPK_DArrayAdd(OPK_DArray *array, const MVoid *element, MInt32 *index) {
  if (index != nullptr) *index = -1;
  if (array == nullptr || element == nullptr) return MERR_INVALID_PARAM;
  // Growing may move the storage before the element is copied, so element must not point into this
  // array. The first add on an empty array takes the capacity from 0 to 32.
  const MRESULT res = Grow(array, -1);
  if (res != MERR_NONE) return res;
  const MInt32 at = array->upperBound + 1;
  std::memcpy(At(array, at), element, array->elementSize);
  array->upperBound = at;
  if (index != nullptr) *index = at;
  return MERR_NONE;
}

// Appends the element and then moves it down to its place, so the growth logic stays in one
// function. An index equal to the count is a plain append and needs no temporary buffer.
MRESULT OPK_DArrayInsertAt(OPK_DArray *array, MInt32 index, const MVoid *element) {
  if (array == nullptr || element == nullptr) return MERR_INVALID_PARAM;
  if (index < 0 || index > array->upperBound + 1) return MERR_INVALID_PARAM;
  MInt32 at;
  const MRESULT res = OPK_DArrayAdd(array, element, &at);
  if (res != MERR_NONE) return res;
  if (at == index) return MERR_NONE;
  if (Move(array, at, index) != MERR_NONE) {
    // Take the appended element away again so that the order of the array is kept.
    array->upperBound = at - 1;
    return MERR_UNKNOWN;
  }
  return MERR_NONE;
}

MRESULT OPK_DArrayRemoveAt(OPK_DArray *array, MInt32 index, MInt32 count) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  // Comparing count with what is left after index avoids the sum index + count, which could
  // overflow for a large count.
  if (!ValidIndex(array, index) || count <= 0 || count > array->upperBound + 1 - index) {
    return MERR_INVALID_PARAM;
  }
  // With 5 elements, removing 2 at index 1 leaves 2 later ones, which move from 3 to 1. The
  // capacity is kept; FreeExtra is the call that gives storage back.
  const MInt32 later = array->upperBound + 1 - index - count;
  if (later > 0) {
    std::memmove(At(array, index), At(array, index + count), size_t(later) * array->elementSize);
  }
  array->upperBound -= count;
  return MERR_NONE;
}

MRESULT OPK_DArrayRemoveAll(OPK_DArray *array) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  // The storage is kept for reuse, and the old bytes stay in it until they are overwritten.
  array->upperBound = -1;
  return MERR_NONE;
}

MRESULT OPK_DArrayMoveElement(OPK_DArray *array, MInt32 from, MInt32 to, MBool *moved) {
  if (moved != nullptr) *moved = MFALSE;
  if (array == nullptr) return MERR_INVALID_PARAM;
  if (from == to || !ValidIndex(array, from) || !ValidIndex(array, to)) return MERR_INVALID_PARAM;
  const MRESULT res = Move(array, from, to);
  if (res == MERR_NONE && moved != nullptr) *moved = MTRUE;
  return res;
}

MRESULT OPK_DArraySwapElement(OPK_DArray *array, MInt32 a, MInt32 b, MBool *swapped) {
  if (swapped != nullptr) *swapped = MFALSE;
  if (array == nullptr) return MERR_INVALID_PARAM;
  // Equal indices are refused, which also means the two elements never overlap and memcpy is
  // enough below.
  if (a == b || !ValidIndex(array, a) || !ValidIndex(array, b)) return MERR_INVALID_PARAM;
  const size_t es = array->elementSize;
  MVoid *tmp = MMemAlloc(array->ctx, MDWord(es));
  if (tmp == nullptr) return MERR_NO_MEMORY;
  std::memcpy(tmp, At(array, a), es);
  std::memcpy(At(array, a), At(array, b), es);
  std::memcpy(At(array, b), tmp, es);
  MMemFree(array->ctx, tmp);
  if (swapped != nullptr) *swapped = MTRUE;
  return MERR_NONE;
}

// The index of the first element whose bytes equal the given element, -1 when there is none.
MRESULT OPK_DArrayFind(const OPK_DArray *array, const MVoid *element, MInt32 *index) {
  if (index != nullptr) *index = -1;
  if (array == nullptr || element == nullptr) return MERR_INVALID_PARAM;
  for (MInt32 i = 0; i <= array->upperBound; ++i) {
    // Compares raw bytes, so padding inside an element counts too and should be filled
    // consistently by the caller. Finding nothing still returns MERR_NONE, with the index left at
    // -1.
    if (std::memcmp(At(array, i), element, array->elementSize) == 0) {
      if (index != nullptr) *index = i;
      break;
    }
  }
  return MERR_NONE;
}

MRESULT OPK_DArrayGrow(OPK_DArray *array, MInt32 count) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  return Grow(array, count);
}

MRESULT OPK_DArraySetSize(OPK_DArray *array, MInt32 capacity) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  return SetCapacity(array, capacity);
}

MRESULT OPK_DArrayFreeExtra(OPK_DArray *array) {
  if (array == nullptr) return MERR_INVALID_PARAM;
  // Passes the element count as the new capacity: 5 elements in room for 32 shrink to 8, and an
  // empty array passes 0, which frees the storage.
  return SetCapacity(array, MInt64(array->upperBound) + 1);
}
