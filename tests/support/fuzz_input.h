// The byte reader of the project's fuzz targets: the input is read front to back in little-endian
// words, and reads past its end give zeros, so that every input is a whole program of a target.
#ifndef QVUI_TESTS_SUPPORT_FUZZ_INPUT_H
#define QVUI_TESTS_SUPPORT_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include "qvui/qvtypes.h"

namespace qvtest {

struct FuzzInput {
  const uint8_t *p;
  size_t n;
  bool More() const { return n > 0; }
  uint8_t U8() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  MInt32 I16() { return (MInt16)(MUInt16)(U8() | (U8() << 8)); }
  MDWord U32() {
    return (MDWord)U8() | (MDWord)U8() << 8 | (MDWord)U8() << 16 | (MDWord)U8() << 24;
  }
  MInt32 I32() { return (MInt32)U32(); }
};

}  // namespace qvtest

#endif
