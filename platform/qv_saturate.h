// Float-to-integer conversions that saturate the way 32-bit ARM converts: truncation toward zero,
// NaN to 0, values below the range to its minimum (0 for unsigned targets) and above it to its
// maximum. Every conversion of a float or double to an integer goes through these, so that x86-64
// and ARM builds agree and no conversion is undefined. Inline: they sit in pixel and frame loops.
#ifndef QVUI_PLATFORM_QV_SATURATE_H
#define QVUI_PLATFORM_QV_SATURATE_H

#include <stdint.h>

#include "qvui/qvtypes.h"

inline MInt32 QvFloatToInt32(MFloat f) {
  if (f != f) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<MInt32>(f);
}

inline MUInt32 QvFloatToUInt32(MFloat f) {
  if (f != f || f <= 0.0f) return 0;
  if (f >= 4294967296.0f) return UINT32_MAX;
  return static_cast<MUInt32>(f);
}

inline MInt32 QvDoubleToInt32(double d) {
  if (d != d) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<MInt32>(d);
}

inline MUInt32 QvDoubleToUInt32(double d) {
  if (d != d || d <= 0.0) return 0;
  if (d >= 4294967295.0) return UINT32_MAX;
  return static_cast<MUInt32>(d);
}

#endif
