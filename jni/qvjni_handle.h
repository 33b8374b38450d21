// The handle table: native objects cross into Java as 32-bit ints, which cannot hold a 64-bit
// address. A handle is a slot index (low bits) and the slot's generation (high bits); 0 is null.
// One live object keeps one handle, so Java may compare handles; a handle whose object was
// released, or an int that never was a handle, is refused and nothing is dereferenced.
#ifndef QVUI_JNI_QVJNI_HANDLE_H
#define QVUI_JNI_QVJNI_HANDLE_H

#include "qvui/qvtypes.h"

// Bits of the slot index; the generation takes the other 12 bits and is never 0.
constexpr MInt32 kQvjniHandleIndexBits = 20;
constexpr MUInt32 kQvjniHandleMaxSlots = 1u << kQvjniHandleIndexBits;
constexpr MUInt32 kQvjniHandleGenerations = 1u << (32 - kQvjniHandleIndexBits);

// The handle of `object`: the one it already has while it is live, else a new one. 0 for a null
// object or when the table cannot grow (no memory, or every slot live).
MInt32 QVJNI_HandleIntern(const MVoid *object);
// The live handle of `object`, or 0; never makes one.
MInt32 QVJNI_HandleFind(const MVoid *object);
// The object of a live handle: 0 and *object; 2 (and *object null) for 0, a released handle, an
// index out of range or an int that no slot gave out. 2 for a null out pointer.
MRESULT QVJNI_HandleLookup(MInt32 handle, MVoid **object);
// Ends the handle of `object` (its slot's generation moves on, so the old int is refused from
// then on). 0; 2 for null or an object without a handle.
MRESULT QVJNI_HandleRelease(const MVoid *object);
// A word kept beside a live handle for its owner (null when none was set); 2 for a handle that
// is not live.
MRESULT QVJNI_HandleSetAux(MInt32 handle, MVoid *aux);
MRESULT QVJNI_HandleGetAux(MInt32 handle, MVoid **aux);
// The number of live handles.
MInt32 QVJNI_HandleLiveCount(void);

// The object of `handle` as T*, or null when the handle is not live.
template <typename T>
inline T *QVJNI_HandleObject(MInt32 handle) {
  MVoid *p = nullptr;
  return QVJNI_HandleLookup(handle, &p) == 0 ? static_cast<T *>(p) : nullptr;
}

#endif
