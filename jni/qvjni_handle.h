// The handle table: native objects cross into Java as 32-bit ints, which cannot hold a 64-bit
// address. A handle is a slot index (low bits) and the slot's generation (high bits); 0 is null.
// One live object keeps one handle, so Java may compare handles; a handle whose object was
// released, or an int that never was a handle, is refused and nothing is dereferenced. The table
// hears from the engine and the UI core when a widget, an element, an animation binding or a
// model record goes (the first handle made installs the observer) and ends its handle then.
#ifndef QVUI_JNI_QVJNI_HANDLE_H
#define QVUI_JNI_QVJNI_HANDLE_H

#include "qvui/qvtypes.h"

// Bits of the slot index; the generation takes the other 12 bits and is never 0.
constexpr MInt32 kQvjniHandleIndexBits = 20;
constexpr MUInt32 kQvjniHandleMaxSlots = 1u << kQvjniHandleIndexBits;
constexpr MUInt32 kQvjniHandleGenerations = 1u << (32 - kQvjniHandleIndexBits);

// What a handle names: one bit per kind. A handle is made for one kind; a look-up names the kinds
// it takes, so a widget's handle never reaches a native that expects a mesh, nor the reverse.
typedef MUInt32 QVJNI_HandleKind;
constexpr QVJNI_HandleKind kQvjniKindInstance = 1u << 0;    // an application instance
constexpr QVJNI_HandleKind kQvjniKindComponents = 1u << 1;  // a component manager
constexpr QVJNI_HandleKind kQvjniKindWidget = 1u << 2;
constexpr QVJNI_HandleKind kQvjniKindElement = 1u << 3;
constexpr QVJNI_HandleKind kQvjniKindBitmap = 1u << 4;
constexpr QVJNI_HandleKind kQvjniKindMesh = 1u << 5;
constexpr QVJNI_HandleKind kQvjniKindMaterial = 1u << 6;
constexpr QVJNI_HandleKind kQvjniKindCamera = 1u << 7;
constexpr QVJNI_HandleKind kQvjniKindAnimBinding = 1u << 8;  // an element's animation binding
constexpr QVJNI_HandleKind kQvjniKindWindow = 1u << 9;       // a window surface
// Look-ups that take a handle of any kind (tests, counts).
constexpr QVJNI_HandleKind kQvjniKindAny = ~0u;

// The handle of `object` as an object of `kind` (one bit): the one it already has while it is
// live, else a new one. An address still listed under another kind names an object that went
// unreported (two live objects of different kinds never share an address): that handle ends and a
// new one is made. 0 for a null object, a kind that is not one bit, or when the table cannot grow
// (no memory, or every slot live).
MInt32 QVJNI_HandleIntern(const MVoid *object, QVJNI_HandleKind kind);
// The live handle of `object` when its kind is among `kinds`, or 0; never makes one.
MInt32 QVJNI_HandleFind(const MVoid *object, QVJNI_HandleKind kinds);
// The object of a live handle of one of `kinds`: 0 and *object; 2 (and *object null) for 0, a
// released handle, a handle of another kind, an index out of range or an int that no slot gave
// out. 2 for a null out pointer.
MRESULT QVJNI_HandleLookup(MInt32 handle, QVJNI_HandleKind kinds, MVoid **object);
// Ends the handle of `object` (its slot's generation moves on, so the old int is refused from
// then on). 0; 2 for null or an object without a handle.
MRESULT QVJNI_HandleRelease(const MVoid *object);
// A word kept beside a live handle for its owner (null when none was set); 2 for a handle that
// is not live.
MRESULT QVJNI_HandleSetAux(MInt32 handle, MVoid *aux);
MRESULT QVJNI_HandleGetAux(MInt32 handle, MVoid **aux);
// The number of live handles.
MInt32 QVJNI_HandleLiveCount(void);

// The object of `handle` as T*, or null when the handle is not live or not of one of `kinds`.
template <typename T>
inline T *QVJNI_HandleObject(MInt32 handle, QVJNI_HandleKind kinds) {
  MVoid *p = nullptr;
  return QVJNI_HandleLookup(handle, kinds, &p) == 0 ? static_cast<T *>(p) : nullptr;
}

#endif
