// Helpers the engine's source files share: zeroed allocation, property values read from and
// written to unaligned caller buffers, property size checks, rounding, degree conversion and the
// membership checks of engine handles. Private to engine/.
#ifndef QVUI_ENGINE_QVAE_UTIL_H
#define QVUI_ENGINE_QVAE_UTIL_H

#include <stddef.h>

#include <cstring>

#include "engine/qvae_engine.h"
#include "platform/qv_saturate.h"
#include "qvui/qvmem.h"

namespace qvae {

constexpr MFloat kDegToRad = QVAE_PI_F / 180.0f;
constexpr MFloat kRadToDeg = 180.0f / QVAE_PI_F;

// n zeroed records of T from the heap; null when n is 0, the size overflows 2^31 - 1 bytes or
// memory runs out.
template <typename T>
T *AllocZeroed(size_t n = 1) {
  const size_t bytes = sizeof(T) * n;
  if (n == 0 || bytes / sizeof(T) != n || bytes > 0x7FFFFFFFu) return nullptr;
  T *p = static_cast<T *>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)));
  if (p) MMemSet(p, 0, static_cast<MDWord>(bytes));
  return p;
}

// A property value of type T from a caller's buffer (which need not be aligned), and back.
template <typename T>
T ReadValue(const MVoid *p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
void WriteValue(MVoid *p, const T &v) {
  std::memcpy(p, &v, sizeof(T));
}

// Whether a property size is exactly n bytes.
inline bool SizeIs(MInt32 size, size_t n) {
  return size >= 0 && static_cast<size_t>(size) == n;
}

// Rounds half away from zero, saturating.
inline MInt32 RoundHalfAway(MFloat f) {
  return QvFloatToInt32(f < 0.0f ? f - 0.5f : f + 0.5f);
}

// Projection modes 1 and 3 draw an object aligned with the screen (no camera of its own).
inline bool IsScreenAligned(MUInt8 mode) {
  return mode == 1 || mode == 3;
}

// Whether a handle names an object or a camera node of the engine.
inline bool ObjectInEngine(const QVAE_Engine *e, const QVAE_ObjectRec *o) {
  for (const QVAE_ObjectRec *p = e->pObjectHead; p; p = p->pNext)
    if (p == o) return true;
  return false;
}
inline bool CameraInEngine(const QVAE_Engine *e, const QVAE_CameraNode *c) {
  for (const QVAE_CameraNode *p = e->pCameras; p; p = p->pNext)
    if (p == c) return true;
  return false;
}

}  // namespace qvae

#endif
