// Integer helpers shared by the gesture recogniser, the point trace, the motion models and the
// trackball. Positions and speeds come from the host or from float formulas, so sums and
// products are formed in 64 bits and brought back into 32 bits by saturation. Floats are
// converted by the platform's saturating helpers (qv_saturate.h).
#ifndef QVUI_UI_CONTROLS_KINETICS_NUM_H
#define QVUI_UI_CONTROLS_KINETICS_NUM_H

#include "qvui/qvtypes.h"

#ifdef __cplusplus

#include <stdint.h>

namespace kinetics {

inline MLong Sat32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (MLong)v;
}

inline int64_t Abs64(int64_t v) {
  return v < 0 ? -v : v;
}

// Elapsed milliseconds from a to b on the wrapping 32-bit clock, read as a signed difference.
inline MLong Elapsed(MDWord from, MDWord to) {
  return (MLong)(to - from);
}

// Floor and ceiling of a / b for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

}  // namespace kinetics

#endif

#endif
