// Objects that go: the engine reports each mesh, material and camera record it frees, and the UI
// core each widget, element and animation binding, to one observer that a higher layer installs
// (the Java binding forgets the handles it gave out for them, so a later call with such a handle
// reaches nothing).
// The lower layers never call into the layer above directly. Without an observer an object that
// goes costs one test.
#ifndef QVUI_ENGINE_QVAE_GONE_H
#define QVUI_ENGINE_QVAE_GONE_H

#include <stddef.h>

#include <atomic>

#include "qvui/qvtypes.h"

// Told the address of an object just before it is freed; it must not call back into the object.
typedef MVoid (*QVAE_GoneObserver)(const MVoid *object);

// Installs the observer (null removes it); the last installation holds.
MVoid QVAE_SetGoneObserver(QVAE_GoneObserver observer);

extern std::atomic<QVAE_GoneObserver> g_qvaeGoneObserver;

// Reports that `object` goes.
inline MVoid QVAE_ReportGone(const MVoid *object) {
  const QVAE_GoneObserver observer = g_qvaeGoneObserver.load(std::memory_order_acquire);
  if (observer) observer(object);
}

// Reports each of `count` records of `size` bytes from `first` (an array the caller frees).
inline MVoid QVAE_ReportGoneArray(const MVoid *first, MInt32 count, size_t size) {
  const QVAE_GoneObserver observer = g_qvaeGoneObserver.load(std::memory_order_acquire);
  if (!observer || !first) return;
  const MByte *p = static_cast<const MByte *>(first);
  for (MInt32 i = 0; i < count; ++i) observer(p + static_cast<size_t>(i) * size);
}

#endif
